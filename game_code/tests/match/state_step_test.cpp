// The wrestler state step over a synthetic handler table of recording test
// handlers: the block it fills, the per-step masks, the input lock, re-steps
// within a frame, a state changed by the common updates, and a state without
// a handler.
#include <gtest/gtest-spi.h>

#include <functional>
#include <map>

#include "wrestler_kit.hpp"

// Runs the per-wrestler state step with a recording handler for each of the first 64 states, so a
// test can see which handler ran and what it was given. The step prepares the record and a shared
// block, runs the common updates, and then calls the handler for the state the record holds at
// that point. Each handler stores its view as a visit before running any action the test attached
// to its state. Such actions may call the real state setters, and a helper repeats the step for as
// long as a re-step is requested.
GAME_DECL(800F3A00);
GAME_DECL(800F8F34);
GAME_DECL(800F8EE0);
GAME_DECL(80144414);

namespace {

using namespace wrestler_test;

// Sixteen bytes apart, so that each state has a distinct address and a recorded visit identifies
// its state without doubt.
constexpr uint32_t kHandlerBase = 0x80600000; // handler of state s at + 16 s

// What a handler saw when it ran.
struct Visit {
    int16_t state;
    uint32_t a0;
    // Copied while the handler runs, because an action may reset the counter straight afterwards.
    uint16_t frames_in_state;
    std::vector<uint32_t> block; // the block's 20 words
};

class StateStep : public WrestlerTest {
protected:
    std::vector<Visit> visits;
    // Keyed by state; a state without an entry just records its visit. Actions stay attached
    // between steps until the test clears them.
    std::map<int16_t, std::function<void(uint8_t*, zarnet_context*, uint32_t record)>> actions;

    void SetUp() override {
        WrestlerTest::SetUp();
        for (int16_t s = 0; s < 64; ++s) {
            const uint32_t handler = kHandlerBase + 16 * uint32_t(s);
            w32(M::kHandlers + 4 * uint32_t(s), handler);
            fake(handler, [this, s](uint8_t* rd, zarnet_context* c) {
                Visit v{s, U32(c->r4), 0, {}};
                // The record comes from the block rather than from the test, so this also relies
                // on the step having filled the block first.
                const uint32_t r = w32(M::kBlock + M::Block::kRecord);
                v.frames_in_state = w16(r + W::kStateFrames);
                for (uint32_t o = 0; o < M::Block::kSize; o += 4) v.block.push_back(w32(M::kBlock + o));
                // Stored before the action runs, so a visit shows what the step delivered and not
                // what the action changed.
                visits.push_back(v);
                if (actions.count(s)) actions[s](rd, c, r);
            });
        }
        fake(0x80135E28);
    }
    // The match flow's per-wrestler step: again while the re-step bit is set.
    void frame_step(int k) {
        for (int i = 0; i < 8; ++i) {
            call(func_800F3A00, {uint32_t(k)});
            if ((wrestler(k).u16(W::kFlagsB) & 1) == 0) return;
        }
        ADD_FAILURE() << "re-stepped more than eight times";
    }
    uint32_t block_word(const Visit& v, uint32_t offset) const { return v.block[offset / 4]; }
    // Returns whether the run succeeded, for the test in which the step is meant to fail.
    bool run_step(int k) {
        reset_context();
        arg(0, uint32_t(k));
        return run(func_800F3A00);
    }
    // A handler's call of a state setter.
    static void set_state(TranslatedFunc* setter, uint8_t* rd, zarnet_context* c, uint32_t rec, int32_t state) {
        c->r4 = S32(rec);
        c->r5 = S32(state);
        setter(rd, c);
    }
};

TEST_F(StateStep, FillsTheBlockAndCallsTheStatesHandler) {
    enter(0, 0.0f, 0.0f);
    enter(1, 30.0f, 0.0f);
    Wrestler r = enter(2, 0.0f, 0.0f);
    enter(3, 0.0f, 40.0f);
    r.set32(W::kOpponent, 3).set32(W::kPartner, 1).set32(W::kHolder, uint32_t(-1)).set32(W::kRelated, 0);
    // The placement is set apart from the body point at (0, 0) on purpose: the distance of 40
    // below is right only if body points are used, as from (-5, 100) it would be about 60.
    r.state(12).place(-5.0f, 100.0f);
    wrestler(1).set8(W::kFlags72, 0x3F);
    w32(M::kWrestlerMasks + 8, 0x00040000);
    w32(M::kFlagWord, 0x00000100);
    const uint32_t row = input_row(2) + M::Row::kCurrent;
    set_input(2, 0x2010, 0x0010, -12, 34);
    // 0xF0 is read as a signed byte and arrives in the block as -16.
    w16(row + 0x0A, 0xA0A0), w16(row + 0x0C, 0x0C0C), w16(row + 0x0E, 0x0E0E), w8(row + 8, 0xF0);
    call(func_800F3A00, {2});
    ASSERT_EQ(visits.size(), 1u);
    const Visit& v = visits[0];
    EXPECT_EQ(v.state, 12);
    EXPECT_EQ(v.a0, M::kBlock);
    struct Field {
        uint32_t offset, value;
    };
    // The words from +0x04 to +0x10 are indices, and those from +0x40 to +0x4C the matching record
    // addresses. A holder of -1 still yields a nonzero address at +0x48, so only the index at
    // +0x0C tells that there is no holder. The word at +0x20 packs held and pressed buttons,
    // 0x2010 and 0x0010.
    for (const Field f : {Field{0x00, 2}, Field{0x04, 3}, Field{0x08, 1}, Field{0x0C, 0xFFFFFFFF}, Field{0x10, 0},
                          Field{0x14, uint32_t(-16)}, Field{0x18, uint32_t(-12)}, Field{0x1C, 34}, Field{0x20, 0x20100010},
                          Field{0x24, 0xA0A00C0C}, Field{0x3C, M::record_of(2)}, Field{0x40, M::record_of(3)},
                          Field{0x44, M::record_of(1)}, Field{0x48, 0x8016C13C}, Field{0x4C, M::record_of(0)}}) {
        EXPECT_EQ(block_word(v, f.offset), f.value) << "block +" << std::hex << f.offset;
    }
    EXPECT_EQ(block_word(v, 0x28) >> 16, 0x0E0Eu);
    EXPECT_EQ(game_code::bits_to_float(block_word(v, 0x30)), 40.0f) << "distance to the opponent's body point";
    EXPECT_NEAR(int32_t(block_word(v, 0x38)), 0, 1) << "heading to it";
    EXPECT_EQ(r.u8(W::kPartnerCopy), 0x3F) << "the partner's +0x72";
    EXPECT_EQ(r.s16(W::kSector), 0) << "sector of the placement";
    // The wrestler's mask is added to the word with OR: 0x00000100 stays and 0x00040000 joins it.
    EXPECT_EQ(w32(M::kFlagWord), 0x00040100u);
    EXPECT_EQ(r.u16(W::kFlagsD) & 0x0008, 0x0008) << "Z held";
    EXPECT_EQ(calls_to(0x80135E28).size(), 1u);
    EXPECT_EQ(calls_to(0x80135E28)[0].a0, r.addr());
    EXPECT_EQ(calls_to(0x80135E28)[0].a1, 1u);
}

TEST_F(StateStep, ClearsThePerStepBits) {
    Wrestler r = enter(1);
    enter(0);
    r.state(5);
    // Filled with ones, so that each zero left after the step marks a bit it cleared.
    r.set8(W::kPartnerMode, 0xFF).set8(W::kFlags72, 0xFF).set16(W::kFlagsA, 0xFFFF).set16(W::kFlagsB, 0xFFFF);
    r.set8(W::kMeterFlags, 0xEF).set16(W::kFlags5A, 0xFFFF).set16(W::kFlagsC, 0xFFFF).set16(W::kFlagsD, 0xFFFF);
    r.set8(W::kByte6D, 0xFF).set32(W::kWordA4, 0xFFFFFFFF).set8(W::kFlags76, 0xFF);
    // Values that keep the common updates from touching these fields.
    r.set16(W::kMeterCountdown, 100).set16(W::kMeter, 100).set16(W::kChangeCountdown, 5);
    call(func_800F3A00, {1});
    ASSERT_EQ(visits.size(), 1u);
    struct Mask {
        uint32_t offset;
        int width;
        uint32_t value;
    };
    // FlagsC loses 0x6B40, which includes the contact bits 0x6000, so those have to be set anew in
    // each step. FlagsB loses just bit 0, the re-step request; if it stayed, the step would be
    // repeated without end. FlagsD loses 0x0068, where 0x0008 stands for Z, not held here.
    for (const Mask m : {Mask{W::kPartnerMode, 1, 0xE7}, Mask{W::kFlags72, 1, 0xC8}, Mask{W::kFlagsA, 2, 0xF478},
                         Mask{W::kFlagsB, 2, 0xFFFE}, Mask{W::kMeterFlags, 1, 0xEF}, Mask{W::kFlags5A, 2, 0x7FFF},
                         Mask{W::kFlagsC, 2, 0x94BF}, Mask{W::kFlagsD, 2, 0xFF97}, Mask{W::kByte6D, 1, 0},
                         Mask{W::kWordA4, 4, 0}, Mask{W::kFlags76, 1, 0}}) {
        const uint32_t v = m.width == 1 ? r.u8(m.offset) : m.width == 2 ? r.u16(m.offset) : r.u32(m.offset);
        EXPECT_EQ(v, m.value) << "+" << std::hex << m.offset;
    }
}

TEST_F(StateStep, InputLockWithholdsButtonsButNotTheStick) {
    Wrestler r = enter(0);
    enter(1);
    r.state(3);
    w8(M::kStateByte, 0x08);
    // The buttons include 0x2000, so Z is held while the lock is on. Its flag is still set, while
    // the block shows no buttons at all.
    set_input(0, 0xA000, 0x8000, 50, -60);
    w16(input_row(0) + M::Row::kHeldOrPrevious, 0x1234);
    w8(input_row(0) + M::Row::kInput, 1);
    // Wrapping keeps the real routine running and records its arguments as well.
    wrap(0x80144414, func_80144414);
    call(func_800F3A00, {0});
    ASSERT_EQ(visits.size(), 1u);
    const Visit& v = visits[0];
    EXPECT_EQ(block_word(v, 0x20), 0u) << "held and pressed";
    EXPECT_EQ(block_word(v, 0x14), 0u);
    EXPECT_EQ(int32_t(block_word(v, 0x18)), 50);
    EXPECT_EQ(int32_t(block_word(v, 0x1C)), -60);
    EXPECT_EQ(block_word(v, 0x24) >> 16, 0x1234u);
    EXPECT_EQ(r.u16(W::kFlagsA) & 1, 1);
    EXPECT_EQ(r.u16(W::kFlagsD) & 0x0008, 0x0008) << "Z was seen before the lock";
    const std::vector<Call> taps = traced(0x80144414);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].args, (std::vector<uint32_t>{r.addr(), 0, 0, 0})) << "the tap tracker sees no buttons";
}

TEST_F(StateStep, ReStepRunsTheNewHandlerInTheSameFrame) {
    Wrestler r = enter(0);
    enter(1);
    // The counter is raised before the handler runs, so 7 is seen as 8. The setters put it back to
    // 0, which is why a new state's first run sees 1.
    r.state(10).set16(W::kStateFrames, 7);
    // State 10 asks for a re-step, so 20 runs within the same frame. State 20 moves on to 30
    // without asking, which ends the loop and leaves 30 for the next frame.
    actions[10] = [](uint8_t* rd, zarnet_context* c, uint32_t rec) { set_state(func_800F8F34, rd, c, rec, 20); };
    actions[20] = [](uint8_t* rd, zarnet_context* c, uint32_t rec) { set_state(func_800F8EE0, rd, c, rec, 30); };
    frame_step(0);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].state, 10);
    EXPECT_EQ(visits[0].frames_in_state, 8);
    EXPECT_EQ(visits[1].state, 20);
    EXPECT_EQ(visits[1].frames_in_state, 1) << "a new state's first run";
    EXPECT_EQ(r.state(), 30) << "set without the request: its handler waits";
    frame_step(0);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[2].state, 30);
    EXPECT_EQ(visits[2].frames_in_state, 1);
    r.set16(W::kStateFrames, 0xFFFF);
    actions.clear();
    frame_step(0);
    EXPECT_EQ(visits.back().frames_in_state, 0) << "wraps at 16 bits";
}

TEST_F(StateStep, AStateChangedByTheCommonUpdatesRunsItsHandler) {
    Wrestler r = enter(0);
    enter(1);
    r.state(4);
    // Stands in for one of the common updates and writes the state straight into the record. Only
    // handler 40 may run, so the step has to read the state after these updates and not keep the
    // value it started with.
    fake(0x8013E660, [this](uint8_t*, zarnet_context* c) {
        const uint32_t rec = w32(U32(c->r4) + M::Block::kRecord);
        w16(rec + W::kState, 40);
    });
    call(func_800F3A00, {0});
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].state, 40);
}

TEST_F(StateStep, AStateWithoutAHandlerEndsTheGameNamingIt) {
    Wrestler r = enter(3);
    enter(2);
    r.state(100);
    // Handlers exist for states 0 to 63 only. The entry for state 100, at 4 * 100 bytes, is given
    // an address where no routine is registered.
    w32(M::kHandlers + 400, 0x80700000);
    // The failed lookup is itself reported as a test failure, so it has to be expected here.
    // Exactly one failure is accepted: if the run succeeded after all, the inner check would not
    // go unnoticed.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run_step(3)), "Failed to find function at 0x80700000");
    EXPECT_NE(run_stderr().find("Wrestler 3 is in state 100, whose handler 0x80700000 is not a known routine"),
              std::string::npos);
}

} // namespace
