// `Radio`: a row of mutually exclusive `RadioOption` labels (an enum
// setting). Its value is the selected index (ElementValue's uint32_t).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_container.hpp"

namespace zarnetui {

namespace radio_rules {
struct OptionState {
    bool disabled;
    bool focusable;
    bool clickable;
};
// A locked radio keeps only its selected option focusable and none
// clickable; a disabled one greys out everything.
constexpr OptionState option_state(bool enabled, bool locked, bool selected) {
    return {!(enabled && (!locked || selected)), enabled && (!locked || selected), enabled && !locked};
}
}  // namespace radio_rules

class RadioOption : public Element {
public:
    RadioOption(ResourceId resource_id, Element* parent, std::string_view text, uint32_t index);

    void set_pressed_callback(std::function<void(uint32_t)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    void set_selected_state(bool selected);
    void set_locked(bool locked);
    void refresh_state();
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "LabelRadioOption"; }
    bool is_selected() const { return selected; }

protected:
    void apply_option_state();

    Style hover_style;
    Style checked_style;
    Style focus_style;
    Style disabled_style;
    std::function<void(uint32_t)> pressed_callback;
    std::function<void(bool)> focus_callback;
    uint32_t index;
    bool enabled_option = true;
    bool locked = false;
    bool selected = false;
};

class Radio : public Container {
public:
    Radio(ResourceId resource_id, Element* parent);

    // Appends an option; the first one is selected (without callbacks).
    void add_option(std::string_view text);
    // Selects without callbacks; an index naming no option is stored and checks none.
    void set_index(uint32_t index);
    uint32_t get_index() const { return index; }
    // Selects with callbacks (as a user's choice does).
    void option_selected(uint32_t index);
    // Called in the order added with the new index on every user choice; must not be empty.
    void add_index_changed_callback(std::function<void(uint32_t)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    const std::vector<RadioOption*>& get_options() const { return options; }

    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* element) override;
    void set_nav_manual(NavDirection direction, const std::string& target) override;

    // The index as uint32_t; set_input_value takes an unsigned or a float or
    // double truncated towards zero (one outside 0 .. 2^32-1 or NaN changes
    // nothing), never with callbacks.
    ElementValue get_element_value() override { return index; }
    void set_input_value(const ElementValue& value) override;
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "LabelRadio"; }

protected:
    void set_index_internal(uint32_t new_index, bool force, bool notify);
    // Applies `apply` to the options a navigation override reaches in `direction`.
    template <typename F>
    void for_nav_options(NavDirection direction, F&& apply);

    std::vector<RadioOption*> options;
    uint32_t index = 0;
    std::vector<std::function<void(uint32_t)>> index_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

}  // namespace zarnetui
