// The announcement screens of the first front-end scene: the set-up by
// mode, each screen's timeline at its boundary frames, the mode-9
// presentation's press handling and list, the table screen and the
// appearance block of a presented entry.
#include "first_scene_fixture.hpp"

// Each test writes the scene's state words straight into simulated memory, runs one routine, and
// reads back the words it left and the calls it made. Faked routines record their arguments and
// hand back values the test controls, while text drawing at 0x800E9B68 is spied on so that drawn
// texts can be listed in order. The mode, the frame count and the pressed buttons stay in memory
// between steps, so the order of writes and steps inside a test matters.
GAME_DECL(8011FB4C);
GAME_DECL(80120614);
GAME_DECL(801201B4);
GAME_DECL(8011F280);
GAME_DECL(8011F60C);
GAME_DECL(8011F16C);

namespace {

using namespace first_scene_test;

constexpr uint32_t kScreenText = 0x8012C464, kBusy = 0x80119264, kEntries = 0x80118A70;
constexpr uint32_t kEntryRows = 0x80105888;
constexpr uint32_t kFarArea = 0x80380000;

// Holds the answers that the faked transition and voice queries give, plus the voices started so
// far. A test changes these members between steps, and the fakes read them at call time.
class Announce : public FirstSceneTest {
protected:
    // Returned by the faked 0x800F3594 when its first argument is negative; non-zero stands for a
    // transition still running.
    int32_t transition = 0;
    bool voice_playing = false;
    std::vector<uint32_t> voices;

    void SetUp() override {
        FirstSceneTest::SetUp();
        for (uint32_t k = 0; k < 4; ++k) {
            // Distinct values per participant, so a model word of 100 can be traced to participant
            // 0.
            w32(fs::kParticipants + 4 * k, 100 + k);
            w32(fs::kCompanions + 4 * k, 4 + k);
        }
        // One routine serves two uses: a negative first argument asks about the transition,
        // another value starts a view and gets 0. Both uses are recorded, so a count from calls_to
        // includes the queries.
        fake(0x800F3594, [this](uint8_t*, zarnet_context* c) {
            c->r2 = zarnet_sext32(int32_t(U32(c->r4)) < 0 ? uint32_t(transition) : 0);
        });
        fake(0x800169C8, [this](uint8_t*, zarnet_context* c) {
            // A negative number asks what is playing and gets 3 or -1; other numbers are start
            // requests and are kept in order.
            if (int32_t(U32(c->r4)) < 0) {
                c->r2 = voice_playing ? 3 : zarnet_sext32(0xFFFFFFFF);
            } else {
                voices.push_back(U32(c->r4));
            }
        });
        // Text lookups answer an address that names the number.
        for (uint32_t v : {0x800EA304u, 0x800F6ADCu, 0x800EA4A4u, 0x800EA744u, 0x80009A7Cu}) {
            // The address mixes bits 16 to 19 of the lookup routine with the number: 0x800F6ADC
            // asked for 13 gives 0x806F000D. The three lookups at 0x800EAxxx share 0xE0000, so
            // their results cannot be told apart.
            fake(v, [v](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0x80600000 + (v & 0xF0000) + U32(c->r4)); });
        }
        for (uint32_t v : {0x80015EAC, 0x800E6E18u, 0x800F04D8u, 0x800F9564u, 0x8011F280u}) fake(v);
        // Drops whatever the base set-up recorded, so the tests count from zero.
        spied[0x800E9B68].clear();
        calls.clear();
    }
    int32_t word(uint32_t a, uint32_t i = 0) const { return int32_t(w32(a + 4 * i)); }
    // The steps tested here do not advance this count themselves, so a test picks the exact frame
    // of each step.
    void at_frame(int32_t t) { w32(fs::kStateFrames, uint32_t(t)); }
    // One step of the screen; v0 and the texts it drew.
    int32_t screen_step(std::vector<uint32_t>* texts = nullptr) {
        // Cleared before the step, so the spied texts afterwards belong to this step alone.
        spied[0x800E9B68].clear();
        const int32_t r = call(func_80120614, {});
        EXPECT_EQ(reg(29), kStackTop);
        if (texts) {
            texts->clear();
            for (const auto& s : spied_calls(0x800E9B68)) texts->push_back(s.a[0]);
        }
        return r;
    }
};

TEST_F(Announce, SetUpByMode) {
    struct Case {
        int32_t mode;
        uint32_t n;
        int32_t music, band, style;
        std::pair<uint32_t, uint32_t> view; // {0, 0}: none
    };
    w8(fs::kMatchSetup, 3);
    // -1 means no costume choice, which lets mode 0 open its ordinary view {2, 36}; the end of the
    // test sets 2 to take the other path.
    w32(fs::kCostumeChoice, uint32_t(-1));
    w16(0x800A4172, 5);
    // Index 6 pairs with the mode 5 case whose n is 6. Record 7 is not written, so n = 7 shows the
    // other outcome, with music 30 and a sound bank call.
    w32(0x80105A80 + 4 * 6, 0x35); // record 6: class 0x30
    const Case cases[] = {
        {0, 0, 17, 511, 7, {2, 36}},  {1, 0, 0, 0, 3, {0, 0}},     {2, 2, 0, 511, 7, {2, 36}},
        {2, 1, 17, 511, 7, {36, 14}}, {3, 0, 30, 0, 7, {2, 4}},    {4, 0, 30, 0, 7, {2, 13}},
        {5, 6, 0, 0, 7, {2, 4}},      {5, 7, 30, 0, 7, {2, 4}},    {6, 33, 17, 511, 7, {2, 37}},
        {7, 0, 0, 0, 7, {2, 13}},     {12, 0, 0, 0, 3, {0, 0}},
    };
    for (const Case& c : cases) {
        w32(fs::kAnnounceMode, uint32_t(c.mode));
        w32(fs::kNextState, c.n);
        w32(kScreenText, 99);
        calls.clear();
        call(func_8011FB4C, {});
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(word(fs::kMusicWord), c.music) << c.mode << " " << c.n;
        EXPECT_EQ(word(fs::kBandOverlay), c.band) << c.mode;
        EXPECT_EQ(word(fs::kPageStyle), c.style) << c.mode;
        std::vector<std::pair<uint32_t, uint32_t>> views;
        for (const auto& v : calls_to(0x800F3594)) views.push_back({v.a0, v.a1});
        if (c.view.first == 0) {
            EXPECT_TRUE(views.empty()) << c.mode;
        } else {
            ASSERT_EQ(views.size(), 1u) << c.mode;
            EXPECT_EQ(views[0], c.view) << c.mode;
        }
        // Style C (mode 5 with a known class) keeps the sound bank as it is.
        EXPECT_EQ(calls_to(0x80015EAC).size(), (c.mode == 5 && c.n == 6) ? 0u : 1u) << c.mode;
    }
    EXPECT_EQ(word(fs::kPartnerFlag), 0); // mode 2 with five rows
    w32(fs::kAnnounceMode, 5);
    w32(fs::kNextState, 6);
    call(func_8011FB4C, {});
    EXPECT_EQ(word(kScreenText), 62713);
    w32(fs::kAnnounceMode, 6);
    w32(fs::kNextState, 49);
    call(func_8011FB4C, {});
    EXPECT_EQ(word(kScreenText), 6656);
    EXPECT_EQ(word(kEntries), 61915);
    EXPECT_EQ(word(0x801190E8), 3);

    // Mode 0 with a costume choice hands the view to the fan edition's code.
    w32(fs::kFarWork, kFarArea);
    // The routine is reached at an offset from the address stored in kFarWork, here 0x80380000 -
    // 0x3760 = 0x8037C8A0, so the fake has to sit exactly there.
    fake(kFarArea - 0x3760);
    w32(fs::kCostumeChoice, 2);
    w32(fs::kAnnounceMode, 0);
    calls.clear();
    call(func_8011FB4C, {});
    EXPECT_EQ(calls_to(kFarArea - 0x3760).size(), 1u);
    EXPECT_TRUE(calls_to(0x800F3594).empty());
}

TEST_F(Announce, ModeThreeTextsAtTheirBoundaryFrames) {
    w32(fs::kAnnounceMode, 3);
    w16(0x8012C4D8 + 0x1C, 11);
    w8(0x8012C4D8 + 0x1E, 12);
    w8(0x8012C4D8 + 0x1F, 13);
    struct Case {
        int32_t t;
        size_t texts;
        int32_t done;
    };
    // Frames come in pairs around each change: the first text appears at 160, the fourth and fifth
    // together at 208, and all vanish at 540. The screen then stays empty for ten frames before it
    // reports done at 550.
    const Case cases[] = {{159, 0, 0}, {160, 1, 0}, {175, 1, 0}, {176, 2, 0}, {192, 3, 0},
                          {208, 5, 0}, {539, 5, 0}, {540, 0, 0}, {549, 0, 0}, {550, 0, 1}};
    for (const Case& c : cases) {
        at_frame(c.t);
        std::vector<uint32_t> texts;
        EXPECT_EQ(screen_step(&texts), c.done) << c.t;
        EXPECT_EQ(texts.size(), c.texts) << c.t;
    }
    at_frame(208);
    std::vector<uint32_t> texts;
    screen_step(&texts);
    // The lookup bits show which routine supplied each text. The third is the record's own
    // address, drawn directly as a string.
    EXPECT_EQ(texts, (std::vector<uint32_t>{0x80600000 + 0xE0000 + 11, 0x80600000 + 0xF0000 + 13, 0x8012C4D8,
                                            0x80600000 + 0xE0000 + 12, 62505}));
    EXPECT_EQ(spied_calls(0x800E9B68)[2].stack, (std::vector<int32_t>{7170}));
    // The voices: 0 from frame 32, then 3 once it has ended.
    voices.clear();
    // The steps above ran well past frame 32, so the view step and the recorded voices start over
    // here.
    w32(fs::kViewStep, 0);
    at_frame(31);
    voice_playing = true;
    screen_step();
    at_frame(32);
    screen_step();
    screen_step();
    voice_playing = false;
    screen_step();
    screen_step();
    // Five steps give two starts: none at 31, voice 0 on the first step at 32, none while it
    // plays, voice 3 once it has ended, and no repeat on the last step.
    EXPECT_EQ(voices, (std::vector<uint32_t>{0, 3}));
}

TEST_F(Announce, ScreensThatFinishAtOnceOrOnAPress) {
    for (int32_t mode : {1, 10, 40}) {
        w32(fs::kAnnounceMode, uint32_t(mode));
        EXPECT_EQ(screen_step(), 1) << mode;
    }
    w32(fs::kAnnounceMode, 6);
    w32(kScreenText, 0x1800);
    EXPECT_EQ(screen_step(), 0);
    EXPECT_EQ(word(fs::kModelWords), 100);
    EXPECT_EQ(word(fs::kDisplayWords), 0x1800 | 0);
    EXPECT_EQ(spied_calls(0x800E9B68)[0].a[3], 0x8430u); // the flag's variant
    w16(fs::kPressedButtons, 0x4000);
    EXPECT_EQ(screen_step(), 1);
    // The test leaves the press from mode 6 in place, yet mode 7 still returns 0 at frame 255:
    // this screen ends by its frame count.
    w32(fs::kAnnounceMode, 7);
    at_frame(255);
    EXPECT_EQ(screen_step(), 0);
    at_frame(256);
    EXPECT_EQ(screen_step(), 1);
}

TEST_F(Announce, ModeNineIgnoresPressesBefore200AndHoldsThere) {
    // The list routine has its own test below; here its arguments are enough.
    fake(0x8011F60C);
    w32(fs::kAnnounceMode, 9);
    w32(kBusy, 1);
    w32(kEntries, 500);
    w32(kEntries + 4, 0);
    w16(fs::kPressedButtons, 0x1000);
    for (int32_t t : {50, 150, 199}) {
        at_frame(t);
        EXPECT_EQ(screen_step(), 0);
        EXPECT_EQ(word(fs::kStateFrames), t) << t;
        EXPECT_EQ(word(kBusy), 1);
    }
    w16(fs::kPressedButtons, 0);
    // Without a press, a count past 200 is pulled back to 200, so the screen waits there.
    at_frame(260);
    screen_step();
    EXPECT_EQ(word(fs::kStateFrames), 200);
    EXPECT_EQ(word(fs::kMusicWord), 15);
    // The same kind of press that was ignored up to 199 now counts: the frame jumps from 200 to
    // 300 and the busy word goes from 1 to -1.
    w16(fs::kPressedButtons, 0x8000);
    screen_step();
    EXPECT_EQ(word(fs::kStateFrames), 300);
    EXPECT_EQ(word(kBusy), -1);
    EXPECT_EQ(word(fs::kModelWords), 500);
    EXPECT_EQ(word(fs::kModelWords, 1), -13);
    at_frame(330);
    // Cleared so that the single list call and the single sound bank call are known to come from
    // the step at frame 330.
    calls.clear();
    screen_step();
    EXPECT_EQ(word(kBusy), 0);
    ASSERT_EQ(calls_to(0x8011F60C).size(), 1u);
    EXPECT_EQ(calls_to(0x8011F60C)[0].a0, 0u);
    EXPECT_EQ(calls_to(0x8011F60C)[0].a1, 2u);
    EXPECT_EQ(calls_to(0x80015EAC).size(), 1u);
}

TEST_F(Announce, AListEntryScrollsUpAndStartsAgain) {
    w8(fs::kAnnounceQueue, 3);
    w16(kEntryRows + 8 * 3, 62526);
    w32(fs::kCurrentSlot, 2); // two lines
    fake(0x800FF318, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0x80700000 + U32(c->r5)); });
    w32(fs::kPartnerFlag, uint32_t(-80));
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> frames; // (line text, y) per frame
    for (int i = 0; i < 170; ++i) {
        spied[0x800E9B68].clear();
        call(func_8011F60C, {0, 2});
        std::vector<std::pair<uint32_t, uint32_t>> lines;
        for (const auto& s : spied_calls(0x800E9B68)) {
            // Lines of the entry are drawn at x = 160; this filter leaves out texts placed
            // elsewhere.
            if (s.a[1] == 160) lines.push_back({s.a[0], s.a[2]});
        }
        frames.push_back(lines);
    }
    // Counter -80 .. -72: nothing; -71: line 0 in the bottom row.
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(frames[size_t(i)].empty()) << i;
    // Call i sees counter -80 + i, so index 9 is counter -71. The bottom row is row 8, at y = 40 +
    // 14 * 8 = 152.
    EXPECT_EQ(frames[9], (std::vector<std::pair<uint32_t, uint32_t>>{{0x80700000, 40 + 14 * 8}}));
    // Counter -56: line 0 in row 7, line 1 in row 8.
    EXPECT_EQ(frames[24], (std::vector<std::pair<uint32_t, uint32_t>>{{0x80700000, 40 + 14 * 7}, {0x80700001, 40 + 14 * 8}}));
    // Past 8 x 2 + 64 = 80 the counter returns to -80.
    EXPECT_EQ(word(fs::kPartnerFlag), -80 + (170 - 161));
}

TEST_F(Announce, ATableOfFiveRowsAlternatesFigureZero) {
    w32(fs::kNextState, 1);
    w16(0x800A4170, 5);
    w8(0x8012B253 + 5, 0);
    for (uint32_t i = 0; i < 5; ++i) {
        w16(0x800A41C0 + 12 * i, uint16_t(200 + i));
        w8(0x800A41C0 + 12 * i + 2, uint8_t(i));
        // The sign of this byte sets the style of the row's name: 0 gives 0x802, -20 gives 0x102
        // and 20 gives 2, as the style list below expects.
        w8(0x8012B25C + 3 * i, uint8_t(int8_t(i == 0 ? 0 : i % 2 ? -20 : 20)));
        w8(0x8012B25C + 3 * i + 2, uint8_t(50 + i));
    }
    at_frame(20);
    w32(fs::kPartnerFlag, 1);
    calls.clear();
    call(func_801201B4, {}); // no transition running: the flag turns to 0
    EXPECT_EQ(word(fs::kPartnerFlag), 0);
    // Two calls because the fake records the transition query as well as the start of the view.
    ASSERT_EQ(calls_to(0x800F3594).size(), 2u);
    EXPECT_EQ(calls_to(0x800F3594)[1].a1, 14u);
    EXPECT_EQ(word(fs::kModelWords), 200); // row 0
    EXPECT_EQ(word(fs::kStartPlaces), 50);
    for (uint32_t f = 1; f < 4; ++f) EXPECT_EQ(word(fs::kModelWords, f), int32_t(200 + f));
    EXPECT_EQ(word(fs::kMotionWords, 1), 8040);
    // Five rows share four figures, so figure 0 switches between rows 0 and 4 while figures 1 to 3
    // keep their own rows.
    call(func_801201B4, {});
    EXPECT_EQ(word(fs::kPartnerFlag), 1);
    EXPECT_EQ(word(fs::kModelWords), 204); // row 4
    EXPECT_EQ(word(fs::kStartPlaces), 54);
    // With a transition running the flag must hold its value, so figure 0 does not change row in
    // the middle of it.
    transition = 1;
    call(func_801201B4, {});
    EXPECT_EQ(word(fs::kPartnerFlag), 1);
    // Every row's name shows, with the style by side.
    std::vector<int32_t> styles;
    for (const auto& s : spied_calls(0x800E9B68)) {
        if (s.a[3] == 0x30) styles.push_back(s.stack[0]);
    }
    ASSERT_GE(styles.size(), 5u);
    // The spy has gathered names from all three calls, so the last five entries are those of the
    // latest one.
    EXPECT_EQ(std::vector<int32_t>(styles.end() - 5, styles.end()), (std::vector<int32_t>{0x802, 0x102, 2, 0x102, 2}));

    // Three rows: the figures follow every second frame.
    w16(0x800A4170, 3);
    // Zeroed so that a figure filled by this call differs from one left over: at frame 2 figures 0
    // and 1 are set, and figure 2 is still 0.
    for (uint32_t f = 0; f < 4; ++f) w32(fs::kModelWords + 4 * f, 0);
    at_frame(2);
    call(func_801201B4, {});
    EXPECT_EQ(word(fs::kModelWords), 200);
    EXPECT_EQ(word(fs::kModelWords, 1), 201);
    EXPECT_EQ(word(fs::kModelWords, 2), 0);
}

TEST_F(Announce, AnUnnamedEntrysBlockTakesTheUnlockedItems) {
    fake(0x800FD1D8, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(kRecords + 788 * U32(c->r4)); });
    // Items 2, 7 and 19 answer non-zero and the rest 0. 0x105 does not fit a byte, which tests how
    // the value is stored.
    fake(0x800FD5F0, [](uint8_t*, zarnet_context* c) {
        const uint32_t j = U32(c->r4);
        c->r2 = zarnet_sext32(j == 2 ? 0x105 : j == 7 ? 0x09 : j == 19 ? 0xFE : 0);
    });
    // The block lies 0x2AE bytes into record 1, the index passed as the first argument; records
    // are 788 bytes apart.
    const uint32_t block = kRecords + 788 + 0x2AE;
    EXPECT_EQ(call(func_8011F16C, {1, uint32_t(-1), 4}), -2);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(w8(block), 0);
    EXPECT_EQ(w8(block + 1), 0x20);
    // Item j goes to offset 3 * j as its low byte: 0x105 is stored as 0x05, and the next byte
    // stays 0, so the high part does not spill over.
    EXPECT_EQ(w8(block + 3 * 2), 0x05);
    EXPECT_EQ(w8(block + 3 * 2 + 1), 0);
    EXPECT_EQ(w8(block + 3 * 7), 0x09);
    EXPECT_EQ(w8(block + 0x0B), 1);
    EXPECT_EQ(w8(block + 0x13), 0);
    EXPECT_EQ(w8(block + 0x14), 0);
    EXPECT_EQ(w8(block + 0x16), 0);
    EXPECT_EQ(w8(block + 0x10), 0x20);
}

} // namespace
