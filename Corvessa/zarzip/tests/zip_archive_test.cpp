/*
 * Checks the zip reader against archives that ZipWriter builds in memory, with single sizes,
 * offsets, checksums or names falsified to provoke one refusal each. Whole round trips come first,
 * then name lookup, refusals at open, refusals at read, and last real files on disk. The refusal
 * tables pair an input with an error code and a piece of the message, so rewording a message in
 * the reader breaks tests here. Archives open first and entries are read afterwards, and several
 * tests read again after a refusal to show that the archive still works.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#define ZARNET_TEST_DEFINE_ALLOC_PROBE
#include "resource_probe.hpp"
#include "zarzip/zip_archive.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

#include <zstd.h>

namespace fs = std::filesystem;
using namespace zarzip;
using zarnet_test::ZipMethod;
using zarnet_test::ZipWriter;
using zarnet_test::ZipWriterEntry;

namespace {

// 1,048,576 bytes. It is 64 bits wide, so products such as 64 * kMiB and 4 * kMiB are computed in
// 64 bits.
constexpr std::uint64_t kMiB = 1u << 20;

// The standard fixes the sequence mt19937 gives for a seed, so the same size and seed give the
// same bytes on every run. Deflate finds next to nothing to shorten in them, which keeps the
// packed size close to the plain size.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string as_string(const std::vector<char>& v) { return {v.begin(), v.end()}; }

// Gives null on refusal, with the reason in result. Callers keep the bytes in a named local that
// outlives the archive, so no test depends on whether the reader copies them.
std::unique_ptr<ZipArchive> open(const std::vector<std::uint8_t>& bytes, ZipResult& result) {
    return ZipArchive::open_memory(bytes, result);
}

// Deletes the folder and everything in it when it leaves scope. Declare it before whatever uses
// the folder: locals are destroyed in reverse order, so it then goes last.
class TempDir {
public:
    TempDir() {
        path = zarnet_test::make_temp_folder("zarzip");
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// --- Reading what was written -------------------------------------------

struct RoundTripCase {
    // Becomes the last part of the test's name, so it must be unique in its table and use only
    // letters, digits and underscores, as gtest requires.
    const char* name;
    ZipMethod method;
    std::string data;
    // Puts this entry's sizes in the zip64 extra field, even when they would fit the ordinary
    // 32-bit fields.
    bool zip64_entry;
    // Makes the directory reachable through the zip64 end records. It is independent of
    // zip64_entry, so each path can be tested without the other.
    bool zip64_end;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ZipRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The payload sits between two other entries, so a wrong offset or length shows up in a neighbour
// as well. The same archive is then read by name and by index, into char and into uint8_t vectors.
TEST_P(ZipRoundTrip, ReadsBackEveryEntryExactly) {
    const RoundTripCase& c = GetParam();
    ZipWriter writer;
    writer.add("first.txt", "first entry");
    ZipWriterEntry entry;
    entry.name = "dir/payload.bin";
    entry.data = c.data;
    entry.method = c.method;
    entry.zip64 = c.zip64_entry;
    writer.add(entry);
    // An empty entry that is still deflated: its packed data is a few bytes long although its
    // plain size is 0.
    writer.add("last.txt", "", ZipMethod::Deflate);
    writer.zip64_end = c.zip64_end;
    // A comment follows the end record, so the record is not the last thing in the archive. With
    // these 9 characters it starts 22 + 9 = 31 bytes before the end, and the reader has to search
    // backwards for it.
    writer.comment = "a comment";
    const auto bytes = writer.bytes();

    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;
    ASSERT_EQ(archive->size(), 3u);
    EXPECT_EQ(archive->entry(1).name, "dir/payload.bin");
    EXPECT_EQ(archive->entry(1).uncompressed_size, c.data.size());

    std::vector<char> out;
    // The limit equals the size exactly, so this also pins that the limit is inclusive. For the
    // empty cases it is 0.
    ASSERT_TRUE(archive->read("dir/payload.bin", c.data.size(), out)) << c.name;
    EXPECT_EQ(as_string(out), c.data);
    std::vector<std::uint8_t> raw;
    // The typed zero selects the overload that takes an index. A bare 0 is also a null pointer
    // constant, and so could be a candidate for the overload that takes a name.
    ASSERT_TRUE(archive->read(std::size_t{0}, 100, raw));
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "first entry");
    // The vector still holds the payload from the read above, so the check that follows also shows
    // that an empty entry clears old contents.
    ASSERT_TRUE(archive->read("last.txt", 0, out));
    EXPECT_TRUE(out.empty());
}

// Each compression method gets an empty entry as well as real data, since zero plain bytes are an
// edge case of their own in each format. The highly repetitive strings expand far beyond their
// packed size, while the noise hardly shrinks at all.
INSTANTIATE_TEST_SUITE_P(
    Methods, ZipRoundTrip,
    ::testing::Values(RoundTripCase{"stored_empty", ZipMethod::Stored, "", false, false},
                      RoundTripCase{"stored_noise", ZipMethod::Stored, noise(70000, 1), false, false},
                      RoundTripCase{"deflate_empty", ZipMethod::Deflate, "", false, false},
                      RoundTripCase{"deflate_text", ZipMethod::Deflate, std::string(300000, 'z') + "tail", false, false},
                      RoundTripCase{"deflate_noise", ZipMethod::Deflate, noise(70000, 2), false, false},
                      RoundTripCase{"zstd_text", ZipMethod::Zstd, std::string(200000, 'q') + "end", false, false},
                      RoundTripCase{"zstd_empty", ZipMethod::Zstd, "", false, false},
                      RoundTripCase{"zip64_entry", ZipMethod::Deflate, "sizes in the extra field", true, false},
                      RoundTripCase{"zip64_end", ZipMethod::Stored, "directory found through zip64", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Deflated entries of every size ----------------------------------------

// Raw deflate of prefixes of one string, as a zip writer makes it (zlib's
// default memory level, one Z_FINISH). The common prefix is compressed once
// and the state copied for each tail: zlib's output does not depend on how
// its input is split.
class PrefixDeflater {
public:
    // Keeps a reference to data, so the string must outlive this object and must not change. The
    // prefix must not be longer than data. Negative window bits ask zlib for raw deflate, without
    // the zlib header and trailer, which is the form a zip entry holds.
    PrefixDeflater(const std::string& data, std::size_t prefix, int level) : data_(data), prefix_(prefix) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2");
        }
        // Without a flush zlib may hold back part of the prefix's output. What it has given so far
        // goes to head_, and the rest stays inside stream_ for deflateCopy to carry along.
        run(stream_, 0, prefix, Z_NO_FLUSH, head_);
    }
    ~PrefixDeflater() { deflateEnd(&stream_); }
    // The z_stream owns memory that deflateEnd frees. A memberwise copy would have two destructors
    // free the same state.
    PrefixDeflater(const PrefixDeflater&) = delete;
    PrefixDeflater& operator=(const PrefixDeflater&) = delete;

    // The whole stream of data[0, size), size >= the prefix.
    std::string stream(std::size_t size) {
        // A size below the prefix would wrap in size - prefix_ below. For example, with a prefix
        // of 64,512 and a size of 65,537, only the last 1,025 bytes are compressed here.
        z_stream copy{};
        // Duplicates the window, the match tables and the output not yet given, so finishing the
        // copy leaves stream_ where the prefix ended, ready for the next size.
        if (deflateCopy(&copy, &stream_) != Z_OK) throw std::runtime_error("deflateCopy");
        // The bytes given before the copy was made are not part of the copied state, so they have
        // to come first in the result.
        std::string out = head_;
        run(copy, prefix_, size - prefix_, Z_FINISH, out);
        deflateEnd(&copy);
        return out;
    }

private:
    // Feeds data_[at, at + size) through the stream and appends all that comes out. The cast is
    // there because zlib's next_in is not const by default; deflate does not write to its input.
    void run(z_stream& stream, std::size_t at, std::size_t size, int flush, std::string& out) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_.data() + at));
        stream.avail_in = static_cast<uInt>(size);
        char buffer[16384];
        while (true) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            const int status = deflate(&stream, flush);
            // Z_BUF_ERROR is deliberately not thrown: in zlib it only says that this call could
            // make no progress, and the stream remains usable.
            if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate");
            // avail_out counts the room left over, so the difference is what this call produced.
            // It is appended before the exit test, or the last piece would be lost.
            out.append(buffer, sizeof buffer - stream.avail_out);
            // When finishing, only Z_STREAM_END ends the loop. Without a flush, used-up input is
            // not enough: a buffer filled to the last byte may mean that more output is waiting,
            // so the loop goes round until a call leaves room.
            if (status == Z_STREAM_END || (flush == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0)) break;
        }
    }

    const std::string& data_;
    std::size_t prefix_;
    // Zeroed before deflateInit2 runs: null zalloc and zfree tell zlib to use its own allocator,
    // and stray values there would be called as functions.
    z_stream stream_{};
    // The output given for the prefix alone. It is not a complete stream until a finished tail
    // follows it.
    std::string head_;
};

// Covers 3 kinds of data, 3 levels, 6 steps from 64 KiB to 2 MiB and 12 offsets past each step,
// which makes 648 entries, each read both into a vector and into a raw buffer.
TEST(ZipDeflateSizes, EntriesJustPastEachBufferStepReadWhole) {
    // A read into a vector starts with 64 KiB (or 8 times the packed size)
    // and doubles: an entry a few bytes past a step can leave zlib with
    // output to give after its last input byte, and a zip entry's stream has
    // no trailer behind it. These data pack tightly enough to start at 64 KiB
    // (all but level 1 at 2 MiB, which reads as an ordinary size).
    constexpr std::size_t kFirstRoom = 64 * 1024;
    constexpr std::size_t kLargestStep = 2 * kMiB;
    constexpr std::size_t kPast[] = {1, 2, 3, 4, 5, 7, 10, 16, 33, 65, 129, 299};
    // Takes the last offset as the largest, so kPast has to stay in ascending order. Here that
    // gives 2,097,152 + 299 = 2,097,451 bytes, enough for every size below.
    const std::size_t longest = kLargestStep + kPast[std::size(kPast) - 1];

    std::string zeros(longest, '\0');
    std::string text;
    const std::string_view line = "The wrestlers enter the ring, and the crowd roars for more.\n";
    while (text.size() < longest) text += line;
    text.resize(longest);
    std::string runs;
    // Runs of one byte with changing lengths from 2,000 to 5,999. For v = 1 the length is 2000 +
    // 7919 % 4000 = 5,919 and the byte is 37; for v = 2 it is 5,838 and 74.
    for (unsigned v = 0; runs.size() < longest; v++) runs.append(2000 + (v * 7919) % 4000, static_cast<char>(v * 37));
    runs.resize(longest);
    const std::pair<const char*, const std::string*> kinds[] = {{"zeros", &zeros}, {"text", &text}, {"runs", &runs}};

    std::size_t read_count = 0;
    // Allocated once, at the largest size, and shared by all the read_to calls, so it is larger
    // than most of the entries read into it.
    std::vector<std::uint8_t> buffer(longest);
    for (const auto& [kind, data] : kinds) {
        for (int level : {1, 6, 9}) {
            for (std::size_t step = kFirstRoom; step <= kLargestStep; step *= 2) {
                // The prefix ends 1,024 bytes before the step, so it is shorter than any size
                // tested at that step. Each tail is then 1,025 to 1,323 bytes, which spares
                // compressing up to 2 MiB anew for every offset.
                PrefixDeflater deflater(*data, step - 1024, level);
                for (std::size_t past : kPast) {
                    const std::size_t size = step + past;
                    SCOPED_TRACE(std::string(kind) + " at level " + std::to_string(level) + ", " +
                                 std::to_string(size) + " bytes");
                    ZipWriterEntry e;
                    e.name = "entry.bin";
                    e.data = data->substr(0, size);
                    e.method = ZipMethod::Deflate;
                    // Supplies the packed stream ready-made, while data keeps the plain bytes it
                    // must decompress to.
                    e.payload = deflater.stream(size);
                    const auto bytes = ZipWriter().add(std::move(e)).bytes();
                    ZipResult result;
                    auto archive = open(bytes, result);
                    ASSERT_TRUE(archive) << result.detail;

                    std::vector<char> out; // a reused vector's capacity would be the first room
                    // The limit is far above the largest entry, so it never decides the outcome
                    // here.
                    result = archive->read(std::size_t{0}, 64 * kMiB, out);
                    ASSERT_TRUE(result) << result.detail;
                    // The size is compared first because std::equal walks to the end of out: a
                    // result that came out too long would otherwise run past the end of data. The
                    // plain boolean also keeps a failure from printing megabytes of contents.
                    ASSERT_TRUE(out.size() == size && std::equal(out.begin(), out.end(), data->begin()));
                    result = archive->read_to(0, 64 * kMiB, buffer.data(), buffer.size());
                    ASSERT_TRUE(result) << result.detail;
                    ASSERT_EQ(std::memcmp(buffer.data(), data->data(), size), 0);
                    read_count++;
                }
            }
        }
    }
    RecordProperty("entries", static_cast<int>(read_count));
}

// Indexes follow the order of adding: Mod.json is 0, sub/mod.json 1, TEXTURES/A.png 2 and
// textures/a.png 3. Two names that differ only in case are not duplicates, so the archive opens.
TEST(ZipLookup, ExactNamesCountCaseAndFoldersWhileTheFoldedLookupTakesTheFirst) {
    ZipWriter writer;
    writer.add("Mod.json", "capital").add("sub/mod.json", "nested").add("TEXTURES/A.png", "upper");
    writer.add("textures/a.png", "lower");
    const auto bytes = writer.bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;

    // Two near misses have to be passed over: an entry with another case, and one whose last
    // component matches but which lies in a folder.
    EXPECT_FALSE(archive->find("mod.json"));
    EXPECT_FALSE(archive->find("MOD.JSON"));
    EXPECT_EQ(archive->find("Mod.json"), 0u);
    EXPECT_EQ(archive->find("sub/mod.json"), 1u);
    EXPECT_EQ(archive->find("textures/a.png"), 3u);

    // Folding applies to case alone. The answer is the top-level entry, and the folder of
    // sub/mod.json still counts as part of its name.
    EXPECT_EQ(archive->find_ignore_case("mod.json"), 0u);
    EXPECT_EQ(archive->find_ignore_case("Textures/a.PNG"), 2u); // first in directory order
    // A name that is only the beginning of an entry's name does not match.
    EXPECT_FALSE(archive->find_ignore_case("mod.jso"));

    // Starts out non-empty, so that the check for emptiness proves that a failed read clears the
    // vector.
    std::vector<char> out{'x'};
    const ZipResult missing = archive->read("mod.json", kMiB, out);
    EXPECT_EQ(missing.error, ZipError::NotFound);
    EXPECT_TRUE(out.empty());
}

// Archivers run on "." name entries "./mod.json", "./tex/./a.png": the "."
// components name nothing, in the entry's lookup name and in the name asked
// for alike; ".." and empty components stay as they are.
TEST(ZipLookup, DotComponentsNameNothing) {
    // A dot counts only as a whole component, so ".hidden/.x" is unchanged. Only "/" separates
    // components here, which leaves ".\\a" alone, and "a/." keeps its slash and becomes "a/". The
    // result may be empty, as for "./" and ".".
    const std::pair<const char*, const char*> names[] = {
        {"mod.json", "mod.json"},     {"./mod.json", "mod.json"}, {"././mod.json", "mod.json"},
        {"a/./b", "a/b"},             {"a/.", "a/"},              {"./", ""},
        {".", ""},                    {"./sub/", "sub/"},         {".hidden/.x", ".hidden/.x"},
        {"a/../b", "a/../b"},         {"a//b", "a//b"},           {".\\a", ".\\a"},
        {"..", ".."},                 {"", ""},
    };
    for (const auto& [name, lookup] : names) EXPECT_EQ(lookup_name(name), lookup) << name;

    const auto bytes =
        ZipWriter().add("./", "").add("./mod.json", "{}").add("./tex/./a.png", "png").add("Thumb.PNG", "t").bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;
    // The name stays as the archive spells it, and the shortened form is kept beside it. Messages
    // can therefore show the real name while lookups use the other.
    EXPECT_EQ(archive->entry(1).name, "./mod.json");
    EXPECT_EQ(archive->entry(1).lookup_name, "mod.json");
    EXPECT_EQ(archive->find("mod.json"), 1u);
    EXPECT_EQ(archive->find("./mod.json"), 1u);
    EXPECT_EQ(archive->find("tex/a.png"), 2u);
    EXPECT_EQ(archive->find("./tex/a.png"), 2u);
    // Here the dot is only in the name asked for, the reverse of the entries above.
    EXPECT_EQ(archive->find("./Thumb.PNG"), 3u);
    EXPECT_FALSE(archive->find("tex/./b.png"));
    EXPECT_EQ(archive->find_ignore_case("MOD.JSON"), 1u);
    EXPECT_EQ(archive->find_ignore_case("./TEX/A.PNG"), 2u);
    std::vector<char> out;
    ASSERT_TRUE(archive->read("mod.json", kMiB, out));
    EXPECT_EQ(as_string(out), "{}");
}

TEST(ZipReadTo, FillsTheCallersBufferAndNothingPastTheEntry) {
    ZipWriter writer;
    writer.add("a.bin", "deflated bytes", ZipMethod::Deflate).add("b.bin", "zstd bytes", ZipMethod::Zstd);
    writer.add("big.bin", std::string(5000, 'b'), ZipMethod::Deflate);
    const auto bytes = writer.bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;

    for (std::size_t i : {0u, 1u}) {
        const std::string expected = i == 0 ? "deflated bytes" : "zstd bytes";
        // Four extra bytes act as guards. "deflated bytes" has 14 characters, so the buffer has
        // 18, and bytes 14 to 17 must still be 0xEE after the read.
        std::vector<std::uint8_t> buffer(expected.size() + 4, 0xEE);
        ASSERT_TRUE(archive->read_to(i, kMiB, buffer.data(), buffer.size())) << i;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + expected.size()), expected);
        EXPECT_EQ(buffer[expected.size()], 0xEE);
        EXPECT_EQ(buffer.back(), 0xEE);
    }
    // One byte too small for the 5,000 bytes of big.bin, the tightest case that must be refused.
    // The limit passed with it is far higher, so it is the buffer that decides.
    std::vector<std::uint8_t> small(4999, 0xEE);
    const ZipResult tooSmall = archive->read_to(2, kMiB, small.data(), small.size());
    EXPECT_EQ(tooSmall.error, ZipError::TooLarge);
    EXPECT_NE(tooSmall.detail.find("do not fit in 4999"), std::string::npos) << tooSmall.detail;
    EXPECT_EQ(small[0], 0xEE); // refused before anything was written
    EXPECT_EQ(archive->read_to(2, 4000, small.data(), small.size()).error, ZipError::TooLarge);
}

// --- Archives refused at open --------------------------------------------

struct OpenCase {
    const char* name;
    // A function rather than the bytes themselves, so that each archive is built when its case
    // runs and not when the table is made.
    std::function<std::vector<std::uint8_t>()> build;
    ZipError error;
    const char* detail; // a part of the message
};

// An intact archive for the cases that do their damage afterwards, by cutting bytes out of the
// finished file.
std::vector<std::uint8_t> good_archive() {
    return ZipWriter().add("mod.json", "{}").add("thumb.png", "png", ZipMethod::Deflate).bytes();
}

std::vector<OpenCase> open_cases() {
    return {
        {"empty", [] { return std::vector<std::uint8_t>{}; }, ZipError::NotAZip, "shorter"},
        {"text", [] { const std::string s(200, 'x'); return std::vector<std::uint8_t>(s.begin(), s.end()); },
         ZipError::NotAZip, "no end-of-directory"},
        {"truncated", [] { auto b = good_archive(); b.resize(b.size() - 10); return b; }, ZipError::NotAZip,
         "no end-of-directory"},
        {"cut_before_directory",
         [] {
             // Keep the end record but drop bytes before it, so the directory
             // offset points past where the directory now lies.
             auto b = good_archive();
             // Removes 40 bytes from the local entries. The end record moves forward by 40 but
             // still states the old offset, so the end of the directory it describes lies 40 bytes
             // past the directory's real end.
             b.erase(b.begin() + 20, b.begin() + 60);
             return b;
         },
         ZipError::BadDirectory, "outside the archive"},
        {"directory_past_end",
         [] {
             ZipWriter w;
             w.add("mod.json", "{}");
             // An offset of 1 GiB in an archive of a few hundred bytes at most.
             w.directory_offset = 1u << 30;
             return w.bytes();
         },
         ZipError::BadDirectory, "outside the archive"},
        {"count_mismatch",
         [] {
             ZipWriter w;
             w.add("mod.json", "{}");
             // The directory holds one record while the end record announces two. The message has
             // to give the number really found.
             w.entry_count = 2;
             return w.bytes();
         },
         ZipError::BadDirectory, "holds 1 entries"},
        {"local_header_past_directory",
         [] {
             ZipWriterEntry e;
             e.name = "mod.json";
             e.data = "{}";
             // The whole archive is far shorter than 4,000 bytes. The bad offset is found at open,
             // before anyone asks for the entry.
             e.directory_local_offset = 4000;
             return ZipWriter().add(e).bytes();
         },
         ZipError::BadDirectory, "\"mod.json\" points outside"},
        {"compressed_size_past_directory",
         [] {
             ZipWriterEntry e;
             e.name = "big";
             e.data = "abc";
             // 4,294,967,040, close to the top of the 32-bit range but below 0xFFFFFFFF, which in
             // the zip format would send the reader to a zip64 field instead.
             e.declared_compressed_size = 0xFFFFFF00u;
             return ZipWriter().add(e).bytes();
         },
         ZipError::BadDirectory, "\"big\" points outside"},
        {"duplicate_names",
         [] { return ZipWriter().add("mod.json", "{}").add("a", "").add("mod.json", "{\"x\":1}").bytes(); },
         ZipError::DuplicateName, "\"mod.json\""},
        // One name once "." components are left out: which one a lookup meant is unknown.
        {"duplicate_lookup_names",
         [] { return ZipWriter().add("mod.json", "{}").add("./mod.json", "{\"x\":1}").bytes(); },
         ZipError::DuplicateName, "\"mod.json\" and \"./mod.json\""},
        {"duplicate_inner_dot", [] { return ZipWriter().add("a/./b", "").add("a/b", "").bytes(); },
         ZipError::DuplicateName, "\"a/./b\" and \"a/b\""},
        {"parent_component", [] { return ZipWriter().add("../mod.json", "{}").bytes(); }, ZipError::UnsafeName,
         "\"../mod.json\""},
        {"inner_parent", [] { return ZipWriter().add("a/../../b", "").bytes(); }, ZipError::UnsafeName, "a/../../b"},
        {"backslash_parent", [] { return ZipWriter().add("a\\..\\b", "").bytes(); }, ZipError::UnsafeName, "a\\"},
        {"absolute", [] { return ZipWriter().add("/mod.json", "{}").bytes(); }, ZipError::UnsafeName, "/mod.json"},
        {"dot_parent", [] { return ZipWriter().add("./../mod.json", "{}").bytes(); }, ZipError::UnsafeName,
         "\"./../mod.json\""},
        // Looked up as "/mod.json".
        {"absolute_after_dot", [] { return ZipWriter().add(".//mod.json", "{}").bytes(); }, ZipError::UnsafeName,
         "\".//mod.json\""},
        {"absolute_backslash", [] { return ZipWriter().add("\\mod.json", "{}").bytes(); }, ZipError::UnsafeName,
         "mod.json"},
        {"nul_byte", [] { return ZipWriter().add(std::string("mod.json\0.txt", 13), "{}").bytes(); },
         ZipError::UnsafeName, "mod.json"},
        // Zip bombs that extract one stream many times over.
        {"records_sharing_one_entry",
         [] {
             // "mod.json" takes bytes 0-39 (30-byte header, 8-byte name, 2 bytes of
             // data); "lib1.so" starts at 40, and the later records point there too.
             ZipWriter w;
             w.add("mod.json", "{}").add("lib1.so", std::string(4096, '\0'), ZipMethod::Deflate);
             for (const char* name : {"lib2.so", "lib3.so"}) {
                 ZipWriterEntry e;
                 e.name = name;
                 e.data = std::string(4096, '\0');
                 e.method = ZipMethod::Deflate;
                 // Three records now claim the entry at 40, and the message is expected to name
                 // the first two of them in directory order, lib1.so and lib2.so.
                 e.directory_local_offset = 40;
                 w.add(e);
             }
             return w.bytes();
         },
         ZipError::Overlapping, "\"lib1.so\" and \"lib2.so\" share bytes of the archive"},
        {"data_covering_the_next_entry",
         [] {
             // "a": header 0-30, data from 31; "b": header 33-63, data 64-65. A
             // compressed size of 35 makes the data of "a" run to the end of "b".
             ZipWriterEntry a;
             a.name = "a";
             a.data = "xy";
             // The data then covers bytes 31 to 65, ending exactly where "b" ends. It still lies
             // before the directory, so the bounds check lets it pass and only the overlap check
             // can refuse it.
             a.declared_compressed_size = 35;
             return ZipWriter().add(a).add("b", "zz").bytes();
         },
         ZipError::Overlapping, "\"a\" and \"b\" share bytes"},
        {"header_inside_the_previous_entry",
         [] {
             // The record of "b" points at byte 29, inside "a" (header and name take
             // bytes 0-30): no local header there, so "b" counts at least its fixed
             // 30 bytes, 29-58.
             ZipWriterEntry b;
             b.name = "b";
             b.data = "";
             // "a" and "b" are written to bytes 0-30 and 31-61, so the directory starts at 62. The
             // claimed range 29-58 stays in front of it, which leaves the overlap as the only
             // fault.
             b.directory_local_offset = 29;
             return ZipWriter().add("a", "").add(b).bytes();
         },
         ZipError::Overlapping, "\"a\" and \"b\""},
    };
}

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class ZipOpenRefusal : public ::testing::TestWithParam<OpenCase> {};

// An open that fails must give no archive and fill in both the code and the message. Only a part
// of the message is compared, so its wording may change around that part.
TEST_P(ZipOpenRefusal, NamesTheFault) {
    const OpenCase& c = GetParam();
    const auto bytes = c.build();
    ZipResult result;
    EXPECT_EQ(open(bytes, result), nullptr);
    EXPECT_EQ(result.error, c.error) << result.detail;
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipOpenRefusal, ::testing::ValuesIn(open_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// None of these has a component that is exactly "..", so a mere search for two dots in the name
// would wrongly refuse them. The suite name can be shared with the parameterized tests because
// those are registered under the prefix Archives/.
TEST(ZipOpenRefusal, DotsThatAreNotParentComponentsAreKept) {
    const auto bytes = ZipWriter().add("..hidden", "").add("a/b..c/.../d", "").add("./e", "").bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;
    EXPECT_EQ(archive->size(), 3u);
}

// --- Entries refused when read --------------------------------------------

struct ReadCase {
    const char* name;
    ZipWriterEntry entry;
    // The limit handed to read, which the test also uses as the bound on what the read may
    // allocate.
    std::uint64_t cap;
    ZipError error;
    const char* detail;
};

// A zstd frame that does not record its content size, as streaming writers
// make; fed in two calls, so the writer does not know the size either and
// keeps the window it is given (0: its level's).
std::string zstd_unsized(const std::string& data, int window_log = 0) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log);
    // The bound for one-shot compression plus some slack, so that a single ending call has room
    // for the whole frame.
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const std::size_t half = data.size() / 2;
    ZSTD_inBuffer first{data.data(), half, 0};
    // This call starts the frame while the total size is still unknown. Passing all the data in
    // one ending call would let zstd work the size out and shrink the window to fit.
    ZSTD_compressStream2(context, &output, &first, ZSTD_e_continue);
    ZSTD_inBuffer second{data.data() + half, data.size() - half, 0};
    const std::size_t left = ZSTD_compressStream2(context, &output, &second, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    // Zero means that the frame is complete and fully written out. It is an EXPECT because an
    // ASSERT would return without a value, which a function returning a string cannot do.
    EXPECT_EQ(left, 0u);
    out.resize(output.pos);
    return out;
}

// The fixed name matters: the refusal test reads "payload" by name and looks for it, in quotes, in
// the message.
ZipWriterEntry entry(std::string data, ZipMethod method) {
    ZipWriterEntry e;
    e.name = "payload";
    e.data = std::move(data);
    e.method = method;
    return e;
}

// Takes the entry by value, so the change is made to a private copy and the altered entry can be
// written as one expression inside a table.
template <class F>
ZipWriterEntry with(ZipWriterEntry e, F change) {
    change(e);
    return e;
}

std::vector<ReadCase> read_cases() {
    // 2,097,152 bytes, twice the limit of its cases. Declared honestly it is refused for its size;
    // declared as 1,000 bytes it passes the limit and has to be stopped during decompression.
    const std::string zeros(2 * kMiB, '\0');
    return {
        {"declared_4_gib", with(entry("tiny", ZipMethod::Stored), [](auto& e) {
             // The size below is 2^32, one more than 32 bits can hold, so it can only be declared
             // through the zip64 field.
             e.zip64 = true;
             e.declared_size = std::uint64_t{4} << 30;
         }), kMiB, ZipError::TooLarge, "declared size 4294967296 is above the limit of 1048576"},
        {"honest_bomb_over_cap", entry(zeros, ZipMethod::Deflate), kMiB, ZipError::TooLarge, "2097152"},
        {"deflate_bomb_lying_size",
         with(entry(zeros, ZipMethod::Deflate), [](auto& e) { e.declared_size = 1000; }), kMiB, ZipError::BadData,
         "inflates past its declared size of 1000"},
        {"zstd_bomb_lying_size", with(entry(zeros, ZipMethod::Zstd), [](auto& e) { e.declared_size = 1000; }), kMiB,
         ZipError::BadData, "decompresses past its declared size of 1000"},
        {"deflate_short", with(entry("abcdef", ZipMethod::Deflate), [](auto& e) { e.declared_size = 10; }), kMiB,
         ZipError::BadData, "inflates to 6 bytes, not its declared 10"},
        // The frame says 6 bytes, so 10 are refused before decoding...
        {"zstd_short", with(entry("abcdef", ZipMethod::Zstd), [](auto& e) { e.declared_size = 10; }), kMiB,
         ZipError::BadData, "declares 10 bytes, more than its 15 compressed bytes can decompress to"},
        // ... and a frame without a content size is decoded and found short.
        {"zstd_short_unsized", with(entry(std::string(5000, 'a'), ZipMethod::Zstd), [](auto& e) {
             e.payload = zstd_unsized(e.data);
             // Since the frame records no size, and its bytes could well yield 6,000, nothing
             // contradicts the claim until decoding ends at 5,000.
             e.declared_size = 6000;
         }), kMiB, ZipError::BadData, "decompresses to 5000 bytes, not its declared 6000"},
        {"crc_mismatch", with(entry("content", ZipMethod::Deflate), [](auto& e) { e.declared_crc = 0x12345678; }),
         kMiB, ZipError::BadData, "CRC-32 mismatch"},
        {"stored_crc_mismatch", with(entry("content", ZipMethod::Stored), [](auto& e) { e.declared_crc = 1; }), kMiB,
         ZipError::BadData, "CRC-32"},
        {"stored_sizes_differ",
         with(entry("content", ZipMethod::Stored), [](auto& e) { e.declared_compressed_size = 3; }), kMiB,
         ZipError::BadData, "stored sizes differ"},
        {"deflate_truncated",
         with(entry(noise(5000, 3), ZipMethod::Deflate),
              [](auto& e) { e.payload = zarnet_test::deflate_raw(e.data).substr(0, 2000); }),
         kMiB, ZipError::BadData, "damaged or truncated"},
        {"deflate_garbage", with(entry("abc", ZipMethod::Deflate), [](auto& e) { e.payload = std::string(8, '\xFF'); }),
         kMiB, ZipError::BadData, "damaged"},
        {"zstd_garbage", with(entry("abc", ZipMethod::Zstd), [](auto& e) { e.payload = std::string(32, 'x'); }), kMiB,
         ZipError::BadData, "Unknown frame descriptor"},
        // A frame of zstd 0.7's format asking for a window of 84 MB: refused
        // before its decoder allocates one.
        {"zstd_pre_release_format", with(entry("abc", ZipMethod::Zstd), [](auto& e) {
             // The length is given explicitly because the string contains zero bytes, at the first
             // of which the constructor from a plain pointer would stop.
             e.payload = std::string("\x27\xb5\x2f\xfd\xa0\xf3\x00\x00\x05\x40\x00\x00\x00\x01\x00\x27\x2a\xc0\x02", 19);
             e.declared_size = 1000;
         }), kMiB, ZipError::Unsupported, "zstd data of a format before zstd 1.0"},
        {"unknown_method", with(entry("abc", ZipMethod::Stored), [](auto& e) { e.method = ZipMethod{12}; }), kMiB,
         ZipError::Unsupported, "compression method 12"},
        // "before" takes bytes 0-37 and the payload's own header starts at 38;
        // its record points 2 bytes into that header, where no other entry lies.
        {"local_header_missing",
         with(entry("abc", ZipMethod::Stored), [](auto& e) { e.directory_local_offset = 40; }), kMiB,
         ZipError::BadDirectory, "no local header at 40"},
    };
}

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ZipReadRefusal : public ::testing::TestWithParam<ReadCase> {};

// Opening must succeed in each of these cases: the faults lie in the entry's data, its method or
// what its record declares, and they come to light only when the entry is read.
TEST_P(ZipReadRefusal, RefusesWithoutAllocatingPastTheCap) {
    const ReadCase& c = GetParam();
    ZipWriter writer;
    writer.add("before", "ok");
    writer.add(c.entry);
    const auto bytes = writer.bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;

    std::vector<char> out{'x', 'y'};
    // Created after the archive is open and out is filled, just before the read, so that the setup
    // does not count.
    zarnet_test::AllocProbe probe;
    result = archive->read("payload", c.cap, out);
    // Taken before the checks, because building their strings may allocate too.
    const std::size_t largest = probe.largest();
    EXPECT_EQ(result.error, c.error) << result.detail;
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
    EXPECT_NE(result.detail.find("\"payload\""), std::string::npos) << result.detail;
    EXPECT_TRUE(out.empty());
    EXPECT_LE(largest, c.cap);
    // The archive stays usable.
    ASSERT_TRUE(archive->read("before", 10, out));
    EXPECT_EQ(as_string(out), "ok");
}

INSTANTIATE_TEST_SUITE_P(Entries, ZipReadRefusal, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether an entry can be decoded at all is told from its directory record
// alone: damaged data of a supported method passes, and the reads refuse an
// unsupported entry with the same reason.
TEST(ZipCheckSupported, TellsMethodAndEncryptionWithoutLookingAtTheData) {
    struct Case {
        ZipWriterEntry entry;
        // Compared as the complete message, unlike the tables above, so any change of wording in
        // the reader has to be repeated here.
        const char* detail; // empty: supported
    };
    // The pairs also fix which reason wins: a Deflate64 entry that is flagged as encrypted is
    // reported as encrypted, so the user is not told to change the method when a password stands
    // in the way.
    const std::vector<Case> cases = {
        {entry("abc", ZipMethod::Stored), ""},
        {entry("abc", ZipMethod::Deflate), ""},
        {entry("abc", ZipMethod::Zstd), ""},
        {with(entry("abc", ZipMethod::Deflate), [](auto& e) { e.declared_crc = 1; }), ""},
        {zarnet_test::deflate64_entry("payload", "abc"),
         "\"payload\" is packed with Deflate64 (compression method 9), which this program cannot read; re-pack it "
         "with ordinary deflate"},
        {with(entry("abc", ZipMethod::Stored), [](auto& e) { e.method = ZipMethod{14}; }),
         "\"payload\" is packed with LZMA (compression method 14), which this program cannot read; re-pack it with "
         "ordinary deflate"},
        {with(entry("abc", ZipMethod::Stored), [](auto& e) { e.method = ZipMethod{7}; }),
         "\"payload\" is packed with compression method 7, which this program cannot read; re-pack it with ordinary "
         "deflate"},
        {zarnet_test::encrypted_entry("payload", "abc"),
         "\"payload\" is encrypted, which this program cannot read; re-pack it without a password"},
        {with(zarnet_test::deflate64_entry("payload", "abc"), [](auto& e) { e.flags = 1; }),
         "\"payload\" is encrypted, which this program cannot read; re-pack it without a password"},
        // AES: the method tells, whatever the flag says.
        {with(entry("abc", ZipMethod::Stored), [](auto& e) { e.method = ZipMethod{99}; }),
         "\"payload\" is encrypted, which this program cannot read; re-pack it without a password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name + " method " + std::to_string(static_cast<int>(c.entry.method)));
        // The entry under test has index 1. Index 0 is an ordinary one, used at the end to show
        // that support is judged per entry.
        const auto bytes = ZipWriter().add("before", "ok").add(c.entry).bytes();
        ZipResult result;
        auto archive = open(bytes, result);
        // An unsupported method or encryption does not stop the archive from opening, so its other
        // entries stay within reach.
        ASSERT_TRUE(archive) << result.detail;
        result = archive->check_supported(1);
        std::vector<char> out;
        const ZipResult read = archive->read(1, kMiB, out);
        // The result of the read is not looked at for supported entries, since one of them carries
        // a false checksum: check_supported accepts it, while a read would have to refuse it.
        if (*c.detail == '\0') {
            EXPECT_TRUE(result) << result.detail;
            continue;
        }
        EXPECT_EQ(result.error, ZipError::Unsupported);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_EQ(read.error, ZipError::Unsupported);
        EXPECT_EQ(read.detail, c.detail);
        EXPECT_TRUE(archive->check_supported(0));
    }
}

// A directory that claims more than the compressed bytes can decompress to is
// refused before anything is allocated or written, whatever the cap allows;
// a claim the bytes could hold but do not costs only the data they give.
TEST(ZipDeclaredSize, AClaimTheDataCannotHoldIsRefusedBeforeAnyAllocation) {
    // Static, so that the lambdas in the table can name it without capturing it.
    static constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    struct Case {
        const char* name;
        ZipWriterEntry entry;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"stored", with(entry("tiny", ZipMethod::Stored), [](auto& e) { e.declared_size = kGiB; }),
         "stored sizes differ"},
        {"deflate", with(entry(std::string(1000, 'x'), ZipMethod::Deflate), [](auto& e) { e.declared_size = kGiB; }),
         "declares 1073741824 bytes, more than its"},
        {"zstd", with(entry(std::string(1000, 'x'), ZipMethod::Zstd), [](auto& e) { e.declared_size = kGiB; }),
         "compressed bytes can decompress to"},
        {"zstd_unsized", with(entry(std::string(1000, 'x'), ZipMethod::Zstd), [](auto& e) {
             e.payload = zstd_unsized(e.data);
             e.declared_size = kGiB;
         }),
         "compressed bytes can decompress to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipWriterEntry lying = c.entry;
        lying.name = "lumir.json";
        // 1 GiB would still fit a 32-bit field. This sends the claim through the zip64 field, so
        // that path is held to the same check.
        lying.zip64 = true;
        const auto bytes = ZipWriter().add(lying).bytes();
        ZipResult result;
        auto archive = open(bytes, result);
        ASSERT_TRUE(archive) << result.detail;

        std::vector<std::uint8_t> out;
        zarnet_test::AllocProbe probe;
        // The limit is four times the claim, so the refusal cannot come from the limit. Deflate
        // yields at most about 1,032 bytes per packed byte, so 1 GiB would need over a million
        // packed bytes, and these 1,000 repeated characters take only a few.
        result = archive->read(std::size_t{0}, 4 * kGiB, out);
        EXPECT_EQ(result.error, ZipError::BadData);
        EXPECT_NE(result.detail.find("\"lumir.json\""), std::string::npos) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_LT(probe.largest(), kMiB);
        EXPECT_TRUE(out.empty());
        // Straight into a buffer that claims the room: refused before a byte is written.
        std::uint8_t guard[8] = {};
        // The buffer really has 8 bytes, whatever size is passed, so this call is valid only as
        // long as the claim is refused before any output.
        EXPECT_EQ(archive->read_to(0, 4 * kGiB, guard, kGiB).error, ZipError::BadData);
    }
}

// A claim far above the packed size is streamed, and a stream needs the
// window its frame declares: the standard levels' windows are accepted, a
// frame asking for a gigabyte of window for a megabyte of data is refused.
TEST(ZipDeclaredSize, StreamedZstdFramesGetTheStandardWindowsButNoLarger) {
    const std::string data(kMiB, 'a');
    ZipWriterEntry plain = entry(data, ZipMethod::Zstd);
    plain.name = "plain";
    plain.payload = zstd_unsized(data);
    ZipWriterEntry greedy = entry(data, ZipMethod::Zstd);
    greedy.name = "greedy";
    // A window log of 30 declares a window of 2^30 bytes, 1 GiB, for 1 MiB of data.
    greedy.payload = zstd_unsized(data, 30);
    const auto bytes = ZipWriter().add(plain).add(greedy).bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;
    // A precondition of the test. If 8 times the packed size already covered the entry, the first
    // buffer could hold all of it, nothing would be streamed and the window would not matter.
    ASSERT_LT(archive->entry(0).compressed_size * 8, archive->entry(0).uncompressed_size);
    std::vector<char> out;
    ASSERT_TRUE(archive->read("plain", 4 * kMiB, out)) << result.detail;
    EXPECT_EQ(as_string(out), data);
    std::vector<char> fresh; // a reused capacity would hold it at once, needing no window
    result = archive->read("greedy", 4 * kMiB, fresh);
    EXPECT_EQ(result.error, ZipError::BadData);
    EXPECT_NE(result.detail.find("too much memory"), std::string::npos) << result.detail;
    // Into a buffer of its own size it needs no window at all.
    std::vector<std::uint8_t> buffer(kMiB);
    EXPECT_TRUE(archive->read_to(1, 4 * kMiB, buffer.data(), buffer.size()));
}

TEST(ZipDeclaredSize, TheBufferGrowsWithTheDataActuallyInflated) {
    // 100 KB of noise may claim up to 1,032 times its size; it inflates to
    // what it holds, and the buffer never got near the 50 MB claimed.
    const std::string data = noise(100000, 7);
    // The noise packs to about 100,000 bytes, which could give up to some 103 million, so a claim
    // of 50 million passes the plausibility check and the data has to be inflated.
    ZipWriterEntry e = entry(data, ZipMethod::Deflate);
    e.declared_size = 50'000'000;
    const auto bytes = ZipWriter().add(e).add("after", std::string(3 * kMiB, 'z'), ZipMethod::Deflate).bytes();
    ZipResult result;
    auto archive = open(bytes, result);
    ASSERT_TRUE(archive) << result.detail;
    std::vector<char> out;
    {
        // The block limits the probe to this one read. The later reads of a 3 MiB entry need
        // larger buffers and would break the bound.
        zarnet_test::AllocProbe probe;
        // 64 MiB is 67,108,864 bytes, above the claimed 50 million, so the limit does not refuse
        // the entry first.
        result = archive->read("payload", 64 * kMiB, out);
        // A buffer of 8 times the packed size is about 800 KB and already holds all 100,000 bytes.
        // Sizing it from the claim would take 50 MB.
        EXPECT_LT(probe.largest(), 2 * kMiB);
    }
    EXPECT_EQ(result.error, ZipError::BadData);
    EXPECT_NE(result.detail.find("inflates to 100000 bytes, not its declared 50000000"), std::string::npos)
        << result.detail;
    EXPECT_TRUE(out.empty());
    // A true entry many times its packed size still reads whole, and reuses
    // the caller's buffer.
    ASSERT_TRUE(archive->read("after", 64 * kMiB, out)) << result.detail;
    EXPECT_EQ(as_string(out), std::string(3 * kMiB, 'z'));
    // If the second read leaves the data at the same address, it used the room the vector already
    // had. Replacing the vector inside read would still give the right bytes but fail here.
    const char* kept = out.data();
    ASSERT_TRUE(archive->read("after", 64 * kMiB, out));
    EXPECT_EQ(out.data(), kept);
}

// --- Files ----------------------------------------------------------------

TEST(ZipFile, MapsTheFileWhileOpenAndLeavesNothingBehind) {
    TempDir dir;
    const fs::path good = dir.path / "good.nzm";
    ZipWriter().add("mod.json", "{\"id\":1}", ZipMethod::Deflate).write(good);
    const fs::path bad = dir.path / "bad.nzm";
    {
        // The stream is a temporary, destroyed at the end of this statement. The text is therefore
        // on disk, and the descriptor closed, before the count below is taken.
        std::ofstream(bad) << "this is not a zip archive";
    }
    // The baseline for the counts below. Both files are written and closed by now, so any later
    // difference comes from the reader.
    const std::size_t fds = zarnet_test::open_fd_count();

    ZipResult result;
    {
        auto archive = ZipArchive::open_file(good, result);
        ASSERT_TRUE(archive) << result.detail;
        // The entries are served from a mapping of the file, and the next check shows that no
        // descriptor stays open for it: a mapping remains valid after its descriptor is closed.
        EXPECT_TRUE(zarnet_test::is_mapped(good));
        EXPECT_EQ(zarnet_test::open_fd_count(), fds);
        std::vector<char> out;
        ASSERT_TRUE(archive->read("mod.json", 100, out));
        EXPECT_EQ(as_string(out), "{\"id\":1}");
    }
    // The archive went out of scope at the brace above, and the mapping must go with it.
    EXPECT_FALSE(zarnet_test::is_mapped(good));

    // result still holds the success from above, so each failing open from here on has to
    // overwrite it.
    EXPECT_EQ(ZipArchive::open_file(bad, result), nullptr);
    EXPECT_EQ(result.error, ZipError::NotAZip);
    // A file that was opened but turned out not to be a zip must not stay mapped either.
    EXPECT_FALSE(zarnet_test::is_mapped(bad));

    EXPECT_EQ(ZipArchive::open_file(dir.path / "missing.nzm", result), nullptr);
    EXPECT_EQ(result.error, ZipError::CannotOpen);
    EXPECT_NE(result.detail.find("missing.nzm"), std::string::npos);

    // On Linux a folder can be opened for reading like a file, so a successful open alone does not
    // show that there is a file to map.
    EXPECT_EQ(ZipArchive::open_file(dir.path, result), nullptr);
    EXPECT_EQ(result.error, ZipError::CannotOpen);

    const fs::path empty = dir.path / "empty.nzm";
    // A mapping of length zero is an error on POSIX systems. The expected answer is nevertheless
    // that this is not a zip, not that the file cannot be opened.
    std::ofstream(empty).close();
    EXPECT_EQ(ZipArchive::open_file(empty, result), nullptr);
    EXPECT_EQ(result.error, ZipError::NotAZip);
    // Covers all the failed opens together: none of them may leave a descriptor behind.
    EXPECT_EQ(zarnet_test::open_fd_count(), fds);
}

} // namespace
