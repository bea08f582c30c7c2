// `Select`: a drop-down over a list of entries, on the engine's `select`
// control, which opens the list, moves through it and chooses. The widget
// styles the control's parts, marks the chosen `Option` active and reports
// changes; its caret turns while the list is open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Svg;

struct SelectOption {
    std::string text;   // shown
    std::string value;  // reported and matched
};

// One entry; built only by its Select.
class Option : public Element {
public:
    Option(ResourceId resource_id, Element* parent, const SelectOption& option);
    void set_active(bool active);
    bool is_active() const { return active; }
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Option"; }

protected:
    std::string text;
    std::string value;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style active_style;
    bool active = false;
};

class Select : public Element {
public:
    // Moves itself into a wrapper made under `parent` (the wrapper carries the
    // focus ring and the caret). `value` selects the option with that value;
    // one that matches none selects nothing.
    Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> options, std::string value);

    // Rebuilds the Option children from the entries.
    void add_option_elements();
    // Called in the order added with the chosen entry and its index on every
    // change of the control's value; must not be empty.
    void add_change_callback(std::function<void(SelectOption&, int)> callback);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Select"; }

    int32_t get_selected_index() const { return selected_index; }
    bool is_open() const { return open; }
    Element* get_wrapper() const { return wrapper; }
    Svg* get_caret() const { return caret; }
    const std::vector<Option*>& get_option_elements() const { return option_elements; }

protected:
    int32_t selected_index = -1;
    std::string value;
    Element* wrapper = nullptr;
    Svg* caret = nullptr;
    std::vector<SelectOption> options;
    std::vector<Option*> option_elements;
    bool open = false;
    Style hover_style;
    Style focus_style;
    Style wrapper_focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void(SelectOption&, int)>> change_callbacks;
};

}  // namespace zarnetui
