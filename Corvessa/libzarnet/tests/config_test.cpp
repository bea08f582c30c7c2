/*
 * Tests the option store behind Config, mostly against real JSON files in a temporary folder
 * registered as the config path, and ends with the parsing and ordering of Version. Most tests
 * build a Config, add options to it, change values and then check three views: the stored value,
 * the temporary value, and the text on disk. Where the constructor's third argument is true, a set
 * goes to a temporary value and reaches the stored one through apply_option_value or save_config;
 * where it is false, it is stored at once. Change callbacks and the queue from take_option_updates
 * are two separate records of the same changes, so a test that checks one after some setup clears
 * or drains it first. Several tests stand in for a second running copy by rewriting the file
 * behind the Config's back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "zarnet/config.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace zarnet::config;

namespace {

using Update = ConfigOptionUpdateType;

// One run of a change callback, with members in the order of the callback's arguments. The
// defaulted equality lets a whole history be compared as a vector, so an extra, missing or
// reordered call fails as surely as a wrong value.
struct Call {
    ConfigValueVariant new_value;
    ConfigValueVariant old_value;
    OptionChangeContext context;
    bool operator==(const Call&) const = default;
};

// The numbers are what get_option_value returns and the names are what the file holds: option 2 is
// saved as "High". "Ultra" is absent on purpose, as several tests use it for a name that matches
// no key.
std::vector<ConfigOptionEnumOption> quality_options() {
    return {{0, "Low", "Low"}, {1, "Medium", "Medium"}, {2, "High", "High"}};
}

// One row per option kind: how to add it, its default and two other values.
struct KindCase {
    const char* name;
    // Adds the option under the id "opt", which every test that loops over the rows relies on.
    std::function<void(Config&)> add;
    // Must equal the default that add passes, since the expected call histories use it as the old
    // value of the first change.
    ConfigValueVariant default_value;
    // Must differ from the default, because setting an equal value runs no callback and the
    // expected histories would come out short.
    ConfigValueVariant a;
    // Must differ from a, but may equal the default: the bool row has two values to work with, so
    // b is false again there.
    ConfigValueVariant b;
    // Holds another alternative of the variant than the option does, for example the double 2.0
    // for an enum, so that setting it has to throw.
    ConfigValueVariant wrong_kind;
};

// The values are spelled with their exact types because the variant's alternative is part of the
// comparison: std::uint32_t{2} and 2.0 are different values here even though the numbers agree.
std::vector<KindCase> kind_cases() {
    return {
        {"enum", [](Config& c) { c.add_enum_option("opt", "Quality", "", quality_options(), 1); },
         std::uint32_t{1}, std::uint32_t{2}, std::uint32_t{0}, 2.0},
        {"number", [](Config& c) { c.add_number_option("opt", "Scale", "", 0, 10, 0.5, 1, false, 2.5); }, 2.5,
         7.5, 0.5, std::uint32_t{3}},
        {"percent", [](Config& c) { c.add_percent_number_option("opt", "Volume", "", 80); }, 80.0, 35.0, 100.0,
         true},
        {"string", [](Config& c) { c.add_string_option("opt", "Name", "", "abc"); }, std::string("abc"),
         std::string("xyz"), std::string(""), false},
        {"bool", [](Config& c) { c.add_bool_option("opt", "Flag", "", false); }, false, true, false,
         std::string("true")},
    };
}

// Gives each test an empty folder of its own as the config path, so an id such as "general" leads
// to general.json in dir and no test sees files left by another.
class ConfigTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = zarnet_test::make_temp_folder("zarnet-config");
        zarnet::register_config_path(dir);
    }
    void TearDown() override {
        // The path is cleared before the folder goes, so that the library is not left pointing at
        // a folder that no longer exists.
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }
    // Makes the parent folders first, so a test can write into mod_config before anything else has
    // created it. The temporary stream closes at the end of its statement, so the text is on disk
    // when the function returns. Binary mode and the string's own length let embedded zero bytes
    // through.
    static void write_file(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Returns the bytes unchanged, for tests that need the exact text and not just equal JSON. A
    // missing file reads as an empty string, so absence is checked with fs::exists.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Starts recording the change callbacks of one option and returns the growing list. The
    // callback and keep_alive share ownership of the list, so the plain pointer stays valid even
    // after the Config is gone. Calls made before this one are not in the list.
    static std::vector<Call>* record(Config& config, const std::string& id) {
        auto calls = std::make_shared<std::vector<Call>>();
        config.add_option_change_callback(id, [calls](const ConfigValueVariant& n, const ConfigValueVariant& o,
                                                      OptionChangeContext ctx) { calls->push_back({n, o, ctx}); });
        keep_alive.push_back(calls);
        return calls.get();
    }
    // Entries are added and not removed, which is what lets record() hand out plain pointers.
    // Growth moves the shared pointers, not the lists they own, so pointers returned earlier stay
    // good.
    static inline std::vector<std::shared_ptr<std::vector<Call>>> keep_alive;
};

// Without confirmation there is no separate unapplied state: after a set, the stored and the
// temporary getter agree and the Config is not dirty.
TEST_F(ConfigTest, EveryKindStoresValuesDirectlyWithoutConfirmation) {
    for (const KindCase& k : kind_cases()) {
        SCOPED_TRACE(k.name);
        Config config("General", "general", false);
        k.add(config);
        auto* calls = record(config, "opt");
        EXPECT_EQ(config.get_option_value("opt"), k.default_value);

        config.set_option_value("opt", k.a);
        EXPECT_EQ(config.get_option_value("opt"), k.a);
        EXPECT_EQ(config.get_temp_option_value("opt"), k.a);
        EXPECT_FALSE(config.is_dirty());
        config.set_option_value("opt", k.a); // equal value: no callback
        // Two sets but one entry. For the number row the history is just 7.5 replacing 2.5, marked
        // Permanent because the value was stored straight away.
        EXPECT_EQ(*calls, (std::vector<Call>{{k.a, k.default_value, OptionChangeContext::Permanent}}));

        // The kind is checked before anything is stored, so after the exception the option still
        // holds a.
        EXPECT_THROW(config.set_option_value("opt", k.wrong_kind), std::invalid_argument);
        EXPECT_EQ(config.get_option_value("opt"), k.a);
    }
}

// Walks each kind through set, apply, set, revert and an edit undone by hand, and compares the
// complete callback history at the end. The steps build on one another, so inserting one changes
// every later old value.
TEST_F(ConfigTest, EveryKindKeepsTemporaryValuesUntilAppliedOrReverted) {
    for (const KindCase& k : kind_cases()) {
        SCOPED_TRACE(k.name);
        Config config("Graphics", "graphics", true);
        EXPECT_TRUE(config.requires_confirmation());
        k.add(config);
        auto* calls = record(config, "opt");

        config.set_option_value("opt", k.a);
        EXPECT_EQ(config.get_option_value("opt"), k.default_value);
        EXPECT_EQ(config.get_temp_option_value("opt"), k.a);
        EXPECT_TRUE(config.is_dirty());

        config.apply_option_value("opt");
        EXPECT_EQ(config.get_option_value("opt"), k.a);
        EXPECT_FALSE(config.is_dirty());

        config.set_option_value("opt", k.b);
        // Drains the reports of the edits so far. Without this, the single Value report expected
        // below could have come from the set and would prove nothing about the revert.
        config.take_option_updates();
        config.revert_temp_config();
        EXPECT_EQ(config.get_temp_option_value("opt"), k.a);
        EXPECT_FALSE(config.is_dirty());
        auto updates = config.take_option_updates();
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].updates, std::vector<Update>{Update::Value});

        // An edit back to the stored value leaves nothing unapplied.
        config.set_option_value("opt", k.b);
        config.set_option_value("opt", k.a);
        EXPECT_FALSE(config.is_dirty());

        // For the number row this reads 7.5 from 2.5 Temporary, then 7.5 from 2.5 Permanent, then
        // 0.5 from 7.5 Temporary and back. The apply gives the stored value as the old one,
        // although the temporary value was already 7.5; the Temporary entries give the value shown
        // before.
        EXPECT_EQ(*calls, (std::vector<Call>{
                              {k.a, k.default_value, OptionChangeContext::Temporary},
                              {k.a, k.default_value, OptionChangeContext::Permanent},
                              {k.b, k.a, OptionChangeContext::Temporary},
                              {k.a, k.b, OptionChangeContext::Temporary}, // revert
                              {k.b, k.a, OptionChangeContext::Temporary},
                              {k.a, k.b, OptionChangeContext::Temporary},
                          }));
    }
}

TEST_F(ConfigTest, EveryKindRoundTripsThroughItsFileWithLoadCallbacksForEqualValues) {
    for (const KindCase& k : kind_cases()) {
        SCOPED_TRACE(k.name);
        {
            // This Config lives in its own block, so it is destroyed before the loading starts and
            // the value can reach the second Config through the file alone.
            Config config("General", "general", true);
            k.add(config);
            config.set_option_value("opt", k.a);
            EXPECT_TRUE(config.save_config()); // commits the temporary value first
            EXPECT_FALSE(config.is_dirty());
        }
        Config loaded("General", "general", true);
        k.add(loaded);
        auto* calls = record(loaded, "opt");
        int load_callbacks = 0;
        // Runs once for each load_config, apart from the change callbacks, which run per option.
        loaded.load_callback = [&] { ++load_callbacks; };
        EXPECT_TRUE(loaded.load_config());
        EXPECT_EQ(loaded.get_option_value("opt"), k.a);
        EXPECT_TRUE(loaded.load_config()); // the same values again still call back
        // The second entry has equal new and old values. A load calls back regardless of equality,
        // unlike set_option_value, so code that applies settings in its callback runs again on a
        // reload.
        EXPECT_EQ(*calls, (std::vector<Call>{{k.a, k.default_value, OptionChangeContext::Load},
                                             {k.a, k.a, OptionChangeContext::Load}}));
        EXPECT_EQ(load_callbacks, 2);
        // Each row stores another type under the same id in the same file, so the file and its
        // backup are cleared before the next kind is tried.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

// Fixes the form of each kind in the file. With precision 0 a number is cut toward zero, not
// rounded: 79.9 becomes 79 and -2.7 becomes -2. An enum value that has no key is left out, which
// is why "orphan" is missing from the expected object.
TEST_F(ConfigTest, StoredFormUsesEnumKeysAndIntegersForPrecisionZero) {
    Config config("General", "general", false);
    config.add_enum_option("quality", "Quality", "", quality_options(), 2);
    config.add_enum_option("orphan", "Orphan", "", quality_options(), 7); // matches no key
    config.add_percent_number_option("volume", "Volume", "", 79.9);
    config.add_number_option("negative", "Negative", "", -10, 10, 1, 0, false, -2.7);
    // The range of 0 to 0 does not limit the value, so 1e12 reaches the conversion to an integer
    // and is held at 2147483647, the largest 32-bit signed value.
    config.add_number_option("huge", "Huge", "", 0, 0, 0, 0, false, 1e12);
    config.add_number_option("scale", "Scale", "", 0, 4, 0.25, 2, false, 1.25);
    config.add_bool_option("flag", "Flag", "", true);
    config.add_string_option("text", "Text", "", "h\xC3\xA9");
    EXPECT_EQ(config.get_json_config(), json::parse(R"({"quality": "High", "volume": 79, "negative": -2,
        "huge": 2147483647, "scale": 1.25, "flag": true, "text": "h\u00e9"})"));
    ASSERT_TRUE(config.save_config());
    const std::string text = slurp(dir / "general.json");
    // Checks the layout as well as the content: members are indented by four spaces and the text
    // ends without a newline.
    EXPECT_NE(text.find("\n    \"flag\": true"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

// A member that does not fit costs that option its value but not the load, which still returns
// true. "hIgH" gives 2; "Ultra" matches no key and "loud" is no number, so those options fall back
// to 1 and 50. The integer 3 is accepted for a number option, and a member without an option is
// ignored.
TEST_F(ConfigTest, LoadingTakesEnumKeysInAnyCaseAndDefaultsOnlyTheWrongTypedValues) {
    write_file(dir / "general.json", R"({"quality": "hIgH", "volume": "loud", "scale": 3, "flag": 1,
                                         "text": "kept", "unknown_key": 5, "other": "Ultra"})");
    Config config("General", "general", false);
    config.add_enum_option("quality", "Quality", "", quality_options(), 0);
    config.add_enum_option("other", "Other", "", quality_options(), 1);
    config.add_percent_number_option("volume", "Volume", "", 50);
    config.add_number_option("scale", "Scale", "", 0, 4, 0.25, 2, false, 1.0);
    config.add_bool_option("flag", "Flag", "", true);
    config.add_string_option("text", "Text", "", "default");
    config.add_string_option("absent", "Absent", "", "fallback");
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant(std::uint32_t{2}));
    EXPECT_EQ(config.get_option_value("other"), ConfigValueVariant(std::uint32_t{1}));
    EXPECT_EQ(config.get_option_value("volume"), ConfigValueVariant(50.0));
    EXPECT_EQ(config.get_option_value("scale"), ConfigValueVariant(3.0));
    EXPECT_EQ(config.get_option_value("flag"), ConfigValueVariant(true));
    EXPECT_EQ(config.get_option_value("text"), ConfigValueVariant(std::string("kept")));
    EXPECT_EQ(config.get_option_value("absent"), ConfigValueVariant(std::string("fallback")));
}

TEST_F(ConfigTest, ReadersAndWritersTakePrecedenceOverTheType) {
    write_file(dir / "graphics.json", R"({"ds": 2.9, "quality": 1})");
    Config config("Graphics", "graphics", true);
    config.add_enum_option("ds", "Downsample", "", {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}}, 0);
    config.add_enum_option("quality", "Quality", "", quality_options(), 0);
    // Without a reader an enum is looked up by key text. This one takes the number instead and
    // cuts 2.9 to 2, and the writer below puts the number 2 in the JSON where the key "2x" would
    // otherwise stand.
    config.option_json_readers["ds"] = [](const json& v) -> ConfigValueVariant {
        return static_cast<std::uint32_t>(v.get<double>());
    };
    config.option_json_writers["ds"] = [](const ConfigValueVariant& v) { return json(std::get<std::uint32_t>(v)); };
    // A reader that throws on the JSON it is given leaves the default.
    config.option_json_readers["quality"] = [](const json& v) -> ConfigValueVariant {
        // The file holds the number 1, so asking for a string throws inside nlohmann::json. The
        // load catches that for this one option and still succeeds.
        return static_cast<std::uint32_t>(v.get<std::string>().size());
    };
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("ds"), ConfigValueVariant(std::uint32_t{2}));
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant(std::uint32_t{0}));
    EXPECT_EQ(config.get_json_config()["ds"], json(2));
}

// A load tries the file, then its backup, then writes the defaults. The result is true when either
// of the first two could be read and false when the defaults had to be used, which is also the
// case on a first start.
TEST_F(ConfigTest, DamagedFileFallsBackToTheBackupAndMissingFilesWriteDefaults) {
    Config config("Sound", "sound", false);
    config.add_percent_number_option("volume", "Volume", "", 50);
    int saves = 0;
    config.save_callback = [&] { ++saves; };

    // Neither file: the defaults are written, and save_callback runs.
    EXPECT_FALSE(config.load_config());
    EXPECT_EQ(json::parse(slurp(dir / "sound.json")), json::parse(R"({"volume": 50})"));
    EXPECT_EQ(saves, 1);

    // Each save moves the previous file to the backup, so two saves are needed before the backup
    // holds a value other than the default: 50 goes to the backup with the first, 20 with the
    // second.
    config.set_option_value("volume", 20.0);
    ASSERT_TRUE(config.save_config());
    config.set_option_value("volume", 30.0);
    ASSERT_TRUE(config.save_config()); // sound.json = 30, sound.json.bak = 20
    write_file(dir / "sound.json", "{\"volume\": 3"); // torn
    EXPECT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("volume"), ConfigValueVariant(20.0));

    // Covers a missing file next to the torn one above. The value in memory is set to 99 first, so
    // that reading 20 afterwards proves that the backup was read again.
    fs::remove(dir / "sound.json");
    config.set_option_value("volume", 99.0);
    EXPECT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("volume"), ConfigValueVariant(20.0));
}

TEST_F(ConfigTest, DamagedFileIsSetAsideSoTheNextSaveKeepsTheGoodBackup) {
    struct Case {
        const char* name;
        // Called with the path of the main file once the folder holds nothing but a good backup,
        // so each kind of damage starts from the same state.
        std::function<void(const fs::path&)> damage;
        const char* problem;  // part of the reported reason
    };
    // The damage ranges from text cut off midway to something that is not a file at all. The
    // binary case passes its length of 3, since its first byte is zero and would otherwise end the
    // string at once.
    const std::vector<Case> cases = {
        {"truncated", [](const fs::path& p) { write_file(p, "{\"volume\": 3"); }, "syntax error"},
        {"empty", [](const fs::path& p) { write_file(p, ""); }, "the file is empty"},
        {"binary", [](const fs::path& p) { write_file(p, std::string("\0\x01\xff", 3)); }, "parse error at line 1"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, "not a regular file"},
    };
    const fs::path file = dir / "sound.json";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Config config("Sound", "sound", false);
        config.add_percent_number_option("volume", "Volume", "", 50);
        // The backup holds 20 while the default is 50, so the value after the load tells which of
        // the two was used.
        write_file(dir / "sound.json.bak", R"({"volume": 20})");
        k.damage(file);

        testing::internal::CaptureStderr();
        EXPECT_TRUE(config.load_config());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.get_option_value("volume"), ConfigValueVariant(20.0));
        // One line naming the file, the reason and where it went.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(file.string() + " cannot be loaded ("), std::string::npos) << err;
        EXPECT_NE(err.find(k.problem), std::string::npos) << err;
        EXPECT_NE(err.find("kept as " + file.string() + ".damaged\n"), std::string::npos) << err;
        // symlink_status looks at the directory entry itself, so even a link that leads nowhere
        // would count as still being there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "sound.json.damaged")));

        // This save is the reason for moving the damaged file away. Had it stayed in place, the
        // save would have moved it over the backup and lost the last good value; as it is, the
        // backup still holds 20 after 40 is written.
        config.set_option_value("volume", 40.0);
        ASSERT_TRUE(config.save_config());
        EXPECT_EQ(json::parse(slurp(dir / "sound.json.bak")), json::parse(R"({"volume": 20})"));
        EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"volume": 40})"));
    }
    // The damaged content itself is kept byte for byte.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / "sound.json", "{\"volume\": 3");
    Config config("Sound", "sound", false);
    config.add_percent_number_option("volume", "Volume", "", 50);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.load_config());  // no backup: defaults
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(dir / "sound.json.damaged"), "{\"volume\": 3");
}

// The name for a damaged file is the first free one: .damaged and .damaged-2 are taken, so the
// main file becomes .damaged-3, while the backup gets a plain .damaged of its own. Earlier copies
// are not overwritten.
TEST_F(ConfigTest, BothFilesDamagedGiveDefaultsAndBothAreKeptUnderFreeNames) {
    Config config("General", "general", false);
    config.add_bool_option("rumble", "Rumble", "", true);
    write_file(dir / "general.json", "{\"rumble\": fal");
    write_file(dir / "general.json.bak", "");
    write_file(dir / "general.json.damaged", "from an earlier start");
    write_file(dir / "general.json.damaged-2", "and another");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.load_config());
    const std::string err = testing::internal::GetCapturedStderr();
    // One line for each damaged file, so a user with two of them is told about both.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("kept as " + (dir / "general.json.damaged-3").string()), std::string::npos) << err;
    EXPECT_NE(err.find("kept as " + (dir / "general.json.bak.damaged").string()), std::string::npos) << err;

    // Defaults, written to a fresh file; every damaged copy is still there.
    EXPECT_EQ(config.get_option_value("rumble"), ConfigValueVariant(true));
    EXPECT_EQ(json::parse(slurp(dir / "general.json")), json::parse(R"({"rumble": true})"));
    // The damaged backup was moved away, and the defaults were written where no main file was
    // left, so there was nothing to make a new backup from.
    EXPECT_FALSE(fs::exists(dir / "general.json.bak"));
    EXPECT_EQ(slurp(dir / "general.json.damaged"), "from an earlier start");
    EXPECT_EQ(slurp(dir / "general.json.damaged-2"), "and another");
    EXPECT_EQ(slurp(dir / "general.json.damaged-3"), "{\"rumble\": fal");
    EXPECT_EQ(slurp(dir / "general.json.bak.damaged"), "");
}

// The save callback runs once even though nothing was written, so code that puts settings into use
// from it does not depend on the disk.
TEST_F(ConfigTest, FailedWriteIsReportedAndStillRunsTheSaveCallback) {
    Config config("Sound", "sound", false);
    config.add_bool_option("mute", "Mute", "", false);
    int saves = 0;
    config.save_callback = [&] { ++saves; };
    // The file is a link into a folder that does not exist: no temporary
    // file can be made beside the file it leads to.
    fs::create_symlink(dir / "gone" / "sound.json", dir / "sound.json");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.save_config());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[config] Failed to write"), std::string::npos);
    EXPECT_EQ(saves, 1);
    // fs::exists follows the link, so this is false as long as the folder it leads into has not
    // been created.
    EXPECT_FALSE(fs::exists(dir / "sound.json"));
}

// A user may keep the real file elsewhere and link to it. The save has to replace the linked file
// and leave the link alone, while the backup goes beside the link: dir holds sound.json.bak with
// 40 after 60 is written.
TEST_F(ConfigTest, AConfigurationFileThatIsALinkStaysOneAndTheLinkedFileIsSaved) {
    Config config("Sound", "sound", false);
    config.add_percent_number_option("volume", "Volume", "", 50);
    fs::create_directories(dir / "dotfiles");
    write_file(dir / "dotfiles" / "sound.json", R"({"volume": 40})");
    fs::create_symlink(dir / "dotfiles" / "sound.json", dir / "sound.json");
    write_file(dir / "victim", "victim");
    // A link already sits under the name sound.json.temp. A save that opened that name and wrote
    // through it would overwrite the file it leads to, so the unchanged "victim" text below shows
    // that this did not happen.
    fs::create_symlink(dir / "victim", dir / "dotfiles" / "sound.json.temp");
    ASSERT_TRUE(config.load_config());
    config.set_option_value("volume", 60.0);
    ASSERT_TRUE(config.save_config());
    EXPECT_TRUE(fs::is_symlink(dir / "sound.json"));
    EXPECT_EQ(json::parse(slurp(dir / "dotfiles" / "sound.json")), json::parse(R"({"volume": 60})"));
    EXPECT_EQ(json::parse(slurp(dir / "sound.json.bak")), json::parse(R"({"volume": 40})"));
    EXPECT_EQ(slurp(dir / "victim"), "victim");
}

// A Config made without arguments belongs to a mod: its file lies in mod_config, is named after
// the id, and wraps the values in "storage" beside the id and two versions.
TEST_F(ConfigTest, ModConfigurationHasItsOwnFolderAndShape) {
    // The library version ends up in the file as "zarnet_version", so it is set here to make the
    // expected text independent of the build.
    zarnet::set_project_version({0, 1, 0, ""});
    Config config;
    EXPECT_TRUE(config.is_mod_config());
    config.set_id("better_ropes");
    config.set_mod_version("1.2.0-beta");
    config.add_enum_option("color", "Color", "", {{0, "Red", "Red"}, {1, "Blue", "Blue"}}, 1);
    config.add_number_option("speed", "Speed", "", 0, 10, 1, 0, false, 2.9);
    ASSERT_TRUE(config.save_config());
    // Color 1 is written by its key "Blue", and 2.9 with precision 0 as 2.
    const json expected = json::parse(R"({"mod_id": "better_ropes", "mod_version": "1.2.0-beta",
        "zarnet_version": "0.1.0", "storage": {"color": "Blue", "speed": 2}})");
    EXPECT_EQ(json::parse(slurp(dir / "mod_config" / "better_ropes.json")), expected);

    // Values come from "storage"; the validator decides whether they apply.
    write_file(dir / "mod_config" / "better_ropes.json",
               R"({"mod_id": "better_ropes", "storage": {"color": "red", "speed": 7}})");
    // The validator receives the parsed document before any value is taken from it. Indexing
    // "storage" on an object without that member adds a null, which is not an object, so such a
    // document is refused too.
    auto validator_for = [](std::string id) {
        return [id](json& doc) { return doc.value("mod_id", "") == id && doc["storage"].is_object(); };
    };
    // A refused document counts as a failed load and changes nothing: speed stays at the 2.9 held
    // in memory, neither the 2 saved earlier nor the 7 in the file.
    EXPECT_FALSE(config.load_config(validator_for("other_mod")));
    EXPECT_EQ(config.get_option_value("speed"), ConfigValueVariant(2.9));
    EXPECT_TRUE(config.load_config(validator_for("better_ropes")));
    EXPECT_EQ(config.get_option_value("color"), ConfigValueVariant(std::uint32_t{0}));
    EXPECT_EQ(config.get_option_value("speed"), ConfigValueVariant(7.0));

    // A missing mod file keeps the values and writes nothing.
    Config fresh;
    fresh.set_id("fresh_mod");
    fresh.add_bool_option("on", "On", "", true);
    EXPECT_FALSE(fresh.load_config());
    EXPECT_FALSE(fs::exists(dir / "mod_config" / "fresh_mod.json"));
}

// A mod's options saved into a data folder the user cannot write, which has
// no "mod_config" yet: the folder cannot be made, and that is the cause told
// (the Settings prompt shows the same text), not the missing folder.
TEST_F(ConfigTest, AModFolderThatCannotBeMadeIsTheCauseTold) {
    // Root is not held back by permission bits, so the save has to run as an ordinary user. When
    // the tests themselves run as root, the folder is handed to that user first.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    // Mode 0555 allows listing and entering the folder but not creating anything in it. The mode
    // is put back after the child has ended, since TearDown has to be able to remove the folder.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    // The function returns an empty text when all went as expected and a description of the
    // problem otherwise. The test then judges the exit status and the child's error output.
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        Config config;
        config.set_id("opts");
        config.add_bool_option("on", "On", "", true);
        std::error_code error;
        if (config.save_config(error)) return "written";
        if (error != std::errc::permission_denied) return "the cause is " + error.message();
        return "";
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    EXPECT_NE(child.err.find("[config] Failed to write " + (dir / "mod_config" / "opts.json").string() +
                             ": Permission denied\n"),
              std::string::npos)
        << child.err;
    EXPECT_FALSE(fs::exists(dir / "mod_config"));
}

// Two copies of the program on one data folder: the second read the file
// before the first changed it. The second writes only when one of its own
// values differs from what it read or last wrote.
TEST_F(ConfigTest, AFileIsWrittenOnlyWhenAStoredValueDiffersFromWhatItHolds) {
    struct Case {
        const char* name;
        bool confirming;
        // Runs after the first copy has changed the file, so the second copy acts on what is now
        // an outdated view.
        std::function<void(Config&)> second; // what the second copy does before it saves
        // Volume tells whose write came last: 50 is from the first copy, 100 is what the second
        // copy read before that.
        const char* on_disk;                 // afterwards
    };
    const Case cases[] = {
        {"nothing", false, [](Config&) {}, R"({"volume": 50, "music": 70})"},
        {"changed and changed back", false,
         [](Config& c) {
             c.set_option_value("music", 30.0);
             c.set_option_value("music", 70.0);
         },
         R"({"volume": 50, "music": 70})"},
        {"an edit reverted", true,
         [](Config& c) {
             c.set_option_value("music", 30.0);
             c.revert_temp_config();
         },
         R"({"volume": 50, "music": 70})"},
        {"an edit to the stored value", true, [](Config& c) { c.set_option_value("music", 70.0); },
         R"({"volume": 50, "music": 70})"},
        // A copy that did change a value writes what it holds.
        {"a value changed", false, [](Config& c) { c.set_option_value("music", 30.0); },
         R"({"volume": 100, "music": 30})"},
        {"an edit applied", true, [](Config& c) { c.set_option_value("music", 30.0); },
         R"({"volume": 100, "music": 30})"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(dir / "sound.json", R"({"volume": 100, "music": 70})");
        // Both copies are built alike. Their defaults of 100 differ from the 70 in the file for
        // music, so a copy that had not loaded would be noticed in the results.
        auto make = [&] {
            Config config("Audio", "sound", k.confirming);
            config.add_percent_number_option("volume", "Volume", "", 100);
            config.add_percent_number_option("music", "Music", "", 100);
            return config;
        };
        Config first = make();
        Config second = make();
        int saves = 0;
        second.save_callback = [&] { ++saves; };
        // Both load before either writes. If the second loaded after the first had saved, it would
        // hold volume 50 and the rows could no longer tell a skipped write from a real one.
        ASSERT_TRUE(first.load_config());
        ASSERT_TRUE(second.load_config());
        EXPECT_FALSE(second.differs_from_file());

        first.set_option_value("volume", 50.0);
        if (k.confirming) first.apply_option_value("volume");
        ASSERT_TRUE(first.save_config());
        k.second(second);
        // True also when there was nothing to write: the result says that the values held need no
        // further write, not that the file was touched.
        EXPECT_TRUE(second.save_config());
        EXPECT_EQ(json::parse(slurp(dir / "sound.json")), json::parse(k.on_disk));
        EXPECT_EQ(saves, 1); // the save callback runs whether or not the file was written
        EXPECT_FALSE(second.differs_from_file());
    }
}

// A write that fails keeps the change to be written by the next save; the
// defaults written for a missing file count as what it holds.
TEST_F(ConfigTest, AFailedWriteKeepsTheChangeForTheNextSave) {
    Config config("Audio", "sound", false);
    config.add_percent_number_option("volume", "Volume", "", 100);
    EXPECT_FALSE(config.load_config()); // no file: the defaults are written
    EXPECT_FALSE(config.differs_from_file());
    write_file(dir / "sound.json", R"({"volume": 7})"); // another copy
    // The Config holds the 100 it wrote as its default, so it has nothing new to store and leaves
    // the other copy's 7 alone. Comparing the raw text shows that the file was not even rewritten
    // in another layout.
    EXPECT_TRUE(config.save_config());
    EXPECT_EQ(slurp(dir / "sound.json"), R"({"volume": 7})");

    config.set_option_value("volume", 40.0);
    fs::remove(dir / "sound.json");
    // A folder under the file's name makes the final replacement fail, whatever the rights of the
    // user running the tests.
    fs::create_directories(dir / "sound.json"); // cannot be replaced
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.save_config());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(config.differs_from_file());
    fs::remove_all(dir / "sound.json");
    // No value is set again before this save. It writes 40 because the failed attempt did not mark
    // the value as held by the file.
    EXPECT_TRUE(config.save_config());
    EXPECT_EQ(json::parse(slurp(dir / "sound.json")), json::parse(R"({"volume": 40})"));
}

// Graphics-like options for the Apply tests, with the file they start from.
const std::vector<ConfigOptionEnumOption> window_modes = {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};

// The ids and their order are used again by the test that records a callback for each option, and
// the defaults match display_file except for the name.
void add_display_options(Config& config) {
    config.add_enum_option("wm", "Window", "", window_modes, 0);
    config.add_enum_option("msaa", "MSAA", "", quality_options(), 0);
    config.add_number_option("rate", "Rate", "", 0, 240, 1, 0, false, 60);
    config.add_string_option("name", "Name", "", "");
}

// Holds every option in the form the program itself writes, so a Config that has just loaded it
// does not differ from the file.
constexpr const char* display_file = R"({"wm": "Windowed", "msaa": "Low", "rate": 60, "name": "a"})";

// Apply into a data folder the user cannot write: nothing of the edits goes
// into use. No change callback commits them, the save callback sees the
// stored values as they were, the page is told of no change, and the edits
// stay unapplied for the next Apply, which commits them once the folder can
// be written.
TEST_F(ConfigTest, AnApplyThatCannotBeWrittenCommitsNothing) {
    write_file(dir / "graphics.json", display_file);
    // The ordinary user must own the folder and not just be able to enter it, because the child
    // later changes the mode itself, and only the owner or root may do that. Replacing
    // graphics.json then needs write permission on the folder, not on the old file.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const fs::path folder = dir;
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        std::string wrong;
        // Collects every failed check in one text, because a gtest failure recorded in the child
        // process would not reach the test that is running in the parent.
        auto expect = [&](bool ok, const char* what) {
            if (!ok) wrong += std::string(what) + "; ";
        };
        Config config("Graphics", "graphics", true);
        add_display_options(config);
        std::vector<std::vector<Call>*> calls;
        // The lists are in the same order as the edits below, since the checks pair calls[i] with
        // edits[i].
        for (const char* id : {"wm", "msaa", "rate", "name"}) calls.push_back(record(config, id));
        std::vector<ConfigValueVariant> applied; // the window mode each save callback handed on
        config.save_callback = [&] { applied.push_back(config.get_option_value("wm")); };
        if (!config.load_config()) return "not loaded";
        const std::vector<std::pair<const char*, ConfigValueVariant>> edits = {
            {"wm", std::uint32_t{1}}, {"msaa", std::uint32_t{2}}, {"rate", 120.0}, {"name", std::string("b")}};
        // Each stored value is read before its edit is made; these become the expected old values
        // once the second save commits.
        std::vector<ConfigValueVariant> stored;
        for (const auto& [id, value] : edits) {
            stored.push_back(config.get_option_value(id));
            config.set_option_value(id, value);
        }
        // Drops the entries from the load and the edits, so that any call found afterwards was
        // made by a save.
        for (std::vector<Call>* c : calls) c->clear();
        config.take_option_updates();

        std::error_code error;
        expect(!config.save_config(error), "the save succeeded");
        expect(error == std::errc::permission_denied, "the cause is not Permission denied");
        for (size_t i = 0; i < edits.size(); ++i) {
            expect(config.get_option_value(edits[i].first) == stored[i], "a stored value changed");
            expect(config.get_temp_option_value(edits[i].first) == edits[i].second, "an edit was lost");
            expect(calls[i]->empty(), "a change callback ran");
        }
        expect(config.is_dirty(), "nothing is left unapplied");
        expect(config.take_option_updates().empty(), "a change was reported to the page");
        // Exactly one entry, with mode 0: the load found a file and so did not save, and the
        // failed save ran the callback while the stored mode was still Windowed.
        expect(applied == std::vector<ConfigValueVariant>{std::uint32_t{0}}, "the save callback saw the edit");
        expect(!config.differs_from_file(), "the stored values differ from the file");

        // Once the folder can be written, Apply commits and writes them.
        if (::chmod(folder.c_str(), 0755) != 0) return wrong + "chmod failed";
        expect(config.save_config(error), "the second save failed");
        for (size_t i = 0; i < edits.size(); ++i) {
            expect(config.get_option_value(edits[i].first) == edits[i].second, "an edit was not committed");
            // One Permanent call per option, although two saves were tried. For the rate that is
            // 120 replacing 60, so the failed attempt left no trace in the history.
            expect(*calls[i] == std::vector<Call>{{edits[i].second, stored[i], OptionChangeContext::Permanent}},
                   "a change callback did not run once with Permanent");
        }
        expect(applied.back() == ConfigValueVariant(std::uint32_t{1}), "the save callback did not see the edit");
        return wrong;
    });
    ::chmod(dir.c_str(), 0755);
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
    EXPECT_NE(child.err.find("[config] Failed to write " + (dir / "graphics.json").string() + ": Permission denied\n"),
              std::string::npos)
        << child.err;
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json")),
              json::parse(R"({"wm": "Fullscreen", "msaa": "High", "rate": 120, "name": "b"})"));
}

// What runs while Apply writes the file (through the file-step seam, just
// before the rename): another thread's commit of the window mode, as F11 or
// the window manager makes on the main thread.
std::function<void()> while_writing;

int run_while_writing(const fs::path&, zarnet::detail::FileStep step) {
    // The action is taken out of the global before it runs, so it happens once and a further
    // rename, even one it causes itself, does not start it again.
    if (step == zarnet::detail::FileStep::Rename && while_writing) std::exchange(while_writing, nullptr)();
    // Zero lets the file step go ahead as usual.
    return 0;
}

// A commit another thread makes while Apply writes stands: Apply commits
// only the edits still unapplied as it wrote them, and the other thread's
// write that follows puts its mode in the file.
TEST_F(ConfigTest, ACommitMadeWhileApplyWritesStands) {
    write_file(dir / "graphics.json", display_file);
    Config config("Graphics", "graphics", true);
    add_display_options(config);
    ASSERT_TRUE(config.load_config());
    config.set_option_value("wm", std::uint32_t{1});
    config.set_option_value("msaa", std::uint32_t{2});
    // The window manager takes the window back to Windowed meanwhile: the
    // unapplied Fullscreen gives way to it.
    while_writing = [&] {
        // This runs inside save_config, on the thread that is saving. Set and apply therefore have
        // to be usable while the file is being written; values locked for the whole write could
        // not be changed here.
        config.set_option_value("wm", std::uint32_t{0});
        config.apply_option_value("wm");
    };
    zarnet::detail::set_file_fault_call(run_while_writing);
    const bool saved = config.save_config();
    // The hook is removed before the first assertion, because ASSERT_TRUE leaves the test on
    // failure and the hook would then stay in place for later tests.
    zarnet::detail::set_file_fault_call(nullptr);
    ASSERT_TRUE(saved);
    // An empty action proves that the hook ran. Without this check, a save that never reached the
    // rename would look like a commit that was respected.
    EXPECT_EQ(while_writing, nullptr);
    // Apply had already prepared Fullscreen for the file when the mode was committed as Windowed.
    // Writing this one option brings the file in line with the stored value, while msaa keeps the
    // High that Apply committed.
    EXPECT_TRUE(config.save_option("wm"));
    EXPECT_EQ(config.get_option_value("wm"), ConfigValueVariant(std::uint32_t{0}));
    EXPECT_EQ(config.get_option_value("msaa"), ConfigValueVariant(std::uint32_t{2}));
    EXPECT_FALSE(config.is_dirty());
    EXPECT_FALSE(config.differs_from_file());
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json")),
              json::parse(R"({"wm": "Windowed", "msaa": "High", "rate": 60, "name": "a"})"));
}

// What the file held that this program cannot read is written back as it
// was, unless its option was given another value.
TEST_F(ConfigTest, MembersThatCannotBeReadAreWrittenBackAsTheFileHadThem) {
    // Each member stands for another case: an unknown key, a wrong type, a number where a bool
    // belongs, a readable value, one to be cut by its precision, a member without an option, and a
    // null.
    write_file(dir / "general.json", R"({"quality": "Ultra", "volume": "loud", "flag": 1, "text": "kept",
                                         "scale": 3.5, "from_a_newer_version": {"x": [1, 2]}, "gone": null})");
    Config config("General", "general", false);
    config.add_enum_option("quality", "Quality", "", quality_options(), 0);
    config.add_percent_number_option("volume", "Volume", "", 50);
    config.add_bool_option("flag", "Flag", "", true);
    config.add_string_option("text", "Text", "", "default");
    config.add_number_option("scale", "Scale", "", 0, 4, 0.5, 0, false, 1.0);
    config.add_bool_option("gone", "Gone", "", false);
    ASSERT_TRUE(config.load_config());
    EXPECT_EQ(config.get_option_value("quality"), ConfigValueVariant(std::uint32_t{0}));

    // Changes a single option so that the save has something to write; an unchanged Config would
    // leave the file alone and show nothing about the other members.
    config.set_option_value("text", std::string("new"));
    ASSERT_TRUE(config.save_config());
    // A value that was read is written in this program's form (3.5 with
    // precision 0 is 3); an absent or null member takes the value held.
    EXPECT_EQ(json::parse(slurp(dir / "general.json")),
              json::parse(R"({"quality": "Ultra", "volume": "loud", "flag": 1, "text": "new", "scale": 3,
                              "from_a_newer_version": {"x": [1, 2]}, "gone": false})"));

    // Set to another value and back to the one given in its place: the
    // file's member stays; a value written replaces it for good.
    config.set_option_value("quality", std::uint32_t{2});
    // 0 is the value used in place of "Ultra". With no save in between, the option is back where
    // the load left it, so "Ultra" is written again and not "Low".
    config.set_option_value("quality", std::uint32_t{0});
    config.set_option_value("volume", 60.0);
    ASSERT_TRUE(config.save_config());
    json on_disk = json::parse(slurp(dir / "general.json"));
    EXPECT_EQ(on_disk["quality"], "Ultra");
    EXPECT_EQ(on_disk["volume"], 60);
    // The same two steps as before but with a save between them. "High" replaces "Ultra" in the
    // file, so going back to 0 now writes "Low".
    config.set_option_value("quality", std::uint32_t{2});
    ASSERT_TRUE(config.save_config());
    config.set_option_value("quality", std::uint32_t{0});
    ASSERT_TRUE(config.save_config());
    on_disk = json::parse(slurp(dir / "general.json"));
    EXPECT_EQ(on_disk["quality"], "Low");
    EXPECT_EQ(on_disk["flag"], 1);
    EXPECT_EQ(on_disk["from_a_newer_version"], json::parse(R"({"x": [1, 2]})"));

    // A mod's file keeps its own members too; the versions are brought up to date.
    zarnet::set_project_version({0, 1, 0, ""});
    write_file(dir / "mod_config" / "ropes.json", R"({"mod_id": "ropes", "mod_version": "0.9.0", "note": "mine",
        "storage": {"color": "Green", "speed": 3, "extra": true}})");
    Config mod;
    mod.set_id("ropes");
    mod.set_mod_version("1.0.0");
    mod.add_enum_option("color", "Color", "", {{0, "Red", "Red"}, {1, "Blue", "Blue"}}, 1);
    mod.add_number_option("speed", "Speed", "", 0, 10, 1, 0, false, 2);
    ASSERT_TRUE(mod.load_config());
    // Changing speed triggers the write. "Green" has no key and stays as it was, as do "note" and
    // "extra", while "mod_version" goes from 0.9.0 to 1.0.0 and "zarnet_version" is added.
    mod.set_option_value("speed", 4.0);
    ASSERT_TRUE(mod.save_config());
    EXPECT_EQ(json::parse(slurp(dir / "mod_config" / "ropes.json")),
              json::parse(R"({"mod_id": "ropes", "mod_version": "1.0.0", "zarnet_version": "0.1.0", "note": "mine",
                              "storage": {"color": "Green", "speed": 4, "extra": true}})"));
}

// One option written alone: the other options as the file holds them, also
// stored values changed elsewhere, and unapplied edits stay unapplied.
TEST_F(ConfigTest, SaveOptionWritesOneValueOverWhatTheFileHolds) {
    const std::vector<ConfigOptionEnumOption> modes = {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};
    write_file(dir / "graphics.json", R"({"wm": "Windowed", "edges": "Low", "other": "Ultra", "rate": 60})");
    Config config("Graphics", "graphics", true);
    config.add_enum_option("wm", "Window", "", modes, 0);
    config.add_enum_option("edges", "Edges", "", quality_options(), 0);
    config.add_enum_option("other", "Other", "", quality_options(), 1);
    config.add_number_option("rate", "Rate", "", 0, 240, 1, 0, false, 60);
    config.add_bool_option("vsync", "Vsync", "", true); // not in the file
    ASSERT_TRUE(config.load_config());

    // Three options are left in three states: edges edited but not applied, rate stored but not
    // written, and wm stored and about to be written.
    config.set_option_value("edges", std::uint32_t{2}); // unapplied
    config.set_option_value("rate", 120.0);
    config.apply_option_value("rate"); // stored, not written
    config.set_option_value("wm", std::uint32_t{1});
    config.apply_option_value("wm");
    // Just "wm" changes in the file. The rate stays at 60 there though 120 is stored, "Ultra" is
    // kept, and vsync is not added, because a full write is what brings in options the file lacks.
    ASSERT_TRUE(config.save_option("wm"));
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json")),
              json::parse(R"({"wm": "Fullscreen", "edges": "Low", "other": "Ultra", "rate": 60})"));
    EXPECT_TRUE(config.is_dirty());
    EXPECT_EQ(config.get_temp_option_value("edges"), ConfigValueVariant(std::uint32_t{2}));
    EXPECT_TRUE(config.differs_from_file()); // the rate

    // The file holds the mode now: nothing more is written for it.
    write_file(dir / "graphics.json", R"({"wm": "Fullscreen", "edges": "Medium"})"); // another copy
    // Returns true without writing, so the other copy's "Medium" survives. The comparison is with
    // what this Config last wrote for the option, not with a fresh look at the file.
    EXPECT_TRUE(config.save_option("wm"));
    EXPECT_EQ(slurp(dir / "graphics.json"), R"({"wm": "Fullscreen", "edges": "Medium"})");

    // Apply writes every stored value (the edit committed) over what this
    // Config last wrote.
    ASSERT_TRUE(config.save_config());
    // The other copy's file is replaced as a whole: edges becomes High from the edit, the rate
    // finally reaches 120, "Ultra" comes back from what this Config remembers, and vsync appears
    // for the first time.
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json")),
              json::parse(R"({"wm": "Fullscreen", "edges": "High", "other": "Ultra", "rate": 120, "vsync": true})"));
    EXPECT_FALSE(config.differs_from_file());

    // A failed write leaves the mode to be written by the next one.
    config.set_option_value("wm", std::uint32_t{0});
    config.apply_option_value("wm");
    fs::remove(dir / "graphics.json");
    fs::create_directories(dir / "graphics.json");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.save_option("wm"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[config] Failed to write"), std::string::npos);
    fs::remove_all(dir / "graphics.json");
    ASSERT_TRUE(config.save_option("wm"));
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json"))["wm"], "Windowed");
    // An unknown id is an error of the caller and throws, unlike a write that fails, which is
    // returned as false.
    EXPECT_THROW(config.save_option("nope"), std::out_of_range);
}

// The window mode is written from the main thread while Apply writes from
// the UI thread: whatever the order, the file ends with the values last stored.
TEST_F(ConfigTest, WritesFromTwoThreadsLeaveTheValuesLastStored) {
    Config config("Graphics", "graphics", true);
    config.add_enum_option("wm", "Window", "", {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}}, 0);
    config.add_number_option("rate", "Rate", "", 0, 240, 1, 0, false, 60);
    EXPECT_FALSE(config.load_config());
    // The count must be even: the last round sets the mode to 20 % 2, which is 0, and the file is
    // expected to end with Windowed. The rate ends at 20 for the same reason.
    constexpr int rounds = 20;
    std::thread toggles([&] {
        for (int i = 1; i <= rounds; ++i) {
            config.set_option_value("wm", std::uint32_t(i % 2));
            config.apply_option_value("wm");
            config.save_option("wm");
        }
    });
    for (int i = 1; i <= rounds; ++i) {
        config.set_option_value("rate", static_cast<double>(i));
        // This may commit a window mode that the other thread has set but not yet applied. That
        // does not change the outcome, as both ways lead to the value last set.
        config.save_config();
    }
    // Both threads must be done before the file is read, or the last toggle might still be on its
    // way.
    toggles.join();
    EXPECT_EQ(json::parse(slurp(dir / "graphics.json")), json::parse(R"({"wm": "Windowed", "rate": 20})"));
    EXPECT_FALSE(config.differs_from_file());
}

TEST_F(ConfigTest, IdsThatAreNotPlainFileNamesNeverBecomePaths) {
    // A mod's id becomes its file name, so "../escape" would turn mod_config/../escape.json into a
    // file directly in dir. Such ids give an empty path, and both saving and loading fail.
    for (const char* id : {"../escape", "a/b", "..", ""}) {
        SCOPED_TRACE(id);
        Config config;
        config.set_id(id);
        config.add_bool_option("on", "On", "", true);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(config.save_config());
        EXPECT_FALSE(config.load_config());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(config.get_file_path().empty());
    }
    EXPECT_FALSE(fs::exists(dir / "escape.json"));
    // Counts everything below dir: not even an empty mod_config folder may be created for an id
    // that is refused.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()), 0);
}

TEST_F(ConfigTest, MisuseThrowsWithTheDocumentedTexts) {
    Config config("General", "general", false);
    config.add_bool_option("flag", "Flag", "", false);
    // Returns the text of an out_of_range exception, or a fixed text that matches no expected
    // message, so a call that does not throw fails the comparison with a readable result. Other
    // exception types pass through and fail the test.
    auto message = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const std::out_of_range& e) {
            return e.what();
        }
        return "no out_of_range";
    };
    EXPECT_EQ(message([&] { config.get_option("nope"); }), "Option ID not found: nope");
    // The explicit size_t selects the overload that takes an index. One option exists, so index 3
    // is beyond the end.
    EXPECT_EQ(message([&] { config.get_option(std::size_t{3}); }), "Option index out of range: 3");
    EXPECT_EQ(message([&] { config.set_option_value("nope", true); }), "Option ID not found: nope");
    EXPECT_EQ(message([&] { config.add_option_hidden_dependency("flag", "nope", {true}); }),
              "Option ID not found: nope");
    // Reading is lenient where writing is not: an unknown id gives a default-constructed variant
    // and no exception.
    EXPECT_EQ(config.get_option_value("nope"), ConfigValueVariant{});
    EXPECT_FALSE(config.has_option("nope"));
    // The declared type says Bool but the details are those of a number, which add_option refuses.
    ConfigOption mismatched{"x", "X", "", false, ConfigOptionType::Bool, ConfigOptionNumber{}};
    EXPECT_THROW(config.add_option(mismatched), std::invalid_argument);
}

// The arguments of a rule are the option affected, the option looked at, and the values that
// trigger it. The options are later addressed by position: a is 0, b is 1, c is 2 and d is 3.
TEST_F(ConfigTest, HiddenRulesReadValuesOnlyAndDoNotCascade) {
    Config config("Graphics", "graphics", true);
    config.add_bool_option("a", "A", "", false);
    config.add_bool_option("b", "B", "", true);
    config.add_bool_option("c", "C", "", false);
    config.add_bool_option("d", "D", "", false, /*hidden=*/true);
    config.add_option_hidden_dependency("b", "a", {true}); // a hides b
    config.add_option_hidden_dependency("c", "b", {true}); // b's value (true) hides c
    config.add_option_disable_dependency("d", "a", {true});
    EXPECT_TRUE(config.is_config_option_hidden(2));
    config.take_option_updates();

    config.set_option_value("a", true); // temporary value counts
    EXPECT_TRUE(config.is_config_option_hidden(1));
    EXPECT_TRUE(config.is_config_option_hidden(2)); // still by b's value, not by b being hidden
    EXPECT_TRUE(config.is_config_option_disabled(3));
    EXPECT_TRUE(config.is_config_option_hidden(3)); // own flag
    config.set_option_value("b", false);
    EXPECT_FALSE(config.is_config_option_hidden(2)); // b hidden does not hide c
    // d was added with its own hidden flag, and clearing the changeable state does not lift that.
    config.update_option_hidden("d", false);         // own flag wins
    EXPECT_TRUE(config.is_config_option_hidden(3));

    // The revert brings back a = false and b = true, and the rules follow: b is visible again, c
    // is hidden by b's value once more, and d is no longer disabled.
    config.revert_temp_config();
    EXPECT_FALSE(config.is_config_option_hidden(1));
    EXPECT_TRUE(config.is_config_option_hidden(2));
    EXPECT_FALSE(config.is_config_option_disabled(3));
}

// Records are ordered by the first report for each option, and the kinds within a record by the
// time they came in. b is described first and so leads the queue, although a has the lower index.
TEST_F(ConfigTest, UpdateQueueMergesKindsPerOptionInReportOrder) {
    Config config("General", "general", false);
    config.add_bool_option("a", "A", "", false);
    config.add_enum_option("b", "B", "", quality_options(), 0);
    config.add_bool_option("c", "C", "", false);
    config.add_option_disable_dependency("c", "a", {true});
    config.add_option_hidden_dependency("b", "a", {true});
    EXPECT_TRUE(config.take_option_updates().empty()); // rules that do not match report nothing

    config.update_option_description("b", "new text");
    // Setting a to true triggers both rules, so Hidden joins b's record and c gets a record of its
    // own before a is reported at all.
    config.update_option_value("a", true); // dependents report first, then a's value
    config.update_enum_option_disabled("b", 2, true);
    config.update_option_enum_details("b", "details");
    config.update_option_disabled("c", false);
    // update_option_value reports even when the value is unchanged, which is why Value appears
    // twice for a. The rules are not reported again, as their outcome did not change.
    config.update_option_value("a", true); // equal value: only the Value report

    auto updates = config.take_option_updates();
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].option_index, 1u);
    EXPECT_EQ(updates[0].updates, (std::vector<Update>{Update::Description, Update::Hidden, Update::EnumDisabled,
                                                        Update::EnumDetails}));
    EXPECT_EQ(updates[1].option_index, 2u);
    // Once from the rule and once from the manual change: equal kinds are kept, not merged into
    // one.
    EXPECT_EQ(updates[1].updates, (std::vector<Update>{Update::Disabled, Update::Disabled}));
    EXPECT_EQ(updates[2].option_index, 0u);
    EXPECT_EQ(updates[2].updates, (std::vector<Update>{Update::Value, Update::Value}));
    EXPECT_TRUE(config.take_option_updates().empty());

    EXPECT_EQ(config.get_option("b").description, "new text");
    EXPECT_TRUE(config.get_enum_option_disabled(1, 2));
    EXPECT_FALSE(config.get_enum_option_disabled(1, 1));
    EXPECT_EQ(config.get_enum_option_details(1), "details");
    EXPECT_EQ(config.get_enum_option_details(0), "");
    // The rule for c still matches, since a is true, yet the manual change to false holds. The
    // later of the two wins until a rule is evaluated again.
    EXPECT_FALSE(config.is_config_option_disabled(2)); // the manual change shares the rules' set
}

// A page shows the temporary value, else the stored one, and follows the
// Value reports: every change of that value is reported, whoever makes it (a
// shortcut commits with set and apply, a mod sets, a load replaces), once
// until the page takes the queue; a commit that leaves it as shown, or a
// value set again, reports nothing.
TEST_F(ConfigTest, EveryChangeOfTheShownValueIsReportedOnce) {
    struct Case {
        const char* what;
        bool confirmation;
        // Brings the option into its starting state; whatever it reports is discarded before act
        // runs.
        std::function<void(Config&)> before;  // its reports are taken
        std::function<void(Config&)> act;
        std::vector<Update> reported;  // for "opt"; nothing for "other"
    };
    // Makes a function that sets "opt" to v. The number is captured by value, so it remains valid
    // when the row runs long after this call has returned.
    auto set = [](std::uint32_t v) { return [v](Config& c) { c.set_option_value("opt", v); }; };
    auto nothing = [](Config&) {};
    // The option starts at 1. In the confirmation rows, applying an edit of 2 reports nothing
    // because the page already shows 2, while setting it back to 1 changes what is shown and is
    // reported.
    const Case cases[] = {
        {"set, stored at once", false, nothing, set(2), {Update::Value}},
        {"set to what it holds", false, set(2), set(2), {}},
        {"set three times before the page looks", false, nothing,
         [](Config& c) {
             for (std::uint32_t v : {2u, 0u, 2u}) c.set_option_value("opt", v);
         },
         {Update::Value}},
        {"set and applied (the full-screen toggle)", true, nothing,
         [](Config& c) {
             c.set_option_value("opt", std::uint32_t{2});
             c.apply_option_value("opt");
         },
         {Update::Value}},
        {"an unapplied edit applied", true, set(2), [](Config& c) { c.apply_option_value("opt"); }, {}},
        {"an unapplied edit saved", true, set(2), [](Config& c) { c.save_config(); }, {}},
        {"an unapplied edit set back to the stored value", true, set(2), set(1), {Update::Value}},
        {"an unapplied edit overwritten by a commit of another value", true, set(2),
         [](Config& c) {
             c.set_option_value("opt", std::uint32_t{0});
             c.apply_option_value("opt");
         },
         {Update::Value}},
        {"loaded", false, [this](Config&) { write_file(dir / "quality.json", R"({"opt": "High"})"); },
         [](Config& c) { c.load_config(); }, {Update::Value}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // One row saves the option, so the file is removed to let each row start from the default
        // of 1.
        fs::remove_all(dir / "quality.json");
        Config config("Quality", "quality", k.confirmation);
        config.add_enum_option("opt", "Quality", "", quality_options(), 1);
        config.add_bool_option("other", "Other", "", false);
        k.before(config);
        // Has to stand between before and act, as reports pile up until they are taken and would
        // otherwise be mixed with those of the step under test.
        config.take_option_updates();
        k.act(config);
        std::vector<Update> reported;
        for (const ConfigOptionUpdateContext& record : config.take_option_updates()) {
            // Index 0 is "opt", the first option added. A load may report "other" as well, so
            // silence about it is demanded of the remaining rows alone.
            if (record.option_index == 0) {
                reported = record.updates;
            } else if (std::string(k.what) != "loaded") {
                ADD_FAILURE() << "a report for option " << record.option_index;
            }
        }
        EXPECT_EQ(reported, k.reported);
    }
}

TEST_F(ConfigTest, CallbacksMayCallBackIntoTheirConfig) {
    Config config("Graphics", "graphics", true);
    config.add_enum_option("preset", "Preset", "", quality_options(), 0);
    config.add_bool_option("fancy", "Fancy", "", false);
    // Sets another option of the same Config from inside a callback. A Config that held a
    // non-recursive lock while calling back would deadlock here.
    config.add_option_change_callback("preset", [&](const ConfigValueVariant& n, const ConfigValueVariant&,
                                                    OptionChangeContext) {
        config.set_option_value("fancy", std::get<std::uint32_t>(n) == 2);
    });
    config.set_option_value("preset", std::uint32_t{2});
    EXPECT_EQ(config.get_temp_option_value("fancy"), ConfigValueVariant(true));
    // Committing the preset runs the callback again, now with Permanent, while the save is under
    // way. Both values must still come out stored.
    config.save_config();
    EXPECT_EQ(config.get_option_value("fancy"), ConfigValueVariant(true));
}

TEST_F(ConfigTest, ConcurrentReadersNeverSeeATornValue) {
    Config config("General", "general", false);
    // The two texts differ in length and content and are too long for a string's internal buffer,
    // so a read that overlapped a write would show up as a mixture or a wrong length.
    const std::string one(4096, 'a');
    const std::string two(8192, 'b');
    config.add_string_option("text", "Text", "", one);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Takes a copy and compares it with both texts afterwards, so the comparison
                // itself no longer touches the shared value.
                auto v = std::get<std::string>(config.get_option_value("text"));
                if (v != one && v != two) {
                    // Counted in an atomic and checked once at the end, so the outcome is one
                    // number and not a flood of failures from three threads.
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        config.set_option_value("text", i % 2 ? one : two);
    }
    // The readers loop until they see this flag, so it must be set before the joins or they would
    // not return.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(ConfigTest, MovedConfigKeepsEverything) {
    Config config("General", "general", true);
    config.add_bool_option("a", "A", "", false);
    config.add_bool_option("b", "B", "", false);
    config.add_option_hidden_dependency("b", "a", {true});
    config.set_option_value("a", true);
    std::vector<Config> configs;
    configs.push_back(std::move(config));
    // Valid until the next push_back, which may move the elements to new memory; the later checks
    // call configs.back() again for that reason.
    Config& moved = configs.back();
    EXPECT_EQ(moved.get_id(), "general");
    EXPECT_TRUE(moved.is_dirty());
    EXPECT_TRUE(moved.is_config_option_hidden(1));
    // The rule itself must move and not just its last outcome, or b would stay hidden after a
    // changes back.
    EXPECT_EQ(moved.get_config_schema().hidden_dependencies.size(), 1u);

    // What the file holds moves along: an unchanged Config writes nothing.
    write_file(dir / "general.json", R"({"a": true, "b": false})");
    Config loaded("General", "general", false);
    loaded.add_bool_option("a", "A", "", false);
    ASSERT_TRUE(loaded.load_config());
    configs.push_back(std::move(loaded));
    // Stands for a change made by another copy. The moved Config still knows that it read a = true
    // and holds the same, so the save returns true and leaves this text alone.
    write_file(dir / "general.json", R"({"a": false})");
    EXPECT_FALSE(configs.back().differs_from_file());
    EXPECT_TRUE(configs.back().save_config());
    EXPECT_EQ(slurp(dir / "general.json"), R"({"a": false})");
}

// A version has exactly three numbers, each with an optional minus sign, and an optional suffix
// that begins with "-" or "+". The suffix is kept with its sign, so the text can be rebuilt by
// appending it.
TEST(VersionTest, ParsesDottedTextAndKeepsTheSuffixSign) {
    struct Case {
        const char* text;
        bool ok;
        zarnet::Version expected;
        // Null in the rows that must fail, where it is not read.
        const char* round_trip;
    };
    const Case cases[] = {
        {"1.2.3", true, {1, 2, 3, ""}, "1.2.3"},
        {"1.2.3-rc", true, {1, 2, 3, "-rc"}, "1.2.3-rc"},
        {"1.2.3+build.7", true, {1, 2, 3, "+build.7"}, "1.2.3+build.7"},
        {"-1.0.-2", true, {-1, 0, -2, ""}, "-1.0.-2"},
        {"1.2", false, {}, nullptr},
        {"1.2.3.4", false, {}, nullptr},
        {"1.2.3a", false, {}, nullptr},
        {"1..3", false, {}, nullptr},
        {"1.2.", false, {}, nullptr},
        {"1.x.3", false, {}, nullptr},
        {"99999999999.0.0", false, {}, nullptr},
        {"", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled with recognisable values first, so that a parser which had stored the 1 and 2 of
        // "1.2." before giving up would be caught: on failure the target must still read
        // 7.7.7-keep.
        zarnet::Version v{7, 7, 7, "-keep"};
        EXPECT_EQ(zarnet::Version::from_string(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.major, c.expected.major);
            EXPECT_EQ(v.minor, c.expected.minor);
            EXPECT_EQ(v.patch, c.expected.patch);
            EXPECT_EQ(v.suffix, c.expected.suffix);
            EXPECT_EQ(v.to_string(), c.round_trip);
        } else {
            EXPECT_EQ(v.to_string(), "7.7.7-keep"); // untouched
        }
    }
    EXPECT_EQ(zarnet::Version().to_string(), "-1.-1.-1");
    // The parts are compared as numbers, so 1.2.3 comes before 1.10.0, which comparing them as
    // text would reverse.
    EXPECT_LT((zarnet::Version{1, 2, 3, ""}), (zarnet::Version{1, 10, 0, ""}));
    // The suffix has no part in the comparison: versions with equal numbers are equal whatever
    // follows them.
    EXPECT_EQ((zarnet::Version{1, 2, 3, "-a"}), (zarnet::Version{1, 2, 3, "+b"}));
    // The major number decides first, even when it is negative and the later parts are larger.
    EXPECT_LT((zarnet::Version{-1, 5, 5, ""}), (zarnet::Version{0, 0, 0, ""}));
}

} // namespace
