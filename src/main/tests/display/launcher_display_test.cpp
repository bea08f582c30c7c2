// The launcher in the whole program on a real window (Xvfb and lavapipe under
// scripts/test.sh), one child process per case: the user's keys are pushed
// as SDL events on the main thread and reach the UI through the port's pump,
// the file dialog is a fake desktop portal on a private session bus, and
// message boxes are recorded through the program's options.
//
// Each case is a script of steps: a step acts once the program shows what it
// waits for. Nothing waits for a time to pass; a step that waits longer than
// a fixed number of presented frames ends the run and is named in the report.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../startup_fixture.hpp"
#include "child_process.hpp"
#include "program_child.hpp"
#include "zip_writer.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "qrv/blank_screen.hpp"
#include "qrv/cheats.hpp"
#include "qrv/gfx.hpp"
#include "qrv/launcher.hpp"
#include "qrv/program_seams.hpp"
#include "qrv/settings_tabs.hpp"
#include "qrv/startup.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnetui/file.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

namespace fs = std::filesystem;
using filedialog_testing::FakePortal;
using filedialog_testing::file_uri;
using filedialog_testing::PrivateSessionBus;
using filedialog_testing::TempFolder;
using zarnetui::ContextId;

// ---- in the child ------------------------------------------------------------

std::atomic<uint64_t>& g_presented = qrv_display_test::frames_presented;
using qrv_display_test::counting_factory;

struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// A step may wait this many presented frames for what it expects.
constexpr uint64_t frame_budget = 300;

std::vector<Step> g_script;
size_t g_next = 0;
uint64_t g_step_frame = 0;
std::string g_stuck = "none";
bool launcher_shown();
int focused_entry();
std::vector<std::string> g_boxes;  // main thread only
std::string g_title = "none";      // the start entry's title, while the UI lives

void (*g_port_update_gfx)(void*) = nullptr;

void drive_script() {
    if (g_next >= g_script.size()) return;
    const uint64_t now = g_presented.load();
    Step& step = g_script[g_next];
    if (step.ready()) {
        step.act();
        g_next++;
        g_step_frame = now;
    } else if (now - g_step_frame > frame_budget) {
        g_stuck = step.name;
        std::fprintf(stderr, "stuck: launcher shown %d focused entry %d\n", launcher_shown(), focused_entry());
        g_next = g_script.size();
        velmoor::quit();
    }
}

bool launcher_shown();
std::string start_title();

void scripted_update_gfx(void* data) {
    g_port_update_gfx(data);
    if (g_title != "none" || launcher_shown()) g_title = start_title();
    drive_script();
}

int start_scripted(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    zarnet::RuntimeCallbacks wrapped = callbacks;
    g_port_update_gfx = callbacks.gfx.update_gfx;
    wrapped.gfx.update_gfx = scripted_update_gfx;
    return zarnet::start(wrapped, hooks);
}

// A key pressed and released on the program's window.
void press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.windowID = SDL_GetWindowID(qrv::window);
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

bool shown(ContextId context) { return !context.is_null() && zarnetui::is_context_shown(context); }

bool launcher_shown() { return shown(zarnetui::get_launcher_context_id()); }

// Read only once the launcher was shown (its menu is built before that).
zarnetui::GameOptionsMenu* options() { return zarnetui::get_launcher_menu()->get_game_options_menu(); }

std::string start_title() { return options()->get_start_option()->get_title(); }

// The index of the focused entry on the shown launcher; -1 otherwise.
int focused_entry() {
    if (!launcher_shown()) return -1;
    const ContextId launcher = zarnetui::get_launcher_context_id();
    launcher.open();
    zarnetui::Element* focused = launcher.get_focused_element();
    launcher.close();
    const auto& entries = options()->get_options();
    const auto at = std::find(entries.begin(), entries.end(), focused);
    return at == entries.end() ? -1 : int(at - entries.begin());
}

// The index of the focused row of the shown game-mode menu; -1 otherwise.
int focused_mode_row() {
    if (!launcher_shown()) return -1;
    const ContextId launcher = zarnetui::get_launcher_context_id();
    launcher.open();
    zarnetui::Element* focused = launcher.get_focused_element();
    int index = -1;
    if (zarnetui::GameModeMenu* modes = zarnetui::get_launcher_menu()->get_game_mode_menu()) {
        const auto& rows = modes->get_rows();
        const auto at = std::find(rows.begin(), rows.end(), focused);
        if (at != rows.end() && rows.size() == 2) index = int(at - rows.begin());
    }
    launcher.close();
    return index;
}

// The shown settings modal's tab; -1 when the modal is not shown.
int modal_tab() {
    const ContextId config = zarnetui::config::get_config_context_id();
    if (!shown(config)) return -1;
    config.open();
    const int tab = zarnetui::config::get_config_modal()->get_current_tab();
    config.close();
    return tab;
}

Step on(std::string name, std::function<bool()> ready, std::function<void()> act) {
    return {std::move(name), std::move(ready), std::move(act)};
}
Step key_when(std::string name, std::function<bool()> ready, SDL_Keycode key) {
    return on(std::move(name), std::move(ready), [key] { press(key); });
}
Step quit_when(std::string name, std::function<bool()> ready) {
    return on(std::move(name), std::move(ready), [] { velmoor::quit(); });
}
std::function<bool()> focus_on(int entry) {
    return [entry] { return focused_entry() == entry; };
}

// The window starts with the pointer's focus rules, where nothing is
// focused; the first key (one that does nothing else) gives the focus to the
// entry under the pointer, if any, else to the start entry. Up keys then
// bring it to the start entry.
std::vector<Step> to_start_entry() {
    return {key_when("launcher shown", launcher_shown, SDLK_F13),
            on("an entry focused", [] { return focused_entry() >= 0; },
               [] {
                   for (int i = focused_entry(); i > 0; i--) press(SDLK_UP);
               })};
}

// The script after `first`.
std::vector<Step> then(std::vector<Step> first, const std::vector<Step>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

zarnet::GameEntry launcher_game() {
    zarnet::GameEntry game = qrv_test::test_game_entry();
    game.mod_game_id = "qrv-startup-test";
    return game;
}

// Runs the program on the launcher with `script`, then reports on standard
// output how it ended: status, the step it was stuck at, the start entry's
// title, whether the game ran, whether the stored image equals the
// big-endian test image, whether the launcher was still shown, the message
// boxes.
void run_launcher_program(const fs::path& data, std::vector<Step> script) {
    setenv("APP_FOLDER_PATH", data.c_str(), 1);
    unsetenv("QRV_AUTOBOOT");
    unsetenv("QRV_QUIT_AFTER");
    g_script = std::move(script);
    qrv::ProgramOptions options;
    options.game = launcher_game();
    options.seams.init_file_dialogs = zarnetui::file::init_file_dialogs;
    options.seams.quit_file_dialogs = zarnetui::file::quit_file_dialogs;
    options.seams.register_fonts = qrv::register_fonts;
    options.seams.create_settings_tabs = qrv::create_settings_tabs;
    options.seams.register_launcher = qrv::register_launcher;
    options.seams.create_render_context = counting_factory;
    options.start_runtime = start_scripted;
    options.message_box = [](const char* text) { g_boxes.emplace_back(text); };
    const int status = qrv::run_program(0, nullptr, options);

    std::ifstream stored(zarnet::stored_rom_path(options.game.game_id), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(stored), {}};
    std::printf("status %d stuck %s title %s entered %d stored %s\n", status, g_stuck.c_str(), g_title.c_str(),
                qrv_test::entered.load(), !stored ? "none" : bytes == qrv_test::test_image() ? "same" : "other");
    std::printf("mode [%s]\n", zarnet::mods::get_latest_game_mode_id().c_str());
    for (std::string box : g_boxes) {
        for (size_t at = box.find('\n'); at != std::string::npos; at = box.find('\n', at)) box.replace(at, 1, "|");
        std::printf("box: %s\n", box.c_str());
    }
}

// ---- in the test ---------------------------------------------------------------

// The report's lines (the program prints lines of its own too).
std::string report(const std::string& out) {
    std::string lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind("status ", 0) == 0 || line.rfind("box: ", 0) == 0 || line.rfind("mode ", 0) == 0) {
            lines += line + "\n";
        }
        start = end + 1;
    }
    return lines;
}

// Message texts as the report prints them (line breaks as "|").
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

std::vector<uint8_t> byte_swapped(std::vector<uint8_t> image) {
    for (size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

std::vector<uint8_t> little_endian(std::vector<uint8_t> image) {
    for (size_t i = 0; i + 3 < image.size(); i += 4) std::reverse(image.begin() + i, image.begin() + i + 4);
    return image;
}

fs::path write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
}

// The test image with another header name, or with other code bytes.
std::vector<uint8_t> renamed_image() {
    std::vector<uint8_t> image = qrv_test::test_image();
    std::memcpy(image.data() + 0x20, "ANOTHER GAME        ", 20);
    return image;
}
std::vector<uint8_t> other_version_image() {
    std::vector<uint8_t> image = qrv_test::test_image();
    image[0x2000] ^= 0xFF;
    return image;
}

// What the user picks in the dialog (nullopt: no portal on the system).
struct PickCase {
    const char* name;
    std::optional<fs::path> (*make)(const fs::path& folder);
    const char* message;  // null: accepted
};

const char* const wrong_version =
    "This ROM is the correct game, but the wrong version.\n"
    "This project requires the NTSC-U N64 version of the game.";

const PickCase pick_cases[] = {
    {"z64", [](const fs::path& d) -> std::optional<fs::path> { return write(d / "game.z64", qrv_test::test_image()); },
     nullptr},
    {"v64",
     [](const fs::path& d) -> std::optional<fs::path> {
         return write(d / "game.v64", byte_swapped(qrv_test::test_image()));
     },
     nullptr},
    {"n64",
     [](const fs::path& d) -> std::optional<fs::path> {
         return write(d / "game.n64", little_endian(qrv_test::test_image()));
     },
     nullptr},
    {"non_ascii_path",
     [](const fs::path& d) -> std::optional<fs::path> {
         return write(d / "Spi\xC3\xA9l \xE2\x98\x85.z64", qrv_test::test_image());
     },
     nullptr},
    {"empty_file", [](const fs::path& d) -> std::optional<fs::path> { return write(d / "empty.z64", {}); },
     "Failed to open ROM file."},
    {"directory",
     [](const fs::path& d) -> std::optional<fs::path> {
         fs::create_directory(d / "folder.z64");
         return d / "folder.z64";
     },
     "Failed to open ROM file."},
    {"vanished_path", [](const fs::path& d) -> std::optional<fs::path> { return d / "gone.z64"; },
     "Failed to open ROM file."},
    {"random_bytes",
     [](const fs::path& d) -> std::optional<fs::path> {
         std::vector<uint8_t> noise(0x3000);
         std::mt19937 rng(11);
         std::generate(noise.begin(), noise.end(), [&] { return static_cast<uint8_t>(rng() | 1); });
         return write(d / "noise.z64", noise);
     },
     "This is not a valid ROM file."},
    {"other_header_name",
     [](const fs::path& d) -> std::optional<fs::path> { return write(d / "other.z64", renamed_image()); },
     "This ROM is not the correct game."},
    {"same_name_other_bytes",
     [](const fs::path& d) -> std::optional<fs::path> { return write(d / "v2.z64", other_version_image()); },
     wrong_version},
    {"large_non_image",
     [](const fs::path& d) -> std::optional<fs::path> {
         const fs::path p = d / "big.bin";
         std::ofstream(p, std::ios::binary).put('x');
         fs::resize_file(p, 64u << 20);
         return p;
     },
     "This is not a valid ROM file."},
    {"no_portal", [](const fs::path&) -> std::optional<fs::path> { return std::nullopt; }, nullptr},
};

class LauncherPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(LauncherPick, ReturnOnLoadRomPicksTheImageAndASecondReturnStartsTheGame) {
    const PickCase& c = GetParam();
    TempFolder data, files, runtime, no_programs;
    const std::optional<fs::path> chosen = c.make(files.path());
    const bool accepted = chosen && c.message == nullptr;
    const std::string expected_box = one_line(chosen ? (c.message ? c.message : "") : zarnetui::file::no_file_dialog_message);

    PrivateSessionBus bus;
    if (chosen) ASSERT_FALSE(bus.address().empty());
    // The portal answers on a thread of its own, so it starts in the child:
    // a fork must not copy a process whose other threads may hold locks.
    const auto result = zarnet_test::run_in_child([&] {
        std::optional<FakePortal> portal;
        if (chosen) {
            portal.emplace(bus.address());
            if (!portal->ok()) {
                std::printf("portal failed\n");
                return;
            }
            portal->choose({file_uri(*chosen)});
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", chosen ? bus.address().c_str() : "unix:path=/nonexistent/bus", 1);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("PATH", no_programs.path().c_str(), 1);
        std::vector<Step> script = to_start_entry();
        script.push_back(key_when("Load ROM focused", focus_on(0), SDLK_RETURN));
        if (accepted) {
            script.push_back(key_when("Start Game", [] { return start_title() == "Start Game"; }, SDLK_RETURN));
            script.push_back(quit_when("game entered", [] { return qrv_test::entered.load() && !launcher_shown(); }));
        } else {
            script.push_back(quit_when("message box", [] { return !g_boxes.empty(); }));
        }
        run_launcher_program(data.path(), std::move(script));
        if (portal) std::printf("portal calls %zu\n", portal->calls().size());
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    ASSERT_EQ(result.out.find("portal failed"), std::string::npos) << "the fake portal could not take its name";
    if (accepted) {
        EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 1 stored same\nmode []\n") << result.err;
    } else {
        EXPECT_EQ(report(result.out),
                  "status 0 stuck none title Load ROM entered 0 stored none\nmode []\nbox: " + expected_box + "\n")
            << result.err;
    }
    if (chosen) EXPECT_NE(result.out.find("portal calls 1\n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherPick, ::testing::ValuesIn(pick_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program whose data folder already holds the valid image.
class StoredLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the program keeps the image it accepted.
        zarnet::register_config_path(data.path());
        const fs::path stored = zarnet::stored_rom_path(launcher_game().game_id);
        zarnet::register_config_path({});
        fs::create_directories(stored.parent_path());
        write(stored, qrv_test::test_image());
    }
    zarnet_test::ChildResult run(std::function<std::vector<Step>()> script) {
        return zarnet_test::run_in_child([&] { run_launcher_program(data.folder(), script()); });
    }
    qrv_test::DataFolder data;
};

TEST_F(StoredLauncher, StartGameIsOfferedAtOnceAndTheEntriesWrapAround) {
    const auto result = run([] {
        return then(to_start_entry(), {
            key_when("first focused", [] { return focused_entry() == 0 && start_title() == "Start Game"; }, SDLK_UP),
            key_when("up wraps to Exit", focus_on(4), SDLK_DOWN),
            key_when("down wraps to the first", focus_on(0), SDLK_RETURN),
            quit_when("game entered", [] { return qrv_test::entered.load() && !launcher_shown(); }),
        });
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 1 stored same\nmode []\n") << result.err;
    // Started from the launcher, the launcher was hidden at once, not left over.
    EXPECT_EQ(result.err.find("hiding leftover launcher context"), std::string::npos) << result.err;
}

TEST_F(StoredLauncher, ControlsAndSettingsOpenTheModalOnTheirTabAndClosingItBringsTheLauncherBack) {
    // Tabs in order: System (general) 0, Graphics 1, Controls 2, Audio 3, Cheats 4.
    const auto result = run([] {
        return then(to_start_entry(), {
            key_when("first focused", focus_on(0), SDLK_DOWN),
            key_when("Controls focused", focus_on(1), SDLK_RETURN),
            key_when("modal on Controls", [] { return modal_tab() == 2 && !launcher_shown(); }, SDLK_ESCAPE),
            key_when("launcher back", [] { return modal_tab() == -1 && focused_entry() == 0; }, SDLK_DOWN),
            key_when("Controls focused again", focus_on(1), SDLK_DOWN),
            key_when("Settings focused", focus_on(2), SDLK_RETURN),
            key_when("modal on System", [] { return modal_tab() == 0 && !launcher_shown(); }, SDLK_ESCAPE),
            key_when("launcher back again", [] { return modal_tab() == -1 && focused_entry() == 0; }, SDLK_UP),
            on("window limits", focus_on(4),
               [] {
                   int w = 0, h = 0;
                   SDL_GetWindowMinimumSize(qrv::window, &w, &h);
                   std::printf("window minimum %dx%d\n", w, h);
               }),
            key_when("Exit focused", focus_on(4), SDLK_RETURN),
        });
    });
    // The window cannot be made smaller than the size the pages are checked at.
    EXPECT_NE(result.out.find("window minimum 640x480\n"), std::string::npos) << result.out;
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    // Exit quits the program; the game never ran, and nothing says it did.
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 0 stored same\nmode []\n") << result.err;
    EXPECT_EQ(result.err.find("game started"), std::string::npos) << result.err;
}

TEST_F(StoredLauncher, AGameStartedElsewhereHidesTheShownLauncherWithOneLine) {
    const auto result = run([] {
        return then(to_start_entry(), {
            on("start focused", focus_on(0),
               [] { std::thread([] { zarnet::start_game(launcher_game().game_id); }).detach(); }),
            quit_when("game entered", [] { return qrv_test::entered.load() && !launcher_shown(); }),
        });
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 1 stored same\nmode []\n") << result.err;
    const std::string line = "[qrv][ui] game started - hiding leftover launcher context\n";
    const size_t at = result.err.find(line);
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(line, at + 1), std::string::npos) << result.err;
}

// The game-mode menu in the program: a mod in the data folder that adds a
// mode and is on by default.
TEST_F(StoredLauncher, AnEnabledModeModMakesStartGameAskForTheModeAndStartsTheChosenOne) {
    const std::string manifest = R"({"game_id": "qrv-startup-test", "id": "arena", "display_name": "Arena",
        "version": "1.0.0", "authors": ["someone"], "minimum_zarnet_version": "0.1.0",
        "enabled_by_default": true, "custom_gamemode": true})";
    fs::create_directories(data.folder() / "mods");
    zarnet_test::ZipWriter().add("mod.json", manifest).write(data.folder() / "mods" / "arena.nzm");
    const auto result = run([] {
        return then(to_start_entry(), {
            key_when("Start Game focused", [] { return focused_entry() == 0 && start_title() == "Start Game"; },
                     SDLK_RETURN),
            // The menu covers the launcher; the game's row has the focus first.
            key_when("game row focused", [] { return focused_mode_row() == 0 && !qrv_test::entered.load(); },
                     SDLK_DOWN),
            key_when("mod row focused", [] { return focused_mode_row() == 1; }, SDLK_RETURN),
            quit_when("game entered", [] { return qrv_test::entered.load() && !launcher_shown(); }),
        });
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 1 stored same\nmode [arena]\n")
        << result.err;
}

// ---- every way out keeps what the open settings hold ------------------------------

namespace cfg = zarnetui::config;

using qrv_display_test::in_settings;

// The modal opened on `tab` (the launcher's entries do the same).
std::vector<Step> settings_on(const std::string& tab, int index) {
    return {on("launcher shown", launcher_shown,
               [tab] {
                   cfg::set_tab(tab);
                   cfg::open();
               }),
            on("modal on " + tab, [index] { return modal_tab() == index; }, [] {})};
}

zarnetui::Element* power_button() {
    return in_settings([] { return cfg::get_config_modal()->get_header()->get_right()->get_children()[0]; });
}

bool focused_in(ContextId context, zarnetui::Element* element) {
    context.open();
    const bool focused = context.get_focused_element() == element;
    context.close();
    return focused;
}

// The last step of a script whose program ends by itself: should it not,
// the run is reported stuck here once the frame budget is spent.
Step program_ends() {
    return on("the program ends by itself", [] { return false; }, [] {});
}

// A change on one page of the open settings modal.
struct PageChange {
    const char* name;
    std::vector<Step> (*steps)();
    // What the page's file holds afterwards, in short; `expected` when kept.
    std::string (*on_disk)(const fs::path& data);
    const char* expected;
};

nlohmann::json json_file(const fs::path& file) {
    std::ifstream in(file);
    return in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
}

std::string number_in(const fs::path& file, const char* key) {
    const nlohmann::json j = json_file(file);
    return j.is_object() && j.contains(key) ? j[key].dump() : "none";
}

constexpr int tab_system = 0, tab_graphics = 1, tab_controls = 2, tab_audio = 3, tab_cheats = 4, tab_mods = 5;

// The Mods tab, then the configuration page of its first mod ("opts").
std::vector<Step> open_mod_page() {
    return then(settings_on(cfg::mods::id, tab_mods),
                {on("mod listed",
                    [] {
                        return in_settings([] {
                            zarnetui::ModMenu* menu = zarnetui::get_mod_menu();
                            return menu != nullptr && menu->get_selected_index() == 0;
                        });
                    },
                    [] { in_settings([] { zarnetui::get_mod_menu()->mod_configure_requested(); }); }),
                 on("its page open",
                    [] {
                        zarnetui::Modal* page = zarnetui::get_mod_config_modal();
                        return page != nullptr && page->get_is_open();
                    },
                    [] {})});
}

const PageChange page_changes[] = {
    {"system",
     [] {
         return then(settings_on(cfg::general::id, tab_system),
                     {on("Rumble Strength to 75", [] { return true; },
                         [] { cfg::get_config(cfg::general::id).set_option_value("rumble_strength", 75.0); })});
     },
     [](const fs::path& data) { return number_in(data / "general.json", "rumble_strength"); }, "75"},
    {"controls",
     [] {
         return then(settings_on("controls", tab_controls),
                     {on("keys bound", [] { return true; },
                         [] {
                             namespace profiles = zarnetinput::profiles;
                             using zarnetinput::GameInput;
                             const uint32_t key = static_cast<uint32_t>(zarnetinput::InputType::Keyboard);
                             profiles::set_input_binding(profiles::get_sp_keyboard_profile_index(), GameInput::A, 1,
                                                         {key, SDL_SCANCODE_F7});
                             profiles::set_input_binding(profiles::get_or_create_mp_keyboard_profile_index(1),
                                                         GameInput::B, 0, {key, SDL_SCANCODE_F8});
                         })});
     },
     [](const fs::path& data) {
         const nlohmann::json j = json_file(data / "controls.json");
         std::string found;
         if (!j.is_object() || !j.contains("profiles")) return std::string("none");
         for (const nlohmann::json& profile : j["profiles"]) {
             const std::string key = profile.value("key", "");
             if (key == "keyboard_sp") found += "sp A " + profile["mappings"]["A"][1]["input_id"].dump() + ";";
             if (key == "keyboard_mp_player_1") found += "mp B " + profile["mappings"]["B"][0]["input_id"].dump() + ";";
         }
         return found;
     },
     "sp A 64;mp B 65;"},
    {"audio",
     [] {
         return then(settings_on(cfg::sound::id, tab_audio),
                     {on("volume to 22", [] { return true; },
                         [] { cfg::get_config(cfg::sound::id).set_option_value("main_volume", 22.0); })});
     },
     [](const fs::path& data) { return number_in(data / "sound.json", "main_volume"); }, "22"},
    {"mod_page",
     [] {
         return then(open_mod_page(),
                     {on("change the label", [] { return true; },
                         [] { zarnet::mods::get_mod_config("opts")->set_option_value("label", std::string("after")); })});
     },
     [](const fs::path& data) {
         const std::string text = [&] {
             std::ifstream in(data / "mod_config" / "opts.json");
             return std::string(std::istreambuf_iterator<char>(in), {});
         }();
         return std::string(text.find("\"after\"") != std::string::npos ? "after" : "before");
     },
     "after"},
    // Needs confirmation: the unapplied edit is dropped, as closing without Apply drops it.
    {"graphics_unapplied",
     [] {
         return then(settings_on(cfg::graphics::id, tab_graphics),
                     {on("an edit left unapplied", [] { return true; },
                         [] {
                             cfg::get_config(cfg::graphics::id)
                                 .set_option_value(cfg::graphics::options::texture_edges_option, uint32_t{1});
                         })});
     },
     [](const fs::path& data) {
         return number_in(data / "graphics.json", cfg::graphics::options::texture_edges_option.c_str());
     },
     "\"Original\""},
};

// A way to end the program with the modal open, and the line it leaves.
struct QuitPath {
    const char* name;
    std::vector<Step> (*steps)();
    const char* line;  // on standard error; null: none
};

const QuitPath quit_paths[] = {
    {"power_button",
     [] {
         return std::vector<Step>{
             on("focus the power button", [] { return true; }, [] { in_settings([] { power_button()->focus(); }); }),
             key_when("power button focused",
                      [] { return focused_in(cfg::get_config_context_id(), power_button()); }, SDLK_RETURN)};
     },
     nullptr},
    {"window_close",
     [] {
         return std::vector<Step>{on("close the window", [] { return true; }, [] {
             SDL_Event event{};
             event.type = SDL_QUIT;
             SDL_PushEvent(&event);
         })};
     },
     nullptr},
    {"quit_timer",
     [] { return std::vector<Step>{on("the timer runs out", [] { return true; }, [] { qrv::arm_quit_timer(0); })}; },
     "[gorm64vx] QRV_QUIT_AFTER: time is up, quitting."},
    {"sigterm",
     [] { return std::vector<Step>{on("SIGTERM", [] { return true; }, [] { kill(getpid(), SIGTERM); })}; },
     "[gorm64vx] SIGTERM received, quitting."},
};

struct QuitCase {
    const PageChange* page;
    const QuitPath* path;
};

std::vector<QuitCase> quit_cases() {
    // Every path with the System page, every page with the window's close
    // button (the power button is out of reach under a mod's page).
    std::vector<QuitCase> cases;
    for (const QuitPath& path : quit_paths) cases.push_back({&page_changes[0], &path});
    for (const PageChange& page : page_changes) {
        if (&page != &page_changes[0]) cases.push_back({&page, &quit_paths[1]});
    }
    cases.push_back({&page_changes[3], &quit_paths[3]});
    return cases;
}

// The stored image and a mod with an option ("opts", its "label").
class StoredLauncherWithOptions : public StoredLauncher {
protected:
    void SetUp() override {
        StoredLauncher::SetUp();
        const std::string manifest = R"({"game_id": "qrv-startup-test", "id": "opts", "display_name": "Opts",
            "version": "1.0.0", "authors": ["someone"], "minimum_zarnet_version": "0.1.0",
            "config_schema": {"options": [{"id": "label", "name": "Label", "type": "String", "default": "before"}]}})";
        fs::create_directories(data.folder() / "mods");
        zarnet_test::ZipWriter().add("mod.json", manifest).write(data.folder() / "mods" / "opts.nzm");
    }
};

class QuitWithSettingsOpen : public StoredLauncherWithOptions, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWithSettingsOpen, TheFileHoldsWhatThePageShowed) {
    const QuitCase c = GetParam();
    const auto result = run([&c] { return then(then(c.page->steps(), c.path->steps()), {program_ends()}); });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 0 stored same\nmode []\n")
        << result.err;
    EXPECT_EQ(c.page->on_disk(data.folder()), c.page->expected) << result.err;
    if (c.path->line != nullptr) EXPECT_NE(result.err.find(c.path->line), std::string::npos) << result.err;
    // Nothing was asked on the way out.
    EXPECT_EQ(result.err.find("unapplied changes"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Table, QuitWithSettingsOpen, ::testing::ValuesIn(quit_cases()), [](const auto& info) {
    return std::string(info.param.page->name) + "_by_" + info.param.path->name;
});

// ---- a second copy of the program on the same data folder ---------------------

// What another copy of the program, running on the same data folder, writes
// while this one shows a page and changes nothing on it.
struct UntouchedPage {
    const char* name;
    std::vector<Step> (*steps)();
    const char* file;   // in the data folder
    const char* other;  // what the other copy wrote there
};

void another_copy_writes(const char* name, const char* text) {
    const fs::path file = zarnet::get_config_path() / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const UntouchedPage untouched_pages[] = {
    // Audio shows the volume this copy read, then System is chosen.
    {"audio_then_system",
     [] {
         return then(settings_on(cfg::sound::id, tab_audio),
                     {on("another copy sets the volume to 50", [] { return true; },
                         [] {
                             another_copy_writes("sound.json", "{\n    \"main_volume\": 50\n}");
                             cfg::set_tab(cfg::general::id);
                         }),
                      on("modal on System", [] { return modal_tab() == tab_system; }, [] {})});
     },
     "sound.json", "{\n    \"main_volume\": 50\n}"},
    {"system",
     [] {
         return then(settings_on(cfg::general::id, tab_system),
                     {on("another copy sets Rumble Strength to 40", [] { return true; },
                         [] { another_copy_writes("general.json", "{\"rumble_strength\": 40}"); })});
     },
     "general.json", "{\"rumble_strength\": 40}"},
    // The page's player cards make the keyboard players' profiles.
    {"controls",
     [] {
         return then(settings_on("controls", tab_controls),
                     {on("another copy writes its bindings",
                         [] {
                             namespace profiles = zarnetinput::profiles;
                             return profiles::get_input_profile_by_key(profiles::get_mp_keyboard_profile_key(1)) >= 0;
                         },
                         [] {
                             another_copy_writes("controls.json",
                                                 "{\"version\": 3, \"profiles\": [], \"controllers\": []}");
                         })});
     },
     "controls.json", "{\"version\": 3, \"profiles\": [], \"controllers\": []}"},
    {"cheats",
     [] {
         return then(settings_on(qrv::cheats::config_id, tab_cheats),
                     {on("another copy turns a cheat on", [] { return true; },
                         [] { another_copy_writes("game.json", "{\"no_damage\": true}"); })});
     },
     "game.json", "{\"no_damage\": true}"},
    {"mod_page",
     [] {
         return then(open_mod_page(),
                     {on("another copy sets the label", [] { return true; },
                         [] {
                             another_copy_writes("mod_config/opts.json",
                                                 "{\"mod_id\": \"opts\", \"storage\": {\"label\": \"theirs\"}}");
                         })});
     },
     "mod_config/opts.json", "{\"mod_id\": \"opts\", \"storage\": {\"label\": \"theirs\"}}"},
};

struct UntouchedCase {
    const UntouchedPage* page;
    const QuitPath* path;
};

void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.page->name << " by " << c.path->name; }

std::vector<UntouchedCase> untouched_cases() {
    // Every path with Audio, every page with the window's close button.
    std::vector<UntouchedCase> cases;
    for (const QuitPath& path : quit_paths) cases.push_back({&untouched_pages[0], &path});
    for (const UntouchedPage& page : untouched_pages) {
        if (&page != &untouched_pages[0]) cases.push_back({&page, &quit_paths[1]});
    }
    return cases;
}

class QuitWithSettingsUntouched : public StoredLauncherWithOptions,
                                  public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(QuitWithSettingsUntouched, TheFileKeepsWhatAnotherCopyWrote) {
    const UntouchedCase c = GetParam();
    const auto result = run([&c] { return then(then(c.page->steps(), c.path->steps()), {program_ends()}); });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 0 stored same\nmode []\n")
        << result.err;
    EXPECT_EQ(text_of(data.folder() / c.page->file), c.page->other) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Table, QuitWithSettingsUntouched, ::testing::ValuesIn(untouched_cases()),
                         [](const auto& info) {
                             return std::string(info.param.page->name) + "_by_" + info.param.path->name;
                         });

// ---- the window mode F11 and Alt+Return commit -----------------------------------

namespace gfx_options = cfg::graphics::options;

uint32_t stored_window_mode() {
    return std::get<uint32_t>(cfg::get_config(cfg::graphics::id).get_option_value(gfx_options::wm_option));
}

// Alt held with the key.
void press_with_alt(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.windowID = SDL_GetWindowID(qrv::window);
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

Step toggle_to(SDL_Keycode key, bool alt, uint32_t mode) {
    const std::string name = std::string(alt ? "Alt+" : "") + SDL_GetKeyName(key) + " to " +
                             (mode == 1 ? "full screen" : "a window");
    return on(name, [] { return true; }, [key, alt] { alt ? press_with_alt(key) : press(key); });
}

Step window_mode_is(uint32_t mode) {
    return on(std::string("the window mode is ") + (mode == 1 ? "Fullscreen" : "Windowed"),
              [mode] { return stored_window_mode() == mode; }, [] {});
}

// How the window mode is reached before the program is left.
struct ToggleCase {
    const char* name;
    std::vector<Step> (*steps)();
    uint32_t mode;  // the one last toggled
};

const ToggleCase toggle_cases[] = {
    {"f11_on_the_launcher",
     [] {
         return std::vector<Step>{on("launcher shown", launcher_shown, [] {}), toggle_to(SDLK_F11, false, 1),
                                  window_mode_is(1)};
     },
     1},
    {"alt_return_twice",
     [] {
         return std::vector<Step>{on("launcher shown", launcher_shown, [] {}), toggle_to(SDLK_RETURN, true, 1),
                                  window_mode_is(1), toggle_to(SDLK_RETURN, true, 0), window_mode_is(0),
                                  toggle_to(SDLK_RETURN, true, 1), window_mode_is(1)};
     },
     1},
    // The other edit on the page stays unapplied, and is dropped on the way out.
    {"f11_with_an_unapplied_edit",
     [] {
         return then(settings_on(cfg::graphics::id, tab_graphics),
                     {on("an edit left unapplied", [] { return true; },
                         [] {
                             cfg::get_config(cfg::graphics::id)
                                 .set_option_value(gfx_options::texture_edges_option, uint32_t{1});
                         }),
                      toggle_to(SDLK_F11, false, 1), window_mode_is(1),
                      on("the edit still unapplied", [] { return cfg::get_config(cfg::graphics::id).is_dirty(); },
                         [] {})});
     },
     1},
    // Fullscreen chosen with Apply, then F11 back to a window.
    {"applied_fullscreen_then_f11",
     [] {
         return then(settings_on(cfg::graphics::id, tab_graphics),
                     {on("Fullscreen chosen and applied", [] { return true; },
                         [] {
                             in_settings([] {
                                 zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
                                 graphics.set_option_value(gfx_options::wm_option, uint32_t{1});
                                 cfg::save_config_or_report(graphics);
                             });
                         }),
                      window_mode_is(1), toggle_to(SDLK_F11, false, 0), window_mode_is(0)});
     },
     0},
};

struct WindowModeCase {
    const ToggleCase* toggle;
    const QuitPath* path;
};

void PrintTo(const WindowModeCase& c, std::ostream* os) { *os << c.toggle->name << " by " << c.path->name; }

std::vector<WindowModeCase> window_mode_cases() {
    // Every path with the page's unapplied edit (the power button is on the
    // open modal), every other case with the window's close button.
    std::vector<WindowModeCase> cases;
    for (const QuitPath& path : quit_paths) cases.push_back({&toggle_cases[2], &path});
    for (const ToggleCase& toggle : toggle_cases) {
        if (&toggle != &toggle_cases[2]) cases.push_back({&toggle, &quit_paths[1]});
    }
    return cases;
}

class WindowModeToggle : public StoredLauncher, public ::testing::WithParamInterface<WindowModeCase> {};

// The next start takes the window mode last toggled, and the graphics file
// holds it beside the page's other options as they were.
TEST_P(WindowModeToggle, TheNextStartHasTheModeLastToggled) {
    const WindowModeCase c = GetParam();
    const auto first = run([&c] { return then(then(c.toggle->steps(), c.path->steps()), {program_ends()}); });
    ASSERT_TRUE(first.exited) << "signal " << first.signal << "\n" << first.err;
    EXPECT_EQ(report(first.out), "status 0 stuck none title Start Game entered 0 stored same\nmode []\n")
        << first.err;
    EXPECT_EQ(first.err.find("Settings Not Saved"), std::string::npos) << first.err;
    const nlohmann::json file = json_file(data.folder() / "graphics.json");
    EXPECT_EQ(file.value(gfx_options::wm_option, ""), c.toggle->mode == 1 ? "Fullscreen" : "Windowed") << file.dump();
    EXPECT_EQ(file.value(gfx_options::texture_edges_option, ""), "Original") << file.dump();

    const auto next = run([] {
        return std::vector<Step>{on("launcher shown", launcher_shown, [] {
            std::printf("window mode at start: stored %u, handed to the renderer %u\n", stored_window_mode(),
                        static_cast<uint32_t>(velmoor::renderer::get_graphics_config().wm_option));
            velmoor::quit();
        })};
    });
    ASSERT_TRUE(next.exited) << "signal " << next.signal << "\n" << next.err;
    const std::string mode = std::to_string(c.toggle->mode);
    EXPECT_NE(next.out.find("window mode at start: stored " + mode + ", handed to the renderer " + mode + "\n"),
              std::string::npos)
        << next.out;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowModeToggle, ::testing::ValuesIn(window_mode_cases()), [](const auto& info) {
    return std::string(info.param.toggle->name) + "_by_" + info.param.path->name;
});

// Once a game runs, the modal on Audio with the volume changed.
std::vector<Step> in_game_on_audio() {
    return {on("launcher shown", launcher_shown,
               [] { std::thread([] { zarnet::start_game(launcher_game().game_id); }).detach(); }),
            on("game entered", [] { return qrv_test::entered.load() && !launcher_shown(); },
               [] {
                   cfg::set_tab(cfg::sound::id);
                   cfg::open();
               }),
            on("modal on Audio", [] { return modal_tab() == tab_audio; },
               [] { cfg::get_config(cfg::sound::id).set_option_value("main_volume", 22.0); })};
}

// Once a game runs the power button asks first; "Quit" then ends the
// program. A termination signal asks nothing. Both keep the page's change.
TEST_F(StoredLauncher, InAGameThePowerButtonAsksFirstAndASignalDoesNot) {
    struct Case {
        const char* name;
        std::vector<Step> (*steps)();
        bool asked;
    };
    const Case cases[] = {
        {"power button",
         [] {
             return then(quit_paths[0].steps(),
                         {on("the question shown", zarnetui::is_prompt_open,
                             [] {
                                 std::printf("asked, quitting %d\n", velmoor::is_quitting());
                                 const zarnetui::PromptParts p = zarnetui::get_prompt_parts();
                                 p.context.open();
                                 p.confirm_button->focus();
                                 p.context.close();
                             }),
                          key_when("Quit focused",
                                   [] {
                                       const zarnetui::PromptParts p = zarnetui::get_prompt_parts();
                                       return focused_in(p.context, p.confirm_button);
                                   },
                                   SDLK_RETURN)});
         },
         true},
        {"SIGTERM", quit_paths[3].steps, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(data.folder() / "sound.json");
        const auto result = run([&c] { return then(then(in_game_on_audio(), c.steps()), {program_ends()}); });
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(report(result.out), "status 0 stuck none title Start Game entered 1 stored same\nmode []\n")
            << result.err;
        EXPECT_EQ(result.out.find("asked, quitting 0\n") != std::string::npos, c.asked) << result.out;
        EXPECT_EQ(number_in(data.folder() / "sound.json", "main_volume"), "22") << result.err;
    }
}

// ---- a mod list that cannot be written ------------------------------------------

// The shown prompt as "<header> | <content>", the data folder as "<data>";
// "none" when no prompt is shown.
std::string g_data_text;
std::string shown_prompt() {
    if (!zarnetui::is_prompt_open()) return "none";
    const zarnetui::PromptParts p = zarnetui::get_prompt_parts();
    std::string text = qrv_display_test::in_context(p.context, [&] {
        return p.header->get_rml_element()->GetInnerRML() + " | " + p.content->get_rml_element()->GetInnerRML();
    });
    for (size_t at; (at = text.find(g_data_text)) != std::string::npos;) text.replace(at, g_data_text.size(), "<data>");
    return text;
}

// As an ordinary user on a data folder that user cannot write (root's when
// the test runs as root): a mod turned off on the Mods page is told as the
// settings pages tell a failed save, with the cause, and stays off for the
// run, a rescan included. The quit, which cannot write the list either,
// says so on standard error and ends with status 1.
TEST_F(StoredLauncher, AModListThatCannotBeWrittenIsToldOnTheModsPageAndTheChangeStaysInUse) {
    const std::string manifest = R"({"game_id": "qrv-startup-test", "id": "plain", "display_name": "Plain",
        "version": "1.0.0", "authors": ["someone"], "minimum_zarnet_version": "0.1.0",
        "enabled_by_default": true})";
    fs::create_directories(data.folder() / "mods");
    fs::create_directories(data.folder() / "mod_config");
    zarnet_test::ZipWriter().add("mod.json", manifest).write(data.folder() / "mods" / "plain.nzm");
    constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(data.folder(), read_only);
    g_data_text = data.path();
    const auto result = zarnet_test::run_as_ordinary_user([&] {
        run_launcher_program(data.folder(), then(settings_on(cfg::mods::id, tab_mods), {
            on("the mod listed, on",
               [] {
                   return in_settings([] {
                       zarnetui::ModMenu* menu = zarnetui::get_mod_menu();
                       return menu != nullptr && menu->get_selected_index() == 0;
                   }) && zarnet::mods::is_mod_enabled("plain");
               },
               [] { in_settings([] { zarnetui::get_mod_menu()->mod_toggled(false); }); }),
            on("told", [] { return shown_prompt().find("mods.json") != std::string::npos; },
               [] {
                   std::printf("told: %s\n", shown_prompt().c_str());
                   std::printf("off: %d\n", int(!zarnet::mods::is_mod_enabled("plain")));
                   zarnet::mods::scan_mods();
                   std::printf("off after a rescan: %d\n", int(!zarnet::mods::is_mod_enabled("plain")));
                   velmoor::quit();
               }),
            program_ends(),
        }));
        return std::string();
    });
    fs::permissions(data.folder(), fs::perms::owner_all);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(report(result.out), "status 1 stuck none title Start Game entered 0 stored same\nmode []\n")
        << result.out << result.err;
    EXPECT_NE(result.err.find("[qrv][ui] The enabled mods and their order could not be written to \"" + data.path() +
                              "/mods.json\" (Permission denied); their changes are lost.\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("told: Settings Not Saved | Couldn't write &quot;<data>/mods.json&quot;: Permission "
                              "denied. The changes are used until the game closes but will not be remembered.\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("off: 1\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("off after a rescan: 1\n"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(data.folder() / "mods.json"));
}

// ---- the display going away ------------------------------------------------------

// An X server of the test's own (Xvfb picks its number and says it once it
// accepts clients); none when Xvfb cannot be started.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x960x24", "-nolisten", "tcp",
                              nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

pid_t g_x_server = -1;

class DisplayLost : public QuitWithSettingsOpen {};

// The server ends while the modal shows a change: one line, the change on
// disk, status 1, no abort.
TEST_P(DisplayLost, TheProgramEndsWithStatus1KeepingThePage) {
    const QuitCase c = GetParam();
    OwnXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    g_x_server = server.pid();
    const auto result = zarnet_test::run_in_child([&] {
        setenv("DISPLAY", server.display().c_str(), 1);
        std::vector<Step> script = c.page->steps();
        script.push_back(on("end the server", [] { return true; }, [] { ::kill(g_x_server, SIGKILL); }));
        script.push_back(program_ends());
        run_launcher_program(data.folder(), script);
    });
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    const std::string line = "[gorm64vx] The display \"" + server.display() +
                             "\" was lost (its server ended or the connection broke); quitting.\n";
    EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("was lost", result.err.find(line) + line.size()), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("X connection to"), std::string::npos) << result.err;
    EXPECT_EQ(c.page->on_disk(data.folder()), c.page->expected) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Pages, DisplayLost,
                         ::testing::Values(QuitCase{&page_changes[0], nullptr}, QuitCase{&page_changes[3], nullptr}),
                         [](const auto& info) { return std::string(info.param.page->name); });


}  // namespace
