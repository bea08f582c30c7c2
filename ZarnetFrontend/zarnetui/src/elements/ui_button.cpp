/*
 * A push button with a text label, a focus ring and a colour scheme chosen by style. The
 * constructor fixes the size and the text colours, and apply_button_style() looks up the scheme
 * and fills in border and background for the normal, hover, focus and disabled looks. Events then
 * only switch these states on and off, and a click on an enabled button runs the callbacks in the
 * order they were added.
 */
#include "zarnetui/ui_button.hpp"

#include <utility>

#include "elements/ui_widget_common.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_pseudo_border.hpp"

namespace zarnetui {

namespace {

// One row of the table below, which is indexed by the numeric value of ButtonStyle, so its order
// must match the enum. The third and the last row share a colour and differ only in muted.
struct ButtonTheme {
    theme::color color;
    bool muted;
};

// The colour of each style (Primary .. Basic).
constexpr ButtonTheme button_themes[] = {
    {theme::color::Primary, false}, {theme::color::Secondary, false}, {theme::color::Elevated, false},
    {theme::color::Success, false}, {theme::color::Warning, false},   {theme::color::Danger, false},
    {theme::color::Elevated, true},
};

}  // namespace

Button::Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style, ButtonSize size)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "button", false),
      style(style),
      size(size) {
    const float b = theme::border.width;
    // The value of the size enum is the button's height in dp.
    const float height = static_cast<float>(size);
    const bool small = size == ButtonSize::Small || size == ButtonSize::Medium;

    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_padding_right((small ? 12.0f : 24.0f) - 2.0f * b, Unit::Dp);
    set_padding_left((small ? 12.0f : 24.0f) - 2.0f * b, Unit::Dp);
    set_width_auto();
    set_height(height - 2.0f * b, Unit::Dp);
    // Minimum and maximum equal the height, so a flex parent can neither stretch nor squeeze the
    // button.
    set_min_height(height - 2.0f * b, Unit::Dp);
    set_max_height(height - 2.0f * b, Unit::Dp);
    set_border_width(b, Unit::Dp);
    set_border_radius(theme::border.radius_md, Unit::Dp);

    FocusBorder* ring = get_current_context().create_element<FocusBorder>(this, true);
    ring->set_border_radius(4.0f * b + theme::border.radius_md, Unit::Dp);

    const LabelStyle label_style = size == ButtonSize::Small    ? LabelStyle::Small
                                   : size == ButtonSize::Medium ? LabelStyle::Normal
                                                                : LabelStyle::Large;
    label = get_current_context().create_element<Label>(this, text, label_style);

    set_cursor(Cursor::Pointer);
    set_color(theme::color::Text);
    set_tab_index_auto();

    hover_style.set_color(theme::color::Text);
    focus_style.set_color(theme::color::Text);
    disabled_style.set_color(theme::color::TextDim, 128);
    hover_disabled_style.set_color(theme::color::Text, 128);

    // Comes after the text colours above, which are the same for every button style; this call
    // adds the colours that differ and registers the state styles.
    apply_button_style(style);
}

void Button::add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }

void Button::apply_button_style(ButtonStyle new_style) {
    style = new_style;
    const auto index = static_cast<uint32_t>(new_style);
    // A value beyond the table leaves the colours as they were, although style already holds the
    // new value.
    if (index >= std::size(button_themes)) return;
    apply_theme_style(button_themes[index].color, button_themes[index].muted);
}

// Uses one colour throughout and tells the states apart by alpha alone. Hover and focus look the
// same here; the ring marks the focus.
void Button::apply_theme_style(theme::color color, bool muted) {
    const detail::ButtonAlphas a = detail::button_alphas(color, muted, true);
    set_border_color(color, a.border);
    set_background_color(color, a.background);
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_border_color(color, a.hover_border);
        s->set_background_color(color, a.hover_background);
    }
    // Shifting by 2 divides the alpha by four, rounding down: 200 becomes 50 and 255 becomes 63.
    disabled_style.set_border_color(color, a.border >> 2);
    disabled_style.set_background_color(color, a.background >> 2);
    hover_disabled_style.set_border_color(color, a.hover_border >> 2);
    hover_disabled_style.set_background_color(color, a.hover_background >> 2);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    // Applies only when both states are on, so a disabled button under the pointer still reacts,
    // but faintly.
    add_style(&hover_disabled_style, {hover_state, disabled_state});
}

void Button::set_text(std::string_view text) { label->set_text(text); }

void Button::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        // Clicks can arrive while the button is disabled and must not reach the callbacks.
        if (!is_enabled()) break;
        // A copy: a callback may destroy this button.
        for (const auto& callback : std::vector(pressed_callbacks)) callback();
        break;
    case EventType::Focus: set_style_enabled(focus_state, std::get<EventFocus>(e.variant).active); break;
    case EventType::Hover: detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    default: break;
    }
}

}  // namespace zarnetui
