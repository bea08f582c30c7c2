// Input profiles, known controllers and each player's profiles.
//
// A profile is a named set of two bindings for each of the 24 game inputs,
// made for one device kind. Every profile of the run lives in one list and is
// found by index; a controller model, recognised by its identity hash,
// remembers the profile it uses; each of the 128 player slots names one
// controller profile and one keyboard profile (-1 = none).
//
// Threads: the main thread (event filter) and the UI add profiles, controller
// entries and bindings while game threads (pad state) and the present thread
// (menu navigation) read bindings by index. Records live in segmented storage
// that never moves an element once it exists, the key and hash maps sit
// behind a shared mutex, and every binding slot and player entry is an atomic
// value, so a reader never sees a reallocated list or a torn binding.
// A profile's key, name, device and custom flag never change after it is made.
//
// Index arguments are checked: a profile, controller or player index that is
// out of range (the -1 of "none" among them) reads as no binding, empty text or
// -1 and is ignored by writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zarnetinput/input_types.hpp"

struct _SDL_GameController;
using SDL_GameController = _SDL_GameController;

namespace zarnetinput {

// Player slots 0..127 everywhere in the input subsystem.
inline constexpr int player_slot_count = 128;

// Identity of a controller model. Only `hash` is used to recognise it: the
// serial is not hashed, so two pads of one model share an entry and a profile.
struct ControllerGUID {
    uint64_t hash = 0;   // XXH3-64 of vendor, product, version, crc16 (LE 32-bit each)
    std::string serial;  // as SDL reports it; empty when none
    int32_t vendor = 0;  // USB ids and the CRC16 field of the SDL GUID, 0..65535
    int32_t product = 0;
    int32_t version = 0;
    int32_t crc16 = 0;
};

// The identity hash of the four numbers (see ControllerGUID::hash).
uint64_t controller_guid_hash(int32_t vendor, int32_t product, int32_t version, int32_t crc16);

// Both slots of one input of a profile become empty.
void clear_mapping(int profile, GameInput input);
// Both slots of A..TAB_RIGHT_MENU become empty; the stick directions stay.
void clear_all_mappings(int profile);

namespace profiles {

inline constexpr const char* keyboard_sp_profile_key = "keyboard_sp";
inline constexpr const char* keyboard_sp_profile_name = "Keyboard (SP)";
inline constexpr const char* controller_sp_profile_key = "controller_sp";
inline constexpr const char* controller_sp_profile_name = "Controller (SP)";

// --- Profile list -----------------------------------------------------------

// Index of the profile with `key`; when none exists it is appended with every
// binding empty (and, when `custom` and the device is Controller or Keyboard,
// recorded in that device's custom list). An existing profile is returned
// unchanged. Any thread.
int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int get_input_profile_by_key(const std::string& key);  // -1 when absent
const std::string& get_input_profile_key(int profile);
const std::string& get_input_profile_name(int profile);
InputDevice get_input_profile_device(int profile);  // COUNT for a bad index
bool is_input_profile_custom(int profile);
int get_input_profile_count();
// Custom profiles of Controller or Keyboard in the order they were added.
std::vector<int> get_indices_for_custom_profiles(InputDevice device);

// --- Bindings ---------------------------------------------------------------
// Inputs of 24 or more throw std::out_of_range("array::at"); slot is 0 or 1.

// The binding in `slot`; the empty binding for any other slot or a bad
// profile. Returned by value: a reader gets one consistent snapshot while
// other threads may rebind. Lock-free, no allocation.
InputField get_input_binding(int profile, GameInput input, size_t slot);
// Stores `field` into slot 0 or 1; other slots are ignored.
void set_input_binding(int profile, GameInput input, size_t slot, InputField field);
void clear_input_binding(int profile, GameInput input);
// Both slots of one input from the device's defaults (empty where the
// default list is shorter).
void reset_input_binding(int profile, InputDevice device, GameInput input);
// All 24 inputs from the device's defaults, except that the Keyboard reset of
// an assigned player's multiplayer keyboard profile empties all 48 slots.
void reset_profile_bindings(int profile, InputDevice device);

// --- Players ----------------------------------------------------------------

void set_input_profile_for_player(int player, int profile, InputDevice device);
int get_input_profile_for_player(int player, InputDevice device);  // -1 = none
int get_sp_controller_profile_index();
int get_sp_keyboard_profile_index();
// Makes the two single-player profiles (keeping existing ones), gives player 0
// their pair and players 1..127 none.
void initialize_input_bindings();
std::string get_mp_keyboard_profile_key(int player);   // "keyboard_mp_player_<n>"
std::string get_mp_keyboard_profile_name(int player);  // "Keyboard (Player <n+1>)"
// Made when absent: player 0's copies the single-player keyboard bindings of
// A..TAB_RIGHT_MENU, any other player's starts empty.
int get_or_create_mp_keyboard_profile_index(int player);

// --- Controllers ------------------------------------------------------------

// Index of the entry with the guid's hash, now using `profile`; appended when
// new. A known entry keeps the identity fields it was first recorded with.
int add_controller(const ControllerGUID& guid, int profile);
int get_controller_by_guid(const ControllerGUID& guid);  // -1 when unknown
const ControllerGUID& get_controller_guid(int controller);  // all-zero for a bad index
int get_controller_profile_index(int controller);  // -1 for a bad index
int get_controller_count();
// Identity of an open controller; all zero for null or one without a joystick.
ControllerGUID get_guid_from_sdl_controller(SDL_GameController* controller);
// Profile of that controller's entry; -1 for null, hash 0 or an unknown model.
int get_controller_profile_index_from_sdl_controller(SDL_GameController* controller);
// "SERIAL_<serial>_VID_<v>_PID_<p>_VERSION_<ver>_CRC16_<crc>"
std::string get_string_from_controller_guid(const ControllerGUID& guid);

// --- Console pad state ------------------------------------------------------

// What console port `player` reports: the 16-bit button mask (A 0x8000 …
// C_RIGHT 0x0001; bits 7 and 6 never set) and the stick, X right and Y up,
// each −1..1. Built from the player's controller and keyboard profiles (the
// single-player pair in single-player mode); the controller stick passes the
// dead zone, the keyboard's share is added after it. Zero while a UI context
// captures input. Always writes all three outputs and returns true. Game
// threads; no allocation.
bool get_n64_input(int player, uint16_t* buttons, float* x, float* y);

// Forgets every profile, controller entry and player pair. Only while no
// other thread uses the input subsystem (tests, the end of the process):
// references to records become invalid.
void reset_profile_state();

} // namespace profiles
} // namespace zarnetinput
