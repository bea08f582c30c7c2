// The test kit's own promises: fatal exits and faults become failures, fakes
// reach pending routines and overlay twins, the held clock converts exactly.
#include <gtest/gtest-spi.h>

#include "game_test_kit.hpp"
#include "velmoor/os_entry_points.hpp"

// A routine nobody translates (the address is the top of the stack area).
GAME_PENDING(807FFFF0)

// Two overlay twins at one address, reached by name.
GAME_DECL_IN(807FFFE0, ovl_b);
GAME_DECL_IN(807FFFE0, ovl_c);
// Each twin leaves its own value in r2, so v0 shows which one ran.
extern "C" void func_807FFFE0_ovl_b(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0xB; }
extern "C" void func_807FFFE0_ovl_c(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0xC; }

namespace {

using namespace game_test;

void lookup_miss(uint8_t* rdram, zarnet_context* ctx) { LOOKUP_FUNC(0x80123450)(rdram, ctx); }
void break_at(uint8_t*, zarnet_context*) { do_break(0x8002ABC0); }
void calls_ovl_c_twin(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL_IN(807FFFE0, ovl_c); }
void tail_calls_ovl_b_twin(uint8_t* rdram, zarnet_context* ctx) { GAME_TAIL_CALL_IN(807FFFE0, ovl_b); }
// One draw goes by name and one through the address lookup, so a counter that saw just one path
// would report 1.
void draws_twice(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80032050);
    LOOKUP_FUNC(0x80032050)(rdram, ctx);
}

class Kit : public GameCodeTest {};

TEST_F(Kit, FatalExitsInsideRunFailTheTestNamingTheAddress) {
    // Twice each: the runtime's exit latch must be rearmed after a trapped exit.
    for (int round = 0; round < 2; ++round) {
        // The macro accepts exactly one failure, the one run() reports. Were run() to return true,
        // EXPECT_FALSE would add a second and break the check.
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(lookup_miss)), "Failed to find function at 0x80123450");
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(break_at)), "Encountered break at original vram 0x8002ABC0");
    }
    EXPECT_NONFATAL_FAILURE(run(func_807FFFF0), "Failed to find function at 0x807FFFF0");
}

TEST_F(Kit, PendingRoutinesAndTwinsReachTheirFakes) {
    // Runs before the fakes go in, as a fake at this address hides both twins.
    EXPECT_TRUE(run(calls_ovl_c_twin));
    EXPECT_EQ(v0(), 0xCu);
    EXPECT_TRUE(run(tail_calls_ovl_b_twin));
    EXPECT_EQ(v0(), 0xBu);

    fake(0x807FFFF0, [](uint8_t*, zarnet_context* c) { c->r2 = 7; });
    // Keyed by address alone, this one fake answers for ovl_b and ovl_c.
    fake(0x807FFFE0, [](uint8_t*, zarnet_context* c) { c->r2 = 9; });
    arg(0, 0x1234);
    EXPECT_TRUE(run(func_807FFFF0));
    EXPECT_EQ(v0(), 7u);
    EXPECT_TRUE(run(calls_ovl_c_twin));
    EXPECT_EQ(v0(), 9u);
    EXPECT_TRUE(run(tail_calls_ovl_b_twin));
    EXPECT_EQ(v0(), 9u);
    ASSERT_EQ(calls_to(0x807FFFF0).size(), 1u);
    EXPECT_EQ(calls_to(0x807FFFF0)[0].a0, 0x1234u);
    // Four twin calls were made, but the first two ran the real bodies before the fake existed.
    EXPECT_EQ(calls_to(0x807FFFE0).size(), 2u);
}

TEST_F(Kit, HeldClockConvertsToExactlyTheMicrosecondsAsked) {
    // A microsecond is 46.875 counts, so the clock must round up: for 1 us, 46 * 64 / 3000 gives 0
    // and 47 gives 1. The last value needs more than 32 bits of count.
    for (uint64_t us : {0ull, 1ull, 8332ull, 8333ull, 16666ull, 24999ull, 1ull << 40}) {
        set_console_time_us(us);
        osGetTime_zarnet(rdram, &ctx);
        // r2 holds the high word and r3 the low; U32 drops the sign extension, which would
        // otherwise overwrite the high half.
        const uint64_t count = (uint64_t(U32(ctx.r2)) << 32) | U32(ctx.r3);
        EXPECT_EQ(count * 64 / 3000, us);
    }
}

TEST_F(Kit, CountedDrawsAreTheRealGenerator) {
    count_draws();
    w32(0x80048670, 5);
    EXPECT_TRUE(run(draws_twice));
    EXPECT_EQ(draws(), 2);
    // 5 -> ((22 * 23) >> 2) = 126 -> ((506 * 507) >> 2) = 64135
    EXPECT_EQ(w32(0x80048670), 64135u);
    // The second draw returns the same word it stores as the next seed.
    EXPECT_EQ(v0(), 64135u);
}

TEST_F(Kit, DisplayListCommandsPrintWithTheirNames) {
    w32(0x80100000, 0xDE000000), w32(0x80100004, 0x0016B460);
    // The end address is exclusive: eight bytes make one command.
    const auto dl = read_display_list(rdram, 0x80100000, 0x80100008);
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(dl[0], (DlCommand{0xDE000000, 0x0016B460}));
    EXPECT_EQ(::testing::PrintToString(dl[0]), "{DE000000 0016B460 G_DL}");
}

TEST_F(Kit, FramesAndRegisterSnapshots) {
    const Registers before = Registers::of(ctx);
    const uint32_t sp = push_frame(72);
    EXPECT_EQ(sp, kStackTop - 72);
    // 0x44 is 68, and sp + 68 is the stack top - 72 + 68, hence the top - 4 read below.
    frame_word(0x44, 0x80001234);
    EXPECT_EQ(w32(kStackTop - 4), 0x80001234u);
    // 72 is 0x48, and 0x807FF000 - 0x48 = 0x807FEFB8. frame_word writes memory only, so r29 alone
    // differs.
    EXPECT_EQ(before.diff(Registers::of(ctx)), "r29: FFFFFFFF807FF000 -> FFFFFFFF807FEFB8\n");
}

} // namespace
