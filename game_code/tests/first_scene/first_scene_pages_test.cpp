// The figure words, view aiming and page routines of the first front-end
// scene's pages: which participants stand where, the kind-C and kind-D page
// steps, costumes, the record display's texts and the introduction's voices.
#include "first_scene_fixture.hpp"
#include "game_code/ovl_b_frames.hpp"

// Some of these are later entries into another routine: 8011D980 belongs to 8011D8F4, 8011DE94 and
// 8011DF8C to 8011DE70, and 8011E62C to 8011E5D8. Their tests first build the stack frame and
// registers that the outer routine would have left at that point.
GAME_DECL(8011D220);
GAME_DECL(8011D4D8);
GAME_DECL(8011D6E8);
GAME_DECL(8011D8F4);
GAME_DECL(8011D980);
GAME_DECL(8011DA24);
GAME_DECL(8011DA70);
GAME_DECL(8011DA9C);
GAME_DECL(8011DAA8);
GAME_DECL(8011DB60);
GAME_DECL(8011DE70);
GAME_DECL(8011DE94);
GAME_DECL(8011DF8C);
GAME_DECL(8011E27C);
GAME_DECL(8011E4DC);
GAME_DECL(8011E5D8);
GAME_DECL(8011E62C);
GAME_DECL(8011EE98);
GAME_DECL(8011F010);

namespace {

using namespace first_scene_test;
namespace frames = game_code::ovl_b_frames;

class Pages : public FirstSceneTest {
protected:
    void SetUp() override {
        FirstSceneTest::SetUp();
        for (uint32_t k = 0; k < 4; ++k) {
            // Participant numbers start at 100, so a participant in a result, such as 102, cannot
            // be mistaken for its slot, 2.
            w32(fs::kParticipants + 4 * k, 100 + k);
            w32(fs::kCompanions + 4 * k, 4 + k); // & 3 = k
        }
        // Participant p's partner is p + 2.
        fake(0x8000A014, [](uint8_t*, zarnet_context* c) { c->r2 = c->r4; });
        // Slot 0's participant 100 gets partner 102 in slot 2, and 101 gets 103 in slot 3. A test
        // breaks such a pair by writing another number, such as 999, into the partner's slot.
        // Results are sign-extended, as 32-bit values are in the 64-bit registers.
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) + 2); });
        // Figure n stands at (10n, 20n + y, 30n).
        fake(0x800FC670, [this](uint8_t*, zarnet_context* c) {
            // The three coordinates grow at different rates, so a swapped axis or a wrong figure
            // shows in the result. figure_y is read at call time, which lets a test move the
            // figures after SetUp.
            const uint32_t n = U32(c->r4), to = U32(c->r5);
            f32(to, 10.0f * float(n));
            f32(to + 4, 20.0f * float(n) + figure_y);
            f32(to + 8, 30.0f * float(n));
        });
        for (uint32_t v : {0x800F3980u, 0x800E9E5Cu, 0x800F7B88u, 0x800F7A14u, 0x800169C8u}) fake(v);
        // Drops anything recorded during setup, so a test can count calls from zero.
        calls.clear();
    }
    float figure_y = 0.0f;

    int32_t word(uint32_t base, uint32_t i = 0) const { return int32_t(w32(base + 4 * i)); }
    std::vector<RecordedCall> calls_of(uint32_t vram) const { return calls_to(vram); }
};

// ---- aiming ---------------------------------------------------------------------

TEST_F(Pages, AimingFollowsOneFigureOrThePairsMidpoint) {
    // The low digit of m names a figure and a non-zero high digit a second one: 0x12 averages
    // figures 2 and 1, so x is (20 + 10) / 2 = 15, mirrored to -15. A height below 0 becomes 0.
    struct Case {
        uint32_t m;
        float y;
        float p0, p1, p2;
    };
    const Case cases[] = {
        {2, 0.0f, -20.0f, 40.0f, 60.0f},   // one figure, x mirrored
        {0x12, 0.0f, -15.0f, 30.0f, 45.0f}, // midway between figures 2 and 1
        {0, -5.0f, -0.0f, 0.0f, 0.0f},     // below the floor: height 0
    };
    float f12 = 0, f14 = 0;
    uint32_t a2 = 0, a3 = 0;
    // By the MIPS calling convention the first two floats arrive in f12 and f14, while the third
    // is passed as raw bits in r6 and the fourth argument in r7.
    fake(0x800F3980, [&](uint8_t*, zarnet_context* x) {
        f12 = x->f12.fl;
        f14 = x->f14.fl;
        a2 = U32(x->r6);
        a3 = U32(x->r7);
    });
    for (const Case& c : cases) {
        figure_y = c.y;
        call(func_8011D220, {c.m});
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_FLOAT_EQ(f32(fs::kAimPoint), c.p0) << c.m;
        EXPECT_FLOAT_EQ(f32(fs::kAimPoint + 4), c.p1) << c.m;
        EXPECT_FLOAT_EQ(f32(fs::kAimPoint + 8), c.p2) << c.m;
        EXPECT_FLOAT_EQ(f12, c.p0);
        EXPECT_FLOAT_EQ(f14, c.p1);
        EXPECT_EQ(a2, game_code::float_to_bits(c.p2));
        EXPECT_EQ(a3, c.m & 1);
    }
    // One count for each of the three cases above. The next lines start from 255 and call twice,
    // which shows the counter stopping at 256.
    EXPECT_EQ(word(fs::kAimCounter), 3);
    w32(fs::kAimCounter, 255);
    call(func_8011D220, {0});
    call(func_8011D220, {0});
    EXPECT_EQ(word(fs::kAimCounter), 256);
}

TEST_F(Pages, AimingAtTheViewTransformsThePointAhead) {
    fake(0x800F3894, [this](uint8_t*, zarnet_context* c) {
        // The first four output addresses come in registers and the other two on the stack at 16
        // and 20, past the 16 bytes reserved for the register arguments. Writing 1 to 6 makes each
        // output recognisable in the next call.
        const uint32_t to[6] = {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), w32(U32(c->r29) + 16),
                                w32(U32(c->r29) + 20)};
        for (uint32_t i = 0; i < 6; ++i) f32(to[i], float(i + 1));
    });
    std::vector<uint32_t> matrix_args;
    fake(0x80031C90, [&](uint8_t*, zarnet_context* c) {
        matrix_args = {U32(c->r5), U32(c->r6), U32(c->r7)};
        for (uint32_t i = 0; i < 4; ++i) matrix_args.push_back(w32(U32(c->r29) + 16 + 4 * i));
    });
    fake(0x800345E0, [this](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r7), game_code::float_to_bits(500.0f));
        // Returns the point (7, -2, -11). The negative height must come out as 0, and x stays 7:
        // in this form it is not mirrored as it is for figures.
        for (uint32_t i = 0; i < 3; ++i) f32(w32(U32(c->r29) + 16 + 4 * i), 7.0f - 9.0f * float(i));
    });
    call(func_8011D220, {255});
    std::vector<uint32_t> expected;
    // The matrix call must get the first three outputs, then 1.0, then the last three.
    for (float f : {1.0f, 2.0f, 3.0f, 1.0f, 4.0f, 5.0f, 6.0f}) expected.push_back(game_code::float_to_bits(f));
    EXPECT_EQ(matrix_args, expected);
    EXPECT_FLOAT_EQ(f32(fs::kAimPoint), 7.0f);
    EXPECT_FLOAT_EQ(f32(fs::kAimPoint + 4), 0.0f); // -2 is below the floor
    EXPECT_FLOAT_EQ(f32(fs::kAimPoint + 8), -11.0f);
    EXPECT_EQ(calls_of(0x800F3980).at(0).a3, 1u);
}

// ---- figure words ------------------------------------------------------------------

TEST_F(Pages, KindCAndDFiguresByThePartnerFlag) {
    // Slot 1 is the current one, with participant 101 and costume 0x200. The two phases differ, 3
    // and 5, so the awaited phase tells which figure's phase was taken.
    w32(fs::kCurrentSlot, 1);
    for (uint32_t k = 0; k < 4; ++k) w32(fs::kCostumes + 4 * k, 0x100 * (k + 1));
    w32(fs::kEntrancePhases, 3);
    w32(fs::kEntrancePhases + 4, 5);
    struct Case {
        int32_t partner;
        uint32_t path1, b;
        uint32_t model1, display0, display1;
        uint32_t aim;
        int32_t step;
    };
    // Stays in place where no second figure is set up, as with partner flag 0, and so proves that
    // the routine left those words alone.
    const uint32_t unset = 0xDEAD;
    const Case cases[] = {
        // partner: slot 1's partner is slot 3 for even bits, slot 2 for odd
        {1, 0, 0xF8, 103, 0xF8 | 0x200 | 1, 0x200 | 0xF8 | 3, 16, 5},
        {1, 0x100, 0xF9, 102, 0xF9 | 0x200 | 1, 0x200 | 0xF9 | 2, 0, 3},
        {-1, 0, 0xFB, 102, 0xF8 | 1 | 0x200, 0xFB | 2, 0, 3},
        {0, 0, 0xF8, unset, 0xF8 | 1 | 0x200, unset, 0, 3},
    };
    for (const Case& c : cases) {
        w32(fs::kPartnerFlag, uint32_t(c.partner));
        w32(fs::kPathWords + 4, c.path1);
        w32(fs::kModelWords + 4, unset);
        w32(fs::kDisplayWords + 4, unset);
        calls.clear();
        // A partner wears the current slot's costume: display1 holds 0x200, not slot 3's own
        // 0x400. An opponent (flag -1) gets no costume bits. The second figure's phase, 5, is
        // awaited only in the first case, which also aims between the two figures.
        call(func_8011D4D8, {c.b});
        EXPECT_EQ(word(fs::kModelWords), 101);
        EXPECT_EQ(w32(fs::kModelWords + 4), c.model1) << c.partner;
        EXPECT_EQ(w32(fs::kDisplayWords), c.display0) << c.partner;
        EXPECT_EQ(w32(fs::kDisplayWords + 4), c.display1) << c.partner;
        EXPECT_EQ(word(fs::kAwaitedPhase), c.step) << c.partner;
        EXPECT_EQ(calls_of(0x800F3980).at(0).a3, c.aim & 1);
        // Calls are cleared for each case but spied calls are not, so their number must grow by
        // one each time. The case's index is the distance of its address from the array's start.
        ASSERT_EQ(spied_calls(0x800FC94C).size(), size_t(1 + (&c - cases)));
        EXPECT_EQ(spied_calls(0x800FC94C).back().stack, (std::vector<int32_t>{255, 128}));
    }
}

TEST_F(Pages, IntroductionFiguresAndStandingPartners) {
    w32(fs::kAwaitedPhase, 2); // two presented slots
    w16(fs::kGameState, 0x10);
    w32(fs::kEntrancePhases, 5);
    w32(fs::kEntrancePhases + 4, 5);
    // The partner fake gives 103 for slot 1's participant, so 999 in slot 3 breaks that pair,
    // while slot 2 still holds 102, the partner of slot 0.
    w32(fs::kParticipants + 12, 999); // slot 1's partner is elsewhere
    call(func_8011D6E8, {0});
    EXPECT_EQ(word(fs::kStartPlaces), 12); // phase -2 or later: the walking place
    EXPECT_EQ(word(fs::kStartPlaces, 1), 13);
    EXPECT_EQ(word(fs::kMotionWords), 226);
    EXPECT_EQ(w32(fs::kDisplayWords + 4), 0xF8u | 1);
    // Slot 2 stands as slot 0's partner; slot 3 holds no partner.
    EXPECT_EQ(word(fs::kStartPlaces, 2), 2);
    EXPECT_EQ(word(fs::kEntrancePhases, 2), -10);
    EXPECT_EQ(word(fs::kModelWords, 2), 102);
    EXPECT_EQ(word(fs::kDisplayWords, 2), 2);
    EXPECT_EQ(word(fs::kMotionWords, 2), -5);
    EXPECT_NE(word(fs::kEntrancePhases, 3), -10);

    // State 0 without a slot count: the argument -1 puts the phases back to -3 and the places to 4
    // and 5, that is 4 + slot.
    w16(fs::kGameState, 0);
    call(func_8011D6E8, {uint32_t(-1)}); // reset: phases -3, the waiting places
    EXPECT_EQ(word(fs::kEntrancePhases), -3);
    EXPECT_EQ(word(fs::kStartPlaces), 4);
    EXPECT_EQ(word(fs::kStartPlaces, 1), 5);
}

TEST_F(Pages, KindCSubStepsByThePageStep) {
    struct Case {
        int32_t step, frames, partner, ph0, ph1;
        int32_t frames_after, ph0_after, ph1_after, path_steps;
    };
    // Step 0 turns frame count 224 into 64 and lets 223 pass. Step 4 holds the count at 240, and
    // step 8 raises it to at least 256. Step 7 waits until both phases are 7 when there is a
    // partner; without one, phase 7 of the first figure is enough.
    const Case cases[] = {
        {0, 224, 0, 0, 0, 64, 0, 0, 0},    {0, 223, 0, 0, 0, 223, 0, 0, 0},  {1, 10, 0, 0, 0, 10, 4, 4, 0},
        {4, 250, 0, 0, 0, 240, 0, 0, 0},   {6, 10, 0, 0, 0, 256, 0, 0, 0},   {7, 10, 1, 7, 6, 10, 7, 6, 0},
        {7, 10, 1, 7, 7, 256, 8, 8, 1},    {7, 10, 0, 7, 2, 256, 8, 8, 1},   {8, 300, 0, 0, 0, 300, 0, 0, 0},
        {8, 100, 0, 0, 0, 256, 0, 0, 0},   {3, 100, 0, 1, 1, 100, 1, 1, 0},
    };
    for (const Case& c : cases) {
        w32(fs::kAwaitedPhase, uint32_t(c.step));
        w32(fs::kStateFrames, uint32_t(c.frames));
        w32(fs::kPartnerFlag, uint32_t(c.partner));
        w32(fs::kEntrancePhases, uint32_t(c.ph0));
        w32(fs::kEntrancePhases + 4, uint32_t(c.ph1));
        // Cleared for each case so that the 1 expected from step 7 comes from that case alone.
        w32(fs::kPathSteps, 0);
        call(func_8011D8F4, {});
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(word(fs::kStateFrames), c.frames_after) << c.step;
        EXPECT_EQ(word(fs::kEntrancePhases), c.ph0_after) << c.step;
        EXPECT_EQ(word(fs::kEntrancePhases, 1), c.ph1_after) << c.step;
        EXPECT_EQ(word(fs::kPathSteps), c.path_steps) << c.step;
    }
}

TEST_F(Pages, KindCStepFiveStartsTheViewAndItsLastStepReturnsForIt) {
    w32(fs::kAwaitedPhase, 5);
    // The phases set by step 5 are one above the style: style 5 gives the first figure 6, and
    // style 7 gives the second figure 8. The return value 256 is also what ends up in the frame
    // count.
    w32(fs::kPageStyle, 5);
    EXPECT_EQ(call(func_8011D8F4, {}), 256);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(word(fs::kEntrancePhases), 6);
    EXPECT_EQ(word(fs::kStateFrames), 256);
    ASSERT_EQ(calls_of(0x800F3800).size(), 1u);
    EXPECT_EQ(calls_of(0x800F3800)[0].a0, 4u);
    EXPECT_EQ(calls_of(0x800F3800)[0].a1, 13u);
    w32(fs::kPageStyle, 7);
    call(func_8011D8F4, {});
    EXPECT_EQ(word(fs::kEntrancePhases, 1), 8);

    // The last step alone, from the frame the routine built.
    w32(fs::kStateFrames, 3);
    // Enters at the last step as a jump from inside the routine would. The frame and its saved
    // return address must exist beforehand, because this part restores r31 from the frame and
    // releases it.
    reset_context();
    push_frame(frames::kind_c_steps::kSize);
    frame_word(frames::kind_c_steps::kRa, 0x80123450);
    ASSERT_TRUE(run(func_8011D980));
    EXPECT_EQ(v0(), 256u);
    EXPECT_EQ(word(fs::kStateFrames), 256);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80123450u);
}

// ---- path words, start places and the dispatch ----------------------------------------

TEST_F(Pages, PathWordsFromTheMatchSetupsTables) {
    w8(fs::kMatchSetup, 2);
    // Setup records are 3 bytes long and the byte wanted is the second, so setup 2 has it at 1 + 3
    // * 2 = 7.
    const uint32_t x_byte = fs::kSetupTable + 1 + 3 * 2;
    // Each table byte is 0x40 plus its own index, so a path word reveals which entry was read:
    // 0x46 is entry 6.
    for (uint32_t i = 0; i < 24; ++i) w8(0x8012B1A8 + i, uint8_t(0x40 + i));
    struct Case {
        uint8_t x;
        uint32_t slot, whole;
        int32_t partner;
        uint32_t p0, p1, p2, p3;
    };
    // The table index is x plus the slot, or half the slot unless the whole one is asked for. In
    // the first case 1 + 3 / 2 = 2, and the partner tables begin 4 and 6 further on, giving 0x46
    // and 0x48. An opponent's word is the entry 2 past the index, with 0x900 added.
    const Case cases[] = {
        {1, 3, 0, 1, 0x40 + 4 + 2, 0x40 + 6 + 2, 26, 27},           // halved slot 1, partner tables
        {1, 3, 1, -1, 0x40 + 4, 0x40 + 2 + 4 | 0x900, 24, 0x919},   // whole slot 3, opponent
        {2, 2, 0, 0, 0x40 + 3, 0xFFFFFFFF, 24, 0xFFFFFFFF},         // no second figure
        {16, 0, 0, -1, 0x40 + 16 + 0x2000, (0x40 + 18) | 0x900 | 0x2000, 24, 0x919}, // marked set
    };
    for (const Case& c : cases) {
        w8(x_byte, c.x);
        w32(fs::kCurrentSlot, c.slot);
        w32(fs::kPartnerFlag, uint32_t(c.partner));
        EXPECT_EQ(uint32_t(call(func_8011DAA8, {0, c.whole})), c.p0);
        EXPECT_EQ(w32(fs::kPathWords), c.p0) << int(c.x);
        EXPECT_EQ(w32(fs::kPathWords + 4), c.p1) << int(c.x);
        EXPECT_EQ(w32(fs::kPathWords + 8), c.p2) << int(c.x);
        EXPECT_EQ(w32(fs::kPathWords + 12), c.p3) << int(c.x);
        if (c.partner > 0) continue;
        // The partner-less tail alone gives the same words.
        const uint32_t p0 = w32(fs::kPathWords) & ~0x2000u;
        w32(fs::kPathWords, p0);
        w32(fs::kPathWords + 4, 0);
        w32(fs::kPathWords + 12, 0);
        // Repeats the routine's index rule, since the tail expects the finished index in its first
        // argument: slot 2 with x = 2 gives 2 / 2 + 2 = 3.
        const uint32_t index = (c.whole ? c.slot : c.slot / 2) + c.x;
        EXPECT_EQ(uint32_t(call(func_8011DB60, {index, 0, uint32_t(c.partner)})), c.p1);
        EXPECT_EQ(w32(fs::kPathWords), c.p0);
        EXPECT_EQ(w32(fs::kPathWords + 12), c.p3);
    }
    // The kind-D form takes the whole slot in the two-partner mode only.
    w8(x_byte, 1);
    w32(fs::kCurrentSlot, 3);
    w32(fs::kPartnerFlag, 0);
    // State 0x10 selects the whole slot: 3 + 1 = 4 and so 0x44. Halving the slot would give index
    // 2 and 0x42.
    w16(fs::kGameState, 0x10);
    EXPECT_EQ(call(func_8011DA9C, {}), 0);
    EXPECT_EQ(w32(fs::kPathWords), 0x40u + 4);
    EXPECT_EQ(reg(29), kStackTop);
}

TEST_F(Pages, StartPlacesAndTheHandlersDispatch) {
    // The place is the slot plus 8, 0 or 4 by mode. 0x30 carries both mode bits and gives 8 + 3 =
    // 11, so 0x20 is decided before 0x10.
    for (auto [state, place] : {std::pair{0x20, 11}, {0x30, 11}, {0x10, 3}, {0x00, 7}, {0x80, 7}}) {
        w16(fs::kGameState, uint16_t(state));
        EXPECT_EQ(call(func_8011DA70, {3}), place) << state;
    }

    for (uint32_t v : {0x801238F8u, 0x8012375Cu, 0x80123824u}) fake(v);
    struct Case {
        int32_t t0;
        uint8_t setup;
        int32_t flash;
        uint32_t target;
        int32_t word_after;
    };
    const uint32_t w = kData + 0x10;
    // -2 and -3 each have their own handler. 0 goes to the -3 handler, and stores -3 in the word,
    // only with setup 1 and no flash; setup 4 or a flash level of 5 sends it to the general
    // handler, as does 1.
    const Case cases[] = {
        {-2, 0, 0, 0x801238F8, 7}, {-3, 0, 0, 0x8012375C, 7}, {0, 1, 0, 0x8012375C, -3},
        {0, 4, 0, 0x80123824, 7},  {0, 1, 5, 0x80123824, 7},  {1, 1, 0, 0x80123824, 7},
    };
    for (const Case& c : cases) {
        w8(fs::kMatchSetup, c.setup);
        w32(fs::kFlashLevel, uint32_t(c.flash));
        w32(w, 7);
        calls.clear();
        // The dispatch is entered with its inputs already in registers, the phase in r8 and the
        // address of the phase word in r16, so arg() is not used.
        reset_context();
        reg(8, uint32_t(c.t0));
        reg(16, w);
        ASSERT_TRUE(run(func_8011DA24));
        ASSERT_EQ(calls.size(), 1u) << c.t0;
        EXPECT_EQ(calls[0].vram, c.target) << c.t0 << " " << int(c.setup);
        // Only the general handler receives the setup number as its second argument.
        if (c.target == 0x80123824) EXPECT_EQ(calls[0].a1, c.setup);
        EXPECT_EQ(word(w), c.word_after);
    }
}

// ---- placed figures -------------------------------------------------------------

class PlacedFigures : public Pages {
protected:
    void SetUp() override {
        Pages::SetUp();
        for (uint32_t k = 0; k < 4; ++k) w32(fs::kCostumes + 4 * k, 0x100 * (k + 1));
        for (uint32_t i = 0; i < 4; ++i) {
            // 0xEE is not a valid outcome in these tests, so a word the routine should have
            // written but did not stands out.
            w32(fs::kStartPlaces + 4 * i, 0xEE);
            w32(fs::kMotionWords + 4 * i, 0xEE);
        }
        // Slot order for the plain mode (offset 6): 2, 0, 3, 1.
        const uint8_t order[4] = {2, 0, 3, 1};
        // The order differs from 0, 1, 2, 3, so using the position directly in place of the slot
        // gives a wrong figure.
        for (uint32_t p = 0; p < 4; ++p) w8(fs::kSlotOrder + 6 + p, order[p]);
    }
    // The defaulted comparison covers all twelve words, which lets a partial run be checked
    // against a whole one in a single step.
    struct Words {
        int32_t placed[4], motion[4], place[4];
        bool operator==(const Words&) const = default;
    };
    Words words() const {
        Words out{};
        for (uint32_t i = 0; i < 4; ++i) {
            out.placed[i] = word(fs::kPlacedModels, i);
            out.motion[i] = word(fs::kMotionWords, i);
            out.place[i] = word(fs::kStartPlaces, i);
        }
        return out;
    }
};

TEST_F(PlacedFigures, ByModeAndCount) {
    w16(fs::kGameState, 0x10);
    // With 999 in slot 3 only slot 2 passes as a partner, so one figure is placed and word 3 stays
    // at -1.
    w32(fs::kParticipants + 12, 999); // slot 3 is not slot 1's partner
    call(func_8011DE70, {uint32_t(-1)});
    EXPECT_EQ(reg(29), kStackTop);
    Words w = words();
    EXPECT_EQ(w.placed[2], 102);
    EXPECT_EQ(w.motion[2], 6 | 0x300);
    EXPECT_EQ(w.place[2], 2);
    EXPECT_EQ(w.placed[3], -1);
    EXPECT_EQ(w.placed[0], -1);

    w32(fs::kParticipants + 12, 103);
    call(func_8011DE70, {1});
    w = words();
    EXPECT_EQ(w.placed[2], 101);
    // The motion word joins three parts: 4 + slot, the slot's costume, and 0xF8 for a figure that
    // is marked by the argument. Here that is 5 | 0x200 | 0xF8 = 0x2FD; slot 2 above has no 0xF8.
    EXPECT_EQ(w.motion[2], 5 | 0x200 | 0xF8);
    EXPECT_EQ(w.place[2], 1);
    EXPECT_EQ(w.placed[3], 103);
    EXPECT_EQ(w.place[3], 3);

    w16(fs::kGameState, 0x20);
    call(func_8011DE70, {1});
    w = words();
    EXPECT_EQ(w.placed[2], 102);
    EXPECT_EQ(w.place[2], 10);
    EXPECT_EQ(w.placed[3], 103);
    EXPECT_EQ(w.motion[3], 7 | 0x400 | 0xF8);
    EXPECT_EQ(w.place[3], 11);

    w16(fs::kGameState, 0);
    call(func_8011DE70, {2});
    w = words();
    // Words are filled from 3 downwards in table order: order 2, 0 puts participant 102 in word 3
    // and 100 in word 2. The place is 4 + slot, so word 3 has place 6.
    EXPECT_EQ(w.placed[3], 100 + int32_t(w8(fs::kSlotOrder + 6)));
    EXPECT_EQ(w.placed[2], 100 + int32_t(w8(fs::kSlotOrder + 7)));
    EXPECT_EQ(w.place[3], 4 + int32_t(w8(fs::kSlotOrder + 6)));
    EXPECT_EQ(w.placed[1], -1);
}

TEST_F(PlacedFigures, EntriesOnTheBuiltFrameEqualTheWholeRun) {
    namespace pf = frames::placed_figures;
    // Builds what the routine has on the stack after its opening: saved r16, r17 and r31. The
    // patterns differ from the working value put in r16, so check_return can tell that the
    // registers were reloaded from the frame.
    auto built = [&](uint32_t n) {
        reset_context();
        push_frame(pf::kSize);
        frame_word(pf::kS0, 0x5A000010);
        frame_word(pf::kS0 + 4, 0x5A000011);
        frame_word(pf::kRa, 0x80120000);
        reg(16, n);
    };
    auto check_return = [&] {
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(16), 0x5A000010u);
        EXPECT_EQ(reg(17), 0x5A000011u);
        EXPECT_EQ(reg(31), 0x80120000u);
    };
    w16(fs::kGameState, 0x20);
    call(func_8011DE70, {1});
    const Words whole = words();

    for (uint32_t i = 0; i < 4; ++i) w32(fs::kPlacedModels + 4 * i, 0);
    // With state 0 in memory, an entry that read the mode again would give places from 4 up. The
    // 0x20 in r2's 0x2F has to win and give 10 and 11.
    w16(fs::kGameState, 0); // the mode bits come from v0
    built(1);
    reg(3, uint32_t(-1));
    reg(2, 0x2F);
    // Words 2 and 3 get the -1 that the routine has already stored before reaching this entry.
    w32(fs::kPlacedModels + 8, uint32_t(-1));
    w32(fs::kPlacedModels + 12, uint32_t(-1));
    ASSERT_TRUE(run(func_8011DE94));
    check_return();
    EXPECT_TRUE(words() == whole);

    w16(fs::kGameState, 0x20);
    // Only the last figure's three words are wiped, as this entry finishes just that one. Its
    // participant, mode bits and motion parts come in registers: 7 | 0x400 and 0xF8 are still to
    // be joined.
    w32(fs::kPlacedModels + 12, 0);
    w32(fs::kStartPlaces + 12, 0);
    w32(fs::kMotionWords + 12, 0);
    built(1);
    arg(0, 103);
    arg(1, 0x20);
    reg(3, 7 | 0x400);
    reg(2, 0xF8);
    ASSERT_TRUE(run(func_8011DF8C));
    check_return();
    EXPECT_TRUE(words() == whole);
    for (auto [bits, place] : {std::pair{0x10u, 3}, {0x00u, 7}}) {
        // Memory still says 0x20 here, so places 3 and 7 can only come from the mode bits in the
        // second argument.
        built(1);
        arg(1, bits);
        ASSERT_TRUE(run(func_8011DF8C));
        EXPECT_EQ(word(fs::kStartPlaces, 3), place);
    }
}

// ---- costumes --------------------------------------------------------------------

TEST_F(Pages, CostumeTables) {
    auto costumes = [&] {
        return std::vector<int32_t>{word(fs::kCostumes), word(fs::kCostumes, 1), word(fs::kCostumes, 2),
                                    word(fs::kCostumes, 3)};
    };
    // Non-zero everywhere, so that the zeros expected for the other slots show that the routine
    // wrote them.
    for (uint32_t k = 0; k < 4; ++k) w32(fs::kCostumes + 4 * k, 0x7777);
    w16(fs::kGameState, 0x2000);
    for (auto [p, c] : {std::pair{524u, 1280}, {525u, 3328}, {1797u, 2560}, {100u, 0}}) {
        w32(fs::kParticipants, p);
        call(func_8011E27C, {});
        EXPECT_EQ(costumes(), (std::vector<int32_t>{c, 0, 0, 0})) << p;
    }
    w16(fs::kGameState, 0);
    // Choices 8 to 10 map to (0x10 + choice) << 8, so 9 gives 0x1900. Choice 8 dresses the first
    // slot only, while 9 and 10 dress both.
    for (auto [c, first, second] : {std::tuple{8, 0x1800, 0}, {9, 0x1900, 0x1900}, {10, 0x1A00, 0x1A00}}) {
        w32(fs::kCostumeChoice, uint32_t(c));
        call(func_8011E27C, {});
        EXPECT_EQ(costumes(), (std::vector<int32_t>{first, second, 0, 0})) << c;
    }
    // Each participant's first saved costume below 23; 21 and 22 are plain.
    w32(fs::kCostumeChoice, 3);
    w16(fs::kGameState, 0x80); // three slots
    w32(fs::kParticipants + 4, 0); // slot 1 is empty
    fake(0x800F7A14, [](uint8_t*, zarnet_context* c) {
        // Participant 100 has 40 in group 3, which is too high, and its first value below 23 is
        // the 7 in group 5: (7 + 1) * 256. Participant 102 has 21, which counts as plain and gives
        // 256. Participant 103 would give 5, but its slot lies outside the three in use.
        const uint32_t p = U32(c->r4), g = U32(c->r6);
        const int32_t l = p == 100 ? (g == 3 ? 40 : g == 5 ? 7 : 30) : p == 102 ? (g == 3 ? 21 : 30) : 5;
        c->r2 = zarnet_sext32(uint32_t(l));
    });
    call(func_8011E27C, {});
    EXPECT_EQ(costumes(), (std::vector<int32_t>{8 * 256, 0, 256, 0}));
    w16(fs::kGameState, 0x1000);
    call(func_8011E27C, {});
    EXPECT_EQ(costumes(), (std::vector<int32_t>{0, 0, 0, 0}));

    // The current slot's costumes.
    fake(0x800F7B88, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(U32(c->r4) + 1); });
    struct Case {
        uint16_t state;
        int32_t slot, c;
        std::vector<int32_t> expected;
    };
    // The fake turns choice 3 into 4, and (4 + 1) * 256 = 0x500. Choice 9 also dresses the slot
    // after the current one, as does state 0x20. Choices 30 and -1, and state 0x2000, leave all
    // four words 0.
    const Case cases[] = {
        {0, 1, 9, {0, 0x1900, 0x1900, 0}},     {0, 1, 8, {0, 0x1800, 0, 0}},
        {0, 2, 3, {0, 0, 0x500, 0}},           {0x20, 0, 3, {0x500, 0x500, 0, 0}},
        {0, 0, 30, {0, 0, 0, 0}},              {0, 0, -1, {0, 0, 0, 0}},
        {0x2000, 0, 9, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        w16(fs::kGameState, c.state);
        w32(fs::kCurrentSlot, uint32_t(c.slot));
        w32(fs::kCostumeChoice, uint32_t(c.c));
        call(func_8011E4DC, {});
        EXPECT_EQ(costumes(), c.expected) << c.slot << " " << c.c;
    }
}

// Without a current slot the costume of slot -1 is not stored: the word
// before the table (the announcement screens' text number) stays.
TEST_F(Pages, NoCurrentSlotDressesNobody) {
    w32(fs::kCostumes - 4, 0x1234);
    w32(fs::kCurrentSlot, uint32_t(-1));
    // Choice 9 stores to a slot and the next one, choice 3 in state 0 to a single slot. With slot
    // -1 the next one would be slot 0, so that word must stay 0 too.
    for (int32_t c : {9, 3}) {
        w32(fs::kCostumeChoice, uint32_t(c));
        call(func_8011E4DC, {});
        EXPECT_EQ(w32(fs::kCostumes - 4), 0x1234u);
        EXPECT_EQ(w32(fs::kCostumes), 0u);
    }
}

// ---- the record display ------------------------------------------------------------

TEST_F(Pages, RecordDisplayShowsTheTwoTextsInTurn) {
    w32(fs::kCurrentSlot, 2);
    w32(fs::kCostumes + 8, 0x300);
    put_string(fs::kRecordText, "first");
    // The texts are 0x21 bytes apart, 32 characters and a terminator.
    put_string(fs::kRecordText + 0x21, "second");
    struct Step {
        int32_t t;
        uint32_t text;          // 0 = none
        std::vector<uint32_t> sounds;
    };
    // The first text appears from frame 16 and the second from 128. Each sound belongs to the
    // exact frame of the change, so 100 and 129 show a text in silence.
    const Step steps[] = {
        {10, 0, {}}, {16, fs::kRecordText, {47}}, {100, fs::kRecordText, {}},
        {128, fs::kRecordText + 0x21, {48}}, {129, fs::kRecordText + 0x21, {}},
    };
    w32(fs::kViewStep, 0);
    for (const Step& s : steps) {
        w32(fs::kStateFrames, uint32_t(s.t));
        calls.clear();
        // Spied calls are kept apart from calls and need their own clearing; otherwise the count
        // of one text per step would fail at the second text.
        spied[0x800E9B68].clear();
        call(func_8011E5D8, {});
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(word(fs::kModelWords), 102);
        EXPECT_EQ(word(fs::kMotionWords), 8049);
        EXPECT_EQ(word(fs::kDisplayWords), 0x300 | 2 | 0x18);
        std::vector<uint32_t> sounds;
        for (const auto& c : calls_of(0x80015DC0)) sounds.push_back(c.a0);
        EXPECT_EQ(sounds, s.sounds) << s.t;
        const auto& texts = spied_calls(0x800E9B68);
        if (s.text == 0) {
            EXPECT_TRUE(texts.empty()) << s.t;
        } else {
            ASSERT_EQ(texts.size(), 1u) << s.t;
            EXPECT_EQ(texts[0].a[0], s.text);
            EXPECT_EQ(texts[0].a[1], 240u);
            EXPECT_EQ(texts[0].a[2], 180u);
            EXPECT_EQ(texts[0].a[3], 0x8030u);
            EXPECT_EQ(texts[0].stack, (std::vector<int32_t>{0x800}));
        }
    }
    // An empty second text keeps the first.
    w8(fs::kRecordText + 0x21, 0);
    spied[0x800E9B68].clear();
    // The frame count is still 129 from the last step, so the second text would be due if it were
    // not empty.
    call(func_8011E5D8, {});
    EXPECT_EQ(spied_calls(0x800E9B68).at(0).a[0], fs::kRecordText);

    // The entry from the figure words on, with the slot in v0, on the frame.
    w32(fs::kStateFrames, 200);
    w32(fs::kModelWords, 0);
    spied[0x800E9B68].clear();
    reset_context();
    push_frame(frames::record_step::kSize);
    frame_word(frames::record_step::kRa, 0x80121300);
    // The current slot in memory is still 2, so model 101 shows that this entry takes the slot
    // from r2. Slot 1 has no costume, which leaves 1 | 0x18 in the display word.
    reg(2, 1);
    ASSERT_TRUE(run(func_8011E62C));
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80121300u);
    EXPECT_EQ(word(fs::kModelWords), 101);
    EXPECT_EQ(word(fs::kDisplayWords), 1 | 0x18);
    EXPECT_EQ(spied_calls(0x800E9B68).size(), 1u);
}

// ---- kind-D views and the introduction's voices ------------------------------------------

TEST_F(Pages, KindDViewStartsOnlyWhenItChanges) {
    struct Case {
        int32_t step;
        uint32_t path0;
        uint32_t player; // 0x800F3594 or 0x800F3800, 0 = none
        uint32_t a1;
        int32_t view;
    };
    // The view number can be coarser than the step: steps 0 and 3 give view 3, and steps 4 and 8
    // give view 4. Step 8 with path word 7 records its view without starting a player.
    const Case cases[] = {
        {12, 0, 0x800F3594, 22, 12}, {9, 0, 0x800F3800, 19, 9},  {4, 5, 0x800F3800, 18, 4},
        {8, 7, 0, 0, 4},             {0, 16, 0x800F3800, 16, 3}, {0, 14, 0x800F3800, 15, 3},
        {3, 1, 0x800F3800, 17, 3},
    };
    for (const Case& c : cases) {
        // Reset once per case and not per pass, so the second pass finds the view already recorded
        // and must start nothing.
        w32(fs::kKindDView, 0);
        w32(fs::kAwaitedPhase, uint32_t(c.step));
        w32(fs::kPathWords, c.path0);
        for (int pass = 0; pass < 2; ++pass) {
            calls.clear();
            call(func_8011EE98, {});
            const auto a = calls_of(0x800F3594), b = calls_of(0x800F3800);
            const size_t n = a.size() + b.size();
            EXPECT_EQ(n, (pass == 0 && c.player != 0) ? 1u : 0u) << c.step << " " << c.path0;
            if (pass == 0 && c.player != 0) {
                const auto& got = c.player == 0x800F3594 ? a : b;
                ASSERT_EQ(got.size(), 1u) << c.step;
                EXPECT_EQ(got[0].a0, 0u);
                EXPECT_EQ(got[0].a1, c.a1);
            }
            EXPECT_EQ(word(fs::kKindDView), c.view);
        }
    }
}

TEST_F(Pages, IntroductionVoicesOnePerEndedVoice) {
    // Each table byte is 0x80 plus its index, so a voice number tells which table and entry it
    // came from.
    for (uint32_t i = 0; i < 0x40; ++i) w8(0x8012B1F8 + i, uint8_t(0x80 + i));
    w8(0x800A33B9, 1);
    w8(0x800A33B8, 2);
    w8(0x8009C1C0, 3);
    bool playing = false;
    std::vector<uint32_t> voices;
    fake(0x800169C8, [&](uint8_t*, zarnet_context* c) {
        // The same routine serves two uses: a negative argument asks what is playing, with -1
        // meaning nothing, and any other argument starts that voice.
        if (int32_t(U32(c->r4)) < 0) {
            c->r2 = playing ? 5 : zarnet_sext32(0xFFFFFFFF);
        } else {
            voices.push_back(U32(c->r4));
        }
    });
    w32(fs::kPhase, 0);
    std::vector<int32_t> results;
    playing = true;
    results.push_back(call(func_8011F010, {}));
    playing = false;
    for (int i = 0; i < 5; ++i) results.push_back(call(func_8011F010, {}));
    // Six calls: the first waits for the playing voice, the next four start one voice each, and
    // the last finds nothing left and returns 0. `playing` stays false after a start, so each
    // voice counts as ended by the next call.
    EXPECT_EQ(results, (std::vector<int32_t>{-1, -1, -1, -1, -1, 0}));
    EXPECT_EQ(voices, (std::vector<uint32_t>{0x80 + 1, 0x80 + 0x10 + 2, 0x80 + 0x18 + 3, 115}));
    EXPECT_EQ(reg(29), kStackTop);

    // With the alternative bit, steps 2 and 3 take the other tables.
    w32(0x800A44D8, 0x10000);
    w8(0x800A1B91, 1);
    w8(0x8009FDC4, 2);
    voices.clear();
    // Phase 2 skips the first two voices. The entries are 0x28 + 1 and 0x34 + 2 instead of 0x18 +
    // 3 and the fixed 115.
    w32(fs::kPhase, 2);
    call(func_8011F010, {});
    call(func_8011F010, {});
    EXPECT_EQ(voices, (std::vector<uint32_t>{0x80 + 0x28 + 1, 0x80 + 0x34 + 2}));
}

} // namespace
