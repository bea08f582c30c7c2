// The carry (side choice with occupied sides, the step of both, carrier and
// carried in lockstep) and the strike with its counter window.
#include "match_handler_fixture.hpp"

// Runs the carry and strike handlers against scripted neighbours and reads the outcome from the
// two wrestler records and the lists of started motions and moves. Wrestler 0 (`me`) carries or
// strikes, wrestler 1 (`other`) is carried or struck, and both point at one move entry in memory
// whose flag word and halfword steer the handlers. A test that loops over rows calls begin()
// before it sets a row up, because begin() clears that flag word, the recorded pairs and both
// bystanders.
GAME_DECL(8013CA9C);
GAME_DECL(8013D09C);
GAME_DECL(8013D3C4);
GAME_DECL(8013D6B4);
GAME_DECL(8013DE6C);
GAME_DECL(8013DFE0);
GAME_DECL(8013D764);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kMoveEntry = 0x80400000;
constexpr uint32_t kSideAngles = 0x80153C10, kNearAngles = 0x80153C30, kSideMasks = 0x80153C50;

class Carries : public HandlerTest {
protected:
    uint32_t side_flags = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs;

    void SetUp() override {
        HandlerTest::SetUp();
        list(kSideAngles, {0, 1024, 2048, 3072});
        // Both angle tables hold the same quarter turns, so a returned 1024 does not show which of
        // the two was read.
        list(kNearAngles, {0, 1024, 2048, 3072});
        // Adding the second argument to 1000 makes the side code visible in the result: a query
        // for side 2 returns 1002.
        fake(0x80142F20, [](uint8_t*, zarnet_context* c) { c->r2 = at(1000 + U32(c->r5)); });
        fake(0x8013EB40, [this](uint8_t*, zarnet_context* c) { c->r2 = at(side_flags); });
        for (uint32_t vram : {0x8013EC74u, 0x8013EBB4u, 0x8013C46Cu}) fake(vram);
        // Keeps the second and fourth arguments of the call, the two numbers
        // DefenderAnswersTheReply compares.
        fake(0x800F9090, [this](uint8_t*, zarnet_context* c) { pairs.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r7))}); });
        begin();
    }
    void begin() {
        reset();
        pairs.clear();
        side_flags = 0;
        me.set32(W::kEntry, kMoveEntry);
        other.set32(W::kEntry, kMoveEntry);
        w32(kMoveEntry + M::Entry::kFlags, 0);
        for (int k = 2; k < 4; ++k) leave(k);
    }
    // Wrestler k (2 or 3) in the match on side `side` in the given state and flags.
    void bystander(int k, int16_t side, int16_t state, uint16_t zone, uint16_t flags5a) {
        // Every bystander stands at the same spot, so the side it occupies comes from its saved
        // sector and not from its position.
        Wrestler w = enter(k, 300.0f, 300.0f);
        w.state(state).set16(W::kSavedSector, uint16_t(side)).set16(W::kFlagsA, zone).set16(W::kFlags5A, flags5a);
    }
};

TEST_F(Carries, SideChoiceAvoidsOccupiedSides) {
    struct Row {
        const char* name;
        int32_t heading;
        uint32_t entry;
        int16_t side2, state2;
        uint16_t zone2, f5a2;
        int16_t side3, state3;
        int16_t chosen;
    };
    // Heading 1000 is nearest to side 1 (1024). With side 1 taken, side 2 is expected although
    // side 0 is closer (1000 away against 1048), so the fallback does not go by distance; with 1
    // and 2 taken it is side 0, not 3. Heading 512 lies 512 from both 0 and 1, and the later one
    // wins.
    const Row rows[] = {
        {"nearest free", 1000, 0x1000, 0, 5, 0, 0, 2, 5, 1},
        {"nearest taken by state 24", 1000, 0x1000, 1, 24, 0, 0, 3, 5, 2},
        {"next two taken", 1000, 0x1000, 1, 24, 0, 0, 2, 24, 0},
        {"state 12 with both bits", 1000, 0x1000, 1, 12, 0x0008, 0x0008, 0, 5, 2},
        {"state 12 without +0x5C bit 3", 1000, 0x1000, 1, 12, 0, 0x0008, 0, 5, 1},
        {"zone 0x800 with +0x5A 0x28", 1000, 0x1000, 1, 5, 0x0808, 0x0028, 0, 5, 2},
        {"tie: the later code", 512, 0x1000, 0, 5, 0, 0, 0, 5, 1},
        {"opposite side", 1000, 0x21000, 0, 5, 0, 0, 0, 5, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the bystanders and the entry flags, since it removes wrestlers 2 and 3
        // and zeroes the flag word.
        begin();
        bystander(2, row.side2, row.state2, row.zone2, row.f5a2);
        bystander(3, row.side3, row.state3, 0, 0);
        me.facing(row.heading);
        w32(kMoveEntry + M::Entry::kFlags, row.entry);
        const int32_t angle = int32_t(call(func_8013D3C4, {me.addr(), other.addr()}));
        EXPECT_EQ(me.s16(W::kSavedSector), row.chosen);
        EXPECT_EQ(other.s16(W::kSavedSector), row.chosen);
        // The angle is looked up with the side finally chosen. For the opposite-side row, side 1
        // becomes 3 and half a turn is added: 1000 + 3 + 2048 = 4051.
        EXPECT_EQ(angle, 1000 + row.chosen + ((row.entry & 0x20000) ? 2048 : 0));
    }
}

TEST_F(Carries, SideChoiceWithoutTheFixedPointBit) {
    fake(0x80143B00, [](uint8_t*, zarnet_context* c) { c->r2 = at(1); });
    for (uint32_t entry : {0u, 0x20000u}) {
        begin();
        w32(kMoveEntry + M::Entry::kFlags, entry);
        // The angle is a quarter turn with or without bit 0x20000; only the stored side moves,
        // from 1 to the opposite 3.
        EXPECT_EQ(call(func_8013D3C4, {me.addr(), other.addr()}), 1024u);
        EXPECT_EQ(me.s16(W::kSavedSector), entry ? 3 : 1);
    }
}

TEST_F(Carries, CarryStepMovesBoth) {
    // Side 1 points a quarter turn round, where the sine is 1, so the whole length of 3 lands on x
    // for both wrestlers.
    step_length = 3.0f;
    me.set16(W::kSavedSector, 1);
    call(func_8013D6B4, {me.addr(), other.addr()});
    ASSERT_EQ(moves_of(me.addr()).size(), 1u);
    ASSERT_EQ(moves_of(other.addr()).size(), 1u);
    EXPECT_NEAR(moves_of(me.addr())[0].x, 3.0f, 1e-3f); // side 1: angle 1024
    EXPECT_NEAR(moves_of(other.addr())[0].x, 3.0f, 1e-3f);
}

TEST_F(Carries, CarriedFinishesTheCarryByItsSideFlags) {
    // One bit per side: side 1 has mask 0x2, so side flags 0x2 match the carrier's saved sector
    // below and 0x4 do not.
    for (uint32_t s = 0; s < 4; ++s) w16(kSideMasks + 2 * s, uint16_t(1u << s));
    struct Row {
        uint32_t entry;
        uint32_t flags;
        uint16_t bits;
    };
    // Bit 0x01 needs both the entry bit 0x40000 and a side flag that matches; the second and third
    // rows each take one of them away.
    for (const Row& row : {Row{0x40000, 0x2, 0x01}, Row{0x40000, 0x4, 0x00}, Row{0x0, 0x2, 0x00}}) {
        begin();
        w32(kMoveEntry + M::Entry::kFlags, row.entry);
        me.set16(W::kSavedSector, 1);
        other.state(60, 2).set16(W::kFramesLeft, 5);
        side_flags = row.flags;
        call(func_8013D09C, {build_block(1)});
        // The handler runs for wrestler 1 but reports in the carrier's progress word.
        EXPECT_EQ(me.u16(W::kProgress), row.bits) << row.entry << " " << row.flags;
    }
}

TEST_F(Carries, CarrierLockstepWithAReversal) {
    begin();
    motion_frames = 10;
    other.set8(W::kResult, 0x02);
    // The frame at which the carried wrestler's answer counts; it is reached below when the motion
    // frame is set to 3.
    me.set8(W::kBlock2D8, 3);
    pair_frame(func_8013CA9C, func_8013D09C);
    EXPECT_EQ(started, (std::vector<Started>{{5000, 2}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{5001, 2}}));
    EXPECT_EQ(me.sub_state(), 1);
    // The other wrestler is kept in front of the carrier.
    EXPECT_EQ(other.facing(), me.facing() + 2048);
    me.set16(W::kFrame, 3);
    pair_frame(func_8013CA9C, func_8013D09C);
    EXPECT_EQ(me.u16(W::kProgress) & 0x08, 0x08);
    EXPECT_EQ(me.s32(W::kHolder), 1);
    // The reversal swaps the motions: the carrier, who began with 5000, now plays 5001, and the
    // carried wrestler goes from 5001 to 5000.
    EXPECT_EQ(started.back(), (Started{5001, 1}));
    EXPECT_EQ(started_other.back(), (Started{5000, 1})) << "the carried wrestler reversed";
}

// ---- the strike with the counter window -------------------------------------------------

TEST_F(Carries, CounterReplyOnlyOnTheExactFrameAndOnce) {
    struct Row {
        int16_t frame;
        uint8_t defender_bits, attacker_bits;
        bool reply;
    };
    // A reply needs frame 7 exactly, 0x02 or 0x04 from the defender without bit 0x01 (0x03 fails),
    // and bit 0x01 still clear on the attacker.
    const Row rows[] = {
        {7, 0x02, 0, true}, {7, 0x04, 0, true}, {6, 0x02, 0, false}, {8, 0x04, 0, false},
        {7, 0x00, 0, false}, {7, 0x03, 0, false}, {7, 0x02, 0x01, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        begin();
        me.state(70, 2).set16(W::kMotion, 0x2048).set16(W::kFrame, uint16_t(row.frame)).set8(W::kBlock2D8, 7);
        me.set8(W::kResult, row.attacker_bits).set16(W::kFramesLeft, 9);
        other.set8(W::kResult, row.defender_bits);
        frame(func_8013DE6C);
        EXPECT_EQ(started, (row.reply ? std::vector<Started>{{0x2048 + 3, 1}} : std::vector<Started>{}));
        // The reply sets bit 0 in the attacker's result byte, the same bit that blocks a second
        // reply in the last row.
        EXPECT_EQ((me.u8(W::kResult) & 1) != 0, row.reply || row.attacker_bits);
        EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x2480}));
    }
}

TEST_F(Carries, DefenderAnswersTheReply) {
    begin();
    // Bit 0 of the attacker's result tells the defender's handler that a reply was made; the
    // selected number 40 comes back as 41 in `commons`.
    me.state(70, 2).set8(W::kResult, 0x01).set16(W::kSelected, 40);
    other.state(71, 2).set16(W::kMotion, 0x2049).set16(W::kFramesLeft, 9);
    std::vector<uint32_t> commons;
    fake(0x800FA2D8, [&](uint8_t*, zarnet_context* c) { commons.push_back(U32(c->r5)); });
    call(func_8013DFE0, {build_block(1)});
    // The defender moves on by one from its own motion, 0x2049 to 0x204A.
    EXPECT_EQ(started_other, (std::vector<Started>{{0x204A, 1}}));
    EXPECT_EQ(commons, (std::vector<uint32_t>{41}));
    EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{175, 176}}));
    EXPECT_EQ(other.sub_state(), 2);
    EXPECT_EQ(me.sub_state(), 2);
}

TEST_F(Carries, NextMotionOfTheEntry) {
    struct Row {
        int16_t entry;
        uint32_t w;
        int16_t half4;
        int32_t k;
        int16_t half4_after;
    };
    // Entries 104 and 50 read bit 0x80 in opposite ways: 104 steps three motions on when it is
    // set, 50 when it is clear. The halfword at +4 is replaced (73 or 30) only with the step of
    // three, and a zero there stays zero.
    const Row rows[] = {{104, 0x80, 5, 3, 73}, {104, 0, 5, 1, 5}, {50, 0, 5, 3, 30}, {50, 0x80, 5, 1, 5}, {50, 0, 0, 3, 0}};
    for (const Row& row : rows) {
        begin();
        me.set16(W::kSelected, uint16_t(row.entry)).set32(W::kFlags50, row.w).set16(W::kMotion, 0x100);
        // Written again for each row because the handler changes it in the shared move entry.
        w16(kMoveEntry + 4, uint16_t(row.half4));
        frame(func_8013D764);
        EXPECT_EQ(started, (std::vector<Started>{{0x100 + row.k, 2}})) << row.entry << " " << row.w;
        EXPECT_EQ(int16_t(w16(kMoveEntry + 4)), row.half4_after);
    }
}

} // namespace
