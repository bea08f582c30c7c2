// Input method compositions: the commit of a composition goes to the field it
// was made in, also once the keyboard has moved on (SDL reads the input
// method's answers after the keys of the same pump), or is dropped when that
// field is gone; text that follows a key-down is the key's. The orders below
// are those SDL gives under an input method daemon. And which pages hold a
// text field that can take the keyboard.

#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Rml::Input;

struct Step {
  enum What { KeyDown, KeyUp, Text, Editing, Reset, Focus, Click, Remove, Hide } what;  // Hide: the page
  const char* arg = "";  // the text, the composition or the element's id
  int start = 0;         // Editing: the code point its part starts at
};
Step Down() { return {Step::KeyDown}; }
Step Up() { return {Step::KeyUp}; }
Step Text(const char* text) { return {Step::Text, text}; }
Step Editing(const char* text, int start = 0) { return {Step::Editing, text, start}; }
Step Reset() { return {Step::Reset}; }
Step Focus(const char* id) { return {Step::Focus, id}; }
Step Click(const char* id) { return {Step::Click, id}; }
Step Remove(const char* id) { return {Step::Remove, id}; }
Step HidePage() { return {Step::Hide}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  const char* label;   // what the field "label" holds at the end
  const char* other;   // and "other"
  int ended;           // compositions the context asked the input method to end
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
      case Step::Text: context->ProcessTextInput(step.arg); break;
      case Step::Editing: context->ProcessTextEditing(step.arg, step.start); break;
      case Step::Reset: context->ProcessCompositionReset(); break;
      case Step::Focus: document->GetElementById(step.arg)->Focus(); break;
      case Step::Click: {
        Rml::Element* e = document->GetElementById(step.arg);
        context->ProcessMouseMove(int(e->GetAbsoluteLeft()) + 5, int(e->GetAbsoluteTop()) + 5, 0);
        context->ProcessMouseButtonDown(0, 0);
        context->ProcessMouseButtonUp(0, 0);
        break;
      }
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
};

TEST_P(Composition, ItsCommitGoesWhereItWasMadeAndNoWhereElse) {
  const Case& c = GetParam();
  for (const Step& step : c.steps) Run(step);
  Rml::ElementFormControlInput* label = Field("label");
  EXPECT_EQ(label != nullptr ? label->GetValue() : Rml::String("(removed)"), c.label);
  EXPECT_EQ(Field("other")->GetValue(), c.other);
  EXPECT_EQ(system.compositions_ended, c.ended);
}

// "á" is composed from "a" and "'" (the input method takes both keys: no
// key-down arrives); "x" is a key it passes.
INSTANTIATE_TEST_SUITE_P(
    Orders, Composition,
    ::testing::Values(
        Case{"CommittedByTheResetAfterTheKeyboardMoved",
             {Focus("label"), Editing("a"), Editing(""), Editing("a"), Editing("\xC3\xA1"), Focus("other"), Reset(),
              Editing(""), Text("\xC3\xA1"), Down(), Text("x"), Up()},
             "\xC3\xA1", "x", 1},
        // The click and "x" pumped together: the input method ends the
        // composition at the key and its answers come after the key's text.
        Case{"CommittedByTheNextKeyReadWithTheClick",
             {Focus("label"), Editing("\xC3\xA1"), Click("other"), Down(), Text("x"), Up(), Editing(""),
              Editing("\xC3\xA1"), Editing(""), Text("\xC3\xA1"), Reset(), Editing("")},
             "\xC3\xA1", "x", 1},
        Case{"KeysTypedBeforeTheResetsCommitTypeWhereTheKeyboardIs",
             {Focus("label"), Editing("\xC3\xA1"), Focus("other"), Down(), Text("x"), Up(), Down(), Text("x"), Up(),
              Reset(), Editing(""), Text("\xC3\xA1")},
             "\xC3\xA1", "xx", 1},
        // An input method whose reset drops the composition: what comes next
        // is the new field's.
        Case{"DroppedByTheResetThenANewCompositionInTheOtherField",
             {Focus("label"), Editing("n"), Editing("ni"), Focus("other"), Reset(), Editing(""), Editing("n"),
              Editing("ni"), Editing(""), Text("\xE4\xBD\xA0")},
             "", "\xE4\xBD\xA0", 1},
        Case{"DroppedByTheResetThenTheSameLettersAgain",
             {Focus("label"), Editing("a"), Focus("other"), Reset(), Editing(""), Editing("a"), Editing(""),
              Text("\xE5\x95\x8A")},
             "", "\xE5\x95\x8A", 1},
        Case{"DroppedByTheResetThenACommitWithoutAComposition",
             {Focus("label"), Editing("a"), Focus("other"), Reset(), Editing(""), Down(), Up(),
              Text("\xE3\x80\x82")},
             "", "\xE3\x80\x82", 1},
        Case{"HiddenBeforeTheResetWasMade",
             {Focus("label"), Editing("a"), Focus("other"), Editing(""), Reset(), Down(), Text("x"), Up(),
              Text("\xE3\x80\x82")},
             "", "x\xE3\x80\x82", 1},
        // Shown again in parts while it ends: still the same composition.
        Case{"ALongCompositionInParts",
             {Focus("label"), Editing("ab"), Editing("cd", 2), Focus("other"), Editing("ab"), Editing("cd", 2),
              Text("abcd")},
             "abcd", "", 1},
        Case{"ItsFieldRemovedTheCommitIsDropped",
             {Focus("label"), Editing("\xC3\xA1"), Focus("other"), Remove("row"), Reset(), Editing(""),
              Text("\xC3\xA1"), Down(), Text("x"), Up()},
             "(removed)", "x", 1},
        Case{"ItsFieldRemovedWhileFocused",
             {Focus("label"), Editing("\xC3\xA1"), Remove("row"), Focus("other"), Reset(), Editing(""),
              Text("\xC3\xA1")},
             "(removed)", "", 1},
        // Text input off with the page, and on again much later: the commit
        // then read is dropped.
        Case{"ItsPageHiddenTheCommitIsDropped",
             {Focus("label"), Editing("\xC3\xA1"), HidePage(), Reset(), Editing(""), Text("\xC3\xA1")}, "", "", 1},
        Case{"MadeWhereNoFieldHadTheKeyboard",
             {Editing("a"), Focus("label"), Reset(), Editing(""), Text("a"), Down(), Text("x"), Up()}, "x", "", 1},
        // The keyboard stays in the field: nothing ends.
        Case{"AClickInItsOwnField",
             {Focus("label"), Editing("\xC3\xA1"), Click("label"), Editing(""), Text("\xC3\xA1")}, "\xC3\xA1", "", 0},
        // SDL reads the commit after the key that ended the composition.
        Case{"EndedByAKeyInItsOwnField",
             {Focus("label"), Editing("\xC3\xA1"), Down(), Text("b"), Up(), Editing(""), Text("\xC3\xA1")},
             "b\xC3\xA1", "", 0},
        Case{"NoComposition", {Focus("label"), Down(), Text("a"), Up(), Focus("other"), Down(), Text("b"), Up()},
             "a", "b", 0}),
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
