// Recompiling game functions while mods load: the lists built from hook
// requests and from two cartridge images, the recompiler description made of
// a list, and real recompiled code installed over toy game functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mod_test_access.hpp"
#include "zarnet/mod_code.hpp"

using namespace zarnet::mods;
using Access = ModContextTestAccess;

namespace {

// Toy game functions: their native code, and their MIPS code in the images below.
ZARNET_GAME_FUNC_ATTRS void toy_add_one(uint8_t*, zarnet_context* ctx) { ctx->r2 = zarnet_sext32(uint32_t(ctx->r4) + 1); }
ZARNET_GAME_FUNC_ATTRS void toy_seven(uint8_t*, zarnet_context* ctx) { ctx->r2 = 7; }
ZARNET_GAME_FUNC_ATTRS void toy_double(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = zarnet_sext32(uint32_t(ctx->r4) * 2);
}
// Its size of 0 in the table below gives a comparison no range to check, which is why the first
// test expects one function with no recorded size.
ZARNET_GAME_FUNC_ATTRS void toy_unsized(uint8_t*, zarnet_context*) {}

constexpr std::uint32_t kRom = 0x3000, kVram = 0x80610000;
// Each entry gives the native function, its offset in the section and its size in bytes. The
// offsets must match where toy_image() places the MIPS code, or a change to one function would be
// charged to another.
const FuncEntry toy_funcs[] = {{&toy_add_one, 0, 0x10}, {&toy_seven, 0x10, 0x10}, {&toy_double, 0x20, 0x10},
                               {&toy_unsized, 0x30, 0}};
const SectionTableEntry toy_table[] = {{kRom, kVram, 0x40, toy_funcs, 4, nullptr, 0, 0, "toy"}};

// Cartridge words are big-endian, so the low byte of an instruction lands at at + 3. For
// 0x24020007 written at 0x10, the 07 sits at 0x13, the byte that later cases flip to change an
// immediate.
void put_be32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) image[at + i] = std::uint8_t(word >> (24 - 8 * i));
}
constexpr std::uint32_t jr_ra = 0x03E00008;

// Everything not written stays zero. The zero word after each jr ra is a nop in its delay slot,
// and the 0x1C0 bytes after the 0x40-byte section belong to no function.
std::vector<std::uint8_t> toy_image() {
    std::vector<std::uint8_t> image(kRom + 0x200, 0);
    put_be32(image, kRom + 0x00, 0x24820001); // addiu v0, a0, 1
    put_be32(image, kRom + 0x04, jr_ra);
    put_be32(image, kRom + 0x10, 0x24020007); // addiu v0, zero, 7
    put_be32(image, kRom + 0x14, jr_ra);
    put_be32(image, kRom + 0x20, 0x00841021); // addu v0, a0, a0
    put_be32(image, kRom + 0x24, jr_ra);
    return image;
}

// Runs a function on a fresh context, with a0 in r4 and v0 read back from r2. Guest memory is
// null, so this suits only functions that touch registers alone.
std::uint64_t call(TranslatedFunc* f, std::uint64_t a0) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = a0;
    f(nullptr, &ctx);
    return ctx.r2;
}

// Recognises an x86-64 absolute jump written over a function's first 12 bytes: 48 B8 loads a
// 64-bit constant into rax and FF E0 jumps to it. Bytes 2 to 9 hold the target address, which
// differs from run to run, so they are not compared.
bool starts_with_jump(TranslatedFunc* f) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(f);
    return b[0] == 0x48 && b[1] == 0xB8 && b[10] == 0xFF && b[11] == 0xE0;
}

// The section table, the hooks and the list of repaired functions are shared by the whole process,
// so the fixture sets them up before each test and clears them afterwards.
class Regeneration : public testing::Test {
protected:
    void SetUp() override {
        zarnet::overlays::register_overlays(toy_table, 1);
        reset_hooks();
    }
    // Mods are unloaded first, while the toy table is still registered, so that redirected
    // functions get their native code back before the next test calls them.
    void TearDown() override {
        context.unload_mods();
        register_repaired_functions({}, RepairedFunctionPolicy::RecompileFromPatch);
        zarnet::overlays::register_overlays(nullptr, 0);
    }
    ModContext context;
};

// ---- ROM patches -----------------------------------------------------------------

TEST_F(Regeneration, ChangedFunctionsRunTheirPatchedCodeUntilUnloaded) {
    // The two images differ in one word only, the first instruction of toy_seven, so a single
    // 16-byte function is expected in the report at kVram + 0x10 = 0x80610010.
    std::vector<std::uint8_t> patched = toy_image();
    put_be32(patched, kRom + 0x10, 0x24020046); // addiu v0, zero, 70
    const std::vector<std::uint8_t> original = toy_image();

    testing::internal::CaptureStderr();
    const auto errors = context.regenerate_rom_patch_code("hack", original, patched, {});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(errors.empty()) << err;
    EXPECT_EQ(err,
              "[romhack] hack: 1 function(s) have no recorded size; changes to them are not found\n"
              "[romhack] hack: 1 changed function(s) to recompile from the patch, 0 kept\n"
              "[romhack]   0x80610010 (16 bytes)\n");
    EXPECT_TRUE(starts_with_jump(&toy_seven));
    EXPECT_EQ(call(&toy_seven, 0), 70u);
    EXPECT_EQ(call(&toy_add_one, 4), 5u) << "unchanged functions keep their native code";

    // Unloading must put back the overwritten bytes as well as the behaviour, so both the jump's
    // absence and the native result 7 are checked.
    context.unload_mods();
    EXPECT_FALSE(starts_with_jump(&toy_seven));
    EXPECT_EQ(call(&toy_seven, 0), 7u);
}

TEST_F(Regeneration, WhatIsComparedKeptOrRefused) {
    struct Case {
        const char* what;
        std::size_t patched_size;  // the patched image cut to this size
        std::size_t changed_at;    // a byte changed in the patched image
        bool base_patched;         // toy_seven is a built-in patch's
        bool repaired;             // toy_add_one and toy_seven were repaired by hand
        // The text expected after "[romhack] hack: ". Its leading count is also used below to
        // decide whether toy_seven should have been redirected.
        std::string summary;
        std::string error;
    };
    const std::size_t full = kRom + 0x200;
    // Offset 0x100 lies past all four functions, so that change counts as data. Offset 0x13 lies
    // in toy_seven, which covers 0x10 to 0x20: an image of kRom + 0x20 bytes just holds it, while
    // one byte less leaves the function out of the comparison even though the changed byte is
    // still there.
    const Case cases[] = {
        {"data only", full, kRom + 0x100, false, false, "0 changed function(s) to recompile from the patch, 0 kept", ""},
        {"kept built-in patch", full, kRom + 0x13, true, false,
         "0 changed function(s) to recompile from the patch, 1 kept", ""},
        {"range ends at the image's end", kRom + 0x20, kRom + 0x13, false, false,
         "1 changed function(s) to recompile from the patch, 0 kept", ""},
        {"range one byte past the end", kRom + 0x1F, kRom + 0x13, false, false,
         "0 changed function(s) to recompile from the patch, 0 kept", ""},
        {"repaired functions refused", full, kRom + 0x03, false, true,
         "2 changed function(s) to recompile from the patch, 0 kept",
         "changes 2 function(s) the port repaired (0x80610000, 0x80610010); it needs a full recompile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> patched = toy_image();
        // Flipping 0x40 in the low byte changes only the addiu immediate, for example 7 to 0x47,
        // so the result is still a valid instruction. This comes before the resize because
        // changed_at is an index into the full image.
        patched[c.changed_at] ^= 0x40;
        if (c.repaired) patched[kRom + 0x13] ^= 0x40;
        patched.resize(c.patched_size);
        std::unordered_map<TranslatedFunc*, zarnet::overlays::BasePatchedFunction> base;
        // Being a key in this map is what makes the function count as kept. The hook cases further
        // down check that the two indexes are passed through.
        if (c.base_patched) base[&toy_seven] = {0, 1};
        TranslatedFunc* const repaired[] = {&toy_add_one, &toy_seven};
        // Registered on every pass, with an empty span when the case has no repaired functions, so
        // that each case states its own set.
        register_repaired_functions(c.repaired ? std::span<TranslatedFunc* const>(repaired) : std::span<TranslatedFunc* const>{},
                                    RepairedFunctionPolicy::RequireFullRecompile);

        testing::internal::CaptureStderr();
        const auto errors = context.regenerate_rom_patch_code("hack", toy_image(), patched, base);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[romhack] hack: " + c.summary + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("base zarnet; keeping the replacement") != std::string::npos, c.base_patched) << err;
        EXPECT_EQ(err.find("was repaired by the port offline") != std::string::npos, c.repaired) << err;
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Two repaired functions give one error that lists both addresses, not one error for
            // each.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], (ModLoadErrorDetails{"hack", ModLoadError::InvalidRomPatch, c.error}));
        }
        // Only the case that recompiles redirects anything.
        EXPECT_EQ(starts_with_jump(&toy_seven), c.summary.starts_with("1 ")) << err;
        // toy_add_one changes only in the repaired case, which is refused, so it must keep its
        // native code throughout.
        EXPECT_FALSE(starts_with_jump(&toy_add_one));
        // The toy functions are shared by all cases, so a jump left in toy_seven would make the
        // next case fail.
        context.unload_mods();
    }
}

// Redirection is all or nothing: one function that does not compile keeps the others from being
// installed too.
TEST_F(Regeneration, CodeThatCannotBeBuiltRedirectsNothing) {
    std::vector<std::uint8_t> patched = toy_image();
    put_be32(patched, kRom + 0x10, 0x7C000000); // not an instruction of the console's CPU
    put_be32(patched, kRom + 0x00, 0x24820002); // addiu v0, a0, 2: compiles
    testing::internal::CaptureStderr();
    const auto errors = context.regenerate_rom_patch_code("hack", toy_image(), patched, {});
    const std::string err = testing::internal::GetCapturedStderr();
    // The number in patch_function_1 is the position in the list, not an address. toy_add_one
    // changed as well and comes first as 0, so toy_seven is 1.
    EXPECT_NE(err.find("[mods] Failed to recompile the game functions mod hack changes: function patch_function_1: "
                       "undecodable instruction 0x7C000000 (at 0x80610010)\n"),
              std::string::npos)
        << err;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              (ModLoadErrorDetails{"hack", ModLoadError::InvalidRomPatch, "could not recompile the code it changes"}));
    EXPECT_FALSE(starts_with_jump(&toy_seven));
    EXPECT_FALSE(starts_with_jump(&toy_add_one)) << "the function that compiled is not redirected either";

    // A list made by hand reaches apply_regenlist directly, with inputs that the image comparison
    // would not produce. The section's fields are cartridge offset, address, section index, first
    // function, first relocation and whether it is relocatable.
    RegeneratedList list;
    list.sections = {{kRom, kVram, 0, 0, 0, false}};
    list.functions = {{0x10, 0x10}};
    // Unlike the toy functions, call is not declared with ZARNET_GAME_FUNC_ATTRS, and
    // apply_regenlist must refuse to write a jump over it.
    list.func_ptrs = {reinterpret_cast<TranslatedFunc*>(&call)}; // not a translated game function
    std::vector<std::pair<TranslatedFunc*, PatchData>> redirected;
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply_regenlist(list, toy_image(), redirected), nullptr);
    // A valid target is put back so that only the range can cause the next refusal: 0x1F8 + 0x10 =
    // 0x208, past the 0x200 bytes the image holds from kRom on.
    list.func_ptrs = {&toy_seven};
    list.functions = {{0x1F8, 0x10}}; // past the image's end
    EXPECT_EQ(apply_regenlist(list, toy_image(), redirected), nullptr);
    testing::internal::GetCapturedStderr();
    // The same output vector went through both failed calls, so an entry left by either of them
    // would show here.
    EXPECT_TRUE(redirected.empty());
    EXPECT_FALSE(starts_with_jump(&toy_seven));
}

// ---- hooks -----------------------------------------------------------------------

std::vector<std::string> hook_log;
void entry_hook(uint8_t*, zarnet_context* ctx) {
    hook_log.push_back("entry a0=" + std::to_string(ctx->r4));
    ctx->r4 = 1000; // hooks see a copy: the function still gets its own a0
}
void return_hook(uint8_t*, zarnet_context* ctx) { hook_log.push_back("return v0=" + std::to_string(ctx->r2)); }

TEST_F(Regeneration, HookedFunctionsRunTheirHooksAroundTheGameCode) {
    // Slots must exist before a type or a function is assigned to them. Slot 1 is marked as a
    // return hook, and slot 0 keeps the default and serves as the entry hook.
    setup_hooks(2);
    set_hook_type(1, true);
    register_hook(0, 0, &entry_hook);
    register_hook(1, 0, &return_hook);
    hook_log.clear();
    // The second number of each pair is a hook slot, not a position, so listing the return hook
    // first must not change which one runs first. kVram + 0x20 is toy_double.
    const std::vector<std::pair<HookDefinition, std::size_t>> hooks = {{{kRom, kVram + 0x20, true}, 1},
                                                                       {{kRom, kVram + 0x20, false}, 0}};
    const std::vector<std::uint8_t> image = toy_image();
    ASSERT_TRUE(context.regenerate_with_hooks(hooks, {{kRom, 0}}, {}, image).empty());
    // 42 shows that the recompiled code used the caller's 21. Had it seen the 1000 that entry_hook
    // writes, the result would be 2000.
    EXPECT_EQ(call(&toy_double, 21), 42u);
    EXPECT_EQ(hook_log, (std::vector<std::string>{"entry a0=21", "return v0=42"}));
    context.unload_mods();
    hook_log.clear();
    // The result is the same with and without the hooks, so the empty log is what proves that the
    // native code is back.
    EXPECT_EQ(call(&toy_double, 21), 42u);
    EXPECT_TRUE(hook_log.empty());
}

// Hooks on functions of a table with relocations: the list's shape.
ZARNET_GAME_FUNC_ATTRS void shape_f0(uint8_t*, zarnet_context*) {}
ZARNET_GAME_FUNC_ATTRS void shape_f1(uint8_t*, zarnet_context*) {}
ZARNET_GAME_FUNC_ATTRS void shape_zero(uint8_t*, zarnet_context*) {}
ZARNET_GAME_FUNC_ATTRS void shape_g0(uint8_t*, zarnet_context*) {}
// shape_zero is known to the table but has no size, which makes it the function that exists and
// still cannot be hooked.
const FuncEntry shape_funcs_a[] = {{&shape_f0, 0, 0x10}, {&shape_f1, 0x10, 0x10}, {&shape_zero, 0x20, 0}};
const FuncEntry shape_funcs_b[] = {{&shape_g0, 0, 0x20}};
// The first relocation lies in shape_f0 (0 to 0x10) and the other two in shape_f1 (0x10 to 0x20),
// so each case shows whether only the chosen functions' relocations are copied.
const RelocEntry shape_relocs[] = {{0x04, 0x100, 1, RelocType::R_MIPS_HI16},
                                   {0x14, 0x104, 1, RelocType::R_MIPS_LO16},
                                   {0x18, 0x0, 1, RelocType::R_MIPS_26}};
const SectionTableEntry shape_table[] = {
    {0x1000, 0x80600000, 0x30, shape_funcs_a, 3, shape_relocs, 3, 0, "a"},
    {0x2000, 0x80700000, 0x20, shape_funcs_b, 1, nullptr, 0, 1, "b"},
};

TEST(RegenerationLists, HookRequestsBecomeSectionsFunctionsAndRelocations) {
    zarnet::overlays::register_overlays(shape_table, 2);
    const std::unordered_map<std::uint32_t, std::uint16_t> map = {{0x1000, 0}, {0x2000, 1}};
    using Hooks = std::vector<std::pair<HookDefinition, std::size_t>>;
    // The expected form puts the target section before the target offset, the reverse of
    // RelocEntry. The last number is the ELF relocation type: 5 for HI16, 6 for LO16 and 4 for 26.
    const RegeneratedReloc r0{0x04, 1, 0x100, 5}, r1{0x14, 1, 0x104, 6}, r2{0x18, 1, 0, 4};
    struct Case {
        const char* what;
        Hooks hooks;
        bool f0_base_patched;
        std::vector<RegeneratedSection> sections;
        std::vector<RegeneratedFunction> functions;
        std::vector<RegeneratedReloc> relocs;
        std::vector<TranslatedFunc*> funcs;
        // Both maps go from a function's index in the list to the hook slot requested for it.
        std::unordered_map<std::size_t, std::size_t> entry, ret;
        std::size_t base_patched_hooks;
    };
    // A section's last two numbers are where its functions and relocations start in the flat
    // lists. With shape_f1 and shape_g0 hooked, section b starts at function 1 and relocation 2,
    // since r1 and r2 belong to section a. When shape_f0 is set aside, section a stays in the list
    // but is empty, so b starts at 0 and 0 and shape_g0 becomes function 0.
    const Case cases[] = {
        {"entry and return of one function",
         {{{0x1000, 0x80600000, false}, 5}, {{0x1000, 0x80600000, true}, 6}},
         false,
         {{0x1000, 0x80600000, 0, 0, 0, true}},
         {{0, 0x10}},
         {r0},
         {&shape_f0},
         {{0, 5}},
         {{0, 6}},
         0},
        {"two functions of one section",
         {{{0x1000, 0x80600000, false}, 0}, {{0x1000, 0x80600010, true}, 1}},
         false,
         {{0x1000, 0x80600000, 0, 0, 0, true}},
         {{0, 0x10}, {0x10, 0x10}},
         {r0, r1, r2},
         {&shape_f0, &shape_f1},
         {{0, 0}},
         {{1, 1}},
         0},
        {"two sections",
         {{{0x1000, 0x80600010, false}, 0}, {{0x2000, 0x80700000, false}, 1}},
         false,
         {{0x1000, 0x80600000, 0, 0, 0, true}, {0x2000, 0x80700000, 1, 1, 2, false}},
         {{0x10, 0x10}, {0, 0x20}},
         {r1, r2},
         {&shape_f1, &shape_g0},
         {{0, 0}, {1, 1}},
         {},
         0},
        {"a built-in patch's function is set aside",
         {{{0x1000, 0x80600000, false}, 0}, {{0x1000, 0x80600000, true}, 1}, {{0x2000, 0x80700000, false}, 2}},
         true,
         {{0x1000, 0x80600000, 0, 0, 0, true}, {0x2000, 0x80700000, 1, 0, 0, false}},
         {{0, 0x20}},
         {},
         {&shape_g0},
         {{0, 2}},
         {},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unordered_map<TranslatedFunc*, zarnet::overlays::BasePatchedFunction> base;
        // Two different values, neither of them 0, so that the loop below would notice swapped or
        // defaulted indexes.
        if (c.f0_base_patched) base[&shape_f0] = {3, 4};
        RegeneratedList list;
        ASSERT_TRUE(build_regen_list<false>(c.hooks, map, base, list).empty());
        EXPECT_EQ(list.sections, c.sections);
        EXPECT_EQ(list.functions, c.functions);
        EXPECT_EQ(list.relocs, c.relocs);
        EXPECT_EQ(list.func_ptrs, c.funcs);
        EXPECT_EQ(list.entry_func_hooks, c.entry);
        EXPECT_EQ(list.return_func_hooks, c.ret);
        ASSERT_EQ(list.base_patched_hooks.size(), c.base_patched_hooks);
        for (const auto& [b, request] : list.base_patched_hooks) {
            EXPECT_EQ(b.patch_section_index, 3);
            EXPECT_EQ(b.function_index, 4u);
        }
    }

    // Three ways to fail: a cartridge offset that is not in the map, an address inside shape_f0
    // where no entry starts, and shape_zero, which is found but has no size to recompile.
    const struct {
        HookDefinition hook;
        std::string text;
    } failures[] = {
        {{0x3000, 0x80600000, false}, "Function to be hooked does not exist:section: 0x3000 func: 0x80600000"},
        {{0x1000, 0x80600008, false}, "Function to be hooked does not exist:section: 0x1000 func: 0x80600008"},
        {{0x1000, 0x80600020, true}, "Function is not hookable:section: 0x1000 func: 0x80600020"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        RegeneratedList list;
        const auto errors = build_regen_list<false>({{f.hook, 0}}, map, {}, list);
        ASSERT_EQ(errors.size(), 1u);
        // The mod id in the error is empty, as build_regen_list is given no mod to name.
        EXPECT_EQ(errors[0], (ModLoadErrorDetails{"", ModLoadError::FailedToLoadCode, f.text}));
    }

    // A hook on a built-in patch's function is rebuilt from the patch code;
    // this program has none, so the request names a section that is missing.
    ModContext context;
    const std::vector<std::pair<HookDefinition, std::size_t>> on_patched = {{{0x1000, 0x80600000, false}, 0}};
    std::unordered_map<TranslatedFunc*, zarnet::overlays::BasePatchedFunction> patched_base;
    patched_base[&shape_f0] = {0, 0};
    RegeneratedList first_stage;
    // Setting the hook aside is not an error at this point. The request only fails when
    // regenerate_with_hooks goes on to look for the patch's code.
    ASSERT_TRUE(build_regen_list<false>(on_patched, map, patched_base, first_stage).empty());
    ASSERT_EQ(first_stage.base_patched_hooks.size(), 1u);
    const auto errors = context.regenerate_with_hooks(on_patched, map, patched_base, {});
    ASSERT_EQ(errors.size(), 1u);
    // 0xffffffff is what the patch section address queries return for a section that does not
    // exist, so it turns up in the message in place of real addresses.
    EXPECT_EQ(errors[0].error_param, "Function to be hooked does not exist:section: 0xffffffff func: 0xffffffff");
    EXPECT_FALSE(starts_with_jump(&shape_f0)) << "stage 1 built nothing";
    // This test does not use the fixture, so it has to take its own table out again.
    zarnet::overlays::register_overlays(nullptr, 0);
}

TEST(RegenerationLists, DescriptionOfAList) {
    RegeneratedList list;
    // Section 1 starts at function 2 and relocation 2, which leaves functions 0 and 1 and both
    // relocations to section 0. The names come from the position in the list, so the section
    // indexes 7 and 3 do not appear in them.
    list.sections = {{0x100, 0x80100000, 7, 0, 0, true}, {0x400, 0x80400000, 3, 2, 2, false}};
    list.functions = {{0x0, 0x40}, {0x40, 0x8}, {0x10, 0x4}};
    // The two relocations differ in how the target offset is carried over: the one into section
    // 0xFFFC keeps 0x24 as its symbol index, while the one into section 2 gets symbol index 0
    // despite its offset of 0x30. Of type 0x105, only 5 remains.
    list.relocs = {{0x4, 0xFFFC, 0x24, 0x105}, {0x44, 2, 0x30, 4}};
    std::vector<std::uint8_t> image(0x500);
    // Each byte holds the low 8 bits of its own offset, so words read from a slightly wrong place
    // do not match. The four bytes at 0x410 are 10 11 12 13.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i);

    const N64Zarnet::Context c = context_from_regenerated_list(list, image);
    EXPECT_EQ(c.code_image, image);
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[0].name, "patch_section_0");
    EXPECT_EQ(c.sections[1].name, "patch_section_1");
    EXPECT_EQ(c.sections[0].rom_addr, 0x100u);
    EXPECT_EQ(c.sections[1].vram, 0x80400000u);
    EXPECT_TRUE(c.sections[0].relocatable);
    EXPECT_FALSE(c.sections[1].relocatable);
    EXPECT_TRUE(c.sections[0].executable);
    EXPECT_TRUE(c.sections[1].relocs.empty()) << "the last section has none of the earlier ones'";
    ASSERT_EQ(c.sections[0].relocs.size(), 2u);
    const N64Zarnet::Reloc& event = c.sections[0].relocs[0];
    EXPECT_EQ(event.address, 0x80100004u);
    EXPECT_EQ(event.symbol_index, 0x24u);
    EXPECT_EQ(event.target_section, 0xFFFC);
    EXPECT_EQ(event.type, 5);
    EXPECT_TRUE(event.is_reference);
    EXPECT_EQ(c.sections[0].relocs[1].symbol_index, 0u);
    EXPECT_EQ(c.functions_of_section, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {2}}));
    ASSERT_EQ(c.functions.size(), 3u);
    // 0x40 bytes make 16 four-byte instruction words.
    EXPECT_EQ(c.functions[0].words.size(), 16u);
    EXPECT_EQ(c.functions[0].name, "patch_function_0");
    EXPECT_EQ(c.functions[2].name, "patch_function_2");
    EXPECT_EQ(c.functions[2].section_index, 1);
    // Function offsets are relative to their own section, so 0x10 gives 0x80400000 + 0x10 as the
    // address and 0x400 + 0x10 as the cartridge offset.
    EXPECT_EQ(c.functions[2].vram, 0x80400010u);
    EXPECT_EQ(c.functions[2].rom, 0x410u);
    std::uint32_t expected_word;
    // Copied without a byte swap: the description holds the instruction words in the image's own
    // byte order.
    std::memcpy(&expected_word, image.data() + 0x410, 4);
    EXPECT_EQ(c.functions[2].words[0], expected_word);
    // The lookup by address returns positions in the flat function list: 0x80100000 + 0x40 is
    // function 1.
    EXPECT_EQ(c.functions_at_vram.at(0x80100040), std::vector<std::uint64_t>{1});
}

} // namespace
