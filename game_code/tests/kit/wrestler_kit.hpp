// Test kit of the wrestler machinery (motions, poses, move tables, the state
// step, effect slots, the replay), on top of match_kit.hpp.
//
// - WrestlerTest: the main segment's motion loader (0x8001178C) is a fake
//   that fills a record's motion block from the synthetic motions of
//   define_motion() (unknown motions of 6800 and above get a zero block, as
//   an empty table row would; lower numbers leave the block alone), and the
//   pose builder (0x80011CFC) is a recorder (`poses`) that moves the
//   placement by `root_step` per call in x.
// - motion(): a synthetic motion block; its bytes are the block's offsets
//   from +0x2C8.
// - Calls: record_calls(vrams) puts recorders at those addresses and keeps
//   one ordered trace of (address, a0-a3) over all of them; wrap(vram, real)
//   does the same in front of a real routine.
#pragma once

#include <map>
#include <set>

#include "match_kit.hpp"

namespace wrestler_test {

using namespace match_test;

// A synthetic motion: what the motion tables hold for one motion number.
struct Motion {
    uint8_t frames = 0;
    uint8_t repeat = 0;
    uint8_t height = 0;
    uint8_t posture = 0;
    int32_t turn = 0;
    std::map<uint32_t, uint8_t> bytes; // further bytes by offset in the block
};

// One call of the pose builder.
struct Pose {
    int32_t slot, motion, frame;
    uint32_t placement, look;
    int32_t mode;
    bool operator==(const Pose&) const = default;
};

inline void PrintTo(const Pose& p, std::ostream* os) {
    *os << "{slot " << p.slot << ", motion " << p.motion << ", frame " << p.frame << ", look " << std::hex << p.look
        << std::dec << ", mode " << p.mode << "}";
}

// One call in an ordered trace.
struct Call {
    uint32_t vram;
    std::vector<uint32_t> args;
    bool operator==(const Call&) const = default;
};

inline void PrintTo(const Call& c, std::ostream* os) {
    *os << std::hex << "{0x" << c.vram;
    for (uint32_t a : c.args) *os << ", 0x" << a;
    *os << "}" << std::dec;
}

class WrestlerTest : public MatchTest {
protected:
    std::map<int16_t, Motion> motions;
    std::vector<Pose> poses;
    float root_step = 0.0f;
    int motion_loads = 0;
    std::vector<Call> trace;

    void SetUp() override {
        MatchTest::SetUp();
        fake(0x8001178C, [this](uint8_t*, zarnet_context* c) {
            const uint32_t block = U32(c->r4);
            const int16_t m = int16_t(U32(c->r5));
            if (m < 6800) return;
            ++motion_loads;
            for (uint32_t o = 0; o < 0x1C; o += 4) w32(block + o, 0);
            const auto it = motions.find(m);
            if (it == motions.end()) return;
            const Motion& d = it->second;
            w32(block, uint32_t(d.turn));
            w8(block + 4, d.frames), w8(block + 5, d.repeat), w8(block + 6, d.height), w8(block + 7, d.posture);
            for (const auto& [o, v] : d.bytes) w8(block + o, v);
        });
        fake(0x80011CFC, [this](uint8_t*, zarnet_context* c) {
            const uint32_t placement = U32(c->r7);
            const uint32_t sp = U32(c->r29);
            poses.push_back({int32_t(U32(c->r4)), int32_t(U32(c->r5)), int32_t(U32(c->r6)), placement,
                             w32(sp + 16), int32_t(w32(sp + 20))});
            f32(placement, f32(placement) + root_step);
        });
    }

    void define_motion(int16_t m, Motion d) { motions[m] = std::move(d); }

    // Recorders at `vrams` (doing `body` if given) that add to `trace`.
    void record_calls(std::initializer_list<uint32_t> vrams) {
        for (uint32_t v : vrams) record_call(v);
    }
    void record_call(uint32_t vram, FakeBody body = nullptr) {
        fake(vram, [this, vram, body](uint8_t* r, zarnet_context* c) {
            trace.push_back({vram, {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)}});
            if (body) body(r, c);
        });
    }
    // The same in front of the real routine.
    void wrap(uint32_t vram, TranslatedFunc* real) { record_call(vram, [real](uint8_t* r, zarnet_context* c) { real(r, c); }); }

    // The calls of the trace to `vram`.
    std::vector<Call> traced(uint32_t vram) const {
        std::vector<Call> out;
        for (const Call& c : trace) {
            if (c.vram == vram) out.push_back(c);
        }
        return out;
    }
    // The addresses of the trace, in order.
    std::vector<uint32_t> trace_order() const {
        std::vector<uint32_t> out;
        for (const Call& c : trace) out.push_back(c.vram);
        return out;
    }
};

} // namespace wrestler_test
