// The Graphics option set against recording renderer stores: the stored
// file read back (also when it is malformed), the hand-over to the renderer,
// the preset selector kept in step with the options, the renderer's
// feedback texts and the stress switch.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarnet/paths.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "temp_folder.hpp"

namespace {

namespace cfg = zarnetui::config;
namespace o = cfg::graphics::options;
using zarnet::config::OptionChangeContext;
using nlohmann::json;

// What the renderer's stores were handed.
struct Recorder {
    // record() holds this around each push_back, and the crt_user_settings getter and the stress
    // test take it to read. The lists can grow from another thread while the stress switch runs,
    // so reading them then needs the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<cfg::CrtUserSettings> crt;
    std::vector<cfg::HdrUserSettings> hdr;
    std::vector<std::pair<bool, uint32_t>> raytracer;
    std::vector<bool> edges;
    // From here on the fields are answers the services give back, not recordings. A test sets them
    // before the call that makes the tab ask, which is load() for the HDR texts and
    // update_msaa_supported() for the MSAA limit.
    cfg::HdrStatus status;
    // Counted as a position in the MSAA option: 3 leaves positions 0 to 3 open, 1 leaves 0 and 1,
    // and 0 leaves just the first.
    uint32_t max_msaa = 3;
    // The fraction is deliberate input for the rounding: the readouts show 203.4 as "203 nits".
    float paper_white = 203.4f;
    float mask = 1.0f;
    uint32_t advice = 0;
};

// Gives each test a fresh registry, tab and config folder, with a Recorder standing where the
// renderer would be. The tab's state lives outside this object, which is why both ends of a test
// reset it. Table tests call SetUp() and TearDown() themselves around each case; rec is not reset
// by either, so its lists and answers carry over from case to case.
class GraphicsTab : public ::testing::Test {
protected:
    void SetUp() override {
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        cfg::reset_graphics_tab_for_tests();
        folder = zarnet_test::make_temp_folder("zarnet-graphics");
        zarnet::register_config_path(folder);
        // Interpolation is on by default here. A test that wants it off calls set_rate(0) before
        // load(), because loading already reads the framerate option differently in the two modes.
        set_rate(60);
        cfg::GraphicsServices s;
        s.set_crt_user_settings = [this](const cfg::CrtUserSettings& v) { record(rec.crt, v); };
        // Plays back the last settings recorded, or default ones before the first, so the tab sees
        // a store that remembers. Returning a copy made under the lock keeps it valid if the list
        // grows afterwards.
        s.crt_user_settings = [this] {
            std::lock_guard lock(rec.mutex);
            return rec.crt.empty() ? cfg::CrtUserSettings{} : rec.crt.back();
        };
        s.set_hdr_user_settings = [this](const cfg::HdrUserSettings& v) { record(rec.hdr, v); };
        s.hdr_status = [this] { return rec.status; };
        s.set_raytracer_user_settings = [this](bool on, uint32_t q) { record(rec.raytracer, std::pair{on, q}); };
        s.set_texture_edges_smooth = [this](bool on) { record(rec.edges, on); };
        s.max_msaa = [this] { return rec.max_msaa; };
        s.hdr_paper_white = [this](uint32_t, float, const cfg::HdrDisplayFacts&, const cfg::HdrCrtFacts&) {
            return rec.paper_white;
        };
        s.hdr_mask = [this](float, float, float, bool) { return rec.mask; };
        s.hdr_advice = [this](float, const cfg::HdrDisplayFacts&, const cfg::HdrCrtFacts&) { return rec.advice; };
        cfg::set_graphics_services(s);
    }
    void TearDown() override {
        cfg::reset_graphics_tab_for_tests();
        // The service lambdas capture this fixture, so they are dropped here, before it is
        // destroyed.
        cfg::set_graphics_services({});
        cfg::reset_registry_for_tests();
        // Tests that end with their own TearDown() have it run again by the framework; remove_all
        // on a folder already gone does nothing and reports no error.
        std::filesystem::remove_all(folder);
        set_rate(0);
    }
    // Shared by the setter services for CRT, HDR, ray tracing and texture edges. It appends rather
    // than overwrites, so a test can check the last hand-over with back() or count hand-overs with
    // size().
    template <typename T, typename V>
    void record(std::vector<T>& list, const V& value) {
        {
            std::lock_guard lock(rec.mutex);
            list.push_back(value);
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once to
        // test its predicate.
        rec.changed.notify_all();
    }
    // A rate of 0 means interpolation is off; TearDown() restores that so the setting does not
    // leak into later tests.
    static void set_rate(int32_t rate) {
        zarnetui::programconfig::FrameInterpolation f;
        f.target_rate = rate;
        zarnetui::programconfig::set_frame_interpolation(f);
    }
    void write_file(const std::string& text) {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // a load follows.
        std::ofstream(folder / "graphics.json") << text;
    }
    // Writes the file first and then creates and loads the tab. Loading also applies the options,
    // so a test may inspect rec and the renderer's config right after this returns.
    zarnet::config::Config& load(const json& stored) {
        write_file(stored.dump());
        return load_existing();
    }
    // Loads whatever is already in the folder. It is separate from load() so that a test can place
    // a damaged file and its backup without having them overwritten.
    zarnet::config::Config& load_existing() {
        zarnet::config::Config* config = cfg::create_graphics_tab(cfg::graphics::tab_name);
        // EXPECT is used because ASSERT returns without a value and cannot be used in a function
        // that returns one. The check also holds malformed files to loading successfully.
        EXPECT_TRUE(config->load_config());
        return *config;
    }
    // The committed value, as opposed to the one being edited on the page. std::get throws for
    // another alternative, so an option held as a double, such as the manual framerate, has to be
    // read with std::get<double> instead.
    static uint32_t stored(zarnet::config::Config& c, const std::string& id) {
        return std::get<uint32_t>(c.get_option_value(id));
    }
    // The page's value, which differs from stored() while an edit is unapplied.
    static uint32_t temp(zarnet::config::Config& c, const std::string& id) {
        return std::get<uint32_t>(c.get_temp_option_value(id));
    }
    static std::string description(zarnet::config::Config& c, const std::string& id) {
        return c.get_option(id).description;
    }
    std::filesystem::path folder;
    Recorder rec;
    // The Enhanced defaults as a file stores them under interpolation.
    const json smooth = {{"rr_option", "Manual"}};
};

TEST_F(GraphicsTab, OptionsInPageOrderWithTheirVisibility) {
    zarnet::config::Config& c = load(smooth);
    // The positions matter beyond this test, since several calls take an index instead of an id: 1
    // is the preset, 3 downsampling, 7 the framerate, 9 MSAA, 18 the HDR picture and 19 the custom
    // nits. Inserting an option shifts those numbers in the other tests too.
    const std::vector<std::string> order = {
        o::developer_mode, o::preset,           o::res_option,        o::ds_option,         o::ss_option,
        o::ar_option,      o::wm_option,        o::rr_option,         o::rr_manual_value,   o::msaa_option,
        o::hr_option,      o::api_option,       o::hpfb_option,       o::crt_filter_option, o::crt_signal_option,
        o::crt_colors_option, o::crt_beam_option, o::hdr_option,      o::hdr_picture,       o::hdr_custom_nits,
        o::texture_edges_option, o::rt_option,  o::rt_quality_option};
    const zarnet::config::ConfigSchema schema = c.get_config_schema();
    // Fatal, because the loop indexes both lists with the same counter.
    ASSERT_EQ(schema.options.size(), order.size());
    std::vector<std::string> hidden;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(schema.options[i].id, order[i]);
        if (c.is_config_option_hidden(i)) hidden.push_back(order[i]);
    }
    // Defaults: resolution Auto, filter, HDR and RT off, interpolation on.
    EXPECT_EQ(hidden, (std::vector<std::string>{o::developer_mode, o::ds_option, o::rr_manual_value, o::api_option,
                                                o::hpfb_option, o::crt_signal_option, o::crt_colors_option,
                                                o::crt_beam_option, o::hdr_picture, o::hdr_custom_nits,
                                                o::rt_quality_option}));
    EXPECT_EQ(c.get_option(o::rr_option).name, "Framerate (Experimental)");
    // Custom describes options that match no preset; it can be shown but not picked.
    EXPECT_TRUE(c.get_enum_option_disabled(1, cfg::presets::Custom));
    EXPECT_EQ(stored(c, o::preset), cfg::presets::Enhanced);

    // A rule looks at its source's value, not at whether the source shows.
    c.set_option_value(o::hdr_picture, uint32_t{4});
    // HDR is still off, so the picture at 18 stays hidden, yet its value 4 (Custom) is enough to
    // reveal the custom nits at 19.
    EXPECT_TRUE(c.is_config_option_hidden(18));
    EXPECT_FALSE(c.is_config_option_hidden(19));
}

TEST_F(GraphicsTab, StoredFileReachesTheRenderer) {
    // Has to come before load(): with interpolation off the stored "Manual" is read as 0, which
    // the framerate check below relies on.
    set_rate(0);
    load({{"developer_mode", true}, {"res_option", "Original"}, {"ds_option", 4}, {"ss_option", 2},
          {"wm_option", "Fullscreen"}, {"rr_option", "Manual"}, {"rr_manual_value", 59.9}, {"msaa_option", "MSAA2X"},
          {"hr_option", "Expand"}, {"api_option", "Vulkan"}, {"hpfb_option", "On"}, {"crt_filter_option", "On"},
          {"crt_signal_option", "RGB"}, {"crt_colors_option", "Japan"}, {"crt_beam_option", "On"},
          {"hdr_option", "On"}, {"hdr_picture", "Custom"}, {"hdr_custom_nits", 205.7},
          {"texture_edges_option", "Smooth"}, {"rt_option", "On"}, {"rt_quality_option", "Ultra"}});
    using namespace velmoor::renderer;
    // No explicit apply is needed; the load has already handed the values over.
    const GraphicsConfig g = get_graphics_config();
    EXPECT_TRUE(g.developer_mode);
    EXPECT_EQ(g.res_option, Resolution::Original);
    EXPECT_EQ(g.wm_option, WindowMode::Fullscreen);
    // The names differ between the two sides: the file's "Expand" is the renderer's Full for this
    // option.
    EXPECT_EQ(g.hr_option, HUDRatioMode::Full);
    EXPECT_EQ(g.api_option, GraphicsApi::Vulkan);
    // The file has no aspect ratio, so this is the default.
    EXPECT_EQ(g.ar_option, AspectRatio::Expand);
    EXPECT_EQ(g.msaa_option, Antialiasing::MSAA2X);
    EXPECT_EQ(g.rr_option, RefreshRate::Original);  // interpolation off: stored as 0 and forced Original
    EXPECT_EQ(g.hpfb_option, HighPrecisionFramebuffer::On);
    // The stored 59.9 is cut to a whole number, not rounded to 60.
    EXPECT_EQ(g.rr_manual_value, 59);
    // With resolution Original the renderer gets ds_option, 4, and the stored ss_option of 2 plays
    // no part. Under Auto it is the other way round, as the next test shows.
    EXPECT_EQ(g.ds_option, 4);
    ASSERT_FALSE(rec.crt.empty());
    const cfg::CrtUserSettings expected_crt{true, "oru-rgb", 1, {{"TNTC", 1.0f}}, true};
    EXPECT_EQ(rec.crt.back(), expected_crt);
    // A signal outside the table loads the composite preset.
    zarnet::config::Config& c = cfg::get_config(cfg::graphics::id);
    // Three steps are needed: the first changes the page's value, the second commits that one
    // option, and the third hands the committed values to the renderer.
    c.set_option_value(o::crt_signal_option, uint32_t{7});
    c.apply_option_value(o::crt_signal_option);
    cfg::apply_graphics_config();
    EXPECT_EQ(rec.crt.back().preset, "oru-composite");
    ASSERT_FALSE(rec.hdr.empty());
    // "Custom" is position 4 of the picture option, and 205.7 nits loses its fraction to become
    // 205.
    EXPECT_EQ(rec.hdr.back(), (cfg::HdrUserSettings{true, 4, 205.0f}));
    // "Ultra" is handed over as its position, 3.
    EXPECT_EQ(rec.raytracer.back(), (std::pair{true, 3u}));
    EXPECT_EQ(rec.edges.back(), true);
}

TEST_F(GraphicsTab, FramerateUnderInterpolationAndFullscreenToggle) {
    zarnet::config::Config& c = load({{"rr_option", "Smooth2x"}, {"res_option", "Auto"}, {"ss_option", 2},
                                      {"ds_option", 4}, {"wm_option", "Windowed"}});
    using namespace velmoor::renderer;
    GraphicsConfig g = get_graphics_config();
    // Smooth2x has no renderer mode of its own. It is passed as Manual with twice the target rate,
    // here 2 x 60 = 120.
    EXPECT_EQ(g.rr_option, RefreshRate::Manual);
    EXPECT_EQ(g.rr_manual_value, 120);
    // Resolution is Auto, so ss_option's 2 is sent in place of the stored ds_option of 4.
    EXPECT_EQ(g.ds_option, 2);

    c.set_option_value(o::ar_option, uint32_t{0});  // an unapplied edit stays unapplied
    // Each application adds one ray tracing record, so the length of this list counts
    // applications; two toggles must add exactly two.
    const size_t applied = rec.raytracer.size();
    const auto on_disk = [&] {
        std::ifstream in(folder / "graphics.json");
        // The last argument turns exceptions off: an unreadable file gives a discarded value, and
        // the comparison fails instead of the parse throwing.
        return json::parse(in, nullptr, false);
    };
    // The file takes the committed window mode alone.
    json expected = on_disk();
    cfg::graphics::toggle_fullscreen();
    EXPECT_EQ(stored(c, o::wm_option), 1u);
    EXPECT_EQ(get_graphics_config().wm_option, WindowMode::Fullscreen);
    // The whole document is compared, so the check also fails if the toggle writes the unapplied
    // aspect ratio or adds a key the file did not have.
    expected[o::wm_option] = "Fullscreen";
    EXPECT_EQ(on_disk(), expected);
    cfg::graphics::toggle_fullscreen();
    EXPECT_EQ(stored(c, o::wm_option), 0u);
    EXPECT_EQ(get_graphics_config().wm_option, WindowMode::Windowed);
    expected[o::wm_option] = "Windowed";
    EXPECT_EQ(on_disk(), expected);
    EXPECT_EQ(rec.raytracer.size(), applied + 2);
    // The page keeps its edit at 0 while the committed value stays at the default 1, so the toggle
    // neither applied nor discarded it.
    EXPECT_EQ(temp(c, o::ar_option), 0u);
    EXPECT_EQ(stored(c, o::ar_option), 1u);
}

// The toggle flips the mode in use: an unapplied choice of the other mode on
// the page would otherwise make it a no-op while the window stays as it is.
TEST_F(GraphicsTab, TheFullscreenToggleFlipsTheModeInUseNotAnUnappliedChoice) {
    struct Case {
        const char* what;
        const char* stored;
        // Positions in the window mode option: 0 is windowed, 1 is full screen.
        uint32_t chosen;  // on the page, unapplied
        uint32_t after;
    };
    // In the first row windowed is in use and 1 is chosen: flipping the mode in use gives 1,
    // whereas flipping the choice would give 0 and change nothing on screen. The second row is its
    // mirror image, and the third is the plain toggle from 0 to 1.
    const Case cases[] = {
        {"windowed, full screen chosen", "Windowed", 1, 1},
        {"full screen, windowed chosen", "Fullscreen", 0, 0},
        {"windowed, nothing chosen", "Windowed", 0, 1},
    };
    using velmoor::renderer::WindowMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        zarnet::config::Config& config = load({{"wm_option", c.stored}});
        config.set_option_value(o::wm_option, c.chosen);
        cfg::graphics::toggle_fullscreen();
        EXPECT_EQ(stored(config, o::wm_option), c.after);
        // The page's value follows the toggle as well, so no unapplied window mode is left behind
        // for a later Apply.
        EXPECT_EQ(temp(config, o::wm_option), c.after);
        EXPECT_EQ(velmoor::renderer::get_graphics_config().wm_option, static_cast<WindowMode>(c.after));
        std::ifstream in(folder / "graphics.json");
        EXPECT_EQ(json::parse(in, nullptr, false).value(o::wm_option, ""), c.after == 1 ? "Fullscreen" : "Windowed");
        TearDown();
    }
}

// An Apply that has read the stored values (Windowed) when F11 commits
// Fullscreen on another thread: the toggle's reading waits for the Apply to
// hand its own on, so the renderer ends with the mode committed last, the
// one the file holds.
TEST_F(GraphicsTab, AnApplyAndAToggleAtOnceLeaveTheRendererWithTheModeCommittedLast) {
    zarnet::config::Config& c = load({{"wm_option", "Windowed"}});
    std::mutex mutex;
    std::condition_variable changed;
    // The flags force one interleaving: the Apply reads Windowed (apply_read), the toggle commits
    // Fullscreen and reports that it has to wait (toggle_waits), the Apply hands on Windowed, and
    // then the toggle hands on Fullscreen. toggle_done is the way out if the toggle never waits.
    bool apply_read = false, toggle_waits = false, toggle_done = false;
    auto set = [&](bool& flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    };
    // The hook runs on whichever thread is applying, and the toggle applies too. Each thread has
    // its own copy of this flag, so just the Apply's thread pauses in the hook; on the toggle's
    // thread it stays false and the second branch is skipped.
    static thread_local bool applying = false;  // on the Apply's thread
    // The Waiting point comes from a thread that finds another application in progress, which here
    // is the toggle. The other branch stops the Apply after its read and before its hand-over.
    cfg::detail::set_apply_hook([&](cfg::detail::ApplyPoint point) {
        if (point == cfg::detail::ApplyPoint::Waiting) {
            set(toggle_waits);
        } else if (applying) {
            set(apply_read);
            std::unique_lock lock(mutex);
            // Waiting for either flag keeps the test from hanging: a toggle that ran straight
            // through would set toggle_done, release the Apply, and then fail the toggle_waits
            // check below.
            changed.wait(lock, [&] { return toggle_waits || toggle_done; });
        }
    });
    std::thread apply([&] {
        applying = true;
        cfg::apply_graphics_config();
    });
    {
        std::unique_lock lock(mutex);
        // Toggling before the Apply has read would let the Apply pick up Fullscreen itself, and
        // the race would not be exercised.
        changed.wait(lock, [&] { return apply_read; });
    }
    // Runs on the test's own thread and returns once its own hand-over is done, which needs the
    // Apply to be released first.
    cfg::graphics::toggle_fullscreen();
    set(toggle_done);
    // The Apply must have finished before the renderer's config is read and before the hook is
    // replaced.
    apply.join();
    // The hook holds references to this function's locals, so it must not outlive them.
    cfg::detail::set_apply_hook({});
    EXPECT_TRUE(toggle_waits);
    EXPECT_EQ(stored(c, o::wm_option), 1u);
    EXPECT_EQ(velmoor::renderer::get_graphics_config().wm_option, velmoor::renderer::WindowMode::Fullscreen);
    std::ifstream in(folder / "graphics.json");
    EXPECT_EQ(json::parse(in, nullptr, false).value(o::wm_option, ""), "Fullscreen");
}

TEST_F(GraphicsTab, MalformedFilesLoadWithDefaults) {
    struct Case {
        const char* what;
        json stored;
        std::string id;
        uint32_t expected;
    };
    // The readers differ in strictness. ds_option takes numbers and booleans, cuts 2.9 to 2, turns
    // negatives into 0 and keeps a 3 that is not in its table. ss_option takes a non-negative
    // integer alone, so even 2.0 gives 0. The framerate needs its exact key, and anything else is
    // Original (0). The plain enums fall back to their default, which for MSAA is 2.
    const Case cases[] = {
        {"ds string", {{"ds_option", "2x"}}, o::ds_option, 0},
        {"ds null", {{"ds_option", nullptr}}, o::ds_option, 0},
        {"ds missing", json::object(), o::ds_option, 0},
        {"ds object", {{"ds_option", json::object()}}, o::ds_option, 0},
        {"ds negative", {{"ds_option", -2}}, o::ds_option, 0},
        {"ds fraction", {{"ds_option", 2.9}}, o::ds_option, 2},
        {"ds true", {{"ds_option", true}}, o::ds_option, 1},
        {"ds out of table kept", {{"ds_option", 3}}, o::ds_option, 3},
        {"ss 2.0", {{"ss_option", 2.0}}, o::ss_option, 0},
        {"ss -2", {{"ss_option", -2}}, o::ss_option, 0},
        {"ss string", {{"ss_option", "2x"}}, o::ss_option, 0},
        {"ss missing", json::object(), o::ss_option, 0},
        {"ss 2", {{"ss_option", 2}}, o::ss_option, 2},
        {"rr other case", {{"rr_option", "smooth2x"}}, o::rr_option, 0},
        {"rr 1", {{"rr_option", 1}}, o::rr_option, 0},
        {"rr null", {{"rr_option", nullptr}}, o::rr_option, 0},
        {"rr missing reads Original", json::object(), o::rr_option, 0},
        {"rr Manual", {{"rr_option", "Manual"}}, o::rr_option, 2},
        {"enum stored as a number", {{"crt_signal_option", 3}}, o::crt_signal_option, 0},
        {"enum of another type", {{"msaa_option", 2}}, o::msaa_option, 2},
        {"unknown enum key", {{"msaa_option", "MSAA16X"}}, o::msaa_option, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        zarnet::config::Config& config = load(c.stored);
        EXPECT_EQ(stored(config, c.id), c.expected) << c.what;
        TearDown();
    }

    SetUp();
    // Numbers of the wrong type are replaced by the default, 60 for the framerate. The null nits
    // value is there to show that loading still succeeds.
    zarnet::config::Config& config = load({{"rr_manual_value", "sixty"}, {"hdr_custom_nits", nullptr}});
    EXPECT_EQ(std::get<double>(config.get_option_value(o::rr_manual_value)), 60.0);
    EXPECT_EQ(velmoor::renderer::get_graphics_config().rr_manual_value, 60);
    TearDown();

    // A truncated file falls back to its ".bak" copy.
    SetUp();
    // Cut off inside a string, so it is not valid JSON at all, unlike the rows above, which parse
    // but hold odd values.
    write_file(R"({"res_option": "Orig)");
    std::ofstream(folder / "graphics.json.bak") << R"({"res_option": "Original2x", "ds_option": 4})";
    // load() would overwrite the damaged file, hence the variant that loads what is there.
    zarnet::config::Config& from_backup = load_existing();
    EXPECT_EQ(stored(from_backup, o::res_option), 1u);
    EXPECT_EQ(stored(from_backup, o::ds_option), 4u);
    // Position 3 is the downsampling option. Its readout is already filled in by the load, from
    // the values of the backup.
    EXPECT_EQ(from_backup.get_enum_option_details(3), "Rendered in 4K and scaled to 480p");
}

TEST_F(GraphicsTab, StoredFormOfTheCustomWriters) {
    zarnet::config::Config& c = load({{"ds_option", 2}, {"ss_option", 2}, {"rr_option", "Smooth2x"}});
    const json written = c.get_json_config();
    EXPECT_EQ(written["ds_option"], json(2u));
    // Checked apart from the value because JSON numbers of different types compare equal: 2, 2u
    // and 2.0 would all pass the line above. The type matters when reading back, where ss_option
    // turns 2.0 into 0.
    EXPECT_TRUE(written["ds_option"].is_number_unsigned());
    EXPECT_EQ(written["ss_option"], json(2u));
    EXPECT_EQ(written["rr_option"], "Smooth2x");
    // The file named no preset. Smooth2x without Max's ray tracing and HDR matches none, so Custom
    // is what gets written.
    EXPECT_EQ(written["graphics_preset"], "Custom");
}

TEST_F(GraphicsTab, PresetPickWritesExactlyItsOptions) {
    zarnet::config::Config& c =
        load({{"rr_option", "Manual"}, {"rt_quality_option", "Ultra"}, {"hdr_picture", "Brighter"}});
    // Ultra and Brighter do not spoil the match: ray tracing and HDR are off, so their sub-options
    // are not compared.
    ASSERT_EQ(stored(c, o::preset), cfg::presets::Enhanced);
    // Taking the updates empties the queue, so what is collected below comes from the preset pick
    // and not from the load.
    c.take_option_updates();
    c.update_option_value(o::preset, uint32_t{cfg::presets::Authentic});
    std::set<std::string> written;
    for (const auto& update : c.take_option_updates()) {
        for (auto type : update.updates) {
            // Other update types are skipped; only changes of value count as written. The update
            // carries a position, which is turned into an id for comparison.
            if (type == zarnet::config::ConfigOptionUpdateType::Value) written.insert(c.get_option(update.option_index).id);
        }
    }
    // The ray tracing quality and HDR picture are missing on purpose: Authentic turns both
    // features off and leaves their sub-options alone.
    EXPECT_EQ(written, (std::set<std::string>{o::preset, o::ar_option, o::rr_option, o::msaa_option,
                                              o::crt_filter_option, o::crt_signal_option, o::rt_option,
                                              o::hdr_option}));
    // The quality stays at 3 and the picture at 1, the values from the file, while the options the
    // preset owns move to Authentic's.
    const std::pair<std::string, uint32_t> expected[] = {
        {o::ar_option, 0},   {o::rr_option, 0},         {o::msaa_option, 0},       {o::crt_filter_option, 1},
        {o::crt_signal_option, 0}, {o::rt_option, 0}, {o::rt_quality_option, 3}, {o::hdr_option, 0},
        {o::hdr_picture, 1}, {o::preset, cfg::presets::Authentic}};
    for (const auto& [id, value] : expected) EXPECT_EQ(temp(c, id), value) << id;

    // Max turns ray tracing and HDR on, so their sub-options follow.
    c.update_option_value(o::preset, uint32_t{cfg::presets::Max});
    // Position 1 is Smooth2x. No display rate has been reported, and Max then goes for 120 fps,
    // twice the target of 60.
    EXPECT_EQ(temp(c, o::rr_option), 1u);
    EXPECT_EQ(temp(c, o::rt_quality_option), 3u);
    // Now that the preset has HDR on it owns the picture too, and moves it from the file's 1 to 0.
    EXPECT_EQ(temp(c, o::hdr_picture), 0u);
    EXPECT_EQ(temp(c, o::preset), cfg::presets::Max);
    // Nothing is stored until Apply.
    EXPECT_EQ(stored(c, o::ar_option), 1u);
}

TEST_F(GraphicsTab, CustomShowsOnMismatchAndAfterLoad) {
    // A file without a framerate reads it as Original, which no preset but
    // Authentic has under interpolation.
    EXPECT_EQ(stored(load(json::object()), o::preset), cfg::presets::Custom);
    TearDown();
    SetUp();
    zarnet::config::Config& c = load(smooth);
    // Enhanced uses level 2, so 1 is a real mismatch and the selector leaves it.
    c.update_option_value(o::msaa_option, uint32_t{1});
    EXPECT_EQ(temp(c, o::preset), cfg::presets::Custom);
    // Presets go no higher than 2. A level of 3 is compared as 2, which brings back Enhanced
    // without changing the user's choice.
    c.update_option_value(o::msaa_option, uint32_t{3});  // above the presets' cap counts as the cap
    EXPECT_EQ(temp(c, o::preset), cfg::presets::Enhanced);
    c.update_option_value(o::rt_option, uint32_t{1});
    EXPECT_EQ(temp(c, o::preset), cfg::presets::EnhancedRayTracing);
    TearDown();

    SetUp();
    // The file says Enhanced but its options are Authentic's: the preset is
    // corrected and committed without an Apply.
    zarnet::config::Config& loaded = load({{"graphics_preset", "Enhanced"}, {"ar_option", "Original"},
                                           {"rr_option", "Original"}, {"msaa_option", "None"},
                                           {"crt_filter_option", "On"}});
    EXPECT_EQ(stored(loaded, o::preset), cfg::presets::Authentic);
    // The correction reaches both the committed and the page's value; otherwise the page would
    // open with an unapplied change the user never made.
    EXPECT_FALSE(loaded.is_dirty());
    TearDown();

    SetUp();
    // The aspect ratio is Authentic's and the missing framerate reads as Original, but MSAA and
    // the CRT filter are still at their defaults, so no preset fits.
    zarnet::config::Config& custom = load({{"ar_option", "Original"}});
    EXPECT_EQ(stored(custom, o::preset), cfg::presets::Custom);
}

TEST_F(GraphicsTab, PresetPickWithoutInterpolationLeavesTheFramerate) {
    set_rate(0);
    zarnet::config::Config& c = load({{"rr_option", "Manual"}});
    // Without interpolation the stored "Manual" is read as Original, position 0.
    EXPECT_EQ(stored(c, o::rr_option), 0u);
    EXPECT_TRUE(c.is_config_option_disabled(7));
    EXPECT_EQ(c.get_option(o::rr_option).name, "Framerate");
    c.update_option_value(o::rr_option, uint32_t{2});
    c.update_option_value(o::preset, uint32_t{cfg::presets::Authentic});
    // The edit to 2 survives the pick, and the preset still counts as Authentic although that
    // preset has 0: the framerate is left out of both writing and matching in this mode.
    EXPECT_EQ(temp(c, o::rr_option), 2u);
    EXPECT_EQ(temp(c, o::preset), cfg::presets::Authentic);

    // One report from the renderer has to reach three places: the rate the presets use and the
    // help texts of both framerate options.
    cfg::graphics::update_refresh_rate(144);
    EXPECT_EQ(cfg::preset_display_rate.load(), 144u);
    EXPECT_EQ(description(c, o::rr_option), cfg::get_framerate_text(144));
    EXPECT_EQ(description(c, o::rr_manual_value), cfg::get_framerate_text(144));
}

TEST_F(GraphicsTab, MsaaSupportDisablesLevelsOutOfReach) {
    struct Case {
        bool supported;
        uint32_t max;
        std::vector<bool> disabled;  // positions 0..3
        // The highest level a preset may use, which is capped at 2 even where the renderer can do
        // 3.
        uint32_t preset_max;
        bool option_disabled;
    };
    // With a maximum of 1, positions 2 and 3 are disabled. Without sample position support the
    // single levels stay enabled, but the option as a whole is disabled, carries a note, and
    // presets get a limit of 0.
    const Case cases[] = {
        {true, 1, {false, false, true, true}, 1, false},
        {true, 3, {false, false, false, false}, 2, false},
        {true, 0, {false, true, true, true}, 0, false},
        {false, 3, {false, false, false, false}, 0, true},
    };
    for (const Case& k : cases) {
        SetUp();
        zarnet::config::Config& c = load(json::object());
        // Set after the load and before the update, because update_msaa_supported() is what asks
        // the renderer for its maximum.
        rec.max_msaa = k.max;
        cfg::graphics::update_msaa_supported(k.supported);
        for (size_t level = 0; level < 4; ++level) {
            EXPECT_EQ(c.get_enum_option_disabled(9, level), k.disabled[level]) << k.max << " level " << level;
        }
        EXPECT_EQ(cfg::preset_max_msaa.load(), k.preset_max) << k.max;
        EXPECT_EQ(c.is_config_option_disabled(9), k.option_disabled);
        EXPECT_EQ(c.get_enum_option_details(9),
                  k.supported ? "" : "Not available (missing sample positions support)");
        // The limits change what can be picked, not what was saved, so a file taken to another
        // machine keeps its level.
        EXPECT_EQ(stored(c, o::msaa_option), 2u);  // the stored value is not changed
        TearDown();
    }
}

// A preset picked and then discarded, on machines whose limits the stored
// values were not chosen under: every option is back to what is stored and
// in use, nothing is unapplied and the file is as it was.
TEST_F(GraphicsTab, ADiscardedPresetLeavesNothingUnapplied) {
    const json enhanced = {{"graphics_preset", "Enhanced"}, {"rr_option", "Manual"}, {"msaa_option", "MSAA4X"}};
    const json max = {{"graphics_preset", "Max"}, {"rr_option", "Smooth2x"}, {"rt_option", "On"},
                      {"rt_quality_option", "Ultra"}, {"hdr_option", "On"}};
    struct Case {
        const char* what;
        json stored;
        // Runs after loading, so the stored values meet limits that were not known when they were
        // read.
        std::function<void(Recorder&)> report;  // what the renderer reports after loading
    };
    const Case cases[] = {
        {"no sample positions", enhanced, [](Recorder&) { cfg::graphics::update_msaa_supported(false); }},
        {"two samples at most", enhanced,
         [](Recorder& r) {
             r.max_msaa = 1;
             cfg::graphics::update_msaa_supported(true);
         }},
        {"no multisampling", enhanced,
         [](Recorder& r) {
             r.max_msaa = 0;
             cfg::graphics::update_msaa_supported(true);
         }},
        // Max takes 120 fps on an unknown display, 60 on a 60 Hz one.
        {"a display rate reported since", max, [](Recorder&) { cfg::graphics::update_refresh_rate(60); }},
    };
    for (const Case& k : cases) {
        SetUp();
        zarnet::config::Config& c = load(k.stored);
        k.report(rec);
        const zarnet::config::ConfigSchema schema = c.get_config_schema();
        // Taken after the report, so the comparison covers the pick and its revert and not what
        // the report itself may have changed.
        std::vector<zarnet::config::ConfigValueVariant> before;
        for (const auto& option : schema.options) before.push_back(c.get_option_value(option.id));
        const std::string file = k.stored.dump();

        c.set_option_value(o::preset, uint32_t{cfg::presets::Authentic});
        // Fatal, because with nothing unapplied the revert would have nothing to undo and the
        // checks after it would prove nothing.
        ASSERT_TRUE(c.is_dirty()) << k.what;
        c.revert_temp_config();
        EXPECT_FALSE(c.is_dirty()) << k.what;
        for (size_t i = 0; i < schema.options.size(); ++i) {
            // Both sides are compared: a revert that committed a preset's values would leave the
            // page and the store agreeing but differing from before.
            EXPECT_EQ(c.get_option_value(schema.options[i].id), before[i]) << k.what << " " << schema.options[i].id;
            EXPECT_EQ(c.get_temp_option_value(schema.options[i].id), before[i])
                << k.what << " " << schema.options[i].id;
        }
        std::ifstream in(folder / "graphics.json");
        // Compared as text, so even a rewrite with the same content in another layout would be
        // noticed.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file) << k.what;
        TearDown();
    }
}

// Where presets may use no MSAA level, every preset leaves the stored level
// (which it matches) and Apply stores it; where some levels run, a preset
// still sets the one it has.
TEST_F(GraphicsTab, PresetsSetMsaaOnlyWhereALevelIsAvailable) {
    struct Case {
        const char* what;
        bool supported;
        uint32_t max;
        uint32_t authentic;  // the level after Authentic, then after Enhanced
        uint32_t enhanced;
    };
    // Starting from level 2, the first two rows never move, since presets have no level to use.
    // With two samples at most, Authentic sets 0, and Enhanced wants 2 but is held to 1.
    const Case cases[] = {
        {"no sample positions", false, 3, 2, 2},
        {"no multisampling", true, 0, 2, 2},
        {"two samples at most", true, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SetUp();
        zarnet::config::Config& c = load({{"rr_option", "Manual"}, {"msaa_option", "MSAA4X"}});
        rec.max_msaa = k.max;
        cfg::graphics::update_msaa_supported(k.supported);
        // Authentic comes last on purpose, as the checks after the loop expect its level and its
        // name in the file.
        for (uint32_t p : {cfg::presets::Max, cfg::presets::EnhancedRayTracing, cfg::presets::Authentic}) {
            c.set_option_value(o::preset, p);
            // The page's options must be recognised as the preset just picked under the present
            // limits, even where MSAA was left alone; otherwise the selector would jump to Custom
            // straight after a pick.
            EXPECT_EQ(cfg::presets::matching_preset(cfg::preset_settings(OptionChangeContext::Temporary),
                                                    cfg::current_preset_limits()),
                      p)
                << k.what;
        }
        EXPECT_EQ(temp(c, o::msaa_option), k.authentic) << k.what;
        // Saving commits the page's values and writes them out, so the file shows the level that
        // the preset left or set.
        ASSERT_TRUE(c.save_config()) << k.what;
        std::ifstream in(folder / "graphics.json");
        const json written = json::parse(in, nullptr, false);
        EXPECT_EQ(written.value("graphics_preset", ""), "Authentic") << k.what;
        EXPECT_EQ(written.value("msaa_option", ""), k.authentic == 2 ? "MSAA4X" : "None") << k.what;
        c.set_option_value(o::preset, uint32_t{cfg::presets::Enhanced});
        EXPECT_EQ(temp(c, o::msaa_option), k.enhanced) << k.what;
        TearDown();
    }
}

TEST_F(GraphicsTab, HdrStatusNote) {
    zarnet::config::Config& c = load(json::object());
    // The arguments are whether HDR was requested and whether it is active.
    cfg::graphics::update_hdr_status(true, true);
    EXPECT_EQ(description(c, o::hdr_option),
              cfg::hdr_description + "<br /><br /><zarnet-color success>HDR is active.</zarnet-color>");
    cfg::graphics::update_hdr_status(true, false);
    EXPECT_EQ(description(c, o::hdr_option),
              cfg::hdr_description +
                  "<br /><br /><zarnet-color warning>The display does not report HDR, so the game is using "
                  "SDR.</zarnet-color> Turn on HDR in the system's display settings, then restart the game.");
    cfg::graphics::update_hdr_status(false, false);
    // The note is gone and not left over from the previous call: the text is rebuilt from the base
    // description each time instead of being added to.
    EXPECT_EQ(description(c, o::hdr_option), cfg::hdr_description);
}

TEST_F(GraphicsTab, HelpTextsSayWhatThisProgramNeeds) {
    zarnet::config::Config& c = load(json::object());
    // Every help text, with each HDR status note the renderer can add.
    std::vector<std::string> texts;
    for (auto [requested, active] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, false}}) {
        cfg::graphics::update_hdr_status(requested, active);
        for (const zarnet::config::ConfigOption& option : c.get_config_schema().options) {
            // The id goes in front so that a failure shows which option's text is at fault.
            texts.push_back(option.id + ": " + option.description);
        }
    }
    for (const std::string& text : texts) {
        for (const char* foreign : {"D3D", "DirectX", "RTX", "Windows", "Metal"}) {
            EXPECT_EQ(text.find(foreign), std::string::npos) << foreign << " in " << text;
        }
    }
    const std::string vulkan_rt = "a Vulkan device with ray-tracing support";
    EXPECT_NE(description(c, o::rt_option).find("Requires " + vulkan_rt + "."), std::string::npos);
    EXPECT_NE(description(c, o::preset).find("Ray tracing needs " + vulkan_rt + "; HDR needs the display's HDR mode"),
              std::string::npos);
    EXPECT_NE(cfg::hdr_description.find("on displays with their HDR mode turned on"), std::string::npos);
}

TEST_F(GraphicsTab, HdrPictureReadout) {
    // The readout shared by the rows with 1000 and 600 nits and no CRT filter. The CRT rows spell
    // out their own text because the mask's strength comes before the verdict.
    const std::string lead = "<br /><br />Your display: 1000 nits peak, 600 nits full-screen.<br />Game white: "
                             "<zarnet-color primary>203 nits</zarnet-color>.<br /><br />";
    struct Case {
        const char* what;
        bool active;
        float peak, full;
        uint32_t advice;
        bool crt;
        float mask;
        std::string readout;
    };
    // Advice 1 to 3 each have a warning, and a number outside the table, such as 7, reads as good.
    // A peak of 0 counts as not reported and is shown as an assumed 1000 nits. The mask is rounded
    // to whole percent: 0.996 gives 100% and earns "full strength", 0.994 gives 99% and does not.
    const Case cases[] = {
        {"not active", false, 1000, 600, 0, false, 1,
         "<br /><br />Turn on HDR and restart the game to see what this gives on your display."},
        {"advice 0", true, 1000, 600, 0, false, 1,
         lead + "<zarnet-color success>Good for your display.</zarnet-color>"},
        {"advice 1", true, 1000, 600, 1, false, 1,
         lead + "<zarnet-color warning>Brighter than your display can hold across the whole screen, so bright scenes "
                "will dim.</zarnet-color> Try Auto."},
        {"advice 2", true, 1000, 600, 2, false, 1,
         lead + "<zarnet-color warning>Little brightness left over for the CRT filter's mask.</zarnet-color> Try Auto "
                "or CRT Detail."},
        {"advice 3", true, 1000, 600, 3, false, 1,
         lead + "<zarnet-color warning>This is quite dim.</zarnet-color> Try Auto or Brighter."},
        {"advice 7", true, 1000, 600, 7, false, 1,
         lead + "<zarnet-color success>Good for your display.</zarnet-color>"},
        {"peak 0", true, 0, 600, 0, false, 1,
         "<br /><br />Your display: peak brightness not reported (assuming 1000 nits).<br />Game white: "
         "<zarnet-color primary>203 nits</zarnet-color>.<br /><br /><zarnet-color success>Good for your "
         "display.</zarnet-color>"},
        {"no full-screen figure", true, 800, 0, 0, false, 1,
         "<br /><br />Your display: 800 nits peak.<br />Game white: <zarnet-color primary>203 nits</zarnet-color>."
         "<br /><br /><zarnet-color success>Good for your display.</zarnet-color>"},
        {"mask 0.996", true, 1000, 600, 0, true, 0.996f,
         "<br /><br />Your display: 1000 nits peak, 600 nits full-screen.<br />Game white: <zarnet-color "
         "primary>203 nits</zarnet-color>. CRT phosphor mask: <zarnet-color primary>100%</zarnet-color> (full "
         "strength).<br /><br /><zarnet-color success>Good for your display.</zarnet-color>"},
        {"mask 0.994", true, 1000, 600, 0, true, 0.994f,
         "<br /><br />Your display: 1000 nits peak, 600 nits full-screen.<br />Game white: <zarnet-color "
         "primary>203 nits</zarnet-color>. CRT phosphor mask: <zarnet-color primary>99%</zarnet-color>.<br /><br "
         "/><zarnet-color success>Good for your display.</zarnet-color>"},
    };
    for (const Case& k : cases) {
        SetUp();
        // The answers are set before load() because the readout is composed while loading.
        rec.status.active = k.active;
        rec.status.display = {k.peak, k.full, 200};
        rec.advice = k.advice;
        rec.mask = k.mask;
        zarnet::config::Config& c = load({{"crt_filter_option", k.crt ? "On" : "Off"}});
        EXPECT_EQ(description(c, o::hdr_picture), cfg::hdr_picture_description + k.readout) << k.what;
        TearDown();
    }
    EXPECT_EQ(cfg::format_nits(203.5f), "204 nits");
    // Halves are rounded away from zero; rounding to the nearest even number would pass the line
    // above but give 0 here.
    EXPECT_EQ(cfg::format_nits(-0.5f), "-1 nits");
}

TEST_F(GraphicsTab, MisuseBeforeTheTabExists) {
    const std::string message = "Graphics config has not been created yet. Call create_graphics_tab() first.";
    // The lambdas capture nothing, so they convert to plain function pointers and fit one list.
    // SetUp() has reset the tab and nothing here loads it, so each call meets a missing tab.
    for (auto call : std::vector<void (*)()>{
             [] { cfg::apply_graphics_config(); }, [] { cfg::graphics::toggle_fullscreen(); },
             [] { cfg::preset_settings(OptionChangeContext::Temporary); },
             [] { cfg::determine_downsampling_display(velmoor::renderer::Resolution::Auto, OptionChangeContext::Load); },
             [] { cfg::graphics::update_msaa_supported(true); }}) {
        try {
            call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Unlike the calls above, this one returns without throwing when there is no tab, and it hands
    // nothing to the renderer.
    cfg::graphics::apply_hdr_settings();  // quietly nothing
    EXPECT_TRUE(rec.hdr.empty());
}

TEST_F(GraphicsTab, DownsamplingReadout) {
    using velmoor::renderer::Resolution;
    struct Case {
        Resolution res;
        uint32_t ds;
        const char* text;
    };
    // The factor multiplies the lines: 240 x 2 = 480 and 240 x 4 = 960, or 480 x 2 = 960, while
    // 480 x 4 is shown as 4K. A factor of 0, a factor outside the table or resolution Auto gives
    // an empty text.
    const Case cases[] = {
        {Resolution::Original, 2, "Rendered in 480p and scaled to 240p"},
        {Resolution::Original, 4, "Rendered in 960p and scaled to 240p"},
        {Resolution::Original2x, 2, "Rendered in 960p and scaled to 480p"},
        {Resolution::Original2x, 4, "Rendered in 4K and scaled to 480p"},
        {Resolution::Original, 0, ""},
        {Resolution::Original2x, 3, ""},
        {Resolution::Auto, 4, ""},
    };
    zarnet::config::Config& c = load(json::object());
    for (const Case& k : cases) {
        // A marker is put in first, so the rows that expect an empty text prove that an old
        // readout is cleared and not merely left unset.
        c.update_option_enum_details(o::ds_option, "stale");
        c.set_option_value(o::ds_option, k.ds);
        // The resolution comes from the argument, while the factor is read from the page's value
        // set just above.
        cfg::determine_downsampling_display(k.res, OptionChangeContext::Temporary);
        EXPECT_EQ(c.get_enum_option_details(3), k.text) << static_cast<int>(k.res) << " " << k.ds;
    }
    // The option callbacks keep it current while the page is edited.
    c.update_option_value(o::res_option, uint32_t{0});
    c.update_option_value(o::ds_option, uint32_t{2});
    EXPECT_EQ(c.get_enum_option_details(3), "Rendered in 480p and scaled to 240p");
}

TEST(SettingsStress, EnvironmentIsClamped) {
    struct Case {
        const char* period;
        const char* mask;
        int expected_period;
        uint32_t expected_mask;
    };
    // Periods under 100 are raised to 100, which is also the result for text without a number. A
    // leading number is enough, so "250ms" is 250. An absent mask gives 31 and a negative one 0,
    // and figures too large for their type stop at its maximum.
    const Case cases[] = {
        {"50", nullptr, 100, 31},  {"0", nullptr, 100, 31},         {"fast", nullptr, 100, 31},
        {"250", "0", 250, 0},      {"-5", "-3", 100, 0},            {"250ms", "96", 250, 96},
        {"99999999999999999999", "99999999999999999999", INT_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        const cfg::StressSettings s = cfg::parse_stress_settings(c.period, c.mask);
        EXPECT_EQ(s.period_ms, c.expected_period) << c.period;
        EXPECT_EQ(s.mask, c.expected_mask) << (c.mask ? c.mask : "absent");
    }
}

TEST_F(GraphicsTab, StressSwitchAlternatesBThenA) {
    ::setenv("QRV_SETTINGS_STRESS", "100", 1);
    ::unsetenv("QRV_SETTINGS_STRESS_MASK");
    // The environment is read during the load, which starts the switch, so the variable can be
    // removed right afterwards and does not affect later tests.
    load(json::object());
    ::unsetenv("QRV_SETTINGS_STRESS");
    std::vector<std::pair<bool, uint32_t>> switches;
    {
        std::unique_lock lock(rec.mutex);
        // The load's own application is the first record; wait for four switches.
        rec.changed.wait(lock, [this] { return rec.raytracer.size() >= 5 && rec.crt.size() >= 5; });
        // Copied while the lock is held, since a further switch may grow the list and move its
        // contents. Index 0 is the load's own record, so the four switches are 1 to 4.
        switches.assign(rec.raytracer.begin() + 1, rec.raytracer.begin() + 5);
        // The first switch turns the CRT filter off and the second turns it back on, in step with
        // the ray tracing quality going to 1 and then 2.
        EXPECT_EQ(rec.crt[1].enabled, false);
        EXPECT_EQ(rec.crt[2].enabled, true);
        EXPECT_EQ(rec.crt[1].preset, "oru-composite");
    }
    // Called after the lock's scope has closed, because a switch still under way needs that mutex
    // to record. Once stopped, the lists can be read without it.
    cfg::stop_settings_stress();
    EXPECT_EQ(switches, (std::vector<std::pair<bool, uint32_t>>{{true, 1}, {true, 2}, {true, 1}, {true, 2}}));
    // A second application does not start another switch.
    const size_t count = rec.raytracer.size();
    cfg::apply_graphics_config();
    // One more record is the direct application itself; a restarted switch would add others.
    EXPECT_EQ(rec.raytracer.size(), count + 1);
}

}  // namespace
