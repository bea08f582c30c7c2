// Every page of the program's settings modal, and the launcher, at windows of
// several sizes and shapes (the default and smallest ones, tall and narrow,
// 5:4, 16:9, 21:9): laid out without overlap (checked on the layout boxes of
// the whole page, scrolled-out rows included), every box and focus ring
// inside its panel and every tab inside the window, and looking as designed
// (goldens of what is on screen, at the default, smallest and tall sizes).

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml_testing/SoftwareRenderInterface.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "qrv/cheats.hpp"
#include "zip_writer.hpp"
#include "qrv/game.hpp"
#include "qrv/gfx.hpp"
#include "qrv/launcher.hpp"
#include "qrv/settings_tabs.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/version.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_launcher.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"
#include "temp_folder.hpp"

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

Rect unite(Rect a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool intersect(const Rect& a, const Rect& b, float slack) {
    return a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack && b.top < a.bottom - slack;
}

bool clips(Rml::Element* e) {
    const Rml::ComputedValues& cv = e->GetComputedValues();
    return cv.overflow_x != Rml::Style::Overflow::Visible || cv.overflow_y != Rml::Style::Overflow::Visible;
}

// A focus ring: a box laid out of the flow around its element that the
// pointer passes through.
bool is_ring(Rml::Element* e) {
    const Rml::ComputedValues& cv = e->GetComputedValues();
    return cv.position == Rml::Style::Position::Absolute && cv.pointer_events == Rml::Style::PointerEvents::None &&
           e->GetOffsetWidth() > 0 && e->GetOffsetHeight() > 0;
}

// What an element covers with the focus rings inside it, unless it clips
// them. A box with no area and nothing in it (a line break's) covers nothing.
Rect reach(Rml::Element* e) {
    Rect r = border_box(e);
    if (clips(e)) return r;
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (dynamic_cast<Rml::ElementText*>(child) != nullptr) continue;
        const Rml::ComputedValues& cv = child->GetComputedValues();
        if (cv.display == Rml::Style::Display::None || !child->IsVisible()) continue;
        if (child->GetOffsetWidth() <= 0 && child->GetOffsetHeight() <= 0 && child->GetNumChildren() == 0) continue;
        if (is_ring(child)) r = unite(r, border_box(child));
        r = unite(r, reach(child));
    }
    return r;
}

// The focus ring inside `e` that reaches into `other`, or null.
Rml::Element* ring_into(Rml::Element* e, const Rect& other, float slack) {
    if (clips(e)) return nullptr;
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (dynamic_cast<Rml::ElementText*>(child) != nullptr) continue;
        const Rml::ComputedValues& cv = child->GetComputedValues();
        if (cv.display == Rml::Style::Display::None || !child->IsVisible()) continue;
        if (is_ring(child) && intersect(border_box(child), other, slack)) return child;
        if (Rml::Element* inner = ring_into(child, other, slack)) return inner;
    }
    return nullptr;
}

// Where a box leaves the panel it belongs to (the modal's frame, or the
// window), focus rings included, or the box that clips it: nothing may leave
// a clipping box sideways (nothing scrolls sideways: the wheel does not), nor
// downwards unless the box scrolls down (what a list scrolls into view may
// lie below the panel).
void find_crossings(Rml::Element* e, const Rect& panel, const Rect* clip, bool clip_down, bool scrolled,
                    std::vector<std::string>& found) {
    const float slack = 0.5f;
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (!takes_part(child)) continue;
        const Rect r = reach(child);
        if (r.left < panel.left - slack || r.right > panel.right + slack ||
            (!scrolled && (r.top < panel.top - slack || r.bottom > panel.bottom + slack)))
            found.push_back(describe(child) + " leaves the panel");
        if (clip != nullptr && (r.left < clip->left - slack || r.right > clip->right + slack ||
                                (clip_down && (r.top < clip->top - slack || r.bottom > clip->bottom + slack))))
            found.push_back(describe(child) + " is cut off by the box that clips it");
        const Rml::ComputedValues& cv = child->GetComputedValues();
        if (clips(child)) {
            const Rect own = border_box(child);
            const bool scrolls_down =
                cv.overflow_y == Rml::Style::Overflow::Auto || cv.overflow_y == Rml::Style::Overflow::Scroll;
            find_crossings(child, panel, &own, !scrolls_down, scrolled || scrolls_down, found);
        } else {
            find_crossings(child, panel, clip, clip_down, scrolled, found);
        }
    }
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
            if (intersect(a, b, slack)) {
                found.push_back(describe(flow[i]) + " overlaps " + describe(flow[j]));
            } else if (Rml::Element* ring = ring_into(flow[i], b, slack)) {
                found.push_back(describe(ring) + " of " + describe(flow[i]) + " runs into " + describe(flow[j]));
            } else if (Rml::Element* ring = ring_into(flow[j], a, slack)) {
                found.push_back(describe(ring) + " of " + describe(flow[j]) + " runs into " + describe(flow[i]));
            }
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
        folder = zarnet_test::make_temp_folder("qrv-settings-pages");
        zarnet::register_config_path(folder);
        saved_hooks = zarnetui::get_menu_hooks();
        if (const std::string graphics = stored_graphics(); !graphics.empty()) {
            std::ofstream(folder / "graphics.json") << graphics;
        }
        zarnet::config::Config cheats = qrv::cheats::create_cheats_config();
        qrv::create_settings_tabs(cheats);
        zarnetui::update_game_mod_id("settings-pages-test");
        // The game whose mods the Mods page lists, and two mods of it, so the
        // page shows its list and the first one's details.
        game.game_id = u8"settings_pages_test";
        game.internal_name = "SETTINGS PAGES TEST";
        game.display_name = "Settings Pages Test";
        game.mod_game_id = "settings-pages-test";
        zarnet::register_game(game);
        fs::create_directories(folder / "mods");
        for (const char* id : {"arena", "entrance-themes"}) {
            const nlohmann::json manifest = {
                {"game_id", "settings-pages-test"},
                {"id", id},
                {"display_name", std::string(id) == "arena" ? "Arena Lights" : "Entrance Themes With A Long Name"},
                {"short_description", "A mod of the tests"},
                {"description", "What the mod changes, in a sentence or two that wrap in the panel."},
                {"version", "1.2.0"},
                {"authors", {"someone", "someone else"}},
                {"minimum_zarnet_version", "0.1.0"},
                {"enabled_by_default", std::string(id) == "arena"}};
            zarnet_test::ZipWriter().add("mod.json", manifest.dump()).write(folder / "mods" / (std::string(id) + ".nzm"));
        }
        add_mods(folder / "mods");
        zarnet::set_project_version({0, 1, 0, {}});
        zarnet::mods::initialize_mods();
        zarnet::mods::scan_mods();
    }

    // More mods of the test's game, written into `mods` before the scan.
    virtual void add_mods(const fs::path& mods) { (void)mods; }

    void TearDown() override {
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        zarnetui::update_game_mod_id("");
        // A mod-list change still in its quiet second is written now, while
        // the folder is there (the saver writes from a path it copied).
        zarnet::mods::stop_mod_saver();
        zarnet::mods::close_mods();
        {
            // The process-wide mod context outlives the folder: nothing is written there.
            std::lock_guard lock(zarnet::mods::mod_context_mutex());
            zarnet::mods::mod_context().set_mods_config_path({});
            zarnet::mods::mod_context().set_mod_config_directory({});
        }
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

    // What overlaps, leaves the modal's frame or lies outside the window.
    std::vector<std::string> overlaps() {
        const zarnetui::ContextId context = cfg::get_config_context_id();
        return in(context, [&] {
            std::vector<std::string> found;
            find_overlaps(context.get_root_element()->get_rml_element(), found);
            Rml::Element* frame = cfg::get_config_modal()->get_frame()->get_rml_element();
            find_crossings(frame, border_box(frame), nullptr, false, false, found);
            const Rect window{0.0f, 0.0f, float(host->width()), float(host->height())};
            if (border_box(frame).left < window.left || border_box(frame).right > window.right ||
                border_box(frame).top < window.top || border_box(frame).bottom > window.bottom)
                found.push_back(describe(frame) + " leaves the window");
            return found;
        });
    }

    // The tabs of the modal's header, each with what it shows and where.
    std::vector<std::string> tabs_outside_the_window() {
        const zarnetui::ContextId context = cfg::get_config_context_id();
        return in(context, [&] {
            std::vector<std::string> found;
            const Rect window{0.0f, 0.0f, float(host->width()), float(host->height())};
            Rml::Element* left = cfg::get_config_modal()->get_header()->get_left()->get_rml_element();
            int tabs = 0;
            std::function<void(Rml::Element*)> walk = [&](Rml::Element* e) {
                for (int i = 0; i < e->GetNumChildren(); ++i) {
                    Rml::Element* child = e->GetChild(i);
                    if (!takes_part(child)) continue;
                    if (child->GetTagName() == "button") {
                        tabs++;
                        const Rect r = border_box(child);
                        if (r.left < window.left || r.right > window.right || r.top < window.top ||
                            r.bottom > window.bottom)
                            found.push_back(describe(child) + " is not inside the window");
                        continue;
                    }
                    walk(child);
                }
            };
            walk(left);
            if (tabs != 6) found.push_back(std::to_string(tabs) + " tabs shown, not 6");
            return found;
        });
    }

    // What graphics.json holds before the settings are loaded ("" for none).
    virtual std::string stored_graphics() const { return ""; }

    fs::path folder;
    zarnetui::MenuHooks saved_hooks;
    zarnet::GameEntry game;
};

struct WindowSize {
    const char* name;
    int width, height;
    // Whether what is on screen is compared with a golden picture too.
    bool golden;
};

class SettingsPagesAt : public SettingsPages, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(SettingsPagesAt, EveryPageIsLaidOutWithoutOverlapAndLooksAsDesigned) {
    const WindowSize& size = GetParam();
    open(size.width, size.height);
    for (const char* page : {"general", "graphics", "controls", "sound", "game", "mods"}) {
        SCOPED_TRACE(page);
        show(page);
        std::vector<std::string> found = overlaps();
        for (const std::string& f : tabs_outside_the_window()) found.push_back(f);
        std::string list;
        for (const std::string& f : found) list += "\n  " + f;
        EXPECT_TRUE(found.empty()) << found.size() << " overlaps:" << list;
        if (!size.golden) continue;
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
    if (!size.golden) return;
    const std::string name = std::string("settings_graphics_every_row_") + size.name + ".png";
    const auto golden = zrml_testing::CompareWithGolden(
        host->read_target(), (fs::path(QRV_DISPLAY_TEST_DATA) / "goldens" / name).string());
    EXPECT_TRUE(golden.ok) << golden.message;
}

// A mod whose options page has an option with a description 40 lines long
// and one with a one-line description.
class ModOptionPageAt : public SettingsPagesAt {
protected:
    void add_mods(const fs::path& mods) override {
        std::string forty_lines;
        for (int i = 1; i <= 40; ++i) forty_lines += (i > 1 ? "\n" : "") + std::string("Line ") + std::to_string(i);
        const nlohmann::json options = nlohmann::json::array(
            {{{"id", "long"}, {"name", "Long"}, {"type", "Bool"}, {"default", false}, {"description", forty_lines}},
             {{"id", "short"}, {"name", "Short"}, {"type", "Bool"}, {"default", false}, {"description", "One line."}}});
        const nlohmann::json manifest = {{"game_id", "settings-pages-test"}, {"id", "described"},
                                         {"display_name", "Described"}, {"version", "1.0.0"},
                                         {"authors", {"someone"}}, {"minimum_zarnet_version", "0.1.0"},
                                         {"config_schema", {{"options", options}}}};
        zarnet_test::ZipWriter().add("mod.json", manifest.dump()).write(mods / "described.nzm");
    }
};

// The options page of a mod whose option has a 40-line description, at the
// program's window sizes: with the description shown, nothing is drawn
// outside the page's modal that was not there with a one-line description,
// the page stays laid out inside the modal, and the description scrolls in
// its panel, by the wheel and by its scroll bar, to its last line. The
// control: the one-line description, which has nothing to scroll.
TEST_P(ModOptionPageAt, ALongOptionDescriptionStaysInsideTheModalAndScrollsToItsLastLine) {
    const WindowSize& size = GetParam();
    open(size.width, size.height);
    show("mods");
    const zarnetui::ContextId settings = cfg::get_config_context_id();
    in(settings, [&] {
        zarnetui::ModMenu* menu = zarnetui::get_mod_menu();
        for (size_t i = 0; i < menu->get_mods().size(); ++i) {
            if (menu->get_mods()[i].mod_id == "described") menu->mod_selected(uint32_t(i));
        }
    });
    host->frames(2);
    in(settings, [&] { zarnetui::get_mod_menu()->mod_configure_requested(); });
    host->frames(3);
    zarnetui::Modal* modal = zarnetui::get_mod_config_modal();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(modal->get_is_open());
    const zarnetui::ContextId context = modal->get_context();
    zarnetui::ConfigPageOptionsMenu* page = in(context, [&] {
        std::function<zarnetui::ConfigPageOptionsMenu*(zarnetui::Element*)> find =
            [&](zarnetui::Element* e) -> zarnetui::ConfigPageOptionsMenu* {
            if (auto* found = dynamic_cast<zarnetui::ConfigPageOptionsMenu*>(e)) return found;
            for (zarnetui::Element* child : e->get_children()) {
                if (auto* found = find(child)) return found;
            }
            return nullptr;
        };
        return find(modal->get_body());
    });
    ASSERT_NE(page, nullptr);
    const Rect frame = in(context, [&] { return border_box(modal->get_frame()->get_rml_element()); });

    // The panel as it is: how far it scrolls, whether the description's last
    // line is in sight, and its scroll bar's thumb and track.
    struct Panel {
        float scroll = 0, max_scroll = 0;
        bool last_line_shown = false;
        int thumb_x = 0, thumb_y = 0, track = 0;
    };
    auto panel = [&] {
        return in(context, [&] {
            Rml::Element* box = page->get_description_panel()->get_rml_element();
            Rml::Element* text = page->get_description_element()->get_rml_element();
            Panel p;
            p.scroll = box->GetScrollTop();
            p.max_scroll = std::max(box->GetScrollHeight() - box->GetClientHeight(), 0.0f);
            const float top = box->GetAbsoluteTop() + box->GetClientTop();
            const Rml::Box& own = text->GetBox();
            const float last =
                text->GetAbsoluteTop() + own.GetPosition(Rml::BoxArea::Content).y + own.GetSize(Rml::BoxArea::Content).y;
            p.last_line_shown = last > top && last <= top + box->GetClientHeight() + 0.5f;
            const float bar = box->GetScrollbarSize().x, track = box->GetClientHeight();
            const float thumb = std::min(track, std::max(track * track / box->GetScrollHeight(), bar));
            p.thumb_x = int(box->GetAbsoluteLeft() + box->GetClientLeft() + box->GetClientWidth() + bar / 2);
            p.thumb_y = int(top + p.scroll / std::max(p.max_scroll, 1.0f) * (track - thumb) + thumb / 2);
            p.track = int(track);
            return p;
        });
    };
    auto hover = [&](const char* option) {
        const zarnetui_testing::Point at =
            zarnetui_testing::centre(context, page->get_element_from_option_id(option)->get_name_label());
        host->mouse_move(at.x, at.y);
        host->frames(2);
    };
    // The pixels outside the modal's frame.
    auto outside = [&] {
        host->frame();
        const zrml_testing::Image image = host->read_target();
        std::vector<Rml::Colourb> out;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (x < frame.left || x >= frame.right || y < frame.top || y >= frame.bottom) {
                    out.push_back(image.At(x, y));
                }
            }
        }
        return out;
    };
    auto overlaps_in_the_page = [&] {
        return in(context, [&] {
            std::vector<std::string> found;
            Rml::Element* f = modal->get_frame()->get_rml_element();
            find_crossings(f, border_box(f), nullptr, false, false, found);
            std::string list;
            for (const std::string& line : found) list += "\n  " + line;
            return list;
        });
    };

    hover("short");
    EXPECT_EQ(panel().max_scroll, 0.0f);
    EXPECT_TRUE(panel().last_line_shown);
    EXPECT_EQ(overlaps_in_the_page(), "");
    const std::vector<Rml::Colourb> around = outside();

    hover("long");
    const std::vector<Rml::Colourb> with_long = outside();
    size_t changed = 0;
    for (size_t i = 0; i < around.size() && i < with_long.size(); ++i) changed += around[i] == with_long[i] ? 0 : 1;
    EXPECT_EQ(changed, 0u) << "pixels outside the modal changed as the long description showed";
    EXPECT_EQ(overlaps_in_the_page(), "");
    if (panel().max_scroll == 0.0f) {
        // A panel that holds all 40 lines (a tall window's), every one in
        // sight; not so at the program's own sizes.
        EXPECT_TRUE(std::string(size.name) != "default" && std::string(size.name) != "smallest")
            << "the description does not scroll";
        EXPECT_TRUE(panel().last_line_shown);
        return;
    }
    EXPECT_FALSE(panel().last_line_shown);

    // The wheel over the panel, to the end.
    const zarnetui_testing::Point middle = zarnetui_testing::centre(context, page->get_description_panel());
    host->mouse_move(middle.x, middle.y);
    host->mouse_wheel(100);
    host->frames(2);
    EXPECT_EQ(panel().scroll, panel().max_scroll);
    EXPECT_TRUE(panel().last_line_shown);

    // The thumb dragged past the top of its track, then past its end, the
    // pointer leaving the page while the button is held: the description
    // stays while it is held (the release there ends the hover of its option).
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "the thumb dragged down past its track" : "the thumb dragged up past its track");
        hover("long");
        const Panel before = panel();
        const int to = before.thumb_y + (down ? 2 : -2) * before.track;
        host->mouse_move(before.thumb_x, before.thumb_y);
        host->frame();
        host->mouse_button(before.thumb_x, before.thumb_y, true);
        host->frame();
        host->mouse_move(before.thumb_x, to);
        host->frames(2);
        EXPECT_EQ(panel().scroll, down ? panel().max_scroll : 0.0f);
        EXPECT_EQ(panel().last_line_shown, down);
        EXPECT_EQ(in(context, [&] { return page->get_description_element()->get_rml_element()->GetInnerRML(); })
                      .substr(0, 12),
                  "Line 1<br/>L");
        host->mouse_button(before.thumb_x, to, false);
        host->frames(2);
    }
}

// A translation's length in pixels (a percentage is of the box's own size).
float translation(const Rml::Transforms::NumericValue& v, Rml::Element* e, float size) {
    switch (v.unit) {
    case Rml::Unit::PERCENT: return v.number * size / 100.0f;
    case Rml::Unit::DP: return v.number * e->GetDensityIndependentPixelRatio();
    default: return v.number;
    }
}

// The border box where it is drawn: moved by its own translations and by
// those of its ancestors (the launcher centres its title on a point so).
Rect drawn_box(Rml::Element* e) {
    Rect r = border_box(e);
    for (Rml::Element* p = e; p != nullptr; p = p->GetParentNode()) {
        const Rml::TransformPtr& transform = p->GetComputedValues().transform;
        if (!transform) continue;
        float dx = 0.0f, dy = 0.0f;
        for (const Rml::TransformPrimitive& primitive : transform->GetPrimitives()) {
            if (const auto* t = std::get_if<Rml::Transforms::Translate2D>(&primitive.primitive)) {
                dx += translation(t->x, p, p->GetOffsetWidth());
                dy += translation(t->y, p, p->GetOffsetHeight());
            } else if (const auto* tx = std::get_if<Rml::Transforms::TranslateX>(&primitive.primitive)) {
                dx += translation(tx->x, p, p->GetOffsetWidth());
            } else if (const auto* ty = std::get_if<Rml::Transforms::TranslateY>(&primitive.primitive)) {
                dy += translation(ty->y, p, p->GetOffsetHeight());
            }
        }
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    return r;
}

// Where the launcher's boxes leave the window where they are drawn (its
// drawing aside, which is cut to the window on purpose).
void find_outside(Rml::Element* e, const Rect& window, std::vector<std::string>& found) {
    const float slack = 0.5f;
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (dynamic_cast<Rml::ElementText*>(child) != nullptr) continue;
        const Rml::ComputedValues& cv = child->GetComputedValues();
        if (cv.display == Rml::Style::Display::None || !child->IsVisible() || child->GetTagName() == "svg") continue;
        if (child->GetOffsetWidth() > 0 && child->GetOffsetHeight() > 0) {
            // An entry with its focus ring.
            Rect r = drawn_box(child);
            if (child->GetTagName() == "button") r = unite(r, reach(child));
            if (r.left < window.left - slack || r.right > window.right + slack || r.top < window.top - slack ||
                r.bottom > window.bottom + slack)
                found.push_back(describe(child) + " leaves the window");
        }
        find_outside(child, window, found);
    }
}

// The port's launcher page (the drawing of the ring behind the default list).
class LauncherAt : public SettingsPagesAt {
protected:
    void TearDown() override {
        host.reset();
        zarnetui::reset_launcher_for_tests();
        zarnetui::register_launcher_init_callback(nullptr);
        zarnetui::set_supported_games({});
        zarnetui::programconfig::set_program_name("");
        SettingsPagesAt::TearDown();
    }
};

TEST_P(LauncherAt, KeepsItsTitleAndEveryEntryInsideTheWindowWithoutOverlap) {
    const WindowSize& size = GetParam();
    zarnetui::programconfig::set_program_name(qrv::program_name);
    zarnet::set_project_version({0, 1, 0, {}});
    zarnetui::set_supported_games({&game});
    zarnetui::register_launcher_init_callback(qrv::build_launcher);
    UiTestHost::Options options;
    options.width = size.width;
    options.height = size.height;
    host = std::make_unique<UiTestHost>(options);
    zarnetui::MenuHooks hooks = zarnetui::get_menu_hooks();
    hooks.init_prompt_context = zarnetui::init_prompt_context;
    hooks.init_launcher_menu = zarnetui::init_launcher_menu;
    hooks.get_launcher_context_id = zarnetui::get_launcher_context_id;
    hooks.update_launcher_menu = zarnetui::update_launcher_menu;
    host->start(hooks);
    host->frames(3);
    const zarnetui::ContextId launcher = zarnetui::get_launcher_context_id();
    ASSERT_TRUE(zarnetui::is_context_shown(launcher));
    const std::vector<std::string> found = in(launcher, [&] {
        std::vector<std::string> list;
        Rml::Element* root = launcher.get_root_element()->get_rml_element();
        find_overlaps(root, list);
        find_outside(root, {0.0f, 0.0f, float(size.width), float(size.height)}, list);
        int entries = 0;
        for (zarnetui::GameOption* option : zarnetui::get_launcher_menu()->get_game_options_menu()->get_options())
            entries += takes_part(option->get_rml_element()) ? 1 : 0;
        if (entries != 5) list.push_back(std::to_string(entries) + " entries shown, not 5");
        return list;
    });
    std::string list;
    for (const std::string& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << found.size() << " overlaps:" << list;
    if (size.golden) {
        const std::string name = std::string("launcher_") + size.name + ".png";
        const auto golden = zrml_testing::CompareWithGolden(
            host->read_target(), (fs::path(QRV_DISPLAY_TEST_DATA) / "goldens" / name).string());
        EXPECT_TRUE(golden.ok) << golden.message;
    }
}

// The default and smallest windows, a tall narrow one, a 5:4 screen, a
// 21:9 screen and a 16:9 one.
const WindowSize window_sizes[] = {
    {"default", qrv::window_width, qrv::window_height, true},
    {"smallest", qrv::window_min_width, qrv::window_min_height, true},
    {"tall", 700, 980, true},
    {"five_by_four", 1280, 1024, false},
    {"ultrawide", 2560, 1080, false},
    {"wide", 1920, 1080, false},
};

INSTANTIATE_TEST_SUITE_P(WindowSizes, GraphicsPageAt, ::testing::ValuesIn(window_sizes),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WindowSizes, SettingsPagesAt, ::testing::ValuesIn(window_sizes),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WindowSizes, LauncherAt, ::testing::ValuesIn(window_sizes),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(WindowSizes, ModOptionPageAt, ::testing::ValuesIn(window_sizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
