/*
 * Stores input profiles with their bindings and the known controllers, and links each player to a
 * controller profile and a keyboard profile. Records are appended to lists and addressed by index;
 * a map from key or hash finds that index, and -1 means none. Appends and map lookups take the
 * store's mutex, while bindings and player links are atomics used without it, so reading them does
 * not wait for an append. The single-player indices stay -1 until initialize_input_bindings has
 * run.
 */
#include "zarnetinput/profiles.hpp"

#include <SDL.h>
#include <xxhash.h>

#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "stable_list.hpp"
#include "zarnetinput/input_mapping.hpp"
#include "zarnetinput/players.hpp"

namespace zarnetinput {

namespace {

// One binding slot, packed into one atomic word: type in the high half.
class BindingSlot {
public:
    // Type and id come from one atomic read, so a reader never gets the type of one binding with
    // the id of another. The casts restore the sign: a low half of 0xFFFFFFFF comes back as -1.
    InputField load() const {
        uint64_t v = packed_.load(std::memory_order_relaxed);
        return {static_cast<uint32_t>(v >> 32), static_cast<int32_t>(static_cast<uint32_t>(v))};
    }
    void store(InputField field) {
        // The id must pass through uint32_t: widened directly, a negative id would set the upper
        // bits and destroy the type. Type 2 with id -1 packs to 0x00000002FFFFFFFF. Relaxed order
        // is enough, as no other data is published through the slot.
        packed_.store((uint64_t{field.input_type} << 32) | static_cast<uint32_t>(field.input_id),
                      std::memory_order_relaxed);
    }

private:
    std::atomic<uint64_t> packed_{0};
};

// Everything but the bindings is const, because the getters hand out references to key and name
// without holding a lock.
struct ProfileRecord {
    ProfileRecord(std::string key_, std::string name_, InputDevice device_, bool custom_)
        : key(std::move(key_)), name(std::move(name_)), device(device_), custom(custom_) {}

    const std::string key;
    const std::string name;
    const InputDevice device;
    const bool custom;
    std::array<std::array<BindingSlot, 2>, num_game_inputs> mappings{};
};

// Only the profile link changes after creation, and it is atomic, so it can be read without the
// mutex.
struct ControllerRecord {
    ControllerRecord(ControllerGUID guid_, int profile) : guid(std::move(guid_)), profile_index(profile) {}

    const ControllerGUID guid;
    std::atomic<int> profile_index;
};

struct ProfileStore {
    // The links must start at -1, because 0 is the index of a real profile.
    ProfileStore() { reset_players(); }

    void reset_players() {
        for (auto& pair : player_profiles) {
            pair[0].store(-1);
            pair[1].store(-1);
        }
    }

    // Records are reached by pointer without the mutex, so they must keep their address while
    // others are appended; a plain vector would move them when it grows.
    detail::StableList<ProfileRecord> profiles;
    detail::StableList<ControllerRecord> controllers;
    // Guards the maps and the custom lists and serialises appends.
    std::shared_mutex mutex;
    std::unordered_map<std::string, int> key_index;
    std::unordered_map<uint64_t, int> hash_index;
    std::array<std::vector<int>, 2> custom_indices;
    // [player][0] controller profile, [player][1] keyboard profile.
    std::array<std::array<std::atomic<int>, 2>, player_slot_count> player_profiles;
    std::atomic<int> keyboard_sp{-1};
    std::atomic<int> controller_sp{-1};
};

ProfileStore store;

// Returned by reference for unknown indices, so they have to outlive the call.
const std::string empty_text;
const ControllerGUID empty_guid;

// Gives null for a negative index or one past the end, which callers turn into a neutral result.
// It takes no lock, so it can also be used while the mutex is held.
ProfileRecord* profile_at(int profile) {
    if (profile < 0 || static_cast<size_t>(profile) >= store.profiles.size()) {
        return nullptr;
    }
    return &store.profiles[static_cast<size_t>(profile)];
}

ControllerRecord* controller_at(int controller) {
    if (controller < 0 || static_cast<size_t>(controller) >= store.controllers.size()) {
        return nullptr;
    }
    return &store.controllers[static_cast<size_t>(controller)];
}

// Callers run this before they look at the profile, so an input out of range throws even when the
// profile does not exist.
size_t checked_input(GameInput input) {
    auto index = static_cast<size_t>(input);
    if (index >= num_game_inputs) {
        throw std::out_of_range("array::at");
    }
    return index;
}

// The result indexes both custom_indices and the per-player pair. Callers must test for -1 before
// casting to size_t, where it would become a huge index.
int device_slot(InputDevice device) {
    switch (device) {
    case InputDevice::Controller: return 0;
    case InputDevice::Keyboard: return 1;
    default: return -1;
    }
}

// Search and append share one exclusive lock, so two threads adding the same key get the same
// index. For a key already present, the name, device and custom flag passed in are ignored.
int add_profile(const std::string& key, const std::string& name, InputDevice device, bool custom, bool* created) {
    std::unique_lock lock(store.mutex);
    if (auto it = store.key_index.find(key); it != store.key_index.end()) {
        *created = false;
        return it->second;
    }
    int index = static_cast<int>(store.profiles.emplace_back(key, name, device, custom));
    store.key_index.emplace(key, index);
    if (custom && device_slot(device) >= 0) {
        store.custom_indices[static_cast<size_t>(device_slot(device))].push_back(index);
    }
    *created = true;
    return index;
}

bool player_in_range(int player) { return player >= 0 && player < player_slot_count; }

} // namespace

uint64_t controller_guid_hash(int32_t vendor, int32_t product, int32_t version, int32_t crc16) {
    uint8_t bytes[16];
    const int32_t values[4] = {vendor, product, version, crc16};
    for (int i = 0; i < 4; ++i) {
        auto v = static_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b) {
            // Bytes are laid out lowest first by hand, so the hash is the same on any host byte
            // order: 0x1234 becomes 34 12 00 00.
            bytes[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    return XXH3_64bits(bytes, sizeof bytes);
}

void clear_mapping(int profile, GameInput input) { profiles::clear_input_binding(profile, input); }

// Starts at A, so the four axis inputs before it, indices 0 to 3, keep their bindings.
// reset_profile_bindings loops from 0 when it has to clear those too.
void clear_all_mappings(int profile) {
    for (auto i = static_cast<uint32_t>(GameInput::A); i < num_game_inputs; ++i) {
        profiles::clear_input_binding(profile, static_cast<GameInput>(i));
    }
}

namespace profiles {

int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    bool created = false;
    return add_profile(key, name, device, custom, &created);
}

int get_input_profile_by_key(const std::string& key) {
    std::shared_lock lock(store.mutex);
    auto it = store.key_index.find(key);
    return it == store.key_index.end() ? -1 : it->second;
}

const std::string& get_input_profile_key(int profile) {
    const ProfileRecord* p = profile_at(profile);
    return p ? p->key : empty_text;
}

const std::string& get_input_profile_name(int profile) {
    const ProfileRecord* p = profile_at(profile);
    return p ? p->name : empty_text;
}

InputDevice get_input_profile_device(int profile) {
    const ProfileRecord* p = profile_at(profile);
    return p ? p->device : InputDevice::COUNT;
}

bool is_input_profile_custom(int profile) {
    const ProfileRecord* p = profile_at(profile);
    return p != nullptr && p->custom;
}

int get_input_profile_count() { return static_cast<int>(store.profiles.size()); }

// Returns a copy made under the lock, so the caller can walk it while other profiles are added.
std::vector<int> get_indices_for_custom_profiles(InputDevice device) {
    int slot = device_slot(device);
    if (slot < 0) {
        return {};
    }
    std::shared_lock lock(store.mutex);
    return store.custom_indices[static_cast<size_t>(slot)];
}

InputField get_input_binding(int profile, GameInput input, size_t slot) {
    size_t i = checked_input(input);
    const ProfileRecord* p = profile_at(profile);
    if (p == nullptr || slot > 1) {
        return {};
    }
    return p->mappings[i][slot].load();
}

// An unknown profile or a slot above 1 is ignored silently. The two slots of an input are separate
// atomics, so changing both is not one atomic step.
void set_input_binding(int profile, GameInput input, size_t slot, InputField field) {
    size_t i = checked_input(input);
    ProfileRecord* p = profile_at(profile);
    if (p == nullptr || slot > 1) {
        return;
    }
    p->mappings[i][slot].store(field);
}

void clear_input_binding(int profile, GameInput input) {
    size_t i = checked_input(input);
    if (ProfileRecord* p = profile_at(profile)) {
        p->mappings[i][0].store({});
        p->mappings[i][1].store({});
    }
}

void reset_input_binding(int profile, InputDevice device, GameInput input) {
    size_t i = checked_input(input);
    ProfileRecord* p = profile_at(profile);
    if (p == nullptr) {
        return;
    }
    const std::vector<InputField>& defaults = get_default_mapping_for_input(device, input);
    // Missing defaults are written as empty fields, so no old binding survives: with a single
    // default, slot 0 gets it and slot 1 is emptied.
    p->mappings[i][0].store(defaults.size() > 0 ? defaults[0] : InputField{});
    p->mappings[i][1].store(defaults.size() > 1 ? defaults[1] : InputField{});
}

// A multiplayer keyboard profile of a currently assigned player is emptied, axes included, rather
// than given defaults. With two players assigned, keyboard_mp_player_1 is cleared; with one
// assigned, the same profile falls through to the default mappings.
void reset_profile_bindings(int profile, InputDevice device) {
    if (device == InputDevice::Keyboard) {
        uint64_t assigned = players::get_number_of_assigned_players();
        for (uint64_t player = 0; player < assigned && player < player_slot_count; ++player) {
            if (get_input_profile_by_key(get_mp_keyboard_profile_key(static_cast<int>(player))) == profile) {
                for (size_t i = 0; i < num_game_inputs; ++i) {
                    clear_input_binding(profile, static_cast<GameInput>(i));
                }
                return;
            }
        }
    }
    for (size_t i = 0; i < num_game_inputs; ++i) {
        reset_input_binding(profile, device, static_cast<GameInput>(i));
    }
}

// The profile index is stored unchecked, and -1 removes the link. A player out of range or a
// device without a slot is ignored.
void set_input_profile_for_player(int player, int profile, InputDevice device) {
    int slot = device_slot(device);
    if (!player_in_range(player) || slot < 0) {
        return;
    }
    store.player_profiles[static_cast<size_t>(player)][static_cast<size_t>(slot)].store(profile);
}

int get_input_profile_for_player(int player, InputDevice device) {
    int slot = device_slot(device);
    if (!player_in_range(player) || slot < 0) {
        return -1;
    }
    return store.player_profiles[static_cast<size_t>(player)][static_cast<size_t>(slot)].load();
}

int get_sp_controller_profile_index() { return store.controller_sp.load(); }

int get_sp_keyboard_profile_index() { return store.keyboard_sp.load(); }

// Existing keys return their old index, so a second call adds no profiles and leaves bindings
// alone, but it does reset the player links. New profiles start without bindings; none are filled
// in here.
void initialize_input_bindings() {
    store.keyboard_sp.store(add_input_profile(keyboard_sp_profile_key, keyboard_sp_profile_name, InputDevice::Keyboard, false));
    store.controller_sp.store(
        add_input_profile(controller_sp_profile_key, controller_sp_profile_name, InputDevice::Controller, false));
    // Only player 0 starts with profiles, the single-player ones; the loop below unlinks the rest.
    store.player_profiles[0][0].store(store.controller_sp.load());
    store.player_profiles[0][1].store(store.keyboard_sp.load());
    for (size_t player = 1; player < player_slot_count; ++player) {
        store.player_profiles[player][0].store(-1);
        store.player_profiles[player][1].store(-1);
    }
}

// The key counts players from 0 and the display name from 1: player 0 has keyboard_mp_player_0 and
// "Keyboard (Player 1)".
std::string get_mp_keyboard_profile_key(int player) { return "keyboard_mp_player_" + std::to_string(player); }

std::string get_mp_keyboard_profile_name(int player) {
    // Widened before adding 1, so the largest int cannot overflow.
    return "Keyboard (Player " + std::to_string(static_cast<int64_t>(player) + 1) + ")";
}

int get_or_create_mp_keyboard_profile_index(int player) {
    bool created = false;
    int index = add_profile(get_mp_keyboard_profile_key(player), get_mp_keyboard_profile_name(player),
                            InputDevice::Keyboard, false, &created);
    // An existing profile is returned untouched, so bindings changed since its creation are kept.
    if (!created) {
        return index;
    }
    if (player == 0) {
        int sp = get_sp_keyboard_profile_index();
        // Player 0 takes over the single-player bindings from A onward. This is a one-time copy,
        // so later changes to the single-player profile do not reach this one.
        for (auto i = static_cast<uint32_t>(GameInput::A); i < num_game_inputs; ++i) {
            auto input = static_cast<GameInput>(i);
            set_input_binding(index, input, 0, get_input_binding(sp, input, 0));
            set_input_binding(index, input, 1, get_input_binding(sp, input, 1));
        }
    } else {
        clear_all_mappings(index);
    }
    return index;
}

// A known hash only gets its profile link updated; the guid stored first, serial included, stays.
// As the hash leaves out the serial, two pads that differ only in serial share one record, and the
// latest profile applies to both.
int add_controller(const ControllerGUID& guid, int profile) {
    std::unique_lock lock(store.mutex);
    if (auto it = store.hash_index.find(guid.hash); it != store.hash_index.end()) {
        store.controllers[static_cast<size_t>(it->second)].profile_index.store(profile);
        return it->second;
    }
    int index = static_cast<int>(store.controllers.emplace_back(guid, profile));
    store.hash_index.emplace(guid.hash, index);
    return index;
}

int get_controller_by_guid(const ControllerGUID& guid) {
    std::shared_lock lock(store.mutex);
    auto it = store.hash_index.find(guid.hash);
    return it == store.hash_index.end() ? -1 : it->second;
}

const ControllerGUID& get_controller_guid(int controller) {
    const ControllerRecord* c = controller_at(controller);
    return c ? c->guid : empty_guid;
}

int get_controller_profile_index(int controller) {
    const ControllerRecord* c = controller_at(controller);
    return c ? c->profile_index.load() : -1;
}

int get_controller_count() { return static_cast<int>(store.controllers.size()); }

// Without a controller or joystick the guid is returned as constructed, with no hash computed.
ControllerGUID get_guid_from_sdl_controller(SDL_GameController* controller) {
    ControllerGUID guid;
    SDL_Joystick* joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
    if (joystick == nullptr) {
        return guid;
    }
    // SDL returns null when the device reports no serial, and a std::string must not be assigned
    // from null.
    if (const char* serial = SDL_JoystickGetSerial(joystick)) {
        guid.serial = serial;
    }
    Uint16 vendor = 0, product = 0, version = 0, crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    guid.vendor = vendor;
    guid.product = product;
    guid.version = version;
    guid.crc16 = crc16;
    guid.hash = controller_guid_hash(guid.vendor, guid.product, guid.version, guid.crc16);
    return guid;
}

int get_controller_profile_index_from_sdl_controller(SDL_GameController* controller) {
    if (controller == nullptr) {
        return -1;
    }
    ControllerGUID guid = get_guid_from_sdl_controller(controller);
    // A zero hash is taken to mean that the pad could not be identified, so the lookup is skipped.
    if (guid.hash == 0) {
        return -1;
    }
    int index = get_controller_by_guid(guid);
    return index < 0 ? -1 : get_controller_profile_index(index);
}

// Unlike the hash, this text includes the serial, so it can tell apart two pads that share a
// controller record.
std::string get_string_from_controller_guid(const ControllerGUID& guid) {
    return "SERIAL_" + guid.serial + "_VID_" + std::to_string(guid.vendor) + "_PID_" + std::to_string(guid.product) +
           "_VERSION_" + std::to_string(guid.version) + "_CRC16_" + std::to_string(guid.crc16);
}

// The lock covers the maps, but bindings and records are reached without it. No other thread may
// be using a profile during the call, and indices obtained earlier lose their meaning.
void reset_profile_state() {
    std::unique_lock lock(store.mutex);
    store.profiles.clear();
    store.controllers.clear();
    store.key_index.clear();
    store.hash_index.clear();
    store.custom_indices = {};
    store.reset_players();
    store.keyboard_sp.store(-1);
    store.controller_sp.store(-1);
}

} // namespace profiles
} // namespace zarnetinput
