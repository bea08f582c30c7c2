// The input-method display test's program on a terminal: the case's
// program played as the foreground command of an interactive shell on a
// pseudo-terminal, which the test may hang up as a terminal window closed
// does, and what the program and the terminal's copy of the test say to
// each other.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "input_method_case.hpp"

namespace input_method_test {

// Where a case's program plays: the desktop and its X server, the case's
// folder (the data folder "data", the image "test.z64", the user's Compose
// file "XCompose") and the input method's environment, when one runs.
struct Stage {
    std::string display;
    pid_t server = -1;
    std::filesystem::path root;
    std::optional<std::vector<std::string>> input_method_env;
};

// The watcher's word to hang the program's terminal up, with the program's
// process id.
inline constexpr char hang_up_line[] = "the terminal may hang up: the program is pid ";
// The watcher's word to type Control+C on the program's terminal, with the
// program's process id.
inline constexpr char control_c_line[] = "the terminal may send Control+C: the program is pid ";
// The terminal's copy's word that the program ended, with its status.
inline constexpr char ended_line[] = "the program ended with status ";
// The shell's word before each prompt: how the last command ended ($?).
inline constexpr char shell_line[] = "the shell says the last command ended with ";

// The case's program in this process, the watcher acting as the user; its
// status (input_method_program.cpp).
int play(const InputMethodCase& c, const Stage& stage);

// The user's Compose file, home, X's locale folders and locale of the case
// in the case's folder `root`, set in the environment, where the program and
// the reference client read them (input_method_display_test.cpp).
void set_keyboard_setting(const InputMethodCase& c, const std::filesystem::path& root);

// Label and Other as the page's file in the data folder holds them.
std::string page_stored(const std::filesystem::path& folder);

// In the copy of this test program that a terminal's shell runs: where the
// case's program plays; nothing in the test itself.
std::optional<Stage> terminal_job();

// Plays the case's program c.terminal_rounds times on terminals of their
// own, saying a line for each round (see the definition).
void play_on_terminals(const InputMethodCase& c, const Stage& stage);

}  // namespace input_method_test
