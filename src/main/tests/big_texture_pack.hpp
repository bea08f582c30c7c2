// The texture pack a scan of the mods folder meets at its largest: 200,000
// images in a zip, and (when `listed`) a database naming each of them, about
// 35 MB of JSON. For the scan's benchmark and its memory tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "lumir/lumir_replacement_database.h"
#include "zip_writer.hpp"

namespace qrv_test {

inline constexpr uint64_t big_pack_images = 200000;

inline std::string big_pack_hash(uint64_t i) {
    return Lumir::ReplacementDatabase::hashToString(uint64_t(i * 0x9E3779B97F4A7C15ull));
}

// The database alone, as the pack holds it.
inline std::string big_pack_database(uint64_t images = big_pack_images) {
    Lumir::ReplacementDatabase database;
    for (uint64_t i = 0; i < images; i++) {
        Lumir::ReplacementTexture texture;
        texture.hashes.lumir = big_pack_hash(i);
        texture.path = "tex/" + big_pack_hash(i);
        database.textures.push_back(texture);
    }
    return nlohmann::json(database).dump(4);
}

inline void write_big_texture_pack(const std::filesystem::path& file, bool listed, uint64_t images = big_pack_images) {
    zarnet_test::ZipWriter writer;
    writer.zip64_end = true;  // more entries than a plain end record counts
    for (uint64_t i = 0; i < images; i++) writer.add("tex/" + big_pack_hash(i) + ".png", "x");
    writer.add(Lumir::ReplacementDatabaseFilename, big_pack_database(listed ? images : 0),
               zarnet_test::ZipMethod::Deflate);
    writer.write(file);
}

}  // namespace qrv_test
