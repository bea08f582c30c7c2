// File services and program configuration: the data-folder rules, program
// name, id and frame interpolation, colour interpolation and the pulse,
// main-thread work, message boxes and the open-file dialogs against a fake
// portal on a private session bus.

#include <gmock/gmock.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <thread>

#include "filedialog_testing/fake_dialog_program.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarnetui;
using filedialog_testing::FakeDialogProgram;
using filedialog_testing::FakePortal;
using filedialog_testing::PrivateSessionBus;
using filedialog_testing::ScopedEnv;
using filedialog_testing::TempFolder;

// Writes a colour as eight hex digits in the order red, green, blue, alpha, so that one string
// comparison checks all four channels and a failure shows both colours. The buffer holds the eight
// digits and the terminating zero.
std::string hex(const Color& c) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
    return text;
}

// ---- data folder ----------------------------------------------------------

TEST(DataFolder, TheFirstRuleThatAppliesChoosesIt) {
    TempFolder temp;
    const fs::path working = temp.path() / "working";
    const fs::path program_folder = temp.path() / "program";
    fs::create_directories(working);
    fs::create_directories(program_folder);
    const fs::path working_marked = temp.path() / "working_marked";
    const fs::path program_marked = temp.path() / "program_marked";
    const fs::path dangling = temp.path() / "dangling";
    fs::create_directories(working_marked);
    fs::create_directories(program_marked / "portable.txt");  // a folder counts too
    // This folder holds a link named portable.txt whose target does not exist. A check that
    // follows links finds nothing there, so the case expects the search to go on to the next rule.
    fs::create_directories(dangling);
    std::ofstream(working_marked / "portable.txt") << "";
    fs::create_symlink(temp.path() / "nothing-here", dangling / "portable.txt");

    // One row of the table: the folders and variables the rules may look at, and the folder they
    // must give. A variable absent from env is unset, which differs from one set to an empty
    // string; a system_home of nullopt means the account has no home either.
    struct Case {
        const char* name;
        fs::path working;
        fs::path program_folder;
        std::map<std::string, std::string> env;
        std::optional<fs::path> system_home;
        fs::path expected;
    };
    // HOME is set beside APP_FOLDER_PATH, so the rows using this map also show that the home
    // folder loses to the variable.
    const std::map<std::string, std::string> app{{"APP_FOLDER_PATH", "/data/app"}, {"HOME", "/home/u"}};
    // The rows follow the order of the rules: portable.txt in the working folder, then beside the
    // program, then a non-empty APP_FOLDER_PATH taken as it stands, then an absolute
    // XDG_DATA_HOME, then .local/share under HOME or the account's home. From XDG_DATA_HOME on,
    // the program id is appended. With no home at all the result is an empty path.
    const Case cases[] = {
        {"portable_working_folder_beats_app_folder_path", working_marked, program_marked, app, "/sys", working_marked},
        {"portable_folder_beside_the_program", working, program_marked, app, "/sys", program_marked},
        {"a_dangling_link_is_no_entry", dangling, program_folder, app, "/sys", "/data/app"},
        {"app_folder_path_relative_as_it_is", working, program_folder, {{"APP_FOLDER_PATH", "rel/data"}}, "/sys",
         "rel/data"},
        {"empty_app_folder_path_is_unset", working, program_folder, {{"APP_FOLDER_PATH", ""}, {"HOME", "/home/u"}},
         "/sys", "/home/u/.local/share/GameId"},
        {"xdg_data_home", working, program_folder, {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/sys",
         "/xdg/GameId"},
        {"relative_xdg_data_home_is_ignored", working, program_folder, {{"XDG_DATA_HOME", "xdg"}, {"HOME", "/home/u"}},
         "/sys", "/home/u/.local/share/GameId"},
        {"account_home_without_HOME", working, program_folder, {}, "/sys", "/sys/.local/share/GameId"},
        {"no_home_at_all", working, program_folder, {}, std::nullopt, ""},
        {"xdg_data_home_without_home", working, program_folder, {{"XDG_DATA_HOME", "/xdg"}}, std::nullopt,
         "/xdg/GameId"},
    };
    for (const Case& c : cases) {
        // Counts how often the rules ask for the program id. Reading the real id throws while it
        // is unset, so a folder that does not contain the id has to be chosen without asking.
        int id_asked = 0;
        file::AppFolderSources sources;
        sources.working_folder = c.working;
        // The rules get the path of the program file and look in the folder that holds it. No file
        // of this name is created, so the choice must not depend on its existing.
        sources.program_file = c.program_folder / "Brawlcrest64Varelle";
        // Acts like the C function: null for an unset variable, otherwise a pointer to the text.
        // The pointer goes into the row's own map, which is const and outlives the call.
        sources.getenv = [&](const char* name) -> const char* {
            auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        sources.system_home = [&] { return c.system_home; };
        sources.program_id = [&] {
            ++id_asked;
            return std::u8string(u8"GameId");
        };
        EXPECT_EQ(file::choose_app_folder(sources), c.expected) << c.name;
        // The expected path itself tells whether the id was needed: /xdg/GameId must have asked
        // once, /data/app not at all.
        const bool needs_id = c.expected.string().find("GameId") != std::string::npos;
        EXPECT_EQ(id_asked, needs_id ? 1 : 0) << c.name;
    }
}

TEST(DataFolder, TheProcessUsesItsEnvironmentAndProgramFolder) {
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero. The buffer starts zeroed and one byte is held back, so
    // the path ends properly even when it fills the rest; a failure returns -1 and stops the test
    // here.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const fs::path program_folder = fs::path(exe).parent_path();
    EXPECT_EQ(file::get_program_path(), program_folder);
    EXPECT_EQ(file::get_asset_path("icons/x.svg"), program_folder / "assets" / "icons/x.svg");
    ScopedEnv app("APP_FOLDER_PATH", "relative/app");
    EXPECT_EQ(file::get_app_folder_path(), "relative/app");
    ScopedEnv home("HOME", "/home/someone");
    // XDG_DATA_HOME is removed because a value from the environment the tests run in could take
    // the place of the default under HOME. The result checked below ends at .local/share, without
    // a program id.
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(file::get_home_directory(), fs::path("/home/someone"));
    EXPECT_EQ(file::get_application_support_directory(), fs::path("/home/someone/.local/share"));
}

// ---- program configuration ------------------------------------------------

TEST(ProgramConfig, NameAndIdMustBeSetBeforeTheyAreRead) {
    // Both settings belong to the whole process and an empty text counts as not set, so clearing
    // them gives the unset state whatever ran before. The calls are caught by hand in order to
    // compare the full message, which names the function to call.
    programconfig::set_program_name("");
    programconfig::set_program_id(u8"");
    try {
        programconfig::get_program_name();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program name has not been set. Run zarnetui::programconfig::set_program_name(...) first.");
    }
    try {
        programconfig::get_program_id();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program ID has not been set. Run zarnetui::programconfig::set_program_id(...) first.");
    }
    programconfig::set_program_name("Program");
    programconfig::set_program_id(u8"ProgramId");
    EXPECT_EQ(programconfig::get_program_name(), "Program");
    EXPECT_TRUE(programconfig::get_program_id() == u8"ProgramId");
    // Leaves both unset again for the tests that follow in this process.
    programconfig::set_program_name("");
    programconfig::set_program_id(u8"");
}

// The last profile handed to the sink, one digit for each flag in the order of its parameters:
// hookless, prime, target_draws, pace.
std::string profile_seen;

TEST(ProgramConfig, HighFrameRateFromTheEnvironmentReplacesAnActiveRateAbove30) {
    struct Case {
        int32_t rate;
        std::optional<std::string> env;
        int32_t expected;
    };
    // An active rate is replaced by any parsed value above 30, lower or higher than itself: 31
    // replaces 60, 30 does not. A rate of 0 stays 0. Digits at the start are enough (90fps gives
    // 90), a leading space or no digits leaves the rate alone, and a number too large for 32 bits
    // becomes INT32_MAX.
    const Case cases[] = {
        {0, "120", 0},       {60, "45", 45},          {60, "30", 60},          {60, "31", 31},
        {60, "abc", 60},     {60, std::nullopt, 60},  {60, "", 60},            {60, "90fps", 90},
        {60, "-45", 60},     {60, " 45", 60},         {60, "99999999999", INT32_MAX},
    };
    programconfig::set_interpolation_profile_sink([](bool hookless, bool prime, bool target_draws, bool pace) {
        profile_seen = std::to_string(hookless) + std::to_string(prime) + std::to_string(target_draws) +
                       std::to_string(pace);
    });
    for (const Case& c : cases) {
        ScopedEnv env("QRV_HFR_RATE", c.env);
        // Cleared for each row, so the check below proves that this very call reached the sink and
        // does not pass on the text left by the row before.
        profile_seen.clear();
        programconfig::set_frame_interpolation({.target_rate = c.rate, .target_draws = true, .pace = true});
        EXPECT_EQ(programconfig::get_frame_interpolation().target_rate, c.expected)
            << c.rate << " with " << c.env.value_or("(unset)");
        EXPECT_EQ(profile_seen, "0011");
    }
    // The sink is taken away first, so that restoring the default interpolation on the next line
    // no longer writes to profile_seen.
    programconfig::set_interpolation_profile_sink(nullptr);
    programconfig::set_frame_interpolation({});
}

// ---- colours --------------------------------------------------------------

TEST(Colours, LerpIsExactAtItsEndsAndPlainWhereAChannelIsZero) {
    // Red and alpha start at 0 and green ends at 0 (plain sums); blue runs 200 to 51.
    const Color from{0, 100, 200, 0};
    const Color to{100, 0, 51, 255};
    struct Case {
        float t;
        const char* expected;
    };
    const Case cases[] = {
        {0.0f, "0064C800"},
        {1.0f, "640033FF"},
        {0.5f, "32327D7F"},   // 50, 50, 125.5, 127.5, truncated
        {0.25f, "194BA23F"},  // 25, 75, 162.75, 63.75
    };
    for (const Case& c : cases) EXPECT_EQ(hex(lerp_color(from, to, c.t)), c.expected) << c.t;
    // Beyond the ends the channels stay in range.
    EXPECT_EQ(hex(lerp_color({100, 200, 50, 255}, {200, 100, 60, 255}, 2.0f)), "FF0046FF");
    // Both calls go two whole steps from a start: at t = 2 red would be 300 and stops at 255,
    // while blue reaches 70 (46 in hex). At t = -2 red would be -100 and stops at 0, green would
    // be 400 and stops at 255, and blue falls to 30 (1E).
    EXPECT_EQ(hex(lerp_color({100, 200, 50, 255}, {200, 100, 60, 255}, -2.0f)), "00FF1EFF");
    // Never past `to` just below t = 1, however the float rounds.
    for (int i = 0; i < 100; ++i) {
        // The steps run from t = 0.99 to 0.9999. Green is the one channel that falls, from 250 to
        // 5, so its bound is a lower one; the others rise and must not exceed their end values.
        const Color c = lerp_color({3, 250, 7, 9}, {251, 5, 201, 13}, 0.99f + 0.0001f * static_cast<float>(i));
        EXPECT_LE(c.r, 251);
        EXPECT_GE(c.g, 5);
        EXPECT_LE(c.b, 201);
        EXPECT_LE(c.a, 13);
    }
}

// The pulse goes one way in the first half of the period and back in the second, so 250 and 750 of
// 1000 ms give the same colour. The ends are compared with the theme's own colours, but the
// halfway value is written out and has to change when either theme colour does.
TEST(Colours, PulseRunsFromSecondaryLToSecondaryAndBack) {
    const std::string light = hex(theme::get_theme_color(theme::color::SecondaryL));
    const std::string base = hex(theme::get_theme_color(theme::color::Secondary));
    EXPECT_EQ(hex(pulse_color_at(1000, 0)), light);
    EXPECT_EQ(hex(pulse_color_at(1000, 500)), base);
    EXPECT_EQ(hex(pulse_color_at(1000, 1000)), light);
    EXPECT_EQ(hex(pulse_color_at(1000, 250)), hex(pulse_color_at(1000, 750)));
    EXPECT_EQ(hex(pulse_color_at(1000, 250)), "629FFFFF");  // halfway: 47 + 51.5, 128 + 31, 255
    // Twelve whole periods and a half: 12500 leaves 500 of 1000, the same point as the first half
    // period.
    EXPECT_EQ(hex(pulse_color_at(1000, 12500)), base);
    EXPECT_EQ(hex(pulse_color_at(0, 123)), light);  // no period: no pulse
    EXPECT_FALSE(is_steam_deck());
}

// ---- main-thread work and message boxes -----------------------------------

std::vector<std::string> boxes;

// Base for tests of work queued for the main thread. The queue and the message box presenter are
// shared by the whole process, so each test starts with an empty queue and with a presenter that
// records boxes as "title: message" instead of showing them. The thread running the test plays the
// main thread.
class MainThread : public ::testing::Test {
protected:
    void SetUp() override {
        // Running the work returns true when there was some, so this repeats until nothing left
        // over from an earlier test remains, including work that queued more work.
        while (file::run_ui_thread_work()) {
        }
        boxes.clear();
        file::set_message_box_presenter([](const char* title, const char* message) {
            boxes.push_back(std::string(title) + ": " + message);
        });
    }
    void TearDown() override { file::set_message_box_presenter(nullptr); }
};

TEST_F(MainThread, WorkPostedFromAnyThreadRunsInOrderWhenThePumpRuns) {
    std::vector<int> order;
    file::dispatch_on_ui_thread([&] { order.push_back(1); });
    EXPECT_TRUE(order.empty());  // never run inside the call
    // The thread is joined before the pump runs, which fixes the order: 1 was queued before the
    // thread started, and 2, the empty function and 3 are all queued by the time the work is run.
    std::thread([&] {
        file::dispatch_on_ui_thread([&] { order.push_back(2); });
        file::dispatch_on_ui_thread({});
        file::dispatch_on_ui_thread([&] { order.push_back(3); });
    }).join();
    // The empty function throws when its turn comes, after 1 and 2 have run. It is used up by
    // that, and 3 stays queued for the next run: an exception costs neither the work before it nor
    // the work behind it.
    EXPECT_THROW(file::run_ui_thread_work(), std::bad_function_call);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(file::run_ui_thread_work());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(file::run_ui_thread_work());
}

TEST_F(MainThread, ErrorMessageBoxesShowCopiesOfTheirTextsOnTheMainThread) {
    std::string title = "Title";
    std::string message = "Something went wrong.";
    // The thread passes pointers into strings that are changed right after the join and before the
    // box is shown. Had the call kept the pointers instead of copying the texts, the box could not
    // show the original words.
    std::thread([&] { file::show_error_message_box(title.c_str(), message.c_str()); }).join();
    title = "changed";
    message = "changed";
    EXPECT_TRUE(boxes.empty());
    file::run_ui_thread_work();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Title: Something went wrong."}));
}

// ---- dialogs --------------------------------------------------------------

struct DialogCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // What the program finds when it wants a dialog: a bus with a portal, a bus without one, no
    // bus at all, or no bus but a zenity program on the PATH.
    enum Source { Portal, BusWithoutPortal, NoBus, Zenity } source;
    // Read for Portal rows alone; the other rows leave it at its zero value.
    FakePortal::Answer answer;
    std::vector<std::string> uris;
    bool multiple;
    bool success;
    std::vector<fs::path> paths;
    bool no_dialog_message;
};

// A portal that answers settles the matter: cancelling or failing gives success false without a
// message box. The box is expected where neither a portal nor a fallback program exists. Chosen
// files arrive as URIs and must be percent-decoded byte by byte, so %20 becomes a space and %C3%A9
// the two UTF-8 bytes of one letter.
const DialogCase dialog_cases[] = {
    {"chosen_file", DialogCase::Portal, FakePortal::Answer::Choose, {"file:///tmp/My%20Roms/%C3%A9.z64"}, false, true,
     {"/tmp/My Roms/\xC3\xA9.z64"}, false},
    {"several_files", DialogCase::Portal, FakePortal::Answer::Choose, {"file:///a/1.zip", "file:///b/2%202.zip"},
     true, true, {"/a/1.zip", "/b/2 2.zip"}, false},
    {"cancelled", DialogCase::Portal, FakePortal::Answer::Cancel, {}, false, false, {}, false},
    {"cancelled_several", DialogCase::Portal, FakePortal::Answer::Cancel, {}, true, false, {}, false},
    {"portal_error", DialogCase::Portal, FakePortal::Answer::Fail, {}, false, false, {}, false},
    {"no_portal", DialogCase::BusWithoutPortal, {}, {}, false, false, {}, true},
    {"no_bus", DialogCase::NoBus, {}, {}, true, false, {}, true},
    {"fallback_program", DialogCase::Zenity, {}, {}, false, true, {"/home/u/rom.z64"}, false},
};

class OpenFileDialogs : public MainThread, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(OpenFileDialogs, CallTheirCallbackOnceOnTheMainThread) {
    const DialogCase& c = GetParam();
    // Two empty folders that stand in for XDG_RUNTIME_DIR and PATH, so that neither the bus of the
    // desktop session nor an installed dialog program can answer in place of the fakes.
    TempFolder runtime, no_programs;
    // Declared in this order on purpose: locals are destroyed in reverse, so the environment is
    // restored first and the portal goes before the bus it is connected to.
    std::optional<PrivateSessionBus> bus;
    std::optional<FakePortal> portal;
    std::optional<FakeDialogProgram> zenity;
    if (c.source == DialogCase::Portal || c.source == DialogCase::BusWithoutPortal) {
        bus.emplace();
        ASSERT_FALSE(bus->address().empty());
    }
    if (c.source == DialogCase::Portal) {
        portal.emplace(bus->address());
        ASSERT_TRUE(portal->ok());
        if (c.answer == FakePortal::Answer::Choose) portal->choose(c.uris);
        else portal->set_answer(c.answer);
    }
    // The program's output ends with a line break, while the expected path has none: the reader
    // has to strip it.
    if (c.source == DialogCase::Zenity) zenity.emplace("zenity", "/home/u/rom.z64\n", 0);
    // Without a private bus the variable is removed rather than left alone, as the bus of the
    // session running the tests would otherwise be found.
    ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus ? std::optional(bus->address()) : std::nullopt);
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
    ScopedEnv path_env("PATH", (zenity ? zenity->folder() : no_programs.path()).string());
    // The message box uses the program name as its title, and reading the name throws while it is
    // unset.
    programconfig::set_program_name("Test Program");

    const std::thread::id main_thread = std::this_thread::get_id();
    int calls = 0;
    // Starts as the opposite of what is expected, so a callback that never comes cannot pass the
    // check.
    bool success = !c.success;
    std::vector<fs::path> paths;
    std::thread::id called_on;
    size_t boxes_before_callback = 0;
    // Both kinds of dialog report through this one function, which also notes the calling thread
    // and how many boxes had been shown by then. It writes to locals by reference, so no callback
    // may arrive after the test body ends.
    auto done = [&](bool ok, std::vector<fs::path> chosen) {
        ++calls;
        success = ok;
        paths = std::move(chosen);
        called_on = std::this_thread::get_id();
        boxes_before_callback = boxes.size();
    };
    if (c.multiple) {
        file::open_file_dialog_multiple([&](bool ok, const std::list<fs::path>& files) {
            done(ok, std::vector<fs::path>(files.begin(), files.end()));
        });
    } else {
        file::open_file_dialog([&](bool ok, const fs::path& file) {
            // A cancelled single-file dialog reports an empty path; it is turned into an empty
            // list so that it compares equal to the row's empty paths.
            done(ok, file.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{file});
        });
    }
    // Once the dialog's thread has ended its answer is queued: the next run
    // of the main thread's work calls the callback.
    file::wait_for_file_dialogs();
    EXPECT_TRUE(file::run_ui_thread_work());
    EXPECT_EQ(calls, 1) << "the dialog ended without its answer queued for the main thread";
    // All dialog threads have ended after this; nothing more may arrive.
    file::quit_file_dialogs();
    // Quitting leaves the dialogs closed for the whole process, so they are opened for use again
    // before later tests. The run after it would bring out a second callback if one had been
    // queued.
    file::init_file_dialogs();
    file::run_ui_thread_work();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(called_on, main_thread);
    EXPECT_EQ(success, c.success);
    EXPECT_EQ(paths, c.paths);
    if (c.no_dialog_message) {
        EXPECT_EQ(boxes, (std::vector<std::string>{std::string("Test Program: ") + file::no_file_dialog_message}));
        EXPECT_EQ(boxes_before_callback, 1u);  // the user reads why before anything else happens
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    if (portal) {
        // An assertion that ends the test, since the next lines read the first element.
        ASSERT_EQ(portal->calls().size(), 1u);
        EXPECT_EQ(portal->calls()[0].multiple, c.multiple);
        EXPECT_TRUE(portal->calls()[0].filters.empty());
    }
    programconfig::set_program_name("");
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFileDialogs, ::testing::ValuesIn(dialog_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainThread, QuittingClosesOpenDialogsWithoutCallingBack) {
    PrivateSessionBus bus;
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    // Hold leaves the request unanswered, so the dialog is still open when the program quits.
    portal.set_answer(FakePortal::Answer::Hold);
    ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
    int calls = 0;
    file::open_file_dialog([&](bool, const fs::path&) { ++calls; });
    // Quitting before the portal has received the request might find no dialog to close, and the
    // test would then show nothing.
    portal.wait_for_calls(1);
    file::quit_file_dialogs();  // returns once the dialog's thread has ended
    portal.wait_for_close_requests(1);
    file::open_file_dialog([&](bool, const fs::path&) { ++calls; });  // closed: no dialog
    // A callback queued by either dialog would run here and raise the count, so the check for 0
    // covers both the one that was open and the one asked for after quitting.
    file::run_ui_thread_work();
    EXPECT_EQ(calls, 0);
    file::init_file_dialogs();
}

}  // namespace
