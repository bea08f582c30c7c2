// Scrolling lists (0x58-0x5B) and their row fields, colour reels (0x54),
// entry selectors (0x55, 0x57) and slot boards (0x82, 0x07), drawn through
// the draw harness.
#include <array>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_kit.hpp"

GAME_DECL(8013AAC4);
GAME_DECL(8013CBA0);
GAME_DECL(8013B5B4);
GAME_DECL(8013C35C);
GAME_DECL(8013C614);
GAME_DECL(8013C984);
GAME_DECL(8013CF54);
GAME_DECL(8013D054);
GAME_DECL(8013D088);
GAME_DECL(8013D0AC);

namespace {

using namespace prematch_test;

// ---- scrolling lists ------------------------------------------------------------------------

struct RowBackground {
    // The three values are what the background routine 0x8013CBA0 receives in a2, a3 and the first
    // stack word. They are compared together, so a row matches only when its form, offset and
    // style all agree.
    uint32_t form;
    int32_t dy;
    uint32_t style;
    bool operator==(const RowBackground&) const = default;
};
void PrintTo(const RowBackground& r, std::ostream* os) { *os << std::hex << r.form << std::dec << " dy " << r.dy << " style " << r.style; }

// Runs whole lists through dispatch() and notes what they ask of their row routines. The spies
// append in call order, so comparing a vector with the expected one checks the drawing order as
// well as the arguments.
class PrematchScrollingLists : public PrematchDrawn {
protected:
    std::vector<RowBackground> rows;
    std::vector<int32_t> gauges;
    std::vector<std::array<uint32_t, 4>> row_fields; // routine, entry, dy, pass
    static constexpr uint32_t kGroups = 0x80340000, kCodes = 0x80340100;
    void SetUp() override {
        PrematchDrawn::SetUp();
        spy(0x8013CBA0, 1, [this](const Spied& s, zarnet_context*) {
            rows.push_back({s.a[2], int32_t(s.a[3]), uint32_t(s.stack[0])});
        });
        spy(0x8013CDF4, 0, [this](const Spied& s, zarnet_context*) { gauges.push_back(int32_t(s.a[2])); });
        // The leading 0x5A or 0x5B is a label the spy adds to tell the two field routines apart,
        // not an argument. They also take their values from different places: 0x8013C614 has dy
        // and pass on the stack, while 0x8013C984 has dy in a3 and only the pass on the stack.
        spy(0x8013C614, 2, [this](const Spied& s, zarnet_context*) {
            row_fields.push_back({0x5A, s.a[2], uint32_t(s.stack[0]), uint32_t(s.stack[1])});
        });
        spy(0x8013C984, 1, [this](const Spied& s, zarnet_context*) {
            row_fields.push_back({0x5B, s.a[2], s.a[3], uint32_t(s.stack[0])});
        });
        // Answers 1 for the argument 3 alone and 0 for any other value.
        fake(0x800FF878, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 3 ? 1 : 0; });
        // Both tables are reached through pointer words, so the pointers must be set as well as
        // the contents. Entry e gets group e % 5: entry 4 is in group 4 and entry 5 is back in
        // group 0.
        w32(0x80118E00, kGroups);
        w32(0x80119110, kCodes);
        for (uint32_t e = 0; e < 32; ++e) w8(kGroups + e, uint8_t(e % 5));
        w16(kCodes + 2 * 4, 0x1000); // group 4 draws the other panel
        w16(0x8016A5C2, 93);
        image(93, 16, 16);
    }
    // The cursor is a row of the window, not an entry: with first 2 and cursor 1 the selected
    // entry is 2 + 1. Phase 0 is a settled list and any other value a moving one; a negative phase
    // such as -27 is stored as its 16-bit pattern.
    uint32_t list_object(uint16_t kind, int16_t count, uint8_t cursor, int16_t phase, uint16_t flags = 0, int16_t first = 0) {
        const uint32_t o = object(kind);
        w16(o + pm::object::kCount0, uint16_t(first));
        w16(o + pm::object::kCount1, uint16_t(count));
        w8(o + pm::object::kRow, cursor);
        w16(o + pm::object::kPhase, uint16_t(phase));
        w16(o + pm::object::kValue, flags);
        return o;
    }
    // Has to run between two lists of one test. The vectors only grow, so rows left from the list
    // before would break the exact comparisons.
    void reset() {
        clear();
        rows.clear();
        gauges.clear();
        row_fields.clear();
    }
    // Recognises a frame by the call of display list 0x8016B460, so it gives the number of frames
    // drawn since the last clear.
    size_t frames() const {
        const auto l = list();
        return size_t(std::count(l.begin(), l.end(), dl(0x8016B460)));
    }
};

TEST_F(PrematchScrollingLists, RowsFromTheOutsideInAndTheSettledFrame) {
    struct Case {
        uint8_t cursor;
        int16_t phase;
        std::vector<int32_t> order;
    };
    // Rows go by falling distance from the cursor, the upper one first when two are equally far.
    // With cursor 3 the distances of 7, 0, 6, 1, 5, 2, 4, 3 are 4, 3, 3, 2, 2, 1, 1, 0, so the
    // selected row is drawn last, over its neighbours.
    const Case cases[] = {
        {0, 0, {7, 6, 5, 4, 3, 2, 1, 0}},
        {3, 64, {7, 0, 6, 1, 5, 2, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        reset();
        // Ten entries are more than the window takes, so eight rows are expected and the gauge is
        // drawn in both cases.
        dispatch(list_object(0x5903, 10, c.cursor, c.phase));
        // The opening of the list in 127ths. Phase 0 becomes 127, the full spacing, and phase 64
        // stays 64: row 7 is then at 19 * 64 * 7 / 127 = 67 instead of 133, and the gauge value
        // falls from 152 to 76.
        const int32_t d = c.phase > 0 ? c.phase : c.phase + 127;
        std::vector<RowBackground> expected;
        if (c.phase == 0) expected.push_back({0x5800, 0, 1}); // the heading of a settled list
        for (const int32_t r : c.order) {
            // The row under the cursor has style 0 when settled and 1 while moving; the other rows
            // have style 2 in both states.
            const uint32_t style = r == c.cursor ? (c.phase != 0 ? 1 : 0) : 2;
            expected.push_back({0x5900, 19 * d * r / 127, style});
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(frames(), c.phase == 0 ? 1u : 0u);
        EXPECT_EQ(gauges, (std::vector<int32_t>{152 * d / 127}));
    }
    // The heading also shows while the list moves when its flags ask for it.
    reset();
    // Phase 40 alone would give no heading, as the second case above shows; flag bit 0 brings it.
    // With two entries that makes one heading and two rows, hence the three backgrounds.
    dispatch(list_object(0x5903, 2, 0, 40, 1));
    EXPECT_EQ(rows.front(), (RowBackground{0x5800, 0, 1}));
    EXPECT_EQ(rows.size(), 3u);
}

TEST_F(PrematchScrollingLists, GaugeOnlyPastTheWindow) {
    struct Case {
        uint16_t kind;
        int16_t count;
        bool gauge;
        int32_t scale;
    };
    // The window holds 8 rows for form 0x59, 6 for 0x5A and 9 for 0x5B. The cases come in pairs
    // around that edge: a full window has no gauge, and one entry more brings it.
    const Case cases[] = {
        {0x5900, 8, false, 152}, {0x5900, 9, true, 152}, {0x5A00, 6, false, 150},
        {0x5A00, 7, true, 150},  {0x5B00, 9, false, 117}, {0x5B00, 10, true, 117},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.count);
        reset();
        // Phase -27 opens the list to -27 + 127 = 100, so the expected gauge values are 152 * 100
        // / 127 = 119, 150 * 100 / 127 = 118 and 117 * 100 / 127 = 92, all cut to whole numbers.
        dispatch(list_object(c.kind, c.count, 0, -27));
        EXPECT_EQ(gauges, c.gauge ? std::vector<int32_t>{c.scale * 100 / 127} : std::vector<int32_t>{});
    }
}

TEST_F(PrematchScrollingLists, EntryRowsGroupsAndTheSingleRow) {
    // Form 0x5A from entry 2, cursor 1, settled: rows 3, 0, 2, 1 of four
    // entries, each with both passes; group 4 (entry 4) uses the other
    // panel.
    dispatch(list_object(0x5A00, 4, 1, 0, 0, 2));
    std::vector<RowBackground> expected;
    std::vector<std::array<uint32_t, 4>> fields;
    for (const int32_t r : {3, 0, 2, 1}) {
        // The group is looked up with the zero-based entry, but the field routine gets that entry
        // plus one. Row 2 is entry 4, group 4: its style is 2 + 4 = 6 and its fields are drawn for
        // number 5.
        const uint32_t e = uint32_t(2 + r), g = e % 5;
        uint32_t style = r == 1 ? 0 : 2;
        if (g == 4) style += 4;
        expected.push_back({0x5A00, 25 * r, style});
        fields.push_back({0x5A, e + 1, uint32_t(25 * r), 0});
        fields.push_back({0x5A, e + 1, uint32_t(25 * r), 1});
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(row_fields, fields);
    EXPECT_EQ(frames(), 1u);
    // Bit 15 on a settled list: one row, entry v + cursor, no frame, no gauge.
    reset();
    // Count 9 is past the window of 6 and would normally bring a gauge, so its absence here is the
    // work of bit 15. The row passed on is 2 + 1 + 1 = 4, counted from one as above, and the
    // background has style 3, which the ordinary rows do not use.
    dispatch(list_object(0x5A00, 9, 1, 0, 0x8000, 2));
    EXPECT_EQ(rows, (std::vector<RowBackground>{{0x5A00, 0, 3}}));
    EXPECT_EQ(row_fields, (std::vector<std::array<uint32_t, 4>>{{0x5A, 4, 0, 0}, {0x5A, 4, 0, 1}}));
    EXPECT_EQ(frames(), 0u);
    EXPECT_TRUE(gauges.empty());
    // Form 0x5B: entries s + r with pass flags k | 0x30; no frame without entries.
    reset();
    // This form passes the entry on without adding one: first 5 gives 5 for row 0 and 6 for row 1.
    // Rows are 13 apart, and row 1 comes first because the cursor is on row 0.
    dispatch(list_object(0x5B00, 2, 0, 0, 0, 5));
    EXPECT_EQ(row_fields, (std::vector<std::array<uint32_t, 4>>{{0x5B, 6, 13, 0x30}, {0x5B, 6, 13, 0x31}, {0x5B, 5, 0, 0x30}, {0x5B, 5, 0, 0x31}}));
    EXPECT_EQ(frames(), 1u);
    reset();
    // An empty list still draws one background, at offset 0 with the style of a selected row.
    dispatch(list_object(0x5B00, 0, 0, 0, 0, 5));
    EXPECT_EQ(rows, (std::vector<RowBackground>{{0x5B00, 0, 0}}));
    EXPECT_EQ(frames(), 0u);
}

TEST_F(PrematchScrollingLists, PassSetUpAndItsTails) {
    namespace frame = game_code::ovl_c_frames::list_pass;
    const uint32_t o = list_object(0x5A00, 0, 0, 0);
    // The shaded modes below are expected with alpha 0x33, a third of this 0x99, while the image
    // modes keep 0x99 whole. A value that divides evenly keeps rounding out of the comparison.
    w8(o + pm::object::kAlpha, 0x99);
    struct Case {
        uint32_t mode;
        std::vector<DlCommand> expected;
    };
    std::vector<DlCommand> image_pass = {kPipeSync, prim(0x99), kCombineTexture};
    for (const auto& b : fixed_block()) image_pass.push_back(b);
    // Modes 1 and 3 prepare for images and end with the fixed block. Modes 2 and 4 each have a
    // colour of their own, and 0 and 6 share black, so a mode without a colour falls back to that.
    const Case cases[] = {
        {1, image_pass},
        {3, image_pass},
        {2, {kPipeSync, prim(0x80008033), kCombineShade}},
        {4, {kPipeSync, prim(0x00808033), kCombineShade}},
        {0, {kPipeSync, prim(0x33), kCombineShade}},
        {6, {kPipeSync, prim(0x33), kCombineShade}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        reset();
        call_low(func_8013CF54, {kCell, o, c.mode});
        EXPECT_EQ(list(), c.expected);
        // The routine has to give back the stack pointer and return address it was called with,
        // whichever branch the mode took.
        EXPECT_EQ(U32(ctx.r29), kLowStack);
        EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    }
    // Each tail on the frame as the routine leaves it.
    struct Tail {
        TranslatedFunc* func;
        std::vector<DlCommand> expected;
    };
    // The tails are entries further and further down the same routine. Mode 2 ends in a colour and
    // a combine command: the first tail still writes both, the second only the combine and the
    // third neither, and all three then restore the registers.
    const Tail tails[] = {
        {func_8013D054, {prim(0x80008033), kCombineShade}},
        {func_8013D088, {kCombineShade}},
        {func_8013D0AC, {}},
    };
    for (const auto& t : tails) {
        reset();
        reset_context();
        ctx.r29 = guest(kLowStack);
        // A tail starts in the middle of the routine, so nothing has built its stack frame. The
        // saved s0, the return address and the list position must be in place first, since the
        // tail reads them back on its way out.
        const uint32_t at = push_frame(frame::kSize);
        frame_word(frame::kS0, 0x1234);
        frame_word(frame::kRa, 0x80119900);
        frame_word(frame::kCell, w32(kCell));
        reg(16, kCell);
        // The first tail takes its colour from this register; the value returns in the expected
        // prim command.
        reg(2, 0x80008033);
        EXPECT_TRUE(run(t.func));
        EXPECT_EQ(list(), t.expected);
        // Leaving must drop the whole frame and reload s0 and ra from it, so both are given values
        // that differ from those in the registers before the call.
        EXPECT_EQ(U32(ctx.r29), at + frame::kSize);
        EXPECT_EQ(reg(16), 0x1234u);
        EXPECT_EQ(U32(ctx.r31), 0x80119900u);
    }
}

TEST_F(PrematchScrollingLists, RowBackgroundsByForm) {
    // The layout values are all different, which shows in the expected boxes where each edge comes
    // from. Form 0x5A00 runs from +0x00 (1) to +0x58 (90), form 0x5B00 from +0x28 (2) to the same
    // right edge, and forms 0x5800 and 0x5900 use +0x60 to +0x68 and +0x70 to +0x78.
    const uint32_t o = object(0x5A00, {{0x00, 1}, {0x28, 2}, {0x58, 90}, {0x5A, 14}, {0x60, 3}, {0x68, 93},
                                       {0x6A, 15}, {0x70, 4}, {0x78, 94}, {0x7A, 16}});
    w8(o + pm::object::kAlpha, 0x40);
    w8(o + pm::object::kGrey, 0x11);
    w16(o + pm::object::kDirection, 3);
    struct Case {
        uint32_t form, style;
        Rect box;
        uint32_t panel, colour;
        bool moved;
    };
    // With dy 10 the tops are 10 - 6 = 4. The bottom is the layout's height plus dy, for example
    // 15 + 10 = 25 for form 0x5800, but form 0x5A00 reaches 12 further: 14 + 10 + 12 = 36. Styles
    // 0 and 4 are moved with the object's direction and styles 0, 1 and 4 take its grey, 0x11
    // three times before alpha 0x40; styles 2 and 6 use a fixed 0x80.
    const Case cases[] = {
        {0x5800, 0, {3, 93, 4, 25}, 57, 0x11111140, true},
        {0x5800, 6, {3, 93, 4, 25}, 53, 0x80808040, false},
        {0x5900, 1, {4, 94, 4, 26}, 57, 0x11111140, false},
        {0x5A00, 4, {1, 90, 4, 36}, 56, 0x11111140, true},
        {0x5B00, 2, {2, 90, 4, 24}, 55, 0x80808040, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.form << " " << c.style);
        reset();
        call_low(func_8013CBA0, {kCell, o, c.form, 10}, {c.style});
        EXPECT_EQ(wholes, (std::vector<Whole>{whole_at(c.panel, c.moved ? moved(c.box, 3) : c.box)}));
        EXPECT_EQ(list(), (std::vector<DlCommand>{kPipeSync, {0xE3001001, 0x8000}, kCombineTexture, prim(c.colour), whole(c.panel)}));
    }
    // A form the routine does not know must leave the list position in the cell alone, which means
    // that no command was written.
    reset();
    const uint32_t before = w32(kCell);
    call_low(func_8013CBA0, {kCell, o, 0x5C00, 10}, {0});
    EXPECT_EQ(w32(kCell), before);
}

// ---- fields of the rows ---------------------------------------------------------------------------

class PrematchRowFields : public PrematchDrawn {
protected:
    // An array of eight-byte places, with x in the first halfword and y in the second. Heights
    // that differ by one show which place a box edge was taken from.
    static constexpr uint32_t kPlaces = 0x80350000;
    void SetUp() override {
        PrematchDrawn::SetUp();
        // Places: x 10, 50, 90, 130; heights 20, 21, 22, 23.
        for (uint32_t i = 0; i < 4; ++i) {
            w16(kPlaces + 8 * i, uint16_t(10 + 40 * i));
            w16(kPlaces + 8 * i + 2, uint16_t(20 + i));
        }
    }
    // Argument order of the field routine: the place index k and the key travel in registers, and
    // the capacity m, the row offset and the pass flags on the stack.
    void field(uint32_t k, uint32_t key, int32_t m, int32_t dy, uint32_t flags) {
        call_low(func_8013C35C, {kCell, kPlaces, k, key}, {uint32_t(m), uint32_t(dy), flags});
    }
};

TEST_F(PrematchRowFields, BarPassShadesAndImagePassFits) {
    // Flag bit 0 is clear, so this is the bar pass, and it draws even with key 0. The bar runs
    // from the x of place 0 to that of place 2, 10 to 90, and from 5 - 6 = -1 to 22 + 5 = 27.
    // Opposite corners share a shade.
    field(2, 0, 0, 5, 0x30);
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0)), slot_quad(0)}));
    EXPECT_EQ(vertices(), (std::vector<Vertex>{shaded(10, -1, 0x40404080), shaded(90, -1, 0xBFBFBF80),
                                               shaded(10, 27, 0xBFBFBF80), shaded(90, 27, 0x40404080)}));
    // A key of 0 in the image pass keeps nothing.
    clear();
    const uint32_t before = w32(kCell);
    field(1, 0, 8, 0, 0x31);
    EXPECT_EQ(w32(kCell), before);
    EXPECT_TRUE(calls_to(0x800F0C80).empty());

    // The field is asked for key 0x40000007 and must find the image registered as 0xC0000007; the
    // two differ in bit 31 alone. The image is 20 wide, the number the capacities below are
    // measured against.
    const uint32_t image = descriptor(0xC0000007, 64, 12, 20);
    struct Case {
        const char* name;
        int32_t m;
        uint32_t flags;
        Rect box;
        int32_t min;
    };
    // Without centring the width handed on is the larger of capacity and image: 24 for 24, 20 for
    // 8. Flag bit 1 centres instead. Capacity 40 then puts the 20 texels around the middle (10 +
    // 50) / 2 = 30, from 20 to 40, while a capacity of 16 or 0 keeps the full box and is passed on
    // as it is. Bit 15 takes 2 off each side and 1 off top and bottom.
    const Case cases[] = {
        {"at least the capacity", 24, 0x31, {10, 50, -6, 21}, 24},
        {"at least the image", 8, 0x31, {10, 50, -6, 21}, 20},
        {"inset", 8, 0x8031, {12, 48, -5, 20}, 20},
        {"centred, no capacity", 0, 0x33, {10, 50, -6, 21}, 0},
        {"centred, narrower capacity", 16, 0x33, {10, 50, -6, 21}, 16},
        {"centred, wider capacity", 40, 0x33, {20, 40, -6, 21}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        field(1, 0x40000007, c.m, 0, c.flags);
        EXPECT_EQ(textures, (std::vector<Handed>{handed(image, c.box, c.min)}));
        // Only the bits in 0xF734 may reach the lookup. The pass and centring bits are dropped:
        // 0x31 and 0x33 both arrive as 0x30, and 0x8031 as 0x8030.
        EXPECT_EQ(calls_to(0x800F0C80).back().a1, c.flags & 0xF734);
    }
}

TEST_F(PrematchRowFields, LevelBandsAndMarks) {
    std::vector<std::pair<uint32_t, uint32_t>> fields; // (place, key)
    spy(0x8013C35C, 3, [&fields](const Spied& s, zarnet_context*) { fields.push_back({s.a[1], s.a[3]}); });
    constexpr uint32_t kRecord = 0x80360000;
    fake(0x800FFCD0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kRecord); });
    fake(0x800FF8BC, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80370000 + U32(c->r5)); });
    // Entry 4, the one drawn below, has 0x55 in one table and 17 in the other. They return in the
    // expected keys as 0x80370000 + 0x55 and 0x40000000 + 17.
    w32(0x801192B4, 0x80380000);
    w32(0x80119098, 0x80380100);
    w16(0x80380000 + 2 * 4, 0x55);
    w16(0x80380100 + 2 * 4, 17);
    for (uint32_t i = 0; i < 6; ++i) w32(0x8016E1A4 + 4 * i, 0x80390000 + i);
    const uint32_t o = object(0x5B00);
    const uint32_t l = layout_of(o);
    struct Case {
        int8_t level;
        uint32_t band;
    };
    // Values on both sides of the band edges: 36 and up is band 0, 35 to 26 band 1, 25 to 16 band
    // 2, and 5 and below band 4. The level is a signed byte, so -1 also lands in band 4, but
    // exactly 0 has band 5 to itself.
    const Case cases[] = {{36, 0}, {35, 1}, {26, 1}, {25, 2}, {16, 2}, {6, 3}, {5, 4}, {1, 4}, {-1, 4}, {0, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.level));
        fields.clear();
        w8(kRecord, uint8_t(c.level));
        call_low(func_8013C984, {kCell, o, 4, 9}, {0x31});
        ASSERT_EQ(fields.size(), 6u);
        // The level text is the fourth of the six fields drawn, so the order of the calls matters
        // here.
        EXPECT_EQ(fields[3], (std::pair<uint32_t, uint32_t>{l + 0x38, 0x80390000 + c.band}));
    }
    struct Mark {
        uint32_t bits, text;
        uint8_t one, two;
    };
    // The level byte is still 0 from the last case above, which is why band 5, key 0x80390005,
    // stands in all three expectations. A mark that is not set is passed as key 0, and the image
    // pass draws nothing for that key.
    for (const auto& m : {Mark{0x280, 0x8016E180, 1, 0}, Mark{0x200, 0x8016E184, 0, 1}, Mark{0x0, 0x8016E188, 0, 0}}) {
        fields.clear();
        w32(kRecord + 4, m.bits);
        w8(kRecord + 1, m.one);
        w8(kRecord + 2, m.two);
        call_low(func_8013C984, {kCell, o, 4, 9}, {0x31});
        EXPECT_EQ(fields, (std::vector<std::pair<uint32_t, uint32_t>>{
                              {l + 0x28, 0x40000000 + 17},
                              {l + 0x30, 0x80370055},
                              {l + 0x50, m.text},
                              {l + 0x38, 0x80390005},
                              {l + 0x40, m.two ? 0x8016E174u : 0u},
                              {l + 0x48, m.one ? 0x8016E174u : 0u}}));
    }
}

// ---- colour reels --------------------------------------------------------------------------------

struct Swatch {
    int32_t dx, dy;
    uint32_t colour;
    bool operator==(const Swatch&) const = default;
};
void PrintTo(const Swatch& s, std::ostream* os) { *os << "(" << s.dx << ", " << s.dy << ") " << std::hex << s.colour; }

class PrematchReels : public PrematchDrawn {
protected:
    std::vector<Swatch> swatches;
    void SetUp() override {
        PrematchDrawn::SetUp();
        // A swatch is noted by its offsets and colour alone; the corner pointers in a1 and a2 are
        // left out.
        spy(0x8013AAC4, 2, [this](const Spied& s, zarnet_context*) {
            swatches.push_back({int32_t(s.a[3]), s.stack[0], uint32_t(s.stack[1])});
        });
        // Palette colours start at 0x100 and the slots' default colours at 0x700, so a recorded
        // colour tells both its source and its index.
        for (uint32_t i = 0; i < 12; ++i) w16(0x8016E320 + 2 * i, uint16_t(0x100 + i));
        for (uint32_t i = 0; i < 6; ++i) w16(0x8011912C + 2 * i, uint16_t(0x700 + i));
        // Placement factors: unit steps.
        for (uint32_t a = 0x80175210; a <= 0x80175250; a += 8) f64(a, 1.0);
        // Comes after the loop because the loop has just set this factor to 1.0 as well.
        f64(0x80175220, 0.0);
    }
    uint32_t reels(uint16_t flags, int16_t phase, std::initializer_list<uint8_t> values) {
        const uint32_t o = object(0x5400, {{0x00, 1}, {0x02, 2}, {0x08, 9}, {0x0A, 10}});
        w16(o + pm::object::kValue, flags);
        w16(o + pm::object::kPhase, uint16_t(phase));
        w8(o + pm::object::kRow, 0xFF);
        uint32_t i = 0;
        // The chosen palette index of slot i is one byte at 0x74 + i.
        for (const uint8_t v : values) w8(o + 0x74 + i++, v);
        return o;
    }
};

TEST_F(PrematchReels, LevelZeroShowsTheFirstPanelAndTheCurrentColours) {
    dispatch(reels(0x0205, 0, {1, 2}));
    EXPECT_EQ(wholes.size(), 1u);
    EXPECT_TRUE(textures.empty());
    // Current swatches only, without frames: (c * 0 + 8k - 16) at level 0.
    EXPECT_EQ(swatches, (std::vector<Swatch>{{-16, 0, 0x101}, {-8, 0, 0x102}}));
    EXPECT_EQ(vertices_taken(), 0u);
}

TEST_F(PrematchReels, ReelEdgesDefaultColourAndAnIndexPastThePalette) {
    // 0xFFFF marks a palette entry without a colour of its own. Slot 0 then shows 0x700 at this
    // index and slot 1 shows 0x701.
    w16(0x8016E320 + 2 * 2, 0xFFFF); // entry 2: the slot's default colour
    dispatch(reels(0x0003, 0, {1, 13}));
    // Slot 0 (c = 1): the reel from the farthest swatches in, only those
    // inside the palette; slot 1's index 13 is past the palette: its reel
    // is all on one side and it has no current swatch nor frame.
    std::vector<Swatch> expected;
    const int32_t f = 127;
    for (const uint32_t slot : {0u, 1u}) {
        const int32_t c = slot == 0 ? 1 : 13;
        // Slot 0 starts at -16 + 2 * 127 = 238 and slot 1 at -8 + 127 = 119; palette index i adds
        // 127 * i.
        const int32_t base = (8 * int32_t(slot) - 16) - (int32_t(slot) - 2) * f;
        // Even n lie above the chosen index and odd n below it, nearer as n falls. For index 1 the
        // first one inside the palette is n = 20, entry 11, and the last is n = 2, entry 2. For
        // index 13 only odd n from 23 to 5 fit, entries 2 to 11. The loop stops at 2 because n = 1
        // would be the chosen index itself.
        for (int32_t n = 24; n >= 2; --n) {
            const int32_t i = (n & 1) == 0 ? c + n / 2 : c - n / 2;
            if (i < 0 || i >= 12) continue;
            const uint32_t colour = i == 2 ? 0x700 + slot : 0x100 + uint32_t(i);
            expected.push_back({i * f + base, int32_t(slot) * f, colour});
        }
    }
    // Current swatches follow after the reels of both slots, so that they lie on top. This one is
    // at 127 + 238 = 365.
    expected.push_back({1 * f + (-16) - (-2) * f, 0, 0x101});
    EXPECT_EQ(swatches, expected);
    // One white frame, for slot 0.
    EXPECT_EQ(vertices_taken(), 4u);
    EXPECT_EQ(vertex(0), shaded(int16_t(1 * f - 16 + 2 * f + 1 - 1), 1, 0xFFFFFFFF));
    EXPECT_EQ(wholes.size(), 2u);
}

TEST_F(PrematchReels, SwatchShading) {
    // Two words for x and two for y. The routine moves them in place, so the caller's values
    // change: x 10 becomes 10 + 5 = 15 and y 40 becomes 40 + 7 = 47.
    w32(0x80300000, 10), w32(0x80300004, 20), w32(0x80300008, 30), w32(0x8030000C, 40);
    call_low(func_8013AAC4, {kCell, 0x80300000, 0x80300008, 5}, {7, 0x7C1F});
    EXPECT_EQ(w32(0x80300000), 15u);
    EXPECT_EQ(w32(0x8030000C), 47u);
    // 0x7C1F: red 0xF8, green 0, blue 0xF8.
    EXPECT_EQ(vertices(), (std::vector<Vertex>{shaded(15, 37, 0x7C007CFF), shaded(25, 37, 0xF800F8FF),
                                               shaded(15, 47, 0xF800F8FF), shaded(25, 47, 0xFB7FFBFF)}));
    EXPECT_EQ(list(), (std::vector<DlCommand>{vtx(4, 0, vertex_at(0)), slot_quad(0)}));
}

// ---- entry selectors -----------------------------------------------------------------------------

class PrematchSelectors : public PrematchDrawn {
protected:
    static constexpr uint32_t kEntries = 0x803A0000;
    std::vector<uint32_t> shown; // entry addresses
    void SetUp() override {
        PrematchDrawn::SetUp();
        spy(0x8013B5B4, 0, [this](const Spied& s, zarnet_context*) { shown.push_back(s.a[2]); });
        spy(0x8013B74C, 0);
        spy(0x8012DE64, 2);
        // Variant 1: caption 0xF400, base 2, choice mode 2; table 2: three entries.
        w16(0x8016F6F4 + 10, 0xF400);
        w16(0x8016F6F4 + 12, 2);
        w8(0x8016F6F4 + 14, 2);
        w32(0x8016F5AC + 16, kEntries);
        w16(0x8016F5AC + 20, 0xF401);
        w16(0x8016F5AC + 22, 3);
        for (uint32_t i = 0; i < 3; ++i) w16(kEntries + 6 * i, uint16_t(10 * (i + 1)));
    }
};

TEST_F(PrematchSelectors, WantedCodeAndTheArrowsConditions) {
    uint32_t choices = 0;
    fake(0x800FD680, [&choices](uint8_t*, zarnet_context* c) { c->r2 = guest(choices); });
    // Code 20 finds the second entry. Code 25 is in no entry and falls back to the first, the same
    // result as the exact match for 10.
    for (const auto& [wanted, entry] : {std::pair{20u, kEntries + 6}, std::pair{25u, kEntries}, std::pair{10u, kEntries}}) {
        shown.clear();
        const uint32_t o = object(0x5501);
        w16(o + pm::object::kValue, uint16_t(wanted));
        dispatch(o);
        EXPECT_EQ(shown, (std::vector<uint32_t>{entry}));
    }
    struct Case {
        bool bit15;
        int8_t mode;
        uint32_t choices;
        bool arrows;
    };
    // The first case meets the three conditions and each of the others breaks one: no bit 15,
    // another mode, or a single choice. The wanted code stays 0x14 = 20 throughout, because bit 15
    // is not part of it.
    const Case cases[] = {{true, 2, 2, true}, {false, 2, 2, false}, {true, 1, 2, false}, {true, 2, 1, false}};
    for (const auto& c : cases) {
        clear();
        spied.clear();
        w8(0x8016F6F4 + 14, uint8_t(c.mode));
        choices = c.choices;
        const uint32_t o = object(0x5501);
        w16(o + pm::object::kValue, c.bit15 ? 0x8014 : 0x0014);
        dispatch(o);
        EXPECT_EQ(spied_calls(0x8013B74C).size(), c.arrows ? 1u : 0u);
    }
}

TEST_F(PrematchSelectors, ColumnRowsAndGauge) {
    // The column gets its codes from this byte table, which repeats 10, 20, 30, so entry 3 has the
    // code of entry 0 again.
    for (uint32_t i = 0; i < 16; ++i) w8(0x80118EC8 + i, uint8_t(10 * (i % 3 + 1)));
    struct Case {
        int16_t count;
        size_t rows;
        bool gauge;
    };
    for (const auto& c : {Case{0, 0, false}, Case{8, 8, false}, Case{9, 8, true}}) {
        SCOPED_TRACE(c.count);
        clear();
        spied.clear();
        shown.clear();
        const uint32_t o = object(0x5701);
        w16(o + pm::object::kCount1, uint16_t(c.count));
        w16(o + pm::object::kCount0, 1);
        w8(o + pm::object::kRow, 2);
        dispatch(o);
        EXPECT_EQ(shown.size(), c.rows);
        ASSERT_EQ(spied_calls(0x8012DE64).size(), c.gauge ? 1u : 0u);
        if (c.gauge) {
            // The gauge is told the first entry, the size of the window and the number of entries.
            EXPECT_EQ(spied_calls(0x8012DE64)[0].a[1], 1u);
            EXPECT_EQ(spied_calls(0x8012DE64)[0].a[2], 8u);
            EXPECT_EQ(spied_calls(0x8012DE64)[0].a[3], 9u);
        }
        if (c.rows == 8) {
            // Outermost first, cursor (row 2, code of entry 3 = 10) last.
            EXPECT_EQ(shown.back(), kEntries);
            EXPECT_EQ(shown.front(), kEntries + 6 * ((1 + 7) % 3)); // row 7
        }
    }
}

TEST_F(PrematchSelectors, EntryLabelAndName) {
    const uint32_t label = text("A7"), name = text("name");
    fake(0x80126F34, [label](uint8_t*, zarnet_context* c) { c->r2 = guest(label); });
    fake(0x800FDBB4, [name](uint8_t*, zarnet_context* c) { c->r2 = guest(name); });
    const uint32_t label_image = drawn(label, 16), name_image = drawn(name, 100);
    // The row offset is 3, so the heights 5 and 17 give a box from 8 to 20. The label is centred
    // on (30 + 70) / 2 = 50, and the name runs from 70 to 200.
    const uint32_t o = object(0x5700, {{0x02, 5}, {0x0A, 17}, {0x18, 200}, {0x20, 70}, {0x28, 30}});
    w16(kEntries + 2, 0x0107);
    w16(kEntries + 4, 9);
    call_low(func_8013B5B4, {kCell, o, kEntries, 3});
    // The label box runs from +0x28 to +0x20; 16 of 32 texels centred.
    EXPECT_EQ(textures, (std::vector<Handed>{handed(label_image, {40, 60, 8, 20}, 16), handed(name_image, {70, 200, 8, 20}, 144)}));
    EXPECT_EQ(calls_to(0x80126F34)[0].a0, 0x107u);
    EXPECT_EQ(calls_to(0x800FDBB4)[0].a0, 9u);
}

// ---- slot boards ----------------------------------------------------------------------------------

class PrematchBoards : public PrematchDrawn {
protected:
    static constexpr uint32_t kA = 44, kB = 45;
    std::vector<uint32_t> labels; // 80126A90 calls (code << 16 | value)
    void SetUp() override {
        PrematchDrawn::SetUp();
        w16(0x8016A5C4, kA);
        w16(0x8016A5C6, kB);
        image(kA, 128, 32);
        image(kB, 128, 32);
        // A pair of bytes for each icon. The first is cut to eight bits, so it starts again at 0
        // from icon 16.
        for (uint32_t i = 0; i < 24; ++i) {
            w8(0x8016F7F8 + 2 * i, uint8_t(16 * i));
            w8(0x8016F7F9 + 2 * i, uint8_t(8 + i));
        }
        // Even slots hold -1 and are empty, odd ones are occupied. Two neighbouring slots are thus
        // enough to see both kinds.
        for (uint32_t k = 0; k < 10; ++k) w16(0x800A4180 + 12 * k + 4, uint16_t(k % 2 == 0 ? -1 : 0x200 + k));
        fake(0x8011DA54, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 1); });
        fake(0x8011DA18, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x803C0000 + U32(c->r4)); });
        fake(0x8011F164, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x0203); });
        fake(0x80126A90, [this](uint8_t*, zarnet_context* c) {
            labels.push_back(U32(c->r4) << 16 | (U32(c->r5) & 0xFFFF));
            c->r2 = guest(0x803D0000 + U32(c->r5));
        });
    }
    uint32_t board(uint8_t b, uint16_t variant) {
        const uint32_t o = object(uint16_t(0x8200 | b), {{0x00, 0}, {0x02, 0}, {0x08, 200}, {0x0A, 20}});
        w16(o + pm::object::kValue, variant);
        return o;
    }
    // Counts the quads that directly follow a pipe sync. The board's own quad follows an image
    // load instead and is not included.
    size_t icon_quads() const {
        size_t n = 0;
        const auto l = list();
        for (size_t i = 1; i < l.size(); ++i) {
            if (l[i - 1] == kPipeSync && (l[i].w0 >> 24) == 0x07) ++n;
        }
        return n;
    }
    // The first command of the fixed block is taken as the sign that the board went on to draw
    // texts.
    bool has_block() const {
        const auto l = list();
        return std::find(l.begin(), l.end(), fixed_block()[0]) != l.end();
    }
};

TEST_F(PrematchBoards, LowByteFFByVariant) {
    struct Case {
        uint16_t variant;
        uint32_t vertices;
        size_t icons;
        bool texts;
    };
    // The vertices are four for the board and four per icon: 4 + 4 * 4 = 20 for variant 1.
    const Case cases[] = {
        {0, 12, 2, false}, {1, 20, 4, false}, {3, 16, 3, false}, {5, 12, 2, false}, // raw 0xFF: every icon, no text
        {4, 4, 0, true},   {6, 4, 0, true},   {7, 4, 0, true},   {8, 4, 0, true},
        {9, 4, 0, true},   {10, 4, 0, true},  // 0xFF read as 0: labels and names
    };
    w16(0x800A4170, 3);
    w8(0x8016F824 + 3, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        clear();
        dispatch(board(0xFF, c.variant));
        EXPECT_EQ(vertices_taken(), c.vertices);
        EXPECT_EQ(icon_quads(), c.icons);
        EXPECT_EQ(has_block(), c.texts);
    }
}

TEST_F(PrematchBoards, VariantTwoAndTheStripAlone) {
    dispatch(board(0x05, 2));
    // Both icons' vertices, the first icon drawn, and the group label at
    // the second pair.
    EXPECT_EQ(vertices_taken(), 12u);
    EXPECT_EQ(vertex(4).s, 768 * 3); // icon of group 2: 3
    const auto l = list();
    EXPECT_EQ(std::vector<DlCommand>(l.begin(), l.begin() + 6),
              (std::vector<DlCommand>{kCombineTexture, vtx(12, 0, vertex_at(0)), image_load(kB), slot_quad(0), kPipeSync,
                                      slot_quad(4)}));
    EXPECT_EQ(labels, (std::vector<uint32_t>{0x84u << 16 | ((5 - 3) | 0u << 8)}));
    for (const uint16_t v : {uint16_t(11), uint16_t(15)}) {
        SCOPED_TRACE(v);
        clear();
        // The low byte 0x40 leaves no trace for these variants: one quad with image A is the whole
        // list.
        dispatch(board(0x40, v));
        EXPECT_EQ(list(), (std::vector<DlCommand>{kCombineTexture, vtx(4, 0, vertex_at(0)), image_load(kA), slot_quad(0)}));
        EXPECT_EQ(vertices_taken(), 4u);
    }
}

TEST_F(PrematchBoards, EmptySlotsGetIconsAndLabelsOccupiedOnesNames) {
    // Variant 9 (q = 7, image A), b = 1: slot 0 empty with its label, slot 1 occupied with its name.
    descriptor(0x803D0000, 64, 12, 20);
    descriptor(0x803C0001, 64, 12, 90);
    dispatch(board(0x01, 9));
    EXPECT_EQ(labels, (std::vector<uint32_t>{7u << 16 | 0}));
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].slot, 4);
    EXPECT_EQ(textures[0].min, 20);
    EXPECT_EQ(textures[1].min, 80);
    EXPECT_EQ(calls_to(0x800F0C80).back().a1, 0x20u);
}

TEST_F(PrematchBoards, AHugeSlotCountStaysInsideTheVertexArea) {
    // Variant 4 takes its slot count from the scene logic's words: 2,000
    // slots would need 8,004 vertices of the frame's 1,280.
    w16(0x800A4170, 2000);
    w16(0x800A4172, 2000);
    dispatch(board(0x80, 4));
    EXPECT_LE(vertices_taken(), 1280u);
    // The lower limit matters too, as a routine that gave up and drew nothing would meet the upper
    // one. Together with the last check it means that the area was filled until no further quad of
    // four vertices had room.
    EXPECT_GE(vertices_taken(), 1276u);
    EXPECT_FALSE(game_code::prematch::frame_room(rdram, w32(kCell), 0, 4));
}

TEST_F(PrematchBoards, FixedArrangementsAndCaptions) {
    const auto arrangement = [&](uint8_t b, std::array<int8_t, 4> icons) {
        w8(0x8016F899 + 6 * b, b);
        for (uint32_t i = 0; i < 4; ++i) w8(0x8016F82C + 4 * b + i, uint8_t(icons[i]));
    };
    // A -1 ends the icons, so the first two arrangements have 2 and 3. A -2 does not: it is drawn
    // as an icon with the negative texture position 768 * -2. Arrangements that begin with 5 or 7
    // show a caption and no icons.
    arrangement(1, {1, 2, -1, 0});
    arrangement(2, {1, 2, 3, -1});
    arrangement(3, {1, 2, 3, 4});
    arrangement(4, {-2, 2, 3, 4});
    arrangement(5, {5, 0, 0, 0});
    arrangement(6, {7, 0, 0, 0});
    const uint32_t first = descriptor(0xF0DC, 64, 12, 20), other = descriptor(0xF0E8, 64, 12, 20);
    struct Case {
        uint8_t b;
        uint32_t icons;
        uint32_t caption;
    };
    for (const auto& c : {Case{1, 2, 0}, Case{2, 3, 0}, Case{3, 4, 0}, Case{4, 4, 0}, Case{5, 0, first}, Case{6, 0, other}}) {
        SCOPED_TRACE(int(c.b));
        clear();
        const uint32_t o = object(uint16_t(0x0700 | c.b), {{0x1C, 40}});
        w8(o + pm::object::kAlpha, 0x80);
        dispatch(o);
        EXPECT_EQ(vertices_taken(), 4 + 4 * c.icons);
        if (c.caption != 0) {
            ASSERT_EQ(textures.size(), 1u);
            EXPECT_EQ(textures[0].image, c.caption);
            EXPECT_EQ(list()[2], image_load(kB));
        } else {
            EXPECT_EQ(list()[1], vtx(4 + 4 * c.icons, 0, vertex_at(0)));
            EXPECT_EQ(vertex(4).s, 768 * (c.b == 4 ? -2 : 1));
            const auto l = list();
            // The board has vertices 0 to 3 and icon k starts at 4 * k counted from one, so the
            // last quad starts at four times the number of icons.
            EXPECT_EQ(l.back(), slot_quad(4 * c.icons));
        }
    }
}

} // namespace
