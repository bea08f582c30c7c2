/*
 * Converts JSON values into range-checked numbers, strings and vectors, and moves whole documents
 * to and from disk. The member reads go through one helper, which demands an object and supplies
 * the fallback when a key is absent; a value of the wrong type raises a JSON library exception
 * instead. Saving checks the document for non-finite numbers, dumps it to text, writes that to a
 * temporary file and renames it over the target. File errors are not thrown: readText and
 * writeDocument print them to stderr and return false.
 */
#include "lumir/lumir_preset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

#include "lumir_preset_json.h"
#include "lumir_safe_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Type and range checked JSON reads.

namespace Lumir::PresetJson {

void requireObject(const json &value) {
    if (!value.is_object()) {
        throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
    }
}

// Switches on the stored type instead of calling get<float>(), which would also accept a boolean.
float toFloat(const json &value) {
    double number = 0.0;
    switch (value.type()) {
    case json::value_t::number_float:
        number = value.get_ref<const json::number_float_t &>();
        break;
    case json::value_t::number_integer:
        number = double(value.get_ref<const json::number_integer_t &>());
        break;
    case json::value_t::number_unsigned:
        number = double(value.get_ref<const json::number_unsigned_t &>());
        break;
    default:
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    // Read as infinity, the value would be saved as null and the saved file
    // refused whole.
    const float f = float(number);
    // 1e39 is a valid double but becomes infinity as a float, so it is refused here; 1e-50 becomes
    // 0 and passes.
    if (!std::isfinite(f)) {
        throw json::out_of_range::create(406, "number out of range of a 32-bit float: " + value.dump(), &value);
    }
    return f;
}

uint64_t toU64(const json &value) {
    switch (value.type()) {
    case json::value_t::number_unsigned:
        return value.get_ref<const json::number_unsigned_t &>();
    case json::value_t::number_integer:
        return uint64_t(value.get_ref<const json::number_integer_t &>());
    case json::value_t::number_float: {
        // Truncating before the range tests turns -0.5 into -0.0, which is not below zero and so
        // returns 0 through the second test. NaN fails both tests and reaches the throw.
        const double d = std::trunc(value.get_ref<const json::number_float_t &>());
        // Goes through int64_t because converting a negative double straight to an unsigned type
        // is undefined. -1.5 truncates to -1 and wraps to 18446744073709551615, of which toLow32
        // keeps 4294967295.
        if (d >= -9223372036854775808.0 && d < 0.0) return uint64_t(int64_t(d));
        // The bound is 2^64 and exclusive, since 2^64 - 1 has no exact double.
        if (d >= 0.0 && d < 18446744073709551616.0) return uint64_t(d);
        throw json::out_of_range::create(406, "number out of range of a 64-bit integer: " + value.dump(), &value);
    }
    default:
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
}

namespace {

template <typename R, typename F>
R member(const json &object, const char *key, const R &fallback, F convert) {
    requireObject(object);
    const auto it = object.find(key);
    // Only a missing key gives the fallback. A key that is present with null goes to convert and
    // raises a type error.
    return it == object.end() ? fallback : convert(*it);
}

} // namespace

float readFloat(const json &object, const char *key, float fallback) {
    return member(object, key, fallback, [](const json &v) { return toFloat(v); });
}

uint32_t readLow32(const json &object, const char *key, uint32_t fallback) {
    return member(object, key, fallback, [](const json &v) { return toLow32(v); });
}

uint64_t readU64(const json &object, const char *key, uint64_t fallback) {
    return member(object, key, fallback, [](const json &v) { return toU64(v); });
}

bool readBool(const json &object, const char *key, bool fallback) {
    return member(object, key, fallback, [](const json &v) { return v.get<bool>(); });
}

std::string readString(const json &object, const char *key, const std::string &fallback) {
    return member(object, key, fallback, [](const json &v) { return v.get<std::string>(); });
}

hlsl::float3 readFloat3(const json &object, const char *key, hlsl::float3 fallback) {
    return member(object, key, fallback, [](const json &v) { return v.get<hlsl::float3>(); });
}

hlsl::float4 readFloat4(const json &object, const char *key, hlsl::float4 fallback) {
    return member(object, key, fallback, [](const json &v) { return v.get<hlsl::float4>(); });
}

} // namespace Lumir::PresetJson

// Vectors.

namespace hlsl {

namespace {

// Widening a float to double loses nothing, so a finite component reads back as the same float.
template <int N> void writeVector(json &j, const vec<float, N> &v) {
    j = json::array();
    for (int i = 0; i < N; i++) j.push_back(double(v[i]));
}

// at() raises an error when j is not an array or has fewer than N elements. Elements past N are
// ignored.
template <int N> void readVector(const json &j, vec<float, N> &v) {
    for (int i = 0; i < N; i++) v[i] = Lumir::PresetJson::toFloat(j.at(size_t(i)));
}

} // namespace

void to_json(json &j, const float3 &v) { writeVector(j, v); }
void to_json(json &j, const float4 &v) { writeVector(j, v); }
void from_json(const json &j, float3 &v) { readVector(j, v); }
void from_json(const json &j, float4 &v) { readVector(j, v); }

} // namespace hlsl

namespace Lumir {

// Base.

bool PresetBase::readJson(const json &j) {
    // Raises an error when j is not an object, so derived readers call this before looking up
    // their own keys. A preset without the key loads as disabled.
    enabled = PresetJson::readBool(j, "enabled", false);
    return true;
}

bool PresetBase::writeJson(json &j) const {
    j["enabled"] = enabled;
    return true;
}

// Library files.

namespace PresetFile {

namespace {

fs::path withSuffix(const fs::path &path, const char *suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

} // namespace

bool readText(const fs::path &path, std::string &text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // A folder can be opened read-only too, so the S_ISREG test is what refuses it. Until these
    // tests pass, text keeps its old content.
    bool ok = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        text.clear();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            // What was read before the error stays in text, so callers must go by the return
            // value.
            if (n < 0) ok = false;
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
    }
    if (fd >= 0) ::close(fd);
    if (!ok) std::fprintf(stderr, "Unable to open file at %s.\n", path.c_str());
    return ok;
}

void reportReadError(const fs::path &path, const std::exception &error) {
    std::fprintf(stderr, "Unable to open file at %s. %s\n", path.c_str(), error.what());
}

// Puts text in a temporary file first and renames it last, so a failure at any step leaves the old
// target in place. On failure ec holds the cause and the temporary file is removed.
SafeWrite replaceFile(const fs::path &path, const std::string &text, std::error_code &ec) {
    ec.clear();
    const fs::path real = SafeFile::writtenFile(path, ec);
    if (ec) return SafeWrite::TempFailed;
    fs::path temp;
    const int fd = SafeFile::createTemporary(real, ".temp", 0644, temp, ec);
    if (fd < 0) return SafeWrite::TempFailed;
    errno = 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an empty or partial file.
    bool ok = SafeFile::writeAll(fd, text) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write. Its own result counts because some file systems report write errors only there.
    ok = ::close(fd) == 0 && ok;
    SafeWrite result = SafeWrite::Ok;
    if (!ok) {
        // errno was zeroed before the write, so a failure that sets no code is reported as EIO
        // rather than as success.
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        result = SafeWrite::WriteFailed;
    } else if (fs::is_regular_file(path, ec)) {
        // Copied rather than moved, so the target never goes missing between the backup and the
        // rename. A failed backup stops the save.
        fs::copy_file(path, withSuffix(path, ".bak"), fs::copy_options::overwrite_existing, ec);
        if (ec) result = SafeWrite::BackupFailed;
    }
    if (result == SafeWrite::Ok) {
        // On a first save there is no file at path, and the is_regular_file test may have left
        // "not found" in ec. That is not an error here.
        ec.clear();
        fs::rename(temp, real, ec);
        if (ec) result = SafeWrite::WriteFailed;
    }
    if (result != SafeWrite::Ok) {
        // A separate code keeps remove from overwriting the cause held in ec.
        std::error_code ignored;
        fs::remove(temp, ignored);
        return result;
    }
    // A failure here leaves a correct file; only the rename's durability is lost.
    SafeFile::syncFolderOf(real);
    return SafeWrite::Ok;
}

namespace {

// Where the first number in j that is not finite lies, if any.
std::optional<json::json_pointer> firstNonFinite(const json &j, const json::json_pointer &at) {
    switch (j.type()) {
    case json::value_t::number_float:
        if (!std::isfinite(j.get_ref<const json::number_float_t &>())) return at;
        return std::nullopt;
    case json::value_t::array:
        // Walks depth first and extends the pointer at each level, so a bad number in the first
        // element of "presets" is reported under /presets/0.
        for (size_t i = 0; i < j.size(); i++) {
            if (auto found = firstNonFinite(j[i], at / i)) return found;
        }
        return std::nullopt;
    case json::value_t::object:
        for (const auto &[key, value] : j.items()) {
            if (auto found = firstNonFinite(value, at / key)) return found;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

bool writeDocument(const fs::path &path, const json &j) {
    // Checked before any file is touched, because dump() would write such a number as null without
    // an error.
    if (const std::optional<json::json_pointer> at = firstNonFinite(j, json::json_pointer())) {
        std::fprintf(stderr, "Error when saving file to %s. The number at %s is not finite.\n", path.c_str(),
                     at->to_string().c_str());
        return false;
    }
    // Names typed in the editor may be cut inside a UTF-8 sequence; replace
    // such bytes rather than fail the save.
    const std::string text = j.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
    std::error_code ec;
    switch (replaceFile(path, text, ec)) {
    case SafeWrite::Ok:
        return true;
    case SafeWrite::TempFailed:
        std::fprintf(stderr, "Unable to save file to %s.\n", path.c_str());
        return false;
    // Covers WriteFailed and BackupFailed; in both the previous file is still in place.
    default:
        std::fprintf(stderr, "Error when saving file to %s.\n", path.c_str());
        return false;
    }
}

// Returns null when there is nothing to read: a null document, or "presets" absent or null. Any
// other wrong type raises an error. The pointer refers into document, so it is valid only while
// document lives unchanged.
const json *presetList(const json &document) {
    if (document.is_null()) return nullptr;
    PresetJson::requireObject(document);
    const auto it = document.find("presets");
    if (it == document.end() || it->is_null()) return nullptr;
    if (!it->is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + it->type_name(), &*it);
    }
    return &*it;
}

// The name has no default: a missing key or a value that is not a string raises an error. An empty
// name is returned as it is.
std::string presetName(const json &element) {
    PresetJson::requireObject(element);
    return element.at("name").get<std::string>();
}

} // namespace PresetFile

} // namespace Lumir
