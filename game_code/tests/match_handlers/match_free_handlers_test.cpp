// Handlers of a wrestler on its own: the stick-driven start with its three
// sequences and the re-choice on a sharp stick turn, the standing recovery,
// the glide move, the wait turning toward the opponent, the facing-chosen
// motions and the pose chosen by the held buttons.
#include "match_handler_fixture.hpp"

GAME_DECL(800F4508);
GAME_DECL(800F45A0);
GAME_DECL(800F4E44);
GAME_DECL(800F6674);
GAME_DECL(800F8C44);
GAME_DECL(800F8E18);

namespace {

using namespace match_handler_test;

constexpr uint32_t kStickAngles = 0x8015D9C0, kFacings = 0x80153C10;
constexpr uint32_t kFirstWinner = 0x80174EF8, kRunFlags = 0x80174EF4;

// The routines around the handlers are replaced by fakes that read these fields, so a test sets
// the stick, the draw or a firing check and then looks at the selected entries and started
// motions.
class Free : public HandlerTest {
protected:
    uint32_t fires = 0; // the transition check that fires, 0 none
    std::vector<uint32_t> checks_run;
    int32_t stick = 0, meter_result = 0, drawn = 0;
    bool edge = false, input_lock = false;

    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t vram : {0x8014E948u, 0x8014F1F0u, 0x8014EFE4u, 0x8014ED54u, 0x8014F3ACu, 0x8014F6C8u}) {
            // All six checks are recorded in the order they run, and at most the one named by
            // fires reports success. With fires at 0 the move runs to its own end.
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                checks_run.push_back(vram);
                c->r2 = vram == fires ? 1 : 0;
            });
        }
        fake(0x8013F6E0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(stick)); });
        fake(0x801309F4, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x801309F4);
            // Only a question about number 5 gets the test's value; any other gets 0.
            c->r2 = U32(c->r5) == 5 ? meter_result : 0;
        });
        fake(0x8014088C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(drawn)); });
        // Keeps the asked number readable in the result: 0x1007 is a request for 7, 0x1002 for 2.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(0x1000 + U32(c->r5)); });
        fake(0x800FB76C, [this](uint8_t*, zarnet_context* c) { c->r2 = edge ? 1 : 0; });
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = input_lock ? 1 : 0; });
        for (uint32_t vram : {0x80148884u, 0x800F9DC0u, 0x800FB90Cu, 0x8013E460u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
    }
    // The entries selected: (slot, entry).
    std::vector<std::pair<uint32_t, uint32_t>> selected() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const CapturedCall& c : captured) {
            // Picks out the calls of the entry selector; its second and third arguments are the
            // slot and the entry.
            if (c.vram == 0x800FA104) out.push_back({c.words[1], c.words[2]});
        }
        return out;
    }
    // Frames of `handler` until the sub-state list stops changing or `n`
    // frames ran; the sub-state before each frame.
    std::vector<int16_t> run_frames(TranslatedFunc* handler, int n) {
        std::vector<int16_t> subs;
        // Leaving state 7 ends the loop, so the list has one sub-state for each frame that ran and
        // its length is the duration of the move.
        for (int i = 0; i < n && me.state() == 7; ++i) {
            subs.push_back(me.sub_state());
            frame(handler);
        }
        return subs;
    }
};

TEST_F(Free, StickChosenMoveRunsToItsEnd) {
    me.state(7);
    stick = 1024; // direction 1: entry 229
    const auto subs = run_frames(func_800F45A0, 10);
    EXPECT_EQ(subs, (std::vector<int16_t>{0, 1, 1, 1}));
    EXPECT_EQ(selected(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 229}}));
    EXPECT_EQ(started, (std::vector<Started>{{5000, 3}}));
    // The angle at the start is kept, because later frames measure the stick's turn against it.
    EXPECT_EQ(w32(kStickAngles), 1024u);
    EXPECT_EQ(me.state(), 1);
    EXPECT_EQ(count(0x801256C4), 1) << "the move's effect at its end";
    EXPECT_TRUE(me.u16(W::kFlagsD) & 0x80);
    EXPECT_EQ(checks_run.size(), 3u * 6u) << "every check in each running frame";

    // Entries by direction and side bit.
    struct Case {
        int32_t angle;
        uint16_t zone;
        uint8_t meter_flags;
        uint32_t entry;
    };
    // A direction is a quarter turn of 1024. Zone bit 0x10 gives 234 for directions 1 and 2 alike,
    // and meter flag 0x4 changes direction 1 from entry 229 to 230.
    for (const Case& c : {Case{0, 0, 0, 227}, Case{3072, 0, 0, 228}, Case{1024, 0x10, 0, 234}, Case{2048, 0x10, 0, 234},
                          Case{1024, 0, 0x4, 230}}) {
        reset();
        // selected() goes through the whole capture list, so a selection of the previous case
        // would still be in it.
        captured.clear();
        me.state(7).set16(W::kFlagsA, c.zone).set8(W::kMeterFlags, c.meter_flags);
        stick = c.angle;
        frame(func_800F45A0);
        EXPECT_EQ(selected(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, c.entry}})) << c.angle;
        EXPECT_EQ(me.sub_state(), 1);
    }
}

TEST_F(Free, StickBackPreparesFirst) {
    me.state(7);
    stick = 2048; // direction 2
    const auto subs = run_frames(func_800F45A0, 12);
    // Direction 2 takes a detour: 7 starts the preparing motion 7567, 8 waits for its end, and
    // then 2 and 3 run the move itself.
    EXPECT_EQ(subs, (std::vector<int16_t>{0, 7, 8, 8, 8, 2, 3, 3}));
    EXPECT_EQ(started, (std::vector<Started>{{7567, 3}, {5000, 1}}));
    EXPECT_EQ(selected(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 231}}));
    EXPECT_EQ(me.state(), 51) << "left through the end-of-motion routine";
    // Sub-state 3 runs the checks without R unless R was pressed.
    EXPECT_EQ(std::count(checks_run.begin(), checks_run.end(), 0x8014F1F0u), 0);
}

TEST_F(Free, HeldMatchPlaysTheWinnersPoseAndCountsDown) {
    me.state(7);
    w8(M::kStateByte, 0x40);
    // Wrestler 0 is the first winner, which together with bit 0x40 of the state byte leads to the
    // pose in sub-states 4 to 6.
    w32(kFirstWinner, 0);
    w32(kRunFlags, 0x100);
    me.set8(W::kFrameCount, 100);
    const auto subs = run_frames(func_800F45A0, 6);
    EXPECT_EQ(subs, (std::vector<int16_t>{0, 4, 5, 5, 5, 6}));
    EXPECT_EQ(count(0x801509CC), 1);
    EXPECT_EQ(selected(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 235}}));
    EXPECT_EQ(started, (std::vector<Started>{{5000, 3}, {0x1007, 3}}));
    EXPECT_EQ(me.s16(W::kPhase), 95 - 1) << "195 - 100, one frame counted";
    // Entering the countdown adds 0x4 to the run flags and 0x20 to the state byte. At 0 the run
    // flags gain 0x1 and the state byte loses its 0x20 again.
    EXPECT_EQ(w32(kRunFlags), 0x104u);
    EXPECT_EQ(w8(M::kStateByte), 0x60);
    for (int i = 0; i < 94; ++i) frame(func_800F45A0);
    EXPECT_EQ(me.s16(W::kPhase), 0);
    EXPECT_EQ(w32(kRunFlags), 0x105u) << "signalled as the countdown reaches 0";
    EXPECT_EQ(w8(M::kStateByte), 0x40);
    // The signal bits are wiped so that setting them again in any later frame would be noticed.
    w32(kRunFlags, 0x100);
    for (int i = 0; i < 40; ++i) frame(func_800F45A0);
    // The count goes on below zero but stops at -30, although 40 frames have passed.
    EXPECT_EQ(me.s16(W::kPhase), -30);
    EXPECT_EQ(w32(kRunFlags), 0x100u) << "only in that one frame";
    EXPECT_EQ(me.sub_state(), 6);

    // The countdown after a long motion is 15 (180 frames give 15 as well).
    for (auto [frames, phase] : {std::pair{180, 15}, {181, 15}, {200, 15}}) {
        reset();
        me.state(7, 5).set8(W::kFrameCount, uint8_t(frames)).set16(W::kFramesLeft, 0);
        frame(func_800F45A0);
        EXPECT_EQ(me.s16(W::kPhase), phase) << frames;
    }
}

TEST_F(Free, SharpStickTurnRechoosesOnce) {
    // The turn must be more than 1536 to either side of the stored angle 0, so 1536 itself changes
    // nothing.
    for (auto [angle, rechosen] : {std::pair{1536, false}, {1537, true}, {-1537, true}}) {
        reset();
        captured.clear();
        // Motion frame 6 is the last in which a new choice is allowed.
        me.state(7, 1).set16(W::kMotion, 5000).set16(W::kFramesLeft, 3).set16(W::kFrame, 6);
        w32(kStickAngles, 0);
        w8(input_row(0) + M::Row::kInput, 1);
        stick = angle;
        drawn = 6; // 6 & 3 = 2: entry 229
        frame(func_800F45A0);
        EXPECT_EQ(!selected().empty(), rechosen) << angle;
        // The new choice goes to slot 1, while the choice at the start of the move uses slot 0.
        if (rechosen) EXPECT_EQ(selected()[0], (std::pair<uint32_t, uint32_t>{1, 229}));
        // Bit 0 of the state flags remembers that the choice was used up, which is why the second
        // frame with the same stick selects nothing more.
        EXPECT_EQ((me.u16(W::kStateFlags) & 1) != 0, rechosen);
        frame(func_800F45A0);
        EXPECT_EQ(selected().size(), rechosen ? 1u : 0u) << "once per state";
    }
    // Not from motion frame 7 on.
    reset();
    captured.clear();
    me.state(7, 1).set16(W::kFramesLeft, 3).set16(W::kFrame, 7);
    w8(input_row(0) + M::Row::kInput, 1);
    // 2048 is well past the turn limit, so the motion frame alone is what prevents a new choice
    // here.
    stick = 2048;
    frame(func_800F45A0);
    EXPECT_TRUE(selected().empty());
}

TEST_F(Free, ACheckThatFiresEndsTheRunningMove) {
    for (uint32_t check : {0x8014E948u, 0x8014EFE4u, 0x8014F6C8u}) {
        reset();
        checks_run.clear();
        fires = check;
        me.state(7, 1).set16(W::kFramesLeft, 3);
        frame(func_800F45A0);
        // The check that fired is the last one recorded, so none of the others ran after it in
        // that frame.
        EXPECT_EQ(checks_run.back(), check);
        EXPECT_EQ(count(0x8013E40C), 0) << "nothing after the check";
    }
    fires = 0;
}

TEST_F(Free, OtherHandlers) {
    // Standing recovery.
    me.state(7);
    EXPECT_EQ(run_frames(func_800F4508, 10), (std::vector<int16_t>{0, 1, 1, 1}));
    EXPECT_EQ(started, (std::vector<Started>{{6958, 2}}));
    EXPECT_EQ(me.state(), 1);

    // The pose by held buttons; bit 9 wins over bit 8.
    struct Pose {
        uint16_t held;
        int32_t motion;
    };
    // 0x300 holds bits 8 and 9, and 0x500 holds bits 8 and 10; in both the higher bit picks the
    // motion. Bit 8 alone gives 8269, and no button gives 12279.
    for (const Pose& p : {Pose{0x300, 8271}, Pose{0x500, 8270}, Pose{0x100, 8269}, Pose{0x800, 8268}, Pose{0, 12279}}) {
        reset();
        me.state(7);
        set_input(0, p.held);
        frame(func_800F8E18);
        EXPECT_EQ(started, (std::vector<Started>{{p.motion, 0}})) << p.held;
        EXPECT_EQ(me.y(), 90.0f);
        EXPECT_EQ(me.facing(), -1024);
    }

    // Facing-chosen motions: near the sector's facing 8234, then +2 twice;
    // the closing motion by +0x4C bit 0x2000 and +0x58 bit 0.
    struct Facing {
        int32_t facing;
        uint32_t flags4c;
        std::vector<int32_t> motions;
    };
    // The entry of sector 1, the saved sector used in each case below.
    w32(kFacings + 4, 1024);
    // An angle off by 1023 still counts as near and starts at 8234; 1024 starts at 8233. The
    // closing motion is 8242 or 8241 accordingly, and flag 0x2000 makes the near case close with
    // 8240.
    for (const Facing& f : {Facing{1024 + 1023, 0, {8234, 8236, 8238, 8242}}, Facing{1024 + 1024, 0, {8233, 8235, 8237, 8241}},
                            Facing{1024, 0x2000, {8234, 8236, 8238, 8240}}}) {
        reset();
        me.state(7).set16(W::kSavedSector, 1).facing(f.facing).set32(W::kFlags4C, f.flags4c);
        for (int i = 0; i < 12 && me.sub_state() < 3; ++i) frame(func_800F8C44);
        // Jumps past sub-state 3 to the step that starts the closing motion.
        me.set16(W::kSubState, 4);
        frame(func_800F8C44);
        std::vector<int32_t> motions;
        for (const Started& s : started) motions.push_back(s.motion);
        EXPECT_EQ(motions, f.motions) << f.facing;
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x20);
    }
}

TEST_F(Free, WaitTurningTowardTheOpponentWhileRIsHeld) {
    me.state(7);
    set_input(0, 0x10);
    // The 120 frames go 20 past the cap, which shows that holding R keeps the wait going without
    // counting further.
    for (int i = 0; i < 120; ++i) frame(func_800F6674);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_EQ(me.s16(W::kPhase), 100) << "counts to 100 and no further";
    // R is still held here, so it is the lock alone that ends the wait.
    input_lock = true;
    frame(func_800F6674);
    EXPECT_EQ(me.sub_state(), 2) << "the input lock lets go";
    EXPECT_EQ(started, (std::vector<Started>{{0x1002, 3}, {0x1001, 3}}));
    // Five frames take the count from 100 to 105 and leave the state alone; the sixth reaches 106
    // and ends it.
    for (int i = 0; i < 5; ++i) frame(func_800F6674);
    EXPECT_EQ(me.state(), 7);
    frame(func_800F6674);
    EXPECT_EQ(me.state(), 1) << "at 106";
}

TEST_F(Free, GlideMoveMarksItsEffect) {
    me.state(7);
    frame(func_800F4E44);
    EXPECT_EQ(selected(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 232}}));
    EXPECT_EQ(count(0x80145840), 1);
    EXPECT_EQ(count(0x80146C28), 1) << "the first step in the same frame";
    frame(func_800F4E44);
    frame(func_800F4E44);
    // One motion-end call in each of the three frames, all with the same flag 0x2000.
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x2000, 0x2000, 0x2000}));
    EXPECT_TRUE(me.u16(W::kFlagsD) & 0x80);
    EXPECT_TRUE(me.u16(W::kFlagsA) & 0x1);
}

} // namespace
