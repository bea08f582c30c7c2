// The clipboard's text for pasting, read on X as any other program reads it,
// on an X connection and a thread of the reader's own. SDL's own read on X
// waits for the clipboard's owner inside SDL's event pump and, when the owner
// is slow, makes the program the owner of an empty clipboard (every program's
// paste is then gone); this one makes nobody wait and never owns anything.
#pragma once

#include <zrml/RmlSDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qrv {

struct ClipboardReadLimits {
    // For the whole read, counted from its request: the owner's answer and
    // every chunk of a large text. A read not ended by then pastes nothing
    // (one line on standard error).
    std::chrono::milliseconds answer_time{1000};
    // Of a larger text the whole characters within this are pasted (one
    // line on standard error); the rest is not read.
    size_t max_bytes = 16 << 20;
    // A request beyond this shares the newest read under way that reads the
    // clipboard as it is at that request (the same owner, which has not
    // owned it anew since), else has a read of its own.
    int reads_at_once = 8;
};

// Reads the CLIPBOARD selection of the X display `display_name` ("" for
// $DISPLAY) on an X connection and a thread of its own. `program_window`, a
// window of the program's own connection to that display (SDL's), tells the
// program's own clipboard: a read that finds a window of that connection the
// owner pastes the text the reader was last told the program owns
// (ClipboardReader::Owned), asking nobody. nullptr (and one line on standard
// error saying why) when the display cannot be reached.
std::unique_ptr<RmlSDL::ClipboardReader> open_x11_clipboard_reader(const std::string& display_name,
                                                                   ClipboardReadLimits limits = {},
                                                                   uint32_t program_window = 0);

// Another program's request for a selection, as the X server sent it to a
// window of the program's own connection (SDL's).
struct SelectionRequest {
    uint32_t requestor = 0, selection = 0, target = 0, property = 0, time = 0;
};
// Called as such a request is read: the reader open for that connection (the
// latest opened with a `program_window`) answers it on its own connection
// and thread, true, when it is for CLIPBOARD and the reader knows the
// program's copy (ClipboardReader::Owned). False leaves it to SDL. Answered
// as ICCCM has an owner answer: a request whose time is before the
// program's taking of the clipboard (where the server has XFixes to tell
// it) is refused; TARGETS, MULTIPLE, TIMESTAMP (the server's time of that
// taking), the text as UTF8_STRING under the names SDL gives it
// (UTF8_STRING, text/plain, text/plain;charset=utf-8, TEXT), as STRING and
// as COMPOUND_TEXT (clipboard_text.hpp). Any thread.
bool answer_selection_request(const SelectionRequest& request);

// Reads requested of `reader` (one of open_x11_clipboard_reader's) from now
// on have `answer_time`: for a test that needs one read to run out of time
// and a later one not to.
void set_clipboard_answer_time(RmlSDL::ClipboardReader& reader, std::chrono::milliseconds answer_time);
// Returns once the read of `ticket` (from `reader`, one of
// open_x11_clipboard_reader's) has ended, so Take hands out its text: true,
// or false when `bound` ran out first. For tests that wait on a read.
bool wait_for_clipboard_read(RmlSDL::ClipboardReader& reader, uint64_t ticket, std::chrono::milliseconds bound);
// Returns true once `reader` has found its connection lost, false when
// `bound` ran out first. For tests of what a loss says.
bool wait_for_clipboard_loss(RmlSDL::ClipboardReader& reader, std::chrono::milliseconds bound);

} // namespace qrv
