// The fixture and helpers the mod installer's tests share: the installer's
// flows (mod_installer_test.cpp), its interrupted and concurrent batches
// (mod_installer_interruptions_test.cpp) and its failed writes and free space
// (mod_installer_space_test.cpp). Their cases are one GoogleTest suite,
// ModInstallerTest, which must use one fixture class: it lives here, in a
// named namespace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace zarnet_test::installer_support {

namespace fs = std::filesystem;
using zarnetui::ModInstaller;
using zarnet_test::ZipWriter;

inline std::string manifest(const std::string& id, const std::string& name = "", const std::string& version = "1.0.0") {
    return nlohmann::json{{"game_id", "installer-test"},
                          {"id", id},
                          {"display_name", name.empty() ? "Mod " + id : name},
                          {"version", version},
                          {"authors", {"someone"}},
                          {"minimum_zarnet_version", "0.1.0"}}
        .dump();
}

inline std::string bytes_of(const ZipWriter& zip) {
    const std::vector<uint8_t> b = zip.bytes();
    return std::string(b.begin(), b.end());
}

// A packaged mod's bytes.
inline std::string nzm(const std::string& id, const std::string& version = "1.0.0") {
    return bytes_of(ZipWriter().add("mod.json", manifest(id, "", version)));
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root` with its bytes (symlinks by their target).
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).generic_string();
        if (e.is_symlink()) files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) files[rel] = "<dir>";
        else files[rel] = read_file(e.path());
    }
    return files;
}

// The program registers its game and the texture packs' container at
// start-up; the texture packs' content type here stands in for the
// renderer's (the files it reads are the renderer's own, tested with it).
inline void register_as_the_program_does() {
    static const bool registered = [] {
        zarnet::mods::register_game("installer-test");
        zarnet::mods::ModContentType pack;
        pack.content_filename = "lumir.json";
        pack.allow_runtime_toggle = true;
        pack.content_file_max_size = uint64_t{1} << 30;
        const zarnet::mods::ModContentTypeId id = zarnet::mods::register_mod_content_type(pack);
        return zarnet::mods::register_mod_container_type("lmz", {id}, false);
    }();
    ASSERT_TRUE(registered);
}

class ModInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_as_the_program_does();
        root = zarnet_test::make_temp_folder("mod-installer");
        data = root / "data";
        mods = data / "mods";
        drops = root / "drops";
        outside = root / "outside";
        fs::create_directories(mods);
        fs::create_directories(drops);
        fs::create_directories(outside);
        zarnet::register_config_path(data);
    }
    void TearDown() override {
        ModInstaller::set_limits({});
        ModInstaller::set_free_space_probe(nullptr);
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::mods::detail::set_install_step_call(nullptr);
        zarnet::mods::detail::set_install_lock_call(nullptr);
        // A mod-list change still in its quiet second is written now, while
        // the folder is there: the saver's write works from a path it copied,
        // and would recreate the folder after it is removed.
        zarnet::mods::stop_mod_saver();
        zarnet::mods::close_mods();
        {
            // The process-wide mod context outlives this folder: write nothing there.
            std::lock_guard lock(zarnet::mods::mod_context_mutex());
            zarnet::mods::mod_context().set_mods_config_path({});
            zarnet::mods::mod_context().set_mod_config_directory({});
        }
        zarnet::register_config_path({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path drop(const std::string& name, const std::string& bytes) {
        write_file(drops / name, bytes);
        return drops / name;
    }

    ModInstaller::Result prepare(const std::vector<fs::path>& paths) {
        ModInstaller::Result result;
        ModInstaller::start_mod_installation(paths, {}, result);
        return result;
    }

    // What the drop flow does with a batch: it commits one that met no
    // problem and rolls back any other. The messages met on the way.
    std::vector<std::string> install(const std::vector<fs::path>& paths) {
        const ModInstaller::Result result = prepare(paths);
        std::vector<std::string> errors;
        if (result.error_messages.empty()) {
            ModInstaller::finish_mod_installation(result, errors);
        } else {
            ModInstaller::cancel_mod_installation(result, errors);
        }
        std::vector<std::string> messages = result.error_messages;
        messages.insert(messages.end(), errors.begin(), errors.end());
        return messages;
    }

    // A batch that met no problem and asks before it replaces one installed
    // mod, committed as the question's Overwrite commits it.
    void overwrite(const ModInstaller::Result& result) {
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        ASSERT_EQ(result.pending_installations.size(), 1u);
        EXPECT_TRUE(result.pending_installations[0].needs_overwrite_confirmation);
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    // The mods the scan lists, with their versions.
    std::map<std::string, std::string> listed() {
        zarnet::mods::scan_mods();
        std::map<std::string, std::string> versions;
        for (const auto& mod : zarnet::mods::get_all_mod_details("installer-test")) {
            versions[mod.mod_id] = mod.version.to_string();
        }
        return versions;
    }

    // The installer's own folders in the mods folder.
    std::vector<fs::path> installer_folders() {
        std::vector<fs::path> found;
        for (const fs::directory_entry& e : fs::directory_iterator(mods)) {
            if (zarnet::mods::is_install_work_name(e.path().filename().string())) found.push_back(e.path());
        }
        return found;
    }

    // Everything under the mods folder but the installer's own folders.
    std::vector<std::string> mod_files() {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : snapshot(mods)) {
            if (!zarnet::mods::is_install_work_name(name.substr(0, name.find('/')))) names.push_back(name);
        }
        return names;
    }

    // The prepared copies the installer's folders hold, by their final names.
    std::vector<std::string> prepared_files() {
        std::vector<std::string> names;
        for (const fs::path& folder : installer_folders()) {
            for (const fs::directory_entry& e : fs::directory_iterator(folder / "new")) {
                names.push_back(e.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, data, mods, drops, outside;
};

}  // namespace zarnet_test::installer_support
