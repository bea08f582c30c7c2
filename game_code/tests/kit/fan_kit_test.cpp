// The fan-edition kit's own promises: the fake cartridge reads what was placed
// (zeros elsewhere), the scripted heap answers in order, the depth probe tells
// a jump from a call, and fakes stay in front of sections loaded after them.
#include "fan_edition_kit.hpp"

GAME_DECL(80030300);

namespace {

using namespace game_test;

void read_cartridge(uint8_t* rdram, zarnet_context* ctx) { LOOKUP_FUNC(0x80000660)(rdram, ctx); }
void allocate_twice_free_once(uint8_t* rdram, zarnet_context* ctx) {
    for (int i = 0; i < 2; ++i) {
        ctx->r4 = S32(0x100 * uint32_t(i + 1));
        LOOKUP_FUNC(0x80000898)(rdram, ctx);
        zarnet_mem::write_u32(rdram, guest(0x80100000 + 4 * uint32_t(i)), U32(ctx->r2));
    }
    ctx->r4 = S32(0x80250000);
    LOOKUP_FUNC(0x80000A00)(rdram, ctx);
}
void jumps_to_probe(uint8_t* rdram, zarnet_context* ctx) {
    [[clang::musttail]] return LOOKUP_FUNC(0x80123000)(rdram, ctx);
}
void calls_probe(uint8_t* rdram, zarnet_context* ctx) {
    LOOKUP_FUNC(0x80123000)(rdram, ctx);
    ctx->r2 = 1; // work after the call keeps this frame alive
}

class FanKit : public FanEditionTest {};

TEST_F(FanKit, CartridgeReadsCopyPlacedBytesAndZerosElsewhere) {
    cartridge.place(0x1000, {1, 2, 3});
    cartridge.place(0x2000, {9});
    fake_cartridge_reads();
    w32(0x80200000, 0xFFFFFFFF);
    w32(0x80200004, 0xFFFFFFFF);
    arg(0, 0x0FFF);
    arg(1, 0x80200000);
    arg(2, 6);
    ASSERT_TRUE(run(read_cartridge));
    EXPECT_EQ(w32(0x80200000), 0x00010203u);
    EXPECT_EQ(w32(0x80200004), 0x0000FFFFu);
    ASSERT_EQ(cartridge_reads.size(), 1u);
    EXPECT_EQ(cartridge_reads[0].rom, 0x0FFFu);
    EXPECT_EQ(cartridge_reads[0].size, 6u);
    EXPECT_EQ(cartridge.byte(0x2000), 9);
    EXPECT_EQ(cartridge.byte(0x2001), 0);
}

TEST_F(FanKit, ScriptedHeapAnswersInOrderThenZero) {
    script_heap({0x80240000});
    ASSERT_TRUE(run(allocate_twice_free_once));
    EXPECT_EQ(w32(0x80100000), 0x80240000u);
    EXPECT_EQ(w32(0x80100004), 0u);
    EXPECT_EQ(heap_sizes, (std::vector<uint32_t>{0x100, 0x200}));
    ASSERT_EQ(calls_to(0x80000A00).size(), 1u);
    EXPECT_EQ(calls_to(0x80000A00)[0].a0, 0x80250000u);
}

TEST_F(FanKit, DepthProbeTellsAJumpFromACall) {
    TranslatedFunc* direct = probe_depth(0x80123000);
    ASSERT_TRUE(run(direct));
    ASSERT_TRUE(run(jumps_to_probe));
    ASSERT_TRUE(run(calls_probe));
    ASSERT_EQ(depths.size(), 3u);
    EXPECT_EQ(depths[1], depths[0]);
    EXPECT_LT(depths[2], depths[0]); // the stack grows downward
}

TEST_F(FanKit, FakesStayInFrontOfSectionsLoadedAfterThem) {
    fake(0x80030300, [](uint8_t*, zarnet_context* c) { c->r2 = 0x5A; });
    load_section(game_code::Section::hack_far);
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x80030300)), &func_80030300);
    ctx.r2 = 0;
    ASSERT_TRUE(run(LOOKUP_FUNC(0x80030300)));
    EXPECT_EQ(v0(), 0x5Au);
}

} // namespace
