// Reading zip archives: mod packages and texture packs.
//
// An archive is a central directory read once at open, over a read-only
// memory map of the file or over a caller's buffer; entries are read whole
// into memory, nothing is ever extracted to disk. Every byte of an archive is
// outside input (mods and packs are downloaded), so:
// - every offset and size is checked against the archive's length before it
//   is followed, in 64 bits;
// - reading an entry takes a size cap from the caller; a declared size above
//   it, or above what the compressed bytes can decompress to (stored: their
//   size; deflate: 1,032 times it; zstd: what the frames' blocks can hold),
//   is refused before anything is allocated, and a stream that would
//   inflate past its declared size is stopped there (zip bombs);
// - a read into a vector grows the vector with the data actually
//   decompressed, so a declared size the data does not have costs nothing;
// - the data must come out at exactly the declared size with the declared
//   CRC-32;
// - an archive with two entries of one name, or an entry name that is
//   absolute or has a ".." component, is refused at open, so that no later
//   extractor can be tricked and no lookup is ambiguous;
// - names are looked up without their "." components: archivers run on "."
//   store "./mod.json" and "./tex/./a.png" for "mod.json" and "tex/a.png"
//   (lookup_name), so such a name and the plain one are one name;
// - an archive whose entries overlap (two directory records sharing a local
//   header or compressed data) is refused at open: a small archive could
//   otherwise have one stream extracted many times over (zip bombs).
// Entries may be stored, deflated (method 8) or zstd-compressed (method 93);
// zip64 sizes and offsets are understood; spanned and encrypted archives are
// not.
//
// Threads: an open archive is read-only; any thread may read entries of it
// at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarzip {

enum class ZipError : int {
    None = 0,
    CannotOpen = 1,    // the file is missing, not a regular file, unreadable or cannot be mapped
    NotAZip = 2,       // no end-of-central-directory record
    BadDirectory = 3,  // a directory or header record is damaged or points outside the archive
    DuplicateName = 4, // two entries share one name
    UnsafeName = 5,    // an entry name (or its lookup name) is absolute, has a ".." component or holds a NUL byte
    NotFound = 6,      // no entry of that name
    TooLarge = 7,      // the declared size is above the caller's cap
    Unsupported = 8,   // encryption, spanning or a compression method this reader lacks
    BadData = 9,       // the data does not decompress to its declared size or fails its CRC-32
    Overlapping = 10,  // two entries share bytes of the archive (header or data)
};

// A short English text for each value ("unknown zip error" for others).
const char* zip_error_text(ZipError error);

// An outcome: the error and, when there is one, a detail naming what was
// wrong (entry name, sizes), ready to be shown after the error text.
struct ZipResult {
    ZipError error = ZipError::None;
    std::string detail;
    explicit operator bool() const { return error == ZipError::None; }
};

// The reason a caller shows for a failed result: the error's text, then
// ": " and the detail when there is one ("damaged entry data: "a.nzm":
// CRC-32 mismatch").
std::string reason_of(const ZipResult& result);

// The name an entry is looked up by: `name` without its "." components, so
// "./a", "a/./b" and "./" give "a", "a/b" and "" (a folder keeps its final
// "/"). Only "/" separates; nothing else changes (".." stays, so does "a//b").
std::string lookup_name(std::string_view name);

struct ZipEntry {
    std::string name;                   // as stored: "/"-separated, case kept
    std::string lookup_name;            // lookup_name(name): what find and the callers' lookups compare
    std::uint16_t method = 0;           // 0 stored, 8 deflate, 93 zstd
    std::uint16_t flags = 0;            // general-purpose bit flags
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;

    bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

class ZipArchive {
public:
    // Maps the file read-only and reads its central directory; the file
    // descriptor is closed again at once, the map lives as long as the
    // archive. Null with the reason in `result` on failure (nothing stays
    // open or mapped then).
    static std::unique_ptr<ZipArchive> open_file(const std::filesystem::path& path, ZipResult& result);
    // Reads the central directory of an archive held in memory. The bytes are
    // not copied and must outlive the archive.
    static std::unique_ptr<ZipArchive> open_memory(std::span<const std::uint8_t> bytes, ZipResult& result);

    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entries in central-directory order.
    std::size_t size() const { return entries_.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries_[index]; }

    // The entry whose lookup name equals that of `name` exactly (letter case
    // and folders count).
    std::optional<std::size_t> find(std::string_view name) const;
    // The first entry, in directory order, whose lookup name equals that of
    // `name` when ASCII letter case is ignored.
    std::optional<std::size_t> find_ignore_case(std::string_view name) const;

    // The whole content of entry `index` (which must be below size()). A
    // declared size above `max_size` bytes gives TooLarge, one the compressed
    // bytes cannot hold BadData, both before anything is allocated; `out`
    // then grows with the data (its capacity is reused). On failure `out` is
    // left empty.
    ZipResult read(std::size_t index, std::uint64_t max_size, std::vector<char>& out) const;
    ZipResult read(std::size_t index, std::uint64_t max_size, std::vector<std::uint8_t>& out) const;
    // The same by exact name; NotFound when there is no such entry.
    ZipResult read(std::string_view name, std::uint64_t max_size, std::vector<char>& out) const;
    ZipResult read(std::string_view name, std::uint64_t max_size, std::vector<std::uint8_t>& out) const;
    // The checks a read of entry `index` makes before it allocates or writes
    // anything: the cap, the method, the local header, and whether the
    // compressed bytes can hold the declared size.
    ZipResult check(std::size_t index, std::uint64_t max_size) const;
    // Whether this reader can decode entry `index` at all: Unsupported when
    // it is encrypted (the flag, or the AES method 99) or uses a compression
    // method other than the three above. Nothing of the entry's data is
    // looked at. The detail is the user's reason, naming the entry, the
    // method (by name where it has a common one) and what to do, e.g.
    // "thumb.png" is packed with Deflate64 (compression method 9), which this
    // program cannot read; re-pack it with ordinary deflate. Reads refuse
    // such an entry with the same result.
    ZipResult check_supported(std::size_t index) const;
    // Decompresses entry `index` straight into the caller's buffer of
    // `capacity` bytes, without an intermediate copy. A declared size above
    // `max_size` gives TooLarge, one above `capacity` gives TooLarge as well
    // and one the compressed bytes cannot hold BadData, all before anything
    // is written; bytes past the entry's size are
    // left untouched. On failure the first bytes of `dst` are unspecified.
    ZipResult read_to(std::size_t index, std::uint64_t max_size, std::uint8_t* dst, std::uint64_t capacity) const;

private:
    ZipArchive() = default;
    static std::unique_ptr<ZipArchive> open_bytes(std::unique_ptr<ZipArchive> archive, ZipResult& result);
    ZipResult parse_directory();
    ZipResult check_overlaps() const;
    // The entry's compressed bytes, after its local header.
    ZipResult locate(const ZipEntry& entry, std::span<const std::uint8_t>& data) const;
    ZipResult check_readable(const ZipEntry& entry, std::uint64_t max_size) const;
    template <class Byte>
    ZipResult read_into(std::size_t index, std::uint64_t max_size, std::vector<Byte>& out) const;

    std::span<const std::uint8_t> bytes_;
    void* map_ = nullptr; // the file's mapping, when opened from a file
    std::size_t map_size_ = 0;
    std::uint64_t directory_offset_ = 0; // entry data must lie before it
    std::vector<ZipEntry> entries_;
    std::unordered_map<std::string_view, std::size_t> by_name_; // views into entries_, which never move
    std::unordered_map<std::string, std::size_t> by_folded_name_;
};

} // namespace zarzip
