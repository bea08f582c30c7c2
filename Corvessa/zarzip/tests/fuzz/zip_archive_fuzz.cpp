// libFuzzer target for the zip reader. Built with AddressSanitizer and UBSan;
// CTest runs it for a bounded time with a cap on single allocations, so an
// archive that makes the reader over-read, or allocate from a declared size
// above the cap it was given, fails the run.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarzip/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarzip::ZipResult result;
    auto archive = zarzip::ZipArchive::open_memory(std::span(data, size), result);
    if (!archive) return 0;
    std::vector<char> out;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        (void)archive->find(archive->entry(i).name);
        (void)archive->find_ignore_case(archive->entry(i).name);
        (void)archive->read(i, 1u << 20, out);
        // Straight into a fixed buffer, as texture packs read: nothing may be
        // written past its capacity.
        std::vector<std::uint8_t> buffer(4096);
        (void)archive->read_to(i, 1u << 20, buffer.data(), buffer.size());
    }
    return 0;
}
