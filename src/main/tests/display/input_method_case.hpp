// What the input-method display test's cases are made of: the act the
// program is put to, the steps the watcher (the user) takes on a page of
// fields, and the case itself; shared by the harness, which plays a case in
// a program of its own, and the table of cases.
#pragma once

#include <gtest/gtest.h>

#include <zrml/ElementFormControls.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clipboard_owner.hpp"
#include "own_desktop.hpp"
#include "own_input_method.hpp"

namespace input_method_test {

using qrv_display_test::InputMethodSetup;

// The input methods most cases run under: none, and each daemon with the
// keyboard alone (an engine that passes every key).
inline const std::optional<InputMethodSetup> no_input_method;
inline const std::optional<qrv_display_test::WindowManager> no_window_manager;
inline const InputMethodSetup ibus{qrv_display_test::InputMethodDaemon::ibus, "xkb:us::eng"};
inline const InputMethodSetup fcitx{qrv_display_test::InputMethodDaemon::fcitx5, "keyboard"};
inline const InputMethodSetup nabi{qrv_display_test::InputMethodDaemon::nabi, ""};

// What the program is put to.
enum class Act {
    assign_players,   // Controls, Assign players, "a"
    bind_letter,      // P1 on the keyboard edits their profile, captures "a" into A's second slot
    game_keys,        // the game runs with the UI hidden; "a" held
    fields,           // a mod's options page (Label, Other, Flag): the case's steps
    mods_menu,        // the Mods tab, the keyboard on the mod's Configure button: the case's steps
    box_over_fields,  // a click into Label, an error box from another thread, closed with Return
};

// What the watcher does on a page of fields, in order; `away` is a place in
// the window with no field (its corner); `label_end` is inside Label past
// its text, where a click puts the caret last; `thumb` the middle of the
// option list's scroll bar thumb as the list opens (scrolled to its top; a
// case with a long list); `empty` a place on the page with nothing that takes
// the keyboard (the description column); `gap` the row space between Label's
// field and Other's, below Label's end (nothing there takes the keyboard);
// `description_thumb` the top of the description panel's scroll bar, where
// its thumb is while the panel shows its top (when it scrolls).
enum class Target { label, other, back, toggle, away, label_end, thumb, empty, gap, description_thumb };
struct Do {
    enum What {
        click,         // moves there, and clicks once the program has read the move
        click_now,     // moves there and clicks at once; once the program has read the press (a window
                       // manager's grab of the button may let keys typed after it overtake it), on
        moving_click,  // a click while the pointer moves a pixel a millisecond, as a 1000 Hz mouse's does
        type,          // the keys at once: letters, digits, ' and space; \t Tab, \n Return, \x1b Escape;
                       // \x01, \x03, \x16 Control with A, C, V
        key_syms,      // the keys of these key symbols (names, space-separated; S- with Shift) at once, as the
                       // layout has them
        key_now,       // the key of this key symbol (as key_syms); once the program has read it, on
        burst,         // these at once, in one burst (space-separated): key symbols (as key_syms), "@label",
                       // "@other", "@away", "@label_end", "@back", "@thumb", "@empty", "@gap",
                       // "@description_thumb" (the pointer moves there), "+DX,DY" (the pointer moves by that
                       // many pixels), "click", "press" and "release" (the left button), "middle", "right" and
                       // "back" (a click of the middle or right button, or of the back button, X's 8), "wheel"
                       // (a wheel step down), "minimise" (as a task bar or xdotool asks the window manager to)
        minimised,     // the window manager has taken the window off the screen (unmapped it)
        restore,       // the window manager shows the window again, and the program has had the keyboard back
        pause,         // the user waits this many milliseconds
        copy_elsewhere,        // another program copies this text (owns the clipboard with it)
        take_over_then_type,  // as a clipboard manager does, another program takes the clipboard over (reads
                              // it, then owns what it read), and these keys come right after, 2 ms apart
        focus_away,    // a window of another program takes the keyboard
        focus_back,    // the game's window gets it back

        settle,        // the program has read all that came before and drawn since
        hold,          // the program's pump stops until let go
        let_go,
        page_open,     // the options page is open, and text input on
        page_closed,   // the options page has closed
        cut_note,      // the page says below Label that the field holds only a part of its text
        mark_memory,   // the process's memory now is the mark its peak from here on is measured from
        peak_memory,   // the program says whether its peak since the mark stayed within 1 GiB of it
        box,           // an error box comes up and is closed with Return
        close_window,  // as the window manager's close button asks: the program quits
        sigterm,       // SIGTERM to the program: it quits
        end_display,   // the X server ends: the program quits where it meets that
        owner_sent_fewer,  // the other program has sent fewer INCR chunks than this: its transfer goes on
        ask_and_leave,  // another program asks for the clipboard the program owns, and goes (its window with
                        // it) before the program can answer: the program's pump must be held
        hold_paste,    // Control+V held this many ms under the server's autorepeat (every 10 ms after 100 ms)
        each_key_pasted,  // Label holds one paste ("p") for each paste key the program read: says so
        sighup,        // SIGHUP to the program (its terminal closed, the user logged out): it quits
        signals,       // these signals to the program back to back ("TERM HUP": SIGTERM then SIGHUP; TERM, INT,
                       // HUP), as a service's stop or a closed terminal sends them, each taken before the next
                       // comes: it quits
        destroy_window,  // another program destroys the window (as xdotool windowclose does): the program
                         // ends as it does when the display is lost
        net_close_window,  // a task bar asks the window manager to close the window (_NET_CLOSE_WINDOW)
        kill_client,   // another program has the server drop the program's connection (XKillClient)
        ask_for_copy,  // another program asks for the clipboard the program owns as this target, naming a
                       // property of its own, and says what it got
        ask_naming_no_property,  // the same naming the property None, as obsolete programs do
        ask_for_several,  // another program asks for the copy as these targets at once (MULTIPLE; space-separated),
                          // and says what it got for each
        server_holds_back,  // from here the X server's bytes to the program wait, each connection's until it makes
                            // a round trip, as a loaded server holds back what it sends a client whose requests it
                            // has yet to handle (the case's server_holds_back)
        ask_badly,     // another program asks for MULTIPLE badly (the list missing, of bytes, 100,000 pairs long;
                       // its window gone before the answer: "no list", "bytes", "huge", "leaving") and says
                       // whether it was refused
        sigint,        // SIGINT to the program: it quits
        another_copies,  // a second program copies this text (owns the clipboard from a window of its own) and
                         // answers at once
        owner_goes,    // the case's clipboard owner ends (its connection, windows and ownership with it)
        owner_asked,   // the case's clipboard owner has got this many requests
        owner_answers,  // the case's clipboard owner answers the requests it holds, oldest first
        tell_cut_note,  // once settled, the program says whether the page says below Label that the field holds
                        // only a part of its text ("cut note 1" or "cut note 0")
        move_by,       // the pointer moves by "DX DY" pixels in one motion; once the program has read it and
                       // drawn since, on
        places,        // the options page (opened from the Mods tab) is laid out where it stays: the clicks
                       // and moves go to its places from here on
        filled_screen,  // the window manager has made the window fill the screen and the UI has drawn three
                        // frames since (the pump may be held); the pointer untouched
        pumped,        // the program has pumped twice and its UI has drawn three frames since; the pointer
                       // untouched
        hang_the_quit,  // the program's quit, once it is taken, hangs in the pass that took it (as a busy
                        // program's last frame would) until let go
        quit_hung,     // the program has taken the quit (said so) and hangs in it
        let_the_quit_go,  // the hung quit goes on: the program quits
        a_second_on,   // the signal handler's clock moves on a second: a signal sent next comes a second after
                       // the first
        hang_up,       // the program's terminal is closed (its master side), hanging up the shell the program
                       // runs under: it quits
        send_destroy_notify,  // another program sends the window a DestroyNotify of its own making
                              // (XSendEvent), the window left as it is
        move_to,       // the pointer moves to the target in one motion (from fewer pixels away than the keys
                       // say, if they say); once the program has read it and drawn since, on
        scrolled_out,  // the option list has scrolled Label out of sight
        tell_label_in_view,  // once settled, the program says whether Label's box lies inside the option list's
                             // visible area ("label in view 1" or "label in view 0")
        tell_page_open,  // once settled, the program says whether the options page is open ("page open 1" or
                         // "page open 0")
        hold_file_system,  // the case's file system stops answering (as a hung network mount): every request
                           // made of it from here waits in the kernel
        store_waits,   // a request made of the held file system waits for its answer (the quit's store)
        file_system_answers,  // the held file system answers what waits and goes on: the program quits
        file_system_full,  // from here every file made and every write on the case's file system fails (ENOSPC)
        control_c,     // Control+C typed on the program's terminal (a SIGINT to its foreground job): it quits
        sigkill,       // SIGKILL to the program
    } what;
    Target target = Target::label;
    std::string keys;
};
inline Do Click(Target target) { return {Do::click, target, ""}; }
inline Do ClickNow(Target target) { return {Do::click_now, target, ""}; }
inline Do KeySyms(std::string names) { return {Do::key_syms, Target::label, std::move(names)}; }
inline Do KeyNow(std::string name) { return {Do::key_now, Target::label, std::move(name)}; }
inline Do Burst(std::string what) { return {Do::burst, Target::label, std::move(what)}; }
inline Do Minimised() { return {Do::minimised, Target::label, ""}; }
inline Do Restore() { return {Do::restore, Target::label, ""}; }
inline Do Pause(int milliseconds) { return {Do::pause, Target::label, std::to_string(milliseconds)}; }
inline Do CopyElsewhere(std::string text) { return {Do::copy_elsewhere, Target::label, std::move(text)}; }
inline Do TakeOverThenType(std::string keys) { return {Do::take_over_then_type, Target::label, std::move(keys)}; }
inline Do FocusAway() { return {Do::focus_away, Target::label, ""}; }
inline Do FocusBack() { return {Do::focus_back, Target::label, ""}; }
inline Do MovingClick(Target target) { return {Do::moving_click, target, ""}; }
inline Do Type(std::string keys) { return {Do::type, Target::label, std::move(keys)}; }
inline Do Settle() { return {Do::settle, Target::label, ""}; }
inline Do Hold() { return {Do::hold, Target::label, ""}; }
inline Do LetGo() { return {Do::let_go, Target::label, ""}; }
inline Do PageOpen() { return {Do::page_open, Target::label, ""}; }
inline Do PageClosed() { return {Do::page_closed, Target::label, ""}; }
inline Do CutNote() { return {Do::cut_note, Target::label, ""}; }
inline Do MarkMemory() { return {Do::mark_memory, Target::label, ""}; }
inline Do PeakMemory() { return {Do::peak_memory, Target::label, ""}; }
inline Do Box() { return {Do::box, Target::label, ""}; }
inline Do CloseWindow() { return {Do::close_window, Target::label, ""}; }
inline Do Sigterm() { return {Do::sigterm, Target::label, ""}; }
inline Do EndDisplay() { return {Do::end_display, Target::label, ""}; }
inline Do OwnerSentFewer(int chunks) { return {Do::owner_sent_fewer, Target::label, std::to_string(chunks)}; }
inline Do AskAndLeave() { return {Do::ask_and_leave, Target::label, ""}; }
inline Do HoldPaste(int milliseconds) { return {Do::hold_paste, Target::label, std::to_string(milliseconds)}; }
inline Do EachKeyPasted() { return {Do::each_key_pasted, Target::label, ""}; }
inline Do Sigint() { return {Do::sigint, Target::label, ""}; }
inline Do AnotherCopies(std::string text) { return {Do::another_copies, Target::label, std::move(text)}; }
inline Do OwnerGoes() { return {Do::owner_goes, Target::label, ""}; }
inline Do OwnerAsked(int requests) { return {Do::owner_asked, Target::label, std::to_string(requests)}; }
inline Do OwnerAnswers() { return {Do::owner_answers, Target::label, ""}; }
inline Do TellCutNote() { return {Do::tell_cut_note, Target::label, ""}; }
inline Do Sighup() { return {Do::sighup, Target::label, ""}; }
inline Do Signals(std::string names) { return {Do::signals, Target::label, std::move(names)}; }
inline Do DestroyWindow() { return {Do::destroy_window, Target::label, ""}; }
inline Do NetCloseWindow() { return {Do::net_close_window, Target::label, ""}; }
inline Do KillClient() { return {Do::kill_client, Target::label, ""}; }
inline Do AskForCopy(std::string target) { return {Do::ask_for_copy, Target::label, std::move(target)}; }
inline Do AskNamingNoProperty(std::string target) {
    return {Do::ask_naming_no_property, Target::label, std::move(target)};
}
inline Do AskForSeveral(std::string targets) { return {Do::ask_for_several, Target::label, std::move(targets)}; }
inline Do ServerHoldsBack() { return {Do::server_holds_back, Target::label, ""}; }
inline Do AskBadly(std::string how) { return {Do::ask_badly, Target::label, std::move(how)}; }
inline bool ends_with(const std::vector<Do>& steps, std::initializer_list<Do::What> kinds) {
    return !steps.empty() && std::find(kinds.begin(), kinds.end(), steps.back().what) != kinds.end();
}
inline Do MoveBy(int dx, int dy) {
    return {Do::move_by, Target::label, std::to_string(dx) + " " + std::to_string(dy)};
}
inline Do Places() { return {Do::places, Target::label, ""}; }
inline Do FilledScreen() { return {Do::filled_screen, Target::label, ""}; }
inline Do Pumped() { return {Do::pumped, Target::label, ""}; }
inline Do HangTheQuit() { return {Do::hang_the_quit, Target::label, ""}; }
inline Do QuitHung() { return {Do::quit_hung, Target::label, ""}; }
inline Do LetTheQuitGo() { return {Do::let_the_quit_go, Target::label, ""}; }
inline Do ASecondOn() { return {Do::a_second_on, Target::label, ""}; }
inline Do HangUp() { return {Do::hang_up, Target::label, ""}; }
inline Do SendDestroyNotify() { return {Do::send_destroy_notify, Target::label, ""}; }
inline Do MoveTo(Target target, int nearer_than = 0) {
    return {Do::move_to, target, nearer_than > 0 ? std::to_string(nearer_than) : ""};
}
inline Do ScrolledOut() { return {Do::scrolled_out, Target::label, ""}; }
inline Do TellLabelInView() { return {Do::tell_label_in_view, Target::label, ""}; }
inline Do TellPageOpen() { return {Do::tell_page_open, Target::label, ""}; }
inline Do HoldTheFileSystem() { return {Do::hold_file_system, Target::label, ""}; }
inline Do StoreWaits() { return {Do::store_waits, Target::label, ""}; }
inline Do FileSystemAnswers() { return {Do::file_system_answers, Target::label, ""}; }
inline Do FileSystemFull() { return {Do::file_system_full, Target::label, ""}; }
inline Do ControlC() { return {Do::control_c, Target::label, ""}; }
inline Do Sigkill() { return {Do::sigkill, Target::label, ""}; }
// The program quits at the case's last step: what it wrote says the rest.
inline bool quits(const std::vector<Do>& steps) {
    return ends_with(steps, {Do::close_window, Do::sigterm, Do::end_display, Do::sighup, Do::destroy_window,
                             Do::net_close_window, Do::kill_client, Do::sigint, Do::signals, Do::let_the_quit_go,
                             Do::hang_up, Do::control_c, Do::file_system_answers});
}
// The program then ends without returning from its run (status 1), as on a
// lost display.
inline bool ends_display(const std::vector<Do>& steps) {
    return ends_with(steps, {Do::end_display, Do::destroy_window, Do::kill_client});
}
// The X server itself ends.
inline bool ends_server(const std::vector<Do>& steps) { return ends_with(steps, {Do::end_display}); }
// `steps`, then `more`.
inline std::vector<Do> then(std::vector<Do> steps, const std::vector<Do>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}
inline std::vector<Do> Repeat(int times, const std::vector<Do>& steps) {
    std::vector<Do> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), steps.begin(), steps.end());
    return out;
}

// A text as the program and the cases say it: up to 64 bytes as it is, a
// longer one by its length and a hash.
inline std::string shown(const std::string& text) {
    if (text.size() <= 64) return text;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    char out[64];
    std::snprintf(out, sizeof out, "%zu bytes, hash %016llx", text.size(), static_cast<unsigned long long>(hash));
    return out;
}

// The first `count` code points of a text.
inline std::string first_code_points(const std::string& text, size_t count) {
    size_t end = 0;
    for (size_t points = 0; end < text.size(); ++end) {
        if ((uint8_t(text[end]) & 0xC0) != 0x80 && points++ == count) break;
    }
    return text.substr(0, end);
}

// What a field holds of a text.
inline std::string field_holds(const std::string& text) {
    return first_code_points(text, Rml::ElementFormControlInput::kMaxLength);
}

inline std::string times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// Label and Other as the case leaves them: the parts of the line between
// their brackets.
inline std::array<std::string, 2> fields_of(const std::string& line) {
    std::array<std::string, 2> out;
    size_t from = 0;
    for (std::string& field : out) {
        const size_t open = line.find('[', from), close = line.find(']', open == std::string::npos ? from : open);
        if (open == std::string::npos || close == std::string::npos) return out;
        field = line.substr(open + 1, close - open - 1);
        from = close + 1;
    }
    return out;
}

// Label and Other as the program says them.
inline std::string fields(const std::string& label, const std::string& other) {
    return "label [" + shown(label) + "] other [" + shown(other) + "]";
}

struct InputMethodCase {
    const char* name;
    std::optional<InputMethodSetup> input_method;  // none: no daemon runs
    Act act;
    std::vector<Do> steps;        // fields, mods_menu
    std::string said;             // what the program says at the end
    bool window_manager = false;  // openbox, else none
    const char* layout = nullptr; // the keyboard layout set first (setxkbmap's words), else the server's
    // Another program owning the clipboard from the start, and what the
    // clipboard then holds for every program (the watcher's last line).
    std::optional<qrv_display_test::OwnerSetup> clipboard_owner = std::nullopt;
    std::string clipboard_said = "";  // empty with clipboard_bytes: the owner's text, kept
    size_t clipboard_bytes = 0;       // > 0: the owner's text is text_of_size() of this many bytes
    std::string also_said = "";      // another line the program says
    std::string label_stored = "";   // Label's value in the mod's stored configuration at the start
    qrv_display_test::WindowManager manager = qrv_display_test::WindowManager::openbox;  // with window_manager
    // The user's own Compose file (XCOMPOSEFILE), if any; the locale the
    // environment names (LANG, with LC_ALL and LC_CTYPE unset), if any.
    std::string compose_file = "";
    const char* lang = nullptr;
    // How long a paste waits for the owner (all it takes unless set), and
    // how often the program says the owner did not answer in time.
    std::chrono::milliseconds answer_time = std::chrono::seconds(60);
    int late_lines = 0;
    // With no window manager: the X focus PointerRoot, as a bare X server
    // starts, and the pointer over the window, rather than the focus given to
    // the window. SDL then sees no focus of its own: its input context is not
    // told it has the keyboard, and Xlib lets dead keys through.
    bool pointer_root = false;
    // XCOMPOSEFILE as it is, when compose_file is empty: a path that holds no
    // Compose file (none there, a folder, /dev/null), or one Xlib would never
    // finish reading (/dev/zero, a pipe of `pipes`).
    std::string compose_path = "";
    // HOME is a folder of the test's own, with this text as its .XCompose
    // when given.
    bool home = false;
    std::string home_compose_file = "";
    // Pipes (FIFOs) made in the test's folder, by their names there.
    std::vector<std::string> pipes = {};
    // XLOCALEDIR names a folder that is not there, then one of the test's
    // own with these files (by their names there).
    std::vector<std::pair<std::string, std::string>> x_locale_files = {};
    // In compose_file, compose_path, home_compose_file and x_locale_files,
    // "@/" stands for the test's folder.
    // The program's standard error has one line of its keys ("[keys] ..."),
    // and it says this.
    std::string keys_line = "";
    // Label holds what an X client of Xlib's own input method types for the
    // case's keys (those of its key_syms, key_now and burst steps) in the
    // same setting (layout, locale, Compose file, focus): the client is run
    // before the program, and what it types must be what `said` has Label hold.
    bool as_the_reference_types = false;
    // Each of those lines names the case's clipboard owner's window.
    bool late_lines_name_owner = false;
    // A clipboard owner that takes copies over does so only once the program
    // has read a paste key.
    bool take_over_after_a_paste_key = false;
    // The process ends at once at this signal (the case's last step), with
    // its default action.
    int ends_by_signal = 0;
    // > 0: the program runs as the foreground command of an interactive
    // shell on a pseudo-terminal, this many times over (a fresh page each
    // time), and every time ends as `said` has it, with exit_status or by
    // ends_by_signal.
    int terminal_rounds = 0;
    // The mod has a long list of toggles after Flag, so that its option list
    // scrolls, and the window is 1024x768 (on a taller screen).
    bool long_list = false;
    // Label's description is 40 lines long: its panel scrolls while Label
    // has the keyboard (else Label has none).
    bool long_description = false;
    // The program reaches its X server through a display in front of it that
    // can hold back what the server sends (the step server_holds_back); no
    // input method.
    bool server_holds_back = false;
    // The folder the page is stored in (the data folder's mod_config) is a
    // file system of the test's own (FUSE), which the steps can hold or fill.
    bool file_system = false;
    // The status the program ends with (run_program's), when it is not
    // ended by a signal; and a line it says on standard error, if any.
    int exit_status = 0;
    std::string err_said = "";
};

inline void PrintTo(const InputMethodCase& c, std::ostream* os) { *os << c.name; }

class UnderAnInputMethod : public ::testing::TestWithParam<InputMethodCase> {};

} // namespace input_method_test
