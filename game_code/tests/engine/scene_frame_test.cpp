// A whole scene through the frame thread: model files on a fake cartridge
// become draw nodes, the camera sets the scene matrix, the hierarchy walk and
// the per-frame update run through doubles of the far code, the lighting pass
// lights the lit model, and the frame thread (on the runtime's threads) turns
// the result into frame chunks, whose display-list words are checked.
#include <mutex>

#include "scene_kit.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"

GAME_DECL(80001B0C);
GAME_DECL(8000186C);
GAME_DECL(80001DA4);
GAME_DECL(80002568);
GAME_DECL(800025D8);
GAME_DECL(80002700);
GAME_DECL(800032EC);
GAME_DECL(80034340);
GAME_DECL(8000C124);
GAME_DECL(8000C1AC);
GAME_DECL(8000DF88);
GAME_DECL(80010190);
GAME_DECL(80010670);

namespace {

using namespace game_test;
using game_code::float_to_bits;

constexpr uint32_t kRecord0 = 0x80100000, kRecord1 = 0x80104000;
constexpr uint32_t kView = 0x80108000, kSegmentOne = 0x80108100;
constexpr uint32_t kLight = 0x80108200;
constexpr uint32_t kParts = 0x80108300, kPartFiles = 0x80108400, kPartTextures = 0x80108410;

constexpr uint32_t kLitModel = 400, kPlainModel = 401, kBackdropModel = 402;

uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }

class SceneFrame : public SceneTest {
protected:
    struct Chunk {
        uint32_t record, flags, text;
        std::vector<DlCommand> list;
    };
    std::mutex mutex;
    std::vector<Chunk> chunks;
    zarnet_context test{};

    void SetUp() override {
        SceneTest::SetUp();
        RomFiles files;
        ModelFile lit = simple_model(4, 2);
        lit.flag = true;
        files.stored(kLitModel, lit.bytes());
        files.stored(kPlainModel, simple_model(3, 1).bytes());
        files.packed(kBackdropModel, simple_model(5, 3).bytes());
        load_rom_files(files);
        use_far_doubles();
        f64(kCentreScale, 1.0);
        f64(kDepthScale, 1.0);
        f64(kCullLimit, 1.0);
        f64(kIntensityLimit, 255.0);
        w8(kGroupRemap, 0);
        w32(kSegmentOneBlock, kSegmentOne);
        w32(kFrameRecords, kRecord0);
        w32(kFrameRecords + 4, kRecord1);
        for (uint32_t record : {kRecord0, kRecord1}) {
            w16(record + kRecordMessageType, kClientChunkDone);
            w32(record + kRecordReplyQueue, kFrameClientQueue);
            w32(record + kRecordReplyMessage, record + kRecordMessageType);
        }
        velmoor::threads::set_function_lookup(get_function);
        load_section(game_code::Section::main_1050);
        fake(0x80000614, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t task = U32(c->r4);
            const uint32_t record = zarnet_mem::read_u32(r, guest(task + 0x40));
            const uint32_t size = zarnet_mem::read_u32(r, guest(task + 0x44));
            std::lock_guard lock(mutex);
            chunks.push_back({record, zarnet_mem::read_u32(r, guest(task + 8)),
                              zarnet_mem::read_u32(r, guest(task + 0x20)), read_display_list(r, record, record + size)});
        });
        zarnet_init_context(&test);
        test.r29 = guest(0x807F0000);
    }

    void os(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0) {
        test.r4 = guest(a0);
        test.r5 = guest(a1);
        test.r6 = guest(a2);
        f(rdram, &test);
    }
    // What the boot routine does for the frame thread.
    void start_frame_thread() {
        os(osCreateMesgQueue_zarnet, kFrameClientQueue, kFrameClientMessages, 16);
        os(osCreateMesgQueue_zarnet, kRequestQueue, kRequestMessages, 1);
        os(osCreateMesgQueue_zarnet, kReplyQueue, kReplyMessages, 1);
        w32(U32(test.r29) + 16, kFrameThreadStack);
        w32(U32(test.r29) + 20, 70);
        test.r7 = 0;
        os(osCreateThread_zarnet, kFrameThread, 3, 0x800033D4);
        os(osStartThread_zarnet, kFrameThread);
    }

    // Node k at (x, y, z) with model `file` and the given links.
    void model_node(uint32_t k, uint32_t file, float x, float y, float z, uint32_t parent, uint32_t child) {
        call(func_8000C124, {node(k), record(k), 0, float_to_bits(x)}, {float_to_bits(y), float_to_bits(z)});
        call(func_8000C1AC, {node(k), record(k), 0, file}, {parent, child, 0});
    }
    uint32_t first_slot(uint32_t k) const { return w32(node(k) + kNodeFirstSlot); }

    // The commands the frame thread and the far code's material step write
    // for the slot of node k in frame record `index`.
    std::vector<DlCommand> drawn(uint32_t k, uint32_t index) const {
        const uint32_t s = first_slot(k);
        std::vector<DlCommand> out = {{0xDC38000E, phys(s + kSlotMatrices)}, {0xDB0C0000, 0x00010000}};
        const uint32_t vertices = w32(s + kSlotVertices);
        if (vertices != 0) {
            const uint32_t count = w16(s + kSlotVertexCount) & 0xFF, first = w16(s + kSlotFirstVertex);
            out.push_back({0x01000000u | count << 12 | ((first + count) & 0x7F) << 1, phys(vertices)});
        }
        const uint32_t colour = 16 * index + 4 * (w8(node(k) + kNodeColourSlot) & 0x0F);
        out.push_back({0xFA000000, w32(kPrimitiveColours + colour)});
        out.push_back({0xFB000000, w32(kEnvironmentColours + colour)});
        out.push_back({0xDE000000, w32(s + kSlotDisplayList) - 0x80000000u});
        return out;
    }
};

TEST_F(SceneFrame, ModelsCameraUpdateAndLightingBecomeFrameChunks) {
    call(func_80001B0C, {});
    // Camera at z = 500 looking at the origin.
    call(func_8000DF88, {kView, float_to_bits(0), float_to_bits(0), float_to_bits(500)}, {0, 0, 0});
    // A lit model with a plain child 50 to the right, a model behind the
    // camera, and a backdrop model attached through the far code (kind 0).
    model_node(0, kLitModel, 0, 0, 0, 0, node(1));
    model_node(1, kPlainModel, 50, 0, 0, node(0), 0);
    model_node(2, kPlainModel, 0, 0, 2000, 0, 0);
    w16(kPartFiles, kBackdropModel);
    w16(kPartTextures, 0);
    const uint32_t model_list = uint32_t(call(func_80010190, {kParts, kPartFiles, kPartTextures, 1}));
    call(func_8000C124, {node(3), kScratch, 0, 0}, {0, 0});
    call(func_80010670, {node(3), kParts, model_list, 0});
    call(func_8000186C, {node(3)});
    ASSERT_EQ(table_count(), 4);
    EXPECT_EQ(w32(first_slot(3) + kSlotKind), 0u);

    for (uint32_t root : {0u, 2u, 3u}) call(func_80002568, {node(root)});
    EXPECT_EQ(matrix(node(1) + kNodeComposed), translation(50, 0, 0)) << "under its parent at the origin";
    call(func_800025D8, {});
    call(func_80002700, {1});
    f32(kLight, 0), f32(kLight + 4, 0), f32(kLight + 8, 100);
    call(func_80001DA4, {node(0), kLight, 100, 40});
    const uint32_t lit_vertices = w32(first_slot(0) + kSlotVertices);
    EXPECT_EQ(w8(lit_vertices + kVertexIntensity), 40) << "a zero normal: ambient only";
    EXPECT_NE(w8(lit_vertices + 16 + kVertexIntensity), 0xFF);
    EXPECT_EQ(w8(w32(first_slot(1) + kSlotVertices) + kVertexIntensity), 0xFF) << "not lit";

    velmoor::threads::GameThreadScope scope(8, 6);
    start_frame_thread();
    test.r4 = guest(kView);
    func_800032EC(rdram, &test);

    // The backdrop (group 0, kind 0) first, then the perspective models in
    // depth order; the model behind the camera is culled.
    const std::vector<uint32_t> expected_order = {first_slot(3),
                                                  f32(first_slot(0) + kSlotDepthKey) >= f32(first_slot(1) + kSlotDepthKey)
                                                      ? first_slot(0)
                                                      : first_slot(1),
                                                  f32(first_slot(0) + kSlotDepthKey) >= f32(first_slot(1) + kSlotDepthKey)
                                                      ? first_slot(1)
                                                      : first_slot(0)};
    EXPECT_EQ(draw_list(), expected_order);
    std::vector<Chunk> got;
    {
        std::lock_guard lock(mutex);
        got = chunks;
    }
    ASSERT_EQ(got.size(), 2u) << "one chunk per kind";
    EXPECT_EQ(got[0].record, kRecord0);
    EXPECT_EQ(got[0].flags, kChunkInner);
    EXPECT_EQ(got[0].text, 0x8003A350u) << "kind 0's microcode";
    EXPECT_EQ(got[1].record, kRecord1);
    EXPECT_EQ(got[1].flags, kChunkLast);
    EXPECT_EQ(got[1].text, 0x8003B6F0u);

    // After the openings (74 commands with the screen clear, 9 without): the
    // slots, then the close.
    const std::vector<DlCommand> close = {{0xE9000000, 0}, {0xDF000000, 0}};
    std::vector<DlCommand> backdrop = drawn(3, 0);
    backdrop.insert(backdrop.end(), close.begin(), close.end());
    ASSERT_GE(got[0].list.size(), 74u);
    EXPECT_EQ(got[0].list[2], (DlCommand{0xDB0E0000, w16(kView + kViewPerspective)}));
    EXPECT_EQ(std::vector<DlCommand>(got[0].list.begin() + 74, got[0].list.end()), backdrop);
    EXPECT_EQ(backdrop[2], (DlCommand{0xFA000000, 0x000000FE})) << "colour slot 0 of the reset tables";
    EXPECT_EQ(backdrop[4].w1, model_list - 0x80000000u) << "the node's list: the model list";

    std::vector<DlCommand> models;
    for (uint32_t s : {expected_order[1], expected_order[2]}) {
        const auto d = drawn(s == first_slot(0) ? 0 : 1, 1);
        models.insert(models.end(), d.begin(), d.end());
    }
    models.insert(models.end(), close.begin(), close.end());
    ASSERT_GE(got[1].list.size(), 9u);
    EXPECT_EQ(std::vector<DlCommand>(got[1].list.begin() + 9, got[1].list.end()), models);

    // The drawn slots carry their nodes' view matrices in set 0.
    for (uint32_t k : {0u, 1u, 3u}) {
        call(func_80034340, {node(k) + kNodeView, kScratch + 0x100});
        EXPECT_EQ(words(first_slot(k) + kSlotMatrices), words(kScratch + 0x100)) << "node " << k;
    }
}

} // namespace
