// The bracket chart: node quads with their command words and vertices, the
// chart frame through the toggle, the winner animation's 64-frame steps in
// a single bracket and in the final of two halves, and the label positions.
// The overlay's tables are made up by the test at their addresses.
#include "game_test_kit.hpp"

GAME_DECL(80168D40);
GAME_DECL(80168E9C);
GAME_DECL(8016918C);
GAME_DECL(8016A0BC);

namespace {

using namespace game_test;

constexpr uint32_t kListCell = 0x80500000, kVertexCell = 0x80500004, kRecord = 0x80500010;
constexpr uint32_t kList = 0x80510000, kVertices = 0x80520000;
constexpr uint32_t kTypeBlocks = 0x80600000, kShapesH1 = 0x80601000, kShapesV1 = 0x80602000;
constexpr uint32_t kShapesH2 = 0x80603000, kShapesV2 = 0x80604000;
constexpr uint32_t kNodes1 = 0x80610000, kNodes2 = 0x80611000;
constexpr uint32_t kPaths1 = 0x80620000, kPaths2 = 0x80621000, kItems = 0x80622000;
constexpr uint32_t kPristine = 0x80630000, kWorking = 0x80631000;
constexpr uint32_t kToggle = 0x801718F0, kLastTotal = 0x801718F8, kLastFirst = 0x801718FC;
constexpr uint32_t kLastSecond = 0x80171900, kStep = 0x80171904, kFrame = 0x80171908, kMode = 0x8017190C;
constexpr uint32_t kButtons = 0x8009B17A;

class PrematchBracket : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(kListCell, kList);
        w32(kVertexCell, kVertices);
        // Offset pairs: type blocks (i, -i) per pair i; shape 1 of each base
        // adds (100, 200), shape 0 nothing.
        for (uint32_t type = 0; type < 4; ++type) {
            w32(0x80171410 + 4 * type, kTypeBlocks + 64 * type);
            for (uint32_t i = 0; i < 8; ++i) {
                w32(kTypeBlocks + 64 * type + 8 * i, i);
                w32(kTypeBlocks + 64 * type + 8 * i + 4, uint32_t(-int32_t(i)));
            }
        }
        const uint32_t bases[][2] = {{0x80171560, kShapesH1}, {0x801717F4, kShapesV1},
                                     {0x80171760, kShapesH2}, {0x8017187C, kShapesV2}};
        for (const auto& b : bases) {
            w32(b[0], b[1]);
            for (uint32_t i = 0; i < 8; ++i) {
                w32(b[1] + 64 + 8 * i, 100);
                w32(b[1] + 64 + 8 * i + 4, 200);
            }
        }
        // Colour words: low byte 4 * vertex + component, lit tables + 0x80.
        const uint32_t tables[] = {0x80171190, 0x80171210, 0x80171290, 0x80171310};
        for (uint32_t t = 0; t < 4; ++t)
            for (uint32_t i = 0; i < 32; ++i) w32(tables[t] + 4 * i, 0xAB00 | (t >= 2 ? 0x80 : 0) | i);
    }
    void node(uint32_t at, uint8_t type, uint8_t shape, float x0, float y0, float x1, float y1, bool more) {
        wf(at, x0);
        wf(at + 4, y0);
        wf(at + 8, x1);
        wf(at + 12, y1);
        w8(at + 16, type);
        w8(at + 17, shape);
        w8(at + 18, 0);
        w8(at + 19, more ? 1 : 0);
    }
    void wf(uint32_t a, float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        w32(a, b);
    }
    void bracket(int32_t c, int32_t d, uint8_t opacity = 0xC8) {
        w32(kRecord + 4, uint32_t(c));
        w32(kRecord + 8, uint32_t(d));
        w8(kRecord + 15, opacity);
    }
    uint32_t list_bytes() const { return w32(kListCell) - kList; }
    uint32_t vertex_bytes() const { return w32(kVertexCell) - kVertices; }
    int16_t vx(uint32_t v) const { return int16_t(w16(kVertices + 16 * v)); }
    int16_t vy(uint32_t v) const { return int16_t(w16(kVertices + 16 * v + 2)); }
    void chart_frame() {
        arg(0, kListCell);
        arg(1, kVertexCell);
        arg(2, kRecord);
        ASSERT_TRUE(run(func_80168D40));
    }
    void animation_frame() {
        arg(0, kListCell);
        arg(1, kVertexCell);
        arg(2, kRecord);
        ASSERT_TRUE(run(func_8016918C));
    }
};

// One node: two quads of 24 command bytes and 64 vertex bytes each.
TEST_F(PrematchBracket, OneNodeQuads) {
    struct Case {
        uint8_t type, state;
        uint32_t toggle;
        uint8_t colour_base;
        int16_t x[8], y[8];
    };
    const Case cases[] = {
        // Horizontal: odd vertices at point 1.
        {0, 0, 1, 0x00, {110, 151, 112, 153, 114, 155, 116, 157}, {220, 219, 218, 217, 216, 215, 214, 213}},
        // Lit but the toggle off: plain colours.
        {1, 2, 0, 0x00, {110, 151, 112, 153, 114, 155, 116, 157}, {220, 219, 218, 217, 216, 215, 214, 213}},
        // Vertical and lit: vertices 2 and 3 of each quad at point 1.
        {2, 2, 1, 0x80, {110, 111, 152, 153, 114, 115, 156, 157}, {220, 219, 218, 217, 216, 215, 214, 213}},
    };
    for (const Case& k : cases) {
        w32(kListCell, kList);
        w32(kVertexCell, kVertices);
        node(kNodes1, k.type, 1, 10.5f, 20.25f, 50.75f, 20.25f, false);
        w8(kNodes1 + 18, k.state);
        arg(0, kListCell);
        arg(1, kVertexCell);
        arg(2, kNodes1);
        arg(3, kShapesH1);
        stack_word(0x10, kShapesV1);
        stack_word(0x14, 0);
        stack_word(0x18, k.toggle);
        stack_word(0x1C, kRecord);
        ASSERT_TRUE(run(func_80168E9C));
        ASSERT_EQ(list_bytes(), 48u);
        ASSERT_EQ(vertex_bytes(), 128u);
        for (uint32_t q = 0; q < 2; ++q) {
            const uint32_t c = kList + 24 * q;
            EXPECT_EQ(w32(c), 0x01004008u);
            EXPECT_EQ(w32(c + 4), kVertices + 64 * q - 0x80000000u);
            EXPECT_EQ(w32(c + 8), 0xFC51FEA3u);
            EXPECT_EQ(w32(c + 12), 0x44FE773Bu);
            EXPECT_EQ(w32(c + 16), 0x07000206u);
            EXPECT_EQ(w32(c + 20), 0x00000604u);
        }
        for (uint32_t v = 0; v < 8; ++v) {
            EXPECT_EQ(vx(v), k.x[v]) << "type " << int(k.type) << " vertex " << v;
            EXPECT_EQ(vy(v), k.y[v]) << "type " << int(k.type) << " vertex " << v;
            EXPECT_EQ(w16(kVertices + 16 * v + 4), 0);
            for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(w8(kVertices + 16 * v + 12 + b), k.colour_base + 4 * v + b);
        }
    }
}

TEST_F(PrematchBracket, ChartFrames) {
    // A single bracket of 4: three nodes.
    for (uint32_t i = 0; i < 3; ++i) node(kNodes1 + 20 * i, uint8_t(i), 0, 0, 0, 8, 8, i < 2);
    w32(0x801718A8 + 4 * 4, kNodes1);
    bracket(4, 0);
    chart_frame();
    EXPECT_EQ(list_bytes(), 8u + 3 * 48);
    EXPECT_EQ(vertex_bytes(), 3 * 128u);
    EXPECT_EQ(w32(kList), 0xFA000000u);
    EXPECT_EQ(w32(kList + 4), 0xC8u);

    // Two halves of 5 and 4; a node of type 4 is skipped, its list goes on.
    w32(kListCell, kList);
    w32(kVertexCell, kVertices);
    w32(0x801718A8 + 4 * 5, kNodes1);
    node(kNodes2, 4, 0, 0, 0, 8, 8, true);
    node(kNodes2 + 20, 3, 0, 0, 0, 8, 8, false);
    w32(0x801718CC + 4 * 4, kNodes2);
    bracket(5, 4);
    chart_frame();
    EXPECT_EQ(list_bytes(), 8u + 4 * 48);

    // A list whose nodes all say another follows stops after 64 nodes.
    w32(kListCell, kList);
    w32(kVertexCell, kVertices);
    for (uint32_t i = 0; i < 100; ++i) node(kNodes1 + 20 * i, 0, 0, 0, 0, 8, 8, true);
    bracket(4, 0);
    chart_frame();
    EXPECT_EQ(list_bytes(), 8u + 64 * 48);

    // Counts without tables draw nothing.
    for (auto [c, d] : {std::pair{9, 0}, std::pair{2, 0}, std::pair{5, 2}, std::pair{9, 8}, std::pair{-1, 0}}) {
        w32(kListCell, kList);
        w32(kVertexCell, kVertices);
        bracket(c, d);
        chart_frame();
        EXPECT_EQ(list_bytes(), 0u) << c << "+" << d;
        EXPECT_EQ(vertex_bytes(), 0u) << c << "+" << d;
    }
}

// Z flips the toggle each frame it is held; lit nodes show lit only while on.
TEST_F(PrematchBracket, ToggleFlips) {
    node(kNodes1, 0, 0, 0, 0, 8, 8, false);
    w8(kNodes1 + 18, 2);
    w32(0x801718A8 + 4 * 3, kNodes1);
    bracket(3, 0);
    w32(kStep, uint32_t(-1)); // no animation
    w32(kLastTotal, 3);
    w32(kToggle, 0x10);
    const struct {
        uint16_t buttons;
        uint32_t toggle;
        uint8_t colour;
    } frames[] = {{0x2000, 0x11, 0x80}, {0x0000, 0x11, 0x80}, {0x2000, 0x10, 0x00}, {0x2000, 0x11, 0x80}};
    for (const auto& f : frames) {
        w32(kListCell, kList);
        w32(kVertexCell, kVertices);
        w16(kButtons, f.buttons);
        chart_frame();
        EXPECT_EQ(w32(kToggle), f.toggle);
        EXPECT_EQ(w8(kVertices + 12), f.colour);
    }
}

// A bracket of 3 (two matches), slot A winning: entry 0's path has two
// steps (nodes 0, 1 and then 2, 3), vertical nodes growing in the first
// half of a step and horizontal ones in the second.
TEST_F(PrematchBracket, SingleBracketTimeline) {
    for (uint32_t i = 0; i < 8; ++i) node(kNodes1 + 20 * i, i % 2 ? 0 : 2, 0, 0, 0, 64, 64, i < 7);
    w32(0x801718A8 + 4 * 3, kNodes1);
    w32(0x80171574 + 4 * 3, kPaths1);
    const uint32_t steps[3] = {2, 1, 1};
    for (uint32_t e = 0; e < 3; ++e) {
        w32(kPaths1 + 16 * e + 8, steps[e]);
        w32(kPaths1 + 16 * e + 12, kItems + 0x40 * e);
    }
    for (uint32_t s = 0; s < 2; ++s) {
        w32(kItems + 8 * s, 2 * s);
        w32(kItems + 8 * s + 4, 2 * s + 1);
    }
    const int32_t matches[2][5] = {{0, 1, 0, 1, 0}, {-1, 2, 0, -1, 0}};
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t w = 0; w < 5; ++w) w32(kPristine + 20 * m + 4 * w, uint32_t(matches[m][w]));
    w32(0x80171598 + 4 * 3, kPristine);
    w32(0x801715DC + 4 * 3, kWorking);
    bracket(3, 0);

    // Waiting for A or B: nothing drawn, the table set up.
    animation_frame();
    EXPECT_EQ(list_bytes(), 0u);
    EXPECT_EQ(w32(kStep), 0u);
    EXPECT_EQ(w32(kLastTotal), 3u);
    EXPECT_EQ(w32(kWorking + 12), 1u);
    w16(kButtons, 0x8000);
    for (int32_t f = 0; f < 128; ++f) {
        w32(kListCell, kList);
        w32(kVertexCell, kVertices);
        animation_frame();
        ASSERT_EQ(list_bytes(), 48u) << "frame " << f;
        w16(kButtons, 0);
        const int32_t in_step = f % 64;
        if (in_step == 16 && f < 64) {
            // Node 0 (vertical) half grown: vertex 2 at dy + 32.
            EXPECT_EQ(vy(0), 0);
            EXPECT_EQ(vy(2), -2 + 32);
        }
        if (in_step == 48 && f < 64) {
            // Node 1 (horizontal) half grown: vertex 1 at dx + 32.
            EXPECT_EQ(vx(1), 1 + 32);
            EXPECT_EQ(vx(0), 0);
        }
        if (f == 31) EXPECT_EQ(w8(kNodes1 + 18), 2) << "node 0 lit at frame 32";
        if (f == 30) EXPECT_EQ(w8(kNodes1 + 18), 0);
        if (f == 63) {
            EXPECT_EQ(w8(kNodes1 + 20 + 18), 2);
            EXPECT_EQ(w32(kPaths1 + 0), 1u);
            EXPECT_EQ(w32(kStep), 1u);
            EXPECT_EQ(w32(kWorking + 20 + 0), 0u) << "the winner fills the next match's slot A";
            EXPECT_EQ(w32(kWorking + 8), 0u);
        }
    }
    EXPECT_EQ(w8(kNodes1 + 40 + 18), 2);
    EXPECT_EQ(w8(kNodes1 + 60 + 18), 2);
    EXPECT_EQ(w32(kPaths1 + 0), 2u);
    EXPECT_EQ(int32_t(w32(kStep)), -1);
    EXPECT_EQ(w32(kMode), 1u);
    w32(kListCell, kList);
    animation_frame();
    EXPECT_EQ(list_bytes(), 0u) << "finished";

    // A new total clears the old half's lit nodes and progress and starts over.
    w32(0x801718A8 + 4 * 4, kNodes2);
    w32(0x80171574 + 4 * 4, kPaths2);
    w32(0x80171598 + 4 * 4, kPristine);
    w32(0x801715DC + 4 * 4, kWorking);
    node(kNodes2, 0, 0, 0, 0, 8, 8, false);
    bracket(4, 0);
    animation_frame();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w8(kNodes1 + 20 * i + 18), 0) << i;
    EXPECT_EQ(w32(kPaths1 + 0), 0u);
    EXPECT_EQ(w32(kLastTotal), 4u);
    EXPECT_EQ(w32(kLastFirst), 4u);
    EXPECT_EQ(w32(kMode), 1u) << "the chosen side stays";
}

// Two halves of 5 and 4: a second-half winner moves on its own progress
// word; the final spends 64 frames drawing and lighting nothing.
TEST_F(PrematchBracket, TwoHalvesAndTheFinal) {
    bracket(5, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        node(kNodes1 + 20 * i, 2, 0, 0, 0, 8, 8, i < 3);
        node(kNodes2 + 20 * i, 2, 0, 0, 0, 8, 8, i < 3);
    }
    w32(0x801718A8 + 4 * 5, kNodes1);
    w32(0x801718CC + 4 * 4, kNodes2);
    w32(0x80171574 + 4 * 5, kPaths1);
    w32(0x80171574 + 4 * 4, kPaths2);
    w32(0x801715DC + 4 * 9, kWorking);
    w32(kPaths2 + 16 * 2 + 8, 1);
    w32(kPaths2 + 16 * 2 + 12, kItems);
    w32(kItems, 3);
    w32(kItems + 4, 1);
    // Matches 6 and 7 (the final); slot B wins.
    const int32_t matches[2][5] = {{5, 7, 0, 7, 1}, {1, -1, 0, -1, 0}};
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t w = 0; w < 5; ++w) w32(kWorking + 20 * (6 + m) + 4 * w, uint32_t(matches[m][w]));
    w32(kLastTotal, 9);
    w32(kLastFirst, 5);
    w32(kLastSecond, 4);
    w32(kStep, 6);
    w32(kFrame, 0);
    w32(kMode, 2);
    for (int32_t f = 0; f < 64; ++f) {
        w32(kListCell, kList);
        animation_frame();
        ASSERT_EQ(list_bytes(), 48u) << f;
    }
    EXPECT_EQ(w32(kPaths2 + 16 * 2 + 4), 1u) << "second-half progress word";
    EXPECT_EQ(w32(kPaths2 + 16 * 2 + 0), 0u);
    EXPECT_EQ(w8(kNodes2 + 60 + 18), 2);
    EXPECT_EQ(w8(kNodes2 + 20 + 18), 2);
    EXPECT_EQ(w32(kWorking + 20 * 7 + 4), 7u);
    EXPECT_EQ(w32(kStep), 7u);
    const uint32_t vertices = w32(kVertexCell);
    for (int32_t f = 0; f < 64; ++f) {
        w32(kListCell, kList);
        animation_frame();
        ASSERT_EQ(list_bytes(), 0u) << f;
    }
    EXPECT_EQ(w32(kVertexCell), vertices);
    EXPECT_EQ(w32(kWorking + 20 * 7 + 8), 7u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w8(kNodes1 + 20 * i + 18), 0);
    EXPECT_EQ(int32_t(w32(kStep)), -1);
}

TEST_F(PrematchBracket, LabelPositions) {
    constexpr uint32_t kOut = 0x80500100;
    // Row r of a table: float j = sign * (100 r + j + 0.75), negative in the second-half tables.
    const auto fill = [&](uint32_t table, uint32_t rows, float sign) {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t j = 0; j < 20; ++j) wf(table + 80 * r + 4 * j, sign * (100.0f * r + j + 0.75f));
    };
    fill(0x80171A84, 3, 1);   // single bracket of 4
    fill(0x80171B88, 4, 1);   // first half of 5
    fill(0x801722B8, 3, -1);  // second half of 4
    const uint8_t map[7][2] = {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {0, 2}, {1, 3}};
    for (uint32_t m = 0; m < 7; ++m) {
        w8(0x80171914 + 2 * m, map[m][0]);
        w8(0x80171914 + 2 * m + 1, map[m][1]);
    }
    const auto positions = [&](int32_t c, int32_t d, uint32_t match) {
        bracket(c, d);
        for (uint32_t i = 0; i < 6; ++i) w16(kOut + 2 * i, 0x7777);
        arg(0, kRecord);
        arg(1, match);
        arg(2, kOut);
        EXPECT_TRUE(run(func_8016A0BC));
        std::vector<int> out;
        for (uint32_t i = 0; i < 6; ++i) out.push_back(int16_t(w16(kOut + 2 * i)));
        return std::pair{v0(), out};
    };
    using P = std::pair<uint32_t, std::vector<int>>;
    const std::vector<int> untouched(6, 0x7777);
    EXPECT_EQ(positions(4, 0, 2), (P{1, {200, 201, 210, 211, 215, 216}}));
    EXPECT_EQ(positions(4, 0, 0x102), (P{1, {200, 201, 210, 211, 215, 216}})) << "the low byte is the match";
    EXPECT_EQ(positions(4, 0, 3), (P{0, untouched}));
    EXPECT_EQ(positions(5, 4, 0), (P{1, {0, 1, 10, 11, 15, 16}}));
    EXPECT_EQ(positions(5, 4, 3), (P{1, {-102, -103, -112, -113, -107, -108}}));
    EXPECT_EQ(positions(5, 4, 5), (P{1, {-202, -203, -212, -213, -207, -208}})) << "any half byte but 1 is the second";
    EXPECT_EQ(positions(5, 4, 6), (P{1, {300, 301, 310, 311, 315, 316}}));
    EXPECT_EQ(positions(5, 4, 7), (P{0, untouched}));
    EXPECT_EQ(positions(5, 4, 0xFF), (P{0, untouched})) << "a negative match";
    EXPECT_EQ(positions(9, 0, 0), (P{0, untouched}));
    EXPECT_EQ(positions(5, 2, 0), (P{0, untouched}));
}

} // namespace
