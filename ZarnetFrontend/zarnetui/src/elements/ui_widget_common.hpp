// What the button-like widgets share: their colour alphas, the hover and
// enable looks, and the widgets' clock.
#pragma once

#include <cstdint>

#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui::detail {

// Border and background alphas of a button in one colour, at rest and on
// hover or focus.
struct ButtonAlphas {
    int border;
    int background;
    int hover_border;
    int hover_background;
};
// `elevated_rule`: Elevated reads its alphas from the Elevated family of the
// theme (Button, IconButton); otherwise it is treated like any colour.
ButtonAlphas button_alphas(theme::color color, bool muted, bool elevated_rule);

// "hover" on when the pointer enters an enabled element, off otherwise.
// Returns the state it set.
bool apply_hover_state(Element& element, bool entering);
// "disabled" is the inverse of `enabled`; an enabled element shows the
// pointer and takes focus, a disabled one neither.
void apply_enable_state(Element& element, bool enabled);

// The widgets' clock in milliseconds: the UI clock, which tests inject.
double widget_clock_ms();

}  // namespace zarnetui::detail
