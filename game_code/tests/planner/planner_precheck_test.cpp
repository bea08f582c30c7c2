// The pre-check chain of the action routines and its five checks, over
// match states of two to four wrestlers: the order of the chain, the
// interference scan, the opponent's-partner check, the partner check and
// the opponent check with its side states.
#include <bit>
#include <set>

#include "planner_fixture.hpp"

// Tests the order in which the pre-check chain asks its five checks and what ends it, then runs
// each check on its own against match records. The chain test fakes all five checks and compares
// which ones ran; the other tests call a real check and fake at most the grade or facing routine
// below it. Chances are scripted through a set of passing values and logged, so many cases state
// both the result and the chances asked. State, press and logs carry over between calls until
// reset() clears them.
GAME_DECL(8010355C);
GAME_DECL(801035DC);
GAME_DECL(80103B98);
GAME_DECL(80104148);
GAME_DECL(801042A4);
GAME_DECL(80104B3C);

namespace {

using namespace planner_test;

// No case expects this state as a new one, so finding it again means that the check wrote no
// state.
constexpr int32_t kUnchanged = 5;
// The same addresses as in the declarations above, as numbers, to install the fakes and to compare
// the recorded order.
constexpr uint32_t kInterference = 0x801035DC, kOpponentsPartner = 0x80103B98, kApplies = 0x80104148,
                   kPartner = 0x801042A4, kOpponentCheck = 0x80104B3C;
constexpr uint32_t kGrade = 0x80104E74, kFacing = 0x8010DC20;

// The chance script and the fakes read these members at call time, so a test can change the
// passing set, the grade or the facing answer between calls without installing a new fake.
class PlannerPrecheck : public PlannerTest {
protected:
    std::set<int32_t> passing;
    int32_t grade = 0;
    uint32_t facing_answer = 1;

    void SetUp() override {
        PlannerTest::SetUp();
        script_chances([this](int32_t p) { return passing.count(p) != 0; });
        // Limits of the checks: near 100, close 40, far 10, the opponent
        // check's 60.
        for (uint32_t a = 0x80155540; a <= 0x801555C8; a += 8) f64(a, 100.0);
        // These lines must follow the loop, which would set the first four back to 100. The
        // address of the 60 lies outside the loop's range.
        f64(0x80155548, 20.0), f64(0x80155558, 40.0), f64(0x80155560, 10.0), f64(0x80155590, 10.0);
        f64(0x80155678, 60.0);
        point_planner_at(0);
    }
    // Wrestler k in use at (x, z), facing wrestler `opponent`.
    Wrestler third(int k, float x, float z, int opponent = 1) {
        Wrestler w = enter(k, x, z);
        w.set32(W::kOpponent, uint32_t(opponent));
        return w;
    }
    // Grade, facing answer, positions and flags are not touched here, so a test has to set or undo
    // those itself.
    void reset(std::set<int32_t> pass = {}) {
        passing = std::move(pass);
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        set_ch(PC::kPressed, 0);
        mark_draws();
    }
    // The context keeps a distance as the bits of a float in a word. A plain conversion of 64.0
    // would store 64 instead of 0x42800000.
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
    void distance(float d) { set_cw(PC::kDistance, std::bit_cast<uint32_t>(d)); }
};

TEST_F(PlannerPrecheck, ChainOrderAndWhatEndsIt) {
    std::set<uint32_t> answering;
    for (uint32_t v : {kInterference, kOpponentsPartner, kApplies, kPartner, kOpponentCheck}) {
        // The set of answers is held by reference, so one assignment in the case loop changes all
        // five fakes. The address is copied because the loop variable ends with its pass.
        fake(v, [&answering, v](uint8_t*, zarnet_context* c) { c->r2 = answering.count(v) ? 1 : 0; });
    }
    struct Case {
        const char* name;
        uint32_t flags;
        std::set<uint32_t> answer;
        uint32_t result;
        std::vector<uint32_t> ran;
    };
    // Two gates show here. A 1 from the applies check does not end the chain but lets the partner
    // check run, and option bit 16 (0x10000) lets the opponent check run. In the sixth case the
    // partner check would answer 1, but it is passed over because the applies check answers 0, and
    // the opponent check gives the result.
    const Case cases[] = {
        {"none", 0, {}, 0, {kInterference, kOpponentsPartner, kApplies}},
        {"interference ends it", 0x10000, {kInterference, kOpponentsPartner}, 1, {kInterference}},
        {"opponent's partner", 0, {kOpponentsPartner}, 1, {kInterference, kOpponentsPartner}},
        {"applies alone does not end it", 0, {kApplies}, 0, {kInterference, kOpponentsPartner, kApplies, kPartner}},
        {"partner check", 0, {kApplies, kPartner}, 1, {kInterference, kOpponentsPartner, kApplies, kPartner}},
        {"partner check not asked", 0x10000, {kPartner, kOpponentCheck}, 1,
         {kInterference, kOpponentsPartner, kApplies, kOpponentCheck}},
        {"all five asked", 0x10000, {kApplies}, 0,
         {kInterference, kOpponentsPartner, kApplies, kPartner, kOpponentCheck}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kOptionWord, k.flags);
        answering = k.answer;
        calls.clear();
        EXPECT_EQ(call(func_8010355C, {}), k.result);
        // The result alone could not tell a swapped order, so the recorded addresses are compared
        // in sequence.
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) ran.push_back(c.vram);
        EXPECT_EQ(ran, k.ran);
    }
}

// The steps share one set of records, and each part clears its marks at the end, because a
// leftover mark would answer for the next part.
TEST_F(PlannerPrecheck, InterferenceWithoutPairs) {
    fake(kFacing, [this](uint8_t*, zarnet_context* c) { c->r2 = facing_answer; });
    perceived(64.0f);
    // Two wrestlers, no flag bits: the routine may decide, with no draw.
    reset();
    EXPECT_EQ(call(func_801035DC, {}), 0u);
    EXPECT_TRUE(asked.empty());

    // The self marked (+0x68): a third wrestler close by, or marked itself.
    self.set16(W::kFlags68, 1);
    // At z 150 the third wrestler does not count as close, so the self's mark alone gives 0.
    // Marking the third one, or moving it to z 50 without a mark, gives 1.
    Wrestler w2 = third(2, 0.0f, 150.0f);
    reset();
    EXPECT_EQ(call(func_801035DC, {}), 0u);
    w2.set16(W::kFlags68, 1);
    EXPECT_EQ(call(func_801035DC, {}), 1u);
    w2.set16(W::kFlags68, 0).pose_at(0.0f, 50.0f);
    EXPECT_EQ(call(func_801035DC, {}), 1u);
    self.set16(W::kFlags68, 0);

    // The opponent marked: handled unless the self's bit 5 keeps it for
    // perceived distances up to the limit.
    other.set16(W::kFlags68, 1);
    EXPECT_EQ(call(func_801035DC, {}), 1u);
    self.set16(W::kFlagsA, 0x20);
    // The limit itself still counts as within: 20.0 keeps the answer at 0, and 20.5 turns it to 1.
    perceived(20.0f);
    EXPECT_EQ(call(func_801035DC, {}), 0u);
    perceived(20.5f);
    EXPECT_EQ(call(func_801035DC, {}), 1u);
    other.set16(W::kFlags68, 0);
    self.set16(W::kFlagsA, 0);
    perceived(64.0f);

    // The first wrestler in state 137/139 decides: the self in slot 0
    // answers 0 though slot 2 is in 139; a stranger in 139 is handled.
    w2.state(139);
    self.state(137);
    EXPECT_EQ(call(func_801035DC, {}), 0u);
    self.state(0);
    EXPECT_EQ(call(func_801035DC, {}), 1u);
    w2.state(0);
}

TEST_F(PlannerPrecheck, CandidateScanStopsAtTheFirst) {
    fake(kFacing, [this](uint8_t*, zarnet_context* c) { c->r2 = facing_answer; });
    w32(M::kOptionWord, 0x10000);
    perceived(64.0f);
    Wrestler w2 = third(2, 30.0f, 0.0f);
    // This one stands closer than slot 2 and has the self as opponent, so it would ask for 800.
    // That happens just in the case where slot 2 is skipped as paired, which shows that slot order
    // rules and not distance.
    Wrestler w3 = third(3, 5.0f, 0.0f, 0);
    struct Case {
        const char* name;
        int32_t code;
        uint32_t facing;
        int32_t w2_opponent;
        uint8_t w2_paired;
        float perceived;
        std::vector<int32_t> asked;
    };
    // A candidate turned away asks for 1000, one whose opponent is the self for 800, one facing
    // another for 400. Codes 15, 16 and 20 halve these to 500, 400 and 200. A perceived distance
    // of exactly 10 asks for nothing.
    const Case cases[] = {
        {"turned away: 1000", 0, 0, 1, 0, 64.0f, {1000}},
        {"facing the self: 800", 0, 1, 0, 0, 64.0f, {800}},
        {"facing another: 400, the closer one not looked at", 0, 1, 1, 0, 64.0f, {400}},
        {"code 15 halves", 15, 0, 1, 0, 64.0f, {500}},
        {"code 16 halves", 16, 1, 0, 0, 64.0f, {400}},
        {"code 20 halves", 20, 1, 1, 0, 64.0f, {200}},
        {"paired records skipped", 0, 1, 1, 0x01, 64.0f, {800}},
        {"perceived at the limit: no chance", 0, 0, 1, 0, 10.0f, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        facing_answer = k.facing;
        w2.set32(W::kOpponent, uint32_t(k.w2_opponent)).set8(W::kFlags72, k.w2_paired);
        // Wrestler 3 answers as facing the self when it is reached.
        perceived(k.perceived);
        reset({});
        // Only a chance of 999 or more passes here.
        EXPECT_EQ(call(func_801035DC, {}), !k.asked.empty() && k.asked[0] >= 999 ? 1u : 0u);
        // A single value even after a failed chance shows that the scan does not go on to slot 3.
        EXPECT_EQ(asked, k.asked);
    }
    (void)w3;
}

TEST_F(PlannerPrecheck, OpponentsPartnerCheck) {
    fake(kFacing, [this](uint8_t*, zarnet_context* c) { c->r2 = facing_answer; });
    Wrestler w2 = third(2, 0.0f, 90.0f, 1), w3 = third(3, 0.0f, 120.0f, 2);
    // The self (slot 0) is linked with slot 3 and the opponent (slot 1) with slot 2, in both
    // directions. The planner is pointed again below because SetUp did so before these links were
    // set.
    other.set32(W::kPartner, 2), w2.set32(W::kPartner, 1);
    self.set32(W::kPartner, 3), w3.set32(W::kPartner, 0);
    point_planner_at(0);
    perceived(50.0f);
    struct Case {
        const char* name;
        uint32_t flags, rules;
        uint16_t self_a, other_a, p2_a;
        uint8_t self_control, other_control;
        int16_t other_state;
        std::set<int32_t> pass;
        uint32_t result;
        std::vector<int32_t> asked;
    };
    // The chance part asks for 512 first and then 250, and both must pass. Bit 5 (0x20) on the
    // opponent's partner ends it in between, so that case lists 512 alone. The last case gets
    // there without rule bit 6: 512 passes, 250 is asked and fails, and the result is 0.
    const Case cases[] = {
        {"bit 9 clear: no draw", 0, 0x40, 0x08, 0, 0, 0, 0, 0, {512}, 0, {}},
        {"opponent in 137: no draw", 0x200, 0x40, 0x08, 0, 0, 0, 0, 137, {512}, 0, {}},
        {"rule bit 6: the chance part", 0x200, 0x40, 0x08, 0, 0, 0, 0, 0, {512, 250}, 1, {512, 250}},
        {"chance part: P2 marked", 0x200, 0x40, 0x08, 0, 0x20, 0, 0, 0, {512}, 0, {512}},
        {"first route, opponent unpaired: handled", 0x200, 0, 0x10, 0, 0, 0, 0, 0, {}, 1, {}},
        {"first route kept by the opponent's side", 0x200, 0, 0x10, 0x10, 0, 0, 0, 0, {}, 0, {}},
        {"common tail: paired opponent, P2 marked", 0x200, 0, 0x08, 0x20, 0x08, 0, 0x08, 0, {}, 1, {}},
        {"common tail to the chance part", 0x200, 0, 0x08, 0x08, 0, 0, 0x08, 0, {512}, 0, {512, 250}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kOptionWord, k.flags), w32(M::kRuleWord, k.rules);
        self.set16(W::kFlagsA, k.self_a).set8(W::kControl, k.self_control);
        other.set16(W::kFlagsA, k.other_a).set8(W::kControl, k.other_control).state(k.other_state);
        w2.set16(W::kFlagsA, k.p2_a);
        reset(k.pass);
        EXPECT_EQ(call(func_80103B98, {}), k.result);
        EXPECT_EQ(asked, k.asked);
    }
}

TEST_F(PlannerPrecheck, WhenThePartnerCheckApplies) {
    Wrestler w2 = third(2, 0.0f, 90.0f);
    struct Case {
        const char* name;
        uint32_t flags, rules;
        uint8_t self_control, self_switch, w2_control, w2_switch;
        uint32_t result;
    };
    // Under option bit 9, rule bit 6 gives 1 even when the self has control bit 3; without the
    // rule bit that control bit gives 0. Under option bit 8 the self's control bits 0 and 1
    // matter. Ready means that the other wrestler has bit 1 in both control and switch. The last
    // row sets the switches but no control bit of the self, and gives 0.
    const Case cases[] = {
        {"bit 9 with rule bit 6", 0x200, 0x40, 0x08, 0, 0, 0, 1},
        {"bit 9, self unpaired", 0x200, 0, 0, 0, 0, 0, 1},
        {"bit 9, self paired, no bit 8", 0x200, 0, 0x08, 0, 0, 0, 0},
        {"bit 8, bit 0 with someone ready", 0x100, 0, 0x01, 0, 0x02, 0x02, 1},
        {"bit 8, bit 0, nobody ready", 0x100, 0, 0x01, 0, 0x02, 0, 0},
        {"bit 8, bit 1 and own switch", 0x100, 0, 0x02, 0x02, 0, 0, 1},
        {"bit 8, bit 1, someone ready", 0x100, 0, 0x02, 0, 0x02, 0x02, 1},
        {"bit 8 without control bits", 0x100, 0, 0, 0x02, 0x02, 0x02, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(M::kOptionWord, k.flags), w32(M::kRuleWord, k.rules);
        self.set8(W::kControl, k.self_control).set8(W::kSwitch, k.self_switch);
        w2.set8(W::kControl, k.w2_control).set8(W::kSwitch, k.w2_switch);
        EXPECT_EQ(call(func_80104148, {}), k.result);
    }
}

TEST_F(PlannerPrecheck, PartnerCheck) {
    fake(kGrade, [this](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(grade); });
    Wrestler w2 = third(2, 0.0f, -40.0f, 3);
    self.set32(W::kPartner, 2), w2.set32(W::kPartner, 0);
    point_planner_at(0);
    distance(50.0f);
    struct Case {
        const char* name;
        int32_t grade;
        int16_t partner_value, partner_state;
        uint8_t pair_copy, other_paired;
        uint16_t selection;
        std::set<int32_t> pass;
        uint32_t result;
        int32_t state;
        uint16_t pressed;
        std::vector<int32_t> asked;
    };
    // Where the result is 1, it comes with a new state or a press, not both. Grade 3 shows the two
    // ways of one chance: 500 passed gives 49, failed gives 51. A partner in 136 or 138 ends the
    // check before that chance, so nothing is asked although 500 would pass.
    const Case cases[] = {
        {"grade 0 before the value test", 0, 10, 0, 0x01, 0, 0, {}, 0, kUnchanged, 0, {}},
        {"grade 5 before the value test", 5, 10, 0, 0x01, 0, 0, {}, 0, kUnchanged, 0, {}},
        {"grade 1, both values high", 1, 64, 0, 0x01, 0, 0x8001, {}, 0, kUnchanged, 0, {}},
        {"grade 1, pair copy clear", 1, 10, 0, 0, 0, 0x8001, {}, 0, kUnchanged, 0, {}},
        {"grade 1, selection: state 6", 1, 10, 0, 0x01, 0, 0x0001, {500}, 1, 6, 0, {500}},
        {"grade 1, no selection: the press", 1, 10, 0, 0x01, 0, 0, {}, 1, kUnchanged, 1, {}},
        {"grade 3, partner in 136: no draw", 3, 10, 136, 0x01, 0, 0, {500}, 0, kUnchanged, 0, {}},
        {"grade 3, partner in 138: no draw", 3, 10, 138, 0x01, 0, 0, {500}, 0, kUnchanged, 0, {}},
        {"grade 3: 49", 3, 10, 0, 0x01, 0, 0, {500}, 1, 49, 0, {500}},
        {"grade 3: 51", 3, 10, 0, 0x01, 0, 0, {}, 1, 51, 0, {500}},
        {"grade 4, other direction: 50", 4, 10, 0, 0x01, 0, 0, {}, 1, 50, 0, {}},
        {"grade 2 without selection: 650", 2, 10, 0, 0x01, 0, 0, {650}, 1, 49, 0, {650}},
        {"grade 2, copy bit 1, opponent clear: the press", 2, 10, 0, 0x02, 0, 0, {}, 1, kUnchanged, 1, {}},
        {"grade 2, copy bit 1, paired opponent near: 6", 2, 10, 0, 0x02, 0x01, 0, {}, 1, 6, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grade = k.grade;
        w2.set16(W::kValue, uint16_t(k.partner_value)).state(k.partner_state);
        // Slot 3 is the partner's opponent, written by address because no wrestler is entered
        // there. Its value stays at 64, so the partner's own value decides: 10 lets the check go
        // on, and 64 ends it because both are then high.
        w16(M::kRecords + 3 * M::kRecordSize + W::kValue, 64);
        self.set8(W::kPartnerCopy, k.pair_copy).state(1);
        other.set8(W::kFlags72, k.other_paired);
        set_ch(PC::kSelection, int16_t(k.selection));
        set_ch(PC::kSelfSector, 7);
        reset(k.pass);
        EXPECT_EQ(call(func_801042A4, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(uint16_t(ch(PC::kPressed)), k.pressed);
        EXPECT_EQ(asked, k.asked);
        // Scripted chances do not count as draws, so any other number would mean that the check
        // drew from the pool by itself.
        EXPECT_EQ(draws_since(), 0);
    }
}

TEST_F(PlannerPrecheck, OpponentCheckSideStates) {
    fake(kGrade, [this](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(grade); });
    // The paired bit and a low value, together with grade 1 below, bring the check to the branch
    // that chooses a side state.
    other.set8(W::kFlags72, 0x01).set16(W::kValue, 10);
    // x_flags belong to the opponent and w to the self. z and own_direction are the two sectors in
    // the planner's context, while own_side is the sector in the self's record. A state of 0
    // stands for result 0 with nothing written.
    struct Case {
        const char* name;
        uint16_t x_flags, w;
        uint32_t rules;
        int16_t z, own_direction, own_side;
        int32_t state;
    };
    // The opponent's bits choose the group and the self's bits choose within it. Opposite means
    // two sectors on: with z 1, own side 3 gives 36 and own side 1 gives 42. Opponent bit 5 needs
    // rule bit 8 (0x100), while bit 3 works without it.
    const Case cases[] = {
        {"x bit 3, w bit 5", 0x08, 0x20, 0, 0, 0, 0, 37},
        {"x bit 3, w bit 6", 0x08, 0x40, 0, 0, 0, 0, 39},
        {"x bit 3 alone", 0x08, 0, 0, 0, 0, 0, 36},
        {"x bit 5 without rule bit 8", 0x20, 0, 0, 0, 0, 0, 0},
        {"x bit 5, w bit 3", 0x20, 0x08, 0x100, 0, 0, 0, 43},
        {"x bit 5, w bit 6, z 0", 0x20, 0x40, 0x100, 0, 0, 0, 45},
        {"x bit 5, w bit 6, z 1", 0x20, 0x40, 0x100, 1, 0, 0, 39},
        {"x bit 5, no w bit 4", 0x20, 0, 0x100, 0, 0, 0, 37},
        {"x bit 5, w bit 4, side opposite z", 0x20, 0x10, 0x100, 1, 0, 3, 36},
        {"x bit 5, w bit 4, other side", 0x20, 0x10, 0x100, 1, 0, 1, 42},
        {"x bit 6, w bit 3", 0x40, 0x08, 0x100, 0, 0, 0, 44},
        {"x bit 6, w bit 5, own direction 0", 0x40, 0x20, 0x100, 0, 0, 0, 41},
        {"x bit 6, w bit 5, own direction 2", 0x40, 0x20, 0x100, 0, 2, 0, 37},
        {"x bit 6, side 0", 0x40, 0, 0x100, 0, 0, 0, 133},
        {"x bit 6, side 2", 0x40, 0, 0x100, 0, 0, 2, 36},
        {"x without bits 3, 5, 6", 0x10, 0, 0x100, 0, 0, 0, 0},
    };
    grade = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.set16(W::kFlagsA, k.x_flags);
        self.set16(W::kFlagsA, k.w).set16(W::kSector, uint16_t(k.own_side));
        w32(M::kRuleWord, k.rules);
        set_ch(PC::kOpponentSector, k.z), set_ch(PC::kSelfSector, k.own_direction);
        reset();
        EXPECT_EQ(call(func_80104B3C, {}), k.state != 0 ? 1u : 0u);
        EXPECT_EQ(state(), k.state != 0 ? k.state : kUnchanged);
    }
}

TEST_F(PlannerPrecheck, OpponentCheckByGradeAndThirdWrestler) {
    fake(kGrade, [this](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(grade); });
    other.set8(W::kFlags72, 0x01).set16(W::kValue, 10);
    struct Case {
        const char* name;
        int32_t grade;
        float distance;
        int32_t state;
    };
    // The limit of 60 still counts as near: 60.5 gives state 78 and 60.0 gives 6. Grades 0 and 6
    // end the check with no state.
    const Case cases[] = {
        {"grade 2 far", 2, 60.5f, 78}, {"grade 3 at the limit", 3, 60.0f, 6}, {"grade 4", 4, 0.0f, 50},
        {"grade 0", 0, 0.0f, 0},       {"grade 6", 6, 0.0f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        grade = k.grade;
        distance(k.distance);
        reset();
        EXPECT_EQ(call(func_80104B3C, {}), k.state != 0 ? 1u : 0u);
        EXPECT_EQ(state(), k.state != 0 ? k.state : kUnchanged);
    }

    // Two wrestlers only: no third record, so only the opponent's value can
    // pass the value test.
    grade = 4;
    other.set16(W::kValue, 64);
    reset();
    EXPECT_EQ(call(func_80104B3C, {}), 0u);
    Wrestler w2 = third(2, 0.0f, 200.0f);
    // One value below 64 is enough. The opponent stays at 64, and the third wrestler's 63 turns
    // the result from 0 to 1.
    w2.set16(W::kValue, 63);
    EXPECT_EQ(call(func_80104B3C, {}), 1u);
    EXPECT_EQ(state(), 50);

    // The opponent's bit 1: 0 in states 137/139, else the press step, which
    // answers 1 even when the self state presses nothing.
    other.set8(W::kFlags72, 0x02).state(139);
    // The step above left state 50 behind, and the last line of the test expects the start state.
    reset();
    EXPECT_EQ(call(func_80104B3C, {}), 0u);
    other.state(0);
    self.state(5);
    EXPECT_EQ(call(func_80104B3C, {}), 1u);
    EXPECT_EQ(ch(PC::kPressed), 0);
    self.state(1);
    EXPECT_EQ(call(func_80104B3C, {}), 1u);
    EXPECT_EQ(ch(PC::kPressed), 1);
    EXPECT_EQ(state(), kUnchanged);
}

} // namespace
