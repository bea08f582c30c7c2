// The backdrop set-up (node tree, buffers, draw nodes and object entries)
// and the model load: mesh slots, vertices, mesh lists, parts and links, a
// heap without room, the ids past the table, the buffers' capacities and the
// mesh loop's own entry.
#include <gtest/gtest-spi.h>

#include "backdrop_fixture.hpp"
#include "game_code/ovl_a_frames.hpp"

GAME_DECL(800EE63C);
GAME_DECL(800EE820);

namespace {

using namespace backdrop_test;
namespace load_frame = game_code::ovl_a_frames::model_load;

constexpr uint32_t kTemplate0 = kTemplates;
constexpr uint32_t kColourTriple = 0x80106120;

class BackdropModel : public BackdropTest {
protected:
    // Blocks come from the heap, so tests look up where a file went here. Entries stay until a
    // test clears the map, which also makes it a record of which files were loaded at some point.
    std::map<uint32_t, uint32_t> loaded_at; // ROM file -> block

    void SetUp() override {
        BackdropTest::SetUp();
        // The file comes in r5 and the destination in r6. The fake copies the file's bytes at
        // once, so the load can go on to parse them, and it notes the call in order. A file that
        // make_model did not register makes rom.at throw.
        fake(kLoadFile, [this](uint8_t*, zarnet_context* c) {
            const uint32_t file = U32(c->r5), at = U32(c->r6);
            order.push_back(kLoadFile);
            loaded_at[file] = at;
            const auto& bytes = rom.at(file);
            for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
        });
        // Template 0: a list, four vertices, a 32 x 32 image.
        w32(kTemplate0, 0x80107000), w32(kTemplate0 + 4, 0x80107100), w16(kTemplate0 + 8, 4);
        // The image sides are stored as powers of two: 5 stands for 1 << 5 = 32.
        w8(kTemplate0 + 0xD, 5), w8(kTemplate0 + 0xE, 5);
        w8(kColourTriple, 1), w8(kColourTriple + 1, 2), w8(kColourTriple + 2, 3);
        set_up_backdrop();
    }

    int loads() const { return int(std::count(order.begin(), order.end(), uint32_t(kLoadFile))); }
    // A mesh slot is 16 bytes: the mesh record at 0, its copied vertices at 8 and its display list
    // at 0xC.
    uint32_t slot(uint32_t m, uint32_t field) const { return w32(kMeshSlots + 16 * m + field); }
    // The offset is not in the node itself: the word at 0x14 points to a block that holds it as a
    // float at 0x24.
    float depth_offset(uint32_t node) const { return f32(w32(node + 0x14) + 0x24); }
    uint32_t phys(uint32_t a) const { return a - 0x80000000u; }
};

TEST_F(BackdropModel, SetUpBuildsTheNodeTreeAndTheObjectChain) {
    // The fixture has already set the backdrop up once; this call is made for its return value,
    // the address just past the 64 parts.
    EXPECT_EQ(call(func_800EED7C, {kModelNode, kStageNode}), int32_t(kPartsEnd));
    // In a node, word 0 is the parent, word 4 the first child and word 8 the next sibling, so
    // these three lines check the stage, model and first part from both directions.
    EXPECT_EQ(w32(kStageNode + 4), kModelNode);
    EXPECT_EQ(w32(kModelNode), kStageNode);
    EXPECT_EQ(w32(kModelNode + 4), kFirstPart);
    for (uint32_t k = 0; k < 64; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w8(part(k) + 0x18), 0x86) << "hidden, layer 6";
        EXPECT_EQ(w32(part(k)), kModelNode);
        EXPECT_EQ(w32(part(k) + 8), part(k) + 220) << "the last one points past the parts until a load";
        EXPECT_EQ(w32(part(k) + 0x10), kNodeList);
        EXPECT_NEAR(f32(part(k) + 0x1C), 1.0f, 1e-4) << "the game's cosine of 0 with the stand-in constants";
        EXPECT_EQ(f32(part(k) + 0x1C + 48), 0.0f);
    }
    for (uint32_t w : {kRequested, kShown, kLoaded}) EXPECT_EQ(w32(w), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w16(kColour + 2 * i), 128);
    EXPECT_EQ(w32(0x80118EA8), 255u);

    // One sibling chain under the model node: objects 0-63, draw nodes 0-2.
    uint32_t n = object(0);
    std::vector<uint32_t> chain;
    // The limit of 80 ends the walk if a wrong link makes the chain a ring; the size check after
    // it then fails, where the loop would otherwise run on forever.
    while (n != 0 && chain.size() < 80) {
        chain.push_back(n);
        EXPECT_EQ(w32(n), kModelNode);
        n = w32(n + 8);
    }
    // 64 objects and 3 draw nodes make 67, and the last draw node must close the chain with a 0
    // link.
    ASSERT_EQ(chain.size(), 67u);
    EXPECT_EQ(chain[63], object(63));
    EXPECT_EQ((std::vector<uint32_t>(chain.begin() + 64, chain.end())),
              (std::vector<uint32_t>{kDrawNodes, kDrawNodes + 220, kDrawNodes + 440}));
    const float node_offsets[3] = {32767.0f, -32767.0f, 32767.0f};
    const uint8_t node_layers[3] = {0, 0, 6};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f32(w32(kDrawNodes + 220 * i + 0x14) + 0x24), node_offsets[i]);
        EXPECT_EQ(w8(kDrawNodes + 220 * i + 0x18), node_layers[i]);
    }

    // Objects: hidden and free; k & 2 picks the backward quad.
    for (uint32_t k = 0; k < 64; ++k) {
        SCOPED_TRACE(k);
        const uint32_t e = object(k);
        EXPECT_TRUE(w8(e + 0x18) & 0x80);
        EXPECT_EQ(int16_t(w16(e + 0x160)), -1);
        EXPECT_EQ(w32(e + 0x10), kNodeList);
        EXPECT_EQ(f32(w32(e + 0x14) + 0x24), -256.0f);
        // Objects 0 and 1 take the first quad, 2 and 3 the second, 4 and 5 the first again. Each
        // quad has two copies of four 16-byte vertices, hence the 64 bytes per toggle.
        const uint32_t quad = (k & 2) ? 0x801156F8 : 0x80115678;
        for (uint32_t toggle = 0; toggle < 2; ++toggle) {
            // Each object holds two lists of its own, 64 bytes apart; the 40 bytes read are the
            // five commands of 8 bytes.
            EXPECT_EQ(read_display_list(rdram, e + 0xE0 + 64 * toggle, e + 0xE0 + 64 * toggle + 40),
                      (std::vector<DlCommand>{{0xE7000000, 0},
                                              {0xFA000000, 0},
                                              {0x01004008, quad + 64 * toggle},
                                              {0xDE000000, 0x00105F20},
                                              kEndDl}));
        }
    }
    for (uint32_t b : {kVertexBuffer, kMeshLists, kFrameBlock, kObjectBlock}) EXPECT_NE(w32(b), 0u);
}

TEST_F(BackdropModel, SetUpQuadsCopyTheVertexTemplate) {
    // Every template word gets a different value, so a copy that is shifted or cut short shows up.
    // The set-up has to run again because the one in SetUp copied the template before these values
    // were there.
    for (uint32_t i = 0; i < 64; i += 4) w32(0x80105BD0 + i, 0x10203040 + i);
    set_up_backdrop();
    for (uint32_t quad : {0x80115678u, 0x801156B8u, 0x801156F8u, 0x80115738u}) {
        for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(w32(quad + i), 0x10203040 + i) << std::hex << quad;
    }
}

TEST_F(BackdropModel, SetUpWithoutHeapRoomEndsTheGame) {
    // The set holds numbers of the running allocation count, with + 0 as the next one, so + 2
    // fails the third allocation of the set-up.
    failing_allocations = {allocations + 2}; // the frame's display-list block
    reset_context();
    arg(0, kModelNode), arg(1, kStageNode);
    // The program's end is itself reported as a test failure, which this macro catches and
    // requires. It accepts exactly one failure, so a run that came back true would add a second
    // through EXPECT_FALSE and fail the test.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_800EED7C)), "ended the program");
    EXPECT_NE(run_stderr().find("func_800EED7C"), std::string::npos) << run_stderr();
    EXPECT_NE(run_stderr().find("no block of 10240 bytes"), std::string::npos) << run_stderr();
}

TEST_F(BackdropModel, TwoMeshModelFillsSlotsListsAndParts) {
    Mesh plain;
    plain.vertices = 4;
    plain.triangles = {{0, 1, 2, 0}, {1, 2, 3, 0}};
    Mesh textured;
    textured.vertices = 6;
    textured.triangles = {{3, 4, 5, 0}};
    textured.batches = {{6, 0}};
    textured.texture_flags = 0x0000;
    textured.palette = 1;
    // An item begins with its first mesh and its mesh count, so part 0 draws meshes 0 and 1 and
    // part 1 draws mesh 1 again. The third item has the billboard flag 0x8000 and takes its
    // vertices from the template, not from a mesh.
    make_model(3, {plain, textured},
               {{0, 2, 0x0000, 3, 10, 20, 30},
                {1, 1, 0x0800 | 0x0200, 0},
                {0, 1, 0x8000, 0x2000}});
    const uint32_t vertices = w32(kVertexBuffer), lists = w32(kMeshLists), start = half(0);
    w32(kWritePointer, start);

    EXPECT_EQ(call(func_800EE63C, {3}), -1);
    // The texture file is loaded before the main file, and the main file's block is freed before
    // the closing sync. LoadWithoutHeapRoomIsTriedAgain relies on the same order.
    EXPECT_EQ(order, (std::vector<uint32_t>{kSyncBefore, kLoadFile, kLoadFile, kFree, kSyncAfter}));
    EXPECT_EQ(w32(kHeaderWord), kModelTable + 3 * 28);
    EXPECT_EQ(w32(kTextureBlocks), loaded_at[600]);
    for (uint32_t s = 1; s < 8; ++s) EXPECT_EQ(w32(kTextureBlocks + 4 * s), 0u);
    EXPECT_EQ(w32(kMainFile), 0u) << "the main file is only needed while loading";
    EXPECT_EQ(w32(kLoopStop), 1u);

    // Mesh slots and the copied vertices.
    EXPECT_EQ(slot(0, 0), kMeshRecords);
    EXPECT_EQ(slot(1, 0), kMeshRecords + 0x40);
    EXPECT_EQ(slot(0, 8), vertices);
    EXPECT_EQ(slot(1, 8), vertices + 64);
    // The cursor stands behind both meshes: (4 + 6) vertices * 16 bytes = 160.
    EXPECT_EQ(w32(kVertexCursor), vertices + 160);
    EXPECT_EQ(w8(vertices + 5), 5) << "mesh 0's vertex bytes";
    // The vertex data holds its own offsets as bytes, so 67 here proves that mesh 1 was copied
    // from behind the 64 bytes of mesh 0.
    EXPECT_EQ(w8(vertices + 64 + 3), 64 + 3) << "mesh 1's vertex bytes";

    // Mesh lists, each closed.
    EXPECT_EQ(slot(0, 0xC), lists);
    EXPECT_EQ(list_at(lists), (std::vector<DlCommand>{{0x01004008, phys(vertices)}, {0x06000204, 0x00020406}, kEndDl}));
    // Mesh 0's list is a vertex load, one triangle pair and the end, 3 * 8 = 24 bytes, and the
    // next list follows without a gap.
    EXPECT_EQ(slot(1, 0xC), lists + 24);
    const auto textured_list = list_at(lists + 24);
    // 13 texture commands, a vertex load, one triangle and the end make 16.
    ASSERT_EQ(textured_list.size(), 16u);
    EXPECT_EQ(textured_list[6].w1, phys(loaded_at[600] + w32(loaded_at[600] + 4) + 8)) << "image 0";
    EXPECT_EQ(textured_list[0].w1, phys(loaded_at[600] + w32(loaded_at[600] + 8))) << "palette 1";
    EXPECT_EQ(textured_list[13], (DlCommand{0x0100600C, phys(vertices + 64)}));
    EXPECT_EQ(textured_list[14], (DlCommand{0x0506080A, 0}));

    // Parts: two mesh parts and a billboard.
    const uint32_t p0 = part(0), p1 = part(1), p2 = part(2);
    EXPECT_EQ(w32(p0 + 0x10), start);
    std::vector<DlCommand> want{{0xDE000000, kListSetUp}, kCulling};
    want.insert(want.end(), kNeutralColour.begin(), kNeutralColour.end());
    want.push_back({0xDE000000, phys(lists)});
    want.push_back({0xDE000000, phys(lists + 24)});
    want.push_back(kEndDl);
    EXPECT_EQ(list_at(start), want);
    EXPECT_EQ(w32(p0 + 0x0C), vertices);
    // This byte is the vertex count of the part's first mesh: 4 here, 6 for part 1, and the
    // template's 4 for the billboard.
    EXPECT_EQ(w8(p0 + 0x1B), 4);
    // The item's depth value 3 is scaled by 1024, which gives 3072.
    EXPECT_EQ(depth_offset(p0), 3072.0f);
    EXPECT_EQ(f32(p0 + 0x1C + 48), 10.0f);
    EXPECT_EQ(f32(p0 + 0x1C + 52), 20.0f);
    EXPECT_EQ(f32(p0 + 0x1C + 56), 30.0f);

    // The part lists share the frame's buffer back to back, so part 1's list starts right after
    // the end command of part 0's.
    EXPECT_EQ(w32(p1 + 0x10), start + 8 * uint32_t(want.size()));
    std::vector<DlCommand> far{{0xDE000000, kListSetUp}};
    far.insert(far.end(), kNeutralColour.begin(), kNeutralColour.end());
    far.push_back({0xDE000000, phys(lists + 24)});
    far.push_back(kEndDl);
    EXPECT_EQ(list_at(w32(p1 + 0x10)), far) << "no back-face culling";
    EXPECT_EQ(depth_offset(p1), 20000.0f);
    EXPECT_EQ(w8(p1 + 0x1B), 6);

    EXPECT_EQ(w32(kBillboardCount), 1u);
    // The record points back at the item it came from: the third one, 2 * 16 = 32 bytes into the
    // item list.
    EXPECT_EQ(w32(kRecords), kItems + 32);
    EXPECT_EQ(w32(kRecords + 4), p2);
    EXPECT_EQ(w32(kRecords + 8), kTemplate0);
    EXPECT_EQ(int16_t(w16(kRecords + 0x10)), -1) << "trigger-controlled";
    EXPECT_EQ(w32(p2 + 0x0C), 0x80107100u);
    EXPECT_EQ(w8(p2 + 0x1B), 4);
    EXPECT_EQ(depth_offset(p2), 0.0f);
    EXPECT_EQ(list_at(w32(p2 + 0x10)), (std::vector<DlCommand>{{0xDE000000, 0x00105E60},
                                                              {0xFB000000, 0x01020300},
                                                              {0xDE000000, 0x00106078},
                                                              kEndDl}));

    // Shown parts linked flat under the model node; the rest hidden.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(w8(part(k) + 0x18) & 0x80, 0) << k;
        EXPECT_EQ(w32(part(k)), kModelNode);
        EXPECT_EQ(w32(part(k) + 4), 0u);
    }
    EXPECT_EQ(w32(p0 + 8), p1);
    EXPECT_EQ(w32(p1 + 8), p2);
    // The set-up had linked part 2 to part 3; the load must cut the chain after the last part it
    // shows, or the walk would go on into unused parts.
    EXPECT_EQ(w32(p2 + 8), 0u);
    for (uint32_t k = 3; k < 64; ++k) EXPECT_TRUE(w8(part(k) + 0x18) & 0x80) << k;
}

TEST_F(BackdropModel, LoadWithoutHeapRoomIsTriedAgain) {
    make_model(2, {Mesh{}}, {{0, 1}}, 500, 600, 2);
    w32(kWritePointer, half(0));
    const struct {
        int fail; // allocation of this load to fail, -1 none
        // 0 means that the load is not finished and has to be called again; -1 means that it is
        // done.
        int32_t result;
        int loads;
        bool second_file, main_file_seen;
    } steps[] = {
        {1, 0, 1, false, false}, // the second texture file
        {1, 0, 1, true, false},  // the main file
        {-1, -1, 1, true, true}, // what is still missing
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "failing " << s.fail);
        failing_allocations.clear();
        if (s.fail >= 0) failing_allocations.insert(allocations + s.fail);
        order.clear();
        EXPECT_EQ(call(func_800EE63C, {2}), s.result);
        EXPECT_EQ(loads(), s.loads);
        EXPECT_NE(w32(kTextureBlocks), 0u) << "a loaded file stays";
        EXPECT_EQ(w32(kTextureBlocks + 4) != 0, s.second_file);
        EXPECT_EQ(loaded_at.count(500) != 0, s.main_file_seen);
        // The closing sync belongs to the finished load only; a call that gives up for want of
        // room returns without it.
        EXPECT_EQ(std::count(order.begin(), order.end(), uint32_t(kSyncAfter)), s.result == -1 ? 1 : 0);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
    EXPECT_EQ(w32(kMainFile), 0u);
}

TEST_F(BackdropModel, IdsElevenAndTwelve) {
    make_model(11, {}, {});
    w32(kHeaderWord, 0x12345678), w32(kItemWord, 0x9ABCDEF0);
    // Id 12 goes first, while both words still hold the marks written above; the call with id 11
    // overwrites them.
    EXPECT_EQ(call(func_800EE63C, {12}), -1);
    EXPECT_EQ(w32(kHeaderWord), 0x12345678u) << "no header past the table";
    EXPECT_EQ(w32(kItemWord), 0x9ABCDEF0u);
    EXPECT_EQ(call(func_800EE63C, {11}), -1);
    EXPECT_EQ(w32(kHeaderWord), kModelTable + 11 * 28) << "id 11 selects its header";
    EXPECT_EQ(w32(kItemWord), kItems);
    EXPECT_TRUE(order.empty()) << "neither loads anything";
}

TEST_F(BackdropModel, EmptyItemListHidesEveryPart) {
    make_model(1, {Mesh{}}, {});
    w32(kWritePointer, half(0));
    // The set-up leaves the parts hidden, so they are shown first; otherwise the check below would
    // pass even if the load did not touch them.
    for (uint32_t k = 0; k < 64; ++k) w8(part(k) + 0x18, 6);
    EXPECT_EQ(call(func_800EE63C, {1}), -1);
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(w8(part(k) + 0x18), 0x86) << k;
    EXPECT_EQ(w32(kMainFile), 0u);
    EXPECT_EQ(w32(kBillboardCount), 0u);
}

TEST_F(BackdropModel, OversizedModelStopsAtEveryCapacity) {
    Mesh tiny;
    tiny.vertices = 1;
    tiny.triangles = {{0, 0, 0, 0}};
    tiny.batches = {{1, 0}};
    Mesh big = tiny;
    big.vertices = 300;
    // The 250 triangles added to the one copied from tiny make 251: 125 pairs and a single. With
    // the vertex load and the end that is 128 commands or 1024 bytes, so four such lists fill the
    // 0x1000 bytes and the fifth finds no room.
    Mesh long_list = tiny;
    long_list.vertices = 8;
    long_list.batches = {{8, 0}};
    for (int i = 0; i < 250; ++i) long_list.triangles.push_back({uint8_t(i % 6), 6, 7, 0});
    const auto items = [](size_t n, uint16_t flags) { return std::vector<ItemSpec>(n, ItemSpec{0, 1, flags}); };

    const struct {
        const char* name;
        std::vector<Mesh> meshes;
        std::vector<ItemSpec> items;
        uint8_t texture_files;
        int meshes_added; // mesh slots with a list of their own
        uint32_t parts_shown, billboards;
    } cases[] = {
        {"nine texture files", {tiny}, items(1, 0), 9, 1, 1, 0},
        {"33 meshes", std::vector<Mesh>(33, tiny), items(1, 0), 1, 32, 1, 0},
        {"600 vertices", {big, big}, items(1, 0), 1, 1, 1, 0},
        {"five long mesh lists", std::vector<Mesh>(5, long_list), items(1, 0), 1, 4, 1, 0},
        {"70 parts", {tiny}, items(70, 0), 1, 1, 64, 0},
        {"50 billboards", {tiny}, items(50, 0x8000), 1, 1, 48, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_up_backdrop();
        // Clearing the map keeps the check for file 608 to this case; 608 is the ninth file
        // counted from 600, the one past the limit.
        loaded_at.clear();
        rom.clear();
        // The parts are not a heap block with a guard of its own, so 16 guard words are laid by
        // hand behind the last one.
        for (uint32_t i = 0; i < 16; ++i) w32(kPartsEnd + 4 * i, kGuard);
        const uint32_t frame_block = w32(kFrameBlock);
        make_model(4, c.meshes, c.items, 500, 600, c.texture_files);
        w32(kWritePointer, half(0));
        EXPECT_EQ(call(func_800EE63C, {4}), -1);

        // Nothing past any buffer.
        EXPECT_TRUE(guard_intact(w32(kVertexBuffer), 0x2000));
        EXPECT_TRUE(guard_intact(w32(kMeshLists), 0x1000));
        EXPECT_TRUE(guard_intact(w32(kFrameBlock), 0x2800));
        EXPECT_EQ(w32(kFrameBlock), frame_block) << "the mesh slots end before the frame's words";
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w32(kPartsEnd + 4 * i), kGuard);
        EXPECT_EQ(w32(kBillboardCount), c.billboards);
        EXPECT_EQ(w32(kMainFile), 0u);
        EXPECT_EQ(loaded_at.count(608), 0u) << "eight texture files at most";

        // Meshes that did not fit call one empty list.
        for (int m = 0; m < int(std::min<size_t>(c.meshes.size(), 32)); ++m) {
            const auto list = list_at(slot(uint32_t(m), 0xC));
            EXPECT_EQ(list.size() == 1, m >= c.meshes_added) << "mesh " << m;
            EXPECT_EQ(list.back(), kEndDl) << "mesh " << m;
        }
        EXPECT_LE(w32(kVertexCursor), w32(kVertexBuffer) + 0x2000);
        EXPECT_LE(w32(kMeshCursor), w32(kMeshLists) + 0x1000);

        uint32_t shown = 0;
        for (uint32_t k = 0; k < 64; ++k) shown += (w8(part(k) + 0x18) & 0x80) == 0;
        EXPECT_EQ(shown, c.parts_shown);
        // With 64 parts shown, the last one must lose the link past the table that the set-up gave
        // it.
        if (c.parts_shown == 64) EXPECT_EQ(w32(part(63) + 8), 0u);
    }
}

TEST_F(BackdropModel, MeshLoopEntryFinishesTheLoad) {
    Mesh second;
    second.vertices = 6;
    second.triangles = {{3, 4, 5, 1}, {0, 1, 2, 0}};
    second.batches = {{6, 0}};
    make_model(5, {Mesh{}, second}, {{0, 2, 0, 0, 1, 2, 3}, {1, 1}});
    w32(kWritePointer, half(0));
    // What a full load leaves, region by region.
    const std::vector<std::pair<uint32_t, uint32_t>> regions{
        {kMeshSlots, 32},       {w32(kVertexBuffer), 160}, {w32(kMeshLists), 64}, {kFirstPart, 2 * 220},
        {half(0), 128},         {kWritePointer, 4},        {kVertexCursor, 4},     {kMeshCursor, 4},
        {kBillboardCount, 4},   {kMainFile, 4},
    };
    const auto snapshot = [&] {
        std::vector<uint8_t> out;
        for (const auto& [at, n] : regions) {
            for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        }
        return out;
    };
    // Taken after the model is made and before the load, so writing it back undoes what the load
    // did in these regions.
    const auto before = snapshot();
    EXPECT_EQ(call(func_800EE63C, {5}), -1);
    const auto full = snapshot();
    const Registers full_regs = Registers::of(ctx);

    // Back to the loop head at mesh 1, as the load leaves it: mesh 0 added,
    // the main file still in its block, the parts untouched.
    size_t i = 0;
    for (const auto& [at, n] : regions) {
        for (uint32_t j = 0; j < n; ++j, ++i) w8(at + j, before[i]);
    }
    for (uint32_t j = 0; j < 16; ++j) w8(kMeshSlots + j, full[j]);                 // slot 0
    for (uint32_t j = 0; j < 64; ++j) w8(w32(kVertexBuffer) + j, full[32 + j]);     // its vertices
    for (uint32_t j = 0; j < 24; ++j) w8(w32(kMeshLists) + j, full[32 + 160 + j]);  // its list
    // The cursors stand behind mesh 0: 4 vertices * 16 = 64 bytes and 3 commands * 8 = 24. Both
    // are worked out from slot 0, which therefore has to be restored first.
    w32(kVertexCursor, slot(0, 8) + 64);
    w32(kMeshCursor, slot(0, 0xC) + 24);
    // The full load ended by clearing this word, and the restored snapshot holds no pointer
    // either, yet the loop still reads mesh 1 from the main file.
    w32(kMainFile, loaded_at.at(500));
    w32(kHeaderWord, kModelTable + 5 * 28);
    order.clear();

    reset_context();
    // The entry lies inside the load function, so the test builds the frame that its start would
    // have made, with the saved registers and the return address the exit will read back.
    push_frame(load_frame::kSize);
    frame_word(load_frame::kS0, 0), frame_word(load_frame::kS0 + 4, 0);
    frame_word(load_frame::kRa, kReturnAddress);
    // The loop keeps the mesh index in r16 and the model's header in r17.
    reg(16, 1), reg(17, kModelTable + 5 * 28);
    // With r31 cleared, the right return address at the end can only have come from the frame.
    ctx.r31 = 0;
    ASSERT_TRUE(run(func_800EE820));
    const auto again = snapshot();
    size_t at = 0;
    for (const auto& [start, n] : regions) {
        for (uint32_t j = 0; j < n; ++j, ++at) {
            EXPECT_EQ(again[at], full[at]) << std::hex << "byte at 0x" << start + j;
        }
    }
    // No file is loaded on this path: only the freeing of the main file and the closing sync
    // remain.
    EXPECT_EQ(order, (std::vector<uint32_t>{kFree, kSyncAfter}));
    const Registers entry_regs = Registers::of(ctx);
    // The result, the two saved registers, the stack pointer and the return address must match
    // those of the full load, so a caller cannot tell the two ways in apart.
    for (int r : {2, 16, 17, 29, 31}) EXPECT_EQ(entry_regs.r[r], full_regs.r[r]) << "r" << r;
}

} // namespace
