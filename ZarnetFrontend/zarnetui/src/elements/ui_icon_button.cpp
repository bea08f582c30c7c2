/*
 * Builds two kinds of clickable button with an SVG icon: a round one of fixed size and one whose
 * width follows its text and icon. Each constructor lays down a shared base look, creates its
 * children and then picks colours: apply_button_style turns the style into a theme colour, and
 * apply_theme_style spreads that colour over the normal look and the state looks. Later events go
 * through one shared handler, which switches the state looks, runs the click callbacks and
 * recolours the icon through a function passed in by each kind.
 */
#include "zarnetui/ui_icon_button.hpp"

#include <utility>

#include "elements/ui_widget_common.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_pseudo_border.hpp"
#include "zarnetui/ui_svg.hpp"

namespace zarnetui {

namespace {

// Both constructors subscribe to these four, the same ones process_icon_button_event has cases
// for; a new case there needs its event added here.
constexpr uint32_t button_events =
    Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable);

struct IconSizing {
    float icon_button_width;
    float pill_icon_height;
    float pill_padding;
};

// The key is the button's outer side in dp, the integer value of its size enum. A 32 button gets
// an icon 24 wide as an IconButton, but one 12 high with 6 of padding at each end as a PillButton.
IconSizing icon_sizing(int32_t size) {
    switch (size) {
    case 20: return {16.0f, 16.0f, 2.0f};
    case 32: return {24.0f, 12.0f, 6.0f};
    case 72: return {40.0f, 40.0f, 16.0f};
    default: return {32.0f, 32.0f, 16.0f};
    }
}

struct IconTheme {
    theme::color color;
    bool muted;
};

// apply_button_style's colour of each ButtonStyle (Primary .. Basic):
// Tertiary and Basic are Elevated on an IconButton and Text on a PillButton.
IconTheme icon_theme(ButtonStyle style, theme::color tertiary) {
    switch (style) {
    case ButtonStyle::Primary: return {theme::color::Primary, false};
    case ButtonStyle::Secondary: return {theme::color::Secondary, false};
    case ButtonStyle::Tertiary: return {tertiary, false};
    case ButtonStyle::Success: return {theme::color::Success, false};
    case ButtonStyle::Warning: return {theme::color::Warning, false};
    case ButtonStyle::Danger: return {theme::color::Danger, false};
    // Basic lands here: it has Tertiary's colour and differs by the muted flag, which is handed on
    // to button_alphas. Both callers return early on values past Basic.
    default: return {tertiary, true};
    }
}

// What both kinds set up before their children: focus, flex centring, the
// border and the state looks.
void style_icon_button_base(Element& button, Style& hover, Style& focus, Style& disabled, Style& hover_disabled) {
    button.enable_focus();
    button.set_display(Display::Flex);
    button.set_align_items(AlignItems::Center);
    button.set_justify_content(JustifyContent::Center);
    button.set_border_width(theme::border.width, Unit::Dp);
    button.set_border_color(theme::color::Transparent);
    button.set_cursor(Cursor::Pointer);
    button.set_color(theme::color::TextDim);
    button.set_tab_index_auto();
    button.set_opacity(1.0f);
    hover.set_color(theme::color::Text);
    focus.set_color(theme::color::Text);
    disabled.set_color(theme::color::TextDim);
    disabled.set_cursor(Cursor::None);
    disabled.set_opacity(0.5f);
    // Hover alone brightens the text; this look holds it dim for a button that is hovered while
    // disabled.
    hover_disabled.set_color(theme::color::TextDim);
}

void register_states(Element& button, Style& hover, Style& focus, Style& disabled, Style& hover_disabled) {
    button.add_style(&hover, hover_state);
    button.add_style(&focus, focus_state);
    button.add_style(&disabled, disabled_state);
    button.add_style(&hover_disabled, {hover_state, disabled_state});
}

// Click, focus, hover and enable of both kinds; the icon's colour goes
// through `tint` (nothing when the button does not tint its icon).
template <typename Tint>
void process_icon_button_event(Element& button, const std::vector<std::function<void()>>& callbacks, const Event& e,
                               Tint&& tint) {
    switch (e.type) {
    case EventType::Click:
        if (!button.is_enabled()) break;
        // The loop runs over a copy: a callback may add another callback to this button, which
        // could reallocate the vector under the loop. One added that way first runs on the next
        // click.
        for (const auto& callback : std::vector(callbacks)) callback();
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        button.set_style_enabled(focus_state, active);
        tint(active ? theme::color::Text : theme::color::TextDim);
        break;
    }
    case EventType::Hover: {
        const bool on = detail::apply_hover_state(button, std::get<EventHover>(e.variant).active);
        tint(on ? theme::color::Text : theme::color::TextDim);
        break;
    }
    case EventType::Enable:
        detail::apply_enable_state(button, std::get<EventEnable>(e.variant).active);
        // Dim on enabling as well as on disabling: enabling puts the icon back to its resting
        // colour.
        tint(theme::color::TextDim);
        break;
    default: break;
    }
}

}  // namespace

// ---- IconButton -------------------------------------------------------------

IconButton::IconButton(ResourceId resource_id, Element* parent, const std::string& svg_src, ButtonStyle style,
                       IconButtonSize size)
    : Element(resource_id, parent, button_events, "button", false), style(style), size(static_cast<int32_t>(size)) {
    const float bw = theme::border.width;
    // The size is the outer side and the borders come on top of the set width, so both are taken
    // off: with a border of 1 dp, a 32 button is set to 30.
    const float inner = static_cast<float>(this->size) - 2.0f * bw;
    style_icon_button_base(*this, hover_style, focus_style, disabled_style, hover_disabled_style);
    set_position(Position::Relative);
    // Width, minimum and maximum agree, as do the three heights, so a flex parent can neither
    // stretch nor squeeze the circle.
    set_width(inner, Unit::Dp);
    set_min_width(inner, Unit::Dp);
    set_max_width(inner, Unit::Dp);
    set_height(inner, Unit::Dp);
    set_min_height(inner, Unit::Dp);
    set_max_height(inner, Unit::Dp);
    set_border_radius(inner * 0.5f, Unit::Dp);

    const ContextId context = get_current_context();
    FocusBorder* ring = context.create_element<FocusBorder>(this, true);
    ring->set_border_radius(4.0f * bw + static_cast<float>(this->size), Unit::Dp);
    icon = context.create_element<Svg>(this, svg_src);
    icon->set_width(icon_sizing(this->size).icon_button_width, Unit::Dp);
    icon->set_color(theme::color::TextDim);

    apply_button_style(style);
}

void IconButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void IconButton::apply_button_style(ButtonStyle new_style) {
    style = new_style;
    // The unsigned cast also makes a negative value large, so one test covers both ends. A value
    // out of range is stored in `style` but leaves the colours as they were.
    if (static_cast<uint32_t>(new_style) > static_cast<uint32_t>(ButtonStyle::Basic)) return;
    const IconTheme t = icon_theme(new_style, theme::color::Elevated);
    apply_theme_style(t.color, t.muted);
}

void IconButton::apply_theme_style(theme::color color, bool muted) {
    const detail::ButtonAlphas a = detail::button_alphas(color, muted, true);
    set_border_color(color, a.border);
    set_background_color(color, a.background);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color(color, a.hover_border);
        s->set_background_color(color, a.hover_background);
    }
    // The shift by two quarters the opacity, rounding down: 80 becomes 20, and so does 83.
    disabled_style.set_border_color(color, a.border >> 2);
    disabled_style.set_background_color(color, a.background >> 2);
    hover_disabled_style.set_border_color(color, a.hover_border >> 2);
    hover_disabled_style.set_background_color(color, a.hover_background >> 2);
    register_states(*this, hover_style, focus_style, disabled_style, hover_disabled_style);
}

void IconButton::process_event(const Event& e) {
    // The constructor creates the icon without condition, so it needs no null test here.
    process_icon_button_event(*this, pressed_callbacks, e, [this](theme::color c) { icon->set_color(c); });
}

// ---- PillButton -------------------------------------------------------------

PillButton::PillButton(ResourceId resource_id, Element* parent, const std::string& text, const std::string& svg_src,
                       ButtonStyle style, PillButtonSize size)
    : Element(resource_id, parent, button_events, "button", false), style(style), size(static_cast<int32_t>(size)) {
    const float bw = theme::border.width;
    const float inner = static_cast<float>(this->size) - 2.0f * bw;
    const IconSizing sizing = icon_sizing(this->size);
    style_icon_button_base(*this, hover_style, focus_style, disabled_style, hover_disabled_style);
    // The minimum equals the height, so a button with little content is no narrower than it is
    // tall; beyond that the content sets the width.
    set_min_width(inner, Unit::Dp);
    set_width_auto();
    set_height(inner, Unit::Dp);
    set_min_height(inner, Unit::Dp);
    set_max_height(inner, Unit::Dp);
    set_border_radius(inner * 0.5f, Unit::Dp);
    set_padding_left(sizing.pill_padding, Unit::Dp);
    set_padding_right(sizing.pill_padding, Unit::Dp);

    const ContextId context = get_current_context();
    FocusBorder* ring = context.create_element<FocusBorder>(this, true);
    ring->set_border_radius(inner * 0.5f + 4.0f * bw, Unit::Dp);
    // Icon and label are both optional. An empty source creates no icon, and later uses test the
    // pointer.
    if (!svg_src.empty()) {
        icon = context.create_element<Svg>(this, svg_src);
        icon->set_height(sizing.pill_icon_height, Unit::Dp);
        icon->set_image_color(theme::color::TextDim);
    }
    if (!text.empty()) {
        label = context.create_element<Label>(this, text, LabelStyle::Large);
        if (icon != nullptr) label->set_margin_left(8.0f, Unit::Dp);
    }

    apply_button_style(style);
}

void PillButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void PillButton::apply_button_style(ButtonStyle new_style) {
    style = new_style;
    if (static_cast<uint32_t>(new_style) > static_cast<uint32_t>(ButtonStyle::Basic)) return;
    const IconTheme t = icon_theme(new_style, theme::color::Text);
    apply_theme_style(t.color, t.muted, false);
}

// Unlike IconButton's version, this gives the disabled looks no border or background colour; they
// keep what style_icon_button_base set.
void PillButton::apply_theme_style(theme::color color, bool muted, bool with_colour_text) {
    // process_event reads this flag: once the icon carries the theme colour, focus, hover and
    // enable events leave it alone. apply_button_style passes false, so picking a style hands the
    // icon back to the events.
    colour_text = with_colour_text;
    const detail::ButtonAlphas a = detail::button_alphas(color, muted, false);
    set_border_color(color, a.border);
    set_background_color(color, a.background);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color(color, a.hover_border);
        s->set_background_color(color, a.hover_background);
    }
    register_states(*this, hover_style, focus_style, disabled_style, hover_disabled_style);
    if (colour_text) {
        set_color(color);
        if (icon != nullptr) icon->set_image_color(color);
    }
}

void PillButton::process_event(const Event& e) {
    process_icon_button_event(*this, pressed_callbacks, e, [this](theme::color c) {
        if (icon != nullptr && !colour_text) icon->set_image_color(c);
    });
}

}  // namespace zarnetui
