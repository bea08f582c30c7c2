// The widgets as a user meets them: built in a shown context of the test
// host, driven by SDL mouse, key and controller events through the real
// input pump, checked by their state, and drawn in their rest, hover, focus
// and disabled looks against goldens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zarnetui_testing/ui_driver.hpp>
#include <zarnetui_testing/ui_test_host.hpp>
#include <zrml/Core.h>
#include <zrml/ElementFormControls.h>
#include <zrml/RmlSDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarnetui/file.hpp"
#include "zarnetui/ui_binding_button.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_clickable.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_radio.hpp"
#include "zarnetui/ui_select.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "zarnetui/ui_text_input.hpp"
#include "zarnetui/ui_toggle.hpp"

namespace {

using namespace zarnetui;
using zarnetui_testing::Point;
using zarnetui_testing::UiTestHost;
using ::testing::ElementsAre;

const std::filesystem::path data = ZARNETUI_TEST_DATA;

// 960 x 540: one dp is half a pixel.
class Widgets : public ::testing::Test, protected zarnetui_testing::HostDriver {
protected:
    void SetUp() override {
        UiTestHost::Options options;
        options.width = 960;
        options.height = 540;
        options.background = {0.05f, 0.05f, 0.08f, 1.0f};
        host = std::make_unique<UiTestHost>(options);
        host->start();
        id = create_context();
    }

    void TearDown() override {
        for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        if (reader_set_) {
            zarnetui::set_clipboard_reader(RmlSDL::MakeSDLClipboardReader(
                [](std::function<void()> work) { zarnetui::file::dispatch_on_ui_thread(std::move(work)); }));
        }
        host.reset();
    }

    // Runs `f` with the context open.
    template <typename F>
    auto in(F&& f) {
        return zarnetui_testing::in(id, std::forward<F>(f));
    }

    Document* root() { return id.get_root_element(); }

    // Places `element` at (left, top) in pixels.
    static void place(Element* element, float left, float top) {
        element->set_position(Position::Absolute);
        element->set_left(left, Unit::Px);
        element->set_top(top, Unit::Px);
    }

    void show() {
        show_context(id, "");
        host->frames(2);
    }

    // The middle of the element's border box, in window pixels.
    Point centre(Element* element) { return zarnetui_testing::centre(id, element); }

    void accept_button() {
        host->controller_button(SDL_CONTROLLER_BUTTON_A, true);
        host->controller_button(SDL_CONTROLLER_BUTTON_A, false);
        host->frame();
    }

    void focus(Element* element) {
        in([&] { element->focus(); });
        host->frame();
    }

    Element* focused() {
        return in([&] { return id.get_focused_element(); });
    }

    // A text field shown, the keyboard in it, whose pastes read `clipboard`
    // until the test ends.
    TextInput* field_pasting_from(std::shared_ptr<RmlSDL::ClipboardReader> clipboard) {
        zarnetui::set_clipboard_reader(std::move(clipboard));
        reader_set_ = true;
        TextInput* field = in([&] {
            auto* f = id.create_element<TextInput>(root(), true);
            place(f, 20, 20);
            f->set_width(300, Unit::Px);
            return f;
        });
        show();
        click(centre(field));
        return field;
    }

    // A key typed as SDL sends it: its key-down, the text it types, its key-up.
    void typed(SDL_Keycode key, const char* text, Uint16 mod = KMOD_NONE) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.state = SDL_PRESSED;
        down.key.windowID = SDL_GetWindowID(host->window());
        down.key.keysym.sym = key;
        down.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        down.key.keysym.mod = mod;
        host->push(down);
        if (*text != '\0') {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = down.key.windowID;
            std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
            host->push(event);
        }
        SDL_Event up = down;
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        host->push(up);
    }

    bool state(Element* element, std::string_view name) {
        return in([&] { return element->is_style_enabled(name); });
    }

    ContextId id;
    bool reader_set_ = false;
};

TEST_F(Widgets, AButtonIsPressedByClickReturnAndAcceptButNotWhileDisabled) {
    int presses = 0;
    Button* button = in([&] {
        auto* b = id.create_element<Button>(root(), "Start", ButtonStyle::Primary, ButtonSize::Medium);
        place(b, 40, 40);
        b->add_pressed_callback([&] { presses++; });
        return b;
    });
    show();
    const Point at = centre(button);

    click(at);
    EXPECT_EQ(presses, 1);
    focus(button);
    key(SDLK_RETURN);
    EXPECT_EQ(presses, 2);
    accept_button();
    EXPECT_EQ(presses, 3);

    host->mouse_move(2, 2);
    in([&] { button->set_enabled(false); });
    host->frame();
    click(at);
    focus(button);
    key(SDLK_RETURN);
    accept_button();
    EXPECT_EQ(presses, 3);
    // The pointer is over it, but a disabled button shows no hover.
    EXPECT_FALSE(state(button, hover_state));

    // Enabled again under the pointer: no hover until the pointer enters anew.
    in([&] { button->set_enabled(true); });
    host->frame();
    EXPECT_FALSE(state(button, hover_state));
    host->mouse_move(2, 2);
    host->frame();
    host->mouse_move(at.x, at.y);
    host->frame();
    EXPECT_TRUE(state(button, hover_state));
    click(at);
    focus(button);
    key(SDLK_RETURN);
    EXPECT_EQ(presses, 5);
}

TEST_F(Widgets, AConfigPageBodyScrollsWithinThePageAndFollowsTheFocus) {
    std::vector<Button*> rows;
    ScrollContainer* scroll = nullptr;
    TextInput* field = nullptr;
    ConfigPage* page = in([&] {
        Element* frame = id.create_element<Element>(root(), 0u, "div", false);
        place(frame, 20, 20);
        frame->set_width(400, Unit::Px);
        frame->set_height(300, Unit::Px);
        frame->set_display(Display::Flex);
        auto* p = id.create_element<ConfigPage>(frame);
        p->add_header();
        p->add_footer();
        scroll = id.create_element<ScrollContainer>(p->get_body()->get_left(), ScrollDirection::Vertical);
        field = id.create_element<TextInput>(scroll, true);
        field->set_width(100, Unit::Percent);
        for (int i = 0; i < 20; i++) {
            auto* row = id.create_element<Button>(scroll, "Row " + std::to_string(i), ButtonStyle::Tertiary,
                                                  ButtonSize::Medium);
            row->set_width(100, Unit::Percent);
            rows.push_back(row);
        }
        return p;
    });
    show();
    auto height = [&](Element* e) { return in([&] { return e->get_rml_element()->GetOffsetHeight(); }); };
    // The page keeps the frame's height: the body shrinks and its list scrolls.
    EXPECT_FLOAT_EQ(height(page), 300.0f);
    const float scroll_height = in([&] { return scroll->get_rml_element()->GetScrollHeight(); });
    EXPECT_GT(scroll_height, scroll->get_client_height() + 100.0f);
    EXPECT_EQ(scroll->get_scroll_top(), 0.0f);

    // Tab moves the focus down the list; the list scrolls to keep it in view.
    focus(rows[0]);
    for (int i = 1; i < 20; i++) key(SDLK_TAB);
    ASSERT_EQ(focused(), rows[19]);
    in([&] {
        EXPECT_GT(scroll->get_scroll_top(), 0.0f);
        const float bottom = rows[19]->get_absolute_top() + rows[19]->get_rml_element()->GetOffsetHeight();
        EXPECT_LE(bottom, scroll->get_absolute_top() + scroll->get_client_top() + scroll->get_client_height() + 0.5f);
    });

    // The field at the top with the keyboard; the wheel over the list takes
    // it out of sight; a letter typed into it, and BackSpace, bring it back.
    auto in_sight = [&] {
        return in([&] {
            const float top = scroll->get_absolute_top() + scroll->get_client_top();
            const float field_top = field->get_absolute_top();
            return field_top >= top - 0.5f &&
                   field_top + field->get_rml_element()->GetOffsetHeight() <= top + scroll->get_client_height() + 0.5f;
        });
    };
    for (const auto& [key_typed, text] : {std::pair{SDLK_a, "a"}, std::pair{SDLK_BACKSPACE, ""}}) {
        focus(field);
        ASSERT_EQ(focused(), field);
        const Point middle = centre(scroll);
        host->mouse_move(middle.x, middle.y);
        host->mouse_wheel(5);
        host->frame();
        ASSERT_FALSE(in_sight());
        typed(key_typed, text);
        host->frame();
        EXPECT_TRUE(in_sight());
        EXPECT_EQ(focused(), field);
    }
    EXPECT_EQ(field->get_text(), "");
}

// An image by queued source name, a missing image, and the looks of labels and pills.
TEST_F(Widgets, LabelsImagesAndPills) {
    std::vector<char> red(16 * 16 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = char(255);
        red[i + 3] = char(255);
    }
    ASSERT_TRUE(queue_image_from_bytes_rgba32("?red", red, 16, 16));
    std::vector<Label*> labels;
    PillButton *icon_only = nullptr, *text_only = nullptr;
    in([&] {
        Image* queued = id.create_element<Image>(root(), "?red");
        place(queued, 10, 10);
        queued->set_width(20, Unit::Px);
        queued->set_height(20, Unit::Px);
        Image* missing = id.create_element<Image>(root(), "?never-queued");
        place(missing, 40, 10);
        missing->set_width(20, Unit::Px);
        missing->set_height(20, Unit::Px);
        for (uint32_t style = 0; style < 5; style++) {
            labels.push_back(id.create_element<Label>(root(), "Text", static_cast<LabelStyle>(style)));
        }
        icon_only = id.create_element<PillButton>(root(), "", "icons/X.svg");
        text_only = id.create_element<PillButton>(root(), "Quit", "");
    });
    show();
    const zrml_testing::Image image = host->read_target();
    EXPECT_EQ(image.At(20, 20).red, 255);
    EXPECT_EQ(image.At(20, 20).green, 0);
    EXPECT_EQ(image.At(50, 20), image.At(70, 20));  // nothing drawn

    in([&] {
        // Font size in pixels (dp / 2) by label style; the last inherits the body's.
        const float body = root()->get_rml_element()->GetComputedValues().font_size;
        const float expected[] = {9.0f, 10.0f, 14.0f, 18.0f, body};
        for (std::size_t i = 0; i < labels.size(); i++) {
            EXPECT_FLOAT_EQ(labels[i]->get_rml_element()->GetComputedValues().font_size, expected[i]) << i;
            EXPECT_EQ(labels[i]->get_rml_element()->GetInnerRML(), "Text");
        }
        ASSERT_NE(icon_only->get_icon(), nullptr);
        EXPECT_EQ(icon_only->get_label(), nullptr);
        EXPECT_EQ(text_only->get_icon(), nullptr);
        ASSERT_NE(text_only->get_label(), nullptr);
        EXPECT_EQ(text_only->get_label()->get_rml_element()->GetComputedValues().margin_left.value, 0.0f);
    });
}

TEST_F(Widgets, ARadioIsChosenByArrowsAndClicks) {
    std::vector<uint32_t> changes;
    Radio* radio = in([&] {
        auto* r = id.create_element<Radio>(root());
        place(r, 40, 40);
        for (const char* name : {"Low", "Medium", "High"}) r->add_option(name);
        r->add_index_changed_callback([&](uint32_t i) { changes.push_back(i); });
        return r;
    });
    show();
    const auto& options = radio->get_options();
    EXPECT_TRUE(state(options[0], checked_state));

    // Arrows move the focus along the row; Return chooses the focused option.
    focus(options[0]);
    key(SDLK_RIGHT);
    key(SDLK_RIGHT);
    EXPECT_EQ(focused(), options[2]);
    EXPECT_TRUE(changes.empty());
    key(SDLK_RETURN);
    EXPECT_THAT(changes, ElementsAre(2u));
    EXPECT_TRUE(state(options[2], checked_state));
    EXPECT_FALSE(state(options[0], checked_state));
    key(SDLK_LEFT);
    EXPECT_EQ(focused(), options[1]);

    // A click chooses and focuses; a click on the chosen option reports nothing.
    click(centre(options[0]));
    click(centre(options[0]));
    EXPECT_THAT(changes, ElementsAre(2u, 0u));
    EXPECT_EQ(focused(), options[0]);
    EXPECT_EQ(in([&] { return radio->get_input_value_u32(); }), 0u);

    // Locked: clicks do nothing and only the chosen option stays usable.
    in([&] {
        for (RadioOption* option : options) option->set_locked(true);
    });
    host->frame();
    click(centre(options[1]));
    EXPECT_EQ(radio->get_index(), 0u);
    EXPECT_THAT(changes, ElementsAre(2u, 0u));
    EXPECT_FALSE(state(options[0], disabled_state));
    EXPECT_TRUE(state(options[1], disabled_state));
    in([&] {
        EXPECT_TRUE(options[0]->is_focusable());
        EXPECT_FALSE(options[1]->is_focusable());
    });
}

TEST_F(Widgets, ASelectIsOpenedAndChosenByKeysAndByClicks) {
    std::vector<std::string> changes;
    Select* select = in([&] {
        auto* s = id.create_element<Select>(root(),
                                            std::vector<SelectOption>{{"Windowed", "window"},
                                                                      {"Full screen", "full"},
                                                                      {"Borderless", "borderless"}},
                                            "full");
        place(s->get_wrapper(), 40, 40);
        s->get_wrapper()->set_width(300, Unit::Px);
        s->add_change_callback(
            [&](SelectOption& option, int index) { changes.push_back(option.value + " " + std::to_string(index)); });
        return s;
    });
    show();
    auto* control = static_cast<Rml::ElementFormControlSelect*>(select->get_rml_element());
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_TRUE(in([&] { return select->get_option_elements()[1]->is_active(); }));

    // Return on the focused select opens it; Down moves, Return chooses.
    focus(select);
    key(SDLK_RETURN);
    host->frame();
    EXPECT_TRUE(control->IsSelectBoxVisible());
    EXPECT_TRUE(select->is_open());
    // The caret points up while the list is open, down again once it closes.
    auto caret_angle = [&] {
        return in([&] {
            const auto transform = select->get_caret()->get_existing_transform();
            for (const Rml::TransformPrimitive& p : transform ? transform->GetPrimitives() : Rml::Transform::PrimitiveList{}) {
                if (const auto* r = std::get_if<Rml::Transforms::Rotate2D>(&p.primitive)) return r->angle.number;
            }
            return -1.0f;
        });
    };
    EXPECT_EQ(caret_angle(), 180.0f);
    key(SDLK_DOWN);
    EXPECT_EQ(focused(), select->get_option_elements()[2]);
    key(SDLK_RETURN);
    host->frame();
    EXPECT_FALSE(select->is_open());
    EXPECT_THAT(changes, ElementsAre("borderless 2"));
    EXPECT_EQ(select->get_selected_index(), 2);
    EXPECT_EQ(focused(), select);
    EXPECT_EQ(caret_angle(), 0.0f);
    EXPECT_EQ(in([&] { return control->GetValueElement()->GetInnerRML(); }), "Borderless");
    in([&] {
        EXPECT_FALSE(select->get_option_elements()[1]->is_active());
        EXPECT_TRUE(select->get_option_elements()[2]->is_active());
    });

    // A click opens it and a click on an entry chooses that entry.
    click(centre(select));
    host->frame();
    ASSERT_TRUE(control->IsSelectBoxVisible());
    click(centre(select->get_option_elements()[0]));
    host->frame();
    EXPECT_FALSE(control->IsSelectBoxVisible());
    EXPECT_THAT(changes, ElementsAre("borderless 2", "window 0"));
    EXPECT_EQ(select->get_selected_index(), 0);
}

TEST_F(Widgets, ASelectWithAnUnmatchedValueSelectsNothing) {
    Select* select = in([&] {
        return id.create_element<Select>(root(), std::vector<SelectOption>{{"A", "a"}, {"B", "b"}}, "c");
    });
    show();
    EXPECT_EQ(select->get_selected_index(), -1);
    in([&] {
        for (Option* option : select->get_option_elements()) EXPECT_FALSE(option->is_active());
    });
    EXPECT_EQ(static_cast<Rml::ElementFormControlSelect*>(select->get_rml_element())->GetSelection(), -1);
}

TEST_F(Widgets, ASliderFollowsDragsAndStepsAndNeverReportsNaN) {
    std::vector<double> changes;
    Slider* slider = in([&] {
        auto* s = id.create_element<Slider>(root(), SliderType::Integer);
        place(s, 40, 40);
        s->set_width(440, Unit::Px);
        s->set_step_value(5);
        s->add_value_changed_callback([&](double v) { changes.push_back(v); });
        return s;
    });
    show();
    Clickable* bar = slider->get_bar();
    const auto [left, width] = in([&] { return std::pair(bar->get_absolute_left(), bar->get_client_width()); });
    ASSERT_GT(width, 100.0f);
    const int y = centre(bar).y;

    // Drag the handle from 50 to 80 % and beyond the bar's right end.
    const Point handle = centre(slider->get_handle());
    host->mouse_move(handle.x, handle.y);
    host->mouse_button(handle.x, handle.y, true);
    host->frame();
    host->mouse_move(int(left + 0.8f * width), y);
    host->frame();
    EXPECT_DOUBLE_EQ(slider->get_value(), 80.0);
    EXPECT_EQ(focused(), slider);
    host->mouse_move(int(left + width + 60), y);
    host->frame();
    host->mouse_button(int(left + width + 60), y, false);
    host->frame();
    EXPECT_DOUBLE_EQ(slider->get_value(), 100.0);
    ASSERT_FALSE(changes.empty());
    EXPECT_DOUBLE_EQ(changes.back(), 100.0);
    EXPECT_EQ(in([&] { return slider->get_value_label()->get_rml_element()->GetInnerRML(); }), "100");

    // Keys step by 5 and stop at the ends; a step of 0 makes them inert.
    changes.clear();
    key(SDLK_RIGHT);
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    EXPECT_THAT(changes, ElementsAre(95.0, 90.0));
    EXPECT_EQ(focused(), slider);  // left and right do not move the focus
    in([&] { slider->set_step_value(0); });
    key(SDLK_LEFT);
    EXPECT_EQ(changes.size(), 2u);

    // An empty range: a press reports the minimum and the handle sits at the start.
    changes.clear();
    in([&] {
        slider->set_min_value(30);
        slider->set_max_value(30);
        slider->set_value(50);  // stored as it is
    });
    host->frame();
    click(Point{int(left + 0.7f * width), y});
    EXPECT_THAT(changes, ElementsAre(30.0));
    in([&] {
        const Rml::Property* handle_left = slider->get_handle()->get_rml_element()->GetLocalProperty(Rml::PropertyId::Left);
        ASSERT_NE(handle_left, nullptr);
        EXPECT_EQ(handle_left->Get<float>(), 0.0f);
    });

    // A bar of no width: a press changes nothing.
    changes.clear();
    in([&] {
        slider->set_max_value(100);
        bar->set_flex_grow(0);
        bar->set_width(0, Unit::Px);
    });
    host->frame();
    in([&] {
        ASSERT_EQ(bar->get_client_width(), 0.0f);
        slider->update_value_from_mouse(bar->get_absolute_left());
    });
    EXPECT_TRUE(changes.empty());
    EXPECT_DOUBLE_EQ(slider->get_value(), 30.0);
}

TEST_F(Widgets, ATabChangeCanBeVetoed) {
    std::vector<int> reported;
    TabSet* tabs = in([&] {
        auto* t = id.create_element<TabSet>(root());
        place(t, 20, 20);
        for (const char* name : {"General", "Controls", "Graphics"}) t->add_tab(name);
        // The owner refuses to leave tab 0 for tab 2 and puts the set back.
        t->set_change_tab_callback([&reported, t](int index) {
            reported.push_back(index);
            if (index == 2) t->set_active_tab(0, false);
        });
        return t;
    });
    show();
    click(centre(tabs->get_tabs()[2]));
    EXPECT_THAT(reported, ElementsAre(2));
    EXPECT_EQ(tabs->get_active_tab(), 0);
    EXPECT_TRUE(state(tabs->get_tabs()[0], checked_state));
    EXPECT_FALSE(state(tabs->get_tabs()[2], checked_state));
    click(centre(tabs->get_tabs()[1]));
    click(centre(tabs->get_tabs()[1]));  // already active: nothing
    EXPECT_THAT(reported, ElementsAre(2, 1));
    EXPECT_EQ(tabs->get_active_tab(), 1);
    // Return on a focused tab selects it like a click.
    focus(tabs->get_tabs()[2]);
    key(SDLK_RETURN);
    EXPECT_THAT(reported, ElementsAre(2, 1, 2));
}

TEST_F(Widgets, TextInputReportsEveryEditAndHidesPasswords) {
    std::vector<std::string> seen;
    TextInput *field = nullptr, *password = nullptr;
    in([&] {
        field = id.create_element<TextInput>(root(), true);
        place(field, 20, 20);
        field->set_width(300, Unit::Px);
        field->add_text_changed_callback([&](const std::string& text) {
            // Stored before the callbacks run.
            seen.push_back(text + (field->get_text() == text ? "" : " (stale)"));
        });
        field->set_text("ab");
        password = id.create_element<TextInput>(root(), false);
        place(password, 20, 80);
    });
    show();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(field->get_text(), "ab");

    click(centre(field));
    key(SDLK_END);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(host->window());
    std::snprintf(text.text.text, sizeof text.text.text, "c");
    host->push(text);
    host->frame();
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    EXPECT_THAT(seen, ElementsAre("abc", "ab", "a"));
    EXPECT_EQ(field->get_text(), "a");
    EXPECT_TRUE(state(field, focus_state));

    in([&] {
        EXPECT_EQ(password->get_rml_element()->GetAttribute<std::string>("type", ""), "password");
        password->set_text("hunter2");
        auto* control = static_cast<Rml::ElementFormControlInput*>(password->get_rml_element());
        EXPECT_TRUE(control->IsPassword());
        EXPECT_EQ(control->GetDisplayText().find("hunter2"), std::string::npos);
    });
}

// A text field that has the keyboard keeps it, and its caret, whatever the
// pointer does and however the field got the keyboard: a move of any size
// takes the mouse up (which hides the keyboard's focus elsewhere), and so
// does a press on a scroll bar (its thumb clicked or dragged, its track)
// and a press of a button that moves no focus (middle, right, the extra
// ones) anywhere, wherever the pointer came from, but the letters typed
// after it still go into the field. A click elsewhere takes the keyboard
// from it, and so does the mouse taken up once the field is no longer shown.
TEST_F(Widgets, ATextFieldKeepsTheKeyboardWhateverThePointerDoes) {
    const Point empty{900, 500};
    // Another context for each case: Before (a button), then the field, the
    // field the autofocus element when the page is to open on it, and a
    // list that scrolls (100 px of 400: a 25 px thumb on a 100 px track).
    struct Page {
        ContextId context;
        Button* before = nullptr;
        TextInput* field = nullptr;
        Element* list = nullptr;
    };
    auto make_page = [&](bool opens_on_field) {
        Page page{create_context()};
        zarnetui_testing::in(page.context, [&] {
            Document* body = page.context.get_root_element();
            page.before = page.context.create_element<Button>(body, "Before", ButtonStyle::Primary, ButtonSize::Medium);
            place(page.before, 20, 20);
            page.field = page.context.create_element<TextInput>(body, true);
            place(page.field, 20, 120);
            page.field->set_width(300, Unit::Px);
            if (opens_on_field) page.context.set_autofocus_element(page.field);
            page.list = page.context.create_element<Element>(body, 0u, "div");
            place(page.list, 600, 300);
            page.list->set_width(100, Unit::Px);
            page.list->set_height(100, Unit::Px);
            page.list->set_overflow_y(Overflow::Auto);
            page.context.create_element<Element>(page.list, 0u, "div")->set_height(400, Unit::Px);
        });
        return page;
    };
    // The list moved so that its thumb (at its top) is `dx` px right of `p`.
    auto list_beside = [&](const Page& page, Point p, int dx) {
        const Point thumb = zarnetui_testing::in(page.context, [&] {
            Rml::Element* e = page.list->get_rml_element();
            page.list->set_left(float(p.x + dx) - (e->GetClientWidth() + e->GetScrollbarSize().x / 2), Unit::Px);
            page.list->set_top(float(p.y - 12), Unit::Px);
            return Point{p.x + dx, p.y};
        });
        host->frame();
        return thumb;
    };
    auto list_scrolled = [&](const Page& page) {
        return zarnetui_testing::in(page.context, [&] { return page.list->get_rml_element()->GetScrollTop(); });
    };
    auto focused_in = [&](const Page& page) {
        return zarnetui_testing::in(page.context, [&] { return page.context.get_focused_element(); });
    };
    auto caret = [&](const Page& page) {
        return zarnetui_testing::in(page.context, [&] {
            return static_cast<Rml::ElementFormControlInput*>(page.field->get_rml_element())->GetCaretIndex();
        });
    };

    enum class Way { click, tab, arrow, page_opens };
    // After the move, a press on the list's scroll bar: the thumb clicked
    // or dragged 40 px down, or the track clicked below the thumb; the
    // pointer comes to it from 50 px away (the move's). Or a click on empty
    // page space 50 px away, or on the field itself.
    enum class Press { none, thumb_click, thumb_drag, track_click, empty_click, field_click };
    struct Move {
        const char* name;
        int dx, dy;
        bool window_moved = false;  // as a window manager moving the window leaves it under the pointer
        Press press = Press::none;
        Uint8 button = SDL_BUTTON_LEFT;  // the press's
    };
    const std::pair<Way, const char*> ways[] = {
        {Way::click, "a click"}, {Way::tab, "Tab"}, {Way::arrow, "Down"}, {Way::page_opens, "the page opening"}};
    const Move moves[] = {{"the pointer still", 0, 0},
                          {"a move of 40 px", 40, 0},
                          {"a move of 150 px", 150, 0},
                          {"a move of 150 px down", 0, 150},
                          {"a move across the window", -800, -400},
                          {"the window moved", -300, -200, true},
                          {"a click on the thumb 50 px away", 0, 0, false, Press::thumb_click},
                          {"a drag of the thumb 50 px away", 0, 0, false, Press::thumb_drag},
                          {"a click on the track 50 px away", 0, 0, false, Press::track_click},
                          {"a move of 150 px, then a drag of the thumb", 150, 0, false, Press::thumb_drag},
                          {"a middle click on the thumb 50 px away", 0, 0, false, Press::thumb_click, SDL_BUTTON_MIDDLE},
                          {"a right click on the thumb 50 px away", 0, 0, false, Press::thumb_click, SDL_BUTTON_RIGHT},
                          {"a middle click on the track 50 px away", 0, 0, false, Press::track_click, SDL_BUTTON_MIDDLE},
                          {"a middle click on empty space 50 px away", 0, 0, false, Press::empty_click,
                           SDL_BUTTON_MIDDLE},
                          {"a right click on empty space 50 px away", 0, 0, false, Press::empty_click,
                           SDL_BUTTON_RIGHT},
                          {"a back button click on empty space 50 px away", 0, 0, false, Press::empty_click,
                           SDL_BUTTON_X1},
                          {"a forward button click on empty space 50 px away", 0, 0, false, Press::empty_click,
                           SDL_BUTTON_X2},
                          {"a move of 150 px, then a middle click on the thumb", 150, 0, false, Press::thumb_click,
                           SDL_BUTTON_MIDDLE},
                          {"a move of 150 px left, then a right click on empty space", -150, 0, false, Press::empty_click,
                           SDL_BUTTON_RIGHT},
                          {"a middle click on the field", 0, 0, false, Press::field_click, SDL_BUTTON_MIDDLE}};
    for (const auto& [way, way_name] : ways) {
        for (const Move& move : moves) {
            SCOPED_TRACE(std::string(way_name) + ", then " + move.name);
            const Page page = make_page(way == Way::page_opens);
            // The mouse up, over nothing, the keyboard's focus hidden.
            click(empty);
            Point last = empty;
            if (way == Way::page_opens) {
                key(SDLK_DOWN);
                show_context(page.context, "");
                host->frames(2);
            } else {
                show_context(page.context, "");
                host->frames(2);
            }
            switch (way) {
            case Way::click:
                last = centre(page.field);
                click(last);
                break;
            case Way::tab:
            case Way::arrow:
                zarnetui_testing::in(page.context, [&] { page.before->focus(); });
                key(way == Way::tab ? SDLK_TAB : SDLK_DOWN);
                break;
            case Way::page_opens: break;
            }
            ASSERT_EQ(focused_in(page), page.field);
            typed(SDLK_a, "a");
            host->frame();
            if (move.window_moved) {
                for (Uint8 change : {SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_ENTER}) {
                    SDL_Event window{};
                    window.type = SDL_WINDOWEVENT;
                    window.window.windowID = SDL_GetWindowID(host->window());
                    window.window.event = change;
                    host->push(window);
                }
            }
            if (move.dx != 0 || move.dy != 0) host->mouse_move(last.x + move.dx, last.y + move.dy);
            host->frame();
            if (move.press != Press::none) {
                const Point from{last.x + move.dx, last.y + move.dy};
                Point at = from;
                switch (move.press) {
                case Press::thumb_click:
                case Press::thumb_drag:
                case Press::track_click: {
                    const Point thumb = list_beside(page, from, 50);
                    at = move.press == Press::track_click ? Point{thumb.x, thumb.y + 60} : thumb;
                    break;
                }
                case Press::empty_click:
                    at = Point{from.x, from.y < 270 ? from.y + 50 : from.y - 50};
                    ASSERT_TRUE(zarnetui_testing::in(page.context, [&] {
                        Rml::Element* body = page.context.get_root_element()->get_rml_element();
                        return body->GetContext()->GetElementAtPoint({float(at.x), float(at.y)}) == body;
                    })) << "the press is on empty page space";
                    break;
                case Press::field_click: at = centre(page.field); break;
                case Press::none: break;
                }
                host->mouse_move(at.x, at.y);
                host->mouse_button(at.x, at.y, true, move.button);
                host->frame();
                if (move.press == Press::thumb_drag) {
                    host->mouse_move(at.x, at.y + 40);
                    host->frame();
                }
                host->mouse_button(at.x, at.y + (move.press == Press::thumb_drag ? 40 : 0), false, move.button);
                host->frame();
                // A left press on the bar went to it; no other press scrolls.
                const bool scrolls = move.button == SDL_BUTTON_LEFT &&
                                     (move.press == Press::thumb_drag || move.press == Press::track_click);
                EXPECT_EQ(list_scrolled(page) > 0, scrolls);
            }
            typed(SDLK_b, "b");
            host->frame();
            EXPECT_EQ(page.field->get_text(), "ab");
            EXPECT_EQ(focused_in(page), page.field);
            EXPECT_EQ(caret(page), 2);
            hide_context(page.context);
            destroy_context(page.context);
        }
    }

    // The field hidden while it has the keyboard (not displayed, or
    // invisible): the mouse taken up takes the keyboard from it.
    for (const bool displayed : {false, true}) {
        SCOPED_TRACE(displayed ? "the field made invisible" : "the field no longer displayed");
        const Page page = make_page(false);
        click(empty);
        show_context(page.context, "");
        host->frames(2);
        zarnetui_testing::in(page.context, [&] { page.before->focus(); });
        key(SDLK_TAB);
        ASSERT_EQ(focused_in(page), page.field);
        typed(SDLK_a, "a");
        host->frame();
        zarnetui_testing::in(page.context, [&] {
            if (displayed) {
                page.field->set_visibility(Visibility::Hidden);
            } else {
                page.field->set_display(Display::None);
            }
        });
        host->frame();
        host->mouse_move(empty.x - 150, empty.y);
        host->frame();
        typed(SDLK_b, "b");
        host->frame();
        EXPECT_EQ(page.field->get_text(), "a");
        EXPECT_NE(focused_in(page), page.field);
        hide_context(page.context);
        destroy_context(page.context);
    }

    // A click elsewhere, then letters: they do not go into the field, also
    // where the press focuses nothing (the page takes no focus there).
    for (const bool page_takes_focus : {true, false}) {
        SCOPED_TRACE(page_takes_focus ? "a click on the page" : "a click on a page that takes no focus");
        const Page page = make_page(false);
        if (!page_takes_focus) {
            zarnetui_testing::in(page.context, [&] { page.context.get_root_element()->set_focusable(false); });
        }
        show_context(page.context, "");
        host->frames(2);
        click(centre(page.field));
        typed(SDLK_a, "a");
        host->frame();
        click(empty);
        typed(SDLK_b, "b");
        host->frame();
        EXPECT_EQ(page.field->get_text(), "a");
        EXPECT_NE(focused_in(page), page.field);
        hide_context(page.context);
        destroy_context(page.context);
    }
}

// A click on a page's Back, in keyboard mode, whose handler closes the page
// and puts the focus on the button that opened it: the focus stays there
// and the next Return presses that button, whether the press and release
// reach the UI in one frame (a busy program) or the button is held a while.
TEST_F(Widgets, TheFocusAClickHandlerGivesStaysWhenPressAndReleaseShareAFrame) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held a while" : "press and release in one frame");
        int opened = 0;
        const ContextId page = create_context();
        Button* open = in([&] {
            root()->clear_children();
            auto* b = id.create_element<Button>(root(), "Open", ButtonStyle::Primary, ButtonSize::Medium);
            place(b, 40, 40);
            b->add_pressed_callback([&] { opened++; });
            return b;
        });
        Button* back = zarnetui_testing::in(page, [&] {
            Document* body = page.get_root_element();
            auto* b = page.create_element<Button>(body, "Back", ButtonStyle::Secondary, ButtonSize::Medium);
            place(b, 500, 300);
            b->add_pressed_callback([&, page] {
                hide_context(page);
                run_in_context(id, [&] { open->focus(); });
            });
            return b;
        });
        show();
        show_context(page, "");
        host->frames(2);
        const Point at = zarnetui_testing::centre(page, back);
        zarnetui_testing::in(page, [&] { back->focus(); });
        key(SDLK_LEFT);  // keyboard mode
        host->mouse_move(at.x, at.y);
        host->mouse_button(at.x, at.y, true);
        if (held) host->frames(2);
        host->mouse_button(at.x, at.y, false);
        host->frame();
        EXPECT_EQ(focused(), open);
        key(SDLK_RETURN);
        EXPECT_EQ(opened, 1);
        destroy_context(page);
    }
}

// Keys and a click that reach the UI in one frame, the first of them
// building the part of the page above a field (its text shows from the next
// frame): the click goes to the field where the frame draws it, and what is
// typed after it goes there.
TEST_F(Widgets, AClickAmongKeysOfOneFrameGoesWhereThePageTheyBuiltIsDrawn) {
    Element* rows = nullptr;
    TextInput* field = nullptr;
    Button* open = in([&] {
        auto* button = id.create_element<Button>(root(), "Open", ButtonStyle::Primary, ButtonSize::Medium);
        place(button, 600, 20);
        rows = id.create_element<Element>(root(), 0u, "div");
        place(rows, 20, 20);
        rows->set_width(300, Unit::Px);
        button->add_pressed_callback([&] {
            rows->clear_children();
            std::string words;
            for (int i = 0; i < 40; i++) words += "word ";
            id.create_element<Label>(rows, words, LabelStyle::Normal);
            field = id.create_element<TextInput>(rows, true);
            field->set_width(300, Unit::Px);
        });
        return button;
    });
    show();
    // Built once, a frame at a time: where the field is drawn.
    focus(open);
    key(SDLK_RETURN);
    host->frames(2);
    ASSERT_NE(field, nullptr);
    const Point at = centre(field);
    ASSERT_GT(at.y, 60) << "the text above the field takes lines";

    // Again, every key and the click in one frame.
    focus(open);
    host->key_down(SDLK_RETURN);
    host->key_up(SDLK_RETURN);
    typed(SDLK_TAB, "");
    typed(SDLK_a, "a");
    typed(SDLK_b, "b");
    host->mouse_move(at.x, at.y);
    host->mouse_button(at.x, at.y, true);
    host->mouse_button(at.x, at.y, false);
    typed(SDLK_e, "e");
    host->frame();
    EXPECT_EQ(field->get_text(), "abe");
    EXPECT_EQ(focused(), field);
}

// A clipboard whose owner answers when the test says.
class HeldClipboard : public RmlSDL::ClipboardReader {
public:
    uint64_t Request() override {
        std::lock_guard lock(mutex_);
        reads_.push_back(std::nullopt);
        return reads_.size();
    }
    std::optional<std::string> Take(uint64_t ticket) override {
        std::lock_guard lock(mutex_);
        if (ticket == 0 || ticket > reads_.size()) return std::string();
        return reads_[ticket - 1];
    }
    void Forget(uint64_t ticket) override {
        std::lock_guard lock(mutex_);
        forgotten_.push_back(ticket);
    }
    std::vector<uint64_t> forgotten() {
        std::lock_guard lock(mutex_);
        return forgotten_;
    }
    void answer(uint64_t ticket, const std::string& text) {
        std::lock_guard lock(mutex_);
        reads_.at(ticket - 1) = text;
    }
    size_t requests() {
        std::lock_guard lock(mutex_);
        return reads_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::optional<std::string>> reads_;
    std::vector<uint64_t> forgotten_;
};

// A paste goes where its key was typed: its read starts as the key is
// queued, and the keys typed after it wait for the clipboard's answer while
// the UI goes on drawing; the field taking the keyboard reads nothing.
TEST_F(Widgets, APasteGoesWhereItsKeyWasTypedOnceTheClipboardAnswers) {
    auto clipboard = std::make_shared<HeldClipboard>();
    TextInput* field = field_pasting_from(clipboard);
    EXPECT_EQ(clipboard->requests(), 0u);
    typed(SDLK_a, "a");
    typed(SDLK_v, "", KMOD_LCTRL);
    typed(SDLK_b, "b");
    typed(SDLK_v, "", KMOD_LCTRL);
    typed(SDLK_c, "c");
    host->frames(3);
    EXPECT_EQ(clipboard->requests(), 2u) << "a read for each paste key, as it was queued";
    EXPECT_EQ(field->get_text(), "a");
    clipboard->answer(2, "[second]");
    host->frames(2);
    EXPECT_EQ(field->get_text(), "a") << "the second paste waits behind the first";
    clipboard->answer(1, "[first]");
    host->frame();
    EXPECT_EQ(field->get_text(), "a[first]b[second]c");
    EXPECT_TRUE(clipboard->forgotten().empty());
}

// Quitting hands the UI what is queued for it: a paste waiting for its read
// waits for the read, and the keys after it follow it into the field; one
// whose read does not end within the quit's bound is given up, its read let
// go, and the keys after it still arrive.
TEST_F(Widgets, AtAQuitThePasteWaitingAndTheKeysAfterItReachTheField) {
    auto clipboard = std::make_shared<HeldClipboard>();
    TextInput* field = field_pasting_from(clipboard);
    typed(SDLK_a, "a");
    typed(SDLK_v, "", KMOD_LCTRL);
    typed(SDLK_b, "b");
    host->frames(2);
    EXPECT_EQ(field->get_text(), "a");
    int looks = 0;
    zarnetui::apply_queued_input(std::chrono::hours(1), [&] {
        if (++looks == 3) clipboard->answer(1, "[first]");
    });
    EXPECT_EQ(field->get_text(), "a[first]b");
    typed(SDLK_v, "", KMOD_LCTRL);
    typed(SDLK_c, "c");
    host->frames(2);
    zarnetui::apply_queued_input(std::chrono::milliseconds(0), {});
    EXPECT_EQ(field->get_text(), "a[first]bc");
    EXPECT_EQ(clipboard->forgotten(), std::vector<uint64_t>{2});
}

TEST_F(Widgets, AToggleSlidesOverInjectedTime) {
    std::vector<bool> changes;
    Toggle* toggle = in([&] {
        auto* t = id.create_element<Toggle>(root(), ToggleSize::Medium);
        place(t, 40, 40);
        t->add_checked_callback([&](bool on) { changes.push_back(on); });
        return t;
    });
    show();
    EXPECT_FLOAT_EQ(toggle->get_floater_left(), 6.0f);

    // A click reports at once; the floater covers 28 dp at 740 dp/s.
    click(centre(toggle));
    EXPECT_THAT(changes, ElementsAre(true));
    EXPECT_TRUE(state(toggle, checked_state));
    host->advance_time_us(10'000);
    host->frame();
    EXPECT_NEAR(toggle->get_floater_left(), 6.0f + 7.4f, 1e-3);
    host->advance_time_us(10'000);
    host->frame();
    EXPECT_NEAR(toggle->get_floater_left(), 6.0f + 14.8f, 1e-3);
    // A click mid-slide turns it around from where it is.
    click(centre(toggle));
    host->advance_time_us(10'000);
    host->frame();
    EXPECT_NEAR(toggle->get_floater_left(), 6.0f + 7.4f, 1e-3);
    // A long pause ends the slide in one step.
    host->advance_time_us(1'000'000);
    host->frame();
    EXPECT_FLOAT_EQ(toggle->get_floater_left(), 6.0f);
    EXPECT_THAT(changes, ElementsAre(true, false));

    // Silent and immediate from code; disabled, clicks and hovers do nothing.
    in([&] { toggle->set_checked(true); });
    EXPECT_FLOAT_EQ(toggle->get_floater_left(), 34.0f);
    host->mouse_move(2, 2);
    in([&] { toggle->set_enabled(false); });
    host->frame();
    click(centre(toggle));
    EXPECT_TRUE(toggle->is_checked());
    EXPECT_FALSE(state(toggle, hover_state));
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(Widgets, AnIconToggleSwapsItsIconsAndColours) {
    IconToggle* toggle = in([&] {
        auto* t = id.create_element<IconToggle>(root(), "icons/Keyboard.svg", "icons/Cont.svg", ToggleSize::Large);
        place(t, 40, 40);
        return t;
    });
    show();
    auto look = [&] {
        return in([&] {
            auto opacity = [](Element* e) { return e->get_rml_element()->GetComputedValues().opacity; };
            const Rml::Colourb floater = toggle->get_floater()->get_rml_element()->GetComputedValues().background_color;
            return std::tuple(opacity(toggle->get_first_icon()), opacity(toggle->get_second_icon()), floater);
        });
    };
    auto colour = [](theme::color c) {
        const Color v = theme::get_theme_color(c);
        return Rml::Colourb(v.r, v.g, v.b, v.a);
    };
    EXPECT_EQ(look(), std::tuple(1.0f, 0.5f, colour(theme::color::Secondary)));
    click(centre(toggle));
    host->advance_time_us(1'000'000);
    host->frame();
    EXPECT_EQ(look(), std::tuple(0.5f, 1.0f, colour(theme::color::Primary)));
    EXPECT_FLOAT_EQ(toggle->get_floater_left(), 80.0f);
}

// ---- goldens -----------------------------------------------------------------

zrml_testing::Image crop(const zrml_testing::Image& image, int x, int y, int width, int height) {
    zrml_testing::Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (int row = 0; row < height; row++) {
        const auto* from = &image.rgba[(std::size_t(y + row) * image.width + x) * 4];
        std::copy(from, from + width * 4, &out.rgba[std::size_t(row) * width * 4]);
    }
    return out;
}

struct Family {
    const char* name;
    // Builds one widget under `root`; returns the element to place and the
    // one that takes hover, focus and the disabled state.
    std::function<std::pair<Element*, Element*>(ContextId, Element* root)> build;
};

std::ostream& operator<<(std::ostream& out, const Family& family) { return out << family.name; }

const Family families[] = {
    {"button",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* b = id.create_element<Button>(root, "Play", ButtonStyle::Primary, ButtonSize::Large);
         return {b, b};
     }},
    {"icon_button",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* b = id.create_element<IconButton>(root, "icons/Trash.svg", ButtonStyle::Danger, IconButtonSize::Large);
         return {b, b};
     }},
    {"pill_button",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* b = id.create_element<PillButton>(root, "Reset", "icons/Reset.svg", ButtonStyle::Secondary);
         return {b, b};
     }},
    {"binding_button",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         Element* cell = id.create_element<Element>(root, 0u, "div", false);
         cell->set_display(Display::Flex);
         cell->set_width(200, Unit::Px);
         auto* b = id.create_element<BindingButton>(cell, "UNKNOWN");
         return {cell, b};
     }},
    {"radio",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* r = id.create_element<Radio>(root);
         r->add_option("On");
         r->add_option("Off");
         return {r, r->get_options()[1]};
     }},
    {"select",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* s = id.create_element<Select>(root, std::vector<SelectOption>{{"Native", "n"}, {"Stretch", "s"}}, "n");
         s->get_wrapper()->set_width(200, Unit::Px);
         return {s->get_wrapper(), s};
     }},
    {"slider",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* s = id.create_element<Slider>(root, SliderType::Percent);
         s->set_width(200, Unit::Px);
         s->set_value(40);
         return {s, s};
     }},
    {"tab",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* t = id.create_element<TabSet>(root);
         t->add_tab("Audio");
         t->add_tab("Video");
         return {t, t->get_tabs()[1]};
     }},
    {"text_input",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* t = id.create_element<TextInput>(root, true);
         t->set_width(200, Unit::Px);
         t->set_text("Player");
         return {t, t};
     }},
    {"toggle",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* t = id.create_element<Toggle>(root, ToggleSize::Large);
         return {t, t};
     }},
    {"icon_toggle",
     [](ContextId id, Element* root) -> std::pair<Element*, Element*> {
         auto* t = id.create_element<IconToggle>(root, "icons/Keyboard.svg", "icons/Cont.svg", ToggleSize::Medium);
         t->set_checked(true);
         return {t, t};
     }},
};

class WidgetLooks : public Widgets, public ::testing::WithParamInterface<Family> {};

// One strip per family: rest, hover, focus and disabled, left to right.
TEST_P(WidgetLooks, MatchTheirGoldens) {
    constexpr int cell = 240;
    constexpr int strip_height = 100;
    std::vector<Element*> targets;
    in([&] {
        for (int i = 0; i < 4; i++) {
            auto [placed, target] = GetParam().build(id, root());
            place(placed, float(cell * i + 20), 30);
            targets.push_back(target);
        }
        targets[3]->set_enabled(false);
    });
    show();
    const Point over = centre(targets[1]);
    host->mouse_move(over.x, over.y);
    host->frame();
    focus(targets[2]);
    host->frames(2);
    ASSERT_EQ(focused(), targets[2]);
    const zrml_testing::Image strip = crop(host->read_target(), 0, 0, 960, strip_height);
    const zrml_testing::GoldenResult result = zrml_testing::CompareWithGolden(
        strip, (data / "goldens" / ("widgets_" + std::string(GetParam().name) + ".png")).string());
    EXPECT_TRUE(result.ok) << result.message;
}

INSTANTIATE_TEST_SUITE_P(Families, WidgetLooks, ::testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
