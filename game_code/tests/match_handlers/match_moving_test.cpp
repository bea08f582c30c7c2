// A wrestler moving under the direction pad (wrestler 0; wrestler 1 its
// opponent): the direction choice, the edge test, contacts, the step and its
// reactions, the edge line, the C-button checks, the button actions, the
// request bits, and the movement handler over a scripted pad.
#include <cmath>
#include <map>

#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// These routines are run with arguments in simulated registers and a mover's record in simulated
// memory, while scripted fakes answer the probes they ask. Each test then reads the result
// register, the mover's state and flags, and the recorded moves and motions. A change to a routine
// therefore shows up here as a changed number, so the tables below double as a list of the
// outcomes to keep.
GAME_DECL(80121CE0);
GAME_DECL(80122C50);
GAME_DECL(80123004);
GAME_DECL(80123174);
GAME_DECL(80123744);
GAME_DECL(801238A8);
GAME_DECL(8012396C);
GAME_DECL(801242A4);
GAME_DECL(80124AA8);
GAME_DECL(80124F14);
GAME_DECL(80124F54);
GAME_DECL(8013E35C);
GAME_DECL(8013FB14);
// These four are entry points that begin on a stack frame the parent has already opened. They
// cannot go through call with plain arguments: the tests lay out the frame and the live registers
// by hand, then use run.
GAME_DECL_IN(801230A4, ovl_d);
GAME_DECL_IN(801239D8, ovl_d);
GAME_DECL_IN(80123A60, ovl_d);
GAME_DECL_IN(80124A3C, ovl_d);

namespace {

using namespace match_handler_test;
namespace frames = game_code::ovl_d_frames;

// Each table below holds one entry per quarter. Quarters lie 1024 apart, so a full turn is 4096
// and a half turn 2048.
constexpr uint32_t kRunHeadings = 0x80153C10;
constexpr uint32_t kDiagonalHeadings = 0x80153C30;
constexpr uint32_t kDirectionWord = 0x8015DA80;
constexpr uint32_t kBoundaryMasks = 0x80153560;
constexpr uint32_t kReferencePoints = 0x80153570;
constexpr uint32_t kDirectionMasks = 0x80153C90;

// The pad bits combine by OR, so the 0x0900 used in the case tables is up with right, and up with
// left is 0x0A00.
constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004;

// The fields are the answers that the fakes give. The fakes capture this fixture and read a field
// when they are called, so a test may change an answer between calls without installing the fake
// again. Any field added here also needs its default in place(), or one case's answer leaks into
// the next.
class Moving : public HandlerTest {
protected:
    // The key is the third argument of the probe, and a key that is absent answers -1. With {{2,
    // 3}} a probe with argument 2 finds point 3, while one with argument 0 finds none.
    std::map<int32_t, int32_t> fixed_points; // reach argument -> the fixed point found
    int32_t touching = -1;                   // the probe's wrestler in the way
    uint32_t side_mask = 0;                  // the probe's side flags
    // In the cases at 0x10 this decides which way the quarter is counted: 2 counts up, 1 counts
    // down and 0 refuses the move. The count wraps, so quarter 3 goes up to 0 and quarter 0 goes
    // down to 3.
    int32_t press_side = 2;                  // 80142EE0
    int32_t frontal_code = 0;                // the facing code of a contact
    int32_t engine_reaction = 0, turn_allowed = 1, partner_found = 0, code_move = 0, at_ramp = 0, at_post = 0;
    int32_t contact_heading = 0;
    bool in_reach = false, match_flag = false, scripted_contacts = true, ended_by_stop = false;
    int reference_tries = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        // The three tables hold different numbers for the same quarter, so an expected heading
        // also shows which table was read. For quarter 3 they give 3072, 3082 and 3584. The cases
        // call place() after this and still depend on these entries, so reset() must leave them
        // alone.
        for (uint32_t q = 0; q < 4; ++q) {
            w32(kRunHeadings + 4 * q, 1024 * q);
            w32(kQuarterHeadings + 4 * q, 1024 * q + 10);
            w32(kDiagonalHeadings + 4 * q, 512 + 1024 * q);
        }
        w32(kBoundaryMasks, 0x10000), w32(kBoundaryMasks + 4, 0x20000);
        w32(kBoundaryMasks + 8, 0), w32(kBoundaryMasks + 12, 1024);
        // The four points are pairs of floats, 8 bytes apart, on the x axis at 100, 200, 300 and
        // 400. ReferencePointsAreTriedInOrder relies on that spacing to tell from the mover's x
        // which point is met first.
        for (uint32_t k = 0; k < 4; ++k) f32(kReferencePoints + 8 * k, 100.0f * float(k + 1)), f32(kReferencePoints + 8 * k + 4, 0.0f);
        // The eight halfwords run 0x100, 0x200, 0x400, 0x800 and then repeat.
        for (uint32_t e = 0; e < 8; ++e) w16(kDirectionMasks + 2 * e, uint16_t(0x100 << (e % 4)));
        fake(0x8013E200, [this](uint8_t*, zarnet_context* c) {
            const auto it = fixed_points.find(int32_t(U32(c->r6)));
            c->r2 = at(uint32_t(it == fixed_points.end() ? -1 : it->second));
        });
        fake(0x8013E35C, [this](uint8_t* rd, zarnet_context* c) {
            if (scripted_contacts) c->r2 = at(uint32_t(touching));
            else func_8013E35C(rd, c);
        });
        fake(0x8013EA60, [this](uint8_t*, zarnet_context* c) { c->r2 = at(side_mask); });
        fake(0x80142EE0, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(press_side)); });
        // Adding the second argument to 100 makes the answer name the quarter that was asked
        // about: an expected direction of 101 means that the heading came from here, for quarter
        // 1.
        fake(0x80142F20, [](uint8_t*, zarnet_context* c) { c->r2 = at(100 + U32(c->r5)); });
        // The point is written only when the caller passes an address for it, since the third
        // argument may be 0. The tests that measure a distance to the exit point count on (40,
        // -60) in x and z.
        fake(0x80143B00, [this](uint8_t*, zarnet_context* c) {
            if (U32(c->r6) != 0) f32(U32(c->r6), 40.0f), f32(U32(c->r6) + 4, 0.0f), f32(U32(c->r6) + 8, -60.0f);
            c->r2 = at(uint32_t(boundary_quarter));
        });
        fake(0x8013FCBC, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(frontal_code)); });
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = match_flag ? 1 : 0; });
        fake(0x80150F8C, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80150F8C); c->r2 = at(uint32_t(engine_reaction)); });
        fake(0x8014F914, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(turn_allowed)); });
        fake(0x8014A9FC, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(partner_found)); });
        fake(0x80133834, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(code_move)); });
        fake(0x80133A34, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(at_ramp)); });
        fake(0x80133A6C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(at_post)); });
        // The heading is written through the fourth argument even when the answer is out of reach,
        // so a caller that used it without looking at the result would still see the scripted
        // value.
        fake(0x800F937C, [this](uint8_t*, zarnet_context* c) {
            w32(U32(c->r7), uint32_t(contact_heading));
            c->r2 = in_reach ? 1 : 0;
        });
        // The call is counted and then handed on, so the distance decision remains that of
        // func_8013FB14. Only calls whose third argument holds the bits of 55.0f are counted,
        // which keeps other uses of the same routine out of reference_tries.
        fake(0x8013FB14, [this](uint8_t* rd, zarnet_context* c) {
            if (U32(c->r6) == game_code::float_to_bits(55.0f)) ++reference_tries;
            func_8013FB14(rd, c);
        });
        // The motion number carries the index that was asked for: a started motion of 6904 means
        // index 4, and 6907 means index 7.
        fake(0x8014173C, [](uint8_t*, zarnet_context* c) { c->r2 = at(6900 + U32(c->r5)); });
        fake(0x801486E0, [this](uint8_t*, zarnet_context* c) { c->r2 = ended_by_stop ? 1 : 0; });
        fake(0x80148884);
        fake(0x8013E40C, [this](uint8_t*, zarnet_context*) { calls.push_back(0x8013E40C); });
        fake(0x80126050, [this](uint8_t*, zarnet_context* c) { calls.push_back(0x80126050); c->r2 = at(uint32_t(chance_result)); });
        place();
    }
    // Table-driven tests call this at the top of a case, because the handlers change state, flags
    // and locks that would otherwise reach the next row. It also puts the answers back to their
    // defaults, so a case must set its own answers, setup byte and rule word after this call, not
    // before.
    void place() {
        reset();
        other = enter(1, 0.0f, 200.0f);
        fixed_points.clear();
        touching = -1, side_mask = 0, press_side = 2, frontal_code = 0;
        engine_reaction = 0, turn_allowed = 1, partner_found = 0, code_move = 0, at_ramp = 0, at_post = 0;
        contact_heading = 0, in_reach = false, match_flag = false, scripted_contacts = true, ended_by_stop = false;
        reference_tries = 0;
        w8(M::kSetupByte, 0);
        w32(M::kRuleWord, 0);
        w32(M::kOptionWord, 0);
        // The marker lets a test tell "no direction written" from a written direction of 0, which
        // is a valid heading.
        w32(kDirectionWord, 0x7777);
    }
    uint32_t block(uint16_t held = 0, uint16_t pressed = 0) {
        set_input(0, held, pressed);
        return build_block(0);
    }
};

// ---- direction choice ----------------------------------------------------------------

TEST_F(Moving, DirectionByLocationAndPad) {
    // The result v0 says whether the mover may go, and is separate from the direction: the last
    // row returns 1 although the direction word keeps its marker 0x7777. In the two rows that
    // return 0 the word is also untouched.
    struct Case {
        const char* name;
        uint16_t location, pad;
        int16_t sector;
        std::map<int32_t, int32_t> points;
        int32_t side;
        uint32_t v0;
        // The expected values show how the bits build up: 0x1 comes with a pad press that is acted
        // on, 0x8 with a fixed point as the goal, and 0x4 in the rows without a press. A diagonal
        // toward another fixed point thus gives 0x9, and no press with a point ahead gives 0xC.
        uint16_t flags;
        int16_t quarter;
        int32_t direction;
        bool counted_down;
    } cases[] = {
        {"diagonal at 0x8 toward the quarter it is in", 0x8, 0x0900, 0, {{2, 0}}, 2, 0, 0, 0, 0x7777, false},
        {"diagonal at 0x8 toward another quarter", 0x8, 0x0900, 0, {{2, 3}}, 2, 1, 0x9, 0, 100, false},
        {"straight at 0x8", 0x8, kUp, 0, {}, 2, 1, 0x3, 0, 0, false},
        {"diagonal at 0x20", 0x20, kUp | kLeft, 0, {}, 2, 1, 0x13, -1, 3584, false},
        {"straight at 0x20", 0x20, kDown, 0, {}, 2, 1, 0x3, 2, 2048, false},
        {"at 0x10 a press that turns nowhere", 0x10, kRight, 0, {}, 0, 0, 0x3, -1, 0x7777, false},
        {"at 0x10 counted down", 0x10, kRight, 0, {}, 1, 1, 0x3, 3, 3072, true},
        {"at 0x10 counted up", 0x10, kRight, 3, {}, 2, 1, 0x3, 0, 0, false},
        {"no press at 0x8, a fixed point ahead", 0x8, 0, 0, {{0, 1}}, 2, 1, 0xC, 1, 101, false},
        {"no press at 0x8, none ahead: the exit point's sector", 0x8, 0, 0, {}, 2, 1, 0x6, 2, 777, false},
        {"no press at 0x10", 0x10, 0, 1, {}, 2, 1, 0x6, 2, 2048, false},
        {"no press at 0x40", 0x40, 0, 0, {}, 2, 1, 0x4, -1, 777, false},
        {"no press, nowhere", 0, 0, 0, {}, 2, 1, 0x4, -1, 0x7777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        // The saved sector starts at -1 and the flags at all ones, so the expected values prove
        // that the routine rewrites both. A quarter of -1 in the table means that no quarter was
        // chosen, as for a diagonal at 0x20.
        me.set16(W::kFlagsA, c.location).set16(W::kSector, uint16_t(c.sector)).set16(W::kSavedSector, 0xFFFF);
        me.set16(W::kFlags5A, 0xFFFF).set8(W::kResult, 0xFF);
        fixed_points = c.points;
        press_side = c.side;
        const uint32_t b = block(c.pad);
        // The block's heading gets a number that no table holds. A direction of 777 therefore
        // means that the heading was taken over from the block, as in the rows without a press at
        // 0x40 or with no fixed point ahead at 0x8.
        w32(b + M::Block::kHeading, 777);
        EXPECT_EQ(call(func_80122C50, {b, kDirectionWord}), c.v0);
        EXPECT_EQ(me.u16(W::kFlags5A), c.flags);
        EXPECT_EQ(me.s16(W::kSavedSector), c.quarter);
        EXPECT_EQ(w32(kDirectionWord), uint32_t(c.direction));
        EXPECT_EQ((me.u16(W::kFlagsC) & 0x4) != 0, c.counted_down);
        // Starting from 0xFF, only bit 0x2 is cleared, and this holds for refused moves too.
        EXPECT_EQ(me.u8(W::kResult), 0xFD);
    }
}

TEST_F(Moving, MoveAllowedByTheProbes) {
    // Which half of the side mask matters depends on the location. At 0x10 the low flag 0x1
    // refuses, while at 0x8 it does not. At 0x20 the high half decides: 0 passes, 0x20000 passes
    // because 2 shares a bit with 0xA, and 0x40000 is refused because 4 shares none.
    struct Case {
        const char* name;
        uint16_t location, pad;
        int32_t in_the_way;
        uint32_t mask;
        uint32_t v0;
    } cases[] = {
        {"someone in the way", 0x20, kUp, 1, 0, 0},
        {"free", 0x20, kUp, -1, 0, 1},
        {"from the fixed point", 0x8, 0x0900, -1, 0xFFFF0000, 1},
        {"at 0x10 with a side flag", 0x10, kRight, -1, 0x1, 0},
        {"outside 0x60 with a side flag", 0x8, kUp, -1, 0x1, 1},
        {"at 0x20, high half 0", 0x20, kUp, -1, 0x1, 1},
        {"at 0x20, high half with 0x2", 0x20, kUp, -1, 0x20000, 1},
        {"at 0x20, high half without 0xA", 0x20, kUp, -1, 0x40000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        me.set16(W::kFlagsA, c.location);
        // Point 3 lies in another quarter than the mover, so the diagonal case is not turned down
        // for leading back to its own quarter, and what remains to decide is the probes' answer.
        fixed_points = {{2, 3}};
        touching = c.in_the_way, side_mask = c.mask;
        EXPECT_EQ(call(func_80122C50, {block(c.pad), kDirectionWord}), c.v0);
        // The step is written whatever the answer.
        EXPECT_NEAR(std::hypot(me.f32(W::kStepX), me.f32(W::kStepZ)), 2.0f, 1e-5f);
    }
}

TEST_F(Moving, EdgeTestWindowsAreStrict) {
    // The limits are doubles in simulated memory that the edge test reads, so they must be set
    // before the first call.
    f64(0x80156D00, 100.0), f64(0x80156D08, 100.0), f64(0x80156D10, -100.0), f64(0x80156D18, -50.0);
    // Both the position and the heading must fit. The quarter headings are 1024 per quarter plus
    // 10, so quarter 2 faces 2058: 966 away from it still passes and 967 does not. A position of
    // 101 passes and 100 does not. At 0x40 a z of -51 passes for quarter 2, but not for quarter 1.
    struct Case {
        uint16_t location;
        int16_t quarter;
        float x, z;
        int32_t heading;
        uint32_t v0;
    } cases[] = {
        {0x8, 0, 0, 101, 10, 1},    {0x8, 0, 0, 100, 10, 0},    {0x8, 1, 101, 0, 1034, 1},
        {0x8, 2, 0, -101, 2058, 1}, {0x8, 3, -101, 0, 3082, 1}, {0x8, 3, -100, 0, 3082, 0},
        {0x8, 2, 0, -101, 2058 + 966, 1}, {0x8, 2, 0, -101, 2058 + 967, 0},
        {0x40, 2, 0, -51, 2058, 1}, {0x40, 2, 0, -50, 2058, 0}, {0x40, 1, 0, -51, 2058, 0}, {0, 0, 0, 101, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.location << " q" << c.quarter << " " << c.x << "," << c.z << " h" << c.heading);
        me.set16(W::kFlagsA, c.location).set16(W::kSavedSector, uint16_t(c.quarter)).place(c.x, c.z).facing(c.heading);
        EXPECT_EQ(call(func_80123004, {me.addr()}), c.v0);
    }
    // The quarter-3 entry on the parent's frame: a0 stands for an earlier test.
    for (uint32_t a0 : {0u, 1u}) {
        // At x = -50 the mover is not past the quarter 3 limit of -100, so this entry's own test
        // fails and the value that came in through a0 must come out unchanged, both as 0 and as 1.
        me.set16(W::kFlagsA, 0x8).set16(W::kSavedSector, 3).place(-50, 0).facing(3082);
        // The stack grows downward, so the frame's base lies kSize below the caller's stack
        // pointer. The saved s0 and return address get marker values, and finding them in the
        // registers afterwards, with the stack pointer back at its old value, proves that the
        // entry closes the parent's frame correctly.
        const uint32_t sp_before = U32(ctx.r29), base = sp_before - frames::edge::kSize;
        w32(base + frames::edge::kS0, 0x1234), w32(base + frames::edge::kRa, 0x80005555);
        // The entry expects the mover's address in s0, which is r16, and not in an argument
        // register. Only the earlier result is passed in a0.
        ctx.r29 = at(base), ctx.r16 = at(me.addr());
        arg(0, a0);
        run(func_801230A4_ovl_d);
        EXPECT_EQ(v0(), a0);
        EXPECT_EQ(U32(ctx.r29), sp_before);
        EXPECT_EQ(U32(ctx.r16), 0x1234u);
        EXPECT_EQ(U32(ctx.r31), 0x80005555u);
    }
}

// ---- contacts ------------------------------------------------------------------------------

TEST_F(Moving, ContactOutcomes) {
    // A result of 1 means that the contact changed the mover's state, and 0 that it was given up
    // with the mover still in state 30. State 48 comes with the lock words in the rope and 0x10
    // rows; running into state 24 puts only the other wrestler in 48, with lock 4.
    struct Case {
        const char* name;
        uint16_t mover_location, other_location, mover_moving;
        int16_t other_state;
        uint8_t setup;
        uint16_t buttons;
        int32_t mode;
        uint32_t v0;
        int16_t state, other_state_after;
        uint32_t lock, other_lock;
        // The code 0xA is 2 with bit 0x8 added, and goes with the rows where the other wrestler is
        // pushed. It matters for one in state 80: with code 2 the mover goes to state 5, with 0xA
        // to state 3.
        int32_t facing_code;
    } cases[] = {
        {"other locked on the ropes, mover at 0x10", 0x10, 0x800, 0, 0, 0, 0, 1, 1, 48, 48, 0x80400, 0x80400, 2},
        {"other locked on the ropes, mover elsewhere", 0x20, 0x800, 0, 0, 0, 0, 1, 1, 5, 5, 0, 0, 2},
        {"rope lock passes over in the special layout", 0x10, 0x800, 0, 0, 4, 0, 0, 0, 30, 0, 0, 0, 0xA},
        {"other down in state 80", 0x20, 0, 0, 80, 0, 0, 1, 1, 5, 80, 0, 0, 2},
        {"other pushed in this contact is not downed", 0x20, 0, 0, 80, 0, 0, 1, 1, 3, 80, 0, 0, 0xA},
        {"running into state 24", 0x20, 0, 0x20, 24, 0, 0, 1, 1, 5, 48, 0, 4, 2},
        {"mover outside 0x10", 0x20, 0, 0, 0, 0, 0, 1, 1, 3, 0, 0, 0, 2},
        {"both at 0x10: locked together", 0x10, 0x10, 0, 0, 0, 0, 1, 1, 48, 48, 0x80200, 0x80400, 2},
        {"at 0x10 against a guarded wrestler, mode 0", 0x10, 0x1, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0xA},
        {"at 0x10 against a guarded wrestler, mode 1", 0x10, 0x1, 0, 0, 0, 0, 1, 1, 3, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        me.state(30).set16(W::kFlagsA, c.mover_location).set16(W::kFlags5A, c.mover_moving);
        // The step starts away from zero, so that the check for a cleared step below can tell
        // clearing from a step that was never set.
        me.setf(W::kStepX, 1.0f).setf(W::kStepZ, 1.0f);
        other.state(c.other_state).set16(W::kFlagsA, c.other_location);
        w8(M::kSetupByte, c.setup);
        touching = 1, frontal_code = c.facing_code;
        EXPECT_EQ(call(func_80124AA8, {me.addr(), uint32_t(c.mode), c.buttons}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(other.state(), c.other_state_after);
        EXPECT_EQ(me.u32(W::kFlags4C), c.lock);
        EXPECT_EQ(other.u32(W::kFlags4C), c.other_lock);
        if (c.state == 3) EXPECT_EQ(me.sub_state(), 3);
        if (c.other_state_after == 80 && c.state == 5) EXPECT_EQ(other.sub_state(), 2);
        if (c.state == 30 && c.v0 == 0) {
            // Given up: the step cleared and the mover told, the push bits kept.
            EXPECT_EQ(me.f32(W::kStepX), 0.0f);
            EXPECT_TRUE(me.u8(W::kResult) & 0x2);
            EXPECT_TRUE(me.u16(W::kFlagsC) & 0x2);
            EXPECT_TRUE(other.u16(W::kFlagsC) & 0x2);
        }
    }
    // After place() nobody is in the way. That is the condition under which the remembered
    // wrestler is dropped, which in turn lets a later head-on contact with the same wrestler count
    // again.
    place();
    me.set32(W::kActsOn, 1);
    EXPECT_EQ(call(func_80124AA8, {me.addr(), 1, 0}), 0u);
    EXPECT_EQ(me.s32(W::kActsOn), -1) << "no contact forgets the head-on wrestler";
}

TEST_F(Moving, HeadOnContactIsTakenOnceAndOnlyAhead) {
    me.state(30).set16(W::kFlagsA, 0x8).facing(0);
    other.state(0).set16(W::kFlagsA, 0x208);
    touching = 1;
    EXPECT_EQ(call(func_80124AA8, {me.addr(), 1, kCDown}), 1u);
    EXPECT_EQ(me.state(), 161);
    EXPECT_EQ(me.s32(W::kActsOn), 1);
    // Only the state is put back. The remembered wrestler stays at 1 from the first contact, and
    // that is what turns the second call down. Calling place() here would lose what is being
    // tested.
    me.state(30);
    EXPECT_EQ(call(func_80124AA8, {me.addr(), 1, kCDown}), 0u) << "the same wrestler again";
    EXPECT_EQ(me.state(), 30);
    // Facing away (more than 681 off the heading to the other): no frontal contact.
    place();
    me.state(30).set16(W::kFlagsA, 0x8).facing(682);
    other.state(0).set16(W::kFlagsA, 0x208);
    touching = 1;
    EXPECT_EQ(call(func_80124AA8, {me.addr(), 1, kCDown}), 1u);
    EXPECT_EQ(me.state(), 3) << "the plain contact outside 0x10";
}

// ---- the step and its reactions ---------------------------------------------------------

TEST_F(Moving, StepReactions) {
    f64(0x80156E80, -1000.0);
    // The same contact can lead to different states depending on location and moving flags:
    // 0x8000000 at 0x40 starts state 56, while 0x10000 at 0x8 gives state 4 when driven by the pad
    // and state 3 in the boundary loop. With mode 0 the near-side contact that gives state 4 is
    // ignored, yet the step is still taken.
    struct Case {
        const char* name;
        uint32_t mode;
        // In the last four rows bit 0x8 marks a goal at a fixed point. Finding the saved point, 2,
        // ends the move in state 3. Finding point 1 instead changes nothing unless 0x80 is also
        // set: 0x888 then starts state 25 and 0xA8 state 24, both storing 1 as the new quarter.
        uint16_t moving, location;
        int16_t quarter;
        int32_t heading;
        uint32_t mask;
        std::map<int32_t, int32_t> points;
        int32_t engine;
        uint32_t v0;
        int16_t state, sub, quarter_after;
    } cases[] = {
        {"nothing met", 1, 0x22, 0x20, 0, 0, 0, {}, 0, 0, 30, 0, 0},
        {"at 0x40, the near side", 1, 0x22, 0x40, 0, 0, 0x1, {}, 0, 1, 4, 0, 2},
        {"mode 0 skips the reactions", 0, 0x22, 0x40, 0, 0, 0x1, {}, 0, 0, 30, 0, 0},
        {"at 0x40, climbing", 1, 0x22, 0x40, 0, 0, 0x8000000, {}, 0, 1, 56, 0, 0},
        {"at 0x40, turned to the side", 1, 0x22, 0x40, 0, 1024, 0x1000000, {}, 0, 1, 177, 0, 1},
        {"at 0x40, facing straight", 1, 0x22, 0x40, 0, 40, 0x1000000, {}, 0, 0, 30, 0, 0},
        {"at 0x20 without a point near", 1, 0x22, 0x20, 0, 0, 0x0100, {}, 0, 1, 21, 0, 1},
        {"at 0x20, a corner press", 1, 0x22, 0x20, 0, 0, 0x28000000, {}, 0, 1, 3, 3, 0},
        {"at 0x20, a side press along the masks", 1, 0x22, 0x20, 0, 0, 0x01000000, {}, 0, 1, 22, 0, 1},
        {"pad-driven at 0x8 against the boundary", 1, 0x02, 0x8, 0, 0, 0x10000, {}, 0, 1, 4, 0, 0},
        {"boundary loop, the engine takes over", 1, 0x04, 0x8, 0, 1024, 0x10000, {}, 1, 1, 30, 0, 0},
        {"boundary loop, back to state 3", 1, 0x04, 0x8, 0, 1024, 0x10000, {}, 0, 1, 3, 3, 0},
        {"boundary loop, heading along the boundary", 1, 0x04, 0x8, 0, 10, 0x10000, {}, 0, 0, 30, 0, 0},
        {"toward a fixed point, arrived", 1, 0x08, 0x8, 2, 0, 0, {{0, 2}}, 0, 1, 3, 3, 2},
        {"toward a fixed point, another one", 1, 0x08, 0x8, 2, 0, 0, {{0, 1}}, 0, 0, 30, 0, 2},
        {"toward a fixed point by a run", 1, 0x88 | 0x800, 0x8, 2, 0, 0, {{0, 1}}, 0, 1, 25, 0, 1},
        {"toward a fixed point, turning", 1, 0xA8, 0x8, 2, 0, 0, {{0, 1}}, 0, 1, 24, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        me.state(30).set16(W::kFlags5A, c.moving).set16(W::kFlagsA, c.location).set16(W::kSavedSector, uint16_t(c.quarter));
        me.facing(c.heading).setf(W::kStepX, 3.0f).body(0.0f, 0.0f);
        contact_result = int32_t(c.mask), fixed_points = c.points, engine_reaction = c.engine;
        // Emptying the list makes its first entry the step of the call under test, and not
        // something recorded while the case was set up.
        moves.clear();
        EXPECT_EQ(call(func_801242A4, {block(), c.mode}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ(me.s16(W::kSavedSector), c.quarter_after);
        ASSERT_FALSE(moves_of(me.addr()).empty()) << "the step comes first";
        EXPECT_EQ(moves_of(me.addr()).front().x, 3.0f);
    }
}

TEST_F(Moving, ReferencePointsAreTriedInOrder) {
    // The points are tried until one is near enough. At x = 230 the first point is 130 away and
    // fails, the second is 30 away and hits, so there are two tries. At 1000 the nearest point is
    // 600 away, so all four are tried and the mover ends in state 21 instead of 23.
    for (float x : {100.0f, 230.0f, 300.0f, 1000.0f}) {
        SCOPED_TRACE(x);
        place();
        me.state(30).set16(W::kFlags5A, 0x22).set16(W::kFlagsA, 0x20).body(x, 0.0f);
        contact_result = 0x0800;
        EXPECT_EQ(call(func_801242A4, {block(), 1}), 1u);
        const int first = x == 1000.0f ? 4 : int(std::lround(x / 100.0f));
        EXPECT_EQ(reference_tries, first);
        EXPECT_EQ(me.state(), x == 1000.0f ? 21 : 23);
    }
    // The state-23 entry on the parent's frame.
    place();
    me.state(30);
    const uint32_t sp_before = U32(ctx.r29), base = sp_before - frames::step::kSize;
    w32(base + frames::step::kS0, 0x11), w32(base + frames::step::kRa, 0x80002222);
    ctx.r29 = at(base);
    arg(0, me.addr());
    run(func_80124A3C_ovl_d);
    EXPECT_EQ(v0(), 1u);
    EXPECT_EQ(me.state(), 23);
    EXPECT_EQ(U32(ctx.r29), sp_before);
    EXPECT_EQ(U32(ctx.r16), 0x11u);
    EXPECT_EQ(U32(ctx.r31), 0x80002222u);
}

TEST_F(Moving, FixedPointAheadAndThePartnerTest) {
    // These calls pass mode 0, so the starts checked here do not depend on the reactions that mode
    // 0 skips. Input 1 gives state 28 only if the turn is allowed. A found partner gives state 10
    // only with C-down held, and its number, 7, is then stored as the selection.
    struct Case {
        int32_t input;
        uint16_t held;
        int32_t found, allowed;
        uint32_t v0;
        int16_t state;
    } cases[] = {{1, 0, 0, 1, 1, 28}, {0, kCDown, 7, 1, 1, 10}, {0, 0, 7, 1, 0, 30}, {1, 0, 0, 0, 0, 30}};
    for (const Case& c : cases) {
        place();
        me.state(30).set16(W::kFlags5A, 0x08).set16(W::kFlagsA, 0x8).set16(W::kSavedSector, 2);
        fixed_points = {{2, 2}};
        partner_found = c.found, turn_allowed = c.allowed;
        w8(input_row(0) + M::Row::kInput, uint8_t(c.input));
        EXPECT_EQ(call(func_801242A4, {block(c.held), 0}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        if (c.state == 10) EXPECT_EQ(me.s16(W::kSelected), 7);
    }
}

TEST_F(Moving, EdgeLinePushesBack) {
    f64(0x80156E88, -40.0), f64(0x80156E90, -60.0), f64(0x80156E98, -30.0);
    f64(0x80156EA0, 200.0), f64(0x80156EA8, 220.0), f64(0x80156EB0, 210.0);
    // At 0x40 the band runs from -60, left out, to -40, included. Elsewhere 215 lies in the band,
    // while 199 and 220 do not. A push brings the body back to an inner line: from -50 by 20 to
    // -30, or from 215 by -5 to 210. At -205 the mover is in the band but already inside 210, so
    // it is not moved.
    struct Case {
        uint16_t location;
        int16_t quarter;
        float bx, bz;
        uint32_t push;
        uint32_t v0;
        float dx, dz;
    } cases[] = {
        {0x40, 2, 0, -50, 0, 1, 0, 0},    {0x40, 2, 0, -40, 0, 1, 0, 0},  {0x40, 2, 0, -60, 0, 0, 0, 0},
        {0x40, 1, 0, -50, 1, 0, 0, 0},    {0x40, 2, 0, -50, 1, 1, 0, 20}, {0x40, 2, 0, -20, 1, 0, 0, 0},
        {0, 1, 215, 0, 0, 1, 0, 0},       {0, 1, 220, 0, 0, 0, 0, 0},     {0, 0, 0, 199, 0, 0, 0, 0},
        {0, 1, 215, 0, 1, 1, -5, 0},      {0, 0, 0, 215, 1, 1, 0, -5},    {0, 2, 0, -215, 1, 1, 0, 5},
        {0, 3, -215, 0, 1, 1, 5, 0},      {0, 3, -205, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.location << " q" << c.quarter << " " << c.bx << "," << c.bz << " push " << c.push);
        place();
        me.set16(W::kFlagsA, c.location).set16(W::kSavedSector, uint16_t(c.quarter)).body(c.bx, c.bz);
        moves.clear();
        EXPECT_EQ(call(func_80124F54, {me.addr(), c.push}), c.v0);
        const auto m = moves_of(me.addr());
        // A pair of zeros means that no move may be recorded at all, not even one of zero length.
        if (c.dx == 0 && c.dz == 0) {
            EXPECT_TRUE(m.empty());
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_FLOAT_EQ(m[0].x, c.dx);
            EXPECT_FLOAT_EQ(m[0].z, c.dz);
        }
    }
    // Combined with the step: a state change wins.
    place();
    me.state(30).set16(W::kFlagsA, 0).set16(W::kSavedSector, 1).body(215, 0);
    EXPECT_EQ(call(func_80124F14, {block()}), 1u);
    place();
    me.state(30).set16(W::kFlagsA, 0).set16(W::kSavedSector, 1).body(215, 0);
    // The flag must be set after place(), which clears it. The position is the same as in the call
    // above, so the changed result comes from the flag alone.
    match_flag = true;
    EXPECT_EQ(call(func_80124F14, {block()}), 0u);
    EXPECT_EQ(me.state(), 3);
}

// ---- C buttons ---------------------------------------------------------------------------

TEST_F(Moving, CButtonWindowsStrictAndInclusive) {
    f64(0x80156D68, 100.0), f64(0x80156D70, 200.0), f64(0x80156D80, -200.0), f64(0x80156D78, -100.0);
    f64(0x80156DD0, -50.0), f64(0x80156DD8, 50.0), f64(0x80156DE8, 100.0), f64(0x80156DE0, 200.0);
    f64(0x80156E30, -100.0), f64(0x80156E38, -50.0);
    // At 0x8 the limits belong to the window: 100 and 200 pass and 201 fails. At 0x20 and 0x40
    // they do not: 200 and -50 fail. The direction 692 is 682 away from quarter 0's heading of 10.
    // The accepted ramp row also replaces the saved quarter 0 with 2 and records the way as 0x8.
    struct Case {
        const char* name;
        uint16_t location, moving, held;
        int16_t quarter;
        float x, z;
        int32_t direction;
        int32_t post;
        uint32_t v0;
        int16_t state;
        int16_t quarter_after;
        uint16_t way;
    } cases[] = {
        {"edge, C-up at the lower limit", 0x8, 0x1, kCUp, 0, 0, 100, 0, 0, 1, 156, 0, 0},
        {"edge, C-up at the upper limit", 0x8, 0x1, kCUp, 1, 200, 0, 0, 0, 1, 156, 1, 0},
        {"edge, C-up beyond", 0x8, 0x1, kCUp, 0, 0, 201, 0, 0, 0, 30, 0, 0},
        {"edge, C-up on the far side", 0x8, 0x1, kCUp, 2, 0, -100, 0, 0, 1, 156, 2, 0},
        {"edge, C-up without the pad flag", 0x8, 0x0, kCUp, 0, 0, 150, 0, 0, 0, 30, 0, 0},
        {"edge, moving toward a fixed point", 0x8, 0x9, kCUp, 0, 0, 150, 0, 0, 0, 30, 0, 0},
        {"ring side, inside the window", 0x20, 0x1, kCDown, 0, 0, 150, 10, 1, 1, 157, 0, 0},
        {"ring side, on the window's edge", 0x20, 0x1, kCDown, 0, 0, 200, 10, 1, 0, 30, 0, 0},
        {"ring side, direction too far", 0x20, 0x1, kCDown, 0, 0, 150, 692, 1, 0, 30, 0, 0},
        {"ring side, not at a post", 0x20, 0x1, kCDown, 0, 0, 150, 10, 0, 0, 30, 0, 0},
        {"ramp, toward the ring", 0x40, 0x1, kCUp, 0, 0, -75, 0x800, 1, 1, 156, 2, 0x8},
        {"ramp, on the limit", 0x40, 0x1, kCUp, 0, 0, -50, 0x800, 1, 0, 30, 0, 0},
        {"nowhere", 0, 0x1, kCUp, 0, 0, 150, 0, 1, 0, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        // Bit 0x4000 is set beforehand, so a call that refuses the button can be seen to clear it.
        me.state(30).set16(W::kFlagsA, c.location).set16(W::kFlags5A, uint16_t(c.moving | 0x4000));
        me.set16(W::kSavedSector, uint16_t(c.quarter)).place(c.x, c.z).body(c.x, c.z);
        at_post = c.post;
        EXPECT_EQ(call(func_8012396C, {block(c.held), uint32_t(c.direction)}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        // The saved quarter is compared only for accepted rows; for a refused one nothing is
        // claimed about it.
        if (c.v0) EXPECT_EQ(me.s16(W::kSavedSector), c.quarter_after);
        EXPECT_EQ(me.u16(W::kStateFlags) & 0xF, c.v0 ? c.way : 0);
        // 0x4000 is cleared on every call and set again only by the C-up ways of 0x8 and 0x20.
        const bool marked = c.v0 && c.location == 0x8;
        EXPECT_EQ((me.u16(W::kFlags5A) & 0x4000) != 0, marked);
    }
}

TEST_F(Moving, CButtonSpecialLayoutAtTheEdgeAndItsEntries) {
    f64(0x80156D50, 50.0), f64(0x80156D58, 100.0), f64(0x80156D60, 45.0);
    f64(0x80156D68, 100.0), f64(0x80156D70, 200.0);
    w8(M::kSetupByte, 4);
    // The setup byte has to be written after place(), which sets it to 0. The mover is put at z =
    // 150, between the ordinary limits of 100 and 200, and the other wrestler at 0x10.
    auto prepare = [&](int32_t) {
        place();
        w8(M::kSetupByte, 4);
        me.state(30).set16(W::kFlagsA, 0x8).set16(W::kFlags5A, 0x1).place(0, 150).body(0, 150);
        other.set16(W::kFlagsA, 0x10);
    };
    // The exit point lies 40 across and 210 ahead: distance about 213, beyond 100.
    f64(0x80156D58, 300.0);
    prepare(0);
    EXPECT_EQ(call(func_8012396C, {block(kCUp), 0}), 1u);
    EXPECT_EQ(me.u16(W::kStateFlags) & 0xF, 0x4) << "the special way";
    prepare(0);
    EXPECT_EQ(call(func_8012396C, {block(kCUp), 700}), 0u) << "a far angle ends the check";
    EXPECT_EQ(me.state(), 30);

    // The entries on the parent's frame equal the parent.
    for (int32_t direction : {0, 700}) {
        for (TranslatedFunc* entry : {func_801239D8_ovl_d, func_80123A60_ovl_d}) {
            prepare(0);
            const uint32_t b = block(kCUp);
            const uint32_t sp_before = U32(ctx.r29), base = sp_before - frames::c_buttons::kSize;
            // The saved registers are filled with 0x50, 0x51 and so on in order. Register r19 is
            // s3, the fourth of them, so 0x53 must be in it when the entry returns.
            for (int i = 0; i < frames::c_buttons::kSaved; ++i) w32(base + frames::c_buttons::kS0 + 4 * uint32_t(i), 0x50 + uint32_t(i));
            w32(base + frames::c_buttons::kRa, 0x80003333);
            // At these entries the parent already holds the mover in s1, the block in s2 and the
            // direction in s3, so they are set directly. The block must be built before this
            // point, as b is needed here.
            ctx.r29 = at(base), ctx.r17 = at(me.addr()), ctx.r18 = at(b), ctx.r19 = at(uint32_t(direction));
            run(entry);
            // The result and the record are copied before prepare() and the parent's call run,
            // because both would be overwritten by then.
            const uint32_t entry_v0 = v0();
            EXPECT_EQ(U32(ctx.r29), sp_before);
            EXPECT_EQ(U32(ctx.r19), 0x53u);
            EXPECT_EQ(U32(ctx.r31), 0x80003333u);
            const auto after = snapshot(me.addr(), M::kRecordSize);
            prepare(0);
            if (entry == func_80123A60_ovl_d) w8(M::kSetupByte, 0); // the parent skips the special test
            const uint32_t parent_v0 = call(func_8012396C, {block(kCUp), uint32_t(direction)});
            EXPECT_EQ(entry_v0, parent_v0);
            EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), after);
        }
    }
}

// ---- button actions -----------------------------------------------------------------------

TEST_F(Moving, ButtonPriorityAndActions) {
    // When several buttons are held, the order is R, L, B, A. L returns 1 although the state stays
    // 30 and only the sub-state becomes 4. A new direction works the other way round: the
    // sub-state changes to 3 but the result is 0.
    struct Case {
        const char* name;
        uint16_t held, pressed;
        uint32_t v0;
        int16_t state, sub;
    } cases[] = {
        {"R before everything", uint16_t(kR | kL | kB | kA), 0, 1, 6, 0},
        {"L changes only the sub-state", uint16_t(kL | kB | kA), 0, 1, 30, 4},
        {"B", uint16_t(kB | kA), 0, 1, 7, 0},
        {"A without the previous A", kA, 0, 0, 30, 0},
        {"a new direction", kRight, kRight, 0, 30, 3},
        {"nothing", 0, 0, 0, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place();
        me.state(30).set16(W::kFlagsA, 0x20);
        EXPECT_EQ(call(func_80123174, {block(c.held, c.pressed), 0}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        EXPECT_EQ(me.sub_state(), c.sub);
    }
    // A held in both frames with the ability: state 83 at sub-state 8.
    place();
    me.state(30).set16(W::kFlagsA, 0x20);
    w32(M::kParamRows + M::Param::kPermissions, 0x800000);
    // A press of A counts here only if the previous frame's buttons held it too. The table above
    // covers the case without it, where A alone does nothing.
    w16(input_row(0) + M::Row::kPreviousHeld, kA);
    EXPECT_EQ(call(func_80123174, {block(kA), 0}), 1u);
    EXPECT_EQ(me.state(), 83);
    EXPECT_EQ(me.sub_state(), 8);
}

TEST_F(Moving, MoveCodesAtTheEdgeAgainstARingSidePartner) {
    f64(0x80156D28, 1000.0);
    // The ability bits pick the code: 0x200 gives 0x109, 0x400 gives 0x10A and 0x800 gives 0x10B.
    // With all three set, 0x400 wins. An input of 1 does the work of A. Bit 0x8 in the moving
    // flags, which marks a fixed point as the goal, and the rule word 0x404 each turn the move
    // down.
    struct Case {
        uint32_t abilities;
        uint16_t moving, held;
        int32_t input;
        uint32_t rule;
        uint32_t v0;
        int16_t state, code;
    } cases[] = {
        {0x800, 0x1, kA, 0, 0, 1, 122, 0x10B},   {0x800, 0x1, 0, 1, 0, 1, 122, 0x10B},
        {0x200, 0x0, kA, 0, 0, 1, 122, 0x109},   {0x400, 0x1, kA, 0, 0, 1, 122, 0x10A},
        {0xE00, 0x1, kA, 0, 0, 1, 122, 0x10A},   {0x800, 0x9, kA, 0, 0, 0, 30, 0},
        {0x800, 0x1, kA, 0, 0x404, 0, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.abilities << " " << c.moving << " " << c.rule);
        place();
        me.state(30).set16(W::kFlagsA, 0x8).set16(W::kFlags5A, c.moving);
        other.set16(W::kFlagsA, 0x20);
        w32(M::kParamRows + M::Param::kPermissions, c.abilities);
        w32(M::kRuleWord, c.rule);
        w8(input_row(0) + M::Row::kInput, uint8_t(c.input));
        // The exit point (40, -60) within 180 of the body point.
        me.body(0.0f, 0.0f);
        EXPECT_EQ(call(func_80123174, {block(c.held), 0}), c.v0);
        EXPECT_EQ(me.state(), c.state);
        // A code of 0 in the table means that no move was chosen, so the selection is then not
        // compared.
        if (c.code) EXPECT_EQ(me.s16(W::kSelected), c.code);
    }
}

TEST_F(Moving, RequestBitsByTheChance) {
    f64(0x80156D40, 10.0), f64(0x80156D48, 100.0);
    const uint32_t kTargets = 0x80153BF0;
    // Bit 0x400 is set for a valid press whatever the chance says, and a chance of 1 adds 0x1000
    // for A or 0x800 for B, giving 0x1400 or 0xC00. The target at distance 5 is too near, and the
    // one at exactly 100 still counts. The moving flags need 0x20 and must not have 0x80.
    struct Case {
        uint16_t moving;
        uint16_t buttons;
        float target_x;
        int32_t chance;
        uint16_t bits;
    } cases[] = {
        {0x28, kA, 50, 0, 0x400},  {0x28, kA, 50, 1, 0x1400}, {0x28, kB, 50, 1, 0xC00},
        {0x28, kA, 5, 1, 0},       {0x28, kA, 100, 1, 0x1400}, {0x28, 0x1, 50, 1, 0},
        {0xA8, kA, 50, 1, 0},      {0x08, kA, 50, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.moving << " " << c.buttons << " " << c.target_x);
        place();
        me.set16(W::kFlagsA, 0x8).set16(W::kFlags5A, c.moving).set16(W::kSavedSector, 1).body(0, 0);
        w32(M::kParamRows + M::Param::kOptions, 0x2000);
        // Each target is a pair of floats, so offset 8 is the entry for quarter 1, the saved
        // sector set above.
        f32(kTargets + 8, c.target_x), f32(kTargets + 12, 0.0f);
        chance_result = c.chance;
        EXPECT_EQ(call(func_80123744, {me.addr(), other.addr(), c.buttons}), 0u);
        EXPECT_EQ(me.u16(W::kFlags5A) & 0x1C00, c.bits);
    }
}

TEST_F(Moving, ReachStartsStateOneHundredSeven) {
    // All the conditions must hold together: B held, bit 0x200 in the other wrestler's location,
    // the reach probe's yes, and a heading less than 512 from the mover's facing of 0. Each
    // refused row breaks one of them.
    struct Case {
        uint16_t held, other_location;
        bool reach;
        int32_t heading;
        uint32_t v0;
    } cases[] = {{kB, 0x220, true, 511, 1}, {kB, 0x220, true, 512, 0}, {kB, 0x020, true, 0, 0},
                 {kA, 0x220, true, 0, 0},   {kB, 0x220, false, 0, 0}};
    for (const Case& c : cases) {
        place();
        me.state(30).set16(W::kFlagsA, 0x20).facing(0);
        other.set16(W::kFlagsA, c.other_location);
        in_reach = c.reach, contact_heading = c.heading;
        EXPECT_EQ(call(func_801238A8, {block(c.held)}), c.v0);
        EXPECT_EQ(me.state(), c.v0 ? 107 : 30);
    }
}

// ---- the movement handler -------------------------------------------------------------

class MovementHandler : public Moving {
protected:
    void step_frame() { frame(func_80121CE0); }
};

TEST_F(MovementHandler, WalksStopsAndHandsOver) {
    me.state(2).set16(W::kFlagsA, 0x20).facing(0);
    motion_frames = 3;
    set_input(0, kRight, kRight);
    const uint32_t b = build_block(0);
    (void)b;
    // The first frame is called directly so that the turn can be checked on its own. The line
    // after it counts the motion down by one, as a frame would.
    call(func_80121CE0, {build_block(0)});
    me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
    EXPECT_EQ(started, (std::vector<Started>{{6904, 3}}));
    // Right at 0x20 means heading 1024, and the turn is spread over the 3 frames of the start
    // motion: 1024 / 3 = 341. Three such turns make only 1023, so the check for 1024 after the
    // loop also proves that the remainder is made up.
    EXPECT_EQ(me.s32(W::kTurn), 341);
    EXPECT_EQ(me.facing(), 341) << "turned in the same frame";
    EXPECT_EQ(me.s32(0x9C), 1024);
    EXPECT_EQ(me.u16(0x38), 0xFFFF);
    set_input(0, kRight, 0);
    std::vector<int16_t> subs;
    constexpr int kStop = 40; // the frame the stop flag comes
    for (int f = 1; f < 60; ++f) {
        if (f == kStop) me.set_bits8(W::kResult, 0x2);
        step_frame();
        // The sub-state is stored before the loop can end, so the 0 of the frame that hands over
        // to state 51 is part of the list.
        subs.push_back(me.sub_state());
        if (me.state() != 2) break;
    }
    EXPECT_EQ(me.facing(), 1024);
    // Start motion (3 frames), loop until the stop flag, stop motion, state 51.
    std::vector<int16_t> expected;
    for (int f = 1; f <= 2; ++f) expected.push_back(1);
    for (int f = 3; f < kStop; ++f) expected.push_back(2);
    expected.push_back(3);
    expected.push_back(3), expected.push_back(3), expected.push_back(0);
    EXPECT_EQ(subs, expected);
    EXPECT_EQ(me.state(), 51);
    EXPECT_EQ(started.front(), (Started{6904, 3}));
    EXPECT_EQ(started[1], (Started{6905, 1}));
    EXPECT_EQ(started.back(), (Started{6906, 1}));
    EXPECT_TRUE(me.u16(W::kFlagsB) & 0x1) << "the loop ended away from 0x10";
    // A step is recorded in each of the 3 start frames and in the loop frames 3 to 39, which makes
    // 40. The stop motion adds none.
    EXPECT_EQ(moves_of(me.addr()).size(), size_t(3 + (kStop - 3)));
}

TEST_F(MovementHandler, AStartMotionWithNoFramesLeftTurnsInOneStep) {
    // The start motion is the one already running and its countdown is out:
    // the motion start changes nothing, and the turn divides by 1.
    me.state(2).set16(W::kFlagsA, 0x20).set16(W::kMotion, 6904).set16(W::kFramesLeft, 0).facing(0);
    set_input(0, kRight, kRight);
    step_frame();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(me.s32(W::kTurn), 1024);
    EXPECT_EQ(me.facing(), 1024);
    EXPECT_EQ(me.sub_state(), 2) << "the start motion is over in the same frame";
}

TEST_F(MovementHandler, RefusedOrTurnedAtTheEdge) {
    // Refused at 0x10: the stand motion, state 1 and the flags.
    for (int16_t running : {int16_t(0), int16_t(6843)}) {
        place();
        // The location holds 0x10 together with 0x1, so that the clearing of 0x1 can be checked
        // below.
        me.state(2).set16(W::kFlagsA, 0x11).set16(W::kMotion, uint16_t(running));
        press_side = 0;
        set_input(0, kRight, kRight);
        step_frame();
        EXPECT_EQ(me.state(), 1);
        // If the stand motion 6843 is already running it is not started again, so the list stays
        // empty; from motion 0 it is started once.
        EXPECT_EQ(started.size(), running ? 0u : 1u);
        EXPECT_FALSE(me.u16(W::kFlagsA) & 0x1);
        EXPECT_TRUE(me.u16(W::kFlagsC) & 0x100);
    }
    // Facing the edge it stands beyond: state 4 at sub-state 5.
    place();
    f64(0x80156D00, 100.0);
    // The mover stands at z = 150, past the limit of 100, and faces 10, which is exactly quarter
    // 0's heading, so both halves of the edge test are met.
    me.state(2).set16(W::kFlagsA, 0x8).place(0, 150).facing(10);
    set_input(0, kUp, kUp);
    step_frame();
    EXPECT_EQ(me.state(), 4);
    EXPECT_EQ(me.sub_state(), 5);
}

TEST_F(MovementHandler, SecondMovementSwitchesAtFrameEleven) {
    for (bool held_l : {false, true}) {
        SCOPED_TRACE(held_l);
        place();
        // The motion is longer than the 14 frames run here, so a switch comes from the frame
        // number and not from the motion running out.
        motion_frames = 20;
        me.state(2, 4).set16(W::kFlagsA, 0x20);
        set_input(0, held_l ? kL : 0, 0);
        for (int f = 0; f < 14; ++f) {
            // The frame number is written by hand before each step and goes up to 13, past the
            // frame at which the switch is due. With L held the switch does not happen: the
            // sub-state stays at 5 and 6906 remains the only motion started.
            me.set16(W::kFrame, int16_t(f));
            step_frame();
        }
        EXPECT_EQ(started.front(), (Started{6906, 3}));
        if (held_l) {
            EXPECT_EQ(started.size(), 1u);
            EXPECT_EQ(me.sub_state(), 5);
        } else {
            EXPECT_EQ(started.back(), (Started{6907, 1}));
            EXPECT_EQ(me.sub_state(), 6);
        }
    }
}

} // namespace
