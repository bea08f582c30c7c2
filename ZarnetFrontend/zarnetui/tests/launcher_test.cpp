// The launcher's default page, headless: the entries it builds, the version
// label, and cartridge-image selection through a fake portal, the real image
// check and a recording message box.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "ui_fixture.hpp"
#include "zarnet/game.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zarnetui;
using filedialog_testing::FakePortal;
using filedialog_testing::file_uri;
using filedialog_testing::PrivateSessionBus;
using filedialog_testing::ScopedEnv;
using filedialog_testing::TempFolder;

// Both the accepted image and the other_version case carry this name and differ only in their
// noise seed. A pick of the latter is therefore refused for its contents, not for its header.
const std::string game_name = "LAUNCHER TEST";

// A big-endian image: the byte-order mark, a header name at 0x20, seeded noise.
std::vector<uint8_t> make_image(const std::string& name, uint32_t seed) {
    // The size is a multiple of 4, which lets byte_swapped and little_endian walk the image in
    // whole groups without passing its end.
    std::vector<uint8_t> image(0x2000);
    // mt19937 yields the same sequence for a seed everywhere, so one name and seed give the same
    // bytes on each call. The mark and the name are written after the noise and replace what it
    // put there.
    std::mt19937 rng(seed);
    std::generate(image.begin(), image.end(), [&] { return static_cast<uint8_t>(rng()); });
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(mark), std::end(mark), image.begin());
    std::string padded = name;
    // The name fills exactly 20 bytes, 0x20 to 0x33: "LAUNCHER TEST" has 13 characters and gains 7
    // spaces, while a name longer than 20 would be cut.
    padded.resize(20, ' ');
    std::copy(padded.begin(), padded.end(), image.begin() + 0x20);
    return image;
}

// Swaps the bytes of each pair in its own copy, so the mark 80 37 12 40 becomes 37 80 40 12. The
// size must be even.
std::vector<uint8_t> byte_swapped(std::vector<uint8_t> image) {
    for (size_t i = 0; i < image.size(); i += 2) std::swap(image[i], image[i + 1]);
    return image;
}

// Reverses each group of four bytes in its own copy, so the mark 80 37 12 40 becomes 40 12 37 80.
// The size must be a multiple of 4.
std::vector<uint8_t> little_endian(std::vector<uint8_t> image) {
    for (size_t i = 0; i < image.size(); i += 4) std::reverse(image.begin() + i, image.begin() + i + 4);
    return image;
}

// A file that does not open gives an empty vector, so a comparison with the expected image fails
// instead of the read throwing.
std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Holds each message shown as "title: message", in order. It outlives a single test, which is why
// SetUp clears it.
std::vector<std::string> boxes;

// Gives each test one supported game, whose accepted image is `good`, and a fresh config folder.
// The program name, presenter and config path are process-wide, so TearDown has to put them back.
class Launcher : public ui_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Work left in the queue is run before the list is cleared and the recorder installed, so
        // it cannot add a box to this test's list.
        while (file::run_ui_thread_work()) {
        }
        boxes.clear();
        file::set_message_box_presenter([](const char* title, const char* message) {
            boxes.push_back(std::string(title) + ": " + message);
        });
        programconfig::set_program_name("Test Program");
        zarnet::set_project_version({0, 1, 0, ""});
        zarnet::register_config_path(data.path());
        // A parameterised test's name contains a slash, as in ".../big_endian", which is replaced
        // to keep the id a single plain name. An id per test also keeps the registered games
        // apart.
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        entry.game_id = u8"launcher_" + std::u8string(test.begin(), test.end());
        // The hash is that of the big-endian bytes; the byte_swapped and little_endian picks must
        // be matched to it as well.
        entry.rom_hash = zarnet::rom_hash(good);
        entry.internal_name = game_name;
        entry.display_name = "Launcher Test";
        entry.mod_game_id = "launcher-test";
        zarnet::register_game(entry);
        reset_launcher_for_tests();
        // The launcher is given a pointer to a fixture member, so `entry` must stay in place for
        // as long as the launcher may use it.
        set_supported_games({&entry});
    }

    void TearDown() override {
        // Dialogs are ended and then made ready again for the next test. The queue is emptied
        // while the recorder and this fixture's members still exist.
        file::quit_file_dialogs();
        file::init_file_dialogs();
        while (file::run_ui_thread_work()) {
        }
        file::set_message_box_presenter(nullptr);
        zarnet::register_config_path({});
        programconfig::set_program_name("");
        UiTest::TearDown();
        reset_launcher_for_tests();
    }

    // Looked up on each call because the menu can be replaced during a test. It is null when an
    // init callback has taken the place of the default page, so callers need that page built.
    GameOptionsMenu* options() { return get_launcher_menu()->get_game_options_menu(); }

    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (GameOption* o : options()->get_options()) out.push_back(o->get_title());
        return out;
    }

    // The event goes straight to the element, so layout and pointer position play no part. The
    // lock ends with this function, and pick then waits for the dialog without holding it.
    void click(Element* element) {
        std::lock_guard lock(ui_state_mutex());
        in(get_launcher_context_id(), [&] { element->get_rml_element()->DispatchEvent("click", {}); });
    }

    // Clicks the start entry with the portal choosing `chosen` (none: the user
    // cancels) and runs main-thread work until the dialog has answered.
    void pick(const std::optional<fs::path>& chosen) {
        // The portal needs the bus address, and the environment must name that bus before the
        // click opens a dialog. A failed ASSERT here returns from pick alone; the calling test
        // carries on.
        PrivateSessionBus bus;
        ASSERT_FALSE(bus.address().empty());
        FakePortal portal(bus.address());
        ASSERT_TRUE(portal.ok());
        if (chosen) {
            portal.choose({file_uri(*chosen)});
        } else {
            portal.set_answer(FakePortal::Answer::Cancel);
        }
        // Declared after the bus and the portal, these are undone first, so the old environment is
        // back before either goes away. PATH names an empty folder, so no external program can be
        // found by name.
        ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
        ScopedEnv path_env("PATH", no_programs.path().string());
        click(options()->get_start_option());
        // Once the dialog has ended its answer is queued; a refusal's message
        // box is queued while the answer runs.
        file::wait_for_file_dialogs();
        while (file::run_ui_thread_work()) {
        }
    }

    fs::path put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = files.path() / name;
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // out and closed before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }

    TempFolder data, files, runtime, no_programs;
    // Member initialisers run before SetUp, which hashes this image. Seed 7 matters: other_version
    // uses the same name with seed 8.
    std::vector<uint8_t> good = make_image(game_name, 7);
    zarnet::GameEntry entry;
};

TEST_F(Launcher, DefaultPageListsTheFiveEntriesUnderTitleAndVersion) {
    init_launcher_menu();
    LauncherMenu* menu = get_launcher_menu();
    ASSERT_NE(menu, nullptr);
    frame(get_launcher_context_id());  // texts show from the next frame
    // A unique_lock, so that it can be released before the helpers below are called.
    std::unique_lock lock(ui_state_mutex());
    EXPECT_EQ(menu->get_version_label()->get_rml_element()->GetInnerRML(), "v0.1.0");
    lock.unlock();
    EXPECT_NE(menu->get_title_container(), nullptr);
    // "Load ROM" comes first because no image has been stored for this test's id.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Load ROM", "Controls", "Settings", "Mods", "Exit"}));
    EXPECT_EQ(options()->get_start_option(), options()->get_options()[0]);
    EXPECT_EQ(get_game_mod_id(), "launcher-test");
    in(get_launcher_context_id(), [&] {
        EXPECT_EQ(get_launcher_context_id().get_autofocus_element(), options()->get_start_option());
        menu->remove_default_title();
        menu->remove_default_title();  // already gone: nothing
    });
    EXPECT_EQ(menu->get_title_container(), nullptr);
}

TEST_F(Launcher, AStoredValidImageOffersStartGameAtOnce) {
    // The image is stored before the menu is built, without any dialog, so the page has to find it
    // while being built.
    ASSERT_EQ(zarnet::select_rom(put("good.z64", good), entry.game_id), zarnet::RomCheckResult::Good);
    init_launcher_menu();
    EXPECT_EQ(titles().front(), "Start Game");
}

TEST_F(Launcher, ARegisteredInitCallbackReplacesTheDefaultPage) {
    std::vector<LauncherMenu*> seen;
    register_launcher_init_callback([&](LauncherMenu* m) { seen.push_back(m); });
    init_launcher_menu();
    // Comparing the whole vector checks that the callback ran exactly once and was given the
    // launcher's own menu.
    EXPECT_EQ(seen, std::vector<LauncherMenu*>{get_launcher_menu()});
    EXPECT_EQ(get_launcher_menu()->get_game_options_menu(), nullptr);
}

TEST_F(Launcher, ASecondOptionsMenuReplacesAndDestroysTheFirst) {
    init_launcher_menu();
    Rml::Element* container = nullptr;
    in(get_launcher_context_id(), [&] {
        // The parent is taken before the replacement, since options() returns the new menu
        // afterwards. One remaining child then shows that the old element was removed, not just
        // hidden.
        container = options()->get_rml_element()->GetParentNode();
        get_launcher_menu()->init_game_options_menu(u8"other", "other-mods", "Other", {},
                                                    GameOptionsMenuLayout::Left);
    });
    std::lock_guard lock(ui_state_mutex());
    EXPECT_EQ(container->GetNumChildren(), 1);
    EXPECT_TRUE(options()->get_options().empty());
    EXPECT_EQ(get_game_mod_id(), "other-mods");
}

TEST(LauncherMessages, EveryRefusalCodeHasItsTextAndOthersNone) {
    EXPECT_EQ(rom_refusal_message(0), nullptr);
    EXPECT_STREQ(rom_refusal_message(1), "Failed to open ROM file.");
    EXPECT_STREQ(rom_refusal_message(2), "This is not a valid ROM file.");
    EXPECT_STREQ(rom_refusal_message(3), "This ROM is not the correct game.");
    EXPECT_STREQ(rom_refusal_message(4), "This game isn't supported yet.");
    EXPECT_STREQ(rom_refusal_message(5),
                 "This ROM is the correct game, but the wrong version.\n"
                 "This project requires the NTSC-U N64 version of the game.");
    EXPECT_STREQ(rom_refusal_message(6), "An unknown error has occurred.");
    // 7 and -1 lie just outside the codes that have a text, and must give null like 0.
    EXPECT_EQ(rom_refusal_message(7), nullptr);
    EXPECT_EQ(rom_refusal_message(-1), nullptr);
}

TEST(LauncherVersion, TextFormJoinsTheNumbersAndKeepsTheSuffixAsStored) {
    // The rows cover negative numbers and both ends of int. The lowest is spelled -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const struct {
        zarnet::Version version;
        const char* text;
    } cases[] = {
        {{0, 1, 0, ""}, "0.1.0"},
        {{1, 22, 333, "-beta.2"}, "1.22.333-beta.2"},
        {{2, 0, 1, "+build7"}, "2.0.1+build7"},
        {{-1, 0, -12, ""}, "-1.0.-12"},
        {{2147483647, -2147483647 - 1, 0, ""}, "2147483647.-2147483648.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.version.to_string(), c.text);
}

// ---- picking an image ---------------------------------------------------------

struct PickCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Makes the chosen path in `folder` (nullopt: the user cancels).
    std::optional<fs::path> (*make)(const fs::path& folder, const std::vector<uint8_t>& good);
    // Null stands for both an accepted image and a cancelled dialog; the test tells them apart by
    // whether a path was chosen.
    const char* message;  // null: no message box
};

// Returns an optional so that a lambda returning this call has the type PickCase::make needs
// without spelling it out. Empty `bytes` still create a file, of length 0.
std::optional<fs::path> write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
}

const PickCase pick_cases[] = {
    {"big_endian", [](const fs::path& d, const auto& g) { return write(d / "game.z64", g); }, nullptr},
    {"byte_swapped", [](const fs::path& d, const auto& g) { return write(d / "game.v64", byte_swapped(g)); },
     nullptr},
    {"little_endian", [](const fs::path& d, const auto& g) { return write(d / "game.n64", little_endian(g)); },
     nullptr},
    {"non_ascii_path",
     [](const fs::path& d, const auto& g) { return write(d / "J\xC3\xA9u \xE2\x98\x85.z64", g); }, nullptr},
    {"empty_file", [](const fs::path& d, const auto&) { return write(d / "empty.z64", {}); },
     "Failed to open ROM file."},
    {"directory",
     [](const fs::path& d, const auto&) -> std::optional<fs::path> {
         fs::create_directory(d / "folder.z64");
         return d / "folder.z64";
     },
     "Failed to open ROM file."},
    {"vanished_path", [](const fs::path& d, const auto&) -> std::optional<fs::path> { return d / "gone.z64"; },
     "Failed to open ROM file."},
    {"random_bytes",
     [](const fs::path& d, const auto& g) {
         std::vector<uint8_t> noise(g.size());
         std::mt19937 rng(3);
         // Setting the lowest bit makes every byte odd, while the mark holds the even bytes 80, 12
         // and 40, so the noise cannot start with it in any byte order. The size equals the good
         // image's, so size is not what gets it refused.
         std::generate(noise.begin(), noise.end(), [&] { return static_cast<uint8_t>(rng() | 1); });
         return write(d / "noise.z64", noise);
     },
     "This is not a valid ROM file."},
    {"other_game", [](const fs::path& d, const auto&) { return write(d / "other.z64", make_image("OTHER GAME", 7)); },
     "This ROM is not the correct game."},
    {"other_version",
     [](const fs::path& d, const auto&) { return write(d / "v2.z64", make_image(game_name, 8)); },
     "This ROM is the correct game, but the wrong version.\n"
     "This project requires the NTSC-U N64 version of the game."},
    {"large_non_image",
     [](const fs::path& d, const auto&) -> std::optional<fs::path> {
         const fs::path p = d / "big.bin";
         // The stream closes at the end of this statement, before the resize to 64 MiB. The file
         // is then one 'x' followed by zeros, which matches no order of the mark.
         std::ofstream(p, std::ios::binary).put('x');
         fs::resize_file(p, 64u << 20);  // sparse: cheap to make, read in full by the check
         return p;
     },
     "This is not a valid ROM file."},
    {"cancelled", [](const fs::path&, const auto&) -> std::optional<fs::path> { return std::nullopt; }, nullptr},
};

class LauncherPick : public Launcher, public ::testing::WithParamInterface<PickCase> {};

TEST_P(LauncherPick, AcceptsTheGameInAnyByteOrderAndNamesEveryRefusal) {
    const PickCase& c = GetParam();
    init_launcher_menu();
    const std::optional<fs::path> chosen = c.make(files.path(), good);
    pick(chosen);
    // A null message is not enough: the cancelled case has one too, but no path, and must leave
    // "Load ROM" in place.
    const bool accepted = chosen && c.message == nullptr;
    EXPECT_EQ(titles().front(), accepted ? "Start Game" : "Load ROM");
    EXPECT_EQ(options()->is_rom_valid(), accepted);
    if (c.message != nullptr) {
        // The whole list is compared, so a second box for the same refusal would fail the test.
        EXPECT_EQ(boxes, std::vector<std::string>{std::string("Test Program: ") + c.message});
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    const fs::path stored = zarnet::stored_rom_path(entry.game_id);
    if (accepted) {
        EXPECT_EQ(slurp(stored), good);  // stored big-endian whatever the dump's order
    } else {
        // The config folder and the game id belong to this test, so a file found here could only
        // come from this pick.
        EXPECT_FALSE(fs::exists(stored));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherPick, ::testing::ValuesIn(pick_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
