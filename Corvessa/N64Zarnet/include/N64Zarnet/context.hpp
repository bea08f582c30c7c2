#pragma once
// The recompiler context: a complete, self-owned description of one body of
// MIPS code (sections, functions with their big-endian words, relocations) and
// of a mod's interface (dependencies, imports, dependency events, callbacks,
// events, exports, replacements, hooks).
//
// Filled once (by the mod symbol-file reader or the ROM-patch builder), then
// only read; one thread fills it. Indices handed out by the add_* operations
// stay valid: their lists are only appended to.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace N64Zarnet {

// Special section indices of relocations and symbols.
inline constexpr uint16_t EVENT_SECTION = 0xFFFC;     // symbol index counts into event_symbols
inline constexpr uint16_t IMPORT_SECTION = 0xFFFD;    // symbol index counts into import_symbols
inline constexpr uint16_t ABSOLUTE_SECTION = 0xFFFE;  // absolute symbol, already resolved
inline constexpr uint16_t NO_SECTION = 0xFFFF;

// MIPS ELF relocation types that occur.
inline constexpr uint8_t R_MIPS_32 = 2;
inline constexpr uint8_t R_MIPS_26 = 4;
inline constexpr uint8_t R_MIPS_HI16 = 5;
inline constexpr uint8_t R_MIPS_LO16 = 6;

struct RefSection {
    uint32_t rom_addr = 0;
    bool relocatable = false;
};

struct RefSymbol {
    std::string name;
    uint16_t section_index = 0;
    uint32_t section_offset = 0;
    bool is_function = false;
};

struct SymbolReference {
    uint16_t section_index = 0;
    uint64_t symbol_index = 0;
};

struct ImportSymbol {
    std::string name;
    uint16_t section_index = IMPORT_SECTION;
    uint32_t section_offset = 0;
    bool is_function = true;
    uint64_t dependency_index = 0;
};

struct EventSymbol {
    std::string name;
    uint16_t section_index = EVENT_SECTION;
    uint32_t section_offset = 0;
    bool is_function = true;
};

struct DependencyEvent {
    uint64_t dependency_index = 0;
    std::string event_name;
};

struct Callback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

// Kept exactly as the symbol file stores it (16 bytes). flags bit 0: force.
struct FunctionReplacement {
    uint32_t func_index;
    uint32_t base_section_vrom;
    uint32_t base_vram;
    uint32_t flags;
};
static_assert(sizeof(FunctionReplacement) == 16);

// Kept exactly as the symbol file stores it (16 bytes). flags bit 0: run at return.
struct FunctionHook {
    uint32_t func_index;
    uint32_t base_section_vrom;
    uint32_t base_vram;
    uint32_t flags;
};
static_assert(sizeof(FunctionHook) == 16);

struct Reloc {
    uint32_t address = 0;         // console address of the relocated instruction or word
    uint32_t target_offset = 0;   // offset inside the target section
    uint32_t symbol_index = 0;    // for IMPORT_SECTION / EVENT_SECTION targets
    uint16_t target_section = 0;  // section index or special value
    uint8_t type = 0;             // MIPS ELF relocation type
    bool is_reference = false;    // target outside the Context's own sections
};

struct Section {
    uint32_t rom_addr = 0;  // offset of the bytes in the code image
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Reloc> relocs;
    std::string name;
    uint16_t bss_section = NO_SECTION;
    bool executable = false;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::optional<uint32_t> got_vram;
};

struct Function {
    uint32_t vram = 0;
    uint32_t rom = 0;
    std::vector<uint32_t> words;  // byte order of the code image (big-endian)
    std::string name;
    uint16_t section_index = 0;
    bool stubbed = false;
    std::unordered_map<int32_t, std::string> inserted_text;  // -1: after the function start
};

struct Context {
    std::vector<RefSection> ref_sections;
    std::vector<RefSymbol> ref_symbols;
    std::unordered_map<std::string, SymbolReference> ref_symbols_by_name;
    bool ref_sections_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<std::vector<uint64_t>> functions_of_section;
    std::unordered_map<uint32_t, std::vector<uint64_t>> functions_at_vram;
    std::unordered_map<uint16_t, uint16_t> section_remap;
    std::vector<uint8_t> code_image;
    bool skip_addend_check = true;
    bool lookup_all_calls = false;
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, uint64_t> dependency_indices;
    std::vector<ImportSymbol> import_symbols;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, uint64_t>> dependency_event_indices;
    std::vector<std::unordered_map<std::string, uint64_t>> dependency_import_indices;
    std::vector<FunctionReplacement> replacements;
    std::vector<uint64_t> exported_functions;
    std::vector<Callback> callbacks;
    std::vector<EventSymbol> event_symbols;
    std::vector<FunctionHook> hooks;
    bool trace_entry = false;

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // Moves every field and leaves the source as a default Context.
    Context(Context&& other) noexcept;
    Context& operator=(Context&& other) noexcept;
    ~Context() = default;

    // False (and no change) when the name is already a dependency.
    bool add_dependency(const std::string& name);
    // dependency_index must be below the dependency count (callers check).
    // A repeated name under one dependency is re-pointed to the newest entry.
    void add_import_symbol(const std::string& name, size_t dependency_index);
    // False when dependency_index is out of range. A name already known for the
    // dependency returns its existing index without appending.
    bool add_dependency_event(const std::string& name, size_t dependency_index, size_t& event_index);
    // Checks neither index; always true.
    bool add_callback(size_t dependency_event_index, size_t function_index);
    // Always appends; ref_symbols_by_name points at the newest entry of a name.
    void add_event_symbol(const std::string& name);

private:
    void swap_fields(Context& other) noexcept;
};

}  // namespace N64Zarnet
