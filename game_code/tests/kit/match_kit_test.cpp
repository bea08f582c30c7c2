// The match kit's own promises: the records it builds, the block filled as
// the state step does it, and the input row layout.
#include <cmath>

#include "match_kit.hpp"

namespace {

using namespace match_test;

class MatchKit : public MatchTest {};

TEST_F(MatchKit, BlockResolvesLinksAndCopiesTheInputRow) {
    enter(0, 0.0f, 0.0f);
    enter(1, 30.0f, 40.0f);
    wrestler(0).set32(W::kPartner, 2);
    EXPECT_EQ(input_row(0) + M::Row::kCurrent, 0x8016C080u);
    EXPECT_EQ(input_row(3) + M::Row::kCurrent, 0x8016C080u + 3 * 56);
    set_input(0, 0x8010, 0x8000, -12, 34);
    w8(input_row(0) + M::Row::kInput, 0xF0);
    const uint32_t b = build_block(0);
    EXPECT_EQ(b, 0x8015D970u);
    EXPECT_EQ(w32(b + M::Block::kRecord), 0x8016C450u);
    EXPECT_EQ(w32(b + M::Block::kOpponent), 0x8016C450u + 788);
    EXPECT_EQ(w32(b + M::Block::kPartner), 0x8016C450u + 2 * 788);
    EXPECT_EQ(w32(b + M::Block::kHolder), M::kNoRecord) << "a link of -1";
    EXPECT_EQ(w32(b + M::Block::kRelated), 0x8016C13Cu);
    EXPECT_EQ(w32(b + M::Block::kPartnerIndex), 2u);
    EXPECT_EQ(w32(b + M::Block::kHolderIndex), 0xFFFFFFFFu);
    EXPECT_EQ(w16(b + M::Block::kHeld), 0x8010);
    EXPECT_EQ(w16(b + M::Block::kPressed), 0x8000);
    EXPECT_EQ(int32_t(w32(b + M::Block::kStickX)), -12);
    EXPECT_EQ(int32_t(w32(b + M::Block::kStickY)), 34);
    EXPECT_EQ(int32_t(w32(b + M::Block::kInput)), -16);
    EXPECT_EQ(f32(b + M::Block::kDistance), 50.0f);
    EXPECT_NEAR(int32_t(w32(b + M::Block::kHeading)), std::atan2(30.0, 40.0) * kToAngle, 1.0);
}

// The moves go through the recorder in front of the real routines, as calls
// of translated code do.
TEST_F(MatchKit, MovesShiftTheWholeBody) {
    Wrestler w = enter(2, 1.0f, 2.0f);
    f32(0x80200000, 10.0f), f32(0x80200004, 20.0f), f32(0x80200008, 30.0f);
    f32(w.u32(W::kJointBuffer), 5.0f);
    arg(0, w.addr()), arg(1, 0x80200000);
    run(get_function(int32_t(0x80142BE0)));
    EXPECT_EQ(w.x(), 11.0f);
    EXPECT_EQ(w.y(), 0.0f) << "x and z only";
    EXPECT_EQ(w.f32(W::joint(19) + 8), 32.0f);
    EXPECT_EQ(f32(w.u32(W::kJointBuffer) + 16 * 19), 11.0f);
    EXPECT_EQ(f32(w.u32(W::kJointBuffer)), 5.0f) << "entry 0 stays";
    run(get_function(int32_t(0x80142C74)));
    EXPECT_EQ(w.y(), 20.0f);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].routine, 0x80142C74u);
    EXPECT_EQ(moves[1].y, 20.0f);
}

} // namespace
