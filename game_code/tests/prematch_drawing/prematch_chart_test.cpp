// Labels, item frames and name plates (0xF0-0xF3, 0x06, 0x65), item lists
// and grids (0x62), slot and chart cards (0x13, 0x12), the results matrix
// with its headers (0x10, 0x14, 0x15) and the connector lines (0x11) of the
// pre-match overlay, drawn through the draw harness.
#include "prematch_kit.hpp"

// These functions are run directly through call; the rest of the drawing code is reached through
// dispatch, by the kind of the object it is given. func_80365A90 is the exception, run from inside
// the fake of the item frame test.
GAME_DECL(80134C8C);
GAME_DECL(80134F18);
GAME_DECL(801353A8);
GAME_DECL(80135F34);
GAME_DECL(80137AA0);
GAME_DECL(80137C20);
GAME_DECL(80365A90);

namespace {

using namespace prematch_test;

// Both tables have 4-byte entries. A label entry holds its text id at +0 and its style at +2. An
// item style entry holds an image number at +0 and, in the byte at +3, the index of a label entry,
// so an item's label is found in two steps.
constexpr uint32_t kLabels = 0x8016A8C0;
constexpr uint32_t kItemStyles = 0x8016A5D0;
constexpr uint32_t kWork = 0x800559F0;
constexpr uint32_t kFarArea = 0x80390000;

// A call of the texture builder: the pairs it was handed, the record, the
// first slot and minimum width.
struct Handed {
    int32_t x0, x1, y0, y1;
    uint32_t record;
    int32_t slot, min;
    bool operator==(const Handed&) const = default;
};
// Googletest finds this by argument lookup when a comparison fails. The stream goes back to
// decimal after the record, or slot and minimum width would print in hex.
void PrintTo(const Handed& h, std::ostream* os) {
    *os << "(" << h.x0 << ".." << h.x1 << ", " << h.y0 << ".." << h.y1 << ") 0x" << std::hex << h.record << std::dec
        << " slot " << h.slot << " min " << h.min;
}

class PrematchChart : public PrematchTest {
protected:
    std::vector<Handed> textures;

    void SetUp() override {
        PrematchTest::SetUp();
        clear_slots();
        // The builder takes the address of an x pair and of a y pair, so the numbers are copied
        // out here, while the call is running; kept pointers would show whatever the caller's
        // memory holds later. The marker then stands in the list where the builder's own commands
        // would be, which lets list() check the order of text against frames and images.
        spy(0x8012CEB4, 2, [this](const Spied& s, zarnet_context* c) {
            textures.push_back({int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                                int32_t(w32(s.a[3] + 4)), s.a[1], s.stack[0], s.stack[1]});
            marker(c, {0xCEB40000, s.a[1] & 0xFFFF});
            c->r2 = 4;
        });
        // Turns a text directly into the record made for it by descriptor, so a test chooses which
        // texts exist: one without a record comes out as missing.
        fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(U32(c->r4))); });
    }
    // Starts another frame within one test. The logs of earlier calls must go too, since the tests
    // read them with at(0) or compare them whole; the spies, fakes, images and texts set up before
    // stay in force.
    void fresh() {
        begin_frame();
        spied.clear();
        calls.clear();
        textures.clear();
    }
    // The marker for a record as the spy writes it. It carries the low 16 bits of the address, so
    // the full address is checked through textures instead.
    static DlCommand drawn(uint32_t record) { return {0xCEB40000, record & 0xFFFF}; }
    static std::vector<DlCommand> join(std::initializer_list<std::vector<DlCommand>> parts) {
        std::vector<DlCommand> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// ---- labels, item frames and plates -------------------------------------------------------

TEST_F(PrematchChart, LabelFitsAlignsAndNarrows) {
    const uint32_t rect = 0x80310000;
    const uint32_t key = text("label");
    struct Case {
        const char* name;
        uint32_t flags;
        int16_t width, visible; // rectangle +0x0C, texture +0x10
        // The narrowed cases work with a width of 35 in place of 60: centred, the text takes 100 *
        // 30 / 35 = 85 pixels, and half of the remaining 15 is 7, giving 107..193. Aligned left,
        // the box keeps its full 100..200 and 35 becomes the minimum width.
        int32_t x0, x1, min;
    };
    // The rectangle runs 100..200 (d = 100).
    const Case cases[] = {
        {"left", 0x0030, 60, 30, 100, 200, 60},
        {"centre", 0x0031, 60, 30, 125, 175, 30},
        {"right", 0x0032, 60, 30, 150, 200, 30},
        {"bit 0 wins", 0x0033, 60, 30, 125, 175, 30},
        {"narrowed and left", 0x0034, 60, 30, 100, 200, 35},
        {"narrowed and centred", 0x0035, 60, 30, 107, 193, 30},
        {"bit 15 keeps the width", 0x8035, 60, 30, 125, 175, 30},
        {"text as wide as the box", 0x0031, 60, 60, 100, 200, 60},
        {"width from +0x04", 0x0031, 0, 30, 125, 175, 30},
    };
    // The expected edges are the aligned ones moved by the offsets of direction 6, the last
    // argument of the call; the four edges have their own offsets.
    const Offsets d = offsets(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t record = descriptor(key, 64, 12, c.visible);
        // The width is taken from +0x0C, and from +0x04 when +0x0C is 0. With 60 in +0x04 the last
        // case must reach the same 125..175 as the centred one.
        w16(rect + 0x00, 100), w16(rect + 0x02, 10), w16(rect + 0x08, 200), w16(rect + 0x0A, 22);
        w16(rect + 0x04, 60), w16(rect + 0x0C, uint16_t(c.width));
        call(func_80134C8C, {kCell, 0, rect, key}, {c.flags, 6});
        // The low four bits of the flags steer alignment and narrowing in the label code and do
        // not go on with the style: 0x8035 reaches the text call as 0x8030.
        EXPECT_EQ(calls_to(0x800F0C80).at(0).a1, c.flags & 0xFFF0);
        EXPECT_EQ(textures, (std::vector<Handed>{{c.x0 + d.left, c.x1 + d.right, 10 + d.top, 22 + d.bottom, record,
                                                  0, c.min}}));
        EXPECT_EQ(list(), join({fixed_block(), {drawn(record)}}));
    }
    // A text the cache cannot make draws nothing at all.
    fresh();
    // No record was made for key + 1. The fixed block must be missing as well, so the text has to
    // be looked up before anything is written to the list.
    call(func_80134C8C, {kCell, 0, rect, key + 1}, {0x31, 6});
    EXPECT_TRUE(list().empty());
}

// The low byte of the kind is the table index: 0xBE is 190, the last kind tested to use the table.
// One further, 0xBF, the kind itself serves as text id and the style is 0.
TEST_F(PrematchChart, LabelKindsTakeTheirArgumentsAtTheBorder) {
    // Label table entry 190 (kind 0xF0BE); kind 0xF0BF draws text 0xF0BF.
    w16(kLabels + 4 * 190, 0x1234), w16(kLabels + 4 * 190 + 2, 0x0041);
    // The style 0x0041 of entry 190 reaches the text call as 0x40, because its lowest bit is an
    // alignment bit.
    const uint32_t first = id_text(0x1234, "entry 190"), second = id_text(0xF0BF, "own id");
    descriptor(first, 32, 12, 20);
    descriptor(second, 32, 12, 20);
    const std::map<uint32_t, int16_t> layout = {{0x00, 10}, {0x02, 10}, {0x08, 110}, {0x0A, 22}, {0x0C, 40}};
    struct Case {
        uint16_t kind;
        uint32_t text, style;
    };
    for (const Case& c : {Case{0xF0BE, first, 0x40}, Case{0xF0BF, second, 0}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind);
        fresh();
        const uint32_t o = object(c.kind, layout, 0x80170000);
        w16(o + pm::object::kDirection, 0);
        dispatch(o);
        EXPECT_EQ(calls_to(0x800F0C80).at(0).a0, c.text);
        EXPECT_EQ(calls_to(0x800F0C80).at(0).a1, c.style);
        // No prebuilt list after a label.
        EXPECT_EQ(list(), join({fixed_block(), {drawn(record_of(c.text))}}));
    }
}

// The item frame is reached through a pointer: the routine lies 0x3060 below the address held in
// kWork. The fake at that place first checks the registers and stack cells the routine depends on
// and then runs the real function, so both the handover and the drawing are tested.
TEST_F(PrematchChart, ItemFrameRunsTheFarRoutineOnItsOwnFrame) {
    w32(kWork, kFarArea);
    const uint32_t item = 0x80312000, special = 0x8016DA50;
    w8(item + 0x14, 4);
    w8(special + 0x0F, 0x20);
    // Kind 0x0607 uses style 7, style 7 names image 60 and label 9, and label 9 names text 0xF210
    // with style 0x0F0F.
    w16(kItemStyles + 4 * 7, 60), w8(kItemStyles + 4 * 7 + 3, 9);
    w16(kLabels + 4 * 9, 0xF210), w16(kLabels + 4 * 9 + 2, 0x0F0F);
    image(60, 32, 32);
    const uint32_t name = id_text(0xF210, "item");
    descriptor(name, 32, 12, 20);
    std::vector<uint32_t> seen;
    // The routine does not follow the usual argument order alone: it reads the object from s2 and
    // keeps its list position in a cell of its caller's stack frame. A change to that frame's
    // layout breaks it, which is what these checks are there to show.
    fake(kFarArea - 0x3060, [&](uint8_t* r, zarnet_context* c) {
        const uint32_t sp = U32(c->r29);
        // The object in s2, the list position in the local cell at sp+0x18.
        EXPECT_EQ(U32(c->r18), w32(0x80313000));
        EXPECT_EQ(w32(sp + 0x18) & 0xFFF00000, kListBuffer & 0xFFF00000);
        EXPECT_EQ(U32(c->r7), 7u);
        EXPECT_EQ(int32_t(w32(sp + 0x10)), 5);
        seen.push_back(w32(sp + 0x18));
        func_80365A90(r, c);
    });
    struct Case {
        const char* name;
        uint32_t item;
        uint8_t bright;
        std::vector<DlCommand> frame;
        uint32_t style;
    };
    // Style bits are masked, then others are forced on. For the first case 0x0F0F & 0x08CE is
    // 0x080E, and with 0x8031 it becomes 0x883F; for the special item 0x080A with 0x0035 becomes
    // 0x083F. Without their low four bits, 0x8830 and 0x0830 are what the text call must see.
    const Case cases[] = {
        {"bright, item bit 2 of +0x14", item, 0x40,
         {prim(0x40404000 | 90), kCombineTexture, image_load(60), vtx(4, 0, 0), slot_quad(0), prim(90)},
         (0x0F0F & 0x08CE) | 0x8031},
        {"the special item: grey, its frame only the combiner", special, 0,
         {prim(0x80808000 | 90), kCombineTexture, prim(90)}, (0x0F0F & 0x08CA) | 0x0035},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        seen.clear();
        const uint32_t o = object(0x0607, {{0x10, 10}, {0x12, 20}, {0x18, 50}, {0x1A, 60}}, 0x80170000);
        // The object's address is left in guest memory for the fake, which compares it with s2. It
        // has to be stored before dispatch runs.
        w32(0x80313000, o);
        w32(o + 0x64, c.item);
        w8(o + pm::object::kAlpha, 90);
        w8(o + pm::object::kGrey, c.bright);
        w16(o + pm::object::kDirection, 5);
        dispatch(o);
        ASSERT_EQ(seen.size(), 1u);
        std::vector<DlCommand> frame = c.frame;
        // The cases are built before the frame begins, so their vertex loads carry address 0. The
        // real address is filled in here, once the frame's vertex area is known; 0x01004008 is the
        // load of four vertices to slot 0.
        for (auto& m : frame) {
            if (m.w0 == 0x01004008) m.w1 = vertex_at(0);
        }
        EXPECT_EQ(list(), join({frame, fixed_block(), {drawn(record_of(name)), kEndDl}}));
        EXPECT_EQ(calls_to(0x800F0C80).back().a1, c.style & 0xFFF0);
    }
}

// With image number 0 in the style entry, a shaded rectangle takes the place of the picture. The
// combiner has to go back to texture afterwards, since a label or picture drawn next relies on it.
TEST_F(PrematchChart, ItemStyleWithoutAFrameImageIsShaded) {
    w16(kItemStyles + 4 * 3, 0);
    const uint32_t rect = 0x80310000;
    // The frame's rectangle lies 0x10 past the address handed in: +0x10 and +0x12 are the left and
    // top edge, +0x18 and +0x1A the right and bottom one. The first 0x10 bytes belong to the label
    // of the same block.
    w16(rect + 0x10, 1), w16(rect + 0x12, 2), w16(rect + 0x18, 30), w16(rect + 0x1A, 40);
    EXPECT_EQ(call(func_80134F18, {kCell, 0, rect, 0x103}, {0}), 0);
    EXPECT_EQ(list(), (std::vector<DlCommand>{kCombineShade, vtx(4, 0, vertex_at(0)), slot_quad(0), kPipeSync,
                                              kCombineTexture}));
    const Offsets d = offsets(0);
    EXPECT_EQ(vertex(0).x, 1 + d.left);
    EXPECT_EQ(vertex(3).y, 40 + d.bottom);
}

// The low byte of the kind, 5, is the number the name is asked for with; the fake knows no other
// number, so a wrong one would leave the plate without text.
TEST_F(PrematchChart, NamePlateCentresItsText) {
    image(57, 64, 16);
    const uint32_t plate = text("plate");
    const uint32_t record = descriptor(plate, 64, 12, 40);
    fake(0x800F6ADC, [plate](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 5 ? guest(plate) : 0; });
    const uint32_t o = object(0x6505, {{0x00, 0}, {0x02, 0}, {0x08, 160}, {0x0A, 12}, {0x0C, 80}, {0x10, 0},
                                       {0x12, 0}, {0x18, 160}, {0x1A, 12}},
                              0x80170000);
    w8(o + pm::object::kAlpha, 77);
    // The grey level fills the three colour bytes and the object's alpha the last one, giving
    // 0x2020204D for the plate. A second colour with the alpha alone follows, so that the text is
    // not tinted like the plate.
    w8(o + pm::object::kGrey, 0x20);
    dispatch(o);
    EXPECT_EQ(list(), join({{kCombineTexture, prim(0x20202000 | 77), image_load(57), vtx(4, 0, vertex_at(0)),
                             slot_quad(0), prim(77)},
                            fixed_block(),
                            {drawn(record)}}));
    EXPECT_EQ(calls_to(0x800F0C80).at(0).a1, 0x8020u);
    // 160 wide at 80: 40 of them, centred.
    EXPECT_EQ(textures, (std::vector<Handed>{{40, 120, 0, 12, record, 0, 40}}));
}

// ---- item lists and grids (0x62) -------------------------------------------------------------

constexpr uint32_t kItemLists = 0x8016FCEC;
constexpr uint32_t kItemTexts = 0x8016F984;

class PrematchItemGrids : public PrematchChart {
protected:
    // One call of the cell routine. Bit 0 of flags marks the chosen item, bit 1 a dimmed cell and
    // bit 2 the cell that gets the cursor frame; dy and dx are the cell's distance from the grid's
    // first cell.
    struct Cell {
        uint32_t code, flags;
        int32_t dy, dx;
        bool operator==(const Cell&) const = default;
    };
    std::vector<Cell> cells() {
        std::vector<Cell> out;
        // The routine is handed twice the item code, so the argument is halved. On the stack
        // follow an image number, dy, dx and the flags, with the vertical distance ahead of the
        // horizontal one.
        for (const auto& c : spied_calls(0x801353A8)) out.push_back({c.a[3] / 2, uint32_t(c.stack[3]), c.stack[1], c.stack[2]});
        return out;
    }
    // Fills the 10-byte list record for kind 0x62xx, base code at +0, item count at +2 and style
    // index at +8, and an object that shows it. Style 4 gets image number 0. The cursor and chosen
    // item are signed bytes, which lets -1 stand for no chosen item.
    uint32_t list_object(uint8_t low, uint16_t base, uint16_t count, int8_t cursor, int8_t chosen, int16_t phase) {
        w16(kItemLists + 10 * low, base);
        w16(kItemLists + 10 * low + 2, count);
        w16(kItemLists + 10 * low + 8, 4);
        w16(kItemStyles + 4 * 4, 0);
        const uint32_t o = object(uint16_t(0x6200 | low), {{0x00, 10}, {0x08, 40}, {0x0C, 7}}, 0x80170000);
        w16(o + pm::object::kValue, 1);
        w8(o + pm::object::kRow, uint8_t(cursor));
        w8(o + pm::object::kFirst, uint8_t(chosen));
        w16(o + pm::object::kPhase, uint16_t(phase));
        return o;
    }
};

// The grid fills column by column, eight slots to a column. Columns and slots are drawn in falling
// distance from the cursor, so the cursor's cell comes last and lies over its neighbours.
TEST_F(PrematchItemGrids, GridCellsFromFarthestToTheCursor) {
    spy(0x801353A8, 4);
    // The grid's spread is 127 at phase 0. Times 0.1 it gives 12.7 pixels between slots, times 0.5
    // it gives 63.5 between columns.
    f64(0x80175100, 1.0), f64(0x80175108, 0.1), f64(0x80175110, 0.5);
    dispatch(list_object(0x10, 0, 20, 9, 3, 0));
    // Cursor 9: column 1, slot 1. Columns 0, 2, then 1; within each the
    // slots 7, 6, 5, 4, 3, 0, 2, 1.
    const int32_t slots[8] = {7, 6, 5, 4, 3, 0, 2, 1};
    std::vector<Cell> expected;
    for (const int32_t column : {0, 2, 1}) {
        for (const int32_t slot : slots) {
            const int32_t q = 8 * column + slot;
            // Column 2 would hold items 16 to 23, but the list ends at 19, so its slots 4 to 7 are
            // left out.
            if (q >= 20) continue;
            uint32_t flags = q == 3 ? 1 : 0;
            // Item 9 is under the cursor and gets the frame; the others are dimmed. The chosen
            // item 3 is dimmed as well and ends with flags 3.
            flags |= q != 9 ? 2 : 4;
            // Distances are cut to whole pixels after the multiplication: slot 3 lies at 38 (38.1)
            // and column 1 at 63 (63.5), while column 2 lies at exactly 127.
            expected.push_back({uint32_t(q), flags, int32_t(slot * 12.7), int32_t(column * 63.5)});
        }
    }
    EXPECT_EQ(cells(), expected);
    // The grey frame before the cells, the style's label after them.
    const auto l = list();
    EXPECT_EQ(l.front(), prim(0x80808000));
}

// While the grid opens or closes, the spread is smaller than 127 and the cells crowd towards the
// first one. The sign of the phase tells opening from closing, and the two directions compute the
// spread differently.
TEST_F(PrematchItemGrids, GridOpeningCodesAndAnEmptyList) {
    spy(0x801353A8, 4);
    f64(0x80175100, 1.0), f64(0x80175108, 0.1), f64(0x80175110, 0.5);
    // Half open (s = 100): no cell gets the cursor frame; codes wrap at 256.
    dispatch(list_object(0x11, 250, 10, 9, -1, 27));
    const auto c = cells();
    ASSERT_EQ(c.size(), 10u);
    // Phase 27 leaves a spread of 127 - 27 = 100. The cursor's item 9 has code 250 + 9 = 259,
    // which wraps to 3, and lies in column 1, slot 1, at dy 100 * 0.1 = 10 and dx 100 * 0.5 = 50.
    // It is not dimmed, but has no frame yet.
    EXPECT_EQ(c.back(), (Cell{3, 0, 10, 50}));
    for (const auto& cell : c) EXPECT_EQ(cell.flags & 4, 0u);
    // A closing grid (phase -40) spreads by 40.
    fresh();
    dispatch(list_object(0x11, 0, 10, 0, -1, -40));
    EXPECT_EQ(cells().back(), (Cell{0, 0, 0, 0}));
    // With the cursor at 0, column 1 is drawn first; its slots 7 to 2 lie past the tenth item, so
    // item 9 in slot 1 leads, at 40 * 0.1 = 4 and 40 * 0.5 = 20.
    EXPECT_EQ(cells().front(), (Cell{9, 2, 4, 20}));
    // No items: the grey frame and the label only.
    fresh();
    dispatch(list_object(0x12, 0, 0, 0, 0, 0));
    EXPECT_TRUE(cells().empty());
    EXPECT_EQ(list().front(), prim(0x80808000));
}

TEST_F(PrematchItemGrids, GridCellDrawsFrameTextAndCursor) {
    w16(0x8016A5C2, 88);
    image(88, 32, 32);
    image(61, 24, 24);
    // The four edges of the cursor frame come out as -5, 5, 15 and 25. The first two are the
    // vertical edges and move with dy, the last two are horizontal and move with dx.
    for (uint32_t i = 0; i < 4; ++i) w16(0x8016E1F4 + 2 * i, uint16_t(int16_t(-5 + 10 * int32_t(i))));
    w16(kItemTexts + 4 * 6, 0xF600), w16(kItemTexts + 4 * 6 + 2, 0x0031);
    const uint32_t record = descriptor(0xF600, 32, 12, 20);
    std::vector<std::vector<int32_t>> grids;
    spy(0x8012E384, 0, [&](const Spied& s, zarnet_context*) {
        grids.push_back({int32_t(w32(s.a[1])), int32_t(w32(s.a[1] + 4)), int32_t(w32(s.a[1] + 8)),
                         int32_t(w32(s.a[1] + 12)), int32_t(s.a[2])});
    });
    const uint32_t o = object(0x6200, {{0x00, 10}, {0x02, 20}, {0x08, 40}, {0x0A, 32}, {0x0C, 7}});
    w8(o + pm::object::kAlpha, 99);
    w16(o + pm::object::kDirection, 2);
    const uint32_t layout = layout_of(o);
    // Dimmed cursor cell at (x + 5, y + 3): width 24 * 7 / 14 = 12 > 20? no:
    // the minimum width stays 12.
    call(func_801353A8, {kCell, layout, o, 12}, {61, 3, 5, 6});
    EXPECT_EQ(list(), join({{image_load(88), dl(0x8016B460), prim(0x80808000 | 99), image_load(61),
                             vtx(4, 0, vertex_at(0)), slot_quad(0), prim(99)},
                            fixed_block(),
                            {drawn(record)}}));
    EXPECT_EQ(grids, (std::vector<std::vector<int32_t>>{{-5 + 3, 5 + 3, 15 + 5, 25 + 5, 2}}));
    // The entry's style 0x0031 loses its low four bits and gains bit 15 on the way to the text
    // call.
    EXPECT_EQ(calls_to(0x800E9EB8).at(0).a1, 0x8030u);
    EXPECT_EQ(textures, (std::vector<Handed>{{15, 45, 23, 35, record, 0, 12}}));
    // A missing text leaves only the cursor frame.
    fresh();
    // Argument 14 is code 7, which has no text record. Image 61 is passed but must not be drawn:
    // the picture and the text stand or fall together, while the cursor frame is written before
    // the text is looked up.
    call(func_801353A8, {kCell, layout, o, 14}, {61, 0, 0, 4});
    EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(88), dl(0x8016B460)}));
    // A wide cell is narrowed to the text, moved by the direction index.
    fresh();
    w16(layout + 0x0C, 28); // 48 > 20
    call(func_801353A8, {kCell, layout, o, 12}, {0, 0, 0, 1});
    const Offsets d = offsets(2);
    // The text fills 20 of the 48 texels and the cut is split between both sides. For a rectangle
    // still 30 wide after the offsets that leaves 30 * 20 / 48 = 12 pixels, with 9 cut off left
    // and right.
    const int32_t x0 = 10 + d.left, x1 = 40 + d.right, cut = ((x1 - x0) - (x1 - x0) * 20 / 48) / 2;
    EXPECT_EQ(textures, (std::vector<Handed>{{x0 + cut, x1 - cut, 20 + d.top, 32 + d.bottom, record, 0, 20}}));
}

// Checks which rectangle, text and style the two card layouts hand to the label and frame
// routines. Both of those are spied, so the list keeps just the colour commands written by the
// card code itself.
TEST_F(PrematchItemGrids, EntryCardAndSingleItem) {
    std::vector<std::pair<uint32_t, uint32_t>> entry_calls;
    fake(0x800FF8BC, [&](uint8_t*, zarnet_context* c) {
        entry_calls.push_back({U32(c->r4), U32(c->r5)});
        c->r2 = guest(0x80298000 + (U32(c->r5) & 0xFFFF));
    });
    spy(0x80134C8C, 2);
    spy(0x80134F18, 1, [](const Spied&, zarnet_context* c) { c->r2 = 0; });
    w32(0x80119110, 0x80299000);
    // The entry's value, 6, selects a halfword in the table at 0x80299000. Of 0x7123 the text
    // lookup is given 0x123; the top bits must not get into the index.
    w16(0x80299000 + 2 * 6, 0x7123);
    w16(kItemLists + 10 * 0x3A + 8, 2);
    w8(kItemStyles + 4 * 2 + 3, 5);
    w16(kLabels + 4 * 5, 0xF700), w16(kLabels + 4 * 5 + 2, 0x31);
    const uint32_t label = id_text(0xF700, "label");
    const uint32_t card = object(0x623A, {}, 0x80170000);
    const uint32_t layout = layout_of(card);
    w16(card + pm::object::kValue, 6);
    w16(card + pm::object::kDirection, 3);
    dispatch(card);
    // The entry is asked for two texts: -1 gives the first label, and the number from the table
    // gives the second.
    EXPECT_EQ(entry_calls, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 0xFFFFFFFF}, {6, 0x123}}));
    const auto& labels = spied_calls(0x80134C8C);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].a[2], layout + 0x50);
    EXPECT_EQ(labels[1].a[2], layout + 0x60);
    EXPECT_EQ(labels[1].a[3], 0x80298123u);
    EXPECT_EQ(labels[1].stack, (std::vector<int32_t>{0x30, 3}));
    EXPECT_EQ(labels[2].a[2], layout + 0x70);
    EXPECT_EQ(labels[2].a[3], label);
    // The object's direction, 3, moves the second label, but the label belonging to the style has
    // direction 0.
    EXPECT_EQ(labels[2].stack, (std::vector<int32_t>{0x31, 0}));
    EXPECT_EQ(spied_calls(0x80134F18).at(0).a[2], layout + 0x70);
    // A single item of kinds 0x6236-0x6239 uses +0x30; its name's index is
    // base + the signed chosen item.
    fresh();
    w16(kItemLists + 10 * 0x37, 20), w16(kItemLists + 10 * 0x37 + 8, 2);
    w16(kItemTexts + 4 * 18, 0xF701), w16(kItemTexts + 4 * 18 + 2, 0x0002);
    const uint32_t name = id_text(0xF701, "name");
    const uint32_t single = object(0x6237, {}, 0x80170000);
    // The byte 0xFE has to be read as -2, so that base 20 leads to entry 20 - 2 = 18. Read without
    // its sign it would point to entry 274.
    w8(single + pm::object::kFirst, uint8_t(-2));
    w8(single + pm::object::kGrey, 0x10);
    w8(single + pm::object::kAlpha, 50);
    dispatch(single);
    EXPECT_EQ(spied_calls(0x80134F18).at(0).a[2], layout_of(single) + 0x30);
    EXPECT_EQ(spied_calls(0x80134C8C).at(1).a[3], name);
    EXPECT_EQ(spied_calls(0x80134C8C).at(1).stack, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(list(), (std::vector<DlCommand>{prim(0x10101000 | 50), prim(50)}));
}

// A grid of 65,535 items in a list half that ends where RDRAM ends: the
// cells stop when the frame is full, and nothing is written past the half
// or the vertex area.
class PrematchFullGrid : public PrematchTest {};

TEST_F(PrematchFullGrid, AHugeGridStaysInsideItsHalves) {
    // Both list halves are placed directly below 0x80800000, where 8 MB of RDRAM end. The frame
    // must run in the upper one, which the checks on the final list position confirm.
    constexpr uint32_t kTopBuffer = 0x80800000 - 2 * pm::kListHalf;
    w32(pm::kListBase, kTopBuffer);
    w32(pm::kParity, 0);
    begin_frame();
    fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(record_of(U32(c->r4))); });
    // Both distances are 0, so the cells lie on top of each other and the number of cells alone
    // fills the frame.
    f64(0x80175100, 1.0), f64(0x80175108, 0.0), f64(0x80175110, 0.0);
    w16(0x8016FCEC + 10 * 0x20 + 2, 0xFFFF);
    w16(0x8016F984, 0xF800);
    descriptor(0xF800, 32, 12, 20);
    image(0, 16, 16);
    const uint32_t o = object(0x6220, {{0x00, 10}, {0x08, 40}, {0x0C, 28}}, 0x80170000);
    w16(o + pm::object::kValue, 1);
    dispatch(o);
    // The list has to stop early enough to leave the closing reserve free, for the commands that
    // end the frame.
    EXPECT_LE(w32(kCell), 0x80800000 - pm::kClosingReserve);
    // Shows that the grid really filled the half: a routine that drew nothing would meet the upper
    // limits just as well.
    EXPECT_GT(w32(kCell), 0x80800000 - pm::kListHalf / 2);
    EXPECT_LE(w32(pm::kPool), pool_start() + pm::kPoolHalf);
    EXPECT_NE(run_stderr().find("display list or vertex area is full"), std::string::npos);
}

// ---- slot and chart cards (0x13, 0x12) -----------------------------------------------------

constexpr uint32_t kChart = 0x8009D5F0;
// A connector entry has 8 bytes, read as signed values: kind or result at +3, the right and left
// rows of the selected line at +4 and +5, and the left and right slots at +6 and +7.
constexpr uint32_t kConnectors = 0x800A3180;
constexpr uint32_t kEntryCount = 0x800A4170;

class PrematchCards : public PrematchChart {
protected:
    void SetUp() override {
        PrematchChart::SetUp();
        fake(0x8011BB50, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        // Names lie 32 bytes apart by slot number, so the address of a name's record shows which
        // slot was asked for.
        fake(0x8011DAA8, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x802A0000 + 32 * U32(c->r4)); });
        fake(0x8011DB90, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 3 ? 0x10 : 0; });
        // The two highlighted slots start as -1, which matches no card; a test that wants a
        // highlight sets them itself.
        w16(0x800A4174, 0xFFFF), w16(0x800A4176, 0xFFFF);
    }
    std::map<uint32_t, int16_t> card_layout() const {
        return {{0x00, 0}, {0x02, 0}, {0x08, 16}, {0x0A, 16}, {0x10, 80}, {0x12, 2}, {0x18, 96}, {0x1A, 14},
                {0x20, 30}, {0x28, 60}};
    }
};

// The low four bits of the flags are the slot, 3 in these cases, and the higher bits choose the
// parts of the card. Bit 0x10 leaves out the picture, 0x40 adds the portrait and 0x800 ends the
// card after its frame.
TEST_F(PrematchCards, CardFlags) {
    image(55, 96, 16);
    image(94, 16, 256);
    image(96, 32, 512);
    const uint32_t name = descriptor(0x802A0000 + 32 * 3, 64, 12, 48);
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<DlCommand> expected; // {0, 0}: the fixed block
        uint32_t style;
    };
    // A zero command cannot be mistaken for a real entry here, so it stands for the fixed block,
    // whose commands are put in when the case is checked.
    const DlCommand block{0, 0};
    const Case cases[] = {
        {"plain", 0x03, {image_load(55), vtx(4, 0, 0), slot_quad(0), band_load(94, 48), vtx(4, 0, 1), slot_quad(0), block,
                         {0xCEB40000, name & 0xFFFF}}, 0x430},
        {"frame only", 0x803, {image_load(55), vtx(4, 0, 0), slot_quad(0)}, 0},
        {"no picture, dimmed and dark name", 0x613,
         {image_load(55), vtx(4, 0, 0), slot_quad(0), prim(0x40404000 | 70), prim(0x80808000 | 70), block,
          {0xCEB40000, name & 0xFFFF}}, 0x430},
        {"portrait", 0x43, {image_load(55), vtx(4, 0, 0), slot_quad(0), band_load(94, 48), vtx(4, 0, 1), slot_quad(0),
                            band_load(96, 32), vtx(4, 0, 2), slot_quad(0), block, {0xCEB40000, name & 0xFFFF}}, 0x430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const uint32_t o = object(0x1300, card_layout());
        w8(o + pm::object::kAlpha, 70);
        w8(o + pm::object::kRow, 2);
        const uint32_t layout = layout_of(o);
        call(func_80135F34, {kCell, o, layout, c.flags}, {55, 94, 4, 8, 0});
        std::vector<DlCommand> expected;
        for (DlCommand m : c.expected) {
            if (m == block) {
                for (const auto& b : fixed_block()) expected.push_back(b);
                continue;
            }
            // In these cases the address field of a vertex load holds the number of the quad,
            // which becomes the fourfold vertex index: quad 2 starts at vertex 8.
            if (m.w0 == 0x01004008) m.w1 = vertex_at(4 * m.w1);
            expected.push_back(m);
        }
        EXPECT_EQ(list(), expected);
        if (c.style != 0) EXPECT_EQ(calls_to(0x800F0C80).back().a1, c.style);
    }
    // The picture band on its side and the name narrowed to 48 of 96.
    fresh();
    const uint32_t o = object(0x1300, card_layout());
    call(func_80135F34, {kCell, o, layout_of(o), 0x03}, {0, 94, 4, 8, 0});
    // The picture's s runs along y and its t along x, so the band appears turned by a quarter. The
    // offsets 4 and 8 move the 16 by 16 square to (4, 8)..(20, 24).
    EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(4, 8, 480, 0), textured(20, 8, 480, 480),
                                               textured(4, 24, 0, 0), textured(20, 24, 0, 480)}));
    // With a horizontal offset of 4 the name area is 34 + 6 = 40 less than the bounds show before
    // the cut is made: the 80 pixels from 20 to 100 lose 20 on both sides, which is half of them
    // for 48 visible texels out of 96.
    EXPECT_EQ(textures, (std::vector<Handed>{{20 + 20, 100 - 20, 8, 24, name, 4, 48}}));
}

// The slot card routine chooses the frame image, the picture strip and the flags, then hands them
// to 0x80135F34. That routine is spied, so the list shows the commands around the card and the spy
// shows the choice itself.
TEST_F(PrematchCards, SlotCardModes) {
    image(57, 96, 16);
    image(95, 16, 256);
    w16(0x8016A5C2, 88);
    image(88, 32, 32);
    spy(0x80135F34, 5);
    spy(0x8012E384, 0);
    struct Case {
        const char* name;
        int32_t mode;
        uint16_t kind, value, scissor;
        std::vector<DlCommand> expected;
        uint32_t flags, frame, strip;
        int32_t alternate;
    };
    const std::vector<DlCommand> open = {kPipeSync, prim(60), kCombineTexture};
    // The scissor fields count quarter pixels: 0x128 / 4 = 74 and 0x304 / 4 = 193 limit the card
    // to the rows between them. The second pair opens the area to 480 by 240 again; without it
    // whatever is drawn later would stay cut to the band.
    const Case cases[] = {
        {"mode 1 with +0x62: nothing kept", 1, 0x1302, 1, 0, {}, 0, 0, 0, 0},
        {"mode 1 scissor band", 1, 0x1302, 0, 1,
         join({open, {kPipeSync, {0xED000128, 0x00780304}, kPipeSync, {0xED000000, 0x007803C0}}}), 0x102, 57, 94, -1},
        {"mode 1 without band", 1, 0x1302, 0, 0, open, 0x102, 57, 94, 1},
        {"mode 2 slot 12 highlighted: cursor frame", 2, 0x130C, 0, 0,
         join({open, {image_load(88), dl(0x8016B460)}}), 0x10C, 53, 95, 0},
        {"mode 0 kind bits 4-5 = 2, bit 6: frame 0x1B", 0, 0x136C, 0, 0,
         join({open, {image_load(88), dl(0x8016B460)}}), 0x16C, 57, 94, 0},
    };
    w16(0x800A4174, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        w32(kChart, uint32_t(c.mode));
        w16(0x800A417E, c.scissor);
        // The card's own slot is named as highlighted in each case, which goes with the 0x100 in
        // the flags of the cards that are drawn.
        w16(0x800A4176, int16_t(c.kind & 15));
        const uint32_t o = object(c.kind, card_layout());
        w8(o + pm::object::kAlpha, 60);
        w16(o + pm::object::kValue, c.value);
        dispatch(o);
        EXPECT_EQ(list(), c.expected);
        const auto& cards = spied_calls(0x80135F34);
        // The hidden card must leave neither a command nor a call, not even the opening colour and
        // combiner.
        if (c.expected.empty()) {
            EXPECT_TRUE(cards.empty());
            continue;
        }
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].a[3], c.flags);
        EXPECT_EQ(cards[0].stack, (std::vector<int32_t>{int32_t(c.frame), int32_t(c.strip), 0, 0, c.alternate}));
    }
}

TEST_F(PrematchCards, ChartCardFlags) {
    spy(0x80135F34, 5);
    w32(0x8016C248, 0x802B0000);
    w32(0x801760F0, 1u << 4);
    const uint32_t offsets = 0x80310000;
    // The offsets are signed halfwords: -30 has to arrive as -30 in the card call and not as
    // 65506.
    w16(offsets, uint16_t(-30)), w16(offsets + 2, 40);
    struct Case {
        int32_t slot;
        uint32_t g, flags, frame;
        bool drawn;
    };
    w16(0x800A4174, 4), w16(0x800A4176, 5);
    // In the drawn cases odd slots have frame 55 and even slots frame 57. Slot 17 keeps its low
    // four bits, so it arrives as slot 1 with 0x80 added. Slot 2 appears twice: g 0x0608 draws a
    // card, g 0x0808 draws none. A slot of -1 is an empty place.
    const Case cases[] = {
        {3, 0x0008, 0x03, 55, true},  {8, 0x0008, 0x88, 57, true},   {5, 0x0108, 0x105, 55, true},
        {4, 0x0108, 0x04, 57, true},  {2, 0x0608, 0x602, 57, true},  {-1, 0x0008, 0, 0, false},
        {2, 0x0808, 0, 0, false},     {17, 0x0010, 0x81, 55, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        fresh();
        const uint32_t o = object(0x1200);
        w8(o + pm::object::kAlpha, 33);
        call(func_80137AA0, {kCell, o, offsets, uint32_t(c.slot)}, {c.g});
        const auto& cards = spied_calls(0x80135F34);
        if (!c.drawn) {
            EXPECT_TRUE(cards.empty());
            EXPECT_TRUE(list().empty());
            continue;
        }
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(list(), (std::vector<DlCommand>{prim(33)}));
        EXPECT_EQ(cards[0].a[2], 0x802B0000u);
        EXPECT_EQ(cards[0].a[3], c.flags);
        EXPECT_EQ(cards[0].stack, (std::vector<int32_t>{int32_t(c.frame), 94, -30, 40, 0}));
    }
}

struct ChartCard {
    int32_t slot, x, y;
    uint32_t flags;
    bool operator==(const ChartCard&) const = default;
};
void PrintTo(const ChartCard& c, std::ostream* os) {
    *os << "slot " << c.slot << " at (" << c.x << ", " << c.y << ") flags 0x" << std::hex << c.flags;
}

class PrematchChartCards : public PrematchCards {
protected:
    std::vector<ChartCard> cards_drawn;
    std::vector<ChartCard> drawn_cards() const { return cards_drawn; }
    void SetUp() override {
        PrematchCards::SetUp();
        // The position is read while the call runs, as it is passed by address. The cards are not
        // drawn, so their order is kept here and not in the list.
        spy(0x80137AA0, 1, [this](const Spied& s, zarnet_context*) {
            cards_drawn.push_back({int32_t(s.a[3]), int16_t(w16(s.a[2])), int16_t(w16(s.a[2] + 2)), uint32_t(s.stack[0])});
        });
        spy(0x80168D40, 0, [this](const Spied&, zarnet_context* c) { marker(c, {0x68D40000, 0}); });
        // Pairing i: A = (-10 - i, 100 + i), B = (-10 - i or 10 + i, 200 + i),
        // C = (1000 + i, 2000 + i).
        spy(0x8016A0BC, 0, [this](const Spied& s, zarnet_context* c) {
            // The pairing number is taken as a signed byte, and the positions made from it differ
            // for each pairing, so a card at the wrong place shows which pairing it was taken
            // from.
            const int32_t i = int8_t(s.a[1]);
            const int16_t words[6] = {int16_t(-10 - i), int16_t(100 + i), int16_t(i == 1 ? -10 - i : 10 + i),
                                      int16_t(200 + i), int16_t(1000 + i), int16_t(2000 + i)};
            for (uint32_t k = 0; k < 6; ++k) w16(s.a[2] + 2 * k, uint16_t(words[k]));
            c->r2 = 1;
        });
        // Pairing i gets result i % 3 and the slots 2 * i and 2 * i + 1, so a slot number in the
        // expected cards leads straight back to its pairing.
        for (uint32_t i = 0; i < 10; ++i) {
            w8(kConnectors + 8 * i + 3, uint8_t(i % 3));
            w8(kConnectors + 8 * i + 6, uint8_t(2 * i));
            w8(kConnectors + 8 * i + 7, uint8_t(2 * i + 1));
        }
        // 0x0008 is the base flags word found again in each card. The word at 0x8009D60C selects
        // pairing 2, whose cards carry 0x100 besides.
        w32(kChart + 4, 0x0008);
        w32(0x8009D600, 1);
        w32(0x8009D60C, 2);
    }
};

TEST_F(PrematchChartCards, FiveEntries) {
    w16(kEntryCount, 5);
    const uint32_t o = object(0x1200);
    w8(o + pm::object::kAlpha, 44);
    // Filled with ones first, so that the check for 0 proves the word is cleared on the way
    // through.
    w32(0x801760F0, 0xFFFF);
    dispatch(o);
    EXPECT_EQ(w32(0x801760F0), 0u);
    EXPECT_EQ(w32(kChart + 0x0C), 44u);
    const auto& lines = spied_calls(0x80168D40);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].a[1], 0x80176624u);
    EXPECT_EQ(lines[0].a[2], kChart);
    // Entry 4's first card at pairing 3's third position; then pairings 3
    // down to 0: the extra card at (B.x, A.y) (pairing 1 has A.x = B.x:
    // none), the two cards, with dark tint for a result and the dimmed name
    // of the side that lost.
    const std::vector<ChartCard> expected = {
        {8, 1003, 2003, 0x08},
        {6, 13, 103, 0x08},          {6, -13, 103, 0x08},         {7, 13, 203, 0x08},
        {4, 12, 102, 0x708},         {4, -12, 102, 0x708},        {5, 12, 202, 0x508},
        {2, -11, 101, 0x408},        {3, -11, 201, 0x608},
        {0, 10, 100, 0x08},          {0, -10, 100, 0x08},         {1, 10, 200, 0x08},
    };
    // Pairing 2 shows how the flags add up: 0x08 from the chart, 0x100 for the selected pairing,
    // 0x400 for a result and 0x200 on slot 4, as result 2 goes against the first side. Result 1
    // puts the 0x200 on slot 3 instead.
    EXPECT_EQ(drawn_cards(), expected);
    const auto l = list();
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 2), (std::vector<DlCommand>{{0x68D40000, 0}, kCombineTexture}));
}

// A value of 1 in the object adds 0x800 to the flags of the cards, so 0x08 becomes 0x808.
TEST_F(PrematchChartCards, TenEntriesFrameOnly) {
    w16(kEntryCount, 10);
    const uint32_t o = object(0x1200);
    w16(o + pm::object::kValue, 1);
    dispatch(o);
    const auto cards = drawn_cards();
    // Three cards come from entries 8 and 9. The eight pairings have three cards apiece, except
    // pairing 1, which has no extra card because its two x positions are equal: 3 + 24 - 1 = 26.
    ASSERT_EQ(cards.size(), 3u + 8 * 3 - 1);
    // Entry 8's cards at pairings 6 and 7, entry 9's at (0, 24).
    EXPECT_EQ(cards[0], (ChartCard{16, 1006, 2006, 0x808}));
    EXPECT_EQ(cards[1], (ChartCard{17, 1007, 2007, 0x808}));
    EXPECT_EQ(cards[2], (ChartCard{18, 0, 24, 0x808}));
    EXPECT_EQ(cards[3], (ChartCard{14, 17, 107, 0xC08})); // pairing 7's extra card, result 1
    EXPECT_EQ(cards.back(), (ChartCard{1, 10, 200, 0x808}));
    std::vector<uint32_t> places;
    for (const auto& p : spied_calls(0x8016A0BC)) places.push_back(p.a[1]);
    // Pairings 6 and 7 are asked for twice, first for the third position that places entry 8, then
    // again with the ordinary run from 7 down to 0.
    EXPECT_EQ(places, (std::vector<uint32_t>{6, 7, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// ---- the results matrix and its headers (0x10, 0x14, 0x15) -----------------------------

class PrematchMatrix : public PrematchChart {
protected:
    void SetUp() override {
        PrematchChart::SetUp();
        image(24, 16, 80);
        // Result codes: 4 on the diagonal, 1 where a < b, else 0.
        fake(0x8011CA24, [this](uint8_t*, zarnet_context* c) {
            const int32_t a = int32_t(U32(c->r4)), b = int32_t(U32(c->r5)), n = int16_t(w16(kEntryCount));
            // The matrix calls this with the column first and the row second, so code 1 appears
            // where the column is less than the row. Numbers outside the entry count give 0, which
            // draws no icon.
            c->r2 = a < 0 || b < 0 || a >= n || b >= n ? 0 : a == b ? 4 : a < b ? 1 : 0;
        });
        w32(0x8009D600, 0);
        fill_pool();
    }
    // The grid's 121 vertices and more keep the pattern where not written.
    void fill_pool() {
        // Covers 0x1000 bytes, 256 vertices of 16 bytes, so fields the drawing code leaves alone
        // can be recognised. It has to be repeated after a new frame begins, before the matrix is
        // dispatched.
        for (uint32_t a = pool_start(); a < pool_start() + 0x1000; a += 4) w32(a, kUnwritten32);
    }
    uint32_t matrix(uint16_t value) {
        const uint32_t o = object(0x1000, {{0x00, 100}, {0x02, 50}, {0x08, 200}});
        w8(o + pm::object::kAlpha, 200);
        w16(o + pm::object::kValue, value);
        return o;
    }
};

// The matrix draws in two passes over one grid of 11 by 11 vertices: first shaded cells, then the
// icons. With cells of 14 pixels, the last vertex lies at 100 + 140 = 240 and 50 + 140 = 190.
TEST_F(PrematchMatrix, ShadingAndIcons) {
    w16(kEntryCount, 3);
    w16(0x800A4174, 1), w16(0x800A4176, 2);
    dispatch(matrix(0));
    EXPECT_EQ(vertices_taken(), 121u);
    EXPECT_EQ(vertex(0), (Vertex{100, 50, 0, kUnwritten16, 0, 0, 0x000000FF}));
    EXPECT_EQ(vertex(120), (Vertex{240, 190, 0, kUnwritten16, 0, 0, 0x000000FF}));
    // The highlighted slots are 1 and 2, and the cell where row 1 meets column 2 gets the full
    // 255.
    const uint32_t levels[3][3] = {{0, 48, 96}, {144, 96, 255}, {0, 48, 96}};
    std::vector<DlCommand> e = {kPipeSync, {0xFB000000, 0xFFFFFFFF}, kCombineShade};
    const auto cell_quad = [](uint32_t tl) { return quad(tl, tl + 1, tl + 12, tl + 11); };
    for (uint32_t r = 0; r < 3; ++r) {
        // Two vertex rows are loaded for one row of cells, 22 vertices, starting at the second row
        // of the grid. The first cell begins at index 1, so its corners are 1, 2, 13 and 12.
        e.push_back(vtx(22, 0, vertex_at(11 * (r + 1))));
        for (uint32_t c = 0; c < 3; ++c) {
            // The multiplication copies the level into the three colour bytes: level 48 with alpha
            // 200 is 0x303030C8.
            e.push_back(prim(levels[r][c] * 0x01010100 | 200));
            e.push_back(cell_quad(1 + c));
        }
    }
    e.insert(e.end(), {kPipeSync, image_load(24), prim(200), kCombineTexture});
    for (uint32_t r = 0; r < 3; ++r) {
        e.push_back(vtx(22, 0, vertex_at(11 * (r + 1))));
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t k = c == r ? 4 : c < r ? 1 : 0;
            if (k == 0) continue;
            // Icons are 16 texels high and a texel counts 32, so icon k starts at 512 * k; for the
            // diagonal, code 4, that is 2048. Neighbouring cells share corners, so the texture
            // coordinates have to be written anew before each quad.
            const uint32_t tl = 1 + c, t0 = 512 * k;
            e.insert(e.end(), {{0x02140000 | 2 * tl, t0}, {0x02140000 | 2 * (tl + 1), 480u << 16 | t0},
                               {0x02140000 | 2 * (tl + 11), t0 + 480}, {0x02140000 | 2 * (tl + 12), 480u << 16 | (t0 + 480)},
                               cell_quad(tl)});
        }
    }
    EXPECT_EQ(list(), e);
}

// The low byte's upper four bits choose the first row, and bit 15 opens the scrolling window. In
// the scrolled case ten rows are drawn and not eight, with a scissor band to cut them at the
// window's edges.
TEST_F(PrematchMatrix, WindowsAndScissors) {
    struct Case {
        const char* name;
        int16_t count;
        uint16_t value;
        size_t rows;    // G_VTX of rows per pass
        bool band, restore;
    };
    const Case cases[] = {
        {"no slots", 0, 0, 0, false, false},
        {"bit 15 with seven slots", 7, 0x8000, 7, false, true},
        {"scrolled", 12, 0x8022, 10, true, true},
        {"eight rows from row 2", 12, 0x0022, 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        fill_pool();
        w16(kEntryCount, uint16_t(c.count));
        dispatch(matrix(c.value));
        EXPECT_EQ(vertices_taken(), 121u);
        const auto l = list();
        size_t loads = 0;
        // 0x0101602C is the load of 22 vertices to slot 0. It occurs once for a row of cells in
        // both passes, hence twice the number of rows.
        for (const auto& m : l) loads += m.w0 == 0x0101602C;
        EXPECT_EQ(loads, 2 * c.rows);
        // This band also limits the width: 0x300 / 4 = 192 to 0x5D4 / 4 = 373, in the same rows 74
        // to 193 as the slot cards.
        const bool band = std::find(l.begin(), l.end(), DlCommand{0xED300128, 0x005D4304}) != l.end();
        EXPECT_EQ(band, c.band);
        EXPECT_EQ(l.back() == (DlCommand{0xED000000, 0x007803C0}), c.restore);
        // Without slots the grid's vertices are still taken and the icon image is still loaded;
        // just the rows are missing.
        if (c.count == 0) {
            EXPECT_EQ(l, (std::vector<DlCommand>{kPipeSync, {0xFB000000, 0xFFFFFFFF}, kCombineShade, kPipeSync,
                                                 image_load(24), prim(200), kCombineTexture}));
        }
        // While scrolling, the loads start at vertex 0, one row higher than in a window that
        // stands still.
        if (c.band) EXPECT_EQ(l[5], vtx(22, 0, vertex_at(0)));
    }
}

// In mode 2 the two cells of the highlighted pair are drawn last, with vertices of their own after
// the grid's 121, so growing them does not move the corners they share with their neighbours.
TEST_F(PrematchMatrix, GrowingPairInModeTwo) {
    w16(kEntryCount, 5);
    w16(0x800A4174, 1), w16(0x800A4176, 3);
    w32(0x8009D600, 2);
    w32(0x8009D604, 0x80);
    dispatch(matrix(0x0010)); // first row 1
    const auto l = list();
    // The pair's cells (3, 1) and (1, 3) are left out of the icon pass and
    // drawn grown by 14 * 127 / 510 = 3.
    const std::vector<DlCommand> tail = {prim(0x80), kPipeSync, vtx(4, 0, vertex_at(121)), slot_quad(0), kPipeSync,
                                         vtx(4, 0, vertex_at(125)), slot_quad(0)};
    EXPECT_EQ(std::vector<DlCommand>(l.end() - long(tail.size()), l.end()), tail);
    // Cell (row 1, column 3) has screen row 0, since the window starts at row 1. Its left edge is
    // 14 * (3 - 4) - 3 = -17 and its top edge 14 * (0 - 4) - 3 = -59. The code for column 3 and
    // row 1 is 0, so t starts at 0.
    EXPECT_EQ(vertex(121), textured(14 * (3 - 4) - 3, 14 * (0 - 4) - 3, 0, 0));
    EXPECT_EQ(vertex(124), textured(14 * (3 - 3) + 3, 14 * (0 - 3) + 3, 480, 480));
    // The mirrored cell has column 1 less than row 3 and therefore code 1, whose icon starts at t
    // = 512.
    EXPECT_EQ(vertex(125), textured(14 * (1 - 4) - 3, 14 * (2 - 4) - 3, 0, 512));
}

// An entry count of 0 is the lower limit of the header loops. Slot 0 is named as highlighted here,
// and still no bar may be drawn for it.
TEST_F(PrematchMatrix, HeadersWithNoSlots) {
    w16(kEntryCount, 0);
    w16(0x800A4174, 0), w16(0x800A4176, 0);
    const uint32_t rows = object(0x1400, {{0x00, 10}, {0x02, 30}, {0x08, 90}});
    w8(rows + pm::object::kAlpha, 100);
    dispatch(rows);
    // The row headers take one vertex pair more than there are rows, so a single pair remains with
    // no slots. The s of 4064 is 127 texels.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{{10, 30, 0, kUnwritten16, 0, 0, 0xFFFFFFFF},
                                               {90, 30, 0, kUnwritten16, 4064, 0, 0x000000FF}}));
    image(55, 32, 16), image(57, 32, 16);
    fresh();
    dispatch(rows);
    EXPECT_EQ(list(), join({{prim(100), kCombineTexture, image_load(55), image_load(57), kPipeSync, prim(100),
                             kCombineTexture},
                            fixed_block()}));
    fresh();
    image(94, 16, 256);
    dispatch(object(0x1500));
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0)), image_load(94), kCombineTexture, slot_quad(0)}));
    // The column strip collapses to no width, and its far t is -32, one texel before the start.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(0, 0, 0, 0), textured(0, -14, 480, 0), textured(0, 0, 0, -32),
                                               textured(0, -14, 480, -32)}));
}

// The headers come in three steps: the bars, a light over the highlighted row, then the pictures.
// The highlighted bar goes first because it has its own image; the other bars share image 57,
// which is then loaded once.
TEST_F(PrematchMatrix, RowHeadersBarsHighlightAndNames) {
    w16(kEntryCount, 3);
    w16(0x800A4174, 1);
    image(55, 32, 16), image(57, 32, 16);
    for (uint32_t i = 0; i < 3; ++i) w8(0x800A43DC + i, uint8_t(0x40 + i));
    spy(0x800F282C, 0, [this](const Spied& s, zarnet_context* c) { marker(c, {0xF282C000, s.a[1]}); });
    const uint32_t rows = object(0x1400, {{0x00, 10}, {0x02, 30}, {0x08, 90}});
    w8(rows + pm::object::kAlpha, 100);
    dispatch(rows);
    // Four vertex pairs serve three rows, as the lower edge of one row is the upper edge of the
    // next. That is why pair i is loaded as four vertices from index 2 * i.
    EXPECT_EQ(vertices_taken(), 8u);
    const auto pair = [&](uint32_t i) { return vtx(4, 0, vertex_at(2 * i)); };
    // Only the two lower corners are changed. Their stored coordinates are those of the next row's
    // upper edge, and the bar needs t = 31 * 32 = 0x3E0 there.
    const std::vector<DlCommand> bars = {{0x02140004, 0x3E0}, {0x02140006, 0x0FE003E0}, slot_quad(0)};
    // Here the four corners are set again: s runs from 48 * 32 = 0x600 on the left to 0 on the
    // right, and t from 0 to 15 * 32 = 0x1E0.
    const std::vector<DlCommand> names = {{0x02140000, 0x06000000}, {0x02140002, 0}, {0x02140004, 0x060001E0},
                                          {0x02140006, 0x1E0}};
    std::vector<DlCommand> e = {prim(100), kCombineTexture, image_load(55), pair(1)};
    e.insert(e.end(), bars.begin(), bars.end());
    e.push_back(image_load(57));
    for (const uint32_t i : {0u, 2u}) {
        e.push_back(pair(i));
        e.insert(e.end(), bars.begin(), bars.end());
    }
    // The light has half the object's alpha, 50 of 100. The lower corners take the colours of the
    // upper ones, white on the left and black on the right. Afterwards the alpha and the texture
    // combiner have to be put back for the pictures.
    e.insert(e.end(), {kPipeSync, {0xFB000000, 0xFFFFFFFF}, kCombineShade, prim(50), pair(1), {0x02100004, 0xFFFFFFFF},
                       {0x02100006, 0xFF}, slot_quad(0), kPipeSync, prim(100), kCombineTexture});
    for (const auto& b : fixed_block()) e.push_back(b);
    for (uint32_t i = 0; i < 3; ++i) {
        e.push_back(pair(i));
        e.insert(e.end(), names.begin(), names.end());
        e.push_back({0xF282C000, 0x40 + i});
        e.push_back(slot_quad(0));
    }
    EXPECT_EQ(list(), e);
    // The low part, 0x32, is again half the alpha of 100, joined with bit 31.
    EXPECT_EQ(spied_calls(0x800F282C).at(0).a[2], 0x80000032u);
}

// The arguments are A.x, B.x, A.y and, on the stack, B.y, so A is (300, 40) and B is (100, 60).
// Both ends are drawn in by 48 pixels, to 148 and 252. Three vertex pairs at -3, 0 and +3 give a
// band that is light in the middle and dark at its edges.
TEST_F(PrematchMatrix, ConnectorBandBetweenTwoPoints) {
    call(func_80137C20, {kCell, 300, 100, 40}, {60});
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(6, 0, vertex_at(0)), slot_quad(0), quad(2, 3, 5, 4)}));
    // B is the left end.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{shaded(148, 57, 0x404040FF), shaded(252, 37, 0x404040FF),
                                               shaded(148, 60, 0xC0C0C0FF), shaded(252, 40, 0xC0C0C0FF),
                                               shaded(148, 63, 0x404040FF), shaded(252, 43, 0x404040FF)}));
}

// ---- connector lines (0x11) ----------------------------------------------------------------

class PrematchConnectors : public PrematchChart {
protected:
    void SetUp() override {
        PrematchChart::SetUp();
        // Heights: 10 per row (A), 20 per row (B), 30 per row (C).
        f64(0x80175128, 0.0), f64(0x80175130, 10.0);
        f64(0x80175138, 0.0), f64(0x80175140, 20.0);
        f64(0x80175148, 0.0), f64(0x80175150, 30.0);
        // Fills the entries with -1 bytes, which marks a line as absent, so a test sees just the
        // connectors it sets.
        for (uint32_t i = 0; i < 10; ++i) w32(kConnectors + 8 * i, 0xFFFFFFFF), w32(kConnectors + 8 * i + 4, 0xFFFFFFFF);
        image(24, 16, 64);
        w16(0x8016A5C8, 30);
        image(30, 32, 32);
    }
    // The parameters follow the order of the bytes from +3 to +7, in which the right row of the
    // selected line stands before the left one.
    void entry(uint32_t i, int8_t kind, int8_t right_sel, int8_t left_sel, int8_t left, int8_t right) {
        w8(kConnectors + 8 * i + 3, uint8_t(kind));
        w8(kConnectors + 8 * i + 4, uint8_t(right_sel));
        w8(kConnectors + 8 * i + 5, uint8_t(left_sel));
        w8(kConnectors + 8 * i + 6, uint8_t(left));
        w8(kConnectors + 8 * i + 7, uint8_t(right));
    }
    uint32_t lines() {
        const uint32_t o = object(0x1100);
        w8(o + pm::object::kAlpha, 0x77);
        return o;
    }
    const std::vector<DlCommand> open = {{0xFC51C6A3, 0x448E7F3F}, prim(0x77), {0xFB000000, 0xFFFFFFFF}};
};

// Entry 0 could be drawn, but without a selection the routine has to leave before its opening
// commands and before taking vertices.
TEST_F(PrematchConnectors, NothingWithoutASelection) {
    w32(0x8009D60C, uint32_t(-1));
    entry(0, 0, 1, 1, 1, 1);
    dispatch(lines());
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(vertices_taken(), 0u);
}

// Ordinary lines take six vertices as shaded bands and are drawn first, in table order. The
// selected line takes four, in plain white, and its markers eight more, so the vertex indices run
// 0, 6, 12 and 16.
TEST_F(PrematchConnectors, OrdinaryLinesSelectedLineAndMarkers) {
    w32(0x8009D60C, 2);
    w32(0x8009D600, 0);
    entry(0, 0, -1, -1, 1, 7);   // ordinary line: left 10, right (7 - 5) * 10 = 20
    entry(1, 0, -1, -1, -1, 7);  // not drawn
    // Right-hand rows count from 5, so row 9 is the fourth step: (9 - 5) * 20 = 80. The slots 3
    // and 8 of the ordinary line are not used while the entry is selected.
    entry(2, 1, 9, 2, 3, 8);     // selected: left 40, right (9 - 5) * 20 = 80; markers 16 / 32
    entry(3, 0, -1, -1, 4, 6);
    dispatch(lines());
    const std::vector<DlCommand> band = {slot_quad(0), quad(2, 3, 5, 4)};
    EXPECT_EQ(list(), join({open, {vtx(6, 0, vertex_at(0))}, band, {vtx(6, 0, vertex_at(6))}, band,
                            {kCombineShade, vtx(4, 0, vertex_at(12)), slot_quad(0), kPipeSync, kCombineTexture,
                             image_load(24), vtx(8, 0, vertex_at(16)), slot_quad(0), slot_quad(4)}}));
    EXPECT_EQ(vertex(0), shaded(-26, 7, 0x40404040));
    EXPECT_EQ(vertex(3), shaded(26, 20, 0xC0C0C0FF));
    EXPECT_EQ(vertex(12), shaded(-26, 37, 0xFFFFFFFF));
    EXPECT_EQ(vertex(15), shaded(26, 83, 0xFFFFFFFF));
    // The markers are 16 by 16 and centred on the line's ends: 40 - 8 = 32 on the left, 80 - 8 =
    // 72 on the right. Kind 1 uses the icon at texel row 16 on the left (t = 512) and the one at
    // row 32 on the right (t = 1024).
    EXPECT_EQ(vertex(16), textured(-26, 32, 0, 512));
    EXPECT_EQ(vertex(19), textured(-10, 48, 480, 992));
    EXPECT_EQ(vertex(20), textured(10, 72, 0, 1024));
}

// In mode 3 the selected line grows from both ends as two quads that meet in the middle at (0, 60)
// when progress reaches 256. Its thickness grows along with it, from 0 to 3 pixels either way, so
// at progress 0 each quad is a single point.
TEST_F(PrematchConnectors, GrowingLineInModeThree) {
    w32(0x8009D60C, 2);
    w32(0x8009D600, 3);
    // The entry before uses 30 per row: 1 * 30 = 30 on the left and (7 - 5) * 30 = 60 on the
    // right. Its middle is 45, where the icon of 24 pixels is centred.
    entry(1, 0, 7, 1, -1, -1); // markers of the entry before: kind 0, left 30, right 60
    entry(2, 3, 9, 2, -1, -1); // left 40, right 80, middle 60
    struct Case {
        int32_t progress;
        std::vector<std::pair<int16_t, int16_t>> at;
    };
    const Case cases[] = {
        {0, {{-26, 40}, {-26, 40}, {-26, 40}, {-26, 40}, {26, 80}, {26, 80}, {26, 80}, {26, 80}}},
        {256, {{-26, 37}, {0, 57}, {-26, 43}, {0, 63}, {0, 57}, {26, 77}, {0, 63}, {26, 83}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        fresh();
        w32(0x8009D604, uint32_t(c.progress));
        dispatch(lines());
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(vertex(k), shaded(c.at[k].first, c.at[k].second, 0xFFFFFFFF)) << k;
        }
        // The single icon at the middle of the entry before's heights.
        EXPECT_EQ(vertex(8), textured(-12, 45 - 12, 0, 0));
        EXPECT_EQ(list(), join({open, {kCombineShade, vtx(8, 0, vertex_at(0)), slot_quad(0), slot_quad(4), kPipeSync,
                                       kCombineTexture, image_load(30), vtx(4, 0, vertex_at(8)), slot_quad(0)}}));
    }
    // With connector 0 selected there is no entry before: no markers.
    fresh();
    // Progress is still 256 from the last case, so the line itself has its full length.
    w32(0x8009D60C, 0);
    entry(0, 3, 9, 2, -1, -1);
    dispatch(lines());
    EXPECT_EQ(list(), join({open, {kCombineShade, vtx(8, 0, vertex_at(0)), slot_quad(0), slot_quad(4), kPipeSync,
                                   kCombineTexture}}));
}

TEST_F(PrematchConnectors, MissingIconsAndFadingMarkers) {
    w32(0x8009D60C, 0);
    w32(0x8009D600, 2);
    // Just the low byte of the progress becomes the markers' alpha, 0x34.
    w32(0x8009D604, 0x1234);
    entry(0, 2, 9, 2, -1, -1);
    dispatch(lines());
    EXPECT_EQ(list(), join({open, {kCombineShade, vtx(4, 0, vertex_at(0)), slot_quad(0), kPipeSync, kCombineTexture,
                                   image_load(24), prim(0x34), vtx(8, 0, vertex_at(4)), slot_quad(0), slot_quad(4)}}));
    // Kind 2 swaps the icons of kind 1: texel row 32 on the left and 16 on the right.
    EXPECT_EQ(vertex(4).t, 32 * 32);
    EXPECT_EQ(vertex(8).t, 16 * 32);
    fresh();
    // With the icon image gone, the load, the fading colour and the marker quads all drop out, but
    // the line stays and the texture combiner is still restored.
    records.erase(24);
    dispatch(lines());
    EXPECT_EQ(list(), join({open, {kCombineShade, vtx(4, 0, vertex_at(0)), slot_quad(0), kPipeSync, kCombineTexture}}));
}

} // namespace
