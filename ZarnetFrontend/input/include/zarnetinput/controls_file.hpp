// "controls.json": the profiles, their bindings and the known controllers,
// persisted across runs.
//
// Layout (version 3): {"controllers": [{"guid": {...}, "profile": key}],
// "profiles": [{"custom", "device", "key", "mappings", "name"}], "version": 3},
// members in byte order, indent 4, no newline after the final brace. The
// older layout has only "keyboard" and "controller" mappings objects for the
// two single-player profiles.
//
// The loader never throws on the file's content: entries with wrong types or
// out-of-range numbers are skipped and the rest of the file is still read.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <system_error>

#include "zarnetinput/input_types.hpp"
#include "zarnetinput/profiles.hpp"

namespace zarnetinput {

using json = nlohmann::json;

// Reads the mappings object under `member` of `object` into the 24 × 2
// bindings of `profile`: inputs without an array get the device's defaults,
// an array fills slot 0 and 1 from its first two valid elements. False, with
// no binding touched, when `object` is not an object or lacks `member`.
bool load_input_device_from_json(const json& object, int profile, InputDevice device, const std::string& member);

// False when the stream is not good or its text is not JSON.
bool read_json(std::istream& input, json& out);
// Reads `file`, or its ".bak" copy when the file is missing or damaged; a
// damaged one is moved aside as ".damaged" so no save copies it over the backup.
// An empty path (no data folder) reads nothing.
bool read_json_with_backups(const std::filesystem::path& file, json& out);
// Writes `value` (indent 4) through the safe-write helpers; true once the new
// content is in place. A failed write leaves the file as it was and no
// temporary file; `ec` says why.
bool save_json_with_backups(const std::filesystem::path& file, const json& value);
bool save_json_with_backups(const std::filesystem::path& file, const json& value, std::error_code& ec);

void to_json(json& out, const InputField& field);
void to_json(json& out, InputDevice device);    // "Controller" for anything but Keyboard
void from_json(const json& in, InputDevice& device);  // never throws
void to_json(json& out, const ControllerGUID& guid);
// Throws std::invalid_argument when a member is missing or of the wrong type.
void from_json(const json& in, ControllerGUID& guid);

namespace profiles {

// Writes the whole state, unless it is what `file` holds already: the state
// the last load of `file` left, or the last save to it (documents compared, so
// a binding changed and changed back is no change, nor is a multiplayer
// keyboard profile made since with the bindings it is made with; a copy of
// the program that changed nothing never writes back what another copy
// replaced). What the
// file held that this program does not read is written back: members no
// entry reads (of the top level, a profile, its mappings or a controller
// identity), a device name other than "Keyboard" and "Controller", and a
// binding array's further elements and fields while its two slots read as the
// bindings held. Entries the load skipped are not. True when the file holds
// the state (written, or nothing to write). A failed write is logged on
// standard error, sets `ec` to why, and keeps the change to be written by
// the next save.
bool save_controls_config(const std::filesystem::path& file);
bool save_controls_config(const std::filesystem::path& file, std::error_code& ec);
// Runs the set-up step and reads `file` (or its backup). True for the older
// layout, or the current one with both a "profiles" and a "controllers" array.
// What was read, or the defaults when nothing was, is what the file holds.
bool load_controls_config(const std::filesystem::path& file);

} // namespace profiles
} // namespace zarnetinput
