// The far image's second code area: every routine that patched game code or
// a trampoline reaches through the hook address table is a function of
// section hack_far once the section is loaded, and the functions that sit
// where nothing jumps only return.
#include "far_items_fixture.hpp"

namespace {

using namespace game_test;

// Hook address table entries that name routines of the item records, item
// page, follow-up run and extra slots.
constexpr uint32_t kRoutineEntries[] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 24, 25, 26, 27, 28,
                                        29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 48,
                                        49, 50, 51, 52, 53, 54};

// Functions whose addresses look like code but that nothing enters: an
// earlier after-match routine, the page-label text rows and a tail that
// only a function inside data leads to.
constexpr uint32_t kNeverRun[] = {
    0x80385BF0, 0x80385C24, 0x80385C40, 0x80385C64, 0x80385C78, 0x80385C8C, 0x80385CD8, 0x80385CDC, 0x80385D20,
    0x80385D2C, 0x80385D34, 0x80385D4C, 0x80385D50, 0x80385D68, 0x80385DA8, 0x80385DFC, 0x80385E04, 0x80385E30,
    0x80385E38, 0x80385E54, 0x80385E74, 0x80385E7C, 0x80385E84, 0x80385E8C, 0x80385E9C, 0x803874A0, 0x803874B0,
    0x803874C0, 0x803849F0,
};

const game_code::ListedFunction* listed(uint32_t vram) {
    return game_test::listed_function(game_code::Section::hack_far, vram);
}

using FarSecondArea = FarItemsTest;

TEST_F(FarSecondArea, EveryRoutineTheHookTableNamesIsAFarFunction) {
    for (uint32_t k : kRoutineEntries) {
        const uint32_t target = w32(hook_entry(k));
        EXPECT_NE(listed(target), nullptr) << "entry " << k << std::hex << " 0x" << target;
        EXPECT_NE(zarnet::overlays::find_function(int32_t(target)), nullptr) << "entry " << k;
    }
}

TEST_F(FarSecondArea, FunctionsNothingEntersOnlyReturn) {
    for (uint32_t vram : kNeverRun) {
        const auto* f = listed(vram);
        ASSERT_NE(f, nullptr) << std::hex << vram;
        reset_context();
        distinct_registers();
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(LOOKUP_FUNC(vram)));
        EXPECT_EQ(before.diff(Registers::of(ctx)), "") << std::hex << vram;
    }
}

// No function lies in the item data, the page block or the extra-slot tables.
TEST_F(FarSecondArea, NoFunctionLiesInTheItemDataOrThePageBlock) {
    for (const auto& f : game_code::listed_functions()) {
        if (f.section != game_code::Section::hack_far) continue;
        EXPECT_FALSE(f.vram >= kDefaultItems && f.vram < kPageBlock + 80) << f.name;
        EXPECT_FALSE(f.vram >= kExtraSlotBytes && f.vram < 0x80385BF0) << f.name;
    }
}

} // namespace
