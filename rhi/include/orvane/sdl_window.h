// The window helper of the render interface on Linux: what the renderer asks
// of the native window (its display's refresh rate, position and size, the
// full-screen mode), answered through SDL. Changing the window belongs to the
// thread that made it (SDL's main thread).
#pragma once

#include <cstdint>

struct SDL_Window;

namespace orvane {

struct RenderWindowAttributes {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

class SdlWindow {
public:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}

    // Refresh rate in hertz of the display the window is on; 0 when the
    // display does not report one (or there is no window).
    uint32_t getRefreshRate() const;
    // Position and size of the window in screen coordinates.
    void getWindowAttributes(RenderWindowAttributes* attributes) const;
    // Full-screen on the window's display, or windowed: set to `on`, never
    // flipped from what the window shows (which another caller may just
    // have changed).
    void setFullscreen(bool on);
    bool isFullscreen() const;

private:
    SDL_Window* window_ = nullptr;
};

} // namespace orvane
