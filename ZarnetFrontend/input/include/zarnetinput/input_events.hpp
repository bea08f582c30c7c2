// The one SDL event pump and its event filter (main thread).
//
// Every event passes the filter before anything else sees it: it keeps the
// device state current (mouse, hot-plug, motion sensors), carries out binding
// scans for the controls page, handles quit, the full-screen keys (F11 and
// Alt+Return: a press toggles, its key repeats do not) and file drops,
// forwards the rest to the UI's event queue and finally shows every event to
// interactive player assignment.
//
// Binding scan: the controls page (UI thread) starts a scan; the filter
// (main thread) stores the next accepted key, button or axis into the
// scanned player's profile and ends it. Each scan field is its own atomic;
// the target fields are written before `is_scanning` is raised. While a scan
// runs, and until the end of the pump in which it ended, no event reaches the
// UI through the forward path, so the input that ends a scan does not also
// act in the menu (controller button releases still go through).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "zarnetinput/input_types.hpp"
#include "zarnetinput/profiles.hpp"

namespace zarnetinput {

// Pumps every pending SDL event through the filter, then sets the relative
// mouse mode and cursor and fires the UI's game-started hook once. Stops
// after the filter reports a quit, and takes no event afterwards: what SDL
// holds then waits for handle_events_at_quit.
void handle_events();

// Once the program quits (main thread, the pump having stopped): the events
// SDL's queue still holds go through the filter as handle_events would take
// them, without pumping, so the input made before the quit reaches the UI; a
// quit request among them does nothing more. The number of events taken.
size_t handle_events_at_quit();

// Handles one event; 1 only for a quit request before the game started.
// `userdata` is not read.
int sdl_event_filter(void* userdata, SDL_Event* event);

// To the UI's queue unless all input is disabled or events are being skipped;
// then withheld from it (`InputHost::withhold_event`).
void queue_if_enabled(SDL_Event* event);

// Registers every controller model deferred while single-player mode was on.
void purge_deferred_controller_profiles();
// The profile keyed by the model's identity text; made (named "Controller",
// with the controller defaults) when absent.
int get_or_create_controller_profile_index(const ControllerGUID& guid);

// Forgets the scan, the drop list, the deferred models and the pump's
// once-only flags. Only while no other thread uses the subsystem (tests).
void reset_event_state();

namespace binding {

void start_scanning(int player, GameInput input, int binding_index, InputDevice device);
void stop_scanning();
// Stores `field` into the scanned slot of the player's profile for the
// scanned device, then ends the scan as stop_scanning does.
void set_scanned_input(InputField field);
bool is_binding();
InputDevice get_scanning_device();
GameInput get_scanning_game_input();
// A controller scan listens to every pad in single-player mode, else only to
// the scanned player's own pad.
bool is_controller_being_bound(int joystick_id);
bool should_skip_events();
void stop_skipping_events();

} // namespace binding
} // namespace zarnetinput
