#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "child_process.hpp"
#include "zarnet/overlays.hpp"

namespace {

using namespace zarnet::overlays;

// Toy translated functions: each leaves its own id in v0.
template <int Id>
void marker(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = Id;
}

// A small game: resident entry code, three overlays at one address (the
// front-end overlay, a second one, and a large match overlay covering both
// the front end and its appended fan-edition code), and a fixed far section.
const FuncEntry entry_funcs[] = {{marker<1>, 0x0, 0x40}};
const FuncEntry ovl_a_funcs[] = {
    {marker<10>, 0x00, 0x40},
    {marker<11>, 0x40, 0x80},
    {marker<12>, 0x60, 0x60}, // a mid-routine entry inside the previous one
};
const RelocEntry ovl_a_relocs[] = {
    {0x08, 0x40, 1, RelocType::R_MIPS_HI16},
    {0x0C, 0x40, 1, RelocType::R_MIPS_LO16},
};
const FuncEntry hack_ovl_a_funcs[] = {{marker<20>, 0x0, 0x20}, {marker<21>, 0x20, 0x20}};
const FuncEntry ovl_b_funcs[] = {{marker<30>, 0x0, 0x80}};
const FuncEntry ovl_d_funcs[] = {{marker<40>, 0x0, 0x100}, {marker<41>, 0x300, 0x40}};
const FuncEntry hack_far_funcs[] = {{marker<50>, 0x0, 0x80}, {marker<51>, 0x80, 0x80}};

constexpr uint32_t overlay_vram = 0x80100000;

const SectionTableEntry toy_sections[] = {
    {0x1000, 0x80000400, 0x100, entry_funcs, 1, nullptr, 0, 0, "entry"},
    {0x4000, overlay_vram, 0x200, ovl_a_funcs, 3, ovl_a_relocs, 2, 1, "ovl_a"},
    {0x4200, overlay_vram + 0x200, 0x80, hack_ovl_a_funcs, 2, nullptr, 0, 2, "hack_ovl_a"},
    {0x6000, overlay_vram, 0x100, ovl_b_funcs, 1, nullptr, 0, 3, "ovl_b"},
    {0x8000, overlay_vram, 0x1000, ovl_d_funcs, 2, nullptr, 0, 4, "ovl_d"},
    {0x20000, 0x80300000, 0x100, hack_far_funcs, 2, nullptr, 0, 5, "hack_far"},
};
constexpr uint16_t ENTRY = 0, OVL_A = 1, HACK_OVL_A = 2, OVL_B = 3, OVL_D = 4, HACK_FAR = 5;

class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        register_overlays(toy_sections, std::size(toy_sections));
        ASSERT_TRUE(load_section_at(ENTRY, 0x80000400));
    }

    // Calls what get_function finds at `vram` and returns the id it leaves.
    static uint64_t call(uint32_t vram) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        LOOKUP_FUNC(vram)(nullptr, &ctx);
        return ctx.r2;
    }
    static bool present(uint32_t vram) { return find_function(static_cast<int32_t>(vram)) != nullptr; }
};

TEST_F(Overlays, LaterOverlayAtTheSameAddressReplacesTheEarlierOne) {
    ASSERT_TRUE(on_cartridge_read(0x4000, overlay_vram));
    EXPECT_EQ(call(overlay_vram), 10u);
    EXPECT_EQ(call(overlay_vram + 0x60), 12u);
    EXPECT_EQ(section_addresses[OVL_A], static_cast<int32_t>(overlay_vram));

    ASSERT_TRUE(on_cartridge_read(0x6000, overlay_vram));
    EXPECT_EQ(call(overlay_vram), 30u);
    // ovl_a's other entries left with it, though ovl_b has nothing there.
    EXPECT_FALSE(present(overlay_vram + 0x40));
    EXPECT_FALSE(present(overlay_vram + 0x60));
    EXPECT_FALSE(is_section_loaded(OVL_A));
    EXPECT_TRUE(is_section_loaded(OVL_B));
    // Resident code is untouched.
    EXPECT_EQ(call(0x80000400), 1u);
}

TEST_F(Overlays, ReadsThatDoNotStartASectionAtItsAddressChangeNothing) {
    ASSERT_TRUE(on_cartridge_read(0x6000, overlay_vram));
    struct Case {
        uint32_t rom, vram;
        const char* what;
    } cases[] = {
        {0x4100, overlay_vram + 0x100, "a later 256-byte piece of ovl_a"},
        {0x4000, 0x80200000, "ovl_a's start aimed elsewhere"},
        {0x4001, overlay_vram, "one byte past ovl_a's start"},
        {0x30000, overlay_vram, "plain data"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(on_cartridge_read(c.rom, c.vram)) << c.what;
        EXPECT_EQ(call(overlay_vram), 30u) << c.what;
        EXPECT_FALSE(is_section_loaded(OVL_A)) << c.what;
    }
}

TEST_F(Overlays, FrontEndOverlayBringsItsAppendedCodeOnce) {
    ASSERT_TRUE(on_cartridge_read(0x4000, overlay_vram));
    uint32_t at = 0;
    ASSERT_TRUE(is_section_loaded(HACK_OVL_A, &at));
    EXPECT_EQ(at, overlay_vram + 0x200);
    EXPECT_EQ(call(overlay_vram + 0x220), 21u);

    // Already loaded: a second front-end load leaves it alone, so an entry
    // replaced in the meantime stays replaced.
    add_loaded_function(static_cast<int32_t>(overlay_vram + 0x220), marker<99>);
    ASSERT_TRUE(on_cartridge_read(0x4000, overlay_vram));
    EXPECT_EQ(call(overlay_vram + 0x220), 99u);

    // The match overlay covers both and drops both.
    ASSERT_TRUE(on_cartridge_read(0x8000, overlay_vram));
    EXPECT_FALSE(is_section_loaded(OVL_A));
    EXPECT_FALSE(is_section_loaded(HACK_OVL_A));
    EXPECT_EQ(call(overlay_vram), 40u);
    EXPECT_FALSE(present(overlay_vram + 0x200));
    // The replaced entry was not the section's, so the swap did not drop it.
    EXPECT_EQ(call(overlay_vram + 0x220), 99u);
    add_loaded_function(static_cast<int32_t>(overlay_vram + 0x220), nullptr);
}

TEST_F(Overlays, LoadByRomRegistersAtTheGivenAddressOnly) {
    ASSERT_TRUE(load_section_by_rom(0x20000, 0x80, 0x80380000));
    EXPECT_EQ(call(0x80380000), 50u);
    EXPECT_FALSE(present(0x80380080)) << "beyond the given size";
    EXPECT_FALSE(present(0x80300000)) << "not at the linked address";
    EXPECT_EQ(section_addresses[HACK_FAR], static_cast<int32_t>(0x80380000));

    // Mapping it again elsewhere moves it.
    ASSERT_TRUE(load_section_by_rom(0x20000, 0x100, 0x80300000));
    EXPECT_FALSE(present(0x80380000));
    EXPECT_EQ(call(0x80300080), 51u);

    auto r = zarnet_test::run_in_child([] { std::exit(load_section_by_rom(0x20004, 0x100, 0x80300000) ? 0 : 3); });
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, "[overlays] no code section starts at ROM 0x00020004\n");
}

TEST_F(Overlays, RegisteringANewTableDropsTheOldOnesFunctions) {
    ASSERT_TRUE(on_cartridge_read(0x4000, overlay_vram));
    register_overlays(toy_sections, 2);
    EXPECT_EQ(num_code_sections(), 2u);
    EXPECT_FALSE(present(overlay_vram));
    EXPECT_FALSE(present(0x80000400));
    EXPECT_FALSE(on_cartridge_read(0x6000, overlay_vram)) << "ovl_b is not in the new table";

    register_overlays(nullptr, 0);
    EXPECT_EQ(num_code_sections(), 0u);
    EXPECT_EQ(section_addresses, nullptr);
}

// A section the table lists at cartridge offset 0 (its place known only from
// the image) is loaded by no read until it is given its offset.
TEST_F(Overlays, ASectionGetsItsCartridgeOffsetFromTheImage) {
    SectionTableEntry sections[std::size(toy_sections)];
    std::copy(std::begin(toy_sections), std::end(toy_sections), sections);
    sections[OVL_B].rom_addr = 0;
    register_overlays(sections, std::size(sections));
    sections[OVL_B].rom_addr = 0x6000; // the runtime keeps its own copy
    EXPECT_FALSE(on_cartridge_read(0, overlay_vram)) << "the header loads nothing";
    EXPECT_FALSE(on_cartridge_read(0x6000, overlay_vram));

    ASSERT_TRUE(set_section_rom(OVL_B, 0x7000));
    EXPECT_EQ(get_code_section(OVL_B)->rom_addr, 0x7000u);
    EXPECT_EQ(get_vrom_to_section_map().at(0x7000), OVL_B);
    ASSERT_TRUE(on_cartridge_read(0x7000, overlay_vram));
    EXPECT_EQ(call(overlay_vram), 30u);

    // A new offset replaces the old one; 0 takes the section out again.
    ASSERT_TRUE(set_section_rom(OVL_B, 0x7400));
    EXPECT_FALSE(on_cartridge_read(0x7000, overlay_vram));
    ASSERT_TRUE(set_section_rom(OVL_B, 0));
    EXPECT_FALSE(on_cartridge_read(0x7400, overlay_vram));
    EXPECT_EQ(get_vrom_to_section_map().count(0), 0u);

    // Another section's offset, or no such section: refused, nothing changes.
    ASSERT_TRUE(set_section_rom(OVL_B, 0x7000));
    auto r = zarnet_test::run_in_child([] {
        const bool taken = set_section_rom(OVL_B, 0x8000);
        const bool missing = set_section_rom(6, 0x9000);
        std::exit(!taken && !missing && get_code_section(OVL_B)->rom_addr == 0x7000 &&
                          get_vrom_to_section_map().at(0x8000) == OVL_D
                      ? 0
                      : 3);
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "[overlays] section ovl_b cannot start at ROM 0x00008000: section ovl_d starts there\n"
                     "[overlays] no section 6 to give a cartridge offset\n");
    EXPECT_TRUE(set_section_rom(OVL_B, 0x7000)) << "its own offset again";
}

TEST_F(Overlays, QueriesAnswerOutOfRangeIndexesWithEmptyValues) {
    EXPECT_EQ(num_code_sections(), std::size(toy_sections));
    EXPECT_STREQ(get_code_section(OVL_B)->name, "ovl_b");
    EXPECT_EQ(get_code_section(OVL_B)->funcs, ovl_b_funcs);
    EXPECT_EQ(get_section_ram_addr(HACK_FAR), 0x80300000u);
    EXPECT_EQ(get_section_relocs(OVL_A).size(), 2u);
    EXPECT_EQ(get_section_relocs(OVL_A)[1].type, RelocType::R_MIPS_LO16);
    EXPECT_EQ(get_vrom_to_section_map().at(0x8000), OVL_D);

    for (uint16_t bad : {uint16_t{6}, uint16_t{0xFFFE}, uint16_t{0xFFFF}}) {
        const SectionTableEntry* s = get_code_section(bad);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->num_funcs, 0u);
        EXPECT_EQ(s->num_relocs, 0u);
        EXPECT_EQ(get_section_ram_addr(bad), 0xFFFFFFFFu);
        EXPECT_TRUE(get_section_relocs(bad).empty());
    }
}

TEST_F(Overlays, FunctionEntriesByOffset) {
    struct Case {
        uint16_t section;
        uint32_t offset;
        TranslatedFunc* expected; // null: not found
    } cases[] = {
        {OVL_A, 0x00, marker<10>},
        {OVL_A, 0x60, marker<12>}, // a listed mid-routine entry
        {OVL_A, 0x44, nullptr},    // inside a function, no entry starts there
        {OVL_D, 0x300, marker<41>},
        {OVL_D, 0x1000, nullptr},  // the section's size
        {OVL_D, 0x2000, nullptr},  // past it
        {6, 0x00, nullptr},        // no such section
        {0xFFFF, 0x00, nullptr},
    };
    for (const Case& c : cases) {
        FuncEntry out{marker<99>, 0xDEAD, 0xBEEF};
        bool found = get_func_entry_by_section_index_function_offset(c.section, c.offset, out);
        EXPECT_EQ(found, c.expected != nullptr) << c.section << "+" << c.offset;
        if (found) {
            EXPECT_EQ(out.func, c.expected);
            EXPECT_EQ(out.offset, c.offset);
        } else {
            EXPECT_EQ(out.func, marker<99>) << "out must stay untouched";
            EXPECT_EQ(out.offset, 0xDEADu);
        }
        EXPECT_EQ(get_func_by_section_index_function_offset(c.section, c.offset), c.expected);
    }
    EXPECT_EQ(get_func_by_section_index_function_offset(manual_patch_symbols_section, 0x80000400), nullptr);

    // By the section's cartridge offset and the function's linked address.
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x4000, overlay_vram + 0x40), marker<11>);
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x6000, overlay_vram + 0x40), nullptr);
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x8000, overlay_vram - 4), nullptr);
    EXPECT_EQ(get_func_by_section_rom_function_vram(0x4004, overlay_vram), nullptr);
}

TEST(FunctionLookup, AddressesInsideAndOutsideRdramAndUnaligned) {
    const uint32_t addrs[] = {0x80000000, 0x807FFFFC, 0x80800000, 0x81000010, 0x80000406, 0x00001000, 0xA0000000};
    for (uint32_t a : addrs) {
        EXPECT_EQ(find_function(static_cast<int32_t>(a)), nullptr) << std::hex << a;
    }
    for (uint32_t a : addrs) {
        add_loaded_function(static_cast<int32_t>(a), marker<60>);
    }
    for (uint32_t a : addrs) {
        EXPECT_EQ(find_function(static_cast<int32_t>(a)), marker<60>) << std::hex << a;
        EXPECT_EQ(find_function(static_cast<int32_t>(a + 8)), nullptr) << std::hex << a;
    }
    EXPECT_EQ(find_function(static_cast<int32_t>(0x80000404)), nullptr) << "the unaligned entry must not alias";
    // Removal takes out only the function named, in the flat table and the map alike.
    for (uint32_t a : addrs) {
        remove_loaded_function(static_cast<int32_t>(a), marker<61>);
        EXPECT_EQ(find_function(static_cast<int32_t>(a)), marker<60>) << std::hex << a;
        remove_loaded_function(static_cast<int32_t>(a), marker<60>);
        EXPECT_EQ(find_function(static_cast<int32_t>(a)), nullptr) << std::hex << a;
    }
}

TEST(FunctionLookupDeath, MissPrintsTheAddressAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(get_function(static_cast<int32_t>(0x80123450)), ::testing::ExitedWithCode(1),
                ::testing::StrEq("Failed to find function at 0x80123450\n"));
}

TEST(FunctionLookupDeath, TraceLinePrecedesEveryLookup) {
    // The switch is read once per process; the threadsafe style runs the
    // statement in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("QRV_LOOKUP_TRACE", "1", 1);
    EXPECT_EXIT(
        {
            add_loaded_function(static_cast<int32_t>(0x80200000), marker<70>);
            get_function(static_cast<int32_t>(0x80200000));
            get_function(static_cast<int32_t>(0x80123450));
        },
        ::testing::ExitedWithCode(1),
        ::testing::StrEq("[lookup] 0x80200000\n[lookup] 0x80123450\nFailed to find function at 0x80123450\n"));
    ::unsetenv("QRV_LOOKUP_TRACE");
}

TEST(BuiltInPatches, TheEmptySetAnswersEveryQuery) {
    EXPECT_TRUE(get_base_patched_funcs().empty());
    EXPECT_TRUE(get_patch_binary().empty());
    EXPECT_TRUE(get_patch_vrom_to_section_map().empty());
    EXPECT_EQ(get_patch_section_rom_addr(0), 0xFFFFFFFFu);
    EXPECT_EQ(get_patch_section_ram_addr(0), 0xFFFFFFFFu);
    EXPECT_TRUE(get_patch_section_relocs(0).empty());
    EXPECT_EQ(get_patch_function_entry(0, 0), nullptr);
    FuncEntry out{};
    EXPECT_FALSE(get_patch_func_entry_by_section_index_function_offset(0, 0, out));
    EXPECT_EQ(num_base_events(), 0u);
    EXPECT_EQ(get_base_event_index("on_frame"), SIZE_MAX);
}

void ext_export(uint8_t*, zarnet_context* ctx, uint64_t mod_index) { ctx->r2 = mod_index; }

TEST(BaseExports, RegisteredByNameAndNullWhenAbsent) {
    // Names no runtime step registers: zarnet::start registers the heap and
    // configuration exports, and tests share one process when run together.
    EXPECT_EQ(get_base_export("zarnet_example_export"), nullptr);
    EXPECT_EQ(get_ext_base_export("zarnet_example_ext_export"), nullptr);

    register_base_export("zarnet_example_export", marker<80>);
    register_ext_base_export("zarnet_example_ext_export", ext_export);
    EXPECT_EQ(get_base_export("zarnet_example_export"), marker<80>);
    EXPECT_EQ(get_ext_base_export("zarnet_example_ext_export"), ext_export);
    // The two kinds are separate name spaces.
    EXPECT_EQ(get_base_export("zarnet_example_ext_export"), nullptr);
    EXPECT_EQ(get_ext_base_export("zarnet_example_export"), nullptr);

    register_base_export("zarnet_example_export", marker<81>);
    EXPECT_EQ(get_base_export("zarnet_example_export"), marker<81>);
}

} // namespace
