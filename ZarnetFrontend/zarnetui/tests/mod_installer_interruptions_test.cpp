// The mod installer's batches cut short and met by another start: killed at
// every step of an install and of the next start's recovery, started again
// from a copy of the folder or read-only, and a second start while a batch
// is prepared or stopped inside its commit, with and without locks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "mod_installer_support.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarnet_test::installer_support;
using zarnetui::ModInstaller;
using zarnet_test::ZipWriter;

// A file system without locks: flock fails as it does there.
int no_locks(int, int) {
    errno = ENOLCK;
    return -1;
}

// A batch still waiting for its question ("Overwrite Mods?") is its
// program's: another start of the program leaves its prepared copy, and it
// commits as usual. One whose program ended with the question open is gone
// at the next start, and nothing else with it. So with locks, and where
// every flock fails (the owner file tells which process made the batch).
TEST_F(ModInstallerTest, APreparedBatchGoesAtTheNextStartOnceItsProgramHasEnded) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "where flock fails");
        zarnet::mods::detail::set_install_lock_call(locks ? nullptr : &no_locks);
        fs::remove_all(mods);
        fs::create_directories(mods);
        write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0"));
        ASSERT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "1.0.0"}}));
        {
            const ModInstaller::Result asked = prepare({drop("coolmod.nzm", nzm("coolmod", "2.0.0"))});
            const zarnet_test::ChildResult other = zarnet_test::run_in_child([] { zarnet::mods::initialize_mods(); });
            EXPECT_TRUE(other.exited && other.exit_status == 0) << other.err;
            EXPECT_EQ(prepared_files(), std::vector<std::string>{"coolmod.nzm"});
            overwrite(asked);
        }
        EXPECT_EQ(read_file(mods / "coolmod.nzm"), nzm("coolmod", "2.0.0"));
        EXPECT_TRUE(installer_folders().empty());

        const fs::path update = drop("coolmod.nzm", nzm("coolmod", "3.0.0"));
        const zarnet_test::ChildResult quit = zarnet_test::run_in_child([&] {
            const ModInstaller::Result asked = prepare({update});
            std::fflush(stdout);
            ::_exit(asked.pending_installations.size() == 1 ? 0 : 1);  // the program ends with the question open
        });
        EXPECT_TRUE(quit.exited && quit.exit_status == 0) << quit.err;
        EXPECT_EQ(prepared_files(), std::vector<std::string>{"coolmod.nzm"});
        zarnet::mods::initialize_mods();
        zarnet::mods::stop_mod_saver();
        EXPECT_TRUE(installer_folders().empty());
        EXPECT_EQ(mod_files(), std::vector<std::string>{"coolmod.nzm"});
        EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"coolmod", "2.0.0"}}));
    }
    zarnet::mods::initialize_mods();
}

// A folder mod whose update leaves a folder that cannot be removed (a
// read-only folder inside it, for a user whom permissions bind): the update
// is installed and says so, the previous version neither loads nor is
// scanned, and the next update and the next start work beside it.
// The installer's steps counted through its seam: the one numbered
// `kill_at` ends the process as a SIGKILL would, at once and with nothing
// run after it.
int install_steps_seen = 0;
int install_kill_at = 0;
int kill_at_install_step(zarnet::mods::detail::InstallStep, const std::string&, bool) {
    if (++install_steps_seen == install_kill_at) ::kill(::getpid(), SIGKILL);
    return 0;
}

// Runs `body` in a child process killed at its installer step `step`; true
// when it was killed there, false when it ran through (fewer steps).
bool killed_at_install_step(int step, const std::function<void()>& body) {
    const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
        install_kill_at = step;
        install_steps_seen = 0;
        zarnet::mods::detail::set_install_step_call(&kill_at_install_step);
        body();
    });
    EXPECT_TRUE(child.signal == SIGKILL || (child.exited && child.exit_status == 0)) << child.err;
    return child.signal == SIGKILL;
}

// A copy of the folder `from` at `to` whose files are links to the same
// inodes (the installer knows its prepared copies by them); symlinks are
// copied as they are.
void link_tree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        const fs::path target = to / e.path().filename();
        if (e.is_symlink()) {
            fs::copy_symlink(e.path(), target);
        } else if (e.is_directory()) {
            link_tree(e.path(), target);
        } else {
            fs::create_hard_link(e.path(), target);
        }
    }
}

// Updates as users make them, each killed before and after every step of
// its commit (every rename, every removal, the journal and its mark), and
// then the program started again: the mod system's start, before its first
// scan, finds one whole version of the mod, the old or the new, with its own
// library, nothing of the installer is left, and the user's own files beside
// it (their "…old" and "…new" among them) are as they were. The start itself
// is killed at each of its steps as well, and the next start still ends so.
TEST_F(ModInstallerTest, AnInstallKilledAtAnyStepIsWholeAtTheNextStart) {
    // Forks need a process of one thread: the mod list's saver waits.
    zarnet::mods::stop_mod_saver();
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const std::map<std::string, std::string> users_files = {
        {"code.nzm.old", "my backup of 0.9"}, {"code.nzm.new", "notes"},   {"libcode.so.old", "a library of mine"},
        {"coolmod.nzm.old", "my backup of 0.9"}, {"coolmod.nzm.new", "notes"},
    };
    write_file(outside / "victim", "keep me");
    struct Version {
        std::string id, version;
        std::map<std::string, std::string> files;  // the mod's own files, by their place under the mods folder
    };
    const Version code_1{"code", "1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const Version code_2{"code", "2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const Version folder_1{"coolmod",
                           "1.0.0",
                           {{"coolmod.nzm", "<dir>"},
                            {"coolmod.nzm/mod.json", manifest("coolmod", "Cool Mod", "1.0.0")},
                            {"coolmod.nzm/sub", "<dir>"},
                            {"coolmod.nzm/sub/notes.txt", "notes"},
                            {"coolmod.nzm/link", "-> " + (outside / "victim").string()}}};
    const Version file_2{"coolmod", "2.0.0", {{"coolmod.nzm", nzm("coolmod", "2.0.0")}}};
    const Version named_1{"coolmod", "1.0.0", {{"coolmod.nzm", nzm("coolmod", "1.0.0")}}};
    const Version renamed_2{"coolmod", "2.0.0", {{"coolmod-2.nzm", nzm("coolmod", "2.0.0")}}};
    const Version none{"", "", {}};
    struct Update {
        const char* what;
        const Version& before;
        const Version& after;
        std::function<void()> install_before;
        std::function<std::vector<fs::path>()> dropped;
    };
    const std::vector<Update> updates = {
        // Installed versions are written as an install leaves them.
        {"a mod with its library", code_1, code_2,
         [&] {
             write_file(mods / "code.nzm", nzm("code", "1.0.0"));
             write_file(mods / "libcode.so", "library 1");
         },
         [&] { return std::vector<fs::path>{drop("Code.zip", code("2.0.0", "library 2"))}; }},
        {"a new mod with its library", none, code_2, [] {},
         [&] { return std::vector<fs::path>{drop("Code.zip", code("2.0.0", "library 2"))}; }},
        {"a folder mod replaced by a file", folder_1, file_2,
         [&] {
             fs::create_directories(mods / "coolmod.nzm" / "sub");
             write_file(mods / "coolmod.nzm" / "mod.json", manifest("coolmod", "Cool Mod", "1.0.0"));
             write_file(mods / "coolmod.nzm" / "sub" / "notes.txt", "notes");
             fs::create_symlink(outside / "victim", mods / "coolmod.nzm" / "link");
         },
         [&] { return std::vector<fs::path>{drop("coolmod.nzm", nzm("coolmod", "2.0.0"))}; }},
        {"the same mod under a new name", named_1, renamed_2,
         [&] { write_file(mods / "coolmod.nzm", nzm("coolmod", "1.0.0")); },
         [&] { return std::vector<fs::path>{drop("coolmod-2.nzm", nzm("coolmod", "2.0.0"))}; }},
    };
    // The mods folder holds one whole version and the user's files, nothing else.
    const auto whole_version = [&](const Update& u) {
        const auto found = listed();
        EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
            << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
        EXPECT_TRUE(installer_folders().empty()) << installer_folders().front();
        const Version& v = found.empty() ? u.before : found.begin()->second == u.after.version ? u.after : u.before;
        if (v.id.empty()) {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(found, (std::map<std::string, std::string>{{v.id, v.version}}));
        }
        std::map<std::string, std::string> expected = users_files;
        expected.insert(v.files.begin(), v.files.end());
        EXPECT_EQ(snapshot(mods), expected);
        EXPECT_EQ(read_file(outside / "victim"), "keep me");
        return &v == &u.after;
    };
    for (const Update& u : updates) {
        int steps = 0, commits_finished = 0;
        const auto set_up = [&] {
            fs::remove_all(mods);
            fs::create_directories(mods);
            for (const auto& [name, bytes] : users_files) write_file(mods / name, bytes);
            u.install_before();
            listed();
        };
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(u.what) + ", killed at step " + std::to_string(step));
            set_up();
            const std::vector<fs::path> paths = u.dropped();
            if (!killed_at_install_step(step, [&] { install(paths); })) {
                // Past its last step: it ran through.
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_TRUE(whole_version(u));
                break;
            }
            steps++;
            // The next start killed at each of its own steps, then one that
            // runs through, each from the folder as the kill left it.
            const fs::path left = root / "left";
            fs::remove_all(left);
            link_tree(mods, left);
            for (int start_step = 1;; start_step++) {
                SCOPED_TRACE("the start killed at its step " + std::to_string(start_step));
                fs::remove_all(mods);
                link_tree(left, mods);
                const bool killed = killed_at_install_step(start_step, [] { zarnet::mods::initialize_mods(); });
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                commits_finished += whole_version(u);
                if (!killed) break;
            }
        }
        // Every step was met, and kills fall on both sides of the commit.
        EXPECT_GT(steps, 8) << u.what;
        EXPECT_GT(commits_finished, 0) << u.what;
    }
    zarnet::mods::initialize_mods();
}

// What a start makes of a mod whose update was cut short, for the tests
// below: "" when it is sound (one whole version listed, its files and no
// others of it in the mods folder; or the mod not listed and named in a scan
// error that says where the rest of it is kept), else what is wrong.
struct ModVersion {
    std::string version;                        // empty: the mod is not installed
    std::map<std::string, std::string> files;   // by file name in the mods folder
};
std::string judge_start(const fs::path& mods, const std::string& id, const std::vector<ModVersion>& versions) {
    zarnet::mods::scan_mods();
    std::map<std::string, std::string> found;
    for (const auto& mod : zarnet::mods::get_all_mod_details("installer-test")) {
        found[mod.mod_id] = mod.version.to_string();
    }
    std::map<std::string, std::string> files;  // the mod's files found, outside the installer's folders
    std::set<std::string> names;
    for (const ModVersion& v : versions) {
        for (const auto& [name, bytes] : v.files) names.insert(name);
    }
    for (const std::string& name : names) {
        if (fs::exists(fs::symlink_status(mods / name))) files[name] = read_file(mods / name);
    }
    std::string said;
    for (const auto& failure : zarnet::mods::get_scan_errors()) {
        said += zarnet::mods::describe_open_failure(failure) + "\n";
    }
    const auto listing = [&] {
        std::string text = "listed:";
        for (const auto& [mod_id, version] : found) text += " " + mod_id + " " + version;
        text += "; files:";
        for (const auto& [name, bytes] : files) text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
        return text + "; said: " + (said.empty() ? "nothing" : said);
    };
    if (const auto listed = found.find(id); listed != found.end()) {
        for (const ModVersion& v : versions) {
            if (v.version != listed->second) continue;
            return v.files == files ? "" : id + " is listed with files of another version; " + listing();
        }
        return "an unknown version is listed; " + listing();
    }
    const auto not_installed = [](const ModVersion& v) { return v.files.empty(); };
    if (files.empty() && std::any_of(versions.begin(), versions.end(), not_installed)) {
        return "";  // the mod as it was before it was installed
    }
    for (const auto& failure : zarnet::mods::get_scan_errors()) {
        const std::string said_of_it = zarnet::mods::describe_open_failure(failure);
        if (names.contains(failure.mod_path.filename().string()) &&
            said_of_it.find((mods / ".zarnet-install-").string()) != std::string::npos) {
            return "";
        }
    }
    return id + " is neither loaded whole nor named with where the rest of it is kept; " + listing();
}

// Updates killed at every step of their commit, then started from a copy of
// the data folder made with "cp -a" (a restore from a backup, a move to a new
// disk: the journal no longer knows its copies by their inodes) and from the
// folder read-only: a start that cannot finish or take back the commit loads
// no mod of two versions (v2's file with v1's library) and drops none without
// naming it and where the rest of it is kept, at every start; installing the
// update again over the copy mends it for good. A later start of the
// original, writable, mends it to one whole version as before.
TEST_F(ModInstallerTest, AnUpdateAStartCannotMendIsNotLoadedAndIsNamedUntilOneCan) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const ModVersion code_1{"1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const ModVersion code_2{"2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const ModVersion named_1{"1.0.0", {{"coolmod.nzm", nzm("coolmod", "1.0.0")}}};
    const ModVersion renamed_2{"2.0.0", {{"coolmod-2.nzm", nzm("coolmod", "2.0.0")}}};
    struct Update {
        const char* what;
        std::string id;
        std::vector<ModVersion> versions;  // before, after
        std::string dropped_name, dropped;
    };
    const std::vector<Update> updates = {
        {"a mod with its library", "code", {code_1, code_2}, "Code.zip", code("2.0.0", "library 2")},
        {"a new mod with its library", "code", {{}, code_2}, "Code.zip", code("2.0.0", "library 2")},
        {"the same mod under a new name", "coolmod", {named_1, renamed_2}, "coolmod-2.nzm", nzm("coolmod", "2.0.0")},
    };
    const fs::path left = root / "left", copy = root / "copy";
    for (const Update& u : updates) {
        int mixed = 0;  // kills that left files of two versions (or a mod without its library)
        for (int step = 1;; step++) {
            SCOPED_TRACE(std::string(u.what) + ", killed at step " + std::to_string(step));
            fs::remove_all(data);
            fs::create_directories(mods);
            for (const auto& [name, bytes] : u.versions[0].files) write_file(mods / name, bytes);
            listed();
            const fs::path dropped = drop(u.dropped_name, u.dropped);
            if (!killed_at_install_step(step, [&] { install({dropped}); })) break;
            std::map<std::string, std::string> now;
            for (const auto& [name, bytes] : u.versions[1].files) {
                if (fs::exists(mods / name)) now[name] = read_file(mods / name);
            }
            for (const auto& [name, bytes] : u.versions[0].files) {
                if (fs::exists(mods / name)) now[name] = read_file(mods / name);
            }
            mixed += now != u.versions[0].files && now != u.versions[1].files;
            fs::remove_all(left);
            link_tree(data, left);

            // The copy, twice over, then the update installed again over it.
            fs::remove_all(copy);
            ASSERT_EQ(std::system(("cp -a '" + data.string() + "' '" + copy.string() + "'").c_str()), 0);
            zarnet::register_config_path(copy);
            for (int start = 0; start < 2; start++) {
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_EQ(judge_start(copy / "mods", u.id, u.versions), "") << "the copy's start " << start;
            }
            const auto errors = zarnet::mods::get_scan_errors();
            const bool refused = std::any_of(errors.begin(), errors.end(), [](const auto& failure) {
                return failure.error_param.find("its installation did not finish") != std::string::npos;
            });
            if (refused && u.versions[0].files.contains("libcode.so")) {
                // A second copy of the mod the user keeps, named before it, does not load beside a library in flux.
                write_file(copy / "mods" / "code-0.nzm", nzm("code", "1.0.0"));
                zarnet::mods::initialize_mods();
                zarnet::mods::stop_mod_saver();
                EXPECT_EQ(judge_start(copy / "mods", u.id, u.versions), "") << "the copy beside another of the mod";
                fs::remove(copy / "mods" / "code-0.nzm");
                listed();
            }
            EXPECT_EQ(install({dropped}), std::vector<std::string>{});
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(copy / "mods", u.id, {u.versions[1]}), "") << "the copy after the update again";
            // (A copy under the mod's other name that the cut commit had not
            // moved aside yet stays, refused as a duplicate of the new one.)
            for (const auto& failure : zarnet::mods::get_scan_errors()) {
                EXPECT_EQ(failure.error, zarnet::mods::ModOpenError::DuplicateMod)
                    << zarnet::mods::describe_open_failure(failure);
            }
            for (const fs::directory_entry& e : fs::directory_iterator(copy / "mods")) {
                EXPECT_FALSE(zarnet::mods::is_install_work_name(e.path().filename().string())) << e.path();
            }
            zarnet::register_config_path(data);

            // Read-only, for a user whom permissions bind.
            if (::geteuid() == 0) {
                const uid_t user = zarnet_test::ordinary_user_id;
                for (const fs::directory_entry& e : fs::recursive_directory_iterator(data)) {
                    ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0);
                }
                ASSERT_EQ(::chown(data.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
                ASSERT_EQ(::chown(root.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
            }
            fs::permissions(mods, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            const zarnet_test::ChildResult read_only = zarnet_test::run_as_ordinary_user([&] {
                std::string failures;
                for (int start = 0; start < 2; start++) {
                    zarnet::mods::initialize_mods();
                    zarnet::mods::stop_mod_saver();
                    if (std::string wrong = judge_start(mods, u.id, u.versions); !wrong.empty()) {
                        failures += "the read-only start " + std::to_string(start) + ": " + wrong + "\n";
                    }
                }
                return failures;
            });
            EXPECT_TRUE(read_only.exited && read_only.exit_status == 0) << read_only.err;
            fs::permissions(mods, fs::perms::owner_all, fs::perm_options::add);

            // The original, writable: one whole version, nothing of the installer left.
            fs::remove_all(data);
            link_tree(left, data);
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(mods, u.id, u.versions), "");
            EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
                << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
            EXPECT_TRUE(installer_folders().empty());
        }
        EXPECT_GT(mixed, 0) << u.what;
    }
    zarnet::mods::initialize_mods();
}

// A child process that may stop where its body calls pause_here(), until
// the test lets it go on: the test learns of the stop through a pipe, never
// by waiting for a time.
class PausedChild {
public:
    explicit PausedChild(const std::function<void()>& body) {
        int out[2], err[2], stop[2], go[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(stop) != 0 || ::pipe(go) != 0) std::abort();
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (const int fd : {out[0], out[1], err[0], err[1], stop[0], go[1]}) ::close(fd);
            stop_fd() = stop[1];
            go_fd() = go[0];
            body();
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(0);
        }
        for (const int fd : {out[1], err[1], stop[1], go[0]}) ::close(fd);
        out_ = out[0];
        err_ = err[0];
        stop_ = stop[0];
        go_ = go[1];
    }
    ~PausedChild() { finish(); }

    // In the child: tells the test, then waits until it lets the child go on
    // (it closes its end of the pipe).
    static void pause_here() {
        char byte = 1;
        if (::write(stop_fd(), &byte, 1) != 1) ::_exit(3);
        while (::read(go_fd(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // True once the child stops; false when it ended without stopping.
    bool stopped() {
        char byte = 0;
        ssize_t n;
        while ((n = ::read(stop_, &byte, 1)) < 0 && errno == EINTR) {
        }
        return n == 1;
    }
    // Lets it go on and waits for its end.
    zarnet_test::ChildResult finish() {
        if (pid_ <= 0) return result_;
        ::close(go_);
        ::close(stop_);
        result_ = zarnet_test::collect_child(pid_, out_, err_);
        pid_ = -1;
        return result_;
    }

private:
    static int& stop_fd() {
        static int fd = -1;
        return fd;
    }
    static int& go_fd() {
        static int fd = -1;
        return fd;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, stop_ = -1, go_ = -1;
    zarnet_test::ChildResult result_;
};

// The installer's steps counted through its seam; at the one numbered
// `install_pause_at` the process stops (PausedChild::pause_here).
int install_pause_at = 0;
int pause_at_install_step(zarnet::mods::detail::InstallStep, const std::string&, bool) {
    if (++install_steps_seen == install_pause_at) PausedChild::pause_here();
    return 0;
}

// An update stopped at each step of its commit (and with "Overwrite Mods?"
// open, before it) while a second start of the program runs, with locks
// and where flock fails in every process: the second start leaves the batch
// of the program that still runs, and loads no mod of two versions nor drops
// one without naming it; the update goes on and says what a third start
// then finds. A program that moves the new mod away meanwhile makes the
// update fail, never say it was installed.
TEST_F(ModInstallerTest, ASecondStartLeavesTheBatchOfAProgramStillRunning) {
    zarnet::mods::stop_mod_saver();  // forks need a process of one thread
    const auto code = [](const std::string& version, const std::string& library) {
        return bytes_of(ZipWriter().add("Code/code.nzm", nzm("code", version)).add("Code/libcode.so", library));
    };
    const ModVersion code_1{"1.0.0", {{"code.nzm", nzm("code", "1.0.0")}, {"libcode.so", "library 1"}}};
    const ModVersion code_2{"2.0.0", {{"code.nzm", nzm("code", "2.0.0")}, {"libcode.so", "library 2"}}};
    const auto set_up = [&] {
        fs::remove_all(mods);
        fs::create_directories(mods);
        for (const auto& [name, bytes] : code_1.files) write_file(mods / name, bytes);
        listed();
        return drop("Code.zip", code("2.0.0", "library 2"));
    };
    // The update in a child that stops at its step `pause`, the question
    // being open at 0; what it said on standard output, one line each.
    const auto update = [&](const fs::path& dropped, int pause) {
        return [&, dropped, pause] {
            install_steps_seen = 0;
            install_pause_at = pause;
            zarnet::mods::detail::set_install_step_call(&pause_at_install_step);
            const ModInstaller::Result asked = prepare({dropped});
            if (pause == 0) PausedChild::pause_here();
            std::vector<std::string> errors;
            ModInstaller::finish_mod_installation(asked, errors);
            for (const std::string& error : errors) std::printf("%s\n", error.c_str());
        };
    };
    for (const bool locks : {true, false}) {
        zarnet::mods::detail::set_install_lock_call(locks ? nullptr : &no_locks);
        int stops = 0;
        for (int pause = 0;; pause++) {
            SCOPED_TRACE(std::string(locks ? "with locks" : "where flock fails") + ", stopped at step " +
                         std::to_string(pause));
            const fs::path dropped = set_up();
            PausedChild first(update(dropped, pause));
            if (!first.stopped()) {
                EXPECT_EQ(first.finish().out, "");
                break;
            }
            stops++;
            const zarnet_test::ChildResult second = zarnet_test::run_in_child([&] {
                zarnet::mods::initialize_mods();
                std::printf("%s", judge_start(mods, "code", {code_1, code_2}).c_str());
            });
            EXPECT_TRUE(second.exited && second.exit_status == 0) << second.err;
            const std::string judged = second.out.substr(second.out.rfind('\n') + 1);
            EXPECT_EQ(judged, "") << "the second start";
            const zarnet_test::ChildResult ended = first.finish();
            EXPECT_TRUE(ended.exited && ended.exit_status == 0) << ended.err;
            EXPECT_EQ(ended.out, "") << "the update said";
            zarnet::mods::initialize_mods();
            zarnet::mods::stop_mod_saver();
            EXPECT_EQ(judge_start(mods, "code", {ended.out.empty() ? code_2 : code_1}), "") << "the third start";
            EXPECT_TRUE(zarnet::mods::get_scan_errors().empty())
                << zarnet::mods::describe_open_failure(zarnet::mods::get_scan_errors().front());
            EXPECT_TRUE(installer_folders().empty());
        }
        EXPECT_GT(stops, 10);

        // Another program takes the new code.nzm away once the library is in place.
        SCOPED_TRACE(locks ? "with locks" : "where flock fails");
        const fs::path dropped = set_up();
        PausedChild first([&] {
            zarnet::mods::detail::set_install_step_call(
                [](zarnet::mods::detail::InstallStep step, const std::string& name, bool after) {
                    if (step == zarnet::mods::detail::InstallStep::Place && name == "libcode.so" && after) {
                        PausedChild::pause_here();
                    }
                    return 0;
                });
            std::vector<std::string> errors;
            ModInstaller::finish_mod_installation(prepare({dropped}), errors);
            for (const std::string& error : errors) std::printf("%s\n", error.c_str());
        });
        ASSERT_TRUE(first.stopped());
        fs::rename(mods / "code.nzm", outside / "code.nzm");
        const zarnet_test::ChildResult ended = first.finish();
        EXPECT_EQ(ended.out, "Unable to install code.nzm: code.nzm was moved or replaced by another program while it "
                             "was put in place. Nothing of code.nzm was installed.\n");
        zarnet::mods::initialize_mods();
        zarnet::mods::stop_mod_saver();
        EXPECT_EQ(judge_start(mods, "code", {code_1}), "");
        EXPECT_TRUE(installer_folders().empty());
    }
    zarnet::mods::initialize_mods();
}

// The scan's duplicate rule, asked about the mods folder as the install

}  // namespace
