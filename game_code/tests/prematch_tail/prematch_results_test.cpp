// The result screens of the pre-match tail: the result code of a finished
// match (the side it is told from, the category boundaries, the pair and
// three-participant statistics), screen 22's set-up, and screen 21's tally
// table built up frame by frame.
#include "game_test_kit.hpp"

GAME_DECL(8015E7E4);
GAME_DECL(8015EEBC);
GAME_DECL(8015EFA8);
GAME_DECL(8015F064);
GAME_DECL(8015F2A8);
GAME_DECL(8015F380);

namespace {

using namespace game_test;

constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kSideFlags = 0x800A24B0, kDeciding = 0x80178FB4, kSelector = 0x8017661C;
constexpr uint32_t kChosen = 0x8003EFB4;
constexpr uint32_t kPeriods = 0x8009C1A0, kMinutes = 0x8009C1A2, kSeconds = 0x8009C1A3;
constexpr uint32_t kPeriodLengths = 0x8017074C, kPeriodIndex = 0x800A1B91;
constexpr uint32_t kB = 0x8009C1A4, kX = 0x8009C1A8, kY = 0x8009C1B0, kZ = 0x8009C1B8;
constexpr uint32_t kPanels = 0x80176640, kPanelSize = 312;
constexpr uint32_t kObjects21 = 0x80500000, kObjects22 = 0x80501000, kObjectSize = 136;
constexpr uint32_t kStats = 0x80176328, kFlags = 0x8009FCE0, kTallies = 0x80179068;
constexpr uint32_t kButtons = 0x80119286;

uint32_t panel(uint32_t i) { return kPanels + kPanelSize * i; }

class PrematchResults : public GameCodeTest {
protected:
    int32_t mode = 1;

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(panel(21) + 0x14, kObjects21);
        w32(panel(22) + 0x14, kObjects22);
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = mode; });
        fake(0x8014F49C);
    }
    uint32_t object(uint32_t objects, uint32_t k) const { return objects + kObjectSize * k; }

    // Two sides, participant 0's flag alone, no deciding code: side 0, variant 0.
    void plain_side() {
        w16(kGameState, 0);
        w32(kSideFlags, 1);
        w32(kDeciding, 0);
        w32(kSelector, 1);
    }
    void length(uint32_t minutes, uint32_t seconds) {
        w8(kMinutes, uint8_t(minutes));
        w8(kSeconds, uint8_t(seconds));
    }
    int32_t code() {
        EXPECT_TRUE(run(func_8015E7E4));
        return int32_t(v0());
    }
};

TEST_F(PrematchResults, CategoryBoundaries) {
    struct Case {
        uint32_t seconds;
        uint8_t b0, b1;    // Q = b0 - b1
        uint16_t x;        // N = 2x
        uint16_t y0, y1;   // S = y0 + y1, D = y0 - y1
        uint16_t z;        // P = 2z
        int32_t category;
    };
    const Case cases[] = {
        {59, 200, 0, 100, 50, 50, 100, 0},   {60, 100, 50, 100, 50, 50, 100, 1},
        {300, 99, 50, 5, 0, 0, 0, 3},        {300, 50, 99, 5, 0, 0, 0, 3},
        {300, 50, 100, 5, 0, 0, 0, 2},       {301, 99, 50, 9, 0, 0, 0, 12},
        {400, 200, 80, 100, 50, 50, 100, 4}, {400, 80, 200, 100, 50, 50, 100, 5},
        {400, 199, 80, 100, 50, 50, 100, 6}, {400, 150, 80, 100, 50, 50, 100, 6},
        {400, 80, 150, 100, 50, 50, 100, 7}, {400, 149, 80, 9, 50, 50, 100, 12},
        {400, 80, 149, 24, 50, 50, 100, 11}, {400, 0, 0, 25, 15, 15, 0, 8},
        {400, 0, 0, 25, 20, 15, 0, 8},       {400, 0, 0, 25, 13, 18, 0, 8},
        {400, 0, 0, 25, 21, 15, 0, 9},       {400, 0, 0, 25, 10, 21, 0, 9},
        {400, 0, 0, 25, 12, 18, 0, 9},       {400, 0, 0, 25, 15, 14, 9, 9},
        {400, 0, 0, 25, 15, 14, 10, 10},
    };
    for (const Case& k : cases) {
        plain_side();
        length(k.seconds / 60, k.seconds % 60);
        w8(kB, k.b0);
        w8(kB + 1, k.b1);
        w16(kX, k.x);
        w16(kX + 2, k.x);
        w16(kY, k.y0);
        w16(kY + 2, k.y1);
        w16(kZ, k.z);
        w16(kZ + 2, k.z);
        EXPECT_EQ(code(), k.category * 10) << "T " << k.seconds << " Q " << int(k.b0) - int(k.b1);
    }
}

// Periods after the first add their length from the ROM table.
TEST_F(PrematchResults, PeriodsLengthenTheMatch) {
    plain_side();
    w8(kB, 99);
    w8(kB + 1, 50);
    w16(kX, 9);
    w8(kPeriodIndex, 0xFF); // -1
    w8(kPeriodLengths - 1, 5);
    length(0, 30);
    EXPECT_EQ(code(), 0);
    w8(kPeriods, 2); // 30 s + 5 min
    EXPECT_EQ(code(), 120);
    w8(kPeriods, 1);
    EXPECT_EQ(code(), 0);
}

TEST_F(PrematchResults, ChosenSideAndVariant) {
    struct Case {
        uint16_t state;
        uint32_t w0, w1, w2, deciding, selector, stored;
        uint32_t side, variant;
    };
    const Case cases[] = {
        // Two sides.
        {0, 0, 0, 0, 3, 0, 9, 0, 5},    {0, 1, 0, 0, 2, 5, 9, 0, 9},    {0, 1, 0, 0, 1, 5, 9, 0, 8},
        {0, 0, 1, 0, 1, 6, 9, 1, 6},    {0, 0, 1, 0, 2, 7, 9, 1, 5},    {0, 1, 1, 0, 1, 4, 9, 0, 0},
        {0, 1, 1, 0, 0, 4, 9, 1, 0},    {0, 0, 0, 0, 2, 4, 9, 1, 0},
        // Pairs: the other side starts at participant 2.
        {0x20, 0, 1, 1, 0, 1, 9, 2, 0}, {0x20, 1, 0, 0, 2, 1, 9, 0, 1},
        // Three participants.
        {0x80, 1, 0, 1, 15, 0, 9, 0, 5},   {0x80, 0, 1, 0, 2, 0, 9, 1, 3},  {0x80, 1, 1, 1, 3, 0, 9, 2, 3},
        {0x80, 1, 0, 0, 6, 0, 9, 0, 4},    {0x80, 0, 0, 1, 13, 0, 9, 2, 4}, {0x80, 1, 0, 0, 11, 0, 9, 2, 3},
        {0x80, 0, 1, 0, 0, 0, 2, 2, 3},    {0x80, 0, 1, 0, 4, 0, 1, 1, 3},
        // A kept side outside 0-2, and no code with all flags alike, give 0.
        {0x80, 0, 1, 0, 0, 0, 7, 0, 3},    {0x80, 0, 0, 0, 0, 0, 2, 0, 3},
    };
    for (const Case& k : cases) {
        w16(kGameState, k.state);
        w32(kSideFlags, k.w0);
        w32(kSideFlags + 4, k.w1);
        w32(kSideFlags + 8, k.w2);
        w32(kDeciding, k.deciding);
        w32(kSelector, k.selector);
        w32(kChosen, k.stored);
        length(0, 10);
        EXPECT_EQ(code(), int32_t(k.variant)) << "state " << k.state << " code " << k.deciding;
        EXPECT_EQ(w32(kChosen), k.side) << "state " << k.state << " code " << k.deciding;
    }
}

// Pairs average each side's two partners; three participants weigh the
// chosen one against the mean of all three.
TEST_F(PrematchResults, PairAndThreeParticipantStatistics) {
    length(10, 0);
    w32(kSelector, 1);
    // Pairs: side 0 (participants 0, 1) chosen against side 2 (2, 3).
    w16(kGameState, 0x20);
    w32(kSideFlags, 1);
    w32(kDeciding, 0);
    const uint8_t b[] = {100, 61, 10, 30}; // Q = 80 - 20 = 60
    for (uint32_t p = 0; p < 4; ++p) w8(kB + p, b[p]);
    const uint16_t x[] = {10, 11, 10, 10}; // N = 41 >> 1 = 20
    for (uint32_t p = 0; p < 4; ++p) w16(kX + 2 * p, x[p]);
    EXPECT_EQ(code(), 110);
    w16(kX + 2, 9); // N = 39 >> 1 = 19
    EXPECT_EQ(code(), 120);
    for (uint32_t p = 0; p < 4; ++p) w16(kX + 2 * p, 30);
    for (uint32_t p = 0; p < 4; ++p) w16(kY + 2 * p, 20); // S = 40, D = 0
    EXPECT_EQ(code(), 80);
    w16(kY, 30);
    w16(kY + 2, 21); // H = 51 >> 1 = 25, D = 5
    EXPECT_EQ(code(), 80);
    w16(kY + 2, 23); // H = 26, D = 6
    EXPECT_EQ(code(), 90);

    // Three: participant 1 chosen by its code and flag.
    w16(kGameState, 0x80);
    w32(kSideFlags, 0);
    w32(kSideFlags + 4, 1);
    w32(kDeciding, 2);
    for (uint32_t p = 0; p < 3; ++p) w8(kB + p, 90);
    w8(kB + 1, 150); // Q = 150 - 110 = 40
    w16(kX, 40);
    w16(kX + 2, 40);
    w16(kX + 4, 40); // N = 240 / 3 = 80
    w16(kY, 10);
    w16(kY + 2, 40);
    w16(kY + 4, 10); // H = 40, O = 20, D = 20, S = 60
    EXPECT_EQ(code(), 90);
    w16(kY, 25);
    w16(kY + 2, 25);
    w16(kY + 4, 26); // H = 25, O = 25, D = 0
    EXPECT_EQ(code(), 80);
    w16(kX + 2, 9); // N = (36 + 80) / 3 = 38
    EXPECT_EQ(code(), 110);
    w16(kX + 2, 6);
    w16(kX, 5);
    w16(kX + 4, 5); // N = (24 + 10) / 3 = 11
    EXPECT_EQ(code(), 120);
    w8(kB + 1, 255); // Q = 255 - 145 = 110
    EXPECT_EQ(code(), 60);
}

TEST_F(PrematchResults, ResultScreenSetUp) {
    fake(0x8015E7E4, [](uint8_t*, zarnet_context* c) { c->r2 = 47; });
    for (uint32_t k = 0; k < 4; ++k) {
        w32(0x800A0730 + 4 * k, 0xABCD0010 + k);
        w32(0x800A35B8 + 4 * k, 0x12345670 + k);
    }
    struct Case {
        int32_t mode;
        uint32_t a0;
        uint16_t kind, flags0;
    };
    for (const Case& k : {Case{2, 0, 0x613, 0x0020}, Case{2, 1, 0x612, 0x0020}, Case{1, 0, 0x612, 0x0025}}) {
        mode = k.mode;
        w16(object(kObjects22, 0) + 0x4A, 0x0024);
        w16(panel(22) + 0x0A, 9);
        arg(0, k.a0);
        ASSERT_TRUE(run(func_8015EEBC));
        EXPECT_EQ(v0(), 22u);
        EXPECT_EQ(w16(object(kObjects22, 1) + 0x60), k.kind);
        EXPECT_EQ(w16(object(kObjects22, 0) + 0x4A), k.flags0);
        EXPECT_EQ(w32(0x801763FC), 47u);
        EXPECT_EQ(w16(object(kObjects22, 1) + 0x74), 47);
        EXPECT_EQ(w16(panel(22) + 4), 1);
        EXPECT_EQ(w16(panel(22) + 0x0A), 0);
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(w16(0x801764CA + 2 * j), 0x0010 + j);
            EXPECT_EQ(w8(0x80176498 + j), 0x70 + j);
        }
    }
}

class PrematchTallies : public PrematchResults {
protected:
    // Halfword o of participant j's statistics: distinct per record and offset.
    static uint16_t stat(uint32_t j, uint32_t o) { return uint16_t(0x1000 * (j + 1) + 0x40 + o); }
    uint32_t tally(uint32_t j, uint32_t t) const { return w32(kTallies + 44 * j + 4 * t); }

    void SetUp() override {
        PrematchResults::SetUp();
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t o = 0; o < 50; o += 2) w16(kStats + 50 * j + o, stat(j, o));
        // Flags A and B: both, A alone, neither, B alone.
        const uint8_t flags[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
        for (uint32_t j = 0; j < 4; ++j) {
            w8(kFlags + 28 * j, flags[j][0]);
            w8(kFlags + 28 * j + 1, flags[j][1]);
        }
    }
    void compute(uint32_t t) {
        arg(0, t);
        ASSERT_TRUE(run(func_8015F064));
    }
    uint32_t counter() const { return w16(object(kObjects21, 1) + 0x62); }
};

TEST_F(PrematchTallies, FlagBitPacking) {
    compute(4);
    EXPECT_EQ(tally(0, 4), 0x1001550u); // main | second & 0x3F << 6 | bit 24
    EXPECT_EQ(tally(1, 4), 0x2050u);    // main alone
    EXPECT_EQ(tally(2, 4), 0x3054u);    // second value, no flag bits
    EXPECT_EQ(tally(3, 4), 0x4054u);    // flag B without A counts as neither
    compute(9);
    EXPECT_EQ(tally(0, 9), 0x1AA99DEu);
    EXPECT_EQ(tally(1, 9), 0x2A05Eu);
    EXPECT_EQ(tally(2, 9), 0x2B066u);
    EXPECT_EQ(tally(3, 9), 0x2E066u);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(tally(j, 10), 0x106Eu + 0x1000 * j);
    compute(2);
    for (uint32_t j = 0; j < 4; ++j) {
        if (j == 2) EXPECT_EQ(tally(j, 2), 0xFFFFFFFFu);
        else EXPECT_NE(tally(j, 2), 0xFFFFFFFFu);
    }
    EXPECT_EQ(tally(0, 2), 0x1001344u);
}

TEST_F(PrematchTallies, SetUpClearsTheTable) {
    for (uint32_t i = 0; i < 176; i += 4) w32(kTallies + i, 0xDEADBEEF);
    w32(kTallies + 176, 0x77);
    w16(object(kObjects21, 1) + 0x62, 0x0A12);
    mode = 2;
    arg(0, 0);
    ASSERT_TRUE(run(func_8015EFA8));
    EXPECT_EQ(v0(), 21u);
    for (uint32_t i = 0; i < 176; i += 4) EXPECT_EQ(w32(kTallies + i), 0u) << i;
    EXPECT_EQ(w32(kTallies + 176), 0x77u); // the word after the table is untouched
    ASSERT_EQ(calls_to(0x8014F49C).size(), 1u);
    EXPECT_EQ(calls_to(0x8014F49C)[0].a0, 0x80179118u);
    EXPECT_EQ(calls_to(0x8014F49C)[0].a1, 4u);
    EXPECT_EQ(counter(), 0u);
    EXPECT_EQ(w16(object(kObjects21, 7) + 0x60), 0x613);
    EXPECT_EQ(w16(panel(21) + 4), 5);
}

// One tally a frame (tally 9 brings the rest), then the complete table.
TEST_F(PrematchTallies, FrameByFrame) {
    static constexpr uint32_t kMain[10] = {0, 2, 4, 6, 16, 18, 24, 26, 28, 30};
    w16(object(kObjects21, 1) + 0x62, 0x0007);
    w16(object(kObjects21, 6) + 0x4A, 0x0001);
    w16(object(kObjects21, 7) + 0x4A, 0x0011);
    for (uint32_t t = 0; t < 10; ++t) {
        ASSERT_TRUE(run(func_8015F380));
        EXPECT_EQ(int32_t(v0()), -1);
        EXPECT_EQ(counter(), ((t + 1) << 8) | 7);
        // Participant 1 has flag A alone: the main value, tally 9 with its extra bits.
        const uint32_t main = stat(1, kMain[t]) | (t == 9 ? uint32_t(stat(1, 40) & 0x3F) << 12 : 0);
        EXPECT_EQ(tally(1, t), t == 1 ? 0xFFFFFFFFu : main) << "tally " << t;
        if (t < 9) EXPECT_EQ(tally(1, t + 1), 0u) << "tally " << t + 1 << " early";
        EXPECT_EQ(w16(panel(21) + 4), 0);
    }
    ASSERT_TRUE(run(func_8015F380));
    EXPECT_EQ(counter(), 0xA07u);
    EXPECT_EQ(w16(object(kObjects21, 6) + 0x4A), 0);
    EXPECT_EQ(w16(object(kObjects21, 7) + 0x4A), 0x10);
    EXPECT_EQ(w16(panel(21) + 4), 7);
}

TEST_F(PrematchTallies, ButtonAFillsTheTable) {
    w16(object(kObjects21, 1) + 0x62, 0x0005);
    w16(kButtons, 0x8000);
    ASSERT_TRUE(run(func_8015F380));
    EXPECT_EQ(counter(), 0xA00u);
    EXPECT_EQ(tally(2, 9), 0x2B066u);
    EXPECT_EQ(tally(3, 0), 0x4048u);
    w16(kButtons, 0);
    ASSERT_TRUE(run(func_8015F380));
    EXPECT_EQ(w16(panel(21) + 4), 7);
}

// Totals above 3,999,999 show as 4,000,000, on every step.
TEST_F(PrematchTallies, TotalCap) {
    w32(kTallies + 44 * 1 + 40, 3999999);
    w32(kTallies + 44 * 2 + 40, 5000000);
    w32(kTallies + 44 * 3 + 40, 4000000);
    w16(object(kObjects21, 1) + 0x62, 0x0000);
    ASSERT_TRUE(run(func_8015F380));
    EXPECT_EQ(tally(1, 10), 3999999u);
    EXPECT_EQ(tally(2, 10), 4000000u);
    EXPECT_EQ(tally(3, 10), 4000000u);
}

// The stepping routine with the step passed in: the table grows as on
// screen, the counter stays, and a finished step comes back unchanged.
TEST_F(PrematchTallies, StepFromArgument) {
    w16(object(kObjects21, 1) + 0x62, 0x0102);
    arg(0, 0x0233);
    ASSERT_TRUE(run(func_8015F2A8));
    EXPECT_EQ(v0(), 0x0333u);
    EXPECT_EQ(tally(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(tally(0, 3), 0u);
    EXPECT_EQ(counter(), 0x0102u);
    arg(0, 0x0933);
    ASSERT_TRUE(run(func_8015F2A8));
    EXPECT_EQ(v0(), 0x0A33u);
    EXPECT_EQ(tally(0, 3), 0x10013C6u);
    for (uint32_t a : {0x0A33u, 0xFF00u}) {
        w32(kTallies, 0x5555);
        arg(0, a);
        ASSERT_TRUE(run(func_8015F2A8));
        EXPECT_EQ(v0(), a);
        EXPECT_EQ(w32(kTallies), 0x5555u);
    }
}

} // namespace
