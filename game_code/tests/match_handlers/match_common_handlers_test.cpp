// The common state handlers: the check order and the stop at the first
// check that fires, the special cases before the checks, the registered
// inner entries against full runs, and the wait for the match to begin.
#include <algorithm>
#include <functional>

#include "match_check_fixture.hpp"

// Tests the common state handler by replacing the placement and each check with a fake that logs
// its call, so the order of calls and the point where the handler stops can be compared. The
// placement result drives the run: its low half goes to one group of checks and its high half to
// another, while the input checks run for either value. A test sets `placement_result` and `fires`
// after restart(), which clears both, and then calls step(). The inner entries are run on a
// hand-built stack frame and must leave the same records and trace as the full handler. The wait
// for the match to begin is a separate handler and is stepped on its own.
GAME_DECL(800F3E88);
GAME_DECL(800F3F64);
GAME_DECL_IN(800F4204, ovl_d);
GAME_DECL_IN(800F432C, ovl_d);

namespace {

using namespace match_check_test;

// The common handler's frame: s0-s2 from +0x10, ra at +0x1C.
constexpr uint32_t kFrameSize = 32, kS0 = 0x10, kRa = 0x1C;

// The checks in the order the common handler runs them (after the
// placement and the centre-step check).
constexpr uint32_t kLow[] = {0x8014DF78, 0x8014EABC, 0x8014DC30, 0x8014E198};
// Run only when the high half of the placement result is non-zero, which they receive as their
// argument.
constexpr uint32_t kHigh[] = {0x8014E570, 0x8014E6C8, 0x8014E784, 0x8014E81C, 0x80150F8C};
// Run whatever the placement returned, as long as nothing before them fired.
constexpr uint32_t kInput[] = {0x8014E948, 0x8014F1F0, 0x8014EFE4, 0x8014ED54,
                               0x8014F3AC, 0x8014F6C8, 0x8014F8AC, 0x8014F820};

// One logged call. For 0x8014DF78 `a1` also carries the third argument in its upper half, so
// 0x10100 means a1 = 0x0100 and a2 = 1.
struct Called {
    uint32_t vram, a1;
    bool operator==(const Called&) const = default;
};

class Common : public CheckTest {
public: // the case tables' set-up functions reach these
    std::vector<Called> trace;
    uint32_t placement_result = 0;
    // Holds the address of a check, whose fake then returns 1; the other checks return 0.
    uint32_t fires = 0; // the check that fires, 0 none
    bool gate_148 = false;

    void SetUp() override {
        CheckTest::SetUp();
        // Has its own fake because it returns a word of two halves, not a yes or no, and so can't
        // be chosen through `fires`.
        fake(0x80142F64, [this](uint8_t*, zarnet_context* c) {
            trace.push_back({0x80142F64, U32(c->r5)});
            c->r2 = at(placement_result);
        });
        std::vector<uint32_t> checks = {0x8014E4A0};
        checks.insert(checks.end(), std::begin(kLow), std::end(kLow));
        checks.insert(checks.end(), std::begin(kHigh), std::end(kHigh));
        checks.insert(checks.end(), std::begin(kInput), std::end(kInput));
        for (uint32_t vram : checks) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                EXPECT_EQ(U32(c->r4), M::kBlock);
                trace.push_back({vram, vram == 0x8014DF78 ? U32(c->r5) | (U32(c->r6) << 16) : U32(c->r5)});
                c->r2 = vram == fires ? 1 : 0;
            });
        }
        // These go to `calls` and not to `trace`, which keeps order() limited to the placement and
        // the checks.
        for (uint32_t vram : {0x801308E0u, 0x801309F4u, 0x80148884u, 0x800FBEF8u, 0x80015DC0u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        fake(0x801486E0, [this](uint8_t*, zarnet_context* c) { c->r2 = gate_148 ? 1 : 0; });
        restart();
    }
    // Both wrestlers must be put back into the common state after reset(), since an earlier case
    // may have left another one.
    void restart() {
        reset();
        trace.clear();
        placement_result = fires = 0;
        gate_148 = false;
        me.state(kCommon);
        other.state(kCommon);
    }
    static constexpr int16_t kCommon = 1;

    void step(uint16_t held = 0, uint16_t pressed = 0) { check(func_800F3F64, held, pressed); }
    // Drops the arguments so that a whole run can be compared as a list of addresses.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const Called& c : trace) out.push_back(c.vram);
        return out;
    }
};

TEST_F(Common, ChecksRunInOrderAndStopAtTheFirstThatFires) {
    std::vector<uint32_t> all = {0x80142F64, 0x8014E4A0};
    all.insert(all.end(), std::begin(kLow), std::end(kLow));
    all.insert(all.end(), std::begin(kHigh), std::end(kHigh));
    all.insert(all.end(), std::begin(kInput), std::end(kInput));
    // Starts at 1 because entry 0 is the placement, which cannot fire.
    for (size_t k = 1; k < all.size(); ++k) {
        restart();
        // Both halves are non-zero (high 0x0104, low 0x0100), so no group is skipped and every
        // check can be reached.
        placement_result = 0x01040100;
        fires = all[k];
        step(0x0100);
        // The list up to and including the check that fired. For k = 1 that is the placement and
        // the centre-step check alone.
        const std::vector<uint32_t> expected(all.begin(), all.begin() + int(k) + 1);
        EXPECT_EQ(order(), expected) << std::hex << fires;
        // The placement result reaches the record only once the centre-step check has let the run
        // go on, so it is still 0 when that check fires.
        EXPECT_EQ(me.u32(W::kWordA4), k == 1 ? 0u : 0x01040100u) << "R stored after the centre-step check";
    }
    // The groups get their halves; the push counter counts (a2 = 1).
    restart();
    // Needed again, as restart() has just zeroed it; with no check firing the trace now covers the
    // full list.
    placement_result = 0x01040100;
    step(0x0100);
    EXPECT_EQ(trace[0], (Called{0x80142F64, 0x0100})) << "the placement with the buttons held";
    EXPECT_EQ(trace[2], (Called{0x8014DF78, 0x10100}));
    EXPECT_EQ(trace[3], (Called{0x8014EABC, 0x0100}));
    // Index 6 is the first high check: the placement, the centre-step check and four low checks
    // come before it.
    EXPECT_EQ(trace[6], (Called{0x8014E570, 0x0104}));
}

TEST_F(Common, EmptyHalvesSkipTheirGroups) {
    // Low half 0: only the counter reset (a2 = 0) and no other low check;
    // high half 0: no high check.
    placement_result = 0x00000000;
    step();
    std::vector<uint32_t> expected = {0x80142F64, 0x8014E4A0, 0x8014DF78};
    expected.insert(expected.end(), std::begin(kInput), std::end(kInput));
    EXPECT_EQ(order(), expected);
    // Zero in the packed value means that both the half and the counting flag were passed as 0.
    EXPECT_EQ(trace[2].a1, 0u);

    // The reset's result is ignored even when it says 1.
    restart();
    placement_result = 0x00040000;
    fires = 0x8014DF78;
    step();
    // The placement, the centre-step check and the reset make 3; with 5 high and 8 input checks
    // the run has 16 calls, so it did not stop at the reset.
    EXPECT_EQ(order().size(), 3u + std::size(kHigh) + std::size(kInput));
}

TEST_F(Common, SpecialCasesBeforeTheChecks) {
    struct Case {
        const char* name;
        std::function<void(Common&)> setup;
        int16_t state;
        bool checks_ran;
    };
    // Each setup changes only what its case needs after restart(). The number is the state
    // expected after one step, and the flag says whether the checks were reached; the last row
    // differs from the one before only in that the partner is allowed.
    const Case cases[] = {
        {"held match: only a turn and the placement", [](Common& t) { t.w8(M::kStateByte, 0x40); t.me.set16(W::kFlagsA, 0x8); },
         kCommon, false},
        {"held match, bit 2: zone 8 and 0x20 end in 135", [](Common& t) {
             t.w8(M::kStateByte, 0x40);
             t.me.set16(W::kFlags68, 0x4).set16(W::kFlagsA, 0x28);
         }, 135, false},
        {"held match, bit 2: with rule bit 0x100 state 27", [](Common& t) {
             t.w8(M::kStateByte, 0x40);
             t.w32(M::kRuleWord, 0x100);
             t.me.set16(W::kFlags68, 0x4).set16(W::kFlagsA, 0x28);
         }, 27, false},
        {"held match, bit 2: side zone", [](Common& t) {
             t.w8(M::kStateByte, 0x40);
             t.me.set16(W::kFlags68, 0x4).set16(W::kFlagsA, 0x10);
         }, 120, false},
        {"out of play in zone 8", [](Common& t) { t.me.set16(W::kFlags68, 0x1).set16(W::kFlagsA, 0x8); }, 152, false},
        {"out of play on the side", [](Common& t) { t.me.set16(W::kFlags68, 0x1).set16(W::kFlagsA, 0x10); }, 119, false},
        {"partner gate", [](Common& t) { t.gate_148 = true; }, 148, false},
        {"rule bit 4 with an option", [](Common& t) {
             t.w32(M::kRuleWord, 0x4);
             t.w32(M::kOptionWord, 0x10000);
             t.me.set16(W::kFlagsA, 0x20);
         }, 135, false},
        {"controlled without the partner", [](Common& t) {
             t.me.set8(W::kControl, 0x2).set16(W::kFlagsA, 0x8);
             t.may_partner = false;
         }, 168, false},
        {"controlled with the partner", [](Common& t) { t.me.set8(W::kControl, 0x2).set16(W::kFlagsA, 0x8); }, kCommon, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.setup(*this);
        step();
        EXPECT_EQ(me.state(), c.state);
        const std::vector<uint32_t> ran = order();
        // The centre-step check stands for all of them, since it is the first to run after the
        // placement.
        EXPECT_EQ(std::count(ran.begin(), ran.end(), 0x8014E4A0u) == 1, c.checks_ran);
        // Bit 0x100 is expected in every case, whether or not the run got as far as the checks.
        EXPECT_TRUE(me.u16(W::kFlagsC) & 0x100);
    }
    // While the match is held the placement runs with no buttons.
    restart();
    w8(M::kStateByte, 0x40);
    step(0xFFFF);
    // Exactly one call, with 0 for the buttons although 0xFFFF is held.
    EXPECT_EQ(trace, (std::vector<Called>{{0x80142F64, 0}}));
}

TEST_F(Common, WithheldInputAndTheEveryoneReadyScan) {
    // +0x73 bit 0: the checks see no buttons and no input byte.
    me.set8(W::kSwitch, 0x1);
    w8(input_row(0) + M::Row::kInput, 1);
    step(0xFFFF, 0xFFFF);
    EXPECT_EQ(trace[0], (Called{0x80142F64, 0}));
    // The block itself is emptied, so whatever reads it later in the frame sees no input either.
    EXPECT_EQ(w16(M::kBlock + M::Block::kPressed), 0u);
    EXPECT_EQ(w32(M::kBlock + M::Block::kInput), 0u);
    EXPECT_EQ(me.s32(W::kActsOn), -1);

    // +0x73 bit 4: every other record, in use or not, must be ready.
    auto ready = [&](int k) { wrestler(k).set16(W::kFlagsA, 0x20).set16(W::kFlags68, 0x1).state(2); };
    // Values -1 and 0 both leave everyone ready, because 0 is the stepped wrestler, whom the scan
    // does not test. Values 1 to 3 spoil one record each in a different way: its state, its switch
    // byte or its zone flags.
    for (int failing = -1; failing < 4; ++failing) {
        restart();
        me.set8(W::kSwitch, 0x10);
        for (int k = 1; k < 4; ++k) ready(k);
        if (failing == 1) other.state(167);
        if (failing == 2) wrestler(2).set8(W::kSwitch, 0x1);
        if (failing == 3) wrestler(3).set16(W::kFlagsA, 0);
        step();
        const bool all = failing < 1;
        EXPECT_EQ((me.u16(W::kFlags68) & 0x100) != 0, all) << failing;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 0x80015DC0u), all ? 1 : 0);
        // When everyone is ready the handler leaves before the placement; otherwise it carries on
        // with the normal run.
        EXPECT_EQ(trace.empty(), all);
        // The request bit is used up by one step, even when the scan fails.
        EXPECT_EQ(me.u8(W::kSwitch) & 0x10, 0);
    }
}

class CommonEntries : public Common {
protected:
    // Runs the entry on the parent's frame; true when it left through the
    // parent's return.
    void run_entry(TranslatedFunc* entry, uint32_t v0, uint32_t v1) {
        const uint32_t block = build_block(0);
        const uint32_t sp_before = U32(ctx.r29);
        // The stack pointer stands where the handler's opening would have left it, 32 bytes below
        // the caller's.
        const uint32_t base = sp_before - kFrameSize;
        // Marker values in the save slots: finding 0x700 to 0x702 in s0-s2 afterwards proves that
        // the entry restored them from this frame.
        for (uint32_t i = 0; i < 3; ++i) w32(base + kS0 + 4 * i, 0x700 + i);
        w32(base + kRa, 0x80004444);
        ctx.r29 = at(base);
        // The entry expects the block in s0, where the skipped opening would have put it, and not
        // in the first argument register.
        ctx.r16 = at(block);
        ctx.r2 = at(v0);
        ctx.r3 = at(v1);
        run(entry);
        EXPECT_EQ(U32(ctx.r29), sp_before);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(U32((&ctx.r16)[i]), 0x700u + uint32_t(i));
        EXPECT_EQ(U32(ctx.r31), 0x80004444u);
    }
    struct Outcome {
        std::vector<uint8_t> records;
        std::vector<Called> trace;
    };
    // Compares the bytes of the first two records, the only ones in use here, together with the
    // calls made.
    Outcome outcome() const { return {snapshot(M::kRecords, 2 * M::kRecordSize), trace}; }
};

TEST_F(CommonEntries, InnerEntriesRunAsTheFullHandlerFromThere) {
    struct Case {
        const char* name;
        uint32_t option, placement, fires;
    };
    for (const Case& c : {Case{"option bit: state 135", 0x200, 0, 0}, Case{"the checks", 0, 0x01040100, 0x8014F3AC},
                          Case{"no check fires", 0, 0x00000100, 0}}) {
        SCOPED_TRACE(c.name);
        // Conditions under which steps 1-3.5 of the full run change nothing
        // and step 3.6 reaches its option test.
        auto prepare = [&] {
            restart();
            w32(M::kRuleWord, 0x4);
            w32(M::kOptionWord, c.option);
            // The full handler sets bit 0x100 by itself, but an inner entry starts behind that
            // step; with the bit already there both runs end with equal records.
            me.set16(W::kFlagsA, 0x20).set16(W::kFlagsC, 0x100);
            placement_result = c.placement;
            fires = c.fires;
            set_input(0, 0x0100, 0);
        };
        prepare();
        call(func_800F3F64, {build_block(0)});
        const Outcome full = outcome();
        // The first run changed the records and the trace, so the same start is built again before
        // the entry runs.
        prepare();
        run_entry(func_800F4204_ovl_d, 0x800A0000, 0);
        const Outcome entry = outcome();
        EXPECT_EQ(entry.records, full.records);
        EXPECT_EQ(entry.trace, full.trace);

        // The second entry begins after +0x86 and +0x34 are cleared; the
        // option test is then behind it.
        if (c.option != 0) continue;
        prepare();
        // This entry takes -1 in v0 and the record's address in v1, unlike the first one.
        run_entry(func_800F432C_ovl_d, 0xFFFFFFFF, me.addr());
        const Outcome late = outcome();
        EXPECT_EQ(late.records, full.records);
        EXPECT_EQ(late.trace, full.trace);
    }
}

TEST_F(Common, WaitForTheMatchToBegin) {
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    std::vector<int32_t> motions;
    // Motions go to their own list, apart from the other calls, so that the end of the test can
    // show the motion was started just once.
    fake(0x80140BC0, [&](uint8_t*, zarnet_context* c) { motions.push_back(int32_t(U32(c->r5))); EXPECT_EQ(U32(c->r6), 0u); });
    for (uint32_t vram : {0x800140FCu, 0x80014594u, 0x80133C00u}) {
        fake(vram, [&ids, vram](uint8_t*, zarnet_context* c) { ids.push_back({vram, U32(c->r4)}); });
    }
    me.state(4).set16(W::kFlagsA, 0x10).set8(W::kRecoveryFlags, 0x3);
    check(func_800F3E88, 0, 0);
    EXPECT_EQ(motions, std::vector<int32_t>{6808});
    EXPECT_EQ(ids, (std::vector<std::pair<uint32_t, uint32_t>>{{0x800140FC, 0}, {0x80014594, 0}}));
    EXPECT_EQ(me.sub_state(), 1);
    // Three more frames with the run byte still 0 must not leave state 4.
    for (int frame = 0; frame < 3; ++frame) check(func_800F3E88, 0, 0);
    EXPECT_EQ(me.state(), 4) << "waits for the run byte";
    w8(0x80175790, 0x1);
    check(func_800F3E88, 0, 0);
    EXPECT_EQ(me.state(), 1);
    // With this bit clear the new state is not stepped again in the same frame.
    EXPECT_EQ(me.u16(W::kFlagsB) & 1, 0) << "no re-step";
    EXPECT_EQ(ids.back(), (std::pair<uint32_t, uint32_t>{0x80133C00, me.addr()}));
    EXPECT_EQ(motions.size(), 1u);
}

} // namespace
