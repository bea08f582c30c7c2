// The rows of an option page: one widget per option of a
// `zarnet::config::Config` (enum, number, string, bool), an action row with
// a button, and `ReportingButton`, a button that reports focus and hover.
//
// A row only reads its Config. A value the user picks goes to the page
// through the set-value callback, and hovering or focusing the row hands the
// option id to the hover callback; the page writes the Config and calls the
// row's update operations when the Config reports a change. Setting a value
// from the Config never calls the set-value callback back. Rows are built
// and used on the UI thread with their context open.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "zarnet/config.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Label;
class Radio;
class Slider;
class TextInput;
class Toggle;

using OptionSetValueCallback = std::function<void(const std::string&, zarnet::config::ConfigValueVariant)>;
using OptionHoverCallback = std::function<void(const std::string&)>;

class ConfigOptionElement : public Element {
public:
    ConfigOptionElement(ResourceId resource_id, Element* parent, std::string option_id, size_t option_index,
                        const zarnet::config::Config* config, OptionSetValueCallback set_value_callback,
                        OptionHoverCallback hover_callback);

    // The value the page edits: the unapplied one on a confirming Config.
    zarnet::config::ConfigValueVariant get_value() const;
    bool get_hidden() const;
    bool get_disabled() const;
    // Hidden rows are not displayed and are disabled.
    void update_hidden();
    virtual void update_value() = 0;
    virtual void update_disabled() = 0;

    const std::string& get_option_id() const { return option_id; }
    size_t get_option_index() const { return option_index; }
    Label* get_name_label() const { return name_label; }

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ConfigOptionElement"; }

protected:
    std::string option_id;
    size_t option_index;
    const zarnet::config::Config* config;
    OptionSetValueCallback set_value_callback;
    OptionHoverCallback hover_callback;
    Label* name_label = nullptr;
};

class ConfigOptionEnum : public ConfigOptionElement {
public:
    ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string option_id, size_t option_index,
                     const zarnet::config::Config* config, OptionSetValueCallback set_value_callback,
                     OptionHoverCallback hover_callback);

    // A value that is not in the list selects none.
    void update_value() override;
    void update_disabled() override { update_enum_disabled(); }
    void update_enum_details();
    // The whole row follows the option's disabled state; values the Config
    // disables are locked (a locked selected value stays selected).
    void update_enum_disabled();

    Radio* get_radio() const { return radio; }
    Label* get_details_label() const { return details_label; }
    std::string_view get_type_name() override { return "ConfigOptionEnum"; }

protected:
    Radio* radio = nullptr;
    Label* details_label = nullptr;
};

class ConfigOptionNumber : public ConfigOptionElement {
public:
    ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string option_id, size_t option_index,
                       const zarnet::config::Config* config, OptionSetValueCallback set_value_callback,
                       OptionHoverCallback hover_callback);

    void update_value() override;
    // The whole row, name included.
    void update_disabled() override;

    Slider* get_slider() const { return slider; }
    std::string_view get_type_name() override { return "ConfigOptionNumber"; }

protected:
    Slider* slider = nullptr;
};

class ConfigOptionString : public ConfigOptionElement {
public:
    ConfigOptionString(ResourceId resource_id, Element* parent, std::string option_id, size_t option_index,
                       const zarnet::config::Config* config, OptionSetValueCallback set_value_callback,
                       OptionHoverCallback hover_callback);

    void update_value() override;
    // The input only.
    void update_disabled() override;

    TextInput* get_text_input() const { return text_input; }
    // Shown while the field holds only a part of its text.
    Label* get_cut_note() const { return cut_note; }
    std::string_view get_type_name() override { return "ConfigOptionString"; }

protected:
    TextInput* text_input = nullptr;
    Label* cut_note = nullptr;
};

class ConfigOptionBool : public ConfigOptionElement {
public:
    ConfigOptionBool(ResourceId resource_id, Element* parent, std::string option_id, size_t option_index,
                     const zarnet::config::Config* config, OptionSetValueCallback set_value_callback,
                     OptionHoverCallback hover_callback);

    void update_value() override;
    // The toggle only.
    void update_disabled() override;

    Toggle* get_toggle() const { return toggle; }
    std::string_view get_type_name() override { return "ConfigOptionBool"; }

protected:
    Toggle* toggle = nullptr;
};

// A button that scrolls itself into view when it gains focus, and calls
// `report_callback` (when set) when it gains focus or hover.
class ReportingButton : public Button {
public:
    ReportingButton(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style,
                    ButtonSize size);

    std::function<void()> report_callback;

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ReportingButton"; }
};

// An action below a tab's options: its name and a button that runs the
// action's callback (nothing when it has none).
class ConfigActionElement : public Element {
public:
    ConfigActionElement(ResourceId resource_id, Element* parent, const config::ConfigTabAction& action,
                        std::function<void()> hover_callback);

    ReportingButton* get_button() const { return button; }
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "ConfigActionElement"; }

protected:
    ReportingButton* button = nullptr;
    std::function<void()> hover_callback;
};

}  // namespace zarnetui
