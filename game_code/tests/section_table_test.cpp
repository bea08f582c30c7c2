/*
 * Checks the table of code sections, the registration of the two scene overlays and a small
 * display list reader. The table tests walk the functions of each section in address order, and
 * size_faults turns bad sizes and overlaps into text, which a separate test tries on small made-up
 * sections. The overlay tests write descriptors into guest memory, register the scenes from them
 * and then ask the overlay system which section a cartridge read loads. The order matters there:
 * scene_overlays_moved compares the descriptors in memory with the offsets of the last
 * registration.
 */
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_code/section_table.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80032050);
// Both scene overlays start at this console address, so the second function needs the overlay's
// name in its symbol. The overlay tests compare the two to see which scene is loaded.
GAME_DECL(80119450);
GAME_DECL_IN(80119450, ovl_c);

namespace {

TEST(SectionTable, ListsEveryFunctionOnceInItsSection) {
    auto table = game_code::section_table();
    ASSERT_EQ(table.size(), game_code::kNumSections);
    const char* names[] = {"entry", "main_1050", "hack_main", "hack_tramp", "hack_far", "hack_ovl_a",
                           "hack_match", "ovl_a", "ovl_b", "ovl_c", "ovl_d"};
    // The position in this list has to equal the section's index, so the order of the names is
    // part of the check.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].index, i);
        EXPECT_EQ(std::string(table[i].name), names[i]);
        uint32_t previous = 0;
        for (size_t f = 0; f < table[i].num_funcs; ++f) {
            const FuncEntry& e = table[i].funcs[f];
            // Offsets must rise strictly. size_faults relies on this order when it stops at the
            // first function beyond the end of the current one.
            if (f > 0) EXPECT_GT(e.offset, previous) << table[i].name << ": two functions at one address";
            previous = e.offset;
            if (table[i].size != 0) EXPECT_LT(e.offset, table[i].size);
        }
    }
    EXPECT_GT(table[1].num_funcs, 50u);
}

// The sizes feed the mod system, which reads a routine's MIPS code from its
// start to start + size. A function that starts inside another is one of its
// mid-routine entries and must end where it ends; one that ends anywhere else
// is a separate routine that the first runs into, or an entry that leaves its
// parent. Returns one line per fault.
std::vector<std::string> size_faults(const SectionTableEntry& s) {
    std::vector<std::string> faults;
    auto say = [&](uint32_t offset, const std::string& what) {
        char at[16];
        std::snprintf(at, sizeof at, "0x%08X", s.ram_addr + offset);
        faults.push_back(std::string(s.name) + " " + at + ": " + what);
    };
    for (size_t f = 0; f < s.num_funcs; ++f) {
        const FuncEntry& e = s.funcs[f];
        // The sum is taken in 64 bits, so a very large size cannot wrap around and pass as a small
        // end.
        const uint64_t end = uint64_t{e.offset} + e.size;
        if (e.size == 0) say(e.offset, "no size");
        if (e.size % 4 != 0) say(e.offset, "not whole instructions");
        if (end > s.size) say(e.offset, "runs past the section's end");
        // Only functions that start before this one's end are compared, so a routine that begins
        // exactly at the end is a neighbour and no fault. An inner function with the same end
        // matches neither condition below and counts as an entry.
        for (size_t g = f + 1; g < s.num_funcs && s.funcs[g].offset < end; ++g) {
            const uint64_t inner_end = uint64_t{s.funcs[g].offset} + s.funcs[g].size;
            char inner[16];
            std::snprintf(inner, sizeof inner, "0x%08X", s.ram_addr + s.funcs[g].offset);
            if (inner_end < end) say(e.offset, std::string("runs into the separate routine ") + inner);
            if (inner_end > end) say(e.offset, std::string("holds ") + inner + ", which runs past its end");
        }
    }
    return faults;
}

TEST(SectionTable, EveryRoutineEndsBeforeTheNextSeparateRoutineAndEntriesEndWithTheirParent) {
    std::vector<std::string> faults;
    for (const SectionTableEntry& s : game_code::section_table()) {
        for (std::string& line : size_faults(s)) faults.push_back(std::move(line));
    }
    // Comparing with an empty list makes a failure print all the fault lines at once.
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The check finds each kind of fault on a small section (at 0x80100000,
// 0x1000 bytes) and passes back-to-back routines and consistent nests.
TEST(SectionTable, TheSizeCheckTellsEntriesFromSeparateRoutines) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> funcs; // offset, size
        std::vector<std::string> faults;
    };
    // In the case of 0x2B0 bytes, the function at 0x1CC ends at 0x1CC + 0x45C = 0x628, past its
    // parent's end. The section limit is inclusive: 0xFF0 + 0x10 = 0x1000 passes and 0xFF0 + 0x14
    // does not.
    const Case cases[] = {
        {"back to back", {{0, 0x10}, {0x10, 0x8}}, {}},
        {"entries ending with their parent", {{0, 0x40}, {0x10, 0x30}, {0x3C, 0x4}, {0x40, 0x4}}, {}},
        {"the last routine up to the section's end", {{0xFF0, 0x10}}, {}},
        {"no size", {{0, 0}, {0x10, 4}}, {"t 0x80100000: no size"}},
        {"a partial instruction", {{0, 0x12}}, {"t 0x80100000: not whole instructions"}},
        {"past the section", {{0xFF0, 0x14}}, {"t 0x80100FF0: runs past the section's end"}},
        {"runs into the next routine", {{0, 0x2B0}, {0x1CC, 0x45C}},
         {"t 0x80100000: holds 0x801001CC, which runs past its end"}},
        {"an entry ending before its parent", {{0, 0x40}, {0x10, 0x8}},
         {"t 0x80100000: runs into the separate routine 0x80100010"}},
    };
    for (const Case& c : cases) {
        std::vector<FuncEntry> funcs;
        // The function pointers can be null because size_faults reads only offsets and sizes.
        for (const auto& [offset, size] : c.funcs) funcs.push_back({nullptr, offset, size});
        const SectionTableEntry s{0, 0x80100000, 0x1000, funcs.data(), funcs.size(), nullptr, 0, 0, "t"};
        EXPECT_EQ(size_faults(s), c.faults) << c.what;
    }
}

// ---- the scene overlays' cartridge offsets from the image's descriptors ----

constexpr uint32_t kFirstSceneDescriptor = 0x80047CE4, kPrematchDescriptor = 0x80047D08;
constexpr uint32_t kSceneRam = 0x80119450;
// This gives 0xC4D8 bytes, the number that the refusal messages below spell out.
constexpr uint32_t kFirstSceneCode = 0x80125928 - kSceneRam; // the section's bytes of code
constexpr size_t kImageSize = 0x400000;

struct Descriptor {
    uint32_t rom_start, rom_end, ram_start;
};

// Registration is global state that outlasts a test, so the standard sections are registered again
// before and after each one.
class SceneOverlays : public ::testing::Test {
protected:
    game_test::GuestRdram memory;

    void SetUp() override { game_code::register_game_sections(); }
    void TearDown() override { game_code::register_game_sections(); }

    void put(uint32_t at, const Descriptor& d) {
        // The last six words form three adjoining ranges of 0x100 bytes from the console address.
        // The tests vary only the first three words.
        const uint32_t words[9] = {d.rom_start, d.rom_end, d.ram_start, d.ram_start, d.ram_start + 0x100,
                                   d.ram_start + 0x100, d.ram_start + 0x200, d.ram_start + 0x200, d.ram_start + 0x300};
        for (uint32_t k = 0; k < 9; ++k) zarnet_mem::write_u32(memory.base(), game_test::guest(at + 4 * k), words[k]);
    }
    static uint32_t rom_of(game_code::Section s) {
        return zarnet::overlays::get_code_section(uint16_t(s))->rom_addr;
    }
};

TEST_F(SceneOverlays, ConsistentDescriptorsPlaceBothScenesAndTheirReadsLoadThem) {
    // The first scene's segment holds exactly its code and ends at the
    // image's end; the pre-match scene's lies lower, with data after its code.
    put(kFirstSceneDescriptor, {kImageSize - kFirstSceneCode, kImageSize, kSceneRam});
    put(kPrematchDescriptor, {0x2A1110, 0x301110, kSceneRam});
    ASSERT_TRUE(game_code::register_scene_overlays(memory.base(), kImageSize));
    EXPECT_EQ(rom_of(game_code::Section::ovl_b), kImageSize - kFirstSceneCode);
    EXPECT_EQ(rom_of(game_code::Section::ovl_c), 0x2A1110u);

    // Both scenes load at the same console address, so the second read must replace the first
    // scene: the lookup then returns the ovl_c function and ovl_b no longer counts as loaded.
    ASSERT_TRUE(zarnet::overlays::on_cartridge_read(uint32_t(kImageSize - kFirstSceneCode), kSceneRam));
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(kSceneRam)), &func_80119450);
    ASSERT_TRUE(zarnet::overlays::on_cartridge_read(0x2A1110, kSceneRam));
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(kSceneRam)), &func_80119450_ovl_c);
    EXPECT_FALSE(zarnet::overlays::is_section_loaded(uint16_t(game_code::Section::ovl_b)));
}

TEST_F(SceneOverlays, ADescriptorThatDisagreesIsRefusedByName) {
    const std::string refused =
        "[gorm64vx] The overlay descriptor of the first front-end scene (ovl_b) at 0x80047CE4 names ";
    struct Case {
        const char* what;
        Descriptor d;
        std::string message;
    };
    // Each descriptor breaks one rule. The second ends at 0x200000 + 0xC4D8 - 4 = 0x20C4D4, one
    // word too early. The header case is long enough for the code and is refused because it starts
    // at offset 0.
    const Case cases[] = {
        {"another console address", {0x200000, 0x210000, kSceneRam + 0x10},
         "console address 0x80119460, but the section starts at 0x80119450"},
        {"one word short of the code", {0x200000, 0x200000 + kFirstSceneCode - 4, kSceneRam},
         "cartridge bytes 0x00200000-0x0020C4D4, which cannot hold the section's 0xC4D8 bytes of code"},
        {"an end before its start", {0x200000, 0x100000, kSceneRam},
         "cartridge bytes 0x00200000-0x00100000, which cannot hold the section's 0xC4D8 bytes of code"},
        {"the cartridge header", {0, 0x10000, kSceneRam},
         "cartridge bytes 0x00000000-0x00010000, which cannot hold the section's 0xC4D8 bytes of code"},
        {"one word past the image", {kImageSize - kFirstSceneCode, kImageSize + 4, kSceneRam},
         "cartridge bytes up to 0x00400004, past the image's end (0x400000 bytes)"},
        {"where the framework starts", {0x4BF40, 0x60000, kSceneRam},
         "cartridge offset 0x0004BF40, where another section starts"},
        {"where the pre-match scene starts", {0x2A1110, 0x2B0000, kSceneRam},
         "cartridge offset 0x002A1110, where another section starts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A consistent registration first: a refused descriptor also drops it.
        put(kFirstSceneDescriptor, {0x200000, 0x210000, kSceneRam});
        put(kPrematchDescriptor, {0x2A1110, 0x301110, kSceneRam});
        ASSERT_TRUE(game_code::register_scene_overlays(memory.base(), kImageSize));

        put(kFirstSceneDescriptor, c.d);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(game_code::register_scene_overlays(memory.base(), kImageSize));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(refused + c.message + "; the scene is not registered.\n"), std::string::npos) << err;
        // A refused scene has the cartridge offset 0, so neither its earlier offset nor the
        // refused one may load it.
        EXPECT_EQ(rom_of(game_code::Section::ovl_b), 0u);
        EXPECT_EQ(rom_of(game_code::Section::ovl_c), 0x2A1110u) << "the other scene is still registered";
        EXPECT_FALSE(zarnet::overlays::on_cartridge_read(0x200000, kSceneRam));
        // The read itself may succeed, since in two cases the offset belongs to another section.
        // What must not happen is that it loads ovl_b.
        EXPECT_FALSE(zarnet::overlays::on_cartridge_read(c.d.rom_start, kSceneRam) &&
                     zarnet::overlays::is_section_loaded(uint16_t(game_code::Section::ovl_b)));
    }
}

// A mod's cartridge patch copied in after the registration: what its
// descriptors move away from the registered offsets is named, scene by scene.
TEST_F(SceneOverlays, APatchedDescriptorThatMovesARegisteredSceneIsNamed) {
    struct Case {
        const char* what;
        Descriptor first, prematch;
        std::string moved;
    };
    const Descriptor first{0x200000, 0x210000, kSceneRam}, prematch{0x2A1110, 0x301110, kSceneRam};
    // Moving only the segment's end is not reported, because the start and the console address are
    // what is compared. If both scenes move, the first scene's text comes first and a semicolon
    // joins the two.
    const Case cases[] = {
        {"nothing moved", first, prematch, ""},
        {"only the segment's end", {0x200000, 0x220000, kSceneRam}, prematch, ""},
        {"the first scene's cartridge offset", {0x210000, 0x220000, kSceneRam}, prematch,
         "it moves the overlay of the first front-end scene (ovl_b) from cartridge offset 0x00200000 to 0x00210000"},
        {"the pre-match scene's console address", first, {0x2A1110, 0x301110, kSceneRam + 0x20},
         "it moves the overlay of the pre-match scene (ovl_c) from console address 0x80119450 to 0x80119470"},
        {"both", {0x1F0000, 0x200000, kSceneRam}, {0x2B0000, 0x301110, kSceneRam},
         "it moves the overlay of the first front-end scene (ovl_b) from cartridge offset 0x00200000 to "
         "0x001F0000; it moves the overlay of the pre-match scene (ovl_c) from cartridge offset 0x002A1110 to "
         "0x002B0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(kFirstSceneDescriptor, first);
        put(kPrematchDescriptor, prematch);
        ASSERT_TRUE(game_code::register_scene_overlays(memory.base(), kImageSize));
        // The descriptors change without a new registration, so the expected text pairs the
        // registered value with the one now in memory.
        put(kFirstSceneDescriptor, c.first);
        put(kPrematchDescriptor, c.prematch);
        EXPECT_EQ(game_code::scene_overlays_moved(memory.base()), c.moved);
    }
    // A scene refused at boot has no offset to move away from.
    put(kFirstSceneDescriptor, {0, 0x10000, kSceneRam});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(game_code::register_scene_overlays(memory.base(), kImageSize));
    testing::internal::GetCapturedStderr();
    put(kFirstSceneDescriptor, first);
    EXPECT_EQ(game_code::scene_overlays_moved(memory.base()), "");
}

// A command is two words, and the top byte of the first selects the name: 0xDE is G_DL and 0xDF is
// G_ENDDL. The end address is exclusive, so 0x10 bytes give two lines.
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
