// The resident engine's effect front end and music controller over recording
// fakes of the driver wrappers: which starts happen with which parameters,
// what the handle table, held sound, rate-limited ring and countdowns hold
// afterwards.
#include <set>
#include <tuple>
#include <vector>

#include "game_code/engine_sound.hpp"
#include "game_test_kit.hpp"

// Runs the engine routines with the driver's entry points replaced by recording fakes, then
// compares the recorded arguments and the emulated memory words with what each case expects.
// EffectsTest holds the shared fakes, PositionalTest adds distance constants with round values on
// top of it, and MusicTest stands alone and folds its driver calls into one ordered log. The fake
// starts hand out a fresh voice number each time, so a handle word can be traced back to the start
// that wrote it. Engine state carries over between the calls of one test, which is why recordings
// are cleared between cases and the order of calls matters.
GAME_DECL(80015D3C);
GAME_DECL(80015DC0);
GAME_DECL(80015E54);
GAME_DECL(80015E8C);
GAME_DECL(80015EAC);
GAME_DECL(8001600C);
GAME_DECL(8001603C);
GAME_DECL(8001606C);
GAME_DECL(800164FC);

namespace {

using namespace game_test;
using namespace game_code::engine_sound;

constexpr uint32_t kPlain = 0x80003944, kLevelled = 0x80003964, kPlays = 0x800039F4;
constexpr uint32_t kSendFloor = 0x80024180, kFadeId = 0x80023EA8, kVolumeId = 0x80023FB4, kFadeClasses = 0x80023D5C;
constexpr uint32_t kEyeCopy = 0x8000E560, kRumbleStart = 0x8001743C, kSpring = 0x8001D280;

// Fields keep raw unsigned register values, so a negative level such as -402 is compared as its
// 32-bit pattern.
struct Start {
    uint32_t sound, level, second, retrigger, priority;
    bool operator==(const Start&) const = default;
};

class EffectsTest : public GameCodeTest {
protected:
    // Shared by the plain and levelled fakes, so next_voice - 1 right after a start is the voice
    // it returned. Counting from 100 keeps voices apart from 0, which the held-voice word uses for
    // "nothing held".
    uint32_t next_voice = 100;
    // Starts do not fill this set. A test inserts a voice to make it count as playing and removes
    // it to let it end.
    std::set<uint32_t> playing;
    std::vector<Start> starts; // levelled starts
    std::vector<uint32_t> plain_starts;
    float eye[3] = {0, 0, 0};

    void SetUp() override {
        GameCodeTest::SetUp();
        // The first four arguments arrive in r4 to r7 and the fifth on the stack at r29 + 16, as
        // the 32-bit MIPS calling convention places it.
        fake(kLevelled, [this](uint8_t* r, zarnet_context* c) {
            starts.push_back({U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), zarnet_mem::read_u32(r, c->r29 + 16)});
            c->r2 = next_voice++;
        });
        fake(kPlain, [this](uint8_t*, zarnet_context* c) {
            plain_starts.push_back(U32(c->r4));
            c->r2 = next_voice++;
        });
        fake(kPlays, [this](uint8_t*, zarnet_context* c) { c->r2 = playing.count(U32(c->r4)) ? 1 : 0; });
        fake(kSendFloor);
        fake(kFadeId);
        fake(kVolumeId);
        fake(kFadeClasses);
        fake(kRumbleStart);
        fake(kSpring);
        // r4, r5 and r6 hold three separate destination addresses, one per coordinate. Indexing
        // from &c->r4 relies on those registers being adjacent in the context.
        fake(kEyeCopy, [this](uint8_t* r, zarnet_context* c) {
            for (int i = 0; i < 3; ++i) zarnet_mem::write_f32(r, (&c->r4)[i], eye[i]);
        });
        // -1 means the rate-limited sound may start. A counter of 0 would still hold it off.
        w32(kHoldOff, 0xFFFFFFFF);
    }
    void effect(uint32_t code, int16_t sound) { w16(kEffectTable + 2 * code, uint16_t(sound)); }
    Start level_start(uint32_t sound, int32_t level = 128) { return {sound, uint32_t(level), 128, 0, 0xFFFFFFFF}; }
};

TEST_F(EffectsTest, PlainStartsRemapAndRangeCheckTheNumber) {
    w16(kRemapTable + 2 * 1025, 77);
    w16(kRemapTable + 2 * 1052, 0xFFFF);
    struct Case {
        uint32_t a0;
        int32_t started; // -1 none
    };
    // 226 is the highest number that starts and 227 the first refused. 1025 goes through the remap
    // table to 77, while 1052 remaps to 0xFFFF, read as negative, and starts nothing. 0x10005
    // starts sound 5 because only the low 16 bits count.
    for (const Case& c : {Case{5, 5}, Case{226, 226}, Case{1025, 77}, Case{1052, -1}, Case{227, -1},
                          Case{0xFFFFFFFF, -1}, Case{0x10005, 5}}) {
        starts.clear();
        calls.clear();
        const int32_t v = call(func_80015DC0, {c.a0});
        if (c.started < 0) {
            EXPECT_EQ(v, 0) << c.a0;
            EXPECT_TRUE(starts.empty()) << c.a0;
            continue;
        }
        ASSERT_EQ(starts.size(), 1u) << c.a0;
        EXPECT_EQ(starts[0], level_start(uint32_t(c.started))) << c.a0;
        EXPECT_EQ(uint32_t(v), next_voice - 1);
        ASSERT_EQ(calls_to(kSendFloor).size(), 1u);
        EXPECT_EQ(calls_to(kSendFloor)[0].a0, uint32_t(v));
        EXPECT_EQ(calls_to(kSendFloor)[0].a1, 0u);
        EXPECT_EQ(w32(handle(uint32_t(c.started))), 0u) << "the handle table is not written";
    }
}

TEST_F(EffectsTest, TableStartsReadTheRightTableAndBound) {
    effect(5, 9);
    effect(6, -1);
    // The second table begins at id 77, so id 123 reads entry 123 - 77 = 46. Entry 47 is filled
    // with a valid sound so that id 124 can only fail through the bound, not through an empty
    // entry.
    w16(kEffectTable2, 40);
    w16(kEffectTable2 + 2 * 46, 41);
    w16(kEffectTable2 + 2 * 47, 42); // id 124: beyond the table
    struct Case {
        uint32_t id;
        int32_t v0, sound;
    };
    for (const Case& c : {Case{5, 1, 9}, Case{6, 0, -1}, Case{77, 1, 40}, Case{123, 1, 41}, Case{124, 0, -1},
                          Case{0, 0, -1}, Case{0xFFFF, 0, -1}}) {
        plain_starts.clear();
        EXPECT_EQ(call(func_80015D3C, {c.id}), c.v0) << c.id;
        if (c.sound < 0) EXPECT_TRUE(plain_starts.empty()) << c.id;
        else EXPECT_EQ(plain_starts, std::vector<uint32_t>{uint32_t(c.sound)}) << c.id;
    }
}

TEST_F(EffectsTest, HeldSoundStartsOnceAndClearsTheHandleTable) {
    // Entries 3 and 226 are given stale voices, the latter at the highest sound number, to show
    // that starting the held sound wipes the table across its range.
    w32(handle(3), 55);
    w32(handle(226), 56);
    EXPECT_EQ(call(func_80015EAC, {0}), 0);
    EXPECT_EQ(plain_starts, std::vector<uint32_t>{kHeldSound});
    const uint32_t held = w32(kHeldVoice);
    EXPECT_NE(held, 0u);
    EXPECT_EQ(w32(handle(3)), 0u);
    EXPECT_EQ(w32(handle(226)), 0u);
    EXPECT_EQ(call(func_80015EAC, {0xFFFF}), int32_t(held)) << "running: its voice comes back";
    EXPECT_EQ(plain_starts.size(), 1u);

    call(func_8001603C, {0xFF80});
    ASSERT_EQ(calls_to(kVolumeId).size(), 1u);
    EXPECT_EQ(calls_to(kVolumeId)[0].a0, held);
    EXPECT_EQ(calls_to(kVolumeId)[0].a1, 0xFFFFFF80u) << "the volume goes on sign-extended";
    call(func_8001600C, {});
    ASSERT_EQ(calls_to(kFadeId).size(), 1u);
    EXPECT_EQ(calls_to(kFadeId)[0].a0, held);
    EXPECT_EQ(calls_to(kFadeId)[0].a1, 30u);
    EXPECT_EQ(w32(kHeldVoice), 0u);
    // The fade above zeroed the held voice, and both routines check that word before they call the
    // driver. The counts below therefore stay at one.
    call(func_8001600C, {});
    call(func_8001603C, {5});
    EXPECT_EQ(calls_to(kFadeId).size(), 1u) << "nothing held: nothing to fade";
    EXPECT_EQ(calls_to(kVolumeId).size(), 1u);
}

TEST_F(EffectsTest, SingleInstanceEffectStartsOnlyWhenItsLastVoiceStopped) {
    effect(8, 12);
    effect(9, -3);
    // The return value is the new voice, and the same voice goes into the handle entry of the
    // sound (12), not of the effect code (8). The next call asks the driver about that entry.
    const int32_t first = call(func_80015EAC, {8});
    EXPECT_EQ(w32(handle(12)), uint32_t(first));
    playing.insert(uint32_t(first));
    // While the stored voice plays the routine returns 1 and starts nothing. Once it has stopped,
    // the same code starts a second voice.
    EXPECT_EQ(call(func_80015EAC, {8}), 1);
    EXPECT_EQ(starts.size(), 1u);
    playing.clear();
    const int32_t second = call(func_80015EAC, {8});
    EXPECT_NE(second, first);
    EXPECT_EQ(starts, (std::vector<Start>{level_start(12), level_start(12)}));
    EXPECT_EQ(call(func_80015EAC, {9}), 45) << "a negative table entry";
}

TEST_F(EffectsTest, RateLimitedSoundWaitsForTheMusicTicksAndRingsThroughThreeSlots) {
    effect(3, int16_t(kLimitedSound));
    fake(0x80003B9C, [](uint8_t*, zarnet_context* c) { c->r2 = 0; }); // no music plays
    w16(kMusicRequest, 7);
    // Requesting 7 while 7 is already current changes no music, so each call only ticks counters,
    // the hold-off among them. This is the only thing that lets the limited sound start again.
    auto tick = [&] {
        reset_context();
        arg(0, 7);
        arg(1, 10);
        arg(2, 1);
        EXPECT_TRUE(run(func_800164FC));
    };
    std::vector<uint32_t> voices;
    for (int n = 0; n < 4; ++n) {
        // The third start returns 3 and the others 0, in step with the ring index reaching its end
        // and wrapping.
        EXPECT_EQ(call(func_80015EAC, {3}), n == 2 ? 3 : 0) << "v0 after start " << n;
        voices.push_back(next_voice - 1);
        EXPECT_EQ(w32(kHoldOff), 20u);
        EXPECT_EQ(call(func_80015EAC, {3}), 20) << "held off: the counter comes back";
        for (int t = 0; t < 20; ++t) tick();
        // 20 ticks take the counter from 20 to 0, which still blocks, and the 21st takes it to -1.
        // The 0 returned here is the counter, yet a successful start can return 0 too, so only the
        // count of four starts after the loop proves that this call was refused.
        EXPECT_EQ(call(func_80015EAC, {3}), 0) << "counter at 0 still holds off";
        tick();
        EXPECT_EQ(int32_t(w32(kHoldOff)), -1);
    }
    EXPECT_EQ(starts.size(), 4u);
    EXPECT_EQ(w32(kRing), voices[3]) << "the fourth start overwrote the first";
    EXPECT_EQ(w32(kRing + 4), voices[1]);
    EXPECT_EQ(w32(kRing + 8), voices[2]);
    // Slots 0, 1 and 2 fill in turn, the index wraps to 0, and the fourth start uses slot 0 and
    // leaves the index at 1.
    EXPECT_EQ(w16(kRingIndex), 1u);
}

TEST_F(EffectsTest, FadeRoutines) {
    playing.insert(70);
    // Voice 70 plays and is faded with 2. Voice 71 does not play, so no fade reaches the driver
    // for it.
    call(func_80015E54, {70});
    call(func_80015E54, {71});
    ASSERT_EQ(calls_to(kFadeId).size(), 1u);
    EXPECT_EQ(calls_to(kFadeId)[0].a0, 70u);
    EXPECT_EQ(calls_to(kFadeId)[0].a1, 2u);
    call(func_80015E8C, {});
    ASSERT_EQ(calls_to(kFadeClasses).size(), 1u);
    EXPECT_EQ(calls_to(kFadeClasses)[0].a0, 1u);
    EXPECT_EQ(calls_to(kFadeClasses)[0].a1, 4u);
}

// ---- positional effects ----

class PositionalTest : public EffectsTest {
protected:
    // With these constants a slot is inside from height 100 up or within 50 units of the centre on
    // both axes, and the distance enters the level formula unchanged.
    void SetUp() override {
        EffectsTest::SetUp();
        f64(kInsideHeight, 100.0);
        f64(kInsideHalfSize, 50.0);
        f64(kDistanceOffset, 0.0);
        f64(kDistanceSlope, 1.0);
        f64(kLevelBase, 100.0);
        f64(kLevelScale, 0.5);
    }
    void place(uint32_t slot, float height, float x, float z) {
        f32(kSlotHeight + kSlotStride * slot, height);
        f32(kSlotX + kSlotStride * slot, x);
        f32(kSlotZ + kSlotStride * slot, z);
    }
};

TEST_F(PositionalTest, LevelFallsWithDistanceAndIsCappedOnlyAbove) {
    // d = |(eye x - slot x, eye z + slot z)|; level = trunc(0.5 * (100 - d)) + 48.
    struct Case {
        float ex, ez, sx, sz;
        double scale;
        int32_t level;
    };
    // The first case has d = 50, so 0.5 * 50 + 48 = 73. In the third the x values subtract, 35 - 5
    // = 30, giving 83; in the second the slot's z of 40 adds to the eye's 0. At d = 1000 the level
    // is -450 + 48 = -402, with no floor. Scale 0.81 gives 129, capped to 128, and 0.8 gives
    // exactly 128. At d = 101 the product is -0.5, which truncates to 0 and leaves 48; rounding
    // down would give 47.
    for (const Case& c : {Case{30, 40, 0, 0, 0.5, 73}, Case{30, 0, 0, 40, 0.5, 73}, Case{35, 0, 5, 0, 0.5, 83},
                          Case{0, 1000, 0, 0, 0.5, -402}, Case{0, 0, 0, 0, 2.0, 128}, Case{0, 0, 0, 0, 0.81, 129 - 1},
                          Case{0, 0, 0, 0, 0.8, 128}, Case{0, 101, 0, 0, 0.5, 48}}) {
        starts.clear();
        f64(kLevelScale, c.scale);
        eye[0] = c.ex;
        eye[2] = c.ez;
        place(1, 0, c.sx, c.sz);
        call(func_8001606C, {1, 20});
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], level_start(20, c.level)) << c.ex << "," << c.ez << " scale " << c.scale;
        EXPECT_EQ(w32(handle(20)), next_voice - 1);
    }
}

TEST_F(PositionalTest, CodesFrom256RemapOutsideAndSpringInside) {
    // Entry e holds sound 100 + e, so the sound started minus 100 names the table entry that was
    // used.
    for (uint32_t e = 0; e < 64; ++e) effect(e, int16_t(100 + e));
    struct Case {
        uint32_t e;
        bool inside;
        int32_t sound;  // -1 nothing
        int32_t spring; // -1 none
    };
    // Outside, 6 and 13 fall back to entry 0, 24 and 27 to entry 8, 28 and 29 to entry 9, while 12
    // keeps its own. Inside, each listed code keeps its own entry, and 26 and 29 also call the
    // spring routine with the code minus 24.
    for (const Case& c : {Case{6, false, 100, -1}, Case{13, false, 100, -1}, Case{6, true, 106, -1},
                          Case{24, false, 108, -1}, Case{27, false, 108, -1}, Case{28, false, 109, -1},
                          Case{29, false, 109, -1}, Case{26, true, 126, 2}, Case{29, true, 129, 5},
                          Case{50, false, 100, -1}, Case{12, false, 112, -1}}) {
        starts.clear();
        calls.clear();
        // Inside by height, or outside the central square.
        place(2, c.inside ? 100.0f : 99.0f, 60, 0);
        call(func_8001606C, {2, 256 + c.e});
        ASSERT_EQ(starts.empty(), c.sound < 0) << c.e;
        // Only the last start is compared, because code 50 makes two.
        if (c.sound >= 0) EXPECT_EQ(starts.back().sound, uint32_t(c.sound)) << c.e;
        const auto springs = calls_to(kSpring);
        if (c.spring < 0) {
            EXPECT_TRUE(springs.empty()) << c.e;
        } else {
            ASSERT_EQ(springs.size(), 1u) << c.e;
            EXPECT_EQ(springs[0].a0, uint32_t(c.spring)) << c.e;
        }
    }
    // Within the central square counts as inside whatever the height.
    starts.clear();
    place(2, 0, -49.0f, 49.0f);
    call(func_8001606C, {2, 256 + 6});
    EXPECT_EQ(starts.back().sound, 106u);
    // Codes 45-63 go through the single-instance path, then play entry 0.
    effect(50, 7);
    starts.clear();
    call(func_8001606C, {2, 256 + 50});
    // Comparing the last start with itself leaves its level open, but still pins the count at two
    // and the first start to sound 7 at level 128.
    EXPECT_EQ(starts, (std::vector<Start>{level_start(7), starts.back()}));
    EXPECT_EQ(starts.back().sound, 100u);
}

TEST_F(PositionalTest, RumbleCompanionsAndPlayingTest) {
    for (uint32_t e = 0; e < 64; ++e) effect(e, int16_t(e));
    // The selector value 2 picks entry 2 of the count, on and off tables, which is why those are
    // written at + 2.
    w8(kRumbleSelector + 3, 2);
    w8(kRumbleCount + 2, 4);
    w8(kRumbleOn + 2, 0xFE);
    w8(kRumbleOff + 2, 7);
    w32(kSlotPort + 4 * 3, 2);
    call(func_8001606C, {3, 256 + 3});
    EXPECT_TRUE(calls_to(kRumbleStart).empty()) << "rumble not enabled for the slot";
    w8(kSlotRumbleEnable + 3, 1);
    call(func_8001606C, {3, 256 + 3});
    ASSERT_EQ(calls_to(kRumbleStart).size(), 1u);
    const auto r = calls_to(kRumbleStart)[0];
    // The slot's port word 2 reaches the rumble routine as 1, so the stored port counts from one.
    // The on byte 0xFE is sign-extended to -2.
    EXPECT_EQ(std::make_tuple(r.a0, r.a1, r.a2, r.a3), std::make_tuple(1u, 4u, 0xFFFFFFFEu, 7u));

    // Sound 33 adds 217 while the slot value is below 20; 35 adds 215.
    w8(kSlotValue + 3, 19);
    starts.clear();
    call(func_8001606C, {3, 256 + 33});
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].sound, 217u);
    EXPECT_EQ(w32(handle(217)), next_voice - 1);
    w8(kSlotValue + 3, 20);
    starts.clear();
    call(func_8001606C, {3, 33});
    EXPECT_EQ(starts.size(), 1u) << "a plain code 33 is sound 33, value 20: no companion";
    starts.clear();
    // The slot value is still 20 here, so the companion of sound 35 does not depend on the limit
    // that governs sound 33.
    call(func_8001606C, {3, 35});
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].sound, 215u);
    EXPECT_EQ(w32(handle(215)), next_voice - 1);

    // Effects 33 and 34 do not restart while their sound plays.
    w32(handle(34), 900);
    playing.insert(900);
    starts.clear();
    call(func_8001606C, {3, 256 + 34});
    EXPECT_TRUE(starts.empty());
    call(func_8001606C, {3, 34});
    EXPECT_EQ(starts.size(), 1u) << "the playing test belongs to positional codes only";
    starts.clear();
    call(func_8001606C, {3, 0xFFFF});
    call(func_8001606C, {3, 227});
    EXPECT_TRUE(starts.empty()) << "negative and out-of-range numbers start nothing";
}

// ---- music ----

class MusicTest : public GameCodeTest {
protected:
    // Once the script runs out the answer is "not playing", so a test without a script sees
    // silence from the first question.
    std::vector<bool> playing_script; // answers of the playing test, in order
    size_t asked = 0;
    std::vector<std::string> log;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80003B9C, [this](uint8_t*, zarnet_context* c) {
            const bool p = asked < playing_script.size() ? playing_script[asked] : false;
            ++asked;
            c->r2 = p ? 1 : 0;
        });
        fake(0x80003A64, [this](uint8_t*, zarnet_context* c) { log.push_back("fade " + std::to_string(U32(c->r4))); });
        fake(0x80003AE8, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("bank " + std::to_string(U32(c->r4)) + " " + std::to_string(int32_t(U32(c->r5))) + " " +
                          std::to_string(U32(c->r6)) + " " + std::to_string(U32(c->r7)) + " " +
                          std::to_string(int32_t(zarnet_mem::read_u32(r, c->r29 + 16))));
        });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            log.push_back("load " + std::to_string(U32(c->r5)) + " " + std::to_string(U32(c->r6)));
        });
        fake(0x80003A14, [this](uint8_t*, zarnet_context* c) { log.push_back("play " + std::to_string(U32(c->r4))); });
        fake(0x80003C34, [this](uint8_t*, zarnet_context* c) {
            log.push_back("volume " + std::to_string(int32_t(U32(c->r4))));
        });
        w16(kMusicRequest, 0xFFFF);
        w16(kLoadDelay, 0xFFFF);
        w32(kHoldOff, 5);
        // By default request r is a bank piece with the values r and 90 + r. Tests overwrite
        // single entries to get file pieces or negative ones.
        for (uint32_t r = 0; r < kRequests; ++r) {
            w16(kMusicTable1 + 2 * r, uint16_t(r));
            w16(kMusicTable2 + 2 * r, uint16_t(90 + r));
        }
    }
    void request(uint32_t r, uint32_t fade = 10, uint32_t enable = 1) {
        reset_context();
        arg(0, r);
        arg(1, fade);
        arg(2, enable);
        ASSERT_TRUE(run(func_800164FC));
    }
    int16_t current() const { return int16_t(w16(kMusicRequest)); }
    int16_t delay() const { return int16_t(w16(kLoadDelay)); }
};

TEST_F(MusicTest, BankPieceChangeFadesUntilTheOldMusicStopsThenStarts) {
    w16(kMusicRequest, 3);
    // The first two calls find the old music playing and only fade it, and the third finds it
    // stopped and starts request 4. A requested fade of 1 reaches the driver as 2.
    playing_script = {true, true, false};
    request(4);
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(delay(), 15);
    request(4, 1);
    EXPECT_EQ(delay(), 15) << "ticked to 14, the fade sets 15 again";
    request(4);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"fade 10", "fade 2", "bank 4 94 128 0 -1"}));
    EXPECT_EQ(int32_t(w32(kHoldOff)), 2) << "each accepted call ticks the hold-off";
    log.clear();
    request(4);
    EXPECT_TRUE(log.empty()) << "the current request only ticks";
    EXPECT_EQ(int32_t(w32(kHoldOff)), 1);
}

TEST_F(MusicTest, OutOfRangeRequestsOnlyTickTheLoadDelay) {
    w16(kLoadDelay, 3);
    // Four refused calls take the delay from 3 to -1. 0xFFFE is read as a negative 16-bit number.
    // Neither the hold-off nor the playing test is touched, so the range check comes before both.
    for (uint32_t r : {114u, 115u, 0xFFFFFFFFu, 0xFFFEu}) {
        request(r);
        EXPECT_TRUE(log.empty()) << r;
    }
    EXPECT_EQ(delay(), -1);
    EXPECT_EQ(int32_t(w32(kHoldOff)), 5);
    EXPECT_EQ(asked, 0u);
    request(113);
    EXPECT_EQ(current(), 113) << "113 is a request";
}

TEST_F(MusicTest, DisabledRequestBecomesZeroAndNegativeEntriesStartNothing) {
    w16(kMusicTable1 + 2 * 0, 0xFFFF);
    // Enable 0x100 has a zero low byte and counts as disabled, so request 40 turns into request 0.
    // Entry 0 is made negative above, as otherwise its bank piece would start.
    request(40, 10, 0x100);
    EXPECT_EQ(current(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(MusicTest, FilePieceWaitsForTheLoadDelayAndTakesItsVolume) {
    w16(kMusicTable1 + 2 * 9, 900);
    // With a negative second value the volume comes from the volume table: index 2 selects the
    // halfword at offset 4, which holds 200.
    w16(kMusicTable2 + 2 * 9, 0xFFFF);
    w8(kVolumeIndex, 2);
    w16(kVolumeTable + 4, 200);
    // The delay ticks on each call, 2 to 1 to 0 to -1, and the piece loads only once it is below
    // zero, on the third request.
    w16(kLoadDelay, 2);
    request(9);
    EXPECT_EQ(current(), 0) << "waiting: the request reads 0";
    request(9);
    EXPECT_EQ(delay(), 0);
    EXPECT_TRUE(log.empty());
    request(9);
    EXPECT_EQ(current(), 9);
    EXPECT_EQ(w32(kMusicDestWord), kMusicBuffer);
    const std::string buffer = std::to_string(kMusicBuffer);
    EXPECT_EQ(log, (std::vector<std::string>{"load 900 " + buffer, "play " + buffer, "volume 200"}));

    log.clear();
    // Entry 11 keeps its default second value, 90 + 11 = 101. A file piece with a non-negative
    // second value uses it as its volume, and the delay is already -1, so this one starts at once.
    w16(kMusicTable1 + 2 * 11, 844);
    request(11);
    EXPECT_EQ(log, (std::vector<std::string>{"load 844 " + buffer, "play " + buffer, "volume 101"}));
}

} // namespace
