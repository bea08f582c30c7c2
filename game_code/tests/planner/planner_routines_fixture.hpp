// Fixtures of the action routine tests: scripted chance outcomes over a
// built match, and the faked sub-choosers of the setup-4 routines.
#pragma once

#include <bit>
#include <deque>
#include <functional>
#include <map>

#include "planner_fixture.hpp"

namespace planner_test {

// reset() writes this state after a case's setup, so a case that expects it says that the routine
// stored no other state. A fake that acted shows only in the recorded calls and chances.
constexpr int32_t kUnchanged = 5;
constexpr uint32_t kPrecheck = 0x8010355C, kQuadrantAway = 0x8010ABE4;

class PlannerActionRoutine : public PlannerTest {
protected:
    std::deque<bool> answers; // chance outcomes in order; none left fails
    uint32_t precheck_answer = 0, away_answer = 0;

    void SetUp() override {
        PlannerTest::SetUp();
        point_planner_at(0);
    }
    // Chances answered from `answers` in order.
    void scripted() {
        // The size of the chance is ignored, so outcomes belong to questions by order alone. An
        // empty queue answers false instead of stopping the test, and the extra question then
        // shows up in `asked`.
        script_chances([this](int32_t) {
            if (answers.empty()) return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    void reset(std::initializer_list<bool> outcomes) {
        answers = outcomes;
        // The test loops call reset() after a case's setup, so nothing the setup asked or called
        // is counted.
        asked.clear(), calls.clear();
        set_cw(PC::kState, uint32_t(kUnchanged));
        mark_draws();
    }
    void perceived(float d) { set_cw(PC::kPerceivedDistance, std::bit_cast<uint32_t>(d)); }
};

// The three routines of match setup 4 for bits 0x0080, 0x0800 and 0x1000.
class PlannerSetupFourRoutines : public PlannerActionRoutine {
protected:
    static constexpr uint32_t kTiming = 0x80104F7C, kPartnerBranch = 0x801000FC, kCloseRange = 0x80106B9C,
                              kKindSwitch = 0x80108FB4, kEntryPick = 0x8010A034, kQuadrantAway = 0x8010ABE4,
                              kQualifies = 0x80148610, kGate = 0x80149450, kList = 0x8010D4B8,
                              kFirstTail = 0x800FE1DC, kClosing = 0x800FDB50, kFallback = 0x80107148;
    static constexpr uint32_t kDefaultList = 0x8015257C;
    // Return values of the fakes by address, looked up at the time of the call, so a setup can
    // change them after the fakes are installed. A missing key gives 0, which makes a fake
    // decline.
    std::map<uint32_t, uint32_t> answer;

    struct Case {
        const char* name;
        std::function<void()> setup;
        // The list does not own its elements. They live as long as the table the Case is written
        // in, so a copy must not outlive that table.
        std::initializer_list<bool> outcomes;
        int32_t state;
        // A chance of 0 or 1000 is listed here but uses up no outcome: for a row asking {0, 800}
        // with outcomes {true}, the true goes to 800.
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran; // lists by address and the sub-routines that acted or were asked
    };

    void SetUp() override {
        PlannerActionRoutine::SetUp();
        for (uint32_t v : {kPrecheck, kTiming, kPartnerBranch, kCloseRange, kKindSwitch, kEntryPick, kQuadrantAway,
                           kQualifies, kGate, kList, kFirstTail, kClosing, kFallback}) {
            fake(v, [this, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
        }
        scripted();
        w8(P::kB37, 0), w8(P::kB34, 0), w8(P::kB35, 1), w8(P::kB36, 2), w8(P::kB39, 0);
        // The chances in these two lines all differ, so one read from the wrong place changes the
        // numbers in the `asked` columns.
        w16(0x80152590, 600), w16(0x8015259C, 700), w16(0x801525A8 + 2, 650), w16(0x801525A8 + 4, 750);
        w16(0x801525B0, 800), w16(0x8015295C + 2, 300), w16(0x80152968 + 2, 350);
        w8(block(0) + 6, 2);
        f32(0x801525B8 + 8, 0.5f);
        f64(0x801553A8, 100.0);
        f64(0x801553E8, 100.0), f64(0x801553F0, 200.0), f64(0x801553F8, 100.0);
        f64(0x80155450, 100.0), f64(0x80155458, 100.0);
        f64(0x801554B0, 100.0), f64(0x801554B8, 100.0), f64(0x801554C0, 50.0), f64(0x801554C8, 100.0);
        f64(0x801554D0, 50.0), f64(0x801554D8, 200.0), f64(0x801554E0, 30.0);
        enter(3, 300.0f, 300.0f);
        w32(P::kOpponentsPartner, M::record_of(3));
    }
    // The self position copy at the origin, the opponent's 40 ahead.
    void place_copies() {
        for (uint32_t o = 0; o < 12; o += 4) w32(P::kSelfPosition + o, 0), w32(P::kOpponentPosition + o, 0);
        f32(P::kOpponentPosition + 8, 40.0f);
    }
    void run_table(TranslatedFunc* routine, const Case* cases, size_t n, float perceived_distance) {
        Wrestler q(rdram, 3);
        for (size_t at = 0; at < n; ++at) {
            const Case& k = cases[at];
            SCOPED_TRACE(k.name);
            answer.clear();
            w32(M::kRuleWord, 0), w8(P::kB38, 1);
            self.set16(W::kIndex, 0).set8(W::kControl, 0).set8(W::kMeterFlags, 0).set8(W::kObject, 0);
            self.set16(W::kFlags68, 0);
            other.set8(W::kControl, 0).set8(W::kSwitch, 0).set8(W::kObject, 0).set16(W::kFlagsA, 0).set8(W::kMeterFlags, 0);
            other.set32(W::kOpponent, 0).set32(W::kWordA4, 0);
            q.set16(W::kFlagsA, 0).set16(W::kSector, 0);
            clear(P::kStateHistory, P::kStateHistoryRow);
            place_copies();
            set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512), set_cb(PC::kFlags, 0);
            set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0), set_ch(PC::kSelfQuadrant, 0);
            perceived(perceived_distance);
            // The defaults are in place by now, so a row names only what differs, and its own
            // distance replaces perceived_distance.
            k.setup();
            reset(k.outcomes);
            call(routine, {});
            EXPECT_EQ(state(), k.state);
            EXPECT_EQ(asked, k.asked);
            std::vector<uint32_t> ran;
            // A list draw is kept by its argument, which tells the lists apart. Calls of the
            // pre-check, timing, qualifying and gate fakes are left out; a row sees those only
            // through their effect.
            for (const RecordedCall& c : calls) {
                if (c.vram == kList) ran.push_back(c.a0);
                if (c.vram == kKindSwitch) EXPECT_EQ(c.a0, 2u);
                if (c.vram == kPartnerBranch || c.vram == kCloseRange || c.vram == kKindSwitch ||
                    c.vram == kEntryPick || c.vram == kQuadrantAway || c.vram == kFirstTail || c.vram == kClosing ||
                    c.vram == kFallback) {
                    ran.push_back(c.vram);
                }
            }
            // Comparing whole vectors also checks the order, as in first tail, fallback, closing.
            EXPECT_EQ(ran, k.ran);
        }
    }
};

} // namespace planner_test
