// Arrow-key navigation on documents of fixed geometry: lists, wrapping,
// grids with holes, climbing out of and diving into containers, and the
// spatial search of Auto containers.

#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "core/ui_context_internal.hpp"
#include "ui_fixture.hpp"

namespace {

using namespace ui_test;
using Rml::Input::KeyIdentifier;
constexpr KeyIdentifier Up = Rml::Input::KI_UP, Down = Rml::Input::KI_DOWN, Left = Rml::Input::KI_LEFT,
                        Right = Rml::Input::KI_RIGHT;

class Navigation : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        id = create_context();
    }

    // A navigation container at a fixed place, in pixels.
    Element* container(Element* parent, NavigationType type, float left, float top, float width, float height) {
        Element* e = place<Element>(id, parent, left, top, width, height);
        e->set_as_navigation_container(type);
        return e;
    }
    // A focusable element named `name`.
    Element* button(Element* parent, const std::string& name, float left, float top, float width = 80,
                    float height = 30) {
        Element* e = place<Element>(id, parent, left, top, width, height);
        e->enable_focus();
        e->set_id(name);
        named[name] = e;
        return e;
    }
    // Builds the document with `build` (the context open), shows and lays it out.
    void build(const std::function<void(Element* root)>& f) {
        in(id, [&] { f(id.get_root_element()); });
        show(id);
        frame(id);
    }

    void focus(const std::string& name) {
        std::lock_guard lock(ui_state_mutex());
        in(id, [&] { named.at(name)->focus(); });
    }
    std::string focused() {
        std::lock_guard lock(ui_state_mutex());
        std::string name = "(none)";
        in(id, [&] {
            Element* e = id.get_focused_element();
            if (e != nullptr) name = e->get_rml_element() == id.get_document() ? "(document)" : e->get_id();
        });
        return name;
    }
    // Presses `key`; true when the document consumed it.
    bool press(KeyIdentifier key) {
        std::lock_guard lock(ui_state_mutex());
        return !rml->ProcessKeyDown(key, 0);
    }

    ContextId id;
    std::map<std::string, Element*> named;
};

struct Step {
    const char* from;
    KeyIdentifier key;
    const char* to;  // the focus afterwards
    bool consumed;
};

// Two vertical lists one above the other, the second wrapping, and a row.
TEST_F(Navigation, ListsMoveAlongTheirAxisAndClimbToTheNextContainer) {
    build([&](Element* root) {
        Element* first = container(root, NavigationType::Vertical, 0, 0, 200, 200);
        button(first, "a", 0, 0);
        button(first, "b", 0, 40);
        button(first, "c", 0, 80);
        Element* second = container(root, NavigationType::Vertical, 0, 200, 200, 200);
        second->set_nav_wrapping(true);
        button(second, "d", 0, 0);
        button(second, "e", 0, 40);
        Element* row = container(root, NavigationType::Horizontal, 0, 400, 400, 50);
        button(row, "x", 0, 0);
        button(row, "y", 100, 0);
    });
    const Step steps[] = {
        {"a", Down, "b", true},
        {"b", Up, "a", true},
        {"a", Up, "a", true},   // first of the document: consumed, focus stays
        {"c", Down, "d", true}, // past the end: on to the next list, its first entry
        {"d", Up, "e", true},   // a wrapping list wraps within itself
        {"e", Down, "d", true},
        {"d", Down, "e", true},
        {"x", Right, "y", true},
        {"y", Right, "y", true}, // end of the row, nothing beyond: consumed
        {"x", Up, "e", true},   // out of the row, into the list above from its end
        {"x", Down, "x", true},
    };
    for (const Step& s : steps) {
        focus(s.from);
        EXPECT_EQ(press(s.key), s.consumed) << s.from << " key " << s.key;
        EXPECT_EQ(focused(), s.to) << s.from << " key " << s.key;
    }
}

// A list taller than its scroll container: every arrow key leaves the new
// focus inside the visible part, down to the end and back up.
TEST_F(Navigation, ArrowKeysScrollTheNewFocusIntoView) {
    Element* list = nullptr;
    build([&](Element* root) {
        list = container(root, NavigationType::Vertical, 0, 0, 200, 100);
        list->set_overflow_y(Overflow::Auto);
        for (int i = 0; i < 8; ++i) button(list, "b" + std::to_string(i), 0, 40.0f * i);
    });
    auto visible = [&](const std::string& name) {
        std::lock_guard lock(ui_state_mutex());
        bool inside = false;
        in(id, [&] {
            Rml::Element* box = list->get_rml_element();
            Rml::Element* e = named.at(name)->get_rml_element();
            const float top = e->GetAbsoluteTop() - box->GetAbsoluteTop();
            inside = top >= 0 && top + e->GetOffsetHeight() <= box->GetClientHeight();
        });
        return inside;
    };
    auto scroll_top = [&] {
        std::lock_guard lock(ui_state_mutex());
        float top = -1;
        in(id, [&] { top = list->get_rml_element()->GetScrollTop(); });
        return top;
    };
    focus("b0");
    for (int i = 1; i < 8; ++i) {
        ASSERT_TRUE(press(Down));
        frame(id);
        EXPECT_EQ(focused(), "b" + std::to_string(i));
        EXPECT_TRUE(visible(focused())) << focused();
    }
    // b7 spans 280..310: the list scrolled by exactly what brings its bottom to 100.
    EXPECT_FLOAT_EQ(scroll_top(), 210);
    for (int i = 6; i >= 0; --i) {
        ASSERT_TRUE(press(Up));
        frame(id);
        EXPECT_TRUE(visible(focused())) << focused();
    }
    EXPECT_FLOAT_EQ(scroll_top(), 0);
}

// A VerticalGrid of HorizontalGrid rows: moving between rows keeps the column.
TEST_F(Navigation, GridRowsKeepTheColumnAcrossHoles) {
    build([&](Element* root) {
        Element* grid = container(root, NavigationType::VerticalGrid, 0, 0, 600, 300);
        grid->set_nav_wrapping(true);  // no effect on a grid
        Element* r1 = container(grid, NavigationType::HorizontalGrid, 0, 0, 600, 50);
        button(r1, "r1a", 0, 0);
        button(r1, "r1b", 100, 0);
        button(r1, "r1c", 200, 0);
        Element* r2 = container(grid, NavigationType::HorizontalGrid, 0, 100, 600, 50);
        button(r2, "r2a", 0, 0);
        button(r2, "r2b", 100, 0)->set_display(Display::None);  // a hole
        button(r2, "r2c", 200, 0);
        Element* r3 = container(grid, NavigationType::HorizontalGrid, 0, 200, 600, 50);
        button(r3, "r3a", 0, 0);
        button(r3, "r3b", 100, 0)->set_enabled(false);  // a hole
    });
    const Step steps[] = {
        {"r1a", Down, "r2a", true},
        {"r1b", Down, "r2c", true},  // column 1 of row 2 is r2c now
        {"r1c", Down, "r2c", true},
        {"r2c", Down, "r3a", true},  // the shorter row: its last entry
        {"r3a", Down, "r3a", true},  // no wrapping in a grid
        {"r2a", Up, "r1a", true},
        {"r1a", Up, "r1a", true},
        {"r1c", Right, "r1c", true},
        {"r2a", Right, "r2c", true},
        {"r3a", Right, "r3a", true},
    };
    for (const Step& s : steps) {
        focus(s.from);
        EXPECT_EQ(press(s.key), s.consumed) << s.from << " key " << s.key;
        EXPECT_EQ(focused(), s.to) << s.from << " key " << s.key;
    }
}

// Entering a container from across lands on its primary entry, else on the
// entry nearest the old focus; along the axis on its first or last entry.
TEST_F(Navigation, DivingIntoAContainerPicksItsEntry) {
    build([&](Element* root) {
        Element* row = container(root, NavigationType::Horizontal, 0, 0, 600, 400);
        button(row, "q", 0, 200, 100, 40);
        Element* plain = container(row, NavigationType::Vertical, 200, 0, 100, 400);
        button(plain, "p1", 0, 0, 100, 40);
        button(plain, "p2", 0, 100, 100, 40);
        button(plain, "p3", 0, 200, 100, 40);
        Element* primary = container(row, NavigationType::Vertical, 400, 0, 100, 400);
        button(primary, "s1", 0, 0, 100, 40);
        button(primary, "s2", 0, 100, 100, 40)->set_as_primary_focus();
        button(primary, "s3", 0, 300, 100, 40);
        // A container with nothing to focus is left out of navigation.
        Element* empty = container(row, NavigationType::Vertical, 550, 0, 40, 400);
        button(empty, "hidden", 0, 0, 40, 40)->set_visibility(Visibility::Hidden);
        button(empty, "disabled", 0, 100, 40, 40)->set_enabled(false);
    });
    const Step steps[] = {
        {"q", Right, "p3", true},    // nearest to q
        {"p1", Right, "s2", true},   // the primary entry
        {"s3", Right, "s3", true},   // the empty container is skipped: nothing further
        {"s1", Left, "p1", true},    // back across: nearest to s1
    };
    for (const Step& s : steps) {
        focus(s.from);
        EXPECT_EQ(press(s.key), s.consumed) << s.from << " key " << s.key;
        EXPECT_EQ(focused(), s.to) << s.from << " key " << s.key;
    }
    in(id, [&] {
        const std::vector<Element*>& list = named.at("q")->get_nav_parent()->get_nav_children();
        EXPECT_EQ(list.size(), 3u);  // q and the two lists, not the empty one
    });
}

// An Auto container finds the next element by geometry: smallest gap along
// the axis, then across it, then the earlier entry; hidden and disabled
// elements are no targets, and an element that takes no focus is passed
// through to its focusable descendants.
TEST_F(Navigation, AutoContainersSearchBySpaceSkippingHiddenAndDisabledTargets) {
    build([&](Element* root) {
        Element* area = container(root, NavigationType::Auto, 0, 0, 800, 600);
        button(area, "o", 100, 100, 50, 50);
        button(area, "near_but_hidden", 100, 151, 50, 5)->set_display(Display::None);
        button(area, "near_but_disabled", 100, 152, 50, 5)->set_enabled(false);
        button(area, "far_across", 400, 160, 50, 50);     // gap 10 down, far to the right
        button(area, "straight_below", 100, 200, 50, 50); // gap 50 down
        button(area, "tie_far", 400, 20, 50, 30);         // gap 50 up, 250 across
        button(area, "tie_near", 110, 20, 50, 30);        // gap 50 up, 40 across
        button(area, "left_first", 0, 100, 40, 40);       // gap 60 left
        button(area, "left_second", 0, 110, 40, 40);      // same gaps: the earlier wins
        Element* wrapper = place<Element>(id, area, 300, 100, 100, 50);  // takes no focus
        wrapper->set_id("wrapper");
        button(wrapper, "inside", 10, 0, 50, 50);         // gap 160 right
    });
    const Step steps[] = {
        {"o", Down, "far_across", true},
        {"o", Up, "tie_near", true},
        {"o", Left, "left_first", true},
        {"o", Right, "inside", true},
    };
    for (const Step& s : steps) {
        focus(s.from);
        EXPECT_EQ(press(s.key), s.consumed) << s.from << " key " << s.key;
        EXPECT_EQ(focused(), s.to) << s.from << " key " << s.key;
    }
}

// With only the document focused, the key goes to the document itself, not
// through it: nothing to navigate from.
TEST_F(Navigation, KeysThatAreNoArrowsAndKeysWithNothingFocusedAreLeftToTheEngine) {
    build([&](Element* root) {
        Element* list = container(root, NavigationType::Vertical, 0, 0, 200, 200);
        button(list, "a", 0, 0);
        button(list, "b", 0, 40);
    });
    EXPECT_FALSE(press(Down));
    EXPECT_EQ(focused(), "(document)");
    focus("a");
    EXPECT_FALSE(press(Rml::Input::KI_F));
    EXPECT_EQ(focused(), "a");
}

// A focused element under a container that became disabled is in no list;
// the key is left to the engine instead of ending the program.
TEST_F(Navigation, FocusUnderADisabledContainerLeavesTheKeyToTheEngine) {
    Element* list = nullptr;
    build([&](Element* root) {
        list = container(root, NavigationType::Vertical, 0, 0, 200, 200);
        button(list, "a", 0, 0);
        button(list, "b", 0, 40);
    });
    focus("a");
    press(Down);  // fills the list
    {
        std::lock_guard lock(ui_state_mutex());
        in(id, [&] { list->set_enabled(false); });
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(press(Down));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("Element not found in its parent's nav children."));
    in(id, [&] { EXPECT_TRUE(list->get_nav_children().empty()); });
}

TEST_F(Navigation, UnwindingFromAnElementMissingFromItsListThrows) {
    Element* a = nullptr;
    in(id, [&] {
        Element* list = container(id.get_root_element(), NavigationType::Vertical, 0, 0, 10, 10);
        a = button(list, "a", 0, 0);
    });
    const auto nav = ZarnetNav::from_key(Down, a);
    ASSERT_TRUE(nav.has_value());
    EXPECT_EQ(nav->step, 1);
    EXPECT_EQ(nav->axis, NavigationType::Vertical);
    EXPECT_EQ(nav->direction, NavDirection::Down);
    std::lock_guard lock(ui_state_mutex());
    in(id, [&] {
        // The navigation lists are only built by an arrow key; a's list is empty.
        try {
            nav->unwind_nav_in_direction(a, -1);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(),
                         "This should never ever ever happen. Element not found in its parent's nav children.");
        }
    });
    EXPECT_FALSE(ZarnetNav::from_key(Rml::Input::KI_RETURN, a).has_value());
}

}  // namespace
