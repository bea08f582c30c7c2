// Keys and text under real input methods and with none, the whole program on a
// desktop of the test's own (Xvfb, with no window manager, openbox, fluxbox or
// metacity): ibus with an engine that composes accents ("m17n:t:latn-post":
// "a" then "'" is "á"), its Korean engine ("hangul": g k s r m f is "한글", the
// last syllable composing until something ends it), one that passes every key
// ("xkb:us::eng"), and fcitx5 with its Korean input method. Outside text
// fields a letter must reach what reads keys (Assign players, a binding being
// captured, the game); in a mod's text options (Label, Other, beside a toggle)
// a composition ends in the field it was made in however the keyboard leaves
// it (a click, the pointer moving or still, Tab, Back, Escape, an error box),
// a field keeps the keyboard whatever the pointer does, text keeps the order
// typed, and letters typed ahead of the page (the program busy, or at once)
// type there, also around a click. A paste of 12 MiB keeps the window drawing
// and Escape acting, takes memory in proportion and leaves the part the field
// holds, and a long value stored shows its start and stays stored. A case may
// ask that Label hold what an X client of Xlib's own input method types for
// the same keys in the same setting (the focus PointerRoot, a locale, a
// Compose file): that client types first, on the same desktop, and must type
// what the case says. A case may run the program as the job of an
// interactive shell on a pseudo-terminal, which it then hangs up, as a
// terminal window closed does, or types Control+C on; and may store the page
// on a file system of the test's own, which it holds (as a hung network
// mount) or fills. A watcher thread in the program's process, on
// a display connection of its own, acts as the user through XTest; each step
// waits for the program's answer through a seam (the events its pump saw, the
// frames its UI drew, the state it published), and the program then says what
// came of it.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "program_child.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include "clipboard_owner.hpp"
#include "held_file_system.hpp"
#include "input_method_case.hpp"
#include "input_method_terminal.hpp"
#include "own_desktop.hpp"
#include "own_input_method.hpp"
#include "xlib_client.hpp"

namespace input_method_test {
namespace {

namespace fs = std::filesystem;
using qrv_display_test::InputMethodDaemon;
using qrv_display_test::OwnDesktop;
using qrv_display_test::OwnInputMethod;
using qrv_display_test::program_on_path;
using qrv_display_test::text_of_size;

// The key symbols' names a case's steps type, in order.
std::string keys_typed(const std::vector<Do>& steps) {
    std::string keys;
    for (const Do& step : steps) {
        if (step.what != Do::key_syms && step.what != Do::key_now && step.what != Do::burst) continue;
        size_t from = 0;
        while (from < step.keys.size()) {
            const size_t space = std::min(step.keys.find(' ', from), step.keys.size());
            const std::string word = step.keys.substr(from, space - from);
            from = space + 1;
            if (word.empty() || word[0] == '@' || word == "click" || word == "minimise" || word == "middle" ||
                word == "right" || word == "back") {
                continue;
            }
            keys += (keys.empty() ? "" : " ") + word;
        }
    }
    return keys;
}

// The toggles of a case with a long list, which make the list scroll.
constexpr int long_list_toggles = 20;

const std::string late_line = "[clipboard] The clipboard's owner did not answer within";

// A case's text with "@/" standing for the test's folder `root`.
std::string at_root(std::string text, const fs::path& root) {
    const std::string folder = root.string() + "/";
    for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + folder.size())) {
        text.replace(at, 2, folder);
    }
    return text;
}

// The user's Compose files, X's locale folders and pipes of a case, in the
// test's folder.
void write_keyboard_files(const InputMethodCase& c, const fs::path& root) {
    if (!c.compose_file.empty()) std::ofstream(root / "XCompose") << at_root(c.compose_file, root);
    if (c.home) {
        fs::create_directories(root / "home");
        if (!c.home_compose_file.empty()) {
            std::ofstream(root / "home" / ".XCompose") << at_root(c.home_compose_file, root);
        }
    }
    for (const auto& [name, text] : c.x_locale_files) {
        fs::create_directories((root / "xlocale" / name).parent_path());
        std::ofstream(root / "xlocale" / name) << at_root(text, root);
    }
    for (const std::string& name : c.pipes) ASSERT_EQ(::mkfifo((root / name).c_str(), 0600), 0) << name;
}

}  // namespace

// The user's Compose file, home, X's locale folders and locale, as the
// program and the reference client read them from the environment.
void set_keyboard_setting(const InputMethodCase& c, const fs::path& root) {
    if (!c.compose_file.empty()) {
        setenv("XCOMPOSEFILE", (root / "XCompose").c_str(), 1);
    } else if (!c.compose_path.empty()) {
        setenv("XCOMPOSEFILE", at_root(c.compose_path, root).c_str(), 1);
    }
    if (c.home) setenv("HOME", (root / "home").c_str(), 1);
    if (!c.x_locale_files.empty()) {
        setenv("XLOCALEDIR", ((root / "nowhere").string() + ":" + (root / "xlocale").string()).c_str(), 1);
    }
    if (c.lang != nullptr) {
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", c.lang, 1);
    }
}

namespace {

TEST_P(UnderAnInputMethod, KeysReachWhatReadsThemAndTextEndsWhereAndAsItWasTyped) {
    const InputMethodCase& c = GetParam();
    if (const std::optional<Stage> job = terminal_job()) {
        // The copy a terminal's shell runs: the case's program, ending as it does.
        const int status = play(c, *job);
        std::printf("%s%d\n", ended_line, status);
        std::fflush(stdout);
        ::_exit(status);
    }
    std::vector<const char*> programs = {"Xvfb"};
    if (c.terminal_rounds > 0) programs.push_back("bash");
    if (c.input_method) {
        programs.push_back(qrv_display_test::program_of(c.input_method->daemon));
        programs.push_back("dbus-daemon");
        if (c.input_method->daemon == InputMethodDaemon::fcitx5) programs.push_back("dbus-send");
    }
    if (c.window_manager) programs.push_back(qrv_display_test::program_of(c.manager));
    if (c.layout != nullptr) programs.push_back("setxkbmap");
    for (const char* program : programs) {
        if (!program_on_path(program)) GTEST_SKIP() << "needs " << program << " (scripts/setup.sh installs it)";
    }
    // The reference types in the case's locale only where that is installed.
    if (c.as_the_reference_types && c.lang != nullptr) {
        locale_t locale = newlocale(LC_ALL_MASK, c.lang, locale_t(0));
        if (locale == locale_t(0)) GTEST_SKIP() << "needs the locale " << c.lang << " (scripts/setup.sh generates it)";
        freelocale(locale);
    }
    // Taller for a case with a long list, whose window is 1024x768.
    OwnDesktop desktop(1600, c.long_list ? 1024 : 700, 0);
    ASSERT_FALSE(desktop.display().empty()) << "Xvfb did not start";
    const std::string desktop_name = desktop.display();
    if (c.window_manager) ASSERT_TRUE(desktop.start_window_manager(c.manager)) << desktop.failure();
    if (c.layout != nullptr) {
        const std::string command = "setxkbmap -display " + desktop.display() + " " + c.layout;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::optional<OwnInputMethod> input_method;
    if (c.input_method) {
        input_method.emplace(desktop.display(), *c.input_method);
        ASSERT_TRUE(input_method->ready()) << input_method->failure();
    }

    // The case ends the server: the desktop's own connection goes first.
    if (ends_server(c.steps)) desktop.close_connection();

    qrv_test::DataFolder data;
    const fs::path folder = data.folder() / "data";
    fs::create_directories(folder / "mods");
    std::string forty_lines;
    for (int line = 1; c.long_description && line <= 40; ++line) {
        forty_lines += (line > 1 ? "\n" : "") + std::string("What Label holds, line ") + std::to_string(line);
    }
    qrv_display_test::write_text_mod(folder / "mods", c.long_list ? long_list_toggles : 0, forty_lines);
    if (!c.label_stored.empty()) {
        fs::create_directories(folder / "mod_config");
        std::ofstream(folder / "mod_config" / "textmod.json")
            << nlohmann::json{{"mod_id", "textmod"}, {"mod_version", "1.0.0"},
                              {"storage", {{"label", c.label_stored}}}}
                   .dump();
    }
    data.write_test_image("test.z64");

    write_keyboard_files(c, data.folder());
    if (c.as_the_reference_types) {
        const std::string keys = keys_typed(c.steps);
        const auto typed = zarnet_test::run_in_child([&] {
            set_keyboard_setting(c, data.folder());
            qrv_display_test::type_into_an_xlib_client(
                desktop.display(), keys,
                c.pointer_root ? qrv_display_test::ClientFocus::pointer_root : qrv_display_test::ClientFocus::given);
        });
        ASSERT_TRUE(typed.exited) << "the reference client: signal " << typed.signal << "\n" << typed.out << typed.err;
        const std::optional<std::string> text = qrv_display_test::typed_by_the_client(typed.out);
        ASSERT_TRUE(text.has_value()) << "the reference client typed nothing for [" << keys << "]\n"
                                      << typed.out << typed.err;
        ASSERT_EQ(shown(qrv_display_test::without_key_names(*text)), fields_of(c.said)[0])
            << "the reference client typed [" << *text << "] for [" << keys << "]";
    }

    if (c.file_system) {
        // What the case needs of the machine, said at once rather than as a program that did not start.
        const fs::path probe = data.folder() / "probe";
        fs::create_directories(probe);
        const auto mounted = zarnet_test::run_in_child([&] {
            qrv_display_test::HeldFileSystem file_system(probe);
            std::printf("%s", file_system.failure().c_str());
        });
        // A machine that lets no process mount one (no FUSE device, no root
        // or CAP_SYS_ADMIN) cannot run the case; any other failure is one.
        const bool not_allowed = mounted.out.find("/dev/fuse cannot be opened") != std::string::npos ||
                                 mounted.out.find(std::strerror(EPERM)) != std::string::npos;
        if (mounted.exited && not_allowed) GTEST_SKIP() << "the case needs a file system of its own: " << mounted.out;
        ASSERT_TRUE(mounted.exited && mounted.out.empty())
            << "the case needs a file system of its own: " << mounted.out << mounted.err;
    }

    Stage stage{desktop.display(), desktop.server_pid(), data.folder(), std::nullopt};
    if (input_method) stage.input_method_env = input_method->env();
    if (c.terminal_rounds > 0) {
        const auto rounds = zarnet_test::run_in_child([&] { play_on_terminals(c, stage); });
        if (c.file_system) qrv_display_test::unmount_left(folder / "mod_config");
        ASSERT_TRUE(rounds.exited) << "signal " << rounds.signal << "\n" << rounds.out << rounds.err;
        const std::string ended = c.ends_by_signal != 0 ? "signal " + std::to_string(c.ends_by_signal)
                                                        : "status " + std::to_string(c.exit_status);
        std::string expected;
        for (int round = 1; round <= c.terminal_rounds; ++round) {
            expected += "round " + std::to_string(round) + ": " + ended + ", " + c.said + "\n";
        }
        EXPECT_EQ(rounds.out, expected) << rounds.err;
        return;
    }
    const auto result = zarnet_test::run_in_child([&] { play(c, stage); });
    if (c.file_system) qrv_display_test::unmount_left(folder / "mod_config");
    if (c.ends_by_signal != 0) {
        EXPECT_FALSE(result.exited) << "status " << result.exit_status << "\n" << result.out << result.err;
        EXPECT_EQ(result.signal, c.ends_by_signal) << result.out << result.err;
        return;
    }
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.out << result.err;
    if (ends_display(c.steps)) {
        // It ends where the loss is met, saying so once, with what it wrote.
        EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
        const std::string lost = ends_with(c.steps, {Do::destroy_window})
                                     ? "[gorm64vx] Another program destroyed the window; quitting.\n"
                                     : "[gorm64vx] The display \"" + desktop_name + "\" was lost";
        EXPECT_NE(result.err.find(lost), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(lost), result.err.rfind(lost)) << result.err;
        std::ifstream file(folder / "mod_config" / "textmod.json");
        const nlohmann::json values = nlohmann::json::parse(file, nullptr, false);
        const nlohmann::json storage =
            values.is_object() ? values.value("storage", nlohmann::json::object()) : nlohmann::json::object();
        const std::string stored_there =
            "label [" + storage.value("label", "") + "] other [" + storage.value("other", "") + "]";
        EXPECT_EQ(stored_there, c.said) << result.out << result.err;
        return;
    }
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // The program's own.
    EXPECT_NE(result.out.find("status " + std::to_string(c.exit_status) + "\n"), std::string::npos)
        << result.out << result.err;
    if (!c.err_said.empty()) EXPECT_NE(result.err.find(c.err_said), std::string::npos) << result.err;
    // A watcher that could not do its part quits the program, which may still say what was expected.
    EXPECT_EQ(result.out.find("watcher: "), std::string::npos) << result.out << result.err;
    const std::string expected = c.said + "\n";
    EXPECT_NE(result.out.find(expected), std::string::npos) << "expected " << expected << result.out << result.err;
    if (!c.also_said.empty()) {
        EXPECT_NE(result.out.find(c.also_said + "\n"), std::string::npos) << "expected " << c.also_said << "\n"
                                                                           << result.out << result.err;
    }
    if (!c.clipboard_said.empty() || c.clipboard_bytes > 0) {
        const std::string clipboard =
            (c.clipboard_said.empty() ? "clipboard [" + shown(text_of_size(c.clipboard_bytes)) + "] owner kept"
                                      : c.clipboard_said) +
            "\n";
        EXPECT_NE(result.out.find(clipboard), std::string::npos) << "expected " << clipboard << result.out << result.err;
    }
    size_t late = 0;
    for (size_t at = result.err.find(late_line); at != std::string::npos; at = result.err.find(late_line, at + 1)) {
        ++late;
    }
    EXPECT_EQ(late, size_t(c.late_lines)) << result.err;
    if (!c.keys_line.empty()) {
        std::vector<std::string> keys_lines;
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("[keys]", 0) == 0) keys_lines.push_back(line);
        }
        ASSERT_EQ(keys_lines.size(), 1u) << result.err;
        EXPECT_NE(keys_lines[0].find(c.keys_line), std::string::npos) << keys_lines[0];
    }
    if (c.late_lines_name_owner) {
        const std::string told = "the other program's window ";
        const size_t at = result.out.find(told);
        ASSERT_NE(at, std::string::npos) << result.out;
        const std::string window = result.out.substr(at + told.size(), result.out.find('\n', at) - at - told.size());
        const std::string named = "(X window " + window + "); nothing was pasted.";
        size_t naming = 0;
        for (size_t at = result.err.find(named); at != std::string::npos; at = result.err.find(named, at + 1)) {
            ++naming;
        }
        EXPECT_EQ(naming, late) << "every late line names " << window << "\n" << result.err;
    }
}

} // namespace
} // namespace input_method_test
