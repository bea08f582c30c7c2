// Draw nodes: scene nodes given draw records from model files (through the
// fan edition's model-number hook), records shared out over three nodes,
// attaches from record arrays (one finished by the far code), releases,
// triple-buffered mesh copies and the vertex writer.
#include "fan_edition_kit.hpp"
#include "scene_kit.hpp"

// Most tests reach these functions through call(), which passes the arguments and hands back v0.
// Where the state of registers afterwards matters too, a test sets them by hand and uses run().
// Earlier calls in a test hand out slots and heap blocks that later checks count on, so their
// order matters.
GAME_DECL(80000A00);
GAME_DECL(800018D4);
GAME_DECL(8000C0D8);
GAME_DECL(8000C124);
GAME_DECL(8000C1AC);
GAME_DECL(8000D174);
GAME_DECL(8000D364);
GAME_DECL(8000D36C);
GAME_DECL(8000DD18);
GAME_DECL(8000DDB4);
GAME_DECL(8000DE38);
GAME_DECL(8000E658);
GAME_DECL(8000FE60);
GAME_DECL(80010670);
GAME_DECL(800106CC);
GAME_DECL(80010770);
GAME_DECL(80010778);

namespace {

using namespace game_test;

constexpr uint32_t kArray = 0x80232000;
constexpr uint32_t kVertices = 0x80233000;

// The fields of a scene slot that draw nodes set.
struct SlotView {
    uint32_t kind, node, next, vertices;
    uint16_t count, first;
    // Lets one EXPECT_EQ compare all six fields, so a wrong link or count can't slip past a check
    // of the others.
    bool operator==(const SlotView&) const = default;
};

// GoogleTest finds this overload through the namespace of SlotView and uses it when a comparison
// fails. The longest text, with every number at its widest, stays under the 128 bytes of the
// buffer.
void PrintTo(const SlotView& s, std::ostream* os) {
    char text[128];
    std::snprintf(text, sizeof text, "{kind %u, node %08X, next %08X, vertices %08X, count %u, first %u}", s.kind,
                  s.node, s.next, s.vertices, s.count, s.first);
    *os << text;
}

class DrawNodes : public SceneTest {
protected:
    // Places the node at (1, 2, 3). The first four arguments go in registers and the last two on
    // the stack, which is why y and z stand in the second list.
    void init_node(uint32_t k, uint8_t group = 0) {
        call(func_8000C124, {node(k), record(k), group, game_code::float_to_bits(1.0f)},
             {game_code::float_to_bits(2.0f), game_code::float_to_bits(3.0f)});
    }
    // A node attached with a record of `n` vertices (c3 for the third node,
    // c2 for the second) over the vertex array kVertices.
    void split_record(uint32_t r, int8_t n, uint8_t c3, uint8_t c2) {
        // The first-vertex byte, the flag and the kept slots of the record are not touched here,
        // so a test may set them separately, and a repeated split still finds the slots it made
        // earlier.
        w8(r + kRecordLoaded, 1);
        w8(r + kRecordVertexCount, uint8_t(n));
        w8(r + kRecordThirdCount, c3);
        w8(r + kRecordSecondCount, c2);
        w32(r + kRecordVertices, kVertices);
    }
    SlotView slot_view(uint32_t s) const {
        // The values must follow the order in which SlotView declares its fields, since the braces
        // fill them by position.
        return {w32(s + kSlotKind), w32(s + kSlotNode), w32(s + kSlotNext), w32(s + kSlotVertices),
                w16(s + kSlotVertexCount), w16(s + kSlotFirstVertex)};
    }
};

TEST_F(DrawNodes, ColourSlotModes) {
    const struct {
        uint32_t mode, v0;
        uint8_t stored;
    } cases[] = {{0, 0x80, 0x80}, {3, 0x83, 0x83}, {4, 0x84, 0x11}, {0xFF, 0xFF, 0x11}, {0x102, 0x182, 0x82}};
    for (const auto& c : cases) {
        w8(node(0) + kNodeColourSlot, 0x11);
        EXPECT_EQ(uint32_t(call(func_8000E658, {node(0), c.mode})), c.v0) << c.mode;
        EXPECT_EQ(w8(node(0) + kNodeColourSlot), c.stored) << c.mode;
    }
}

TEST_F(DrawNodes, SettingUpANodeClearsItsRecordButNotThePool) {
    // Filling the record with ones makes a cleared field tell itself apart from one that is left
    // alone, as the pool field must be.
    for (uint32_t off = 0; off < kRecordSize; off += 4) w32(record(0) + off, 0xFFFFFFFF);
    init_node(0, 6);
    EXPECT_EQ(w8(node(0) + kNodeGroup), 6);
    EXPECT_EQ(matrix(node(0) + kNodeLocal), translation(1, 2, 3));
    EXPECT_EQ(w32(record(0) + kRecordVertices), 0u);
    EXPECT_EQ(w32(record(0) + kRecordPool), 0xFFFFFFFFu);
    EXPECT_EQ(reg(29), kStackTop);
}

class NodeModels : public DrawNodes {
protected:
    void SetUp() override {
        DrawNodes::SetUp();
        RomFiles files;
        // The three files differ in vertex count (6, 3 and 5), so the count found in a record
        // shows which file was loaded.
        ModelFile m = simple_model(6, 4);
        m.flag = true;
        files.stored(300, m.bytes());
        files.stored(1347, simple_model(3, 1).bytes());
        files.stored(1367, simple_model(5, 1).bytes());
        load_rom_files(files);
    }
    // func_8000C1AC for node k with its record, file `file`, links.
    void create(uint32_t k, uint32_t file, uint32_t pool = 0) {
        // Stored as the byte 0xFE. The slot must show 0xFFFE, which proves that the byte is
        // sign-extended when it is widened to 16 bits.
        w8(record(k) + kRecordFirstVertex, uint8_t(-2));
        reset_context();
        // A recognisable value in a register that the callee must preserve; it is compared after
        // the run.
        reg(regs::S4, 0x5A5A0004);
        arg(0, node(k)), arg(1, record(k)), arg(2, pool), arg(3, file);
        // Offsets 16, 20 and 24 are the fifth to seventh arguments, behind the 16 bytes the
        // calling convention keeps for the four register arguments. They end up as the node's
        // parent, child and sibling links.
        stack_word(16, 0x80250000), stack_word(20, 0x80250100), stack_word(24, 0x80250200);
        ASSERT_TRUE(run(func_8000C1AC));
        EXPECT_EQ(reg(regs::S4), 0x5A5A0004u) << "s4 comes back through the hook's store";
        EXPECT_EQ(reg(regs::SP), kStackTop);
    }
};

TEST_F(NodeModels, AModelFileBecomesARegisteredPerspectiveSlot) {
    // With a scale of 1.0 the centre checked at the end is the plain average of the vertices.
    f64(kCentreScale, 1.0);
    init_node(0);
    create(0, 300);
    const uint32_t s = w32(node(0) + kNodeFirstSlot);
    ASSERT_EQ(s, slot(0));
    EXPECT_EQ(w8(record(0) + kRecordLoaded), 1);
    EXPECT_EQ(w8(node(0) + kNodeColourSlot), 0x80) << "the file's flag marks the node lit";
    EXPECT_EQ(w32(node(0) + kNodeVertices), w32(record(0) + kRecordVertices));
    EXPECT_EQ(w8(node(0) + kNodeCentreCount), 6);
    EXPECT_EQ(slot_view(s), (SlotView{1, node(0), 0, w32(record(0) + kRecordVertices), 6, 0xFFFE}));
    EXPECT_EQ(w32(s + kSlotDisplayList), w32(record(0) + kRecordMaterial));
    EXPECT_EQ(table_count(), 1);
    EXPECT_EQ(table(0), s);
    EXPECT_EQ(w32(node(0) + kNodeParent), 0x80250000u);
    EXPECT_EQ(w32(node(0) + kNodeChild), 0x80250100u);
    EXPECT_EQ(w32(node(0) + kNodeSibling), 0x80250200u);
    // The centre: the average of the six vertices (x = i, y = 2i, z = -i).
    EXPECT_EQ(f32(s + kSlotCentre), 2.5f);
    EXPECT_EQ(f32(s + kSlotCentre + 4), 5.0f);
    EXPECT_EQ(f32(s + kSlotCentre + 8), -2.5f);
}

TEST_F(NodeModels, TheHookChoosesTheModelOfTheTwoSharedNumbers) {
    const struct {
        uint8_t setup;
        uint32_t file;
        uint8_t vertices;
    } cases[] = {{0, 1347, 5}, {1, 1347, 3}, {4, 5611, 3}, {0, 300, 6}};
    for (const auto& c : cases) {
        w8(0x800B5D14, c.setup);
        init_node(1);
        create(1, c.file);
        EXPECT_EQ(w8(record(1) + kRecordVertexCount), c.vertices) << c.file << " setup " << int(c.setup);
        // Releases the record so that the next case loads its model afresh.
        call(func_8000D36C, {node(1), record(1)});
    }
}

TEST_F(NodeModels, ReleasingANodesRecordFreesItsListAndBuffers) {
    init_node(0);
    // Taken before the model and the list are allocated, so returning to it shows that both were
    // freed.
    const uint32_t baseline = heap_in_use();
    create(0, 300);
    const uint32_t list = uint32_t(call(func_80000898, {64}));
    call(func_8000D364, {node(0), list});
    EXPECT_EQ(w32(node(0) + kNodeDisplayList), list);
    call(func_8000D36C, {node(0), record(0)});
    EXPECT_EQ(heap_in_use(), baseline);
    EXPECT_EQ(w32(node(0) + kNodeDisplayList), 0u);
    EXPECT_EQ(w8(record(0) + kRecordLoaded), 0);
    EXPECT_EQ(w8(node(0) + kNodeCentreCount), 0) << "attached anew without vertices";
    EXPECT_EQ(w32(node(0) + kNodeFirstSlot), slot(0)) << "the node keeps its slot";
    call(func_8000D36C, {node(0), record(0)});
    EXPECT_EQ(heap_in_use(), baseline) << "an unloaded record is left alone";
}

TEST_F(DrawNodes, SplittingARecordOverThreeNodes) {
    init_node(0);
    call(func_800018D4, {node(0), 0});
    // The first split makes the two extra slots from the pool (at the end of
    // the node's chain) and keeps them in the record: slot 1 serves the
    // second node, slot 2 the third.
    split_record(record(0), 4, 0, 0);
    call(func_8000D174, {node(0), record(0), node(1), node(2)});
    // The split keeps its extra slots here; the cases below rely on finding them again.
    EXPECT_EQ(w32(record(0) + kRecordSecondNodeSlot), slot(1));
    EXPECT_EQ(w32(record(0) + kRecordThirdNodeSlot), slot(2));

    struct Case {
        const char* what;
        int8_t n;
        uint8_t c3, c2;
        SlotView main, second, third;
    };
    // A vertex takes 16 bytes.
    auto v = [](uint32_t i) { return kVertices + 16 * i; };
    // The third node takes the first c3 vertices, the second node the next c2, and the main node
    // the rest. For "some of each", 10 with 2 and 3 gives vertices 0 to 1, 2 to 4 and 5 to 9. When
    // nothing is left for the main node, its vertex pointer is 0 but its first index is still c3 +
    // c2, here 7.
    const Case cases[] = {
        {"no shared vertices", 10, 0, 0, {1, node(0), 0, v(0), 10, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {"all shared", 7, 3, 4, {1, node(0), slot(1), 0, 0, 7}, {1, node(1), slot(2), v(3), 4, 3},
         {1, node(2), 0, v(0), 3, 0}},
        {"some of each", 10, 2, 3, {1, node(0), slot(1), v(5), 5, 5}, {1, node(1), slot(2), v(2), 3, 2},
         {1, node(2), 0, v(0), 2, 0}},
        // The third is linked after the second, which is not in the chain.
        {"third only", 6, 2, 0, {1, node(0), 0, v(2), 4, 2}, {1, 0, slot(2), 0, 0, 0}, {1, node(2), 0, v(0), 2, 0}},
    };
    for (const Case& c : cases) {
        split_record(record(0), c.n, c.c3, c.c2);
        // Only the node field is reset by the test, so an owner from the case before can't pass
        // for a new one. The zero counts, pointers and links expected after a case that had set
        // them must come from the call itself.
        for (uint32_t k = 1; k < 3; ++k) w32(slot(k) + kSlotNode, 0);
        call(func_8000D174, {node(0), record(0), node(1), node(2)});
        EXPECT_EQ(slots_handed_out(), 3) << c.what << ": the extra slots are reused";
        EXPECT_EQ(slot_view(slot(0)), c.main) << c.what << ": main";
        EXPECT_EQ(slot_view(slot(1)), c.second) << c.what << ": second";
        EXPECT_EQ(slot_view(slot(2)), c.third) << c.what << ": third";
    }
}

TEST_F(DrawNodes, AttachingFromARecordArray) {
    // Only the record at index 2 is filled in, so the values checked below also show that the
    // index is scaled by the record size.
    split_record(kArray + kRecordSize * 2, 5, 0, 0);
    w8(kArray + kRecordSize * 2 + kRecordFlag, 0x80);
    w8(kArray + kRecordSize * 2 + kRecordFirstVertex, 7);
    init_node(0);
    call(func_800106CC, {node(0), kArray, 0x80260000, 2});
    EXPECT_EQ(slot_view(slot(0)), (SlotView{1, node(0), 0, kVertices, 5, 7}));
    EXPECT_EQ(w32(slot(0) + kSlotDisplayList), 0x80260000u);
    EXPECT_EQ(w8(node(0) + kNodeColourSlot), 0x80);
    EXPECT_EQ(table_count(), 0) << "not registered";

    // The patched attach: the far code makes the slot kind 0 and returns to
    // the caller with s0, ra and sp as they were.
    use_far_doubles();
    // A second node gets its own slot, slot 1, and uses the same array record. Its kind of 0 can
    // then be set against the 1 of the plain attach above.
    init_node(1);
    reset_context();
    reg(regs::S0, 0x12340000);
    arg(0, node(1)), arg(1, kArray), arg(2, 0x80270000), arg(3, 2);
    ASSERT_TRUE(run(func_80010670));
    EXPECT_EQ(w32(node(1) + kNodeDisplayList), 0x80270000u);
    EXPECT_EQ(w32(node(1) + kNodeVertices), kVertices);
    EXPECT_EQ(w32(slot(1) + kSlotDisplayList), 0x80270000u) << "the attach copies the node's list";
    EXPECT_EQ(w32(slot(1) + kSlotKind), 0u);
    EXPECT_EQ(reg(regs::S0), 0x12340000u);
    EXPECT_EQ(reg(regs::SP), kStackTop);
    EXPECT_EQ(reg(regs::RA), kReturnAddress);
}

TEST_F(DrawNodes, TripleBuffersRotateOneTwoZeroAndLeaveTheOthersAlone) {
    const uint32_t baseline = heap_in_use();
    const uint32_t triple = kScratch, mesh_a = kScratch + 0x40, mesh_b = kScratch + 0x50, other = kScratch + 0x60;
    call(func_8000DD18, {triple});
    // Two allocations: one for vertex data and one for commands. Each is cut into three parts, of
    // 1024 and 32 bytes.
    EXPECT_EQ(heap_in_use(), baseline + 2);
    const uint32_t data = w32(triple + kTripleData), commands = w32(triple + kTripleCommands);
    EXPECT_EQ(w16(triple + kTripleInUse), 1);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w32(triple + kTripleDataParts + 4 * i), data + 1024 * i);
        EXPECT_EQ(w32(triple + kTripleCommandParts + 4 * i), commands + 32 * i);
    }
    // Meshes of 2 and 3 vertices with recognisable bytes.
    for (uint32_t i = 0; i < 5; ++i) w32(kVertices + 4 * i, 0xA0000000 + i);
    for (uint32_t i = 0; i < 12; ++i) w32(kVertices + 0x100 + 4 * i, 0xB0000000 + i);
    // A mesh keeps its vertex count and first vertex at the same offsets as a draw record, so the
    // record constants serve for both.
    w8(mesh_a + kRecordVertexCount, 2), w8(mesh_a + kRecordFirstVertex, 4);
    w32(mesh_a + kMeshVertices, kVertices), w32(mesh_a + kMeshGeometry, 0x80280000);
    w8(mesh_b + kRecordVertexCount, 3), w8(mesh_b + kRecordFirstVertex, 1);
    w32(mesh_b + kMeshVertices, kVertices + 0x100), w32(mesh_b + kMeshGeometry, 0x80290000);
    w32(other + kMeshGeometry, 0x802A0000);
    init_node(0);

    const uint32_t meshes[] = {mesh_a, mesh_b, mesh_a};
    // The index moves on before it is used: the first call fills part 1, and part 0 is reached
    // only when the index wraps on the third.
    const uint32_t expected_index[] = {1, 2, 0};
    for (uint32_t call_no = 0; call_no < 3; ++call_no) {
        const uint32_t mesh = meshes[call_no];
        const uint32_t i = expected_index[call_no];
        call(func_8000DE38, {triple, node(0), mesh, other});
        EXPECT_EQ(w16(triple + kTripleIndex), i);
        const uint32_t d = data + 1024 * i, c = commands + 32 * i;
        const uint32_t count = w8(mesh + kRecordVertexCount);
        // Four words for each vertex, compared with the mesh's own array.
        for (uint32_t w = 0; w < 4 * count; ++w) EXPECT_EQ(w32(d + 4 * w), w32(w32(mesh + kMeshVertices) + 4 * w));
        // The part's list holds three commands of 8 bytes: the geometry of `other`, then that of
        // the mesh, then the end. Addresses are stored without the 0x80000000 base, so 0x802A0000
        // becomes 0x002A0000.
        EXPECT_EQ(read_display_list(rdram, c, c + 24),
                  (std::vector<DlCommand>{{0xDE000000, 0x002A0000}, {0xDE000000, w32(mesh + kMeshGeometry) - 0x80000000},
                                          {0xDF000000, 0}}));
        EXPECT_EQ(w32(node(0) + kNodeVertices), d);
        EXPECT_EQ(w32(slot(0) + kSlotVertices), d);
        EXPECT_EQ(w16(slot(0) + kSlotVertexCount), count);
        EXPECT_EQ(w16(slot(0) + kSlotFirstVertex), w8(mesh + kRecordFirstVertex));
        EXPECT_EQ(w32(slot(0) + kSlotDisplayList), c);
    }
    EXPECT_EQ(table_count(), 1) << "registered once";
    EXPECT_EQ(w32(data + 1024 * 2), 0xB0000000u) << "the second call's copy stays";
    // Offset 12 is the second word of the second command, which still names the geometry of
    // mesh_b.
    EXPECT_EQ(w32(commands + 32 * 2 + 12), 0x00290000u);

    call(func_8000DDB4, {triple});
    EXPECT_EQ(heap_in_use(), baseline);
    // The release clears all nine words of the structure. That is what lets the second release
    // below find nothing to free.
    for (uint32_t w = 0; w < 36; w += 4) EXPECT_EQ(w32(triple + w), 0u) << w;
    call(func_8000DDB4, {triple});
    EXPECT_EQ(heap_in_use(), baseline);
}

TEST_F(DrawNodes, VertexWriterAndBufferRelease) {
    const uint32_t v = kScratch;
    // Ones everywhere, so that the zero expected in the second word must have been written.
    for (uint32_t i = 0; i < 4; ++i) w32(v + 4 * i, 0xFFFFFFFF);
    // Each argument is cut to the width of its field: 0x1FFFE is stored as the halfword 0xFFFE,
    // 0xFFFF1234 as 0x1234, and 0x4FF as the byte 0xFF.
    call(func_80010778, {v, 0x1FFFE, 0x8001, 0xFFFF1234}, {0xAAAA5678, 0x101, 0x202, 0x303, 0x4FF});
    EXPECT_EQ(w32(v), 0xFFFE8001u);
    EXPECT_EQ(w32(v + 4), 0u);
    EXPECT_EQ(w32(v + 8), 0x12345678u);
    EXPECT_EQ(w32(v + 12), 0x010203FFu);

    const uint32_t baseline = heap_in_use();
    const uint32_t at = kScratch + 0x40;
    w32(at + 0x0C, uint32_t(call(func_80000898, {32})));
    // One buffer pointer is set and the other is zero, so the release has to cope with a missing
    // buffer.
    w32(at + 0x10, 0);
    call(func_8000FE60, {at});
    EXPECT_EQ(heap_in_use(), baseline);
    EXPECT_EQ(w32(at + 0x0C), 0u);
    // Nothing is checked afterwards; the call only has to run and return.
    call(func_80010770, {});
}

} // namespace
