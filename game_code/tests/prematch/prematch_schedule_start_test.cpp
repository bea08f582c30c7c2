// The schedule side of the match-list screen over the screen fixture: a
// record's match start (game state, sides, holder selection, rule byte from
// the selected row, controllers, setup byte) for two-side records, the
// bracket and the 25-place event; the button row after the list changed;
// and the two choice objects with the button-row step.
#include <vector>

#include "list_screen_fixture.hpp"

// Each test seeds guest memory with recognisable values, runs one translated routine and compares
// memory and logged calls with results worked out by hand. The fixture fills the lookup tables,
// the selected card row and a scripted line-up, so that an expected value tells which table entry
// was read. Two tests drive func_80154F7C with a record number; the others drive func_80155ACC and
// func_8015803C on a screen prepared by screen(). Routines called on the way are replaced by fakes
// that log into calls, from which order and arguments are checked.
GAME_DECL_IN(80154F7C, ovl_c);
GAME_DECL_IN(80155ACC, ovl_c);
GAME_DECL_IN(8015803C, ovl_c);

namespace {

using namespace list_screen_test;

constexpr uint32_t kGameState = 0x800A4160, kGameStates = 0x80170670;
constexpr uint32_t kCardRows = 0x801702E0, kCardRow = 0x8009C1D5, kRuleBytes = 0x801702D8, kRuleOption = 0x800A4A81;
constexpr uint32_t kStep = 0x8009C1D2, kSchedule = 0x80105A80, kSetupBytes = 0x80105B44, kSetupByte = 0x800B5D14;
constexpr uint32_t kHolderSelection = 0x800A4AB0, kEntrants = 0x800A4170, kSecondCount = 0x800A4172;
constexpr uint32_t kFieldSize = 0x8003ED44, kControllers = 0x800A24B0, kRecordTable = 0x800A4184;
constexpr uint32_t kEventCounters = 0x8009B0D0, kRoster24 = 0x800B5CF0, kStyles = 0x8016C1A8;

class PrematchScheduleStart : public ListScreenTest {
protected:
    // The fakes read both fields at the moment they are called, so a test can change them after
    // SetUp.
    int32_t first_unplayed = 2;
    uint16_t locked_place = 0;

    void SetUp() override {
        ListScreenTest::SetUp();
        for (uint32_t f : {0x8014982Cu, 0x8014B3C0u, 0x8014C81Cu}) fake(f);
        fake(0x80146340, [](uint8_t*, zarnet_context* c) { c->r2 = 0x1F; });
        fake(0x8014FA6C, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(uint32_t(first_unplayed)); });
        // The line-up: ids 0x201.., variants in the low bits of the flags.
        fake(0x80154184, [this](uint8_t*, zarnet_context* c) {
            // Bits 0x10 and 0x20 above the variant each lead to a 1 in the controller table: 0x13
            // gives variant 3 and controller 1, 0x02 gives variant 2 and controller 0, 0x23 gives
            // variant 3 and controller 1.
            const uint8_t flags[4] = {0x13, 0x01, 0x02, 0x23};
            for (uint32_t j = 0; j < 4; ++j) {
                w16(U32(c->r4) + 0x12 + 2 * j, uint16_t(0x201 + j));
                w8(U32(c->r4) + 0x1A + j, flags[j]);
            }
            // The halfword is written during the line-up call. In the second round of the event
            // test memory still holds 0xB01 from the first, so a count of 24 comes out only if the
            // routine reads this place after the call.
            w16(kRoster24, locked_place);
            c->r2 = 3;
        });
        // The entries carry their own index, so a wrong lookup shows as a wrong number: state
        // entry 4 is 0x1040 and rule byte 3 is 0x93.
        for (uint32_t k = 0; k < 8; ++k) {
            w16(kGameStates + 2 * k, uint16_t(0x1000 + 0x10 * k));
            w8(kRuleBytes + k, uint8_t(0x90 + k));
        }
        for (uint32_t k = 0; k < 4; ++k) w8(kSetupBytes + k, uint8_t(0xC0 + k));
        w8(kStep, 5);
        // Step 5 picks this schedule word, and the 2 in its bits from 18 up picks the setup byte,
        // which makes 0xC2 the value a start has to store.
        w32(kSchedule + 4 * 5, 2u << 18);
        w8(kCardRow, 20);
        w8(kSelection, 3);
        // Card row 20 plus selection 3 is row 23. The neighbouring rows are cleared, so code that
        // forgets the selection reads row 20, finds no rule bits and fails.
        for (uint32_t i = 0; i < 10; ++i) w16(kCardRows + 2 * (20 + i), 0);
        w16(kCardRows + 2 * 23, 0x0321); // the selected row: rule byte 3
    }
    // Lists the logged calls by address in the order made. The query for the first unplayed record
    // is left out, so the tests do not fix where it comes.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const auto& c : calls) {
            if (c.vram != 0x8014FA6C) out.push_back(c.vram);
        }
        return out;
    }
};

TEST_F(PrematchScheduleStart, TwoSideRecordsStartWithTheirStateAndRules) {
    struct Case {
        const char* name;
        uint32_t a0;
        uint8_t type;
        int32_t want, selection;
        uint16_t entrants;
    };
    // The low three bits of the type index the state table, and the stored state is one higher:
    // 0x14 & 7 = 4 gives 0x1040 + 1. Bit 0x10 leads to holder selection 8, bit 0x20 to 9, neither
    // to -1. Bit 0x40 marks the bracket, which returns the answer of 0x80146340 and leaves the
    // entrant count alone.
    const Case cases[] = {
        {"singles", 3, 0x00, 0x11, -1, 2},
        // The record comes from bits 0-3; the rule still from the selection.
        {"extra bit, team holder slot 2", 0x15, 0x21, 0x11, 9, 2},
        {"holder slot 1", 7, 0x14, 0x11, 8, 2},
        {"bracket", 0, 0x41, 0x1F, -1, 0x77},
    };
    for (const Case& c : cases) {
        calls.clear();
        const uint32_t r = record(c.a0 & 0xF);
        w8(r + 0x1E, c.type);
        const uint8_t flags[4] = {0x12, 0x00, 0x23, 0x40};
        for (uint32_t j = 0; j < 4; ++j) w8(r + 0x1A + j, flags[j]);
        // 7 is never a wanted controller value, so an entry left unwritten fails. In the same way
        // 0x77 must survive the bracket start and be replaced by 2 in the other cases.
        for (uint32_t j = 0; j < 4; ++j) w32(kControllers + 4 * j, 7);
        w16(kEntrants, 0x77);
        w32(kHolderSelection, 0x55);
        w8(kRuleOption, 0);
        w8(kSetupByte, 0);
        EXPECT_EQ(call(func_80154F7C_ovl_c, {c.a0}), c.want) << c.name;
        EXPECT_EQ(w16(kGameState), 0x1000 + 0x10 * (c.type & 7) + 1) << c.name;
        EXPECT_EQ(int32_t(w32(kHolderSelection)), c.selection) << c.name;
        EXPECT_EQ(w16(kEntrants), c.entrants) << c.name;
        EXPECT_EQ(w8(kRuleOption), 0x93) << c.name;
        EXPECT_EQ(w8(kSetupByte), 0xC2) << c.name;
        // Sides 0 and 2 get their 1 through bits 0x10 and 0x20; side 3 shows that 0x40 does not
        // count.
        const uint32_t want_controllers[4] = {1, 0, 1, 0};
        for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(w32(kControllers + 4 * j), want_controllers[j]) << c.name << j;
        std::vector<uint32_t> want_order = {0x8014982C, 0x8014B3C0, 0x8014C81C};
        if (c.type & 0x40) want_order.push_back(0x80146340);
        EXPECT_EQ(order(), want_order) << c.name;
        for (const auto& made : calls) {
            if (made.vram != 0x80146340) EXPECT_EQ(made.a0, 1u) << c.name;
        }
    }
    // A row without rule bits leaves the rule byte.
    w16(kCardRows + 2 * 23, 0x0021);
    w8(kRuleOption, 0x44);
    call(func_80154F7C_ovl_c, {3});
    EXPECT_EQ(w8(kRuleOption), 0x44);
}

TEST_F(PrematchScheduleStart, EventStartCountsTheLockedPlace) {
    for (uint16_t locked : {uint16_t(0xB01), uint16_t(0)}) {
        calls.clear();
        locked_place = locked;
        w8(record(4) + 0x1E, 0x02);
        w16(kEventCounters + 2, 0x1111);
        w8(kEventCounters, 0x22);
        w8(kEventCounters + 1, 0x33);
        w16(kEntrants, 0x77);
        w32(kHolderSelection, 0x55);
        // 0x14 & 0xF picks record 4, whose type was set to 2 above; bit 0x10 takes no part in the
        // choice.
        EXPECT_EQ(call(func_80154F7C_ovl_c, {0x14}), 0x11);
        const uint32_t n = locked ? 25 : 24;
        EXPECT_EQ(w32(kFieldSize), n);
        EXPECT_EQ(w16(kSecondCount), n);
        EXPECT_EQ(w16(kEntrants), n);
        EXPECT_EQ(int32_t(w32(kHolderSelection)), -1);
        EXPECT_EQ(w16(kEventCounters + 2), 0);
        EXPECT_EQ(w8(kEventCounters), 0);
        EXPECT_EQ(w8(kEventCounters + 1), 0);
        const auto line_up = calls_to(0x80154184);
        ASSERT_EQ(line_up.size(), 1u);
        EXPECT_EQ(line_up[0].a0, record(4));
        EXPECT_EQ(line_up[0].a1, 1u);
        // Record-table entries 0-3 take the line-up's first four with their
        // variants; the controllers follow the player and second-entry bits.
        const uint8_t variants[4] = {3, 1, 2, 3};
        const uint32_t controllers[4] = {1, 0, 0, 1};
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(w16(kRecordTable + 12 * j), 0x201 + j);
            EXPECT_EQ(w8(kRecordTable + 12 * j + 2), variants[j]);
            EXPECT_EQ(w32(kControllers + 4 * j), controllers[j]);
        }
    }
}

TEST_F(PrematchScheduleStart, ButtonRowFollowsTheFirstUnplayedRecord) {
    struct Case {
        const char* name;
        uint16_t game_state;
        uint8_t type, code;
        uint32_t flag_side; // side with the player bit, 4 = none
        uint16_t row;
        bool focused;
    };
    // The game state outranks the record: in mode 11 side 0 has the player bit and the row is
    // still 0xC. Type 0 accepts the bit on a later side such as 2, while type 2 with the bit on
    // side 1 gets the same row 0xD as a watched match.
    const Case cases[] = {
        {"mode 11", 0x000B, 0x00, 0, 0, 0xC, false},
        {"player on side 2", 0x0001, 0x00, 0, 2, 0xE, true},
        {"watched", 0x0001, 0x01, 0, 4, 0xD, false},
        {"event, player first", 0x0001, 0x02, 0, 0, 0xE, true},
        {"event, player bit elsewhere", 0x0001, 0x02, 0, 1, 0xD, false},
    };
    for (const Case& c : cases) {
        screen();
        w16(kGameState, c.game_state);
        w8(record(2) + 0x1E, c.type);
        w8(record(2) + 0x37, c.code);
        // 0x23 has bit 0x20 but not the player bit 0x10, so these sides must not count as the
        // player's.
        for (uint32_t j = 0; j < 4; ++j) w8(record(2) + 0x1A + j, j == c.flag_side ? 0x12 : 0x23);
        call(func_80155ACC_ovl_c, {});
        expect_buttons(c.row);
        EXPECT_EQ(int16_t(w16(kFocus)), c.focused ? 10 : 8) << c.name;
        EXPECT_EQ(w8(kSelection), 0) << c.name;
    }
    screen();
    // Code 4 leads to row 0xF with nothing selected: the selection becomes 0xFF, against 0 in the
    // cases above. Object 4 starts with flags 0, so the 0x08 checked below has to come from the
    // call.
    w8(record(2) + 0x37, 4);
    w16(object(4) + 0x4A, 0);
    call(func_80155ACC_ovl_c, {});
    expect_buttons(0xF);
    EXPECT_EQ(w8(kSelection), 0xFF);
    EXPECT_EQ(row_byte(), 0xFF);
    EXPECT_EQ(flags(4), 0x08);
    EXPECT_EQ(int16_t(w16(kFocus)), 10);
}

TEST_F(PrematchScheduleStart, ChoiceObjectsSwapAndStepTheButtonRow) {
    struct Case {
        const char* name;
        int32_t a0;
        bool five_hidden;
        uint16_t code_before, code_after;
        uint32_t shown, hidden;
        uint16_t kind;
        uint32_t style;
    };
    // 0x615 adds 2 to the button-row code and 0x616 takes 2 off, whatever the upper digits are.
    // Which object is shown does not depend on the choice: the one hidden so far comes up and
    // receives the kind and style of the choice.
    const Case cases[] = {
        {"0x615 from 5", 0x615, true, 0x207, 0x209, 5, 6, 0x6D01, 0x17},
        {"0x615 after a stepped code", 0x615, false, 0xA08, 0xA0A, 6, 5, 0x6D01, 0x17},
        {"0x616 after a stepped code", 0x616, true, 0xA0A, 0xA08, 5, 6, 0x6D00, 0x16},
        {"0x616", 0x616, false, 0x209, 0x207, 6, 5, 0x6D00, 0x16},
    };
    for (const Case& c : cases) {
        screen();
        // 0x0D is 0x0C with bit 0, the hidden mark, set. Hiding object 5 makes it the next to be
        // shown; without this, 6 is shown and 5 hidden.
        if (c.five_hidden) w16(object(5) + 0x4A, 0x0D);
        w16(kButtonRow, c.code_before);
        call(func_8015803C_ovl_c, {uint32_t(c.a0)});
        const auto styled = calls_to(0x8014F748);
        ASSERT_EQ(styled.size(), 2u) << c.name;
        EXPECT_EQ(args_of(styled[0]), (std::vector<uint32_t>{object(c.shown), 1, 0, 0})) << c.name;
        EXPECT_EQ(styled[1].a0, object(c.hidden)) << c.name;
        EXPECT_EQ(styled[1].a1, 0u) << c.name;
        EXPECT_EQ(w16(object(c.shown) + 0x60), c.kind) << c.name;
        // Style records are 12 bytes long: 0x17 * 12 = 0x114 leads to 0x8016C2BC.
        EXPECT_EQ(w32(object(c.shown) + 0x68), kStyles + 12 * c.style) << c.name;
        expect_buttons(c.code_after);
    }

    // -1: the highlight on object 5, object 6 hidden, the buttons kept.
    screen();
    w16(kButtonRow, 0x207);
    // This value gives object 5 the same kind and style as 0x616 does, but without the step back
    // by 2.
    call(func_8015803C_ovl_c, {0xFFFFFFFF});
    const auto styled = calls_to(0x8014F748);
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(args_of(styled[0]), (std::vector<uint32_t>{object(5), 1, 0, 0}));
    EXPECT_EQ(w16(object(5) + 0x60), 0x6D00);
    EXPECT_EQ(w32(object(5) + 0x68), kStyles + 12 * 0x16);
    EXPECT_EQ(flags(6), 0x0D);
    EXPECT_EQ(w16(kButtonRow), 0x207);

    // The two codes without a choice of their own change nothing.
    for (uint32_t code : {0x617u, 0x618u}) {
        screen();
        w16(kButtonRow, 0x209);
        call(func_8015803C_ovl_c, {code});
        EXPECT_TRUE(calls_to(0x8014F748).empty()) << code;
        EXPECT_EQ(w16(kButtonRow), 0x209) << code;
        for (uint32_t k : {5u, 6u, 10u, 11u, 12u}) {
            EXPECT_EQ(flags(k), 0x0C) << code << " object " << k;
            EXPECT_EQ(w16(object(k) + 0x60), 0) << code << " object " << k;
        }
    }
}

} // namespace
