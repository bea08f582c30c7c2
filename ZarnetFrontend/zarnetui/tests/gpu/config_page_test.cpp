// The option page over a test Config, in a shown context of the test host:
// one row per option kind with the Config's hidden and disabled states,
// descriptions on hover and focus, edits through mouse and keys, the Apply
// footer of a confirming Config and the Config's reported changes applied on
// the next update pass.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarnet/paths.hpp"
#include "zarnetui/ui_config_option.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_radio.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_text_input.hpp"
#include "zarnetui/ui_toggle.hpp"
#include "temp_folder.hpp"

namespace {

using namespace zarnetui;
using zarnet::config::Config;
using zarnet::config::ConfigValueVariant;
using zarnetui_testing::centre;
using zarnetui_testing::in;
using zarnetui_testing::Point;
using zarnetui_testing::UiTestHost;

const std::string mode_description = "Picks <b>one</b> mode.<br />Really.";
const std::string action_description = "Runs the <b>action</b>.";

// A Config of every kind: "extra" is hidden while "loud" is off, "secret"
// is hidden by its own flag and the mode "Gamma" cannot be chosen.
std::unique_ptr<Config> make_config(bool requires_confirmation) {
    auto config = std::make_unique<Config>("Test", "test", requires_confirmation);
    config->add_enum_option("mode", "Mode", mode_description, {{0, "a", "Alpha"}, {1, "b", "Beta"}, {2, "c", "Gamma"}},
                            0);
    config->add_number_option("level", "Level", "How much.", 0.0, 100.0, 0.5, 1, true, 37.0);
    config->add_number_option("scale", "Scale", "How big.", 0.0, 4.0, 0.25, 2, false, 1.5);
    config->add_string_option("name", "Name", "Who.", "Zed");
    config->add_bool_option("loud", "Loud", "Whether <i>loud</i>.", true);
    config->add_bool_option("extra", "", "Only when loud.", false);
    config->add_bool_option("secret", "Secret", "Never shown.", false, true);
    config->add_option_hidden_dependency("extra", "loud", {ConfigValueVariant(false)});
    config->update_enum_option_disabled("mode", 2, true);
    return config;
}

// 960 x 540; the page sits in a 720 x 400 px frame so the pointer can leave it.
class OptionPage : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        folder = zarnet_test::make_temp_folder("zarnet-option-page");
        zarnet::register_config_path(folder);
        UiTestHost::Options options;
        options.width = 960;
        options.height = 540;
        host = std::make_unique<UiTestHost>(options);
        MenuHooks hooks;
        hooks.init_prompt_context = init_prompt_context;
        host->start(hooks);
        id = create_context();
    }

    void TearDown() override {
        for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // `before` runs on the new Config before the page is built over it.
    void build(bool requires_confirmation, bool allow_markup = true, std::vector<config::ConfigTabAction> actions = {},
               const std::function<void(Config&)>& before = {}) {
        config = make_config(requires_confirmation);
        if (before) before(*config);
        page = in(id, [&] {
            Element* frame = id.create_element<Element>(id.get_root_element(), 0u, "div");
            frame->set_position(Position::Absolute);
            frame->set_left(0.0f, Unit::Px);
            frame->set_top(0.0f, Unit::Px);
            frame->set_width(720.0f, Unit::Px);
            frame->set_height(400.0f, Unit::Px);
            frame->set_display(Display::Flex);
            return id.create_element<ConfigPageOptionsMenu>(frame, config.get(), allow_markup, std::move(actions));
        });
        if (!is_context_shown(id)) show_context(id, "");
        host->frames(2);
    }

    template <typename T = ConfigOptionElement>
    T* row(const std::string& option_id) {
        return dynamic_cast<T*>(page->get_element_from_option_id(option_id));
    }

    std::string inner(Element* element) {
        return in(id, [&] { return element->get_rml_element()->GetInnerRML(); });
    }
    std::string description() { return inner(page->get_description_element()); }

    void hover(Element* element) {
        const zarnetui_testing::Point p = centre(id, element);
        host->mouse_move(p.x, p.y);
        host->frame();
    }

    void focus(Element* element) {
        in(id, [&] { element->focus(); });
        host->frame();
    }

    // Each letter as SDL reports a key typed: its press, the text it types
    // (right after the press) and its release, then a frame.
    void type(const char* letters) {
        for (const char* c = letters; *c != '\0'; ++c) {
            const SDL_Keycode key = SDL_Keycode(*c);
            host->key_down(key);
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.windowID = SDL_GetWindowID(host->window());
            std::snprintf(text.text.text, sizeof text.text.text, "%c", *c);
            host->push(text);
            host->key_up(key);
            host->frame();
        }
    }

    bool displayed(Element* element) {
        return in(id, [&] { return element->get_rml_element()->IsVisible(); });
    }

    bool enabled(Element* element) {
        return in(id, [&] { return element->is_enabled(); });
    }

    nlohmann::json file() {
        std::ifstream in(folder / "test.json");
        if (!in) return nullptr;
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::filesystem::path folder;
    ContextId id;
    std::unique_ptr<Config> config;
    ConfigPageOptionsMenu* page = nullptr;
};

TEST_F(OptionPage, ARowPerOptionInSchemaOrderStartingInTheConfigsState) {
    bool pressed = false;
    build(false, true, {{"Do It", action_description, "Go...", [&] { pressed = true; }}, {"Nothing", "", "No-op", {}}});

    std::vector<std::string> kinds;
    for (ConfigOptionElement* element : page->get_option_elements()) {
        kinds.push_back(std::string(element->get_option_id()) + ":" + std::string(element->get_type_name()));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"mode:ConfigOptionEnum", "level:ConfigOptionNumber",
                                               "scale:ConfigOptionNumber", "name:ConfigOptionString",
                                               "loud:ConfigOptionBool", "extra:ConfigOptionBool",
                                               "secret:ConfigOptionBool"}));

    // Enum: one radio option per value, the current one selected, "Gamma" locked.
    Radio* radio = row<ConfigOptionEnum>("mode")->get_radio();
    ASSERT_EQ(radio->get_options().size(), 3u);
    EXPECT_EQ(radio->get_index(), 0u);
    EXPECT_EQ(inner(radio->get_options()[1]), "Beta");
    EXPECT_FALSE(in(id, [&] { return radio->get_options()[2]->is_focusable(); }));
    EXPECT_TRUE(in(id, [&] { return radio->get_options()[1]->is_focusable(); }));
    // Numbers: a whole percentage for a fractional step, the precision otherwise.
    Slider* level = row<ConfigOptionNumber>("level")->get_slider();
    EXPECT_EQ(inner(level->get_value_label()), "37%");
    EXPECT_EQ(inner(row<ConfigOptionNumber>("scale")->get_slider()->get_value_label()), "1.50");
    EXPECT_EQ(row<ConfigOptionString>("name")->get_text_input()->get_text(), "Zed");
    EXPECT_TRUE(row<ConfigOptionBool>("loud")->get_toggle()->is_checked());
    // A row without a name has no top padding; one hidden by its own flag
    // is built but neither shown nor enabled.
    EXPECT_EQ(inner(row("extra")->get_name_label()), "");
    EXPECT_TRUE(displayed(row("extra")));
    EXPECT_FALSE(displayed(row("secret")));
    EXPECT_FALSE(enabled(row("secret")));
    // Without confirmation there is no Apply footer.
    EXPECT_EQ(page->get_apply_button(), nullptr);

    // The actions follow the options; only one with a callback does anything.
    ASSERT_EQ(page->get_action_elements().size(), 2u);
    EXPECT_GT(in(id, [&] { return page->get_action_elements()[0]->get_rml_element()->GetAbsoluteTop(); }),
              in(id, [&] { return row("extra")->get_rml_element()->GetAbsoluteTop(); }));
    click(centre(id, page->get_action_elements()[1]->get_button()));
    EXPECT_FALSE(pressed);
    click(centre(id, page->get_action_elements()[0]->get_button()));
    EXPECT_TRUE(pressed);
}

TEST_F(OptionPage, HoverAndFocusShowTheDescriptionAsMarkupOrAsText) {
    struct Case {
        bool allow_markup;
        const char* mode;
        const char* action;
    };
    const Case cases[] = {
        // The engine writes the line break back in its own form.
        {true, "Picks <b>one</b> mode.<br/>Really.", "Runs the <b>action</b>."},
        {false, "Picks &lt;b&gt;one&lt;/b&gt; mode.&lt;br /&gt;Really.", "Runs the &lt;b&gt;action&lt;/b&gt;."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow_markup);
        if (page != nullptr) in(id, [&] { id.destroy_resource(page->get_parent()); });
        build(false, c.allow_markup, {{"Do It", action_description, "Go...", {}}});
        EXPECT_EQ(description(), "");

        hover(row("mode")->get_name_label());
        EXPECT_EQ(description(), c.mode);
        EXPECT_EQ(page->get_description_option_id(), "mode");
        hover(row("scale")->get_name_label());
        EXPECT_EQ(description(), "How big.");

        // Focusing an input shows its option, whatever the pointer does.
        focus(row<ConfigOptionEnum>("mode")->get_radio()->get_options()[1]);
        EXPECT_EQ(description(), c.mode);
        focus(row<ConfigOptionNumber>("level")->get_slider());
        EXPECT_EQ(description(), "How much.");
        focus(row<ConfigOptionString>("name")->get_text_input());
        EXPECT_EQ(description(), "Who.");

        // An action's description replaces it, and a later description
        // change of the option shown before leaves the panel alone.
        hover(page->get_action_elements()[0]);
        EXPECT_EQ(description(), c.action);
        EXPECT_EQ(page->get_description_option_id(), "");
        config->update_option_description("name", "Someone else.");
        host->frame();
        EXPECT_EQ(description(), c.action);

        // While an option is shown its new description replaces the old.
        hover(row("loud")->get_name_label());
        config->update_option_description("loud", "Now quiet.");
        host->frame();
        EXPECT_EQ(description(), "Now quiet.");

        // Leaving the page empties the panel.
        host->mouse_move(900, 500);
        host->frame();
        EXPECT_EQ(description(), "");
    }
}

// A description taller than its panel (40 lines) stays inside it: nothing
// of it is drawn outside the page's frame, and it scrolls there, by the
// wheel and by its scroll bar, down to its last line; a new description
// shows from its top, and a press on the panel's scroll bar leaves the
// keyboard in the field that had it. The control: a one-line description,
// which has nothing to scroll.
TEST_F(OptionPage, ALongDescriptionStaysInItsPanelAndScrollsToItsLastLine) {
    std::string forty_lines;
    for (int i = 1; i <= 40; i++) forty_lines += (i > 1 ? "\n" : "") + std::string("Line ") + std::to_string(i);
    build(false, false, {}, [&](Config& c) {
        c.update_option_description("name", forty_lines);
        c.add_bool_option("short", "Short", "One line.", false);
    });
    struct Panel {
        float scroll = 0, max_scroll = 0;
        bool last_line_shown = false;
        Point thumb{0, 0};
        int track = 0;
    };
    auto panel = [&] {
        return in(id, [&] {
            Rml::Element* box = page->get_description_panel()->get_rml_element();
            Rml::Element* text = page->get_description_element()->get_rml_element();
            Panel p;
            p.scroll = box->GetScrollTop();
            p.max_scroll = std::max(box->GetScrollHeight() - box->GetClientHeight(), 0.0f);
            // The paragraph's last line (its content box's bottom) inside the panel's client area.
            const float top = box->GetAbsoluteTop() + box->GetClientTop();
            const Rml::Box& own = text->GetBox();
            const float last =
                text->GetAbsoluteTop() + own.GetPosition(Rml::BoxArea::Content).y + own.GetSize(Rml::BoxArea::Content).y;
            p.last_line_shown = last > top && last <= top + box->GetClientHeight() + 0.5f;
            const float bar = box->GetScrollbarSize().x, track = box->GetClientHeight();
            const float thumb = std::min(track, std::max(track * track / box->GetScrollHeight(), bar));
            p.thumb = {int(box->GetAbsoluteLeft() + box->GetClientLeft() + box->GetClientWidth() + bar / 2),
                       int(top + p.scroll / std::max(p.max_scroll, 1.0f) * (track - thumb) + thumb / 2)};
            p.track = int(track);
            return p;
        });
    };
    // What is drawn outside the page's frame (720 x 400 at the corner).
    auto outside_the_frame = [&] {
        host->frame();
        const zrml_testing::Image image = host->read_target();
        std::vector<Rml::Colourb> out;
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                if (x >= 720 || y >= 400) out.push_back(image.At(x, y));
            }
        }
        return out;
    };

    auto changed = [](const std::vector<Rml::Colourb>& a, const std::vector<Rml::Colourb>& b) {
        size_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) count += a[i] == b[i] ? 0 : 1;
        return count;
    };

    hover(row("short")->get_name_label());
    EXPECT_EQ(description(), "One line.");
    EXPECT_EQ(panel().max_scroll, 0.0f);
    EXPECT_TRUE(panel().last_line_shown);
    const std::vector<Rml::Colourb> around = outside_the_frame();

    hover(row("name")->get_name_label());
    ASSERT_EQ(description().substr(0, 12), "Line 1<br/>L");
    EXPECT_EQ(changed(outside_the_frame(), around), 0u) << "pixels outside the page changed";
    EXPECT_GT(panel().max_scroll, 0.0f);
    EXPECT_FALSE(panel().last_line_shown);

    // The wheel over the panel scrolls it to the end.
    const Point middle = centre(id, page->get_description_panel());
    host->mouse_move(middle.x, middle.y);
    host->mouse_wheel(100);
    host->frames(2);
    EXPECT_EQ(panel().scroll, panel().max_scroll);
    EXPECT_TRUE(panel().last_line_shown);
    EXPECT_EQ(changed(outside_the_frame(), around), 0u);

    // Another description, then this one again: from its top.
    hover(row("short")->get_name_label());
    hover(row("name")->get_name_label());
    EXPECT_EQ(panel().scroll, 0.0f);

    // The keyboard in Name (whose description this is); its scroll bar's
    // thumb dragged down past the end of its track, the pointer leaving the
    // page while the button is held (the description stays); then letters:
    // they go into Name.
    TextInput* name = row<ConfigOptionString>("name")->get_text_input();
    click(centre(id, name));
    ASSERT_EQ(in(id, [&] { return id.get_focused_element(); }), name);
    type("a");
    const Panel before = panel();
    const int below = before.thumb.y + 2 * before.track;
    ASSERT_GT(below, 400) << "the drag ends below the page";
    host->mouse_move(before.thumb.x, before.thumb.y);
    host->frame();
    host->mouse_button(before.thumb.x, before.thumb.y, true);
    host->frame();
    host->mouse_move(before.thumb.x, below);
    host->frame();
    ASSERT_EQ(description().substr(0, 12), "Line 1<br/>L");
    EXPECT_EQ(panel().scroll, panel().max_scroll);
    EXPECT_TRUE(panel().last_line_shown);
    host->mouse_button(before.thumb.x, below, false);
    host->frame();
    type("b");
    EXPECT_EQ(in(id, [&] { return id.get_focused_element(); }), name);
    EXPECT_EQ(name->get_text(), "Zedab");
}

TEST_F(OptionPage, EditsReachTheConfigAndApplyFollowsItsUnappliedState) {
    build(true);
    Button* apply = page->get_apply_button();
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(enabled(apply));

    // Off: a temporary value, Apply enabled, and the dependent row hidden.
    Toggle* loud = row<ConfigOptionBool>("loud")->get_toggle();
    click(centre(id, loud));
    EXPECT_FALSE(std::get<bool>(config->get_temp_option_value("loud")));
    EXPECT_TRUE(std::get<bool>(config->get_option_value("loud")));
    EXPECT_TRUE(enabled(apply));
    host->frame();
    EXPECT_FALSE(displayed(row("extra")));

    // Back to the stored value: nothing left to apply.
    click(centre(id, loud));
    EXPECT_FALSE(config->is_dirty());
    EXPECT_FALSE(enabled(apply));
    host->frame();
    EXPECT_TRUE(displayed(row("extra")));

    // The slider by keys: 37 and one step is 37.5, shown as 37%.
    focus(row<ConfigOptionNumber>("level")->get_slider());
    key(SDLK_RIGHT);
    EXPECT_EQ(std::get<double>(config->get_temp_option_value("level")), 37.5);
    EXPECT_EQ(inner(row<ConfigOptionNumber>("level")->get_slider()->get_value_label()), "37%");
    EXPECT_TRUE(enabled(apply));

    // The Apply key saves; the button follows at the next pass.
    key(SDLK_f);
    host->frame();
    EXPECT_FALSE(config->is_dirty());
    EXPECT_EQ(std::get<double>(config->get_option_value("level")), 37.5);
    EXPECT_EQ(file().value("level", 0.0), 37.5);
    EXPECT_FALSE(enabled(apply));

    // A radio choice, then the button itself.
    click(centre(id, row<ConfigOptionEnum>("mode")->get_radio()->get_options()[1]));
    EXPECT_EQ(std::get<uint32_t>(config->get_temp_option_value("mode")), 1u);
    // The locked value cannot be chosen.
    click(centre(id, row<ConfigOptionEnum>("mode")->get_radio()->get_options()[2]));
    EXPECT_EQ(std::get<uint32_t>(config->get_temp_option_value("mode")), 1u);
    click(centre(id, apply));
    EXPECT_FALSE(config->is_dirty());
    EXPECT_EQ(file().value("mode", ""), "b");
    EXPECT_FALSE(enabled(apply));
}

TEST_F(OptionPage, TheApplyKeyDoesNothingWithoutConfirmation) {
    build(false);
    click(centre(id, row<ConfigOptionBool>("loud")->get_toggle()));
    EXPECT_FALSE(std::get<bool>(config->get_option_value("loud")));
    key(SDLK_f);
    EXPECT_EQ(file(), nullptr);
}

TEST_F(OptionPage, ReportedChangesReachTheirRowsAtTheNextPass) {
    build(false);
    int changes = 0;
    config->add_option_change_callback("mode", [&](const ConfigValueVariant&, const ConfigValueVariant&,
                                                   zarnet::config::OptionChangeContext) { changes++; });
    auto* mode = row<ConfigOptionEnum>("mode");

    config->update_option_disabled("scale", true);
    config->update_option_disabled("name", true);
    config->update_option_disabled("loud", true);
    config->update_option_hidden("level", true);
    config->update_option_enum_details("mode", "Needs a restart");
    config->update_option_value("mode", uint32_t{1});
    config->update_enum_option_disabled("mode", 1, true);
    config->update_option_value("scale", 3.25);
    config->update_option_value("name", std::string("Ann"));
    config->update_option_value("loud", false);
    changes = 0;
    host->frame();

    // A disabled number disables its whole row; a string or bool only its input.
    EXPECT_FALSE(enabled(row("scale")));
    EXPECT_FALSE(enabled(row("scale")->get_name_label()));
    EXPECT_TRUE(enabled(row("name")));
    EXPECT_FALSE(enabled(row<ConfigOptionString>("name")->get_text_input()));
    EXPECT_TRUE(enabled(row("loud")));
    EXPECT_FALSE(enabled(row<ConfigOptionBool>("loud")->get_toggle()));
    EXPECT_FALSE(displayed(row("level")));
    EXPECT_EQ(inner(mode->get_details_label()), "Needs a restart");
    // The selected value, now disabled, stays selected (locked) and nothing is sent.
    EXPECT_EQ(mode->get_radio()->get_index(), 1u);
    EXPECT_TRUE(mode->get_radio()->get_options()[1]->is_selected());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(inner(row<ConfigOptionNumber>("scale")->get_slider()->get_value_label()), "3.25");
    EXPECT_EQ(row<ConfigOptionString>("name")->get_text_input()->get_text(), "Ann");
    EXPECT_FALSE(row<ConfigOptionBool>("loud")->get_toggle()->is_checked());
    // The dependency followed the value.
    EXPECT_FALSE(displayed(row("extra")));

    // The whole enum disabled: every value disabled.
    config->update_option_disabled("mode", true);
    host->frame();
    for (RadioOption* option : mode->get_radio()->get_options()) EXPECT_FALSE(enabled(option));

    // A value that is not in the list selects none.
    config->update_option_value("mode", uint32_t{7});
    host->frame();
    EXPECT_EQ(mode->get_radio()->get_index(), 3u);
    for (RadioOption* option : mode->get_radio()->get_options()) EXPECT_FALSE(option->is_selected());

    // An option added after the page was built has no row.
    config->add_bool_option("late", "Late", "", false);
    config->update_option_disabled("late", true);
    config->update_option_disabled("name", false);
    ::testing::internal::CaptureStdout();
    host->frame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to update conf option: 'late'\n");
    EXPECT_TRUE(enabled(row<ConfigOptionString>("name")->get_text_input()));
    EXPECT_TRUE(config->take_option_updates().empty());
}

// Values set without the page (a shortcut, a mod, the program), stored at
// once or committed with set and apply, show in their rows at the next pass.
TEST_F(OptionPage, ValuesSetElsewhereReachTheirRowsAtTheNextPass) {
    for (bool confirmation : {false, true}) {
        SCOPED_TRACE(confirmation ? "with confirmation" : "stored at once");
        if (page != nullptr) in(id, [&] { id.destroy_resource(page->get_parent()); });
        build(confirmation);
        config->set_option_value("mode", uint32_t{1});
        config->set_option_value("scale", 3.25);
        config->set_option_value("name", std::string("Ann"));
        config->set_option_value("loud", false);
        if (confirmation) {
            for (const char* option : {"mode", "scale", "name", "loud"}) config->apply_option_value(option);
        }
        host->frame();
        EXPECT_EQ(row<ConfigOptionEnum>("mode")->get_radio()->get_index(), 1u);
        EXPECT_EQ(inner(row<ConfigOptionNumber>("scale")->get_slider()->get_value_label()), "3.25");
        EXPECT_EQ(row<ConfigOptionString>("name")->get_text_input()->get_text(), "Ann");
        EXPECT_FALSE(row<ConfigOptionBool>("loud")->get_toggle()->is_checked());
        EXPECT_FALSE(displayed(row("extra")));
        if (confirmation) EXPECT_FALSE(enabled(page->get_apply_button()));
    }
}

// The row's own edits come back as reports too: text typed in the middle of
// a string row stays where the caret put it.
TEST_F(OptionPage, TypingInAStringRowKeepsTheCaretWhereItWas) {
    build(false);
    TextInput* name = row<ConfigOptionString>("name")->get_text_input();
    focus(name);
    key(SDLK_HOME);
    for (const char* typed : {"A", "n"}) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = SDL_GetWindowID(host->window());
        std::snprintf(text.text.text, sizeof text.text.text, "%s", typed);
        host->push(text);
        host->frames(2);
    }
    EXPECT_EQ(std::get<std::string>(config->get_option_value("name")), "AnZed");
    EXPECT_EQ(name->get_text(), "AnZed");
}

// A click into the field being typed in keeps it typing, with the caret where
// the click put it, whether or not the pointer moved first; the mouse taken
// up where nothing takes the focus still hides the keyboard's.
TEST_F(OptionPage, AClickIntoTheFieldBeingTypedInKeepsItTyping) {
    enum class Then { click, nudge, click_nothing };
    struct Case {
        const char* name;
        bool rest_at_start;                // the pointer rests at the field's start (else near its end)
        std::vector<std::pair<int, int>> moves;  // from where it rests, each a frame, before what follows
        Then then;
        const char* stored;
        bool focused;
    };
    const Case cases[] = {
        {"clicked where the pointer rests", true, {}, Then::click, "cdabZed", true},
        {"moved off and back first", false, {{0, 40}, {-30, 60}, {-10, 0}}, Then::click, "Zedabcd", true},
        {"moved far away and back first", false, {{0, 300}, {-10, 0}}, Then::click, "Zedabcd", true},
        {"nudged without a click", false, {{20, 30}, {-20, 10}}, Then::nudge, "Zedabcd", true},
        {"clicked where nothing takes the focus", false, {{0, 40}}, Then::click_nothing, "Zedab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (page != nullptr) in(id, [&] { id.destroy_resource(page->get_parent()); });
        build(false);
        TextInput* name = row<ConfigOptionString>("name")->get_text_input();
        const auto [left, top, width, height] = in(id, [&] {
            Rml::Element* e = name->get_rml_element();
            return std::array<int, 4>{int(e->GetAbsoluteLeft()), int(e->GetAbsoluteTop()), int(e->GetOffsetWidth()),
                                      int(e->GetOffsetHeight())};
        });
        ASSERT_GT(width, 80);
        // The field clicked into with the mouse in use, as a user starts typing there.
        const zarnetui_testing::Point rest{c.rest_at_start ? left + 2 : left + width - 20, top + height / 2};
        for (const zarnetui_testing::Point p : {zarnetui_testing::Point{950, 530}, rest}) {
            host->mouse_move(p.x, p.y);
            host->frame();
        }
        click(rest);
        ASSERT_TRUE(in(id, [&] { return id.get_focused_element() == name; }));
        type("ab");
        for (const auto& [dx, dy] : c.moves) {
            host->mouse_move(rest.x + dx, rest.y + dy);
            host->frame();
        }
        if (c.then == Then::click || c.then == Then::click_nothing) {
            const int x = c.then == Then::click ? rest.x : 900, y = c.then == Then::click ? rest.y : 500;
            if (c.then == Then::click_nothing || !c.moves.empty()) host->mouse_move(x, y);
            host->mouse_button(x, y, true);
            host->mouse_button(x, y, false);
            host->frame();
        }
        EXPECT_EQ(in(id, [&] { return id.get_focused_element() == name; }), c.focused);
        if (c.focused) type("cd");
        EXPECT_EQ(name->get_text(), c.stored);
        EXPECT_EQ(std::get<std::string>(config->get_option_value("name")), c.stored);
    }
}

// A field holds 32,768 characters: a longer value shows its start, and the
// row says so below the field while the field holds what is left of it,
// edited or not. A key typed into the full field types nothing, says so too
// and changes nothing stored; the stored value changes with an edit of what
// shows, which is then the text cut.
TEST_F(OptionPage, AStringRowSaysWhenItsFieldHoldsOnlyAPartOfTheText) {
    const size_t most = size_t(Rml::ElementFormControlInput::kMaxLength);
    build(false, true, {}, [&](Config& c) { c.set_option_value("name", std::string(most + 100, 'n')); });
    ConfigOptionString* name = row<ConfigOptionString>("name");
    auto field_value = [&] {
        return in(id, [&] {
            return dynamic_cast<Rml::ElementFormControlInput*>(name->get_text_input()->get_rml_element())->GetValue();
        });
    };
    auto stored = [&] { return std::get<std::string>(config->get_option_value("name")); };
    EXPECT_EQ(field_value(), std::string(most, 'n'));
    EXPECT_TRUE(displayed(name->get_cut_note()));
    EXPECT_EQ(inner(name->get_cut_note()), "Too long: this field keeps only the first 32,768 characters.");

    focus(name->get_text_input());
    key(SDLK_END);
    type("x");
    EXPECT_EQ(stored().size(), most + 100) << "a key that typed nothing stores nothing";
    EXPECT_TRUE(displayed(name->get_cut_note()));

    key(SDLK_BACKSPACE);
    host->frame();
    EXPECT_EQ(stored(), std::string(most - 1, 'n'));
    EXPECT_TRUE(displayed(name->get_cut_note())) << "what is stored is what is left of the value cut";

    type("ab");
    EXPECT_EQ(stored(), std::string(most - 1, 'n') + "a");
    EXPECT_TRUE(displayed(name->get_cut_note()));
}

TEST_F(OptionPage, ChangesMadeWhileNoPageShowedTheConfigAppearWhenItIsBuilt) {
    build(false, true, {}, [](Config& c) {
        c.update_option_value("scale", 2.0);
        c.update_option_hidden("name", true);
    });
    EXPECT_EQ(inner(row<ConfigOptionNumber>("scale")->get_slider()->get_value_label()), "2.00");
    EXPECT_FALSE(displayed(row("name")));
}

}  // namespace
