// The pairing stage of the pre-match scene: the board mode by game mode
// with its pairing records, counters and button row; the next league
// pairing; the league, bracket and team layouts over synthetic layout
// doubles; the command row; the entrant filter with its packing and the
// hand-over of the pairing's ids; the board set-ups and the pairing search.
#include <vector>

#include "prematch_board_fixture.hpp"

// Drives fourteen game functions, named by address, against a memory image: a test writes counts,
// flags and tables, runs a function through call_low and reads the result back from the same
// memory. Functions called by the one under test are often stubbed, so a set-up test checks which
// layout is chosen and in what order, while another test checks the layout itself. Three fixtures
// build on PrematchBoard and seed the tables their tests read. Memory persists between the rows of
// a case loop, so a row must rewrite its inputs and clear the call log before it counts calls.
GAME_DECL(80145278);
GAME_DECL(801454AC);
GAME_DECL(80145718);
GAME_DECL(80145744);
GAME_DECL(80145770);
GAME_DECL(80145990);
GAME_DECL(80145BB4);
GAME_DECL(80145CF8);
GAME_DECL(80146208);
GAME_DECL(80146340);
GAME_DECL(80146584);
GAME_DECL(801467EC);
GAME_DECL(80146910);
GAME_DECL(80146A78);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kSettingByte = 0x800B5D3E;
constexpr uint32_t kButtonRows = 0x80170590;
constexpr uint32_t kCommandRows = 0x801705A8;
// One byte per league position. The league set-up zeroes those of positions 0 to n - 2, so with
// four entrants byte 3 keeps its old value.
constexpr uint32_t kGroupBytes = 0x800A43DC;
constexpr uint32_t kD = 0x80175308; // D1 .. D9, 8 bytes apart
// All nine values differ, so a layout that read the wrong constant would land on a wrong
// coordinate. Indices 0 to 4 serve the league layout and 5 to 8 the team columns. Index 3 added to
// 82 gives 82.4999999 as a double, which rounds to 82.5 when stored as a float.
constexpr double kDoubles[9] = {10.25, 30.5, 20.75, 0.4999999, -7.5, 1.5, 40.0, 2.0, 15.0};

class PrematchPairingSetup : public PrematchBoard {
protected:
    // The base set-up runs first, so that the values written here are the last ones and hold when
    // the test starts.
    void SetUp() override {
        PrematchBoard::SetUp();
        for (uint32_t i = 0; i < 9; ++i) f64(kD + 8 * i, kDoubles[i]);
        // Button rows 0x82, 0x83, 0x84 and command rows 0x86, 0x87; the
        // middle kind of 0x84 is 0.
        const uint16_t rows[5][3] = {
            {0x620, 0x621, 0x622}, {0x630, 0x631, 0x632}, {0x640, 0, 0x642}, {0x660, 0x661, 0x662}, {0x670, 0, 0x672}};
        // A row is three 16-bit kinds, 6 bytes in all, and row number 0x82 is index 0. Row 0x84
        // therefore starts at byte 12.
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t i = 0; i < 3; ++i) w16(kButtonRows + 6 * r + 2 * i, rows[r][i]);
        }
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t i = 0; i < 3; ++i) w16(kCommandRows + 6 * r + 2 * i, rows[3 + r][i]);
        }
        // Bracket entries: first entry 20 + n for n positions; entry e holds
        // (e mod 7, e mod 5 + 8, e, e + 100).
        for (uint32_t n = 0; n < 20; ++n) w8(kBracketFirst + n, uint8_t(20 + n));
        // First slots run 0 to 6 and second slots 8 to 12, so swapped bytes cannot pass unnoticed.
        // Sixty-four entries are enough: the deepest read is for 19 entrants, entry 20 + 19 + 15 =
        // 54.
        for (uint32_t e = 0; e < 64; ++e) {
            w8(kBracket + 4 * e, uint8_t(e % 7));
            w8(kBracket + 4 * e + 1, uint8_t(e % 5 + 8));
            w8(kBracket + 4 * e + 2, uint8_t(e));
            w8(kBracket + 4 * e + 3, uint8_t(e + 100));
        }
        // Gives each object its own template x, from -40 for object 0 to 70 for object 22. The
        // inner cast keeps the negative values as 16-bit two's complement.
        for (uint32_t j = 0; j < 23; ++j) w16(templ(kBoardPanel, j), uint16_t(int16_t(-40 + 5 * int32_t(j))));
    }
    // Covers twenty records of 8 bytes, more than a set-up writes, so a fill value that survives
    // shows where the writing stopped.
    void fill_pairings(uint8_t v) {
        for (uint32_t i = 0; i < 8 * 20; ++i) w8(kPairings + i, v);
    }
};

// Runs the board mode choice with the layouts stubbed. Mode, column sizes, button row and reset
// words are read from memory, and the chosen layout from the call log.
TEST_F(PrematchPairingSetup, BoardModeByGameMode) {
    struct Case {
        const char* name;
        uint16_t state;
        uint8_t setting;
        int16_t n, second;
        uint32_t mode;
        uint16_t row;
        int32_t left, right;
        uint32_t layout;
    };
    // The low digit of the state picks the mode: 4 gives the league and 6 the two teams. Digit 1
    // gives the league only with setting bit 0x10 set and state bit 0x1000 clear. The others here
    // are brackets: up to 8 entrants stay in the left column, while 9 split into 5 and 4. For two
    // teams, counts of 3 and 4 give a left size of 4 and a right size of 3.
    const Case cases[] = {
        {"league by mode 4", 0x0004, 0, 4, 0, 1, 0x83, 0, 0, 0x801454AC},
        {"league by the setting bit", 0x0001, 0x10, 4, 0, 1, 0x82, 0, 0, 0x801454AC},
        {"league held back while filtering", 0x1001, 0x10, 4, 0, 0, 0x82, 4, 0, 0x80145770},
        {"mode 1 without the bit", 0x0001, 0, 4, 0, 0, 0x82, 4, 0, 0x80145770},
        {"two teams", 0x0006, 0, 3, 4, 2, 0x84, 4, 3, 0x80145990},
        {"bracket of 9", 0x0002, 0, 9, 0, 0, 0x82, 5, 4, 0x80145770},
        {"bracket of 8", 0x0007, 0, 8, 0, 0, 0x82, 8, 0, 0x80145770},
        {"league by mode 5 is a bracket", 0x0005, 0, 5, 0, 0, 0x83, 5, 0, 0x80145770},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        stub({0x801454AC, 0x80145770, 0x80145990, 0x80145BB4, 0x80168110});
        game_state(c.state);
        w8(kSettingByte, c.setting);
        entrants(c.n);
        w16(st::kSecondCount, uint16_t(c.second));
        // A nonzero start value tells a size written as 0 from one that was not written. The
        // league rows do not check the sizes.
        w32(kLeftSize, 0x55), w32(kRightSize, 0x55);
        // 0x77 is neither 0 nor -1, the two values expected afterwards, so a word the reset
        // skipped would show.
        for (uint32_t a : {0x8009D600u, 0x8009D604u, kFirstPick, 0x801764BCu, kSecondPick, 0x80178FC4u, kSlide})
            w32(a, 0x77);
        w16(kBoardCursor, 3);
        // The start flags 0x0009 make both outcomes visible: an offered button ends at 0, while
        // one not offered gains bit 0x0002, giving 0x000B, and keeps its kind 0x1111.
        for (uint32_t j = 20; j <= 22; ++j) set_flags(j, 0x0009), w16(obj(j) + of::kKind, 0x1111);
        EXPECT_EQ(call_low(func_80145CF8, {}), 8);
        EXPECT_EQ(w32(kBoardMode), c.mode);
        EXPECT_EQ(calls_to(c.layout).size(), 1u);
        if (c.mode == 1) {
            EXPECT_EQ(order({0x801454AC, 0x80168110}), (std::vector<uint32_t>{0x801454AC, 0x80168110}));
        } else {
            EXPECT_EQ(int32_t(w32(kLeftSize)), c.left);
            EXPECT_EQ(int32_t(w32(kRightSize)), c.right);
        }
        // Argument 0 makes the bracket layout start from a scroll of 360, as BracketColumns shows.
        // Argument 1 would keep the current scroll.
        if (c.mode == 0) EXPECT_EQ(calls_to(0x80145770)[0].a0, 0u);
        EXPECT_EQ(calls_to(0x80145BB4).size(), c.row == 0x84 ? 1u : 0u);
        // The common end.
        EXPECT_EQ(w32(0x8009D610), kPairings);
        EXPECT_EQ(first(), -1);
        EXPECT_EQ(second(), -1);
        EXPECT_EQ(current(), -1);
        for (uint32_t a : {0x8009D600u, 0x8009D604u, kSlide}) EXPECT_EQ(w32(a), 0u);
        for (uint32_t a : {kFirstPick, 0x801764BCu, kSecondPick, 0x80178FC4u}) EXPECT_EQ(w32(a), 0xFFFFFFFFu);
        EXPECT_EQ(cursor(), 20);
        // The button row: a kind shows its object, 0 marks it not offered.
        EXPECT_EQ(w16(0x80179064), c.row);
        const uint32_t row = kButtonRows + 6 * (c.row - 0x82u);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint16_t k = w16(row + 2 * i);
            if (k != 0) {
                EXPECT_EQ(kind(20 + i), k);
                EXPECT_EQ(flags(20 + i), 0);
            } else {
                EXPECT_EQ(kind(20 + i), 0x1111);
                EXPECT_EQ(flags(20 + i), 0x000B);
            }
        }
    }
}

// Fills all records with 0x5A before a set-up runs, so that the test also proves which records and
// bytes are left alone.
TEST_F(PrematchPairingSetup, PairingRecordsByMode) {
    stub({0x801454AC, 0x80145770, 0x80145990, 0x80145BB4, 0x80168110});
    // League of 4: the six pairs at their indices, group bytes 0..2 zeroed
    // (the last is left to the points), records beyond untouched.
    fill_pairings(0x5A);
    for (uint32_t p = 0; p < 4; ++p) w8(kGroupBytes + p, 9);
    game_state(0x0004);
    entrants(4);
    call_low(func_80145CF8, {});
    // Byte 3 is the result, bytes 6 and 7 are the two slots. Byte 2 must keep its fill, so the
    // set-up may not clear whole records.
    for (int32_t a = 0; a < 4; ++a) {
        for (int32_t b = a + 1; b < 4; ++b) {
            const int32_t p = pair_index(a, b);
            EXPECT_EQ(w8(pairing(p) + 3), 0) << p;
            EXPECT_EQ(s8(pairing(p) + 6), a) << p;
            EXPECT_EQ(s8(pairing(p) + 7), b) << p;
            EXPECT_EQ(w8(pairing(p) + 2), 0x5A) << p;
        }
    }
    // A pair's index does not depend on the entrant count. Index 3 belongs to (0, 4), so a league
    // of four leaves a gap there that must stay unwritten.
    EXPECT_EQ(w8(pairing(3) + 6), 0x5A); // (0, 4) is no pair of four
    EXPECT_EQ(w8(pairing(pair_index(4, 5)) + 6), 0x5A);
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(w8(kGroupBytes + p), 0) << p;
    EXPECT_EQ(w8(kGroupBytes + 3), 9);

    struct Case {
        const char* name;
        uint16_t state;
        int16_t n;
        int32_t from_table; // records 0 .. from_table - 1 from the bracket table
        int32_t cleared;    // then records up to this one cleared
    };
    // A bracket of n entrants has n - 1 pairings, so 9 entrants take 8 records from the table and
    // 17 take 16. For 19 the 18 pairings are cut at 16. Records after the table's share are
    // cleared up to 16 for a bracket and up to 10 for two teams.
    const Case cases[] = {
        {"bracket of 9", 0x0002, 9, 8, 16},
        {"bracket of 1", 0x0002, 1, 0, 16},
        {"bracket of 17", 0x0002, 17, 16, 16},
        {"bracket of 19 stops at the 16th record", 0x0002, 19, 16, 16},
        {"two teams whatever the count", 0x0006, 14, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pairings(0x5A);
        game_state(c.state);
        entrants(c.n);
        call_low(func_80145CF8, {});
        for (int32_t k = 0; k < c.from_table; ++k) {
            // For 9 entrants the first record comes from entry 29, which holds slots 29 mod 7 = 1
            // and 29 mod 5 + 8 = 12.
            const uint32_t e = 20 + uint32_t(c.n) + uint32_t(k);
            EXPECT_EQ(w8(pairing(k) + 3), 0) << k;
            EXPECT_EQ(w8(pairing(k) + 6), e % 7) << k;
            EXPECT_EQ(w8(pairing(k) + 7), e % 5 + 8) << k;
        }
        // A cleared record has -1 in both slots, the mark of an unknown side that the pairing
        // search skips.
        for (int32_t k = c.from_table; k < c.cleared; ++k) {
            EXPECT_EQ(w8(pairing(k) + 3), 0) << k;
            EXPECT_EQ(s8(pairing(k) + 6), -1) << k;
            EXPECT_EQ(s8(pairing(k) + 7), -1) << k;
        }
        for (int32_t k = c.cleared; k < 20; ++k) EXPECT_EQ(w8(pairing(k) + 6), 0x5A) << k;
    }
}

// The function counts the played pairs of each position, orders positions by that count and pairs
// the first one that still has an open partner. It returns the pairing's index, or -1 when no pair
// is open or there are no positions.
TEST_F(PrematchPairingSetup, NextLeaguePairing) {
    // Played pairs of four positions (result byte nonzero): fewest played
    // first, ties keep the lower position first.
    struct Case {
        const char* name;
        int16_t n;
        std::vector<std::pair<int, int>> played;
        int32_t expected;
    };
    // In the second row the counts are 2, 2, 2, 0, so position 3 leads. Its expected partner is 1,
    // not 0, which fits the order 3, 1, 2, 0 left by swapping positions 0 and 3. In the third row
    // the counts are 3, 2, 3, 2, so 1 and 3 lead and meet.
    const Case cases[] = {
        {"nothing played", 4, {}, pair_index(0, 1)},
        {"3 played least meets its first open partner", 4, {{0, 1}, {0, 2}, {1, 2}}, pair_index(3, 1)},
        {"the two least played meet", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}, pair_index(1, 3)},
        {"equal counts keep the lower first", 4, {{2, 3}, {0, 1}}, pair_index(0, 2)},
        {"all played", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, -1},
        {"no positions", 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pairings(0);
        entrants(c.n);
        for (auto [a, b] : c.played) w8(pairing(pair_index(a, b)) + 3, 1);
        EXPECT_EQ(call_low(func_80145278, {}), c.expected);
    }
    // The bracket readers: bytes +2 and +3 of entry (first of n) + k.
    entrants(5);
    // Five entrants start at entry 25, so k = 3 reads entry 28, whose last two bytes are 28 and
    // 128.
    EXPECT_EQ(call_low(func_80145718, {3}), 28);
    EXPECT_EQ(call_low(func_80145744, {3}), 128);
}

TEST_F(PrematchPairingSetup, LeagueLayout) {
    // The three counts lie below, at and above the eight rows the list shows, since centring, the
    // x of object 17 and the use of object 19 change there.
    for (int16_t n : {3, 8, 10}) {
        SCOPED_TRACE(n);
        // Start flags 0x0006 separate the outcomes: a hidden object gains bit 0x0001 and reads
        // 0x0007, while a shown one has its low four bits cleared.
        for (uint32_t j = 0; j < 23; ++j) set_flags(j, 0x0006), w16(obj(j) + of::kKind, 0x2222);
        // Both halves of the words are nonzero, so clearing just the upper or lower 16 bits would
        // fail the check at the end.
        w32(st::kScroll0, 0x12345678), w32(st::kScrollSpeed0, 0x12345678);
        entrants(n);
        game_state(0x0024);
        call_low(func_801454AC, {});
        // Rows are 14 apart, so a list shorter than eight moves down by half a row for each
        // missing one. Three entrants give 7 * 5 = 35.
        const int32_t g = n < 8 ? 7 * (8 - n) : 0;
        EXPECT_EQ(kind(0), 0x1000);
        EXPECT_EQ(x(0), 26.0f);
        EXPECT_EQ(y(0), float(g + kDoubles[1]));
        EXPECT_EQ(x(17), n < 8 ? float(kDoubles[0] + 14 * n) : 82.0f);
        EXPECT_EQ(x(18), -30.0f);
        EXPECT_EQ(y(17), float(g + kDoubles[2]));
        EXPECT_EQ(y(18), float(g + kDoubles[2]));
        EXPECT_EQ(flags(17) & 0xF, 0);
        // Object 19 appears only above eight entrants. Its value word packs two bytes, here 10
        // entrants and 8 rows as 0x0A08.
        if (n <= 8) {
            EXPECT_EQ(flags(19), 0x0007);
        } else {
            EXPECT_EQ(kind(19), 0x0C00);
            EXPECT_EQ(flags(19) & 0xF, 0);
            EXPECT_EQ(x(19), float(double(82.0f) + kDoubles[3]));
            EXPECT_EQ(w16(obj(19) + of::kValue), 0x0A08);
        }
        for (int32_t k = 0; k < 16; ++k) {
            const uint32_t j = uint32_t(k + 1);
            // With ten entrants, k = 9 gets kind 0x1369 and y = 126 - 7.5 = 118.5. Its value word
            // is 1 because it lies past the first eight rows. k stays below 16, so it never runs
            // into the 0x60 bits.
            if (k < n) {
                EXPECT_EQ(kind(j), (0x1300 + k) | 0x60) << k;
                EXPECT_EQ(w16(obj(j) + of::kTemplateWord), 0xF47B) << k;
                EXPECT_EQ(x(j), -78.0f) << k;
                EXPECT_EQ(y(j), float(g + 14 * k + kDoubles[4])) << k;
                EXPECT_EQ(value(j), 2) << k;
                EXPECT_EQ(w16(obj(j) + of::kValue), k >= 8 ? 1 : 0) << k;
                EXPECT_EQ(flags(j) & 0xF, 0) << k;
            } else {
                EXPECT_EQ(kind(j), 0) << k;
                EXPECT_EQ(flags(j), 0x0007) << k;
            }
        }
        EXPECT_EQ(w32(st::kScroll0), 0u);
        EXPECT_EQ(w32(st::kScrollSpeed0), 0u);
    }
}

TEST_F(PrematchPairingSetup, BracketColumns) {
    struct Case {
        uint16_t state;
        uint32_t a0;
        int16_t shift_before, shift;
        uint16_t or_kind;
        uint8_t v;
    };
    // Argument 0 replaces the old scroll of 40 with 360, and argument 1 keeps what is there, even
    // a negative -8. The kind bits 0x60 are absent in mode 7, and the expected value byte also
    // varies with the state.
    const Case cases[] = {{0x0002, 0, 40, 360, 0x60, 0}, {0x0022, 1, 40, 40, 0x60, 2}, {0x0027, 1, -8, -8, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        for (uint32_t j = 0; j < 23; ++j) set_flags(j, 0x0006), w16(obj(j) + of::kKind, 0x2222);
        game_state(c.state);
        w32(kLeftSize, 3), w32(kRightSize, 2);
        w16(st::kScroll0, uint16_t(c.shift_before));
        w16(st::kScroll1, 9);
        EXPECT_EQ(call_low(func_80145770, {c.a0}), -1);
        EXPECT_EQ(h16(st::kScroll0), c.shift);
        EXPECT_EQ(h16(st::kScroll1), 0);
        EXPECT_EQ(kind(0), 0x1200);
        EXPECT_EQ(x(0), float(c.shift));
        EXPECT_EQ(y(0), 24.0f);
        EXPECT_EQ(w16(obj(0) + of::kValue), 1);
        for (uint32_t j = 17; j <= 19; ++j) EXPECT_EQ(flags(j), 0x0007) << j;
        // The right column starts at object 9 whatever the left size is, but its kinds go on
        // counting: after left entrants 0 to 2 come 3 and 4, with 0x80 marking the right side.
        const uint32_t shown[] = {1, 2, 3, 9, 10};
        const uint16_t kinds[] = {0x1300, 0x1301, 0x1302, 0x1383, 0x1384};
        // Entries are 16 apart and each column is centred on y = 24, so three sit at 8, 24, 40 and
        // two at 16, 32.
        const float ys[] = {8, 24, 40, 16, 32};
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t j = shown[i];
            EXPECT_EQ(kind(j), kinds[i] | c.or_kind) << j;
            EXPECT_EQ(flags(j) & 0xF, 0) << j;
            // The x is the template's plus the scroll: object 9 has 5, so with a scroll of 360 it
            // stands at 365.
            EXPECT_EQ(x(j), float(-40 + 5 * int32_t(j) + c.shift)) << j;
            EXPECT_EQ(y(j), ys[i]) << j;
            EXPECT_EQ(value(j), c.v) << j;
            EXPECT_EQ(w16(obj(j) + of::kTemplateWord), 0xF47C) << j;
        }
        for (uint32_t j : {4u, 5u, 6u, 7u, 8u, 11u, 12u, 13u, 14u, 15u, 16u}) {
            EXPECT_EQ(kind(j), 0) << j;
            EXPECT_EQ(flags(j), 0x0007) << j;
        }
        EXPECT_EQ(first(), 0);
        EXPECT_EQ(second(), -1);
    }
    // Counts above a column's eight objects stop at its end.
    w32(kLeftSize, 12), w32(kRightSize, 0);
    // Object 17 comes right after the right column's last object, so its marker shows whether
    // filling or clearing ran past object 16.
    w16(obj(17) + of::kKind, 0x3333);
    call_low(func_80145770, {1});
    // The mask drops the 0x60 bits, which depend on the mode, and leaves the entrant number 7 to
    // compare.
    EXPECT_EQ(kind(8) & 0xFF9F, 0x1307);
    EXPECT_EQ(kind(9), 0);
    EXPECT_EQ(kind(17), 0x3333);
}

TEST_F(PrematchPairingSetup, TeamColumns) {
    for (uint32_t j = 0; j < 23; ++j) set_flags(j, 0x0006), w16(obj(j) + of::kKind, 0x2222);
    entrants(3);
    w16(st::kSecondCount, 4);
    w16(st::kScroll0, 7), w16(st::kScroll1, 7);
    call_low(func_80145990, {});
    EXPECT_EQ(kind(0), 0x1100);
    EXPECT_EQ(x(0), 0.0f);
    EXPECT_EQ(w16(st::kScroll0), 0);
    EXPECT_EQ(w16(st::kScroll1), 0);
    for (uint32_t j = 17; j <= 19; ++j) EXPECT_EQ(flags(j), 0x0007) << j;
    // Checks entry i of side t. Side 0 stands at (0 - 1.5) * 40 = -60 and side 1 at (3 - 1.5) * 40
    // = 60. The row is i mod 5, so entry 5 starts again at the top with y = (0 - 2) * 15 = -30.
    const auto placed = [&](uint32_t j, int32_t i, int32_t t) {
        SCOPED_TRACE(j);
        EXPECT_EQ(kind(j), 0x1320 + i + (t ? 0x80 : 0));
        EXPECT_EQ(flags(j) & 0xF, 0);
        EXPECT_EQ(w16(obj(j) + of::kSize), 0x400);
        EXPECT_EQ(w16(obj(j) + of::kDepth), 100); // the style's depth
        EXPECT_EQ(x(j), float((3 * t - kDoubles[5]) * kDoubles[6]));
        EXPECT_EQ(y(j), float(((i % 5) - kDoubles[7]) * kDoubles[8]));
    };
    for (int32_t i = 0; i < 3; ++i) placed(uint32_t(i + 1), i, 0);
    // The second side starts at entry 5 even though the first has only three members, so its four
    // members use objects 6 to 9 and objects 4 and 5 stay hidden.
    for (int32_t i = 5; i < 9; ++i) placed(uint32_t(i + 1), i, 1);
    for (uint32_t j : {4u, 5u, 10u, 11u, 12u, 13u, 14u, 15u, 16u}) {
        EXPECT_EQ(kind(j), 0) << j;
        EXPECT_EQ(flags(j), 0x0007) << j;
    }
}

TEST_F(PrematchPairingSetup, TeamExtrasAndCommandRow) {
    // A controlled fifth entry: the chooser of both sides, entries 10 and 11.
    w8(0x800A41C3, 2);
    for (uint32_t j = 0; j < 23; ++j) set_flags(j, 0x0006);
    call_low(func_80145BB4, {});
    EXPECT_EQ(kind(17), 0xFFFF);
    EXPECT_EQ(h16(obj(17) + 0x74), 5);
    EXPECT_EQ(h16(obj(17) + 0x76), 5);
    EXPECT_EQ(h16(obj(17) + 0x78), -1);
    EXPECT_EQ(h16(obj(17) + 0x7A), -1);
    EXPECT_EQ(first(), 10);
    EXPECT_EQ(second(), 11);
    EXPECT_EQ(cursor(), 17);
    EXPECT_EQ(kind(15), 0x137A);
    EXPECT_EQ(kind(16), 0x137B);
    EXPECT_EQ(x(16), 78.0f);
    EXPECT_EQ(y(15), 105.0f);
    EXPECT_EQ(flags(20), 0x0007);
    EXPECT_EQ(flags(22), 0x0007);
    // None: the two side buttons placed.
    w8(0x800A41C3, 0);
    // Starting from 0x0001 shows that placing the button adds the flag bits 0x000C and keeps the
    // bit already set.
    set_flags(22, 0x0001);
    call_low(func_80145BB4, {});
    EXPECT_EQ(w32(obj(20) + of::kStyle), 0x8016C3D0u);
    EXPECT_EQ(x(20), -78.0f);
    EXPECT_EQ(x(22), 78.0f);
    EXPECT_EQ(flags(22), 0x000D);

    // The command row by the pairing's controller bytes.
    struct Case {
        uint16_t state;
        uint8_t c1, c2;
        uint16_t row;
        int32_t v0;
    };
    // Row 0x86 with result 0 needs both controller bytes at 0 and a mode other than 7. One nonzero
    // byte on either side, or mode 7, gives row 0x87 with result 20.
    const Case cases[] = {{0x0002, 0, 0, 0x86, 0}, {0x0002, 0, 3, 0x87, 20}, {0x0007, 0, 0, 0x87, 20},
                          {0x0022, 1, 0, 0x87, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        game_state(c.state);
        for (uint32_t k = 0; k < 8; ++k) w8(kEntryRecords + 12 * k + 3, 0);
        // State bit 0x20 means two records per entrant, so pair indices 1 and 3 address records 2
        // and 6. The clearing loop before this covers records 0 to 7 and so reaches both.
        const uint32_t scale = (c.state & 0x20) ? 2 : 1;
        w16(st::kPairFirst, 1), w16(st::kPairSecond, 3);
        w8(kEntryRecords + 12 * scale * 1 + 3, c.c1);
        w8(kEntryRecords + 12 * scale * 3 + 3, c.c2);
        for (uint32_t j = 20; j <= 22; ++j) set_flags(j, 0x0001), w16(obj(j) + of::kKind, 0x1111);
        w16(kBoardCursor, 3);
        EXPECT_EQ(call_low(func_80146208, {}), c.v0);
        EXPECT_EQ(w16(0x80179064), c.row);
        EXPECT_EQ(kind(20), c.row == 0x86 ? 0x660 : 0x670);
        EXPECT_EQ(kind(21), c.row == 0x86 ? 0x661 : 0x1111);
        // Row 0x87 has kind 0 in the middle, so object 21 keeps its old kind and gains bit 0x0002.
        EXPECT_EQ(flags(21), c.row == 0x86 ? 0x0000 : 0x0003);
        EXPECT_EQ(cursor(), 20);
    }
}

// ---- the entrant filter -----------------------------------------------------------------

class PrematchEntrantFilter : public PrematchBoard {
protected:
    static constexpr uint32_t kList = 0x80118180;
    void SetUp() override {
        PrematchBoard::SetUp();
        stub({0x80145CF8, 0x80146340, 0x8014B3C0, 0x8014C81C, 0x8014AFBC, 0x80158FBC, 0x80165EE0});
        // The hand-over returns this stub's result, so its test expects 32.
        results[0x80165EE0] = 32;
        fill_records();
    }
    // Record k: bytes 0x10 * (k + 1) + i.
    void fill_records() {
        // Fifty records of 12 bytes make a table of 600 bytes. Values wrap at 256, so the pattern
        // repeats every 16 records: record 49 starts with 0x20, as record 1 does.
        for (uint32_t k = 0; k < 50; ++k) {
            for (uint32_t i = 0; i < 12; ++i) w8(kEntryRecords + 12 * k + i, uint8_t(0x10 * (k + 1) + i));
        }
    }
    // Recomputes a record's original byte, because the filter may already have overwritten the
    // source record when the test compares.
    uint8_t expected_byte(uint32_t k, uint32_t i) const { return uint8_t(0x10 * (k + 1) + i); }
};

TEST_F(PrematchEntrantFilter, KeepsMarkedRecordsInListOrder) {
    struct Case {
        const char* name;
        int32_t rule;
        std::vector<std::pair<uint8_t, uint8_t>> list; // marker, record
        uint16_t state;
        std::vector<uint32_t> kept;                    // source units in order
        int32_t result;
    };
    // Rule -1 keeps entries marked 1, rule -2 those marked 2, and rule 0 none. Up to two kept
    // entrants give 18, three or more give 8 and the board. Reverse order needs a copy of the
    // table: place 1 receives record 2 before place 2 needs record 1, so moving within the table
    // would yield 3, 2, 2.
    const Case cases[] = {
        {"no rule keeps none", 0, {{1, 0}, {2, 1}, {1, 2}}, 0x0010, {}, 18},
        {"rule -1: two kept", -1, {{1, 4}, {2, 1}, {1, 2}}, 0x0010, {4, 2}, 18},
        {"rule -2: three kept, board", -2, {{2, 0}, {2, 5}, {1, 1}, {2, 7}}, 0x0010, {0, 5, 7}, 8},
        {"reverse order", -1, {{1, 3}, {1, 2}, {1, 1}}, 0x0010, {3, 2, 1}, 8},
        {"24-byte units moved whole", -1, {{1, 3}, {1, 2}, {1, 1}}, 0x0000, {3, 2, 1}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // The previous row has moved records about, so the table is restored before the next one.
        fill_records();
        w32(0x800A3FCC, uint32_t(c.rule));
        game_state(c.state);
        entrants(int16_t(c.list.size()));
        for (uint32_t i = 0; i < c.list.size(); ++i) {
            w8(kList + 2 * i, c.list[i].first);
            w8(kList + 2 * i + 1, c.list[i].second);
        }
        EXPECT_EQ(call_low(func_80146584, {uint32_t(c.rule), kList}), c.result);
        EXPECT_EQ(h16(st::kEntrantCount), int16_t(c.kept.size()));
        // The filter sets state bit 0x1000, the same bit that holds the league back in the board
        // mode choice.
        EXPECT_EQ(w16(st::kGameState), c.state | 0x1000);
        const uint32_t unit = (c.state & 0x10) ? 12 : 24;
        for (uint32_t k = 0; k < c.kept.size(); ++k) {
            for (uint32_t i = 0; i < unit; ++i) {
                // Without state bit 0x10 a unit is two records of 12 bytes, so list entry 3 stands
                // for records 6 and 7.
                const uint32_t src = c.kept[k] * (unit / 12) + i / 12;
                EXPECT_EQ(w8(kEntryRecords + unit * k + i), expected_byte(src, i % 12)) << k << " " << i;
            }
        }
        // The third address is in the query to prove it was not called: the board path runs the
        // mode set-up, then the board set-up, and nothing of the two-entrant path.
        if (c.result == 8) {
            EXPECT_EQ(order({0x80145CF8, 0x80146340, 0x8014B3C0}), (std::vector<uint32_t>{0x80145CF8, 0x80146340}));
        } else {
            EXPECT_EQ(order({0x80145CF8, 0x8014B3C0, 0x8014C81C, 0x8014AFBC}),
                      (std::vector<uint32_t>{0x8014B3C0, 0x8014C81C, 0x8014AFBC}));
            EXPECT_TRUE(called(0x8014B3C0, 0));
            EXPECT_TRUE(called(0x8014C81C, 1));
            EXPECT_TRUE(called(0x8014AFBC, 1));
            // With two or fewer kept, the pair is set to entrants 0 and 1 without a search, even
            // when none was kept.
            EXPECT_EQ(first(), 0);
            EXPECT_EQ(second(), 1);
        }
    }
}

TEST_F(PrematchEntrantFilter, MoreKeptThanTheTableHoldsStopsAtItsEnd) {
    // Thirty marked pairs of 24 bytes: the table holds 25; what lies after
    // it is not touched.
    w32(0x800A3FCC, uint32_t(-1));
    game_state(0x0000);
    entrants(30);
    for (uint32_t i = 0; i < 30; ++i) {
        w8(kList + 2 * i, 1);
        // The remainder keeps source indices inside the table, whose 600 bytes hold 25 units.
        w8(kList + 2 * i + 1, uint8_t(i % 25));
    }
    const uint32_t after = kEntryRecords + 600;
    w32(after, 0xCAFEF00D);
    // The argument is 0 here while the word at 0x800A3FCC is -1. Entries are still kept, so the
    // rule comes from memory and not from the argument.
    EXPECT_EQ(call_low(func_80146584, {0, kList}), 8);
    EXPECT_EQ(h16(st::kEntrantCount), 25);
    EXPECT_EQ(w32(after), 0xCAFEF00Du);
    // Unit 24 comes from list entry 24, and its second half is record 49, the last one in the
    // table.
    EXPECT_EQ(w8(kEntryRecords + 24 * 24 + 12), expected_byte(49, 0));
}

TEST_F(PrematchEntrantFilter, PairingIdsToTheSettingsBlock) {
    struct Case {
        const char* name;
        int16_t n;
        uint16_t state;
        uint16_t held, side0;
        uint16_t want0, want1;
        uint32_t mark_at; // 0: none
    };
    // Records hold ids 0x1011 + 0x1010 k (bytes of the fixture).
    const uint16_t id2 = 0x3031, id4 = 0x5051, id6 = 0x7071;
    // With state bit 0x20, indices 2 and 6 become records 4 and 12, hence 0x5051 and 0xD0D1. A
    // nonzero side 0 is kept and the first id goes to side 1. The held id matches the first id
    // only in the first row, the one row that sets no mark.
    const Case cases[] = {
        {"pairing 2, 6", 5, 0x1000, id2, 0, id2, id6, 0},
        {"paired records double the indices", 5, 0x1020, 0x0777, 0, 0x5051, 0xD0D1, 0x8009C1D7},
        {"side 0 kept", 5, 0x1000, 0x0777, 0x0999, 0x0999, id2, 0x8009C1D6},
        {"two entrants take the participants", 2, 0x1000, 0x0777, 0, 0x0123, 0x0456, 0x8009C1D6},
    };
    (void)id4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        entrants(c.n);
        game_state(c.state);
        w16(st::kPairFirst, 2), w16(st::kPairSecond, 6);
        w32(0x800A0730, 0x0123), w32(0x800A0734, 0x0456);
        w16(0x8009C1C8, c.held);
        w16(0x8009C1CC, c.side0);
        w16(0x8009C1CE, 0);
        w8(0x8009C1D6, 0), w8(0x8009C1D7, 0);
        EXPECT_EQ(call_low(func_801467EC, {}), 32);
        EXPECT_TRUE(called(0x80158FBC, 0xFFFFFFFF));
        EXPECT_TRUE(called(0x80165EE0, 41));
        EXPECT_EQ(w16(0x8009C1CC), c.want0);
        EXPECT_EQ(w16(0x8009C1CE), c.want1);
        // Ends the filtering state: the bit set by the filter must be clear again once the ids are
        // handed over.
        EXPECT_EQ(w16(st::kGameState) & 0x1000, 0);
        EXPECT_EQ(w8(0x8009C1D6), c.mark_at == 0x8009C1D6 ? 3 : 0);
        EXPECT_EQ(w8(0x8009C1D7), c.mark_at == 0x8009C1D7 ? 3 : 0);
    }
}

// ---- board set-up and search -------------------------------------------------------------------

class PrematchBoardSearch : public PrematchBoard {
protected:
    // The first entry for n entrants is entry n, and its last byte is 0x40 plus the entry number.
    // With five entrants, pairing k therefore shows 0x45 + k.
    void SetUp() override {
        PrematchBoard::SetUp();
        for (uint32_t n = 0; n < 20; ++n) w8(kBracketFirst + n, uint8_t(n));
        for (uint32_t e = 0; e < 40; ++e) w8(kBracket + 4 * e + 3, uint8_t(0x40 + e));
    }
};

// Five entrants have four pairings, so the search moves round a ring of 0 to 3. Argument 1 steps
// forward, -1 back, 0 stays, and 2 looks from the start for a pairing that is known and not yet
// played.
TEST_F(PrematchBoardSearch, SearchWrapsAndTerminates) {
    // Five entrants, pairings 0..3; group of the first column: slots 0..2.
    struct Case {
        const char* name;
        int32_t cur, a0;
        std::vector<int32_t> unknown, played;
        int32_t found, v0;
    };
    // The result reports the wrap: -1 past the end, 1 past the start, 0 otherwise. Going all the
    // way round to the same pairing also gives 0. Steps pass only over unknown slots, while
    // argument 2 skips played pairings too. If it finds none, the current pairing becomes -1 and
    // the result is 1.
    const Case cases[] = {
        {"nothing to do", 1, 0, {}, {}, 1, 0},
        {"next", 1, 1, {}, {}, 2, 0},
        {"next from the last wraps", 3, 1, {}, {}, 0, -1},
        {"previous from the first wraps", 0, -1, {}, {}, 3, 1},
        {"next skips unknown slots", 1, 1, {2, 3}, {}, 0, -1},
        {"no other qualifies: stays", 1, 1, {0, 2, 3}, {}, 1, 0},
        {"previous ignores results", 2, -1, {}, {1}, 1, 0},
        {"first playable skips played", 3, 2, {}, {0, 1}, 2, 0},
        {"first playable with none: -1", 1, 2, {}, {0, 1, 2, 3}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entrants(5);
        w32(kLeftSize, 3);
        // Pairings: (0,1) (2,3) (1,4) (3,4).
        const int8_t slots[4][2] = {{0, 1}, {2, 3}, {1, 4}, {3, 4}};
        for (int32_t k = 0; k < 4; ++k) set_pairing(k, slots[k][0], slots[k][1]);
        for (int32_t k : c.unknown) w8(pairing(k) + 7, 0xFF);
        for (int32_t k : c.played) w8(pairing(k) + 3, 1);
        set_pairing(-1, 4, 4); // the bytes before the records: kind 1
        w32(kCurrentPairing, uint32_t(c.cur));
        // No pairing uses slot 9, so a 9 left in place proves that the search did not touch the
        // shown pair.
        w16(st::kPairFirst, 9), w16(st::kPairSecond, 9);
        w8(obj(0) + of::kRequested, 0);
        EXPECT_EQ(call_low(func_80146A78, {uint32_t(c.a0)}), c.v0);
        EXPECT_EQ(current(), c.found);
        // Only argument 2 also shows what it found: pairing 2 puts slots 1 and 4 in the pair and
        // 0x47 in object 0. The stepping arguments change just the current pairing.
        const bool shown = c.a0 == 2 && c.found >= 0;
        EXPECT_EQ(first(), shown ? slots[c.found][0] : 9);
        EXPECT_EQ(second(), shown ? slots[c.found][1] : 9);
        EXPECT_EQ(value(0), shown ? 0x40 + 5 + c.found : 0);
    }
}

TEST_F(PrematchBoardSearch, SetUpByMode) {
    stub({0x80145278, 0x80145770, 0x80146A78, 0x80168110, 0x80146208, 0x8011C1BC, 0x801454AC, 0x80145990});
    int moves = 0;
    // Reports movement, -1, as often as moves says and then rest, 0. The counter may go below
    // zero, where the answer stays 0, so a loop waiting for rest ends.
    fake(0x8011C028, [&moves](uint8_t*, zarnet_context* c) { c->r2 = moves-- > 0 ? -1 : 0; });
    const auto slots_flags = [&](uint16_t f) {
        for (uint32_t j = 1; j <= 16; ++j) set_flags(j, f), w16(obj(j) + of::kKind, 0x1371);
    };
    // Mode 2: pairing 0 of slots 0 and 5, the side buttons at home.
    w32(kBoardMode, 2);
    slots_flags(0);
    w16(templ(kBoardPanel, 20), uint16_t(-50)), w16(templ(kBoardPanel, 20) + 2, 90);
    w32(st::kFieldSize, 7);
    w16(obj(0) + of::kValue, 3);
    EXPECT_EQ(call_low(func_80146340, {}), 8);
    EXPECT_EQ(w32(st::kFieldSize), 0u);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(second(), 5);
    EXPECT_EQ(s8(pairing(0) + 6), 0);
    EXPECT_EQ(s8(pairing(0) + 7), 5);
    EXPECT_EQ(flags(15), 0x0009);
    EXPECT_EQ(flags(14), 0x0008);
    EXPECT_EQ(kind(14), 0x1311);
    EXPECT_EQ(w32(obj(20) + of::kStyle), 0x8016C448u);
    EXPECT_EQ(x(20), -50.0f);
    EXPECT_EQ(y(20), 90.0f);
    EXPECT_EQ(w16(obj(0) + of::kValue), 0);
    EXPECT_EQ(cursor(), 20);
    EXPECT_EQ(w32(0x8009D600), 1u);
    EXPECT_TRUE(calls_to(0x8011C028).empty());

    // Mode 1 with no pairing left: no slots shown.
    calls.clear();
    w32(kBoardMode, 1);
    results[0x80145278] = -1;
    results[0x8011C1BC] = 0;
    // Seeds the record just before the table. If the set-up used index -1 to fetch slots, the pair
    // would read 2 and 3 instead of -1.
    set_pairing(-1, 2, 3);
    call_low(func_80146340, {});
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(first(), -1);
    EXPECT_EQ(second(), -1);
    EXPECT_EQ(order({0x80145278, 0x80168110, 0x80146208, 0x8011C1BC}),
              (std::vector<uint32_t>{0x80145278, 0x80168110, 0x80146208, 0x8011C1BC}));
    results[0x80145278] = 4;
    set_pairing(4, 1, 3);
    call_low(func_80146340, {});
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(second(), 3);

    // Mode 0: the columns kept, the first pairing searched, the strip moved
    // until it rests; slot objects hidden.
    calls.clear();
    w32(kBoardMode, 0);
    slots_flags(0);
    // The byte 0xFE must reach the strip's function sign-extended, as -2, so the test expects
    // 0xFFFFFFFE.
    w8(obj(0) + of::kRequested, 0xFE);
    moves = 3;
    call_low(func_80146340, {});
    EXPECT_TRUE(called(0x80145770, 1));
    EXPECT_TRUE(called(0x80146A78, 2));
    // Three calls that report movement and the one that reports rest make four.
    EXPECT_EQ(calls_to(0x8011C028).size(), 4u);
    EXPECT_EQ(calls_to(0x8011C028)[0].a0, 0xFFFFFFFEu);
    EXPECT_EQ(flags(3), 0x0001);
    EXPECT_EQ(kind(3), 0x1371);

    // The return to the board: layout by mode, the pairing shown again.
    calls.clear();
    entrants(5);
    // Returning to the board keeps the current pairing: 2 is shown again with its slots 3 and 1
    // and the byte 0x40 + 5 + 2 = 0x47, and no new search is made.
    w32(kCurrentPairing, 2);
    set_pairing(2, 3, 1);
    w16(obj(0) + of::kValue, 5);
    EXPECT_EQ(call_low(func_80146910, {}), 8);
    EXPECT_TRUE(called(0x80145770, 0));
    EXPECT_EQ(value(0), 0x40 + 5 + 2);
    EXPECT_EQ(w16(obj(0) + of::kValue), 0);
    EXPECT_EQ(first(), 3);
    EXPECT_EQ(second(), 1);
    EXPECT_EQ(cursor(), 20);
    // In mode 1 the return lays out the league first and then ends with the same two calls, in the
    // same order, as the league's board set-up.
    w32(kBoardMode, 1);
    calls.clear();
    call_low(func_80146910, {});
    EXPECT_EQ(order({0x801454AC, 0x80168110, 0x80146208}),
              (std::vector<uint32_t>{0x801454AC, 0x80168110, 0x80146208}));
}

} // namespace
