// The fan edition's first boot: the boot routine (a model of its first-boot
// path, built from its contract) reads the far image into the empty game heap
// and jumps in; the far entry and start routine fill the work area, colour
// tables, hook address table and trampoline block and resume the boot.
#include <gtest/gtest-spi.h>

#include "fan_edition_kit.hpp"

GAME_DECL(80000898);
GAME_DECL(80364B30);
GAME_DECL_STATIC(1, 8002C610);

namespace {

using namespace game_test;
using namespace game_code::fan;
using game_code::Section;

// The hook address table after the start routine, entry by entry (0: never
// written).
constexpr uint32_t kTableAfterStart[kHookTableWords] = {
    0x80384BF0, 0x80384C10, 0x80385670, 0x80385820, 0x803858E0, 0x803859D0, 0x80385A90, 0,
    0x80383C30, 0x80383CC0, 0x80383F40, 0x80383FF0, 0x80384010, 0x80384050, 0x80384200, 0x803842B0,
    0x80386D10, 0x80385EB0, 0x80386100, 0x803862F0, 0x80386150, 0x80388630, 0x80388860, 0x80389820,
    0x803863F0, 0x80386620, 0x80386890, 0x80386970, 0x80386A20, 0x80386A80, 0x803878C0, 0x80386AB0,
    0x80386B10, 0x80386B70, 0x80386C90, 0x80386D10, 0x80387010, 0x80387030, 0x80387050, 0x80387070,
    0x80388610, 0x803870B0, 0x80387140, 0x80387240, 0x803872B0, 0x80387330, 0x80387360, 0x803874A0,
    0x803874D0, 0x80387510, 0x80387550, 0x803875E0, 0x803876E0, 0x803877C0, 0x80387840,
};

constexpr uint32_t kBootFlag = 0x8003C8B4;
constexpr uint32_t kSentinel = 0x5EA5EA5E;

inline gpr g(uint32_t a) { return zarnet_sext32(a); }
inline uint32_t rd(const uint8_t* r, uint32_t a) { return zarnet_mem::read_u32(r, g(a)); }
inline void wr(uint8_t* r, uint32_t a, uint32_t v) { zarnet_mem::write_u32(r, g(a), v); }

// The boot routine's first-boot path as the far code relies on it: a 48-byte
// frame holding ra (+0x2C) and s0-s3 (+0x1C..+0x28), four allocations on the
// empty heap, W stored, the far image read from the ROM address that the
// main segment's own instruction immediates name, the cache call, and a jump
// into the block without setting ra or releasing the frame. Later boots only
// release the pending heap block and clear the node counts.
void boot_routine(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 = S32(U32(ctx->r29) - 48);
    const uint32_t frame = U32(ctx->r29);
    wr(rdram, frame + 0x2C, U32(ctx->r31));
    for (int i = 0; i < 4; ++i) wr(rdram, frame + 0x1C + 4 * i, U32((&ctx->r16)[i]));
    if (zarnet_mem::read_u8(rdram, g(kBootFlag)) == 1) {
        zarnet_mem::write_u8(rdram, g(kBootFlag), 0);
        const uint32_t sizes[] = {160, 11320, 11320, kFarImageSize};
        const uint32_t pointers[] = {0x800B62EC, 0x80052560, 0x80052564, 0};
        uint32_t block = 0;
        for (int i = 0; i < 4; ++i) {
            ctx->r4 = S32(sizes[i]);
            func_80000898(rdram, ctx);
            block = U32(ctx->r2);
            if (pointers[i] != 0) wr(rdram, pointers[i], block);
            if (i == 0) {
                ctx->r4 = S32(0x4BEA0);
                ctx->r5 = S32(block);
                ctx->r6 = S32(160);
                LOOKUP_FUNC(0x80000660)(rdram, ctx);
            }
        }
        wr(rdram, kWorkAreaPointer, block + 0x3FC0);
        const uint32_t rom = (uint32_t(zarnet_mem::read_u16(rdram, g(0x80003CDA))) << 16) +
                             uint32_t(int32_t(zarnet_mem::read_s16(rdram, g(0x80003CDE)))) + 0x1C65DF0;
        ctx->r4 = S32(rom);
        ctx->r5 = S32(block);
        ctx->r6 = S32(kFarImageSize);
        LOOKUP_FUNC(0x80000660)(rdram, ctx);
        ctx->r4 = S32(block);
        ctx->r5 = S32(kFarImageSize);
        LOOKUP_FUNC(0x80030300)(rdram, ctx);
        ctx->r31 = S32(0x80001718);
        [[clang::musttail]] return LOOKUP_FUNC(block)(rdram, ctx);
    }
    static_1_8002C610(rdram, ctx);
    zarnet_mem::write_u16(rdram, g(0x80056362), 0);
    zarnet_mem::write_u16(rdram, g(0x80056364), 0);
    ctx->r31 = S32(rd(rdram, frame + 0x2C));
    for (int i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(rd(rdram, frame + 0x1C + 4 * i));
    ctx->r29 = S32(frame + 48);
}

// The rest of the first-boot path (func_8000172C), where the far chain ends.
void boot_rest(uint8_t* rdram, zarnet_context* ctx) {
    LOOKUP_FUNC(0x80001B0C)(rdram, ctx);
    static_1_8002C610(rdram, ctx);
    zarnet_mem::write_u16(rdram, g(0x80056362), 0);
    zarnet_mem::write_u16(rdram, g(0x80056364), 0);
    const uint32_t frame = U32(ctx->r29);
    ctx->r31 = S32(rd(rdram, frame + 0x2C));
    for (int i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(rd(rdram, frame + 0x1C + 4 * i));
    ctx->r29 = S32(frame + 48);
}

class FarStart : public FanEditionTest {
protected:
    std::vector<uint8_t> image;

    void SetUp() override {
        FanEditionTest::SetUp();
        image.resize(kFarImageSize);
        uint32_t x = 0x2468ACE1;
        for (auto& b : image) {
            x = x * 1103515245u + 12345u;
            b = uint8_t((x >> 16) | 1); // never 0, so the cleared work area shows
        }
        cartridge.place(kFarImageRom, image);
        // lui/addiu immediates of the main segment that load 0x133B914.
        w16(0x80003CDA, 0x0134);
        w16(0x80003CDE, 0xB914);
        w8(kBootFlag, 1);
        load_section(Section::hack_far);
        load_section(Section::hack_tramp);
        fake_cartridge_reads();
        fake(0x80030300);
        fake(0x80001B0C);
        fake(0x8000172C, boot_rest);
    }

    uint8_t image_byte(uint32_t console) const { return image[console - kFarImage]; }
};

TEST_F(FarStart, FirstBootFillsEverythingOnceAndResumesTheBoot) {
    w32(0x800557BC, kSentinel);
    w32(0x800559A0, kSentinel);
    w32(0x8009FDCC, kSentinel);
    w32(0x800A00F0, kSentinel);
    w32(hook_entry(7), kSentinel); // entry 7 keeps what it holds
    w32(0x8002C60C, 0);
    w32(0x8002C608, 0x80200000); // set aside by a scene before
    fake(0x80000A00);
    w16(0x80056360, 7);
    w16(0x80056362, 3);
    w16(0x80056364, 4);
    const uint32_t saved[] = {0x11110000, 0x22220000, 0x33330000, 0x44440000};
    for (int i = 0; i < 4; ++i) reg(16 + i, saved[i]);
    ctx.r31 = guest(0x80023110);

    ASSERT_TRUE(run(boot_routine));

    // The boot's allocations put the image where its code works.
    ASSERT_EQ(cartridge_reads.size(), 2u);
    EXPECT_EQ(cartridge_reads[1].rom, kFarImageRom);
    EXPECT_EQ(cartridge_reads[1].vram, kFarImage);
    EXPECT_EQ(cartridge_reads[1].size, kFarImageSize);
    EXPECT_EQ(w32(kWorkAreaPointer), kFarWorkArea);

    // Work area cleared exactly; the code areas around it are the image's.
    for (uint32_t a = kFarWorkArea; a < kFarWorkArea + kFarWorkAreaSize; a += 4) {
        ASSERT_EQ(w32(a), 0u) << std::hex << a;
    }
    EXPECT_EQ(w8(kFarWorkArea - 1), image_byte(kFarWorkArea - 1));
    EXPECT_EQ(w8(kFarWorkArea + kFarWorkAreaSize), image_byte(kFarWorkArea + kFarWorkAreaSize));

    for (uint32_t i = 0; i < 60; ++i) {
        EXPECT_EQ(w32(kColourTables + 4 * i), 0x1BFE1BFEu) << i;
        EXPECT_EQ(w32(kColourTables + 0xF0 + 4 * i), 0x19E819E8u) << i;
    }
    EXPECT_EQ(w32(0x800557BC), kSentinel);
    EXPECT_EQ(w32(0x800559A0), kSentinel);

    for (uint32_t k = 0; k < kHookTableWords; ++k) {
        EXPECT_EQ(w32(hook_entry(k)), k == 7 ? kSentinel : kTableAfterStart[k]) << "entry " << k;
    }

    for (uint32_t i = 0; i < kTrampolineBytes; ++i) {
        ASSERT_EQ(w8(kTrampolines + i), image_byte(kTrampolineSource + i)) << "trampoline byte " << i;
    }
    EXPECT_EQ(w32(0x8009FDCC), kSentinel);
    EXPECT_EQ(w32(0x800A00F0), kSentinel);
    const auto cache_calls = calls_to(0x80030300);
    ASSERT_EQ(cache_calls.size(), 2u);
    EXPECT_EQ(cache_calls[1].a0, kTrampolines);
    EXPECT_EQ(cache_calls[1].a1, kTrampolineBytes);

    // The boot routine finished: its set-up step and the deferred release ran
    // once, its frame is gone and its caller's registers are back.
    EXPECT_EQ(calls_to(0x80001B0C).size(), 1u);
    EXPECT_TRUE(calls_to(0x80000A00).empty());
    EXPECT_EQ(w32(0x8002C60C), 0x80200000u);
    EXPECT_EQ(w16(0x80056360), 0);
    EXPECT_EQ(w16(0x80056362), 0);
    EXPECT_EQ(w16(0x80056364), 0);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80023110u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + i), saved[i]) << "s" << i;
    EXPECT_EQ(w8(kBootFlag), 0);

    // A later boot reads nothing and enters no far code.
    w32(hook_entry(16), 0);
    ASSERT_TRUE(run(boot_routine));
    EXPECT_EQ(cartridge_reads.size(), 2u);
    EXPECT_EQ(calls_to(0x80001B0C).size(), 1u);
    EXPECT_EQ(w32(hook_entry(16)), 0u);
    EXPECT_EQ(reg(29), kStackTop);
    ASSERT_EQ(calls_to(0x80000A00).size(), 1u);
    EXPECT_EQ(calls_to(0x80000A00)[0].a0, 0x80200000u);
}

// Entry, start and resume are jumps: the boot resumes at the host stack depth
// at which the far entry was entered.
TEST_F(FarStart, TheChainIntoTheBootsRestGrowsNoHostStack) {
    w32(kWorkAreaPointer, kFarWorkArea);
    TranslatedFunc* direct = probe_depth(0x8000172C);
    ASSERT_TRUE(run(func_80364B30));
    ASSERT_TRUE(run(direct));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0], depths[1]);
}

// The image's code is only right at 0x80364B30: anywhere else the far entry
// stops the game with a message instead of running on wrong data.
TEST_F(FarStart, AnImageAnywhereElseStopsTheGameWithAMessage) {
    w32(kWorkAreaPointer, kFarWorkArea + 0x10);
    w32(kFarWorkArea + 0x10, 0xABCD);
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_80364B30)), "far code block is at 0x80364B40 instead of 0x80364B30");
    EXPECT_EQ(w32(kFarWorkArea + 0x10), 0xABCDu);
    EXPECT_EQ(w32(hook_entry(0)), 0u);
    EXPECT_TRUE(calls_to(0x8000172C).empty());
}

// What the port's boot hook does: the three fixed sections by cartridge
// offset, with the sizes of the section table.
TEST_F(FarStart, TheBootHooksSectionsRegisterEveryStartFunctionAndTrampoline) {
    game_code::register_game_sections();
    const auto& tramp = game_code::section_table()[uint16_t(Section::hack_tramp)];
    const auto& far = game_code::section_table()[uint16_t(Section::hack_far)];
    ASSERT_TRUE(zarnet::overlays::load_section_by_rom(far.rom_addr, far.size, kFarImage));
    ASSERT_TRUE(zarnet::overlays::load_section_by_rom(tramp.rom_addr, tramp.size, kTrampolines));
    for (uint32_t a : {0x80364B30u, 0x80364B80u, 0x80383A30u, 0x80389B90u, 0x80389E80u}) {
        EXPECT_NE(zarnet::overlays::find_function(int32_t(a)), nullptr) << std::hex << a;
    }
    int trampolines = 0;
    for (uint32_t a = kTrampolines; a < kTrampolines + kTrampolineBytes; a += 4) {
        const bool is_register = a < 0x800A00A0 && (a - kTrampolines) % 20 == 0;
        const bool is_jump = a >= 0x800A00A0 && (a - 0x800A00A0) % 16 == 0;
        if (is_register || is_jump) {
            ++trampolines;
            EXPECT_NE(zarnet::overlays::find_function(int32_t(a)), nullptr) << std::hex << a;
            EXPECT_NE(zarnet::overlays::find_function(int32_t(a - kTrampolines + kTrampolineSource)), nullptr)
                << "far copy of " << std::hex << a;
        }
    }
    EXPECT_EQ(trampolines, 41);
    load_section(Section::hack_main); // the fixture restores the resident sections
}

} // namespace
