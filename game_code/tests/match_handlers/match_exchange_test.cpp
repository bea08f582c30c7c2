// Partner exchange: the area and nearness tests, the exchange check and its
// start, state 151, the move of the active flag with the new opponents, the
// opponent follow-up, the waiting mark and the exchange handlers.
#include "match_handler_fixture.hpp"

GAME_DECL(80148A94);
GAME_DECL(80148BD4);
GAME_DECL(80148EA4);
GAME_DECL(8014908C);
GAME_DECL(801489AC);
GAME_DECL(801492D0);
GAME_DECL(8014967C);
GAME_DECL(801497D0);

namespace {

using namespace match_handler_test;

constexpr uint32_t kAreaSet = 0x80157ED8, kAreaClear = 0x80157EE0, kCornerX = 0x80157EE8, kCornerZ = 0x80157EF0;
constexpr uint32_t kNear = 0x80157EF8, kSideMasks = 0x80153C50, kTagMaskSet = 0x80153C60, kTagMaskClear = 0x80153C64;
constexpr uint32_t kByte6B = 0x6B;

// Wrestlers 0 and 2 are partners and 1 is the opponent. The limits written in SetUp are plain
// values, so each case can sit just inside or just outside them.
class Exchange : public HandlerTest {
protected:
    Wrestler partner{rdram, 2};

    void SetUp() override {
        HandlerTest::SetUp();
        f64(kAreaSet, 100.0), f64(kAreaClear, -100.0), f64(kCornerX, 100.0), f64(kCornerZ, -100.0), f64(kNear, 50.0);
        // One button mask for each sector: 0x100, 0x200, 0x400 and 0x800. A partner in sector 1 is
        // therefore reached with 0x200.
        for (uint32_t k = 0; k < 4; ++k) w16(kSideMasks + 2 * k, uint16_t(0x100u << k));
        w16(kTagMaskSet, 0x0030), w16(kTagMaskClear, 0x0300);
        fake(0x80148884);
        restart();
    }
    // Wrestler 0 with partner 2 (both against 1); the option on.
    void restart() {
        // The reset comes first, since the partner is entered and the links and option words are
        // written on top of it.
        reset();
        partner = enter(2, 10.0f, 0.0f);
        me.set32(W::kPartner, 2);
        partner.set32(W::kPartner, 0).set32(W::kOpponent, 1);
        w32(M::kOptionWord, 0x200);
        w32(M::kRuleWord, 0);
    }
};

TEST_F(Exchange, AreaTest) {
    struct Case {
        uint16_t zone;
        uint8_t control;
        int16_t state, direction;
        float x, z;
        uint32_t in;
    };
    // Zone 0x8 needs state 10 and a saved sector that fits control bit 0x10: 0 when set, 2 when
    // clear. Zone 0x10 goes by position: above 100 on both axes with the bit, below -100 without
    // it. The limits are strict, so (101, 100) fails. Zone 0x40 takes the corner (101, -101) only
    // with the bit set.
    for (const Case& c : {Case{0x8, 0x10, 10, 0, 0, 0, 1}, Case{0x8, 0x00, 10, 2, 0, 0, 1}, Case{0x8, 0x00, 10, 0, 0, 0, 0},
                          Case{0x8, 0x10, 11, 0, 0, 0, 0}, Case{0x10, 0x10, 5, 0, 101, 101, 1},
                          Case{0x10, 0x10, 5, 0, 101, 100, 0}, Case{0x10, 0x00, 5, 0, -101, -101, 1},
                          Case{0x40, 0x10, 5, 0, 101, -101, 1}, Case{0x40, 0x00, 5, 0, 101, -101, 0}}) {
        me.set16(W::kFlagsA, c.zone).set8(W::kControl, c.control).state(c.state).set16(W::kSavedSector, uint16_t(c.direction));
        me.place(c.x, c.z);
        EXPECT_EQ(call(func_80148A94, {me.addr()}), c.in) << c.zone << " " << c.x << "," << c.z;
    }
}

TEST_F(Exchange, ActiveWrestlerStartsTheExchange) {
    // Active wrestler 0 (zone 8) with its partner in its area and near.
    auto arrange = [&] {
        // A started exchange changes both states, so the scene is built anew before the next
        // attempt.
        restart();
        me.set16(W::kFlagsA, 0x8).set8(W::kControl, 0x08);
        // These values put the partner in its area: zone 0x8, state 10 and saved sector 2 with
        // control bit 0x10 clear. It stands 10 units away, within the limit of 50.
        partner.set16(W::kFlagsA, 0x8).state(10).set16(W::kSavedSector, 2).set16(W::kSector, 1);
    };
    arrange();
    // Mode 0x8 listens for the mask of the partner's sector; mode 0x10, used further down, listens
    // for the tag buttons.
    partner.set8(W::kPartnerMode, 0x8);
    set_input(0, 0x200); // the mask of the partner's sector 1
    EXPECT_EQ(call(func_80148BD4, {build_block(0)}), 1u);
    // The active wrestler goes to 150 and the waiting one to 149, whichever of the two makes the
    // call.
    EXPECT_EQ(me.state(), 150);
    EXPECT_EQ(partner.state(), 149);
    EXPECT_EQ(me.sub_state(), 0);
    EXPECT_TRUE(partner.u16(W::kFlagsB) & 0x2);

    // The tag buttons start at sub-state 2; all of them are needed.
    for (auto [held, fired] : {std::pair<uint16_t, uint32_t>{0x0300, 1}, {0x0100, 0}}) {
        arrange();
        partner.set8(W::kPartnerMode, 0x10);
        // 0x0300 is the whole tag mask for a clear side bit, and 0x0100 is one of its two buttons.
        set_input(0, held);
        EXPECT_EQ(call(func_80148BD4, {build_block(0)}), fired) << held;
        if (fired) EXPECT_EQ(me.sub_state(), 2);
    }
    // The off flag stops it; so does a partner too far away.
    arrange();
    partner.set8(W::kPartnerMode, 0x8);
    set_input(0, 0x200);
    w32(M::kRuleWord, 0x40);
    EXPECT_EQ(call(func_80148BD4, {build_block(0)}), 0u);
    w32(M::kRuleWord, 0);
    // The off flag is cleared again first, so the distance of 80 against the limit of 50 is the
    // sole reason for the refusal.
    partner.body(80.0f, 0.0f);
    EXPECT_EQ(call(func_80148BD4, {build_block(0)}), 0u);
}

TEST_F(Exchange, WaitingWrestlerStartsTheExchange) {
    // State 10 in zone 0x8 goes by the saved sector and starts at sub-state 2; state 5 in zone
    // 0x10 goes by position and starts at 0. Zone 0x20 is refused at the same place.
    for (auto [state, zone, fired, sub] : {std::tuple{10, 0x8, 1u, 2}, {5, 0x10, 1u, 0}, {5, 0x20, 0u, 0}}) {
        restart();
        me.state(int16_t(state)).set16(W::kFlagsA, uint16_t(zone)).set16(W::kSavedSector, 2);
        me.place(-101.0f, -101.0f);
        partner.state(1).set16(W::kFlagsA, 0x8).set8(W::kControl, 0x08);
        EXPECT_EQ(call(func_80148BD4, {build_block(0)}), fired) << state;
        if (fired) {
            EXPECT_EQ(me.state(), 149);
            EXPECT_EQ(partner.state(), 150);
            EXPECT_EQ(me.sub_state(), sub);
        }
    }
}

TEST_F(Exchange, State151) {
    // State 1 needs the off flag clear and the area.
    me.state(1).set16(W::kFlagsA, 0x10).place(-101.0f, -101.0f);
    w32(M::kRuleWord, 0x40);
    EXPECT_EQ(call(func_801489AC, {me.addr()}), 0u);
    w32(M::kRuleWord, 0);
    EXPECT_EQ(call(func_801489AC, {me.addr()}), 1u);
    EXPECT_EQ(me.state(), 151);
    // Other states ignore the off flag and go by the saved sector.
    for (auto [control, direction, fired] : {std::tuple{0x00, 2, 1u}, {0x10, 0, 1u}, {0x10, 2, 0u}, {0x08, 2, 0u}}) {
        restart();
        // Has to follow restart, which clears the rule word.
        w32(M::kRuleWord, 0x40);
        me.state(5).set8(W::kControl, uint8_t(control)).set16(W::kSavedSector, uint16_t(direction));
        EXPECT_EQ(call(func_801489AC, {me.addr()}), fired) << control << "/" << direction;
        if (fired) EXPECT_EQ(me.sub_state(), 2);
    }
}

TEST_F(Exchange, ActiveFlagMovesAndOpponentsFollow) {
    // Teams 0/1 and 2/3; wrestler 1 takes over from its partner 0.
    auto teams = [&](uint8_t control3) {
        reset();
        Wrestler w0 = enter(0), w1 = enter(1), w2 = enter(2), w3 = enter(3);
        w0.set32(W::kPartner, 1).set8(W::kControl, 0x08);
        w1.set32(W::kPartner, 0).set8(W::kControl, 0x04).set16(W::kValue, 77).set16(W::kActiveFrames, 9);
        // 9 is no wrestler's number, so a word still holding it was not written by the call.
        w2.set32(W::kOpponent, 9);
        w3.set32(W::kOpponent, 9).set8(W::kControl, control3);
        call(func_801492D0, {w1.addr()});
    };
    // Record 3 active: it becomes the opponent, and both 3 and 2 face 1.
    teams(0x08);
    // These are views on the records and not copies, so the same four show the new contents after
    // every later call of teams.
    const Wrestler w0 = wrestler(0), w1 = wrestler(1), w2 = wrestler(2), w3 = wrestler(3);
    // The two wrestlers trade bits: 0x08 goes from 0 to 1 and 0x04 from 1 to 0.
    EXPECT_EQ(w1.u8(W::kControl), 0x08) << "active, bit 2 handed over";
    EXPECT_EQ(w0.u8(W::kControl), 0x04);
    EXPECT_TRUE(w0.u8(W::kPartnerMode) & 0x4);
    EXPECT_EQ(w1.u16(W::kActiveFrames), 0);
    // The value 77 is also kept at +0x96 as the wrestler becomes active.
    EXPECT_EQ(w1.u16(0x96), 77);
    EXPECT_EQ(w1.s32(W::kOpponent), 3);
    EXPECT_EQ(w3.s32(W::kOpponent), 1);
    EXPECT_EQ(w2.s32(W::kOpponent), 1);

    // Record 3 not active: record 2; a record out of use keeps its word.
    teams(0x00);
    EXPECT_EQ(w1.s32(W::kOpponent), 2);
    EXPECT_EQ(w2.s32(W::kOpponent), 1);
    EXPECT_EQ(w3.s32(W::kOpponent), 1);
    teams(0x00);
    leave(3);
    // The call inside teams has already turned this word into 1, so 9 is written back after the
    // record is taken out of use.
    wrestler(3).set32(W::kOpponent, 9);
    call(func_801492D0, {w1.addr()});
    EXPECT_EQ(w3.s32(W::kOpponent), 9);
}

TEST_F(Exchange, OpponentFollowsThePartnersHold) {
    other.set32(W::kPartner, 3);
    // The partner faces 1, whose own partner is 3. States 71 and 138 choose 3, states 72 and 139
    // choose 1, and the others leave the 9 in place.
    for (auto [state, opponent] : {std::pair{71, 3}, {138, 3}, {72, 1}, {139, 1}, {73, 9}, {74, 9}, {5, 9}}) {
        me.set32(W::kOpponent, 9);
        partner.state(int16_t(state)).set32(W::kOpponent, 1);
        call(func_8014967C, {me.addr()});
        EXPECT_EQ(me.s32(W::kOpponent), opponent) << state;
    }
    // A partner word holding the wrestler's own number stands for having no partner.
    me.set32(W::kPartner, 0).set32(W::kOpponent, 9);
    partner.state(71);
    call(func_8014967C, {me.addr()});
    EXPECT_EQ(me.s32(W::kOpponent), 9) << "no partner";
}

TEST_F(Exchange, WaitingMarkTakesTheFirstMatch) {
    // Both records qualify, and the search goes up by number, so 1 gets bit 0x10 and 2 keeps its
    // 0x02.
    for (int k : {1, 2}) wrestler(k).set32(W::kOpponent, 0).state(131, 2).set8(kByte6B, 0x2);
    EXPECT_EQ(call(func_801497D0, {me.addr()}), 1u);
    EXPECT_EQ(other.u8(kByte6B), 0x12);
    EXPECT_EQ(partner.u8(kByte6B), 0x02);
    // Near misses of the matching record: another state, an earlier sub-state, and a later one
    // with bit 0x1 set as well.
    for (auto [state, sub, b6b] : {std::tuple{133, 2, 0x2}, {131, 1, 0x2}, {131, 3, 0x3}}) {
        restart();
        other.set32(W::kOpponent, 0).state(int16_t(state), int16_t(sub)).set8(kByte6B, uint8_t(b6b));
        EXPECT_EQ(call(func_801497D0, {me.addr()}), 0u) << state;
    }
}

TEST_F(Exchange, ActiveSideHandlerMovesTheFlagAtItsEnd) {
    me.state(150).body(0.0f, 10.0f);
    frame(func_8014908C);
    EXPECT_EQ(started, (std::vector<Started>{{8181, 2}}));
    EXPECT_EQ(count(0x801509CC), 1);
    // The bound of 3 frames ends the loop even if the flag never moves, and the expectation after
    // it then fails.
    for (int i = 0; i < 3 && !(me.u8(W::kControl) & 0x8); ++i) frame(func_8014908C);
    EXPECT_TRUE(me.u8(W::kControl) & 0x8) << "the flag moved when the motion ended";
    EXPECT_EQ(me.state(), 51);

    // The waiting side: C up with the partner's hand given ends in state 1.
    restart();
    me.state(149);
    // Flag 0x200 on the partner is the given hand; without it the button press below would not be
    // the accepted case.
    partner.set16(W::kFlagsA, 0x200);
    frame(func_80148EA4);
    EXPECT_EQ(started, (std::vector<Started>{{8178, 2}}));
    me.set8(W::kPartnerCopy, 0x01);
    set_input(0, 0, 0x8);
    frame(func_80148EA4);
    EXPECT_EQ(me.state(), 1);
}

} // namespace
