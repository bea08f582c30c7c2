// The first front-end scene's sprite and panel layers, as command streams
// (the front-end overlay's drawers append marker commands), the room check
// of the list halves, and the paired name label in the text cache.
#include "first_scene_fixture.hpp"

namespace {

using namespace first_scene_test;

// A marker's first word encodes the drawer's address and its second word the drawer's second
// argument, so comparing two command lists checks which drawers ran, in what order and with what
// value.
DlCommand M(uint32_t vram, uint32_t a1) { return {marker_word(vram), a1}; }
constexpr DlCommand kEnd{0xDF000000, 0};
constexpr DlCommand kSetUp{0xDE000000, 0x001055B0};

class SpriteLayer : public FirstSceneTest {
protected:
    // Runs one pass of the layer into a new list. The routine is given the address of the write
    // cell, not the write position itself, and the commands are read back from kList, where the
    // pass began.
    std::vector<DlCommand> layer(int32_t fade) {
        begin_list();
        reset_context();
        arg(0, kCell);
        arg(1, uint32_t(fade));
        EXPECT_TRUE(run(func_8011CE98));
        return list_from(kList);
    }
    // Sprite entry i with `items` items (12 bytes each at kData + 0x400 i).
    uint32_t entry(uint32_t i, int16_t level, uint16_t flags, std::initializer_list<uint32_t> codes) {
        // Entry i's list header takes 16 bytes and its items follow directly. With 0x400 bytes per
        // entry that leaves 1008 bytes, or 84 items, before the header of entry i + 1 would be
        // overwritten.
        const uint32_t list = kData + 0x400 * i, items = list + 16;
        w32(list, items);
        w32(list + 4, uint32_t(codes.size()));
        uint32_t at = items;
        for (uint32_t c : codes) {
            // An item is a code word, two halfwords of position and a word of flags. ItemCodes
            // expects the 10, 20 and 5 again in the drawers' arguments, so changing them here
            // changes that test.
            w32(at, c);
            w16(at + 4, 10);
            w16(at + 6, 20);
            w32(at + 8, 0x00000005);
            at += 12;
        }
        // A list pointer of 0 marks a released entry. The level is a signed halfword because it
        // falls below zero. The last word is the refresh request, set for every new entry, so a
        // case that wants none must clear it afterwards.
        const uint32_t e = kSprites + 12 * i;
        w32(e, list);
        w16(e + 4, uint16_t(level));
        w16(e + 6, flags);
        w32(e + 8, 1);
        return e;
    }
};

// Fades are limited to the range -256 to 255, and 0 draws nothing. What lies beyond -256 goes into
// a second fade: -300 gives -256 and then 300 - 256 = 44, while 300 gives 255 alone. The band and
// flash markers come after the fade.
TEST_F(SpriteLayer, FadesBandsAndFlashAroundTheSprites) {
    struct Case {
        int32_t fade;
        uint32_t band, flash;
        std::vector<DlCommand> expected;
    };
    const Case cases[] = {
        {-300, 0, 0, {kSetUp, M(0x800EAD58, uint32_t(-256)), M(0x800EAD58, 44), kEnd}},
        {300, 0, 0, {kSetUp, M(0x800EAD58, 255), kEnd}},
        {-100, 767, 0, {kSetUp, M(0x800EAD58, uint32_t(-100)), M(0x800EAB34, 767), kEnd}},
        {-255, 0, 9, {kSetUp, M(0x800EAD58, uint32_t(-255)), M(0x800EADEC, 0), kEnd}},
        {0, 0, 0, {kSetUp, kEnd}},
        {255, 0, 0, {kSetUp, M(0x800EAD58, 255), kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        w32(fs::kBandOverlay, c.band);
        w32(fs::kFlashLevel, c.flash);
        // Seeded with 1 so that the 0 expected below shows the pass itself clearing the word.
        w32(0x80118A68, 1);
        EXPECT_EQ(layer(c.fade), c.expected);
        EXPECT_EQ(w32(fs::kNode3 + 0x10), kList);
        EXPECT_EQ(w32(0x80118A68), 0u);
    }
    // ASSERT leaves the test when no call was recorded, because the next line indexes the first
    // one.
    ASSERT_FALSE(calls_to(0x800F38E8).empty());
    EXPECT_EQ(calls_to(0x800F38E8)[0].a0, 0x8012C364u);
}

TEST_F(SpriteLayer, EntryLevelsFallAndSpentEntriesAreReleased) {
    const uint32_t e = entry(0, 3, 2, {0x80360000});
    // Drawn once at alpha 3, then its level is 0.
    EXPECT_EQ(layer(0), (std::vector<DlCommand>{kSetUp, {0xFA000000, 3}, {0xFB000000, 0xFFFFFF00},
                                                M(0x800E95C8, 0x80360000), kEnd}));
    EXPECT_EQ(w16(e + 4), 0u);
    EXPECT_EQ(w32(e + 8), 0u) << "the refresh word is cleared by every pass";
    // Five passes count it down to -5; the sixth releases it.
    for (int pass = 1; pass <= 5; ++pass) {
        EXPECT_EQ(layer(0), (std::vector<DlCommand>{kSetUp, kEnd})) << pass;
        // The halfword is read back unsigned, so the cast restores its sign: 0xFFFF after the
        // first pass is -1. The list pointer has to survive these passes, since it is what keeps
        // the entry in use.
        EXPECT_EQ(int16_t(w16(e + 4)), -pass);
        EXPECT_NE(w32(e), 0u);
    }
    layer(0);
    EXPECT_EQ(w32(e), 0u);

    // Flag bit 3 without a refresh: drawn at alpha 0, then falling.
    const uint32_t f = entry(1, 100, 8 | 3, {0x80360000});
    // entry() has just set the refresh word, so it is cleared before the pass to reach the other
    // path.
    w32(f + 8, 0);
    EXPECT_EQ(layer(0), (std::vector<DlCommand>{kSetUp, {0xFA000000, 0}, {0xFB000000, 0xFFFFFF00},
                                                M(0x800E95C8, 0x80360000), kEnd}));
    EXPECT_EQ(w16(f + 4), 0u);
}

// Nine items lead to four drawer calls. 0xF0BF goes through the caption table to text 0x1234,
// 0xF0C0 is itself the text offset, 0x10000012 draws the number stored at index 0x12, and 0x0A03
// passes on its 3. The other five codes leave no command here.
TEST_F(SpriteLayer, ItemCodes) {
    // Caption entry T = 0xBF of the caption table: text id 0x1234, parameter 0x40.
    w16(0x8012E8C0 + 4 * 0xF0BF, 0x1234);
    // The address is formed from the full code, not from T: 4 * 0xF0BF = 0x3C2FC, which puts this
    // entry at 0x8016ABBC, with the text id in its first halfword and the parameter in its second.
    w16(0x8012E8C0 + 4 * 0xF0BF + 2, 0x0040);
    w16(0x8016A5A0 + 2 * 0x12, 77);
    entry(0, 200, 0, {0x1000, 0x3100, 0xF0BF, 0xF0C0, 0xF696, 0x7C00, 0xF700, 0x10000012, 0x0A03});
    const auto list = layer(0);
    EXPECT_EQ(list, (std::vector<DlCommand>{kSetUp, {0xFA000000, 200}, {0xFB000000, 0xFFFFFF00},
                                            M(0x800E95C8, kTexts + 0x1234), M(0x800E95C8, kTexts + 0xF0C0),
                                            M(0x800E8B6C, 77), M(0x800EB0E0, 3), kEnd}));
    const auto& texts = spied_calls(0x800E95C8);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].a[2], 10u);
    EXPECT_EQ(texts[0].a[3], 20u);
    // The caption's parameter is combined with the item's own flags, 0x40 | 5 = 0x45, while the
    // plain text below keeps 5. The 200 is the entry's level, passed on as alpha.
    EXPECT_EQ(texts[0].stack, (std::vector<int32_t>{200, 0x40 | 5, 0}));
    EXPECT_EQ(texts[1].stack, (std::vector<int32_t>{200, 5, 0}));
    EXPECT_EQ(spied_calls(0x800EB0E0)[0].stack, (std::vector<int32_t>{200, 5, 0}));
}

TEST_F(SpriteLayer, AnimatedEmblem) {
    resources[135] = kData + 0x2000;
    // The + 1 keeps index 0 apart from the resource's own address, so a pass that skips this
    // lookup is noticed: index 0, the palette, is at 0x100 and frame 4 at 0x500.
    fake(0x800F1190, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 0x100 * (U32(c->r5) + 1)); });
    // Two frame numbers, 3 and 4, followed by the 0 that ends the sequence.
    w8(0x8012AE30, 3);
    w8(0x8012AE31, 4);
    w8(0x8012AE32, 0);
    struct Case {
        int32_t counter;
        uint32_t frame;
        int32_t after;
    };
    // Counter 7 still shows the second frame and moves on to 8. At 8 the sequence has run out, so
    // the pass starts over as if from 0: frame 3, with 1 left in the counter.
    for (const Case& c : {Case{7, 4, 8}, Case{8, 3, 1}, Case{0, 3, 1}}) {
        SCOPED_TRACE(c.counter);
        begin_list();
        w32(0x8012AE48, uint32_t(c.counter));
        reset_context();
        arg(0, kCell);
        arg(1, 0x3000);
        EXPECT_TRUE(run(func_8011C8AC));
        const uint32_t palette = kData + 0x2000 + 0x100;
        EXPECT_EQ(list_from(kList),
                  (std::vector<DlCommand>{{0xFD100000, palette - 0x80000000}, {0xE8000000, 0},
                                          {0xF5000100, 0x07000000}, {0xE6000000, 0},
                                          {0xF0000000, 0x0703C000}, {0xE7000000, 0},
                                          {0xDE000000, 0x00105668},
                                          M(0x800E7D34, kData + 0x2000 + 0x100 * (c.frame + 1))}));
        EXPECT_EQ(int32_t(w32(0x8012AE48)), c.after);
        // The picture is 128 wide and 176 + 128 / 2 = 240, the middle of a 480-pixel line.
        EXPECT_EQ(spied_calls(0x800E7D34).back().a[3], 176u);
        EXPECT_EQ(spied_calls(0x800E7D34).back().stack, (std::vector<int32_t>{48, 128, 128, 128, 128, 128}));
    }
}

TEST_F(SpriteLayer, TileStripAppendsItsQuadAtTheLocalCell) {
    // Item 0x7B05: tile image entry 0x7B05 of the table at 0x80108C58.
    w16(0x80108C58 + 4 * 0x7B05, 0x55);
    // The spy has to do two jobs: append its marker, and return an image address in r2, which the
    // strip code goes on to use.
    spy(0x800F1FD8, 2, [this](const Spied& s, zarnet_context* c) {
        marker(c, 0x800F1FD8, s.a[1]);
        c->r2 = guest(kData + 0x3000);
    });
    begin_list();
    // The offset counts 8 bytes for the list call, 8 for the loader's marker and 72 for the nine
    // commands of the strip.
    w32(kList + 8 + 8 + 72, 0xABCDEF01); // just past the strip
    reset_context();
    // A MIPS routine must hand r16 to r19 back unchanged. Each gets its own value, so two
    // registers restored in the wrong order show up as well as a lost one.
    for (int r = 16; r < 20; ++r) reg(r, 0x11110000u + uint32_t(r));
    arg(0, kCell);
    arg(1, 0x7B05);
    EXPECT_TRUE(run(func_8011CA58));
    EXPECT_EQ(w32(kCell), kList + 8 + 8 + 72) << "the cell advances by 72 bytes for the tile";
    const auto list = list_from(kList);
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], (DlCommand{0xDE000000, 0x00105668}));
    EXPECT_EQ(list[1], M(0x800F1FD8, 0x55));
    // Four corners take two commands each, one for the screen position and one for the texture
    // position. The ninth strip command draws the quad, which makes 2 + 9 = 11 in all.
    for (size_t i = 2; i < 10; ++i) EXPECT_EQ(list[i].w0 >> 24, 0x02u) << i;
    EXPECT_EQ(w32(kList + 8 + 8 + 72), 0xABCDEF01u) << "nothing written past the strip";
    const auto& load = spied_calls(0x800F1FD8);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].a[2], 1u);
    EXPECT_EQ(load[0].a[3], 0u);
    EXPECT_EQ(load[0].stack, (std::vector<int32_t>{6, 0}));
    // The strip's frame is gone and the caller's registers are back.
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    for (int r = 16; r < 20; ++r) EXPECT_EQ(reg(r), 0x11110000u + uint32_t(r));
}

TEST_F(SpriteLayer, AFullHalfDropsTheRestAndKeepsTheClosingCommand) {
    w32(fs::kListBuffer, kHeapBlock);
    w32(fs::kHalfIndex, 0);
    const uint32_t end = kHeapBlock + 0x8000;
    w32(end, 0x5EA15EA1); // first word of the other half
    entry(0, 200, 0, {0x80360000, 0x80360000, 0x80360000});
    // The cell is set by hand, 80 bytes before the end of the half. Two commands use up 16 of
    // them, and the last 64 are held back for closing the list, so the 0xFB command and the three
    // texts are dropped while kEnd still goes in.
    w32(kCell, end - 64 - 16);
    reset_context();
    arg(0, kCell);
    arg(1, 0);
    EXPECT_TRUE(run(func_8011CE98));
    EXPECT_EQ(list_from(end - 64 - 16), (std::vector<DlCommand>{kSetUp, {0xFA000000, 200}, kEnd}));
    EXPECT_NE(run_stderr().find("display list is full"), std::string::npos);
    EXPECT_EQ(w32(end), 0x5EA15EA1u);
}

// ---- the panel layer --------------------------------------------------------------

class PanelLayer : public FirstSceneTest {
protected:
    static constexpr uint32_t kDescriptor = kData + 0x100;
    // Nodes are 236 (0xEC) bytes apart, so the halfword at 0xEA that panel() writes is the last
    // one of its node.
    uint32_t node(uint32_t k) const { return fs::kPanelNodes + 236 * k; }

    void SetUp() override {
        FirstSceneTest::SetUp();
        // A node reaches its render slot through this pointer, and the depth that a pass stores is
        // read back at 0x24 in that slot.
        for (uint32_t k = 0; k < 4; ++k) w32(node(k) + 0x14, kRenderSlots + 0x40 * k);
    }
    // The flags change what the other words mean: a banner takes its direction number from
    // `drawn`. With 0x4000 set, the low bits pick the drawing: 1 for letterbox bands, 2 or 3 for
    // an animated backdrop, 4 for a stepped one.
    void descriptor(uint16_t picture, uint16_t w, uint16_t h, uint16_t top, uint16_t drawn, uint16_t flags,
                    int16_t cx = 0, int16_t cy = 0) {
        const uint16_t words[] = {picture, w, h, top, drawn, flags, uint16_t(cx), uint16_t(cy)};
        for (uint32_t i = 0; i < 8; ++i) w16(kDescriptor + 2 * i, words[i]);
    }
    // Sets up a panel at full size (scale 256) with no offset. Mode 1 is in front, 2 behind and
    // 0x10 off. It rewrites offsets and scale on each call, so a test must change those after
    // calling it.
    void panel(uint32_t k, uint16_t mode, int16_t alpha = 255, uint16_t frame = 0) {
        w32(node(k) + 0xDC, kDescriptor);
        w16(node(k) + 0xE0, 0);
        w16(node(k) + 0xE2, 0);
        w16(node(k) + 0xE4, 256);
        w16(node(k) + 0xE6, uint16_t(alpha));
        w16(node(k) + 0xE8, mode);
        w16(node(k) + 0xEA, frame);
    }
    std::vector<DlCommand> build(uint32_t k = 0) {
        begin_list();
        reset_context();
        arg(0, kCell);
        arg(1, node(k));
        EXPECT_TRUE(run(func_8011C3DC));
        EXPECT_EQ(w32(node(k) + 0x10), kList);
        return list_from(kList);
    }
};

// Written even when the panel draws nothing, where kPanelStart is absent: alpha 0 yields just this
// command and kEnd.
constexpr DlCommand kPanelEnd{0xDE000000, 0x80105E60};
const std::vector<DlCommand> kPanelStart = {
    {0xDE000000, 0x001055B0}, {0xE2001E01, 0}, {0xE200001C, 0x005041C8}, {0xE3001201, 0x00002000}};

std::vector<DlCommand> join(std::vector<DlCommand> a, const std::vector<DlCommand>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 14 commands are six lists laid end to end: four commands (32 bytes) for node 2, six (48
// bytes) for node 1, and a lone kEnd for each panel that is off. The panel lists therefore begin
// at 80 + 8k.
TEST_F(PanelLayer, ClosingTheNodeListsAndPanelsThatAreOff) {
    for (uint32_t k = 0; k < 4; ++k) panel(k, 0x10);
    begin_list();
    reset_context();
    arg(0, kCell);
    EXPECT_TRUE(run(func_8011D080));
    EXPECT_EQ(list_from(kList),
              (std::vector<DlCommand>{{0xDE000000, 0x001056B8}, {0xE3001201, 0x00002000}, {0xDE000000, 0x80105728}, kEnd,
                                      kSetUp, {0xFA000000, 0xFF}, {0xFB000000, 0xFFFFFF00}, {0xE3001201, 0x00002000},
                                      {0xDE000000, 0x80105728}, kEnd, kEnd, kEnd, kEnd, kEnd}));
    EXPECT_EQ(w32(fs::kNode2 + 0x10), kList);
    EXPECT_EQ(w32(fs::kNode1 + 0x10), kList + 32);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(w32(node(k) + 0x10), kList + 80 + 8 * k);
        EXPECT_EQ(w8(node(k) + 0x18) & 0x80, 0x80) << "hidden through its kind byte";
    }
}

TEST_F(PanelLayer, CentredPictureOfItsOwnResource) {
    constexpr uint32_t kPalette = kData + 0x4000;
    // The first output receives a decoy address, so a pass that takes it instead of the second
    // output loads the wrong palette.
    fake(0x800F1ED8, [](uint8_t* r, zarnet_context* c) {
        zarnet_mem::write_u32(r, c->r5, kPalette + 0x9999);
        zarnet_mem::write_u32(r, c->r6, kPalette);
        c->r2 = 1;
    });
    descriptor(0x8123, 256, 64, 30, 200, 0x8000 | 0x200);
    panel(0, 1, 0);
    EXPECT_EQ(build(), (std::vector<DlCommand>{kPanelEnd, kEnd})) << "alpha 0 hides the picture";

    panel(0, 1, 128);
    // Scale 128 halves the drawn size: 200 * 128 / 256 = 100 wide and 32 high. The left edge still
    // comes from the unscaled width, 240 - 200 / 2 = 140.
    w16(node(0) + 0xE4, 128);
    const auto list = build();
    // The palette holds 256 two-byte colours, so the pixels start 512 bytes in. The palette load
    // carries the last colour's index: 255 << 14 = 0x3FC000.
    EXPECT_EQ(list, join(join(kPanelStart, {{0xFB000000, 0}, {0xFA000000, 128}, {0xFD100000, kPalette - 0x80000000},
                                            {0xE8000000, 0}, {0xF5000100, 0x07000000}, {0xE6000000, 0},
                                            {0xF0000000, 0x073FC000}, {0xE7000000, 0}, {0xDE000000, 0x00105668},
                                            M(0x800E7D34, kPalette + 512)}),
                         {kPanelEnd, kEnd}));
    const Spied& s = spied_calls(0x800E7D34).back();
    EXPECT_EQ(s.a[2], 1u) << "8-bit";
    EXPECT_EQ(s.a[3], 140u);
    EXPECT_EQ(s.stack, (std::vector<int32_t>{30, 256, 64, 100, 32, 256}));
    EXPECT_EQ(w8(node(0) + 0x18), 0);
    EXPECT_EQ(f32(kRenderSlots + 0x24), 30000.0f);

    // Mode 2 (behind) with a 4-bit picture of the shared resource.
    fake(0x800F1190, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 0x40 * U32(c->r5)); });
    descriptor(3, 32, 16, 10, 32, 0x1000);
    panel(0, 2);
    w16(node(0) + 0xE0, 5);
    w16(node(0) + 0xE2, 7);
    EXPECT_EQ(build(), (std::vector<DlCommand>{kPanelEnd, kEnd})) << "no shared resource";
    w32(fs::kSharedPalette, kData + 0x5000);
    const auto shared = build();
    // The fake puts picture 3 at 3 * 0x40 = 0xC0. Its palette starts 16 bytes in, and 16 two-byte
    // colours put the pixels at 16 + 32 = 48. The load then carries index 15: 15 << 14 = 0x3C000.
    EXPECT_EQ(shared[6], (DlCommand{0xFD100000, kData + 0x5000 + 0xC0 + 16 - 0x80000000}));
    EXPECT_EQ(shared[10], (DlCommand{0xF0000000, 0x0703C000}));
    EXPECT_EQ(shared[13], M(0x800E7D34, kData + 0x5000 + 0xC0 + 48));
    // This picture is not centred: x is the node's offset 5 alone, and y is the descriptor's top
    // plus the node's offset, 10 + 7 = 17.
    EXPECT_EQ(spied_calls(0x800E7D34).back().a[3], 5u);
    EXPECT_EQ(spied_calls(0x800E7D34).back().stack[0], 17);
    EXPECT_EQ(w8(node(0) + 0x18), 5);
    EXPECT_EQ(f32(kRenderSlots + 0x24), -30000.0f);
}

TEST_F(PanelLayer, LetterboxBands) {
    struct Case {
        uint16_t height;
        std::vector<std::vector<int32_t>> bands;
    };
    // Each band is left, top, right, bottom. A 400-pixel opening leaves (480 - 400) / 2 = 40 at
    // each side. With height 230 it would end at row 250, below the screen, so there is no bottom
    // band and the sides stop at 239.
    const Case cases[] = {
        {200, {{0, 0, 479, 20}, {0, 220, 479, 239}, {0, 20, 40, 220}, {440, 20, 479, 220}}},
        {230, {{0, 0, 479, 20}, {0, 20, 40, 239}, {440, 20, 479, 239}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Recorded calls pile up across cases, so without this the second case would also see the
        // bands of the first.
        spied.clear();
        descriptor(0, 0, c.height, 20, 400, 0x8000 | 0x4000 | 1);
        panel(0, 1, 0x77);
        const auto list = build();
        EXPECT_EQ(std::vector<DlCommand>(list.begin() + 4, list.begin() + 6),
                  (std::vector<DlCommand>{{0xFA000000, 0xFFFFFF77}, {0xFCFFFFFF, 0xFFFDF6FB}}));
        std::vector<std::vector<int32_t>> bands;
        for (const Spied& s : spied_calls(0x800EA8D8)) {
            bands.push_back({int32_t(s.a[1]), int32_t(s.a[2]), int32_t(s.a[3]), s.stack[0]});
        }
        EXPECT_EQ(bands, c.bands);
        EXPECT_EQ(list.back(), kEnd);
    }
}

TEST_F(PanelLayer, AnimatedAndSteppedBackdrops) {
    // Twenty images, keys 235 to 254. With the counter at 39 the last one is shown, so the image
    // fetched ahead wraps round to 235.
    for (uint32_t key = 235; key < 255; ++key) resources[key] = kData + 0x6000;
    w32(0x801041A8, 39);
    descriptor(0, 0, 0, 0, 0, 0x8000 | 0x4000 | 2);
    panel(0, 1);
    const auto list = build();
    // Positions are in quarter pixels: 0x780 / 4 = 480 and 0x3C0 / 4 = 240, the whole screen.
    // Texture positions are in 32nds: columns 8 to 56 and rows 20 to 42 of the 64 x 64 picture are
    // stretched over it.
    const std::vector<DlCommand> backdrop = {
        {0xDE000000, 0x00105668}, {0xDE000000, 0x00105630}, M(0x800ED2F8, 0), {0xDE000000, 0x0012ADA8},
        {0xFD500000, kData + 0x6000 - 0x80000000}, {0xF5500000, 0x07000000}, {0xE6000000, 0},
        {0xF3000000, 0x073FF200}, {0xE7000000, 0}, {0xF5400800, 0}, {0xF2000000, 0x000FC0FC},
        {0x02180000, 0}, {0x02180002, 0x07800000}, {0x02180004, 0x000003C0}, {0x02180006, 0x078003C0},
        {0x02140000, 0x01000280}, {0x02140002, 0x07000280}, {0x02140004, 0x01000540}, {0x02140006, 0x07000540},
        {0x07000206, 0x00000604}, M(0x800ED320, 0)};
    EXPECT_EQ(list, join(join(kPanelStart, backdrop), {kPanelEnd, kEnd}));
    auto keys = calls_to(0x800F0C80);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].a0, 254u);
    EXPECT_EQ(keys[1].a0, 235u) << "the next frame's image is touched";

    // Stepped backdrop: the next step is touched up to frame 45.
    for (uint16_t frame : {45, 46}) {
        SCOPED_TRACE(frame);
        calls.clear();
        resources[300 + frame] = kData + 0x6000;
        descriptor(300, 0, 0, 0, 0, 0x8000 | 0x4000 | 4);
        panel(0, 1, 255, frame);
        const auto stepped = build();
        // Unlike the animated backdrop, this one shows the whole picture: from 0 to 0x800 / 32 =
        // 64 both ways.
        EXPECT_EQ(stepped[kPanelStart.size() + 15], (DlCommand{0x02140000, 0}));
        EXPECT_EQ(stepped[kPanelStart.size() + 18], (DlCommand{0x02140006, 0x08000800}));
        keys = calls_to(0x800F0C80);
        ASSERT_EQ(keys.size(), frame == 45 ? 2u : 1u);
        EXPECT_EQ(keys[0].a0, 300u + frame);
        if (frame == 45) EXPECT_EQ(keys[1].a0, 346u);
    }

    // A missing image draws nothing but still touches the next one.
    calls.clear();
    resources.clear();
    descriptor(0, 0, 0, 0, 0, 0x8000 | 0x4000 | 3);
    panel(0, 1);
    EXPECT_EQ(build(), join(kPanelStart, {kPanelEnd, kEnd}));
    EXPECT_EQ(calls_to(0x800F0C80).size(), 2u);
}

TEST_F(PanelLayer, BannerLoadsByWidthAndScrollsAlongItsDirection) {
    constexpr uint32_t kImage = kData + 0x7000;
    resources[0x8050] = kImage;
    // Direction 3, given in `drawn`, selects the byte pair at 2 * 3 = 6: -2 across and 1 down per
    // frame. By frame 10 the banner has moved by (-20, 10).
    w8(0x8012AE5C + 6, uint8_t(int8_t(-2)));
    w8(0x8012AE5D + 6, 1);
    struct Case {
        uint16_t w, h;
        uint32_t load_block, set_tile, tile_size;
    };
    // Pixels take 4 bits. 8 x 4 is 16 bytes or 8 halfwords, so the load ends at 7; 64 x 32 is 512
    // halfwords and ends at 0x1FF. The tile size holds four times the last column and row: 7 * 4 =
    // 0x1C and 3 * 4 = 0x0C.
    for (const Case& c : {Case{8, 4, 0x07007800, 0xF5400200, 0x0001C00C}, Case{64, 32, 0x071FF200, 0xF5400800, 0x000FC07C}}) {
        SCOPED_TRACE(c.w);
        descriptor(0x8050, c.w, c.h, 0, 3, 0x8000 | 0x400, 240, 120);
        panel(0, 1, 255, 10);
        const auto list = build();
        const size_t b = kPanelStart.size();
        EXPECT_EQ(list[b + 3], (DlCommand{0xDE000000, 0x0012ADD0}));
        EXPECT_EQ(list[b + 4], (DlCommand{0xFD500000, kImage - 0x80000000}));
        EXPECT_EQ(list[b + 7], (DlCommand{0xF3000000, c.load_block}));
        EXPECT_EQ(list[b + 9], (DlCommand{c.set_tile, 0}));
        EXPECT_EQ(list[b + 10], (DlCommand{0xF2000000, c.tile_size}));
        // Centre (240 - 20, 120 + 10): corners 360 and 60 away.
        EXPECT_EQ(list[b + 11], (DlCommand{0x02180000, uint32_t(4 * (220 - 360)) << 16 | uint32_t(4 * 70)}));
        EXPECT_EQ(list[b + 14], (DlCommand{0x02180006, uint32_t(4 * 580) << 16 | uint32_t(4 * 190)}));
        EXPECT_EQ(list[b + 18], (DlCommand{0x02140006, uint32_t(32 * c.w) << 16 | uint32_t(32 * c.h)}));
        EXPECT_EQ(list[b + 19], (DlCommand{0x07000206, 0x00000604}));
        EXPECT_EQ(list[b + 20], M(0x800ED320, 0));
    }
}

// ---- the paired name label ----------------------------------------------------------

class PairedLabel : public FirstSceneTest {
protected:
    // The fakes look these up on each call. An id without an entry yields address 0, as operator[]
    // of a map creates a zero value.
    std::map<uint32_t, uint32_t> names, record_texts; // by entry id

    void SetUp() override {
        FirstSceneTest::SetUp();
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 0x100); });
        fake(0x80009B10, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(names[U32(c->r4)]); });
        fake(0x80009A7C, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_texts[U32(c->r4)]); });
        put_string(kTexts + 0xF1F4, "!");
        put_string(0x8012BAC0, " & ");
        put_string(0x8012AD40, "?");
        // Each entry has a 0x100 block with its name at the start and its record text at 0x80,
        // which leaves room for the 120-character name used below.
        for (uint32_t i = 1; i <= 5; ++i) {
            names[0x100 + i] = kData + 0x100 * i;
            record_texts[0x100 + i] = kData + 0x100 * i + 0x80;
            put_string(names[0x100 + i], "Name" + std::to_string(i));
            put_string(record_texts[0x100 + i], "Record" + std::to_string(i));
        }
    }
    uint32_t label(uint32_t v) {
        reset_context();
        arg(0, v);
        EXPECT_TRUE(run(func_8011B78C));
        return v0();
    }
};

TEST_F(PairedLabel, SingleAndPairedLabelsAreBuiltOnce) {
    EXPECT_EQ(label(0), 0x8012AD40u);
    const uint32_t single = label(3);
    EXPECT_EQ(string_at(single), "Record3!");
    // The low byte names the first of the pair and the high byte the second. A single key takes
    // the record text instead of the name, and both forms end with the "!" text.
    const uint32_t pair = label(0x0201);
    EXPECT_EQ(string_at(pair), "Name1 & Name2!");
    EXPECT_NE(pair, single);
    // Changing the source after the first build shows that the second call returns the stored
    // label and does not build it again.
    put_string(names[0x101], "Other");
    EXPECT_EQ(label(0x0201), pair);
    EXPECT_EQ(string_at(pair), "Name1 & Name2!") << "kept from its first build";
    EXPECT_EQ(w32(pair + 0x50), 0x0201u);
    EXPECT_EQ(w32(pair + 0x54), 30u);
}

TEST_F(PairedLabel, ALongNameStopsInsideItsSlot) {
    put_string(names[0x104], std::string(120, 'x'));
    const uint32_t slot = label(0x0504);
    // 79 characters and the terminator fill 80 bytes, and the key word starts right there at 0x50.
    // One character more would overwrite the key by which the slot is found again. The second name
    // and the "!" are dropped.
    EXPECT_LE(string_at(slot).size(), 79u);
    EXPECT_EQ(string_at(slot), std::string(79, 'x'));
    EXPECT_EQ(w32(slot + 0x50), 0x0504u);
    EXPECT_EQ(w32(slot + 0x54), 30u);
    EXPECT_EQ(label(0x0504), slot) << "found again under its keys";
    // Slots are 88 bytes apart, and 0x50 in the next one is its key word, still 0 because the
    // second lookup took no new slot.
    EXPECT_EQ(w32(slot + 88 + 0x50), 0u) << "the next slot is untouched";
}

} // namespace
