// The launcher: the first screen. A context of its own whose root element is
// the `LauncherMenu` (background, title, menu container, version label); the
// default page is a `GameOptionsMenu` of large text entries (Load ROM / Start
// Game, Controls, Settings, Mods, Exit) bound to one registered game.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_element.hpp"

namespace zarnet {
struct GameEntry;
}

namespace zarnetui {

class Button;
class Image;
class Label;
class Svg;
class GameOptionsMenu;
class GameModeMenu;

// Where the option list sits in the menu container, and how titles align.
enum class GameOptionsMenuLayout : uint32_t { Left = 0, Center = 1, Right = 2 };

class LauncherMenu : public Element {
public:
    LauncherMenu(ResourceId resource_id, Element* parent, ContextId context);
    ~LauncherMenu() override;
    std::string_view get_type_name() override { return "LauncherMenu"; }

    // Removes the program-name title; nothing when it is already gone.
    void remove_default_title();
    // Replaces the background picture with the SVG file.
    Svg* set_launcher_background_svg(const std::string& file);
    // A new option list in the menu container; an earlier one is destroyed.
    GameOptionsMenu* init_game_options_menu(const std::u8string& game_id, const std::string& mod_game_id,
                                            const std::string& display_name,
                                            std::span<const uint8_t> thumbnail, GameOptionsMenuLayout layout);

    // Hides the option list and shows the game-mode menu (made on first use).
    void show_game_mode_menu(const std::u8string& game_id, const std::string& display_name,
                             std::span<const uint8_t> thumbnail);
    // Hides the game-mode menu, releases its thumbnails and brings the option
    // list back with its start entry focused.
    void hide_game_mode_menu();

    GameOptionsMenu* get_game_options_menu() const { return game_options_menu; }
    GameModeMenu* get_game_mode_menu() const { return game_mode_menu; }
    Label* get_version_label() const { return version_label; }
    Element* get_title_container() const { return title_container; }

private:
    ContextId context;
    Element* background_container = nullptr;
    Svg* background_svg = nullptr;
    Element* menu_container = nullptr;
    Label* version_label = nullptr;
    Element* title_container = nullptr;
    GameOptionsMenu* game_options_menu = nullptr;
    GameModeMenu* game_mode_menu = nullptr;
};

// One large text entry; Click runs its action while enabled, and the title
// pulses while it has the focus.
class GameOption : public Element {
public:
    GameOption(ResourceId resource_id, Element* parent, const std::string& title, std::function<void()> action,
               GameOptionsMenuLayout layout);
    ~GameOption() override;
    void set_title(const std::string& title);
    void set_callback(std::function<void()> action);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "GameOption"; }

    const std::string& get_title() const { return title; }

private:
    std::string title;
    std::function<void()> action;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    Label* title_label = nullptr;
};

class GameOptionsMenu : public Element {
public:
    GameOptionsMenu(ResourceId resource_id, Element* parent, const std::u8string& game_id,
                    const std::string& mod_game_id, const std::string& display_name,
                    std::span<const uint8_t> thumbnail, GameOptionsMenuLayout layout);
    ~GameOptionsMenu() override;
    std::string_view get_type_name() override { return "GameOptionsMenu"; }

    GameOption* add_option(const std::string& title, std::function<void()> action);
    GameOption* add_start_game_or_load_rom_option(const std::string& load_title, const std::string& start_title);
    GameOption* add_setup_controls_option(const std::string& title);
    GameOption* add_settings_option(const std::string& title);
    GameOption* add_mods_option(const std::string& title);
    GameOption* add_exit_option(const std::string& title);
    // Load ROM / Start Game, Controls, Settings, Mods, Exit.
    void add_default_options();
    // Runs the file dialog and the image check (main thread); every refusal
    // is reported in a message box before `handler` gets false.
    void select_rom(std::function<void(bool)> handler);

    const std::vector<GameOption*>& get_options() const { return options; }
    GameOption* get_start_option() const { return start_option; }
    bool is_rom_valid() const { return rom_valid.load(); }

private:
    GameOption* add_tab_option(const std::string& title, const char* tab_id);

    std::vector<GameOption*> options;
    GameOption* start_option = nullptr;
    std::u8string game_id;
    std::string mod_game_id;
    std::string display_name;
    std::span<const uint8_t> thumbnail;
    std::atomic<bool> rom_valid{false};  // written on the main thread, read on the presenting one
    GameOptionsMenuLayout layout;
};

// One row of the game-mode menu: a thumbnail and a name; Click chooses it.
class GameModeOption : public Element {
public:
    GameModeOption(ResourceId resource_id, Element* parent, std::function<void(const std::string&)> action,
                   const std::string& mode_id, const std::string& name, const std::string& image_src);
    ~GameModeOption() override;
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "GameModeOption"; }

    const std::string& get_mode_id() const { return mode_id; }
    // The row the menu focuses when it is built scrolls there without animation.
    void set_initial_focus() { initial_focus = true; }

private:
    std::string mode_id;
    std::function<void(const std::string&)> action;
    Image* thumbnail = nullptr;
    Element* text_column = nullptr;
    Label* name_label = nullptr;
    Style hover_style;
    Style focus_style;
    bool initial_focus = false;
};

// "Select Game Mode": the game's row and one per enabled game-mode mod; the
// last choice gets the focus. Built by the first update after `show`.
class GameModeMenu : public Element {
public:
    GameModeMenu(ResourceId resource_id, Element* parent);
    ~GameModeMenu() override;
    void show(const std::u8string& game_id, const std::string& display_name, std::span<const uint8_t> thumbnail);
    void make_options();
    void on_select_game_mode(const std::string& mode_id);
    // Releases every thumbnail this menu queued.
    void release_images();
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "GameModeMenu"; }

    const std::vector<GameModeOption*>& get_rows() const { return rows; }
    const std::set<std::string>& get_loaded_images() const { return loaded_images; }

private:
    Element* panel = nullptr;
    Element* option_list = nullptr;
    Button* back_button = nullptr;
    std::vector<GameModeOption*> rows;
    bool needs_rebuild = false;
    int32_t scroll_countdown = 0;
    std::u8string game_id;
    std::string display_name;
    std::span<const uint8_t> thumbnail;
    std::string selected_mode_id;
    std::set<std::string> loaded_images;
};

// Image sources of the thumbnails ("?/game/<id>/thumb", "?/mods/<id>/thumb").
std::string game_thumbnail_source(const std::u8string& game_id);
std::string mod_thumbnail_source(const std::string& mod_id);

// The message shown for a refused cartridge image (`zarnet::select_rom`'s
// result code); null for success and for codes it does not know.
const char* rom_refusal_message(int result);

using LauncherCallback = std::function<void(LauncherMenu*)>;

// Creates the launcher context and menu and runs the init callback (or the
// default builder); the UI host calls it once.
void init_launcher_menu();
// Runs the update callback with the launcher context open (once per frame
// while the launcher is shown).
void update_launcher_menu();
ContextId get_launcher_context_id();
LauncherMenu* get_launcher_menu();
void register_launcher_init_callback(LauncherCallback callback);
void register_launcher_update_callback(LauncherCallback callback);
// Puts up the default option list for the first supported game.
void default_launcher_init_callback(LauncherMenu* menu);
// The port's games; the default builder takes the first.
void set_supported_games(std::vector<const zarnet::GameEntry*> games);

// The game whose mods the mod menu shows.
void update_game_mod_id(const std::string& mod_game_id);
std::string get_game_mod_id();

// Tests: forget the launcher state (its context is destroyed with the others).
void reset_launcher_for_tests();

}  // namespace zarnetui
