#pragma once
// The mod symbol file ("mod_syms.bin", magic "N64ZSYMS", version 1): reader and
// writer. The file describes a mod's code binary ("mod_binary.bin"): sections,
// functions, relocations and the mod's interface. All integers little-endian.
//
// The reader treats both files as untrusted: every count, offset, name range and
// index is checked against the data before it is used or allocated for, so a
// file that claims more than it holds is refused, never over-read or
// over-allocated. It never throws; diagnostics go to standard output.
// Relocations come out sorted by address within each section (translation
// walks them in that order), and a file with more sections than 16-bit
// indexes below the reserved values can name (65532) is refused.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "N64Zarnet/context.hpp"

namespace N64Zarnet {

enum class ModSymbolsError : int {
    Good = 0,
    NotASymbolFile = 1,            // shorter than 12 bytes, no data or a wrong magic
    UnknownSymbolFileVersion = 2,  // version other than 1
    CorruptSymbolFile = 3,         // the body failed a check (a message was printed)
    FunctionOutOfBounds = 4,       // a function's code lies outside the code binary
};

// Fills `context_out` from the two files; on any failure it is left as a
// default Context. `base_sections_by_rom` maps the ROM address of each base
// program code section to its section index.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_data, std::span<const uint8_t> code_binary,
                                  const std::unordered_map<uint32_t, uint16_t>& base_sections_by_rom,
                                  Context& context_out);

// Writes `context` as a version-1 symbol file. Functions per section come from
// `functions_of_section`, or, when that does not list every section, from the
// functions' `section_index` in index order. Returns an empty vector (after a
// message on standard output) when the Context cannot be expressed.
std::vector<uint8_t> symbols_to_bin_v1(const Context& context);

}  // namespace N64Zarnet
