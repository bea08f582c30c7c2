// Mouse input over laid-out documents: hit testing, hover chain events,
// press focus, the click rule, hover refresh and cursor changes.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using zrml_testing::EventRecorder;
using zrml_testing::Label;
using Lines = std::vector<std::string>;

// Keeps the cursor names in call order, so a test sees both which names were set and that no call
// came where the cursor stayed the same.
class CursorRecorder : public Rml::SystemInterface {
public:
  void SetMouseCursor(const Rml::String& name) override { cursors.push_back(name); }
  std::vector<std::string> cursors;
};

// Gives each test a fresh 800x600 context with one shown document. Its boxes stack from the top:
// row at y 0..50 (btn on x 0..100 inside it, label on the top 20 px of btn), other at 50..100,
// ghost at 100..150 and hidden at 150..200. The coordinates in the tests are read off this stack.
// The document is only as tall as its boxes, so a point below y 200 hits nothing.
class Mouse : public ::testing::Test {
protected:
  void SetUp() override {
    // Both interfaces are in place before the context exists, because laying out the text in label
    // needs font metrics and cursor changes go to the system interface.
    Rml::SetFontEngineInterface(&fonts);
    Rml::SetSystemInterface(&system);
    context = Rml::CreateContext("mouse", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    // The boxes stack only because this rule makes every div a block; the tests' y coordinates
    // depend on it.
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString("div { display: block }", "mouse.rcss"));
    document->SetInnerRML(
        "<div id=row style='height: 50px'>"
        "<div id=btn style='width: 100px; height: 50px; tab-index: auto; cursor: pointer'>"
        "<div id=label style='height: 20px'>L</div></div></div>"
        "<div id=other style='height: 50px'/>"
        "<div id=ghost style='height: 50px; pointer-events: none'><div id=ghost_child style='height: 10px'/></div>"
        "<div id=hidden style='height: 50px; visibility: hidden'/>");
    document->Show();
    // Lays the document out, so a test starts from settled boxes and any change it makes
    // afterwards is the only one pending.
    context->Update();
  }
  void TearDown() override {
    // The context goes first, while the interfaces and the recorder its elements point to are
    // still alive; the fixture's members are destroyed only after TearDown returns.
    Rml::RemoveContext("mouse");
    Rml::SetSystemInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }
  // Attaches the one shared recorder to several elements, so its log interleaves their events in
  // dispatch order. Every id must exist in the document, as the result of Get is used directly.
  void Record(Rml::EventId id, std::initializer_list<const char*> ids) {
    for (const char* e : ids) Get(e)->AddEventListener(id, &recorder);
  }

  zrml_testing::FixedFontEngine fonts;
  CursorRecorder system;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  EventRecorder recorder;
};

// Probes one point per rule. At (10,5) the deepest box wins, at (10,30) the point is below label's
// 20 px and falls to btn, and at (150,10) it is right of btn's 100 px and falls to row. The hidden
// box at y 160 lets the point through to the document, while y 590 is below the document itself.
TEST_F(Mouse, HitTestingSkipsWhatCannotBeHit) {
  struct Case {
    float x, y;
    const char* expected;
  };
  for (const Case& c : {Case{10, 5, "label"}, Case{10, 30, "btn"}, Case{150, 10, "row"}, Case{10, 60, "other"},
                        Case{10, 105, "doc"},  // the pointer-events none subtree inherits it
                        Case{10, 160, "doc"}, Case{10, 590, "null"}})
    EXPECT_EQ(Label(context->GetElementAtPoint({c.x, c.y})), c.expected) << c.x << "," << c.y;
  // A child that sets pointer-events back is hit through its parent.
  Get("ghost_child")->SetProperty("pointer-events", "auto");
  EXPECT_EQ(Label(context->GetElementAtPoint({10, 105})), "ghost_child");
  // Hiding the document takes all its boxes out of hit testing, so a point that hit label before
  // now gives null.
  document->Hide();
  EXPECT_EQ(context->GetElementAtPoint({10, 5}), nullptr);
}

// A log line reads as event, target, then the element that received it and the phase. The same
// recorder listens on the whole chain, so the test pins down both the order between targets and
// the bubbling of each event.
TEST_F(Mouse, HoverChainEventsInOrderAndAncestorsSeeOnlyBubbles) {
  Record(Rml::EventId::Mouseover, {"doc", "row", "btn", "label", "other"});
  Record(Rml::EventId::Mouseout, {"doc", "row", "btn", "label", "other"});
  context->ProcessMouseMove(10, 5, 0);
  // Entering outermost first; each event bubbles from its own target.
  EXPECT_EQ(recorder.log, (Lines{"mouseover doc@doc target",
                                 "mouseover row@row target", "mouseover row@doc bubble",
                                 "mouseover btn@btn target", "mouseover btn@row bubble", "mouseover btn@doc bubble",
                                 "mouseover label@label target", "mouseover label@btn bubble",
                                 "mouseover label@row bubble", "mouseover label@doc bubble"}));
  EXPECT_TRUE(Get("btn")->IsPseudoClassSet("hover"));
  recorder.log.clear();

  // Moving from label to other leaves label, btn and row and enters other. The document is in both
  // chains, so it gets no event as a target, only the bubbles of the others.
  context->ProcessMouseMove(10, 60, 0);
  // Leaving innermost first, then entering.
  EXPECT_EQ(recorder.log, (Lines{"mouseout label@label target", "mouseout label@btn bubble", "mouseout label@row bubble",
                                 "mouseout label@doc bubble", "mouseout btn@btn target", "mouseout btn@row bubble",
                                 "mouseout btn@doc bubble", "mouseout row@row target", "mouseout row@doc bubble",
                                 "mouseover other@other target", "mouseover other@doc bubble"}));
  EXPECT_FALSE(Get("btn")->IsPseudoClassSet("hover"));
  recorder.log.clear();
  // Leaving the window empties the chain, so this time the document is left too, as the last
  // target.
  context->ProcessMouseLeave();
  EXPECT_EQ(recorder.log, (Lines{"mouseout other@other target", "mouseout other@doc bubble", "mouseout doc@doc target"}));
}

// Covers focus and the click rule in one sequence; each step relies on the pointer position and
// focus left by the one before.
TEST_F(Mouse, PressFocusesTheNearestTabStopAndClickNeedsTheSameLeaf) {
  Record(Rml::EventId::Click, {"row"});
  context->ProcessMouseMove(10, 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  // The pressed leaf is label, which is no tab stop, so focus climbs to btn with its tab-index:
  // auto. The active state, in contrast, starts at label itself and covers its ancestors.
  EXPECT_EQ(Label(context->GetFocusElement()), "btn");
  EXPECT_TRUE(Get("label")->IsPseudoClassSet("active"));
  EXPECT_TRUE(Get("row")->IsPseudoClassSet("active"));
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(recorder.log, (Lines{"click label@row bubble"}));
  EXPECT_FALSE(Get("label")->IsPseudoClassSet("active"));

  recorder.log.clear();
  context->ProcessMouseButtonDown(0, 0);
  // Press on label, release on btn: both are inside row, so row would see a click bubbling from
  // either one. The empty log shows that sharing an ancestor is not enough.
  context->ProcessMouseMove(10, 30, 0);  // onto the button itself
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_TRUE(recorder.log.empty());

  // Without a tab stop above, the nearest element that takes focus gets it.
  context->ProcessMouseMove(10, 60, 0);
  context->ProcessMouseButtonDown(0, 0);
  EXPECT_EQ(Label(context->GetFocusElement()), "other");
  context->ProcessMouseButtonUp(0, 0);
  // The right button neither focuses nor clicks.
  context->ProcessMouseMove(10, 5, 0);
  // The pointer is back over label, inside btn, so a left press here would move focus to btn and
  // send a click through row. Focus staying on other and the empty log show that button 1 does
  // neither.
  context->ProcessMouseButtonDown(1, 0);
  context->ProcessMouseButtonUp(1, 0);
  EXPECT_EQ(Label(context->GetFocusElement()), "other");
  EXPECT_TRUE(recorder.log.empty());
}

TEST_F(Mouse, ClickCarriesMouseParameters) {
  // The start values differ from what the click carries, so a listener that did not run fails the
  // checks below.
  float x = -1, y = -1;
  int button = -1;
  zrml_testing::FunctionListener listener([&](Rml::Event& e) {
    x = e.GetParameter<float>("mouse_x", 0.f);
    y = e.GetParameter<float>("mouse_y", 0.f);
    button = e.GetParameter<int>("button", -1);
  });
  Get("btn")->AddEventListener(Rml::EventId::Click, &listener);
  context->ProcessMouseMove(12, 34, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(button, 0);
  // The listener is a local that btn still points to, so the context with its elements is removed
  // before the listener goes out of scope. TearDown then asks again for a name that is already
  // gone.
  Rml::RemoveContext("mouse");
}

// Growing row to 100 px puts it over y 60, where other was. The pointer does not move, so the new
// hover element can only come from the refresh in Update.
TEST_F(Mouse, HoverFollowsLayoutChangesOnUpdate) {
  context->ProcessMouseMove(10, 60, 0);
  EXPECT_EQ(Label(context->GetHoverElement()), "other");
  Get("row")->SetProperty("height", "100px");
  EXPECT_EQ(Label(context->GetHoverElement()), "other");  // not before Update
  context->Update();
  EXPECT_EQ(Label(context->GetHoverElement()), "row");
}

TEST_F(Mouse, HoverFollowsDocumentsShownOrHiddenOnUpdate) {
  context->ProcessMouseMove(10, 60, 0);
  Rml::ElementDocument* overlay = context->CreateDocument();
  overlay->SetId("overlay");
  // Full height makes the overlay cover the pointer at y 60; without content it would have no
  // height to hit.
  overlay->SetProperty("height", "100%");
  overlay->Show();
  EXPECT_EQ(Label(context->GetHoverElement()), "other");
  context->Update();
  EXPECT_EQ(Label(context->GetHoverElement()), "overlay");
  overlay->Hide();
  context->Update();
  EXPECT_EQ(Label(context->GetHoverElement()), "other");
  overlay->Show();
  // Both documents are now shown and both cover the pointer, so the stacking order alone decides:
  // with the first document in front, other is hovered again.
  document->PullToFront();
  context->Update();
  EXPECT_EQ(Label(context->GetHoverElement()), "other");
}

// Boxes moved by the event before a press, no document shown or hidden
// (Update has not run yet): the press goes to what is there now.
TEST_F(Mouse, APressBeforeUpdateGoesToWhereTheBoxesAreNow) {
  document->AddEventListener(Rml::EventId::Mousedown, &recorder);
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* pressed;
  };
  // The cases build on each other and must run in this order. With row at 100 px the point is in
  // row but below btn's 50 px; back at 50 px it is in other. Without row, the boxes move up by 50
  // px and ghost, which lets the pointer through, lies at 50..100, so the document is hit.
  const Case cases[] = {
      {"a box above the pointer grown", [&] { Get("row")->SetProperty("height", "100px"); }, "row"},
      {"the box shrunk back", [&] { Get("row")->SetProperty("height", "50px"); }, "other"},
      {"a box above the pointer taken out", [&] { Get("row")->SetProperty("display", "none"); }, "doc"},
      {"text above the pointer grown",
       [&] {
         Get("row")->SetProperty("display", "block");
         // The fixed heights must go, or the ten lines of text would overflow label instead of
         // making it and its parents taller.
         for (const char* id : {"row", "btn", "label"}) Get(id)->SetProperty("height", "auto");
         Get("label")->SetInnerRML("L<br/>L<br/>L<br/>L<br/>L<br/>L<br/>L<br/>L<br/>L<br/>L");
       },
       "label"},
  };
  context->ProcessMouseMove(10, 60, 0);
  for (const Case& c : cases) {
    recorder.log.clear();
    c.change();
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    // A press on the document itself reaches the recorder in the target phase; a press on anything
    // inside it arrives as a bubble.
    const std::string phase = std::string(c.pressed) == "doc" ? " target" : " bubble";
    EXPECT_EQ(recorder.log, (Lines{std::string("mousedown ") + c.pressed + "@doc" + phase})) << c.name;
    // Settles this case's layout, so the next press has only its own change to catch up with.
    context->Update();
  }
}

// A document shown or hidden by the event before a press (Update has not run
// yet): the press, its release and the wheel go to what is on screen now.
TEST_F(Mouse, APressBeforeUpdateGoesToWhatIsUnderThePointerNow) {
  Rml::ElementDocument* overlay = context->CreateDocument();
  overlay->SetId("overlay");
  overlay->SetProperty("height", "100%");
  overlay->AddEventListener(Rml::EventId::Click, &recorder);
  Record(Rml::EventId::Click, {"btn"});
  context->ProcessMouseMove(10, 30, 0);
  // Starts with the overlay hidden, then shows, hides and shows it again, so both directions are
  // tested. Each round's log must hold one click from the right document; the other one's listener
  // would add a line of its own.
  for (bool shown : {true, false, true}) {
    SCOPED_TRACE(shown);
    recorder.log.clear();
    if (shown) overlay->Show();
    else overlay->Hide();
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(recorder.log, (Lines{shown ? "click overlay@overlay target" : "click btn@btn target"}));
    context->Update();
  }
  overlay->Hide();
  // The last round left the overlay shown and hiding it has not been followed by an Update. The
  // wheel event alone has to bring hover back to btn.
  context->ProcessMouseWheel({0, 1}, 0);
  EXPECT_EQ(Label(context->GetHoverElement()), "btn");
}

// Runs without the fixture, since it needs its own sheet, in which every div is a tab stop with
// automatic navigation to all four sides.
TEST(SpatialNavigation, NavAutoPicksTheNearestTabStopOnThePressedSide) {
  zrml_testing::FixedFontEngine fonts;
  Rml::SetFontEngineInterface(&fonts);
  Rml::Context* context = Rml::CreateContext("nav", {800, 600});
  Rml::ElementDocument* document = context->CreateDocument();
  document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
      "div { display: block; height: 40px; tab-index: auto; nav-up: auto; nav-down: auto; nav-left: auto; "
      "nav-right: auto; } .cell { position: relative; width: 100px; }",
      "nav.rcss"));
  // Boxes (relative offsets move them off the flow): a 0..100 x 0..40, b 200..300 x 0..40,
  // c 150..250 x 10..50, e 20..120 x 120..160, gone (hidden) 0..100 x 160..200.
  document->SetInnerRML(
      "<div id=a class=cell/>"
      "<div id=b class=cell style='left: 200px; top: -40px'/>"
      "<div id=c class=cell style='top: -70px; left: 150px'/>"
      "<div id=e class=cell style='left: 20px'/>"
      "<div id=gone class=cell style='visibility: hidden'/>");
  document->Show();
  // Sets the focus to the start element each time, so a check does not depend on where the one
  // before it ended.
  auto press = [&](const char* start, Rml::Input::KeyIdentifier key) {
    document->GetElementById(start)->Focus();
    context->ProcessKeyDown(key, 0);
    return Label(context->GetFocusElement());
  };
  EXPECT_EQ(press("a", Rml::Input::KI_RIGHT), "c");  // gap 50 beats b's 100
  EXPECT_EQ(press("a", Rml::Input::KI_DOWN), "e");   // c overlaps a vertically, so it is not below
  EXPECT_EQ(press("e", Rml::Input::KI_UP), "c");     // gap 70 beats a's and b's 80
  // The gap counts along the pressed axis only: e wins although it lies 80 px further down, while
  // a is level with b. c is no candidate, as its 150..250 overlaps b's 200..300.
  EXPECT_EQ(press("b", Rml::Input::KI_LEFT), "e");   // gap 80 beats a's 100
  EXPECT_EQ(press("a", Rml::Input::KI_UP), "a");     // nothing above: focus stays
  EXPECT_EQ(press("e", Rml::Input::KI_DOWN), "e");   // hidden elements are skipped
  Rml::RemoveContext("nav");
  Rml::SetFontEngineInterface(nullptr);
}

// A point is mapped back into an element's untransformed box before it is compared. For scaled,
// (120,-10) becomes (50 + 70/2, 20 - 30/2) = (85,5), which is within inner's 10 px, while (120,10)
// becomes (85,15) and falls to scaled. The points at negative coordinates show that a transformed
// element is also hit outside its document's box.
TEST_F(Mouse, TransformedElementsAreHitThroughTheInverseTransform) {
  document->SetInnerRML(
      "<div id=scaled style='width: 100px; height: 40px; transform: scale(2)'><div id=inner style='height: 10px'/></div>"
      "<div id=rotated style='width: 100px; height: 20px; transform: rotate(90deg)'/>"
      "<div id=moved style='width: 100px; height: 20px; transform: translate(50%, 1dp)'/>"
      "<div id=flat style='width: 100px; height: 20px; transform: scaleY(0)'/>");
  context->Update();
  struct Case {
    float x, y;
    const char* expected;
  };
  // scaled: 0..100 x 0..40 around (50,20) -> -50..150 x -20..60; its child 0..100 x 0..10 -> -50..150 x -20..0.
  // rotated: 0..100 x 40..60 around (50,50) -> 40..60 x 0..100, below scaled's children in paint order.
  // moved: 0..100 x 60..80 shifted by (50,1) -> 50..150 x 61..81. flat: nothing to hit.
  for (const Case& c : {Case{120, 10, "scaled"}, Case{120, -10, "inner"}, Case{-40, 50, "scaled"},
                        Case{50, 95, "rotated"}, Case{90, 45, "scaled"}, Case{140, 70, "moved"},
                        Case{20, 70, "doc"}, Case{50, 45, "rotated"}})  // a later sibling is on top
    EXPECT_EQ(Label(context->GetElementAtPoint({c.x, c.y})), c.expected) << c.x << "," << c.y;
}

TEST_F(Mouse, CursorFollowsTheHoverLeaf) {
  context->ProcessMouseMove(10, 5, 0);   // label inherits pointer
  context->ProcessMouseMove(10, 30, 0);  // btn: unchanged, no call
  context->ProcessMouseMove(10, 60, 0);
  // Three moves give two calls. The empty name is what reaches the system when the pointer goes
  // onto an element without a cursor of its own.
  EXPECT_EQ(system.cursors, (std::vector<std::string>{"pointer", ""}));
}

// The pressed and hovered element disappears between press and release. Hover falls back to the
// parent at once, without mouseout, and the release over row is no click, because the press began
// on label.
TEST_F(Mouse, RemovingTheHoveredElementResetsSilently) {
  context->ProcessMouseMove(10, 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  Record(Rml::EventId::Mouseout, {"row", "btn"});
  Record(Rml::EventId::Click, {"row"});
  // Holding the returned pointer keeps btn alive after it left the tree, so its hover state can
  // still be read below.
  Rml::ElementPtr removed = Get("row")->RemoveChild(Get("btn"));
  EXPECT_EQ(Label(context->GetHoverElement()), "row");
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_TRUE(recorder.log.empty());
  EXPECT_FALSE(removed->IsPseudoClassSet("hover"));
}

}  // namespace
