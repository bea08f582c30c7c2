// Gauge panels (0x66, 0x67), opening cards (0x51) with their value tiles,
// the slot card (0x68), boxed texts and information panels (0x6B, 0x6D),
// the row list (0x5C) and the grid board (0x6A), drawn through the draw
// harness.
#include <array>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_kit.hpp"

GAME_DECL(80139290);
GAME_DECL(8013937C);
GAME_DECL(801393A0);
GAME_DECL(80139CBC);
GAME_DECL(80141A3C);
GAME_DECL(801418F8);
GAME_DECL(8013D9C8);
// This entry belongs to the ovl_c overlay, so its function carries that suffix
// (func_80142684_ovl_c) and is also looked up by address through the overlay table at the end of
// its test.
GAME_DECL_IN(80142684, ovl_c);

namespace {

using namespace prematch_test;

DlCommand gauge_marker() { return {0xDE640000, 0}; }

// Adds nothing to PrematchDrawn. It gives the slot, panel, row list and grid fixtures below one
// common base, and with it the recorded `wholes`, `textures` and `calls`.
class PrematchGaugeCards : public PrematchDrawn {};

// ---- gauge panels ------------------------------------------------------------------------------

TEST_F(PrematchGaugeCards, GaugeShrinksTowardItsRightEdge) {
    // The fixed image of the right half: it is expected in 60..110 with minimum width 64 in each
    // case, however the left image changes.
    const uint32_t a = drawn(0xF1C1, 50);
    struct Case {
        int16_t capacity, width;
        Rect box;
        int32_t min;
    };
    // The gauge keeps its right edge at 60 and moves only the left one. Width 55 exceeds the
    // capacity of 40 and is cut to it, so it gives the same box as width 40. The last column is
    // the smaller of width and capacity, which is 0 when there is no capacity.
    const Case cases[] = {
        {0, 20, {10, 60, 20, 40}, 0},  // no capacity: stretched
        {40, 20, {35, 60, 20, 40}, 20}, // 60 - 50 * 20 / 40
        {40, 40, {10, 60, 20, 40}, 40},
        {40, 55, {10, 60, 20, 40}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.width);
        clear();
        // The descriptor is made anew in each round because its width is the value under test; the
        // key 0x800A3410 stays the same.
        const uint32_t b = drawn(0x800A3410, c.width);
        dispatch(object(0x6600, {{0x00, 10}, {0x02, 20}, {0x08, 60}, {0x0C, c.capacity}, {0x10, 110}, {0x12, 40}}));
        EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(55, {10, 110, 20, 40})}));
        EXPECT_EQ(textures, (std::vector<Handed>{handed(a, {60, 110, 20, 40}, 64), handed(b, c.box, c.min)}));
        EXPECT_EQ(list(), with_block({whole(55)}, {texture(a), texture(b)}));
    }
    // A missing image skips only itself.
    clear();
    // Without its record the lookup of this key finds nothing, while the panel and the other image
    // must still reach the list.
    records.erase(0x800A3410);
    dispatch(object(0x6600, {{0x10, 110}}));
    EXPECT_EQ(list(), with_block({whole(55)}, {texture(a)}));
}

// Covers which panel (56, 57 or 58) and which name the entry gauge picks from the selection word,
// the entry's group and the flag word at +0x4A, and how both images are fitted.
TEST_F(PrematchGaugeCards, EntryGaugeHighlightAndCentredName) {
    // The entry number goes through several tables at once: it is the low part of the object's
    // kind, the index into the 24-byte name records and the index of the entry's group byte.
    constexpr uint32_t kN = 3;
    const uint32_t label = text("label3");
    fake(0x801270A0, [label](uint8_t*, zarnet_context* c) { c->r2 = guest(label); });
    const uint32_t name = drawn(label, 16);
    const uint32_t group_text = id_text(0xF700, "group");
    const uint32_t group_name = drawn(group_text, 40);
    const uint32_t entry = drawn(0x800A342A + 24 * kN, 10);
    w8(0x800A43DC + kN, 2);       // the entry's group
    w16(0x8016E400 + 4, 0xF700);  // group 2's text
    w8(0x8016E420 + 3, 2);        // slot 3's group
    w8(0x8016E420 + 4, 7);        // slot 4's group
    w16(0x800A4176, kN);          // the second marked entry
    struct Case {
        const char* name;
        uint32_t selection;
        uint16_t flags;
        uint32_t panel;
        bool highlighted;
        uint32_t name_image;
    };
    // Panel 56 needs a match: 0x13 picks slot 3, whose group 2 is also the entry's. 0x14 picks
    // slot 4 with group 7, where flag 8 decides between 58 and 57. 0x44 has the same low digit as
    // 0x14, so its highlight comes from the marked entry and not from the group. With no selection
    // the entry's own label replaces the group name.
    const Case cases[] = {
        {"no selection", 0, 8, 57, false, name},
        {"below 16", 0x0F, 8, 57, false, group_name},
        {"slot group", 0x13, 0, 56, true, group_name},
        {"other slot group", 0x14, 8, 58, false, group_name},
        {"other slot group, plain", 0x14, 0, 57, false, group_name},
        {"marked entry", 0x44, 8, 56, true, group_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        w32(0x800A35AC, c.selection);
        const uint32_t o = object(0x6700 | kN, {{0x00, 10}, {0x02, 20}, {0x08, 60}, {0x0C, 40}, {0x10, 110}, {0x12, 40}});
        w16(o + 0x4A, c.flags);
        w8(o + pm::object::kAlpha, 0x80);
        w8(o + pm::object::kGrey, 0x40);
        w16(o + pm::object::kDirection, 2);
        dispatch(o);
        // The panel moves with the direction index; the images do not.
        EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(c.panel, moved({10, 110, 20, 40}, 2))}));
        // The expected numbers follow from a capacity of 32, not from the 40 in the layout: width
        // 16 gives 60 - 50 * 16 / 32 = 35, and the group name's width of 40 is cut to 32, which
        // fills the box from 10.
        const uint32_t name_width = c.name_image == name ? 16 : 32;
        // The entry image is centred instead: 10 of 40 over the 50 units from 60 to 110 is 12,
        // which leaves (50 - 12) / 2 = 19 on each side, hence 79..91.
        const Rect name_box = c.name_image == name ? Rect{35, 60, 20, 40} : Rect{10, 60, 20, 40};
        EXPECT_EQ(textures, (std::vector<Handed>{handed(c.name_image, name_box, int32_t(name_width)),
                                                 handed(entry, {79, 91, 20, 40}, 10)}));
        // A highlighted panel is drawn without the grey, with alpha alone. The others take grey
        // 0x40, and after panel 57 the colour is set back so that the images that follow are not
        // dimmed; 56 and 58 have no such second colour command.
        std::vector<DlCommand> head = {prim(c.highlighted ? 0x80 : 0x40404080), whole(c.panel)};
        if (c.panel == 57) head.push_back(prim(0x80));
        EXPECT_EQ(list(), with_block(head, {texture(c.name_image), texture(entry), kPipeSync}));
    }
}

// ---- the slot table's contents and the slot card --------------------------------------------

class PrematchSlots : public PrematchGaugeCards {
protected:
    // Base of the slot records, which are 34 bytes apart. The name string starts at +0 and the
    // fields used here lie at +0x1A, +0x1C, +0x1E and +0x1F.
    static constexpr uint32_t kSlot = 0x80176400;
    void SetUp() override {
        PrematchGaugeCards::SetUp();
        // Each faked text routine returns an address that encodes both who was called and with
        // what: 0x800EA304 called with 7 gives 0x805A3047. A wrong routine or a wrong record field
        // therefore shows up as a different address. Only the low four bits of the argument
        // survive, so the field values must stay below 16.
        for (const uint32_t vram : {0x800EA304u, 0x800EA4A4u, 0x800EA744u, 0x800F6ADCu}) {
            fake(vram, [vram](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80500000 | (vram & 0xFFFF) << 4 | (U32(c->r4) & 15)); });
        }
        put_string(kSlot + 34 * 2, "two");
        // The four fields get different values so that the last digit of a returned address names
        // the field it was read from.
        w16(kSlot + 34 * 2 + 0x1A, 9);
        w16(kSlot + 34 * 2 + 0x1C, 7);
        w8(kSlot + 34 * 2 + 0x1E, 5);
        w8(kSlot + 34 * 2 + 0x1F, 3);
    }
};

// Checks which record field and which text routine belong to each kind, then enters the same
// routine a second way, at 0x8013937C.
TEST_F(PrematchSlots, ContentsOfARecordAndTheEntries) {
    const uint32_t r = kSlot + 34 * 2;
    struct Case {
        uint32_t kind;
        uint32_t expected;
    };
    // 0x510D returns the record itself, that is its name. The last digits show the fields: 7 is
    // +0x1C, 5 is +0x1E, 3 is +0x1F and 9 is +0x1A. Kind 0x5000 has no case of its own and ends up
    // with the same text as 0x510F.
    const Case cases[] = {
        {0x510D, r}, {0x510E, 0x805A3047}, {0x510F, 0x805A4A45}, {0x5110, 0x8056ADC3}, {0x5111, 0x805A7449}, {0x5000, 0x805A4A45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        EXPECT_EQ(uint32_t(call(func_80139290, {c.kind, 2})), c.expected);
        // The routine must leave the stack pointer and the return address as it found them, on
        // each of its paths.
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    }
    // With 5 in +0x1F the text routine's answer, which would be 0x8056ADC5 here, is not used; a
    // fixed address comes back instead.
    w8(r + 0x1F, 5);
    EXPECT_EQ(uint32_t(call(func_80139290, {0x5110, 2})), 0x80175158u);

    // The short-value entry on the routine's frame, as the full run has it.
    namespace frame = game_code::ovl_c_frames::slot_content;
    reset_context();
    // This entry starts in the middle of the routine, so it expects the frame to be open already
    // and the record's address in register 3. The frame has to be built by hand before the run.
    const uint32_t at = push_frame(frame::kSize);
    frame_word(frame::kRa, 0x80123450);
    // Deliberately different from the address saved in the frame: the check of r31 below passes
    // only if the routine reloads it from the frame before returning.
    ctx.r31 = guest(0x8013A300);
    reg(3, r);
    EXPECT_TRUE(run(func_8013937C));
    EXPECT_EQ(v0(), 0x805A4A45u);
    EXPECT_EQ(U32(ctx.r29), at + frame::kSize);
    EXPECT_EQ(U32(ctx.r31), 0x80123450u);
}

TEST_F(PrematchSlots, SlotCardPanelsCardsAndTheEmptyName) {
    // Each box is four halfwords: left and top at +0 and +2, right and bottom at +8 and +0xA, with
    // the capacity at +0xC where there is one. Nearly all numbers differ, so a box read from the
    // wrong offset cannot match by chance.
    const std::map<uint32_t, int16_t> layout = {
        {0x00, 1},  {0x02, 2},  {0x08, 81}, {0x0A, 42}, {0x10, 5},   {0x12, 6},   {0x18, 55},  {0x1A, 16},
        {0x1C, 40}, {0x20, 7},  {0x22, 8},  {0x28, 57}, {0x2A, 18},  {0x2C, 50},  {0x30, 9},   {0x32, 10},
        {0x38, 59}, {0x3A, 20}, {0x3C, 60}, {0x40, 11}, {0x42, 12},  {0x48, 61},  {0x4A, 22},  {0x4C, 70},
        {0x60, 20}, {0x62, 30}, {0x68, 148}, {0x6A, 44}};
    const uint32_t r = kSlot + 34 * 2;
    // Images exist for three of the slot's texts. The box at 0x30..0x3A belongs to the one without
    // an image, which is why no texture is expected at 9..59.
    const uint32_t name = drawn(r, 30), line = drawn(0x805A3047, 30), value = drawn(0x8056ADC3, 30);
    // The slot's short name has no image: its box stays empty.
    for (const uint16_t kind : {uint16_t(0x6802), uint16_t(0x6882)}) {
        SCOPED_TRACE(testing::Message() << std::hex << kind);
        clear();
        const uint32_t o = object(kind, layout);
        w8(o + pm::object::kAlpha, 0x90);
        w8(o + pm::object::kGrey, 0x20);
        w16(o + pm::object::kDirection, 4);
        dispatch(o);
        // Kind bit 0x80 selects the small form: the name fills the large box at full width, panel
        // 51 lies in the first text box, and neither grey nor the direction index is applied even
        // though both are set.
        if (kind & 0x80) {
            EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(51, {5, 55, 6, 16})}));
            EXPECT_EQ(textures, (std::vector<Handed>{handed(name, {1, 81, 2, 42}, 80)}));
            EXPECT_EQ(list(), (std::vector<DlCommand>{kPipeSync, kCombineTexture, whole(51), texture(name)}));
        } else {
            // In the large form only the panel moves with the direction index. Each text ends 4
            // short of its layout box, for example 55 - 4 = 51 for the name, and takes the box's
            // capacity as its minimum width.
            EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(28, moved({1, 81, 2, 42}, 4))}));
            EXPECT_EQ(textures, (std::vector<Handed>{handed(name, {5, 51, 6, 16}, 40), handed(line, {7, 53, 8, 18}, 50),
                                                     handed(value, {11, 57, 12, 22}, 70)}));
            EXPECT_EQ(list(), with_block({kPipeSync, kCombineTexture, prim(0x20202090), whole(28), prim(0x90)},
                                         {texture(name), texture(line), texture(value)}));
        }
    }
    // Slot 1 has no name: card 39 and caption 0xF18C centred in 128.
    clear();
    // The caption box runs from 20 to 148, so an image 64 wide in those 128 units leaves 32 on
    // each side and lands at 52..116.
    const uint32_t caption = drawn(0xF18C, 64);
    dispatch(object(0x6801, layout));
    EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(39, moved({1, 81, 2, 42}, 0))}));
    EXPECT_EQ(textures, (std::vector<Handed>{handed(caption, {52, 116, 30, 44}, 64)}));
}

// ---- opening cards ---------------------------------------------------------------------------------

class PrematchOpeningCards : public PrematchSlots {
protected:
    // Two boxes share this layout: the art spans 4..106 and the content starts at 10. Both use
    // 20..44 vertically, 32 by 16 is the art's size in texels and 48 is the content's capacity.
    std::map<uint32_t, int16_t> card_layout = {{0x10, 4},  {0x1C, 32}, {0x1E, 16}, {0x20, 10},
                                               {0x22, 20}, {0x28, 106}, {0x2A, 44}, {0x2C, 48}};
    // Sets how far a card is open, from 0 (closed) to 24 (fully open). The mask drops kind bit
    // 0x80, so 0x5103 and 0x5183 share one table entry.
    void opening(uint32_t card, uint8_t w) { w8(0x80170994 + 4 * (card & 0x7F), w); }
    // Builds a card object with fixed alpha, grey and direction index 1. `v` is the card's value,
    // `id` a packed entry number and `phase` drives the fade of the 0x80 kinds.
    uint32_t card(uint16_t kind, int16_t v, uint16_t id = 0, int16_t phase = 0) {
        const uint32_t o = object(kind, card_layout);
        w16(o + pm::object::kCount0, uint16_t(v));
        w16(o + pm::object::kValue, id);
        w16(o + pm::object::kPhase, uint16_t(phase));
        w8(o + pm::object::kAlpha, 0xC0);
        w8(o + pm::object::kGrey, 0x30);
        w16(o + pm::object::kDirection, 1);
        return o;
    }
};

TEST_F(PrematchOpeningCards, ClosedOrUnknownCardsAppendNothing) {
    opening(0x5104, 0);
    opening(0x510B, 24);
    for (const uint16_t kind : {uint16_t(0x5104), uint16_t(0x510B), uint16_t(0x5112), uint16_t(0x51FF)}) {
        SCOPED_TRACE(testing::Message() << std::hex << kind);
        clear();
        // kCell holds the write position of the display list, so an unchanged word proves that no
        // command was appended, not even a colour or a sync.
        const uint32_t before = w32(kCell);
        dispatch(card(kind, 5));
        EXPECT_EQ(w32(kCell), before);
        EXPECT_EQ(vertices_taken(), 0u);
    }
}

TEST_F(PrematchOpeningCards, NumberCardWithoutArtOpensToItsWidth) {
    // Card 0x5104 with value 5: the numbered image in style 0x8830 over the
    // card opened 12 of 24, at half the gauge capacity.
    opening(0x5104, 12);
    // Numbers are looked up under 0xC0000000 plus the value, hence the key for 5.
    const uint32_t number = descriptor(0xC0000005, 64, 12, 20);
    dispatch(card(0x5104, 5));
    // The opening acts on the 96 units from 10 to 106: at 12 of 24 that is 48, so the card ends at
    // 58 and the content 4 before it, at 54. The capacity shrinks in the same ratio, 48 * 12 / 24
    // = 24.
    EXPECT_EQ(textures, (std::vector<Handed>{handed(number, {10, 54, 20, 44}, 24)}));
    EXPECT_EQ(calls_to(0x800F0C80).back().a1, 0x8830u);
    EXPECT_EQ(list(), with_block({}, {texture(number)}));

    // Past 250 the image of text 0xF340 in the plain style.
    clear();
    const uint32_t large = id_text(0xF340, "large");
    const uint32_t large_image = drawn(large, 30);
    // 251 is the first value past the limit. Both the key and the lookup style change, while the
    // box depends on the opening alone and stays the same.
    dispatch(card(0x5104, 251));
    EXPECT_EQ(calls_to(0x800F0C80).back().a0, large);
    EXPECT_EQ(calls_to(0x800F0C80).back().a1, 0x8030u);
    EXPECT_EQ(textures, (std::vector<Handed>{handed(large_image, {10, 54, 20, 44}, 24)}));
}

TEST_F(PrematchOpeningCards, ArtCaptionAndFadingAlpha) {
    opening(0x5103, 24);
    // The art is found through a chain of tables: card 3 gives 0x0105, whose low byte picks art
    // entry 5; that entry gives texture 77 and 0x0109, whose low byte picks caption entry 9; and
    // that one gives text 0xF222 and the word 0x31.
    w16(0x8016ABBC + 2 * 3, 0x0105); // art entry 5
    w16(0x8016A5D0 + 4 * 5, 77);     // its texture
    w16(0x8016A5D0 + 4 * 5 + 2, 0x0109);
    w16(0x8016A8C0 + 4 * 9, 0xF222);
    w16(0x8016A8C2 + 4 * 9, 0x31);
    image(77, 32, 16);
    const uint32_t caption = id_text(0xF222, "cap");
    const uint32_t content = drawn(0x80118E3A, 30);
    // The caption routine is replaced by a marker that carries the text it was given, which fixes
    // its place between the art and the content in the list.
    spy(0x80134C8C, 2, [this](const Spied& s, zarnet_context* c) { marker(c, {0x34C8C000, s.a[3]}); });
    struct Case {
        uint16_t kind;
        int16_t phase;
        uint32_t alpha;
    };
    // For kinds with bit 0x80 the alpha is scaled by a / 127, where a is the phase if positive and
    // 127 + phase otherwise. 0xC0 is 192: phase 64 gives 192 * 64 / 127 = 96 (0x60), phase -64
    // gives a = 63 and 95 (0x5F), and phase 0 gives a = 127, the full alpha. Kind 0x5103 ignores
    // the phase.
    const Case cases[] = {{0x5103, 64, 0xC0}, {0x5183, 64, 0x60}, {0x5183, -64, 0x5F}, {0x5183, 0, 0xC0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.phase);
        clear();
        const uint32_t o = card(c.kind, 0, 0, c.phase);
        dispatch(o);
        const Rect art = moved({4, 106, 20, 44}, 1);
        // Texture coordinates count in 1/32 texel, so the art's 32 by 16 texels become 1024 and
        // 512.
        EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(int16_t(art.left), int16_t(art.top), 0, 0),
                                                   textured(int16_t(art.right), int16_t(art.top), 1024, 0),
                                                   textured(int16_t(art.left), int16_t(art.bottom), 0, 512),
                                                   textured(int16_t(art.right), int16_t(art.bottom), 1024, 512)}));
        // The grey applies to the art only. A second colour command removes it before the caption
        // but keeps the faded alpha, and a third returns to the full 0xC0, so the content does not
        // fade with the card.
        EXPECT_EQ(list(), with_block({kCombineTexture, prim(0x30303000 | c.alpha), image_load(77), vtx(4, 0, vertex_at(0)),
                                      slot_quad(0), prim(c.alpha), {0x34C8C000, caption}, prim(0xC0)},
                                     {texture(content)}));
        // The content keeps the moved y pair and ends 4 short of the moved right edge.
        EXPECT_EQ(textures, (std::vector<Handed>{handed(content, {10, art.right - 4, art.top, art.bottom}, 48)}));
        const auto& cap = spied_calls(0x80134C8C);
        ASSERT_EQ(cap.size(), 1u);
        EXPECT_EQ(cap[0].a[1], o);
        EXPECT_EQ(cap[0].a[2], layout_of(o));
        // The word 0x31 from the caption table reaches the caption routine unchanged as its first
        // stack argument.
        EXPECT_EQ(cap[0].stack, (std::vector<int32_t>{0x31, 0}));
    }
    // Grey 0: no colour commands around the art.
    clear();
    const uint32_t o = card(0x5103, 0);
    // With grey 0 the art and caption inherit whatever colour was set before. The colour for the
    // content is still written, because it does not depend on the grey.
    w8(o + pm::object::kGrey, 0);
    dispatch(o);
    EXPECT_EQ(list(), with_block({kCombineTexture, image_load(77), vtx(4, 0, vertex_at(0)), slot_quad(0),
                                  {0x34C8C000, caption}, prim(0xC0)},
                                 {texture(content)}));
}

TEST_F(PrematchOpeningCards, EntryCardShrinksItsImageAboutTheMiddle) {
    opening(0x5100, 24);
    // The id 0x2123 packs two lookup keys: the low twelve bits are the entry, 0x123, and the top
    // digit is the form of its name, 2.
    entries[{0x123, 2}] = 0x80510000;
    const uint32_t image = drawn(0x80510000, 24);
    dispatch(card(0x5100, 0, 0x2123));
    // 96 wide at 24 of 48: 24 in from both sides, then the left edge is the
    // layout's again and the right one 4 short.
    EXPECT_EQ(textures, (std::vector<Handed>{handed(image, {10, 78, 20, 44}, 24)}));
    // No image: no content, nothing shrunk.
    clear();
    entries.clear();
    dispatch(card(0x5100, 0, 0x2123));
    EXPECT_TRUE(textures.empty());
    EXPECT_TRUE(list().empty());
}

// ---- value tiles ----------------------------------------------------------------------------------

struct Tile {
    // Offsets of the tile from the card's own position, as handed to the tile routine. In `flags`,
    // 0 is the framed tile, 1 the dimmed panel and 2 the content alone.
    int32_t dx, dy;
    uint32_t image, flags;
    bool operator==(const Tile&) const = default;
};
void PrintTo(const Tile& t, std::ostream* os) {
    *os << "(" << t.dx << ", " << t.dy << ") " << std::hex << t.image << " flags " << t.flags;
}

// Records what the column, stack and grid code asks of the routines for one tile, one cell and the
// gauge, so that order and arguments can be compared without following the display list.
class PrematchValueTiles : public PrematchOpeningCards {
protected:
    std::vector<Tile> tiles;
    std::vector<std::array<int32_t, 3>> cells;
    void SetUp() override {
        PrematchOpeningCards::SetUp();
        // The second to fifth stack words are the image, the right edge, the minimum width and the
        // flags. Edge and width must be the 100 and 48 that `tiles_of` passes in, for each tile of
        // each mode.
        spy(0x801393A0, 5, [this](const Spied& s, zarnet_context*) {
            tiles.push_back({int32_t(s.a[3]), s.stack[0], uint32_t(s.stack[1]), uint32_t(s.stack[4])});
            EXPECT_EQ(s.stack[2], 100) << "X1";
            EXPECT_EQ(s.stack[3], 48) << "minimum width";
        });
        spy(0x80139694, 4, [this](const Spied& s, zarnet_context*) {
            cells.push_back({int32_t(s.a[2]), int32_t(s.a[3]), s.stack[3]});
        });
        spy(0x8012DE64, 2, [this](const Spied&, zarnet_context* c) { marker(c, gauge_marker()); });
        // These doubles are factors that the placement code reads from game memory. They have to
        // be set before a run because the expected offsets depend on them.
        for (const uint32_t at : {0x801751B0u, 0x801751C0u}) f64(at, 0.5);
        for (const uint32_t at : {0x801751B8u, 0x801751C8u}) f64(at, 0.25);
        f64(0x801751D0, 0.5);
        f64(0x801751D8, 10.0);
    }
    // Runs the tile code for object `o` at progress `t` in the given mode and forgets the records
    // of the run before, so one test can call it repeatedly.
    void tiles_of(uint32_t o, int32_t t, int32_t mode) {
        tiles.clear();
        cells.clear();
        call_low(func_80139CBC, {kCell, o, uint32_t(t), uint32_t(mode)}, {100, 48});
    }
};

TEST_F(PrematchValueTiles, ColumnOfEightValuesAndTheSelectedOnTop) {
    // Values are looked up as texts from 0xFF00 on. Thirty of them cover the column, 10 to 17, and
    // the selected values outside it.
    for (uint32_t u = 0; u < 30; ++u) descriptor(0xFF00 + u, 64, 12, 20);
    struct Case {
        int16_t v;
        int16_t count;
        int selected; // place of v, -1 when outside the column
        bool gauge;
    };
    // The column starts at value 10 and shows eight, so a value's place is v - 10 when that lies
    // in 0..7: 13 is place 3, 17 is place 7, while 9 and 20 fall outside. The gauge appears once
    // the count exceeds the eight shown, so at 9 but not at 8.
    const Case cases[] = {{20, 9, -1, true}, {9, 8, -1, false}, {13, 8, 3, false}, {17, 30, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.count);
        clear();
        const uint32_t o = card(0x5107, c.v);
        w8(o + pm::object::kRow, 10);
        w16(o + pm::object::kCount1, uint16_t(c.count));
        tiles_of(o, 100, 3);
        std::vector<Tile> expected;
        for (int32_t i = 0; i < 8; ++i) {
            // The step is 12.5 and each offset is cut to a whole number: 0, 12, 25, 37, 50, 62,
            // 75, 87. The selected tile is left out here and added last with flags 0, so that it
            // is drawn over its neighbours.
            if (i != c.selected) expected.push_back({0, int32_t(12.5 * i), record_of(0xFF00 + 10 + uint32_t(i)), 1});
        }
        if (c.selected >= 0) expected.push_back({0, int32_t(12.5 * c.selected), record_of(0xFF00 + uint32_t(c.v)), 0});
        EXPECT_EQ(tiles, expected);
        const auto& gauges = spied_calls(0x8012DE64);
        ASSERT_EQ(gauges.size(), c.gauge ? 1u : 0u);
        if (c.gauge) {
            // The gauge is given the first value shown, the number shown and the total, followed
            // by pointers to an x pair and a y pair. The pairs are read from memory here because
            // the arguments are only their addresses.
            EXPECT_EQ(gauges[0].a[1], 10u);
            EXPECT_EQ(gauges[0].a[2], 8u);
            EXPECT_EQ(gauges[0].a[3], uint32_t(c.count));
            const uint32_t x = uint32_t(gauges[0].stack[0]), y = uint32_t(gauges[0].stack[1]);
            EXPECT_EQ((std::array<int32_t, 4>{int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)), int32_t(w32(y + 4))}),
                      (std::array<int32_t, 4>{104, 112, -7, 60}));
        }
    }
}

TEST_F(PrematchValueTiles, StackedTilesWithoutFadeLieOnTheCard) {
    f64(0x801751A0, 1.0);
    f64(0x801751A8, 1.0);
    // Row records are 6 bytes apart and start with the row's offset per step of t: 10, 20 and 30.
    // At t = 3 the tiles therefore stand at 30, 60 and 90, and at t = 0 they all lie on the card.
    for (uint32_t r = 0; r < 3; ++r) w16(0x8016E4B8 + 6 * r, uint16_t(10 * (r + 1)));
    w16(0x8016E4B8 + 2, 0x11); // row 0's image in mode 0
    w16(0x8016E4B8 + 14, 0x13); // row 2's
    const uint32_t first = descriptor(0xC0000011, 64, 12, 20), third = descriptor(0xC0000013, 64, 12, 20);
    // The middle tile has no image in the table; it shows the card's own value, 7. Rows 0 and 2
    // take theirs from the table, 0x11 and 0x13.
    const uint32_t value = descriptor(0xC0000007, 64, 12, 20);
    const uint32_t large = descriptor(0xF340, 64, 12, 20);
    const uint32_t o = card(0x5104, 7);
    tiles_of(o, 0, 0);
    EXPECT_EQ(tiles, (std::vector<Tile>{{0, 0, first, 1}, {0, 0, value, 1}, {0, 0, third, 0}}));
    tiles_of(o, 3, 0);
    EXPECT_EQ(tiles, (std::vector<Tile>{{0, 30, first, 1}, {0, 60, value, 1}, {0, 90, third, 0}}));
    EXPECT_EQ(calls_to(0x800F0E44).back().a1, 0x8830u);
    // The limit of 250 applies here as it does on the number card: above it the middle tile shows
    // the image of text 0xF340.
    w16(o + pm::object::kCount0, 251);
    tiles_of(o, 0, 0);
    EXPECT_EQ(tiles[1].image, large);
}

TEST_F(PrematchValueTiles, GridCellsAroundTheSelectedColumn) {
    const uint32_t o = card(0x510A, 0);
    // Lists the cells in drawing order, with the eight columns outside and the two rows inside,
    // leaving out one cell. A row or column of -1 matches nothing, so then all sixteen remain.
    const auto all_but = [](int32_t row, int32_t col) {
        std::vector<std::array<int32_t, 3>> out;
        for (int32_t k = 0; k < 8; ++k) {
            for (int32_t j = 0; j < 2; ++j) {
                if (!(j == row && k == col)) out.push_back({j, k, 1});
            }
        }
        return out;
    };
    // A negative selected column: every cell plain, nothing on top.
    w16(o + pm::object::kCount0, uint16_t(-1));
    tiles_of(o, 5, 6);
    EXPECT_EQ(cells, all_but(-1, -1));
    // Column 3 selected: its two cells last without frame nor panel.
    w16(o + pm::object::kCount0, 3);
    tiles_of(o, 5, 6);
    auto expected = all_but(-1, 3);
    // The call before it removed nothing because its row is -1. Both cells of column 3 are taken
    // out here and put back at the end with flags 2, since the selected column is drawn after the
    // other fourteen cells.
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](const auto& c) { return c[1] == 3; }),
                   expected.end());
    expected.push_back({0, 3, 2});
    expected.push_back({1, 3, 2});
    EXPECT_EQ(cells, expected);
    // Single-cell form: only the selected cell (row 1, column 3) gets its frame.
    w16(o + pm::object::kValue, 2);
    w16(o + pm::object::kCount1, 1);
    tiles_of(o, 5, 6);
    // The column is still 3 from the step before. The other cell of that column, row 0, now counts
    // as a plain one, which makes fifteen plain cells before the selected one.
    expected = all_but(1, 3);
    expected.push_back({1, 3, 0});
    EXPECT_EQ(cells, expected);
}

TEST_F(PrematchValueTiles, OneTileByItsFlags) {
    const uint32_t o = card(0x5107, 0);
    w16(0x8016A5C2, 93);
    image(93, 16, 16);
    // The frame's edges in the order top, bottom, left, right. With the offsets 3 and 7 the first
    // corner is at x = 5 + 3 - 4 and y = 1 + 7 - 4, before the direction offsets are added.
    w16(0x8016E25C, 1), w16(0x8016E25E, 31), w16(0x8016E260, 5), w16(0x8016E262, 95);
    const uint32_t content = drawn(0x80500000, 20);
    const Offsets d = offsets(1);
    for (const uint32_t flags : {0u, 1u, 2u}) {
        SCOPED_TRACE(flags);
        clear();
        opening(0x5107, 24);
        // Offsets 3 and 7, right edge 100. The panel runs from 10 + 3 - 4 = 9 to 100 + 3 = 103 and
        // from 27 to 51; the content starts at 13 and ends 4 before the panel's edge, at 99.
        call_low(func_801393A0, {kCell, o, layout_of(o), 3}, {7, content, 100, 48, flags});
        std::vector<DlCommand> expected;
        if (flags == 0) {
            expected = {image_load(93), vtx(16, 0, vertex_at(0)), dl(0x8016B460), prim(0x303030C0), whole(57)};
            // The frame grid: grown by 4 and moved by the direction index.
            EXPECT_EQ(vertex(0).x, 5 + 3 - 4 + d.left);
            EXPECT_EQ(vertex(3).x, 95 + 3 + 4 + d.right);
            EXPECT_EQ(vertex(0).y, 1 + 7 - 4 + d.top);
            EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(57, moved({9, 103, 27, 51}, 1))}));
        } else if (flags == 1) {
            // A dimmed tile uses a fixed grey of 0x80 instead of the object's 0x30, has no frame
            // and does not move with the direction index.
            expected = {prim(0x808080C0), whole(57)};
            EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(57, {9, 103, 27, 51})}));
        }
        // From here on the three forms agree: the colour is set back to alpha 0xC0 before the
        // content, so the panel's grey never reaches it.
        expected.push_back(prim(0xC0));
        for (const auto& c : fixed_block()) expected.push_back(c);
        expected.push_back(texture(content));
        EXPECT_EQ(list(), expected);
        EXPECT_EQ(textures, (std::vector<Handed>{handed(content, {13, 99, 27, 51}, 48)}));
    }
}

// ---- boxed texts and information panels -------------------------------------------------------

class PrematchPanels : public PrematchGaugeCards {
protected:
    static constexpr uint32_t kEntry = 0x80310000; // a box entry {left, right, width}
    static constexpr uint32_t kY = 0x80310020;
    // Writes one box entry and the y pair 20..30. The offsets +0, +8 and +0xC are those of left,
    // right and capacity in a layout box, so the routine can take a pointer into a layout.
    void box_entry(int16_t left, int16_t right, int16_t width) {
        w16(kEntry, uint16_t(left));
        w16(kEntry + 8, uint16_t(right));
        w16(kEntry + 0x0C, uint16_t(width));
        w32(kY, 20);
        w32(kY + 4, 30);
    }
};

TEST_F(PrematchPanels, BoxedTextAlignment) {
    const uint32_t number = descriptor(0xC0000005, 64, 12, 10);
    struct Case {
        const char* name;
        int16_t left, right, width, drawn;
        uint32_t align;
        int32_t x0, x1, min;
    };
    // An image of 10 in a width of 40 takes 80 * 10 / 40 = 20 of the 80 units, placed by bit 1
    // (centre) or bit 2 (right), where 2 wins over 1. With 0 the box is kept and the full width is
    // the minimum. In the odd case 14 * 10 / 20 = 7 and (14 - 7) / 2 = 3 comes off both sides, so
    // the result is 8 wide, not 7.
    const Case cases[] = {
        {"right", 0, 80, 40, 10, 2, 60, 80, 10},
        {"right over centre", 0, 80, 40, 10, 3, 60, 80, 10},
        {"centred", 0, 80, 40, 10, 1, 30, 50, 10},
        {"left", 0, 80, 40, 10, 0, 0, 80, 40},
        {"odd remainder", 0, 14, 20, 10, 1, 3, 11, 10},
        {"as wide as the box", 0, 80, 10, 10, 1, 0, 80, 10},
        {"no width", 0, 80, 0, 10, 2, 0, 80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The image's width lies at +0x10 of its descriptor and is rewritten in place, so the key
        // 0xC0000005 keeps leading to the same image.
        w16(number + 0x10, uint16_t(c.drawn));
        box_entry(c.left, c.right, c.width);
        call_low(func_80141A3C, {kCell, 5, 0x400, kEntry}, {kY, c.align});
        EXPECT_EQ(textures, (std::vector<Handed>{{number, c.x0, c.x1, 20, 30, 0, c.min}}));
        EXPECT_EQ(w32(kY), 20u) << "the caller's y pair is only read";
        // The caller's style 0x400 arrives at the lookup as 0x430: the routine adds 0x30.
        EXPECT_EQ(calls_to(0x800F0E44).back().a1, 0x430u);
    }
    // Keys by form: a text address, a text id, a number; none found leaves
    // the cell as it was.
    const uint32_t by_id = descriptor(0xF123, 64, 12, 10), by_text = descriptor(0x80270000, 64, 12, 10);
    box_entry(0, 80, 0);
    // Key 7 has no descriptor under 0xC0000007 in this test, which makes it the case where nothing
    // is found.
    for (const auto& [key, image] : {std::pair{0xF123u, by_id}, std::pair{0x80270000u, by_text}, std::pair{7u, 0u}}) {
        clear();
        const uint32_t before = w32(kCell);
        call_low(func_80141A3C, {kCell, key, 0, kEntry}, {kY, 0});
        EXPECT_EQ(textures.size(), image != 0 ? 1u : 0u);
        if (image == 0) EXPECT_EQ(w32(kCell), before);
        if (image != 0) EXPECT_EQ(textures[0].image, image);
    }
}

TEST_F(PrematchPanels, InformationPanelFrameGrowsWithTheOpening) {
    struct Case {
        uint16_t kind;
        int16_t phase;
        int32_t bottom;
    };
    // The frame grows by 102 * a / 127 below the layout's bottom of 40, with a the phase if
    // positive and 127 + phase otherwise. Phase 0 is a = 127 and gives all 102, -127 gives 0, 64
    // gives 51, and -27 gives a = 100 and 80.
    const Case cases[] = {{0x6D02, 0, 40 + 102}, {0x6D02, -127, 40}, {0x6D02, 64, 40 + 51}, {0x6D05, -27, 40 + 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.phase);
        clear();
        const uint32_t o = object(c.kind, {{0x00, 10}, {0x02, 20}, {0x08, 110}, {0x0A, 40}});
        w16(o + pm::object::kPhase, uint16_t(c.phase));
        w8(o + pm::object::kAlpha, 0x70);
        w16(o + pm::object::kDirection, 6);
        dispatch(o);
        EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(51, moved({10, 110, 20, c.bottom}, 6))}));
        // A grey of 0 still sets the colour; only the frame is drawn.
        EXPECT_EQ(list(), with_block({kPipeSync, kCombineTexture, prim(0x70), whole(51), prim(0x70)}, {}));
    }
}

TEST_F(PrematchPanels, EntryTableReadsItsIndexesInRowOrder) {
    // The faked routine turns an index byte into an entry number by adding 0x200, so the bytes
    // 0x10 to 0x14 stand for entries 0x210 to 0x214.
    fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x200 + U32(c->r4)); });
    const uint32_t rows = text("row");
    fake(0x80127258, [rows](uint8_t*, zarnet_context* c) { c->r2 = guest(rows); });
    for (uint32_t i = 0; i < 5; ++i) w8(0x8009C39C + i, uint8_t(0x10 + i));
    w16(0x8009C1C8, 0x211); // the first subject is entry 0x211 (index byte 0x11)
    w16(0x8009C1CA, 0x213);
    w8(0x8009C1D0, 2);
    w8(0x8009C1D1, 3);
    // Each entry has a name only under the form it should be asked for: 2 and 3 for the two
    // subjects, 0 for the rest. A lookup with another form would not find the prepared text.
    for (uint32_t e = 0x210; e < 0x215; ++e) {
        entries[{e, e == 0x211 ? 2u : e == 0x213 ? 3u : 0u}] = 0x80540000 + 0x10 * e;
        drawn(0x80540000 + 0x10 * e, 10);
    }
    const uint32_t o = object(0x6D01, {{0x12, 50}, {0x1A, 60}});
    w16(o + pm::object::kPhase, uint16_t(-63)); // a = 64
    dispatch(o);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const auto& c : calls_to(0x80009A7C)) keys.push_back({c.a0, c.a1});
    // The order is not that of the index bytes: the fourth byte's entry, 0x213, is read before the
    // third's, 0x212.
    EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uint32_t>>{{0x210, 0}, {0x211, 2}, {0x213, 3}, {0x212, 0}, {0x214, 0}}));
    // Lookup flags: the row of the first subject and the row after it are highlighted.
    std::vector<uint32_t> flags;
    for (const auto& c : calls_to(0x800F0C80)) {
        // Only the names were placed at 0x80540000 and above, so this leaves out the lookups of
        // other texts. A highlighted row differs by bit 0x400 in the style.
        if (c.a0 >= 0x80540000) flags.push_back(c.a1);
    }
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x8030, 0x8430, 0x8430, 0x8030, 0x8030}));
    // The rows' tops: 0, 32a/127, (32 + 14)a/127, 64a/127, (64 + 14)a/127
    // below the layout's, a = 64.
    std::vector<int32_t> tops;
    for (const auto& t : textures) tops.push_back(t.y0);
    // Worked out with a = 64 from a layout top of 50: 32 * 64 / 127 = 16, 46 * 64 / 127 = 23, 64 *
    // 64 / 127 = 32 and 78 * 64 / 127 = 39, each cut to a whole number. Only the names have
    // images, so `textures` holds just these five.
    EXPECT_EQ(tops, (std::vector<int32_t>{50, 66, 73, 82, 89}));
}

TEST_F(PrematchPanels, AttributePanelByItsTableWord) {
    const uint32_t name = text("subject");
    entries[{0x150, 1}] = name;
    w16(0x8009C1C8, 0x150);
    w8(0x8009C1D0, 1);
    const uint32_t attribute = text("attr");
    fake(0x8012704C, [attribute](uint8_t*, zarnet_context* c) { c->r2 = guest(attribute); });
    fake(0x800F6ADC, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80520000 + U32(c->r4)); });
    w8(0x80105B44 + 2, 9);
    struct Case {
        const char* name;
        uint8_t index;
        uint32_t word;
        std::vector<uint32_t> keys; // what the boxes looked up, in order
    };
    const uint32_t short_name = 0x80520009;
    // The table word decides which rows appear. 0x00080305 has 2 in bits 18 and 19, which fits the
    // byte 9 stored at 0x80105B44 + 2 and so the short name 0x80520009. 0x00300305 has 3 in bits
    // 20 and 21, which fits 0xF675 + 3. With index 0 nothing but the subject's name is looked up,
    // whatever the word holds.
    const Case cases[] = {
        {"no attribute", 0, 0x00000123, {name}},
        {"all rows, name table", 4, 0x00080305, {name, 0xF64E, attribute, 0xF659, short_name}},
        {"no middle label", 4, 0x00080A05, {name, 0xF64E, attribute, short_name}},
        {"no last row", 4, 0x000C0305, {name, 0xF64E, attribute, 0xF659}},
        {"third label", 4, 0x00300305, {name, 0xF64E, attribute, 0xF659, 0xF678}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        w8(0x8009C1D2, c.index);
        w32(0x80105A80 + 4 * c.index, c.word);
        dispatch(object(0x6B00, {{0x30, 1}, {0x38, 2}}));
        std::vector<uint32_t> keys;
        for (const auto& call : calls) {
            // Two routines do the lookups, one for images of texts and one that takes text ids.
            // Merging their calls keeps the order in which the rows were filled.
            if (call.vram == 0x800F0C80 || call.vram == 0x800E9EB8) keys.push_back(call.a0);
        }
        // 0xF675 + 3 is looked up as a text first.
        std::vector<uint32_t> expected = c.keys;
        // No text was registered under 0xF678, so the id turns into the kit's default text before
        // its image is looked up.
        if (expected.back() == 0xF678) expected.back() = kDefaultText;
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(wholes.size(), 1u);
        EXPECT_EQ(wholes[0].key, 28u);
    }
}

TEST_F(PrematchPanels, SecondEntryOfTheAttributePanelIsTheWholeRoutine) {
    namespace frame = game_code::ovl_c_frames::attribute_panel;
    w8(0x8009C1D2, 4);
    w32(0x80105A80 + 16, 0x00000305);
    const uint32_t o = object(0x6B00, {{0x30, 1}, {0x38, 2}});
    // The full routine from the dispatcher.
    dispatch(o);
    // The list of the complete routine is the reference; the run from the second entry has to
    // produce the same commands.
    const auto full = list();
    EXPECT_EQ(vertices_taken(), 0u);
    // The entry on a frame built as the routine's start leaves it.
    clear();
    reset_context();
    ctx.r29 = guest(kLowStack);
    const uint32_t at = push_frame(frame::kSize);
    // Eight saved registers get recognisable values in the frame. The routine has to load them
    // back into registers 16 to 23 on its way out, which the loop at the end checks.
    for (uint32_t i = 0; i < 8; ++i) frame_word(int(frame::kS0 + 4 * i), 0x5000 + i);
    frame_word(frame::kRa, 0x80119800);
    // The routine works on its own copy of the list position inside its frame. The copy must start
    // at the caller's current position, and register 22 must point to the caller's cell so that
    // the result can be stored back there.
    frame_word(frame::kCell, w32(kCell));
    arg(0, at + frame::kCell);
    arg(1, o);
    reg(18, at + frame::kCell);
    reg(22, kCell);
    EXPECT_TRUE(run(func_80142684_ovl_c));
    EXPECT_EQ(list(), full);
    EXPECT_EQ(vertices_taken(), 0u);
    EXPECT_EQ(U32(ctx.r29), kLowStack);
    EXPECT_EQ(U32(ctx.r31), 0x80119800u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(16 + i), 0x5000u + uint32_t(i));
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80142684)), func_80142684_ovl_c);
}

// ---- row list -----------------------------------------------------------------------------------------

struct RowTexts {
    // One call of the row text routine: the row's vertical offset, the keys of the left and right
    // texts, the width word of the right box and the style, whose lowest bit marks the selected
    // row.
    int32_t yo;
    uint32_t left, right, box, flags;
    bool operator==(const RowTexts&) const = default;
};
void PrintTo(const RowTexts& r, std::ostream* os) {
    *os << r.yo << std::hex << " " << r.left << " " << r.right << " " << r.box << " " << r.flags;
}

class PrematchRowList : public PrematchGaugeCards {
protected:
    std::vector<RowTexts> rows;
    static constexpr uint32_t kRows = 0x80330000;
    void SetUp() override {
        PrematchGaugeCards::SetUp();
        // The row text routine is recorded instead of being followed, so the row list tests see
        // its arguments and the panels but no text images.
        spy(0x8013D9C8, 3, [this](const Spied& s, zarnet_context*) {
            rows.push_back({int32_t(s.a[2]), s.a[3], uint32_t(s.stack[0]), uint32_t(s.stack[1]), uint32_t(s.stack[2])});
        });
        // Three row lists, each with an 8-byte head: pointer to the rows, panel number (60, 61,
        // 62) and style (0x8020, 0x8030, 0x8040). Each row is a label id and an index into the
        // value table at 0x801181C8.
        for (uint32_t c = 0; c < 3; ++c) {
            w32(0x8016E144 + 8 * c, kRows + 0x40 * c);
            w16(0x8016E148 + 8 * c, uint16_t(60 + c));
            w16(0x8016E14A + 8 * c, uint16_t(0x8020 + 0x10 * c));
            for (uint32_t u = 0; u < 6; ++u) {
                w16(kRows + 0x40 * c + 4 * u, uint16_t(0xF500 + u));
                w16(kRows + 0x40 * c + 4 * u + 2, uint16_t(u));
            }
        }
        for (uint32_t u = 0; u < 6; ++u) {
            id_text(0xF500 + u, id_name(0xF500 + u));
            // Values equal their index except for row 1, which is negative so that the handling of
            // the sign can be seen.
            w16(0x801181C8 + 2 * u, uint16_t(u == 1 ? -3 : u));
        }
    }
    // `c` picks the row list, `selected` and `hidden` are row numbers with -1 for none, and
    // `phase` sets the spread of the rows as it sets the opening of the panels.
    uint32_t row_list(uint16_t kind, uint16_t c, int8_t selected, int16_t hidden, int16_t phase = 0) {
        const uint32_t o = object(kind, {{0x10, 10}, {0x12, 20}, {0x18, 90}, {0x1A, 32}}, 0x8016C100);
        w16(o + pm::object::kValue, c);
        w8(o + pm::object::kRow, uint8_t(selected));
        w16(o + pm::object::kCount0, uint16_t(hidden));
        w16(o + pm::object::kPhase, uint16_t(phase));
        w8(o + pm::object::kAlpha, 0x60);
        return o;
    }
};

TEST_F(PrematchRowList, RowsFromLastToFirstAndItsOwnEnd) {
    dispatch(row_list(0x5C01, 0, 2, -1));
    // Rows 4..0; a = 127 spreads row u by 13 * u.
    std::vector<RowTexts> expected;
    for (int32_t u = 4; u >= 0; --u) {
        // A number key keeps 22 bits of the value, so -3 becomes 0x3FFFFD and the whole key
        // 0xC03FFFFD.
        const uint32_t v = u == 1 ? 0x3FFFFD : uint32_t(u);
        expected.push_back({13 * u, texts[0xF500 + uint32_t(u)], 0xC0000000 | v, 0x130, 0x8020u | (u == 2 ? 1u : 0u)});
    }
    EXPECT_EQ(rows, expected);
    // The selected row is moved and has no colour of its own.
    std::vector<uint32_t> keys;
    for (const auto& w : wholes) keys.push_back(w.key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{60, 60, 60, 60, 60}));
    // Rows are drawn from 4 down to 0, so the third panel is row 2 at 2 * 13 = 26 below the layout
    // and the first is row 4 at 52.
    EXPECT_EQ(wholes[2], whole_at(60, moved({10, 90, 20 + 26, 32 + 26}, 0)));
    EXPECT_EQ(wholes[0], whole_at(60, {10, 90, 20 + 52, 32 + 52}));
    const auto l = list();
    EXPECT_EQ(l.back(), kEndDl) << "and no prebuilt list after it";
    const std::vector<DlCommand> selected_row = {kPipeSync, {0xE3001001, 0x8000}, whole(60)};
    // Rows 4 and 3 take 12 commands each, so row 2 begins at command 24. Its panel follows the
    // mode command directly, without the grey that the other rows set before the panel and remove
    // after it.
    EXPECT_EQ(std::vector<DlCommand>(l.begin() + 2 * 12, l.begin() + 2 * 12 + 3), selected_row);
    const std::vector<DlCommand> other_row = {kPipeSync, {0xE3001001, 0x8000}, prim(0x80808060), whole(60), prim(0x60)};
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 5), other_row);
}

TEST_F(PrematchRowList, HiddenRowsAndEntryNames) {
    // Table values lead to entries from 0x300 on. The second routine answers 0 for 0x304 alone,
    // which makes that entry unavailable although its table value is valid.
    fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x300 + U32(c->r4)); });
    fake(0x8014D030, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 0x304 ? 0 : 1; });
    entries[{0x302, 0}] = 0x80560000;
    entries[{0x305, 0}] = 0x80562000;
    w16(0x801181C8 + 2, 0); // row 1 has no entry
    const uint32_t none = id_text(0xF33F, "none"), gone = id_text(0xF340, "gone");
    // List 2, nothing selected, row 3 hidden. Phase -127 gives a = 0, so the spread of 13 per row
    // vanishes. Rows 1 and 0 both have a table value of 0 and show the text for no entry; the
    // names of the others are taken 25 bytes into the entry's text.
    dispatch(row_list(0x5C00, 2, -1, 3, -127));
    std::vector<std::pair<uint32_t, uint32_t>> right;
    for (const auto& r : rows) right.push_back({r.right, r.box});
    // Row 3 hidden; row 4's entry unavailable; a = 0 keeps every row in place.
    EXPECT_EQ(right, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {0x80562000 + 25, 0x30}, {gone, 0x30}, {0x80560000 + 25, 0x30}, {none, 0x30}, {none, 0x30}}));
    for (const auto& r : rows) EXPECT_EQ(r.yo, 0);
    EXPECT_EQ(rows.size(), 5u);
}

TEST_F(PrematchRowList, RowTextsCentreTheRightColumn) {
    const uint32_t o = row_list(0x5C00, 0, 0, -1);
    // The two boxes of a row are added to the finished layout: the left text at +0x00 and the
    // right one at +0x20. The vertical offset of 5 is added to both, so the tops 2 and 3 become 7
    // and 8.
    w16(layout_of(o) + 0x00, 1), w16(layout_of(o) + 0x02, 2), w16(layout_of(o) + 0x08, 81), w16(layout_of(o) + 0x0A, 12);
    w16(layout_of(o) + 0x20, 100), w16(layout_of(o) + 0x22, 3), w16(layout_of(o) + 0x28, 180), w16(layout_of(o) + 0x2A, 13);
    w16(o + pm::object::kDirection, 2);
    const uint32_t left = drawn(0x80270100, 50), right = drawn(0x80270200, 10);
    struct Case {
        uint32_t box, flags;
        Rect right_box;
        int32_t min;
        uint32_t right_flags;
    };
    // The low byte of the width word is the width the right image is centred in, here 0x30 = 48.
    // Bit 0x100, which the number rows carry, adds 0x8000 to the lookup style. For the selected
    // row, the box given here is before centring and the loop narrows it.
    const Case cases[] = {
        {0x130, 0x20, {132, 148, 8, 18}, 10, 0x8020},         // 80 * 10 / 48 = 16 wide, 32 in
        {0x030, 0x21, moved({100, 180, 8, 18}, 2), 0, 0x20},  // selected: moved, then centred (30 < width)
        {0x000, 0x20, {100, 180, 8, 18}, 0, 0x20},            // no width: stretched
        {0x008, 0x20, {100, 180, 8, 18}, 8, 0x20},            // narrower than the image
    };
    for (const auto& c : cases) {
        clear();
        call_low(func_8013D9C8, {kCell, o, 5, 0x80270100}, {0x80270200, c.box, c.flags});
        ASSERT_EQ(textures.size(), 2u);
        // The left text keeps its box for the selected row too; only the right one is moved.
        EXPECT_EQ(textures[0], handed(left, {1, 81, 7, 17}, 80));
        Rect b = c.right_box;
        if (c.flags & 1) {
            // The same fit as in the first case: 80 * 10 / 48 is 16, so 32 comes off each side,
            // now starting from the moved box.
            const int32_t d = b.right - b.left, cut = (d - d * 10 / 0x30) / 2;
            b.left += cut, b.right -= cut;
        }
        EXPECT_EQ(textures[1], handed(right, b, c.flags & 1 ? 10 : c.min));
        // The selection bit is for the row only and is removed before the style reaches the
        // lookup.
        EXPECT_EQ(calls_to(0x800F0C80)[0].a1, c.flags & 0xFFFE);
        EXPECT_EQ(calls_to(0x800F0C80)[1].a1, c.right_flags);
    }
}

// ---- grid board ------------------------------------------------------------------------------------------

class PrematchGridBoard : public PrematchGaugeCards {
protected:
    void SetUp() override {
        PrematchGaugeCards::SetUp();
        // The routines that prepare a text texture are replaced by markers holding their argument.
        // Each must come before the quad that draws it, and the markers make that order visible in
        // the list.
        spy(0x800E9E64, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0xE9E64000, s.a[1]}); });
        spy(0x800F260C, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0xF260C000, s.a[1]}); });
        spy(0x800F282C, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0xF282C000, s.a[1]}); });
        fake(0x8011DA18, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80570000 + U32(c->r4)); });
        fake(0x8011DA54, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 1 ? 1 : 0; });
        w16(0x8016A5AA + 4, 88);
        image(88, 64, 64);
    }
    // `n` is a signed count of cells or marks, `length` the bar's length and `first` the number of
    // the first name. Length and first are the two bytes of one halfword.
    uint32_t board(uint16_t kind, int8_t n, uint8_t length, uint8_t first) {
        const uint32_t o = object(kind, {{0x00, 4},  {0x02, 6},  {0x08, 30},  {0x10, 40}, {0x18, 200}, {0x1A, 50},
                                         {0x20, 210}, {0x22, 62}, {0x28, 150}, {0x30, 60}, {0x32, 10},  {0x38, 100},
                                         {0x3A, 20},  {0x40, 44}});
        w8(o + pm::object::kRow, uint8_t(n));
        w8(o + pm::object::kValue, length);
        w8(o + pm::object::kValueLow, first);
        w8(o + pm::object::kAlpha, 0x50);
        return o;
    }
};

TEST_F(PrematchGridBoard, GridOfNamesFiveToARow) {
    // Widths run from 40 to 100 in steps of 10, so the list includes names below, at and above the
    // cell's capacity of 80.
    for (uint32_t i = 0; i < 7; ++i) drawn(0x80570000 + 3 + i, int16_t(40 + 10 * i));
    dispatch(board(0x6A02, 7, 0, 3));
    auto l = list();
    // Pass 0: header and seven cell backgrounds; pass 1: the header's text and the names.
    std::vector<DlCommand> expected = {prim(0x50), image_load(88)};
    // Eight quads: the header first, then one for each cell, so cell i owns the vertices from 4 *
    // (i + 1) on. The header's text quad follows all of them, at vertex 32.
    for (uint32_t q = 0; q < 8; ++q) {
        expected.push_back(vtx(4, 0, vertex_at(4 * q)));
        expected.push_back(slot_quad(0));
    }
    for (const auto& c : fixed_block()) expected.push_back(c);
    expected.push_back({0xE9E64000, 0xF139});
    expected.push_back(vtx(4, 0, vertex_at(32)));
    expected.push_back(slot_quad(0));
    for (uint32_t i = 0; i < 7; ++i) expected.push_back(texture(record_of(0x80570000 + 3 + i)));
    EXPECT_EQ(l, expected);
    // Cell 5 starts the second row.
    EXPECT_EQ(vertex(4 * 6), textured(60, 22, 0, 0));
    // Cell 4 is the last of the first row, four steps of 48 to the right. The second row starts
    // again at x = 60, 12 lower.
    EXPECT_EQ(vertex(4 * 5), textured(60 + 192, 10, 0, 0));
    EXPECT_EQ(vertex(4 * 8 + 3), textured(60, 20, 768, 448));
    // Names narrower than 80 are centred: 40 of 80 over 40 pixels.
    EXPECT_EQ(textures[0], handed(record_of(0x80570003), {70, 90, 10, 20}, 40));
    // The seventh name is 100 wide and is cut to 80, so it fills its cell: second row, second
    // column, x = 60 + 48.
    EXPECT_EQ(textures[6], handed(record_of(0x80570009), {108, 148, 22, 32}, 80));

    // No cells for a count of 0 or below.
    for (const int8_t n : {int8_t(0), int8_t(-3)}) {
        clear();
        dispatch(board(0x6A02, n, 0, 3));
        // Two quads remain, the header's background and its text.
        EXPECT_EQ(vertices_taken(), 8u);
        EXPECT_TRUE(textures.empty());
    }
}

TEST_F(PrematchGridBoard, SummaryLineWithBarMarksAndCaption) {
    struct Case {
        uint16_t kind;
        int8_t n;
        uint8_t length;
        std::vector<DlCommand> caption;
    };
    // Kind bit 0x80 selects the one-line summary and the low digit its caption. The vertex
    // commands here carry address 0 as a placeholder, because the real address depends on how many
    // marks come before them. The last kind takes its caption from a text address and has no quads
    // in that part.
    const Case cases[] = {
        {0x6A82, 2, 0, {{0xE9E64000, 0xF139}, vtx(4, 0, 0), slot_quad(0), {0xE9E64000, 0xF17E}}},
        {0x6A83, 0, 5, {{0xE9E64000, 0xF13A}, vtx(4, 0, 0), slot_quad(0), {0xE9E64000, 0xF180}}},
        {0x6A80, -1, 5, {{0xF260C000, 0x801752AC}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        clear();
        w16(0x8016A5AA + 2 * (c.kind & 15), 88);
        const uint32_t o = board(c.kind, c.n, c.length, 0);
        w8(o + pm::object::kGrey, 0x10);
        dispatch(o);
        // A negative count draws no marks, just like 0.
        const uint32_t marks = c.n > 0 ? uint32_t(c.n) : 0;
        // The panel takes the object's grey and alpha; the bar after it is drawn in grey at half
        // the alpha, 0x50 / 2 = 0x28. The full alpha returns before the marks.
        std::vector<DlCommand> expected = {prim(0x10101050), whole(51), image_load(88), prim(0x80808028)};
        uint32_t q = 0;
        expected.push_back(vtx(4, 0, vertex_at(4 * q++)));
        expected.push_back(slot_quad(0));
        expected.push_back(prim(0x50));
        for (uint32_t i = 0; i < marks; ++i) {
            expected.push_back(vtx(4, 0, vertex_at(4 * q++)));
            expected.push_back(slot_quad(0));
        }
        for (const auto& b : fixed_block()) expected.push_back(b);
        for (auto m : c.caption) {
            // 0x01004008 is the first word of a command loading four vertices to slot 0. It
            // identifies the placeholders, which get the next free quad's address.
            if (m.w0 == 0x01004008) m = vtx(4, 0, vertex_at(4 * q++));
            expected.push_back(m);
        }
        expected.push_back(vtx(4, 0, vertex_at(4 * q++)));
        expected.push_back(slot_quad(0));
        // The number is handed over with its sign, so a count of -1 arrives as 0xFFFFFFFF even
        // though no mark was drawn for it.
        expected.push_back({0xF282C000, uint32_t(int32_t(c.n))});
        expected.push_back(vtx(4, 0, vertex_at(4 * q++)));
        expected.push_back(slot_quad(0));
        EXPECT_EQ(list(), expected);
        // The bar: 6 per unit from +0x10, zero-wide at length 0.
        EXPECT_EQ(vertex(0).x, 40);
        // Length 5 ends the bar at 40 + 30 = 70. At length 0 both edges are 40, yet the quad is
        // still sent, so the vertex numbering stays the same.
        EXPECT_EQ(vertex(1).x, 40 + 6 * c.length);
        EXPECT_EQ(vertex(0).y, 50);
        EXPECT_EQ(vertex(2).y, 62);
    }
}

} // namespace
