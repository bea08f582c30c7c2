// The grapple building blocks: both sides' approach, the hold time and its
// countdown, steering the hold, the move choice, the counter check and the
// counter arming.
#include "match_handler_fixture.hpp"

// Calls each routine behind the grapple states directly, with the game services around them
// replaced by fakes that record or script a result. An approach routine sets motion, target and
// steps, the step routines carry them out, and the grappler's field for counting steps then
// becomes the hold countdown. During the hold the tests cover steering, the choice of a move and
// the grabbed wrestler's chance to counter. Nearly everything turns on the grappler's status word,
// which the routines for the grabbed side read as well, so each row sets it before the call.
GAME_DECL(8013B238);
GAME_DECL(8013B4F4);
GAME_DECL(8013B6FC);
GAME_DECL(8013BBFC);
GAME_DECL(8013B7BC);
GAME_DECL(8013BC68);
GAME_DECL(8013B7F0);
GAME_DECL(8013BD88);
GAME_DECL(8013C360);
GAME_DECL(8013C46C);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

// The step count and length belong to the approach, and the step count is used again as the
// countdown of the hold.
constexpr uint32_t kSteps = 0x2E, kLength = 0x8A, kTarget = 0xA0, kSteerFrames = 0x88;
// In this work area the tests set the hold distance at offset 4 and read the hold angle at offset
// 0x0C.
constexpr uint32_t kHoldWork = 0x8015DC30;
constexpr uint32_t kPadHeadings = 0x80153C6C, kSideMasksA = 0x80153BA0, kSideMasksB = 0x80153BA8;
constexpr uint32_t kPadMoves = 0x80153BB0, kVariantMoves = 0x80153BD0, kFrontMoves = 0x80153BE0;
constexpr uint32_t kMoveEntry = 0x80400000;
constexpr uint16_t kA = 0x8000, kB = 0x4000;

// One recorded move selection: whose record, which group and which entry. The comparison is needed
// to check whole lists at once.
struct Selection {
    uint32_t record;
    int32_t group, entry;
    bool operator==(const Selection&) const = default;
};

class Grapples : public HandlerTest {
protected:
    bool withheld = false, allowed = false;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<Selection> selections;
    std::vector<uint32_t> tallies;
    uint32_t side_flags = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x800FB8A8, [this](uint8_t*, zarnet_context* c) { c->r2 = withheld ? 1 : 0; });
        fake(0x800FB940, [this](uint8_t*, zarnet_context* c) { c->r2 = allowed ? 1 : 0; });
        // Records the two states without writing them, so after a choice the wrestlers are still
        // in their old states.
        fake(0x800F9090, [this](uint8_t*, zarnet_context* c) { pairs.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r7))}); });
        fake(0x800FA104, [this](uint8_t*, zarnet_context* c) {
            selections.push_back({U32(c->r4), int32_t(U32(c->r5)), int32_t(U32(c->r6))});
        });
        fake(0x800FA338, [this](uint8_t*, zarnet_context* c) { tallies.push_back(U32(c->r4)); });
        // A fixed answer of 77, which returns as the selected entry in the counter rows for a
        // plain front and a plain behind hold.
        fake(0x800FA230, [](uint8_t*, zarnet_context* c) { c->r2 = at(77); });
        fake(0x8013EB40, [this](uint8_t*, zarnet_context* c) { c->r2 = at(side_flags); });
        // Each table has its own hundred, so a selected entry shows both the table and the index:
        // 302 is pad move 2, 401 variant move 1 and 502 front move 2.
        for (uint32_t k = 0; k < 16; ++k) w16(kPadMoves + 2 * k, uint16_t(300 + k));
        for (uint32_t k = 0; k < 8; ++k) {
            w16(kVariantMoves + 2 * k, uint16_t(400 + k));
            w16(kFrontMoves + 2 * k, uint16_t(500 + k));
        }
        begin();
    }
    // Run before each row of most tables. The scripted answers go back to no, and the move entry
    // gets no flags, so a row states just what differs.
    void begin() {
        reset();
        withheld = allowed = false;
        pairs.clear(), selections.clear(), tallies.clear();
        side_flags = 0;
        me.set32(W::kEntry, kMoveEntry);
        w32(kMoveEntry + M::Entry::kFlags, 0);
        w8(M::kSetupByte, 0);
    }
    // Always the grappler's word, even when the routine under test is given the grabbed wrestler
    // first.
    void status(uint32_t w) { me.set32(W::kFlags50, w); }
    void row_bits(Wrestler& w, uint32_t bits) { w32(w.u32(W::kParamRow) + M::Param::kOptions, bits); }
};

// ---- approach -------------------------------------------------------------------

TEST_F(Grapples, GrapplerApproachByStatusBits) {
    struct Row {
        const char* name;
        uint32_t w;
        uint32_t own_row, other_row;
        int32_t motion; // -1: none
        int16_t length;
        int32_t target;
        float step_z;
        int32_t turn;
    };
    // R at the origin facing 0, P's body 100 ahead facing 0.
    const Row rows[] = {
        {"front", 0x800, 0, 0, 0x1B4D, 6, 0, (100.0f - 73.5f) / 6.0f, 0},
        {"front, variant", 0x880, 0, 0, 0x1B5E, 6, 0, (100.0f - 53.5f) / 6.0f, 0},
        {"behind", 0x100, 0, 0, 0x1B63, 6, 2048, (100.0f + 72.1f) / 6.0f, 341},
        {"long", 0x80000, 0, 0, 0x1BB1, 10, 0, 2.0f, 0},
        {"in place", 0x400, 0, 0, 0x1B83, 6, 300, 0.0f, 0},
        {"paired, both bits", 0x200004, 4, 4, 0x1BA4, 6, 0, 0.0f, 0},
        {"paired, own bit", 0x200004, 4, 0, 0x1BA2, 6, 0, 0.0f, 0},
        {"paired, other bit", 0x200000, 0, 4, 0x1BA0, 6, 0, 0.0f, 0},
        {"paired, none", 0x200000, 0, 0, 0x1B9E, 6, 0, 0.0f, 0},
        {"no approach bit", 0x0, 0, 0, -1, 6, 0, 0.0f, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        // The in-place row expects the wrestler's own facing as its target, so it starts at 300 to
        // make this differ from the usual 0.
        me.facing(row.target == 300 ? 300 : 0).set16(W::kSector, 2);
        other.pose_at(0.0f, 100.0f).place(0.0f, 100.0f);
        status(row.w);
        row_bits(me, row.own_row);
        row_bits(other, row.other_row);
        // A leftover count of 9 shows that the approach starts its counting again from zero.
        me.set16(kSteps, 9);
        call(func_8013B238, {me.addr(), other.addr()});
        EXPECT_EQ(started, (row.motion < 0 ? std::vector<Started>{} : std::vector<Started>{{row.motion, 2}}));
        EXPECT_EQ(me.s16(kLength), row.length);
        EXPECT_EQ(me.s32(kTarget), row.target);
        if (row.w & 0x200000) continue; // no distance of its own
        EXPECT_NEAR(me.f32(W::kStepZ), row.step_z, 1e-3f);
        EXPECT_NEAR(me.f32(W::kStepX), 0.0f, 1e-3f);
        EXPECT_EQ(me.s32(W::kTurn), row.turn);
        EXPECT_EQ(me.s16(kSteps), 0);
        // The side hold copies the grappler's sector, 2, into the grabbed wrestler's saved sector.
        if (row.w & 0x400) EXPECT_EQ(other.s16(W::kSavedSector), 2);
    }
}

TEST_F(Grapples, GrabbedApproachFollowsTheGrappler) {
    struct Row {
        uint32_t w;
        int32_t motion;
        int32_t target;
        int16_t length;
    };
    // The motion is one above the grappler's for the same status. Without bit 0x80 the target is
    // the grappler's 100 plus half a turn, 2148; with it both face the same way. The paired row
    // leaves the target at 0.
    const Row rows[] = {
        {0x800, 0x1B4E, 2148, 6}, {0x880, 0x1B5F, 100, 6}, {0x100, 0x1B64, 2148, 6},
        {0x180, 0x1B6B, 100, 6}, {0x80000, 0x1BB2, 2148, 10}, {0x200000, 0x1B9F, 0, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.motion);
        begin();
        status(row.w);
        // 0x1B9E matters for the paired row, which answers with 0x1B9F; the other rows get their
        // motion from the status in spite of it.
        me.set32(kTarget, 100).set16(W::kMotion, 0x1B9E);
        call(func_8013B4F4, {other.addr(), me.addr()});
        EXPECT_EQ(started_other, (std::vector<Started>{{row.motion, 2}}));
        EXPECT_EQ(other.s32(kTarget), row.target);
        EXPECT_EQ(other.s16(kLength), row.length);
    }
}

TEST_F(Grapples, ApproachStepsThenTheHold) {
    begin();
    status(0x800);
    me.set16(kLength, 3).set16(kSteps, 0).setf(W::kStepX, 1.0f).set32(W::kTurn, 10).set32(kTarget, 44);
    const uint32_t block = build_block(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(func_8013B6FC, {block}), 0u);
    EXPECT_EQ(me.facing(), 30);
    EXPECT_FLOAT_EQ(me.x(), 3.0f);
    // Three steps of 10 reach 30, and the fourth call sets the target 44 outright without another
    // step. It also loads the count with 150, the hold time for a plain status, so from here the
    // field counts down.
    EXPECT_EQ(call(func_8013B6FC, {block}), 1u);
    EXPECT_EQ(me.facing(), 44);
    EXPECT_EQ(me.s16(kSteps), 150);

    // The grabbed side still turns when its count equals the length, 20 - 5 = 15, and snaps once
    // the count is above it.
    other.set16(kLength, 2).set16(kSteps, 2).set32(W::kTurn, -5).set32(kTarget, 7).facing(20);
    EXPECT_EQ(call(func_8013BBFC, {other.addr(), me.addr()}), 0u);
    EXPECT_EQ(other.facing(), 15);
    other.set16(kSteps, 3);
    EXPECT_EQ(call(func_8013BBFC, {other.addr(), me.addr()}), 1u);
    EXPECT_EQ(other.facing(), 7);
}

TEST_F(Grapples, HoldTimeByMeterAndStatus) {
    struct Row {
        uint8_t meter;
        uint32_t w;
        uint32_t frames;
    };
    // Meter bits 0x04 and 0x08 each shorten the hold to 90, and the first row shows that they come
    // before status bit 0x4, which alone gives 210. The lower meter bits in the last row change
    // nothing.
    for (const Row& row : {Row{0x04, 0x4, 90}, Row{0x08, 0, 90}, Row{0, 0x4, 210}, Row{0x03, 0, 150}}) {
        other.set8(W::kMeterFlags, row.meter);
        status(row.w);
        EXPECT_EQ(call(func_8013B7BC, {me.addr(), other.addr()}), row.frames);
    }
}

TEST_F(Grapples, CountdownReleasesOrReportsInput) {
    struct Row {
        const char* name;
        uint32_t w;
        uint16_t pressed;
        int8_t input;
        bool withheld;
        uint32_t result;
        int32_t motion;
        int16_t left;
    };
    // Result 2 is a release and sets the count to -1, result 1 reports input and 0 nothing; both
    // of those count 5 down to 4. The front release motion is two above its approach, 0x1B4D to
    // 0x1B4F, and the variant, behind and side rows keep the same distance. Without an approach
    // bit the hold is still released, but no motion starts.
    const Row rows[] = {
        {"R releases", 0x800, 0x0010, 0, false, 2, 0x1B4F, -1},
        {"withheld, variant", 0x880, 0, 0, true, 2, 0x1B60, -1},
        {"behind", 0x100, 0x0010, 0, false, 2, 0x1B65, -1},
        {"behind, variant", 0x180, 0x0010, 0, false, 2, 0x1B6C, -1},
        {"side", 0x600, 0x0010, 0, false, 2, 0x1B85, -1},
        {"behind with the side bit", 0x300, 0x0010, 0, false, 2, 0x1B70, -1},
        {"no approach bit", 0x0, 0x0010, 0, false, 2, -1, -1},
        {"input byte", 0x801, 0, 5, false, 1, -1, 4},
        {"A", 0x800, kA, 0, false, 1, -1, 4},
        {"C button", 0x800, 0x0001, 0, false, 1, -1, 4},
        {"nothing", 0x800, 0x0200, 5, false, 0, -1, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        status(row.w);
        me.set16(kSteps, 5);
        set_input(0, 0, row.pressed);
        w8(input_row(0) + M::Row::kInput, uint8_t(row.input));
        withheld = row.withheld;
        EXPECT_EQ(call(func_8013BC68, {build_block(0)}), row.result);
        EXPECT_EQ(started, (row.motion < 0 ? std::vector<Started>{} : std::vector<Started>{{row.motion, 1}}));
        EXPECT_EQ(me.s16(kSteps), row.left);
        // Bit 0x400000 marks input that came from the input byte, not from a button. The last row
        // has the byte too, but without status bit 0x1 it is ignored.
        EXPECT_EQ((me.u32(W::kFlags50) & 0x400000) != 0, row.input != 0 && row.result == 1);
    }
}

// ---- steering ----------------------------------------------------------------------

TEST_F(Grapples, SteeringStartsOnTheSeventhFrame) {
    begin();
    status(0x800);
    w32(kPadHeadings + 4, 0);
    w32(kHoldWork + 4, float_to_bits(50.0f));
    side_flags = 0x30;
    set_input(0, 0x0800);
    const uint32_t block = build_block(0);
    // The direction must be held for six frames without effect before the seventh moves the pair,
    // so a short tap on the pad does not drag the hold along.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(call(func_8013B7F0, {block, kHoldWork}), 0u) << i;
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(call(func_8013B7F0, {block, kHoldWork}), 0x30u);
    // This bit remembers that steering has begun; the next steps rely on it to move again at once.
    EXPECT_EQ(me.u16(W::kStateFlags), 0x0002);
    // Once started, the delay no longer applies.
    set_input(0, 0);
    call(func_8013B7F0, {build_block(0), kHoldWork});
    set_input(0, 0x0800);
    moves.clear();
    EXPECT_EQ(call(func_8013B7F0, {build_block(0), kHoldWork}), 0x30u);
    EXPECT_EQ(moves_of(me.addr()).size(), 1u);
    // Releasing before the start clears the count.
    begin();
    status(0x800);
    set_input(0, 0x0800);
    for (int i = 0; i < 5; ++i) call(func_8013B7F0, {build_block(0), kHoldWork});
    set_input(0, 0);
    call(func_8013B7F0, {build_block(0), kHoldWork});
    // The frames must be consecutive: five held frames and one without a direction leave nothing
    // to build on.
    EXPECT_EQ(me.s16(kSteerFrames), 0);
}

TEST_F(Grapples, TurningWalkAroundTheGrabbedWrestler) {
    struct Row {
        int32_t pad_heading;
        int32_t turn;   // of both wrestlers and the hold angle
        float step;     // along R's heading
    };
    // Headings are 4096 to a turn. Close to straight ahead the pair walks forward, from 228 the
    // hold turns by 45 a frame, and from 1821 it walks backward. -1820 is still a turn, to the
    // other side.
    const Row rows[] = {{100, 0, 2.0f}, {227 + 1, 45, 0.0f}, {-1820, -45, 0.0f}, {1821, 0, -2.0f}, {2048, 0, -2.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pad_heading);
        begin();
        status(0x800);
        me.set16(W::kStateFlags, 0x0002).facing(0);
        other.place(10.0f, 20.0f).facing(2048);
        w32(kPadHeadings + 4, uint32_t(row.pad_heading));
        w32(kHoldWork + 4, float_to_bits(50.0f));
        w32(kHoldWork + 0x0C, 0);
        side_flags = 0x11;
        set_input(0, 0x0800);
        EXPECT_EQ(call(func_8013B7F0, {build_block(0), kHoldWork}), 0x11u);
        EXPECT_EQ(me.facing(), row.turn);
        // The facing is wrapped to the signed range after a turn: 2048 + 45 = 2093 becomes -2003.
        // Without a turn the facing is not rewritten and stays 2048, which the same formula would
        // turn into -2048.
        const int32_t other_heading = row.turn == 0 ? 2048 : (((2048 + row.turn) & 0xFFF) ^ 0x800) - 0x800;
        EXPECT_EQ(other.facing(), other_heading);
        // The hold angle started at zero, so it equals one frame's turn and agrees with the
        // grappler's facing.
        EXPECT_EQ(int32_t(w32(kHoldWork + 0x0C)), row.turn);
        EXPECT_EQ(me.u32(W::kWordA4), 0x11u);
        // R stands at P's position plus the hold distance, then both step.
        const float along = row.turn == 0 ? row.step : 0.0f;
        EXPECT_NEAR(me.x(), 10.0f + 50.0f * float(std::sin(row.turn * kToRadians)), 1e-3f);
        EXPECT_NEAR(me.z(), 20.0f + 50.0f * float(std::cos(row.turn * kToRadians)) + along, 1e-3f);
        EXPECT_NEAR(other.z(), 20.0f + along, 1e-3f);
    }
}

TEST_F(Grapples, WalkAlongASide) {
    // All four sides get the same two pad masks, so the direction walked comes from the side and
    // from which mask matched.
    for (uint32_t s = 0; s < 4; ++s) w16(kSideMasksA + 2 * s, 0x0100), w16(kSideMasksB + 2 * s, 0x0200);
    struct Row {
        uint32_t w;
        int16_t own_side, other_side;
        uint8_t setup;
        uint16_t pad;
        float dx, dz;
        uint32_t first;
    };
    // With 0x400 the side is the grappler's, with 0x200 the grabbed wrestler's. Side 1 runs along
    // z and sides 0 and 2 along x. In the second row both masks match and the second one wins,
    // giving +2 in place of -2. A first of 9 marks the row that expects no walk.
    const Row rows[] = {
        {0x400, 1, 0, 0, 0x0100, 0.0f, -2.0f, 0},
        {0x400, 1, 0, 0, 0x0300, 0.0f, 2.0f, 0},
        {0x200, 3, 0, 0, 0x0100, 2.0f, 0.0f, 1},
        {0x200, 0, 2, 0, 0x0200, 2.0f, 0.0f, 1},
        {0x400, 0, 1, 4, 0x0100, 0.0f, 0.0f, 9},
    };
    for (const Row& row : rows) {
        begin();
        status(row.w);
        me.set16(W::kStateFlags, 0x0002).set16(W::kSector, uint16_t(row.own_side));
        other.set16(W::kSector, uint16_t(row.other_side));
        w8(M::kSetupByte, row.setup);
        set_input(0, row.pad);
        std::vector<uint32_t> firsts;
        // Replaces the fixture's fake so that the test sees which wrestler the side flags are
        // asked for; exactly one question is expected.
        fake(0x8013EB40, [&](uint8_t*, zarnet_context* c) {
            firsts.push_back(U32(c->r4));
            c->r2 = at(0x5);
        });
        const uint32_t result = call(func_8013B7F0, {build_block(0), kHoldWork});
        if (row.first == 9) {
            EXPECT_EQ(result, 0u);
            EXPECT_TRUE(moves.empty());
            continue;
        }
        EXPECT_EQ(result, 5u);
        EXPECT_EQ(firsts, (std::vector<uint32_t>{row.first == 0 ? me.addr() : other.addr()}));
        // Both wrestlers must move by the same amount, or the distance between them would change
        // during the walk.
        ASSERT_EQ(moves.size(), 2u);
        for (const Move& m : moves) {
            EXPECT_EQ(m.x, row.dx);
            EXPECT_EQ(m.z, row.dz);
        }
    }
}

// ---- the move choice ------------------------------------------------------------------

TEST_F(Grapples, MoveChoiceRules) {
    struct Row {
        const char* name;
        uint32_t w, rw, other_rw;
        uint16_t h, pad;
        uint8_t other_flag;
        bool allowed;
        uint32_t entry_flags;
        uint16_t zone;
        uint32_t result;
        std::vector<Selection> selections; // record 0: R
        std::vector<std::pair<int32_t, int32_t>> pairs;
    };
    const uint32_t R = M::record_of(0);
    // Result 0 means an entry was selected, 1 that a pair of states was set directly, 2 nothing
    // and 4 letting go. Entry flag 0x1000 in zone 0x10 does both, selecting 149 and then setting
    // 98 and 99. In the last row two selections are made, 300 and then 159, so their order
    // matters. For B with left and bit 0x4 the index is 8 + 4 + 1 = 13, entry 313.
    const Row rows[] = {
        {"row bit 4, variant", 0x80, 4, 0, 0, 0, 0, false, 0, 0, 0, {{R, 0, 73}}, {}},
        {"variant, C down", 0x880, 0, 0, 0x0008, 0, 0, false, 0, 0, 1, {}, {{138, 139}}},
        {"variant, L", 0x880, 0, 0, 0x0020, 0, 0, false, 0, 0, 1, {}, {{136, 137}}},
        {"side, extra move allowed", 0x400400, 0, 0, kA, 0, 0, true, 0, 0, 0, {{R, 0, 151}}, {}},
        {"side 0x200, A, long", 0x204, 0, 0, kA, 0, 0, false, 0, 0, 0, {{R, 0, 146}}, {}},
        {"side 0x400, B", 0x400, 0, 0, kB, 0, 0, false, 0, 0, 0, {{R, 0, 149}}, {}},
        {"side, B, entry 0x1000 in zone 0x10", 0x400, 0, 0, kB, 0, 0, false, 0x1000, 0x10, 1, {{R, 0, 149}}, {{98, 99}}},
        {"side 0x200, C up", 0x200, 0, 0, 0x0004, 0, 0, false, 0, 0, 1, {}, {{17, 18}}},
        {"side 0x400, C up", 0x400, 0, 0, 0x0004, 0, 0, false, 0, 0, 1, {}, {{19, 20}}},
        {"behind, extra move", 0x400100, 0, 0, 0, 0, 0, true, 0, 0, 0, {{R, 0, 128}}, {}},
        {"behind, A and B", 0x105, 0, 0, kA | kB, 0, 0, false, 0, 0, 0, {{R, 1, 129}}, {}},
        {"behind, A and B, other flagged", 0x105, 0, 0, kA | kB, 0, 1, false, 0, 0, 0, {{R, 0, 502}}, {}},
        {"behind, L", 0x100, 0, 0, 0x0020, 0, 0, false, 0, 0, 1, {}, {{65, 66}}},
        {"C up", 0x0, 0, 0, 0x0004, 0, 0, false, 0, 0, 1, {}, {{11, 12}}},
        {"no front bit", 0x0, 0, 0, kA, 0, 0, false, 0, 0, 2, {}, {}},
        {"front, extra moves", 0x400802, 0, 0, 0, 0, 0, true, 0, 0, 0, {{R, 0, 71}}, {}},
        {"front, A and B", 0x805, 0, 0, kA | kB, 0, 0, false, 0, 0, 0, {{R, 1, 72}}, {}},
        {"front, B with the bit 0x10000000", 0x10000800, 0, 0, kB, 0, 0, false, 0, 0, 1, {}, {{90, 91}}},
        {"front, B with row bit 2", 0x804, 2, 0, kB, 0, 0, false, 0, 0, 1, {}, {{90, 91}}},
        {"front, L lets go", 0x800, 0, 0, 0x0020, 0, 0, false, 0, 0, 4, {}, {}},
        {"front, nothing", 0x800, 0, 0, 0x0001, 0, 0, false, 0, 0, 2, {}, {}},
        {"front, A up", 0x800, 0, 0, kA, 0x0800, 0, false, 0, 0, 0, {{R, 0, 302}}, {}},
        {"front, B left, long", 0x804, 0, 0, kB, 0x0200, 0, false, 0, 0, 0, {{R, 0, 300 + 8 + 4 + 1}}, {}},
        {"front, variant, A right", 0x880, 0, 0, kA, 0x0100, 0, false, 0, 0, 0, {{R, 0, 401}}, {}},
        {"front, the other's bit 0x1000", 0x800, 0, 0x1000, kA, 0, 0, false, 0, 0, 0, {{R, 0, 300}, {R, 0, 159}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        status(row.w);
        row_bits(me, row.rw);
        row_bits(other, row.other_rw);
        other.set8(W::kControl, row.other_flag);
        me.set16(W::kFlagsA, row.zone);
        w32(kMoveEntry + M::Entry::kFlags, row.entry_flags);
        allowed = row.allowed;
        set_input(0, row.pad);
        w16(input_row(0) + M::Row::kPressedOrPrevious, row.h);
        // The pad direction and the pressed buttons are separate inputs: in the front rows the
        // button asks for a move and the direction shifts the index into the table.
        EXPECT_EQ(call(func_8013BD88, {build_block(0)}), row.result);
        EXPECT_EQ(selections, row.selections);
        EXPECT_EQ(pairs, row.pairs);
    }
}

TEST_F(Grapples, CounterCheck) {
    struct Row {
        const char* name;
        uint8_t armed;
        uint32_t entry_flags, w, other_rw;
        uint32_t result;
        std::vector<Selection> selections;
        uint32_t other_status;
        uint8_t bits_after;
    };
    const uint32_t P = M::record_of(1);
    // A counter needs bit 0x04 armed on the grabbed wrestler and bit 0x1 in the move's entry
    // flags. The variant and side rows counter at once with result 1; plain front and behind holds
    // return 0, select entry 77 and add bit 0x02 to the armed one. With 0x600 both side bits are
    // set and 0x400 decides, so 152 is chosen over 148.
    const Row rows[] = {
        {"not armed", 0x00, 1, 0x880, 0, 0, {}, 0, 0x00},
        {"move not counterable", 0x04, 0, 0x880, 0, 0, {}, 0, 0x04},
        {"front variant, special", 0x04, 1, 0x884, 0x1000, 1, {{P, 1, 162}}, 0, 0x04},
        {"front variant, long", 0x04, 1, 0x884, 0, 1, {{P, 1, 85}}, 4, 0x04},
        {"front variant", 0x04, 1, 0x880, 0, 1, {{P, 1, 84}}, 0, 0x04},
        {"front", 0x04, 1, 0x800, 0, 0, {{P, 0, 77}}, 0, 0x06},
        {"behind", 0x04, 1, 0x100, 0, 0, {{P, 0, 77}}, 0, 0x06},
        {"side 0x200", 0x04, 1, 0x200, 0, 1, {{P, 1, 148}}, 0, 0x04},
        {"side 0x400 wins", 0x04, 1, 0x600, 0, 1, {{P, 1, 152}}, 0, 0x04},
        {"no approach bit", 0x04, 1, 0x0, 0, 0, {}, 0, 0x04},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        other.set8(W::kResult, row.armed);
        w32(kMoveEntry + M::Entry::kFlags, row.entry_flags);
        status(row.w);
        row_bits(other, row.other_rw);
        EXPECT_EQ(call(func_8013C360, {me.addr(), other.addr()}), row.result);
        EXPECT_EQ(selections, row.selections);
        // The long counter hands bit 0x4 to the grabbed wrestler. The special row starts from the
        // same 0x884 and leaves the word at zero.
        EXPECT_EQ(other.u32(W::kFlags50), row.other_status);
        EXPECT_EQ(other.u8(W::kResult), row.bits_after);
        // A counter is tallied once when it takes place, and not for the rows that merely select
        // entry 77.
        EXPECT_EQ(tallies.size(), row.result);
    }
}

TEST_F(Grapples, CounterArming) {
    struct Row {
        const char* name;
        uint8_t own_meter, other_meter, bits;
        uint32_t own_rw;
        uint8_t control;
        uint16_t pad;
        int32_t rule;
        uint8_t bits_after;
    };
    // 0x08 means the chance has been used and 0x04 that the counter is armed, the bit the counter
    // check asks for. A failed rule leaves 0x08, so a later press gets no second try, while a
    // frame without a button leaves 0 and the chance open. The grappler's meter bit blocks even
    // the decision unless the grabbed wrestler has one too.
    const Row rows[] = {
        {"the grappler boosted", 0, 0x04, 0, 0, 0, kA, 1, 0x00},
        {"both boosted", 0x08, 0x04, 0, 0, 0, kA, 1, 0x0C},
        {"decided already", 0, 0, 0x08, 0, 0, kA, 1, 0x08},
        {"no button", 0, 0, 0, 0, 0, 0x0800, 1, 0x00},
        {"A, rule passes", 0, 0, 0, 0, 0, kA, 1, 0x0C},
        {"R, rule fails", 0, 0, 0, 0, 0, 0x0010, 0, 0x08},
        {"flagged without the special bit", 0, 0, 0, 0, 1, kB, 1, 0x08},
        {"special bit, no button", 0, 0, 0, 0x1000, 1, 0, 1, 0x0C},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        other.set8(W::kMeterFlags, row.own_meter).set8(W::kResult, row.bits).set8(W::kControl, row.control);
        me.set8(W::kMeterFlags, row.other_meter);
        row_bits(other, row.own_rw);
        // Scripts the chance rule: 1 passes and 0 fails. The decided row keeps 0x08 although the
        // rule would pass.
        chance_result = row.rule;
        call(func_8013C46C, {other.addr(), me.addr(), row.pad});
        EXPECT_EQ(other.u8(W::kResult), row.bits_after);
    }
}

} // namespace
