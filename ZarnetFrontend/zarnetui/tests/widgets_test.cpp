// The widgets' rules on the headless engine: values and their snapping and
// formatting, selection and visibility rules of radios and tab sets, the
// toggle's rest positions, the button colour rules, and the looks that
// follow from a widget's state (the pulsing ring, the recording state).

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "ui_fixture.hpp"
#include "zarnetui/ui_binding_button.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_clickable.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_pseudo_border.hpp"
#include "zarnetui/ui_radio.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "zarnetui/ui_toggle.hpp"
#include "zarnetui/ui_utils.hpp"

namespace {

using namespace ui_test;
using ::testing::ElementsAre;

// The time in microseconds, moved by hand so that animated looks are the same on every run. It
// lives outside the fixture because test_clock is a plain function and has no object to read it
// from.
int64_t clock_us = 0;
int64_t test_clock() { return clock_us; }

class WidgetRules : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Set again for each test, since the variable would otherwise keep the time at which the
        // previous test left it.
        clock_us = 1'000'000;
        set_ui_clock(test_clock);
        // The context stays open for the whole test, which lets the tests create and change
        // elements directly.
        id = create_context();
        id.open();
        opened = true;
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp ended early, so the context is closed only if
        // it was really opened. The steps undo SetUp in reverse: context, clock, then the base
        // fixture.
        if (opened) id.close();
        set_ui_clock(nullptr);
        UiTest::TearDown();
    }

    Document* root() { return id.get_root_element(); }

    // One frame: updates and texts, then layout.
    void frame() {
        std::lock_guard lock(ui_state_mutex());
        // Pending element updates are applied before the engine's own update, so the layout sees
        // them in the same frame. A label's text can be read back only after this has run, which
        // is why the tests call frame() first.
        id.process_updates();
        rml->Update();
    }

    void show_document() {
        std::lock_guard lock(ui_state_mutex());
        id.get_document()->Show();
        rml->Update();
    }

    // The engine's value of a property set on `element` itself.
    static const Rml::Property* local(Element* element, Rml::PropertyId property) {
        // Null when the element itself doesn't carry the property, even if a style sheet or a
        // parent supplies a value for it.
        return element->get_rml_element()->GetLocalProperty(property);
    }
    static Rml::Colourb colour(Element* element, Rml::PropertyId property) {
        const Rml::Property* p = local(element, property);
        // An unset property reads as fully transparent black, so a check for alpha 0 accepts both
        // "not set" and "set to transparent".
        return p ? p->Get<Rml::Colourb>() : Rml::Colourb(0, 0, 0, 0);
    }
    // A negative alpha keeps the theme colour's own; a value from 0 to 255 replaces it and leaves
    // red, green and blue alone.
    static Rml::Colourb theme_colour(theme::color c, int alpha = -1) {
        const Color v = theme::get_theme_color(c);
        return Rml::Colourb(v.r, v.g, v.b, alpha < 0 ? v.a : uint8_t(alpha));
    }
    // This is markup, not plain text, so special characters in a label read back as entities.
    static std::string text(Element* element) { return element->get_rml_element()->GetInnerRML(); }

    ContextId id;
    bool opened = false;
};

TEST_F(WidgetRules, SliderValuesSnapFormatAndStayUnclamped) {
    struct Case {
        SliderType type;
        int precision;
        double step;
        double value;
        double stored;
        const char* shown;
        float handle_percent;
    };
    // A step above 0 rounds to the nearest multiple, with halves going away from zero: 12.4 / 5 is
    // 2.48, giving 10, while 12.5 / 5 is 2.5, giving 15, and -12.5 gives -15. A step of 0 leaves
    // the value as it is. The shown number is cut, not rounded, for Integer and Percent. Only the
    // handle is held within the range of 0 to 100, so 250 is stored and shown while the handle
    // stops at 100.
    const Case cases[] = {
        {SliderType::Integer, 0, 5, 12.4, 10, "10", 10},
        {SliderType::Integer, 0, 5, 12.5, 15, "15", 15},
        {SliderType::Integer, 0, 5, -12.5, -15, "-15", 0},  // below the range: stored, handle at the left end
        {SliderType::Percent, 0, 0, 37.9, 37.9, "37%", 37.9f},
        {SliderType::Double, 2, 0, 0.5, 0.5, "0.50", 0.5f},
        {SliderType::Integer, 0, 0, 250, 250, "250", 100},
        {static_cast<SliderType>(7), 0, 0, 3.99, 3.99, "3", 3.99f},  // any other type shows the integer part
        {SliderType::Percent, 0, 0, 1e30, 1e30, "2147483647%", 100},  // held within int
    };
    for (const Case& c : cases) {
        Slider* slider = id.create_element<Slider>(root(), c.type);
        slider->set_precision(c.precision);
        slider->set_step_value(c.step);
        std::vector<double> reported;
        slider->add_value_changed_callback([&](double v) { reported.push_back(v); });
        slider->set_value(c.value);
        // The label's text and the handle are read after a frame, so that pending updates have
        // been applied.
        frame();
        EXPECT_DOUBLE_EQ(slider->get_value(), c.stored) << c.value;
        EXPECT_EQ(text(slider->get_value_label()), c.shown) << c.value;
        EXPECT_NEAR(local(slider->get_handle(), Rml::PropertyId::Left)->Get<float>(), c.handle_percent, 1e-4)
            << c.value;
        // Setting the value from code doesn't call back, even when snapping changes it.
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(std::get<double>(slider->get_element_value()), c.stored);
    }
}

TEST_F(WidgetRules, SliderStepsAndInputValues) {
    Slider* slider = id.create_element<Slider>(root(), SliderType::Integer);
    std::vector<double> reported;
    slider->add_value_changed_callback([&](double v) { reported.push_back(v); });
    slider->set_step_value(25);
    // 60 / 25 is 2.4, which rounds to 2 steps.
    slider->set_value(60);  // snaps to 50
    slider->do_step(true);  // 75
    slider->do_step(true);  // 100
    slider->do_step(true);  // 125 clamps to 100: unchanged, nothing
    // 10 / 25 is 0.4, which rounds to 0. The value drops from 100 to 0 without a callback, because
    // input values count as set from code.
    slider->set_input_value(uint32_t(10));  // 0 after snapping, silently
    slider->do_step(false);  // below 0: nothing
    // An empty value carries no number and leaves the slider alone.
    slider->set_input_value(std::monostate{});
    // Of the four steps so far, only the two that changed the value are reported.
    EXPECT_THAT(reported, ElementsAre(75.0, 100.0));
    EXPECT_DOUBLE_EQ(slider->get_value(), 0.0);
    // The clamped value is snapped again: a range end off the step is never reached by keys.
    reported.clear();
    slider->set_step_value(30);
    // 90 is a multiple of 30 and so is stored as it is. In the next step 100 / 30 is 3.33, which
    // rounds to 3 and gives 90 again; as nothing changed, nothing is reported.
    slider->set_value(90);
    slider->do_step(true);  // 120 clamps to 100, which snaps back to 90
    EXPECT_TRUE(reported.empty());
}

TEST_F(WidgetRules, RadioSelectsSilentlyFromCodeAndTruncatesInputValues) {
    Radio* radio = id.create_element<Radio>(root());
    std::vector<uint32_t> reported;
    radio->add_index_changed_callback([&](uint32_t i) { reported.push_back(i); });
    for (const char* name : {"A", "B", "C", "D"}) radio->add_option(name);
    // The first option added is selected by itself and becomes the one that takes focus first. The
    // check for an empty report further down covers this selection too.
    EXPECT_EQ(radio->get_index(), 0u);
    EXPECT_TRUE(radio->get_options()[0]->is_selected());
    EXPECT_TRUE(radio->get_options()[0]->get_is_primary_focus());

    struct Case {
        ElementValue value;
        uint32_t index;
    };
    // The rows run one after another on the same radio, so a value that is refused leaves the
    // index of the row before it, here 0. Fractions are cut towards zero: 2.9 selects 2, and -0.5
    // selects 0 instead of being refused.
    const Case cases[] = {
        {2.9, 2},
        {uint32_t(3), 3},
        {0.5f, 0},
        {-0.5, 0},
        {-7.0, 0},  // outside the index range: unchanged
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e12, 0},
        {uint32_t(9), 9},  // names no option: stored, none checked
    };
    for (const Case& c : cases) {
        radio->set_input_value(c.value);
        EXPECT_EQ(radio->get_index(), c.index);
        for (uint32_t i = 0; i < 4; i++) {
            // With index 9 no i matches, so all four options have to be unchecked.
            EXPECT_EQ(radio->get_options()[i]->is_style_enabled(checked_state), i == c.index) << i;
        }
    }
    radio->set_index(1);
    EXPECT_TRUE(reported.empty());
    // This is the path of a user's choice, and it does report. The second call names the option
    // that is already selected and adds nothing, so a single 3 is expected.
    radio->option_selected(3);
    radio->option_selected(3);
    EXPECT_THAT(reported, ElementsAre(3u));
    // Primary focus moves along with the selection: it leaves the option that set_index(1) chose.
    EXPECT_FALSE(radio->get_options()[1]->get_is_primary_focus());
    EXPECT_TRUE(radio->get_options()[3]->get_is_primary_focus());
}

TEST_F(WidgetRules, TabSetSelectionAndVisibility) {
    TabSet* tabs = id.create_element<TabSet>(root());
    std::vector<int> reported;
    tabs->set_change_tab_callback([&](int i) { reported.push_back(i); });
    // -1 stands for no active tab, both before the first tab is added and after a deselection.
    EXPECT_EQ(tabs->get_active_tab(), -1);
    EXPECT_EQ(tabs->add_tab("Zero"), 0);
    EXPECT_EQ(tabs->add_tab("One"), 1);
    EXPECT_EQ(tabs->add_tab("Two"), 2);
    const auto& t = tabs->get_tabs();
    // Adding the first tab activates it, and adding the others leaves it active; none of this is
    // reported, as the empty list below shows.
    EXPECT_EQ(tabs->get_active_tab(), 0);
    EXPECT_TRUE(t[0]->is_style_enabled(checked_state));
    EXPECT_TRUE(t[0]->get_is_primary_focus());
    EXPECT_EQ(colour(t[0]->get_indicator(), Rml::PropertyId::BackgroundColor), theme_colour(theme::color::BorderSolid));
    EXPECT_FALSE(t[1]->is_selected());
    EXPECT_TRUE(reported.empty());

    // The second argument decides whether the change is reported. The call with 3 asks for a
    // report but names no tab, so it changes nothing and stays silent.
    tabs->set_active_tab(2, false);
    tabs->set_active_tab(3, true);  // past the end
    EXPECT_EQ(tabs->get_active_tab(), 2);
    // Unlike 3, -1 is accepted: it clears the selection and is reported as a change.
    tabs->set_active_tab(-1, true);
    for (Tab* tab : t) EXPECT_FALSE(tab->is_selected());
    EXPECT_THAT(reported, ElementsAre(-1));
    // Makes tab 2 active again without a report. The steps that hide the active tab, further down,
    // depend on it.
    tabs->set_active_tab(2, false);
    reported.clear();

    // Next visible tab from 0, forwards and backwards, per visibility of tabs 0-2.
    struct Case {
        bool visible[3];
        int forward;
        int backward;
    };
    // The search starts at the neighbour, skips hidden tabs, wraps around at both ends and tries
    // the starting tab last. With only tab 0 visible it therefore comes back to 0, and with none
    // visible it gives -1. From 0 backwards with all visible it wraps to 2.
    const Case cases[] = {
        {{true, false, true}, 2, 2},
        {{true, false, false}, 0, 0},
        {{false, false, false}, -1, -1},
        {{true, true, true}, 1, 2},
    };
    for (const Case& c : cases) {
        // Visibility is set on the tabs themselves, not through the tab set, so the active tab
        // doesn't move while the cases run. The last row leaves all three visible, as the steps
        // after the loop need.
        for (int i = 0; i < 3; i++) t[i]->set_visible(c.visible[i]);
        EXPECT_EQ(tabs->get_next_tab_in_direction(0, +1), c.forward);
        EXPECT_EQ(tabs->get_next_tab_in_direction(0, -1), c.backward);
    }
    EXPECT_EQ(tabs->get_next_tab_in_direction(7, +1), 0);  // an index naming no tab

    // Hiding the active tab moves on (and reports); hiding another reports nothing.
    tabs->set_tab_visible(2, false);
    EXPECT_EQ(tabs->get_active_tab(), 0);
    tabs->set_tab_visible(1, false);
    // An index that names no tab is ignored without a report.
    tabs->set_tab_visible(5, false);
    EXPECT_THAT(reported, ElementsAre(0));
    // Tabs 1 and 2 are hidden by now, so no tab is left to move to and the selection becomes -1.
    tabs->set_tab_visible(0, false);
    EXPECT_THAT(reported, ElementsAre(0, -1));
    // Hiding a tab through the set also disables it and takes its primary focus away, so it can't
    // be reached while it isn't shown.
    EXPECT_FALSE(t[0]->is_enabled());
    EXPECT_FALSE(t[0]->get_is_primary_focus());
}

TEST_F(WidgetRules, ToggleRestsAtItsEndsAndChangesSilentlyFromCode) {
    struct Case {
        ToggleSize size;
        float off;
        float on;
    };
    // A size that has no enumerator uses the same two positions as Large.
    for (const Case& c : {Case{ToggleSize::Medium, 6, 34}, Case{ToggleSize::Large, 8, 80},
                          Case{static_cast<ToggleSize>(5), 8, 80}}) {
        Toggle* toggle = id.create_element<Toggle>(root(), c.size);
        int calls = 0;
        toggle->add_checked_callback([&](bool) { calls++; });
        EXPECT_FLOAT_EQ(toggle->get_floater_left(), c.off);
        toggle->set_checked(true);
        // No frame runs between the call and these checks: when set from code, the floater is at
        // its end at once instead of sliding there.
        EXPECT_FLOAT_EQ(toggle->get_floater_left(), c.on);
        EXPECT_FLOAT_EQ(local(toggle->get_floater(), Rml::PropertyId::Left)->Get<float>(), c.on);
        EXPECT_TRUE(toggle->is_style_enabled(checked_state));
        // The checked state is passed on to the floater, so that its own look follows the
        // toggle's.
        EXPECT_TRUE(toggle->get_floater()->is_style_enabled(checked_state));
        toggle->set_checked(true);
        EXPECT_EQ(calls, 0);
    }
    IconToggle* icons = id.create_element<IconToggle>(root(), "icons/Keyboard.svg", "icons/Cont.svg",
                                                      ToggleSize::Medium);
    auto opacity = [](Element* e) { return e->get_rml_element()->GetLocalProperty(Rml::PropertyId::Opacity)->Get<float>(); };
    // The side that is in effect is fully opaque and the other one is at half; unchecked means the
    // first icon.
    EXPECT_EQ(std::pair(opacity(icons->get_first_icon()), opacity(icons->get_second_icon())), std::pair(1.0f, 0.5f));
    icons->set_checked(true);
    EXPECT_EQ(std::pair(opacity(icons->get_first_icon()), opacity(icons->get_second_icon())), std::pair(0.5f, 1.0f));
}

TEST_F(WidgetRules, ButtonSizesAndColourStyles) {
    // The border width is taken off twice, once for each side, from the sizes expected below.
    const float b = theme::border.width;
    struct SizeCase {
        ButtonSize size;
        float padding;
        float font_size;  // of the label's preset
    };
    for (const SizeCase& c : {SizeCase{ButtonSize::Small, 12 - 2 * b, 18}, SizeCase{ButtonSize::Medium, 12 - 2 * b, 20},
                              SizeCase{ButtonSize::Large, 24 - 2 * b, 28}}) {
        Button* button = id.create_element<Button>(root(), "Go", ButtonStyle::Primary, c.size);
        // The enumerator's number is itself the button's nominal height.
        EXPECT_FLOAT_EQ(local(button, Rml::PropertyId::Height)->Get<float>(), float(c.size) - 2 * b);
        EXPECT_FLOAT_EQ(local(button, Rml::PropertyId::PaddingLeft)->Get<float>(), c.padding);
        EXPECT_FLOAT_EQ(local(button->get_label(), Rml::PropertyId::FontSize)->Get<float>(), c.font_size);
    }

    // Basic is invisible at rest and shows Elevated's own alpha on hover.
    frame();
    Button* basic = id.create_element<Button>(root(), "Back", ButtonStyle::Basic, ButtonSize::Medium);
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor).alpha, 0);
    EXPECT_EQ(colour(basic, Rml::PropertyId::BorderTopColor).alpha, 0);
    // The look follows the state change directly, with no frame needed before the colour is read.
    basic->set_style_enabled(hover_state, true);
    const uint8_t elevated = theme::get_theme_color(theme::color::Elevated).a;
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Elevated, elevated));
    // Restyled: a plain colour uses the fixed alphas, a quarter of them while
    // disabled. The resting colours change at once, the state looks at the
    // next state change.
    basic->apply_button_style(ButtonStyle::Danger);
    // The button is still hovered here, yet it shows the resting alpha of 13 and not the hover
    // alpha of 77. The hover look returns only once the state is switched off and on again.
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Danger, 13));
    basic->set_style_enabled(hover_state, false);
    basic->set_style_enabled(hover_state, true);
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Danger, 77));
    basic->set_style_enabled(hover_state, false);
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Danger, 13));
    basic->set_enabled(false);
    // The shift divides by four and drops the remainder: 13 becomes 3 for the background and 204
    // becomes 51 for the border.
    EXPECT_EQ(colour(basic, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Danger, 13 >> 2));
    EXPECT_EQ(colour(basic, Rml::PropertyId::BorderTopColor), theme_colour(theme::color::Danger, 204 >> 2));
    // A style past Basic is stored and changes nothing.
    basic->apply_button_style(static_cast<ButtonStyle>(9));
    EXPECT_EQ(basic->get_style(), static_cast<ButtonStyle>(9));
    EXPECT_EQ(colour(basic, Rml::PropertyId::BorderTopColor), theme_colour(theme::color::Danger, 204 >> 2));

    // IconButton and PillButton map Tertiary to Elevated and Text.
    IconButton* icon = id.create_element<IconButton>(root(), "icons/X.svg", ButtonStyle::Tertiary);
    PillButton* pill = id.create_element<PillButton>(root(), "Pill", "icons/X.svg", ButtonStyle::Tertiary);
    // The icon button takes its colour from Elevated but its alpha from ElevatedSoft, while the
    // pill uses Text with the fixed resting alpha.
    EXPECT_EQ(colour(icon, Rml::PropertyId::BackgroundColor),
              theme_colour(theme::color::Elevated, theme::get_theme_color(theme::color::ElevatedSoft).a));
    EXPECT_EQ(colour(pill, Rml::PropertyId::BackgroundColor), theme_colour(theme::color::Text, 13));
    // A pill that colours its text takes the colour for text and icon.
    pill->apply_theme_style(theme::color::Warning, false, true);
    EXPECT_EQ(colour(pill, Rml::PropertyId::Color), theme_colour(theme::color::Warning));
    EXPECT_EQ(colour(pill->get_icon(), Rml::PropertyId::ImageColor), theme_colour(theme::color::Warning));
}

TEST_F(WidgetRules, LabelsOutsideTheStyleTableInheritTheirFont) {
    for (uint32_t style : {4u, 5u}) {
        Label* label = id.create_element<Label>(root(), "x", static_cast<LabelStyle>(style));
        // No size or weight is set on the label itself, so both come from its parent through
        // inheritance.
        EXPECT_EQ(local(label, Rml::PropertyId::FontSize), nullptr);
        EXPECT_EQ(local(label, Rml::PropertyId::FontWeight), nullptr);
    }
    // The characters are given as plain text and have to be escaped, or the label would gain an
    // element instead of showing them.
    Label* escaped = id.create_element<Label>(root(), "<b>&", LabelStyle::Normal);
    frame();
    EXPECT_EQ(text(escaped), "&lt;b&gt;&amp;");
}

TEST_F(WidgetRules, FocusRingPulsesOnlyWhileItsParentHasFocus) {
    Button* button = id.create_element<Button>(root(), "Go");
    FocusBorder* ring = nullptr;
    for (Element* child : button->get_children()) {
        // The cast relies on the type name alone, so the name has to belong to this one class.
        if (child->get_type_name() == "FocusBorder") ring = static_cast<FocusBorder*>(child);
    }
    ASSERT_NE(ring, nullptr);
    frame();  // the first Update of every new element
    EXPECT_EQ(colour(ring, Rml::PropertyId::BorderTopColor).alpha, 0);
    button->set_style_enabled(focus_state, true);
    // 375'000 microseconds is 375 ms, half of the 750 ms period. This sets the clock back from
    // 1'000'000, which works because the pulse depends on the time itself and not on how long the
    // button has had focus.
    clock_us = 375'000;  // half a period: the pulse is at Secondary
    frame();
    const Color pulse = pulse_color_at(750, 375);
    EXPECT_EQ(colour(ring, Rml::PropertyId::BorderTopColor), Rml::Colourb(pulse.r, pulse.g, pulse.b, pulse.a));
    EXPECT_EQ(pulse, theme::get_theme_color(theme::color::Secondary));
    button->set_style_enabled(focus_state, false);
    // The ring's colour is worked out during an update, so losing focus shows only after another
    // frame.
    frame();
    EXPECT_EQ(colour(ring, Rml::PropertyId::BorderTopColor).alpha, 0);

    // Inside: a border of theme width just within its parent.
    PseudoBorder* inside = id.create_element<PseudoBorder>(root(), true, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(local(inside, Rml::PropertyId::BorderTopWidth)->Get<float>(), theme::border.width);
    EXPECT_FLOAT_EQ(local(inside, Rml::PropertyId::Top)->Get<float>(), theme::border.width);
    FocusBorder* wide = id.create_element<FocusBorder>(root(), true);
    // The negative offset puts this ring outside its parent, by six border widths.
    EXPECT_FLOAT_EQ(local(wide, Rml::PropertyId::Left)->Get<float>(), -6.0f * theme::border.width);
}

TEST_F(WidgetRules, BindingButtonShowsItsBindingAndRecordsOnEveryOtherClick) {
    // This text stands for having no binding, so the button shows the question icon in place of
    // the label.
    BindingButton* button = id.create_element<BindingButton>(root(), "UNKNOWN");
    auto display = [](Element* e) { return e->get_display(); };
    EXPECT_EQ(display(button->get_label()), Display::None);
    EXPECT_EQ(display(button->get_question_icon()), Display::Block);
    button->set_binding("\xee\x80\x80");
    frame();
    EXPECT_EQ(display(button->get_label()), Display::Block);
    EXPECT_EQ(display(button->get_question_icon()), Display::None);
    EXPECT_EQ(text(button->get_label()), "\xee\x80\x80");

    int presses = 0;
    button->add_pressed_callback([&] { presses++; });
    // Reads the property anew at each call, since the click handler sets it again.
    auto overlay_opacity = [&] {
        return local(button->get_recording_overlay(), Rml::PropertyId::Opacity)->Get<float>();
    };
    // Each click flips the recording state and is also reported as a press. The overlay switches
    // between opacity 1 and 0 within the event, so it can be checked before a frame has run.
    button->handle_event(Event::click_event(0, 0));
    EXPECT_TRUE(button->get_is_binding());
    EXPECT_EQ(overlay_opacity(), 1.0f);
    // While recording the dot breathes between 0.775 and 0.925 every 1.5 s.
    clock_us = 375'000;  // a quarter period: the largest
    frame();
    const auto transform = button->get_record_dot()->get_existing_transform();
    ASSERT_NE(transform, nullptr);
    // Exactly one primitive is expected, so an update that stacked a second scale onto the first
    // would be caught.
    EXPECT_THAT(transform->GetPrimitives(), ::testing::SizeIs(1));
    button->handle_event(Event::click_event(0, 0));
    EXPECT_FALSE(button->get_is_binding());
    EXPECT_EQ(overlay_opacity(), 0.0f);
    EXPECT_EQ(presses, 2);
    // A disabled button ignores the click altogether: it is neither counted as a press nor does it
    // start a recording.
    button->set_enabled(false);
    button->handle_event(Event::click_event(0, 0));
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(button->get_is_binding());
}

TEST_F(WidgetRules, ClickableReportsLeftPressesOnly) {
    // The flag turns on dragging, which the Drag property checked at the end reflects.
    Clickable* area = id.create_element<Clickable>(root(), true);
    std::vector<std::string> log;
    area->add_pressed_callback([&](float x, float y) { log.push_back("press " + std::to_string(int(x))); });
    area->add_clicked_callback([&](float x, float) { log.push_back("click " + std::to_string(int(x))); });
    area->add_dragged_callback([&](float x, float, DragPhase p) { log.push_back("drag " + std::to_string(int(p))); });
    // Each event has its own x, so an entry in the log can be traced to the event that caused it.
    // The release at 6, the press of button 1 at 7 and the focus event leave no entry, and the
    // drag entry shows the number of its phase, 2 for Move.
    area->handle_event(Event::mouse_button_event(5, 0, 0, true));
    area->handle_event(Event::mouse_button_event(6, 0, 0, false));
    area->handle_event(Event::mouse_button_event(7, 0, 1, true));
    area->handle_event(Event::click_event(8, 0));
    area->handle_event(Event::drag_event(9, 0, DragPhase::Move));
    area->handle_event(Event::focus_event(true));
    area->set_enabled(false);
    // From here the area is disabled, so neither this press nor the click after it is logged.
    area->handle_event(Event::mouse_button_event(10, 0, 0, true));
    area->handle_event(Event::click_event(11, 0));
    EXPECT_THAT(log, ElementsAre("press 5", "click 8", "drag 2"));
    // Disabling the area stops its callbacks but leaves the Drag property as it was set at
    // creation.
    EXPECT_EQ(local(area, Rml::PropertyId::Drag)->Get<int>(), int(Rml::Style::Drag::Drag));
}

TEST_F(WidgetRules, FooterRoundsThePageWhileShown) {
    ConfigPage* page = id.create_element<ConfigPage>(root());
    // Looks the property up at each call, because its value changes between the checks.
    auto radius = [&] { return local(page, Rml::PropertyId::BorderBottomLeftRadius)->Get<float>(); };
    EXPECT_FLOAT_EQ(radius(), theme::border.radius_lg);
    page->add_footer();
    // A footer that has just been added counts as shown, so the page's own bottom corner becomes
    // square without a further call.
    EXPECT_FLOAT_EQ(radius(), 0.0f);
    page->hide_footer();
    // Hiding the footer is enough to give the page its radius back; the footer doesn't have to be
    // removed.
    EXPECT_FLOAT_EQ(radius(), theme::border.radius_lg);
}

}  // namespace
