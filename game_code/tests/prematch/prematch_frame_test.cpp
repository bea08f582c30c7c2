// The pre-match scene's frame: the scene start and its first panel, the
// frame head's exits and hand-off through the fan edition's hook, the music,
// the prompt line and the focused object's prompts, and the panel handler's
// two halves entered in the head's open frame.
#include <algorithm>

#include "prematch_panels_fixture.hpp"

// Runs the pre-match scene's start, frame head, music, prompts and panel handler on panels built
// in guest memory, with outside routines replaced by recorders. The head opens a 0x50-byte stack
// frame and jumps through 0x800A00D0 with s1 to s3 set; the handler halves run inside that open
// frame and close it. Fixtures therefore either run the head from a clean caller or build its
// frame by hand, and then check sp, the saved registers and ra. State passes between the routines
// through global words, so tests write stale values first to see what is reset.
GAME_DECL(8011C804);
GAME_DECL(8011CBEC);
GAME_DECL(8011CC30);
GAME_DECL(8011CFFC);
GAME_DECL(8011DD4C);
GAME_DECL(80122734);
GAME_DECL(80122848);
GAME_DECL(80123EC8);
GAME_DECL(80124074);
GAME_DECL(80124810);
GAME_DECL(80124A3C);
GAME_DECL(80125880);
GAME_DECL(80126FD0);
GAME_DECL(80126590);
GAME_DECL(800A00D0);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kTop = 0x80700000;         // sp of the frame head's caller
constexpr uint32_t kSaved = 0x5A5A0000;      // s0-s4 of the caller: kSaved + n
constexpr uint32_t kCallerRa = 0x80001234;

class PrematchFrame : public PrematchPanels {
protected:
    // A routine with no entry here returns 0. Entries stay from one case to the next until a test
    // overwrites them.
    std::map<uint32_t, int32_t> results; // scripted v0 by routine
    std::vector<uint32_t> sounds;

    // Routines outside this routines: recorders with scripted results.
    void script(std::initializer_list<uint32_t> vrams) {
        // The result is looked up when the routine is called, not when it is scripted, so a test
        // can change results[] between runs without installing the recorder again.
        for (uint32_t a : vrams) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
            });
        }
    }
    void SetUp() override {
        PrematchPanels::SetUp();
        fake(0x80015DC0, [this](uint8_t*, zarnet_context* c) { sounds.push_back(U32(c->r4)); });
        // -1 means no cue is waiting. A zeroed word would count as cue 0.
        w32(st::kSoundCue, 0xFFFFFFFF);
    }

    // Runs `func` as the hook does: inside the head's open 0x50-byte frame,
    // with s1 = t, s2 = the focused object and s3 = the panel record.
    void run_handler(TranslatedFunc* func, int32_t t, uint32_t p) {
        // The handler halves have no entry code of their own. They pop s0 to s4 from 0x38 to 0x48
        // and ra from 0x4C, so those slots must be filled here or the return would load garbage.
        reset_context();
        ctx.r29 = guest(kTop);
        push_frame(0x50);
        for (uint32_t i = 0; i < 5; ++i) frame_word(0x38 + 4 * int(i), kSaved + i);
        frame_word(0x4C, kCallerRa);
        const uint32_t r = record(p);
        reg(17, uint32_t(t));
        // Record field +0x14 points to the panel's objects, 136 bytes each, and the signed
        // halfword at +6 is the focused one. Index 2 gives the pointer plus 272.
        reg(18, w32(r + 0x14) + 136 * uint32_t(int16_t(w16(r + 6))));
        reg(19, r);
        reg(2, 0x200);
        ASSERT_TRUE(run(func));
        expect_frame_closed();
    }
    // Shared by the tests that enter a handler half. A wrong sp or a register not restored would
    // corrupt the caller long after the routine itself looked correct.
    void expect_frame_closed() {
        EXPECT_EQ(U32(ctx.r29), kTop) << "sp balanced";
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + i), kSaved + uint32_t(i)) << "s" << i;
        EXPECT_EQ(reg(31), kCallerRa);
    }
    // The frame head from a caller with s0-s4 = kSaved + n.
    void run_head() {
        // The head builds its own frame, so here the marker values go into the live registers and
        // not into stack slots. After a run they are found either in the slots, if the frame is
        // still open, or back in the registers.
        reset_context();
        ctx.r29 = guest(kTop);
        for (int i = 0; i < 5; ++i) reg(16 + i, kSaved + uint32_t(i));
        ctx.r31 = guest(kCallerRa);
        ASSERT_TRUE(run(func_80124810));
    }
};

// ---- scene start ---------------------------------------------------------------------------

class PrematchStart : public PrematchFrame {
protected:
    void SetUp() override {
        PrematchFrame::SetUp();
        script({0x80142C3C, 0x800F459C, 0x8014B3C0, 0x800F81F0, 0x8014E994, 0x8014E0F4, 0x8015EEBC, 0x8015EFA8,
                0x800F3800, 0x80165EF0, 0x80166498, 0x80165F30, 0x80159874, 0x80158FBC, 0x80165EE0, 0x80146910,
                0x80155710, 0x80123680, 0x80157A34, 0x800FAB28, 0x801449BC, 0x8014FE88, 0x8011C028, 0x8011C1BC});
        // Clears the record count as its only effect. The other outside routines of the scene
        // start merely return a scripted number.
        fake(0x8011BB8C, [this](uint8_t*, zarnet_context*) { w32(st::kRecordCount, 0); });
        make_panel(8, 2); // the strip scroll reads its first object
        // The two descriptor bytes differ from the zero of the rest, so the argument passed on
        // shows which descriptor was read. The -3 also shows whether the byte is taken as signed.
        w8(st::kDescriptors + 5 + 8 * 15, uint8_t(-3));
        w8(st::kDescriptors + 5 + 8 * 0, 7);
    }
    int32_t a0_of(uint32_t vram, size_t i = 0) {
        // A call that did not happen gives 0x7FFFFFFF, a value no test expects. A missing call
        // thus fails the comparison instead of reading past the end of the list.
        const auto c = calls_to(vram);
        return i < c.size() ? int32_t(c[i].a0) : 0x7FFFFFFF;
    }
};

TEST_F(PrematchStart, FirstAndMenuEntryResetEverything) {
    for (uint16_t r : {0, 1}) {
        SCOPED_TRACE(r);
        calls.clear();
        // Leftovers of an earlier scene are planted before each round, since a field that was zero
        // already could not show that the start resets it.
        w16(st::kReturnPanel, r);
        w16(st::kGameState, 0x1234);
        w16(st::kCurrentGroup, 6);
        w32(st::kResultWord, 0x400);
        w16(st::kQueueCount, 9);
        w16(kRecords + 12 * 7, 3);
        w16(st::kRosterIds + 78, 0x55);
        // Replaces the scripted recorder with one that chooses group 4. Panel 0 does not call it
        // and ends with group 0, while panel 1 takes the 4; the group record address must follow,
        // 56 bytes per group.
        fake(0x80142C3C, [this](uint8_t*, zarnet_context*) { w16(st::kCurrentGroup, 4); });
        call_low(func_8011CFFC, {});
        EXPECT_EQ(w16(st::kPanelId), r);
        EXPECT_EQ(w16(st::kGameState), 0u);
        EXPECT_EQ(w16(st::kEntrantCount), 8u);
        EXPECT_EQ(w16(st::kPicksNeeded), 8u);
        EXPECT_EQ(w32(st::kFadeLevel), 255u);
        EXPECT_EQ(w16(st::kQueueCount), 0u);
        EXPECT_EQ(w32(st::kResultWord), 0u);
        EXPECT_EQ(int16_t(w16(kRecords + 12 * 7)), -1);
        EXPECT_EQ(w16(st::kRosterIds + 78), 0u);
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), -1);
        EXPECT_EQ(int32_t(w32(0x80176470)), -1);
        EXPECT_EQ(w16(st::kPanelChange), 1u);
        const uint32_t group = r == 0 ? 0 : 4;
        EXPECT_EQ(w16(st::kCurrentGroup), group);
        EXPECT_EQ(w32(st::kGroupRecord), 0x800A4510u + 56 * group);
        EXPECT_EQ(calls_to(0x80142C3C).size(), r == 1 ? 1u : 0u);
        EXPECT_EQ(a0_of(0x800F459C), 0x17);
        EXPECT_EQ(a0_of(0x8014B3C0), 0);
        // The relative order of these six set-up routines is part of what the scene start
        // promises, so adding a step between them is fine but moving one is not.
        EXPECT_EQ(order({0x800F459C, 0x8011BB8C, 0x8014B3C0, 0x800F3800, 0x80165EF0, 0x80165F30}),
                  (std::vector<uint32_t>{0x800F459C, 0x8011BB8C, 0x8014B3C0, 0x800F3800, 0x80165EF0, 0x80165F30}));
        EXPECT_TRUE(calls_to(0x80166498).empty()) << "panels 0 and 1 set no title captions";
        EXPECT_EQ(calls_to(0x8014E994).size(), 0u);
    }
    // The call list is cleared each round, so this sees the run for panel 1 only. Descriptor 0
    // holds 7, which would appear here if the index were off by one.
    EXPECT_EQ(a0_of(0x80165F30), 0) << "descriptor 1's byte";
}

TEST_F(PrematchStart, ReturnAfterAMatchChoosesTheFirstPanel) {
    struct Case {
        uint32_t rules, result;
        uint16_t state, count;
        int32_t panel;         // first panel
        uint32_t chooser;      // the routine that chose it
        uint32_t request;      // flow request left
        uint32_t fade;
    };
    // Each chooser returns a different panel number, so the panel that ends up current also tells
    // which routine's answer was used. The 2 for 0x8014E994 is the outcome of the match.
    results[0x8015EEBC] = 12;
    results[0x8015EFA8] = 15;
    results[0x80158FBC] = 21;
    results[0x8014E994] = 2;
    const Case cases[] = {
        {0, 0, 3, 0, 1, 0x80142C3C, 0, 255},             // no result: the mode logic, panel 1
        {0, 0x200, 2, 0, 12, 0x8015EEBC, 0x53, 255},     // category bit 0x40 clear: designated slot
        {0, 0x400, 0x42, 0, 15, 0x8015EFA8, 0, 255},     // bit 0x40 set, not mode 1
        {0, 0x400, 0x2041, 0, 21, 0x80158FBC, 0, 255},   // bit 0x40 in mode 1: the mode logic
        {0x80000, 0x400, 0x2001, 0, 21, 0x80158FBC, 0, 0}, // rules bit 0x80000: the mode logic, no fade-in
        {0x80000, 0x400, 0x1042, 2, 15, 0x8015EFA8, 0, 0}, // ... unless the pairing stage has two left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "rules " << c.rules << " result " << c.result << " state "
                                        << c.state);
        calls.clear();
        w16(st::kReturnPanel, 5);
        w32(st::kRulesWord, c.rules);
        w32(st::kResultWord, c.result);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, c.count);
        // A stale request and queue count stand in for the previous scene. The request must become
        // 0x53 when a slot is designated and 0 otherwise.
        w32(st::kFlowRequest, 0x99);
        w16(st::kQueueCount, 3);
        w16(record(12) + 0x0A, 0);
        w32(st::kSelection, 0);
        call_low(func_8011CFFC, {});
        EXPECT_EQ(int16_t(w16(st::kPanelId)), c.panel);
        EXPECT_EQ(calls_to(c.chooser).size(), 1u);
        EXPECT_EQ(w32(st::kFlowRequest), c.request);
        EXPECT_EQ(w32(st::kFadeLevel), c.fade);
        // Without a result word there is no outcome to take. With one, 0x8014E0F4 runs only when
        // the low four bits of the state are 2: states 2, 0x42 and 0x1042 call it, 0x2041 and
        // 0x2001 do not.
        if (c.result != 0) {
            EXPECT_EQ(int32_t(w32(0x80178FB4)), 2) << "the outcome taken at the start";
            EXPECT_EQ(calls_to(0x800F81F0).size(), 1u);
            EXPECT_EQ(calls_to(0x8014E0F4).size(), (c.state & 0xF) == 2 ? 1u : 0u);
        }
        // Only the row with 0x200 in mode 2 designates a slot. It leaves slot 0 in 0x800906A0,
        // hands the slot chooser -1 and marks panel 12's record at +0x0A.
        if (c.request == 0x53) {
            EXPECT_EQ(int32_t(w32(st::kRequestArg1)), -2);
            EXPECT_EQ(w16(record(12) + 0x0A), 1u);
            EXPECT_EQ(a0_of(0x8015EEBC), -1) << "slot 0 designated by 0x200";
            EXPECT_EQ(w32(0x800906A0), 0u);
        }
        EXPECT_EQ(calls_to(0x80166498).size(), c.panel >= 2 ? 1u : 0u);
    }
    // The last row ended on panel 15, so its call is the one still recorded. An unsigned read of
    // the byte would give 253.
    EXPECT_EQ(a0_of(0x80165F30), -3) << "panel 15's descriptor byte, signed";
}

TEST_F(PrematchStart, ResultBitNumberAndDesignatedSlot) {
    struct Bit {
        uint32_t w, rules;
        int32_t n;
    };
    // The number follows the lowest set bit in three rows: 0x1400 has bits 10 and 12 and gives 0,
    // 0x3000 has 12 and 13 and gives 2, 0xC0000 has 18 and 19 and gives 8. Bit 23 breaks the step
    // of ten and gives 10. Bit 25 gives 11 only together with rules bit 0x1000, else 1, the same
    // answer as for an empty word.
    const Bit bits[] = {{0x1400, 0, 0},      {0x3000, 0, 2},       {0x800000, 0, 10}, {0x02000000, 0x1000, 11},
                        {0x02000000, 0, 1}, {0x80000 | 0x40000, 0, 8}, {0, 0x1000, 1}};
    for (const Bit& b : bits) {
        w32(st::kRulesWord, b.rules);
        EXPECT_EQ(call_low(func_8011C804, {b.w}), b.n) << std::hex << b.w;
    }
    struct Slot {
        uint16_t state;
        uint32_t w;
        int32_t selection;
        uint8_t rule;
        int32_t slot; // -1: none designated
    };
    // With 0x300 both high bits are set and 0x200 wins, giving slot 0; 0x100 alone gives slot 2.
    // The low bits count as slots by position, so 0x8 is slot 3, but the state decides which are
    // accepted: 0x42 takes 0x8 and 0x82 refuses it. Bit 0x10000 blocks the designation unless the
    // rule byte has 0x20. Modes 1 and 4 and selection -1 designate nothing.
    const Slot slots[] = {
        {2, 0x300, 0, 0, 0},      {2, 0x100, 0, 0, 2},       {2, 0x2, 0, 0, -1},   {0x82, 0x4, 0, 0, 2},
        {0x82, 0x8, 0, 0, -1},    {0x42, 0x8, 0, 0, 3},      {0x12, 0x2, 0, 0, 1}, {0x12, 0x4, 0, 0, -1},
        {1, 0x300, 0, 0, -1},     {4, 0x300, 0, 0, -1},      {2, 0x300, -1, 0, -1}, {2, 0x10200, 0, 0, -1},
        {2, 0x10200, 0, 0x20, 0}, {2, 0, 0, 0, -1},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(testing::Message() << std::hex << s.state << " " << s.w);
        w16(st::kGameState, s.state);
        w32(st::kResultWord, s.w);
        w32(st::kSelection, uint32_t(s.selection));
        w8(0x800A44DA, s.rule);
        // The routine answers -1 when it designated a slot and 0 when it did not, while the slot
        // word itself is -1 for none. Swapping the two conventions is an easy mistake.
        EXPECT_EQ(call_low(func_8011DD4C, {}), s.slot >= 0 ? -1 : 0);
        EXPECT_EQ(int32_t(w32(0x800906A0)), s.slot);
    }
    // The panel and its focused object are saved as the place to come back to. The return panel is
    // the field the scene start reads to choose its road.
    w16(st::kPanelId, 7);
    w16(record(7) + 6, 3);
    call_low(func_8011CBEC, {});
    EXPECT_EQ(w16(st::kReturnPanel), 7u);
    EXPECT_EQ(w16(st::kReturnObject), 3u);
}

TEST_F(PrematchStart, ModeLogicByModeAndOutcome) {
    struct Case {
        uint16_t state, count;
        uint32_t chooser;
        bool kept, scrolled;
    };
    results[0x8014E994] = 2;
    results[0x80146910] = 8;
    results[0x80158FBC] = 12;
    results[0x80165EE0] = 32;
    results[0x80157A34] = 26;
    results[0x801449BC] = 7;
    results[0x8014FE88] = 11;
    w8(0x8009C1D4, 1);
    w8(0x800B5D3E, 0x40);
    // The low four bits of the state are the mode; the higher bits and the entrant count then
    // split it. Mode 7 with two entrants goes to 0x801449BC and with three to 0x80146910, and mode
    // 4 with two goes to 0x80157A34 only when 0x1000 is set.
    const Case cases[] = {
        {0x2001, 0, 0x80158FBC, false, false}, {0x1001, 2, 0x80165EE0, true, false},
        {0x0001, 5, 0x80146910, true, true},   {0x1004, 2, 0x80157A34, true, false},
        {0x0004, 2, 0x80146910, true, true},   {0x0005, 0, 0x80146910, true, true},
        {0x0006, 0, 0x80146910, true, false},  {0x0007, 2, 0x801449BC, true, false},
        {0x0007, 3, 0x80146910, true, true},   {0x000B, 0, 0x8014FE88, false, false},
        {0x0002, 0, 0x80157A34, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        calls.clear();
        w16(st::kReturnPanel, 5);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, c.count);
        // The globals are written again for each row because the routine changes them. The match
        // result in particular starts at 0, so a 2 afterwards can only come from the scripted
        // outcome.
        w32(st::kResultWord, 0x400);
        w32(st::kMatchResult, 0);
        w32(0x8009D5F0, 0);
        w16(st::kQueueCount, 4);
        w32(st::kParticipants, 0x10);
        w32(0x800A0734, 0x11);
        EXPECT_EQ(call_low(func_8011CC30, {}), results[c.chooser]);
        EXPECT_EQ(calls_to(c.chooser).size(), 1u);
        EXPECT_EQ(w16(st::kQueueCount), 0u);
        EXPECT_EQ(w32(st::kMatchResult), c.kept ? 2u : 0u);
        EXPECT_EQ(!calls_to(0x8011C028).empty(), c.scrolled);
    }
    // Mode 1, pairing stage, the second entrant won: it moves into slot 0.
    EXPECT_EQ(w32(st::kParticipants), 0x10u);
    w16(st::kGameState, 0x1001);
    w16(st::kEntrantCount, 2);
    call_low(func_8011CC30, {});
    EXPECT_EQ(w32(st::kParticipants), 0x11u);
    // Return panel 9 always resumes through the tail's routine with 12.
    calls.clear();
    results[0x80159874] = 30;
    w16(st::kReturnPanel, 9);
    EXPECT_EQ(call_low(func_8011CC30, {}), 30);
    EXPECT_EQ(a0_of(0x80159874), 12);
    EXPECT_TRUE(calls_to(0x8014E994).empty());
    // Mode 4 with two left: the participant set-up and the schedule routine's
    // arguments (selection set: e = 9, slot 0).
    calls.clear();
    w16(st::kReturnPanel, 5);
    w16(st::kGameState, 0x1004);
    w32(st::kSelection, 3);
    results[0x8014E994] = 1;
    call_low(func_8011CC30, {});
    // The entrant number is passed counted from 0, so outcome 1 arrives as 0.
    EXPECT_EQ(a0_of(0x80123680), 0) << "entrant 1 won";
    const auto s = calls_to(0x80157A34);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].a0, 3u);
    EXPECT_EQ(s[0].a2, 9u);
    EXPECT_EQ(w32(0x800906A0), 0u);
}

// ---- frame head ------------------------------------------------------------------------------

class PrematchHead : public PrematchFrame {
protected:
    // What the head leaves in the registers at the jump. The handler relies on exactly these
    // values, so they are copied before anything else can run.
    struct HandOff {
        uint32_t s1, s2, s3, sp;
    };
    std::vector<HandOff> hand_offs;
    int32_t prompt_result = -1;

    void SetUp() override {
        PrematchFrame::SetUp();
        script({0x800A00C0, 0x80122848, 0x80102D14, 0x801671FC, 0x8011BDB8, 0x80165F30, 0x801238E8});
        // The prompt step is scripted whole here: -1 means it did nothing and the head goes on, 0
        // means it used up the frame.
        fake(0x80124074, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(prompt_result)); });
        // Returns without closing the head's frame. After a hand-off the context therefore still
        // has the frame open, and a test can go on from there.
        fake(0x800A00D0, [this](uint8_t*, zarnet_context* c) {
            hand_offs.push_back({U32(c->r17), U32(c->r18), U32(c->r19), U32(c->r29)});
        });
        for (uint32_t p : {0u, 5u, 19u, 22u, 23u}) {
            make_panel(p, 4);
            w16(record(p) + 6, 2);
            // 0xFF marks the focused object as ready. With any lower value the head would leave
            // before the hand-off.
            w8(object(p, 2) + of::kAlpha, 0xFF);
        }
        w16(st::kPanelId, 5);
    }
};

TEST_F(PrematchHead, EarlyExitsCloseTheFrame) {
    struct Case {
        const char* what;
        uint32_t request, fade;
        int16_t slide;
        uint8_t alpha;
        int32_t prompt;
        bool marker_update, prompted;
    };
    // The rows follow the order of the checks. A request or a fade ends the frame before the
    // markers are updated; sliding and an object not ready end it after that; the prompt is asked
    // last, and its 0 also ends the frame.
    const Case cases[] = {
        {"flow request", 0x4C, 0, 0, 0xFF, -1, false, false},
        {"fading", 0, 1, 0, 0xFF, -1, false, false},
        {"sliding", 0, 0, 20, 0xFF, -1, true, false},
        {"not ready", 0, 0, 0, 0x80, -1, true, false},
        {"frame used by the prompt", 0, 0, 0, 0xFF, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        hand_offs.clear();
        w32(st::kFlowRequest, c.request);
        w32(st::kRequestFrames, 4);
        w32(st::kFadeCounter, c.fade);
        w16(record(5) + 0x0E, uint16_t(c.slide));
        w8(object(5, 2) + of::kAlpha, c.alpha);
        prompt_result = c.prompt;
        // 0xFFFF checks the wrap of the 16-bit frame count to 0. The publication word starts at 3
        // and must read -1 even on a frame that ends early.
        w16(st::kLogicFrames, 0xFFFF);
        w32(st::kPublication, 3);
        run_head();
        EXPECT_EQ(U32(ctx.r29), kTop);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + i), kSaved + uint32_t(i));
        EXPECT_EQ(reg(31), kCallerRa);
        EXPECT_TRUE(hand_offs.empty());
        EXPECT_EQ(w16(st::kLogicFrames), 0u) << "counted on every frame, wrapping";
        EXPECT_EQ(int32_t(w32(st::kPublication)), -1);
        EXPECT_EQ(calls_to(0x80122848).size(), 1u) << "the music every frame";
        EXPECT_EQ(calls_to(0x80102D14).size(), c.request != 0 ? 1u : 0u);
        if (c.request != 0) {
            EXPECT_EQ(calls_to(0x80102D14)[0].a0, c.request);
            EXPECT_EQ(w32(st::kRequestFrames), 5u);
        }
        EXPECT_EQ(!calls_to(0x801671FC).empty(), c.marker_update);
        EXPECT_EQ(!calls_to(0x80124074).empty(), c.prompted);
    }
}

TEST_F(PrematchHead, HandOffKeepsTheFrameOpenWithItsRegisters) {
    struct Case {
        uint32_t match_result;
        uint16_t flags;
        int16_t panel_after;
        int32_t s1;
    };
    // s1 is the panel to go to, or -1 for none. Flag 0x10 gives the current panel 5, and 0x80
    // beside it cancels that. With a match result, s1 is the panel left by 0x801238E8, here 7, and
    // the prompt step is not asked.
    const Case cases[] = {
        {0, 0, 5, -1}, {0, 0x10, 5, 5}, {0, 0x90, 5, -1}, {2, 0, 7, 7},
    };
    for (const Case& c : cases) {
        hand_offs.clear();
        calls.clear();
        w16(st::kPanelId, 5);
        w32(st::kMatchResult, c.match_result);
        w16(object(5, 2) + of::kFlags, c.flags);
        fake(0x801238E8, [this, c](uint8_t*, zarnet_context*) { w16(st::kPanelId, uint16_t(c.panel_after)); });
        run_head();
        ASSERT_EQ(hand_offs.size(), 1u);
        EXPECT_EQ(int32_t(hand_offs[0].s1), c.s1);
        EXPECT_EQ(hand_offs[0].s2, object(5, 2));
        // s2 and s3 still belong to panel 5 even when the panel id has moved to 7, because the
        // handler has to finish the panel that was open when the frame began.
        EXPECT_EQ(hand_offs[0].s3, record(5));
        EXPECT_EQ(hand_offs[0].sp, kTop - 0x50) << "the 0x50-byte frame stays open";
        EXPECT_EQ(w32(kTop - 0x50 + 0x4C), kCallerRa);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(w32(kTop - 0x50 + 0x38 + 4 * i), kSaved + i);
        EXPECT_EQ(calls_to(0x801238E8).size(), c.match_result != 0 ? 1u : 0u);
        EXPECT_EQ(calls_to(0x80124074).size(), c.match_result != 0 ? 0u : 1u);
        EXPECT_EQ(int32_t(w32(0x80119178)), -1);
        // The epilogue entry the fan edition ends a frame with closes it.
        ASSERT_TRUE(run(func_80126590));
        EXPECT_EQ(U32(ctx.r29), kTop);
        EXPECT_EQ(reg(31), kCallerRa);
        EXPECT_EQ(reg(17), kSaved + 1);
    }
}

TEST_F(PrematchHead, CountdownAndFixedPanelActions) {
    // A pending request makes the head leave early, which shows that the countdown runs before
    // that check. It drops 16 a frame and stops at 0: 40, 24, 8, then 0 and not -8.
    w32(st::kFlowRequest, 1);
    w32(0x801041B4, 40);
    std::vector<uint32_t> seen;
    for (int k = 0; k < 4; ++k) {
        run_head();
        seen.push_back(w32(0x801041B4));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{24, 8, 0, 0}));
    w32(st::kFlowRequest, 0);
    struct Case {
        int16_t panel;
        uint32_t routine;
    };
    for (const Case c : {Case{19, 0x8011BDB8}, Case{22, 0x80165F30}, Case{23, 0x800F0C80}}) {
        calls.clear();
        w16(st::kPanelId, uint16_t(c.panel));
        run_head();
        EXPECT_FALSE(calls_to(c.routine).empty()) << c.panel;
    }
    EXPECT_EQ(calls_to(0x800F0C80).size(), 2u);
    // Panel 0 makes its object 1 ready every frame.
    w16(st::kPanelId, 0);
    w16(record(0) + 6, 1);
    // The object starts at alpha 0, which would count as not ready. The hand-off below happens
    // only because the head raises it to 0xFF before making that check.
    w8(object(0, 1) + of::kAlpha, 0);
    hand_offs.clear();
    run_head();
    EXPECT_EQ(w8(object(0, 1) + of::kAlpha), 0xFF);
    EXPECT_EQ(hand_offs.size(), 1u);
}

// The whole seam: the head jumps through the real trampoline and the fan
// edition's far code, which ends the frame or goes on in a handler half;
// every road closes the head's frame.
TEST_F(PrematchHead, HandOffThroughTheFanEditionsHook) {
    // Brings in the far code that the trampoline jumps to. The two table words written below give
    // it the routines it looks up by hook number.
    load_section(game_code::Section::hack_far);
    constexpr uint32_t kSkip = 0x80399F00; // the far routine of hook word 51
    int32_t skip = 0;
    fake(kSkip, [&skip](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(skip)); });
    w32(0x80088FE0 + 4 * 51, kSkip);
    w32(0x80088FE0 + 4 * 52, 0x803876E0);
    struct Case {
        uint16_t flags;
        int32_t skip;
        size_t skips, cues;
    };
    // The skip routine is asked only when s1 is -1. Its 0 lets the handler run and its 1 ends the
    // frame, so no cue sounds. In the last row flag 0x10 sets s1 to panel 5, so the handler runs
    // without asking, although skip is 1.
    for (const Case c : {Case{0, 0, 1, 1}, Case{0, 1, 1, 0}, Case{0x10, 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.skip);
        calls.clear();
        sounds.clear();
        skip = c.skip;
        w16(object(5, 2) + of::kFlags, c.flags);
        w32(st::kSoundCue, 0x418);
        // Puts the real trampoline back in place of the recorder from SetUp, so the jump goes all
        // the way through.
        fake(0x800A00D0, [](uint8_t* r, zarnet_context* x) { func_800A00D0(r, x); });
        run_head();
        EXPECT_EQ(U32(ctx.r29), kTop);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + i), kSaved + uint32_t(i));
        EXPECT_EQ(reg(31), kCallerRa);
        EXPECT_EQ(calls_to(kSkip).size(), c.skips);
        EXPECT_EQ(sounds.size(), c.cues) << "the handler plays the frame's cue";
    }
}

// ---- music -----------------------------------------------------------------------------------

TEST_F(PrematchFrame, MusicByPanelOneRequestPerFrame) {
    script({0x800164FC, 0x80102C7C, 0x8015BF90, 0x80009F44});
    constexpr uint32_t kPanel9 = 0x80520000;
    w32(0x8017714C, kPanel9);
    struct Case {
        int16_t panel;
        uint16_t state, queue_count, last_queued, panel9;
        int32_t edit_mode, tail_byte, flow;
        int32_t music;
    };
    // Panel 10 looks at the last queued entry: 0x031E gives 11, 0x031D gives 9, and an empty queue
    // gives 9. Panel 23 goes by the tail byte: 0 gives 10, 0x41 gives 12 and 0x01 gives 9. In the
    // last row the flow request's own music, 44, overrides the -1 of panel 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, -1},          {5, 0, 0, 0, 0, 0, 0, 0, 9},          {9, 0, 0, 0, 0x800, 0, 0, 0, 12},
        {10, 0, 1, 0x031E, 0, 0, 0, 0, 11},    {10, 0, 1, 0x031D, 0, 0, 0, 0, 9},    {10, 0, 0, 0x031E, 0, 0, 0, 0, 9},
        {14, 9, 0, 0, 0, 0, 0, 0, 11},         {15, 0x19, 0, 0, 0, 0, 0, 0, 9},      {17, 0, 2, 0, 0, 0, 0, 0, -1},
        {18, 0, 0, 0, 0, 0, 0, 0, 9},          {20, 0x1A, 0, 0, 0, 0, 0, 0, 10},     {23, 0, 0, 0, 0, 0, 0, 0, 10},
        {23, 0, 0, 0, 0, 0, 0x41, 0, 12},      {23, 0, 0, 0, 0, 0, 0x01, 0, 9},      {24, 0, 0, 0, 0, 4, 0, 0, 11},
        {29, 0, 0, 0, 0, 2, 0, 0, 10},         {40, 0, 0, 0, 0, 0, 0, 0, 9},         {0, 0, 0, 0, 0, 0, 0, 44, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel);
        calls.clear();
        w16(st::kPanelId, uint16_t(c.panel));
        w16(st::kGameState, c.state);
        w16(st::kQueueCount, c.queue_count);
        // The newest entry sits at count - 1. With a count of 0 the address would fall before the
        // queue, hence the guard.
        if (c.queue_count > 0) w16(st::kQueue + 2 * (c.queue_count - 1u), c.last_queued);
        w16(kPanel9 + 0x5B2, c.panel9);
        w32(st::kGroupEditMode, uint32_t(c.edit_mode));
        results[0x8015BF90] = c.tail_byte;
        results[0x80102C7C] = c.flow;
        w32(st::kFlowRequest, c.flow != 0 ? 5 : 0);
        // A leftover number, so that a panel with no music must actively store -1. In that case no
        // request may go out either.
        w32(0x80176470, 0x77);
        call_low(func_80122848, {});
        EXPECT_EQ(int32_t(w32(0x80176470)), c.music);
        const auto requests = calls_to(0x800164FC);
        ASSERT_EQ(requests.size(), c.music >= 0 ? 1u : 0u);
        if (c.music >= 0) {
            EXPECT_EQ(requests[0].a0, uint32_t(c.music));
            EXPECT_EQ(requests[0].a1, 0x20u);
            EXPECT_EQ(requests[0].a2, 0x50u);
        }
    }
    // The participant's music: no look-up without an outcome that names one.
    results[0x80009F44] = 33;
    struct Own {
        uint16_t state;
        int32_t w, music;
        size_t lookups;
    };
    w32(st::kParticipants, 0x20);
    w32(0x800A0738, uint32_t(-1));
    // 18 is the answer when no participant can be named, and the look-up routine must then not run
    // at all. Outcome 2 names one in state 0x40 but not in state 0, and outcome 1 does in states
    // 0x80 and 0.
    const Own own[] = {{0x40, 0, 18, 0}, {0x40, 5, 18, 0}, {0x40, 2, 33, 1}, {0x80, 4, 18, 0},
                       {0x80, 1, 33, 1}, {0x00, 1, 33, 1}, {0x00, 2, 18, 0}, {0x00, 3, 18, 0}};
    for (const Own& o : own) {
        calls.clear();
        w16(st::kGameState, o.state);
        w32(0x80178FB4, uint32_t(o.w));
        EXPECT_EQ(call_low(func_80122734, {}), o.music) << std::hex << o.state << " " << o.w;
        EXPECT_EQ(calls_to(0x80009F44).size(), o.lookups);
    }
}

// ---- prompts ---------------------------------------------------------------------------------

class PrematchPrompt : public PrematchFrame {
protected:
    void SetUp() override {
        PrematchFrame::SetUp();
        spy(0x800E9B68, 1);
        spy(0x800E9D80, 1);
        // Returns its first argument, the text slot, so the address later handed to the placing
        // routine can be compared with the slot that was filled.
        fake(0x800E9FB0, [](uint8_t*, zarnet_context* c) { c->r2 = c->r4; });
    }
    // Every placing call as (routine, what, x, y, a3, style).
    std::vector<std::vector<int32_t>> placed() {
        std::vector<std::vector<int32_t>> out;
        std::vector<std::pair<uint32_t, const Spied*>> all;
        for (uint32_t v : {0x800E9B68u, 0x800E9D80u}) {
            for (const auto& s : spied_calls(v)) all.push_back({v, &s});
        }
        for (const auto& [v, s] : all) {
            // The low 12 bits are enough to tell the two placing routines apart: 0xB68 and 0xD80
            // in the expected lists.
            out.push_back({int32_t(v & 0xFFF), int32_t(s->a[0]), int32_t(s->a[1]), int32_t(s->a[2]), int32_t(s->a[3]),
                           s->stack[0]});
        }
        return out;
    }
};

TEST_F(PrematchPrompt, PromptPlacementAndAnswerKeys) {
    // Row 2 of the prompt table, ten bytes a row, names entry 5 of the text table, eight bytes an
    // entry, which holds 0x7123. The table prompt further down follows this chain.
    w16(0x8016F6F0 + 10 * 2 + 6, 5);
    w16(0x8016F5B0 + 8 * 5, 0x7123);
    w8(0x80119114, 2);
    w8(0x80119115, 4);
    using P = std::vector<std::vector<int32_t>>;
    struct Case {
        uint32_t prompt, bits, where;
        P expected;
    };
    // The third argument picks the x position, 360 for 1 and 440 for 0. Prompt 0xF0CD draws
    // nothing without option bits; with 0xE0 it draws itself and two neighbours. The leftmost x
    // wraps by a mask: 360 + 312 is 672, or 0x2A0, and the mask 0x1F0 leaves 160.
    const Case cases[] = {
        {0xF0C3, 0, 1, {{0xB68, 0xF0C3, 360, 208, 0x30, 0x100}}},
        {0xF0C3, 0, 0, {{0xB68, 0xF0C3, 440, 208, 0x30, 0x100}}},
        {0xF0CD, 0, 1, {}},
        {0xF0CD, 0xE0, 1,
         {{0xB68, 0xF0CB, (360 + 0x138) & 0x1F0, 208, 0x30, 0x101},
          {0xB68, 0xF0CC, 260, 208, 0x30, 0x101},
          {0xB68, 0xF0CD, 360, 208, 0x30, 0x101},
          {0xD80, 3, (360 + 0x138) & 0x1F0, 208, 0x30, 1},
          {0xD80, 1, 260, 208, 0x30, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.prompt << " " << c.bits);
        spied.clear();
        call_low(func_80123EC8, {c.prompt, c.bits, c.where});
        auto got = placed();
        auto want = c.expected;
        // placed() lists the calls by routine and not in the order they were made, so both sides
        // are sorted. The test fixes what is drawn, not in which order.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(U32(ctx.r29), kLowStack) << "frame closed";
    }
    // A table prompt: row 2's text, framed once in its text slot.
    spied.clear();
    calls.clear();
    // A negative prompt is a table row in complement form: ~2 means row 2. Its text is built in
    // three pieces in one slot, 0xF0C6, the text itself and 0xF0C7.
    call_low(func_80123EC8, {~2u, 0, 1});
    const auto framed = calls_to(0x800E9FB0);
    ASSERT_EQ(framed.size(), 3u);
    EXPECT_EQ(framed[0].a1, 0xF0C6u);
    EXPECT_EQ(framed[1].a1, 0x7123u);
    EXPECT_EQ(framed[2].a1, 0xF0C7u);
    ASSERT_EQ(spied_calls(0x800E9B68).size(), 1u);
    EXPECT_EQ(spied_calls(0x800E9B68)[0].a[0], framed[0].a0);
    EXPECT_EQ(spied_calls(0x800E9B68)[0].stack[0], 0x101);
    // A first byte other than 0 marks a slot as filled. The faked builder writes nothing, so the
    // test puts the byte there before asking again.
    w8(framed[0].a0, 0x41); // the slot now holds text
    calls.clear();
    EXPECT_EQ(call_low(func_80126FD0, {0x7123}), int32_t(framed[0].a0));
    EXPECT_TRUE(calls_to(0x800E9FB0).empty()) << "filled once";

    struct Key {
        uint16_t input;
        int32_t answer;
    };
    // 0x2000 is tested before 0x0002: with both pressed the answer is -1, not 1. Other keys, such
    // as 0x0001, answer 0.
    for (const Key k : {Key{0x2002, -1}, Key{0x2000, -1}, Key{0x0002, 1}, Key{0x0001, 0}}) {
        w16(st::kFrameInput, k.input);
        EXPECT_EQ(call_low(func_80123EC8, {0xF0CD, 0, 0}), k.answer) << std::hex << k.input;
    }
}

class PrematchPromptStep : public PrematchFrame {
protected:
    std::vector<int32_t> answers; // prompt answers in order
    std::vector<uint32_t> shown;  // prompts shown
    void SetUp() override {
        PrematchFrame::SetUp();
        fake(0x80123EC8, [this](uint8_t*, zarnet_context* c) {
            shown.push_back(U32(c->r4));
            int32_t a = 0;
            // Takes the next scripted answer. Once the list is empty a prompt is answered with 0,
            // meaning no key was pressed.
            if (!answers.empty()) a = answers.front(), answers.erase(answers.begin());
            c->r2 = guest(uint32_t(a));
        });
        script({0x8016777C, 0x8015F544, 0x80160844, 0x8001707C, 0x800169C8, 0x800FF9F8, 0x800FFF78, 0x801645B8,
                0x80162124, 0x8000A2B0});
        make_panel(8, 4);
        w16(st::kPanelId, 8);
        w16(record(8) + 4, 3);
    }
    int32_t step(uint32_t o) {
        // Clears the records of the last step but not the answers, so an answer that was not used
        // would carry over to the next step.
        shown.clear();
        calls.clear();
        return call_low(func_80124074, {o});
    }
};

TEST_F(PrematchPromptStep, PromptsByActionCodeAndTheirAnswers) {
    const uint32_t o = object(8, 1);
    // A preview key answered with bit 0x2000 starts the preview.
    w16(o + of::kTemplateWord, 0x321);
    action(8, 1, 0x417);
    // The result of a step is 0 when the prompt used the frame and -1 when the frame goes on. Here
    // -1 from the player starts the preview with the object's template word. With 1 instead, the
    // first prompt does nothing, and a second one, 0xF0C8, is shown and left unanswered.
    answers = {-1};
    EXPECT_EQ(step(o), 0);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xF0C0}));
    ASSERT_EQ(calls_to(0x8016777C).size(), 1u);
    EXPECT_EQ(calls_to(0x8016777C)[0].a1, 0x321u);
    answers = {1};
    EXPECT_EQ(step(o), -1);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xF0C0, 0xF0C8}));
    w16(o + of::kTemplateWord, 0);

    // Kind 0x5108: table value, then the request 0x4C with the −1 stores.
    action(8, 1, 0x41C);
    w16(o + of::kKind, 0x5108);
    // The value is found in two steps: home x 4 reads the byte 3, and 3 times 6 bytes leads to the
    // halfword at offset 18. That value, 0x42, goes into the request.
    w16(o + of::kHomeX, 4);
    w8(0x8002BE20 + 4, 3);
    w16(0x8002BBF0 + 18, 0x0042);
    answers = {1};
    w32(0x80119120, 9);
    EXPECT_EQ(step(o), 0);
    EXPECT_EQ(w32(st::kFlowRequest), 0x4Cu);
    EXPECT_EQ(w32(st::kRequestArg2), 0x42u);
    EXPECT_EQ(int32_t(w32(0x80119120)), -1);
    w16(0x8002BBF0 + 18, 0xFFFF);
    w32(st::kFlowRequest, 0);
    EXPECT_EQ(step(o), -1);
    EXPECT_TRUE(shown.empty()) << "a negative table value shows no prompt";

    // Kind 0x6221 with value 3 answered yes.
    w16(o + of::kKind, 0x6221);
    w8(o + of::kRequested, 3);
    answers = {1};
    EXPECT_EQ(step(o), 0);
    EXPECT_EQ(w32(st::kRequestArg2), 3u);

    // 0x433: queue the cursor and request 0x4F with the object's numbers.
    constexpr uint32_t kList = 0x80521000;
    w32(0x801192B4, kList);
    action(8, 1, 0x433);
    w16(o + of::kHomeX, 2);
    w8(o + of::kRequested, 1);
    w16(o + of::kHomeY, uint16_t(-7));
    w16(kList + 6, 1);
    // 63 is the last place of the queue. The entry 0x0308 holds the cursor 3 in its high byte and
    // panel 8 in its low byte, and it must be stored before the count goes back to 0.
    w16(st::kQueueCount, 63);
    answers = {1};
    EXPECT_EQ(step(o), 0);
    EXPECT_EQ(w32(st::kFlowRequest), 0x4Fu);
    EXPECT_EQ(w32(st::kRequestArg1), 8u);
    EXPECT_EQ(w32(st::kRequestArg2), 3u);
    EXPECT_EQ(int32_t(w32(st::kRequestArg3)), -7);
    EXPECT_EQ(w16(st::kQueue + 2 * 63), 0x0308u);
    EXPECT_EQ(w16(st::kQueueCount), 0u) << "the 64th entry wraps the count";
    EXPECT_EQ(calls_to(0x801645B8)[0].a0, 0u);
    w16(o + of::kFlags, 0x10);
    EXPECT_EQ(step(o), -1);
    EXPECT_TRUE(shown.empty());
    w16(o + of::kFlags, 0);

    // 0x432 with the first prompt suppressed still refreshes +0x7C.
    constexpr uint32_t kBytes = 0x80522000;
    w32(0x80118E00, kBytes);
    w8(kBytes + 3, 0x17);
    action(8, 1, 0x432);
    // This word suppresses the prompt but not the refresh. The object still takes the high byte of
    // 0x1234, which is 0x12, at +0x7C.
    w16(0x80178732, 1);
    results[0x800FF9F8] = 0;
    results[0x800FFF78] = 0x1234;
    EXPECT_EQ(step(o), -1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(w16(o + 0x7C), 0x12u);
    EXPECT_EQ(calls_to(0x800FF9F8)[0].a0, 0x17u);

    // Panel 12 in the schedule: the challenge preview's class.
    make_panel(12, 2);
    w16(st::kPanelId, 12);
    w16(st::kGameState, 1);
    w8(0x8009C1D2, 3);
    w16(st::kButtonRow, 0x300);
    w32(0x80105A80 + 12, 0x40000000);
    w8(0x8009C39D, 5);
    w8(0x8009C3A1, 0x21);
    results[0x8000A2B0] = 5;
    action(12, 0, -1);
    answers = {-1};
    EXPECT_EQ(step(object(12, 0)), 0);
    ASSERT_EQ(calls_to(0x8016777C).size(), 1u);
    // The 0x21 planted at 0x8009C3A1 comes back as the high byte of the preview's class word.
    EXPECT_EQ(calls_to(0x8016777C)[0].a2, 0x2108u);
    // Outside the range: only the plain prompt with the queue empty.
    w16(st::kButtonRow, 0x100);
    // With the button row at 0x100 the preview is out of reach and its prompt must not appear. The
    // plain prompt then depends on the queue alone: shown at count 0, hidden at count 2.
    w16(st::kQueueCount, 0);
    EXPECT_EQ(step(object(12, 0)), -1);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xF0D0}));
    w16(st::kQueueCount, 2);
    EXPECT_EQ(step(object(12, 0)), -1);
    EXPECT_TRUE(shown.empty());
}

// ---- the panel handler ----------------------------------------------------------------------

class PrematchHandler : public PrematchFrame {
protected:
    void SetUp() override {
        PrematchFrame::SetUp();
        script({0x8011E354, 0x80120A84, 0x8011F7F0, 0x801201A0, 0x80165F30, 0x801671FC, 0x80142BF0, 0x8014C4A0,
                0x80142C3C, 0x80142D48, 0x800F4668, 0x8014D5E8, 0x8011D588, 0x8011D6E0, 0x8011BE8C, 0x8014DC70,
                0x8000A2B0, 0x800E9C74, 0x800F7A14, 0x80143158});
        spy(0x800E9B68, 1);
        for (uint32_t p : {0u, 2u, 5u, 19u}) make_panel(p, 12);
        w16(st::kPanelId, 5);
    }
};

TEST_F(PrematchHandler, ValueEditWrapsIntoTheObjectsRange) {
    struct Case {
        uint8_t type;
        uint16_t flags, keys, value62, lock;
        int8_t value;
        int8_t after, shown;
    };
    // Keys step the value, and the kept and the shown number can differ. For type 3 with flags
    // 0x1500 the kept value goes from 5 to 6 while 1 is shown, and from 1 to 0 while 5 is shown.
    // Type 6 wraps both, 0 down to 5 and 5 up to 0. A shown value of -99 means nothing may change,
    // as with a set lock or value halfword.
    const Case cases[] = {
        {3, 0x1500, 0x100, 0, 0, 5, 6, 1},  {3, 0x1500, 0x200, 0, 0, 1, 0, 5}, {4, 0x1500, 0x100, 0, 0, 3, 4, 4},
        {6, 0x0500, 0x200, 0, 0, 0, 5, 5},  {6, 0x0500, 0x100, 0, 0, 5, 0, 0}, {2, 0x0900, 0x20, 0, 0, 4, 3, 3},
        {2, 0x0900, 0x20, 1, 0, 4, 4, -99}, {5, 0x0900, 0x800, 0, 0, 4, 5, 5}, {3, 0xF000, 0x100, 0, 0, 7, 8, 8},
        {3, 0x1500, 0x100, 0, 1, 5, 5, -99},
    };
    const uint32_t o = object(5, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << std::hex << c.flags << " " << c.keys);
        sounds.clear();
        w8(templ(5, 0) + 0x0F, c.type);
        w16(o + of::kFlags, c.flags);
        w16(o + of::kValue, c.value62);
        w16(o + of::kStepVelocity, c.lock);
        w8(o + of::kRequested, uint8_t(c.value));
        // 0x63 is planted so that an untouched byte can be recognised; an edit overwrites it with
        // the shown number.
        w8(o + of::kArrival, 0x63);
        w16(st::kPressed, c.keys);
        run_handler(func_80124A3C, -1, 5);
        EXPECT_EQ(s8(o + of::kRequested), c.after);
        EXPECT_EQ(s8(o + of::kArrival), c.shown == -99 ? 0x63 : c.shown);
        EXPECT_EQ(sounds, c.shown == -99 ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x404}) << "cue played once";
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), -1);
    }
}

TEST_F(PrematchHandler, PanelZeroTimerEndsAt900) {
    w16(st::kPanelId, 0);
    w32(st::kExitSelector, 0);
    int blinks = 0;
    for (int frame = 1; frame < 900; ++frame) {
        spied.clear();
        run_handler(func_80124A3C, -1, 0);
        blinks += !spied_calls(0x800E9B68).empty();
    }
    // The 899 frames are 28 full cycles of 32, which give 448 lit frames, and the 3 left over fall
    // in a lit half: 451.
    EXPECT_EQ(blinks, 451) << "16 frames on, 16 off";
    w8(st::kAlternation, 2);
    // The low byte of the result is the group that was used. 5 + 1 makes the alternation byte 6,
    // so the next round starts from the group after it.
    results[0x8014C4A0] = 0x105;
    calls.clear();
    run_handler(func_80124A3C, -1, 0);
    EXPECT_EQ(w32(st::kFlowRequest), 0x61u);
    EXPECT_EQ(w8(st::kAlternation), 6) << "group 5 then one more";
    ASSERT_EQ(calls_to(0x8014C4A0).size(), 1u);
    EXPECT_EQ(calls_to(0x8014C4A0)[0].a0, 2u) << "the random match gets the alternation byte as its group";
    EXPECT_EQ(int32_t(w32(st::kExitSelector)), -1);
    EXPECT_TRUE(calls_to(0x801671FC).empty()) << "the frame ends at once";
    // Puts the timer one frame before its end instead of running 899 frames again. An odd
    // alternation byte takes the other road: a fade and no request.
    w32(st::kExitSelector, 899);
    w8(st::kAlternation, 7);
    w32(st::kFlowRequest, 0);
    run_handler(func_80124A3C, -1, 0);
    EXPECT_EQ(w32(st::kFlowRequest), 0u);
    EXPECT_EQ(w32(st::kFadeCounter), 1u) << "odd alternation: the scene fades out";
    EXPECT_EQ(w32(st::kExitSelector), 0xFFFFFFFFu);
    // -1 is a stop value and not a count; a frame that still added 1 to it would restart the timer
    // from 0.
    run_handler(func_80124A3C, -1, 0);
    EXPECT_EQ(w32(st::kExitSelector), 0xFFFFFFFFu) << "stopped";
}

TEST_F(PrematchHandler, ConfirmCodesAndFollowUps) {
    const uint32_t o = object(5, 1);
    w16(record(5) + 6, 1);
    w16(record(5) + 4, 1);
    w16(st::kFrameInput, 0x8000);
    struct Case {
        int16_t code;
        int32_t panel;
        uint16_t cursor;
    };
    // Code 0x1A5: the cursor to the template's byte +0x13, the code's low byte.
    for (const Case c : {Case{0x1A5, 5, 0xA5}, Case{0x0305, 33, 1}, Case{0x0022, 5, 1}, Case{0x0009, 9, 1}}) {
        SCOPED_TRACE(c.code);
        w16(st::kPanelId, 5);
        w16(record(5) + 4, 1);
        w16(st::kQueueCount, 0);
        w16(st::kPanelChange, 0);
        action(5, 1, c.code);
        sounds.clear();
        calls.clear();
        run_handler(func_80124A3C, -1, 5);
        EXPECT_EQ(int16_t(w16(st::kPanelId)), c.panel);
        EXPECT_EQ(w16(record(5) + 4), c.cursor);
        EXPECT_EQ(w16(st::kQueue), 0x0105u) << "the cursor queued";
        EXPECT_EQ(w16(st::kPanelChange), 1u);
        EXPECT_EQ(sounds, std::vector<uint32_t>{0x402});
        EXPECT_EQ(calls_to(0x801671FC).empty(), c.panel != 5) << "tail only when staying";
    }
    // A follow-up chain: three rounds, then a panel.
    std::vector<int32_t> chain = {0x401, 0x402, 12};
    fake(0x80120A84, [&chain](uint8_t*, zarnet_context* c) {
        const int32_t r = chain.empty() ? 0x400 : chain.front();
        if (!chain.empty()) chain.erase(chain.begin());
        c->r2 = guest(uint32_t(r));
    });
    action(5, 1, 0x400);
    w16(st::kPanelId, 5);
    calls.clear();
    run_handler(func_80124A3C, -1, 5);
    const auto handled = calls_to(0x80120A84);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[0].a1, 0x400u);
    EXPECT_EQ(handled[2].a1, 0x402u);
    EXPECT_EQ(handled[0].a0, record(5));
    EXPECT_EQ(handled[0].a2, o);
    EXPECT_EQ(w16(st::kPanelId), 12u);
    // A chain that never ends stops after its bound and stays.
    w16(st::kPanelId, 5);
    calls.clear();
    run_handler(func_80124A3C, -1, 5);
    EXPECT_EQ(calls_to(0x80120A84).size(), 32u);
    EXPECT_EQ(w16(st::kPanelId), 5u);
}

TEST_F(PrematchHandler, CursorMovesOverSkippedObjects) {
    w16(st::kPressed, 0x0400);
    // The links lead from 0 over 1 and 2 to 3, and the two in the middle are disabled, so one key
    // press has to follow three links before it finds a place to stop.
    link(5, 0, 7, 1);
    link(5, 1, 7, 2);
    link(5, 2, 7, 3);
    disable(5, 1);
    disable(5, 2);
    run_handler(func_80124A3C, -1, 5);
    EXPECT_EQ(w16(record(5) + 4), 3u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x401});
    ASSERT_EQ(calls_to(0x80142BF0).size(), 1u);
    EXPECT_EQ(calls_to(0x80142BF0)[0].a0, object(5, 3));
    // Back to the start: no move, no sound.
    link(5, 3, 7, 1);
    link(5, 2, 7, 3);
    link(5, 1, 7, 2);
    disable(5, 2);
    w16(st::kPressed, 0x0400);
    for (uint32_t j : {0u, 1u, 2u}) disable(5, j);
    sounds.clear();
    calls.clear();
    run_handler(func_80124A3C, -1, 5);
    EXPECT_EQ(w16(record(5) + 4), 3u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(calls_to(0x80142BF0).empty());
}

TEST_F(PrematchHandler, PanelChangesAndQueueEvents) {
    // t = 0x200 with an empty queue: the same panel's tail.
    w16(st::kQueueCount, 0);
    // 0x200 asks for the panel to be taken from the queue. The queue is empty, so the panel stays,
    // and the 99 turning to 0 shows that its tail ran.
    w32(0x80119178, 99);
    run_handler(func_80125880, 0x200, 2);
    EXPECT_TRUE(calls_to(0x8011E354).empty());
    EXPECT_EQ(w32(0x80119178), 0u) << "panel 2's tail";
    // A queue event 0x22 (past the last panel) stays.
    w16(st::kPanelId, 5);
    w16(st::kQueueCount, 1);
    results[0x8011E354] = 0x22;
    calls.clear();
    run_handler(func_80125880, 0x200, 5);
    EXPECT_EQ(calls_to(0x8011E354).size(), 1u);
    EXPECT_EQ(w16(st::kPanelId), 5u);
    EXPECT_TRUE(calls_to(0x80165F30).empty());
    // A change runs the entry action only with the flag.
    for (uint16_t flag : {0, 1}) {
        calls.clear();
        w16(st::kPanelId, 5);
        w16(st::kPanelChange, flag);
        run_handler(func_80125880, 2, 5);
        EXPECT_EQ(w16(st::kPanelId), 2u);
        EXPECT_EQ(calls_to(0x800F4668).size(), flag) << "panel 2's entry action";
        EXPECT_EQ(calls_to(0x80165F30).size(), 1u);
        EXPECT_TRUE(calls_to(0x801671FC).empty()) << "no tail on a change";
    }
    // The cue of the frame is played once and reset.
    w32(st::kSoundCue, 0x418);
    sounds.clear();
    run_handler(func_80125880, 5, 5);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x418});
    EXPECT_EQ(int32_t(w32(st::kSoundCue)), -1);
    // The second run finds -1 in the cue word and stays silent. Without that reset the sound would
    // repeat on each frame.
    run_handler(func_80125880, 5, 5);
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(PrematchHandler, RosterEntryIsPublishedOnceShownLongEnough) {
    w16(st::kPanelId, 19);
    w16(record(19) + 4, 2);
    w16(record(19) + 6, 2);
    action(19, 2, 0x417);
    w16(object(19, 2) + of::kValue, 0x123);
    w16(object(19, 2) + of::kKind, 0x1100);
    w16(st::kNextVariant, 2);
    w32(st::kGroupEditMode, 0);
    w32(0x801181B8, 0);
    w32(0x8017646C, 0);
    constexpr uint32_t kTitle = 0x80523000;
    w32(0x80178C1C, kTitle);
    w32(st::kRecordCount, 3);
    results[0x800F7A14] = 4;
    results[0x8000A2B0] = 0x44;
    std::vector<uint32_t> counter;
    // The counter climbs by one a frame and stays at 6, and the entry is published from the frame
    // on which it reaches 6. That is the sixth run, frame 5 in this loop.
    for (int frame = 0; frame < 8; ++frame) {
        calls.clear();
        run_handler(func_80125880, 19, 19);
        counter.push_back(w32(0x8017646C));
        EXPECT_EQ(calls_to(0x800E9C74).empty(), frame < 5) << frame;
    }
    EXPECT_EQ(counter, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 6, 6}));
    EXPECT_EQ(w32(0x80119118), 0x123u);
    EXPECT_EQ(w32(0x801192A0), 0x0502u) << "variant 2, chooser field 4 + 1";
    // The calls are cleared every frame, so this reads the last frame: a published entry is still
    // drawn on later frames, not just on the first.
    EXPECT_EQ(calls_to(0x800E9C74)[0].a0, 0x20000u | 0x44 | 0x3100);
    EXPECT_EQ(calls_to(0x800F7A14)[0].a3, 6u);
    EXPECT_EQ(w16(object(19, 2) + of::kKind), 0x1102u);
    EXPECT_EQ(w16(kTitle + 0x528), 0x8203u);
    EXPECT_EQ(w16(st::kRosterCursor), 2u);
}

} // namespace
