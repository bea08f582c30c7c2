// The screen on which players take their places, and the player card.
//
// While a player assignment runs (zarnetinput::playerassignment), every
// controller and the keyboard that presses something takes the next free
// card, and the modal offers to retry or confirm; outside an assignment it
// shows the current players and offers to keep them or to reassign. The card
// shows one player slot: compact in the modal, large with a profile selector
// and an edit button on the settings' controls page.
//
// Threads: everything runs on the UI thread inside the modal's context.
// `AssignPlayersModal::close`, which player assignment calls as Confirm or
// Keep players is pressed, may run on any thread: it opens the modal's
// context itself under the UI lock before it changes the tree.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Button;
class PillButton;
class Select;
class Svg;

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId resource_id, Element* parent, int player_index, bool is_assignment_card);

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "PlayerCard"; }

    // Picks the icon for the slot's device or assignment state.
    void update_player_card_icon();
    // The modal card's per-frame look: spin, press pulse, add-keyboard pill.
    void update_assignment_player_card();
    void create_add_multiplayer_pill();
    void on_select_player_profile(int profile);
    void on_edit_profile();

    enum IconKind : int32_t { None = 0, Keyboard = 1, Controller = 2, Waiting = 3, Assigning = 4 };

    int32_t get_player_index() const { return player_index; }
    int32_t get_icon_kind() const { return icon_kind; }
    Element* get_icon_frame() const { return icon_frame; }
    Svg* get_device_icon() const { return device_icon; }
    PillButton* get_add_multiplayer_pill() const { return add_multiplayer_pill; }
    Button* get_edit_profile_button() const { return edit_profile_button; }
    Select* get_profile_select() const { return profile_select; }

    bool focus_edit_on_update = false;
    bool skip_next_scroll = false;
    std::function<void(int player_index, int profile_index)> select_profile_callback;
    std::function<void(int player_index)> edit_profile_callback;

protected:
    int32_t player_index;
    bool is_assignment_card;
    Element* icon_frame = nullptr;
    Svg* device_icon = nullptr;
    PillButton* add_multiplayer_pill = nullptr;
    Button* edit_profile_button = nullptr;
    Select* profile_select = nullptr;
    int32_t icon_kind = None;
    bool was_assigning = false;
};

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId resource_id, Element* parent);

    // Creates the modal's context and the modal in it (once, by the UI's menu set-up).
    static void init();
    // Shows the modal with fresh cards and footer; nothing before init.
    static void open();
    // Hides it; any thread (see the file comment); nothing before init.
    static void close();
    static bool is_modal_open();
    // Forgets the modal (the UI's contexts were destroyed).
    static void forget();

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "AssignPlayersModal"; }

    void lock_focus(bool lock);
    void set_fake_focus_enabled(bool enabled);
    // The footer for the assignment's state.
    void init_pending_state();
    // Rebuilds the rows of cards for the maximum number of players.
    void create_player_elements();

    Element* get_players_container() const { return players_container; }
    Element* get_fake_focus_button() const { return fake_focus_button; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards; }
    Button* get_keep_players_button() const { return keep_players_button; }
    Button* get_retry_button() const { return retry_button; }
    Button* get_confirm_button() const { return confirm_button; }

protected:
    std::atomic<bool> is_open{false};
    Element* players_container = nullptr;
    Element* fake_focus_button = nullptr;
    std::vector<PlayerCard*> player_cards;
    Button* keep_players_button = nullptr;
    Button* retry_button = nullptr;
    Button* confirm_button = nullptr;
};

// The modal's context and the modal (null before init; both forgotten when
// the UI's contexts are destroyed).
extern ContextId assign_players_modal_context;
extern AssignPlayersModal* assign_players_modal_instance;

}  // namespace zarnetui
