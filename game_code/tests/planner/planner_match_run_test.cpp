// Two computer-driven wrestlers planned for 600 frames by the real planner
// through the match flow's wrestler loop and step, with a handler table
// that gives the state-handler families their states and the action
// handler every other state. The wrestler state step is a script that
// moves both wrestlers through a fixed round of states and positions, so
// the planner meets many situations; everything the planner calls is real.
#include <algorithm>
#include <cmath>
#include <set>

#include "game_code/match_flow.hpp"
#include "planner_fixture.hpp"

GAME_DECL(8012A86C);

namespace {

using namespace planner_test;
namespace F = game_code::match::flow;

constexpr int kFrames = 600;

// Wrestler states the script moves through: standing, moving, held,
// down, grappled, carried, waiting and the special states the handlers
// test for.
constexpr int16_t kScript[] = {1, 2, 3, 4, 8, 1, 10, 24, 27, 1, 28, 49, 83, 84, 91, 97, 116, 139, 5, 1, 6, 34};
constexpr int kScriptLength = int(sizeof(kScript) / sizeof(kScript[0]));

struct Hint {
    int first, last;
    uint32_t handler;
};
// The state families the handlers themselves tell apart.
constexpr Hint kHints[] = {
    {4, 5, 0x8010E7A8},     {36, 41, 0x80114E30},   {46, 47, 0x80115E6C},   {59, 60, 0x8011789C},
    {67, 68, 0x80118824},   {73, 74, 0x801196D0},   {83, 86, 0x8011AFBC},   {87, 91, 0x8011B278},
    {92, 95, 0x8011B79C},   {107, 110, 0x8011D4E4}, {118, 122, 0x8011EBA4}, {124, 124, 0x8011F4A0},
};

constexpr int32_t kEntered[] = {4,  36, 38, 46, 59,  60,  67,  68,  73,  74,  83,  84,
                                85, 87, 88, 90, 92,  93,  95,  107, 108, 109, 110, 118,
                                120, 122, 124};

class PlannerMatchRun : public PlannerTest {
protected:
    int frame_no = 0;
    std::vector<uint8_t> start_image;
    std::set<int32_t> states_seen;

    void SetUp() override {
        PlannerTest::SetUp();
        leave(2), leave(3);
        for (int k = 0; k < PD::kStates; ++k) w32(PD::kHandlers + 4 * uint32_t(k), 0x8010DF38);
        for (const Hint& h : kHints) {
            for (int k = h.first; k <= h.last; ++k) w32(PD::kHandlers + 4 * uint32_t(k), h.handler);
        }
        tables();
        for (int i = 0; i < 2; ++i) {
            Wrestler w(rdram, i);
            w.set8(W::kControl, 0x04);
            w32(P::context_of(i) + PC::kLevel, 5);
            w32(P::context_of(i) + PC::kSkill, 600 + 200 * uint32_t(i));
        }
        for (uint32_t vram : {0x80141248u, 0x80150738u, 0x80150B6Cu, 0x80140D18u, 0x80141E40u, 0x800F9320u,
                              0x800F9494u, 0x80143D30u, 0x80143E38u, 0x801413FCu}) {
            fake(vram);
        }
        fake(0x800F3A00, [this](uint8_t*, zarnet_context* c) { script_step(int(U32(c->r4))); });
        start_image.assign(rdram, rdram + kRdramSize);
    }

    // Button tables of D-pad values, angle tables in 4096 units, a button
    // list with its end marker, and a few limits so that distances matter.
    void tables() {
        const uint16_t eight[8] = {0x0800, 0x0900, 0x0100, 0x0500, 0x0400, 0x0600, 0x0200, 0x0A00};
        const uint16_t four[4] = {0x0800, 0x0100, 0x0400, 0x0200};
        for (uint32_t d = 0; d < 8; ++d) {
            w16(0x80153C90 + 2 * d, eight[d]);
            w32(0x80153C70 + 4 * d, 512 * d);
        }
        for (uint32_t table : {0x80153C50u, 0x80153C58u, 0x80153C60u, 0x80153C68u, 0x801533D4u, 0x801533DCu,
                               0x801533ECu}) {
            for (uint32_t u = 0; u < 4; ++u) w16(table + 2 * u, four[u]);
        }
        for (uint32_t u = 0; u < 4; ++u) {
            for (uint32_t table : {0x80153C20u, 0x80153C30u, 0x80153C40u}) w32(table + 4 * u, 1024 * u);
        }
        w32(PD::kButtonList, 300), w16(PD::kButtonList + 4, 0x8000);
        w32(PD::kButtonList + 8, 700), w16(PD::kButtonList + 12, 0x4000);
        w32(PD::kButtonList + 16, 0xFFFFFFFFu);
        const float points[4][2] = {{150, 150}, {150, -150}, {-150, -150}, {-150, 150}};
        for (uint32_t q = 0; q < 4; ++q) f32(PD::kReferencePoints + 8 * q, points[q][0]), f32(PD::kReferencePoints + 8 * q + 4, points[q][1]);
        f64(PD::kSideFar, 230.0), f64(PD::kSideNear, 230.0), f64(PD::kReachMargin, 20.0);
        for (uint32_t k = 0; k < 4; ++k) w16(0x80153360 + 2 * k, 20), w16(0x80153368 + 2 * k, 4);
        for (uint32_t a = 0x801566C8; a < 0x80156C10; a += 8) f64(a, 60.0);
    }

    // The scripted state step: every 9 frames the next state of the round,
    // the sub-state every 3 frames, and both wrestlers circling the centre
    // at different speeds.
    void script_step(int i) {
        Wrestler w(rdram, i);
        const int f = frame_no;
        w.state(kScript[(f / 9 + 7 * i) % kScriptLength], int16_t((f / 3 + i) % 5));
        w.set16(W::kFlagsA, uint16_t((f * (i + 3)) & 0x7F));
        w.set16(W::kFrame, int16_t(f % 13)).set16(W::kFramesLeft, int16_t(12 - f % 13));
        w.set8(0x2D0, 12);
        const double a = (i == 0 ? 0.031 : -0.017) * f + i * 2.0;
        const float r = float(40 + (f * (i + 1)) % 140);
        w.place(r * float(std::sin(a)), r * float(std::cos(a))).pose_at(r * float(std::sin(a)), r * float(std::cos(a)));
        w.facing(int32_t((f * 37 * (i + 1)) % 4096) - 2048);
        w.set16(W::kFlagsB, uint16_t(w.u16(W::kFlagsB) & ~0x1));
    }

    struct Run {
        std::vector<uint8_t> image;
        std::vector<std::array<int32_t, 2>> states;
        int draws;
    };
    // 600 frames from the start image with the pool seeded (skip values
    // dropped first).
    Run run_match(uint32_t seed, int32_t skip) {
        std::copy(start_image.begin(), start_image.end(), rdram);
        seed_pool(seed, skip);
        mark_draws();
        Run out;
        for (frame_no = 0; frame_no < kFrames; ++frame_no) {
            // Every 25 frames one wrestler's context is put into the next
            // state of a handler family, as a routine choosing it would.
            if (frame_no % 25 == 0) {
                const int i = (frame_no / 25) % 2;
                const uint32_t c = P::context_of(i);
                w32(c + PC::kState, uint32_t(kEntered[size_t(frame_no / 25) % std::size(kEntered)]));
                w32(c + PC::kStep, 0), w32(c + PC::kScratch, 0);
                w16(c + PC::kParameter, 2);
            }
            call(func_8012A86C, {1});
            std::array<int32_t, 2> s{};
            for (int i = 0; i < 2; ++i) {
                s[size_t(i)] = state(i);
                states_seen.insert(state(i));
                const uint32_t row = input_row(i);
                const uint16_t buttons = uint16_t(w16(row + M::Row::kHeld) | w16(row + M::Row::kPressed));
                EXPECT_EQ(buttons & ~0xCF3F, 0) << "frame " << frame_no << " wrestler " << i;
                for (uint32_t stick : {M::Row::kStickX, M::Row::kStickY}) {
                    const int16_t v = int16_t(w16(row + stick));
                    EXPECT_TRUE(v == 0 || v == 80 || v == -80) << v << " frame " << frame_no;
                }
            }
            out.states.push_back(s);
            if (HasFailure()) break;
        }
        out.draws = draws_since();
        out.image.assign(rdram, rdram + kRdramSize);
        return out;
    }
};

TEST_F(PlannerMatchRun, TwoPlannerWrestlersSixHundredFrames) {
    const Run first = run_match(0x5EED1234u, 5);
    ASSERT_FALSE(HasFailure());
    for (const auto& s : first.states) {
        for (int32_t v : s) ASSERT_TRUE(v >= 0 && v < PD::kStates) << v;
    }
    // The planner moved through many states, drawing all along.
    EXPECT_GE(states_seen.size(), 15u);
    EXPECT_GT(first.draws, kFrames);
    // The same seed gives the same guest memory, byte for byte.
    const Run again = run_match(0x5EED1234u, 5);
    EXPECT_EQ(again.states, first.states);
    EXPECT_EQ(again.draws, first.draws);
    EXPECT_TRUE(again.image == first.image);
    // One pool value fewer changes what is chosen.
    const Run shifted = run_match(0x5EED1234u, 6);
    EXPECT_NE(shifted.states, first.states);
    EXPECT_FALSE(shifted.image == first.image);
}

} // namespace
