// The mod menu: the page of the settings modal's Mods tab. It lists the mods
// of the current game (thumbnail, name, short description), shows the
// selected one in the details panel with its enable toggle and "Configure",
// reorders the load order by dragging an entry, edits a mod's options in a
// modal of its own, and has a footer with "Install Mods" (a file dialog whose
// files go to `drop_files`), a rescan button and "Open Mods Folder". Above
// the footer, each mod the last scan left out has a line saying why (the
// mod system keeps them, so they outlive the menu and its refreshes).
//
// Threads: the menu's elements live in the settings modal's context and
// change on the thread that has it open (the present thread). Other threads
// reach it only through `update_mod_list` and `process_game_started`, which
// set flags and queue an Update with that context open (the menu is checked
// while it is held, so a tab change cannot destroy it in between).
// `drop_files` runs on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnet/mods.hpp"
#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Button;
class IconButton;
class Image;
class Label;
class Modal;
class ModDetailsPanel;
class ScrollContainer;

// "?/mods/<id>/thumb": the image source a mod's thumbnail is queued under.
std::string generate_thumbnail_src_for_mod(const std::string& mod_id);

// The look of one list entry: thumbnail, name and short description.
class ModEntryView : public Element {
public:
    ModEntryView(ResourceId resource_id, Element* parent);
    ~ModEntryView() override;
    void set_mod_details(const zarnet::mods::ModDetails& details);
    void set_mod_thumbnail(const std::string& src);
    void set_mod_enabled(bool enabled);
    void set_selected(bool selected);
    void set_focused(bool focused);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ModEntryView"; }

    Label* get_name_label() const { return name_label; }
    Label* get_description_label() const { return description_label; }
    Image* get_thumbnail() const { return thumbnail_image; }

private:
    Image* thumbnail_image = nullptr;
    Element* body = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style;
    Style hover_style;
    Style checked_hover_style;
    Style focus_style;
};

// A focusable, draggable list entry that reports its index.
class ModEntryButton : public Element {
public:
    ModEntryButton(ResourceId resource_id, Element* parent, uint32_t index);
    ~ModEntryButton() override;
    void set_mod_selected_callback(std::function<void(uint32_t)> callback);
    void set_mod_drag_callback(std::function<void(uint32_t, const EventDrag&)> callback);
    void set_mod_details(const zarnet::mods::ModDetails& details);
    void set_mod_thumbnail(const std::string& src);
    void set_mod_enabled(bool enabled);
    void set_selected(bool selected);
    void set_focused(bool focused);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ModEntryButton"; }

    uint32_t get_index() const { return index; }
    ModEntryView* get_view() const { return view; }

private:
    uint32_t index;
    ModEntryView* view = nullptr;
    std::function<void(uint32_t)> selected_callback;
    std::function<void(uint32_t, const EventDrag&)> drag_callback;
};

// The gap between entries: opens to 128 dp while an entry is dragged over
// it, at 1000 dp per second on the UI clock.
class ModEntrySpacer : public Element {
public:
    ModEntrySpacer(ResourceId resource_id, Element* parent);
    ~ModEntrySpacer() override;
    void set_target_height(float height, bool animate);
    void check_height_distance();
    void set_active(bool active);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ModEntrySpacer"; }

    float get_height() const { return height; }
    float get_target_height() const { return target_height; }
    bool is_active() const { return active; }

private:
    void apply_height();

    float height = 0.0f;
    float target_height = 0.0f;
    bool active = false;
    int64_t last_time_us = 0;
};

class ModMenu : public Element {
public:
    // Throws when no game mod id was set (`update_game_mod_id`).
    ModMenu(ResourceId resource_id, Element* parent);
    ~ModMenu() override;

    void refresh_mods(bool scan_mods);
    void create_mod_list();
    void mod_selected(uint32_t index);
    void mod_toggled(bool enabled);
    void mod_dragged(uint32_t index, const EventDrag& drag);
    void mod_configure_requested();
    bool handle_special_config_options(const zarnet::config::ConfigOption& option,
                                       const zarnet::config::ConfigValueVariant& value);
    void mod_hd_textures_enabled_changed(uint32_t value);
    void mod_enum_option_changed(const std::string& option_id, uint32_t value);
    void mod_string_option_changed(const std::string& option_id, const std::string& value);
    void mod_number_option_changed(const std::string& option_id, double value);
    void open_install_dialog();
    static void open_mods_folder();
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ModMenu"; }

    // Set by update_mod_list with the modal's context open.
    void request_refresh(bool scan_mods);
    // Writes the selected mod's configuration (what its page edits), telling
    // a failure as the settings tabs do (config::save_config_or_report); its
    // Config, or null without one.
    zarnet::config::Config* save_selected_mod_config();

    int32_t get_selected_index() const { return selected_index; }
    const std::vector<ModEntryButton*>& get_entry_buttons() const { return entry_buttons; }
    const std::vector<ModEntrySpacer*>& get_spacers() const { return spacers; }
    const std::vector<zarnet::mods::ModDetails>& get_mods() const { return mods; }
    ScrollContainer* get_list_scroll() const { return list_scroll; }
    Element* get_body() const { return body; }
    Element* get_empty_notice() const { return empty_notice; }
    // The lines naming the mods the last scan left out, and where they show.
    const std::vector<std::string>& get_refused_lines() const { return refused_lines; }
    Element* get_refused_notice() const { return refused_notice; }
    ModDetailsPanel* get_details_panel() const { return details_panel; }
    Button* get_install_button() const { return install_button; }
    IconButton* get_refresh_button() const { return refresh_button; }
    Button* get_open_folder_button() const { return open_folder_button; }
    ModEntryView* get_floating_view() const { return floating_view; }
    std::vector<float>& entry_offsets_for_tests() { return entry_offsets; }

private:
    void show_entry(ModEntryView* view, size_t mod_index);
    void show_refused_mods();
    ModEntrySpacer* gap_spacer(int32_t drop_index, uint32_t dragged) const;
    void on_config_closed();

    Element* body = nullptr;
    Element* list_column = nullptr;
    ScrollContainer* list_scroll = nullptr;
    ModDetailsPanel* details_panel = nullptr;
    Element* empty_notice = nullptr;
    Element* refused_notice = nullptr;
    std::vector<std::string> refused_lines;
    Element* footer = nullptr;
    Button* install_button = nullptr;
    IconButton* refresh_button = nullptr;
    Button* open_folder_button = nullptr;
    int32_t selected_index = -1;
    std::vector<ModEntryButton*> entry_buttons;
    std::vector<ModEntrySpacer*> spacers;
    std::vector<float> entry_offsets;
    ModEntryView* floating_view = nullptr;
    float drag_start_x = 0.0f;
    float drag_start_y = 0.0f;
    float drag_entry_left = 0.0f;
    float drag_entry_top = 0.0f;
    int32_t drop_index = 0;
    std::vector<zarnet::mods::ModDetails> mods;
    std::unordered_set<std::string> thumbnail_names;
    std::string game_mod_id;
    bool refresh_pending = false;
    bool rescan_requested = false;
};

// Module entry points. The mod game id is kept with the launcher
// (`update_game_mod_id` / `get_game_mod_id`, ui_launcher.hpp).

// Any thread: makes a live menu refresh on its next Update; a rescan
// request stays set until that refresh (requests are OR-ed). Nothing
// without a menu.
void update_mod_list(bool scan_mods);
// The input pump's once-only call after the game started: the menu locks
// what may no longer change on its next Update.
void process_game_started();
void focus_mod_configure_button();
// Any thread: while the configuration page is open, writes the values it
// shows, as closing it does (the page stays open).
void save_open_mod_config();
// Makes the configuration modal when there is none yet.
void create_mod_config_modal();
// With the settings modal (UI thread, no context open): a fresh configuration
// modal, whatever an earlier UI left behind.
void init_mod_config_modal();
ModMenu* get_mod_menu();
Modal* get_mod_config_modal();

// How "Open Mods Folder" reaches the system's file browser: the program
// and the folder as the only argument, never through a shell. The default
// runs "xdg-open" in a child process (null puts it back); tests record
// instead. When it cannot open the folder (no xdg-open, one that cannot
// start, or ends with a failure status or a signal) a message box on the
// main thread says so and gives the folder's path.
using FolderOpener = void (*)(const std::filesystem::path& folder);
void set_folder_opener(FolderOpener opener);
// Tests: told on the main thread, after any message box was queued, each
// time an open by the default opener has ended (`opened` false: it failed).
using FolderOpenListener = void (*)(const std::filesystem::path& folder, bool opened);
void set_folder_open_listener(FolderOpenListener listener);

// Installs the given files (main thread): shows the settings modal on its
// Mods tab, prepares, reports problems, asks before replacing installed
// mods, commits and refreshes the list. Ignored once the game has started;
// a drop that arrives before the settings modal exists is kept and
// installed as soon as it does.
void drop_files(const std::vector<std::filesystem::path>& paths);
// The settings modal exists: drops kept until now are posted to the main thread.
void notify_config_modal_ready();
// Tests: forget kept drops and the modal's readiness / the menu and the
// configuration modal (their contexts are the UI's to destroy).
void reset_drop_flow_for_tests();
void reset_mod_menu_for_tests();

namespace renderer {
// The option id of a mod's switch for its own texture pack.
inline constexpr const char* special_option_texture_pack_enabled = "_zarnet_texture_pack_enabled";
// True for the switch as a bool or a two-valued enum. Another kind under that
// id is refused; with `report`, the user is told once per option id and mod
// (`mod_id`) in a message box on the main thread.
bool is_texture_pack_enable_config_option(const zarnet::config::ConfigOption& option, bool report,
                                          const std::string& mod_id = {});
// Switch a mod's texture pack on or off as a secondary pack (through the
// renderer services; nothing without them).
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);
}  // namespace renderer

namespace config {
namespace mods {
inline constexpr const char* id = "mods";
inline constexpr const char* tab_name = "Mods";
}  // namespace mods
// Registers the Mods tab, whose content is a ModMenu. A mod list the mod
// system cannot write is told from then on as the settings pages tell a
// failed save (report_unsaved, on the main thread), with its cause.
void create_mods_tab(const std::string& name);
}  // namespace config

}  // namespace zarnetui
