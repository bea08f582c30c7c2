// Scene nodes and lighting: the product, node set-up, the slot pool and slot
// table with their 600-entry bound, slot centres, the colour tables, the
// lighting pass, the depth sort, the facing test, the draw list with its
// groups and culling, and the hierarchy walk and per-frame update through
// doubles of the far code's pieces.
#include <cmath>

#include "fan_edition_kit.hpp"
#include "scene_kit.hpp"

// Calls the scene node functions one at a time on nodes, slots and tables laid out by hand in
// emulated memory, then reads the results back from memory and registers. A node heads a chain of
// slots, the slot table lists the slots to process, and the per-frame update turns matrices and
// depth inputs into the keys the sort uses. The draw list step then picks slots by group and
// writes their fixed-point matrices. The fixtures fill in what an earlier stage would have left,
// so most tests run a single stage. Only the hierarchy and update tests install the doubles of the
// far code.
GAME_DECL(80001768);
GAME_DECL(80001800);
GAME_DECL(8000186C);
GAME_DECL(800018D4);
GAME_DECL(80001934);
GAME_DECL(80001988);
GAME_DECL(800019BC);
GAME_DECL(80001A1C);
GAME_DECL(80001B0C);
GAME_DECL(80001C00);
GAME_DECL(80001DA4);
GAME_DECL(80001E10);
GAME_DECL(80002108);
GAME_DECL(8000244C);
GAME_DECL(80002568);
GAME_DECL(800025D8);
GAME_DECL(80002700);
GAME_DECL(80002A00);
GAME_DECL(80034340);

namespace {

using namespace game_test;

using Matrix = std::array<float, 16>;

// Helpers that write nodes and slots straight to memory instead of through the game's set-up, so a
// fault in the set-up does not spread to the other tests. The order is make_node, make_slot, then
// register_slots.
class SceneNodes : public SceneTest {
protected:
    // Node k (group byte, colour slot byte) with composed and view matrices.
    void make_node(uint32_t k, uint8_t group, const Matrix& composed = identity(), const Matrix& view = identity()) {
        // The same 0x18 bytes that func_80001800 clears.
        for (uint32_t off = 0; off < 0x18; off += 4) w32(node(k) + off, 0);
        w8(node(k) + kNodeGroup, group);
        w8(node(k) + kNodeSkipColours, 0);
        w8(node(k) + kNodeColourSlot, 0);
        matrix(node(k) + kNodeComposed, composed);
        matrix(node(k) + kNodeView, view);
    }
    // Slot k of node n, registered at the end of the slot table.
    void make_slot(uint32_t k, uint32_t n, uint32_t kind, uint32_t next = 0) {
        // Writes the slot itself; the slot table stays as it is until register_slots is called.
        w32(slot(k) + kSlotKind, kind);
        w32(slot(k) + kSlotNode, node(n));
        w32(slot(k) + kSlotNext, next);
        // A different address per slot, such as 0x80300100 for slot 1, so a list that was replaced
        // or mixed up can be recognised.
        w32(slot(k) + kSlotDisplayList, 0x80300000 + 0x100 * k);
        // The first slot made for a node becomes its head. A later one is reachable only if an
        // earlier slot was given it as next.
        if (w32(node(n) + kNodeFirstSlot) == 0) w32(node(n) + kNodeFirstSlot, slot(k));
    }
    // Replaces the table from its start and sets the count, so it does not add to earlier
    // registrations.
    void register_slots(std::initializer_list<uint32_t> ks) {
        uint32_t i = 0;
        for (uint32_t k : ks) w32(kSlotTable + 4 * i++, slot(k));
        w16(kSlotTableCount, uint16_t(i));
    }
    // Stands in for the centre the per-frame update would compute, which lets the culling tests
    // pick exact positions.
    void view_centre(uint32_t k, float x, float y, float z) {
        f32(slot(k) + kSlotViewCentre, x);
        f32(slot(k) + kSlotViewCentre + 4, y);
        f32(slot(k) + kSlotViewCentre + 8, z);
    }
    // The fixed-point words func_80034340 makes of the matrix at `m`.
    std::array<uint32_t, 16> fixed_of(uint32_t m) {
        // The conversion runs on the shared context, so the registers are put back for checks that
        // follow. The 64 bytes at kScratch are overwritten and must not hold anything a test still
        // needs.
        const auto saved = ctx;
        call(func_80034340, {m, kScratch});
        ctx = saved;
        return words(kScratch);
    }
    // Slot k's matrix set f. A set is 16 words, so set 1 starts 64 bytes after set 0.
    std::array<uint32_t, 16> fixed_set(uint32_t k, uint32_t f) const { return words(slot(k) + kSlotMatrices + 64 * f); }
};

// ---- product and node set-up ---------------------------------------------------------------------

TEST_F(SceneNodes, ProductWithIdentityAndOfTwoTranslations) {
    const uint32_t a = kScratch + 0x100, b = kScratch + 0x140, r = kScratch + 0x180;
    // Sixteen different values that a float holds exactly, so a swapped row or column shows and
    // exact comparison is valid.
    const Matrix m = {1.5f, -2, 3, 4, 5, 6.25f, 7, 8, 9, 10, -11, 12, 13, 14, 15, 16.5f};
    matrix(a, identity());
    matrix(b, m);
    call(func_80002108, {a, b, r});
    EXPECT_EQ(matrix(r), m) << "identity x B";
    call(func_80002108, {b, a, r});
    EXPECT_EQ(matrix(r), m) << "B x identity";

    // Row vectors: local x parent composes the translations.
    matrix(a, translation(1, 2, 3));
    matrix(b, translation(10, 20, 30));
    call(func_80002108, {a, b, r});
    EXPECT_EQ(matrix(r), translation(11, 22, 33));

    // The scene matrix is A (a2) x B (a1).
    const Matrix scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    matrix(b, scale);
    // The first argument is junk, and the result must not depend on it. With A the translation (1,
    // 2, 3) and B a scale by 2, A x B has 2, 4, 6 in its last row; B x A would leave 1, 2, 3
    // there.
    call(func_80001768, {0xDEADBEEF, b, a});
    EXPECT_EQ(matrix(kSceneMatrix), (Matrix{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
}

TEST_F(SceneNodes, NodeSetUpClearsLinksAndSetsMatrices) {
    // Filled with ones so that a zero found later was written by the set-up and a byte still at
    // 0xFF was left alone.
    for (uint32_t off = 0; off < 0xDC; off += 4) w32(node(0) + off, 0xFFFFFFFF);
    // Just the low byte of 0x1234 becomes the group. x and y travel in registers and z is the
    // first stack word.
    call(func_80001800, {node(0), 0x1234, game_code::float_to_bits(1.5f), game_code::float_to_bits(-2.0f)},
         {game_code::float_to_bits(8.0f)});
    for (uint32_t off = 0; off < 0x18; off += 4) EXPECT_EQ(w32(node(0) + off), 0u) << off;
    EXPECT_EQ(w8(node(0) + kNodeGroup), 0x34);
    EXPECT_EQ(w8(node(0) + kNodeSkipColours), 0);
    EXPECT_EQ(w8(node(0) + kNodeColourSlot), 0);
    EXPECT_EQ(w8(node(0) + kNodeCentreCount), 0xFF) << "the centre count is not the set-up's";
    EXPECT_EQ(matrix(node(0) + kNodeLocal), translation(1.5f, -2.0f, 8.0f));
    EXPECT_EQ(matrix(node(0) + kNodeComposed), identity());
    EXPECT_EQ(matrix(node(0) + kNodeView), identity());
}

// ---- the slot pool and the slot table --------------------------------------------------------------

TEST_F(SceneNodes, AttachTakesOneSlotAndRegistersItOnce) {
    make_node(0, 0);
    w32(node(0) + kNodeDisplayList, 0x80301000);
    // Shows that attaching clears the depth input of a slot whose memory held something else.
    w32(slot(0) + kSlotDepthInput, 0xFFFFFFFF);
    // The centre count is one byte, so 0x305 is stored as 5.
    call(func_800018D4, {node(0), 0x305});
    EXPECT_EQ(w32(node(0) + kNodeFirstSlot), slot(0));
    EXPECT_EQ(w8(node(0) + kNodeCentreCount), 5);
    EXPECT_EQ(slots_handed_out(), 1);
    EXPECT_EQ(w32(slot(0) + kSlotNode), node(0));
    EXPECT_EQ(w32(slot(0) + kSlotDisplayList), 0x80301000u);
    EXPECT_EQ(w32(slot(0) + kSlotDepthInput), 0u);
    call(func_800018D4, {node(0), 2});
    EXPECT_EQ(slots_handed_out(), 1) << "a node keeps its slot";

    // v1 = position from 1; v0 = 4 x the old count when appended, the slot
    // when present.
    w16(kSlotTableCount, 3);
    // Three entries that match no slot, so the search fails and the new entry goes to index 3: v1
    // is 3 + 1 and v0 is 4 x 3.
    for (uint32_t i = 0; i < 3; ++i) w32(kSlotTable + 4 * i, 0x80390000 + i);
    call(func_8000186C, {node(0)});
    EXPECT_EQ(v1(), 4u);
    EXPECT_EQ(v0(), 12u);
    EXPECT_EQ(table(3), slot(0));
    call(func_8000186C, {node(0)});
    EXPECT_EQ(v1(), 4u);
    EXPECT_EQ(v0(), slot(0));
    EXPECT_EQ(table_count(), 4);
}

TEST_F(SceneNodes, ExtraSlotsGoToTheEndOrTheHeadOfTheChain) {
    make_node(0, 0);
    call(func_800018D4, {node(0), 0});
    // func_80001934 adds at the tail, giving 0, 1, 2; func_80001988 adds at the head, giving 3, 0,
    // 1, 2. The casts are there because call returns a signed word and these addresses have the
    // top bit set.
    EXPECT_EQ(call(func_80001934, {node(0)}), int32_t(slot(1)));
    EXPECT_EQ(call(func_80001934, {node(0)}), int32_t(slot(2)));
    EXPECT_EQ(w32(slot(0) + kSlotNext), slot(1));
    EXPECT_EQ(w32(slot(1) + kSlotNext), slot(2));
    EXPECT_EQ(w32(slot(2) + kSlotNode), node(0));
    EXPECT_EQ(call(func_80001988, {node(0)}), int32_t(slot(3)));
    EXPECT_EQ(w32(node(0) + kNodeFirstSlot), slot(3));
    EXPECT_EQ(w32(slot(3) + kSlotNext), slot(0));
}

// The game does not bound the pool or the table: the 601st is refused, with
// one line, and nothing is written past the 600 entries.
TEST_F(SceneNodes, TheSixHundredAndFirstSlotAndTableEntryAreRefused) {
    w16(kSlotsHandedOut, 599);
    // With 599 handed out, index 599 is the last valid slot and must still be given.
    EXPECT_EQ(call(func_800019BC, {}), int32_t(slot(599)));
    // First word behind the pool. The marker put there would be lost if a 601st slot were cleared
    // or filled in.
    const uint32_t past = kW + kSlotSize * 600;
    w32(past, 0x5A5A5A5A);
    EXPECT_EQ(call(func_800019BC, {}), 0);
    EXPECT_NE(run_stderr().find("600 slots are all handed out"), std::string::npos) << run_stderr();
    EXPECT_EQ(slots_handed_out(), 600);
    EXPECT_EQ(w32(past), 0x5A5A5A5Au);
    EXPECT_EQ(call(func_800019BC, {}), 0);
    EXPECT_EQ(run_stderr(), "") << "said once";

    // A node attached from the empty pool has no slot, and registers nothing.
    make_node(0, 0);
    // The refusal has to pass through the callers: attach stores a zero first slot, and
    // registering that node must not put a zero entry in the table.
    call(func_800018D4, {node(0), 0});
    EXPECT_EQ(w32(node(0) + kNodeFirstSlot), 0u);
    w16(kSlotTableCount, 0);
    call(func_8000186C, {node(0)});
    EXPECT_EQ(table_count(), 0);

    w16(kSlotTableCount, 600);
    // The node gets a real slot again, so this refusal comes from the full table and not from a
    // missing slot.
    w32(node(0) + kNodeFirstSlot, slot(5));
    // An append at index 600 would land on this word, which holds the count of slots handed out,
    // and so corrupt the pool as well.
    const uint32_t counts = w32(kSlotsHandedOut); // the word behind the table
    call(func_8000186C, {node(0)});
    EXPECT_EQ(table_count(), 600);
    EXPECT_EQ(w32(kSlotsHandedOut), counts) << "nothing written behind the table";
    EXPECT_NE(run_stderr().find("slot table holds 600 entries"), std::string::npos) << run_stderr();
}

// The first centre count vertices are summed, divided by the count and multiplied by the scale.
// For count 3, x is (10 + 20 + 33) / 3 = 21 and y is (0 - 3 - 6) / 3 = -3. A count of 0 must give
// a zero centre and not a division by zero.
TEST_F(SceneNodes, SlotCentresAverageTheNodesFirstVertices) {
    const uint32_t vertices = kScratch + 0x400;
    const int16_t xs[] = {10, 20, 33, 1000};
    for (uint32_t i = 0; i < 4; ++i) {
        // A vertex takes 16 bytes, with x, y and z as signed halfwords at 0, 2 and 4.
        w16(vertices + 16 * i, uint16_t(xs[i]));
        w16(vertices + 16 * i + 2, uint16_t(-3 * int(i)));
        w16(vertices + 16 * i + 4, 7);
    }
    struct Case {
        uint8_t count;
        double correction, scale;
        float x, y, z;
    };
    const Case cases[] = {
        {3, 0.0, 1.0, 21.0f, -3.0f, 7.0f},
        {3, 0.0, 0.5, 10.5f, -1.5f, 3.5f},
        {0, 0.0, 1.0, 0.0f, 0.0f, 0.0f},
        // 0x80 vertices: the signed count is corrected by the constant.
        {0x80, 256.0, 128.0, 1063.0f, -18.0f, 28.0f},
    };
    for (const Case& c : cases) {
        // Vertices 4 to 127 are zeroed so that the sum over 128 of them contains just the four set
        // above.
        for (uint32_t i = 4; i < 0x80; ++i) w16(vertices + 16 * i, 0), w16(vertices + 16 * i + 2, 0), w16(vertices + 16 * i + 4, 0);
        f64(kCentreCorrection, c.correction);
        f64(kCentreScale, c.scale);
        make_node(0, 0);
        make_node(1, 0);
        w32(node(0) + kNodeVertices, vertices);
        w8(node(0) + kNodeCentreCount, c.count);
        make_slot(0, 0, 1, slot(1));
        make_slot(1, 1, 1); // its node has no vertex array: left alone
        // A marker that must survive: the walk reaches slot 1 through the chain but has no
        // vertices to average for it.
        f32(slot(1) + kSlotCentre, 99.0f);
        call(func_80001A1C, {node(0)});
        EXPECT_EQ(f32(slot(0) + kSlotCentre), c.x) << int(c.count);
        EXPECT_EQ(f32(slot(0) + kSlotCentre + 4), c.y) << int(c.count);
        EXPECT_EQ(f32(slot(0) + kSlotCentre + 8), c.z) << int(c.count);
        EXPECT_EQ(f32(slot(1) + kSlotCentre), 99.0f);
    }
}

// ---- colours and lighting ------------------------------------------------------------------------

TEST_F(SceneNodes, ColourSlotEncodings) {
    call(func_80001B0C, {});
    // Eight words are two frame records of four colour slots.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w32(kPrimitiveColours + 4 * i), 0x000000FEu);
        EXPECT_EQ(w32(kEnvironmentColours + 4 * i), 0xFFFFFFFFu);
    }
    const uint32_t colour = kScratch;
    w32(colour, 0x807F00FF); // R 0x80, G 0x7F, B 0, A 0xFF
    // Record 1 starts 16 bytes into each table, so slot 2 is at offset 16 + 8.
    w16(kRecordIndex, 1);
    call(func_80001C00, {0x302, colour}); // low byte 2
    // Red 0x80 gives primitive 0x00 and environment 0xFF, green 0x7F gives 0x01 and 0x00, blue 0
    // gives 0xFF and 0x00. The alpha bytes are the same as after the reset.
    EXPECT_EQ(w32(kPrimitiveColours + 16 + 8), 0x0001FFFEu);
    EXPECT_EQ(w32(kEnvironmentColours + 16 + 8), 0xFF0000FFu);
    EXPECT_EQ(w32(kPrimitiveColours + 8), 0x000000FEu) << "the other frame record's table";

    // In record 1, slot 4 would be the ninth word, past the eight of the table, so the slot number
    // has to be checked before the store.
    call(func_80001C00, {4, colour});
    call(func_80001C00, {0xFFFFFFFF, colour});
    for (uint32_t i = 0; i < 4; ++i) {
        // Slot 2 was changed on purpose above.
        if (i == 2) continue;
        EXPECT_EQ(w32(kPrimitiveColours + 16 + 4 * i), 0x000000FEu) << "slot 4 or more changes nothing";
    }
}

// Adds vertices with normals to the nodes. A node has 0x100 bytes for them, room for 16 vertices
// of 16 bytes.
class Lighting : public SceneNodes {
protected:
    static constexpr uint32_t kVertices = kScratch + 0x800;
    static constexpr uint32_t kPosition = kScratch + 0x700;

    // Node k lit (colour slot byte) or not, composed = translation (t, 0, 0),
    // one slot with the given normals.
    void lit_node(uint32_t k, bool lit, float t, std::initializer_list<std::array<int8_t, 3>> normals) {
        make_node(k, 0, translation(t, 0, 0));
        w8(node(k) + kNodeColourSlot, lit ? 0x81 : 0);
        make_slot(k, k, 1);
        const uint32_t v = kVertices + 0x100 * k;
        uint32_t i = 0;
        for (const auto& n : normals) {
            // The normal is three signed bytes at 12 to 14, and the intensity is written to byte
            // 15 behind them.
            for (uint32_t c = 0; c < 3; ++c) w8(v + 16 * i + 12 + c, uint8_t(n[c]));
            // A marker that the expected intensities do not use, so a vertex the pass skipped can
            // be told from a lit one.
            w8(v + 16 * i + 15, 0xEE);
            ++i;
        }
        w32(slot(k) + kSlotVertices, v);
        w16(slot(k) + kSlotVertexCount, uint16_t(i));
    }
    uint8_t intensity(uint32_t k, uint32_t i) const { return w8(kVertices + 0x100 * k + 16 * i + 15); }
};

TEST_F(Lighting, NormalsFacingAwayGetExactlyTheAmbientLevel) {
    f64(kIntensityLimit, 255.0);
    // The light straight above the slot centre on +z.
    lit_node(0, true, 5.0f, {{0, 0, 127}, {0, 0, -127}, {127, 0, 0}, {0, 90, 90}});
    f32(kPosition, 5.0f), f32(kPosition + 4, 0.0f), f32(kPosition + 8, 100.0f);
    call(func_80001DA4, {node(0), kPosition, 100, 30});
    EXPECT_EQ(f32(kLightStrength), 100.0f);
    EXPECT_EQ(f32(kAmbient), 30.0f);
    EXPECT_EQ(intensity(0, 0), 130) << "facing the light";
    EXPECT_EQ(intensity(0, 1), 30) << "facing away: ambient only";
    EXPECT_EQ(intensity(0, 2), 30) << "at right angles";
    EXPECT_EQ(intensity(0, 3), uint8_t(30 + std::sqrt(0.5f) * 100)) << "at 45 degrees";

    // Above the limit the intensity is 255.
    call(func_80001DA4, {node(0), kPosition, 250, 30});
    EXPECT_EQ(intensity(0, 0), 255);
    EXPECT_EQ(intensity(0, 1), 30);
}

TEST_F(Lighting, ThePassVisitsSiblingsAndChildrenAndSkipsUnlitNodes) {
    f64(kIntensityLimit, 255.0);
    lit_node(0, false, 0.0f, {{0, 0, 127}});
    lit_node(1, true, 0.0f, {{0, 0, 127}});
    lit_node(2, true, 0.0f, {{0, 0, 127}});
    w32(node(0) + kNodeSibling, node(1));
    // The child hangs below an unlit node, so skipping a node's own vertices must not end the walk
    // below it.
    w32(node(0) + kNodeChild, node(2));
    f32(kPosition + 8, 50.0f);
    // The normals face the light, so a lit vertex gets 10 + 20 = 30.
    call(func_80001DA4, {node(0), kPosition, 10, 20});
    EXPECT_EQ(intensity(0, 0), 0xEE) << "unlit";
    EXPECT_EQ(intensity(1, 0), 30) << "sibling";
    EXPECT_EQ(intensity(2, 0), 30) << "child of an unlit node";
    EXPECT_EQ(reg(29), kStackTop);
}

// ---- depth sort and facing test ----------------------------------------------------------------------

TEST_F(SceneNodes, FullSortKeepsEqualKeysInOrderAndTheBubblePassSinksTheSmallest) {
    // Slots 1, 2 and 4 share the key 3. They must come first and in that order, followed by 2 and
    // then 1.
    const float keys[] = {1, 3, 3, 2, 3};
    for (uint32_t k = 0; k < 5; ++k) f32(slot(k) + kSlotDepthKey, keys[k]);
    register_slots({0, 1, 2, 3, 4});
    call(func_80002700, {1});
    EXPECT_EQ((std::vector<uint32_t>{table(0), table(1), table(2), table(3), table(4)}),
              (std::vector<uint32_t>{slot(1), slot(2), slot(4), slot(3), slot(0)}));

    // Mode 0 (only the low 16 bits count): one pass from the front.
    register_slots({0, 3, 1});
    call(func_80002700, {0x10000});
    EXPECT_EQ((std::vector<uint32_t>{table(0), table(1), table(2)}),
              (std::vector<uint32_t>{slot(3), slot(1), slot(0)}));
    f32(slot(0) + kSlotDepthKey, 2);
    f32(slot(3) + kSlotDepthKey, 3);
    register_slots({0, 3, 1}); // 2, 3, 3
    call(func_80002700, {0});
    EXPECT_EQ((std::vector<uint32_t>{table(0), table(1), table(2)}),
              (std::vector<uint32_t>{slot(3), slot(1), slot(0)}));
}

TEST_F(SceneNodes, FacingTestComparesScreenRatios) {
    // The identity leaves the points as they are, so the ratios can be read off the cases.
    matrix(kSceneMatrix, identity());
    f64(kProjectionOffset, 1.0);
    const uint32_t p = kScratch, q = kScratch + 16;
    struct Case {
        float p[3], q[3];
        uint32_t v0;
    };
    // The ratio is x / (z + 1): 1 / 2 against 3 / 3 in the first case. The result is 1 only for
    // strictly smaller, so equal ratios, infinity on the left and a NaN give 0. y takes no part.
    const Case cases[] = {
        {{1, 0, 1}, {3, 0, 2}, 1}, // 0.5 < 1
        {{3, 0, 2}, {1, 0, 1}, 0},
        {{1, 5, 1}, {1, -5, 1}, 0}, // equal
        {{1, 0, -1}, {1, 0, 1}, 0}, // x / 0 = inf
        {{0, 0, -1}, {1, 0, 1}, 0}, // 0 / 0
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 3; ++i) f32(p + 4 * i, c.p[i]), f32(q + 4 * i, c.q[i]);
        EXPECT_EQ(uint32_t(call(func_8000244C, {p, q})), c.v0) << c.p[0] << "," << c.p[2] << " vs " << c.q[0];
    }
}

// ---- the draw list --------------------------------------------------------------------------------

TEST_F(SceneNodes, EntriesAreAppendedGroupByGroupAndGroupsOneTwoAndSevenAreNeverDrawn) {
    // (group, kind) per slot; kind-1 groups go through the remap table.
    const struct {
        uint8_t group;
        uint32_t kind;
    } slots[] = {{5, 0}, {0, 1}, {0, 0}, {3, 0}, {1, 0}, {2, 1}, {6, 0}, {4, 0}, {7, 0}, {9, 1}};
    for (uint32_t b = 0; b < 16; ++b) w8(kGroupRemap + b, uint8_t(b));
    w8(kGroupRemap + 2, 4); // kind-1 group 2 draws as group 4
    // Group 9 becomes group 1, which is not drawn, so its group byte must show the remapped 1 and
    // not 9.
    w8(kGroupRemap + 9, 1);
    for (uint32_t k = 0; k < 10; ++k) {
        make_node(k, slots[k].group);
        make_slot(k, k, slots[k].kind);
        // A centre at the origin passes the cull, so what is missing from the list is missing
        // because of its group.
        view_centre(k, 0, 0, 0);
    }
    f64(kCullLimit, 1.0);
    register_slots({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    call(func_80002A00, {0});
    EXPECT_EQ(draw_list(), (std::vector<uint32_t>{slot(2), slot(1), slot(6), slot(3), slot(5), slot(7), slot(0)}));
    for (uint32_t i = 0; i < 10; ++i) {
        // 0xFF marks an entry as done; an entry that was not drawn still shows its group number.
        const bool drawn = i != 4 && i != 8 && i != 9;
        EXPECT_EQ(w8(kGroupBytes + i), drawn ? 0xFF : (i == 9 ? 1 : slots[i].group)) << i;
    }
}

TEST_F(SceneNodes, AHiddenGroupIsNeverDrawnButItsMatrixIsRefreshed) {
    make_node(0, 0x80, identity(), translation(1, 2, 3));
    make_node(1, 0x00, identity(), translation(4, 5, 6));
    make_slot(0, 0, 0);
    make_slot(1, 1, 0);
    register_slots({0, 1});
    // The argument selects the matrix set to refresh. The list holds one slot after both calls, so
    // the second call starts it afresh.
    for (uint32_t f : {1u, 0u}) {
        call(func_80002A00, {f});
        EXPECT_EQ(draw_list(), std::vector<uint32_t>{slot(1)});
        EXPECT_EQ(fixed_set(0, f), fixed_of(node(0) + kNodeView)) << "set " << f;
        EXPECT_EQ(fixed_set(1, f), fixed_of(node(1) + kNodeView)) << "set " << f;
    }
    // The hidden entry is marked done too, even though it is not in the draw list.
    EXPECT_EQ(w8(kGroupBytes), 0xFF);
}

TEST_F(SceneNodes, PerspectiveSlotsBehindOrOutsideTheConeAreDropped) {
    f64(kCullLimit, 2.0);
    w8(kGroupRemap, 0);
    const struct {
        float x, y, z;
        bool kept;
    } cases[] = {
        {0, 0, -150.0f, false},    // z + 150 = 0
        {0, 0, -1000.0f, false},   // behind, whatever x and y
        {0, 0, -149.0f, true},
        {201, 0, -50.0f, false},   // |x / z| above the limit
        {200, 0, -50.0f, true},    // at the limit
        {0, -201, -50.0f, false},
        {0, 200, -50.0f, true},
    };
    for (const auto& c : cases) {
        // The two nodes get different view matrices, so a chain slot that took the head's matrix
        // would be noticed.
        make_node(0, 0, identity(), translation(1, 1, 1));
        make_node(1, 0, identity(), translation(2, 2, 2));
        w16(kDrawListCount, 0);
        make_slot(0, 0, 1, slot(1));
        make_slot(1, 1, 1); // a chain slot of another node
        for (uint32_t k : {0u, 1u}) {
            // A pattern that shows whether the matrices were written; a dropped slot's chain must
            // keep it.
            for (uint32_t i = 0; i < 16; ++i) w32(slot(k) + kSlotMatrices + 4 * i, 0xCCCCCCCC);
        }
        view_centre(0, c.x, c.y, c.z);
        // Slot 1 is not in the table and can be reached only through slot 0's chain.
        register_slots({0});
        call(func_80002A00, {0});
        EXPECT_EQ(draw_count(), c.kept ? 1 : 0) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(w8(kGroupBytes), 0xFF) << "marked done whether kept or dropped";
        if (c.kept) {
            EXPECT_EQ(fixed_set(0, 0), fixed_of(node(0) + kNodeView));
            EXPECT_EQ(fixed_set(1, 0), fixed_of(node(1) + kNodeView)) << "each chain slot from its own node";
        } else {
            EXPECT_EQ(w32(slot(1) + kSlotMatrices), 0xCCCCCCCCu);
        }
    }
}

TEST_F(SceneNodes, OtherSlotsTakeTheirNodesDisplayLists) {
    make_node(0, 0);
    make_node(1, 0);
    w32(node(0) + kNodeDisplayList, 0x80305000);
    make_slot(0, 0, 0, slot(1));
    make_slot(1, 1, 0); // its node has none: the slot keeps its own
    register_slots({0});
    // Argument 1 selects matrix set 1, which is the set checked below for the chained slot.
    call(func_80002A00, {1});
    EXPECT_EQ(w32(slot(0) + kSlotDisplayList), 0x80305000u);
    EXPECT_EQ(w32(slot(1) + kSlotDisplayList), 0x80300100u);
    EXPECT_EQ(fixed_set(1, 1), fixed_of(node(1) + kNodeView));
}

// ---- hierarchy walk and per-frame update through the far code --------------------------------------

TEST_F(SceneNodes, TheHierarchyWalkComposesDownTheTree) {
    use_far_doubles();
    // 0 -> children 1 and 2 (siblings); 1 -> child 3.
    for (uint32_t k = 0; k < 4; ++k) make_node(k, 0);
    matrix(node(0) + kNodeLocal, translation(1, 0, 0));
    matrix(node(1) + kNodeLocal, translation(0, 2, 0));
    matrix(node(2) + kNodeLocal, translation(0, 0, 3));
    matrix(node(3) + kNodeLocal, translation(10, 0, 0));
    w32(node(0) + kNodeChild, node(1));
    w32(node(1) + kNodeParent, node(0));
    // Node 2 is reached through node 1's sibling link, as node 0 holds a link to its first child
    // only.
    w32(node(1) + kNodeSibling, node(2));
    w32(node(1) + kNodeChild, node(3));
    w32(node(2) + kNodeParent, node(0));
    w32(node(3) + kNodeParent, node(1));
    // Set up by hand instead of through call, so that a known value can be put in S0 before the
    // run and looked for afterwards.
    reset_context();
    reg(regs::S0, 0x12345678);
    arg(0, node(0));
    ASSERT_TRUE(run(func_80002568));
    EXPECT_EQ(matrix(node(0) + kNodeComposed), translation(1, 0, 0)) << "a root takes its local matrix";
    EXPECT_EQ(matrix(node(1) + kNodeComposed), translation(1, 2, 0));
    EXPECT_EQ(matrix(node(2) + kNodeComposed), translation(1, 0, 3));
    // The local matrix times the parent's composed one: x is 10 + 1 and y is 2. The parent must
    // therefore be composed before its child.
    EXPECT_EQ(matrix(node(3) + kNodeComposed), translation(11, 2, 0));
    EXPECT_EQ(reg(regs::S0), 0x12345678u);
    EXPECT_EQ(reg(regs::SP), kStackTop);
    EXPECT_EQ(reg(regs::RA), kReturnAddress);
}

class SceneUpdate : public SceneNodes {
protected:
    void SetUp() override {
        SceneNodes::SetUp();
        use_far_doubles();
        f64(kDepthScale, 2.0);
        // y = 3 and z = 4 put the view centre at a distance of exactly 5, so the keys come out as
        // whole numbers.
        matrix(kSceneMatrix, translation(0, 3, 4));
    }
    // Runs the update with distinct saved registers; checks they come back.
    void update() {
        reset_context();
        // A different value per register, so a restore that mixes two of them up fails.
        for (int r = regs::S0; r <= regs::S3; ++r) reg(r, 0x80100000u + uint32_t(r));
        ctx.f20.d = 123.5;
        // A failed ASSERT leaves update but not the test that called it, so that test's later
        // checks still run.
        ASSERT_TRUE(run(func_800025D8));
        for (int r = regs::S0; r <= regs::S3; ++r) EXPECT_EQ(reg(r), 0x80100000u + uint32_t(r)) << "s" << r - 16;
        EXPECT_EQ(ctx.f20.d, 123.5);
        EXPECT_EQ(reg(regs::SP), kStackTop);
        EXPECT_EQ(reg(regs::RA), kReturnAddress);
    }
    float key(uint32_t k) const { return f32(slot(k) + kSlotDepthKey); }
};

TEST_F(SceneUpdate, DepthKeysFromTheViewCentreOrFromTheDepthInputAlone) {
    make_node(0, 0);    // brought up to date
    make_node(1, 0x80); // hidden: depth input only
    make_node(2, 0);
    w8(node(2) + kNodeSkipColours, 1); // also depth input only
    for (uint32_t k = 0; k < 3; ++k) make_slot(k, k, 1);
    const float inputs[] = {1.0f, 7.0f, 0.5f};
    for (uint32_t k = 0; k < 3; ++k) f32(slot(k) + kSlotDepthInput, inputs[k]);
    register_slots({0, 1, 2});
    update();
    EXPECT_EQ(matrix(node(0) + kNodeView), translation(0, 3, 4)) << "composed x scene matrix";
    EXPECT_EQ(f32(slot(0) + kSlotViewCentre + 4), 3.0f);
    EXPECT_EQ(f32(slot(0) + kSlotViewCentre + 8), 4.0f);
    // (4 + 1) x 2 + 5 = 15. Slots of hidden or skipped nodes use input x scale, so 7 gives 14 and
    // 0.5 gives 1.
    EXPECT_EQ(key(0), 15.0f) << "(z + input) x scale + sqrt(z^2 + y^2)";
    EXPECT_EQ(key(1), 14.0f);
    EXPECT_EQ(key(2), 1.0f);
    EXPECT_EQ(matrix(node(1) + kNodeView), identity()) << "not brought up to date";
    // The doubles record one depth per pass through the loop head, so the size is the number of
    // entries visited.
    EXPECT_EQ(g_update_head_depths.size(), 3u);

    w16(kSlotTableCount, 0);
    update();
    EXPECT_EQ(g_update_head_depths.size(), 3u) << "an empty table goes straight to the exit";
}

// Boot segment -> far code -> boot segment per entry, 600 times: every jump
// is a tail call, so the loop head runs at one host stack depth throughout.
TEST_F(SceneUpdate, SixHundredEntriesRunInConstantHostStackAndNoMore) {
    make_node(0, 0);
    make_node(1, 0x80);
    for (uint32_t k = 0; k < 600; ++k) {
        // Even entries use the visible node and odd ones the hidden node, so both paths of the
        // loop are taken in turn.
        w32(slot(k) + kSlotNode, node(k % 2));
        f32(slot(k) + kSlotDepthInput, float(k));
        w32(kSlotTable + 4 * k, slot(k));
    }
    w16(kSlotTableCount, 600);
    update();
    ASSERT_EQ(g_update_head_depths.size(), 600u);
    // If a jump were a nested host call, the recorded depth would shift from entry to entry and a
    // long table could exhaust the host stack.
    for (uintptr_t d : g_update_head_depths) ASSERT_EQ(d, g_update_head_depths[0]);
    // Entry 599 is hidden, so its key is 599 x 2; entry 598 is visible and adds the view centre's
    // z and distance.
    EXPECT_EQ(key(599), 1198.0f);
    EXPECT_EQ(key(598), (598.0f + 4.0f) * 2.0f + 5.0f);

    // A count past the table's 600 words (as code appending without a bound
    // leaves it) walks the 600 and says so.
    g_update_head_depths.clear();
    w16(kSlotTableCount, 601);
    update();
    EXPECT_EQ(g_update_head_depths.size(), 600u);
    EXPECT_NE(run_stderr().find("counts 601 entries"), std::string::npos) << run_stderr();
}

} // namespace
