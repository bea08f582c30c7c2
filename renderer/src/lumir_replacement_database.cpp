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

// --- Reading a pack's database as a stream ----------------------------------
//
// A pack's database may hold hundreds of thousands of entries (tens of
// megabytes), and a document of the JSON library costs several times its
// text. So it is read through the library's event parser: the database's
// five members are followed as they come, and only one value at a time is
// built as a document, an entry of an array member (or the configuration),
// holding just the keys its conversion reads. That value goes through the
// same from_json as a whole document would, so the verdict and the database
// are the ones json::parse and get<ReplacementDatabase>() give, with the
// memory of one entry (and of the database being read, when it is kept).
//
// What makes the verdicts alike: a syntax error anywhere wins, with the
// library's own message; a member given twice counts by its last value, as
// the document's object keeps it; the members are converted, and their
// errors found, in the order from_json(ReplacementDatabase) takes them, each
// array in its order; and a value a conversion only asks the type of (a
// container where a number, a string, a member text or an object of other
// keys is read) is built empty, of its own type, so the type error reads the
// same.

namespace {

// The keys of an object a conversion reads, with what it reads under each;
// a value of any other key is left out. An array met where a shape is
// asked for is built empty.
struct Shape {
    struct Field {
        const char *key;
        const Shape *shape;
    };
    std::initializer_list<Field> fields;
    const Shape *find(const std::string &key) const {
        for (const Field &field : fields) {
            if (key == field.key) {
                return field.shape;
            }
        }
        return nullptr;
    }
};

const Shape LeafShape{};
const Shape ConfigurationShape{{{"configurationVersion", &LeafShape},
                                {"autoPath", &LeafShape},
                                {"defaultOperation", &LeafShape},
                                {"defaultShift", &LeafShape},
                                {"hashVersion", &LeafShape}}};
const Shape HashesShape{{{"lumir", &LeafShape}, {"lumirv1", &LeafShape}, {"rice", &LeafShape}}};
const Shape TextureShape{
    {{"path", &LeafShape}, {"hashes", &HashesShape}, {"operation", &LeafShape}, {"shift", &LeafShape}}};
const Shape OperationFilterShape{{{"wildcard", &LeafShape}, {"operation", &LeafShape}}};
const Shape ShiftFilterShape{{{"wildcard", &LeafShape}, {"shift", &LeafShape}}};

// Builds one value from the parser's events, as its shape keeps it.
class ShapedValue {
public:
    void begin(const Shape *shape) {
        root = json();
        shape_ = shape;
        levels.clear();
        skipped = 0;
    }
    // Each returns true once the value is complete.
    bool scalar(json value) {
        if (skipped > 0) {
            return false;
        }
        if (levels.empty()) {
            root = std::move(value);
            return true;
        }
        Level &level = levels.back();
        if (level.slot != nullptr) {
            *level.slot = std::move(value);
            level.slot = nullptr;
        }
        return false;
    }
    bool start(bool object) {
        if (skipped > 0) {
            skipped++;
            return false;
        }
        json *target = &root;
        const Shape *shape = shape_;
        if (!levels.empty()) {
            Level &level = levels.back();
            target = level.slot;
            shape = level.slotShape;
            level.slot = nullptr;
        }
        if (target == nullptr) {
            skipped = 1; // a key no conversion reads
            return false;
        }
        if (object) {
            *target = json::object();
            levels.push_back({target, shape});
        } else {
            *target = json::array(); // read for its type only
            skipped = 1;
        }
        return false;
    }
    void key(const std::string &name) {
        if (skipped > 0 || levels.empty()) {
            return;
        }
        Level &level = levels.back();
        level.slotShape = level.shape->find(name);
        // The last value of a key given twice is the one kept, as in a document.
        level.slot = level.slotShape != nullptr ? &(*level.node)[name] : nullptr;
    }
    bool end() {
        if (skipped > 0) {
            return --skipped == 0 && levels.empty();
        }
        levels.pop_back();
        return levels.empty();
    }
    json root;

private:
    struct Level {
        json *node;
        const Shape *shape;
        json *slot = nullptr;
        const Shape *slotShape = nullptr;
    };
    const Shape *shape_ = nullptr;
    std::vector<Level> levels;
    int skipped = 0; // depth inside a value left out
};

// The parser's event handler for a whole database.
class PackDatabaseReader {
public:
    // `keep`: the entries are kept in `read` (otherwise only judged).
    explicit PackDatabaseReader(bool keep) : keep(keep) {}

    bool null() { return value(json(nullptr)); }
    bool boolean(bool v) { return value(json(v)); }
    bool number_integer(json::number_integer_t v) { return value(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t &) { return value(json(v)); }
    bool string(json::string_t &v) { return value(json(std::move(v))); }
    bool binary(json::binary_t &) { return true; } // not in JSON text
    bool start_object(size_t) { return open(true); }
    bool start_array(size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t &name) {
        if (skipping > 0) {
            return true;
        }
        if (building) {
            shaped.key(name);
        } else if (depth == 1) {
            member = memberOf(name);
            if (member != None) {
                states[member] = {}; // the last of a key given twice counts
                clearMember(member);
            }
        }
        return true;
    }
    template <class Exception>
    bool parse_error(size_t, const std::string &, const Exception &e) {
        syntaxError = jsonErrorText(e.what());
        return false;
    }

    // The first conversion error, in the order from_json takes the members.
    std::string error() const {
        if (!syntaxError.empty()) {
            return syntaxError;
        }
        if (!rootError.empty()) {
            return rootError;
        }
        for (const MemberState &state : states) {
            if (!state.error.empty()) {
                return state.error;
            }
        }
        return {};
    }

    ReplacementDatabase read;

private:
    enum Member { Configuration, Textures, OperationFilters, ShiftFilters, ExtraFiles, MemberCount, None };
    struct MemberState {
        std::string error;
    };

    static Member memberOf(const std::string &name) {
        static constexpr const char *names[] = {"configuration", "textures", "operationFilters", "shiftFilters",
                                                "extraFiles"};
        for (size_t i = 0; i < MemberCount; i++) {
            if (name == names[i]) {
                return Member(i);
            }
        }
        return None;
    }

    void clearMember(Member m) {
        switch (m) {
        case Configuration: read.configuration = {}; break;
        case Textures: read.textures.clear(); break;
        case OperationFilters: read.operationFilters.clear(); break;
        case ShiftFilters: read.shiftFilters.clear(); break;
        case ExtraFiles: read.extraFiles.clear(); break;
        default: break;
        }
    }

    static const Shape *elementShape(Member m) {
        switch (m) {
        case Textures: return &TextureShape;
        case OperationFilters: return &OperationFilterShape;
        case ShiftFilters: return &ShiftFilterShape;
        default: return &LeafShape;
        }
    }

    // Runs a conversion of the library, keeping its first type error.
    template <class F>
    void convert(Member m, F &&f) {
        if (!states[m].error.empty()) {
            return;
        }
        try {
            f();
        } catch (const json::exception &e) {
            states[m].error = jsonErrorText(e.what());
        }
    }

    template <class T>
    void element(std::vector<T> &list, Member m) {
        convert(m, [&] {
            T item = shaped.root.get<T>();
            if (keep) {
                list.push_back(std::move(item));
            }
        });
    }

    // A built value is complete: the member, or one element of it.
    void complete() {
        building = false;
        if (depth == 0) {
            // The root, not an object: the library's words for it.
            try {
                (void)shaped.root.get<json::object_t>();
            } catch (const json::exception &e) {
                rootError = jsonErrorText(e.what());
            }
            return;
        }
        if (member == Configuration) {
            convert(member, [&] { read.configuration = shaped.root.get<ReplacementConfiguration>(); });
            return;
        }
        if (depth == 1) {
            // Not an array where one is read: the conversion's own error.
            switch (member) {
            case Textures: convert(member, [&] { (void)shaped.root.get<std::vector<ReplacementTexture>>(); }); break;
            case OperationFilters:
                convert(member, [&] { (void)shaped.root.get<std::vector<ReplacementOperationFilter>>(); });
                break;
            case ShiftFilters:
                convert(member, [&] { (void)shaped.root.get<std::vector<ReplacementShiftFilter>>(); });
                break;
            case ExtraFiles: convert(member, [&] { (void)shaped.root.get<std::vector<std::string>>(); }); break;
            default: break;
            }
            return;
        }
        switch (member) {
        case Textures: element(read.textures, member); break;
        case OperationFilters: element(read.operationFilters, member); break;
        case ShiftFilters: element(read.shiftFilters, member); break;
        case ExtraFiles: element(read.extraFiles, member); break;
        default: break;
        }
    }

    // Starts building the value that begins here: the root when it is no
    // object, a member's value, or an element of an array member.
    void begin() {
        shaped.begin(depth == 0                ? &LeafShape
                     : depth == 2              ? elementShape(member)
                     : member == Configuration ? &ConfigurationShape
                                               : &LeafShape);
        building = true;
    }

    bool value(json v) {
        if (skipping > 0) {
            return true;
        }
        if (!building) {
            if (depth == 1 && member == None) {
                return true; // a member no conversion reads
            }
            begin();
        }
        if (shaped.scalar(std::move(v))) {
            complete();
        }
        return true;
    }

    bool open(bool object) {
        if (skipping > 0) {
            skipping++;
            return true;
        }
        if (!building) {
            if (depth == 0 && object) {
                depth = 1; // the database itself
                return true;
            }
            if (depth == 1 && member == None) {
                skipping = 1;
                return true;
            }
            if (depth == 1 && member != Configuration && !object) {
                depth = 2; // an array member: its elements are built one by one
                return true;
            }
            begin();
        }
        shaped.start(object);
        return true;
    }

    bool close() {
        if (skipping > 0) {
            skipping--;
        } else if (building) {
            if (shaped.end()) {
                complete();
            }
        } else if (depth == 2) {
            depth = 1; // the end of an array member
        } else {
            depth = 0; // the end of the database
        }
        return true;
    }

    bool keep;
    int depth = 0;     // 0: before the database, 1: in it, 2: in an array member
    int skipping = 0;  // depth inside something passed over
    Member member = None;
    bool building = false;
    ShapedValue shaped;
    MemberState states[MemberCount];
    std::string rootError;
    std::string syntaxError;
};

// Reads the whole text; false with `error` set when it is no database.
bool readPackDatabase(const uint8_t *data, size_t size, PackDatabaseReader &reader, std::string &error) {
    error.clear();
    if (size == 0) {
        error = "the file is empty";
        return false;
    }
    json::sax_parse(data, data + size, &reader, json::input_format_t::json, true, false);
    error = reader.error();
    return error.empty();
}

} // namespace

bool ReplacementDatabase::parsePackDatabase(const uint8_t *data, size_t size, ReplacementDatabase &database,
                                            std::string &error) {
    PackDatabaseReader reader(true);
    if (!readPackDatabase(data, size, reader, error)) {
        return false;
    }
    // As from_json(ReplacementDatabase) ends: the version read only chose
    // the default shift.
    reader.read.configuration.configurationVersion = ReplacementConfiguration::Version;
    reader.read.buildHashMaps();
    database = std::move(reader.read);
    return true;
}

bool ReplacementDatabase::checkPackDatabase(const uint8_t *data, size_t size, std::string &error) {
    PackDatabaseReader reader(false);
    return readPackDatabase(data, size, reader, error);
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
