// Small helpers of the widgets: the handheld-device test, colour
// interpolation and the pulsing colour of focus rings.
#pragma once

#include <cstdint>

#include "zarnetui/ui_style.hpp"

namespace zarnetui {

// No handheld device is told apart here.
bool is_steam_deck();

// Per channel: exactly `from` at t = 0 and `to` at t = 1, never past `to`
// through rounding, plainly t·to + (1 − t)·from where either channel is 0;
// results outside 0-255 (t outside [0, 1]) are clamped.
Color lerp_color(const Color& from, const Color& to, float t);

// The pulse at `ms` milliseconds: SecondaryL at the start of each period,
// Secondary at its half, back at its end. A period of 0 gives SecondaryL.
Color pulse_color_at(uint32_t period_ms, int64_t ms);
// The pulse now, on the UI clock (ui_clock_now).
Color get_pulse_color(uint32_t period_ms);

}  // namespace zarnetui
