// `BindingButton`: shows one input binding as glyph text in the prompt font
// (a question mark icon when unbound) and a pulsing record dot while it
// records a new binding.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Svg;

class BindingButton : public Element {
public:
    // `binding`: the display text of the binding; "UNKNOWN" means none.
    BindingButton(ResourceId resource_id, Element* parent, const std::string& binding);

    void set_binding(const std::string& binding);
    // Shows the recording look (and animates it) while on.
    void set_is_binding(bool is_binding);
    bool get_is_binding() const { return is_binding; }
    const std::string& get_binding() const { return binding; }
    // Called in the order added on every click while enabled, before the
    // recording state toggles; must not be empty.
    void add_pressed_callback(std::function<void()> callback);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "BindingButton"; }

    static void apply_sizing_styling(Element* element);
    void apply_binding_style();
    void apply_recording_style();

    Element* get_label() const { return label; }
    Svg* get_question_icon() const { return question_icon; }
    Element* get_recording_overlay() const { return recording_overlay; }
    Element* get_record_dot() const { return record_dot; }

protected:
    bool is_binding = false;
    std::string binding;
    Element* label = nullptr;
    Svg* question_icon = nullptr;
    Element* recording_overlay = nullptr;
    Element* record_dot = nullptr;
    Element* record_border = nullptr;
    Svg* record_border_icon = nullptr;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;
};

}  // namespace zarnetui
