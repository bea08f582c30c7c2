/*
 * Answers queries about an SDL window and switches its desktop fullscreen mode; with no window,
 * queries yield zeros or false and the switch does nothing.
 */
#include "orvane/sdl_window.h"

#include <SDL.h>

namespace orvane {

uint32_t SdlWindow::getRefreshRate() const {
    if (window_ == nullptr) {
        return 0;
    }
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    // Zero stands for an unknown rate, which PresentPacer::admit replaces with FallbackRate.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(mode.refresh_rate);
}

void SdlWindow::getWindowAttributes(RenderWindowAttributes* attributes) const {
    *attributes = {};
    if (window_ == nullptr) {
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window_, &attributes->x, &attributes->y);
    SDL_GetWindowSize(window_, &w, &h);
    attributes->width = static_cast<uint32_t>(w > 0 ? w : 0);
    attributes->height = static_cast<uint32_t>(h > 0 ? h : 0);
}

bool SdlWindow::isFullscreen() const {
    // The mask also contains the SDL_WINDOW_FULLSCREEN bit, so either fullscreen mode counts.
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindow::setFullscreen(bool on) {
    if (window_ != nullptr && on != isFullscreen()) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

} // namespace orvane
