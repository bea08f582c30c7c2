// The mod installer on a real mods folder in a temporary data folder, with
// archives built by the tests: the messages, packages with native libraries,
// leftovers, commit and rollback, and hostile archives that must leave the
// folder (and everything outside it) as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "archivers.hpp"
#include "child_process.hpp"
#include "failing_install_step.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

// Last: it defines BLOCK_SIZE, a name the headers above use.
#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;
using zarnetui::ModInstaller;
using zarnet_test::FailingInstallStep;
using zarnet_test::ZipWriter;

std::string manifest(const std::string& id, const std::string& name = "", const std::string& version = "1.0.0") {
    return nlohmann::json{{"game_id", "installer-test"},
                          {"id", id},
                          {"display_name", name.empty() ? "Mod " + id : name},
                          {"version", version},
                          {"authors", {"someone"}},
                          {"minimum_zarnet_version", "0.1.0"}}
        .dump();
}

std::string bytes_of(const ZipWriter& zip) {
    const std::vector<uint8_t> b = zip.bytes();
    return std::string(b.begin(), b.end());
}

// A packaged mod's bytes.
std::string nzm(const std::string& id, const std::string& version = "1.0.0") {
    return bytes_of(ZipWriter().add("mod.json", manifest(id, "", version)));
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root` with its bytes (symlinks by their target).
std::map<std::string, std::string> snapshot(const fs::path& root) {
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
void register_as_the_program_does() {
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

TEST_F(ModInstallerTest, EachProblemHasItsMessageAndTheFolderKeepsNoNewFile) {
    ZipWriter broken_inner;
    broken_inner.add("broken.lmz", "not a zip").add("good.nzm", nzm("good"));
    fs::create_directories(drops / "a-folder");
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        std::vector<std::string> messages;
        size_t pending;
    };
    const std::vector<Case> cases = {
        {"a library given directly refuses the batch",
         {drop("a.nzm", nzm("a")), drop("b.so", "ELF")},
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
          "file(s) directly."},
         0},
        {"a folder",
         {drops / "a-folder"},
         {"a-folder is not a valid zip or mod: it is a folder, and folders are not installed (only mod files and zip "
          "archives of them are)."},
         0},
        {"a text file",
         {drop("notes.txt", "hello")},
         {"notes.txt is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
         0},
        {"a zip without manifest",
         {drop("bare.nzm", bytes_of(ZipWriter().add("readme.txt", "x")))},
         {(drops / "bare.nzm").string() + " is not a mod."},
         0},
        {"an upper-case extension is a package",
         {drop("x.NZM", nzm("x"))},
         {"No mods found in x.NZM."},
         0},
        {"the texture database under .nzm",
         {drop("tp.nzm", bytes_of(ZipWriter().add("LUMIR.JSON", "{}")))},
         {(drops / "tp.nzm").string() + " is not a mod."},
         0},
        {"the texture database under another letter case, which nothing reads",
         {drop("upper.lmz", bytes_of(ZipWriter().add("LUMIR.JSON", "{}")))},
         {(drops / "upper.lmz").string() + " is not a mod."},
         0},
        {"the texture database in a folder",
         {drop("deep.lmz", bytes_of(ZipWriter().add("sub/lumir.json", "{}")))},
         {(drops / "deep.lmz").string() + " is not a mod."},
         0},
        {"a manifest that does not parse beats the texture database",
         {drop("both.lmz", bytes_of(ZipWriter().add("mod.json", "{").add("lumir.json", "{}")))},
         {"Unable to install both.lmz: Failed to parse mod's mod.json (parse error at line 1, column 2: syntax error "
          "while parsing object key - unexpected end of input; expected string literal)."},
         0},
        {"an incomplete manifest",
         {drop("noid.nzm", bytes_of(ZipWriter().add("mod.json", R"({"game_id":"installer-test"})")))},
         {"Unable to install noid.nzm: Missing required field in mod.json (id)."},
         0},
        {"a broken inner pack beside a good mod",
         {drop("pack.zip", bytes_of(broken_inner))},
         {"Invalid mod (broken.lmz) in pack.zip: not a zip archive: shorter than an end-of-directory record."},
         1},
        {"a package of only a library",
         {drop("lib.zip", bytes_of(ZipWriter().add("lib.so", "ELF")))},
         {"No mods found in lib.zip."},
         0},
        {"an empty package", {drop("empty.zip", bytes_of(ZipWriter()))}, {"No mods found in empty.zip."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare(c.paths);
        EXPECT_EQ(result.error_messages, c.messages);
        EXPECT_EQ(result.pending_installations.size(), c.pending);
        std::vector<std::string> errors{"stale"};
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Archives as an archiver set to Deflate64 (or a password) writes them: a mod
// with a file the program reads and the zip reader cannot decode is refused
// with the file, the entry and what to do, and nothing of it (nor of the
// package holding it) is left prepared; entries nobody reads may be packed
// any way. The files a content type reads are its own to name (a stand-in
// here, "pack.json" with "*.img"; the texture packs' are the renderer's).
TEST_F(ModInstallerTest, ModsWithFilesThisProgramCannotReadAreRefusedWithTheReason) {
    using zarnet_test::deflate64_entry;
    using zarnet_test::encrypted_entry;
    static const bool registered = [] {
        zarnet::mods::ModContentType pack;
        pack.content_filename = "pack.json";
        pack.reads_entry = [](std::string_view name) { return name.ends_with(".img"); };
        zarnet::mods::register_mod_content_type(pack);
        return true;
    }();
    ASSERT_TRUE(registered);
    const auto bytes_with = [](std::initializer_list<zarnet_test::ZipWriterEntry> entries) {
        ZipWriter zip;
        for (const zarnet_test::ZipWriterEntry& e : entries) zip.add(e);
        return bytes_of(zip);
    };
    const auto stored = [](const char* name, std::string data) {
        zarnet_test::ZipWriterEntry e;
        e.name = name;
        e.data = std::move(data);
        return e;
    };
    const std::string cannot = ", which this program cannot read; re-pack it with ordinary deflate.";
    const std::string deflate64 = " is packed with Deflate64 (compression method 9)";
    struct Case {
        const char* what;
        fs::path path;
        std::vector<std::string> messages;
        size_t pending;
    };
    const std::vector<Case> cases = {
        {"a mod packed all in Deflate64",
         drop("m.nzm", bytes_with({deflate64_entry("mod.json", manifest("m")), deflate64_entry("thumb.png", "png")})),
         {"Unable to install m.nzm: \"mod.json\"" + deflate64 + cannot},
         0},
        {"a good mod packed in Deflate64 inside a package",
         drop("package.zip", bytes_with({deflate64_entry("good.nzm", nzm("good"))})),
         {"Unable to install package.zip: \"good.nzm\"" + deflate64 + cannot},
         0},
        {"a stored manifest with a Deflate64 thumbnail",
         drop("thumb.nzm", bytes_with({stored("mod.json", manifest("thumb")), deflate64_entry("thumb.png", "png")})),
         {"Unable to install thumb.nzm: \"thumb.png\"" + deflate64 + cannot},
         0},
        {"an encrypted manifest",
         drop("locked.nzm", bytes_with({encrypted_entry("mod.json", manifest("locked"))})),
         {"Unable to install locked.nzm: \"mod.json\" is encrypted, which this program cannot read; re-pack it "
          "without a password."},
         0},
        {"a content type's file in Deflate64",
         drop("pack.nzm", bytes_with({stored("mod.json", manifest("pack")), stored("pack.json", "{}"),
                                      deflate64_entry("textures/a.img", "img")})),
         {"Unable to install pack.nzm: \"textures/a.img\"" + deflate64 + cannot},
         0},
        {"a content type's file without its marker",
         drop("unmarked.nzm", bytes_with({stored("mod.json", manifest("unmarked")), deflate64_entry("a.img", "img")})),
         {},
         1},
        {"a manifest named as bsdtar on \".\" names it",
         drop("dotted.nzm", bytes_with({stored("./", ""), deflate64_entry("./mod.json", manifest("dotted"))})),
         {"Unable to install dotted.nzm: \"./mod.json\"" + deflate64 + cannot},
         0},
        {"a package's mod named so",
         drop("dotted.zip", bytes_with({deflate64_entry("./inner.nzm", nzm("inner"))})),
         {"Unable to install dotted.zip: \"./inner.nzm\"" + deflate64 + cannot},
         0},
        {"a mod of a package whose code cannot be read takes back what the package prepared",
         drop("several.zip",
              bytes_with({stored("first.nzm", nzm("first")), stored("lib.so", "ELF"),
                          stored("inner.nzm", bytes_with({stored("mod.json", manifest("inner")),
                                                          encrypted_entry("mod_binary.bin", "code")}))})),
         {"Unable to install inner.nzm from several.zip: \"mod_binary.bin\" is encrypted, which this program cannot "
          "read; re-pack it without a password."},
         0},
        {"a library of a package",
         drop("libs.zip", bytes_with({stored("a.nzm", nzm("a")), deflate64_entry("lib.so", "ELF")})),
         {"Unable to install libs.zip: \"lib.so\"" + deflate64 + cannot},
         0},
        {"entries nobody reads",
         drop("notes.nzm", bytes_with({stored("mod.json", manifest("notes")), deflate64_entry("readme.txt", "r"),
                                       encrypted_entry("preview.png", "p")})),
         {},
         1},
        {"package entries nobody reads",
         drop("extras.zip", bytes_with({deflate64_entry("readme.txt", "r"), stored("extra.nzm", nzm("extra"))})),
         {},
         1},
        {"a zip of a loose mod folder installs nothing, as before",
         drop("loose.zip", bytes_with({deflate64_entry("loose/mod.json", manifest("loose")),
                                       deflate64_entry("loose/thumb.png", "png")})),
         {"No mods found in loose.zip."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare({c.path});
        EXPECT_EQ(result.error_messages, c.messages);
        EXPECT_EQ(result.pending_installations.size(), c.pending);
        // Before any rollback: a refused mod left nothing in the folder.
        EXPECT_EQ(prepared_files().size(), c.pending);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(mod_files().empty());
        EXPECT_TRUE(installer_folders().empty());
    }
}

TEST_F(ModInstallerTest, DeprecatedModsAreIgnoredWithTheReason) {
    zarnet::mods::register_deprecated_mod("installer-old", zarnet::mods::DeprecationStatus::UninstallAdvised,
                                          {1, 0, 0, ""});
    ZipWriter package;
    package.add("inner-old.nzm", nzm("installer-old"));
    const ModInstaller::Result result =
        prepare({drop("old.nzm", nzm("installer-old")), drop("newer.nzm", nzm("installer-old", "2.0.0")),
                 drop("pack.zip", bytes_of(package))});
    EXPECT_EQ(result.error_messages,
              (std::vector<std::string>{
                  "Ignoring old.nzm for installation. This mod is known to cause issues. Please uninstall it",
                  "Ignoring inner-old.nzm for installation. This mod is known to cause issues. Please uninstall it"}));
    ASSERT_EQ(result.pending_installations.size(), 1u);
    EXPECT_EQ(result.pending_installations[0].mod_version.to_string(), "2.0.0");
}

TEST_F(ModInstallerTest, SingleFilesAndTexturePacksArePreparedThenCommitted) {
    write_file(mods / "a.nzm", "previous a");
    const std::string tp = bytes_of(ZipWriter().add("lumir.json", "{}"));
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a", "1.2.3")), drop("pack.lmz", tp)});
    ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
    ASSERT_EQ(result.pending_installations.size(), 2u);
    const ModInstaller::Installation& a = result.pending_installations[0];
    EXPECT_EQ(a.mod_id, "a");
    EXPECT_EQ(a.display_name, "Mod a");
    EXPECT_EQ(a.mod_version.to_string(), "1.2.3");
    EXPECT_EQ(a.mod_file, mods / "a.nzm");
    EXPECT_TRUE(a.needs_overwrite_confirmation);
    const ModInstaller::Installation& pack = result.pending_installations[1];
    EXPECT_EQ(pack.mod_id, "pack");
    EXPECT_EQ(pack.display_name, "pack");
    EXPECT_EQ(pack.mod_version.to_string(), "0.0.0");
    EXPECT_FALSE(pack.needs_overwrite_confirmation);
    EXPECT_EQ(mod_files(), std::vector<std::string>{"a.nzm"});
    EXPECT_EQ(prepared_files(), (std::vector<std::string>{"a.nzm", "pack.lmz"}));

    std::vector<std::string> errors{"stale"};
    ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"a.nzm", "pack.lmz"}));
    EXPECT_TRUE(installer_folders().empty());
    EXPECT_EQ(read_file(mods / "a.nzm"), nzm("a", "1.2.3"));
    EXPECT_EQ(read_file(mods / "pack.lmz"), tp);
}

TEST_F(ModInstallerTest, APackageLibraryGoesWithItsFirstModInEitherOrder) {
    for (bool library_first : {false, true}) {
        SCOPED_TRACE(library_first ? "library first" : "library last");
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "lib.so", "old library");
        ZipWriter zip;
        if (library_first) zip.add("lib.so", "new library", zarnet_test::ZipMethod::Deflate);
        zip.add("one.nzm", nzm("one"), zarnet_test::ZipMethod::Deflate).add("two.nzm", nzm("two"));
        if (!library_first) zip.add("lib.so", "new library", zarnet_test::ZipMethod::Zstd);
        const ModInstaller::Result result = prepare({drop("package.zip", bytes_of(zip))});
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        ASSERT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(result.pending_installations[0].mod_id, "one");
        EXPECT_EQ(result.pending_installations[0].additional_files, std::vector<fs::path>{mods / "lib.so"});
        // The mod is new but its library is not: it asks.
        EXPECT_TRUE(result.pending_installations[0].needs_overwrite_confirmation);
        EXPECT_TRUE(result.pending_installations[1].additional_files.empty());
        EXPECT_FALSE(result.pending_installations[1].needs_overwrite_confirmation);

        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(mod_files(), (std::vector<std::string>{"lib.so", "one.nzm", "two.nzm"}));
        EXPECT_EQ(read_file(mods / "lib.so"), "new library");
        EXPECT_EQ(read_file(mods / "one.nzm"), nzm("one"));
    }
}

// The scan reads only the top of the mods folder: a package's files go there
// by their own names, whichever folder of the archive holds them and
// whatever the mods folder holds under that folder's name (nothing is made,
// entered or followed there, a link out included).
TEST_F(ModInstallerTest, FilesInFoldersOfAPackageGoToTheTopOfTheModsFolder) {
    struct Case {
        const char* what;
        const char* folder;  // made in the mods folder first; empty: none
        bool link_out;       // the folder is a link to a folder outside
    };
    const Case cases[] = {{"no such folder", "", false},
                          {"a folder of that name", "x", false},
                          {"a link of that name leading out", "x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        if (c.link_out) fs::create_directory_symlink(outside, mods / c.folder);
        else if (*c.folder != '\0') fs::create_directories(mods / c.folder);
        ZipWriter zip;
        zip.add("x/", "").add("x/a.nzm", nzm("a")).add("x/y/b.lmz", bytes_of(ZipWriter().add("lumir.json", "{}")));
        zip.add("x/lib.so", "ELF");
        const ModInstaller::Result result = prepare({drop("nested.zip", bytes_of(zip))});
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        ASSERT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(result.pending_installations[0].mod_file, mods / "a.nzm");
        EXPECT_EQ(result.pending_installations[0].additional_files, std::vector<fs::path>{mods / "lib.so"});
        EXPECT_EQ(result.pending_installations[1].mod_file, mods / "b.lmz");
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(read_file(mods / "a.nzm"), nzm("a"));
        EXPECT_EQ(read_file(mods / "lib.so"), "ELF");
        EXPECT_TRUE(fs::is_regular_file(mods / "b.lmz"));
        if (*c.folder != '\0') EXPECT_TRUE(fs::is_empty(mods / c.folder));
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

// Two entries of one package that would take one file name: the second is
// refused, naming both, whatever folders or "." components they come with.
TEST_F(ModInstallerTest, ASecondEntryOfOneFileNameIsRefusedNamingBoth) {
    struct Case {
        const char* what;
        ZipWriter zip;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"mods in two folders", ZipWriter().add("a/x.nzm", nzm("one")).add("b/x.nzm", nzm("two")),
         "Refused b/x.nzm in twice.zip: a/x.nzm has the same file name."},
        {"a mod at the top and in a folder", ZipWriter().add("x.nzm", nzm("one")).add("./sub/x.nzm", nzm("two")),
         "Refused ./sub/x.nzm in twice.zip: x.nzm has the same file name."},
        {"libraries", ZipWriter().add("a.nzm", nzm("a")).add("v1/lib.so", "one").add("v2/lib.so", "two"),
         "Refused v2/lib.so in twice.zip: v1/lib.so has the same file name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare({drop("twice.zip", bytes_of(c.zip))});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Packages and mods as users make them, with the archivers themselves: a
// folder of a mod and a texture pack zipped with `zip -r Pack.zip Pack/`
// from outside it, or with bsdtar on "." inside it, whose inner mod and pack
// were made with bsdtar on "." as well. Each installs at the top of the mods
// folder, beside a folder "Pack" the user may have, and the scan lists both
// (the texture pack by the stand-in for the renderer's content type).
TEST_F(ModInstallerTest, PackagesAsArchiversMakeThemInstallWhereTheScanReadsThem) {
    zarnet::mods::register_game("installer-test");
    const fs::path work = root / "work";
    zarnet_test::write_tree(work / "coolmod", {{"mod.json", manifest("coolmod")}, {"mod_syms.bin", "symbols"},
                                               {"mod_binary.bin", "code"}, {"notes/readme.txt", "hi"}});
    zarnet_test::write_tree(work / "hd", {{"lumir.json", "{}"}, {"tex/0000000000000001.png", "png"}});
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "coolmod", work / "Pack" / "coolmod.nzm"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "hd", work / "Pack" / "hd.lmz"));
    zarnet_test::write_tree(work / "Pack", {{"readme.txt", "Put these in your mods folder."}});
    ASSERT_TRUE(zarnet_test::zip_folder_from_outside(work / "Pack", drops / "Pack.zip"));
    ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / "Pack", drops / "PackDot.zip"));
    const std::string coolmod = read_file(work / "Pack" / "coolmod.nzm");
    const std::string hd = read_file(work / "Pack" / "hd.lmz");

    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        bool pack_folder;  // the mods folder already holds a folder "Pack"
    };
    const Case cases[] = {
        {"zip -r from outside", {drops / "Pack.zip"}, false},
        {"zip -r beside a folder of that name", {drops / "Pack.zip"}, true},
        {"bsdtar on \".\"", {drops / "PackDot.zip"}, false},
        {"the mod and the pack given directly", {work / "Pack" / "coolmod.nzm", work / "Pack" / "hd.lmz"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        if (c.pack_folder) fs::create_directories(mods / "Pack");
        const ModInstaller::Result result = prepare(c.paths);
        ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
        // In the archivers' order, which is the folder's.
        std::map<std::string, std::string> pending;
        for (const auto& p : result.pending_installations) pending[p.mod_id] = p.display_name;
        EXPECT_EQ(pending, (std::map<std::string, std::string>{{"coolmod", "Mod coolmod"}, {"hd", "hd"}}));
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(result, errors);
        EXPECT_TRUE(errors.empty());
        std::vector<std::string> expected{"coolmod.nzm", "hd.lmz"};
        if (c.pack_folder) expected.insert(expected.begin(), "Pack");
        EXPECT_EQ(mod_files(), expected);
        EXPECT_EQ(read_file(mods / "coolmod.nzm"), coolmod);
        EXPECT_EQ(read_file(mods / "hd.lmz"), hd);

        zarnet::mods::scan_mods();
        std::vector<std::string> listed;
        for (const auto& mod : zarnet::mods::get_all_mod_details("installer-test")) listed.push_back(mod.mod_id);
        EXPECT_EQ(listed, (std::vector<std::string>{"coolmod", "hd"}));
        for (const auto& failure : zarnet::mods::get_scan_errors()) {
            if (failure.mod_path.filename() != "Pack") ADD_FAILURE() << zarnet::mods::describe_open_failure(failure);
        }
        zarnet::mods::close_mods();
    }
}

// Files named as the installer once named its own (".new", ".old") are the
// user's: prepared, rolled back or committed, a batch leaves them, and what
// a link among them leads to, as they were.
TEST_F(ModInstallerTest, FilesNamedAsEarlierPreparedCopiesAreTheUsers) {
    for (bool package : {false, true}) {
        SCOPED_TRACE(package ? "package" : "single file");
        write_file(outside / "victim", "keep me");
        write_file(mods / "a.nzm.new", "mine");
        write_file(mods / "a.nzm.old", "my backup");
        fs::create_symlink(outside / "victim", mods / "b.nzm.new");
        const auto before = snapshot(mods);
        const std::vector<fs::path> paths =
            package ? std::vector<fs::path>{drop("p.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")).add("b.nzm", nzm("b"))))}
                    : std::vector<fs::path>{drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))};
        ModInstaller::Result result = prepare(paths);
        EXPECT_TRUE(result.error_messages.empty());
        EXPECT_EQ(result.pending_installations.size(), 2u);
        EXPECT_EQ(prepared_files(), (std::vector<std::string>{"a.nzm", "b.nzm"}));
        EXPECT_EQ(snapshot(mods).size(), before.size() + 6) << "the installer's folder, owner, new/ with two, old/";
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_EQ(snapshot(mods), before);
        EXPECT_TRUE(install(paths).empty());
        std::map<std::string, std::string> after = before;
        after["a.nzm"] = nzm("a");
        after["b.nzm"] = nzm("b");
        EXPECT_EQ(snapshot(mods), after);
        EXPECT_EQ(read_file(outside / "victim"), "keep me");
        fs::remove_all(mods);
        fs::create_directories(mods);
    }
}

// A user's own "coolmod.nzm.old" (a backup of 0.9) and "coolmod.nzm.new"
// beside an installed Cool Mod survive an update that asked only about Cool
// Mod, and a refused drop of "coolmod.nzm" installs nothing and leaves them
// too; the scan never takes them for mods.
TEST_F(ModInstallerTest, TheUsersOldAndNewFilesSurviveAnUpdateAndARefusedDrop) {
    write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0"));
    write_file(mods / "coolmod.nzm.old", "my backup of 0.9");
    write_file(mods / "coolmod.nzm.new", "notes");
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    const auto users = [this] {
        return std::make_pair(read_file(mods / "coolmod.nzm.old"), read_file(mods / "coolmod.nzm.new"));
    };
    const auto expected = std::make_pair(std::string("my backup of 0.9"), std::string("notes"));

    overwrite(prepare({drop("coolmod.nzm", nzm("coolmod", "1.1.0"))}));
    EXPECT_EQ(users(), expected);
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.1.0"}}));

    EXPECT_EQ(install({drop("coolmod.nzm", bytes_of(ZipWriter().add("readme.txt", "not a mod")))}),
              std::vector<std::string>{(drops / "coolmod.nzm").string() + " is not a mod."});
    EXPECT_EQ(users(), expected);
    EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "1.1.0"));
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"coolmod.nzm", "coolmod.nzm.new", "coolmod.nzm.old"}));
    EXPECT_TRUE(installer_folders().empty());
}

// A file system without locks: flock fails as it does there.
int no_locks(int, int) {
    errno = ENOLCK;
    return -1;
}

// A batch still waiting for its question ("Overwrite Mods?") is its
// program's: another start of the program leaves its prepared copy, and it
// commits as usual. One whose program ended with the question open is gone
// at the next start, and nothing else with it. So with locks, and where
// every flock fails (the owner file tells which process made the batch).
TEST_F(ModInstallerTest, APreparedBatchGoesAtTheNextStartOnceItsProgramHasEnded) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "where flock fails");
        zarnet::mods::detail::set_install_lock_call(locks ? nullptr : &no_locks);
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0"));
        ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
        {
            const ModInstaller::Result asked = prepare({drop("coolmod.nzm", nzm("coolmod", "2.0.0"))});
            const zarnet_test::ChildResult other = zarnet_test::run_in_child([] { zarnet::mods::initialize_mods(); });
            EXPECT_TRUE(other.exited && other.exit_status == 0) << other.err;
            EXPECT_EQ(prepared_files(), std::vector<std::string>{"coolmod.nzm"});
            overwrite(asked);
        }
        EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "2.0.0"));
        EXPECT_TRUE(installer_folders().empty());

        const fs::path update = drop("coolmod.nzm", nzm("coolmod", "3.0.0"));
        const zarnet_test::ChildResult quit = zarnet_test::run_in_child([&] {
            const ModInstaller::Result asked = prepare({update});
            std::fflush(stdout);
            ::_exit(asked.pending_installations.size() == 1 ? 0 : 1);  // the program ends with the question open
        });
        EXPECT_TRUE(quit.exited && quit.exit_status == 0) << quit.err;
        EXPECT_EQ(prepared_files(), std::vector<std::string>{"coolmod.nzm"});
        zarnet::mods::initialize_mods();
        zarnet::mods::stop_mod_saver();
        EXPECT_TRUE(installer_folders().empty());
        EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
        EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "2.0.0"}}));
    }
    zarnet::mods::initialize_mods();
}

// A folder mod whose update leaves a folder that cannot be removed (a
// read-only folder inside it, for a user whom permissions bind): the update
// is installed and says so, the previous version neither loads nor is
// scanned, and the next update and the next start work beside it.
TEST_F(ModInstallerTest, APreviousVersionThatCannotBeRemovedNeitherLoadsNorBlocks) {
    zarnet::mods::stop_mod_saver();
    fs::create_directories(mods / "coolmod.nzm" / "ro");
    write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
    write_file(mods / "coolmod.nzm" / "ro" / "keep.txt", "x");
    const fs::path second = drop("coolmod.nzm", nzm("coolmod", "2.0.0"));
    const fs::path third = drops / "third" / "coolmod.nzm";
    fs::create_directories(third.parent_path());
    write_file(third, nzm("coolmod", "3.0.0"));
    if (::geteuid() == 0) {
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
            ASSERT_EQ(::lchown(e.path().c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
        }
        ASSERT_EQ(::chown(root.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    fs::permissions(mods / "coolmod.nzm" / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        std::string failures;
        const auto expect = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        const auto versions = [&] {
            const auto found = listed();
            expect(zarnet::mods::get_scan_errors().empty(), "the scan refused a mod");
            return found;
        };
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "1.0.0"}}, "1.0.0 is not listed");
        const ModInstaller::Result update = prepare({second});
        std::vector<std::string> errors, leftovers;
        ModInstaller::finish_mod_installation(update, errors, leftovers);
        expect(errors.empty(), "the update failed: " + (errors.empty() ? "" : errors.front()));
        const std::vector<fs::path> folders = installer_folders();
        expect(folders.size() == 1, "no installer's folder kept");
        if (folders.size() == 1) {
            const std::string said = "Installed coolmod.nzm, but the previous coolmod.nzm could not be removed (\"" +
                                     (folders[0] / "old" / "coolmod.nzm" / "ro" / "keep.txt").string() + "\": " +
                                     std::strerror(EACCES) + "); it is not loaded, and the next start tries again.";
            expect(leftovers == std::vector<std::string>{said},
                   "said: " + (leftovers.empty() ? std::string("nothing") : leftovers.front()));
        }
        expect(read_file(mods / "coolmod.nzm") == nzm("coolmod", "2.0.0"), "2.0.0 is not in place");
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "2.0.0"}}, "2.0.0 is not listed alone");
        // The next update, and the next start, beside it.
        const std::vector<std::string> next = install({third});
        expect(next.empty(), "the next update failed: " + (next.empty() ? "" : next.front()));
        zarnet::mods::initialize_mods();
        expect(versions() == std::map<std::string, std::string>{{"coolmod", "3.0.0"}}, "3.0.0 is not listed alone");
        expect(mod_files() == std::vector<std::string>{"coolmod.nzm"}, "other files in the mods folder");
        expect(installer_folders() == folders, "the leftover moved or went");
        return failures;
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    fs::permissions(installer_folders().at(0) / "old" / "coolmod.nzm" / "ro", fs::perms::owner_all);
    zarnet::mods::initialize_mods();
    EXPECT_TRUE(installer_folders().empty()) << "a start that can remove it does";
}

// "a.nzm" holds X 2.0.0, which loads, and "b.nzm" X 1.0.0, which the scan
// refuses as a duplicate: an "a.nzm" holding another mod would let X 1.0.0
// load unasked, so it is refused naming it, dropped or in a package; and so
// when the copy holding X is refused for a reason of its own. A file whose
// id no other copy waits for is replaced after the question, as before.
TEST_F(ModInstallerTest, AnInstallThatWouldLetARefusedCopyLoadIsRefused) {
    nlohmann::json other_game = nlohmann::json::parse(manifest("x", "X", "2.0.0"));
    other_game["game_id"] = "another-game";
    struct Case {
        const char* what;
        std::string holder;  // a.nzm's bytes
        bool packaged;
        std::string refusal;  // empty: it asks and installs
    };
    const std::string refusal = "\"b.nzm\" (version 1.0.0) has the same id (x) as the mod it replaces, and would be "
                                "loaded in its place; remove the one you do not want.";
    const std::vector<Case> cases = {
        {"the loaded copy", nzm("x", "2.0.0"), false, refusal},
        {"the loaded copy, from a package", nzm("x", "2.0.0"), true, refusal},
        {"a copy refused for another game", bytes_of(ZipWriter().add("mod.json", other_game.dump())), false, refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "a.nzm", c.holder);
        write_file(mods / "b.nzm", nzm("x", "1.0.0"));
        const auto loaded = listed();
        const auto before = snapshot(mods);
        const std::string y = nzm("y", "1.0.0");
        const fs::path path = c.packaged ? drop("P.zip", bytes_of(ZipWriter().add("a.nzm", y))) : drop("a.nzm", y);
        const ModInstaller::Result result = prepare({path});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{"Unable to install a.nzm" +
                                                                  std::string(c.packaged ? " from P.zip" : "") + ": " +
                                                                  c.refusal});
        EXPECT_TRUE(result.pending_installations.empty());
        EXPECT_TRUE(installer_folders().empty());
        EXPECT_EQ(snapshot(mods), before);
        EXPECT_EQ(listed(), loaded);
    }
    // Without another copy of X: the question, then Y in a.nzm's place.
    fs::remove(mods / "b.nzm");
    write_file(mods / "a.nzm", nzm("x", "2.0.0"));
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"x", "2.0.0"}}));
    overwrite(prepare({drop("a.nzm", nzm("y", "1.0.0"))}));
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"y", "1.0.0"}}));
}

// The first file of the batch keeps the name; the other is refused, naming
// both, whichever of a dropped file and a package entry comes first.
TEST_F(ModInstallerTest, TwoFilesForOnePlaceInOneBatchDoNotOverwriteEachOther) {
    const fs::path single = drop("a.nzm", nzm("a", "1.0.0"));
    const fs::path package = drop("p.zip", bytes_of(ZipWriter().add("mods/a.nzm", nzm("b", "2.0.0"))));
    const fs::path other = drop("q.zip", bytes_of(ZipWriter().add("a.nzm", nzm("c", "3.0.0"))));
    struct Case {
        std::vector<fs::path> paths;
        std::string message;
        std::string kept;
    };
    const Case cases[] = {
        {{single, package}, "Refused mods/a.nzm in p.zip: " + single.string() + " has the same file name.",
         nzm("a", "1.0.0")},
        {{package, single}, "Refused " + single.string() + ": mods/a.nzm in p.zip has the same file name.",
         nzm("b", "2.0.0")},
        {{package, other}, "Refused a.nzm in q.zip: mods/a.nzm in p.zip has the same file name.",
         nzm("b", "2.0.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ModInstaller::Result result = prepare(c.paths);
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        ASSERT_EQ(result.pending_installations.size(), 1u);
        ASSERT_EQ(installer_folders().size(), 1u);
        EXPECT_EQ(read_file(installer_folders()[0] / "new" / "a.nzm"), c.kept);
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(fs::is_empty(mods));
    }
}

// Two files of one mod id in one batch would leave two files of one id.
TEST_F(ModInstallerTest, TwoFilesOfOneModInOneBatchAreRefused) {
    const ModInstaller::Result result =
        prepare({drop("a.nzm", nzm("a", "1.0.0")), drop("p.zip", bytes_of(ZipWriter().add("a_v2.nzm", nzm("a", "2.0.0"))))});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"a.nzm and a_v2.nzm are the same mod (a); install only one of them."});
}

TEST_F(ModInstallerTest, CommitFailuresKeepThePreviousFile) {
    write_file(mods / "a.nzm", "previous a");
    write_file(mods / "b.nzm", "previous b");
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))});
    ASSERT_TRUE(result.error_messages.empty());
    ASSERT_EQ(installer_folders().size(), 1u);
    // The second file's prepared copy vanished before the commit.
    const fs::path work = installer_folders()[0];
    fs::remove(work / "new" / "b.nzm");

    // The old file cannot be moved aside.
    const FailingInstallStep in_the_way(zarnet::mods::detail::InstallStep::Aside, "a.nzm", EISDIR);
    std::vector<std::string> errors;
    ModInstaller::finish_mod_installation(result, errors);
    const std::string gone = "Unable to install b.nzm: the prepared copy of b.nzm is no longer in \"" +
                             (work / "new").string() + "\".";
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to rename a.nzm: " + std::string(std::strerror(EISDIR)) + ".",
                                                gone}));
    EXPECT_EQ(read_file(mods / "a.nzm"), "previous a");
    EXPECT_EQ(read_file(mods / "b.nzm"), "previous b");
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"a.nzm", "b.nzm"}));
    EXPECT_TRUE(installer_folders().empty());
}

// A mod and its library commit together: when a step of either fails (the
// mod's previous file cannot go aside, its prepared file went while the
// question waited, the library cannot go aside or be put in place once the
// mod is in, the library's prepared file is no file, the journal cannot be
// written or made done), both stay of the installed version, nothing
// prepared or moved aside is left, and the message names the file and the
// cause. The same holds when the installed copy of the mod under another
// name cannot go.
TEST_F(ModInstallerTest, AModAndItsLibraryAreCommittedTogetherOrNotAtAll) {
    using zarnet::mods::detail::InstallStep;
    const auto package = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    fs::path work;
    const auto prepared = [&](const std::string& name) { return (work = installer_folders().at(0)) / "new" / name; };
    const std::string none = " Nothing of code.nzm was installed.";
    struct Case {
        const char* what;
        InstallStep step;
        std::string name;
        int error;
        std::function<void()> break_commit;
        std::string message;
    };
    const auto cause = [](int error) { return std::string(std::strerror(error)); };
    const std::vector<Case> cases = {
        {"the mod cannot go aside", InstallStep::Aside, "code.nzm", EISDIR, {},
         "Unable to rename code.nzm: " + cause(EISDIR) + "." + none},
        {"the mod's prepared file went", InstallStep::Aside, "", 0, [&] { fs::remove(prepared("code.nzm")); },
         "Unable to install code.nzm: the prepared copy of code.nzm is no longer in \"<new>\"." + none},
        {"the library cannot go aside once the mod is in", InstallStep::Aside, "libcode.so", EISDIR, {},
         "Unable to rename libcode.so: " + cause(EISDIR) + "." + none},
        {"the library cannot be put in place", InstallStep::Place, "libcode.so", EACCES, {},
         "Unable to rename libcode.so: " + cause(EACCES) + "." + none},
        {"the library's prepared file is a link", InstallStep::Aside, "", 0,
         [&] {
             fs::remove(prepared("libcode.so"));
             fs::create_symlink(outside / "lib", prepared("libcode.so"));
         },
         "Unable to rename libcode.so: its prepared copy is not a regular file." + none},
        {"no room for the journal", InstallStep::Journal, "code.nzm", ENOSPC, {},
         "Unable to install code.nzm: " + cause(ENOSPC) + "." + none},
        {"the journal cannot be made done", InstallStep::Done, "code.nzm", EIO, {},
         "Unable to install code.nzm: " + cause(EIO) + "." + none},
    };
    write_file(outside / "lib", "a library from elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods);
        fs::create_directories(mods);
        ASSERT_TRUE(install({drop("code.zip", package("1.0.0", "library 1"))}).empty());
        const ModInstaller::Result update = prepare({drop("code.zip", package("2.0.0", "library 2"))});
        ASSERT_TRUE(update.error_messages.empty()) << update.error_messages.front();
        if (c.break_commit) c.break_commit();
        const FailingInstallStep failing(c.step, c.name, c.error);
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(update, errors);
        std::string message = c.message;  // "<new>": the batch's folder of prepared copies
        if (const std::size_t at = message.find("<new>"); at != std::string::npos) {
            message.replace(at, 5, (work / "new").string());
        }
        EXPECT_EQ(errors, std::vector<std::string>{message});
        EXPECT_EQ(read_file(mods / "code.nzm"), nzm("code", "1.0.0"));
        EXPECT_EQ(read_file(mods / "libcode.so"), "library 1");
        EXPECT_EQ(mod_files(), (std::vector<std::string>{"code.nzm", "libcode.so"}));
        EXPECT_TRUE(installer_folders().empty());
        EXPECT_EQ(read_file(outside / "lib"), "a library from elsewhere");
    }

    // The installed copy under another name cannot go aside: the new one is not put in its place.
    fs::remove_all(mods);
    fs::create_directories(mods);
    ASSERT_TRUE(install({drop("coolmod.nzm", nzm("coolmod", "1.0.0"))}).empty());
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    const ModInstaller::Result renamed = prepare({drop("coolmod-2.nzm", nzm("coolmod", "2.0.0"))});
    ASSERT_TRUE(renamed.error_messages.empty()) << renamed.error_messages.front();
    {
        const FailingInstallStep failing(InstallStep::Aside, "coolmod.nzm", EBUSY);
        std::vector<std::string> errors;
        ModInstaller::finish_mod_installation(renamed, errors);
        EXPECT_EQ(errors, std::vector<std::string>{"Unable to rename coolmod.nzm: " + cause(EBUSY) + "."});
    }
    EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
    EXPECT_TRUE(installer_folders().empty());
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));

    // Nothing in the way: both are of the new version.
    fs::remove_all(mods);
    fs::create_directories(mods);
    ASSERT_TRUE(install({drop("code.zip", package("1.0.0", "library 1"))}).empty());
    EXPECT_TRUE(install({drop("code.zip", package("2.0.0", "library 2"))}).empty());
    EXPECT_EQ(read_file(mods / "code.nzm"), nzm("code", "2.0.0"));
    EXPECT_EQ(read_file(mods / "libcode.so"), "library 2");
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"code.nzm", "libcode.so"}));
    EXPECT_TRUE(installer_folders().empty());
}

// An update over a folder mod of the mod file's own name ("coolmod.nzm/", a
// mod being made) takes the folder's place and leaves nothing of it behind:
// the mods folder holds only the new file, the scan lists it with no
// duplicate, and what the folder's links led to stays.
TEST_F(ModInstallerTest, AnUpdateOverAFolderOfItsNameLeavesNothingOfTheFolder) {
    zarnet::mods::initialize_mods();
    write_file(outside / "victim", "keep me");
    fs::create_directories(mods / "coolmod.nzm" / "sub");
    write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
    write_file(mods / "coolmod.nzm" / "sub" / "notes.txt", "notes");
    fs::create_symlink(outside / "victim", mods / "coolmod.nzm" / "link");
    fs::create_directory_symlink(outside, mods / "coolmod.nzm" / "sub" / "out");
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));

    overwrite(prepare({drop("coolmod.nzm", nzm("coolmod", "2.0.0"))}));
    EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
    EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "2.0.0"));
    EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "2.0.0"}}));
    EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
        << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
    EXPECT_EQ(read_file(outside / "victim"), "keep me");
}

// The installer's steps counted through its seam: the one numbered
// `kill_at` ends the process as a SIGKILL would, at once and with nothing
// run after it.
int install_steps_seen = 0;
int install_kill_at = 0;
int kill_at_install_step(zarnet::mods::detail::InstallStep, const std::string&, bool) {
    if (++install_steps_seen == install_kill_at) ::kill(::getpid(), SIGKILL);
    return 0;
}

// Runs `body` in a child process killed at its installer step `step`; true
// when it was killed there, false when it ran through (fewer steps).
bool killed_at_install_step(int step, const std::function<void()>& body) {
    const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
        install_kill_at = step;
        install_steps_seen = 0;
        zarnet::mods::detail::set_install_step_call(&kill_at_install_step);
        body();
    });
    EXPECT_TRUE(child.signal == SIGKILL || (child.exited && child.exit_status == 0)) << child.err;
    return child.signal == SIGKILL;
}

// A copy of the folder `from` at `to` whose files are links to the same
// inodes (the installer knows its prepared copies by them); symlinks are
// copied as they are.
void link_tree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        const fs::path target = to / e.path().filename();
        if (e.is_symlink()) {
            fs::copy_symlink(e.path(), target);
        } else if (e.is_directory()) {
            link_tree(e.path(), target);
        } else {
            fs::create_hard_link(e.path(), target);
        }
    }
}

// Updates as users make them, each killed before and after every step of
// its commit (every rename, every removal, the journal and its mark), and
// then the program started again: the mod system's start, before its first
// scan, finds one whole version of the mod, the old or the new, with its own
// library, nothing of the installer is left, and the user's own files beside
// it (their "…old" and "…new" among them) are as they were. The start itself
// is killed at each of its steps as well, and the next start still ends so.
TEST_F(ModInstallerTest, AnInstallKilledAtAnyStepIsWholeAtTheNextStart) {
    // Forks need a process of one thread: the mod list's saver waits.
    zarnet::mods::stop_mod_saver();
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const std::map<std::string, std::string> users_files = {
        {"code.nzm.old", "my backup of 0.9"}, {"code.nzm.new", "notes"},   {"libcode.so.old", "a library of mine"},
        {"coolmod.nzm.old", "my backup of 0.9"}, {"coolmod.nzm.new", "notes"},
    };
    write_file(outside / "victim", "keep me");
    struct Version {
        std::string id, version;
        std::map<std::string, std::string> files;  // the mod's own files, by their place under the mods folder
    };
    const Version code_1{"code", "1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const Version code_2{"code", "2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const Version folder_1{"coolmod",
                           "1.0.0",
                           {{"coolmod.nzm", "<dir>"},
                            {"coolmod.nzm/mod.json", manifest("coolmod", "Cool Mod", "1.0.0")},
                            {"coolmod.nzm/sub", "<dir>"},
                            {"coolmod.nzm/sub/notes.txt", "notes"},
                            {"coolmod.nzm/link", "-> " + (outside / "victim").string()}}};
    const Version file_2{"coolmod", "2.0.0", {{"coolmod.nzm", nzm("coolmod", "2.0.0")}}};
    const Version named_1{"coolmod", "1.0.0", {{"coolmod.nzm", nzm("coolmod", "1.0.0")}}};
    const Version renamed_2{"coolmod", "2.0.0", {{"coolmod-2.nzm", nzm("coolmod", "2.0.0")}}};
    const Version none{"", "", {}};
    struct Update {
        const char* what;
        const Version& before;
        const Version& after;
        std::function<void()> install_before;
        std::function<std::vector<fs::path>()> dropped;
    };
    const std::vector<Update> updates = {
        // Installed versions are written as an install leaves them.
        {"a mod with its library", code_1, code_2,
         [&] {
             write_file(mods / "code.nzm", nzm("code", "1.0.0"));
             write_file(mods / "libcode.so", "library 1");
         },
         [&] { return std::vector<fs::path>{drop("Code.zip", code("2.0.0", "library 2"))}; }},
        {"a new mod with its library", none, code_2, [] {},
         [&] { return std::vector<fs::path>{drop("Code.zip", code("2.0.0", "library 2"))}; }},
        {"a folder mod replaced by a file", folder_1, file_2,
         [&] {
             fs::create_directories(mods / "coolmod.nzm" / "sub");
             write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
             write_file(mods / "coolmod.nzm" / "sub" / "notes.txt", "notes");
             fs::create_symlink(outside / "victim", mods / "coolmod.nzm" / "link");
         },
         [&] { return std::vector<fs::path>{drop("coolmod.nzm", nzm("coolmod", "2.0.0"))}; }},
        {"the same mod under a new name", named_1, renamed_2,
         [&] { write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0")); },
         [&] { return std::vector<fs::path>{drop("coolmod-2.nzm", nzm("coolmod", "2.0.0"))}; }},
    };
    // The mods folder holds one whole version and the user's files, nothing else.
    const auto whole_version = [&](const Update& u) {
        const auto found = listed();
        EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
            << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
        EXPECT_TRUE(installer_folders().empty()) << installer_folders().front();
        const Version& v = found.empty() ? u.before : found.begin()->second == u.after.version ? u.after : u.before;
        if (v.id.empty()) {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(found, (std::map<std::string, std::string>{{v.id, v.version}}));
        }
        std::map<std::string, std::string> expected = users_files;
        expected.insert(v.files.begin(), v.files.end());
        EXPECT_EQ(snapshot(mods), expected);
        EXPECT_EQ(read_file(outside / "victim"), "keep me");
        return &v == &u.after;
    };
    for (const Update& u : updates) {
        int steps = 0, commits_finished = 0;
        const auto set_up = [&] {
            fs::remove_all(mods);
            fs::create_directories(mods);
            for (const auto& [name, bytes] : users_files) write_file(mods / name, bytes);
            u.install_before();
            listed();
        };
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(u.what) + ", killed at step " + std::to_string(step));
            set_up();
            const std::vector<fs::path> paths = u.dropped();
            if (!killed_at_install_step(step, [&] { install(paths); })) {
                // Past its last step: it ran through.
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_TRUE(whole_version(u));
                break;
            }
            steps++;
            // The next start killed at each of its own steps, then one that
            // runs through, each from the folder as the kill left it.
            const fs::path left = root / "left";
            fs::remove_all(left);
            link_tree(mods, left);
            for (int start_step = 1;; start_step++) {
                SCOPED_TRACE("the start killed at its step " + std::to_string(start_step));
                fs::remove_all(mods);
                link_tree(left, mods);
                const bool killed = killed_at_install_step(start_step, [] { zarnet::mods::initialize_mods(); });
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                commits_finished += whole_version(u);
                if (!killed) break;
            }
        }
        // Every step was met, and kills fall on both sides of the commit.
        EXPECT_GT(steps, 8) << u.what;
        EXPECT_GT(commits_finished, 0) << u.what;
    }
    zarnet::mods::initialize_mods();
}

// What a start makes of a mod whose update was cut short, for the tests
// below: "" when it is sound (one whole version listed, its files and no
// others of it in the mods folder; or the mod not listed and named in a scan
// error that says where the rest of it is kept), else what is wrong.
struct ModVersion {
    std::string version;                        // empty: the mod is not installed
    std::map<std::string, std::string> files;   // by file name in the mods folder
};
std::string judge_start(const fs::path& mods, const std::string& id, const std::vector<ModVersion>& versions) {
    zarnet::mods::scan_mods();
    std::map<std::string, std::string> found;
    for (const auto& mod : zarnet::mods::get_all_mod_details("installer-test")) {
        found[mod.mod_id] = mod.version.to_string();
    }
    std::map<std::string, std::string> files;  // the mod's files found, outside the installer's folders
    std::set<std::string> names;
    for (const ModVersion& v : versions) {
        for (const auto& [name, bytes] : v.files) names.insert(name);
    }
    for (const std::string& name : names) {
        if (fs::exists(fs::symlink_status(mods / name))) files[name] = read_file(mods / name);
    }
    std::string said;
    for (const auto& failure : zarnet::mods::get_scan_errors()) {
        said += zarnet::mods::describe_open_failure(failure) + "\n";
    }
    const auto listing = [&] {
        std::string text = "listed:";
        for (const auto& [mod_id, version] : found) text += " " + mod_id + " " + version;
        text += "; files:";
        for (const auto& [name, bytes] : files) text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
        return text + "; said: " + (said.empty() ? "nothing" : said);
    };
    if (const auto listed = found.find(id); listed != found.end()) {
        for (const ModVersion& v : versions) {
            if (v.version != listed->second) continue;
            return v.files == files ? "" : id + " is listed with files of another version; " + listing();
        }
        return "an unknown version is listed; " + listing();
    }
    const auto not_installed = [](const ModVersion& v) { return v.files.empty(); };
    if (files.empty() && std::any_of(versions.begin(), versions.end(), not_installed)) {
        return "";  // the mod as it was before it was installed
    }
    for (const auto& failure : zarnet::mods::get_scan_errors()) {
        const std::string said_of_it = zarnet::mods::describe_open_failure(failure);
        if (names.contains(failure.mod_path.filename().string()) &&
            said_of_it.find((mods / ".zarnet-install-").string()) != std::string::npos) {
            return "";
        }
    }
    return id + " is neither loaded whole nor named with where the rest of it is kept; " + listing();
}

// Updates killed at every step of their commit, then started from a copy of
// the data folder made with "cp -a" (a restore from a backup, a move to a new
// disk: the journal no longer knows its copies by their inodes) and from the
// folder read-only: a start that cannot finish or take back the commit loads
// no mod of two versions (v2's file with v1's library) and drops none without
// naming it and where the rest of it is kept, at every start; installing the
// update again over the copy mends it for good. A later start of the
// original, writable, mends it to one whole version as before.
TEST_F(ModInstallerTest, AnUpdateAStartCannotMendIsNotLoadedAndIsNamedUntilOneCan) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const ModVersion code_1{"1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const ModVersion code_2{"2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const ModVersion named_1{"1.0.0", {{"coolmod.nzm", nzm("coolmod", "1.0.0")}}};
    const ModVersion renamed_2{"2.0.0", {{"coolmod-2.nzm", nzm("coolmod", "2.0.0")}}};
    struct Update {
        const char* what;
        std::string id;
        std::vector<ModVersion> versions;  // before, after
        std::string dropped_name, dropped;
    };
    const std::vector<Update> updates = {
        {"a mod with its library", "code", {code_1, code_2}, "Code.zip", code("2.0.0", "library 2")},
        {"a new mod with its library", "code", {{}, code_2}, "Code.zip", code("2.0.0", "library 2")},
        {"the same mod under a new name", "coolmod", {named_1, renamed_2}, "coolmod-2.nzm", nzm("coolmod", "2.0.0")},
    };
    const fs::path left = root / "left", copy = root / "copy";
    for (const Update& u : updates) {
        int mixed = 0;  // kills that left files of two versions (or a mod without its library)
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(u.what) + ", killed at step " + std::to_string(step));
            fs::remove_all(data);
            fs::create_directories(mods);
            for (const auto& [name, bytes] : u.versions[0].files) write_file(mods / name, bytes);
            listed();
            const fs::path dropped = drop(u.dropped_name, u.dropped);
            if (!killed_at_install_step(step, [&] { install({dropped}); })) break;
            std::map<std::string, std::string> now;
            for (const auto& [name, bytes] : u.versions[1].files) {
                if (fs::exists(mods / name)) now[name] = read_file(mods / name);
            }
            for (const auto& [name, bytes] : u.versions[0].files) {
                if (fs::exists(mods / name)) now[name] = read_file(mods / name);
            }
            mixed += now != u.versions[0].files && now != u.versions[1].files;
            fs::remove_all(left);
            link_tree(data, left);

            // The copy, twice over, then the update installed again over it.
            fs::remove_all(copy);
            ASSERT_EQ(std::system(("cp -a '" + data.string() + "' '" + copy.string() + "'").c_str()), 0);
            zarnet::register_config_path(copy);
            for (int start = 0; start < 2; start++) {
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_EQ(judge_start(copy / "mods", u.id, u.versions), "") << "the copy's start " << start;
            }
            const auto errors = zarnet::mods::get_scan_errors();
            const bool refused = std::any_of(errors.begin(), errors.end(), [](const auto& failure) {
                return failure.error_param.find("its installation did not finish") != std::string::npos;
            });
            if (refused && u.versions[0].files.contains("libcode.so")) {
                // A second copy of the mod the user keeps, named before it, does not load beside a library in flux.
                write_file(copy / "mods" / "code-0.nzm", nzm("code", "1.0.0"));
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_EQ(judge_start(copy / "mods", u.id, u.versions), "") << "the copy beside another of the mod";
                fs::remove(copy / "mods" / "code-0.nzm");
                listed();
            }
            EXPECT_EQ(install({dropped}), std::vector<std::string>{});
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(copy / "mods", u.id, {u.versions[1]}), "") << "the copy after the update again";
            // (A copy under the mod's other name that the cut commit had not
            // moved aside yet stays, refused as a duplicate of the new one.)
            for (const auto& failure : zarnet::mods::get_scan_errors()) {
                EXPECT_EQ(failure.error, zarnet::mods::ModOpenError::DuplicateMod)
                    << zarnet::mods::describe_open_failure(failure);
            }
            for (const fs::directory_entry& e : fs::directory_iterator(copy / "mods")) {
                EXPECT_FALSE(zarnet::mods::is_install_work_name(e.path().filename().string())) << e.path();
            }
            zarnet::register_config_path(data);

            // Read-only, for a user whom permissions bind.
            if (::geteuid() == 0) {
                const uid_t user = zarnet_test::ordinary_user_id;
                for (const fs::directory_entry& e : fs::recursive_directory_iterator(data)) {
                    ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0);
                }
                ASSERT_EQ(::chown(data.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
                ASSERT_EQ(::chown(root.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
            }
            fs::permissions(mods, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            const zarnet_test::ChildResult read_only = zarnet_test::run_as_ordinary_user([&] {
                std::string failures;
                for (int start = 0; start < 2; start++) {
                    zarnet::mods::initialize_mods();
                    zarnet::mods::stop_mod_saver();
                    if (std::string wrong = judge_start(mods, u.id, u.versions); !wrong.empty()) {
                        failures += "the read-only start " + std::to_string(start) + ": " + wrong + "\n";
                    }
                }
                return failures;
            });
            EXPECT_TRUE(read_only.exited && read_only.exit_status == 0) << read_only.err;
            fs::permissions(mods, fs::perms::owner_all, fs::perm_options::add);

            // The original, writable: one whole version, nothing of the installer left.
            fs::remove_all(data);
            link_tree(left, data);
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(mods, u.id, u.versions), "");
            EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
                << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
            EXPECT_TRUE(installer_folders().empty());
        }
        EXPECT_GT(mixed, 0) << u.what;
    }
    zarnet::mods::initialize_mods();
}

// A child process that may stop where its body calls pause_here(), until
// the test lets it go on: the test learns of the stop through a pipe, never
// by waiting for a time.
class PausedChild {
public:
    explicit PausedChild(const std::function<void()>& body) {
        int out[2], err[2], stop[2], go[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(stop) != 0 || ::pipe(go) != 0) std::abort();
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (const int fd : {out[0], out[1], err[0], err[1], stop[0], go[1]}) ::close(fd);
            stop_fd() = stop[1];
            go_fd() = go[0];
            body();
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(0);
        }
        for (const int fd : {out[1], err[1], stop[1], go[0]}) ::close(fd);
        out_ = out[0];
        err_ = err[0];
        stop_ = stop[0];
        go_ = go[1];
    }
    ~PausedChild() { finish(); }

    // In the child: tells the test, then waits until it lets the child go on
    // (it closes its end of the pipe).
    static void pause_here() {
        char byte = 1;
        if (::write(stop_fd(), &byte, 1) != 1) ::_exit(3);
        while (::read(go_fd(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // True once the child stops; false when it ended without stopping.
    bool stopped() {
        char byte = 0;
        ssize_t n;
        while ((n = ::read(stop_, &byte, 1)) < 0 && errno == EINTR) {
        }
        return n == 1;
    }
    // Lets it go on and waits for its end.
    zarnet_test::ChildResult finish() {
        if (pid_ <= 0) return result_;
        ::close(go_);
        ::close(stop_);
        result_ = zarnet_test::collect_child(pid_, out_, err_);
        pid_ = -1;
        return result_;
    }

private:
    static int& stop_fd() {
        static int fd = -1;
        return fd;
    }
    static int& go_fd() {
        static int fd = -1;
        return fd;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, stop_ = -1, go_ = -1;
    zarnet_test::ChildResult result_;
};

// The installer's steps counted through its seam; at the one numbered
// `install_pause_at` the process stops (PausedChild::pause_here).
int install_pause_at = 0;
int pause_at_install_step(zarnet::mods::detail::InstallStep, const std::string&, bool) {
    if (++install_steps_seen == install_pause_at) PausedChild::pause_here();
    return 0;
}

// An update stopped at each step of its commit (and with "Overwrite Mods?"
// open, before it) while a second start of the program runs, with locks
// and where flock fails in every process: the second start leaves the batch
// of the program that still runs, and loads no mod of two versions nor drops
// one without naming it; the update goes on and says what a third start
// then finds. A program that moves the new mod away meanwhile makes the
// update fail, never say it was installed.
TEST_F(ModInstallerTest, ASecondStartLeavesTheBatchOfAProgramStillRunning) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const ModVersion code_1{"1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const ModVersion code_2{"2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const auto set_up = [&] {
        fs::remove_all(mods);
        fs::create_directories(mods);
        for (const auto& [name, bytes] : code_1.files) write_file(mods / name, bytes);
        listed();
        return drop("Code.zip", code("2.0.0", "library 2"));
    };
    // The update in a child that stops at its step `pause`, the question
    // being open at 0; what it said on standard output, one line each.
    const auto update = [&](const fs::path& dropped, int pause) {
        return [&, dropped, pause] {
            install_steps_seen = 0;
            install_pause_at = pause;
            zarnet::mods::detail::set_install_step_call(&pause_at_install_step);
            const ModInstaller::Result asked = prepare({dropped});
            if (pause == 0) PausedChild::pause_here();
            std::vector<std::string> errors;
            ModInstaller::finish_mod_installation(asked, errors);
            for (const std::string& error : errors) std::printf("%s\n", error.c_str());
        };
    };
    for (const bool locks : {true, false}) {
        zarnet::mods::detail::set_install_lock_call(locks ? nullptr : &no_locks);
        int stops = 0;
        for (int pause = 0;; pause++) {
            SCOPED_TRACE(std::string(locks ? "with locks" : "where flock fails") + ", stopped at step " +
                         std::to_string(pause));
            const fs::path dropped = set_up();
            PausedChild first(update(dropped, pause));
            if (!first.stopped()) {
                EXPECT_EQ(first.finish().out, "");
                break;
            }
            stops++;
            const zarnet_test::ChildResult second = zarnet_test::run_in_child([&] {
                zarnet::mods::initialize_mods();
                std::printf("%s", judge_start(mods, "code", {code_1, code_2}).c_str());
            });
            EXPECT_TRUE(second.exited && second.exit_status == 0) << second.err;
            const std::string judged = second.out.substr(second.out.rfind('\n') + 1);
            EXPECT_EQ(judged, "") << "the second start";
            const zarnet_test::ChildResult ended = first.finish();
            EXPECT_TRUE(ended.exited && ended.exit_status == 0) << ended.err;
            EXPECT_EQ(ended.out, "") << "the update said";
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(mods, "code", {ended.out.empty() ? code_2 : code_1}), "") << "the third start";
            EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
                << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
            EXPECT_TRUE(installer_folders().empty());
        }
        EXPECT_GT(stops, 10);

        // Another program takes the new code.nzm away once the library is in place.
        SCOPED_TRACE(locks ? "with locks" : "where flock fails");
        const fs::path dropped = set_up();
        PausedChild first([&] {
            zarnet::mods::detail::set_install_step_call(
                [](zarnet::mods::detail::InstallStep step, const std::string& name, bool after) {
                    if (step == zarnet::mods::detail::InstallStep::Place && name == "libcode.so" && after) {
                        PausedChild::pause_here();
                    }
                    return 0;
                });
            std::vector<std::string> errors;
            ModInstaller::finish_mod_installation(prepare({dropped}), errors);
            for (const std::string& error : errors) std::printf("%s\n", error.c_str());
        });
        ASSERT_TRUE(first.stopped());
        fs::rename(mods / "code.nzm", outside / "code.nzm");
        const zarnet_test::ChildResult ended = first.finish();
        EXPECT_EQ(ended.out, "Unable to install code.nzm: code.nzm was moved or replaced by another program while it "
                             "was put in place. Nothing of code.nzm was installed.\n");
        zarnet::mods::initialize_mods();
        zarnet::mods::stop_mod_saver();
        EXPECT_EQ(judge_start(mods, "code", {code_1}), "");
        EXPECT_TRUE(installer_folders().empty());
    }
    zarnet::mods::initialize_mods();
}

// The scan's duplicate rule, asked about the mods folder as the install
// would leave it. A mod another entry of its id would keep from loading (a
// folder mod named before it; an older copy the scan refuses now, which
// comes first once the loaded copy it replaces is gone) is refused naming
// that entry, and so is one that would keep a loaded mod from loading (a
// folder mod named after it), dropped or inside a package: the folder and
// what loads stay as they were. An update under the loaded copy's own name,
// or one replacing it under another name, asks and installs as before.
TEST_F(ModInstallerTest, AnInstallEndsInNoDuplicateAndDisplacesNoModUnasked) {
    zarnet::mods::initialize_mods();
    struct Installed {
        std::string name;
        std::string version;
        bool folder;
    };
    struct Case {
        const char* what;
        std::vector<Installed> installed;
        std::string name;     // the update's (3.0.0)
        std::string refusal;  // empty: it asks and installs
        std::vector<std::string> files_after;
    };
    const std::string remove = "; remove the one you do not want.";
    const std::vector<Case> cases = {
        {"a folder mod named before it", {{"coolmod", "1.0.0", true}}, "coolmod.nzm",
         "\"coolmod\" (version 1.0.0) has the same id (coolmod) and comes first, so coolmod.nzm would not be loaded" +
             remove,
         {}},
        {"a folder mod named after it", {{"zz-dev", "1.0.0", true}}, "coolmod.nzm",
         "\"zz-dev\" (version 1.0.0) has the same id (coolmod) and would no longer be loaded" + remove, {}},
        {"an older copy the scan refuses now", {{"coolmod.nzm", "1.0.0", false}, {"coolmod_old.nzm", "0.5.0", false}},
         "coolmod_v3.nzm",
         "\"coolmod_old.nzm\" (version 0.5.0) has the same id (coolmod) and comes first, so coolmod_v3.nzm would not "
         "be loaded" + remove,
         {}},
        {"the loaded copy's own name beside an older copy",
         {{"coolmod.nzm", "1.0.0", false}, {"coolmod_old.nzm", "0.5.0", false}}, "coolmod.nzm", "",
         {"coolmod.nzm", "coolmod_old.nzm"}},
        {"another name", {{"coolmod.nzm", "1.0.0", false}}, "coolmod-3.nzm", "", {"coolmod-3.nzm"}},
    };
    for (const Case& c : cases) {
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (packaged ? " in a package" : " dropped"));
            fs::remove_all(mods);
            fs::create_directories(mods);
            for (const Installed& i : c.installed) {
                if (!i.folder) {
                    write_file(mods / i.name, nzm("coolmod", i.version));
                    continue;
                }
                fs::create_directories(mods / i.name);
                write_file(mods / i.name / "mod.json", manifest("coolmod", "Cool Mod", i.version));
            }
            const std::map<std::string, std::string> loaded = listed();
            ASSERT_EQ(loaded.size(), 1u);
            const auto before = snapshot(mods);
            const std::string update = bytes_of(ZipWriter().add("mod.json", manifest("coolmod", "Cool Mod", "3.0.0")));
            const fs::path path = packaged ? drop("update.zip", bytes_of(ZipWriter().add("Pack/" + c.name, update)))
                                           : drop(c.name, update);
            const ModInstaller::Result result = prepare({path});
            if (!c.refusal.empty()) {
                EXPECT_EQ(result.error_messages,
                          std::vector<std::string>{"Unable to install " + c.name +
                                                   (packaged ? " from update.zip" : "") + ": " + c.refusal});
                EXPECT_TRUE(result.pending_installations.empty());
                std::vector<std::string> none;
                ModInstaller::cancel_mod_installation(result, none);
                EXPECT_EQ(snapshot(mods), before);
                EXPECT_EQ(listed(), loaded);
                continue;
            }
            overwrite(result);
            EXPECT_EQ(mod_files(), c.files_after);
            EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "3.0.0"}}));
        }
    }
}

TEST_F(ModInstallerTest, RollbackRemovesOnlyTheNewFilesAndToleratesMissingOnes) {
    write_file(mods / "a.nzm", "previous a");
    const ModInstaller::Result result = prepare({drop("a.nzm", nzm("a")), drop("b.nzm", nzm("b"))});
    ASSERT_EQ(result.pending_installations.size(), 2u);
    fs::remove(mods / "b.nzm.new");
    std::vector<std::string> errors;
    ModInstaller::cancel_mod_installation(result, errors);
    ModInstaller::cancel_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), std::vector<std::string>{"a.nzm"});
    EXPECT_EQ(read_file(mods / "a.nzm"), "previous a");
}

TEST_F(ModInstallerTest, HostileArchivesAreRefusedAndNothingIsWrittenAnywhere) {
    fs::create_symlink(outside, mods / "link");
    write_file(mods / "installed.nzm", nzm("installed"));
    const std::string long_name(1020, 'n');
    std::string truncated = nzm("t");
    truncated.resize(truncated.size() / 2);
    zarnet_test::ZipWriterEntry forged;
    forged.name = "huge.nzm";
    forged.data = nzm("huge");
    forged.declared_size = uint64_t{1} << 40;
    forged.zip64 = true;
    // Three library records sharing the one deflate stream at offset 0.
    ZipWriter shared;
    for (int i = 1; i <= 3; i++) {
        zarnet_test::ZipWriterEntry lib;
        lib.name = "lib" + std::to_string(i) + ".so";
        lib.data = std::string(1 << 20, '\0');
        lib.method = zarnet_test::ZipMethod::Deflate;
        if (i > 1) lib.directory_local_offset = 0;
        shared.add(lib);
    }
    shared.add("a.nzm", nzm("a"));
    zarnet_test::ZipWriterEntry damaged;
    damaged.name = "a.nzm";
    damaged.data = nzm("a");
    damaged.method = zarnet_test::ZipMethod::Deflate;
    damaged.declared_crc = 0x12345678;
    struct Case {
        const char* what;
        fs::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a truncated mod", drop("cut.nzm", truncated),
         "cut.nzm is not a valid zip or mod: not a zip archive: no end-of-directory record."},
        {"random bytes", drop("noise.zip", std::string("\x13\x37\xfe\x00garbage", 11)),
         "noise.zip is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
        {"a zero-byte pack", drop("zero.lmz", ""),
         "zero.lmz is not a valid zip or mod: not a zip archive: shorter than an end-of-directory record."},
        {"a parent-folder entry", drop("up.zip", bytes_of(ZipWriter().add("../evil.nzm", nzm("e")))),
         "up.zip is not a valid zip or mod: unsafe entry name: \"../evil.nzm\"."},
        {"an absolute entry", drop("abs.zip", bytes_of(ZipWriter().add("/abs/x.nzm", nzm("e")))),
         "abs.zip is not a valid zip or mod: unsafe entry name: \"/abs/x.nzm\"."},
        {"a drive and backslash entry", drop("drive.zip", bytes_of(ZipWriter().add("C:\\x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in drive.zip: \"C:\\x.nzm\" holds a backslash, which archivers of other "
         "systems write for a folder."},
        {"a name of 1,024 bytes", drop("long.zip", bytes_of(ZipWriter().add(long_name + ".nzm", nzm("e")))),
         "Refused a file with an unsafe name in long.zip: \"" + long_name + ".nzm\" is longer than 1023 bytes."},
        {"two entries of one name",
         drop("dup.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")).add("a.nzm", nzm("b")))),
         "dup.zip is not a valid zip or mod: two entries share one name: \"a.nzm\"."},
        {"a parent folder after a dot", drop("dotup.zip", bytes_of(ZipWriter().add("./../evil.nzm", nzm("e")))),
         "dotup.zip is not a valid zip or mod: unsafe entry name: \"./../evil.nzm\"."},
        {"an entry absolute once its dot is left out",
         drop("dotabs.zip", bytes_of(ZipWriter().add(".//abs/x.nzm", nzm("e")))),
         "dotabs.zip is not a valid zip or mod: unsafe entry name: \".//abs/x.nzm\"."},
        {"a backslash folder", drop("back.zip", bytes_of(ZipWriter().add("Pack\\x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in back.zip: \"Pack\\x.nzm\" holds a backslash, which archivers of other "
         "systems write for a folder."},
        {"an empty folder name", drop("empty.zip", bytes_of(ZipWriter().add("Pack//x.nzm", nzm("e")))),
         "Refused a file with an unsafe name in empty.zip: \"Pack//x.nzm\" has an empty folder name."},
        {"records sharing one stream", drop("shared.zip", bytes_of(shared)),
         "shared.zip is not a valid zip or mod: entries overlap: \"lib1.so\" and \"lib2.so\" share bytes of the "
         "archive."},
        {"a forged size", drop("forged.zip", bytes_of(ZipWriter().add(forged))),
         "Failed to install forged.zip to mod directory: entry too large: \"huge.nzm\": declared size 1099511627776 "
         "is above the limit of 8589934592."},
        {"damaged data", drop("crc.zip", bytes_of(ZipWriter().add(damaged))),
         "Failed to install crc.zip to mod directory: damaged entry data: \"a.nzm\": CRC-32 mismatch."},
        {"a manifest that is not a mod", drop("junk.nzm", bytes_of(ZipWriter().add("mod.json", "[1,2]"))),
         "Unable to install junk.nzm: Mod's mod.json has an invalid schema."},
    };
    const auto before = snapshot(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare({c.path});
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(result.pending_installations.empty());
        EXPECT_EQ(snapshot(data), before);
        EXPECT_TRUE(fs::is_empty(outside));
    }
}

TEST_F(ModInstallerTest, ExtractionStopsAtTheEntryAndBatchCaps) {
    // A mod of 4 MiB of zeros deflates to a few kilobytes.
    ZipWriter padded;
    padded.add("mod.json", manifest("bomb")).add("zeros.bin", std::string(4 << 20, '\0'));
    const std::string inner = bytes_of(padded);
    ZipWriter bomb;
    bomb.add("bomb.nzm", inner, zarnet_test::ZipMethod::Deflate);
    const fs::path bomb_path = drop("bomb.zip", bytes_of(bomb));
    ASSERT_LT(fs::file_size(bomb_path), 64u * 1024);

    ModInstaller::set_limits({.max_entry_size = 1 << 20, .max_batch_size = uint64_t{1} << 30});
    ModInstaller::Result result = prepare({bomb_path});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Failed to install bomb.zip to mod directory: entry too large: \"bomb.nzm\": "
                                       "declared size 4194651 is above the limit of 1048576."});
    EXPECT_TRUE(mod_files().empty());

    // Each entry fits, the second one no longer fits the batch.
    ZipWriter two;
    two.add("one.nzm", inner, zarnet_test::ZipMethod::Deflate).add("two.nzm", inner, zarnet_test::ZipMethod::Deflate);
    ModInstaller::set_limits({.max_entry_size = 8 << 20, .max_batch_size = 6 << 20});
    result = prepare({drop("two.zip", bytes_of(two))});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Failed to install two.zip to mod directory: \"two.nzm\" (4194651 bytes) would "
                                       "take this installation past the 6291456 bytes it may extract."});
    ASSERT_EQ(result.pending_installations.size(), 1u);
    EXPECT_EQ(result.pending_installations[0].mod_id, "bomb");
    EXPECT_EQ(prepared_files(), std::vector<std::string>{"one.nzm"});
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// An installed Cool Mod 1.0.0, enabled, and updates of it that the scan
// would refuse, dropped and inside a package: each is refused with the
// scan's reason and the installed mod keeps its file, its place in the list
// and its switch.
TEST_F(ModInstallerTest, AnUpdateTheScanWouldRefuseLeavesTheInstalledModListedAndEnabled) {
    zarnet::mods::initialize_mods();
    const std::string installed = nzm("coolmod");
    write_file(mods / "coolmod.nzm", installed);
    ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
    zarnet::mods::enable_mod("coolmod", true);

    const auto update = [](nlohmann::json changed, std::vector<zarnet_test::ZipWriterEntry> extra) {
        nlohmann::json json = nlohmann::json::parse(manifest("coolmod", "Cool Mod", "1.1.0"));
        json.update(changed);
        ZipWriter zip;
        zip.add("mod.json", json.dump());
        for (const auto& e : extra) zip.add(e);
        return bytes_of(zip);
    };
    zarnet_test::ZipWriterEntry damaged_thumb;
    damaged_thumb.name = "thumb.png";
    damaged_thumb.data = "PNG bytes";
    damaged_thumb.declared_crc = 0x12345678;
    zarnet_test::ZipWriterEntry large_thumb;
    large_thumb.name = "thumb.png";
    large_thumb.data = std::string((16 << 20) + 1, 'p');
    large_thumb.method = zarnet_test::ZipMethod::Deflate;
    const nlohmann::json dangling_rule = {
        {"config_schema",
         {{"options",
           {{{"id", "sharp"}, {"name", "Sharp"}, {"type", "Bool"}, {"default", false},
             {"disabled_from", {{"id", "no_such_option"}, {"matches", true}}}}}}}}};
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a damaged thumbnail", update(nlohmann::json::object(), {damaged_thumb}),
         "Mod is an invalid zip file (damaged entry data: \"thumb.png\": CRC-32 mismatch)"},
        {"a thumbnail over its cap", update(nlohmann::json::object(), {large_thumb}),
         "Mod is an invalid zip file (entry too large: \"thumb.png\": declared size 16777217 is above the limit of "
         "16777216)"},
        {"an option disabled by no option", update(dangling_rule, {}),
         "Invalid disable option dependency in mod.json (disabled_from)"},
        {"another game's mod", update({{"game_id", "another-game"}}, {}), "Mod is for a different game (another-game)"},
    };
    for (const Case& c : cases) {
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (packaged ? " in a package" : " dropped"));
            const std::vector<std::string> messages =
                install({packaged ? drop("update.zip", bytes_of(ZipWriter().add("Cool/coolmod.nzm", c.bytes)))
                                  : drop("coolmod.nzm", c.bytes)});
            EXPECT_EQ(messages, std::vector<std::string>{"Unable to install coolmod.nzm" +
                                                         std::string(packaged ? " from update.zip" : "") + ": " +
                                                         c.reason + "."});
            EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
            EXPECT_TRUE(read_file(mods / "coolmod.nzm") == installed) << "the installed file was replaced";
            EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
            EXPECT_TRUE(zarnet::mods::is_mod_enabled("coolmod"));
        }
    }
}

// A name the scan reads as no mod (".nzm" and ".lmz" have no extension to
// it, "..lmz" gives a texture pack the id ".") is refused before anything
// is written, even when it holds an installed mod's id.
TEST_F(ModInstallerTest, NamesTheScanReadsAsNoModAreRefusedAndTheInstalledModStays) {
    zarnet::mods::initialize_mods();
    const std::string installed = nzm("coolmod");
    write_file(mods / "coolmod.nzm", installed);
    ASSERT_EQ(listed().size(), 1u);
    zarnet::mods::enable_mod("coolmod", true);
    const std::string update = nzm("coolmod", "1.1.0");
    const std::string pack = bytes_of(ZipWriter().add("lumir.json", "{}"));
    struct Case {
        const char* what;
        fs::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"\".nzm\" with the installed mod's id", drop(".nzm", update), "No mods found in .nzm."},
        {"\".lmz\"", drop(".lmz", pack), "No mods found in .lmz."},
        {"\"..lmz\"", drop("..lmz", pack),
         "Unable to install ..lmz: Error reading mod file(s) (its file name gives it the id \".\", which cannot name a "
         "file; rename it)."},
        {"a package's \"Pack/.nzm\"", drop("Pack.zip", bytes_of(ZipWriter().add("Pack/.nzm", update))),
         "No mods found in Pack.zip."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install({c.path}), std::vector<std::string>{c.message});
        EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
        EXPECT_TRUE(read_file(mods / "coolmod.nzm") == installed) << "the installed file was replaced";
        EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
        EXPECT_TRUE(zarnet::mods::is_mod_enabled("coolmod"));
    }
}

// File names Linux takes are installed as they are: a colon, a backslash, a
// name of the most bytes a file name may have (its prepared copy and the
// previous file's place during the commit fit as well). Nothing is left
// beside them, whether the batch is committed or, beside a refused file,
// rolled back; a name the scan cannot take is refused before it is copied.
TEST_F(ModInstallerTest, FileNamesLinuxTakesInstallAndLeaveNothingBehind) {
    const std::string longest = std::string(255 - 4, 'n') + ".nzm";
    const std::string too_long = std::string(300, 'n') + ".nzm";
    const std::string named_pack = bytes_of(ZipWriter().add("mod.json", manifest("hdpack")).add("lumir.json", "{}"));
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool packaged;
    };
    const std::vector<Case> cases = {
        {"a colon", "Cool Mod: Remix.nzm", nzm("remix"), false},
        {"a colon in a package", "Cool Mod: Remix.nzm", nzm("remix"), true},
        {"a backslash", "HD\\Pack.lmz", named_pack, false},
        {"255 bytes", longest, nzm("long"), false},
        {"255 bytes in a package", longest, nzm("long"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = c.packaged ? drop("p.zip", bytes_of(ZipWriter().add("Pack/" + c.name, c.bytes)))
                                         : drop(c.name, c.bytes);
        // Beside a refused file: the batch is rolled back.
        EXPECT_EQ(install({path, drop("notes.txt", "hello")}).size(), 1u);
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        // Alone, new and then over itself.
        for (int round = 0; round < 2; round++) {
            const std::vector<std::string> messages = install({path});
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(mod_files(), std::vector<std::string>{c.name});
            EXPECT_EQ(read_file(mods / c.name), c.bytes);
        }
        fs::remove_all(mods);
        fs::create_directories(mods);
    }

    // A texture pack whose file name gives it an id that names no file, and
    // a name longer than the mods folder takes.
    const std::string pack = bytes_of(ZipWriter().add("lumir.json", "{}"));
    EXPECT_EQ(install({drop("HD\\Pack.lmz", pack)}),
              std::vector<std::string>{"Unable to install HD\\Pack.lmz: Error reading mod file(s) (its file name "
                                       "gives it the id \"HD\\Pack\", which cannot name a file; rename it)."});
    EXPECT_EQ(install({drop("long.zip", bytes_of(ZipWriter().add(too_long, nzm("long"))))}),
              std::vector<std::string>{"Refused " + too_long +
                                       " in long.zip: its file name is longer than the 255 bytes the mods folder "
                                       "takes."});
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A name goes to the first file of the batch found good: a refused one
// takes none, and no message calls a file that is not in place installed.
// The same file given twice is installed once.
TEST_F(ModInstallerTest, ANameIsTakenOnlyByAFileFoundGood) {
    const std::string not_a_mod = bytes_of(ZipWriter().add("readme.txt", "x"));
    nlohmann::json other = nlohmann::json::parse(manifest("x"));
    other["game_id"] = "another-game";
    const std::string other_game = bytes_of(ZipWriter().add("mod.json", other.dump()));
    const fs::path pack = drop("Pack.zip", bytes_of(ZipWriter().add("Pack/hd.lmz", bytes_of(ZipWriter().add(
                                                                          "lumir.json", "{}")))
                                                         .add("Pack/a.nzm", nzm("a"))));
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        std::vector<std::string> messages;
        std::vector<std::string> prepared;
    };
    const std::vector<Case> cases = {
        {"a package whose first x.nzm is no mod",
         {drop("firstbad.zip", bytes_of(ZipWriter().add("old/x.nzm", not_a_mod).add("new/x.nzm", nzm("x"))))},
         {"Invalid mod (x.nzm) in firstbad.zip."},
         {"x.nzm"}},
        {"a package whose refused x.nzm comes before a dropped one",
         {drop("badpkg.zip", bytes_of(ZipWriter().add("x.nzm", other_game))), drop("x.nzm", nzm("x"))},
         {"Unable to install x.nzm from badpkg.zip: Mod is for a different game (another-game)."},
         {"x.nzm"}},
        {"a package given twice", {pack, pack}, {}, {"a.nzm", "hd.lmz"}},
        {"a good x.nzm before another", {drop("x.nzm", nzm("x")), drop("later.zip", bytes_of(ZipWriter().add("x.nzm", nzm("y"))))},
         {"Refused x.nzm in later.zip: " + (drops / "x.nzm").string() + " has the same file name."},
         {"x.nzm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInstaller::Result result = prepare(c.paths);
        EXPECT_EQ(result.error_messages, c.messages);
        EXPECT_EQ(prepared_files(), c.prepared);
        EXPECT_EQ(result.pending_installations.size(), c.prepared.size());
        std::vector<std::string> errors;
        ModInstaller::cancel_mod_installation(result, errors);
        EXPECT_TRUE(fs::is_empty(mods));
    }
}

// A write that fails says why, whichever file it was: a dropped file's copy,
// an entry's new file (no inodes left) or the room reserved for it.
TEST_F(ModInstallerTest, AFailedWriteSaysWhy) {
    struct Case {
        const char* what;
        fs::path path;
        zarnet::detail::FileStep step;
        int error;
        std::string message;
    };
    static const fs::path* faulty = nullptr;
    static zarnet::detail::FileStep faulty_step;
    static int faulty_error = 0;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        return faulty != nullptr && path == *faulty && step == faulty_step ? faulty_error : 0;
    });
    const std::vector<Case> cases = {
        {"a copy on a full disk", drop("a.nzm", nzm("a")), zarnet::detail::FileStep::Write, ENOSPC,
         "Unable to install a.nzm to mod directory: " + std::string(std::strerror(ENOSPC)) + "."},
        {"a new file without an inode", drop("p.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")))),
         zarnet::detail::FileStep::Create, ENOSPC,
         "Unable to write to mod directory: " + std::string(std::strerror(ENOSPC)) + "."},
        {"room over the quota", drop("q.zip", bytes_of(ZipWriter().add("a.nzm", nzm("a")))),
         zarnet::detail::FileStep::Write, EDQUOT,
         "Failed to install q.zip to mod directory: " + std::string(std::strerror(EDQUOT)) + "."},
    };
    const fs::path target = mods / "a.nzm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faulty = &target;
        faulty_step = c.step;
        faulty_error = c.error;
        ModInstaller::Result result = prepare({c.path});
        faulty = nullptr;
        EXPECT_EQ(result.error_messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(result.pending_installations.empty());
        EXPECT_TRUE(mod_files().empty()) << mod_files().front();
    }
}

// Making the installer's own folder fails at one of its steps (its owner
// file, "new/", "old/": a disk out of inodes, a quota): the drop says the
// cause of that step, not the "No such file or directory" of removing what
// was half made, and nothing of it is left.
TEST_F(ModInstallerTest, AnInstallersFolderThatCannotBeMadeSaysWhy) {
    static std::string failing;  // the file of the installer's folder whose making fails
    static int failing_error = 0;
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep step) {
        return step == zarnet::detail::FileStep::Create && path.filename() == failing &&
                       zarnet::mods::is_install_work_name(path.parent_path().filename().string())
                   ? failing_error
                   : 0;
    });
    const fs::path single = drop("coolmod.nzm", nzm("coolmod"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("coolmod.nzm", nzm("coolmod"))));
    for (const char* leaf : {"owner", "new", "old"}) {
        for (const int error : {ENOSPC, EDQUOT}) {
            SCOPED_TRACE(std::string(leaf) + ": " + std::strerror(error));
            failing = leaf;
            failing_error = error;
            EXPECT_EQ(install({single}), std::vector<std::string>{"Unable to install coolmod.nzm to mod directory: " +
                                                                  std::string(std::strerror(error)) + "."});
            EXPECT_EQ(install({package}), std::vector<std::string>{"Unable to write to mod directory: " +
                                                                   std::string(std::strerror(error)) + "."});
            EXPECT_TRUE(installer_folders().empty());
            EXPECT_TRUE(mod_files().empty()) << mod_files().front();
        }
    }
}

// The same on a real file system with 1 to 4 inodes left (a tmpfs made
// with few, in a mount namespace of the test's own): skipped where no
// namespace can be had.
TEST_F(ModInstallerTest, AModsFolderWithFewInodesLeftSaysSo) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const fs::path single = drop("coolmod.nzm", nzm("coolmod"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("coolmod.nzm", nzm("coolmod"))));
    for (int left = 1; left <= 4; left++) {
        SCOPED_TRACE(std::to_string(left) + " inodes left");
        const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWNS) != 0) {
                // Not root: a user namespace of its own, where it is.
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
                const auto put = [](const char* file, const std::string& text) {
                    std::ofstream(file) << text;
                };
                put("/proc/self/setgroups", "deny");
                put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
                put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", data.c_str(), "tmpfs", 0, "nr_inodes=64,size=1g") != 0) {
                ::_exit(77);
            }
            fs::create_directories(mods);
            // Every inode but `left` taken by files beside the mods folder.
            std::vector<fs::path> fillers;
            for (int i = 0;; i++) {
                const fs::path filler = data / ("filler-" + std::to_string(i));
                const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) break;
                ::close(fd);
                fillers.push_back(filler);
            }
            for (int i = 0; i < left && !fillers.empty(); i++) {
                fs::remove(fillers.back());
                fillers.pop_back();
            }
            for (const fs::path& dropped : {single, package}) {
                const std::vector<std::string> said = install({dropped});
                const std::string expected =
                    std::string(dropped == single ? "Unable to install coolmod.nzm to mod directory: "
                                                  : "Unable to write to mod directory: ") +
                    std::strerror(ENOSPC) + ".";
                if (said != std::vector<std::string>{expected}) {
                    std::fprintf(stderr, "%s said: %s\n", dropped.filename().c_str(),
                                 said.empty() ? "nothing" : said.front().c_str());
                    ::_exit(1);
                }
                if (!mod_files().empty() || !installer_folders().empty()) {
                    std::fprintf(stderr, "%s left files in the mods folder\n", dropped.filename().c_str());
                    ::_exit(1);
                }
            }
        });
        if (child.exited && child.exit_status == 77) GTEST_SKIP() << "no mount namespace to make a small tmpfs in";
        EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    }
    zarnet::mods::initialize_mods();
}

// A file system of `free_space_budget` bytes beside the mods folder's own
// files: the free space is the budget less every file in the folder, so each
// ".new" file written takes its share.
uint64_t free_space_budget = 0;
ModInstaller::FreeSpace budget_free_space(const fs::path& folder) {
    uint64_t used = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) used += e.file_size();
    }
    return {.measured = true, .bytes = used > free_space_budget ? 0 : free_space_budget - used};
}

TEST_F(ModInstallerTest, NothingIsWrittenThatWouldEatIntoTheFreeSpaceMargin) {
    constexpr uint64_t margin = 1 << 20;
    ModInstaller::set_limits({.min_free_space = margin});
    ModInstaller::set_free_space_probe(budget_free_space);
    write_file(mods / "installed.nzm", nzm("installed"));
    const uint64_t installed = fs::file_size(mods / "installed.nzm");
    const fs::path single = drop("single.nzm", nzm("single"));
    const uint64_t single_size = fs::file_size(single);

    // Exactly the margin left after the copy: accepted.
    free_space_budget = installed + single_size + margin;
    ModInstaller::Result result = prepare({single});
    EXPECT_TRUE(result.error_messages.empty());
    ASSERT_EQ(result.pending_installations.size(), 1u);
    std::vector<std::string> none;
    ModInstaller::cancel_mod_installation(result, none);

    // One byte less: refused, with what was needed.
    const auto before = snapshot(data);
    free_space_budget -= 1;
    result = prepare({single});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install single.nzm: it needs 1 MB and 1 MB must "
                                       "stay free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(snapshot(data), before);

    // A batch whose package crosses the margin at its second entry: the copy
    // of the single file and the first entry prepared before it go too.
    const std::string inner_one = nzm("one");
    const std::string inner_two = nzm("two");
    const fs::path package =
        drop("pack.zip", bytes_of(ZipWriter().add("one.nzm", inner_one).add("two.nzm", inner_two)));
    free_space_budget = installed + single_size + inner_one.size() + inner_two.size() + margin - 1;
    result = prepare({single, package});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install pack.zip: it needs 1 MB and 1 MB must "
                                       "stay free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(snapshot(data), before);

    // A large entry states its size in whole megabytes, rounded up.
    ZipWriter padded;
    padded.add("mod.json", manifest("big")).add("zeros.bin", std::string(3 << 20, '\0'));
    const fs::path big = drop("big.zip", bytes_of(ZipWriter().add("big.nzm", bytes_of(padded),
                                                                   zarnet_test::ZipMethod::Deflate)));
    free_space_budget = installed + (2 << 20);
    result = prepare({big});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install big.zip: it needs 4 MB and 1 MB must "
                                       "stay free."});
    EXPECT_EQ(snapshot(data), before);
}

// A package's writes are measured against the free space all at once: the
// message gives what the whole package needs.
TEST_F(ModInstallerTest, NotEnoughFreeSpaceForAPackageGivesAllItNeeds) {
    constexpr uint64_t margin = 1 << 20;
    ModInstaller::set_limits({.min_free_space = margin});
    ModInstaller::set_free_space_probe(budget_free_space);
    const auto padded = [](const std::string& id) {
        return bytes_of(ZipWriter().add("mod.json", manifest(id)).add("pad.bin", std::string(768 << 10, 'p')));
    };
    const fs::path two = drop("two.zip", bytes_of(ZipWriter().add("one.nzm", padded("one")).add("two.nzm", padded("two"))));
    // Room for the first entry and the margin, not for both.
    free_space_budget = margin + (1200 << 10);
    const ModInstaller::Result result = prepare({two});
    EXPECT_EQ(result.error_messages,
              std::vector<std::string>{"Not enough free space to install two.zip: it needs 2 MB and 1 MB must stay "
                                       "free."});
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A package whose directory says an inner mod holds 1 GiB, in a few hundred
// bytes, on a file system with less room than that: the reader refuses the
// size as damaged before any room is counted or reserved.
TEST_F(ModInstallerTest, ADeclaredSizeTheDataCannotHoldIsDamageNotTooLittleRoom) {
    static int probes = 0;
    probes = 0;
    ModInstaller::set_free_space_probe([](const fs::path&) {
        probes++;
        return ModInstaller::FreeSpace{.measured = true, .bytes = uint64_t{100} << 20};
    });
    static std::vector<std::string> written;
    written.clear();
    zarnet::detail::set_file_fault_call([](const fs::path& path, zarnet::detail::FileStep) {
        written.push_back(path.filename().string());
        return 0;
    });
    zarnet_test::ZipWriterEntry forged;
    forged.name = "big.nzm";
    forged.data = nzm("big");
    forged.method = zarnet_test::ZipMethod::Deflate;
    forged.declared_size = uint64_t{1} << 30;
    const fs::path package = drop("forged.zip", bytes_of(ZipWriter().add(forged)));
    ASSERT_LT(fs::file_size(package), 512u);
    const ModInstaller::Result result = prepare({package});
    ASSERT_EQ(result.error_messages.size(), 1u);
    EXPECT_TRUE(result.error_messages[0].starts_with(
        "Failed to install forged.zip to mod directory: damaged entry data: \"big.nzm\": declares 1073741824 bytes, "
        "more than its "))
        << result.error_messages[0];
    EXPECT_TRUE(result.pending_installations.empty());
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_TRUE(mod_files().empty()) << mod_files().front();
}

// A file system whose free space cannot be measured (statvfs fails) is not
// called full: the batch is prepared as usual, with one line saying the
// margin could not be kept.
TEST_F(ModInstallerTest, FreeSpaceThatCannotBeMeasuredIsNotCalledTooLittle) {
    ModInstaller::set_free_space_probe([](const fs::path&) { return ModInstaller::FreeSpace{.error = EOVERFLOW}; });
    const fs::path single = drop("single.nzm", nzm("single"));
    const fs::path package = drop("pack.zip", bytes_of(ZipWriter().add("one.nzm", nzm("one")).add("two.nzm", nzm("two"))));
    testing::internal::CaptureStderr();
    ModInstaller::Result result = prepare({single, package});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.error_messages.empty()) << result.error_messages[0];
    EXPECT_EQ(result.pending_installations.size(), 3u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("The free space in " + mods.string() + " cannot be measured (" + std::strerror(EOVERFLOW) +
                       "); installing without keeping 512 MB free."),
              std::string::npos)
        << err;
    std::vector<std::string> errors;
    ModInstaller::finish_mod_installation(result, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(mod_files(), (std::vector<std::string>{"one.nzm", "single.nzm", "two.nzm"}));
}

}  // namespace
