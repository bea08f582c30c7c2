// Figure part nodes: the draw-node tree of a slot's 25 parts from a figure
// record (main list, hanging parts 20 and 21, attachments chosen by the
// selector halfwords), and the offsets written by the figure's flags.
#include <vector>

#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

// Runs the builder func_800174B8 on a figure record written by hand, then checks the nodes, the
// objects and the faked calls it leaves. The fixture fills record, objects and part table before
// each test. Its fake for 0x8000C1AC logs every node creation and writes the links into memory, so
// the tests can read both the order of creation and the finished tree. The last test calls the two
// selector helpers directly: one looks up a part through the table, the other turns the top digit
// into an offset.
GAME_DECL(800174B8);
GAME_DECL(800186D0);
GAME_DECL(8001870C);

namespace {

using namespace game_test;
namespace slots = game_code::slots;

constexpr uint32_t kRecord = 0x80300000, kObjects = 0x80310000, kPartTable = 0x80046BAC;
constexpr uint32_t kSlot = 2;

class FigurePartNodes : public GameCodeTest {
protected:
    struct Created {
        uint32_t node, entry, record, id, parent, child, sibling;
    };
    // Creation order matters to the tests: entry k - 1 is part k for parts 1 to 19, followed by
    // 20, 21 and the attachments that are present.
    std::vector<Created> created;

    void SetUp() override {
        GameCodeTest::SetUp();
        // The draw-node code stores the three stack words as the node's
        // parent, first child and next sibling.
        fake(0x8000C1AC, [this](uint8_t*, zarnet_context* c) {
            // The first four arguments arrive in registers r4 to r7. The MIPS calling convention
            // keeps 16 bytes of stack for them, so the fifth argument starts at sp + 16.
            const uint32_t sp = U32(c->r29);
            const Created made{U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7),
                               w32(sp + 16), w32(sp + 20), w32(sp + 24)};
            created.push_back(made);
            // The links must really be stored: the builder joins later nodes onto earlier ones,
            // and the tests read the result from memory.
            w32(made.node, made.parent);
            w32(made.node + 4, made.child);
            w32(made.node + 8, made.sibling);
        });
        // Recorded only. The joint links are checked through the logged arguments.
        fake(0x8000D174);
        for (uint32_t k = 0; k < 25; ++k) {
            w32(node(k) + 0x14, object(k));
            // The record holds 8 bytes per part, starting with the id halfword, and an id of 0
            // means the part is absent. Parts 20 to 24 get theirs below, at 0xA0 = 8 * 20 and
            // onwards.
            w16(kRecord + 8 * k, k >= 1 && k <= 19 ? uint16_t(0x100 + k) : 0);
            // Every word differs by part and by offset, so a word copied from another part shows
            // its source: 0x9010 can come only from part 9, offset 0x10.
            for (uint32_t f = 0x0C; f < 0x38; f += 4) w32(object(k) + f, 0x1000 * k + f);
        }
        w16(kRecord + 0xA0, 0x120);
        w16(kRecord + 0xA8, 0x121);
        for (uint32_t j = 0; j < 3; ++j) w16(kRecord + 0xB0 + 8 * j, uint16_t(0x122 + j));
        // The selector's hex digits index this table. In 0x8322 the low digit 2 gives 2, the
        // parent (node 1); the next digit 2 gives node 1 as fourth link argument; digit 3 gives 9,
        // the third link argument. The top digit is the signed offset.
        const int8_t table[16] = {0, 3, 2, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 16; ++i) w8(kPartTable + i, uint8_t(table[i]));
        w16(kRecord + 0x25E, 0x8322); // attached to 2 -> node 1, links 9 and 1
        w16(kRecord + 0x260, 0x0000); // table value 0: hidden
        w16(kRecord + 0x262, 0x7FF2); // node 1, no links
        w16(kRecord + 0x26A, 0x0300); // part 24 takes part 9's image words
        f32(object(12) + 0x10, 10.0f);
        f32(object(19) + 0x10, 1.0f);
        // A value other than 0, so that part 20 can be seen to inherit it from its parent, node 5.
        w8(node(5) + 0x18, 3);
    }

    static uint32_t node(uint32_t k) { return slots::part_node(kSlot, k); }
    static uint32_t object(uint32_t k) { return kObjects + 0x40 * k; }
    float offset(uint32_t k) const { return f32(object(k) + 0x24); }
};

TEST_F(FigurePartNodes, TheTreeOfAFullFigure) {
    // Stale parent word: the hidden part 23 must have it cleared.
    w32(node(23), 0x1234);
    // The slot is taken as a halfword. With the extra 0x10000 kept, every node address would be
    // wrong.
    call(func_800174B8, {kRecord, 0x10000 + kSlot});
    EXPECT_EQ(w32(node(0) + 4), node(1));
    // Parts 1 to 21 make 21 nodes, and attachments 22 and 24 make 23. Root node 0 and hidden part
    // 23 are not created.
    ASSERT_EQ(created.size(), 23u);
    for (uint32_t k = 1; k <= 19; ++k) {
        const Created& c = created[k - 1];
        EXPECT_EQ(c.node, node(k));
        EXPECT_EQ(c.entry, slots::part_entry(kSlot, k));
        EXPECT_EQ(c.record, 0x80079EC8u + 16 * kSlot);
        EXPECT_EQ(c.id, 0x100 + k);
        EXPECT_EQ(c.parent, node(0));
        // Read from memory and not from the logged argument, because this is the finished chain,
        // ending in 0 at part 19.
        EXPECT_EQ(w32(node(k) + 8), k == 19 ? 0u : node(k + 1)) << k;
    }
    EXPECT_EQ(created[19].node, node(20));
    EXPECT_EQ(created[19].parent, node(5));
    EXPECT_EQ(w8(node(20) + 0x18), 3u);
    EXPECT_EQ(w32(node(5) + 4), node(20));
    EXPECT_EQ(created[20].parent, node(20));
    EXPECT_EQ(w32(node(20) + 4), node(21));
    // Attachments 22 and 24 go first in node 1's children, 23 stays hidden.
    EXPECT_EQ(created[21].node, node(22));
    EXPECT_EQ(created[21].id, 0x122u);
    EXPECT_EQ(created[21].parent, node(1));
    // Part 24 is created after 22 and put in front of it, so node 1's child list reads 24, 22.
    EXPECT_EQ(created[22].node, node(24));
    EXPECT_EQ(w32(node(1) + 4), node(24));
    EXPECT_EQ(w32(node(24) + 8), node(22));
    EXPECT_EQ(w32(node(22) + 8), 0u);
    EXPECT_EQ(w8(node(23) + 0x18), 128u);
    EXPECT_EQ(w32(node(23)), 0u);
    EXPECT_EQ(w32(object(23) + 0x30), 0u);
    EXPECT_EQ(w32(object(23) + 0x2C), 0u);
    EXPECT_EQ(w32(object(23) + 0x34), 0u);
    // The top digit is signed and doubled: 8 is -8 and gives -16, while 7 gives 14.
    EXPECT_EQ(offset(22), -16.0f);
    EXPECT_EQ(offset(24), 14.0f);
    // Digit 2 of 0x0300 is 3, which the table maps to part 9. The low digit is 0, so part 22 keeps
    // its own words, as the next check shows.
    for (uint32_t f : {0x0Cu, 0x10u, 0x14u}) EXPECT_EQ(w32(object(24) + f), w32(object(9) + f)) << f;
    EXPECT_EQ(w32(object(22) + 0x0C), 0x1000u * 22 + 0x0C);

    const auto links = calls_to(0x8000D174);
    // Columns are the part of the node, of the entry and of the two linked nodes; 99 stands for a
    // null link. The attachments come first and part 23 has no row.
    const uint32_t expected[][4] = {{22, 22, 9, 1},   {24, 24, 99, 99}, {2, 2, 1, 3},     {4, 4, 3, 5},
                                    {7, 7, 6, 1},     {14, 14, 13, 1},  {11, 11, 9, 12},  {16, 16, 17, 19},
                                    {1, 1, 7, 14}};
    ASSERT_EQ(links.size(), std::size(expected));
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(links[i].a0, node(expected[i][0]));
        EXPECT_EQ(links[i].a1, slots::part_entry(kSlot, expected[i][1]));
        EXPECT_EQ(links[i].a2, expected[i][2] == 99 ? 0 : node(expected[i][2]));
        EXPECT_EQ(links[i].a3, expected[i][3] == 99 ? 0 : node(expected[i][3]));
    }
    // Both parts are lowered by 5: 10 becomes 5 and 1 becomes -4.
    EXPECT_EQ(f32(object(12) + 0x10), 5.0f);
    EXPECT_EQ(f32(object(19) + 0x10), -4.0f);
    EXPECT_EQ(w32(object(3) + 0x14), w32(object(5) + 0x14));
    const struct {
        uint32_t k;
        float v;
    } fixed[] = {{7, -5}, {14, -5}, {6, -7}, {13, -7}, {8, 7}, {15, 7}};
    for (const auto& f : fixed) EXPECT_EQ(offset(f.k), f.v) << f.k;
}

// The first matching flag decides the offsets of parts 20, 4, 5 and 21;
// parts 4 and 21 are reset to 0 before.
TEST_F(FigurePartNodes, FlagsChooseTheOffsets) {
    // Cases with two flags fix the priority: 0x20 wins over 0x80 and 0x1, and 0x200 wins over
    // 0x100.
    const struct {
        uint32_t flags;
        float p20, p4, p5, p21;
    } cases[] = {
        {0x20 | 0x80, 0, -4, 0, 0}, {0x200 | 0x100, 3, 0, -2, 0}, {0x80, 1, 0, 2, -4}, {0x100, 0, 4, 3, -1},
        {0x1, 0, 0, 3, -1},         {0x0, 3, 0, -4, 0},           {0x20 | 0x1, 0, -4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // 99 is no expected value, so an offset left unwritten, or kept from the previous case,
        // fails even where 0 is expected.
        for (uint32_t k : {4u, 5u, 20u, 21u}) f32(object(k) + 0x24, 99.0f);
        w32(kRecord + 0x248, c.flags);
        call(func_800174B8, {kRecord, kSlot});
        EXPECT_EQ(offset(20), c.p20);
        EXPECT_EQ(offset(4), c.p4);
        EXPECT_EQ(offset(5), c.p5);
        EXPECT_EQ(offset(21), c.p21);
    }
}

TEST_F(FigurePartNodes, AbsentPartsAreHiddenAndUnlinked) {
    w16(kRecord + 8 * 10, 0);
    w16(kRecord + 0xA0, 0);
    w16(kRecord + 0xA8, 0);
    // Junk in the links shows which words the builder clears for an absent part and which it
    // leaves alone.
    w32(node(20) + 0x10, 0xAAAA);
    w32(node(21) + 0x10, 0xBBBB);
    w32(node(21), 0xCCCC);
    w32(node(5) + 4, 0xDDDD);
    call(func_800174B8, {kRecord, kSlot});
    for (const Created& c : created) EXPECT_NE(c.node, node(10));
    EXPECT_EQ(w8(node(20) + 0x18), 128u);
    EXPECT_EQ(w32(node(20) + 0x10), 0u);
    // Node 5 must lose its child link as well, or the tree would still lead to the absent part 20.
    EXPECT_EQ(w32(node(5) + 4), 0u);
    EXPECT_EQ(w8(node(21) + 0x18), 128u);
    EXPECT_EQ(w32(node(21)), 0u);
    EXPECT_EQ(w32(node(21) + 0x10), 0xBBBBu) << "part 21 clears its word +0x00 instead";
    EXPECT_EQ(w32(node(20) + 4), 0u);
    for (uint32_t k : {20u, 21u}) {
        EXPECT_EQ(w32(object(k) + 0x30), 0u);
        EXPECT_EQ(w32(object(k) + 0x2C), 0u);
        EXPECT_EQ(w32(object(k) + 0x34), 0u);
    }
}

TEST_F(FigurePartNodes, SelectorLookUps) {
    // Entry i holds i * 17, so digit 4 reads back as 0x44 and a wrong digit is visible at once.
    for (uint32_t i = 0; i < 16; ++i) w8(kPartTable + i, uint8_t(i * 16 + i));
    // k counts digits from the low end and is taken as a byte, so 0x102 acts as 2. From k = 3 the
    // result is 0, and the entry 0xFF comes back sign-extended as -1.
    const struct {
        uint32_t k, h;
        int32_t part;
    } cases[] = {{0, 0x1234, 0x44}, {1, 0x1234, 0x33}, {2, 0x1234, 0x22}, {3, 0x1234, 0},
                 {0x102, 0xF234, 0x22}, {2, 0xFF00, int8_t(0xFF)}};
    for (const auto& c : cases) EXPECT_EQ(call(func_800186D0, {c.k, c.h}), c.part) << c.k << " " << c.h;
    // Only the top digit of the halfword counts: 0x0FFF gives 0, 0xF800 is -1 doubled, and 0x1F800
    // loses its upper bits and gives the same.
    const struct {
        uint32_t h;
        int32_t v;
    } offsets[] = {{0x0000, 0}, {0x0FFF, 0}, {0x1800, 2}, {0x7FFF, 14}, {0x8000, -16}, {0xF800, -2}, {0x1F800, -2}};
    for (const auto& o : offsets) EXPECT_EQ(call(func_8001870C, {o.h}), o.v) << o.h;
}

} // namespace
