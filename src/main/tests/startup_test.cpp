/*
 * Start-ups made by qrv::run_program run here in child processes, with a data folder made for the
 * test and mostly with a fake runtime, and are judged by the child's exit status, output and
 * files. The recording seams and the fake runtime append to g_log, which is filled in the child's
 * memory, so run_startup prints it there together with the steps and settings. The parent gets
 * them back as text, and lines_with picks out the lines of one kind by their prefix. The tests for
 * buffering, quitting and the display build their own options inside the child instead. Parsing of
 * the quit delay needs no start-up and is tested directly.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "child_process.hpp"
#include "qrv/game.hpp"
#include "qrv/gfx.hpp"
#include "qrv/startup.hpp"
#include "startup_fixture.hpp"
#include "lumir/lumir_common.h"
#include "velmoor/game_status.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"

namespace {

namespace fs = std::filesystem;
using qrv::StartupStep;

// What the seams saw, each tagged with the step that was running.
std::vector<std::string> g_log;

// The step is the last one entered so far, so a line such as "fonts: fonts" shows both that the
// seam was called and that it was called inside its own step. At least one step must have been
// entered before a seam logs, as back() needs an element.
void log_seam(const char* seam) {
    g_log.push_back(std::string(qrv::startup_step_name(qrv::startup_steps().back())) + ": " + seam);
}

// Filled by the seams in the child and printed there; the parent's copies stay empty.
std::string g_cheats_id;
fs::path g_mods_from, g_mods_to;

// The lambdas capture nothing and write to this process's globals, so the returned seams can
// outlive this function. A new seam needs a line here and one in the expected list of the
// fixed-order test.
qrv::StartupSeams recording_seams() {
    qrv::StartupSeams seams;
    seams.init_file_dialogs = [] { log_seam("file dialogs"); };
    seams.quit_file_dialogs = [] { log_seam("file dialogs closed"); };
    seams.copy_mods = [](const fs::path& from, const fs::path& to) {
        g_mods_from = from;
        g_mods_to = to;
        log_seam("copy mods");
    };
    seams.register_texture_packs = [] { log_seam("texture packs"); };
    seams.register_mod_input_exports = [] { log_seam("mod input exports"); };
    seams.register_fonts = [] { log_seam("fonts"); };
    // Reads the id and leaves the option set where it is, so nothing gets registered.
    seams.create_settings_tabs = [](zarnet::config::Config& cheats) {
        g_cheats_id = cheats.get_id();
        log_seam("settings tabs");
    };
    seams.register_launcher = [] { log_seam("launcher"); };
    return seams;
}

// An empty text reports that no section moved. fake_start compares the hook with this function's
// address, to see that the one given in the options is the one that arrives.
std::string nothing_moved(const uint8_t*) { return {}; }

// Takes the runtime's place and checks what run_program hands over. It reports a gap by logging an
// extra line, not by an assertion: it runs in the child, and the extra line breaks the exact list
// that the fixed-order test compares.
int fake_start(const zarnet::RuntimeCallbacks& callbacks, const zarnet::StartHooks& hooks) {
    log_seam("zarnet::start");
    if (hooks.boot_hook != qrv::boot_hook || hooks.load_mods == nullptr || hooks.patched_boot_moved != nothing_moved) {
        log_seam("start hooks incomplete");
    }
    // An audio task must be given microcode and a graphics task none, so both kinds are asked for.
    velmoor::OSTask audio{};
    audio.type = velmoor::M_AUDTASK;
    velmoor::OSTask graphics{};
    graphics.type = velmoor::M_GFXTASK;
    // Most callbacks are merely checked for being set. The thread name is worked out as well: id
    // 12 in decimal and 0x80001234 in hexadecimal give "T12 80001234".
    bool filled = callbacks.rsp.get_rsp_microcode(&audio) != nullptr &&
                  callbacks.rsp.get_rsp_microcode(&graphics) == nullptr &&
                  callbacks.renderer.create_render_context != nullptr && callbacks.audio.queue_samples != nullptr &&
                  callbacks.audio.get_frames_remaining != nullptr && callbacks.audio.set_frequency != nullptr &&
                  callbacks.input.poll_inputs != nullptr && callbacks.input.get_n64_input != nullptr &&
                  callbacks.input.set_rumble != nullptr && callbacks.input.is_player_connected != nullptr &&
                  callbacks.gfx.create_gfx != nullptr && callbacks.gfx.create_window != nullptr &&
                  callbacks.gfx.update_gfx != nullptr && callbacks.events.vi_callback != nullptr &&
                  callbacks.error_handling.message_box != nullptr &&
                  callbacks.threads.get_game_thread_name(12, 0x80001234) == "T12 80001234";
    if (!filled) {
        log_seam("callbacks incomplete");
    }
    // Logged without a step name. It reads "started" when the game was started before the runtime,
    // as autoboot does, and "waiting" when that is left to the launcher.
    g_log.push_back(std::string("game status ") + (velmoor::is_game_started() ? "started" : "waiting"));
    // A status unlike the 0 and 1 expected elsewhere, so a 7 from run_program shows that the
    // runtime was reached and its result passed on.
    return 7;
}

void register_sections() { log_seam("register sections"); }

// Runs the start-up in a child with `env` set and prints the recorded steps
// and seams, one per line, after the status.
zarnet_test::ChildResult run_startup(const std::vector<std::pair<const char*, std::string>>& env,
                                     std::vector<std::string> args = {}, void (*in_child)() = nullptr) {
    // The environment is changed inside the child, so no case leaks its variables into the next.
    // in_child runs first, before the variables are set and the program starts.
    return zarnet_test::run_in_child([&] {
        if (in_child != nullptr) {
            in_child();
        }
        for (const auto& [name, value] : env) {
            setenv(name, value.c_str(), 1);
        }
        // Values from the shell that runs the tests would change the result. They are removed
        // after `env` is applied, so a case cannot set these two through `env`.
        unsetenv("QRV_QUIT_AFTER");
        unsetenv("QRV_HFR_RATE");
        qrv::ProgramOptions options;
        options.seams = recording_seams();
        options.game = qrv_test::test_game_entry();
        options.register_sections = register_sections;
        options.patched_image_sections_moved = nothing_moved;
        options.message_box = [](const char*) {};
        options.start_runtime = fake_start;
        // The first entry takes the place of the program's name. The others point into the strings
        // of `args`, which therefore must not change until run_program has returned.
        std::vector<char*> argv = {const_cast<char*>("program")};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        int status = qrv::run_program(static_cast<int>(argv.size()), argv.data(), options);
        std::printf("status %d\n", status);
        for (StartupStep step : qrv::startup_steps()) {
            std::printf("step %s\n", qrv::startup_step_name(step));
        }
        for (const std::string& line : g_log) {
            std::printf("seam %s\n", line.c_str());
        }
        // The four flags are printed without separators, in the order hookless, prime, target
        // draws, pace: "60|0011" is a rate of 60 with the first two off and the last two on.
        const auto& interpolation = zarnetui::programconfig::get_frame_interpolation();
        std::printf("config %s|%s|%d|%d%d%d%d\n", zarnetui::programconfig::get_program_name().c_str(),
                    reinterpret_cast<const char*>(zarnetui::programconfig::get_program_id().c_str()),
                    interpolation.target_rate, interpolation.hookless, interpolation.prime,
                    interpolation.target_draws, interpolation.pace);
        // The same four flags as the renderer holds them, in the same order, so the two lines can
        // be compared and show that the program's choice was passed on.
        const Lumir::QrvInterpolationProfile& profile = Lumir::qrvInterpolationProfile();
        std::printf("renderer profile %d%d%d%d\n", profile.hookless, profile.prime, profile.targetDraws,
                    profile.pace);
        // The target is printed relative to the data folder, whose name differs from run to run.
        // APP_FOLDER_PATH must therefore be in `env`, as a path cannot be made from a null
        // pointer.
        std::printf("cheats %s\nmods %s -> %s\n", g_cheats_id.c_str(), g_mods_from.filename().c_str(),
                    g_mods_to.lexically_relative(std::getenv("APP_FOLDER_PATH")).c_str());
        // Read back from the environment after the run, where --dump-textures leaves its folder
        // name. The substitute text is there because printf cannot take a null pointer for %s.
        const char* dump = std::getenv("QRV_TEX_DUMP");
        std::printf("tex dump %s\n", dump != nullptr ? dump : "(unset)");
    });
}

// Returns the rest of each line that starts with the prefix, in order: "status 7" with "status "
// gives "7". No match gives an empty list, which the callers' comparisons then report. A prefix
// found further inside a line does not count.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line.substr(prefix.size()));
        }
    }
    return out;
}

TEST(Startup, RunsItsStepsAndSeamsInTheirFixedOrder) {
    qrv_test::DataFolder data;
    auto result = run_startup({{"APP_FOLDER_PATH", data.path()}}, {"--show-console"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(lines_with(result.out, "status "), std::vector<std::string>{"7"}) << result.err;
    // The full list is compared, so an added, missing or moved step fails. "autoboot" is absent,
    // as the game is left to the launcher here.
    const std::vector<std::string> steps = {
        "crash handler", "command line", "program config", "file dialogs", "audio device", "controller mappings",
        "game entry", "config folder", "copy mods", "texture packs", "mod input exports", "section table",
        "fonts", "players and bindings", "settings tabs", "launcher", "callbacks", "runtime", "file dialogs closed",
    };
    EXPECT_EQ(lines_with(result.out, "step "), steps);
    // The part before the colon is the step and the rest is the seam. Any "incomplete" line from
    // fake_start would show up between the last entries and fail the comparison.
    const std::vector<std::string> seams = {
        "file dialogs: file dialogs",
        "copy mods: copy mods",
        "texture packs: texture packs",
        "mod input exports: mod input exports",
        "section table: register sections",
        "fonts: fonts",
        "settings tabs: settings tabs",
        "launcher: launcher",
        "runtime: zarnet::start",
        "game status waiting",
        "file dialogs closed: file dialogs closed",
    };
    EXPECT_EQ(lines_with(result.out, "seam "), seams);
    EXPECT_EQ(lines_with(result.out, "config "),
              std::vector<std::string>{"Brawlcrest 64 Varelle|GORM64Varelle|60|0011"});
    EXPECT_EQ(lines_with(result.out, "renderer profile "), std::vector<std::string>{"0011"});
    EXPECT_EQ(lines_with(result.out, "cheats "), std::vector<std::string>{"game"});
    EXPECT_EQ(lines_with(result.out, "mods "), std::vector<std::string>{"mods -> mods"});
    EXPECT_EQ(lines_with(result.out, "tex dump "), std::vector<std::string>{"(unset)"});
    // --show-console is passed above to show that it counts as a known argument.
    EXPECT_EQ(result.err.find("Unknown command-line argument"), std::string::npos) << result.err;
}

// What a crash left half-written goes at the next start, before anything is
// written, also in the earlier versions' form where it names one of the
// program's own files; what another running copy may be writing now stays,
// and so do files users named alike.
TEST(Startup, RemovesOrphanedTemporaryFilesOfTheDataFolder) {
    qrv_test::DataFolder data;
    // Both forms of temporary name are here, and the last entry is the stored cartridge image,
    // named after the game's id: "QrvStartupTest.z64.temp-Ab12Cd".
    const std::vector<fs::path> orphans = {
        data.folder() / "save" / "GORM64Varelle.bin.temp-Ab12Cd",
        data.folder() / "save" / "GORM64Varelle.bin.zarnet-temp-Ab12Cd",
        data.folder() / "general.json.temp-Ab12Cd",
        data.folder() / "graphics.json.temp-Ab12Cd",
        data.folder() / "controls.json.temp-Ab12Cd",
        data.folder() / "mods.json.temp-Ab12Cd",
        data.folder() / (std::string(reinterpret_cast<const char*>(qrv_test::test_game_entry().game_id.c_str())) +
                         ".z64.temp-Ab12Cd"),
    };
    // These endings have six characters too, just like "Ab12Cd", so the ending alone cannot
    // decide. What keeps the files is the name in front of it, which is none of the program's own.
    const std::vector<fs::path> users = {
        data.folder() / "notes.temp-240301",
        data.folder() / "notes.json.temp-backup",
        data.folder() / "mods" / "MyMod.nrm.temp-backup",
        data.folder() / "save" / "game" / "pack.zip.temp-latest",
    };
    // Has the form that is removed above and differs from those files by its age.
    const fs::path young = data.folder() / "general.json.zarnet-temp-Ef34Gh";
    for (const std::vector<fs::path>& list : {orphans, users, std::vector<fs::path>{young}}) {
        for (const fs::path& p : list) {
            fs::create_directories(p.parent_path());
            std::ofstream(p) << "half";
            // The temporary stream has closed by the end of the line before, so the time set here
            // is not overwritten by a late write. Two days back makes a file old; the young one
            // keeps the time of its writing.
            if (p != young) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(48));
        }
    }
    auto result = run_startup({{"APP_FOLDER_PATH", data.path()}});
    ASSERT_TRUE(result.exited) << result.err;
    for (const fs::path& p : orphans) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : users) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(young));
}

TEST(Startup, CommandLineTurnsOnTextureDumpingAndIgnoresUnknownArguments) {
    qrv_test::DataFolder data;
    // One known and one unknown argument together: the unknown one is named on standard error, yet
    // the known one still takes effect and the runtime is still reached, as status 7 shows.
    auto result = run_startup({{"APP_FOLDER_PATH", data.path()}}, {"--dump-textures", "--frobnicate"});
    EXPECT_EQ(lines_with(result.out, "tex dump "), std::vector<std::string>{"texture_dump"});
    EXPECT_NE(result.err.find("[gorm64vx] Unknown command-line argument ignored: --frobnicate"), std::string::npos)
        << result.err;
    EXPECT_EQ(lines_with(result.out, "status "), std::vector<std::string>{"7"});
}

TEST(Startup, AutobootStartsTheGameInsteadOfRegisteringTheLauncher) {
    qrv_test::DataFolder data;
    fs::path image = data.write_test_image("image.z64");
    struct Case {
        const char* name;
        std::string value;
    };
    // A path is checked and stored first; "1" uses the stored copy.
    for (const Case& c : {Case{"path", image.string()}, Case{"stored", "1"}}) {
        // Both cases share one data folder and their order matters: the first run stores the image
        // it was given by path, and the second, with "1", depends on that stored copy.
        auto result = run_startup({{"APP_FOLDER_PATH", data.path()}, {"QRV_AUTOBOOT", c.value}});
        EXPECT_EQ(lines_with(result.out, "status "), std::vector<std::string>{"7"}) << c.name << result.out << result.err;
        auto seams = lines_with(result.out, "seam ");
        EXPECT_EQ(std::count(seams.begin(), seams.end(), "launcher: launcher"), 0) << c.name;
        EXPECT_EQ(std::count(seams.begin(), seams.end(), "game status started"), 1) << c.name;
        auto steps = lines_with(result.out, "step ");
        EXPECT_NE(std::find(steps.begin(), steps.end(), "autoboot"), steps.end()) << c.name;
    }
}

// Takes away root's right to read any file, so a file without read
// permission cannot be read in this process either.
void drop_file_read_override() {
    // Version 3 of the interface spreads the capabilities over two 32-bit words, hence the array
    // of two below. The pid 0 means the calling process.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // Without the current sets there is nothing to edit, so the process goes on with its rights
    // unchanged.
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Dividing by 32 picks the word and the remainder the bit: CAP_DAC_READ_SEARCH is 2, so
        // bit 2 of word 0 is cleared. Just the effective set changes, which is the one the kernel
        // checks when a file is opened.
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    ::syscall(SYS_capset, &header, data);
}

// Each case has one thing wrong with it and expects a message that names the path and the reason.
// The start-up must end at the autoboot step with status 1, without reaching the fake runtime,
// which would give 7.
TEST(Startup, AutobootWithoutAUsableImageSaysExactlyWhatIsWrong) {
    qrv_test::DataFolder data;
    const fs::path folder = data.folder() / "images";
    fs::create_directories(folder);
    const fs::path missing = data.folder() / "missing.z64";
    const fs::path empty = data.folder() / "empty.z64";
    // Creates the empty file and closes it at once. The braces matter: with parentheses the line
    // would declare a new stream called `empty`.
    std::ofstream{empty};
    const fs::path pipe = data.folder() / "pipe.z64";
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The program has to look at the kind of file before it opens it, or this case would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A good image, so the missing permission is the one reason left to refuse it.
    const fs::path unreadable = data.write_test_image("unreadable.z64");
    fs::permissions(unreadable, fs::perms::none);
    const fs::path not_an_image = data.folder() / "notes.txt";
    std::ofstream(not_an_image) << "hello";
    const std::string program = "Brawlcrest 64 Varelle: ";
    struct Case {
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {missing.string(), program + "QRV_AUTOBOOT names " + missing.string() + ", which does not exist.\n"},
        {folder.string(),
         program + "QRV_AUTOBOOT names " + folder.string() + ", which is a folder, not a cartridge image file.\n"},
        {empty.string(), program + "QRV_AUTOBOOT names " + empty.string() + ", which is an empty file.\n"},
        {pipe.string(), program + "QRV_AUTOBOOT names " + pipe.string() + ", which is not a regular file.\n"},
        {unreadable.string(),
         program + "QRV_AUTOBOOT names " + unreadable.string() + ", which cannot be read (Permission denied).\n"},
        {not_an_image.string(), program + "QRV_AUTOBOOT names " + not_an_image.string() +
                                    ", which is not a usable cartridge image for this game (not a cartridge image).\n"},
        {"1", program + "QRV_AUTOBOOT is set, but no valid cartridge image is stored (expected " +
                  (data.folder() / "QrvStartupTest.z64").string() + ").\n"},
    };
    for (const Case& c : cases) {
        // The right to read any file is given up in the child, which matters when the tests run as
        // root; the parent keeps its own.
        auto result = run_startup({{"APP_FOLDER_PATH", data.path()}, {"QRV_AUTOBOOT", c.value}}, {},
                                  drop_file_read_override);
        EXPECT_EQ(lines_with(result.out, "status "), std::vector<std::string>{"1"}) << c.value;
        // An error: on standard error, nothing of it on standard output.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << "\n" << result.err;
        EXPECT_EQ(result.out.find("QRV_AUTOBOOT"), std::string::npos) << result.out;
        auto steps = lines_with(result.out, "step ");
        ASSERT_FALSE(steps.empty());
        // The last step recorded is the one that failed, so neither the callbacks nor the runtime
        // came after it.
        EXPECT_EQ(steps.back(), "autoboot");
    }
}

TEST(Startup, OutputIsLineBufferedEvenIntoAPipe) {
    qrv_test::DataFolder data;
    // The child's standard output is a pipe; a line printed before an exit
    // that flushes nothing arrives only when the stream is line-buffered.
    auto result = zarnet_test::run_in_child([&] {
        setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
        unsetenv("QRV_AUTOBOOT");
        qrv::ProgramOptions options;
        options.game = qrv_test::test_game_entry();
        options.message_box = [](const char*) {};
        // The fake runtime ends the process from inside run_program with _exit, which leaves
        // stdio's buffers unwritten. Into a pipe, standard output is fully buffered by default, so
        // "out line" would be lost unless the start-up had changed that.
        options.start_runtime = [](const zarnet::RuntimeCallbacks&, const zarnet::StartHooks&) {
            std::printf("out line\n");
            std::fprintf(stderr, "err line\n");
            ::_exit(5);
            // Never reached, but it gives the lambda the int result that a runtime's start
            // function has.
            return 0;
        };
        qrv::run_program(0, nullptr, options);
    });
    // 5 comes from the _exit above, so it also shows that the start-up got as far as the runtime.
    EXPECT_EQ(result.exit_status, 5);
    EXPECT_NE(result.out.find("out line\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("err line\n"), std::string::npos) << result.err;
}

// The runtime of the quit cases: quits, then fails to write what the menus
// held when g_unwritten says so (as on a full data folder), then ends with
// g_runtime_status.
bool g_unwritten = false;
// Set in the child before run_program, because quitting_start has the fixed signature of a
// runtime's start and can take no further arguments.
int g_runtime_status = 0;
int quitting_start(const zarnet::RuntimeCallbacks&, const zarnet::StartHooks&) {
    velmoor::quit();
    if (g_unwritten) {
        // Nothing is written to this path; the call just reports a failure, as an option set would
        // that found the disk full.
        zarnetui::config::report_unsaved("The options of mod textmod", "/data/mod_config/textmod.json",
                                         std::make_error_code(std::errc::no_space_on_device), "");
    }
    return g_runtime_status;
}

// A quit that could not write what the menus held ends with status 1, where
// the runtime's own status said success; a runtime's failure keeps its own.
TEST(Startup, AQuitThatCouldNotWriteWhatTheMenusHeldEndsWithStatus1) {
    struct Case {
        const char* name;
        bool unwritten;
        int runtime_status, status;
    };
    // The third row shows that the unwritten file turns a 0 into 1 but does not replace a status
    // that already tells of a failure: 7 stays 7.
    const Case cases[] = {
        {"a file not written", true, 0, 1},
        {"everything written", false, 0, 0},
        {"the runtime failing too", true, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qrv_test::DataFolder data;
        auto result = zarnet_test::run_in_child([&] {
            setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
            unsetenv("QRV_AUTOBOOT");
            unsetenv("QRV_QUIT_AFTER");
            // Clears any quit or start recorded in the process, so the quit seen here is the one
            // that quitting_start makes.
            velmoor::reset_game_status();
            g_unwritten = c.unwritten;
            g_runtime_status = c.runtime_status;
            qrv::ProgramOptions options;
            options.game = qrv_test::test_game_entry();
            options.message_box = [](const char*) {};
            options.start_runtime = quitting_start;
            std::printf("status %d\n", qrv::run_program(0, nullptr, options));
        });
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        // The whole of standard output is compared, so the report of the unwritten file must not
        // appear there.
        EXPECT_EQ(result.out, "status " + std::to_string(c.status) + "\n") << result.err;
        // Compares two truths, so the report has to be present when a file was not written and
        // absent when all were, whatever the runtime's status.
        EXPECT_EQ(result.err.find("could not be written") != std::string::npos, c.unwritten) << result.err;
    }
}

TEST(QuitAfter, AcceptsSecondsAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // A refused text gives no value, which differs from "0", a valid delay of zero seconds. "5s"
    // and "1.2.3" begin with a good number, so the whole text has to be looked at; " 5" and "1e3"
    // are forms that strtod would take.
    const Case cases[] = {
        {"5", 5.0}, {"0", 0.0}, {"1.5", 1.5}, {"0.25", 0.25},
        {"", std::nullopt}, {"-1", std::nullopt}, {"5s", std::nullopt}, {"1.2.3", std::nullopt},
        {" 5", std::nullopt}, {"1e3", std::nullopt}, {".", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qrv::parse_quit_after(c.text), c.seconds) << '"' << c.text << '"';
    }
}

// Without a display, or with one that does not answer (no server at that
// number), the program says which and ends with status 1.
TEST(Startup, WithoutADisplayTheProgramSaysSoAndEndsWithStatus1) {
    // A display number no server uses.
    int unused = 6000;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) unused++;
    // X servers on Linux put their socket at /tmp/.X11-unix/X followed by the display number. With
    // no X6000 there, the name is ":6000"; otherwise the loop goes up to the first free number.
    const std::string silent = ":" + std::to_string(unused);
    struct Case {
        std::string display;  // empty: unset
        std::string message;
    };
    const Case cases[] = {
        {"", "Brawlcrest 64 Varelle needs a display for its window, but none could be opened (no X11 or Wayland "
             "display is set).\n"},
        {silent, "Brawlcrest 64 Varelle could not open the display \"" + silent + "\" that DISPLAY names.\n"
                 "Check that its display server is running and lets this user connect, or name another.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        qrv_test::DataFolder data;
        auto result = zarnet_test::run_in_child([&] {
            // Unset and not set to an empty text, to give the program an environment without any
            // display.
            if (c.display.empty()) {
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", c.display.c_str(), 1);
            }
            // With these gone, neither a Wayland session nor a driver chosen in the tester's shell
            // can supply a window and hide the failure.
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("QRV_AUTOBOOT");
            setenv("APP_FOLDER_PATH", data.path().c_str(), 1);
            qrv::ProgramOptions options;
            options.game = qrv_test::test_game_entry();
            options.message_box = [](const char*) {};
            // 100 is added so that a return cannot pass for the expected end: a returned 1 would
            // become 101, while the check below accepts just the 1 with which the program itself
            // exits.
            std::exit(qrv::run_program(0, nullptr, options) + 100); // must not return
        });
        ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
