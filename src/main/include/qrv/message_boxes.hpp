// The program's error boxes: SDL's message box, held above the game's window
// and narrow enough for a small screen, and closed by a termination signal.
//
// A box gets the game's window as its parent while the window is on screen,
// so the window manager keeps it above that window (WM_TRANSIENT_FOR)
// whatever the user clicks; the main thread publishes whether the window can
// be a parent, so a box asked for on any thread reads no window state of its
// own. A box raised while the window is minimised or hidden is shown without
// one and is made the window's transient, and brought to the front, once the
// window is back. SDL shows each box in a child process of its own and waits
// for it: the child's id is taken as it starts (a fork handler), so a
// termination signal can end the box and the thread that waits on it goes on
// to quit. The program's end waits for the threads still in a box before the
// window and SDL go.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrv {

// The longest line of a box, in characters (code points): at SDL's box font
// about 560 pixels with the box's margins, inside an 800-wide screen.
inline constexpr size_t box_columns = 60;
// The most lines of text a box shows: with the button, inside 600 pixels.
inline constexpr size_t box_lines = 20;

struct FittedBoxText {
    std::string text;
    // Lines were left out, or a word was cut with a mark: the box does not
    // show the text as it is.
    bool cut = false;
};

// `text` wrapped to lines of at most `columns` code points, not counting the
// spaces a line ends with: wrapped after the spaces that follow a word, a
// longer word (such as a path) cut after its last '/' that fits, or else
// marked with a '\' at the end of its line; its own line breaks are kept and
// every character is. Lines past `lines` (0: no limit) are left out for one
// that says how many were; closing line breaks are dropped. A width under 2
// leaves no room for a character and the mark: std::invalid_argument.
FittedBoxText fit_box_text(std::string_view text, size_t columns = box_columns, size_t lines = box_lines);

// Main thread: the window boxes are held above (null: none), as it is created
// (it is not yet usable as a parent when it is not shown).
void set_box_parent(SDL_Window* window);
// Main thread, every pump: whether that window is shown and not minimised,
// so a box can be held above it.
void set_box_parent_usable(bool usable);

// Any thread: shows an error box with `text` fitted and waits until the user
// closes it (or a termination signal ends it). Without a display, and once
// boxes were closed for quitting, the text goes to standard error only; so
// does the whole text whenever the box shows it cut.
void show_error_box(const char* title, const char* text);

// The boxes shown so far: how many are up (their threads are in SDL's box)
// and how many have closed since the process started. Input that reaches
// the window while one is up acts on nothing.
struct ErrorBoxTally {
    uint64_t up = 0;
    uint64_t closed = 0;
};
ErrorBoxTally error_box_tally();

// Once per process, before any box: sets up what lets a signal end boxes.
// Every run of the program calls it again, which lets boxes show again.
void prepare_error_boxes();

// Async-signal-safe: ends every box up and every box still to come, so no
// thread waits on the user any more.
void close_error_boxes();

// Main thread, at the program's end, before the window is destroyed: the
// window is no box's parent any more, every box up is closed and every box
// still to come goes to standard error, and this waits, at most `bound`,
// for the threads in a box to come back out of SDL. False (said on standard
// error) when some did not.
bool end_error_boxes(std::chrono::milliseconds bound);

// Tests: what a box passes through. `closed` runs on the box's thread once
// SDL's box has returned, before the box counts as closed; `end_waits` on the
// main thread as the program's end begins to wait for boxes.
enum class ErrorBoxMoment { closed, end_waits };
void set_error_box_observer(void (*observer)(ErrorBoxMoment moment));

// Tests: what shows a box in place of SDL_ShowMessageBox (null: SDL's).
using MessageBoxShower = int (*)(const SDL_MessageBoxData* box, int* button);
void set_message_box_shower(MessageBoxShower shower);

} // namespace qrv
