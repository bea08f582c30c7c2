// `Container`: a flex box. `ScrollContainer`: a box that scrolls along one axis.
#pragma once

#include <cstdint>
#include <string_view>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Container : public Element {
public:
    Container(ResourceId resource_id, Element* parent, FlexDirection direction, JustifyContent justify,
              uint32_t events_enabled = 0);
    std::string_view get_type_name() override { return "Container"; }
};

enum class ScrollDirection : uint32_t { Horizontal = 0, Vertical = 1 };

// Fills its parent and scrolls its content along `direction`; focus moving
// inside it scrolls the focused element into view (the engine's own rule).
class ScrollContainer : public Element {
public:
    ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction);
    std::string_view get_type_name() override { return "ScrollContainer"; }
};

}  // namespace zarnetui
