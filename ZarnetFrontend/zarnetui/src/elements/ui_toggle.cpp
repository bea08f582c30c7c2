/*
 * Builds a pill-shaped switch whose knob slides between two ends, and a variant with an icon at
 * each end. Clicks and set_checked both go through set_checked_internal, which stores the state
 * and then either places the knob at once or stamps the clock and queues an update. Each update
 * runs slide_step, which moves the knob toward floater_left_target and queues the next one until
 * it arrives. The looks are registered on three elements (toggle, border, knob), so a state has to
 * be switched on all of them, through set_all_style_enabled.
 */
#include "zarnetui/ui_toggle.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "elements/ui_widget_common.hpp"
#include "zarnetui/ui_pseudo_border.hpp"
#include "zarnetui/ui_svg.hpp"

namespace zarnetui {

namespace {

// A 16 ms step moves the knob by at most 740 * 0.016 = 11.84 dp, so a 30 dp trip takes three such
// steps.
constexpr float slide_speed = 740.0f;  // dp per second

int64_t now_ns() { return static_cast<int64_t>(detail::widget_clock_ms() * 1e6); }

// The seven state looks of one part: the unchecked ones (its resting look is
// set on the element itself) and the checked ones.
void register_group_styles(Element& element, ToggleStyleGroup& unchecked, ToggleStyleGroup& checked) {
    // The styles go in by address, so set_toggle_colors can fill in their colours after this; the
    // groups must live as long as the element.
    element.add_style(&unchecked.hover, hover_state);
    element.add_style(&unchecked.focus, focus_state);
    element.add_style(&unchecked.disabled, disabled_state);
    element.add_style(&checked.default_style, checked_state);
    element.add_style(&checked.hover, {checked_state, hover_state});
    element.add_style(&checked.focus, {checked_state, focus_state});
    element.add_style(&checked.disabled, {checked_state, disabled_state});
}

}  // namespace

// ---- Toggle -----------------------------------------------------------------

Toggle::Toggle(ResourceId resource_id, Element* parent, ToggleSize size)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "button", false),
      size(size) {
    const ToggleSizing& s = sizing();
    const float bw = theme::border.width;
    enable_focus();
    set_position(Position::Relative);
    set_width(s.width, Unit::Dp);
    set_height(s.height, Unit::Dp);
    set_border_radius(s.height * 0.5f, Unit::Dp);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_background_color(theme::color::Transparent);
    register_group_styles(*this, groups.unchecked_toggle, groups.checked_toggle);

    const ContextId context = get_current_context();
    focus_border = context.create_element<FocusBorder>(this, false);
    // Half the height gives a pill. The ring counts as 4 border widths larger on every side: a 40
    // dp toggle with a 1 dp border would get (40 + 8) / 2 = 24 dp.
    focus_border->set_border_radius((s.height + 8.0f * bw) * 0.5f, Unit::Dp);

    pseudo_border = context.create_element<PseudoBorder>(this, true, 0.0f, 0.0f);
    pseudo_border->set_border_radius((s.height - 2.0f * bw) * 0.5f, Unit::Dp);
    register_group_styles(*pseudo_border, groups.unchecked_border, groups.checked_border);

    floater = context.create_element<Element>(this, 0u, "div", false);
    floater->set_position(Position::Absolute);
    floater->set_top(50.0f, Unit::Percent);
    // Top 50% puts the knob's upper edge on the middle line, and the shift by half its own height
    // centres it. The horizontal place is left to set_checked_internal.
    floater->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    floater->set_width(s.floater_width, Unit::Dp);
    floater->set_height(s.floater_height, Unit::Dp);
    floater->set_border_radius(s.floater_height * 0.5f, Unit::Dp);
    register_group_styles(*floater, groups.unchecked_floater, groups.checked_floater);

    // Needs all three elements, because the resting colours are written through floater and
    // pseudo_border.
    set_toggle_colors(false);
    set_toggle_colors(true);
    // Forced, since `checked` may already be false and the early return would leave the knob
    // without a left position.
    Toggle::set_checked_internal(false, false, true, false);
}

const ToggleSizing& Toggle::sizing() const {
    return size == ToggleSize::Medium ? medium_toggle_sizing : large_toggle_sizing;
}

const ToggleColorTheme& Toggle::get_toggle_color_theme_unchecked() {
    static const ToggleColorTheme colors{theme::color::BW50, theme::color::WhiteA5, theme::color::TextDim,
                                         theme::color::TextDim};
    return colors;
}

const ToggleColorTheme& Toggle::get_toggle_color_theme_checked() {
    static const ToggleColorTheme colors{theme::color::Primary, theme::color::PrimaryA30, theme::color::Primary,
                                         theme::color::PrimaryD};
    return colors;
}

// Calling this again overwrites the earlier colours, which is how IconToggle replaces the
// unchecked set.
void Toggle::set_toggle_colors(bool for_checked) {
    const ToggleColorTheme& t = for_checked ? get_toggle_color_theme_checked() : get_toggle_color_theme_unchecked();
    ToggleStyleGroup& toggle_group = for_checked ? groups.checked_toggle : groups.unchecked_toggle;
    ToggleStyleGroup& floater_group = for_checked ? groups.checked_floater : groups.unchecked_floater;
    ToggleStyleGroup& border_group = for_checked ? groups.checked_border : groups.unchecked_border;

    // The resting looks: unchecked on the elements themselves, checked in the default styles.
    Style& toggle_rest = for_checked ? toggle_group.default_style : *this;
    Style& floater_rest = for_checked ? floater_group.default_style : *floater;
    Style& border_rest = for_checked ? border_group.default_style : *pseudo_border;
    toggle_rest.set_border_color(t.border);
    floater_rest.set_background_color(t.floater);
    border_rest.set_border_color(t.border);

    for (Style* s : {&toggle_group.hover, &toggle_group.focus}) {
        s->set_border_color(t.border);
        s->set_background_color(t.hover_focus_background);
    }
    border_group.hover.set_border_color(t.border);
    border_group.focus.set_border_color(t.border);
    toggle_group.disabled.set_border_color(t.border, 128);
    border_group.disabled.set_border_color(t.border, 128);
    floater_group.disabled.set_background_color(t.disabled_floater, 128);
}

// Jumps to the end position and runs no callbacks, so a checked callback may call it without being
// called again in turn.
void Toggle::set_checked(bool new_checked) { set_checked_internal(new_checked, false, false, false); }

void Toggle::add_checked_callback(std::function<void(bool)> callback) {
    checked_callbacks.push_back(std::move(callback));
}

void Toggle::set_all_style_enabled(std::string_view state, bool on) {
    set_style_enabled(state, on);
    pseudo_border->set_style_enabled(state, on);
    floater->set_style_enabled(state, on);
}

float Toggle::floater_left_target() const {
    const ToggleSizing& s = sizing();
    // Both ends keep the same inset: with width 80, knob 30 and inset 4, unchecked rests at 4 and
    // checked at 80 - 30 - 4 = 46.
    return checked ? s.width - s.floater_width - s.inset : s.inset;
}

void Toggle::set_checked_internal(bool new_checked, bool animate, bool force, bool notify) {
    if (!force && new_checked == checked) return;
    checked = new_checked;
    if (animate) {
        // slide_step measures from this stamp; an old one would make the first step so long that
        // the knob jumps to the end.
        last_animation_time = now_ns();
        queue_update();
    } else {
        floater_left = floater_left_target();
    }
    floater->set_left(floater_left, Unit::Dp);
    if (notify) {
        // Walks a copy of the list, so a callback may add another one without upsetting the loop.
        for (const auto& callback : std::vector(checked_callbacks)) callback(checked);
    }
    // Comes after the callbacks and reads the member, not the argument: if a callback set the
    // state again, the style follows the last value.
    set_all_style_enabled(checked_state, checked);
}

void Toggle::slide_step() {
    const int64_t now = now_ns();
    // Kept from going negative, because std::clamp needs its lower bound not to exceed the upper
    // one.
    const float dt = std::max(0.0f, static_cast<float>(now - last_animation_time) / 1e9f);
    last_animation_time = now;
    const float target = floater_left_target();
    const float limit = slide_speed * dt;
    // With 36 dp to go and a limit of 11.84 the knob moves 11.84; with 5 dp to go it moves 5. At
    // rest the step is zero, so the update queued by a focus change moves nothing.
    floater_left += std::clamp(target - floater_left, -limit, limit);
    // Rounding may leave a tiny rest; snapping to the target ends the chain of updates.
    if (std::fabs(target - floater_left) < 0.0001f) {
        floater_left = target;
        floater->set_left(target, Unit::Dp);
    } else {
        floater->set_left(floater_left, Unit::Dp);
        queue_update();
    }
}

void Toggle::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        if (is_enabled()) set_checked_internal(!checked, true, false, true);
        break;
    case EventType::Focus:
        set_all_style_enabled(focus_state, std::get<EventFocus>(e.variant).active);
        queue_update();
        break;
    case EventType::Hover:
        set_all_style_enabled(hover_state, std::get<EventHover>(e.variant).active && is_enabled());
        break;
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(e.variant).active;
        set_all_style_enabled(disabled_state, !active);
        set_cursor(active ? Cursor::Pointer : Cursor::None);
        set_focusable(active);
        break;
    }
    case EventType::Update: slide_step(); break;
    default: break;
    }
}

// ---- IconToggle -------------------------------------------------------------

IconToggle::IconToggle(ResourceId resource_id, Element* parent, std::string_view svg_src_1,
                       std::string_view svg_src_2, ToggleSize size)
    : Toggle(resource_id, parent, size) {
    // Calls made while the Toggle constructor runs use Toggle's own getters, so the unchecked
    // colours are written again here with this class's theme. The checked ones stay as they are.
    set_toggle_colors(false);
    const ToggleSizing& s = sizing();
    const float icon_size = s.floater_height - 2.0f * s.inset;
    const ContextId context = get_current_context();
    auto make_icon = [&](std::string_view src, bool left_end) {
        Svg* icon = context.create_element<Svg>(this, src);
        icon->set_position(Position::Absolute);
        icon->set_width(icon_size, Unit::Dp);
        icon->set_height(icon_size, Unit::Dp);
        icon->set_top(50.0f, Unit::Percent);
        icon->set_translate_2D(0.0f, -50.0f, Unit::Percent);
        // One inset for the knob's gap to the edge and one for the icon's gap inside the knob.
        if (left_end) icon->set_left(2.0f * s.inset, Unit::Dp);
        else icon->set_right(2.0f * s.inset, Unit::Dp);
        icon->set_image_color(theme::color::White);
        // Lets clicks and hover reach the toggle under the icon.
        icon->set_pointer_events(PointerEvents::None);
        return icon;
    };
    first_icon = make_icon(svg_src_1, true);
    second_icon = make_icon(svg_src_2, false);
    first_icon->set_opacity(1.0f);
    second_icon->set_opacity(0.5f);
}

const ToggleColorTheme& IconToggle::get_toggle_color_theme_unchecked() {
    static const ToggleColorTheme colors{theme::color::Secondary, theme::color::SecondaryA30, theme::color::Secondary,
                                         theme::color::SecondaryD};
    return colors;
}

void IconToggle::set_checked_internal(bool new_checked, bool animate, bool force, bool notify) {
    const bool was_checked = checked;
    Toggle::set_checked_internal(new_checked, animate, force, notify);
    // Compares after the base has run, so an unforced call that changed nothing leaves the icons
    // alone.
    if (!force && was_checked == checked) return;
    first_icon->set_opacity(checked ? 0.5f : 1.0f);
    second_icon->set_opacity(checked ? 1.0f : 0.5f);
}

}  // namespace zarnetui
