// Paired-motion handlers: an attacker (wrestler 0) and its partner side
// (wrestler 1) stepped one after the other in each frame.
#include "match_handler_fixture.hpp"

// Steps two attacker handlers together with their partner counterparts over faked movement
// routines, and checks which motions each side starts, in what order, and which flags pass between
// them. place_pair brings both records and the block into a known state, pair_frame advances the
// pair, and started and started_other collect each motion with its kind. The length of the
// approach is set by arrive_after, which place_pair leaves alone, so a test sets it or relies on
// the initial 0.
GAME_DECL(80125160);
GAME_DECL(80125404);
GAME_DECL(80126820);
GAME_DECL(80126B30);

namespace {

using namespace match_handler_test;

class PairHandlers : public HandlerTest {
protected:
    std::vector<std::pair<float, float>> path_targets;
    int arrive_after = 0, path_steps = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(7000); });
        // r6 tells two uses of this routine apart: zero hands over a target through r5, x at +0
        // and z at +8, and leaves r2 untouched; otherwise it is a path step that returns 1 on
        // arrival. With arrive_after 1 the first step returns 0 and the second 1.
        fake(0x801437E0, [this](uint8_t*, zarnet_context* c) {
            if (U32(c->r6) == 0) {
                path_targets.push_back({f32(U32(c->r5)), f32(U32(c->r5) + 8)});
                return;
            }
            c->r2 = at(++path_steps > arrive_after ? 1 : 0);
        });
        for (uint32_t vram : {0x8013EC30u, 0x8013EC74u, 0x8013EB40u, 0x8014158Cu, 0x801414A0u}) {
            // vram is captured by value because the fake outlives this pass of the loop.
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        // Relative quarter 0 (the partner faces the block's heading), offsets
        // (1, 2) in front and the approach heading already faced.
        for (uint32_t q = 0; q < 4; ++q) {
            // All four rows get the same values, so the offsets do not depend on which quarter is
            // looked up.
            zarnet_mem::write_f32(rdram, at(0x80153590 + 12 * q), 1.0f);
            zarnet_mem::write_f32(rdram, at(0x80153594 + 12 * q), 2.0f);
            w32(0x80153598 + 12 * q, 0);
            zarnet_mem::write_f32(rdram, at(0x80153740 + 8 * q), 1.0f);
            zarnet_mem::write_f32(rdram, at(0x80153744 + 8 * q), 2.0f);
            w32(0x80153C10 + 4 * q, 0);
        }
    }
    void place_pair(bool partner_side) {
        reset();
        path_targets.clear();
        path_steps = 0;
        other.place(10.0f, 0.0f);
        me.place(10.0f, -5.0f);
        // The partner faces away from the attacker: relative quarter 0, or 2
        // with its side bit.
        build_block(0);
        // The heading is read back out of the block, so build_block has to run first.
        other.facing(int32_t(w32(M::kBlock + M::Block::kHeading)));
        if (partner_side) other.set16(W::kFlagsC, 1);
    }
};

TEST_F(PairHandlers, FirstPairSignalsItsOwnFlagAndThePartnerHandsOverTwoFramesEarly) {
    place_pair(false);
    arrive_after = 1;
    pair_frame(func_80125160, func_80125404);
    pair_frame(func_80125160, func_80125404);
    // The placement and the first approach step came in one frame.
    EXPECT_EQ(path_targets.size(), 1u);
    EXPECT_EQ(path_steps, 1);
    // The limit turns a pair that never hands over into a failed assertion instead of an endless
    // loop.
    int frames = 0;
    while (other.state() != 52 && frames < 30) pair_frame(func_80125160, func_80125404), ++frames;
    ASSERT_EQ(other.state(), 52);
    EXPECT_EQ(other.sub_state(), 1);
    // With q = 0 the last motion is 7757 + 0 + 8 = 7765 for the attacker and 7766 for the partner.
    const int32_t q = me.s16(W::kSavedSector);
    EXPECT_EQ(q, 0);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0], (Started{7000, 3}));
    EXPECT_EQ(started[1], (Started{7567, 2}));
    EXPECT_EQ(started[2], (Started{7757 + 2 * q + 8, 0}));
    EXPECT_EQ(started_other, (std::vector<Started>{{7757 + 2 * q + 8 + 1, 6}}));
    EXPECT_EQ(me.u16(W::kProgress), 1);
    EXPECT_EQ(path_targets.size(), 1u);
    EXPECT_EQ(me.u16(W::kFlagsA) & 1, 1);
    EXPECT_TRUE(me.u16(W::kFlagsC) & 0x100);
    EXPECT_EQ(other.u16(W::kFlagsA) & 0x201, 0x201);
    // The partner side left with three frames of its motion less two.
    EXPECT_EQ(count(0x8014133C), 1);
}

TEST_F(PairHandlers, SecondPairSignalSequencesEndInTheStruggle) {
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "partner's side bit set" : "side bit clear: straight to sub-state 5");
        place_pair(side);
        arrive_after = 0;
        int frames = 0;
        while (me.state() != 71 && frames < 40) pair_frame(func_80126820, func_80126B30), ++frames;
        EXPECT_EQ(me.state(), 71);
        EXPECT_EQ(other.state(), 72);
        EXPECT_EQ(me.s32(W::kPartner) == 1 || me.s32(W::kOpponent) == 1, true);
        EXPECT_EQ(other.u16(W::kProgress), 0) << "the state change clears the signals";
        // With the side bit q is 2, which gives 7757 + 4 = 7761 and then 7655 + 20 = 7675, each
        // plus 1 for the partner. Without it the 7757 group is passed over and 7655 and 7656 start
        // directly.
        const int32_t q = me.s16(W::kSavedSector);
        EXPECT_EQ(q, side ? 2 : 0);
        if (side) {
            EXPECT_EQ(started, (std::vector<Started>{{7000, 3}, {7567, 2}, {7757 + 2 * q, 0}, {7655 + 10 * q, 0}}));
            EXPECT_EQ(started_other, (std::vector<Started>{{7757 + 2 * q + 1, 6}, {7655 + 10 * q + 1, 1}}));
        } else {
            EXPECT_EQ(started, (std::vector<Started>{{7000, 3}, {7567, 2}, {7655, 0}}));
            EXPECT_EQ(started_other, (std::vector<Started>{{7656, 6}}));
        }
        EXPECT_EQ(count(0x801414A0), side ? 1 : 0) << "the turn only after the first follow";
    }
}

TEST_F(PairHandlers, SecondPairWithBitThreeSkipsTheApproachMotionAndTheWait) {
    place_pair(true);
    // Has to follow place_pair, which begins with a reset.
    me.set16(W::kFlagsC, 0x8);
    for (int f = 0; f < 30 && me.sub_state() < 4; ++f) pair_frame(func_80126820, func_80126B30);
    EXPECT_EQ(started, (std::vector<Started>{{7572, 3}, {7757 + 2 * 2, 0}}));
    EXPECT_FALSE(me.u16(W::kFlagsC) & 0x100);
}

TEST_F(PairHandlers, UnlistedSubStatesDoNothing) {
    const std::pair<TranslatedFunc*, int> handlers[] = {{func_80125160, 5}, {func_80125404, 3}, {func_80126820, 7}, {func_80126B30, 5}};
    for (auto [handler, sub] : handlers) {
        reset();
        me.state(0, int16_t(sub));
        const auto before = snapshot(M::kRecords, 2 * M::kRecordSize);
        call(handler, {build_block(0)});
        const auto after = snapshot(M::kRecords, 2 * M::kRecordSize);
        EXPECT_TRUE(started.empty() && calls.empty());
        // The partner sides mark +0x5C in every frame; nothing else changes.
        size_t differing = 0;
        for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
        // Two bytes are room for one halfword, the size of +0x5C, and the same bound is used for
        // all four handlers.
        EXPECT_LE(differing, 2u) << sub;
    }
}

} // namespace
