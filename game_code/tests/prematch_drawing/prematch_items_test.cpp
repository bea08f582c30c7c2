// The pre-match item list drawer, walked through the fan edition's real
// far decision between text ids and special items, and its three special
// item routines.
#include "game_code/fan_edition.hpp"
#include "prematch_kit.hpp"

// Each test writes guest memory, runs a guest routine and compares what came out: the display
// list, the recorded text calls, or the arguments that spied routines received. In the fixture,
// add() builds a list of 12-byte items and walk() runs the list drawer over it; the last three
// tests call one item routine directly instead. Text drawing is replaced by a fake that fills
// `drawn` and leaves a marker in the display list, so both the texts and the number of commands
// around them can be checked. Items have to be added before walk(), and `drawn` must be cleared by
// hand when one test draws several times.
GAME_DECL(8012A05C);
GAME_DECL(8012A214);
GAME_DECL(8012A56C);
GAME_DECL(8012A734);

namespace {

using namespace prematch_test;

// The list record holds the address of the first item at +0 and the item count at +4. It lies
// 0xF00 bytes above the items, which leaves room for 320 of them.
constexpr uint32_t kItems = 0x80240000, kListRecord = 0x80240F00;

struct Text {
    uint32_t text;
    int32_t x, y;
    uint32_t alpha, style, flags;
    bool operator==(const Text&) const = default;
    friend void PrintTo(const Text& t, std::ostream* os) {
        *os << std::hex << "{text 0x" << t.text << std::dec << " at (" << t.x << ", " << t.y << ") alpha " << t.alpha
            << std::hex << " style 0x" << t.style << " flags 0x" << t.flags << "}";
    }
};

class PrematchItems : public PrematchTest {
protected:
    std::vector<Text> drawn;
    uint32_t count = 0;

    void SetUp() override {
        PrematchTest::SetUp();
        load_section(game_code::Section::hack_tramp);
        load_section(game_code::Section::hack_far);
        w32(game_code::fan::hook_entry(49), 0x80387510);
        // The first four arguments come in registers and the rest on the guest stack from +16, so
        // alpha, style and flags are read relative to r29. The marker puts one command per text
        // into the display list.
        fake(0x800E95C8, [this](uint8_t*, zarnet_context* c) {
            const uint32_t s = U32(c->r29);
            drawn.push_back({U32(c->r5), int32_t(U32(c->r6)), int32_t(U32(c->r7)), w32(s + 16), w32(s + 20),
                             w32(s + 24)});
            marker(c, {0xE95C8000, U32(c->r5)});
        });
        w32(kListRecord, kItems);
    }
    // The style is the low half of the word at +8, so it is written after `extra` and replaces
    // that half. A style of 0 leaves the low half of `extra` as it is. The count in the list
    // record grows with each item, so the list can be walked after any add().
    void add(uint32_t word, int16_t x, int16_t y, uint32_t extra = 0, uint16_t style = 0) {
        const uint32_t at = kItems + 12 * count++;
        w32(at, word);
        w16(at + 4, uint16_t(x));
        w16(at + 6, uint16_t(y));
        w32(at + 8, extra);
        if (style != 0) w16(at + 10, style);
        w32(kListRecord + 4, count);
    }
    // Runs the drawer with a distinct value in each of s0 to s7 and in r30, then checks that these
    // and the stack pointer come back unchanged. A failed ASSERT_TRUE leaves only this helper, so
    // the calling test still goes on to its own checks.
    void walk(uint32_t alpha, uint32_t flags) {
        reset_context();
        ctx.r29 = guest(kLowStack);
        for (int r = 16; r <= 23; ++r) reg(r, 0x5000 + uint32_t(r));
        reg(30, 0x5030);
        arg(0, kCell), arg(1, kListRecord), arg(2, alpha), arg(3, flags);
        ASSERT_TRUE(run(func_8012A734));
        for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x5000u + uint32_t(r)) << "s" << r - 16;
        EXPECT_EQ(reg(30), 0x5030u);
        EXPECT_EQ(U32(ctx.r29), kLowStack);
    }
};

// The two colours are set before any item is looked at. An alpha of 0x1C8 shows the masking to one
// byte: 0xC8 remains.
TEST_F(PrematchItems, EmptyListSetsOnlyTheColours) {
    w32(kListRecord + 4, 0);
    walk(0x1C8, 0);
    EXPECT_EQ(list(), (std::vector<DlCommand>{prim(0xC8), {0xFB000000, 0xFFFFFF00}}));
}

// Text addresses, the text-id ranges of the far decision, a special kind
// without a drawing and a caption, in list order.
TEST_F(PrematchItems, ItemWordsAreTextsIdsOrSpecialItems) {
    name_texts({0xF0C0, 0xF695, 0xF696, 0xF7F1, 0xF123});
    const uint32_t note = text("note");
    w16(0x8016A8C0 + 4, 0xF123); // caption 1: its text id and style bits
    w16(0x8016A8C2 + 4, 0x0400);
    add(0x90000000 | note, 10, 20, 0, 0x11);
    add(0xF0C0, 11, 21);
    add(0xF695, 12, 22);
    // This id has a text as well, yet it must not be drawn; its neighbours 0xF695 and 0xF7F1 are.
    // It is the one item without a row in `want`.
    add(0xF696, 13, 23);
    add(0xF7F1, 14, 24);
    // Resolved through the caption table: entry 1 gives text id 0xF123 and style bits 0x0400,
    // which are joined with the item's own 0x22 to 0x422.
    add(0xF001, 15, 25, 0, 0x22);
    add(0x1000F0C0, 16, 26); // bit 28 is not part of the id
    // The flags are cut to their low 16 bits on the way to the text call, so 0x12345 arrives as
    // 0x2345.
    walk(200, 0x12345);
    const std::vector<Text> want = {
        {note & 0xEFFFFFFF, 10, 20, 200, 0x11, 0x2345}, {texts[0xF0C0], 11, 21, 200, 0, 0x2345},
        {texts[0xF695], 12, 22, 200, 0, 0x2345},        {texts[0xF7F1], 14, 24, 200, 0, 0x2345},
        {texts[0xF123], 15, 25, 200, 0x422, 0x2345},    {texts[0xF0C0], 16, 26, 200, 0, 0x2345},
    };
    EXPECT_EQ(drawn, want);
    EXPECT_EQ(list().front(), prim(200));
    // The two colour commands plus one marker per text account for the whole list, so an item that
    // is skipped must leave no command behind.
    EXPECT_EQ(list().size(), 2u + want.size());
}

TEST_F(PrematchItems, PictureAndParticipantLines) {
    const uint32_t name = text("Name");
    // The name is returned for participant 2 alone, so a wrong participant taken from 0x1323 or
    // 0x1324 shows up as text 0.
    fake(0x8011DAA8, [name](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 2 ? name : 0); });
    w16(0x8016A5AA, 0x1234);
    w8(0x800A43DC + 2, 7);
    add(0x0005, 30, 40);
    add(0x1323, 0, 60, 0, 0x3);
    add(0x1324, 0, 80, 0, 0x103); // word +8 & 0x700 lies in the style half
    // Alpha 0xFFFF is cut to 255 and flags 0x10042 to 0x42. The flags reach the picture, while the
    // participant lines use fixed flags and fixed x positions instead of the item's x of 0.
    walk(0xFFFF, 0x10042);
    const auto& pictures = spied_calls(0x800E8B6C);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].a[1], 0x1234u);
    EXPECT_EQ(pictures[0].stack, (std::vector<int32_t>{-1, 0, 0x42}));
    const std::vector<Text> want = {
        {name, 150, 60, 255, 0x3, 0x20},
        {0xC0000003, 114, 60, 255, 0x8C3, 0x120},
        {0xC0000007, 380, 60, 255, 0xC3, 0x20},
        {name, 150, 80, 255, 0x103, 0x20}, // the name alone
    };
    EXPECT_EQ(drawn, want);
}

// The special kinds that hand their item to a routine of their own.
TEST_F(PrematchItems, SpecialKindsReachTheirRoutines) {
    // The second argument is the number of stack words to record, which is why `stack` can be
    // compared as a whole further down.
    for (uint32_t vram : {0x8012A56Cu, 0x80129440u, 0x8012A05Cu, 0x8012A214u, 0x801283D4u}) spy(vram, 2);
    // Adding 0x700 marks a value that went through this call: parameter 5 has to reach the
    // participant routine as 0x705.
    fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x700 + U32(c->r4)); });
    add(0x1501, 5, 101, 0, 0x9);
    add(0x2202, 5, 102);
    add(0x7003, 5, 103);
    add(0x7904, 5, 104);
    add(0x00023105, 6, 105); // colour index from bits 16-17
    // Reaches none of the five routines and draws no text. The count of one call per routine and
    // the empty `drawn` both depend on that.
    add(0x2106, 5, 106);
    walk(77, 0xABCD0001);
    // Reports a wrong call count without ending the test, and returns an empty record rather than
    // indexing an empty vector.
    const auto first = [&](uint32_t vram) {
        EXPECT_EQ(spied_calls(vram).size(), 1u) << std::hex << vram;
        return spied_calls(vram).empty() ? Spied{} : spied_calls(vram)[0];
    };
    const Spied tile = first(0x8012A56C), card = first(0x80129440), caption = first(0x8012A05C),
                bar = first(0x8012A214), participant = first(0x801283D4);
    EXPECT_EQ((std::vector<uint32_t>{tile.a[1], tile.a[2], tile.a[3]}), (std::vector<uint32_t>{1, 101, 9}));
    EXPECT_EQ((std::vector<uint32_t>{card.a[1], card.a[2], card.a[3]}), (std::vector<uint32_t>{2, 102, 77}));
    EXPECT_EQ((std::vector<uint32_t>{caption.a[1], caption.a[2], caption.a[3]}),
              (std::vector<uint32_t>{3, kItems + 24, 77}));
    // The caption routine gets the flags uncut, with their upper half.
    EXPECT_EQ(caption.stack[0], int32_t(0xABCD0001));
    EXPECT_EQ((std::vector<uint32_t>{bar.a[1], bar.a[2], bar.a[3]}), (std::vector<uint32_t>{4, 104, 77}));
    EXPECT_EQ((std::vector<uint32_t>{participant.a[1], participant.a[2], participant.a[3]}),
              (std::vector<uint32_t>{0x705, 2, 6}));
    EXPECT_EQ(participant.stack, (std::vector<int32_t>{105, 77}));
    EXPECT_TRUE(drawn.empty());
}

// Positions are in quarter pixels: x runs from 484 / 4 = 121 to 145 and y from 100 to 116.
// Parameter 3 selects texel rows 48 to 63, as 3 * 16 * 32 = 0x600 and 63 * 32 = 0x7E0. The picture
// lies on its side: s grows up the screen and t to the right.
TEST_F(PrematchItems, TileOfPictureRow) {
    image(94, 24, 160);
    call_low(func_8012A56C, {kCell, 3, 100, 0});
    const std::vector<DlCommand> want = {
        {0xDE000000, 0x00105668}, {0xDE000000, 0x00105630}, image_load(94),
        {0x02180000, 0x01E40000 | 464}, {0x02180002, 0x01E40000 | 400},
        {0x02180004, 0x02440000 | 464}, {0x02180006, 0x02440000 | 400},
        {0x02140000, 0x600}, {0x02140002, 0x01E00600}, {0x02140004, 0x7E0}, {0x02140006, 0x01E007E0},
        {0x07000206, 0x00000604}, {0xDE000000, 0x00105698},
    };
    EXPECT_EQ(list(), want);
}

TEST_F(PrematchItems, BarTextByParameter) {
    name_texts({0xF0D5, 0xF0D6});
    const uint32_t label = text("label");
    fake(0x80127920, [label](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 2 ? label : 0); });
    spy(0x80128620, 2);
    for (uint32_t p : {0x00u, 0x02u, 0xA0u}) {
        // A new frame restarts the display list but keeps the spied calls, so all three placements
        // are still there after the loop.
        begin_frame();
        call_low(func_8012A214, {kCell, p, 50, 0x40});
    }
    const auto& placed = spied_calls(0x80128620);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].a[1], texts[0xF0D6]);
    EXPECT_EQ(placed[1].a[1], texts[0xF0D5]);
    EXPECT_EQ(placed[2].a[1], label);
    EXPECT_EQ((std::vector<uint32_t>{placed[2].a[2], placed[2].a[3]}), (std::vector<uint32_t>{220, 50}));
    EXPECT_EQ(placed[2].stack, (std::vector<int32_t>{200, 0x20}));
    // The last frame's bar, up to the fixed block.
    const auto l = list();
    ASSERT_GE(l.size(), 15u);
    // For y = 50 the bar covers 42 to 58, written as 168 and 232 in quarter pixels, and x from 200
    // to 440.
    const std::vector<DlCommand> head = {
        {0xDE000000, 0x00105668}, {0xDE000000, 0x00105630}, {0xFB000000, 0}, prim(0x80808040), kCombineTexture,
        {0x02180000, 0x03200000 | 168}, {0x02180002, 0x06E00000 | 168},
        {0x02180004, 0x03200000 | 232}, {0x02180006, 0x06E00000 | 232},
        {0x02140000, 0}, {0x02140002, 0x0FE00000}, {0x02140004, 0x1E0}, {0x02140006, 0x0FE001E0},
        {0x07000206, 0x00000604}, prim(0x40), {0xDE000000, 0x00105668},
    };
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 16), head);
    EXPECT_EQ(l.back(), (DlCommand{0xDE000000, 0x00105698}));
}

// Caption lines 24 apart from y - 14, the last one on the next free line.
TEST_F(PrematchItems, CaptionLines) {
    name_texts({0xF201, 0xF202, 0xF203, 0xF204});
    const uint32_t names = text("names");
    // The result encodes which entry address was passed: `names` + 0 for the row's start, `names`
    // + 2 for its second entry.
    fake(0x80129ED4, [names](uint8_t*, zarnet_context* c) { c->r2 = S32(names + U32(c->r4) % 8); });
    add(0, 40, 100, 0, 0x5);
    struct Case {
        uint16_t e[4];
        // A text of 0 stands for the row's last entry, 0xF204. Values in the id range are looked
        // up, and others are taken as addresses.
        std::vector<std::pair<uint32_t, int32_t>> lines; // text, y
    };
    const uint32_t e = 0x8016AD30 + 8 * 2;
    const Case cases[] = {
        {{0xF201, 0xF202, 0xF203, 0xF204}, {{names + e % 8, 86}, {0, 110}}},
        {{0xF201, 0, 0xF203, 0xF204}, {{0xF201, 86}, {names + (e + 2) % 8, 110}, {0, 134}}},
        {{0xF201, 0, 0, 0xF204}, {{0xF201, 86}, {0, 110}}},
        {{0, 0, 0xF203, 0xF204}, {{0, 86}}},
    };
    // Parameter 9 is mapped to row 2 by this byte, and a row has four halfwords, hence the 8 * 2
    // in `e`.
    w8(0x8016ACAC + 9, 2);
    image(7, 8, 8);
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 4; ++i) w16(e + 2 * i, c.e[i]);
        drawn.clear();
        call_low(func_8012A05C, {kCell, 9, kItems, 90}, {0x00010033});
        std::vector<Text> want;
        for (const auto& [t, y] : c.lines) {
            const uint32_t text = t == 0 ? texts[0xF204] : t >= 0xF000 && t < 0x10000 ? texts[t] : t;
            want.push_back({text, 40, y, 90, 0x5, 0x33});
        }
        EXPECT_EQ(drawn, want) << c.e[0] << " " << c.e[1] << " " << c.e[2];
    }
    // Without image 7 the routine draws no line at all, even though the row and its texts are
    // still in place.
    records.erase(7);
    drawn.clear();
    call_low(func_8012A05C, {kCell, 9, kItems, 90}, {0});
    EXPECT_TRUE(drawn.empty());
}

} // namespace
