// The four object slot records (initialisation, accessors, own light, change
// test) and the floor height and position routines.
#include "game_code/ovl_a_frames.hpp"
#include "game_test_kit.hpp"

// Checks four records of 788 bytes each, from their initialisation through the small routines that
// read, light and compare them, and then the routines that work out floor heights and positions.
// SetUp fills the block with 0xAB and runs the initialiser, so each test starts from idle records
// in which an untouched byte still reads 0xAB. Tests then change single fields and go through
// call, or set the argument registers themselves where a routine takes more than two values or
// writes through a pointer.
GAME_DECL(800FC3C4);
GAME_DECL(800FD1D8);
GAME_DECL(800FD208);
GAME_DECL(800FD238);
GAME_DECL(800FC640);
GAME_DECL(800FC94C);
GAME_DECL(800FD26C);
GAME_DECL(800FC478);
GAME_DECL(800FC670);
GAME_DECL(800FC72C);

namespace {

using namespace game_test;
namespace slot_init = game_code::ovl_a_frames::slot_init;

constexpr uint32_t kBlock = 0x80200000;
constexpr uint32_t kOwners = 0x80385A90;

class ObjectSlots : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80088FF8, kOwners);
        for (uint32_t i = 0; i < 788 * 4; ++i) w8(kBlock + i, 0xAB); // what the heap left there
        // All twelve owner words start as 2, so the ones the initialiser resets to -1 stand out
        // from the ones it must leave.
        for (uint32_t j = 0; j < 12; ++j) w32(kOwners + 4 * j, 2);
        init(0);
    }
    // Enters the initialiser as the fan edition does: its 24-byte frame open.
    void init(uint32_t first) {
        reset_context();
        push_frame(slot_init::kSize);
        frame_word(slot_init::kRa, 0x80123BBB);
        // The initialiser takes the block's address from the return value register, not from an
        // argument.
        ctx.r2 = guest(kBlock);
        arg(2, first);
        ASSERT_TRUE(run(func_800FC3C4));
        // The initialiser has to close the frame opened above and return with the address stored
        // in it, although it did not open that frame itself.
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(31), 0x80123BBBu);
    }
    uint32_t rec(uint32_t r) const { return kBlock + 788 * r; }
    uint32_t call(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0) {
        arg(0, a0), arg(1, a1);
        EXPECT_TRUE(run(f));
        return v0();
    }
};

TEST_F(ObjectSlots, InitialisedRecordsAreIdleWithoutEntry) {
    EXPECT_EQ(w32(0x80118EA4), kBlock);
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t R = rec(r);
        for (uint32_t off : {612u, 614u, 616u, 618u, 620u, 622u, 764u}) EXPECT_EQ(w16(R + off), 0xFFFFu) << off;
        for (uint32_t off : {752u, 754u, 756u, 758u, 762u, 766u}) EXPECT_EQ(w16(R + off), 0u) << off;
        EXPECT_EQ(w32(R + 772), 128u);
        EXPECT_EQ(w32(R + 596), 0u); EXPECT_EQ(w32(R + 600), 0u); EXPECT_EQ(w32(R + 604), 0u);
        EXPECT_EQ(w32(R + 608), 2048u);
        // Nothing else: the appearance tables, the lights, +760.
        EXPECT_EQ(w8(R + 0), 0xABu); EXPECT_EQ(w8(R + 624), 0xABu); EXPECT_EQ(w16(R + 760), 0xABABu);
        EXPECT_EQ(w8(R + 780), 0xABu);
        EXPECT_EQ(w32(kOwners + 4 * r), 0xFFFFFFFFu);
    }
    EXPECT_EQ(w32(kOwners + 16), 2u) << "only the four records' owner words";

    // The loop starts at the incoming a2.
    w16(rec(0) + 612, 5);
    // Records 0 and 1 get a value that initialisation would overwrite, so starting at 2 must leave
    // both, and owner word 0, as they are.
    w16(rec(1) + 612, 5);
    w32(kOwners, 9);
    init(2);
    EXPECT_EQ(w16(rec(0) + 612), 5u);
    EXPECT_EQ(w16(rec(1) + 612), 5u);
    EXPECT_EQ(w32(kOwners), 9u);
}

TEST_F(ObjectSlots, Accessors) {
    EXPECT_EQ(call(func_800FD1D8, 3), rec(3) + 686);
    EXPECT_EQ(call(func_800FD208, 2, 0x12345), rec(2));
    // Only the low halfword of the second argument is stored: 0x12345 leaves 0x2345.
    EXPECT_EQ(w16(rec(2) + 750), 0x2345u);
    EXPECT_EQ(call(func_800FD238, 1), 128u);
    w32(rec(1) + 772, 4);
    EXPECT_EQ(call(func_800FD238, 1), 0u);
    w16(rec(0) + 758, 0xFFFE);
    // The halfword is read as signed, so 0xFFFE comes back as -2.
    EXPECT_EQ(call(func_800FC640, 0), 0xFFFFFFFEu);
}

TEST_F(ObjectSlots, OwnLightForOneOrAllRecords) {
    for (int32_t which : {-1, 2}) {
        // Refilled for each round, since the -1 round writes all four records and would hide a
        // stray write in the next.
        for (uint32_t i = 0; i < 788 * 4; ++i) w8(kBlock + i, 0xAB);
        // Each value is wider than its field: 0xFFFF0010 is kept as 0x0010, -30 as 0xFFE2, and the
        // two stack words 0x1FF and 0x8040 as the bytes 0xFF and 0x40.
        arg(0, uint32_t(which)), arg(1, 0xFFFF0010), arg(2, 0x20), arg(3, uint32_t(-30));
        stack_word(16, 0x1FF), stack_word(20, 0x8040);
        ASSERT_TRUE(run(func_800FC94C));
        for (uint32_t r = 0; r < 4; ++r) {
            const bool written = which < 0 || r == uint32_t(which);
            EXPECT_EQ(w8(rec(r) + 780), written ? 0xFFu : 0xABu) << which << " " << r;
            EXPECT_EQ(w8(rec(r) + 781), written ? 0x40u : 0xABu);
            EXPECT_EQ(w16(rec(r) + 782), written ? 0x0010u : 0xABABu);
            EXPECT_EQ(w16(rec(r) + 784), written ? 0x0020u : 0xABABu);
            EXPECT_EQ(w16(rec(r) + 786), written ? 0xFFE2u : 0xABABu);
        }
    }
}

TEST_F(ObjectSlots, ChangeTest) {
    const uint32_t R = rec(1);
    struct Case {
        int32_t mode;
        uint32_t state;
        std::vector<std::pair<uint32_t, uint8_t>> current; // bytes changed in the current table / value
        uint8_t applied18;
        // A difference gives -1 whatever the state. Without one, state 128 gives 128 and state 4
        // gives 0.
        uint32_t v0;
    } cases[] = {
        {0, 128, {}, 0, 128},
        {0, 4, {}, 0, 0},
        {0, 128, {{678 - 624 + 686, 5}}, 5, 0xFFFFFFFF}, // part 18's applied byte 0 is 5: changed at mode 0
        {-20, 128, {{678 - 624 + 686, 5}}, 5, 128},      // mode -20 compares it with the current one
        {-19, 4, {{678 - 624 + 686, 6}}, 5, 0xFFFFFFFF},
        {0, 128, {{743, 9}, {744, 9}, {745, 9}}, 0, 128}, // part 19 is not compared
        {0, 128, {{686 + 9 + 2, 1}}, 0, 0xFFFFFFFF},      // part 3, byte 2
        {0, 128, {{686, 1}}, 0, 0xFFFFFFFF},              // part 0, byte 0
        {-13, 128, {{750, 1}}, 0, 0xFFFFFFFF},            // the appearance value
    };
    for (const auto& c : cases) {
        // Covers the applied table at 624, the current table at 686 and the halfwords behind them,
        // so that only the bytes a case lists can differ.
        for (uint32_t i = 624; i < 752; ++i) w8(R + i, 0);
        for (const auto& [off, b] : c.current) w8(R + off, b);
        w8(R + 678, c.applied18);
        w32(R + 772, c.state);
        w32(0x80118AA0, uint32_t(c.mode));
        EXPECT_EQ(call(func_800FD26C, 1), c.v0) << "mode " << c.mode << " state " << c.state;
    }
}

// Without flags the floor is 90 high while x and z both stay within 300 of zero. Flag 0x2000
// extends it along z up to 1800 for x below 160. Flag 0x4000 gives a ramp from z 550, where z 1000
// yields 450 * 0.1 = 45, and 200 from z 1800 on. Both flags together act like none: z 400 gives 0.
TEST_F(ObjectSlots, FloorHeights) {
    f64(0x8010C2E0, 0.1);
    struct {
        float x, z;
        uint32_t flags;
        float y;
    } cases[] = {
        {0, 0, 0, 90.0f},          {0, 0, 0x6000, 90.0f},      {299.9f, -299.9f, 0, 90.0f},
        {300, 0, 0, 0.0f},         {0, 300, 0, 0.0f},          {0, 300, 0x2000, 90.0f},
        {0, 300, 0x4000, 0.0f},    {159, 1799, 0x2000, 90.0f}, {160, 1000, 0x2000, 0.0f},
        {0, 1800, 0x2000, 0.0f},   {500, 1800, 0x4000, 200.0f}, {-900, 5000, 0x4000, 200.0f},
        {0, 550, 0x4000, 0.0f},    {0, 551, 0x4000, float(1.0 * 0.1)}, {100, 1000, 0x4000, float(450.0 * 0.1)},
        {160, 1000, 0x4000, 0.0f}, {0, 400, 0x6000, 0.0f},     {0, 400, 0x8000, 0.0f},
    };
    for (const auto& c : cases) {
        // The height starts at -5, which no case expects, so a result of 0 must have been written.
        f32(0x80240000, c.x), f32(0x80240004, -5.0f), f32(0x80240008, c.z);
        arg(0, 0x80240000), arg(1, c.flags);
        ASSERT_TRUE(run(func_800FC478));
        EXPECT_EQ(f32(0x80240004), c.y) << c.x << ", " << c.z << " flags " << std::hex << c.flags;
        EXPECT_EQ(f32(0x80240000), c.x);
    }
}

TEST_F(ObjectSlots, Positions) {
    f32(rec(2) + 596, 1), f32(rec(2) + 600, 2), f32(rec(2) + 604, 3);
    const uint32_t e3 = 0x8009D69C + 2480 * 3;
    f32(e3 + 84, -400), f32(e3 + 88, 5), f32(e3 + 92, 100);
    const uint32_t q = 0x80240000;

    // Bit 2 of the index picks a slot record, here record 2, and the height comes out 140 higher:
    // 2 becomes 142. Without that bit the index names an entry of the 2480-byte table, and 50 is
    // added: 5 becomes 55.
    arg(0, 4 | 2), arg(1, q);
    ASSERT_TRUE(run(func_800FC670));
    EXPECT_EQ(f32(q), 1.0f); EXPECT_EQ(f32(q + 4), 142.0f); EXPECT_EQ(f32(q + 8), 3.0f);
    arg(0, 3), arg(1, q);
    ASSERT_TRUE(run(func_800FC670));
    EXPECT_EQ(f32(q), -400.0f); EXPECT_EQ(f32(q + 4), 55.0f); EXPECT_EQ(f32(q + 8), 100.0f);

    struct {
        int32_t mode;
        float x;
        float y;
    } cases[] = {{0, -400, 7.0f}, {-1, -400, 90.0f}, {1, -400, 0.0f}, {1, 250, 90.0f}};
    // Mode 0 leaves the height at the 7 put there beforehand. Mode 1 follows the flagless floor: x
    // -400 is outside it and gives 0, x 250 is inside and gives 90.
    for (const auto& c : cases) {
        f32(e3 + 84, c.x);
        f32(q + 4, 7.0f);
        arg(0, 3), arg(1, q), arg(2, uint32_t(c.mode));
        ASSERT_TRUE(run(func_800FC72C));
        EXPECT_EQ(f32(q), c.x);
        EXPECT_EQ(f32(q + 8), 100.0f);
        EXPECT_EQ(f32(q + 4), c.y) << c.mode << " " << c.x;
    }
}

} // namespace
