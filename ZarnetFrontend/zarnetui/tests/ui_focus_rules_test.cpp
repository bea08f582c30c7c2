// The focus rules of tab navigation that the focus step searches with.

#include "ui_fixture.hpp"
#include "zarnetui/ui_events.hpp"

namespace {

using namespace ui_test;
using ZarnetRml::CanFocus;
using ZarnetRml::CanFocusElement;
using ZarnetRml::FindNextTabElement;

// Loads RML straight into the fixture's engine context, so the rules run on plain engine elements
// and no UI context is opened. Each helper holds the UI lock just for its own engine calls; a test
// that touches the returned document directly has to take the lock itself, or the thread check set
// in SetUp reports it.
class FocusRules : public UiTest {
protected:
    Rml::ElementDocument* load(const std::string& body) {
        std::lock_guard lock(ui_state_mutex());
        Rml::ElementDocument* document = rml->LoadDocumentFromMemory(
            "<rml><head><style>.f { tab-index: auto; } .hidden { display: none; } .nofocus { focus: none; }"
            "</style></head><body>" + body + "</body></rml>");
        document->Show();
        rml->Update();
        return document;
    }
    // An empty `from` starts at the document itself. The result becomes text so that one table can
    // compare an element id, the document and no result at all.
    std::string next(Rml::ElementDocument* document, const std::string& from, bool forward) {
        std::lock_guard lock(ui_state_mutex());
        Rml::Element* start = from.empty() ? document : document->GetElementById(from);
        Rml::Element* found = FindNextTabElement(start, forward);
        // This has to come first, because the last line reads the id through `found`.
        if (found == nullptr) return "null";
        return found == document ? "document" : found->GetId();
    }
};

// The stops in document order are a, b, c and d. The group div takes no focus but lets the search
// into its children, while the hidden div and nf close off h and n.
const char* const tree =
    "<div id='a' class='f'/>"
    "<div id='group'><div id='b' class='f'/><div id='c' class='f'/></div>"
    "<div class='hidden'><div id='h' class='f'/></div>"
    "<div id='nf' class='nofocus'><div id='n' class='f'/></div>"
    "<div id='d' class='f'/>";

TEST_F(FocusRules, NextAndPreviousWalkTheTreeAndWrap) {
    Rml::ElementDocument* document = load(tree);
    struct Case {
        const char* from;
        bool forward;
        const char* expected;
    };
    // Starting at group shows that the start need not be focusable. Wrapping goes from d straight
    // to a, and back, without stopping at the document.
    for (const Case& c : {Case{"", true, "a"}, Case{"a", true, "b"}, Case{"b", true, "c"}, Case{"c", true, "d"},
                          Case{"d", true, "a"}, Case{"group", true, "b"}, Case{"d", false, "c"},
                          Case{"b", false, "a"}, Case{"a", false, "d"}, Case{"", false, "d"}}) {
        EXPECT_EQ(next(document, c.from, c.forward), c.expected) << c.from << (c.forward ? " forward" : " backward");
    }
}

TEST_F(FocusRules, CanFocusLooksAtTheElementItself) {
    Rml::ElementDocument* document = load(tree);
    std::lock_guard lock(ui_state_mutex());
    EXPECT_EQ(CanFocusElement(document->GetElementById("a")), CanFocus::Yes);
    EXPECT_EQ(CanFocusElement(document->GetElementById("group")), CanFocus::No);
    EXPECT_EQ(CanFocusElement(document->GetElementById("nf")), CanFocus::NoAndNoChildren);
    EXPECT_EQ(CanFocusElement(document->GetElementById("h")->GetParentNode()), CanFocus::NoAndNoChildren);
    // Only its own visibility counts: inside a hidden parent it still says yes.
    EXPECT_EQ(CanFocusElement(document->GetElementById("h")), CanFocus::Yes);
}

TEST_F(FocusRules, NothingFocusableGivesNull) {
    // x has no tab-index, and the one element that has it sits under a hidden parent, so neither
    // search may fall back to its own start.
    Rml::ElementDocument* document = load("<div id='x'/><div class='hidden'><div class='f'/></div>");
    EXPECT_EQ(next(document, "", true), "null");
    EXPECT_EQ(next(document, "x", false), "null");
}

}  // namespace
