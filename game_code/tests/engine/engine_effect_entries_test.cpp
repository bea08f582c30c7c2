// The effect entries and slot markers: state and owner changes, the
// flipbook's frames and lists, the texture-load and marker lists against
// their command tables, the per-frame update with its view bytes and the
// markers' tail entered through a double of the far code, and set-up,
// reload and release through the far code's seams.
#include <map>
#include <string>
#include <vector>

#include "float_math_constants.hpp"
#include "game_code/fan_edition.hpp"
#include "game_test_kit.hpp"

GAME_DECL(800209C8);
GAME_DECL(80020680);
GAME_DECL(80020DB0);
GAME_DECL(80020E54);
GAME_DECL(8002122C);
GAME_DECL(800216BC);
GAME_DECL(800218AC);
GAME_DECL(80021A74);
GAME_DECL(80021CA0);
GAME_DECL(80021D94);
GAME_DECL(800226B8);
GAME_DECL(80022754);
GAME_DECL(80022C7C);

namespace {

using namespace game_test;

constexpr uint32_t kSlotRecords = 0x80300000; // 64 bytes each, handed out in turn
constexpr uint32_t kImages = 0x80320000;      // texture records' images, 0x100 apart
constexpr uint32_t kFarDoubles = 0x80390000;  // where the hook words point in the tests

uint32_t entry(uint32_t n) { return 0x800A4910 + 92 * n; }
uint32_t node(uint32_t n) { return 0x80087020 + 220 * n; }
uint32_t marker(uint32_t k) { return 0x800894B0 + 220 * k; }
// Each entry's flipbook block holds three display-list buffers of 512 bytes, 0x600 in total,
// followed by 8 control bytes: 1544 in all. Control byte 0 is the next buffer to use and byte 1
// the kind.
uint32_t control(uint32_t n) { return 0x800876A0 + 1544 * n + 0x600; }

// Models the node services just far enough for the entries to run: records come from a simple
// counter, and the small tables are filled with values that differ by kind and state, so that a
// wrong index shows.
class EffectEntries : public GameCodeTest {
protected:
    uint32_t next_record = kSlotRecords;
    std::vector<std::string> log;

    void SetUp() override {
        GameCodeTest::SetUp();
        seed_float_math_constants(rdram);
        auto give = [this](uint8_t* r, zarnet_context* c) { give_record(r, U32(c->r4)); };
        fake(0x800018D4, give);
        // The group call is logged with the node and both list addresses, then supplies a record
        // in the same way as the plain call.
        fake(0x800106CC, [this, give](uint8_t* r, zarnet_context* c) {
            log.push_back("group " + hex(U32(c->r4)) + " " + hex(U32(c->r5)) + " " + hex(U32(c->r6)));
            give(r, c);
        });
        // Clearing the pointer detaches the record. The next request for this node then hands out
        // a fresh one, as the counter never goes back.
        fake(0x80001800, [](uint8_t* r, zarnet_context* c) { zarnet_mem::write_u32(r, c->r4 + 0x14, 0); });
        fake(0x8000186C);
        // A root node's tree update: its world matrix is its local one.
        fake(0x80002568, [](uint8_t* r, zarnet_context* c) {
            // Copies the 16 words of the local matrix at 0x1C to the world matrix at 0x5C. This
            // holds for a node without a parent, where no other transform comes in.
            for (uint32_t i = 0; i < 64; i += 4) zarnet_mem::write_u32(r, c->r4 + 0x5C + i, zarnet_mem::read_u32(r, c->r4 + 0x1C + i));
        });
        // The kind tables: kind 6 has three frames; first textures by kind.
        for (uint32_t t = 0; t < 8; ++t) {
            // Frame counts run 2, 3, 4 and repeat, and first textures are twice the kind, so kind
            // 6 starts at texture 12. The last table runs backwards, so an index is not mistaken
            // for its value.
            w8(0x80047C50 + t, uint8_t(2 + t % 3));
            w8(0x80047C58 + t, uint8_t(2 * t));
            w8(0x80047C60 + t, uint8_t(0x10 * t));
            w8(0x80047C68 + t, uint8_t(0x20 + t));
            w8(0x80047C70 + t, uint8_t(0x30 + t));
            w8(0x80047C78 + t, uint8_t(0x40 + t));
            w8(0x80047C80 + t, uint8_t(7 - t));
        }
        // The formula above gives kind 6 two frames (2 + 6 % 3), so it is set to three here.
        w8(0x80047C50 + 6, 3);
        // Tables by state: the number of sub-points is s % 3, and the two list addresses carry the
        // state in their third-last digit, which makes them easy to recognise in the log.
        for (uint32_t s = 0; s < 9; ++s) {
            w8(0x80047BF0 + s, uint8_t(s % 3));
            w32(0x80047C98 + 4 * s, 0x80280000 + 0x100 * s);
            w32(0x80087390 + 4 * s, 0x80290000 + 0x100 * s);
        }
        for (uint32_t i = 0; i < 26; ++i) texture_record(0x80088F00 + 8 * i, kImages + 0x100 * i, 5, 4);
        // Byte 2 is the owner and byte 3 the state, and 0xFF in both means free. Each node gets a
        // record at once, because the tests set the record's flags before the first call.
        for (uint32_t n = 0; n < 4; ++n) {
            w8(entry(n) + 2, 0xFF);
            w8(entry(n) + 3, 0xFF);
            give_record(rdram, node(n));
        }
    }
    void give_record(uint8_t* r, uint32_t nd) {
        // A node that already has a record keeps it, so repeated requests neither lose its flags
        // nor use up the pool.
        if (zarnet_mem::read_u32(r, guest(nd + 0x14)) != 0) return;
        zarnet_mem::write_u32(r, guest(nd + 0x14), next_record);
        next_record += 64;
    }
    // A texture record whose image header gives log2 width and height.
    void texture_record(uint32_t record, uint32_t image, uint8_t log_w, uint8_t log_h, uint8_t s = 2, uint8_t t = 1) {
        w32(record, image);
        // The second pointer is the palette, 0x80 bytes into the image. The texels start right
        // after the 8-byte header, which is why the expected lists point at image + 8.
        w32(record + 4, image + 0x80);
        w8(image + 4, s);
        w8(image + 5, t);
        w8(image + 6, log_w);
        w8(image + 7, log_h);
    }
    static std::string hex(uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%X", v);
        return t;
    }
    uint32_t record_of(uint32_t nd) const { return w32(nd + 0x14); }
    bool hidden(uint32_t nd) const { return (w32(record_of(nd)) & 0x80) != 0; }
    // Signed, so that the stored 0xFF reads as -1, the free state.
    int8_t state(uint32_t n) const { return int8_t(w8(entry(n) + 3)); }
    // Owner and state are passed as 32-bit words, which lets -1 and other negative values reach
    // the code with their sign. A block of 0 means that the caller gives none.
    void change(uint32_t n, int32_t owner, int32_t s, uint32_t block = 0) {
        call(func_80021D94, {n, uint32_t(owner), uint32_t(s), block});
    }
    std::vector<DlCommand> list(uint32_t at, uint32_t bytes) const { return read_display_list(rdram, at, at + bytes); }
};

TEST_F(EffectEntries, StateChangesShowHideAndIgnoreTheCurrentState) {
    // Nodes start hidden, so a visible node 1 after the call can only come from the state change.
    for (uint32_t n = 0; n < 4; ++n) w32(record_of(node(n)), 0x80);
    change(1, -1, 3);
    EXPECT_FALSE(hidden(node(1)));
    EXPECT_EQ(state(1), 3);
    EXPECT_EQ(w8(entry(1) + 1), 0) << "3 % 3 sub-points";
    EXPECT_EQ(log, std::vector<std::string>{"group " + hex(node(1)) + " 80280300 80290300"});

    // The same state again: nothing of the state part happens.
    w8(entry(1) + 0, 1);
    w8(entry(1) + 1, 9);
    // State 3 would set this byte to 0, so the planted 9 shows whether the state part ran again.
    change(1, -1, 3);
    EXPECT_EQ(w8(entry(1) + 0), 1);
    EXPECT_EQ(w8(entry(1) + 1), 9);
    EXPECT_EQ(log.size(), 1u);

    // Above 8 (as an unsigned value too) frees the entry.
    for (int32_t s : {9, 0x7FFF, -2}) {
        // Each round enters state 5 first, because freeing an entry that is already free would
        // change nothing. State 5 also sets two sub-points, so the 0 expected below has to be
        // written by the release.
        change(1, -1, 5);
        EXPECT_FALSE(hidden(node(1)));
        change(1, -1, s);
        EXPECT_TRUE(hidden(node(1))) << s;
        EXPECT_EQ(state(1), -1) << s;
        EXPECT_EQ(w8(entry(1) + 1), 0) << s;
        EXPECT_EQ(w8(entry(1) + 0), 0) << s;
    }
}

TEST_F(EffectEntries, FlipbookShowsEachFrameForTwoFramesThenFreesItself) {
    change(2, -1, 7);
    EXPECT_EQ(w8(control(2) + 1), 6);
    struct Seen {
        uint32_t list, texels;
    };
    std::vector<Seen> seen;
    uint32_t calls = 0;
    // Runs until the entry frees itself; the limit of 20 stops a flipbook that never ends.
    while (state(2) != -1 && calls < 20) {
        const uint32_t before = w32(record_of(node(2)) + 0x34);
        call(func_800209C8, {2});
        ++calls;
        const uint32_t now = w32(record_of(node(2)) + 0x34);
        // Skips the 8-byte colour command, then reads the second word of the eleventh load
        // command, which is the texel address. The closing list is too short to have one, so for
        // it this value is a leftover and is not checked.
        if (now != before) seen.push_back({now, w32(now + 8 + 0x54)});
    }
    // The list pointer changes on calls 1, 3, 5 and 7, hence the four entries in seen.
    EXPECT_EQ(calls, 7u) << "three frames of two calls, then the end";
    ASSERT_EQ(seen.size(), 4u);
    const uint32_t book = 0x800876A0 + 1544 * 2;
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(seen[f].list, book + 512 * f) << "buffer " << f;
        // Frame f of kind 6: texture record 12 + f.
        EXPECT_EQ(seen[f].texels, kImages + 0x100 * (12 + f) + 8 - 0x80000000u) << f;
    }
    // The fourth list wraps round to the first buffer and holds nothing but the end command, so
    // nothing more is drawn.
    EXPECT_EQ(seen[3].list, book);
    EXPECT_EQ(list(book, 8), (std::vector<DlCommand>{{0xDF000000, 0}})) << describe_display_list(rdram, book, book + 8);
    EXPECT_EQ(w8(entry(2) + 0), 1) << "finished";
    EXPECT_EQ(w8(control(2) + 0), 1) << "the next buffer";
    EXPECT_EQ(w32(record_of(node(2))), 1u);
    // Four vertices at 0x80088EC0, the same array that the frame's list loads. The record and the
    // node both have to carry this address.
    EXPECT_EQ(w16(record_of(node(2)) + 0x2C), 4);
    EXPECT_EQ(w32(record_of(node(2)) + 0x30), 0x80088EC0u);
    EXPECT_EQ(w32(node(2) + 0x0C), 0x80088EC0u);
}

TEST_F(EffectEntries, FlipbookFrameListAgainstTheTable) {
    change(0, -1, 7);
    call(func_800209C8, {0});
    const uint32_t at = 0x800876A0;
    // The four colour bytes for kind 6, one from each table: 0x10 * 6, 0x20 + 6, 0x30 + 6 and 0x40
    // + 6.
    const uint32_t colour = 0x60u << 24 | 0x26u << 16 | 0x36u << 8 | 0x46u;
    std::vector<DlCommand> want = {{0xFA000000, colour}};
    // The texture-load list of record 12 (mode 6: no alpha compare), without its G_ENDDL.
    const auto load = list(at + 8, 0x88);
    // 0x88 bytes are 17 commands. The eighteenth, the end command, has to be overwritten by the
    // drawing commands, or the list would stop before the quad.
    want.insert(want.end(), load.begin(), load.end());
    EXPECT_EQ(load[1], (DlCommand{0xE2001E01, 0}));
    // The quad is drawn with smooth shading off and the palette read as intensity and alpha. Both
    // settings are put back afterwards, as they would otherwise carry over to whatever is drawn
    // next.
    for (DlCommand c : std::initializer_list<DlCommand>{
             {0xD9DFFFFB, 0}, {0xE3001001, 0x0000C000}, {0x01004008, 0x00088EC0}, {0x06000204, 0x00040206},
             {0xE7000000, 0}, {0xD9FFFFFF, 0x00200004}, {0xE2001E01, 0}, {0xE3001001, 0x00008000}, {0xDF000000, 0}}) {
        want.push_back(c);
    }
    EXPECT_EQ(list(at, 8 * uint32_t(want.size())), want) << describe_display_list(rdram, at, at + 8 * uint32_t(want.size()));

    // The recolour switch: a fixed colour by kind.
    w16(0x8003FDB0, 1);
    change(1, -1, 7);
    // Entry 1 has its own buffers 1544 bytes further on, and the word read below is the second
    // half of its colour command.
    call(func_800209C8, {1});
    EXPECT_EQ(w32(0x800876A0 + 1544 + 4), 0xFFFFFF7Fu);
}

TEST_F(EffectEntries, TextureLoadListsAgainstTheTable) {
    // Inputs followed by the command words that depend on them. The alpha field is the
    // alpha-compare setting, which is 0 for mode 6 and 3 for the other two modes.
    struct Case {
        uint8_t log_w, log_h, mode;
        uint32_t alpha, load_tile, block, render_line, size;
    };
    // Texels are 4 bits but load as 16-bit units. 32 x 16 gives 128 units, so the last index is
    // 127 (0x7F); a row is 2 words of 64 bits, so dxt is 2048 / 2 = 0x400. 8 x 8 fills half a word
    // per row and counts as one, giving 0x800. 128 x 128 would end at 4095 and is capped at 2047.
    // The size word holds (width - 1) * 4 and (height - 1) * 4.
    const Case cases[] = {
        {5, 4, 5, 3, 0x07050250, 0x0707F400, 0xF5400400, 0x0007C03C}, // 32 x 16
        {3, 3, 6, 0, 0x0704C230, 0x0700F800, 0xF5400200, 0x0001C01C}, // 8 x 8: dxt 2048
        {7, 7, 2, 3, 0x0705C270, 0x077FF100, 0xF5401000, 0x001FC1FC}, // 128 x 128: 2047 texels
    };
    const uint32_t record = 0x80250000, image = 0x80251000, at = 0x80252000;
    for (const Case& c : cases) {
        texture_record(record, image, c.log_w, c.log_h);
        // The return value is the address of the end command, not the one after it, so a caller
        // can go on writing from there and replace it.
        EXPECT_EQ(uint32_t(call(func_80020680, {record, at, c.mode})), at + 0x88);
        // The drawing tile repeats the wrap and mask bits of the load tile but is tile 0, so the
        // tile number 7 in the top byte is dropped.
        const uint32_t modes = c.load_tile & 0x00FFFFFF;
        const std::vector<DlCommand> want = {
            {0xE200001C, 0x00504340}, {0xE2001E01, c.alpha},   {0xFC119623, 0xFF2FFFFF}, {0xE3000A01, 0},
            {0xFD100000, 0x00251080}, {0xE8000000, 0},         {0xF5000100, 0x07000000}, {0xE6000000, 0},
            {0xF0000000, 0x0703C000}, {0xE7000000, 0},         {0xFD500000, 0x00251008}, {0xF5500000, c.load_tile},
            {0xE6000000, 0},          {0xF3000000, c.block},   {0xE7000000, 0},          {c.render_line, modes},
            {0xF2000000, c.size},     {0xDF000000, 0},
        };
        EXPECT_EQ(list(at, 0x90), want) << int(c.log_w) << "\n" << describe_display_list(rdram, at, at + 0x90);
    }
}

TEST_F(EffectEntries, MarkerListAgainstTheTable) {
    const uint32_t record = 0x80250000, image = 0x80251000, at = 0x80252000;
    texture_record(record, image, 5, 5);
    call(func_80020E54, {record, at, 0x80089C30});
    // The marker list begins with three mode commands of its own (0x18 bytes), then uses the same
    // 13 commands as the texture-load list, from the palette address to the tile size.
    const auto load = list(at + 0x18, 0x68);
    ASSERT_EQ(load.size(), 13u);
    EXPECT_EQ(load.front(), (DlCommand{0xFD100000, 0x00251080}));
    EXPECT_EQ(load.back(), (DlCommand{0xF2000000, 0x0007C07C}));
    std::vector<DlCommand> want = {{0xE200001C, 0x00504340}, {0xFCFFFFFF, 0xFFFCF279}, {0xE3000A01, 0}};
    want.insert(want.end(), load.begin(), load.end());
    // Texture filtering is switched to point sampling for the quad and back to bilinear after it,
    // together with the shading bits.
    for (DlCommand c : std::initializer_list<DlCommand>{
             {0xD9DFFFFB, 0}, {0xE3001201, 0}, {0x01004008, 0x00089C30}, {0x06000204, 0x00040206}, {0xE7000000, 0},
             {0xD9FFFFFF, 0x00200004}, {0xE3001201, 0x00002000}, {0xDF000000, 0}}) {
        want.push_back(c);
    }
    // 3 mode, 13 load and 8 drawing commands make 24, or 0xC0 bytes.
    EXPECT_EQ(list(at, 0xC0), want) << describe_display_list(rdram, at, at + 0xC0);
}

TEST_F(EffectEntries, KindColours) {
    // Kind 5: red 0x50 -> 0x68, green 0x25 -> 0x52, blue 0x35 -> 0x5A; kind 6 reads 5.
    for (uint32_t kind : {5u, 6u}) {
        w8(control(3) + 1, uint8_t(kind));
        // Each table value v of 2 or more becomes v / 2 + 0x40, so 0x50 gives 0x68. The result is
        // packed as 5-5-5-1, here 0x6A97. Blue is shifted by 2 and not masked, which can spill
        // into the lowest bit, but that bit is the alpha and is set anyway.
        EXPECT_EQ(uint32_t(call(func_80020DB0, {3})), (((0x68u << 8) & 0xF800) + ((0x52u & 0xF8) << 3)) | (0x5Au >> 2) | 1);
    }
    // Red 1 and green 0 both give 0, and blue 3 gives 3 / 2 + 0x40 = 0x41, so just the blue and
    // alpha bits remain.
    w8(0x80047C60 + 1, 1); // below 2: 0
    w8(0x80047C68 + 1, 0);
    w8(0x80047C70 + 1, 3);
    w8(control(3) + 1, 1);
    EXPECT_EQ(uint32_t(call(func_80020DB0, {3})), (0x41u >> 2) | 1);

    // State 8 draws its kind (random mod 8 -> table), unless the pick is held.
    count_draws();
    w8(0x800A44A0, 1);
    // The held pick for entry 3. The table runs as 7 - t, so pick 2 must give kind 5, with no
    // random number drawn.
    w8(0x80088FD0 + 3, 2);
    change(3, -1, 8);
    EXPECT_EQ(draws(), 0);
    EXPECT_EQ(w8(control(3) + 1), 5) << "table entry 2";
    // The state change also stores the packed colour in a halfword table, one per entry: offset 6
    // belongs to entry 3.
    EXPECT_EQ(w16(0x8009D5E0 + 6), uint16_t(call(func_80020DB0, {3})));
}

TEST_F(EffectEntries, AttachDetachAndTheCallersBlock) {
    change(0, 2, 3);
    // Attaching points the node's parent at a part node inside the owner's block; blocks are 5500
    // bytes apart. The entry's position is then an offset from that part.
    EXPECT_EQ(w32(node(0)), 0x8009379Cu + 5500 * 2);
    EXPECT_EQ(f32(entry(0) + 4), -20.0f);
    EXPECT_EQ(f32(entry(0) + 8), -5.0f);
    EXPECT_EQ(f32(entry(0) + 12), 30.0f);
    change(0, 2, 5);
    EXPECT_EQ(f32(entry(0) + 4), 10.0f) << "states 5 and 6";
    EXPECT_EQ(f32(entry(0) + 12), 40.0f);

    // The scale for the stored integers: positions and the angle are kept in hundredths, so 10.5
    // becomes 1050.
    f64(0x8004AC70, 100.0);
    const uint32_t joints = 0x8009D620 + 2480 * 2;
    f32(joints + 0x78, 90.0f);
    f32(joints + 124 * 17 + 0, 10.5f);
    f32(joints + 124 * 17 + 4, -20.257f);
    f32(joints + 124 * 17 + 8, 30.0f);
    // The world point of the last frame. It differs from the joint's position, so the checks can
    // tell which of the two the detach copies into the entry.
    f32(entry(0) + 0x20, 1.0f);
    f32(entry(0) + 0x24, 2.0f);
    f32(entry(0) + 0x28, 3.0f);
    const uint32_t block = 0x80260000;
    change(0, -1, 5, block);
    EXPECT_EQ(w32(node(0)), 0u);
    EXPECT_EQ(int32_t(w32(entry(0) + 0x10)), 1050);
    // -20.257 * 100 is -2025.7, which has to lose its fraction and not be rounded to -2026.
    EXPECT_EQ(int32_t(w32(entry(0) + 0x14)), -2025) << "toward zero";
    EXPECT_EQ(int32_t(w32(entry(0) + 0x18)), 3000);
    EXPECT_EQ(int32_t(w32(entry(0) + 0x1C)), 9000);
    EXPECT_EQ(f32(entry(0) + 4), 1.0f) << "the world position stays where it was";
    // The caller's block gets the same data, but with the first coordinate negated. The integers
    // follow the three floats, with the angle last at offset 24.
    EXPECT_EQ(f32(block), -1.0f);
    EXPECT_EQ(f32(block + 4), 2.0f);
    EXPECT_EQ(f32(block + 8), 3.0f);
    EXPECT_EQ(int32_t(w32(block + 24)), 9000);

    // A free entry takes a caller's block (first value negated) ...
    f32(block, 7.0f);
    // The first integer of the block goes to offset 0x10 of the entry, past the position.
    w32(block + 12, 77);
    change(0, -1, 5, block);
    EXPECT_EQ(f32(entry(0) + 4), -7.0f);
    EXPECT_EQ(w32(entry(0) + 0x10), 77u);
    // ... but not once it is freed.
    change(0, -1, 9);
    f32(block, 8.0f);
    // Were the block read here, the position would become -8. It has to stay at -7 from the
    // earlier call.
    change(0, -1, 9, block);
    EXPECT_EQ(f32(entry(0) + 4), -7.0f);
}

// ---- per frame, with the markers' tail ------------------------------------------------

class EffectFrames : public EffectEntries {
protected:
    std::map<uint32_t, int32_t> motions; // slot -> motion file
    int far_updates = 0;

    void SetUp() override {
        EffectEntries::SetUp();
        // Puts the eye at (10, 20, 30), which the marker test needs for its facing direction.
        fake(0x8000E560, [](uint8_t* r, zarnet_context* c) {
            zarnet_mem::write_f32(r, c->r4, 10.0f);
            zarnet_mem::write_f32(r, c->r5, 20.0f);
            zarnet_mem::write_f32(r, c->r6, 30.0f);
        });
        fake(0x80011598, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(motions[U32(c->r4)])); });
        // Logs the matrix being turned and the x part of the direction, enough to show which
        // marker turns and by which difference.
        fake(0x80030A90, [this](uint8_t*, zarnet_context* c) {
            log.push_back("face " + hex(U32(c->r4)) + " " + std::to_string(game_code::bits_to_float(U32(c->r6))));
        });
        // The far code's step of the update: on at func_80022C7C with s0 = 24.
        w32(game_code::fan::hook_entry(10), kFarDoubles);
        // Continues the update where the far code would hand back control. It changes s0 on the
        // way, so the caller's s0 survives only if the update restores it from its own frame.
        fake(kFarDoubles, [this](uint8_t* r, zarnet_context* c) {
            ++far_updates;
            c->r16 = guest(24);
            func_80022C7C(r, c);
        });
        f64(0x8004AB00, 350.0);
        f64(0x8004AC78, 1.0);
        f64(0x8004AC80, 100.0);
        f64(0x8004AC88, 50.0);
        for (uint32_t q = 0; q < 4; ++q) w32(0x80087010 + 4 * q, q == 1 ? 0 : 5);
        // Markers start with mode 0xFF, which means off, and with a motion other than 13050, so
        // none is shown until a test changes its slot's motion.
        for (uint32_t k = 0; k < 4; ++k) {
            give_record(rdram, marker(k));
            w8(0x80089C71 + 2 * k, 0xFF);
            motions[k] = 6800;
        }
    }
    // Runs one update and checks the calling convention across its detour: the stack pointer, the
    // return address, s0, s1 and f20 must come back as they were set.
    void frame() {
        reset_context();
        for (int n = 16; n <= 17; ++n) reg(n, 0x80110000 + uint32_t(n));
        ctx.f20.u32l = 0x3F800000;
        reg(31, 0x80123450);
        ASSERT_TRUE(run(func_80022754));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(31), 0x80123450u);
        EXPECT_EQ(reg(16), 0x80110010u);
        EXPECT_EQ(reg(17), 0x80110011u);
        EXPECT_EQ(ctx.f20.u32l, 0x3F800000u);
    }
};

TEST_F(EffectFrames, WorldPointsAndViewBytesOfFreeAndOwnedEntries) {
    struct Case {
        float x, y, z;
        uint8_t view;
    };
    // Points near the centre give 4 at either height. Further out, x gives 2 and z gives 1. The
    // last two differ from the third in one value each, x = 400 or y = 40, and both fall to 5.
    const Case cases[] = {{100, 0, 0, 4}, {0, 150, 229, 4}, {300, 60, 0, 2}, {0, 60, 300, 1}, {400, 60, 0, 5}, {300, 40, 0, 5}};
    w8(0x80047BF0 + 2, 2);
    // Two sub-points for state 2, with x offsets 5 and -6 and z offsets 7 and 8. The offsets are
    // signed bytes. From the last case's (300, 40, 0) they give (305, 40, 7) and (294, 40, 8).
    w8(0x80047BFC + 2, 5);
    w8(0x80047BFC + 3, uint8_t(-6));
    w8(0x80047C04 + 2, 7);
    w8(0x80047C04 + 3, 8);
    for (const Case& c : cases) {
        change(0, -1, 2);
        f32(entry(0) + 4, c.x);
        f32(entry(0) + 8, c.y);
        f32(entry(0) + 12, c.z);
        frame();
        EXPECT_EQ(f32(entry(0) + 0x20), c.x);
        EXPECT_EQ(f32(entry(0) + 0x24), c.y);
        EXPECT_EQ(w8(node(0) + 0x18), c.view) << c.x << " " << c.y << " " << c.z;
    }
    // The sub-points (the game's trig turns by angle 0 with the kit's constants).
    const float points[6] = {305.0f, 40.0f, 7.0f, 294.0f, 40.0f, 8.0f};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_NEAR(f32(entry(0) + 0x2C + 4 * i), points[i], 1e-3) << i;

    // Owned: the view byte of part node 17 of its slot; free entries skipped.
    change(1, 3, 4);
    w8(0x8009379C + 5500 * 3 + 0x18, 0x83);
    // Entry 2 is free, so this planted byte must survive the frame.
    w8(node(2) + 0x18, 0x55);
    frame();
    EXPECT_EQ(w8(node(1) + 0x18), 0x83);
    EXPECT_EQ(w8(node(2) + 0x18), 0x55);
    // Six cases and the owned frame: the far step runs once per update.
    EXPECT_EQ(far_updates, 7);
}

TEST_F(EffectFrames, MarkersFollowMotion13050AndAlternateTheirLists) {
    const uint32_t joint1 = 0x8009D6F0 + 2480 * 1;
    f32(joint1, 5.0f);
    f32(joint1 + 4, 6.0f);
    f32(joint1 + 8, 7.0f);
    w8(0x800929F4 + 5500 * 1, 3);
    motions[1] = 13050;
    std::vector<uint32_t> lists;
    for (int f = 0; f < 4; ++f) {
        // Cleared each round, so the log checked after the loop holds the last frame's single
        // turn.
        log.clear();
        frame();
        lists.push_back(w32(record_of(marker(1)) + 0x34));
    }
    EXPECT_FALSE(hidden(marker(1)));
    EXPECT_TRUE(hidden(marker(0)) || w32(record_of(marker(0))) == 0) << "never shown";
    // Each of the two lists stays for two frames before the other takes over.
    EXPECT_EQ(lists, (std::vector<uint32_t>{0x80089830, 0x80089830, 0x80089A30, 0x80089A30}));
    EXPECT_EQ(w8(marker(1) + 0x18), 3);
    // The marker's x is the joint's x negated. The facing direction is then -5 - 10 = -15, taken
    // from the eye to the marker.
    EXPECT_EQ(f32(marker(1) + 0x1C + 48), -5.0f);
    EXPECT_EQ(f32(marker(1) + 0x1C + 52), 6.0f);
    EXPECT_EQ(log, std::vector<std::string>{"face " + hex(marker(1) + 0x1C) + " " + std::to_string(-15.0f)});

    // Leaving the motion hides once; then the marker is left alone.
    motions[1] = 6800;
    frame();
    EXPECT_TRUE(hidden(marker(1)));
    EXPECT_EQ(w8(0x80089C73), 0xFF);
    // Makes the node visible by hand. If the update hid it on each frame outside the motion, the
    // bit would come back.
    w32(record_of(marker(1)), 1);
    frame();
    EXPECT_EQ(w32(record_of(marker(1))), 1u) << "not touched until the slot returns";

    // Setting the mode it has changes nothing.
    call(func_800226B8, {1, 3});
    EXPECT_EQ(w8(0x80089C73), 3);
    // The hidden bit is planted with the mode unchanged: a repeated call must return early and
    // leave it, not show the marker again.
    w32(record_of(marker(1)), 0x81);
    call(func_800226B8, {1, 3});
    EXPECT_EQ(w32(record_of(marker(1))), 0x81u);
    call(func_800226B8, {1, 0xFFFF});
    EXPECT_EQ(w8(0x80089C73), 0xFF);
    EXPECT_TRUE(hidden(marker(1)));
}

// ---- set-up, reload, release through the far code's seams ----------------------------------

TEST_F(EffectEntries, SetUpReloadAndReleaseReturnThroughTheirFrames) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> groups; // array -> (list, count)
    std::vector<std::string> faults;
    uint32_t next_list = 0x80270000;
    // Each build is remembered under its array. Building the same array again without a release is
    // noted as a fault, so a reload has to release before it builds.
    fake(0x80010190, [&](uint8_t*, zarnet_context* c) {
        if (groups.count(U32(c->r4))) faults.push_back("built twice " + hex(U32(c->r4)));
        groups[U32(c->r4)] = {next_list, U32(c->r7)};
        c->r2 = guest(next_list);
        next_list += 0x100;
    });
    // A release must name the list and the count that the build gave for that array. Anything else
    // is noted and leaves the group in the map.
    fake(0x800103F8, [&](uint8_t*, zarnet_context* c) {
        auto it = groups.find(U32(c->r4));
        if (it == groups.end() || it->second != std::pair{U32(c->r5), U32(c->r6)}) {
            faults.push_back("released other " + hex(U32(c->r4)));
        } else {
            groups.erase(it);
        }
    });
    std::map<uint32_t, int> pairs; // image pair -> loads - frees
    fake(0x8000F7C0, [&](uint8_t* r, zarnet_context* c) {
        // Counts loads up and frees down for each image pair, so both leaks and double frees show
        // as a balance other than 0 at the end.
        ++pairs[U32(c->r4)];
        zarnet_mem::write_u32(r, c->r4, kImages);
        zarnet_mem::write_u32(r, c->r4 + 4, kImages + 0x80);
    });
    fake(0x8000FF9C, [&](uint8_t*, zarnet_context* c) { --pairs[U32(c->r4)]; });
    for (uint32_t a : {0x8001084Cu, 0x8000DDB4u, 0x8000D584u, 0x80010984u, 0x8000DCA4u}) fake(a);
    // The far code's records and steps.
    w32(game_code::fan::hook_entry(2), 0x80240000);
    w32(game_code::fan::hook_entry(4), 0x80241000);
    w32(game_code::fan::hook_entry(5), 0x80242000);
    w32(game_code::fan::hook_entry(8), kFarDoubles);
    w32(game_code::fan::hook_entry(15), kFarDoubles + 0x10);
    // Takes the far code's place in the middle of set-up and goes on with r5 = 24. f20 has to be 0
    // on arrival, although the test starts with 2.0 in it.
    fake(kFarDoubles, [&](uint8_t* r, zarnet_context* c) {
        EXPECT_EQ(c->f20.u32l, 0u) << "the far nodes' position";
        c->r5 = guest(24);
        func_800216BC(r, c);
    });
    fake(kFarDoubles + 0x10, [&](uint8_t* r, zarnet_context* c) { func_80021CA0(r, c); });

    // Enters a routine with marked saved registers and checks that they, the return address and
    // the stack are restored, even though control passes through the far doubles.
    auto entered = [&](TranslatedFunc* f) {
        reset_context();
        reg(16, 0x80110010);
        reg(17, 0x80110011);
        reg(31, 0x80123450);
        ctx.f20.u32l = 0x40000000;
        ASSERT_TRUE(run(f));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(31), 0x80123450u);
        EXPECT_EQ(reg(16), 0x80110010u);
        EXPECT_EQ(reg(17), 0x80110011u);
        EXPECT_EQ(ctx.f20.u32l, 0x40000000u);
    };
    // An entry in use, so the reset to -1 checked below is a real change for at least one of them.
    w8(entry(2) + 3, 5);
    entered(func_8002122C);
    EXPECT_EQ(groups.size(), 7u);
    EXPECT_EQ(w32(0x8008739C), groups.at(0x80087598).first);
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(state(n), -1);
        EXPECT_EQ(int8_t(w8(entry(n) + 2)), -1);
        EXPECT_TRUE(hidden(node(n)));
        EXPECT_TRUE(hidden(marker(n)));
        EXPECT_EQ(w8(0x80089C71 + 2 * n), 0xFF);
        EXPECT_EQ(f32(record_of(marker(n)) + 0x24), -2000.0f);
    }
    // Vertices are 16 bytes each: position at 0, texture coordinates at 8 and 10, alpha at 15. The
    // coordinates count 1/32 of a texel, so 7 lies just inside the first texel and 1007 in the
    // last one of a 32-texel row.
    EXPECT_EQ(w16(0x80089C30 + 8), 7);
    EXPECT_EQ(w16(0x80089C30 + 48 + 10), 7);
    EXPECT_EQ(int16_t(w16(0x80088EC0)), -40);
    EXPECT_EQ(w16(0x80088EC0 + 16 + 8), 1007);
    EXPECT_EQ(w8(0x80088EC0 + 15), 255);
    EXPECT_EQ(pairs.size(), 28u);

    entered(func_80021A74);
    // Reload ends with the same seven groups. The faults list, checked after the release, shows
    // whether each was let go before it was built again.
    EXPECT_EQ(groups.size(), 7u);
    call(func_800218AC, {});
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(faults, std::vector<std::string>{});
    // Covers set-up, reload and release together: each pair must have been freed as often as it
    // was loaded.
    for (const auto& [pair, balance] : pairs) EXPECT_EQ(balance, 0) << hex(pair);
    EXPECT_EQ(calls_to(0x8000DCA4).size(), 24u);
    EXPECT_EQ(calls_to(0x8000DDB4).size(), 12u);
    // The far code's records start at the address in hook word 2 and are 36 bytes apart, so the
    // last call must name the twelfth.
    EXPECT_EQ(calls_to(0x8000DDB4).back().a0, 0x80240000u + 36 * 11);
}

} // namespace
