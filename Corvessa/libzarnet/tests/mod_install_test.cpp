// The installer's own folder as the mod system's start finds it: what the
// recovery may touch (only a folder the installer made, as its owner file
// says, not held by a running batch) and what it leaves (a folder or a link
// of that name a user made, a record it cannot read, a file a user put where
// the installer's copy was).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <cstring>

#include "child_process.hpp"
#include "zarnet/mod_install.hpp"

namespace fs = std::filesystem;
using zarnet::mods::InstallWork;
using zarnet::mods::detail::InstallStep;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root` with its bytes (links by their target).
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).generic_string();
        if (e.is_symlink()) files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) files[rel] = "<dir>";
        else files[rel] = read_file(e.path());
    }
    return files;
}

// The commit's step after which the process is killed.
InstallStep kill_after_step{};
std::string kill_after_name;
int kill_after(InstallStep step, const std::string& name, bool after) {
    if (after && step == kill_after_step && name == kill_after_name) ::kill(::getpid(), SIGKILL);
    return 0;
}

class InstallRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "install-recovery-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        mods = root / "mods";
        outside = root / "outside";
        fs::create_directories(mods);
        fs::create_directories(outside);
    }
    void TearDown() override {
        zarnet::mods::detail::set_install_step_call(nullptr);
        zarnet::mods::detail::set_install_lock_call(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Prepares `bytes` as the new "a.nzm" and commits it in a child killed
    // right after `step` of "a.nzm".
    void commit_killed_after(InstallStep step, const std::string& bytes) {
        const zarnet_test::ChildResult child = zarnet_test::run_in_child([&] {
            const int dir = ::open(mods.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int error = 0;
            std::unique_ptr<InstallWork> work = InstallWork::create(dir, mods, error);
            if (!work) ::_exit(2);
            const int fd = work->create_prepared("a.nzm");
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) ::_exit(3);
            ::close(fd);
            kill_after_step = step;
            kill_after_name = "a.nzm";
            zarnet::mods::detail::set_install_step_call(&kill_after);
            work->commit({{"a.nzm"}, {}});
            ::_exit(4);
        });
        ASSERT_EQ(child.signal, SIGKILL) << child.exit_status << child.err;
    }

    // The one installer's folder in the mods folder.
    fs::path work_folder() {
        fs::path found;
        for (const fs::directory_entry& e : fs::directory_iterator(mods)) {
            if (zarnet::mods::is_install_work_name(e.path().filename().string())) found = e.path();
        }
        return found;
    }

    fs::path root, mods, outside;
};

// Names of the installer's form that it did not make: a folder without its
// owner file (a user's, with files in it), one whose owner file says
// something else, a link to a folder that looks like the installer's, and a
// file. The start leaves all of them, and what the link leads to.
TEST_F(InstallRecovery, NamesOfTheInstallersFormItDidNotMakeAreLeftAlone) {
    write_file(mods / ".zarnet-install-abc123" / "notes.txt", "mine");
    write_file(mods / ".zarnet-install-abc124" / "owner", "someone else\n");
    write_file(mods / ".zarnet-install-abc124" / "new" / "a.nzm", "mine too");
    write_file(outside / "owner", "zarnet mod installer\n");
    write_file(outside / "new" / "a.nzm", "kept outside");
    fs::create_directory_symlink(outside, mods / ".zarnet-install-linked");
    write_file(mods / ".zarnet-install-file00", "a file");
    write_file(mods / ".zarnet-install-toolong", "not the form");
    const auto before = snapshot(root);
    zarnet::mods::recover_interrupted_installations(mods);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(zarnet::mods::is_install_work_name(".zarnet-install-abc123"));
    EXPECT_FALSE(zarnet::mods::is_install_work_name(".zarnet-install-toolong"));
    EXPECT_FALSE(zarnet::mods::is_install_work_name(".zarnet-install-ab.12c"));
    EXPECT_FALSE(zarnet::mods::is_install_work_name("zarnet-install-abc123"));
}

// A commit killed once its copy was in place, after which the user put a
// file of their own at that name: the start takes back nothing it cannot
// prove its own (the file is not the copy it made, by its inode), so the
// user's file stays, and so does the previous version, kept in the
// installer's folder (never loaded) and named on standard error.
TEST_F(InstallRecovery, AFileTheUserPutWhereTheCopyWasStays) {
    write_file(mods / "a.nzm", "previous");
    commit_killed_after(InstallStep::Place, "new");
    ASSERT_EQ(read_file(mods / "a.nzm"), "new");
    fs::remove(mods / "a.nzm");
    write_file(mods / "a.nzm", "the user's own");
    const fs::path work = work_folder();
    ASSERT_FALSE(work.empty());
    testing::internal::CaptureStderr();
    zarnet::mods::recover_interrupted_installations(mods);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(mods / "a.nzm"), "the user's own");
    EXPECT_EQ(read_file(work / "old" / "a.nzm"), "previous");
    EXPECT_NE(said.find("The previous a.nzm could not be put back (" + std::string(std::strerror(EEXIST)) +
                        "); it is kept in \"" + (work / "old" / "a.nzm").string() + "\"."),
              std::string::npos)
        << said;
    // Once the user's file is gone, the next start puts the previous one back.
    fs::remove(mods / "a.nzm");
    zarnet::mods::recover_interrupted_installations(mods);
    EXPECT_EQ(read_file(mods / "a.nzm"), "previous");
    EXPECT_TRUE(work_folder().empty());
}

// A record the start cannot read (cut short, written over) proves nothing:
// the folder stays as it is, and the line says so.
TEST_F(InstallRecovery, AJournalThatDoesNotReadLeavesTheFolderAsItIs) {
    write_file(mods / "a.nzm", "previous");
    commit_killed_after(InstallStep::Aside, "new");
    const fs::path work = work_folder();
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(fs::exists(work / "journal-0"));
    write_file(work / "journal-0", "zarnet mod install 1\nput 612e6e7a6d");
    const auto before = snapshot(root);
    testing::internal::CaptureStderr();
    zarnet::mods::recover_interrupted_installations(mods);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(snapshot(root), before);
    EXPECT_NE(said.find((work / "journal-0").string() + " cannot be read; " + work.string() + " is left as it is."),
              std::string::npos)
        << said;
}

// A file system without locks: flock fails as it does there.
int no_locks(int, int) {
    errno = ENOLCK;
    return -1;
}

// The owner file's record of the process that made a batch, as a start
// judges it: with locks the lock is the proof (a batch of an earlier version
// took it without recording so), without them the record asked of the
// running processes. A batch whose program runs stays, one whose program
// ended goes, and one it cannot judge stays with a line saying why.
TEST_F(InstallRecovery, TheOwnerFileTellsAStartWhetherTheBatchsProgramHasEnded) {
    // This process's own record, as a batch made now writes it.
    std::string own;
    {
        const int dir = ::open(mods.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = 0;
        std::unique_ptr<InstallWork> work = InstallWork::create(dir, mods, error);
        ASSERT_TRUE(work) << std::strerror(error);
        own = read_file(work->path() / "owner");
        work.reset();
        ::close(dir);
    }
    ASSERT_TRUE(work_folder().empty());
    const std::string line = "zarnet mod installer\n";
    ASSERT_TRUE(own.starts_with(line + "process " + std::to_string(::getpid()) + " ")) << own;
    ASSERT_TRUE(own.ends_with(" held\n")) << own;
    std::vector<std::string> fields;  // process, pid, start, boot, pid namespace, held
    for (std::string rest = own.substr(line.size(), own.size() - line.size() - 1); !rest.empty();) {
        const std::size_t space = rest.find(' ');
        fields.push_back(rest.substr(0, space));
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    ASSERT_EQ(fields.size(), 6u) << own;
    const auto record = [&](std::string pid, std::string start, std::string boot, std::string pid_namespace,
                            const char* held) {
        return line + "process " + pid + " " + start + " " + boot + " " + pid_namespace + " " + held + "\n";
    };
    const std::string& pid = fields[1];
    const std::string& start = fields[2];
    const std::string& boot = fields[3];
    const std::string& pid_namespace = fields[4];
    std::string ended_pid;  // a child reaped: its pid names no process
    {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ASSERT_GT(child, 0);
        ::waitpid(child, nullptr, 0);
        ended_pid = std::to_string(child);
    }
    enum Verdict { Goes, Stays, StaysSaid };
    struct Case {
        const char* what;
        std::string owner;
        bool locks;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"an earlier version's, with locks", line, true, Goes},
        {"an earlier version's, where flock fails", line, false, StaysSaid},
        {"one whose batch held its lock, now free", record(pid, start, boot, pid_namespace, "held"), true, Goes},
        {"a running program's that could not lock it, with locks", record(pid, start, boot, pid_namespace, "unheld"),
         true, Stays},
        {"a running program's, where flock fails", record(pid, start, boot, pid_namespace, "unheld"), false, Stays},
        {"its pid given again to another process", record(pid, start + "1", boot, pid_namespace, "unheld"), false,
         Goes},
        {"a process that ended", record(ended_pid, start, boot, pid_namespace, "unheld"), false, Goes},
        {"another boot's", record(pid, start, "00000000-0000-0000-0000-000000000000", pid_namespace, "unheld"), false,
         Goes},
        {"a process of another pid namespace", record(pid, start, boot, "pid:[1]", "unheld"), false, StaysSaid},
        {"a process that could not be read", record(pid, "-", boot, pid_namespace, "unheld"), false, StaysSaid},
        {"a record that does not read", line + "process " + pid + "\n", false, Stays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path work = mods / ".zarnet-install-case01";
        write_file(work / "owner", c.owner);
        write_file(work / "new" / "a.nzm", "prepared");
        fs::create_directories(work / "old");
        zarnet::mods::detail::set_install_lock_call(c.locks ? nullptr : &no_locks);
        testing::internal::CaptureStderr();
        zarnet::mods::recover_interrupted_installations(mods);
        const std::string said = testing::internal::GetCapturedStderr();
        zarnet::mods::detail::set_install_lock_call(nullptr);
        EXPECT_EQ(fs::exists(work), c.verdict != Goes);
        if (c.verdict == StaysSaid) {
            EXPECT_NE(said.find("[mods] " + work.string() + " is left as it is: "), std::string::npos) << said;
            EXPECT_NE(said.find(", so whether the program that made it has ended cannot be told."), std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said, "");
        }
        fs::remove_all(work);
    }
}

} // namespace
