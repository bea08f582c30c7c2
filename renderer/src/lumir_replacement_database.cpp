#include "lumir/lumir_replacement_database.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "lumir/lumir_texture_pack.h"

namespace Lumir {

using json = nlohmann::json;

const std::string ReplacementDatabaseFilename = "lumir.json";
const std::string ReplacementLowMipCacheFilename = "lumir-low-mip-cache.bin";
const std::string ReplacementPackExtension = ".lmz";
const std::vector<std::string> ReplacementKnownExtensions = {".dds", ".png"};

namespace {

constexpr const char *OperationTexts[] = {"preload", "stream", "stall", "auto"};
constexpr const char *ShiftTexts[] = {"none", "half", "auto"};
constexpr const char *AutoPathTexts[] = {"lumir", "rice"};

// A text of the table gives its value; any other JSON value the first one.
template <class Enum, size_t N>
Enum enumFromJson(const json &j, const char *const (&texts)[N]) {
    if (j.is_string()) {
        const auto &text = j.get_ref<const std::string &>();
        for (size_t i = 0; i < N; i++) {
            if (text == texts[i]) {
                return Enum(i);
            }
        }
    }
    return Enum(0);
}

template <class Enum, size_t N>
json enumToJson(Enum value, const char *const (&texts)[N]) {
    const auto index = size_t(value);
    return texts[index < N ? index : 0];
}

// Raises the library's type error unless the value is an object, in the
// words its conversions use ("type must be object, but is array").
const json::object_t &requireObject(const json &j) {
    if (!j.is_object()) {
        (void)j.get<json::object_t>();
    }
    return j.get_ref<const json::object_t &>();
}

// Numbers read as integers; a fraction is cut, a value beyond 32 bits keeps
// its low bits as an integer conversion would, and a float out of range of
// 64 bits reads 0 rather than being converted out of range.
uint32_t readUnsigned(const json &j) {
    if (j.is_number_unsigned()) {
        return uint32_t(j.get<uint64_t>());
    }
    if (j.is_number_integer()) {
        return uint32_t(j.get<int64_t>());
    }
    if (j.is_number_float()) {
        const double value = j.get<double>();
        if (value > -9.2e18 && value < 9.2e18) {
            return uint32_t(int64_t(value));
        }
        return 0;
    }
    return j.get<uint32_t>(); // raises the type error
}

std::string readString(const json &object, const char *key, const std::string &fallback = {}) {
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<std::string>();
}

std::string slashes(std::string text) {
    for (char &c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

} // namespace

void to_json(json &j, const ReplacementOperation &value) { j = enumToJson(value, OperationTexts); }
void from_json(const json &j, ReplacementOperation &value) {
    value = enumFromJson<ReplacementOperation>(j, OperationTexts);
}
void to_json(json &j, const ReplacementShift &value) { j = enumToJson(value, ShiftTexts); }
void from_json(const json &j, ReplacementShift &value) { value = enumFromJson<ReplacementShift>(j, ShiftTexts); }
void to_json(json &j, const ReplacementAutoPath &value) { j = enumToJson(value, AutoPathTexts); }
void from_json(const json &j, ReplacementAutoPath &value) {
    value = enumFromJson<ReplacementAutoPath>(j, AutoPathTexts);
}

void to_json(json &j, const ReplacementConfiguration &value) {
    j = json::object();
    j["configurationVersion"] = ReplacementConfiguration::Version;
    j["autoPath"] = value.autoPath;
    j["defaultOperation"] = value.defaultOperation;
    j["defaultShift"] = value.defaultShift;
    j["hashVersion"] = value.hashVersion;
}

void from_json(const json &j, ReplacementConfiguration &value) {
    requireObject(j);
    ReplacementConfiguration read;
    const auto version = j.find("configurationVersion");
    read.configurationVersion = version == j.end() ? 1 : readUnsigned(*version);
    const auto autoPath = j.find("autoPath");
    read.autoPath = autoPath == j.end() ? ReplacementAutoPath::Lumir : autoPath->get<ReplacementAutoPath>();
    const auto operation = j.find("defaultOperation");
    read.defaultOperation =
        operation == j.end() ? ReplacementOperation::Stream : operation->get<ReplacementOperation>();
    // Older databases meant no shift by default.
    const auto shift = j.find("defaultShift");
    read.defaultShift = shift != j.end()                  ? shift->get<ReplacementShift>()
                        : read.configurationVersion >= 3 ? ReplacementShift::Half
                                                          : ReplacementShift::None;
    const auto hashVersion = j.find("hashVersion");
    read.hashVersion = hashVersion == j.end() ? 1 : readUnsigned(*hashVersion);
    value = read;
}

void to_json(json &j, const ReplacementHashes &value) {
    j = json::object();
    j["lumir"] = value.lumir;
    j["rice"] = value.rice;
}

void from_json(const json &j, ReplacementHashes &value) {
    requireObject(j);
    ReplacementHashes read;
    // "lumirv1" is the older name of the key; it is never written.
    read.lumir = j.contains("lumir") ? readString(j, "lumir") : readString(j, "lumirv1");
    read.rice = readString(j, "rice");
    value = std::move(read);
}

void to_json(json &j, const ReplacementTexture &value) {
    j = json::object();
    j["path"] = value.path;
    j["hashes"] = value.hashes;
    if (value.operation != ReplacementOperation::Auto) {
        j["operation"] = value.operation;
    }
    if (value.shift != ReplacementShift::Auto) {
        j["shift"] = value.shift;
    }
}

void from_json(const json &j, ReplacementTexture &value) {
    requireObject(j);
    ReplacementTexture read;
    read.path = readString(j, "path");
    if (const auto it = j.find("hashes"); it != j.end()) {
        read.hashes = it->get<ReplacementHashes>();
    }
    if (const auto it = j.find("operation"); it != j.end()) {
        read.operation = it->get<ReplacementOperation>();
    }
    if (const auto it = j.find("shift"); it != j.end()) {
        read.shift = it->get<ReplacementShift>();
    }
    value = std::move(read);
}

void to_json(json &j, const ReplacementOperationFilter &value) {
    j = json::object();
    j["wildcard"] = value.wildcard;
    j["operation"] = value.operation;
}

void from_json(const json &j, ReplacementOperationFilter &value) {
    requireObject(j);
    ReplacementOperationFilter read;
    read.wildcard = slashes(readString(j, "wildcard"));
    if (const auto it = j.find("operation"); it != j.end()) {
        read.operation = it->get<ReplacementOperation>();
    }
    value = std::move(read);
}

void to_json(json &j, const ReplacementShiftFilter &value) {
    j = json::object();
    j["wildcard"] = value.wildcard;
    j["shift"] = value.shift;
}

void from_json(const json &j, ReplacementShiftFilter &value) {
    requireObject(j);
    ReplacementShiftFilter read;
    read.wildcard = slashes(readString(j, "wildcard"));
    if (const auto it = j.find("shift"); it != j.end()) {
        read.shift = it->get<ReplacementShift>();
    }
    value = std::move(read);
}

void to_json(json &j, const ReplacementDatabase &value) {
    j = json::object();
    j["configuration"] = value.configuration;
    j["textures"] = value.textures;
    j["operationFilters"] = value.operationFilters;
    j["shiftFilters"] = value.shiftFilters;
    j["extraFiles"] = value.extraFiles;
}

void from_json(const json &j, ReplacementDatabase &value) {
    requireObject(j);
    // Read into a fresh record so that a type error leaves `value` untouched.
    ReplacementDatabase read;
    if (const auto it = j.find("configuration"); it != j.end()) {
        read.configuration = it->get<ReplacementConfiguration>();
    }
    if (const auto it = j.find("textures"); it != j.end()) {
        read.textures = it->get<std::vector<ReplacementTexture>>();
    }
    if (const auto it = j.find("operationFilters"); it != j.end()) {
        read.operationFilters = it->get<std::vector<ReplacementOperationFilter>>();
    }
    if (const auto it = j.find("shiftFilters"); it != j.end()) {
        read.shiftFilters = it->get<std::vector<ReplacementShiftFilter>>();
    }
    if (const auto it = j.find("extraFiles"); it != j.end()) {
        read.extraFiles = it->get<std::vector<std::string>>();
    }
    // The version read only chose the default shift; in memory it is current.
    read.configuration.configurationVersion = ReplacementConfiguration::Version;
    read.buildHashMaps();
    value = std::move(read);
}

namespace {

// The JSON library's message without its "[json.exception.<kind>]" id and
// without the echo of the bytes last read (the pack's own, maybe not text).
std::string jsonErrorText(const std::string &what) {
    std::string text = what;
    if (text.starts_with("[json.exception.")) {
        if (const size_t end = text.find("] "); end != std::string::npos) {
            text.erase(0, end + 2);
        }
    }
    if (const size_t echo = text.find("; last read:"); echo != std::string::npos) {
        text.erase(echo);
    }
    return text;
}

} // namespace

bool ReplacementDatabase::parsePackDatabase(const uint8_t *data, size_t size, ReplacementDatabase &database,
                                            std::string &error) {
    error.clear();
    if (size == 0) {
        error = "the file is empty";
        return false;
    }
    try {
        const json document = json::parse(data, data + size, nullptr, true, false);
        database = document.get<ReplacementDatabase>();
        return true;
    } catch (const json::exception &e) {
        error = jsonErrorText(e.what());
    }
    return false;
}

// --- Wildcards -------------------------------------------------------------

bool checkWildcard(const std::string &text, const std::string &wildcard) {
    size_t s = 0, w = 0;
    size_t star = std::string::npos, matchStart = 0;
    while (s < text.size()) {
        if (w < wildcard.size() && (wildcard[w] == '?' || wildcard[w] == text[s])) {
            s++;
            w++;
        } else if (w < wildcard.size() && wildcard[w] == '*') {
            star = w;
            matchStart = s;
            w++;
        } else if (star != std::string::npos) {
            matchStart++;
            s = matchStart;
            w = star + 1;
        } else {
            return false;
        }
    }
    while (w < wildcard.size() && wildcard[w] == '*') {
        w++;
    }
    return w == wildcard.size();
}

// --- Entries and their index ---------------------------------------------

uint64_t ReplacementDatabase::stringToHash(const std::string &text) {
    return uint64_t(strtoull(text.c_str(), nullptr, 16));
}

std::string ReplacementDatabase::hashToString(uint32_t hash) {
    char text[16];
    snprintf(text, sizeof(text), "%08" PRIx32, hash);
    return text;
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[24];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

std::string ReplacementDatabase::toLower(std::string text) {
    for (char &c : text) {
        c = char(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool ReplacementDatabase::isExtensionKnown(const std::string &extension) {
    for (const std::string &known : ReplacementKnownExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

bool ReplacementDatabase::readsPackFile(const std::string &relativePath) {
    if (relativePath == ReplacementDatabaseFilename || relativePath == ReplacementLowMipCacheFilename) {
        return true;
    }
    // Explicit paths are probed with each known extension (a name may be
    // nothing else); automatic naming takes the text from the last dot.
    const size_t slash = relativePath.rfind('/');
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && isExtensionKnown(toLower(name.substr(dot)));
}

bool ReplacementDatabase::endsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ReplacementDatabase::removeKnownExtension(const std::string &path) {
    const std::string lower = toLower(path);
    for (const std::string &known : ReplacementKnownExtensions) {
        if (endsWith(lower, known)) {
            return path.substr(0, path.size() - known.size());
        }
    }
    return path;
}

void ReplacementDatabase::buildHashMaps() {
    hashToTextureIndex.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.lumir.empty()) {
            hashToTextureIndex[stringToHash(textures[i].hashes.lumir)] = uint32_t(i);
        }
    }
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture &texture) {
    const uint64_t hash = stringToHash(texture.hashes.lumir);
    if (const auto it = hashToTextureIndex.find(hash); it != hashToTextureIndex.end()) {
        textures[it->second] = texture;
        return it->second;
    }
    const auto index = uint32_t(textures.size());
    hashToTextureIndex[hash] = index;
    textures.push_back(texture);
    return index;
}

void ReplacementDatabase::fixReplacement(const std::string &oldHash, const ReplacementTexture &texture) {
    const uint64_t oldValue = stringToHash(oldHash);
    const uint64_t newValue = stringToHash(texture.hashes.lumir);
    const auto it = hashToTextureIndex.find(oldValue);
    if (it == hashToTextureIndex.end()) {
        return;
    }
    const uint32_t index = it->second;
    textures[index] = texture;
    hashToTextureIndex[newValue] = index;
    if (newValue != oldValue) {
        hashToTextureIndex.erase(oldValue);
    }
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto it = hashToTextureIndex.find(hash);
    return it == hashToTextureIndex.end() ? ReplacementTexture() : textures[it->second];
}

ReplacementTexture ReplacementDatabase::getReplacement(const std::string &hash) const {
    return getReplacement(stringToHash(hash));
}

// --- Resolution ------------------------------------------------------------

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string &relativePath,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    ReplacementOperation result = configuration.defaultOperation;
    for (const ReplacementOperationFilter &filter : operationFilters) {
        if (checkWildcard(relativePath, filter.wildcard)) {
            result = filter.operation; // the last matching filter decides
        }
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string &relativePath, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    ReplacementShift result = configuration.defaultShift;
    for (const ReplacementShiftFilter &filter : shiftFilters) {
        if (checkWildcard(relativePath, filter.wildcard)) {
            result = filter.shift;
        }
    }
    return result;
}

void ReplacementDatabase::resolveOperations(ReplacementResolvedPathMap &resolvedPathMap) const {
    for (auto &[hash, record] : resolvedPathMap) {
        record.operation = resolveOperation(record.relativePath, record.entryOperation);
    }
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedPathMap &resolvedPathMap) const {
    for (auto &[hash, record] : resolvedPathMap) {
        record.shift = resolveShift(record.relativePath, record.entryShift);
    }
}

namespace {

// The automatic-naming key of a file name; false when the file is skipped.
bool autoNameKey(const std::string &name, ReplacementAutoPath autoPath, std::string &key) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false; // no extension
    }
    const std::string extension = ReplacementDatabase::toLower(name.substr(dot));
    if (!ReplacementDatabase::isExtensionKnown(extension)) {
        return false;
    }
    if (autoPath == ReplacementAutoPath::Rice) {
        const size_t hash = name.find('#');
        const size_t underscore = name.rfind('_');
        if (hash == std::string::npos || underscore == std::string::npos || underscore <= hash) {
            return false;
        }
        key = ReplacementDatabase::toLower(name.substr(hash + 1, underscore - hash - 1));
    } else {
        key = ReplacementDatabase::toLower(name.substr(0, name.find('.')));
    }
    return true;
}

} // namespace

void ReplacementDatabase::resolvePaths(const FileSystem &fileSystem, uint32_t fileSystemIndex,
                                       ReplacementResolvedPathMap &resolvedPathMap, bool onlyDDS,
                                       std::vector<uint64_t> *hashesMissing,
                                       std::unordered_set<std::string> *pathsToPreload) const {
    // Pass 1: every image of the pack under its automatic-naming key.
    std::unordered_map<std::string, std::string> autoPaths;
    std::string key;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        const std::string relativePath = slashes(*it);
        const size_t slash = relativePath.rfind('/');
        const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
        if (autoNameKey(name, configuration.autoPath, key)) {
            autoPaths[key] = relativePath;
        }
    }

    const auto enter = [&](uint64_t hash, const std::string &path, const ReplacementTexture &entry) {
        if (resolvedPathMap.count(hash) != 0) {
            return; // within one pack the first entry of a hash wins
        }
        ReplacementResolvedPath record;
        record.fileSystemIndex = fileSystemIndex;
        record.hash = hash;
        record.relativePath = path;
        record.entryOperation = entry.operation;
        record.entryShift = entry.shift;
        record.operation = resolveOperation(path, entry.operation);
        record.shift = resolveShift(path, entry.shift);
        if (record.operation == ReplacementOperation::Preload && pathsToPreload != nullptr) {
            pathsToPreload->insert(path);
        }
        resolvedPathMap.emplace(hash, std::move(record));
    };

    // Pass 2: the entries, explicit paths probed in the known extensions' order.
    for (const ReplacementTexture &entry : textures) {
        const uint64_t hash = stringToHash(entry.hashes.lumir);
        if (!entry.path.empty()) {
            const std::string stem = removeKnownExtension(slashes(entry.path));
            bool found = false;
            for (const std::string &extension : ReplacementKnownExtensions) {
                const std::string canonical = fileSystem.makeCanonical(stem + extension);
                if (canonical.empty() || !fileSystem.exists(canonical)) {
                    continue;
                }
                found = true;
                if (!(onlyDDS && extension != ".dds")) {
                    enter(hash, slashes(canonical), entry);
                }
                break;
            }
            if (!found && hashesMissing != nullptr) {
                hashesMissing->push_back(hash);
            }
        } else {
            const std::string &autoKey =
                configuration.autoPath == ReplacementAutoPath::Rice ? entry.hashes.rice : entry.hashes.lumir;
            if (const auto it = autoPaths.find(autoKey); it != autoPaths.end()) {
                enter(hash, it->second, entry);
            }
        }
    }
}

} // namespace Lumir
