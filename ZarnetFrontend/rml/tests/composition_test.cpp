// Input method compositions: a composition ends in the field it was made in
// whatever takes the keyboard away (the focus moving, its page hidden, the
// window losing the keyboard), typed there at once, and the input method's
// own commit of it is dropped, never typed twice or into another field; text
// keeps the order typed. The orders below are those the port's pump gives
// under input method daemons (the input method's answers to a key before
// that key, its commits marked as such) and those SDL gives on its own. And
// which pages hold a text field that can take the keyboard.

#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Rml::Input;

struct Step {
  enum What {
    KeyDown, KeyUp, Tab, Text, Commit, Editing, Reset, Synced, KeyboardLost, Focus, Click, Move, Remove, Hide
  } what;
  const char* arg = "";  // the text, the composition or the element's id
  int start = 0;         // Editing: the code point its part starts at
};
Step Down() { return {Step::KeyDown}; }
Step Up() { return {Step::KeyUp}; }
// Tab's key-down (it types nothing), the host moving the keyboard on to `id`.
Step TabTo(const char* id) { return {Step::Tab, id}; }
// A key's text: SDL sends it right after the key-down.
Step Text(const char* text) { return {Step::Text, text}; }
// The input method's commit, marked by the host.
Step Commit(const char* text) { return {Step::Commit, text}; }
Step Editing(const char* text, int start = 0) { return {Step::Editing, text, start}; }
Step Reset() { return {Step::Reset}; }
Step Synced() { return {Step::Synced}; }
Step KeyboardLost() { return {Step::KeyboardLost}; }
Step Focus(const char* id) { return {Step::Focus, id}; }
Step Click(const char* id) { return {Step::Click, id}; }
Step Move() { return {Step::Move}; }  // the pointer, over nothing in particular
Step Remove(const char* id) { return {Step::Remove, id}; }
Step HidePage() { return {Step::Hide}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* label;  // what the field "label" holds at the end
  const char* other;  // and "other"
  int ended;          // compositions the context asked the input method to end
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Composition : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    Rml::SetSystemInterface(&system);
    context = Rml::CreateContext("composition", {800, 600});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "div { display: block } input { display: block; width: 200px; height: 24px; tab-index: auto }",
        "composition.rcss"));
    document->SetInnerRML("<div id=row><input id=label/></div><input id=other/>");
    document->Show();
    context->Update();
  }
  void TearDown() override {
    Rml::RemoveContext("composition");
    Rml::SetSystemInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
  }
  Rml::ElementFormControlInput* Field(const char* id) {
    return dynamic_cast<Rml::ElementFormControlInput*>(document->GetElementById(id));
  }
  void Run(const Step& step) {
    switch (step.what) {
      case Step::KeyDown: context->ProcessKeyDown(KI_X, 0); break;
      case Step::KeyUp: context->ProcessKeyUp(KI_X, 0); break;
      case Step::Tab:
        context->ProcessKeyDown(KI_TAB, 0);
        document->GetElementById(step.arg)->Focus();
        break;
      case Step::Text: context->ProcessTextInput(step.arg); break;
      case Step::Commit: context->ProcessInputMethodText(step.arg); break;
      case Step::Editing: context->ProcessTextEditing(step.arg, step.start); break;
      case Step::Reset: context->ProcessCompositionReset(); break;
      case Step::Synced: context->ProcessInputMethodSynced(); break;
      case Step::KeyboardLost: context->EndComposition(); break;
      case Step::Focus: document->GetElementById(step.arg)->Focus(); break;
      case Step::Click: {
        Rml::Element* e = document->GetElementById(step.arg);
        context->ProcessMouseMove(int(e->GetAbsoluteLeft()) + 5, int(e->GetAbsoluteTop()) + 5, 0);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseMove(int(e->GetAbsoluteLeft()) + 6, int(e->GetAbsoluteTop()) + 5, 0);
        context->ProcessMouseButtonUp(0, 0);
        break;
      }
      case Step::Move: context->ProcessMouseMove(700, 500 + (moves++ % 2), 0); break;
      case Step::Remove: {
        Rml::Element* e = document->GetElementById(step.arg);
        e->GetParentNode()->RemoveChild(e);
        break;
      }
      case Step::Hide:
        document->Hide();
        context->Update();
        break;
    }
  }

  zrml_testing::FixedFontEngine fonts;
  zrml_testing::TestSystemInterface system;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  int moves = 0;
};

TEST_P(Composition, EndsInItsFieldOnceAndTextKeepsTheOrderTyped) {
  const Case& c = GetParam();
  for (const Step& step : c.steps) Run(step);
  Rml::ElementFormControlInput* label = Field("label");
  EXPECT_EQ(label != nullptr ? label->GetValue() : Rml::String("(removed)"), c.label);
  EXPECT_EQ(Field("other")->GetValue(), c.other);
  EXPECT_EQ(system.compositions_ended, c.ended);
}

// "á" is composed from "a" and "'", "글" from "r", "m", "f" (the input method
// takes those keys: no key-down arrives); "x", "b" and Space are keys it
// passes.
const char* const a_acute = "\xC3\xA1";
const char* const han = "\xED\x95\x9C";
const char* const geul = "\xEA\xB8\x80";
const char* const han_geul = "\xED\x95\x9C\xEA\xB8\x80";

INSTANTIATE_TEST_SUITE_P(
    Orders, Composition,
    ::testing::Values(
        // The keyboard moves on: the composition is typed where it was made
        // and the reset's commit of it is dropped.
        Case{"TheResetsCommitAfterTheKeyboardMoved",
             {Focus("label"), Editing("a"), Editing(""), Editing("a"), Editing(a_acute), Focus("other"), Reset(),
              Editing(""), Commit(a_acute), Down(), Text("x"), Up()},
             a_acute, "x", 1},
        // The input method answers the reset in two messages SDL can read in
        // different pumps: a moving pointer or a key between them changes
        // nothing.
        Case{"APointerMoveBetweenTheHidingAndTheCommit",
             {Focus("label"), Editing(a_acute), Click("other"), Move(), Reset(), Move(), Editing(""), Move(), Move(),
              Commit(a_acute), Move(), Down(), Text("x"), Up()},
             a_acute, "x", 1},
        Case{"AKeyBetweenTheHidingAndTheCommit",
             {Focus("label"), Editing(a_acute), Click("other"), Reset(), Editing(""), Down(), Text("x"), Up(),
              Commit(a_acute)},
             a_acute, "x", 1},
        // The click and "x" pumped together: the input method ends the
        // composition at the key, before the reset.
        Case{"CommittedByTheNextKeyReadWithTheClick",
             {Focus("label"), Editing(a_acute), Click("other"), Editing(""), Editing(a_acute), Editing(""),
              Commit(a_acute), Down(), Text("x"), Up(), Reset(), Editing("")},
             a_acute, "x", 1},
        Case{"KeysTypedBeforeTheResetsCommitTypeWhereTheKeyboardIs",
             {Focus("label"), Editing(a_acute), Focus("other"), Down(), Text("x"), Up(), Down(), Text("x"), Up(),
              Reset(), Editing(""), Commit(a_acute)},
             a_acute, "xx", 1},
        // Tab types nothing; the input method commits as it passes it, and
        // SDL reads that commit right after Tab's key-down.
        Case{"ACommitRightAfterAKeyThatTypesNothing",
             {Focus("label"), Commit(han), Editing(geul), TabTo("other"), Commit(geul), Editing(""), Down(),
              Text("x"), Up()},
             han_geul, "x", 1},
        // In the port's order the commit comes before the key that caused it.
        Case{"ACommitBeforeTheKeyThatCausedIt",
             {Focus("label"), Commit(han), Editing(geul), Commit(geul), Editing(""), TabTo("other"), Down(), Text("x"),
              Up()},
             han_geul, "x", 0},
        // A key's text before the commit it caused (SDL's order): the
        // composition goes first.
        Case{"AKeysTextBeforeTheCommitItCaused",
             {Focus("label"), Commit(han), Editing(geul), Down(), Text(" "), Up(), Editing(""), Commit(geul)},
             "\xED\x95\x9C\xEA\xB8\x80 ", "", 1},
        Case{"EndedByAKeyInItsOwnField",
             {Focus("label"), Editing(a_acute), Editing(""), Commit(a_acute), Down(), Text("b"), Up()},
             "\xC3\xA1" "b", "", 0},
        // The page closes (Back, Escape): the last syllable is in the field
        // as its values are stored.
        Case{"ItsPageHidden",
             {Focus("label"), Editing(han), Commit(han), Editing(geul), HidePage(), Reset(), Editing(""), Commit(geul)},
             han_geul, "", 1},
        // The window loses the keyboard, or an error box comes up over it.
        Case{"TheWindowLosesTheKeyboard",
             {Focus("label"), Commit(han), Editing(geul), KeyboardLost(), Reset(), Editing(""), Commit(geul)},
             han_geul, "", 1},
        // An input method whose reset drops the composition: it stays in its
        // field, and what comes next is the new field's.
        Case{"DroppedByTheResetThenANewCompositionInTheOtherField",
             {Focus("label"), Editing("n"), Editing("ni"), Focus("other"), Reset(), Editing(""), Editing("n"),
              Editing("ni"), Editing(""), Commit("\xE4\xBD\xA0")},
             "ni", "\xE4\xBD\xA0", 1},
        Case{"DroppedByTheResetThenTheSameLettersAgain",
             {Focus("label"), Editing("a"), Focus("other"), Reset(), Editing(""), Editing("a"), Editing(""),
              Commit("\xE5\x95\x8A")},
             "a", "\xE5\x95\x8A", 1},
        Case{"DroppedByTheResetThenACommitWithoutAComposition",
             {Focus("label"), Editing("a"), Focus("other"), Reset(), Editing(""), Down(), Up(), Commit("\xE3\x80\x82")},
             "a", "\xE3\x80\x82", 1},
        // Once the input method has answered the reset, the same text is the
        // user's again.
        Case{"DroppedByTheResetThenTheSameTextOnceTheInputMethodAnswered",
             {Focus("label"), Commit(han), Editing(geul), Focus("other"), Reset(), Editing(""), Synced(),
              Commit(geul)},
             han_geul, geul, 1},
        Case{"HiddenBeforeTheResetWasMade",
             {Focus("label"), Editing("a"), Focus("other"), Editing(""), Reset(), Down(), Text("x"), Up(),
              Commit("\xE3\x80\x82")},
             "a", "x\xE3\x80\x82", 1},
        // Shown again after the reset, then committed: still the one ended.
        Case{"ShownAgainAfterTheReset",
             {Focus("label"), Editing(geul), Focus("other"), Reset(), Editing(geul), Commit(geul), Editing("")},
             geul, "", 1},
        // Shown again in parts while it ends, and a commit longer than one of
        // SDL's text events: still the same composition.
        Case{"ALongCompositionInParts",
             {Focus("label"), Editing("ab"), Editing("cd", 2), Focus("other"), Editing("ab"), Editing("cd", 2),
              Commit("ab"), Commit("cd")},
             "abcd", "", 1},
        Case{"ItsFieldRemovedTheCommitIsDropped",
             {Focus("label"), Editing(a_acute), Focus("other"), Remove("row"), Reset(), Editing(""), Commit(a_acute),
              Down(), Text("x"), Up()},
             "(removed)", "x", 1},
        Case{"ItsFieldRemovedWhileFocused",
             {Focus("label"), Editing(a_acute), Remove("row"), Focus("other"), Reset(), Editing(""),
              Commit(a_acute)},
             "(removed)", "", 1},
        Case{"MadeWhereNoFieldHadTheKeyboard",
             {Editing("a"), Focus("label"), Reset(), Editing(""), Commit("a"), Down(), Text("x"), Up()}, "x", "", 1},
        // The keyboard stays in the field: nothing ends.
        Case{"AClickInItsOwnField",
             {Focus("label"), Editing(a_acute), Click("label"), Editing(""), Commit(a_acute)}, a_acute, "", 0},
        Case{"NoComposition", {Focus("label"), Down(), Text("a"), Up(), Focus("other"), Down(), Text("b"), Up()},
             "a", "b", 0},
        // A host that does not mark commits: text of no key-down is taken
        // for one.
        Case{"UnmarkedCommits",
             {Focus("label"), Editing(a_acute), Focus("other"), Reset(), Editing(""), Text(a_acute), Down(),
              Text("x"), Up(), Text("\xE3\x80\x82")},
             a_acute, "x\xE3\x80\x82", 1}),
    [](const auto& info) { return std::string(info.param.name); });

class TextFields : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("fields", {800, 600});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "div { display: block } input { display: block; tab-index: auto } .fixed { focus: none }", "fields.rcss"));
    document->SetInnerRML(
        "<div id=page><div id=tab><input id=name/></div></div><div id=empty><div>no field</div></div>");
    document->Show();
    context->Update();
  }
  void TearDown() override {
    Rml::RemoveContext("fields");
    Rml::SetFontEngineInterface(nullptr);
  }
  bool Holds(const char* id) {
    context->Update();
    return Rml::HoldsEnabledTextField(*document->GetElementById(id));
  }

  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

TEST_F(TextFields, APageHoldsOneOnlyWhileItsFieldCanTakeTheKeyboard) {
  Rml::Element* name = document->GetElementById("name");
  EXPECT_TRUE(Holds("page"));
  EXPECT_TRUE(Holds("name"));
  EXPECT_TRUE(Rml::HoldsEnabledTextField(*document));
  EXPECT_FALSE(Holds("empty"));

  name->SetAttribute("disabled", "");
  EXPECT_FALSE(Holds("page"));
  name->RemoveAttribute("disabled");
  document->GetElementById("tab")->SetProperty("display", "none");
  EXPECT_FALSE(Holds("page")) << "a tab not shown";
  document->GetElementById("tab")->RemoveProperty("display");
  name->SetProperty("visibility", "hidden");
  EXPECT_FALSE(Holds("page"));
  name->RemoveProperty("visibility");
  name->SetClass("fixed", true);
  EXPECT_FALSE(Holds("page")) << "a field that takes no focus";
  name->SetClass("fixed", false);
  EXPECT_TRUE(Holds("page"));

  Rml::ElementPtr removed = document->GetElementById("tab")->RemoveChild(name);
  EXPECT_FALSE(Holds("page"));
  document->GetElementById("empty")->AppendChild(std::move(removed));
  EXPECT_TRUE(Holds("empty"));
}

}  // namespace
