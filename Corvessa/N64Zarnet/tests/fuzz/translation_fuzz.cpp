// libFuzzer target for the translation of mod code, through the path the mod
// loader takes: a symbol file built from the input (one section, up to four
// functions, relocations of every kind the loader meets, optional entry and
// return hooks) is read back, then every function is analysed and translated
// into one native unit, finish() generates it, its reference and import
// slots are bound, and the C text of every function is written. The
// generated code never runs. Any input must be translated or refused: no
// crash, no runaway time or memory (CTest runs it with caps on both).
//
// Input: byte 0 flags (bit 0: fixed, globally loaded section; bit 1: an
// entry hook on function 0; bit 2: a return hook on the last function;
// bit 3: the section at 0x80100000, where the benchmark kernels are linked,
// instead of 0x80400000),
// byte 1 the function count (1-4, low two bits), byte 2 the relocation count
// (low five bits), then four bytes per relocation (word index, 16 bits
// little-endian; kind; symbol or offset) and one byte per function (its
// length in words, minus one). The rest is the code binary, big-endian
// words; the words after the last function are data (jump tables).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/mod_symbols.hpp"
#include "N64Zarnet/recompiler.hpp"

namespace {

using namespace N64Zarnet;

constexpr uint32_t kBaseSectionRom = 0x1000;

// Entry points of the runtime: the generated code is never run.
[[noreturn]] void never() { std::abort(); }
void switch_error_entry(const char*, uint32_t, uint32_t) { never(); }
void do_break_entry(uint32_t) { never(); }
TranslatedFunc* lookup_entry(int32_t) { never(); }
void status_write_entry(zarnet_context*, gpr) { never(); }
gpr status_read_entry(zarnet_context*) { never(); }
void pause_entry(uint8_t*) { never(); }
void event_entry(uint8_t*, zarnet_context*, uint32_t) { never(); }
void hook_entry(uint8_t*, zarnet_context*, size_t) { never(); }
void bound_function(uint8_t*, zarnet_context*) { never(); }

int32_t reference_sections[4] = {};
int32_t local_sections[1] = {};

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The symbol file and code binary the input describes; false when it
// describes none.
bool build_mod(const uint8_t* data, size_t size, std::vector<uint8_t>& syms, std::vector<uint8_t>& binary) {
    Reader in{data, size};
    const uint8_t flags = in.byte();
    const uint32_t vram = (flags & 8) ? 0x80100000 : 0x80400000;
    const size_t functions = (in.byte() & 3) + 1;
    const size_t relocations = in.byte() & 31;
    struct RelocSpec {
        uint32_t word;
        uint8_t kind, value;
    };
    std::vector<RelocSpec> specs(relocations);
    for (RelocSpec& r : specs) {
        r.word = in.byte();
        r.word |= uint32_t(in.byte()) << 8;
        r.kind = in.byte();
        r.value = in.byte();
    }
    std::vector<size_t> lengths(functions);
    for (size_t& length : lengths) length = size_t(in.byte()) + 1;
    binary.assign(data + in.at, data + in.at + ((size - std::min(in.at, size)) & ~size_t(3)));
    const uint32_t words = uint32_t(binary.size() / 4);
    if (words == 0) return false;

    Context c;
    Section section;
    section.rom_addr = 0;
    section.vram = vram;
    section.size = uint32_t(binary.size());
    section.fixed_address = section.globally_loaded = (flags & 1) != 0;
    section.relocatable = !section.fixed_address;
    c.sections.push_back(section);
    uint32_t next = 0;
    for (size_t i = 0; i < functions && next < words; ++i) {
        Function f;
        f.vram = vram + next * 4;
        f.rom = next * 4;
        const uint32_t length = std::min<uint32_t>(uint32_t(lengths[i]), words - next);
        f.words.resize(length);
        next += length;
        c.functions.push_back(std::move(f));
    }
    c.functions_of_section.assign(1, {});
    for (size_t i = 0; i < c.functions.size(); ++i) c.functions_of_section[0].push_back(i);
    c.add_dependency("*");
    c.add_import_symbol("first_import", 0);
    c.add_import_symbol("second_import", 0);
    c.add_event_symbol("first_event");
    c.add_event_symbol("second_event");
    c.exported_functions = {0};
    c.functions[0].name = "entry";
    // Relocations as the loader meets them; symbol 2 is past both lists.
    for (const RelocSpec& r : specs) {
        Reloc reloc;
        reloc.address = vram + (r.word % words) * 4;
        switch (r.kind % 8) {
            case 0: reloc = {reloc.address, uint32_t(r.value) * 4, 0, 0, R_MIPS_32, false}; break;
            case 1: reloc = {reloc.address, uint32_t(r.value) * 4, 0, 0, R_MIPS_26, false}; break;
            case 2: reloc = {reloc.address, 0, uint32_t(r.value % 3), IMPORT_SECTION, R_MIPS_26, true}; break;
            case 3: reloc = {reloc.address, 0, uint32_t(r.value % 3), EVENT_SECTION, R_MIPS_26, true}; break;
            case 4: reloc = {reloc.address, uint32_t(r.value) * 4, 0, 0, R_MIPS_HI16, false}; break;
            case 5: reloc = {reloc.address, uint32_t(r.value) * 4, 0, 0, R_MIPS_LO16, false}; break;
            case 6: reloc = {reloc.address, uint32_t(r.value) * 16, 0, 0, uint8_t(R_MIPS_HI16 + r.value % 2), true};
                    break;
            default: reloc = {reloc.address, uint32_t(r.value) * 16, 0, 0, R_MIPS_26, true}; break;
        }
        c.sections[0].relocs.push_back(reloc);
    }
    c.ref_sections = {{kBaseSectionRom, true}};
    syms = symbols_to_bin_v1(c);
    return !syms.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Tail-call notes and the reader's diagnostics go to standard output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    live_recompiler_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> syms, binary;
    if (!build_mod(data, size, syms, binary)) return 0;

    // What the loader does with the mod's two files.
    static const std::unordered_map<uint32_t, uint16_t> base_sections = {{kBaseSectionRom, 0}};
    Context context;
    if (parse_mod_symbols(syms, binary, base_sections, context) != ModSymbolsError::Good) return 0;
    if (context.functions.empty()) std::abort();  // the input made at least one
    context.skip_addend_check = true;
    context.lookup_all_calls = true;
    context.code_image = binary;

    LiveGeneratorInputs inputs;
    inputs.cop0_status_write = &status_write_entry;
    inputs.cop0_status_read = &status_read_entry;
    inputs.switch_error = &switch_error_entry;
    inputs.do_break = &do_break_entry;
    inputs.get_function = &lookup_entry;
    inputs.pause_self = &pause_entry;
    inputs.trigger_event = &event_entry;
    inputs.reference_section_addresses = reference_sections;
    inputs.local_section_addresses = local_sections;
    inputs.run_hook = &hook_entry;
    if (data[0] & 2) inputs.entry_func_hooks[0] = 0;
    if (data[0] & 4) inputs.return_func_hooks[context.functions.size() - 1] = 1;

    LiveGeneratorOutput out = recompile_unit_live(context, inputs);
    if (out.good) {
        for (size_t i = 0; i < out.num_reference_symbol_jumps(); ++i) out.set_reference_symbol_jump(i, &bound_function);
        for (size_t i = 0; i < context.import_symbols.size(); ++i) out.populate_import_symbol_jumps(i, &bound_function);
        if (out.functions.size() != context.functions.size()) std::abort();
        for (TranslatedFunc* f : out.functions) {
            if (f == nullptr) std::abort();
        }
    } else {
        (void)describe_refusal(context, out.refusal);
    }

    // The C text refuses what it cannot write; its generator throws for a
    // relocation or store kind it does not know.
    for (size_t i = 0; i < context.functions.size(); ++i) {
        std::ostringstream text;
        Refusal refusal;
        try {
            (void)recompile_function(context, i, text, {}, true, &refusal);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
