// The first front-end scene's state routine and page entry: the attract
// pages in order, the page search by game mode, the introduction with its
// voices, the record display, the announcement hand-over and the entries
// that the fan edition's code uses on the routines' frames.
#include "first_scene_fixture.hpp"
#include "game_code/ovl_b_frames.hpp"

GAME_DECL(801211A0);
GAME_DECL(801210C4);
GAME_DECL(801224C4);
GAME_DECL(8011E738);
GAME_DECL(8011EB80);
GAME_DECL(80120F4C);
GAME_DECL(80120F84);
GAME_DECL(80120F90);
GAME_DECL(801210B0);

namespace {

using namespace first_scene_test;
namespace frames = game_code::ovl_b_frames;

constexpr uint32_t kSlotControllers = 0x800A24B0;
constexpr uint32_t kMusicLengths = 0x8002BBF0;
constexpr uint32_t kControllerRecords = 0x8009B150;
constexpr uint32_t kSelection = 0x8009D5DC;
constexpr uint32_t kHook = 0x80089028;
constexpr uint32_t kHookRoutine = 0x80390000;

class States : public FirstSceneTest {
protected:
    std::vector<uint32_t> draws; // scripted random draws, then 0
    size_t drawn = 0;
    int32_t transition = 0;      // func_800F3594(-1, -1)'s answer
    bool voice_playing = false;
    std::vector<uint32_t> voices;

    void SetUp() override {
        FirstSceneTest::SetUp();
        for (uint32_t k = 0; k < 4; ++k) {
            w32(fs::kParticipants + 4 * k, 100 + k);
            w32(fs::kCompanions + 4 * k, k);
        }
        // The slot order: from +0 (bit 0x10), +2 (bit 0x20), +6 (plain).
        const uint8_t order[] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 0};
        for (uint32_t i = 0; i < sizeof order; ++i) w8(fs::kSlotOrder + i, order[i]);
        // Participant p's partner is p + 2.
        fake(0x8000A014, [](uint8_t*, zarnet_context* c) { c->r2 = c->r4; });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) + 2); });
        // Participant 101 has its own voice entry.
        fake(0x80009FF4, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 101 ? 1 : 0; });
        w8(fs::kSetupTable, 1);     // kind C pages apply for setup 0
        w8(fs::kSetupTable + 2, 9); // kind A view
        // Music 40 + participant lasts 2 s.
        w16(kMusicLengths + 6 * 5, 41);
        w16(kMusicLengths + 6 * 5 + 4, 2);
        fake(0x80009F44, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) - 60); });
        fake(0x800F3594, [this](uint8_t*, zarnet_context* c) {
            c->r2 = zarnet_sext32(int32_t(U32(c->r4)) < 0 ? uint32_t(transition) : 0);
        });
        fake(0x80032050, [this](uint8_t*, zarnet_context* c) {
            c->r2 = zarnet_sext32(drawn < draws.size() ? draws[drawn] : 0);
            ++drawn;
        });
        fake(0x800169C8, [this](uint8_t*, zarnet_context* c) {
            if (int32_t(U32(c->r4)) < 0) {
                c->r2 = voice_playing ? 3 : zarnet_sext32(0xFFFFFFFF);
            } else {
                voices.push_back(U32(c->r4));
            }
        });
        fake(0x800FC670, [this](uint8_t*, zarnet_context* c) {
            for (uint32_t i = 0; i < 3; ++i) f32(U32(c->r5) + 4 * i, 1.0f);
        });
        fake(0x80009A7C, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0x80500000 + U32(c->r4)); });
        for (uint32_t v : {0x800F8110u, 0x80021A74u, 0x80015EAC, 0x800E9E5Cu, 0x800EF588u, 0x800F3568u,
                           0x800F04D8u, 0x800F3980u, 0x800F6DD0u, 0x80015E54u, 0x800166CCu, 0x80016DC4u,
                           0x800168F0u, 0x80016FCCu, 0x8001600Cu, 0x800F7A14u, 0x800F7B88u,
                           0x8011FB4Cu, 0x80120614u, 0x800F8E1Cu, 0x800F8808u}) {
            fake(v);
        }
        calls.clear();
    }

    int32_t state() const { return int32_t(w32(fs::kStateNumber)); }
    int32_t word(uint32_t a, uint32_t i = 0) const { return int32_t(w32(a + 4 * i)); }
    void press(uint16_t b) { w16(fs::kPressedButtons, b); }

    // One logic step of the current state; the frame step's counter
    // advances after it. Checks the frame and s0 come back.
    void step() {
        reset_context();
        reg(16, 0x5A000010);
        arg(0, uint32_t(state()));
        ASSERT_TRUE(run(func_801211A0));
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(16), 0x5A000010u);
        w32(fs::kStateFrames, w32(fs::kStateFrames) + 1);
    }
    // Steps until the state leaves `from` (at most `limit` steps); the
    // states passed through.
    std::vector<int32_t> run_states(int limit, const std::function<void()>& each = nullptr) {
        std::vector<int32_t> seen{state()};
        for (int i = 0; i < limit && state() != 0; ++i) {
            if (each) each();
            step();
            if (state() != seen.back()) seen.push_back(state());
        }
        return seen;
    }
};

// ---- the attract pages -------------------------------------------------------------

TEST_F(States, TheAttractPagesRunInOrderToTheIntroduction) {
    w8(0x800980A1, 2);     // no kind-D pages
    w8(fs::kSetupTable, 0); // no kind-C pages
    w32(fs::kStateNumber, 1);
    const auto seen = run_states(20000, [&] {
        if (state() == 22) w32(fs::kStateNumber, 0); // stop there
    });
    // Kind E pages need a held C button; none is held.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 7, 8, 12, 13, 17, 18, 22, 0}));
    EXPECT_EQ(word(fs::kFigureDriverMode), 2);
    EXPECT_EQ(word(fs::kFigureMode), -3); // the last page shown was kind B
}

TEST_F(States, ButtonsCountOnlyAfterTheFadeInAndSkipOrQuit) {
    w32(fs::kStateNumber, 1);
    step();
    ASSERT_EQ(state(), 2);
    press(0x1000);
    step(); // the fade-in has just begun
    EXPECT_EQ(word(fs::kPhase), 0);
    int n = 0;
    while (word(fs::kPhase) == 0 && n++ < 100) step();
    EXPECT_EQ(word(fs::kPhase), 0x80);
    EXPECT_EQ(word(fs::kFadeLevel), 0); // it was fully in
    press(0);
    while (state() == 2 && n++ < 200) step();
    EXPECT_EQ(state(), 22);
    EXPECT_EQ(word(fs::kFadeLevel), 255);

    // A or B skips to the group's kind-E page (here not applicable: the
    // next group's first page).
    w32(fs::kStateNumber, 1);
    step();
    press(0x4000);
    n = 0;
    while (state() == 2 && n++ < 200) step();
    EXPECT_EQ(state(), 7);
}

TEST_F(States, KindBViewsCycleWhenTheLastTransitionEnded) {
    w32(fs::kStateNumber, 3);
    w32(fs::kPageLength, 100000);
    std::vector<std::pair<uint32_t, uint32_t>> started;
    for (int i = 0; i < 5; ++i) {
        transition = (i == 2) ? 1 : 0; // one step with a transition running
        calls.clear();
        step();
        for (const auto& c : calls_to(0x800F3594)) {
            if (int32_t(c.a0) >= 0) started.push_back({c.a0, c.a1});
        }
    }
    EXPECT_EQ(started, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 18}, {3, 19}, {3, 14}, {3, 18}}));
    EXPECT_EQ(word(fs::kModelWords), 100);
    EXPECT_EQ(word(fs::kMotionWords), -5);
}

// The figures' own light: from 300 up on the participant-profile pages
// (kind B), from 1000 on kinds A and E.
TEST_F(States, PageLightingHeightByKind) {
    struct Case {
        uint32_t state;
        int32_t height;
    };
    for (const Case& c : {Case{2, 1000}, Case{3, 300}, Case{6, 1000}, Case{7, 1000}, Case{8, 300}, Case{13, 300},
                          Case{17, 1000}, Case{18, 300}}) {
        w32(fs::kStateNumber, c.state);
        w32(fs::kPhase, 0);
        const size_t before = spied_calls(0x800FC94C).size();
        step();
        ASSERT_EQ(spied_calls(0x800FC94C).size(), before + 1) << c.state;
        const Spied& light = spied_calls(0x800FC94C).back();
        EXPECT_EQ(int32_t(light.a[0]), -1) << c.state;
        EXPECT_EQ(light.a[1], 0u) << c.state;
        EXPECT_EQ(int32_t(light.a[2]), c.height) << c.state;
        EXPECT_EQ(light.a[3], 0u) << c.state;
        EXPECT_EQ(light.stack, (std::vector<int32_t>{255, 128})) << c.state;
    }
}

// ---- the page search ----------------------------------------------------------------

TEST_F(States, PageSearchByGameModeAndKind) {
    struct Case {
        uint16_t state;
        int32_t requested;
        uint8_t options, c_pages;
        uint16_t held; // C buttons on controller 1
        int32_t entered;
    };
    const Case cases[] = {
        {0x00, 2, 0, 1, 0, 2},       // kind A
        {0x10, 12, 0, 1, 0, 22},     // groups 2 and 3 are not for this mode
        {0x10, 9, 0, 1, 0, 9},       // kind C, group 1
        {0x80, 17, 0, 1, 0, 22},
        {0x00, 4, 0, 0, 0, 5},       // no kind-C pages -> kind D
        {0x00, 4, 2, 0, 0, 7},       // no C, no D, no C button -> next group
        {0x00, 6, 0, 1, 0x0008, 6},  // kind E with a held C button
        {0x20, 7, 0, 1, 0, 12},      // group 1 shows slot 1: odd, skipped to E (no record), next
        {0x20, 11, 0, 1, 0x0004, 11}, // kind E of an odd slot applies
    };
    fake(0x80009C98, [](uint8_t*, zarnet_context* c) { c->r2 = 5; });
    for (uint32_t k = 0; k < 4; ++k) w32(kSlotControllers + 4 * k, k + 1);
    for (const Case& c : cases) {
        w16(fs::kGameState, c.state);
        w8(0x800980A1, c.options);
        w8(fs::kSetupTable, c.c_pages);
        for (uint32_t n = 1; n <= 4; ++n) w16(kControllerRecords + 12 * (n - 1) + 4, c.held);
        EXPECT_EQ(call(func_8011E738, {uint32_t(c.requested)}), c.entered)
            << std::hex << c.state << std::dec << " " << c.requested;
        EXPECT_EQ(reg(29), kStackTop);
    }
    // A slot whose controller word is negative has no pages.
    w16(fs::kGameState, 0);
    w32(kSlotControllers, uint32_t(-1));
    EXPECT_EQ(call(func_8011E738, {2}), 22);
}

TEST_F(States, KindBPageLengthFromTheMusicTable) {
    w32(fs::kCurrentSlot, 0);
    w8(fs::kMatchSetup, 1);
    // Participant 101 -> music 41 (2 s); participant 100 -> music 40 (not listed).
    w8(fs::kSlotOrder + 6 + 1, 1);
    EXPECT_EQ(call(func_8011E738, {8}), 8);
    EXPECT_EQ(word(fs::kPageLength), 120);
    EXPECT_EQ(word(fs::kPageStyle), 9); // the match setup's style
    EXPECT_EQ(word(fs::kStartPlaces), 28);
    EXPECT_EQ(word(fs::kFlashLevel), 255);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(call(func_8011E738, {3}), 3);
    EXPECT_EQ(word(fs::kPageLength), 2280);
}

TEST_F(States, KindCPicksAnUnusedViewWithOneDrawPerRedraw) {
    struct Case {
        uint32_t used;
        std::vector<uint32_t> draws;
        uint32_t view;
    };
    const Case cases[] = {
        {0x00, {7}, 2},
        {0x04, {7, 12, 3}, 3},   // 2 used twice, then 3
        {0x0F, {0, 5, 9}, 4},
    };
    for (const Case& c : cases) {
        w32(fs::kUsedViews, c.used);
        draws = c.draws;
        drawn = 0;
        calls.clear();
        EXPECT_EQ(call(func_8011E738, {4}), 4);
        EXPECT_EQ(drawn, c.draws.size());
        EXPECT_EQ(w32(fs::kUsedViews), c.used | (1u << c.view));
        bool found = false;
        for (const auto& v : calls_to(0x800F3594)) found |= v.a0 == 1 && v.a1 == c.view + 4;
        EXPECT_TRUE(found) << c.view;
    }
}

// The kind-B continuation, entered on the page entry's frame as the main
// segment does, finishes the page as the whole entry does.
TEST_F(States, TheKindBContinuationFromItsFrameEqualsTheWholeEntry) {
    namespace pe = frames::page_entry;
    w8(fs::kMatchSetup, 1);
    EXPECT_EQ(call(func_8011E738, {8}), 8);
    const int32_t length = word(fs::kPageLength), place = word(fs::kStartPlaces), flash = word(fs::kFlashLevel);
    w32(fs::kPageLength, 0);
    w32(fs::kStartPlaces, 0);
    w32(fs::kFlashLevel, 0);
    reset_context();
    push_frame(pe::kSize);
    for (uint32_t i = 0; i < 3; ++i) frame_word(int(pe::kS0 + 4 * i), 0x5A000010 + i);
    frame_word(pe::kRa, 0x80121500);
    reg(16, 8);
    reg(17, 1);
    arg(0, uint32_t(-1));
    ASSERT_TRUE(run(func_8011EB80));
    EXPECT_EQ(int32_t(v0()), 8);
    EXPECT_EQ(word(fs::kPageLength), length);
    EXPECT_EQ(word(fs::kStartPlaces), place);
    EXPECT_EQ(word(fs::kFlashLevel), flash);
    EXPECT_EQ(reg(29), kStackTop);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reg(16 + i), 0x5A000010u + uint32_t(i));
    EXPECT_EQ(reg(31), 0x80121500u);
}

// ---- the introduction ---------------------------------------------------------------

TEST_F(States, TheIntroductionPresentsEachSlotAndEndsTheScene) {
    w16(fs::kGameState, 0x10); // two slots
    w8(fs::kAnnouncer, 1);
    for (uint32_t i = 0; i < 24; ++i) w8(fs::kVoiceTable + i, uint8_t(0xC0 + i));
    w8(fs::kVoiceTable + 1, 0xB3); // slot 1's name voice: none
    w16(0x800A33B8, 0x0600);
    w16(0x80104E52, 200);
    w16(0x80104E56, 300);
    w32(fs::kStateNumber, 22);
    std::vector<int32_t> exit_codes;
    // A scripted figure update: the entrance runs from 4 to 7.
    const auto seen = run_states(5000, [&] {
        for (uint32_t k = 0; k < 2; ++k) {
            if (word(fs::kEntrancePhases, k) == 4) w32(fs::kEntrancePhases + 4 * k, 7);
        }
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{22, 23, 24, 25, 26, 0}));
    EXPECT_EQ(word(fs::kExitCode), -2);
    // The opening sequence (its tables are empty here: 0, 0, 0, then 115);
    // slot 0: its name, the mode's voice, its participant's voice; slot 1
    // the same without a name; then the closing voice.
    EXPECT_EQ(voices, (std::vector<uint32_t>{0, 0, 0, 115, 0xC0, 0xC0 + 12, 200, 0xC0 + 13, 300, 176}));
    bool closing_sound = false;
    for (const auto& c : calls_to(0x80015DC0)) closing_sound |= c.a0 == 1050;
    EXPECT_TRUE(closing_sound);
    std::vector<uint32_t> views;
    for (const auto& c : calls_to(0x800F3800)) views.push_back(c.a1);
    EXPECT_EQ(views, (std::vector<uint32_t>{23, 24, 25, 34}));
    // Each slot's text shows while it is presented.
    EXPECT_FALSE(spied_calls(0x800E9B68).empty());
    EXPECT_EQ(spied_calls(0x800E9B68).front().a[0], 0x80500000u + 100);
}

TEST_F(States, APressDuringTheIntroductionGoesToItsEnd) {
    w32(fs::kStateNumber, 22);
    step();
    voice_playing = true; // the voice sequence waits
    step();
    EXPECT_EQ(state(), 23);
    press(0x8000);
    step();
    EXPECT_EQ(state(), 25);
}

// ---- the record display ---------------------------------------------------------------

TEST_F(States, TheRecordDisplayRunsForOneOrTwoPlayers) {
    fake(0x80009C98, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(10 + U32(c->r5)); });
    for (uint32_t k = 0; k < 4; ++k) w32(kSlotControllers + 4 * k, k + 1);
    w16(kControllerRecords + 4, 0x0004); // controller 1: C-down
    w16(kControllerRecords + 12 + 4, 0x0001); // controller 2: C-right
    w32(kSelection, 0x200);
    w32(fs::kStateNumber, 27);
    auto seen = run_states(2000);
    EXPECT_EQ(seen, (std::vector<int32_t>{27, 28, 29, 0}));
    EXPECT_EQ(word(fs::kPageLength), 10);
    EXPECT_EQ(word(fs::kFigureMode), -8);

    w16(fs::kGameState, 0x20); // the second player's record follows
    w32(fs::kStateNumber, 27);
    calls.clear();
    seen = run_states(2000);
    EXPECT_EQ(seen, (std::vector<int32_t>{27, 28, 29, 28, 29, 0}));
    std::vector<uint32_t> records;
    for (const auto& c : calls_to(0x800F6DD0)) records.push_back(c.a1);
    EXPECT_EQ(records, (std::vector<uint32_t>{11, 13}));
    EXPECT_EQ(word(fs::kCurrentSlot), 1);
}

TEST_F(States, ARecordDisplayWithoutASlotEndsAtOnce) {
    w32(kSelection, 0);
    w32(fs::kCostumes - 4, 0x4321);
    w32(fs::kStateNumber, 27);
    step();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(word(fs::kCurrentSlot), -1);
    EXPECT_EQ(w32(fs::kCostumes - 4), 0x4321u);
}

// The fan edition's entry on the state routine's frame equals state 27's
// own slot choice and tail.
TEST_F(States, TheResumedSlotChoiceEqualsTheInlinePath) {
    w32(kSelection, 0x100);
    w16(fs::kGameState, 0);
    w32(fs::kSoundRequest, 0);
    w32(fs::kStateNumber, 27);
    step();
    const int32_t inline_state = state(), inline_slot = word(fs::kCurrentSlot);
    ASSERT_EQ(inline_state, 28);
    ASSERT_EQ(inline_slot, 2);

    w32(fs::kStateNumber, 27);
    w32(fs::kCurrentSlot, 0);
    w32(fs::kSoundRequest, 7);
    calls.clear();
    reset_context();
    push_frame(frames::state_routine::kSize);
    frame_word(frames::state_routine::kS0, 0x5A000010);
    frame_word(frames::state_routine::kRa, 0x80119900);
    reg(3, 0x00);
    ASSERT_TRUE(run(func_801224C4));
    EXPECT_EQ(state(), inline_state);
    EXPECT_EQ(word(fs::kCurrentSlot), inline_slot);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(16), 0x5A000010u);
    EXPECT_EQ(reg(31), 0x80119900u);
    ASSERT_EQ(calls_to(0x80015DC0).size(), 1u); // the step's sound
    EXPECT_EQ(calls_to(0x80015DC0)[0].a0, 7u);

    // v1 = 0x40: no slot.
    reset_context();
    push_frame(frames::state_routine::kSize);
    reg(3, 0x40);
    ASSERT_TRUE(run(func_801224C4));
    EXPECT_EQ(state(), 0);
}

// ---- announcements ------------------------------------------------------------------

class Announcements : public States {
protected:
    int32_t proposed = 31;   // s0 that the fan edition's code proposes
    uint32_t finisher = 0x80120F90;

    void SetUp() override {
        States::SetUp();
        w32(kHook, kHookRoutine);
        fake(kHookRoutine, [this](uint8_t* r, zarnet_context* c) {
            c->r16 = zarnet_sext32(uint32_t(proposed));
            if (finisher == 0x80120F84) func_80120F84(r, c);
            else if (finisher == 0x801210B0) func_801210B0(r, c);
            else func_80120F90(r, c);
        });
        fake(0x80120614, [this](uint8_t*, zarnet_context* c) { c->r2 = finished ? 1 : 0; });
        w8(fs::kAnnounceQueue, 0xFF);
    }
    bool finished = false;
};

TEST_F(Announcements, ScreensRepeatWhileTheQueueHoldsEntriesThenLeave) {
    w8(fs::kAnnounceQueue, 5);
    w8(fs::kAnnounceQueue + 1, 9);
    w8(fs::kAnnounceQueue + 2, 0xFF);
    w32(fs::kAnnounceMode, 9);
    proposed = 99;
    w32(fs::kStateNumber, 31);
    finished = true;
    std::vector<int32_t> seen{31};
    for (int i = 0; i < 400 && state() != 0; ++i) {
        step();
        if (state() != seen.back()) seen.push_back(state());
        if (state() == 99) {
            step();
            seen.push_back(state());
            break;
        }
    }
    // Entry 5 is shown, the queue drops it; entry 9 is shown, the queue is
    // empty and the proposed state follows; 99 ends the scene.
    EXPECT_EQ(seen, (std::vector<int32_t>{31, 32, 31, 32, 99, 0}));
    EXPECT_EQ(word(fs::kExitCode), -1);
    EXPECT_EQ(w16(fs::kEndHalfword), 1);
    EXPECT_EQ(calls_to(0x8011FB4C).size(), 2u);
    EXPECT_EQ(w8(fs::kAnnounceQueue), 0xFF);
}

TEST_F(Announcements, TheNextStateByModeAndQueue) {
    struct Case {
        uint32_t finisher;
        int32_t mode, phase, proposed;
        uint8_t queue0;
        uint16_t state;
        int32_t next;
        uint16_t end_half, state_after;
        uint32_t routine = 0; // the screen's routine called, 0 none
    };
    const Case cases[] = {
        {0x80120F90, 7, 0, 5, 0xFF, 0, 99, 0, 0},           // mode 7: 99
        {0x80120F90, 0, 0, 5, 0xFF, 0x1005, 5, 0, 0x0005, 0x800F8E1C}, // mode 0: screen 5's routine, bit cleared
        {0x80120F90, 0, 9, 5, 0xFF, 0x0004, 5, 9, 0x0004, 0x800F8808}, // phase 9 marks the end halfword
        {0x80120F90, 0, 33, 5, 0xFF, 0, 99, 0, 0},          // phase 33 leaves
        {0x80120F90, 3, 0, 5, 0x07, 0, 31, 0, 0},           // entries queued: announce them
        {0x80120F84, 3, 0, 5, 0xFF, 0, 5, 1, 0},            // marks 1 first
        {0x801210B0, 3, 0, 6, 0x07, 0, 6, 0, 0},            // the proposal as it is
    };
    for (const Case& c : cases) {
        finisher = c.finisher;
        proposed = c.proposed;
        w32(fs::kAnnounceMode, uint32_t(c.mode));
        w32(fs::kPhase, uint32_t(c.phase));
        w8(fs::kAnnounceQueue, c.queue0);
        w8(fs::kAnnounceQueue + 1, 0xFF);
        w16(fs::kGameState, c.state);
        w16(fs::kEndHalfword, 0);
        w32(fs::kFadeLevel, 255);
        calls.clear();
        reset_context();
        reg(16, 0x5A000010);
        ASSERT_TRUE(run(func_80120F4C));
        EXPECT_EQ(int32_t(v0()), c.next) << std::hex << c.finisher << std::dec << " " << c.mode << " " << c.phase;
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(16), 0x5A000010u);
        EXPECT_EQ(w16(fs::kEndHalfword), c.end_half) << c.mode << " " << c.phase;
        EXPECT_EQ(w16(fs::kGameState), c.state_after);
        if (c.next == 31) EXPECT_EQ(word(fs::kAnnounceMode), 9);
        const size_t screen_calls = calls_to(0x800F8E1C).size() + calls_to(0x800F8808).size();
        EXPECT_EQ(screen_calls, c.routine ? 1u : 0u);
        if (c.routine) EXPECT_EQ(calls_to(c.routine).size(), 1u);
    }
    // While the fade-out runs: 0, and the hook is not entered.
    w32(fs::kFadeLevel, 0);
    calls.clear();
    EXPECT_EQ(call(func_80120F4C, {}), 0);
    EXPECT_TRUE(calls_to(kHookRoutine).empty());
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(States, UnlistedStatesEndTheScene) {
    for (int32_t s : {33, 34, 35, 40}) {
        w32(fs::kStateNumber, uint32_t(s));
        w16(fs::kEndHalfword, 0);
        w32(fs::kExitCode, 0);
        step();
        EXPECT_EQ(state(), 0);
        EXPECT_EQ(word(fs::kExitCode), -1) << s;
        EXPECT_EQ(w16(fs::kEndHalfword), 1) << s;
        EXPECT_EQ(word(fs::kFadeLevel), 255);
    }
    w32(fs::kStateNumber, 36);
    w16(fs::kEndHalfword, 0);
    step();
    EXPECT_EQ(word(fs::kExitCode), -1);
    EXPECT_EQ(w16(fs::kEndHalfword), 0);
}

TEST_F(States, MusicByState) {
    w32(fs::kMusicWord, 12);
    w32(fs::kCurrentSlot, 1);
    struct Case {
        int32_t s;
        int32_t music; // -1: stop all (0, 0, 0); -2: nothing
    };
    const Case cases[] = {{2, 41}, {3, 41}, {22, 0}, {88, 0}, {47, 17}, {28, -2}, {31, 12}, {36, 12}, {60, -1}};
    for (const Case& c : cases) {
        w32(fs::kStateNumber, uint32_t(c.s));
        w32(fs::kStateClock, 10);
        calls.clear();
        call(func_801210C4, {});
        const auto played = calls_to(0x800164FC);
        if (c.music == -2) {
            EXPECT_TRUE(played.empty()) << c.s;
        } else {
            ASSERT_EQ(played.size(), 1u) << c.s;
            EXPECT_EQ(played[0].a0, uint32_t(c.music < 0 ? 0 : c.music)) << c.s;
            EXPECT_EQ(played[0].a1, c.music < 0 ? 0u : 32u) << c.s;
        }
        EXPECT_EQ(word(fs::kStateClock), 12);
    }
    w32(fs::kMusicWord, uint32_t(-1));
    w32(fs::kStateNumber, 32);
    calls.clear();
    call(func_801210C4, {});
    EXPECT_TRUE(calls_to(0x800164FC).empty());
}

} // namespace
