// Loading a configuration file with its backup: what counts as damaged (and
// is set aside), what is only unreadable for now (and is left alone, never
// written over), and what a symbolic link at the file's name changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "zarnet/config.hpp"
#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using zarnet::config::Config;
using zarnet::config::ConfigValueVariant;
using zarnet::detail::FileStep;

// The file the seam makes fail, the step and the errno.
fs::path g_fault_path;
FileStep g_fault_step = FileStep::Open;
int g_fault_errno = 0;

int injected(const fs::path& path, FileStep step) {
    return path == g_fault_path && step == g_fault_step ? g_fault_errno : 0;
}

class ConfigFiles : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;

    void SetUp() override {
        dir = zarnet_test::make_temp_folder("zarnet-config-files");
        zarnet::register_config_path(dir);
        file = dir / "sound.json";
    }
    void TearDown() override {
        zarnet::detail::set_file_fault_call(nullptr);
        zarnet::allow_writes(file);
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
    static void write_file(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // The content, "<dir>" for a folder, nothing when the name is free.
    static std::optional<std::string> on_disk(const fs::path& p) {
        if (!fs::exists(fs::symlink_status(p))) return std::nullopt;
        if (fs::is_directory(p)) return std::string("<dir>");
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::unique_ptr<Config> sound_config() {
        auto config = std::make_unique<Config>("Sound", "sound", false);
        config->add_percent_number_option("volume", "Volume", "", 50);
        return config;
    }
};

constexpr const char* kGoodMain = R"({"volume": 30})";
constexpr const char* kGoodBackup = R"({"volume": 20})";
constexpr const char* kTorn = R"({"volume": 3)";

// Each kind of trouble, in the file (its backup good) and in the backup (no
// file): a damaged candidate is set aside and the next one taken, or the
// defaults written; one that cannot be opened or read stays as it is, and
// when nothing loads the defaults are used in memory and written nowhere.
TEST_F(ConfigFiles, OnlyDamagedCandidatesAreSetAsideAndUnreadableOnesAreNeverWrittenOver) {
    enum class Trouble { Unparsable, CannotBeOpened, ReadError, NotARegularFile };
    struct Case {
        const char* what;
        Trouble trouble;
        bool in_backup;
        double loaded;
        std::optional<std::string> main_after;
        std::optional<std::string> backup_after;
        std::optional<std::string> damaged_after; // "<candidate>.damaged"
        const char* reported;
    };
    const std::string defaults = json{{"volume", 50}}.dump(4);
    const Case cases[] = {
        {"torn file", Trouble::Unparsable, false, 20, std::nullopt, kGoodBackup, kTorn, "kept as"},
        {"file cannot be opened", Trouble::CannotBeOpened, false, 20, kGoodMain, kGoodBackup, std::nullopt,
         "cannot be read (it cannot be opened: Too many open files); it is left as it is"},
        {"file read error", Trouble::ReadError, false, 20, kGoodMain, kGoodBackup, std::nullopt,
         "cannot be read (it cannot be read: Input/output error); it is left as it is"},
        {"file is a folder", Trouble::NotARegularFile, false, 20, std::nullopt, kGoodBackup, "<dir>",
         "(it is not a regular file); it is kept as"},
        {"torn backup", Trouble::Unparsable, true, 50, defaults, std::nullopt, kTorn, "kept as"},
        {"backup cannot be opened", Trouble::CannotBeOpened, true, 50, std::nullopt, kGoodBackup, std::nullopt,
         "cannot be read (it cannot be opened: Permission denied); it is left as it is, defaults are used"},
        {"backup read error", Trouble::ReadError, true, 50, std::nullopt, kGoodBackup, std::nullopt,
         "cannot be read (it cannot be read: Input/output error); it is left as it is, defaults are used"},
        {"backup is a folder", Trouble::NotARegularFile, true, 50, defaults, std::nullopt, "<dir>",
         "(it is not a regular file); it is kept as"},
    };
    const fs::path backup = zarnet::path_with_suffix(file, ".bak");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        zarnet::allow_writes(file);
        if (!c.in_backup) write_file(file, kGoodMain);
        write_file(backup, kGoodBackup);
        const fs::path troubled = c.in_backup ? backup : file;
        g_fault_path = troubled;
        switch (c.trouble) {
        case Trouble::Unparsable: write_file(troubled, kTorn); break;
        case Trouble::CannotBeOpened:
            g_fault_step = FileStep::Open;
            g_fault_errno = c.in_backup ? EACCES : EMFILE;
            zarnet::detail::set_file_fault_call(injected);
            break;
        case Trouble::ReadError:
            g_fault_step = FileStep::Read;
            g_fault_errno = EIO;
            zarnet::detail::set_file_fault_call(injected);
            break;
        case Trouble::NotARegularFile:
            fs::remove(troubled);
            fs::create_directories(troubled / "inner");
            break;
        }

        std::unique_ptr<Config> config = sound_config();
        testing::internal::CaptureStderr();
        EXPECT_EQ(config->load_config(), !c.in_backup);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(troubled.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.reported), std::string::npos) << err;
        EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(c.loaded));
        EXPECT_EQ(on_disk(file), c.main_after);
        EXPECT_EQ(on_disk(backup), c.backup_after);
        EXPECT_EQ(on_disk(zarnet::path_with_suffix(troubled, ".damaged")), c.damaged_after);

        // Nothing the program does later in this run writes over a file it could not read.
        zarnet::detail::set_file_fault_call(nullptr);
        if (c.in_backup && !c.damaged_after) {
            config->set_option_value("volume", 90.0);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(config->save_config());
            const std::string refused = testing::internal::GetCapturedStderr();
            EXPECT_NE(refused.find(file.string() + " is not written"), std::string::npos) << refused;
            EXPECT_EQ(on_disk(file), std::nullopt);
            EXPECT_EQ(on_disk(backup), kGoodBackup);
            // Once a later load reads it, writing is allowed again.
            testing::internal::CaptureStderr();
            EXPECT_TRUE(config->load_config());
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(20.0));
            EXPECT_TRUE(config->save_config());
        }
    }
}

// A settings folder synced elsewhere through links keeps its links: the
// damaged file at the end of one is what is set aside, and a link that leads
// nowhere is a file not yet written.
TEST_F(ConfigFiles, ALinkedFileIsSetAsideBehindItsLinkAndADanglingLinkIsAMissingFile) {
    const fs::path synced = dir / "synced";
    write_file(synced / "sound.json", kTorn);
    fs::create_symlink(synced / "sound.json", file);
    write_file(zarnet::path_with_suffix(file, ".bak"), kGoodBackup);

    std::unique_ptr<Config> config = sound_config();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(config->load_config());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kept as " + (synced / "sound.json.damaged").string()), std::string::npos) << err;
    EXPECT_EQ(config->get_option_value("volume"), ConfigValueVariant(20.0));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(on_disk(synced / "sound.json.damaged"), kTorn);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "sound.json.damaged")));

    config->set_option_value("volume", 40.0);
    ASSERT_TRUE(config->save_config());
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(json::parse(*on_disk(synced / "sound.json")), json::parse(R"({"volume": 40})"));

    // A dangling link: nothing is damaged, the defaults go through the link.
    fs::remove_all(dir);
    fs::create_directories(synced);
    fs::create_symlink(synced / "not-yet.json", file);
    config = sound_config();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config->load_config());
    const std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet.find("damaged"), std::string::npos) << quiet;
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "sound.json.damaged")));
    EXPECT_EQ(json::parse(*on_disk(synced / "not-yet.json")), json::parse(R"({"volume": 50})"));

    // A link to a folder is itself what is wrong: the link goes, the folder stays.
    fs::remove_all(dir);
    fs::create_directories(synced / "a-folder");
    fs::create_symlink(synced / "a-folder", file);
    config = sound_config();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config->load_config());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_symlink(dir / "sound.json.damaged"));
    EXPECT_TRUE(fs::is_directory(synced / "a-folder"));
    EXPECT_FALSE(fs::exists(synced / "a-folder.damaged"));
}

}  // namespace
