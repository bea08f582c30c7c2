// The match replay: recording into the rings (frame fields, empty slots,
// the wrap at 600), requests by cause, the automatic trigger playing its 15
// entries twice, the start's search back to a motion's first frame (one lap
// at most), slow motion through the fan edition's hook, and the playback
// step's mid entry against its parent's run.
#include <functional>

#include "game_code/ovl_d_frames.hpp"
#include "wrestler_kit.hpp"

// Drives the recorded game functions on emulated memory and checks the words, ring entries and
// traced calls they leave behind. Each test enters wrestlers, writes globals such as the flag word
// and the recording index, then calls record() for each frame; that one call can both store a ring
// entry and start a replay. A started replay is played by repeated calls of func_8014261C for as
// long as bit 1 of the flag word stays set. The flag word and the replay block keep their values
// between calls, so the order of set-up, recording and playback matters, and loops over cases must
// write them anew.
extern "C" uint32_t gorm64vx_took_jump;

GAME_DECL(80141E2C);
GAME_DECL(80141E40);
GAME_DECL(80142340);
GAME_DECL(8014261C);
GAME_DECL_IN(80142684, ovl_d);
GAME_DECL(80142BA0);
GAME_DECL(80142BCC);

namespace {

using namespace wrestler_test;
namespace R = game_code::match::Replay;
namespace PF = game_code::ovl_d_frames::playback;

// Byte address of entry i in the ring of wrestler k. An entry is six halfwords: x, z, y, facing,
// motion and the frame field, at +0 to +10. The index is not wrapped here, so i must stay within 0
// to 599.
uint32_t ring(int k, int i) { return M::kWrestlerRings + M::kRingSize * uint32_t(k) + 12 * uint32_t(i); }

class Replays : public WrestlerTest {
protected:
    void SetUp() override {
        WrestlerTest::SetUp();
        // Scale factors held in memory as doubles. The expected results agree with them: a
        // position of 10.3 is stored as 41 (x 4), a stored 40 comes back as 10.0 (x 0.25), and an
        // effect byte of 1 becomes 8 (x 8).
        f64(0x80157A98, 4.0), f64(0x80157AC0, 0.25), f64(0x80157AC8, 0.25), f64(0x80157AD0, 8.0);
        record_calls({0x800159A8, 0x800123FC, 0x8001F6AC});
        // The fourth argument points into the playback step's own stack frame, so the seven words
        // are copied while the call is being made; after the step returns that memory no longer
        // belongs to it.
        record_call(0x80021D94, [this](uint8_t*, zarnet_context* c) {
            std::vector<uint32_t> v;
            for (uint32_t i = 0; i < 7; ++i) v.push_back(w32(U32(c->r7) + 4 * i));
            effect_values.push_back(v);
        });
        for (int s = 0; s < 4; ++s) w32(M::kEffectSlots + 64 * uint32_t(s) + 8, 0xFFFFFFFF);
        gorm64vx_took_jump = 0;
    }
    std::vector<std::vector<uint32_t>> effect_values; // x, y, z and four words per effect call
    void record() { call(func_80141E40, {}); }
    uint32_t flags() const { return w32(M::kFlagWord); }
    int32_t state(uint32_t at) const { return int32_t(w32(at)); }
};

TEST_F(Replays, RecordsEachWrestlersFrame) {
    Wrestler w = enter(0);
    w.place(10.3f, -7.9f, 2.6f).facing(0x12345).set16(W::kMotion, 7000);
    leave(1);
    // Fills all six halfwords with a marker, so that the checks below can tell a field left alone
    // from one written as 0.
    for (uint32_t i = 0; i < 12; i += 2) w16(ring(1, 5) + i, 0x7777);
    enter(2);
    w32(R::kRecording, 5);
    struct Case {
        int16_t frame;
        int32_t mode;
        uint16_t field;
    };
    // The low ten bits hold the frame minus 1, not below 0: 5 gives 4, -3 gives 0, 1024 gives
    // 0x3FF, and 1025 gives 0x400, which the ten bits cut to 0. Modes 2 and 3 add 0x8000, mode 6
    // adds 0x4000, and modes 0, 1 and 7 add nothing.
    for (const Case c : {Case{0, 0, 0x0000}, Case{-3, 2, 0x8000}, Case{1, 3, 0x8000}, Case{5, 6, 0x4004},
                         Case{1025, 0, 0x0000}, Case{1024, 1, 0x03FF}, Case{7, 7, 0x0006}}) {
        // record() advances the index, so it is put back to have each case land in entry 5 again.
        w32(R::kRecording, 5);
        w.set16(W::kFrame, uint16_t(c.frame));
        w32(M::kMotionModes, uint32_t(c.mode));
        record();
        EXPECT_EQ(w16(ring(0, 5) + 10), c.field) << c.frame << " mode " << c.mode;
    }
    EXPECT_EQ(int16_t(w16(ring(0, 5))), 41) << "10.3 x 4, truncated";
    EXPECT_EQ(int16_t(w16(ring(0, 5) + 2)), -31) << "z second";
    EXPECT_EQ(int16_t(w16(ring(0, 5) + 4)), 10) << "y third";
    // The field is 16 bits wide: of 0x12345 only 0x2345 is kept.
    EXPECT_EQ(w16(ring(0, 5) + 6), 0x2345);
    EXPECT_EQ(w16(ring(0, 5) + 8), 7000);
    EXPECT_EQ(int16_t(w16(ring(1, 5) + 8)), -1) << "an empty slot";
    EXPECT_EQ(w16(ring(1, 5)), 0x7777) << "and nothing else of its entry";
    EXPECT_EQ(w16(ring(1, 5) + 10), 0x7777);
    EXPECT_EQ(w8(M::kEffectRing + 48 * 5), 0xFF) << "the effect snapshot of slot 0";
    EXPECT_EQ(w32(R::kRecording), 6u);
    // Suspended: nothing recorded, the index stays.
    w32(M::kFlagWord, 4);
    // A new motion number makes an unwanted write visible: entry 6 would show 7100 instead of 0.
    w.set16(W::kMotion, 7100);
    record();
    EXPECT_EQ(w16(ring(0, 6) + 8), 0);
    EXPECT_EQ(w32(R::kRecording), 6u);
}

TEST_F(Replays, SixHundredAndOneFramesWrap) {
    Wrestler w = enter(3);
    call(func_80141E2C, {});
    // Frame f goes to entry f until the index reaches 600 and returns to 0. The last pass, f =
    // 600, therefore stores 7600 over the 7000 in entry 0 and leaves the index at 1.
    for (int f = 0; f < 601; ++f) {
        w.set16(W::kMotion, uint16_t(7000 + f));
        record();
    }
    EXPECT_EQ(w32(R::kRecording), 1u);
    EXPECT_EQ(w16(ring(3, 0) + 8), 7600) << "the oldest entry overwritten";
    EXPECT_EQ(w16(ring(3, 1) + 8), 7001);
    EXPECT_EQ(w16(ring(3, 599) + 8), 7599);
}

TEST_F(Replays, RequestByCause) {
    Wrestler s = enter(0), o = enter(1);
    s.set16(W::kFramesLeft, 20);
    struct Case {
        const char* name;
        uint32_t cause, options, rule;
        uint16_t h;
        int32_t n;
        uint32_t bits;
        int32_t offset, end;
    };
    // The end is an entry index folded into 0 to 599. With n = 10, going back 60 gives -50, hence
    // 550; 144 back gives 466, 90 back gives 520 and 360 back gives 250. The ends ahead of n fit
    // the 20 frames left plus 3: 10 + 23 = 33, and 590 + 23 = 613, hence 13. Bit 7 adds the 3
    // alone. An unlisted cause keeps the old offset 77 and folds the old end, 650, to 50.
    for (const Case& c : {Case{"0x2000", 0x2000, 0, 0, 0, 10, 0x900, -360, 550},
                          Case{"0x2000, long rule", 0x2000, 0, 0x80000, 0, 10, 0x900, -360, 466},
                          Case{"0x2000, option 0x200", 0x2000, 0x200, 0, 0, 10, 0x900, -180, 33},
                          Case{"0x2000, option 0x200, long rule", 0x2000, 0x200, 0x80000, 0, 10, 0x900, -270, 33},
                          Case{"0x1000", 0x1000, 0, 0, 0, 590, 0x500, -360, 13},
                          Case{"0x800000", 0x800000, 0, 0, 0, 10, 0x1100, -360, 33},
                          Case{"0x8000, bit 7", 0x8000, 0, 0, 0x0080, 10, 0x300, -135, 13},
                          Case{"0x8000", 0x8000, 0, 0, 0x0000, 10, 0x300, -135, 520},
                          Case{"0x8000, bit 10", 0x8000, 0, 0, 0x0400, 10, 0x300, -120, 250},
                          Case{"another cause", 0x42, 0, 0, 0, 10, 0, 77, 50}}) {
        SCOPED_TRACE(c.name);
        w32(M::kOptionWord, c.options), w32(M::kRuleWord, c.rule);
        o.set16(W::kFlags68, c.h);
        // Odd starting values, so that a field the request sets can be told from one it leaves:
        // passes 2 and steps 3 must become 9999 and 1, whatever the cause.
        w32(R::kRecording, uint32_t(c.n)), w32(R::kStartOffset, 77), w32(R::kEnd, 650);
        w32(M::kFlagWord, 0x10), w32(R::kPasses, 2), w32(R::kStepsPerEntry, 3);
        EXPECT_EQ(int32_t(call(func_80142340, {0, 1, c.cause})), c.end);
        EXPECT_EQ(flags(), 0x110 | c.bits);
        EXPECT_EQ(state(R::kStartOffset), c.offset);
        EXPECT_EQ(state(R::kEnd), c.end);
        // A request only puts the start on the end. The real start is worked out from the offset
        // later, when record() starts the replay.
        EXPECT_EQ(state(R::kStart), c.end);
        EXPECT_EQ(state(R::kPasses), 9999);
        EXPECT_EQ(state(R::kSubject), 0);
        EXPECT_EQ(state(R::kSecond), 1);
        EXPECT_EQ(state(R::kStepsPerEntry), 1);
    }
    // Option 0x8000 refuses the request: the result is 9999 and no state changes. Slots 2 and 3
    // differ from the 0 and 1 stored by the last case, so a stray write would show in the
    // snapshot.
    w32(M::kOptionWord, 0x8000);
    const std::vector<uint8_t> before = snapshot(R::kSubject, 0x2C);
    w32(M::kFlagWord, 0x10);
    EXPECT_EQ(call(func_80142340, {2, 3, 0x2000}), 9999u);
    EXPECT_EQ(snapshot(R::kSubject, 0x2C), before);
    EXPECT_EQ(flags(), 0x10u);
}

// The automatic replay with the match flow's playback loop around it.
class AutoReplay : public Replays {
protected:
    // Placeholders until SetUp has prepared the memory; only then can enter() supply usable
    // wrestlers.
    Wrestler a = Wrestler(nullptr, 0), b = Wrestler(nullptr, 1);
    void SetUp() override {
        Replays::SetUp();
        a = enter(0);
        b = enter(1);
        // The mark of 20 goes with the trigger at frame 35 used below, 15 frames later, which is
        // also the number of entries replayed.
        a.set8(W::kControl, 0x08).set8(W::kReplayMark, 20);
        b.set8(W::kControl, 0x08);
        w8(R::kAutoReplays, 1);
        w32(M::kOptionWord, 0x100);
        w32(M::kWrestlerMasks, 0x10);
        w16(R::kCameraValues, 0x1E00);
        call(func_80141E2C, {});
    }
    // Frames before the trigger: each with its own motion numbers.
    void record_frames(int n) {
        // Frame 3 keeps the trigger from firing, and motion 7000 + f names the ring entry, so a
        // pose seen in playback can be traced to the frame it came from. The flag word is
        // rewritten on each pass so that every frame starts from the same state.
        for (int f = 0; f < n; ++f) {
            a.set16(W::kMotion, uint16_t(7000 + f)).set16(W::kFrame, 3);
            b.set16(W::kMotion, uint16_t(8000 + f));
            w32(M::kFlagWord, 0x10);
            record();
        }
    }
    // The match flow: one playback step per frame while a replay plays.
    int play() {
        int steps = 0;
        // The limit of 1000 steps turns a replay that never clears its playing bit into a failed
        // check instead of an endless loop.
        while ((flags() & 2) && steps < 1000) {
            call(func_8014261C, {});
            ++steps;
        }
        return steps;
    }
};

TEST_F(AutoReplay, PlaysTheLast15EntriesTwice) {
    record_frames(40);
    a.set16(W::kFrame, 35).set16(W::kMotion, 7040);
    w32(M::kFlagWord, 0x10);
    record();
    EXPECT_EQ(flags(), 0xFAu) << "started at once";
    EXPECT_EQ(state(R::kPasses), 2);
    // The index has already moved past the triggering frame, which is entry 40. The range runs
    // from 26 up to but not including 41, so it covers 15 entries and ends with motion 7040.
    EXPECT_EQ(state(R::kStart), 41 - 15);
    EXPECT_EQ(state(R::kEnd), 41);
    EXPECT_EQ(state(R::kCamera), 0x1EDE);
    // Drops what was logged before playback, so the counts below cover the 30 steps only: two
    // wrestlers posed in each step make 60 poses.
    poses.clear();
    trace.clear();
    EXPECT_EQ(play(), 30);
    std::vector<int32_t> motions;
    for (const Pose& p : poses) {
        if (p.slot == 0) motions.push_back(p.motion);
    }
    std::vector<int32_t> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 26; i <= 40; ++i) expected.push_back(7000 + i);
    }
    EXPECT_EQ(motions, expected);
    EXPECT_EQ(flags(), 0u) << "the replay is over";
    EXPECT_EQ(w16(M::kCameraRequest), 0);
    EXPECT_EQ(traced(0x8001F6AC).size(), 2u) << "once at the start of each pass";
    EXPECT_EQ(poses.size(), 60u);
    EXPECT_EQ(poses[0].placement, 0u + game_test::kStackTop - PF::kSize + PF::kPlacement);
}

TEST_F(AutoReplay, TriggerConditions) {
    struct Case {
        const char* name;
        std::function<void()> prep;
    };
    // Each case breaks one condition of a set-up that would otherwise trigger at frame 35.
    for (const Case& c : std::vector<Case>{
             {"automatic replays off", [&] { w8(R::kAutoReplays, 0); }},
             {"a replay prepared", [&] { w32(M::kFlagWord, 0x110); }},
             {"the target not busy", [&] { b.set8(W::kControl, 0); }},
             {"another frame", [&] { a.set16(W::kFrame, 34); }},
             {"the mask not met", [&] { w32(M::kFlagWord, 0x20); }},
             {"options without 0x100 and three busy", [&] {
                  w32(M::kOptionWord, 0x400);
                  enter(2).set8(W::kControl, 0x08);
              }},
             {"entry request bits", [&] { w16(M::kEntryBits, 0x0004); }}}) {
        SCOPED_TRACE(c.name);
        // Restores everything a previous case may have changed, including the third wrestler;
        // otherwise one leftover condition could hold the trigger back and hide a failure in the
        // next case.
        a.set16(W::kFrame, 35);
        w32(M::kFlagWord, 0x10), w8(R::kAutoReplays, 1), w32(M::kOptionWord, 0x100), w16(M::kEntryBits, 0);
        b.set8(W::kControl, 0x08);
        leave(2);
        c.prep();
        // Read after prep(), because some cases change the flag word themselves.
        const uint32_t before = flags();
        record();
        EXPECT_EQ(flags(), before);
    }
    // Options 0x400 with two busy wrestlers do trigger.
    w32(M::kOptionWord, 0x400), w32(M::kFlagWord, 0x10), w16(M::kEntryBits, 0);
    a.set16(W::kFrame, 35);
    record();
    EXPECT_EQ(flags() & 2, 2u);
}

TEST_F(AutoReplay, RequestedReplaySearchesBackToTheMotionsStart) {
    // The subject's recorded frames: 5 entries at motion start (frame 1 or 0
    // shows as 0), then frames 2, 3, ...
    for (int i = 0; i < 600; ++i) w16(ring(0, i) + 10, 0x0010);
    w16(ring(0, 95) + 10, 0x8001);
    w32(R::kRecording, 120);
    // Frame 5 is recorded as 4, so an entry written at index 120 while the replay starts does not
    // look like a motion's start to a search that passes it on the way from 495 to 95.
    a.set16(W::kFrame, 5);
    call(func_80142340, {0, 1, 0x8000}); // end 120 - 90 = 30, start offset -135
    w32(M::kFlagWord, flags() | 1);
    record();
    EXPECT_EQ(state(R::kStart), 95) << "back from 495 to the entry at the motion's start";
    EXPECT_EQ(state(R::kPlayback), 95);
    EXPECT_EQ(state(R::kStepCounter), 0);
    // A ring without a motion start: one lap and no more.
    w16(ring(0, 95) + 10, 0x0010);
    w32(R::kRecording, 120);
    // The end is 30 again and 30 - 135 = -105 folds to 495. With no entry to stop at, the search
    // comes round to where it began and stays there.
    call(func_80142340, {0, 1, 0x8000});
    w32(M::kFlagWord, flags() | 1);
    record();
    EXPECT_EQ(state(R::kStart), 495);
}

TEST_F(AutoReplay, SlowMotionShowsEachEntryThreeTimes) {
    record_frames(40);
    a.set16(W::kFrame, 35);
    w32(M::kFlagWord, 0x10);
    record();
    poses.clear();
    // R newly pressed on the first pad: three steps per entry from now on.
    w16(0x8009B156, 0x0010);
    // This step already shows entry 26 for the first time, which is why the eight steps below
    // bring the poses of slot 0 to nine.
    call(func_8014261C, {});
    w16(0x8009B156, 0);
    EXPECT_EQ(state(R::kStepsPerEntry), 3);
    std::vector<uint32_t> first_showing;
    std::vector<int32_t> motions;
    for (int i = 0; i < 8; ++i) {
        call(func_8014261C, {});
        // Asked after each step, the query answers 1 when that step showed a new entry. The loop's
        // first two steps repeat 7026, the third opens 7027 and the sixth 7028.
        first_showing.push_back(call(func_80142BCC, {}));
    }
    for (const Pose& p : poses) {
        if (p.slot == 0) motions.push_back(p.motion);
    }
    EXPECT_EQ(motions, (std::vector<int32_t>{7026, 7026, 7026, 7027, 7027, 7027, 7028, 7028, 7028}));
    EXPECT_EQ(first_showing, (std::vector<uint32_t>{0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(call(func_80142BA0, {}), 1u);
    w8(M::kStateByte, 0x04);
    EXPECT_EQ(call(func_80142BA0, {}), 0u);
}

// The playback step from 0x80142684 on a built frame equals the parent's run
// in which the hook jumps there.
TEST_F(AutoReplay, MidEntryEqualsTheParentsRun) {
    record_frames(40);
    a.set16(W::kFrame, 35);
    w32(M::kFlagWord, 0x10);
    record();
    w32(R::kPlaybackMasks, 0x30);
    // Bit 3 marks a pass's first step. With it cleared, 0x8001F6AC, which runs once per pass, must
    // not be called.
    w32(M::kFlagWord, flags() & ~8u); // a step after the pass's first
    const uint32_t state_before = flags();
    const std::vector<uint8_t> replay_before = snapshot(R::kSubject, 0x2C);
    poses.clear(), trace.clear();
    call(func_8014261C, {});
    EXPECT_EQ(gorm64vx_took_jump, 0u) << "cleared again after the jump";
    const std::vector<Pose> parent_poses = poses;
    const std::vector<Call> parent_calls = trace;
    const uint32_t parent_flags = flags();
    const std::vector<uint8_t> parent_replay = snapshot(R::kSubject, 0x2C);
    const uint16_t parent_camera = w16(M::kCameraRequest);
    EXPECT_EQ(parent_camera, 0x1E1E) << "start and cut bits cleared";
    EXPECT_TRUE(traced(0x8001F6AC).empty());
    EXPECT_FALSE(traced(0x800123FC).empty());

    // Puts the flag word and the replay block back to where the parent's run began. The camera
    // request is zeroed too, so the second run has to produce its value itself.
    w32(M::kFlagWord, state_before);
    for (uint32_t i = 0; i < replay_before.size(); ++i) w8(R::kSubject + i, replay_before[i]);
    w16(M::kCameraRequest, 0);
    poses.clear(), trace.clear();
    reset_context();
    // The mid entry starts after the parent's prologue, so the test must supply the frame that
    // prologue would have built.
    push_frame(PF::kSize);
    // Distinct values in the saved-register slots. Finding them in registers 16 and up, the return
    // address in 31 and the stack pointer at its top shows that the mid entry also runs the
    // parent's epilogue.
    for (int i = 0; i < PF::kSaved; ++i) frame_word(int(PF::kS0) + 4 * i, 0xC0C0C000u + uint32_t(i));
    frame_word(int(PF::kRa), 0x80111111);
    ASSERT_TRUE(run(func_80142684_ovl_d));
    EXPECT_EQ(poses, parent_poses);
    EXPECT_EQ(trace, parent_calls);
    EXPECT_EQ(flags(), parent_flags);
    EXPECT_EQ(snapshot(R::kSubject, 0x2C), parent_replay);
    EXPECT_EQ(w16(M::kCameraRequest), parent_camera);
    EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
    for (int i = 0; i < PF::kSaved; ++i) EXPECT_EQ(reg(16 + i), 0xC0C0C000u + uint32_t(i));
    EXPECT_EQ(reg(31), 0x80111111u);
}

TEST_F(AutoReplay, EffectEntriesAreRestartedFromTheRing) {
    record_frames(40);
    a.set16(W::kFrame, 35);
    w32(M::kFlagWord, 0x10);
    record();
    // A frame's snapshot is 48 bytes, 12 for each of four effect slots. The writes from +12 on are
    // slot 1 of entry 26, the first entry to be played, and must be made before the first playback
    // step reads it.
    const uint32_t block = M::kEffectRing + 48 * 26;
    w8(block + 12, 2), w8(block + 13, uint8_t(-3));
    w16(block + 14, 40), w16(block + 16, uint16_t(-8)), w16(block + 18, 4);
    w8(block + 20, 1), w8(block + 21, uint8_t(-2)), w8(block + 22, 127), w8(block + 23, 0);
    trace.clear();
    effect_values.clear();
    call(func_8014261C, {});
    const std::vector<Call> effects = traced(0x80021D94);
    // One call per effect slot. The assertion stops the test here, since element 1 is read next.
    ASSERT_EQ(effects.size(), 4u);
    EXPECT_EQ(effects[1].args[0], 1u);
    EXPECT_EQ(effects[1].args[1], 2u);
    EXPECT_EQ(effects[1].args[2], uint32_t(-3));
    EXPECT_EQ(effects[1].args[3], game_test::kStackTop - PF::kSize + PF::kEffect);
    // Halfwords x 0.25: 40, -8 and 4 give 10, -2 and 1. Bytes x 8, with their sign: 1, -2, 127 and
    // 0 give 8, -16, 1016 and 0.
    const std::vector<uint32_t> expected = {game_code::float_to_bits(10.0f), game_code::float_to_bits(-2.0f),
                                            game_code::float_to_bits(1.0f), 8, uint32_t(-16), 1016, 0};
    EXPECT_EQ(effect_values[1], expected);
}

} // namespace
