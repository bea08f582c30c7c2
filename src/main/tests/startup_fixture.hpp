// A data folder of its own and a small game whose cartridge image the tests
// make, so the whole start-up can run without the real game's image.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zarnet/game.hpp"
#include "temp_folder.hpp"

namespace qrv_test {

inline constexpr const char* test_image_name = "QRV STARTUP TEST";

// A big-endian image with the test game's header name and some code bytes.
inline std::vector<uint8_t> test_image() {
    std::vector<uint8_t> image(0x3000, 0);
    const uint8_t mark[] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(image.data(), mark, 4);
    std::memset(image.data() + 0x20, ' ', 20);
    std::memcpy(image.data() + 0x20, test_image_name, std::strlen(test_image_name));
    for (size_t i = 0x1000; i < image.size(); i++) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    return image;
}

// Set when the game's entry point ran.
inline std::atomic<bool> entered{false};
inline void test_entry_point(uint8_t*, zarnet_context*) { entered.store(true); }

inline zarnet::GameEntry test_game_entry() {
    zarnet::GameEntry entry;
    entry.rom_hash = zarnet::rom_hash(test_image());
    entry.internal_name = test_image_name;
    entry.display_name = "Start-up test";
    entry.game_id = u8"QrvStartupTest";
    entry.entrypoint_address = static_cast<int32_t>(0x80000400u);
    entry.entrypoint = test_entry_point;
    return entry;
}

class DataFolder {
public:
    DataFolder() : folder_(zarnet_test::make_temp_folder("qrv-startup")) {}
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::filesystem::path& folder() const { return folder_; }
    std::string path() const { return folder_.string(); }

    std::filesystem::path write_test_image(const char* name) const {
        std::filesystem::path file = folder_ / name;
        std::vector<uint8_t> image = test_image();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        return file;
    }

private:
    std::filesystem::path folder_;
};

} // namespace qrv_test
