// A pixel of a window as the X server shows it (the display under test).
#pragma once

#include <cstdint>

struct SDL_Window;

namespace lumir_test {

// 0xRRGGBB of the window's pixel at (x, y); 0xFFFFFFFF when the window is
// not an X11 window or the pixel cannot be read.
uint32_t windowPixel(SDL_Window *window, int x, int y);

} // namespace lumir_test
