// The configuration, path and dependency exports mods import, called as mod
// code calls them: arguments in a0-a2, results in v0 or f0, strings in guest
// memory. Addresses from mod code are never trusted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "mod_test_access.hpp"
#include "mod_test_support.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/saves.hpp"
#include "temp_folder.hpp"

using namespace zarnet::mods;
using zarnet::overlays::get_base_export;
using zarnet::overlays::get_ext_base_export;
namespace fs = std::filesystem;

namespace {

// Runs the exports through a shared register context and a guest memory window, then checks the
// registers, the guest bytes and the program-wide state they leave. SetUp opens two mods, A and B,
// in the process-wide mod context and starts the guest heap anew, so indexes and block addresses
// are predictable. Most tests go through call(), which writes an option id into guest memory,
// points a0 at it and passes the calling mod's index; others set the registers themselves to try
// bad addresses. Because the mod context, save state and configuration path outlive a test,
// TearDown and the path test put them back.
constexpr std::uint32_t kHeap = 0x81000000;
// Lies well below kHeap, so writing an argument string never overwrites a block the heap has
// handed out.
constexpr std::uint32_t kStrings = 0x80200000; // where the test writes its argument strings

class ModExports : public testing::Test {
protected:
    // Setup order matters: the heap is started and old mods are closed before new ones are opened,
    // so nothing from an earlier test shows in indexes or addresses.
    void SetUp() override {
        ASSERT_NE(rdram(), nullptr);
        register_config_exports();
        // Restarting the heap here is what lets a test expect its first allocation exactly at
        // kHeap.
        zarnet::init_heap(rdram(), kHeap);
        ModContext& c = mod_context();
        c.close_mods();
        ModContextTestAccess::clear_loaded_mods(c);
        zarnet_test::open_minimal_mods(
            c, {{.id = "A",
                 .version = {1, 2, 3, "beta"},
                 .dependencies = {{"B", {2, 0, 0, {}}, false}},
                 .options =
                     [](zarnet::config::Config& config) {
                         // The last argument is the default, and no test sets a value, so the
                         // exports return these defaults. For this option that is value 2, "c".
                         config.add_enum_option("enum", "Enum", "", {{0, "a", "A"}, {1, "b", "B"}, {2, "c", "C"}}, 2);
                         // 2.9 and -1.5 below have fractions on both sides of zero: the integer
                         // export must give 2 and -1, which is truncation toward zero and not
                         // rounding or flooring.
                         config.add_number_option("up", "Up", "", -10, 10, 0.1, 2, false, 2.9);
                         config.add_number_option("down", "Down", "", -10, 10, 0.1, 2, false, -1.5);
                         // 1e11 does not fit in 32 bits, so the integer export has to clamp it,
                         // while the double export returns it whole.
                         config.add_number_option("huge", "Huge", "", -1e12, 1e12, 1, 2, false, 1e11);
                         // 15 characters and the terminator fill 16 bytes exactly; the next
                         // option, one character longer, needs 17 bytes and so a 32-byte block.
                         config.add_string_option("s15", "", "", std::string(15, 'x'));
                         config.add_string_option("s16", "", "", std::string(16, 'y'));
                         config.add_string_option("empty", "", "", "");
                         config.add_bool_option("flag", "", "", true);
                     }},
                {.id = "B", .version = {1, 9, 0, {}}}});
        // The order of these two calls gives the indexes the extended exports receive: A is 0 and
        // B is 1.
        ModContextTestAccess::add_loaded_mod(c, "A");
        ModContextTestAccess::add_loaded_mod(c, "B");
        zarnet_init_context(&ctx);
    }
    // The program-wide context and the saves leave no thread behind: a test
    // after these in the same process may fork.
    void TearDown() override {
        zarnet::saves::stop_saving();
        ModContextTestAccess::clear_loaded_mods(mod_context());
        mod_context().close_mods();
        mod_context().stop_saver();
    }

    std::uint8_t* rdram() const { return window.base(); }
    void put_string(std::uint32_t address, const std::string& text) {
        // The loop runs one step past the last character to write the terminating zero, so an
        // empty string still writes one byte.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            // Guest addresses travel as sign-extended 32-bit values, as a MIPS register holds
            // them: 0x80200000 becomes 0xFFFFFFFF80200000.
            zarnet_mem::write_u8(rdram(), zarnet_sext32(address + std::uint32_t(i)), i < text.size() ? text[i] : 0);
        }
    }
    std::string guest_string(gpr address) const {
        std::string text;
        // Counts in 32 bits and extends the sign again for each read. Nothing but a zero byte ends
        // the loop, so the address must point at a terminated string.
        for (std::uint32_t a = std::uint32_t(address);; ++a) {
            const char c = char(zarnet_mem::read_u8(rdram(), zarnet_sext32(a)));
            if (c == 0) return text;
            text.push_back(c);
        }
    }
    // Calls an extended export for mod `mod_index` with the option id `id` in a0.
    void call(const char* name, const std::string& id, std::uint64_t mod_index = 0) {
        put_string(kStrings, id);
        ctx.r4 = zarnet_sext32(kStrings);
        auto* f = get_ext_base_export(name);
        // A fatal assertion leaves this helper but not the test that called it, so the test goes
        // on with the registers as they were.
        ASSERT_NE(f, nullptr) << name;
        f(rdram(), &ctx, mod_index);
    }

    zarnet_test::GuestWindow window;
    zarnet_context ctx{};
};

TEST_F(ModExports, ConfigurationValuesConvertToEachResultKind) {
    // The integer result is held as a full register, so the comparison also covers the upper half:
    // -1 must come back as 64 set bits, not as 0xFFFFFFFF.
    struct Case {
        const char* option;
        gpr as_u32;
        double as_double;
    };
    const Case cases[] = {
        {"enum", 2, 2.0},
        {"up", 2, 2.9},
        {"down", gpr(-1), -1.5},
        {"huge", 0x7FFFFFFF, 1e11}, // clamped, not undefined
        {"flag", 1, 1.0},
        {"s15", 0, 0.0},
        {"undeclared", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // A value no case expects, so a result of 0 proves that the export wrote the register; -99
        // does the same for f0 below.
        ctx.r2 = 0xDEAD;
        call("zarnet_get_config_u32", c.option);
        EXPECT_EQ(ctx.r2, c.as_u32);
        ctx.f0.d = -99;
        call("zarnet_get_config_double", c.option);
        EXPECT_EQ(ctx.f0.d, c.as_double);
    }
}

TEST_F(ModExports, StringResultsTakeBlocksRoundedUpTo16AndOnlyTheyCanBeFreed) {
    // These two calls come first on purpose: had either taken a block, the "s15" string below
    // would not start at kHeap.
    call("zarnet_get_config_string", "flag");
    EXPECT_EQ(ctx.r2, 0u) << "not a string: nothing allocated";
    call("zarnet_get_config_string", "undeclared");
    EXPECT_EQ(ctx.r2, 0u);

    call("zarnet_get_config_string", "s15");
    const gpr s15 = ctx.r2;
    call("zarnet_get_config_string", "s16");
    const gpr s16 = ctx.r2;
    call("zarnet_get_config_string", "empty");
    const gpr empty = ctx.r2;
    EXPECT_EQ(s15, zarnet_sext32(kHeap)) << "the first block of the heap";
    EXPECT_EQ(s16 - s15, 16u);
    // 16 characters and the terminator make 17 bytes, rounded up to 32. The empty string still
    // takes a 16-byte block for its terminator, so the three blocks cover 0x40 bytes.
    EXPECT_EQ(empty - s16, 32u);
    EXPECT_EQ(guest_string(s15), std::string(15, 'x'));
    EXPECT_EQ(guest_string(s16), std::string(16, 'y'));
    EXPECT_EQ(guest_string(empty), "");

    // A forged address (inside a block, or never handed out) is ignored; the
    // real block goes back and is handed out again.
    TranslatedFunc* free_string = get_base_export("zarnet_free_config_string");
    ASSERT_NE(free_string, nullptr);
    // The real address comes last, after an address inside the "s16" block, zero and one beyond
    // the blocks handed out, so the bad ones are tried while all three strings are still
    // allocated.
    for (gpr address : {s16 + 16, gpr(0), zarnet_sext32(kHeap + 0x10000), s15}) {
        ctx.r4 = address;
        free_string(rdram(), &ctx);
    }
    ctx.r4 = s15;
    free_string(rdram(), &ctx); // twice: the second is ignored
    // Freeing "s15" left a 16-byte hole at the start of the heap, and the same string fits it
    // exactly, so the same address comes back.
    call("zarnet_get_config_string", "s15");
    EXPECT_EQ(ctx.r2, s15);
    // With the hole filled again, the next free byte follows 16 + 32 + 16 = 0x40 bytes. The
    // allocator returns a host pointer, hence the guest address less 0x80000000 added to the
    // memory base.
    EXPECT_EQ(zarnet::alloc(rdram(), 16), rdram() + (kHeap + 0x40 - 0x80000000u)) << "the other blocks are still taken";
}

TEST_F(ModExports, GuestAddressesOutsideTheWindowAreRefused) {
    // An option id running unterminated to the window's end.
    const std::uint32_t last = 0x80000000u + std::uint32_t(ZARNET_GUEST_RW_SIZE) - 8;
    // Fills the window's last 8 bytes with letters, leaving no terminator before the end, so a
    // reader must stop at the limit by itself.
    for (std::uint32_t a = last; a < last + 8; ++a) zarnet_mem::write_u8(rdram(), zarnet_sext32(a), 'e');
    // Besides the unterminated string: an address past the window, a small one that is not
    // sign-extended, and one near the top of the 32-bit range, where adding a length could wrap.
    for (gpr address : {zarnet_sext32(last), zarnet_sext32(0xA0000000), gpr(0x100), zarnet_sext32(0xFFFFFFF0)}) {
        ctx.r4 = address;
        ctx.r2 = 5;
        get_ext_base_export("zarnet_get_config_u32")(rdram(), &ctx, 0);
        EXPECT_EQ(ctx.r2, 0u);
        get_ext_base_export("zarnet_get_config_string")(rdram(), &ctx, 0);
        EXPECT_EQ(ctx.r2, 0u);
    }

    // Version words: written only when all three are aligned words of guest memory.
    auto* version = get_ext_base_export("zarnet_get_mod_version");
    const std::uint32_t out = 0x80300000;
    struct Case {
        std::uint32_t a0, a1, a2;
        bool written;
    };
    // The first case has a misaligned word, the second an address outside the window, and the
    // third a last word that is misaligned and would run across 0xA0000000.
    const Case cases[] = {
        {out + 2, out + 4, out + 8, false},
        {out, 0xA0000000, out + 8, false},
        {out, out + 4, 0x9FFFFFFE, false},
        {out, out + 4, out + 8, true},
    };
    for (const Case& c : cases) {
        // Refilled before each case, so words written by one case cannot make another pass.
        for (std::uint32_t a = out; a < out + 16; a += 4) zarnet_mem::write_u32(rdram(), zarnet_sext32(a), 0xCCCCCCCC);
        ctx.r4 = zarnet_sext32(c.a0);
        ctx.r5 = zarnet_sext32(c.a1);
        ctx.r6 = zarnet_sext32(c.a2);
        version(rdram(), &ctx, 0);
        // In the third case a0 and a1 are good, yet their words must keep the fill pattern: the
        // export checks all three addresses before it writes any. The good case yields 1, 2, 3
        // from A's version 1.2.3.
        EXPECT_EQ(zarnet_mem::read_u32(rdram(), zarnet_sext32(out)), c.written ? 1u : 0xCCCCCCCCu);
        EXPECT_EQ(zarnet_mem::read_u32(rdram(), zarnet_sext32(out + 4)), c.written ? 2u : 0xCCCCCCCCu);
        EXPECT_EQ(zarnet_mem::read_u32(rdram(), zarnet_sext32(out + 8)), c.written ? 3u : 0xCCCCCCCCu);
    }
}

TEST_F(ModExports, DependencyStatusIsTheCallingModsView) {
    struct Case {
        std::uint64_t mod;
        const char* id;
        DependencyStatus status;
    };
    // A asks for B 2.0.0 or later and B is 1.9.0, hence TooOld.
    const Case cases[] = {
        {0, "B", DependencyStatus::TooOld},
        {0, "C", DependencyStatus::NotDeclared},
        {1, "A", DependencyStatus::NotDeclared}, // loaded, but B does not list it
    };
    for (const Case& c : cases) {
        call("zarnet_is_dependency_met", c.id, c.mod);
        EXPECT_EQ(ctx.r2, gpr(c.status)) << c.id;
    }
    // Changes B's version in the open context to exactly the minimum A asks for, which shows that
    // an equal version is enough. SetUp opens the mods again, so the change stays in this test.
    ModContextTestAccess::mod(mod_context(), 1).manifest.version = {2, 0, 0, {}};
    call("zarnet_is_dependency_met", "B", 0);
    EXPECT_EQ(ctx.r2, gpr(DependencyStatus::Met));
}

TEST_F(ModExports, PathsAndTheSaveFileOfEachMod) {
    const fs::path data = zarnet_test::make_temp_folder("zarnet-exports");
    // The configuration path is program-wide, so it is kept here and put back before the temporary
    // folder is removed.
    const fs::path saved_config = zarnet::get_config_path();
    zarnet::register_config_path(data);

    call("zarnet_change_save_file", "slot", 0);
    EXPECT_EQ(velmoor::get_save_file_path(), data / "save" / "A" / "slot.bin");
    // The same slot name from the other mod must land in that mod's own folder, so two mods cannot
    // share a save by choosing equal names.
    call("zarnet_change_save_file", "slot", 1);
    EXPECT_EQ(velmoor::get_save_file_path(), data / "save" / "B" / "slot.bin");
    // Keeps whatever the refused name prints out of the test's output; the text itself is not
    // checked.
    testing::internal::CaptureStderr();
    call("zarnet_change_save_file", "../escape", 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(velmoor::get_save_file_path(), data / "save" / "B" / "slot.bin") << "a path is refused";

    get_base_export("zarnet_get_save_file_path")(rdram(), &ctx);
    EXPECT_EQ(guest_string(ctx.r2), (data / "save" / "B" / "slot.bin").string());
    get_base_export("zarnet_get_mod_folder_path")(rdram(), &ctx);
    EXPECT_EQ(guest_string(ctx.r2), (data / "mods").string());
    // A mod built into the program has no path: the working folder.
    get_ext_base_export("zarnet_get_mod_file_path")(rdram(), &ctx, 0);
    EXPECT_EQ(guest_string(ctx.r2), fs::current_path().string());

    // A switch of save file starts the saving thread, which would write into
    // the folder removed below.
    zarnet::saves::stop_saving();
    zarnet::register_config_path(saved_config);
    fs::remove_all(data);
}

} // namespace
