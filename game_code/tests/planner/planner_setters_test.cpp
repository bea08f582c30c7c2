// The planner's state setters and list draws, the small queries, the side
// distances, the facing test and the situation classifier over every
// wrestler state.
#include <map>
#include <set>

#include "planner_fixture.hpp"

GAME_DECL(8010CF88);
GAME_DECL(8010CFD0);
GAME_DECL(8010D030);
GAME_DECL(8010D374);
GAME_DECL(8010D3BC);
GAME_DECL(8010D404);
GAME_DECL(8010D460);
GAME_DECL(8010D4B8);
GAME_DECL(8010D590);
GAME_DECL(8010D67C);
GAME_DECL(8010DB94);
GAME_DECL(8010DC20);
GAME_DECL(8010DD50);

namespace {

using namespace planner_test;

constexpr uint32_t kListAt = 0x80310000;

class PlannerSetters : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
    }
    // The context before each switch: state 9, step 5, scratch 6, flag byte
    // `flags`, parameter 0x1234; the opponent in wrestler state 77.
    void prepare(uint8_t flags = 0xFF) {
        // None of these values is what a switch leaves behind, so each field a setter clears or
        // copies is seen to change. The opponent state goes the other way: 0 in the context and 77
        // in the record, so a 77 in the context proves the copy.
        set_cw(PC::kState, 9), set_cw(PC::kStep, 5), set_cw(PC::kScratch, 6), set_cb(PC::kFlags, flags);
        set_ch(PC::kOpponentState, 0), set_ch(PC::kParameter, 0x1234);
        other.state(77);
        self.set16(W::kFlagsB, 0);
    }
};

// The flag byte starts at 0xFF, so the expected value names the bits a setter clears: 0xFD is bit
// 1, 0xFE is bit 0 and 0xFC is both.
TEST_F(PlannerSetters, EachSetterWritesItsSet) {
    struct Case {
        const char* name;
        TranslatedFunc* setter;
        // Only 8010D67C is given a second argument. 0x10005 is stored as parameter 5, which shows
        // that just the low halfword is kept.
        uint32_t a0, a1;
        // False only for 8010D460 when asked for the state already held: it then leaves the step,
        // scratch and flags alone. 8010D374 given the same state 9 still restarts it.
        bool switched;
        uint8_t flags;
        int16_t parameter;
        // Bit 0 of the wrestler's kFlagsB halfword, which prepare() clears first so that a set bit
        // can come only from the setter.
        bool run_again;
    };
    const Case cases[] = {
        {"8010D374", func_8010D374, 12, 0, true, 0xFD, 0x1234, false},
        {"8010D3BC", func_8010D3BC, 12, 0, true, 0xFE, 0x1234, false},
        {"8010D404", func_8010D404, 12, 0, true, 0xFD, 0x1234, true},
        {"8010D460 new", func_8010D460, 12, 0, true, 0xFD, 0x1234, false},
        {"8010D460 same", func_8010D460, 9, 0, false, 0xFF, 0x1234, false},
        {"8010D67C", func_8010D67C, 12, 0x10005, true, 0xFC, 5, false},
        {"8010D374 same", func_8010D374, 9, 0, true, 0xFD, 0x1234, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prepare();
        call(k.setter, {k.a0, k.a1});
        // In the rows that ask for state 9 this line cannot tell a switch from none; the step,
        // scratch and opponent state below do that.
        EXPECT_EQ(state(), k.switched ? int32_t(k.a0) : 9);
        EXPECT_EQ(cs(PC::kStep), k.switched ? 0 : 5);
        EXPECT_EQ(cs(PC::kScratch), k.switched ? 0 : 6);
        EXPECT_EQ(ch(PC::kOpponentState), k.switched ? 77 : 0);
        EXPECT_EQ(cb(PC::kFlags), k.flags);
        EXPECT_EQ(ch(PC::kParameter), k.parameter);
        EXPECT_EQ((self.u16(W::kFlagsB) & 1) != 0, k.run_again);
    }
}

TEST_F(PlannerSetters, StateListDrawsTakeTheFirstThresholdNotBelowTheDraw) {
    state_list(kListAt, {{100, 20, 0x04}, {500, 21, 0x02}, {-1, 22, 0x81}});
    struct Case {
        int16_t draw;
        int32_t state;
        uint8_t flags; // from 0x80 before
    };
    // Traced at the edges: a draw of 100 is not above the first threshold and takes state 20, 101
    // passes it and takes 21, and 501 passes both and falls to the -1 entry. The entry's mark is
    // then put into the flag byte, 0x80 with 0x04 giving 0x84.
    const Case cases[] = {{0, 20, 0x84}, {100, 20, 0x84}, {101, 21, 0x82}, {500, 21, 0x82}, {501, 22, 0x81}, {999, 22, 0x81}};
    for (const Case& k : cases) {
        prepare(0x80);
        // The pool is filled with one value, so the result does not depend on the position in it;
        // the count taken from mark_draws() then proves that one list costs one draw.
        fill_pool(k.draw);
        mark_draws();
        call(func_8010D4B8, {kListAt});
        EXPECT_EQ(state(), k.state) << k.draw;
        EXPECT_EQ(cb(PC::kFlags), k.flags) << k.draw;
        EXPECT_EQ(cs(PC::kStep), 0);
        EXPECT_EQ(ch(PC::kOpponentState), 77);
        EXPECT_EQ(draws_since(), 1);
    }

    // The terminator first: its state, no mark.
    state_list(kListAt, {{-1, 30, 0}});
    // From 0x83 with a mark of 0 the byte becomes 0x80, so bits 0 and 1 are cleared before the
    // mark is added, while bit 7 is kept.
    prepare(0x83);
    call(func_8010D4B8, {kListAt});
    EXPECT_EQ(state(), 30);
    EXPECT_EQ(cb(PC::kFlags), 0x80);

    // 8010D590 acts only in state 0; elsewhere it draws nothing.
    prepare(0);
    // One mark serves both calls below: the count is still 0 after the call in state 9 and 1 after
    // the call in state 0.
    mark_draws();
    call(func_8010D590, {kListAt});
    EXPECT_EQ(state(), 9);
    EXPECT_EQ(draws_since(), 0);
    set_cw(PC::kState, 0);
    call(func_8010D590, {kListAt});
    EXPECT_EQ(state(), 30);
    EXPECT_EQ(draws_since(), 1);

    // A list without an end is cut after 64 entries and read as state 0.
    for (uint32_t k = 0; k < 64; ++k) state_list(kListAt + 6 * k, {{-2, int16_t(40 + k), 0}});
    // The entries before this one have threshold -2, which is neither the end mark nor reachable
    // by a draw. The pool still holds 999, so reading this 65th entry would give state 99 and mark
    // 0x04. Entries are 6 bytes apart.
    state_list(kListAt + 6 * 64, {{999, 99, 0x04}});
    prepare(0);
    call(func_8010D4B8, {kListAt});
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(cb(PC::kFlags), 0);
}

TEST_F(PlannerSetters, ValueListsAnswerTheValueOrZeroAtTheEnd) {
    auto value_list = [this](uint32_t at, std::initializer_list<std::pair<int32_t, uint16_t>> entries) {
        // An entry is 8 bytes here, a word threshold and a halfword value at +4, against the 6
        // bytes of a state list. `at` is a copy, so advancing it does not disturb the caller's
        // address.
        for (const auto& [threshold, value] : entries) w32(at, uint32_t(threshold)), w16(at + 4, value), at += 8;
    };
    // The value beside -1 is there to be ignored: a draw of 501 runs past 500 and must answer 0,
    // not 0x1234.
    value_list(kListAt, {{100, 0xA000}, {500, 0x0800}, {-1, 0x1234}});
    const std::pair<int16_t, uint32_t> cases[] = {{0, 0xA000}, {100, 0xA000}, {101, 0x0800}, {500, 0x0800}, {501, 0}};
    for (const auto& [d, expected] : cases) {
        fill_pool(d);
        mark_draws();
        EXPECT_EQ(call(func_8010DD50, {kListAt}), expected) << d;
        EXPECT_EQ(draws_since(), 1);
    }
    value_list(kListAt, {{-1, 0x1234}});
    EXPECT_EQ(call(func_8010DD50, {kListAt}), 0u);

    // The button list holds five entries; a sixth is never read.
    value_list(PD::kButtonList, {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {999, 6}});
    // 999 would match the sixth entry and answer 6, so an answer of 0 shows that the walk stopped
    // after five. With 35 the first threshold not below the draw is 40, hence 4.
    fill_pool(999);
    EXPECT_EQ(call(func_8010DD50, {PD::kButtonList}), 0u);
    fill_pool(35);
    EXPECT_EQ(call(func_8010DD50, {PD::kButtonList}), 4u);
}

TEST_F(PlannerSetters, StateQueriesAnswerForTheirStates) {
    Wrestler w = enter(2);
    // 0xFFF0 has its top bit set, so the expected 0xFFFFFFF0 also checks that the halfword at 0x88
    // is sign-extended.
    w.set16(0x88, 0xFFF0).set16(0x8A, 0x0123);
    struct Case {
        int16_t state;
        uint32_t picture, extra;
    };
    // State 90 answers the first query and 91 and 97 the second. For the other states the two
    // queries differ in their empty answer: all ones for the first, 0 for the second.
    const Case cases[] = {{90, 0xFFFFFFF0u, 0}, {91, 0xFFFFFFFFu, 0x123}, {97, 0xFFFFFFFFu, 0x123}, {89, 0xFFFFFFFFu, 0}};
    for (const Case& k : cases) {
        w.state(k.state);
        EXPECT_EQ(call(func_8010CF88, {2}), k.picture) << k.state;
        EXPECT_EQ(call(func_8010CFD0, {2}), k.extra) << k.state;
    }
}

TEST_F(PlannerSetters, SideDistancesAndFacing) {
    f64(PD::kSideFar, 200.0), f64(PD::kSideNear, 150.0);
    const uint32_t point = kListAt;
    f32(point, 10.0f), f32(point + 8, 20.0f);
    // With the point at 10 and 20 the values fit 200 - 20, 200 - 10, 150 + 20 and 150 + 10. Using
    // two different coordinates and limits makes a mixed-up side visible.
    const float expected[4] = {180.0f, 190.0f, 170.0f, 160.0f};
    for (uint32_t side = 0; side < 4; ++side) EXPECT_EQ(call_float(func_8010DB94, {side, point}), expected[side]);
    // 7.5 is none of the four distances, so finding it again proves that side 4 wrote no result.
    ctx.f0.fl = 7.5f;
    arg(0, 4), arg(1, point);
    run(func_8010DB94);
    EXPECT_EQ(ctx.f0.fl, 7.5f) << "another side leaves f0";

    // From record 0 at the origin the heading to record 1 at (0, 64) is 0.
    for (const auto& [facing, expected] : {std::pair{0, 0u}, {1023, 0u}, {1024, 1u}, {-1023, 0u}, {-1024, 1u}, {2048, 1u}}) {
        // The pairs bracket the limit on both sides of the heading: 1023 off still answers 0,
        // while 1024 off answers 1, and the sign does not matter.
        other.facing(facing);
        EXPECT_EQ(call(func_8010DC20, {self.addr(), other.addr()}), expected) << facing;
    }
}

// ---- the situation classifier ------------------------------------------------------------------

class Classifier : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        // The classifier takes no context argument, and state 121 depends on the context's flag
        // byte, so the current-context pointer must be set before any call.
        w32(P::kCurrent, context(0));
    }
    int32_t classify(const Wrestler& r, const Wrestler& a, int32_t previous) {
        return int32_t(call(func_8010D030, {r.addr(), a.addr(), uint32_t(previous)}));
    }
};

// The codes of the unconditional states, as the code -> states lists give them.
const std::map<int, std::vector<int>> kCodeStates = {
    {1, {1, 2, 138}}, {5, {6}}, {6, {176}}, {7, {49, 72, 74, 76, 78, 86, 87}},
    {8, {7, 8, 26, 31, 32, 33, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 172, 173}},
    {9, {40, 106}}, {10, {107}}, {12, {99, 101}}, {13, {84}}, {14, {9, 79, 80, 116}}, {15, {108}},
    {16, {53}}, {17, {56}}, {18, {54, 118}}, {19, {177}}, {21, {24, 55}}, {22, {63}}, {25, {82}},
    {26, {130, 131, 132, 133, 134}}, {27, {122, 123, 126, 127, 128, 129, 174}}, {28, {124, 125}},
    {29, {11}}, {30, {12}}, {33, {17, 19}}, {34, {18, 20}}, {35, {114}}, {36, {115}}, {37, {90}},
    {38, {91}}, {39, {92, 94}}, {40, {96}}, {41, {93, 95}}, {42, {97}}, {43, {139}}, {44, {136}},
    {45, {137}}, {47, {160, 161}}, {48, {27, 28}}, {49, {88, 102, 104}}, {50, {89, 103, 105}},
    {51, {21, 22, 23, 48}}, {52, {81}}, {53, {120, 157}}, {54, {119, 156}}, {55, {147}}, {56, {153}},
    {57, {167}}, {58, {57}}, {59, {59}}, {60, {169}}, {61, {69, 71, 77}}, {62, {73, 75}}, {63, {29}},
    {64, {171}}, {65, {170}},
};
// States whose code depends on other fields of the record, on the reference record or on the
// context flags; the second test covers these.
const std::set<int> kConditional = {3, 4, 10, 30, 34, 52, 83, 85, 121};
// Ranges with both ends included, so {5, 5} is one state. State 51 is here too, though it hands
// back the previous code instead of 0.
const std::vector<std::pair<int, int>> kWithoutCode = {
    {5, 5},     {13, 16},   {25, 25},   {50, 51},   {58, 58},   {60, 62},   {64, 68},   {70, 70},
    {98, 98},   {100, 100}, {109, 113}, {117, 117}, {135, 135}, {140, 146}, {148, 152}, {154, 155},
    {158, 159}, {162, 166}, {168, 168}, {175, 175},
};

TEST_F(Classifier, EveryStateHasItsCodeAndTheOverridesWin) {
    std::map<int, int> code_of;
    for (const auto& [code, states] : kCodeStates) {
        // emplace refuses a key that is already present, which catches a state entered under two
        // codes.
        for (int s : states) EXPECT_TRUE(code_of.emplace(s, code).second) << "state " << s << " listed twice";
    }
    std::set<int> without;
    for (const auto& [first, last] : kWithoutCode) {
        for (int s = first; s <= last; ++s) without.insert(s);
    }
    Wrestler r = enter(2), a = enter(0);
    // The range goes past both ends of 1 to 177, so -1, 0 and 178 are checked to give 0 as well.
    for (int s = -1; s <= 178; ++s) {
        SCOPED_TRACE(testing::Message() << "state " << s);
        const bool listed = code_of.count(s) != 0, conditional = kConditional.count(s) != 0;
        if (s >= 1 && s <= 177) {
            // The sum must be exactly 1: 0 would be a state missing from the three lists, and 2 a
            // state in two of them.
            EXPECT_EQ(int(listed) + int(conditional) + int(without.count(s)), 1) << "in exactly one list";
        }
        if (conditional) continue;
        r.state(int16_t(s));
        // Both reference records are tried because these codes must not depend on which one is
        // passed, unlike the conditional states.
        for (const Wrestler* ref : {&r, &a}) {
            // 99 is not a code in the lists, so getting it back for state 51 can only be the
            // previous value carried over.
            const int carried = s == 51 ? 99 : 0;
            r.set16(W::kFlagsD, 0);
            EXPECT_EQ(classify(r, *ref, 99), listed ? code_of[s] : carried);
            r.set16(W::kFlagsD, 0x20);
            EXPECT_EQ(classify(r, *ref, 99), 23);
            // 0x40 outranks 0x20: with both set (0x60) the answer is still 24, and both outrank
            // the code of the state itself.
            r.set16(W::kFlagsD, 0x40);
            EXPECT_EQ(classify(r, *ref, 99), 24);
            r.set16(W::kFlagsD, 0x60);
            EXPECT_EQ(classify(r, *ref, 99), 24);
        }
    }
}

TEST_F(Classifier, ConditionalStatesReadTheRecord) {
    struct Case {
        int16_t state;
        bool self; // the reference record is the record itself
        uint16_t f5a;
        uint8_t f76;
        // Treated as signed: in state 52 a phase of -5 answers 15 like phase 3, where an unsigned
        // reading would place it above 6 and answer 0.
        int16_t phase;
        uint8_t context_flags;
        uint16_t f5c;
        int32_t expected;
    };
    // In state 3 the bits 0x28 give 31 against another record but 3 against the record itself, and
    // adding 0x40 gives 32. In state 83 phase 5 gives 17 against another record and 11 against
    // itself. State 121 needs both the context's 0x40 and the record's 0x10; either one alone
    // gives 0.
    const Case cases[] = {
        {3, false, 0x00, 0, 0, 0, 0, 2},      {3, false, 0x20, 0, 0, 0, 0, 3},
        {3, true, 0x28, 0, 0, 0, 0, 3},       {3, false, 0x28, 0, 0, 0, 0, 31},
        {3, false, 0x68, 0, 0, 0, 0, 32},     {30, false, 0x68, 0, 0, 0, 0, 32},
        {30, true, 0x00, 0, 0, 0, 0, 2},      {4, false, 0x20, 0, 0, 0, 0, 3},
        {4, true, 0x08, 0, 0, 0, 0, 4},       {10, false, 0, 0x01, 0, 0, 0, 26},
        {10, false, 0, 0x08, 0, 0, 0, 26},    {10, false, 0, 0xF4, 0, 0, 0, 0},
        {34, true, 0, 0, 0, 0, 0, 8},         {34, false, 0, 0, 2, 0, 0, 8},
        {34, false, 0, 0, 1, 0, 0, 0},        {52, false, 0, 0, 3, 0, 0, 15},
        {52, false, 0, 0, -5, 0, 0, 15},      {52, false, 0, 0, 4, 0, 0, 20},
        {52, false, 0, 0, 6, 0, 0, 20},       {52, false, 0, 0, 7, 0, 0, 0},
        {83, true, 0, 0, 5, 0, 0, 11},        {83, false, 0, 0, 0, 0, 0, 1},
        {83, false, 0, 0, 3, 0, 0, 1},        {83, false, 0, 0, 4, 0, 0, 11},
        {83, false, 0, 0, 7, 0, 0, 11},       {83, false, 0, 0, 8, 0, 0, 11},
        {83, false, 0, 0, 5, 0, 0, 17},       {83, false, 0, 0, 6, 0, 0, 0},
        {83, false, 0, 0, 9, 0, 0, 0},        {83, false, 0, 0, -1, 0, 0, 0},
        {85, false, 0, 0, 2, 0, 0, 6},        {85, true, 0, 0, 1, 0, 0, 0},
        {121, false, 0, 0, 0, 0x40, 0x10, 46}, {121, false, 0, 0, 0, 0x40, 0, 0},
        {121, false, 0, 0, 0, 0x00, 0x10, 0},
    };
    Wrestler r = enter(2), a = enter(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "state " << k.state << " case " << (&k - cases));
        r.state(k.state, k.phase).set16(W::kFlags5A, k.f5a).set8(W::kFlags76, k.f76).set16(W::kFlagsA, k.f5c);
        r.set16(W::kFlagsD, 0);
        set_cb(PC::kFlags, k.context_flags);
        // No row expects 51, so a conditional state that wrongly handed back the previous code
        // would fail here.
        EXPECT_EQ(classify(r, k.self ? r : a, 51), k.expected);
        // The override is repeated for each row because it must also win over the codes that
        // depend on fields.
        r.set16(W::kFlagsD, 0x20);
        EXPECT_EQ(classify(r, k.self ? r : a, 51), 23);
    }
}

} // namespace
