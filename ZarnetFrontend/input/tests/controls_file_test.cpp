/*
 * Runs the controls file's load and save against real files in a temporary folder and checks both
 * the bytes on disk and the state read back. Profiles, bindings and controllers live in
 * process-wide library state that the fixture clears, so a test plays a second program run by
 * calling restart() and loading the same path again. A typical test loads first, which sets up the
 * single-player profiles, then changes a binding, saves, and compares the file, its .bak copy or
 * the reloaded state. File system trouble comes from real obstacles, such as folders, links and
 * permission bits, or from a fault callback that is also process-wide and has to be removed again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "child_process.hpp"
#include "failing_file_step.hpp"
#include "zarnet/files.hpp"
#include "zarnetinput/controls_file.hpp"
#include "zarnetinput/input_mapping.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "temp_folder.hpp"

using namespace zarnetinput;
using namespace zarnetinput::profiles;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder and cleared library state. `file` is only a path at first:
// nothing exists there until a test writes or saves it, so a load at the start of a test takes the
// no-file route.
class ControlsFile : public ::testing::Test {
protected:
    // Clears the state here as well as in TearDown, because the library's profiles and players
    // outlive a test object and other code in the same process may have touched them.
    void SetUp() override {
        reset_profile_state();
        players::reset_player_state();
        dir = zarnet_test::make_temp_folder("zarnetinput-controls");
        file = dir / "controls.json";
    }
    // Runs even when a failed ASSERT left the test body early. The fault callback goes first, so
    // that a test which stopped with one installed cannot make file steps fail in the tests after
    // it.
    void TearDown() override {
        zarnet::detail::set_file_fault_call(nullptr);
        reset_profile_state();
        players::reset_player_state();
        fs::remove_all(dir);
    }

    // Replaces the whole content, in binary mode so that the bytes land as given. The stream
    // closes when the function returns, so a load on the next line sees the full text.
    void write(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // Returns the raw bytes. A path that cannot be opened gives an empty string and no failure of
    // its own.
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Forget everything, as a new run would.
    void restart() {
        // Clears memory only. The files in `dir` and an installed fault callback stay, so whatever
        // the next load yields must have come from disk.
        reset_profile_state();
        players::reset_player_state();
    }

    // Computes the hash from the four numbers and leaves the serial out, so two pads that differ
    // only in serial get the same hash. ControllerEntries depends on that rule.
    static ControllerGUID guid(int32_t vendor, int32_t product, int32_t version, int32_t crc16, std::string serial) {
        return {controller_guid_hash(vendor, product, version, crc16), std::move(serial), vendor, product, version, crc16};
    }

    // Checks both slots of each input against the device's default list. The ASSERT keeps a failed
    // lookup's negative index away from the binding calls, but it returns from this helper only;
    // the calling test goes on.
    static void expect_defaults(int profile, InputDevice device) {
        ASSERT_GE(profile, 0);
        for (size_t i = 0; i < num_game_inputs; ++i) {
            auto input = static_cast<GameInput>(i);
            const auto& d = get_default_mapping_for_input(device, input);
            // A default list may be shorter than the two slots. With one default, slot 0 must
            // equal d[0] and slot 1 must be an empty InputField, so leftovers in an unused slot
            // are caught too.
            EXPECT_EQ(get_input_binding(profile, input, 0), d.size() > 0 ? d[0] : InputField{}) << i;
            EXPECT_EQ(get_input_binding(profile, input, 1), d.size() > 1 ? d[1] : InputField{}) << i;
        }
    }

    fs::path dir;
    fs::path file;
};

// Formats one mappings object the way the file must look: members in byte
// order, two fields each, indent 4 (written independently of the library's
// JSON writer).
std::string mappings_text(const std::string& indent, const std::function<InputField(GameInput, int)>& binding) {
    // A set of pairs sorts by name first, and std::string compares by bytes, so "A" comes before
    // "C_UP" and "C_UP" before "Z" whatever the enum order is. The enum value rides along for the
    // lookup of the binding.
    std::set<std::pair<std::string, GameInput>> sorted;
    for (size_t i = 0; i < num_game_inputs; ++i) {
        sorted.insert({get_game_input_enum_name(static_cast<GameInput>(i)), static_cast<GameInput>(i)});
    }
    std::string out = "{\n";
    size_t n = 0;
    for (const auto& [name, input] : sorted) {
        out += indent + "    \"" + name + "\": [\n";
        for (int slot = 0; slot < 2; ++slot) {
            InputField f = binding(input, slot);
            out += indent + "        {\n";
            // `input_id` goes before `input_type` because members are in byte order here too: the
            // names first differ at 'i' and 't'.
            out += indent + "            \"input_id\": " + std::to_string(f.input_id) + ",\n";
            out += indent + "            \"input_type\": " + std::to_string(f.input_type) + "\n";
            out += indent + "        }" + (slot == 0 ? ",\n" : "\n");
        }
        // `++n` counts the entry being closed, so the comma is left out exactly when n reaches the
        // set's size, after the last input.
        out += indent + "    ]" + (++n < sorted.size() ? ",\n" : "\n");
    }
    // The opening brace carries no indent since it follows `"mappings": ` on the same line. The
    // closing one does, and it has no newline after it, so the caller can put the comma there.
    return out + indent + "}";
}

// No load comes first, so the single-player profiles are absent and the file holds just the one
// profile added here. The quotes in the name exercise escaping, and the -2 in slot 1 exercises a
// negative number in the second slot.
TEST_F(ControlsFile, SavedFileIsByteExact) {
    int p = add_input_profile("pad", "Pad \"Pro\"", InputDevice::Keyboard, true);
    set_input_binding(p, GameInput::A, 0, {1, 44});
    set_input_binding(p, GameInput::Y_AXIS_NEG, 1, {4, -2});
    add_controller(guid(45, 7, 1, 0, ""), p);
    ASSERT_TRUE(save_controls_config(file));

    // Takes each field from the live state, so the expected text covers all inputs, including
    // those left empty, and not just the two set above.
    auto binding = [&](GameInput input, int slot) { return get_input_binding(p, input, static_cast<size_t>(slot)); };
    const std::string expected = "{\n"
                                 "    \"controllers\": [\n"
                                 "        {\n"
                                 "            \"guid\": {\n"
                                 "                \"crc16\": 0,\n"
                                 "                \"product\": 7,\n"
                                 "                \"serial\": \"\",\n"
                                 "                \"vendor\": 45,\n"
                                 "                \"version\": 1\n"
                                 "            },\n"
                                 "            \"profile\": \"pad\"\n"
                                 "        }\n"
                                 "    ],\n"
                                 "    \"profiles\": [\n"
                                 "        {\n"
                                 "            \"custom\": true,\n"
                                 "            \"device\": \"Keyboard\",\n"
                                 "            \"key\": \"pad\",\n"
                                 "            \"mappings\": " +
                                 mappings_text("            ", binding) +
                                 ",\n"
                                 "            \"name\": \"Pad \\\"Pro\\\"\"\n"
                                 "        }\n"
                                 "    ],\n"
                                 "    \"version\": 3\n"
                                 "}";
    EXPECT_EQ(read(file), expected);
    // The save builds the new content under this name first; after a success nothing may be left
    // of it.
    EXPECT_FALSE(fs::exists(dir / "controls.json.temp"));
}

// A false result here still leaves a usable state: the two single-player profiles with their
// defaults, no controllers, and player 0 on the keyboard profile.
TEST_F(ControlsFile, NoFileGivesSinglePlayerDefaults) {
    EXPECT_FALSE(load_controls_config(file));
    EXPECT_EQ(get_input_profile_count(), 2);
    EXPECT_EQ(get_controller_count(), 0);
    expect_defaults(get_input_profile_by_key("keyboard_sp"), InputDevice::Keyboard);
    expect_defaults(get_input_profile_by_key("controller_sp"), InputDevice::Controller);
    EXPECT_EQ(get_input_profile_for_player(0, InputDevice::Keyboard), get_sp_keyboard_profile_index());
}

// The load comes first so that the two single-player profiles take indices 0 and 1 and "mine" gets
// index 2, which the last check relies on. INT32_MIN stands at the very edge of the id range, so
// any narrowing on the way through the file would show.
TEST_F(ControlsFile, RoundTripKeepsProfilesAndControllers) {
    load_controls_config(file);
    int kb = get_sp_keyboard_profile_index();
    set_input_binding(kb, GameInput::Z, 1, {1, 29});
    int custom = add_input_profile("mine", "Mine", InputDevice::Controller, true);
    set_input_binding(custom, GameInput::R, 0, {4, 6});
    set_input_binding(custom, GameInput::L, 1, {3, -5});
    set_input_binding(custom, GameInput::DPAD_UP, 0, {7, INT32_MIN});  // unknown kinds survive too
    ControllerGUID pad = guid(1118, 746, 3, 41000, "SN-1");
    add_controller(pad, custom);
    ASSERT_TRUE(save_controls_config(file));

    // Holds what one profile should keep across a restart. The defaulted comparison covers all
    // members, and `fields` has slot 0 then slot 1 per input, so input i sits at 2*i and 2*i+1.
    struct Snapshot {
        std::string key, name;
        InputDevice device;
        bool custom;
        std::vector<InputField> fields;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [] {
        std::vector<Snapshot> all;
        for (int p = 0; p < get_input_profile_count(); ++p) {
            Snapshot s{get_input_profile_key(p), get_input_profile_name(p), get_input_profile_device(p),
                       is_input_profile_custom(p), {}};
            for (size_t i = 0; i < num_game_inputs; ++i) {
                s.fields.push_back(get_input_binding(p, static_cast<GameInput>(i), 0));
                s.fields.push_back(get_input_binding(p, static_cast<GameInput>(i), 1));
            }
            all.push_back(s);
        }
        return all;
    };
    auto before = snapshot();

    restart();
    ASSERT_TRUE(load_controls_config(file));
    EXPECT_EQ(snapshot(), before);
    ASSERT_EQ(get_controller_count(), 1);
    EXPECT_EQ(get_controller_guid(0).hash, pad.hash);
    EXPECT_EQ(get_controller_guid(0).serial, "SN-1");
    // Looks the pad up by its identity rather than its index, and compares the profile's key,
    // because that is what the file stores to tie a controller to a profile.
    EXPECT_EQ(get_input_profile_key(get_controller_profile_index(get_controller_by_guid(pad))), "mine");
    EXPECT_EQ(get_indices_for_custom_profiles(InputDevice::Controller), std::vector<int>{2});
}

// The first save writes A = 5 with no file to back up. The second copies that file to .bak before
// it writes B = 6. Cutting the main file in half then forces the load onto .bak, so A = 5 must
// come back.
TEST_F(ControlsFile, DamagedFileFallsBackToTheBackup) {
    load_controls_config(file);
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 5});
    ASSERT_TRUE(save_controls_config(file));
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::B, 0, {1, 6});
    ASSERT_TRUE(save_controls_config(file));  // the first save is now the backup
    std::string good = read(file);
    write(file, good.substr(0, good.size() / 2));  // truncated

    restart();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_controls_config(file));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file.string() + " cannot be loaded"), std::string::npos) << err;
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), (InputField{1, 5}));
    // The damaged file was moved aside, so the next save keeps the good backup.
    EXPECT_EQ(read(dir / "controls.json.damaged"), good.substr(0, good.size() / 2));
    const std::string backup = read(dir / "controls.json.bak");
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::B, 0, {1, 7});
    ASSERT_TRUE(save_controls_config(file));
    // The damaged file is no longer in the way under its old name, so this save has nothing to
    // copy over .bak. Had the broken half been copied there, the last good state would be lost.
    EXPECT_EQ(read(dir / "controls.json.bak"), backup);
    restart();
    // With the main file gone and only .bak present, the load must still return true and use the
    // backup. An absent main file alone therefore does not mean a first run.
    fs::remove(file);
    EXPECT_TRUE(load_controls_config(file));
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), (InputField{1, 5}));

    // Both unusable: defaults, false, both kept.
    write(file, "");
    write(dir / "controls.json.bak", "{\"version\": 3, \"profiles\": [");
    restart();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_controls_config(file));
    // Ends the capture even though its text is not wanted: gtest allows one stderr capture at a
    // time, so an open one would break the next test that starts its own.
    testing::internal::GetCapturedStderr();
    expect_defaults(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
    // "controls.json.damaged" is already taken by the earlier half file, so this one gets a
    // numbered name instead of overwriting it. The broken backup is set aside under its own name
    // in the same way.
    EXPECT_EQ(read(dir / "controls.json.damaged-2"), "");
    EXPECT_EQ(read(dir / "controls.json.bak.damaged"), "{\"version\": 3, \"profiles\": [");
}

// This layout has no version and no profile list: the "keyboard" object goes straight into the
// single-player keyboard profile. Its controller counterpart is not in the file and so gets
// defaults, and no third profile appears.
TEST_F(ControlsFile, OlderLayout) {
    write(file, R"({"keyboard": {"A": [{"input_type": 1, "input_id": 7}, {"input_type": 1, "input_id": 8}]}})");
    EXPECT_TRUE(load_controls_config(file));
    int kb = get_sp_keyboard_profile_index();
    EXPECT_EQ(get_input_binding(kb, GameInput::A, 0), (InputField{1, 7}));
    EXPECT_EQ(get_input_binding(kb, GameInput::A, 1), (InputField{1, 8}));
    EXPECT_EQ(get_input_binding(kb, GameInput::B, 0), (InputField{1, 225}));  // missing input: default
    expect_defaults(get_sp_controller_profile_index(), InputDevice::Controller);
    EXPECT_EQ(get_input_profile_count(), 2);

    // A top level that is not an object counts as the older layout.
    restart();
    write(file, "[1, 2]");
    EXPECT_TRUE(load_controls_config(file));
    expect_defaults(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
}

// Each profile in the text shows one or more rules. The main distinction is between an input that
// is absent, which gets its defaults, and one that is present with an empty array, which gets
// nothing.
TEST_F(ControlsFile, MappingsRules) {
    write(file, R"({"version": 3, "controllers": [], "profiles": [
        {"key": "nomap", "name": "No map", "device": "Controller", "custom": false},
        {"key": "k", "name": "K", "device": "Keyboard", "custom": true, "mappings": {
            "C_UP": [],
            "A": [{"input_type": 1, "input_id": 4}, {"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6}],
            "B": [{"input_type": 1.9, "input_id": -3.7}]
        }},
        {"key": "c", "name": "C", "device": "Controller", "mappings": {"A": [{"input_type": 3, "input_id": 1}]}},
        {"key": "weird", "name": "W", "device": "Joystick", "mappings": 5}
    ]})");
    EXPECT_TRUE(load_controls_config(file));
    expect_defaults(get_input_profile_by_key("nomap"), InputDevice::Controller);

    int k = get_input_profile_by_key("k");
    EXPECT_EQ(get_input_binding(k, GameInput::C_UP, 0), InputField{});  // [] leaves a new profile empty
    EXPECT_EQ(get_input_binding(k, GameInput::A, 0), (InputField{1, 4}));
    EXPECT_EQ(get_input_binding(k, GameInput::A, 1), (InputField{1, 5}));  // third element ignored
    // 1.9 becomes 1 and -3.7 becomes -3; rounding down would have given -4. Fractions are thus
    // accepted and cut, unlike numbers outside the range, which MalformedFilesNeverThrow covers.
    EXPECT_EQ(get_input_binding(k, GameInput::B, 0), (InputField{1, -3}));  // truncated toward zero
    EXPECT_EQ(get_input_binding(k, GameInput::START, 0), (InputField{1, 40}));  // missing: default
    EXPECT_TRUE(is_input_profile_custom(k));

    int c = get_input_profile_by_key("c");
    EXPECT_EQ(get_input_binding(c, GameInput::A, 0), (InputField{3, 1}));
    // Missing input with two defaults fills both slots.
    EXPECT_EQ(get_input_binding(c, GameInput::C_UP, 0), (InputField{4, -4}));
    EXPECT_EQ(get_input_binding(c, GameInput::C_UP, 1), (InputField{3, 8}));
    // This profile has no "custom" member, which reads as false and does not make the entry
    // invalid.
    EXPECT_FALSE(is_input_profile_custom(c));

    // An unknown device string loads as Controller; a non-object mappings
    // value gives every input its defaults.
    int w = get_input_profile_by_key("weird");
    EXPECT_EQ(get_input_profile_device(w), InputDevice::Controller);
    expect_defaults(w, InputDevice::Controller);
}

// The first two entries differ only in serial, so they share a hash and count as one controller.
// The first supplies the stored identity, while the second still moves it to "p2". The third names
// a profile that does not exist and is skipped.
TEST_F(ControlsFile, ControllerEntries) {
    write(file, R"({"version": 3, "profiles": [
        {"key": "p1", "name": "P1", "device": "Controller", "mappings": {}},
        {"key": "p2", "name": "P2", "device": "Controller", "mappings": {}}
    ], "controllers": [
        {"guid": {"vendor": 45, "product": 7, "version": 1, "crc16": 9, "serial": "first"}, "profile": "p1"},
        {"guid": {"vendor": 45, "product": 7, "version": 1, "crc16": 9, "serial": "second"}, "profile": "p2"},
        {"guid": {"vendor": 46, "product": 7, "version": 1, "crc16": 9, "serial": ""}, "profile": "gone"}
    ]})");
    EXPECT_TRUE(load_controls_config(file));
    ASSERT_EQ(get_controller_count(), 1);
    EXPECT_EQ(get_controller_guid(0).serial, "first");
    EXPECT_EQ(get_input_profile_key(get_controller_profile_index(0)), "p2");
    EXPECT_EQ(get_controller_guid(0).hash, controller_guid_hash(45, 7, 1, 9));

    // The next save (there is one once something changed) drops the entry.
    set_input_binding(get_input_profile_by_key("p1"), GameInput::A, 0, {3, 1});
    ASSERT_TRUE(save_controls_config(file));
    EXPECT_EQ(read(file).find("gone"), std::string::npos);
    // The second entry merged into the first, whose serial was kept, so its own serial has no
    // place in the saved text.
    EXPECT_EQ(read(file).find("second"), std::string::npos);
}

// A false result does not mean an untouched state. The first file stops at the missing profiles
// array; the second has its profiles read before the wrong type of "controllers" is found.
TEST_F(ControlsFile, MissingArraysReturnFalse) {
    write(file, R"({"version": 3, "controllers": []})");
    EXPECT_FALSE(load_controls_config(file));
    EXPECT_EQ(get_input_profile_count(), 2);
    // The set-up step's profiles keep no bindings in this case.
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), InputField{});

    restart();
    write(file, R"({"version": 3, "profiles": [{"key": "p", "name": "P", "device": "Keyboard"}], "controllers": {}})");
    EXPECT_FALSE(load_controls_config(file));
    expect_defaults(get_input_profile_by_key("p"), InputDevice::Keyboard);  // profiles read so far stay
}

// Files with wrong types anywhere: the loader must neither throw nor store a
// converted out-of-range number; the well-formed parts still load.
TEST_F(ControlsFile, MalformedFilesNeverThrow) {
    // Placed after each bad entry in the array, so finding "good" with A = 1/9 proves that the
    // loop went on past the bad one.
    const std::string good_profile =
        R"({"key": "good", "name": "Good", "device": "Keyboard", "mappings": {"A": [{"input_type": 1, "input_id": 9}]}})";
    // The entries go from a wrong type for the whole profile, through its members, down to single
    // binding numbers. The numeric ones lie just past a limit or would change if cut to 32 bits:
    // 2147483648 is one above INT32_MAX, -2147483649 one below INT32_MIN, and 4294967296.0 is
    // 2^32, whose low 32 bits are 0.
    const char* bad_profiles[] = {
        R"(5)",
        R"("text")",
        R"(null)",
        R"([])",
        R"({"key": 5, "name": "N", "device": "Keyboard"})",
        R"({"key": "x1", "name": ["N"], "device": "Keyboard"})",
        R"({"key": "", "name": "N", "device": "Keyboard"})",
        R"({"key": "x2", "name": "N"})",
        R"({"key": "x3", "name": "N", "device": "Keyboard", "custom": "yes", "mappings": []})",
        R"({"key": "x4", "name": "N", "device": 1, "mappings": {"A": 7, "B": {"input_type": 1}, "Z": [5, null, "x"]}})",
        R"({"key": "x5", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 1}], "B": [{"input_id": 2}]}})",
        R"({"key": "x6", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": "1", "input_id": true}]}})",
        R"({"key": "x7", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 1, "input_id": 1e300}]}})",
        R"({"key": "x8", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": -1, "input_id": 3}]}})",
        R"({"key": "x9", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 1, "input_id": 2147483648}]}})",
        R"({"key": "xa", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 1, "input_id": -2147483649}]}})",
        R"({"key": "xb", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 18446744073709551615, "input_id": 1}]}})",
        R"({"key": "xc", "name": "N", "device": "Keyboard", "mappings": {"A": [{"input_type": 4294967296.0, "input_id": 1}]}})",
    };
    // Each of these must be dropped whole, including the one that merely lacks a serial: a
    // controller needs all its identity numbers, a serial string and a profile key.
    const char* bad_controllers[] = {
        R"(7)",
        R"({"guid": 5, "profile": "good"})",
        R"({"guid": {}, "profile": "good"})",
        R"({"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "good"})",
        R"({"guid": {"vendor": "1", "product": 2, "version": 3, "crc16": 4, "serial": ""}, "profile": "good"})",
        R"({"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4, "serial": 5}, "profile": "good"})",
        R"({"guid": {"vendor": 1e99, "product": 2, "version": 3, "crc16": 4, "serial": ""}, "profile": "good"})",
        R"({"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4, "serial": ""}, "profile": 0})",
        R"({"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4, "serial": ""}})",
    };
    for (const char* bad : bad_profiles) {
        SCOPED_TRACE(bad);
        restart();
        write(file, std::string(R"({"version": 3, "controllers": [], "profiles": [)") + bad + ", " + good_profile + "]}");
        bool result = false;
        ASSERT_NO_THROW(result = load_controls_config(file));
        EXPECT_TRUE(result);
        int good = get_input_profile_by_key("good");
        ASSERT_GE(good, 0);
        EXPECT_EQ(get_input_binding(good, GameInput::A, 0), (InputField{1, 9}));
        // A malformed binding element leaves its slot as it was (empty in a new profile).
        for (int p = 0; p < get_input_profile_count(); ++p) {
            InputField a = get_input_binding(p, GameInput::A, 0);
            // Lists what slot 0 of A may hold: nothing, the good profile's 1/9, or one of the two
            // values for profiles that got their defaults. A wrapped or clamped number from the
            // bad entry would match none of them.
            EXPECT_TRUE(a == InputField{} || a == (InputField{1, 9}) || a == (InputField{1, 44}) || a == (InputField{3, 0}))
                << get_input_profile_key(p) << " " << a.input_type << "/" << a.input_id;
        }
    }
    for (const char* bad : bad_controllers) {
        SCOPED_TRACE(bad);
        restart();
        write(file, std::string(R"({"version": 3, "profiles": [)") + good_profile + R"(], "controllers": [)" + bad +
                        R"(, {"guid": {"vendor": 9, "product": 9, "version": 9, "crc16": 9, "serial": "ok"}, "profile": "good"}]})");
        ASSERT_NO_THROW(EXPECT_TRUE(load_controls_config(file)));
        // One controller means that the bad entry added none and the good one behind it was still
        // reached; the serial confirms which of the two it is.
        ASSERT_EQ(get_controller_count(), 1);
        EXPECT_EQ(get_controller_guid(0).serial, "ok");
    }
    // Checks only that nothing is thrown, as the result differs by root: 3 is valid JSON that is
    // not an object and counts as the older layout, while the empty text does not parse at all.
    for (const char* root : {"", "null", "3", "\"x\"", "{\"version\": null, \"profiles\": 4}", "{\"version\": 3, \"profiles\": [], \"controllers\": 1}", "{]"}) {
        SCOPED_TRACE(root);
        restart();
        write(file, root);
        ASSERT_NO_THROW(load_controls_config(file));
    }
}

// Two copies of the program on one data folder: the second read the file
// before the first wrote it. It writes only once its own state differs from
// what it read or last wrote.
TEST_F(ControlsFile, AStateThatIsWhatTheFileHoldsWritesNothing) {
    // A valid file that this program would not produce from its own state, as it has no profiles.
    // Finding these exact bytes after a save therefore proves that the save left the file alone.
    const std::string other_copy = R"({"version": 3, "controllers": [], "profiles": []})";
    // `change` runs between the load and the save, and `written` says whether that save must
    // replace the file.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool written;
    };
    // The lambdas below can use this without capturing it because it is a const int with a
    // constant initialiser. The ASSERT after each load confirms that the profile really has index
    // 0.
    const int kb = 0;  // the single-player keyboard profile, made first
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a binding changed and changed back",
         [] {
             // Ends with the same binding it began with, so a save that merely noted that a setter
             // had been called would write here and fail the case.
             const InputField was = get_input_binding(kb, GameInput::A, 0);
             set_input_binding(kb, GameInput::A, 0, {1, 99});
             set_input_binding(kb, GameInput::A, 0, was);
         },
         false},
        {"a binding changed", [] { set_input_binding(kb, GameInput::A, 0, {1, 99}); }, true},
        // Showing the player cards makes their keyboard profiles: no change until one is edited.
        {"multiplayer keyboard profiles made",
         [] {
             get_or_create_mp_keyboard_profile_index(0);
             get_or_create_mp_keyboard_profile_index(3);
         },
         false},
        {"a made multiplayer keyboard profile edited",
         [] {
             get_or_create_mp_keyboard_profile_index(0);
             set_input_binding(get_or_create_mp_keyboard_profile_index(3), GameInput::B, 0, {1, 98});
         },
         true},
        {"player 0's made profile edited",
         [] { set_input_binding(get_or_create_mp_keyboard_profile_index(0), GameInput::START, 1, {1, 97}); }, true},
        {"a controller met", [] { add_controller(guid(5, 6, 7, 8, "pad"), get_sp_controller_profile_index()); },
         true},
    };
    // Runs each case from both starting points: the state read from a file, and the defaults made
    // when there is none. Either one is the state that the save compares with.
    for (const bool file_there : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (file_there ? ", file read" : ", no file"));
            restart();
            fs::remove(file);
            // A backup left by the case before would be picked up by the load when `file` is
            // absent, and the load would then return true where the no-file half expects false.
            fs::remove(dir / "controls.json.bak");
            if (file_there) {
                add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
                ASSERT_TRUE(save_controls_config(file));
                restart();
            }
            ASSERT_EQ(load_controls_config(file), file_there);
            ASSERT_EQ(get_sp_keyboard_profile_index(), kb);
            // Plays the other copy saving after this one has read. The test changes the file
            // behind the library's back, so the library must decide from its own state.
            write(file, other_copy);
            c.change();
            // True means that nothing went wrong, not that a write took place: the cases that must
            // leave the file alone expect it as well.
            EXPECT_TRUE(save_controls_config(file));
            EXPECT_EQ(read(file) != other_copy, c.written);
            // Once written, the same state again writes nothing.
            write(file, other_copy);
            // The state to compare with is now the one last written, so even the cases that wrote
            // a moment ago must leave the other copy's text in place.
            EXPECT_TRUE(save_controls_config(file));
            EXPECT_EQ(read(file), other_copy);
        }
    }
}

// What the file held that this program does not read goes back into it
// when the file is written; entries the load skipped do not.
TEST_F(ControlsFile, WhatThisProgramDoesNotReadIsWrittenBack) {
    write(file, R"({"version": 3, "from_a_newer_version": {"x": 1},
        "profiles": [
            {"key": "k", "name": "K", "device": "Keyboard", "custom": true, "colour": "red", "mappings": {
                "A": [{"input_type": 1, "input_id": 4, "hold": 2}, {"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6}],
                "B": [{"input_type": 1, "input_id": 7}, {"input_type": 1, "input_id": 8}, {"input_type": 1, "input_id": 9}],
                "Z": [{"input_type": 1, "input_id": 10}],
                "NEW_BUTTON": [{"input_type": 1, "input_id": 11}]}},
            {"key": "t", "name": "Touch", "device": "Touchpad", "mappings": {}},
            {"key": "nameless", "device": "Keyboard"}
        ],
        "controllers": [
            {"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4, "serial": "s", "port": 2},
             "profile": "t", "led": "blue"},
            {"guid": {"vendor": 9, "product": 9, "version": 9, "crc16": 9, "serial": ""}, "profile": "nameless"}
        ]})");
    ASSERT_TRUE(load_controls_config(file));
    const int k = get_input_profile_by_key("k");
    ASSERT_GE(k, 0);
    // The file gave Z one element, so the second slot stays empty; defaults are for inputs that
    // the file does not name.
    EXPECT_EQ(get_input_binding(k, GameInput::Z, 1), InputField{});
    // Touches one slot of B and nothing else, so that A, Z and the unknown members show what a
    // save does to the parts that were not edited.
    set_input_binding(k, GameInput::B, 1, {1, 12});
    ASSERT_TRUE(save_controls_config(file));

    const json written = json::parse(read(file));
    EXPECT_EQ(written["from_a_newer_version"], json::parse(R"({"x": 1})"));
    EXPECT_EQ(written["version"], 3);
    ASSERT_EQ(written["profiles"].size(), 4u);  // the two made at the start, "k" and "t"
    json profile_k, profile_t;
    for (const json& p : written["profiles"]) {
        if (p["key"] == "k") profile_k = p;
        if (p["key"] == "t") profile_t = p;
        EXPECT_NE(p["key"], "nameless");
    }
    EXPECT_EQ(profile_k["colour"], "red");
    const json& mappings = profile_k["mappings"];
    // The slots still read as held: the array stays whole.
    EXPECT_EQ(mappings["A"], json::parse(R"([{"input_type": 1, "input_id": 4, "hold": 2},
        {"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6}])"));
    // Changed slots, or a slot the file did not fill: this program's two.
    EXPECT_EQ(mappings["B"], json::parse(R"([{"input_type": 1, "input_id": 7}, {"input_type": 1, "input_id": 12}])"));
    // The array had one element but the program holds two slots, so it is written out in full,
    // with the empty slot as 0/0. The value of slot 0 is unchanged.
    EXPECT_EQ(mappings["Z"], json::parse(R"([{"input_type": 1, "input_id": 10}, {"input_type": 0, "input_id": 0}])"));
    EXPECT_EQ(mappings["NEW_BUTTON"], json::parse(R"([{"input_type": 1, "input_id": 11}])"));
    // Loaded as a Controller, yet written back with the string the file had. Saving the program's
    // own view of the device would have lost the original word.
    EXPECT_EQ(profile_t["device"], "Touchpad");
    // The entry for the nameless profile is gone: that profile was skipped for lack of a name, so
    // its controller had nothing to refer to.
    ASSERT_EQ(written["controllers"].size(), 1u);
    EXPECT_EQ(written["controllers"][0], json::parse(R"({"guid": {"vendor": 1, "product": 2, "version": 3, "crc16": 4,
        "serial": "s", "port": 2}, "profile": "t", "led": "blue"})"));

    // Read again, the file gives the same state.
    restart();
    ASSERT_TRUE(load_controls_config(file));
    EXPECT_EQ(get_input_binding(get_input_profile_by_key("k"), GameInput::B, 1), (InputField{1, 12}));
    EXPECT_EQ(get_input_profile_device(get_input_profile_by_key("t")), InputDevice::Controller);
}

TEST_F(ControlsFile, FailedSaveLeavesThePreviousFile) {
    load_controls_config(file);
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 5});
    ASSERT_TRUE(save_controls_config(file));
    std::string before = read(file);
    // Gives the save something to write. With an unchanged state it would return true without
    // touching the disk, and the blocked temporary name would go unnoticed.
    add_input_profile("new", "New", InputDevice::Keyboard, false);
    // The temporary file cannot be created when its name is taken by a folder.
    fs::create_directories(dir / "controls.json.temp");
    EXPECT_FALSE(save_controls_config(file));
    EXPECT_EQ(read(file), before);
    // The parent folder does not exist, and the save reports failure for it like for any other
    // path it cannot create.
    EXPECT_FALSE(save_controls_config(dir / "missing" / "controls.json"));
    // The change is still to be written.
    fs::remove(dir / "controls.json.temp");
    ASSERT_TRUE(save_controls_config(file));
    EXPECT_NE(read(file).find("\"key\": \"new\""), std::string::npos);
}

// Returns the bare names directly inside `folder`, not its subfolders' content. The set makes two
// listings comparable, since directory order is unspecified.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A save that fails (a read-only folder, a disk that fills while the file or
// its backup is written; the seam stands in for each, also for root) says
// why on standard error and through its error code, leaves the folder as it
// was, and the next save once the step works writes the change though no
// further one was made.
TEST_F(ControlsFile, AFailedSaveSaysWhyLeavesNothingAndTheNextSaveWritesTheChange) {
    using Step = zarnet::detail::FileStep;
    // `suffix` is appended to the controls path to pick the file whose step fails, so ".bak" aims
    // at the backup. `error` is the errno value that must come back through the error code and the
    // message.
    struct Fault {
        const char* what;
        Step step;
        const char* suffix;  // of the file whose step fails
        int error;
    };
    const Fault faults[] = {
        {"a read-only folder", Step::Create, "", EROFS},
        {"a full disk while writing", Step::Write, "", ENOSPC},
        {"a full disk while keeping the backup", Step::Write, ".bak", ENOSPC},
        {"a full disk at the flush", Step::Flush, "", ENOSPC},
    };
    // Goes up by one per round so that the new binding always differs from the saved one: round
    // one saves 10 and then changes to 11, round two saves 11 and changes to 12.
    int id = 10;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        restart();
        // Starts each round with an empty folder, so a backup from the round before can neither be
        // loaded nor appear in the list of names.
        fs::remove_all(dir);
        fs::create_directories(dir);
        load_controls_config(file);
        set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, id});
        ASSERT_TRUE(save_controls_config(file));
        ASSERT_TRUE(save_controls_config(file)); // nothing changed: the backup stays absent
        const std::string before = read(file);
        const std::set<std::string> names = names_in(dir);

        const InputField changed{1, ++id};
        set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, changed);
        std::error_code ec;
        bool saved = false;
        std::string err;
        {
            // The block ends the guard's life before the retry below, which has to meet working
            // file steps. Only the one save runs under the fault.
            const zarnet_test::FailingFileStep failing(zarnet::path_with_suffix(file, fault.suffix), fault.step,
                                                       fault.error);
            testing::internal::CaptureStderr();
            saved = save_controls_config(file, ec);
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_FALSE(saved);
        // Comparing error codes compares their categories as well, so the same number in another
        // category would fail here.
        EXPECT_EQ(ec, std::error_code(fault.error, std::generic_category())) << ec.message();
        EXPECT_NE(err.find(file.string() + ": " + std::strerror(fault.error)), std::string::npos) << err;
        EXPECT_EQ(read(file), before);
        // A backup made before the failing step holds the file as it is.
        std::set<std::string> left = names_in(dir);
        // Whether a backup exists depends on how far the save got before its fault. If there is
        // one it must match the untouched file; it is then taken out of the list, so that any
        // other leftover, such as a temporary file, makes the lists differ.
        if (left.erase("controls.json.bak") != 0) EXPECT_EQ(read(dir / "controls.json.bak"), before);
        EXPECT_EQ(left, names);

        // Passes the same `ec` that still holds the earlier error, so the check after it proves
        // that a successful save clears the code.
        ASSERT_TRUE(save_controls_config(file, ec)) << ec.message();
        EXPECT_FALSE(ec);
        EXPECT_EQ(read(dir / "controls.json.bak"), before);
        restart();
        ASSERT_TRUE(load_controls_config(file));
        EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), changed);
    }
}

// The controls file behind a link stays there, and a link placed where the
// temporary file goes (beside the linked file) is replaced, not written
// through.
TEST_F(ControlsFile, AControlsFileThatIsALinkStaysOne) {
    load_controls_config(file);
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 5});
    ASSERT_TRUE(save_controls_config(file));
    const std::string before = read(file);
    fs::create_directories(dir / "synced");
    fs::rename(file, dir / "synced" / "controls.json");
    // The target is relative, so it resolves from the folder that holds the link and points at the
    // file just moved into "synced".
    fs::create_symlink("synced/controls.json", file);
    write(dir / "victim", "victim");
    // If the save opened this name and wrote through it, the text would land in "victim". The same
    // trap is set beside the link itself, so the victim stays intact whichever folder is used.
    fs::create_symlink(dir / "victim", dir / "synced" / "controls.json.temp");
    fs::create_symlink(dir / "victim", dir / "controls.json.temp");

    add_input_profile("new", "New", InputDevice::Keyboard, false);
    ASSERT_TRUE(save_controls_config(file));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(read(dir / "synced" / "controls.json").find("\"key\": \"new\""), std::string::npos);
    // The backup goes beside the link, under the name the program was given, and not into the
    // folder of the linked file.
    EXPECT_EQ(read(dir / "controls.json.bak"), before);
    EXPECT_EQ(read(dir / "victim"), "victim");
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // victim instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "synced" / "controls.json.temp")));
}

// A global because the callback is a plain function, which cannot capture the path it should
// refuse.
fs::path g_unreadable;
// Returns the errno value to fail with, or 0 to let the step go ahead. Matching both the exact
// path and the Open step leaves reading the backup and moving the unreadable file aside
// unaffected.
int refuse_to_open(const fs::path& path, zarnet::detail::FileStep step) {
    return path == g_unreadable && step == zarnet::detail::FileStep::Open ? EACCES : 0;
}

// A controls file that cannot be read (mode 0000 for an ordinary user; the
// seam stands in for root) beside a good backup: the backup's bindings are
// used, a change is saved and read back at the next start, and the file that
// could not be read is kept beside it.
TEST_F(ControlsFile, AFileThatCannotBeReadBesideAGoodBackupTakesTheNextSave) {
    load_controls_config(file);
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 5});
    ASSERT_TRUE(save_controls_config(file));
    // The first save had no older file to keep, so the backup is made by hand. It equals the main
    // file, which lets `unread` serve below as the expected content of both.
    fs::copy_file(file, dir / "controls.json.bak");
    const std::string unread = read(file);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    g_unreadable = file;
    if (::geteuid() == 0) zarnet::detail::set_file_fault_call(refuse_to_open); // root reads it regardless

    restart();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_controls_config(file));
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), (InputField{1, 5}));
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 9});
    const bool saved = save_controls_config(file);
    // Takes the fault away before the checks and the second load. The new file has the same path
    // as the refused one, so a root run could not read it otherwise.
    zarnet::detail::set_file_fault_call(nullptr);
    // The capture spans both the load and the save, so the message is found whichever of the two
    // prints it.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << err;
    EXPECT_NE(err.find("it is kept as " + (dir / "controls.json.unreadable").string()), std::string::npos) << err;
    EXPECT_EQ(read(dir / "controls.json.bak"), unread);
    // The file was set aside with its mode still 0, so an ordinary user has to restore read
    // permission before its content can be compared.
    ASSERT_EQ(::chmod((dir / "controls.json.unreadable").c_str(), 0600), 0);
    EXPECT_EQ(read(dir / "controls.json.unreadable"), unread);

    restart();
    EXPECT_TRUE(load_controls_config(file));
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0), (InputField{1, 9}));
}

// A read-only controls file is saved and stays read-only, for a user whom
// permissions bind (root ignores them): the stream's temporary file takes
// the bits only once it is written.
TEST_F(ControlsFile, AReadOnlyFileIsSavedAndStaysReadOnly) {
    load_controls_config(file);
    // A change, so that the save writes the file.
    set_input_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, {1, 5});
    ASSERT_TRUE(save_controls_config(file));
    ASSERT_TRUE(fs::exists(file));
    // Mode 0444 stops an ordinary user from opening the file for writing. Replacing it by a
    // renamed temporary file needs write permission on the folder only, which is why the save can
    // still succeed.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Under root the temporary folder belongs to root, so it and the file are handed over;
        // otherwise the ordinary user could neither create the temporary file nor set its mode
        // bits.
        ASSERT_EQ(::chown(dir.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
        ASSERT_EQ(::chown(file.c_str(), zarnet_test::ordinary_user_id, zarnet_test::ordinary_user_id), 0);
    }
    add_input_profile("new", "New", InputDevice::Keyboard, false);
    // The lambda reports by returned text and not through EXPECT, since a gtest failure recorded
    // in a child process would not reach this one.
    const zarnet_test::ChildResult child = zarnet_test::run_as_ordinary_user([&]() -> std::string {
        if (!save_controls_config(file)) return "the save failed";
        if (read(file).find("\"key\": \"new\"") == std::string::npos) return "the file lacks the change";
        struct stat info {};
        // st_mode also carries the file type, so the mask 0777 keeps just the permission bits for
        // the comparison.
        if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 0777) != 0444) return "the file is not read-only";
        return {};
    });
    EXPECT_TRUE(child.exited && child.exit_status == 0) << child.err;
}

TEST_F(ControlsFile, JsonFormsOfDeviceAndIdentity) {
    EXPECT_EQ(json(InputDevice::Keyboard), "Keyboard");
    EXPECT_EQ(json(InputDevice::Controller), "Controller");
    // Anything other than Keyboard turns into "Controller", even the COUNT marker, and a JSON
    // value that is not a string reads back as Controller, so neither direction needs an error
    // path.
    EXPECT_EQ(json(InputDevice::COUNT), "Controller");
    EXPECT_EQ(json("Keyboard").get<InputDevice>(), InputDevice::Keyboard);
    EXPECT_EQ(json(1).get<InputDevice>(), InputDevice::Controller);
    EXPECT_EQ(json(InputField{4, -3}).dump(), R"({"input_id":-3,"input_type":4})");

    ControllerGUID g = json::parse(R"({"vendor": 1, "product": 2, "version": 3, "crc16": 4, "serial": "s"})")
                           .get<ControllerGUID>();
    // The hash is not a member of the JSON form. Reading computes it from the four numbers, and
    // the dump below shows that writing leaves it out.
    EXPECT_EQ(g.hash, controller_guid_hash(1, 2, 3, 4));
    EXPECT_EQ(json(g).dump(), R"({"crc16":4,"product":2,"serial":"s","vendor":1,"version":3})");
    // The bare conversion throws when members are absent. load_controls_config must not let that
    // out, which MalformedFilesNeverThrow checks with an empty guid.
    EXPECT_THROW(json::parse(R"({"vendor": 1})").get<ControllerGUID>(), std::invalid_argument);

    // A serial that is not valid UTF-8 must not make saving throw.
    load_controls_config(file);
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, and a strict JSON writer throws on them.
    // The controller is new, so the save really has to write this serial.
    add_controller(guid(1, 2, 3, 4, std::string("\xff\xfe", 2)), get_sp_controller_profile_index());
    bool saved = false;
    EXPECT_NO_THROW(saved = save_controls_config(file));
    EXPECT_TRUE(saved);
}

} // namespace
