// The hand-off of the pre-match scene to the match: the participant-slot
// wrappers, the side rule, the pairing result table, and the rules of the
// next match with the match setup byte.
#include "prematch_panels_fixture.hpp"

GAME_DECL(8011C8CC);
GAME_DECL(8011CA10);
GAME_DECL(8011CA24);
GAME_DECL(8011CB24);
GAME_DECL(8011DBC0);
GAME_DECL(8011DBD4);
GAME_DECL(8011DC08);
GAME_DECL(8011DC3C);
GAME_DECL(8011DC50);
GAME_DECL(8014BE08);
GAME_DECL(8014C3FC);
GAME_DECL(8011E0A4);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
// The second argument ends up in the function's name, so this one is called as
// func_8011DE94_ovl_c, while the plain declarations above give func_ and the address alone.
GAME_DECL_IN(8011DE94, ovl_c);
GAME_DECL_IN(8011DF8C, ovl_c);
GAME_DECL_IN(80123680, ovl_c);
GAME_DECL_IN(80123770, ovl_c);
GAME_DECL_IN(80123778, ovl_c);
GAME_DECL_IN(80123824, ovl_c);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;

// Records of 8 bytes, reached by pair index. Byte 3 holds the result; bytes 6 and 7 hold the two
// entrants, which the league commit test reads back as entry numbers.
constexpr uint32_t kPairResults = 0x800A3180;
constexpr uint32_t kResultRecords = 0x800A313C;
constexpr uint32_t kResultCount = 0x800A33E4;
constexpr uint32_t kCategory = 0x800A3140;
constexpr uint32_t kOptionFlags = 0x800A44D8;
constexpr uint32_t kOptions = 0x800A4A80;
constexpr uint32_t kTimeRule = 0x800A4050;
constexpr uint32_t kFinishing = 0x8009D5E8;

// Shared base of the suites below. It swaps two game routines for predictable ones and sets four
// entrants, so 0..3 are the valid entrant numbers unless a test changes the count.
class PrematchHandOff : public PrematchPanels {
protected:
    void SetUp() override {
        PrematchPanels::SetUp();
        // A symmetric pair index: 8 * smaller + larger.
        fake(0x800F6474, [](uint8_t*, zarnet_context* c) {
            // The arguments are compared as signed numbers, so -1 counts as smaller than 0. For
            // (3, 1) the index is 8 * 1 + 3 = 11, the same as for (1, 3).
            const int32_t x = int32_t(U32(c->r4)), y = int32_t(U32(c->r5));
            c->r2 = guest(uint32_t(8 * std::min(x, y) + std::max(x, y)));
        });
        fake(0x800FDF20, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(item_byte); });
        w16(st::kEntrantCount, 4);
    }
    // What the faked 0x800FDF20 returns. It is read through the captured this at the time of the
    // call, so a test can change it between rows.
    uint32_t item_byte = 0;
};

// ---- participant slots and sides -----------------------------------------------------------

TEST_F(PrematchHandOff, SlotWrappersReadTheSlotAndHandTheEntryServicesItsCompanion) {
    // Each array gets its own number range, so a wrapper that reads the wrong array or the wrong
    // slot returns a value that can't match.
    for (uint32_t s = 0; s < 4; ++s) {
        w32(st::kParticipants + 4 * s, 10 + s);
        w32(st::kCompanions + 4 * s, 0x100 + s);
        w32(st::kControllers + 4 * s, 20 + s);
    }
    // The two entry services use different multipliers, so the result tells which one ran and with
    // which arguments. Slot 1 gives 11 * 1000 + 0x101 here; slot 3 gives 13 * 2000 + 0x103 through
    // the other.
    fake(0x80009A7C, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) * 1000 + U32(c->r5)); });
    fake(0x80009B10, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) * 2000 + U32(c->r5)); });
    EXPECT_EQ(call(func_8011DBC0, {2}), 12);
    EXPECT_EQ(call(func_8011DC3C, {3}), 23);
    EXPECT_EQ(call(func_8011DBD4, {1}), 11 * 1000 + 0x101);
    EXPECT_EQ(call(func_8011DC08, {3}), 13 * 2000 + 0x103);
    // The stack pointer must be back at its start after the calls, or a wrapper that calls on has
    // not released its frame.
    EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
}

TEST_F(PrematchHandOff, SideRuleFollowsTheResultWordInOrder) {
    struct Row {
        uint16_t state;
        uint32_t word;
        // The expected values are 1 for a slot on the side the word names, 2 for the others and 3
        // where the word settles nothing. Slot -1 matches no side, so it gets 2 whenever there is
        // a result and 3 otherwise.
        uint32_t sides[5]; // slots 0..3 and -1
    } const rows[] = {
        {0x20, 0x300, {1, 1, 2, 2, 2}}, // 0x200 wins over 0x100
        {0x20, 0x100, {2, 2, 1, 1, 2}},
        {0x20, 0x001, {3, 3, 3, 3, 3}},
        {0x00, 0x003, {1, 2, 2, 2, 2}}, // bit 1 before bit 2
        {0x00, 0x002, {2, 1, 2, 2, 2}},
        {0x00, 0x004, {3, 3, 3, 3, 3}}, // 0x4 needs a 0xC0 bit; no 0x40 -> no sides
        {0x80, 0x004, {2, 2, 1, 2, 2}},
        {0x40, 0x008, {2, 2, 2, 1, 2}},
        {0x80, 0x008, {3, 3, 3, 3, 3}},
        {0x40, 0x000, {3, 3, 3, 3, 3}},
    };
    for (const Row& r : rows) {
        w16(st::kGameState, r.state);
        w32(st::kResultWord, r.word);
        // 0xFFFFFFFF is slot -1 as the guest register holds it; the message casts it back to a
        // signed number for reading.
        const uint32_t slots[] = {0, 1, 2, 3, 0xFFFFFFFF};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(call(func_8011DC50, {slots[i]}), int32_t(r.sides[i]))
                << std::hex << "state 0x" << r.state << " word 0x" << r.word << " slot " << int32_t(slots[i]);
        }
    }
}

// ---- pairing results -----------------------------------------------------------------------

TEST_F(PrematchHandOff, PairResultsReadFromEitherSide) {
    // The value returned is the byte as stored, and this pair is already in order, so 1 stays 1.
    // Reading as (1, 0) gives that byte, while reading as (0, 1) swaps 1 and 2.
    EXPECT_EQ(call(func_8011CB24, {0, 1, 1}), 1);
    EXPECT_EQ(call(func_8011CA24, {0, 1}), 2);
    EXPECT_EQ(call(func_8011CA24, {1, 0}), 1);
    // This reader takes a pair index instead of two entrants. Index 1 is the pair (0, 1), as 8 * 0
    // + 1, and the stored value is expected without a swap.
    EXPECT_EQ(call(func_8011CA10, {1}), 1);

    EXPECT_EQ(call(func_8011CB24, {3, 1, 1}), 2); // y < x: stored from the smaller's side
    // Pair (3, 1) has index 11, and its result sits in byte 3 of that 8-byte record. The 1 passed
    // in was turned into 2 because the first entrant is the larger one.
    EXPECT_EQ(s8(kPairResults + 8 * 11 + 3), 2);
    EXPECT_EQ(call(func_8011CA24, {1, 3}), 1);

    // A 3 has no opposite: it is stored unchanged and reads the same from both sides, even though
    // 2 > 0 would swap a 1 or a 2.
    EXPECT_EQ(call(func_8011CB24, {2, 0, 3}), 3);
    EXPECT_EQ(call(func_8011CA24, {0, 2}), 3);
    EXPECT_EQ(call(func_8011CA24, {2, 0}), 3);
    EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
}

TEST_F(PrematchHandOff, PairsOutsideTheListOrWithThemselvesWriteNothing) {
    struct Row {
        int32_t x, y, result;
    } const rows[] = {{2, 2, 4}, {-1, 0, 0}, {0, -1, 0}, {0, 4, 0}, {4, 0, 0}, {7, 7, 4}};
    for (const Row& r : rows) {
        // The whole table of 64 records is filled with a pattern, so a stray write at any index
        // would show. The fill is repeated per row to keep the rows independent.
        for (uint32_t a = kPairResults; a < kPairResults + 8 * 64; a += 4) w32(a, 0xA5A5A5A5);
        EXPECT_EQ(call(func_8011CA24, {uint32_t(r.x), uint32_t(r.y)}), r.result) << r.x << "," << r.y;
        EXPECT_EQ(call(func_8011CB24, {uint32_t(r.x), uint32_t(r.y), 1}), r.result) << r.x << "," << r.y;
        // ASSERT stops at the first changed word, where EXPECT could report up to 128 failures for
        // one bad write.
        for (uint32_t a = kPairResults; a < kPairResults + 8 * 64; a += 4) ASSERT_EQ(w32(a), 0xA5A5A5A5u);
    }
}

TEST_F(PrematchHandOff, ResultBlockCopiesTheNewestRecord) {
    const uint32_t block = 0x80300000;
    w16(kResultCount, 2);
    // With a count of 2 the newest record is the one 24 bytes past the base.
    const uint32_t e = kResultRecords + 24;
    w32(e, 0x11223344);
    w32(e + 4, 0x55667788);
    // This overwrites the low half of the word just stored, since guest memory is big-endian. The
    // 0x66 in byte 5 survives, and 9 becomes the number handed to 0x800FDF20.
    w16(e + 6, 9);
    struct Row {
        uint32_t item, word, rules;
        uint16_t expected;
    } const rows[] = {
        {77, 0x400, 0, 77},
        {0, 0x400, 0, 240},
        {0, 0x3000, 0, 242},
        {0, 0x800000, 0, 250},
        {0, 0x02000000, 0x1000, 251},
        {0, 0x02000000, 0, 241},
        {0, 0, 0x1000, 241},
    };
    for (const Row& r : rows) {
        item_byte = r.item;
        w32(st::kResultWord, r.word);
        w32(st::kRulesWord, r.rules);
        // A marker just behind the six bytes the routine fills. It must survive each row.
        w16(block + 6, 0xBEEF);
        call(func_8011C8CC, {block, 2});
        // The word is built from bytes 1, 3 and 5 of the record, 0x22, 0x44 and 0x66, followed by
        // a 2.
        EXPECT_EQ(w32(block), 0x22446602u);
        EXPECT_EQ(w16(block + 4), r.expected) << std::hex << r.word;
        EXPECT_EQ(w16(block + 6), 0xBEEFu);
    }
    EXPECT_EQ(calls.back().vram, 0x800FDF20u);
    EXPECT_EQ(calls.back().a0, 9u);
}

// ---- rules of the next match ---------------------------------------------------------------

class MatchRules : public PrematchHandOff {
protected:
    void SetUp() override {
        PrematchHandOff::SetUp();
        for (uint32_t j = 0; j < 4; ++j) w32(st::kControllers + 4 * j, j + 1);
        for (uint32_t i = 0; i < 20; ++i) w8(kOptions + i, 1);
        // Overlay tables: value = 0x10 * table + index.
        const uint32_t tables[] = {0x80170724, 0x80170744, 0x80170758, 0x80170764,
                                   0x80170770, 0x80170778, 0x80170780, 0x80170788};
        for (uint32_t t = 0; t < 8; ++t) {
            // Tables count from 1 in the high digit and the index is the low digit. A 0x33 in a
            // result therefore came from the third table, picked by an option value of 3.
            for (uint32_t i = 0; i < 8; ++i) w8(tables[t] + i, uint8_t(0x10 * (t + 1) + i));
        }
    }
    // Runs the set-up as a call from the front end, checking sp and ra come back.
    void set_up() {
        // The routine is started through run() instead of call(), because the return address has
        // to be this test's own value for the check at the end to mean anything.
        reset_context();
        ctx.r31 = guest(0x80101234);
        EXPECT_TRUE(run(func_8014BE08));
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), 0x80101234u);
    }
};

TEST_F(MatchRules, CategoryRulesWordAndFlagsByGameState) {
    struct Row {
        uint16_t state;
        int16_t entrants;
        uint32_t controllers[4];
        // The low four bits of the rules word follow the controllers, one bit per slot whose
        // controller is not above zero. Controllers {1, 0, 1, -1} set bits 1 and 3, which is the
        // 0xA in 0x1000A; four zeros give the 0xF in 0x312F.
        uint32_t category, rules, flags;
        uint8_t time;
    } const rows[] = {
        // 0x40 first; mode 1 with 0x40 gives 0x1800; option 3 = 1 -> time 0, 0x100.
        {0xC1, 2, {1, 1, 1, 1}, 3, 0x1C00, 0x1900, 0},
        {0x80, 2, {1, 0, 1, 0xFFFFFFFF}, 2, 0x1000A, 0x1800, 2},
        {0x20, 2, {1, 1, 1, 1}, 1, 0x2C0, 0x1800, 2},
        // no category, preset 1: 0x10000 (option 0x13 is 1).
        {0x00, 2, {1, 1, 1, 1}, 0, 0x120, 0x11800, 2},
        // mode 7 with two entrants: 0x2000 and the fixed time rule.
        {0x07, 2, {1, 1, 1, 1}, 0, 0x2120, 0x15800, 0},
        {0x07, 3, {1, 1, 1, 1}, 0, 0x120, 0x11800, 2},
        // 0x1000 with two entrants: 0x2000 as well.
        {0x1000, 2, {1, 1, 1, 1}, 0, 0x2120, 0x15800, 0},
        {0x2001, 2, {0, 0, 0, 0}, 0, 0x312F, 0x11800, 2},
    };
    for (const Row& r : rows) {
        w16(st::kGameState, r.state);
        w16(st::kEntrantCount, uint16_t(r.entrants));
        for (uint32_t j = 0; j < 4; ++j) w32(st::kControllers + 4 * j, r.controllers[j]);
        // All bits are set beforehand, so a set-up that merely added its flags to the old word
        // would fail. The word has to be built afresh.
        w32(kOptionFlags, 0xFFFFFFFF);
        set_up();
        EXPECT_EQ(w32(kCategory), r.category) << std::hex << r.state;
        EXPECT_EQ(w32(st::kRulesWord), r.rules) << std::hex << r.state;
        EXPECT_EQ(w32(kOptionFlags), r.flags) << std::hex << r.state;
        EXPECT_EQ(w8(kTimeRule), r.time) << std::hex << r.state;
    }
}

TEST_F(MatchRules, OptionRecordBytesSetFlagsAndTableBytes) {
    // Mode 3 with no category bit, and four entrants, so the forced time rule of the two-entrant
    // forms stays out of the way.
    w16(st::kGameState, 0x03);
    w16(st::kEntrantCount, 4);
    // This replaces the ones written by SetUp. The bytes set next each carry a different index, so
    // that each table lookup has its own result.
    for (uint32_t i = 0; i < 20; ++i) w8(kOptions + i, 0);
    w8(kOptions + 0, 1);
    w8(kOptions + 2, 3);
    w8(kOptions + 0x12, 4);
    w8(kOptions + 0xE, 5);
    w8(kOptions + 0x10, 6);
    w8(kOptions + 0xF, 7);
    w8(kOptions + 0x11, 2);
    w8(kOptions + 1, 1);
    set_up();
    // Every cleared option byte: 0x20 0x01 0x02 0x10 0x08 0x2000 0x4000, 0x800
    // for byte 9, preset 1 with byte 0x13 clear: 0x30000; byte 3 = 0: time 1.
    EXPECT_EQ(w32(kOptionFlags), 0x30000u | 0x20 | 1 | 2 | 0x10 | 8 | 0x2000 | 0x4000 | 0x800);
    EXPECT_EQ(w8(kTimeRule), 1);
    // Option byte 2 is 3, giving entry 3 of the third table. The checks below read the same way:
    // byte 0x12 = 4 gives 0x44, and byte 0x11 = 2 gives 0x82 from the eighth table.
    EXPECT_EQ(w8(0x800A1B91), 0x33);
    EXPECT_EQ(w8(0x8009FDC4), 0x44);
    EXPECT_EQ(w8(0x800B5D15), 0x55);
    EXPECT_EQ(w8(0x800A2430), 0x66);
    EXPECT_EQ(w8(0x800A4048), 0x77);
    EXPECT_EQ(w8(0x8009D5C0), 0x82);
    EXPECT_EQ(w8(0x8009C1C0), 0x11);

    // Byte 9 = 2 sets neither 0x800 nor 0x1800; preset 2 with byte 0xC clear: 0x200.
    w8(kOptions + 9, 2);
    w8(kOptions + 0, 2);
    // Option byte 2 still holds 3, so a write would bring back 0x33. The marker surviving shows
    // that this byte is left alone under preset 2.
    w8(0x800A1B91, 0xEE);
    set_up();
    EXPECT_EQ(w32(kOptionFlags), 0x200u | 0x20 | 1 | 2 | 0x10 | 8 | 0x2000 | 0x4000);
    EXPECT_EQ(w8(0x800A1B91), 0xEE);

    // Tag category: the 0x800B62CA byte, and byte 0xD = 7 gives 0x40.
    w16(st::kGameState, 0x23);
    w8(kOptions + 0xD, 7);
    set_up();
    EXPECT_EQ(w8(0x800B62CA), 0x27);
    // Just two flags are looked at. Byte 0xC is still clear and the preset is still 2, but in this
    // category 0x200 no longer appears and 0x40 does.
    EXPECT_EQ(w32(kOptionFlags) & 0x240, 0x40u);
}

TEST_F(MatchRules, TimeRuleByOptionThree) {
    struct Row {
        uint16_t state;
        uint8_t v, time;
        uint32_t flags; // of 0x8504
    } const rows[] = {
        {0x03, 0, 1, 0}, {0x03, 1, 2, 0}, {0x03, 2, 0, 4}, {0x03, 3, 0, 0x100}, {0x03, 4, 0, 0},
        {0x43, 0, 0, 0x400}, {0x43, 1, 0, 0x100}, {0x43, 2, 0, 0},
    };
    for (const Row& r : rows) {
        w16(st::kGameState, r.state);
        w8(kOptions + 3, r.v);
        // 9 is not an expected value, so a time rule of 0 has to have been written by the set-up
        // and can't be left over.
        w8(kTimeRule, 9);
        set_up();
        EXPECT_EQ(w8(kTimeRule), r.time) << std::hex << r.state << " v " << int(r.v);
        EXPECT_EQ(w32(kOptionFlags) & 0x8504, r.flags) << std::hex << r.state << " v " << int(r.v);
    }
}

TEST_F(MatchRules, SetupByteAndFinishingByteByMode) {
    // Must come before the first set-up, because the rows compare the number of random draws
    // before and after each run.
    count_draws();
    struct Row {
        uint16_t state;
        uint8_t kept;
        bool setup_copied;
        int draws;
    } const rows[] = {{0x03, 4, true, 0}, {0x01, 0, false, 0}, {0x0B, 7, false, 1}, {0x07, 7, true, 1}, {0x00, 3, true, 0}};
    for (const Row& r : rows) {
        w16(st::kGameState, r.state);
        w8(0x800A4057, r.kept);
        w8(0x800A4059, 4);
        w8(st::kMatchSetup, 9);
        const int before = draws();
        set_up();
        // 4 is the byte stored at 0x800A4059 and 9 is what the destination held before, so the two
        // outcomes can't be confused.
        EXPECT_EQ(w8(st::kMatchSetup), r.setup_copied ? 4 : 9) << std::hex << r.state;
        EXPECT_EQ(draws() - before, r.draws) << std::hex << r.state;
        // A kept 7 is replaced by a random number from 1 to 6, so the test can check the range but
        // no exact value.
        if (r.kept == 7) {
            EXPECT_GE(w8(kFinishing), 1);
            EXPECT_LE(w8(kFinishing), 6);
        } else {
            EXPECT_EQ(w8(kFinishing), r.kept);
        }
    }
}

// ---- entry publication ---------------------------------------------------------------------

constexpr uint32_t kPublished = 0x80119118, kPublishedFlags = 0x801192A0, kPreviewSlot = 0x801181B8;
// Records of 12 bytes: the id at +0, the variant at +2 and the controller at +3. This is the table
// kEntries names further down, with the base moved by 4 bytes.
constexpr uint32_t kRecords = 0x800A4184;

// Fakes the services the publishing routines call and marks the output arrays, so that an
// untouched word can be told from a published zero.
class Publication : public PrematchHandOff {
protected:
    uint32_t chosen = 0;
    void SetUp() override {
        PrematchHandOff::SetUp();
        // The added 0x40 makes the result recognisable: entry 5 comes back as 0x45, and that
        // number turns up in the picture request.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r4) + 0x40); });
        fake(0x800E9C74);
        fake(0x800F7A14, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(chosen); });
        w32(st::kPublication, 0);
        w32(st::kSelection, 0x17);
        // Five words are marked although there are four display slots. The fifth belongs to no
        // slot and reveals a write past the end.
        for (uint32_t n = 0; n < 5; ++n) {
            w32(kPublished + 4 * n, 0xEEEE);
            w32(kPublishedFlags + 4 * n, 0xEEEE);
        }
    }
};

TEST_F(Publication, StepsBelowSixOrPublicationOffWriteNothing) {
    struct Row {
        int32_t mode, step, result;
        // Mode -1 means publication is off. With mode 0 the step must be at least 6: steps 5 and
        // -3 come back unchanged, while 7 publishes and comes back as 6.
        bool written;
    } const rows[] = {{0, 5, 5, false}, {0, -3, -3, false}, {-1, 6, 6, false}, {0, 6, 6, true}, {0, 7, 6, true}};
    for (const Row& r : rows) {
        w32(st::kPublication, uint32_t(r.mode));
        w32(kPublished + 4, 0xEEEE);
        EXPECT_EQ(call(func_8011DE94_ovl_c, {1, 33, 0x0102, uint32_t(r.step)}), r.result) << r.mode << " " << r.step;
        EXPECT_EQ(w32(kPublished + 4), r.written ? 33u : 0xEEEEu) << r.mode << " " << r.step;
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
    }
}

TEST_F(Publication, UnchosenFieldTakesTheChoosersValuePlusOne) {
    struct Row {
        uint32_t flags, chosen, published;
    } const rows[] = {{0x1F02, 4, 0x0502}, {0x1F02, 31, 0x0002}, {0x8001F03, 0, 0x8000103}, {0x0E01, 9, 0x0E01}};
    for (const Row& r : rows) {
        chosen = r.chosen;
        calls.clear();
        call(func_8011DE94_ovl_c, {2, 50, r.flags, 6});
        EXPECT_EQ(w32(kPublishedFlags + 8), r.published) << std::hex << r.flags;
        EXPECT_EQ(w32(kPublished + 8), 50u);
        // The chooser is asked just when the field is all ones. For 0x0E01 the flags go out as
        // they came and no service is called.
        if ((r.flags & 0x1F00) == 0x1F00) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].vram, 0x800F7A14u);
            EXPECT_EQ(calls[0].a1, r.flags & 3);
            EXPECT_EQ(calls[0].a2, 0x17u);
            EXPECT_EQ(calls[0].a3, 6u);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(Publication, PreviewModeRequestsThePictureOfThePreviewSlotOnly) {
    // Mode -2 still publishes the entry, and for the slot named in kPreviewSlot it also requests a
    // picture.
    w32(st::kPublication, uint32_t(-2));
    w32(kPreviewSlot, 3);
    call(func_8011DE94_ovl_c, {3, 5, 0x0102, 6});
    ASSERT_EQ(order({0x800E9C74}).size(), 1u);
    EXPECT_EQ(calls.back().a0, 0x20000u | 0x45 | 0x3100);
    calls.clear();
    call(func_8011DE94_ovl_c, {1, 5, 0x0102, 6});
    EXPECT_TRUE(order({0x800E9C74}).empty());
    // Slot 1 is not the preview slot, so no picture was requested, yet its entry has been
    // published as in the normal mode.
    EXPECT_EQ(w32(kPublished + 4), 5u);
}

TEST_F(Publication, RecordAndParticipantFormsTakeTheirEntryAndVariant) {
    w16(kRecords + 12 * 7, 0xFFF0); // a negative id is sign-extended
    w8(kRecords + 12 * 7 + 2, 3);
    // The second argument is a record number. The variant 3 from record 7 is combined with the
    // flags passed in: 0x400 | 3 = 0x403.
    call(func_8011DF8C_ovl_c, {0, 7, 0x400, 6});
    EXPECT_EQ(w32(kPublished), 0xFFFFFFF0u);
    EXPECT_EQ(w32(kPublishedFlags), 0x403u);
    w32(st::kParticipants + 8, 77);
    w32(st::kCompanions + 8, 0x1001);
    // Here the second argument is a participant slot. Its companion word is merged whole, not cut
    // to a few bits: 0x20 | 0x1001 = 0x1021.
    call(func_8011E0A4, {1, 2, 0x20, 9});
    EXPECT_EQ(w32(kPublished + 4), 77u);
    EXPECT_EQ(w32(kPublishedFlags + 4), 0x1021u);
}

TEST_F(Publication, SlotOutsideTheFourWritesNothingAndIsReported) {
    // The call still returns the step, so a caller can't learn of the refusal from the result; the
    // message on stderr is the sign of it.
    EXPECT_EQ(call(func_8011DE94_ovl_c, {4, 5, 1, 6}), 6);
    EXPECT_EQ(w32(kPublished + 16), 0xEEEEu);
    EXPECT_EQ(w32(kPublishedFlags + 16), 0xEEEEu);
    EXPECT_NE(run_stderr().find("display slot 4"), std::string::npos);
}

// ---- participant table set-up --------------------------------------------------------------

class ParticipantSetUp : public PrematchHandOff {
protected:
    void SetUp() override {
        PrematchHandOff::SetUp();
        fill();
    }
    // Records k: id 100 + k, variant k & 3, controller k % 5; slots s: 900 + s, ...
    void fill() {
        for (uint32_t k = 0; k < 50; ++k) {
            // Ids, variants and controllers follow from the record number, so expected rows can be
            // worked out by hand: record 3 is id 103, variant 3, controller 3.
            w16(kRecords + 12 * k, uint16_t(100 + k));
            w8(kRecords + 12 * k + 2, uint8_t(k & 3));
            w8(kRecords + 12 * k + 3, uint8_t(k % 5));
        }
        for (uint32_t s = 0; s < 4; ++s) {
            w32(st::kParticipants + 4 * s, 900 + s);
            w32(st::kCompanions + 4 * s, 910 + s);
            w32(st::kControllers + 4 * s, 920 + s);
        }
        // The byte the routine under test copies into kSlotLevels. The 0xEEEE put there next makes
        // a missing copy visible.
        w8(0x800A4051, 6);
        w16(st::kSlotLevels, 0xEEEE);
    }
    struct Table {
        uint32_t ids[4], companions[4], controllers[4];
    };
    Table table() const {
        Table t{};
        for (uint32_t s = 0; s < 4; ++s) {
            t.ids[s] = w32(st::kParticipants + 4 * s);
            t.companions[s] = w32(st::kCompanions + 4 * s);
            t.controllers[s] = w32(st::kControllers + 4 * s);
        }
        return t;
    }
    void expect(const Table& want, const char* what) {
        const Table got = table();
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(got.ids[s], want.ids[s]) << what << " slot " << s;
            EXPECT_EQ(got.companions[s], want.companions[s]) << what << " companion " << s;
            EXPECT_EQ(got.controllers[s], want.controllers[s]) << what << " controller " << s;
        }
        // Checked for every form, including the pairing of 0 that leaves the table as it was: the
        // level is copied regardless.
        EXPECT_EQ(w16(st::kSlotLevels), 6u) << what;
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop) << what;
    }
};

TEST_F(ParticipantSetUp, FormsByGameState) {
    struct Row {
        const char* what;
        uint16_t state;
        int16_t entrants;
        uint32_t n;
        Table want;
    } const rows[] = {
        {"single 3", 0x0, 4, 3, {{103, 0, 902, 903}, {3, 911, 912, 913}, {3, 921, 922, 923}}},
        {"single 60", 0x0, 4, 60, {{0, 0, 902, 903}, {0, 911, 912, 913}, {0, 921, 922, 923}}},
        {"pair 1", 0x20, 4, 1, {{102, 103, 902, 903}, {2, 3, 912, 913}, {2, 921, 922, 923}}},
        {"pair 25", 0x20, 4, 25, {{0, 0, 902, 903}, {0, 0, 912, 913}, {0, 921, 922, 923}}},
        {"next pairing 0", 0x1020, 2, 0, {{900, 901, 902, 903}, {910, 911, 912, 913}, {920, 921, 922, 923}}},
        {"next pairing tag", 0x1020, 2, 1, {{902, 903, 902, 903}, {912, 913, 912, 913}, {922, 921, 922, 923}}},
        {"next pairing single", 0x1000, 2, 1, {{901, 901, 902, 903}, {911, 911, 912, 913}, {921, 921, 922, 923}}},
        {"0x1000 with 3 entrants is single", 0x1000, 3, 3, {{103, 0, 902, 903}, {3, 911, 912, 913}, {3, 921, 922, 923}}},
    };
    for (const Row& r : rows) {
        // Each row changes the table, and many expected values are the ones fill() wrote, so it
        // has to run again before every call.
        fill();
        w16(st::kGameState, r.state);
        w16(st::kEntrantCount, uint16_t(r.entrants));
        call(func_80123680_ovl_c, {r.n});
        expect(r.want, r.what);
    }
}

TEST_F(ParticipantSetUp, ResumePointsRunTheRestOfThePairForm) {
    w16(st::kGameState, 0x20);
    reset_context();
    // The offset of record 9 is handed over in v0 while the argument still says pair 1. Slot 0
    // gets id 109 from the register; all else comes from records 2 and 3, so the entry point must
    // not recompute the offset.
    reg(2, 12 * 9);
    arg(0, 1);
    ASSERT_TRUE(run(func_80123770_ovl_c));
    expect({{109, 103, 902, 903}, {2, 3, 912, 913}, {2, 921, 922, 923}}, "v0 entry");

    fill();
    reset_context();
    // The register holds the upper half of the table address plus the record offset; the 0x4184
    // still missing is added on the way, leading to record 8. Pair 30 is past the table, so the
    // remaining values become 0.
    reg(1, 0x800A0000 + 12 * 8);
    arg(0, 30);
    ASSERT_TRUE(run(func_80123778_ovl_c));
    expect({{108, 0, 902, 903}, {0, 0, 912, 913}, {0, 921, 922, 923}}, "at entry past the table");

    fill();
    reset_context();
    // By this point the ids and the first companion are already done. The rest stores v0 as slot
    // 1's companion and slot 0's controller, which for pair 2 comes from record 4.
    reg(2, 0x55);
    arg(0, 2);
    ASSERT_TRUE(run(func_80123824_ovl_c));
    expect({{900, 901, 902, 903}, {910, 0x55, 912, 913}, {4, 921, 922, 923}}, "companion entry");
}

// ---- participant table commit --------------------------------------------------------------

constexpr uint32_t kEntries = 0x800A4180; // 12 bytes: +4 id, +6 variant, +7 human flag, +8 settings
constexpr uint32_t kPanel18 = 0x80177C30;
constexpr uint32_t kPanel18Objects = 0x80580000;
constexpr uint32_t kMatchRecords = 0x800B5D20;

class Commit : public PrematchHandOff {
protected:
    void SetUp() override {
        PrematchHandOff::SetUp();
        for (uint32_t e = 0; e < 50; ++e) {
            w16(kEntries + 12 * e + 4, uint16_t(200 + e));
            // Bit 2 is set in every variant byte, so a test can tell a variant masked to its two
            // low bits from one copied whole.
            w8(kEntries + 12 * e + 6, uint8_t(4 + (e & 3))); // bits above the variant's two
            w8(kEntries + 12 * e + 7, 0);
            // Eight setting bytes from +8 run 4 bytes into the next 12-byte entry, over its +0 to
            // +3. Nothing else written here uses those bytes, so the entries don't spoil each
            // other.
            for (uint32_t i = 0; i < 8; ++i) w8(kEntries + 12 * e + 8 + i, uint8_t(e + i));
        }
        for (uint32_t j = 0; j < 4; ++j) {
            w32(st::kParticipants + 4 * j, 900 + j);
            w32(st::kCompanions + 4 * j, 910 + j);
            w32(st::kControllers + 4 * j, 920 + j);
        }
        w32(kPanel18 + 0x14, kPanel18Objects);
        w16(kPanel18Objects + 136 + 0x62, 0xEEEE);
        w16(kPanel18 + 4, 0xEEEE);
        w16(kPanel18 + 0xA, 0xEEEE);
        w32(st::kConnected, 4);
        w16(st::kEntrantCount, 4);
        // The random picks routine is replaced by one that does nothing but get recorded, so tests
        // can see that it was called without it filling the table.
        fake(0x8014A818);
    }
    uint32_t id(uint32_t j) const { return w32(st::kParticipants + 4 * j); }
    uint32_t companion(uint32_t j) const { return w32(st::kCompanions + 4 * j); }
    uint32_t controller(uint32_t j) const { return w32(st::kControllers + 4 * j); }
    // True when the slot's eight setting bytes hold the default record the reset writes.
    bool settings_reset(uint32_t j) const {
        const uint8_t want[8] = {255, 50, 50, 50, 50, 50, 0, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            if (w8(st::kSlotSettings + 8 * j + i) != want[i]) return false;
        }
        return true;
    }
    uint16_t humans_shown() const { return w16(kPanel18Objects + 136 + 0x62); }
    uint16_t selection() const { return w16(kPanel18 + 4); }
    void commit(uint32_t a0) {
        // 0x77 occurs in neither the default record nor the entries' settings used here, so reset,
        // copied and untouched slots stay distinguishable.
        for (uint32_t i = 0; i < 32; ++i) w8(st::kSlotSettings + i, 0x77);
        call(func_8014B3C0, {a0});
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), game_test::kReturnAddress);
    }
};

TEST_F(Commit, PairLayoutGivesControllersByTheFirstMembersFlag) {
    struct Row {
        uint8_t first_flag, second_flag;
        uint32_t connected;
        uint32_t controllers[4];
        uint16_t shown, selection;
    } const rows[] = {
        {1, 2, 2, {1, 0, 2, 3}, 3, 1},   // three humans, two controllers: the prompt
        {1, 2, 3, {1, 0, 2, 3}, 0xEEEE, 0},
        {0, 1, 4, {0, 0, 1, 0}, 0xEEEE, 0},
        {2, 0, 4, {1, 2, 0, 0}, 0xEEEE, 0},
    };
    for (const Row& r : rows) {
        w16(st::kGameState, 0x0004); // mode 4, pair layout
        w32(0x8009D5F0, 0);          // not a league: the cursor halfwords
        // Pair numbers, not entry numbers: pair 1 covers entries 2 and 3, pair 2 covers entries 4
        // and 5, hence ids 202 to 205.
        w16(st::kPairFirst, 1);
        w16(st::kPairSecond, 2);
        w32(0x8009D60C, 6);
        w8(kEntries + 12 * 2 + 7, r.first_flag);
        w8(kEntries + 12 * 4 + 7, r.second_flag);
        w32(st::kConnected, r.connected);
        w16(kPanel18Objects + 136 + 0x62, 0xEEEE);
        commit(0);
        const uint32_t ids[4] = {202, 203, 204, 205};
        for (uint32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(id(j), ids[j]);
            EXPECT_EQ(companion(j), ids[j] & 3);
            EXPECT_EQ(controller(j), r.controllers[j]) << int(r.first_flag) << int(r.second_flag) << " slot " << j;
        }
        EXPECT_EQ(humans_shown(), r.shown);
        EXPECT_EQ(selection(), r.selection);
        EXPECT_EQ(w32(st::kFieldSize), 6u);
        for (uint32_t j = 0; j < 4; ++j) EXPECT_TRUE(settings_reset(j));
    }
}

TEST_F(Commit, SingleLayoutOfALeagueTakesTheCurrentPairing) {
    w16(st::kGameState, 0x0010);
    w32(0x8009D5F0, 1);
    // In a league this word is the index of the current pairing, so the entrants come from bytes 6
    // and 7 of record 3 and the pair cursors are not used.
    w32(0x8009D60C, 3);
    w8(0x800A3180 + 8 * 3 + 6, 7);
    w8(0x800A3180 + 8 * 3 + 7, 9);
    w8(kEntries + 12 * 9 + 7, 1);
    commit(0);
    EXPECT_EQ(id(0), 207u);
    EXPECT_EQ(id(1), 209u);
    EXPECT_EQ(controller(0), 0u);
    EXPECT_EQ(controller(1), 1u);
    // The single layout fills two slots. The others keep what SetUp stored, unlike the paths that
    // reset the table first.
    EXPECT_EQ(id(2), 902u);
    EXPECT_EQ(controller(3), 923u);
}

TEST_F(Commit, MatchRecordPathFillsSlotsByCategory) {
    w8(0x800A1B90, 2);
    const uint32_t row = kMatchRecords + 58 * 2;
    for (uint32_t j = 0; j < 4; ++j) {
        w16(row + 0x12 + 2 * j, uint16_t(300 + j));
        // The high bits are noise. The companion must come out as j alone, so the routine has to
        // mask the byte.
        w8(row + 0x1A + j, uint8_t(0xF0 | j));
    }
    struct Row {
        uint16_t state;
        int16_t entrants;
        uint32_t filled;      // slots taken from the record
        bool pairing;         // went the pairing path instead
    } const rows[] = {{0x0001, 4, 2, false}, {0x0081, 4, 3, false}, {0x0041, 4, 4, false},
                      {0x000B, 8, 2, false}, {0x0001, 8, 0, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        for (uint32_t j = 0; j < 4; ++j) w32(st::kControllers + 4 * j, 920 + j);
        w16(st::kGameState, r.state);
        w16(st::kEntrantCount, uint16_t(r.entrants));
        w16(kPanel18 + 4, 0xEEEE);
        w16(st::kPairFirst, 0);
        w16(st::kPairSecond, 1);
        commit(0);
        if (r.pairing) {
            EXPECT_EQ(id(0), 200u);
            continue;
        }
        for (uint32_t j = 0; j < 4; ++j) {
            if (j < r.filled) {
                EXPECT_EQ(id(j), 300 + j);
                EXPECT_EQ(w16(st::kRosterIds + 2 * j), 300 + j);
                EXPECT_EQ(companion(j), j);
                EXPECT_EQ(w8(st::kRosterVariants + j), j);
                EXPECT_EQ(controller(j), 1u);
            } else {
                // Slots the record doesn't fill get id -1, but their controllers are kept.
                EXPECT_EQ(id(j), 0xFFFFFFFFu);
                EXPECT_EQ(controller(j), 920 + j);
            }
        }
        EXPECT_EQ(selection(), (r.state & 0xF) == 11 ? 1 : 0);
    }
}

TEST_F(Commit, ResetCountAndFixedPaths) {
    // 0x2000: the reset and the setting records, nothing more.
    w16(st::kGameState, 0x2004);
    commit(1);
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(id(j), 0xFFFFFFFFu);
        EXPECT_EQ(companion(j), 0xFFFFFFFFu);
        EXPECT_EQ(controller(j), 0xFFFFFFFFu);
        EXPECT_TRUE(settings_reset(j));
    }
    EXPECT_EQ(w32(st::kFieldSize), 0u);

    // Count path: the picks needed by category when no entry is filled.
    for (uint32_t e = 0; e < 50; ++e) w16(kEntries + 12 * e + 4, 0);
    const std::pair<uint16_t, uint16_t> counts[] = {{0x22, 4}, {0x43, 4}, {0x12, 2}, {0x82, 1}, {0x03, 1}};
    for (const auto& [state, picks] : counts) {
        w16(st::kGameState, state);
        w16(st::kPicksNeeded, 0xEEEE);
        commit(0);
        EXPECT_EQ(w16(st::kPicksNeeded), picks) << std::hex << state;
    }
    // One filled entry anywhere in the list is enough to skip the count, and the marker in
    // kPicksNeeded then survives.
    w16(kEntries + 12 * 30 + 4, 1);
    w16(st::kPicksNeeded, 0xEEEE);
    commit(0);
    EXPECT_EQ(w16(st::kPicksNeeded), 0xEEEEu);

    // Fixed path in mode 7; one controller: the prompt for two.
    for (uint32_t e = 0; e < 4; ++e) w16(kEntries + 12 * e + 4, uint16_t(200 + e));
    w16(st::kGameState, 0x27);
    w32(st::kConnected, 1);
    commit(0);
    const uint32_t controllers[4] = {1, 1, 2, 2};
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(id(j), 200 + j);
        EXPECT_EQ(companion(j), j);
        EXPECT_EQ(controller(j), controllers[j]);
    }
    // The fixed path always wants two controllers, and with one connected the prompt shows 2.
    EXPECT_EQ(humans_shown(), 2u);
    EXPECT_EQ(selection(), 1u);
}

TEST_F(Commit, ModeSixCopiesTheChosenEntriesSettings) {
    w16(st::kGameState, 0x0016);
    // With the single layout these are entry numbers, so entries 3 and 5 are used directly and not
    // doubled as pairs.
    w16(st::kPairFirst, 3);
    w16(st::kPairSecond, 5);
    commit(0);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(w8(st::kSlotSettings + i), 3 + i);
        EXPECT_EQ(w8(st::kSlotSettings + 8 + i), 5 + i);
        // Slot 2 keeps its marker, so this path copies two setting records and does not reset the
        // remaining ones.
        EXPECT_EQ(w8(st::kSlotSettings + 16 + i), 0x77);
    }
}

TEST_F(Commit, FirstEntriesCommitRebuildsTheRules) {
    w16(st::kGameState, 0x0020);
    w32(kCategory, 0xEEEE);
    EXPECT_EQ(call(func_8014C81C, {0}), 0);
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(id(j), 200 + j);
        // Unlike func_8014B3C0, which keeps two bits, this routine gives 4 to 7 here.
        EXPECT_EQ(companion(j), 4 + j); // the variant byte whole
        EXPECT_EQ(controller(j), 0u);
        EXPECT_TRUE(settings_reset(j));
    }
    // The marker is gone, so the rules set-up ran as part of this commit; state 0x20 gives
    // category 1.
    EXPECT_EQ(w32(kCategory), 1u);
    EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);

    // a0 = 1: the table stays; settings and rules are redone.
    for (uint32_t j = 0; j < 4; ++j) w32(st::kParticipants + 4 * j, 900 + j);
    for (uint32_t i = 0; i < 32; ++i) w8(st::kSlotSettings + i, 0x77);
    w16(st::kGameState, 0x0080);
    EXPECT_EQ(call(func_8014C81C, {1}), 0);
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(id(j), 900 + j);
        EXPECT_TRUE(settings_reset(j));
    }
    EXPECT_EQ(w32(kCategory), 2u);

    // 0x40: the random picks routine fills the table.
    w16(st::kGameState, 0x0040);
    calls.clear();
    call(func_8014C81C, {0});
    EXPECT_EQ(order({0x8014A818}).size(), 1u);
    // The faked routine stores nothing, so -1 shows that the table was cleared and the filling
    // left to that call.
    EXPECT_EQ(id(0), 0xFFFFFFFFu);
}

} // namespace
