// Joint movement: the mover (wrestler 0, state 136) steering the carried
// partner (wrestler 1, state 137).
#include <cmath>
#include <functional>

#include "match_handler_fixture.hpp"

// Drives the joint movement both as single steering steps and as whole frames of mover and
// partner. Steering calls func_8012D9E0 directly with a button mask and a distance, while the
// longer tests alternate the two state handlers through pair_frame until the carry is released or
// broken. The two sides talk through the records: the partner's handler reports into the mover's
// progress word.
GAME_DECL(8012D470);
GAME_DECL(8012D6F4);
GAME_DECL(8012D9E0);

namespace {

using namespace match_handler_test;

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100, kA = 0x8000, kB = 0x4000;

class Carry : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        for (uint32_t vram : {0x8013E434u, 0x8013E490u, 0x8013EB40u, 0x8013EB78u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        f64(0x80157090, 0.5);
        f64(0x80157098, 100.0);
        // The four direction masks are read in the order left, right, up, down.
        w16(0x801538E0, kLeft), w16(0x801538E2, kRight), w16(0x801538E4, kUp), w16(0x801538E6, kDown);
        carry();
    }
    void carry() {
        reset();
        me.state(136).place(0.0f, 0.0f);
        // Five units from the mover, the same distance that step() passes, so the steering has no
        // gap to correct at the start.
        other.state(137).place(0.0f, 5.0f);
    }
    // The distance is the fourth argument and travels as the raw bits of a float.
    void step(uint16_t held) { call(func_8012D9E0, {me.addr(), other.addr(), held, game_code::float_to_bits(5.0f)}); }
};

TEST_F(Carry, SteeringByPadWithTheTurnAndTheDistanceKept) {
    // Up is +z and right is +x. One direction moves 2; two held together give 1 on each axis that
    // moves, and of an opposite pair the negative direction wins, so up with down ends at z = -1.
    struct Case {
        const char* name;
        std::function<void()> set;
        uint16_t held;
        float x, z;
        int32_t heading;
    } cases[] = {
        {"up", [] {}, kUp, 0, 2, 0},
        {"down", [] {}, kDown, 0, -2, 0},
        {"up and down: -z, halved", [] {}, kUp | kDown, 0, -1, 0},
        {"left and right: -x, halved", [] {}, kLeft | kRight, -1, 0, 0},
        {"up-right halved", [] {}, kUp | kRight, 1, 1, 0},
        {"A turns +34", [] {}, kA, 0, 0, 34},
        {"B turns -34", [] {}, kB, 0, 0, -34},
        {"A and B: B wins", [] {}, kA | kB, 0, 0, -34},
        {"aligned: left only", [&] { me.set16(W::kStateFlags, 0x8); }, kLeft | kUp, -2, 0, 0},
        {"aligned: up alone is nothing", [&] { me.set16(W::kStateFlags, 0x10); }, kUp, 0, 0, 0},
        {"one axis, even quarter: x", [&] { me.set32(W::kFlags50, 0x20).set16(W::kSector, 2); }, kRight, 2, 0, 0},
        {"one axis, odd quarter: z", [&] { me.set32(W::kFlags50, 0x20).set16(W::kSector, 1); }, kDown, 0, -2, 0},
        {"one axis, odd quarter ignores right", [&] { me.set32(W::kFlags50, 0x20).set16(W::kSector, 1); }, kRight, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        carry();
        c.set();
        step(c.held);
        const auto mine = moves_of(me.addr());
        // One move is expected even when the displacement is zero, as in the rows that only turn.
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_FLOAT_EQ(mine[0].x, c.x);
        EXPECT_FLOAT_EQ(mine[0].z, c.z);
        // The partner moved by the mover's displacement.
        const auto theirs = moves_of(other.addr());
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_FLOAT_EQ(theirs[0].x, c.x);
        EXPECT_FLOAT_EQ(theirs[0].z, c.z);
        // Heading and distance are checked only when neither the one-axis bit 0x20 nor an aligned
        // bit (0x08, 0x10) is set.
        const bool turns = !(me.u32(W::kFlags50) & 0x20) && !(me.u16(W::kStateFlags) & 0x18);
        if (turns) {
            EXPECT_EQ(me.facing(), c.heading);
            EXPECT_EQ(other.facing(), c.heading);
            EXPECT_NEAR(std::hypot(me.x() - other.x(), me.z() - other.z()), 5.0f, 1e-4f) << "the distance is kept";
        }
    }
}

TEST_F(Carry, LimitOnXEndsTheOneAxisSet) {
    // Only setup byte 4 with sector 0 can end the one-axis mode, and then x decides: 50 ends it
    // and -150 does not.
    struct Case {
        uint8_t setup;
        int16_t sector;
        float x;
        bool switched;
    } cases[] = {{4, 0, 50.0f, true}, {4, 0, -150.0f, false}, {4, 1, 50.0f, false}, {0, 0, 50.0f, false}};
    for (const Case& c : cases) {
        carry();
        w8(M::kSetupByte, c.setup);
        // Placed after carry(), which puts the mover back at the origin.
        me.set32(W::kFlags50, 0x24).set16(W::kSector, c.sector).set16(W::kFlagsA, 0xFFFF).place(c.x, 0.0f);
        step(0);
        EXPECT_EQ((me.u32(W::kFlags50) & 0x20) == 0, c.switched);
        if (c.switched) {
            EXPECT_EQ(me.u32(W::kFlags50), 0x4u);
            // The switch clears 0x38 and leaves the other bits: 0xFFFF becomes 0xFFC7. Likewise
            // 0x24 in +0x50 loses only 0x20.
            EXPECT_EQ(me.u16(W::kFlagsA), 0xFFC7);
            EXPECT_TRUE(me.u16(W::kStateFlags) & 0x10);
        }
    }
}

TEST_F(Carry, TheCarryFromTheOpeningToTheRelease) {
    other.set16(W::kPress, 0);
    me.set32(W::kFlags50, 0x4);
    int frames = 0;
    while (me.sub_state() < 2 && frames < 10) pair_frame(func_8012D470, func_8012D6F4), ++frames;
    EXPECT_EQ(zarnet_mem::read_f32(rdram, at(0x8015DBD0)), 5.0f) << "the distance stored once";
    EXPECT_EQ(other.sub_state(), 3);
    // Half of 45 is 22.5, cut to 22, which makes 67.
    EXPECT_EQ(other.s16(W::kPress), 45 + 22) << "kind 5 raised by half";
    set_input(0, 0, 0x10); // R ends the carry
    for (int f = 0; f < 3; ++f) pair_frame(func_8012D470, func_8012D6F4);
    // Mover and partner play neighbouring numbers, the partner's one higher in each phase.
    EXPECT_EQ(started, (std::vector<Started>{{7935, 2}, {7937, 0}, {7939, 0}}));
    EXPECT_EQ(started_other, (std::vector<Started>{{7936, 0}, {7938, 0}, {7940, 0}}));
    EXPECT_EQ(me.u16(W::kProgress), 0x5);
}

TEST_F(Carry, HeldSideBreaksFreeWithTheStickAtRest) {
    // Starts at the point the opening leads to, mover in sub-state 2 and partner in 3, so no
    // opening motion is recorded.
    me.state(136, 2);
    other.state(137, 3);
    presses_result = 1;
    // A non-zero input byte holds the break back although the press check already succeeds; the
    // same call with a zero byte sets progress 2.
    w8(input_row(1) + M::Row::kInput, 1);
    call(func_8012D6F4, {build_block(1)});
    EXPECT_EQ(me.u16(W::kProgress), 0);
    EXPECT_EQ(other.s16(W::kPress), 0);
    w8(input_row(1) + M::Row::kInput, 0);
    call(func_8012D6F4, {build_block(1)});
    EXPECT_EQ(me.u16(W::kProgress), 2);
    // The mover acknowledges and both play the release of a break.
    pair_frame(func_8012D470, func_8012D6F4);
    pair_frame(func_8012D470, func_8012D6F4);
    // The break plays 7941 and 7942, not the 7937 and 7938 of the ordinary release.
    EXPECT_EQ(started.front(), (Started{7941, 0}));
    EXPECT_EQ(started_other.front(), (Started{7942, 0}));
}

} // namespace
