// The unlock pass over the real availability bit table: which bits a scan
// sets and lists, the list extension, the flow words of the announcement,
// the fallback panel, and the challenge that spans two calls (set-up, then
// the finish after its match, won or lost). The condition scripts are a
// fake that meets a set of bits per mode; entry id 0x100 + i has index i.
#include <map>
#include <set>
#include <vector>

#include "game_test_kit.hpp"

GAME_DECL_IN(801577C4, ovl_c);
GAME_DECL_IN(8015782C, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);

namespace {

using namespace game_test;

constexpr uint32_t kAvailability = 0x800A440E, kList = 0x800A3F90, kChallenges = 0x80170F7C;
constexpr uint32_t kGameState = 0x800A4160, kControllers = 0x800A24B0;
// Per-slot arrays differ in element size: participants, companions and controllers are words,
// roster ids halfwords and roster variants bytes, so slot 3 is at +12, +6 and +3.
constexpr uint32_t kParticipants = 0x800A0730, kCompanions = 0x800A35B8;
constexpr uint32_t kRosterIds = 0x800B5CC0, kRosterVariants = 0x800A3FA0;
constexpr uint32_t kFlowArg1 = 0x800A4020, kFlowArg2 = 0x8009D5D0, kFlowArg3 = 0x800A3FCC;
constexpr uint32_t kRulesWord = 0x800980A0, kResultWord = 0x8009D5DC, kMatchSetup = 0x800B5D14;
// One byte each for a1, a2 and a3 of the call that starts a challenge; the finishing call
// announces these, not its own arguments.
constexpr uint32_t kResume1 = 0x8009C194, kResume2 = 0x800A3144, kResume3 = 0x800A3408;
constexpr uint32_t kPlayerId = 0x8009C1C8, kSecondId = 0x8009C1CA, kVariants = 0x8009C1D0;
constexpr uint32_t kStep = 0x8009C1D2, kSchedule = 0x80105A80, kSetupBytes = 0x80105B44;
constexpr uint32_t kSlotByte = 0x800A4AB4, kSlotHeaders = 0x80176400, kPanel32Value = 0x80178D4A;
// Differs from 32, the announcement's panel, so the return value alone tells which way a pass
// ended.
constexpr int32_t kFallback = 0x0C;

// Each test fills guest memory and `met`, runs a pass, then reads back bits, list and flow words.
// The fakes read `met` and `outcome` when called, so a test can change either between two passes.
class PrematchUnlockPass : public GameCodeTest {
protected:
    std::map<uint32_t, std::set<uint32_t>> met; // by mode
    // 2 makes the finishing pass treat the match as won; the losing test sets 1.
    int32_t outcome = 2;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x801564A4, [this](uint8_t*, zarnet_context* c) {
            c->r2 = met[U32(c->r5)].count(U32(c->r4)) ? -1 : 0;
        });
        // Id to index: 0x11E gives 30, and anything outside 0x101-0x17F gives 0. The next fake is
        // the inverse without a range check.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFFF;
            c->r2 = id > 0x100 && id < 0x180 ? int32_t(id - 0x100) : 0;
        });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) { c->r2 = int32_t(U32(c->r4) + 0x100); });
        fake(0x8014E994, [this](uint8_t*, zarnet_context* c) { c->r2 = outcome; });
        for (uint32_t a : {0x800F67F0u, 0x80166C34u, 0x80149C04u, 0x8014B3C0u, 0x8014C81Cu}) fake(a);
        // Schedule step 3 asks for setup byte 2.
        w8(kStep, 3);
        // Step 3's word is at 3 * 4 = 12, with the setup index from bit 18 up. Index 2 selects
        // 0xE2 from the four distinct bytes filled in below.
        w32(kSchedule + 12, 2u << 18);
        for (uint32_t i = 0; i < 4; ++i) w8(kSetupBytes + i, uint8_t(0xE0 + i));
        w16(kGameState, 1);
        // Slot 0 has a player by default; without one, a mode 0 pass in game state 1 would not
        // scan.
        w32(kControllers, 1);
        // A marker value, so that a flow word left unwritten can be told from one set to 0.
        for (uint32_t a : {kFlowArg1, kFlowArg2, kFlowArg3, kRulesWord}) w32(a, 0xDDDD);
        w8(kMatchSetup, 0x77);
    }

    // Bit b is bit b & 7 of byte b >> 3: bit 10 is bit 2 of byte 1.
    bool available(uint32_t b) const { return (w8(kAvailability + (b >> 3)) >> (b & 7)) & 1; }
    void make_available(uint32_t b) { w8(kAvailability + (b >> 3), uint8_t(w8(kAvailability + (b >> 3)) | 1 << (b & 7))); }
    // Reads up to the 0xFF terminator, or 70 bytes at most, so an unterminated list cannot run on
    // through memory.
    std::vector<uint8_t> list() const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < 70 && w8(kList + i) != 0xFF; ++i) out.push_back(w8(kList + i));
        return out;
    }
    void challenge(uint32_t k, uint8_t bit, uint8_t challenger, uint8_t second, uint8_t kind) {
        const uint32_t e = kChallenges + 4 * k;
        w8(e, bit);
        w8(e + 1, challenger);
        w8(e + 2, second);
        w8(e + 3, kind);
    }
    // The fallback panel goes in the second argument group, as the stack word after the four
    // register arguments.
    int32_t pass(uint32_t mode, uint32_t a1, uint32_t a2, uint32_t a3, int32_t fallback = kFallback) {
        return call(func_80157A34_ovl_c, {mode, a1, a2, a3}, {uint32_t(fallback)});
    }
    size_t saves() const { return calls_to(0x800F67F0).size(); }
};

TEST_F(PrematchUnlockPass, ScanMarksListsAndAnnounces) {
    met[2] = {3, 10, 40, 63};
    met[5] = {3, 50};
    // Bit 10 is met but already available, so it must not be listed. Bit 3 is met in both modes,
    // yet listed once because the first scan has set it by the time the extension asks.
    make_available(10);
    EXPECT_EQ(pass(2, 5, 12, 7), 32);
    EXPECT_EQ(list(), (std::vector<uint8_t>{3, 40, 50})) << "bits met, then the list extension";
    for (uint32_t b : {3u, 10u, 40u, 50u}) EXPECT_TRUE(available(b)) << b;
    EXPECT_FALSE(available(63)) << "the scan stops at bit 62";
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(w32(kFlowArg1), 5u);
    EXPECT_EQ(w32(kFlowArg2), 12u);
    EXPECT_EQ(w32(kFlowArg3), 7u);
    EXPECT_EQ(w32(kRulesWord), 0u);
    EXPECT_EQ(w8(kMatchSetup), 0xE2) << "the schedule's setup byte in game state 1";
    EXPECT_EQ(w16(kPanel32Value), 0x1F);
    ASSERT_EQ(calls_to(0x80166C34).size(), 1u);
    EXPECT_EQ(calls_to(0x80166C34)[0].a0, 0xFFFFFFFFu);
}

TEST_F(PrematchUnlockPass, NothingNewKeepsThePanelOnlyForNine) {
    // a1 = 9: the stack word comes back and nothing is written.
    EXPECT_EQ(pass(3, 9, 1, 0, 0x21), 0x21);
    EXPECT_EQ(list(), std::vector<uint8_t>{});
    EXPECT_EQ(w8(kList), 0xFF);
    EXPECT_EQ(w32(kFlowArg1), 0xDDDDu);
    EXPECT_EQ(w8(kMatchSetup), 0x77);
    EXPECT_EQ(saves(), 0u);

    // Any other a1 announces even an empty list; game state 11 takes the
    // slot header's setup byte.
    w16(kGameState, 11);
    w8(kSlotByte, 2);
    w8(kSlotHeaders + 68 + 0x1F, 0x44);
    EXPECT_EQ(pass(3, 8, 1, 0, 0x21), 32);
    EXPECT_EQ(w32(kFlowArg1), 8u);
    EXPECT_EQ(w8(kMatchSetup), 0x44);
    // Returning 32 does not imply a save: an empty list is announced without one.
    EXPECT_EQ(saves(), 0u);
}

// In mode 5, a1 is the number of entries already listed. Bit 8 is already available, so only 7 is
// appended, at index 2, and the new count 3 is returned.
TEST_F(PrematchUnlockPass, ListModeExtendsWithoutEnding) {
    met[5] = {7, 8};
    make_available(8);
    w8(kList + 2, 0x33);
    w8(kList + 3, 0x99);
    EXPECT_EQ(pass(5, 2, 0, 0, 0), 3);
    EXPECT_EQ(w8(kList + 2), 7);
    EXPECT_EQ(w8(kList + 3), 0x99) << "no terminator";
    EXPECT_TRUE(available(7));
    EXPECT_EQ(saves(), 0u);
}

TEST_F(PrematchUnlockPass, AfterMatchWithoutPlayersDoesNotScan) {
    met[0] = {5};
    w32(kControllers, 0);
    // Neither 0 nor a negative controller word counts as a player.
    w32(kControllers + 8, 0xFFFFFFFF);
    EXPECT_EQ(pass(0, 9, 0, 0), kFallback);
    EXPECT_EQ(pass(0, 6, 0, 0), 32);
    EXPECT_FALSE(available(5));
    EXPECT_TRUE(calls_to(0x801564A4).empty());

    // A player on any slot, game state 11 or state bit 0x40 lets it scan.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // Bit 5 lives in byte 0; clearing it makes each variant prove its own scan.
        w8(kAvailability, 0);
        w16(kGameState, variant == 1 ? 11 : variant == 2 ? 0x41 : 1);
        w32(kControllers + 12, variant == 0 ? 2 : 0);
        pass(0, 9, 0, 0);
        EXPECT_TRUE(available(5));
    }
}

TEST_F(PrematchUnlockPass, ChallengeWonOverTwoCalls) {
    challenge(0, 20, 30, 31, 0);
    challenge(1, 25, 33, 34, 1);
    challenge(2, 0, 0, 0, 0); // the end
    met[0] = {4, 20, 25, 44};
    met[5] = {60};
    w16(kPlayerId, 0x105);
    w8(kVariants, 6);

    EXPECT_EQ(pass(0, 6, 12, 0x41), 32);
    EXPECT_EQ(w16(kPanel32Value), 0x34);
    // The lowest met challenge bit, 20, is held back for the match. Bit 4 below it is set at once,
    // while 44 above it is only listed and gets its bit in the second call.
    EXPECT_EQ(list(), (std::vector<uint8_t>{4, 44})) << "bit 25 waits behind the lower challenge";
    EXPECT_TRUE(available(4));
    EXPECT_FALSE(available(20) || available(25) || available(44) || available(60));
    EXPECT_EQ(saves(), 0u);
    EXPECT_EQ(w8(kResume1), 6);
    EXPECT_EQ(w8(kResume2), 12);
    EXPECT_EQ(w8(kResume3), 0x41);
    EXPECT_EQ(w32(kFlowArg1), 0xDDDDu) << "no flow words before the challenge";
    // 0x2000 marks a challenge in progress and makes the next mode 0 pass finish it. The 0x30 part
    // becomes 0x10 for a single challenge and 0x20 for a team one.
    EXPECT_EQ(w16(kGameState), 0x2011);
    // The challenger against the player's entry from the settings block.
    EXPECT_EQ(w32(kParticipants), 0x11Eu);
    EXPECT_EQ(w32(kParticipants + 4), 0x105u);
    EXPECT_EQ(w16(kRosterIds + 2), 0x105);
    // Variant 6 from the settings block arrives as companion 2; in the team set-up, 5 and 7 arrive
    // as 1 and 3.
    EXPECT_EQ(w32(kCompanions + 4), 2u);
    EXPECT_EQ(w8(kRosterVariants + 1), 2);
    EXPECT_EQ(w32(kControllers), 0u);
    EXPECT_EQ(w32(kControllers + 4), 1u);
    EXPECT_EQ(calls_to(0x8014C81C).size(), 1u);

    // The match is played and won.
    w32(kResultWord, 0x1234);
    // Drops the first pass's records, so the counts below cover the finish alone.
    calls.clear();
    EXPECT_EQ(pass(0, 9, 0, 0), 32);
    // The first call's entries stay in front, then the won bit 20, then bit 60 from the mode 5
    // extension.
    EXPECT_EQ(list(), (std::vector<uint8_t>{4, 44, 20, 60}));
    for (uint32_t b : {4u, 20u, 44u, 60u}) EXPECT_TRUE(available(b)) << b;
    EXPECT_FALSE(available(25));
    EXPECT_TRUE(calls_to(0x801564A4).size() > 0);
    for (const auto& c : calls_to(0x801564A4)) EXPECT_EQ(c.a1, 5u) << "only the list extension asks";
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(w16(kGameState), 0x0011);
    EXPECT_EQ(w32(kResultWord), 0u);
    EXPECT_EQ(w32(kFlowArg1), 6u) << "the arguments of the first call";
    EXPECT_EQ(w32(kFlowArg2), 12u);
    EXPECT_EQ(w32(kFlowArg3), 0x41u);
}

TEST_F(PrematchUnlockPass, ChallengeLostStillMarksTheList) {
    challenge(0, 20, 30, 31, 0);
    met[0] = {9, 20};
    pass(0, 9, 3, 4);
    EXPECT_EQ(w16(kGameState) & 0x2000, 0x2000);
    outcome = 1;
    calls.clear();
    // The call passes 6, but the 9 kept from the first call is announced. With a1 = 9 the result
    // is still 32, because bit 9 is listed.
    EXPECT_EQ(pass(0, 6, 0, 0), 32);
    EXPECT_TRUE(available(9));
    EXPECT_FALSE(available(20));
    EXPECT_EQ(list(), std::vector<uint8_t>{9});
    EXPECT_EQ(w16(kGameState) & 0x2000, 0);
    EXPECT_EQ(w32(kFlowArg1), 9u);
    EXPECT_EQ(saves(), 1u);

    // Lost with nothing listed and a1 = 9 from the resume bytes: the
    // fallback panel, nothing saved.
    met[0] = {20};
    w8(kAvailability + 1, 0);
    pass(0, 9, 3, 4);
    calls.clear();
    // a1 comes from the resume bytes, but the fallback does not: 0x1D is this call's stack word,
    // not the 0x0C given at set-up.
    EXPECT_EQ(pass(0, 6, 0, 0, 0x1D), 0x1D);
    EXPECT_EQ(saves(), 0u);
}

TEST_F(PrematchUnlockPass, WonChallengeMissingFromTheTable) {
    challenge(0, 20, 30, 31, 0);
    met[0] = {20};
    pass(0, 9, 0, 0);
    // The participant changed under the match: no challenge names it, so
    // nothing more is made available.
    w32(kParticipants, 0x150);
    EXPECT_EQ(pass(0, 9, 0, 0), kFallback);
    EXPECT_FALSE(available(20));
    EXPECT_EQ(w8(kList), 0xFF);
    EXPECT_EQ(w16(kGameState) & 0x2000, 0);
}

TEST_F(PrematchUnlockPass, ChallengeSetUp) {
    challenge(0, 20, 30, 31, 0);
    challenge(1, 25, 33, 34, 0x21); // low nibble 1: a team challenge
    w16(kPlayerId, 0x105);
    w16(kSecondId, 0x106);
    w8(kVariants, 5);
    w8(kVariants + 1, 7);

    // Team challenge in the schedule: the player's team takes slots 2 and 3.
    w16(kGameState, 0x0131);
    // Bit 25 selects entry 1, whose challengers 33 and 34 become ids 0x121 and 0x122 in slots 0
    // and 1.
    EXPECT_EQ(call(func_8015782C_ovl_c, {25}), 32);
    EXPECT_EQ(w16(kGameState), 0x2121);
    const uint32_t expected_ids[] = {0x121, 0x122, 0x105, 0x106};
    const uint32_t expected_companions[] = {0, 0, 1, 3};
    const uint32_t expected_controllers[] = {0, 0, 1, 1};
    for (uint32_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(w32(kParticipants + 4 * j), expected_ids[j]);
        EXPECT_EQ(w32(kCompanions + 4 * j), expected_companions[j]);
        EXPECT_EQ(w32(kControllers + 4 * j), expected_controllers[j]);
    }
    EXPECT_EQ(w16(kRosterIds + 4), 0x105);
    EXPECT_EQ(w16(kRosterIds + 6), 0x106);
    EXPECT_EQ(w8(kRosterVariants + 3), 3);

    // Outside the schedule the current first participant stays on as the
    // opponent when it is the challenge's second entry.
    struct Case {
        uint32_t first;
        uint32_t second_after;
    };
    // 0x11F is index 31, the second entry of challenge 0, so it moves to slot 1 and its companion
    // 6 arrives as 2. 0x140 is not, so slot 1 keeps 0x777.
    for (const Case& c : {Case{0x11F, 0x11F}, Case{0x140, 0x777}}) {
        SCOPED_TRACE(c.first);
        w16(kGameState, 0x0004);
        w32(kParticipants, c.first);
        w32(kParticipants + 4, 0x777);
        w32(kCompanions, 6);
        // Cleared so that the 1 expected afterwards must come from the set-up call.
        w32(kControllers + 4, 0);
        EXPECT_EQ(call(func_8015782C_ovl_c, {20}), 32);
        EXPECT_EQ(w16(kGameState), 0x2014);
        EXPECT_EQ(w32(kParticipants), 0x11Eu);
        EXPECT_EQ(w32(kParticipants + 4), c.second_after);
        if (c.first == 0x11F) EXPECT_EQ(w32(kCompanions + 4), 2u);
        EXPECT_EQ(w32(kControllers + 4), 1u);
    }
}

TEST_F(PrematchUnlockPass, ChallengeOfTheFirstParticipant) {
    challenge(0, 20, 30, 31, 0);
    challenge(1, 25, 33, 34, 1);
    // The bit and second entry are nonzero here to show that the challenger byte alone ends the
    // table.
    challenge(2, 26, 0, 35, 1); // no challenger: the table ends here
    challenge(3, 27, 36, 0, 0);
    struct Case {
        uint32_t participant;
        uint32_t entry;
    };
    // 0x124 is index 36, which stands only in entry 3, beyond the end, so the result is 0. 0x99
    // maps to index 0, which must not match the end entry's zero challenger.
    const Case cases[] = {{0x121, kChallenges + 4}, {0x11E, kChallenges}, {0x124, 0}, {0x99, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.participant);
        w32(kParticipants, c.participant);
        EXPECT_EQ(uint32_t(call(func_801577C4_ovl_c, {})), c.entry);
    }
}

} // namespace
