#include "zarzip/zip_archive.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY // frame headers, for the bound of what frames hold
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include "bounded_inflate.hpp"

namespace zarzip {

namespace {

constexpr std::uint32_t kEndOfDirectorySig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kDirectoryEntrySig = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodZstd = 93;
constexpr std::uint16_t kMethodAes = 99; // encrypted: the real method sits in an extra field
constexpr std::uint16_t kFlagEncrypted = 0x0001;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

// offset + length <= limit, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

ZipResult fail(ZipError error, std::string detail) { return {error, std::move(detail)}; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

// Whether a component of `name`, split at any of `separators`, equals `part`.
bool has_component(std::string_view name, std::string_view separators, std::string_view part) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(separators, start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == part) return true;
        start = end + 1;
    }
    return false;
}

// Absolute names, ".." components and NUL bytes; both separators count,
// since archives written on other systems may use "\".
bool unsafe_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return true;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    return has_component(name, "/\\", "..");
}

std::string in_quotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Whether `name` has a "." component (see lookup_name).
bool has_dot_component(std::string_view name) { return has_component(name, "/", "."); }

} // namespace

std::string lookup_name(std::string_view name) {
    if (!has_dot_component(name)) return std::string(name);
    std::string out;
    out.reserve(name.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part != ".") {
            out += part;
            if (end != std::string_view::npos) out += '/';
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

const char* zip_error_text(ZipError error) {
    switch (error) {
    case ZipError::None: return "no error";
    case ZipError::CannotOpen: return "the file cannot be opened";
    case ZipError::NotAZip: return "not a zip archive";
    case ZipError::BadDirectory: return "damaged zip directory";
    case ZipError::DuplicateName: return "two entries share one name";
    case ZipError::UnsafeName: return "unsafe entry name";
    case ZipError::NotFound: return "no such entry";
    case ZipError::TooLarge: return "entry too large";
    case ZipError::Unsupported: return "unsupported zip feature";
    case ZipError::BadData: return "damaged entry data";
    case ZipError::Overlapping: return "entries overlap";
    }
    return "unknown zip error";
}

std::string reason_of(const ZipResult& result) {
    std::string text = zip_error_text(result.error);
    if (!result.detail.empty()) text += ": " + result.detail;
    return text;
}

std::unique_ptr<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path, ZipResult& result) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result = fail(ZipError::CannotOpen, path.string() + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result = fail(ZipError::CannotOpen, path.string() + ": not a regular file");
        return nullptr;
    }
    std::unique_ptr<ZipArchive> archive(new ZipArchive());
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > 0) {
        if (size > std::numeric_limits<std::size_t>::max()) {
            ::close(fd);
            result = fail(ZipError::CannotOpen, path.string() + ": too large to map");
            return nullptr;
        }
        void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            result = fail(ZipError::CannotOpen, path.string() + ": " + std::strerror(err));
            return nullptr;
        }
        archive->map_ = map;
        archive->map_size_ = static_cast<std::size_t>(size);
        archive->bytes_ = {static_cast<const std::uint8_t*>(map), archive->map_size_};
    }
    ::close(fd);
    return open_bytes(std::move(archive), result);
}

std::unique_ptr<ZipArchive> ZipArchive::open_memory(std::span<const std::uint8_t> bytes, ZipResult& result) {
    std::unique_ptr<ZipArchive> archive(new ZipArchive());
    archive->bytes_ = bytes;
    return open_bytes(std::move(archive), result);
}

std::unique_ptr<ZipArchive> ZipArchive::open_bytes(std::unique_ptr<ZipArchive> archive, ZipResult& result) {
    result = archive->parse_directory();
    if (!result) {
        return nullptr; // the destructor unmaps
    }
    return archive;
}

ZipArchive::~ZipArchive() {
    if (map_ != nullptr) {
        ::munmap(map_, map_size_);
    }
}

ZipResult ZipArchive::parse_directory() {
    const std::uint8_t* base = bytes_.data();
    const std::uint64_t size = bytes_.size();
    if (size < kEndOfDirectorySize) {
        return fail(ZipError::NotAZip, "shorter than an end-of-directory record");
    }

    // The end record is the last one whose comment fits before the end; its
    // comment may be up to 65535 bytes long.
    std::uint64_t end_pos = 0;
    bool found = false;
    const std::uint64_t lowest = size - kEndOfDirectorySize > 0xFFFF ? size - kEndOfDirectorySize - 0xFFFF : 0;
    for (std::uint64_t pos = size - kEndOfDirectorySize + 1; pos-- > lowest;) {
        if (u32(base + pos) == kEndOfDirectorySig && pos + kEndOfDirectorySize + u16(base + pos + 20) <= size) {
            end_pos = pos;
            found = true;
            break;
        }
    }
    if (!found) {
        return fail(ZipError::NotAZip, "no end-of-directory record");
    }
    const std::uint8_t* end = base + end_pos;
    std::uint64_t disk = u16(end + 4);
    std::uint64_t directory_disk = u16(end + 6);
    std::uint64_t disk_entries = u16(end + 8);
    std::uint64_t total_entries = u16(end + 10);
    std::uint64_t directory_size = u32(end + 12);
    std::uint64_t directory_offset = u32(end + 16);
    std::uint64_t directory_limit = end_pos; // the directory ends before the end records

    if (end_pos >= kZip64LocatorSize && u32(base + end_pos - kZip64LocatorSize) == kZip64LocatorSig) {
        const std::uint8_t* locator = base + end_pos - kZip64LocatorSize;
        const std::uint64_t zip64_pos = u64(locator + 8);
        if (!fits(zip64_pos, kZip64EndSize, end_pos - kZip64LocatorSize) || u32(base + zip64_pos) != kZip64EndSig) {
            return fail(ZipError::BadDirectory, "zip64 end record outside the archive");
        }
        const std::uint8_t* end64 = base + zip64_pos;
        disk = u32(end64 + 16);
        directory_disk = u32(end64 + 20);
        disk_entries = u64(end64 + 24);
        total_entries = u64(end64 + 32);
        directory_size = u64(end64 + 40);
        directory_offset = u64(end64 + 48);
        directory_limit = zip64_pos;
    }
    if (disk != 0 || directory_disk != 0 || disk_entries != total_entries) {
        return fail(ZipError::Unsupported, "spanned archive");
    }
    if (!fits(directory_offset, directory_size, directory_limit)) {
        return fail(ZipError::BadDirectory, "central directory at " + std::to_string(directory_offset) + " (" +
                                                std::to_string(directory_size) + " bytes) lies outside the archive");
    }
    directory_offset_ = directory_offset;

    // No more entries than the directory has room for, whatever the count says.
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total_entries, directory_size / kDirectoryEntrySize)));
    const std::uint64_t directory_end = directory_offset + directory_size;
    std::uint64_t pos = directory_offset;
    while (pos < directory_end) {
        if (!fits(pos, kDirectoryEntrySize, directory_end) || u32(base + pos) != kDirectoryEntrySig) {
            return fail(ZipError::BadDirectory, "directory record " + std::to_string(entries_.size()) + " is damaged");
        }
        const std::uint8_t* rec = base + pos;
        const std::uint64_t name_length = u16(rec + 28);
        const std::uint64_t extra_length = u16(rec + 30);
        const std::uint64_t comment_length = u16(rec + 32);
        const std::uint64_t record_length = kDirectoryEntrySize + name_length + extra_length + comment_length;
        if (!fits(pos, record_length, directory_end)) {
            return fail(ZipError::BadDirectory, "directory record " + std::to_string(entries_.size()) +
                                                    " runs past the directory");
        }
        ZipEntry entry;
        entry.flags = u16(rec + 8);
        entry.method = u16(rec + 10);
        entry.crc32 = u32(rec + 16);
        entry.compressed_size = u32(rec + 20);
        entry.uncompressed_size = u32(rec + 24);
        entry.local_header_offset = u32(rec + 42);
        entry.name.assign(reinterpret_cast<const char*>(rec + kDirectoryEntrySize), name_length);

        // Values saturated at 0xFFFFFFFF come from the zip64 extra field, in
        // this order and only those that are saturated.
        const bool wide_uncompressed = entry.uncompressed_size == 0xFFFFFFFF;
        const bool wide_compressed = entry.compressed_size == 0xFFFFFFFF;
        const bool wide_offset = entry.local_header_offset == 0xFFFFFFFF;
        if (wide_uncompressed || wide_compressed || wide_offset) {
            const std::uint8_t* extra = rec + kDirectoryEntrySize + name_length;
            std::uint64_t at = 0;
            bool done = false;
            while (at + 4 <= extra_length) {
                const std::uint16_t id = u16(extra + at);
                const std::uint16_t length = u16(extra + at + 2);
                if (at + 4 + length > extra_length) break;
                if (id == kZip64ExtraId) {
                    const std::uint8_t* field = extra + at + 4;
                    std::uint64_t used = 0;
                    const auto take = [&](std::uint64_t& value) {
                        if (used + 8 > length) return false;
                        value = u64(field + used);
                        used += 8;
                        return true;
                    };
                    done = (!wide_uncompressed || take(entry.uncompressed_size)) &&
                           (!wide_compressed || take(entry.compressed_size)) &&
                           (!wide_offset || take(entry.local_header_offset));
                    break;
                }
                at += 4 + length;
            }
            if (!done) {
                return fail(ZipError::BadDirectory, in_quotes(entry.name) + " lacks its zip64 sizes");
            }
        }

        // ".//a" looks up as "/a": the lookup name must be safe as well.
        entry.lookup_name = lookup_name(entry.name);
        if (unsafe_name(entry.name) || unsafe_name(entry.lookup_name)) {
            return fail(ZipError::UnsafeName, in_quotes(entry.name));
        }
        // Entry data lies before the directory; the local header is checked
        // again when the entry is read.
        if (!fits(entry.local_header_offset, kLocalHeaderSize, directory_offset) ||
            !fits(entry.local_header_offset + kLocalHeaderSize, entry.compressed_size, directory_offset)) {
            return fail(ZipError::BadDirectory, in_quotes(entry.name) + " points outside the archive");
        }
        entries_.push_back(std::move(entry));
        pos += record_length;
    }
    if (entries_.size() != total_entries) {
        return fail(ZipError::BadDirectory, "the directory holds " + std::to_string(entries_.size()) +
                                                " entries, its end record says " + std::to_string(total_entries));
    }

    by_name_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto [it, added] = by_name_.emplace(entries_[i].lookup_name, i);
        if (!added) {
            const std::string& first = entries_[it->second].name;
            const std::string& second = entries_[i].name;
            return fail(ZipError::DuplicateName,
                        first == second ? in_quotes(second) : in_quotes(first) + " and " + in_quotes(second));
        }
        by_folded_name_.emplace(folded(entries_[i].lookup_name), i);
    }
    return check_overlaps();
}

ZipResult ZipArchive::check_overlaps() const {
    // Each entry spans the bytes a read of it uses: its local header, name,
    // extra field and compressed data. Where those do not lie before the
    // directory (reading the entry fails then) the span is taken at its
    // least, the fixed header and the data. Data descriptors are left out: a
    // span too short never makes two honest entries overlap.
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
        std::size_t index;
    };
    const std::uint8_t* base = bytes_.data();
    std::vector<Span> spans;
    spans.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntry& entry = entries_[i];
        // parse_directory checked that the fixed header and the data fit before the directory.
        const std::uint64_t offset = entry.local_header_offset;
        std::uint64_t end = offset + kLocalHeaderSize + entry.compressed_size;
        if (u32(base + offset) == kLocalHeaderSig) {
            const std::uint64_t data_offset =
                offset + kLocalHeaderSize + u16(base + offset + 26) + u16(base + offset + 28);
            if (fits(data_offset, entry.compressed_size, directory_offset_)) end = data_offset + entry.compressed_size;
        }
        spans.push_back({offset, end, i});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return std::pair(a.begin, a.index) < std::pair(b.begin, b.index); });
    for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].begin < spans[k - 1].end) {
            return fail(ZipError::Overlapping, in_quotes(entries_[spans[k - 1].index].name) + " and " +
                                                   in_quotes(entries_[spans[k].index].name) +
                                                   " share bytes of the archive");
        }
    }
    return {};
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    std::string normal; // exact lookups stay free of copies for plain names
    if (has_dot_component(name)) {
        normal = lookup_name(name);
        name = normal;
    }
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::size_t> ZipArchive::find_ignore_case(std::string_view name) const {
    auto it = by_folded_name_.find(folded(lookup_name(name)));
    if (it == by_folded_name_.end()) return std::nullopt;
    return it->second;
}

ZipResult ZipArchive::locate(const ZipEntry& entry, std::span<const std::uint8_t>& data) const {
    const std::uint8_t* base = bytes_.data();
    const std::uint64_t offset = entry.local_header_offset;
    if (!fits(offset, kLocalHeaderSize, directory_offset_) || u32(base + offset) != kLocalHeaderSig) {
        return fail(ZipError::BadDirectory, in_quotes(entry.name) + ": no local header at " + std::to_string(offset));
    }
    // The local header's own name and extra lengths may differ from the
    // directory's; its sizes are not trusted (the directory's are).
    const std::uint64_t data_offset = offset + kLocalHeaderSize + u16(base + offset + 26) + u16(base + offset + 28);
    if (!fits(data_offset, entry.compressed_size, directory_offset_)) {
        return fail(ZipError::BadDirectory, in_quotes(entry.name) + ": data runs past the archive");
    }
    data = bytes_.subspan(static_cast<std::size_t>(data_offset), static_cast<std::size_t>(entry.compressed_size));
    return {};
}

namespace {

// The most a run of zstd frames can decompress to, from their block headers:
// raw and RLE blocks say their size, a compressed block gives at most the
// frame's block size. Nothing when the frames are not valid (decoding then
// reports why).
std::optional<std::uint64_t> zstd_bound(std::span<const std::uint8_t> src) {
    std::uint64_t total = 0;
    while (!src.empty()) {
        ZSTD_frameHeader header{};
        const std::size_t needed = ZSTD_getFrameHeader(&header, src.data(), src.size());
        if (ZSTD_isError(needed) || needed != 0) return std::nullopt;
        const std::size_t frame_size = ZSTD_findFrameCompressedSize(src.data(), src.size());
        if (ZSTD_isError(frame_size) || frame_size > src.size()) return std::nullopt;
        if (header.frameType == ZSTD_frame) {
            std::uint64_t frame_bound = 0;
            std::size_t at = header.headerSize;
            const std::size_t end = frame_size - (header.checksumFlag ? 4 : 0);
            while (at + 3 <= end) {
                const std::uint32_t block = src[at] | src[at + 1] << 8 | src[at + 2] << 16;
                const std::uint32_t block_size = block >> 3;
                at += 3;
                switch ((block >> 1) & 3) {
                case 0: frame_bound += block_size; at += block_size; break; // raw
                case 1: frame_bound += block_size; at += 1; break;          // one byte repeated
                case 2: frame_bound += header.blockSizeMax; at += block_size; break;
                default: return std::nullopt;
                }
                if (block & 1) break; // the frame's last block
            }
            if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) {
                frame_bound = std::min<std::uint64_t>(frame_bound, header.frameContentSize);
            }
            total += frame_bound;
        }
        src = src.subspan(frame_size);
    }
    return total;
}

// Frames of zstd's formats before 1.0 (magic numbers 0xFD2FB51E and
// 0xFD2FB522-7). The library still decodes them, but their decoders ignore the
// window limit and allocate what the frame asks, and no zip writer makes them.
bool holds_pre_release_zstd_frame(std::span<const std::uint8_t> src) {
    while (src.size() >= 4) {
        const std::uint32_t magic = src[0] | src[1] << 8 | src[2] << 16 | std::uint32_t{src[3]} << 24;
        if (magic == 0xFD2FB51Eu || (magic >= 0xFD2FB522u && magic <= 0xFD2FB527u)) return true;
        const std::size_t frame_size = ZSTD_findFrameCompressedSize(src.data(), src.size());
        if (ZSTD_isError(frame_size) || frame_size == 0 || frame_size > src.size()) return false;
        src = src.subspan(frame_size);
    }
    return false;
}

// Refuses a declared size the compressed bytes cannot decompress to, before
// anything is allocated for it.
ZipResult check_possible(const ZipEntry& entry, std::span<const std::uint8_t> src) {
    const std::uint64_t size = entry.uncompressed_size;
    const std::uint64_t packed = entry.compressed_size;
    const auto cannot = [&](const char* what) {
        return fail(ZipError::BadData, in_quotes(entry.name) + ": declares " + std::to_string(size) +
                                           " bytes, more than its " + std::to_string(packed) +
                                           " compressed bytes can " + what + " to");
    };
    switch (entry.method) {
    case kMethodStored:
        if (packed != size) return fail(ZipError::BadData, in_quotes(entry.name) + ": stored sizes differ");
        break;
    case kMethodDeflate:
        if (size > detail::max_inflated_size(packed)) return cannot("inflate");
        break;
    case kMethodZstd:
        if (holds_pre_release_zstd_frame(src)) {
            return fail(ZipError::Unsupported, in_quotes(entry.name) + ": zstd data of a format before zstd 1.0");
        }
        if (const auto bound = zstd_bound(src); bound && size > *bound) return cannot("decompress");
        break;
    default: break;
    }
    return {};
}

// Where an entry's bytes go: a caller's buffer of the declared size...
class FixedOutput {
public:
    FixedOutput(std::uint8_t* dst, std::uint64_t size) : dst_(dst), size_(size) {}
    std::uint8_t* data() { return dst_; }
    std::uint64_t grow(std::uint64_t) { return size_; }

private:
    std::uint8_t* dst_;
    std::uint64_t size_;
};

// ... or a vector that grows with the data actually decompressed, up to the
// declared size, so that a size the data does not have costs nothing.
template <class Byte>
class GrowingOutput {
public:
    GrowingOutput(std::vector<Byte>& out, std::uint64_t size, std::uint64_t first)
        : out_(out), size_(size), first_(std::min(size, std::max<std::uint64_t>(first, out.capacity()))) {}
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(out_.data()); }
    // The room the first growth gives.
    std::uint64_t first_room() const { return first_; }
    // Room for more than `room` bytes (room < the declared size); gives the new room.
    std::uint64_t grow(std::uint64_t room) {
        const std::uint64_t next = room == 0 ? first_ : std::min(size_, room * 2);
        out_.reserve(static_cast<std::size_t>(next)); // exactly: resize alone may round the capacity up
        out_.resize(static_cast<std::size_t>(next));
        return next;
    }

private:
    std::vector<Byte>& out_;
    std::uint64_t size_;
    std::uint64_t first_;
};

template <class Output>
ZipResult inflate_entry(const ZipEntry& entry, std::span<const std::uint8_t> src, Output& output) {
    using detail::BoundedInflate;
    const std::uint64_t size = entry.uncompressed_size;
    BoundedInflate inflater;
    if (!inflater.started()) {
        return fail(ZipError::BadData, in_quotes(entry.name) + ": inflate could not start");
    }
    detail::SpanSource source{src};
    std::uint64_t room = 0;
    BoundedInflate::Status status = BoundedInflate::Status::Done;
    while (inflater.produced() < size && status == BoundedInflate::Status::Done) {
        if (inflater.produced() == room) room = output.grow(room);
        const std::uint64_t produced = inflater.produced();
        status = inflater.fill(output.data() + produced, room - produced, source);
    }
    if (status == BoundedInflate::Status::Done) status = inflater.finish(source);
    switch (status) {
    case BoundedInflate::Status::Done: return {};
    case BoundedInflate::Status::StreamEnded:
        return fail(ZipError::BadData, in_quotes(entry.name) + ": inflates to " + std::to_string(inflater.produced()) +
                                           " bytes, not its declared " + std::to_string(size));
    case BoundedInflate::Status::Overrun:
        return fail(ZipError::BadData,
                    in_quotes(entry.name) + ": inflates past its declared size of " + std::to_string(size));
    default: return fail(ZipError::BadData, in_quotes(entry.name) + ": damaged or truncated deflate data");
    }
}

ZipResult zstd_failure(const ZipEntry& entry, std::size_t code) {
    if (ZSTD_getErrorCode(code) == ZSTD_error_dstSize_tooSmall) {
        return fail(ZipError::BadData, in_quotes(entry.name) + ": decompresses past its declared size of " +
                                           std::to_string(entry.uncompressed_size));
    }
    return fail(ZipError::BadData, in_quotes(entry.name) + ": " + ZSTD_getErrorName(code));
}

ZipResult zstd_short(const ZipEntry& entry, std::uint64_t produced) {
    return fail(ZipError::BadData, in_quotes(entry.name) + ": decompresses to " + std::to_string(produced) +
                                       " bytes, not its declared " + std::to_string(entry.uncompressed_size));
}

// One-shot decoding writes straight into the destination and never
// allocates a window; a frame larger than the destination is an error.
ZipResult decompress_zstd_at_once(const ZipEntry& entry, std::span<const std::uint8_t> src, std::uint8_t* dst) {
    const std::uint64_t size = entry.uncompressed_size;
    std::uint8_t spare = 0;
    const std::size_t produced =
        ZSTD_decompress(size != 0 ? dst : &spare, static_cast<std::size_t>(size), src.data(), src.size());
    if (ZSTD_isError(produced)) return zstd_failure(entry, produced);
    if (produced != size) return zstd_short(entry, produced);
    return {};
}

ZipResult decompress_zstd(const ZipEntry& entry, std::span<const std::uint8_t> src, FixedOutput& output) {
    return decompress_zstd_at_once(entry, src, output.data());
}

// Into a vector: a size within the first room (a small multiple of the
// packed bytes) is decoded at once; a larger claim is streamed, so the
// vector grows with the data. A stream needs the window its frame declares,
// which may lie far past its content: windows are allowed up to those of
// zstd's standard levels (8 MiB) or the declared size, whichever is larger.
template <class Byte>
ZipResult decompress_zstd(const ZipEntry& entry, std::span<const std::uint8_t> src, GrowingOutput<Byte>& output) {
    const std::uint64_t size = entry.uncompressed_size;
    if (output.first_room() >= size) {
        output.grow(0);
        return decompress_zstd_at_once(entry, src, output.data());
    }
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (context == nullptr) {
        return fail(ZipError::BadData, in_quotes(entry.name) + ": zstd could not start");
    }
    constexpr int kStandardWindowLog = 23;
    const int window_log = std::min(ZSTD_WINDOWLOG_MAX, std::max(kStandardWindowLog, int(std::bit_width(size - 1))));
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, window_log);
    ZSTD_inBuffer in{src.data(), src.size(), 0};
    std::uint64_t produced = 0;
    std::uint64_t room = 0;
    std::uint8_t spare = 0;
    while (true) {
        const bool full = produced == size;
        if (!full && produced == room) room = output.grow(room);
        // Once the declared size is reached, one spare byte tells a longer
        // stream from a complete one.
        ZSTD_outBuffer out = full ? ZSTD_outBuffer{&spare, 1, 0}
                                  : ZSTD_outBuffer{output.data() + produced, static_cast<std::size_t>(room - produced), 0};
        const std::size_t in_before = in.pos;
        const std::size_t hint = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(hint)) return zstd_failure(entry, hint);
        if (full && out.pos != 0) {
            return fail(ZipError::BadData, in_quotes(entry.name) + ": decompresses past its declared size of " +
                                               std::to_string(size));
        }
        if (!full) produced += out.pos;
        if (hint == 0 && in.pos == in.size) break; // every frame decoded and flushed
        if (out.pos == 0 && in.pos == in_before) {
            return fail(ZipError::BadData, in_quotes(entry.name) + ": damaged or truncated zstd data");
        }
    }
    if (produced != size) return zstd_short(entry, produced);
    return {};
}

template <class Output>
ZipResult extract(const ZipEntry& entry, std::span<const std::uint8_t> src, Output& output) {
    const std::uint64_t size = entry.uncompressed_size;
    ZipResult result;
    switch (entry.method) {
    case kMethodStored:
        // check_possible made the sizes equal: the bytes are in the archive.
        if (size != 0) {
            output.grow(0);
            std::memcpy(output.data(), src.data(), static_cast<std::size_t>(size));
        }
        break;
    case kMethodDeflate: result = inflate_entry(entry, src, output); break;
    case kMethodZstd: result = decompress_zstd(entry, src, output); break;
    default:
        return fail(ZipError::Unsupported, in_quotes(entry.name) + ": compression method " + std::to_string(entry.method));
    }
    if (!result) return result;
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, size != 0 ? output.data() : nullptr, static_cast<z_size_t>(size)));
    if (crc != entry.crc32) {
        return fail(ZipError::BadData, in_quotes(entry.name) + ": CRC-32 mismatch");
    }
    return {};
}

// The common name of a compression method this reader lacks; null for others.
const char* method_name(std::uint16_t method) {
    switch (method) {
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 95: return "xz";
    case 98: return "PPMd";
    default: return nullptr;
    }
}

// The one wording of an entry this reader cannot decode, shown to users as it is.
ZipResult supported(const ZipEntry& entry) {
    if ((entry.flags & kFlagEncrypted) != 0 || entry.method == kMethodAes) {
        return fail(ZipError::Unsupported, in_quotes(entry.name) +
                                               " is encrypted, which this program cannot read; re-pack it without a "
                                               "password");
    }
    if (entry.method != kMethodStored && entry.method != kMethodDeflate && entry.method != kMethodZstd) {
        const std::string method = "compression method " + std::to_string(entry.method);
        const char* name = method_name(entry.method);
        return fail(ZipError::Unsupported, in_quotes(entry.name) + " is packed with " +
                                               (name != nullptr ? std::string(name) + " (" + method + ")" : method) +
                                               ", which this program cannot read; re-pack it with ordinary deflate");
    }
    return {};
}

} // namespace

ZipResult ZipArchive::check_readable(const ZipEntry& entry, std::uint64_t max_size) const {
    if (entry.uncompressed_size > max_size) {
        return fail(ZipError::TooLarge, in_quotes(entry.name) + ": declared size " +
                                            std::to_string(entry.uncompressed_size) + " is above the limit of " +
                                            std::to_string(max_size));
    }
    return supported(entry);
}

ZipResult ZipArchive::check_supported(std::size_t index) const { return supported(entries_[index]); }

ZipResult ZipArchive::check(std::size_t index, std::uint64_t max_size) const {
    const ZipEntry& entry = entries_[index];
    if (ZipResult result = check_readable(entry, max_size); !result) return result;
    std::span<const std::uint8_t> src;
    if (ZipResult result = locate(entry, src); !result) return result;
    return check_possible(entry, src);
}

ZipResult ZipArchive::read_to(std::size_t index, std::uint64_t max_size, std::uint8_t* dst,
                              std::uint64_t capacity) const {
    const ZipEntry& entry = entries_[index];
    if (ZipResult result = check_readable(entry, max_size); !result) {
        return result;
    }
    if (entry.uncompressed_size > capacity) {
        return fail(ZipError::TooLarge, in_quotes(entry.name) + ": " + std::to_string(entry.uncompressed_size) +
                                            " bytes do not fit in " + std::to_string(capacity));
    }
    std::span<const std::uint8_t> src;
    if (ZipResult result = locate(entry, src); !result) return result;
    if (ZipResult result = check_possible(entry, src); !result) return result;
    FixedOutput output(dst, entry.uncompressed_size);
    return extract(entry, src, output);
}

template <class Byte>
ZipResult ZipArchive::read_into(std::size_t index, std::uint64_t max_size, std::vector<Byte>& out) const {
    out.clear(); // its capacity is kept for the caller's next read
    const ZipEntry& entry = entries_[index];
    if (ZipResult result = check_readable(entry, max_size); !result) {
        return result;
    }
    std::span<const std::uint8_t> src;
    if (ZipResult result = locate(entry, src); !result) return result;
    if (ZipResult result = check_possible(entry, src); !result) return result;
    // Stored bytes are all in the archive; compressed ones start at a few
    // times their packed size (enough for most real data at once) and grow
    // as they come.
    constexpr std::uint64_t kFirstRoom = 64 * 1024;
    constexpr std::uint64_t kFirstRatio = 8;
    const std::uint64_t first = entry.method == kMethodStored
                                    ? entry.uncompressed_size
                                    : std::max(kFirstRoom, std::min(entry.compressed_size, max_size) * kFirstRatio);
    GrowingOutput<Byte> output(out, entry.uncompressed_size, first);
    ZipResult result = extract(entry, src, output);
    if (!result) out.clear();
    return result;
}

ZipResult ZipArchive::read(std::size_t index, std::uint64_t max_size, std::vector<char>& out) const {
    return read_into(index, max_size, out);
}

ZipResult ZipArchive::read(std::size_t index, std::uint64_t max_size, std::vector<std::uint8_t>& out) const {
    return read_into(index, max_size, out);
}

ZipResult ZipArchive::read(std::string_view name, std::uint64_t max_size, std::vector<char>& out) const {
    if (auto index = find(name)) return read_into(*index, max_size, out);
    out.clear();
    return fail(ZipError::NotFound, in_quotes(name));
}

ZipResult ZipArchive::read(std::string_view name, std::uint64_t max_size, std::vector<std::uint8_t>& out) const {
    if (auto index = find(name)) return read_into(*index, max_size, out);
    out.clear();
    return fail(ZipError::NotFound, in_quotes(name));
}

} // namespace zarzip
