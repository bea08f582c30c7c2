// The registered section table, which sections are loaded where, and the
// queries over the table. The lookup itself is in function_lookup.cpp.
#include "zarnet/overlays.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "function_lookup.hpp"
#include "section_search.hpp"

extern "C" {
// Points into State::addresses, which is sized once per registration, so the pointer holds until
// register_overlays runs again. It is null while no sections are registered.
int32_t* section_addresses = nullptr;
}

namespace zarnet::overlays {

namespace {

// The front-end overlay and the fan edition's code appended to it: the two
// are resident together, so loading the first brings the second.
constexpr const char* front_end_section = "ovl_a";
constexpr const char* front_end_companion = "hack_ovl_a";

// One section at its current place. The size is kept because a load may cover less than the
// table's size, and dropping must visit the same functions that were entered.
struct LoadedSection {
    uint16_t index = 0;
    uint32_t vram = 0;
    uint32_t size = 0; // bytes of the range it occupies, and of the functions entered
};

struct State {
    // The registered entries (a copy, so cartridge offsets can be filled in
    // once the image names them); `sections` points into it.
    std::vector<SectionTableEntry> entries;
    const SectionTableEntry* sections = nullptr;
    size_t count = 0;
    std::vector<int32_t> addresses;
    // Cartridge offset to section index. Offset 0 stands for a section without one and is not
    // entered.
    std::unordered_map<uint32_t, uint16_t> vrom_to_section;
    std::vector<LoadedSection> loaded;
    std::optional<uint16_t> front_end;
    std::optional<uint16_t> companion;
};

// Guards g_state. Functions ending in _locked expect the caller to hold it and must not lock it
// again, since std::mutex is not recursive.
std::mutex g_mutex;
State g_state;

// Returned by get_code_section for an unknown index, so callers get a section with no functions or
// relocations instead of null.
const SectionTableEntry g_empty_section{
    .rom_addr = 0xFFFFFFFFu,
    .ram_addr = 0xFFFFFFFFu,
    .size = 0,
    .funcs = nullptr,
    .num_funcs = 0,
    .relocs = nullptr,
    .num_relocs = 0,
    .index = std::numeric_limits<size_t>::max(),
    .name = "",
};

// Ends are exclusive, so 0x1000 + 0x100 does not overlap a range starting at 0x1100, and an empty
// range overlaps nothing. The sums are 64-bit because 0xFFFFFF00 + 0x200 would wrap to 0x100 in 32
// bits and hide an overlap.
bool ranges_overlap(uint32_t a, uint32_t a_size, uint32_t b, uint32_t b_size) {
    uint64_t a_end = uint64_t{a} + a_size;
    uint64_t b_end = uint64_t{b} + b_size;
    return a_size != 0 && b_size != 0 && a < b_end && b < a_end;
}

void enter_functions(const SectionTableEntry& s, uint32_t vram, uint32_t size) {
    for (size_t i = 0; i < s.num_funcs; ++i) {
        const FuncEntry& f = s.funcs[i];
        // With a size of 0x100, a function at offset 0xFC is entered and one at 0x100 is not.
        // drop_functions must keep the same condition, or entries would be left behind.
        if (f.func != nullptr && f.offset < size) {
            lookup::insert(vram + f.offset, f.func);
        }
    }
}

void drop_functions(const SectionTableEntry& s, uint32_t vram, uint32_t size) {
    for (size_t i = 0; i < s.num_funcs; ++i) {
        const FuncEntry& f = s.funcs[i];
        if (f.func != nullptr && f.offset < size) {
            // The function is passed along with the address, so the removal is tied to this
            // section's own entry there.
            lookup::erase_if(vram + f.offset, f.func);
        }
    }
}

void unload_all_locked(State& st) {
    for (const LoadedSection& l : st.loaded) {
        drop_functions(st.sections[l.index], l.vram, l.size);
    }
    st.loaded.clear();
}

// Drops every loaded section that overlaps the new range, and the section
// itself wherever it was, then enters it.
void load_locked(State& st, uint16_t index, uint32_t vram, uint32_t size) {
    // Old entries go before the new ones are entered; the other way round, reloading a section at
    // the same address would remove the functions just added. Each overlapping section is dropped
    // whole, even if the ranges share a single byte.
    std::erase_if(st.loaded, [&](const LoadedSection& l) {
        if (l.index == index || ranges_overlap(l.vram, l.size, vram, size)) {
            drop_functions(st.sections[l.index], l.vram, l.size);
            return true;
        }
        return false;
    });
    enter_functions(st.sections[index], vram, size);
    st.loaded.push_back({index, vram, size});
    // Records the latest load address and is not reset when the section is dropped. The cast keeps
    // the bits: 0x80100000 is stored as -2146435072.
    st.addresses[index] = static_cast<int32_t>(vram);
}

bool is_loaded_at_locked(const State& st, uint16_t index, uint32_t vram) {
    for (const LoadedSection& l : st.loaded) {
        if (l.index == index && l.vram == vram) {
            return true;
        }
    }
    return false;
}

const SectionTableEntry* section_locked(const State& st, uint16_t index) {
    return index < st.count ? &st.sections[index] : nullptr;
}

} // namespace

void register_overlays(const SectionTableEntry* sections, size_t num_sections) {
    std::lock_guard lock(g_mutex);
    State& st = g_state;
    if (st.sections != nullptr) {
        // Must come before the reset below, because dropping the functions reads the old table
        // through st.sections.
        unload_all_locked(st);
    }
    st = State{};
    // Indices are stored as uint16_t, so a larger table is refused as a whole and leaves no
    // sections registered.
    if (num_sections > std::numeric_limits<uint16_t>::max()) {
        std::fprintf(stderr, "[overlays] a section table of %zu sections exceeds the 16-bit section index\n",
                     num_sections);
        num_sections = 0;
    }
    st.count = sections != nullptr ? num_sections : 0;
    st.entries.assign(sections, sections + st.count);
    st.sections = st.entries.data();
    st.addresses.resize(st.count);
    for (size_t i = 0; i < st.count; ++i) {
        const SectionTableEntry& s = st.entries[i];
        auto index = static_cast<uint16_t>(i);
        // Until a section is loaded, its address is the one it was linked for.
        st.addresses[i] = static_cast<int32_t>(s.ram_addr);
        if (s.rom_addr != 0) {
            // emplace keeps the first section when two share a cartridge offset; the later one is
            // then not reachable by offset.
            st.vrom_to_section.emplace(s.rom_addr, index);
        }
        if (s.name != nullptr && std::strcmp(s.name, front_end_section) == 0) {
            st.front_end = index;
        } else if (s.name != nullptr && std::strcmp(s.name, front_end_companion) == 0) {
            st.companion = index;
        }
    }
    section_addresses = st.count != 0 ? st.addresses.data() : nullptr;
}

bool set_section_rom(uint16_t index, uint32_t rom) {
    std::lock_guard lock(g_mutex);
    State& st = g_state;
    if (index >= st.count) {
        std::fprintf(stderr, "[overlays] no section %u to give a cartridge offset\n", unsigned{index});
        return false;
    }
    SectionTableEntry& s = st.entries[index];
    if (rom != 0) {
        // Another section's offset is never taken over. The check comes before any change, so a
        // refusal leaves both the table and the map as they were. Giving a section its own offset
        // again is allowed.
        auto other = st.vrom_to_section.find(rom);
        if (other != st.vrom_to_section.end() && other->second != index) {
            std::fprintf(stderr, "[overlays] section %s cannot start at ROM 0x%08X: section %s starts there\n",
                         s.name != nullptr ? s.name : "?", rom,
                         st.entries[other->second].name != nullptr ? st.entries[other->second].name : "?");
            return false;
        }
    }
    auto old = st.vrom_to_section.find(s.rom_addr);
    // The entry is removed only if it belongs to this section, since with a shared offset it may
    // name another.
    if (old != st.vrom_to_section.end() && old->second == index) {
        st.vrom_to_section.erase(old);
    }
    s.rom_addr = rom;
    if (rom != 0) {
        st.vrom_to_section[rom] = index;
    }
    return true;
}

bool load_section_at(uint16_t index, uint32_t vram) {
    std::lock_guard lock(g_mutex);
    const SectionTableEntry* s = section_locked(g_state, index);
    if (s == nullptr) {
        return false;
    }
    // Uses the full size from the table, whereas load_section_by_rom takes the size from its
    // caller and may enter just the first part of a section.
    load_locked(g_state, index, vram, s->size);
    return true;
}

bool load_section_by_rom(uint32_t rom, uint32_t size, uint32_t vram) {
    std::lock_guard lock(g_mutex);
    auto it = g_state.vrom_to_section.find(rom);
    if (it == g_state.vrom_to_section.end()) {
        std::fprintf(stderr, "[overlays] no code section starts at ROM 0x%08X\n", rom);
        return false;
    }
    load_locked(g_state, it->second, vram, size);
    return true;
}

bool on_cartridge_read(uint32_t rom, uint32_t vram) {
    std::lock_guard lock(g_mutex);
    State& st = g_state;
    auto it = st.vrom_to_section.find(rom);
    if (it == st.vrom_to_section.end()) {
        return false;
    }
    uint16_t index = it->second;
    const SectionTableEntry& s = st.sections[index];
    // Only a read to the address the section was linked for counts as loading its code. Other
    // reads change nothing and return false without a message, as cartridge reads need not be code
    // at all.
    if (s.ram_addr != vram) {
        return false;
    }
    load_locked(st, index, vram, s.size);
    // front_end is empty if no section has that name, and an empty optional never equals an index.
    // The companion is left alone when it already sits at its linked address, which spares a
    // needless drop and re-entry.
    if (st.front_end == index && st.companion) {
        const SectionTableEntry& c = st.sections[*st.companion];
        if (!is_loaded_at_locked(st, *st.companion, c.ram_addr)) {
            load_locked(st, *st.companion, c.ram_addr, c.size);
        }
    }
    return true;
}

bool is_section_loaded(uint16_t index, uint32_t* vram) {
    std::lock_guard lock(g_mutex);
    for (const LoadedSection& l : g_state.loaded) {
        if (l.index == index) {
            // vram may be null when the caller needs just the answer, and it is not written when
            // the section is not loaded.
            if (vram != nullptr) {
                *vram = l.vram;
            }
            return true;
        }
    }
    return false;
}

size_t num_code_sections() {
    std::lock_guard lock(g_mutex);
    return g_state.count;
}

const SectionTableEntry* get_code_section(uint16_t index) {
    std::lock_guard lock(g_mutex);
    const SectionTableEntry* s = section_locked(g_state, index);
    return s != nullptr ? s : &g_empty_section;
}

// An unknown index gives 0xFFFFFFFF, the address of the empty section; get_section_relocs likewise
// gives an empty span.
uint32_t get_section_ram_addr(uint16_t index) { return get_code_section(index)->ram_addr; }

std::span<const RelocEntry> get_section_relocs(uint16_t index) {
    const SectionTableEntry* s = get_code_section(index);
    return {s->relocs, s->num_relocs};
}

const std::unordered_map<uint32_t, uint16_t>& get_vrom_to_section_map() {
    std::lock_guard lock(g_mutex);
    return g_state.vrom_to_section;
}

TranslatedFunc* get_func_by_section_index_function_offset(uint16_t section, uint32_t offset) {
    if (section == manual_patch_symbols_section) {
        return nullptr; // the built-in patch set declares no manual symbols
    }
    FuncEntry entry{};
    return get_func_entry_by_section_index_function_offset(section, offset, entry) ? entry.func : nullptr;
}

TranslatedFunc* get_func_by_section_rom_function_vram(uint32_t section_rom, uint32_t function_vram) {
    const SectionTableEntry* s = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_state.vrom_to_section.find(section_rom);
        if (it == g_state.vrom_to_section.end()) {
            return nullptr;
        }
        s = &g_state.sections[it->second];
    }
    // function_vram is an address in the linked layout, not where the section is loaded now: for a
    // section linked at 0x80100000, 0x80100040 means offset 0x40. A lower address would wrap to a
    // huge offset in the unsigned subtraction, so it is turned away first.
    if (function_vram < s->ram_addr) {
        return nullptr;
    }
    std::optional<FuncEntry> entry = detail::entry_at_offset(*s, function_vram - s->ram_addr);
    return entry ? entry->func : nullptr;
}

bool get_func_entry_by_section_index_function_offset(uint16_t section, uint32_t offset, FuncEntry& out) {
    const SectionTableEntry* s = nullptr;
    {
        std::lock_guard lock(g_mutex);
        s = section_locked(g_state, section);
    }
    if (s == nullptr) {
        return false;
    }
    // The section need not be loaded, as the search goes through its table entry. When no function
    // is found, out keeps its previous value.
    std::optional<FuncEntry> entry = detail::entry_at_offset(*s, offset);
    if (!entry) {
        return false;
    }
    out = *entry;
    return true;
}

} // namespace zarnet::overlays
