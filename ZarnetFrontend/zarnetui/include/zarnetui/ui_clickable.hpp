// `Clickable`: a bare area that reports clicks, left-button presses and
// (when draggable) drags with the pointer position in pixels.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Clickable : public Element {
public:
    Clickable(ResourceId resource_id, Element* parent, bool draggable = false);

    // Each callback is called in the order added, only while enabled; none may be empty.
    void add_clicked_callback(std::function<void(float, float)> callback);
    // Left button pressed (not released, not other buttons).
    void add_pressed_callback(std::function<void(float, float)> callback);
    void add_dragged_callback(std::function<void(float, float, DragPhase)> callback);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Clickable"; }

protected:
    std::vector<std::function<void(float, float)>> clicked_callbacks;
    std::vector<std::function<void(float, float)>> pressed_callbacks;
    std::vector<std::function<void(float, float, DragPhase)>> dragged_callbacks;
};

}  // namespace zarnetui
