// The Mods tab of the settings modal as a user meets it: fixture mods in the
// real mod system under a temporary data folder, the settings modal built by
// the UI's menu set-up in the test host, files dropped through SDL drop
// events pushed into the real input pump, and keys and clicks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "archivers.hpp"
#include "data_folder.hpp"
#include "failing_file_step.hpp"
#include "failing_install_step.hpp"
#include "filedialog_testing/fake_portal.hpp"
#include "filedialog_testing/scoped_env.hpp"
#include "filedialog_testing/session_bus.hpp"
#include "png_writer.hpp"
#include "settings_host.hpp"
#include "velmoor/game_status.hpp"
#include "zarnet/files.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/mod_install.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_mod_details_panel.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_toggle.hpp"
#include "zip_writer.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = zarnet::mods;
using namespace zarnetui;
using zarnetui_testing::in;
using data_folder_testing::png_of;
using zarnetui_testing::UiTestHost;

const fs::path test_data = ZARNETUI_TEST_DATA;
// The one mod game id of the fixture: the manifests carry it, SetUp registers the game entry with
// it and start_host sets it in the UI. A mod written with another id would not belong to the
// registered game, so these uses have to change together.
constexpr const char* game_id = "mods-tab-test";

// Opens in binary mode, so the result can be compared byte for byte with what package_of returns.
// A file that does not exist reads as an empty string instead of throwing; a test that expects
// content then fails on the comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The installer's own folders in `folder` (its hidden ".zarnet-install-…" ones).
std::vector<std::string> installer_folders_in(const fs::path& folder) {
    // Names are returned in directory order, which the standard library leaves unspecified, so
    // callers here test for emptiness or sort afterwards. The folder has to exist, since the
    // iterator throws otherwise.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (mods::is_install_work_name(e.path().filename().string())) names.push_back(e.path().filename().string());
    }
    return names;
}

// The prepared copies the installer's folders in `folder` hold, sorted.
std::vector<std::string> prepared_in(const fs::path& folder) {
    // Each installer folder is expected to have a "new" subfolder, or the iterator throws. That
    // fits the moment this is used: while the overwrite question is open, the copies are prepared
    // and not yet moved into the mods folder.
    std::vector<std::string> names;
    for (const std::string& work : installer_folders_in(folder)) {
        for (const fs::directory_entry& e : fs::directory_iterator(folder / work / "new")) {
            names.push_back(e.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names in `folder`, sorted (the installer's hidden folder first).
std::vector<std::string> data_folder_entries(const fs::path& folder) {
    // Sorting makes the result comparable with a fixed list. The dot of a hidden name sorts before
    // letters and digits, so with one installer folder and "alpha.nzm" present, element 0 is the
    // installer's folder; a test below builds a path from that.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a fixture mod says about itself. Tests fill it with designated initializers, which C++
// accepts only in declaration order, so moving a field breaks the tests that name it together with
// its neighbours. An empty name or description is replaced by text made from the id.
struct ModSpec {
    std::string id;
    std::string name = "";
    std::string version = "1.0.0";
    bool enabled_by_default = false;
    std::vector<std::string> dependencies = {};
    std::vector<std::string> authors = {"someone"};
    // The array of option descriptions for the manifest's "config_schema". Null leaves the schema
    // out altogether, which gives a mod whose Configure button is disabled.
    nlohmann::json options = nullptr;
    // The bytes of a PNG file, stored as "thumb.png" in the package; empty means the package has
    // no such entry.
    std::vector<char> thumbnail = {};
    std::string description = "";
};

// Builds the text of "mod.json". For the id "alpha" with nothing else set, the name is "Mod
// alpha", the short description "Short alpha" and the description "About alpha", which is why
// tests can look for "Mod alpha" as the panel's title.
std::string manifest_of(const ModSpec& spec) {
    nlohmann::json manifest = {{"game_id", game_id},
                               {"id", spec.id},
                               {"display_name", spec.name.empty() ? "Mod " + spec.id : spec.name},
                               {"short_description", "Short " + spec.id},
                               {"description", spec.description.empty() ? "About " + spec.id : spec.description},
                               {"version", spec.version},
                               {"authors", spec.authors},
                               {"minimum_zarnet_version", "0.1.0"},
                               {"enabled_by_default", spec.enabled_by_default},
                               {"dependencies", spec.dependencies}};
    if (!spec.options.is_null()) manifest["config_schema"] = {{"options", spec.options}};
    return manifest.dump();
}

// Builds the package in memory and returns its bytes. Tests call it a second time with an equal
// spec and compare the result with the installed file, so equal specs must give equal bytes:
// nothing that varies between calls, such as the current time, may enter the archive.
std::string package_of(const ModSpec& spec) {
    zarnet_test::ZipWriter zip;
    zip.add("mod.json", manifest_of(spec));
    if (!spec.thumbnail.empty()) zip.add("thumb.png", std::string(spec.thumbnail.begin(), spec.thumbnail.end()));
    const std::vector<uint8_t> bytes = zip.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The recorders are globals written by free functions, so they outlive a single test; SetUp
// empties them, or a test would see the calls of the one before it.
std::vector<std::string> opened_folders;
void record_folder(const fs::path& folder) { opened_folders.push_back(folder.string()); }

// Ends of opens by the real opener: the folder, and whether it opened.
std::vector<std::pair<std::string, bool>> finished_opens;
void record_finished_open(const fs::path& folder, bool opened) { finished_opens.emplace_back(folder.string(), opened); }

// One line for each call in the order made, "on " or "off " followed by the mod's id, so that a
// single comparison checks the calls, their order and their number.
std::vector<std::string> texture_pack_calls;
void record_enable(const std::string& id) { texture_pack_calls.push_back("on " + id); }
void record_disable(const std::string& id) { texture_pack_calls.push_back("off " + id); }

// Gives each test a data folder, a registered game and empty registries, but no running UI. A test
// first writes the mods that should be there at start-up with add_mod and then calls start_host,
// because that is where the folder is scanned. The host and the input helpers come from the
// HostDriver base.
class ModsTab : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    // The folders are made before the data folder is entered, and the process-wide registries are
    // reset before a test adds to them. The host is not started here, so a test can still choose
    // its mods, another data folder or a drop that comes before the UI.
    void SetUp() override {
        root = zarnet_test::make_temp_folder("mods-tab");
        data = root / "data";
        drops = root / "drops";
        fs::create_directories(data / "mods");
        fs::create_directories(drops);
        data_folder_testing::enter_data_folder(data);
        // Two ids that differ: this one names the game in the program with underscores, while
        // mod_game_id below, written with hyphens, is the one the manifests are matched with.
        entry.game_id = u8"mods_tab_test";
        entry.internal_name = "MODS TAB TEST";
        entry.display_name = "Mods Tab Test";
        entry.mod_game_id = game_id;
        zarnet::register_game(entry);
        // The launcher and the configuration registry live as long as the process. start_host
        // registers the same tabs again for each test, so what an earlier test left has to go
        // first.
        reset_launcher_for_tests();
        config::reset_registry_for_tests();
        opened_folders.clear();
        finished_opens.clear();
        texture_pack_calls.clear();
        // Records the folder instead of opening it, so a click on the folder button starts no
        // program on the machine that runs the tests. The test of the real opener undoes this with
        // nullptr.
        set_folder_opener(record_folder);
    }

    // Runs also after a test that stopped early at an ASSERT, so it cannot count on a host being
    // there. Validation messages are read before the host that holds them is destroyed, and the
    // host is destroyed while the data folder is still entered.
    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
            host.reset();
        }
        // These hooks are process-wide. Putting them back here, not at the end of the tests that
        // set them, keeps a failed test from handing its hook to the next one.
        zarnet::detail::set_file_fault_call(nullptr);
        set_folder_opener(nullptr);
        set_folder_open_listener(nullptr);
        config::reset_registry_for_tests();
        data_folder_testing::leave_data_folder(root);
    }

    // Writes a package straight into the mods folder, past the installer, so the program knows
    // nothing of it until a scan. The file name is independent of the id: two files can hold one
    // id, and a mod "other" can sit in "beta.nzm".
    void add_mod(const ModSpec& spec, const std::string& file = "") {
        const std::string bytes = package_of(spec);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a scan on the next line reads it whole.
        std::ofstream(data / "mods" / (file.empty() ? spec.id + ".nzm" : file), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Writes the package outside the data folder and returns its path for drop. A second call with
    // the same file name overwrites the first, so two versions of one id dropped in one batch need
    // different names.
    fs::path drop_file(const ModSpec& spec, const std::string& file = "") {
        const fs::path path = drops / (file.empty() ? spec.id + ".nzm" : file);
        const std::string bytes = package_of(spec);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The registry as the program's start-up builds it (with a confirming
    // option set standing for Graphics), then the host, the modal on `tab`
    // unless empty.
    void start_host(const std::string& tab = config::mods::id, bool set_game_id = true) {
        // Registration order decides the tab indexes: Graphics is 0 and Mods is 1, which the test
        // of a dropped new mod checks. Both tabs must be registered before finalize().
        zarnet::config::Config& graphics = config::create_config_tab("Graphics", "graphics", true);
        graphics.add_bool_option("sharp", "Sharp", "A test option.", false);
        config::create_mods_tab(config::mods::tab_name);
        config::finalize();
        // Comes before the host builds the settings modal, because the mod menu throws when it is
        // created without this id. Passing false lets a test see exactly that.
        if (set_game_id) update_game_mod_id(game_id);
        mods::initialize_mods();
        // The scan runs before the UI exists, so the menu is built from its result. A file added
        // to the folder after this point needs update_mod_list(true) to be listed.
        mods::scan_mods();
        UiTestHost::Options options;
        options.width = 1280;
        options.height = 720;
        host = std::make_unique<UiTestHost>(options);
        MenuHooks hooks;
        hooks.init_prompt_context = init_prompt_context;
        hooks.init_config_modal = config::init_modal;
        hooks.get_config_context_id = config::get_config_context_id;
        hooks.open_config = config::open;
        hooks.background_input_enabled = [] { return true; };
        host->start(hooks);
        // The services are read, changed in two places and stored back, so the rest of what the
        // host set up stays in use. Both texture pack calls are replaced by the recorders.
        RendererServices services = get_renderer_services();
        services.secondary_enable_texture_pack = record_enable;
        services.secondary_disable_texture_pack = record_disable;
        set_renderer_services(services);
        // The tab is chosen before the modal opens, so the tab asked for is the one shown. With an
        // empty name the modal stays closed, for tests that need a host without the Mods tab on
        // screen.
        if (!tab.empty()) {
            config::set_tab(tab);
            config::open();
        }
        // Clicks are aimed at the centres of elements, so some frames have to pass to build and
        // lay out the page before a test asks where anything is.
        host->frames(3);
    }

    ContextId settings() { return config::get_config_context_id(); }
    // Null as long as no mod menu exists. panel() below follows this pointer without a check, so
    // it may be called only once the menu is there.
    ModMenu* menu() { return get_mod_menu(); }
    ModDetailsPanel* panel() { return menu()->get_details_panel(); }

    // Runs the function with the settings context open and passes its result on by value. Reads
    // and changes of elements in the settings go through this or through in(); the pointer to an
    // element may be fetched outside.
    template <typename F>
    auto in_settings(F&& f) {
        return in(settings(), std::forward<F>(f));
    }

    // Returns the inner markup, not the plain text, so special characters come back escaped:
    // "1.0.0 -> 1.1.0" reads as "1.0.0 -&gt; 1.1.0". Expected strings have to be written that way,
    // and this is what shows that a mod's own text was not taken as markup.
    std::string text_of(ContextId context, Element* element) {
        return in(context, [&] { return element->get_rml_element()->GetInnerRML(); });
    }
    // Looks at the element's own computed display value. An element inside a hidden parent still
    // counts as displayed here, since display is not inherited, so ask about the element that is
    // itself switched. The value is the one of the last update, hence a frame between change and
    // question.
    bool displayed(ContextId context, Element* element) {
        return in(context, [&] {
            return element->get_rml_element()->GetComputedValues().display != Rml::Style::Display::None;
        });
    }
    // Takes the position in the list, not a mod id, and does not check it. The tests expect 1.0
    // for a mod that is enabled or auto-enabled and 0.5 for one that is neither.
    float opacity_of(size_t entry) {
        return in_settings([&] {
            return menu()->get_entry_buttons()[entry]->get_view()->get_rml_element()->GetComputedValues().opacity;
        });
    }
    // The ids in the order the menu holds them, which is what a drag changes. Without a menu the
    // list is empty, so a test that expects no mods should also check that the menu exists.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        if (menu() == nullptr) return ids;
        for (const mods::ModDetails& mod : menu()->get_mods()) ids.push_back(mod.mod_id);
        return ids;
    }
    // Stopping the saver forces the pending write, so the file can be read without waiting.
    // initialize_mods() then sets the mod system going again, so the test can carry on changing
    // the order. A file without "mod_order" makes at() throw.
    std::vector<std::string> order_on_disk() {
        // The saver writes "mods.json" when it stops.
        mods::stop_mod_saver();
        const nlohmann::json file = nlohmann::json::parse(read_file(data / "mods.json"));
        mods::initialize_mods();
        std::vector<std::string> order;
        for (const auto& id : file.at("mod_order")) order.push_back(id.get<std::string>());
        return order;
    }

    // Sends what SDL sends for one drop by the user: a begin event, one event for each file and a
    // complete event. The paths of one call are therefore one batch, installed or refused
    // together; separate batches need separate calls.
    void drop(const std::vector<fs::path>& paths) {
        SDL_Event event{};
        event.type = SDL_DROPBEGIN;
        host->push(event);
        for (const fs::path& path : paths) {
            // SDL_Event is a union shared by all event types, so it is cleared before each use to
            // keep fields of the previous event out of the next.
            event = SDL_Event{};
            event.type = SDL_DROPFILE;
            // In SDL 2 the receiver of a drop event frees the file name with SDL_free, so each
            // event needs its own copy from SDL's allocator; a pointer into the path would be
            // freed wrongly.
            event.drop.file = SDL_strdup(path.c_str());
            host->push(event);
        }
        event = SDL_Event{};
        event.type = SDL_DROPCOMPLETE;
        host->push(event);
        host->frames(3);
    }

    bool prompt_shown() { return is_context_shown(get_prompt_parts().context); }
    // Header and text come back as escaped markup as well, with "<br/>" between the lines of a
    // message that has more than one.
    std::string prompt_header() { return text_of(get_prompt_parts().context, get_prompt_parts().header); }
    std::string prompt_text() { return text_of(get_prompt_parts().context, get_prompt_parts().content); }
    void click_in_prompt(Button* button) {
        click(zarnetui_testing::centre(get_prompt_parts().context, button));
        host->frames(2);
    }

    // `data` is the data folder the program works in and `drops` stands for where the user has the
    // files. Both are under `root`, so leaving with `root` covers both.
    fs::path root, data, drops;
    zarnet::GameEntry entry;
};

TEST_F(ModsTab, ListsEachModWithSpacersSelectsTheFirstAndTogglesDependencies) {
    add_mod({.id = "alpha", .dependencies = {"gamma"}});
    add_mod({.id = "beta"});
    add_mod({.id = "gamma"});
    start_host();
    ASSERT_NE(menu(), nullptr);
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    const std::vector<std::string> kinds = in_settings([&] {
        std::vector<std::string> names;
        for (Element* child : menu()->get_list_scroll()->get_children()) names.emplace_back(child->get_type_name());
        return names;
    });
    // Three mods give eight children: one spacer before each entry, one after the last entry as
    // the place below the list, and one more at the very end. In general that is twice the number
    // of mods plus two.
    EXPECT_EQ(kinds, (std::vector<std::string>{"ModEntrySpacer", "ModEntryButton", "ModEntrySpacer",
                                               "ModEntryButton", "ModEntrySpacer", "ModEntryButton",
                                               "ModEntrySpacer", "ModEntrySpacer"}));
    EXPECT_EQ(menu()->get_selected_index(), 0);
    EXPECT_EQ(text_of(settings(), panel()->get_title_label()), "Mod alpha");
    // The fixture's mods are not enabled by default, so the list starts out dimmed although the
    // first entry is selected: selection and opacity are independent.
    EXPECT_FLOAT_EQ(opacity_of(0), 0.5f);
    EXPECT_FLOAT_EQ(opacity_of(2), 0.5f);

    // Enabling alpha auto-enables gamma: both entries light up.
    click(zarnetui_testing::centre(settings(), panel()->get_enable_toggle()));
    host->frames(2);
    // Only alpha was clicked. It depends on gamma, so gamma becomes auto-enabled, while beta,
    // which nothing requires, stays at 0.5.
    EXPECT_TRUE(mods::is_mod_enabled("alpha"));
    EXPECT_TRUE(mods::is_mod_auto_enabled("gamma"));
    EXPECT_FLOAT_EQ(opacity_of(0), 1.0f);
    EXPECT_FLOAT_EQ(opacity_of(1), 0.5f);
    EXPECT_FLOAT_EQ(opacity_of(2), 1.0f);

    // The auto-enabled mod shows a checked toggle that cannot change, with the reason.
    click(zarnetui_testing::centre(settings(), menu()->get_entry_buttons()[2]));
    host->frames(2);
    EXPECT_EQ(menu()->get_selected_index(), 2);
    in_settings([&] {
        EXPECT_TRUE(panel()->get_enable_toggle()->is_checked());
        EXPECT_FALSE(panel()->get_enable_toggle()->is_enabled());
    });
    EXPECT_TRUE(displayed(settings(), panel()->get_notice_label()));
    EXPECT_EQ(text_of(settings(), panel()->get_notice_label()), "A currently enabled mod requires this mod");

    // "Open Mods Folder" hands the folder over as it is.
    click(zarnetui_testing::centre(settings(), menu()->get_open_folder_button()));
    EXPECT_EQ(opened_folders, std::vector<std::string>{(data / "mods").string()});
}

// When the opener cannot open the folder the user is told, with the folder
// to open by hand; the path reaches the opener as one argument, untouched by
// any shell, and an open that works says nothing.
TEST_F(ModsTab, OpenModsFolderSaysWhenTheFolderCannotBeOpenedAndWhereItIs) {
    // A legal folder name full of characters that a shell would act on: a command substitution,
    // both kinds of quote, a semicolon and a star. The folder is entered before start_host, so the
    // mods folder the program opens lies below it.
    const fs::path odd = root / "data $(touch x) 'q' \"; *";
    fs::create_directories(odd / "mods");
    data_folder_testing::enter_data_folder(odd);
    start_host();
    // nullptr brings back the real opener that SetUp had replaced. The listener then reports how
    // each open ended, which a click alone cannot tell.
    set_folder_opener(nullptr);
    set_folder_open_listener(record_finished_open);
    const std::string folder = (odd / "mods").string();
    const std::string writes_argument = "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.argument\"\n";
    struct Case {
        const char* what;
        std::optional<std::string> opener;  // none: no xdg-open on PATH
        fs::perms mode;
        std::string problem;  // empty: it opens
    };
    // Each case is a different way for the opener to end: not found, found but not startable,
    // ended with a status, ended by a signal, and success. Status 3 has an explanation of its own
    // in the message, while status 4 is reported as a bare number.
    const std::vector<Case> cases = {
        {"not on PATH", std::nullopt, fs::perms::none, "xdg-open was not found (it comes with xdg-utils)"},
        {"failure status", writes_argument + "exit 4\n", fs::perms::owner_all, "xdg-open ended with status 4"},
        {"nothing to open folders with", "#!/bin/sh\nexit 3\n", fs::perms::owner_all,
         "xdg-open ended with status 3 (no program to open folders was found)"},
        {"not executable", writes_argument, fs::perms::owner_read | fs::perms::owner_write,
         "xdg-open could not be started (Permission denied)"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", fs::perms::owner_all, "xdg-open was ended by signal 9"},
        {"opens", writes_argument, fs::perms::owner_all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filedialog_testing::TempFolder programs;
        const fs::path opener = programs.path() / "xdg-open";
        if (c.opener) {
            std::ofstream(opener) << *c.opener;
            fs::permissions(opener, c.mode);
        }
        // PATH holds just this case's folder, so an xdg-open installed on the machine cannot be
        // found in its place. The old value returns at the end of the loop body, before the next
        // case sets its own.
        filedialog_testing::ScopedEnv path_env("PATH", programs.path().string());
        // Finished opens and messages pile up over the cases, so the counts are taken before the
        // click and only what was added since is judged.
        const size_t before = finished_opens.size();
        const size_t messages_before = host->messages().size();
        click(zarnetui_testing::centre(settings(), menu()->get_open_folder_button()));
        // The end of the open arrives on the main thread, maybe after the click.
        while (finished_opens.size() == before) {
            file::wait_for_ui_thread_work();
            host->frame();
        }
        ASSERT_EQ(finished_opens.size(), before + 1);
        EXPECT_EQ(finished_opens.back(), std::make_pair(folder, c.problem.empty()));
        const std::vector<std::string> shown = host->messages();
        const std::vector<std::string> added(shown.begin() + static_cast<std::ptrdiff_t>(messages_before), shown.end());
        if (c.problem.empty()) {
            EXPECT_TRUE(added.empty()) << added.front();
        } else {
            EXPECT_EQ(added, std::vector<std::string>{"The mods folder could not be opened: " + c.problem +
                                                      ".\n\nIt is here, to open by hand:\n" + folder});
        }
        // Holds for the two cases whose script both records its argument and may be executed,
        // "failure status" and "opens". The others never get as far as writing the file.
        if (c.opener && c.mode == fs::perms::owner_all && c.opener->starts_with(writes_argument)) {
            EXPECT_EQ(read_file(opener.string() + ".argument"), folder);
        }
    }
    // Had a shell seen the path, the "$(touch x)" in it would have left a file named "x" in the
    // current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// A mod the scan left out is named in the menu with the reason; of two mods
// of one id, both files with their versions, and the one loaded is the one
// named as loaded. The lines come from the mod system, so a menu built after
// the scan at start-up (after the game started, too) shows them; they stay
// through refreshes and follow a rescan.
TEST_F(ModsTab, ModsTheScanLeftOutAreNamedInTheMenuThroughRefreshes) {
    add_mod({.id = "smallmod", .version = "1.0.0"}, "small.nzm");
    add_mod({.id = "smallmod", .version = "2.0.0"}, "smallmod-v2.nzm");
    // These nine bytes are fewer than the 22 a zip file's end-of-directory record takes, which is
    // why the reason says the file is shorter than that record.
    std::ofstream(data / "mods" / "broken.nzm") << "not a zip";
    const std::string broken =
        "\"broken.nzm\" was not loaded: Mod is an invalid zip file (not a zip archive: shorter than an "
        "end-of-directory record)";
    const std::string duplicate =
        "\"smallmod-v2.nzm\" (version 2.0.0) was not loaded: Duplicate mod found (smallmod). \"small.nzm\" (version "
        "1.0.0) has the same id and is loaded instead; remove the one you do not want.";
    // Opens on Graphics and goes to Mods only after the game has started, when no rescan happens
    // any more. The lines can then come only from the scan done at start-up.
    start_host("graphics");
    host->set_game_started(true);
    host->frames(2);
    config::set_tab(config::mods::id);
    host->frames(3);
    ASSERT_NE(menu(), nullptr);
    ASSERT_EQ(listed_ids(), std::vector<std::string>{"smallmod"});
    // The lower version is the one loaded: which of two files with one id wins is not decided by
    // the version number, so the message has to name both.
    EXPECT_EQ(menu()->get_mods()[0].version.to_string(), "1.0.0");
    EXPECT_EQ(mods::get_mod_filename("smallmod"), data / "mods" / "small.nzm");
    // Reads the lines from the labels on screen, in escaped form, whereas get_refused_lines()
    // returns them as plain text. Checking both shows that the labels follow the list and that
    // quotes in file names are escaped.
    const auto shown_lines = [&] {
        return in_settings([&] {
            std::vector<std::string> lines;
            for (Element* label : menu()->get_refused_notice()->get_children()) {
                lines.push_back(label->get_rml_element()->GetInnerRML());
            }
            return lines;
        });
    };
    EXPECT_EQ(menu()->get_refused_lines(), (std::vector<std::string>{broken, duplicate}));
    EXPECT_TRUE(displayed(settings(), menu()->get_refused_notice()));
    ASSERT_EQ(shown_lines().size(), 2u);
    EXPECT_EQ(shown_lines()[1],
              "&quot;smallmod-v2.nzm&quot; (version 2.0.0) was not loaded: Duplicate mod found (smallmod). "
              "&quot;small.nzm&quot; (version 1.0.0) has the same id and is loaded instead; remove the one you do "
              "not want.");

    // After the start a refresh only re-reads the list: the lines stay.
    update_mod_list(true);
    host->frames(2);
    EXPECT_EQ(menu()->get_refused_lines(), (std::vector<std::string>{broken, duplicate}));

    // Before a start, a rescan follows the folder.
    velmoor::reset_game_status();
    // With the second file gone there is no duplicate left, so the rescan has to drop that line
    // and keep the one for the broken file, which is still in the folder.
    fs::remove(data / "mods" / "smallmod-v2.nzm");
    update_mod_list(true);
    host->frames(2);
    EXPECT_EQ(menu()->get_refused_lines(), std::vector<std::string>{broken});
    EXPECT_EQ(shown_lines().size(), 1u);
    fs::remove(data / "mods" / "broken.nzm");
    update_mod_list(true);
    host->frames(2);
    EXPECT_TRUE(menu()->get_refused_lines().empty());
    // With no line left the whole notice is hidden, not just emptied.
    EXPECT_FALSE(displayed(settings(), menu()->get_refused_notice()));
}

TEST_F(ModsTab, AThumbnailTooLargeToShowIsRefusedWithALineAndItsModStillLists) {
    // 1.4 MB that would decode to 16384 x 16384 texels for a 120 dp picture.
    const std::vector<uint8_t> huge = zarnet_test::png_of_one_colour(16384, 16384, 220, 60, 40);
    add_mod({.id = "alpha", .thumbnail = std::vector<char>(huge.begin(), huge.end())});
    add_mod({.id = "beta", .thumbnail = png_of(40, 160, 220, root / "b.png")});
    // The refusal is printed while start_host sets up the menu with its thumbnails, so the capture
    // has to begin before that call and end right after it. At four bytes a texel the picture
    // would take 16384 x 16384 x 4 bytes, which is 1 GiB.
    testing::internal::CaptureStderr();
    start_host();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(text_of(settings(), panel()->get_title_label()), "Mod alpha");
    EXPECT_NE(printed.find("[zarnetui] Refused the thumbnail of mod \"alpha\": the PNG image is 16384x16384, larger "
                           "than 4096 on a side\n"),
              std::string::npos)
        << printed;
    // The other mod's picture is within the limit, so its name must not appear: one refused
    // thumbnail does not touch the rest.
    EXPECT_EQ(printed.find("mod \"beta\""), std::string::npos) << printed;
}

TEST_F(ModsTab, AfterTheGameStartsInstallingAndRescanningLockAndFixedModsCannotChange) {
    add_mod({.id = "alpha"});
    start_host();
    in_settings([&] { EXPECT_TRUE(menu()->get_install_button()->is_enabled()); });
    host->set_game_started(true);
    host->frames(2);  // the input pump reports the start once
    in_settings([&] {
        EXPECT_FALSE(menu()->get_install_button()->is_enabled());
        EXPECT_FALSE(menu()->get_refresh_button()->is_enabled());
        EXPECT_TRUE(menu()->get_open_folder_button()->is_enabled());
        // Whether a mod may be switched while the game runs is the mod's own property, so the
        // expectation is read from its details instead of being fixed in the test.
        const bool toggleable = menu()->get_mods()[0].runtime_toggleable;
        EXPECT_EQ(panel()->get_enable_toggle()->is_enabled(), toggleable);
    });
    // A new file in the folder is not picked up: no rescan once the game runs.
    add_mod({.id = "late"});
    update_mod_list(true);
    host->frames(2);
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"alpha"});
    // Drops are ignored.
    drop({drop_file({.id = "dropped"})});
    // Neither the file nor a question may appear: the drop is passed over without a message.
    EXPECT_FALSE(fs::exists(data / "mods" / "dropped.nzm"));
    EXPECT_FALSE(prompt_shown());
}

TEST_F(ModsTab, RescanRequestsAreNotLostToALaterPlainRefresh) {
    add_mod({.id = "alpha"});
    start_host();
    add_mod({.id = "beta"});
    // Both requests arrive before a frame handles them. If the later one replaced the earlier, the
    // list would be read again without looking at the folder and beta would be missing, so the
    // wish to rescan has to survive until it is carried out.
    update_mod_list(true);
    update_mod_list(false);
    host->frames(2);
    std::vector<std::string> ids = listed_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(ModsTab, WithoutModsTheNoticeShowsAndNothingIsSelected) {
    start_host();
    // -1 is the index for no selection. Code that uses it to reach into the list has to check
    // first, which the call to mod_toggled at the end of this test tries out.
    EXPECT_EQ(menu()->get_selected_index(), -1);
    EXPECT_FALSE(displayed(settings(), menu()->get_body()));
    EXPECT_TRUE(displayed(settings(), menu()->get_empty_notice()));
    in_settings([&] { menu()->mod_toggled(true); });  // nothing selected: nothing happens
}

TEST_F(ModsTab, TheMenuRefusesToExistWithoutAGameModId) {
    // The empty tab name keeps the modal closed and false leaves the game mod id unset, so the
    // menu created by hand below is the one that meets the missing id.
    start_host("", false);
    const ContextId context = settings();
    in(context, [&] {
        try {
            context.create_element<ModMenu>(context.get_root_element());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ModMenu created before game mod ID was set. call update_game_mod_id() first.");
        }
    });
    // The failed construction must not leave a pointer behind: get_mod_menu() would then hand out
    // a destroyed menu. The call after it relies on the null to do nothing.
    EXPECT_EQ(get_mod_menu(), nullptr);
    update_mod_list(true);  // no menu: nothing
}

TEST_F(ModsTab, TheDetailsPanelShowsTheRightNotice) {
    start_host();
    // `locked` drives several things at once: the toggle is expected to be checked and
    // unchangeable exactly when it is true. `notice` is compared only in cases where the notice is
    // shown.
    struct Case {
        const char* what;
        mods::DeprecationStatus status;
        bool locked;
        bool notice_shown;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"free", mods::DeprecationStatus::None, false, false, ""},
        {"needed by another", mods::DeprecationStatus::None, true, true, "A currently enabled mod requires this mod"},
        {"integrated", mods::DeprecationStatus::Integrated, true, true,
         "This mod has already been integrated into the game"},
        {"update it", mods::DeprecationStatus::UpdateAdvised, true, true,
         "This version of the mod is known to cause issues. Please update it"},
        {"uninstall it", mods::DeprecationStatus::UninstallAdvised, true, true,
         "This mod is known to cause issues. Please uninstall it"},
        {"unknown", static_cast<mods::DeprecationStatus>(9), true, true, "Reason is unknown"},
    };
    int toggled = 0;
    ContextId context = settings();
    // A panel of its own, not the one in the menu, so each case can set states directly without
    // needing a mod that is really deprecated or required.
    ModDetailsPanel* details = in(context, [&] {
        auto* p = context.create_element<ModDetailsPanel>(context.get_root_element());
        // The callback counts user toggles. set_mod_details changes the toggle's checked state
        // from case to case, and that must not come back as a toggle, or showing a mod would
        // switch it on or off.
        p->set_mod_toggled_callback([&](bool) { toggled++; });
        return p;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mods::ModDetails mod;
        mod.mod_id = "m";
        mod.display_name = "<b>Bold</b> & co";
        // The suffix brings its own hyphen; the label is the three numbers joined by dots with the
        // suffix appended, "1.2.3-beta".
        mod.version = {1, 2, 3, "-beta"};
        mod.authors = {"A", "B", "C"};
        in(context, [&] { details->set_mod_details(mod, "?/mods/m/thumb", c.locked, !c.locked, c.locked, false, c.status); });
        host->frame();
        EXPECT_EQ(displayed(context, details->get_notice_label()), c.notice_shown);
        if (c.notice_shown) EXPECT_EQ(text_of(context, details->get_notice_label()), c.notice);
        in(context, [&] {
            EXPECT_EQ(details->get_enable_toggle()->is_checked(), c.locked);
            EXPECT_EQ(details->get_enable_toggle()->is_enabled(), !c.locked);
            EXPECT_FALSE(details->get_configure_button()->is_enabled());
        });
        EXPECT_EQ(text_of(context, details->get_version_label()), "1.2.3-beta");
        EXPECT_EQ(text_of(context, details->get_authors_label()), "Authors: A, B, C");
        // The name is the mod's own text: shown, never read as markup.
        EXPECT_EQ(text_of(context, details->get_title_label()), "&lt;b&gt;Bold&lt;/b&gt; &amp; co");
    }
    EXPECT_EQ(toggled, 0);  // setting a mod never reports a toggle
    // With no authors the text ends at the colon, without a trailing space or comma.
    EXPECT_EQ(mod_authors_text({}), "Authors:");
}

TEST_F(ModsTab, DraggingAnEntryMovesTheModAndSavesTheOrder) {
    for (const char* id : {"m0", "m1", "m2", "m3", "m4"}) add_mod({.id = id});
    start_host();
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    // Known offsets: each entry 100 px below the previous one.
    in_settings([&] {
        ModMenu* m = menu();
        // The entry's top measured from the menu's top. The drag moves the floating view by the
        // distance the pointer travels, so `top` is needed to work out how far it must go to reach
        // a chosen offset.
        const float top = m->get_entry_buttons()[2]->get_absolute_top() - m->get_absolute_top();
        m->mod_dragged(2, {0.0f, 500.0f, DragPhase::Start});
        // The offsets are replaced after the start phase and used by the moves that follow, which
        // makes the result independent of the real layout. Entry 2 keeps its own place open for
        // now, so spacer 2 is active.
        for (size_t k = 0; k < 5; k++) m->entry_offsets_for_tests()[k] = 100.0f * static_cast<float>(k);
        EXPECT_TRUE(m->get_spacers()[2]->is_active());
        // With five mods there are seven spacers. The last one, index 6, is below the places where
        // an entry can land and gets its 128 px as soon as the drag starts.
        EXPECT_FLOAT_EQ(m->get_spacers()[6]->get_height(), 128.0f);
        // Down until the floating view is nearest entry 4's offset.
        m->mod_dragged(2, {0.0f, 500.0f + (400.0f - top), DragPhase::Move});
        // The pointer went from 500 to 900 - top, so the view is at top + (400 - top) = 400, the
        // offset of entry 4. When moving down the gap opens after the nearest entry, so spacer 5
        // opens and spacer 2 closes.
        EXPECT_FALSE(m->get_spacers()[2]->is_active());
        EXPECT_TRUE(m->get_spacers()[5]->is_active());
        m->mod_dragged(2, {0.0f, 500.0f + (400.0f - top), DragPhase::End});
        EXPECT_FALSE(m->get_spacers()[5]->is_active());
        // The selection follows the moved mod to its new place, index 4. The spacer index 5 counts
        // the dragged entry's old place as well, so it is one higher.
        EXPECT_EQ(m->get_selected_index(), 4);
    });
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"m0", "m1", "m3", "m4", "m2"}));
    host->frame();
    EXPECT_EQ(text_of(settings(), panel()->get_title_label()), "Mod m2");
    // The same order has to be in "mods.json", not just in the menu, or it would be lost at the
    // next start.
    EXPECT_EQ(order_on_disk(), (std::vector<std::string>{"m0", "m1", "m3", "m4", "m2"}));

    // Two entries equally near: the earlier wins; up past the top goes to 0.
    in_settings([&] {
        ModMenu* m = menu();
        const float top = m->get_entry_buttons()[3]->get_absolute_top() - m->get_absolute_top();
        const float scroll = m->get_list_scroll()->get_scroll_top();
        m->mod_dragged(3, {0.0f, 0.0f, DragPhase::Start});
        // The move puts the view at 150. Entries 1 and 2 are both at 120, so each is 30 away,
        // while 0 and 300 are 150 away; the earlier entry wins. Moving up, the gap opens before
        // the nearest entry, so it is spacer 1 and not 2.
        m->entry_offsets_for_tests() = {0.0f, 120.0f, 120.0f, 300.0f, 400.0f};
        m->mod_dragged(3, {0.0f, 150.0f - top - scroll, DragPhase::Move});
        EXPECT_TRUE(m->get_spacers()[1]->is_active());
        m->mod_dragged(3, {0.0f, -1000.0f, DragPhase::Move});
        EXPECT_TRUE(m->get_spacers()[0]->is_active());
        m->mod_dragged(3, {0.0f, -1000.0f, DragPhase::End});
    });
    // The second drag took m4, which was at index 3, and its last move was far above the list, so
    // it lands at index 0 and the others keep their order.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"m4", "m0", "m1", "m3", "m2"}));
}

TEST_F(ModsTab, DraggingWithTheMouseReordersTheList) {
    for (const char* id : {"m0", "m1", "m2"}) add_mod({.id = id});
    start_host();
    const zarnetui_testing::Point from = zarnetui_testing::centre(settings(), menu()->get_entry_buttons()[0]);
    const zarnetui_testing::Point to = zarnetui_testing::centre(settings(), menu()->get_entry_buttons()[2]);
    host->mouse_move(from.x, from.y);
    host->mouse_button(from.x, from.y, true);
    host->frame();
    // Eight moves with a frame after each, so the drag passes through its start and several moves
    // like a hand would. Multiplying before dividing makes step 8 end exactly at to.y + 20, the
    // point where the button is released.
    for (int step = 1; step <= 8; step++) {
        host->mouse_move(from.x, from.y + (to.y - from.y + 20) * step / 8);
        host->frame();
    }
    host->mouse_button(from.x, to.y + 20, false);
    host->frames(2);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"m1", "m2", "m0"}));
    EXPECT_EQ(menu()->get_selected_index(), 2);
}

TEST_F(ModsTab, ASpacerOpensAtItsSpeedOnTheUiClockWithoutOvershooting) {
    start_host();
    ContextId context = settings();
    ModEntrySpacer* spacer = in(context, [&] {
        auto* s = context.create_element<ModEntrySpacer>(context.get_root_element());
        // true lets the spacer grow towards the target over time; false, used at the end of this
        // test, sets the height at once.
        s->set_target_height(128.0f, true);
        return s;
    });
    host->advance_time_us(64000);
    host->frame();
    // The clock moved 64 ms and the height is 64, so the spacer grows by one unit a millisecond.
    // The next step of 5 s would add 5000 and has to stop at 128.
    EXPECT_NEAR(spacer->get_height(), 64.0f, 0.01f);
    host->advance_time_us(5000000);  // a long pause: one large step, cut at the target
    host->frame();
    EXPECT_FLOAT_EQ(spacer->get_height(), 128.0f);
    host->frame();
    in(context, [&] { spacer->set_target_height(0.0f, false); });
    EXPECT_FLOAT_EQ(spacer->get_height(), 0.0f);
}

TEST_F(ModsTab, TheConfigurationPageClosesOnTheSecondBackSavesAndAppliesTheTexturePackSwitch) {
    add_mod({.id = "plain"});
    // The third option's id only begins like the special texture pack id and is off by default. If
    // the switch were recognised by its beginning, an extra call would show up in
    // texture_pack_calls below.
    add_mod({.id = "tex",
             .options = {{{"id", "label"},
                          {"name", "Label"},
                          {"description", "<b>not bold</b>"},
                          {"type", "String"},
                          {"default", "x"}},
                         {{"id", "_zarnet_texture_pack_enabled"},
                          {"name", "HD"},
                          {"type", "Bool"},
                          {"default", true}},
                         {{"id", "_zarnet_texture_pack_enabled_again"}, {"name", "HD 2"}, {"type", "Bool"}, {"default", false}}}});
    start_host();
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"plain", "tex"}));
    in_settings([&] { EXPECT_FALSE(panel()->get_configure_button()->is_enabled()); });
    click(zarnetui_testing::centre(settings(), menu()->get_entry_buttons()[1]));
    host->frames(2);
    in_settings([&] { EXPECT_TRUE(panel()->get_configure_button()->is_enabled()); });
    click(zarnetui_testing::centre(settings(), panel()->get_configure_button()));
    host->frames(3);
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->get_is_open());
    const ContextId page_context = modal->get_context();
    auto* page = in(page_context, [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(modal->get_body()); });
    ASSERT_NE(page, nullptr);
    // Descriptions of a mod are plain text.
    in(page_context, [&] { page->on_option_hover("label"); });
    host->frame();
    EXPECT_EQ(text_of(page_context, page->get_description_element()), "&lt;b&gt;not bold&lt;/b&gt;");
    // Changed through the mod's configuration and not typed into the field. What is tested is that
    // closing the page writes the value to "tex.json".
    mods::get_mod_config("tex")->set_option_value("label", std::string("edited"));

    // Focus an option, then Back twice: first to the Back button, then closed.
    in(page_context, [&] { page->get_option_elements()[0]->focus(); });
    host->frame();
    // F15 acts as Back here. With the focus on an option the first press only moves it to the
    // page's Back button; the second press, with the focus there, closes the page.
    key(SDLK_F15);
    host->frame();
    EXPECT_TRUE(modal->get_is_open());
    key(SDLK_F15);
    host->frames(2);
    EXPECT_FALSE(modal->get_is_open());
    EXPECT_NE(read_file(data / "mod_config" / "tex.json").find("\"edited\""), std::string::npos);
    EXPECT_EQ(texture_pack_calls, std::vector<std::string>{"on tex"});
    // Closing the page returns the focus to the button that opened it, so keyboard and controller
    // users go on from where they were.
    EXPECT_EQ(in_settings([&] { return settings().get_focused_element(); }), panel()->get_configure_button());
}

// SDL's text input, which hands every key to an input method first, is
// wanted only while the shown context on top holds a text field: the mod's
// options page, not the Mods tab under it, nor a prompt over the page.
TEST_F(ModsTab, TextInputIsWantedOnlyWhileThePageOnTopHoldsATextField) {
    add_mod({.id = "opts",
             .options = {{{"id", "label"}, {"name", "Label"}, {"type", "String"}, {"default", "before"}}}});
    start_host();
    ASSERT_EQ(listed_ids(), std::vector<std::string>{"opts"});
    EXPECT_FALSE(text_field_shown());
    click(zarnetui_testing::centre(settings(), panel()->get_configure_button()));
    host->frames(3);
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->get_is_open());
    // A String option is what puts a text field on the page.
    EXPECT_TRUE(text_field_shown()) << "set as the page is shown, before any click into its field";

    // The prompt is a context of its own on top of the page and has no text field, so the answer
    // turns false although the page is still open below, and true again once the prompt is closed.
    open_choice_prompt("Sure?", "", "Yes", "No", [] {}, [] {});
    host->frames(2);
    ASSERT_TRUE(prompt_shown());
    EXPECT_FALSE(text_field_shown());
    close_prompt();
    host->frames(2);
    EXPECT_TRUE(text_field_shown());

    // Back twice: to the Back button, then closed.
    const ContextId page_context = modal->get_context();
    auto* page = in(page_context, [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(modal->get_body()); });
    ASSERT_NE(page, nullptr);
    in(page_context, [&] { page->get_option_elements()[0]->focus(); });
    host->frame();
    key(SDLK_F15);
    host->frame();
    key(SDLK_F15);
    host->frames(2);
    ASSERT_FALSE(modal->get_is_open());
    EXPECT_FALSE(text_field_shown());
    hide_all_contexts();
    host->frames(1);
    EXPECT_FALSE(text_field_shown()) << "nothing shown";
}

// At the end of the program an open configuration page is written as
// closing it would write it; the page stays for the frames left.
TEST_F(ModsTab, AnOpenConfigurationPageIsWrittenWhenTheProgramQuits) {
    add_mod({.id = "opts",
             .options = {{{"id", "label"}, {"name", "Label"}, {"type", "String"}, {"default", "before"}}}});
    start_host();
    ASSERT_EQ(listed_ids(), std::vector<std::string>{"opts"});
    click(zarnetui_testing::centre(settings(), panel()->get_configure_button()));
    host->frames(3);
    Modal* modal = get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->get_is_open());
    // The value is changed while the page is open and the page is never closed, so
    // close_for_quit() is the one thing here that can bring it to the file.
    mods::get_mod_config("opts")->set_option_value("label", std::string("after"));
    host->frame();
    config::close_for_quit();
    EXPECT_NE(read_file(data / "mod_config" / "opts.json").find("\"after\""), std::string::npos)
        << read_file(data / "mod_config" / "opts.json");
    EXPECT_TRUE(modal->get_is_open());
}

// A mod's options that cannot be written when its page closes (a read-only
// data folder, a full disk: the file-step seam stands in for both, also for
// root) are told as the settings tabs tell it, with the cause; nothing is
// left in the folder, and closing the page again once the step works writes
// the change, though nothing was changed since.
TEST_F(ModsTab, OptionsThatCannotBeWrittenAreToldAndTheNextCloseWritesThem) {
    add_mod({.id = "opts",
             .options = {{{"id", "label"}, {"name", "Label"}, {"type", "String"}, {"default", "before"}}}});
    start_host();
    ASSERT_EQ(listed_ids(), std::vector<std::string>{"opts"});
    const fs::path file = data / "mod_config" / "opts.json";
    // Lists the folder the options file is in. Comparing it before and after a failed save shows a
    // temporary or half-written file that was left behind.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(file.parent_path())) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    Modal* modal = nullptr;
    auto open_page = [&] {
        click(zarnetui_testing::centre(settings(), panel()->get_configure_button()));
        host->frames(3);
        modal = get_mod_config_modal();
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(modal->get_is_open());
    };
    auto close_page = [&] {
        in(modal->get_context(), [&] { modal->close(); });
        host->frames(2);
    };
    // One way for the save to fail. The suffix is added to the options file's path: empty means
    // the file itself and ".bak" its backup. `cause` is the text the user has to be shown for
    // `error`.
    struct Fault {
        const char* what;
        const char* suffix;  // of the file whose step fails
        zarnet::detail::FileStep step;
        int error;
        const char* cause;
    };
    const Fault faults[] = {
        {"a read-only folder", "", zarnet::detail::FileStep::Create, EROFS, "Read-only file system"},
        {"a full disk while writing", "", zarnet::detail::FileStep::Write, ENOSPC, "No space left on device"},
        {"a full disk while keeping the backup", ".bak", zarnet::detail::FileStep::Write, ENOSPC,
         "No space left on device"},
    };
    int n = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        // The file as the last good save left it, without a backup.
        open_page();
        // `n` numbers the rounds, so the values differ from fault to fault: "good 0" and "changed
        // 0", then "good 1" and so on. A value left over from an earlier round can then not pass
        // for the new one.
        mods::get_mod_config("opts")->set_option_value("label", "good " + std::to_string(n));
        close_page();
        ASSERT_FALSE(prompt_shown());
        // Without the backup of the good save, a backup made by the save that fails would appear
        // as an extra name in the comparison below.
        fs::remove(zarnet::path_with_suffix(file, ".bak"));
        const std::string before = read_file(file);
        ASSERT_NE(before.find("\"good " + std::to_string(n) + "\""), std::string::npos) << before;
        const std::vector<std::string> before_names = names();

        open_page();
        const std::string changed = "changed " + std::to_string(n++);
        mods::get_mod_config("opts")->set_option_value("label", changed);
        {
            // Limited to this block, so exactly one close meets the fault; the later close of the
            // same page has to find the step working again.
            const zarnet_test::FailingFileStep failing(zarnet::path_with_suffix(file, fault.suffix), fault.step,
                                                       fault.error);
            close_page();
        }
        ASSERT_TRUE(prompt_shown());
        EXPECT_EQ(prompt_header(), "Settings Not Saved");
        EXPECT_EQ(prompt_text(), "Couldn't write &quot;" + file.string() + "&quot;: " + fault.cause +
                                     ". The changes are used until the game closes but will not be remembered.");
        // A failed save leaves the last good file as it was, byte for byte. The new value lives on
        // in memory only, as the message tells the user.
        EXPECT_EQ(read_file(file), before);
        EXPECT_EQ(names(), before_names);
        close_prompt();
        host->frames(2);

        // With room again, closing the page writes the change.
        open_page();
        // The page is closed with nothing edited since the failure, so the configuration has to
        // remember that its last change was never written; a check for new edits alone would skip
        // the save.
        close_page();
        EXPECT_FALSE(prompt_shown());
        EXPECT_NE(read_file(file).find("\"" + changed + "\""), std::string::npos) << read_file(file);
        // The save that works keeps the previous content as the backup, and that is the last good
        // file, since the failed attempt changed nothing.
        EXPECT_EQ(read_file(zarnet::path_with_suffix(file, ".bak")), before);
    }
}

TEST_F(ModsTab, AMalformedTexturePackSwitchIsReportedOnceOnTheMainThread) {
    zarnet::config::ConfigOption option;
    option.id = renderer::special_option_texture_pack_enabled;
    option.type = zarnet::config::ConfigOptionType::String;
    option.variant = zarnet::config::ConfigOptionString{};
    start_host("");
    // Asked twice for the same mod with reporting on, but the message list below has one entry: a
    // check that runs again and again must not fill the screen with the same message.
    EXPECT_FALSE(renderer::is_texture_pack_enable_config_option(option, true, "once"));
    EXPECT_FALSE(renderer::is_texture_pack_enable_config_option(option, true, "once"));
    host->frames(2);
    EXPECT_EQ(host->messages(),
              std::vector<std::string>{"Mod has the special config option id for enabling an HD texture pack "
                                       "(\"_zarnet_texture_pack_enabled\"), but the config option is not an enum."});
    // An enum with three choices is no on/off switch and is refused, while the same enum with two
    // is accepted. Passing false keeps the refusal silent, so this part adds no message.
    zarnet::config::ConfigOptionEnum three;
    three.options = {{0, "a", "A"}, {1, "b", "B"}, {2, "c", "C"}};
    option.type = zarnet::config::ConfigOptionType::Enum;
    option.variant = three;
    EXPECT_FALSE(renderer::is_texture_pack_enable_config_option(option, false, "quiet"));
    three.options.pop_back();
    option.variant = three;
    EXPECT_TRUE(renderer::is_texture_pack_enable_config_option(option, false, "quiet"));
}

// ---- the file-drop flow -------------------------------------------------------------------

TEST_F(ModsTab, ADroppedNewModIsInstalledWithoutAQuestionAndListed) {
    add_mod({.id = "alpha"});
    start_host("graphics");
    // The modal is closed and was last on Graphics, so the drop itself has to open it and go to
    // the Mods tab.
    config::close();
    host->frames(2);
    drop({drop_file({.id = "fresh", .name = "Fresh <Mod>"})});
    host->frames(2);
    EXPECT_EQ(read_file(data / "mods" / "fresh.nzm"), package_of({.id = "fresh", .name = "Fresh <Mod>"}));
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());
    EXPECT_TRUE(is_context_shown(settings()));
    EXPECT_EQ(config::get_config_modal()->get_current_tab(), 1);  // Graphics, Mods
    std::vector<std::string> ids = listed_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "fresh"}));
    EXPECT_FALSE(prompt_shown());
}

// A package as `zip -r Pack.zip Pack/` makes it, holding mods made with
// bsdtar on ".": dropped, each mod is installed at the top of the mods
// folder and listed, with no question and no problem.
TEST_F(ModsTab, ADroppedPackageAsArchiversMakeItListsEachMod) {
    const fs::path work = root / "work";
    for (const char* id : {"first", "second"}) {
        // bsdtar run on "." stores names with a leading "./", so the manifest is "./mod.json" in
        // the archive, and zipping from outside puts "Pack/" before each mod. Both forms have to
        // be understood for the mods to end up at the top of the folder.
        zarnet_test::write_tree(work / id, {{"mod.json", manifest_of({.id = id})}});
        ASSERT_TRUE(zarnet_test::bsdtar_zip_of_dot(work / id, work / "Pack" / (std::string(id) + ".nzm")));
    }
    ASSERT_TRUE(zarnet_test::zip_folder_from_outside(work / "Pack", drops / "Pack.zip"));
    start_host();
    drop({drops / "Pack.zip"});
    host->frames(2);
    EXPECT_FALSE(prompt_shown()) << prompt_header() << ": " << prompt_text();
    EXPECT_TRUE(fs::is_regular_file(data / "mods" / "first.nzm"));
    EXPECT_TRUE(fs::is_regular_file(data / "mods" / "second.nzm"));
    EXPECT_FALSE(fs::exists(data / "mods" / "Pack"));
    std::vector<std::string> ids = listed_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"first", "second"}));
    // No refused line either: the rescan after the installation could load both files.
    EXPECT_TRUE(in_settings([&] { return menu()->get_refused_notice()->get_children().empty(); }));
}

TEST_F(ModsTab, ProblemsAreListedAndNothingOfTheBatchIsInstalled) {
    start_host();
    const fs::path broken = drops / "broken.zip";
    std::ofstream(broken) << "not a zip";
    // One good and one broken file in a single drop. The batch goes through whole or not at all,
    // and the message names the good file so the user knows it has to be dropped again.
    drop({drop_file({.id = "good"}), broken});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Error Installing Mods");
    EXPECT_EQ(prompt_text(), "broken.zip is not a valid zip or mod: not a zip archive: shorter than an end-of-directory "
                             "record.<br/>Nothing was installed, not even good.nzm.");
    EXPECT_TRUE(fs::is_empty(data / "mods"));
}

// A package of "A/a.nzm", "B/a.nzm" and "C/c.nzm" picked with "plain.nzm":
// the refused entry is named with the one that takes its name, and the box
// says nothing was installed, naming the files that had no problem.
TEST_F(ModsTab, ABatchWithARefusedFileSaysNothingWasInstalled) {
    start_host();
    zarnet_test::ZipWriter zip;
    // The two mods have different ids, so the clash is in the file name alone: entries are
    // installed at the top of the mods folder under their last name, where two files "a.nzm"
    // cannot both be.
    zip.add("A/a.nzm", package_of({.id = "a"})).add("B/a.nzm", package_of({.id = "b"}));
    zip.add("C/c.nzm", package_of({.id = "c"}));
    zip.write(drops / "P.zip");
    drop({drops / "P.zip", drop_file({.id = "plain"})});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Error Installing Mods");
    EXPECT_EQ(prompt_text(), "Refused B/a.nzm in P.zip: A/a.nzm has the same file name.<br/>Nothing was installed, "
                             "not even a.nzm, c.nzm and plain.nzm.");
    EXPECT_TRUE(fs::is_empty(data / "mods"));
}

// A file a mod needs that the program cannot read is named, in the mod
// menu's line for the installed mod and in the drop's message alike; the
// entry name is the mod's own text, shown as text. (The file is one a
// stand-in content type reads: the program's texture packs register theirs.)
TEST_F(ModsTab, AModFileThisProgramCannotReadIsNamedAsTextWhereverTheModIsMet) {
    // The registration is for the whole process, so a static initialiser does it once even when
    // the test is repeated in one run.
    static const bool registered = [] {
        mods::ModContentType pack;
        pack.content_filename = "pack.json";
        // Limits the content type to entries under "tex/". The entry that cannot be read lies
        // there, so it is one the mod needs and reason enough to refuse the mod.
        pack.reads_entry = [](std::string_view name) { return name.starts_with("tex/"); };
        mods::register_mod_content_type(pack);
        return true;
    }();
    ASSERT_TRUE(registered);
    zarnet_test::ZipWriter zip;
    zip.add("mod.json", nlohmann::json{{"game_id", game_id},
                                       {"id", "pack"},
                                       {"display_name", "Pack"},
                                       {"version", "1.0.0"},
                                       {"authors", {"someone"}},
                                       {"minimum_zarnet_version", "0.1.0"}}
                            .dump());
    zip.add("pack.json", "{}").add(zarnet_test::deflate64_entry("tex/<b>.png", "png"));
    const std::vector<uint8_t> bytes = zip.bytes();
    const std::string reason =
        "&quot;tex/&lt;b&gt;.png&quot; is packed with Deflate64 (compression method 9), which this program cannot "
        "read; re-pack it with ordinary deflate";
    // The same bytes go out under two names: this file is met by the scan at start-up,
    // "dropped.nzm" by the installer. Both have to give the same reason, each in its own sentence.
    std::ofstream(data / "mods" / "installed.nzm", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(drops / "dropped.nzm", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    start_host();
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(listed_ids().empty());
    const std::vector<std::string> shown = in_settings([&] {
        std::vector<std::string> lines;
        for (Element* label : menu()->get_refused_notice()->get_children()) {
            lines.push_back(label->get_rml_element()->GetInnerRML());
        }
        return lines;
    });
    EXPECT_EQ(shown, std::vector<std::string>{"&quot;installed.nzm&quot; was not loaded: Mod is an invalid zip file (" +
                                              reason + ")"});

    drop({drops / "dropped.nzm"});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Error Installing Mods");
    // No other file was in the batch, so the last sentence ends here without the "not even" part
    // seen in the tests above.
    EXPECT_EQ(prompt_text(), "Unable to install dropped.nzm: " + reason + ".<br/>Nothing was installed.");
    EXPECT_EQ(read_file(data / "mods" / "installed.nzm"), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(fs::exists(data / "mods" / "dropped.nzm"));
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());
}

TEST_F(ModsTab, ReplacingAnInstalledModAsksAndCancelKeepsIt) {
    // Names and version suffixes are the mods' own text, markup characters too.
    add_mod({.id = "alpha", .version = "1.0.0-<b>"});
    // A mod with id "other" in the file "beta.nzm". Dropping a "beta.nzm" that holds the id beta
    // therefore replaces a different mod, and the question shows the names on both sides of the
    // arrow instead of one name with two versions.
    add_mod({.id = "other", .name = "Other <i>"}, "beta.nzm");
    start_host();
    const std::string before = read_file(data / "mods" / "alpha.nzm");
    drop({drop_file({.id = "alpha", .version = "2.0.0+\"x\"&y"}),
          drop_file({.id = "beta", .name = "Beta & Co", .version = "1.0.0-<br/>"})});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Overwrite Mods?");
    EXPECT_EQ(prompt_text(),
              "Mod alpha (1.0.0-&lt;b&gt; -&gt; 2.0.0+&quot;x&quot;&amp;y)<br/>Other &lt;i&gt; (1.0.0) -&gt; Beta &amp; "
              "Co (1.0.0-&lt;br/&gt;)");
    // The question opens with the focus on Cancel, so confirming it without reading keeps the
    // installed mods.
    EXPECT_EQ(in(get_prompt_parts().context, [] { return get_prompt_parts().context.get_focused_element(); }),
              get_prompt_parts().cancel_button);
    click_in_prompt(get_prompt_parts().cancel_button);
    EXPECT_FALSE(prompt_shown());
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), before);
    // Cancel also removes the prepared copies, including that of the mod that had been ready to
    // install.
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());
}

TEST_F(ModsTab, OverwriteCommitsOnTheMainThreadAndRefreshesTheList) {
    add_mod({.id = "alpha", .version = "1.0.0"});
    start_host();
    // One file replaces a mod and one is new. Nothing of the batch is installed until the question
    // is answered, then both go in together.
    drop({drop_file({.id = "alpha", .version = "2.0.0"}), drop_file({.id = "beta"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    click_in_prompt(get_prompt_parts().confirm_button);
    host->frames(3);
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), package_of({.id = "alpha", .version = "2.0.0"}));
    EXPECT_TRUE(fs::exists(data / "mods" / "beta.nzm"));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"alpha", "beta"}));
    // The version comes from the menu's refreshed details, so the replaced package was opened
    // again and not just copied over.
    EXPECT_EQ(in_settings([&] { return menu()->get_mods()[0].version.to_string(); }), "2.0.0");
}

// A newer version of an installed mod under a new file name is that mod:
// the question shows both versions, Cancel leaves the installed file alone,
// Overwrite leaves only the new file (never two files of one id). When the
// new name is another mod's file, both replaced mods have their line.
TEST_F(ModsTab, ANewerVersionUnderANewFileNameIsAnOverwriteOfThatMod) {
    const ModSpec v1{.id = "tiny", .name = "Tiny Test Mod", .version = "1.0.0"};
    const ModSpec v2{.id = "tiny", .name = "Tiny Test Mod", .version = "1.1.0"};
    add_mod(v1, "tiny_test_mod.nzm");
    add_mod({.id = "other", .name = "Other"}, "other.nzm");
    start_host();
    const fs::path installed = data / "mods" / "tiny_test_mod.nzm";
    const fs::path renamed = data / "mods" / "tiny_test_mod_v2.nzm";

    drop({drop_file(v2, "tiny_test_mod_v2.nzm")});
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Overwrite Mods?");
    EXPECT_EQ(prompt_text(), "Tiny Test Mod (1.0.0 -&gt; 1.1.0)");
    click_in_prompt(get_prompt_parts().cancel_button);
    EXPECT_EQ(read_file(installed), package_of(v1));
    EXPECT_FALSE(fs::exists(renamed));
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());

    // The same drop again asks again: a cancelled batch leaves nothing behind that could answer
    // for the next one.
    drop({drop_file(v2, "tiny_test_mod_v2.nzm")});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    click_in_prompt(get_prompt_parts().confirm_button);
    host->frames(3);
    // The old file has another name, so the copy alone would not overwrite it. It has to be
    // removed as a step of its own, or the next scan would find two files of one id.
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_EQ(read_file(renamed), package_of(v2));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"other", "tiny"}));
    EXPECT_EQ(mods::get_details_for_mod("tiny")->version.to_string(), "1.1.0");

    // Under the other mod's file name: both are named, and both files go.
    const ModSpec v3{.id = "tiny", .name = "Tiny Test Mod", .version = "1.2.0"};
    drop({drop_file(v3, "other.nzm")});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    // Two mods are replaced by one file: "other" because its file name is taken, and the earlier
    // "tiny" because its id is. Each has its line, and "tiny" is the one left in the end.
    EXPECT_EQ(prompt_text(), "Other (1.0.0) -&gt; Tiny Test Mod (1.2.0)<br/>Tiny Test Mod (1.1.0 -&gt; 1.2.0)");
    click_in_prompt(get_prompt_parts().confirm_button);
    host->frames(3);
    EXPECT_FALSE(fs::exists(renamed));
    EXPECT_EQ(read_file(data / "mods" / "other.nzm"), package_of(v3));
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"tiny"});
}

TEST_F(ModsTab, OverwriteAfterTheGameHasStartedReplacesAndClosesNothing) {
    add_mod({.id = "alpha", .version = "1.0.0"});
    start_host();
    const std::string before = read_file(data / "mods" / "alpha.nzm");
    drop({drop_file({.id = "alpha", .version = "2.0.0"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    // The game starts while the question is still open, so the check made when the files were
    // dropped no longer holds and the commit has to look at the state again.
    ASSERT_TRUE(velmoor::request_game_start());
    // Resets the game status however the test ends, also when an ASSERT returns early, since the
    // status is process-wide and would block installing in the tests that follow.
    struct Reset {
        ~Reset() { velmoor::reset_game_status(); }
    } reset;
    click_in_prompt(get_prompt_parts().confirm_button);
    host->frames(3);
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), before);
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());
    // The opened mods stay open, unchanged.
    const std::optional<mods::ModDetails> alpha = mods::get_details_for_mod("alpha");
    ASSERT_TRUE(alpha.has_value());
    EXPECT_EQ(alpha->version.to_string(), "1.0.0");
}

TEST_F(ModsTab, ACommitThatCannotReplaceAFileSaysSo) {
    add_mod({.id = "alpha"});
    start_host();
    drop({drop_file({.id = "alpha", .version = "2.0.0"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    {
        // The installed file cannot be moved aside.
        const zarnet_test::FailingInstallStep in_the_way(mods::detail::InstallStep::Aside, "alpha.nzm", EBUSY);
        click_in_prompt(get_prompt_parts().confirm_button);
        host->frames(3);
    }
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Error Installing Mods");
    EXPECT_EQ(prompt_text(), "Unable to rename alpha.nzm: " + std::string(std::strerror(EBUSY)) + ".");
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), package_of({.id = "alpha"}));
    // The old mod is still in place and no installer folder is left beside it, so the failed
    // commit undid its preparations.
    EXPECT_EQ(data_folder_entries(data / "mods"), std::vector<std::string>{"alpha.nzm"});
}

// An update whose previous version cannot be removed is installed, and the
// box says so: the version left behind is not loaded, and the next update
// goes through as usual.
TEST_F(ModsTab, AnUpdateWhosePreviousVersionStaysSaysItWasInstalled) {
    add_mod({.id = "alpha"});
    start_host();
    drop({drop_file({.id = "alpha", .version = "2.0.0"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    {
        // The failing step comes later than in the test above: the new file is already in its
        // place and only removing the old one fails. The result is therefore an installation with
        // a remark, not an error.
        const zarnet_test::FailingInstallStep stuck(mods::detail::InstallStep::Remove, "alpha.nzm", EACCES);
        click_in_prompt(get_prompt_parts().confirm_button);
        host->frames(3);
    }
    std::vector<std::string> entries = data_folder_entries(data / "mods");
    ASSERT_EQ(entries.size(), 2u);
    // entries[0] is the installer's hidden folder, as the dot sorts before "alpha.nzm". The
    // replaced version waits in its "old" subfolder, and the message has to give that exact path.
    const fs::path kept = data / "mods" / entries[0] / "old" / "alpha.nzm";
    ASSERT_TRUE(prompt_shown());
    EXPECT_EQ(prompt_header(), "Mods Installed");
    EXPECT_EQ(prompt_text(), "Installed alpha.nzm, but the previous alpha.nzm could not be removed (&quot;" +
                                 kept.string() + "&quot;: " + std::strerror(EACCES) +
                                 "); it is not loaded, and the next start tries again.");
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), package_of({.id = "alpha", .version = "2.0.0"}));
    EXPECT_EQ(listed_ids(), std::vector<std::string>{"alpha"});
    EXPECT_EQ(in_settings([&] { return menu()->get_mods()[0].version.to_string(); }), "2.0.0");
    // The version left behind is out of the scan's reach inside the hidden folder, so it is not
    // reported as a duplicate of the new one.
    EXPECT_TRUE(in_settings([&] { return menu()->get_refused_notice()->get_children().empty(); }));

    drop({drop_file({.id = "alpha", .version = "3.0.0"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    click_in_prompt(get_prompt_parts().confirm_button);
    host->frames(3);
    EXPECT_FALSE(prompt_shown()) << prompt_header() << ": " << prompt_text();
    EXPECT_EQ(read_file(data / "mods" / "alpha.nzm"), package_of({.id = "alpha", .version = "3.0.0"}));
    // The same two names as before: the second update left no further installer folder beside the
    // one already there.
    EXPECT_EQ(data_folder_entries(data / "mods"), entries);
}

TEST_F(ModsTab, InstallModsHandsThePickedFilesToTheDropFlow) {
    start_host();
    const fs::path one = drop_file({.id = "one"});
    const fs::path two = drop_file({.id = "two"});
    // The order of these objects matters, as C++ destroys them in reverse: the environment
    // variables are put back first, then the portal and its bus end, and the temporary folders go
    // last.
    filedialog_testing::TempFolder runtime, no_programs;
    filedialog_testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    filedialog_testing::FakePortal portal(bus.address());
    ASSERT_TRUE(portal.ok());
    portal.choose({filedialog_testing::file_uri(one), filedialog_testing::file_uri(two)});
    filedialog_testing::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
    filedialog_testing::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
    // An empty folder as PATH keeps dialog programs on the machine from being found, so the answer
    // can only come from the portal on the private bus.
    filedialog_testing::ScopedEnv path_env("PATH", no_programs.path().string());
    click(zarnetui_testing::centre(settings(), menu()->get_install_button()));
    // The dialog answers from its own thread; the first main-thread work may
    // be anything (the pointer's cursor over the button).
    file::wait_for_file_dialogs();
    host->frames(4);
    EXPECT_TRUE(fs::exists(data / "mods" / "one.nzm"));
    EXPECT_TRUE(fs::exists(data / "mods" / "two.nzm"));
    std::vector<std::string> ids = listed_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ModsTab, ASecondDropDuringTheQuestionRollsTheFirstBack) {
    add_mod({.id = "alpha"});
    start_host();
    drop({drop_file({.id = "alpha", .version = "2.0.0"}), drop_file({.id = "first"})});
    ASSERT_EQ(prompt_header(), "Overwrite Mods?");
    // Both files are prepared but neither is installed, though "first" replaces nothing: it waits
    // for the answer to the question about alpha.
    ASSERT_EQ(prepared_in(data / "mods"), (std::vector<std::string>{"alpha.nzm", "first.nzm"}));
    drop({drop_file({.id = "second"})});
    // The second drop takes the place of the first: its prepared copies are removed and its
    // question is closed. The new batch replaces nothing, so it is installed without a question of
    // its own.
    EXPECT_TRUE(installer_folders_in(data / "mods").empty());
    EXPECT_FALSE(fs::exists(data / "mods" / "first.nzm"));
    EXPECT_TRUE(fs::exists(data / "mods" / "second.nzm"));
    EXPECT_FALSE(prompt_shown());
}

TEST_F(ModsTab, ADropBeforeTheSettingsModalExistsIsInstalledOnceItDoes) {
    // Called directly, because there is no host yet whose input pump could take SDL events.
    drop_files({drop_file({.id = "early"})});  // no UI yet: kept
    EXPECT_FALSE(fs::exists(data / "mods" / "early.nzm"));
    // Starts with the modal closed. The kept drop has to be installed once the modal exists, and
    // it opens the settings by itself.
    start_host("");
    host->frames(3);
    EXPECT_TRUE(fs::exists(data / "mods" / "early.nzm"));
    EXPECT_TRUE(is_context_shown(settings()));
}

TEST_F(ModsTab, ADropDuringUnappliedGraphicsEditsKeepsThem) {
    // The Graphics tab is registered as a confirming one: a changed value is held as a temporary
    // value until it is applied, and the configuration is dirty meanwhile. The drop moves on to
    // the Mods tab and may neither apply nor discard the edit.
    start_host("graphics");
    zarnet::config::Config& graphics = config::get_config("graphics");
    graphics.set_option_value("sharp", true);
    ASSERT_TRUE(graphics.is_dirty());
    drop({drop_file({.id = "fresh"})});
    host->frames(2);
    EXPECT_TRUE(fs::exists(data / "mods" / "fresh.nzm"));
    EXPECT_TRUE(graphics.is_dirty());
    EXPECT_TRUE(std::get<bool>(graphics.get_temp_option_value("sharp")));
}

TEST_F(ModsTab, GoldenOfTheTabWithThreeMods) {
    // The three mods are chosen to differ on the picture: alpha is enabled and has two authors,
    // alpha and beta have thumbnails of their own, and gamma has none. Changing the fixture text
    // or colours means the golden picture has to be made again.
    add_mod({.id = "alpha", .name = "Alpha Arena", .enabled_by_default = true, .authors = {"Ann", "Bo"},
             .thumbnail = png_of(220, 60, 40, root / "a.png"), .description = "Adds an arena."});
    add_mod({.id = "beta", .name = "Beta Belts", .thumbnail = png_of(40, 160, 220, root / "b.png")});
    add_mod({.id = "gamma", .name = "Gamma Gear"});
    start_host();
    host->frames(3);
    // Compares the rendered frame at the host's 1280 x 720 with the stored picture. This catches
    // changes in layout and drawing that the other tests, which ask single elements, would not
    // notice.
    const auto golden =
        zrml_testing::CompareWithGolden(host->read_target(), (test_data / "goldens" / "mods_tab.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

}  // namespace
