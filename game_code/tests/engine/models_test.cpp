// Model files into console vertices and geometry lists; draw pools; draw
// records and mesh records loaded from model files on a fake cartridge, their
// material lists and releases; whole models with their model display list;
// and what happens when the heap or a pool has no room.
#include <gtest/gtest-spi.h>

#include <set>

#include "scene_kit.hpp"

// Feeds small hand-made models to the game's model functions and compares the vertices, display
// lists and record fields they write with expected bytes and commands. The base fixture calls the
// converters, pools and block functions directly and can make chosen allocations fail. The derived
// one adds four numbered files, so that a load runs from the file number to the finished record.
// Most load tests follow the same path: clear the record, set its pool and first vertex, load,
// check, release, and compare the count of heap blocks with the one before.
GAME_DECL(80000A00);
GAME_DECL(8000BA30);
GAME_DECL(8000BA54);
GAME_DECL(8000BBD0);
GAME_DECL(8000BD4C);
GAME_DECL(8000BEB8);
GAME_DECL(8000BF3C);
GAME_DECL(8000C0D8);
GAME_DECL(8000D488);
GAME_DECL(8000D584);
GAME_DECL(8000F0F4);
GAME_DECL(8000FEB0);
GAME_DECL(80010190);
GAME_DECL(800103F8);
GAME_DECL(800108E8);
GAME_DECL(80010978);
GAME_DECL(80010984);
GAME_DECL(800109CC);
GAME_DECL(80010A34);

namespace {

using namespace game_test;

using Commands = std::vector<DlCommand>;

// Hand-written model bytes go into the game's own model buffer, the place a file load fills as
// well.
constexpr uint32_t kFile = kModelBuffer;
// Work areas 0x1000 bytes apart. Tests also write lists at offsets 0x100 and 0x400 from the first,
// which must stay below the pool that follows it.
constexpr uint32_t kList = 0x80230000;
constexpr uint32_t kPool = 0x80231000;
constexpr uint32_t kArray = 0x80232000;

// Display lists carry physical addresses: 0x80230000 is written as 0x00230000. The argument must
// be at or above 0x80000000, or the subtraction wraps.
uint32_t phys(uint32_t a) { return a - 0x80000000u; }

class Models : public SceneTest {
protected:
    // Heap allocations asked (sizes) and, for sizes in `fail`, answered 0.
    std::vector<uint32_t> heap_asks;
    // Keyed by size and not by order: while a size is in the set, each request for it gets 0,
    // including requests made for another purpose.
    std::set<uint32_t> fail;

    // Stands in front of the real allocator and passes on what it does not refuse, so block counts
    // and releases stay true. The size is noted before the refusal, so failed requests are listed
    // too.
    void watch_heap() {
        fake(0x80000898, [this](uint8_t* r, zarnet_context* c) {
            heap_asks.push_back(U32(c->r4));
            if (fail.count(U32(c->r4)) != 0) {
                c->r2 = 0;
                return;
            }
            func_80000898(r, c);
        });
    }

    void put_bytes(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
    }
    // Clearing a record keeps its pool word, so the pool has to be written on each load, 0
    // included, or the record would go on drawing from the pool of the load before.
    void load(uint32_t rec, uint32_t file, uint32_t pool = 0, int8_t first = 0) {
        call(func_8000C0D8, {rec});
        w32(rec + kRecordPool, pool);
        w8(rec + kRecordFirstVertex, uint8_t(first));
        call(func_8000BF3C, {rec, file});
    }
    Commands list_at(uint32_t at, size_t n) const { return read_display_list(rdram, at, at + 8 * uint32_t(n)); }
    // Console vertex i of `array` as its 16 bytes.
    std::vector<uint8_t> vertex(uint32_t array, uint32_t i) const {
        std::vector<uint8_t> out;
        for (uint32_t b = 0; b < 16; ++b) out.push_back(w8(array + 16 * i + b));
        return out;
    }
    // The fixed frame of a geometry list. The first command clears both culling bits (0x600), the
    // second turns on back-face culling (0x400), then come the triangles, a pipe sync and the end.
    // That makes four commands besides the triangles.
    static Commands geometry(std::initializer_list<DlCommand> triangles) {
        Commands out = {{0xD9FFF9FF, 0}, {0xD9FFFFFF, 0x400}};
        out.insert(out.end(), triangles);
        out.push_back({0xE7000000, 0});
        out.push_back({0xDF000000, 0});
        return out;
    }
};

// ---- vertices and geometry lists --------------------------------------------------------

TEST_F(Models, FileVerticesBecomeConsoleVertices) {
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        std::array<uint8_t, 8> in;
        std::vector<uint8_t> out;
    };
    // A file has an 8-byte header and 8 bytes per vertex. The low bits of header byte 0 plus one
    // are the scale and bytes 4 to 6 are offsets in steps of 16: x = 4 x (10 - 16) = -24 = 0xFFE8.
    // A texture coordinate is shifted left by 5 with 8 added; nibble 2 of 0x21 adds 32 first,
    // which gives 0x0408. Bit 0x80 selects 16-bit coordinates: 0x0102 becomes 0x2048, the 0x77 and
    // the byte 0xAA are ignored, and the colour is a fixed 0x7F.
    const Case cases[] = {
        {"texture offsets 0x21", {0x00, 1, 0, 0, 0, 0, 0, 0x21}, {0, 0, 0, 0, 0, 0x11, 0x22, 0x33},
         {0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x08, 0x02, 0x08, 0x11, 0x22, 0x33, 0xFF}},
        {"scale 4, x offset -16", {0x03, 1, 0, 0, 0xFF, 0, 0, 0}, {10, 0, 0, 0, 0, 0, 0, 0},
         {0xFF, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0x08, 0, 0, 0, 0xFF}},
        {"y and z offsets and negative bytes", {0x01, 1, 0, 0, 0, 0xFE, 0x01, 0}, {0, 0xFD, 0x80, 0x07, 0x09, 0, 0, 0},
         // y = 2 x (-32 - 3) = -70, z = 2 x (16 - 128) = -224; s = 7 << 5 | 8, t = 9 << 5 | 8
         {0, 0, 0xFF, 0xBA, 0xFF, 0x20, 0, 0, 0x00, 0xE8, 0x01, 0x28, 0, 0, 0, 0xFF}},
        {"16-bit texture coordinates", {0x80, 1, 0, 0, 0, 0, 0, 0x77}, {1, 2, 3, 0xAA, 0x01, 0x02, 0xFF, 0xFF},
         {0, 1, 0, 2, 0, 3, 0, 0, 0x20, 0x48, 0xFF, 0xE8, 0x7F, 0x7F, 0x7F, 0xFF}},
    };
    const uint32_t array = kScratch;
    for (const Case& c : cases) {
        std::vector<uint8_t> file = c.header;
        file.insert(file.end(), c.in.begin(), c.in.end());
        put_bytes(kFile, file);
        // Room for two vertices is filled, so a write past the single one in the file shows up at
        // byte 16.
        for (uint32_t b = 0; b < 32; ++b) w8(array + b, 0xAA);
        call(func_8000BD4C, {array, kFile});
        EXPECT_EQ(vertex(array, 0), c.out) << c.what;
        EXPECT_EQ(w8(array + 16), 0xAA) << c.what << ": one vertex only";
    }

    // No vertices: the array is not touched.
    put_bytes(kFile, {0x00, 0x80, 1, 0, 0, 0, 0, 0});
    // Header byte 1 was 0x80. Its top bit is a flag and not part of the count, so the file has no
    // vertices and the fill byte must survive.
    w8(array, 0xAA);
    call(func_8000BD4C, {array, kFile});
    EXPECT_EQ(w8(array), 0xAA);
}

TEST_F(Models, GeometryListsPairTrianglesAndEndWithTheOddOne) {
    struct Case {
        uint8_t triangles, vertices;
        Commands expected;
    };
    // Triangles (1, 2, 3), (4, 5, 6), (0, 1, 127).
    const Case cases[] = {
        {1, 2, geometry({{0x05020406, 0}})},
        {2, 2, geometry({{0x06020406, 0x00080A0C}})},
        {3, 2, geometry({{0x06020406, 0x00080A0C}, {0x050002FE, 0}})},
        // No vertices: the triangles follow the header at once.
        {1, 0, geometry({{0x05020406, 0}})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = {0, c.vertices, c.triangles, 0, 0, 0, 0, 0};
        // The triangle bytes start after 8 bytes per vertex, so the converter has to find them
        // through the vertex count; the vertex bytes themselves do not matter here and stay zero.
        file.resize(8 + 8 * c.vertices, 0);
        for (uint8_t b : {1, 2, 3, 4, 5, 6, 0, 1, 127}) file.push_back(b);
        put_bytes(kFile, file);
        w8(record(0) + kRecordTriangles, c.triangles);
        w8(record(0) + kRecordVertexCount, c.vertices);
        w32(record(0) + kRecordGeometry, kList);
        call(func_8000BA54, {record(0), kFile});
        EXPECT_EQ(list_at(kList, c.expected.size()), c.expected) << int(c.triangles) << " triangles";
        // For an odd count the list fills the reserved room exactly: 3 triangles need 2 + 4 = 6
        // commands and (3 >> 1) + 5 is 6. For an even count one command is left over: 2 triangles
        // need 5 of 6.
        EXPECT_EQ(c.expected.size(), (c.triangles + 1u) / 2 + 4) << "within the (T >> 1) + 5 reserved";

        // The mesh record keeps its list at +0x08.
        w8(record(1) + kRecordTriangles, c.triangles);
        w8(record(1) + kRecordVertexCount, c.vertices);
        // The second list goes 0x100 bytes further on, clear of the first, so the comparison
        // cannot pass on commands left there by the draw record.
        w32(record(1) + kMeshGeometry, kList + 0x100);
        call(func_8000BBD0, {record(1), kFile});
        EXPECT_EQ(list_at(kList + 0x100, c.expected.size()), c.expected);
    }
}

TEST_F(Models, TextureListCount) {
    // Each entry's first word is the address of the next and 0 ends the chain. The count follows
    // these links from the head, so an empty head gives 0.
    w32(kTextureListHead, 0);
    EXPECT_EQ(call(func_8000BA30, {}), 0);
    w32(kTextureListHead, kScratch);
    w32(kScratch, 0);
    EXPECT_EQ(call(func_8000BA30, {}), 1);
    w32(kScratch, kScratch + 12);
    w32(kScratch + 12, kScratch + 24);
    w32(kScratch + 24, 0);
    EXPECT_EQ(call(func_8000BA30, {}), 3);
}

// ---- draw pools --------------------------------------------------------------------------

TEST_F(Models, PoolsHandOutUntilFullAndAnOverflowKeepsItsRaisedCounter) {
    // A pool takes two heap blocks, one for its vertices and one for its commands, and each half
    // has its own capacity and counter.
    const uint32_t baseline = heap_in_use();
    call(func_800108E8, {kPool, 4, 10});
    EXPECT_EQ(heap_in_use(), baseline + 2);
    const uint32_t vertices = w32(kPool + kPoolVertices), commands = w32(kPool + kPoolCommands);
    EXPECT_EQ(w16(kPool + kPoolVertexCapacity), 4);
    EXPECT_EQ(w16(kPool + kPoolCommandCapacity), 10);

    struct Step {
        bool vertex;
        uint32_t count;
        int64_t offset; // -1: refused
        uint16_t counter;
    };
    // The counter is raised before it is compared with the capacity. Three vertices and then one
    // fill the pool, the second starting at 3 x 16 = 48. The next request raises the counter to 5
    // and is refused, and since the counter stays there even a request for 0 fails afterwards.
    const Step steps[] = {
        {true, 3, 0, 3},   {true, 1, 48, 4},   {true, 1, -1, 5},  {true, 0, -1, 5}, // a later smaller one fails too
        {false, 10, 0, 10}, {false, 1, -1, 11},
    };
    for (const Step& s : steps) {
        const uint32_t got = uint32_t(call(s.vertex ? func_800109CC : func_80010A34, {kPool, s.count}));
        const uint32_t base = s.vertex ? vertices : commands;
        EXPECT_EQ(got, s.offset < 0 ? 0 : base + uint32_t(s.offset)) << s.count;
        EXPECT_EQ(w16(kPool + (s.vertex ? kPoolVerticesOut : kPoolCommandsOut)), s.counter);
    }
    // A reset puts both counters back to zero but keeps the areas. It is also what gets a pool out
    // of the refused state.
    call(func_80010978, {kPool});
    EXPECT_EQ(uint32_t(call(func_800109CC, {kPool, 2})), vertices) << "reset: from the start again";
    // 0x10001 is cut to 1, which fits, so the call returns the start of the area instead of
    // refusing.
    EXPECT_EQ(uint32_t(call(func_80010A34, {kPool, 0x10001})), commands) << "the count is 16 bits";

    // Without a pool each hand-out is a heap block.
    const uint32_t block = uint32_t(call(func_800109CC, {0, 2}));
    EXPECT_NE(block, 0u);
    EXPECT_EQ(heap_in_use(), baseline + 3);
    call(func_80000A00, {block});

    // Made anew: the old areas go back to the heap; destroyed: all cleared.
    call(func_800108E8, {kPool, 2, 2});
    // Still two blocks more than at the start: making a pool over a live one frees the two old
    // areas first. Had it not, the count would be four higher.
    EXPECT_EQ(heap_in_use(), baseline + 2);
    call(func_80010984, {kPool});
    EXPECT_EQ(heap_in_use(), baseline);
    for (uint32_t w = 0; w < 16; w += 4) EXPECT_EQ(w32(kPool + w), 0u) << w;
    // The counter and the capacity are both 0, so a request for 0 passes the limit and returns the
    // base address, which is 0 by now.
    EXPECT_EQ(call(func_800109CC, {kPool, 0}), 0) << "a destroyed pool hands out nothing";
}

TEST_F(Models, APoolWhoseAreaTheHeapCannotSupplyHandsOutNothing) {
    watch_heap();
    // Four vertices of 16 bytes: only the vertex half is refused. Its capacity drops to 0 so that
    // later requests cannot be answered, while the command half is made as usual.
    fail = {4 * 16};
    call(func_800108E8, {kPool, 4, 10});
    EXPECT_EQ(w32(kPool + kPoolVertices), 0u);
    EXPECT_EQ(w16(kPool + kPoolVertexCapacity), 0);
    EXPECT_NE(w32(kPool + kPoolCommands), 0u);
    EXPECT_NE(run_stderr().find("draw pool got no block of 64 bytes"), std::string::npos) << run_stderr();
    // A request for 0 gets through to the zero base and a request for 1 is over the capacity of 0.
    // The caller sees 0 in both cases.
    EXPECT_EQ(call(func_800109CC, {kPool, 0}), 0);
    EXPECT_EQ(call(func_800109CC, {kPool, 1}), 0);
}

// ---- draw records from model files ----------------------------------------------------------

class ModelFiles : public Models {
protected:
    static constexpr uint32_t kThreeByThree = 100; // 3 vertices, 3 triangles, flag, node counts 2/1
    static constexpr uint32_t kNoVertices = 101;   // 0 vertices, 3 triangles
    static constexpr uint32_t kNoTriangles = 102;  // 4 vertices, 0 triangles
    static constexpr uint32_t kNine = 103;         // 9 vertices, 2 triangles

    void SetUp() override {
        Models::SetUp();
        RomFiles files;
        ModelFile m = simple_model(3, 3);
        // The flag shares a byte with the vertex count, and the node counts are two nibbles: 0x21
        // is read back as 1 from the low one and 2 from the high one.
        m.flag = true;
        m.node_counts = 0x21;
        files.stored(kThreeByThree, m.bytes());
        // Eight header bytes with a triangle count of 3, then nine index bytes directly after
        // them, as there are no vertices between.
        std::vector<uint8_t> no_vertices = {0, 0, 3, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 2, 0, 1, 2};
        files.stored(kNoVertices, no_vertices);
        files.stored(kNoTriangles, simple_model(4, 0).bytes());
        files.packed(kNine, simple_model(9, 2).bytes());
        load_rom_files(files);
        // Taken after the files are in place, so that later counts contain only what the loads and
        // pools take.
        baseline = heap_in_use();
    }
    uint32_t baseline = 0;
};

TEST_F(ModelFiles, AModelInOneHeapBlock) {
    watch_heap();
    load(record(0), kThreeByThree, 0, 2);
    // 48 bytes of vertices, 8 for the pair of triangles and 232 of fixed room make 288. The 232
    // are 192 for the material list and 40 for five geometry commands, and the three areas follow
    // one another in that order.
    EXPECT_EQ(heap_asks, std::vector<uint32_t>{3 * 16 + (3 & 0x7E) * 4 + 232});
    const uint32_t block = w32(record(0) + kRecordBlock);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(w8(record(0) + kRecordLoaded), 1);
    EXPECT_EQ(w8(record(0) + kRecordTriangles), 3);
    EXPECT_EQ(w8(record(0) + kRecordVertexCount), 3);
    EXPECT_EQ(w8(record(0) + kRecordThirdCount), 2);
    EXPECT_EQ(w8(record(0) + kRecordSecondCount), 1);
    EXPECT_EQ(w8(record(0) + kRecordFlag), 0x80);
    // The flag moves into its own field of the record. With the bit gone from the buffer, the byte
    // can be used as the plain count 3.
    EXPECT_EQ(w8(kModelBuffer + 1), 3) << "the flag bit is cleared in the buffer";
    EXPECT_EQ(w32(record(0) + kRecordVertices), block);
    EXPECT_EQ(w32(record(0) + kRecordMaterial), block + 48);
    EXPECT_EQ(w32(record(0) + kRecordGeometry), block + 48 + 192);
    EXPECT_EQ(vertex(block, 2), (std::vector<uint8_t>{0, 2, 0, 4, 0xFF, 0xFE, 0, 0, 0, 8, 0, 8, 2, 2, 2, 0xFF}));
    // The indices start at 0 although the record's first vertex is 2. That offset enters the cull
    // command below, whose words are 2 x 2 = 4 and (2 + 3) x 2 = 10.
    EXPECT_EQ(list_at(block + 240, 6), geometry({{0x06000204, 0x00020400}, {0x05040002, 0}}));
    // Untextured material list: cull test over vertices 2-4, modes, the geometry.
    EXPECT_EQ(list_at(block + 48, 5), (Commands{{0x03000004, 10},
                                                 {0xE200001C, 0x0F0A4000},
                                                 {0xFC45FE8B, 0xFFFFF9FC},
                                                 {0xE3000A01, 0},
                                                 {0xDE010000, phys(block + 240)}}))
        << describe_display_list(rdram, block + 48, block + 88);

    call(func_8000FEB0, {record(0)});
    EXPECT_EQ(heap_in_use(), baseline);
    EXPECT_EQ(w8(record(0) + kRecordLoaded), 0);
    // The block address and the three pointers into it are all cleared. Together with the loaded
    // byte this is what turns a second release into a call that does nothing.
    for (uint32_t off = kRecordBlock; off <= kRecordGeometry; off += 4) EXPECT_EQ(w32(record(0) + off), 0u);
    call(func_8000FEB0, {record(0)});
    EXPECT_EQ(heap_in_use(), baseline) << "an unloaded record releases nothing";
}

TEST_F(ModelFiles, ACountOfZeroWithoutAPoolTakesSeparateBlocksFreedOneByOne) {
    struct Case {
        uint32_t file;
        std::vector<uint32_t> asks;
    };
    // Without vertices the geometry list, 8 + 40 = 48 bytes, is asked for first and the 192 of the
    // material list second. Without triangles there are no lists to hold, and the 64 bytes of
    // vertices are the single request.
    const Case cases[] = {{kNoVertices, {(3 >> 1) * 8 + 40, 192}}, {kNoTriangles, {4 * 16}}};
    watch_heap();
    for (const Case& c : cases) {
        heap_asks.clear();
        w32(record(0) + kRecordBlock, 0);
        load(record(0), c.file);
        EXPECT_EQ(heap_asks, c.asks) << c.file;
        // The block word stays 0 for separate blocks. A release cannot free them through it and
        // has to free each pointer by itself, which the count two lines on confirms.
        EXPECT_EQ(w32(record(0) + kRecordBlock), 0u);
        EXPECT_EQ(heap_in_use(), baseline + c.asks.size());
        call(func_8000FEB0, {record(0)});
        EXPECT_EQ(heap_in_use(), baseline) << c.file;
    }
    // Four vertices and no triangles: vertices only, no lists.
    load(record(0), kNoTriangles);
    EXPECT_NE(w32(record(0) + kRecordVertices), 0u);
    EXPECT_EQ(w32(record(0) + kRecordMaterial), 0u);
    EXPECT_EQ(w32(record(0) + kRecordGeometry), 0u);
    call(func_8000FEB0, {record(0)});
}

// The record only borrows from the pool. Its release clears the pointers and frees nothing; the
// areas return to the heap when the pool itself is destroyed.
TEST_F(ModelFiles, APooledRecordIsReleasedWithoutFreeingAnything) {
    call(func_800108E8, {kPool, 16, 64});
    const uint32_t vertices = w32(kPool + kPoolVertices), commands = w32(kPool + kPoolCommands);
    const uint32_t with_pool = heap_in_use();
    load(record(0), kThreeByThree, kPool);
    EXPECT_EQ(heap_in_use(), with_pool);
    EXPECT_EQ(w32(record(0) + kRecordBlock), 0u);
    EXPECT_EQ(w32(record(0) + kRecordVertices), vertices);
    EXPECT_EQ(w32(record(0) + kRecordGeometry), commands) << "the geometry list is handed out first";
    // Six commands of 8 bytes are reserved for the geometry of 3 triangles, (3 >> 1) + 5, so the
    // material list starts 48 bytes further on.
    EXPECT_EQ(w32(record(0) + kRecordMaterial), commands + 8 * ((3 >> 1) + 5));
    w32(record(0) + kRecordTexels, 0); // no texture
    call(func_8000FEB0, {record(0)});
    EXPECT_EQ(heap_in_use(), with_pool);
    EXPECT_EQ(w32(record(0) + kRecordVertices), 0u);
    EXPECT_EQ(w32(record(0) + kRecordGeometry), 0u);
    call(func_80010984, {kPool});
    EXPECT_EQ(heap_in_use(), baseline);
}

TEST_F(ModelFiles, MaterialListsCullOnlyForOneToEightVerticesAndFollowTheTintFlag) {
    struct Case {
        int8_t vertices, first;
        bool array, tint, geometry;
        Commands expected;
    };
    const uint32_t geo = kList + 0x400;
    // The two bodies share their first command. The tint flag changes the colour combiner and the
    // mode word after it.
    const Commands plain = {{0xE200001C, 0x0F0A4000}, {0xFC45FE8B, 0xFFFFF9FC}, {0xE3000A01, 0}};
    const Commands tinted = {{0xE200001C, 0x0F0A4000}, {0xFC45FEA3, 0xF00FF83F}, {0xE3000A01, 0x00100000}};
    // Builds an expected list from an optional cull command, one of the two bodies and the last
    // command. The head is passed by value, so it can be extended in place.
    auto with = [](Commands head, const Commands& body, DlCommand last) {
        head.insert(head.end(), body.begin(), body.end());
        head.push_back(last);
        return head;
    };
    // 0xDE01 is a jump without return, so the end command of the geometry list also ends the
    // material list. Without geometry the material list needs an end of its own.
    const DlCommand call_geometry{0xDE010000, phys(geo)}, end{0xDF000000, 0};
    // The cull words are first x 2 and (first + count) x 2: 3 and 8 vertices give 6 and 22. A
    // first vertex of -1 is kept in 16 bits as 0xFFFE, with (-1 + 4) x 2 = 6 for the end. Counts
    // of 0 and 9 get no cull command.
    const Case cases[] = {
        {1, 0, true, false, true, with({{0x03000000, 2}}, plain, call_geometry)},
        {8, 3, true, false, true, with({{0x03000006, 22}}, plain, call_geometry)},
        {9, 0, true, false, true, with({}, plain, call_geometry)},
        {0, 5, false, false, true, with({}, plain, call_geometry)},
        {4, -1, true, true, false, with({{0x0300FFFE, 6}}, tinted, end)},
    };
    for (const Case& c : cases) {
        w8(record(0) + kRecordVertexCount, uint8_t(c.vertices));
        w8(record(0) + kRecordFirstVertex, uint8_t(c.first));
        w32(record(0) + kRecordVertices, c.array ? kScratch : 0);
        w32(record(0) + kRecordMaterial, kList);
        w32(record(0) + kRecordGeometry, c.geometry ? geo : 0);
        w16(kTintFlag, c.tint ? 1 : 0);
        call(func_8000F0F4, {record(0)});
        EXPECT_EQ(list_at(kList, c.expected.size()), c.expected) << int(c.vertices) << " vertices";
    }
}

// A model of three parts: the model list draws only the textured one; a
// build and release cycle leaves the heap as it found it.
TEST_F(ModelFiles, AModelBuildAndReleaseCycle) {
    fake(0x8000C648);
    fake(0x8000E674);
    fake(0x8000C824);
    const uint32_t files = kScratch, textures = kScratch + 0x10;
    // Each part covers one case: the first has triangles but texture number 0, the second has
    // both, and the third has a texture number but no triangles.
    const uint16_t file_numbers[] = {kThreeByThree, kNine, kNoTriangles};
    const uint16_t texture_numbers[] = {0, 700, 800};
    for (uint32_t i = 0; i < 3; ++i) {
        w16(files + 2 * i, file_numbers[i]);
        w16(textures + 2 * i, texture_numbers[i]);
        call(func_8000C0D8, {kArray + kRecordSize * i});
        w8(kArray + kRecordSize * i + kRecordFirstVertex, uint8_t(4 * i));
    }
    // The second round loads into the same records without clearing them again, so it relies on
    // the state the release left. The recorded calls are dropped at the start, which makes the
    // counts below hold for one round.
    for (bool tint : {false, true}) {
        calls.clear();
        w16(kTintFlag, tint ? 1 : 0);
        const uint32_t list = uint32_t(call(func_80010190, {kArray, files, textures, 3}));
        ASSERT_NE(list, 0u);
        const uint32_t part1 = kArray + kRecordSize;
        // The vertex command loads 9 vertices and names the end of the range doubled: the second
        // part starts at 4, so (4 + 9) x 2 = 26. 0xDE00 calls the material list and comes back,
        // after which the model list ends.
        const Commands expected = {
            {0xE200001C, 0x0F0A7008},
            tint ? DlCommand{0xFC15FEA3, 0xF00FF23F} : DlCommand{0xFC15FE2B, 0xFFFFF3F9},
            {0xE3000A01, tint ? 0x00100000u : 0u},
            {0x01009000 | ((9 + 4) * 2), phys(w32(part1 + kRecordVertices))},
            {0xDE000000, phys(w32(part1 + kRecordMaterial))},
            {0xDF000000, 0},
        };
        EXPECT_EQ(list_at(list, expected.size()), expected) << describe_display_list(rdram, list, list + 48);
        // Texels t and palette t + 1 through the texture list, for the
        // loaded parts with a texture number; then the textured list.
        ASSERT_EQ(calls_to(0x8000C648).size(), 2u);
        EXPECT_EQ(calls_to(0x8000C648)[0].a0, part1);
        EXPECT_EQ(calls_to(0x8000C648)[0].a1, 700u);
        EXPECT_EQ(calls_to(0x8000C648)[0].a2, 701u);
        ASSERT_EQ(calls_to(0x8000E674).size(), 2u);
        EXPECT_EQ(calls_to(0x8000E674)[1].a0, part1 + kRecordSize);
        EXPECT_EQ(calls_to(0x8000E674)[1].a1, 1u);

        call(func_800103F8, {kArray, list, 3});
        // All three parts go through the faked texture release, the untextured one included. The
        // heap count that follows also covers the model list, whose address was passed in for
        // freeing.
        EXPECT_EQ(calls_to(0x8000C824).size(), 3u);
        EXPECT_EQ(heap_in_use(), baseline);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(w8(kArray + kRecordSize * i + kRecordLoaded), 0) << i;
    }
}

// A mesh record has its own layout, keeps the pool it was loaded from, and has no material list.
// Its geometry therefore lies at the very start of the pool's commands, where a draw record of the
// same file puts its geometry too.
TEST_F(ModelFiles, MeshRecordsFromAPoolOrTheHeap) {
    call(func_800108E8, {kPool, 16, 16});
    const uint32_t with_pool = heap_in_use();
    const uint32_t mesh = kScratch + 0x100;
    call(func_8000D488, {mesh, kPool, kThreeByThree});
    EXPECT_EQ(w8(mesh + kRecordLoaded), 1);
    EXPECT_EQ(w8(mesh + kRecordVertexCount), 3);
    EXPECT_EQ(w8(mesh + kRecordTriangles), 3);
    EXPECT_EQ(w32(mesh + kMeshPool), kPool);
    EXPECT_EQ(w32(mesh + kMeshVertices), w32(kPool + kPoolVertices));
    EXPECT_EQ(w32(mesh + kMeshGeometry), w32(kPool + kPoolCommands));
    EXPECT_EQ(list_at(w32(mesh + kMeshGeometry), 6), geometry({{0x06000204, 0x00020400}, {0x05040002, 0}}));
    call(func_8000D584, {mesh});
    EXPECT_EQ(heap_in_use(), with_pool);
    EXPECT_EQ(w32(mesh + kMeshVertices), 0u);
    // The release clears the pool word as well. It is needed until then to tell borrowed areas,
    // which are not freed, from heap blocks.
    EXPECT_EQ(w32(mesh + kMeshPool), 0u);

    call(func_8000D488, {mesh, 0, kThreeByThree});
    // Without a pool the vertices and the geometry are two separate heap blocks, and the release
    // has to return both.
    EXPECT_EQ(heap_in_use(), with_pool + 2);
    call(func_8000D584, {mesh});
    EXPECT_EQ(heap_in_use(), with_pool);
    call(func_80010984, {kPool});
}

// The game writes a model through whatever the heap or the pool returned;
// here a failed block leaves the record unloaded, frees what the load took
// and says so once.
TEST_F(ModelFiles, ALoadWithoutRoomLeavesTheRecordUnloaded) {
    watch_heap();
    struct Case {
        const char* what;
        uint32_t file;
        std::set<uint32_t> fail;
        bool pooled;
    };
    // The first case refuses the single block of 288 bytes. In the second the geometry block is
    // granted before the material list is refused, so the load has something to give back. In the
    // third, 9 vertices do not fit a pool of 4.
    const Case cases[] = {
        {"one block", kThreeByThree, {3 * 16 + 2 * 4 + 232}, false},
        {"the material list of separate blocks", kNoVertices, {192}, false},
        {"a pool that is full", kNine, {}, true},
    };
    for (const Case& c : cases) {
        fail = c.fail;
        if (c.pooled) call(func_800108E8, {kPool, 4, 4});
        // Counted after the pool is made, since its two areas are heap blocks and stay in use
        // until the end of the case.
        const uint32_t before = heap_in_use();
        for (uint32_t off = kRecordBlock; off <= kRecordGeometry; off += 4) w32(record(0) + off, 0);
        load(record(0), c.file, c.pooled ? kPool : 0);
        // Besides the loaded byte, the counts and pointers must be zero, so that nothing read from
        // the record later refers to a vertex or a list that is not there.
        EXPECT_EQ(w8(record(0) + kRecordLoaded), 0) << c.what;
        EXPECT_EQ(w8(record(0) + kRecordVertexCount), 0) << c.what;
        EXPECT_EQ(w8(record(0) + kRecordTriangles), 0) << c.what;
        for (uint32_t off = kRecordBlock; off <= kRecordGeometry; off += 4) {
            EXPECT_EQ(w32(record(0) + off), 0u) << c.what << " +" << off;
        }
        EXPECT_EQ(heap_in_use(), before) << c.what;
        if (c.pooled) call(func_80010984, {kPool});
    }
    // One line for the first failure.
    fail = {192};
    load(record(0), kNoVertices);
    // The same refusal already happened in the second case above, so this repeat adds no message.
    EXPECT_EQ(run_stderr(), "");

    // A model whose display list the heap cannot give loads nothing.
    fail = {16 * 2 + 64};
    // The model list of two parts asks for 2 x 16 + 64 = 96 bytes, the size refused here. The
    // result is 0, the first part is not marked as loaded, and no block stays behind.
    const uint32_t before = heap_in_use();
    w16(kScratch, kThreeByThree), w16(kScratch + 2, kThreeByThree);
    // One zero word covers both 16-bit texture numbers, so neither part asks for a texture.
    w32(kScratch + 0x10, 0);
    EXPECT_EQ(call(func_80010190, {kArray, kScratch, kScratch + 0x10, 2}), 0);
    EXPECT_EQ(w8(kArray + kRecordLoaded), 0);
    EXPECT_EQ(heap_in_use(), before);
    EXPECT_NE(run_stderr().find("not loaded"), std::string::npos) << run_stderr();
}

TEST_F(Models, RecordBlocksSizedByTheCaller) {
    watch_heap();
    const struct {
        int16_t vertices, triangles, material;
        uint32_t size;
    } cases[] = {{4, 5, 24, 64 + 16 + 192 + 40}, {4, -5, 24, 64 - 16 + 192 + 40}, {0, 1, 2, 16 + 40}};
    // The size is 16 per vertex, 8 per pair of triangles, 8 per material command and 40. Halving
    // rounds towards zero: 5 gives 2 pairs, or 16 bytes, and -5 gives -2, or -16, where a plain
    // shift would give -3. One triangle gives no pair, leaving 2 x 8 + 40 = 56.
    for (const auto& c : cases) {
        heap_asks.clear();
        call(func_8000BEB8, {record(0), uint32_t(c.vertices), uint32_t(c.triangles), uint32_t(c.material)});
        ASSERT_EQ(heap_asks, std::vector<uint32_t>{c.size});
        const uint32_t block = w32(record(0) + kRecordBlock);
        EXPECT_EQ(w32(record(0) + kRecordVertices), block);
        // The material list follows the vertices and the geometry comes last, so the pointers
        // depend on the vertex and material counts but not on the number of triangles.
        EXPECT_EQ(w32(record(0) + kRecordMaterial), block + 16 * uint32_t(c.vertices));
        EXPECT_EQ(w32(record(0) + kRecordGeometry), block + 16 * uint32_t(c.vertices) + 8 * uint32_t(c.material));
    }
    // Its callers write the buffers at once: no block ends the game.
    fail = {64 + 16 + 192 + 40};
    reset_context();
    arg(0, record(0)), arg(1, 4), arg(2, 5), arg(3, 24);
    // The harness reports a program that ended as a test failure, so that failure is expected here
    // and caught. The 312 bytes in the message are 64 + 16 + 192 + 40.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_8000BEB8)), "ended the program");
    EXPECT_NE(run_stderr().find("func_8000BEB8: the game heap has no block of 312 bytes"), std::string::npos)
        << run_stderr();
}

TEST_F(Models, ClearingARecordKeepsItsPool) {
    // All bits are set first, so a byte the clear leaves out stands as 0xFF. The words are
    // big-endian, which puts byte +0x07 at the low end of the second word.
    for (uint32_t off = 0; off < kRecordSize; off += 4) w32(record(0) + off, 0xFFFFFFFF);
    call(func_8000C0D8, {record(0)});
    EXPECT_EQ(w32(record(0)), 0u);
    EXPECT_EQ(w32(record(0) + 4), 0x000000FFu) << "byte +0x07 is not cleared";
    for (uint32_t off = 0x08; off < kRecordPool; off += 4) EXPECT_EQ(w32(record(0) + off), 0u) << off;
    // The pool word outlives the clear. A caller that wants another pool, or none, has to write it
    // after clearing.
    EXPECT_EQ(w32(record(0) + kRecordPool), 0xFFFFFFFFu);
}

} // namespace
