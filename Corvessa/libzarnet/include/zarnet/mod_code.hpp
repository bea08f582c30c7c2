// Running mod code: events, hooks, replaced game functions, the two forms of
// a mod's code handle, and the runtime functions mods import by name.
//
// Events and hooks are global tables filled on the game-start thread while
// mods load (no game thread runs then) and only read afterwards, so raising
// an event or running a hook takes no lock. Both run every registered mod
// function on the caller's register file and give it back exactly as it was.
//
// Replacing a game function writes a 12-byte absolute jump (mov rax, imm64;
// jmp rax) over the start of its native code. Translated game functions are
// never inlined, start on 16 bytes and live in their own page-aligned
// section of the program ("zarnet_game_text", see ZARNET_GAME_FUNC_ATTRS), so
// the page made writable for a moment holds no code that another host thread
// runs. A target outside that section, or a page the system refuses to make
// writable, is refused and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Zarnet/context.hpp"
#include "zarnet.h"
#include "zarnet_game_func.h"
#include "zarnet/mods.hpp"

namespace N64Zarnet {
class LiveGeneratorOutput;
}

extern "C" {
// Raises global event `event_index`: runs its callbacks in load order, each on
// the register file as it was at the raise, and restores it afterwards. An
// index that was never set up is fatal (message box, exit status 1).
void zarnet_trigger_event(uint8_t* rdram, zarnet_context* ctx, uint32_t event_index);
}

namespace zarnet::mods {

// ---- events (mod_events.cpp) -------------------------------------------------

struct EventCallback {
    std::size_t mod_index = 0;
    GuestFunction func;
};

// Sizes the table to `num_events` lists; lists that exist stay.
void setup_events(std::size_t num_events);
// `event_index` must be below the table's size.
void register_event_callback(std::size_t event_index, std::size_t mod_index, GuestFunction func);
// Orders every list by the mods' load order (stable: one mod's callbacks keep
// the order they were registered in).
void finish_event_setup(const ModContext& context);
void reset_events();
std::size_t num_event_lists();

// ---- hooks (mod_hooks.cpp) ---------------------------------------------------

struct HookEntry {
    std::size_t mod_index = 0;
    GuestFunction func;
};

// Called by generated code at a hook point: runs the slot's hooks, each on a
// copy of the hooked function's register file, which is restored afterwards.
// A slot that was never set up is fatal (message box, exit status 1).
void run_hook(uint8_t* rdram, zarnet_context* ctx, std::size_t hook_slot_index);
void setup_hooks(std::size_t num_hook_slots);
void set_hook_type(std::size_t hook_slot_index, bool is_return);
// `hook_slot_index` must be below the table's size.
void register_hook(std::size_t hook_slot_index, std::size_t mod_index, GuestFunction func);
// Entry hooks in load order, return hooks in reverse load order (stable).
void finish_hook_setup(const ModContext& context);
void reset_hooks();
std::size_t num_hook_slots();
// Registers "zarnethook_get_return_s32" and its ten siblings, which copy the
// innermost hooked function's return registers into the caller's.
void register_hook_exports();

// ---- replacing game functions (mod_patching.cpp) ----------------------------

// True when the 16 bytes at `target` lie in the game's function section, on
// pages that hold nothing else.
bool is_patchable(const void* target);
// Writes the jump to `replacement` over the start of `target`. False (nothing
// written) when the target is not patchable or its page cannot be made
// writable; the page is readable and executable again afterwards.
bool patch_func(TranslatedFunc* target, GuestFunction replacement);
// Writes the 16 saved bytes back; false as for patch_func.
bool unpatch_func(void* target, const PatchData& data);
// Make the page(s) of a function's first 16 bytes readable and writable /
// readable and executable. `old_flags` is set to 0 and otherwise unused.
bool unprotect(void* function_start, std::uint64_t* old_flags);
bool protect(void* function_start, std::uint64_t old_flags);

namespace detail {
// Test seam: the call that changes page protection (mprotect by default;
// null restores it).
using ProtectCall = int (*)(void* address, std::size_t length, int protection);
void set_protect_call(ProtectCall call);
} // namespace detail

// ---- code handles (mod_code_handles.cpp) -------------------------------------

// What the loader hands a new code handle: the runtime's entry points.
struct ModCodeHandleInputs {
    std::uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, zarnet_context* ctx, uint32_t event_index) = nullptr;
    TranslatedFunc* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(zarnet_context* ctx, gpr value) = nullptr;
    gpr (*cop0_status_read)(zarnet_context* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr;
};

// The runtime's own entry points, with `base_event_index`.
ModCodeHandleInputs runtime_code_handle_inputs(std::uint32_t base_event_index);

// 1 → Good; 0xFFFFFFFF → NoSpecifiedApiVersion; else UnsupportedApiVersion
// with the value in decimal.
CodeModLoadError validate_api_version(std::uint32_t api_version, std::string& error_param);

// A mod translated ahead of time into a native library: one symbol per
// function ("mod_func_<index>" for unnamed ones) and eleven variables the
// runtime fills with its entry points and tables.
class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& dll_path, const N64Zarnet::Context& context,
                             const ModCodeHandleInputs& inputs);
    bool good() override;
    std::uint32_t get_api_version() override;
    void set_imported_function(std::size_t import_index, GuestFunction function) override;
    CodeModLoadError populate_reference_symbols(const N64Zarnet::Context& context, std::string& error_param) override;
    std::uint32_t get_base_event_index() override;
    void set_local_section_address(std::size_t section_index, std::int32_t address) override;
    GuestFunction get_function_handle(std::size_t function_index) override;
    void set_bad();

private:
    bool is_good = false;
    std::unique_ptr<DynamicLibrary> dynamic_lib;
    std::vector<TranslatedFunc*> functions;
    TranslatedFunc** imported_funcs = nullptr;
    TranslatedFunc** reference_symbol_funcs = nullptr;
    std::uint32_t* base_event_index = nullptr;
    void* trigger_event = nullptr;
    void* get_function = nullptr;
    void* cop0_status_write = nullptr;
    void* cop0_status_read = nullptr;
    void* switch_error = nullptr;
    void* do_break = nullptr;
    int32_t** reference_section_addresses = nullptr;
    int32_t* section_addresses = nullptr;
    // Bounds the library cannot state: the counts of the symbol file.
    std::size_t num_imports = 0;
    std::size_t num_sections = 0;
    std::size_t num_reference_calls = 0;
};

// A mod's MIPS code translated to native code while mods load; also carries
// game functions translated again (`regenerated`: the game's section table
// stands in for the handle's own).
class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    LiveRecompilerCodeHandle(const N64Zarnet::Context& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<std::size_t, std::size_t>&& entry_func_hooks,
                             std::unordered_map<std::size_t, std::size_t>&& return_func_hooks,
                             std::vector<std::size_t>&& base_section_indices, bool regenerated);
    ~LiveRecompilerCodeHandle() override;
    bool good() override { return is_good; }
    std::uint32_t get_api_version() override { return 1; }
    void set_imported_function(std::size_t import_index, GuestFunction function) override;
    CodeModLoadError populate_reference_symbols(const N64Zarnet::Context& context, std::string& error_param) override;
    std::uint32_t get_base_event_index() override { return base_event_index; }
    void set_local_section_address(std::size_t section_index, std::int32_t address) override;
    GuestFunction get_function_handle(std::size_t function_index) override;
    // When not good: which function was refused and why, at which address.
    const std::string& refusal() const { return refusal_text; }

private:
    std::uint32_t base_event_index = 0;
    std::unique_ptr<N64Zarnet::LiveGeneratorOutput> recompiler_output;
    std::string refusal_text;
    bool is_good = false;
    std::vector<int32_t> section_addresses; // empty for a regenerated handle
};

// ---- recompiling game functions (mod_regeneration.cpp) ------------------------
//
// The ROM patch's changed functions and the hooked functions are described in
// a RegeneratedList, recompiled from MIPS code in one live code handle, and
// their native entry points redirected to the new code.

struct RegeneratedSection {
    std::uint32_t rom_addr = 0;  // in the code image
    std::uint32_t ram_addr = 0;  // console address the section is linked for
    std::uint16_t section_index = 0; // in the runtime's (or the built-in patches') section table
    std::size_t first_func_index = 0;
    std::size_t first_reloc_index = 0;
    bool relocatable = false;    // the runtime section has relocations
    bool operator==(const RegeneratedSection&) const = default;
};

struct RegeneratedFunction {
    std::uint32_t section_offset = 0;
    std::uint32_t size = 0; // bytes of MIPS code, a multiple of 4
    bool operator==(const RegeneratedFunction&) const = default;
};

struct RegeneratedReloc {
    std::uint32_t section_offset = 0;
    std::uint32_t target_section = 0;
    std::uint32_t target_section_offset = 0;
    std::uint32_t type = 0;
    bool operator==(const RegeneratedReloc&) const = default;
};

// A section's functions and relocations run from its first indices to the
// next section's (or the end).
struct RegeneratedList {
    std::vector<RegeneratedSection> sections;
    std::vector<RegeneratedFunction> functions;
    std::vector<RegeneratedReloc> relocs;
    std::vector<TranslatedFunc*> func_ptrs; // the native function to redirect, one per function
    std::unordered_map<std::size_t, std::size_t> entry_func_hooks;  // function index → hook slot
    std::unordered_map<std::size_t, std::size_t> return_func_hooks; // function index → hook slot
    // Hooks aimed at game functions whose native code is a built-in patch.
    std::vector<std::pair<overlays::BasePatchedFunction, std::pair<HookDefinition, std::size_t>>> base_patched_hooks;
};

// The recompiler description of the listed functions, their words taken from
// `image` (words past the image's end read as 0; apply_regenlist refuses such
// a list).
N64Zarnet::Context context_from_regenerated_list(const RegeneratedList& list, std::span<const std::uint8_t> image);

// Compiles the listed functions (calls through the function lookup, base
// relocations through the section address table), binds their calls into
// the game and redirects every listed native function to its new code,
// appending the bytes each began with to `redirected`. Null, with nothing
// redirected, when a function lies outside the image, does not compile, a
// reference cannot be bound or a function cannot be patched. The hook maps
// are moved out of the list. A refused translation is said on standard error
// as "[mods] Failed to recompile the <what>: <refusal>".
std::unique_ptr<LiveRecompilerCodeHandle> apply_regenlist(RegeneratedList& list, std::span<const std::uint8_t> image,
                                                          std::vector<std::pair<TranslatedFunc*, PatchData>>& redirected,
                                                          const std::string& what = "changed game functions");

// Fills `list` from hook requests sorted by section cartridge offset, then
// function console address. `Patch` false: the game's sections, hooks on
// functions in `base_patched_funcs` set aside in base_patched_hooks; true: the
// built-in patch sections. At most one error, "<text>:section: 0x<rom>
// func: 0x<vram>"; the list may then be partly filled.
template <bool Patch>
std::vector<ModLoadErrorDetails> build_regen_list(
    const std::vector<std::pair<HookDefinition, std::size_t>>& hooks,
    const std::unordered_map<std::uint32_t, std::uint16_t>& section_map,
    const std::unordered_map<TranslatedFunc*, overlays::BasePatchedFunction>& base_patched_funcs,
    RegeneratedList& list);

// Game functions the program repaired by hand in its translated code (a
// ROM patch's recompiled version would drop the repair).
enum class RepairedFunctionPolicy : std::int32_t {
    RecompileFromPatch = 0,   // recompile all the same, with a warning
    RequireFullRecompile = 1, // refuse the ROM patch
};
// Replaces the set and the policy; call before mods load.
void register_repaired_functions(std::span<TranslatedFunc* const> functions, RepairedFunctionPolicy policy);

// ---- dependencies and base exports (mod_exports.cpp) -------------------------

// Target of the shim bound to an import from an absent optional dependency;
// `value` holds the mod index (low 32 bits) and the import index (high).
// Shows which mod called what, then ends the program (status 1).
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, zarnet_context* ctx, std::uint64_t value);

// Registers the ten configuration, path and dependency exports.
void register_config_exports();

} // namespace zarnet::mods
