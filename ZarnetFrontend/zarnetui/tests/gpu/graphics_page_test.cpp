// The Graphics tab in the settings modal: it opens whatever its stored file
// holds, shows the options its rules leave visible, and looks as designed.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include "gpu/settings_host.hpp"

#include <cerrno>
#include <ostream>
#include <utility>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "failing_file_step.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet/files.hpp"
#include "zarnet/paths.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_radio.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zarnetui;
using zarnetui_testing::in;
using zarnetui_testing::UiTestHost;
namespace cfg = zarnetui::config;
namespace o = cfg::graphics::options;

class GraphicsPage : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        zarnetinput::players::reset_player_state();
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        cfg::reset_graphics_tab_for_tests();
        zarnetui::programconfig::FrameInterpolation rate;
        rate.target_rate = 60;
        zarnetui::programconfig::set_frame_interpolation(rate);
        folder = zarnet_test::make_temp_folder("zarnet-graphics-page");
        zarnet::register_config_path(folder);
    }

    // With `system_tab`, a second tab to switch to after it.
    void open(const std::string& stored, bool system_tab = false) {
        std::ofstream(folder / "graphics.json") << stored;
        cfg::create_graphics_tab(cfg::graphics::tab_name);
        if (system_tab) {
            cfg::create_config_tab("System", "general", false).add_bool_option("rumble", "Rumble", "", true);
        }
        cfg::finalize();
        host = settings_testing::open_settings_on(cfg::graphics::id);
    }

    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        cfg::reset_graphics_tab_for_tests();
        cfg::reset_registry_for_tests();
        zarnetui::programconfig::set_frame_interpolation({});
        std::filesystem::remove_all(folder);
    }

    // Ids of the rows the page shows.
    std::vector<std::string> visible_rows() {
        const ContextId context = cfg::get_config_context_id();
        return in(context, [&] {
            std::vector<std::string> ids;
            ConfigPageOptionsMenu* page = settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element());
            if (page == nullptr) return ids;
            for (ConfigOptionElement* row : page->get_option_elements()) {
                if (!row->get_hidden()) ids.push_back(row->get_option_id());
            }
            return ids;
        });
    }

    std::filesystem::path folder;
};

TEST_F(GraphicsPage, OpensWhateverTheFileHolds) {
    const std::vector<std::string> defaults = {o::preset,      o::res_option,           o::ss_option,
                                               o::ar_option,   o::wm_option,            o::rr_option,
                                               o::msaa_option, o::hr_option,            o::crt_filter_option,
                                               o::hdr_option,  o::texture_edges_option, o::rt_option};
    struct Case {
        const char* what;
        std::string stored;
        std::vector<std::string> visible;
    };
    const Case cases[] = {
        {"types the readers refuse",
         R"({"ds_option": "2x", "ss_option": -2, "rr_option": null, "rr_manual_value": "sixty", "msaa_option": 7})",
         defaults},
        {"a truncated file", R"({"res_option": "Orig)", defaults},
        {"filter, HDR and RT on at Original",
         R"({"res_option": "Original", "ds_option": 3, "crt_filter_option": "On", "hdr_option": "On",
             "hdr_picture": "Custom", "rt_option": "On"})",
         {o::preset, o::res_option, o::ds_option, o::ar_option, o::wm_option, o::rr_option, o::msaa_option,
          o::hr_option, o::crt_filter_option, o::crt_signal_option, o::crt_colors_option, o::crt_beam_option,
          o::hdr_option, o::hdr_picture, o::hdr_custom_nits, o::texture_edges_option, o::rt_option,
          o::rt_quality_option}},
    };
    for (const Case& c : cases) {
        SetUp();
        open(c.stored);
        EXPECT_EQ(visible_rows(), c.visible) << c.what;
        TearDown();
    }
}

// Where the CRT filter's preset library does not load (a stock system, CI),
// the filter and its rows are shown not available, as MSAA is without sample
// positions, with the loader's reason in the filter's help, and the preset's
// help says so; the stored values and the file stay. A library that loads
// (the renderer tests' stand-in) gets the page as it was built.
TEST_F(GraphicsPage, TheCrtFilterIsShownNotAvailableWhereItsLibraryDoesNotLoad) {
    const std::string stored = R"({"crt_filter_option": "On", "crt_signal_option": "RGB"})";
    open(stored);
    const ContextId context = cfg::get_config_context_id();
    zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
    ConfigPageOptionsMenu* page =
        in(context, [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element()); });
    auto row = [&](const std::string& id) { return dynamic_cast<ConfigOptionEnum*>(page->get_element_from_option_id(id)); };
    auto inner = [&](Element* e) { return in(context, [&] { return e->get_rml_element()->GetInnerRML(); }); };
    auto offered = [&](const std::string& id) {
        return in(context, [&] {
            bool any = false;
            for (RadioOption* option : row(id)->get_radio()->get_options()) any = any || option->is_enabled();
            return any;
        });
    };
    auto help_on_hover = [&](const std::string& id) {
        host->mouse_move(0, 0);
        in(context, [&] { row(id)->get_rml_element()->ScrollIntoView(); });
        host->frame();
        const zarnetui_testing::Point p = zarnetui_testing::centre(context, row(id)->get_name_label());
        host->mouse_move(p.x, p.y);
        host->frame();
        return inner(page->get_description_element());
    };
    const std::vector<std::string> crt_rows = {o::crt_filter_option, o::crt_signal_option, o::crt_colors_option,
                                               o::crt_beam_option};
    for (const std::string& id : crt_rows) ASSERT_TRUE(offered(id)) << id;
    const std::string built_filter_help = help_on_hover(o::crt_filter_option);
    const std::string built_preset_help = graphics.get_option(o::preset).description;
    ASSERT_NE(built_filter_help, "");

    const std::string reason = "libqrvcrt.so: cannot open shared object file: No such file or directory";
    cfg::graphics::update_crt_supported(false, reason);
    host->frames(2);
    for (const std::string& id : crt_rows) EXPECT_FALSE(offered(id)) << id;
    EXPECT_EQ(inner(row(o::crt_filter_option)->get_details_label()), "Not available (missing CRT preset library)");
    const std::string help = help_on_hover(o::crt_filter_option);
    EXPECT_NE(help.find("not packaged here"), std::string::npos) << help;
    EXPECT_NE(help.find(reason), std::string::npos) << help;
    EXPECT_NE(graphics.get_option(o::preset).description.find("CRT filter (not available on this system)"),
              std::string::npos);
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(o::crt_filter_option)), 1u);
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(o::crt_signal_option)), 3u);
    EXPECT_TRUE(in(context, [&] { return row(o::crt_filter_option)->get_radio()->get_options()[1]->is_selected(); }));
    std::ifstream file(folder / "graphics.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), stored);

    cfg::graphics::update_crt_supported(true, "");
    host->frames(2);
    for (const std::string& id : crt_rows) EXPECT_TRUE(offered(id)) << id;
    EXPECT_EQ(inner(row(o::crt_filter_option)->get_details_label()), "");
    EXPECT_EQ(help_on_hover(o::crt_filter_option), built_filter_help);
    EXPECT_EQ(graphics.get_option(o::preset).description, built_preset_help);
}

// The option list, scrolled out of the page's layout boxes.
Rml::Element* option_list(ContextId context) {
    return in(context, [&] {
        auto* page = settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element());
        return page->get_option_elements().front()->get_rml_element()->GetParentNode();
    });
}

// Each wheel step scrolls the list under the pointer by 60dp, and the frames
// after it (the row under the pointer changes, and with it the description)
// keep the offset.
// F11 whose window mode cannot be written says so, naming the file; the mode
// stays in use and the next toggle that differs from the file writes it.
TEST_F(GraphicsPage, AWindowModeThatCannotBeWrittenIsReported) {
    open(R"({"wm_option": "Windowed"})");
    zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
    std::filesystem::remove(folder / "graphics.json");
    std::filesystem::create_directories(folder / "graphics.json");
    ::testing::internal::CaptureStderr();
    cfg::graphics::toggle_fullscreen();
    const std::string err = ::testing::internal::GetCapturedStderr();
    host->frame();
    EXPECT_NE(err.find("[config] Failed to write " + (folder / "graphics.json").string()), std::string::npos) << err;
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(o::wm_option)), 1u);
    ASSERT_TRUE(is_prompt_open());
    const PromptParts p = get_prompt_parts();
    EXPECT_EQ(in(p.context, [&] { return p.header->get_rml_element()->GetInnerRML(); }), "Settings Not Saved");
    EXPECT_EQ(in(p.context, [&] { return p.content->get_rml_element()->GetInnerRML(); }),
              "Couldn't write &quot;" + (folder / "graphics.json").string() +
                  "&quot;: Is a directory. The window mode is used until the game closes but will not be remembered.");
    close_prompt();

    std::filesystem::remove(folder / "graphics.json");
    cfg::graphics::toggle_fullscreen();  // back to what the file held: nothing to write
    EXPECT_FALSE(std::filesystem::exists(folder / "graphics.json"));
    cfg::graphics::toggle_fullscreen();
    std::ifstream in_file(folder / "graphics.json");
    EXPECT_EQ(nlohmann::json::parse(in_file, nullptr, false).value(o::wm_option, ""), "Fullscreen");
    EXPECT_FALSE(is_prompt_open());
}

// What the graphics settings put into use: the renderer's record and what
// the services were last handed.
struct InUse {
    velmoor::renderer::GraphicsConfig renderer;
    cfg::CrtUserSettings crt;
    cfg::HdrUserSettings hdr;
    bool ray_tracing = false;
    uint32_t ray_tracing_quality = 0;
    bool smooth_edges = false;
    bool operator==(const InUse&) const = default;
};

InUse in_use_now;

InUse in_use() {
    InUse now = in_use_now;
    now.renderer = velmoor::renderer::get_graphics_config();
    return now;
}

void PrintTo(const InUse& u, std::ostream* os) {
    const auto& g = u.renderer;
    *os << "res " << int(g.res_option) << " wm " << int(g.wm_option) << " hud " << int(g.hr_option) << " ar "
        << int(g.ar_option) << " msaa " << int(g.msaa_option) << " rr " << int(g.rr_option) << " hpfb "
        << int(g.hpfb_option) << " manual " << g.rr_manual_value << " ds " << g.ds_option << " crt "
        << u.crt.enabled << u.crt.preset << u.crt.beam << " hdr " << u.hdr.enabled << u.hdr.picture << "/"
        << u.hdr.custom_nits << " rt " << u.ray_tracing << u.ray_tracing_quality << " edges " << u.smooth_edges;
}

// Another value for each option the page offers, as a click on its row would
// give: the next enum choice not locked, a step of a number, a flipped bool.
std::vector<std::pair<std::string, zarnet::config::ConfigValueVariant>> other_values(
    const zarnet::config::Config& config) {
    std::vector<std::pair<std::string, zarnet::config::ConfigValueVariant>> values;
    const zarnet::config::ConfigSchema schema = config.get_config_schema();
    for (size_t i = 0; i < schema.options.size(); ++i) {
        const zarnet::config::ConfigOption& option = schema.options[i];
        if (option.hidden) continue;
        const zarnet::config::ConfigValueVariant now = config.get_temp_option_value(option.id);
        if (const auto* e = std::get_if<zarnet::config::ConfigOptionEnum>(&option.variant)) {
            for (size_t p = 0; p < e->options.size(); ++p) {
                if (e->options[p].value != std::get<uint32_t>(now) && !config.get_enum_option_disabled(i, p)) {
                    values.emplace_back(option.id, e->options[p].value);
                    break;
                }
            }
        } else if (const auto* n = std::get_if<zarnet::config::ConfigOptionNumber>(&option.variant)) {
            const double v = std::get<double>(now);
            values.emplace_back(option.id, v + n->step <= n->max ? v + n->step : v - n->step);
        } else if (std::holds_alternative<zarnet::config::ConfigOptionBool>(option.variant)) {
            values.emplace_back(option.id, !std::get<bool>(now));
        }
    }
    return values;
}

// Apply into a data folder the user cannot write (its first step, making the
// temporary file, refused as a read-only folder refuses it), with every
// option of the page edited: nothing of the edits goes into use, the page
// shows them still unapplied and the prompt says so. F11 then flips the mode
// in use, which the row shows; nothing else goes into use.
TEST_F(GraphicsPage, AnApplyThatCannotBeWrittenPutsNothingIntoUse) {
    cfg::GraphicsServices services;
    services.set_crt_user_settings = [](const cfg::CrtUserSettings& v) { in_use_now.crt = v; };
    services.set_hdr_user_settings = [](const cfg::HdrUserSettings& v) { in_use_now.hdr = v; };
    services.set_raytracer_user_settings = [](bool on, uint32_t quality) {
        in_use_now.ray_tracing = on;
        in_use_now.ray_tracing_quality = quality;
    };
    services.set_texture_edges_smooth = [](bool smooth) { in_use_now.smooth_edges = smooth; };
    cfg::set_graphics_services(std::move(services));
    struct ResetServices {
        ~ResetServices() { cfg::set_graphics_services({}); }
    } reset;
    open(R"({"wm_option": "Windowed"})");
    host->set_toggle_fullscreen(cfg::graphics::toggle_fullscreen);
    zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
    const ContextId context = cfg::get_config_context_id();
    ConfigPageOptionsMenu* page =
        in(context, [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element()); });
    const zarnet::config::ConfigSchema schema = graphics.get_config_schema();
    auto values = [&](bool unapplied) {
        std::vector<zarnet::config::ConfigValueVariant> v;
        for (const zarnet::config::ConfigOption& option : schema.options) {
            v.push_back(unapplied ? graphics.get_temp_option_value(option.id) : graphics.get_option_value(option.id));
        }
        return v;
    };
    // What each enum row shows selected, by value.
    auto rows = [&] {
        return in(context, [&] {
            std::vector<std::pair<std::string, uint32_t>> shown;
            for (ConfigOptionElement* row : page->get_option_elements()) {
                auto* e = dynamic_cast<ConfigOptionEnum*>(row);
                if (e == nullptr) continue;
                const auto& details = std::get<zarnet::config::ConfigOptionEnum>(
                    schema.options[schema.options_by_id.at(row->get_option_id())].variant);
                shown.emplace_back(row->get_option_id(), details.options[e->get_radio()->get_index()].value);
            }
            return shown;
        });
    };
    auto rows_of = [&](const std::vector<zarnet::config::ConfigValueVariant>& v) {
        std::vector<std::pair<std::string, uint32_t>> shown;
        for (ConfigOptionElement* row : page->get_option_elements()) {
            const size_t i = schema.options_by_id.at(row->get_option_id());
            if (schema.options[i].type == zarnet::config::ConfigOptionType::Enum) {
                shown.emplace_back(row->get_option_id(), std::get<uint32_t>(v[i]));
            }
        }
        return shown;
    };
    auto apply_enabled = [&] { return in(context, [&] { return page->get_apply_button()->is_enabled(); }); };
    const PromptParts p = get_prompt_parts();
    auto prompt_text = [&] { return in(p.context, [&] { return p.content->get_rml_element()->GetInnerRML(); }); };
    const std::string file = (folder / "graphics.json").string();

    const InUse before = in_use();
    const std::vector<zarnet::config::ConfigValueVariant> stored = values(false);
    for (const auto& [id, value] : other_values(graphics)) {
        in(context, [&, &id = id, &value = value] { page->on_set_option_value(id, value); });
    }
    host->frame();
    const std::vector<zarnet::config::ConfigValueVariant> edited = values(true);
    ASSERT_NE(edited, stored);
    ASSERT_EQ(std::get<uint32_t>(graphics.get_temp_option_value(o::wm_option)), 1u);
    ASSERT_EQ(rows(), rows_of(edited));

    const zarnet_test::FailingFileStep read_only(folder / "graphics.json", zarnet::detail::FileStep::Create, EACCES);
    ::testing::internal::CaptureStderr();
    click(zarnetui_testing::centre(context, page->get_apply_button()));
    host->frames(2);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(in(p.context, [&] { return p.header->get_rml_element()->GetInnerRML(); }), "Settings Not Saved");
    EXPECT_EQ(prompt_text(), "Couldn't write &quot;" + file + "&quot;: Permission denied. The changes stay unapplied.");
    EXPECT_EQ(in_use(), before);
    EXPECT_EQ(values(false), stored);
    EXPECT_EQ(values(true), edited);
    EXPECT_EQ(rows(), rows_of(edited));
    EXPECT_TRUE(apply_enabled());
    close_prompt();
    host->frame();

    // F11 flips the mode in use, Windowed: the row shows Fullscreen as in use.
    key(SDLK_F11);
    host->frame();
    ASSERT_TRUE(is_prompt_open());
    EXPECT_EQ(prompt_text(), "Couldn't write &quot;" + file +
                                 "&quot;: Permission denied. The window mode is used until the game closes but will "
                                 "not be remembered.");
    InUse expected = before;
    expected.renderer.wm_option = velmoor::renderer::WindowMode::Fullscreen;
    EXPECT_EQ(in_use(), expected);
    std::vector<zarnet::config::ConfigValueVariant> now_stored = stored;
    now_stored[schema.options_by_id.at(o::wm_option)] = uint32_t{1};
    EXPECT_EQ(values(false), now_stored);
    EXPECT_EQ(values(true), edited);
    EXPECT_EQ(rows(), rows_of(edited));
    EXPECT_TRUE(apply_enabled());
}

// With the page open, F11 (through the input pump, as the port's does)
// commits the other window mode: the Window Mode row shows it at once, in
// both directions, so a click on the mode the window left is an edit that
// Apply takes. An unapplied Window Mode choice gives way to the mode F11
// commits; other unapplied edits stay as they were.
TEST_F(GraphicsPage, TheWindowModeRowShowsWhatF11Commits) {
    open(R"({"wm_option": "Windowed", "ar_option": "Expand"})");
    host->set_toggle_fullscreen(cfg::graphics::toggle_fullscreen);
    zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
    const ContextId context = cfg::get_config_context_id();
    ConfigPageOptionsMenu* page =
        in(context, [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element()); });
    auto radio = [&](const std::string& id) {
        return dynamic_cast<ConfigOptionEnum*>(page->get_element_from_option_id(id))->get_radio();
    };
    // The selected element of the row, by what it shows.
    auto shown = [&](const std::string& id) {
        return in(context, [&] {
            std::string names;
            for (RadioOption* option : radio(id)->get_options()) {
                if (option->is_selected()) names += option->get_rml_element()->GetInnerRML();
            }
            return names;
        });
    };
    auto choose = [&](const std::string& id, size_t index) {
        click(zarnetui_testing::centre(context, radio(id)->get_options()[index]));
    };
    auto apply_enabled = [&] { return in(context, [&] { return page->get_apply_button()->is_enabled(); }); };
    auto in_file = [&] {
        std::ifstream in_file(folder / "graphics.json");
        return nlohmann::json::parse(in_file, nullptr, false).value(o::wm_option, "");
    };
    ASSERT_EQ(shown(o::wm_option), "Windowed");

    key(SDLK_F11);
    EXPECT_EQ(shown(o::wm_option), "Fullscreen");
    EXPECT_EQ(in_file(), "Fullscreen");
    EXPECT_FALSE(apply_enabled());
    key(SDLK_F11);
    EXPECT_EQ(shown(o::wm_option), "Windowed");
    EXPECT_EQ(in_file(), "Windowed");

    // Back from full screen by the row: WINDOWED is a choice again.
    key(SDLK_F11);
    choose(o::wm_option, 0);
    EXPECT_EQ(shown(o::wm_option), "Windowed");
    EXPECT_TRUE(apply_enabled());
    click(zarnetui_testing::centre(context, page->get_apply_button()));
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(o::wm_option)), 0u);
    EXPECT_EQ(in_file(), "Windowed");
    EXPECT_FALSE(apply_enabled());

    // Unapplied choices of both rows, then F11 from the committed Windowed.
    choose(o::wm_option, 1);
    choose(o::ar_option, 0);
    key(SDLK_F11);
    EXPECT_EQ(shown(o::wm_option), "Fullscreen");
    EXPECT_EQ(shown(o::ar_option), "Original");
    EXPECT_EQ(std::get<uint32_t>(graphics.get_option_value(o::ar_option)), 1u);
    EXPECT_TRUE(apply_enabled());
    choose(o::wm_option, 0);
    key(SDLK_F11);  // from the committed Fullscreen, whatever the row held
    EXPECT_EQ(shown(o::wm_option), "Windowed");
    EXPECT_EQ(in_file(), "Windowed");
    EXPECT_EQ(shown(o::ar_option), "Original");
    EXPECT_TRUE(apply_enabled());
}

// Where MSAA is not available (the device has no sample positions, as the
// test GPU has none), Preset Authentic then the System tab and Discard: the
// page is back to what is stored, with nothing to apply; the settings' X
// closes without asking and the page reopens so. A preset that is applied
// keeps the stored MSAA level.
TEST_F(GraphicsPage, DiscardWhereMsaaIsNotAvailableLeavesNothingToApply) {
    const std::string stored = R"({"graphics_preset": "Enhanced", "rr_option": "Manual", "msaa_option": "MSAA4X"})";
    open(stored, true);
    cfg::graphics::update_msaa_supported(false);
    host->frames(2);
    zarnet::config::Config& graphics = cfg::get_config(cfg::graphics::id);
    const ContextId context = cfg::get_config_context_id();
    // Looked up again after the page is reopened; inside the page's context.
    auto page = [&] { return settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element()); };
    auto radio = [&](const std::string& id) {
        return dynamic_cast<ConfigOptionEnum*>(page()->get_element_from_option_id(id))->get_radio();
    };
    auto shown = [&](const std::string& id) {
        return in(context, [&] {
            std::string names;
            for (RadioOption* option : radio(id)->get_options()) {
                if (option->is_selected()) names += option->get_rml_element()->GetInnerRML();
            }
            return names;
        });
    };
    auto apply_enabled = [&] { return in(context, [&] { return page()->get_apply_button()->is_enabled(); }); };
    auto file = [&] {
        std::ifstream in_file(folder / "graphics.json");
        return std::string(std::istreambuf_iterator<char>(in_file), {});
    };
    auto choose_authentic = [&] {
        RadioOption* authentic = in(context, [&] { return radio(o::preset)->get_options()[0]; });
        click(zarnetui_testing::centre(context, authentic));
        host->frame();
        ASSERT_EQ(shown(o::preset), "Authentic");
        ASSERT_TRUE(apply_enabled());
    };
    const PromptParts p = get_prompt_parts();
    ASSERT_EQ(shown(o::msaa_option), "4X");

    choose_authentic();
    EXPECT_EQ(shown(o::msaa_option), "4X");
    Tab* system = in(context, [&] { return cfg::get_config_modal()->get_tab_set()->get_tabs()[1]; });
    click(zarnetui_testing::centre(context, system));
    host->frame();
    ASSERT_TRUE(is_prompt_open());
    click(zarnetui_testing::centre(p.context, p.cancel_button));  // Discard
    host->frames(2);
    EXPECT_FALSE(is_prompt_open());
    EXPECT_EQ(shown(o::preset), "Enhanced");
    EXPECT_EQ(shown(o::msaa_option), "4X");
    EXPECT_FALSE(graphics.is_dirty());
    EXPECT_FALSE(apply_enabled());
    EXPECT_EQ(file(), stored);

    Element* x = in(context, [] { return cfg::get_config_modal()->get_header()->get_right()->get_children()[1]; });
    click(zarnetui_testing::centre(context, x));
    host->frames(2);
    EXPECT_FALSE(is_prompt_open());
    EXPECT_FALSE(cfg::get_config_modal()->get_is_open());
    cfg::set_tab(cfg::graphics::id);
    cfg::open();
    host->frames(3);
    EXPECT_EQ(shown(o::preset), "Enhanced");
    EXPECT_FALSE(apply_enabled());
    EXPECT_EQ(file(), stored);

    choose_authentic();
    click(zarnetui_testing::centre(context, in(context, [&] { return page()->get_apply_button(); })));
    host->frame();
    const nlohmann::json written = nlohmann::json::parse(file(), nullptr, false);
    EXPECT_EQ(written.value(o::preset, ""), "Authentic");
    EXPECT_EQ(written.value(o::msaa_option, ""), "MSAA4X");
    EXPECT_EQ(velmoor::renderer::get_graphics_config().msaa_option, velmoor::renderer::Antialiasing::MSAA4X);
    EXPECT_FALSE(apply_enabled());
}

TEST_F(GraphicsPage, WheelScrollsTheListUnderThePointer) {
    open(R"({})");
    const ContextId context = cfg::get_config_context_id();
    Rml::Element* list = option_list(context);
    auto scroll_top = [&] { return in(context, [&] { return list->GetScrollTop(); }); };
    ConfigOptionElement* row = in(context, [&] {
        return settings_testing::find_element<ConfigPageOptionsMenu>(context.get_root_element())->get_option_elements()[2];
    });
    const zarnetui_testing::Point p = zarnetui_testing::centre(context, row);
    host->mouse_move(p.x, p.y);
    host->frame();
    const float step = 60.0f * in(context, [&] { return list->GetDensityIndependentPixelRatio(); });
    for (int steps = 1; steps <= 3; ++steps) {
        host->mouse_wheel(1);
        host->frames(3);
        EXPECT_FLOAT_EQ(scroll_top(), step * float(steps)) << steps;
    }
    host->mouse_wheel(-2);
    host->frames(3);
    EXPECT_FLOAT_EQ(scroll_top(), step);
}

// Arrow keys down the whole list and back: every newly focused option lies
// inside the list's visible part once the frame is drawn.
TEST_F(GraphicsPage, ArrowKeysKeepTheFocusedOptionInView) {
    open(R"({"rt_option": "On"})");
    const ContextId context = cfg::get_config_context_id();
    Rml::Element* list = option_list(context);
    auto where = [&] {
        return in(context, [&] {
            Rml::Element* focus = Rml::GetContext("main")->GetFocusElement();
            struct {
                bool in_list = false, visible = false;
                std::string text;
            } r;
            if (focus == nullptr || !list->IsAncestorOrSelfOf(focus)) return r;
            const float top = focus->GetAbsoluteTop() - list->GetAbsoluteTop() - list->GetClientTop();
            r.in_list = true;
            r.visible = top >= -0.5f && top + focus->GetOffsetHeight() <= list->GetClientHeight() + 0.5f;
            r.text = focus->GetInnerRML();
            return r;
        });
    };
    int in_list = 0;
    for (SDL_Keycode k : {SDLK_DOWN, SDLK_UP}) {
        for (int i = 0; i < 14; ++i) {
            key(k);
            const auto r = where();
            if (!r.in_list) continue;
            ++in_list;
            EXPECT_TRUE(r.visible) << r.text;
        }
    }
    EXPECT_GE(in_list, 20);
    EXPECT_GT(in(context, [&] { return list->GetScrollHeight() - list->GetClientHeight(); }), 0.0f);
}

TEST_F(GraphicsPage, LooksAsDesigned) {
    open(R"({"rr_option": "Manual"})");
    const auto golden = zrml_testing::CompareWithGolden(
        host->read_target(), (std::filesystem::path(ZARNETUI_TEST_DATA) / "goldens" / "config_modal_graphics.png").string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

}  // namespace
