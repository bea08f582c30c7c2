/*
 * Holds the shared colour alphas, state switches and clock of the button-like widgets, so that
 * they look and behave alike.
 */
#include "elements/ui_widget_common.hpp"

#include "zarnetui/ui_state.hpp"

namespace zarnetui::detail {

ButtonAlphas button_alphas(theme::color c, bool muted, bool elevated_rule) {
    using theme::color;
    // Read from the theme on each call, so these alphas follow its current colours.
    if (elevated_rule && c == color::Elevated) {
        auto alpha = [](color name) { return static_cast<int>(theme::get_theme_color(name).a); };
        const int elevated = alpha(color::Elevated);
        if (muted) return {0, 0, elevated, elevated};
        return {alpha(color::ElevatedBorder), alpha(color::ElevatedSoft), alpha(color::ElevatedBorderHard), elevated};
    }
    // Muted drops the resting border and background, and both 77s, about 30% of 255, keep the
    // hover visible.
    return muted ? ButtonAlphas{0, 0, 77, 77} : ButtonAlphas{204, 13, 255, 77};
}

bool apply_hover_state(Element& element, bool entering) {
    const bool on = entering && element.is_enabled();
    element.set_style_enabled(hover_state, on);
    return on;
}

void apply_enable_state(Element& element, bool enabled) {
    element.set_style_enabled(disabled_state, !enabled);
    element.set_cursor(enabled ? Cursor::Pointer : Cursor::None);
    element.set_focusable(enabled);
}

double widget_clock_ms() { return static_cast<double>(ui_clock_now()) / 1000.0; }

}  // namespace zarnetui::detail
