// Screen 23's field editor in guest memory: its objects with layout
// entries, the descriptor table, the far image's record table and fakes for
// the editor's callees outside it (text formatting, character tables, page
// lookups, save and item routines, the scene logic's follow-ups).
#pragma once

#include <string>

#include "game_test_kit.hpp"

namespace prematch_field_editor_test {

using namespace game_test;

constexpr uint32_t kBase = 0x80388860;
constexpr uint32_t kTable = kBase - 560;
constexpr uint32_t kObjects = 0x80300000;
constexpr uint32_t kLayouts = 0x80310000;
constexpr uint32_t kCharacters = 0x80320000;
constexpr uint32_t kDescriptors = 0x80170994;
constexpr uint32_t kFocus = 0x8017824C, kMode = 0x80178252;
constexpr uint32_t kColumn = 0x80176568, kRow = 0x8017656C, kFieldId = 0x80176570, kPart = 0x80176574;
constexpr uint32_t kColumns = 0x801764B8, kRows = 0x801764BC;
constexpr uint32_t kYear = 0x80178FC0, kMonth = 0x80178FC4, kDay = 0x80178FC8, kPacked = 0x80178FCC;
// The number picker keeps its tenths in the month word, times ten: 70 there packs as 7, and a
// packed 29 (3 * 8 + 5) opens as 50.
constexpr uint32_t kTenths = kMonth;
constexpr uint32_t kOriginal = 0x801189E0, kWorking = 0x80118A02;
constexpr uint32_t kSound = 0x80179118, kQueue = 0x80176628, kScreen = 0x8003ED34;
constexpr uint32_t kPressed = 0x80119288, kButtons = 0x80119286;
constexpr uint32_t kSelection = 0x800A4AB0;
constexpr uint16_t kTwo = 0x8800; // a two-byte character: lead byte 0x88

// Shared base of the editor's tests. SetUp builds the guest memory and fakes, the small writers
// below put one field or text in place, and run_checked runs a routine on them.
class FieldEditorTest : public GameCodeTest {
protected:
    uint32_t character_table = kCharacters;
    int32_t large_page_of_row = 0, large_page_scroll = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80089038, kBase);
        w32(0x8017825C, kObjects);
        // Nine cleared objects of 136 bytes: 0-5 are the side menu's rows, 6 and 7 the headings, 8
        // the grid. The pointer at +0x64 leads to an 8-byte layout entry; object 3 gets 103 and
        // 60, so no two entries look alike.
        for (uint32_t k = 0; k < 9; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            w32(object(k) + 0x64, kLayouts + 8 * k);
            w16(kLayouts + 8 * k, uint16_t(100 + k));
            w16(kLayouts + 8 * k + 2, uint16_t(20 * k));
        }
        // Days per month, indexed by month - 1. February stays at 28 here, so a 29 in a test comes
        // from the leap year rule of the code under test.
        for (uint32_t m = 1; m <= 12; ++m) w8(0x80170A14 + m - 1, uint8_t(m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31));
        for (auto a : {0x800094BCu, 0x800EA1B4u, 0x800EA394u, 0x8011E2BCu, 0x800F677Cu, 0x800F8110u, 0x801441F8u,
                       0x80144420u, 0x80145CF8u, 0x801500ECu, 0x800F6F9Cu, 0x800F6B7Cu, 0x8015BC60u, 0x801494CCu})
            fake(a);
        // Capturing this lets a test change the answer after SetUp, for instance to 0 for a page
        // without a character table.
        fake(0x80127E84, [this](uint8_t*, zarnet_context* c) { c->r2 = S32(character_table); });
        // The character's own two-byte form: width 2 above 0xFF, else 1.
        fake(0x80009688, [](uint8_t*, zarnet_context* c) {
            const uint32_t code = U32(c->r4) & 0xFFFF;
            c->r2 = S32(code);
            c->r3 = code > 0xFF ? 2 : 1;
        });
        fake(0x80127A94, [this](uint8_t*, zarnet_context* c) { c->r2 = large_page_of_row; });
        fake(0x801279F8, [this](uint8_t*, zarnet_context* c) { c->r2 = large_page_scroll; });
        // Differing results let a test tell from v0 which follow-up a commit ended in: 31, 23, 9
        // or 14.
        fake(0x801449BC, [](uint8_t*, zarnet_context* c) { c->r2 = 31; });
        fake(0x80159874, [](uint8_t*, zarnet_context* c) { c->r2 = 23; });
        fake(0x80159678, [](uint8_t*, zarnet_context* c) { c->r2 = 9; });
        fake(0x800F6760, [](uint8_t*, zarnet_context* c) { c->r2 = 0x2A4C; });
        fake(0x80151840, [](uint8_t*, zarnet_context* c) { c->r2 = 14; });
        // -1 stands for no sound requested, so a key that stays silent can be checked as well.
        w32(kSound, uint32_t(-1));
    }

    static uint32_t object(uint32_t k) { return kObjects + 136 * k; }
    static uint32_t grid() { return object(8); }
    // The cast makes id -1 wrap to kTable - 148, the place just before the table, which a commit
    // without an item must leave alone.
    static uint32_t record(int32_t id) { return kTable + 148 * uint32_t(id); }

    // Descriptor of field id: capacity and flags.
    void field(uint32_t id, uint8_t capacity, uint8_t flags) {
        // Entries are four bytes, found by the low seven bits of the id: 0x5113 uses entry 0x13,
        // with the capacity at +1 and the flags at +2.
        w8(kDescriptors + 4 * (id & 0x7F) + 1, capacity);
        w8(kDescriptors + 4 * (id & 0x7F) + 2, flags);
    }
    void bytes(uint32_t at, std::initializer_list<uint8_t> b, bool terminate = true) {
        uint32_t i = 0;
        for (uint8_t c : b) w8(at + i++, c);
        if (terminate) w8(at + i, 0);
    }
    std::string text(uint32_t at, uint32_t max = 64) const {
        std::string s;
        for (uint8_t c; s.size() < max && (c = w8(at + uint32_t(s.size()))) != 0;) s.push_back(char(c));
        return s;
    }
    void put_text(uint32_t at, const std::string& s) {
        // Runs one step past the last character to write the terminator; bytes behind it keep
        // their old values.
        for (size_t i = 0; i <= s.size(); ++i) w8(at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    }
    int32_t s32(uint32_t a) const { return int32_t(w32(a)); }
    void cursor(int32_t column, int32_t row) {
        w32(kColumn, uint32_t(column));
        w32(kRow, uint32_t(row));
    }
    // Runs f with sp and ra checked to come back.
    void run_checked(TranslatedFunc* f) {
        // Clearing the log first means calls_to counts the calls of this run alone.
        calls.clear();
        const uint32_t sp = reg(29), ra = reg(31);
        ASSERT_TRUE(run(f));
        EXPECT_EQ(reg(29), sp);
        EXPECT_EQ(reg(31), ra);
    }
};

} // namespace prematch_field_editor_test
