// The item page's command routine, entered as the fan edition's wrapper
// enters it: through the far resume routine, with the real trampolines in
// between. Its callees (mark value, pop-up, selection finish, field editor,
// packer, text lookup, the scene mode) are fakes.
#include "game_test_kit.hpp"

GAME_DECL(80387030); // the far resume routine of the body

namespace {

using namespace game_test;

constexpr uint32_t kBase = 0x80388860;
// The records are expected 560 bytes below the address that SetUp stores at 0x80089038, so
// 0x80388860 puts record 0 at 0x80388630. Change the two together, or record() and the routine
// look at different memory.
constexpr uint32_t kTable = kBase - 560;
constexpr uint32_t kIcons = 0x80300000;
constexpr uint32_t kLayouts = 0x80310000;
constexpr uint32_t kLayer = 0x80320000;
constexpr uint32_t kScreen11 = 0x80330000;
constexpr uint32_t kLastRow = 0x80340000;
constexpr uint32_t kName = 0x80340100;
constexpr uint32_t kFocus = 0x8017713C;
constexpr uint32_t kSelection = 0x800A4AB0;
constexpr uint32_t kSound = 0x80179118;
constexpr uint32_t kQueue = 0x80176628;
constexpr uint32_t kOrdinal = 0x801764D8;
constexpr uint32_t kStaging = 0x80179120;
constexpr uint32_t kRowText = 0x80118E18;
// These fake results differ from each other and from the 1, 9, 512 and 1112 expected elsewhere, so
// the value in v0 tells which callee the command ended in.
constexpr int32_t kFinish = 77, kEditor = 21, kScreen10 = 10;

// A test fills in the globals it needs, sends a command number through command(), then checks v0,
// memory and the recorded calls. Icons 0-7 stand for items, 8 and 9 take fixed kinds, and 10
// carries the selected item while the others are moved away.
class PrematchItemCommand : public GameCodeTest {
protected:
    int32_t mode = 0;
    void SetUp() override {
        GameCodeTest::SetUp();
        w32(0x80089038, kBase);
        w32(0x8017714C, kIcons);
        w32(0x80178C1C, kLayer);
        // Each of the eleven icons is zeroed and pointed at its own 8-byte layout, x first and
        // then y. The y values are all different, so a position shows which layout it came from:
        // icon 4 gives 40 + 40 = 80, icon 2 gives 60.
        for (uint32_t k = 0; k < 11; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(icon(k) + i, 0);
            w32(icon(k) + 0x64, kLayouts + 8 * k);
            w16(kLayouts + 8 * k, uint16_t(10 * k));
            w16(kLayouts + 8 * k + 2, uint16_t(40 + 10 * k));
        }
        // Icons 0 and 5 carry a mark; 0xFF is no item.
        fake(0x801593C4, [](uint8_t*, zarnet_context* c) { c->r2 = (U32(c->r4) == 5 || U32(c->r4) == 0) ? 4 : 0; });
        // The lambda reads the field at call time, so a test can change mode between commands
        // without installing the fake again.
        fake(0x8011BB50, [this](uint8_t*, zarnet_context* c) { c->r2 = mode; });
        fake(0x801434A8, [](uint8_t*, zarnet_context* c) { c->r2 = kFinish; });
        fake(0x80160C94, [](uint8_t*, zarnet_context* c) { c->r2 = kEditor; });
        fake(0x8015A3D8, [](uint8_t*, zarnet_context* c) { c->r2 = kScreen10; });
        fake(0x800F79D0, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kLastRow); });
        fake(0x800E9EE8, [](uint8_t*, zarnet_context* c) { c->r2 = S32(kName); });
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) + 1); });
        for (uint32_t a : {0x8011A2E0u, 0x800F8144u, 0x800F677Cu, 0x80166498u, 0x8010128Cu}) fake(a);
        // The row text starts 7 bytes into the row that the 0x800F79D0 fake returns, while the
        // set-up's name starts at byte 0 of its buffer.
        text(kLastRow + 7, "Orin");
        text(kName, "Kestrel");
        // All ones marks the sound word as untouched; a command that asks for a sound overwrites
        // it.
        w32(kSound, uint32_t(-1));
    }
    static uint32_t icon(uint32_t k) { return kIcons + 136 * k; }
    // An id of -1 wraps in the unsigned arithmetic to the 148 bytes just before the table. The
    // result test uses that to see that no byte is written there when there is no current item.
    static uint32_t record(int32_t id) { return kTable + 148 * uint32_t(id); }
    // The loop runs one step past the last character to write the terminating zero, which the
    // reading overload needs to stop.
    void text(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) w8(at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    }
    std::string text(uint32_t at) const {
        std::string s;
        for (uint8_t c; (c = w8(at + uint32_t(s.size()))) != 0;) s.push_back(char(c));
        return s;
    }
    // Runs command a0; the callee-saved registers, sp, ra and f20 must come
    // back as they went in.
    void command(int32_t a0) {
        // The call log is emptied here, so calls_to() after a command covers that command alone.
        calls.clear();
        // Each saved register gets its own value, 0x1010 to 0x1017, so two registers restored in
        // swapped order would show up as well as a lost one.
        for (int i = 16; i < 24; ++i) reg(i, 0x1000u + uint32_t(i));
        ctx.f20.d = 2.5;
        const Registers before = Registers::of(ctx);
        arg(0, uint32_t(a0));
        // A fatal assertion leaves only this helper, not the test that called it, so later
        // expectations still run and may fail as a consequence.
        ASSERT_TRUE(run(func_80387030));
        const Registers after = Registers::of(ctx);
        for (int i : {16, 17, 18, 19, 20, 21, 22, 23, 29, 31}) EXPECT_EQ(after.r[i], before.r[i]) << "r" << i;
        EXPECT_EQ(after.f[20], before.f[20]);
    }
};

// Command 13 brings the page back after a selection. Icon 2 is treated as focused throughout the
// icon pass, and only then does the focus saved in icon 10 at +0x62 replace it, so kFocus goes
// from 2 to 4.
TEST_F(PrematchItemCommand, RefreshGivesMarksAndModeBits) {
    struct Icon {
        uint16_t kind, flags;
        uint16_t kind_after, flags_after;
    };
    // In the low byte of the flags, the upper nibble becomes 5 on all eight icons. For an item
    // icon bits 1 and 3 are cleared and a mark adds bit 2: 0x0B gives 0x51, or 0x55 when marked. A
    // kind of 0xFFFF keeps its low nibble, so 0x0B gives 0x5B.
    const Icon icons[8] = {
        {0x7805, 0x0A0B, 0x7805, 0x0A55}, // marked
        {0x7806, 0x0A0B, 0x7806, 0x0A51}, // unmarked
        {0x7880, 0x0A0B, 0x7800, 0x0A53}, // focused: no mark, kind and bit 3 cleared
        {0xFFFF, 0x0A0B, 0xFFFF, 0x0A5B}, // empty: flags kept apart from the mode bits
        {0x78FF, 0x00A4, 0x78FF, 0x0054}, {0xFFFF, 0x0000, 0xFFFF, 0x0050},
        {0xFFFF, 0x0000, 0xFFFF, 0x0050}, {0xFFFF, 0x00FF, 0xFFFF, 0x005F},
    };
    for (uint32_t i = 0; i < 8; ++i) {
        w16(icon(i) + 0x60, icons[i].kind);
        w16(icon(i) + 0x4A, icons[i].flags);
    }
    w16(kFocus, 2);
    // The two byte pairs are a signed step and a count. Here the pair at 0x8017109A goes to icons
    // 0-7, where 0xF0 is sign-extended to 0xFFF0, and the pair at 0x80171094 goes to icon 10.
    w8(0x8017109A, 0xF0);
    w8(0x8017109B, 7);
    w8(0x80171094, 5);
    w8(0x80171095, 3);
    w16(icon(10) + 0x62, 4);
    w16(icon(10) + 0x4A, 0x00C1);
    command(13);
    EXPECT_EQ(v0(), 9u);
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w16(icon(i) + 0x60), icons[i].kind_after);
        EXPECT_EQ(w16(icon(i) + 0x4A), icons[i].flags_after);
        EXPECT_EQ(w16(icon(i) + 0x48), 0xFFF0);
        EXPECT_EQ(w8(icon(i) + 0x4F), 7);
    }
    std::vector<uint32_t> marked;
    for (const auto& c : calls_to(0x801593C4)) {
        EXPECT_EQ(c.a1, 0u);
        marked.push_back(c.a0);
    }
    // Only icons 0, 1 and 4 ask for a mark. The focused icon must not ask: its kind 0x7880 becomes
    // 0x7800, item 0, which the fake would mark. The 0xFFFF icons have no item to ask about.
    EXPECT_EQ(marked, (std::vector<uint32_t>{5, 6, 0xFF}));
    // These kinds equal the command numbers 1570 and 1572 that are sent in the tests below.
    EXPECT_EQ(w16(icon(8) + 0x60), 1570);
    EXPECT_EQ(w16(icon(9) + 0x60), 1572);
    EXPECT_EQ(w16(icon(10) + 0x4A), 0x0031);
    EXPECT_EQ(w16(icon(10) + 0x48), 5);
    EXPECT_EQ(w8(icon(10) + 0x4F), 3);
    // Icon 10 takes the layout y of the icon it returns to, number 4: 40 + 10 * 4 = 80.
    EXPECT_EQ(f32(icon(10) + 0x44), 80.0f);
    EXPECT_EQ(w16(kFocus), 4);
    EXPECT_EQ(w16(icon(10) + 0x62), 0);
    EXPECT_EQ(w32(kSound), uint32_t(-1));
}

// The page's exits and buttons: result, sound word, the calls made and the
// globals left behind.
TEST_F(PrematchItemCommand, ExitsAndButtons) {
    struct Case {
        int32_t command;
        bool saved;
        int32_t mode;
        int16_t queue;
        int32_t result;
        bool sound;
        int16_t queue_after;
        bool finished, packed;
    };
    // Saved rows run the packer and leave the queue count alone. Unsaved 11 and 1591 go through
    // the pop-up and the selection finish and take one off the count, 2 to 1, but stop at 0. 1570
    // calls the finish without the pop-up, and 1576 only sounds a tone.
    const Case cases[] = {
        {11, true, 3, 2, 1112, true, 2, false, true},
        {1571, true, 4, 2, 1, true, 2, false, true},
        {1591, true, 5, 2, 1, true, 2, false, true},
        {11, false, 3, 2, kFinish, true, 1, true, false},
        {1591, false, 3, 0, kFinish, true, 0, true, false},
        {1570, false, 3, 2, kFinish, true, 2, false, false},
        {1576, false, 3, 2, 9, false, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << (c.saved ? " saved" : "") << " mode " << c.mode);
        mode = c.mode;
        // The unsaved value is 3 and not 0, so the case also shows that a nonzero halfword alone
        // does not lead to the packer; 0x800 does.
        w16(icon(10) + 0x62, c.saved ? 0x800 : 3);
        w16(kQueue, uint16_t(c.queue));
        // Object 12 of the layer starts with a bit in the high byte, so the packed cases can show
        // that bit 1 is added without losing it: 0x0100 becomes 0x0102.
        w16(kLayer + 136 * 12 + 0x4A, 0x0100);
        w16(0x8017811A, 6);
        w32(0x80178FCC, 0x44);
        w32(kSelection, 5);
        w32(kOrdinal, 3);
        w32(kSound, uint32_t(-1));
        command(c.command);
        EXPECT_EQ(int32_t(v0()), c.result);
        EXPECT_EQ(int32_t(w32(kSound)), c.sound ? 1026 : -1);
        EXPECT_EQ(int16_t(w16(kQueue)), c.queue_after);
        // 1570 also reaches the selection finish although its row has finished false, because that
        // column stands for the finish together with the pop-up.
        EXPECT_EQ(calls_to(0x801434A8).size(), c.finished || c.command == 1570 ? 1u : 0u);
        const auto popups = calls_to(0x80166498);
        ASSERT_EQ(popups.size(), c.finished ? 1u : 0u);
        if (c.finished) EXPECT_EQ(int32_t(popups[0].a0), -1098);
        ASSERT_EQ(calls_to(0x800F677C).size(), c.packed ? 1u : 0u);
        EXPECT_EQ(calls_to(0x800F8144).size(), c.packed ? 1u : 0u);
        if (c.packed) {
            EXPECT_EQ(calls_to(0x800F677C)[0].a0, 0x44u);
            EXPECT_EQ(w16(icon(10) + 0x62), 0);
            EXPECT_EQ(w16(0x8017811A), 0);
            EXPECT_EQ(w16(kLayer + 136 * 12 + 0x4A), 0x0102);
        } else {
            EXPECT_EQ(w16(kLayer + 136 * 12 + 0x4A), 0x0100);
        }
        // Only 1570 drops the current item and row ordinal to -1. Both words are set again for
        // each case, so the order of the table does not matter.
        EXPECT_EQ(int32_t(w32(kSelection)), c.command == 1570 ? -1 : 5);
        EXPECT_EQ(int32_t(w32(kOrdinal)), c.command == 1570 ? -1 : 3);
        const auto tone = calls_to(0x8010128C);
        ASSERT_EQ(tone.size(), c.command == 1576 ? 1u : 0u);
        if (!tone.empty()) EXPECT_EQ(tone[0].a0, 1033u);
    }
}

// A new row: the staging row from the match set-up, the row text from the
// set-up's name, the item's last row, or nothing.
TEST_F(PrematchItemCommand, NewRowStagesTheSetUp) {
    struct Case {
        const char* name;
        uint16_t state;
        uint8_t record_byte;
        uint32_t controller;
        int16_t rows;
        uint8_t staged[4]; // +0x02-+0x05
        const char* text;
        int32_t name_id; // text id asked, -1 none
    };
    // The low bits of the state choose the source: 0x40 the roster, 0x20 a pair, neither a single
    // entry. The name is used where one is looked up; otherwise the text comes from the last row
    // if there is one, and stays empty at 0 rows.
    const Case cases[] = {
        {"roster set-up", 0x40, 0, 0, 0, {0x45, 0, 9, 0}, "Kestrel", 0xF109 + 2},
        {"roster set-up without a name", 0x40, 1, 0, 1, {0x45, 0, 9, 0}, "Orin", -1},
        {"pair", 0x20, 0, 0, 2, {0x11, 0x21, 0x33, 0x34}, "Kestrel", 0xF109 + 5},
        {"single, controlled, first row", 0x00, 0, 1, 0, {0x11, 0, 0x77, 0}, "", -1},
        {"single, controlled, later row", 0x00, 0, 1, 3, {0x11, 0, 0x77, 0}, "Orin", -1},
    };
    constexpr int32_t kItem = 6;
    // Index 1 selects the entries below, so the offsets 28, 4 and 2 are one element of each table.
    // The word 3 at +0x18 is in turn the roster index: halfword 3 holds 0x44, byte 3 holds 9, and
    // byte 3 of the next table holds 2 for the name id 0xF109 + 2.
    w32(0x800906A0, 1);
    w32(0x8009FCE0 + 28 + 0x18, 3);
    w16(0x800B5CC0 + 6, 0x44);
    w8(0x800A3FA0 + 3, 9);
    w8(0x800A44A8 + 3, 2);
    // The staged ids are one higher than the stored ones, 0x10 to 0x11 and 0x20 to 0x21, which
    // matches the one added by the fake at 0x8000A2B0.
    w32(0x800A0730 + 4, 0x10);
    w32(0x800A0734 + 4, 0x20);
    // Memory is big-endian, so this word serves two cases: the pair stages its first byte, 0x33,
    // and the single entry its last, 0x77.
    w32(0x800A35B8 + 4, 0x33000077);
    w8(0x800A35BC + 4, 0x34);
    w16(0x8009B0C0 + 2, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kSelection, kItem);
        w16(record(kItem) + 0x90, uint16_t(c.rows));
        w16(0x800A4160, c.state);
        w8(0x8009FCE0 + 28, c.record_byte);
        w32(0x800A24B0 + 4, c.controller);
        // The 0xAA fill proves that the command clears all 20 staging bytes and the 13 text bytes
        // instead of writing just the parts it needs.
        for (uint32_t i = 0; i < 20; ++i) w8(kStaging + i, 0xAA);
        for (uint32_t i = 0; i < 13; ++i) w8(kRowText + i, 0xAA);
        command(12);
        EXPECT_EQ(int32_t(v0()), kEditor);
        EXPECT_EQ(int32_t(w32(kOrdinal)), c.rows + 1);
        const auto rows = calls_to(0x800F79D0);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].a0, record(kItem));
        EXPECT_EQ(int32_t(rows[0].a1), c.rows);
        for (uint32_t i = 0; i < 20; ++i) {
            const uint8_t want = i >= 2 && i < 6 ? c.staged[i - 2] : 0;
            EXPECT_EQ(w8(kStaging + i), want) << "staging +" << i;
        }
        EXPECT_EQ(text(kRowText), c.text);
        // The rest of the buffer must be zero, not only the terminator: after the 7 letters of
        // Kestrel, bytes 7 to 12 are checked.
        for (uint32_t i = uint32_t(std::string(c.text).size()); i < 13; ++i) EXPECT_EQ(w8(kRowText + i), 0) << i;
        const auto names = calls_to(0x800E9EE8);
        ASSERT_EQ(names.size(), c.name_id >= 0 ? 1u : 0u);
        if (c.name_id >= 0) EXPECT_EQ(int32_t(names[0].a0), c.name_id);
        ASSERT_EQ(calls_to(0x80160C94).size(), 1u);
        EXPECT_EQ(calls_to(0x80160C94)[0].a0, 0x5114u);
    }
}

// A command that is itself an item id selects that item. This is the counterpart of the refresh:
// the old focus is kept in icon 10 at +0x62 and bit 0x80 tags the chosen icon, the two things
// command 13 later reads and clears.
TEST_F(PrematchItemCommand, SelectingAnItemMovesTheIconsAway) {
    w16(kFocus, 2);
    for (uint32_t i = 0; i < 8; ++i) {
        w16(icon(i) + 0x60, uint16_t(0x7800 + i));
        w16(icon(i) + 0x4A, 0x00E0);
        f32(icon(i) + 0x44, 50.0f);
    }
    // The pairs swap roles compared with the refresh: 0x80171094 now drives icons 0-7, with 0xFB
    // sign-extended to 0xFFFB, and 0x8017109A drives icon 10.
    w8(0x80171094, 0xFB);
    w8(0x80171095, 4);
    w8(0x8017109A, 2);
    w8(0x8017109B, 6);
    w16(0x801705C4, 0x0640);
    w16(0x801705C6, 0x12);
    w16(0x801705C8, 0);
    w16(icon(8) + 0x4A, 0x000F);
    w16(icon(10) + 0x4A, 0x12F1);
    command(19);
    EXPECT_EQ(v0(), 9u);
    EXPECT_EQ(w32(kSelection), 19u);
    const auto shown = calls_to(0x8011A2E0);
    ASSERT_EQ(shown.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].a0, icon(i));
        EXPECT_EQ(int32_t(shown[i].a1), i == 2 ? -1 : 0);
        EXPECT_EQ(w16(icon(i) + 0x60), i == 2 ? 0x7882 : 0x7800 + i);
        EXPECT_EQ(w16(icon(i) + 0x4A), i == 2 ? 0x0018 : 0x001A);
        EXPECT_EQ(f32(icon(i) + 0x44), -32.0f);
        EXPECT_EQ(w16(icon(i) + 0x48), 0xFFFB);
        EXPECT_EQ(w8(icon(i) + 0x4F), 4);
    }
    EXPECT_EQ(w16(icon(8) + 0x4A), 0);
    EXPECT_EQ(w16(icon(8) + 0x60), 0x0640);
    EXPECT_EQ(w16(icon(8) + 0x5A), 0x12);
    EXPECT_EQ(w16(icon(9) + 0x4A) & 1, 1);
    // The kind is 0x7900 plus the item id, 19 or 0x13.
    EXPECT_EQ(w16(icon(10) + 0x60), 0x7913);
    EXPECT_EQ(w8(icon(10) + 0x56), 0xFF);
    EXPECT_EQ(w16(icon(10) + 0x62), 2);
    EXPECT_EQ(w16(icon(10) + 0x4A), 0x1250);
    EXPECT_EQ(w16(icon(10) + 0x48), 2);
    EXPECT_EQ(w8(icon(10) + 0x4F), 6);
    EXPECT_EQ(f32(icon(10) + 0x44), 60.0f);
    EXPECT_EQ(w16(kFocus), 8);
}

// Commands the fan edition's wrapper keeps from the body still work when
// the body is entered with them.
TEST_F(PrematchItemCommand, CommandsTheWrapperKeeps) {
    // 127: the first free record of items 0-7 starts a new item.
    for (int32_t id = 0; id < 8; ++id) w8(record(id) + 0x78, id < 3 ? 1 : 0);
    w16(record(3) + 0x90, 4);
    w32(kSelection, 20);
    command(127);
    EXPECT_EQ(int32_t(v0()), kEditor);
    EXPECT_EQ(w32(kSelection), 3u);
    EXPECT_EQ(w16(record(3) + 0x90), 0);
    ASSERT_EQ(calls_to(0x80160C94).size(), 1u);
    EXPECT_EQ(calls_to(0x80160C94)[0].a0, 0x5113u);
    // With all eight taken there is nothing to start: the command returns 9, keeps the selection
    // at 20 and does not open the editor.
    for (int32_t id = 0; id < 8; ++id) w8(record(id) + 0x78, 1);
    w32(kSelection, 20);
    command(127);
    EXPECT_EQ(v0(), 9u);
    EXPECT_EQ(w32(kSelection), 20u);
    EXPECT_TRUE(calls_to(0x80160C94).empty());

    // 14: the result bytes of the current item; none outside 0-30.
    struct Result {
        int32_t item;
        uint16_t state;
        int16_t queue, queue_after;
        uint8_t second;
    };
    // The queue count drops by two with state bit 0x20 and by one without it, never below 0: 3
    // gives 1, 1 gives 0, 0 stays 0. The same bit sets the second result byte to 1. Item 30 is the
    // last id that gets results.
    const Result results[] = {{4, 0x20, 3, 1, 1}, {30, 0x00, 1, 0, 0}, {4, 0x00, 0, 0, 0}, {-1, 0x20, 2, 0, 0xEE}};
    w32(0x801773BC, kScreen11);
    // The cursor picks object 1 of screen 11, and the low byte of its kind, 0x0E, is what lands in
    // the record at +0x8E.
    w16(0x801773AC, 1);
    w16(kScreen11 + 136 + 0x60, 0x7B0E);
    for (const auto& r : results) {
        SCOPED_TRACE(r.item);
        w8(record(r.item) + 0x8E, 0xEE);
        w8(record(r.item) + 0x8D, 0xEE);
        w16(0x800A4160, r.state);
        w32(kSelection, uint32_t(r.item));
        w16(kQueue, uint16_t(r.queue));
        command(14);
        EXPECT_EQ(v0(), 512u);
        EXPECT_EQ(int16_t(w16(kQueue)), r.queue_after);
        // The call is made even for item -1, where no result byte is written.
        EXPECT_EQ(calls_to(0x800F8144).size(), 1u);
        EXPECT_EQ(w8(record(r.item) + 0x8E), r.item < 0 ? 0xEE : 0x0E);
        EXPECT_EQ(w8(record(r.item) + 0x8D), r.second);
    }

    // 1572: the pop-up, then screen 10's body with no item.
    w32(kSound, uint32_t(-1));
    command(1572);
    EXPECT_EQ(int32_t(v0()), kScreen10);
    EXPECT_EQ(w32(kSound), 1026u);
    ASSERT_EQ(calls_to(0x80166498).size(), 1u);
    EXPECT_EQ(int32_t(calls_to(0x80166498)[0].a0), -1099);
    ASSERT_EQ(calls_to(0x8015A3D8).size(), 1u);
    EXPECT_EQ(calls_to(0x8015A3D8)[0].a0, 0u);
}

} // namespace
