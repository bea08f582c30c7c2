// Mod events and hooks: callbacks and hooks run in load order on the caller's
// register file and leave it as it was; the hook-return exports read the
// innermost hook point of their own thread.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "mod_test_support.hpp"
#include "zarnet/mod_code.hpp"

using namespace zarnet::mods;

namespace {

std::vector<std::string> calls;

// Each records its name and the a0 it saw, then changes a0 and v0.
void record_a(uint8_t*, zarnet_context* ctx) {
    calls.push_back("A a0=" + std::to_string(ctx->r4));
    ctx->r4 = 111;
    ctx->r2 = 1;
}
void record_b(uint8_t*, zarnet_context* ctx) {
    calls.push_back("B a0=" + std::to_string(ctx->r4));
    ctx->r4 = 222;
    ctx->r2 = 2;
}

class ModEventsHooks : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        reset_events();
        reset_hooks();
        // Mod index 0 is "A", 1 is "B".
        zarnet_test::open_minimal_mods(context, {{.id = "A"}, {.id = "B"}});
        zarnet_init_context(&ctx);
        ctx.r4 = 7;
    }
    void TearDown() override {
        reset_events();
        reset_hooks();
    }
    ModContext context;
    zarnet_context ctx{};
};

TEST_F(ModEventsHooks, EventCallbacksRunInLoadOrderOnTheRaisedContext) {
    context.set_mod_index("", "B", 0); // load order B, A
    setup_events(3);
    register_event_callback(2, 0, &record_a);
    register_event_callback(2, 1, &record_b);
    finish_event_setup(context);
    zarnet_context before = ctx;

    zarnet_trigger_event(nullptr, &ctx, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"B a0=7", "A a0=7"}));
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);

    calls.clear();
    zarnet_trigger_event(nullptr, &ctx, 1); // no callbacks
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

TEST_F(ModEventsHooks, EntryHooksRunInLoadOrderReturnHooksInReverse) {
    setup_hooks(2);
    set_hook_type(1, true);
    for (std::size_t slot : {0u, 1u}) {
        register_hook(slot, 1, &record_b);
        register_hook(slot, 0, &record_a);
    }
    finish_hook_setup(context); // load order A, B
    const zarnet_context before = ctx;

    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"A a0=7", "B a0=7"}));
    calls.clear();
    run_hook(nullptr, &ctx, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B a0=7", "A a0=7"}));
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

// The hook under test: calls one return export and keeps what it produced.
TranslatedFunc* export_under_test = nullptr;
zarnet_context seen_by_hook{};
void read_return(uint8_t* rdram, zarnet_context* ctx) {
    export_under_test(rdram, ctx);
    seen_by_hook = *ctx;
}

TEST_F(ModEventsHooks, ReturnExportsExtendTheHookedFunctionsResult) {
    register_hook_exports();
    struct Case {
        const char* name;
        gpr v0, v1;
        gpr want_v0, want_v1;
    };
    const gpr marker = 0x5555555555555555ull; // what the export leaves alone
    const Case cases[] = {
        {"zarnethook_get_return_s16", 0x8001, 0, gpr(-32767), marker},
        {"zarnethook_get_return_u16", 0x8001, 0, 32769, marker},
        {"zarnethook_get_return_s8", 0x1FF, 0, gpr(-1), marker},
        {"zarnethook_get_return_u8", 0x1FF, 0, 0xFF, marker},
        {"zarnethook_get_return_s32", 0x180000000ull, 0, 0xFFFFFFFF80000000ull, marker},
        {"zarnethook_get_return_u32", 0x7FFFFFFF, 0, 0x7FFFFFFF, marker},
        {"zarnethook_get_return_ptr", 0x80001000, 0, 0xFFFFFFFF80001000ull, marker},
        {"zarnethook_get_return_s64", 0x00000000FFFFFFFEull, 0x12345678, gpr(-2), 0x12345678},
        {"zarnethook_get_return_u64", 0x80000000, 0x80000001, 0xFFFFFFFF80000000ull, 0xFFFFFFFF80000001ull},
    };
    setup_hooks(1);
    set_hook_type(0, true);
    register_hook(0, 0, &read_return);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        export_under_test = zarnet::overlays::get_base_export(c.name);
        ASSERT_NE(export_under_test, nullptr);
        zarnet_init_context(&ctx);
        ctx.r2 = c.v0;
        // The hook starts from the hooked function's registers; a v1 the
        // export leaves alone stays recognisable.
        ctx.r3 = c.want_v1 == marker ? marker : c.v1;
        run_hook(nullptr, &ctx, 0);
        EXPECT_EQ(seen_by_hook.r2, c.want_v0);
        EXPECT_EQ(seen_by_hook.r3, c.want_v1);
        EXPECT_EQ(ctx.r2, c.v0) << "the hooked function keeps its own result";
    }

    // Floats: only the low words move.
    zarnet_init_context(&ctx);
    ctx.f0.u64 = 0xAAAAAAAA3F800000ull;
    ctx.f1.u64 = 0xBBBBBBBB40000000ull;
    export_under_test = zarnet::overlays::get_base_export("zarnethook_get_return_double");
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(seen_by_hook.f0.u64, 0xAAAAAAAA3F800000ull);
    EXPECT_EQ(seen_by_hook.f1.u64, 0xBBBBBBBB40000000ull);

    // Outside any hook the bottom context is all zero.
    zarnet_context outside;
    zarnet_init_context(&outside);
    outside.r2 = 99;
    std::thread([&] { zarnet::overlays::get_base_export("zarnethook_get_return_s32")(nullptr, &outside); }).join();
    EXPECT_EQ(outside.r2, 0u);
}

// Two threads inside the same return hook at once each read their own result.
std::barrier<> both_inside(2);
thread_local gpr read_back = 0;
void read_on_two_threads(uint8_t* rdram, zarnet_context* ctx) {
    both_inside.arrive_and_wait();
    zarnet::overlays::get_base_export("zarnethook_get_return_s32")(rdram, ctx);
    read_back = ctx->r2;
    both_inside.arrive_and_wait();
}

TEST_F(ModEventsHooks, HookContextsArePerThread) {
    register_hook_exports();
    setup_hooks(1);
    set_hook_type(0, true);
    register_hook(0, 0, &read_on_two_threads);
    gpr results[2] = {};
    auto run = [&](int i) {
        zarnet_context own;
        zarnet_init_context(&own);
        own.r2 = gpr(1000 + i);
        run_hook(nullptr, &own, 0);
        results[i] = read_back;
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], 1000u);
    EXPECT_EQ(results[1], 1001u);
}

TEST(ModEventsHooksFatal, IndicesBeyondTheTablesEndTheProgram) {
    reset_events();
    reset_hooks();
    setup_events(2);
    setup_hooks(1);
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    zarnet_test::ChildResult event = zarnet_test::run_in_child([&] { zarnet_trigger_event(nullptr, &ctx, 2); });
    EXPECT_TRUE(event.exited);
    EXPECT_EQ(event.exit_status, 1);
    EXPECT_NE(event.out.find("Event 2 triggered, but only 2 events have been registered!"), std::string::npos);
    EXPECT_NE(event.err.find("event index out of bounds"), std::string::npos);

    zarnet_test::ChildResult hook = zarnet_test::run_in_child([&] { run_hook(nullptr, &ctx, 1); });
    EXPECT_TRUE(hook.exited);
    EXPECT_EQ(hook.exit_status, 1);
    EXPECT_NE(hook.out.find("Hook slot 1 triggered, but only 1 hook slots have been registered!"), std::string::npos);
    reset_events();
    reset_hooks();
}

} // namespace
