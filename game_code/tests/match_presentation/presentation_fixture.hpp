// Fixture of the match presentation's tests: the match kit with scratch
// memory for draw slots, image records and heap blocks, a heap whose
// allocations of chosen sizes fail, recorded sounds, and placements of
// element records read back as they were handed to the quad routine.
#pragma once

#include <cmath>
#include <set>
#include <vector>

#include "match_kit.hpp"

namespace presentation_test {

using namespace match_test;

struct Placed {
    uint32_t node, image;
    int16_t x, y;
    float ax, ay, sx, sy;
    uint8_t r, g, b, a;
};

class PresentationTest : public MatchTest {
protected:
    static constexpr uint32_t kScratch = 0x80500000;
    uint32_t next_ = kScratch;
    std::vector<int32_t> sounds;          // effects started
    std::vector<uint32_t> frees;          // heap blocks freed
    std::set<uint32_t> failing_sizes;     // heap sizes that get 0
    std::vector<Placed> placed;           // element records placed (when faked)

    void SetUp() override {
        MatchTest::SetUp();
        fake(0x80015DC0, [this](uint8_t*, zarnet_context* c) {
            sounds.push_back(int32_t(U32(c->r4)));
            c->r2 = 0x77;
        });
        fake(0x80024180);
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            const uint32_t size = U32(c->r4);
            c->r2 = failing_sizes.count(size) ? 0 : zarnet_sext32(alloc(size));
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) { frees.push_back(U32(c->r4)); });
        fake(0x80142BA0, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    }

    uint32_t alloc(uint32_t size) {
        const uint32_t at = next_;
        next_ += (size + 15) & ~15u;
        for (uint32_t a = at; a < next_; a += 4) w32(a, 0);
        return at;
    }

    // A scene node with a draw slot of its own; hidden or shown.
    void attach(uint32_t node, bool hidden_now = true) {
        const uint32_t slot = alloc(0x30);
        w32(node + 0x14, slot);
        w32(slot, hidden_now ? 0x80 : 0);
    }
    bool hidden(uint32_t node) const { return (w32(w32(node + 0x14)) & 0x80) != 0; }

    // An image record of w x h texels with its four vertices and a list.
    uint32_t image(uint32_t at, int16_t w, int16_t h) {
        w16(at + 0x08, uint16_t(w));
        w16(at + 0x0A, uint16_t(h));
        w32(at + 0x14, alloc(64));
        w32(at + 0x18, alloc(64));
        return at;
    }

    // The quad routine replaced by a recorder of what it is handed.
    void record_placements() {
        fake(0x800E9544, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t e = U32(c->r6);
            auto rf = [&](uint32_t a) { return zarnet_mem::read_f32(r, zarnet_sext32(a)); };
            placed.push_back({U32(c->r4), U32(c->r5), int16_t(w16(e)), int16_t(w16(e + 2)), rf(e + 4), rf(e + 8),
                              rf(e + 12), rf(e + 16), w8(e + 20), w8(e + 21), w8(e + 22), w8(e + 23)});
        });
    }

    // Runs `func` with a0-a3 and returns v0.
    int32_t run_with(TranslatedFunc* func, std::initializer_list<uint32_t> a, std::initializer_list<uint32_t> stack = {}) {
        return call(func, a, stack);
    }
};

} // namespace presentation_test
