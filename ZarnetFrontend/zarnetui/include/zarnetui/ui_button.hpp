// `Button`: a text button in one of seven colour styles and three sizes.
// It acts on Click only (a mouse click, or Return / the controller's Accept
// on the focused button), and not while disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

class Label;

// The colour scheme of a button. Values past Basic are stored and change no colour.
enum class ButtonStyle : uint32_t { Primary, Secondary, Tertiary, Success, Warning, Danger, Basic };

// The outer height in dp.
enum class ButtonSize : uint32_t { Small = 32, Medium = 48, Large = 72 };

class Button : public Element {
public:
    Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style = ButtonStyle::Primary,
           ButtonSize size = ButtonSize::Large);

    // Called in the order added on every click while enabled; must not be empty.
    void add_pressed_callback(std::function<void()> callback);
    // Restyles the button (see apply_theme_style).
    void apply_button_style(ButtonStyle style);
    // Border and background in `color`: faint at rest, stronger on hover and
    // focus, a quarter of each while disabled.
    void apply_theme_style(theme::color color, bool muted);
    // The label's text (escaped).
    void set_text(std::string_view text) override;
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Button"; }

    ButtonStyle get_style() const { return style; }
    Label* get_label() const { return label; }

protected:
    ButtonStyle style;
    ButtonSize size;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;
    Label* label = nullptr;
};

}  // namespace zarnetui
