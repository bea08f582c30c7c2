// The option page: one `zarnet::config::Config` as an editable page. The
// left column lists one row per option in schema order, then the tab's
// action rows; the right column describes the option (or action) last
// hovered or focused; a confirming Config gets an "Apply" footer that is
// enabled exactly while the Config holds unapplied edits.
//
// Edits go from the rows into the Config; what the Config reports back
// (values, hidden and disabled states, enum details, descriptions) is taken
// from its update queue on every update pass, so changes made while no page
// showed the Config appear when the page is built. UI thread only, with the
// page's context open.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page.hpp"

namespace zarnetui {

class Button;

class ConfigPageOptionsMenu : public ConfigPage {
public:
    // `config` must outlive the page. `allow_markup` false shows descriptions
    // as plain text (they come from a mod's own files).
    ConfigPageOptionsMenu(ResourceId resource_id, Element* parent, zarnet::config::Config* config,
                          bool allow_markup, std::vector<config::ConfigTabAction> actions = {});
    ~ConfigPageOptionsMenu() override;

    void render_config_options();
    void render_actions(Element* parent);
    void render_confirmation_footer();
    void set_description_text(const std::string& text);
    void on_option_hover(const std::string& option_id);
    // The first row of that option, or null.
    ConfigOptionElement* get_element_from_option_id(const std::string& option_id);
    void on_set_option_value(const std::string& option_id, zarnet::config::ConfigValueVariant value);
    // Re-queues the page and applies the Config's queued changes to its rows.
    void perform_option_render_updates();

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ConfigPageOptionsMenu"; }

    const std::vector<ConfigOptionElement*>& get_option_elements() const { return option_elements; }
    const std::vector<ConfigActionElement*>& get_action_elements() const { return action_elements; }
    // The paragraph the description shows in, and the panel that scrolls it.
    Element* get_description_element() const { return description_element; }
    DescriptionPanel* get_description_panel() const { return description_panel; }
    const std::string& get_description_option_id() const { return description_option_id; }
    Button* get_apply_button() const { return apply_button; }
    zarnet::config::Config* get_config() const { return config; }

protected:
    zarnet::config::Config* config;
    bool allow_markup;
    std::vector<ConfigOptionElement*> option_elements;
    std::vector<ConfigActionElement*> action_elements;
    std::vector<config::ConfigTabAction> actions;
    DescriptionPanel* description_panel = nullptr;
    Element* description_element = nullptr;  // the panel's paragraph
    std::string description_option_id;
    Button* apply_button = nullptr;
    OptionHoverCallback option_hover_callback;
    OptionSetValueCallback set_value_callback;
};

}  // namespace zarnetui
