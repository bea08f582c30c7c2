/*
 * Shows the input bindings and lets the user change them, either as player cards or as a list of
 * binding rows for one profile. With a single player the list is the only view; with several,
 * editing_profile switches between the two. Callbacks that change the view only set state and
 * raise update_count, and process_event rebuilds the page at the next Update event. Binding
 * changes go straight to the profiles, after which update_control_mappings reads them back into
 * the existing rows. A mutex-guarded pointer lets other code reach the current page, and closing
 * the tab writes the controls file.
 */
#include "zarnetui/ui_config_page_controls.hpp"

#include <map>
#include <mutex>

#include "zarnet/paths.hpp"
#include "zarnetinput/controls_file.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_binding_button.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_toggle.hpp"

namespace zarnetui {

using zarnetinput::GameInput;
using zarnetinput::InputDevice;
using zarnetinput::InputField;
namespace players = zarnetinput::players;
namespace profiles = zarnetinput::profiles;

namespace {

// The page, guarded so that force_update from the input thread never meets
// a page being destroyed.
std::mutex controls_page_mutex;
ConfigPageControls* controls_page = nullptr;

// Inputs are enumerated as the GameInput values 0 to 23, so a value of 24 or above would get no
// row until this is raised.
constexpr uint32_t game_input_count = 24;

}  // namespace

// Does nothing while no page exists. The lock is held during force_update, which keeps the
// destructor waiting until it returns; force_update must therefore not take this mutex itself, as
// std::mutex is not recursive.
void refresh_controls_page() {
    std::lock_guard lock(controls_page_mutex);
    if (controls_page != nullptr) controls_page->force_update();
}

// The lock covers reading the pointer and is released on return, so callers must know by other
// means that the page outlives their use of it.
ConfigPageControls* get_controls_page() {
    std::lock_guard lock(controls_page_mutex);
    return controls_page;
}

// ---- ScrollBuffer, GameInputRowsWrapper ------------------------------------------

ScrollBuffer::ScrollBuffer(ResourceId resource_id, Element* parent, float buffer)
    : Element(resource_id, parent, 0u, "div", false) {
    // An invisible 1 dp square hung below its parent, there to be scrolled to: with a buffer of 16
    // its lower edge lies 16 dp under the parent's, so bringing it into view leaves that much room
    // below. The parent must be positioned, or the offset would count from some other ancestor.
    set_position(Position::Absolute);
    set_left(0.0f, Unit::Dp);
    set_width(1.0f, Unit::Dp);
    set_height(1.0f, Unit::Dp);
    set_bottom(-buffer, Unit::Dp);
    set_opacity(0.0f);
}

GameInputRowsWrapper::GameInputRowsWrapper(ResourceId resource_id, Element* parent, const std::string& name,
                                           bool menu_section)
    : Element(resource_id, parent, 0u, "div", false), menu_section(menu_section) {
    set_display(Display::Block);
    if (!name.empty()) {
        Label* label = get_current_context().create_element<Label>(this, name, theme::Typography::LabelSM);
        label->set_margin_top(24.0f, Unit::Dp);
        label->set_margin_left(20.0f, Unit::Dp);
        label->set_margin_bottom(8.0f, Unit::Dp);
        label->set_color(theme::color::PrimaryL);
    }
}

// ---- GameInputRow ----------------------------------------------------------------

GameInputRow::GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& context,
                           HoverCallback on_hover, BindCallback on_bind, ClearOrResetCallback on_clear_or_reset)
    : Element(resource_id, parent, Events(EventType::Focus, EventType::Hover), "div", false),
      input(context.input),
      on_hover(std::move(on_hover)) {
    set_position(Position::Relative);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(64.0f, Unit::Dp);
    set_padding_top(4.0f, Unit::Dp);
    set_padding_right(16.0f, Unit::Dp);
    set_padding_bottom(4.0f, Unit::Dp);
    set_padding_left(20.0f, Unit::Dp);
    set_border_radius(theme::border.radius_sm, Unit::Dp);
    set_background_color(theme::color::Transparent);
    active_style.set_background_color(theme::color::ElevatedSoft);
    // The name ties this style to the set_style_enabled calls in process_event. The style is
    // passed by address, so it is a member and not a local.
    add_style(&active_style, "cont_opt_active");

    const ContextId ctx = get_current_context();
    Label* name = ctx.create_element<Label>(this, context.name, theme::Typography::LabelMD);
    name->set_flex_grow(2.0f);
    name->set_flex_shrink(1.0f);
    // The name asks for 300% and the bindings for 400%, far more than fits, and both shrink in
    // proportion to what they asked. The row is thus split about 3 to 4: of 700 dp, the name gets
    // near 300 and the bindings near 400.
    name->set_flex_basis(300.0f, Unit::Percent);
    name->set_height_auto();

    Element* binding_row = ctx.create_element<Element>(this, 0u, "div", false);
    binding_row->set_display(Display::Flex);
    binding_row->set_flex_direction(FlexDirection::Row);
    binding_row->set_align_items(AlignItems::Center);
    binding_row->set_justify_content(JustifyContent::SpaceBetween);
    binding_row->set_flex_grow(2.0f);
    binding_row->set_flex_shrink(1.0f);
    binding_row->set_flex_basis(400.0f, Unit::Percent);
    binding_row->set_width(100.0f, Unit::Percent);
    binding_row->set_height(56.0f, Unit::Dp);
    binding_row->set_padding_right(12.0f, Unit::Dp);
    binding_row->set_padding_left(4.0f, Unit::Dp);
    binding_row->set_gap(4.0f, Unit::Dp);
    // The slot number, 0 or 1, is the position in binding_buttons and bindings and also the slot
    // used with the profile, so all of them have to agree.
    for (int slot = 0; slot < 2; ++slot) {
        BindingButton* button = ctx.create_element<BindingButton>(binding_row, "");
        button->add_pressed_callback([this, on_bind, slot] { on_bind(input, slot); });
        if (slot == 0) button->set_as_primary_focus(true);
        binding_buttons.push_back(button);
    }
    // A clearable input gets a clear button, any other a reset button. The second argument of the
    // callback is therefore !clearable: false asks for clearing, true for resetting.
    const bool clearable = context.clearable;
    clear_or_reset_button =
        ctx.create_element<IconButton>(binding_row, clearable ? "icons/Trash.svg" : "icons/Reset.svg",
                                       clearable ? ButtonStyle::Danger : ButtonStyle::Warning, IconButtonSize::Medium);
    clear_or_reset_button->add_pressed_callback(
        [this, on_clear_or_reset, clearable] { on_clear_or_reset(input, !clearable); });
    scroll_buffer = ctx.create_element<ScrollBuffer>(this, 16.0f);
}

// The binding state is ended on a button even if its field is the same, since a scan can end
// without a change. The text is set only when the field differs from the one last shown. Entries
// past the second are ignored, and missing ones leave their button alone.
void GameInputRow::update_bindings(const std::vector<InputField>& fields) {
    for (size_t i = 0; i < fields.size() && i < 2; ++i) {
        binding_buttons[i]->set_is_binding(false);
        if (!(fields[i] == bindings[i])) {
            binding_buttons[i]->set_binding(fields[i].to_string());
            bindings[i] = fields[i];
        }
    }
}

void GameInputRow::focus_on_first_binding() {
    if (!binding_buttons.empty()) binding_buttons[0]->focus();
}

void GameInputRow::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled("cont_opt_active", active);
        if (active && on_hover) on_hover();
        scroll_buffer->scroll_into_view(false);
        break;
    }
    case EventType::Hover: {
        const bool active = std::get<EventHover>(e.variant).active;
        set_style_enabled("cont_opt_active", active);
        if (active && on_hover) on_hover();
        break;
    }
    default:
        break;
    }
}

// ---- ConfigPageControls ----------------------------------------------------------

ConfigPageControls::ConfigPageControls(ResourceId resource_id, Element* parent)
    : ConfigPage(resource_id, parent, Events(EventType::Update)) {
    {
        // The inner block frees the mutex before render_all, so that nothing called while building
        // the page can deadlock on it.
        std::lock_guard lock(controls_page_mutex);
        controls_page = this;
    }
    // Single player is a fixed edit mode: one player, editing_profile true from the start, and no
    // "Go back" button to turn it off. render_all reads these fields, so it comes last.
    multiplayer = !players::is_single_player_mode();
    player_count = multiplayer ? players::get_max_number_of_players() : 1;
    editing_profile = !multiplayer;
    set_as_navigation_container(NavigationType::Vertical);
    render_all();
}

ConfigPageControls::~ConfigPageControls() {
    std::lock_guard lock(controls_page_mutex);
    // A newer page may have registered itself before this one is destroyed, and its pointer must
    // stay.
    if (controls_page == this) controls_page = nullptr;
}

void ConfigPageControls::render_all() {
    render_header();
    render_body();
    render_footer();
}

// Used for single player, where the device toggle picks the profile. With several players the
// index comes from on_edit_player_profile instead.
void ConfigPageControls::set_current_profile_index() {
    current_profile_index = input_device == InputDevice::Keyboard ? profiles::get_sp_keyboard_profile_index()
                                                                  : profiles::get_sp_controller_profile_index();
}

InputDevice ConfigPageControls::get_player_input_device() const {
    return multiplayer ? players::get_player_input_device(selected_player, false) : input_device;
}

// Runs at each rebuild of the rows, so the lists are emptied first or the inputs would appear
// twice. Disabled inputs are left out and get no row; the rest go to the menu or the game section.
void ConfigPageControls::create_game_input_contexts() {
    game_inputs.contexts.clear();
    menu_inputs.contexts.clear();
    for (uint32_t i = 0; i < game_input_count; ++i) {
        const auto input = static_cast<GameInput>(i);
        if (zarnetinput::get_game_input_disabled(input)) continue;
        GameInputContext context{zarnetinput::get_game_input_name(input),
                                 zarnetinput::get_game_input_description(input), input,
                                 zarnetinput::get_game_input_clearable(input)};
        (zarnetinput::get_game_input_is_menu(input) ? menu_inputs : game_inputs).contexts.push_back(context);
    }
}

// The pointers lead into the two context vectors and stop being valid when
// create_game_input_contexts runs again, so they should not be kept. Game inputs come before menu
// inputs, as in the rows.
std::vector<const GameInputContext*> ConfigPageControls::get_all_contexts() const {
    std::vector<const GameInputContext*> all;
    for (const GameInputSection* section : {&game_inputs, &menu_inputs}) {
        for (const GameInputContext& context : section->contexts) all.push_back(&context);
    }
    return all;
}

const GameInputContext* ConfigPageControls::get_context_by_input_id(GameInput input) const {
    for (const GameInputContext* context : get_all_contexts()) {
        if (context->input == input) return context;
    }
    return nullptr;
}

void ConfigPageControls::render_header() {
    if (!multiplayer) {
        hide_header();
        return;
    }
    add_header();
    header->set_as_navigation_container(NavigationType::Horizontal);
    const ContextId ctx = get_current_context();
    if (editing_profile) {
        const std::string text = "Editing: " + profiles::get_input_profile_name(current_profile_index);
        // The label and the two buttons of the header are created on first use and from then on
        // only shown or hidden, unlike the body, which is rebuilt. Each branch must therefore also
        // hide what the other one shows.
        if (editing_label == nullptr) {
            editing_label = ctx.create_element<Label>(header->get_left(), text, LabelStyle::Large);
        } else if (text != editing_label_text) {
            editing_label->set_text(text);
        }
        editing_label_text = text;
        editing_label->set_display(Display::Block);
    } else if (editing_label != nullptr) {
        editing_label->set_display(Display::None);
    }
    if (editing_profile) {
        if (go_back_button == nullptr) {
            go_back_button = ctx.create_element<Button>(header->get_right(), "Go back", ButtonStyle::Tertiary);
            go_back_button->set_as_primary_focus(true);
            go_back_button->add_pressed_callback([this] {
                // The view is not rebuilt here: the raised count makes process_event do it.
                // focus_player_card then brings focus back to the card of the player whose profile
                // was being edited.
                editing_profile = false;
                focus_player_card = true;
                ++update_count;
            });
        }
        go_back_button->set_display(Display::Block);
        if (assign_players_button != nullptr) assign_players_button->set_display(Display::None);
    } else {
        if (assign_players_button == nullptr) {
            assign_players_button =
                ctx.create_element<Button>(header->get_right(), "Assign players", ButtonStyle::Primary);
            assign_players_button->set_as_primary_focus(true);
            assign_players_button->add_pressed_callback([] {
                // Assignment is started only while players are still lacking, but the modal opens
                // in both cases.
                if (!players::has_enough_players_assigned()) zarnetinput::playerassignment::start();
                AssignPlayersModal::open();
            });
        }
        if (go_back_button != nullptr) go_back_button->set_display(Display::None);
        assign_players_button->set_display(Display::Block);
    }
}

void ConfigPageControls::render_body() {
    if (multiplayer && !editing_profile) {
        body->get_right()->set_display(Display::None);
        render_body_players();
    } else {
        render_body_mappings();
    }
}

void ConfigPageControls::render_body_players() {
    body->set_as_navigation_container(NavigationType::Vertical);
    body->set_max_height(100.0f, Unit::Percent);
    Element* left = body->get_left();
    left->clear_children();
    // These lists and pointers refer to elements of the view being replaced, so they are dropped
    // with it. A null description_panel also makes on_option_hover return early.
    player_cards.clear();
    game_input_rows.clear();
    row_wrappers.clear();
    description_panel = nullptr;
    description_element = nullptr;
    left->set_display(Display::Block);
    left->set_padding_top(0.0f, Unit::Dp);
    left->set_padding_bottom(0.0f, Unit::Dp);
    left->set_padding_left(64.0f, Unit::Dp);
    left->set_padding_right(64.0f, Unit::Dp);
    left->set_as_navigation_container(NavigationType::VerticalGrid);
    left->set_position(Position::Relative);
    left->set_height_auto();
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    const ContextId ctx = get_current_context();
    Element* last_row = nullptr;
    // Lays the cards out four to a row. With 2 players the row stops after two cards, which are
    // centred; with 6 the second row holds cards 4 and 5 and two 256 dp fillers, which keep the
    // places of the absent cards. With 0 players no row is made and last_row stays null.
    for (size_t k = 0; k < player_count; k += 4) {
        Element* row = ctx.create_element<Element>(left, 0u, "div", false);
        row->set_as_navigation_container(NavigationType::HorizontalGrid);
        row->set_display(Display::Flex);
        row->set_flex_direction(FlexDirection::Row);
        row->set_align_items(AlignItems::Center);
        row->set_justify_content(JustifyContent::Center);
        row->set_width(100.0f, Unit::Percent);
        row->set_height_auto();
        row->set_gap(64.0f, Unit::Dp);
        row->set_margin_bottom(-64.0f, Unit::Dp);
        last_row = row;
        for (size_t i = 0; i < 4; ++i) {
            const size_t p = k + i;
            if (player_count <= 4 && p >= player_count) break;
            if (p < 4 || p < player_count) {
                PlayerCard* card = ctx.create_element<PlayerCard>(row, static_cast<int>(p), false);
                card->select_profile_callback = [this](int player, int profile) {
                    on_select_player_profile(player, profile);
                };
                card->edit_profile_callback = [this](int player) { on_edit_player_profile(player); };
                if (p == 0) card->set_as_primary_focus(true);
                player_cards.push_back(card);
            } else {
                Element* filler = ctx.create_element<Element>(row, 0u, "div", false);
                filler->set_width(256.0f, Unit::Dp);
            }
        }
    }
    if (last_row != nullptr) last_row->set_margin_bottom(0.0f, Unit::Dp);
    // A one-time request, cleared even if the selected player has no card. The card is only marked
    // here and left to act in its own update.
    if (focus_player_card) {
        focus_player_card = false;
        if (selected_player >= 0 && static_cast<size_t>(selected_player) < player_cards.size()) {
            player_cards[selected_player]->focus_edit_on_update = true;
            player_cards[selected_player]->queue_update();
        }
    }
}

void ConfigPageControls::render_body_mappings() {
    body->get_right()->set_display(Display::Flex);
    body->set_as_navigation_container(NavigationType::Vertical);
    player_cards.clear();
    render_control_mappings();
    Element* right = body->get_right();
    right->clear_children();
    description_panel = get_current_context().create_element<DescriptionPanel>(right);
    description_element = description_panel->get_paragraph();
}

void ConfigPageControls::render_control_mappings() {
    Element* left = body->get_left();
    left->clear_children();
    left->set_display(Display::Block);
    left->set_padding(0.0f, Unit::Dp);
    left->set_as_navigation_container(NavigationType::Vertical);
    left->set_position(Position::Relative);
    left->set_height(100.0f, Unit::Percent);
    left->set_max_height(100.0f, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    const ContextId ctx = get_current_context();
    Element* scroll = ctx.create_element<Element>(left, 0u, "div", false);
    scroll->set_display(Display::Block);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_max_height(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    scroll->set_as_navigation_container(NavigationType::VerticalGrid);
    scroll->set_padding_left(8.0f, Unit::Dp);
    scroll->set_padding_right(8.0f, Unit::Dp);

    game_input_rows.clear();
    create_game_input_contexts();
    // With several players the index was set before the rebuild and must not be overwritten.
    if (!multiplayer) set_current_profile_index();
    row_wrappers.clear();
    for (const GameInputSection* section : {&game_inputs, &menu_inputs}) {
        if (section->contexts.empty()) continue;
        const bool menu = section == &menu_inputs;
        GameInputRowsWrapper* wrapper = ctx.create_element<GameInputRowsWrapper>(scroll, section->name, menu);
        row_wrappers.push_back(wrapper);
        for (const GameInputContext& context : section->contexts) {
            // A copy of the value, because the contexts are rebuilt and a captured reference would
            // not last.
            const GameInput input = context.input;
            GameInputRow* row = ctx.create_element<GameInputRow>(
                wrapper, context, [this, input] { on_option_hover(input); },
                [this](GameInput i, int slot) { on_bind_click(i, slot); },
                [this](GameInput i, bool reset) { on_clear_or_reset_game_input(i, reset); });
            row->set_as_navigation_container(NavigationType::HorizontalGrid);
            game_input_rows.push_back(row);
        }
    }
    update_control_mappings();
    // Focus waits until the rows have their bindings. The request stays set if there are no rows.
    if (focus_first_binding && !game_input_rows.empty()) {
        game_input_rows.front()->focus_on_first_binding();
        focus_first_binding = false;
    }
}

// Reads the bindings of the current profile into the existing rows without rebuilding them. While
// the player cards are shown there are no rows, and it returns at once.
void ConfigPageControls::update_control_mappings() {
    if (!multiplayer) {
        selected_player = 0;
        set_current_profile_index();
    } else if (!editing_profile) {
        return;
    }
    for (GameInputRowsWrapper* wrapper : row_wrappers) {
        wrapper->set_margin_top(0.0f, Unit::Dp);
        wrapper->set_margin_bottom(0.0f, Unit::Dp);
        // Menu inputs are hidden while the device is the keyboard. The menu wrapper is the last in
        // the list, so leaving the loop here skips none.
        if (wrapper->menu_section) {
            wrapper->shown = get_player_input_device() != InputDevice::Keyboard;
            wrapper->set_display(wrapper->shown ? Display::Block : Display::None);
            break;
        }
    }
    // Just the outer edges of the list get 8 dp. If one section is shown it gets both margins; if
    // two are, the first takes the top and the last the bottom. Hiding a section moves the lower
    // margin, which is why the loop above sets margins back to 0.
    GameInputRowsWrapper* first = nullptr;
    GameInputRowsWrapper* last = nullptr;
    for (GameInputRowsWrapper* wrapper : row_wrappers) {
        if (!wrapper->shown) continue;
        if (first == nullptr) first = wrapper;
        last = wrapper;
    }
    if (first != nullptr) first->set_margin_top(8.0f, Unit::Dp);
    if (last != nullptr) last->set_margin_bottom(8.0f, Unit::Dp);

    // A player without a profile (-1) shows empty bindings.
    std::map<GameInput, std::vector<InputField>> fields;
    for (const GameInputContext* context : get_all_contexts()) {
        std::vector<InputField>& entry = fields[context->input];
        entry.clear();
        for (size_t slot = 0; slot < 2; ++slot) {
            entry.push_back(current_profile_index < 0
                                ? InputField{}
                                : profiles::get_input_binding(current_profile_index, context->input, slot));
        }
    }
    for (GameInputRow* row : game_input_rows) row->update_bindings(fields[row->get_input()]);
}

void ConfigPageControls::render_footer() {
    if (multiplayer && !editing_profile) {
        hide_footer();
        return;
    }
    add_footer();
    footer->set_as_navigation_container(NavigationType::Horizontal);
    const ContextId ctx = get_current_context();
    footer->get_left()->clear_children();
    device_toggle = nullptr;
    if (!multiplayer) {
        device_toggle = ctx.create_element<IconToggle>(footer->get_left(), "icons/Cont.svg", "icons/Keyboard.svg",
                                                       ToggleSize::Large);
        // The state is set before the callback is added, so it does not count as a switch by the
        // user.
        device_toggle->set_checked(input_device == InputDevice::Keyboard);
        device_toggle->add_checked_callback([this](bool checked) {
            input_device = checked ? InputDevice::Keyboard : InputDevice::Controller;
            // Both devices share the same rows, so a change of device needs new bindings but no
            // rebuild.
            update_control_mappings();
        });
    }
    footer->get_right()->clear_children();
    reset_button = ctx.create_element<Button>(footer->get_right(), "Reset to defaults", ButtonStyle::Warning);
    reset_button->add_pressed_callback([this] {
        if (current_profile_index >= 0) profiles::reset_profile_bindings(current_profile_index, get_player_input_device());
        update_control_mappings();
    });
}

void ConfigPageControls::process_event(const Event& e) {
    if (e.type != EventType::Update) return;
    // The end of a scan is found by checking at each Update event. A finished scan and a cancelled
    // one look the same here, and the rows are read again in either case.
    if (awaiting_binding && !zarnetinput::binding::is_binding()) {
        awaiting_binding = false;
        update_control_mappings();
        if (binding_menu_input) {
            if (TabbedModal* modal = config::get_config_modal()) modal->render_menu_actions();
        }
    }
    // The count is read once and stored before rendering, so a raise during render_all differs
    // again at the next event and is not lost. Several raises between two events, say from 3 to 5,
    // cost one rebuild.
    const int32_t count = update_count.load();
    if (count != rendered_update_count) {
        rendered_update_count = count;
        render_all();
    }
    // Asks for the next Update event; without it the checks above would stop running.
    queue_update();
}

void ConfigPageControls::on_bind_click(GameInput input, int slot) {
    const InputDevice device = get_player_input_device();
    // A player without a profile has nothing to bind into.
    if (multiplayer && current_profile_index < 0) return;
    // Only starts the scan. The result is picked up in process_event, which also needs to know
    // then whether a menu input was bound.
    zarnetinput::binding::start_scanning(selected_player, input, slot, device);
    awaiting_binding = true;
    binding_menu_input = zarnetinput::get_game_input_is_menu(input);
}

// Resetting depends on the device, whereas clearing does not take one. Without a profile (-1)
// nothing is changed and the rows are just read again.
void ConfigPageControls::on_clear_or_reset_game_input(GameInput input, bool reset) {
    if (current_profile_index >= 0) {
        if (reset) {
            profiles::reset_input_binding(current_profile_index, get_player_input_device(), input);
        } else {
            profiles::clear_input_binding(current_profile_index, input);
        }
    }
    update_control_mappings();
}

void ConfigPageControls::on_option_hover(GameInput input) {
    if (description_panel == nullptr) return;
    const GameInputContext* context = get_context_by_input_id(input);
    description_panel->set_description(context != nullptr ? context->description : "", false);
}

void ConfigPageControls::on_select_player_profile(int player, int profile) {
    const InputDevice device = players::get_player_input_device(player, false);
    // COUNT is taken as having no device, and then there is nothing to tie a profile to.
    if (device == InputDevice::COUNT) return;
    profiles::set_input_profile_for_player(player, profile, device);
}

void ConfigPageControls::on_edit_player_profile(int player) {
    selected_player = player;
    const InputDevice device = players::get_player_input_device(player, false);
    if (device == InputDevice::COUNT) return;
    const int profile = profiles::get_input_profile_for_player(player, device);
    // A player whose profile is unset (-1) has nothing to edit.
    if (profile < 0) return;
    // The state is complete before the count is raised, since the rebuild reads all of it: the
    // header shows the profile name, the rows its bindings, and focus goes to the first binding.
    current_profile_index = profile;
    editing_profile = true;
    focus_first_binding = true;
    ++update_count;
}

namespace config {

// An empty path means there is no config folder. Without this check the result would be a bare
// controls.json, which resolves against the working directory.
std::filesystem::path controls_file() {
    const std::filesystem::path folder = zarnet::get_config_path();
    return folder.empty() ? std::filesystem::path() : folder / "controls.json";
}

// Returns false only when writing fails; having no folder counts as success. A failed write is not
// retried here, but closing the tab calls this again, which the message relies on.
bool save_controls_or_report() {
    const std::filesystem::path file = controls_file();
    // Without a data folder nothing is written and nothing is said, as for
    // the other tabs (the port said so at start-up).
    if (file.empty()) return true;
    std::error_code cause;
    if (zarnetinput::profiles::save_controls_config(file, cause)) return true;
    report_unsaved("The controls", file, cause,
                   "The changes are used and will be written the next time this tab is left.");
    return false;
}

// The tab keeps no pointer to its page, which registers itself on construction. The close callback
// ignores the result of saving, as a failure has already been reported by then.
void create_controls_tab(const std::string& name) {
    create_tab(
        name, controls::id,
        [](ContextId context, Element* parent) { context.create_element<ConfigPageControls>(parent); }, {},
        [](TabCloseContext) { save_controls_or_report(); });
}

}  // namespace config

}  // namespace zarnetui
