// Fixture of the texture tests: texture and palette files made by the tests
// and served from the fake cartridge, grey factors as the cartridge would
// hold them, draw records, image records and scene nodes above the game
// heap, a heap whose allocations of chosen sizes can be made to fail, and a
// reader of display lists up to their end or branch.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "game_code/game_heap.hpp"
#include "game_code/texture_layout.hpp"
#include "rom_files.hpp"

GAME_DECL(80000898);

namespace game_test {

using namespace game_code::scene;
using namespace game_code::texture;

class TextureTest : public CartridgeTest {
public:
    // Test-owned memory above the game heap (the heap's first allocation
    // clears everything below 0x8038F800).
    static constexpr uint32_t kRecordA = 0x80400000;
    static constexpr uint32_t kRecordB = 0x80400040;
    static constexpr uint32_t kTexture = 0x80410000; // a texture file placed by hand
    static constexpr uint32_t kPalette = 0x80418000;
    static constexpr uint32_t kMaterial = 0x80420000;
    static constexpr uint32_t kGeometry = 0x80428000;

protected:
    RomFiles files;
    uint32_t baseline = 0;
    // Heap sizes that fail, each after letting that many requests through.
    std::map<uint32_t, int> fail_after;

    void SetUp() override {
        CartridgeTest::SetUp();
        f64(kGreyGreen, 0.5);
        f64(kGreyUnsignedLimit, 2147483648.0);
        f64(kGreyBlue, 0.25);
        f64(kGreyScale, 0.5);
        f64(kVertexGreyGreen, 0.5);
        f64(kVertexGreyBlue, 0.25);
        f64(kVertexGreyScale, 0.5);
        fake(0x80000898, [this](uint8_t* r, zarnet_context* c) {
            auto it = fail_after.find(U32(c->r4));
            if (it != fail_after.end() && it->second-- <= 0) {
                c->r2 = 0;
                return;
            }
            func_80000898(r, c);
        });
    }

    // Serves `files` and records the heap's in-use count after the table load.
    void serve() {
        load_rom_files(files);
        baseline = heap_in_use();
    }
    uint32_t heap_in_use() const { return w32(game_code::heap::kInUseCount); }

    // A texture file of (1 << log_w) x (1 << log_h) texels, texel(x, y) the
    // index (4-bit files keep the left texel in the high nibble).
    static std::vector<uint8_t> texture_file(uint32_t log_w, uint32_t log_h, bool eight,
                                             const std::function<uint8_t(uint32_t, uint32_t)>& texel,
                                             uint8_t cms = 0, uint8_t cmt = 0) {
        const uint32_t w = 1u << log_w, h = 1u << log_h;
        std::vector<uint8_t> out = {uint8_t(w - 1), uint8_t(h - 1), uint8_t(eight ? 1 : 0), 0,
                                    cms,            cmt,            uint8_t(log_w),          uint8_t(log_h)};
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; x += eight ? 1 : 2) {
                out.push_back(eight ? texel(x, y) : uint8_t(texel(x, y) << 4 | (texel(x + 1, y) & 15)));
            }
        }
        return out;
    }
    static std::vector<uint8_t> palette_file(const std::vector<uint16_t>& entries) {
        std::vector<uint8_t> out;
        for (uint16_t e : entries) out.insert(out.end(), {uint8_t(e >> 8), uint8_t(e)});
        return out;
    }
    // A file of `size` bytes whose bytes count up from `seed`.
    static std::vector<uint8_t> filler(uint32_t size, uint8_t seed = 1) {
        std::vector<uint8_t> out(size);
        for (uint32_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i);
        return out;
    }

    void put_bytes(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
    }
    std::vector<uint8_t> bytes_at(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
    std::vector<uint16_t> halves_at(uint32_t at, uint32_t n) const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w16(at + 2 * i));
        return out;
    }

    // The commands from `at` up to and including the first G_ENDDL or
    // branching G_DL (at most `limit`).
    std::vector<DlCommand> list_at(uint32_t at, uint32_t limit = 128) const {
        std::vector<DlCommand> out;
        for (uint32_t i = 0; i < limit; ++i) {
            out.push_back({w32(at + 8 * i), w32(at + 8 * i + 4)});
            if (out.back().w0 == 0xDF000000 || out.back().w0 == 0xDE010000) break;
        }
        return out;
    }
};

} // namespace game_test
