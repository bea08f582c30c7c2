// What ends the program besides the user's own quit: a termination signal
// (SIGTERM, SIGINT, SIGHUP), the display going away and the window destroyed
// by another program.
//
// A signal only marks the request; the main thread's frame pump then quits
// through velmoor::quit, so the program ends in order as any other quit
// does, keeping the input made before it. A broken display connection cannot
// be used any more, not even to close the window, so the program ends where
// Xlib reports it: one line on standard error, the open menus kept as every
// quit keeps them, the mod list and the saves written, status 1. A window
// another program destroyed ends the program the same way from the frame
// pump, the input SDL still holds handed over first. No error the X server
// sends ends the program.
#pragma once

#include <string>

namespace qrv {

// Takes SIGTERM, SIGINT and SIGHUP (the terminal closing, the user logging
// out) from SDL (which would make the first two a window-close request,
// which asks first once the game runs). Further signals in the first second
// after the first one, and every further SIGHUP, do nothing, so the pairs a
// closed terminal or a service's stop sends let the quit store the page; a
// second after the first, a thread of its own gives SIGINT and SIGTERM their
// default action back, so that one of them then ends the process at once,
// should quitting hang, even in a wait in the kernel that only a fatal
// signal breaks. A signal ignored as the program starts (SIGHUP under
// nohup) stays ignored. SIGPIPE no longer ends the process (a lost display's
// socket raises it). Before SDL starts.
void catch_termination_signals();
// The handlers from before catch_termination_signals; its thread is joined.
void release_termination_signals();
// Tests: moves the clock of the signal handler and of its thread on by
// `nanoseconds`, so a signal raised next counts as that much later than the
// first (a user insisting) without waiting for it; once it returns, the
// thread has acted on the clock moved on (the defaults are back when that
// makes a second since the first signal).
void advance_termination_signal_clock(long long nanoseconds);
// Tests: waits until the thread has given the defaults back, at most
// `bound_ms` (true when it has).
bool wait_for_termination_defaults(int bound_ms);
// Tests: the signals' threads started and not yet ended (0 once the
// release has joined its thread).
int termination_signal_threads();

// Once SDL's video has started: a broken X connection ends the program as
// described above; an X error is said on standard error once for its kind
// (none about another program's window, one gone before SDL answered its
// request for the clipboard) and changes nothing else.
void watch_display();

// The display's hook that reads the window's DestroyNotify, any thread: the
// next frame pump ends the program as described above (the program's own
// destruction of the window comes after the last one).
void window_destroyed();

// Main thread, in the frame pump: quits when a termination signal came
// (said once on standard error), ends the program when the window was
// destroyed.
void quit_on_requests();

// Every quit but a lost display's or a destroyed window's (main thread, once
// the frame pump has stopped, before anything is torn down): the input made
// before the quit reaches the UI, then the open menus keep what they hold.
void keep_input_and_open_menus();

// "the display ":1" that DISPLAY names" (and WAYLAND_DISPLAY's), for
// messages; empty when the environment names none.
std::string named_displays();

}  // namespace qrv
