// The built-in patch code. This program ships none, so the set below is empty;
// the queries still answer from it the way mod loading expects, including
// the out-of-range values.
#include <limits>
#include <vector>

#include "section_search.hpp"
#include "zarnet/overlays.hpp"

namespace zarnet::overlays {

namespace {

// A section's index is its position in `sections`. The getters below take that index.
struct PatchSet {
    std::vector<SectionTableEntry> sections;
    std::vector<uint8_t> binary;
    std::unordered_map<uint32_t, uint16_t> vrom_to_section;
    std::vector<std::string> event_names;
};

// The set lives until the program ends, so the references, spans and pointers that the queries
// return into it stay valid.
const PatchSet& patch_set() {
    static const PatchSet empty{};
    return empty;
}

// The one bounds check that the section getters share. Null means the index is out of range, and
// each getter turns that into its own "nothing" answer.
const SectionTableEntry* patch_section(uint16_t index) {
    const PatchSet& p = patch_set();
    return index < p.sections.size() ? &p.sections[index] : nullptr;
}

} // namespace

// Works in two passes: first it indexes the patch functions by their native pointer, then it walks
// the game's code sections and keeps the pointers found in that index. The result names the patch
// section and the function's position in it, not the game's section.
std::unordered_map<TranslatedFunc*, BasePatchedFunction> get_base_patched_funcs() {
    // A game function counts as patched when its native function is also a
    // patch section's function.
    std::unordered_map<TranslatedFunc*, BasePatchedFunction> patched;
    const PatchSet& p = patch_set();
    for (size_t si = 0; si < p.sections.size(); ++si) {
        const SectionTableEntry& ps = p.sections[si];
        for (size_t fi = 0; fi < ps.num_funcs; ++fi) {
            // `emplace` keeps the first entry, so a function listed in two patch sections is
            // reported with the lower section index.
            patched.emplace(ps.funcs[fi].func, BasePatchedFunction{static_cast<uint16_t>(si), fi});
        }
    }
    std::unordered_map<TranslatedFunc*, BasePatchedFunction> result;
    for (size_t i = 0, n = num_code_sections(); i < n; ++i) {
        const SectionTableEntry* s = get_code_section(static_cast<uint16_t>(i));
        for (size_t fi = 0; fi < s->num_funcs; ++fi) {
            auto it = patched.find(s->funcs[fi].func);
            if (it != patched.end()) {
                result.emplace(it->first, it->second);
            }
        }
    }
    return result;
}

std::span<const uint8_t> get_patch_binary() { return patch_set().binary; }

const std::unordered_map<uint32_t, uint16_t>& get_patch_vrom_to_section_map() { return patch_set().vrom_to_section; }

uint32_t get_patch_section_rom_addr(uint16_t index) {
    const SectionTableEntry* s = patch_section(index);
    // All bits set marks an index out of range, which keeps it distinct from a section that really
    // starts at address 0.
    return s != nullptr ? s->rom_addr : 0xFFFFFFFFu;
}

uint32_t get_patch_section_ram_addr(uint16_t index) {
    const SectionTableEntry* s = patch_section(index);
    return s != nullptr ? s->ram_addr : 0xFFFFFFFFu;
}

std::span<const RelocEntry> get_patch_section_relocs(uint16_t index) {
    const SectionTableEntry* s = patch_section(index);
    return s != nullptr ? std::span<const RelocEntry>(s->relocs, s->num_relocs) : std::span<const RelocEntry>{};
}

const FuncEntry* get_patch_function_entry(uint16_t index, size_t function) {
    const SectionTableEntry* s = patch_section(index);
    // The null test must come first, as `num_funcs` is read through `s`.
    return s != nullptr && function < s->num_funcs ? &s->funcs[function] : nullptr;
}

// Writes `out` only when an entry is found; on false the caller's value is unchanged.
bool get_patch_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out) {
    const SectionTableEntry* s = patch_section(section);
    if (s == nullptr) {
        return false;
    }
    std::optional<FuncEntry> entry = detail::entry_at_offset(*s, offset);
    if (!entry) {
        return false;
    }
    out = *entry;
    return true;
}

size_t num_base_events() { return patch_set().event_names.size(); }

size_t get_base_event_index(const std::string& name) {
    const std::vector<std::string>& names = patch_set().event_names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    // The largest size_t means an unknown name. It cannot be mistaken for an index, since indexes
    // stay below num_base_events().
    return std::numeric_limits<size_t>::max();
}

} // namespace zarnet::overlays
