#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

} // namespace
