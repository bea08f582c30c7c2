// The field editor's step (grid, pages, text keys, side menu) and the field
// commit (texts, item rows through the real trampolines and row lookup).
#include "prematch_field_editor_fixture.hpp"

GAME_DECL(8015D8C4);
GAME_DECL(8015CDE8);

namespace {

using namespace prematch_field_editor_test;

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000, kCRight = 0x0001, kCDown = 0x0004, kCUp = 0x0008;

// One frame of the step with the given direction and other buttons.
class StepDriver : public FieldEditorTest {
public:
    // Directions and other buttons are written to separate halfwords, as the step reads them. The
    // sound is reset on every press, so the value seen afterwards belongs to this frame.
    int32_t press(uint16_t directions, uint16_t others = 0) {
        w16(kPressed, directions);
        w16(kButtons, others);
        w32(kSound, uint32_t(-1));
        run_checked(func_8015D8C4);
        return int32_t(v0());
    }
    // Sets the page by hand instead of opening a field; the 15 columns and 6 rows have to match
    // the text grid because the step wraps by these two words.
    void text_page(uint16_t kind) {
        w16(kMode, 0);
        w16(grid() + 0x60, kind);
        w32(kColumns, 15);
        w32(kRows, 6);
    }
};

using FieldStepKeys = StepDriver;

TEST_F(FieldStepKeys, SideMenuSkipsDisabledRowsAndWraps) {
    text_page(0x7C00);
    put_text(kWorking, "ab");
    w32(kFieldId, 0x5102);
    struct Case {
        const char* name;
        uint16_t disabled; // bit per row 0-5
        int32_t row;
        uint16_t button;
        int32_t row_after;
    };
    // Bit r of the mask disables row r. With 0b011000 rows 3 and 4 are out, so down from 2 lands
    // on 5; with 0b100000 up from 0 wraps past 5 to 4. With all six out the search has to end
    // after one round and leave the row, though the sound is still played.
    const Case cases[] = {
        {"down", 0, 2, kDown, 3},
        {"down over hidden rows", 0b011000, 2, kDown, 5},
        {"down wraps", 0, 5, kDown, 0},
        {"up wraps past a hidden row", 0b100000, 0, kUp, 4},
        {"all six disabled keep the row", 0b111111, 3, kDown, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t r = 0; r < 6; ++r) w16(object(r) + 0x4A, (c.disabled >> r) & 1 ? 0x0001 : 0);
        cursor(15, c.row);
        EXPECT_EQ(press(c.button), 23);
        EXPECT_EQ(s32(kRow), c.row_after);
        EXPECT_EQ(s32(kSound), 0x401);
        EXPECT_EQ(s32(kColumn), 15);
    }
    // The grid's columns: left from column 0 enters the side menu, right
    // from the side menu enters column 0.
    for (uint32_t r = 0; r < 6; ++r) w16(object(r) + 0x4A, 0);
    // Column 15 is one past the grid's last column and means the side menu. The row is carried
    // across because row 2 is enabled there.
    cursor(0, 2);
    press(kLeft);
    EXPECT_EQ(s32(kColumn), 15);
    EXPECT_EQ(s32(kRow), 2);
    press(kRight);
    EXPECT_EQ(s32(kColumn), 0);
    // Every row disabled: the grid's cursor folds into the side menu and
    // keeps its row.
    for (uint32_t r = 0; r < 6; ++r) w16(object(r) + 0x4A, 1);
    cursor(0, 3);
    press(kLeft);
    EXPECT_EQ(s32(kColumn), 15);
    EXPECT_EQ(s32(kRow), 3);
}

// Six of the 20 rows show, so the scroll runs from 0 to 14. At the lower edge down moves the
// scroll while the cursor stays on row 5; after 14 both go back to 0, and up from there returns to
// the end.
TEST_F(FieldStepKeys, YearGridScrollsThenWraps) {
    w16(kMode, 1);
    w32(kPart, 0);
    w16(grid() + 0x60, 0x7C40);
    w32(kColumns, 5);
    w32(kRows, 20);
    w16(grid() + 0x62, 12);
    cursor(2, 5);
    press(kDown);
    EXPECT_EQ(w16(grid() + 0x62), 13);
    EXPECT_EQ(s32(kRow), 5);
    press(kDown);
    EXPECT_EQ(w16(grid() + 0x62), 14);
    press(kDown);
    EXPECT_EQ(w16(grid() + 0x62), 0);
    EXPECT_EQ(s32(kRow), 0);
    EXPECT_EQ(s32(kSound), 0x409);
    // Focus 8 is the grid's own object; the side menu rows use their row number instead.
    EXPECT_EQ(int16_t(w16(kFocus)), 8);
    press(kUp);
    EXPECT_EQ(w16(grid() + 0x62), 14);
    EXPECT_EQ(s32(kRow), 5);
}

TEST_F(FieldStepKeys, CharacterPages) {
    struct Case {
        uint16_t kind;
        uint16_t button;
        uint16_t after;
        bool cursor_home;
    };
    // The pages form a ring: 0x7C00 to 0x7C02, then the large pages 0x7C80 to 0x7CAD, then 0x7C00
    // again. Entering the large pages from either end puts the cursor at 0,0, while leaving them
    // or moving between small pages keeps column 3 and row 2.
    const Case cases[] = {
        {0x7CAD, kCDown, 0x7C00, false}, {0x7C00, kCUp, 0x7CAD, true}, {0x7C80, kCUp, 0x7C02, false},
        {0x7C02, kCDown, 0x7C80, true},  {0x7C00, kCDown, 0x7C01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kind << " " << c.button);
        text_page(c.kind);
        // A large page is re-derived from the row under the cursor first.
        large_page_of_row = (c.kind & 0xFF) - 0x7F;
        large_page_scroll = 0;
        w16(grid() + 0x62, 0);
        cursor(3, 2);
        press(0, c.button);
        EXPECT_EQ(w16(grid() + 0x60), c.after);
        EXPECT_EQ(s32(kSound), 0x414);
        EXPECT_EQ(s32(kColumn), c.cursor_home ? 0 : 3);
        EXPECT_EQ(s32(kRow), c.cursor_home ? 0 : 2);
    }
}

// Deleting and inserting in the working text.
TEST_F(FieldStepKeys, TextKeys) {
    // One key on a working text: text and cursor before and after, and the sound, where -1 means
    // the key was refused without one.
    struct Case {
        const char* name;
        uint16_t button;
        uint8_t capacity;
        const char* before;
        uint32_t cursor;
        const char* after;
        uint32_t cursor_after;
        int32_t sound;
    };
    // The blank that C-right inserts is read from this byte; an underscore makes it visible in the
    // expected texts.
    w8(0x801710A6, '_');
    // B removes the character at the cursor, or the last one when the cursor is at the end, and
    // then the cursor steps back from 4 to 3. C-right moves the cursor past the blank in the
    // middle of a text but leaves it at 4 when the blank goes to the end. When the result is too
    // wide, text and cursor return to what they were.
    const Case cases[] = {
        {"B deletes at the cursor", kB, 12, "abcd", 1, "acd", 1, 0x403},
        {"B at the end cuts the last", kB, 12, "abcd", 4, "abc", 3, 0x403},
        {"B on an empty text", kB, 12, "", 0, "", 0, 0x403},
        {"C-right inserts a blank", kCRight, 12, "abcd", 1, "a_bcd", 2, 0x408},
        {"C-right at the end stays", kCRight, 12, "abcd", 4, "abcd_", 4, 0x408},
        {"C-right too wide takes it back", kCRight, 5, "\x88\x01\x88\x02", 0, "\x88\x01\x88\x02", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text_page(0x7C00);
        field(0x5102, c.capacity, 0);
        w32(kFieldId, 0x5102);
        // put_text ends its text with a single zero, so the whole buffer is cleared first to keep
        // bytes of the previous case out of a shifted text.
        for (uint32_t i = 0; i < 36; ++i) w8(kWorking + i, 0);
        put_text(kWorking, c.before);
        w32(kPart, c.cursor);
        cursor(0, 0);
        press(0, c.button);
        EXPECT_EQ(text(kWorking), c.after);
        EXPECT_EQ(w32(kPart), c.cursor_after);
        EXPECT_EQ(s32(kSound), c.sound);
    }
    // A 255-byte capacity shifts no byte past the 34-byte text.
    field(0x5102, 255, 0);
    // The text fills all 33 usable bytes, so an insert at the front has to move every one of them.
    // The terminator at 33 and the guard at 34 show that the shift stops inside the buffer even
    // with a capacity of 255.
    for (uint32_t i = 0; i < 33; ++i) w8(kWorking + i, 'a');
    w8(kWorking + 33, 0);
    w8(kWorking + 34, 0x5A);
    w32(kPart, 0);
    press(0, kCRight);
    EXPECT_EQ(w8(kWorking + 33), 0);
    EXPECT_EQ(w8(kWorking + 34), 0x5A);
}

TEST_F(FieldStepKeys, SideMenuCommitAndCancel) {
    text_page(0x7C00);
    for (uint32_t r = 0; r < 6; ++r) w16(object(r) + 0x4A, 0);
    struct Case {
        uint32_t id;
        uint16_t button;
        int32_t row;
        int32_t result;
    };
    // Leaving without saving, by A on row 4 or by B. Where it leads depends on the field: 0x5102
    // returns 512, 0x5115 goes back through func_80159874, and 0x5116 returns the 31 of the fake
    // at 0x801449BC.
    const Case cases[] = {{0x5102, kA, 4, 512}, {0x5115, kB, 4, 23}, {0x5116, kA, 4, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        w32(kFieldId, c.id);
        put_text(kWorking, "x");
        w16(0x80176628, 1);
        // The row name and its repeat count, held from the name step until the date is committed.
        // Leaving the date field must drop both, or the next row would start with them.
        bytes(0x80179127, {'n', 'a', 'm', 'e'});
        w8(0x80179126, 4);
        cursor(15, c.row);
        EXPECT_EQ(press(0, c.button), c.result);
        EXPECT_EQ(s32(kSound), 0x403);
        if (c.id == 0x5115) {
            EXPECT_EQ(calls_to(0x800F8110).size(), 1u);
            EXPECT_EQ(w8(0x80179127), 0);
            EXPECT_EQ(w8(0x80179126), 0);
            ASSERT_EQ(calls_to(0x80159874).size(), 1u);
            EXPECT_EQ(calls_to(0x80159874)[0].a0, 12u);
        }
        // For 0x5116 the counter at 0x80176628 also steps back, from 1 to 0.
        if (c.id == 0x5116) EXPECT_EQ(w16(0x80176628), 0);
    }
    // START on row 5 commits the text.
    w32(kFieldId, 0x5102);
    field(0x5102, 12, 0);
    put_text(kWorking, "Lorn");
    // Row 5 has to be enabled for START to commit; opening an empty text disables it.
    w16(object(5) + 0x4A, 0);
    cursor(15, 5);
    EXPECT_EQ(press(0, kStart), 512);
    EXPECT_EQ(text(0x80118E18), "Lorn");
    EXPECT_EQ(s32(kSound), 0x418);
    // START elsewhere goes to row 5.
    cursor(15, 1);
    // Away from row 5 the first START is a jump to it, with sound 0x409, and commits nothing; a
    // second press would then start from row 5.
    press(0, kStart);
    EXPECT_EQ(s32(kRow), 5);
    EXPECT_EQ(s32(kSound), 0x409);
}

// ---- commit ----------------------------------------------------------------------

class FieldCommitTest : public FieldEditorTest {
protected:
    static constexpr int32_t kItem = 3;
    void SetUp() override {
        FieldEditorTest::SetUp();
        // Replaces the real opening routine, so a commit that goes on to another field shows as
        // one recorded call with its id, and no editor state is rebuilt behind the test's back.
        fake(0x80160C94, [](uint8_t*, zarnet_context* c) { c->r2 = 23; });
        w32(0x8017714C, 0x80340000);
        w32(kSelection, kItem);
        // The two bytes of the blank character that a commit trims from the end of a text.
        w8(0x801710A4, 0x81);
        w8(0x801710A5, 0x40);
    }
    // Stores the field id as the current one, runs the commit and returns v0. Registers 16 to 20
    // carry marks, since the commit has to hand them back unchanged to its caller.
    int32_t commit(uint32_t id, int32_t a0 = 23) {
        w32(kFieldId, id);
        for (int i = 16; i < 21; ++i) reg(i, 0x900u + uint32_t(i));
        arg(0, uint32_t(a0));
        run_checked(func_8015CDE8);
        for (int i = 16; i < 21; ++i) EXPECT_EQ(reg(i), 0x900u + uint32_t(i));
        return int32_t(v0());
    }
    // A record starts with six rows of 20 bytes. The item's text follows at +120, and the row
    // count is the halfword at +0x90.
    uint32_t row(uint32_t slot) const { return record(kItem) + 20 * slot; }
};

// A new row's date commit: rows 3-6 move down from the 7th row on, a
// repeated name overwrites the latest row, the count stops at 120.
TEST_F(FieldCommitTest, RowsOfTheItem) {
    // ordinal is the number of the new row counted from 1, repeat the count from the name step,
    // slot the place from 0 where the row should end up.
    struct Case {
        const char* name;
        int32_t ordinal;
        uint8_t repeat;
        uint32_t slot;
        uint16_t count_after;
        bool shifted;
    };
    // Row n goes to slot n - 1 as long as there is room: row 6 takes slot 5. Row 7 finds the six
    // slots full, so slots 2-5 move to 1-4, slot 0 stays, and the new row takes slot 5. With
    // repeat 2, row 4 is no new row: it overwrites slot 2, that of row 3, and the count stays at
    // 3.
    const Case cases[] = {
        {"second row", 2, 0, 1, 2, false},
        {"sixth row", 6, 0, 5, 6, false},
        {"seventh row shifts", 7, 0, 5, 7, true},
        {"repeat overwrites the latest", 4, 2, 2, 3, false},
        {"count stops at 120", 121, 0, 5, 120, true},
    };
    field(0x5115, 0, 0x01);
    w16(0x801705CC, 0x0650);
    w16(0x801705CE, 0x21);
    w16(0x801705D0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every byte tells its origin: slot s starts at 0x10 * (s + 1), so 0x43 is byte 3 of slot
        // 3. That is how the checks below tell a moved row from one left alone.
        for (uint32_t s = 0; s < 6; ++s)
            for (uint32_t i = 0; i < 20; ++i) w8(row(s) + i, uint8_t(0x10 * (s + 1) + i));
        // Starts at 120 in each case, so a result such as 2 shows that the count is set from the
        // ordinal and not raised by one.
        w16(record(kItem) + 0x90, 120);
        w32(0x801764D8, uint32_t(c.ordinal));
        // The new row is put together in this buffer. The commit writes the packed date into its
        // first two bytes and then copies all 20; byte 6 carries the repeat count and is not
        // touched.
        for (uint32_t i = 0; i < 20; ++i) w8(0x80179120 + i, uint8_t(0xA0 + i));
        w8(0x80179126, c.repeat);
        w32(kPacked, 0x2A4C);
        EXPECT_EQ(commit(0x5115), 9);
        EXPECT_EQ(w16(0x80179120), 0x2A4C);
        EXPECT_EQ(w16(row(c.slot)), 0x2A4C);
        for (uint32_t i = 2; i < 20; ++i) EXPECT_EQ(w8(row(c.slot) + i), i == 6 ? c.repeat : 0xA0 + i) << i;
        EXPECT_EQ(w8(row(0)), 0x10);
        if (c.shifted) {
            // After the shift slot s holds what was in slot s + 1, so byte 3 of slot 1 reads 0x33.
            for (uint32_t s = 1; s < 5; ++s) EXPECT_EQ(w8(row(s) + 3), 0x10 * (s + 2) + 3) << s;
        } else if (c.slot != 4) {
            EXPECT_EQ(w8(row(4) + 3), 0x53);
        }
        EXPECT_EQ(w16(record(kItem) + 0x90), c.count_after);
        EXPECT_EQ(w8(0x80176588 + 3), 0x13); // the record as it was
        ASSERT_EQ(calls_to(0x80159678).size(), 1u);
        // The item number goes out with bit 0x80 set: item 3 is passed as 0x83.
        EXPECT_EQ(calls_to(0x80159678)[0].a0, 0x80u | kItem);
        ASSERT_EQ(calls_to(0x80159874).size(), 1u);
        EXPECT_EQ(calls_to(0x80159874)[0].a0, uint32_t(kItem));
        // Follow-up on the objects at 0x80340000: object 8 takes its kind and its +0x5A value from
        // the words set before the loop, and object 9 is hidden.
        EXPECT_EQ(w16(0x80340000 + 136 * 10 + 0x62), 0x800);
        EXPECT_EQ(w16(0x80340000 + 136 * 8 + 0x60), 0x0650);
        EXPECT_EQ(w16(0x80340000 + 136 * 8 + 0x5A), 0x21);
        EXPECT_EQ(w16(0x80340000 + 136 * 9 + 0x4A) & 1, 1);
    }
    // Without an item nothing is written into the records.
    w32(kSelection, uint32_t(-1));
    w16(record(-1) + 20, 0x1111);
    w16(record(-1) + 0x90, 0x2222);
    EXPECT_EQ(commit(0x5115), 512);
    EXPECT_EQ(w16(record(-1) + 20), 0x1111);
    EXPECT_EQ(w16(record(-1) + 0x90), 0x2222);
}

// The row name: a repeat of the latest row counts up to 99.
TEST_F(FieldCommitTest, RowNameRepeats) {
    struct Case {
        const char* name;
        std::vector<uint8_t> latest; // name bytes
        uint8_t latest_count;
        int32_t ordinal;
        uint8_t count;
    };
    const std::vector<uint8_t> twelve = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    // The new name is compared with the one in the latest row. Equal names raise that row's count
    // from 4 to 5, and 99 stays 99; a different name starts at 0. For ordinal 1 there is no
    // earlier row to compare with.
    const Case cases[] = {
        {"same name", {'R', 'o', 'o', 'k', 0}, 4, 3, 5},
        {"counter stops at 99", {'R', 'o', 'o', 'k', 0}, 99, 3, 99},
        {"other name", {'R', 'o', 'o', 't', 0}, 4, 3, 0},
        {"first row compares nothing", {'R', 'o', 'o', 'k', 0}, 4, 1, 0},
    };
    field(0x5114, 12, 0x10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_text(0x80118E18, "Rook");
        put_text(kWorking, "Rook");
        w32(0x801764D8, uint32_t(c.ordinal));
        // The latest row is the one before the new one: ordinal 3 means row 2, slot 1. For ordinal
        // 1 the index would be -1, so the test uses slot 0 instead.
        const uint32_t latest = row(uint32_t(c.ordinal - 2 < 0 ? 0 : c.ordinal - 2));
        // Inside a row the count is at +6 and the name starts at +7.
        for (size_t i = 0; i < c.latest.size(); ++i) w8(latest + 7 + uint32_t(i), c.latest[i]);
        w8(latest + 6, c.latest_count);
        // A mark that differs from all expected counts, so a count that was not written at all
        // fails the check.
        w8(0x80179126, 0xEE);
        EXPECT_EQ(commit(0x5114, 23), 23);
        EXPECT_EQ(text(0x80179127), "Rook");
        if (c.ordinal >= 2) EXPECT_EQ(w8(0x80179126), c.count);
        // The date field that follows starts from the packed value returned by the fake at
        // 0x800F6760.
        EXPECT_EQ(w32(kPacked), 0x2A4Cu);
        ASSERT_EQ(calls_to(0x80160C94).size(), 1u);
        EXPECT_EQ(calls_to(0x80160C94)[0].a0, 0x5115u);
        EXPECT_EQ(w32(0x801764C4), 1u);
    }
    // Twelve equal bytes count as the same name.
    put_text(0x80118E18, "abcdefghijklm");
    w32(0x801764D8, 2);
    for (size_t i = 0; i < 12; ++i) w8(row(0) + 7 + uint32_t(i), twelve[i]);
    // Offset 19 is where a thirteenth letter would be, already outside the row's 20 bytes minus
    // its header of 7. It holds z against the m of the new name, yet the names count as equal and
    // the count goes from 1 to 2.
    w8(row(0) + 19, 'z');
    w8(row(0) + 6, 1);
    // Capacity 33 lets the thirteen letters through uncut, so the comparison itself has to stop at
    // twelve.
    field(0x5114, 33, 0x10);
    put_text(kWorking, "abcdefghijklm");
    commit(0x5114);
    EXPECT_EQ(w8(0x80179126), 2);
}

TEST_F(FieldCommitTest, TextsAndFollowUps) {
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t flags;
        std::vector<uint8_t> working;
        int32_t result;
        int32_t sound;
        bool stored;
        bool follow_up; // func_801500EC
    };
    const uint8_t b0 = 0x81, b1 = 0x40;
    // Blanks are trimmed before the test for emptiness, so two blanks count as nothing: the editor
    // stays on 23 with sound 0x403 and the old text remains. 0x5112 may be stored empty. Flag 0x08
    // brings the call of func_801500EC for 0x5102, but not for the empty 0x5112.
    const Case cases[] = {
        {"text", 0x5102, 0x08, {'K', 'a', 'e'}, 512, 0x418, true, true},
        {"blanks only are empty", 0x5102, 0x08, {b0, b1, b0, b1}, 23, 0x403, false, false},
        {"trailing blanks go", 0x5102, 0x00, {'K', 'a', b0, b1}, 512, 0x418, true, false},
        {"0x5112 commits empty", 0x5112, 0x08, {}, 14, 0x418, true, false},
        {"0x5116 saves and goes on", 0x5116, 0x00, {'x'}, 31, 0x418, true, false},
    };
    w8(0x800A1B90, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field(c.id, 12, c.flags);
        for (uint32_t i = 0; i < 34; ++i) w8(kWorking + i, 0);
        for (size_t i = 0; i < c.working.size(); ++i) w8(kWorking + uint32_t(i), c.working[i]);
        const uint32_t d = c.id == 0x5112 ? 0x800B5D20u : c.id == 0x5116 ? 0x800A3410u : 0x80118E18u;
        // A known old text tells a refused commit, which leaves it, from a stored one, which must
        // replace it even by an empty text.
        put_text(d, "old");
        w32(0x801764C4, 0);
        w32(kSound, uint32_t(-1));
        EXPECT_EQ(commit(c.id), c.result);
        EXPECT_EQ(s32(kSound), c.sound);
        EXPECT_EQ(w32(0x801764C4), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(text(d), text(kWorking));
            EXPECT_EQ(w8(d + 12), 0); // capacity + 1 bytes
        } else {
            EXPECT_EQ(text(d), "old");
        }
        EXPECT_EQ(calls_to(0x801500EC).size(), c.follow_up ? 1u : 0u);
    }
    EXPECT_EQ(text(0x80118E18), "Ka");

    // The item's text: byte +142 marked, the six-row list opened again.
    field(0x5113, 20, 0);
    put_text(kWorking, "Ashfall");
    w8(record(kItem) + 142, 0);
    EXPECT_EQ(commit(0x5113), 11);
    EXPECT_EQ(text(record(kItem) + 120, 22), "Ashfall");
    EXPECT_EQ(w8(record(kItem) + 142), 23);
    EXPECT_EQ(calls_to(0x8015BC60).size(), 1u);

    // Dates and numbers of the state records.
    w8(0x800A4AB4, 2);
    w32(kPacked, 0x1234);
    EXPECT_EQ(commit(0x510E), 512);
    EXPECT_EQ(w16(0x8017641C + 68), 0x1234);
    ASSERT_EQ(calls_to(0x800F677C).size(), 1u);
    EXPECT_EQ(calls_to(0x800F677C)[0].a0, 0x1234u);
    EXPECT_EQ(commit(0x510F), 512);
    // 0x510F keeps one byte, so 0x1234 is stored as 0x34, while 0x510E above stores the whole
    // halfword.
    EXPECT_EQ(w8(0x8017641E + 68), 0x34);
}

} // namespace
