// Buttons that show an SVG icon: the round `IconButton` (icon tinted through
// `color`) and the pill-shaped `PillButton` with an optional text (icon
// tinted through `image-color`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_button.hpp"

namespace zarnetui {

class Svg;
class Label;

// Outer sizes in dp.
enum class IconButtonSize : int32_t { XSmall = 20, Small = 32, Medium = 56, Large = 72 };
enum class PillButtonSize : int32_t { XSmall = 20, Small = 32, Medium = 56, Large = 72 };

class IconButton : public Element {
public:
    IconButton(ResourceId resource_id, Element* parent, const std::string& svg_src,
               ButtonStyle style = ButtonStyle::Primary, IconButtonSize size = IconButtonSize::Medium);

    // Called in the order added on every click while enabled; must not be empty.
    void add_pressed_callback(std::function<void()> callback);
    void apply_button_style(ButtonStyle style);
    void apply_theme_style(theme::color color, bool muted);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "IconButton"; }
    Svg* get_icon() const { return icon; }

protected:
    ButtonStyle style = ButtonStyle::Primary;
    int32_t size = 56;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;
    Svg* icon = nullptr;
};

class PillButton : public Element {
public:
    // An empty `text` gives no label, an empty `svg_src` no icon.
    PillButton(ResourceId resource_id, Element* parent, const std::string& text, const std::string& svg_src,
               ButtonStyle style = ButtonStyle::Primary, PillButtonSize size = PillButtonSize::Medium);

    void add_pressed_callback(std::function<void()> callback);
    void apply_button_style(ButtonStyle style);
    // `colour_text`: text and icon take `color` instead of the state colours.
    void apply_theme_style(theme::color color, bool muted, bool colour_text);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "PillButton"; }
    Svg* get_icon() const { return icon; }
    Label* get_label() const { return label; }

protected:
    ButtonStyle style = ButtonStyle::Primary;
    int32_t size = 56;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;
    Svg* icon = nullptr;
    Label* label = nullptr;
    bool colour_text = false;
};

}  // namespace zarnetui
