// The per-frame engine step: frame timing, slot steps and asset ids, the
// per-record dispatch, the reference depth, the resource loader with the fan
// edition's far-code load, the hand-over of the frame, and the mid-routine
// entries of each of them.
#include <algorithm>

#include "game_code/ovl_a_frames.hpp"
#include "game_test_kit.hpp"

// Runs the translated frame-step routines on a prepared memory image and checks the memory words,
// call arguments and registers they leave behind. The base fixture sets the four slot records to
// idle and replaces the callees with recording fakes, so a test sets up just the state it is
// about. Mid-routine entries are run on a hand-built stack frame and loaded registers, and must
// end as a full run would, with the stack and saved registers restored. The loader tests add a
// fake far-code load that jumps back into the loader at its resume or exit entry, so part of the
// scan runs inside that fake.
GAME_DECL(800E6E60);
GAME_DECL(800E6F24);
GAME_DECL(800E6F2C);
GAME_DECL(800FC7EC);
GAME_DECL(800FC9C8);
GAME_DECL(800FD3A4);
GAME_DECL(800FD518);
GAME_DECL(800FD588);
GAME_DECL(800F10C8);
GAME_DECL(800F1160);
GAME_DECL(800F1170);

namespace {

using namespace game_test;
namespace frames = game_code::ovl_a_frames;

constexpr uint32_t kSlotBlock = 0x80200000;
constexpr uint32_t kCache = 0x801181E0;
constexpr uint32_t kFarLoad = 0x803848F0; // hook word 0x8008901C = 0x803842B0, + 0x640
constexpr uint32_t kTimeNow = 0x801041D0;

// Cache entries are 16 bytes: file number at +0, data address at +4 and a flags word at +12 whose
// bit 0 marks a pending load. Entry 3, for example, is at 0x80118210.
uint32_t entry(uint32_t i) { return kCache + 16 * i; }

// Slot records are 788 bytes apart behind the pointer at 0x80118EA4. The state word at +0x304
// starts as 128, which the slot step treats as idle, so full steps do no model work unless a test
// changes it.
class EngineStep : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::ovl_a);
        w32(0x80118EA4, kSlotBlock);
        for (uint32_t r = 0; r < 4; ++r) w32(kSlotBlock + 788 * r + 0x304, 128);
        // These callees are replaced so that a run just records their calls. A test that needs an
        // answer or a side effect from one fakes the same address again.
        for (uint32_t vram : {0x800F39ACu, 0x80002568u, 0x800EBF6Cu, 0x800205CCu, 0x80020104u, 0x80022754u,
                              0x8001D2F0u, 0x800025D8u, 0x80002700u, 0x800F0548u, 0x80003330u, 0x8000E5C0u,
                              0x8012C458u, 0x800182F0u, 0x800032ECu, 0x80014F24u, 0x80123FA4u, 0x80123674u,
                              0x80123C10u}) {
            fake(vram);
        }
        // A file number of 0xFFFFFFFF marks a free entry, so the loader finds nothing to load
        // until a test fills one in.
        for (uint32_t i = 0; i < 128; ++i) w32(entry(i), 0xFFFFFFFF);
        set_console_time_us(0);
    }

    // 64-bit times are kept high word first, so the upper half goes to the lower address.
    void set_time(uint32_t at, uint64_t us) {
        w32(at, uint32_t(us >> 32));
        w32(at + 4, uint32_t(us));
    }
    uint32_t record(uint32_t r) const { return kSlotBlock + 788 * r; }
};

// The expected counts fit (interval + 8333) / 16666 in whole numbers: 8332 gives 16665 / 16666 =
// 0, 8333 gives 1, 24998 gives 33331 / 16666 = 1 and 24999 gives 2. The time that was current
// before the step must move to 0x801041D8, high word first. The 5'000'000'000 case has a high word
// that is not zero, so a step that used 32 bits would fail there.
TEST_F(EngineStep, ElapsedFieldsCountWholeSixtiethsRounded) {
    struct {
        uint64_t previous, interval;
        uint32_t fields;
    } cases[] = {
        {1'000'000, 0, 0},     {1'000'000, 8332, 0},  {1'000'000, 8333, 1},  {1'000'000, 16666, 1},
        {1'000'000, 24998, 1}, {1'000'000, 24999, 2}, {0xFFFFF000, 24999, 2}, // across the low word
        {5'000'000'000, 1'666'600, 100},
    };
    for (const auto& c : cases) {
        set_time(kTimeNow, c.previous);
        set_console_time_us(c.previous + c.interval);
        ASSERT_TRUE(run(func_800E6E60));
        EXPECT_EQ(w32(0x80119128), c.fields) << c.previous << " + " << c.interval;
        EXPECT_EQ(w32(0x801041D8), uint32_t(c.previous >> 32));
        EXPECT_EQ(w32(0x801041DC), uint32_t(c.previous));
    }
}

TEST_F(EngineStep, HandsTheRecordsOverInTurn) {
    // The fake leaves a value in the record's first word that depends on the record's address.
    // Finding it at 0x8011917C shows that the step reads the word back after this call, and from
    // the right record.
    fake(0x800032EC, [this](uint8_t*, zarnet_context* c) { w32(U32(c->r4), 0x8038F800 + U32(c->r4)); });
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(run(func_800E6E60));
        // Two 8-byte records take turns: the runs use 0x8010C648, 0x8010C650, then 0x8010C648
        // again. The index at 0x801041E0 flips after each run while the word at 0x801041E4 keeps
        // counting.
        const uint32_t record = 0x8010C648 + 8 * (i & 1);
        EXPECT_EQ(calls_to(0x800F39AC).back().a0, record) << "the camera of the record handed over";
        EXPECT_EQ(calls_to(0x800032EC).back().a0, record);
        EXPECT_EQ(w32(0x8011917C), 0x8038F800 + record);
        EXPECT_EQ(w32(0x801041E0), (i + 1) & 1);
        EXPECT_EQ(w32(0x801041E4), i + 1);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

TEST_F(EngineStep, ReferenceDepthIsTheMeanOfThePresentSlots) {
    struct Slot {
        int8_t layer;
        bool object;
        float depth;
    };
    struct Case {
        std::vector<Slot> slots;
        uint32_t depth;
    } cases[] = {
        {{}, 0x7FFFFFFF},
        {{{0, true, 100.7f}, {0, true, 201.2f}}, 150},
        {{{0, true, -7.9f}, {0, true, 0.5f}}, uint32_t(-3)},
        {{{-1, true, 100.0f}, {0, false, 50.0f}, {0, true, 9.0f}}, 9},
        {{{-1, true, 100.0f}}, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        calls.clear();
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t rec = 0x800929DC + 5500 * k;
            // Slots a case does not list are written without an object, which also clears what the
            // case before left there.
            const Slot s = k < c.slots.size() ? c.slots[k] : Slot{0, false, 0};
            w8(rec + 0x18, uint8_t(s.layer));
            w32(rec + 0x14, s.object ? 0x80210000 + 0x40 * k : 0);
            f32(0x80210000 + 0x40 * k + 0x28, s.depth);
        }
        ASSERT_TRUE(run(func_800E6E60));
        ASSERT_EQ(calls_to(0x800F0548).size(), 1u);
        EXPECT_EQ(calls_to(0x800F0548)[0].a0, c.depth) << c.slots.size();
    }
}

TEST_F(EngineStep, DepthLoopEntriesFinishTheStepLikeAFullRun) {
    // Depths of 10, 20, 30 and 40 sum to 100, so the full run gives 25. Entered at slot 2 with sum
    // 30 and count 2, the loop still has to add 30 and 40; entered after slot 3 with 100 and 4, it
    // has just the division left.
    for (uint32_t k = 0; k < 4; ++k) {
        w32(0x800929DC + 5500 * k + 0x14, 0x80210000 + 0x40 * k);
        f32(0x80210000 + 0x40 * k + 0x28, 10.0f * float(k + 1));
    }
    ASSERT_TRUE(run(func_800E6E60));
    const uint32_t full_depth = calls_to(0x800F0548)[0].a0;
    EXPECT_EQ(full_depth, 25u);

    // Entered at the head of slot 2 with slots 0 and 1 summed, and at the
    // next-slot test after slot 3 was summed.
    struct Entry {
        TranslatedFunc* func;
        uint32_t slot, sum, count;
    } entries[] = {{func_800E6F24, 2, 30, 2}, {func_800E6F2C, 3, 100, 4}};
    for (const auto& e : entries) {
        calls.clear();
        reset_context();
        const uint32_t frame = push_frame(frames::engine_step::kSize);
        // The saved registers in the frame hold marker values unlike the live ones set below. The
        // checks at the end can then tell a real restore from a register that was merely left
        // alone.
        for (uint32_t i = 0; i < 4; ++i) frame_word(frames::engine_step::kS0 + 4 * i, 0x5000 + i);
        frame_word(frames::engine_step::kRa, 0x80123456);
        reg(16, 0x800929DC + 5500 * e.slot);
        reg(17, e.sum);
        reg(18, e.count);
        // s3 holds the loop's end address, one slot past the last. A wrong value would make the
        // loop stop early or read beyond the four slots.
        reg(19, 0x800929DC + 4 * 5500);
        ASSERT_TRUE(run(e.func));
        EXPECT_EQ(calls_to(0x800F0548)[0].a0, full_depth);
        ASSERT_EQ(calls_to(0x800032EC).size(), 1u) << "the step finishes with the hand-over";
        EXPECT_EQ(U32(ctx.r29), frame + frames::engine_step::kSize);
        EXPECT_EQ(reg(31), 0x80123456u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + i), 0x5000u + uint32_t(i));
    }
}

// Codes -1 to -6 pick entry 1 to 6 of a table chosen by the record's flags, and the values are
// built to show which: 7033 is table 3, entry 3. With 0x40 and 0x100 both set, 0x40 decides. Code
// 5 reads the record's own halfword at +4 + 2 * 5, while 6 and 0, whose halfwords are not filled
// in, give entry 1 of the table. Codes 6800, 7000 and 13090 pass through as ids; 13091, 300, -7
// and -10 fall back to 6805.
TEST_F(EngineStep, AssetIdOfEachAnimationCode) {
    const uint32_t rec = record(0);
    const uint32_t tables[] = {0x80108EE0, 0x80108EF0, 0x80108F00, 0x80108F10, 0x80108F20, 0x80108F40, 0x80108F50};
    for (uint32_t t = 0; t < 7; ++t) {
        for (uint32_t n = 1; n <= 6; ++n) w16(tables[t] + 2 * n, uint16_t(7000 + 10 * t + n));
    }
    w16(0x80108F60 + 2 * 5, 6900);
    w16(rec + 4 + 2 * 5, 1234);
    w16(rec + 0x1C8, 7777);
    w16(rec + 0x300, 0xABCD);
    // Code -9 goes through this lookup: the halfword at +0x300 must arrive sign-extended as
    // 0xFFFFABCD, and the answer 5 then indexes the table at 0x80108F60, giving 6900. Code -8
    // takes the halfword at +0x1C8 plus one, 7777 + 1 = 7778.
    fake(0x800116EC, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 0xFFFFABCD ? 5 : 0; });
    struct {
        int32_t code;
        uint32_t flags;
        uint32_t id;
    } cases[] = {
        {300, 0, 6805},   {292, 0, 6805},       {7000, 0, 7000},     {6800, 0, 6800},      {13090, 0, 13090},
        {13091, 0, 6805}, {-7, 0, 6805},        {-10, 0, 6805},      {-1, 0, 7001},        {-6, 0, 7006},
        {-3, 0x10, 7013}, {-3, 0x40 | 0x100, 7033}, {-2, 0x200, 7062}, {-4, 0x100 | 0x1, 7054}, {5, 0, 1234},
        {6, 0x80, 7041},  {0, 0x20, 7021},      {-8, 0, 7778},       {-9, 0, 6900},
    };
    for (const auto& c : cases) {
        w32(rec, c.flags);
        arg(0, rec), arg(1, uint32_t(c.code));
        ASSERT_TRUE(run(func_800FC7EC));
        EXPECT_EQ(v0(), c.id) << c.code << " flags " << std::hex << c.flags;
    }
}

TEST_F(EngineStep, SlotStepOfAnIdleAndOfAnActiveRecord) {
    const uint32_t rec = record(2);
    fake(0x800FC7EC, [](uint8_t*, zarnet_context* c) { c->r2 = 7100; });
    fake(0x80011690, [](uint8_t*, zarnet_context* c) { c->r2 = 30; });
    std::vector<uint32_t> build_stack;
    // The fifth and sixth arguments are passed on the caller's stack at +16 and +20. They are
    // copied during the call, because the frame that holds them is released before the test can
    // look.
    fake(0x80011CFC, [&](uint8_t* r, zarnet_context* c) {
        build_stack = {zarnet_mem::read_u32(r, c->r29 + 16), zarnet_mem::read_u32(r, c->r29 + 20)};
    });
    fake(0x80014A40);
    fake(0x8001504C);
    fake(0x800F3F00);
    fake(0x80001DA4);

    // Idle: the angle is masked and the per-part bytes written, nothing more.
    w32(rec + 0x260, 0x12345);
    arg(0, 2), arg(1, 40);
    ASSERT_TRUE(run(func_800FC9C8));
    EXPECT_EQ(w32(rec + 0x260), 0x345u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].vram, 0x80014F24u);
    EXPECT_EQ(calls[0].a1, 128u);

    // Placement by state and screen mode.
    struct Case {
        uint32_t state;
        int32_t mode;
        float z;
        float a1, a2;
        bool special;
    } cases[] = {
        {4, 0, 600.0f, 90.0f, 35.0f, true}, {4, 0, 550.0f, 90.0f, 0.0f, true}, {0, -4, 0, 0.0f, 0.0f, false},
        {0, -3, 0, 0.0f, 0.0f, false},     {0, -6, 0, 35.0f, 35.0f, false},   {0, -9, 0, -1000.0f, -1000.0f, false},
    };
    for (const auto& c : cases) {
        calls.clear();
        w32(rec + 0x304, c.state);
        w32(0x80118AA0, uint32_t(c.mode));
        f32(rec + 0x258, 35.0f);
        f32(rec + 0x25C, c.z);
        w16(rec + 0x2F4, 31); // past the asset's 30 frames: back to 0
        w16(rec + 0x2F6, 9);
        // The byte at +0x2FF is signed: 0xFE must reach the build call as 0xFFFFFFFE in the sixth
        // argument.
        w8(rec + 0x2FF, 0xFE);
        arg(0, 2), arg(1, 40);
        ASSERT_TRUE(run(func_800FC9C8));
        EXPECT_EQ(w16(rec + 0x2F2), 7100u);
        EXPECT_EQ(w16(rec + 0x2F8), 30u);
        EXPECT_EQ(w16(rec + 0x2F4), 1u) << "reset to 0, then +1";
        EXPECT_EQ(w16(rec + 0x2F6), 0u);
        const auto build = calls_to(0x80011CFC);
        ASSERT_EQ(build.size(), 1u);
        EXPECT_EQ(build[0].a0, 2u);
        EXPECT_EQ(build[0].a1, 7100u);
        EXPECT_EQ(build[0].a2, 0u);
        EXPECT_EQ(build[0].a3, rec + 0x254);
        EXPECT_EQ(build_stack, (std::vector<uint32_t>{0, 0xFFFFFFFE}));
        EXPECT_EQ(calls_to(0x8001504C).size(), c.special ? 1u : 0u);
        const auto place = calls_to(0x80014A40);
        ASSERT_EQ(place.size(), 1u);
        EXPECT_EQ(place[0].a1, game_code::float_to_bits(c.a1)) << c.state << " " << c.mode << " " << c.z;
        EXPECT_EQ(place[0].a2, game_code::float_to_bits(c.a2)) << c.state << " " << c.mode << " " << c.z;
        // The halfword at +0x308 is still zero in this test, so no light refresh may happen.
        EXPECT_TRUE(calls_to(0x80001DA4).empty());
    }
}

// A nonzero halfword at +0x308 requests one refresh and is cleared by it. The top bit of +0x26A
// selects the record's own light from +0x30C on, with signed coordinates such as -30; without that
// bit the fixed default is used, even when lower bits are set.
TEST_F(EngineStep, LightRefreshUsesTheDefaultOrTheRecordsOwnLight) {
    const uint32_t rec = record(1);
    w32(rec + 0x304, 0);
    fake(0x800FC7EC, [](uint8_t*, zarnet_context* c) { c->r2 = 7100; });
    fake(0x80011690, [](uint8_t*, zarnet_context* c) { c->r2 = 100; });
    fake(0x80011CFC);
    fake(0x80014A40);
    fake(0x80001DA4);
    for (bool own : {false, true}) {
        calls.clear();
        w16(rec + 0x26A, own ? 0x8000 : 0x0001);
        w16(rec + 0x308, 5);
        w16(rec + 0x2F4, 12);
        w8(rec + 0x30C, 0x11);
        w8(rec + 0x30D, 0x22);
        w16(rec + 0x30E, uint16_t(-30));
        w16(rec + 0x310, 40);
        w16(rec + 0x312, 50);
        arg(0, 1), arg(1, 7);
        ASSERT_TRUE(run(func_800FC9C8));
        // Frame 12 lies inside the 100 frames of this asset, so +0x2F6 becomes 13; in the test
        // above, the reset left it at 0.
        EXPECT_EQ(w16(rec + 0x2F6), 13u);
        EXPECT_EQ(w16(rec + 0x308), 0u);
        const float x = own ? -30.0f : 250.0f, y = own ? 40.0f : 1000.0f, z = own ? 50.0f : -1000.0f;
        EXPECT_EQ(f32(0x80119104), x);
        EXPECT_EQ(f32(0x80119108), y);
        EXPECT_EQ(f32(0x8011910C), z);
        const uint32_t l1 = own ? 0x11 : 0xFF, l2 = own ? 0x22 : 0x80;
        EXPECT_EQ(w8(0x80118AA4), l1);
        EXPECT_EQ(w8(0x801192B8), l2);
        const auto light = calls_to(0x80001DA4);
        ASSERT_EQ(light.size(), 1u);
        // The light belongs to slot 1, so its address is one 5500-byte stride past the base.
        EXPECT_EQ(light[0].a0, 0x80092900u + 5500);
        EXPECT_EQ(light[0].a1, 0x80119104u);
        EXPECT_EQ(light[0].a2, l1);
        EXPECT_EQ(light[0].a3, l2);
    }
}

// Selector 1 makes a single call, 2 and 3 call 0x80123674 per record, and the other values tried
// fall to 0x8012C458 for all four records. Under selector 2 a parameter of -1 ends the records,
// and 0x80123C10 gets the number handled: 2 when record 2 is the first without one, 1 when record
// 1 is.
TEST_F(EngineStep, DispatchPerSelector) {
    // Record k gets the parameters 10 + k and 20 + k, so a mixed-up record or argument shows in
    // the call list. Each case then writes record 1's first parameter again.
    for (uint32_t k = 0; k < 4; ++k) {
        w32(0x80119118 + 4 * k, 10 + k);
        w32(0x801192A0 + 4 * k, 20 + k);
    }
    w16(0x80118A98, 1), w16(0x80118A9A, 2), w16(0x80118A9C, 3);
    fake(0x8000E5C0, [this](uint8_t*, zarnet_context*) { EXPECT_EQ(w32(0x80108FF8), 0u) << "lock cleared first"; });
    using Calls = std::vector<std::array<uint32_t, 4>>; // vram, a0, a1, a2
    const Calls first4 = {{0x80123674, 0, 10, 20}, {0x80123674, 1, 11, 21}, {0x80123674, 2, 12, 22},
                          {0x80123674, 3, 13, 23}};
    const Calls pre_match4 = {{0x8012C458, 0, 10, 20}, {0x8012C458, 1, 11, 21}, {0x8012C458, 2, 12, 22},
                              {0x8012C458, 3, 13, 23}};
    struct Case {
        int32_t selector, mode, record1_param;
        uint32_t flag;
        Calls handlers;
    } cases[] = {
        {1, 0, 11, 0xFF, {{0x80123FA4, 0, 0, 0}}},
        {2, 0, 11, 1, {{0x80123674, 0, 10, 20}, {0x80123674, 1, 11, 21}, {0x80123C10, 2, 0, 0}}},
        {2, 0, -1, 1, {{0x80123674, 0, 10, 20}, {0x80123C10, 1, 0, 0}}},
        {3, -13, 11, 0, first4},
        {3, -9, 11, 0, first4},
        {3, -7, 11, 1, first4},
        {0, -7, 11, 1, pre_match4},
        {9, -12, 11, 1, pre_match4},
        {-1, -13, 11, 0, pre_match4},
        {5, 0, 11, 0, pre_match4},
    };
    uint32_t counter = 0;
    for (const auto& c : cases) {
        calls.clear();
        w32(0x80118AAC, uint32_t(c.selector));
        w32(0x80118AA0, uint32_t(c.mode));
        w32(0x8011911C, uint32_t(c.record1_param));
        // The flag starts at 0xFF, a value the dispatch does not write, so the selector 1 case can
        // show that it was left untouched.
        w32(0x80108FE4, 0xFF);
        w32(0x80108FF8, 1);
        w32(0x801041A8, counter);
        for (uint32_t r = 0; r < 4; ++r) w16(record(r) + 0x308, 0);
        ASSERT_TRUE(run(func_800FD3A4));
        Calls got;
        for (const auto& r : calls) {
            if (r.vram == 0x8000E5C0) {
                EXPECT_EQ((std::array<uint32_t, 4>{r.a0, r.a1, r.a2, r.a3}), (std::array<uint32_t, 4>{1, 2, 3, 255}));
                continue;
            }
            const bool handler = r.vram == 0x80123674 || r.vram == 0x8012C458;
            // Argument registers that a callee does not use may hold leftovers, so they are
            // replaced by 0 before the comparison.
            got.push_back({r.vram, r.vram == 0x80123FA4 ? 0 : r.a0, handler ? r.a1 : 0, handler ? r.a2 : 0});
        }
        EXPECT_EQ(got, c.handlers) << "selector " << c.selector;
        EXPECT_EQ(w32(0x80108FE4), c.flag) << "selector " << c.selector << " mode " << c.mode;
        // One record per frame is marked for a light refresh, picked by the low two bits of the
        // frame counter: a counter of 5 marks record 1.
        for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(w16(record(r) + 0x308), r == (counter & 3) ? 1u : 0u);
        EXPECT_EQ(w32(0x80108FFC), uint32_t(c.mode));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        ++counter;
    }
}

// The first entry still runs the four handlers and sets the flag; the second comes after them and
// leaves the flag at 0xFF. Both must do the closing work: with a counter of 6, record 6 & 3 = 2 is
// marked, and the mode is stored.
TEST_F(EngineStep, DispatchContinuationsFromTheirFrame) {
    w32(0x80118AA0, uint32_t(-12));
    w32(0x801041A8, 6);
    for (TranslatedFunc* entry : {func_800FD518, func_800FD588}) {
        calls.clear();
        reset_context();
        w32(0x80108FE4, 0xFF);
        const uint32_t frame = push_frame(frames::dispatch::kSize);
        frame_word(frames::dispatch::kS0, 0x1616);
        frame_word(frames::dispatch::kRa, 0x80111111);
        reg(16, 0x77);
        ASSERT_TRUE(run(entry));
        const bool handlers = entry == func_800FD518;
        EXPECT_EQ(calls_to(0x8012C458).size(), handlers ? 4u : 0u);
        EXPECT_EQ(w32(0x80108FE4), handlers ? 1u : 0xFFu);
        EXPECT_EQ(w16(record(2) + 0x308), 1u);
        EXPECT_EQ(w32(0x80108FFC), uint32_t(-12));
        EXPECT_EQ(U32(ctx.r29), frame + frames::dispatch::kSize);
        EXPECT_EQ(reg(16), 0x1616u);
        EXPECT_EQ(reg(31), 0x80111111u);
    }
}

// The resource loader and the fan edition's far-code load behind it.
class ResourceLoader : public EngineStep {
protected:
    std::vector<uint32_t> blocks = {0x80300000, 0x80301000, 0x80302000};
    size_t next_block = 0;
    // Files listed here make the far-code fake take its failure path.
    std::vector<uint32_t> failing_files;

    void SetUp() override {
        EngineStep::SetUp();
        // The loader reaches the far code through this word, so it has to agree with kFarLoad,
        // which is this value plus 0x640.
        w32(0x8008901C, 0x803842B0);
        // The description is four words, the third being the size. It is 64 times the file number,
        // so a size seen later tells which file it came from.
        fake(0x80003DC4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t d = U32(c->r4), file = U32(c->r5);
            w32(d, 0x10000 + file), w32(d + 4, 0x20000 + file), w32(d + 8, 64 * file), w32(d + 12, 0);
        });
        // Blocks are handed out in list order, and 0 once the list is used up, which is how a test
        // makes an allocation fail.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            c->r2 = next_block < blocks.size() ? guest(blocks[next_block++]) : 0;
        });
        fake(0x80000A00);
        // As the far code: load and clear the flags word, then on success
        // count and resume at 0x800F1160; on failure (an empty file) free the
        // block and leave through 0x800F1170.
        fake(kFarLoad, [this](uint8_t* r, zarnet_context* c) {
            // Registers shared with the loader: s0 points at the entry's flags word and s1 at the
            // entry, so s0 - 8 is its data address. s2 is the count of loads and s3 the mask
            // 0xFFFFFFFE that clears the pending bit. The file number is read from the low
            // halfword, at s1 + 2.
            const uint32_t s0 = U32(c->r16), s1 = U32(c->r17);
            const uint32_t file = zarnet_mem::read_u16(r, guest(s1 + 2));
            EXPECT_EQ(w32(s0 - 8), U32(c->r2)) << "v0 is the entry's new block";
            EXPECT_EQ(w32(U32(c->r29) + 0x28), 64 * file) << "the description is in the loader's frame";
            if (std::find(failing_files.begin(), failing_files.end(), file) == failing_files.end()) {
                w32(s0, w32(s0) & U32(c->r19));
                c->r18 = S32(U32(c->r18) + 1);
                // The rest of the scan runs inside this call, so a later pending entry enters this
                // fake again before the first call returns. The entry must therefore be finished
                // before the jump.
                LOOKUP_FUNC(0x800F1160)(r, c);
            } else {
                w32(s0, 0);
                w32(s0 - 8, 0);
                LOOKUP_FUNC(0x800F1170)(r, c);
            }
        });
    }

    void file_entry(uint32_t i, uint32_t file, bool pending, uint32_t data = 0) {
        w32(entry(i), file), w32(entry(i) + 4, data), w32(entry(i) + 8, 2), w32(entry(i) + 12, pending ? 1 : 0);
    }
    void expect_saved_registers_back(uint32_t sp_before) {
        EXPECT_EQ(U32(ctx.r29), sp_before);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + i), 0x7000u + uint32_t(i)) << "s" << i;
        EXPECT_EQ(reg(31), 0x80120000u);
    }
    // Each saved register gets its own value, so a restore from the wrong frame word is noticed
    // too.
    void set_saved_registers() {
        for (int i = 0; i < 5; ++i) reg(16 + i, 0x7000 + uint32_t(i));
        reg(31, 0x80120000);
    }
};

// Entry 2 has flags 2, so bit 0 is clear and the loader must pass over it although the word is not
// zero. Files 17 and 300 are looked up in entry order and take the first two blocks.
TEST_F(ResourceLoader, PendingFilesLoadInOrderAndOthersAreLeftAlone) {
    file_entry(1, 40, false, 0x80290000);
    w32(entry(2), 0x80400000), w32(entry(2) + 4, 0x80400000), w32(entry(2) + 12, 2); // a text
    file_entry(3, 17, true);
    file_entry(9, 300, true);
    set_saved_registers();
    ASSERT_TRUE(run(func_800F10C8));
    expect_saved_registers_back(kStackTop);
    const auto lookups = calls_to(0x80003DC4);
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0].a1, 17u);
    EXPECT_EQ(lookups[1].a1, 300u);
    EXPECT_EQ(calls_to(0x80000898)[0].a0, 64u * 17);
    EXPECT_EQ(w32(entry(3) + 4), 0x80300000u);
    EXPECT_EQ(w32(entry(3) + 12), 0u);
    EXPECT_EQ(w32(entry(9) + 4), 0x80301000u);
    EXPECT_EQ(w32(entry(9) + 12), 0u);
    EXPECT_EQ(w32(entry(1) + 4), 0x80290000u);
    EXPECT_EQ(w32(entry(2) + 12), 2u);
}

// Entry 3 finds no block, so its data address stays 0, its pending bit stays set, and entry 4 is
// not looked at. Once blocks are available again, a second run loads both.
TEST_F(ResourceLoader, AFailedAllocationKeepsTheLoadForTheNextFrame) {
    blocks = {};
    file_entry(3, 17, true);
    file_entry(4, 18, true);
    set_saved_registers();
    ASSERT_TRUE(run(func_800F10C8));
    expect_saved_registers_back(kStackTop);
    EXPECT_EQ(w32(entry(3) + 4), 0u);
    EXPECT_EQ(w32(entry(3) + 12), 1u) << "still pending";
    EXPECT_EQ(calls_to(0x80003DC4).size(), 1u) << "the scan ends at the failure";
    EXPECT_TRUE(calls_to(kFarLoad).empty());

    blocks = {0x80300000, 0x80301000};
    next_block = 0;
    ASSERT_TRUE(run(func_800F10C8));
    EXPECT_EQ(w32(entry(3) + 4), 0x80300000u);
    EXPECT_EQ(w32(entry(4) + 4), 0x80301000u);
}

// The failure path leaves the loader at once, so file 18 in entry 5 has to wait for the second
// frame. Clearing the flags of entry 2 keeps file 77 from being tried and reported again. The two
// far loads are thus one for each file.
TEST_F(ResourceLoader, AFileTheFarLoadCannotFillIsDroppedAndReportedOnce) {
    failing_files = {77};
    file_entry(2, 77, true);
    file_entry(5, 18, true);
    for (int frame = 0; frame < 2; ++frame) {
        set_saved_registers();
        ASSERT_TRUE(run(func_800F10C8));
        expect_saved_registers_back(kStackTop);
        EXPECT_EQ(w32(entry(2) + 4), 0u);
        EXPECT_EQ(w32(entry(2) + 12), 0u) << "no longer pending";
        EXPECT_EQ(w32(entry(5) + 12), frame == 0 ? 1u : 0u) << "loads on the next frame";
        EXPECT_EQ(run_stderr().find("ROM file 77 is empty") != std::string::npos, frame == 0);
    }
    EXPECT_EQ(calls_to(kFarLoad).size(), 2u) << "file 77 is not tried again";
}

TEST_F(ResourceLoader, ResumeAndExitEntriesFromTheLoadersFrame) {
    file_entry(3, 17, false, 0x80290000); // loaded just now
    file_entry(6, 19, true);
    const auto enter = [&](TranslatedFunc* func) {
        calls.clear();
        reset_context();
        const uint32_t frame = push_frame(frames::loader::kSize);
        for (uint32_t i = 0; i < 5; ++i) frame_word(frames::loader::kS0 + 4 * i, 0x7000 + i);
        frame_word(frames::loader::kRa, 0x80120000);
        // These are the loader's live registers in the middle of its scan: current flags word,
        // current entry, one load counted, the pending mask, and the end address one past entry
        // 127.
        reg(16, entry(3) + 12), reg(17, entry(3)), reg(18, 1), reg(19, 0xFFFFFFFE), reg(20, entry(128));
        EXPECT_TRUE(run(func));
        expect_saved_registers_back(frame + frames::loader::kSize);
    };
    enter(func_800F1160);
    EXPECT_EQ(calls_to(0x80003DC4).size(), 1u) << "the scan went on after entry 3";
    EXPECT_EQ(w32(entry(6) + 4), 0x80300000u);
    EXPECT_EQ(w32(entry(6) + 12), 0u);

    // The first entry loaded file 19, so it is made pending again. Otherwise the exit entry would
    // find nothing to load and the check would prove nothing.
    file_entry(6, 19, true);
    enter(func_800F1170);
    EXPECT_TRUE(calls.empty()) << "the exit only leaves";
    EXPECT_EQ(w32(entry(6) + 12), 1u);
}

} // namespace
