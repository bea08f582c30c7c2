/*
 * Shows a modal list where the player picks the plain game or an active mod that brings its own
 * game mode. GameModeMenu::show stores the game, empties the list and queues an update; that
 * update builds the rows in make_options, and two updates later the selected row is scrolled into
 * view. Clicking a row runs the menu's action, which hides the menu through the launcher, starts
 * the game and hides all contexts. Thumbnails are queued under names built from ids, and those
 * names stay in loaded_images until release_images gives them back.
 */
#include <set>
#include <utility>

#include "zarnet/mod_facade.hpp"
#include "zarnet/mods.hpp"
#include "zarnet/start.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

// The same text is the row's image source and the name under which the bytes are queued and
// released, so all of them must use this function. The id "abc" gives "?/game/abc/thumb"; its
// bytes are copied without conversion.
std::string game_thumbnail_source(const std::u8string& game_id) {
    return "?/game/" + std::string(game_id.begin(), game_id.end()) + "/thumb";
}

std::string mod_thumbnail_source(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

// ---- GameModeOption --------------------------------------------------------------

GameModeOption::GameModeOption(ResourceId resource_id, Element* parent, std::function<void(const std::string&)> action,
                               const std::string& mode_id, const std::string& name, const std::string& image_src)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Update)),
      mode_id(mode_id),
      action(std::move(action)) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    // 136 is the 120 dp thumbnail plus 8 dp of padding above and below; change the three together.
    set_height(136.0f, Unit::Dp);
    set_padding(8.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_left_color(theme::color::Transparent);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(theme::color::Text);
    enable_focus();
    set_tab_index_auto();
    hover_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::SecondaryA80);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);

    ContextId context = get_current_context();
    thumbnail = context.create_element<Image>(this, image_src);
    thumbnail->set_width(120.0f, Unit::Dp);
    thumbnail->set_height(120.0f, Unit::Dp);
    // The minimum size keeps the flex row from squeezing the picture when the name is long.
    thumbnail->set_min_width(120.0f, Unit::Dp);
    thumbnail->set_min_height(120.0f, Unit::Dp);
    text_column = context.create_element<Element>(this);
    text_column->set_display(Display::Flex);
    text_column->set_flex_direction(FlexDirection::Column);
    text_column->set_justify_content(JustifyContent::Center);
    text_column->set_align_items(AlignItems::FlexStart);
    text_column->set_width_auto();
    text_column->set_margin_left(16.0f, Unit::Dp);
    text_column->set_padding_top(8.0f, Unit::Dp);
    text_column->set_padding_bottom(8.0f, Unit::Dp);
    text_column->set_height(120.0f, Unit::Dp);
    text_column->set_max_height(120.0f, Unit::Dp);
    // A name too long for the 120 dp column is cut off instead of stretching the row.
    text_column->set_overflow_y(Overflow::Hidden);
    name_label = context.create_element<Label>(text_column, name, theme::Typography::Header2);
}

GameModeOption::~GameModeOption() = default;

void GameModeOption::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        if (action) {
            auto run = action;  // choosing a mode hides and may rebuild this row's menu
            run(mode_id);
        }
        break;
    case EventType::Focus:
        set_style_enabled(focus_state, std::get<EventFocus>(e.variant).active);
        // The focus given by the menu passes false here and later ones pass true. The flag is
        // cleared right after, so one set_initial_focus covers one focus event.
        scroll_into_view(!initial_focus);
        initial_focus = false;
        queue_update();
        break;
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(e.variant).active); break;
    case EventType::Update:
        if (is_style_enabled(focus_state)) {
            // The pulse keeps itself going: each update takes the current colour, applies it and
            // queues the next update. Once the focus style is off, nothing is queued and it stops.
            focus_style.set_color(get_pulse_color(750));
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

// ---- GameModeMenu -----------------------------------------------------------------

GameModeMenu::GameModeMenu(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, Events(EventType::MenuAction, EventType::Update)) {
    set_display(Display::Flex);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_position(Position::Absolute);
    set_left(0.0f, Unit::Dp);
    set_top(0.0f, Unit::Dp);
    set_height(100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_background_color(theme::color::ModalOverlay);

    ContextId context = get_current_context();
    panel = context.create_element<Element>(this);
    panel->set_position(Position::Relative);
    panel->set_height_auto();
    panel->set_width(100.0f, Unit::Percent);
    panel->set_max_width(1376.0f, Unit::Dp);
    panel->set_as_navigation_container(NavigationType::Vertical);

    Element* header = context.create_element<Element>(panel);
    header->set_display(Display::Flex);
    header->set_align_items(AlignItems::Center);
    header->set_justify_content(JustifyContent::Center);
    header->set_height(112.0f, Unit::Dp);
    header->set_width(100.0f, Unit::Percent);
    header->set_gap(16.0f, Unit::Dp);
    context.create_element<Label>(header, "Select Game Mode", theme::Typography::Header3);

    Element* scroll = context.create_element<Element>(panel);
    scroll->set_position(Position::Relative);
    scroll->set_height_auto();
    scroll->set_max_height(612.0f, Unit::Dp);
    scroll->set_width(100.0f, Unit::Percent);
    scroll->set_overflow_y(Overflow::Scroll);
    option_list = context.create_element<Element>(scroll);
    option_list->set_position(Position::Relative);
    option_list->set_height_auto();
    option_list->set_width(100.0f, Unit::Percent);
    option_list->set_as_navigation_container(NavigationType::Vertical);

    Element* footer = context.create_element<Element>(panel);
    footer->set_display(Display::Flex);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_align_items(AlignItems::Center);
    footer->set_height(112.0f, Unit::Dp);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_as_navigation_container(NavigationType::Horizontal);
    Element* box = context.create_element<Element>(footer);
    box->set_flex_grow(1.0f);
    box->set_flex_shrink(1.0f);
    box->set_flex_basis_auto();
    box->set_display(Display::Flex);
    box->set_flex_direction(FlexDirection::Row);
    box->set_justify_content(JustifyContent::FlexStart);
    box->set_align_items(AlignItems::Center);
    back_button = context.create_element<Button>(box, "Go back", ButtonStyle::Basic, ButtonSize::Medium);
    back_button->set_width_auto();
    back_button->set_white_space(WhiteSpace::Nowrap);
    back_button->add_pressed_callback([] {
        // Looked up at the press instead of captured, and null when no launcher menu is set.
        if (LauncherMenu* launcher = get_launcher_menu()) launcher->hide_game_mode_menu();
    });
}

GameModeMenu::~GameModeMenu() { release_images(); }

// A second call finds the set empty and does nothing, so hiding, rebuilding and destroying the
// menu can each call it.
void GameModeMenu::release_images() {
    for (const std::string& name : loaded_images) release_image(name);
    loaded_images.clear();
}

void GameModeMenu::show(const std::u8string& new_game_id, const std::string& name, std::span<const uint8_t> thumb) {
    game_id = new_game_id;
    display_name = name;
    // Only a view is kept: the caller's bytes must stay alive until the queued update has copied
    // them in make_options.
    thumbnail = thumb;
    display_show();
    option_list->clear_children();
    // These are plain pointers to the children just cleared, so they have to go at the same time.
    rows.clear();
    // The rows are left to the next update; calling show twice before it still builds one list.
    needs_rebuild = true;
    queue_update();
}

void GameModeMenu::make_options() {
    // Gives back the images of the list shown before, in case the menu is shown again without
    // having been hidden.
    release_images();
    selected_mode_id.clear();
    const std::string latest = zarnet::mods::get_latest_game_mode_id();
    auto choose = [this](const std::string& mode_id) { on_select_game_mode(mode_id); };
    ContextId context = get_current_context();

    const std::string game_src = game_thumbnail_source(game_id);
    // A name is recorded only when the queue call returns true, so release_images gives back just
    // what was queued. Without bytes the row is still made, with the same source name.
    if (!thumbnail.empty() &&
        queue_image_from_bytes_file(game_src, std::vector<char>(thumbnail.begin(), thumbnail.end()))) {
        loaded_images.insert(game_src);
    }
    // The first row stands for the game without a mode. Its empty id equals the selected_mode_id
    // cleared above, so the final scroll finds this row when no mode is picked.
    GameModeOption* game_row = context.create_element<GameModeOption>(option_list, choose, "", display_name, game_src);
    rows.push_back(game_row);

    bool found = false;
    // Depends on update_game_mod_id having been called for this game; the launcher's start entry
    // does that before it opens the menu.
    for (const zarnet::mods::ModDetails& mod : zarnet::mods::get_all_mod_details(get_game_mod_id())) {
        if (!mod.custom_gamemode) continue;
        // A mod counts when it is enabled or auto-enabled; one of the two is enough.
        if (!zarnet::mods::is_mod_enabled(mod.mod_id) && !zarnet::mods::is_mod_auto_enabled(mod.mod_id)) continue;
        const std::string src = mod_thumbnail_source(mod.mod_id);
        std::vector<char> bytes = zarnet::mods::get_mod_thumbnail(mod.mod_id);
        if (!bytes.empty() && queue_image_from_bytes_file(src, bytes)) loaded_images.insert(src);
        GameModeOption* row = context.create_element<GameModeOption>(option_list, choose, mod.mod_id,
                                                                     mod.display_name, src);
        rows.push_back(row);
        if (!found && mod.mod_id == latest) {
            // Set before focus(), because the row reads the flag when it handles the focus event.
            row->set_initial_focus();
            row->focus();
            found = true;
        }
    }
    // If the mod of the latest mode is no longer listed, `found` stays false and the game's own
    // row takes the focus.
    if (found && !latest.empty()) {
        selected_mode_id = latest;
    } else {
        game_row->set_initial_focus();
        game_row->focus();
    }
}

void GameModeMenu::on_select_game_mode(const std::string& mode_id) {
    selected_mode_id = mode_id;
    // A local copy, so starting the game does not depend on what hiding does to the menu's fields.
    const std::u8string id = game_id;
    if (LauncherMenu* launcher = get_launcher_menu()) launcher->hide_game_mode_menu();
    zarnet::start_game(id, mode_id);
    hide_all_contexts();
}

void GameModeMenu::process_event(const Event& e) {
    switch (e.type) {
    case EventType::MenuAction: {
        const MenuAction action = std::get<EventMenuAction>(e.variant).action;
        if (action == MenuAction::Back || action == MenuAction::Toggle) {
            if (LauncherMenu* launcher = get_launcher_menu()) launcher->hide_game_mode_menu();
        }
        break;
    }
    case EventType::Update:
        if (needs_rebuild) {
            make_options();
            needs_rebuild = false;
            // The rebuild sets 2, the next update lowers it to 1 and queues another, and the one
            // after reaches 0 and scrolls. The new rows thus get two updates before their
            // positions are used.
            scroll_countdown = 2;
            queue_update();
        } else if (scroll_countdown > 0) {
            if (--scroll_countdown > 0) {
                queue_update();
            } else {
                for (GameModeOption* row : rows) {
                    if (row->get_mode_id() == selected_mode_id) {
                        row->scroll_into_view(false);
                        break;
                    }
                }
            }
        }
        break;
    default: break;
    }
}

}  // namespace zarnetui
