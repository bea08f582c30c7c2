// A small zip writer for tests: builds archives entry by entry (stored,
// deflate or zstd) and can forge any header field, so that tests of the zip
// reader, the mod system and the texture packs can feed damaged and hostile
// archives. Written from the zip format itself, apart from the reader.
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarnet_test {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Zstd = 93 };

// Raw deflate (no zlib header), as zip entries hold it.
inline std::string deflate_raw(std::string_view data, int level = 9) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&stream);
        throw std::runtime_error("deflate");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string zstd_compress(std::string_view data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress");
    out.resize(n);
    return out;
}

inline std::uint32_t crc32_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<z_size_t>(data.size())));
}

struct ZipWriterEntry {
    std::string name;
    std::string data; // the content before compression
    ZipMethod method = ZipMethod::Stored;
    // Forgeries: a value set here replaces the true one in both headers.
    std::optional<std::uint64_t> declared_size;
    std::optional<std::uint64_t> declared_compressed_size;
    std::optional<std::uint32_t> declared_crc;
    std::optional<std::uint64_t> directory_local_offset; // in the directory record only
    std::optional<std::string> payload;                  // written in place of the compressed data
    std::optional<std::uint32_t> local_signature;        // in the local header only
    std::optional<std::uint16_t> local_extra_length;     // in the local header only (no extra bytes follow)
    bool zip64 = false; // sizes and offset go to a zip64 extra field (directory fields 0xFFFFFFFF)
    // General-purpose flags of both headers (bit 0: encrypted). A method
    // other than the three above writes `data` as it is (or the payload).
    std::uint16_t flags = 0;
};

// An entry whose headers say Deflate64 (method 9) over ordinary deflate
// data, as archivers set to that method write it: readers that know only
// deflate must refuse it by its method.
inline ZipWriterEntry deflate64_entry(std::string name, std::string data) {
    ZipWriterEntry e;
    e.name = std::move(name);
    e.payload = deflate_raw(data);
    e.data = std::move(data);
    e.method = ZipMethod{9};
    return e;
}

// A stored entry with the encryption flag (bit 0) set; the bytes stay plain.
inline ZipWriterEntry encrypted_entry(std::string name, std::string data) {
    ZipWriterEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.flags = 0x0001;
    return e;
}

class ZipWriter {
public:
    ZipWriter& add(std::string name, std::string data, ZipMethod method = ZipMethod::Stored) {
        ZipWriterEntry entry;
        entry.name = std::move(name);
        entry.data = std::move(data);
        entry.method = method;
        return add(std::move(entry));
    }
    ZipWriter& add(ZipWriterEntry entry) {
        entries_.push_back(std::move(entry));
        return *this;
    }

    // Archive-level forgeries.
    std::optional<std::uint64_t> directory_offset; // in the end record
    std::optional<std::uint64_t> entry_count;      // in the end record
    bool zip64_end = false;                        // write zip64 end records (the plain one saturated)
    std::string comment;

    std::vector<std::uint8_t> bytes() const {
        std::string out;
        std::string directory;
        for (const ZipWriterEntry& e : entries_) {
            std::string stored = e.payload ? *e.payload
                                 : e.method == ZipMethod::Deflate ? deflate_raw(e.data)
                                 : e.method == ZipMethod::Zstd    ? zstd_compress(e.data)
                                                                  : e.data;
            const std::uint64_t size = e.declared_size.value_or(e.data.size());
            const std::uint64_t csize = e.declared_compressed_size.value_or(stored.size());
            const std::uint32_t crc = e.declared_crc.value_or(crc32_of(e.data));
            const std::uint64_t local = out.size();
            std::string extra;
            if (e.zip64) {
                put16(extra, 0x0001);
                put16(extra, 24);
                put64(extra, size);
                put64(extra, csize);
                put64(extra, e.directory_local_offset.value_or(local));
            }
            const auto narrow = [&](std::uint64_t v) {
                return e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
            };

            put32(out, e.local_signature.value_or(0x04034b50));
            put16(out, 45);
            put16(out, e.flags);
            put16(out, static_cast<std::uint16_t>(e.method));
            put32(out, 0); // time and date
            put32(out, crc);
            put32(out, narrow(csize));
            put32(out, narrow(size));
            put16(out, static_cast<std::uint16_t>(e.name.size()));
            put16(out, e.local_extra_length.value_or(static_cast<std::uint16_t>(e.zip64 ? 20 : 0)));
            out += e.name;
            if (e.zip64) { // local zip64 extra: sizes only
                put16(out, 0x0001);
                put16(out, 16);
                put64(out, size);
                put64(out, csize);
            }
            out += stored;

            put32(directory, 0x02014b50);
            put16(directory, 45);
            put16(directory, 45);
            put16(directory, e.flags);
            put16(directory, static_cast<std::uint16_t>(e.method));
            put32(directory, 0);
            put32(directory, crc);
            put32(directory, narrow(csize));
            put32(directory, narrow(size));
            put16(directory, static_cast<std::uint16_t>(e.name.size()));
            put16(directory, static_cast<std::uint16_t>(extra.size()));
            put16(directory, 0); // comment
            put16(directory, 0); // disk
            put16(directory, 0); // internal attributes
            put32(directory, 0); // external attributes
            put32(directory, narrow(e.directory_local_offset.value_or(local)));
            directory += e.name;
            directory += extra;
        }
        const std::uint64_t directory_start = out.size();
        out += directory;
        const std::uint64_t count = entry_count.value_or(entries_.size());
        const std::uint64_t offset = directory_offset.value_or(directory_start);
        if (zip64_end) {
            const std::uint64_t end64 = out.size();
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, count);
            put64(out, count);
            put64(out, directory.size());
            put64(out, offset);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, end64);
            put32(out, 1);
        }
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, zip64_end ? 0xFFFF : static_cast<std::uint16_t>(count));
        put16(out, zip64_end ? 0xFFFF : static_cast<std::uint16_t>(count));
        put32(out, zip64_end ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
        put32(out, zip64_end ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
        put16(out, static_cast<std::uint16_t>(comment.size()));
        out += comment;
        return {out.begin(), out.end()};
    }

    void write(const std::filesystem::path& path) const {
        const auto data = bytes();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!file) throw std::runtime_error("cannot write " + path.string());
    }

private:
    static void put16(std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, static_cast<std::uint16_t>(v));
        put16(s, static_cast<std::uint16_t>(v >> 16));
    }
    static void put64(std::string& s, std::uint64_t v) {
        put32(s, static_cast<std::uint32_t>(v));
        put32(s, static_cast<std::uint32_t>(v >> 32));
    }

    std::vector<ZipWriterEntry> entries_;
};

} // namespace zarnet_test
