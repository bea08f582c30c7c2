// Elements: engine events turned into UI events through synthetic mouse and
// keys, state styles, disabled propagation, text, children and selects.

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "core/ui_context_internal.hpp"
#include "ui_fixture.hpp"

namespace {

using namespace ui_test;
using Lines = std::vector<std::string>;

// Fixture of the tests below: each gets its own context, and the Recorder elements append what
// reaches them to one shared log. The input helpers take ui_state_mutex() themselves, so a test
// that already holds the lock, such as DragPhases, feeds `rml` directly instead of calling them.
class Elements : public UiTest {
protected:
    // The base fixture is set up before the context is created.
    void SetUp() override {
        UiTest::SetUp();
        id = create_context();
    }

    void move(int x, int y) {
        std::lock_guard lock(ui_state_mutex());
        rml->ProcessMouseMove(x, y, 0);
    }
    // The button calls carry no position, so the move comes first and decides which element is
    // pressed. All three steps run under one lock, so nothing else that takes the lock can come
    // between press and release.
    void click(int x, int y) {
        std::lock_guard lock(ui_state_mutex());
        rml->ProcessMouseMove(x, y, 0);
        rml->ProcessMouseButtonDown(0, 0);
        rml->ProcessMouseButtonUp(0, 0);
    }
    // Sends the key-down alone; no key-up follows, so what the tests log comes from the press.
    void key(Rml::Input::KeyIdentifier k) {
        std::lock_guard lock(ui_state_mutex());
        rml->ProcessKeyDown(k, 0);
    }
    // Runs `f` with the UI lock and the context open, as a frame would.
    template <typename F>
    void act(F&& f) {
        // The lock is taken before the context is opened and held until `f` returns. Code inside
        // `f` must therefore not call move, click or key, which would take it again.
        std::lock_guard lock(ui_state_mutex());
        in(id, f);
    }

    ContextId id;
    // Elements write here through the pointer given at creation. Tests clear it after setup, so
    // that a comparison covers one step only.
    Lines log;
};

// Click and MouseButton bubble: the child logs first, then its parent. Both elements register the
// same events, so a missing parent line would mean lost bubbling and a doubled Hover line would
// mean that hover bubbled as well.
TEST_F(Elements, PointerEventsOfAChildReachTheParentExceptHover) {
    Recorder *parent = nullptr, *child = nullptr;
    const uint32_t all = Events(EventType::Click, EventType::Hover, EventType::MouseButton);
    in(id, [&] {
        parent = place(id, id.get_root_element(), 0, 0, 200, 200, all, &log, "parent");
        child = place(id, parent, 20, 20, 50, 50, all, &log, "child");
    });
    // Showing and drawing first gives the elements boxes for the pointer to hit; the log is then
    // cleared of whatever this caused.
    show(id);
    frame(id);
    log.clear();
    // The child covers 20 to 70 on both axes, so 30,40 lies in the child and in the parent.
    click(30, 40);
    // Hover only from each element's own mouseover (entering elements outermost first).
    EXPECT_EQ(log, (Lines{"parent Hover on", "child Hover on", "child MouseButton 0 down", "parent MouseButton 0 down",
                          "child MouseButton 0 up", "parent MouseButton 0 up", "child Click 30,40",
                          "parent Click 30,40"}));
    log.clear();
    // 150 is past the child's edge at 70 but within the parent's 200, so the parent stays hovered
    // and logs nothing.
    move(150, 150);  // leaves the child, stays in the parent
    EXPECT_EQ(log, (Lines{"child Hover off"}));
    // Every event ran inside the element's own context.
    for (ContextId c : child->contexts) EXPECT_EQ(c, id);
}

TEST_F(Elements, MouseButtonsWithoutAUsableButtonGiveNothing) {
    Recorder* element = nullptr;
    in(id, [&] { element = id.create_element<Recorder>(id.get_root_element(), Events(EventType::MouseButton), &log, "e"); });
    frame(id);
    log.clear();
    std::lock_guard lock(ui_state_mutex());
    Rml::Element* base = element->get_rml_element();
    // Dispatched straight to the engine element, since this way the button parameter can be out of
    // range or left out entirely. Of the three events only the one with button 2 is logged.
    base->DispatchEvent("mousedown", {{"button", Rml::Variant(3)}});
    base->DispatchEvent("mousedown", {});
    base->DispatchEvent("mouseup", {{"button", Rml::Variant(2)}});
    EXPECT_EQ(log, (Lines{"e MouseButton 2 up"}));
    // 3 is the result for a button that cannot be used, below the range as well as above it, and
    // the button 3 dispatched above gave no event.
    EXPECT_EQ(convert_rml_mouse_button(-1), 3u);
    EXPECT_EQ(convert_rml_mouse_button(7), 3u);
}

// Each key is sent twice, once to an element registered for Navigate and MenuAction and once to
// one registered for MenuAction alone. The numbers in the expected lines are the values of the
// direction or the action.
TEST_F(Elements, KeysBecomeNavigationAndMenuActions) {
    Recorder *both = nullptr, *menu_only = nullptr;
    in(id, [&] {
        both = id.create_element<Recorder>(id.get_root_element(), Events(EventType::Navigate, EventType::MenuAction),
                                           &log, "both");
        menu_only = id.create_element<Recorder>(id.get_root_element(), Events(EventType::MenuAction), &log, "menu");
        both->enable_focus();
        menu_only->enable_focus();
    });
    show(id);
    // One key with the lines expected from each focused element. `consume` is applied to `both`
    // only, which is why a consumed Escape still gives `menu` its action.
    struct KeyCase {
        Rml::Input::KeyIdentifier key;
        bool consume;
        Lines both, menu;
    };
    const KeyCase cases[] = {
        {Rml::Input::KI_UP, false, {"both Navigate 0"}, {}},
        {Rml::Input::KI_RIGHT, false, {"both Navigate 1"}, {}},
        {Rml::Input::KI_DOWN, false, {"both Navigate 2"}, {}},
        {Rml::Input::KI_LEFT, false, {"both Navigate 3"}, {}},
        {Rml::Input::KI_ESCAPE, false, {"both MenuAction 4"}, {"menu MenuAction 4"}},
        {Rml::Input::KI_F, false, {"both MenuAction 2"}, {"menu MenuAction 2"}},
        {Rml::Input::KI_RETURN, false, {"both MenuAction 1"}, {"menu MenuAction 1"}},
        {Rml::Input::KI_F15, false, {"both MenuAction 3"}, {"menu MenuAction 3"}},
        {Rml::Input::KI_F16, false, {"both MenuAction 5"}, {"menu MenuAction 5"}},
        {Rml::Input::KI_F17, false, {"both MenuAction 6"}, {"menu MenuAction 6"}},
        {Rml::Input::KI_G, false, {}, {}},
        // Navigation taken by the element itself: neither event.
        {Rml::Input::KI_DOWN, true, {}, {}},
        {Rml::Input::KI_ESCAPE, true, {}, {"menu MenuAction 4"}},
    };
    for (const KeyCase& c : cases) {
        // Set for every case, so the value of the previous case never carries over.
        both->consume_navigation = c.consume;
        // Focus is set anew before each key, so a key that moved it cannot disturb the next check.
        act([&] { both->focus(); });
        log.clear();
        key(c.key);
        EXPECT_EQ(log, c.both) << int(c.key);
        act([&] { menu_only->focus(); });
        // Drops what the first element logged; the second comparison then sees only the lines of
        // `menu_only`.
        log.clear();
        key(c.key);
        EXPECT_EQ(log, c.menu) << int(c.key);
    }
}

// Focus is reported for the whole chain from the focused element up to its ancestors, whereas Text
// comes only from the element that changed.
TEST_F(Elements, FocusOfTheChainAndChangeAtTheTarget) {
    Recorder *outer = nullptr, *field = nullptr;
    in(id, [&] {
        outer = id.create_element<Recorder>(id.get_root_element(), Events(EventType::Focus, EventType::Text), &log, "outer");
        field = id.create_element<Recorder>(outer, Events(EventType::Focus, EventType::Text), &log, "field");
        outer->enable_focus();
        field->enable_focus();
    });
    show(id);
    log.clear();
    act([&] { field->focus(); });
    EXPECT_EQ(log, (Lines{"outer Focus on", "field Focus on"}));
    log.clear();
    // `outer` was already in the focus chain as the parent of `field`, so it gets no second "on";
    // only `field` leaves the chain.
    act([&] { outer->focus(); });
    EXPECT_EQ(log, (Lines{"field Focus off"}));

    // A change of an element with a "value" attribute is a Text event with it.
    log.clear();
    std::lock_guard lock(ui_state_mutex());
    field->get_rml_element()->DispatchEvent("change", {});  // no value: nothing
    field->get_rml_element()->SetAttribute("value", Rml::Variant(std::string("typed")));
    field->get_rml_element()->DispatchEvent("change", {});
    // `outer` is registered for Text too and is the parent of the target, yet it logs nothing. The
    // first change, sent before the attribute existed, left no line either.
    EXPECT_EQ(log, (Lines{"field Text typed"}));
}

// A drag is reported in phases: 1 when it starts, 2 while it moves and 3 when the button is let
// go.
TEST_F(Elements, DragPhases) {
    Recorder* handle = nullptr;
    in(id, [&] {
        handle = place(id, id.get_root_element(), 0, 0, 100, 100, Events(EventType::Drag), &log, "h");
        handle->set_drag(Drag::Drag);
    });
    show(id);
    log.clear();
    std::lock_guard lock(ui_state_mutex());
    // Puts the pointer inside the 100 by 100 handle before the press, so that the drag belongs to
    // it.
    rml->ProcessMouseMove(10, 10, 0);
    rml->ProcessMouseButtonDown(0, 0);
    rml->ProcessMouseMove(40, 40, 0);
    rml->ProcessMouseMove(50, 40, 0);
    rml->ProcessMouseButtonUp(0, 0);
    // The exact number of moves is left open. At least three lines are required, so that start,
    // move and end are each present before front() and back() are read.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "h Drag 1");
    EXPECT_EQ(log.back(), "h Drag 3");
    // Checks all lines but the first and last; with four lines these are indexes 1 and 2.
    for (std::size_t i = 1; i + 1 < log.size(); ++i) EXPECT_EQ(log[i], "h Drag 2");
}

TEST_F(Elements, HoverRecordsTheLastFocusableElement) {
    Recorder *focusable = nullptr, *plain = nullptr;
    in(id, [&] {
        focusable = place(id, id.get_root_element(), 0, 0, 50, 50, Events(EventType::Hover), &log, "f");
        focusable->enable_focus();
        plain = place(id, id.get_root_element(), 100, 0, 50, 50, Events(EventType::Hover), &log, "p");
        plain->set_focusable(false);
    });
    show(id);
    // 10,10 lies in the first box, which spans 0 to 50; 110,10 below lies in the second, which
    // starts at 100.
    move(10, 10);
    EXPECT_EQ(id.get_root_element()->get_last_hovered(), focusable);
    move(110, 10);  // not focusable: the previous one stays
    EXPECT_EQ(id.get_root_element()->get_last_hovered(), focusable);
    in(id, [&] { id.destroy_resource(focusable); });
    // Destroying the recorded element clears the record, so the root keeps no pointer to an
    // element that is gone.
    EXPECT_EQ(id.get_root_element()->get_last_hovered(), nullptr);
}

// An element is enabled only while its own flag and those of its ancestors are on. Enable is
// logged when that combined state changes, not at each call of set_enabled.
TEST_F(Elements, DisablingAParentDisablesTheSubtree) {
    Recorder *parent = nullptr, *child = nullptr, *grandchild = nullptr;
    const uint32_t enable = Events(EventType::Enable);
    in(id, [&] {
        parent = id.create_element<Recorder>(id.get_root_element(), enable, &log, "parent");
        child = id.create_element<Recorder>(parent, enable, &log, "child");
        // Registered for no events, so it logs nothing; its state shows only in the attribute and
        // in is_enabled().
        grandchild = id.create_element<Recorder>(child, 0u, &log, "grandchild");
    });
    // Gives one letter each for parent, child and grandchild, in that order: "-DD" means that only
    // the parent is enabled. It takes the UI lock itself, so it is called outside act().
    auto disabled_attributes = [&] {
        std::lock_guard lock(ui_state_mutex());
        std::string out;
        for (Element* e : {static_cast<Element*>(parent), static_cast<Element*>(child), static_cast<Element*>(grandchild)})
            out += e->get_rml_element()->HasAttribute("disabled") ? "D" : "-";
        return out;
    };
    act([&] { parent->set_enabled(false); });
    // The parent is told before the child, from a single call on the parent.
    EXPECT_EQ(log, (Lines{"parent Enable off", "child Enable off"}));
    EXPECT_EQ(disabled_attributes(), "DDD");
    EXPECT_FALSE(grandchild->is_enabled());

    log.clear();
    act([&] { child->set_enabled(true); });  // the parent still disables it
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(disabled_attributes(), "DDD");

    // Turns off the child's own flag while the parent already disables it. The combined state
    // stays the same, so this logs nothing, and the next expectation holds the parent's line
    // alone.
    act([&] { child->set_enabled(false); });
    act([&] { parent->set_enabled(true); });  // the child's own flag keeps it disabled
    EXPECT_EQ(log, (Lines{"parent Enable on"}));
    EXPECT_EQ(disabled_attributes(), "-DD");

    log.clear();
    // With the parent enabled again, the child's own flag was the last thing holding the subtree
    // back, so the grandchild comes back too.
    act([&] { child->set_enabled(true); });
    EXPECT_EQ(log, (Lines{"child Enable on"}));
    EXPECT_EQ(disabled_attributes(), "---");
    EXPECT_TRUE(grandchild->is_enabled());
}

// Traces one width through the states: 10 of its own, 20 with hover, 30 with hover and disabled,
// then back through 20 to 10.
TEST_F(Elements, StateStylesApplyWhileAllTheirNamesAreOn) {
    Element* element = nullptr;
    Style *hover = nullptr, *hover_disabled = nullptr;
    // Reads the engine's computed value rather than what the setter was given, so it shows which
    // style is in effect.
    auto width = [&] { return element->get_rml_element()->GetComputedValues().width.value; };
    act([&] {
        element = id.create_element<Element>(id.get_root_element());
        element->set_width(10, Unit::Px);
        hover = id.create_style();
        hover->set_width(20, Unit::Px);
        hover_disabled = id.create_style();
        hover_disabled->set_width(30, Unit::Px);
        hover_disabled->set_height(5, Unit::Px);
        element->add_style(hover, hover_state);
        // Needs both names on at once; hover alone leaves this style out.
        element->add_style(hover_disabled, {hover_state, disabled_state});
        EXPECT_EQ(width(), 10);  // registering applies nothing

        element->set_style_enabled(hover_state, true);
        element->set_style_enabled(hover_state, true);  // counts once
        EXPECT_EQ(width(), 20);
        element->set_style_enabled(disabled_state, true);
        // Both styles match now and both set a width, so the order of the add_style calls decides
        // between 20 and 30.
        EXPECT_EQ(width(), 30);  // the later registration wins
        EXPECT_TRUE(element->is_style_enabled(disabled_state));

        element->set_style_enabled(disabled_state, false);
        EXPECT_EQ(width(), 20);
        // One call turns the state off although it was turned on twice, as the names are not
        // counted.
        element->set_style_enabled(hover_state, false);
        // The element's own width comes back; a property only a state set stays.
        EXPECT_EQ(width(), 10);
        EXPECT_EQ(element->get_rml_element()->GetComputedValues().height.value, 5);
        EXPECT_FALSE(element->is_style_enabled(hover_state));
    });
}

TEST_F(Elements, TextIsEscapedAndALineBreakStartsANewLine) {
    Element *label = nullptr, *box = nullptr;
    in(id, [&] {
        // The last argument makes this a text element. It is 400 pixels wide for a font of 10, so
        // only the line break splits the text.
        label = place<Element>(id, id.get_root_element(), 0, 0, 400, 100, 0u, "div", true);
        label->set_font_size(10, Unit::Px);
        label->set_text("a<b> & \"c\"\nsecond");
        box = id.create_element<Element>(id.get_root_element());
        // `box` was created without the text flag, so set_text adds no node to it, as the child
        // count of 0 below shows.
        box->set_text("ignored");
    });
    show(id);
    frame(id);
    std::lock_guard lock(ui_state_mutex());
    // The special characters come back as typed, not as tags or entities. The newline is missing
    // because it became an element of its own between two text nodes.
    EXPECT_EQ(label->get_rml_element()->GetText(), "a<b> & \"c\"second");
    EXPECT_EQ(box->get_rml_element()->GetNumChildren(), 0);
    // Text on two lines around the <br/>.
    std::set<float> line_tops;
    for (int i = 0; i < label->get_rml_element()->GetNumChildren(); ++i) {
        if (auto* text = dynamic_cast<Rml::ElementText*>(label->get_rml_element()->GetChild(i))) {
            label->get_rml_element()->GetBox();  // lays out
            // A set merges fragments that share a line, so its size is the number of distinct
            // lines.
            for (const auto& fragment : text->GetFragments()) line_tops.insert(fragment.line_top);
        }
    }
    EXPECT_EQ(line_tops.size(), 2u);
    EXPECT_EQ(escape_rml("x\ny"), "x<br/>y");
    EXPECT_EQ(escape_rml("<&>\""), "&lt;&amp;&gt;&quot;");
}

// Unlike set_text, the string is parsed: the tag becomes a child element instead of visible
// characters.
TEST_F(Elements, UnsafeTextIsMarkup) {
    Element* label = nullptr;
    in(id, [&] {
        label = id.create_element<Element>(id.get_root_element(), 0u, "div", true);
        label->set_text_unsafe("<span>in</span>");
    });
    frame(id);
    std::lock_guard lock(ui_state_mutex());
    // Must hold before GetChild(0) is used, so a failure ends the test here.
    ASSERT_EQ(label->get_rml_element()->GetNumChildren(), 1);
    EXPECT_EQ(label->get_rml_element()->GetChild(0)->GetTagName(), "span");
}

// The element's own list of children and the engine's tree have to agree after each move, removal
// and destruction, so most steps look at both sides.
TEST_F(Elements, ChildrenAreTrackedMovedAndDestroyedWithTheirParent) {
    Element *a = nullptr, *b = nullptr, *child = nullptr, *grandchild = nullptr, *text_parent = nullptr;
    act([&] {
        Element* root = id.get_root_element();
        a = id.create_element<Element>(root);
        b = id.create_element<Element>(root);
        child = id.create_element<Element>(a);
        grandchild = id.create_element<Element>(child);
        text_parent = id.create_element<Element>(root, 0u, "div", true);
        // The id is kept because the pointer may not be used once the element is destroyed;
        // looking the id up then shows whether it is gone.
        const ResourceId grandchild_id = grandchild->get_resource_id();

        // Returns false for an element that belongs to another parent and leaves the list of `a`
        // as it was.
        EXPECT_FALSE(a->remove_child(b->get_resource_id()));  // not a child of a
        EXPECT_EQ(a->get_children().size(), 1u);

        // One call updates three places: the old parent's list, the new parent's list and the
        // parent node in the engine.
        child->set_parent(b);
        EXPECT_TRUE(a->get_children().empty());
        EXPECT_EQ(b->get_children(), (std::vector<Element*>{child}));
        EXPECT_EQ(child->get_rml_element()->GetParentNode(), b->get_rml_element());

        Element* orphan = id.create_element<Element>(nullptr);
        orphan->set_parent(a);  // without a parent: unchanged
        EXPECT_EQ(orphan->get_parent(), nullptr);
        EXPECT_EQ(orphan->get_rml_element()->GetParentNode(), nullptr);

        // A text element does not track children.
        Element* untracked = id.create_element<Element>(text_parent);
        EXPECT_TRUE(text_parent->get_children().empty());

        // Destroying b destroys child and grandchild through the context.
        id.get_root_element()->remove_child(b->get_resource_id(), true);
        EXPECT_EQ(detail::find_resource(grandchild_id), nullptr);
        // `orphan` still exists but was never attached to the document, so it is not counted.
        EXPECT_EQ(id.get_document()->GetNumChildren(), 2);  // a and text_parent

        // The untracked child outlives its engine element: it drives nothing
        // from then on and can still be destroyed.
        id.get_root_element()->remove_child(text_parent->get_resource_id(), true);
        untracked->set_width(5, Unit::Px);
        // With its engine element gone the wrapper reads 0, not the 5 just set.
        EXPECT_EQ(untracked->get_client_width(), 0);
        id.destroy_resource(untracked);

        // An element destroyed directly leaves its parent's list.
        Element* direct = id.create_element<Element>(a);
        id.destroy_resource(direct);
        EXPECT_TRUE(a->get_children().empty());
    });
}

TEST_F(Elements, LooseElementsHangFromTheRootSlotAndGoWithTheContext) {
    in(id, [&] {
        // Goes from the root's resource id back to an element, so the loose element is created
        // under whatever the root slot resolves to.
        Element* root_slot = id.get_root_element()->get_resource_id().as_element();
        Element* loose = id.create_element<Element>(root_slot);
        EXPECT_EQ(loose->get_rml_element()->GetParentNode(), id.get_document());
        id.set_autofocus_element(loose);
        // Destroys `loose`, so the pointer must not be used after this; the autofocus reference to
        // it is reset as well.
        id.clear_children();
        EXPECT_EQ(id.get_autofocus_element(), nullptr);
        EXPECT_EQ(id.get_document()->GetNumChildren(), 0);
    });
}

TEST_F(Elements, Selects) {
    Element *select = nullptr, *plain = nullptr;
    act([&] {
        select = id.create_element<Element>(id.get_root_element(), 0u, "select");
        plain = id.create_element<Element>(id.get_root_element());
        // Adding an option to an element that is not a select returns null instead of throwing, so
        // callers have to check the result.
        EXPECT_EQ(plain->select_add_option("x", "1"), nullptr);
        Element* one = select->select_add_option("One", "1");
        select->select_add_option("Two & more", "2");
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->get_rml_element()->GetTagName(), "option");
        // An option's value is read through get_input_text(); "One" is only its label.
        EXPECT_EQ(one->get_input_text(), "1");
        id.process_updates();
        // The selection is made by value, not by label: "2" picks the option shown as "Two &
        // more".
        select->select_set_selection("2");
        EXPECT_EQ(dynamic_cast<Rml::ElementFormControlSelect*>(select->get_rml_element())->GetValue(), "2");
        plain->select_set_selection("2");  // ignored
        EXPECT_THAT([&] { plain->get_element_with_tag_name("selectvalue"); },
                    ::testing::ThrowsMessage<std::runtime_error>(
                        ::testing::StrEq("Select element has no child with the specified tag name")));
        // The engine's own parts of the select count too.
        auto* control = dynamic_cast<Rml::ElementFormControlSelect*>(select->get_rml_element());
        // Returned by value, as a wrapper around an element that the select itself owns. It has
        // slot id 0, yet setting a style through it reaches the engine's element.
        Element wrapper = select->get_element_with_tag_name("selectvalue");
        EXPECT_EQ(wrapper.get_rml_element(), control->GetValueElement());
        EXPECT_EQ(wrapper.get_resource_id().slot_id, 0u);
        wrapper.set_width(12, Unit::Px);
        EXPECT_EQ(control->GetValueElement()->GetComputedValues().width.value, 12);
    });
}

TEST_F(Elements, ValuesAndGeometry) {
    // Returns whatever value the test stores, so that the numeric getters can be tried with each
    // type an element may hold. It starts as monostate, meaning no value, which reads as 0.
    class Valued : public Element {
    public:
        using Element::Element;
        ElementValue get_element_value() override { return value; }
        ElementValue value = std::monostate{};
    };
    Valued* element = nullptr;
    in(id, [&] { element = place<Valued>(id, id.get_root_element(), 30, 40, 100, 50); });
    EXPECT_EQ(element->get_input_value_u32(), 0u);
    // Fractions truncate; NaN and values outside 0..2^32-1 read as no value.
    const std::pair<ElementValue, uint32_t> u32_cases[] = {
        {7.9f, 7u},
        {-0.5, 0u},
        {4294967295.0, 4294967295u},
        {4294967295.5, 4294967295u},
        {4294967296.0, 0u},
        {-1.0, 0u},
        {std::nan(""), 0u},
        {std::numeric_limits<float>::infinity(), 0u},
        {-std::numeric_limits<double>::infinity(), 0u},
        {1e30f, 0u},
    };
    for (const auto& [value, expected] : u32_cases) {
        element->value = value;
        // The index in the failure message tells which type the value had, since float and double
        // cases stand side by side.
        EXPECT_EQ(element->get_input_value_u32(), expected) << value.index();
    }
    element->value = 7.9f;
    // Compared with the float 7.9f widened to double; the double 7.9 is a slightly different
    // number.
    EXPECT_DOUBLE_EQ(element->get_input_value_double(), 7.9f);
    element->value = 2.5;
    EXPECT_EQ(element->get_input_value_float(), 2.5f);
    element->value = 9u;
    EXPECT_EQ(element->get_input_value_double(), 9.0);
    // Positions and sizes are read after the context is shown. The element sits directly under the
    // root, so its absolute left is the 30 it was placed at.
    show(id);
    act([&] {
        EXPECT_EQ(element->get_absolute_left(), 30);
        EXPECT_EQ(element->get_offset_top(), 40);
        EXPECT_EQ(element->get_client_width(), 100);
        EXPECT_EQ(element->get_client_height(), 50);
        EXPECT_EQ(element->get_dp_to_pixel_ratio(), 1);
    });
}

// The mappings are plain lookups that need no context, so this test does without the fixture.
TEST(MenuActions, KeysAndInputs) {
    using menu_action_mapping::game_input_from_menu_action;
    using menu_action_mapping::menu_action_from_rml_key;
    using zarnetinput::GameInput;
    EXPECT_EQ(menu_action_from_rml_key(Rml::Input::KI_ESCAPE), MenuAction::Toggle);
    EXPECT_EQ(menu_action_from_rml_key(Rml::Input::KI_A), MenuAction::None);
    EXPECT_EQ(game_input_from_menu_action(MenuAction::TabRight), GameInput::TAB_RIGHT_MENU);
    // COUNT is the answer for an action that has no game input; it must not be used as a real one.
    EXPECT_EQ(game_input_from_menu_action(MenuAction::None), GameInput::COUNT);
    // Scancodes, as keyboard bindings store them.
    for (int scancode : {106, 107, 108}) EXPECT_TRUE(menu_action_mapping::is_sdl_input_fake_mapped(scancode));
    // 105 and 109 are the neighbours just outside the accepted range of 106 to 108. SDLK_F16 is a
    // keycode, not a scancode, and must be refused although the scancode of the same key is
    // accepted.
    for (int scancode : {105, 109, 41, int(SDLK_F16)}) {
        EXPECT_FALSE(menu_action_mapping::is_sdl_input_fake_mapped(scancode)) << scancode;
    }
    EXPECT_EQ(menu_action_mapping::rml_key_to_action.at(Rml::Input::KI_F).sdl_key, SDLK_f);
}

}  // namespace
