// The Controls tab: the two bindings of every bindable game input for one
// input profile at a time, with binding capture, clear, reset and "Reset to
// defaults". Single-player mode shows the keyboard or controller profile
// picked with a device toggle; multiplayer mode first shows a card per
// player and edits one player's profile at a time. Leaving the tab writes
// "controls.json". Bindings, profiles, players and the scan belong to
// zarnetinput; the page only reads and edits them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zarnetinput/input_types.hpp"
#include "zarnetui/ui_config_page.hpp"

namespace zarnetui {

class BindingButton;
class Button;
class IconButton;
class IconToggle;
class Label;
class PlayerCard;

struct GameInputContext {
    std::string name;
    std::string description;
    zarnetinput::GameInput input = zarnetinput::GameInput::Y_AXIS_POS;
    bool clearable = true;
};

struct GameInputSection {
    std::string name;
    std::vector<GameInputContext> contexts;
};

// An empty element that keeps a little room below a row when it is
// scrolled into view.
class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId resource_id, Element* parent, float buffer);
    std::string_view get_type_name() override { return "ScrollBuffer"; }
};

class GameInputRowsWrapper : public Element {
public:
    GameInputRowsWrapper(ResourceId resource_id, Element* parent, const std::string& name, bool menu_section);
    std::string_view get_type_name() override { return "GameInputRowsWrapper"; }
    bool menu_section = false;
    bool shown = true;
};

class GameInputRow : public Element {
public:
    using HoverCallback = std::function<void()>;
    using BindCallback = std::function<void(zarnetinput::GameInput, int)>;
    using ClearOrResetCallback = std::function<void(zarnetinput::GameInput, bool)>;

    GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& context, HoverCallback on_hover,
                 BindCallback on_bind, ClearOrResetCallback on_clear_or_reset);
    void update_bindings(const std::vector<zarnetinput::InputField>& fields);
    void focus_on_first_binding();
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "GameInputRow"; }

    zarnetinput::GameInput get_input() const { return input; }
    const std::vector<BindingButton*>& get_binding_buttons() const { return binding_buttons; }
    IconButton* get_clear_or_reset_button() const { return clear_or_reset_button; }

private:
    zarnetinput::GameInput input;
    zarnetinput::InputField bindings[2];
    HoverCallback on_hover;
    Style active_style;
    std::vector<BindingButton*> binding_buttons;
    IconButton* clear_or_reset_button = nullptr;
    ScrollBuffer* scroll_buffer = nullptr;
};

class ConfigPageControls : public ConfigPage {
public:
    ConfigPageControls(ResourceId resource_id, Element* parent);
    ~ConfigPageControls() override;

    // From the input layer's thread: re-render everything on the next Update.
    void force_update() { ++update_count; }
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ConfigPageControls"; }

    bool should_show_mappings() const { return !multiplayer || editing_profile; }
    const std::vector<GameInputRow*>& get_rows() const { return game_input_rows; }
    const std::vector<GameInputRowsWrapper*>& get_row_wrappers() const { return row_wrappers; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards; }
    IconToggle* get_device_toggle() const { return device_toggle; }
    Button* get_reset_button() const { return reset_button; }
    Button* get_go_back_button() const { return go_back_button; }
    Button* get_assign_players_button() const { return assign_players_button; }
    Label* get_editing_label() const { return editing_label; }
    // The paragraph the hovered input's description shows in, and the panel
    // that scrolls it (null while the players are shown).
    Element* get_description_element() const { return description_element; }
    DescriptionPanel* get_description_panel() const { return description_panel; }
    int get_current_profile_index() const { return current_profile_index; }
    bool is_editing_profile() const { return editing_profile; }

    void on_select_player_profile(int player, int profile);
    void on_edit_player_profile(int player);

private:
    void set_current_profile_index();
    zarnetinput::InputDevice get_player_input_device() const;
    void render_all();
    void render_header();
    void render_body();
    void render_body_players();
    void render_body_mappings();
    void render_footer();
    void render_control_mappings();
    void create_game_input_contexts();
    void update_control_mappings();
    void on_bind_click(zarnetinput::GameInput input, int slot);
    void on_clear_or_reset_game_input(zarnetinput::GameInput input, bool reset);
    void on_option_hover(zarnetinput::GameInput input);
    std::vector<const GameInputContext*> get_all_contexts() const;
    const GameInputContext* get_context_by_input_id(zarnetinput::GameInput input) const;

    int32_t rendered_update_count = 0;
    std::atomic<int32_t> update_count{0};
    int32_t selected_player = 0;
    int32_t current_profile_index = -1;
    size_t player_count = 1;
    bool multiplayer = false;
    bool editing_profile = false;
    zarnetinput::InputDevice input_device = zarnetinput::InputDevice::Controller;
    bool awaiting_binding = false;
    bool binding_menu_input = false;
    bool focus_first_binding = false;
    bool focus_player_card = false;
    GameInputSection game_inputs{"", {}};
    GameInputSection menu_inputs{"Menu Inputs", {}};
    std::vector<PlayerCard*> player_cards;
    std::vector<GameInputRowsWrapper*> row_wrappers;
    std::vector<GameInputRow*> game_input_rows;
    IconToggle* device_toggle = nullptr;
    Button* reset_button = nullptr;
    DescriptionPanel* description_panel = nullptr;
    Element* description_element = nullptr;  // the panel's paragraph
    Label* editing_label = nullptr;
    std::string editing_label_text;
    Button* go_back_button = nullptr;
    Button* assign_players_button = nullptr;
};

// Asks the open Controls page, if any, to re-render (the input layer's
// refresh_controls_page). Any thread.
void refresh_controls_page();
// The open page, or null (UI thread).
ConfigPageControls* get_controls_page();

namespace config {
namespace controls {
inline const std::string id = "controls";
inline const std::string tab_name = "Controls";
}  // namespace controls
// Registers the Controls tab; leaving it writes "controls.json".
void create_controls_tab(const std::string& name);
// "controls.json" in the data folder; empty without one (a bare file name
// would be read and written in the working folder).
std::filesystem::path controls_file();
// Writes "controls.json" when the bindings changed; when that fails the user
// is told as for the other tabs (report_unsaved), the change stays to be
// written by the next save, and false. UI thread.
bool save_controls_or_report();
}  // namespace config

}  // namespace zarnetui
