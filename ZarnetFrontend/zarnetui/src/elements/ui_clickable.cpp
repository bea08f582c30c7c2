/*
 * Turns click, press and drag events into calls of registered callbacks and lets hover and enable
 * events change the look of the element. The event mask chosen in the constructor decides what
 * reaches process_event. Callbacks of one kind run in the order they were added, and only while
 * the element is enabled.
 */
#include "zarnetui/ui_clickable.hpp"

#include <utility>

#include "elements/ui_widget_common.hpp"

namespace zarnetui {

Clickable::Clickable(ResourceId resource_id, Element* parent, bool draggable)
    : Element(resource_id, parent,
              Events(EventType::Click, EventType::Hover, EventType::Enable, EventType::MouseButton) |
                  (draggable ? Events(EventType::Drag) : 0u),
              "div") {
    set_cursor(Cursor::Pointer);
    if (draggable) set_drag(Drag::Drag);
}

void Clickable::add_clicked_callback(std::function<void(float, float)> callback) {
    clicked_callbacks.push_back(std::move(callback));
}

void Clickable::add_pressed_callback(std::function<void(float, float)> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void Clickable::add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
    dragged_callbacks.push_back(std::move(callback));
}

void Clickable::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click: {
        if (!is_enabled()) break;
        const auto& click = std::get<EventClick>(e.variant);
        // Loops over a copy, because a callback may add another one and so reallocate the list
        // being walked.
        for (const auto& callback : std::vector(clicked_callbacks)) callback(click.x, click.y);
        break;
    }
    case EventType::MouseButton: {
        const auto& button = std::get<EventMouseButton>(e.variant);
        // Releases and buttons other than 0 are ignored.
        if (!is_enabled() || button.button != 0 || !button.pressed) break;
        for (const auto& callback : std::vector(pressed_callbacks)) callback(button.x, button.y);
        break;
    }
    case EventType::Drag: {
        if (!is_enabled()) break;
        const auto& drag = std::get<EventDrag>(e.variant);
        for (const auto& callback : std::vector(dragged_callbacks)) callback(drag.x, drag.y, drag.phase);
        break;
    }
    // Hover and enable changes skip the enabled test, as a disabled element must still hear that
    // it is enabled again.
    case EventType::Hover: detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    default: break;
    }
}

}  // namespace zarnetui
