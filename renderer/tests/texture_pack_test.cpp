// Texture-pack file systems: zip containers and folders behind one interface,
// and how hostile or damaged packs are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "lumir/lumir_texture_pack.h"
#include "lumir_temp_folder.h"
#include "zip_writer.hpp"

namespace fs = std::filesystem;
using namespace Lumir;
using zarnet_test::ZipMethod;
using zarnet_test::ZipWriter;
using zarnet_test::ZipWriterEntry;

namespace {

// Fixes the folder's name prefix, so that each test needs only a plain declaration.
class TempDir : public LumirTest::TempFolder {
public:
    TempDir() : TempFolder("lumir-pack") {}
};

// Creates the parent folders too. The stream is a temporary that closes at the end of its
// statement, so the data is in the file when the function returns.
void writeFile(const fs::path &path, const std::string &data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Gathers the names into a set, so the tests do not depend on the order in which a pack lists its
// files.
std::set<std::string> listed(const FileSystem &fileSystem) {
    std::set<std::string> names;
    for (auto it = fileSystem.begin(); it != fileSystem.end(); ++it) {
        names.insert(*it);
    }
    return names;
}

// Returns the file's text, or "<failed>", which no test uses as content. The buffer has exactly
// the size that the pack reports, so a size that is too small or too large makes the comparison or
// the load fail.
std::string loadText(const FileSystem &fileSystem, const std::string &path, std::string *error = nullptr) {
    std::string data(fileSystem.getSize(path), '\0');
    std::string reason;
    if (!fileSystem.loadChecked(path, reinterpret_cast<uint8_t *>(data.data()), data.size(), reason)) {
        if (error != nullptr) {
            *error = reason;
        }
        return "<failed>";
    }
    return data;
}

// --- Zip packs -------------------------------------------------------------

TEST(TextureZipPack, ListsFilesUnderTheBaseFolderWithForwardSlashes) {
    TempDir dir;
    const fs::path zip = dir.path / "pack.lmz";
    ZipWriterEntry unknownMethod;
    unknownMethod.name = "pack/bzip.png";
    // An entry with a method that the pack does not read must not spoil the archive: it is missing
    // from the list, while its neighbours load.
    unknownMethod.method = static_cast<ZipMethod>(12);
    unknownMethod.payload = "xx";
    ZipWriter()
        .add("pack/a.dds", "dds bytes", ZipMethod::Deflate)
        .add("pack/sub/b.png", "png bytes", ZipMethod::Zstd)
        .add("pack\\tex\\x.png", "backslashed")
        .add("pack/dir/", "")
        .add(unknownMethod)
        .add("other/c.png", "other")
        .write(zip);

    const auto pack = FileSystemZip::create(zip.string(), "pack");
    ASSERT_NE(pack, nullptr);
    // Names lose the base folder and the slash after it, so "pack/sub/b.png" becomes "sub/b.png".
    // The folder entry, the unreadable entry and the file under "other" do not appear.
    EXPECT_EQ(listed(*pack), (std::set<std::string>{"a.dds", "sub/b.png", "tex/x.png"}));
    EXPECT_EQ(loadText(*pack, "a.dds"), "dds bytes");
    EXPECT_EQ(loadText(*pack, "sub/b.png"), "png bytes");
    EXPECT_EQ(loadText(*pack, "tex/x.png"), "backslashed");
    EXPECT_FALSE(pack->exists("bzip.png"));
    EXPECT_FALSE(pack->exists("dir/"));
    // Lookups are exact: canonical form is the path itself.
    EXPECT_EQ(pack->makeCanonical("A.DDS"), "A.DDS");
    EXPECT_FALSE(pack->exists("A.DDS"));

    const auto root = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(listed(*root).count("other/c.png"), 1u);
    // The base folder is given without a trailing slash. With one, the pack still opens, but no
    // entry falls under it and the list is empty.
    const auto slashed = FileSystemZip::create(zip.string(), "pack/");
    ASSERT_NE(slashed, nullptr);
    EXPECT_TRUE(listed(*slashed).empty());
}

// Archivers run on "." name entries "./lumir.json": the "." components name
// nothing, with either separator and under a base folder too.
TEST(TextureZipPack, DotComponentsNameNothing) {
    TempDir dir;
    const fs::path zip = dir.path / "dotted.lmz";
    ZipWriter()
        .add("./", "")
        .add("./lumir.json", "database")
        .add("./pack/./a.dds", "dds bytes", ZipMethod::Deflate)
        .add(".\\pack\\b.png", "backslashed")
        .write(zip);
    const auto root = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(root, nullptr);
    // The bare "./" entry leaves no name once its dot is dropped, so it is not listed.
    EXPECT_EQ(listed(*root), (std::set<std::string>{"lumir.json", "pack/a.dds", "pack/b.png"}));
    EXPECT_EQ(loadText(*root, "lumir.json"), "database");
    std::vector<uint8_t> bytes;
    // loadWhole sizes the vector itself, unlike loadChecked, where the caller provides the buffer.
    ASSERT_TRUE(root->loadWhole("lumir.json", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "database");
    // A database's path with a "." component names the same file.
    EXPECT_EQ(root->makeCanonical("./pack/./a.dds"), "pack/a.dds");
    EXPECT_EQ(root->makeCanonical("Pack/A.dds"), "Pack/A.dds"); // letter case still counts

    const auto pack = FileSystemZip::create(zip.string(), "pack");
    ASSERT_NE(pack, nullptr);
    // The dots are dropped before the base folder is compared: "./pack/./a.dds" becomes
    // "pack/a.dds" and then "a.dds".
    EXPECT_EQ(listed(*pack), (std::set<std::string>{"a.dds", "b.png"}));
    EXPECT_EQ(loadText(*pack, "a.dds"), "dds bytes");
    EXPECT_EQ(FileSystemZip::packPath(".\\tex\\.\\a.png"), "tex/a.png");
}

TEST(TextureZipPack, LoadsIntoALargerBufferAndRefusesASmallerOne) {
    TempDir dir;
    const fs::path zip = dir.path / "pack.lmz";
    ZipWriterEntry wide;
    wide.name = "wide.png";
    wide.data = std::string(3000, 'w');
    wide.method = ZipMethod::Deflate;
    // 3000 bytes would fit the ordinary size fields. The flag writes the entry in zip64 form
    // anyway, and zip64_end does the same for the end of the archive, so both layouts are read
    // without a huge file.
    wide.zip64 = true;
    ZipWriter writer;
    writer.add("a.png", "12345678", ZipMethod::Zstd).add(wide);
    writer.zip64_end = true;
    writer.write(zip);
    const auto pack = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->getSize("a.png"), 8u);
    EXPECT_EQ(loadText(*pack, "wide.png"), wide.data);

    // The fill value marks untouched bytes: the entry takes the first 8 of the 12, and the byte at
    // index 8 must still be 0xEE.
    std::vector<uint8_t> buffer(12, 0xEE);
    std::string error;
    // Seven bytes are one too few for the entry, so the load is refused instead of cut short.
    EXPECT_FALSE(pack->loadChecked("a.png", buffer.data(), 7, error));
    EXPECT_NE(error.find("\"a.png\""), std::string::npos) << error;
    ASSERT_TRUE(pack->loadChecked("a.png", buffer.data(), buffer.size(), error));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 8), "12345678");
    EXPECT_EQ(buffer[8], 0xEE); // past the entry: untouched
    // The string was filled by the refusal of the 7-byte buffer, so finding it empty also shows
    // that an old message does not linger.
    EXPECT_FALSE(pack->loadChecked("absent.png", buffer.data(), buffer.size(), error));
    EXPECT_TRUE(error.empty()); // absence is no error to report
}

// The entry's own name is not used, as the test renames each one to "bad.png".
struct HostileEntryCase {
    const char *name;
    ZipWriterEntry entry;
    const char *message; // part of the load failure
};

// googletest calls this to print a parameter. Without it, a failure would show the struct's raw
// bytes.
void PrintTo(const HostileEntryCase &c, std::ostream *os) { *os << c.name; }

class TextureZipPackEntry : public ::testing::TestWithParam<HostileEntryCase> {};

// The archive opens; the damaged entry is still listed and sized (unless its
// size is absurd), but its load fails with a message naming pack and entry.
TEST_P(TextureZipPackEntry, FailsToLoadWithAMessage) {
    const HostileEntryCase &c = GetParam();
    TempDir dir;
    const fs::path zip = dir.path / "hostile.lmz";
    ZipWriterEntry entry = c.entry;
    entry.name = "bad.png";
    ZipWriter().add("good.png", "fine").add(entry).write(zip);
    const auto pack = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->exists("bad.png"));
    // At least 64 bytes, so that the load fails for the damage and not for want of room: declared
    // sizes of 40 and 10, and a refused size of 0, all end up with a 64-byte buffer.
    std::vector<uint8_t> buffer(std::max<uint64_t>(pack->getSize("bad.png"), 64));
    std::string error;
    EXPECT_FALSE(pack->loadChecked("bad.png", buffer.data(), buffer.size(), error));
    EXPECT_NE(error.find(zip.string()), std::string::npos) << error;
    EXPECT_NE(error.find("\"bad.png\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The damage stays with its entry, and another one in the same archive still loads.
    EXPECT_EQ(loadText(*pack, "good.png"), "fine");
}

// Data and method are set first and the forging comes last, so forged fields are not overwritten.
// A plain function pointer is taken, which means that the lambdas passed in cannot capture
// anything.
ZipWriterEntry entryWith(std::string data, ZipMethod method, void (*forge)(ZipWriterEntry &)) {
    ZipWriterEntry e;
    e.data = std::move(data);
    e.method = method;
    forge(e);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureZipPackEntry,
    ::testing::Values(
        HostileEntryCase{"BadLocalSignature",
                         entryWith("data", ZipMethod::Stored, [](ZipWriterEntry &e) { e.local_signature = 0x12345678; }),
                         "no local header"},
        HostileEntryCase{"LocalExtraPastTheMapping",
                         entryWith("data", ZipMethod::Stored, [](ZipWriterEntry &e) { e.local_extra_length = 0xFFFF; }),
                         "data runs past the archive"},
        HostileEntryCase{"CrcMismatch",
                         entryWith("data", ZipMethod::Deflate, [](ZipWriterEntry &e) { e.declared_crc = 1; }),
                         "CRC-32 mismatch"},
        HostileEntryCase{"ShortInflate",
                         entryWith("data", ZipMethod::Deflate, [](ZipWriterEntry &e) { e.declared_size = 40; }),
                         "not its declared 40"},
        HostileEntryCase{"InflatesPastItsSize",
                         entryWith(std::string(100, 'z'), ZipMethod::Deflate,
                                   [](ZipWriterEntry &e) { e.declared_size = 10; }),
                         "past its declared size"},
        HostileEntryCase{"ShortZstd",
                         entryWith("data", ZipMethod::Zstd, [](ZipWriterEntry &e) { e.declared_size = 40; }),
                         "declares 40 bytes, more than its"},
        HostileEntryCase{"Declared4GiB", entryWith("data", ZipMethod::Deflate, [](ZipWriterEntry &e) {
                             // The size needs the zip64 field because the ordinary one has 32 bits
                             // and ends at 4294967295, one less than the size declared here.
                             e.zip64 = true;
                             e.declared_size = uint64_t(4) << 30;
                         }),
                         "4294967296 bytes"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextureZipPack, DeclaredHugeEntryHasNoSize) {
    TempDir dir;
    const fs::path zip = dir.path / "huge.lmz";
    ZipWriterEntry e;
    e.name = "huge.png";
    e.data = "x";
    e.zip64 = true;
    e.method = ZipMethod::Deflate;
    // The cast comes before the shift, since 4 << 30 does not fit in an int.
    e.declared_size = uint64_t(4) << 30;
    ZipWriter().add(e).write(zip);
    const auto pack = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->getSize("huge.png"), 0u); // so no caller allocates it
}

// A directory that claims more than an entry's data can hold gives no size,
// and reading the entry whole refuses it with a message before allocating
// the claim; true entries read whole as before.
TEST(TextureZipPack, AnEntryClaimingMoreThanItsDataHoldsIsRefusedBeforeAllocation) {
    TempDir dir;
    const fs::path zip = dir.path / "lying.lmz";
    ZipWriterEntry lying;
    lying.name = "lumir.json";
    lying.data = "{\"textures\": []}";
    lying.method = ZipMethod::Deflate;
    // Declares 1073741824 bytes for 16 bytes of text. Unlike 4 GiB, this fits the ordinary size
    // field, so it can be caught only by comparing it with the amount of compressed data.
    lying.declared_size = uint64_t(1) << 30;
    // A run of 3 MiB of one letter is about the best case for deflate. It makes sure that the
    // limit on claimed sizes does not refuse an honest entry with a very high ratio.
    const std::string big(3 << 20, 'z');
    ZipWriter().add(lying).add("big.png", big, ZipMethod::Deflate).add("small.png", "fine").write(zip);
    const auto pack = FileSystemZip::create(zip.string(), "");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->getSize("lumir.json"), 0u);

    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pack->loadWhole("lumir.json", bytes));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Texture pack \"" + zip.string() + "\": \"lumir.json\": damaged entry data: "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("declares 1073741824 bytes, more than its"), std::string::npos) << printed;
    // Capacity is checked and not size, because a vector that was enlarged and then cleared would
    // still show the 1 GiB in its capacity.
    EXPECT_LT(bytes.capacity(), size_t(1) << 20);

    ASSERT_TRUE(pack->loadWhole("big.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
    ASSERT_TRUE(pack->loadWhole("small.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "fine");
    EXPECT_FALSE(pack->loadWhole("absent.png", bytes));
}

struct BrokenArchiveCase {
    const char *name;
    // A function and not the bytes themselves, so each archive is built when its test runs. This
    // again allows only lambdas without captures.
    std::vector<uint8_t> (*bytes)();
    const char *message;
};

void PrintTo(const BrokenArchiveCase &c, std::ostream *os) { *os << c.name; }

class TextureZipPackArchive : public ::testing::TestWithParam<BrokenArchiveCase> {};

TEST_P(TextureZipPackArchive, IsRefusedWholeWithAMessage) {
    const BrokenArchiveCase &c = GetParam();
    TempDir dir;
    const fs::path zip = dir.path / "broken.lmz";
    const std::vector<uint8_t> bytes = c.bytes();
    std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    std::string error;
    // This overload hands back the reason for the refusal, which must name the archive's path as
    // well as the fault.
    EXPECT_EQ(FileSystemZip::create(zip.string(), "", error), nullptr);
    EXPECT_NE(error.find(zip.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureZipPackArchive,
    ::testing::Values(
        BrokenArchiveCase{"Empty", [] { return std::vector<uint8_t>(); }, "not a zip archive"},
        BrokenArchiveCase{"Truncated",
                          [] {
                              auto b = ZipWriter().add("a.png", std::string(200, 'a')).bytes();
                              // A zip's end record takes 22 bytes when it has no comment, so
                              // cutting 30 removes all of it and nothing marks the file as an
                              // archive any more.
                              b.resize(b.size() - 30);
                              return b;
                          },
                          "not a zip archive"},
        BrokenArchiveCase{"ParentName", [] { return ZipWriter().add("../x.png", "x").bytes(); }, "\"../x.png\""},
        BrokenArchiveCase{"AbsoluteName", [] { return ZipWriter().add("/etc/x.png", "x").bytes(); },
                          "\"/etc/x.png\""},
        BrokenArchiveCase{"BackslashParent", [] { return ZipWriter().add("tex\\..\\..\\x.png", "x").bytes(); },
                          "unsafe entry name"},
        BrokenArchiveCase{"CountBeyondDirectory",
                          [] {
                              ZipWriter w;
                              w.add("a.png", "a");
                              // The count claims 60000 entries in a directory that holds one. The
                              // number still fits the 16-bit field, so only a check against the
                              // directory's real size can reject it.
                              w.entry_count = 60000;
                              return w.bytes();
                          },
                          "damaged zip directory"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Folder packs ----------------------------------------------------------

TEST(TextureFolderPack, WalksRegularFilesAndLinksInsideTheRootOnly) {
    TempDir dir;
    const fs::path root = dir.path / "pack";
    writeFile(root / "a.png", "a");
    writeFile(root / "sub" / "b.dds", "bb");
    writeFile(dir.path / "outside" / "secret.png", "secret");
    writeFile(dir.path / "outside" / "deep" / "c.png", "c");
    // Three kinds of link: to a file inside the pack, to a file outside it, and to a folder
    // outside it. Only the first may be followed.
    fs::create_symlink(root / "a.png", root / "link.png");
    fs::create_symlink(dir.path / "outside" / "secret.png", root / "escape.png");
    fs::create_directory_symlink(dir.path / "outside" / "deep", root / "linked_folder");

    FileSystemDirectory pack(root);
    // A link inside the root is listed under its target's path.
    EXPECT_EQ(listed(pack), (std::set<std::string>{"a.png", "sub/b.dds"}));
    EXPECT_EQ(loadText(pack, "sub/b.dds"), "bb");

    std::string error;
    // Exactly the length of "secret", so the refusals below cannot be put down to a buffer of the
    // wrong size.
    std::vector<uint8_t> buffer(6);
    EXPECT_FALSE(pack.loadChecked("escape.png", buffer.data(), buffer.size(), error));
    EXPECT_NE(error.find("outside the pack"), std::string::npos) << error;
    EXPECT_FALSE(pack.loadChecked("../outside/secret.png", buffer.data(), buffer.size(), error));
    EXPECT_NE(error.find("\"../outside/secret.png\""), std::string::npos) << error;
    // The size and existence queries must agree with the load, so a caller that asks first learns
    // nothing about a file outside the pack, not even its length.
    EXPECT_EQ(pack.getSize("escape.png"), 0u);
    EXPECT_FALSE(pack.exists("escape.png"));
    EXPECT_FALSE(pack.exists("linked_folder/c.png"));
}

TEST(TextureFolderPack, PathQueriesFollowTheFolder) {
    TempDir dir;
    const fs::path root = dir.path / "pack";
    writeFile(root / "a.png", "abc");
    writeFile(root / "sub" / "b.png", "b");
    writeFile(dir.path / "other.png", "o");
    fs::create_symlink(root / "sub" / "b.png", root / "alias.png");
    FileSystemDirectory pack(root);

    struct Case {
        const char *path;
        bool exists;
        uint64_t size;
        const char *canonical;
    };
    // A folder exists but has size 0, and ".." is allowed while the path stays inside the pack. An
    // alias reports its target's size and path: 1 byte at "sub/b.png". Missing or outside paths
    // have an empty canonical form.
    const Case cases[] = {
        {"", false, 0, ""},
        {"a.png", true, 3, "a.png"},
        {"sub", true, 0, "sub"},
        {"sub/../a.png", true, 3, "a.png"},
        {"sub/../missing.png", false, 0, ""},
        {"alias.png", true, 1, "sub/b.png"},
        {"../other.png", false, 0, ""},
        {"/etc/hostname", false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pack.exists(c.path), c.exists);
        EXPECT_EQ(pack.getSize(c.path), c.size);
        EXPECT_EQ(pack.makeCanonical(c.path), c.canonical);
    }
}

TEST(TextureFolderPack, AShortReadFails) {
    TempDir dir;
    writeFile(dir.path / "a.png", "abc");
    FileSystemDirectory pack(dir.path);
    // The file has 3 bytes and the buffer 8. A folder pack refuses this, whereas a zip pack
    // accepts a buffer larger than the entry, so code that serves both has to ask for the exact
    // size.
    std::vector<uint8_t> buffer(8, 0);
    std::string error;
    EXPECT_FALSE(pack.loadChecked("a.png", buffer.data(), buffer.size(), error));
    EXPECT_NE(error.find("only 3 of 8 bytes"), std::string::npos) << error;
    EXPECT_TRUE(pack.loadChecked("a.png", buffer.data(), 3, error));
    EXPECT_FALSE(pack.loadChecked("absent.png", buffer.data(), 3, error));
}

} // namespace
