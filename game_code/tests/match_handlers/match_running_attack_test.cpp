// The running attack: the start by zones and status, the two special
// starts, the search for a wrestler in the way, and the handler's decision
// and contact steps.
#include "match_handler_fixture.hpp"

// Checks the running attack in two halves that share the status word kFlags50. Runs covers
// choosing a start, searching for a wrestler in the way, and the handler's decision and contact
// steps; Outcomes covers what follows once one is found. The functions call one another by
// address, so each fixture replaces those inner calls with fakes that return a preset answer or
// record their arguments. A test then enters the function under test directly, which runs its real
// body even where its address is faked for the others. begin restores the neutral answers before
// each case.
GAME_DECL(80138D30);
GAME_DECL(801391B0);
GAME_DECL(80139380);
GAME_DECL(801395BC);
GAME_DECL(80139AD4);
GAME_DECL(8013A198);
GAME_DECL(8013A690);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kRadii = 0x801758E0;
// Four doubles: a lower and an upper bound for the box and for the lane. The tests write their own
// values, so the limits in the rows below follow from those and not from game data.
constexpr uint32_t kBoxLow = 0x80157818, kBoxHigh = 0x80157820, kLaneLow = 0x80157828, kLaneHigh = 0x80157830;
constexpr uint32_t kReachFactor = 0x80157848, kBodyFactor = 0x80157850;

// The members are the answers the fakes give. in_the_way rests at -1, meaning nobody found,
// because 0 is a valid wrestler index.
class Runs : public HandlerTest {
protected:
    int32_t box_result = 0, short_result = 0, in_the_way = -1, outcome = 0;
    uint8_t decision = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        // This address is also the subject of BoxStartByZonesAndPlace. That test calls
        // func_80139380 directly and gets the real result; the fake answers only calls made
        // through the address.
        fake(0x80139380, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(box_result)); });
        fake(0x8013949C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(short_result)); });
        for (uint32_t vram : {0x80143EB0u, 0x80142F64u, 0x800F9494u, 0x8013E40Cu}) fake(vram);
        // The decision is handed back through a pointer in the second argument, one byte wide, and
        // not as a return value.
        fake(0x80143ED8, [this](uint8_t*, zarnet_context* c) { w8(U32(c->r5), decision); });
        fake(0x801395BC, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(in_the_way)); });
        fake(0x80139AD4, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(outcome)); });
        // Writes a candidate list of one: wrestler 1, then -1 as its end.
        fake(0x80134850, [](uint8_t* rd, zarnet_context* c) {
            zarnet_mem::write_u32(rd, at(U32(c->r6)), 1);
            zarnet_mem::write_u32(rd, at(U32(c->r6) + 4), 0xFFFFFFFFu);
        });
        begin();
    }
    void begin() {
        reset();
        box_result = short_result = outcome = 0, in_the_way = -1, decision = 0;
        motion_frames = 10;
        // Zero radii take the body sizes out of the search, so the reach in its rows depends on
        // the placed points and the two factors.
        for (uint32_t k = 0; k < 100; ++k) w32(kRadii + 4 * k, 0);
    }
    // Writes the whole options word, so bits a test has set there earlier are lost.
    void row_bit(bool on) { w32(me.u32(W::kParamRow) + M::Param::kOptions, on ? 4 : 0); }
};

// The rows pair the wrestlers' zones with the opponent's +0x5A flags. An opponent in zone 0x808
// leads to a selected entry: 0x56 plain, 0x5E with flag 0x40, 0x5A or 0x66 by the runner's own
// status, and status 0x08 is added. The row bit turns the same zones into the fixed motion 0x1B44
// with no entry and no status change.
TEST_F(Runs, StartFitsTheOpponent) {
    struct Row {
        const char* name;
        uint16_t zone, zone_p, p5a;
        uint32_t w;
        bool row;
        int32_t box, short_start;
        int32_t motion, mode;
        int32_t entry; // -1: none selected
        uint32_t w_after;
    };
    const Row rows[] = {
        {"lying opponent's zone", 0x10, 0, 0, 0x04, false, 0, 0, 0x1B4C, 2, -1, 0x24},
        {"on the ground, plain", 0x08, 0x808, 0x200, 0, false, 0, 0, 5000, 3, 0x56, 0x08},
        {"on the ground, flipped", 0x08, 0x808, 0x240, 0, false, 0, 0, 5000, 3, 0x5E, 0x08},
        {"on the ground, bit 4", 0x08, 0x808, 0x020, 0x04, false, 0, 0, 5000, 3, 0x5A, 0x0C},
        {"on the ground, extra", 0x08, 0x808, 0x020, 0x400000, false, 0, 0, 5000, 3, 0x66, 0x400008},
        {"on the ground with the row bit", 0x08, 0x808, 0x200, 0, true, 0, 0, 0x1B44, 3, -1, 0},
        {"box", 0x20, 0, 0, 0, false, 1, 0, 0x1B4A, 3, -1, 0},
        {"short start", 0x20, 0, 0, 0, true, 0, 1, -1, 0, -1, 0},
        {"plain", 0x08, 0, 0, 0, false, 0, 0, 0x1B3E, 3, -1, 0},
        {"meter and bit 4", 0x08, 0, 0, 0x06, false, 0, 0, 0x1B43, 3, -1, 0x06},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        me.set16(W::kFlagsA, row.zone).set32(W::kFlags50, row.w);
        other.set16(W::kFlagsA, row.zone_p).set16(W::kFlags5A, row.p5a);
        row_bit(row.row);
        box_result = row.box, short_result = row.short_start;
        call(func_801391B0, {build_block(0)});
        // Motion -1 marks the short start. When 0x8013949C answers nonzero, the handler must start
        // no motion of its own.
        EXPECT_EQ(started, (row.motion < 0 ? std::vector<Started>{} : std::vector<Started>{{row.motion, row.mode}}));
        if (row.entry < 0) {
            EXPECT_TRUE(captured.empty());
        } else {
            ASSERT_EQ(captured.size(), 1u);
            EXPECT_EQ(captured[0].words[2], uint32_t(row.entry));
        }
        EXPECT_EQ(me.u32(W::kFlags50), row.w_after);
    }
}

// An opponent in zone 0x08 is tested by the runner's z against the box, with the bound left out:
// -50 passes and -100 fails. In zone 0x40 it is x against the lane: 250 passes even at z -500,
// while 150 fails at z -50, which the box would accept. The heading may be off by 0x1FF but not by
// 0x200.
TEST_F(Runs, BoxStartByZonesAndPlace) {
    f64(kBoxLow, -100.0), f64(kBoxHigh, 100.0), f64(kLaneLow, 200.0), f64(kLaneHigh, 300.0);
    struct Row {
        uint16_t zone_p;
        float x, z;
        int32_t facing;
        uint32_t expected;
    };
    // The opponent straight ahead: heading 0.
    const Row rows[] = {
        {0x08, 10.0f, -50.0f, 0, 1}, {0x08, 10.0f, -100.0f, 0, 0}, {0x08, 10.0f, -50.0f, 0x200, 0},
        {0x08, 10.0f, -50.0f, 0x1FF, 1}, {0x40, 250.0f, -500.0f, 0, 1}, {0x40, 150.0f, -50.0f, 0, 0},
    };
    for (const Row& row : rows) {
        begin();
        me.set16(W::kFlagsA, 0x20).pose_at(row.x, row.z).place(row.x, row.z).facing(row.facing);
        // Same x and 500 further along z, so the heading to the opponent is 0 and the row's facing
        // is itself the angle being tested.
        other.set16(W::kFlagsA, row.zone_p).pose_at(row.x, row.z + 500.0f).place(row.x, row.z + 500.0f);
        EXPECT_EQ(call(func_80139380, {build_block(0)}), row.expected) << row.x << " " << row.z << " " << row.facing;
    }
}

// Which of the runner's points is measured depends on status and zones. Against zone 0x08, a
// candidate at 74 is 44 from point 17 and one at 88 is 44 from point 19, both in reach; at 95 the
// distances are 65 and 51, too far. With status 0x20, point 18 at 36 reaches a candidate at 70 but
// not at 72.
TEST_F(Runs, SearchForAWrestlerInTheWay) {
    f64(kReachFactor, 0.5), f64(kBodyFactor, 1.0);
    struct Row {
        const char* name;
        uint32_t w;
        uint16_t zone, zone_c;
        int16_t frame;
        int32_t facing;
        float p1z, p3z; // the candidate's points 1 and 3 on the z axis
        uint32_t expected;
    };
    // R's points: 1 at the origin, 9 at z 50, 17 at z 30, 18 at z 36, 19 at z 44.
    const Row rows[] = {
        {"before the active frames", 0x08, 0, 0, 1, 0, 80.0f, 80.0f, 0xFFFFFFFF},
        {"special start, in reach and ahead", 0x08, 0, 0, 2, 0, 80.0f, 80.0f, 1},
        {"special start, too far", 0x08, 0, 0, 2, 0, 100.0f, 100.0f, 0xFFFFFFFF},
        {"special start, turned away", 0x08, 0, 0, 2, 0x800, 80.0f, 80.0f, 0xFFFFFFFF},
        {"zone 0x20 against 0x08, point 17", 0, 0x20, 0x08, 2, 0, 74.0f, 200.0f, 1},
        {"zone 0x20 against 0x08, out of reach", 0, 0x20, 0x08, 2, 0, 95.0f, 200.0f, 0xFFFFFFFF},
        {"zone 0x20 against 0x08, point 19", 0, 0x20, 0x08, 2, 0, 88.0f, 200.0f, 1},
        {"status 0x20, point 18", 0x20, 0, 0, 2, 0, 70.0f, 200.0f, 1},
        {"status 0x20, out of reach", 0x20, 0, 0, 2, 0, 72.0f, 200.0f, 0xFFFFFFFF},
        {"reach: point 3 near Q", 0, 0, 0, 2, 0, 200.0f, 45.0f, 1},
        {"reach: point 1 near Q", 0, 0, 0, 2, 0, 49.0f, 200.0f, 1},
        {"reach: nothing near", 0, 0, 0, 2, 0, 60.0f, 60.0f, 0xFFFFFFFF},
        {"after the active frames", 0, 0, 0, 6, 0, 40.0f, 40.0f, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        me.set32(W::kFlags50, row.w).set16(W::kFlagsA, row.zone).set16(W::kFrame, uint16_t(row.frame)).facing(row.facing);
        // First and last active frame. The rows on frames 1 and 6 lie just outside and find
        // nobody, the second with the candidate's points placed close by.
        me.set8(0x2D0, 2).set8(0x2D1, 5);
        me.joint(1, 0, 0, 0).joint(9, 0, 0, 50).joint(17, 0, 0, 30).joint(18, 0, 0, 36).joint(19, 0, 0, 44);
        other.set16(W::kFlagsA, row.zone_c).joint(1, 0, 0, row.p1z).joint(3, 0, 0, row.p3z);
        EXPECT_EQ(call(func_801395BC, {me.addr()}), row.expected);
    }
}

// Decision 0x00 keeps the run going; 0x01 and 0x02 both lead to sub-state 3, but only 0x01 adds
// status 0x04. 0x0A contains 0x02 as well and still leaves for state 0x22, so the 0x02 bit alone
// doesn't settle the result.
TEST_F(Runs, DecisionWhileRunning) {
    struct Row {
        uint8_t decision;
        int16_t state, sub;
        uint32_t w;
    };
    for (const Row& row : {Row{0x00, 40, 2, 0}, Row{0x01, 40, 3, 0x04}, Row{0x02, 40, 3, 0}, Row{0x0A, 0x22, 1, 0}}) {
        begin();
        me.state(40, 2);
        decision = row.decision;
        frame(func_80138D30);
        EXPECT_EQ(me.state(), row.state) << int(row.decision);
        EXPECT_EQ(me.sub_state(), row.sub) << int(row.decision);
        EXPECT_EQ(me.u32(W::kFlags50), row.w);
    }
}

TEST_F(Runs, ContactOutcomeReplacesTheRunnersSteps) {
    struct Row {
        int32_t in_the_way, outcome;
        size_t ends;
    };
    for (const Row& row : {Row{1, 1, 0}, Row{1, 0, 1}, Row{-1, 1, 1}}) {
        begin();
        me.state(40, 4).set16(W::kMotion, 0x1B3E).set16(W::kFramesLeft, 5);
        in_the_way = row.in_the_way, outcome = row.outcome;
        frame(func_80138D30);
        // The runner's own end check is skipped only when somebody is in the way and the outcome
        // is nonzero. The last row has outcome 1 with nobody found, so that answer must not count.
        EXPECT_EQ(end_flags.size(), row.ends) << row.in_the_way << " " << row.outcome;
    }
}

// Both entries come in at sub-state 7 and go on to the contact step, 4. They share status 0x814;
// the first adds 0x1, the second 0x2 and 0x10000000.
TEST_F(Runs, EnteringWithASpecialStep) {
    struct Row {
        int16_t sub;
        uint8_t meter;
        bool row;
        int32_t motion;
        uint32_t w;
    };
    for (const Row& row : {Row{7, 0x04, false, 0x1B40, 0x815}, Row{7, 0x08, true, 0x1B46, 0x10000816}}) {
        begin();
        me.state(40, row.sub).set8(W::kMeterFlags, row.meter);
        row_bit(row.row);
        frame(func_80138D30);
        EXPECT_EQ(started, (std::vector<Started>{{row.motion, 3}}));
        EXPECT_EQ(me.u32(W::kFlags50), row.w);
        EXPECT_EQ(me.sub_state(), 4);
    }
}

// ---- contact outcomes -------------------------------------------------------------------

class Outcomes : public HandlerTest {
protected:
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<std::pair<uint32_t, int32_t>> forced;
    int connects = 0;
    uint32_t body_test = 0;
    int32_t counter3 = 0, counter4 = 0, three_way = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x8013FCBC, [this](uint8_t*, zarnet_context* c) { c->r2 = at(body_test); });
        fake(0x80130968);
        // One function answers two questions, told apart by its fourth argument: 3 returns
        // counter3 and anything else counter4.
        fake(0x80144414, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(U32(c->r7) == 3 ? counter3 : counter4)); });
        fake(0x800F9090, [this](uint8_t*, zarnet_context* c) { pairs.push_back({int32_t(U32(c->r5)), int32_t(U32(c->r7))}); });
        fake(0x800F8F88, [this](uint8_t*, zarnet_context* c) { forced.push_back({U32(c->r4), int32_t(U32(c->r5))}); });
        fake(0x8013A198, [this](uint8_t*, zarnet_context*) { ++connects; });
        fake(0x8013A584, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(three_way)); });
        begin();
    }
    void begin() {
        reset();
        pairs.clear(), forced.clear();
        connects = 0, body_test = 0, counter3 = counter4 = three_way = 0;
        me.set32(W::kEntry, kMoveEntry);
        // Byte 0x11 of the move entry is written by the row-bit hit, and the entry lies outside
        // the wrestler records, so it is cleared here for each case.
        w8(kMoveEntry + 0x11, 0);
        for (Wrestler* w : {&me, &other}) w->set16(W::kFlagsA, 0).state(40);
    }
    static constexpr uint32_t kMoveEntry = 0x80400000;
};

// The rules are tried in order and the first that fits settles the contact. Result 1 means the
// runner's own steps are replaced; it is not the same as a pair being formed, since the counter
// input and state 0x74 rows enter pair 0x75/0x76 and still return 0. In the same way the
// three-wrestler row returns 1 with neither a pair nor a connect.
TEST_F(Outcomes, OrderedRules) {
    struct Row {
        const char* name;
        uint32_t s;
        bool row_bit;
        uint16_t zone_r, zone_t;
        int16_t state_t, sub_t, frame_t, phase_t;
        uint8_t protection, t76, t6d;
        int32_t counter3, counter4, three_way;
        uint32_t result;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        int connects;
        uint32_t s_after;
    };
    const Row rows[] = {
        {"lying out of reach", 0, false, 0x08, 0x200, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0},
        {"protected", 0, false, 0x08, 0, 40, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, {}, 0, 0},
        {"protection with bit 0x10 goes on", 0, false, 0, 0, 40, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 1, {}, 1, 0},
        {"dazed, runner in zone 0x08", 0x04, false, 0x08, 0, 40, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 1, {{0x91, 0x92}}, 0, 0x8000000},
        {"dazed, runner without zone 0x08", 0, false, 0x10, 0, 40, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, {}, 0, 0},
        {"special start", 0x08, false, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {{0x64, 0x65}}, 0, 0x08},
        {"special start, marked", 0x88, false, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0x88},
        {"state 0x74, few presses", 0, false, 0x08, 0x08, 0x74, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, {{0x75, 0x76}}, 0, 0},
        {"state 0x74, many presses", 0, false, 0x08, 0x08, 0x74, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0},
        {"counter input", 0, false, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, {{0x75, 0x76}}, 0, 0},
        {"early in a strike", 0, false, 0x08, 0x08, 0x53, 4, 2, 0, 0, 0, 0, 0, 0, 0, 1, {}, 1, 0x200000},
        {"state 0x8A", 0, false, 0, 0, 0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0},
        {"state 0x37 in front", 0, false, 0x08, 0x08, 0x37, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, {{0x43, 0x44}}, 0, 0},
        {"side runner meets a lying one", 0, false, 0x20, 0x10, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {}, 1, 0},
        {"three-wrestler move", 0, false, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, {}, 0, 0},
        {"row bit, lying one", 0x04, true, 0x08, 0x10, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0x04},
        {"passed the active part, small", 0x40, false, 0, 0, 40, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, {}, 0, 0x40},
        {"passed the active part, same zone", 0x40, false, 0x08, 0x08, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {}, 1, 0x40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        me.set32(W::kFlags50, row.s).set16(W::kFlagsA, row.zone_r);
        w32(me.u32(W::kParamRow) + M::Param::kOptions, row.row_bit ? 4 : 0);
        other.state(row.state_t, row.sub_t).set16(W::kFlagsA, row.zone_t).set16(W::kFrame, uint16_t(row.frame_t));
        other.set16(W::kPhase, uint16_t(row.phase_t)).set8(W::kFlags72, row.protection).set8(W::kFlags76, row.t76);
        other.set8(W::kByte6D, row.t6d);
        counter3 = row.counter3, counter4 = row.counter4, three_way = row.three_way;
        // Real body, with 0x8013A198 faked, so a connecting run shows here only as a count. Its
        // pairs are checked in ConnectingRunPairs.
        EXPECT_EQ(call(func_80139AD4, {me.addr(), other.addr()}), row.result);
        EXPECT_EQ(pairs, row.pairs);
        EXPECT_EQ(connects, row.connects);
        // Some rules rewrite the status: the dazed row trades 0x04 for 0x8000000, and the early
        // strike adds 0x200000. Mark 0x80 beside 0x08 makes a special start pass without effect.
        EXPECT_EQ(me.u32(W::kFlags50), row.s_after);
    }
}

// This path uses no pair. The struck wrestler alone is forced into state 0x30, both of its links
// are set to the runner, index 0, and the old value at +0x48 is wiped. The result is 0 although
// the hit took effect, so the runner's own motion carries on.
TEST_F(Outcomes, RowBitHitsIntoAReactionState) {
    begin();
    me.set32(W::kFlags50, 0x84).set16(W::kFlagsA, 0x08);
    w32(me.u32(W::kParamRow) + M::Param::kOptions, 4);
    other.set16(W::kFlagsA, 0x40).set32(0x48, 0x1234);
    EXPECT_EQ(call(func_80139AD4, {me.addr(), other.addr()}), 0u);
    EXPECT_EQ(w8(kMoveEntry + 0x11), 3) << "the hit class goes into the shared move entry";
    EXPECT_EQ(other.u32(W::kFlags4C), 0x8C0000u);
    EXPECT_EQ(other.u32(0x48), 0u);
    EXPECT_EQ(other.s32(W::kOpponent), 0);
    EXPECT_EQ(other.s32(W::kHolder), 0);
    EXPECT_EQ(forced, (std::vector<std::pair<uint32_t, int32_t>>{{other.addr(), 0x30}}));
}

// Calls the function that OrderedRules only counts. Each row expects two consecutive state
// numbers. Status 0x800 is added on the plain, row-bit and 0x40 rows, but not on the clash or once
// 0x100 joins 0x40; a side runner gets 0x20000 against zone 0x10 and 0x40000 against zone 0x08.
TEST_F(Outcomes, ConnectingRunPairs) {
    struct Row {
        const char* name;
        uint32_t s;
        bool row_bit;
        uint16_t zone_r, zone_t;
        uint8_t t6d;
        std::pair<int32_t, int32_t> pair;
        uint32_t s_after;
    };
    const Row rows[] = {
        {"lying runner, the other down", 0x04, false, 0x10, 0, 0x02, {0x88, 0x89}, 0x04},
        {"zone 0x08 against 0x40", 0, false, 0x08, 0x40, 0, {0xAF, 0xB0}, 0},
        {"side runner, lying one", 0, false, 0x20, 0x10, 0, {0x9E, 0x9F}, 0x20000},
        {"side runner, standing one", 0, false, 0x20, 0x08, 0, {0x8F, 0x90}, 0x40000},
        {"clash", 0x80000, false, 0, 0, 0, {0x56, 0x57}, 0x80000},
        {"plain", 0, false, 0, 0, 0, {0x54, 0x55}, 0x800},
        {"passed the active part", 0x40, false, 0, 0, 0, {0xA2, 0xA3}, 0x840},
        {"passed, from the side", 0x140, false, 0, 0, 0, {0xA4, 0xA5}, 0x140},
        {"row bit and bit 4", 0x04, true, 0, 0, 0, {0x5C, 0x5D}, 0x804},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        me.set32(W::kFlags50, row.s).set16(W::kFlagsA, row.zone_r);
        w32(me.u32(W::kParamRow) + M::Param::kOptions, row.row_bit ? 4 : 0);
        other.set16(W::kFlagsA, row.zone_t).set8(W::kByte6D, row.t6d);
        call(func_8013A198, {me.addr(), other.addr()});
        EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{row.pair}));
        EXPECT_EQ(me.u32(W::kFlags50), row.s_after);
    }
}

// The two attackers get opposite side bits by comparing headings. u takes 0x10000 when its heading
// is equal or greater, so the tie at 100 goes the same way as 200 against 100, and 0x8000 when it
// is smaller.
TEST_F(Outcomes, ThreeWrestlerMoveSides) {
    struct Row {
        int32_t u_heading, r_heading;
        uint32_t u_side, r_side;
    };
    for (const Row& row : {Row{100, 100, 0x10000, 0x8000}, Row{100, 200, 0x8000, 0x10000}, Row{200, 100, 0x10000, 0x8000}}) {
        begin();
        // A third wrestler joins for the length of one round only; leave(2) at the end takes it
        // out again, so the next enter starts from the usual pair.
        Wrestler u = enter(2);
        u.facing(row.u_heading).set32(W::kFlags50, 0);
        me.facing(row.r_heading).set32(W::kFlags50, 0x80 | 0x04);
        call(func_8013A690, {u.addr(), me.addr(), other.addr(), 0x1000});
        // u takes over status 0x04 from the runner and the 0x1000 passed as the fourth argument.
        // In the first row that makes 0x11004.
        EXPECT_EQ(u.u32(W::kFlags50), row.u_side | 0x04 | 0x1000);
        // The runner keeps its side bit and 0x80 but loses the 0x04 it handed over, so the first
        // row ends at 0x9080.
        EXPECT_EQ(me.u32(W::kFlags50), (0x1000 & 0x7000) | ((row.r_side | 0x84) & 0x18080));
        EXPECT_EQ(forced, (std::vector<std::pair<uint32_t, int32_t>>{{u.addr(), 0x8C}, {me.addr(), 0x8D}, {other.addr(), 0x8E}}));
        // The links must agree in both directions: u holds wrestlers 0 and 1, and each of those
        // points back to 2.
        EXPECT_EQ(u.s32(W::kHeld1), 0);
        EXPECT_EQ(u.s32(W::kHeld2), 1);
        EXPECT_EQ(me.s32(W::kRelated), 2);
        EXPECT_EQ(other.s32(W::kOpponent), 2);
        EXPECT_EQ(other.s32(W::kRelated), 0);
        leave(2);
    }
}

} // namespace
