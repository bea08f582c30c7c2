// The side walk along the rope, the drift under the pad and the thrown-object
// move of the late handlers.
#include "match_handler_fixture.hpp"

// Steps three movement states frame by frame, with contact, the end of a glide and the walking
// speeds supplied by fakes. Each test puts the wrestler in state 7 and checks whether a frame
// keeps it there or returns it to state 1. Started motions and recorded moves show which branch
// was taken.
GAME_DECL(80150238);
GAME_DECL(801503B4);
GAME_DECL(8015134C);

namespace {

using namespace match_handler_test;

class LateWalks : public HandlerTest {
protected:
    // Index of the wrestler reported as touching, or -1 for none.
    int32_t in_contact = -1;
    bool glide_over = false;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x8013E40C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(in_contact)); });
        fake(0x80146C28, [this](uint8_t*, zarnet_context* c) { c->r2 = glide_over ? 1 : 0; });
        // The motion returned is 0x1000 plus the second argument, so a started 0x1001 reveals that
        // entry 1 was asked for.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(0x1000 + U32(c->r5)); });
        fake(0x80142D40, [this](uint8_t*, zarnet_context* c) {
            // The first speed goes to offset 0 and the second to offset 8, as floats; the word
            // between them is not written.
            w32(U32(c->r5), float_to_bits(3.0f));
            w32(U32(c->r5) + 8, float_to_bits(1.0f));
        });
        fake(0x800F9494);
        fake(0x801505D8, [this](uint8_t*, zarnet_context*) { calls.push_back(0x801505D8); });
    }
};

TEST_F(LateWalks, SideWalkEndsOnPassingTheWrestlerInContactOrAtTheGlidesEnd) {
    struct Case {
        float x;
        int32_t contact;
        bool glide_over;
        int16_t state;
    };
    // The opponent stands at x = 1.
    for (const Case& c : {Case{0.5f, 1, false, 1}, Case{5.0f, 1, false, 7}, Case{-5.0f, 1, false, 7},
                          Case{0.5f, -1, false, 7}, Case{5.0f, -1, true, 1}}) {
        reset();
        // The old zone bits 0x68 must be gone afterwards, since the expected flags are exactly
        // 0x11.
        me.state(7).setf(W::kPosX, c.x).set16(W::kFlagsA, 0x68);
        in_contact = c.contact;
        glide_over = c.glide_over;
        frame(func_80150238);
        EXPECT_EQ(me.state(), c.state) << c.x << " contact " << c.contact;
        if (c.state == 7) {
            EXPECT_EQ(me.u16(W::kFlagsA), 0x11) << "zone 0x10 and bit 0";
            EXPECT_EQ(started, (std::vector<Started>{{0x1000, 2}}));
        }
    }
}

TEST_F(LateWalks, DriftMovesAlongTheRopeUntilPastItsLimit) {
    // The drift limits are 2.0 and -2.0. A first move of 3.0 crosses its limit and ends the state,
    // while -1.0 stays inside and the state goes on.
    f64(0x801586A8, 2.0);
    f64(0x801586B0, -2.0);
    // Bit 2 of +0x60: toward the opponent's side (+x here) at the first speed.
    me.state(7).set16(W::kFlagsC, 0x4);
    frame(func_801503B4);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 3.0f);
    EXPECT_EQ(me.state(), 1) << "past 2.0";
    EXPECT_EQ(me.u16(W::kFlagsB) & 1, 0) << "no re-step";
    // Without it: away at the second speed (the opponent is not behind).
    reset();
    moves.clear();
    me.state(7);
    frame(func_801503B4);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, -1.0f);
    EXPECT_EQ(me.state(), 7);
    EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, 0x40);
}

TEST_F(LateWalks, ThrownObjectMoveLandsByTheSlotItHolds) {
    struct Case {
        uint8_t object;
        uint16_t zone;
        int32_t flight, landing;
    };
    for (const Case& c : {Case{0, 0, 7773, 7774}, Case{0, 0x40, 8251, 8254}, Case{0x1, 0, 7773, 7775},
                          Case{0x3, 0, 7773, 7776}, Case{0x3, 0x40, 8251, 8252}}) {
        reset();
        // The previous row left this true, which would end the new row's glide in its first frame.
        glide_over = false;
        me.state(7).set8(W::kObject, c.object).set16(W::kFlagsA, c.zone).set32(W::kEffectSlot, 2);
        // Effect slot 2 starts with 0x1234 in its first word and 0 in the second. The first is
        // copied to the second only when bit 0 of the object byte is set.
        const uint32_t slot = M::kEffectSlots + 2 * M::kEffectSlotSize;
        w32(slot, 0x1234), w32(slot + 4, 0);
        frame(func_8015134C);
        EXPECT_EQ(count(0x801509CC), 1);
        glide_over = true;
        frame(func_8015134C);
        // Zeroing the frames left twice runs out the motions that follow the glide, so four frames
        // cover three started motions and the return to state 1.
        me.set16(W::kFramesLeft, 0);
        frame(func_8015134C);
        me.set16(W::kFramesLeft, 0);
        frame(func_8015134C);
        EXPECT_EQ(started, (std::vector<Started>{{0x1001, 2}, {c.flight, 2}, {c.landing, 1}})) << int(c.object);
        EXPECT_EQ(w32(slot + 4), (c.object & 1) ? 0x1234u : 0u);
        EXPECT_EQ(me.state(), 1);
    }
}

} // namespace
