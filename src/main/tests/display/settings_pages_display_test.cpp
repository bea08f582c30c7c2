// Every page of the program's settings modal at the window's default and
// smallest sizes: laid out without overlap (checked on the layout boxes of
// the whole page, scrolled-out rows included) and looking as designed
// (goldens of what is on screen).

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qrv/cheats.hpp"
#include "qrv/gfx.hpp"
#include "qrv/settings_tabs.hpp"
#include "zarnet/paths.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace cfg = zarnetui::config;
using zarnetui_testing::in;
using zarnetui_testing::UiTestHost;

struct Rect {
    float left, top, right, bottom;
};

Rect border_box(Rml::Element* e) {
    const float x = e->GetAbsoluteLeft(), y = e->GetAbsoluteTop();
    return {x, y, x + e->GetOffsetWidth(), y + e->GetOffsetHeight()};
}

std::string describe(Rml::Element* e) {
    std::ostringstream out;
    out << e->GetTagName();
    if (!e->GetId().empty()) out << "#" << e->GetId();
    const Rect r = border_box(e);
    out << " [" << r.left << "," << r.top << " - " << r.right << "," << r.bottom << "]";
    for (Rml::Element* p = e; p != nullptr; p = p->GetParentNode()) {
        std::string text;
        for (int i = 0; i < p->GetNumChildren(); ++i)
            if (auto* t = dynamic_cast<Rml::ElementText*>(p->GetChild(i))) text += t->GetText();
        if (!text.empty()) {
            out << " text \"" << text << "\"";
            break;
        }
    }
    return out.str();
}

bool takes_part(Rml::Element* e) {
    if (dynamic_cast<Rml::ElementText*>(e) != nullptr) return false;
    const Rml::ComputedValues& cv = e->GetComputedValues();
    return cv.display != Rml::Style::Display::None && cv.position != Rml::Style::Position::Absolute &&
           cv.position != Rml::Style::Position::Fixed && e->IsVisible() && e->GetOffsetWidth() > 0 &&
           e->GetOffsetHeight() > 0;
}

// Where things overlap on the page under `e`: two boxes side by side in the
// flow that intersect, or a line of text wider than the box that holds it.
void find_overlaps(Rml::Element* e, std::vector<std::string>& found) {
    const float slack = 0.5f;
    std::vector<Rml::Element*> flow;
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (auto* text = dynamic_cast<Rml::ElementText*>(child)) {
            const Rml::ComputedValues& cv = e->GetComputedValues();
            if (cv.display == Rml::Style::Display::Inline) continue;  // checked at the block holding it
            Rml::FontEngineInterface* fonts = Rml::GetFontEngineInterface();
            const Rml::FontFaceHandle face = fonts->GetFontFaceHandle(
                cv.font_family, cv.font_style, static_cast<Rml::Style::FontWeight>(cv.font_weight),
                std::max(1, static_cast<int>(std::lround(cv.font_size))));
            const Rect box = border_box(e);
            for (const Rml::TextFragment& f : text->GetFragments()) {
                // Spaces at a line end hang outside the box.
                const size_t end = f.text.find_last_not_of(' ');
                const std::string tail = end == std::string::npos ? f.text : f.text.substr(end + 1);
                const float ink = f.width - fonts->GetStringWidth(face, tail, cv.letter_spacing);
                if (f.position.x < box.left - slack || f.position.x + ink > box.right + slack)
                    found.push_back("text \"" + f.text + "\" outside " + describe(e));
            }
            continue;
        }
        if (takes_part(child)) flow.push_back(child);
    }
    // A box that does not clip holds its boxes in the flow vertically: one
    // sticking out above or below lies over the rows beside it. (A row that
    // is wider than its box overflows sideways as its style says; relative
    // boxes such as a slider's handle are moved out on purpose.)
    const Rml::ComputedValues& own = e->GetComputedValues();
    if (own.overflow_x == Rml::Style::Overflow::Visible && own.overflow_y == Rml::Style::Overflow::Visible &&
        e->GetParentNode() != nullptr) {
        const Rect outer = border_box(e);
        for (Rml::Element* child : flow) {
            if (child->GetComputedValues().position == Rml::Style::Position::Relative) continue;
            const Rect r = border_box(child);
            if (r.top < outer.top - slack || r.bottom > outer.bottom + slack)
                found.push_back(describe(child) + " sticks out of " + describe(e));
        }
    }
    for (size_t i = 0; i < flow.size(); ++i) {
        const Rect a = border_box(flow[i]);
        for (size_t j = i + 1; j < flow.size(); ++j) {
            const Rect b = border_box(flow[j]);
            if (a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack &&
                b.top < a.bottom - slack)
                found.push_back(describe(flow[i]) + " overlaps " + describe(flow[j]));
        }
    }
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (dynamic_cast<Rml::ElementText*>(child) == nullptr &&
            child->GetComputedValues().display != Rml::Style::Display::None)
            find_overlaps(child, found);
    }
}

class SettingsPages : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        zarnetinput::players::reset_player_state();
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        cfg::reset_graphics_tab_for_tests();
        folder = fs::temp_directory_path() / ("qrv_settings_pages_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        zarnet::register_config_path(folder);
        saved_hooks = zarnetui::get_menu_hooks();
        if (const std::string graphics = stored_graphics(); !graphics.empty()) {
            std::ofstream(folder / "graphics.json") << graphics;
        }
        zarnet::config::Config cheats = qrv::cheats::create_cheats_config();
        qrv::create_settings_tabs(cheats);
        zarnetui::update_game_mod_id("settings-pages-test");
    }

    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        zarnetui::update_game_mod_id("");
        qrv::cheats::set_config_lookup({});
        zarnetui::set_menu_hooks(saved_hooks);
        cfg::reset_graphics_tab_for_tests();
        cfg::reset_registry_for_tests();
        cfg::reset_tab_flags_for_tests();
        zarnetinput::players::reset_player_state();
        fs::remove_all(folder);
    }

    void open(int width, int height) {
        UiTestHost::Options options;
        options.width = width;
        options.height = height;
        host = std::make_unique<UiTestHost>(options);
        zarnetui::MenuHooks hooks = zarnetui::get_menu_hooks();
        hooks.init_prompt_context = zarnetui::init_prompt_context;
        host->start(hooks);
        cfg::open();
        host->frames(2);
    }

    void show(const std::string& id) {
        cfg::set_tab(id);
        host->frames(3);
    }

    std::vector<std::string> overlaps() {
        const zarnetui::ContextId context = cfg::get_config_context_id();
        return in(context, [&] {
            std::vector<std::string> found;
            find_overlaps(context.get_root_element()->get_rml_element(), found);
            return found;
        });
    }

    // What graphics.json holds before the settings are loaded ("" for none).
    virtual std::string stored_graphics() const { return ""; }

    fs::path folder;
    zarnetui::MenuHooks saved_hooks;
};

struct WindowSize {
    const char* name;
    int width, height;
};

class SettingsPagesAt : public SettingsPages, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(SettingsPagesAt, EveryPageIsLaidOutWithoutOverlapAndLooksAsDesigned) {
    const WindowSize& size = GetParam();
    open(size.width, size.height);
    for (const char* page : {"general", "graphics", "controls", "sound", "game", "mods"}) {
        SCOPED_TRACE(page);
        show(page);
        const std::vector<std::string> found = overlaps();
        std::string list;
        for (const std::string& f : found) list += "\n  " + f;
        EXPECT_TRUE(found.empty()) << found.size() << " overlaps:" << list;
        const std::string name = std::string("settings_") + page + "_" + size.name + ".png";
        const auto golden = zrml_testing::CompareWithGolden(
            host->read_target(), (fs::path(QRV_DISPLAY_TEST_DATA) / "goldens" / name).string());
        EXPECT_TRUE(golden.ok) << golden.message;
    }
}

// The Graphics page with every row its rules can show, and the multisampling
// row's note that the device lacks what 2x to 8x need.
class GraphicsPageAt : public SettingsPagesAt {
protected:
    std::string stored_graphics() const override {
        return R"({"res_option": "Original", "ds_option": 3, "rr_option": "Manual", "crt_filter_option": "On",
                   "hdr_option": "On", "hdr_picture": "Custom", "rt_option": "On"})";
    }
};

TEST_P(GraphicsPageAt, WithEveryRowShownIsLaidOutWithoutOverlap) {
    const WindowSize& size = GetParam();
    open(size.width, size.height);
    cfg::graphics::update_msaa_supported(false);
    show("graphics");
    const std::vector<std::string> found = overlaps();
    std::string list;
    for (const std::string& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << found.size() << " overlaps:" << list;
    const std::string name = std::string("settings_graphics_every_row_") + size.name + ".png";
    const auto golden = zrml_testing::CompareWithGolden(
        host->read_target(), (fs::path(QRV_DISPLAY_TEST_DATA) / "goldens" / name).string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GraphicsPageAt,
                         ::testing::Values(WindowSize{"default", qrv::window_width, qrv::window_height},
                                           WindowSize{"smallest", qrv::window_min_width, qrv::window_min_height}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WindowSizes, SettingsPagesAt,
                         ::testing::Values(WindowSize{"default", qrv::window_width, qrv::window_height},
                                           WindowSize{"smallest", qrv::window_min_width, qrv::window_min_height}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
