/*
 * Runs the start screen: a UI context whose root holds a LauncherMenu, filled by a registered init
 * callback or, without one, with default entries for the first supported game. init_launcher_menu
 * has to run first, since it stores the context and the menu pointer that the rest of the module
 * works with. Pressing the start entry asks for a ROM while none is valid; otherwise it starts the
 * game, by way of the game mode menu when modes are available. The current game's mod id is shared
 * through update_game_mod_id and get_game_mod_id, and the game mode menu reads it to list its
 * mods.
 */
#include "zarnetui/ui_launcher.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "elements/ui_widget_common.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/start.hpp"
#include "zarnet/version.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

namespace {

// Elements are created through the current context, so this one must be open while the menu is
// built or changed. Init, update and the answer to the ROM dialog each see to that.
ContextId launcher_context;
// The main thread asks for the launcher's id while the UI thread creates or
// resets it; it reads this copy.
std::atomic<uint32_t> launcher_context_slot{ContextId::null().slot_id};
// Does not own the menu, which is an element under the context's root. Null until
// init_launcher_menu has created it, so users test it first.
LauncherMenu* launcher_menu = nullptr;
LauncherCallback launcher_init_callback;
LauncherCallback launcher_update_callback;
// Plain pointers to the caller's entries, which must outlive the launcher: the default options
// also keep a view of an entry's thumbnail bytes.
std::vector<const zarnet::GameEntry*> supported_games;

// Guards game_mod_id. The getter returns a copy, so no reference to the string leaves the lock.
std::mutex game_mod_id_mutex;
std::string game_mod_id;

constexpr const char* load_rom_title = "Load ROM";
constexpr const char* start_game_title = "Start Game";

}  // namespace

// The numbers are the results of zarnet::select_rom cast to int, so the two must be kept in step.
// 0 means success; it and any number not listed give null, for which no message box is shown.
const char* rom_refusal_message(int result) {
    switch (result) {
    case 1: return "Failed to open ROM file.";
    case 2: return "This is not a valid ROM file.";
    case 3: return "This ROM is not the correct game.";
    case 4: return "This game isn't supported yet.";
    case 5:
        return "This ROM is the correct game, but the wrong version.\n"
               "This project requires the NTSC-U N64 version of the game.";
    case 6: return "An unknown error has occurred.";
    default: return nullptr;
    }
}

// ---- LauncherMenu --------------------------------------------------------------

LauncherMenu::LauncherMenu(ResourceId resource_id, Element* parent, ContextId context)
    : Element(resource_id, parent), context(context) {
    set_position(Position::Relative);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(theme::color::Background1);

    // Created before the other containers, so that the title, the entries and the version label
    // are drawn over it.
    background_container = context.create_element<Element>(this);
    background_container->set_position(Position::Absolute);
    background_container->set_top(0.0f, Unit::Dp);
    background_container->set_left(0.0f, Unit::Dp);
    background_container->set_width(100.0f, Unit::Percent);
    background_container->set_height(100.0f, Unit::Percent);

    title_container = context.create_element<Element>(this);
    title_container->set_position(Position::Absolute);
    title_container->set_top(25.0f, Unit::Percent);
    title_container->set_left(50.0f, Unit::Percent);
    // Top and left place the container's corner; moving it back by half its own size puts its
    // centre at 25% of the height and 50% of the width.
    title_container->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
    title_container->set_width_auto();
    title_container->set_height_auto();
    // Centred on its point: at left 50% an automatic width may take only the
    // right half, and a longer name would wrap there, off centre.
    title_container->set_white_space(WhiteSpace::Nowrap);
    Label* title = context.create_element<Label>(title_container, programconfig::get_program_name(),
                                                 theme::Typography::Header1);
    title->set_color(theme::color::Primary);

    menu_container = context.create_element<Element>(this);
    menu_container->set_position(Position::Absolute);
    menu_container->set_top(24.0f, Unit::Dp);
    menu_container->set_right(24.0f, Unit::Dp);
    menu_container->set_bottom(24.0f, Unit::Dp);
    menu_container->set_left(24.0f, Unit::Dp);

    version_label = context.create_element<Label>(this, "v" + zarnet::get_project_version().to_string(),
                                                  LabelStyle::Normal);
    version_label->set_position(Position::Absolute);
    version_label->set_bottom(4.0f, Unit::Dp);
    version_label->set_left(4.0f, Unit::Dp);
}

LauncherMenu::~LauncherMenu() = default;

void LauncherMenu::remove_default_title() {
    if (title_container == nullptr) return;
    remove_child(title_container->get_resource_id());
    // Cleared so that a second call returns early instead of removing a child that is gone.
    title_container = nullptr;
}

// One background exists at a time. A new call removes the old picture, so the pointer returned
// earlier must not be used after it.
Svg* LauncherMenu::set_launcher_background_svg(const std::string& file) {
    if (background_svg != nullptr) {
        background_container->clear_children();
        background_svg = nullptr;
    }
    background_svg = get_current_context().create_element<Svg>(background_container, file);
    background_svg->set_position(Position::Absolute);
    background_svg->set_top(50.0f, Unit::Percent);
    background_svg->set_left(0.0f, Unit::Dp);
    background_svg->set_height_auto();
    background_svg->set_width(100.0f, Unit::Percent);
    background_svg->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    return background_svg;
}

GameOptionsMenu* LauncherMenu::init_game_options_menu(const std::u8string& game_id, const std::string& mod_game_id,
                                                      const std::string& display_name,
                                                      std::span<const uint8_t> thumbnail,
                                                      GameOptionsMenuLayout layout) {
    // A replaced list is destroyed, not only detached, so it does not leak.
    if (game_options_menu != nullptr) {
        menu_container->remove_child(game_options_menu->get_resource_id());
        game_options_menu = nullptr;
    }
    game_options_menu = get_current_context().create_element<GameOptionsMenu>(menu_container, game_id, mod_game_id,
                                                                              display_name, thumbnail, layout);
    // From here on get_game_mod_id answers for the game whose options are shown.
    update_game_mod_id(mod_game_id);
    return game_options_menu;
}

void LauncherMenu::show_game_mode_menu(const std::u8string& game_id, const std::string& display_name,
                                       std::span<const uint8_t> thumbnail) {
    if (game_options_menu != nullptr) game_options_menu->display_hide();
    // Created on first use and then kept; show refills it for whichever game is passed.
    if (game_mode_menu == nullptr) game_mode_menu = get_current_context().create_element<GameModeMenu>(this);
    game_mode_menu->show(game_id, display_name, thumbnail);
}

void LauncherMenu::hide_game_mode_menu() {
    if (game_mode_menu != nullptr) {
        game_mode_menu->display_hide();
        // The pictures are not held while the menu is hidden; the next show leads to make_options,
        // which queues them again.
        game_mode_menu->release_images();
    }
    if (game_options_menu != nullptr) {
        game_options_menu->display_show();
        // Focus returns to the entry that leads to the mode menu, so navigation can go on from
        // there. The pointer is null if no start entry was added.
        if (GameOption* start = game_options_menu->get_start_option()) start->focus();
    }
}

// ---- GameOption ------------------------------------------------------------------

GameOption::GameOption(ResourceId resource_id, Element* parent, const std::string& title,
                       std::function<void()> action, GameOptionsMenuLayout layout)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable,
                                          EventType::Update),
              "button", false),
      title(title),
      action(std::move(action)) {
    set_opacity(1.0f);
    set_cursor(Cursor::Pointer);
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    switch (layout) {
    case GameOptionsMenuLayout::Left: set_justify_content(JustifyContent::FlexStart); break;
    case GameOptionsMenuLayout::Center: set_justify_content(JustifyContent::Center); break;
    case GameOptionsMenuLayout::Right: set_justify_content(JustifyContent::FlexEnd); break;
    }
    set_height_auto();
    set_width(100.0f, Unit::Percent);
    set_padding(16.0f, Unit::Dp);
    set_border_radius(theme::border.radius_sm, Unit::Dp);
    set_background_color(theme::color::Transparent);
    set_color(theme::color::TextDim);

    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_color(theme::color::TextActive);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::TextActive);
    disabled_style.set_tab_index_none();
    disabled_style.set_cursor(Cursor::None);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_background_color(theme::color::Transparent);
    hover_disabled_style.set_opacity(0.5f);
    hover_disabled_style.set_background_color(theme::color::Transparent);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    // Both states are on when an entry is disabled while the pointer is over it, because
    // apply_enable_state leaves the hover state alone. This pair gives that case a look of its
    // own.
    add_style(&hover_disabled_style, {hover_state, disabled_state});

    title_label = get_current_context().create_element<Label>(this, title, theme::Typography::LabelLG);
}

GameOption::~GameOption() = default;

void GameOption::set_title(const std::string& new_title) {
    title = new_title;
    title_label->set_text(title);
}

// An empty function is allowed and turns the entry into one that ignores clicks.
void GameOption::set_callback(std::function<void()> new_action) { action = std::move(new_action); }

void GameOption::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        // An entry without an action does nothing.
        if (is_enabled() && action) {
            auto run = action;  // the action may replace or destroy this entry
            run();
        }
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled(focus_state, active);
        // Starts the pulse; from then on the Update case queues itself for as long as the focus
        // style is on.
        if (active) queue_update();
        break;
    }
    case EventType::Hover: detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    case EventType::Update:
        if (is_style_enabled(focus_state)) {
            focus_style.set_color(get_pulse_color(750));
            // The colour was changed inside a style that is already in use, so it has to be
            // applied again to show.
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

// ---- GameOptionsMenu --------------------------------------------------------------

GameOptionsMenu::GameOptionsMenu(ResourceId resource_id, Element* parent, const std::u8string& game_id,
                                 const std::string& mod_game_id, const std::string& display_name,
                                 std::span<const uint8_t> thumbnail, GameOptionsMenuLayout layout)
    : Element(resource_id, parent),
      game_id(game_id),
      mod_game_id(mod_game_id),
      display_name(display_name),
      thumbnail(thumbnail),
      rom_valid(zarnet::is_rom_valid(game_id)),
      layout(layout) {
    set_position(Position::Absolute);
    set_display(Display::Flex);
    set_height_auto();
    set_width(50.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_gap(8.0f, Unit::Dp);
    set_align_items(AlignItems::Center);
    switch (layout) {
    case GameOptionsMenuLayout::Left:
        // menu_container is already inset by 24 dp, so the entries end up 24 + 24 = 48 dp from the
        // launcher's left and bottom edges.
        set_left(24.0f, Unit::Dp);
        set_bottom(24.0f, Unit::Dp);
        break;
    case GameOptionsMenuLayout::Center:
        set_left(50.0f, Unit::Percent);
        set_bottom(25.0f, Unit::Percent);
        // Shifted sideways only. The bottom edge stays at 25%, so the list grows upwards as
        // entries are added.
        set_translate_2D(-50.0f, 0.0f, Unit::Percent);
        break;
    case GameOptionsMenuLayout::Right:
        set_right(24.0f, Unit::Dp);
        set_bottom(24.0f, Unit::Dp);
        break;
    }
    set_as_navigation_container(NavigationType::Vertical);
    set_nav_wrapping(true);
}

GameOptionsMenu::~GameOptionsMenu() = default;

// Entries appear in the order of the calls, since the menu is a flex column. The menu is the
// parent of the returned entry, so callers do not delete it.
GameOption* GameOptionsMenu::add_option(const std::string& title, std::function<void()> action) {
    GameOption* option = get_current_context().create_element<GameOption>(this, title, std::move(action), layout);
    options.push_back(option);
    return option;
}

GameOption* GameOptionsMenu::add_start_game_or_load_rom_option(const std::string& load_title,
                                                               const std::string& start_title) {
    // The callback below needs the entry's own pointer, so the entry is made without an action
    // first and gets it afterwards.
    GameOption* option = add_option(rom_valid ? start_title : load_title, nullptr);
    option->set_as_primary_focus();
    get_current_context().set_autofocus_element(option);
    option->set_callback([this, option, start_title] {
        // Read at the press, not when the entry was made: once a ROM is accepted, the same entry
        // starts the game.
        if (rom_valid) {
            // Must come before the mode menu opens, because its rows are built from
            // get_game_mod_id.
            update_game_mod_id(mod_game_id);
            // With a count of 0 there is nothing to choose, and the game starts with an empty mode
            // id, the same one the plain game's row passes.
            if (zarnet::mods::game_mode_count(mod_game_id, false) != 0) {
                if (launcher_menu != nullptr) launcher_menu->show_game_mode_menu(game_id, display_name, thumbnail);
                return;
            }
            zarnet::start_game(game_id, "");
            hide_all_contexts();
            return;
        }
        // The entry and this menu are captured as plain pointers, so both must still exist when
        // the player answers the dialog.
        select_rom([option, start_title, this](bool success) {
            if (!success) return;
            rom_valid = true;
            // The answer may come while the context is closed or already open. Only a context
            // opened here is closed again, so an outer user keeps the one it opened.
            const bool opened = launcher_context.open_if_not_already();
            option->set_title(start_title);
            if (opened) launcher_context.close();
        });
    });
    start_option = option;
    return option;
}

// The pointer tab_id is captured, not the text, so the text must outlive the entry; the callers
// below pass string literals.
GameOption* GameOptionsMenu::add_tab_option(const std::string& title, const char* tab_id) {
    return add_option(title, [this, tab_id] {
        update_game_mod_id(mod_game_id);
        try {
            // Comes before anything is hidden, because it can throw, and the launcher must still
            // be on screen then.
            config::set_tab(tab_id);
        } catch (const std::exception& e) {
            // A tab this build does not have: stay on the launcher.
            std::fprintf(stderr, "[qrv][ui] %s\n", e.what());
            return;
        }
        // Must come before config::open, or the configuration just opened would be hidden with the
        // rest.
        hide_all_contexts();
        config::open();
    });
}

GameOption* GameOptionsMenu::add_setup_controls_option(const std::string& title) {
    return add_tab_option(title, "controls");
}

GameOption* GameOptionsMenu::add_settings_option(const std::string& title) { return add_tab_option(title, "general"); }

GameOption* GameOptionsMenu::add_mods_option(const std::string& title) { return add_tab_option(title, "mods"); }

GameOption* GameOptionsMenu::add_exit_option(const std::string& title) {
    return add_option(title, [] { velmoor::quit(); });
}

void GameOptionsMenu::add_default_options() {
    // Goes first to stand at the top of the column; it is also the entry that takes the autofocus.
    add_start_game_or_load_rom_option(load_rom_title, start_game_title);
    add_setup_controls_option("Controls");
    add_settings_option("Settings");
    add_mods_option("Mods");
    add_exit_option("Exit");
}

void GameOptionsMenu::select_rom(std::function<void(bool)> handler) {
    // Copied so that the dialog's callback can use the id without reaching back into this menu.
    const std::u8string id = game_id;
    file::open_file_dialog([id, handler = std::move(handler)](bool chosen, const std::filesystem::path& path) {
        if (!chosen) {
            handler(false);
            return;
        }
        const int result = static_cast<int>(zarnet::select_rom(path, id));
        // Result 3, for example, shows "This ROM is not the correct game." and then passes false
        // to the handler; 0 shows nothing and passes true. Cancelling passes false without a
        // message.
        if (const char* message = rom_refusal_message(result)) message_box(message);
        handler(result == 0);
    });
}

// ---- module ------------------------------------------------------------------------

void init_launcher_menu() {
    launcher_context = create_context();
    // Keeps the copy for other threads in step with launcher_context; whoever changes one must
    // change the other.
    launcher_context_slot.store(launcher_context.slot_id);
    launcher_context.open();
    // Closes the context on every way out, also when the init callback throws.
    struct Close {
        ~Close() { launcher_context.close(); }
    } close;
    // Set before the callback runs, so code called from there can already use get_launcher_menu.
    launcher_menu =
        launcher_context.create_element<LauncherMenu>(launcher_context.get_root_element(), launcher_context);
    if (launcher_init_callback) {
        launcher_init_callback(launcher_menu);
    } else {
        default_launcher_init_callback(launcher_menu);
    }
}

void update_launcher_menu() {
    // Without a callback or a menu it returns before the context is opened, so there is nothing to
    // close.
    if (!launcher_update_callback || launcher_menu == nullptr) return;
    launcher_context.open();
    struct Close {
        ~Close() { launcher_context.close(); }
    } close;
    launcher_update_callback(launcher_menu);
}

// Reads the atomic copy, because the UI thread may be writing launcher_context at that moment.
ContextId get_launcher_context_id() { return ContextId{launcher_context_slot.load()}; }
LauncherMenu* get_launcher_menu() { return launcher_menu; }
void register_launcher_init_callback(LauncherCallback callback) { launcher_init_callback = std::move(callback); }
void register_launcher_update_callback(LauncherCallback callback) { launcher_update_callback = std::move(callback); }
void set_supported_games(std::vector<const zarnet::GameEntry*> games) { supported_games = std::move(games); }

void default_launcher_init_callback(LauncherMenu* menu) {
    if (supported_games.empty()) {
        // Nothing to offer: the title and the version stay, and the program can still be closed.
        std::fprintf(stderr, "[qrv][ui] the launcher has no game to offer\n");
        return;
    }
    // Only the first entry is offered; the order given to set_supported_games therefore decides
    // which game the default launcher shows.
    const zarnet::GameEntry& game = *supported_games.front();
    GameOptionsMenu* options = menu->init_game_options_menu(game.game_id, game.mod_game_id, game.display_name,
                                                            game.thumbnail_bytes, GameOptionsMenuLayout::Center);
    update_game_mod_id(game.mod_game_id);
    options->add_default_options();
}

void update_game_mod_id(const std::string& mod_game_id) {
    std::lock_guard lock(game_mod_id_mutex);
    game_mod_id = mod_game_id;
}

std::string get_game_mod_id() {
    std::lock_guard lock(game_mod_id_mutex);
    return game_mod_id;
}

// Forgets the ids, pointers and callbacks but destroys no context or element itself.
// init_launcher_menu has to run again before the launcher can be used.
void reset_launcher_for_tests() {
    launcher_context = ContextId();
    launcher_context_slot.store(ContextId::null().slot_id);
    launcher_menu = nullptr;
    launcher_init_callback = nullptr;
    launcher_update_callback = nullptr;
    supported_games.clear();
    update_game_mod_id("");
}

}  // namespace zarnetui
