/*
 * Checks the input profile store through its free functions: profiles found by key and addressed
 * by index, two binding slots per input, controller entries found by identity hash, and the
 * profile each player uses. This state is global to the process, so the fixture clears it and the
 * player state around its tests. Indices therefore start at 0 in a test, and later lines can count
 * on literal ones. Tests write through one function and read back through another, and the last
 * one does so while reader threads run beside the writer.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sdl_support.hpp"
#include "zarnetinput/input_mapping.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"

using namespace zarnetinput;
using namespace zarnetinput::profiles;

namespace {

class ProfileStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing before the test as well as after it keeps leftovers from code outside this
        // fixture out of the results. Player state matters too: resetting a keyboard profile gives
        // another result when its player is assigned.
        reset_profile_state();
        players::reset_player_state();
    }
    void TearDown() override {
        reset_profile_state();
        players::reset_player_state();
    }

    static ControllerGUID guid(int32_t vendor, int32_t product, int32_t version, int32_t crc16, std::string serial = "") {
        // The serial is not part of the hash, so two identities that differ only in serial get the
        // same hash; the controller entry test depends on this.
        return {controller_guid_hash(vendor, product, version, crc16), std::move(serial), vendor, product, version, crc16};
    }

    static void expect_defaults(int profile, InputDevice device) {
        // A default list may hold fewer than two fields. A missing one is expected as an empty
        // InputField, so this also catches a stale binding left in slot 1.
        for (size_t i = 0; i < num_game_inputs; ++i) {
            auto input = static_cast<GameInput>(i);
            const auto& d = get_default_mapping_for_input(device, input);
            EXPECT_EQ(get_input_binding(profile, input, 0), d.size() > 0 ? d[0] : InputField{}) << i;
            EXPECT_EQ(get_input_binding(profile, input, 1), d.size() > 1 ? d[1] : InputField{}) << i;
        }
    }
};

TEST_F(ProfileStore, AddingAnExistingKeyChangesNothing) {
    int p = add_input_profile("pad", "Pad", InputDevice::Controller, true);
    set_input_binding(p, GameInput::A, 1, {3, 7});
    // Only the key matches; name, device and custom flag all differ from the first call, so the
    // checks below would notice if one were overwritten.
    EXPECT_EQ(add_input_profile("pad", "Other", InputDevice::Keyboard, false), p);
    EXPECT_EQ(get_input_profile_name(p), "Pad");
    EXPECT_EQ(get_input_profile_device(p), InputDevice::Controller);
    EXPECT_TRUE(is_input_profile_custom(p));
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), (InputField{3, 7}));
    EXPECT_EQ(get_input_profile_count(), 1);
    EXPECT_EQ(get_indices_for_custom_profiles(InputDevice::Controller), std::vector<int>{p});
}

TEST_F(ProfileStore, CustomListsPerDevice) {
    int c1 = add_input_profile("c1", "C1", InputDevice::Controller, true);
    int k1 = add_input_profile("k1", "K1", InputDevice::Keyboard, true);
    add_input_profile("n", "N", InputDevice::Keyboard, false);
    // COUNT has no custom list of its own. The profile is still stored and takes index 3, after
    // c1, k1 and n at 0 to 2, but appears in no list although its custom flag is set.
    add_input_profile("odd", "Odd", InputDevice::COUNT, true);
    int c2 = add_input_profile("c2", "C2", InputDevice::Controller, true);
    EXPECT_EQ(get_indices_for_custom_profiles(InputDevice::Controller), (std::vector<int>{c1, c2}));
    EXPECT_EQ(get_indices_for_custom_profiles(InputDevice::Keyboard), std::vector<int>{k1});
    EXPECT_TRUE(get_indices_for_custom_profiles(InputDevice::COUNT).empty());
    EXPECT_EQ(get_input_profile_by_key("odd"), 3);
    EXPECT_EQ(get_input_profile_by_key("missing"), -1);
}

TEST_F(ProfileStore, SlotsOutsideZeroAndOneAndBadIndicesReachNothing) {
    int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    set_input_binding(p, GameInput::A, 2, {1, 4});
    EXPECT_EQ(get_input_binding(p, GameInput::A, 2), InputField{});
    EXPECT_EQ(get_input_binding(p, GameInput::A, 0), InputField{});
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), InputField{});

    // -1 is "no profile" (an unregistered controller): no binding, no write.
    for (int bad : {-1, 1, 1000}) {
        // With one profile stored, 0 is the only valid index, so 1 is the first one past the end.
        set_input_binding(bad, GameInput::A, 0, {1, 4});
        EXPECT_EQ(get_input_binding(bad, GameInput::A, 0), InputField{}) << bad;
        EXPECT_EQ(get_input_profile_key(bad), "") << bad;
        EXPECT_EQ(get_input_profile_device(bad), InputDevice::COUNT) << bad;
        reset_profile_bindings(bad, InputDevice::Keyboard);
    }
    EXPECT_EQ(get_controller_profile_index(-1), -1);
    EXPECT_EQ(get_controller_guid(5).hash, 0u);
    set_input_profile_for_player(128, p, InputDevice::Keyboard);
    set_input_profile_for_player(-1, p, InputDevice::Keyboard);
    EXPECT_EQ(get_input_profile_for_player(128, InputDevice::Keyboard), -1);
    EXPECT_EQ(get_input_profile_for_player(0, InputDevice::COUNT), -1);
}

TEST_F(ProfileStore, InputsAbove23Throw) {
    int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    set_input_binding(p, GameInput::A, 0, {1, 4});
    // A wrong profile or slot is ignored, but a wrong input throws. The try block is used here
    // because the message is compared too, which EXPECT_THROW cannot do.
    try {
        get_input_binding(p, GameInput::COUNT, 0);
        FAIL() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "array::at");
    }
    EXPECT_THROW(set_input_binding(p, GameInput::COUNT, 0, {}), std::out_of_range);
    EXPECT_THROW(clear_input_binding(p, GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(clear_mapping(p, static_cast<GameInput>(40)), std::out_of_range);
    EXPECT_THROW(reset_input_binding(p, InputDevice::Keyboard, GameInput::COUNT), std::out_of_range);
    EXPECT_EQ(get_input_binding(p, GameInput::A, 0), (InputField{1, 4}));
}

TEST_F(ProfileStore, ClearAndResetRules) {
    int p = add_input_profile("p", "P", InputDevice::Controller, false);
    reset_profile_bindings(p, InputDevice::Controller);
    expect_defaults(p, InputDevice::Controller);

    // One default: slot 1 becomes empty even when it held something.
    set_input_binding(p, GameInput::A, 1, {3, 5});
    reset_input_binding(p, InputDevice::Controller, GameInput::A);
    EXPECT_EQ(get_input_binding(p, GameInput::A, 0), (InputField{3, 0}));
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), InputField{});
    // No defaults for that device: both slots empty.
    reset_input_binding(p, InputDevice::COUNT, GameInput::A);
    EXPECT_EQ(get_input_binding(p, GameInput::A, 0), InputField{});

    clear_all_mappings(p);
    for (size_t i = 0; i < num_game_inputs; ++i) {
        auto input = static_cast<GameInput>(i);
        const auto& d = get_default_mapping_for_input(InputDevice::Controller, input);
        // The first four inputs are the stick directions, which clear_all_mappings leaves alone.
        // Reading d[0] needs each of them to have a controller default.
        InputField expected0 = i < 4 ? d[0] : InputField{};
        EXPECT_EQ(get_input_binding(p, input, 0), expected0) << "stick directions keep their bindings, " << i;
        EXPECT_EQ(get_input_binding(p, input, 1), InputField{}) << i;
    }
    // Bindings are filled in again first. After clear_all_mappings C_UP would already be empty,
    // and the checks below would pass without clear_mapping doing anything.
    reset_profile_bindings(p, InputDevice::Controller);
    clear_mapping(p, GameInput::C_UP);
    EXPECT_EQ(get_input_binding(p, GameInput::C_UP, 0), InputField{});
    EXPECT_EQ(get_input_binding(p, GameInput::C_UP, 1), InputField{});
}

TEST_F(ProfileStore, SetUpStepAndMultiplayerKeyboardProfiles) {
    initialize_input_bindings();
    int kb = get_sp_keyboard_profile_index();
    int ct = get_sp_controller_profile_index();
    EXPECT_EQ(get_input_profile_key(kb), "keyboard_sp");
    EXPECT_EQ(get_input_profile_name(ct), "Controller (SP)");
    EXPECT_EQ(get_input_profile_for_player(0, InputDevice::Keyboard), kb);
    EXPECT_EQ(get_input_profile_for_player(0, InputDevice::Controller), ct);
    EXPECT_EQ(get_input_profile_for_player(1, InputDevice::Keyboard), -1);
    EXPECT_EQ(get_input_profile_for_player(127, InputDevice::Controller), -1);
    reset_profile_bindings(kb, InputDevice::Keyboard);
    // A binding set by hand, so that the copy below has to come from the profile's current
    // contents and not from the default table.
    set_input_binding(kb, GameInput::B, 1, {1, 50});

    int mp0 = get_or_create_mp_keyboard_profile_index(0);
    EXPECT_EQ(get_input_profile_key(mp0), "keyboard_mp_player_0");
    EXPECT_EQ(get_input_profile_name(mp0), "Keyboard (Player 1)");
    EXPECT_EQ(get_input_profile_device(mp0), InputDevice::Keyboard);
    for (size_t i = 0; i < num_game_inputs; ++i) {
        auto input = static_cast<GameInput>(i);
        for (size_t slot = 0; slot < 2; ++slot) {
            // Player 0's profile is filled from kb except for the four stick directions, which
            // stay empty.
            InputField expected = i < 4 ? InputField{} : get_input_binding(kb, input, slot);
            EXPECT_EQ(get_input_binding(mp0, input, slot), expected) << i << "/" << slot;
        }
    }
    // A second call copies nothing.
    set_input_binding(mp0, GameInput::A, 0, {1, 60});
    EXPECT_EQ(get_or_create_mp_keyboard_profile_index(0), mp0);
    EXPECT_EQ(get_input_binding(mp0, GameInput::A, 0), (InputField{1, 60}));

    int mp3 = get_or_create_mp_keyboard_profile_index(3);
    EXPECT_EQ(get_input_profile_key(mp3), "keyboard_mp_player_3");
    EXPECT_EQ(get_input_profile_name(mp3), "Keyboard (Player 4)");
    for (size_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_EQ(get_input_binding(mp3, static_cast<GameInput>(i), 0), InputField{}) << i;
    }

    // Repeating the set-up keeps both profiles and their bindings.
    initialize_input_bindings();
    EXPECT_EQ(get_sp_keyboard_profile_index(), kb);
    EXPECT_EQ(get_input_binding(kb, GameInput::B, 1), (InputField{1, 50}));
}

TEST_F(ProfileStore, KeyboardResetOfAnAssignedPlayersProfileEmptiesIt) {
    initialize_input_bindings();
    // The player joins between start and commit. By the end of the commit the player's keyboard
    // profile exists and is in use, so the test looks it up by key and does not create it.
    playerassignment::start();
    playerassignment::add_keyboard_player();
    playerassignment::commit_player_assignment();
    ASSERT_EQ(players::get_number_of_assigned_players(), 1u);
    int mp0 = get_input_profile_by_key("keyboard_mp_player_0");
    ASSERT_GE(mp0, 0);
    EXPECT_EQ(get_input_profile_for_player(0, InputDevice::Keyboard), mp0);

    // A stick direction is bound first because the copy from kb leaves those empty; the reset has
    // to clear it as well.
    set_input_binding(mp0, GameInput::Y_AXIS_POS, 0, {1, 26});
    reset_profile_bindings(mp0, InputDevice::Keyboard);
    for (size_t i = 0; i < num_game_inputs; ++i) {
        EXPECT_EQ(get_input_binding(mp0, static_cast<GameInput>(i), 0), InputField{}) << i;
        EXPECT_EQ(get_input_binding(mp0, static_cast<GameInput>(i), 1), InputField{}) << i;
    }
    // The emptying depends on the device passed in: with Controller, the same assigned player's
    // keyboard profile is filled with the controller defaults.
    reset_profile_bindings(mp0, InputDevice::Controller);
    expect_defaults(mp0, InputDevice::Controller);

    // Player 3 is not assigned: its profile gets the keyboard defaults.
    int mp3 = get_or_create_mp_keyboard_profile_index(3);
    reset_profile_bindings(mp3, InputDevice::Keyboard);
    expect_defaults(mp3, InputDevice::Keyboard);
}

TEST_F(ProfileStore, ControllerEntriesByIdentityHash) {
    int p1 = add_input_profile("one", "One", InputDevice::Controller, false);
    int p2 = add_input_profile("two", "Two", InputDevice::Controller, false);
    int c = add_controller(guid(45, 7, 1, 0, "first"), p1);
    // Same model, another serial: the same entry, moved to the new profile.
    EXPECT_EQ(add_controller(guid(45, 7, 1, 0, "second"), p2), c);
    EXPECT_EQ(get_controller_count(), 1);
    EXPECT_EQ(get_controller_profile_index(c), p2);
    EXPECT_EQ(get_controller_guid(c).serial, "first");
    EXPECT_EQ(get_controller_by_guid(guid(45, 7, 1, 0, "x")), c);
    EXPECT_EQ(get_controller_by_guid(guid(45, 7, 2, 0)), -1);
    EXPECT_EQ(add_controller(guid(45, 7, 2, 0), p1), 1);
}

TEST(ControllerIdentity, HashAndText) {
    // XXH3-64 of the four numbers as little-endian 32-bit words.
    const uint8_t bytes[16] = {45, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12, 0, 0};
    EXPECT_EQ(controller_guid_hash(45, 7, 1, 0x1234), XXH3_64bits(bytes, sizeof bytes));
    EXPECT_NE(controller_guid_hash(45, 7, 1, 0), controller_guid_hash(7, 45, 1, 0));

    ControllerGUID g{0, "", 45, 7, 1, 0};
    EXPECT_EQ(get_string_from_controller_guid(g), "SERIAL__VID_45_PID_7_VERSION_1_CRC16_0");
    g.serial = "AB12";
    g.crc16 = 65535;
    EXPECT_EQ(get_string_from_controller_guid(g), "SERIAL_AB12_VID_45_PID_7_VERSION_1_CRC16_65535");
}

TEST_F(ProfileStore, IdentityOfAVirtualController) {
    zarnetinput_test::ensure_sdl();
    zarnetinput_test::VirtualPad pad(0x045E, 0x02EA, "Identity Pad");
    SDL_GameController* controller = pad.open();
    ASSERT_NE(controller, nullptr) << SDL_GetError();

    ControllerGUID g = get_guid_from_sdl_controller(controller);
    EXPECT_EQ(g.vendor, 0x045E);
    EXPECT_EQ(g.product, 0x02EA);
    EXPECT_EQ(g.serial, "");
    EXPECT_GT(g.crc16, 0);  // SDL's CRC of the name
    EXPECT_EQ(g.hash, controller_guid_hash(g.vendor, g.product, g.version, g.crc16));
    // The text uses decimal numbers: 0x045E is 1118 and 0x02EA is 746. rfind with position 0 tests
    // the beginning only, since version and CRC come from SDL and are not fixed here.
    EXPECT_EQ(get_string_from_controller_guid(g).rfind("SERIAL__VID_1118_PID_746_VERSION_", 0), 0u);

    // Unknown until registered; -1 never indexes anything.
    EXPECT_EQ(get_controller_profile_index_from_sdl_controller(controller), -1);
    int p = add_input_profile("pad", "Controller", InputDevice::Controller, false);
    add_controller(g, p);
    EXPECT_EQ(get_controller_profile_index_from_sdl_controller(controller), p);

    // A second pad of the same model and name resolves to the same entry.
    zarnetinput_test::VirtualPad twin(0x045E, 0x02EA, "Identity Pad");
    // The CRC is taken from the name, so equal vendor, product, version and name give an equal
    // hash; both pads share one profile.
    EXPECT_EQ(get_controller_profile_index_from_sdl_controller(twin.open()), p);

    EXPECT_EQ(get_guid_from_sdl_controller(nullptr).hash, 0u);
    EXPECT_EQ(get_controller_profile_index_from_sdl_controller(nullptr), -1);
}

// Game threads read bindings while the main thread adds profiles; records
// must never move under a reader.
TEST_F(ProfileStore, ReadersSeeStableRecordsWhileProfilesAreAdded) {
    int first = add_input_profile("first", "First", InputDevice::Keyboard, false);
    set_input_binding(first, GameInput::START, 0, {1, 40});
    // The key is returned by reference. Keeping its address lets the readers notice a record that
    // was moved even when its text is unchanged.
    const std::string* first_key = &get_input_profile_key(first);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                int count = get_input_profile_count();
                // The count is read once per pass, and every index below it must be readable while
                // the store grows. The step of 97 spreads the reads: with 3001 profiles it visits
                // 0, 97 and so on up to 2910. Only index 0 has a known value; the others may be
                // read before their binding is written.
                for (int p = 0; p < count; p += 97) {
                    InputField f = get_input_binding(p, GameInput::START, 0);
                    if (p == first && f != InputField{1, 40}) {
                        ++bad;
                    }
                }
                if (get_input_binding(first, GameInput::START, 0) != InputField{1, 40} ||
                    &get_input_profile_key(first) != first_key) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 3000; ++i) {
        int p = add_input_profile("k" + std::to_string(i), "n", InputDevice::Keyboard, false);
        set_input_binding(p, GameInput::START, 0, {1, i});
    }
    // The readers are stopped and joined before the result is read, and before TearDown clears the
    // store they are reading.
    done = true;
    for (auto& r : readers) {
        r.join();
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(get_input_profile_count(), 3001);
    // first holds index 0, so the key "k" plus i sits at i + 1: index 3000 is k2999, bound to {1,
    // 2999}.
    EXPECT_EQ(get_input_binding(3000, GameInput::START, 0), (InputField{1, 2999}));
    EXPECT_EQ(get_input_profile_key(first), "first");
}

} // namespace
