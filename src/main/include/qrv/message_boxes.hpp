// The program's error boxes: SDL's message box, held above the game's window
// and narrow enough for a small screen, and closed by a termination signal.
//
// A box gets the game's window as its parent, so the window manager keeps it
// above that window (WM_TRANSIENT_FOR) whatever the user clicks; a box asked
// for on any thread gets it, as the parent is only read. SDL shows each box
// in a child process of its own and waits for it: the child's id is taken as
// it starts (a fork handler), so a termination signal can end the box and
// the thread that waits on it goes on to quit.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qrv {

// The longest line of a box, in characters (code points): at SDL's box font
// about 560 pixels with the box's margins, inside an 800-wide screen.
inline constexpr size_t box_columns = 60;
// The most lines of text a box shows: with the button, inside 600 pixels.
inline constexpr size_t box_lines = 20;

// `text` wrapped at spaces to lines of at most `columns` code points (a
// longer word, such as a path, is cut after its last '/' that fits, or at
// the limit), its own line breaks kept. Lines past `lines` are left out for
// one that says how many were; closing line breaks are dropped.
std::string fit_box_text(std::string_view text, size_t columns = box_columns, size_t lines = box_lines);

// Main thread: the window boxes are held above (null: none). Cleared before
// the window is destroyed.
void set_box_parent(SDL_Window* window);

// Any thread: shows an error box with `text` fitted and waits until the user
// closes it (or a termination signal ends it). Without a display, and once
// boxes were closed for quitting, the text goes to standard error only.
void show_error_box(const char* title, const char* text);

// Once per process, before any box: sets up what lets a signal end boxes.
void prepare_error_boxes();

// Async-signal-safe: ends every box up and every box still to come, so no
// thread waits on the user any more.
void close_error_boxes();

} // namespace qrv
