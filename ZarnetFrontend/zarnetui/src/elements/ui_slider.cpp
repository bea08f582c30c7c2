/*
 * Builds a slider from nested elements (a label, and a bar holding a track holding a handle) and
 * keeps one value in step with them. Pointer input becomes a position on the bar and navigation
 * becomes steps; both end in set_value_internal, which snaps, stores, redraws and then notifies.
 * Values set by code take the same path without notifying. The focus state on the handle drives a
 * colour pulse that requeues itself through Update events.
 */
#include "zarnetui/ui_slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "zarnetui/ui_clickable.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

namespace {

// The integer part, held within int's range (NaN shows 0).
int truncate_to_int(double v) {
    // NaN fails both comparisons below, and casting it to int is undefined.
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

}  // namespace

Slider::Slider(ResourceId resource_id, Element* parent, SliderType type)
    : Element(resource_id, parent,
              Events(EventType::Focus, EventType::Enable, EventType::Update, EventType::Navigate), "div", false),
      type(type) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120.0f, Unit::Dp);
    enable_focus();
    // Left and right are taken off focus navigation because process_event uses them to step the
    // value.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    const ContextId context = get_current_context();
    value_label = context.create_element<Label>(this, "0", LabelStyle::Normal);
    value_label->set_margin_right(20.0f, Unit::Dp);
    // Equal minimum and maximum pin the label's width, so the bar keeps its place as the digits
    // change.
    value_label->set_min_width(60.0f, Unit::Dp);
    value_label->set_max_width(60.0f, Unit::Dp);

    auto pointer = [this](float x, float) {
        update_value_from_mouse(x);
        focus();
    };
    auto pointer_drag = [this](float x, float, DragPhase) {
        update_value_from_mouse(x);
        focus();
    };

    bar = context.create_element<Clickable>(this, true);
    bar->set_flex_grow(1.0f);
    bar->set_flex_shrink(0.0f);
    bar->add_pressed_callback(pointer);
    bar->add_dragged_callback(pointer_drag);

    track = context.create_element<Clickable>(bar, true);
    track->set_width(100.0f, Unit::Percent);
    track->set_height(2.0f, Unit::Dp);
    track->set_margin_top(8.0f, Unit::Dp);
    track->set_background_color(theme::color::WhiteA20);
    track->add_pressed_callback(pointer);
    track->add_dragged_callback(pointer_drag);

    handle = context.create_element<Clickable>(track, true);
    handle->set_position(Position::Relative);
    handle->set_width(16.0f, Unit::Dp);
    handle->set_height(16.0f, Unit::Dp);
    // Centres the 16dp handle on the 2dp track: 1 - 8 = -7. The two -8dp side margins cancel its
    // width, so its centre sits on the left percentage.
    handle->set_margin_top(-7.0f, Unit::Dp);
    handle->set_margin_right(-8.0f, Unit::Dp);
    handle->set_margin_left(-8.0f, Unit::Dp);
    handle->set_background_color(theme::color::TextDim);
    handle->set_border_radius(theme::border.radius_sm, Unit::Dp);
    handle->set_cursor(Cursor::Pointer);
    handle->add_pressed_callback([this](float, float) { focus(); });
    handle->add_dragged_callback(pointer_drag);

    // Needs the label and handle to exist. Without force, a value equal to itself would return
    // before anything is drawn.
    set_value_internal(value, true, false);
}

void Slider::set_value(double v) { set_value_internal(v, false, false); }

void Slider::add_value_changed_callback(std::function<void(double)> callback) {
    value_changed_callbacks.push_back(std::move(callback));
}

void Slider::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void Slider::set_value_internal(double v, bool force, bool notify) {
    // Snaps to a multiple of the step, counted from zero: with step 5, 12 gives lround(2.4) * 5 =
    // 10. A step of 0 leaves v as it is.
    if (step_value != 0.0) v = static_cast<double>(std::lround(v / step_value)) * step_value;
    if (!force && v == value) return;
    value = v;

    // An empty range (max = min) divides 0 by 0 at its one value: the handle stays at the start.
    double t = (v - min_value) / (max_value - min_value);
    if (std::isnan(t)) t = 0.0;
    // The clamp holds only the handle inside the track; value and label keep v.
    handle->set_left(static_cast<float>(std::clamp(t, 0.0, 1.0) * 100.0), Unit::Percent);

    char text[32];
    switch (type) {
    case SliderType::Double: std::snprintf(text, sizeof text, "%.*f", precision, v); break;
    // Percent values are on a 0 to 100 scale: 50 shows as 50%, while 0.5 shows as 0%.
    case SliderType::Percent: std::snprintf(text, sizeof text, "%d%%", truncate_to_int(v)); break;
    default: std::snprintf(text, sizeof text, "%d", truncate_to_int(v)); break;
    }
    value_label->set_text(text);

    if (notify) {
        // Iterates over a copy, so a callback may add another without invalidating the loop; the
        // new one first runs at the next change.
        for (const auto& callback : std::vector(value_changed_callbacks)) callback(v);
    }
}

// Clamps before comparing, so a step at the end of the range does nothing: with max_value 100, 100
// + 10 goes back to 100 and no callback runs.
void Slider::do_step(bool increase) {
    double v = value + (increase ? step_value : -step_value);
    if (v < min_value) v = min_value;
    else if (v > max_value) v = max_value;
    if (v != value) set_value_internal(v, false, true);
}

void Slider::bar_pressed(float x, float) { update_value_from_mouse(x); }
void Slider::bar_dragged(float x, float, DragPhase) { update_value_from_mouse(x); }
void Slider::circle_dragged(float x, float, DragPhase) { update_value_from_mouse(x); }

void Slider::update_value_from_mouse(float x) {
    const float width = bar->get_client_width();
    // No width gives no position on the bar (and 0/0 would reach the callbacks as NaN).
    if (!(width > 0.0f)) return;
    // With the bar at 100 and 200 wide, x = 150 gives t = 0.25, or 2.5 in a range of 0 to 10
    // before snapping. Positions past either end clamp to it.
    const double t = std::clamp(static_cast<double>(x - bar->get_absolute_left()) / width, 0.0, 1.0);
    set_value_internal(min_value + t * (max_value - min_value), false, true);
}

// Other alternatives of the variant are ignored, and no change callback runs.
void Slider::set_input_value(const ElementValue& v) {
    if (const auto* u = std::get_if<uint32_t>(&v)) set_value(*u);
    else if (const auto* f = std::get_if<float>(&v)) set_value(*f);
    else if (const auto* d = std::get_if<double>(&v)) set_value(*d);
}

void Slider::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Navigate: {
        const NavDirection direction = std::get<EventNavigate>(e.variant).direction;
        if (direction == NavDirection::Right) do_step(true);
        else if (direction == NavDirection::Left) do_step(false);
        break;
    }
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        handle->set_style_enabled(focus_state, active);
        if (active) queue_update();
        if (focus_callback) focus_callback(active);
        break;
    }
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(e.variant).active;
        set_cursor(active ? Cursor::Pointer : Cursor::None);
        set_focusable(active);
        handle->set_background_color(active ? theme::color::TextDim : theme::color::BW25);
        break;
    }
    case EventType::Update:
        if (!is_enabled()) {
            handle->set_background_color(theme::color::BW25);
        } else if (handle->is_style_enabled(focus_state)) {
            handle->set_background_color(get_pulse_color(750));
            // Each update asks for the next, so the pulse runs until focus or enablement is lost;
            // the update still queued then sets the resting colour.
            queue_update();
        } else {
            handle->set_background_color(theme::color::TextDim);
        }
        break;
    default: break;
    }
}

}  // namespace zarnetui
