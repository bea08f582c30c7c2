// Texture packs for tests: a database text of given entries, PNG images of
// given pixels, and pack folders written from a list of files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "lumir/lumir_replacement_database.h"

namespace LumirTest {

struct PackEntry {
    uint64_t hash = 0;
    std::string path; // without extension; empty: automatic naming
    Lumir::ReplacementOperation operation = Lumir::ReplacementOperation::Auto;
    Lumir::ReplacementShift shift = Lumir::ReplacementShift::Auto;
};

// "lumir.json" with every configuration key written out.
inline std::string packDatabase(const std::vector<PackEntry> &entries, uint32_t hashVersion = 5,
                                Lumir::ReplacementOperation defaultOperation = Lumir::ReplacementOperation::Stall) {
    Lumir::ReplacementDatabase database;
    database.configuration.hashVersion = hashVersion;
    database.configuration.defaultOperation = defaultOperation;
    for (const PackEntry &entry : entries) {
        Lumir::ReplacementTexture texture;
        texture.path = entry.path;
        texture.hashes.lumir = Lumir::ReplacementDatabase::hashToString(entry.hash);
        texture.operation = entry.operation;
        texture.shift = entry.shift;
        database.textures.push_back(texture);
    }
    const nlohmann::json json = database;
    return json.dump(4) + "\n";
}

// A PNG of `width` x `height` RGBA pixels, row by row.
inline std::vector<uint8_t> pngImage(uint32_t width, uint32_t height, const std::vector<uint8_t> &rgba) {
    std::vector<uint8_t> png;
    const auto collect = [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
    };
    EXPECT_NE(stbi_write_png_to_func(collect, &png, int(width), int(height), 4, rgba.data(), int(width * 4)), 0);
    return png;
}

// A PNG of one colour.
inline std::vector<uint8_t> pngImage(uint32_t width, uint32_t height, uint32_t rgba = 0xFF0000FF) {
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < width * height; i++) {
        for (int shift = 24; shift >= 0; shift -= 8) pixels.push_back(uint8_t(rgba >> shift));
    }
    return pngImage(width, height, pixels);
}

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline void writeFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

} // namespace LumirTest
