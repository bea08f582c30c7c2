// The texture-pack database "lumir.json": which image replaces the texture of
// a 64-bit texture hash, how it is loaded (operation) and how its texture
// coordinates are shifted, with wildcard filters for entries left on "auto".
// The file format is shared with packs made by other tools and is kept
// exactly: key-sorted objects, enumeration texts, defaults of absent keys.
//
// A database has no lock; the texture cache uses it under its replacement
// mutex.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace Lumir {

class FileSystem;

extern const std::string ReplacementDatabaseFilename;    // "lumir.json"
extern const std::string ReplacementLowMipCacheFilename; // "lumir-low-mip-cache.bin"
extern const std::string ReplacementPackExtension;       // ".lmz"
extern const std::vector<std::string> ReplacementKnownExtensions; // ".dds", ".png": the probing order

enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };
enum class ReplacementAutoPath : uint32_t { Lumir = 0, Rice = 1 };

struct ReplacementConfiguration {
    static constexpr uint32_t Version = 3;
    static constexpr uint32_t HashVersion = 5; // the newest hash version

    ReplacementAutoPath autoPath = ReplacementAutoPath::Lumir;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = Version;
    uint32_t hashVersion = HashVersion;
};

struct ReplacementHashes {
    std::string lumir; // the 64-bit texture hash as hexadecimal text
    std::string rice;
};

struct ReplacementTexture {
    std::string path; // empty: found by automatic naming
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

// The file found for one hash in one pack.
struct ReplacementResolvedPath {
    uint32_t fileSystemIndex = 0;
    uint64_t hash = 0;
    std::string relativePath; // '/' separators, with its extension
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation entryOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift entryShift = ReplacementShift::Auto;
};

using ReplacementResolvedPathMap = std::unordered_map<uint64_t, ReplacementResolvedPath>;

struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles; // kept as read; nothing else uses them
    std::unordered_map<uint64_t, uint32_t> hashToTextureIndex;

    // Overwrites the entry indexed under the entry's hash, or appends it.
    uint32_t addReplacement(const ReplacementTexture &texture);
    // Overwrites the entry indexed under `oldHash` and moves its index key.
    void fixReplacement(const std::string &oldHash, const ReplacementTexture &texture);
    // The indexed entry, or a default record.
    ReplacementTexture getReplacement(uint64_t hash) const;
    ReplacementTexture getReplacement(const std::string &hash) const;
    void buildHashMaps();
    ReplacementOperation resolveOperation(const std::string &relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string &relativePath, ReplacementShift shift) const;
    // Fills `resolvedPathMap` with the file of every entry the pack holds.
    // Errors raised while the pack is walked pass out unchanged.
    void resolvePaths(const FileSystem &fileSystem, uint32_t fileSystemIndex,
                      ReplacementResolvedPathMap &resolvedPathMap, bool onlyDDS,
                      std::vector<uint64_t> *hashesMissing = nullptr,
                      std::unordered_set<std::string> *pathsToPreload = nullptr) const;
    void resolveOperations(ReplacementResolvedPathMap &resolvedPathMap) const;
    void resolveShifts(ReplacementResolvedPathMap &resolvedPathMap) const;

    // Hexadecimal text to a hash the way strtoull reads base 16.
    static uint64_t stringToHash(const std::string &text);
    static std::string hashToString(uint32_t hash); // 8 lower-case digits
    static std::string hashToString(uint64_t hash); // 16 lower-case digits
    static std::string toLower(std::string text);
    static bool isExtensionKnown(const std::string &extension);
    // Whether loading a pack may read the file at this pack-relative path:
    // the database, the low-mip cache, or an image that path resolution may
    // pick (a file name ending in a known extension, any letter case). The
    // mod system asks this to tell which entries of a pack must be readable.
    static bool readsPackFile(const std::string &relativePath);
    // Reads a pack's database from the bytes of its file, as loading the pack
    // does: JSON without comments, converted with from_json. False when it
    // does not read, with the reason (the JSON library's message without its
    // id and without the bytes it echoes), `database` left as it was; an
    // empty file, which loading takes for no database, is "the file is
    // empty". The mod system asks this of every pack it opens, so a pack the
    // renderer would get no database from is refused there. The text is
    // read as a stream, one entry built at a time, so reading costs the
    // database it gives and little more. A failure to allocate is thrown,
    // since it says nothing of the bytes.
    static bool parsePackDatabase(const uint8_t *data, size_t size, ReplacementDatabase &database,
                                  std::string &error);
    // parsePackDatabase's verdict without keeping the database: the memory
    // of one entry at a time, whatever the size of the file.
    static bool checkPackDatabase(const uint8_t *data, size_t size, std::string &error);
    // The path without a trailing ".dds" or ".png" of any letter case.
    static std::string removeKnownExtension(const std::string &path);
    static bool endsWith(const std::string &text, const std::string &suffix);
};

// Glob match over bytes: '?' one byte, '*' any run (also across '/').
bool checkWildcard(const std::string &text, const std::string &wildcard);

// Conversion hooks of the JSON library. Reading a value of the wrong JSON type
// raises nlohmann::json::type_error; reading a whole database leaves it
// unchanged then.
void to_json(nlohmann::json &j, const ReplacementOperation &value);
void from_json(const nlohmann::json &j, ReplacementOperation &value);
void to_json(nlohmann::json &j, const ReplacementShift &value);
void from_json(const nlohmann::json &j, ReplacementShift &value);
void to_json(nlohmann::json &j, const ReplacementAutoPath &value);
void from_json(const nlohmann::json &j, ReplacementAutoPath &value);
void to_json(nlohmann::json &j, const ReplacementConfiguration &value);
void from_json(const nlohmann::json &j, ReplacementConfiguration &value);
void to_json(nlohmann::json &j, const ReplacementHashes &value);
void from_json(const nlohmann::json &j, ReplacementHashes &value);
void to_json(nlohmann::json &j, const ReplacementTexture &value);
void from_json(const nlohmann::json &j, ReplacementTexture &value);
void to_json(nlohmann::json &j, const ReplacementOperationFilter &value);
void from_json(const nlohmann::json &j, ReplacementOperationFilter &value);
void to_json(nlohmann::json &j, const ReplacementShiftFilter &value);
void from_json(const nlohmann::json &j, ReplacementShiftFilter &value);
void to_json(nlohmann::json &j, const ReplacementDatabase &value);
void from_json(const nlohmann::json &j, ReplacementDatabase &value);

} // namespace Lumir
