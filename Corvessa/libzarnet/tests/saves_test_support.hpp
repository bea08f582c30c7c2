// The fixture and helpers the save images' tests (saves_test.cpp), the
// backups' tests (save_backups_test.cpp) and the restores' tests
// (save_restores_test.cpp) share. The files' cases are one GoogleTest suite,
// SavesTest, which must use one fixture class: it lives here, in a named
// namespace, not in any of them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "velmoor/error_handling.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/save_backups.hpp"
#include "zarnet/saves.hpp"
#include "temp_folder.hpp"

namespace zarnet_test::saves_support {

using zarnet::saves::sram_size;

namespace fs = std::filesystem;
namespace sb = zarnet::save_backups;

inline std::vector<std::uint8_t> filled(std::uint32_t word) {
    std::vector<std::uint8_t> image(sram_size);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        std::memcpy(&image[i], &word, 4);
    }
    return image;
}

// What the program showed the user (the saving thread shows it).
inline std::mutex g_shown_mutex;
inline std::vector<std::string> g_shown;
inline void record_shown(const char* text) {
    std::lock_guard lock(g_shown_mutex);
    g_shown.emplace_back(text);
}
inline std::vector<std::string> shown() {
    std::lock_guard lock(g_shown_mutex);
    return g_shown;
}
inline void listen_for_messages() {
    {
        std::lock_guard lock(g_shown_mutex);
        g_shown.clear();
    }
    velmoor::error_handling::set_callbacks({record_shown});
}

// Standard error captured for a scope: a failed assertion that leaves the
// scope ends the capture too, so later cases can capture again.
class CapturedStderr {
public:
    CapturedStderr() { ::testing::internal::CaptureStderr(); }
    ~CapturedStderr() {
        if (!taken_) ::testing::internal::GetCapturedStderr();
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // What was printed; the capture ends.
    std::string text() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

class SavesTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path save;
    void SetUp() override {
        dir = zarnet_test::make_temp_folder("zarnet-saves");
        zarnet::register_config_path(dir);
        save = dir / "save" / "game.bin";
    }
    void TearDown() override {
        velmoor::error_handling::set_callbacks({});
        zarnet::saves::detail::set_rename_call(nullptr);
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::saves::stop_saving();
        sb::detail::set_clock_call(nullptr);
        sb::detail::set_folder_lock_wait(std::chrono::milliseconds(-1));
        sb::detail::set_folder_lock_call(nullptr);
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
    static void put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<std::uint8_t> slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::uint8_t> current_sram() {
        std::vector<std::uint8_t> out(sram_size);
        zarnet::saves::read_sram(0, out);
        return out;
    }
};

// For the damaged-file tests: the ways a file is no image, the two images a
// save has, and the two ways a save file is loaded (the game start, a mod's
// switch of save file).
struct DamagedFile {
    const char* what;
    std::vector<std::uint8_t> bytes; // unless `folder`
    bool folder;
    std::string problem;
};
inline const DamagedFile damaged_files[] = {
    {"too short", std::vector<std::uint8_t>(100, 0x5A), false, "it holds 100 bytes, not 32768"},
    {"empty", {}, false, "it holds 0 bytes, not 32768"},
    {"one byte too long", std::vector<std::uint8_t>(sram_size + 1, 0x5A), false, "it is too large (32769 bytes)"},
    {"twice as long", std::vector<std::uint8_t>(2 * sram_size, 0x5A), false, "it is too large (65536 bytes)"},
    {"a folder", {}, true, "it is not a regular file"},
};

struct ImageKind {
    const char* what;
    bool pak;
    std::size_t (*write)(std::uint32_t, std::span<const std::uint8_t>);
    std::size_t (*read)(std::uint32_t, std::span<std::uint8_t>);
};
inline const ImageKind image_kinds[] = {
    {"save", false, zarnet::saves::sram_written, zarnet::saves::read_sram},
    {"pak image", true, zarnet::saves::pak_written, zarnet::saves::read_pak},
};

struct SaveLoad {
    const char* what;
    fs::path (*save_file)(const fs::path& dir);
    void (*load)();
};
inline const SaveLoad save_loads[] = {
    {"at the game start", [](const fs::path& dir) { return dir / "save" / "game.bin"; },
     [] { ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game")); }},
    {"after a switch of save file", [](const fs::path& dir) { return dir / "save" / "my_mod" / "slot.bin"; },
     [] {
         ASSERT_TRUE(zarnet::saves::start_saving(u8"", u8"game"));
         ASSERT_TRUE(velmoor::change_save_file(u8"my_mod", u8"slot"));
     }},
};

// What every entry of `folder` holds (nothing for a folder; none when it
// does not exist), but a backups folder's record of their order.
inline std::vector<std::vector<std::uint8_t>> contents_of_folder(const fs::path& folder) {
    std::vector<std::vector<std::uint8_t>> held;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == "order.txt") continue;
        std::ifstream in(it->path(), std::ios::binary);
        held.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return held;
}

inline void put_damaged(const fs::path& p, const DamagedFile& damaged) {
    fs::create_directories(p.parent_path());
    if (damaged.folder) {
        fs::create_directories(p / "inside");
        return;
    }
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(damaged.bytes.data()), static_cast<std::streamsize>(damaged.bytes.size()));
}

inline fs::path g_unreadable;
inline int refuse_to_open(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_unreadable && step == zarnet::detail::FileStep::Open ? EACCES : 0;
}

// For the backups' and restores' tests: a time of 2026-12-16 04:00 to 04:59.
inline sb::Timestamp at(int minute, int second = 0) { return {2026, 12, 16, 4, minute, second}; }

// The contents of the backups of `save_file` (of its pak image with `pak`),
// in the dialog's order: the newest first.
inline std::vector<std::vector<std::uint8_t>> backed_up_states(const fs::path& save_file, bool pak = false) {
    std::vector<std::vector<std::uint8_t>> states;
    for (const sb::BackupEntry& entry : sb::list_backups(save_file)) {
        if (entry.is_pak != pak) continue;
        std::ifstream in(entry.backup, std::ios::binary);
        states.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return states;
}

inline bool holds(const std::vector<std::vector<std::uint8_t>>& states, const std::vector<std::uint8_t>& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// The time a test's clock seam reads (sb::detail::set_clock_call).
inline std::atomic<std::time_t> g_clock{0};

inline std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return ::timegm(&tm);
}

}  // namespace zarnet_test::saves_support
