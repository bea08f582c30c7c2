// Border overlays that widgets put around themselves: `PseudoBorder` (a
// border drawn by an absolutely placed child, ignored by the pointer) and its
// focus-ring form `FocusBorder`, which pulses while its parent has the
// "focus" state. Widgets give them a radius matching their own shape.
#pragma once

#include <string_view>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class PseudoBorder : public Element {
public:
    // `width` in dp (0 or less: the theme border width). Inside: the border
    // lies within the parent's edge; outside: `offset` dp beyond it.
    PseudoBorder(ResourceId resource_id, Element* parent, bool inside = false, float width = 0.0f,
                 float offset = 0.0f);
    std::string_view get_type_name() override { return "PseudoBorder"; }
};

class FocusBorder : public PseudoBorder {
public:
    // A ring of twice the theme border width, one (or with `wide`, two)
    // ring widths outside the parent; invisible until the parent is focused.
    FocusBorder(ResourceId resource_id, Element* parent, bool wide = false);
    // Every Update: the pulse colour while the parent has "focus", else
    // invisible; polls on every frame for as long as it exists.
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "FocusBorder"; }
};

}  // namespace zarnetui
