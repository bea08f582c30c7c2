// Element slot scripts frame by frame, the cue box and cue 9, the count
// digits and the event flags, the clock display and the on-screen update.
#include <map>

#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

GAME_DECL(800E9A18);
GAME_DECL(800E9A6C);
GAME_DECL(800EF698);
GAME_DECL(800EF3BC);
GAME_DECL(800EFBAC);
GAME_DECL(800EEF44);
GAME_DECL(800EEE7C);
GAME_DECL(800EF294);
GAME_DECL(800EE954);
GAME_DECL(800EE37C);
GAME_DECL(800EC684);
GAME_DECL(800EC85C);

namespace presentation_test {
namespace {

// The halfword at kOffset is added to the file number of picture words that carry the offset bit.
constexpr uint32_t kScript = 0x8015D780, kOffset = 0x8015D784;
// Four slot records of 36 bytes, each with a 220-byte node. As the tests use a record: +6 frames
// left, +7 target alpha, +8 and +10 target x and y as halfwords, then floats for alpha (+0x0C), x
// (+0x10), y (+0x14) and the two scales (+0x18, +0x1C).
constexpr uint32_t kSlots = 0x8015D6F0, kSlotNodes = 0x8015D2B0;
constexpr uint32_t kWords = 0x80484000;

class ScriptTest : public PresentationTest {
protected:
    std::vector<int32_t> files; // pictures loaded, by palette file

    void SetUp() override {
        PresentationTest::SetUp();
        record_placements();
        fake(0x800E9418, [this](uint8_t*, zarnet_context* c) { files.push_back(int16_t(w16(U32(c->r5) + 4))); });
        f64(0x80154818, 1.0);
        f64(0x80154820, 1.0);
        // The slots start at rest: no frames left, current position equal to the target (240,
        // 120), scale 2, alpha 0 and a hidden node. A change seen later therefore comes from a
        // script word or from fields the test wrote itself.
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t s = kSlots + 36 * k;
            for (uint32_t o = 0; o < 36; o += 4) w32(s + o, 0);
            w16(s + 8, 240);
            w16(s + 10, 120);
            f32(s + 0x10, 240.0f);
            f32(s + 0x14, 120.0f);
            f32(s + 0x18, 2.0f);
            f32(s + 0x1C, 2.0f);
            attach(kSlotNodes + 220 * k, true);
        }
    }
    // Writes the words at kWords, closes them with the 0 end word and points the script word at
    // the first. Calling it again while slots move replaces the script but leaves the slot records
    // as they are.
    void script(std::initializer_list<uint32_t> words) {
        uint32_t at = kWords;
        for (uint32_t w : words) w32(at, w), at += 4;
        w32(at, 0);
        w32(kScript, kWords);
    }
    void frame() { call(func_800E9A18, {}); }
    float slot_f(int k, uint32_t o) const { return f32(kSlots + 36 * uint32_t(k) + o); }
    int frames_left(int k) const { return w8(kSlots + 36 * uint32_t(k) + 6); }

    // The slot is in bits 30-31, n from bit 24, half the x in bits 16-23, y in bits 8-15 and alpha
    // in bits 0-7. Nothing is masked, so an argument above 255 spills into the next field. move(0,
    // 1, 120, 60, 0) is 0x01783C00 and sends slot 0 to x 240, y 60.
    static uint32_t move(int slot, int n, int x2, int y, int alpha) {
        return uint32_t(slot) << 30 | uint32_t(n) << 24 | uint32_t(x2) << 16 | uint32_t(y) << 8 | uint32_t(alpha);
    }
    // Has n = 0 and a low byte of 0, which is what tells it from a move. The file number fills the
    // bits a move uses for x and y, so it must stay below 65536.
    static uint32_t picture(int slot, int file, bool offset = false) {
        return uint32_t(slot) << 30 | (offset ? 0x08000000u : 0u) | uint32_t(file) << 8;
    }
    // The param bit 0x400000 lies inside the number's field, where it equals 0x4000 before the
    // shift. Numbers must therefore stay below 16384 to keep the two apart.
    static uint32_t sound(int slot, int number, bool param) {
        return uint32_t(slot) << 30 | 0x38000000u | (param ? 0x400000u : 0u) | uint32_t(number) << 8;
    }
};

TEST_F(ScriptTest, MovesEaseToTheirTargetsAndTheScriptEndsOnAQuietFrame) {
    // n = 0 sets the targets at once and draws nothing; n = 2 lasts 5 frames.
    // (A move of n = 0 to alpha 0 would read as a picture word.)
    script({move(1, 0, 50, 60, 10), move(1, 2, 100, 80, 250) | 0x10000000});
    frame();
    // The x of 50 in the word is doubled to 100. Both words ran in this one frame: the first
    // landed at once and left slot 1 idle, so the second could start its 5 frames.
    EXPECT_EQ(slot_f(1, 0x10), 100.0f);
    EXPECT_EQ(frames_left(1), 5);
    EXPECT_TRUE(placed.empty()) << "a slot is drawn only while frames are left at the frame's start";
    EXPECT_EQ(w32(kScript), 0u) << "no slot moved in this frame and the end word is reached";
    std::vector<float> xs;
    for (int f = 0; f < 5; ++f) {
        frame();
        xs.push_back(slot_f(1, 0x10));
        // The first script has already ended, so a new one is installed while slot 1 is still
        // moving. Its sound is for idle slot 3 and runs in the next frame, after which the script
        // word rests on the end word at kWords + 4.
        if (f == 0) script({sound(3, 9, false)});
    }
    // A step is the remaining distance divided by the frames left: (200 - 100) / 5 = 20, then 80 /
    // 4 = 20, down to the exact target.
    EXPECT_EQ(xs, (std::vector<float>{120, 140, 160, 180, 200}));
    EXPECT_EQ(slot_f(1, 0x14), 80.0f);
    EXPECT_EQ(slot_f(1, 0x0C), 250.0f);
    EXPECT_EQ(slot_f(1, 0x18), 1.0f);
    ASSERT_EQ(placed.size(), 5u);
    // A fifth of the way from 4 to 1 is 3.4, although SetUp left the scale at 2: the zoom starts
    // from 4, not from the slot's current scale.
    EXPECT_EQ(placed[0].sx, float(4.0 + (1.0 - 4.0) / 5));
    // Alpha eases like the position: 10 + (250 - 10) / 5 = 58.
    EXPECT_EQ(placed[0].a, 58);
    EXPECT_FALSE(hidden(kSlotNodes + 220));
    EXPECT_EQ(w32(kScript), kWords + 4) << "the end word was reached while a slot still moved";
    frame();
    EXPECT_EQ(w32(kScript), 0u) << "cleared on the first frame without a moving slot";
    EXPECT_EQ(placed.size(), 5u);
}

TEST_F(ScriptTest, MoveToAlphaZeroHidesTheSlotOnItsLastFrame) {
    attach(kSlotNodes, false);
    f32(kSlots + 0x0C, 200.0f);
    // The move needs n = 1 because n = 0 with alpha 0 would be a picture word. The first frame
    // only reads it; the second lands on alpha 0 and hides the node instead of drawing it, so no
    // placement is recorded.
    script({move(0, 1, 120, 60, 0)});
    frame();
    frame();
    EXPECT_TRUE(hidden(kSlotNodes));
    EXPECT_TRUE(placed.empty());
}

TEST_F(ScriptTest, ALaterWordForAMovingSlotWaitsAndOneForAnIdleSlotRuns) {
    script({move(0, 1, 10, 10, 255), sound(2, 1024, true), move(2, 1, 20, 20, 255), move(0, 1, 30, 30, 255)});
    frame();
    EXPECT_EQ(sounds, std::vector<int32_t>{1024}) << "a sound and a move for an idle slot run in the same frame";
    EXPECT_EQ(calls_to(0x80024180).size(), 1u);
    EXPECT_EQ(calls_to(0x80024180)[0].a1, 30u);
    // Three words were taken, so the script word points at the fourth. Order is kept: a word that
    // has to wait also holds back whatever follows it.
    EXPECT_EQ(w32(kScript), kWords + 12) << "the word for slot 0 waits for its move";
    EXPECT_EQ(slot_f(0, 0x10), 240.0f) << "n = 1: not animated yet";
    frame();
    EXPECT_EQ(slot_f(0, 0x10), 20.0f) << "n = 1 lands in one frame";
    EXPECT_EQ(slot_f(2, 0x10), 40.0f);
    // The fourth word was read in this frame, once slot 0 had landed, and the script word now
    // points at the end word. It is not cleared yet because slots 0 and 2 moved in the frame.
    EXPECT_EQ(w32(kScript), kWords + 16);
}

TEST_F(ScriptTest, PictureForAShownSlotCostsOneFrame) {
    w16(kOffset, 7);
    w16(0x8003FDB0, 1);
    attach(kSlotNodes, false);
    // Slot 0 is shown and slot 1 is still hidden from SetUp. Only slot 0 costs a frame: it is
    // hidden first with the script word left in place, and the next frame loads 1200 + 7 for slot
    // 0 and a plain 1300 for slot 1.
    script({picture(0, 1200, true), picture(1, 1300)});
    frame();
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(hidden(kSlotNodes));
    EXPECT_EQ(w32(kScript), kWords);
    EXPECT_EQ(w16(0x8003FDB0), 1) << "the recolour switch is restored";
    frame();
    EXPECT_EQ(files, (std::vector<int32_t>{1207, 1300})) << "the offset is added only when the word asks";
}

TEST_F(ScriptTest, AScriptThatNeverWaitsIsEndedAfter256WordsWithOneLine) {
    // None of these words makes a slot move, so nothing in the script ends the frame. With 400
    // words the limit of 256 is reached long before the end of the list, and one sound per word
    // makes the count visible.
    std::vector<uint32_t> words(400, sound(0, 5, false));
    uint32_t at = kWords;
    for (uint32_t w : words) w32(at, w), at += 4;
    w32(kScript, kWords);
    frame();
    EXPECT_EQ(w32(kScript), 0u);
    EXPECT_EQ(sounds.size(), 256u);
    EXPECT_NE(run_stderr().find("element script"), std::string::npos);
}

TEST_F(ScriptTest, SlotLoopEntryContinuesFromItsSlot) {
    // Slots 0 and 2 move; entered at slot 2 the loop leaves slot 0 alone and
    // does for slot 2 what a whole frame does.
    for (int k : {0, 2}) {
        // With 2 frames left and a target x of 100, a slot at 240 steps to 170 and then to 100.
        // The target y still equals the current y, so only x and alpha change.
        const uint32_t s = kSlots + 36 * uint32_t(k);
        w8(s + 6, 2);
        w8(s + 7, 200);
        w16(s + 8, 100);
    }
    script({sound(1, 3, false)});
    reset_context();
    // The entry lies inside the slot loop, so it takes its state from registers: 16 holds the slot
    // index and 17 the number of slots found moving so far. They are set by hand in place of the
    // part of the loop that was skipped.
    reg(16, 2);
    reg(17, 1);
    ASSERT_TRUE(run(func_800E9A6C));
    EXPECT_EQ(frames_left(0), 2);
    EXPECT_EQ(frames_left(2), 1);
    EXPECT_EQ(slot_f(2, 0x10), 170.0f);
    EXPECT_EQ(sounds, std::vector<int32_t>{3});
    EXPECT_EQ(w32(kScript), kWords + 4) << "s1 counted a moving slot: the script is not ended";
    frame();
    EXPECT_EQ(slot_f(0, 0x10), 170.0f) << "the whole frame steps slot 0 the same way";
    EXPECT_EQ(slot_f(2, 0x10), 100.0f);
}

// ---- cues -------------------------------------------------------------------------

class CueTest : public PresentationTest {
protected:
    static constexpr uint32_t kRows = 0x80486000;
    void SetUp() override {
        PresentationTest::SetUp();
        // The cue box starts hidden, with three buffers of its own, the layout flag (0x8016C016)
        // on and -1 in the halfword that remembers the last value of cue 9.
        attach(0x80159B10, true);
        for (uint32_t k = 0; k < 3; ++k) w32(0x80159BEC + 4 * k, alloc(256));
        fake(0x8000F8D0);
        w16(0x8016C016, 1);
        w16(0x80159C8A, 0x0080);
        w16(0x8015B7D4, 0xFFFF);
    }
    // Cue c: values and durations.
    void rows(int c, std::initializer_list<int16_t> values, std::initializer_list<uint8_t> durations) {
        // Each cue owns 0x100 bytes, with values in the first half and durations in the second, so
        // a cue can have at most 64 values. The two pointer tables are 0x6C bytes apart, so c must
        // stay below 27 or the value pointer would land in the duration table.
        const uint32_t v = kRows + 0x100 * uint32_t(c), d = v + 0x80;
        w32(0x80151F7C + 4 * uint32_t(c), v);
        w32(0x80151FE8 + 4 * uint32_t(c), d);
        uint32_t at = v;
        for (int16_t x : values) w16(at, uint16_t(x)), at += 2;
        at = d;
        for (uint8_t x : durations) w8(at++, x);
    }
    int16_t slide() const { return int16_t(w16(0x80159C8E)); }
    void post(int c, int v) { call(func_800EF698, {uint32_t(c), uint32_t(v)}); }
    void box() { call(func_800EF3BC, {}); }
};

TEST_F(CueTest, BoxSlidesInStepsThroughItsRowsAndSlidesOut) {
    rows(4, {-80, -70, 0}, {3, 2, 0}); // selectors 4 and 9
    post(4, 0);
    EXPECT_EQ(int8_t(w8(0x80159C93)), 4);
    // The first row's value of -80, with its sign dropped.
    EXPECT_EQ(w16(0x80159C90), 80);
    std::vector<int> slides, selectors;
    for (int f = 0; f < 12; ++f) {
        box();
        slides.push_back(slide());
        selectors.push_back(int8_t(w8(0x80159C93)));
    }
    // Sliding in halves the distance to 128: 0, 64, 96, 112, 120. The rows last 3 + 2 = 5 frames,
    // and in the fifth the slide already turns and goes back by 20 a frame until it rests at 0.
    EXPECT_EQ(slides, (std::vector<int>{64, 96, 112, 120, 100, 80, 60, 40, 20, 0, 0, 0}));
    EXPECT_EQ(selectors, (std::vector<int>{4, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(w16(0x80159C90), 111);
    EXPECT_EQ(w16(0x80159C8A), 0x0080u);
    EXPECT_TRUE(hidden(0x80159B10));
    const size_t draws = calls_to(0x8000F8D0).size();
    box();
    EXPECT_EQ(calls_to(0x8000F8D0).size(), draws) << "idle: nothing drawn";
    // The picture slides in from the right edge.
    EXPECT_EQ(bits_to_float(calls_to(0x8000F8D0)[0].a2), 480.0f - 64.0f);
    // Picture entries are 8 bytes long and indexed by the selector, which is 4 in the first frame.
    EXPECT_EQ(calls_to(0x8000F8D0)[0].a1, 0x80159BF8u + 8 * 4);
}

TEST_F(CueTest, SlideApproachesHalfwayAndSnapsAt126) {
    // A duration of 100 outlasts the nine frames, so only the slide in is seen.
    rows(4, {-80, -1}, {100, 0});
    post(4, 0);
    std::vector<int> slides;
    for (int f = 0; f < 9; ++f) box(), slides.push_back(slide());
    // Halving in whole numbers takes 126 to 127 but would then stay there, since half of the
    // remaining 1 is 0. The snap is what makes the slide reach 128.
    EXPECT_EQ(slides, (std::vector<int>{64, 96, 112, 120, 124, 126, 127, 128, 128}));
}

TEST_F(CueTest, Cue9StartsItsScriptOncePerValueAndEndsWithoutLayout) {
    rows(9, {-80, 0}, {5, 0});
    // Cue 9 needs rows for 11 as well, because a value that is neither 0 nor at the limit is shown
    // with the rows of cue 11.
    rows(11, {-70, 0}, {5, 0});
    w8(0x8009FDC4, 1);
    w8(0x8015201C + 1, 5); // limit 5 for this setting
    post(9, 3);
    EXPECT_EQ(w32(0x8015D780), 0x801517F4u);
    EXPECT_EQ(int16_t(w16(0x8015D784)), 8);
    EXPECT_EQ(int8_t(w8(0x80159C92)), 11);
    // The script word is cleared and a marker of 7 is stored, so a second start would show in
    // either place.
    w32(0x8015D780, 0);
    w16(0x8015B7D0, 7);
    post(9, 3);
    EXPECT_EQ(w32(0x8015D780), 0u) << "the same value starts no second script";
    EXPECT_EQ(w16(0x8015B7D0), 7);
    EXPECT_EQ(int8_t(w8(0x80159C92)), 11);
    // Value 0 forgets the remembered value and goes back to the rows of cue 9, so a later value
    // counts as new again.
    post(9, 0);
    EXPECT_EQ(int16_t(w16(0x8015B7D4)), -1);
    EXPECT_EQ(int8_t(w8(0x80159C92)), 9);
    post(9, 6);
    EXPECT_EQ(w32(0x8015D780), 0x8015183Cu) << "at or above the limit";
    EXPECT_EQ(w16(0x8015B7D0), 0);

    w16(0x8016C016, 0);
    post(4, 0);
    EXPECT_EQ(w8(0x80159C92), 0) << "without the layout every post ends the cue";
    EXPECT_EQ(w8(0x80159C8C), 120);
}

// ---- count, banners, event flags -------------------------------------------------------

class CountTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        record_placements();
        fake(0x800EF698);
        for (uint32_t a : {0x8015A148u, 0x8015A228u, 0x8015A448u, 0x8015A600u, 0x8015A524u, 0x8015A6DCu}) attach(a);
        // Three x positions: 100 for the tens digit, 130 for the ones digit beside it and 115 for
        // a digit standing alone. index() reads which of these, 0 to 2, a digit was given.
        w16(0x80151C00, 100);
        w16(0x80151C02, 130);
        w16(0x80151C04, 115);
        // With -1 as the last digits nothing matches, so the first count has to place what it
        // shows.
        w16(0x8015AFE8, 0xFFFF);
        w16(0x8015AFEA, 0xFFFF);
    }
    void count(int c) { call(func_800EEF44, {uint32_t(c)}); }
    int16_t index(bool tens) const { return int16_t(w16(tens ? 0x8015AFE4 : 0x8015AFE6)); }
};

TEST_F(CountTest, DigitsTakeTheirPositions) {
    count(7);
    EXPECT_TRUE(hidden(0x8015A448));
    EXPECT_FALSE(hidden(0x8015A524));
    EXPECT_EQ(index(false), 2);
    EXPECT_EQ(placed.back().x, 115);
    count(12);
    EXPECT_EQ(index(true), 0);
    EXPECT_EQ(index(false), 1);
    EXPECT_FALSE(hidden(0x8015A448));

    count(9);
    EXPECT_EQ(index(false), 2);
    count(10);
    EXPECT_EQ(index(false), 1) << "the ones digit changed";
    count(2);
    placed.clear();
    // The tens digit is still the 1 remembered from count 10, as count 2 has none of its own, and
    // the ones digit is still 2. Nothing is placed again, so the 2 stays at the position for a
    // single digit.
    count(12);
    EXPECT_EQ(index(false), 2) << "an unchanged ones digit keeps its place";
    EXPECT_TRUE(placed.empty()) << "neither digit changed";
    // Six counts were shown and each posted a cue, including the last one, which placed no digit.
    EXPECT_EQ(calls_to(0x800EF698).size(), 6u);
    EXPECT_EQ(calls_to(0x800EF698)[0].a0, 6u);
}

TEST_F(CountTest, EndBelowTheLimitHidesTheDigits) {
    w8(0x800A4050, 2); // limit 20
    count(12);
    call(func_800EEE7C, {});
    EXPECT_TRUE(hidden(0x8015A448));
    EXPECT_TRUE(hidden(0x8015A524));
    EXPECT_EQ(int16_t(w16(0x8015AFEA)), -1);
    count(20);
    call(func_800EEE7C, {});
    EXPECT_FALSE(hidden(0x8015A524)) << "at the limit the digits keep their last frame";
    EXPECT_EQ(w16(0x8015AFE2), 0);
}

TEST_F(CountTest, EventFlagsTakeTheFirstMatchInPriorityOrder) {
    struct Case {
        uint32_t flags;
        int request, timer, cue;
    };
    // Each row but the last two joins a flag with the next lower one, so together they fix the
    // whole order: 0x4000, 0x10000, 0x20000, 0x800, 0x2000, 0x1000, 0x8000. A cue of -1 stands for
    // no post at all.
    const Case cases[] = {{0x4000 | 0xD0000 | 0x8000, 4, 30, 10}, {0x10000 | 0x20000, 2, 30, 7}, {0x20000 | 0x800, 5, 30, 7},
                          {0x800 | 0x2000, 6, 0, 10},             {0x2000 | 0x1000, 0, 30, 3},  {0x1000 | 0x8000, 1, 30, 5},
                          {0x8000, 3, 30, 10},                    {0x1, 0xFFFF, 30, -1}};
    for (const Case& c : cases) {
        w16(0x8015AFEC, 0xFFFF);
        calls.clear();
        call(func_800EF294, {c.flags});
        EXPECT_EQ(w16(0x8015AFEC), uint16_t(c.request)) << std::hex << c.flags;
        EXPECT_EQ(w16(0x8015AFEE), uint16_t(c.timer)) << std::hex << c.flags;
        const auto cues = calls_to(0x800EF698);
        EXPECT_EQ(cues.empty() ? -1 : int(cues[0].a0), c.cue) << std::hex << c.flags;
    }
}

TEST_F(CountTest, RequestSixIsServedAtTheNextFrameAndOthersWait30) {
    fake(0x800EA370, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    for (uint32_t k = 0; k < 7; ++k) w32(0x80151B9C + 4 * k, 0x80490000 + k);
    call(func_800EF294, {0x800});
    call(func_800EE954, {});
    EXPECT_EQ(w32(0x8015D780), 0x80490006u);
    w32(0x8015D780, 0);
    call(func_800EF294, {0x1000});
    // The timer of 30 is counted down over 30 calls, and the script starts on the 31st.
    for (int f = 0; f < 30; ++f) call(func_800EE954, {});
    EXPECT_EQ(w32(0x8015D780), 0u);
    call(func_800EE954, {});
    EXPECT_EQ(w32(0x8015D780), 0x80490001u);
    w32(0x8015D780, 0x80491111);
    call(func_800EF294, {0x800});
    call(func_800EE954, {});
    EXPECT_EQ(w32(0x8015D780), 0x80491111u) << "a request made while a script runs is dropped";
    EXPECT_EQ(w16(0x8015AFEC), 0xFFFF);
}

// ---- clock ---------------------------------------------------------------------------

class ClockTest : public PresentationTest {
protected:
    std::vector<uint32_t> drawn; // picture entries drawn, in node order
    void SetUp() override {
        PresentationTest::SetUp();
        for (uint32_t k = 0; k < 5; ++k) attach(0x80159CA0 + 220 * k, true);
        // Turns the address of a drawn 8-byte picture entry back into its index: 0 to 9 for the
        // digits and 10 for the separator.
        fake(0x8000F8D0, [this](uint8_t*, zarnet_context* c) { drawn.push_back((U32(c->r5) - 0x8015A0F0) / 8); });
        w32(0x800A44D8, 0x10000); // no triggers
    }
    std::vector<uint32_t> show(int seconds, int minutes) {
        drawn.clear();
        call(func_800EE37C, {uint32_t(seconds), uint32_t(minutes)});
        return drawn;
    }
};

TEST_F(ClockTest, ShowsMinutesSeparatorAndSecondsAndRedrawsOnlyChanges) {
    // The arguments are seconds first, then minutes. Minutes above 60 are cut to 60 and the
    // seconds are then dropped, whatever they were.
    EXPECT_EQ(show(30, 75), (std::vector<uint32_t>{6, 0, 10, 0, 0})) << "75:30 shows 60:00";
    EXPECT_FALSE(hidden(0x80159CA0 + 220 * 4));
    EXPECT_TRUE(show(30, 75).empty());
    // From 60:00 to 12:05 the separator and the tens of the seconds stay the same, so three of the
    // five nodes are drawn.
    EXPECT_EQ(show(5, 12), (std::vector<uint32_t>{1, 2, 5}));
    // 110 / 10 would give 11, which is not a digit, so 9 is shown; the ones digit is 110 % 10 = 0.
    EXPECT_EQ(show(110, 12), (std::vector<uint32_t>{9, 0})) << "seconds of 110: the tens digit is clamped";
    EXPECT_EQ(show(-7, -3), (std::vector<uint32_t>{0, 0, 0})) << "negative values show 0";
}

TEST_F(ClockTest, TriggersFireWhenMinuteAndSecondMatch) {
    w32(0x800A44D8, 0);
    w8(0x8009C1C0, 0);
    const uint32_t pictures = 0x80487000, minutes = 0x80487100, seconds = 0x80487200;
    w32(0x80151CB0, pictures);
    w32(0x80151D94, minutes);
    w32(0x80151E00, seconds);
    w8(0x80151CF0, 2);
    // Two triggers in the order a falling clock meets them: picture 3 at 5:20 and picture 7 at
    // 4:00. The three lists run in parallel and share one index.
    w8(pictures, 3), w8(pictures + 1, 7);
    w8(minutes, 5), w8(minutes + 1, 4);
    w8(seconds, 20), w8(seconds + 1, 0);
    w16(0x8015B7CC, 0xFFFF);
    show(21, 5);
    EXPECT_EQ(int16_t(w16(0x8015B7CC)), -1) << "the second does not match yet";
    show(20, 5);
    EXPECT_EQ(w16(0x8015B7CC), 3);
    show(0, 4);
    EXPECT_EQ(w16(0x8015B7CC), 7);
    EXPECT_EQ(w8(0x80152030), 10) << "the set's count parks the index at 10";
}

TEST_F(ClockTest, ZeroStartsTheOpeningScriptOnce) {
    w16(0x8015B7D2, 0);
    // This is the halfword that remembers the last value of cue 9. It must not hold 0 here, or the
    // opening script would count as already started.
    w16(0x8015B7D4, 0xFFFF);
    show(0, 0);
    EXPECT_EQ(w32(0x8015D780), 0x801517A0u);
    EXPECT_EQ(w16(0x8015B7D0), 0);
    w32(0x8015D780, 0);
    show(0, 0);
    EXPECT_EQ(w32(0x8015D780), 0u) << "the cue-9 script word is 0 now";
}

// ---- the on-screen update -----------------------------------------------------------

TEST_F(PresentationTest, OpeningEndsWhenTheScriptLeavesTheOpeningAndPanelsFollow) {
    // The parts called by the update are replaced by recorders, so the test sees which ones a
    // frame chooses. The script frame is one of them, so the script word moves only when the test
    // writes it.
    for (uint32_t vram : {0x800EF3BCu, 0x800EE954u, 0x800ED020u, 0x800EE284u, 0x800EE2D8u, 0x800E9A18u}) fake(vram);
    attach(0x8015C870, false);
    w16(0x8015D788, 2);
    w32(0x8015D780, 0x801517A0);
    w16(0x8015B7D0, 0);
    w16(0x8016C014, 1);
    call(func_800EC684, {0});
    EXPECT_EQ(w16(0x8015B7D0), 1);
    EXPECT_EQ(calls_to(0x800EE2D8).size(), 1u) << "panels stay hidden during the opening";
    // A script word that no longer points into the opening script is the sign that the opening is
    // over.
    w32(0x8015D780, 0);
    call(func_800EC684, {0});
    EXPECT_EQ(int16_t(w16(0x8015B7D0)), -1);
    EXPECT_EQ(w16(0x8016C014), 0);
    EXPECT_EQ(w16(0x8016C018), 1);
    call(func_800EC684, {0});
    EXPECT_EQ(calls_to(0x800ED020).size(), 2u) << "from the frame the opening ended";
    call(func_800EC684, {1});
    EXPECT_EQ(calls_to(0x800EE284).size(), 1u) << "another mode shows the bases and bars";
    EXPECT_EQ(calls_to(0x800EF3BC).size(), 3u) << "the cue box runs in mode 0 with fewer than 3";
    EXPECT_TRUE(hidden(0x8015C870));
}

TEST_F(PresentationTest, BlinkingElementShows12Of16FramesWithPlainScreen) {
    for (uint32_t vram : {0x800EF3BCu, 0x800EE954u, 0x800EE2D8u, 0x800E9A18u}) fake(vram);
    attach(0x8015C870, false);
    attach(0x80159CA0, false);
    w32(0x800980A0, 0x8000);
    std::string shown;
    for (int f = 0; f < 16; ++f) {
        call(func_800EC684, {1});
        shown += hidden(0x8015C870) ? '.' : '#';
    }
    // Hidden for the first 4 frames of the 16, then shown for 12.
    EXPECT_EQ(shown, "....############");
    EXPECT_TRUE(hidden(0x80159CA0)) << "the clock hides with the plain screen";
}

TEST_F(PresentationTest, ReleaseFreesEachPictureRecordAndBufferOnce) {
    std::map<uint32_t, int> nodes, entries, images;
    fake(0x8000FE60, [&](uint8_t*, zarnet_context* c) { ++nodes[U32(c->r4)]; });
    fake(0x8000FF9C, [&](uint8_t*, zarnet_context* c) { ++entries[U32(c->r4)]; });
    fake(0x8000FEB0, [&](uint8_t*, zarnet_context* c) { ++images[U32(c->r4)]; });
    w32(0x80159BEC, 0x80470000);
    w32(0x80159BF4, 0x80470800); // the middle buffer was never given
    w32(0x8015D780, 0x80471000);
    for (uint32_t k = 0; k < 4; ++k) attach(0x8015D2B0 + 220 * k, false);
    w32(0x800A44D8, 0x10000);
    call(func_800EC85C, {});
    EXPECT_EQ(nodes.size(), 6u) << "five clock nodes and the cue box";
    // The maps are keyed by address, so these sizes count different records. The loops below then
    // check how often each one was released.
    EXPECT_EQ(entries.size(), 11u + 18 + 20 + 4 + 2 + 20 + 3 + 2 + 32);
    EXPECT_EQ(images.size(), 6u + 40 + 30 + 4 + 24 + 1 + 4);
    for (const auto& [at, n] : nodes) EXPECT_EQ(n, 1) << std::hex << at;
    for (const auto& [at, n] : entries) EXPECT_EQ(n, 1) << std::hex << at;
    // The image at 0x8015C950 is the exception: it is released four times but counts once in the
    // size above.
    for (const auto& [at, n] : images) EXPECT_EQ(n, at == 0x8015C950 ? 4 : 1) << std::hex << at;
    // The empty middle pointer is skipped, and the address in the script word is not among the
    // freed ones: that word is only cleared.
    EXPECT_EQ(frees, (std::vector<uint32_t>{0x80470000, 0x80470800}));
    EXPECT_EQ(w32(0x80159BEC), 0u);
    EXPECT_EQ(w32(0x8015D780), 0u);
    EXPECT_TRUE(hidden(0x8015D2B0 + 220 * 3));
}

} // namespace
} // namespace presentation_test
