// Code sections, the function lookup and overlay swapping.
//
// The translated game code provides a section table: one SectionTableEntry per
// code section of the cartridge image (resident code, overlays and the fan
// edition's added code), each listing its translated functions by offset. The
// runtime keeps a function lookup from console address to native function;
// `get_function` (zarnet.h) answers from it for every indirect call.
//
// A section is "loaded" at a console address when its functions are entered
// in the lookup there. Loading a section drops every loaded section whose
// address range overlaps the new one, so the lookup always describes the code
// that currently sits in guest memory. Overlays are loaded by cartridge reads
// (on_cartridge_read, called by the cartridge DMA); resident sections and the
// fan edition's fixed sections are loaded at game start (load_section_at,
// load_section_by_rom). Functions entered with add_loaded_function belong to
// no section and are never dropped by a swap.
//
// Threads: any thread may call the queries and get_function; loads happen on
// the running game thread (cartridge reads) or before the game starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "zarnet.h"

// ---- the section table (filled by the translated game code) ---------------

// One translated function of a section.
struct FuncEntry {
    TranslatedFunc* func;
    uint32_t offset; // from the section's start, in bytes
    uint32_t size;   // of the MIPS code, in bytes; 0 for entries without code
};

// MIPS relocation types as they appear in relocation entries.
enum class RelocType : uint32_t {
    R_MIPS_NONE = 0,
    R_MIPS_16 = 1,
    R_MIPS_32 = 2,
    R_MIPS_REL32 = 3,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
};

// One relocated instruction of a section; a section's entries are in
// ascending `offset` order.
struct RelocEntry {
    uint32_t offset;                // of the instruction, in the section
    uint32_t target_section_offset; // of the referenced address, in the target section
    uint16_t target_section;        // index of the target section
    RelocType type;
};
static_assert(sizeof(RelocEntry) == 16);

struct SectionTableEntry {
    uint32_t rom_addr; // cartridge offset of the section's first byte
    uint32_t ram_addr; // console address the section is linked for
    uint32_t size;     // bytes of the section in the cartridge image
    const FuncEntry* funcs;
    size_t num_funcs;
    const RelocEntry* relocs;
    size_t num_relocs;
    size_t index;     // position in the table
    const char* name; // "entry", "ovl_a", "hack_far", ...
};

namespace zarnet::overlays {

// ---- registration and loading (overlays.cpp) --------------------------------

// Registers the game's section table. The runtime keeps a copy of the
// entries; the function and relocation lists they point to must stay valid
// for the whole run (they are the game code's static table). Replaces a
// table registered before: the functions of its loaded sections leave the
// lookup, and entries got from get_code_section before are no longer valid.
// Sets `section_addresses` to one entry per section, each the section's own
// ram_addr. A section whose rom_addr is 0 (the cartridge header) has no known
// place in the image: no cartridge read loads it until set_section_rom gives
// it one.
void register_overlays(const SectionTableEntry* sections, size_t num_sections);

// Gives section `index` the cartridge offset `rom`, for sections whose place
// the image itself names (the game's overlay descriptors). From then on a
// cartridge read from `rom` loads it and get_code_section reports it there;
// its earlier offset no longer does. 0 takes it out of the cartridge reads.
// False, changing nothing, for an index outside the table or an offset at
// which another section starts (a "[overlays]" line names both). Before the
// game's threads run, as registration.
bool set_section_rom(uint16_t index, uint32_t rom);

// Loads section `index` at console address `vram`: drops the loaded sections
// whose ranges overlap [vram, vram + size), enters the section's functions at
// vram + offset and records vram in section_addresses. False for an index
// outside the table.
bool load_section_at(uint16_t index, uint32_t vram);

// Loads the section whose cartridge offset is `rom` at `vram`, registering
// only its functions within the first `size` bytes. Nothing is copied into
// guest memory: the game's own code (or nothing, for sections that only hold
// code) supplies the bytes, and a copy here would overwrite boot BSS or heap.
// Prints a "[overlays]" line and returns false when no section starts at `rom`.
bool load_section_by_rom(uint32_t rom, uint32_t size, uint32_t vram);

// The cartridge DMA calls this for every read from the cartridge image:
// `rom` is the cartridge offset of the first byte, `vram` the console address
// it goes to (KSEG0). A read that starts exactly at a section's rom_addr and
// targets that section's ram_addr loads the section there; loading "ovl_a"
// also loads "hack_ovl_a" at its own address unless it is loaded already.
// Every other read changes nothing. True when a section was loaded.
bool on_cartridge_read(uint32_t rom, uint32_t vram);

// True when section `index` is loaded and at which address.
bool is_section_loaded(uint16_t index, uint32_t* vram = nullptr);

// ---- queries over the registered table (overlays.cpp) ------------------------

// Number of sections in the registered table; 0 before registration.
size_t num_code_sections();

// The section at `index`; an index at or beyond num_code_sections() gives a
// shared empty entry (no functions, no relocations, addresses 0).
const SectionTableEntry* get_code_section(uint16_t index);

// The section's linked console address; 0 for an index out of range.
uint32_t get_section_ram_addr(uint16_t index);

// The section's relocations; empty for an index out of range.
std::span<const RelocEntry> get_section_relocs(uint16_t index);

// Cartridge offset of each section's first byte → section index.
const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map();

// Section index that selects the built-in patch code's manual symbols.
constexpr uint16_t manual_patch_symbols_section = 0xFFFE;

// The native function that starts exactly at `offset` within `section`, or
// null. `manual_patch_symbols_section` looks the offset up as a console address
// among the built-in patch code's manual symbols.
TranslatedFunc* get_func_by_section_index_function_offset(uint16_t section, uint32_t offset);

// The native function at console address `function_vram` of the section whose
// cartridge offset is `section_rom` (as linked, not as loaded), or null.
TranslatedFunc* get_func_by_section_rom_function_vram(uint32_t section_rom, uint32_t function_vram);

// Copies the first entry (in table order) of `section` that starts exactly at
// `offset` into `out`. False, leaving `out` untouched, when the index is out
// of range, the offset is not below the section's size or no entry starts there.
bool get_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out);

// ---- the function lookup (function_lookup.cpp) -------------------------------

// Enters `func` at console address `vram`; get_function(vram) returns it until
// something else is entered there. Used for mod code and hand-made entries.
void add_loaded_function(int32_t vram, TranslatedFunc* func);

// Takes `func` out of the lookup at `vram` when it is still the function
// entered there (anything entered since stays).
void remove_loaded_function(int32_t vram, TranslatedFunc* func);

// The function entered at `vram`, or null (no message, no exit).
TranslatedFunc* find_function(int32_t vram);

// ---- the built-in patch code (base_patches.cpp) ------------------------------
//
// Code the runtime itself would place over game functions. This program has
// none: zero sections, an empty binary, zero base events. The queries answer
// as the empty set does.

struct BasePatchedFunction {
    uint16_t patch_section_index;
    size_t function_index;
};

// Game functions whose native code is a built-in patch function, mapped to it.
std::unordered_map<TranslatedFunc*, BasePatchedFunction> get_base_patched_funcs();

// The MIPS code of the built-in patches (what the runtime copies to guest memory).
std::span<const uint8_t> get_patch_binary();

// Offset in the patch binary → patch section index.
const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map();

// 0xFFFFFFFF for an index at or beyond the patch section count.
uint32_t get_patch_section_rom_addr(uint16_t index);
uint32_t get_patch_section_ram_addr(uint16_t index);

// Empty for an index out of range.
std::span<const RelocEntry> get_patch_section_relocs(uint16_t index);

// Null when either index is out of range.
const FuncEntry* get_patch_function_entry(uint16_t index, size_t function);

// As get_func_entry_by_section_index_function_offset, over the patch sections.
bool get_patch_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out);

// Named events the built-in patches declare, numbered from 0.
size_t num_base_events();

// The event's index, or SIZE_MAX (all ones) when no base event has that name.
size_t get_base_event_index(const std::string& name);

// ---- base exports for mods (base_exports.cpp) -------------------------------

// An export that also receives the importing mod's index (supplied by the
// shim the import binding generates).
using ExtBaseExportFunc = void(uint8_t* rdram, zarnet_context* ctx, uint64_t value);

// Makes `name` importable by mods; a second registration of a name replaces
// the first.
void register_base_export(const std::string& name, TranslatedFunc* func);
void register_ext_base_export(const std::string& name, ExtBaseExportFunc* func);

// The function registered under `name`, or null.
TranslatedFunc* get_base_export(const std::string& name);
ExtBaseExportFunc* get_ext_base_export(const std::string& name);

} // namespace zarnet::overlays
