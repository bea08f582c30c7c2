// Fixture of the exchange handler tests: the two-record harness of the
// state handler tests (wrestler 0 and wrestler 1, linked as opponents) with
// a motion model that also keeps the frame mark and the contact frames, the
// real entry selection, and recorders or scripted answers for what the
// handlers call around them.
#pragma once

#include <utility>
#include <vector>

#include "match_handlers/match_handler_fixture.hpp"

GAME_DECL(800FA104);

namespace planner_exchange_test {

using namespace match_handler_test;

// Record fields of the exchanges beyond match::W.
constexpr uint32_t kKinds = 0x64, kKind = 0x7B, kCount = 0x88, kTries = 0x8A, kRounds = 0x8C, kTarget = 0xA0;

constexpr uint32_t kMotionTable = 0x8015D9D0;
constexpr uint32_t kReplyMasks = 0x80152DF0, kSideMotions = 0x80152DFC, kAnswerChances = 0x80152E04,
                   kReplyChances = 0x80152E0C;
constexpr uint32_t kPatternLimit = 0x80155F28, kTopChanceBase = 0x80155F58, kTopChanceScale = 0x80155F60;
constexpr uint32_t kContactOption = 0x800A44D9, kCueSetting = 0x800A4048;

constexpr uint32_t motion_cell(int row, int i) { return kMotionTable + 8 * uint32_t(row) + 2 * uint32_t(i); }
// Entry e of wrestler n's entry group.
constexpr uint32_t group_entry(int n, int e) { return M::kMoveTables + M::kMoveTableSize * uint32_t(n) + 32 * uint32_t(e); }

struct Ended {
    int wrestler;
    uint32_t flags;
    bool operator==(const Ended&) const = default;
};

class ExchangeTest : public HandlerTest {
protected:
    uint8_t contact_frame = 2;       // +0x2D0 and +0x2D1 of a started motion
    uint32_t placed = 0;             // answer of the pair placement
    uint32_t hold_answer = 0;        // answer of the hold step
    uint32_t carried_answer = 0;     // answer of the carry test
    std::vector<Ended> ends;         // end-of-motion calls of both wrestlers

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80140BC0, [this](uint8_t*, zarnet_context* c) {
            Wrestler w = of(U32(c->r4));
            const int16_t m = int16_t(U32(c->r5));
            if (w.s16(W::kMotion) == m) return; // already running
            (w.index() == 0 ? started : started_other).push_back({m, int32_t(U32(c->r6))});
            w.set16(W::kMotion, uint16_t(m)).set16(W::kFramesLeft, uint16_t(motion_frames)).set16(W::kFrame, 0);
            w.set8(W::kFrameCount, uint8_t(motion_frames)).set8(W::kPoseFrame, contact_frame).set8(W::kLastActive, contact_frame);
        });
        fake(0x801409B0, [this](uint8_t*, zarnet_context* c) {
            Wrestler w = of(w32(U32(c->r4) + M::Block::kRecord));
            ends.push_back({w.index(), U32(c->r5)});
            const bool over = w.s16(W::kFramesLeft) <= 1;
            if (over && !(U32(c->r5) & 0x200)) w.state(51);
            c->r2 = over ? 1 : 0;
        });
        // Motion numbers tell the entry apart: ten times the selected entry
        // plus the variant.
        fake(0x80141E0C, [this](uint8_t*, zarnet_context* c) {
            c->r2 = at(uint32_t(10 * of(U32(c->r4)).s16(W::kSelected) + int32_t(U32(c->r5))));
        });
        capture(0x800FA104, 0, [](uint8_t* r, zarnet_context* c) { func_800FA104(r, c); });
        // The follow-up entry after a2 (or after the selected one for 0).
        fake(0x800FA230, [](uint8_t*, zarnet_context* c) { c->r2 = at(400 + U32(c->r6)); });
        fake(0x8013EC74, [this](uint8_t*, zarnet_context* c) { c->r2 = at(placed); });
        fake(0x80146C28, [this](uint8_t*, zarnet_context* c) { c->r2 = at(hold_answer); });
        fake(0x80135B60, [this](uint8_t*, zarnet_context* c) { c->r2 = at(carried_answer); });
        for (uint32_t vram : {0x800FA338u, 0x800FA8B8u, 0x800FB3D4u, 0x80148360u, 0x800EF834u, 0x800FBC98u,
                              0x8013EB40u, 0x8013EC30u, 0x8014158Cu}) {
            fake(vram);
        }
        fresh();
    }

    // Both records entered again, wrestler 0 in `state0`, wrestler 1 in
    // `state1`, every scripted answer back to its default.
    void fresh(int16_t state0 = 0, int16_t state1 = 0) {
        reset();
        me.state(state0);
        other.state(state1);
        ends.clear();
        GameCodeTest::calls.clear();
        placed = hold_answer = carried_answer = 0;
        contact_frame = 2;
        for (uint32_t a = kMotionTable; a < kMotionTable + 48; a += 2) w16(a, 0);
    }

    Wrestler of(uint32_t record) { return Wrestler(rdram, record == me.addr() ? 0 : 1); }

    // One frame: the listed handlers run for wrestler 0, then wrestler 1
    // (nullptr: not stepped); then both motions advance a frame.
    void step(TranslatedFunc* first, TranslatedFunc* second) {
        if (first) call(first, {build_block(0)});
        if (second) call(second, {build_block(1)});
        for (Wrestler* w : {&me, &other}) {
            w->set16(W::kFramesLeft, uint16_t(w->s16(W::kFramesLeft) - 1));
            w->set16(W::kFrame, uint16_t(w->s16(W::kFrame) + 1));
        }
    }

    size_t called(uint32_t vram) const { return calls_to(vram).size(); }
    // The a1 of every call to `vram` (tallies, common entries).
    std::vector<uint32_t> second_args(uint32_t vram) const {
        std::vector<uint32_t> out;
        for (const auto& c : calls_to(vram)) out.push_back(c.a1);
        return out;
    }
};

} // namespace planner_exchange_test
