/*
 * Shows and drives the dialog that assigns input devices to player slots, along with the card for
 * one slot, which also has a larger form with profile controls. init() builds the single modal,
 * hidden, in a context of its own; open() shows it, creates the cards and queues an Update. While
 * the modal is open, each Update refreshes cards and buttons from the players and playerassignment
 * state and queues the next, so the display works by polling. Clearing is_open in close() ends
 * that loop. An invisible button holds the focus while the assignment is still incomplete.
 */
#include "zarnetui/ui_assign_players_modal.hpp"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "zarnetinput/host.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_select.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

// init(), open(), close(), is_modal_open() and forget() take ui_state_mutex() before they touch
// this id or the pointer below. init() sets the two together and forget() clears them together, so
// a non-null pointer goes with a valid context.
ContextId assign_players_modal_context;
// Null before init() and after forget(). In that state open() and close() do nothing and
// is_modal_open() returns false.
AssignPlayersModal* assign_players_modal_instance = nullptr;

namespace {

namespace players = zarnetinput::players;
namespace playerassignment = zarnetinput::playerassignment;
namespace profiles = zarnetinput::profiles;
using zarnetinput::InputDevice;
using theme::color;

// From this many players on, the player area scrolls.
constexpr int scrolling_player_count = 13;
// Drives the row breaks, the row ids, the gap below a card and the number of fillers in
// create_player_elements(), so a change here carries through to all four. The card width of 128 dp
// does not follow it.
constexpr int cards_per_row = 4;

}  // namespace

// ---- PlayerCard -------------------------------------------------------------------------

PlayerCard::PlayerCard(ResourceId resource_id, Element* parent, int player_index, bool is_assignment_card)
    : Element(resource_id, parent, Events(EventType::Focus), "div"),
      player_index(player_index),
      is_assignment_card(is_assignment_card) {
    // The larger frame belongs to the form with profile controls; the filler elements in
    // create_player_elements() repeat the 128 dp of the assignment form and must change with it.
    const float frame_size = is_assignment_card ? 128.0f : 256.0f;
    const float icon_size = is_assignment_card ? 64.0f : 128.0f;
    const ContextId context = get_current_context();

    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_width(frame_size, Unit::Dp);
    set_height_auto();
    set_gap(8.0f, Unit::Dp);

    if (!is_assignment_card) {
        set_as_navigation_container(NavigationType::VerticalGrid);
        set_padding_top(64.0f, Unit::Dp);
        set_padding_bottom(64.0f, Unit::Dp);
        context.create_element<Label>(this, "Player " + std::to_string(player_index + 1), LabelStyle::Normal);
    }

    icon_frame = context.create_element<Element>(this, 0u, "div");
    icon_frame->set_display(Display::Flex);
    // Relative positioning makes the frame the anchor for its absolutely placed children, the "P1"
    // tag in the top left corner and the add-keyboard pill in the bottom right.
    icon_frame->set_position(Position::Relative);
    icon_frame->set_flex_direction(FlexDirection::Column);
    icon_frame->set_align_items(AlignItems::Center);
    icon_frame->set_justify_content(JustifyContent::Center);
    icon_frame->set_width(frame_size, Unit::Dp);
    icon_frame->set_height(frame_size, Unit::Dp);
    icon_frame->set_border_color(color::BorderSoft);
    icon_frame->set_border_width(theme::border.width, Unit::Dp);
    icon_frame->set_border_radius(theme::border.radius_sm, Unit::Dp);
    icon_frame->set_background_color(color::Transparent);

    if (is_assignment_card) {
        // Player indices start at 0 and the visible numbers at 1, so index 0 reads "P1".
        Label* tag = context.create_element<Label>(icon_frame, "P" + std::to_string(player_index + 1), LabelStyle::Small);
        tag->set_position(Position::Absolute);
        tag->set_top(8.0f, Unit::Dp);
        tag->set_left(8.0f, Unit::Dp);
        tag->set_color(color::TextDim);
    }

    device_icon = context.create_element<Svg>(icon_frame, "icons/RecordBorder.svg");
    device_icon->set_width(icon_size, Unit::Dp);
    device_icon->set_height(icon_size, Unit::Dp);
    device_icon->set_color(color::TextDim);
    // Hidden until update_player_card_icon() has chosen a picture, so the placeholder source given
    // above is not shown as if it were a state.
    device_icon->set_display(Display::None);

    // Assignment cards end here, without a profile list or an edit button. Their icon stays hidden
    // until the modal's first Update calls update_assignment_player_card().
    if (is_assignment_card) return;

    // Has to come after device_icon is created, because it sets the icon's source and display.
    update_player_card_icon();
    Label* profile_label = context.create_element<Label>(this, "Profile", LabelStyle::Normal);
    profile_label->set_margin_top(8.0f, Unit::Dp);

    // Whatever is not a controller counts as the keyboard here, so the profile list below always
    // has one of two device kinds to work with.
    const InputDevice device = players::get_player_input_device(player_index, false) == InputDevice::Controller
                                   ? InputDevice::Controller
                                   : InputDevice::Keyboard;
    std::vector<SelectOption> options;
    // Negative indices mean that there is no such profile and are skipped. The value of an option
    // is the profile index as decimal text, which the change callback further down parses back
    // into a number.
    auto add_option = [&](int profile) {
        if (profile < 0) return;
        options.push_back({profiles::get_input_profile_name(profile), std::to_string(profile)});
    };
    if (device == InputDevice::Controller) {
        // The order of the list is the profile tied to this controller, then the sp profile, then
        // the custom ones. The keyboard branch follows the same order with the profile of this
        // player index first.
        add_option(profiles::get_controller_profile_index_from_sdl_controller(
            players::get_player(player_index, false).game_controller.load()));
        add_option(profiles::get_sp_controller_profile_index());
    } else {
        add_option(profiles::get_or_create_mp_keyboard_profile_index(player_index));
        add_option(profiles::get_sp_keyboard_profile_index());
    }
    for (int custom : profiles::get_indices_for_custom_profiles(device)) add_option(custom);

    // The false asks for the assignment in force rather than the pending one. Without an assigned
    // player the list and the edit button are still created, but disabled.
    const bool assigned = players::get_player_is_assigned(player_index, false);
    // The options are moved into the select, so the local vector must not be used after this. The
    // initial value is written as decimal text as well, in the same form as the option values it
    // has to match.
    profile_select = context.create_element<Select>(
        this, std::move(options), std::to_string(profiles::get_input_profile_for_player(player_index, device)));
    profile_select->set_width(100.0f, Unit::Percent);
    profile_select->set_enabled(assigned);
    profile_select->add_change_callback([this](SelectOption& option, int) {
        int profile = 0;
        const char* end = option.value.data() + option.value.size();
        // Both checks are needed: from_chars reports success for "12x" too, with profile set to 12
        // and ptr left at the "x". Only text that is a number to its very end is passed on.
        const auto [ptr, ec] = std::from_chars(option.value.data(), end, profile);
        // Only the values this card wrote are expected; anything else is ignored.
        if (ec == std::errc() && ptr == end) on_select_player_profile(profile);
    });

    edit_profile_button =
        context.create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, ButtonSize::Medium);
    edit_profile_button->set_width(100.0f, Unit::Percent);
    edit_profile_button->set_enabled(assigned);
    edit_profile_button->add_pressed_callback([this] { on_edit_profile(); });
}

// Derives icon_kind and the picture from the current player state. An assigned slot shows its
// device; an unassigned one shows a spinner or a plain ring on an assignment card and nothing on
// the larger card. Since icon_kind is set in every branch, update_assignment_player_card() can
// rely on it right after the call.
void PlayerCard::update_player_card_icon() {
    // While an assignment runs, the assignment cards must show the choices made so far, which are
    // not committed yet. The larger card, and an assignment card outside a run, read the committed
    // state.
    const bool pending = is_assignment_card && playerassignment::is_active();
    if (players::get_player_is_assigned(player_index, pending)) {
        // A slot whose controller was unplugged shows as the keyboard.
        if (players::get_player_input_device(player_index, pending) == InputDevice::Controller) {
            icon_kind = Controller;
            device_icon->set_src("icons/Cont.svg");
        } else {
            icon_kind = Keyboard;
            device_icon->set_src("icons/Keyboard.svg");
        }
        device_icon->set_display(Display::Block);
    } else if (is_assignment_card) {
        // Separates the slot that is being filled right now from the ones that are still waiting
        // for their turn.
        if (playerassignment::is_player_currently_assigning(player_index)) {
            icon_kind = Assigning;
            device_icon->set_src("icons/RecordSpinner.svg");
        } else {
            icon_kind = Waiting;
            device_icon->set_src("icons/RecordBorder.svg");
        }
        device_icon->set_display(Display::Block);
    } else {
        icon_kind = None;
        device_icon->set_display(Display::None);
    }
}

// Runs for each card on every Update of the open modal. The look is worked out afresh from the
// player state each time; only was_assigning and the pill pointer carry over from one call to the
// next.
void PlayerCard::update_assignment_player_card() {
    update_player_card_icon();

    // Half a turn per second of runtime while this slot waits.
    float degrees = 0.0f;
    if (icon_kind == Assigning) {
        // The host clock counts nanoseconds; dividing by 1000000 gives milliseconds.
        const int64_t ms = zarnetinput::input_host().time_since_start() / 1000000;
        // At 3000 ms this gives 3 * 360 * 0.5 = 540 degrees, which fmod brings down to 180. The
        // reduction is done in double, before the cast, so that a long runtime does not cost the
        // float its precision and make the spinner jerk.
        degrees = static_cast<float>(std::fmod(static_cast<double>(ms) * 0.001 * 360.0 * 0.5, 360.0));
    }
    // Set for the other icon kinds too, with 0, so that a device picture does not keep the angle
    // at which the spinner stopped.
    device_icon->set_rotation(degrees);

    const bool assigning = playerassignment::is_player_currently_assigning(player_index);
    if (assigning) {
        // Reached on each update while the slot waits; the function returns at once if the pill is
        // already there.
        if (playerassignment::was_keyboard_assigned()) create_add_multiplayer_pill();
        // Only the change from not assigning to assigning scrolls. Scrolling on every update would
        // pull the list back whenever the user moved it.
        if (!was_assigning) scroll_into_view(true);
    } else if (add_multiplayer_pill != nullptr) {
        // The pointer is cleared together with the removal. Otherwise it would refer to an element
        // no longer in the frame, and create_add_multiplayer_pill() would never make a new one.
        icon_frame->remove_child(add_multiplayer_pill->get_resource_id(), true);
        add_multiplayer_pill = nullptr;
    }
    // Stored after the comparison above, so that the next update compares against this one.
    was_assigning = assigning;

    const bool pending = is_assignment_card && playerassignment::is_active();
    // Each of the three cases below sets scale, background and icon colour, so nothing from the
    // previous case is left behind when a slot changes state.
    if (players::get_player_is_assigned(player_index, pending)) {
        icon_frame->set_background_color(color::PrimaryA20);
        const int64_t ms = playerassignment::get_player_time_since_last_button_press(player_index) / 1000000;
        const double t = static_cast<double>(ms) / 1000.0;
        // A button press makes the icon of its player flash for a quarter of a second. e falls
        // from 1 to 0 over that time: at t = 0.125 it is 0.5, which gives a scale of 1.075 and an
        // alpha of 27 + 200 = 227. At the end the values meet the resting ones, 1.0 and 200, so
        // there is no jump.
        if (t > 0.0 && t < 0.25) {
            const double e = 1.0 - 4.0 * t;
            const float scale = static_cast<float>(1.0 + 0.15 * e);
            device_icon->set_scale_2D(scale, scale);
            device_icon->set_color(color::Text, static_cast<int>(std::floor(e * 55.0)) + 200);
        } else {
            device_icon->set_scale_2D(1.0f, 1.0f);
            device_icon->set_color(color::Text, 200);
        }
    } else if (assigning) {
        device_icon->set_scale_2D(1.1f, 1.1f);
        icon_frame->set_background_color(color::PrimaryL, 51);
        device_icon->set_color(color::PrimaryL);
    } else {
        device_icon->set_scale_2D(1.0f, 1.0f);
        icon_frame->set_background_color(color::Transparent);
        device_icon->set_color(color::TextDim);
    }
}

// Adds the small button that takes the keyboard as a further player. At most one exists per card,
// and update_assignment_player_card() removes it once the slot is no longer the one being
// assigned.
void PlayerCard::create_add_multiplayer_pill() {
    if (add_multiplayer_pill != nullptr) return;
    add_multiplayer_pill = get_current_context().create_element<PillButton>(
        icon_frame, "", "icons/PlusKeyboard.svg", ButtonStyle::Tertiary, PillButtonSize::Small);
    add_multiplayer_pill->set_position(Position::Absolute);
    add_multiplayer_pill->set_right(4.0f, Unit::Dp);
    add_multiplayer_pill->set_bottom(4.0f, Unit::Dp);
    add_multiplayer_pill->set_id("AddMultiplayerPill");
    // Captures nothing from the card, so the callback does not depend on the card's lifetime.
    add_multiplayer_pill->add_pressed_callback([] { playerassignment::add_keyboard_player(); });
}

// Passes the choice on together with the player index. With no callback set, the choice is dropped
// here and the card itself stores nothing.
void PlayerCard::on_select_player_profile(int profile) {
    if (select_profile_callback) select_profile_callback(player_index, profile);
}

void PlayerCard::on_edit_profile() {
    if (edit_profile_callback) edit_profile_callback(player_index);
}

void PlayerCard::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Update:
        if (focus_edit_on_update) {
            // Cleared before the focus call, so one request moves the focus once. The request
            // waits for an Update instead of being carried out where it is made.
            focus_edit_on_update = false;
            if (edit_profile_button != nullptr) {
                // Has to be set before focus(), so that it is already in place when the card
                // handles its next active Focus event.
                skip_next_scroll = true;
                edit_profile_button->focus();
            }
        }
        break;
    case EventType::Focus:
        if (std::get<EventFocus>(e.variant).active) {
            // The flag does not suppress the call; it only turns the argument to false for a
            // single Focus event and is then reset.
            scroll_into_view(!skip_next_scroll);
            skip_next_scroll = false;
        }
        break;
    default: break;
    }
}

// ---- AssignPlayersModal -------------------------------------------------------------------

AssignPlayersModal::AssignPlayersModal(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, Events(EventType::MenuAction), "div") {
    const ContextId context = get_current_context();
    const float bw = theme::border.width;
    set_id("AssignPlayersModal");
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(color::Transparent);
    // The modal starts hidden. open() switches it to Block and close() back to None.
    set_display(Display::None);
    set_as_navigation_container(NavigationType::Auto);

    // Created before the centring element, so the dimming layer lies behind the dialog card; both
    // cover the whole area.
    Element* overlay = context.create_element<Element>(this, 0u, "div");
    overlay->set_background_color(color::BGOverlay);
    overlay->set_position(Position::Absolute);
    overlay->set_inset(0.0f, Unit::Dp);

    Element* centring = context.create_element<Element>(this, 0u, "div");
    centring->set_display(Display::Flex);
    centring->set_position(Position::Absolute);
    centring->set_inset(0.0f, Unit::Dp);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    Element* card = context.create_element<Element>(centring, 0u, "div");
    card->set_display(Display::Flex);
    card->set_position(Position::Relative);
    card->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    card->set_flex_direction(FlexDirection::Column);
    card->set_width(100.0f, Unit::Percent);
    card->set_gap(20.0f, Unit::Dp);
    card->set_max_width(700.0f, Unit::Dp);
    card->set_height_auto();
    card->set_margin_auto();
    card->set_border_width(bw, Unit::Dp);
    card->set_border_radius(theme::border.radius_lg, Unit::Dp);
    card->set_border_color(color::Border);
    card->set_background_color(color::ModalOverlay);

    // The focus holder has no size and no opacity, and its absolute position takes it out of the
    // column, so it adds no gap to the card. It is a real button because it must be able to
    // receive the focus.
    fake_focus_button = context.create_element<Element>(card, 0u, "button");
    fake_focus_button->set_position(Position::Absolute);
    fake_focus_button->set_width(0.0f, Unit::Dp);
    fake_focus_button->set_height(0.0f, Unit::Dp);
    fake_focus_button->set_opacity(0.0f);
    set_fake_focus_enabled(true);

    Element* header = context.create_element<Element>(card, 0u, "div");
    header->set_display(Display::Block);
    header->set_width(100.0f, Unit::Percent);
    header->set_height_auto();
    header->set_padding_top(16.0f, Unit::Dp);
    header->set_padding_left(20.0f, Unit::Dp);
    header->set_padding_right(20.0f, Unit::Dp);
    context.create_element<Label>(header, "Assign Players", theme::Typography::Header3);

    players_container = context.create_element<Element>(card, 0u, "div");
    players_container->set_width(100.0f, Unit::Percent);
    players_container->set_padding_left(20.0f, Unit::Dp);
    players_container->set_padding_right(20.0f, Unit::Dp);
    players_container->set_padding_top(0.0f, Unit::Dp);
    players_container->set_padding_bottom(0.0f, Unit::Dp);

    Element* footer = context.create_element<Element>(card, 0u, "div");
    footer->set_display(Display::Flex);
    footer->set_position(Position::Relative);
    footer->set_flex_direction(FlexDirection::Row);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    footer->set_align_items(AlignItems::Center);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0.0f, Unit::Dp);
    footer->set_padding_bottom(20.0f, Unit::Dp);
    footer->set_padding_left(20.0f, Unit::Dp);
    footer->set_padding_right(20.0f, Unit::Dp);
    // Builds one half of the footer. With SpaceBetween on the footer, the two halves sit at
    // opposite edges: "Keep players" on the left, "Retry" and "Confirm" on the right.
    auto side = [&](JustifyContent justify) {
        Element* row = context.create_element<Element>(footer, 0u, "div");
        row->set_display(Display::Flex);
        row->set_flex_direction(FlexDirection::Row);
        row->set_align_items(AlignItems::Center);
        row->set_justify_content(justify);
        row->set_width_auto();
        row->set_height_auto();
        row->set_flex_basis_auto();
        row->set_gap(12.0f, Unit::Dp);
        return row;
    };
    Element* left = side(JustifyContent::FlexStart);
    Element* right = side(JustifyContent::FlexEnd);
    keep_players_button = context.create_element<Button>(left, "Keep players", ButtonStyle::Tertiary);
    keep_players_button->set_id("KeepPlayersButton");
    retry_button = context.create_element<Button>(right, "Retry", ButtonStyle::Warning);
    retry_button->set_id("RetryPlayerAssignmentButton");
    confirm_button = context.create_element<Button>(right, "Confirm", ButtonStyle::Primary);
    confirm_button->set_id("ConfirmPlayerAssignmentButton");
    // Nothing can be pressed until init_pending_state() or an Update has looked at the assignment
    // state and enabled what fits it.
    for (Button* button : {keep_players_button, retry_button, confirm_button}) button->set_enabled(false);

    keep_players_button->add_pressed_callback([] { playerassignment::stop_and_close_modal(); });
    retry_button->add_pressed_callback([this] {
        // The focus moves to the holder first, because init_pending_state() is about to disable
        // this very button. That function also reads is_active(), so it has to run after start()
        // to set up the buttons for a running assignment.
        set_fake_focus_enabled(true);
        fake_focus_button->focus();
        playerassignment::start();
        init_pending_state();
    });
    confirm_button->add_pressed_callback([] { playerassignment::commit_player_assignment(); });
}

// Creates the one modal and publishes it. The context must be open while the element is created,
// and the globals are set last, still under the lock, so other callers see either no modal or a
// finished one.
void AssignPlayersModal::init() {
    const ContextId context = create_context();
    std::lock_guard lock(ui_state_mutex());
    context.open();
    AssignPlayersModal* modal = context.create_element<AssignPlayersModal>(context.get_root_element());
    context.close();
    assign_players_modal_context = context;
    assign_players_modal_instance = modal;
}

void AssignPlayersModal::open() {
    std::lock_guard lock(ui_state_mutex());
    AssignPlayersModal* modal = assign_players_modal_instance;
    if (modal == nullptr) return;
    const ContextId context = assign_players_modal_context;
    // Showing is skipped when the context is already visible, so a second open() just rebuilds the
    // cards and resets the buttons.
    if (!is_context_shown(context)) show_context(context, "");
    run_in_context(context, [modal] {
        // Set before queue_update(), because process_event() ignores everything while is_open is
        // false and the update loop would never start.
        modal->is_open.store(true);
        modal->set_display(Display::Block);
        modal->create_player_elements();
        modal->init_pending_state();
        modal->queue_update();
    });
}

// Hides the modal but keeps it and its cards for the next open(). Clearing is_open makes the next
// Update return before it queues another, which ends the loop.
void AssignPlayersModal::close() {
    std::lock_guard lock(ui_state_mutex());
    AssignPlayersModal* modal = assign_players_modal_instance;
    if (modal == nullptr) return;
    const ContextId context = assign_players_modal_context;
    if (is_context_shown(context)) {
        run_in_context(context, [modal] { modal->set_display(Display::None); });
        hide_context(context);
    }
    modal->is_open.store(false);
}

bool AssignPlayersModal::is_modal_open() {
    std::lock_guard lock(ui_state_mutex());
    return assign_players_modal_instance != nullptr && assign_players_modal_instance->is_open.load();
}

// Only drops the references; the modal is not destroyed here.
void AssignPlayersModal::forget() {
    std::lock_guard lock(ui_state_mutex());
    assign_players_modal_instance = nullptr;
    assign_players_modal_context = ContextId::null();
}

// Enabled state, focusability and tab index always change together. lock_focus() relies on the
// first two to tell whether the holder is ready.
void AssignPlayersModal::set_fake_focus_enabled(bool enabled) {
    fake_focus_button->set_enabled(enabled);
    // Focusable the way the focus rules see it, so that the focus step
    // leaves the holder in place.
    fake_focus_button->set_focusable(enabled);
    fake_focus_button->set_tab_index(enabled ? TabIndex::Auto : TabIndex::None);
}

// Called on each Update of a running assignment. Locking pulls the focus back to the holder every
// time, so button presses meant to claim a slot do not also work the dialog's buttons.
void AssignPlayersModal::lock_focus(bool lock) {
    if (lock) {
        if (!fake_focus_button->is_enabled() || !fake_focus_button->is_focusable()) set_fake_focus_enabled(true);
        fake_focus_button->focus();
        return;
    }
    // The holder is switched off only once the focus has gone elsewhere; disabling it while
    // focused would leave the dialog without a focused element.
    if (fake_focus_button->is_enabled() && get_current_context().get_focused_element() != fake_focus_button) {
        set_fake_focus_enabled(false);
    }
}

// Sets the footer for one of two situations. During a run, "Confirm" is shown and "Retry" is
// disabled until Update finds the requirements met. Otherwise the choice is between keeping the
// present players and "Reassign", and the focus goes to keeping them only if enough are assigned.
void AssignPlayersModal::init_pending_state() {
    if (playerassignment::is_active()) {
        keep_players_button->set_display(Display::None);
        keep_players_button->set_enabled(false);
        retry_button->set_enabled(false);
        retry_button->set_text("Retry");
        confirm_button->set_display(Display::Flex);
        return;
    }
    const bool enough = players::has_enough_players_assigned();
    keep_players_button->set_display(Display::Flex);
    keep_players_button->set_enabled(enough);
    retry_button->set_enabled(true);
    retry_button->set_text("Reassign");
    (enough ? keep_players_button : retry_button)->focus();
    confirm_button->set_display(Display::None);
}

// Rebuilds all cards for the current maximum number of players. Called by open(), and by Update
// when that number no longer matches the cards.
void AssignPlayersModal::create_player_elements() {
    players_container->clear_children();
    // These pointers refer to the children just removed, so the list must be emptied along with
    // the container.
    player_cards.clear();

    const int n = static_cast<int>(players::get_max_number_of_players());
    const float bw = theme::border.width;
    // Only the tall list scrolls, vertically. Below it everything fits, and the
    // focus ring of the add-keyboard pill, which reaches a little past its
    // card, must not bring scroll bars.
    players_container->set_overflow_x(Overflow::Hidden);
    players_container->set_overflow_y(n >= scrolling_player_count ? Overflow::Auto : Overflow::Hidden);
    // Both branches set the same properties, so a rebuild that crosses the limit in either
    // direction leaves no height, padding or border from the earlier layout.
    if (n >= scrolling_player_count) {
        players_container->set_max_height(528.0f, Unit::Dp);
        players_container->set_padding_top(20.0f, Unit::Dp);
        players_container->set_padding_bottom(20.0f, Unit::Dp);
        players_container->set_border_top_width(bw, Unit::Dp);
        players_container->set_border_bottom_width(bw, Unit::Dp);
        players_container->set_border_color(color::Border);
    } else {
        players_container->set_max_height(1080.0f, Unit::Dp);
        players_container->set_padding_top(0.0f, Unit::Dp);
        players_container->set_padding_bottom(0.0f, Unit::Dp);
        players_container->set_border_top_width(0.0f, Unit::Dp);
        players_container->set_border_bottom_width(0.0f, Unit::Dp);
        players_container->set_border_color(color::Transparent);
        // Without players no card is made and player_cards stays empty, so the next Update comes
        // back here and tries again.
        if (n < 1) return;
    }

    const ContextId context = get_current_context();
    Element* row = nullptr;
    for (int i = 0; i < n; i++) {
        // Starts a row at 0, 4, 8 and so on. Card 5, for example, goes into the row with id
        // "PlayerCardRowWrapper1".
        if (i % cards_per_row == 0) {
            row = context.create_element<Element>(players_container, 0u, "div");
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::SpaceBetween);
            row->set_align_items(AlignItems::Center);
            row->set_width(100.0f, Unit::Percent);
            row->set_gap(12.0f, Unit::Dp);
            row->set_as_navigation_container(NavigationType::Horizontal);
            row->set_id("PlayerCardRowWrapper" + std::to_string(i / cards_per_row));
        }
        PlayerCard* card = context.create_element<PlayerCard>(row, i, true);
        if (n > 12) {
            // The negative margin cancels the top padding, so the card's box reaches 20 dp higher
            // without moving its content.
            card->set_margin_top(-20.0f, Unit::Dp);
            card->set_padding_top(20.0f, Unit::Dp);
            card->set_padding_bottom(20.0f, Unit::Dp);
        } else if (i + cards_per_row < n) {
            card->set_padding_bottom(20.0f, Unit::Dp);
        }
        player_cards.push_back(card);
    }
    // Fillers line the last row's cards up with the rows above.
    if (n > cards_per_row && n % cards_per_row != 0) {
        // With 6 players the last row holds 2 cards and gets 4 - 2 = 2 fillers. A single row of up
        // to 4 cards has nothing to line up with and gets none. row still points to the last row
        // made by the loop.
        for (int i = 0; i < cards_per_row - n % cards_per_row; i++) {
            Element* filler = context.create_element<Element>(row, 0u, "div");
            filler->set_width(128.0f, Unit::Dp);
        }
    }
}

// Handles the Back action and the update loop. Once the modal is closed, an Update still in the
// queue has no effect.
void AssignPlayersModal::process_event(const Event& e) {
    if (!is_open.load()) return;
    switch (e.type) {
    case EventType::MenuAction:
        if (playerassignment::is_blocking_input()) break;
        if (std::get<EventMenuAction>(e.variant).action != MenuAction::Back) break;
        // Back closes the dialog only when "Keep players" already has the focus; before that it
        // just moves the focus there, so leaving takes a second press.
        if (get_current_context().get_focused_element() == keep_players_button) {
            playerassignment::stop_and_close_modal();
        } else {
            keep_players_button->focus();
        }
        break;
    case EventType::Update: {
        // The maximum number of players can change while the dialog is open, and the cards have to
        // match it before they are refreshed below.
        if (player_cards.empty() || player_cards.size() != players::get_max_number_of_players()) {
            create_player_elements();
        }
        for (PlayerCard* card : player_cards) card->update_assignment_player_card();
        if (playerassignment::is_active()) {
            // One test decides all three: until the requirements are met the focus stays locked
            // and "Confirm" and "Retry" stay disabled. If they stop being met, the next Update
            // locks everything again.
            const bool met = playerassignment::met_assignment_requirements();
            lock_focus(!met);
            confirm_button->set_enabled(met);
            retry_button->set_enabled(met);
        } else if (fake_focus_button->is_enabled() &&
                   get_current_context().get_focused_element() != fake_focus_button) {
            set_fake_focus_enabled(false);
        }
        // Each Update asks for the next one; without this the spinner, the press flash and the
        // button states would freeze.
        queue_update();
        break;
    }
    default: break;
    }
}

}  // namespace zarnetui
