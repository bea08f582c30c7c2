/*
 * Provides a flex box with a chosen direction and a box that scrolls along one axis.
 */
#include "zarnetui/ui_container.hpp"

namespace zarnetui {

Container::Container(ResourceId resource_id, Element* parent, FlexDirection direction, JustifyContent justify,
                     uint32_t events_enabled)
    : Element(resource_id, parent, events_enabled, "div") {
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

ScrollContainer::ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction)
    : Element(resource_id, parent, 0, "div") {
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    if (direction == ScrollDirection::Horizontal) {
        // The limit holds the box to its parent's size, so longer content overflows and scrolls
        // instead of stretching it. A direction other than Horizontal gets the vertical setup.
        set_max_width(100.0f, Unit::Percent);
        set_overflow_x(Overflow::Auto);
    } else {
        set_max_height(100.0f, Unit::Percent);
        set_overflow_y(Overflow::Auto);
    }
}

}  // namespace zarnetui
