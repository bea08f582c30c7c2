// The match's participant set-up and start line-up: the pool's seed, the ROM
// files and their destinations, the option and mode rules, the per-wrestler
// data, the positions, partners, sides and controls of each option over
// synthetic tables, the pad ports, the queue and the tally rows, and the
// routines' mid entries from built frames.
#include <map>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow_fixture.hpp"

// The unsuffixed functions are started from their first instruction with call. The four declared
// in ovl_d are addresses inside those routines, entered with run after the test has set up by hand
// the registers, and where needed the stack frame, that the code before the entry would have left.
GAME_DECL(801275C0);
GAME_DECL_IN(801275DC, ovl_d);
GAME_DECL_IN(80127644, ovl_d);
GAME_DECL(801278FC);
GAME_DECL(80129F5C);
GAME_DECL_IN(8012A7C0, ovl_d);
GAME_DECL_IN(8012A840, ovl_d);

namespace {

using namespace match_flow_test;
namespace setup_frame = game_code::ovl_d_frames::setup;
namespace lineup_frame = game_code::ovl_d_frames::lineup;

// One recorded call of the file loader: the file number came in r5 and the destination address in
// r6.
struct Load {
    uint32_t file, destination;
};

// Replaces the routines that the set-up calls with recorders, so a test checks the arguments and
// their order instead of the effects of a real load, unpack or build. The vectors grow over every
// call in a test, so a test that runs the set-up twice either clears them or looks at back().
class MatchSetUp : public FlowTest {
protected:
    std::vector<uint32_t> seeds;
    std::vector<Load> loads;
    std::vector<std::pair<uint32_t, uint32_t>> unpacks;               // slot, packed part
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> builds;     // slot, data record, profile row

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x80140808, [this](uint8_t*, zarnet_context* c) { seeds.push_back(U32(c->r4)); });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            // r29 is the stack pointer, so this holds the description buffer to its fixed offset
            // in the set-up's own frame, whichever entry opened it.
            EXPECT_EQ(U32(c->r4), U32(c->r29) + setup_frame::kDescription) << "the description goes into the frame";
            loads.push_back({U32(c->r5), U32(c->r6)});
        });
        fake(0x8014CFC0, [this](uint8_t*, zarnet_context* c) { unpacks.push_back({U32(c->r4), U32(c->r5)}); });
        fake(0x8014D03C, [this](uint8_t*, zarnet_context* c) { builds.push_back({U32(c->r4), U32(c->r5), U32(c->r6)}); });
        // Each word's low half is the participant's id. The high halves of slots 0 and 2 are
        // non-zero, so a test would notice if they leaked into the stored ids.
        participants({0x00010005, 0x00000007, 0x00020009, 0x0000000B});
    }
    void participants(std::initializer_list<uint32_t> words) {
        uint32_t i = 0;
        for (uint32_t w : words) w32(kParticipants + 4 * i++, w);
    }
    // Data records are 305 bytes apart, and the packed part handed to the unpacker starts 200
    // bytes in. Record 2, for example, begins at 0x800980D4 + 610 = 0x80098336.
    static uint32_t data_record(uint32_t n) { return 0x800980D4 + 305 * n; }
};

TEST_F(MatchSetUp, SeedsThePoolLoadsTheFilesAndBuildsEachOccupiedSlot) {
    // A low half of 0xFFFF marks slot 1 as empty. It must be skipped by the unpacking and building
    // without shifting the numbers of the slots after it.
    participants({0x00010005, 0x0000FFFF, 0x00020009, 0x0000000B});
    // Falling values 4, 3, 2, 1 differ from the slot numbers, so a copy in the wrong order or a
    // plain index would fail below.
    for (uint32_t i = 0; i < 4; ++i) w32(kPadSources + 4 * i, 4 - i);
    w32(kPhase, 7);
    w16(kRunByte, 0xFFFF);
    call(func_801275C0, {});
    // The seed is the low five bits of the sum of whole words, and the empty slot's word counts
    // too. The low bits are 5 + 31 + 9 + 11 = 56, which leaves 24.
    EXPECT_EQ(seeds, (std::vector<uint32_t>{(0x00010005 + 0xFFFF + 0x00020009 + 0xB) & 31}));
    // Order matters as well as content, since the entries are compared by index. The last six
    // files go to consecutive blocks of 720 bytes.
    const std::vector<std::pair<uint32_t, uint32_t>> expected_loads = {
        {630, 0x800A24C0}, {632, 0x8016D0B0}, {634, 0x800917D0}, {635, 0x800917D0 + 720}, {636, 0x800917D0 + 1440},
        {637, 0x800917D0 + 2160}, {638, 0x800917D0 + 2880}, {639, 0x800917D0 + 3600}};
    ASSERT_EQ(loads.size(), expected_loads.size());
    for (size_t k = 0; k < loads.size(); ++k) {
        EXPECT_EQ(loads[k].file, expected_loads[k].first);
        EXPECT_EQ(loads[k].destination, expected_loads[k].second);
    }
    EXPECT_EQ(unpacks, (std::vector<std::pair<uint32_t, uint32_t>>{
                           {0, data_record(0) + 200}, {2, data_record(2) + 200}, {3, data_record(3) + 200}}));
    ASSERT_EQ(builds.size(), 3u);
    // Slot 1 was skipped, so the second build is slot 2's. Profile rows are 60 bytes apart, which
    // puts row 2 at offset 120.
    EXPECT_EQ(builds[1], std::make_tuple(2u, data_record(2), 0x8009C3B0u + 120));
    // Ids are stored as halfwords, so 0xFFFF reads as -1 when taken as signed, the mark for an
    // empty slot.
    EXPECT_EQ(int16_t(w16(kParticipantIds + 2)), -1);
    EXPECT_EQ(w16(kParticipantIds + 4), 9);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w32(kPadNumbers + 4 * i), 4 - i);
    EXPECT_EQ(w32(kPhase), 0u);
    EXPECT_EQ(w16(kRunByte), 0u);
}

TEST_F(MatchSetUp, RulesFromTheOptionAndModeWords) {
    // One row of inputs and the words and bytes expected after the set-up. The _after fields
    // matter because the set-up rewrites both the option word and the mode word.
    struct Case {
        const char* name;
        uint32_t option, mode;
        uint8_t slow, run0, keeps2, keeps1;
        uint32_t option_after, mode_after;
        uint8_t time_limit, round_time, second_count;
        uint16_t rating;
    };
    // The first two rows show that mode bit 0x80000 follows the slow count setting: it is cleared
    // at 0 and set at 3, whatever it was before. The queue rows do the same for option bit 0x40000
    // and the first run length. In the rounds rows bit 0x10000 zeroes the time limit and second
    // count, drops the old 0x720 bits and sets 0x4, and the two kept bytes add the low bits:
    // 0x10720 becomes 0x10007 with both and 0x10000 becomes 0x10004 with neither.
    const Case cases[] = {
        {"plain", 0x0, 0x80000, 0, 0, 0, 0, 0x0, 0x0, 5, 6, 7, 0},
        {"slow count", 0x0, 0x0, 3, 0, 0, 0, 0x0, 0x80000, 5, 6, 7, 0},
        {"presets", 0x8000, 0x0, 0, 0, 0, 0, 0x8000, 0x0, 14, 8, 7, 3},
        {"queue without runs", 0x40400, 0x0, 0, 0, 0, 0, 0x400, 0x0, 5, 6, 7, 0},
        {"queue with runs", 0x400, 0x0, 0, 2, 0, 0, 0x40400, 0x0, 5, 6, 7, 0},
        {"rounds, both kept", 0x0, 0x10720, 0, 0, 1, 1, 0x0, 0x10007, 0, 6, 0, 0},
        {"rounds, none kept", 0x0, 0x10000, 0, 0, 0, 0, 0x0, 0x10004, 0, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(M::kOptionWord, c.option);
        w32(M::kRuleWord, c.mode);
        w8(kSlowCountSetting, c.slow);
        w8(kRunLengths, c.run0);
        w8(kKeepsMode2, c.keeps2);
        w8(kKeepsMode1, c.keeps1);
        // Written again for each case because the presets and rounds rules overwrite these
        // settings, and a leftover would pass into the next case.
        w8(kTimeLimit, 5), w8(kRoundTime, 6), w8(kSecondCountSetting, 7);
        for (uint32_t i = 0; i < 4; ++i) w16(kRatings + 2 * i, 0);
        call(func_801275C0, {});
        EXPECT_EQ(w32(M::kOptionWord), c.option_after);
        EXPECT_EQ(w32(M::kRuleWord), c.mode_after);
        EXPECT_EQ(w8(kTimeLimit), c.time_limit);
        EXPECT_EQ(w8(kRoundTime), c.round_time);
        EXPECT_EQ(w8(kSecondCountSetting), c.second_count);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w16(kRatings + 2 * i), c.rating);
    }
}

TEST_F(MatchSetUp, PairedSlotsCompareTheirPartnersProfileRow) {
    w32(M::kOptionWord, 0x100);
    // The halfword at +0x2E of a profile row is compared with the id of the participant two slots
    // on. Slot 2's id is 9 by default, so this pair matches.
    w16(0x8009C3B0 + 0x2E, 9);        // slot 0's row names slot 2's participant
    // Slot 3's id is 0xB, so 99 cannot match it.
    w16(0x8009C3B0 + 60 + 0x2E, 99);  // slot 1's row does not name slot 3's
    // All bits set beforehand, so the zeros expected below prove that both bytes are overwritten
    // and not merely added to.
    for (int i = 0; i < 4; ++i) enter(i).set8(W::kControl, 0xFF).set8(W::kSwitch, 0xFF);
    call(func_801275C0, {});
    // Control and switch bytes per slot. The outcome is recorded on the second of each pair:
    // matched slot 2 gets control 1, unmatched slot 3 gets control 2 and switch 2.
    const std::pair<uint8_t, uint8_t> expected[] = {{0, 0}, {0, 0}, {1, 0}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wrestler(i).u8(W::kControl), expected[i].first) << i;
        EXPECT_EQ(wrestler(i).u8(W::kSwitch), expected[i].second) << i;
    }
}

TEST_F(MatchSetUp, RunsOfDataRecordsUnderTheQueueRules) {
    // Slot 2 is empty but keeps a run length of 1 below, to show how an empty slot affects the
    // runs after it.
    participants({1, 2, 0xFFFF, 4});
    w8(kRunLengths + 0, 2), w8(kRunLengths + 1, 3), w8(kRunLengths + 2, 1), w8(kRunLengths + 3, 2);
    w32(M::kOptionWord, 0x400);
    call(func_801275C0, {});
    // Byte 0x7D is the first record of the slot's run and 0x7E the one past its last. With lengths
    // 2, 3, 1, 2 the runs are 0-2, 2-5, 5-6 and 6-8, so the empty slot 2 still uses up its record
    // and slot 3 starts at 6, not 5.
    EXPECT_EQ(wrestler(0).u8(0x7D), 0);
    EXPECT_EQ(wrestler(0).u8(0x7E), 2);
    EXPECT_EQ(wrestler(1).u8(0x7D), 2);
    EXPECT_EQ(wrestler(1).u8(0x7E), 5);
    EXPECT_EQ(wrestler(3).u8(0x7D), 6);
    EXPECT_EQ(wrestler(3).u8(0x7E), 8);
    EXPECT_EQ(unpacks.back(), (std::pair<uint32_t, uint32_t>{3, data_record(6) + 200}));
    EXPECT_EQ(builds.back(), std::make_tuple(3u, data_record(6), 0x8009C3B0u + 180)) << "the row stays the slot's";

    // Without runs (first run length 0) each slot keeps its own record.
    w8(kRunLengths, 0);
    // A marker value: without runs the end byte must be left as it was, while 0x7D is still
    // written with the slot's own number.
    wrestler(3).set8(0x7E, 0x55);
    builds.clear();
    call(func_801275C0, {});
    EXPECT_EQ(wrestler(3).u8(0x7D), 3);
    EXPECT_EQ(wrestler(3).u8(0x7E), 0x55);
    EXPECT_EQ(std::get<1>(builds.back()), data_record(3));
}

TEST_F(MatchSetUp, MidEntriesFinishTheSetUpAsTheRoutineDoes) {
    w32(M::kOptionWord, 0x8000);
    for (uint32_t i = 0; i < 4; ++i) w32(kPadSources + 4 * i, i + 1);
    call(func_801275C0, {});
    // The bytes left by a full run serve as the reference for the mid entry.
    const auto whole = snapshot(0x80175124, 8);
    const auto seed = seeds.back();

    // From the load of the fourth word: the first three in v0, v1, a0.
    seeds.clear();
    // Made non-zero again, since the full run already cleared it and the check below would
    // otherwise prove nothing.
    w32(kPhase, 5);
    reset_context();
    reg(2, w32(kParticipants)), reg(3, w32(kParticipants + 4)), reg(4, w32(kParticipants + 8));
    reg(5, 0x800A0000);
    // Recognisable values in s0 and the return address. No frame is pushed for this entry, yet
    // both registers and the stack pointer must come back unchanged.
    reg(16, 0x5151), reg(31, 0x80400000);
    const uint32_t sp_before = U32(ctx.r29);
    ASSERT_TRUE(run(func_801275DC_ovl_d));
    EXPECT_EQ(seeds, (std::vector<uint32_t>{seed}));
    EXPECT_EQ(w32(kPhase), 0u);
    EXPECT_EQ(snapshot(0x80175124, 8), whole);
    EXPECT_EQ(U32(ctx.r29), sp_before);
    EXPECT_EQ(reg(16), 0x5151u);
    EXPECT_EQ(reg(31), 0x80400000u);

    // Inside the preset branch, on the open frame: time byte from v0, the
    // ratings filled from the last one down with a1.
    seeds.clear();
    for (uint32_t i = 0; i < 4; ++i) w16(kRatings + 2 * i, 0);
    reset_context();
    // Taken before the frame is pushed, because the routine's exit must give the stack back to
    // this level.
    const uint32_t caller_sp = U32(ctx.r29);
    push_frame(setup_frame::kSize);
    // The exit reloads s0 and the return address from these frame slots, so the values checked at
    // the end come from here and not from the registers.
    frame_word(int(setup_frame::kS0), 0x1234);
    frame_word(int(setup_frame::kRa), 0x80401000);
    // 12 and 4 differ from the 14 and 3 that a full run uses, which proves that the entry takes
    // them from the registers. r3 points at the last of the four halfword ratings and r4 holds its
    // index, 3.
    reg(2, 12), reg(5, 4), reg(3, kRatings + 6), reg(4, 3);
    ASSERT_TRUE(run(func_80127644_ovl_d));
    // Seeding comes before this entry, so it must not happen again.
    EXPECT_TRUE(seeds.empty());
    EXPECT_EQ(w8(kTimeLimit), 12);
    EXPECT_EQ(w8(kRoundTime), 8);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w16(kRatings + 2 * i), 4);
    EXPECT_EQ(U32(ctx.r29), caller_sp);
    EXPECT_EQ(reg(16), 0x1234u);
    EXPECT_EQ(reg(31), 0x80401000u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w32(kPadNumbers + 4 * i), i + 1);
}

// ---- the line-up ---------------------------------------------------------------------------


class MatchLineUp : public FlowTest {
protected:
    // Slot, participant id and third argument of each initialising call, in call order.
    std::vector<std::tuple<uint32_t, int16_t, uint32_t>> inits;
    int settle_calls = 0;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x80129C74, [this](uint8_t*, zarnet_context* c) {
            inits.push_back({U32(c->r4), int16_t(U32(c->r5)), U32(c->r6)});
            // The fake also stores the id in the wrestler, because the line-up works on that field
            // afterwards. The emptied slot test relies on finding -1 there in place of 23.
            wrestler(int(U32(c->r4))).set16(W::kSlot, uint16_t(U32(c->r5)));
        });
        // Settles on the third call for each wrestler.
        fake(0x800FA3BC, [this](uint8_t*, zarnet_context* c) { c->r2 = ++settle_calls % 3 == 0 ? 1 : 0; });
        // Position tables: entry i of table t at (t + i, -(t + i)) so every
        // placement tells where it came from.
        for (uint32_t t : {kPairPositions, kQueuePositions, kSidePositions, kEvenPositions, kOddPositions, kSecondOfPairPositions}) {
            for (uint32_t i = 0; i < 4; ++i) {
                // Entries are 8 bytes, two floats each. A table whose address ends in 0x40 would
                // hold (66, -66) at entry 2.
                const float v = float((t & 0xFF) + i);
                f32(t + 8 * i, v), f32(t + 8 * i + 4, -v);
            }
        }
        for (uint32_t q = 0; q < 4; ++q) w32(kQuarterHeadings + 4 * q, 1000 + q);
        // Carry-over rows are 8 bytes. The values 0 to 3 in byte 6 give the four slots every
        // combination of the two low bits.
        for (int i = 0; i < 4; ++i) w8(kCarryOver + 8 * uint32_t(i) + 6, uint8_t(i));
        prepare();
    }
    // Four records in use, unplaced; the participants 20-23; pads 0.
    void prepare() {
        for (int i = 0; i < 4; ++i) {
            // -1 and 0x66 are markers for "not written", so tests can tell an untouched position
            // or partner field from a computed one.
            enter(i).place(-1.0f, -1.0f).set32(W::kPartner, 0x66);
            w16(kParticipantIds + 2 * uint32_t(i), uint16_t(20 + i));
            w32(kPadNumbers + 4 * uint32_t(i), 0);
        }
        // Table-driven tests call prepare once per case, so the records of the previous case have
        // to go. The settle counter must restart too, or the count of three would begin mid-cycle.
        inits.clear();
        settle_calls = 0;
    }
    void pads(std::initializer_list<uint32_t> p) {
        uint32_t i = 0;
        for (uint32_t v : p) w32(kPadNumbers + 4 * i++, v);
    }
    std::vector<uint32_t> pad_numbers() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 4; ++i) out.push_back(w32(kPadNumbers + 4 * i));
        return out;
    }
    void line_up() { call(func_80129F5C, {}); }
    // The table entry a wrestler was placed from (x = low address byte + i).
    static float from(uint32_t table, int i) { return float((table & 0xFF) + uint32_t(i)); }
    // Slot 2's place when slot 3 is empty lies on the pair table's entry 1.
    static constexpr float kLoneX = 1.0f;
};

TEST_F(MatchLineUp, EveryWrestlerIsInitialisedSettledAndMarked) {
    // Both masks below are one word per slot and share bit 0x1 with this option word. The slots
    // whose marks are checked as clear keep masks without it.
    w32(M::kOptionWord, 0x1);
    w32(kPlannerMasks + 4, 0x1);   // slot 1 planner-driven
    w32(kMarkMasks + 8, 0x1);      // slot 2 marked
    line_up();
    ASSERT_EQ(inits.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(inits[i], std::make_tuple(i, int16_t(20 + i), 0u));
    // Four wrestlers with three settling calls each.
    EXPECT_EQ(settle_calls, 12);
    EXPECT_EQ(wrestler(1).u8(W::kControl) & 0x4, 0x4);
    EXPECT_EQ(wrestler(0).u8(W::kControl) & 0x4, 0);
    EXPECT_EQ(wrestler(2).u8(W::kControl) & 0x10, 0x10);
    // Carry-over byte +6: bit 1 -> +0x75 bit 0, bit 0 -> +0x75 bit 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrestler(i).u8(W::kRecoveryFlags), (i & 2 ? 1 : 0) | (i & 1 ? 2 : 0)) << i;
    // No placing option: nothing placed or paired.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wrestler(i).x(), -1.0f);
        EXPECT_EQ(wrestler(i).s32(W::kOpponent), i ^ 1);
        EXPECT_EQ(wrestler(i).u32(W::kPartner), 0x66u);
    }
    EXPECT_EQ(int32_t(w32(kCounted)), -1);
}

TEST_F(MatchLineUp, PositionsPartnersAndSidesByOption) {
    // The names do not follow the fields: partner is compared with kOpponent and side with
    // kPartner. Control covers just the low four bits.
    struct Expect {
        float x;
        int32_t partner, side;
        uint16_t location;
        uint8_t control;
    };
    struct Case {
        const char* name;
        uint32_t option, mode;
        uint8_t controls[4]; // control bytes the set-up left
        bool slot3_empty;
        Expect e[4];
    };
    // Each row shows which table an option places from and how it pairs. Under the queue option
    // slot i is paired with 3 - i, under count sides with its partner byte, and under two sides
    // the even slots are paired with each other. In the pairs row slots 2 and 3 carry the controls
    // 1 and 2 of a matched and an unmatched pair, and only the matched one is placed from a table.
    // With slot 3 empty, slot 2 moves to the lone place and its side changes from 3 to 2.
    const Case cases[] = {
        {"pairs", 0x100, 0, {0, 0, 1, 2}, false,
         {{from(kPairPositions, 0), 1, 2, 0x8, 0x8}, {from(kPairPositions, 1), 0, 1, 0x8, 0x8},
          {from(kSecondOfPairPositions, 2), 0, 0, 0x20, 0x1}, {0.0f, 0, 1, 0x20, 0x2}}},
        {"queue", 0x400, 0, {0, 0, 0, 0}, false,
         {{from(kQueuePositions, 0), 3, 0, 0x8, 0x8}, {from(kQueuePositions, 1), 2, 1, 0x8, 0x8},
          {from(kQueuePositions, 2), 1, 2, 0x8, 0x8}, {from(kQueuePositions, 3), 0, 3, 0x8, 0x8}}},
        {"count sides", 0x10000, 0, {0, 0, 0, 0}, false,
         {{from(kQueuePositions, 0), 2, 0, 0x8, 0x8}, {from(kQueuePositions, 1), 3, 1, 0x8, 0x8},
          {from(kQueuePositions, 2), 0, 2, 0x8, 0x8}, {from(kQueuePositions, 3), 1, 3, 0x8, 0x8}}},
        {"two sides", 0x200, 0, {0, 0, 0, 0}, false,
         {{from(kEvenPositions, 0), 2, 1, 0x8, 0x8}, {from(kOddPositions, 1), 2, 0, 0x10, 0x4},
          {from(kEvenPositions, 2), 0, 3, 0x8, 0x8}, {from(kOddPositions, 3), 0, 2, 0x10, 0x4}}},
        {"two sides, lone slot 2", 0x200, 0, {0, 0, 0, 0}, true,
         {{from(kEvenPositions, 0), 2, 1, 0x8, 0x8}, {from(kOddPositions, 1), 2, 0, 0x10, 0x4},
          {kLoneX, 0, 2, 0x8, 0x8}, {from(kOddPositions, 3), 0, 2, 0x10, 0x4}}},
        {"side layout", 0x200, 0x40, {0, 0, 0, 0}, true,
         {{from(kSidePositions, 0), 2, 1, 0x8, 0x8}, {from(kSidePositions, 1), 2, 0, 0x8, 0xC},
          {kLoneX, 0, 2, 0x8, 0x8}, {from(kSidePositions, 3), 1, 2, 0x8, 0xC}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        w32(M::kOptionWord, c.option);
        w32(M::kRuleWord, c.mode);
        for (int i = 0; i < 4; ++i) wrestler(i).set8(W::kControl, c.controls[i]);
        // These equal the partners expected in the count sides row. Other rows give different
        // partners, which shows that the bytes are not used there.
        w8(kPartnerBytes + 0, 2), w8(kPartnerBytes + 1, 3), w8(kPartnerBytes + 2, 0), w8(kPartnerBytes + 3, 1);
        // Empties slot 3 through its id alone. The record stays in use, and the rows still expect
        // a position for it.
        if (c.slot3_empty) w16(kParticipantIds + 6, 0xFFFF);
        pads({0, 0, 0, 0});
        line_up();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Wrestler w = wrestler(i);
            const Expect& e = c.e[i];
            EXPECT_EQ(w.x(), e.x);
            EXPECT_EQ(w.s32(W::kOpponent), e.partner);
            EXPECT_EQ(w.s32(W::kPartner), e.side);
            EXPECT_EQ(w.u16(W::kFlagsA), e.location);
            // Higher bits of the control byte are masked off, as they are not part of this table.
            EXPECT_EQ(w.u8(W::kControl) & 0xF, e.control);
        }
    }
}

TEST_F(MatchLineUp, UnmatchedPairSlotIsEmptiedAndHandedToItsPartner) {
    w32(M::kOptionWord, 0x100);
    // Control 2 is what the set-up leaves on the second slot of a pair whose profile row did not
    // match.
    wrestler(3).set8(W::kControl, 2);
    line_up();
    EXPECT_EQ(wrestler(3).z(), 1500.0f);
    EXPECT_EQ(wrestler(3).s16(W::kSlot), -1);
    // 23 is slot 3's id from prepare (20 + 3), so wrestler 1 takes over the emptied participant
    // before its slot field becomes unusable.
    EXPECT_EQ(wrestler(1).s16(W::kEntrySlot), 23);
    EXPECT_EQ(wrestler(1).s32(W::kPartner), 1);
    // Exactly one call, for slot 3: slot 2 has control 0 here and must not be released with it.
    ASSERT_EQ(calls_to(0x800159A8).size(), 1u);
    EXPECT_EQ(calls_to(0x800159A8)[0].a0, 3u);
    EXPECT_EQ(pad_numbers(), (std::vector<uint32_t>{0, 0, 2, 3})) << "pads 0 stay port 0; slots 2 and 3 get 2 and 3";
}

TEST_F(MatchLineUp, HeadingsFaceThePartnerOrComeFromTheQuarterTable) {
    // A full turn is 4096 units, so two wrestlers facing each other differ by 2048. Masking with
    // 4095 keeps the difference valid when the subtraction goes negative, and one unit is allowed
    // for rounding.
    w32(M::kOptionWord, 0x200);
    line_up();
    // Even slots face their partner (slot 2 <-> slot 0); odd slots take the
    // quarter table's heading.
    EXPECT_NEAR((wrestler(0).facing() - wrestler(2).facing()) & 4095, 2048, 1);
    // The fixture's quarter headings are 1000 to 1003, and any of them is accepted, so the test
    // does not fix which quarter an odd slot falls in.
    EXPECT_GE(wrestler(1).facing(), 1000);
    EXPECT_LE(wrestler(1).facing(), 1003);
}

TEST_F(MatchLineUp, PadPortsFromThePadNumbers) {
    struct Case {
        uint32_t option;
        std::vector<uint32_t> before, after;
    };
    // A pad number n becomes port n - 1. A 0 stays 0 with no option, but becomes the slot's own
    // number in slots 2 and 3 under 0x100 and 0x10000. Under 0x400 the pads 3 and 1 become ports 2
    // and 0, and the two zeros take 3 and 4 in slot order, leaving port 1 unused.
    const Case cases[] = {
        {0x0, {1, 2, 0, 0}, {0, 1, 0, 0}},
        {0x100, {1, 2, 0, 0}, {0, 1, 2, 3}},
        {0x10000, {1, 2, 0, 0}, {0, 1, 2, 3}},
        {0x400, {0, 3, 0, 1}, {3, 2, 4, 0}},
    };
    for (const Case& c : cases) {
        prepare();
        w32(M::kOptionWord, c.option);
        for (uint32_t i = 0; i < 4; ++i) w32(kPadNumbers + 4 * i, c.before[i]);
        line_up();
        EXPECT_EQ(pad_numbers(), c.after) << std::hex << c.option;
    }
}

TEST_F(MatchLineUp, QueueRulesFillTheTallyRowsAndTheQueue) {
    w32(M::kOptionWord, 0x8400);
    w32(0x8003ED44, 9);
    // This mask shares bit 0x400 with the option word, which makes slot 2 the one planner-driven
    // wrestler and swaps its two tally marks below.
    w32(kPlannerMasks + 8, 0x400);
    for (int i = 0; i < 4; ++i) wrestler(i).set8(0x7D, uint8_t(5 + i));
    // Rows are 28 bytes. Filling them first shows that the zeros found later were really written.
    for (uint32_t o = 0; o < 4 * 28; ++o) w8(kTallies + o, 0xEE);
    fake(0x8014088C, [](uint8_t*, zarnet_context* c) { c->r2 = 999; });
    // Registers a callee must preserve, set to known values so that a missed save or restore shows
    // after the call.
    reg(16, 0x16), reg(23, 0x23), reg(30, 0x30);
    line_up();
    EXPECT_EQ(reg(16), 0x16u);
    EXPECT_EQ(reg(23), 0x23u);
    EXPECT_EQ(reg(30), 0x30u);
    // The first four places are taken by the wrestlers in the line-up, so the next one in the
    // queue is 4.
    EXPECT_EQ(w32(kQueueNext), 4u);
    EXPECT_EQ(w32(kQueueCount), 9u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const uint32_t t = tally(i);
        EXPECT_EQ(w8(t + 0), i == 2 ? 0 : 1);
        EXPECT_EQ(w8(t + 1), i == 2 ? 1 : 0);
        for (uint32_t o = 2; o < 0x18; ++o) EXPECT_EQ(w8(t + o), 0);
        // The word at +0x18 is the wrestler's byte 0x7D widened, so it must not be caught by the
        // clearing of bytes 2 to 0x17.
        EXPECT_EQ(w32(t + 0x18), uint32_t(5 + i));
        // Random start values (every draw 999).
        EXPECT_EQ(wrestler(i).u16(W::kValue), 999 & 0xFF);
        // 999 & 0xFF is 231.
        EXPECT_EQ(wrestler(i).u16(W::kCeiling), 999 & 0xFF);
        // 999 % 90 is 9, plus 5 gives 14. The formula keeps the meter between 5 and 94 for any
        // non-negative draw.
        EXPECT_EQ(wrestler(i).u16(W::kMeter), 999 % 90 + 5);
    }
}

TEST_F(MatchLineUp, LastRecordOfARunUnderRunRules) {
    w32(M::kOptionWord, 0x40400);
    // Switch bit 0x4 is set where the run length is exactly 1, as the first record is then also
    // the last. Length 2 has another to come, and length 0 does not count as a last record.
    w8(kRunLengths + 0, 1), w8(kRunLengths + 1, 2), w8(kRunLengths + 2, 1), w8(kRunLengths + 3, 0);
    // Under run rules the line-up must leave the queue position alone, in contrast to the plain
    // queue option, which sets it to 4.
    w32(kQueueNext, 77);
    line_up();
    EXPECT_EQ(w32(kQueueNext), 77u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wrestler(i).u8(W::kSwitch) & 0x4, i == 0 || i == 2 ? 0x4 : 0) << i;
}

TEST_F(MatchLineUp, ClosingLoopEntriesRunTheRestOfTheLoop) {
    w32(M::kOptionWord, 0x400);
    for (int i = 0; i < 4; ++i) wrestler(i).set8(0x7D, uint8_t(5 + i));
    // Set directly because the entry lies past the code that derives this bit from the planner
    // masks. Row 2 should therefore get its mark in byte 1, row 3 in byte 0.
    wrestler(2).set_bits8(W::kControl, 0x4);
    for (uint32_t o = 0; o < 4 * 28; ++o) w8(kTallies + o, 0xEE);

    // From the clearing of row 1's bytes, with the line-up's frame open.
    reset_context();
    const uint32_t caller_sp = U32(ctx.r29);
    push_frame(lineup_frame::kSize);
    // Each saved register gets a different value, so a reload from the wrong frame slot is
    // noticed. s8 is filled separately because it is register 30, not the one after s7.
    for (int k = 0; k < lineup_frame::kSaved; ++k) frame_word(int(lineup_frame::kS0) + 4 * k, uint32_t(0x100 + k));
    frame_word(int(lineup_frame::kS8), 0x108);
    frame_word(int(lineup_frame::kRa), 0x80402000);
    // The loop state as it stands partway through row 1: r3 holds the row's address, and r5 and
    // r16 are both 1.
    reg(4, 788), reg(3, tally(1)), reg(5, 1), reg(16, 1);
    ASSERT_TRUE(run(func_8012A7C0_ovl_d));
    EXPECT_EQ(w8(tally(0) + 2), 0xEE) << "row 0 is not the entry's";
    EXPECT_EQ(w8(tally(1) + 0), 0xEE) << "row 1's marks were written before the entry";
    for (int i = 1; i < 4; ++i) {
        for (uint32_t o = 2; o < 0x18; ++o) EXPECT_EQ(w8(tally(i) + o), 0);
        EXPECT_EQ(w32(tally(i) + 0x18), uint32_t(5 + i));
    }
    EXPECT_EQ(w8(tally(2) + 1), 1);
    EXPECT_EQ(w8(tally(3) + 0), 1);
    EXPECT_EQ(U32(ctx.r29), caller_sp);
    // s0 to s7 are registers 16 to 23, and they must come from the frame, not from the loop's own
    // use of them.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(reg(16 + k), uint32_t(0x100 + k));
    EXPECT_EQ(reg(30), 0x108u);
    EXPECT_EQ(reg(31), 0x80402000u);

    // The return alone.
    reset_context();
    // caller_sp is still valid here, since the context was reset to the same starting stack
    // pointer before this push.
    push_frame(lineup_frame::kSize);
    for (int k = 0; k < lineup_frame::kSaved; ++k) frame_word(int(lineup_frame::kS0) + 4 * k, uint32_t(0x200 + k));
    frame_word(int(lineup_frame::kS8), 0x208);
    // This entry does no loop work, so it is enough to check the stack level and the last
    // registers restored, s7 and s8.
    ASSERT_TRUE(run(func_8012A840_ovl_d));
    EXPECT_EQ(U32(ctx.r29), caller_sp);
    EXPECT_EQ(reg(23), 0x207u);
    EXPECT_EQ(reg(30), 0x208u);
}

} // namespace
