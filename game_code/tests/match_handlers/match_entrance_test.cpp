// The entrance handler: one entrance at a time, the opening timeline, the
// entrant's loading, the placing and walk in, and the body-point radii.
#include <functional>

#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

GAME_DECL(80131048);
GAME_DECL(80133C00);
GAME_DECL_IN(8013108C, ovl_d);
GAME_DECL_IN(801314BC, ovl_d);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kOwnEntryBits = 0x80153914;
constexpr uint32_t kCameraWords = 0x80153760;
constexpr uint32_t kStartRows = 0x80153920, kTargetRows = 0x80153940;
constexpr uint32_t kSegments = 0x8009D650, kSegmentFactors = 0x80153990, kRadii = 0x801758E0;
constexpr uint32_t kFarWalkFactor = 0x801572F8, kFarMark = 0x80157300, kWalkFactor = 0x80157308;
constexpr uint32_t kArrival = 0x80157310, kSpanFactor = 0x80157390;
constexpr uint32_t kEntranceFlags = 0x64, kEntrantRow = 0x7D;

// The fakes below record their arguments or give back values that the tests set, so a test steers
// the handler through these fields and then reads what it asked for. State 167 is the entrance,
// and its sub-states are the steps the tests name by number.
class Entrance : public HandlerTest {
protected:
    std::vector<std::vector<uint32_t>> loads; // (routine, a0, a1, a2) of the loading calls
    std::vector<uint32_t> sounds;
    // The set-up routine is polled: the fake answers 0 for calls 1 to 16 and 1 from call 17 on, so
    // the loading step has to stay where it is until then.
    int set_up_calls = 0, set_up_needed = 17;
    // Returned whole by the fake of 0x80015A78. Only its low half holds the handler back, which
    // the loading test shows with 0x10003 and then 0x20000.
    uint32_t slot_wait = 0;
    int32_t contact_at = -1; // frame walked at which the contact finder reports wrestler 1

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80016C88, [this](uint8_t*, zarnet_context* c) { sounds.push_back(U32(c->r4)); });
        for (uint32_t vram : {0x800159A8u, 0x8014CFC0u, 0x8014D03Cu, 0x80129C74u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) { loads.push_back({vram, U32(c->r4), U32(c->r5), U32(c->r6)}); });
        }
        fake(0x800FA3BC, [this](uint8_t*, zarnet_context* c) { c->r2 = ++set_up_calls >= set_up_needed ? 1 : 0; });
        fake(0x80015A78, [this](uint8_t*, zarnet_context* c) {
            loads.push_back({0x80015A78, U32(c->r4), U32(c->r5), U32(c->r6)});
            c->r2 = S32(slot_wait);
        });
        // Returns 6000 plus the second argument, so a started motion tells which number was asked
        // for: 6005 comes from argument 5, 6006 from argument 6.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(6000 + U32(c->r5)); });
        // The answer is a wrestler number, so "nobody" has to be -1 and not 0. The frame is read
        // from wrestler 0's phase, which counts the frames walked.
        fake(0x8013E40C, [this](uint8_t*, zarnet_context* c) {
            c->r2 = contact_at >= 0 && me.s16(W::kPhase) >= contact_at ? 1 : -1;
        });
        // One 16-bit word for each wrestler. Wrestler 0 owns bit 0x1 and wrestler 1 bit 0x2, and
        // the shared entry word shows by these bits whose entrance is running.
        w16(kOwnEntryBits, 0x1), w16(kOwnEntryBits + 2, 0x2);
        w32(kCameraWords, 0x100), w32(kCameraWords + 4, 0x200);
        // The factors scale step_length: 2.0 gives 10 units a frame with the near factor 5 and 20
        // with the far factor 10. The near walk ends within 12 of the target, the far walk below z
        // 2900.
        f64(kFarWalkFactor, 10.0), f64(kWalkFactor, 5.0), f64(kFarMark, 2900.0), f64(kArrival, 12.0);
        f64(kSpanFactor, 0.5);
        w16(M::kEntryBits, 0);
        w8(M::kSetupByte, 0);
        // Row 0: start at (100, 0), target at (100, 100).
        f32(kStartRows, 100.0f), f32(kStartRows + 4, 0.0f);
        // The target shares its x with the start, so the walk runs along z alone and the expected
        // facing is 0.
        f32(kTargetRows, 100.0f), f32(kTargetRows + 4, 100.0f);
        me.state(167);
    }
    uint16_t entry_bits() const { return w16(M::kEntryBits); }
    // Frames until the sub-state leaves `from` (at most `limit`).
    int frames_in(int16_t from, int limit = 200) {
        // The frame that leaves the sub-state is counted too. Reaching the limit returns the
        // limit, so a handler that hangs fails the comparison instead of looping forever.
        int n = 0;
        while (me.sub_state() == from && n < limit) frame(func_80131048), ++n;
        return n;
    }
};

TEST_F(Entrance, OpeningTimelineLongAndShort) {
    for (bool long_opening : {true, false}) {
        SCOPED_TRACE(long_opening ? "long" : "short");
        reset();
        sounds.clear();
        w16(M::kCameraRequest, 0);
        // Bit 0x10 asks for the long opening, which adds sub-state 1 as a pause. Without it the
        // first frame goes from 0 straight to 2.
        me.state(167).set16(kEntranceFlags, long_opening ? 0x10 : 0);
        frame(func_80131048);
        EXPECT_EQ(me.sub_state(), long_opening ? 1 : 2);
        EXPECT_EQ(w16(M::kCameraRequest), 0) << "no camera request before step 4";
        if (long_opening) EXPECT_EQ(frames_in(1), 85);
        EXPECT_EQ(frames_in(2), 1);
        EXPECT_EQ(sounds, std::vector<uint32_t>{0x20});
        EXPECT_EQ(frames_in(3), 45);
        EXPECT_EQ(me.sub_state(), 4);
        // At this point just the wrestler's own bit is in the entry word; 0x200 joins it in the
        // later steps.
        EXPECT_EQ(entry_bits(), 0x1);
        frame(func_80131048);
        // The request appears in the frame that runs step 4, not in the one that enters it. Its
        // 0x100 is wrestler 0's camera word from SetUp.
        EXPECT_EQ(w16(M::kCameraRequest), 0x124);
    }
}

TEST_F(Entrance, LoadingStepsCallTheEntrantsRoutinesInOrder) {
    // Starts at the first loading step, with row 2 and slot 9 chosen so that both can be
    // recognised among the recorded arguments.
    me.state(167, 5).set8(kEntrantRow, 2).set16(W::kEntrySlot, 9);
    slot_wait = 0x10003; // low half not 0 yet
    frame(func_80131048);
    EXPECT_EQ(entry_bits(), 0x201) << "later steps mark the entrance";
    frame(func_80131048);
    frame(func_80131048); // step 7 and the first set-up call
    EXPECT_EQ(me.sub_state(), 8);
    // The last argument of the first two calls is copied from the record itself, so it is left
    // open here; the routine, the order and the other arguments are compared.
    const std::vector<std::vector<uint32_t>> expected = {
        {0x800159A8, 0, 0, loads[0][3]},
        {0x8014CFC0, 0, 0x8009819C + 2 * 305, loads[1][3]},
        {0x8014D03C, 0, 0x800980D4 + 2 * 305, M::kParamRows},
        {0x80129C74, 0, 9, 1},
    };
    EXPECT_EQ(loads, expected);
    EXPECT_EQ(frames_in(8), 16) << "seventeen set-up calls, one already made";
    frame(func_80131048);
    EXPECT_EQ(me.sub_state(), 9);
    // The wait step asks again about slot 9, with the byte that the table holds for row 2. The low
    // half of the answer is still 3, so the sub-state stays at 9.
    EXPECT_EQ(loads.back(), (std::vector<uint32_t>{0x80015A78, 0, 9, w8(0x800A3FA0 + 2)}));
    // A test of the whole word would go on waiting here, since 0x20000 is not zero; the low half
    // is, and that lets the step pass.
    slot_wait = 0x20000; // only the high half
    frame(func_80131048);
    EXPECT_EQ(me.sub_state(), 10);
}

TEST_F(Entrance, SecondEntrantWaitsForTheFirst) {
    // Wrestler 0 in its last step, wrestler 1 at its start with the long opening.
    me.state(167, 12);
    // Two frames left keep the first entrance alive through the first pair of frames and end it in
    // the second, so both the waiting and the hand-over are seen.
    me.set16(W::kFramesLeft, 2);
    other.state(167, 0).set16(kEntranceFlags, 0x10);
    // Wrestler 0's handler has to run first in the pair: the second entrant gets past the
    // entry-bit test in the very frame in which the first one ends.
    pair_frame(func_80131048, func_80131048);
    EXPECT_EQ(entry_bits(), 0x201);
    EXPECT_EQ(other.sub_state(), 0) << "held at the entry-bit test";
    EXPECT_EQ(other.u16(kEntranceFlags) & 0x10, 0) << "and its long opening is dropped";
    pair_frame(func_80131048, func_80131048); // the first entrance ends
    EXPECT_EQ(me.state(), 51);
    EXPECT_EQ(other.sub_state(), 2) << "straight to the sound, the pause skipped";
    // The finished entrance takes back its own bit and 0x200, so the word goes from 0x201 to 0x2,
    // the newcomer's bit alone.
    EXPECT_EQ(entry_bits(), 0x2);
}

TEST_F(Entrance, BroughtInWalksFromItsRowToTheTarget) {
    // Beginning at sub-state 10 passes over the opening and the loading steps.
    me.state(167, 10);
    step_length = 2.0f; // 10 units a frame with the factor 5
    frame(func_80131048);
    EXPECT_TRUE(loads.size() == 1 && loads[0][0] == 0x800159A8 && loads[0][2] == 1) << "no loading, segment mode 1";
    EXPECT_EQ(started, (std::vector<Started>{{6005, 0}}));
    EXPECT_EQ(me.x(), 100.0f);
    EXPECT_EQ(me.facing(), 0) << "facing the target";
    EXPECT_TRUE(me.u16(W::kFlagsA) & 0x20);
    int walked = 0;
    while (me.sub_state() == 11 && walked < 40) frame(func_80131048), ++walked;
    // From z 0 at 10 a frame: 90 is 10 from the target, the first place
    // closer than 12.
    EXPECT_EQ(walked, 9);
    EXPECT_NEAR(me.z(), 90.0f, 1e-3);
    EXPECT_EQ(started.back(), (Started{0x1B01, 3}));
    // The mask covers 0x08, 0x10 and 0x20. Bit 0x20 was set while walking and must be gone, with
    // 0x08 and 0x10 in its place.
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x38, 0x18);
    EXPECT_EQ(w16(M::kCameraRequest), 0x121);
}

TEST_F(Entrance, ContactEndsTheWalkUnlessTheRuleBitIsSet) {
    for (bool rule : {false, true}) {
        reset();
        me.state(167, 10);
        w32(M::kRuleWord, rule ? 0x400 : 0);
        // Contact is reported from phase 3 on. Without the rule bit the walk stops after 3 frames
        // with motion 6006; with 0x400 set the report is passed over and the walk takes its full 9
        // frames.
        contact_at = 3;
        frame(func_80131048);
        int walked = 0;
        while (me.sub_state() == 11 && walked < 40) frame(func_80131048), ++walked;
        EXPECT_EQ(walked, rule ? 9 : 3);
        EXPECT_EQ(started.back(), rule ? (Started{0x1B01, 3}) : (Started{6006, 3}));
    }
}

TEST_F(Entrance, FarSetupWalksInUntilTheMarkWithTheClassMotion) {
    // 0x18000 holds both 0x08000 and 0x10000 and gives the motion of 0x08000, so that bit is
    // looked at first. With no class bit the motion is 0x201A.
    const struct {
        uint32_t classes;
        int32_t motion;
    } cases[] = {{0x08000, 0x201C}, {0x10000, 0x201E}, {0x80000, 0x2020}, {0x18000, 0x201C}, {0, 0x201A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classes);
        reset();
        // The value 4 selects the far setup, which ignores the start row and places the wrestler
        // at z 3000 and height 90.
        w8(M::kSetupByte, 4);
        w32(M::kParamRows + M::Param::kOptions, c.classes);
        me.state(167, 10);
        step_length = 2.0f; // 20 units a frame with the factor 10
        frame(func_80131048);
        EXPECT_EQ(me.z(), 3000.0f);
        EXPECT_EQ(me.y(), 90.0f);
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x40);
        int walked = 0;
        while (me.sub_state() == 11 && walked < 40) frame(func_80131048), ++walked;
        // The test is strict: after 5 frames z is exactly 2900 and the walk goes on, and the sixth
        // frame ends it.
        EXPECT_EQ(walked, 6) << "3000 down to 2880, the first place below 2900";
        EXPECT_EQ(started.back(), (Started{c.motion, 3}));
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x08);
    }
}

TEST_F(Entrance, BodyPointRadiiFromSegmentSpans) {
    // Wrestler 1's segments follow the 20 of wrestler 0, at 124 bytes each: 20 * 124 = 2480.
    const uint32_t segments = kSegments + 2480;
    for (uint32_t k = 0; k < 20; ++k) {
        const uint32_t e = segments + 124 * k;
        f32(e, 0.0f), f32(e + 8, 0.0f);
        // The larger absolute span has to win, and here it is the negative z one. For k = 3 the
        // spans are 3 and 6, so the radius is 6 * 0.5 * 3 = 9.
        f32(e + 0x0C, float(k)), f32(e + 0x14, -2.0f * float(k)); // z spans twice x
        f32(kSegmentFactors + 4 * k, 3.0f);
    }
    // Fills wrestler 1's row of 25 floats, 100 bytes in, with a value no radius can have, so that
    // entries left alone show up.
    for (uint32_t k = 0; k < 25; ++k) f32(kRadii + 100 + 4 * k, -1.0f);
    call(func_80133C00, {other.addr()});
    EXPECT_EQ(f32(kRadii + 100), -1.0f) << "entry 0 unused";
    for (uint32_t k = 1; k < 20; ++k) EXPECT_EQ(f32(kRadii + 100 + 4 * k), 2.0f * float(k) * 0.5f * 3.0f) << k;
    for (uint32_t k = 20; k < 25; ++k) EXPECT_EQ(f32(kRadii + 100 + 4 * k), -1.0f);
    // Reads entry 1 of the other row, because entry 0 is not written even in the row being worked
    // on.
    EXPECT_EQ(f32(kRadii + 4), 0.0f) << "wrestler 0's row untouched";
}

namespace entrance_frame = game_code::ovl_d_frames::entrance;
// Layout of the stack frame the handler opens. An entry in the middle of the handler runs on that
// frame and has to restore the saved registers and close it on return.
const ParentFrame kEntranceFrame{entrance_frame::kSize, entrance_frame::kS0, entrance_frame::kSaved,
                                              entrance_frame::kRa};

// Each case runs twice from the same state: once through the whole handler, once entering at the
// entry-bit test with the registers it expects. Record, shared words, motions, loads and sounds
// must agree.
TEST_F(Entrance, EntryBitTestEntryRunsTheRestAsTheHandler) {
    const struct {
        const char* name;
        int16_t sub;
        uint16_t bits;
        std::function<void()> setup;
    } cases[] = {
        {"another entrance runs", 0, 0x2, [&] { me.set16(kEntranceFlags, 0x10); }},
        {"long opening", 0, 0, [&] { me.set16(kEntranceFlags, 0x10); }},
        {"end of the pause", 1, 0, [&] { me.set16(0x88, 84); }},
        {"sound", 2, 0, [] {}},
        {"loading", 5, 0, [] {}},
        {"walking", 11, 0x1, [&] { me.place(100.0f, 0.0f); }},
        {"hand-over", 12, 0x201, [&] { me.set16(W::kFramesLeft, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&] {
            reset();
            // These two lists belong to this class, so they are cleared by hand; leftovers of the
            // first run would otherwise be compared with the second.
            loads.clear(), sounds.clear();
            me.state(167, c.sub).set16(W::kFlagsA, 0x0001);
            c.setup();
            w16(M::kEntryBits, c.bits);
            w16(M::kCameraRequest, 0);
        };
        prepare();
        call(func_80131048, {build_block(0)});
        // The results are copied out before the second prepare, which puts the same memory back to
        // the start.
        const auto record = snapshot(me.addr(), M::kRecordSize);
        const uint16_t bits = w16(M::kEntryBits), camera = w16(M::kCameraRequest);
        const auto host_started = started;
        const auto host_loads = loads;
        const auto host_sounds = sounds;

        prepare();
        const uint32_t block = build_block(0);
        const uint16_t own = w16(kOwnEntryBits);
        open_parent(kEntranceFrame);
        ctx.r16 = at(block);
        // r2 holds the entry bits of the other wrestlers: own bit 0x1 gives the mask 0xE, so 0x2
        // leaves 0x2 and the entrance waits, while 0x201 leaves 0 and it goes on.
        ctx.r2 = at(c.bits & (own ^ 0xF)), ctx.r4 = at(own), ctx.r3 = at(c.bits);
        run(func_8013108C_ovl_d);
        expect_parent_returned(kEntranceFrame);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), record);
        EXPECT_EQ(w16(M::kEntryBits), bits);
        EXPECT_EQ(w16(M::kCameraRequest), camera);
        EXPECT_EQ(started, host_started);
        EXPECT_EQ(loads, host_loads);
        EXPECT_EQ(sounds, host_sounds);
    }
}

TEST_F(Entrance, RowPlacingEntryRunsTheRestAsTheHandler) {
    for (int8_t row : {0, 1}) {
        SCOPED_TRACE(int(row));
        // Rows are 8 bytes apart, an x and a z. Row 1 starts at (-50, 20) and aims at (0, 0), so
        // its walk is slanted, unlike row 0's.
        f32(kStartRows + 8, -50.0f), f32(kStartRows + 12, 20.0f);
        f32(kTargetRows + 8, 0.0f), f32(kTargetRows + 12, 0.0f);
        auto prepare = [&] {
            reset();
            // The phase starts at 9, so that a run which failed to set it the same way as the
            // other would differ in the record.
            me.state(167, 10).set16(W::kFlagsA, 0x0001).set8(0x7B, uint8_t(row)).set16(W::kPhase, 9);
        };
        prepare();
        call(func_80131048, {build_block(0)});
        const auto record = snapshot(me.addr(), M::kRecordSize);
        const auto host_started = started;

        prepare();
        const uint32_t block = build_block(0);
        open_parent(kEntranceFrame);
        // At this entry the block is in r16, the record address in r3 and the flag word, already
        // loaded, in r2.
        ctx.r16 = at(block), ctx.r3 = at(me.addr());
        ctx.r2 = at(me.u16(W::kFlagsA));
        run(func_801314BC_ovl_d);
        expect_parent_returned(kEntranceFrame);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), record);
        EXPECT_EQ(started, host_started);
        EXPECT_EQ(me.sub_state(), 11);
        EXPECT_EQ(me.x(), row == 0 ? 100.0f : -50.0f);
    }
}

} // namespace
