// The backdrop colour and its commands, and the mesh display-list builder:
// command words, triangle pairing within vertex batches, texture loads and
// the marker mesh.
#include "backdrop_fixture.hpp"

GAME_DECL(800EC0F0);
GAME_DECL(800EC564);
GAME_DECL(800EC73C);
GAME_DECL(800ECA2C);
GAME_DECL(800ED2F8);
GAME_DECL(800ED320);
GAME_DECL(800F03A0);
GAME_DECL(800F0430);
GAME_DECL(800F0468);
GAME_DECL(800F04D8);
GAME_DECL(800F053C);
GAME_DECL_STATIC(7, 800EE880);

namespace {

using namespace backdrop_test;

constexpr uint32_t kCell = 0x80200000; // a scene's cell: unbounded
constexpr uint32_t kList = 0x80210000;
constexpr uint32_t kFiles = 0x80520000;
constexpr uint32_t kVertices = 0x80530000;

// SetUp leaves the cell pointing at kList, and the routines under test append at the address in
// the cell and move it on. A test that checks a second list therefore writes kList back into the
// cell first, or the new commands land behind the old ones.
class BackdropLists : public BackdropTest {
protected:
    void SetUp() override {
        BackdropTest::SetUp();
        w32(kCell, kList);
        w32(kHeaderWord, kModelTable);
    }
    void colour(int16_t r, int16_t g, int16_t b) {
        w16(kColour, uint16_t(r)), w16(kColour + 2, uint16_t(g)), w16(kColour + 4, uint16_t(b));
    }
    // The halfwords are read back as signed, so a channel that dropped below 0 would show as a
    // negative number and not as one near 65535.
    std::array<int16_t, 3> channels() const {
        return {int16_t(w16(kColour)), int16_t(w16(kColour + 2)), int16_t(w16(kColour + 4))};
    }
    // The end of the list is the cell's present value, not an end command, so it works for
    // routines that append commands without closing the list.
    std::vector<DlCommand> list() const { return read_display_list(rdram, kList, w32(kCell)); }
    void place(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
    }
    // The model's meshes with their main file in place at kFiles.
    void meshes(const std::vector<Mesh>& m) {
        // Only the main file is put in memory and its pointer set by hand, which lets a test call
        // a list builder directly without running the model load.
        make_model(0, m, {});
        place(kFiles, rom[500]);
        w32(kMainFile, kFiles);
    }
};

// Each channel is split around 128. From 128 up, env gets FF and prim gets twice the excess: 200
// gives (200 - 128) * 2 = 0x90. Below 128, env gets 00 and prim twice the distance from 127: 64
// gives (127 - 64) * 2 = 0x7E. The last byte of prim is the alpha, or FF when the alpha is 0.
TEST_F(BackdropLists, ColourCommandsFollowTheChannels) {
    const struct {
        int16_t c[3];
        uint32_t alpha;
        uint32_t env, prim; // 0, 0: the two one-cycle commands only
    } cases[] = {
        {{128, 128, 128}, 0, 0, 0},
        {{128, 128, 128}, 200, 0xFFFFFFFF, 0x000000C8},
        {{64, 128, 200}, 200, 0x00FFFFFF, 0x000090C8}, // with an alpha red only brightens
        {{64, 128, 200}, 0, 0x00FFFFFF, 0x7E0090FF},
        {{128, 128, 128}, 0x1FF, 0xFFFFFFFF, 0x000000FF}, // the alpha's low byte
        // Amounts above 127: the doubled byte spills into the next channel.
        {{300, 128, 128}, 0, 0xFFFFFFFF, 0x580000FF},
        {{128, 300, 128}, 0, 0xFFFFFFFF, 0x015800FF},
        {{-5, 128, 128}, 0, 0x00FFFFFF, 0x080000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c[0] << "," << c.c[1] << "," << c.c[2] << " alpha " << c.alpha);
        colour(c.c[0], c.c[1], c.c[2]);
        w32(kCell, kList);
        call(func_800ECA2C, {kCell, c.alpha});
        // An env of 0 can serve as the marker because every row that expects a colour has a
        // nonzero env word.
        if (c.env == 0) {
            EXPECT_EQ(list(), kNeutralColour);
            continue;
        }
        EXPECT_EQ(list(), (std::vector<DlCommand>{{0xE3000A01, 0x00100000},
                                                  {0xFC1596A3, 0xF0FFFE38},
                                                  {0xFB000000, c.env},
                                                  {0xFA000000, c.prim}}));
    }
}

TEST_F(BackdropLists, DeltasTargetsAndFadesMoveTheChannels) {
    colour(128, 128, 128);
    // Sums are held to 0-255: 128 + 300 stops at 255 and 128 - 300 at 0, while a delta of 0 leaves
    // blue alone.
    EXPECT_EQ(call(func_800F0468, {300, uint32_t(-300), 0}), 0);
    EXPECT_EQ(channels(), (std::array<int16_t, 3>{255, 0, 128}));

    // Targets -11, 5, -1 (goals 10, set 5, goal 0) by steps of 4.
    constexpr uint32_t kTargets = 0x80250000;
    // A target of 0 or more is written at once. A negative one is a goal stored as -(goal + 1), so
    // that goal 0 can be told from "set 0": -11 means move toward 10 and -1 toward 0.
    w32(kTargets, uint32_t(-11)), w32(kTargets + 4, 5), w32(kTargets + 8, uint32_t(-1));
    colour(20, 20, 0);
    // Red goes 20, 16, 12 and then 10, not 8, because a step does not pass its goal; the fourth
    // call shows that it stays there. Green is already 5 after the first call.
    for (int16_t red : {16, 12, 10, 10}) {
        call(func_800F03A0, {kTargets, 4});
        EXPECT_EQ(channels(), (std::array<int16_t, 3>{red, 5, 0}));
    }

    // Plain negations: 5 moves toward 4, 0 sets 0, -7 sets 7.
    colour(0, 50, 50);
    // Here the arguments carry the opposite sign: 5 becomes -5, the code for goal 4, so red moves
    // from 0 by one step of 2. The 0 and the -7 become the plain values 0 and 7 and replace the
    // 50s at once.
    call(func_800F0430, {5, 0, uint32_t(-7), 2});
    EXPECT_EQ(channels(), (std::array<int16_t, 3>{2, 0, 7}));
    EXPECT_EQ(U32(ctx.r29), kStackTop);

    // The fade: off at once, neutral at once, or by its step toward 127.
    const struct {
        uint32_t on, step;
        std::array<int16_t, 3> before, after;
    } fades[] = {
        {0, 3, {128, 90, 200}, {0, 0, 0}},
        {1, 0, {0, 90, 200}, {128, 128, 128}},
        {1, 3, {128, 0, 126}, {127, 3, 127}},
        {1, 3, {127, 3, 127}, {127, 6, 127}},
    };
    for (const auto& f : fades) {
        colour(f.before[0], f.before[1], f.before[2]);
        call(func_800F04D8, {f.on, f.step});
        EXPECT_EQ(channels(), f.after) << f.on << " " << f.step;
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the last step releases the 56-byte frame";
        EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    }
}

TEST_F(BackdropLists, FadeEndIsAnEntryOfItsOwn) {
    // The entry starts inside a function whose 56-byte frame is already on the stack, so the test
    // pushes that frame itself and checks that the stack pointer comes back.
    push_frame(56);
    EXPECT_TRUE(run(func_800F053C));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(BackdropLists, FixedListCallsKeepTheirConsoleAddresses) {
    call(func_800ED2F8, {kCell});
    call(func_800ED320, {kCell});
    // These two calls carry the full 0x80 address, unlike the other list calls the tests expect,
    // which hold the physical one. The second call also shows that the commands are appended
    // behind the first.
    EXPECT_EQ(list(), (std::vector<DlCommand>{{0xDE000000, 0x801060B0}, {0xDE000000, 0x80106078}}));
}

// A vertex command holds the count and twice the end index: 8 vertices give 8 << 12 | 16 = 0x8010.
// Triangle bytes are doubled indices, so 3, 4, 5 becomes 06 08 0A. Command 06 carries two
// triangles and 05 a single one left over.
TEST_F(BackdropLists, TrianglesPairWithinTheirVertexBatch) {
    using Tris = std::vector<std::array<uint8_t, 4>>;
    const Tris five{{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 1, 0}, {2, 3, 4, 0}, {5, 6, 7, 0}};
    const uint32_t vtx0 = 0x00530000; // the first vertex, physical
    const struct {
        const char* name;
        Mesh mesh;
        std::vector<DlCommand> want;
    } cases[] = {
        {"one batch",
         {8, five, {{8, 0}}},
         {{0x01008010, vtx0}, {0x06000204, 0x0006080A}, {0x060C0E02, 0x00040608}, {0x050A0C0E, 0}}},
        {"second batch at triangle 3",
         {8, five, {{4, 0}, {3, 3}}},
         {{0x01004008, vtx0},
          {0x06000204, 0x0006080A},
          {0x050C0E02, 0},
          {0x01003006, vtx0 + 64},
          {0x06040608, 0x000A0C0E}}},
        {"flag 1 turns the first vertex", {16, {{4, 9, 12, 1}}, {{16, 0}}}, {{0x01010020, vtx0}, {0x05121808, 0}}},
        {"flag 2 too", {16, {{4, 9, 12, 2}}, {{16, 0}}}, {{0x01010020, vtx0}, {0x05180812, 0}}},
        {"no triangles", {16, {}, {{16, 0}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        meshes({c.mesh});
        w32(kCell, kList);
        call(func_800EC73C, {kCell, kMeshRecords, kVertices});
        EXPECT_EQ(list(), c.want) << describe_display_list(rdram, kList, w32(kCell));
    }
}

// For 32 x 32 at 8 bits, 1024 bytes are 512 units of 16 bits, stored as 511 = 0x1FF. A row is 4
// words of 64 bits, which gives dxt 2048 / 4 = 0x200 and a line field of 4 << 9 = 0x800. The tile
// size holds (32 - 1) * 4 = 0x7C for both sides.
TEST_F(BackdropLists, TextureLoadWordsFollowSizeAndDepth) {
    constexpr uint32_t kTexels = 0x80540008, kPalette = 0x80541000;
    const struct {
        uint16_t flags, w, h;
        uint32_t tlut, load_block, render_tile, tile_size;
    } cases[] = {
        {0x8000, 32, 32, 0x073FC000, 0x071FF200, 0xF5480800, 0x0007C07C},
        {0x0000, 32, 32, 0x0703C000, 0x070FF400, 0xF5400400, 0x0007C07C},
        {0x8000, 4, 8, 0x073FC000, 0x0700F800, 0xF5480200, 0x0000C01C},  // narrower than 8: dxt 2048
        {0x0000, 8, 8, 0x0703C000, 0x0700F800, 0xF5400200, 0x0001C01C},  // narrower than 16: dxt 2048
        {0x0000, 128, 64, 0x0703C000, 0x077FF100, 0xF5401000, 0x001FC0FC}, // 2048 units at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.w << "x" << c.h);
        Mesh m;
        m.texture_flags = c.flags, m.width = c.w, m.height = c.h;
        meshes({m});
        // The four wrap bytes all differ, so a swapped pair would change the expected word. In the
        // order stored they go to bits 8, 4, 18 and 14.
        w8(kMeshRecords + 0x10, 2), w8(kMeshRecords + 0x11, 5), w8(kMeshRecords + 0x12, 1), w8(kMeshRecords + 0x13, 4);
        const uint32_t wrap = 1 << 18 | 4 << 14 | 2 << 8 | 5 << 4;
        w32(kCell, kList);
        call(func_800EC0F0, {kCell, kMeshRecords, kTexels, kPalette});
        EXPECT_EQ(list(), (std::vector<DlCommand>{{0xFD100000, kPalette - 0x80000000},
                                                  {0xE8000000, 0},
                                                  {0xF5000100, 0x07000000},
                                                  {0xE6000000, 0},
                                                  {0xF0000000, c.tlut},
                                                  {0xE7000000, 0},
                                                  {0xFD500000, kTexels - 0x80000000},
                                                  {0xF5500000, 0x07000000 | wrap},
                                                  {0xE6000000, 0},
                                                  {0xF3000000, c.load_block},
                                                  {0xE7000000, 0},
                                                  {c.render_tile, wrap},
                                                  {0xF2000000, c.tile_size}}));
    }
}

TEST_F(BackdropLists, MeshImagesComeFromTheTextureFiles) {
    // Two files of eight images; image 9 is entry 1 of file 1, palette 3 entry
    // 3 of file 0. Files of twelve images and the save data's second palette
    // move the palette one on.
    Mesh m;
    m.texture_flags = 0x0009;
    m.palette = 3;
    meshes({m});
    // Both files hold twelve images, so the same data serves the layout of eight per file and that
    // of twelve.
    const std::vector<std::vector<uint8_t>> images(12, std::vector<uint8_t>(32));
    const uint32_t file0 = 0x80560000, file1 = 0x80561000;
    place(file0, offset_table(images));
    place(file1, offset_table(images));
    w32(kTextureBlocks, file0), w32(kTextureBlocks + 4, file1);
    // An offset table has one word before its entries, and each entry counts from the start of the
    // file. Texels begin 8 bytes into an image, hence the + 8 in the rows below; palettes are used
    // from the entry's start.
    const auto entry = [&](uint32_t file, uint32_t i) { return file + w32(file + 4 + 4 * i); };
    const struct {
        uint8_t per_file_code, second_palette;
        uint32_t texels, palette;
    } cases[] = {
        {0, 0, entry(file1, 1) + 8, entry(file0, 3)},
        {0, 1, entry(file1, 1) + 8, entry(file0, 3)},
        {1, 0, entry(file0, 9) + 8, entry(file0, 3)},
        {1, 1, entry(file0, 9) + 8, entry(file0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.per_file_code) << " " << int(c.second_palette));
        w8(kModelTable + 5, c.per_file_code);
        w8(0x800A4055, c.second_palette);
        w32(kCell, kList);
        call(func_800EC564, {kCell, kMeshRecords});
        const auto dl = list();
        ASSERT_EQ(dl.size(), 13u);
        EXPECT_EQ(dl[0].w1, c.palette - 0x80000000);
        EXPECT_EQ(dl[6].w1, c.texels - 0x80000000);
        EXPECT_EQ(dl[4].w1, 0x0703C000u) << "4-bit: 16 colours";
    }
}

TEST_F(BackdropLists, MarkerVertexTakesImagesAndItemsFromBlockTwo) {
    Mesh m;
    m.texture_flags = 0x0100;
    meshes({m});
    const std::vector<std::vector<uint8_t>> images(8, std::vector<uint8_t>(32));
    const uint32_t file0 = 0x80560000;
    place(file0, offset_table(images));
    w32(kTextureBlocks, file0);
    const uint32_t block2 = 0x80570000;
    w32(kTextureBlocks + 8, block2);
    // Block 3 gets a nonzero value first, so the 0 expected at the end must have been written by
    // the code under test.
    w32(kTextureBlocks + 12, 0x80580000);

    // Without the marker: the mesh as it is (no texture set-up).
    w16(kVertices + 6, 0x1205);
    call(static_7_800EE880, {kCell, kMeshRecords, kVertices});
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(w32(kItemWord), 0u);

    // With it: images 5 and 4 of the texture files, the item list and block 3
    // from block 2, and the record set back afterwards.
    w16(kVertices + 6, 0xD705);
    w32(kCell, kList);
    call(static_7_800EE880, {kCell, kMeshRecords, kVertices});
    const auto dl = list();
    // The 13 commands of a texture load come before the mesh's own two, so the vertex load that
    // was first without the marker is now command 13.
    ASSERT_EQ(dl.size(), 15u) << describe_display_list(rdram, kList, w32(kCell));
    EXPECT_EQ(dl[0].w1, file0 + w32(file0 + 4 + 4 * 4) - 0x80000000) << "palette n - 1";
    EXPECT_EQ(dl[6].w1, file0 + w32(file0 + 4 + 4 * 5) + 8 - 0x80000000) << "image n";
    EXPECT_EQ(dl[13].w0, 0x01004008u);
    EXPECT_EQ(w32(kItemWord), block2 + 0x2590);
    EXPECT_EQ(w32(kMeshRecords + 8), 0x00010000u);
    EXPECT_EQ(w32(kTextureBlocks + 12), 0u);
}

} // namespace
