// Fixture of the wrestler state handler tests: two built records (the
// stepped wrestler 0 and its opponent 1) and models of what the handlers
// call. A started motion runs `motion_frames` frames (a start of the running
// motion changes nothing); the end-of-motion routine ends it when one frame
// is left and, unless its flags hold 0x200, puts the wrestler into state 51.
// Chance tests, contact bits, the boundary quarter and the step length are
// scripted; the other services are recorders.
#pragma once

#include <algorithm>
#include <vector>

#include "match_flow/match_flow_fixture.hpp"

namespace match_handler_test {

using namespace match_flow_test;

struct Started {
    int32_t motion, parameter;
    bool operator==(const Started&) const = default;
};

// A parent routine's frame layout (HandlerTest::open_parent).
struct ParentFrame {
    uint32_t size, s0_at;
    int saved;
    uint32_t ra_at;
};

class HandlerTest : public FlowTest {
protected:
    Wrestler me{rdram, 0}, other{rdram, 1};
    std::vector<Started> started, started_other; // motions started by wrestler 0, 1
    std::vector<uint32_t> end_flags, calls;
    int32_t presses_result = 0, chance_result = 0, contact_result = 0, boundary_quarter = 0;
    std::vector<int32_t> chances_asked;  // per-mille values of the chance tests
    std::vector<bool> chance_outcomes;   // their scripted outcomes, in order
    int16_t motion_frames = 3;
    int32_t duration_base = 40;       // durations are this plus the kind
    int32_t press_counter_result = 0; // the press counter's answer
    float step_length = 2.0f;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x80140BC0, [this](uint8_t*, zarnet_context* c) {
            const uint32_t r = U32(c->r4);
            if (r != me.addr() && r != other.addr()) return;
            Wrestler w(rdram, r == me.addr() ? 0 : 1);
            if (w.s16(W::kMotion) == int16_t(U32(c->r5))) return; // already running
            (w.index() == 0 ? started : started_other).push_back({int32_t(U32(c->r5)), int32_t(U32(c->r6))});
            w.set16(W::kMotion, uint16_t(U32(c->r5))).set16(W::kFramesLeft, uint16_t(motion_frames));
        });
        fake(0x801409B0, [this](uint8_t*, zarnet_context* c) {
            const uint32_t r = w32(U32(c->r4) + M::Block::kRecord);
            Wrestler w(rdram, r == me.addr() ? 0 : 1);
            if (w.index() == 0) end_flags.push_back(U32(c->r5));
            const bool ends = w.s16(W::kFramesLeft) <= 1;
            if (ends && !(U32(c->r5) & 0x200)) w.state(51);
            c->r2 = ends ? 1 : 0;
        });
        for (uint32_t vram : {0x8014DF78u, 0x80145840u, 0x80146C28u, 0x8014133Cu, 0x8013E40Cu, 0x800FA2D8u,
                              0x801256C4u, 0x801509CCu, 0x80134AA0u, 0x800F9E7Cu}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        fake(0x80125B08, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80125B08); c->r2 = at(uint32_t(duration_base) + U32(c->r6)); });
        fake(0x80144020, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80144020); c->r2 = at(uint32_t(press_counter_result)); });
        fake(0x80144214, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80144214); c->r2 = at(uint32_t(presses_result)); });
        fake(0x80126050, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80126050); c->r2 = at(uint32_t(chance_result)); });
        capture(0x8013EAF8, 0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(contact_result)); });
        capture(0x800FA104, 0);
        fake(0x80141E0C, [](uint8_t*, zarnet_context* c) { c->r2 = at(5000 + U32(c->r5)); });
        fake(0x80138504, [](uint8_t*, zarnet_context* c) { c->r2 = at(7777); });
        fake(0x80142D40, [this](uint8_t*, zarnet_context* c) { c->f0.fl = step_length; });
        fake(0x80143B00, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(boundary_quarter)); });
        fake(0x801408D8, [this](uint8_t*, zarnet_context* c) {
            chances_asked.push_back(int32_t(U32(c->r4)));
            const size_t n = chances_asked.size() - 1;
            c->r2 = n < chance_outcomes.size() && chance_outcomes[n] ? 1 : 0;
        });
        reset();
    }
    void reset() {
        me = enter(0);
        other = enter(1, 1.0f);
        started.clear(), started_other.clear(), end_flags.clear(), calls.clear();
        presses_result = chance_result = contact_result = boundary_quarter = 0;
        chances_asked.clear(), chance_outcomes.clear(), captured.clear(), moves.clear();
        step_length = 2.0f;
        duration_base = 40, press_counter_result = 0;
        motion_frames = 3;
        w8(kEndByte, 0);
        for (int k = 0; k < 2; ++k) set_input(k, 0), w8(input_row(k) + M::Row::kInput, 0);
        for (uint32_t k = 0; k < 2; ++k) w32(M::kParamRows + M::Param::kSize * k + M::Param::kOptions, 0);
    }
    // One frame: the block built, the handler run, the motion advanced.
    void frame(TranslatedFunc* handler) {
        const uint32_t block = build_block(0);
        call(handler, {block});
        me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
    }
    // One frame of a pair: wrestler 0 stepped by `first`, then wrestler 1 by
    // `second`, then both motions advanced.
    void pair_frame(TranslatedFunc* first, TranslatedFunc* second) {
        call(first, {build_block(0)});
        call(second, {build_block(1)});
        for (Wrestler* w : {&me, &other}) w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
    }
    int count(uint32_t vram) const { return int(std::count(calls.begin(), calls.end(), vram)); }

    // A parent routine's frame as it stands at one of its mid-routine
    // entries: `saved` registers from s0 at `s0_at` and ra at `ra_at` marked,
    // sp lowered by `size`; expect_parent_returned() checks that the entry
    // left through the parent's return.
    uint32_t parent_sp = 0;
    void open_parent(const ParentFrame& f) {
        parent_sp = U32(ctx.r29);
        const uint32_t base = parent_sp - f.size;
        for (int i = 0; i < f.saved; ++i) w32(base + f.s0_at + 4 * uint32_t(i), 0x700 + uint32_t(i));
        w32(base + f.ra_at, 0x80004444);
        ctx.r29 = at(base);
    }
    void expect_parent_returned(const ParentFrame& f) {
        EXPECT_EQ(U32(ctx.r29), parent_sp);
        for (int i = 0; i < f.saved; ++i) EXPECT_EQ(U32((&ctx.r16)[i]), 0x700u + uint32_t(i)) << "s" << i;
        EXPECT_EQ(U32(ctx.r31), 0x80004444u);
    }
};

} // namespace match_handler_test
