// The first draw routines of scene-object kinds, drawn through the draw
// harness: name plates (0x30), gauges (0x0C), the title panel (0x21),
// frames (0x81), number cards (0x08), caption pairs (0x09) and group name
// plates (0x32).
#include "prematch_kit.hpp"

// Each test builds a scene object in guest memory, lets dispatch() run the draw routine of its
// kind, and compares the resulting display list and vertices with ones written out by hand. The
// texture builder and the frame grid are spied in the shared fixture, so captions and frames are
// checked by the rectangle handed over and not by their commands. Two derived fixtures add the
// tables that frames and group name plates read. State piles up over dispatches, so a test with
// several cases calls fresh() before each of them, while images, texts and descriptors registered
// earlier stay valid. Most expected numbers come from small made-up tables and constants, chosen
// so that the arithmetic can be followed.
GAME_DECL(8012F264);

namespace {

using namespace prematch_test;

// A call of the texture builder or the frame grid, with the pairs or the
// rectangle it was handed.
struct Handed {
    int32_t left, right, top, bottom;
    // For the texture builder this is the address of the image descriptor, for the frame grid the
    // direction. The grid has no slot or minimum width, so its records keep 0 in both.
    uint32_t descriptor_or_direction;
    int32_t slot, min_width;
    bool operator==(const Handed&) const = default;
};
// Prints the corners as (left, top)-(right, bottom), which differs from the order of the fields
// and of the initialisers in the tests.
void PrintTo(const Handed& h, std::ostream* os) {
    *os << "(" << h.left << ", " << h.top << ")-(" << h.right << ", " << h.bottom << ") with 0x" << std::hex
        << h.descriptor_or_direction << std::dec << " slot " << h.slot << " min " << h.min_width;
}

class PrematchKinds : public PrematchTest {
protected:
    std::vector<Handed> textures, grids;

    void SetUp() override {
        PrematchTest::SetUp();
        clear_slots();
        // The texture builder and the frame grid are tested on their own.
        spy(0x8012CEB4, 2, [this](const Spied& s, zarnet_context* c) {
            textures.push_back({int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                                int32_t(w32(s.a[3] + 4)), s.a[1], s.stack[0], s.stack[1]});
            c->r2 = 4;
        });
        // The grid gets one block of four words in the order top, bottom, left, right. It is
        // rearranged here so that both kinds of call can be compared as Handed.
        spy(0x8012E384, 0, [this](const Spied& s, zarnet_context*) {
            grids.push_back({int32_t(w32(s.a[1] + 8)), int32_t(w32(s.a[1] + 12)), int32_t(w32(s.a[1])),
                             int32_t(w32(s.a[1] + 4)), s.a[2], 0, 0});
        });
    }
    // The spied calls and the two vectors need clearing of their own, since a new frame does not
    // empty them. Without this, a case would also see the calls of the cases before it.
    void fresh() {
        begin_frame();
        spied.clear();
        textures.clear();
        grids.clear();
    }
    // Puts the fixed block of commands between the two lists, so that a test spells out only what
    // is particular to its case.
    static std::vector<DlCommand> with_block(std::vector<DlCommand> before, std::vector<DlCommand> after) {
        const auto block = fixed_block();
        before.insert(before.end(), block.begin(), block.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }
};

// ---- entry name plates (0x30) -------------------------------------------------------------

struct PlateCase {
    const char* name;
    uint16_t content;
    uint8_t alpha, grey;
    std::vector<DlCommand> expected; // after G_VTX; {0, 0} marks the fixed block
    // True for the shaded bar, false for a textured plate image; it selects which set of vertices
    // is expected.
    bool bar;
    uint32_t caption; // 0: none
};

TEST_F(PrematchKinds, NamePlateContentCodes) {
    // The keys are offsets into the object's layout. 0x00 to 0x0A hold the caption box (left 10,
    // top 20, right 210, bottom 40), 0x10 to 0x1A the plate around it, and 0x0C the nominal
    // caption width, where 0 means that the caption takes the whole box.
    const std::map<uint32_t, int16_t> layout = {{0x00, 10}, {0x02, 20}, {0x08, 210}, {0x0A, 40}, {0x0C, 0},
                                                {0x10, 5},  {0x12, 15}, {0x18, 215}, {0x1A, 45}};
    const uint32_t bar_caption = id_text(0xF33F, "always"), other = id_text(0xF100, "other");
    const uint32_t record = text("Entry");
    // Entries are looked up by the content code and the low byte of the kind, here 1 because the
    // object is 0x3001.
    entries[{0x0C05, 1}] = record;
    entries[{0x0105, 1}] = record;
    descriptor(bar_caption, 16, 8, 16);
    descriptor(other, 16, 8, 16);
    descriptor(record, 16, 8, 16);
    image(50, 32, 16);
    image(49, 64, 8);
    // The bar is drawn with three quarters of the object's alpha: 255 gives 191 and 100 gives 75.
    // The plate images and the captions take the alpha unreduced. The object's grey colours the
    // bar or the image but not the caption, whose colour has no grey part.
    const PlateCase cases[] = {
        {"no caption", 0x1000, 255, 0, {prim(191), kCombineShade, slot_quad(4), kPipeSync, kCombineTexture, prim(255)},
         true, 0},
        {"bit 12 wins over 15", 0x9000, 255, 0x80,
         {prim(0x80808000 | 191), kCombineShade, slot_quad(4), kPipeSync, kCombineTexture, prim(255)}, true, 0},
        {"text 0xF33F", 0x8000, 100, 0,
         {prim(75), kCombineShade, slot_quad(4), kPipeSync, kCombineTexture, prim(100), {0, 0}}, true, bar_caption},
        {"text 0xF100", 0x4000, 100, 0,
         {prim(75), kCombineShade, slot_quad(4), kPipeSync, kCombineTexture, prim(100), {0, 0}}, true, other},
        {"class 0xC00: image 50", 0x0C05, 100, 0x80,
         {kCombineTexture, prim(0x80808000 | 100), image_load(50), slot_quad(4), prim(100), {0, 0}}, false, record},
        {"other class: image 49", 0x0105, 100, 0,
         {kCombineTexture, prim(100), image_load(49), slot_quad(4), prim(100), {0, 0}}, false, record},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t o = object(0x3001, layout);
        w16(o + pm::object::kDirection, 2);
        w16(o + pm::object::kValue, c.content);
        w8(o + pm::object::kAlpha, c.alpha);
        w8(o + pm::object::kGrey, c.grey);
        dispatch(o);
        // The vertices go to cache positions 4 to 7, hence slot_quad(4) in the expected commands.
        // The load comes first in every case, before it is settled what is drawn with them.
        std::vector<DlCommand> expected = {vtx(4, 4, vertex_at(0))};
        for (const auto& m : c.expected) {
            if (m == DlCommand{0, 0}) {
                const auto block = fixed_block();
                expected.insert(expected.end(), block.begin(), block.end());
            } else {
                expected.push_back(m);
            }
        }
        EXPECT_EQ(list(), expected);
        // The plate follows the direction offsets; the caption does not.
        const Offsets d = offsets(2);
        // Each side is moved by an offset of its own for direction 2, so the plate may change its
        // size as well as its place.
        const int16_t l = int16_t(5 + d.left), r = int16_t(215 + d.right), t = int16_t(15 + d.top),
                      b = int16_t(45 + d.bottom);
        if (c.bar) {
            EXPECT_EQ(vertices(), (std::vector<Vertex>{shaded(l, t, 0x000000FF), shaded(r, t, 0xFFFFFFFF),
                                                       shaded(l, b, 0xFFFFFFFF), shaded(r, b, 0x000000FF)}));
        } else {
            // Texture coordinates count 32 units per texel and span the full image: image 50 is 32
            // by 16, giving 1024 and 512, and image 49 is 64 by 8, giving 2048 and 256.
            const int16_t s1 = c.content == 0x0C05 ? 1024 : 2048, t1 = c.content == 0x0C05 ? 512 : 256;
            EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(l, t, 0, 0), textured(r, t, s1, 0),
                                                       textured(l, b, 0, t1), textured(r, b, s1, t1)}));
        }
        if (c.caption != 0) {
            EXPECT_EQ(textures, (std::vector<Handed>{{10, 210, 20, 40, records[c.caption], 0, 0}}));
            // The last text measured or built before this point must be the caption, with style
            // 0x8030.
            EXPECT_EQ(calls_to(0x800F0C80).back().a1, 0x8030u);
        } else {
            EXPECT_TRUE(textures.empty());
        }
    }
}

TEST_F(PrematchKinds, NamePlateCaptionKeepsItsTexelScale) {
    const uint32_t caption = id_text(0xF33F, "always");
    // The last number is the width in texels that the text really fills, 50 of an image 64 wide.
    // The fit is worked out from this one.
    descriptor(caption, 64, 8, 50);
    struct Case {
        int16_t nominal;
        Handed handed;
    };
    // The box is 200 wide. With a nominal width of 100 the caption gets 200 * 50 / 100 = 100 of
    // it, centred on 110, so 60 to 160. The last field is the smaller of the drawn and the nominal
    // width.
    const Case cases[] = {
        {100, {60, 160, 20, 40, 0, 0, 50}}, // 50 of 100 texels: half the box, centred
        {40, {10, 210, 20, 40, 0, 0, 40}},  // wider than nominal: the whole box
        {0, {10, 210, 20, 40, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nominal);
        fresh();
        const uint32_t o = object(0x3000, {{0x00, 10}, {0x02, 20}, {0x08, 210}, {0x0A, 40}, {0x0C, c.nominal}});
        w16(o + pm::object::kValue, 0x8000);
        dispatch(o);
        Handed expected = c.handed;
        // The descriptor's address is not known when the table is written, so it is filled in
        // here.
        expected.descriptor_or_direction = records[caption];
        EXPECT_EQ(textures, (std::vector<Handed>{expected}));
    }
}

TEST_F(PrematchKinds, NamePlateWithoutImageOrCaption) {
    const uint32_t record = text("Entry");
    entries[{0x0C05, 0}] = record;
    // No plate image: the G_VTX stays, no quad; the caption is still drawn.
    descriptor(record, 16, 8, 16);
    const uint32_t o = object(0x3000);
    w16(o + pm::object::kValue, 0x0C05);
    // A small alpha that is easy to spot: it appears twice, once as the plate's colour and once as
    // the caption's.
    w8(o + pm::object::kAlpha, 9);
    dispatch(o);
    EXPECT_EQ(list(), with_block({vtx(4, 4, vertex_at(0)), kCombineTexture, prim(9), prim(9)}, {}));
    // The vertex load still names the next free vertex, but no vertex may be used up when there is
    // no image to put on the plate.
    EXPECT_EQ(vertices_taken(), 0u);
    EXPECT_EQ(textures.size(), 1u);
    // No caption descriptor: the routine ends after the colour.
    fresh();
    // Removes the text's descriptor while the entry itself stays, so the caption is found but has
    // no image.
    records.clear();
    dispatch(o);
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 4, vertex_at(0)), kCombineTexture, prim(9), prim(9)}));
    EXPECT_TRUE(textures.empty());
}

// ---- gauges and the title panel ----------------------------------------------------------

TEST_F(PrematchKinds, GaugeHandsOverStartAmountAndScale) {
    // The othermode command selects RGBA16 palettes, and the colour carries the object's alpha.
    const std::vector<DlCommand> state = {kPipeSync, kCombineTexture, {0xE3001001, 0x00008000}, prim(77)};
    // Both stack arguments are addresses: the first leads to left and right (3, 13), the second to
    // top and bottom (30, 130). They are followed while the call is running.
    spy(0x8012DE64, 2, [this](const Spied& s, zarnet_context*) {
        EXPECT_EQ(std::vector<int32_t>({int32_t(w32(s.stack[0])), int32_t(w32(s.stack[0] + 4)),
                                        int32_t(w32(s.stack[1])), int32_t(w32(s.stack[1] + 4))}),
                  std::vector<int32_t>({3, 13, 30, 130}));
    });
    const uint32_t o = object(0x0C05, {{0x00, 3}, {0x02, 30}, {0x08, 13}, {0x0A, 130}});
    w8(o + pm::object::kAlpha, 77);
    // The two value bytes are separate numbers for a gauge: the first is the scale, the second the
    // amount. The start comes from the low byte of the kind, 5 in 0x0C05.
    w8(o + pm::object::kValue, 10);
    w8(o + pm::object::kValueLow, 3);
    dispatch(o);
    EXPECT_EQ(list(), state);
    const auto& gauge = spied_calls(0x8012DE64);
    ASSERT_EQ(gauge.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>{gauge[0].a[1], gauge[0].a[2], gauge[0].a[3]}),
              (std::vector<uint32_t>{5, 3, 10})) << "fills 5 to 8 of 10";
}

// The amount byte is left unset and the gauge routine is not spied here. The image is registered
// all the same, so an empty result cannot be put down to a missing picture.
TEST_F(PrematchKinds, GaugeWithoutAmountIsOnlyItsState) {
    image(0x5D, 64, 16);
    const uint32_t o = object(0x0C05, {{0x00, 3}, {0x02, 30}, {0x08, 13}, {0x0A, 130}});
    w8(o + pm::object::kAlpha, 77);
    w8(o + pm::object::kValue, 10);
    dispatch(o);
    EXPECT_EQ(list(), (std::vector<DlCommand>{kPipeSync, kCombineTexture, {0xE3001001, 0x00008000}, prim(77)}));
}

TEST_F(PrematchKinds, TitlePanelPictureFades) {
    spy(0x80128FF8, 0);
    w32(0x80170048 + 4 * 6, 4);
    struct Case {
        uint16_t kind;
        int32_t picture;
    };
    // Both kinds pass grey 0x30 and alpha 0xA0 on unchanged; they differ in the picture's own
    // alpha, which is the last argument.
    for (const auto& c : {Case{0x2100, 159}, Case{0x2101, 255}}) {
        SCOPED_TRACE(c.kind);
        fresh();
        const uint32_t o = object(c.kind);
        w16(o + pm::object::kDirection, 0x16);
        w8(o + pm::object::kAlpha, 0xA0);
        w8(o + pm::object::kGrey, 0x30);
        dispatch(o);
        // After the fixed block, perspective correction of textures is switched on again.
        EXPECT_EQ(list(), with_block({}, {{0xE3000C00, 0x00080000}}));
        const auto& panel = spied_calls(0x80128FF8);
        ASSERT_EQ(panel.size(), 1u);
        EXPECT_EQ((std::vector<uint32_t>{panel[0].a[1], panel[0].a[2], panel[0].a[3]}),
                  (std::vector<uint32_t>{0x30, 0xA0, uint32_t(c.picture)}));
    }
}

// ---- frames (0x81) ---------------------------------------------------------------------------

class PrematchFrames : public PrematchKinds {
protected:
    uint32_t current = 0;
    void SetUp() override {
        PrematchKinds::SetUp();
        // Gives the frame its picture, number 90. Without the image behind it no frame is drawn at
        // all, so this is part of the setup for all frame tests.
        w16(0x8016A5C2, 90);
        image(90, 32, 32);
        // A row of the frame table holds top, bottom, left, right. Row 3 is used because the low
        // digit of kind 0x8103 selects it.
        const int16_t rect[4] = {100, 140, 50, 250};
        for (uint32_t k = 0; k < 4; ++k) w16(0x8016E1E4 + 8 * 3 + 2 * k, uint16_t(rect[k]));
        // Frames also read and write the current object, so a separate one is made current. Its
        // row byte switches the pulse off.
        current = object(0x5108);
        w32(pm::kCurrentObject, current);
    }
    uint32_t frame(uint16_t kind, uint8_t alpha) {
        const uint32_t o = object(kind);
        w8(o + pm::object::kAlpha, alpha);
        w16(o + pm::object::kDirection, 7);
        return o;
    }
};

TEST_F(PrematchFrames, PulseOfTheFramesAlpha) {
    struct Case {
        uint8_t alpha;
        std::vector<DlCommand> colour;
        int32_t top, bottom, left, right;
    };
    // With n the smaller of alpha and 255 - alpha, the colour is 254 - 2n and each side moves out
    // by n / 256 of the frame's extent, rounded down. Alpha 64 gives 126, 40 * 64 / 256 = 10 up
    // and down, and 200 * 64 / 256 = 50 left and right. Alpha 127 and 128 both have n = 127 and so
    // look the same. Alpha 255 keeps the plain rectangle and sets no colour.
    const Case cases[] = {
        {0, {prim(254)}, 100, 140, 50, 250},
        {64, {prim(126)}, 90, 150, 0, 300},
        {127, {prim(0)}, 81, 159, -49, 349},
        {128, {prim(0)}, 81, 159, -49, 349},
        {254, {prim(252)}, 100, 140, 50, 250},
        {255, {}, 100, 140, 50, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        fresh();
        dispatch(frame(0x8103, c.alpha));
        std::vector<DlCommand> expected = {image_load(90)};
        expected.insert(expected.end(), c.colour.begin(), c.colour.end());
        EXPECT_EQ(list(), expected);
        EXPECT_EQ(grids, (std::vector<Handed>{{c.left, c.right, c.top, c.bottom, 7, 0, 0}}));
        // The fan edition's stage marks the current card object.
        EXPECT_EQ(w16(current + 0x76), 0x5D);
    }
    // The current object's pulse switch.
    fresh();
    // With the row byte set, alpha 64 has no effect: no colour is set and the rectangle is the one
    // from the table.
    w8(current + pm::object::kRow, 1);
    dispatch(frame(0x8103, 64));
    EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(90)}));
    EXPECT_EQ(grids, (std::vector<Handed>{{50, 250, 100, 140, 7, 0, 0}}));
}

// Two ways to have no frame: kind 0x8109 is turned down before an image is asked for, and 0x8103
// asks once and finds none. The call count of 0x800F1F30 tells them apart.
TEST_F(PrematchFrames, EndsTheListWithoutFrame) {
    for (const uint16_t kind : {uint16_t(0x8109), uint16_t(0x8103)}) {
        SCOPED_TRACE(kind);
        fresh();
        if (kind == 0x8103) records.clear();
        dispatch(frame(kind, 64));
        EXPECT_EQ(list(), (std::vector<DlCommand>{kEndDl}));
        EXPECT_TRUE(grids.empty());
        EXPECT_EQ(spied_calls(0x800F1F30).size(), kind == 0x8109 ? 0u : 1u);
    }
}

TEST_F(PrematchFrames, MovingFrameTowardItsTarget) {
    // In the order of a table row: top, bottom, left, right. The double after them is the factor
    // that scales the weight, 1 / 128.
    const double targets[4] = {10.0, 200.0, 20.0, 400.0};
    for (uint32_t k = 0; k < 4; ++k) f64(0x80175020 + 8 * k, targets[k]);
    f64(0x80175040, 1.0 / 128);
    struct Case {
        int16_t phase;
        Handed rect;
    };
    // ((target - side) * 127) / 128 + side, toward zero.
    const Case cases[] = {{0, {20, 398, 10, 199, 7, 0, 0}}, {127, {20, 398, 10, 199, 7, 0, 0}},
                          {-127, {50, 250, 100, 140, 7, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        fresh();
        const uint32_t o = frame(0x8126, 64);
        // For this kind the row of the start rectangle comes from the object's low value byte and
        // not from the kind, whose low digit is 6.
        w8(o + pm::object::kValueLow, 3);
        w16(o + pm::object::kPhase, uint16_t(c.phase));
        dispatch(o);
        EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(90)})) << "no pulse";
        EXPECT_EQ(grids, (std::vector<Handed>{c.rect}));
    }
}

TEST_F(PrematchFrames, BarWidthCutsTheRightSide) {
    const int16_t rect[4] = {100, 140, 50, 250};
    for (uint32_t k = 0; k < 4; ++k) w16(0x8016E1E4 + 8 * 0x0E + 2 * k, uint16_t(rect[k]));
    f64(0x80175048, 10.0);
    f64(0x80175050, 0.5);
    // From width 12 to 23 the right side moves by 11 * 130 = 1430. Width 24 no longer changes it,
    // and the 250 of the table remains.
    for (const auto& [width, right] : {std::pair{12, 1550}, std::pair{23, 2980}, std::pair{24, 250}}) {
        SCOPED_TRACE(width);
        fresh();
        // Switches the pulse off; with alpha 64 it would widen the frame and shift the right side
        // too.
        w8(current + pm::object::kRow, 1);
        const uint32_t o = frame(0x810E, 64);
        // Entry 5 of the width table is meant, so bit 7 of the value does not take part in the
        // index.
        w16(o + pm::object::kValue, 0x85);
        w8(0x80170994 + 4 * 5, uint8_t(width));
        dispatch(o);
        ASSERT_EQ(grids.size(), 1u);
        EXPECT_EQ(grids[0].right, right);
    }
}

// ---- number cards (0x08) ------------------------------------------------------------------

struct CardCase {
    const char* name;
    uint16_t kind;
    int8_t a, b;
    int16_t mode;
    int32_t front, back;
};

TEST_F(PrematchKinds, NumberCardFaces) {
    // The digits 0 to 9 stand below each other in one picture, 48 rows each, which makes 480 rows.
    image(89, 32, 480);
    w16(pm::kHighlightPhase, 9);
    // A face shows base + multiplier * value, with the base in the low digit of the kind and the
    // multiplier in the next one, where 0 counts as 1. For 0x0823 with 6 and 0 this is 3 + 2 * 6 =
    // 15 and 3 + 2 * 0 = 3.
    const CardCase cases[] = {
        {"0x0800, 4 and 7", 0x0800, 4, 7, 0, 4, 7},
        {"odd first value swaps the faces", 0x0800, 5, 7, 0, 7, 5},
        {"multiplier 2, base 3", 0x0823, 6, 0, 0, 15, 3},
        {"base 5: one digit", 0x0805, 4, 1, 0, 9, 6},
        {"base 5: two digits", 0x0805, 6, 1, 2, 11, 6},
        {"highlight phase", 0x0800, 2, 3, 1, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t o = object(c.kind, {{0x00, -30}, {0x02, -24}, {0x08, 30}, {0x0A, 24}});
        w8(o + pm::object::kFirst, uint8_t(c.a));
        w8(o + pm::object::kSecond, uint8_t(c.b));
        w16(o + pm::object::kCount0, uint16_t(c.mode));
        w16(o + pm::object::kDirection, 4);
        dispatch(o);
        // Mode 2 takes direction 0, whatever +0x54 holds.
        const Offsets d = offsets(c.mode == 2 ? 0 : c.mode == 1 ? 9 : 4);
        const int16_t l = int16_t(-30 + d.left), r = int16_t(30 + d.right), t = int16_t(-24 + d.top),
                      b = int16_t(24 + d.bottom);
        std::vector<DlCommand> expected = {dl(0x801700D0)};
        std::vector<Vertex> expected_vertices;
        // Counts the vertices used so far, so that the load for the back starts where the front's
        // vertices end: 4 further on after one digit, 8 after two.
        uint32_t at = 0;
        for (const bool back : {false, true}) {
            const int32_t n = back ? c.back : c.front;
            // The back is turned over: its t runs the other way and its quad names the corners in
            // another order. 1504 is 47 * 32, the last row of a digit.
            const int16_t t0 = back ? 1504 : 0, t1 = back ? 0 : 1504;
            const auto face = [&](uint32_t slot) { return back ? quad(slot + 2, slot + 3, slot + 1, slot) : slot_quad(slot); };
            if (n / 10 == 0) {
                // A single digit fills the card. Its band starts at 48 * n, so 7 begins at row
                // 336.
                expected.insert(expected.end(), {vtx(4, 0, vertex_at(at)), band_load(89, 48 * n), face(0)});
                for (const auto& v : {textured(l, t, 0, t0), textured(r, t, 992, t0), textured(l, b, 0, t1),
                                      textured(r, b, 992, t1)}) {
                    expected_vertices.push_back(v);
                }
                at += 4;
            } else {
                // Two digits share one load of eight vertices. The units come first and use
                // positions 4 to 7 on the right, then the tens use 0 to 3 on the left. For 15 the
                // bands start at row 240 and then at row 48.
                expected.insert(expected.end(), {vtx(8, 0, vertex_at(at)), band_load(89, 48 * (n % 10)), face(4),
                                                 band_load(89, 48 * (n / 10)), face(0)});
                // The two halves overlap between -8 and 8. These inner edges are fixed, while the
                // outer ones go 16 beyond the card's sides and follow the direction offsets.
                for (const auto& v : {textured(int16_t(l - 16), t, 0, t0), textured(8, t, 992, t0),
                                      textured(int16_t(l - 16), b, 0, t1), textured(8, b, 992, t1),
                                      textured(-8, t, 0, t0), textured(int16_t(r + 16), t, 992, t0),
                                      textured(-8, b, 0, t1), textured(int16_t(r + 16), b, 992, t1)}) {
                    expected_vertices.push_back(v);
                }
                at += 8;
            }
        }
        EXPECT_EQ(list(), expected);
        EXPECT_EQ(vertices(), expected_vertices);
    }
}

// ---- caption pairs (0x09) -------------------------------------------------------------------

TEST_F(PrematchKinds, CaptionPairTextsAndFit) {
    w16(0x8016A5C2, 90);
    image(90, 32, 32);
    // Row 10 of the same table that the frames use: 0x8016E1E4 + 8 * 10 = 0x8016E234. It holds
    // top, bottom, left, right.
    const int16_t entry10[4] = {60, 90, 20, 300};
    for (uint32_t k = 0; k < 4; ++k) w16(0x8016E234 + 2 * k, uint16_t(entry10[k]));
    // The highlight frame takes this phase as its direction, so 11 must turn up in the grid call.
    w16(pm::kHighlightPhase, 11);
    const uint32_t first = id_text(0xF0FA, "first"), second = id_text(0xF0F7, "second");
    descriptor(first, 40, 10, 32);
    descriptor(second, 90, 10, 80);
    // Two boxes of 100 by 10. The first text goes into the right one and the second into the left,
    // so the order of the calls is not the order on the screen.
    const uint32_t o = object(0x0983, {{0x00, 0}, {0x02, 5}, {0x08, 100}, {0x0A, 15},
                                       {0x10, 200}, {0x12, 5}, {0x18, 300}, {0x1A, 15}});
    w16(o + pm::object::kCount0, 1);
    dispatch(o);
    EXPECT_EQ(list(), with_block({image_load(90), dl(0x8016B460)}, {}));
    EXPECT_EQ(grids, (std::vector<Handed>{{20, 300, 60, 90, 11, 0, 0}}));
    // 32 of 64 texels: half of the 100-wide box; 80 texels fill theirs.
    EXPECT_EQ(textures, (std::vector<Handed>{{225, 275, 5, 15, records[first], 0, 32},
                                             {0, 100, 5, 15, records[second], 0, 64}}));
    std::vector<uint32_t> styles;
    // Other texts may pass through this routine as well, so only the calls for the two captions
    // are kept. They must differ in style.
    for (const auto& c : calls_to(0x800F0C80)) {
        if (c.a0 == first || c.a0 == second) styles.push_back(c.a1);
    }
    EXPECT_EQ(styles, (std::vector<uint32_t>{0x8030, 0x8020}));
}

// The second text is given an id but no descriptor. It is left out, and the first caption and the
// fixed block still come.
TEST_F(PrematchKinds, CaptionPairWithoutHighlightOrTexts) {
    const uint32_t first = id_text(0xF0F9, "first");
    id_text(0xF0F4, "second");
    descriptor(first, 40, 10, 32);
    const uint32_t o = object(0x0900, {{0x08, 64}, {0x18, 64}});
    w16(o + pm::object::kCount0, 2);
    dispatch(o);
    EXPECT_EQ(list(), with_block({}, {}));
    EXPECT_TRUE(grids.empty());
    ASSERT_EQ(textures.size(), 1u) << "the second text has no image";
    EXPECT_EQ(textures[0].descriptor_or_direction, records[first]);
}

// ---- group name plates (0x32) ----------------------------------------------------------------

class PrematchPlates : public PrematchKinds {
protected:
    struct Plate {
        int32_t direction;
        uint32_t group;
        int32_t x, y;
        bool operator==(const Plate&) const = default;
    };
    // Turns the recorded calls of the plate routine into direction, group and position. It yields
    // something only in tests that spy 0x8012F264; the test of the plate body runs the real
    // routine.
    std::vector<Plate> plates() {
        std::vector<Plate> out;
        for (const auto& c : spied_calls(0x8012F264)) out.push_back({int32_t(c.a[2]), c.a[3], c.stack[0], c.stack[1]});
        return out;
    }
    void SetUp() override {
        PrematchKinds::SetUp();
        image(70, 128, 16);
        // Maps a plate's number to its group. Group 10 + n differs from the number n, so a mix-up
        // of the two is noticed.
        for (uint32_t n = 0; n < 8; ++n) w16(0x80178FD8 + 2 * n, uint16_t(10 + n));
        // The names follow the order in memory. C1 and C2 scale the distance of columns and rows,
        // C3 and C4 the place of the selected plate.
        const double constants[6] = {1.0, 2.0, 0.5, 3.0, 0.25, 1.0}; // C0 ... C5
        for (uint32_t k = 0; k < 6; ++k) f64(0x80175058 + 8 * k, constants[k]);
        w16(0x8016A5C2, 90);
        image(90, 32, 32);
    }
    // The two counts say how many plates stand in each column, and `selected` numbers the plates
    // through column 0 and then column 1. The layout gives a plate body from 20 to 120 across and
    // from 20 to 36 down.
    uint32_t grid(uint8_t low, int16_t column0, int16_t column1, int16_t selected, int16_t phase) {
        const uint32_t o = object(uint16_t(0x3200 | low), {{0x08, 20}, {0x0A, 36}, {0x10, 120}, {0x12, 20}});
        w16(o + pm::object::kCount0, uint16_t(column0));
        w16(o + pm::object::kCount1, uint16_t(column1));
        w16(o + pm::object::kSelected, uint16_t(selected));
        w16(o + pm::object::kPhase, uint16_t(phase));
        w16(o + pm::object::kDirection, 3);
        w8(o + pm::object::kAlpha, 0x60);
        w8(o + pm::object::kGrey, 0x20);
        return o;
    }
};

TEST_F(PrematchPlates, SinglePlateWithCaps) {
    spy(0x8012F264, 2);
    w16(pm::kHighlightPhase, 5);
    // The second kind has bit 5 set as well and has to give the same result; the group is 5, the
    // low digit, in both.
    for (const uint16_t kind : {uint16_t(0x3205), uint16_t(0x3225)}) {
        SCOPED_TRACE(kind);
        fresh();
        const uint32_t o = object(kind, {{0x00, 0}, {0x02, 10}, {0x08, 16}, {0x0A, 26},
                                         {0x10, 112}, {0x12, 10}, {0x18, 128}, {0x1A, 26}});
        w8(o + pm::object::kAlpha, 0x60);
        w16(o + pm::object::kDirection, 3);
        dispatch(o);
        // The colour and the picture are set a second time after the caps, ahead of the plate
        // body.
        EXPECT_EQ(list(), (std::vector<DlCommand>{kCombineTexture, prim(0x60), image_load(70), vtx(4, 0, vertex_at(0)),
                                                  slot_quad(0), vtx(4, 0, vertex_at(4)), slot_quad(0), prim(0x60),
                                                  image_load(70)}));
        // The caps follow the highlight phase, 5, while the plate routine is still handed the
        // object's own direction, 3.
        const Offsets d = offsets(5);
        const auto cap = [&](int16_t l, int16_t r, int16_t s0, int16_t s1) {
            const int16_t x0 = int16_t(l + d.left), x1 = int16_t(r + d.right), y0 = int16_t(10 + d.top),
                          y1 = int16_t(26 + d.bottom);
            return std::vector<Vertex>{textured(x0, y0, s0, 0), textured(x1, y0, s1, 0), textured(x0, y1, s0, 480),
                                       textured(x1, y1, s1, 480)};
        };
        // The left cap shows texels 0 to 15 and the right one 111 to 127 of the 128 wide picture,
        // at 32 units each: 111 * 32 = 3552. The body fills the stretch between them.
        std::vector<Vertex> expected = cap(0, 16, 0, 480);
        const auto right = cap(112, 128, 3552, 4064);
        expected.insert(expected.end(), right.begin(), right.end());
        EXPECT_EQ(vertices(), expected);
        EXPECT_EQ(plates(), (std::vector<Plate>{{3, 5, 0, 0}}));
    }
}

TEST_F(PrematchPlates, GridDrawsTheSelectedPlateLast) {
    spy(0x8012F264, 2);
    // Column 0 holds plates 0 to 2 and column 1 plates 3 and 4, so number 4 is the second plate of
    // column 1. Positions are cut toward zero: 0.5 * 27 = 13.5 becomes 13, and 0.25 * 27 = 6.75
    // becomes 6.
    dispatch(grid(0x80, 3, 2, 4, 27));
    // F = 27: columns 2 * 27 apart, rows 0.5 * 27; the selected plate (column
    // 1, row 1) at 3 * 27 and 0.25 * 27.
    EXPECT_EQ(plates(), (std::vector<Plate>{{0, 10, 0, 0}, {0, 11, 0, 13}, {0, 12, 0, 27}, {0, 13, 54, 0},
                                            {3, 14, 81, 6}}));
    std::vector<DlCommand> expected = {kCombineTexture};
    // The plates that are not selected are drawn in grey 0x80 and the selected one in the object's
    // grey, 0x20. All share the object's alpha, 0x60.
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {prim(0x80808060), image_load(70)});
    expected.insert(expected.end(), {prim(0x20202060), image_load(70)});
    EXPECT_EQ(list(), expected);
    EXPECT_TRUE(grids.empty()) << "no frame while the phase runs";
}

TEST_F(PrematchPlates, SettledGridFramesTheSelectedPlate) {
    spy(0x8012F264, 2);
    dispatch(grid(0x81, 3, 2, 4, 0));
    // F = 127: selected at trunc(3 * 127) = 381 and trunc(0.25 * 127) = 31.
    EXPECT_EQ(plates().back(), (Plate{3, 14, 381, 31}));
    // The frame surrounds the plate body from the layout, shifted by the position of the selected
    // plate, and takes the object's direction.
    EXPECT_EQ(grids, (std::vector<Handed>{{20 + 381, 120 + 381, 20 + 31, 36 + 31, 3, 0, 0}}));
    const auto words = list();
    ASSERT_GE(words.size(), 4u);
    // The frame comes before the selected plate and loads a picture of its own, so colour and
    // plate picture have to be set again after it.
    EXPECT_EQ(std::vector<DlCommand>(words.end() - 4, words.end()),
              (std::vector<DlCommand>{image_load(90), dl(0x8016B460), prim(0x20202060), image_load(70)}));
}

TEST_F(PrematchPlates, GridEdgeCases) {
    spy(0x8012F264, 2);
    // Phase -127: everything at the origin.
    dispatch(grid(0x80, 2, 1, 2, -127));
    EXPECT_EQ(plates(), (std::vector<Plate>{{0, 10, 0, 0}, {0, 11, 0, 0}, {3, 12, 0, 0}}));
    // No plate in column 0: no place for the selected plate (no division):
    // at the origin, without a frame, even settled. Column 1 is drawn.
    fresh();
    dispatch(grid(0x80, 0, 2, 1, 0));
    EXPECT_EQ(plates(), (std::vector<Plate>{{0, 10, 254, 0}, {3, 11, 0, 0}}));
    EXPECT_TRUE(grids.empty());
}

TEST_F(PrematchPlates, PlateBodyWithItsGroupName) {
    // Group records are 56 bytes apart, and the name is drawn straight from the record. Its
    // address therefore also serves as the key for the descriptor.
    const uint32_t group = 6, name = 0x800A4532 + 56 * group;
    put_string(name, "Group six");
    struct Case {
        int16_t drawn;
        Handed caption;
    };
    // Caption box 40..200: 80 of 160 texels take half of it; 200 fill it.
    const Case cases[] = {{80, {92, 172, 31, 51, 0, 4, 80}}, {200, {52, 212, 31, 51, 0, 4, 160}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn);
        fresh();
        descriptor(name, 256, 12, c.drawn);
        const uint32_t o = object(0x3200, {{0x08, 16}, {0x0A, 26}, {0x10, 112}, {0x12, 10},
                                           {0x20, 40}, {0x22, 20}, {0x28, 200}, {0x2A, 40}});
        w8(o + pm::object::kAlpha, 0x44);
        // The last two numbers move the whole plate by 12 across and 11 down. The body from 16 to
        // 112 becomes 28 to 124, and the caption box from 40 to 200 becomes 52 to 212.
        call(func_8012F264, {kCell, o, 2, group}, {12, 11});
        EXPECT_EQ(list(), with_block({vtx(4, 0, vertex_at(0)), slot_quad(0)}, {prim(0x44)}));
        const Offsets d = offsets(2);
        const int16_t l = int16_t(28 + d.left), r = int16_t(124 + d.right), t = int16_t(21 + d.top),
                      b = int16_t(37 + d.bottom);
        // The body shows texels 15 to 111, so its edges meet the texture of the two caps. 480 is
        // 15 * 32.
        EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(l, t, 480, 0), textured(r, t, 3552, 0),
                                                   textured(l, b, 480, 480), textured(r, b, 3552, 480)}));
        // The caption goes to position 4, behind the four vertices of the body. Its 80 of 160
        // texels give a width of 80 centred on 132, hence 92 to 172.
        Handed expected = c.caption;
        expected.descriptor_or_direction = records[name];
        EXPECT_EQ(textures, (std::vector<Handed>{expected}));
    }
    // Without its name only the body is drawn.
    fresh();
    records.erase(name);
    call(func_8012F264, {kCell, object(0x3200), 0, group}, {0, 0});
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0)), slot_quad(0)}));
    EXPECT_TRUE(textures.empty());
}

} // namespace
