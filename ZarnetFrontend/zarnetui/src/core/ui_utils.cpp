#include "zarnetui/ui_utils.hpp"

#include <algorithm>
#include <cmath>

#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

bool is_steam_deck() { return false; }

Color lerp_color(const Color& from, const Color& to, float t) {
    // std::lerp is exact at both ends and bounded by `to`; a channel that is
    // 0 on either side is the plain weighted sum.
    auto channel = [t](uint8_t a, uint8_t b) {
        const float value = std::lerp(static_cast<float>(a), static_cast<float>(b), t);
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), channel(from.a, to.a)};
}

Color pulse_color_at(uint32_t period_ms, int64_t ms) {
    float x = 1.0f;
    if (period_ms > 0) {
        const int64_t phase = ((ms % period_ms) + period_ms) % period_ms;
        x = std::fabs(2.0f * static_cast<float>(phase) / static_cast<float>(period_ms) - 1.0f);
    }
    return lerp_color(theme::get_theme_color(theme::color::Secondary),
                      theme::get_theme_color(theme::color::SecondaryL), x);
}

// The UI clock, so that tests step the pulse with the rest of the UI's time.
Color get_pulse_color(uint32_t period_ms) { return pulse_color_at(period_ms, ui_clock_now() / 1000); }

}  // namespace zarnetui
