#include "zarnetui/ui_text_input.hpp"

#include <utility>

#include "zarnetui/ui_theme.hpp"
#include <zrml/ElementFormControls.h>

namespace zarnetui {

TextInput::TextInput(ResourceId resource_id, Element* parent, bool text_visible)
    : Element(resource_id, parent, Events(EventType::Focus, EventType::Text), "input", false) {
    if (!text_visible) set_attribute("type", "password");
    const float bw = theme::border.width;
    set_min_width(60.0f, Unit::Dp);
    set_border_color(theme::color::TextA50);
    set_border_width(bw, Unit::Dp);
    set_padding(8.0f - bw, Unit::Dp);
    set_border_radius(theme::border.radius_sm, Unit::Dp);
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index_auto();
    focus_style.set_border_color(theme::color::Primary);
    add_style(&focus_style, focus_state);
}

void TextInput::set_text(std::string_view new_text) {
    // The page sets back what was just typed: the field and its caret stay.
    if (new_text == text) return;
    text = new_text;
    set_attribute("value", text);
    if (const auto* input = dynamic_cast<const Rml::ElementFormControlInput*>(base)) field_text = input->GetValue();
    if (cut_callback) cut_callback(is_cut());
}

bool TextInput::is_cut() const {
    const auto* input = dynamic_cast<const Rml::ElementFormControlInput*>(base);
    return input != nullptr && input->WasCut();
}

void TextInput::add_text_changed_callback(std::function<void(const std::string&)> callback) {
    text_changed_callbacks.push_back(std::move(callback));
}

void TextInput::set_cut_callback(std::function<void(bool)> callback) { cut_callback = std::move(callback); }

void TextInput::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void TextInput::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        if (focus_callback) focus_callback(active);
        set_style_enabled(focus_state, active);
        break;
    }
    case EventType::Text: {
        // An edit that found the field full leaves it as it was: a text set
        // longer than the field stays unless the user changes what shows.
        const std::string& edited = std::get<EventText>(e.variant).text;
        if (edited != field_text) {
            field_text = edited;
            // A new string: the memory of a set text far longer goes back.
            text = std::string(edited);
            for (const auto& callback : std::vector(text_changed_callbacks)) callback(text);
        }
        if (cut_callback) cut_callback(is_cut());
        break;
    }
    default: break;
    }
}

}  // namespace zarnetui
