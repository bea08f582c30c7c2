// Read-only views of a texture pack: a folder tree or a zip container
// (".lmz"), possibly with the pack in a folder of the archive. Everything that
// reads a pack goes through `FileSystem`; paths are pack-relative texts with
// '/' separators.
//
// Packs are downloaded, so nothing a pack holds may reach outside it: a zip
// entry named absolutely or with ".." refuses the whole archive, a folder
// path (or symbolic link) whose canonical form leaves the root is refused, no
// file above `FileSystem::MaxFileSize` is handed out, and a load succeeds
// only when the whole file arrived (zip entries also at their exact size and
// CRC-32). Each refusal prints a message naming the pack and the file.
//
// Threads: after construction a file system holds no mutable state; load,
// getSize, exists and makeCanonical may run on several threads at once. An
// iterator belongs to the thread that walks with it and must not outlive its
// file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarzip {
class ZipArchive;
}

namespace Lumir {

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    virtual const std::string &value() = 0;
    virtual void increment() = 0;
    virtual bool compare(const FileSystemIteratorImplementation *other) const = 0;
};

class FileSystem {
public:
    // No pack file larger than this is read or sized (a hostile archive can
    // declare any size; callers allocate what getSize says).
    static constexpr uint64_t MaxFileSize = uint64_t(1) << 30;

    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(std::shared_ptr<FileSystemIteratorImplementation> implementation)
            : implementation(std::move(implementation)) {}
        const std::string &operator*() const { return implementation->value(); }
        Iterator &operator++() {
            implementation->increment();
            return *this;
        }
        bool operator==(const Iterator &other) const {
            return implementation->compare(other.implementation.get());
        }
        bool operator!=(const Iterator &other) const { return !(*this == other); }

    private:
        std::shared_ptr<FileSystemIteratorImplementation> implementation;
    };

    virtual ~FileSystem() = default;
    virtual Iterator begin() const = 0;
    virtual Iterator end() const = 0;
    // True when the whole file was read into the destination; failures other
    // than an absent file are printed with the pack's and the file's name.
    virtual bool load(const std::string &path, uint8_t *destination, uint64_t destinationSize) const;
    // The same, with the reason of a failure in `error` instead of printed.
    virtual bool loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                             std::string &error) const = 0;
    // The whole file into `bytes`, resized to it; false when the file is
    // absent or empty, or (printed as load prints it) cannot be read. A zip
    // entry's buffer grows with the data actually inflated, so a size its
    // directory claims but its data lacks costs nothing.
    virtual bool loadWhole(const std::string &path, std::vector<uint8_t> &bytes) const;
    // 0 when the file is absent, refused or larger than MaxFileSize.
    virtual uint64_t getSize(const std::string &path) const = 0;
    virtual bool exists(const std::string &path) const = 0;
    // The canonical pack-relative form of the path; empty when there is none.
    virtual std::string makeCanonical(const std::string &path) const = 0;
};

struct FileSystemZipInfo {
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint32_t compressionMethod = 0; // 0 stored, 1 deflate, 2 Zstandard
    uint32_t entryIndex = 0;        // the archive's own record of the entry
};

class FileSystemZip : public FileSystem {
public:
    // The path a zip entry is known by, before a base path is taken off:
    // '\' read as '/', and the "." components left out as in every lookup
    // of the zip reader ("./lumir.json" is the database).
    static std::string packPath(const std::string &entryName);
    // Null when the archive cannot be mapped, opened or indexed; the reason,
    // naming the archive (and the entry), is printed.
    static std::unique_ptr<FileSystemZip> create(const std::string &zipPath, const std::string &basePath);
    // The same with the reason returned in `error` instead of printed.
    static std::unique_ptr<FileSystemZip> create(const std::string &zipPath, const std::string &basePath,
                                                 std::string &error);
    FileSystemZip(const std::string &zipPath, const std::string &basePath);
    ~FileSystemZip() override;
    bool isOpen() const;
    // Why the archive did not open; empty when it did.
    const std::string &openError() const;

    Iterator begin() const override;
    Iterator end() const override;
    bool loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                     std::string &error) const override;
    bool loadWhole(const std::string &path, std::vector<uint8_t> &bytes) const override;
    // 0 also for an entry whose declared size its compressed data cannot hold.
    uint64_t getSize(const std::string &path) const override;
    bool exists(const std::string &path) const override;
    // The path with its "." components left out (packPath), otherwise
    // unchanged: lookups are exact.
    std::string makeCanonical(const std::string &path) const override;

    struct Implementation;

private:
    std::unique_ptr<Implementation> impl;
};

class FileSystemDirectory : public FileSystem {
public:
    // Always succeeds; problems with the folder show when it is walked or read.
    explicit FileSystemDirectory(const std::filesystem::path &rootPath);
    ~FileSystemDirectory() override;

    // Walking raises std::filesystem::filesystem_error when the tree cannot
    // be read. Symbolic links to folders are not entered; a symbolic link to
    // a file is listed when its target lies inside the root.
    Iterator begin() const override;
    Iterator end() const override;
    bool loadChecked(const std::string &path, uint8_t *destination, uint64_t destinationSize,
                     std::string &error) const override;
    uint64_t getSize(const std::string &path) const override;
    bool exists(const std::string &path) const override;
    // '.', '..' and symbolic links resolved, relative to the root; empty when
    // the file does not exist or lies outside the root.
    std::string makeCanonical(const std::string &path) const override;

    const std::filesystem::path &root() const { return rootPath; }

private:
    // The canonical form of root / path when it exists and lies inside the
    // root; empty otherwise (with the reason in `error` when it leaves it).
    std::filesystem::path confined(const std::string &path, std::string *error) const;

    std::filesystem::path rootPath;
    std::filesystem::path canonicalRoot; // as far as it exists at construction
    std::shared_ptr<FileSystemIteratorImplementation> endIterator;
};

} // namespace Lumir
