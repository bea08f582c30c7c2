// libFuzzer target for the zip reader. Built with AddressSanitizer and UBSan;
// CTest runs it for a bounded time with a cap on single allocations, so an
// archive that makes the reader over-read, or allocate from a declared size
// above the cap it was given, fails the run. Names are checked too: every
// entry of an opened archive is found by its stored and its lookup name (and
// by that with "./" in front), and no lookup name is absolute or climbs out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarzip/zip_archive.hpp"

namespace {

bool climbs_or_absolute(std::string_view name) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarzip::ZipResult result;
    auto archive = zarzip::ZipArchive::open_memory(std::span(data, size), result);
    if (!archive) return 0;
    std::vector<char> out;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        const zarzip::ZipEntry& entry = archive->entry(i);
        if (entry.lookup_name != zarzip::lookup_name(entry.name) ||
            zarzip::lookup_name(entry.lookup_name) != entry.lookup_name || climbs_or_absolute(entry.lookup_name)) {
            __builtin_trap();
        }
        if (archive->find(entry.name) != i || archive->find(entry.lookup_name) != i ||
            archive->find("./" + entry.lookup_name) != i) {
            __builtin_trap();
        }
        if (!archive->find_ignore_case(entry.name)) __builtin_trap();
        (void)archive->read(i, 1u << 20, out);
        // Straight into a fixed buffer, as texture packs read: nothing may be
        // written past its capacity.
        std::vector<std::uint8_t> buffer(4096);
        (void)archive->read_to(i, 1u << 20, buffer.data(), buffer.size());
    }
    return 0;
}
