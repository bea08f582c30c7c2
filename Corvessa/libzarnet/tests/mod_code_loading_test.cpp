// Loading mod code: dependency checks, placing sections in guest memory,
// live-translated code called through the function lookup, and binding
// imports, callbacks, hooks and replacements of game functions.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/mod_symbols.hpp"
#include "child_process.hpp"
#include "mod_test_access.hpp"
#include "mod_test_support.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"

using namespace zarnet::mods;
using zarnet::Version;
using zarnet_test::files_of;
using zarnet_test::MinimalMod;
using zarnet_test::open_minimal_mods;
using Access = ModContextTestAccess;

namespace {

constexpr std::uint32_t kLoad = 0x81000000;

// Two game functions of a section at cartridge offset 0x1050, linked at 0x80001050.
extern "C" ZARNET_GAME_FUNC_ATTRS void zarnet_test_game_a(uint8_t*, zarnet_context* ctx) { ctx->r2 = 1; }
// The two functions return different values, 1 and 2, so a test can tell from r2 which of them
// ran, or that a replacement ran in its place.
extern "C" ZARNET_GAME_FUNC_ATTRS void zarnet_test_game_b(uint8_t*, zarnet_context* ctx) { ctx->r2 = 2; }
// Offsets count from the start of the section: the second function is at 0x80001050 + 0x10 =
// 0x80001060.
const FuncEntry game_funcs[] = {{&zarnet_test_game_a, 0, 0x10}, {&zarnet_test_game_b, 0x10, 0x10}};
const SectionTableEntry game_sections[] = {
    {0x1050, 0x80001050, 0x100, game_funcs, 2, nullptr, 0, 0, "main"},
};

// ---- building a mod's code ----------------------------------------------------

struct SectionSpec {
    // rom is an offset into the mod's own code binary, not into the cartridge. The bss bytes come
    // after the size bytes in guest memory and have no data in the binary.
    std::uint32_t rom = 0, vram = 0, size = 0, bss = 0;
    // A fixed section stays at its vram when the mod is placed; the others move to the load
    // address.
    bool fixed = false;
};

// Builds the symbol context from the short specs, keeping their order, so a section's index in the
// specs is the index that functions and relocations refer to.
N64Zarnet::Context code_context(const std::vector<SectionSpec>& sections) {
    N64Zarnet::Context c;
    for (const SectionSpec& s : sections) {
        N64Zarnet::Section section;
        section.rom_addr = s.rom;
        section.vram = s.vram;
        section.size = s.size;
        section.bss_size = s.bss;
        // One flag of the spec drives three fields that have to agree: a fixed section is globally
        // loaded and not relocatable, and the reverse holds for a movable one.
        section.fixed_address = section.globally_loaded = s.fixed;
        section.relocatable = !s.fixed;
        c.sections.push_back(std::move(section));
    }
    return c;
}

// A function of section `section` whose words come from `binary`.
void add_function(N64Zarnet::Context& c, const std::vector<std::uint8_t>& binary, std::uint16_t section,
                  std::uint32_t vram, std::uint32_t num_words, const std::string& name = {}) {
    N64Zarnet::Function f;
    f.section_index = section;
    f.vram = vram;
    // The offset in the binary follows from the distance to the section start: vram 0x80400010 in
    // a section at 0x80400000 with rom 0 gives 0x10. The section must already be in the context.
    f.rom = c.sections[section].rom_addr + (vram - c.sections[section].vram);
    f.words.resize(num_words);
    // The words are copied as raw bytes, so they keep the big-endian order of the binary whatever
    // the host's order is. The copy is unchecked: the binary must hold num_words * 4 bytes from
    // that offset on.
    std::memcpy(f.words.data(), binary.data() + f.rom, num_words * 4);
    f.name = name;
    c.functions.push_back(std::move(f));
}

void put_be32(std::vector<std::uint8_t>& binary, std::size_t offset, std::uint32_t word) {
    // The highest byte goes first: 0x27BDFFE8 is stored as 27 BD FF E8. The vector must already
    // reach offset + 4, because nothing here grows it.
    for (int i = 0; i < 4; ++i) binary[offset + i] = std::uint8_t(word >> (24 - 8 * i));
}

// Hands code to an opened mod by writing the serialized symbols and the binary into its file
// table, where init_mod_code finds them. Calling it again replaces the earlier code. A failed
// assertion leaves this helper but does not stop the test that called it.
void give_code(ModHandle& mod, const N64Zarnet::Context& c, const std::vector<std::uint8_t>& binary) {
    const std::vector<std::uint8_t> syms = N64Zarnet::symbols_to_bin_v1(c);
    ASSERT_FALSE(syms.empty());
    files_of(mod).files["mod_syms.bin"].assign(syms.begin(), syms.end());
    files_of(mod).files["mod_binary.bin"].assign(binary.begin(), binary.end());
}

// Fixture for tests that place real code in guest memory. Events and hooks live outside the
// context, so they are reset before and after a test; otherwise slots set up by one test would be
// seen by the next.
class ModCodeLoading : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test body be skipped, so the tests can use the window
        // without checking it again.
        ASSERT_NE(rdram(), nullptr);
        reset_events();
        reset_hooks();
    }
    void TearDown() override {
        reset_events();
        reset_hooks();
    }
    std::uint8_t* rdram() const { return window.base(); }
    // Guest addresses are passed sign-extended to 64 bits, as a register would hold them:
    // 0x81000000 becomes 0xFFFFFFFF81000000.
    std::uint8_t guest_byte(std::uint32_t address) const { return zarnet_mem::read_u8(rdram(), zarnet_sext32(address)); }
    std::uint32_t guest_word(std::uint32_t address) const {
        return zarnet_mem::read_u32(rdram(), zarnet_sext32(address));
    }
    // Runs the placement step for one opened mod at the given load address. The bytes it takes up
    // come back in `used`, which is overwritten and not added to, so a caller placing several mods
    // adds up the addresses itself. The error detail is dropped.
    CodeModLoadError place(std::size_t mod_index, std::uint32_t load, std::uint32_t& used, bool hooks = true) {
        std::string param;
        return context.init_mod_code(rdram(), {{0x1050, 0}}, Access::mod(context, mod_index), std::int32_t(load),
                                     hooks, used, param);
    }

    // Members are destroyed in reverse order, so the context goes first, while the guest memory
    // its mods were placed in still exists.
    zarnet_test::GuestWindow window;
    ModContext context;
};

// ---- dependencies ---------------------------------------------------------------

TEST_F(ModCodeLoading, RequiredDependenciesMustBeLoadedAndNewEnough) {
    struct Case {
        Version required, loaded;
        bool optional;
        ModLoadError error;
        std::string text;
    };
    // 1.10.0 satisfies 1.2.0, which a comparison of the version text would get wrong because "10"
    // sorts before "2". A suffix such as beta does not make 1.0.1 older than 1.0.1. The last case
    // asks for 9.0.0 and finds 1.0.0, yet passes because the dependency is optional.
    const Case cases[] = {
        {{1, 2, 0, {}}, {1, 10, 0, {}}, false, ModLoadError::Good, ""},
        {{2, 0, 0, {}}, {1, 9, 9, {}}, false, ModLoadError::WrongDependencyVersion,
         "requires mod \"dep\" 2.0.0, got 1.9.9"},
        {{1, 0, 1, {}}, {1, 0, 1, "beta"}, false, ModLoadError::Good, ""},
        {{9, 0, 0, {}}, {1, 0, 0, {}}, true, ModLoadError::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModContext ctx;
        open_minimal_mods(ctx, {{.id = "user", .dependencies = {{"dep", c.required, c.optional}}},
                                {.id = "dep", .version = c.loaded}});
        // The check looks at the loaded mods and not just the opened ones, so both must be marked;
        // the end of this test leaves that out on purpose.
        Access::add_loaded_mod(ctx, "user");
        Access::add_loaded_mod(ctx, "dep");
        std::vector<std::pair<ModLoadError, std::string>> errors;
        ctx.check_dependencies(Access::mod(ctx, 0), errors);
        if (c.error == ModLoadError::Good) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].first, c.error);
            EXPECT_EQ(errors[0].second, c.text);
        }
        // The dependent mod cannot be toggled at run time in these cases, whether its dependency
        // is required, too old or optional.
        EXPECT_FALSE(ctx.get_opened_mod(0).runtime_toggleable);
        // An optional dependency keeps its own toggle.
        EXPECT_EQ(ctx.get_opened_mod(1).runtime_toggleable, c.optional);
    }

    // Opened but not loaded for this game counts as missing.
    ModContext ctx;
    open_minimal_mods(ctx, {{.id = "user", .dependencies = {{"dep", {1, 0, 0, {}}, false}}}, {.id = "dep"}});
    std::vector<std::pair<ModLoadError, std::string>> errors;
    ctx.check_dependencies(Access::mod(ctx, 0), errors);
    ASSERT_EQ(errors.size(), 1u);
    // Here the detail is the bare id, unlike the full sentence that goes with a wrong version.
    EXPECT_EQ(errors[0], std::make_pair(ModLoadError::MissingDependency, std::string("dep")));
}

// ---- placement ------------------------------------------------------------------

TEST_F(ModCodeLoading, SectionsArePlacedWithTheirBssAndAGap) {
    open_minimal_mods(context, {{.id = "one"}, {.id = "two"}});
    std::vector<std::uint8_t> binary(0x123);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a copy that is
    // shifted by a few bytes or reordered is noticed. The length 0x123 is not a multiple of four,
    // which covers the last partial word too.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = std::uint8_t(i * 7 + 1);
    give_code(Access::mod(context, 0), code_context({{0, 0x80400000, 0x123, 0x20}}), binary);
    // The bss range is filled with 0xEE first, so the zeros expected there later must have been
    // written by the placement.
    for (std::uint32_t a = kLoad + 0x123; a < kLoad + 0x143; ++a) zarnet_mem::write_u8(rdram(), zarnet_sext32(a), 0xEE);

    std::uint32_t used = 0;
    ASSERT_EQ(place(0, kLoad, used), CodeModLoadError::Good);
    // 0x123 bytes of data and 0x20 of bss make 0x143. Rounded up to 16 that is 0x150, and a gap of
    // 0x400 brings it to 0x550.
    EXPECT_EQ(used, 0x550u);
    for (std::uint32_t j = 0; j < 0x123; ++j) ASSERT_EQ(guest_byte(kLoad + j), binary[j]) << j;
    for (std::uint32_t j = 0x123; j < 0x143; ++j) ASSERT_EQ(guest_byte(kLoad + j), 0) << j;
    EXPECT_EQ(context.get_opened_mod(0).section_load_addresses, std::vector<std::uint32_t>{kLoad});

    // Two sections of 16 bytes: the second follows after 0x410 bytes.
    give_code(Access::mod(context, 1), code_context({{0, 0x80400000, 0x10, 0}, {0x10, 0x80400010, 0x10, 0}}),
              std::vector<std::uint8_t>(0x20, 0x11));
    ASSERT_EQ(place(1, kLoad + 0x550, used), CodeModLoadError::Good);
    // Two sections of 0x10 + 0x400 bytes. The count covers this mod alone, although `used` still
    // held 0x550 from the first mod when the call was made.
    EXPECT_EQ(used, 0x820u);
    EXPECT_EQ(context.get_opened_mod(1).section_load_addresses,
              (std::vector<std::uint32_t>{kLoad + 0x550, kLoad + 0x550 + 0x410}));
}

// A word relocation is moved by the shift of the section it points into, not of the section it
// stands in. Both words are in section 0, so using the wrong shift would change the first one.
TEST_F(ModCodeLoading, WordRelocationsMoveByTheirTargetSectionsShift) {
    open_minimal_mods(context, {{.id = "reloc"}});
    std::vector<std::uint8_t> binary(0x18);
    put_be32(binary, 0, 0x80500004); // into the fixed section
    put_be32(binary, 4, 0x80400008); // into its own section
    N64Zarnet::Context c = code_context({{0, 0x80400000, 0x10, 0}, {0x10, 0x80500000, 0x8, 0, true}});
    // The second number is the offset in the target section and the fourth is that section's
    // index: the first word points at offset 4 of section 1, the second at offset 8 of section 0.
    c.sections[0].relocs = {{0x80400000, 4, 0, 1, N64Zarnet::R_MIPS_32, false},
                            {0x80400004, 8, 0, 0, N64Zarnet::R_MIPS_32, false}};
    give_code(Access::mod(context, 0), c, binary);

    std::uint32_t used = 0;
    ASSERT_EQ(place(0, kLoad, used), CodeModLoadError::Good);
    EXPECT_EQ(used, 0x410u) << "a fixed section takes no room";
    // The fixed section still gets an entry, its linked address, so the list stays parallel to the
    // mod's sections.
    EXPECT_EQ(context.get_opened_mod(0).section_load_addresses, (std::vector<std::uint32_t>{kLoad, 0x80500000}));
    EXPECT_EQ(guest_word(kLoad), 0x80500004u);
    // Section 0 moved by 0x81000000 - 0x80400000 = 0xC00000, and 0x80400008 + 0xC00000 =
    // 0x81000008.
    EXPECT_EQ(guest_word(kLoad + 4), kLoad + 8);
}

TEST_F(ModCodeLoading, CodeThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::vector<SectionSpec> sections;
        std::size_t binary_size;
        std::uint32_t load;
        std::uint32_t reloc_address = 0; // a word relocation in section 0 when set
        std::uint16_t reloc_target = 0;  // IMPORT_SECTION / EVENT_SECTION: a call relocation naming symbol 1
    };
    // The ranges fail at different ends. A word at 0x8040000E would end at 0x80400012, two bytes
    // past a section that ends at 0x80400010. 0x803FFFFC lies four bytes before the start, where
    // an unsigned subtraction would wrap to a huge offset. 0x83FFFF00 + 0x200 reaches 0x84000100,
    // and the large bss reaches 0x84800010.
    const Case cases[] = {
        {"section past the code binary", {{0, 0x80400000, 0x40, 0}}, 0x20, kLoad},
        {"relocation past its section", {{0, 0x80400000, 0x10, 0}}, 0x10, kLoad, 0x8040000E},
        {"relocation before its section", {{0, 0x80400000, 0x10, 0}}, 0x10, kLoad, 0x803FFFFC},
        {"section past the mod code area", {{0, 0x80400000, 0x200, 0}}, 0x200, 0x83FFFF00},
        {"bss past the mod code area", {{0, 0x80400000, 0x10, 0x01000000}}, 0x10, 0x83800000},
        // One import and one event are declared; index 1 is past both.
        {"call of an import past the declared ones", {{0, 0x80400000, 0x10, 0}}, 0x10, kLoad, 0x80400004,
         N64Zarnet::IMPORT_SECTION},
        {"event past the declared ones", {{0, 0x80400000, 0x10, 0}}, 0x10, kLoad, 0x80400004,
         N64Zarnet::EVENT_SECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModContext ctx;
        open_minimal_mods(ctx, {{.id = "bad"}});
        N64Zarnet::Context code = code_context(c.sections);
        // The symbol cases also set reloc_address, so this test has to come before the one for a
        // plain word relocation. Symbol index 1 is used while one import and one event are
        // declared, whose index is 0.
        if (c.reloc_target != 0) {
            code.add_dependency("*");
            code.add_import_symbol("imported", 0);
            code.add_event_symbol("event");
            code.sections[0].relocs = {{c.reloc_address, 0, 1, c.reloc_target, N64Zarnet::R_MIPS_26, true}};
        } else if (c.reloc_address != 0) {
            code.sections[0].relocs = {{c.reloc_address, 0, 0, 0, N64Zarnet::R_MIPS_32, false}};
        }
        // The binary holds no zero bytes, so a partly copied section would show up in the scan for
        // zeros below.
        give_code(Access::mod(ctx, 0), code, std::vector<std::uint8_t>(c.binary_size, 0xAB));
        std::uint32_t used = 0x1234;
        std::string param;
        // Whatever the placement prints is swallowed and not checked; the error code is what
        // counts here.
        testing::internal::CaptureStdout();
        const CodeModLoadError e =
            ctx.init_mod_code(rdram(), {}, Access::mod(ctx, 0), std::int32_t(c.load), true, used, param);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(e, CodeModLoadError::FailedToParseSyms);
        // The scan stops at the end of the guest area, so a load address close to that end does
        // not lead it beyond.
        for (std::uint32_t a = c.load; a < c.load + 0x100 && a < zarnet::GUEST_HEAP_END; ++a) {
            ASSERT_EQ(guest_byte(a), 0) << std::hex << a;
        }
    }
}

// A hook slot is shared by the mods that hook the same point. The four hooks of the first two mods
// name three different points, because b's first hook repeats a's first.
TEST_F(ModCodeLoading, HookPointsGetOneSlotEachAcrossMods) {
    open_minimal_mods(context, {{.id = "first"}, {.id = "second"}, {.id = "nohooks"}});
    const std::vector<std::uint8_t> binary(0x10, 0);
    N64Zarnet::Context a = code_context({{0, 0x80400000, 0x10, 0}});
    add_function(a, binary, 0, 0x80400000, 4);
    // Both hooks are on one function, but the last field differs, and that is enough for two
    // slots: it becomes the bool in the slot's key.
    a.hooks = {{0, 0x1050, 0x80001050, 0}, {0, 0x1050, 0x80001050, 1}};
    a.add_event_symbol("a_event");
    N64Zarnet::Context b = code_context({{0, 0x80400000, 0x10, 0}});
    add_function(b, binary, 0, 0x80400000, 4);
    b.hooks = {{0, 0x1050, 0x80001050, 0}, {0, 0x1050, 0x80002000, 0}};
    give_code(Access::mod(context, 0), a, binary);
    give_code(Access::mod(context, 1), b, binary);
    // Despite its id this mod carries b's two hooks. It is placed at the end with hooks turned
    // off, and has to fail because it needs them.
    give_code(Access::mod(context, 2), b, binary);

    std::uint32_t used = 0;
    ASSERT_EQ(place(0, kLoad, used), CodeModLoadError::Good);
    // The load address is passed by value, so kLoad + used is worked out from the first mod's size
    // before the call overwrites `used`.
    ASSERT_EQ(place(1, kLoad + used, used), CodeModLoadError::Good);
    const auto& slots = Access::hook_slots(context);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots.at({0x1050, 0x80001050, false}), 0u);
    EXPECT_EQ(slots.at({0x1050, 0x80001050, true}), 1u);
    EXPECT_EQ(slots.at({0x1050, 0x80002000, false}), 2u);
    // Just a declares an event, so the count is 1 and its event gets global index 0.
    EXPECT_EQ(Access::num_events(context), 1u);
    EXPECT_EQ(context.get_opened_mod(0).events_by_name.at("a_event"), 0u);
    // Without the game's code image there is nothing to hook.
    EXPECT_EQ(place(2, kLoad + 0x2000, used, false), CodeModLoadError::HooksUnavailable);
}

// "*" and "." need no manifest entry, while the id of another mod does. An optional entry is
// enough, and "other" need not even be opened: this step compares names with the manifest and
// leaves presence to the dependency check.
TEST_F(ModCodeLoading, DependenciesOfTheCodeMustBeInTheManifest) {
    open_minimal_mods(context, {{.id = "listed", .dependencies = {{"other", {1, 0, 0, {}}, true}}}, {.id = "unlisted"}});
    N64Zarnet::Context c = code_context({{0, 0x80400000, 0x10, 0}});
    c.add_dependency("*");
    c.add_dependency(".");
    c.add_dependency("other");
    give_code(Access::mod(context, 0), c, std::vector<std::uint8_t>(0x10));
    give_code(Access::mod(context, 1), c, std::vector<std::uint8_t>(0x10));
    std::uint32_t used = 0;
    EXPECT_EQ(place(0, kLoad, used), CodeModLoadError::Good);
    EXPECT_EQ(place(1, kLoad + used, used), CodeModLoadError::MissingDependencyInManifest);

    files_of(Access::mod(context, 1)).files.erase("mod_binary.bin");
    // The mod still has the unlisted dependency, so this result also shows that the absent binary
    // is reported ahead of it.
    EXPECT_EQ(place(1, kLoad + 0x1000, used), CodeModLoadError::HasSymsButNoBinary);
}

// ---- live-translated code, end to end ---------------------------------------------------

void whoami(uint8_t*, zarnet_context* ctx, uint64_t mod_index) { ctx->r2 = 1000 + mod_index; }

// Function 0: v0 = a0 + 1. Function 1: calls import 0 and returns its v0.
// Function 2: calls the game function at 0x80001050 and returns its v0.
std::vector<std::uint8_t> three_functions(N64Zarnet::Context& c) {
    // 4 + 8 + 8 words of 4 bytes make 0x50. The functions start at 0, 0x10 and 0x30, and the tests
    // add these offsets to the load address to find them.
    std::vector<std::uint8_t> binary(0x50);
    // The jal is the third word, 8 bytes in, so it stands at 0x18 and 0x38 in the binary; the
    // relocations below name those addresses. The zero after it fills the delay slot. The return
    // address is saved to the frame first because jal overwrites it.
    const std::uint32_t call_words[] = {0x27BDFFE8, 0xAFBF0010, 0x0C000000, 0,  // frame; jal (bound later)
                                        0x8FBF0010, 0x27BD0018, 0x03E00008, 0}; // jr ra
    const std::uint32_t add_words[] = {0x24820001, 0x03E00008, 0, 0};          // addiu v0,a0,1; jr ra
    for (std::size_t i = 0; i < 4; ++i) put_be32(binary, i * 4, add_words[i]);
    for (std::size_t i = 0; i < 8; ++i) {
        put_be32(binary, 0x10 + i * 4, call_words[i]);
        put_be32(binary, 0x30 + i * 4, call_words[i]);
    }
    c = code_context({{0, 0x80400000, 0x50, 0}});
    add_function(c, binary, 0, 0x80400000, 4, "add_one");
    add_function(c, binary, 0, 0x80400010, 8, "ask_runtime");
    add_function(c, binary, 0, 0x80400030, 8, "ask_game");
    // Reference section 0 is the game's section at 0x1050. The second relocation names it with
    // offset 0, which leads to the game function at 0x80001050.
    c.ref_sections = {{0x1050, true}};
    c.sections[0].relocs = {{0x80400018, 0, 0, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true},
                            {0x80400038, 0, 0, 0, N64Zarnet::R_MIPS_26, true}};
    // The import below refers to this dependency by index 0, so the order of the add_dependency
    // calls matters.
    c.add_dependency("*");
    c.add_import_symbol("zarnet_test_whoami", 0);
    c.exported_functions = {0};
    return binary;
}

// Takes two mods with identical code through the whole sequence: place, set up events and hooks,
// load, resolve, call. The steps must stay in this order, since loading needs the section
// addresses and calls through imports need the binding.
TEST_F(ModCodeLoading, TranslatedModsAreCalledByAddressAndReachExtendedExportsWithTheirIndex) {
    zarnet::overlays::register_ext_base_export("zarnet_test_whoami", &whoami);
    zarnet::overlays::register_overlays(game_sections, 1);
    open_minimal_mods(context, {{.id = "A"}, {.id = "B"}});
    for (std::size_t i = 0; i < 2; ++i) {
        N64Zarnet::Context c;
        const std::vector<std::uint8_t> binary = three_functions(c);
        give_code(Access::mod(context, i), c, binary);
    }
    // The second address is known only after the first mod has been placed and its size returned.
    std::uint32_t load[2] = {kLoad, 0};
    std::uint32_t used = 0;
    ASSERT_EQ(place(0, load[0], used), CodeModLoadError::Good);
    load[1] = load[0] + used;
    ASSERT_EQ(place(1, load[1], used), CodeModLoadError::Good);
    // Placement adds the mods' events to the count, so the table is sized once both mods are
    // placed.
    setup_events(Access::num_events(context));
    setup_hooks(0);
    // Code is loaded for both mods before imports are resolved in the next loop, since an import
    // may be bound to a function of another mod, which has to exist by then.
    for (std::size_t i = 0; i < 2; ++i) {
        std::string param;
        ASSERT_EQ(context.load_mod_code(rdram(), Access::mod(context, i), 0, param), CodeModLoadError::Good) << param;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        std::string param;
        // The index passed here is what the shim later hands to whoami as its third argument.
        ASSERT_EQ(context.resolve_code_dependencies(Access::mod(context, i), i, {}, param), CodeModLoadError::Good)
            << param;
    }
    EXPECT_EQ(Access::shim_functions(context).size(), 2u) << "one shim per importing mod";

    for (std::size_t i = 0; i < 2; ++i) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        // r29 is the stack pointer. The two calling functions store their return address in a
        // 24-byte frame below it, so it must point into usable guest memory.
        ctx.r29 = zarnet_sext32(0x80100000);
        ctx.r4 = 41;
        // add_one is at offset 0 of the section, so its guest address equals the load address.
        TranslatedFunc* add_one = zarnet::overlays::find_function(std::int32_t(load[i]));
        ASSERT_NE(add_one, nullptr);
        add_one(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, 42u);
        TranslatedFunc* ask = zarnet::overlays::find_function(std::int32_t(load[i] + 0x10));
        ASSERT_NE(ask, nullptr);
        ask(rdram(), &ctx);
        // The code and the export are the same in both mods, so 1000 against 1001 can come only
        // from the index bound into each mod's shim.
        EXPECT_EQ(ctx.r2, 1000u + i);
        TranslatedFunc* ask_game = zarnet::overlays::find_function(std::int32_t(load[i] + 0x30));
        ASSERT_NE(ask_game, nullptr);
        ask_game(rdram(), &ctx);
        // The value 1 is what zarnet_test_game_a returns, so the jal did reach the game function
        // at 0x80001050.
        EXPECT_EQ(ctx.r2, 1u);
    }
    context.destroy_shim_functions();
    EXPECT_TRUE(Access::shim_functions(context).empty());
    // The address lookup is shared by the whole process, while the functions belong to this test's
    // context. Entries left behind would point at code that is gone once the context is destroyed.
    zarnet_test::forget_loaded_functions(Access::mod(context, 0));
    zarnet_test::forget_loaded_functions(Access::mod(context, 1));
    zarnet::overlays::register_overlays(nullptr, 0);
}

// ---- refused code -----------------------------------------------------------------------

// Translation, and the load of the mod's code, of one function at 0x80400000
// holding `words` (its first `code_words`; the rest is data). Standard error
// of the load goes to `err`.
CodeModLoadError load_one_function(zarnet_test::GuestWindow& window, const std::string& mod_id,
                                   const std::vector<std::uint32_t>& words, std::size_t code_words, bool named,
                                   const std::vector<N64Zarnet::Reloc>& relocs, std::string& err) {
    // The context is local, so the mod and its code end with this call and a caller can use the
    // helper again at the same load address.
    ModContext ctx;
    open_minimal_mods(ctx, {{.id = mod_id}});
    std::vector<std::uint8_t> binary(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) put_be32(binary, i * 4, words[i]);
    // The section spans the full word list, but the function gets just code_words of it. Words
    // after that are present in guest memory without being translated, which the jump-table case
    // relies on.
    N64Zarnet::Context c = code_context({{0, 0x80400000, std::uint32_t(binary.size()), 0}});
    add_function(c, binary, 0, 0x80400000, std::uint32_t(code_words), named ? "f" : "");
    if (named) c.exported_functions = {0};
    c.sections[0].relocs = relocs;
    give_code(Access::mod(ctx, 0), c, binary);
    std::uint32_t used = 0;
    std::string param;
    if (CodeModLoadError e = ctx.init_mod_code(window.base(), {}, Access::mod(ctx, 0), std::int32_t(kLoad), true,
                                               used, param);
        e != CodeModLoadError::Good) {
        // If placement is refused, `err` is left as the caller set it, since nothing has been
        // captured yet.
        return e;
    }
    setup_events(Access::num_events(ctx));
    setup_hooks(0);
    // Capturing starts after placement, so the text holds what the load itself wrote.
    testing::internal::CaptureStderr();
    const CodeModLoadError e = ctx.load_mod_code(window.base(), Access::mod(ctx, 0), 0, param);
    err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(param.empty()) << "the menu's detail stays empty";
    // The functions have to leave the shared lookup before ctx is destroyed at the end of this
    // helper.
    if (e == CodeModLoadError::Good) zarnet_test::forget_loaded_functions(Access::mod(ctx, 0));
    return e;
}

TEST_F(ModCodeLoading, RefusedCodeFailsItsLoadWithOneLineNamingTheModTheFunctionAndTheReason) {
    constexpr std::uint32_t kNop = 0, kJrRa = 0x03E00008;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        std::size_t code_words;
        // A named function is also exported and is reported as "f"; without a name the message
        // gives its linked address.
        bool named;
        std::vector<N64Zarnet::Reloc> relocs;
        std::string line;
    };
    // Addresses in the messages are the linked ones, not those at kLoad. The branch 0x1080FFF0
    // goes back 16 words from its delay slot: 0x80400004 - 0x40 = 0x803FFFC4. In the jump-table
    // case the function is 8 words long, so the table is the ninth word at 0x80400000 + 8 * 4 =
    // 0x80400020, which is data behind the code.
    const Case cases[] = {
        {"undecodable instruction", {0x7C000000, kJrRa, kNop}, 3, false, {},
         "function 0x80400000: undecodable instruction 0x7C000000 (at 0x80400000)"},
        {"unsupported instruction", {0x0085100A, kJrRa, kNop}, 3, true, {},  // movz
         "function f: unsupported instruction movz (at 0x80400000)"},
        {"transfer in a delay slot", {0x0C100000, 0x1000FFFF, kNop, kJrRa, kNop}, 5, true, {},  // jal; b
         "function f: transfer (b) in the delay slot of the jal at 0x80400000 (at 0x80400004)"},
        {"branch out of the function", {0x1080FFF0, kNop, kJrRa, kNop}, 4, false, {},
         "function 0x80400000: branch to 0x803FFFC4, outside the function where no function starts "
         "(at 0x80400000)"},
        {"jump-table entry outside the function",
         {0x3C018040, 0x002E0821, 0x8C2E0020, 0x01C00008, kNop, kJrRa, kNop, kNop, 0x12345678}, 8, false, {},
         "function 0x80400000: jump-table entry 0x12345678 of the jr at 0x8040000C lies outside the function "
         "(at 0x80400020)"},
        // The native backend's own refusal: a branch that carries a relocation.
        {"relocated branch", {0x10800001, kNop, kJrRa, kNop}, 4, true,
         {{0x80400000, 0, 0, 0, N64Zarnet::R_MIPS_LO16, false}},
         "function f: a branch form the native code cannot express (at 0x80400000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(load_one_function(window, "bad", c.words, c.code_words, c.named, c.relocs, err),
                  CodeModLoadError::FailedToRecompile);
        // The whole captured text is compared, so a second line or additional output fails the
        // case as well.
        EXPECT_EQ(err, "[mods] Failed to recompile mod bad: " + c.line + "\n");
    }
}

bool translation_runs_out_of_memory = false;
// The hook is called during translation and throws while the flag is set. It stays installed for
// the second load, with the flag cleared, so that load runs through the same path without the
// failure.
void out_of_memory_in_translation(std::size_t) {
    if (translation_runs_out_of_memory) throw std::bad_alloc();
}

TEST_F(ModCodeLoading, RunningOutOfMemoryWhileTranslatingFailsThatModAlone) {
    N64Zarnet::detail::set_unit_translation_hook(&out_of_memory_in_translation);
    // add_one, then v0 = a0 + 2.
    const std::vector<std::uint32_t> words = {0x24820001, 0x03E00008, 0, 0, 0x24820002, 0x03E00008, 0, 0};
    translation_runs_out_of_memory = true;
    std::string err;
    // Four of the eight words are declared as code, so this load translates one function and the
    // rest is plain data. The second load below declares both functions.
    EXPECT_EQ(load_one_function(window, "hungry", words, 4, true, {}, err), CodeModLoadError::FailedToRecompile);
    EXPECT_EQ(err, "[mods] Failed to recompile mod hungry: function f: ran out of memory (at 0x80400000)\n");
    // This has to be cleared before the next mod is loaded, which would otherwise fail in the same
    // way.
    translation_runs_out_of_memory = false;

    // The next mod loads and runs.
    open_minimal_mods(context, {{.id = "next"}});
    std::vector<std::uint8_t> binary(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) put_be32(binary, i * 4, words[i]);
    N64Zarnet::Context c = code_context({{0, 0x80400000, std::uint32_t(binary.size()), 0}});
    add_function(c, binary, 0, 0x80400000, 4);
    add_function(c, binary, 0, 0x80400010, 4);
    give_code(Access::mod(context, 0), c, binary);
    std::uint32_t used = 0;
    ASSERT_EQ(place(0, kLoad, used), CodeModLoadError::Good);
    setup_events(Access::num_events(context));
    setup_hooks(0);
    std::string param;
    ASSERT_EQ(context.load_mod_code(rdram(), Access::mod(context, 0), 0, param), CodeModLoadError::Good);
    // The second function starts after four words, at kLoad + 0x10. It adds 2, so 40 gives 42,
    // while the first function would give 41.
    TranslatedFunc* add_two = zarnet::overlays::find_function(std::int32_t(kLoad + 0x10));
    ASSERT_NE(add_two, nullptr);
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = 40;
    add_two(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 42u);
    zarnet_test::forget_loaded_functions(Access::mod(context, 0));
    // The hook is global, so it is taken out again and later translations run without it.
    N64Zarnet::detail::set_unit_translation_hook(nullptr);
}

// ---- binding with a recording code handle ----------------------------------------------

std::vector<std::string> mod_calls;
// The name in mod_calls shows the order in which callbacks and hooks ran, and the value in r2
// shows that a replacement took over a game function.
void replacement_0(uint8_t*, zarnet_context* ctx) {
    mod_calls.push_back("f0");
    ctx->r2 = 100;
}
void replacement_1(uint8_t*, zarnet_context* ctx) {
    mod_calls.push_back("f1");
    ctx->r2 = 101;
}
void base_export(uint8_t*, zarnet_context* ctx) { ctx->r2 = 7; }
std::vector<std::uint64_t> ext_calls;
// Records the extra argument. A shim fills it in with the index of the calling mod, which is how
// the import test tells two callers apart.
void ext_export(uint8_t*, zarnet_context*, uint64_t value) { ext_calls.push_back(value); }


// A code handle without translated code. It records the imports and section addresses the binding
// step sets, and hands out host functions for the mod's own, so binding can be tested apart from
// translation.
class RecordingCodeHandle final : public ModCodeHandle {
public:
    explicit RecordingCodeHandle(std::uint32_t base_event = 0) : base_event(base_event) {}
    bool good() override { return true; }
    std::uint32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t i, GuestFunction f) override {
        // The list grows to fit the index, so imports may be set in any order; slots that were
        // skipped hold null.
        if (imports.size() <= i) imports.resize(i + 1);
        // std::get throws if the variant holds something other than a TranslatedFunc pointer, so a
        // wrong kind of function fails the test at once.
        imports[i] = std::get<TranslatedFunc*>(f);
    }
    CodeModLoadError populate_reference_symbols(const N64Zarnet::Context&, std::string&) override {
        return CodeModLoadError::Good;
    }
    std::uint32_t get_base_event_index() override { return base_event; }
    void set_local_section_address(std::size_t i, std::int32_t address) override {
        if (sections.size() <= i) sections.resize(i + 1);
        sections[i] = address;
    }
    // Index 0 gives replacement_0, and any other index gives replacement_1 without a range check.
    GuestFunction get_function_handle(std::size_t i) override { return i == 0 ? &replacement_0 : &replacement_1; }

    std::uint32_t base_event;
    std::vector<TranslatedFunc*> imports;
    std::vector<std::int32_t> sections;
};

// Installs a recording handle and returns a reference for later checks. The mod owns the handle,
// so the reference is valid until the mod is closed or gets another handle.
RecordingCodeHandle& give_recording_handle(ModHandle& mod, std::uint32_t base_event = 0) {
    auto handle = std::make_unique<RecordingCodeHandle>(base_event);
    // The reference is taken before the move, because the unique_ptr is null afterwards.
    RecordingCodeHandle& ref = *handle;
    mod.code_handle = std::move(handle);
    return ref;
}

// Fixture for binding alone: game functions, base exports and handles are host functions, so no
// guest window is needed.
class ModBinding : public testing::Test {
protected:
    void SetUp() override {
        zarnet::overlays::register_overlays(game_sections, 1);
        zarnet::overlays::register_base_export("zarnet_test_base", &base_export);
        zarnet::overlays::register_ext_base_export("zarnet_test_ext", &ext_export);
        ext_calls.clear();
        reset_events();
        reset_hooks();
    }
    void TearDown() override {
        // Replacements overwrite the machine code of the game functions, which the whole process
        // shares. They are put back first, since a jump left in place would send later tests into
        // a replacement.
        EXPECT_TRUE(context.restore_patched_functions());
        zarnet::overlays::register_overlays(nullptr, 0);
        reset_events();
        reset_hooks();
    }
    // An empty map stands for a game without built-in patches; the conflict test passes one that
    // marks a function as patched.
    CodeModLoadError bind(std::size_t mod_index, std::string& param,
                          const std::unordered_map<TranslatedFunc*, zarnet::overlays::BasePatchedFunction>& base = {}) {
        return context.resolve_code_dependencies(Access::mod(context, mod_index), mod_index, base, param);
    }
    N64Zarnet::Context& code(std::size_t mod_index) { return *Access::mod(context, mod_index).recompiler_context; }
    // Runs a function on a fresh context and returns its v0. The guest memory pointer is null, so
    // it suits functions that do not touch guest memory.
    static std::uint64_t call_result(TranslatedFunc* f) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        f(nullptr, &ctx);
        return ctx.r2;
    }

    ModContext context;
};

TEST_F(ModBinding, ReplacementsJumpIntoTheModAndConflictsAreNamed) {
    struct Case {
        const char* what;
        std::uint32_t vram;
        std::uint32_t flags;
        bool base_patched;
        CodeModLoadError error;
        std::string param;
    };
    // The table holds functions at 0x80001050 and 0x80001060, so 0x80023050 matches nothing. The
    // second and fourth cases differ only in the flag: with 0 the built-in patch wins, with 1 the
    // mod's replacement is forced through.
    const Case cases[] = {
        {"second mod on one function", 0x80001050, 0, false, CodeModLoadError::ModConflict, "first"},
        {"function a built-in patch replaced", 0x80001060, 0, true, CodeModLoadError::BasePatchConflict,
         "section: 0x1050 func: 0x80001060"},
        {"missing function", 0x80023050, 0, false, CodeModLoadError::InvalidFunctionReplacement,
         "section: 0x1050 func: 0x80023050"},
        {"forced over a built-in patch", 0x80001060, 1, true, CodeModLoadError::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One context serves the whole loop, so the mods of the previous round are closed before
        // new ones are opened.
        context.close_mods();
        open_minimal_mods(context, {{.id = "first"}, {.id = "second"}});
        give_recording_handle(Access::mod(context, 0));
        give_recording_handle(Access::mod(context, 1));
        // The first field is the mod's function index, so mod 0 puts replacement_0 on the first
        // game function.
        code(0).replacements = {{0, 0x1050, 0x80001050, 0}};
        code(1).replacements = {{1, 0x1050, c.vram, c.flags}};
        std::unordered_map<TranslatedFunc*, zarnet::overlays::BasePatchedFunction> base;
        if (c.base_patched) base[&zarnet_test_game_b] = {0, 0};

        std::string param;
        ASSERT_EQ(bind(0, param, base), CodeModLoadError::Good) << param;
        EXPECT_EQ(call_result(&zarnet_test_game_a), 100u);
        // On x86-64 the jump takes 12 bytes: 48 B8 loads an 8-byte address into rax, which fills
        // bytes 2 to 9, and FF E0 jumps to it.
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&zarnet_test_game_a);
        EXPECT_EQ(bytes[0], 0x48);
        EXPECT_EQ(bytes[1], 0xB8);
        EXPECT_EQ(bytes[10], 0xFF);
        EXPECT_EQ(bytes[11], 0xE0);

        param.clear();
        EXPECT_EQ(bind(1, param, base), c.error);
        EXPECT_EQ(param, c.param);
        // A refused replacement must leave the game function working, so it still returns 2; the
        // forced one returns 101.
        EXPECT_EQ(call_result(&zarnet_test_game_b), c.error == CodeModLoadError::Good ? 101u : 2u);
        EXPECT_EQ(Access::patched_funcs(context).at(&zarnet_test_game_a).mod_id, "first");

        // Restoring writes the old code back and empties the record, so the next round starts from
        // unpatched functions.
        ASSERT_TRUE(context.restore_patched_functions());
        EXPECT_TRUE(Access::patched_funcs(context).empty());
        EXPECT_EQ(call_result(&zarnet_test_game_a), 1u);
        EXPECT_EQ(call_result(&zarnet_test_game_b), 2u);
    }
}

TEST_F(ModBinding, ImportsBindToExportsShimsAndOtherMods) {
    open_minimal_mods(context, {{.id = "user", .dependencies = {{"lib", {1, 0, 0, {}}, false}, {"opt", {1, 0, 0, {}}, true}}},
                                {.id = "lib"},
                                {.id = "other"}});
    Access::add_loaded_mod(context, "user");
    Access::add_loaded_mod(context, "lib");
    Access::add_loaded_mod(context, "other");
    RecordingCodeHandle& user = give_recording_handle(Access::mod(context, 0));
    give_recording_handle(Access::mod(context, 1));
    RecordingCodeHandle& other = give_recording_handle(Access::mod(context, 2));
    // The value is a function index in the exporting mod. "own" therefore binds to replacement_1
    // and "lib_func" to replacement_0.
    Access::mod(context, 0).exports_by_name["own"] = 1;
    Access::mod(context, 1).exports_by_name["lib_func"] = 0;
    for (std::size_t mod : {0u, 2u}) {
        N64Zarnet::Context& c = code(mod);
        // The order gives the indices: "*" is 0, "." is 1, "lib" is 2 and "opt" is 3. The second
        // argument of add_import_symbol below is one of these.
        for (const char* d : {"*", ".", "lib", "opt"}) c.add_dependency(d);
    }
    N64Zarnet::Context& c = code(0);
    c.add_import_symbol("zarnet_test_base", 0);
    c.add_import_symbol("zarnet_test_ext", 0);
    c.add_import_symbol("own", 1);
    c.add_import_symbol("lib_func", 2);
    c.add_import_symbol("opt_func", 3);
    code(2).add_import_symbol("zarnet_test_ext", 0);

    std::string param;
    ASSERT_EQ(bind(0, param), CodeModLoadError::Good) << param;
    // The import from the absent optional dependency gets a slot too, so a mod can load without it
    // and fails only if it makes the call.
    ASSERT_EQ(user.imports.size(), 5u);
    EXPECT_EQ(user.imports[0], &base_export);
    EXPECT_EQ(user.imports[2], &replacement_1);
    EXPECT_EQ(user.imports[3], &replacement_0);
    ASSERT_EQ(bind(2, param), CodeModLoadError::Good) << param;
    EXPECT_EQ(Access::shim_functions(context).size(), 3u) << "two extended exports and one absent dependency";

    // Each mod's shim passes its own index.
    call_result(user.imports[1]);
    call_result(other.imports[0]);
    // user is mod 0 and other is mod 2, so one export called through two shims reports 0 and then
    // 2.
    EXPECT_EQ(ext_calls, (std::vector<std::uint64_t>{0, 2}));

    // Calling into the absent optional dependency ends the program, naming
    // the caller, the function and the dependency.
    TranslatedFunc* unmet = user.imports[4];
    context.stop_saver(); // no thread of this process may run at the fork
    zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
        // The failing call builds its message from the global context and not from this test's
        // own, so the child fills that one with a matching mod. The fork keeps these changes out
        // of the parent.
        ModContext& global = mod_context();
        global.close_mods();
        open_minimal_mods(global, {{.id = "user", .dependencies = {{"opt", {1, 0, 0, {}}, true}}}});
        N64Zarnet::Context& gc = *Access::mod(global, 0).recompiler_context;
        for (const char* d : {"*", ".", "lib", "opt"}) gc.add_dependency(d);
        // Four imports come first so that opt_func gets index 4, the same as in the mod the shim
        // was bound for. Likewise "opt" must again be dependency 3.
        for (const char* name : {"zarnet_test_base", "zarnet_test_ext", "own", "lib_func"}) gc.add_import_symbol(name, 0);
        gc.add_import_symbol("opt_func", 3);
        call_result(unmet);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, 1);
    EXPECT_NE(child.err.find("Fatal error in mod \"Mod user\": Called function \"opt_func\" in unmet optional "
                             "dependency \"opt\".\n"),
              std::string::npos)
        << child.err;
    // The shims go last, because `unmet`, called in the child above, is one of them.
    context.destroy_shim_functions();
}

TEST_F(ModBinding, FailedLookupsNameWhatWasMissing) {
    struct Case {
        const char* dependency;
        const char* name;
        bool callback;
        CodeModLoadError error;
        std::string param;
    };
    // A name missing from a known dependency is reported as dependency:name. "ghost" is not in the
    // manifest at all, so it counts as an internal error, while "opt" is listed as optional and
    // its callback is dropped without one.
    const Case cases[] = {
        {"*", "nope", false, CodeModLoadError::InvalidImport, "*:nope"},
        {".", "nope", false, CodeModLoadError::InvalidImport, ".:nope"},
        {"lib", "nope", false, CodeModLoadError::InvalidImport, "lib:nope"},
        {"ghost", "f", false, CodeModLoadError::InternalError,
         "Failed to find import dependency while loading code: ghost"},
        {"*", "no_event", true, CodeModLoadError::InvalidCallbackEvent, "*:no_event"},
        {"lib", "no_event", true, CodeModLoadError::InvalidCallbackEvent, "lib:no_event"},
        {"ghost", "ev", true, CodeModLoadError::InternalError,
         "Failed to find callback dependency while loading code: ghost"},
        {"opt", "ev", true, CodeModLoadError::Good, ""}, // absent optional: dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dependency) + ":" + c.name);
        context.close_mods();
        open_minimal_mods(context, {{.id = "user", .dependencies = {{"lib", {1, 0, 0, {}}, false}, {"opt", {1, 0, 0, {}}, true}}},
                                    {.id = "lib"}});
        Access::add_loaded_mod(context, "lib");
        give_recording_handle(Access::mod(context, 0));
        give_recording_handle(Access::mod(context, 1));
        N64Zarnet::Context& user = code(0);
        user.add_dependency(c.dependency);
        if (c.callback) {
            std::size_t event = 0;
            // The dependency just added is the only one, so its index is 0. add_dependency_event
            // returns the event's index through its last argument, and add_callback needs that
            // index.
            user.add_dependency_event(c.name, 0, event);
            user.add_callback(event, 0);
        } else {
            user.add_import_symbol(c.name, 0);
        }
        // The event table has room although no event is declared, so a refused callback is due to
        // the name lookup.
        setup_events(4);
        std::string param;
        EXPECT_EQ(bind(0, param), c.error);
        EXPECT_EQ(param, c.param);
    }
}

TEST_F(ModBinding, CallbacksHooksAndSectionsAreRegistered) {
    open_minimal_mods(context, {{.id = "user", .dependencies = {{"lib", {1, 0, 0, {}}, false}}}, {.id = "lib"}});
    Access::add_loaded_mod(context, "lib");
    // The second argument is the base event index: this mod's events start at 2 globally, the
    // library's at 5.
    RecordingCodeHandle& user = give_recording_handle(Access::mod(context, 0), 2);
    give_recording_handle(Access::mod(context, 1), 5);
    Access::mod(context, 0).events_by_name["mine"] = 1;
    Access::mod(context, 1).events_by_name["theirs"] = 0;
    // Placement does not run in this test, so the addresses it would record are filled in by hand;
    // binding passes them on to the code handle.
    Access::mod(context, 0).section_load_addresses = {kLoad, kLoad + 0x410};
    N64Zarnet::Context& c = code(0);
    c.add_dependency(".");
    c.add_dependency("lib");
    std::size_t mine = 0, theirs = 0;
    c.add_dependency_event("mine", 0, mine);
    c.add_dependency_event("theirs", 1, theirs);
    c.add_callback(mine, 0);
    c.add_callback(theirs, 1);
    c.hooks = {{1, 0x1050, 0x80001050, 1}};
    // The slot is also entered by hand. The key's `true` matches the flag 1 of the hook above, and
    // a different key would not be found.
    Access::hook_slots(context)[{0x1050, 0x80001050, true}] = 0;
    // The highest global index used is 5, so the table needs six entries.
    setup_events(6);
    setup_hooks(1);
    set_hook_type(0, true);

    std::string param;
    ASSERT_EQ(bind(0, param), CodeModLoadError::Good) << param;
    EXPECT_EQ(user.sections, (std::vector<std::int32_t>{std::int32_t(kLoad), std::int32_t(kLoad + 0x410)}));
    // Own event 1 at base 2 is global event 3; the library's event 0 at base 5 is 5.
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    mod_calls.clear();
    zarnet_trigger_event(nullptr, &ctx, 3);
    zarnet_trigger_event(nullptr, &ctx, 5);
    run_hook(nullptr, &ctx, 0);
    // Callback "mine" runs function 0 and "theirs" runs function 1; the hook runs function 1 as
    // well, hence f1 twice.
    EXPECT_EQ(mod_calls, (std::vector<std::string>{"f0", "f1", "f1"}));
    // Both functions write 100 or 101 to r2, so the 0 shows that the register was put back after
    // they ran.
    EXPECT_EQ(ctx.r2, 0u) << "callbacks and hooks leave the context as it was";

    // A hook point placement never recorded is an internal error.
    code(0).hooks.push_back({0, 0x1050, 0x80009999, 0});
    // The earlier hook still has its slot, so the failure comes from the one added here, whose
    // address has no entry in hook_slots.
    EXPECT_EQ(bind(0, param), CodeModLoadError::InternalError);
    EXPECT_EQ(param, "Failed to register hook");
}

} // namespace
