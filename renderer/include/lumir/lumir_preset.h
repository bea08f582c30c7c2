// Presets: named values the developer tools keep in JSON library files (draw
// calls, lights, materials, scenes). Every preset kind derives from
// PresetBase; PresetLibrary holds one kind by name and reads and writes its
// file.
//
// Library files are outside input. Reading is all-or-nothing: a document is
// parsed and read into a scratch collection, which joins the library only when
// the whole document was read; a malformed file changes nothing; a number
// beyond the range of a 32-bit float is refused. Saving goes through a
// temporary file beside the target that is renamed over it once written and
// flushed to disk, keeping the previous file as "<file>.bak"; a document
// holding a number that is not finite is not saved.
//
// Libraries are used by the display-list thread only; nothing here locks.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "hlsl_types.h"

// JSON forms of the vectors: arrays [x, y, z] and [x, y, z, w]. Found by the
// JSON library through argument lookup, so presets read vectors with get()
// and write them by assignment. Reading takes elements 0..2 (0..3) with
// bounds checks (error 401 when short, 304 when not an array, 302 when an
// element is not a number) and ignores further elements; each float is
// written as the double of the same value, so a round trip is exact.
namespace hlsl {
void to_json(nlohmann::json &j, const float3 &v);
void to_json(nlohmann::json &j, const float4 &v);
void from_json(const nlohmann::json &j, float3 &v);
void from_json(const nlohmann::json &j, float4 &v);
} // namespace hlsl

namespace Lumir {

class PresetBase {
public:
    // A disabled preset stays in its library and file but takes no effect.
    bool enabled = true;

    PresetBase() = default;
    PresetBase(const PresetBase &) = default;
    PresetBase(PresetBase &&) = default;
    PresetBase &operator=(const PresetBase &) = default;
    PresetBase &operator=(PresetBase &&) = default;
    virtual ~PresetBase() = default;

    // Reads "enabled" (false when absent) from the object j; true when the
    // preset can be kept. Derived readers call this first. A non-object j or
    // a non-boolean "enabled" raises the JSON library's type error.
    virtual bool readJson(const nlohmann::json &j);
    // Sets "enabled" in j (a null j becomes an object); true when written.
    virtual bool writeJson(nlohmann::json &j) const;
};

namespace PresetFile {
// Reads a whole library file; prints "Unable to open file at %s." and
// returns false when it is missing, unreadable or not a regular file.
bool readText(const std::filesystem::path &path, std::string &text);
// Prints "Unable to open file at %s. <error>" for a rejected document.
void reportReadError(const std::filesystem::path &path, const std::exception &error);
enum class SafeWrite { Ok, TempFailed, WriteFailed, BackupFailed };
// Replaces the file at path with text: writes and flushes a new temporary
// file beside it ("<name>.temp-" and six random characters, created
// exclusively, never through a link), copies an existing file to
// "<path>.bak", then renames the temporary file over the target. A target
// that is a symbolic link keeps its link; the file it leads to is replaced.
// On any failure the temporary file is removed, the target is left whole and
// ec holds the system's error.
SafeWrite replaceFile(const std::filesystem::path &path, const std::string &text, std::error_code &ec);
// Dumps j with four-space indentation and a final line end and replaces the
// file safely. Prints "Unable to save file to %s." when the temporary file
// cannot be created and "Error when saving file to %s." when writing or
// replacing fails, or (followed by "The number at <JSON pointer> is not
// finite.") when j holds an infinity or NaN, which would be written as null
// and make the file unreadable; the previous file is then left whole.
bool writeDocument(const std::filesystem::path &path, const nlohmann::json &j);
// The "presets" array of a library document; nullptr for an empty library
// (a null document, no "presets" or a null "presets"). Raises a type error
// for a document that is not an object or a "presets" that is not an array.
const nlohmann::json *presetList(const nlohmann::json &document);
// The "name" of one preset element (type error when the element is not an
// object or its name not a string; out-of-range error when it has none).
std::string presetName(const nlohmann::json &element);
} // namespace PresetFile

// Presets of one kind T (derived from PresetBase), by name in byte order.
template <typename T> class PresetLibrary {
public:
    // Names are unique and never empty.
    std::map<std::string, T> presets;

    // Adds the presets of a library file; a preset of the file replaces a
    // held preset of the same name, others stay. On any error the message is
    // printed, nothing changes and the result is false.
    bool load(const std::filesystem::path &path) {
        std::string text;
        if (!PresetFile::readText(path, text)) return false;
        try {
            readJson(nlohmann::json::parse(text));
        } catch (const nlohmann::json::exception &error) {
            PresetFile::reportReadError(path, error);
            return false;
        }
        return true;
    }

    // Writes the whole collection; false (with a message) when the file
    // could not be replaced, which leaves the previous file whole.
    bool save(const std::filesystem::path &path) const {
        nlohmann::json document;
        writeJson(document);
        return PresetFile::writeDocument(path, document);
    }

    // Adds the presets of a parsed library document. Elements with an empty
    // name or that T's reader refuses are skipped; later elements of a name
    // win. Raises the JSON library's error for a malformed document, and
    // then leaves the collection as it was.
    void readJson(const nlohmann::json &document) {
        const nlohmann::json *list = PresetFile::presetList(document);
        if (list == nullptr) return;
        std::map<std::string, T> scratch;
        for (const nlohmann::json &element : *list) {
            std::string name = PresetFile::presetName(element);
            if (name.empty()) continue;
            T preset;
            if (preset.readJson(element)) scratch.insert_or_assign(std::move(name), std::move(preset));
        }
        for (auto &[name, preset] : scratch) presets.insert_or_assign(name, std::move(preset));
    }

    // Appends every preset, in name order, to the "presets" array of the
    // document; an empty collection leaves it untouched (null stays null).
    void writeJson(nlohmann::json &document) const {
        for (const auto &[name, preset] : presets) {
            nlohmann::json object;
            object["name"] = name;
            preset.writeJson(object);
            document["presets"].push_back(std::move(object));
        }
    }
};

} // namespace Lumir
