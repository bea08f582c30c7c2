// The record table's item rows and the record list of kind 0x7900, entered
// through the fan edition's real trampoline that supplies the table.
#include <algorithm>

#include "prematch_kit.hpp"

// Runs translated game drawing routines against emulated memory and compares what they emit: the
// display list, the vertices, or the arguments handed to deeper routines. A test writes object
// boxes, record bytes and image descriptors, starts a routine with dispatch or call_low, then
// reads back list(), vertices() or the logs kept by spies and fakes. Several replaced routines
// append marker commands, so their place in the drawing order is checked too. Fixtures build on
// one another, and a derived SetUp runs its parent's first. Logs and frames accumulate, so loops
// clear them where a pass must stand alone.
GAME_DECL(80130CD0);
GAME_DECL(80130E40);
GAME_DECL(8013108C);
GAME_DECL(801311B8);
GAME_DECL(80131234);
GAME_DECL(80131238);
GAME_DECL(801324AC);
GAME_DECL(801318C0);
GAME_DECL(80131448);
GAME_DECL(801314BC);
GAME_DECL(80129440);
GAME_DECL(8012FDA8);
GAME_DECL(80130128);
GAME_DECL(801327F0);
GAME_DECL(80140E94);
GAME_DECL(80141020);
GAME_DECL(80141220);
GAME_DECL(80140BF8);
GAME_DECL(80140968);
GAME_DECL(801403F0);
GAME_DECL(80140250);
GAME_DECL(80131BCC);
GAME_DECL(80131C78);
GAME_DECL(80131E74);
GAME_DECL(80131E88);
GAME_DECL(801321C8);
GAME_DECL(801321DC);

namespace {

using namespace prematch_test;

// Guest addresses of two doubles that scale an object's phase into a row step. SetUp gives them
// values that are exact in binary, so the expected offsets depend on truncation alone and not on
// rounding.
constexpr uint32_t kNearStep = 0x80175098, kFarStep = 0x801750A0;

// Base of the tests that read the record table. The trampoline section has to be loaded on top of
// the common set-up, because the table is reached through it.
class PrematchRecords : public PrematchTest {
protected:
    void SetUp() override {
        PrematchTest::SetUp();
        load_section(game_code::Section::hack_tramp);
        f64(kNearStep, 0.5);
        f64(kFarStep, 0.25);
    }
    // Records are 148 bytes apart. In the offsets used below, items start at +0 with a stride of
    // 20, the name is at 0x78 = 6 * 20, the strip mode at 0x8E and the item count at 0x90.
    uint32_t record(uint32_t r) const { return kRecordTable + 148 * r; }
};

// The order is the x pair and then the y pair, as the game passes them through two pointers, not
// left, top, right, bottom. The friend PrintTo lets GoogleTest print readable boxes on a mismatch.
struct Box4 {
    int32_t left, right, top, bottom;
    bool operator==(const Box4&) const = default;
    friend void PrintTo(const Box4& b, std::ostream* os) {
        *os << "{" << b.left << ", " << b.right << ", " << b.top << ", " << b.bottom << "}";
    }
};

// One spied row call: the item address turned back into an index, then the three stack arguments
// in their order.
struct Row {
    uint32_t item;
    int32_t offset, number, panel;
    bool operator==(const Row&) const = default;
    friend void PrintTo(const Row& r, std::ostream* os) {
        *os << "{item " << r.item << " offset " << r.offset << " number " << r.number << " panel " << r.panel << "}";
    }
};

// Rows from the last shown item up to item 0, which is numbered 1 and
// gets a quarter step more past six items; the step follows the phase.
TEST_F(PrematchRecords, RecordListOrderNumbersAndOffsets) {
    // The second argument is the number of stack words to capture beside the register arguments;
    // the loop below reads stack[0] to stack[2], so it has to be 3 here.
    spy(0x80130E40, 3);
    struct Case {
        uint16_t count;
        int16_t phase;
        std::vector<Row> rows;
    };
    // A positive phase gives a step of 0.5 * phase, so 20 gives 10; otherwise it is 0.25 * (127 +
    // phase), so 0 gives 31.75, cut to 31. With nine items only indexes 5 to 0 appear: 5 to 1 are
    // numbered 9 down to 5, while item 0 jumps to number 1 and to 50 plus a quarter of 10, cut to
    // 52.
    const Case cases[] = {
        {3, 20, {{2, 0, 3, 1}, {1, 10, 2, 1}, {0, 20, 1, 1}}},
        {9, 20, {{5, 0, 9, 1}, {4, 10, 8, 1}, {3, 20, 7, 1}, {2, 30, 6, 1}, {1, 40, 5, 1}, {0, 52, 1, 1}}},
        {2, 0, {{1, 0, 2, 1}, {0, 31, 1, 1}}},   // 0.25 * 127
        {2, -27, {{1, 0, 2, 1}, {0, 25, 1, 1}}}, // 0.25 * 100
        {2, 1, {{1, 0, 2, 1}, {0, 0, 1, 1}}},    // 0.5 * 1 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " phase " << c.phase);
        spied[0x80130E40].clear();
        begin_frame();
        // The low bits of the kind select the record, so 0x7983 draws from record(3), whose count
        // is set just below.
        const uint32_t obj = object(0x7983);
        w16(obj + pm::object::kPhase, uint16_t(c.phase));
        w16(record(3) + 0x90, c.count);
        w8(record(3) + 0x8D, 1);
        dispatch(obj);
        std::vector<Row> rows;
        for (const auto& s : spied_calls(0x80130E40)) {
            EXPECT_EQ(s.a[1], obj);
            EXPECT_EQ(s.a[2], layout_of(obj));
            // Dividing by the item stride of 20 recovers the index. The subtraction is unsigned,
            // so an address below the record would become a huge index and fail the comparison.
            rows.push_back({(s.a[3] - record(3)) / 20, s.stack[0], s.stack[1], s.stack[2]});
        }
        EXPECT_EQ(rows, c.rows);
    }
    // No items: the cell keeps its value.
    begin_frame();
    w16(record(3) + 0x90, 0);
    reset_context();
    // A cell other than kCell is passed, preloaded with the current list position. If it still
    // holds list_start() afterwards, no command was appended, and the last check shows the stack
    // pointer came back too.
    const uint32_t obj = object(0x7903), cell = 0x80250F00;
    w32(cell, w32(kCell));
    call_low(func_80131030, {cell, obj});
    EXPECT_EQ(w32(cell), list_start());
    EXPECT_EQ(U32(ctx.r29), kLowStack);
}

// The entry: registers back as they were, the frame released.
TEST_F(PrematchRecords, RecordListKeepsTheCallersRegisters) {
    spy(0x80130E40, 3);
    w16(record(5) + 0x90, 1);
    const uint32_t obj = object(0x7905);
    reset_context();
    ctx.r29 = guest(kLowStack);
    // r16 to r23 and r30 are callee-saved in the MIPS calling convention. Each gets its own value,
    // so a restore from the wrong stack slot is caught as well as a missing one.
    for (int r = 16; r <= 23; ++r) reg(r, 0x6000 + uint32_t(r));
    reg(30, 0x6030);
    arg(0, kCell), arg(1, obj);
    ASSERT_TRUE(run(func_80131030));
    for (int r = 16; r <= 23; ++r) EXPECT_EQ(reg(r), 0x6000u + uint32_t(r));
    EXPECT_EQ(reg(30), 0x6030u);
    EXPECT_EQ(U32(ctx.r29), kLowStack);
    // Proves that a row was really drawn, so the register checks did not merely pass on the path
    // for an empty list.
    EXPECT_EQ(spied_calls(0x80130E40).size(), 1u);
}

// Calls the row routine directly with its text and image helpers replaced, so each drawn field can
// be recognised by the image and the coordinates in its marker.
class PrematchItemRow : public PrematchRecords {
protected:
    uint32_t item = 0, layout = 0, obj = 0;
    uint32_t number_text = 0, value_text = 0, joined = 0x8029F000;
    // Left and right x of each panel drawn. It is not cleared between frames, so the panel test
    // finds one entry per pass.
    std::vector<std::pair<int32_t, int32_t>> panel_x;

    void SetUp() override {
        PrematchRecords::SetUp();
        // The x values are all different, so a field that takes its edge from the wrong offset
        // shows up. The number runs from +0x00 to +0x50, the name from +0x08 to +0x10, the entries
        // from +0x18 to +0x28, the value from +0x30 to +0x38 and the image from +0x40 to +0x48.
        obj = object(0x7900, {{0x00, 10}, {0x02, 20}, {0x08, 30}, {0x10, 40}, {0x18, 50}, {0x28, 60}, {0x30, 70},
                              {0x38, 80}, {0x40, 90}, {0x48, 100}, {0x4A, 36}, {0x50, 110}});
        w8(obj + pm::object::kAlpha, 0x90);
        layout = layout_of(obj);
        // Item 2 of record 1. Bytes +2 and +3 are ids that a fake below raises by 0x100, +4 and +5
        // are the second halves of the matching keys in entries, +6 is an image id, and the name
        // starts at +7.
        item = record(1) + 20 * 2;
        w16(item, 1234);
        w8(item + 2, 7);
        w8(item + 4, 1);
        put_string(item + 7, "Item name");
        number_text = text("#3");
        value_text = text("1234");
        // Packs one fitted image into two markers: left edge and image first, then right edge with
        // top and bottom in the two halves of a word. The left edge is masked to 12 bits so that
        // it cannot spill into the tag.
        fake(0x8012CEB4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t x = U32(c->r6), y = U32(c->r7);
            marker(c, {0xCEB40000 | (w32(x) & 0xFFF), U32(c->r5)});
            marker(c, {w32(x + 4), w32(y) << 16 | (w32(y + 4) & 0xFFFF)});
            c->r2 = 0;
        });
        // This fake and the next return their text only for the expected argument and 0 otherwise,
        // so a wrong number or value makes the field vanish from the list instead of passing
        // unnoticed.
        fake(0x80126E68, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 3 ? number_text : 0); });
        fake(0x800EA304, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 1234 ? value_text : 0); });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x100 + U32(c->r4)); });
        fake(0x801265B0, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(joined); });
        spy(0x800F0E44, 0, [](const Spied& s, zarnet_context* c) { c->r2 = S32(s.a[0] == 4 ? 0x80281F00 : 0); });
        spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) {
            marker(c, image_load(s.a[1]));
            panel_x.push_back({int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4))});
        });
        // Only the number and the value get a descriptor here. Tests that want the name or the
        // joined text must add one themselves.
        descriptor(number_text, 8, 8, 8);
        descriptor(value_text, 8, 8, 8);
    }
    // Builds the first marker of a field. The left edge is not masked here, so it must be small
    // and not negative to match what the fake writes; pairs() builds the second marker.
    static DlCommand field(uint32_t left, uint32_t image) { return {0xCEB40000 | left, image}; }
    static DlCommand pairs(int32_t right, int32_t top, int32_t bottom) {
        return {uint32_t(right), uint32_t(top) << 16 | (uint32_t(bottom) & 0xFFFF)};
    }
};

// Panel flag -1: no panel and no sync; a field without its image (the name
// here) is left out, and byte +6 = 0 asks for no image at all.
TEST_F(PrematchItemRow, FieldsWithoutPanel) {
    entries[{0x107, 1}] = 0x802A0000;
    descriptor(0x802A0000, 8, 8, 8);
    // The stack arguments are offset 5, number 3 and panel -1. The offset moves both y edges, so
    // the box from 20 to 36 is expected at 25 to 41.
    call_low(func_80130E40, {kCell, obj, layout, item}, {5, 3, uint32_t(-1)});
    std::vector<DlCommand> want = {kCombineTexture};
    for (const auto& c : fixed_block()) want.push_back(c);
    const std::vector<DlCommand> rest = {
        field(10, record_of(number_text)), pairs(110, 25, 41), field(70, record_of(value_text)), pairs(80, 25, 41),
        field(50, record_of(0x802A0000)),  pairs(60, 25, 41),
    };
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(list(), want);
    EXPECT_TRUE(spied_calls(0x800F0E44).empty());
    EXPECT_TRUE(spied_calls(0x8013509C).empty());
}

// Panel 0 and 1 choose images 51 and 52 under grey at the object's alpha;
// an item of two entries joins their texts; the image field.
TEST_F(PrematchItemRow, PanelsJoinedEntriesAndImage) {
    // Supplies what the test without a panel left out: an image for the name, a second entry (9
    // becomes 0x109, with key part 2) and image id 4, the only id the spy answers.
    descriptor(item + 7, 8, 8, 8);
    w8(item + 3, 9);
    w8(item + 5, 2);
    w8(item + 6, 4);
    entries[{0x107, 1}] = 0x802A0000;
    entries[{0x109, 2}] = 0x802A1000;
    descriptor(joined, 8, 8, 8);
    w32(0x80281F00, 0);
    for (const int32_t p : {0, 1}) {
        begin_frame();
        call_low(func_80130E40, {kCell, obj, layout, item}, {0, 3, uint32_t(p)});
        const auto l = list();
        ASSERT_GE(l.size(), 5u);
        // Only the head and the tail of the list are compared. The head shows grey with the
        // object's alpha 0x90 before the panel, then a pipe sync and black with the same alpha
        // before the texts.
        EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 5),
                  (std::vector<DlCommand>{kCombineTexture, prim(0x80808090), image_load(p == 0 ? 51 : 52), kPipeSync,
                                          prim(0x90)}));
        const std::vector<DlCommand> fields = {
            field(10, record_of(number_text)), pairs(110, 20, 36), field(30, record_of(item + 7)), pairs(40, 20, 36),
            field(70, record_of(value_text)),  pairs(80, 20, 36),  field(90, 0x80281F00),          pairs(100, 20, 36),
            field(50, record_of(joined)),      pairs(60, 20, 36),
        };
        EXPECT_EQ(std::vector<DlCommand>(l.end() - long(fields.size()), l.end()), fields);
    }
    // One panel per pass, from +0x00 to +0x48. It ends at 100, short of the right edge 110 that
    // the number's box uses.
    EXPECT_EQ(panel_x, (std::vector<std::pair<int32_t, int32_t>>{{10, 100}, {10, 100}}));
}

TEST_F(PrematchRecords, RoutinesAreFoundAtTheirAddresses) {
    const std::pair<uint32_t, TranslatedFunc*> table[] = {
        {0x80130CD0, func_80130CD0}, {0x80130E40, func_80130E40}, {0x8013108C, func_8013108C},
        {0x80131030, func_80131030}, {0x801311B8, func_801311B8}, {0x80131234, func_80131234},
        {0x80131238, func_80131238}, {0x80132308, func_80132308}, {0x8013242C, func_8013242C},
        {0x801324AC, func_801324AC}, {0x801318C0, func_801318C0}, {0x80131448, func_80131448},
        {0x801314BC, func_801314BC}, {0x8012FBE4, func_8012FBE4}, {0x801308E8, func_801308E8},
        {0x80130BF4, func_80130BF4}, {0x80129440, func_80129440}, {0x8012FDA8, func_8012FDA8},
        {0x80130128, func_80130128}, {0x801327F0, func_801327F0}, {0x80132B24, func_80132B24},
        {0x80132B68, func_80132B68}, {0x80132C78, func_80132C78}, {0x801325C0, func_801325C0},
        {0x80140E94, func_80140E94}, {0x80141020, func_80141020}, {0x80141220, func_80141220},
        {0x80140BF8, func_80140BF8}, {0x80140968, func_80140968}, {0x801403F0, func_801403F0},
        {0x80140250, func_80140250}, {0x801414E4, func_801414E4}, {0x801318FC, func_801318FC},
        {0x80131BCC, func_80131BCC}, {0x80131C78, func_80131C78}, {0x80131E74, func_80131E74},
        {0x80131E88, func_80131E88}, {0x801321C8, func_801321C8}, {0x801321DC, func_801321DC},
    };
    for (const auto& [vram, func] : table) {
        // The cast makes addresses from 0x80000000 upwards negative, the sign-extended form in
        // which they are looked up. The address is printed in hex when a lookup fails.
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(vram)), func) << std::hex << vram;
    }
}

// Adds a table of sixteen strip entries, four bytes each with the image id in the first halfword,
// and an image loader that can be told which ids fail.
class PrematchStrips : public PrematchRecords {
protected:
    std::vector<uint32_t> missing; // strip images that do not load
    std::vector<Box4> panels, strips;

    void SetUp() override {
        PrematchRecords::SetUp();
        for (uint32_t k = 0; k < 16; ++k) w16(0x80108C58 + 4 * k, uint16_t(300 + k));
        // A load that succeeds leaves a marker and returns a non-zero address. One listed in
        // missing returns 0 and leaves no marker, as if the image were absent.
        spy(0x800F1FD8, 2, [this](const Spied& s, zarnet_context* c) {
            const bool loads = std::find(missing.begin(), missing.end(), s.a[1]) == missing.end();
            if (loads) marker(c, image_load(s.a[1]));
            c->r2 = loads ? 0x80281000 : 0;
        });
    }
    Box4 pairs_at(uint32_t x, uint32_t y) const {
        return {int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)), int32_t(w32(y + 4))};
    }
    // The strip quads: their vertices' x edges and texel edges.
    std::vector<Vertex> strip_of(uint32_t mode, int32_t a, int32_t b) {
        // The edges are passed by pointer, so they are placed in guest memory and read again after
        // the call: the routine must leave the caller's pairs as they were, even when it splits
        // the width into parts.
        const uint32_t x = 0x80250E00, y = 0x80250E08;
        w32(x, uint32_t(a)), w32(x + 4, uint32_t(b)), w32(y, 10), w32(y + 4, 42);
        call_low(func_801311B8, {kCell, mode, x, y});
        EXPECT_EQ(pairs_at(x, y), (Box4{a, b, 10, 42}));
        return vertices();
    }
    // Expected vertices of one quad, for y edges 10 and 42. Texel coordinates are in 1/32 units,
    // so 992 is 31 * 32, the last row of a 32-row image.
    static std::vector<Vertex> shown(int16_t l, int16_t r, int16_t s0, int16_t s1) {
        return {textured(l, 10, s0, 0), textured(r, 10, s1, 0), textured(l, 42, s0, 992), textured(r, 42, s1, 992)};
    }
};

TEST_F(PrematchStrips, ModesShareThePairAndMissingImagesLeaveGaps) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> missing;
        std::vector<std::vector<Vertex>> quads;
    };
    // Mode 21 splits 0 to 100 into thirds cut to 33 and 66, with the last part ending exactly at
    // 100; mode 22 makes halves and mode 7 a single quad. The texel edges are multiples of 32, for
    // instance 1280 = 40 * 32 and 2784 = 87 * 32. With 301 missing, the outer thirds stay where
    // they were.
    const Case cases[] = {
        {21, {}, {shown(0, 33, 1280, 2784), shown(33, 66, 1280, 2784), shown(66, 100, 1280, 2784)}},
        {22, {}, {shown(0, 50, 1024, 3040), shown(50, 100, 1024, 3040)}},
        {7, {}, {shown(0, 100, 0, 4064)}},
        {21, {301}, {shown(0, 33, 1280, 2784), shown(66, 100, 1280, 2784)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        missing = c.missing;
        spied[0x800F1FD8].clear();
        begin_frame();
        std::vector<Vertex> want;
        for (const auto& q : c.quads) want.insert(want.end(), q.begin(), q.end());
        EXPECT_EQ(strip_of(c.mode, 0, 100), want);
        const auto l = list();
        // Three commands belong to a quad: image load, vertex load, draw. Vertices are packed by
        // quads actually drawn, so a missing image takes neither commands nor vertices, and the
        // second quad still starts at vertex 4.
        ASSERT_EQ(l.size(), 3 * c.quads.size());
        for (size_t i = 0; i < c.quads.size(); ++i) {
            EXPECT_EQ(l[3 * i + 1], vtx(4, 0, vertex_at(uint32_t(4 * i))));
            EXPECT_EQ(l[3 * i + 2], quad(0, 1, 3, 2));
        }
        for (const auto& s : spied_calls(0x800F1FD8)) {
            EXPECT_EQ((std::vector<uint32_t>{s.a[2], s.a[3]}), (std::vector<uint32_t>{1, 0}));
            EXPECT_EQ(s.stack, (std::vector<int32_t>{6, 0}));
        }
    }
}

// Kind 0x7B00: panel by the sign of the entry's byte +3, shifted by the
// direction; the strip over the unshifted box.
TEST_F(PrematchStrips, PanelAndStripOfAnEntry) {
    spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) {
        marker(c, image_load(s.a[1]));
        panels.push_back(pairs_at(s.a[2], s.a[3]));
    });
    spy(0x801311B8, 0, [this](const Spied& s, zarnet_context*) { strips.push_back(pairs_at(s.a[2], s.a[3])); });
    const std::map<uint32_t, int16_t> box = {{0x10, 20}, {0x18, 120}, {0x12, 30}, {0x1A, 60}};
    // The two values on either side of the sign change: 0x80 is the lowest signed byte and selects
    // panel 55, 0x7F the highest and selects 56.
    for (const uint8_t byte : {0x80, 0x7F}) {
        w8(0x80108C58 + 4 * 5 + 3, byte);
        begin_frame();
        const uint32_t obj = object(0x7B05, box);
        w16(obj + pm::object::kDirection, 2);
        dispatch(obj);
        // The strip spy leaves no marker in this test, so the list holds the panel alone. The
        // strip is checked through its arguments, the entry index 5 and the recorded box.
        EXPECT_EQ(list(), (std::vector<DlCommand>{kCombineTexture, image_load(byte == 0x80 ? 55 : 56)}));
        EXPECT_EQ(spied_calls(0x801311B8).back().a[1], 5u);
    }
    const Offsets o = offsets(2);
    const Box4 shifted{20 + o.left, 120 + o.right, 30 + o.top, 60 + o.bottom};
    EXPECT_EQ(panels, (std::vector<Box4>{shifted, shifted}));
    EXPECT_EQ(strips, (std::vector<Box4>{{20, 120, 30, 60}, {20, 120, 30, 60}}));
}

// Kind 0x8300 through the trampoline: the record's strip and fixed block,
// then its name (none for an empty name), fitted to at most 144 texels.
TEST_F(PrematchStrips, RecordStripAndName) {
    spy(0x801311B8, 0, [this](const Spied& s, zarnet_context* c) {
        strips.push_back(pairs_at(s.a[2], s.a[3]));
        marker(c, {0x311B8000, s.a[1]});
    });
    std::vector<std::pair<Box4, int32_t>> names;
    // Stack arguments start at r29 + 16 in this calling convention, so r29 + 20 is the sixth
    // argument, the width in texels to show.
    fake(0x8012CEB4, [&](uint8_t*, zarnet_context* c) {
        names.push_back({pairs_at(U32(c->r6), U32(c->r7)), int32_t(w32(U32(c->r29) + 20))});
        marker(c, {0xCEB40000, U32(c->r5)});
    });
    const std::map<uint32_t, int16_t> box = {{0x10, 0}, {0x18, 100}, {0x12, 30}, {0x1A, 60}};
    const uint32_t r = record(6);
    w8(r + 0x8E, 22);
    struct Case {
        std::string name;
        int16_t width; // of the name's image
        std::vector<std::pair<Box4, int32_t>> drawn;
    };
    // A 200-wide image is limited to 144 and fills the box from 0 to 100. At 72 of 144 the name
    // gets half of it, 50 units, centred from 25 to 75.
    const Case cases[] = {
        {"", 0, {}},
        {"Wide", 200, {{{0, 100, 30, 60}, 144}}},
        {"Narrow", 72, {{{25, 75, 30, 60}, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_string(r + 0x78, c.name);
        records.clear();
        if (!c.name.empty()) descriptor(r + 0x78, 8, 8, c.width);
        names.clear();
        begin_frame();
        // The low bits of 0x8386 select record 6, whose mode byte 22 must reach the strip routine
        // unchanged.
        const uint32_t obj = object(0x8386, box);
        dispatch(obj);
        std::vector<DlCommand> want = {kCombineTexture, {0x311B8000, 22}};
        for (const auto& cmd : fixed_block()) want.push_back(cmd);
        if (!c.name.empty()) want.push_back({0xCEB40000, record_of(r + 0x78)});
        EXPECT_EQ(list(), want);
        EXPECT_EQ(names, c.drawn);
        EXPECT_EQ(strips.back(), (Box4{0, 100, 30, 60}));
    }
}

// Logs the panel, strip and fitted texts of the header, and spies on the two item field routines,
// so a test sees which parts were asked for without drawing their contents.
class PrematchHeader : public PrematchStrips {
protected:
    std::vector<std::pair<Box4, int32_t>> texts; // pairs and width of each fitted text
    uint32_t obj = 0;

    void SetUp() override {
        PrematchStrips::SetUp();
        spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) {
            marker(c, image_load(s.a[1]));
            panels.push_back(pairs_at(s.a[2], s.a[3]));
        });
        spy(0x801311B8, 0, [this](const Spied& s, zarnet_context* c) {
            strips.push_back(pairs_at(s.a[2], s.a[3]));
            marker(c, {0x311B8000, s.a[1]});
        });
        fake(0x8012CEB4, [this](uint8_t*, zarnet_context* c) {
            texts.push_back({pairs_at(U32(c->r6), U32(c->r7)), int32_t(w32(U32(c->r29) + 20))});
            marker(c, {0xCEB40000, U32(c->r5)});
        });
        spy(0x80130CD0, 1);
        spy(0x80130E40, 3);
        // Answers for the fixed text 0xF199 alone. A request for another id gets 0, and its text
        // would be missing from the list.
        fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 0xF199 ? record_of(0xF199) : 0); });
        descriptor(0xF199, 8, 8, 128);
    }
    // Draws one header in a fresh frame. The logs are cleared first, because the tests compare
    // them whole and some call this several times.
    void draw(uint16_t kind, uint16_t value = 0) {
        begin_frame();
        panels.clear(), strips.clear(), texts.clear();
        spied[0x80130CD0].clear(), spied[0x80130E40].clear();
        obj = object(kind, {{0x00, 0}, {0x48, 300}, {0x02, 20}, {0x4A, 50}, {0x10, 100}, {0x18, 160}, {0x20, 280},
                            {0x38, 200}});
        w16(obj + pm::object::kValue, value);
        w8(obj + pm::object::kAlpha, 0xC0);
        w8(obj + pm::object::kGrey, 0x40);
        // A direction of 3 is set so that the shifted and unshifted boxes can be told apart;
        // shifted() must use the same number.
        w16(obj + pm::object::kDirection, 3);
        dispatch(obj);
    }
    Box4 shifted(Box4 b) const {
        const Offsets o = offsets(3);
        return {b.left + o.left, b.right + o.right, b.top + o.top, b.bottom + o.bottom};
    }
};

// No record (0xFF, or a record with an empty name): panel 53 shifted and
// the centred fixed text; nothing at all when +0x62 is set.
TEST_F(PrematchHeader, WithoutARecord) {
    put_string(record(4) + 0x78, "");
    // The low byte 0xFF names no record, while 0x7804 names record 4, whose name was just emptied.
    // Both must give the same picture.
    for (const uint16_t kind : {0x78FF, 0x7804}) {
        SCOPED_TRACE(kind);
        draw(kind);
        std::vector<DlCommand> want = {prim(0x404040C0), kCombineTexture, image_load(53), prim(0xC0)};
        for (const auto& c : fixed_block()) want.push_back(c);
        want.push_back({0xCEB40000, record_of(0xF199)});
        EXPECT_EQ(list(), want);
        EXPECT_EQ(panels, (std::vector<Box4>{shifted({0, 300, 20, 50})}));
        // The 128-wide text takes 50 to 150, centred on x = 100, and keeps the unshifted y edges
        // although the panel behind it is shifted.
        EXPECT_EQ(texts, (decltype(texts){{{50, 150, 20, 50}, 128}}));
        draw(kind, 1);
        EXPECT_TRUE(list().empty());
    }
}

// A filled record: its panel, strip (none past mode 22), name keeping its
// right edge, the latest item's fields numbered with the count (none for
// count 0 or bit 7), and with bit 6 the taller unshifted panel and the
// extra row.
TEST_F(PrematchHeader, FilledRecord) {
    const uint32_t r = record(2);
    put_string(r + 0x78, "Title");
    descriptor(r + 0x78, 8, 8, 72);
    w8(r + 0x8D, 1);
    // Used by the extra row: this pointer becomes its layout argument. The byte at 0x80179126 is
    // +6 of the item at 0x80179120, which the row is given.
    w32(0x8016C3EC, 0x802D0000);
    w32(0x801764D8, 7);
    w8(0x80179126, 3);
    struct Case {
        uint16_t kind;
        uint8_t mode;
        uint16_t count;
        bool strip, fields, extra;
    };
    // Mode 22 still has a strip and 23 has none. The third case has three items but bit 7 set, so
    // its fields must be absent because of the bit and not because of the count.
    const Case cases[] = {
        {0x7802, 21, 3, true, true, false},
        {0x7802, 23, 0, false, false, false},
        {0x7882, 22, 3, true, false, false},
        {0x7842, 21, 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << " mode " << std::dec << int(c.mode));
        w8(r + 0x8E, c.mode);
        w16(r + 0x90, c.count);
        draw(c.kind);
        const auto l = list();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[2], image_load(52));
        // With bit 6 the bottom moves from 50 to 66. These 16 units match the offset at which the
        // extra row is expected below.
        const Box4 panel = (c.kind & 0x40) ? Box4{0, 300, 20, 66} : shifted({0, 300, 20, 50});
        EXPECT_EQ(panels, (std::vector<Box4>{panel}));
        const std::vector<Box4> strip_want = c.strip ? std::vector<Box4>{{0, 100, 20, 50}} : std::vector<Box4>{};
        EXPECT_EQ(strips, strip_want);
        if (c.kind & 0x80) EXPECT_EQ(l[3], prim(0xC0));
        // 72 of 144 texels: half the box, right edge kept.
        EXPECT_EQ(texts, (decltype(texts){{{220, 280, 20, 50}, 72}}));
        const auto& fields = spied_calls(0x80130CD0);
        EXPECT_EQ(fields.size(), c.fields ? 1u : 0u);
        if (c.fields) {
            // The latest item is index count - 1: with a count of 3 that is item 2, at 2 * 20 = 40
            // bytes into the record, and the number shown is the count itself.
            EXPECT_EQ(fields[0].a[3], r + 40);
            EXPECT_EQ(fields[0].stack[0], 3);
        }
        const auto& extra = spied_calls(0x80130E40);
        ASSERT_EQ(extra.size(), c.extra ? 1u : 0u);
        if (c.extra) {
            EXPECT_EQ((std::vector<uint32_t>{extra[0].a[2], extra[0].a[3]}),
                      (std::vector<uint32_t>{0x802D0000, 0x80179120}));
            // Offset 16, number 6 and panel -1, the value with which the row routine draws its
            // fields without a panel.
            EXPECT_EQ(extra[0].stack, (std::vector<int32_t>{16, 6, -1}));
        }
    }
}

class PrematchSmallKinds : public PrematchTest {};

TEST_F(PrematchSmallKinds, StripCellOfImageSixteen) {
    const std::map<uint32_t, int16_t> box = {{0x00, 10}, {0x08, 42}, {0x02, 20}, {0x0A, 44}};
    // The image is not registered yet, so the first dispatch must add nothing. The same object is
    // then drawn again with the image present.
    dispatch(object(0x2402, box));
    EXPECT_TRUE(list().empty());
    image(16, 32, 96);
    w16(pm::kHighlightPhase, 5);
    dispatch(object(0x2402, box));
    EXPECT_EQ(list(), (std::vector<DlCommand>{image_load(16), kCombineTexture, vtx(4, 0, vertex_at(0)), slot_quad(0)}));
    const Offsets o = offsets(5);
    // The low digit 2 of the kind picks the third cell of 24 rows in the 96-row image: 1536 = 48 *
    // 32 and 2272 = 71 * 32. Each screen edge gets its own offset for highlight phase 5.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{textured(int16_t(10 + o.left), int16_t(20 + o.top), 0, 1536),
                                               textured(int16_t(42 + o.right), int16_t(20 + o.top), 992, 1536),
                                               textured(int16_t(10 + o.left), int16_t(44 + o.bottom), 0, 2272),
                                               textured(int16_t(42 + o.right), int16_t(44 + o.bottom), 992, 2272)}));
}

// Ten bars whatever the labels; the labels 60 above the row, 12 apart, on
// vertex slot 4 at least 80 wide.
TEST_F(PrematchSmallKinds, BarsAndLabels) {
    std::vector<std::pair<int32_t, int32_t>> label_rows;
    // One label, 0xF13A, is reported missing. It is the third, so the expected rows skip index 2
    // while the later labels keep their places.
    fake(0x800E9E64, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r5) == 0xF13A ? 0 : 0x80281000 + U32(c->r5)); });
    fake(0x8012CEB4, [&](uint8_t*, zarnet_context* c) {
        const uint32_t s = U32(c->r29);
        EXPECT_EQ((std::vector<uint32_t>{w32(s + 16), w32(s + 20), w32(U32(c->r6)), w32(U32(c->r6) + 4)}),
                  (std::vector<uint32_t>{4, 80, 5, 125}));
        label_rows.push_back({int32_t(w32(U32(c->r7))), int32_t(w32(U32(c->r7) + 4))});
        marker(c, {0xCEB40000, U32(c->r5)});
    });
    const uint32_t obj = object(0x7400, {{0x00, 5}, {0x10, 300}, {0x08, 125}, {0x02, 100}, {0x12, 108}, {0x0A, 110}});
    w8(obj + pm::object::kAlpha, 200);
    dispatch(obj);
    const auto l = list();
    ASSERT_GE(l.size(), 3u + 20u + 3u);
    // The bars are drawn at alpha 75, three eighths of the object's 200. The full 200 is set again
    // after the ten bars, before the labels.
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 3),
              (std::vector<DlCommand>{kPipeSync, prim(75), kCombineShade}));
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(l[3 + 2 * i], vtx(4, 0, vertex_at(4 * i)));
        // The box's y edges 100 and 108 less 60 give 40 and 48 for the first bar. The labels use
        // the bottom edge 110 instead and so reach down to 50.
        const int16_t top = int16_t(40 + 12 * int32_t(i)), bottom = int16_t(48 + 12 * int32_t(i));
        // White sits at the top left and bottom right corners, black at the other two, all opaque
        // in the vertex colour.
        EXPECT_EQ(vertex(4 * i), shaded(5, top, 0xFFFFFFFF));
        EXPECT_EQ(vertex(4 * i + 1), shaded(300, top, 0x000000FF));
        EXPECT_EQ(vertex(4 * i + 2), shaded(5, bottom, 0x000000FF));
        EXPECT_EQ(vertex(4 * i + 3), shaded(300, bottom, 0xFFFFFFFF));
    }
    EXPECT_EQ(std::vector<DlCommand>(l.begin() + 23, l.begin() + 26),
              (std::vector<DlCommand>{kPipeSync, kCombineTexture, prim(200)}));
    std::vector<std::pair<int32_t, int32_t>> want;
    for (int32_t i = 0; i < 10; ++i) {
        if (i != 2) want.push_back({40 + 12 * i, 50 + 12 * i});
    }
    EXPECT_EQ(label_rows, want);
}

// No G_VTX: the band is drawn over slots 0-3 or 4-7 as loaded before, also
// without its image.
TEST_F(PrematchSmallKinds, BandOverEarlierVertices) {
    // Four image ids in consecutive halfwords, of which only 601 gets an image.
    for (uint32_t k = 0; k < 4; ++k) w16(0x8016E444 + 2 * k, uint16_t(600 + k));
    image(601, 64, 256);
    struct Case {
        uint16_t kind, q;
        std::vector<DlCommand> want;
    };
    // The value holds image and band together: 6 = 4 * 1 + 2 gives the second id, 601, and offset
    // 128 = 2 * 64, while 9 / 4 = 2 gives 602. The quad commands carry doubled vertex indexes, so
    // 08, 0A, 0E and 0C mean slots 4, 5, 7 and 6.
    const Case cases[] = {
        {0x7500, 6, {kCombineTexture, band_load(601, 128), {0x07080A0E, 0x00080E0C}}},
        {0x7501, 6, {kCombineTexture, band_load(601, 128), {0x07000206, 0x00000604}}},
        {0x7501, 9, {kCombineTexture, {0x07000206, 0x00000604}}}, // image 602 is missing
    };
    for (const Case& c : cases) {
        begin_frame();
        const uint32_t obj = object(c.kind);
        w16(obj + pm::object::kValue, c.q);
        dispatch(obj);
        EXPECT_EQ(list(), c.want) << std::hex << c.kind << " " << c.q;
        EXPECT_EQ(vertices_taken(), 0u);
    }
}

// Replaces the text texture loader with one that knows only the keys in shown. Its log also holds
// requests that fail, so tests can check what was asked for as well as what was drawn.
class PrematchSlotPanel : public PrematchTest {
protected:
    std::vector<std::pair<uint32_t, uint32_t>> loads; // key, flags of each text texture
    std::map<uint32_t, int16_t> shown;                 // visible width by key

    void SetUp() override {
        PrematchTest::SetUp();
        fake(0x800F260C, [this](uint8_t*, zarnet_context* c) {
            const uint32_t key = U32(c->r5);
            loads.push_back({key, U32(c->r6)});
            const auto it = shown.find(key);
            if (it == shown.end()) {
                c->r2 = 0;
                return;
            }
            marker(c, {0xF260C000, key});
            // Images are handed out as 64 by 14 texels with the visible width from the map. The 14
            // rows explain the 448 = 14 * 32 in the expected texel edges.
            c->r2 = S32(descriptor(key, 64, 14, it->second));
        });
    }
    static constexpr uint32_t kLayout = 0x802E0000;
    void layout(const std::map<uint32_t, int16_t>& l) {
        for (const auto& [o, v] : l) w16(kLayout + o, uint16_t(v));
    }
};

// One label or an icon with two; keys by row; labels run right to left,
// at least 80 (one label) or 35 (two) texels wide, a negative value's
// fixed text at its own width.
TEST_F(PrematchSlotPanel, RowValues) {
    layout({{0x00, 10}, {0x08, 200}, {0x30, 90}, {0x38, 110}, {0x0A, 30}, {0x12, 40}});
    fake(0x80126B3C, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x80290100 + U32(c->r4)); });
    struct Case {
        uint32_t v, row;
        std::vector<std::pair<uint32_t, uint32_t>> loads;
        std::vector<std::vector<Vertex>> quads;
    };
    // Builds a quad ten units high, as the layout's y edges 30 and 40 give it. Rows are 12 apart,
    // so row 3 starts at 30 + 36 = 66.
    const auto q = [](int16_t l, int16_t r, int16_t top, int16_t s0, int16_t s1, int16_t t1) {
        return std::vector<Vertex>{textured(l, top, s0, 0), textured(r, top, s1, 0),
                                   textured(l, int16_t(top + 10), s0, t1), textured(r, int16_t(top + 10), s1, t1)};
    };
    shown = {{0xC0000000, 50}, {0x80290100, 120}, {0x8017508C, 30}, {0xC0000005, 20}, {0xC0000007, 60}};
    // The low six bits are 5 and the bits above them 7, which become the keys 0xC0000005 and
    // 0xC0000007 of the two labels.
    const uint32_t icon_value = 0x01000000 | (7 << 6) | 5;
    // For a value of 0, row 3 asks for one key and row 9 for another. A width of 50 is raised to
    // 80 and 120 is kept, but the text of a negative value stays at 30. Of the two icon labels, 20
    // is raised to 35 and 60 is kept. The left texel edge is the larger, since labels run right to
    // left.
    const Case cases[] = {
        {0, 3, {{0xC0000000, 0x80000032}}, {q(10, 200, 66, 80 * 32, 0, 448)}},
        {0, 9, {{0x80290100, 0x80000032}}, {q(10, 200, 138, 120 * 32, 0, 448)}},
        {uint32_t(-5), 2, {{0x8017508C, 0x80000032}}, {q(10, 200, 54, 30 * 32, 0, 448)}},
        {icon_value, 1,
         {{0x80175088, 0x80000030}, {0xC0000005, 0x80000032}, {0xC0000007, 0x80000032}},
         {q(10, 90, 42, 35 * 32, 0, 448), q(110, 200, 42, 60 * 32, 0, 448)}}, // no icon image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.v << " row " << std::dec << c.row);
        loads.clear();
        begin_frame();
        call_low(func_8012FDA8, {kCell, c.v, c.row, kLayout});
        EXPECT_EQ(loads, c.loads);
        std::vector<Vertex> want;
        for (const auto& quad_ : c.quads) want.insert(want.end(), quad_.begin(), quad_.end());
        EXPECT_EQ(vertices(), want);
    }
    // With the icon's image: its quad first.
    shown[0x80175088] = 14;
    begin_frame();
    call_low(func_8012FDA8, {kCell, icon_value, 0, kLayout});
    // Three quads now. In the table above the missing icon took no vertices, so the same value
    // gave only eight. The icon fills the gap from 90 to 110 between the labels and is not
    // mirrored.
    ASSERT_EQ(vertices_taken(), 12u);
    EXPECT_EQ(vertex(0), textured(90, 30, 0, 0));
    EXPECT_EQ(vertex(3), textured(110, 40, 448, 448));
}

// The panel: both images' quads even when missing, the turned result text
// for codes 1 and 2 only, the status text and entry image at slot 4, ten rows.
TEST_F(PrematchSlotPanel, SlotPanelByResultCode) {
    uint32_t code = 0;
    // The code is returned only for slot 2, the one named by kind 0x7302, so asking for the wrong
    // slot would read as code 0.
    fake(0x8011DC50, [&](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 2 ? S32(code) : 0; });
    fake(0x800E9EB8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    fake(0x8012FDA8, [&](uint8_t*, zarnet_context* c) { rows.push_back({U32(c->r5), U32(c->r6)}); });
    name_texts({0xF5E5, 0xF5E6});
    // Only the text for code 2 gets an image; the status text and the entry image are left
    // missing, so the list ends with their colour command.
    shown[texts[0xF5E6]] = 40;
    w16(0x8016A5AC + 4, 300);
    for (uint32_t r = 0; r < 10; ++r) w32(0x80179068 + 88 + 4 * r, 0x100 + r);
    const std::map<uint32_t, int16_t> box = {{0x00, 0}, {0x28, 64}, {0x02, 0}, {0x2A, 64}, {0x40, 100},
                                             {0x58, 132}, {0x42, 10}, {0x5A, 26}, {0x08, 20}, {0x0A, 5}, {0x1A, 70}};
    for (const uint32_t c : {3u, 2u}) {
        SCOPED_TRACE(c);
        code = c;
        rows.clear();
        begin_frame();
        const uint32_t obj = object(0x7302, box);
        w8(obj + pm::object::kAlpha, 200);
        dispatch(obj);
        // The alphas are shares of the object's 200: 125 for the first quad, 62 for the second and
        // for the result text's backing quad, 100 while that text is loaded, and the full 200 at
        // the end.
        std::vector<DlCommand> want = {kCombineTexture,
                                       prim(125),
                                       vtx(4, 0, vertex_at(0)),
                                       slot_quad(0),
                                       prim(62),
                                       vtx(4, 0, vertex_at(4)),
                                       slot_quad(0)};
        for (const auto& cmd : fixed_block()) want.push_back(cmd);
        if (c == 2) {
            want.push_back(prim(100));
            want.push_back({0xF260C000, texts[0xF5E6]});
            want.push_back(prim(62));
            want.push_back(vtx(4, 0, vertex_at(8)));
            want.push_back(slot_quad(0));
        }
        want.push_back(prim(200));
        EXPECT_EQ(list(), want);
        EXPECT_EQ(vertex(0), textured(0, 0, 0, 0));
        EXPECT_EQ(vertex(7), textured(132, 26, 1024, 512));
        if (c == 2) {
            // The text is turned a quarter clockwise: its s coordinate grows down the screen and
            // its top edge lies on the right. The last texels are 39 of 40 in width and 13 of 14
            // in height.
            EXPECT_EQ(vertex(8), textured(0, 5, 0, 13 * 32));
            EXPECT_EQ(vertex(9), textured(20, 5, 0, 0));
            EXPECT_EQ(vertex(10), textured(0, 70, 39 * 32, 13 * 32));
            EXPECT_EQ(vertex(11), textured(20, 70, 39 * 32, 0));
        }
        ASSERT_EQ(rows.size(), 10u);
        for (uint32_t r = 0; r < 10; ++r) EXPECT_EQ(rows[r], (std::pair<uint32_t, uint32_t>{0x100 + r, r}));
    }
}

class PrematchEntryRows : public PrematchSlotPanel {
protected:
    std::vector<std::pair<Box4, int32_t>> fitted; // pairs and width of each image
    std::vector<Box4> gauges;

    void SetUp() override {
        PrematchSlotPanel::SetUp();
        fake(0x8012CEB4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t x = U32(c->r6), y = U32(c->r7);
            fitted.push_back({{int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)), int32_t(w32(y + 4))},
                              int32_t(w32(U32(c->r29) + 20))});
            marker(c, {0xCEB40000, U32(c->r5)});
        });
        // The two captured stack words are guest pointers to the x and y pairs. They are followed
        // during the call, while the caller's frame still holds the values.
        spy(0x8012DE64, 2, [this](const Spied& s, zarnet_context*) {
            const uint32_t x = uint32_t(s.stack[0]), y = uint32_t(s.stack[1]);
            gauges.push_back({int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)), int32_t(w32(y + 4))});
        });
    }
};

// Cards at fixed places whatever is missing; a gauge past four cards.
TEST_F(PrematchEntryRows, CardListPositionsAndGauge) {
    spy(0x80140E94, 1);
    // Entry 3 is switched off. Its place at offset 0 must stay empty, so entry 4 is expected at 38
    // and does not move up.
    for (uint32_t n = 0; n < 10; ++n) w16(0x800B5D20 + 58 * n + 0x12, n == 3 ? 0 : 1);
    const std::map<uint32_t, int16_t> box = {{0x60, 400}, {0x68, 416}, {0x62, 100}};
    for (const uint16_t total : {4, 5}) {
        spied[0x80140E94].clear();
        gauges.clear();
        const uint32_t obj = object(0x3402, box);
        w16(obj + pm::object::kValue, total);
        dispatch(obj);
        std::vector<std::pair<uint32_t, int32_t>> cards;
        for (const auto& c : spied_calls(0x80140E94)) {
            EXPECT_EQ(c.stack[0], 129);
            cards.push_back({c.a[2], int32_t(c.a[3])});
        }
        EXPECT_EQ(cards, (std::vector<std::pair<uint32_t, int32_t>>{{2, -38}, {4, 38}, {5, 76}}));
        EXPECT_EQ(gauges.size(), total >= 5 ? 1u : 0u);
    }
    // The log was cleared in each pass, so this is the gauge for a total of 5. It runs from 100 -
    // 38 = 62, the first card's offset, to 100 + 3 * 38 = 214.
    EXPECT_EQ(gauges, (std::vector<Box4>{{400, 416, 62, 214}}));
    EXPECT_EQ(spied_calls(0x8012DE64)[0].a[1], 2u);
    EXPECT_EQ(spied_calls(0x8012DE64)[0].a[2], 4u);
}

TEST_F(PrematchEntryRows, EightRowListAlwaysAsksForItsGauge) {
    spy(0x801327F0, 1);
    const uint32_t list = 0x80250800;
    w32(0x80108CBC, list);
    // The bytes start at 40, so the rows show values that cannot be mistaken for indexes. Kind
    // 0x3303 starts at index 3, which makes the first row 43.
    for (uint32_t i = 0; i < 16; ++i) w8(list + i, uint8_t(40 + i));
    const uint32_t obj = object(0x3303, {{0x80, 300}, {0x48, 316}, {0x82, 50}, {0x4A, 60}});
    dispatch(obj);
    const auto& rows = spied_calls(0x801327F0);
    ASSERT_EQ(rows.size(), 8u);
    for (uint32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(rows[j].a[2], 43 + j);
        EXPECT_EQ(int32_t(rows[j].a[3]), -16 + 16 * int32_t(j));
        EXPECT_EQ(rows[j].stack[0], 1);
    }
    // The gauge covers the whole list: the first row's offset -16 on the top edge gives 50 - 16 =
    // 34, the last row's 96 on the bottom edge gives 60 + 96 = 156.
    EXPECT_EQ(gauges, (std::vector<Box4>{{300, 316, 34, 156}}));
}

// Style 0 shows the group name only for entries of a group, and none for
// classes 0xD00 and above.
TEST_F(PrematchEntryRows, EntryRowGroupNames) {
    const uint32_t rows = 0x80250900;
    w32(0x80108CB8, rows);
    uint32_t id = 0, group = 0;
    fake(0x8000A270, [&](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 6 ? id : 0); });
    fake(0x8000A178, [&](uint8_t*, zarnet_context* c) { c->r2 = S32(group); });
    const uint32_t line = text("line");
    // Checks that row 6 is read at 60 bytes, a stride of 10. The second argument is added to the
    // returned address, so a value other than 0 would give a key that the expected loads lack.
    fake(0x80126D8C, [&](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), rows + 60);
        c->r2 = S32(line + U32(c->r5));
    });
    // Both ids lead to the same image, so the only difference between the cases is whether the
    // group name is loaded in between.
    entries[{0x305, 0}] = 0x802A2000;
    entries[{0xD05, 0}] = 0x802A2000;
    shown = {{line, 40}, {0x800A4532 + 56 * 3, 30}, {0x802A2000, 50}};
    struct Case {
        uint32_t id, group;
        bool name;
    };
    // Group 3 selects the name at 56 * 3 bytes into its table, and 255 stands for no group. The
    // last case has a valid group, so only its class can suppress the name.
    for (const Case c : {Case{0x305, 3, true}, Case{0x305, 255, false}, Case{0xD05, 3, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " group " << std::dec << c.group);
        id = c.id, group = c.group;
        loads.clear();
        begin_frame();
        const uint32_t obj = object(0x3106, {{0x00, 0}, {0x78, 400}, {0x02, 10}, {0x4A, 26}, {0x60, 100},
                                             {0x30, 200}, {0x68, 250}, {0x48, 300}, {0x18, 90}});
        dispatch(obj);
        std::vector<std::pair<uint32_t, uint32_t>> want = {{line, 48}};
        if (c.name) want.push_back({0x800A4532 + 56 * 3, 48});
        want.push_back({0x802A2000, 48});
        EXPECT_EQ(loads, want);
    }
}

// Bit 2 drops the slot text and widens the image area; a narrow image is
// centred; class 0xC00 takes plate 50.
TEST_F(PrematchEntryRows, EntryPlate) {
    spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) { marker(c, image_load(s.a[1])); });
    fake(0x800E9EB8, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) == 0xF162 ? record_of(0xF162) : 0); });
    descriptor(0xF162, 8, 8, 20);
    entries[{0xC07, 1}] = 0x802A3000;
    descriptor(0x802A3000, 8, 8, 42);
    const std::map<uint32_t, int16_t> box = {{0x10, 0}, {0x18, 300}, {0x12, 10}, {0x1A, 30},
                                             {0x00, 5}, {0x08, 60}, {0x20, 100}, {0x28, 200}};
    struct Case {
        uint16_t kind;
        std::vector<std::pair<Box4, int32_t>> drawn;
    };
    // At 42 of 84 the image takes half the area. Between 100 and 200 that is 50 units, from 125 to
    // 175. Between 5 and 200 it is 195 * 42 / 84 = 97, and (195 - 97) / 2 = 49 on each side gives
    // 54 to 151.
    const Case cases[] = {
        {0x8411, {{{5, 60, 10, 30}, 8}, {{125, 175, 10, 30}, 42}}}, // 42 of 84 over 100..200
        {0x8415, {{{54, 151, 10, 30}, 42}}},                         // 42 of 84 over 5..200
    };
    for (const Case& c : cases) {
        fitted.clear();
        begin_frame();
        const uint32_t obj = object(c.kind, box);
        w16(obj + pm::object::kValue, 0xC07);
        dispatch(obj);
        EXPECT_EQ(list()[1], image_load(50));
        EXPECT_EQ(fitted, c.drawn) << std::hex << c.kind;
    }
}

class PrematchPages : public PrematchRecords {
protected:
    // One fitted image: its record, x edges, top and the width in texels that was asked for, kept
    // in m.
    struct Shown {
        uint32_t image;
        int32_t left, right, top, m;
        bool operator==(const Shown&) const = default;
        friend void PrintTo(const Shown& s, std::ostream* os) {
            *os << std::hex << "{0x" << s.image << std::dec << " (" << s.left << ", " << s.right << ") top " << s.top
                << " m " << s.m << "}";
        }
    };
    std::vector<Shown> shown;
    std::vector<Box4> panels;

    void SetUp() override {
        PrematchRecords::SetUp();
        fake(0x8012CEB4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t x = U32(c->r6), y = U32(c->r7);
            shown.push_back({U32(c->r5), int32_t(w32(x)), int32_t(w32(x + 4)), int32_t(w32(y)),
                             int32_t(w32(U32(c->r29) + 20))});
            marker(c, {0xCEB40000, U32(c->r5)});
        });
        spy(0x8013509C, 0, [this](const Spied& s, zarnet_context* c) {
            panels.push_back({int32_t(w32(s.a[2])), int32_t(w32(s.a[2] + 4)), int32_t(w32(s.a[3])),
                              int32_t(w32(s.a[3] + 4))});
            marker(c, {0x3509C000, s.a[1]});
        });
        fake(0x800E9EB8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        name_texts({0xF1A6});
        descriptor(texts[0xF1A6], 8, 8, 40);
        w16(0x8016A5C2, 0); // no cursor frame image
    }
    // The byte at kGrey serves as a switch on these pages: a value other than 0 turns off the mark
    // and the cursor.
    uint32_t page_object(uint16_t kind, uint8_t mark_off) {
        const uint32_t o = object(kind, {{0x00, -200}, {0x18, 200}, {0x02, 10}, {0x1A, 22}});
        w8(o + pm::object::kAlpha, 0xC0);
        w8(o + pm::object::kGrey, mark_off);
        return o;
    }
    // Picks the primitive colour commands out of the list in order, so alpha changes can be
    // compared without the drawing between them.
    std::vector<uint32_t> colours() const {
        std::vector<uint32_t> out;
        for (const auto& c : list()) {
            if (c.w0 == 0xFA000000) out.push_back(c.w1);
        }
        return out;
    }
};

// One column, page 1: entries 8-15 with their record names (an empty one
// shows text 0xF1A6) read through the trampolines; the selected entry 9 at
// half alpha, the marked entry 10 at full alpha, each restored after its
// row; the cursor over row 10 shows entry 18.
TEST_F(PrematchPages, OneColumnPageThroughTheTrampolines) {
    for (uint32_t f = 0; f < 32; ++f) {
        const uint32_t name = record(f) + 0x78;
        // Widths of 60 + f make every named record distinguishable by width alone, and record 12
        // is left empty to bring up the replacement text.
        put_string(name, f == 12 ? "" : "R" + std::to_string(f));
        if (f != 12) descriptor(name, 8, 8, int16_t(60 + f));
    }
    w32(0x80176574, 9);
    w32(0x8017656C, 10);
    const uint32_t o = page_object(0x7A01, 0);
    dispatch(o);
    std::vector<Shown> want;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t f = 8 + i;
        // Rows are 14 apart and start one row below the top edge, at 24, because the header takes
        // the first row.
        const int32_t top = 10 + 14 * int32_t(i + 1);
        // 392 wide between the insets; names 68 to 75 wide of at most 128.
        const int32_t w = f == 12 ? 40 : int32_t(60 + f);
        // The integer steps must match the routine's. For entry 8, 392 * 68 / 128 = 208 is left of
        // the width, so each side gives up (392 - 208) / 2 = 92 and the name spans -104 to 104.
        const int32_t e = (392 - 392 * w / 128) / 2;
        want.push_back({f == 12 ? record_of(texts[0xF1A6]) : record_of(record(f) + 0x78), -196 + e, 196 - e, top, w});
    }
    // The cursor's row pairs are shifted by the direction before the insets.
    const Offsets off = offsets(0);
    // Row 10 of a page starting at entry 8 is entry 18, 78 texels wide. The margins come from the
    // width after shifting, since the left and right offsets may differ.
    const int32_t a = -200 + off.left + 4, b = 200 + off.right - 4, e18 = ((b - a) - (b - a) * 78 / 128) / 2;
    want.push_back({record_of(record(18) + 0x78), a + e18, b - e18, 10 + 14 * 11 + off.top, 78});
    EXPECT_EQ(shown, want);
    const uint32_t grey = 0x808080C0;
    // Bars on grey, texts on black at the object's alpha.
    EXPECT_EQ(colours(), (std::vector<uint32_t>{0xC0, grey, 0x60, grey, 0xC0, grey, 0xC0, 0x60, 0xC0, 0xC0, 0xC0}));
    EXPECT_EQ(panels.size(), 1u);
    // Six vertices belong to the header and 32 = 8 * 4 to the row bars. The cursor's panel goes
    // through the spy and takes none.
    EXPECT_EQ(vertices_taken(), 6u + 32u);
    EXPECT_EQ(vertex(1), (Vertex{0, 0, 0, kUnwritten16, 0, 0, 0x000000FF}));
}

// Empty names on the row and under the cursor each show text 0xF1A6 once,
// at its own width.
TEST_F(PrematchPages, EmptyNamesShowTheNoNameTextOnce) {
    for (uint32_t f = 0; f < 32; ++f) {
        const uint32_t name = record(f) + 0x78;
        const bool empty = f == 12 || f == 18;
        put_string(name, empty ? "" : "R" + std::to_string(f));
        if (!empty) descriptor(name, 8, 8, int16_t(60 + f));
    }
    w32(0x80176574, 9);
    w32(0x8017656C, 10);
    dispatch(page_object(0x7A01, 0));
    ASSERT_EQ(shown.size(), 9u);
    std::vector<uint32_t> records;
    for (const Shown& s : shown) records.push_back(s.image);
    EXPECT_EQ(std::count(records.begin(), records.end(), record_of(texts[0xF1A6])), 2);
    // Entry 12 is the fifth row of the page, and index 8 is the cursor's text, drawn after the
    // eight rows.
    EXPECT_EQ(records[4], record_of(texts[0xF1A6]));
    EXPECT_EQ(records[8], record_of(texts[0xF1A6]));
    EXPECT_EQ(shown[8].m, 40);
}

// Two columns: entry images by id, the left column up to x = 0 and the
// right one from it; no mark, no cursor; the header quads without the page
// image.
TEST_F(PrematchPages, TwoColumnPageWithoutMark) {
    for (uint32_t f = 0; f < 16; ++f) {
        // Ids begin at 0xC01 for entry 0. The text to show lies 25 bytes into the entry, which is
        // why the descriptors are placed at + 25 and the records end in 0x19.
        entries[{f + 0xC01, 0}] = 0x802B0000 + 0x100 * f;
        descriptor(0x802B0000 + 0x100 * f + 25, 8, 8, 64);
    }
    // 99 matches none of the sixteen entries, so no row is drawn as selected.
    w32(0x80176574, 99);
    const uint32_t o = page_object(0x7A80, 1);
    dispatch(o);
    ASSERT_EQ(shown.size(), 16u);
    // The halves -200 to 0 and 0 to 200 are each inset by 4. A width of 64 fills the column
    // without side margins, unlike the single column, which measures against 128.
    EXPECT_EQ(shown[0], (Shown{record_of(0x802B0019), -196, -4, 24, 64}));
    EXPECT_EQ(shown[15], (Shown{record_of(0x802B0F19), 4, 196, 10 + 14 * 8, 64}));
    EXPECT_TRUE(panels.empty());
    const auto l = list();
    ASSERT_GE(l.size(), 5u);
    // The header's two quads share vertices 0 and 1: halving the doubled indexes gives corners 0,
    // 1, 5, 4 for the first and 0, 1, 3, 2 for the second.
    EXPECT_EQ(std::vector<DlCommand>(l.begin() + 3, l.begin() + 5),
              (std::vector<DlCommand>{{0x0700020A, 0x00000A08}, {0x07000206, 0x00000604}}));
}

} // namespace
