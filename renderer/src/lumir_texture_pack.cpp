/*
 * Reads texture pack files from a zip archive or a folder behind one interface. Loads that fail
 * return false, with a message when there is more to say than that the file is missing. Names
 * should pass through makeCanonical first, since zip lookups compare the text exactly. The zip
 * index is built once in the constructor, while the folder version resolves the path on each call
 * and refuses one that leads outside the root.
 */
#include "lumir/lumir_texture_pack.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "zarzip/zip_archive.hpp"

namespace Lumir {

namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string &text) { return "\"" + text + "\""; }

// True when `path` is `root` or lies below it (both canonical).
bool isInside(const fs::path &path, const fs::path &root) {
    // Compares whole components, so /packs/ab does not count as inside /packs/a, as a plain text
    // prefix would.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) {
            break; // a trailing separator of the root
        }
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

// The root relative to itself is a single dot; that becomes an empty name.
std::string genericText(const fs::path &path) {
    std::string text = path.generic_string();
    return text == "." ? std::string() : text;
}

} // namespace

// A missing file stays silent: loadChecked then returns false with an empty error.
bool FileSystem::load(const std::string &path, uint8_t *destination, uint64_t destinationSize) const {
    std::string error;
    if (loadChecked(path, destination, destinationSize, error)) {
        return true;
    }
    if (!error.empty()) {
        fprintf(stderr, "%s\n", error.c_str());
    }
    return false;
}

// Size 0 stands for missing, refused and empty files alike, and they fail here. A failed load
// leaves bytes resized, so its content must not be used.
bool FileSystem::loadWhole(const std::string &path, std::vector<uint8_t> &bytes) const {
    const uint64_t size = getSize(path);
    if (size == 0) {
        return false;
    }
    bytes.resize(size);
    return load(path, bytes.data(), size);
}

// --- Zip packs -------------------------------------------------------------

struct FileSystemZip::Implementation {
    // Keyed by the name within the pack, with basePath removed. It does not change after the
    // constructor, which keeps iterators into it valid.
    std::unordered_map<std::string, FileSystemZipInfo> entryMap;
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
    std::string zipPath;
    std::unique_ptr<zarzip::ZipArchive> archive; // holds the read-only mapping
    // Ends in a slash unless empty, so that base a does not match ab/x.png.
    std::string basePath;
    bool opened = false;
    std::string openError;
};

namespace {

// Walks the index in the hash map's order, which is unspecified.
class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    using Position = std::unordered_map<std::string, FileSystemZipInfo>::const_iterator;
    explicit FileSystemZipIterator(Position position) : position(position) {}
    const std::string &value() override { return position->first; }
    void increment() override { ++position; }
    // Null or an iterator of another kind fails the cast and compares unequal.
    bool compare(const FileSystemIteratorImplementation *other) const override {
        const auto *zip = dynamic_cast<const FileSystemZipIterator *>(other);
        return zip != nullptr && zip->position == position;
    }

private:
    Position position;
};

} // namespace

// The constructor records a failed open instead of throwing; this turns it into a null result with
// the reason in error.
std::unique_ptr<FileSystemZip> FileSystemZip::create(const std::string &zipPath, const std::string &basePath,
                                                     std::string &error) {
    auto fileSystem = std::make_unique<FileSystemZip>(zipPath, basePath);
    if (!fileSystem->isOpen()) {
        error = fileSystem->openError();
        return nullptr;
    }
    error.clear();
    return fileSystem;
}

std::unique_ptr<FileSystemZip> FileSystemZip::create(const std::string &zipPath, const std::string &basePath) {
    std::string error;
    auto fileSystem = create(zipPath, basePath, error);
    if (fileSystem == nullptr) {
        fprintf(stderr, "%s\n", error.c_str());
    }
    return fileSystem;
}

// A failed open leaves the index empty, so lookups miss before they reach the null archive.
FileSystemZip::FileSystemZip(const std::string &zipPath, const std::string &basePath)
    : impl(std::make_unique<Implementation>()) {
    zarzip::ZipResult result;
    impl->zipPath = zipPath;
    if (!basePath.empty()) {
        impl->basePath = basePath + "/";
    }
    // The archive is mapped, not read: only the central directory is touched.
    impl->archive = zarzip::ZipArchive::open_file(zipPath, result);
    impl->opened = impl->archive != nullptr;
    if (!impl->opened) {
        impl->openError = "Texture pack " + inQuotes(zipPath) + " cannot be opened: " + zarzip::reason_of(result);
    } else {
        const zarzip::ZipArchive &archive = *impl->archive;
        impl->entryMap.reserve(archive.size());
        for (size_t i = 0; i < archive.size(); i++) {
            const zarzip::ZipEntry &entry = archive.entry(i);
            std::string name = packPath(entry.name);
            // A trailing slash marks a folder entry.
            if (name.empty() || name.back() == '/') {
                continue;
            }
            if (!impl->basePath.empty()) {
                // Entries outside the base are left out; with base textures, textures/a.png is
                // kept as a.png.
                if (name.compare(0, impl->basePath.size(), impl->basePath) != 0) {
                    continue;
                }
                name.erase(0, impl->basePath.size());
            }
            FileSystemZipInfo info;
            // In the zip format 0 is stored, 8 is deflate and 93 is Zstandard. The default case
            // continues the entry loop, so an entry with another method looks missing.
            switch (entry.method) {
            case 0: info.compressionMethod = 0; break;
            case 8: info.compressionMethod = 1; break;
            case 93: info.compressionMethod = 2; break;
            default: continue;
            }
            info.localHeaderOffset = entry.local_header_offset;
            info.compressedSize = entry.compressed_size;
            info.uncompressedSize = entry.uncompressed_size;
            info.crc32 = entry.crc32;
            info.entryIndex = uint32_t(i);
            // 'a\b' and 'a/b', or '.\a' and 'a', are one name once separators agree; the later wins.
            impl->entryMap.insert_or_assign(std::move(name), info);
        }
    }
    // Made after the map is filled, as inserts can rehash it and invalidate iterators.
    impl->endIterator = std::make_shared<FileSystemZipIterator>(impl->entryMap.cend());
}

FileSystemZip::~FileSystemZip() = default;

// Applied to entry names here and to requested names through makeCanonical, so that the two meet
// in one form.
std::string FileSystemZip::packPath(const std::string &entryName) {
    std::string name = entryName;
    for (char &c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return zarzip::lookup_name(name);
}

bool FileSystemZip::isOpen() const { return impl->opened; }

const std::string &FileSystemZip::openError() const { return impl->openError; }

FileSystem::Iterator FileSystemZip::begin() const {
    return Iterator(std::make_shared<FileSystemZipIterator>(impl->entryMap.cbegin()));
}

FileSystem::Iterator FileSystemZip::end() const { return Iterator(impl->endIterator); }

// The path must already have the form packPath gives. An unknown one fails with an empty error;
// the other failures fill it.
bool FileSystemZip::loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                                std::string &error) const {
    error.clear();
    const auto it = impl->entryMap.find(path);
    if (it == impl->entryMap.end()) {
        return false;
    }
    const std::string prefix = "Texture pack " + inQuotes(impl->zipPath) + ": " + inQuotes(path) + ": ";
    if (it->second.uncompressedSize > FileSystem::MaxFileSize) {
        error = prefix + "declares " + std::to_string(it->second.uncompressedSize) + " bytes, above the limit of " +
                std::to_string(FileSystem::MaxFileSize);
        return false;
    }
    // Checked before reading: a 100-byte entry is refused for a 64-byte buffer.
    if (destinationSize < it->second.uncompressedSize) {
        error = prefix + std::to_string(it->second.uncompressedSize) + " bytes do not fit in " +
                std::to_string(destinationSize);
        return false;
    }
    // Straight from the mapping into the caller's buffer: local header and
    // data bounds, exact size and CRC-32 are all checked on the way.
    const zarzip::ZipResult result =
        impl->archive->read_to(it->second.entryIndex, FileSystem::MaxFileSize, destination, destinationSize);
    if (!result) {
        error = prefix + zarzip::reason_of(result);
        return false;
    }
    return true;
}

// One lookup serves both the size test and the read. Failures are printed here because there is no
// error argument to carry them.
bool FileSystemZip::loadWhole(const std::string &path, std::vector<uint8_t> &bytes) const {
    const auto it = impl->entryMap.find(path);
    if (it == impl->entryMap.end() || it->second.uncompressedSize == 0) {
        return false;
    }
    const zarzip::ZipResult result = impl->archive->read(it->second.entryIndex, FileSystem::MaxFileSize, bytes);
    if (!result) {
        fprintf(stderr, "Texture pack %s: %s: %s\n", inQuotes(impl->zipPath).c_str(), inQuotes(path).c_str(),
                zarzip::reason_of(result).c_str());
        return false;
    }
    return true;
}

// Gives 0 for a missing entry, for one that the archive's check rejects, and for an empty one.
uint64_t FileSystemZip::getSize(const std::string &path) const {
    const auto it = impl->entryMap.find(path);
    if (it == impl->entryMap.end() || !impl->archive->check(it->second.entryIndex, FileSystem::MaxFileSize)) {
        return 0;
    }
    return it->second.uncompressedSize;
}

// Tests the index alone, so it can be true where getSize gives 0.
bool FileSystemZip::exists(const std::string &path) const { return impl->entryMap.count(path) != 0; }

std::string FileSystemZip::makeCanonical(const std::string &path) const { return packPath(path); }

// --- Folder packs ----------------------------------------------------------

namespace {

// Walks a folder tree, resting on regular files. settle runs after construction and after each
// step, so the position is a file to list or the end.
class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // The end of a walk.
    FileSystemDirectoryIterator() = default;
    // Without the option to follow folder links, linked folders are not entered. A root that
    // cannot be opened raises an exception here.
    FileSystemDirectoryIterator(const fs::path &rootPath, const fs::path &canonicalRoot)
        : walk(rootPath, fs::directory_options::none), rootPath(rootPath), canonicalRoot(canonicalRoot) {
        settle();
    }

    const std::string &value() override {
        if (!relativeValid) {
            // fs::relative resolves links, so a linked file is listed under its target's name, as
            // in makeCanonical. The text is worked out on demand and kept until the next
            // increment.
            relativePath = genericText(fs::relative(walk->path(), rootPath));
            relativeValid = true;
        }
        return relativePath;
    }

    void increment() override {
        relativeValid = false;
        ++walk; // raises on an unreadable tree, as the walk itself does
        settle();
    }

    bool compare(const FileSystemIteratorImplementation *other) const override {
        const auto *folder = dynamic_cast<const FileSystemDirectoryIterator *>(other);
        return folder != nullptr && folder->walk == walk;
    }

private:
    // Advances to a regular file (after following a symbolic link) whose
    // target lies inside the root, or to the end.
    void settle() {
        for (; walk != fs::recursive_directory_iterator(); ++walk) {
            std::error_code ec;
            // This test follows links, and an error counts as not regular, so a dangling link is
            // passed over.
            if (!walk->is_regular_file(ec)) {
                continue;
            }
            if (walk->is_symlink(ec)) {
                const fs::path target = fs::canonical(walk->path(), ec);
                if (ec || !isInside(target, canonicalRoot)) {
                    // The link's path is made relative without resolving it, so the message names
                    // the link and not its target.
                    fprintf(stderr, "Texture pack \"%s\": \"%s\" links outside the pack; left out\n",
                            rootPath.c_str(), genericText(walk->path().lexically_relative(rootPath)).c_str());
                    continue;
                }
            }
            return;
        }
    }

    fs::recursive_directory_iterator walk;
    fs::path rootPath;
    fs::path canonicalRoot;
    std::string relativePath;
    bool relativeValid = false;
};

} // namespace

// Later paths are compared with the canonical root. weakly_canonical accepts a root that does not
// exist; should it fail, the normalised absolute path stands in.
FileSystemDirectory::FileSystemDirectory(const fs::path &rootPath)
    : rootPath(rootPath), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {
    std::error_code ec;
    canonicalRoot = fs::weakly_canonical(rootPath, ec);
    if (ec) {
        canonicalRoot = fs::absolute(rootPath, ec).lexically_normal();
    }
}

FileSystemDirectory::~FileSystemDirectory() = default;

FileSystem::Iterator FileSystemDirectory::begin() const {
    return Iterator(std::make_shared<FileSystemDirectoryIterator>(rootPath, canonicalRoot));
}

FileSystem::Iterator FileSystemDirectory::end() const { return Iterator(endIterator); }

// Resolves a name to an existing path inside the pack, or returns an empty path. Links and .. are
// resolved before the test, so it judges the real target: an existing ../a.png is refused, and so
// is a link to it. error is set for a path that leads outside and left alone for a missing one.
fs::path FileSystemDirectory::confined(const std::string &path, std::string *error) const {
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    // An absolute path replaces rootPath in this join, so the test below matters for it too.
    fs::path canonical = fs::canonical(rootPath / path, ec);
    if (ec) {
        return {};
    }
    if (!isInside(canonical, canonicalRoot)) {
        if (error != nullptr) {
            *error = "Texture pack " + inQuotes(rootPath.string()) + ": " + inQuotes(path) +
                     " leads outside the pack; refused";
        }
        return {};
    }
    return canonical;
}

bool FileSystemDirectory::loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                                      std::string &error) const {
    error.clear();
    const fs::path file = confined(path, &error);
    if (file.empty()) {
        return false;
    }
    const std::string prefix = "Texture pack " + inQuotes(rootPath.string()) + ": " + inQuotes(path) + ": ";
    if (destinationSize > FileSystem::MaxFileSize) {
        error = prefix + std::to_string(destinationSize) + " bytes requested, above the limit of " +
                std::to_string(FileSystem::MaxFileSize);
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream.is_open()) {
        error = prefix + "cannot be opened";
        return false;
    }
    // destinationSize is taken as the file's expected size: a shorter file fails below, and a
    // longer one is read up to that size.
    stream.read(reinterpret_cast<char *>(destination), std::streamsize(destinationSize));
    const auto got = uint64_t(stream.gcount());
    if (got != destinationSize) {
        // A file that shrank after it was sized must not pass as whole.
        error = prefix + "only " + std::to_string(got) + " of " + std::to_string(destinationSize) +
                " bytes could be read";
        return false;
    }
    return true;
}

uint64_t FileSystemDirectory::getSize(const std::string &path) const {
    const fs::path file = confined(path, nullptr);
    if (file.empty()) {
        return 0;
    }
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    // Oversized files report 0, so loadWhole stops before it allocates.
    if (ec || size > FileSystem::MaxFileSize) {
        return 0;
    }
    return uint64_t(size);
}

// Whatever resolves inside the pack counts, folders included.
bool FileSystemDirectory::exists(const std::string &path) const { return !confined(path, nullptr).empty(); }

// Gives the resolved target's name with forward slashes, or an empty string for a missing or
// refused path. A path that leads outside is also reported.
std::string FileSystemDirectory::makeCanonical(const std::string &path) const {
    std::string error;
    const fs::path file = confined(path, &error);
    if (file.empty()) {
        if (!error.empty()) {
            fprintf(stderr, "%s\n", error.c_str());
        }
        return {};
    }
    return genericText(file.lexically_relative(canonicalRoot));
}

} // namespace Lumir
