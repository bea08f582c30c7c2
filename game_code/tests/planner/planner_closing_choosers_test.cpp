// The choosers that the closing chooser and the first action routine hand
// their decision to: the two choosers for an opponent that targets the self
// wrestler, the entry-property chooser, the far-range decision, the
// entry-number step, the branch picker and its two branches; and a seeded
// run of the pre-check chain and closing chooser through the planner entry.
#include <bit>
#include <deque>
#include <set>

#include "planner_fixture.hpp"

// The declared routines are called here directly as func_ plus the address. Four of them, the
// step, the picker and two branches, also have an address constant below, because one test runs
// them for real while another puts a fake at that address.
GAME_DECL(8010355C);
GAME_DECL(801408D8);
GAME_DECL(800FDB50);
GAME_DECL(80105B5C);
GAME_DECL(80105DD0);
GAME_DECL(801064B0);
GAME_DECL(80106D68);
GAME_DECL(80109084);
GAME_DECL(801096C0);
GAME_DECL(80109354);
GAME_DECL(80109B08);
GAME_DECL(80109CF0);

namespace {

using namespace planner_test;

// reset() writes this value as the state before a call, so a row that expects it says the routine
// left the state alone and, where it acted at all, did so through another routine.
constexpr int32_t kUnchanged = 5;
constexpr uint32_t kPickList = 0x8010D4B8, kApproach = 0x800FE854, kEntryCheck = 0x801077C4, kFacing = 0x8010DC20,
                   kCorner = 0x80105338, kSwitch77 = 0x8010A034, kSideCheck = 0x801054EC, kStep = 0x801096C0,
                   kPicker = 0x80109354, kBranch0 = 0x80109B08, kBranch1 = 0x80109CF0, kBranch2 = 0x80109E48;

// One recorded call, reduced to what the tables compare. The defaulted equality lets a whole list
// of calls be checked in order with a single EXPECT_EQ.
struct Ran {
    uint32_t vram, a0;
    bool operator==(const Ran&) const = default;
};

// Every test here follows the same cycle: write the game data a row needs, call reset() with the
// scripted answers, call one routine, then compare the state, the chance values asked for and the
// routines reached.
class PlannerChoosers : public PlannerTest {
protected:
    // Answers for the chance test, used from the front. A row lists them only up to the last true
    // one that matters, since an exhausted script answers false.
    std::deque<bool> answers;
    // Addresses of the faked routines that report 1, meaning they acted; the other faked ones
    // report 0 and the caller goes on to its next option.
    std::set<uint32_t> acting;
    // This is not touched by reset(). A test that changes it has to set it again for each row, as
    // EntryNumberStep does.
    uint32_t facing_answer = 1;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
        script_chances([this](int32_t) {
            if (answers.empty()) return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
        // The fake captures v by value because it outlives the loop, but reads acting through
        // this, so a later reset() changes its result without installing it again. kStep is left
        // out, as EntryNumberStep runs the real routine; ChooserOrder installs its own fake for
        // it.
        for (uint32_t v : {kPickList, kApproach, kEntryCheck, kCorner, kSwitch77, kSideCheck, kPicker, kBranch0,
                           kBranch1, kBranch2}) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = acting.count(v) ? 1 : 0; });
        }
        // Facing is a question and not an action, so its answer comes from its own field and not
        // from the acting set.
        fake(kFacing, [this](uint8_t*, zarnet_context* c) { c->r2 = facing_answer; });
        w8(P::kB34, 1), w8(P::kB35, 1), w8(P::kB36, 1), w8(P::kB37, 1), w8(P::kB39, 1);
    }
    // Turns the recorded calls into the list the rows expect, in call order. An unexpected call
    // that isn't filtered out makes a row fail, so the rows also prove which routines were not
    // reached.
    std::vector<Ran> ran() const {
        std::vector<Ran> out;
        for (const RecordedCall& c : calls) {
            // The chance test is dropped because its values are already compared through asked,
            // and the facing question because it is no decision. Without this filter each row
            // would have to list those calls too.
            if (c.vram == 0x801408D8 || c.vram == kFacing || c.vram == 0x80032050) continue;
            // The argument matters only for these two: the address of the list to pick from, and
            // the number given to the approach routine. Others are recorded with 0, so that
            // leftover register contents can't decide a comparison.
            out.push_back({c.vram, c.vram == kPickList || c.vram == kApproach ? c.a0 : 0});
        }
        return out;
    }
    // Context words are written as raw 32-bit values, so the float goes in by its bit pattern. A
    // plain conversion would store the integer 10 for 10.0f, which reads back as a tiny float.
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
    void distance(float d) { set_cw(PC::kDistance, std::bit_cast<uint32_t>(d)); }
    // Call this after a row's data is written and just before the routine under test. It drops the
    // calls and chance values of the previous row, which would otherwise be counted in this one;
    // game memory written by earlier rows stays as it is.
    void reset(std::deque<bool> seq, std::set<uint32_t> act = {}) {
        answers = std::move(seq);
        acting = std::move(act);
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        // Starting from 0 is what makes the check for 16 in EntryNumberStep meaningful in each
        // row, since the value can't be left over from the row before.
        set_ch(PC::kHeld, 0);
        mark_draws();
    }
};

TEST_F(PlannerChoosers, TargetChoosersNeedTheSelfAsTarget) {
    f64(0x80155728, 20.0);
    // The flag with a perceived distance of 10, below the limit of 20, opens the first chooser's
    // close branch, and state 7 opens the second one's. Both would therefore decide at once if the
    // target check let them through.
    other.set32(W::kFlags50, 0x40).state(7);
    perceived(10.0f);
    for (TranslatedFunc* f : {func_80105B5C, func_80105DD0}) {
        // The planner under test belongs to wrestler 0, so target 2 is someone else. The scripted
        // answers are all true, which shows that the routine leaves before it asks for a chance
        // and not because a chance failed.
        other.set32(W::kOpponent, 2);
        reset({true, true, true});
        call(f, {});
        EXPECT_EQ(state(), kUnchanged);
        EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(ran().empty());
        other.set32(W::kOpponent, 0);
        reset({true, true, true});
        call(f, {});
        // Only the target changed between the two halves, so a changed state shows that the target
        // alone held the chooser back. Which state is chosen is checked in the next two tests.
        EXPECT_NE(state(), kUnchanged);
    }
}

TEST_F(PlannerChoosers, ElevenChooser) {
    // The scaled chance is 300 * 0.5 = 150, the value that the middle rows and the second question
    // of the flagged rows ask for.
    w16(0x80152A98 + 2, 300), f32(0x80152A84 + 4, 0.5f); // s = 150
    // The first three limits split the perceived distance: 10 lies under 20 for the flagged
    // branch, 90 is beyond 80, 50 falls between 40 and 80, and 30 is under 40. The 0.5 belongs to
    // the scaled chance: (512 + 100) * 0.5 * 150 = 45900.
    f64(0x80155728, 20.0), f64(0x80155730, 80.0), f64(0x80155738, 40.0), f64(0x80155740, 0.5);
    set_ch(PC::kSelfMeter, 100);
    struct Case {
        const char* name;
        uint32_t flags50;
        float perceived;
        int32_t level;
        std::deque<bool> seq;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // In the third row the first question, 512, fails, and the routine falls through to the choice
    // by distance. With 10 under 40 it ends in the same list as the near row.
    const Case cases[] = {
        {"flagged close: 52", 0x40, 10.0f, 0, {true, true}, 52, {512, 150}, {}},
        {"flagged close: 24", 0x40, 10.0f, 0, {true}, 24, {512, 150}, {}},
        {"flagged, skill fails: by distance", 0x40, 10.0f, 0, {false, true}, kUnchanged, {512, 45900},
         {{kPickList, 0x80152A5C}}},
        {"far: approach", 0, 90.0f, 0, {true}, kUnchanged, {300}, {{kApproach, 2}}},
        {"far: list", 0, 90.0f, 0, {}, kUnchanged, {300}, {{kPickList, 0x801529D0}}},
        {"middle: chance list", 0, 50.0f, 0, {true}, kUnchanged, {150}, {{kPickList, 0x80152A1C}}},
        {"middle: plain list", 0, 50.0f, 0, {}, kUnchanged, {150}, {{kPickList, 0x801529F0}}},
        // The product of two per-mille values always passes.
        {"near: skill and meter scaled", 0, 30.0f, 0, {}, kUnchanged, {45900}, {{kPickList, 0x80152A5C}}},
        {"near: the guard gap", 0, 30.0f, 5, {}, kUnchanged, {}, {{kPickList, 0x80152A70}}},
    };
    other.set8(W::kControl, 0x04);
    // The gap of 141 - 100 = 41 is there in every row, but it changes the outcome only in the last
    // one, where the level is 5: that row asks for no chance and uses another list.
    set_ch(PC::kOpponentValue, 141), set_ch(PC::kSelfValue, 100);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        other.set32(W::kFlags50, k.flags50).set32(W::kOpponent, 0);
        perceived(k.perceived);
        set_cw(PC::kLevel, uint32_t(k.level));
        reset(k.seq);
        call(func_80105B5C, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerChoosers, EightChooser) {
    // Two chance tables, 300 for the one the rows call open and 100 for the plain one. Doubled
    // they give the 600 and 200 seen in the rows, so the value asked for tells which table was
    // read.
    w16(0x80152AEC + 2, 300), w16(0x80152AF4 + 2, 100), f32(0x80152AD8 + 4, 2.0f);
    // The 0.5 and 0.25 scale the skill question when the opponent is in state 38 or 39: 512 + 100
    // = 612 becomes 306 or 153. The 60 is the limit that the far rows pass with 70.
    f64(0x80155748, 2.0), f64(0x80155750, 1.0), f64(0x80155758, 60.0), f64(0x80155760, 0.5),
        f64(0x80155768, 0.25);
    set_ch(PC::kSelfMeter, 100);
    struct Case {
        const char* name;
        int16_t o_state, o_value, self_value;
        uint8_t o_object;
        uint32_t options;
        int32_t level;
        float perceived;
        std::deque<bool> seq;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // A passed table chance gives 57 and a failed one 56. The guard gap row has an empty script
    // and still reaches its second question, because a chance of 1000 passes without help; an
    // unanswered 612 ends the row at level 6 with the state unchanged.
    const Case cases[] = {
        {"state 7, low value: 57", 7, 50, 0, 0, 0, 0, 10.0f, {true}, 57, {300}, {}},
        {"state 7, value 100: 56", 7, 100, 0, 0, 0, 0, 10.0f, {}, 56, {600}, {}},
        {"far: chance list", 0, 0, 0, 0, 0, 0, 70.0f, {true}, kUnchanged, {200}, {{kPickList, 0x80152AB8}}},
        {"far, block bit 2: open table", 0, 0, 0, 0, 0x04, 0, 70.0f, {true}, kUnchanged, {600},
         {{kPickList, 0x80152AB8}}},
        {"far: approach", 0, 0, 0, 0, 0, 0, 70.0f, {false, true}, kUnchanged, {200, 200}, {{kApproach, 2}}},
        {"far: plain list", 0, 0, 0, 0, 0, 0, 70.0f, {}, kUnchanged, {200, 200}, {{kPickList, 0x80152AA0}}},
        {"value lead: 35", 0, 0, 101, 0, 0, 0, 10.0f, {true}, 35, {600}, {}},
        {"value lead at level 6: no 35", 0, 0, 101, 0, 0, 6, 10.0f, {}, kUnchanged, {612}, {}},
        {"skill: plain table", 0, 0, 0, 0, 0, 0, 10.0f, {true, true}, 57, {612, 100}, {}},
        {"opponent object bit: open table", 0, 0, 0, 1, 0, 0, 10.0f, {true}, 56, {612, 300}, {}},
        {"opponent in 38", 38, 0, 0, 0, 0, 0, 10.0f, {}, kUnchanged, {306}, {}},
        {"opponent in 39", 39, 0, 0, 0, 0, 0, 10.0f, {}, kUnchanged, {153}, {}},
        {"guard gap: 1000", 0, 41, 0, 0, 0, 5, 10.0f, {}, 56, {1000, 100}, {}},
    };
    other.set8(W::kControl, 0x04);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The values that vary between rows are all written again here, zeros included, because
        // nothing restores them between rows. A new column needs its write in this loop as well.
        other.state(k.o_state).set8(W::kObject, k.o_object).set32(W::kOpponent, 0);
        set_ch(PC::kOpponentValue, k.o_value), set_ch(PC::kSelfValue, k.self_value);
        w32(block(0) + M::Param::kOptions, k.options);
        set_cw(PC::kLevel, uint32_t(k.level));
        perceived(k.perceived);
        reset(k.seq);
        call(func_80105DD0, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerChoosers, EntryPropertyChooser) {
    // All ten limits differ, so a comparison against the wrong one tends to land in another
    // branch. Rows sit just past the limit they aim at: 81 for 80, 61 for 60, 71 for 70, 91 for
    // 90, 86 for 85, 56 for 55, 96 for 95 and 66 for 65.
    const double limits[10] = {80, 60, 70, 50, 90, 30, 85, 55, 95, 65};
    for (int k = 0; k < 10; ++k) f64(0x80155798 + 8 * uint32_t(k), limits[k]);
    // The three chances 111, 222 and 333 differ so that asked names the table that was read. The
    // 50 is no chance but a limit for the opponent's extra value: 50 is still within it and 51 is
    // beyond.
    w16(0x80152BEC + 2, 111), w16(0x80152C04 + 2, 222), w16(0x80152BE0 + 2, 50), w16(0x80152BF8 + 2, 333);
    // The perceived copy is far off: only the distance counts.
    perceived(1000.0f);
    // Rows are filled by position, so the order of these fields is part of the table. Adjacent
    // numeric columns swapped by mistake would mostly compile without complaint.
    struct Case {
        const char* name;
        uint8_t entry_flag;
        uint16_t properties;
        int32_t code;
        uint8_t meter, object, b38, o_6d;
        uint16_t o_60;
        int16_t extra, o_value;
        uint32_t options, word38;
        float distance;
        std::deque<bool> seq;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // The property words combine bits: 0x2100 is bits 13 and 8, 0x2400 is 13 and 10, and 0x6110 is
    // 14, 13, 8 and 4. The row for bit 14 also sets the opponent's flag halfword to 1, so it
    // differs from the one above it in two inputs. At 30 the quick row counts as middle, while 29
    // is near.
    const Case cases[] = {
        {"code 21 with meter bit 1", 0, 0, 21, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 60, {}, {}},
        {"bit 10: 61", 1, 0x2400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 61, {}, {}},
        {"bit 10 without the flag: step 5", 0, 0x2400, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 10.0f, {}, 2, {333}, {}},
        {"bit 8 far: 50", 1, 0x2100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 81.0f, {}, 50, {}, {}},
        {"bit 8: 58", 1, 0x2100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 61.0f, {}, 58, {}, {}},
        {"bit 8: bit 4 against the opponent's facing", 1, 0x2110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 105,
         {}, {}},
        {"bit 8: bit 14 gives 2", 1, 0x6110, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10.0f, {}, 2, {}, {}},
        {"bit 8: 1", 1, 0x2100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 1, {}, {}},
        {"bit 13 stopped by the opponent byte", 1, 0x2100, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 10.0f, {}, kUnchanged, {},
         {{kPickList, 0x80152B8C}}},
        {"no bit 13: 50", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 71.0f, {}, 50, {}, {}},
        {"no bit 13: 23", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 23, {}, {}},
        {"bit 3 without meter bit 2: on", 1, 0x0008, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {true}, kUnchanged,
         {333}, {{kPickList, 0x80152B8C}}},
        {"quick far: skill list", 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 91.0f, {true}, kUnchanged, {512},
         {{kPickList, 0x80152BBC}}},
        {"quick far: 49", 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 91.0f, {}, 49, {512}, {}},
        {"quick near: list", 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 29.0f, {}, kUnchanged, {},
         {{kPickList, 0x80152B8C}}},
        {"quick middle: 49", 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 30.0f, {}, 49, {}, {}},
        {"code 31: 49", 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {true}, 49, {111}, {}},
        {"code 31: list", 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, kUnchanged, {111},
         {{kPickList, 0x80152BBC}}},
        {"extra 91: 59", 0, 0, 0, 0, 0, 0, 0, 0, 91, 39, 0, 0, 10.0f, {true}, 59, {222}, {}},
        {"far: plain list", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96.0f, {}, kUnchanged, {512},
         {{kPickList, 0x80152BC8}}},
        {"beyond the last limit: 58", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 66.0f, {}, 58, {}, {}},
        {"block bit 2: list", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 10.0f, {}, kUnchanged, {},
         {{kPickList, 0x80152B98}}},
        {"extra within the limit: low list", 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 10.0f, {}, kUnchanged, {333},
         {{kPickList, 0x80152BB0}}},
        {"extra beyond the limit: 12", 0, 0, 0, 0, 0, 0, 0, 0, 51, 0, 0, 0, 10.0f, {true}, 12, {333}, {}},
        {"opponent byte, extra within: list", 0, 0, 0, 0x04, 0, 0, 0x08, 0, 50, 0, 0, 0, 10.0f, {}, kUnchanged, {},
         {{kPickList, 0x80152B8C}}},
        {"meter bit 2: 50", 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 86.0f, {}, 50, {}, {}},
        {"meter bit 2: 58", 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 56.0f, {}, 58, {}, {}},
        {"meter bit 2: 23", 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {true}, 23, {300}, {}},
        {"meter bit 2: 2", 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 10.0f, {}, 2, {300}, {}},
        {"meter bit 2, word bits: no chance", 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0x04, 0x800000, 10.0f, {},
         kUnchanged, {}, {{kPickList, 0x80152B98}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w8(P::kEntryFlags, k.entry_flag);
        set_ch(PC::kProperties, int16_t(k.properties));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        self.set8(W::kMeterFlags, k.meter).set8(W::kObject, k.object);
        w8(P::kB38, k.b38);
        other.set8(W::kByte6D, k.o_6d).set16(W::kFlagsC, k.o_60);
        set_ch(PC::kOpponentExtra, k.extra), set_ch(PC::kOpponentValue, k.o_value);
        // The last row needs both this word and the one below it. With the two at 0 the same meter
        // bit asks for a chance of 300 and ends in 23 or 2; with them set it asks for nothing and
        // picks from a list.
        w32(block(0) + M::Param::kOptions, k.options);
        w32(block(0) + 0x38, k.word38);
        distance(k.distance);
        reset(k.seq);
        call(func_801064B0, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerChoosers, FarDecision) {
    // The 30 is a strict limit, since a perceived distance of exactly 30 returns 0. Beyond 80 the
    // 59 comes into play, and the last chance is asked only beyond 50: the rows at 60 can reach
    // it, while those at 40 go straight to the list.
    f64(0x80155800, 30.0), f64(0x80155808, 80.0), f64(0x80155810, 50.0);
    w8(block(0) + 0x15, 7); // q = 2
    // The 300 sits two halfwords into its table, which matches q = 2. It is asked for as it is by
    // the rows for 50 and 58, and as 300 / 5 = 60 for the last chance.
    w16(0x80152C30 + 4, 300), w16(0x80152C38 + 2, 222);
    // The pairing test: match word, flag bit 9, both paired, the
    // opponent's partner (itself) at bit 4, quadrant = NOT 1 AND 2.
    const auto pairing = [&](bool on) {
        w32(0x80175AAC, on ? 1 : 0);
        w32(M::kOptionWord, on ? 0x200 : 0);
        self.set8(W::kControl, on ? 0x08 : 0);
        other.set8(W::kControl, on ? 0x08 : 0).set16(W::kFlagsA, on ? 0x10 : 0);
        // The quadrant stays at 2 in both settings. NOT 1 AND 2 is 2, so this condition holds
        // throughout and the others alone turn the pairing off.
        set_ch(PC::kOpponentQuadrant, 2);
    };
    struct Case {
        const char* name;
        float perceived;
        bool pairing;
        int32_t code;
        uint8_t meter, o_meter;
        uint16_t selection;
        uint32_t options, rules;
        std::deque<bool> seq;
        std::set<uint32_t> act;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // The first row sets up the pairing, the meter bit and a passing answer, yet returns 0 without
    // a question, so the distance is tested before everything else. In the pairing rows three
    // passes lead to the approach, a failed third to 50, and a failed second to the entry check.
    // The result is 1 even when the state is left to a list.
    const Case cases[] = {
        {"not beyond: 0", 30.0f, true, 15, 0x02, 0, 1, 0x04, 0, {true}, {}, 0, kUnchanged, {}, {}},
        {"60", 40.0f, false, 0, 0x02, 0, 1, 0x04, 0, {}, {}, 1, 60, {}, {}},
        {"59 far off", 81.0f, false, 0, 0, 0, 0, 0, 0, {true}, {}, 1, 59, {222}, {}},
        {"code 16: 50", 40.0f, false, 16, 0, 0, 0, 0, 0, {true}, {}, 1, 50, {300}, {}},
        {"meter bits: 58", 40.0f, false, 0, 0x04, 0, 0, 0, 0, {}, {}, 1, 58, {300}, {}},
        {"pairing: approach", 40.0f, true, 0, 0, 0, 1, 0, 0, {true, true, true}, {}, 1, kUnchanged,
         {512, 750, 750}, {{kApproach, 1}}},
        {"pairing: 50", 40.0f, true, 0, 0, 0, 1, 0, 0, {true, true}, {}, 1, 50, {512, 750, 750}, {}},
        {"pairing, second chance fails: entry check", 40.0f, true, 0, 0, 0, 1, 0, 0, {true}, {}, 1, kUnchanged,
         {512, 750}, {{kEntryCheck, 0}, {kPickList, 0x80152C1C}}},
        {"entry check acts", 40.0f, false, 0, 0, 0, 1, 0, 0, {}, {kEntryCheck}, 1, kUnchanged, {},
         {{kEntryCheck, 0}}},
        {"opponent meter bit 2: 51", 40.0f, false, 0, 0, 0x04, 1, 0, 0, {}, {}, 1, 51, {}, {{kEntryCheck, 0}}},
        {"rule bit 16: list without the last chance", 60.0f, false, 0, 0, 0, 1, 0, 0x10000, {}, {}, 1, kUnchanged,
         {}, {{kEntryCheck, 0}, {kPickList, 0x80152C1C}}},
        {"a fifth of T: 50", 60.0f, false, 0, 0, 0, 1, 0, 0, {true}, {}, 1, 50, {60}, {{kEntryCheck, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        pairing(k.pairing);
        perceived(k.perceived);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        self.set8(W::kMeterFlags, k.meter);
        other.set8(W::kMeterFlags, k.o_meter);
        set_ch(PC::kSelection, int16_t(k.selection));
        w32(block(0) + M::Param::kOptions, k.options);
        w32(M::kRuleWord, k.rules);
        reset(k.seq, k.act);
        // The acting set is passed on here because the routine stops when the entry check reports
        // 1. When it reports 0 the routine goes on to 51, the last chance or the list.
        EXPECT_EQ(call(func_80106D68, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerChoosers, EntryNumberStep) {
    // Both limits are strict. For situation 20 a distance of 61 gives 58 while exactly 60 gives
    // 65; for the other entries 71 is past the limit of 70. Entry 105 ignores the distance and
    // gives 5 even at 99.
    f64(0x801559C0, 60.0), f64(0x801559C8, 70.0);
    struct Case {
        const char* name;
        int32_t entry, code;
        uint8_t meter, recovery, flags;
        uint16_t properties;
        float distance;
        uint32_t facing;
        std::set<uint32_t> act;
        uint32_t result;
        int32_t state;
        std::vector<Ran> ran;
    };
    // Several rows carry a second condition that would decide otherwise, which fixes the order.
    // Entry 71 with meter bit 2 would give 104, but situation 20 wins; entry 0 has property bit 9,
    // which gives 12 for entry 300, and still returns 0. Entries 252 and 254 answer the facing
    // question in opposite ways: when facing, 252 gives 2 and 254 gives 111.
    const Case cases[] = {
        {"situation 20 first: 58", 256, 20, 0x06, 0, 0, 0, 61.0f, 1, {}, 1, 58, {}},
        {"situation 20 first: 65", 71, 20, 0x06, 0, 0, 0, 60.0f, 1, {}, 1, 65, {}},
        {"71 with meter bit 2: 104", 71, 0, 0x04, 0, 0, 0, 0.0f, 1, {}, 1, 104, {}},
        {"82, recovery bit: on to 60", 82, 0, 0x06, 0x04, 0, 0, 0.0f, 1, {}, 1, 60, {}},
        {"entry 0", 0, 0, 0, 0, 0, 0x0200, 0.0f, 1, {}, 0, kUnchanged, {}},
        {"property bit 3 without meter bit 2", 252, 0, 0, 0, 0, 0x0008, 0.0f, 1, {}, 0, kUnchanged, {}},
        {"256 acted", 256, 0, 0, 0, 0, 0, 0.0f, 1, {kCorner}, 1, kUnchanged, {{kCorner, 0}}},
        {"256 not acted", 256, 0, 0, 0, 0, 0, 0.0f, 1, {}, 0, kUnchanged, {{kCorner, 0}}},
        {"257 needs meter bit 2", 257, 0, 0, 0, 0, 0, 0.0f, 1, {kCorner}, 0, kUnchanged, {}},
        {"257 with meter bit 2", 257, 0, 0x04, 0, 0, 0x0008, 0.0f, 1, {kCorner}, 1, kUnchanged, {{kCorner, 0}}},
        {"252 facing: 2", 252, 0, 0, 0, 0, 0, 0.0f, 1, {}, 1, 2, {}},
        {"252 turned: 111", 252, 0, 0, 0, 0, 0, 0.0f, 0, {}, 1, 111, {}},
        {"254 facing: 111", 254, 0, 0, 0, 0, 0, 0.0f, 1, {}, 1, 111, {}},
        {"105: 5", 105, 0, 0, 0, 0, 0, 99.0f, 1, {}, 1, 5, {}},
        {"273", 273, 0, 0, 0, 0, 0, 0.0f, 1, {kSwitch77}, 1, kUnchanged, {{kSwitch77, 0}}},
        {"275 needs meter bit 2", 275, 0, 0, 0, 0, 0, 0.0f, 1, {kSwitch77}, 0, kUnchanged, {}},
        {"other beyond reach: 58", 192, 0, 0, 0, 0, 0x1000, 71.0f, 1, {}, 1, 58, {}},
        {"bit 12, marked, turned: 111", 192, 0, 0, 0, 0x10, 0x1000, 0.0f, 0, {}, 1, 111, {}},
        {"bit 12, marked, facing, bit 14: 2", 192, 0, 0, 0, 0x10, 0x5000, 0.0f, 1, {}, 1, 2, {}},
        {"bit 12: 192 gives 14", 192, 0, 0, 0, 0, 0x1000, 0.0f, 1, {}, 1, 14, {}},
        {"bit 12: 198 gives 17", 198, 0, 0, 0, 0, 0x1000, 0.0f, 1, {}, 1, 17, {}},
        {"bit 12: 104 gives 4", 104, 0, 0, 0, 0, 0x1000, 0.0f, 1, {}, 1, 4, {}},
        {"bit 12: 278 asks the side check", 278, 0, 0, 0, 0, 0x1000, 0.0f, 1, {kSideCheck}, 1, kUnchanged,
         {{kSideCheck, 0}}},
        {"bit 12: other entries 0", 300, 0, 0, 0, 0, 0x1000, 0.0f, 1, {}, 0, kUnchanged, {}},
        {"bit 13 unmarked: 0", 300, 0, 0, 0, 0, 0x2000, 0.0f, 1, {}, 0, kUnchanged, {}},
        {"bit 13 marked, facing: 1", 300, 0, 0, 0, 0x10, 0x2000, 0.0f, 1, {}, 1, 1, {}},
        {"bit 8 with bit 4: 1", 300, 0, 0, 0, 0, 0x0110, 0.0f, 0, {}, 1, 1, {}},
        {"bit 8 turned: 111", 300, 0, 0, 0, 0, 0x0100, 0.0f, 0, {}, 1, 111, {}},
        {"bit 9: 12", 300, 0, 0, 0, 0, 0x0200, 0.0f, 1, {}, 1, 12, {}},
        {"no bits: 0", 300, 0, 0, 0, 0, 0, 0.0f, 1, {}, 0, kUnchanged, {}},
    };
    self.set8(W::kObject, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w32(P::kEntryNumbers, uint32_t(k.entry));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        self.set8(W::kMeterFlags, k.meter).set8(W::kRecoveryFlags, k.recovery);
        set_cb(PC::kFlags, k.flags);
        set_ch(PC::kProperties, int16_t(k.properties));
        distance(k.distance);
        facing_answer = k.facing;
        reset({}, k.act);
        // The result must be checked along with the state. A row that chooses 5 has the same state
        // as one that did nothing, and there the result of 1 makes the difference.
        EXPECT_EQ(call(func_801096C0, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(ran(), k.ran);
        // Holds for every row, those that return 0 included, so the held value is written whether
        // or not the step finds an action.
        EXPECT_EQ(ch(PC::kHeld), 16);
    }
}

TEST_F(PlannerChoosers, ChooserOrder) {
    f64(0x801559A8, 60.0);
    // This chance is asked for when the opponent's extra value is 81. If it passes, the result is
    // 126 or 59; if it fails, the decision goes on to the branch picker.
    w16(0x80152CD4 + 2, 444);
    struct Case {
        const char* name;
        uint8_t entry_flag, meter;
        uint16_t selection, extra_bits;
        uint32_t flags;
        int16_t extra;
        int32_t code;
        std::deque<bool> seq;
        std::set<uint32_t> act;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // Each row switches off what decided the one before it, so the table walks down the chooser's
    // order. The rows for 126 and 59 differ in the option flag 0x100, which adds the second
    // question of 50, and in the answer given to it.
    const Case cases[] = {
        {"entry step acts", 1, 0, 1, 0, 0, 0, 0, {}, {kStep}, kUnchanged, {}, {{kStep, 0}}},
        {"104 by the kinds", 0, 0x04, 0x0400, 0x04, 0, 0, 0, {true}, {}, 104, {25}, {}},
        {"60", 0, 0x06, 0, 0, 0, 0, 0, {}, {}, 60, {}, {}},
        {"126", 0, 0, 1, 0, 0x100, 81, 0, {true, true}, {}, 126, {444, 50}, {}},
        {"59", 0, 0, 1, 0, 0, 81, 0, {true}, {}, 59, {444}, {}},
        {"situation 20 out of reach", 0, 0, 0, 0, 0, 80, 20, {}, {}, 58, {}, {}},
        {"the branch picker", 0, 0, 0, 0, 0, 81, 0, {}, {}, kUnchanged, {444}, {{kPicker, 0}}},
    };
    // The step is faked only in this test, to see that its result of 1 ends the chooser. Its own
    // decisions are covered by EntryNumberStep.
    fake(kStep, [this](uint8_t*, zarnet_context* c) { c->r2 = acting.count(kStep) ? 1 : 0; });
    // One unit past the limit of 60 for all rows. It decides only in the row for situation 20,
    // which becomes 58.
    distance(61.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w8(P::kEntryFlags, k.entry_flag);
        self.set8(W::kMeterFlags, k.meter);
        set_ch(PC::kSelection, int16_t(k.selection));
        w16(block(0) + M::Param::kExtraBits, k.extra_bits);
        w32(M::kOptionWord, k.flags);
        set_ch(PC::kOpponentExtra, k.extra);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        reset(k.seq, k.act);
        call(func_80109084, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

TEST_F(PlannerChoosers, BranchPicker) {
    f64(0x801559B0, 60.0), f64(0x801559B8, 60.0);
    // With both bytes at 2 the picker's proposal is branch 2 whenever the chance of 400 passes,
    // which is also the branch that the flags 0x20 and 0x40 turn into a new draw.
    w8(P::kB25, 2), w8(P::kB26, 2);
    struct Case {
        const char* name;
        uint16_t self_a;
        uint8_t meter;
        int16_t draw;
        std::deque<bool> seq;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<Ran> ran;
    };
    // When the 400 fails, the branch is the draw modulo 3: 7 gives 1 and 8 gives 2. A 2 that the
    // flags rule out is drawn again modulo 2, so 5 gives 1, while 4 and 8 give 0.
    const Case cases[] = {
        {"skill fails", 0, 0, 0, {}, kUnchanged, {512}, {}},
        {"byte 2: branch 2", 0, 0, 0, {true, true}, kUnchanged, {512, 400}, {{kBranch2, 0}}},
        {"byte 2 redrawn under flag 0x20", 0x20, 0, 5, {true, true}, kUnchanged, {512, 400}, {{kBranch1, 0}}},
        {"byte 2 redrawn under flag 0x40", 0x40, 0, 4, {true, true}, kUnchanged, {512, 400}, {{kBranch0, 0}}},
        {"drawn 1", 0, 0, 7, {true}, kUnchanged, {512, 400}, {{kBranch1, 0}}},
        {"drawn 2 redrawn", 0x20, 0, 8, {true}, kUnchanged, {512, 400}, {{kBranch0, 0}}},
        {"meter bits 2 and 3: 2", 0, 0x0C, 0, {true, true}, 2, {512, 400}, {}},
        {"meter bit 2: the chance of 0", 0, 0x04, 0, {true, true}, 2, {512, 400, 0}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set16(W::kFlagsA, k.self_a).set8(W::kMeterFlags, k.meter);
        // The whole pool holds one value, so the result doesn't depend on how many numbers were
        // taken before. In the row that draws twice, both draws see the same 8.
        fill_pool(k.draw);
        reset(k.seq);
        call(func_80109354, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(ran(), k.ran);
    }
}

// With the real chance test: the last chance of the branch picker takes no
// draw when its value is 0, one when it is 800.
TEST_F(PlannerChoosers, ChanceOfZeroTakesNoDraw) {
    // Replaces the scripted chance test from SetUp with the real routine, because a scripted
    // answer takes nothing from the pool and there would be no draws to compare.
    fake(0x801408D8, [](uint8_t* r, zarnet_context* c) { func_801408D8(r, c); });
    const auto run_with = [&](bool flagged) {
        // The same seed and a skill of 1000 for both runs keep the earlier steps alike, so a
        // difference in the draw count can come only from the last chance.
        seed_pool(0x13579BDFu, 3);
        set_cw(PC::kSkill, 1000);
        self.set8(W::kMeterFlags, 0x04);
        w32(block(0) + M::Param::kOptions, flagged ? 0x04 : 0);
        if (flagged) flag_entry(0, 70);
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
        call(func_80109354, {});
        return draws_since();
    };
    // The run without the flag has to come first. The entry flagged by the other run stays in the
    // move table, as nothing here clears it.
    const int without = run_with(false);
    EXPECT_EQ(state(), 2);
    const int with = run_with(true);
    EXPECT_EQ(with, without + 1);
}

TEST_F(PlannerChoosers, Branches) {
    f64(0x801559D0, 60.0), f64(0x801559D8, 60.0), f64(0x801559E0, 60.0), f64(0x801559E8, 60.0),
        f64(0x801559F0, 60.0);
    w16(0x80152CDC + 2, 333);
    struct Case {
        const char* name;
        TranslatedFunc* branch;
        int32_t code;
        float perceived;
        int16_t o_value;
        uint16_t selection;
        int flagged;
        std::deque<bool> seq;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // For branch 0 the 6 is the one outcome that sets a state and still returns 0; beyond the
    // distance of 60 it turns into 58 with a result of 1. The opponent's value picks the chance:
    // 500 at a value of 100, 900 at 0.
    const Case cases[] = {
        {"0: situation 20", func_80109B08, 20, 0.0f, 0, 0, 0, {}, 1, 65, {}},
        {"0: far, 13", func_80109B08, 0, 61.0f, 0, 0, 0, {true, true}, 1, 13, {600, 333}},
        {"0: high value, 12", func_80109B08, 0, 0.0f, 100, 0, 0, {true}, 1, 12, {500}},
        {"0: high value, 6 answers 0", func_80109B08, 0, 0.0f, 100, 0, 0, {}, 0, 6, {500}},
        {"0: far 6 becomes 58", func_80109B08, 0, 61.0f, 100, 0, 0, {false}, 1, 58, {600, 500}},
        {"0: flagged 196 gives 16", func_80109B08, 0, 0.0f, 0, 1, 196, {true}, 1, 16, {250}},
        {"0: none flagged: chance 900", func_80109B08, 0, 0.0f, 0, 1, 0, {true, true}, 1, 12, {250, 900}},
        {"1: situation 20", func_80109CF0, 20, 0.0f, 0, 0, 0, {}, 1, 65, {}},
        {"1: flagged 104 gives 4", func_80109CF0, 0, 0.0f, 0, 1, 104, {true}, 1, 4, {250}},
        {"1: flagged 105 gives 5", func_80109CF0, 0, 0.0f, 0, 1, 105, {true}, 1, 5, {250}},
        {"1: passed, 2", func_80109CF0, 0, 0.0f, 100, 0, 0, {true}, 1, 2, {500}},
        {"1: failed, 1", func_80109CF0, 0, 0.0f, 0, 0, 0, {}, 1, 1, {900}},
        {"1: failed far, 58", func_80109CF0, 0, 61.0f, 0, 0, 0, {}, 1, 58, {900}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        perceived(k.perceived);
        set_ch(PC::kOpponentValue, k.o_value);
        set_ch(PC::kSelection, int16_t(k.selection));
        // A flagged entry would stay for the rows that follow and answer for them, so the tables
        // are emptied before each row and then get at most one entry.
        clear(M::kMoveTables, M::kMoveTableSize);
        if (k.flagged != 0) flag_entry(0, k.flagged);
        reset(k.seq);
        // The call goes straight to the real branch through its pointer, even though SetUp has put
        // fakes at both addresses for the picker's sake.
        EXPECT_EQ(call(k.branch, {0}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }
}

// ---- a seeded run ------------------------------------------------------------------------

class PlannerSeededRun : public PlannerTest {
protected:
    struct Outcome {
        std::vector<int32_t> states;
        std::vector<uint16_t> held;
        std::vector<uint8_t> contexts;
        int draws = 0;
        // Equality covers all four fields. The raw context bytes also catch a difference that
        // shows in neither the states nor the held input.
        bool operator==(const Outcome&) const = default;
    };

    void SetUp() override {
        PlannerTest::SetUp();
        // Every planner state runs the pre-check chain, then the closing
        // chooser when nothing settled the frame.
        for (int k = 0; k < PD::kStates; ++k) {
            on_handler(k, [](uint8_t* r, zarnet_context* c) {
                func_8010355C(r, c);
                if (U32(c->r2) == 0) func_800FDB50(r, c);
            });
        }
        // These lists all get the same rows, closed by the one with -1, so that whichever list a
        // chooser picks from holds usable entries. A list address newly reached by the run has to
        // be added here.
        for (uint32_t list : {0x801526ACu, 0x801526D0u, 0x801526E8u, 0x80152700u, 0x80152AFCu, 0x80152B08u,
                              0x80152B20u, 0x80152B2Cu, 0x80152B44u, 0x80152B58u, 0x80152B64u, 0x80152B78u,
                              0x801529D0u, 0x801529F0u, 0x80152A1Cu, 0x80152A48u, 0x80152A5Cu, 0x80152A70u,
                              0x80152AA0u, 0x80152AB8u}) {
            state_list(list, {{300, 12, 0}, {700, 58, 0}, {1000, 35, 0}, {-1, 0, 0}});
        }
        f64(0x801550A8, 60.0);
        w16(0x8015270C, 400);
        for (int k = 0; k < 2; ++k) w32(block(k) + M::Param::kOptions, 0x04);
    }
    // Plays 30 frames for both planners from a fresh start and collects what they did. It can be
    // called repeatedly in one test because it resets the planner data it depends on first.
    Outcome run_frames(uint32_t seed) {
        seed_pool(seed, 5);
        // Contexts, history, clock and stall data carry over from frame to frame. If one of them
        // were left out, a second run would start where the first ended and equal seeds could take
        // different courses.
        clear(P::kContexts, 2 * P::kContextSize);
        clear(P::kStateHistory, 2 * P::kStateHistoryRow);
        clear(P::kClock, 12);
        clear(P::kStallState, 16);
        // This has to follow the clearing above, since the skill is stored inside the context and
        // would be wiped.
        for (int k = 0; k < 2; ++k) w32(P::context_of(k) + PC::kSkill, 700);
        Outcome out;
        // The draw counter is not reset between runs, so the outcome stores the difference.
        const int before = draws();
        for (int f = 0; f < 30; ++f) {
            for (int i = 0; i < 2; ++i) {
                plan(i);
                out.states.push_back(state(i));
                out.held.push_back(w16(input_row(i) + M::Row::kHeld));
            }
        }
        out.draws = draws() - before;
        out.contexts = snapshot(P::kContexts, 2 * P::kContextSize);
        return out;
    }
};

TEST_F(PlannerSeededRun, SameSeedSameRun) {
    const Outcome a = run_frames(0x2468ACE1u);
    const Outcome b = run_frames(0x2468ACE1u);
    EXPECT_EQ(a, b);
    // 30 frames with two planners make 60 plans, so more than 60 draws means more than one per
    // plan on average. This keeps the comparison above from passing on runs that hardly use the
    // pool.
    EXPECT_GT(a.draws, 60);
    // The pool decides: another seed takes another course.
    const Outcome c = run_frames(0x0BADF00Du);
    EXPECT_NE(a.states, c.states);
}

} // namespace
