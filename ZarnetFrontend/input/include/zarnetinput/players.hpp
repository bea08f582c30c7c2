// Players: slots 0..127 that one device drives (a game controller or the
// keyboard), the committed players the game reads, single-player mode and
// the interactive assignment that the assign-players modal runs.
//
// The main thread (event filter) and the UI thread (modal, controls page)
// write; game threads and the VI thread read. Every slot field, count and flag
// is an atomic value; a commit copies the slots before it publishes the new
// count.
#pragma once

#include <atomic>
#include <cstdint>

#include "zarnetinput/input_types.hpp"
#include "zarnetinput/profiles.hpp"

union SDL_Event;

namespace zarnetinput {

struct Player {
    std::atomic<SDL_GameController*> game_controller{nullptr};
    std::atomic<bool> uses_keyboard{false};
    // Runtime time of the slot's last press, nanoseconds.
    std::atomic<int64_t> last_button_press_time{0};

    // Stamps the current runtime time as the last press.
    void button_pressed();
    // Neither a controller nor the keyboard.
    bool is_empty() const { return game_controller.load() == nullptr && !uses_keyboard.load(); }
};

namespace players {

uint64_t get_number_of_assigned_players();
// 1 in single-player mode, else the maximum.
uint64_t get_max_number_of_players();
bool is_single_player_mode();
// Switching off registers the controllers deferred while it was on.
void set_single_player_mode(bool on);
void set_min_number_of_players(uint64_t n);
void set_max_number_of_players(uint64_t n);
void set_player_count_range(uint64_t min, uint64_t max);

// Slot `index` of the pending (true) or committed (false) list. An index
// outside 0..127 yields a detached empty slot whose writes reach no player.
Player& get_player(int index, bool pending);
// Index below 128 and below that list's count.
bool get_player_is_assigned(int index, bool pending);
bool has_enough_players_assigned();
// Controller, Keyboard, or COUNT for an empty slot or an index outside the list.
InputDevice get_player_input_device(int index, bool pending);

// Gives a newly opened controller a committed slot: the first empty one,
// else a new one up to the maximum. Nothing in single-player mode, during an
// assignment, for null or for a controller that already has a slot.
void auto_assign_controller(SDL_GameController* controller);
// Empties the controller of every slot (both lists) that holds it; the slots
// and their keyboard flags stay.
void handle_controller_removed(SDL_GameController* controller);

// Forgets every player and restores the start values (single-player off,
// 1 to 4 players). Only while no other thread uses the input subsystem.
void reset_player_state();

} // namespace players

namespace playerassignment {

bool is_active();
// Empties the pending list and starts collecting devices.
void start();
void stop();
// Ends the assignment without committing, closes the modal and refreshes
// the controls page (the host's), at once: called by the modal's buttons.
void stop_and_close_modal();
// Makes the pending list the committed players and gives each its profiles,
// then closes the modal and refreshes the controls page as above.
void commit_player_assignment();
void add_keyboard_player();
bool met_assignment_requirements();
// Assignment runs with fewer pending players than the minimum.
bool is_blocking_input();
bool is_player_currently_assigning(int index);
bool was_keyboard_assigned();
// Nanoseconds since pending slot `index` last pressed; 0 outside the list.
int64_t get_player_time_since_last_button_press(int index);
// Shown every event by the event filter: while assignment runs, devices
// join by their first press.
void process_sdl_event(SDL_Event* event);

} // namespace playerassignment
} // namespace zarnetinput
