// The far slot pass after the node loop: vertex blending of slot object 0's
// head nodes, depth rewrites, the clamp between nodes 20 and 21, the node
// check and the pad depths, the re-parenting in the scene-node walk, and the
// second area's continuations of the main segment's stubs.
#include <cmath>

#include "far_first_area_fixture.hpp"

GAME_DECL(80030D28);
GAME_DECL(80365030); // node check
GAME_DECL(80365798); // slot pass entry
GAME_DECL(80366770); // pad depths
GAME_DECL(80366AF0); // depth clamp
GAME_DECL(803685F0); // re-parenting from the scene-node walk
GAME_DECL(80368604);
GAME_DECL(80384490); // selector
GAME_DECL(80384518); // halfword copy
GAME_DECL(80384B00); // palette step
GAME_DECL(80384B64); // maximum search
GAME_DECL(80386190); // participant loop
GAME_DECL(80386320); // position record

namespace {

using namespace game_test;
using namespace regs;

constexpr uint32_t kSlots = 0x80092900;
constexpr uint32_t kSlotSize = 5500;
constexpr uint32_t kGroups = 0x800A3680;
constexpr uint32_t kRecordSize = 624;
constexpr uint32_t kKind3Rows = 0x80365100;
constexpr uint32_t kKind2Rows = 0x80030DCC;

uint32_t slot(uint32_t k) { return kSlots + kSlotSize * k; }
uint32_t head(uint32_t k, uint32_t n) { return slot(k) + 0x12E8 + 220 * n; }
uint32_t vertices(uint32_t k, uint32_t n) { return 0x80200000 + 0x1000 * k + 0x200 * n; }
uint32_t depth_record(uint32_t k, uint32_t n) { return 0x80280000 + 0x100 * k + 0x40 * n; }

// A vertex as the blend leaves it: v moved by w/64 of the bones' offset (the
// bones are translations only).
struct Row {
    int x, y, z, w;
};
std::array<int16_t, 3> moved(const Row& row, const int offset[3], bool mirror) {
    const double f = row.w / 64.0;
    const int v[3] = {mirror ? -row.x : row.x, row.y, row.z};
    std::array<int16_t, 3> out{};
    for (int i = 0; i < 3; ++i) out[size_t(i)] = int16_t(std::trunc(v[i] + offset[i] * f));
    return out;
}

// func_80030D28 with the rounding mode changed on the way, as any routine
// the blend reaches might.
extern "C" void blend_step_changing_rounding(uint8_t* rdram, zarnet_context* ctx) {
    std::fesetround(FE_TOWARDZERO);
    [[clang::musttail]] return func_80030D28(rdram, ctx);
}

class SlotPass : public FarFirstAreaTest {
protected:
    static constexpr uint32_t kFrame = kStackTop - 72; // func_800025D8's frame
    struct End {
        uint32_t sp, ra, s[4];
    };
    std::vector<End> ends;

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        fake(0x800026F4, [this](uint8_t*, zarnet_context* c) {
            ends.push_back({U32(c->r29), U32(c->r31), {U32(c->r16), U32(c->r17), U32(c->r18), U32(c->r19)}});
        });
        // The far image's object list: the four pad objects, the four records.
        const uint32_t objects[8] = {0x80081EFC, 0x80082348, 0x80082794, 0x80082BE0,
                                     0x800869F0, 0x80086ACC, 0x80086BA8, 0x80086C84};
        for (uint32_t i = 0; i < 8; ++i) w32(0x803652F0 + 4 * i, objects[i]);
        // The camera's first two columns are unit vectors.
        f32(0x80056F78, 1.0f), f32(0x80056F8C, 1.0f);
    }

    void group(uint32_t k, uint16_t a, uint16_t b, uint16_t c) {
        w16(kGroups + kRecordSize * k, a), w16(kGroups + kRecordSize * k + 8, b), w16(kGroups + kRecordSize * k + 16, c);
    }
    void kind3(uint32_t k) { group(k, 2929, 2930, 2931); }
    void kind2(uint32_t k) { group(k, 1964, 1965, 0); }

    // Head node n of slot k as the game builds it, with its draw record.
    void head_node(uint32_t k, uint32_t n, uint8_t kind_byte) {
        const uint32_t node = head(k, n), record = depth_record(k, n);
        w32(node, slot(k) + 0x294);
        w8(node + 27, kind_byte);
        w32(node + 0xC, vertices(k, n));
        w32(node + 0x14, record);
        w32(record + 4, node);
    }
    // Bone p moves by (10, 20, 30), bone q by (1, 2, 3).
    void bones(uint32_t k) {
        for (uint32_t bone : {slot(k) + 0xF8, slot(k) + 0x2B0}) {
            for (uint32_t i = 0; i < 16; ++i) f32(bone + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        }
        f32(slot(k) + 0xF8 + 48, 10.0f), f32(slot(k) + 0xF8 + 52, 20.0f), f32(slot(k) + 0xF8 + 56, 30.0f);
        f32(slot(k) + 0x2B0 + 48, 1.0f), f32(slot(k) + 0x2B0 + 52, 2.0f), f32(slot(k) + 0x2B0 + 56, 3.0f);
    }
    // The probe of slot k faces the camera (f0 = 0) or lies behind it (f0 = -1).
    void probe(uint32_t at, bool behind) {
        for (uint32_t i = 0; i < 8; ++i) f32(at + 4 * i, 0.0f);
        if (behind) f32(at + 12, 1.0f), f32(at + 28, -1.0f);
    }

    void enter_frame() {
        ends.clear();
        reset_context();
        push_frame(72);
        for (uint32_t i = 0; i < 4; ++i) frame_word(0x28 + 4 * i, 0x5000 + i);
        frame_word(0x38, 0x80012340);
    }
    void expect_node_loop_end() {
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].sp, kFrame);
        EXPECT_EQ(ends[0].ra, 0x80012340u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ends[0].s[i], 0x5000 + i) << "s" << i;
    }
    void pass() {
        enter_frame();
        ASSERT_TRUE(run(func_80365798));
        expect_node_loop_end();
    }

    std::array<int16_t, 3> vertex(uint32_t k, uint32_t n, uint32_t i) const {
        const uint32_t at = vertices(k, n) + 16 * i;
        return {int16_t(w16(at)), int16_t(w16(at + 2)), int16_t(w16(at + 4))};
    }
};

constexpr int kOffset[3] = {9, 18, 27};

TEST_F(SlotPass, Kind3BlendsThreeHeadNodesFromTheFarRows) {
    kind3(0);
    bones(0);
    for (uint32_t n = 0; n < 3; ++n) head_node(0, n, 17);
    std::vector<Row> rows;
    for (int r = 0; r < 51; ++r) rows.push_back({-10 + r, 3 * r - 70, 1000 - 7 * r, (r * 13) % 129});
    rows[0] = {-10, -70, 1000, 0};   // weight 0: the source position
    rows[1] = {100, -50, 7, 64};     // weight 1: moved by p's and q's difference
    rows[2] = {-10, -1, 0, 32};      // half: -5.5 truncates to -5
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint32_t at = kKind3Rows + 8 * uint32_t(r);
        w16(at, uint16_t(rows[r].x)), w16(at + 2, uint16_t(rows[r].y)), w16(at + 4, uint16_t(rows[r].z));
        w16(at + 6, uint16_t(rows[r].w));
    }
    pass();
    EXPECT_EQ(vertex(0, 0, 0), (std::array<int16_t, 3>{-10, -70, 1000}));
    EXPECT_EQ(vertex(0, 0, 1), (std::array<int16_t, 3>{109, -32, 34}));
    EXPECT_EQ(vertex(0, 0, 2), (std::array<int16_t, 3>{-5, 8, 13}));
    for (uint32_t r = 0; r < 51; ++r) {
        EXPECT_EQ(vertex(0, r / 17, r % 17), moved(rows[r], kOffset, false)) << "row " << r;
    }
    EXPECT_EQ(w16(vertices(0, 0) + 16 * 17), 0u) << "17 vertices per node";
}

TEST_F(SlotPass, Kind2BlendsTwoHeadNodesTheFirstMirrored) {
    kind2(0);
    bones(0);
    head_node(0, 0, 25);
    head_node(0, 1, 25);
    std::vector<Row> rows;
    for (int r = 0; r < 25; ++r) rows.push_back({r * 5 - 60, 40 - 3 * r, r - 12, (r * 11) % 256});
    rows[0] = {-5, 2, 3, 64};
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint32_t at = kKind2Rows + 4 * uint32_t(r);
        w8(at, uint8_t(rows[r].x)), w8(at + 1, uint8_t(rows[r].y)), w8(at + 2, uint8_t(rows[r].z));
        w8(at + 3, uint8_t(rows[r].w));
    }
    pass();
    EXPECT_EQ(vertex(0, 0, 0), (std::array<int16_t, 3>{14, 20, 30}));
    EXPECT_EQ(vertex(0, 1, 0), (std::array<int16_t, 3>{4, 20, 30}));
    for (uint32_t r = 0; r < 25; ++r) {
        EXPECT_EQ(vertex(0, 0, r), moved(rows[r], kOffset, true)) << "row " << r;
        EXPECT_EQ(vertex(0, 1, r), moved(rows[r], kOffset, false)) << "row " << r;
    }
}

TEST_F(SlotPass, TheBlendPutsBackFloatRegistersAndTheRoundingMode) {
    kind3(0);
    bones(0);
    for (uint32_t n = 0; n < 3; ++n) head_node(0, n, 17);
    game_code::install_fake(0x80030D28, blend_step_changing_rounding);
    std::fesetround(FE_UPWARD);
    enter_frame();
    distinct_floats();
    ASSERT_TRUE(run(func_80365798));
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    expect_node_loop_end();
    EXPECT_EQ(mode, FE_UPWARD);
    EXPECT_EQ(floats_changed(), "");
}

TEST_F(SlotPass, HeadNodesThatDoNotStandAsBuiltAreNotBlended) {
    struct Case {
        const char* what;
        bool kind3_group;
        uint32_t node;
        uint32_t field;
        uint32_t value;
    } cases[] = {
        {"kind 3, second node of kind 25", true, 1, 27, 25},
        {"kind 3, third node without vertices", true, 2, 0xC, 0},
        {"kind 3, first node on another parent", true, 0, 0, 0x80092B98},
        {"kind 2, second node of kind 17", false, 1, 27, 17},
    };
    for (const auto& c : cases) {
        c.kind3_group ? kind3(0) : kind2(0);
        bones(0);
        for (uint32_t n = 0; n < 3; ++n) head_node(0, n, c.kind3_group ? 17 : 25);
        for (uint32_t a = kKind3Rows; a < kKind3Rows + 51 * 8; a += 4) w32(a, 0x00050005);
        for (uint32_t a = kKind2Rows; a < kKind2Rows + 25 * 4; a += 4) w32(a, 0x05050505);
        for (uint32_t n = 0; n < 3; ++n) w16(vertices(0, n), 0x7777);
        if (c.field == 27) {
            w8(head(0, c.node) + 27, uint8_t(c.value));
        } else {
            w32(head(0, c.node) + c.field, c.value);
        }
        f32(depth_record(0, 0) + 0x24, 2.0f);
        f32(depth_record(0, 0) + 0x28, 3.0f);
        pass();
        for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(w16(vertices(0, n)), 0x7777u) << c.what;
        EXPECT_NE(f32(depth_record(0, 0) + 0x28), 3.0f) << c.what << ": the depth rewrite still runs";
    }
}

// ---- depth rewrite ------------------------------------------------------------------------

TEST_F(SlotPass, HeadNodeDepthsByKindProbeAndCount) {
    struct Case {
        const char* what;
        bool kind3_group;
        bool behind;
        uint8_t count; // slot byte +0xF4
        float depths[3];
        uint8_t byte;
    } cases[] = {
        {"kind 3 facing", true, false, 0, {-16284.0f, -16284.0f, 12388.0f}, 1},
        {"kind 3 behind", true, true, 0, {0.0f, 0.0f, 28672.0f}, 0},
        {"kind 3 facing, count 2", true, false, 2, {-16284.0f, -16284.0f, 12388.0f}, 2},
        {"kind 2 facing", false, false, 0, {-16284.0f, -16284.0f, 100.0f}, 0},
        {"kind 2 behind, count 1", false, true, 1, {0.0f, 0.0f, 100.0f}, 1},
        {"skipped object", true, false, 0x80, {100.0f, 100.0f, 100.0f}, 0x33},
    };
    for (uint32_t k : {1u, 3u}) {
        for (const auto& c : cases) {
            for (uint32_t j = 0; j < 4; ++j) group(j, 0, 0, 0);
            c.kind3_group ? kind3(k) : kind2(k);
            w8(slot(k) + 0xF4, c.count);
            probe(slot(k) + 0x198, c.behind);
            for (uint32_t n = 0; n < 3; ++n) {
                head_node(k, n, 17);
                w8(head(k, n) + 0x18, 0x33);
                f32(depth_record(k, n) + 0x24, 2.0f);
                f32(depth_record(k, n) + 0x28, 100.0f);
            }
            pass();
            const uint32_t nodes = c.count & 0x80 ? 0 : c.kind3_group ? 3 : 2;
            for (uint32_t n = 0; n < 3; ++n) {
                EXPECT_EQ(f32(depth_record(k, n) + 0x28), c.depths[n]) << c.what << " slot " << k << " node " << n;
                EXPECT_EQ(f32(depth_record(k, n) + 0x24), n < nodes ? -14.0f : 2.0f) << c.what << " node " << n;
                EXPECT_EQ(w8(head(k, n) + 0x18), n < nodes ? c.byte : 0x33) << c.what << " node " << n;
            }
        }
    }
}

TEST_F(SlotPass, HiddenOrForeignHeadNodesKeepTheirDepths) {
    kind3(2);
    probe(slot(2) + 0x198, false);
    for (uint32_t n = 0; n < 3; ++n) {
        head_node(2, n, 17);
        f32(depth_record(2, n) + 0x28, 100.0f);
    }
    w8(head(2, 0) + 0x18, 0x80);
    w32(depth_record(2, 1) + 4, head(2, 0));
    w32(head(2, 2) + 0x14, 0);
    pass();
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(f32(depth_record(2, n) + 0x28), 100.0f) << n;
}

// ---- depth clamp ---------------------------------------------------------------------------

TEST_F(SlotPass, NodeTwentyOneStaysInFrontOfNodeTwentyBehindTheCamera) {
    struct Case {
        const char* what;
        uint16_t id;
        bool behind;
        float d21, d20;
        bool linked;
        float after;
    } cases[] = {
        {"clamped", 6462, true, 50.0f, 40.0f, true, 39.0f},
        {"already in front", 6462, true, 30.0f, 40.0f, true, 30.0f},
        {"facing the camera", 6462, false, 50.0f, 40.0f, true, 50.0f},
        {"another id", 6461, true, 50.0f, 40.0f, true, 50.0f},
        {"node 20's draw node elsewhere", 6462, true, 50.0f, 40.0f, false, 50.0f},
    };
    for (uint32_t k : {0u, 2u}) {
        for (const auto& c : cases) {
            const uint32_t n21 = slot(k) + 0x120C, n20 = slot(k) + 0x1130;
            const uint32_t r21 = 0x80290000 + 0x100 * k, r20 = r21 + 0x40;
            for (uint32_t j = 0; j < 4; ++j) w16(0x800A3678 + kRecordSize * j, 0);
            w16(0x800A3678 + kRecordSize * k, c.id);
            w32(n21 + 0x14, r21), w32(r21 + 4, n21);
            w32(n20 + 0x14, r20), w32(r20 + 4, c.linked ? n20 : n21);
            probe(n21 + 188, c.behind);
            f32(r21 + 0x28, c.d21), f32(r20 + 0x28, c.d20);
            enter_frame();
            distinct_floats();
            ASSERT_TRUE(run(func_80366AF0));
            expect_node_loop_end();
            EXPECT_EQ(f32(r21 + 0x28), c.after) << c.what << " slot " << k;
            EXPECT_EQ(f32(r20 + 0x28), c.d20);
            EXPECT_EQ(floats_changed(), "") << c.what;
        }
    }
}

// ---- node check and pad depths ------------------------------------------------------------

class PadDepths : public SlotPass {
protected:
    static constexpr uint32_t kPads[4] = {0x80081EFC, 0x80082348, 0x80082794, 0x80082BE0};
    static constexpr uint32_t kRecords = 0x800869F0;
    static uint32_t pad_node(uint32_t k) { return 0x802A0000 + 0x40 * k; }
    static uint32_t record(uint32_t j) { return kRecords + 220 * j; }
    // The last draw node of record j's run of six, 184 bytes apart.
    static uint32_t last(uint32_t j) { return 0x802B0000 + 0x1000 * j + 920; }

    void SetUp() override {
        SlotPass::SetUp();
        build();
    }
    // The eight objects in the node table with their draw nodes.
    void build() {
        std::vector<uint32_t> table = {0x802C0000};
        for (uint32_t k = 0; k < 4; ++k) {
            w32(kPads[k] + 0x14, pad_node(k));
            w32(pad_node(k) + 4, kPads[k]);
            f32(pad_node(k) + 0x28, 10.0f * float(k + 1));
            table.push_back(pad_node(k));
        }
        for (uint32_t j = 0; j < 4; ++j) {
            w32(record(j) + 0x14, last(j));
            for (uint32_t i = 0; i < 6; ++i) {
                w32(last(j) - 920 + 184 * i + 4, record(j));
                f32(last(j) - 920 + 184 * i + 0x28, -1.0f);
            }
            table.insert(table.begin() + 1, last(j));
        }
        for (size_t i = 0; i < table.size(); ++i) w32(kNodeTable + 4 * uint32_t(i), table[i]);
        w16(kNodeCount, uint16_t(table.size()));
    }
    float first_depth(uint32_t j) const { return f32(last(j) - 920 + 0x28); }
    float last_depth(uint32_t j) const { return f32(last(j) + 0x28); }
    bool untouched() const {
        for (uint32_t j = 0; j < 4; ++j) {
            if (first_depth(j) != -1.0f || last_depth(j) != -1.0f) return false;
        }
        return true;
    }
    void check() {
        enter_frame();
        ASSERT_TRUE(run(func_80365030));
        expect_node_loop_end();
    }
};

TEST_F(PadDepths, RecordsGoJustBehindThePadObjectsByTheSceneIndex) {
    // Pad k's depth plus one: first node of record a, last node of record b.
    const uint32_t a[2][4] = {{2, 3, 0, 1}, {1, 2, 3, 0}};
    const uint32_t b[2][4] = {{1, 2, 3, 0}, {0, 1, 2, 3}};
    for (uint16_t h : {0, 1, 2, 3, 4}) {
        for (uint32_t j = 0; j < 4; ++j) f32(last(j) - 920 + 0x28, -1.0f), f32(last(j) + 0x28, -1.0f);
        w16(kSceneIndex, h);
        check();
        const int row = h < 3 ? 0 : 1;
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(first_depth(a[row][k]), 10.0f * float(k + 1) + 1.0f) << "h " << h << " pad " << k;
            EXPECT_EQ(last_depth(b[row][k]), 10.0f * float(k + 1) + 1.0f) << "h " << h << " pad " << k;
        }
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(f32(last(j) - 920 + 184 * i + 0x28), -1.0f);
        }
    }
    // Scene 2: pad 0 gives record 2's first node and record 1's last node.
    w16(kSceneIndex, 2);
    check();
    EXPECT_EQ(first_depth(2), 11.0f);
    EXPECT_EQ(last_depth(1), 11.0f);
}

TEST_F(PadDepths, NothingMovesUnlessAllEightObjectsStandInTheTable) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"scene index 5", [this] { w16(kSceneIndex, 5); }},
        {"count 601", [this] { w16(kNodeCount, 601); }},
        {"a pad's draw node missing",
         [this] { w32(kPads[2] + 0x14, 0x802D0000), w32(0x802D0004, kPads[2]); }},
        {"a pad's draw node naming another object", [this] { w32(pad_node(3) + 4, kPads[2]); }},
        {"a record's run broken", [this] { w32(last(1) - 920 + 184 * 2 + 4, record(0)); }},
        {"the last object past the count", [this] { w16(kNodeCount, 8); }},
    };
    for (const auto& c : cases) {
        build();
        w16(kSceneIndex, 1);
        c.change();
        check();
        EXPECT_TRUE(untouched()) << c.what;
    }
    // At 600 nodes the check still runs.
    build();
    w16(kSceneIndex, 1);
    for (uint32_t i = 9; i < 600; ++i) w32(kNodeTable + 4 * i, 0x802C0000);
    w16(kNodeCount, 600);
    check();
    EXPECT_FALSE(untouched());
}

TEST_F(PadDepths, APadWithoutDrawNodeStopsThePlacement) {
    w16(kSceneIndex, 1);
    w32(kPads[0] + 0x14, 0);
    enter_frame();
    ASSERT_TRUE(run(func_80366770));
    expect_node_loop_end();
    EXPECT_TRUE(untouched());

    w32(kPads[0] + 0x14, pad_node(0));
    w32(kPads[2] + 0x14, 0);
    enter_frame();
    ASSERT_TRUE(run(func_80366770));
    EXPECT_EQ(first_depth(2), 11.0f);
    EXPECT_EQ(first_depth(3), 21.0f);
    EXPECT_EQ(first_depth(0), -1.0f) << "pad 2's place is left";
    EXPECT_EQ(first_depth(1), -1.0f);
}

// ---- re-parenting --------------------------------------------------------------------------

class Reparent : public FarFirstAreaTest {
protected:
    static constexpr uint32_t A = kSlots + 0xDC, P = kSlots + 0x294, C = kSlots + 0x14A0;
    std::vector<uint32_t> went;
    uint32_t s0_there = 0, sp_there = 0;

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        for (uint32_t vram : {0x8000257Cu, 0x800025C8u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                went.push_back(vram);
                s0_there = U32(c->r16);
                sp_there = U32(c->r29);
                EXPECT_EQ(zarnet_mem::read_u32(rdram, c->r29 + 0x10), 0x1616u) << "s0 kept in the frame";
                EXPECT_EQ(zarnet_mem::read_u32(rdram, c->r29 + 0x14), 0x80077770u) << "ra kept in the frame";
            });
        }
    }
    void built() {
        kind3_group();
        w32(A + 4, C), w32(P + 4, 0), w32(C, A), w32(C - 0xDC, A), w32(C - 0x1B8, A);
    }
    void kind3_group() { w16(kGroups, 2929), w16(kGroups + 8, 2930), w16(kGroups + 16, 2931); }
    std::array<uint32_t, 5> links() const { return {w32(A + 4), w32(P + 4), w32(C), w32(C - 0xDC), w32(C - 0x1B8)}; }

    // Entered as from func_80031C00: t0-t3 in a 16-byte area at sp.
    void walk(uint32_t node) {
        went.clear();
        reset_context();
        reg(S0, 0x1616);
        reg(RA, 0x80077770);
        push_frame(16);
        for (uint32_t i = 0; i < 4; ++i) frame_word(4 * int(i), 0xA0 + i);
        reg(A0, node);
        ASSERT_TRUE(run(func_80368604));
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reg(T0 + int(i)), 0xA0 + i) << "t" << i;
        ASSERT_EQ(went.size(), 1u);
        EXPECT_EQ(sp_there, kStackTop - 24);
        EXPECT_EQ(s0_there, node);
    }
};

TEST_F(Reparent, TheFiveLinksMoveAllOrNothing) {
    built();
    walk(kSlots);
    EXPECT_EQ(links(), (std::array<uint32_t, 5>{0, C, P, P, P}));
    EXPECT_EQ(went[0], 0x8000257Cu);

    for (int broken = 0; broken < 5; ++broken) {
        built();
        const uint32_t at[5] = {A + 4, P + 4, C, C - 0xDC, C - 0x1B8};
        w32(at[broken], 0x80099990);
        const auto before = links();
        walk(kSlots);
        EXPECT_EQ(links(), before) << "link " << broken;
    }
    // Another group, or slot objects 1-3.
    built();
    w16(kGroups + 16, 2932);
    walk(kSlots);
    EXPECT_EQ(w32(A + 4), C);
    built();
    walk(kSlots + kSlotSize);
    EXPECT_EQ(w32(A + 4), C);
}

TEST_F(Reparent, ANullNodeEndsTheWalk) {
    walk(0);
    EXPECT_EQ(went[0], 0x800025C8u);
}

TEST_F(Reparent, FromTheWalkStepThroughTheMainSegmentsRelink) {
    built();
    went.clear();
    reset_context();
    reg(S0, 0x1616);
    reg(RA, 0x80077770);
    for (uint32_t i = 0; i < 4; ++i) reg(T0 + int(i), 0xA0 + i);
    reg(A0, kSlots);
    ASSERT_TRUE(run(func_803685F0));
    EXPECT_EQ(links(), (std::array<uint32_t, 5>{0, C, P, P, P}));
    ASSERT_EQ(went.size(), 1u);
    EXPECT_EQ(sp_there, kStackTop - 24);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reg(T0 + int(i)), 0xA0 + i);
}

// ---- participant loop ----------------------------------------------------------------------

TEST_F(SlotPass, ParticipantLoopBlendsQualifyingKind2SlotsAndPutsEverythingBack) {
    // Slots 1 and 3 qualify; slot 0 is of kind 3, slot 2's second node has kind 17.
    kind3(0);
    for (uint32_t k = 1; k < 4; ++k) kind2(k);
    for (uint32_t k = 0; k < 4; ++k) {
        bones(k);
        head_node(k, 0, 25);
        head_node(k, 1, k == 2 ? 17 : 25);
        for (uint32_t n = 0; n < 2; ++n) w16(vertices(k, n), 0x7777);
    }
    for (uint32_t r = 0; r < 25; ++r) w32(kKind2Rows + 4 * r, 0xFB020340); // (-5, 2, 3, 64)
    bool continued = false;
    Registers at_end;
    fake(0x803657A4, [&](uint8_t*, zarnet_context* c) {
        continued = true;
        at_end = Registers::of(*c);
        EXPECT_EQ(U32(c->r8), kGroups);
        EXPECT_EQ(U32(c->r9), 2929u);
    });
    game_code::install_fake(0x80030D28, blend_step_changing_rounding);
    std::fesetround(FE_DOWNWARD);
    reset_context();
    distinct_registers();
    distinct_floats();
    const Registers before = Registers::of(ctx);
    ASSERT_TRUE(run(func_80386190));
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    ASSERT_TRUE(continued);
    EXPECT_EQ(mode, FE_DOWNWARD);
    for (int n : {V0, V1, A0, A1, A2, A3, RA, SP}) EXPECT_EQ(at_end.r[n], before.r[n]) << "r" << n;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(at_end.f[2 * i], before.f[2 * i]) << "f" << 2 * i;
    for (uint32_t k : {1u, 3u}) {
        EXPECT_EQ(vertex(k, 0, 24), (std::array<int16_t, 3>{14, 20, 30})) << k;
        EXPECT_EQ(vertex(k, 1, 24), (std::array<int16_t, 3>{4, 20, 30})) << k;
    }
    for (uint32_t k : {0u, 2u}) EXPECT_EQ(w16(vertices(k, 0)), 0x7777u) << k;
}

// ---- continuations of the main-segment stubs --------------------------------------------------

class Continuations : public FarFirstAreaTest {
protected:
    struct Reached {
        uint32_t at;
        Registers regs;
    };
    std::vector<Reached> reached;
    void follow(std::initializer_list<uint32_t> vrams) {
        for (uint32_t vram : vrams) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) { reached.push_back({vram, Registers::of(*c)}); });
        }
    }
    static uint32_t r32(const Registers& s, int n) { return uint32_t(s.r[size_t(n)]); }
};

TEST_F(Continuations, SelectorByCode) {
    follow({0x80031580, 0x80031E88, 0x80031F70});
    constexpr uint32_t kRecord = 0x80200000, kIds = 0x80201000;
    w32(0x8004442C, 0x80202000);
    w32(0x80202000 + 4 * 3, 0x80203000);
    w16(0x80203000 + 4, 0x4321);
    struct Case {
        uint32_t at, s5;
        uint8_t b11, b12;
        uint32_t to, at_after, v0, v1;
        uint16_t id;
    } cases[] = {
        {1024, 40, 0, 0, 0x80031F70, 0, 5392, 5391, 0},
        {1024, 41, 0, 0, 0x80031580, 1, 0x77, 5391, 0},
        {513, 0, 1, 20, 0x80031F70, 513, 5392, 1368, 0x4321},
        {513, 0, 0, 20, 0x80031580, 513, 0x77, 0x66, 0},
        {513, 0, 1, 21, 0x80031580, 513, 0x77, 0x66, 0},
        {515, 0, 0, 0, 0x80031E88, 2308, 0x77, 0x66, 0},
    };
    for (const auto& c : cases) {
        reached.clear();
        reset_context();
        w16(kRecord + 0x18, 0), w16(kRecord + 0x158, 0);
        w8(kIds + 11, c.b11), w8(kIds + 12, c.b12);
        reg(AT, c.at), reg(S5, c.s5), reg(S1, kRecord), reg(S2, kIds), reg(S3, 3);
        reg(V0, 0x77), reg(V1, 0x66);
        ASSERT_TRUE(run(func_80384490));
        ASSERT_EQ(reached.size(), 1u) << c.at;
        EXPECT_EQ(reached[0].at, c.to) << c.at << " " << c.s5;
        EXPECT_EQ(r32(reached[0].regs, AT), c.at == 1024 ? c.s5 - 40 : c.at_after) << c.at;
        EXPECT_EQ(r32(reached[0].regs, V0), c.v0) << c.at;
        EXPECT_EQ(r32(reached[0].regs, V1), c.v1) << c.at;
        EXPECT_EQ(w16(kRecord + 0x18), c.id);
        EXPECT_EQ(w16(kRecord + 0x158), c.id ? 5862u : 0u);
    }
}

TEST_F(Continuations, HalfwordCopyAndPaletteStepEndInTheirEpilogues) {
    follow({0x8001A830, 0x8001B920, 0x8000C96C});
    constexpr uint32_t kRecord = 0x80200000;
    w32(0x8004442C, 0x80202000);
    w32(0x80202000 + 4 * 2, 0x80203000);
    w16(0x80203000 + 4, 0x0BAD);
    for (uint16_t id : {5862, 5863}) {
        reached.clear();
        reset_context();
        w16(kRecord + 0x158, id), w16(kRecord + 0x18, 0);
        reg(S1, kRecord), reg(S3, 2), reg(V0, 0x7654);
        stack_word(0x284, 0x80019999);
        ASSERT_TRUE(run(func_80384518));
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].at, 0x8001A830u);
        EXPECT_EQ(r32(reached[0].regs, RA), 0x80019999u);
        EXPECT_EQ(r32(reached[0].regs, V0), 0x7654u);
        EXPECT_EQ(w16(kRecord + 0x18), id == 5862 ? 0x0BADu : 0u);
    }

    struct Case {
        uint32_t flags;
        uint16_t part, id;
        bool loads;
    } cases[] = {{1, 1966, 5833, true}, {0, 1966, 5833, false}, {1, 1967, 5833, false}, {3, 1966, 5832, false}};
    for (const auto& c : cases) {
        reached.clear();
        reset_context();
        w32(kRecord + 0x248, c.flags), w16(kRecord + 0x158, c.part), w16(kRecord + 0x23C, c.id);
        w16(kRecord + 0x23E, 77);
        reg(S2, kRecord), reg(S4, 0x80210000);
        stack_word(0x40, 0x80018888), stack_word(0x3C, 0x5555);
        ASSERT_TRUE(run(func_80384B00));
        ASSERT_EQ(reached.size(), c.loads ? 2u : 1u);
        if (c.loads) {
            const Registers& at = reached[0].regs;
            EXPECT_EQ(reached[0].at, 0x8000C96Cu);
            EXPECT_EQ(r32(at, A0), 0x80210000u + 208);
            EXPECT_EQ(r32(at, A1), 5833u);
            EXPECT_EQ(r32(at, A2), 77u);
            EXPECT_EQ(r32(at, A3), 128u);
            EXPECT_EQ(w32(kStackTop + 0x10), 48u);
            EXPECT_EQ(w32(kStackTop + 0x14), 0u);
        }
        EXPECT_EQ(reached.back().at, 0x8001B920u);
        EXPECT_EQ(r32(reached.back().regs, RA), 0x80018888u);
        EXPECT_EQ(r32(reached.back().regs, S5), 0x5555u);
    }
}

TEST_F(Continuations, PositionRecordByForm) {
    follow({W(-0x3BC)});
    constexpr uint32_t kRow = 0x80200000;
    struct Case {
        uint32_t a3, row0, row1;
        float x, y, z, w;
    } cases[] = {
        {0, 0xFED4002D, 0x00070060, -300.0f, 45.0f, 7.0f, 1.5f}, // halfwords -300, 45, 7, 96
        {1, 0xFB02FD40, 0, 5.0f, 2.0f, -3.0f, 1.0f},             // bytes -5, 2, -3, 64
        {2, 0xFB02FD40, 0, -5.0f, 2.0f, -3.0f, 1.0f},
        {1, 0x80FFFFFF, 0, 128.0f, -1.0f, -1.0f, 3.984375f},
    };
    for (const auto& c : cases) {
        reached.clear();
        reset_context();
        w32(kRow, c.row0);
        w32(kRow + 4, c.row1);
        reg(T0, kRow);
        reg(A3, c.a3);
        ASSERT_TRUE(run(func_80386320));
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(ctx.f2.fl, c.x) << c.a3;
        EXPECT_EQ(ctx.f4.fl, c.y) << c.a3;
        EXPECT_EQ(ctx.f6.fl, c.z) << c.a3;
        EXPECT_EQ(ctx.f8.fl, c.w) << c.a3;
        EXPECT_EQ(ctx.f16.fl, 0.015625f);
        EXPECT_EQ(reg(T7), game_code::float_to_bits(0.015625f));
    }
}

TEST_F(Continuations, MaximumSearch) {
    follow({0x8036561C, 0x80365660});
    constexpr uint32_t kBase = 0x80200000, kRecords = 0x80210000;
    const auto node = [](uint32_t i) { return kBase + 220 * i; };
    const auto search = [&](uint32_t t5, uint32_t t8) {
        reached.clear();
        reset_context();
        reg(T0, kBase), reg(T5, t5), reg(T8, t8);
        ctx.f8.fl = 77.0f;
        EXPECT_TRUE(run(func_80384B64));
    };
    // No qualifying node: the lowest float, plus one (which changes nothing).
    search(2, 0);
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(game_code::float_to_bits(ctx.f8.fl), 0xFF7F0000u);
    EXPECT_EQ(ctx.f2.fl, 1.0f);

    // Nodes 1-20 after t0 count when they have vertices and a draw node.
    const float depths[] = {5.0f, 40.0f, 12.0f, 90.0f};
    const uint32_t at[] = {1, 7, 20, 21};
    for (int i = 0; i < 4; ++i) {
        w32(node(at[i]) + 0xC, 1);
        w32(node(at[i]) + 0x14, kRecords + 0x40 * uint32_t(i));
        f32(kRecords + 0x40 * uint32_t(i) + 0x28, depths[i]);
    }
    search(2, 0);
    EXPECT_EQ(ctx.f8.fl, 41.0f) << "node 21 lies past the twenty";
    w32(node(7) + 0xC, 0);
    search(2, 0);
    EXPECT_EQ(ctx.f8.fl, 13.0f);

    search(2, 1);
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(ctx.f8.fl, 0.0f);
    search(3, 1);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].at, 0x80365660u);
    EXPECT_EQ(ctx.f8.fl, 0.0f);
    search(3, 0);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].at, 0x8036561Cu);
}

TEST_F(SlotPass, LargestDepthOfTwentyTwoNodesPlusOne) {
    // Through func_8036561C from a kind-3 slot without a probe: t5 = 3, t8 = 0.
    constexpr uint32_t kBase = 0x80200000;
    for (uint32_t i = 0; i < 23; ++i) {
        w32(kBase + 220 * i + 0x14, 0x80210000 + 0x40 * i);
        f32(0x80210000 + 0x40 * i + 0x28, i == 21 ? 70.0f : i == 22 ? 99.0f : float(i));
    }
    reset_context();
    reg(T0, kBase), reg(T5, 3), reg(T8, 0);
    ASSERT_TRUE(run(func_80384B64));
    EXPECT_EQ(ctx.f8.fl, 71.0f);
}

} // namespace
