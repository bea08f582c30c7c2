/*
 * Checks the reader and the writer of the binary mod symbol format. Reader tests fill a SymFile,
 * flatten it with bytes() and hand the result to parse(), which returns the error code together
 * with whatever was printed, because the exact message is part of what many cases expect. The
 * header and body failure tests also require the context to come back in its default state. Writer
 * tests start from full_context() instead, and one of them writes, reads and writes again to
 * compare bytes. The record layout in bytes() must match what the reader expects, so a format
 * change has to be made in both places.
 */
#include "N64Zarnet/mod_symbols.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "pseudo_config.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using N64Zarnet::Context;
using N64Zarnet::ModSymbolsError;

// Builds a symbol file byte by byte, independent of the writer.
struct SymFile {
    // The offset counts from the start of the owning section: offset 0x8 in a section at
    // 0x80400000 with ROM 0x10 is read back as address 0x80400008 and ROM 0x18.
    struct Func {
        uint32_t offset, size;
    };
    // The code selects what target means. 0xFFFFFFFE makes it an import index and 0xFFFFFFFD an
    // event index. Other codes with the top bit set name a local section by their low bits, and
    // the rest are taken as the ROM address of a base section; for both of these, target is an
    // offset into that section.
    struct Reloc {
        uint32_t offset, type, target, code;
    };
    struct Section {
        // Flag 1 means fixed address and 2 globally loaded; the reader accepts neither or both,
        // but not one alone. With the default size of 0, a function of non-zero size does not fit
        // until the test sets a size.
        uint32_t flags = 0, rom = 0, vram = 0x80000000, size = 0, bss = 0;
        std::vector<Func> funcs;
        std::vector<Reloc> relocs;
    };
    // A byte range in the string data, with no terminator, so ranges may overlap, repeat or end
    // exactly where the strings end.
    struct Name {
        uint32_t start, size;
    };
    struct Dependency {
        Name name;
    };
    // Dependency events share this layout, which is why both lists use the type.
    struct Import {
        Name name;
        uint32_t dependency;
    };
    struct Export {
        uint32_t func;
        Name name;
    };

    uint32_t version = 1;
    std::string strings;
    std::vector<Section> sections;
    std::vector<Name> dependencies;
    std::vector<Import> imports;
    std::vector<Import> dependency_events;
    // The first of the four words is the index of the mod function, counted across the whole file;
    // hooks start the same way.
    std::vector<std::array<uint32_t, 4>> replacements;
    std::vector<Export> exports;
    std::vector<std::array<uint32_t, 2>> callbacks;
    std::vector<Name> events;
    std::vector<std::array<uint32_t, 4>> hooks;
    // Header overrides for files that claim more than they hold.
    std::optional<uint32_t> string_size_override;
    // Indexed in the order the counts are written: sections, dependencies, imports, dependency
    // events, replacements, exports, callbacks, events, hooks. An override changes only the number
    // in the header; the records written stay as they are.
    std::array<std::optional<uint32_t>, 9> count_override{};

    // Adds a name to the string data (padded later) and returns its range.
    Name name(const std::string& s) {
        // The start must be taken before the text is appended. Calling this twice with the same
        // text stores two copies at different ranges, which lets a test present duplicate names
        // that differ in position.
        Name n{uint32_t(strings.size()), uint32_t(s.size())};
        strings += s;
        return n;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        // Emits the least significant byte first, so the file is little-endian whatever the host
        // is.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        // Works on a copy, so bytes() can be called repeatedly on one SymFile and gives the same
        // result each time.
        std::string padded = strings;
        while (padded.size() % 4) padded.push_back('\0');
        // Going through std::string drops the literal's terminating zero; looping over the literal
        // itself would write nine bytes and shift every later field.
        for (char c : std::string("N64ZSYMS")) out.push_back(uint8_t(c));
        u32(version);
        const uint32_t counts[9] = {uint32_t(sections.size()),     uint32_t(dependencies.size()),
                                    uint32_t(imports.size()),      uint32_t(dependency_events.size()),
                                    uint32_t(replacements.size()), uint32_t(exports.size()),
                                    uint32_t(callbacks.size()),    uint32_t(events.size()),
                                    uint32_t(hooks.size())};
        for (int i = 0; i < 9; ++i) u32(count_override[i].value_or(counts[i]));
        // The size written is normally the padded one. Six characters give a size of 8 unless the
        // override says 6, while eight bytes of string data still follow.
        u32(string_size_override.value_or(uint32_t(padded.size())));
        out.insert(out.end(), padded.begin(), padded.end());
        // A section's functions and relocations follow its own 28-byte header directly, before the
        // next section's header. A function takes 8 bytes and a relocation 16, which the
        // truncation tests rely on when they cut bytes off the end.
        for (const Section& s : sections) {
            for (uint32_t v : {s.flags, s.rom, s.vram, s.size, s.bss, uint32_t(s.funcs.size()),
                               uint32_t(s.relocs.size())})
                u32(v);
            for (const Func& f : s.funcs) u32(f.offset), u32(f.size);
            for (const Reloc& r : s.relocs) u32(r.offset), u32(r.type), u32(r.target), u32(r.code);
        }
        // Each dependency record opens with an extra zero word, so it is 12 bytes long although
        // only the name range carries data here.
        for (const Name& d : dependencies) u32(0), u32(d.start), u32(d.size);
        for (const Import& i : imports) u32(i.name.start), u32(i.name.size), u32(i.dependency);
        for (const Import& e : dependency_events) u32(e.name.start), u32(e.name.size), u32(e.dependency);
        for (const auto& r : replacements)
            for (uint32_t v : r) u32(v);
        for (const Export& e : exports) u32(e.func), u32(e.name.start), u32(e.name.size);
        for (const auto& c : callbacks) u32(c[0]), u32(c[1]);
        for (const Name& e : events) u32(e.start), u32(e.size);
        for (const auto& h : hooks)
            for (uint32_t v : h) u32(v);
        return out;
    }
};

struct ParseResult {
    ModSymbolsError result;
    std::string out;
};

// Maps a base section's ROM address to its index. A relocation with code 0x00100000 therefore
// resolves to section 5, and one with 0x2000 has no match and is refused.
const std::unordered_map<uint32_t, uint16_t> kBaseSections = {{0x00001000, 0}, {0x00100000, 5}};

ParseResult parse(const std::vector<uint8_t>& file, const std::vector<uint8_t>& binary, Context& context) {
    // GoogleTest allows one stdout capture at a time, so this must not be called while a test has
    // a capture of its own open. The parse result is stored first, so that all its output is in
    // before the capture is read.
    testing::internal::CaptureStdout();
    const ModSymbolsError result = N64Zarnet::parse_mod_symbols(file, binary, kBaseSections, context);
    return {result, testing::internal::GetCapturedStdout()};
}

// For tests that need only the result and the message; the context is thrown away. The default
// binary is 64 zero bytes, and the bounds tests count on that size.
ParseResult parse(const SymFile& file, const std::vector<uint8_t>& binary = std::vector<uint8_t>(64)) {
    Context context;
    return parse(file.bytes(), binary, context);
}

void expect_default(const Context& context) {
    EXPECT_TRUE(context.sections.empty());
    EXPECT_TRUE(context.functions.empty());
    EXPECT_TRUE(context.functions_at_vram.empty());
    EXPECT_TRUE(context.dependencies.empty());
    EXPECT_TRUE(context.import_symbols.empty());
    // The flag is expected to be true both after a failed read and after reading an empty file.
    EXPECT_TRUE(context.skip_addend_check);
}

TEST(ModSymbols, EmptyFileReadsIntoAnEmptyContext) {
    SymFile file;
    Context context;
    // Gives the reader something to clear. Without it, the dependency check in expect_default
    // would pass even if old content were kept.
    context.add_dependency("left over");
    const ParseResult r = parse(file.bytes(), {}, context);
    EXPECT_EQ(r.result, ModSymbolsError::Good);
    EXPECT_EQ(r.out, "");
    // 8 bytes of magic, 4 of version, nine counts of 4 and the 4-byte string size: 8 + 4 + 36 + 4
    // = 52.
    EXPECT_EQ(file.bytes().size(), 52u);
    expect_default(context);
}

TEST(ModSymbols, HeaderResults) {
    std::vector<uint8_t> good = SymFile{}.bytes();
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> wrong_magic = good;
    wrong_magic[3] = 'X';
    SymFile v2;
    v2.version = 2;
    v2.count_override[0] = 1000;  // never looked at
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        ModSymbolsError result;
    };
    // Magic and version need 12 bytes, so 11 bytes do not count as a symbol file at all. At 51
    // bytes both are readable and only the rest of the header is short, which makes the file
    // corrupt instead. The trailing byte shows that the records must use up the file exactly.
    const Case cases[] = {
        {"no data", {}, ModSymbolsError::NotASymbolFile},
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), ModSymbolsError::NotASymbolFile},
        {"wrong magic", wrong_magic, ModSymbolsError::NotASymbolFile},
        {"version 2", v2.bytes(), ModSymbolsError::UnknownSymbolFileVersion},
        {"header cut at 51 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 51),
         ModSymbolsError::CorruptSymbolFile},
        {"one trailing byte", trailing, ModSymbolsError::CorruptSymbolFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context context;
        const ParseResult r = parse(c.file, {}, context);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out, "");
        expect_default(context);
    }
}

TEST(ModSymbols, ReadsSectionsFunctionsRelocationsAndWords) {
    SymFile file;
    SymFile::Section s0;
    s0.rom = 0x10;
    s0.vram = 0x80400000;
    s0.size = 0x20;
    s0.bss = 0x40;
    s0.funcs = {{0x0, 8}, {0x8, 4}, {0x8, 0}};  // two functions at one address
    // 0x104 is read as type 4, because 0x104 & 0xFF = 4. The four entries cover one case each of
    // the code word: local section, import, event and base section.
    s0.relocs = {{0x0, 0x104, 0x18, 0x80000001},  // local section 1; only the type's low byte counts
                 {0x4, 4, 3, 0xFFFFFFFE},         // import 3
                 {0x8, 4, 2, 0xFFFFFFFD},         // event 2
                 {0xC, 5, 0x24, 0x00100000}};     // base section at ROM 0x100000
    SymFile::Section s1;
    s1.flags = 3;
    s1.rom = 0x30;
    s1.vram = 0x80500000;
    s1.size = 0x8;
    s1.funcs = {{0x4, 4}};  // ends where its section ends
    file.sections = {s0, s1};
    file.dependencies = {file.name("dep")};
    for (int i = 0; i < 4; ++i) file.imports.push_back({file.name("import" + std::to_string(i)), 0});
    for (int i = 0; i < 3; ++i) file.events.push_back(file.name("event" + std::to_string(i)));

    std::vector<uint8_t> binary(0x40);
    // Each byte equals its own offset, so a loaded word reveals where in the binary it came from.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = uint8_t(i);
    Context context;
    const ParseResult r = parse(file.bytes(), binary, context);
    ASSERT_EQ(r.result, ModSymbolsError::Good) << r.out;

    ASSERT_EQ(context.sections.size(), 2u);
    const auto& sec = context.sections[0];
    EXPECT_EQ(sec.name, "mod_section_0");
    EXPECT_EQ(sec.rom_addr, 0x10u);
    EXPECT_EQ(sec.vram, 0x80400000u);
    EXPECT_EQ(sec.size, 0x20u);
    EXPECT_EQ(sec.bss_size, 0x40u);
    EXPECT_TRUE(sec.relocatable);
    EXPECT_FALSE(sec.fixed_address || sec.globally_loaded);
    EXPECT_EQ(context.sections[1].name, "mod_section_1");
    // Flags 3 sets both properties, while section 0 with flags 0 has neither and is relocatable.
    EXPECT_TRUE(context.sections[1].fixed_address && context.sections[1].globally_loaded);

    ASSERT_EQ(sec.relocs.size(), 4u);
    EXPECT_EQ(sec.relocs[0].address, 0x80400000u);
    EXPECT_EQ(sec.relocs[0].type, 4);
    EXPECT_EQ(sec.relocs[0].target_section, 1);
    EXPECT_EQ(sec.relocs[0].target_offset, 0x18u);
    EXPECT_FALSE(sec.relocs[0].is_reference);
    EXPECT_EQ(sec.relocs[1].target_section, N64Zarnet::IMPORT_SECTION);
    EXPECT_EQ(sec.relocs[1].symbol_index, 3u);
    // For an import the file's target word goes to symbol_index, and target_offset stays 0 rather
    // than repeating the 3.
    EXPECT_EQ(sec.relocs[1].target_offset, 0u);
    EXPECT_TRUE(sec.relocs[1].is_reference);
    EXPECT_EQ(sec.relocs[2].target_section, N64Zarnet::EVENT_SECTION);
    EXPECT_EQ(sec.relocs[2].symbol_index, 2u);
    EXPECT_EQ(sec.relocs[3].target_section, 5);
    EXPECT_EQ(sec.relocs[3].target_offset, 0x24u);
    EXPECT_TRUE(sec.relocs[3].is_reference);

    // Functions are numbered through the whole file, not per section: three from section 0, then
    // section 1's only function as index 3.
    ASSERT_EQ(context.functions.size(), 4u);
    EXPECT_EQ(context.functions[1].vram, 0x80400008u);
    EXPECT_EQ(context.functions[1].rom, 0x18u);
    EXPECT_EQ(context.functions[3].section_index, 1);
    EXPECT_EQ(context.functions[3].vram, 0x80500004u);
    // Words are the binary's bytes unchanged (big-endian as stored).
    const uint32_t expected = 0x13121110;  // host-order load of bytes 10 11 12 13
    // Function 0 starts at ROM 0x10 + 0 and has 8 bytes, hence two words, the first made of bytes
    // 10 to 13. The expected constant holds on a little-endian host.
    ASSERT_EQ(context.functions[0].words.size(), 2u);
    EXPECT_EQ(context.functions[0].words[0], expected);
    EXPECT_TRUE(context.functions[2].words.empty());
    // Functions 1 and 2 both start at offset 0x8, and the lookup must keep both in file order,
    // even though the second is empty.
    EXPECT_EQ(context.functions_at_vram.at(0x80400008), (std::vector<uint64_t>{1, 2}));
}

TEST(ModSymbols, CorruptBodiesPrintTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(SymFile&)> make;
        std::string message;
        size_t drop = 0;  // bytes cut from the end of the file
    };
    // Adds a section at ROM 0 and address 0x80000000 with room for 0x10 bytes; calling it twice
    // gives two sections. Functions in the cases below are measured against that size.
    auto one_section = [](SymFile& f, uint32_t flags) {
        SymFile::Section s;
        s.flags = flags;
        s.size = 0x10;
        f.sections.push_back(s);
    };
    // An empty message means the failure is silent but still has to be reported as corrupt. Each
    // file is meant to reach one particular check, so its other values must stay valid or an
    // earlier check would answer first.
    const Case cases[] = {
        {"string size 6",
         [](SymFile& f) {
             // Padding would make the size 8, so the override is what puts 6 in the header.
             f.strings = "abcdef";
             f.string_size_override = 6;
         },
         "String data size of 6 is not a multiple of 4\n"},
        {"string data beyond the file", [](SymFile& f) { f.string_size_override = 8; }, ""},
        {"fixed but not global", [&](SymFile& f) { one_section(f, 1); },
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"global but not fixed", [&](SymFile& f) { one_section(f, 2); },
         "A globally loaded section must have a fixed address\n"},
        {"section record missing", [](SymFile& f) { f.count_override[0] = 1; }, ""},
        {"function records cut off",
         [&](SymFile& f) {
             one_section(f, 0);
             // The 8 bytes dropped are exactly this one function record, while the section header
             // still announces it.
             f.sections[0].funcs = {{0, 4}};
         },
         "Failed to read funcs (count: 1)\n", 8},
        {"misaligned function",
         [&](SymFile& f) {
             one_section(f, 0);
             // ROM 2 puts both functions off alignment, and the message names the first.
             f.sections[0].rom = 2;
             f.sections[0].funcs = {{0, 4}, {4, 4}};
         },
         "Function 0 in section 0 file offset is not a multiple of 4\n"},
        {"function size not a multiple of 4",
         [&](SymFile& f) {
             one_section(f, 0);
             // 4 + 6 = 10 still fits in the 0x10 bytes of the section, so only the size rule is
             // broken.
             f.sections[0].funcs = {{0, 4}, {4, 6}};
         },
         "Function 1 in section 0 size is not a multiple of 4\n"},
        // A function lies inside its section, so its addresses are the
        // section's plus at most the section's size.
        {"function past its section's end",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].funcs = {{0, 4}, {8, 0xC}};  // 8 + 0xC = 0x14 > 0x10
         },
         "Function 1 in section 0 (offset 0x8, size 0xC) does not lie inside its section (file offset 0x0, "
         "address 0x80000000, size 0x10)\n"},
        {"function starting past its section's end",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].funcs = {{0xFFFFFFF0, 0}};  // vram 0x80000000 + offset wraps to 0x7FFFFFF0
         },
         "Function 0 in section 0 (offset 0xFFFFFFF0, size 0x0) does not lie inside its section (file offset 0x0, "
         "address 0x80000000, size 0x10)\n"},
        {"guest addresses wrapping 32 bits",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].vram = 0xFFFFFFF8;
             // The range fits the section, as 4 + 8 = 0xC is within 0x10, so only the address
             // check can refuse it: 0xFFFFFFF8 + 0xC is 0x100000004.
             f.sections[0].funcs = {{0x4, 0x8}};  // 0xFFFFFFF8 + 0xC passes 2^32
         },
         "Function 0 in section 0 (offset 0x4, size 0x8) does not lie inside its section (file offset 0x0, "
         "address 0xFFFFFFF8, size 0x10)\n"},
        {"file offsets wrapping 32 bits",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].rom = 0xFFFFFFFC;
             // A file offset wrapped to 0 would look like a valid place in the 64-byte binary, so
             // the overflow has to be caught and not just the bounds.
             f.sections[0].funcs = {{0x4, 0x4}};  // file offset 0xFFFFFFFC + 4 wraps to 0
         },
         "Function 0 in section 0 (offset 0x4, size 0x4) does not lie inside its section (file offset "
         "0xFFFFFFFC, address 0x80000000, size 0x10)\n"},
        {"local section out of range",
         [&](SymFile& f) {
             one_section(f, 0);
             one_section(f, 0);
             // The low bits give index 2, one past the valid indexes 0 and 1.
             f.sections[0].relocs = {{0, 4, 0, 0x80000002}};
         },
         "Reloc 0 in section 0 references local section 2, but only 2 exist\n"},
        {"unknown base section",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].relocs = {{0, 5, 0, 0x2000}};
         },
         "Reloc 0 in section 0 has a target section vrom (00002000) that doesn't match any original section\n"},
        {"import of a missing dependency",
         [](SymFile& f) {
             // The two names lie at different ranges but have equal text, so they become one
             // dependency. An import's index is checked against that shortened list, which leaves
             // only index 0 valid.
             f.dependencies = {f.name("dep"), f.name("dep")};  // entered once
             f.imports = {{f.name("func"), 1}};
         },
         "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
        {"dependency name beyond the strings",
         [](SymFile& f) {
             f.strings = "abcd";
             // 1 + 4 = 5 is one byte past the four available.
             f.dependencies = {{1, 4}};
         },
         "Dependency 0 has a name start of 1 and size of 4, which extend beyond the string data's total size of "
         "4\n"},
        {"name range wrapping 32 bits",
         [](SymFile& f) {
             f.strings = "abcd";
             // In 32 bits 0xFFFFFFFE + 4 is 2, which would seem to lie inside the four bytes, so
             // the range must be checked without wrapping.
             f.events = {{0xFFFFFFFE, 4}};
         },
         "Event 0 has a name start of 4294967294 and size of 4, which extend beyond the string data's total size "
         "of 4\n"},
        {"export of a missing function",
         [](SymFile& f) { f.exports = {{0, f.name("f")}}; },
         "Export 0 has a function index of 0, but the symbol file only has 0 functions\n"},
        {"function exported twice",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].funcs = {{0, 4}};
             f.exports = {{0, f.name("first")}, {0, f.name("second")}};
         },
         "Function 0 is exported twice (first and second)\n"},
        {"export name repeated for one function",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].funcs = {{0, 4}};
             // Both exports use the same range. Even identical names are refused, because a
             // function may be exported only once.
             const auto n = f.name("same");
             f.exports = {{0, n}, {0, n}};
         },
         "Function 0 is exported twice (same and same)\n"},
        {"callback of a missing event",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].funcs = {{0, 4}};
             f.callbacks = {{0, 0}};
         },
         "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"},
        {"callback of a missing function",
         [](SymFile& f) {
             f.dependencies = {f.name("dep")};
             // The event exists here, so the callback gets past the event check and fails on its
             // function index.
             f.dependency_events = {{f.name("ev"), 0}};
             f.callbacks = {{0, 0}};
         },
         "Callback 0 uses function 0, but only 0 functions were specified\n"},
        {"replacement of a missing function",
         [](SymFile& f) { f.replacements = {{{0, 0x1000, 0x80001000, 1}}}; },
         "Replacement 0 has a function index of 0, but the symbol file only has 0 functions\n"},
        {"hook of a missing function", [](SymFile& f) { f.hooks = {{{3, 0x1000, 0x80001000, 0}}}; },
         "Hook 0 has a function index of 3, but the symbol file only has 0 functions\n"},
        // Translated code would call an import slot nothing binds, or raise
        // an event past the runtime's table.
        {"relocation naming an import past the declared ones",
         [&](SymFile& f) {
             one_section(f, 0);
             f.dependencies = {f.name("dep")};
             f.imports = {{f.name("a"), 0}, {f.name("b"), 0}};
             // The first entry uses import 1, the last valid one, and must pass; the second uses 2
             // and is reported at 0x80000000 + 0x8.
             f.sections[0].relocs = {{0x4, 4, 1, 0xFFFFFFFE}, {0x8, 4, 2, 0xFFFFFFFE}};
         },
         "The relocation at 0x80000008 in section 0 names import 2, but the symbol file only declares 2 "
         "imports\n"},
        {"relocation naming an event past the declared ones",
         [&](SymFile& f) {
             one_section(f, 0);
             f.events = {f.name("ev")};
             // Event 0 exists and event 1 does not. The message gives the relocation's address
             // rather than its position in the list.
             f.sections[0].relocs = {{0xC, 4, 0, 0xFFFFFFFD}, {0x4, 4, 1, 0xFFFFFFFD}};
         },
         "The relocation at 0x80000004 in section 0 names event 1, but the symbol file only declares 1 events\n"},
        {"relocation naming an event when none are declared",
         [&](SymFile& f) {
             one_section(f, 0);
             f.sections[0].relocs = {{0x0, 4, 0, 0xFFFFFFFD}};
         },
         "The relocation at 0x80000000 in section 0 names event 0, but the symbol file only declares 0 events\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SymFile file;
        c.make(file);
        std::vector<uint8_t> bytes = file.bytes();
        // Cutting after serialization leaves the header's counts intact, so the file promises more
        // than it contains.
        bytes.resize(bytes.size() - c.drop);
        Context context;
        const ParseResult r = parse(bytes, std::vector<uint8_t>(64), context);
        EXPECT_EQ(r.result, ModSymbolsError::CorruptSymbolFile);
        EXPECT_EQ(r.out, c.message);
        expect_default(context);
    }
}

TEST(ModSymbols, CountsBeyondTheFileFailWithTheGroupMessage) {
    // Uses the same order as count_override. Entry 0 is null and the loop starts at 1 because
    // missing section records fail without a message.
    const char* groups[9] = {nullptr, "dependencies", "imports", "dependency events", "replacements",
                             "exports", "callbacks", "events", "hooks"};
    for (int group = 1; group < 9; ++group) {
        SCOPED_TRACE(groups[group]);
        SymFile file;
        // Every record in these groups is a whole number of 4-byte words, and 0x40000000 * 4 is
        // 2^32. A byte total computed in 32 bits would therefore be 0 and seem to fit.
        file.count_override[group] = 0x40000000;
        const ParseResult r = parse(file);
        EXPECT_EQ(r.result, ModSymbolsError::CorruptSymbolFile);
        EXPECT_EQ(r.out, std::string("Failed to read ") + groups[group] + " (count: 1073741824)\n");
    }
    // Relocation records that run past the end.
    SymFile file;
    SymFile::Section s;
    s.relocs = {{0, 4, 0, 0x80000000}};
    file.sections = {s};
    std::vector<uint8_t> bytes = file.bytes();
    // Removes the last word of the only relocation, leaving 12 of its 16 bytes.
    bytes.resize(bytes.size() - 4);
    Context context;
    const ParseResult r = parse(bytes, {}, context);
    EXPECT_EQ(r.result, ModSymbolsError::CorruptSymbolFile);
    EXPECT_EQ(r.out, "Failed to read relocs (count: 1)\n");
}

TEST(ModSymbols, HugeClaimsAreRefusedWithoutAllocating) {
    // Four billion sections in a 52-byte file, and one function claiming almost
    // 4 GiB of code against a 64-byte binary.
    SymFile sections;
    sections.count_override[0] = 0xFFFFFFFF;
    EXPECT_EQ(parse(sections).result, ModSymbolsError::CorruptSymbolFile);

    SymFile big_function;
    SymFile::Section s;
    // Address 0 keeps 0 + 0xFFFFFFFC below 2^32, so the function passes the section checks and is
    // stopped by the size of the binary, with a different error code.
    s.vram = 0;
    s.size = 0xFFFFFFFC;
    s.funcs = {{0, 0xFFFFFFFC}};
    big_function.sections = {s};
    EXPECT_EQ(parse(big_function).result, ModSymbolsError::FunctionOutOfBounds);

    SymFile at_end;
    // 60 + 4 = 64 ends exactly at the binary's end and is accepted. The section still claims
    // almost 4 GiB, so it is the function's range that counts against the binary, not the
    // section's.
    s.rom = 60;
    s.funcs = {{0, 4}};
    at_end.sections = {s};
    EXPECT_EQ(parse(at_end).result, ModSymbolsError::Good);
    // 60 + 8 = 68 is past the 64 bytes.
    at_end.sections[0].funcs = {{0, 8}};
    EXPECT_EQ(parse(at_end).result, ModSymbolsError::FunctionOutOfBounds);
}

// The translator walks a section's relocations with one forward cursor; a
// file listing them out of order must still relocate every instruction.
TEST(ModSymbols, RelocationsInAnyOrderAllReachTheTranslation) {
    SymFile file;
    SymFile::Section s;
    s.vram = 0x80400000;
    s.size = 0x10;
    s.funcs = {{0, 0x10}};
    s.relocs = {{0x4, 6, 0x120, 0x80000000},   // LO16 of the addiu
                {0x0, 5, 0x120, 0x80000000}};  // HI16 of the lui, listed second
    file.sections = {s};
    file.exports = {{0, file.name("f")}};
    // lui $a0, 0; addiu $a0, $a0, 0; jr $ra; nop (big-endian words)
    const std::vector<uint8_t> binary = {0x3C, 0x04, 0x00, 0x00, 0x24, 0x84, 0x00, 0x00,
                                         0x03, 0xE0, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
    Context context;
    const ParseResult r = parse(file.bytes(), binary, context);
    ASSERT_EQ(r.result, ModSymbolsError::Good) << r.out;
    ASSERT_EQ(context.sections[0].relocs.size(), 2u);
    // The file lists offset 0x4 before 0x0, so this order shows that the reader sorts by address.
    EXPECT_EQ(context.sections[0].relocs[0].address, 0x80400000u);
    EXPECT_EQ(context.sections[0].relocs[1].address, 0x80400004u);

    n64zarnet_test::PseudoConfig config(true);
    std::ostringstream text;
    ASSERT_TRUE(N64Zarnet::recompile_function(context, 0, text, {}, false));
    // Both immediates in the binary are 0, so the macros and the offset 0x120 can only come from
    // the relocations. A relocation the cursor had passed by would leave a plain constant in the
    // text.
    EXPECT_NE(text.str().find("ctx->r4 = S32(RELOC_HI16(0, 0X120) << 16);"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ctx->r4 = ADD32(ctx->r4, (int16_t)RELOC_LO16(0, 0X120));"), std::string::npos)
        << text.str();
}

// Section indexes are 16 bits and the top values are reserved for imports,
// events and absolute symbols.
TEST(ModSymbols, SectionCountsThatReachTheReservedIndexesAreRefused) {
    // 0xFFFC sections use indexes 0 to 0xFFFB, the highest range that stays clear of the reserved
    // values. 0x10000 would also become 0 if the count were cut to 16 bits.
    const struct {
        uint32_t sections;
        ModSymbolsError result;
        std::string message;
    } cases[] = {
        {0xFFFC, ModSymbolsError::Good, ""},
        {0xFFFD, ModSymbolsError::CorruptSymbolFile, "The symbol file has 65533 sections, more than the 65532 a mod may have\n"},
        {0x10000, ModSymbolsError::CorruptSymbolFile, "The symbol file has 65536 sections, more than the 65532 a mod may have\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sections);
        SymFile file;
        // Default sections have no size, functions or relocations, so an empty binary is enough
        // and the count alone decides the result.
        file.sections.resize(c.sections);
        Context context;
        const ParseResult r = parse(file.bytes(), {}, context);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out, c.message);
        if (c.result == ModSymbolsError::Good) EXPECT_EQ(context.sections.size(), c.sections);
    }
}

TEST(ModSymbols, NameEndingAtTheStringDataIsAccepted) {
    SymFile file;
    file.strings = "abcdefgh";
    // 4 + 4 = 8 equals the string size, which is still in range. First appearance decides the
    // order, so "efgh" comes before "abcd".
    file.dependencies = {{4, 4}, {0, 4}, {4, 4}};  // "efgh" repeated: entered once
    Context context;
    const ParseResult r = parse(file.bytes(), {}, context);
    ASSERT_EQ(r.result, ModSymbolsError::Good) << r.out;
    EXPECT_EQ(context.dependencies, (std::vector<std::string>{"efgh", "abcd"}));
    EXPECT_EQ(context.dependency_event_indices.size(), 2u);
}

TEST(ModSymbols, DependencyEventsOfUnknownDependenciesAreSkipped) {
    SymFile file;
    file.dependencies = {file.name("dep")};
    // The repeated "ev" of dependency 0 is entered once. Dependency 4 does not exist, yet its
    // event is dropped and the read succeeds, unlike an import with a bad dependency index, which
    // fails the file.
    file.dependency_events = {{file.name("ev"), 0}, {file.name("ev"), 0}, {file.name("lost"), 4}};
    Context context;
    const ParseResult r = parse(file.bytes(), {}, context);
    ASSERT_EQ(r.result, ModSymbolsError::Good) << r.out;
    ASSERT_EQ(context.dependency_events.size(), 1u);
    EXPECT_EQ(context.dependency_events[0].event_name, "ev");
}

// A Context with every kind of record, as a mod tool would produce it.
Context full_context() {
    Context c;
    c.sections.resize(2);
    c.sections[0].rom_addr = 0;
    c.sections[0].vram = 0x80400000;
    c.sections[0].size = 0x10;
    c.sections[0].bss_size = 0x20;
    c.sections[1].rom_addr = 0x10;
    c.sections[1].vram = 0x80800000;
    c.sections[1].size = 0x8;
    c.sections[1].fixed_address = c.sections[1].globally_loaded = true;
    // Derives the ROM address from the section, so the sections must be filled in before this is
    // called. Address 0x80400008 in section 0 gives 0 + 8, and 0x80800000 in section 1 gives 0x10.
    auto add_function = [&](uint16_t section, uint32_t vram, std::vector<uint32_t> words) {
        N64Zarnet::Function f;
        f.section_index = section;
        f.vram = vram;
        f.rom = c.sections[section].rom_addr + (vram - c.sections[section].vram);
        f.words = std::move(words);
        c.functions.push_back(std::move(f));
    };
    add_function(0, 0x80400000, {0x03E00008, 0x00000000});
    add_function(0, 0x80400008, {0x03E00008, 0x24020001});
    add_function(1, 0x80800000, {0x03E00008, 0x00000000});
    // Listed by ascending address on purpose: the reader sorts relocations, so another order would
    // come back changed and the byte comparison after a round trip would fail.
    c.sections[0].relocs = {
        {0x80400000, 0x8, 0, 1, N64Zarnet::R_MIPS_26, false},
        {0x80400004, 0, 1, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true},
        {0x80400008, 0, 0, N64Zarnet::EVENT_SECTION, N64Zarnet::R_MIPS_26, true},
        {0x8040000C, 0x30, 0, 1, N64Zarnet::R_MIPS_HI16, true},  // base section 1
    };
    c.ref_sections = {{0x1000, true}, {0x100000, false}};
    c.add_dependency("*");
    c.add_dependency("mod.b");
    c.add_import_symbol("recomp_printf", 0);
    c.add_import_symbol("other_func", 1);
    // Set by add_dependency_event and then used to tie the callback to that event.
    size_t ev = 0;
    c.add_dependency_event("on_init", 1, ev);
    c.add_callback(ev, 2);
    c.replacements.push_back({1, 0x1000, 0x80001234, 1});
    // Exports are held as function indexes, and their names come from the functions, so functions
    // 0 and 2 need names while function 1 can go without.
    c.exported_functions = {0, 2};
    c.functions[0].name = "mod_entry";
    c.functions[2].name = "mod_export";
    c.add_event_symbol("my_event");
    c.hooks.push_back({0, 0x1000, 0x80005678, 1});
    return c;
}

TEST(ModSymbols, WriteReadWriteGivesIdenticalBytes) {
    const Context original = full_context();
    const std::vector<uint8_t> first = N64Zarnet::symbols_to_bin_v1(original);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size() % 4, 0u);

    // Three functions of 8 bytes at ROM 0, 8 and 0x10 fill exactly 0x18 bytes. Words are copied
    // without swapping bytes, as the reader loads them.
    std::vector<uint8_t> binary(0x18);
    for (const auto& f : original.functions)
        std::memcpy(binary.data() + f.rom, f.words.data(), f.words.size() * 4);
    Context read;
    const ParseResult r = parse(first, binary, read);
    ASSERT_EQ(r.result, ModSymbolsError::Good) << r.out;
    EXPECT_EQ(read.functions[1].words, original.functions[1].words);
    EXPECT_EQ(read.functions[2].name, "mod_export");
    EXPECT_EQ(read.dependencies, original.dependencies);
    EXPECT_EQ(read.callbacks[0].function_index, 2u);
    EXPECT_EQ(read.sections[0].relocs[3].target_section, 5);  // ROM 0x100000 → base section 5

    // The reader maps base sections by ROM address; the writer needs them by index.
    read.ref_sections.resize(6);
    // The original used base section 1 at ROM 0x100000, the reader turned that address into index
    // 5, and the writer has to find the same address there to produce the same bytes.
    read.ref_sections[5].rom_addr = 0x100000;
    const std::vector<uint8_t> second = N64Zarnet::symbols_to_bin_v1(read);
    EXPECT_EQ(second, first);
}

TEST(ModSymbols, WriterRefusesRelocationsItCannotExpress) {
    struct Case {
        uint16_t target;
        bool reference;
        std::string message;
    };
    // full_context() has two local and two base sections, so indexes 7 and 9 are out of range. The
    // reference flag decides which of the two lists the index is checked against.
    const Case cases[] = {
        {N64Zarnet::ABSOLUTE_SECTION, true,
         "Internal error: reloc 0 in section 0 references an absolute symbol and should have been relocated "
         "already. Please report this issue.\n"},
        {7, false,
         "Internal error: reloc 0 in section 0 references section 7, but only 2 exist. Please report this "
         "issue.\n"},
        {9, true,
         "Internal error: reloc 0 in section 0 references base section 9, but only 2 exist. Please report this "
         "issue.\n"},
    };
    for (const Case& c : cases) {
        Context context = full_context();
        context.sections[0].relocs[0].target_section = c.target;
        context.sections[0].relocs[0].is_reference = c.reference;
        testing::internal::CaptureStdout();
        // An empty result is how the writer signals failure; the reason is only printed.
        EXPECT_TRUE(N64Zarnet::symbols_to_bin_v1(context).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

}  // namespace
