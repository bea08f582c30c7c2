// The field editor's lookups, date and number pickers, set-up and
// character entry, with the real string routines, trampolines and row
// lookup; formatting, character tables and the scene logic are fakes.
#include "prematch_field_editor_fixture.hpp"

GAME_DECL(8015BE18);
GAME_DECL(8015BF78);
GAME_DECL(8015BF90);
GAME_DECL(8015BFC0);
GAME_DECL(8015C65C);
GAME_DECL(8015C89C);
GAME_DECL(8015CAEC);
GAME_DECL(8015C0B4);
GAME_DECL(8015CC98);
GAME_DECL(8015C5D4);
GAME_DECL(80160C94);

namespace {

using namespace prematch_field_editor_test;

using FieldLookups = FieldEditorTest;
using DatePicker = FieldEditorTest;
using FieldSetUp = FieldEditorTest;
using CharacterEntry = FieldEditorTest;

// Which address a field id takes its text from, with 0 for an id without one. The address has to
// come back in both v0 and v1. The state words set first hold small differing indices, so a wrong
// index shows in the address.
TEST_F(FieldLookups, TextSources) {
    w32(0x8017789C, 0x80330000);
    w16(0x80330000 + 136 * 3 + 0x74, 3);
    w16(0x80330000 + 136 * 3 + 0x76, 1);
    w32(0x80119398 + 4 * 7, 0x80331111);
    w32(0x800A4180, 0x800A4510);
    w16(0x801768B4, 5);
    // Returns its argument added to a base, so the expected 0x80332005 proves that the 5 stored at
    // 0x801768B4 was passed on.
    fake(0x800F6ADC, [](uint8_t*, zarnet_context* c) { c->r2 = S32(0x80332000 + U32(c->r4)); });
    // The byte is read as signed: 0xFF is -1, which puts the text of 0x510D one 34-byte entry
    // before 0x80176400.
    w8(0x800A4AB4, 0xFF);
    // Index 2 with entries of 58 bytes gives the 116 expected for 0x5112.
    w8(0x800A1B90, 2);
    w32(0x801764DC, 3);
    struct Case {
        uint32_t id;
        int32_t item;
        uint32_t address;
    };
    const Case cases[] = {
        {0x5101, 0, 0},
        {0x5102, 0, 0x80118E18},
        {0x5114, 0, 0x80118E18},
        {0x5115, 0, 0x80118E3A},
        {0x5104, 0, 0},
        {0x5111, 0, 0},
        {0x510A, 0, 0x80331111},
        {0x510B, 0, 0x800A4532},
        {0x510C, 0, 0x80332005},
        {0x510D, 0, 0x80176400 - 34},
        {0x5112, 0, 0x800B5D20 + 116},
        {0x5113, 2, kBase - 440 + 296},
        {0x5113, -1, 0}, // no item, no text
        {0x5113, 31, 0},
        {0x5116, 0, 0x800A3410},
        {0x5117, 0, 0x800A342A + 72},
        {0x5118, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " item " << std::dec << c.item);
        // The selection matters to 0x5113, whose text lies at +120 of the item's record. For item
        // 2 that is kTable + 2 * 148 + 120, the same as kBase - 440 + 296; items -1 and 31 are out
        // of range and give 0.
        w32(kSelection, uint32_t(c.item));
        arg(0, c.id);
        run_checked(func_8015BE18);
        EXPECT_EQ(v0(), c.address);
        EXPECT_EQ(v1(), c.address);
    }
}

TEST_F(FieldLookups, DescriptorsAndGridSizes) {
    // Four different bytes make a read from a neighbouring position visible. No terminator is
    // written, since it would land in the next descriptor.
    bytes(kDescriptors + 4 * 0x13, {7, 12, 0x81, 9}, false);
    EXPECT_EQ(call(func_8015BF78, {0x5113}), 12);
    // The lookup also leaves the scaled index in a0, 4 * 0x13 = 0x4C, and the test holds it to
    // that.
    EXPECT_EQ(reg(4), 4u * 0x13);
    // 0x81 has its top bit set, so this also shows that the flags come back zero-extended and not
    // as a negative number.
    EXPECT_EQ(call(func_8015BF90, {0x5113}), 0x81);

    struct Case {
        uint16_t kind;
        int16_t days;
        int32_t columns, rows;
    };
    // Rows of the day grid 0x7C45 follow from the day count in weeks of seven, rounded up: 29 days
    // need 5 rows, 28 need 4. The other kinds here have fixed sizes, tried with a day count of 0.
    const Case cases[] = {{0x7CC3, 0, 15, 269}, {0x7C40, 0, 5, 20}, {0x7C44, 0, 6, 2}, {0x7C45, 29, 7, 5},
                          {0x7C45, 28, 7, 4},   {0x7C48, 0, 6, 6},  {0x7C49, 0, 3, 5},  {0x7C01, 0, 15, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.days);
        w16(grid() + 0x60, c.kind);
        w16(grid() + 0x74, uint16_t(c.days));
        // The row count is the return value and is also stored next to the column count, where the
        // step's scrolling and wrapping read them.
        EXPECT_EQ(call(func_8015BFC0, {grid()}), c.rows);
        EXPECT_EQ(s32(kColumns), c.columns);
        EXPECT_EQ(s32(kRows), c.rows);
    }
}

// Preparing a part: grid kind, day count, cursor and scroll.
TEST_F(DatePicker, PreparingAPart) {
    // One picker part (0 year, 1 month, 2 day) with the stored date, followed by the grid, cursor
    // and scroll that preparing it should produce.
    struct Case {
        const char* name;
        int32_t part, year, month, day;
        uint16_t kind;
        int16_t days;
        int32_t column, row, scroll;
    };
    // Cells count from 0. Year 1990 is cell 40 of a five-column grid from 1950, so row 8, scrolled
    // to the top. 2049 is cell 99, row 19, column 4; six of the 20 rows show, so the scroll stops
    // at 14 and the cursor sits on row 5. Month 12 is cell 11 of six columns, row 1, column 5. Day
    // 29 is cell 28 of seven, row 4, column 0.
    const Case cases[] = {
        {"year 1990 scrolls to row 8", 0, 1990, 1, 1, 0x7C40, 0, 0, 0, 8},
        {"year 2049 at the last row", 0, 2049, 1, 1, 0x7C40, 0, 4, 5, 14},
        {"month 12", 1, 2000, 12, 1, 0x7C44, 0, 5, 1, 0},
        {"February 2000", 2, 2000, 2, 29, 0x7C45, 29, 0, 4, 0},
        {"February 1900", 2, 1900, 2, 1, 0x7C45, 28, 0, 0, 0},
        {"February 2024", 2, 2024, 2, 10, 0x7C45, 29, 2, 1, 0},
        {"month 0 counts 31", 2, 1950, 0, 31, 0x7C45, 31, 2, 4, 0},
        {"April from the table", 2, 2001, 4, 15, 0x7C45, 30, 0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kPart, uint32_t(c.part));
        w32(kYear, uint32_t(c.year));
        w32(kMonth, uint32_t(c.month));
        w32(kDay, uint32_t(c.day));
        // A scroll of 3 is planted beforehand: the year and month parts must replace it, while the
        // day part leaves it as it is.
        w16(grid() + 0x62, 3);
        cursor(1, 1);
        // Registers 16 to 18 belong to the caller under the MIPS calling convention, so they get
        // marks that must survive the call.
        for (int i = 16; i < 19; ++i) reg(i, 0x700u + uint32_t(i));
        run_checked(func_8015C65C);
        for (int i = 16; i < 19; ++i) EXPECT_EQ(reg(i), 0x700u + uint32_t(i));
        EXPECT_EQ(w16(grid() + 0x60), c.kind);
        if (c.kind == 0x7C45) EXPECT_EQ(int16_t(w16(grid() + 0x74)), c.days);
        EXPECT_EQ(s32(kColumn), c.column);
        EXPECT_EQ(s32(kRow), c.row);
        EXPECT_EQ(int16_t(w16(grid() + 0x62)), c.part == 2 ? 3 : c.scroll);
    }
    // On the side menu the cursor stays.
    w32(kPart, 0);
    w32(kYear, 1990);
    cursor(15, 5);
    run_checked(func_8015C65C);
    EXPECT_EQ(s32(kColumn), 15);
    EXPECT_EQ(s32(kRow), 5);
    EXPECT_EQ(v0(), 0u);
}

// A chosen cell: the value, the day held within its month, the packed
// date, the format call and the next part.
TEST_F(DatePicker, ChoosingACell) {
    // One choice: the date before, the grid's scroll and day count, the chosen cell, then the date
    // and part expected afterwards. The formatted flag tells whether the cell counts as a choice
    // at all.
    struct Case {
        const char* name;
        int32_t part, year, month, day;
        int16_t scroll, days;
        int32_t column, row;
        int32_t year_after, month_after, day_after, part_after;
        bool formatted;
    };
    // The day cell at row 4, column 2 is 4 * 7 + 2 + 1 = 31, past a 30-day month, so it is
    // ignored. A month choice cuts the stored day to the new month's length: 31 becomes 29 in
    // February 2000 and 28 in February 1999. On the year grid the scroll is added first: row 1 + 8
    // and column 2 make 9 * 5 + 2 = 47, so 1997.
    const Case cases[] = {
        {"day 31 of a 30-day month does nothing", 2, 2001, 4, 3, 0, 30, 2, 4, 2001, 4, 3, 2, false},
        {"day 30", 2, 2001, 4, 3, 0, 30, 1, 4, 2001, 4, 30, 2, true},
        {"February after day 31, leap", 1, 2000, 1, 31, 0, 31, 1, 0, 2000, 2, 29, 2, true},
        {"February after day 31", 1, 1999, 1, 31, 0, 31, 1, 0, 1999, 2, 28, 2, true},
        {"December", 1, 1999, 1, 5, 0, 31, 5, 1, 1999, 12, 5, 2, true},
        {"year on a scrolled grid", 0, 1950, 3, 5, 8, 0, 2, 1, 1997, 3, 5, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kPart, uint32_t(c.part));
        w32(kYear, uint32_t(c.year));
        w32(kMonth, uint32_t(c.month));
        w32(kDay, uint32_t(c.day));
        // A marker that a refused cell has to leave in place; an accepted one overwrites it with
        // the packed date.
        w32(kPacked, 0xEEEE);
        w16(grid() + 0x60, c.part == 2 ? 0x7C45 : c.part == 1 ? 0x7C44 : 0x7C40);
        w16(grid() + 0x62, uint16_t(c.scroll));
        w16(grid() + 0x74, uint16_t(c.days));
        cursor(c.column, c.row);
        run_checked(func_8015C89C);
        EXPECT_EQ(s32(kYear), c.year_after);
        EXPECT_EQ(s32(kMonth), c.month_after);
        EXPECT_EQ(s32(kDay), c.day_after);
        if (!c.formatted) {
            EXPECT_EQ(w32(kPacked), 0xEEEEu);
            EXPECT_TRUE(calls_to(0x800EA1B4).empty());
            continue;
        }
        // Years since 1950 sit above four bits of month and five bits of day. 30 April 2001 is 51
        // << 9 | 4 << 5 | 30 = 26270.
        const uint32_t packed = uint32_t(((c.year_after - 1950) << 9) | (c.month_after << 5) | c.day_after);
        EXPECT_EQ(w32(kPacked), packed);
        const auto formats = calls_to(0x800EA1B4);
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0].a0, kWorking);
        EXPECT_EQ(formats[0].a1, packed);
        EXPECT_EQ(formats[0].a2, 1u);
        EXPECT_EQ(s32(kPart), c.part_after);
        // The day is the last part, so after it the cursor leaves the grid for row 5 of the side
        // menu, the row that commits.
        if (c.part == 2) {
            EXPECT_EQ(s32(kColumn), 15);
            EXPECT_EQ(s32(kRow), 5);
        }
    }
}

// Numbers pack as whole * 8 + tenths. Choosing the whole part packs at once with the tenths
// already stored, then moves to part 1; choosing the tenths packs again and leaves the grid.
TEST_F(DatePicker, NumberParts) {
    // 3.5: the whole part from its cell, then the tenths.
    w32(kPart, 0);
    w32(kTenths, 50);
    // Column 3 of row 0 is whole 3, and the stored 50 counts as 5 tenths: 3 * 8 + 5 = 29. The
    // cursor then starts on the stored tenths, column 5 of row 5.
    cursor(3, 0);
    run_checked(func_8015CAEC);
    EXPECT_EQ(w32(kPacked), 29u);
    EXPECT_EQ(s32(kPart), 1);
    EXPECT_EQ(s32(kColumn), 5);
    EXPECT_EQ(s32(kRow), 5);
    // Column 2 on the tenths row replaces the 5 by 2 and keeps the whole part: 3 * 8 + 2 = 26.
    cursor(2, 5);
    run_checked(func_8015CAEC);
    EXPECT_EQ(w32(kPacked), 26u);
    EXPECT_EQ(s32(kColumn), 15);
    ASSERT_EQ(calls_to(0x800EA394).size(), 1u);
    EXPECT_EQ(calls_to(0x800EA394)[0].a1, 26u);
    // Whole 35 (row 5, column 5) packs into one byte.
    w32(kPart, 0);
    w32(kTenths, 70);
    cursor(5, 5);
    run_checked(func_8015CAEC);
    // 35 * 8 + 7 is 287, of which one byte keeps 31. The expected value is cut the same way.
    EXPECT_EQ(w32(kPacked), uint32_t(uint8_t(35 * 8 + 7)));
}

// Opening by field id: the stored text is copied to both the original and the working buffer, the
// flags pick the mode (0 text, 1 date, 2 number), and the side menu, headings, grid and first
// cursor follow from these.
TEST_F(FieldSetUp, OpeningFields) {
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t flags;
        const char* stored;
        uint32_t packed;
        uint16_t mode, grid_kind, heading_kind;
        bool heading_hidden;
        int16_t focus;
        int32_t column, row;
        bool row5_disabled;
    };
    // With text present the cursor starts on row 5. An empty text disables row 5, so the start
    // falls back to row 4; for 0x5114 row 4 is hidden too, and the start is the grid at 0,0 with
    // focus 8. Field 0x5112, with flag 0x80, keeps row 5 usable although its text is empty.
    const Case cases[] = {
        {"text", 0x5102, 0x10, "Vale", 0, 0, 0x7C00, 0x7D82, false, 5, 15, 5, false},
        {"empty text", 0x5102, 0x10, "", 0, 0, 0x7C00, 0x7D82, false, 4, 15, 4, true},
        {"empty row name", 0x5114, 0x10, "", 0, 0, 0x7C00, 0x7D94, false, 8, 0, 0, true},
        {"empty field 0x5112", 0x5112, 0x80, "", 0, 0, 0x7C00, 0, true, 5, 15, 5, false},
        {"date", 0x5115, 0x21, "", (40u << 9) | (6u << 5) | 9u, 1, 0x7C40, 0x6803, false, 5, 15, 5, false},
        {"number", 0x5116, 0x42, "", 29, 2, 0x7C48, 0x78C4, false, 5, 15, 5, false},
    };
    w32(kSelection, 4);
    w8(0x800A4AB4, 3);
    w8(0x800A1B90, 2);
    w32(0x801764D8, 6);
    w32(0x800A3410, 0); // text source of 0x5116
    // Kinds of the four upper side menu rows per mode, for example 0x621 for row 1 in mode 2.
    // Modes 1 and 2 have 0 as their fourth entry, which hides row 3.
    for (uint32_t m = 0; m < 3; ++m)
        for (uint32_t k = 0; k < 4; ++k) w16(0x801709F4 + 8 * m + 2 * k, uint16_t(k == 3 && m != 0 ? 0 : 0x600 + 16 * m + k));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.id, 12, c.flags);
        put_text(c.id == 0x5116 ? 0x800A3410u : c.id == 0x5112 ? 0x800B5D20u + 116 : c.id == 0x5115 ? 0x80118E3Au : 0x80118E18u,
                 c.stored);
        w32(kPacked, c.packed);
        // All low flag bits start set, so a row counts as shown just when opening has cleared
        // them. Object 5 starts with bit 4 alone, which opening must clear when there is a text
        // and set or keep when row 5 is to be disabled.
        for (uint32_t k = 0; k < 9; ++k) w16(object(k) + 0x4A, 0x0F);
        w16(object(5) + 0x4A, 0x04);
        // Leftovers of an earlier field; the empty cases would show them if the copy left out the
        // terminator.
        put_text(kWorking, "stale text");
        w16(0x80176628, 2);
        w16(kScreen, 21);
        arg(0, c.id);
        run_checked(func_80160C94);
        EXPECT_EQ(v0(), 23u);
        EXPECT_EQ(w16(0x80176628), 2);
        EXPECT_EQ(w32(kFieldId), c.id);
        EXPECT_EQ(w16(kMode), c.mode);
        EXPECT_EQ(w16(grid() + 0x60), c.grid_kind);
        EXPECT_EQ(text(kWorking), c.stored);
        EXPECT_EQ(text(kOriginal), c.stored);
        EXPECT_EQ(w16(object(6) + 0x4A) & 1, c.heading_hidden ? 1 : 0);
        if (!c.heading_hidden) EXPECT_EQ(w16(object(6) + 0x60), c.heading_kind);
        // The id's low seven bits pick this heading: 0x5115 gives 0x7D15.
        EXPECT_EQ(w16(object(7) + 0x60), 0x7D00 + (c.id & 0x7F));
        EXPECT_EQ(int16_t(w16(kFocus)), c.focus);
        EXPECT_EQ(s32(kColumn), c.column);
        EXPECT_EQ(s32(kRow), c.row);
        EXPECT_EQ((w16(object(5) + 0x4A) & 4) != 0, c.row5_disabled);
        EXPECT_EQ(w16(object(5) + 0x60), c.id == 0x5112 ? 0x673 : 0x672);
        EXPECT_EQ(w16(object(4) + 0x4A) & 1, c.id == 0x5114 ? 1 : 0);
        for (uint32_t k = 0; k < 4; ++k) {
            const bool hidden = k == 3 && c.mode != 0;
            EXPECT_EQ(w16(object(k) + 0x4A) & 0xF, hidden ? 0xF : 0) << k;
            if (!hidden) EXPECT_EQ(w16(object(k) + 0x60), 0x600 + 16 * c.mode + k) << k;
        }
        EXPECT_EQ(s32(kPart), 0);
        if (c.mode == 1) {
            // The packed date unpacked again: 40 + 1950, month 6, day 9.
            EXPECT_EQ(s32(kYear), 1990);
            EXPECT_EQ(s32(kMonth), 6);
            EXPECT_EQ(s32(kDay), 9);
            EXPECT_EQ(int16_t(w16(grid() + 0x62)), 8); // the year's row scrolled in
            EXPECT_EQ(s32(kColumns), 5);
        }
        if (c.mode == 2) {
            // In number mode the year word holds the whole part and the month word ten times the
            // tenths, so 29 opens as 3 and 50.
            EXPECT_EQ(s32(kYear), 3);
            EXPECT_EQ(s32(kMonth), 50);
            EXPECT_EQ(s32(kColumns), 6);
        }
    }
}

// A field without a text source leaves the screen as it is.
TEST_F(FieldSetUp, NoTextSource) {
    // The counter at 0x80176628 goes down by one but not below 0. The result is the current
    // screen, 21, and the earlier field id stays, so a refused opening changes nothing of the
    // field being edited.
    for (const auto& [queue, after] : {std::pair{2, 1}, {0, 0}}) {
        w16(0x80176628, uint16_t(queue));
        w16(kScreen, 21);
        w32(kFieldId, 0x5102);
        arg(0, 0x5104);
        run_checked(func_80160C94);
        EXPECT_EQ(v0(), 21u);
        EXPECT_EQ(int16_t(w16(0x80176628)), after);
        EXPECT_EQ(w32(kFieldId), 0x5102u);
    }
}

// The character under the cursor written at the text cursor, kept only when
// the text still fits the field's width; the cursor stays on the last byte
// the capacity allows.
TEST_F(CharacterEntry, WritesWithinTheWidth) {
    struct Case {
        const char* name;
        uint8_t capacity;
        std::vector<uint8_t> before;
        uint32_t cursor;
        uint16_t code;
        std::vector<uint8_t> after;
        uint32_t cursor_after;
    };
    const uint8_t X = 0x88;
    std::vector<uint8_t> full; // sixteen two-byte characters: the width of 33 bytes
    for (uint8_t i = 0; i < 16; ++i) full.insert(full.end(), {X, uint8_t(i + 1)});
    // Capacity 5 has room for two two-byte characters and refuses a third, which would need 6
    // bytes; capacity 6 takes it. There the cursor stays at 4, since 6 would lie past the last
    // byte, index 5. A one-byte character over a two-byte one pulls the rest forward, so the text
    // shrinks from 4 bytes to 3.
    const Case cases[] = {
        {"one-byte over one-byte", 12, {'a', 'b', 'c'}, 1, 'z', {'a', 'z', 'c'}, 2},
        {"two-byte over one-byte grows", 5, {X, 1, 'a'}, 2, kTwo | 2, {X, 1, X, 2}, 4},
        {"too wide is dropped", 5, {X, 1, X, 2}, 4, kTwo | 3, {X, 1, X, 2}, 4},
        {"last byte allowed", 6, {X, 1, X, 2}, 4, kTwo | 3, {X, 1, X, 2, X, 3}, 4},
        {"one-byte over two-byte", 12, {X, 1, X, 2}, 0, 'q', {'q', X, 2}, 1},
        {"capacity 255 counts 33", 255, full, 26, kTwo | 0x77, [&] {
             std::vector<uint8_t> v = full;
             v[27] = 0x77;
             return v;
         }(), 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field(0x5102, c.capacity, 0);
        w32(kFieldId, 0x5102);
        w16(kMode, 0);
        w16(grid() + 0x60, 0x7C01);
        w16(grid() + 0x62, 0);
        for (uint32_t i = 0; i < 40; ++i) w8(kWorking + i, 0);
        for (size_t i = 0; i < c.before.size(); ++i) w8(kWorking + uint32_t(i), c.before[i]);
        // In text mode the part word is the byte position of the text cursor, not a picker part.
        w32(kPart, c.cursor);
        cursor(7, 2); // the second group of five: two bytes further
        // A table row is 64 bytes and a cell two, with two more bytes skipped after every five
        // columns: row 2, column 7 lies at 128 + 14 + 2 = 144.
        w16(kCharacters + 64 * 2 + 2 * 7 + 2, c.code);
        run_checked(func_8015CC98);
        std::vector<uint8_t> got;
        for (uint32_t i = 0; i < 34 && w8(kWorking + i) != 0; ++i) got.push_back(w8(kWorking + i));
        EXPECT_EQ(got, c.after);
        EXPECT_EQ(w32(kPart), c.cursor_after);
        EXPECT_EQ(w8(kWorking + 34), 0);
    }
    // A capacity of 255 still ends the text inside its 34 bytes: a full
    // text refuses one more character.
    field(0x5102, 255, 0);
    // The text holds 32 bytes, so one more two-byte character would need 34, above the limit of 33
    // that applies in place of 255. The 0x5A right behind the 34-byte buffer is a guard that a
    // write too far would change.
    for (uint32_t i = 0; i < 32; ++i) w8(kWorking + i, full[i]);
    w8(kWorking + 32, 0);
    w16(kCharacters + 64 * 2 + 2 * 7 + 2, kTwo | 9);
    w8(kWorking + 33, 0);
    w8(kWorking + 34, 0x5A);
    w32(kPart, 32);
    run_checked(func_8015CC98);
    EXPECT_EQ(w8(kWorking + 32), 0);
    EXPECT_EQ(w8(kWorking + 34), 0x5A);
    EXPECT_EQ(w32(kPart), 32u);
}

TEST_F(CharacterEntry, CellAddressAndModes) {
    struct Case {
        uint16_t kind;
        int32_t column, row;
        uint32_t offset;
    };
    // Column 14 has two groups of five before it, hence 28 + 4; column 4 is still in the first
    // group and adds nothing. On page 0x7C85 column 0 lies 6 bytes into its row.
    const Case cases[] = {{0x7C00, 4, 1, 64 + 8}, {0x7C00, 5, 0, 12}, {0x7C01, 14, 3, 192 + 28 + 4}, {0x7C85, 0, 2, 128 + 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << std::dec << " " << c.column << "," << c.row);
        w16(grid() + 0x60, c.kind);
        cursor(c.column, c.row);
        run_checked(func_8015C5D4);
        EXPECT_EQ(v0(), kCharacters + c.offset);
        const auto asked = calls_to(0x80127E84);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].a0, c.kind);
    }
    // Without a table the address is 0, and character entry has to check for that before it reads
    // a character.
    character_table = 0;
    run_checked(func_8015C5D4);
    EXPECT_EQ(v0(), 0u);
    // No table or a picker mode: nothing written.
    put_text(kWorking, "abc");
    w32(kPart, 0);
    w16(kMode, 0);
    run_checked(func_8015CC98);
    character_table = kCharacters;
    // In a picker mode the same words hold dates and parts, so character entry must return without
    // writing even though a table is there again.
    w16(kMode, 1);
    run_checked(func_8015CC98);
    EXPECT_EQ(text(kWorking), "abc");
}

} // namespace
