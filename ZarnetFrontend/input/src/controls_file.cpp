/*
 * Turns the profile list and the controller entries into one JSON document and back, keeping what
 * the file held that this code does not read. A load makes the single-player profiles, applies the
 * file over them and records both the document read and the state it led to. A save, under the
 * same mutex, builds the state's document and stops there when it matches that record. Otherwise
 * it merges in the unread members, writes the file with a backup and moves the record forward once
 * the write has succeeded. Malformed entries are skipped one by one, so the rest of the file still
 * loads.
 */
#include "zarnetinput/controls_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnetinput/input_mapping.hpp"

namespace zarnetinput {

namespace {

// Goes into each saved document. The load tests that a "version" member exists, not its number: a
// document without one is taken as the older layout.
constexpr int controls_file_version = 3;

// A JSON number as an integer in [lo, hi], fractions truncated toward zero;
// nothing for other types, NaN, infinities and out-of-range values.
std::optional<int64_t> read_integer(const json& value, int64_t lo, int64_t hi) {
    // Unsigned comes first because is_number_integer() also holds for unsigned numbers, and one
    // above INT64_MAX would turn negative when read as int64_t. Testing hi alone is enough here,
    // since the callers pass 0 or INT32_MIN as lo.
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) {
            return std::nullopt;
        }
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<int64_t>();
        if (i < lo || i > hi) {
            return std::nullopt;
        }
        return i;
    }
    if (value.is_number_float()) {
        // Truncation comes before the range test, so -0.5 with lo 0 is accepted as 0 and
        // 4294967295.9 still fits UINT32_MAX. The cast must wait for the test, as converting an
        // out-of-range double to an integer is undefined.
        double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) {
            return std::nullopt;
        }
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// The pointer leads into `object` and is good only while that document stays unchanged. A value
// that is no object counts as having no members, so callers need no type test first.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// An absent member and one of another type both give empty text, which the load and the merge
// treat as missing.
std::string string_member(const json& object, const char* name) {
    const json* v = member(object, name);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Both numbers must be present and in range, or the element counts as malformed. Further members
// are ignored here; merge_with_stored is what keeps them in the file.
std::optional<InputField> read_input_field(const json& value) {
    const json* type = member(value, "input_type");
    const json* id = member(value, "input_id");
    if (!type || !id) {
        return std::nullopt;
    }
    auto t = read_integer(*type, 0, UINT32_MAX);
    auto i = read_integer(*id, INT32_MIN, INT32_MAX);
    if (!t || !i) {
        return std::nullopt;
    }
    return InputField{static_cast<uint32_t>(*t), static_cast<int32_t>(*i)};
}

// All five members are required. The pointers in `numbers` lead into the local `guid`, which is
// returned only after the whole loop has filled it.
std::optional<ControllerGUID> read_controller_guid(const json& value) {
    const json* serial = member(value, "serial");
    if (!serial || !serial->is_string()) {
        return std::nullopt;
    }
    ControllerGUID guid;
    guid.serial = serial->get<std::string>();
    const std::pair<const char*, int32_t*> numbers[] = {
        {"vendor", &guid.vendor}, {"product", &guid.product}, {"version", &guid.version}, {"crc16", &guid.crc16}};
    for (auto [name, field] : numbers) {
        const json* v = member(value, name);
        auto n = v ? read_integer(*v, INT32_MIN, INT32_MAX) : std::nullopt;
        if (!n) {
            return std::nullopt;
        }
        *field = static_cast<int32_t>(*n);
    }
    // The hash is not stored in the file; it is worked out again from the four numbers, so editing
    // one of them makes the entry stand for another model.
    guid.hash = controller_guid_hash(guid.vendor, guid.product, guid.version, guid.crc16);
    return guid;
}

// Goes input by input because reset_profile_bindings would empty an assigned player's multiplayer
// keyboard profile instead of giving it the defaults.
void reset_to_defaults(int profile, InputDevice device) {
    for (size_t i = 0; i < num_game_inputs; ++i) {
        profiles::reset_input_binding(profile, device, static_cast<GameInput>(i));
    }
}

// What the controls file holds as far as this run knows: the document last
// read or written, and the state's document at that moment. A save whose
// state document equals that one writes nothing, so a copy of the program
// that changed no binding never writes back what another copy replaced.
struct FileBaseline {
    std::mutex mutex; // also serialises the saves
    std::filesystem::path file;
    // False until the first load or successful save. While it is false, no save can be skipped as
    // unchanged.
    bool known = false;
    json read;      // as read (null when nothing was), or as last written
    json generated; // the state's document then
};

FileBaseline& baseline() {
    static FileBaseline instance;
    return instance;
}

json mappings_to_json(int profile);

// Controllers refer to their profile by key, since an index depends on the order in which this run
// added the profiles. Both arrays follow list order, and same_state compares them in that order.
json state_to_json() {
    json profiles_json = json::array();
    const int profile_count = profiles::get_input_profile_count();
    for (int p = 0; p < profile_count; ++p) {
        profiles_json.push_back(json{{"key", profiles::get_input_profile_key(p)},
                                     {"name", profiles::get_input_profile_name(p)},
                                     {"device", profiles::get_input_profile_device(p)},
                                     {"custom", profiles::is_input_profile_custom(p)},
                                     {"mappings", mappings_to_json(p)}});
    }
    json controllers_json = json::array();
    const int controller_count = profiles::get_controller_count();
    for (int c = 0; c < controller_count; ++c) {
        controllers_json.push_back(
            json{{"guid", profiles::get_controller_guid(c)},
                 {"profile", profiles::get_input_profile_key(profiles::get_controller_profile_index(c))}});
    }
    return {{"version", controls_file_version}, {"profiles", profiles_json}, {"controllers", controllers_json}};
}

// Showing the player cards makes each shown keyboard player's profile
// (player 0's with the single-player keyboard bindings of A onwards, any
// other's empty). Such a profile that `known` lacks and whose bindings are
// still the ones it was made with is no change of its own.
bool is_profile_as_made(const json& profile, const json& known_keys, const json* sp_mappings) {
    const std::string key = string_member(profile, "key");
    const std::string prefix = "keyboard_mp_player_";
    if (key.compare(0, prefix.size(), prefix) != 0 || known_keys.contains(key)) {
        return false;
    }
    int player = -1;
    // std::stoi throws when no digits follow the prefix or the number overflows. Such a key
    // belongs to no player slot, so the profile counts as a change.
    try {
        player = std::stoi(key.substr(prefix.size()));
    } catch (const std::exception&) {
        return false;
    }
    // Building the key again from the number rejects what std::stoi lets through:
    // "keyboard_mp_player_07" and "keyboard_mp_player_7x" both parse as 7, but the key made for
    // player 7 equals neither.
    if (player < 0 || player >= player_slot_count || profiles::get_mp_keyboard_profile_key(player) != key ||
        string_member(profile, "name") != profiles::get_mp_keyboard_profile_name(player) ||
        profile.value("device", json()) != json(InputDevice::Keyboard) || profile.value("custom", json()) != false) {
        return false;
    }
    const json* mappings = member(profile, "mappings");
    if (mappings == nullptr) {
        return false;
    }
    const json empty = json::array({InputField{}, InputField{}});
    for (size_t i = 0; i < num_game_inputs; ++i) {
        const std::string name = get_game_input_enum_name(static_cast<GameInput>(i));
        const json* made = &empty;
        // Player 0's copy is compared with the single-player bindings as they are now. If those
        // were changed after the copy was made, the two differ and the profile counts as a change
        // to be saved.
        if (player == 0 && i >= static_cast<size_t>(GameInput::A)) {
            made = sp_mappings != nullptr ? member(*sp_mappings, name.c_str()) : nullptr;
        }
        const json* held = member(*mappings, name.c_str());
        if (made == nullptr || held == nullptr || *held != *made) {
            return false;
        }
    }
    return true;
}

// True when `state` holds nothing `known` (the state's document when the file
// was last read or written) does not, apart from profiles made as they are.
bool same_state(const json& state, const json& known) {
    if (state == known) {
        return true;
    }
    if (!known.is_object() || !known.contains("profiles")) {
        return false;
    }
    // Used as a set of keys: is_profile_as_made asks whether a key is present and ignores the
    // value. A profile the record already holds is compared in full, so emptying its bindings is
    // still saved.
    json known_keys = json::object();
    for (const json& profile : known["profiles"]) {
        known_keys[string_member(profile, "key")] = true;
    }
    const json* sp_mappings = nullptr;
    for (const json& profile : state["profiles"]) {
        if (string_member(profile, "key") == profiles::keyboard_sp_profile_key) {
            sp_mappings = member(profile, "mappings");
        }
    }
    // Profiles still as made are filtered from a copy, and the remainder must equal the record in
    // content and order. With two recorded profiles and an untouched "keyboard_mp_player_1" as the
    // third, the copy shrinks to two, equals the record, and nothing is written.
    json without_made = state;
    json& kept = without_made["profiles"] = json::array();
    for (const json& profile : state["profiles"]) {
        if (!is_profile_as_made(profile, known_keys, sp_mappings)) {
            kept.push_back(profile);
        }
    }
    return without_made == known;
}

// Members of `from` that none of `known` names go into `into`.
void keep_unknown_members(const json& from, json& into, std::initializer_list<const char*> known) {
    if (!from.is_object()) {
        return;
    }
    for (auto it = from.begin(); it != from.end(); ++it) {
        // The assignment replaces a member of the same name, so `known` has to list what the
        // state's document writes itself. A name left out would let the old file's value overwrite
        // the new one.
        if (std::none_of(known.begin(), known.end(), [&](const char* name) { return it.key() == name; })) {
            into[it.key()] = it.value();
        }
    }
}

// True when the file's binding array `stored` loads as `written` (two
// slots): its first two elements read as those slots.
bool reads_as(const json& stored, const json& written) {
    if (!stored.is_array() || stored.size() < 2 || !written.is_array() || written.size() != 2) {
        return false;
    }
    for (size_t slot = 0; slot < 2; ++slot) {
        auto a = read_input_field(stored[slot]);
        auto b = read_input_field(written[slot]);
        // Compared as loaded fields, not as JSON, so a number written as 5.0 equals 5 and
        // additional members of an element make no difference.
        if (!a || !b || !(*a == *b)) {
            return false;
        }
    }
    return true;
}

// The last match is taken because the load applies entries in order, so with two entries for one
// key or controller the later one's values go over the earlier's. The pointer leads into
// `entries`.
const json* last_entry(const json* entries, const std::function<bool(const json&)>& matches) {
    if (entries == nullptr || !entries->is_array()) {
        return nullptr;
    }
    const json* found = nullptr;
    for (const json& entry : *entries) {
        if (entry.is_object() && matches(entry)) {
            found = &entry;
        }
    }
    return found;
}

// The state's document `state` with what the file `stored` held that this
// program does not read put back: members no entry reads (also of the top
// level, mappings and controller identities), a device name other than the
// two known, and binding arrays' further elements and fields while the two
// slots read as the state's. Entries the load skipped stay dropped.
json merge_with_stored(const json& stored, json state) {
    // With nothing read before, or another file as the target, there is nothing to keep and the
    // state's document goes out as it is.
    if (!stored.is_object()) {
        return state;
    }
    // The same test the load uses to choose the layout. In a versioned file, top-level "keyboard"
    // and "controller" members are not read, so they are kept like other unread members.
    if (stored.contains("version")) {
        keep_unknown_members(stored, state, {"version", "profiles", "controllers"});
    } else {
        // The older layout: its two mappings objects were read into the profiles.
        keep_unknown_members(stored, state, {"version", "profiles", "controllers", "keyboard", "controller"});
    }
    const json* stored_profiles = member(stored, "profiles");
    for (json& profile : state["profiles"]) {
        const std::string key = profile["key"].get<std::string>();
        // These conditions repeat the load's own for a profile entry. If the load starts to accept
        // or reject other entries, this has to follow, or members of an entry that was never
        // loaded would be carried into the profile.
        const json* from = last_entry(stored_profiles, [&](const json& entry) {
            return string_member(entry, "key") == key && !string_member(entry, "name").empty() &&
                   member(entry, "device") != nullptr;
        });
        if (from == nullptr) {
            continue;
        }
        keep_unknown_members(*from, profile, {"key", "name", "device", "custom", "mappings"});
        const json* device = member(*from, "device");
        // A text that is neither known name loads as Controller. "Gamepad" on a profile whose
        // device is Controller is therefore written back as "Gamepad", while a text that reads as
        // the other device gives way to the state's.
        if (device->is_string() && device->get<InputDevice>() == profile["device"].get<InputDevice>()) {
            profile["device"] = *device;
        }
        const json* mappings = member(*from, "mappings");
        if (mappings == nullptr || !mappings->is_object()) {
            continue;
        }
        json& written = profile["mappings"];
        for (auto it = mappings->begin(); it != mappings->end(); ++it) {
            // An input name this program does not know is copied over. A known one takes the
            // file's array only while both slots still read the same, which keeps its further
            // elements; after a rebind of either slot the state's pair stands and they are
            // dropped.
            auto known = written.find(it.key());
            if (known == written.end() || reads_as(it.value(), *known)) {
                written[it.key()] = it.value();
            }
        }
    }
    const json* stored_controllers = member(stored, "controllers");
    for (json& controller : state["controllers"]) {
        // Entries are matched by the recomputed hash, so the serial plays no part, just as in the
        // controller list.
        const uint64_t hash = controller["guid"].get<ControllerGUID>().hash;
        const json* from = last_entry(stored_controllers, [&](const json& entry) {
            const json* guid = member(entry, "guid");
            auto read = guid ? read_controller_guid(*guid) : std::nullopt;
            return read && read->hash == hash;
        });
        if (from == nullptr) {
            continue;
        }
        keep_unknown_members(*from, controller, {"guid", "profile"});
        // The dereference relies on the match above, which accepts an entry only when its "guid"
        // exists and reads as a full identity.
        keep_unknown_members(*member(*from, "guid"), controller["guid"],
                             {"serial", "vendor", "product", "version", "crc16"});
    }
    return state;
}

// Writes both slots of each input, empty ones included. A missing input would be given its default
// on the next load, so a binding the user cleared would come back.
json mappings_to_json(int profile) {
    json mappings = json::object();
    for (size_t i = 0; i < num_game_inputs; ++i) {
        auto input = static_cast<GameInput>(i);
        mappings[get_game_input_enum_name(input)] =
            json::array({profiles::get_input_binding(profile, input, 0), profiles::get_input_binding(profile, input, 1)});
    }
    return mappings;
}

} // namespace

// Returns false when the member is absent, and the callers then apply the full defaults. A member
// that is present but no object still returns true, with each input handled as missing.
bool load_input_device_from_json(const json& object, int profile, InputDevice device, const std::string& member_name) {
    if (!object.is_object()) {
        return false;
    }
    auto found = object.find(member_name);
    if (found == object.end()) {
        return false;
    }
    const json& mappings = *found;
    for (size_t i = 0; i < num_game_inputs; ++i) {
        auto input = static_cast<GameInput>(i);
        const json* entry = member(mappings, get_game_input_enum_name(input).c_str());
        if (entry == nullptr || !entry->is_array()) {
            // An input the file does not name, or names with something other than an array, takes
            // the device's defaults. A slot beyond the end of a shorter default list keeps its
            // value, where reset_input_binding would empty it.
            const std::vector<InputField>& defaults = get_default_mapping_for_input(device, input);
            if (!defaults.empty()) {
                profiles::set_input_binding(profile, input, 0, defaults[0]);
            }
            if (defaults.size() >= 2) {
                profiles::set_input_binding(profile, input, 1, defaults[1]);
            }
            continue;
        }
        // An array with fewer than two elements leaves the remaining slots as they were, so []
        // changes neither, and elements after the second are not read.
        for (size_t slot = 0; slot < 2 && slot < entry->size(); ++slot) {
            // A malformed element leaves its slot as it was.
            if (auto field = read_input_field((*entry)[slot])) {
                profiles::set_input_binding(profile, input, slot, *field);
            }
        }
    }
    return true;
}

bool read_json(std::istream& input, json& out) {
    return input.good() && zarnet::parse_json_document(input, out).empty();
}

bool read_json_with_backups(const std::filesystem::path& file, json& out) {
    // No file (no data folder): nothing to read, and no bare ".bak" to look at.
    if (file.empty()) return false;
    return zarnet::read_json_file_with_backup(file, out);
}

bool save_json_with_backups(const std::filesystem::path& file, const json& value) {
    std::error_code ec;
    return save_json_with_backups(file, value, ec);
}

bool save_json_with_backups(const std::filesystem::path& file, const json& value, std::error_code& ec) {
    // Texts from the host (a controller's serial) need not be valid UTF-8.
    const std::string text = value.dump(4, ' ', false, json::error_handler_t::replace);
    std::ofstream output =
        zarnet::open_output_file_with_backup(file, std::ios_base::out | std::ios_base::binary, ec);
    if (!output.is_open()) {
        return false;
    }
    output << text;
    // A short write replaces nothing and leaves no temporary file.
    return zarnet::finalize_output_file_with_backup(file, output, ec);
}

void to_json(json& out, const InputField& field) {
    out = json{{"input_type", field.input_type}, {"input_id", field.input_id}};
}

// Any value but Keyboard is written as "Controller", so the text always reads back as one of the
// two devices.
void to_json(json& out, InputDevice device) { out = device == InputDevice::Keyboard ? "Keyboard" : "Controller"; }

// Never throws: a number, null or unknown text reads as Controller. The profile loop of the load
// depends on this, as it converts "device" without testing its type.
void from_json(const json& in, InputDevice& device) {
    device = in.is_string() && in.get_ref<const std::string&>() == "Keyboard" ? InputDevice::Keyboard
                                                                             : InputDevice::Controller;
}

void to_json(json& out, const ControllerGUID& guid) {
    out = json{{"serial", guid.serial},
               {"vendor", guid.vendor},
               {"product", guid.product},
               {"version", guid.version},
               {"crc16", guid.crc16}};
}

// The throwing form of read_controller_guid, for get<ControllerGUID>(). `guid` is left untouched
// on failure. The load calls read_controller_guid directly, so it can skip a bad entry and go on.
void from_json(const json& in, ControllerGUID& guid) {
    auto read = read_controller_guid(in);
    if (!read) {
        throw std::invalid_argument("controller identity needs a string \"serial\" and integer \"vendor\", "
                                    "\"product\", \"version\" and \"crc16\"");
    }
    guid = std::move(*read);
}

namespace profiles {

bool save_controls_config(const std::filesystem::path& file) {
    std::error_code ec;
    return save_controls_config(file, ec);
}

bool save_controls_config(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    FileBaseline& known = baseline();
    // Held from building the state to updating the record, file write included. Two saves at once
    // could otherwise finish in the opposite order and leave the older state in the file.
    std::lock_guard lock(known.mutex);
    json state = state_to_json();
    // The record counts for one path only. Saving to another path always writes, and without the
    // members kept from the first file.
    const bool same_file = known.known && known.file == file;
    if (same_file && same_state(state, known.generated)) {
        return true;
    }
    // The merge works on a copy, because the plain `state` is needed below as the next
    // comparison's baseline.
    json document = merge_with_stored(same_file ? known.read : json(), state);
    if (!save_json_with_backups(file, document, ec)) {
        std::fprintf(stderr, "[input] Failed to write %s: %s; the change is written with the next save\n",
                     file.c_str(), ec.message().c_str());
        return false;
    }
    // Reached only after a successful write. Following a failure the old record stays, so the next
    // save still sees a difference and tries again.
    known.file = file;
    known.known = true;
    // The two documents differ on purpose: `read` includes the members kept from the file, for the
    // next merge, while `generated` holds just what state_to_json gives, for the next comparison.
    known.read = std::move(document);
    known.generated = std::move(state);
    return true;
}

namespace {

bool load_controls_state(const std::filesystem::path& file, json& root);

} // namespace

bool load_controls_config(const std::filesystem::path& file) {
    json root;
    const bool loaded = load_controls_state(file, root);
    FileBaseline& known = baseline();
    std::lock_guard lock(known.mutex);
    // Recorded even when the load failed. With no readable file, `read` is null and `generated`
    // holds the defaults, so a save before any change writes nothing.
    known.file = file;
    known.known = true;
    known.read = std::move(root);
    // Taken after the load, so defaults filled in for missing inputs and entries that were skipped
    // do not count as changes to be saved.
    known.generated = state_to_json();
    return loaded;
}

namespace {

// The steps of load_controls_config; `root` is what was read (null: nothing).
bool load_controls_state(const std::filesystem::path& file, json& root) {
    // Must come first: it makes the two single-player profiles whose indices are used below, and
    // file entries with their keys then find these profiles instead of adding new ones.
    initialize_input_bindings();
    const int keyboard_sp = get_sp_keyboard_profile_index();
    const int controller_sp = get_sp_controller_profile_index();

    if (!read_json_with_backups(file, root)) {
        // The caller keeps `root` as the document read, so anything a failed read left in it must
        // not stay there for a later merge.
        root = json();
        reset_to_defaults(keyboard_sp, InputDevice::Keyboard);
        reset_to_defaults(controller_sp, InputDevice::Controller);
        return false;
    }

    // The older layout, and also the path for a root that is no object: for [] both calls find
    // nothing, both profiles take their defaults, and the load still returns true.
    if (!root.is_object() || !root.contains("version")) {
        if (!load_input_device_from_json(root, keyboard_sp, InputDevice::Keyboard, "keyboard")) {
            reset_to_defaults(keyboard_sp, InputDevice::Keyboard);
        }
        if (!load_input_device_from_json(root, controller_sp, InputDevice::Controller, "controller")) {
            reset_to_defaults(controller_sp, InputDevice::Controller);
        }
        return true;
    }

    const json* profiles_json = member(root, "profiles");
    if (!profiles_json || !profiles_json->is_array()) {
        return false;
    }
    for (const json& entry : *profiles_json) {
        if (!entry.is_object()) {
            continue;
        }
        std::string key = string_member(entry, "key");
        std::string name = string_member(entry, "name");
        const json* device_json = member(entry, "device");
        const json* custom_json = member(entry, "custom");
        if (key.empty() || name.empty() || device_json == nullptr) {
            continue;
        }
        InputDevice device = device_json->get<InputDevice>();
        bool custom = custom_json && custom_json->is_boolean() && custom_json->get<bool>();
        // For a key that exists already, such as "keyboard_sp", this returns the profile with its
        // name, device and custom flag unchanged, and just the bindings come from the file.
        int index = add_input_profile(key, name, device, custom);
        if (!load_input_device_from_json(entry, index, device, "mappings")) {
            reset_to_defaults(index, device);
        }
    }

    // Controllers come after the profiles because they name one by key, which must be in the list
    // by then. Returning false here does not undo the profiles already applied.
    const json* controllers_json = member(root, "controllers");
    if (!controllers_json || !controllers_json->is_array()) {
        return false;
    }
    for (const json& entry : *controllers_json) {
        const json* guid_json = member(entry, "guid");
        const json* profile_json = member(entry, "profile");
        if (!guid_json || !guid_json->is_object() || !profile_json || !profile_json->is_string()) {
            continue;
        }
        int profile = get_input_profile_by_key(profile_json->get<std::string>());
        auto guid = read_controller_guid(*guid_json);
        // An entry that names an unknown profile or has a malformed identity is skipped, and since
        // a save writes the state's controllers, it is gone from the file after the next write.
        if (profile < 0 || !guid) {
            continue;
        }
        add_controller(*guid, profile);
    }
    return true;
}

} // namespace

} // namespace profiles
} // namespace zarnetinput
