#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "zarnet/files.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

class SafeWriteTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;
    void SetUp() override {
        dir = zarnet_test::make_temp_folder("zarnet-files");
        file = dir / "general.json";
    }
    void TearDown() override {
        zarnet::detail::set_file_fault_call(nullptr);
        fs::remove_all(dir);
    }

    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool write(const std::string& text) {
        {
            auto out = zarnet::open_output_file_with_backup(file);
            if (!out.good()) return false;
            out << text;
        }
        return zarnet::finalize_output_file_with_backup(file);
    }
};

TEST_F(SafeWriteTest, FirstWriteCreatesTheFileWithoutBackup) {
    ASSERT_TRUE(write("one"));
    EXPECT_EQ(slurp(file), "one");
    EXPECT_FALSE(fs::exists(dir / "general.json.temp"));
    EXPECT_FALSE(fs::exists(dir / "general.json.bak"));
}

TEST_F(SafeWriteTest, SecondWriteKeepsThePreviousContentAsBackup) {
    ASSERT_TRUE(write("one"));
    ASSERT_TRUE(write("two"));
    EXPECT_EQ(slurp(file), "two");
    EXPECT_EQ(slurp(dir / "general.json.bak"), "one");
    auto in = zarnet::open_input_backup_file(file);
    ASSERT_TRUE(in.good());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "one");
}

TEST_F(SafeWriteTest, FinalizeWithoutTemporaryFileFailsAndKeepsTheFile) {
    ASSERT_TRUE(write("one"));
    EXPECT_FALSE(zarnet::finalize_output_file_with_backup(file));
    EXPECT_EQ(slurp(file), "one");
}

TEST_F(SafeWriteTest, FailuresAreReportedNotHidden) {
    auto out = zarnet::open_output_file_with_backup(dir / "missing-folder" / "x.json");
    EXPECT_FALSE(out.good());
    EXPECT_FALSE(zarnet::open_input_backup_file(file).good());
    // A directory where the backup must go makes the copy fail.
    ASSERT_TRUE(write("one"));
    fs::create_directories(dir / "general.json.bak");
    {
        auto o = zarnet::open_output_file_with_backup(file);
        o << "two";
    }
    EXPECT_FALSE(zarnet::finalize_output_file_with_backup(file));
    EXPECT_EQ(slurp(file), "one");
}

// Every name in the folder that holds ".temp" or "-temp-" and is not a link
// placed there.
std::string temporary_files(const fs::path& dir) {
    std::string found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if ((name.find(".temp") != std::string::npos || name.find("-temp-") != std::string::npos) &&
            !entry.is_symlink()) {
            found += entry.path().filename().string() + " ";
        }
    }
    return found;
}

// The writes of both forms must not be sent elsewhere by a link placed at a
// temporary file's name, and a file that is a link stays one while the file
// it leads to gets the new content.
TEST_F(SafeWriteTest, WritesReachTheLinkedFileAndNeverAPlantedTemporaryName) {
    const fs::path real_dir = dir / "real";
    fs::create_directories(real_dir);
    std::ofstream(real_dir / "general.json") << "one";
    std::ofstream(dir / "victim") << "victim";
    fs::create_symlink("real/general.json", file);
    for (const fs::path& planted : {dir / "general.json.temp", real_dir / "general.json.temp"}) {
        fs::create_symlink(dir / "victim", planted);
    }
    const struct {
        const char* form;
        std::function<bool(const std::string&)> write;
    } forms[] = {
        {"open and finalise", [this](const std::string& text) { return write(text); }},
        {"in one call", [this](const std::string& text) { return zarnet::write_file_with_backup(file, text); }},
    };
    std::string previous = "one";
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        const std::string text = std::string("by ") + form.form;
        ASSERT_TRUE(form.write(text));
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(slurp(real_dir / "general.json"), text);
        EXPECT_EQ(slurp(dir / "victim"), "victim");
        EXPECT_EQ(slurp(dir / "general.json.bak"), previous) << "the backup lies where readers look for it";
        EXPECT_EQ(temporary_files(dir), "");
        previous = text;
    }
    EXPECT_TRUE(zarnet::write_file_atomically(file, "atomic"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(slurp(real_dir / "general.json"), "atomic");
    EXPECT_TRUE(zarnet::copy_file_atomically(dir / "victim", file));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(slurp(real_dir / "general.json"), "victim");
    EXPECT_EQ(temporary_files(dir), "");
}

TEST_F(SafeWriteTest, LinksThatLeadNowhereUsableFailWithoutWriting) {
    // A link to a file not made yet: the file is made where the link leads.
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real" / "made.json", file);
    ASSERT_TRUE(zarnet::write_file_with_backup(file, "made"));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(slurp(dir / "real" / "made.json"), "made");
    EXPECT_FALSE(fs::exists(dir / "general.json.bak"));

    // Into a missing folder, or round a loop of links: nothing is written.
    const fs::path nowhere = dir / "nowhere.json";
    fs::create_symlink(dir / "gone" / "x.json", nowhere);
    const fs::path loop = dir / "loop.json";
    fs::create_symlink("loop2.json", loop);
    fs::create_symlink("loop.json", dir / "loop2.json");
    for (const fs::path& target : {nowhere, loop}) {
        SCOPED_TRACE(target.filename().string());
        EXPECT_FALSE(zarnet::write_file_with_backup(target, "x"));
        EXPECT_FALSE(zarnet::write_file_atomically(target, "x"));
        EXPECT_FALSE(zarnet::open_output_file_with_backup(target).good());
        EXPECT_TRUE(fs::is_symlink(target));
    }
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_EQ(temporary_files(dir), "");
}

TEST_F(SafeWriteTest, TemporaryFilesAreNewAndOfTheirOwnName) {
    // One left by an interrupted write of the open-and-finalise form is
    // replaced, not appended to or written through.
    std::ofstream(dir / "general.json.temp") << "stale content, longer than the new";
    ASSERT_TRUE(write("new"));
    EXPECT_EQ(slurp(file), "new");

    // Writers of the same file at once each have their own temporary file:
    // whichever renames last wins, whole.
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([this, i] {
            const std::string text(100000, char('a' + i));
            for (int round = 0; round < 20; ++round) {
                EXPECT_TRUE(zarnet::write_file_atomically(file, text));
            }
        });
    }
    for (std::thread& t : writers) t.join();
    const std::string last = slurp(file);
    ASSERT_EQ(last.size(), 100000u);
    EXPECT_EQ(last.find_first_not_of(last[0]), std::string::npos) << "one writer's content only";
    EXPECT_EQ(temporary_files(dir), "");
}

} // namespace

namespace {

mode_t bits_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 0777;
}

// A file the user made private stays private through every kind of safe
// write, its backup and its timestamped copies too; a new file keeps the
// usual mode less the umask.
TEST_F(SafeWriteTest, ReplacedFilesKeepTheirPermissionBits) {
    struct Writer {
        const char* name;
        std::function<bool(const fs::path&, const std::string&)> write;
    };
    const Writer writers[] = {
        {"one call with backup", [](const fs::path& p, const std::string& t) { return zarnet::write_file_with_backup(p, t); }},
        {"atomically", [](const fs::path& p, const std::string& t) { return zarnet::write_file_atomically(p, t); }},
        {"open and finalise",
         [](const fs::path& p, const std::string& t) {
             {
                 auto out = zarnet::open_output_file_with_backup(p);
                 if (!out.good()) return false;
                 out << t;
             }
             return zarnet::finalize_output_file_with_backup(p);
         }},
    };
    const mode_t old_umask = ::umask(022);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(w.write(file, "new"));
        EXPECT_EQ(bits_of(file), 0644u);
        for (const mode_t bits : {mode_t{0600}, mode_t{0660}, mode_t{0640}}) {
            ASSERT_EQ(::chmod(file.c_str(), bits), 0);
            ASSERT_TRUE(w.write(file, "again"));
            EXPECT_EQ(bits_of(file), bits) << std::oct << bits;
            if (fs::exists(dir / "general.json.bak")) EXPECT_EQ(bits_of(dir / "general.json.bak"), bits);
        }
    }
    // A copy takes its source's bits, whatever the file it replaces had.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const fs::path copy = dir / "copy.bin";
    ASSERT_TRUE(zarnet::write_file_atomically(copy, "old"));
    ASSERT_TRUE(zarnet::copy_file_atomically(file, copy));
    EXPECT_EQ(bits_of(copy), 0600u);
    ::umask(old_umask);
}

// The writes of both forms, through a name or a link to it.
struct WriteForm {
    const char* name;
    std::function<bool(const fs::path&, const std::string&)> write;
};
const WriteForm kBackupWriters[] = {
    {"one call", [](const fs::path& p, const std::string& t) { return zarnet::write_file_with_backup(p, t); }},
    {"open and finalise",
     [](const fs::path& p, const std::string& t) {
         {
             auto out = zarnet::open_output_file_with_backup(p);
             if (!out.good()) return false;
             out << t;
         }
         return zarnet::finalize_output_file_with_backup(p);
     }},
};

fs::path g_fault_path;
zarnet::detail::FileStep g_fault_step = zarnet::detail::FileStep::Open;
int g_fault_errno = 0;
int injected(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_fault_path && step == g_fault_step ? g_fault_errno : 0;
}

// A file that cannot be read (mode 0000 for an ordinary user, the seam for
// root; an I/O error) does not stop a write over it: it is kept under a
// ".unreadable" name that never replaces an earlier one, the backup stays
// as it was, and the new file is one its owner can read. A full descriptor
// table is no fault of the file: that write fails and moves nothing.
TEST_F(SafeWriteTest, AFileThatCannotBeReadIsKeptAsideAndTheWriteGoesOn) {
    struct Fault {
        const char* what;
        zarnet::detail::FileStep step;
        int error;
        mode_t bits;       // of the file that cannot be read
        mode_t new_bits;   // of the file written over it
        const char* reported;
    };
    const Fault faults[] = {
        {"mode 0000", zarnet::detail::FileStep::Open, EACCES, 0000, 0600,
         "cannot be read (it cannot be opened: Permission denied)"},
        {"read error", zarnet::detail::FileStep::Read, EIO, 0640, 0640,
         "cannot be read (it cannot be read: Input/output error)"},
    };
    const fs::path bak = zarnet::path_with_suffix(file, ".bak");
    for (const WriteForm& form : kBackupWriters) {
        for (const bool linked : {false, true}) {
            for (const Fault& fault : faults) {
                SCOPED_TRACE(std::string(form.name) + ", " + fault.what + (linked ? ", behind a link" : ""));
                fs::remove_all(dir);
                fs::create_directories(dir / "synced");
                const fs::path real = linked ? dir / "synced" / "general.json" : file;
                if (linked) fs::create_symlink(real, file);
                std::ofstream(real) << "unread";
                std::ofstream(bak) << "loaded";
                std::ofstream(zarnet::path_with_suffix(real, ".unreadable")) << "kept earlier";
                ASSERT_EQ(::chmod(real.c_str(), fault.bits), 0);
                g_fault_path = file;
                g_fault_step = fault.step;
                g_fault_errno = fault.error;
                // Mode 0000 refuses an ordinary user by itself; root reads it regardless.
                if (fault.step == zarnet::detail::FileStep::Read || ::geteuid() == 0) {
                    zarnet::detail::set_file_fault_call(injected);
                }

                testing::internal::CaptureStderr();
                const bool written = form.write(file, "new");
                const std::string log = testing::internal::GetCapturedStderr();
                zarnet::detail::set_file_fault_call(nullptr);
                ASSERT_TRUE(written) << log;
                const fs::path kept = zarnet::path_with_suffix(real, ".unreadable-2");
                EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
                EXPECT_NE(log.find(file.string() + " " + fault.reported + "; it is kept as " + kept.string()),
                          std::string::npos)
                    << log;
                EXPECT_EQ(fs::is_symlink(file), linked);
                EXPECT_EQ(slurp(real), "new");
                EXPECT_EQ(bits_of(real), fault.new_bits) << std::oct << bits_of(real);
                EXPECT_EQ(slurp(bak), "loaded");
                EXPECT_EQ(bits_of(kept), fault.bits);
                ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
                EXPECT_EQ(slurp(kept), "unread");
                EXPECT_EQ(slurp(zarnet::path_with_suffix(real, ".unreadable")), "kept earlier");
                EXPECT_EQ(temporary_files(dir), "");

                // The next write backs the new file up as usual.
                ASSERT_TRUE(form.write(file, "newer"));
                EXPECT_EQ(slurp(bak), "new");
            }
        }

        SCOPED_TRACE(std::string(form.name) + ", too many open files");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(file) << "sound";
        g_fault_path = file;
        g_fault_step = zarnet::detail::FileStep::Open;
        g_fault_errno = EMFILE;
        zarnet::detail::set_file_fault_call(injected);
        EXPECT_FALSE(form.write(file, "new"));
        zarnet::detail::set_file_fault_call(nullptr);
        EXPECT_EQ(slurp(file), "sound");
        EXPECT_FALSE(fs::exists(zarnet::path_with_suffix(file, ".unreadable")));
        // Neither writer leaves its temporary file behind.
        EXPECT_EQ(temporary_files(dir), "");
    }
}

// The permission bits go on once the content is written: a read-only file
// is replaced by both writers and stays read-only, a private one private,
// for a user whom permissions bind (root ignores them).
TEST_F(SafeWriteTest, ReadOnlyAndPrivateFilesAreReplacedByBothWritersForAnOrdinaryUser) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&] {
        std::string failures;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        for (const WriteForm& form : kBackupWriters) {
            for (const mode_t bits : {mode_t{0444}, mode_t{0600}, mode_t{0400}}) {
                const std::string what = std::string(form.name) + ", mode " + std::to_string(bits >> 6) +
                                         std::to_string((bits >> 3) & 7) + std::to_string(bits & 7) + ": ";
                fs::remove(file);
                fs::remove(zarnet::path_with_suffix(file, ".bak"));
                std::ofstream(file) << "old";
                check(::chmod(file.c_str(), bits) == 0, what + "chmod");
                check(form.write(file, "new"), what + "the write failed");
                check(slurp(file) == "new", what + "the file holds \"" + slurp(file) + "\"");
                check(bits_of(file) == bits, what + "the new file's bits are " + std::to_string(bits_of(file)));
                check(bits_of(zarnet::path_with_suffix(file, ".bak")) == bits, what + "the backup's bits differ");
                check(slurp(zarnet::path_with_suffix(file, ".bak")) == "old", what + "the backup is not the old file");
                check(temporary_files(dir).empty(), what + "left " + temporary_files(dir));
            }
        }
        return failures;
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
}

// Temporary files a crash left behind go at the next start once they are an
// hour old; a younger one may be another running copy's. Only names the
// program makes go: its own marker, or the earlier "<name>.temp-XXXXXX" form
// where <name> is a file the program writes in that folder. Files users
// named alike, links and folders are not touched.
TEST_F(SafeWriteTest, OrphanedTemporaryFilesOlderThanAnHourAreRemoved) {
    const fs::file_time_type now = fs::file_time_type::clock::now();
    auto put = [&](const fs::path& p, std::chrono::seconds age) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        fs::last_write_time(p, now - age);
    };
    using std::chrono::hours;
    using std::chrono::minutes;
    const fs::path save = dir / "save";
    const std::vector<fs::path> orphans = {
        dir / "general.json.zarnet-temp-a1B2c3",
        dir / "notes.zarnet-temp-ZZZZZZ",
        dir / "mod_config" / "m.json.zarnet-temp-000000",
        dir / "mods" / "own.so.zarnet-temp-abcdef",
        save / "hackmod" / "backups" / "game-2024-01-01-000000.bin.zarnet-temp-x1x2x3",
        // What earlier versions left, under names the program writes there.
        dir / "general.json.temp-a1B2c3",
        dir / "GORM64Varelle.z64.temp-ZZZZZZ",
        dir / "mod_config" / "m.json.temp-000000",
        dir / "mods" / "own.so.temp-abcdef", // a private copy of "own.so", which is beside it
        save / "game.bin.temp-qwerty",
        save / "hackmod" / "game.pak.bin.temp-QWERTY",
        save / "hackmod" / "backups" / "game-2024-01-01-000000.bin.temp-x1x2x3",
        save / "backups" / "restore.txt.temp-r1r2r3",
    };
    for (const fs::path& p : orphans) put(p, hours(2));
    std::vector<fs::path> kept = {
        dir / "general.json.zarnet-temp-young1", // 59 minutes old
        dir / "general.json.temp-young2",        // likewise
        dir / "general.json",                    // the files themselves
        dir / "mods" / "own.so",
        dir / "general.json.temp",               // the open-and-finalise pair's own name
        dir / "general.json.zarnet-temp-abc",    // too short
        dir / "general.json.zarnet-temp-abcdefg", // too long
        dir / "general.json.zarnet-temp-ab.def", // not a letter or digit
        dir / ".zarnet-temp-abcdef",             // no name before it
        dir / "mods" / "pack" / "a.zarnet-temp-abcdef", // inside a mod of the mods folder
        dir / "general.json.unreadable",         // a file a write kept aside
        // Earlier-form names the program does not write there.
        dir / "notes.json.temp-backup",          // not one of the data folder's own files
        dir / "mods" / "gone.so.temp-abcdef",    // no library beside it
        dir / "mods" / "own.json.temp-abcdef",
        save / "game" / "notes.txt.temp-240301",
    };
    // Files users named like temporary ones, two days old, in every folder swept.
    for (const fs::path& folder : {dir, dir / "mods", save / "game", dir / "mod_config", save / "game" / "backups"}) {
        for (const char* name : {"notes.temp-240301", "MyMod.nrm.temp-backup", "pack.zip.temp-latest"}) {
            kept.push_back(folder / name);
        }
    }
    for (const fs::path& p : kept) put(p, hours(48));
    fs::last_write_time(dir / "general.json.zarnet-temp-young1", now - minutes(59));
    fs::last_write_time(dir / "general.json.temp-young2", now - minutes(59));
    // A link with the pattern's name is not followed, nor removed.
    put(dir / "target", hours(3));
    fs::create_symlink(dir / "target", dir / "linked.json.zarnet-temp-linked");
    fs::create_symlink(dir / "target", dir / "general.json.temp-linked");
    fs::create_directories(dir / "folder.zarnet-temp-folder");

    testing::internal::CaptureStderr();
    EXPECT_EQ(zarnet::remove_orphaned_temporary_files_of_data_folder(dir, {"general.json", "GORM64Varelle.z64"}),
              orphans.size());
    const std::string log = testing::internal::GetCapturedStderr();
    for (const fs::path& p : orphans) {
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_NE(log.find(p.string()), std::string::npos) << log;
    }
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_symlink(dir / "linked.json.zarnet-temp-linked"));
    EXPECT_TRUE(fs::is_symlink(dir / "general.json.temp-linked"));
    EXPECT_TRUE(fs::exists(dir / "target"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.zarnet-temp-folder"));
    EXPECT_EQ(zarnet::remove_orphaned_temporary_files_of_data_folder({}), 0u);
}

// Writes of both forms, and the temporary files they make, carry the marker
// the sweep looks for; nothing else of theirs stays behind.
TEST_F(SafeWriteTest, TemporaryFilesOfTheOneCallWritesCarryTheMarker) {
    fs::path temp;
    const int fd = zarnet::create_unique_temporary(file, 0600, temp);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(temp.parent_path(), dir);
    EXPECT_TRUE(zarnet::is_unique_temporary_name(temp.filename().native())) << temp;
    EXPECT_TRUE(temp.filename().string().starts_with("general.json.zarnet-temp-")) << temp;
    EXPECT_EQ(zarnet::earlier_temporary_target("general.json.temp-a1B2c3"), "general.json");
    EXPECT_EQ(zarnet::earlier_temporary_target(temp.filename().native()), "");
}

}  // namespace

namespace {

// The forms of both writers that say why they failed.
struct ReportingForm {
    const char* name;
    std::function<bool(const fs::path&, const std::string&, std::error_code&)> write;
};
const ReportingForm kReportingWriters[] = {
    {"one call",
     [](const fs::path& p, const std::string& t, std::error_code& ec) { return zarnet::write_file_with_backup(p, t, ec); }},
    {"open and finalise",
     [](const fs::path& p, const std::string& t, std::error_code& ec) {
         auto out = zarnet::open_output_file_with_backup(p, std::ios_base::out, ec);
         if (!out.is_open()) return false;
         out << t;
         return zarnet::finalize_output_file_with_backup(p, out, ec);
     }},
};

std::error_code errno_code(int error) { return {error, std::generic_category()}; }

// Every step of a safe write that fails (a read-only folder, a full disk, a
// failing one: the seam stands in for each) fails the write with that step's
// errno, leaves the file and its backup as they were and no temporary file
// of either writer; the next write, once the step works, goes through.
TEST_F(SafeWriteTest, EveryFailingStepSaysWhyAndLeavesNoTemporaryFile) {
    using Step = zarnet::detail::FileStep;
    struct Fault {
        const char* what;
        Step step;
        const char* suffix;  // of the file whose step fails: "" the file, ".bak" its backup
        int error;
    };
    const Fault faults[] = {
        {"a read-only folder", Step::Create, "", EROFS},
        {"no permission to create", Step::Create, "", EACCES},
        {"a full disk while writing", Step::Write, "", ENOSPC},
        {"a full disk while backing up", Step::Write, ".bak", ENOSPC},
        {"the bits refused", Step::Chmod, "", EPERM},
        {"the flush failing", Step::Flush, "", EIO},
        {"the backup's flush failing", Step::Flush, ".bak", ENOSPC},
        {"the rename refused", Step::Rename, "", EROFS},
        {"the backup's rename refused", Step::Rename, ".bak", EACCES},
    };
    const fs::path bak = zarnet::path_with_suffix(file, ".bak");
    for (const ReportingForm& form : kReportingWriters) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(form.name) + ", " + fault.what);
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::ofstream(file) << "old";
            std::ofstream(bak) << "older";
            g_fault_path = zarnet::path_with_suffix(file, fault.suffix);
            g_fault_step = fault.step;
            g_fault_errno = fault.error;
            zarnet::detail::set_file_fault_call(injected);
            std::error_code ec;
            EXPECT_FALSE(form.write(file, std::string(30000, 'n'), ec));
            zarnet::detail::set_file_fault_call(nullptr);
            EXPECT_EQ(ec, errno_code(fault.error)) << ec.message();
            EXPECT_EQ(slurp(file), "old");
            // A backup replaced before the file's own step failed holds the
            // old file: nothing is lost either way.
            const std::string backup = slurp(bak);
            EXPECT_TRUE(backup == "older" || backup == "old") << backup;
            EXPECT_EQ(temporary_files(dir), "");

            ASSERT_TRUE(form.write(file, "new", ec)) << ec.message();
            EXPECT_FALSE(ec);
            EXPECT_EQ(slurp(file), "new");
            EXPECT_EQ(slurp(bak), "old");
            EXPECT_EQ(temporary_files(dir), "");
        }
    }
}

// Refusals no errno names say what they are; a stream that failed before it
// was finalised replaces nothing and leaves no file of its own.
TEST_F(SafeWriteTest, RefusalsSayWhyAndAFailedStreamReplacesNothing) {
    for (const ReportingForm& form : kReportingWriters) {
        SCOPED_TRACE(form.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(file) << "old";
        std::error_code ec;
        zarnet::withhold_writes(file);
        EXPECT_FALSE(form.write(file, "new", ec));
        zarnet::allow_writes(file);
        EXPECT_EQ(ec, zarnet::WriteRefusal::Withheld);
        EXPECT_EQ(ec.message(), "The file could not be read when it was loaded");

        fs::create_directories(zarnet::path_with_suffix(file, ".bak"));
        EXPECT_FALSE(form.write(file, "new", ec));
        EXPECT_EQ(ec, errno_code(EISDIR)) << ec.message();
        fs::remove(zarnet::path_with_suffix(file, ".bak"));

        EXPECT_EQ(slurp(file), "old");
        EXPECT_EQ(temporary_files(dir), "");
    }
    // The stream writer makes no folders.
    std::error_code ec;
    EXPECT_FALSE(kReportingWriters[1].write(dir / "missing" / "x.json", "new", ec));
    EXPECT_EQ(ec, errno_code(ENOENT)) << ec.message();
    // A folder where the stream's temporary file goes is not its own to remove.
    fs::create_directories(dir / "general.json.temp");
    EXPECT_FALSE(kReportingWriters[1].write(file, "new", ec));
    EXPECT_EQ(ec, zarnet::WriteRefusal::NotAFile);
    EXPECT_TRUE(fs::is_directory(dir / "general.json.temp"));
    fs::remove(dir / "general.json.temp");

    // A stream put in its failed state is not finalised.
    auto out = zarnet::open_output_file_with_backup(file, std::ios_base::out, ec);
    ASSERT_TRUE(out.is_open()) << ec.message();
    out << "half";
    out.setstate(std::ios_base::badbit);
    EXPECT_FALSE(zarnet::finalize_output_file_with_backup(file, out, ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(slurp(file), "old");
    EXPECT_EQ(temporary_files(dir), "");
    // Nor is one that never opened.
    std::ofstream never;
    EXPECT_FALSE(zarnet::finalize_output_file_with_backup(file, never, ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(slurp(file), "old");
}

// The real conditions, for a user whom permissions bind: a folder that
// cannot be written, and a disk with no room (a file-size limit: a write
// past it fails with EFBIG as one past a full disk fails with ENOSPC) at the
// sizes that matter: exactly the room left, one byte more, the size of a
// controls file, and a new file that fits whose backup copy does not; then
// steps before the temporary file that fail in a read-only folder.
TEST_F(SafeWriteTest, AFolderThatCannotBeWrittenAndAFullDiskFailTheWriteWithTheirCause) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&] {
        std::string failures;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        constexpr rlim_t room = 8192;
        struct Case {
            const char* what;
            bool read_only_folder;
            std::size_t old_size;
            std::size_t new_size;
            int error;  // 0: the write fits
        };
        const Case cases[] = {
            {"a read-only folder", true, 10, 10, EACCES},
            {"exactly the room left", false, 10, room, 0},
            {"one byte too many", false, 10, room + 1, EFBIG},
            {"a controls file's size", false, 10, 20 * 1024, EFBIG},
            {"a backup that does not fit", false, 20 * 1024, 10, EFBIG},
        };
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit unlimited{};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        for (const ReportingForm& form : kReportingWriters) {
            for (const Case& c : cases) {
                const std::string what = std::string(form.name) + ", " + c.what + ": ";
                fs::remove(file);
                fs::remove(zarnet::path_with_suffix(file, ".bak"));
                const std::string old_text(c.old_size, 'o');
                std::ofstream(file) << old_text;
                if (c.read_only_folder) {
                    check(::chmod(dir.c_str(), 0555) == 0, what + "chmod");
                } else {
                    rlimit limited = unlimited;
                    limited.rlim_cur = room;
                    check(::setrlimit(RLIMIT_FSIZE, &limited) == 0, what + "setrlimit");
                }
                std::error_code ec;
                const std::string new_text(c.new_size, 'n');
                const bool written = form.write(file, new_text, ec);
                ::chmod(dir.c_str(), 0755);
                ::setrlimit(RLIMIT_FSIZE, &unlimited);
                check(written == (c.error == 0), what + (written ? "written" : "not written"));
                check(ec == (c.error == 0 ? std::error_code() : errno_code(c.error)), what + "the cause is " + ec.message());
                check(slurp(file) == (written ? new_text : old_text), what + "the file changed");
                check(temporary_files(dir).empty(), what + "left " + temporary_files(dir));
                // With room again the next write goes through.
                check(form.write(file, "again", ec), what + "the next write failed: " + ec.message());
                check(slurp(file) == "again", what + "the next write is not in place");
            }
        }

        // The step that fails first gives the cause: making a missing folder
        // inside the read-only one (a mod's options in a data folder without
        // "mod_config"; the stream writer makes no folders), or removing the
        // stream's temporary file an earlier run left there.
        const fs::path stale = zarnet::path_with_suffix(file, ".temp");
        std::ofstream(stale) << "half";
        check(::chmod(dir.c_str(), 0555) == 0, "chmod");
        std::error_code ec;
        const fs::path nested = dir / "mod_config" / "opts.json";
        check(!zarnet::write_file_with_backup(nested, "new", ec), "a missing folder: written");
        check(ec == errno_code(EACCES), "a missing folder: the cause is " + ec.message());
        check(!kReportingWriters[1].write(file, "new", ec), "a temporary file left: written");
        check(ec == errno_code(EACCES), "a temporary file left: the cause is " + ec.message());
        ::chmod(dir.c_str(), 0755);
        check(!fs::exists(nested.parent_path()), "a missing folder: it was made");
        check(slurp(file) == "again", "a temporary file left: the file changed");
        check(kReportingWriters[1].write(file, "new", ec), "a temporary file left: the next write failed");
        check(temporary_files(dir).empty(), "a temporary file left: " + temporary_files(dir) + " is left");
        return failures;
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
}

}  // namespace
