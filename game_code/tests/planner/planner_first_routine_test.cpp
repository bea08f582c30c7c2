// The routine of bits 0x0001/0x0002 with its shared tails (and the second
// tail's entries in the middle), and the routines that close through them
// (the hand-over of bit 0x0400 and the fallback), as decision tables with
// scripted chance outcomes.
#include <functional>
#include <map>

#include "planner_routines_fixture.hpp"

GAME_DECL(80101110);
GAME_DECL(800FD3DC);
// Run for real by the two tail tests, but replaced by a scripted answer in the hand-over and first
// routine tests, which check just whether and when it is reached. 80107148 is treated the same
// way: real in the fallback test, faked in the hand-over test.
GAME_DECL(800FE1DC);
GAME_DECL(800FE9E4);
GAME_DECL(800FE2CC);
// These addresses lie inside the body of 800FE1DC, so they have no prologue of their own. They
// rely on a stack frame that is already open, which tail_host supplies.
GAME_DECL_IN(800FE224, ovl_d);
GAME_DECL_IN(800FE2C4, ovl_d);
GAME_DECL_IN(800FE33C, ovl_d);
GAME_DECL(80107148);
// Neither helper is faked. The tests call both to work out expected headings and direction
// numbers, so those expectations follow the game's own angle arithmetic instead of constants typed
// in here.
GAME_DECL(8013F5B0);
GAME_DECL(8013F880);

namespace {

using namespace planner_test;

// The fallback: halved chances in the same direction, full ones otherwise,
// 51 for two marked wrestlers facing across.
TEST_F(PlannerActionRoutine, Fallback) {
    // Reached when the skill roll passes but no later roll picks a state. The routine then still
    // returns 1 while the state stays as it was.
    constexpr uint32_t kList = 0x8010D4B8;
    fake(kList);
    scripted();
    w8(P::kB38, 1), w8(P::kB39, 0);
    // The offsets have to match the bytes set just above: kB38 = 1 selects the second halfword
    // (+2) of the first three tables, kB39 = 0 the first halfword of the fourth. Changing either
    // byte without moving these writes leaves the routine reading entries the test never set.
    w16(0x80152C54 + 2, 400), w16(0x80152C60 + 2, 600), w16(0x80152C6C + 2, 700), w16(0x80152C78, 300);
    w8(block(0) + 6, 2);
    // Indexed by the block byte set to 2, hence 4 * 2 = +8. The factor scales the 400 entry: 400 *
    // 0.5 = 200, and in the same direction that is halved again to 100.
    f32(0x80152C80 + 8, 0.5f); // 112 at 200
    // Both limits are exclusive. Differing directions need more than 100, the same direction more
    // than 200, so the cases at exactly 100 and 200 end with result 0 after the skill roll.
    f64(0x80155818, 100.0), f64(0x80155820, 200.0);
    struct Case {
        const char* name;
        int16_t g, h;
        float d;
        bool holding, marked;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Outcomes answer the rolls in order and the last column holds the chances asked. For "same:
    // 36": skill 512 passes, 112 fails at 100, 48 fails at 300 / 2 = 150, the pair passes at 600 /
    // 2 = 300, and a fixed 500 picks 36 over 37. A failed pair roll leads to 50 at 700, which is
    // not halved. Holding something skips the rolls for 112 and 48.
    const Case cases[] = {
        {"skill fails", 0, 0, 250, false, false, {false}, 0, kUnchanged, {512}},
        {"same direction, not far", 0, 0, 200, false, false, {true}, 0, kUnchanged, {512}},
        {"same: 112", 0, 0, 250, false, false, {true, true}, 1, 112, {512, 100}},
        {"same: 48", 0, 0, 250, false, false, {true, false, true}, 1, 48, {512, 100, 150}},
        {"same: 36", 0, 0, 250, false, false, {true, false, false, true, true}, 1, 36, {512, 100, 150, 300, 500}},
        {"same: 37", 0, 0, 250, false, false, {true, false, false, true, false}, 1, 37, {512, 100, 150, 300, 500}},
        {"same: 50 unhalved", 0, 0, 250, false, false, {true, false, false, false, true}, 1, 50,
         {512, 100, 150, 300, 700}},
        {"same: list", 0, 0, 250, false, false, {true, false, false, false, false}, 1, kUnchanged,
         {512, 100, 150, 300, 700}},
        {"same, holding", 0, 0, 250, true, false, {true, false, true}, 1, 50, {512, 300, 700}},
        {"differ, not far", 1, 0, 100, false, false, {true}, 0, kUnchanged, {512}},
        {"differ: 112 full", 1, 0, 150, false, false, {true, true}, 1, 112, {512, 200}},
        {"differ: 48 full", 1, 0, 150, false, false, {true, false, true}, 1, 48, {512, 200, 300}},
        {"differ: pair full", 1, 0, 150, true, false, {true, true, true}, 1, 36, {512, 600, 500}},
        {"opposite, both marked: 51", 2, 0, 150, false, true, {true}, 1, 51, {512}},
        {"across but not opposite", 1, 0, 150, false, true, {true, true}, 1, 112, {512, 200}},
        {"opposite, one marked", 3, 1, 150, false, false, {true, true}, 1, 112, {512, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set_ch(PC::kSelfSector, k.g), set_ch(PC::kOpponentSector, k.h);
        perceived(k.d);
        // Bit 0 of kFlags68 is the mark. The opponent carries it in all cases, so k.marked alone
        // decides whether both are marked; 51 also needs sectors two apart, as in 2 against 0.
        self.set8(W::kObject, k.holding ? 1 : 0).set16(W::kFlags68, k.marked ? 1 : 0);
        other.set16(W::kFlags68, 1);
        set_cw(PC::kSkill, 512);
        reset(k.outcomes);
        EXPECT_EQ(call(func_80107148, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        const bool listed = !calls_to(kList).empty();
        // Ties the list call to one outcome in both directions: it must happen when the routine
        // returns 1 without setting a state, and must not happen when a state was set or the
        // result is 0.
        EXPECT_EQ(listed, k.result == 1 && k.state == kUnchanged);
    }
}

// Bit 0x0400: partner checks, the held direction in wrestler state 138,
// the timing and interference checks, 106 before a facing opponent, then
// the hand-over in its fixed order.
TEST_F(PlannerActionRoutine, HandOverRoutine) {
    constexpr uint32_t kApplies = 0x80104148, kPartner = 0x801042A4, kOpponentCheck = 0x80104B3C,
                       kTiming = 0x80104F7C, kInterference = 0x801035DC, kOpponentsPartner = 0x80103B98,
                       kFirstTail = 0x800FE1DC, kFallback = 0x80107148, kClosing = 0x800FDB50, kList = 0x8010D4B8;
    // Doubles as the set of routines to fake and as the filter for the recorded order further
    // down. A routine added to the expectations has to be added here too, or it is neither
    // scripted nor seen.
    const uint32_t subs[] = {kApplies, kPartner,   kOpponentCheck, kTiming, kInterference, kOpponentsPartner,
                             kFirstTail, kFallback, kClosing,       kList};
    std::map<uint32_t, uint32_t> answer;
    // v is captured by value and the map by reference, so a case can change an answer after the
    // fakes are installed. A routine with no entry answers 0, because operator[] inserts a zero;
    // clearing the map is therefore enough to make all of them decline.
    for (uint32_t v : subs) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    scripted();
    f64(0x801552F0, 200.0);
    // Eight distinct values, one per direction number, so that the halfword found in kHeld tells
    // which direction was looked up: direction 3 gives 0x103.
    for (uint32_t v = 0; v < 8; ++v) w16(0x80153C90 + 2 * v, uint16_t(0x100 + v));
    // Reference points at the four corners.
    const float corners[4][2] = {{300, 300}, {-300, 300}, {-300, -300}, {300, -300}};
    for (uint32_t q = 0; q < 4; ++q) f32(PD::kReferencePoints + 8 * q, corners[q][0]), f32(PD::kReferencePoints + 8 * q + 4, corners[q][1]);
    constexpr uint32_t kScratch = 0x80410000;
    // Leaves the heading from the opponent to the self wrestler in the word at +12. The facing
    // cases are offsets from it: 100 either way counts as faced, 2048 is half a turn and does not.
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    const int32_t toward = int32_t(w32(kScratch + 12));

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // The last column is the exact order of sub-routines, and a nonzero answer ends the run there.
    // kPartner is asked after kApplies answers nonzero, and kOpponentCheck additionally needs bit
    // 16 of the option word. When the opponent is faced, both results of the skill roll end the
    // run, with 106 or with the list, so neither the fallback nor the closing routine follows.
    const Case cases[] = {
        {"partner checks acted", [&] { answer[kApplies] = 1, answer[kPartner] = 1; }, {}, kUnchanged, {},
         {kApplies, kPartner}},
        {"partner check declined, option bit 16: opponent check acted",
         [&] { answer[kApplies] = 1, w32(M::kOptionWord, 0x10000), answer[kOpponentCheck] = 1; }, {}, kUnchanged, {},
         {kApplies, kPartner, kOpponentCheck}},
        {"timing check acted", [&] { answer[kTiming] = 1; }, {}, kUnchanged, {}, {kApplies, kTiming}},
        {"interference acted", [&] { answer[kInterference] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference}},
        {"opponent's partner acted", [&] { answer[kOpponentsPartner] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner}},
        {"faced: 106",
         [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward - 100)), set_cw(PC::kOpponentCode, 2); },
         {true}, 106, {512}, {kApplies, kTiming, kInterference, kOpponentsPartner}},
        {"faced, skill fails: list",
         [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + 100)), set_cw(PC::kOpponentCode, 2); },
         {false}, kUnchanged, {512}, {kApplies, kTiming, kInterference, kOpponentsPartner, kList}},
        {"facing away", [&] { other.set8(W::kObject, 1).set32(W::kFacing, uint32_t(toward + 2048)), set_cw(PC::kOpponentCode, 2); },
         {}, kUnchanged, {}, {kApplies, kTiming, kInterference, kOpponentsPartner, kFallback, kClosing}},
        {"opponent meter bit 2, the first routine's tail acted",
         [&] { other.set8(W::kMeterFlags, 4), answer[kFirstTail] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner, kFirstTail}},
        {"fallback acted", [&] { answer[kFallback] = 1; }, {}, kUnchanged, {},
         {kApplies, kTiming, kInterference, kOpponentsPartner, kFallback}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Defaults go in before setup, because the cases share one set of records and a case
        // changes just what it needs. The facing is put back as well, since three cases turn the
        // opponent.
        answer.clear();
        w32(M::kOptionWord, 0);
        other.set8(W::kObject, 0).set8(W::kMeterFlags, 0).set32(W::kFacing, 0);
        set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        k.setup();
        reset(k.outcomes);
        call(func_80101110, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        // Looping over the recorded calls on the outside keeps the order in which they happened;
        // the inner loop drops calls to routines not listed in subs.
        for (const RecordedCall& c : calls) {
            for (uint32_t v : subs) {
                if (c.vram == v) ran.push_back(v);
            }
        }
        EXPECT_EQ(ran, k.ran);
    }

    // Wrestler state 138: only the held direction toward the quadrant's
    // point, and only beyond the limit.
    self.state(138);
    for (int16_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        set_ch(PC::kSelfQuadrant, q);
        // A position here is x at +0 and z at +8, unlike the reference points above, which are
        // packed as pairs of floats 4 bytes apart. The corner has to be copied into this layout
        // before the direction helper can read it.
        const uint32_t point = kScratch + 0x40;
        f32(point, corners[q][0]), f32(point + 8, corners[q][1]);
        const uint32_t v = call(func_8013F5B0, {P::kSelfPosition, point});
        // The limit written above is 200.0 and the comparison is strict: exactly 200 must leave
        // the held direction alone, 200.5 must replace it.
        for (float d : {200.0f, 200.5f}) {
            f32(context() + PC::kPointDistances + 4 * uint32_t(q), d);
            // A marker outside the table's range 0x100 to 0x107, so an untouched field cannot be
            // mistaken for a written one.
            set_ch(PC::kHeld, int16_t(0x7777));
            answer.clear();
            reset({});
            call(func_80101110, {});
            EXPECT_EQ(uint16_t(ch(PC::kHeld)), d > 200.0f ? uint16_t(0x100 + v) : 0x7777);
            EXPECT_EQ(state(), kUnchanged);
            std::vector<uint32_t> ran;
            for (const RecordedCall& c : calls) ran.push_back(c.vram);
            // No filter is applied here, so the list must hold kApplies and nothing else: in state
            // 138 the checks, the fallback and the closing routine are all skipped.
            EXPECT_EQ(ran, (std::vector<uint32_t>{kApplies}));
        }
    }
}

// The first routine's shared tails: 112 / 36-37 across directions with
// bit 0x0400, 51/55 for a free self wrestler; 106 before a facing opponent.
TEST_F(PlannerActionRoutine, FirstRoutineTails) {
    fake(0x8010D4B8);
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0);
    // kB38 = 1 selects the entries at +2 and kB37 = 0 the one at +0. The block byte 1 likewise
    // selects the float at +4, which turns 400 into the 200 asked for 112.
    w16(0x80152724 + 2, 400), w16(0x80152730 + 2, 600), w16(0x80152718, 700);
    w8(block(0) + 6, 1);
    f32(0x8015273C + 4, 0.5f); // 112 at 200
    f64(0x80155190, 100.0);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
    };
    // Meets the three conditions of the first tail together: bit 0x0400 selected, sectors that
    // differ (1 against the default 0), and a distance of 150 above the limit of 100. The last two
    // cases each undo one of them and fall through to the 51/55 choice.
    const auto across = [this] { set_ch(PC::kSelection, 0x0400), set_ch(PC::kOpponentSector, 1), perceived(150.0f); };
    // For "across, 43 fifth newest": 512 passes, 112 fails at 200, the pair passes at 600, but the
    // 43 at history index 4 (+8) rejects it. The run goes on to the second tail, where 700 passes
    // and 250 picks 51 over 55. The 42 at index 5 does not reject the pair. Control bit 0 or 1
    // stops the second tail before its 700 roll.
    const Case cases[] = {
        {"skill fails", [] {}, {false}, 0, kUnchanged, {512}},
        {"51", [] {}, {true, true, true}, 1, 51, {512, 700, 250}},
        {"55", [] {}, {true, true, false}, 1, 55, {512, 700, 250}},
        {"chance fails", [] {}, {true, false}, 0, kUnchanged, {512, 700}},
        {"control bit 0: nothing", [&] { self.set8(W::kControl, 1); }, {true}, 0, kUnchanged, {512}},
        {"control bit 1: nothing", [&] { self.set8(W::kControl, 2); }, {true}, 0, kUnchanged, {512}},
        {"across: 112", [&] { across(); }, {true, true}, 1, 112, {512, 200}},
        {"across, holding: 36", [&] { across(), self.set8(W::kObject, 1); }, {true, true, true}, 1, 36,
         {512, 600, 500}},
        {"across: 37", [&] { across(); }, {true, false, true, false}, 1, 37, {512, 200, 600, 500}},
        {"across, 43 fifth newest", [&] { across(), w16(P::kStateHistory + 8, 43); }, {true, false, true, true, true}, 1,
         51, {512, 200, 600, 700, 250}},
        {"across, 42 sixth newest", [&] { across(), w16(P::kStateHistory + 10, 42); }, {true, false, true, true}, 1,
         36, {512, 200, 600, 500}},
        {"across without bit 0x0400", [&] { across(), set_ch(PC::kSelection, 0x0001); }, {true, true, true}, 1, 51,
         {512, 700, 250}},
        {"across, not far", [&] { across(), perceived(100.0f); }, {true, true, true}, 1, 51, {512, 700, 250}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        self.set8(W::kControl, 0).set8(W::kObject, 0);
        set_ch(PC::kSelection, 0), set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
        perceived(50.0f);
        set_cw(PC::kSkill, 512);
        // The history has to be wiped between cases, or the 43 written by one of them would go on
        // rejecting the pair in those that follow.
        clear(P::kStateHistory, P::kStateHistoryRow);
        k.setup();
        reset(k.outcomes);
        EXPECT_EQ(call(func_800FE1DC, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
    }

    // 106 before a facing opponent holding something in situation 2.
    constexpr uint32_t kScratch = 0x80410000;
    call(func_8013F880, {P::kOpponentPosition, P::kSelfPosition, kScratch});
    const int32_t toward = int32_t(w32(kScratch + 12));
    struct Facing {
        int32_t off;
        uint8_t holding;
        int32_t code;
        std::initializer_list<bool> outcomes;
        uint32_t result;
        int32_t state;
        size_t listed;
    };
    // The facing window is open at both ends: 169 units either side of the heading pass and 170
    // fail, with 4096 units to a full turn. Once all conditions hold the routine returns 1 even if
    // the skill roll fails, and calls the list in that case. An empty outcome list marks the cases
    // that are turned down before any roll.
    for (const Facing& k : {Facing{169, 1, 2, {true}, 1, 106, 0}, Facing{-169, 1, 2, {false}, 1, kUnchanged, 1},
                            Facing{170, 1, 2, {}, 0, kUnchanged, 0}, Facing{-170, 1, 2, {}, 0, kUnchanged, 0},
                            Facing{0, 0, 2, {}, 0, kUnchanged, 0}, Facing{0, 1, 3, {}, 0, kUnchanged, 0}}) {
        SCOPED_TRACE(k.off);
        other.set8(W::kObject, k.holding).set32(W::kFacing, uint32_t(toward + k.off));
        set_cw(PC::kOpponentCode, uint32_t(k.code));
        reset(k.outcomes);
        EXPECT_EQ(call(func_800FE9E4, {}), k.result);
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(calls_to(0x8010D4B8).size(), k.listed);
    }
}

// The tail's frame as the routine makes it (ra at +0x10), then one of its
// entries.
uint32_t g_tail_entry = 0;
// Has the plain handler signature so that call() can run it, which is why the entry address comes
// in through a global and not a capture.
void tail_host(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = S32(U32(ctx->r29) - 0x18);
    zarnet_mem::write_u32(rdram, at(U32(ctx->r29) + 0x10), U32(ctx->r31));
    // Overwrites the return address after saving it, so the caller's value can come back in r31
    // only if the entered code reloads it from the saved slot at +0x10.
    ctx->r31 = S32(0x80000000u);
    if (g_tail_entry == 0x800FE224) func_800FE224_ovl_d(rdram, ctx);
    if (g_tail_entry == 0x800FE2C4) func_800FE2C4_ovl_d(rdram, ctx);
    if (g_tail_entry == 0x800FE2CC) func_800FE2CC(rdram, ctx);
    if (g_tail_entry == 0x800FE33C) func_800FE33C_ovl_d(rdram, ctx);
}

// Each entry, given what the tail before it left (its chance answers
// taken, a0 = the context for the distance test), ends as the whole tail.
TEST_F(PlannerActionRoutine, FirstRoutineTailEntriesEqualTheWholeRun) {
    // Same tables, bytes and limit as in the test of the whole tail, so the chances asked are
    // again 512, 200, 600, 500, 700 and 250.
    fake(0x8010D4B8);
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0);
    w16(0x80152724 + 2, 400), w16(0x80152730 + 2, 600), w16(0x80152718, 700);
    w8(block(0) + 6, 1);
    f32(0x8015273C + 4, 0.5f);
    f64(0x80155190, 100.0);
    struct Case {
        const char* name;
        uint32_t entry;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes; // of the whole run
        size_t taken;                         // answers taken before the entry
        int32_t state;
    };
    const auto across = [this] { set_ch(PC::kSelection, 0x0400), set_ch(PC::kOpponentSector, 1), perceived(150.0f); };
    // taken counts the rolls that come before the entry point. 0x800FE224 follows the skill roll,
    // so 1. 0x800FE33C follows the pair's 600 roll: that makes 3 after 512, 200 and 600, but 2
    // when something is held, because the 200 roll for 112 is then skipped.
    const Case cases[] = {
        {"distance: 112", 0x800FE224, across, {true, true}, 1, 112},
        {"distance: 37", 0x800FE224, across, {true, false, true, false}, 1, 37},
        {"distance, turn fails: 55", 0x800FE224, across, {true, false, false, true, false}, 1, 55},
        {"distance, not far: 51", 0x800FE224, [&] { across(), perceived(100.0f); }, {true, true, true}, 1, 51},
        {"a3 = 43: 55", 0x800FE2C4, [] {}, {true, true, false}, 1, 55},
        {"a3 = 43, chance fails", 0x800FE2C4, [] {}, {true, false}, 1, kUnchanged},
        {"control: 51", 0x800FE2CC, [] {}, {true, true, true}, 1, 51},
        {"control bit set", 0x800FE2CC, [&] { self.set8(W::kControl, 2); }, {true}, 1, kUnchanged},
        {"no 43: 36", 0x800FE33C, [&] { across(), self.set8(W::kObject, 1); }, {true, true, true}, 2, 36},
        {"no 43: 37", 0x800FE33C, across, {true, false, true, false}, 3, 37},
        {"43 fifth newest: 51", 0x800FE33C, [&] { across(), w16(P::kStateHistory + 8, 43); },
         {true, false, true, true, true}, 3, 51},
        {"43 fifth newest, holding: nothing", 0x800FE33C,
         [&] { across(), w16(P::kStateHistory + 8, 43), self.set8(W::kControl, 1).set8(W::kObject, 1); },
         {true, true}, 2, kUnchanged},
    };
    // Everything the two runs are compared on. The context bytes are included so that a difference
    // in what the planner stored shows up even when result and state agree.
    struct Run {
        uint32_t result;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint8_t> context;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Called before both runs of a case. The first run changes the state and uses up the
        // answers, so without the second call the entry would start from different data.
        const auto prepare = [&] {
            self.set8(W::kControl, 0).set8(W::kObject, 0);
            set_ch(PC::kSelection, 0), set_ch(PC::kSelfSector, 0), set_ch(PC::kOpponentSector, 0);
            perceived(50.0f);
            set_cw(PC::kSkill, 512);
            clear(P::kStateHistory, P::kStateHistoryRow);
            k.setup();
            reset(k.outcomes);
        };
        prepare();
        const uint32_t result = call(func_800FE1DC, {});
        const Run whole{result, state(), asked, snapshot(context(), P::kContextSize)};
        EXPECT_EQ(whole.state, k.state);

        prepare();
        // Drops the answers the skipped part would have used. For "distance: 37" the whole run
        // gets pass, fail, pass, fail; the entry gets the last three and must ask 200, 600, 500.
        answers.erase(answers.begin(), answers.begin() + std::ptrdiff_t(k.taken));
        g_tail_entry = k.entry;
        ctx.r31 = S32(0x80003100u);
        const uint32_t v0 = call(tail_host, {context()});
        const Run entered{v0, state(), asked, snapshot(context(), P::kContextSize)};
        EXPECT_EQ(entered.result, whole.result);
        EXPECT_EQ(entered.state, whole.state);
        // Skips the same number of chances in the whole run's list, so taken must not exceed the
        // number of rolls that run really made.
        EXPECT_EQ(entered.asked, std::vector<int32_t>(whole.asked.begin() + std::ptrdiff_t(k.taken), whole.asked.end()));
        EXPECT_EQ(entered.context, whole.context);
        EXPECT_EQ(U32(ctx.r31), 0x80003100u);
        // Leftover answers would mean that the entry asked fewer rolls than the case scripts.
        EXPECT_TRUE(answers.empty());
    }
}

// Bits 0x0001/0x0002: the early 13/43 of the second pair, the situation
// hand-offs, 45's distances, the scan of wrestlers in state 83, then the
// hand-over.
TEST_F(PlannerActionRoutine, FirstRoutine) {
    constexpr uint32_t kOwnTest = 0x8010AA38, kCloseRange = 0x80106B9C, kSituation21 = 0x801064B0,
                       kSituation43 = 0x80106A04, kChoice13 = 0x800FE854, kFacing = 0x800FE9E4, kPress = 0x801040D0,
                       kEntryChooser = 0x80106D68, kTail = 0x800FE1DC, kClosing = 0x800FDB50;
    const uint32_t subs[] = {kOwnTest, kCloseRange, kSituation21, kSituation43, kChoice13,
                             kFacing,  kPress,      kEntryChooser, kTail,       kClosing};
    std::map<uint32_t, uint32_t> answer;
    for (uint32_t v : subs) fake(v, [&answer, v](uint8_t*, zarnet_context* c) { c->r2 = answer[v]; });
    // Scripted like the others but kept out of subs, so it does not appear in the recorded order;
    // the case where it acts therefore expects an empty list.
    fake(kPrecheck, [&answer](uint8_t*, zarnet_context* c) { c->r2 = answer[kPrecheck]; });
    scripted();
    w8(P::kB38, 1), w8(P::kB37, 0);
    w16(0x801526A0 + 2, 600), w16(0x80152694, 700);
    // The distances in the cases are chosen around these limits. The default 120 lies between 50
    // and 300 and gives 58 in situation 45, while 40 leads to the 12 or 1 roll and 350 to the
    // choice routine. With the meter bit, 120 gives 2 and 160, beyond 150, gives 58.
    const double limits[8] = {100, 200, 300, 50, 150, 100, 100, 100};
    for (uint32_t n = 0; n < 8; ++n) f64(0x80155068 + 8 * n, limits[n]);
    Wrestler w2 = enter(2, 0.0f, 300.0f), w3 = enter(3, 0.0f, 50.0f);
    // Sets all that the scan looks for in one go. 0x48 is two bits: 0x08 is the one shared with
    // the self wrestler's default kFlagsA, and the cases that take it away on either side find no
    // match.
    const auto in_83 = [](Wrestler& w, int32_t opponent) {
        w.state(83).set32(W::kFlags50, 0x04).set16(W::kFlagsA, 0x48).set32(W::kOpponent, uint32_t(opponent));
    };
    // The order expected when nothing acts. The tail is absent because it also needs bit 2 in the
    // opponent's meter flags, which the defaults clear.
    const std::vector<uint32_t> hand_over = {kOwnTest, kFacing, kEntryChooser, kClosing};
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> outcomes;
        int32_t state;
        std::vector<int32_t> asked;
        std::vector<uint32_t> ran;
    };
    // In the scan cases a match on the self wrestler's own opponent (1) gives state 1 without a
    // roll, while a match on wrestler 3 goes to the press routine after a skill roll: 512 / 2 =
    // 256, or the full 512 in situation 16. Option bits 0x100 and 0x200 replace the scan by a look
    // at one record.
    const Case cases[] = {
        {"pre-checks acted", [&] { answer[kPrecheck] = 1; }, {}, kUnchanged, {}, {}},
        {"own test: 71", [&] { answer[kOwnTest] = 1; }, {}, 71, {}, {kOwnTest}},
        {"plain: hand-over", [] {}, {}, kUnchanged, {}, hand_over},
        {"second pair, mark 6, far: 13", [&] { set_ch(PC::kSelection, 2), set_cb(PC::kFlags, 0x40); }, {}, 13, {},
         {kOwnTest}},
        {"first pair ignores mark 6", [&] { set_cb(PC::kFlags, 0x40); }, {}, kUnchanged, {}, hand_over},
        {"second pair: 43", [&] { set_ch(PC::kSelection, 2); }, {true, true}, 43, {200, 600}, {kOwnTest}},
        {"second pair, 37 planned, far: 13", [&] { set_ch(PC::kSelection, 2), w16(P::kStateHistory + 18, 37), perceived(250.0f); },
         {true, true}, 13, {200, 600}, {kOwnTest}},
        {"second pair, table fails, near", [&] { set_ch(PC::kSelection, 2); }, {true, false}, kUnchanged, {200, 600},
         hand_over},
        {"second pair, rule bit 10", [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 0x400); }, {}, kUnchanged, {},
         hand_over},
        {"situation 27", [&] { set_cw(PC::kOpponentCode, 27); }, {}, kUnchanged, {}, {kOwnTest, kCloseRange}},
        {"situation 31", [&] { set_cw(PC::kOpponentCode, 31); }, {}, kUnchanged, {}, {kOwnTest, kSituation21}},
        {"situation 43 acted", [&] { set_cw(PC::kOpponentCode, 43), answer[kSituation43] = 1; }, {}, kUnchanged, {},
         {kOwnTest, kSituation43}},
        {"situation 45 far", [&] { set_cw(PC::kOpponentCode, 45), perceived(350.0f); }, {}, kUnchanged, {},
         {kOwnTest, kChoice13}},
        {"situation 45 close: 12", [&] { set_cw(PC::kOpponentCode, 45), perceived(40.0f); }, {true}, 12, {700},
         {kOwnTest}},
        {"situation 45 close: 1", [&] { set_cw(PC::kOpponentCode, 45), perceived(40.0f); }, {false}, 1, {700},
         {kOwnTest}},
        {"situation 45 between: 58", [&] { set_cw(PC::kOpponentCode, 45); }, {}, 58, {}, {kOwnTest}},
        {"second pair, meter bit 2: 2", [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 4), self.set8(W::kMeterFlags, 4); },
         {}, 2, {}, {kOwnTest}},
        {"second pair, meter bit 2, far: 58",
         [&] { set_ch(PC::kSelection, 2), w32(M::kRuleWord, 4), self.set8(W::kMeterFlags, 4), perceived(160.0f); }, {},
         58, {}, {kOwnTest}},
        {"facing opponent handled", [&] { answer[kFacing] = 1; }, {}, kUnchanged, {}, {kOwnTest, kFacing}},
        {"scan: another after the same opponent: 1", [&] { in_83(w2, 1); }, {}, 1, {}, {kOwnTest, kFacing}},
        {"scan: same opponent, no shared flag", [&] { in_83(w2, 1), self.set16(W::kFlagsA, 0x01); }, {}, kUnchanged,
         {}, hand_over},
        {"scan: after someone close: press", [&] { in_83(w2, 3); }, {true}, kUnchanged, {256},
         {kOwnTest, kFacing, kPress}},
        {"scan: press, full chance for situation 16", [&] { in_83(w2, 3), set_cw(PC::kOpponentCode, 16); }, {true},
         kUnchanged, {512}, {kOwnTest, kFacing, kPress}},
        {"scan: kept out", [&] { in_83(w2, 1), permissions(0, 0), w32(block(0) + 0x30, 4); }, {}, kUnchanged, {},
         hand_over},
        {"scan: the other kept out", [&] { in_83(w2, 1), w32(block(2) + 0x30, 4); }, {}, kUnchanged, {}, hand_over},
        {"scan: not in 83", [&] { in_83(w2, 1), w2.state(82); }, {}, kUnchanged, {}, hand_over},
        {"one record by index: 1", [&] { in_83(w2, 1), w32(M::kOptionWord, 0x100); }, {}, 1, {}, {kOwnTest, kFacing}},
        {"one record needs bit 3", [&] { in_83(w2, 1), w2.set16(W::kFlagsA, 0x40), w32(M::kOptionWord, 0x100); }, {},
         kUnchanged, {}, hand_over},
        {"one record: the partner, here the self record", [&] { in_83(self, 1), w32(M::kOptionWord, 0x200); }, {}, 1,
         {}, {kOwnTest, kFacing}},
        {"tail acted", [&] { other.set8(W::kMeterFlags, 4), answer[kTail] = 1; }, {}, kUnchanged, {},
         {kOwnTest, kFacing, kEntryChooser, kTail}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        answer.clear();
        w32(M::kRuleWord, 0), w32(M::kOptionWord, 0);
        // The self record is reset like the others because one case puts it into state 83 itself.
        // Wrestlers 2 and 3 go back to state 1 below for the same reason: a leftover 83 would be
        // found by the scan in later cases.
        self.state(1).set8(W::kMeterFlags, 0).set16(W::kFlagsA, 0x08).set32(W::kFlags50, 0);
        other.set8(W::kMeterFlags, 0).set16(W::kFlagsA, 0x08);
        for (Wrestler* w : {&w2, &w3}) w->state(1).set32(W::kFlags50, 0).set16(W::kFlagsA, 0x08).set32(W::kOpponent, 0);
        for (int r = 0; r < 4; ++r) w32(block(r) + 0x30, 0);
        clear(P::kStateHistory, P::kStateHistoryRow);
        set_ch(PC::kSelection, 1), set_cb(PC::kFlags, 0), set_cw(PC::kOpponentCode, 0), set_cw(PC::kSkill, 512);
        // Above 100 but below 150, so the mark 6 case counts as far without a distance of its own,
        // and the meter case counts as near.
        perceived(120.0f);
        k.setup();
        reset(k.outcomes);
        call(func_800FD3DC, {});
        EXPECT_EQ(state(), k.state);
        EXPECT_EQ(asked, k.asked);
        std::vector<uint32_t> ran;
        for (const RecordedCall& c : calls) {
            for (uint32_t v : subs) {
                if (c.vram == v) ran.push_back(v);
            }
            // The order check sees addresses alone, so the argument passed to this routine is
            // checked separately here; it is reached in the far case of situation 45.
            if (c.vram == kChoice13) EXPECT_EQ(c.a0, 1u);
        }
        EXPECT_EQ(ran, k.ran);
    }
}

} // namespace
