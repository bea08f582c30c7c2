/*
 * A button that shows the glyph of one input binding, or a question mark when there is none, and a
 * pulsing red dot while a new binding is being recorded. set_binding() picks which of the two is
 * displayed, and set_is_binding() fades them out in favour of the recording overlay. The
 * animations run on Update events that the button queues for itself as long as it is recording or
 * focused, so an idle button costs no updates.
 */
#include "zarnetui/ui_binding_button.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "elements/ui_widget_common.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

namespace {

// The text that stands for "no binding".
constexpr std::string_view unknown_binding = "UNKNOWN";

// Works for an element of any size: top and left put its corner at the middle of the parent, and
// the translation moves it back by half its own size. A 32 dp icon in a 100 dp wide parent starts
// at 50 - 16 = 34.
void centre(Element* element) {
    element->set_position(Position::Absolute);
    element->set_top(50.0f, Unit::Percent);
    element->set_left(50.0f, Unit::Percent);
    element->set_translate_2D(-50.0f, -50.0f, Unit::Percent);
}

}  // namespace

BindingButton::BindingButton(ResourceId resource_id, Element* parent, const std::string& binding)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "button", false) {
    enable_focus();
    // Must come before the colours below, since it sets border and background to transparent and
    // would wipe them out.
    apply_sizing_styling(this);
    set_border_color(theme::color::ElevatedSoft);
    set_background_color(theme::color::ElevatedSoft);
    set_color(theme::color::TextDim);
    set_cursor(Cursor::Pointer);

    hover_style.set_border_color(theme::color::ElevatedBorder);
    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_color(theme::color::Text);
    // The style is handed over by pointer, so it has to live as long as the button; as a member it
    // does. Update later changes focus_style in place through the same arrangement.
    add_style(&hover_style, hover_state);
    focus_style.set_border_color(theme::color::ElevatedBorderHard);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::TextActive);
    add_style(&focus_style, focus_state);
    disabled_style.set_color(theme::color::TextDim);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    add_style(&disabled_style, disabled_state);

    const ContextId context = get_current_context();
    // The glyphs are markup-free text in the prompt font.
    label = context.create_element<Element>(this, 0u, "div", true);
    apply_binding_style();

    question_icon = context.create_element<Svg>(this, "icons/Question.svg");
    question_icon->set_width(32.0f, Unit::Dp);
    question_icon->set_height(32.0f, Unit::Dp);
    centre(question_icon);

    // Needs both label and question_icon, because it shows one and hides the other.
    set_binding(binding);

    // Created after the label and the question mark so that it lies on top of them.
    recording_overlay = context.create_element<Element>(this, 0u, "div", false);
    record_dot = context.create_element<Element>(recording_overlay, 0u, "div", false);
    record_border = context.create_element<Element>(recording_overlay, 0u, "div", false);
    record_border_icon = context.create_element<Svg>(record_border, "icons/RecordBorder.svg");
    apply_recording_style();
}

// Takes the element as a parameter, so the same box can be given to something other than a binding
// button. Its transparent colours are a starting point for the caller to replace.
void BindingButton::apply_sizing_styling(Element* element) {
    const float b = theme::border.width;
    element->set_display(Display::Flex);
    element->set_position(Position::Relative);
    element->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    element->set_align_items(AlignItems::Center);
    element->set_justify_content(JustifyContent::Center);
    element->set_width(100.0f, Unit::Percent);
    // The two borders are taken off the height: with a border of 1 dp the value set is 54.
    element->set_height(56.0f - 2.0f * b, Unit::Dp);
    element->set_padding(8.0f, Unit::Dp);
    element->set_border_width(b, Unit::Dp);
    element->set_border_radius(theme::border.radius_sm, Unit::Dp);
    element->set_border_color(theme::color::Transparent);
    element->set_background_color(theme::color::Transparent);
}

void BindingButton::apply_binding_style() {
    centre(label);
    label->set_font_family("promptfont");
    label->set_font_size(32.0f, Unit::Dp);
    label->set_font_style(FontStyle::Normal);
    label->set_font_weight(400);
    label->set_line_height(32.0f, Unit::Dp);
    label->set_opacity(1.0f);
}

void BindingButton::apply_recording_style() {
    recording_overlay->set_display(Display::Flex);
    recording_overlay->set_position(Position::Absolute);
    recording_overlay->set_inset(0.0f, Unit::Dp);
    recording_overlay->set_align_items(AlignItems::Center);
    recording_overlay->set_justify_content(JustifyContent::Center);
    // The overlay stays in the layout at all times and is merely invisible, so set_is_binding()
    // only has to change its opacity.
    recording_overlay->set_opacity(0.0f);

    record_dot->set_width(24.0f, Unit::Dp);
    record_dot->set_height(24.0f, Unit::Dp);
    // Half of the 24 dp side, which makes the square a circle. The 36 dp ring around it leaves 6
    // dp on each side.
    record_dot->set_border_radius(12.0f, Unit::Dp);
    record_dot->set_background_color(theme::color::Danger);

    centre(record_border);
    record_border->set_width(36.0f, Unit::Dp);
    record_border->set_height(36.0f, Unit::Dp);

    record_border_icon->set_width(36.0f, Unit::Dp);
    record_border_icon->set_height(36.0f, Unit::Dp);
    record_border_icon->set_image_color(theme::color::Danger);
}

// Exactly one of label and question mark is displayed afterwards. Only the display property is
// touched, so a binding set during recording stays hidden under the opacity that set_is_binding()
// chose.
void BindingButton::set_binding(const std::string& new_binding) {
    binding = new_binding;
    if (binding == unknown_binding) {
        label->set_text("");
        label->set_display(Display::None);
        question_icon->set_display(Display::Block);
    } else {
        label->set_text(binding);
        label->set_display(Display::Block);
        question_icon->set_display(Display::None);
    }
}

// Switches between the binding and the recording overlay by opacity alone, leaving the choice made
// by set_binding() intact. Turning it on queues the first Update of the pulse; turning it off
// needs none, as Update stops queueing by itself.
void BindingButton::set_is_binding(bool on) {
    is_binding = on;
    label->set_opacity(on ? 0.0f : 1.0f);
    question_icon->set_opacity(on ? 0.0f : 1.0f);
    recording_overlay->set_opacity(on ? 1.0f : 0.0f);
    if (on) queue_update();
}

void BindingButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void BindingButton::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        if (!is_enabled()) break;
        // Runs over a copy, so a callback may add another one without disturbing the loop. The
        // callbacks run while is_binding still has its old value.
        for (const auto& callback : std::vector(pressed_callbacks)) callback();
        set_is_binding(!is_binding);
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled(focus_state, active);
        // Starts the colour pulse; losing the focus ends it, since Update then finds the focus
        // state off.
        if (active) queue_update();
        break;
    }
    case EventType::Hover: detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    case EventType::Update:
        if (is_binding) {
            queue_update();
            const double t = detail::widget_clock_ms();
            // Swings around 0.85 by 0.075 with a period of 1500 ms: 0.925 at t = 375 and 0.775 at
            // t = 1125. The dot therefore never reaches its full size.
            const double s = 1.0 - 0.15 + 0.5 * 0.15 * std::sin(2.0 * std::numbers::pi * t / 1500.0);
            record_dot->set_scale_2D(static_cast<float>(s), static_cast<float>(s));
        }
        if (is_style_enabled(focus_state)) {
            const Color pulse = get_pulse_color(750);
            focus_style.set_color(pulse);
            focus_style.set_border_color(pulse);
            // Brings the colours just written to focus_style onto the element, which is showing
            // that style at this moment.
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

}  // namespace zarnetui
