// The planner's candidate lists: the set-up from synthetic source tables,
// the entry-number check, the entry properties, the splitter with its
// capacity cut, the picks of lists 4 and 5 and their position test.
#include "planner_fixture.hpp"

// Tests the planner's candidate lists by writing small tables into guest memory, calling the game
// routines and reading back what they left there. The helpers of the base fixture share one layout
// of 4-byte members, so a list can come from the set-up routine or be planted by hand. The picks
// run on a derived fixture whose fakes log which follow-up test was asked, while the position test
// runs on the base fixture against the real routine. Tables must be in place before the call that
// reads them.
GAME_DECL(800FBFA0);
GAME_DECL(8010A0DC);
GAME_DECL(8010A2F0);
GAME_DECL(8010A504);
GAME_DECL(8010A560);
GAME_DECL(8010A7B0);
GAME_DECL(8010A868);
GAME_DECL(80105950);

namespace {

using namespace planner_test;

// Guest address of the splitter's output: the first array starts here, the second 32 bytes further
// on.
constexpr uint32_t kArrays = 0x80310000;

// One 8-byte source row, with the mask word at +0 and the entry word at +4. A mask of 0 asks for
// no permission.
struct Source {
    uint32_t mask;
    int32_t entry;
};

class PlannerLists : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        clear(0x80153400, 0xF8);
        clear(P::kCountRows, 48);
        for (int l = 0; l < P::kLists; ++l) {
            for (int i = 0; i < 4; ++i) clear(P::list_of(l, i), P::kCandidateLists[l].stride);
        }
    }
    // Rows go in from the start of the table with no count or end marker, so rows past the given
    // ones keep their old content.
    void source(int list, std::initializer_list<Source> rows) {
        uint32_t at = P::kCandidateLists[list].source;
        for (const Source& r : rows) w32(at, r.mask), w32(at + 4, uint32_t(r.entry)), at += 8;
    }
    struct Member {
        int16_t entry;
        uint8_t flag;
        bool operator==(const Member&) const = default;
    };
    // The length comes from the caller and not from the stored count, so count and content are
    // checked apart. The fourth byte of a member is not looked at.
    std::vector<Member> members(int list, int i, int n) const {
        std::vector<Member> out;
        for (uint32_t k = 0; k < uint32_t(n); ++k) {
            const uint32_t at = P::list_of(list, i) + 4 * k;
            out.push_back({int16_t(w16(at)), w8(at + 2)});
        }
        return out;
    }
    int16_t count(int list, int i) const { return int16_t(w16(P::count_of(list, i))); }
    // An empty call sets the count to 0 but leaves old members in memory and writes no -1 marker.
    void set_list(int list, int i, std::initializer_list<Member> entries) {
        uint32_t at = P::list_of(list, i);
        for (const Member& m : entries) w16(at, uint16_t(m.entry)), w8(at + 2, m.flag), at += 4;
        w16(P::count_of(list, i), uint16_t(entries.size()));
    }
};

// Permission word 0xC holds bits 2 and 3. In list 0 the masks 0x1 and 0x10 share no bit with it
// and drop out, while 0, 0x4, 0x8 and 0xC stay, which leaves six of eight rows in source order.
// Entry 31 gets flag 1 from the wrestler's own group; 11 is flagged too but does not get past its
// mask.
TEST_F(PlannerLists, SetUpFiltersTheSourcesByMask) {
    Wrestler w = enter(2);
    permissions(2, 0x0000000C);
    flag_entry(2, 11);
    flag_entry(2, 31);
    flag_entry(0, 10); // another wrestler's group does not count
    source(0, {{0, 10}, {0x1, 11}, {0x4, 12}, {0, 13}, {0x8, 14}, {0x10, 15}, {0, 16}, {0xC, 17}});
    source(1, {{0x1, 20}, {0x2, 21}, {0x10, 22}, {0x20, 23}, {0x40, 24}, {0x80, 25}, {0x100, 26}, {0x200, 27}});
    source(2, {{0, 30}, {0, 31}, {0, 32}, {0, 33}});
    source(3, {{0x3, 40}, {0, 41}, {0x10, 42}});
    source(4, {{0x10, 50}, {0x10, 51}, {0x10, 52}, {0x4, 53}});
    source(5, {{0, 60}, {0, 61}, {0, 62}, {0, 63}});
    // Four members of 4 bytes fill list 5 up to offset 16, so an end marker or a fifth member
    // would overwrite this word.
    w32(P::list_of(5, 2) + 16, 0xDEADBEEF); // the word after list 5 of wrestler 2

    call(func_8010A560, {2});

    EXPECT_EQ(count(0, 2), 6);
    EXPECT_EQ(members(0, 2, 6), (std::vector<Member>{{10, 0}, {12, 0}, {13, 0}, {14, 0}, {16, 0}, {17, 0}}));
    EXPECT_EQ(count(1, 2), 0);
    EXPECT_EQ(int16_t(w16(P::list_of(1, 2))), -1) << "an empty list starts with -1";
    EXPECT_EQ(count(2, 2), 4);
    EXPECT_EQ(members(2, 2, 4), (std::vector<Member>{{30, 0}, {31, 1}, {32, 0}, {33, 0}}));
    EXPECT_EQ(count(3, 2), 1);
    EXPECT_EQ(members(3, 2, 1), (std::vector<Member>{{41, 0}}));
    EXPECT_EQ(count(4, 2), 1);
    EXPECT_EQ(members(4, 2, 1), (std::vector<Member>{{53, 0}}));
    EXPECT_EQ(count(5, 2), 4);
    EXPECT_EQ(w32(P::list_of(5, 2) + 16), 0xDEADBEEFu);
    EXPECT_EQ(count(0, 0), 0) << "other wrestlers' counts stay";
    (void)w;
}

TEST_F(PlannerLists, MatchSetUpBuildsListsEntryAndProperties) {
    // The match set-up in its order: lists, entry number, check, properties.
    permissions(0, 0x1);
    w16(block(0) + M::Param::kEntryA, 70);
    w32(block(0) + M::Param::kOptions, 0x4);
    // Seven rows carry mask 0x2, which permission 0x1 does not meet, so entry 5 alone is admitted.
    // Rows left at mask 0 would be admitted as well and spoil the count of 1.
    source(0, {{0x1, 5}, {0x2, 6}, {0x2, 6}, {0x2, 6}, {0x2, 6}, {0x2, 6}, {0x2, 6}, {0x2, 6}});
    // The row for 70 asks for bit 0, which the wrestler has, so the number survives the check.
    // Otherwise it would fall to 0 and the property step would no longer see 70.
    w32(PD::kEntryChecks, 70), w32(PD::kEntryChecks + 4, 0x1), w32(PD::kEntryChecks + 8, 0);
    for (uint32_t k = 0; k < 27; ++k) w16(PD::kProperties + 2 * k, uint16_t(0x100 + k));
    w16(M::kSourceIndexes + 2 * 236, 0);
    call(func_800FBFA0, {0});
    EXPECT_EQ(count(0, 0), 1);
    EXPECT_EQ(int32_t(w32(P::kEntryNumbers)), 70);
    EXPECT_EQ(uint16_t(ch(PC::kProperties)), 0x103) << "70 with option bit 2: index 3";
}

TEST_F(PlannerLists, EntryCheckClearsAnUnpermittedEntry) {
    struct Row {
        int32_t entry;
        uint32_t mask;
        int32_t selector;
    };
    // Two rows name 70 with different masks. With permission 0x01 the third row would allow it,
    // but the first match asks for 0x10, so the number becomes 0.
    const Row rows[] = {{70, 0x10, 0}, {80, 0x10, 1}, {70, 0x1, 0}, {0, 0x1, 0}};
    // 999 is a number no case uses, so the rows left over after the four real ones cannot match.
    for (uint32_t k = 0; k < 17; ++k) w32(PD::kEntryChecks + 12 * k, 999);
    for (uint32_t k = 0; k < 4; ++k) {
        w32(PD::kEntryChecks + 12 * k, uint32_t(rows[k].entry));
        w32(PD::kEntryChecks + 12 * k + 4, rows[k].mask);
        w32(PD::kEntryChecks + 12 * k + 8, uint32_t(rows[k].selector));
    }
    struct Case {
        int32_t entry;
        uint32_t word34;
        uint16_t half38;
        int32_t expected;
    };
    const Case cases[] = {
        {70, 0x10, 0, 70},  {70, 0x01, 0, 0},   // the first row decides, not the later one
        {80, 0x10, 0, 0},   {80, 0, 0x10, 80},  // selector 1 reads +0x38
        {55, 0, 0, 55},     {0, 0, 0, 0},       // unlisted stays; a listed 0 stays 0
        {0, 0x1, 0, 0},
    };
    for (const Case& k : cases) {
        w32(P::kEntryNumbers, uint32_t(k.entry));
        permissions(0, k.word34);
        w16(block(0) + M::Param::kExtraBits, k.half38);
        call(func_8010A7B0, {0});
        EXPECT_EQ(int32_t(w32(P::kEntryNumbers)), k.expected) << k.entry << " " << k.word34 << " " << k.half38;
    }
}

TEST_F(PlannerLists, EntryPropertiesByEntryNumber) {
    // The values are all different, 0x100 plus the index, so the halfword found in the context
    // tells which index was chosen.
    for (uint32_t k = 0; k < 27; ++k) w16(PD::kProperties + 2 * k, uint16_t(0x100 + k));
    struct Case {
        int32_t entry;
        bool b;
        int index; // -1: 0 written
    };
    // The index does not simply rise with the number: 102 gives 9 and 108 gives 10, but 104 and
    // 105 between them give 18 and 19. Gaps such as 84, 85, 87 and 89 write 0 and not a
    // neighbour's property.
    const Case cases[] = {
        {5, false, 0},    {20, true, 0},    {25, true, 0},    {65, false, 1},   {70, false, 2},   {72, true, 3},
        {73, false, 4},   {76, false, 4},   {77, false, 5},   {80, false, 5},   {81, false, 6},   {83, false, 6},
        {86, false, 7},   {94, false, 7},   {90, false, 8},   {98, false, 8},   {102, false, 9},  {108, false, 10},
        {113, false, 10}, {118, false, 11}, {123, false, 11}, {128, false, 12}, {129, false, 12}, {130, false, 13},
        {132, false, 13}, {134, false, 14}, {136, false, 14}, {138, false, 15}, {139, false, 15}, {186, false, 16},
        {190, false, 16}, {192, false, 17}, {198, false, 17}, {104, false, 18}, {105, false, 19}, {200, false, 20},
        {202, false, 20}, {205, false, 21}, {256, false, 22}, {257, false, 23}, {278, false, 24}, {273, false, 25},
        {275, false, 26}, {0, false, -1},   {1, false, -1},   {4, false, -1},   {84, false, -1},  {85, false, -1},
        {87, false, -1},  {89, false, -1},  {131, false, -1}, {201, false, -1}, {-5, false, -1},  {70000, true, -1},
    };
    for (const Case& k : cases) {
        w32(P::kEntryNumbers + 4, uint32_t(k.entry));
        // 0x3 sets the two bits below bit 2, so the false cases also show that those are not taken
        // for it.
        w32(block(1) + M::Param::kOptions, k.b ? 0x4 : 0x3);
        // The planted value tells a written 0 from a field the routine left alone, which the -1
        // cases depend on.
        set_ch(PC::kProperties, 0x7777, 1);
        call(func_8010A868, {1});
        EXPECT_EQ(uint16_t(ch(PC::kProperties, 1)), k.index < 0 ? 0 : 0x100 + k.index) << k.entry;
    }
}

// A nonzero flag sends a member to the first array and flag 0 to the second; the result is the
// number in the first. Here 7 (flag 1) and 9 (flag 3) go there, so the result is 2. Entries keep
// their sign when widened to 32 bits, as -8 shows.
TEST_F(PlannerLists, SplitterKeepsOrderAndCutsOversizedCounts) {
    set_list(3, 0, {{7, 1}, {-8, 0}, {9, 3}});
    // The count passed below is 9, but list 3 has room for three members. Without the cut, 55 with
    // its flag of 1 would become the third word of the first array, at kArrays + 8.
    w16(P::list_of(3, 0) + 12, 55), w8(P::list_of(3, 0) + 14, 1); // the next wrestler's list 3
    clear(kArrays, 64);
    w32(kArrays + 12, 0xCAFEF00D);
    w32(kArrays + 32 + 12, 0xCAFEF00D);
    EXPECT_EQ(call(func_8010A504, {9, kArrays, kArrays + 32, P::list_of(3, 0)}), 2u);
    EXPECT_EQ(w32(kArrays), 7u);
    EXPECT_EQ(w32(kArrays + 4), 9u);
    EXPECT_EQ(int32_t(w32(kArrays + 32)), -8);
    EXPECT_EQ(w32(kArrays + 8), 0u) << "nothing past the list's three members";
    EXPECT_EQ(w32(kArrays + 36), 0u);
    EXPECT_EQ(w32(kArrays + 12), 0xCAFEF00Du);
    EXPECT_EQ(w32(kArrays + 32 + 12), 0xCAFEF00Du);
    // The -1 of the next call arrives as 0xFFFFFFFF and must be read as signed. Taken as a huge
    // count it would be cut to three and give 2 again.
    EXPECT_EQ(call(func_8010A504, {0, kArrays, kArrays + 32, P::list_of(3, 0)}), 0u);
    EXPECT_EQ(call(func_8010A504, {uint32_t(-1), kArrays, kArrays + 32, P::list_of(3, 0)}), 0u);
}

// Puts fakes in place of the two follow-up tests, so a pick is judged by which test it asks and
// what it does with the answer. The fakes read the answers at call time, so a case can change them
// after SetUp.
class ListPicks : public PlannerLists {
protected:
    void SetUp() override {
        PlannerLists::SetUp();
        other.set16(W::kFlagsA, 0x20);
        fake(0x80105338, [this](uint8_t*, zarnet_context* c) {
            acted.push_back(-1);
            c->r2 = S32(corner_answer);
        });
        fake(0x80105950, [this](uint8_t*, zarnet_context* c) {
            acted.push_back(int32_t(U32(c->r4)));
            c->r2 = S32(position_answer);
        });
        // State 5 serves as the mark for no new state; among these cases the picks that write one
        // write 46.
        set_cw(PC::kState, 5);
    }
    std::vector<int32_t> acted; // -1: the corner test; else the position test's mode
    uint32_t corner_answer = 1, position_answer = 1;
};

TEST_F(ListPicks, FlaggedMembersFirstThenTheRest) {
    struct Case {
        const char* name;
        TranslatedFunc* pick;
        int list;
        std::vector<Member> members;
        bool chance_passes;
        std::vector<int16_t> draws;
        uint32_t corner, position;
        uint32_t expected;
        std::vector<int32_t> acted;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // In the first case draw 2 gives 2 mod 2 = 0, the flagged 264, which goes to the corner test.
    // In the second, draw 1 gives 265, asked as mode 1; it fails, and another draw among the
    // unflagged gives 266, asked as mode 0. Entry 268 sets state 46 without either test. The last
    // case takes 5 mod 3 = 2, the third member.
    const std::vector<Case> cases = {
        {"list 4: flagged 264 acts", func_8010A0DC, 4, {{266, 0}, {264, 1}, {265, 1}}, true, {2}, 1, 1, 1, {-1}, 5, {400}},
        {"flagged fails, unflagged acts", func_8010A0DC, 4, {{266, 0}, {264, 1}, {265, 1}}, true, {1, 0}, 1, 0, 0, {1, 0}, 5, {400}},
        {"chance fails: unflagged only", func_8010A0DC, 4, {{268, 0}, {264, 1}}, false, {0}, 1, 1, 1, {}, 46, {400}},
        {"list 4 does not know 263", func_8010A0DC, 4, {{263, 0}}, true, {0}, 1, 1, 0, {}, 5, {}},
        {"list 5: 263 is its corner entry", func_8010A2F0, 5, {{263, 1}}, true, {0}, 1, 1, 1, {-1}, 5, {500}},
        {"list 5: 264 unknown, no rest", func_8010A2F0, 5, {{264, 1}}, true, {0}, 1, 1, 0, {}, 5, {500}},
        {"signed remainder picks by draw", func_8010A2F0, 5, {{265, 0}, {266, 0}, {268, 0}}, true, {5}, 1, 1, 1, {}, 46, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_list(k.list, 0, {});
        uint32_t at = P::list_of(k.list, 0);
        for (const Member& m : k.members) w16(at, uint16_t(m.entry)), w8(at + 2, m.flag), at += 4;
        w16(P::count_of(k.list, 0), uint16_t(k.members.size()));
        corner_answer = k.corner, position_answer = k.position;
        acted.clear(), asked.clear();
        size_t next = 0;
        std::vector<int16_t> draws = k.draws;
        // One draw too many makes at() throw, and one too few shows in the check of next below.
        // Since next is held by reference and ends with this pass of the loop, the fake has to be
        // replaced before another pick is called.
        fake(0x8014088C, [&next, draws](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(int32_t(draws.at(next++)))); });
        all_chances(k.chance_passes);
        set_cw(PC::kState, 5);
        EXPECT_EQ(call(k.pick, {0}), k.expected);
        EXPECT_EQ(acted, k.acted);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(next, k.draws.size()) << "draws taken";
    }

    // Nothing is drawn without the opponent's +0x5C bit 5 or with an empty list.
    int drawn = 0;
    fake(0x8014088C, [&drawn](uint8_t*, zarnet_context* c) { ++drawn, c->r2 = 0; });
    all_chances(true);
    asked.clear();
    set_list(4, 0, {{268, 1}});
    other.set16(W::kFlagsA, 0);
    EXPECT_EQ(call(func_8010A0DC, {0}), 0u);
    other.set16(W::kFlagsA, 0x20);
    // Member 268 is still in memory here, so the pick has to go by the count of 0.
    set_list(4, 0, {});
    EXPECT_EQ(call(func_8010A0DC, {0}), 0u);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(drawn, 0);
}

// Modes 0, 1 and 2 ask for permission bits 10, 9 and 11 and give states 73, 72 and 74. Mode 3
// gives none even with all three bits set (0xE00). Mode 1 also wants a value above 30 or code 1.
TEST_F(PlannerLists, PositionTestByMode) {
    f64(PD::kPositionWide, 20.0), f64(PD::kPositionDeep, 100.0);
    flag_entry(0, 265, 0x2000000);
    struct Case {
        const char* name;
        int32_t mode;
        float x, z;
        int16_t extra;
        int32_t code;
        uint32_t permissions;
        int32_t state;
    };
    // Both coordinates must be beyond the wide limit of 20 to refuse: (25, 64) fails, while (-25,
    // -19) passes because 19 is within it. The deep limit refuses at exactly 100.
    const Case cases[] = {
        {"mode 1", 1, 0.0f, 64.0f, 31, 0, 0x200, 72},
        {"mode 1, code 1 instead of the value", 1, 0.0f, 64.0f, 30, 1, 0x200, 72},
        {"mode 1, value 30", 1, 0.0f, 64.0f, 30, 0, 0x200, 5},
        {"mode 1 without bit 9", 1, 0.0f, 64.0f, 31, 0, 0x400, 5},
        {"mode 1, code 15 with entry 265's bit 25", 1, 0.0f, 64.0f, 31, 15, 0x200, 5},
        {"mode 0, code 15: entry 266 has no bit 25", 0, 0.0f, 64.0f, 31, 15, 0x400, 73},
        {"mode 2", 2, 0.0f, 64.0f, 0, 0, 0x800, 74},
        {"mode 2 without bit 11", 2, 0.0f, 64.0f, 0, 0, 0x600, 5},
        {"mode 3", 3, 0.0f, 64.0f, 31, 1, 0xE00, 5},
        {"both coordinates wide", 1, 25.0f, 64.0f, 31, 0, 0x200, 5},
        {"x wide, z narrow", 1, -25.0f, -19.0f, 31, 0, 0x200, 72},
        {"too deep", 1, 0.0f, 100.0f, 31, 0, 0x200, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f32(P::kOpponentPosition, k.x), f32(P::kOpponentPosition + 8, k.z);
        set_ch(PC::kOpponentExtra, k.extra), set_cw(PC::kOpponentCode, uint32_t(k.code));
        permissions(0, k.permissions);
        set_cw(PC::kState, 5);
        EXPECT_EQ(call(func_80105950, {uint32_t(k.mode)}), k.state != 5 ? 1u : 0u);
        EXPECT_EQ(state(), k.state);
    }
    // Late in a counted match (mode byte set, count below 4) with +0x6A bit 3.
    self.set8(W::kControl, 0x08);
    w8(P::kModeByte, 1), w32(P::kCount, 3);
    f32(P::kOpponentPosition, 0.0f), f32(P::kOpponentPosition + 8, 64.0f);
    // Position and permission are those of the passing mode 2 case, so the count decides alone: 3
    // refuses and 4 lets it through.
    permissions(0, 0x800);
    EXPECT_EQ(call(func_80105950, {2}), 0u);
    w32(P::kCount, 4);
    EXPECT_EQ(call(func_80105950, {2}), 1u);
}

} // namespace
