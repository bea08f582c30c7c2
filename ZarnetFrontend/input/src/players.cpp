/*
 * Tracks which device drives each player slot, in two lists: a committed one for normal play and a
 * pending one that fills while an assignment is running. Starting an assignment clears the pending
 * list, SDL events append to it, and the commit copies it over the committed list and links each
 * player to an input profile. Outside an assignment, a newly connected pad can go straight into
 * the committed list. The fields are separate atomics, so a slot and its count can be seen from
 * different moments.
 */
#include "zarnetinput/players.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "zarnetinput/host.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/input_state.hpp"

namespace zarnetinput {

namespace {

// Each count tells how many leading slots of its list are in use. Appending fills the slot first
// and raises the count last, so a reader that checks the count does not pick up a half-filled new
// slot.
struct PlayerState {
    std::atomic<bool> single_player_mode{false};
    std::atomic<bool> assignment_active{false};
    std::atomic<uint64_t> min_players{1};
    std::atomic<uint64_t> max_players{4};
    std::array<Player, player_slot_count> committed_players{};
    std::atomic<uint64_t> committed_count{0};
    std::array<Player, player_slot_count> pending_players{};
    std::atomic<uint64_t> pending_count{0};
};

PlayerState state;

// Handed out for indices outside 0..127; reset before each use.
thread_local Player detached_slot;

// Atomics cannot be copied, so each field is moved by itself; the copy of a slot as a whole is not
// atomic.
void copy_slot(Player& to, const Player& from) {
    to.game_controller.store(from.game_controller.load());
    to.uses_keyboard.store(from.uses_keyboard.load());
    to.last_button_press_time.store(from.last_button_press_time.load());
}

void clear_slot(Player& slot) {
    slot.game_controller.store(nullptr);
    slot.uses_keyboard.store(false);
    slot.last_button_press_time.store(0);
}

bool slot_in_range(int index) { return index >= 0 && index < player_slot_count; }

auto& list(bool pending) { return pending ? state.pending_players : state.committed_players; }
auto& count(bool pending) { return pending ? state.pending_count : state.committed_count; }

} // namespace

void Player::button_pressed() { last_button_press_time.store(input_host().time_since_start()); }

namespace players {

uint64_t get_number_of_assigned_players() { return state.committed_count.load(); }

// Single-player mode overrides the stored maximum without changing it, so the old limit applies
// again once the mode ends.
uint64_t get_max_number_of_players() { return state.single_player_mode.load() ? 1 : state.max_players.load(); }

bool is_single_player_mode() { return state.single_player_mode.load(); }

// The purge runs only when the mode goes from on to off, and before the flag changes, so it still
// sees single-player mode as on.
void set_single_player_mode(bool on) {
    if (!on && state.single_player_mode.load()) {
        purge_deferred_controller_profiles();
    }
    state.single_player_mode.store(on);
}

void set_min_number_of_players(uint64_t n) { state.min_players.store(n); }

void set_max_number_of_players(uint64_t n) { state.max_players.store(n); }

void set_player_count_range(uint64_t min, uint64_t max) {
    state.min_players.store(min);
    state.max_players.store(max);
}

// The count is not checked, so an in-range slot beyond the assigned players is returned as well.
// For other indices, writes land in a scratch slot of the calling thread and are lost at the next
// such call.
Player& get_player(int index, bool pending) {
    if (!slot_in_range(index)) {
        clear_slot(detached_slot);
        return detached_slot;
    }
    return list(pending)[static_cast<size_t>(index)];
}

// Compares the index with the count, not the slot's contents: a player whose pad was unplugged
// still counts as assigned.
bool get_player_is_assigned(int index, bool pending) {
    return slot_in_range(index) && static_cast<uint64_t>(index) < count(pending).load();
}

bool has_enough_players_assigned() { return state.committed_count.load() >= state.min_players.load(); }

// A controller takes precedence when a slot has both devices. COUNT stands for no device, as for
// an unassigned player or one whose pad was removed.
InputDevice get_player_input_device(int index, bool pending) {
    if (!get_player_is_assigned(index, pending)) {
        return InputDevice::COUNT;
    }
    const Player& slot = list(pending)[static_cast<size_t>(index)];
    if (slot.game_controller.load() != nullptr) {
        return InputDevice::Controller;
    }
    return slot.uses_keyboard.load() ? InputDevice::Keyboard : InputDevice::COUNT;
}

// Tries three things in order: keep a pad that a player already holds, refill the first empty
// slot, or append a player. With two players and slot 0 empty, the pad becomes player 0's and the
// count stays 2.
void auto_assign_controller(SDL_GameController* controller) {
    if (controller == nullptr || state.single_player_mode.load() || state.assignment_active.load()) {
        return;
    }
    const uint64_t n = std::min<uint64_t>(state.committed_count.load(), player_slot_count);
    for (uint64_t i = 0; i < n; ++i) {
        if (state.committed_players[i].game_controller.load() == controller) {
            return;
        }
    }
    uint64_t slot = n;
    for (uint64_t i = 0; i < n; ++i) {
        if (state.committed_players[i].is_empty()) {
            slot = i;
            break;
        }
    }
    // With a full list and no gap, slot equals player_slot_count, one past the array. Clamping
    // keeps the reference valid until the check below returns.
    Player& player = state.committed_players[std::min<uint64_t>(slot, player_slot_count - 1)];
    // A gap always has an index below n, so equality means none was found and a player must be
    // added, within the limits.
    if (slot == n) {
        if (n >= state.max_players.load() || n >= player_slot_count) {
            return;
        }
        player.uses_keyboard.store(false);
        player.game_controller.store(controller);
        player.button_pressed();
        state.committed_count.store(n + 1);
    } else {
        player.game_controller.store(controller);
        player.button_pressed();
    }
    int profile = profiles::get_controller_profile_index_from_sdl_controller(controller);
    if (profile >= 0) {
        profiles::set_input_profile_for_player(static_cast<int>(slot), profile, InputDevice::Controller);
    }
    std::printf("Auto-assigned controller to player %d\n", static_cast<int>(slot) + 1);
}

// The counts are not lowered, so later players keep their numbers and auto_assign_controller can
// refill the gap.
void handle_controller_removed(SDL_GameController* controller) {
    if (controller == nullptr) {
        return;
    }
    for (bool pending : {false, true}) {
        const uint64_t n = std::min<uint64_t>(count(pending).load(), player_slot_count);
        for (uint64_t i = 0; i < n; ++i) {
            Player& slot = list(pending)[i];
            // A failed exchange overwrites expected with the slot's value, so it must be set anew
            // for each slot. The exchange clears a slot only if it still holds this pad, which
            // spares one stored there by another thread meanwhile.
            SDL_GameController* expected = controller;
            slot.game_controller.compare_exchange_strong(expected, nullptr);
        }
    }
}

void reset_player_state() {
    state.single_player_mode.store(false);
    state.assignment_active.store(false);
    state.min_players.store(1);
    state.max_players.store(4);
    state.committed_count.store(0);
    state.pending_count.store(0);
    for (auto& slot : state.committed_players) {
        clear_slot(slot);
    }
    for (auto& slot : state.pending_players) {
        clear_slot(slot);
    }
}

} // namespace players

namespace playerassignment {

bool is_active() { return state.assignment_active.load(); }

// The committed list is left alone, so current players keep their devices until the commit.
void start() {
    state.assignment_active.store(true);
    state.pending_count.store(0);
    for (auto& slot : state.pending_players) {
        clear_slot(slot);
    }
}

void stop() { state.assignment_active.store(false); }

namespace {

// At once, on the UI thread whose press ends the assignment: a close left
// for the next event let that event (the user's next press) reach the
// modal still shown, and had the controls page rebuilt between that press
// and its release, so the press was lost.
void close_modal() {
    InputHost& host = input_host();
    host.close_assign_players_modal();
    host.refresh_controls_page();
}

} // namespace

// Ends the assignment without a commit; the pending entries stay in place until the next start
// clears them.
void stop_and_close_modal() {
    state.assignment_active.store(false);
    close_modal();
}

void commit_player_assignment() {
    state.assignment_active.store(false);
    const uint64_t n = state.pending_count.load();
    // Copies all slots, not only the first n, so that players beyond the new count lose their old
    // devices.
    for (size_t i = 0; i < state.pending_players.size(); ++i) {
        copy_slot(state.committed_players[i], state.pending_players[i]);
    }
    state.committed_count.store(n);
    for (uint64_t i = 0; i < n; ++i) {
        const int player = static_cast<int>(i);
        SDL_GameController* controller = state.committed_players[i].game_controller.load();
        if (controller != nullptr) {
            int profile = profiles::get_controller_profile_index_from_sdl_controller(controller);
            if (profile >= 0) {
                profiles::set_input_profile_for_player(player, profile, InputDevice::Controller);
            }
        } else {
            // Each player number has its own keyboard profile, created here on first use. A pad
            // without a known profile, in the branch above, leaves the player's link as it was.
            profiles::set_input_profile_for_player(
                player, profiles::get_or_create_mp_keyboard_profile_index(player), InputDevice::Keyboard);
        }
    }
    close_modal();
}

void add_keyboard_player() {
    uint64_t n = state.pending_count.load();
    if (n >= player_slot_count) {
        return;
    }
    Player& slot = state.pending_players[n];
    slot.game_controller.store(nullptr);
    slot.uses_keyboard.store(true);
    slot.button_pressed();
    state.pending_count.store(n + 1);
}

bool met_assignment_requirements() { return state.pending_count.load() >= state.min_players.load(); }

bool is_blocking_input() {
    return state.assignment_active.load() && state.pending_count.load() < state.min_players.load();
}

// The pending count is also the index of the next slot to fill: with two players joined, index 2
// is the one assigning.
bool is_player_currently_assigning(int index) {
    return state.assignment_active.load() && index >= 0 && static_cast<uint64_t>(index) == state.pending_count.load();
}

bool was_keyboard_assigned() {
    for (const auto& slot : state.pending_players) {
        if (slot.uses_keyboard.load()) {
            return true;
        }
    }
    return false;
}

// An unassigned index gives 0, the same as a press at this very moment, so callers that need the
// difference must check assignment first.
int64_t get_player_time_since_last_button_press(int index) {
    if (!players::get_player_is_assigned(index, true)) {
        return 0;
    }
    return input_host().time_since_start() - state.pending_players[static_cast<size_t>(index)].last_button_press_time.load();
}

void process_sdl_event(SDL_Event* event) {
    if (!state.assignment_active.load()) {
        return;
    }
    if (event->type == SDL_CONTROLLERBUTTONDOWN) {
        SDL_GameController* controller = get_controller_from_joystick_id(event->cbutton.which);
        if (controller == nullptr) {
            return;  // a pad without device state cannot drive a player
        }
        // A pad that has already joined only refreshes its press time. Scanning the whole array is
        // fine because unused slots hold null and the controller here is not null.
        for (auto& slot : state.pending_players) {
            if (slot.game_controller.load() == controller) {
                slot.button_pressed();
                return;
            }
        }
        uint64_t n = state.pending_count.load();
        if (n < player_slot_count) {
            Player& slot = state.pending_players[n];
            slot.uses_keyboard.store(false);
            slot.game_controller.store(controller);
            slot.button_pressed();
            state.pending_count.store(n + 1);
        }
    } else if (event->type == SDL_KEYDOWN) {
        SDL_Scancode scancode = event->key.keysym.scancode;
        // SDL numbers right, left, down and up consecutively, so this range covers exactly the
        // four arrow keys. They neither join the keyboard nor refresh its press time.
        if (scancode >= SDL_SCANCODE_RIGHT && scancode <= SDL_SCANCODE_UP) {
            return;
        }
        // Leaves without committing, so the committed players stay as they were.
        if (scancode == SDL_SCANCODE_ESCAPE) {
            state.assignment_active.store(false);
            return;
        }
        // Only the first key press adds a keyboard player here; later ones refresh its press time
        // below.
        if (!was_keyboard_assigned()) {
            add_keyboard_player();
            return;
        }
        for (auto& slot : state.pending_players) {
            if (slot.uses_keyboard.load() && slot.game_controller.load() == nullptr) {
                slot.button_pressed();
            }
        }
    }
}

} // namespace playerassignment
} // namespace zarnetinput
