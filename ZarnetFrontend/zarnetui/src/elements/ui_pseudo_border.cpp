/*
 * Draws borders as separate absolutely positioned elements that ignore the pointer, and pulses one
 * of them while its parent has the focus style enabled.
 */
#include "zarnetui/ui_pseudo_border.hpp"

#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

PseudoBorder::PseudoBorder(ResourceId resource_id, Element* parent, bool inside, float width, float offset)
    : Element(resource_id, parent, 0, "div") {
    if (width <= 0.0f) width = theme::border.width;
    set_border_width(width, Unit::Dp);
    set_position(Position::Absolute);
    set_pointer_events(PointerEvents::None);
    // A negative inset pushes the box outwards. With theme border b, a wide FocusBorder has width
    // 2b and offset 4b, giving -6b.
    set_inset(inside ? width : -(offset + width), Unit::Dp);
}

FocusBorder::FocusBorder(ResourceId resource_id, Element* parent, bool wide)
    : PseudoBorder(resource_id, parent, false, 2.0f * theme::border.width,
                   2.0f * theme::border.width * (wide ? 2.0f : 1.0f)) {
    set_border_color(theme::color::PrimaryL, 0);
}

void FocusBorder::process_event(const Event& e) {
    if (e.type != EventType::Update) return;
    if (parent != nullptr && parent->is_style_enabled(focus_state)) {
        set_border_color(get_pulse_color(750));
    } else {
        set_border_color(theme::color::PrimaryL, 0);
    }
    // Queued even when unfocused, since this polling is how a later focus is noticed.
    queue_update();
}

}  // namespace zarnetui
