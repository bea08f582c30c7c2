// The pairing board at work: its command table (rebuilds, the start
// commands with played and missing pairings, picks, values), the value
// editor's wrapping, the 12-frame slide with truncated positions and the
// exchange at its end, the bounded handler repeat, and the cursor handlers
// of the bracket, league and team boards.
#include <functional>
#include <vector>

#include "prematch_board_fixture.hpp"

// Drives guest functions through emulated memory: a test writes objects, picks and counters at
// their guest addresses, enters a function with call_low and compares the return value, the sound
// cue and the memory afterwards. Two fixtures cut the call graph at opposite places. The first
// runs the real command table and frame function over stubbed cursor handlers; the second runs the
// real handlers over a stubbed command table. Stubbed calls are recorded in calls and take their
// answers from results, while fake installs a small replacement body. Steps within a test share
// one memory, so later steps often start from what earlier ones left.
GAME_DECL(80146C50);
GAME_DECL(80146D7C);
GAME_DECL(801470F8);
GAME_DECL(801476B8);
GAME_DECL(80147FD8);
GAME_DECL(80148358);
GAME_DECL(80148498);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kRebuildRow = 0x8017058A;
constexpr uint32_t kPanel31 = 0x80178C1C;
constexpr uint32_t kTitle = 0x805A0000; // panel 31's objects; object 9 is the title
constexpr uint32_t kRules = 0x800980A0;

// The value editor, 80148358, the frame function and the command table are absent from the stub
// list, so a command runs through them for real. The three cursor handlers are stubbed, which lets
// a test count how often the frame function enters them.
class PrematchBoardCommands : public PrematchBoard {
protected:
    void SetUp() override {
        PrematchBoard::SetUp();
        stub({0x80146340, 0x80166C34, 0x800FAF14, 0x8014BE08, 0x8011BB8C, 0x8014982C, 0x8014B3C0, 0x8014C81C,
              0x8014EAD8, 0x8014E994, 0x80155710, 0x801470F8, 0x80146D7C, 0x801476B8, 0x80146208, 0x80146A78});
        w32(kPanel31, kTitle);
        // The bracket tables are filled so that a value read back names the entry it came from.
        // With 5 entrants the first entry is 5, so pairing 1 reads entry 6 and shows 0x46.
        for (uint32_t n = 0; n < 20; ++n) w8(kBracketFirst + n, uint8_t(n));
        for (uint32_t e = 0; e < 40; ++e) w8(kBracket + 4 * e + 3, uint8_t(0x40 + e));
        // The middle halfword is zero so that one rebuild shows both outcomes: objects 20 and 22
        // take the kinds 0x680 and 0x682, while object 21 gets flags 0x0007.
        for (uint32_t i = 0; i < 3; ++i) w16(kRebuildRow + 2 * i, i == 1 ? 0 : uint16_t(0x680 + i));
        entrants(5);
        // Starting at 3 keeps the outcomes apart: 3 means untouched or a push that was taken back,
        // 2 one pop, 0 a cleared queue.
        w16(st::kQueueCount, 3);
        w16(st::kPanelId, 8);
    }
    // A negative code is passed as its two's complement word. The sign is part of the command:
    // 1553 clears the queue, -1553 leaves it alone.
    int32_t command(int32_t code) { return call_low(func_80148498, {uint32_t(code)}); }
    int16_t queue() const { return h16(st::kQueueCount); }
};

TEST_F(PrematchBoardCommands, CommandTable) {
    struct Case {
        const char* name;
        int32_t code;
        uint16_t state;
        uint32_t mode;
        // Written to object 0's value, which holds the side being served in game mode 6. With 0,
        // command 1591 moves on to the second side and returns 8; with 1 it returns 17.
        uint16_t flag62;
        int32_t r, cue;
        int16_t queue;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"rebuild", 1553, 0x0002, 0, 0, 8, 1048, 0, [this] { EXPECT_EQ(calls_to(0x80146340).size(), 1u); }},
        {"rebuild as chooser", -1553, 0x0002, 1, 0, 8, -1, 3,
         [this] {
             EXPECT_EQ(calls_to(0x80146340).size(), 1u);
             EXPECT_EQ(first(), 16);
             EXPECT_EQ(second(), 16);
             EXPECT_EQ(w16(0x80179064), 0x81);
             EXPECT_EQ(kind(20), 0x680);
             EXPECT_EQ(flags(21), 0x0007);
             EXPECT_EQ(kind(22), 0x682);
             EXPECT_EQ(cursor(), 20);
             EXPECT_EQ(current(), -1);
         }},
        {"leave for the counts", 1552, 0x0004, 1, 0, 4, 1048, 2,
         [this] {
             EXPECT_EQ(h16(st::kEntrantCount), 12);
             EXPECT_EQ(first(), 0);
             EXPECT_TRUE(called(0x80166C34, uint32_t(-1028)));
         }},
        {"back in game mode 6 with the flag", -1087, 0x0006, 2, 1, 8, 1027, 3,
         [this] {
             EXPECT_EQ(w16(obj(0) + of::kValue), 0);
             // Both objects start at 0x0005. The side returned to loses bit 4 and the other gains
             // bit 8, giving 0x0001 and 0x000D; command 1591 with the flag at 0 gives the mirror
             // image.
             EXPECT_EQ(flags(20), 0x0001);
             EXPECT_EQ(flags(22), 0x000D);
             EXPECT_EQ(cursor(), 20);
         }},
        {"back otherwise", -1087, 0x0002, 0, 1, 512, -1, 3, nullptr},
        {"second side in game mode 6", 1591, 0x0006, 2, 0, 8, 1025, 2,
         [this] {
             EXPECT_EQ(flags(20), 0x000D);
             EXPECT_EQ(flags(22), 0x0001);
             EXPECT_EQ(cursor(), 22);
             EXPECT_EQ(w16(obj(0) + of::kValue), 1);
         }},
        {"both sides in game mode 6", 1591, 0x0006, 2, 1, 17, 1025, 3, nullptr},
        {"values into the records", 1591, 0x0004, 1, 0, 17, 1025, 3,
         [this] {
             // Records are addressed by the slot an object shows, not by the object's own number:
             // object 1 writes record 2 and object 2 writes record 0. Records 1 and 4 keep 0x77
             // because no object shows their slots.
             EXPECT_EQ(w8(kEntryRecords + 12 * 2 + 3), 1);
             EXPECT_EQ(w8(kEntryRecords + 12 * 0 + 3), 1);
             EXPECT_EQ(w8(kEntryRecords + 12 * 4 + 3), 0x77);
             EXPECT_EQ(w8(kEntryRecords + 12 * 1 + 3), 0x77);
         }},
        {"game mode 7 marks, saves, rebuilds", 1591, 0x0027, 0, 0, 8, 1025, 0,
         [this] {
             for (uint32_t k : {4u, 5u, 0u, 1u}) EXPECT_EQ(w8(kEntryRecords + 12 * k + 3), 1) << k;
             EXPECT_EQ(w8(kEntryRecords + 12 * 2 + 3), 0x77);
             EXPECT_TRUE(called(0x800FAF14, 0x20));
             EXPECT_EQ(calls_to(0x80146340).size(), 1u);
         }},
        {"every value high", 1597, 0x0022, 0, 0, 8, 1028, 2, [this] { EXPECT_EQ(value(16), 4); }},
        {"every value low", 1598, 0x0002, 0, 0, 8, 1028, 2, [this] { EXPECT_EQ(value(1), 0); }},
    };
    // The rows share one memory, so whatever a row asserts is put back to a known value first. The
    // entrant count is not among these, so the place of the row that sets it to 12 matters to the
    // rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // All ones reads back as -1, so a row expecting cue -1 proves that the command wrote no
        // cue.
        w32(pst::kSoundCue, 0xFFFFFFFF);
        w16(st::kQueueCount, 3);
        game_state(c.state);
        w32(kBoardMode, c.mode);
        w16(obj(0) + of::kValue, c.flag62);
        w32(kCurrentPairing, 1);
        // Kind 0x1111 and the record byte 0x77 below are markers that no expected result uses, so
        // an untouched field can be told from a written one.
        for (uint32_t j = 20; j <= 22; ++j) set_flags(j, 0x0005), w16(obj(j) + of::kKind, 0x1111);
        for (uint32_t k = 0; k < 8; ++k) w8(kEntryRecords + 12 * k + 3, 0x77);
        // Slot objects: 1 shows slot 2 with value 3, 2 slot 0 with value 1,
        // the rest none.
        for (uint32_t j = 1; j <= 16; ++j) w16(obj(j) + of::kKind, 0), w8(obj(j) + of::kRequested, 9);
        w16(obj(1) + of::kKind, 0x1362), w8(obj(1) + of::kRequested, 3);
        w16(obj(2) + of::kKind, 0x1360), w8(obj(2) + of::kRequested, 1);
        EXPECT_EQ(command(c.code), c.r);
        EXPECT_EQ(cue(), c.cue);
        EXPECT_EQ(queue(), c.queue);
        if (c.check) c.check();
    }
}

TEST_F(PrematchBoardCommands, UnknownCodesChangeNothing) {
    std::vector<uint8_t> before(0x3000);
    // Most of these are near misses: 1087, -1552 and -1591 are known commands with the sign
    // turned, while 1090, 1554 and 1599 lie one past a known code. A table that compared absolute
    // values or ranges would fail here.
    for (int32_t code : {0, 1, 1087, 1090, 1554, -1552, -1591, 1599, 0x7FFF}) {
        SCOPED_TRACE(code);
        calls.clear();
        for (uint32_t i = 0; i < before.size(); ++i) before[i] = w8(obj(0) + i);
        // The cue is compared with its earlier value because this test does not preset it.
        const uint32_t cue_before = w32(pst::kSoundCue);
        EXPECT_EQ(command(code), -1);
        // ASSERT leaves the test at the first changed byte; EXPECT could report up to 12288
        // failures for one stray write.
        for (uint32_t i = 0; i < before.size(); ++i) ASSERT_EQ(w8(obj(0) + i), before[i]) << i;
        EXPECT_EQ(w32(pst::kSoundCue), cue_before);
        EXPECT_EQ(queue(), 3);
        EXPECT_TRUE(calls.empty());
    }
}

// A row can end in three ways: pop and return -1, pop and refresh the shown value, or start a
// match. The order column pins the sequence of calls, because a start made in the wrong order
// could still leave the same memory behind.
TEST_F(PrematchBoardCommands, StartCommands) {
    struct Case {
        const char* name;
        int32_t code;
        uint16_t state;
        uint32_t mode;
        // The current pairing; -1 stands for none and is handled like a pairing already played.
        int32_t k;
        // shown is object 0's value before the command. 0x46 agrees with the bracket entry of
        // pairing 1, 0x10 does not. In board mode 0, and in game mode 6, a stale value is
        // refreshed instead of starting; in board mode 1 the drawn start goes ahead with 0x10.
        uint8_t played, shown;
        int32_t drawn; // 8014EAD8's answer
        int32_t r;
        int16_t queue;
        std::vector<uint32_t> order;
    };
    const std::vector<uint32_t> none;
    const Case cases[] = {
        {"played: pop only", 1089, 0x0002, 0, 1, 1, 0x46, 0, -1, 2, none},
        {"no pairing counts as played", 1562, 0x0002, 0, -1, 0, 0x45, 0, -1, 2, none},
        {"start", 1563, 0x0002, 0, 1, 0, 0x46, 0, 18, 3, {0x8014982C, 0x8014B3C0, 0x8014BE08}},
        {"game mode 6 refreshes a stale value", 1089, 0x0006, 2, 1, 0, 0x10, 0, -1, 2, none},
        {"game mode 6 starts", 1089, 0x0006, 2, 1, 0, 0x46, 0, 18, 3, {0x8014982C, 0x8014B3C0, 0x8014BE08}},
        {"game mode 7 starts its own match", 1562, 0x0027, 0, 1, 0, 0x46, 0, 19, 3, {0x8014BE08, 0x8011BB8C}},
        {"drawn start refreshes in a bracket", 1564, 0x0002, 0, 1, 0, 0x10, 0, -1, 2, none},
        {"drawn start, played: pop only", 1564, 0x0002, 1, 1, 2, 0x10, 0, -1, 2, none},
        {"drawn start with no pairing", 1564, 0x0002, 1, -1, 0, 0x10, 0, -1, 2, none},
        {"drawn start played by a controller", 1564, 0x0002, 0, 1, 0, 0x46, -1, 18, 2,
         {0x8014982C, 0x8014B3C0, 0x8014C81C, 0x8014EAD8}},
        {"drawn start decided at once", 1564, 0x0001, 1, 1, 0, 0x10, 0, 8, 2,
         {0x8014982C, 0x8014B3C0, 0x8014C81C, 0x8014EAD8, 0x8014E994, 0x80155710}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        w32(pst::kSoundCue, 0xFFFFFFFF);
        w16(st::kQueueCount, 3);
        game_state(c.state);
        w32(kBoardMode, c.mode);
        w32(kCurrentPairing, uint32_t(c.k));
        // The record written is pairing 1 in each row, also in those where the current pairing is
        // -1.
        set_pairing(1, 0, 3, c.played);
        w8(obj(0) + of::kRequested, c.shown);
        // Bit 0x00080000 is set beforehand so the end of the loop can tell the starts apart: 1089
        // and 1563 clear it, the drawn start 1564 keeps it.
        w32(kRules, 0x00080001);
        // An answer of -1 lets the drawn start return 18. With 0 the result is taken from 8014E994
        // at once and the command returns 8.
        results[0x8014EAD8] = c.drawn;
        results[0x8014E994] = 0x21;
        w32(st::kMatchResult, 0);
        w16(w32(kPanel31) + 136 * 9 + of::kFlags, 0x0003);
        EXPECT_EQ(command(c.code), c.r);
        EXPECT_EQ(queue(), c.queue);
        EXPECT_EQ(order({0x8014982C, 0x8014B3C0, 0x8014C81C, 0x8014EAD8, 0x8014E994, 0x80155710, 0x8014BE08,
                         0x8011BB8C}),
                  c.order);
        // Pop-only and refreshing rows both return -1. What separates them is an existing,
        // unplayed pairing; only then does the value become 0x46, otherwise it must still be what
        // the row put there.
        const bool refreshed = c.r == -1 && c.played == 0 && c.k >= 0;
        EXPECT_EQ(value(0), refreshed ? 0x46 : c.shown);
        if (c.r == 18 && c.code != 1564) {
            EXPECT_EQ(w32(kRules), 0x00000001u);
            EXPECT_TRUE(called(0x8014982C, (c.state & 0xF) == 1 ? 1 : 0));
        }
        if (c.r == 18 && c.code == 1564) EXPECT_EQ(w32(kRules), 0x00080001u);
        if (c.r >= 0 && c.r != 19) EXPECT_EQ(cue(), 1026);
        if (c.r == 8) {
            // The stubbed result 0x21 is stored unchanged, while 80155710 receives it with 0x40
            // added, 0x61.
            EXPECT_EQ(w32(st::kMatchResult), 0x21u);
            EXPECT_TRUE(called(0x80155710, 0x61));
        }
        if (c.r == 19) {
            // Return value 19 leads on to panel 31, so the title object there, reached through the
            // panel's pointer, gets value 10 and loses the flags 0x0003 set above.
            EXPECT_EQ(w16(kTitle + 136 * 9 + of::kValue), 10);
            EXPECT_EQ(h16(st::kPicksNeeded), 4);
            EXPECT_EQ(w16(kTitle + 136 * 9 + of::kFlags), 0);
        }
    }
}

// The state selects the range: 0 to 1 for 0x0002, 2 to 4 for 0x0022. Button 0x0100 steps up and
// wraps, so 3 becomes 4 and 4 becomes 2; 0x0002 steps down, so 2 becomes 4. Button 0x8000 is no
// edit and returns -1 without a cue.
TEST_F(PrematchBoardCommands, ValueEditorWraps) {
    struct Case {
        uint16_t state, pressed;
        uint8_t before, after;
        int32_t r;
    };
    const Case cases[] = {{0x0002, 0x0100, 1, 0, 8}, {0x0002, 0x0200, 0, 1, 8}, {0x0002, 0x0001, 0, 1, 8},
                          {0x0022, 0x0100, 4, 2, 8}, {0x0022, 0x0002, 2, 4, 8}, {0x0022, 0x0100, 3, 4, 8},
                          {0x0002, 0x8000, 1, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.pressed << " " << int(c.before));
        w32(pst::kSoundCue, 0xFFFFFFFF);
        game_state(c.state);
        w16(st::kPressed, c.pressed);
        w8(obj(3) + of::kRequested, c.before);
        EXPECT_EQ(call_low(func_80146C50, {obj(3)}), c.r);
        EXPECT_EQ(value(3), c.after);
        EXPECT_EQ(cue(), c.r < 0 ? -1 : 1028);
    }
    // C-up pushes the panel and sets every value through the command, which
    // takes the push back.
    game_state(0x0002);
    w16(st::kPressed, 0x0008);
    w16(st::kQueueCount, 3);
    EXPECT_EQ(call_low(func_80146C50, {obj(3)}), 8);
    EXPECT_EQ(queue(), 3);
    // The word went to index 3, the count before the push. It can still be read here because
    // taking the push back lowers the count and leaves the word in place.
    EXPECT_EQ(w16(st::kQueue + 2 * 3), 8);
    for (uint32_t j = 1; j <= 16; ++j) EXPECT_EQ(value(j), 1) << j;
}

// ---- the slide ---------------------------------------------------------------------------------

TEST_F(PrematchBoardCommands, SlideTakesTwelveCallsWithTruncatedPositions) {
    w32(kBoardMode, 0);
    game_state(0x0002);
    w32(kFirstPick, 0xFFFFFFFF), w32(kSecondPick, 0xFFFFFFFF), w32(kSlide, 0);
    int handler_calls = 0;
    // Stands in for the bracket handler and moves the cursor one object on with each call, so both
    // the call count and the cursor show whether the frame function entered it.
    fake(0x801470F8, [this, &handler_calls](uint8_t*, zarnet_context* c) {
        ++handler_calls;
        w16(kBoardCursor, uint16_t(cursor() + 1));
        c->r2 = guest(uint32_t(-1));
    });
    // Slot 2 on object 3 at (-3.7, 10.2), slot 5 on object 6 at (50.9, -20.5).
    w16(obj(3) + of::kKind, 0x1362), f32(obj(3) + of::kX, -3.7f), f32(obj(3) + of::kY, 10.2f);
    w16(obj(6) + of::kKind, 0x1365), f32(obj(6) + of::kX, 50.9f), f32(obj(6) + of::kY, -20.5f);
    w8(obj(3) + of::kRequested, 7), w8(obj(6) + of::kRequested, 9);
    for (uint32_t k = 0; k < 6; ++k) w16(kEntryRecords + 12 * k, uint16_t(0x100 + k));
    for (uint32_t j = 20; j <= 22; ++j) set_flags(j, 0);
    // Object 21 already carries bit 2. It must come through the pick and the exchange unchanged,
    // while object 20 gains bit 4 for the slide and loses it at the end.
    set_flags(21, 0x0002);
    w16(kBoardCursor, 3);
    // The first pick stores the slot, marks and enlarges its object, and calls the handler once so
    // that the cursor leaves the object just picked.
    EXPECT_EQ(command(1088), 8);
    EXPECT_EQ(w32(kFirstPick), 2u);
    EXPECT_EQ(flags(3), 0x0008);
    EXPECT_EQ(w16(obj(3) + of::kSize), 0x500);
    EXPECT_EQ(flags(20), 0x0004);
    EXPECT_EQ(flags(21), 0x0002);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(cursor(), 4);
    w16(kBoardCursor, 6);
    EXPECT_EQ(command(1088), 8);
    // Two picks, two pops from 3.
    EXPECT_EQ(queue(), 1);
    // The conversion truncates toward zero: -3.7 becomes -3 and -20.5 becomes -20, where rounding
    // down would give -4 and -21.
    EXPECT_EQ(int32_t(w32(0x801764C0)), -3);
    EXPECT_EQ(int32_t(w32(0x801764C4)), 10);
    EXPECT_EQ(int32_t(w32(0x80178FC8)), 50);
    EXPECT_EQ(int32_t(w32(0x80178FCC)), -20);
    EXPECT_EQ(w32(kSlide), 12u);

    // Frames 11 .. 1: positions by integer arithmetic truncated toward zero.
    struct Frame {
        int32_t c;
        float ax, ay, bx, by;
    };
    // With c the counter after the call, each coordinate is target + (start - target) * c / 12,
    // the quotient truncated. Object 3 goes from x -3 to 50: at c = 11 that is 50 + (-53 * 11) /
    // 12 = 50 - 48 = 2. Interpolating from the start instead gives -3 + 53 / 12 = 1, so the form
    // of the formula matters.
    const Frame frames[] = {{11, 2, 7, 45, -17}, {6, 24, -5, 23, -5}, {1, 46, -18, 1, 8}};
    for (int32_t call = 1; call <= 11; ++call) {
        // The button word is non-zero on purpose: while the counter runs, input must not reach the
        // handler, whose count is still 1 after the twelfth call.
        EXPECT_EQ(call_low(func_80147FD8, {0x0400}), 8);
        for (const Frame& f : frames) {
            if (12 - call != f.c) continue;
            SCOPED_TRACE(f.c);
            EXPECT_EQ(x(3), f.ax);
            EXPECT_EQ(y(3), f.ay);
            EXPECT_EQ(x(6), f.bx);
            EXPECT_EQ(y(6), f.by);
        }
        EXPECT_EQ(first(), 5);
    }
    EXPECT_EQ(w32(kSlide), 1u);
    // The counter goes from 1 to 0 on this call, which performs the exchange instead of drawing
    // another step.
    EXPECT_EQ(call_low(func_80147FD8, {0x0400}), 8);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(w32(kSlide), 0u);
    // Both objects home again, their values and entrants exchanged.
    EXPECT_EQ(x(3), -3.0f);
    // Home is the truncated start position, so the fractions of the original coordinates are gone
    // for good.
    EXPECT_EQ(y(3), 10.0f);
    EXPECT_EQ(x(6), 50.0f);
    EXPECT_EQ(y(6), -20.0f);
    EXPECT_EQ(value(3), 9);
    EXPECT_EQ(value(6), 7);
    EXPECT_EQ(w16(kEntryRecords + 12 * 2), 0x105);
    EXPECT_EQ(w16(kEntryRecords + 12 * 5), 0x102);
    // The cursor and the slot return to the first pick, object 3 and slot 2, although the second
    // pick was made on object 6.
    EXPECT_EQ(first(), 2);
    EXPECT_EQ(cursor(), 3);
    for (uint32_t j : {3u, 6u}) {
        EXPECT_EQ(flags(j) & 8, 0) << j;
        EXPECT_EQ(kind(j) & 0x10, 0) << j;
        EXPECT_EQ(w16(obj(j) + of::kSize), 0x400) << j;
    }
    EXPECT_EQ(int32_t(w32(kFirstPick)), -1);
    EXPECT_EQ(int32_t(w32(kSecondPick)), -1);
    EXPECT_EQ(flags(20), 0);
    EXPECT_EQ(flags(21), 0x0002);
    // The next frame belongs to the handler again.
    call_low(func_80147FD8, {0});
    EXPECT_EQ(handler_calls, 2);
}

// The frame function calls the handler again while the cursor stands on an object that cannot be
// chosen, and the object count bounds the loop. Without the bound the second half of this test
// would never return.
TEST_F(PrematchBoardCommands, HandlerRepeatsUntilTheCursorRests) {
    w32(kBoardMode, 1);
    w32(kSlide, 0);
    fake(0x80146D7C, [this](uint8_t*, zarnet_context* c) {
        // The cursor is also the handler's second argument, so it must be read afresh before each
        // repeat.
        EXPECT_EQ(U32(c->r5), uint32_t(cursor()));
        w16(kBoardCursor, uint16_t((cursor() + 1) % 23));
        c->r2 = guest(uint32_t(cursor()));
    });
    // From 4 the cursor passes 5, 6 and 7 and rests on 8, which takes four calls.
    for (uint32_t j = 5; j <= 7; ++j) set_flags(j, 0x0008);
    w16(kBoardCursor, 4);
    EXPECT_EQ(call_low(func_80147FD8, {0x0400}), 8);
    EXPECT_EQ(calls_to(0x80146D7C).size(), 4u);
    // A board where nothing can be chosen stops after its object count.
    calls.clear();
    // Flag 0x0001 blocks an object just as 0x0008 does above. The modulo in the fake keeps the
    // cursor within 0 to 22.
    for (uint32_t j = 0; j < 23; ++j) set_flags(j, 0x0001);
    call_low(func_80147FD8, {0x0400});
    EXPECT_EQ(calls_to(0x80146D7C).size(), 23u);
}

// ---- cursor handlers ---------------------------------------------------------------------------

class PrematchBoardCursor : public PrematchBoard {
protected:
    void SetUp() override {
        PrematchBoard::SetUp();
        stub({0x80146208, 0x80148498, 0x80148358});
        // The value editor reads this word, not the button argument, so zero keeps it quiet while
        // the cursor is moved.
        w16(st::kPressed, 0);
        w16(st::kPanelId, 8);
    }
};

// Entrant e is object e + 1 in the left column and object 9 + (e - 5) in the right one. A change
// of column keeps the row and clamps it to the shorter side: row 4 on the left becomes row 3 on
// the right, object 12, entrant 8.
TEST_F(PrematchBoardCursor, BracketColumns) {
    // Nine entrants: five on the left (objects 1..5), four on the right
    // (objects 9..12).
    struct Case {
        const char* name;
        int16_t cursor, e;
        uint16_t buttons;
        bool leave_open;
        int16_t want_cursor, want_e;
        int32_t r;
    };
    const Case cases[] = {
        {"down off the left column", 5, 4, 0x0400, true, 20, -1, 8},
        {"down into the right column", 5, 4, 0x0400, false, 9, 5, 8},
        {"up off the right column", 9, 5, 0x0800, true, 20, -1, 8},
        {"up from the top wraps", 1, 0, 0x0800, false, 12, 8, 8},
        {"R from the left's last to the right's last", 5, 4, 0x0010, true, 12, 8, 8},
        {"L back to the same row", 11, 7, 0x0020, true, 3, 2, 8},
        {"no move", 3, 2, 0x0000, true, 3, 2, -1},
    };
    entrants(9);
    w32(kLeftSize, 5), w32(kRightSize, 4);
    w32(kCurrentPairing, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flag 2 closes object 20. Moves off a column's end then run on into the other column
        // instead of leaving the slots.
        set_flags(20, c.leave_open ? 0 : 2);
        w16(kBoardCursor, uint16_t(c.cursor));
        w16(st::kPairFirst, uint16_t(c.e));
        w16(st::kPairSecond, 3);
        EXPECT_EQ(call_low(func_801470F8, {c.buttons}), c.r);
        EXPECT_EQ(cursor(), c.want_cursor);
        EXPECT_EQ(first(), c.want_e);
        // The second slot is preset to 3 for each row and cleared even when the cursor does not
        // move.
        EXPECT_EQ(second(), -1);
    }
    // A value edit on a slot object.
    w16(st::kPressed, 0x0100);
    w16(kBoardCursor, 3);
    w8(obj(3) + of::kRequested, 0);
    EXPECT_EQ(call_low(func_801470F8, {0x0100}), 8);
    EXPECT_EQ(value(3), 1);
    w16(st::kPressed, 0);

    // The start object: up and down into the columns by the shown value;
    // the triggers change the value, wrapping at the top value.
    w16(obj(20) + of::kKind, 0x637);
    set_flags(20, 0);
    struct Start {
        uint8_t v;
        uint16_t buttons;
        int16_t want_cursor;
        uint8_t want_v;
        int32_t r;
    };
    // A shown value of 2 leads into the left column and 4 into the right. Up enters at the last
    // object, down at the first, so 4 gives 12 or 9. The triggers run through 0 to 5, where 0
    // steps down to 5 and 5 up to 0, and return -1 although the value changed.
    const Start starts[] = {{2, 0x0800, 5, 2, 8}, {4, 0x0800, 12, 4, 8}, {4, 0x0400, 9, 4, 8},
                            {0, 0x0020, 20, 5, -1}, {5, 0x0010, 20, 0, -1}};
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::Message() << int(s.v) << " " << s.buttons);
        w16(kBoardCursor, 20);
        w16(st::kPairFirst, 0xFFFF);
        w8(obj(0) + of::kRequested, s.v);
        EXPECT_EQ(call_low(func_801470F8, {s.buttons}), s.r);
        EXPECT_EQ(cursor(), s.want_cursor);
        EXPECT_EQ(value(0), s.want_v);
    }
}

TEST_F(PrematchBoardCursor, LeagueListAndChooser) {
    entrants(4);
    // The pairing chooser: C-down from 3 wraps to 0, meets b = 0, steps on.
    w16(kBoardCursor, 21);
    set_flags(1, 0x0001);
    w32(kCurrentPairing, 2);
    w16(st::kPairFirst, 3), w16(st::kPairSecond, 0);
    EXPECT_EQ(call_low(func_80146D7C, {0x0004, 21}), 8);
    EXPECT_EQ(first(), 1);
    EXPECT_EQ(second(), 0);
    // The picks are now 1 and 0, but the pairing is looked up with the smaller slot first.
    EXPECT_EQ(current(), pair_index(0, 1));
    EXPECT_EQ(calls_to(0x80146208).size(), 1u);
    EXPECT_EQ(cue(), 1028);
    // One entrant has no pair: the chooser returns at once.
    entrants(1);
    w16(st::kPairFirst, 0), w16(st::kPairSecond, 0);
    // With one entrant a step from 0 wraps back to 0 and meets the other pick again, so a search
    // for a different slot could not end.
    EXPECT_EQ(call_low(func_80146D7C, {0x0001, 21}), -1);
    EXPECT_EQ(current(), pair_index(0, 1));
    // Without a current pairing: the grid cursors confined to 16 .. n + 8.
    entrants(12);
    set_flags(1, 0);
    w16(st::kPairFirst, 16), w16(st::kPairSecond, 21);
    EXPECT_EQ(call_low(func_80146D7C, {0x0008, 21}), -1);
    EXPECT_EQ(first(), 20);
    EXPECT_EQ(second(), 16);
    entrants(4);
    EXPECT_EQ(call_low(func_80146D7C, {0x0002, 21}), -1);
    EXPECT_EQ(first(), 16);
    EXPECT_EQ(second(), 16);
    EXPECT_EQ(call_low(func_80146D7C, {0x8000, 21}), -1);

    // The list: up, down, off its ends; the start object into it.
    struct Case {
        int16_t cursor;
        uint16_t buttons;
        int16_t want_cursor, want_e;
        int32_t r;
    };
    const Case cases[] = {{2, 0x0800, 1, 0, 8}, {1, 0x0800, 20, -1, 8}, {4, 0x0400, 20, -1, 8}, {2, 0x0400, 3, 2, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << " " << c.buttons);
        w16(kBoardCursor, uint16_t(c.cursor));
        w16(st::kPairFirst, 7), w16(st::kPairSecond, 7);
        EXPECT_EQ(call_low(func_80146D7C, {c.buttons, uint32_t(c.cursor)}), c.r);
        EXPECT_EQ(cursor(), c.want_cursor);
        EXPECT_EQ(first(), c.want_e);
        EXPECT_EQ(second(), -1);
    }
    w16(obj(20) + of::kKind, 0x637);
    w16(kBoardCursor, 20);
    // The start object enters the list at its last entry, object 4. The handler returns -1 here
    // although the cursor moved, unlike moves within the list.
    EXPECT_EQ(call_low(func_80146D7C, {0x0800, 20}), -1);
    EXPECT_EQ(cursor(), 4);
    EXPECT_EQ(first(), 3);
}

// Both sides act within one call, each with its own button word. A choice is a member number, 5
// for the confirm entry, or -1 once confirmed; the pair halfwords show the confirm entry as 10 for
// side 0 and 11 for side 1.
TEST_F(PrematchBoardCursor, TeamSides) {
    entrants(3);
    w16(st::kSecondCount, 2);
    w32(kSlide, 0);
    const uint32_t chooser = obj(17);
    // Halfwords 0x74 and 0x76 hold the two sides' choices, 0x78 and 0x7A their marked members,
    // with -1 for no mark.
    const auto choices = [&](int16_t c0, int16_t c1, int16_t m0 = -1, int16_t m1 = -1) {
        w16(chooser + 0x74, uint16_t(c0)), w16(chooser + 0x76, uint16_t(c1));
        w16(chooser + 0x78, uint16_t(m0)), w16(chooser + 0x7A, uint16_t(m1));
    };
    const auto press = [&](uint16_t b0, uint16_t b1) {
        w16(0x8011928C, b0);
        w16(0x8011928E, b1);
        return call_low(func_801476B8, {0});
    };
    w16(kBoardCursor, 17);
    results[0x80148498] = 17;
    // Side 0 confirms; side 1 still chooses.
    choices(5, 5);
    EXPECT_EQ(press(0x8000, 0), 8);
    EXPECT_EQ(h16(chooser + 0x74), -1);
    EXPECT_EQ(flags(15) & 4, 4);
    EXPECT_EQ(first(), -1);
    EXPECT_EQ(second(), 11);
    EXPECT_TRUE(calls_to(0x80148498).empty());
    // Side 1 confirms: the start command once, both choices back to 5.
    w16(st::kQueueCount, 0);
    // Side 0 is still confirmed from the step before, so this press completes the pair. Object 0's
    // value must be 1 by then, because in game mode 6 command 1591 returns 17 only with that flag
    // and otherwise moves to the second side.
    EXPECT_EQ(press(0, 0x8000), 17);
    EXPECT_EQ(calls_to(0x80148498).size(), 1u);
    EXPECT_TRUE(called(0x80148498, 1591));
    EXPECT_EQ(h16(chooser + 0x74), 5);
    EXPECT_EQ(h16(chooser + 0x76), 5);
    EXPECT_EQ(flags(15) & 4, 0);
    EXPECT_EQ(flags(16) & 4, 0);
    EXPECT_EQ(w16(obj(0) + of::kValue), 1);
    EXPECT_EQ(w16(st::kQueue), 17 << 8 | 8);
    EXPECT_EQ(cue(), 1026);

    // Moving through the cycle 0, 1, 2, 5; with a mark, without it and 5.
    struct Move {
        int16_t c, m;
        uint16_t b;
        int16_t want;
    };
    // With member 1 marked, both the mark and 5 drop out of the cycle, which leaves 0 and 2: down
    // from 0 gives 2, down from 2 gives 0.
    const Move moves[] = {{0, -1, 0x0800, 5}, {5, -1, 0x0400, 0}, {2, -1, 0x0400, 5}, {0, 1, 0x0400, 2},
                          {2, 1, 0x0400, 0}, {0, 1, 0x0800, 2}};
    for (const Move& mv : moves) {
        SCOPED_TRACE(testing::Message() << mv.c << " " << mv.m << " " << mv.b);
        choices(mv.c, 5, mv.m);
        EXPECT_EQ(press(mv.b, 0), 8);
        EXPECT_EQ(h16(chooser + 0x74), mv.want);
        EXPECT_EQ(first(), mv.want == 5 ? 10 : mv.want);
    }
    // A marks the member and moves on; a second A starts the slide with
    // both picks, and side 1 waits.
    calls.clear();
    // The slide starts only when the first argument is positive, that is on the second pick;
    // starting it on the first would lock both sides before a partner is chosen.
    fake(0x80148358, [this](uint8_t*, zarnet_context* c) {
        if (int32_t(U32(c->r4)) > 0) w32(kSlide, 12);
        c->r2 = 0;
    });
    choices(1, 5);
    EXPECT_EQ(press(0x8000, 0), 8);
    EXPECT_EQ(h16(chooser + 0x78), 1);
    EXPECT_EQ(h16(chooser + 0x74), 2);
    EXPECT_EQ(w32(kFirstPick), 1u);
    EXPECT_EQ(calls_to(0x80148358)[0].a0, 0u);
    EXPECT_EQ(calls_to(0x80148358)[0].a1, 1u);
    w16(st::kPairSecond, 7);
    EXPECT_EQ(press(0x8000, 0x0400), 8);
    EXPECT_EQ(w32(kFirstPick), 1u);
    EXPECT_EQ(w32(kSecondPick), 2u);
    EXPECT_EQ(calls_to(0x80148358)[1].a0, 1u);
    // The counter is tested again between the sides. The slide started by side 0 makes the call
    // end early, so side 1's button is dropped and its halfword keeps the 7 set above.
    EXPECT_EQ(h16(chooser + 0x76), 5); // side 1 not reached
    EXPECT_EQ(second(), 7);
    // While the slide runs both halfwords are -1.
    EXPECT_EQ(press(0, 0), 8);
    EXPECT_EQ(first(), -1);
    EXPECT_EQ(second(), -1);
    // Nothing in this test counts the slide down, so it is ended by hand before the sides are used
    // again.
    w32(kSlide, 0);
    // B on 5 goes back; a side of one member only answers A with its cue.
    choices(5, 5);
    EXPECT_EQ(press(0x4000, 0), 512);
    entrants(1);
    choices(0, 5);
    w32(pst::kSoundCue, 0xFFFFFFFF);
    EXPECT_EQ(press(0x8000, 0), 8);
    EXPECT_EQ(h16(chooser + 0x74), 0);
    EXPECT_EQ(h16(chooser + 0x78), -1);
    EXPECT_EQ(cue(), 1026);
    // The move is still answered with 8, but with one member the choice stays on 0.
    EXPECT_EQ(press(0x0400, 0), 8);
    EXPECT_EQ(h16(chooser + 0x74), 0);

    // The pairing chooser walks records 0 .. 9 with known slots.
    w16(kBoardCursor, 21);
    // Records are blanked first so that only 2 and 8 can be stopped at. Down from 2 skips 3 to 7,
    // and down from 8 passes 9, 0 and 1 before it reaches 2 again.
    for (int32_t k = 0; k < 10; ++k) set_pairing(k, -1, -1);
    set_pairing(2, 1, 6);
    set_pairing(8, 0, 5);
    w32(kCurrentPairing, 2);
    EXPECT_EQ(call_low(func_801476B8, {0x0400}), 8);
    EXPECT_EQ(current(), 8);
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(second(), 5);
    EXPECT_EQ(call_low(func_801476B8, {0x0400}), 8);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(call_low(func_801476B8, {0}), -1);
    // One unknown slot is enough to rule a record out. Pairing 2 is then the only candidate, so
    // the search comes round to where it began and still returns 8.
    set_pairing(8, -1, 5);
    EXPECT_EQ(call_low(func_801476B8, {0x0800}), 8);
    EXPECT_EQ(current(), 2);
}

TEST_F(PrematchBoardCursor, BracketBrowseAndTeamSlots) {
    // A bracket whose slots cannot be chosen: down browses to the next
    // pairing and shows it.
    entrants(5);
    w32(kLeftSize, 3);
    // Five entrants now start at bracket entry 0, so pairing 2 reads entry 2 and its byte 0x33
    // must appear in object 0.
    w8(kBracketFirst + 5, 0);
    w8(kBracket + 4 * 2 + 3, 0x33);
    for (int32_t k = 0; k < 4; ++k) set_pairing(k, int8_t(k), int8_t(k + 1));
    set_flags(1, 0x0001);
    w32(kCurrentPairing, 1);
    w16(kBoardCursor, 20);
    EXPECT_EQ(call_low(func_801470F8, {0x0400}), -1);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(first(), 2);
    EXPECT_EQ(second(), 3);
    EXPECT_EQ(value(0), 0x33);
    EXPECT_EQ(calls_to(0x80146208).size(), 1u);
    EXPECT_EQ(cue(), 1025);

    // Team board: the member slots of the side under the cursor.
    entrants(3);
    // Side 0 has objects 1 to 3 with slots 0 to 2, side 1 objects 6 and 7 with slots 5 and 6.
    // Leaving a side leads to its own button, object 20 for side 0 and 22 for side 1, and the side
    // is written to object 0's value even when nothing moves.
    w16(st::kSecondCount, 2);
    set_flags(1, 0);
    struct Case {
        int16_t cursor;
        uint16_t buttons;
        int16_t want_cursor, want_first;
        uint16_t side;
        int32_t r;
    };
    const Case cases[] = {{2, 0x0800, 1, 0, 0, 8}, {1, 0x0800, 20, -1, 0, 8}, {7, 0x0400, 22, -1, 1, 8},
                          {7, 0x0800, 6, 5, 1, 8}, {3, 0x0000, 3, 9, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << " " << c.buttons);
        w16(kBoardCursor, uint16_t(c.cursor));
        w16(st::kPairFirst, 9);
        EXPECT_EQ(call_low(func_801476B8, {c.buttons}), c.r);
        EXPECT_EQ(cursor(), c.want_cursor);
        EXPECT_EQ(first(), c.want_first);
        EXPECT_EQ(w16(obj(0) + of::kValue), c.side);
    }
    // The start object leads into the side it serves.
    w16(obj(20) + of::kKind, 0x637);
    // With side 1 served, up enters at its last member, object 7, and down at its first, object 6.
    w16(obj(0) + of::kValue, 1);
    w16(kBoardCursor, 20);
    EXPECT_EQ(call_low(func_801476B8, {0x0800}), 8);
    EXPECT_EQ(cursor(), 7);
    EXPECT_EQ(first(), 6);
    w16(kBoardCursor, 20);
    EXPECT_EQ(call_low(func_801476B8, {0x0400}), 8);
    EXPECT_EQ(cursor(), 6);
    EXPECT_EQ(first(), 5);
    // A side of one member has nobody to exchange with, so the cursor stays on the start object
    // and the handler returns -1.
    w16(st::kSecondCount, 1);
    w16(kBoardCursor, 20);
    EXPECT_EQ(call_low(func_801476B8, {0x0400}), -1);
    EXPECT_EQ(cursor(), 20);
}

TEST_F(PrematchBoardCommands, ExchangeOnTheTeamChooser) {
    // The last slide frame with the cursor on the chooser in game mode 7:
    // the side bytes follow the entrants, the chooser keeps the cursor and
    // takes the first slot as side 0's choice.
    game_state(0x0007);
    w32(kBoardMode, 2);
    w16(kBoardCursor, 17);
    // A counter of 1 makes the next call the exchange, so no pick commands or earlier frames are
    // needed.
    w32(kSlide, 1);
    w32(kFirstPick, 1), w32(kSecondPick, 3);
    // Picks 1 and 3 are slots, found through the last digit of the kind on objects 2 and 4; the
    // bytes to be swapped are indexed by slot as well.
    w16(obj(2) + of::kKind, 0x1311), w16(obj(4) + of::kKind, 0x1313);
    w8(0x800A43EC + 1, 0x0A), w8(0x800A43EC + 3, 0x0B);
    w16(obj(17) + 0x78, 2);
    set_flags(15, 0x0004);
    set_flags(16, 0x0004);
    EXPECT_EQ(call_low(func_80147FD8, {0}), 8);
    EXPECT_EQ(w8(0x800A43EC + 1), 0x0B);
    EXPECT_EQ(w8(0x800A43EC + 3), 0x0A);
    // In the bracket the exchange moves the cursor to the first pick's object; here it must stay
    // on 17, and slot 1 is passed on through the choice halfword instead.
    EXPECT_EQ(cursor(), 17);
    EXPECT_EQ(h16(obj(17) + 0x74), 1);
    EXPECT_EQ(h16(obj(17) + 0x78), -1);
    // Both picks belong to side 0, so only object 15 loses bit 4; object 16, the other side's,
    // keeps it.
    EXPECT_EQ(flags(15) & 4, 0);
    EXPECT_EQ(flags(16) & 4, 4);
    EXPECT_EQ(first(), 1);
}

} // namespace
