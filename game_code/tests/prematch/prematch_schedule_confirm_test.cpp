// The schedule's confirm handler on the match-list screen: each action code
// with the calls it makes (in order, with their arguments), the words it
// writes, its sound and its panel; and the start of a new schedule. Every
// routine it reaches is a recording fake; the screen's objects, the button
// rows and the schedule table are small synthetic tables.
#include <cstdio>
#include <vector>

#include "game_test_kit.hpp"

// Drives two overlay functions directly: a test writes game memory, passes an action code through
// confirm(), and then compares the return value, the memory and the recorded calls. SetUp() gives
// the memory starting values that differ from the results the tests look for, so that a write
// shows. The fakes return values held in fixture members, which a test may change between two
// calls. confirm() empties the call records but leaves memory alone, so later steps in a test
// build on earlier ones unless they reset a word.
GAME_DECL_IN(80157EEC, ovl_c);
GAME_DECL_IN(80158318, ovl_c);

namespace {

using namespace game_test;

// Both names are the same address because the player's id is the first halfword of the settings
// block. The step bytes at +10 to +13 and the holder bytes at +468 also lie inside the 482 bytes
// that a new schedule clears.
constexpr uint32_t kSettings = 0x8009C1C8, kPlayerId = 0x8009C1C8;
constexpr uint32_t kStep = 0x8009C1D2, kStepBefore = 0x8009C1D3, kCardReady = 0x8009C1D4, kCardRow = 0x8009C1D5;
constexpr uint32_t kHolders = 0x8009C39C, kSchedule = 0x80105A80;
// Records are 58 bytes apart. The type byte is at +0x1E and the result byte at +0x37, so the two
// "first" addresses are those offsets in record 0.
constexpr uint32_t kRecords = 0x800B5D20, kFirstType = 0x800B5D3E, kFirstResult = 0x800B5D57;
constexpr uint32_t kObjectsWord = 0x801774F4, kFocus = 0x801774E4, kMode = 0x801774EA;
constexpr uint32_t kSelection = 0x800A1B90, kSlotByte = 0x800A4AB4;
constexpr uint32_t kButtonRowCode = 0x80179064, kButtonRows = 0x80170524;
constexpr uint32_t kSound = 0x80179118, kQueueCount = 0x80176628, kPanelId = 0x8003ED34;
constexpr uint32_t kCaptionsWord = 0x80178C1C, kPicksNeeded = 0x800A4164;
constexpr uint32_t kGameState = 0x800A4160, kEntrantCount = 0x800A4170, kPairFirst = 0x800A4174;
constexpr uint32_t kRulesWord = 0x800980A0;

constexpr uint32_t kObjects = 0x80300000, kTemplates = 0x80302000, kCaptions = 0x80310000;
// Marker put in the sound word before a test. If it is still there after a call, no sound was
// written, but only as long as no earlier call in the same test wrote one.
constexpr uint32_t kNone = 0xEEEE;

// The routines the handler reaches, all recorded.
constexpr uint32_t kSettingsSave = 0x800F9810, kSaveWrite = 0x800F67F0, kSettingsLoad = 0x800F9CEC;
constexpr uint32_t kBoardLayout = 0x80145CF8, kBoardSetUp = 0x80146340, kRulesPanel = 0x8014982C;
constexpr uint32_t kSlotMarkers = 0x8014AFBC, kTableFill = 0x8014B3C0, kTableCommit = 0x8014C81C;
constexpr uint32_t kRoster = 0x8014CD98, kOutcome = 0x8014E994, kDecided = 0x8014EAD8;
constexpr uint32_t kListStyle = 0x8014F748, kSlotStyle = 0x8014F858, kWindow = 0x8014FA6C;
constexpr uint32_t kLineUps = 0x801544B0, kCardFill = 0x801548CC, kCardPick = 0x80154A3C;
constexpr uint32_t kCardRowOf = 0x80154E88, kMatchStart = 0x80154F7C, kResultStep = 0x80155710;
constexpr uint32_t kChoices = 0x80155ACC, kSort = 0x80155D68, kUnlock = 0x80157A34;
constexpr uint32_t kNextStep = 0x80157F30, kCaptionsStep = 0x8015803C, kWon = 0x8015821C;
constexpr uint32_t kIndexOf = 0x8000A2B0;

// Equality covers the routine address and all four arguments, so comparing vectors of these checks
// the order of calls and their arguments together.
struct Call {
    uint32_t vram, a0, a1, a2, a3;
    bool operator==(const Call&) const = default;
};
// GoogleTest finds this through the namespace of Call, so it has to stay beside the type; failures
// then show hex calls instead of raw bytes. The longest text is 48 characters plus the terminator,
// which fits in 80.
void PrintTo(const Call& c, std::ostream* os) {
    char text[80];
    std::snprintf(text, sizeof text, "%08X(%X, %X, %X, %X)", c.vram, c.a0, c.a1, c.a2, c.a3);
    *os << text;
}

class PrematchScheduleConfirm : public GameCodeTest {
protected:
    // Return values of the fakes set up below. The fakes read them at call time through the
    // captured fixture, so assigning one in a test affects the next confirm().
    int32_t decided = 0, outcome = 2, won = 0, next_step = 7, unlock_result = 0x1F, start_result = 0x21;
    int32_t line_ups = 8, card_row = 30;
    uint8_t card_type = 0x00; // the first record's type byte the card fill writes
    std::vector<uint32_t> fallbacks; // the stack word of each unlock pass

    void SetUp() override {
        GameCodeTest::SetUp();
        // These routines only need to be recorded; the fakes after the loop also return a value or
        // write memory that the handler goes on to use.
        for (uint32_t a : {kSettingsSave, kSaveWrite, kSettingsLoad, kBoardLayout, kBoardSetUp, kRulesPanel,
                           kSlotMarkers, kTableFill, kTableCommit, kRoster, kListStyle, kSlotStyle, kWindow,
                           kCardFill, kResultStep, kChoices, kSort, kCaptionsStep})
            fake(a);
        fake(kOutcome, [this](uint8_t*, zarnet_context* c) { c->r2 = outcome; });
        fake(kDecided, [this](uint8_t*, zarnet_context* c) { c->r2 = decided; });
        fake(kLineUps, [this](uint8_t*, zarnet_context* c) { c->r2 = line_ups; });
        fake(kCardRowOf, [this](uint8_t*, zarnet_context* c) { c->r2 = card_row; });
        // The type has to be written during the pick: the handler clears the records while
        // building a card, so a type stored by the test beforehand would be lost.
        fake(kCardPick, [this](uint8_t*, zarnet_context*) { w8(kFirstType, card_type); });
        fake(kMatchStart, [this](uint8_t*, zarnet_context* c) { c->r2 = start_result; });
        fake(kNextStep, [this](uint8_t*, zarnet_context* c) { c->r2 = next_step; });
        fake(kWon, [this](uint8_t*, zarnet_context* c) { c->r2 = won; });
        // The index is the low byte of the id, so the player id 0x105 gives index 5, the number
        // the holder test relies on.
        fake(kIndexOf, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4) & 0xFF); });
        fake(kUnlock, [this](uint8_t* r, zarnet_context* c) {
            // The fifth argument travels on the stack, 16 bytes above the stack pointer, after the
            // space kept for a0-a3. It is read inside the fake because that slot is only
            // meaningful while the call is in progress.
            fallbacks.push_back(zarnet_mem::read_u32(r, c->r29 + 16));
            c->r2 = unlock_result;
        });

        w32(kObjectsWord, kObjects);
        // Thirteen objects of 136 bytes each point at their own 8-byte template. The template
        // halfword 100 + k identifies the object: a call that carries 108 matches object 8.
        for (uint32_t k = 0; k < 13; ++k) {
            w32(object(k) + 0x64, kTemplates + 8 * k);
            w16(kTemplates + 8 * k + 2, uint16_t(100 + k));
            // The low digit 5 makes each later change visible: 0xF0 has bits 0 and 2 cleared, 0xF7
            // has bit 1 added and 0xFD has bit 3 added.
            w16(object(k) + 0x4A, 0x00F5);
        }
        w16(object(4) + 0x62, 7);
        w32(kCaptionsWord, kCaptions);
        w16(kCaptions + 0x512, 0x00F5);
        // Button rows 0x07 and 0x08: one hidden button each.
        const uint16_t rows[][3] = {{0x601, 0x602, 0}, {0, 0x611, 0x612}};
        // A row is three halfwords, 6 bytes, and entry k belongs to object 10 + k. Row 7 therefore
        // leaves object 12 without a button, and row 8 leaves object 10 without one.
        for (uint32_t i = 0; i < 3; ++i) {
            w16(kButtonRows + 6 * 7 + 2 * i, rows[0][i]);
            w16(kButtonRows + 6 * 8 + 2 * i, rows[1][i]);
            // Row 3, used when a card is showing, has all three buttons filled: 0x630, 0x631 and
            // 0x632.
            w16(kButtonRows + 6 * 3 + 2 * i, uint16_t(0x630 + i));
        }
        w16(kPanelId, 12);
        w16(kPlayerId, 0x105);
        w16(kPlayerId + 2, 0x106);
        w32(kSound, kNone);
        // Starting at 5 separates the three behaviours tested: left alone (5), reduced by one (4)
        // and emptied (0).
        w16(kQueueCount, 5);
        w16(kMode, 1);
        w16(kFocus, 4);
        w8(kStep, 5);
    }

    uint32_t object(uint32_t k) const { return kObjects + 136 * k; }
    // Only the recorded calls are reset here. Sound, queue count, mode and focus keep what the
    // previous code left, so a test that checks them again has to set them first.
    int32_t confirm(uint32_t code) {
        calls.clear();
        fallbacks.clear();
        return call(func_80158318_ovl_c, {code});
    }
    // The recorded calls other than the entry index look-ups.
    std::vector<Call> sequence() const {
        // Look-ups are dropped so that expected lists need not depend on how often an id is turned
        // into an index. Tests that want no call whatever check calls itself.
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.vram != kIndexOf) out.push_back({c.vram, c.a0, c.a1, c.a2, c.a3});
        }
        return out;
    }
};

TEST_F(PrematchScheduleConfirm, CodesOutsideTheTableDoNothing) {
    // Most of these sit right beside valid codes: below 0x610, in the gap between 0x612 and 0x615,
    // above 0x638, and on both sides of the slot codes 0x6B00 to 0x6B02. The last one is -0x610
    // when read as signed.
    for (uint32_t code : {0x60Fu, 0x613u, 0x614u, 0x639u, 0x6AFFu, 0x6B03u, 0x5110u, 0xFFFFF9F0u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(confirm(code), -1);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(w32(kSound), kNone);
        EXPECT_EQ(w16(kQueueCount), 5);
        EXPECT_EQ(w16(kMode), 1);
    }
}

TEST_F(PrematchScheduleConfirm, LeavingTheSchedule) {
    EXPECT_EQ(confirm(0x610), 0x13);
    // One 32-bit read covers both entry ids, the halfwords at +0 and +2, which SetUp() had made
    // 0x105 and 0x106.
    EXPECT_EQ(w32(kPlayerId), 0u);
    EXPECT_EQ(w16(kCaptions + 0x52A), 8);
    EXPECT_EQ(w16(kCaptions + 0x512), 0x00F0);
    EXPECT_EQ(w16(kPicksNeeded), 2);
    EXPECT_EQ(w32(kSound), kNone);

    // A slot without a schedule leaves the same way, keeping the sound.
    w16(kCaptions + 0x512, 0x00F5);
    // This depends on the code before it: 0x610 left the player id at zero, and that is what makes
    // the slot count as having no schedule. The slot number is the code less 0x6B00, here 1.
    EXPECT_EQ(confirm(0x6B01), 0x13);
    EXPECT_EQ(w8(kSlotByte), 1);
    EXPECT_EQ(w16(kCaptions + 0x512), 0x00F0);
    EXPECT_EQ(w32(kSound), kNone);
    EXPECT_TRUE(calls.empty());

    // 0x611 after the last step: the same, entry ids kept, with a sound.
    w16(kPlayerId, 0x105);
    // The step decides what 0x611 does. At step 5 the same code shows the card and returns -1, as
    // a later test checks.
    w8(kStep, 44);
    EXPECT_EQ(confirm(0x611), 0x13);
    EXPECT_EQ(w16(kPlayerId), 0x105);
    EXPECT_EQ(w32(kSound), 0x402u);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PrematchScheduleConfirm, SlotConfirmed) {
    // In mode 1 only the button row follows the step.
    EXPECT_EQ(confirm(0x6B02), 12);
    EXPECT_EQ(w8(kSlotByte), 2);
    // The low byte picks the button row: 0x207 uses row 7, and 0xA08 at step 44 uses row 8.
    EXPECT_EQ(w16(kButtonRowCode), 0x207);
    EXPECT_EQ(w16(object(10) + 0x60), 0x601);
    EXPECT_EQ(w16(object(10) + 0x4A), 0x00F0);
    EXPECT_EQ(w16(object(12) + 0x4A), 0x00F7) << "a button without a kind is hidden";
    // Object 10 is the first of the three button objects and has a button in row 7, so it takes
    // the focus.
    EXPECT_EQ(w16(kFocus), 10);
    EXPECT_EQ(w32(kSound), kNone);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kSlotStyle, 2, 1, 0, 0}, {kCaptionsStep, 0xFFFFFFFF, 0, 0, 0}}));
    w8(kStep, 44);
    confirm(0x6B00);
    EXPECT_EQ(w16(kButtonRowCode), 0xA08);
    EXPECT_EQ(w16(object(11) + 0x60), 0x611);

    // Otherwise the card of the step shows; a played first match shows the
    // card of the step before.
    for (uint8_t result : {0, 3}) {
        SCOPED_TRACE(result);
        w16(kMode, 0);
        w8(kStep, 5);
        // Record 0's result byte chooses the step. With 0 the row is looked up for step 5; with 3,
        // a played match, for 5 - 1 = 4.
        w8(kFirstResult, result);
        EXPECT_EQ(confirm(0x6B00), 12);
        EXPECT_EQ(w16(kMode), 2);
        EXPECT_EQ(w8(kCardRow), 30);
        EXPECT_EQ(w16(kButtonRowCode), 0x103);
        EXPECT_EQ(w16(object(10) + 0x60), 0x630);
        // The row the look-up returns, 30, is both stored in the card-row byte and passed on to
        // the card fill.
        EXPECT_EQ(sequence(), (std::vector<Call>{{kCardRowOf, result ? 4u : 5u, 1, 0, 0},
                                                 {kCardFill, 30, 0, 0, 0},
                                                 {kSlotStyle, 0, 1, 0, 0},
                                                 {kCaptionsStep, 0xFFFFFFFF, 0, 0, 0}}));
    }
}

TEST_F(PrematchScheduleConfirm, AdvanceCallSequence) {
    w8(kStep, 43);
    w8(kCardReady, 1);
    // This is the word of the step being left, and the sort receives it. The second half of the
    // test shows that the unlock pass instead depends on the word of the step being entered.
    w32(kSchedule + 4 * 43, 0x08000000);
    next_step = 44;
    EXPECT_EQ(confirm(0x612), 0x1F);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kSort, 0x08000000, 0, 0, 0},
                                             {kNextStep, 0, 0, 0, 0},
                                             {kSettingsSave, 0, 0, 0, 0},
                                             {kSaveWrite, 0, 0, 0, 0},
                                             {kListStyle, object(4), 0, 0, 0},
                                             {kCaptionsStep, 0xFFFFFFFF, 0, 0, 0},
                                             {kUnlock, 2, 9, 12, 0}}))
        << "arguments a0-a3 of each call";
    EXPECT_EQ(fallbacks, std::vector<uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(w8(kStepBefore), 43);
    EXPECT_EQ(w8(kStep), 44);
    EXPECT_EQ(w8(kCardReady), 0);
    EXPECT_EQ(w16(kButtonRowCode), 0xA08);
    EXPECT_EQ(w16(kQueueCount), 0);
    EXPECT_EQ(w32(kSound), 0x418u);

    // A step whose word asks for it runs the schedule pass with the step.
    w8(kStep, 6);
    next_step = 7;
    w32(kSchedule + 4 * 7, 0x02000000);
    // A panel id other than the usual 12 proves that the unlock pass gets it from this word: its
    // third argument becomes 9.
    w16(kPanelId, 9);
    confirm(0x612);
    // Step 6 has no word set, so the sort gets 0 although step 7's word is 0x02000000.
    EXPECT_EQ(sequence().front(), (Call{kSort, 0, 0, 0, 0}));
    EXPECT_EQ(sequence().back(), (Call{kUnlock, 2, 5, 9, 7}));
    EXPECT_EQ(w16(kButtonRowCode), 0x207);
}

TEST_F(PrematchScheduleConfirm, BuildingTheCard) {
    for (uint32_t code : {0x637u, 0x619u}) {
        SCOPED_TRACE(code);
        w8(kStep, 0);
        // The word belongs to step 1, since the step has already moved from 0 to 1 when the unlock
        // pass runs; its last argument is that 1.
        w32(kSchedule + 4, 0x04000000);
        // The filler runs 20 bytes past the ten records (10 * 58 = 580), so clearing too little or
        // too much both show.
        for (uint32_t i = 0; i < 600; ++i) w8(kRecords + i, 0x5A);
        w16(kPanelId, 12);
        EXPECT_EQ(confirm(code), 0x1F);
        EXPECT_EQ(w8(kStep), 1) << "step 0 becomes 1";
        EXPECT_EQ(w8(kRecords + 579), 0) << "the ten records cleared";
        EXPECT_EQ(w8(kRecords + 580), 0x5A) << "and not what follows them";
        EXPECT_EQ(w8(kCardRow), 30);
        EXPECT_EQ(w8(kCardReady), 1);
        EXPECT_EQ(w16(kMode), 2);
        EXPECT_EQ(w16(kCaptions + 0x512), 0x00F7);
        EXPECT_EQ(w16(kEntrantCount), 2);
        EXPECT_EQ(w16(object(4) + 0x4A), 0x00FD);
        EXPECT_EQ(sequence(), (std::vector<Call>{{kCardRowOf, 1, 0, 0, 0},
                                                 {kCardPick, 30, 0, 0, 0},
                                                 {kSettingsSave, 0, 0, 0, 0},
                                                 {kSaveWrite, 0, 0, 0, 0},
                                                 {kCardFill, 30, 0, 0, 0},
                                                 {kWindow, 0, 0, 0, 0},
                                                 {kListStyle, 0, 0xFFFFFFD8, 0, 0},
                                                 {kListStyle, object(4), 1, 0, 0},
                                                 {kChoices, 0, 0, 0, 0},
                                                 {kUnlock, 1, 5, 12, 1}}));
        EXPECT_EQ(fallbacks, std::vector<uint32_t>{12}) << "the panel the card leaves on";
        EXPECT_EQ(w32(kSound), 0x418u);
        EXPECT_EQ(w16(kQueueCount), 0);
        // Without this reset the second code would pass the 0xFD and 0xF7 checks on values left by
        // the first.
        w16(object(4) + 0x4A, 0x00F5);
        w16(kCaptions + 0x512, 0x00F5);
    }

    // A league or bracket card starts its first match at once.
    card_type = 0x40;
    w8(kStep, 9);
    EXPECT_EQ(confirm(0x637), 0x21);
    EXPECT_EQ(w16(kEntrantCount), 8);
    const auto s = sequence();
    // Fatal on a mismatch, because the lines below index up to s[9].
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s[6], (Call{kLineUps, kRecords, 1, 0, 0}));
    EXPECT_EQ(s[7], (Call{kBoardLayout, 0, 0, 0, 0}));
    EXPECT_EQ(s[8], (Call{kSettingsSave, 0, 0, 0, 0}));
    EXPECT_EQ(s[9], (Call{kMatchStart, 0, 0, 0, 0}));
}

TEST_F(PrematchScheduleConfirm, ShowingTheCard) {
    // No card yet.
    EXPECT_EQ(confirm(0x611), -1);
    EXPECT_EQ(w16(kMode), 2);
    EXPECT_EQ(w16(kButtonRowCode), 0x207);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kWindow, 0xFFFFFFFE, 0, 0, 0}}));
    EXPECT_EQ(w32(kSound), 0x402u);
    EXPECT_EQ(w16(kQueueCount), 0);

    // A card of single matches.
    w8(kCardReady, 1);
    EXPECT_EQ(confirm(0x611), -1);
    EXPECT_EQ(w16(kEntrantCount), 2);
    EXPECT_EQ(sequence().back(), (Call{kChoices, 0, 0, 0, 0}));

    // A bracket card: played on its board, or by the rules panel first.
    struct Case {
        uint16_t state;
        int32_t entrants;
        int32_t result;
        uint32_t last;
    };
    w8(kFirstType, 0x40);
    // State bit 0x1000 separates starting at once from the other two endings. With it set, 2
    // entrants end at the slot markers as the pair 0 and 1, while 8 go to the board.
    for (const Case& c : {Case{0x0001, 8, 0x21, kMatchStart}, Case{0x1001, 2, 0x12, kSlotMarkers},
                          Case{0x1001, 8, 8, kBoardSetUp}}) {
        SCOPED_TRACE(c.state);
        w16(kGameState, c.state);
        line_ups = c.entrants;
        // Since the expected first entry of the pair is 0, it is preset to 0xFFFF to prove that it
        // gets written.
        w16(kPairFirst, 0xFFFF);
        EXPECT_EQ(confirm(0x611), c.result);
        EXPECT_EQ(w16(kEntrantCount), c.entrants);
        const auto s = sequence();
        EXPECT_EQ(s[1], (Call{kLineUps, kRecords, 1, 0, 0}));
        EXPECT_EQ(s[3], (Call{kSettingsLoad, 0xFFFFFFFF, 0, 0, 0}));
        EXPECT_EQ(s.back().vram, c.last);
        if (c.result == 0x12) {
            EXPECT_EQ(w16(kPairFirst), 0);
            EXPECT_EQ(w16(kPairFirst + 2), 1);
        }
    }
}

TEST_F(PrematchScheduleConfirm, PlayingASelectedMatch) {
    w8(object(4) + 0x4C, 1);
    w8(kSelection, 3);
    // Record 3 starts at 3 * 58 = 174, and its type byte is 30 further on. The value 0x31
    // reappears below as the argument of the won check, which shows that the selected record is
    // the one read.
    w8(kRecords + 58 * 3 + 0x1E, 0x31);

    // The first entry of a match only starts it.
    EXPECT_EQ(confirm(0x61A), 0x21);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kMatchStart, 3, 0, 0, 0}}));
    EXPECT_EQ(w32(kSound), 0x402u);

    // A match the players decide: played in the match panel, no booking.
    decided = 1;
    EXPECT_EQ(confirm(0x61C), 0x12);
    EXPECT_EQ(w32(kRulesWord), 0x80000u);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kMatchStart, 0x13, 0, 0, 0}, {kRoster, 0, 0, 0, 0}, {kDecided, 0, 0, 0, 0}}));
    EXPECT_EQ(w16(kQueueCount), 5);

    // A simulated match: its outcome booked, then the pass after a match.
    decided = 0;
    // Changed from the default 2 so that the 4 passed to the result step can only come from the
    // outcome routine.
    outcome = 4;
    w16(kPanelId, 12);
    // The won routine's result shapes the unlock call: 0 gives second argument 9 and last argument
    // 0, while 0x31 gives 6 and passes the 0x31 along.
    for (int32_t w : {0, 0x31}) {
        SCOPED_TRACE(w);
        won = w;
        EXPECT_EQ(confirm(0x61C), 0x1F);
        const auto s = sequence();
        ASSERT_EQ(s.size(), 8u);
        EXPECT_EQ(s[4], (Call{kResultStep, 4, 0, 0, 0}));
        EXPECT_EQ(s[5], (Call{kWon, 0x31, 0, 0, 0}));
        EXPECT_EQ(s[6], w ? (Call{kUnlock, 0, 6, 12, 0x31}) : (Call{kUnlock, 0, 9, 12, 0}));
        EXPECT_EQ(s[7], (Call{kChoices, 0, 0, 0, 0}));
        EXPECT_EQ(fallbacks, std::vector<uint32_t>{12});
        EXPECT_EQ(w16(kQueueCount), 0);
        EXPECT_EQ(w32(kSound), 0x402u);
    }
}

TEST_F(PrematchScheduleConfirm, WindowResetWhenNoRowIsSelected) {
    struct Case {
        int8_t sel;
        uint8_t row;
        uint16_t kind;
    };
    // The low byte of the kind is the first record in the window, the selection less its row:
    // selection 5 on row 1 gives 4, and 7 on row 2 gives 5. A selection of -1 keeps row 0xFF and
    // starts the window at 0.
    const Case cases[] = {{0, 0, 0x6900}, {1, 1, 0x6900}, {5, 1, 0x6904}, {7, 2, 0x6905}, {-1, 0xFF, 0x6900}};
    for (uint32_t code : {0x61Au, 0x61Bu, 0x61Cu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << code << " " << int(c.sel));
            // Set again for every case because the handler writes the chosen row here, and a row
            // other than 0xFF would start a match instead.
            w8(object(4) + 0x4C, 0xFF);
            w8(kSelection, uint8_t(c.sel));
            w16(kQueueCount, 5);
            EXPECT_EQ(confirm(code), 12);
            EXPECT_EQ(w8(object(4) + 0x4C), c.row);
            EXPECT_EQ(w16(object(4) + 0x60), c.kind);
            EXPECT_EQ(w16(kQueueCount), 4);
            EXPECT_EQ(w32(kSound), 0x404u);
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(PrematchScheduleConfirm, HolderPass) {
    struct Case {
        uint8_t h0, h1, h2;
        Call pass;
    };
    // The player is index 5.
    const Case cases[] = {{5, 5, 5, {kUnlock, 3, 7, 0x21, 0}},
                          {5, 5, 6, {kUnlock, 3, 8, 1, 0}},
                          {6, 6, 6, {kUnlock, 3, 8, 1, 0}}};
    for (const Case& c : cases) {
        w8(kHolders, c.h0);
        w8(kHolders + 1, c.h1);
        w8(kHolders + 2, c.h2);
        EXPECT_EQ(confirm(0x636), 0x1F);
        EXPECT_EQ(sequence(), std::vector<Call>{c.pass});
        EXPECT_EQ(fallbacks, std::vector<uint32_t>{0xFFFFFFFF});
        EXPECT_EQ(w32(kSound), 0x418u);
    }
}

TEST_F(PrematchScheduleConfirm, CaptionCodesAndScreenReset) {
    for (uint32_t code = 0x615; code <= 0x618; ++code) {
        w16(kQueueCount, 2);
        EXPECT_EQ(confirm(code), -1);
        // The code itself is handed on as the argument, where the slot and advance passes give the
        // same routine -1.
        EXPECT_EQ(sequence(), (std::vector<Call>{{kCaptionsStep, code, 0, 0, 0}}));
        EXPECT_EQ(w16(kQueueCount), 1);
        EXPECT_EQ(w32(kSound), 0x418u);
    }

    // Slot 1 puts the focus on object 1 + 7 = 8, and the 108 given to the list style is the number
    // in that object's template.
    w8(kSlotByte, 1);
    w16(kQueueCount, 5);
    EXPECT_EQ(confirm(0x638), -1);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kSlotStyle, 1, 0, 0, 0}, {kListStyle, 0, 108, 0, 0}}));
    EXPECT_EQ(w16(kMode), 0);
    EXPECT_EQ(w16(kButtonRowCode), 0);
    EXPECT_EQ(w16(kFocus), 8);
    EXPECT_EQ(w16(kQueueCount), 4);
    EXPECT_EQ(w32(kSound), 0x403u);

    // A slot byte naming no slot styles nothing; the focus follows it as on
    // the match list.
    w8(kSlotByte, 0x80);
    w16(kFocus, 4);
    EXPECT_EQ(confirm(0x638), -1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(w16(kFocus), uint16_t(-128 + 7));
    EXPECT_EQ(w16(kMode), 0);
    EXPECT_EQ(w32(kSound), 0x403u);
}

TEST_F(PrematchScheduleConfirm, NewSchedule) {
    // Filling 490 bytes leaves 8 beyond the 482-byte settings block, so the checks at 481 and 482
    // fix exactly where the clearing ends.
    for (uint32_t i = 0; i < 490; ++i) w8(kSettings + i, 0x33);
    for (uint32_t i = 0; i < 600; ++i) w8(kRecords + i, 0x44);
    w8(kSlotByte, 0);
    // This test calls the function directly rather than through confirm(), so it has to empty the
    // call record itself.
    calls.clear();
    EXPECT_EQ(call(func_80157EEC_ovl_c, {}), -1);
    EXPECT_EQ(w8(kSettings), 0);
    EXPECT_EQ(w8(kSettings + 481), 0);
    EXPECT_EQ(w8(kSettings + 482), 0x33);
    EXPECT_EQ(w8(kRecords + 579), 0);
    EXPECT_EQ(w8(kRecords + 580), 0x44);
    EXPECT_EQ(sequence(), (std::vector<Call>{{kSettingsSave, 0, 0, 0, 0},
                                             {kSlotStyle, 0, 0, 0, 0},
                                             {kListStyle, 0, 107, 0, 0}}));
    // Slot 0 gives focus 0 + 7, and 107 above is object 7's template number, the same rule as in
    // the screen reset.
    EXPECT_EQ(w16(kFocus), 7);
    EXPECT_EQ(w32(kSound), 0x403u);
}

} // namespace
