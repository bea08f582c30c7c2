// The select: its parts, options moved into the box, opening and closing,
// choosing by mouse and keys, change events and the value API.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

namespace {

using namespace Rml::Input;
using zrml_testing::FunctionListener;
using zrml_testing::Label;
using Lines = std::vector<std::string>;

// Each test gets its own 800 by 600 context holding one select with four 20 px options, the third
// disabled, and a block further down the page. Input goes straight into the context's Process
// calls, and change events that bubble up to the document end up in change_log, which shows what
// was chosen and also when nothing was.
class Select : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("select", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    // Fixed heights let the tests aim by coordinates: the select covers y 0 to 20 and its open box
    // 20 to 100, so Alpha is at 20, Beta at 40, Gamma at 60 and Delta at 80. The arrow is not
    // displayed and takes no room.
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "div, select, selectvalue, option { display: block } select { height: 20px; width: 200px; tab-index: auto }"
        " selectvalue { height: 20px } selectarrow { display: none } option { height: 20px }",
        "select.rcss"));
    document->SetInnerRML(
        "<div id=row><select id=sel>"
        "<option value=a>Alpha</option><option value=b>Beta</option><option value=c disabled>Gamma</option>"
        "<option value=d>Delta</option></select></div>"
        "<div id=below style='height: 100px; margin-top: 200px'/>");
    document->Show();
    context->Update();
    select = dynamic_cast<Rml::ElementFormControlSelect*>(document->GetElementById("sel"));
    ASSERT_NE(select, nullptr);
    // Listening on the document rather than on the select also catches changes from selects that a
    // test adds later.
    document->AddEventListener("change", &changes);
  }
  // The order matters: the listener is a member of the fixture, so it is detached while the
  // document still exists, and the font engine stays registered until the context that uses it is
  // gone.
  void TearDown() override {
    document->RemoveEventListener("change", &changes);
    Rml::RemoveContext("select");
    Rml::SetFontEngineInterface(nullptr);
  }
  void ClickAt(int x, int y) {
    // Lays out first, so the hit test sees what the previous step changed, such as a box that a
    // click has just opened.
    context->Update();
    context->ProcessMouseMove(x, y, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
  }
  // Sends key presses only, with no releases, no modifiers and no Update in between, so each key
  // must take effect at once.
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) context->ProcessKeyDown(static_cast<KeyIdentifier>(k), 0);
  }
  // True only if both parts carry the pseudo-class. A false result therefore shows that at least
  // one of them is unchecked, not that both are.
  bool PartsChecked() {
    return select->GetValueElement()->IsPseudoClassSet("checked") &&
           select->GetArrowElement()->IsPseudoClassSet("checked");
  }

  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  Rml::ElementFormControlSelect* select = nullptr;
  Lines change_log;
  // Logs one line per event, such as "sel b attr=b". The attribute is read inside the handler, so
  // the line also shows that it already holds the new value when listeners run.
  FunctionListener changes{[this](Rml::Event& e) {
    change_log.push_back(Label(e.GetTargetElement()) + " " + e.GetParameter<Rml::String>("value", "?") + " attr=" +
                         e.GetTargetElement()->GetAttribute<Rml::String>("value", "?"));
  }};
};

TEST_F(Select, PartsFollowTheDomChildrenAndOptionsMoveIntoTheBox) {
  // The plain count covers DOM children only; passing true adds the three parts: value, arrow and
  // box.
  EXPECT_EQ(select->GetNumChildren(), 0) << "the options left the select's own children";
  ASSERT_EQ(select->GetNumChildren(true), 3);
  EXPECT_EQ(select->GetChild(0)->GetTagName(), "selectvalue");
  EXPECT_EQ(select->GetChild(1)->GetTagName(), "selectarrow");
  EXPECT_EQ(select->GetChild(2)->GetTagName(), "selectbox");
  EXPECT_FALSE(select->GetChild(0)->IsDomElement());
  ASSERT_EQ(select->GetNumOptions(), 4);
  // An option is reached by its index through the select, but its parent in the tree is the box.
  EXPECT_EQ(select->GetOption(1)->GetParentNode(), select->GetSelectBox());
  EXPECT_EQ(select->GetOption(1)->GetText(), "Beta");
  // Nothing is chosen on its own.
  EXPECT_EQ(select->GetSelection(), -1);
  EXPECT_EQ(select->GetValue(), "");
  EXPECT_EQ(select->GetValueElement()->GetText(), "");
  EXPECT_FALSE(select->GetSelectBox()->IsVisible());

  // A DOM child that is not an option stays; the parts stay last.
  select->AppendChild(document->CreateElement("span"));
  // The span was appended last yet gets index 0, which moves the value part from 0 to 1.
  EXPECT_EQ(select->GetChild(0)->GetTagName(), "span");
  EXPECT_EQ(select->GetChild(1)->GetTagName(), "selectvalue");
}

TEST_F(Select, SelectedInMarkupChoosesSilentlyAndValueApiChangesOnlyOnMatch) {
  Rml::Element* row = document->GetElementById("row");
  // This replaces the fixture's select, so the rest of the test works on pre and must not touch
  // the select member.
  row->SetInnerRML("<select id=pre><option value=x>X</option><option value=y selected>Why</option></select>");
  auto* pre = dynamic_cast<Rml::ElementFormControlSelect*>(document->GetElementById("pre"));
  ASSERT_NE(pre, nullptr);
  EXPECT_EQ(pre->GetSelection(), 1);
  EXPECT_EQ(pre->GetValueElement()->GetText(), "Why");
  // The document listener was attached before this markup was parsed, so an event fired for the
  // preselected option would show up here.
  EXPECT_TRUE(change_log.empty());

  pre->SetValue("nothing");  // no match: nothing changes
  pre->SetValue("y");        // unchanged: silent
  EXPECT_TRUE(change_log.empty());
  EXPECT_EQ(pre->GetValue(), "y");
  // Going from y to x by value and back to y by index are the two real changes, so they give the
  // two log entries expected below.
  pre->SetValue("x");
  pre->SetSelection(1);
  pre->SetSelection(7);  // out of range: ignored
  EXPECT_EQ(change_log, (Lines{"pre x attr=x", "pre y attr=y"}));
  EXPECT_EQ(pre->GetValueElement()->GetText(), "Why");
  EXPECT_TRUE(pre->GetOption(1)->IsPseudoClassSet("checked"));
  EXPECT_FALSE(pre->GetOption(0)->IsPseudoClassSet("checked"));

  // The API: Add, Remove and RemoveAll keep the selection on the same option.
  EXPECT_EQ(pre->Add("<b>Zed</b>", "z"), 2);
  // With x, y and z in the list and y selected at index 1, removing x moves y to index 0. The
  // index follows the option and the value stays "y".
  pre->Remove(0);
  EXPECT_EQ(pre->GetSelection(), 0);
  EXPECT_EQ(pre->GetValue(), "y");
  // After the removal z is at index 1. Its content was given as markup, and the value part shows
  // the text inside it.
  pre->SetSelection(1);
  EXPECT_EQ(pre->GetValueElement()->GetText(), "Zed");
  pre->RemoveAll();
  EXPECT_EQ(pre->GetNumOptions(), 0);
  // With no options left the selection returns to -1 and the shown text is cleared too.
  EXPECT_EQ(pre->GetSelection(), -1);
  EXPECT_EQ(pre->GetValueElement()->GetText(), "");
}

TEST_F(Select, ClickOpensAndAnOptionClickChoosesAndCloses) {
  ClickAt(10, 10);
  EXPECT_TRUE(select->IsSelectBoxVisible());
  EXPECT_TRUE(PartsChecked());

  // The click has opened the box, but focus is on the select itself and not on an option.
  EXPECT_EQ(context->GetFocusElement(), select);
  ClickAt(10, 50);  // second option (the box opens under the 20 px select)
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_FALSE(PartsChecked());
  EXPECT_EQ(change_log, (Lines{"sel b attr=b"}));
  EXPECT_EQ(select->GetValueElement()->GetText(), "Beta");

  ClickAt(10, 10);
  ClickAt(10, 70);  // the disabled option: nothing, the box stays
  EXPECT_TRUE(select->IsSelectBoxVisible());
  ClickAt(10, 50);  // the selected one again: closes without a change
  EXPECT_FALSE(select->IsSelectBoxVisible());
  ClickAt(10, 10);
  ClickAt(10, 10);  // the select itself toggles
  EXPECT_FALSE(select->IsSelectBoxVisible());
  // Still the single entry from choosing Beta: the disabled option, the repeated choice and the
  // toggling added none.
  EXPECT_EQ(change_log.size(), 1u);
}

TEST_F(Select, PressOutsideClosesWithoutChange) {
  ClickAt(10, 10);
  ASSERT_TRUE(select->IsSelectBoxVisible());
  context->Update();
  // The block starts at 220, after the 20 px select and its 200 px margin, and is 100 px high. So
  // y 300 hits it, well below the box, which ends at 100.
  context->ProcessMouseMove(10, 300, 0);
  context->ProcessMouseButtonDown(0, 0);
  // Checked before the button is released, because the press alone has to close the box.
  EXPECT_FALSE(select->IsSelectBoxVisible());
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_TRUE(change_log.empty());
  EXPECT_FALSE(PartsChecked());
}

TEST_F(Select, KeysWhileOpenMoveTheHighlightAndChoose) {
  Lines passed;
  // Sits on the select's parent, so it sees just the keys that the select lets bubble out.
  FunctionListener ancestor([&](Rml::Event& e) { passed.push_back(std::to_string(e.GetParameter<int>("key_identifier", -1))); });
  document->GetElementById("row")->AddEventListener("keydown", &ancestor);
  select->Focus();
  Keys({KI_DOWN});  // closed: the key passes on
  EXPECT_EQ(passed, (Lines{std::to_string(KI_DOWN)}));
  EXPECT_FALSE(select->IsSelectBoxVisible());
  Keys({KI_RETURN});  // Return clicks the focused select: it opens
  ASSERT_TRUE(select->IsSelectBoxVisible());
  // Forgets the keys from before the box opened, so the later emptiness check covers only those
  // sent while it was open.
  passed.clear();
  Keys({KI_DOWN, KI_DOWN, KI_LEFT, KI_RIGHT});
  // The first Down highlights option 0 and the second option 1; Left and Right do not move it. The
  // highlight is the focused option.
  EXPECT_EQ(context->GetFocusElement(), select->GetOption(1));
  Keys({KI_DOWN});  // skips the disabled option
  EXPECT_EQ(context->GetFocusElement(), select->GetOption(3));
  Keys({KI_DOWN, KI_UP});  // stays at the last, then back over the disabled one
  EXPECT_EQ(context->GetFocusElement(), select->GetOption(1));
  Keys({KI_RETURN});
  EXPECT_TRUE(passed.empty()) << "nothing is passed on while open";
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_EQ(context->GetFocusElement(), select) << "closing gives focus back to the select";
  EXPECT_EQ(change_log, (Lines{"sel b attr=b"}));

  // Escape and F15 both close the box, return focus to the select and leave the choice alone,
  // which the size of change_log confirms after the loop.
  for (int close : {KI_ESCAPE, KI_F15}) {
    Keys({KI_RETURN});
    ASSERT_TRUE(select->IsSelectBoxVisible());
    Keys({KI_DOWN, KI_DOWN, close});
    EXPECT_FALSE(select->IsSelectBoxVisible()) << close;
    EXPECT_EQ(context->GetFocusElement(), select);
  }
  // Return with nothing highlighted keeps the selection.
  Keys({KI_RETURN, KI_RETURN});
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_EQ(change_log.size(), 1u);

  // Tab closes and still moves focus on.
  document->GetElementById("below")->SetProperty("tab-index", "auto");
  // Tab needs somewhere to go, which is why the block was made focusable just before.
  Keys({KI_RETURN, KI_DOWN, KI_TAB});
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_EQ(context->GetFocusElement(), document->GetElementById("below"));
  // The listener and the list it fills are locals, so they have to be detached before the test
  // returns; TearDown runs later.
  document->GetElementById("row")->RemoveEventListener("keydown", &ancestor);
}

// Tries the three ways of opening in turn: a click, Return on the focused select and a direct
// call. None may open the box or check the parts.
TEST_F(Select, DisabledSelectStaysClosed) {
  select->SetAttribute("disabled", "");
  ClickAt(10, 10);
  select->Focus();
  Keys({KI_RETURN});
  select->ShowSelectBox();
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_FALSE(PartsChecked());
}

TEST_F(Select, RemovedWhileOpenAndDestroyedWithItsContext) {
  ClickAt(10, 10);
  ASSERT_TRUE(select->IsSelectBoxVisible());
  // RemoveChild hands over ownership, so the detached select lives on in removed and the select
  // pointer stays valid until the reset.
  Rml::ElementPtr removed = document->GetElementById("row")->RemoveChild(select);
  context->ProcessMouseMove(10, 300, 0);
  context->ProcessMouseButtonDown(0, 0);  // the next press anywhere closes the detached box
  EXPECT_FALSE(select->IsSelectBoxVisible());
  removed.reset();
  // Had the destroyed select left a listener behind, this press would call into freed memory.
  context->ProcessMouseButtonDown(0, 0);  // nothing left listening

  // An open select whose context goes away first.
  Rml::Context* other = Rml::CreateContext("select2", {100, 100});
  Rml::ElementDocument* d = other->CreateDocument();
  d->SetInnerRML("<select id=s><option value=1>One</option></select>");
  auto* s = dynamic_cast<Rml::ElementFormControlSelect*>(d->GetElementById("s"));
  // Opened by a direct call, so this context needs neither layout nor input before it is removed
  // with the box still open.
  s->ShowSelectBox();
  EXPECT_TRUE(s->IsSelectBoxVisible());
  Rml::RemoveContext("select2");
}

TEST_F(Select, TheShownValueIsLaidOutAndTheBoxOpensWhereItFits) {
  select->SetValue("b");
  context->Update();
  EXPECT_FLOAT_EQ(select->GetValueElement()->GetOffsetHeight(), 20.f);
  ASSERT_FALSE(static_cast<Rml::ElementText*>(select->GetValueElement()->GetChild(0))->GetFragments().empty())
      << "the chosen option's text is laid out in the value part";

  // The box goes below if it fits, else above, else to the side with more room, cut to that room.
  // With the select at 540 in 600, only 40 px remain below, so the box starts at 540 - 80 = 460.
  // At 60 in 150 there are 60 px above and 70 below, so it starts at 80, is 70 high and scrolls.
  // At 80 in 150 the 80 px above are just enough.
  struct Case {
    const char* name;
    int context_height;
    float select_top;
    float box_top, box_height;  // border box; four 20 px options
    bool scrolls;
  };
  Rml::Element* row = document->GetElementById("row");
  // Moves the select away from the left edge, so a box simply placed at 0 would fail the alignment
  // check.
  row->SetProperty("padding-left", "30px");
  for (const Case& c : {Case{"below", 600, 0, 20, 80, false}, Case{"above near the bottom", 600, 540, 460, 80, false},
                        Case{"the larger side, limited", 150, 60, 80, 70, true},
                        Case{"limited above", 150, 80, 0, 80, false}}) {
    SCOPED_TRACE(c.name);
    context->SetDimensions({800, c.context_height});
    row->SetProperty("margin-top", std::to_string(c.select_top) + "px");
    // The select has to be laid out at its new place before opening, since the box is positioned
    // from there.
    context->Update();
    select->ShowSelectBox();
    Rml::Element* box = select->GetSelectBox();
    EXPECT_FLOAT_EQ(box->GetAbsoluteLeft(), 30.f) << "left-aligned with the select";
    EXPECT_FLOAT_EQ(box->GetOffsetWidth(), 200.f) << "as wide as the select";
    EXPECT_FLOAT_EQ(box->GetAbsoluteTop(), c.box_top);
    EXPECT_FLOAT_EQ(box->GetOffsetHeight(), c.box_height);
    EXPECT_EQ(box->GetComputedValues().overflow_y != Rml::Style::Overflow::Visible, c.scrolls);
    // Closes the box so that the next case has it placed afresh.
    select->HideSelectBox();
  }
}

TEST_F(Select, TheOpenBoxIsHitBeforeWhatLiesUnderIt) {
  Rml::Element* below = document->GetElementById("below");
  below->SetProperty("margin-top", "0px");  // now under the open box, later in the tree
  below->SetProperty("overflow", "hidden");
  ClickAt(10, 10);
  ASSERT_TRUE(select->IsSelectBoxVisible());
  context->Update();
  // With its margin gone the block covers 20 to 120, so y 70 lies both in it and in the third
  // option. The option wins even though it is disabled; at 110 only the block is left.
  EXPECT_EQ(context->GetElementAtPoint({10, 70}), select->GetOption(2));
  EXPECT_EQ(context->GetElementAtPoint({10, 110}), below) << "past the box";
  ClickAt(10, 90);
  EXPECT_EQ(select->GetValue(), "d");
  EXPECT_FALSE(select->IsSelectBoxVisible());
  EXPECT_EQ(context->GetElementAtPoint({10, 70}), below) << "a closed box is not hit";
}

}  // namespace
