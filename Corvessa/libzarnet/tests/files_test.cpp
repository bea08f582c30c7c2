#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "zarnet/files.hpp"

namespace fs = std::filesystem;

namespace {

class SafeWriteTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zarnet-files-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "general.json";
    }
    void TearDown() override { fs::remove_all(dir); }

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

// Every name in the folder that holds ".temp" and is not a link placed there.
std::string temporary_files(const fs::path& dir) {
    std::string found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().find(".temp") != std::string::npos && !entry.is_symlink()) {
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

// Temporary files a crash left behind go at the next start once they are an
// hour old; a younger one may be another running copy's, and files of other
// names, links and folders are not touched.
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
        dir / "general.json.temp-a1B2c3",
        dir / "GORM64Varelle.z64.temp-ZZZZZZ",
        dir / "mod_config" / "m.json.temp-000000",
        dir / "mods" / "own.so.temp-abcdef",
        save / "game.bin.temp-qwerty",
        save / "hackmod" / "game.bin.temp-QWERTY",
        save / "hackmod" / "backups" / "game-2024-01-01-000000.bin.temp-x1x2x3",
    };
    for (const fs::path& p : orphans) put(p, hours(2));
    const std::vector<fs::path> kept = {
        dir / "general.json.temp-young1",      // 59 minutes old
        dir / "general.json",                  // the files themselves
        dir / "general.json.temp",             // the open-and-finalise pair's own name
        dir / "general.json.temp-abc",         // too short
        dir / "general.json.temp-abcdefg",     // too long
        dir / "general.json.temp-ab.def",      // not a letter or digit
        dir / ".temp-abcdef",                  // no name before it
        dir / "mods" / "pack" / "a.temp-abcdef", // inside a mod of the mods folder
    };
    for (const fs::path& p : kept) put(p, hours(3));
    fs::last_write_time(dir / "general.json.temp-young1", now - minutes(59));
    // A link with the pattern's name is not followed, nor removed.
    put(dir / "target", hours(3));
    fs::create_symlink(dir / "target", dir / "linked.json.temp-linked");
    fs::create_directories(dir / "folder.temp-folder");

    testing::internal::CaptureStderr();
    EXPECT_EQ(zarnet::remove_orphaned_temporary_files_of_data_folder(dir), orphans.size());
    const std::string log = testing::internal::GetCapturedStderr();
    for (const fs::path& p : orphans) {
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_NE(log.find(p.string()), std::string::npos) << log;
    }
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_symlink(dir / "linked.json.temp-linked"));
    EXPECT_TRUE(fs::exists(dir / "target"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.temp-folder"));
    EXPECT_EQ(zarnet::remove_orphaned_temporary_files_of_data_folder({}), 0u);
}

}  // namespace
