// Screen 10's grid: the cursor mover, the command routine (through the real
// trampolines into its split-off parts) and the copy or swap of entries.
// Item marks, the entry lookups, the heap, the pak steps and the pop-up
// layer are fakes.
#include <map>
#include <set>

#include "game_test_kit.hpp"

// Drives screen 10's two grids, items with 8 rows per column and entries with 16, through the
// mover, the command routine and the entry copy. Column, row, held column and picked cell live in
// global words, and bit 0 of the mode selects the entry grid. reset() rebuilds these words, the
// page's objects and the item records, after which a test sets the cursor and button and checks
// the resulting state and recorded calls. Entry contents are filled separately by the copy tests.
GAME_DECL(8015A82C);
GAME_DECL(8015AD70);
GAME_DECL(8015B7E8);

namespace {

using namespace game_test;

constexpr uint32_t kBase = 0x80388860;
// Tests reach the item records through this address, while the code under test is given only
// kBase, by way of the pointer word at 0x80089038.
constexpr uint32_t kTable = kBase - 560; // item records, 148 bytes each
constexpr uint32_t kObjects = 0x80300000;
constexpr uint32_t kLayouts = 0x80310000;
constexpr uint32_t kEntryData = 0x80320000;
constexpr uint32_t kSlots = 0x80330000;
constexpr uint32_t kMode = 0x8017727A, kFocus = 0x80177274;
// A cell number joins column and row: row + 8 * column for items, row + 16 * column for entries.
// Held and picked are -1 when there is none.
constexpr uint32_t kColumn = 0x80176568, kRow = 0x8017656C, kHeld = 0x80176570, kPicked = 0x80176574;
constexpr uint32_t kCounter = 0x80176628, kSound = 0x80179118;

uint32_t object(uint32_t k) { return kObjects + 136 * k; }
uint32_t item(uint32_t id) { return kTable + 148 * id; }

// Entry data by id: variant records, record and list record, each in its own place.
uint32_t entry_index(uint32_t id) { return (id & 0xFF) + (id & 0x100 ? 16 : 0); }
// Each entry has 0x400 bytes: four variants 64 bytes apart from offset 0, then the record at
// 0x200. Id 0xD04 has index 4 + 16 = 20, so ids 0xC04 and 0xD04 do not share data.
uint32_t variant_at(uint32_t id, uint32_t i) { return kEntryData + 0x400 * entry_index(id) + 64 * i; }
uint32_t record_at(uint32_t id) { return kEntryData + 0x400 * entry_index(id) + 0x200; }
uint32_t slot_at(uint32_t id) { return kSlots + 10 * entry_index(id); }

class PrematchScreen10Grid : public GameCodeTest {
protected:
    // Cell numbers that the fake at 0x801593C4 reports as marked.
    std::set<uint32_t> marked;
    // Results for successive heap requests, in order; requests past the end get 0, a failed
    // allocation. reset() rewinds the position but keeps the list.
    std::vector<uint32_t> heap_answers;
    size_t heap_calls = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80089038, kBase);
        fake(0x801593C4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t i = U32(c->r4);
            // One routine answers two questions: with a nonzero second argument, whether the cell
            // is marked; with zero, a number for it, here 0x30 + i so that it can be recognised in
            // object 8's +0x74.
            c->r2 = U32(c->r5) != 0 ? (marked.count(i) ? 1 : 0) : S32(0x30 + i);
        });
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = S32(entry_index(U32(c->r4))); });
        fake(0x8000ACB4, [](uint8_t*, zarnet_context* c) { c->r2 = S32(variant_at(U32(c->r4), U32(c->r5))); });
        fake(0x8000ADEC, [](uint8_t*, zarnet_context* c) { c->r2 = S32(record_at(U32(c->r4))); });
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            c->r2 = S32(heap_calls < heap_answers.size() ? heap_answers[heap_calls] : 0);
            ++heap_calls;
        });
        for (uint32_t f : {0x80000A00u, 0x80166C34u, 0x80166498u, 0x8011A2E0u, 0x8011D958u, 0x8010128Cu, 0x800F51D4u,
                           0x800F716Cu, 0x800FB324u, 0x800F8144u, 0x800F8110u, 0x80159550u})
            fake(f);
        // 12 and 24 are arbitrary marks that tests look for again, in object 8's +0x62 and as the
        // command's return value.
        fake(0x8015A150, [](uint8_t*, zarnet_context* c) { c->r2 = 12; });
        fake(0x8015FB70, [](uint8_t*, zarnet_context* c) { c->r2 = 24; });
        fake(0x800FB7F0, [this](uint8_t*, zarnet_context* c) { c->r2 = pak; });
        fake(0x800FBC9C, [this](uint8_t*, zarnet_context* c) { c->r2 = pak; });
        w32(0x80108CB8, kSlots);
        reset(0);
    }
    // Result of both pak steps, 0 unless a test changes it; reset() does not touch it.
    int32_t pak = 0;

    void reset(uint16_t mode) {
        // Call records are dropped too, so that counts and at(0) in a table-driven test refer to
        // the current row alone.
        calls.clear();
        marked.clear();
        heap_calls = 0;
        w32(0x80177284, kObjects);
        for (uint32_t k = 0; k < 10; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kLayouts + 16 * k);
            w16(kLayouts + 16 * k + 2, uint16_t(20 + k));
        }
        // Object 4's +0x62 names the object under the button cursor, and that object's +0x60 is
        // the button kind. Tests therefore choose the action for command 5 by writing object 2's
        // kind.
        w16(object(4) + 0x62, 2); // the cursor is on object 2
        w16(object(2) + 0x60, 1575);
        w16(kMode, mode);
        w16(kFocus, 6);
        w32(kColumn, 0);
        w32(kRow, 0);
        w32(kHeld, 0xFFFFFFFF);
        w32(kPicked, 0xFFFFFFFF);
        w32(kSound, 0xFFFFFFFF);
        w16(kCounter, 2);
        // These bytes come back in the objects' +0x48 and +0x4F when a column is left or released;
        // 0xFD is widened with its sign to 0xFFFD.
        w8(0x80171094, 0xFD);
        w8(0x80171095, 0x11);
        w8(0x8017109A, 0x04);
        w8(0x8017109B, 0x22);
        for (uint32_t id = 0; id < 16; ++id) {
            // Each item's bytes start at id * 16 and count up modulo 256, so the 16 records differ
            // and a copied one can be traced to its source.
            for (uint32_t i = 0; i < 148; ++i) w8(item(id) + i, uint8_t(id * 16 + i));
        }
    }
    void cursor(int32_t column, int32_t row) {
        w32(kColumn, uint32_t(column));
        w32(kRow, uint32_t(row));
    }
    // Runs one command and also checks that s0-s6 and sp survive it, which matters because the
    // routine passes through trampolines into separate parts that share its stack frame.
    int32_t command(uint32_t c) {
        for (int i = 16; i <= 22; ++i) reg(i, 0x600u + uint32_t(i));
        const uint32_t before = reg(29);
        arg(0, c);
        EXPECT_TRUE(run(func_8015AD70));
        EXPECT_EQ(reg(29), before);
        for (int i = 16; i <= 22; ++i) EXPECT_EQ(reg(i), 0x600u + uint32_t(i)) << "s" << i - 16;
        return int32_t(v0());
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
};

// Besides the new position, each row checks the focus, the sound and the redrawn cell, since the
// mover updates them together.
TEST_F(PrematchScreen10Grid, CursorMover) {
    struct Case {
        const char* name;
        uint16_t mode, kind;
        int32_t column, row;
        uint32_t dirs;
        std::set<uint32_t> marks;
        int32_t picked;
        int32_t to_column, to_row, result;
    };
    // Direction bits are 0x800 up, 0x400 down, 0x200 to column 0 and 0x100 to column 1. Cells form
    // one ring: up from cell 0 reaches cell 15, which is column 1, row 7. A column move onto a
    // mark searches toward the middle: from row 2 it lands on marked cell 10 and goes down to row
    // 3, from row 6 onto marked cell 6 and up to row 5.
    const Case cases[] = {
        {"up", 0, 1575, 0, 3, 0x800, {}, -1, 0, 2, 10},
        {"up from the top wraps to the other column", 0, 1575, 0, 0, 0x800, {}, -1, 1, 7, 10},
        {"down from the last cell wraps to the first", 0, 1575, 1, 7, 0x400, {}, -1, 0, 0, 10},
        {"marked cells are skipped", 0, 1575, 0, 1, 0x400, {2, 3}, -1, 0, 4, 10},
        {"the picked cell is skipped", 0, 1575, 0, 4, 0x400, {}, 5, 0, 6, 10},
        {"column move onto a mark, upper half: down", 0, 1575, 0, 2, 0x100, {10}, -1, 1, 3, 10},
        {"column move onto a mark, lower half: up", 0, 1575, 1, 6, 0x200, {6}, -1, 0, 5, 10},
        {"the hold button ignores marks", 0, 1574, 0, 1, 0x400, {2}, -1, 0, 2, 10},
        {"no direction", 0, 1575, 0, 3, 0, {}, -1, 0, 3, -1},
        {"every cell marked keeps the start", 0, 1575, 0, 3, 0x400,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, -1, 0, 3, -1},
        {"entry grid: 16 rows, marks do not count", 1, 1575, 0, 0, 0x800, {15 + 16}, -1, 1, 15, 10},
        {"entry grid: the picked cell is skipped", 1, 1575, 0, 9, 0x400, {}, 10, 0, 11, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.mode);
        marked = c.marks;
        w16(object(2) + 0x60, c.kind);
        cursor(c.column, c.row);
        w32(kPicked, uint32_t(c.picked));
        const uint32_t before = reg(29);
        arg(0, c.dirs);
        ASSERT_TRUE(run(func_8015B7E8));
        EXPECT_EQ(reg(29), before);
        EXPECT_EQ(int32_t(v0()), c.result);
        EXPECT_EQ(int32_t(w32(kColumn)), c.to_column);
        EXPECT_EQ(int32_t(w32(kRow)), c.to_row);
        const bool moved = c.to_column != c.column || c.to_row != c.row;
        // The sound word keeps its -1 when the position stays the same.
        EXPECT_EQ(w32(kSound), moved ? 0x404u : 0xFFFFFFFFu);
        // With no free cell the mover returns before redrawing. The "no direction" row also
        // returns -1, but its cell is still redrawn, so it goes on to the checks below.
        if (c.name == std::string("every cell marked keeps the start")) {
            EXPECT_EQ(w16(object(8) + 0x60), 0) << "nothing is redrawn";
            continue;
        }
        // Focus 6 stands for column 0 and 7 for column 1.
        EXPECT_EQ(w16(kFocus), c.to_column + 6);
        const uint32_t cell = uint32_t(c.to_row + 8 * c.to_column);
        if (c.mode & 1) {
            // Row 15 of column 1 is id 0xC01 + 15 + 0x100 = 0xD10, whose index 32 gives kind
            // 0x3120.
            EXPECT_EQ(w16(object(8) + 0x60), 0x3100 + entry_index(0xC01 + uint32_t(c.to_row + 0x100 * c.to_column)));
        } else {
            EXPECT_EQ(w16(object(8) + 0x60), 0x7800 + cell);
            EXPECT_EQ(w16(object(9) + 0x60), 0x7900 + cell);
            // Only column 0 shows the number from the lookup; column 1 must have 0 here.
            EXPECT_EQ(w16(object(8) + 0x74), c.to_column == 0 ? 0x30 + c.to_row : 0);
        }
    }
}

TEST_F(PrematchScreen10Grid, BackCommandsAndCounter) {
    struct Case {
        const char* name;
        uint16_t mode;
        uint32_t cmd;
        int32_t picked;
        int32_t column, row;
        uint16_t counter;
    };
    // A dropped pick puts the cursor back on the picked cell. 0x13 in the entry grid is 16 + 3 and
    // 11 in the item grid is 8 + 3, so both lead to column 1, row 3. Command 6 lowers the counter
    // from 2 to 1, command 7 leaves it.
    const Case cases[] = {
        {"entry pick dropped by 6", 1, 6, 0x13, 1, 3, 1},
        {"entry pick dropped by 7", 1, 7, 0x13, 1, 3, 2},
        {"item pick dropped by 6", 0, 6, 11, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.mode);
        w32(kPicked, uint32_t(c.picked));
        EXPECT_EQ(command(c.cmd), 10);
        EXPECT_EQ(int32_t(w32(kColumn)), c.column);
        EXPECT_EQ(int32_t(w32(kRow)), c.row);
        EXPECT_EQ(int32_t(w32(kPicked)), -1);
        EXPECT_EQ(w32(kSound), 0x403u);
        EXPECT_EQ(w16(kCounter), c.counter);
    }

    // Leaving a held column.
    reset(0);
    // Column 1 is held, so leaving it must bring the focus back to 1 + 6 = 7.
    w32(kHeld, 1);
    // Bit 0x80 in the low byte marks the held state; releasing takes 0x7885 back to 0x7805, still
    // the same cell.
    w16(object(8) + 0x60, 0x7885);
    w16(object(6) + 0x4A, 2);
    EXPECT_EQ(command(7), 10);
    EXPECT_EQ(w16(kCounter), 2);
    EXPECT_EQ(w16(kFocus), 7);
    EXPECT_EQ(int32_t(w32(kHeld)), -1);
    EXPECT_EQ(w16(object(8) + 0x60), 0x7805);
    EXPECT_EQ(w16(object(6) + 0x4A), 0);
    EXPECT_EQ(w16(object(8) + 0x48), 4);
    EXPECT_EQ(w16(object(8) + 0x4A), 0x50);
    EXPECT_EQ(w8(object(8) + 0x4F), 0x22);
    EXPECT_EQ(w16(object(9) + 0x48), 0xFFFD);
    EXPECT_EQ(w16(object(9) + 0x4A), 0x30);
    EXPECT_EQ(f32(object(9) + 0x44), 28.0f);
    EXPECT_EQ(w16(object(4) + 0x4A) & 2, 2);
    EXPECT_EQ(w32(kSound), 0x418u);

    // Nothing picked or held: back to the buttons.
    reset(0);
    // Setting all four low flag bits shows which ones the command clears: object 0 loses all of
    // them, objects 3 and 4 only bit 1.
    for (uint32_t k = 0; k < 8; ++k) w16(object(k) + 0x4A, 0x0F);
    EXPECT_EQ(command(6), 10);
    EXPECT_EQ(w16(kFocus), 2);
    EXPECT_EQ(w16(object(0) + 0x4A), 0);
    EXPECT_EQ(w16(object(3) + 0x4A), 0x0D);
    EXPECT_EQ(w16(object(4) + 0x4A), 0x0D);
    EXPECT_EQ(w16(object(4) + 0x60), 1591);
    EXPECT_EQ(w16(object(8) + 0x4A) & 2, 2);
    ASSERT_EQ(calls_to(0x8011A2E0).size(), 1u);
    EXPECT_EQ(calls_to(0x8011A2E0)[0].a0, object(8));
    EXPECT_EQ(calls_to(0x80166C34).at(0).a0, 1101u);

    // The back button on a mode with low bits 0 acts as command 7 and stays.
    reset(0x40);
    EXPECT_EQ(command(1588), 10);
    EXPECT_EQ(w16(kCounter), 1);
    EXPECT_EQ(w16(object(4) + 0x60), 1591);
    // With low bits 2 the same button ends the page instead: it returns 512 rather than 10 and
    // plays 0x403.
    reset(0x42);
    EXPECT_EQ(command(1588), 512);
    EXPECT_EQ(w16(kCounter), 1);
    EXPECT_EQ(w32(kSound), 0x403u);
}

TEST_F(PrematchScreen10Grid, EnterGridAndSortCommands) {
    struct Case {
        const char* name;
        uint16_t mode, kind;
        std::set<uint32_t> marks;
        int32_t column, row;
        uint16_t grid_kind;
    };
    // Entering looks for the first unmarked cell: with 0 to 2 marked it is cell 3, and with the
    // whole of column 0 marked it is cell 8, column 1, row 0. The hold button and the entry grid
    // start at cell 0 even though it is marked.
    const Case cases[] = {
        {"first unmarked item", 0, 1575, {0, 1, 2}, 0, 3, 0x7803},
        {"all of column 0 marked", 0, 1575, {0, 1, 2, 3, 4, 5, 6, 7}, 1, 0, 0x7808},
        {"hold button starts at the top", 0, 1574, {0, 1}, 0, 0, 0x7800},
        {"entry grid", 1, 1575, {0}, 0, 0, 0x3163},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.mode);
        marked = c.marks;
        w16(object(2) + 0x60, c.kind);
        w16(kFocus, 2);
        w16(object(8) + 0x4A, 3);
        w32(0x8016A584, 5);
        // A position that no row expects, so the command has to set both words itself.
        cursor(1, 5);
        EXPECT_EQ(command(1), 10);
        EXPECT_EQ(w16(kCounter), 1);
        EXPECT_EQ(w16(object(4) + 0x62), 2);
        EXPECT_EQ(int32_t(w32(kColumn)), c.column);
        EXPECT_EQ(int32_t(w32(kRow)), c.row);
        EXPECT_EQ(w16(kFocus), c.column + 6);
        EXPECT_EQ(w16(object(8) + 0x4A), 0);
        EXPECT_EQ(w16(object(8) + 0x60), c.grid_kind);
        EXPECT_EQ(w16(object(0) + 0x4A) & 2, 2);
        // Entering the item grid resets this word to -1; the entry grid leaves the 5 written
        // above.
        EXPECT_EQ(int32_t(w32(0x8016A584)), c.mode & 1 ? 5 : -1);
    }

    // The four sort commands pass 0 to 3 to the sort routine, and its answer 12 ends up in object
    // 8's +0x62.
    for (uint32_t cmd = 1579; cmd <= 1582; ++cmd) {
        reset(2);
        EXPECT_EQ(command(cmd), 10);
        EXPECT_EQ(calls_to(0x8015A150).at(0).a0, cmd - 1579);
        EXPECT_EQ(w16(object(8) + 0x62), 12);
        EXPECT_EQ(w16(object(8) + 0x76), 4);
        EXPECT_EQ(w16(object(8) + 0x60), 0x3300);
    }
}

TEST_F(PrematchScreen10Grid, ItemGridActions) {
    // Rebuilds an item's starting bytes from the formula in reset(), so expected contents do not
    // depend on memory that an earlier step has changed.
    const auto original = [](uint32_t id) {
        std::vector<uint8_t> v;
        for (uint32_t i = 0; i < 148; ++i) v.push_back(uint8_t(id * 16 + i));
        return v;
    };
    // Nothing picked: the cell is picked and the cursor moves on.
    w16(object(2) + 0x60, 1578);
    cursor(0, 2);
    EXPECT_EQ(command(5), 10);
    EXPECT_EQ(w32(kPicked), 2u);
    EXPECT_EQ(w32(kRow), 3u);
    EXPECT_EQ(w32(kSound), 0x418u);
    EXPECT_EQ(w16(kCounter), 1);

    // Copy of item 2 onto item 9 (column 1, row 1).
    cursor(1, 1);
    // The pick from the step before is still set, so the same command now copies; running these
    // two steps in another order would change what is tested.
    EXPECT_EQ(command(5), 10);
    EXPECT_EQ(bytes(item(9), 148), original(2));
    EXPECT_EQ(bytes(item(2), 148), original(2));
    // 0x20 records a change in column 1 and 0x40 one in column 0. This copy writes only item 9, in
    // column 1; the swap below touches both columns and gives 0x60.
    EXPECT_EQ(w16(kMode), 0x20);
    EXPECT_EQ(int32_t(w32(kPicked)), -1);

    // Swap of item 12 and item 1.
    reset(0);
    w16(object(2) + 0x60, 1575);
    // Item 12 is column 1, row 4, and the cursor is on item 1 in column 0, so the exchange crosses
    // the columns.
    w32(kPicked, 12);
    cursor(0, 1);
    EXPECT_EQ(command(5), 10);
    EXPECT_EQ(bytes(item(1), 148), original(12));
    EXPECT_EQ(bytes(item(12), 148), original(1));
    EXPECT_EQ(w16(kMode), 0x60);

    // The information button opens the item's message only when it is in use.
    for (uint8_t in_use : {0, 1}) {
        reset(0);
        w16(object(2) + 0x60, 1576);
        // The fill pattern leaves (160 + 0x78) & 0xFF = 0x18 in this byte, which would count as in
        // use, so the 0 has to be written explicitly.
        w8(item(10) + 0x78, in_use);
        cursor(1, 2);
        EXPECT_EQ(command(5), 10);
        const auto m = calls_to(0x8010128C);
        // in_use doubles as the expected number of messages, 0 or 1.
        ASSERT_EQ(m.size(), in_use);
        if (in_use) EXPECT_EQ((std::vector<uint32_t>{m[0].a0, m[0].a1}), (std::vector<uint32_t>{0x40A, 10}));
    }

    // The hold button on an item in use holds its column.
    reset(0);
    w16(object(2) + 0x60, 1574);
    w8(item(9) + 0x78, 1);
    w16(object(8) + 0x60, 0x7809);
    w16(object(9) + 0x4A, 1);
    w16(kFocus, 7);
    cursor(1, 1);
    EXPECT_EQ(command(5), 10);
    EXPECT_EQ(w32(kHeld), 1u);
    EXPECT_EQ(w16(kFocus), 4);
    // Holding sets bit 0x80 of the kind, the bit that leaving the held column clears again.
    EXPECT_EQ(w16(object(8) + 0x60), 0x7889);
    EXPECT_EQ(f32(object(8) + 0x44), 35.0f);
    EXPECT_EQ(w16(object(8) + 0x4A), 0x10);
    EXPECT_EQ(w16(object(9) + 0x4A), 0x50);
    EXPECT_EQ(w8(object(9) + 0x56), 0xFF);
    EXPECT_EQ(f32(object(9) + 0x44), 28.0f);
    // Object 4 now has the back button's kind, 1588, the value that BackCommandsAndCounter passes
    // as a command.
    EXPECT_EQ(w16(object(4) + 0x60), 1588);
    EXPECT_EQ(w16(object(6) + 0x4A) & 2, 2);
}

TEST_F(PrematchScreen10Grid, EntryGridChoiceAndSave) {
    // The hold button in an entry grid chooses the entry and opens its editor.
    reset(1);
    w16(object(2) + 0x60, 1574);
    // Three entries are in use, so the chosen one goes to index 3 and the count becomes 4.
    w32(0x800B62E8, 3);
    cursor(1, 4);
    // 24 is the fake editor's answer, passed on as the command's result.
    EXPECT_EQ(command(5), 24);
    EXPECT_EQ(w16(kCounter), 2);
    const auto chosen = calls_to(0x8011D958);
    ASSERT_EQ(chosen.size(), 1u);
    // Column 1, row 4 is id 0xC01 + 4 + 0x100 = 0xD05.
    EXPECT_EQ((std::vector<uint32_t>{chosen[0].a0, chosen[0].a1, chosen[0].a2}), (std::vector<uint32_t>{3, 0xD05, 0}));
    EXPECT_EQ(w32(0x800B62E8), 4u);
    EXPECT_EQ(w32(0x80179060), 4u);
    EXPECT_EQ(calls_to(0x8015FB70).at(0).a0, 3u);
    EXPECT_EQ(calls_to(0x80166498).at(0).a0, 0x417u);

    struct Case {
        const char* name;
        uint16_t mode;
        int32_t pak;
        uint32_t pak_step, saves;
    };
    // Bit 0x20 calls for the pak step and 0x40 for the save. An entry save makes 17 calls, 16
    // entries and one list, while an item save makes a single call. A nonzero pak result stops the
    // save: mode 0x61 with result 6 saves nothing.
    const Case cases[] = {
        {"entries, both columns", 0x61, 0, 0x800FB7F0, 17},
        {"entries, pak result skips the save", 0x61, 6, 0x800FB7F0, 0},
        {"entries, column 0 only", 0x41, 0, 0, 17},
        {"items, both columns", 0x60, 0, 0x800FBC9C, 1},
        {"items, nothing changed", 0x00, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.mode);
        pak = c.pak;
        EXPECT_EQ(command(1591), 512);
        EXPECT_EQ(w16(kCounter), 1);
        EXPECT_EQ(w32(kSound), 0x402u);
        EXPECT_EQ(calls_to(0x800FB7F0).size() + calls_to(0x800FBC9C).size(), c.pak_step ? 1u : 0u);
        if (c.pak_step) EXPECT_EQ(calls_to(c.pak_step).size(), 1u);
        // The row after the one with result 6 runs no pak step and expects 0, so the word must be
        // written even then; reset() does not clear it.
        EXPECT_EQ(w32(0x800A3FCC), uint32_t(c.pak));
        if (c.pak) EXPECT_EQ(calls_to(0x8010128C).at(0).a0, 0x206u);
        const size_t saves = calls_to(0x800F716C).size() + calls_to(0x800FB324).size() + calls_to(0x800F8144).size();
        EXPECT_EQ(saves, c.saves);
        if (c.saves == 17) {
            EXPECT_EQ(calls_to(0x800F716C).front().a0, 0xC01u);
            // First id 0xC01 and last id 0xC10 cover the 16 rows of column 0.
            EXPECT_EQ(calls_to(0x800F716C).back().a0, 0xC10u);
            EXPECT_EQ(calls_to(0x800FB324).at(0).a0, kSlots);
        }
    }

    // Reload: the records come back from the save image and the page is rebuilt.
    reset(0);
    EXPECT_EQ(command(1592), 512);
    EXPECT_EQ(calls_to(0x800F8110).at(0).a0, kTable);
    EXPECT_EQ(calls_to(0x80159550).size(), 1u);
    EXPECT_EQ(w32(kSound), 1027u);
    EXPECT_EQ(w16(kCounter), 1);
}

// Adds entry contents to the grid fixture and calls the copy routine directly, without going
// through the command routine. An entry's data lies in three places, and a copy is complete only
// when all of them have moved.
class PrematchEntryCopy : public PrematchScreen10Grid {
protected:
    // Fills entry cell `cell`'s data with bytes derived from `seed`.
    void fill(uint32_t id, uint8_t seed) {
        // 62 bytes are filled per variant although variants are 64 apart; the last two are neither
        // filled nor compared.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t b = 0; b < 62; ++b) w8(variant_at(id, i) + b, uint8_t(seed + i * 62 + b));
        // The record's bytes start at seed * 3 and the list record's use seed ^ b, so the parts of
        // an entry follow different patterns.
        for (uint32_t b = 0; b < 192; ++b) w8(record_at(id) + b, uint8_t(seed * 3 + b));
        for (uint32_t b = 0; b < 10; ++b) w8(slot_at(id) + b, uint8_t(seed ^ b));
    }
    // Joins the four variants, the record and the list record into one run of 4 * 62 + 192 + 10 =
    // 450 bytes, so that a single comparison covers the whole entry.
    std::vector<uint8_t> data(uint32_t id) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < 4; ++i) {
            const auto v = bytes(variant_at(id, i), 62);
            out.insert(out.end(), v.begin(), v.end());
        }
        const auto r = bytes(record_at(id), 192), s = bytes(slot_at(id), 10);
        out.insert(out.end(), r.begin(), r.end());
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    // The caller's kind decides between copy (1575) and swap (1577). from and to are cell numbers,
    // not entry ids.
    void copy(uint32_t from, uint32_t to, uint32_t kind) {
        const uint32_t before = reg(29);
        arg(0, from);
        arg(1, to);
        arg(2, kind);
        ASSERT_TRUE(run(func_8015A82C));
        EXPECT_EQ(reg(29), before);
    }
};

TEST_F(PrematchEntryCopy, CopyAndSwap) {
    // Cells: 2 is entry 0xC03, 0x13 is 0xD04.
    fill(0xC03, 0x10);
    fill(0xD04, 0x80);
    // Both contents are saved before the call, since afterwards the target's old bytes can no
    // longer be read.
    const auto a = data(0xC03), b = data(0xD04);
    copy(2, 0x13, 1575);
    EXPECT_EQ(data(0xD04), a);
    EXPECT_EQ(data(0xC03), a);
    EXPECT_EQ(w16(kMode), 0x20);
    EXPECT_EQ(heap_calls, 0u) << "a copy needs no buffers";

    reset(1);
    // reset() does not restore entry data, and the copy above left both entries equal, so they are
    // filled again.
    fill(0xC03, 0x10);
    fill(0xD04, 0x80);
    // A swap needs two buffers; both must be freed afterwards and the two words checked below must
    // be 0.
    heap_answers = {0x80400000, 0x80401000};
    copy(0x13, 2, 1577);
    EXPECT_EQ(data(0xC03), b);
    EXPECT_EQ(data(0xD04), a);
    // The entry-grid bit 1 stays, and both change bits are added because the cells lie in
    // different columns.
    EXPECT_EQ(w16(kMode), 0x61);
    EXPECT_EQ(calls_to(0x80000A00).size(), 2u);
    EXPECT_EQ(w32(0x8011926C), 0u);
    EXPECT_EQ(w32(0x80118EB4), 0u);
}

TEST_F(PrematchEntryCopy, SwapWithoutBuffersChangesNothing) {
    // Each row lets one of the two allocations fail. That the second block is freed when the first
    // request got 0 shows that both are requested before the results are tested.
    for (const auto& answers : {std::vector<uint32_t>{0x80400000, 0}, std::vector<uint32_t>{0, 0x80401000}}) {
        reset(1);
        fill(0xC03, 0x10);
        fill(0xD04, 0x80);
        // slot0 is the list record at index 0, which belongs to neither entry (their indexes are 3
        // and 20), and it must not be written when the swap is given up.
        const auto a = data(0xC03), b = data(0xD04), slot0 = bytes(kSlots, 10);
        heap_answers = answers;
        copy(2, 0x13, 1577);
        EXPECT_EQ(data(0xC03), a);
        EXPECT_EQ(data(0xD04), b);
        EXPECT_EQ(bytes(kSlots, 10), slot0);
        // No change bits may be set, or a later save would treat the untouched columns as altered.
        EXPECT_EQ(w16(kMode), 1);
        const auto freed = calls_to(0x80000A00);
        ASSERT_EQ(freed.size(), 1u);
        // Exactly the block that was obtained is released, whichever request it came from.
        EXPECT_EQ(freed[0].a0, answers[0] ? answers[0] : answers[1]);
        EXPECT_EQ(w32(0x8011926C), 0u);
        EXPECT_EQ(w32(0x80118EB4), 0u);
    }
}

} // namespace
