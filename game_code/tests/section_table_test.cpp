#include <set>
#include <string>

#include "game_code/section_table.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80032050);

namespace {

TEST(SectionTable, ListsEveryFunctionOnceInItsSection) {
    auto table = game_code::section_table();
    ASSERT_EQ(table.size(), game_code::kNumSections);
    const char* names[] = {"entry", "main_1050", "hack_main", "hack_tramp", "hack_far", "hack_ovl_a",
                           "hack_match", "ovl_a", "ovl_b", "ovl_c", "ovl_d"};
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].index, i);
        EXPECT_EQ(std::string(table[i].name), names[i]);
        uint32_t previous = 0;
        for (size_t f = 0; f < table[i].num_funcs; ++f) {
            const FuncEntry& e = table[i].funcs[f];
            if (f > 0) EXPECT_GT(e.offset, previous) << table[i].name << ": two functions at one address";
            previous = e.offset;
            if (table[i].size != 0) EXPECT_LT(e.offset, table[i].size);
        }
    }
    EXPECT_GT(table[1].num_funcs, 50u);
}

TEST(SectionTable, RegisteredFunctionsAreFoundByTheLookup) {
    game_code::register_game_sections();
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x80032050)), &func_80032050);
    for (const auto& f : game_code::listed_functions()) {
        if (f.section == game_code::Section::main_1050) {
            ASSERT_EQ(zarnet::overlays::find_function(int32_t(f.vram)), f.func) << f.name;
        }
    }
    EXPECT_EQ(section_addresses[1], int32_t(0x80000450));
}

TEST(DisplayListReader, NamesTheCommands) {
    game_test::GuestRdram memory;
    zarnet_mem::write_u32(memory.base(), game_test::guest(0x80100000), 0xDE000000);
    zarnet_mem::write_u32(memory.base(), game_test::guest(0x80100004), 0x0016B460);
    zarnet_mem::write_u32(memory.base(), game_test::guest(0x80100008), 0xDF000000);
    zarnet_mem::write_u32(memory.base(), game_test::guest(0x8010000C), 0);
    EXPECT_EQ(game_test::describe_display_list(memory.base(), 0x80100000, 0x80100010),
              "80100000: DE000000 0016B460 G_DL\n80100008: DF000000 00000000 G_ENDDL\n");
}

} // namespace
