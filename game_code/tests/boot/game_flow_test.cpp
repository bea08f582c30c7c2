// The game flow thread: the start-up steps, the three passes as the flow
// flags choose them, the continuation points entered by the fan edition's
// code with the flow's frame and s0-s3 intact, and the loop through them
// without host stack growth. The fan edition's code at the two hook words is
// a double that records each visit and jumps (a real tail call) to the
// continuation point its script names; the segment loader, the overlay entry
// and the start-up routines are recording fakes.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "fan_edition_kit.hpp"
#include "game_code/boot_layout.hpp"

GAME_DECL(80023050);
GAME_DECL(800230A8);
GAME_DECL(80023100);
GAME_DECL(800231DC);
GAME_DECL(80023254);

namespace {

using namespace game_test;
using namespace regs;
namespace boot = game_code::boot;

constexpr uint32_t kFrontEnd = 0x80023100, kPrematch = 0x800231DC, kMatch = 0x80023254;
// Where the doubles of the fan edition's code sit (the hook words hold these).
constexpr uint32_t kDispatcher = 0x80390000, kAfterMatch = 0x80390100;
constexpr uint32_t kFlowTop = 0x80700000; // sp when thread 6 starts
constexpr uint32_t kCallerS[4] = {0x11110000, 0x22220000, 0x33330000, 0x44440000};
constexpr uint32_t kCallerRa = 0x80000ABC;
const char* const kSegmentNames[4] = {"framework", "scene", "prematch", "match"};

// Descriptor word k of descriptor d: distinct everywhere.
uint32_t descriptor_word(uint32_t d, uint32_t k) { return 0x01000000u * (d + 1) + 0x100u * k + 0x40u; }

// The state the doubles work on: one script per test.
struct Script {
    std::function<void(const char*, uint8_t*, zarnet_context*)> visit; // returns the next point through `next`
    uint32_t next = 0;                                                  // 0: the double returns, ending the run
};
Script* g_script = nullptr;

void dispatcher_double(uint8_t* rdram, zarnet_context* ctx) {
    g_script->visit("dispatcher", rdram, ctx);
    if (g_script->next == 0) return;
    [[clang::musttail]] return get_function(int32_t(g_script->next))(rdram, ctx);
}
void after_match_double(uint8_t* rdram, zarnet_context* ctx) {
    g_script->visit("after match", rdram, ctx);
    if (g_script->next == 0) return;
    [[clang::musttail]] return get_function(int32_t(g_script->next))(rdram, ctx);
}

class GameFlow : public FanEditionTest {
protected:
    std::vector<std::string> log;
    std::vector<uint32_t> enter_flags; // the flag word each entered scene leaves, in order
    Script script;

    void SetUp() override {
        FanEditionTest::SetUp();
        load_section(game_code::Section::main_1050);
        for (uint32_t d = 0; d < 4; ++d) {
            for (uint32_t k = 0; k < boot::kDescriptorWords; ++k) w32(boot::kDescriptors[d] + 4 * k, descriptor_word(d, k));
        }
        w32(boot::kFlowAfterFrontEnd, kDispatcher);
        w32(boot::kFlowAfterMatch, kAfterMatch);
        const std::pair<uint32_t, const char*> start_up[] = {
            {0x800014D0, "boot"}, {0x80003720, "sound"}, {0x800044D0, "controllers"}, {0x80003CB0, "files"}};
        for (const auto& step : start_up) {
            fake(step.first, [this, step](uint8_t*, zarnet_context* c) {
                const std::string name = step.second;
                log.push_back(step.first == 0x800014D0 ? name + " " + std::to_string(U32(c->r4)) : name);
            });
        }
        fake(0x80000744, [this](uint8_t* r, zarnet_context* c) { log.push_back("load " + segment(r, c)); });
        fake(0x80000870, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("enter " + segment(r, c));
            if (!enter_flags.empty()) {
                w32(boot::kFlowFlags, enter_flags.front());
                enter_flags.erase(enter_flags.begin());
            }
        });
        zarnet::overlays::add_loaded_function(int32_t(kDispatcher), dispatcher_double);
        zarnet::overlays::add_loaded_function(int32_t(kAfterMatch), after_match_double);
        g_script = &script;
    }
    void TearDown() override {
        g_script = nullptr;
        zarnet::overlays::remove_loaded_function(int32_t(kDispatcher), dispatcher_double);
        zarnet::overlays::remove_loaded_function(int32_t(kAfterMatch), after_match_double);
        FanEditionTest::TearDown();
    }

    // Which descriptor a load or enter got, checking that all nine words
    // arrived (a0-a3, then the stack words from sp+16).
    std::string segment(uint8_t* r, zarnet_context* c) {
        for (uint32_t d = 0; d < 4; ++d) {
            if (U32(c->r4) != descriptor_word(d, 0)) continue;
            for (uint32_t k = 0; k < boot::kDescriptorWords; ++k) {
                const uint32_t got = k < 4 ? U32((&c->r4)[k]) : zarnet_mem::read_u32(r, c->r29 + 16 + 4 * (k - 4));
                EXPECT_EQ(got, descriptor_word(d, k)) << kSegmentNames[d] << " word " << k;
            }
            return kSegmentNames[d];
        }
        return "unknown descriptor";
    }

    // Thread 6 from its entry, with the caller's s0-s3 and ra distinct.
    void start_thread() {
        reset_context();
        ctx.r29 = guest(kFlowTop);
        for (int i = 0; i < 4; ++i) reg(S0 + i, kCallerS[i]);
        reg(RA, kCallerRa);
        ASSERT_TRUE(run(func_800230A8));
    }

    // What every continuation must find: s3-s0 the descriptors + 16, sp the
    // flow's frame and the frame's saved words as the entry wrote them.
    void expect_flow_state(uint8_t* r, zarnet_context* c) {
        for (uint32_t d = 0; d < 4; ++d) {
            EXPECT_EQ(U32((&c->r16)[3 - d]), boot::kDescriptors[d] + 16) << "s" << (3 - d);
        }
        const uint32_t frame = kFlowTop - boot::kFlowFrameSize;
        ASSERT_EQ(U32(c->r29), frame);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(zarnet_mem::read_u32(r, guest(frame + boot::kFlowFrameS0 + 4 * i)), kCallerS[i]) << "saved s" << i;
        }
        EXPECT_EQ(zarnet_mem::read_u32(r, guest(frame + boot::kFlowFrameRa)), kCallerRa);
    }
};

TEST_F(GameFlow, TheBootThreadStartsThreadSixWithItsArgument) {
    struct Created {
        uint32_t record, id, entry, arg, stack, priority;
    };
    std::vector<Created> created;
    std::vector<uint32_t> started;
    fake_entry(&osCreateThread_zarnet, [&](uint8_t* r, zarnet_context* c) {
        created.push_back({U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7),
                           zarnet_mem::read_u32(r, c->r29 + 16), zarnet_mem::read_u32(r, c->r29 + 20)});
    });
    fake_entry(&osStartThread_zarnet, [&](uint8_t*, zarnet_context* c) { started.push_back(U32(c->r4)); });
    reset_context();
    reg(A0, 0xA0);
    reg(S0, 0x5555);
    reg(RA, kCallerRa);
    ASSERT_TRUE(run(func_80023050));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].record, boot::kFlowThread);
    EXPECT_EQ(created[0].id, 6u);
    EXPECT_EQ(created[0].entry, boot::kFlowThreadEntry);
    EXPECT_EQ(created[0].arg, 0xA0u);
    EXPECT_EQ(created[0].stack, boot::kFlowThreadStack);
    EXPECT_EQ(created[0].priority, 8u);
    EXPECT_EQ(started, std::vector<uint32_t>{boot::kFlowThread});
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r16), 0x5555u);
    EXPECT_EQ(U32(ctx.r31), kCallerRa);
}

// A run of the flow: the flag word at the start, the flag word each entered
// scene leaves, and at each visit of the fan edition's code the flag word it
// writes and the continuation point it jumps to (0 ends the run).
struct Hop {
    uint32_t flags;
    uint32_t next;
};
struct FlowCase {
    const char* name;
    uint32_t start_flags;
    std::vector<uint32_t> enter_flags;
    std::vector<Hop> hops;
    std::vector<std::string> log; // after the start-up steps
};

const std::vector<std::string> kStartUp = {"boot 480", "sound", "controllers", "files"};

const FlowCase kFlowCases[] = {
    {"FlagsZero", 0, {}, {{0, 0}}, {"load framework", "load scene", "enter scene", "dispatcher"}},
    {"FrameworkOnly", 1, {}, {{1, 0}}, {"load framework", "dispatcher"}},
    {"OtherBitsChangeNothing", 0xFFFFFFFC, {}, {{0xFC, kPrematch}, {0x38, 0}},
     {"load framework", "load scene", "enter scene", "dispatcher", "load prematch", "enter prematch", "load match",
      "enter match", "after match"}},
    {"PrematchThenMatchThenFrontEnd", 0, {}, {{0, kPrematch}, {0, kFrontEnd}, {0, 0}},
     {"load framework", "load scene", "enter scene", "dispatcher", "load prematch", "enter prematch", "load match",
      "enter match", "after match", "load framework", "load scene", "enter scene", "dispatcher"}},
    {"PrematchSceneAsksForTheFrontEnd", 0, {0x22, 0x22}, {{0, kPrematch}, {0, 0}},
     {"load framework", "load scene", "enter scene", "dispatcher", "load prematch", "enter prematch",
      "load framework", "load scene", "enter scene", "dispatcher"}},
    {"MatchStepWithBitOneGoesToTheFrontEnd", 0, {}, {{3, kMatch}, {1, 0}},
     {"load framework", "load scene", "enter scene", "dispatcher", "load framework", "dispatcher"}},
    {"MatchStepPlaysTheMatch", 0, {}, {{0x8, kMatch}, {0, kPrematch}, {0, 0}},
     {"load framework", "load scene", "enter scene", "dispatcher", "load match", "enter match", "after match",
      "load prematch", "enter prematch", "load match", "enter match", "after match"}},
};

class GameFlowRuns : public GameFlow, public testing::WithParamInterface<FlowCase> {};

TEST_P(GameFlowRuns, LoadsEntersAndJumpsAsTheFlagsSay) {
    const FlowCase& c = GetParam();
    w32(boot::kFlowFlags, c.start_flags);
    enter_flags = c.enter_flags;
    size_t hop = 0;
    script.visit = [&](const char* who, uint8_t* r, zarnet_context* cx) {
        log.push_back(who);
        expect_flow_state(r, cx);
        ASSERT_LT(hop, c.hops.size()) << "more visits than the script has";
        w32(boot::kFlowFlags, c.hops[hop].flags);
        script.next = c.hops[hop].next;
        ++hop;
    };
    start_thread();
    std::vector<std::string> want = kStartUp;
    want.insert(want.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(log, want);
    EXPECT_EQ(hop, c.hops.size());
}

INSTANTIATE_TEST_SUITE_P(Flags, GameFlowRuns, testing::ValuesIn(kFlowCases),
                         [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST_F(GameFlow, TenThousandPassesRunWithoutHostStackGrowth) {
    // Front end, pre-match, match and back, over and over; the doubles note
    // the host stack at each visit.
    constexpr int kPasses = 10000;
    int visits = 0;
    std::vector<uintptr_t> stack;
    const uint32_t order[] = {kPrematch, kFrontEnd, kMatch};
    script.visit = [&](const char*, uint8_t*, zarnet_context* cx) {
        stack.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
        if (U32(cx->r16) != boot::kDescriptors[3] + 16 || U32(cx->r19) != boot::kDescriptors[0] + 16) {
            ADD_FAILURE() << "descriptor registers lost at visit " << visits;
        }
        script.next = ++visits < kPasses ? order[visits % 3] : 0;
    };
    start_thread();
    ASSERT_EQ(visits, kPasses);
    for (size_t i = 1; i < stack.size(); ++i) {
        ASSERT_EQ(stack[i], stack[0]) << "the host stack moved by visit " << i;
    }
}

TEST_F(GameFlow, AHookWordNoSectionHoldsEndsTheProgramNamingIt) {
    w32(boot::kFlowAfterFrontEnd, 0x80123450);
    script.visit = [](const char*, uint8_t*, zarnet_context*) {};
    reset_context();
    ctx.r29 = guest(kFlowTop);
    bool returned = true;
    EXPECT_NONFATAL_FAILURE(returned = run(func_800230A8), "Failed to find function at 0x80123450");
    EXPECT_FALSE(returned);
}

} // namespace
