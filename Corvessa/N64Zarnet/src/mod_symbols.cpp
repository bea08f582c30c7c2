#include "N64Zarnet/mod_symbols.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace N64Zarnet {
namespace {

constexpr char kMagic[8] = {'N', '6', '4', 'Z', 'S', 'Y', 'M', 'S'};
constexpr size_t kHeaderSize = 52;
constexpr size_t kSectionRecord = 28;
constexpr size_t kFunctionRecord = 8;
constexpr size_t kRelocRecord = 16;
constexpr size_t kDependencyRecord = 12;
constexpr size_t kImportRecord = 12;
constexpr size_t kDependencyEventRecord = 12;
constexpr size_t kReplacementRecord = 16;
constexpr size_t kExportRecord = 12;
constexpr size_t kCallbackRecord = 8;
constexpr size_t kEventRecord = 8;
constexpr size_t kHookRecord = 16;

// Every index below the lowest special section value stays a plain index.
constexpr uint32_t kMaxSections = EVENT_SECTION;

constexpr uint32_t kTargetEvent = 0xFFFFFFFD;
constexpr uint32_t kTargetImport = 0xFFFFFFFE;
constexpr uint32_t kTargetLocalBit = 0x80000000;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool check_magic(std::span<const uint8_t> header) {
    return header.size() >= sizeof(kMagic) && std::memcmp(header.data(), kMagic, sizeof(kMagic)) == 0;
}

// Walks the file with a cursor; every group is checked to lie inside before it is read.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : data_(data) {}

    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    // count records of `record` bytes fit between the cursor and the end (no wrap-around).
    bool fits(uint64_t count, size_t record) const { return count <= (data_.size() - pos_) / record; }
    bool fits_bytes(uint64_t bytes) const { return bytes <= data_.size() - pos_; }
    const uint8_t* here() const { return data_.data() + pos_; }
    void skip(size_t bytes) { pos_ += bytes; }
    size_t size() const { return data_.size(); }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

struct Strings {
    const uint8_t* data;
    size_t size;

    bool valid(uint32_t start, uint32_t length) const { return uint64_t(start) + length <= size; }
    std::string get(uint32_t start, uint32_t length) const {
        return std::string(reinterpret_cast<const char*>(data) + start, length);
    }
};

// Room for `count` entries, bounded by what the rest of the file could hold.
template <typename Container>
void reserve_bounded(Container& c, uint32_t count, const Cursor& cursor, size_t record) {
    c.reserve(std::min<uint64_t>(count, (cursor.size() - cursor.position()) / record));
}

bool parse_v1(std::span<const uint8_t> data, const std::unordered_map<uint32_t, uint16_t>& base_sections_by_rom,
              Context& context, std::vector<uint32_t>& word_counts) {
    if (data.size() < kHeaderSize) return false;
    const uint8_t* h = data.data();
    const uint32_t num_sections = read_u32(h + 12);
    const uint32_t num_dependencies = read_u32(h + 16);
    const uint32_t num_imports = read_u32(h + 20);
    const uint32_t num_dependency_events = read_u32(h + 24);
    const uint32_t num_replacements = read_u32(h + 28);
    const uint32_t num_exports = read_u32(h + 32);
    const uint32_t num_callbacks = read_u32(h + 36);
    const uint32_t num_events = read_u32(h + 40);
    const uint32_t num_hooks = read_u32(h + 44);
    const uint32_t string_data_size = read_u32(h + 48);

    // Section indexes are 16 bits wide and the top values name imports,
    // events and absolute symbols; more sections would collide with them.
    if (num_sections > kMaxSections) {
        std::printf("The symbol file has %zu sections, more than the %zu a mod may have\n", size_t(num_sections),
                    size_t(kMaxSections));
        return false;
    }
    if (string_data_size % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", size_t(string_data_size));
        return false;
    }
    Cursor cursor(data);
    cursor.seek(kHeaderSize);
    if (!cursor.fits_bytes(string_data_size)) return false;
    const Strings strings{data.data() + kHeaderSize, string_data_size};
    cursor.skip(string_data_size);

    reserve_bounded(context.sections, num_sections, cursor, kSectionRecord);
    context.dependency_indices.reserve(std::min<uint64_t>(num_dependencies, data.size() / kDependencyRecord));
    reserve_bounded(context.import_symbols, num_imports, cursor, kImportRecord);
    reserve_bounded(context.dependency_events, num_dependency_events, cursor, kDependencyEventRecord);
    reserve_bounded(context.replacements, num_replacements, cursor, kReplacementRecord);
    reserve_bounded(context.exported_functions, num_exports, cursor, kExportRecord);
    reserve_bounded(context.callbacks, num_callbacks, cursor, kCallbackRecord);
    reserve_bounded(context.event_symbols, num_events, cursor, kEventRecord);
    reserve_bounded(context.hooks, num_hooks, cursor, kHookRecord);

    for (size_t section_index = 0; section_index < num_sections; ++section_index) {
        if (!cursor.fits(1, kSectionRecord)) return false;
        const uint8_t* rec = cursor.here();
        const uint32_t flags = read_u32(rec + 0);
        const uint32_t num_funcs = read_u32(rec + 20);
        const uint32_t num_relocs = read_u32(rec + 24);
        cursor.skip(kSectionRecord);

        Section& section = context.sections.emplace_back();
        section.rom_addr = read_u32(rec + 4);
        section.vram = read_u32(rec + 8);
        section.size = read_u32(rec + 12);
        section.bss_size = read_u32(rec + 16);
        section.name = "mod_section_" + std::to_string(section_index);
        section.relocatable = true;
        section.fixed_address = (flags & 1) != 0;
        section.globally_loaded = (flags & 2) != 0;
        if (section.fixed_address && !section.globally_loaded) {
            std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::printf("A globally loaded section must have a fixed address\n");
            return false;
        }

        if (!cursor.fits(num_funcs, kFunctionRecord)) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        if (!cursor.fits_bytes(uint64_t(num_funcs) * kFunctionRecord + uint64_t(num_relocs) * kRelocRecord)) {
            std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
            return false;
        }
        const uint8_t* funcs = cursor.here();
        const uint8_t* relocs = funcs + size_t(num_funcs) * kFunctionRecord;

        for (size_t j = 0; j < num_funcs; ++j) {
            const uint8_t* f = funcs + j * kFunctionRecord;
            const uint32_t offset = read_u32(f);
            const uint32_t size = read_u32(f + 4);
            const uint32_t rom = section.rom_addr + offset;
            if (rom % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, section_index);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, section_index);
                return false;
            }
            // Its cartridge and guest addresses are its section's plus the
            // offset: a function past its section's end (or one whose sum
            // wraps 32 bits) would enter lookup entries at any guest address.
            if (uint64_t(offset) + size > section.size || uint64_t(section.rom_addr) + offset + size > 0x100000000 ||
                uint64_t(section.vram) + offset + size > 0x100000000) {
                std::printf("Function %zu in section %zu (offset 0x%X, size 0x%X) does not lie inside its section "
                            "(file offset 0x%X, address 0x%08X, size 0x%X)\n",
                            j, section_index, offset, size, section.rom_addr, section.vram, section.size);
                return false;
            }
            const uint64_t function_index = context.functions.size();
            Function& func = context.functions.emplace_back();
            func.vram = section.vram + offset;
            func.rom = rom;
            func.section_index = static_cast<uint16_t>(section_index);
            // The words are read from the code binary once its bounds are checked.
            word_counts.push_back(size / 4);
            context.functions_at_vram[func.vram].push_back(function_index);
        }

        section.relocs.resize(num_relocs);
        for (size_t k = 0; k < num_relocs; ++k) {
            const uint8_t* r = relocs + k * kRelocRecord;
            Reloc& reloc = section.relocs[k];
            reloc.address = section.vram + read_u32(r);
            reloc.type = static_cast<uint8_t>(read_u32(r + 4) & 0xFF);
            const uint32_t target = read_u32(r + 8);
            const uint32_t code = read_u32(r + 12);
            if (code == kTargetEvent || code == kTargetImport) {
                reloc.target_section = code == kTargetEvent ? EVENT_SECTION : IMPORT_SECTION;
                reloc.symbol_index = target;
                reloc.target_offset = 0;
                reloc.is_reference = true;
            } else if (code & kTargetLocalBit) {
                const uint32_t local = code & 0xFFFF;
                if (local >= num_sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", k,
                                section_index, local, size_t(num_sections));
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(local);
                reloc.target_offset = target;
                reloc.symbol_index = 0;
                reloc.is_reference = false;
            } else {
                auto it = base_sections_by_rom.find(code);
                if (it == base_sections_by_rom.end()) {
                    std::printf(
                        "Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any original "
                        "section\n",
                        k, section_index, code);
                    return false;
                }
                reloc.target_section = it->second;
                reloc.target_offset = target;
                reloc.symbol_index = 0;
                reloc.is_reference = true;
            }
        }
        // Translation walks a section's relocations with one cursor in address
        // order; a file may list them in any order.
        std::stable_sort(section.relocs.begin(), section.relocs.end(),
                         [](const Reloc& a, const Reloc& b) { return a.address < b.address; });
        cursor.skip(size_t(num_funcs) * kFunctionRecord + size_t(num_relocs) * kRelocRecord);
    }
    const size_t function_count = context.functions.size();

    if (!cursor.fits(num_dependencies, kDependencyRecord)) {
        std::printf("Failed to read dependencies (count: %zu)\n", size_t(num_dependencies));
        return false;
    }
    for (size_t i = 0; i < num_dependencies; ++i) {
        const uint8_t* rec = cursor.here() + i * kDependencyRecord;
        const uint32_t start = read_u32(rec + 4), size = read_u32(rec + 8);
        if (!strings.valid(start, size)) {
            std::printf(
                "Dependency %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                "size of %zu\n",
                i, start, size, strings.size);
            return false;
        }
        context.add_dependency(strings.get(start, size));
    }
    cursor.skip(size_t(num_dependencies) * kDependencyRecord);

    if (!cursor.fits(num_imports, kImportRecord)) {
        std::printf("Failed to read imports (count: %zu)\n", size_t(num_imports));
        return false;
    }
    for (size_t i = 0; i < num_imports; ++i) {
        const uint8_t* rec = cursor.here() + i * kImportRecord;
        const uint32_t start = read_u32(rec), size = read_u32(rec + 4), dependency = read_u32(rec + 8);
        if (!strings.valid(start, size)) {
            std::printf(
                "Import %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                "size of %zu\n",
                i, start, size, strings.size);
            return false;
        }
        if (dependency >= context.dependencies.size()) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                        dependency, context.dependencies.size());
            return false;
        }
        context.add_import_symbol(strings.get(start, size), dependency);
    }
    cursor.skip(size_t(num_imports) * kImportRecord);

    if (!cursor.fits(num_dependency_events, kDependencyEventRecord)) {
        std::printf("Failed to read dependency events (count: %zu)\n", size_t(num_dependency_events));
        return false;
    }
    for (size_t i = 0; i < num_dependency_events; ++i) {
        const uint8_t* rec = cursor.here() + i * kDependencyEventRecord;
        const uint32_t start = read_u32(rec), size = read_u32(rec + 4), dependency = read_u32(rec + 8);
        if (!strings.valid(start, size)) {
            std::printf(
                "Dependency event %zu has a name start of %u and size of %u, which extend beyond the string "
                "data's total size of %zu\n",
                i, start, size, strings.size);
            return false;
        }
        // An unknown dependency or a repeated name adds nothing; not an error.
        size_t event_index = 0;
        context.add_dependency_event(strings.get(start, size), dependency, event_index);
    }
    cursor.skip(size_t(num_dependency_events) * kDependencyEventRecord);

    if (!cursor.fits(num_replacements, kReplacementRecord)) {
        std::printf("Failed to read replacements (count: %zu)\n", size_t(num_replacements));
        return false;
    }
    for (size_t i = 0; i < num_replacements; ++i) {
        const uint8_t* rec = cursor.here() + i * kReplacementRecord;
        const FunctionReplacement replacement{read_u32(rec), read_u32(rec + 4), read_u32(rec + 8),
                                              read_u32(rec + 12)};
        // The mod loader indexes the functions with it.
        if (replacement.func_index >= function_count) {
            std::printf("Replacement %zu has a function index of %u, but the symbol file only has %zu functions\n",
                        i, replacement.func_index, function_count);
            return false;
        }
        context.replacements.push_back(replacement);
    }
    cursor.skip(size_t(num_replacements) * kReplacementRecord);

    if (!cursor.fits(num_exports, kExportRecord)) {
        std::printf("Failed to read exports (count: %zu)\n", size_t(num_exports));
        return false;
    }
    for (size_t i = 0; i < num_exports; ++i) {
        const uint8_t* rec = cursor.here() + i * kExportRecord;
        const uint32_t func_index = read_u32(rec), start = read_u32(rec + 4), size = read_u32(rec + 8);
        if (func_index >= function_count) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        func_index, function_count);
            return false;
        }
        if (!strings.valid(start, size)) {
            std::printf(
                "Export %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                "size of %zu\n",
                i, start, size, strings.size);
            return false;
        }
        Function& func = context.functions[func_index];
        std::string name = strings.get(start, size);
        if (!func.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", func_index, func.name.c_str(), name.c_str());
            return false;
        }
        context.exported_functions.push_back(func_index);
        func.name = std::move(name);
    }
    cursor.skip(size_t(num_exports) * kExportRecord);

    if (!cursor.fits(num_callbacks, kCallbackRecord)) {
        std::printf("Failed to read callbacks (count: %zu)\n", size_t(num_callbacks));
        return false;
    }
    for (size_t i = 0; i < num_callbacks; ++i) {
        const uint8_t* rec = cursor.here() + i * kCallbackRecord;
        const uint32_t event_index = read_u32(rec), func_index = read_u32(rec + 4);
        if (event_index >= context.dependency_events.size()) {
            std::printf(
                "Callback %zu is connected to dependency event %u, but only %zu dependency events were specified\n",
                i, event_index, context.dependency_events.size());
            return false;
        }
        if (func_index >= function_count) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", i, func_index,
                        function_count);
            return false;
        }
        context.add_callback(event_index, func_index);
    }
    cursor.skip(size_t(num_callbacks) * kCallbackRecord);

    if (!cursor.fits(num_events, kEventRecord)) {
        std::printf("Failed to read events (count: %zu)\n", size_t(num_events));
        return false;
    }
    for (size_t i = 0; i < num_events; ++i) {
        const uint8_t* rec = cursor.here() + i * kEventRecord;
        const uint32_t start = read_u32(rec), size = read_u32(rec + 4);
        if (!strings.valid(start, size)) {
            std::printf(
                "Event %zu has a name start of %u and size of %u, which extend beyond the string data's total "
                "size of %zu\n",
                i, start, size, strings.size);
            return false;
        }
        context.add_event_symbol(strings.get(start, size));
    }
    cursor.skip(size_t(num_events) * kEventRecord);

    if (!cursor.fits(num_hooks, kHookRecord)) {
        std::printf("Failed to read hooks (count: %zu)\n", size_t(num_hooks));
        return false;
    }
    for (size_t i = 0; i < num_hooks; ++i) {
        const uint8_t* rec = cursor.here() + i * kHookRecord;
        const FunctionHook hook{read_u32(rec), read_u32(rec + 4), read_u32(rec + 8), read_u32(rec + 12)};
        if (hook.func_index >= function_count) {
            std::printf("Hook %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                        hook.func_index, function_count);
            return false;
        }
        context.hooks.push_back(hook);
    }
    cursor.skip(size_t(num_hooks) * kHookRecord);

    // Imports and events are declared after the sections: their relocations
    // are checked once the lists are known (translated code indexes them).
    for (size_t section_index = 0; section_index < context.sections.size(); ++section_index) {
        for (const Reloc& reloc : context.sections[section_index].relocs) {
            const bool is_import = reloc.target_section == IMPORT_SECTION;
            if (!is_import && reloc.target_section != EVENT_SECTION) continue;
            const size_t declared = is_import ? context.import_symbols.size() : context.event_symbols.size();
            if (reloc.symbol_index >= declared) {
                std::printf("The relocation at 0x%08X in section %zu names %s %u, but the symbol file only declares "
                            "%zu %s\n",
                            reloc.address, section_index, is_import ? "import" : "event", reloc.symbol_index,
                            declared, is_import ? "imports" : "events");
                return false;
            }
        }
    }

    return cursor.position() == data.size();
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

void set_u32(std::vector<uint8_t>& out, size_t offset, uint32_t v) {
    out[offset] = uint8_t(v);
    out[offset + 1] = uint8_t(v >> 8);
    out[offset + 2] = uint8_t(v >> 16);
    out[offset + 3] = uint8_t(v >> 24);
}

void vec_put(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_data, std::span<const uint8_t> code_binary,
                                  const std::unordered_map<uint32_t, uint16_t>& base_sections_by_rom,
                                  Context& context_out) {
    context_out = Context{};
    if (symbol_data.data() == nullptr || symbol_data.size() < 12 || !check_magic(symbol_data))
        return ModSymbolsError::NotASymbolFile;
    if (read_u32(symbol_data.data() + 8) != 1) return ModSymbolsError::UnknownSymbolFileVersion;

    std::vector<uint32_t> word_counts;
    if (!parse_v1(symbol_data, base_sections_by_rom, context_out, word_counts)) {
        context_out = Context{};
        return ModSymbolsError::CorruptSymbolFile;
    }

    for (size_t i = 0; i < context_out.functions.size(); ++i) {
        Function& func = context_out.functions[i];
        const uint64_t end = uint64_t(func.rom) + uint64_t(word_counts[i]) * 4;
        if (end > code_binary.size()) {
            context_out = Context{};
            return ModSymbolsError::FunctionOutOfBounds;
        }
        func.words.resize(word_counts[i]);
        if (word_counts[i] != 0)
            std::memcpy(func.words.data(), code_binary.data() + func.rom, size_t(word_counts[i]) * 4);
    }
    return ModSymbolsError::Good;
}

std::vector<uint8_t> symbols_to_bin_v1(const Context& context) {
    std::vector<uint8_t> out;
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    put_u32(out, 1);
    put_u32(out, uint32_t(context.sections.size()));
    put_u32(out, uint32_t(context.dependency_indices.size()));
    put_u32(out, uint32_t(context.import_symbols.size()));
    put_u32(out, uint32_t(context.dependency_events.size()));
    put_u32(out, uint32_t(context.replacements.size()));
    put_u32(out, uint32_t(context.exported_functions.size()));
    put_u32(out, uint32_t(context.callbacks.size()));
    put_u32(out, uint32_t(context.event_symbols.size()));
    put_u32(out, uint32_t(context.hooks.size()));
    const size_t string_size_offset = out.size();
    put_u32(out, 0);

    // Dependency names in index order.
    std::vector<const std::string*> dependency_names(context.dependency_indices.size(), nullptr);
    for (const auto& [name, index] : context.dependency_indices) {
        if (index >= dependency_names.size()) {
            std::printf("Internal error: dependency %s has index %zu, but only %zu exist. Please report this issue.\n",
                        name.c_str(), size_t(index), dependency_names.size());
            return {};
        }
        dependency_names[index] = &name;
    }
    for (uint64_t index : context.exported_functions) {
        if (index >= context.functions.size()) {
            std::printf("Internal error: export of function %zu, but only %zu exist. Please report this issue.\n",
                        size_t(index), context.functions.size());
            return {};
        }
    }

    const size_t strings_start = out.size();
    auto put_string = [&](const std::string& s) {
        const uint32_t start = uint32_t(out.size() - strings_start);
        vec_put(out, s);
        return start;
    };
    std::vector<uint32_t> dependency_starts, import_starts, dependency_event_starts, export_starts, event_starts;
    for (const std::string* name : dependency_names) dependency_starts.push_back(put_string(*name));
    for (const auto& import : context.import_symbols) import_starts.push_back(put_string(import.name));
    for (const auto& event : context.dependency_events) dependency_event_starts.push_back(put_string(event.event_name));
    for (uint64_t index : context.exported_functions) export_starts.push_back(put_string(context.functions[index].name));
    for (const auto& event : context.event_symbols) event_starts.push_back(put_string(event.name));
    while ((out.size() - strings_start) % 4 != 0) out.push_back(0);
    set_u32(out, string_size_offset, uint32_t(out.size() - strings_start));

    // Functions per section: the builder's lists, else grouped by section index.
    std::vector<std::vector<uint64_t>> grouped;
    const std::vector<std::vector<uint64_t>>* functions_of_section = &context.functions_of_section;
    if (context.functions_of_section.size() != context.sections.size()) {
        grouped.resize(context.sections.size());
        for (size_t i = 0; i < context.functions.size(); ++i) {
            const uint16_t section = context.functions[i].section_index;
            if (section >= grouped.size()) {
                std::printf("Internal error: function %zu is in section %u, but only %zu exist. Please report this "
                            "issue.\n",
                            i, unsigned(section), grouped.size());
                return {};
            }
            grouped[section].push_back(i);
        }
        functions_of_section = &grouped;
    }

    for (size_t section_index = 0; section_index < context.sections.size(); ++section_index) {
        const Section& section = context.sections[section_index];
        const auto& funcs = (*functions_of_section)[section_index];
        put_u32(out, uint32_t(section.fixed_address) | uint32_t(section.globally_loaded) << 1);
        put_u32(out, section.rom_addr);
        put_u32(out, section.vram);
        put_u32(out, section.size);
        put_u32(out, section.bss_size);
        put_u32(out, uint32_t(funcs.size()));
        put_u32(out, uint32_t(section.relocs.size()));
        for (uint64_t index : funcs) {
            if (index >= context.functions.size()) {
                std::printf("Internal error: section %zu lists function %zu, but only %zu exist. Please report this "
                            "issue.\n",
                            section_index, size_t(index), context.functions.size());
                return {};
            }
            const Function& func = context.functions[index];
            put_u32(out, func.vram - section.vram);
            put_u32(out, uint32_t(func.words.size() * 4));
        }
        for (size_t k = 0; k < section.relocs.size(); ++k) {
            const Reloc& reloc = section.relocs[k];
            put_u32(out, reloc.address - section.vram);
            put_u32(out, reloc.type);
            if (reloc.target_section == EVENT_SECTION) {
                put_u32(out, reloc.symbol_index);
                put_u32(out, kTargetEvent);
            } else if (reloc.target_section == IMPORT_SECTION) {
                put_u32(out, reloc.symbol_index);
                put_u32(out, kTargetImport);
            } else if (reloc.target_section == ABSOLUTE_SECTION) {
                std::printf("Internal error: reloc %zu in section %zu references an absolute symbol and should have "
                            "been relocated already. Please report this issue.\n",
                            k, section_index);
                return {};
            } else if (reloc.is_reference) {
                if (reloc.target_section >= context.ref_sections.size()) {
                    std::printf("Internal error: reloc %zu in section %zu references base section %u, but only %zu "
                                "exist. Please report this issue.\n",
                                k, section_index, unsigned(reloc.target_section), context.ref_sections.size());
                    return {};
                }
                put_u32(out, reloc.target_offset);
                put_u32(out, context.ref_sections[reloc.target_section].rom_addr);
            } else {
                if (reloc.target_section >= context.sections.size()) {
                    std::printf("Internal error: reloc %zu in section %zu references section %u, but only %zu exist. "
                                "Please report this issue.\n",
                                k, section_index, unsigned(reloc.target_section), context.sections.size());
                    return {};
                }
                put_u32(out, reloc.target_offset);
                put_u32(out, reloc.target_section | kTargetLocalBit);
            }
        }
    }

    for (size_t i = 0; i < dependency_names.size(); ++i) {
        put_u32(out, 0);
        put_u32(out, dependency_starts[i]);
        put_u32(out, uint32_t(dependency_names[i]->size()));
    }
    for (size_t i = 0; i < context.import_symbols.size(); ++i) {
        put_u32(out, import_starts[i]);
        put_u32(out, uint32_t(context.import_symbols[i].name.size()));
        put_u32(out, uint32_t(context.import_symbols[i].dependency_index));
    }
    for (size_t i = 0; i < context.dependency_events.size(); ++i) {
        put_u32(out, dependency_event_starts[i]);
        put_u32(out, uint32_t(context.dependency_events[i].event_name.size()));
        put_u32(out, uint32_t(context.dependency_events[i].dependency_index));
    }
    for (const FunctionReplacement& r : context.replacements) {
        put_u32(out, r.func_index);
        put_u32(out, r.base_section_vrom);
        put_u32(out, r.base_vram);
        put_u32(out, r.flags & 1);
    }
    for (size_t i = 0; i < context.exported_functions.size(); ++i) {
        const uint64_t index = context.exported_functions[i];
        put_u32(out, uint32_t(index));
        put_u32(out, export_starts[i]);
        put_u32(out, uint32_t(context.functions[index].name.size()));
    }
    for (const Callback& c : context.callbacks) {
        put_u32(out, uint32_t(c.dependency_event_index));
        put_u32(out, uint32_t(c.function_index));
    }
    for (size_t i = 0; i < context.event_symbols.size(); ++i) {
        put_u32(out, event_starts[i]);
        put_u32(out, uint32_t(context.event_symbols[i].name.size()));
    }
    for (const FunctionHook& h : context.hooks) {
        put_u32(out, h.func_index);
        put_u32(out, h.base_section_vrom);
        put_u32(out, h.base_vram);
        put_u32(out, h.flags & 1);
    }
    return out;
}

}  // namespace N64Zarnet
