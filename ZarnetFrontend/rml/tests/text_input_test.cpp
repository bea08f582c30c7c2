// The text field: the keystroke table (value, caret, selection, change
// events, clipboard), what reaches listeners above it, programmatic values,
// password masking, mouse caret placement, blinking, scrolling and the
// on-screen keyboard; the length a field holds, and a long text laid out
// only where it shows.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/SoftwareRenderInterface.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

namespace {

using namespace Rml::Input;
using zrml_testing::FunctionListener;
using Lines = std::vector<std::string>;

// One step of simulated input. A non-null text makes it a text-input event and key and modifiers
// are then not used; otherwise it is a key press. Even an empty string counts as text, since only
// the pointer is tested.
struct Key {
  int key = KI_UNKNOWN;
  int modifiers = 0;
  const char* text = nullptr;  // a text-input event instead of a key
};
Key K(int key, int modifiers = 0) { return {key, modifiers, nullptr}; }
Key T(const char* text) { return {KI_UNKNOWN, 0, text}; }

// Builds a fresh document with three fields for each test and logs the change events of the first
// one. The font engine and system interface are members, so they outlive the context that works
// with them; TearDown removes that context before it unregisters them.
class TextInput : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetFontEngineInterface(&fonts);
    Rml::SetSystemInterface(&system);
    context = Rml::CreateContext("text", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    // The expected pixel values below rest on this sheet: a 5 px left padding puts the start of
    // the text at x = 5, and the 200 px width shows 20 characters of 10 px. The field is first in
    // the document, so a pointer at y = 10 falls inside its 24 px height.
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "div { display: block } input { display: block; width: 200px; height: 24px; font-size: 20px;"
        " padding-left: 5px; tab-index: auto }",
        "text.rcss"));
    // 20px fixed font: every code point is 10px wide.
    document->SetInnerRML(
        "<div id=row><input id=field type=text value='abc'/></div>"
        "<input id=pw type=password value='secret'/>"
        "<input id=narrow style='width: 40px'/>");
    // Showing and updating once gives the fields their geometry before a test places the mouse or
    // asks for an offset.
    document->Show();
    context->Update();
    field = Field("field");
    // Attached after the markup has set the initial values, so the logs start empty for the test
    // body.
    field->AddEventListener("change", &changes);
  }
  void TearDown() override {
    // The listener is a fixture member held by address, so it is detached while the element still
    // exists, before the context goes.
    field->RemoveEventListener("change", &changes);
    Rml::RemoveContext("text");
    Rml::SetSystemInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
  }
  // Gives null when the id is absent or belongs to another kind of element. The tests use the
  // result unchecked, so an id passed here has to name an input in the markup.
  Rml::ElementFormControlInput* Field(const char* id) {
    return dynamic_cast<Rml::ElementFormControlInput*>(document->GetElementById(id));
  }
  // Plays the steps in order through the context, the way real input arrives, so focus decides
  // which element receives them. Only key-downs are sent, without key-ups, and a key-down does not
  // produce text by itself: typing needs a separate text step.
  void Send(std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
      if (k.text) context->ProcessTextInput(k.text);
      else context->ProcessKeyDown(static_cast<KeyIdentifier>(k.key), k.modifiers);
    }
  }

  zrml_testing::FixedFontEngine fonts;
  zrml_testing::TestSystemInterface system;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  Rml::ElementFormControlInput* field = nullptr;
  Lines change_log;
  // Runs on every change of the main field and adds one entry to both logs, so entry i of each
  // describes the same event. The two fallbacks in the check differ ("?" and ""), so an event
  // where attribute and parameter are both absent fails instead of comparing equal.
  FunctionListener changes{[this](Rml::Event& e) {
    // The attribute is already written when the change arrives.
    EXPECT_EQ(e.GetCurrentElement()->GetAttribute<Rml::String>("value", "?"), e.GetParameter<Rml::String>("value", ""));
    change_log.push_back(e.GetParameter<Rml::String>("value", "?"));
    cut_log.push_back(e.GetParameter<bool>("cut", false));
  }};
  // Declared after the listener whose lambda writes to it. That works because the lambda runs only
  // when an event arrives, long after construction.
  std::vector<bool> cut_log;
};

TEST_F(TextInput, KeystrokeTable) {
  // One scenario: the starting value, the keys, and the state expected afterwards. Caret and
  // selection are byte offsets, not character counts, and without a selection start and end both
  // equal the caret.
  struct Row {
    const char* name;
    const char* start;
    std::vector<Key> keys;
    const char* value;
    int caret, selection_start, selection_end;
    Lines changes;
    Lines clipboard_writes;
    const char* clipboard = "";
  };
  const int S = KM_SHIFT, C = KM_CTRL, M = KM_META;
  // Two rows traced. Shift+Left twice in "abc" moves the caret from 3 to 1 and selects 1 to 3;
  // typing "Z" replaces those two characters in a single change, giving "aZ" with the caret at 2.
  // In the four-byte "a\xC3\xA9z", Left goes from 4 to 3, then Backspace removes bytes 1 and 2
  // together, leaving "az" with the caret at 1.
  const std::vector<Row> rows = {
      {"typing appends at the caret", "abc", {T("x"), T("yz")}, "abcxyz", 6, 6, 6, {"abcx", "abcxyz"}, {}},
      {"a key-down alone types nothing", "abc", {K(KI_F), K(KI_SPACE)}, "abc", 3, 3, 3, {}, {}},
      {"backspace at the start", "abc", {K(KI_HOME), K(KI_BACK)}, "abc", 0, 0, 0, {}, {}},
      {"delete at the end", "abc", {K(KI_DELETE)}, "abc", 3, 3, 3, {}, {}},
      {"home then typing", "abc", {K(KI_HOME), T("z")}, "zabc", 1, 1, 1, {"zabc"}, {}},
      {"end after home", "abc", {K(KI_HOME), K(KI_END)}, "abc", 3, 3, 3, {}, {}},
      {"left then backspace", "abc", {K(KI_LEFT), K(KI_BACK)}, "ac", 1, 1, 1, {"ac"}, {}},
      {"home then delete", "abc", {K(KI_HOME), K(KI_DELETE)}, "bc", 0, 0, 0, {"bc"}, {}},
      {"left and right stop at the ends", "ab", {K(KI_RIGHT), K(KI_LEFT), K(KI_LEFT), K(KI_LEFT)}, "ab", 0, 0, 0, {}, {}},
      {"shift+left selects, typing replaces it once", "abc", {K(KI_LEFT, S), K(KI_LEFT, S), T("Z")}, "aZ", 2, 2, 2,
       {"aZ"}, {}},
      {"shift+home selects to the start", "abc", {K(KI_LEFT), K(KI_HOME, S)}, "abc", 0, 0, 2, {}, {}},
      {"shift+end selects to the end", "abc", {K(KI_HOME), K(KI_END, S)}, "abc", 3, 0, 3, {}, {}},
      {"left collapses a selection to its start", "abc", {K(KI_LEFT, S), K(KI_LEFT, S), K(KI_LEFT)}, "abc", 1, 1, 1,
       {}, {}},
      {"right collapses a selection to its end", "abc", {K(KI_HOME), K(KI_RIGHT, S), K(KI_RIGHT)}, "abc", 1, 1, 1, {},
       {}},
      {"ctrl+a ctrl+x cuts everything", "abc", {K(KI_A, C), K(KI_X, C)}, "", 0, 0, 0, {""}, {"abc"}},
      {"ctrl+a ctrl+c copies without a change", "abc", {K(KI_A, C), K(KI_C, C)}, "abc", 3, 0, 3, {}, {"abc"}},
      {"copy without a selection writes nothing", "abc", {K(KI_C, C), K(KI_X, C)}, "abc", 3, 3, 3, {}, {}},
      {"ctrl+v pastes at the caret", "abc", {K(KI_HOME), K(KI_V, C)}, "12abc", 2, 2, 2, {"12abc"}, {}, "12"},
      {"pasting drops line breaks", "", {K(KI_V, C)}, "ab", 2, 2, 2, {"ab"}, {}, "a\r\nb"},
      {"meta works as ctrl", "abc", {K(KI_A, M), K(KI_BACK)}, "", 0, 0, 0, {""}, {}},
      {"backspace and delete remove whole code points", "a\xC3\xA9z", {K(KI_LEFT), K(KI_BACK)}, "az", 1, 1, 1,
       {"az"}, {}},
      {"moving over a code point", "\xC3\xA9", {K(KI_LEFT), K(KI_DELETE)}, "", 0, 0, 0, {""}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows share one field, so each starts by resetting it. The caret must go to the end even
    // if the text is unchanged: "backspace at the start" leaves "abc" with the caret at 0, and the
    // next row sets "abc" again and expects 3.
    field->SetValue(row.start);
    field->Focus();
    system.clipboard = row.clipboard;
    system.clipboard_writes.clear();
    // Cleared after the setup, so that only what the row's own keys cause is compared.
    change_log.clear();
    // Send takes an initializer list, which a vector cannot be turned into, so the keys go one at
    // a time.
    for (const Key& k : row.keys) Send({k});
    EXPECT_EQ(field->GetValue(), row.value);
    EXPECT_EQ(field->GetAttribute<Rml::String>("value", "?"), row.value);
    EXPECT_EQ(field->GetCaretIndex(), row.caret);
    // Starting from -1, an offset no row expects, a GetSelection that leaves its outputs untouched
    // fails the checks.
    int start = -1, end = -1;
    field->GetSelection(start, end);
    EXPECT_EQ(start, row.selection_start);
    EXPECT_EQ(end, row.selection_end);
    EXPECT_EQ(change_log, row.changes);
    EXPECT_EQ(system.clipboard_writes, row.clipboard_writes);
  }
}

TEST_F(TextInput, ConsumedKeysNeverReachListenersAboveButNavigationKeysDo) {
  Lines seen;
  // Records type and key of whatever gets past the field. An event without a key identifier is
  // logged with -1. Modifiers are not recorded, so Ctrl+F and Alt+F give identical entries.
  FunctionListener ancestor([&](Rml::Event& e) {
    seen.push_back(e.GetType() + " " + std::to_string(e.GetParameter<int>("key_identifier", -1)));
  });
  Rml::Element* row = document->GetElementById("row");
  // The row is the field's parent, so it sees an event only if the field lets it bubble.
  row->AddEventListener("keydown", &ancestor);
  row->AddEventListener("textinput", &ancestor);
  field->Focus();
  // Consumed: typing keys (the "f" shortcut among them), caret keys, editing and clipboard keys.
  Send({K(KI_F), K(KI_1), K(KI_SPACE), K(KI_OEM_PERIOD), K(KI_LEFT), K(KI_RIGHT), K(KI_HOME), K(KI_END), K(KI_BACK),
        K(KI_DELETE), K(KI_A, KM_CTRL), K(KI_V, KM_META), K(KI_F, KM_SHIFT), T("f")});
  // The message is evaluated only when the expectation fails, and then seen has at least one
  // entry, so front() is valid.
  EXPECT_TRUE(seen.empty()) << seen.front();
  // Passed on: navigation and activation keys, function keys and shortcuts with Ctrl or Alt.
  Send({K(KI_UP), K(KI_DOWN), K(KI_RETURN), K(KI_ESCAPE), K(KI_F15), K(KI_F, KM_CTRL), K(KI_F, KM_ALT)});
  EXPECT_EQ(seen, (Lines{"keydown " + std::to_string(KI_UP), "keydown " + std::to_string(KI_DOWN),
                         "keydown " + std::to_string(KI_RETURN), "keydown " + std::to_string(KI_ESCAPE),
                         "keydown " + std::to_string(KI_F15), "keydown " + std::to_string(KI_F),
                         "keydown " + std::to_string(KI_F)}));
  // Tab still moves focus on.
  Send({K(KI_TAB)});
  // The password field is the next one in document order that takes focus by Tab.
  EXPECT_EQ(context->GetFocusElement(), Field("pw"));
  // The listener and the list it fills are locals, while the row lives until TearDown, so both
  // registrations must be undone before the test returns.
  row->RemoveEventListener("keydown", &ancestor);
  row->RemoveEventListener("textinput", &ancestor);
}

TEST_F(TextInput, ValuesFromCodeAreSilentAndDisabledFieldsIgnoreInput) {
  field->Focus();
  // Covers both ways code can set a value, the attribute and SetValue. The second overwrites the
  // first, so for the attribute only the silence is checked.
  field->SetAttribute("value", "from code");
  field->SetValue("again");
  EXPECT_TRUE(change_log.empty());
  EXPECT_EQ(field->GetValue(), "again");
  EXPECT_EQ(field->GetCaretIndex(), 5) << "the caret goes to the end of a new value";

  field->SetAttribute("disabled", "");
  Send({K(KI_BACK), T("x"), K(KI_A, KM_CTRL), K(KI_X, KM_CTRL)});
  EXPECT_EQ(field->GetValue(), "again");
  EXPECT_TRUE(change_log.empty());
  EXPECT_TRUE(system.clipboard_writes.empty());
  field->RemoveAttribute("disabled");
  Send({K(KI_BACK)});
  // This also shows that the disabled field ignored Ctrl+A: had it selected everything, this
  // Backspace would have left "" instead of "agai". Focus and caret position came through as well.
  EXPECT_EQ(change_log, (Lines{"agai"}));
}

TEST_F(TextInput, TypeIsAClassAndPasswordsShowOneMaskPerCodePoint) {
  Rml::ElementFormControlInput* pw = Field("pw");
  EXPECT_TRUE(field->IsClassSet("text"));
  EXPECT_TRUE(pw->IsClassSet("password"));
  EXPECT_FALSE(pw->IsClassSet("text"));
  EXPECT_TRUE(Field("narrow")->IsClassSet("text")) << "text is the default type";
  field->SetClassNames("wide");
  EXPECT_TRUE(field->IsClassSet("wide"));
  EXPECT_TRUE(field->IsClassSet("text")) << "replacing the classes keeps the type class";

  // Four code points in five bytes, as the third and second bytes form one character. The display
  // counts code points, while the value and the caret index stay in bytes.
  pw->SetValue("p\xC3\xA4ss");
  EXPECT_EQ(pw->GetDisplayText(), "****");
  EXPECT_EQ(pw->GetValue(), "p\xC3\xA4ss");
  pw->Focus();
  EXPECT_FLOAT_EQ(pw->GetCaretOffset(), 40.f) << "four masks, not five bytes";
  Send({K(KI_LEFT), K(KI_LEFT), K(KI_LEFT)});
  // Three steps left from byte 5 go to 4, 3 and then 1, the last one crossing the two-byte
  // character. One mask remains before the caret, hence 10 px.
  EXPECT_EQ(pw->GetCaretIndex(), 1);
  EXPECT_FLOAT_EQ(pw->GetCaretOffset(), 10.f);
}

TEST_F(TextInput, MouseSetsTheCaretAndSweepsASelection) {
  // Content starts at x = 5; characters are 10 px wide.
  context->ProcessMouseMove(5 + 14, 10, 0);  // nearest boundary: after the first character
  // The press carries no position; it acts where the last move put the pointer. That is 14 px into
  // the text, between the boundaries at 10 and 20 and closer to 10, so the caret index is 1.
  context->ProcessMouseButtonDown(0, 0);
  EXPECT_EQ(context->GetFocusElement(), field);
  EXPECT_EQ(field->GetCaretIndex(), 1);
  context->ProcessMouseMove(5 + 26, 10, 0);  // with the button held the selection follows
  context->ProcessMouseButtonUp(0, 0);
  int start = -1, end = -1;
  field->GetSelection(start, end);
  EXPECT_EQ(start, 1);
  // 26 px is closest to the boundary at 30, so the moving end lands on 3 while the anchor stays at
  // 1.
  EXPECT_EQ(end, 3);
  context->ProcessMouseMove(5 + 100, 10, 0);  // released: moving selects nothing more
  field->GetSelection(start, end);
  EXPECT_EQ(end, 3);
  context->ProcessMouseMove(5 + 1, 10, 0);  // shift+press extends from the anchor
  context->ProcessMouseButtonDown(0, KM_SHIFT);
  context->ProcessMouseButtonUp(0, KM_SHIFT);
  field->GetSelection(start, end);
  // The pointer at 1 px rounds to boundary 0, and the anchor is still 1 from the first press. The
  // selection flips to the other side of it, 0 to 1, instead of growing from the old end at 3.
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
}

TEST_F(TextInput, CaretBlinksAndEditsRestartTheBlink) {
  EXPECT_FALSE(field->IsCaretVisible()) << "no caret without focus";
  field->Focus();
  system.now = 10;
  // End leaves the caret where it is but restarts the blink at time 10. The samples below, 0.6,
  // 1.1 and 1.7 seconds later, fall in alternating half-second phases: hidden, visible, hidden.
  Send({K(KI_END)});
  EXPECT_TRUE(field->IsCaretVisible());
  system.now = 10.6;
  EXPECT_FALSE(field->IsCaretVisible());
  system.now = 11.1;
  EXPECT_TRUE(field->IsCaretVisible());
  system.now = 11.7;
  EXPECT_FALSE(field->IsCaretVisible());
  // Sent in a hidden phase without moving the clock, so only a restarted blink can make the caret
  // visible.
  Send({T("x")});
  EXPECT_TRUE(field->IsCaretVisible());
}

TEST_F(TextInput, TextScrollsToKeepTheCaretInside) {
  Rml::ElementFormControlInput* narrow = Field("narrow");  // 40 px: four characters
  narrow->Focus();
  Send({T("0123456789")});
  EXPECT_FLOAT_EQ(narrow->GetCaretOffset(), 40.f);
  // Ten characters take 100 px and the view shows 40, so the text scrolls by 60 and the caret sits
  // on the right edge. The caret offset is measured from the view, not from the start of the text:
  // two steps left put it at 80 - 60 = 20.
  EXPECT_FLOAT_EQ(narrow->GetTextScroll(), 60.f);
  Send({K(KI_LEFT), K(KI_LEFT)});
  EXPECT_FLOAT_EQ(narrow->GetCaretOffset(), 20.f) << "moving inside the view does not scroll";
  Send({K(KI_HOME)});
  EXPECT_FLOAT_EQ(narrow->GetCaretOffset(), 0.f);
  EXPECT_FLOAT_EQ(narrow->GetTextScroll(), 0.f);
  // Select all moves the caret to the end of the text, away from the unscrolled start. Deleting
  // everything must then leave no scroll behind, or the next typed character would appear out of
  // place.
  Send({K(KI_A, KM_CTRL), K(KI_BACK)});
  EXPECT_FLOAT_EQ(narrow->GetTextScroll(), 0.f);
}

// n copies of `piece`.
std::string Times(int n, const std::string& piece) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Long texts compared without printing them.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Stops at the first difference or at the end of the shorter text, so when one is a prefix of
  // the other the reported byte is the shorter one's length.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << ", first differing at byte " << at;
}

TEST_F(TextInput, AFieldHoldsItsLengthAndSaysWhenItLeftSomethingOut) {
  // The limit counts code points, not bytes: the first row keeps max copies of a two-byte
  // character, which is twice max in bytes.
  const int max = Rml::ElementFormControlInput::kMaxLength;
  const std::string e_acute = "\xC3\xA9";  // two bytes, one code point
  struct Row {
    const char* name;
    std::string start;
    std::vector<Key> keys;
    std::string clipboard;
    std::string value;
    std::vector<bool> cuts;  // "cut" of each change
  };
  // Room is the limit less what stays after the selection is removed. With max - 2 characters
  // held, pasting "xyz" inserts "xy" and reports a cut. With max held and one selected, typing
  // "bc" has room for "b" only. Line breaks are dropped before counting, so 200 of them plus "xyz"
  // fit exactly into a room of three. Typing into a full field still sends a change, with the
  // value unchanged and the cut flag set.
  const std::vector<Row> rows = {
      {"a paste keeps the code points that fit, never part of one", "", {K(KI_V, KM_CTRL)},
       Times(max + 10, e_acute), Times(max, e_acute), {true}},
      {"a paste fills the room left at the caret", Times(max - 2, "a"), {K(KI_HOME), K(KI_V, KM_CTRL)}, "xyz",
       "xy" + Times(max - 2, "a"), {true}},
      {"control characters take no room", Times(max - 3, "a"), {K(KI_V, KM_CTRL)}, Times(100, "\r\n") + "xyz",
       Times(max - 3, "a") + "xyz", {false}},
      {"typing into a full field types nothing, and says so", Times(max, "a"), {T("b"), K(KI_V, KM_CTRL)}, "c",
       Times(max, "a"), {true, true}},
      {"what is typed over a selection has its room", Times(max, "a"), {K(KI_LEFT, KM_SHIFT), T("bc")}, "",
       Times(max - 1, "a") + "b", {true}},
      {"an edit that fits says nothing was left out", Times(max, "a"), {T("b"), K(KI_BACK), T("c")}, "",
       Times(max - 1, "a") + "c", {true, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    field->SetValue(row.start);
    field->Focus();
    system.clipboard = row.clipboard;
    change_log.clear();
    cut_log.clear();
    Send({K(KI_END)});
    for (const Key& k : row.keys) Send({k});
    EXPECT_TRUE(SameText(field->GetValue(), row.value));
    EXPECT_TRUE(SameText(field->GetAttribute<Rml::String>("value", "?"), row.value));
    EXPECT_EQ(cut_log, row.cuts);
    // The field's own flag follows its latest change. Calling back() needs a non-empty list, so a
    // new row must expect at least one change.
    EXPECT_EQ(field->WasCut(), row.cuts.back());
  }

  // A value set from code keeps what fits, silently; the attribute keeps what was set.
  change_log.clear();
  field->SetValue(Times(max, "a") + "bcd");
  EXPECT_TRUE(SameText(field->GetValue(), Times(max, "a")));
  EXPECT_TRUE(field->WasCut());
  // The attribute and the field's value differ on purpose here: three characters more than the
  // limit stay in the attribute, while GetValue returns only what fits.
  EXPECT_EQ(field->GetAttribute<Rml::String>("value", "").size(), size_t(max) + 3);
  EXPECT_TRUE(change_log.empty());
  field->SetValue("abc");
  EXPECT_FALSE(field->WasCut());
}

// What the field holds of a value set too long is what is left of a text
// that was cut (a stored value, say), however it is edited, until none of it
// is left: replaced whole, or every character of it deleted.
TEST_F(TextInput, WhatIsLeftOfAValueSetTooLongStaysCutUntilNoneOfItIsLeft) {
  const int max = Rml::ElementFormControlInput::kMaxLength;
  struct Row {
    const char* name;
    std::string start;
    std::vector<Key> keys;
    bool cut;  // the last change's "cut", and the field's afterwards
  };
  const std::string too_long = Times(max + 5, "a");
  // In "the start deleted", Home and Shift+End select everything, Shift+Left releases the last
  // character, and Delete removes the rest. A single original character remains, which is enough
  // to keep the flag; the two "whole" rows leave none and clear it.
  const std::vector<Row> rows = {
      {"a character deleted at its end", too_long, {K(KI_END), K(KI_BACK)}, true},
      {"then one typed into the room made", too_long, {K(KI_END), K(KI_BACK), T("b")}, true},
      {"the start deleted", too_long, {K(KI_HOME), K(KI_END, KM_SHIFT), K(KI_LEFT, KM_SHIFT), K(KI_DELETE)}, true},
      {"the whole replaced", too_long, {K(KI_A, KM_CTRL), T("b")}, false},
      {"the whole deleted", too_long, {K(KI_A, KM_CTRL), K(KI_BACK)}, false},
      {"the control: a value that fit, edited", Times(max, "a"), {K(KI_END), K(KI_BACK)}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    field->SetValue(row.start);
    field->Focus();
    cut_log.clear();
    for (const Key& k : row.keys) Send({k});
    // Fatal, because back() on an empty log is undefined.
    ASSERT_FALSE(cut_log.empty());
    EXPECT_EQ(cut_log.back(), row.cut);
    EXPECT_EQ(field->WasCut(), row.cut);
  }
}

TEST_F(TextInput, ALongTextIsLaidOutOnlyWhereItShows) {
  const int max = Rml::ElementFormControlInput::kMaxLength;
  zrml_testing::SoftwareRenderInterface render(800, 600);
  Rml::SetRenderInterface(&render);
  // Empties the password field so that its masks add nothing to the vertex counts.
  Field("pw")->SetValue("");
  // Draws one frame and returns its vertex count, four per quad. Clearing the recorded draws first
  // keeps earlier frames out of the sum.
  auto frame = [&] {
    render.draws.clear();
    context->Update();
    context->Render();
    int vertices = 0;
    for (const auto& draw : render.draws) vertices += draw.num_vertices;
    return vertices;
  };
  // 200 px hold 20 characters; the glyphs a line height (24 px) beyond
  // either edge are laid out too, and the caret is one more quad.
  const int most = 4 * (20 + 2 * 3 + 2);
  field->Focus();
  system.clipboard = Times(max, "0123456789");
  Send({K(KI_END), K(KI_V, KM_CTRL)});
  EXPECT_LE(frame(), most);
  EXPECT_FLOAT_EQ(field->GetCaretOffset(), 200.f);
  // The field already holds "abc", so the paste fills the remaining max - 3 places and the text is
  // exactly max characters wide. The caret at its end sits on the right edge of the 200 px view.
  EXPECT_FLOAT_EQ(field->GetTextScroll(), float(max) * 10.f - 200.f);

  // Frames after it measure nothing again, and the caret blinks.
  const int measured = fonts.measure_calls;
  // Four steps of 0.3 seconds cover more than a full blink, so frames with and without the caret
  // are both drawn.
  for (int i = 0; i < 4; ++i) {
    system.Advance(0.3);
    EXPECT_LE(frame(), most);
  }
  EXPECT_EQ(fonts.measure_calls, measured);

  // The mouse, the selection and the other end of the text.
  context->ProcessMouseMove(5 + 195, 10, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseButtonUp(0, 0);
  // 195 px into the view plus the scroll is max * 10 - 5, exactly halfway between the last two
  // boundaries. The tie goes to the earlier one.
  EXPECT_EQ(field->GetCaretIndex(), max - 1) << "the boundary under the pointer";
  Send({K(KI_A, KM_CTRL)});
  // One extra quad is allowed for the selection's background, since the selection covers the whole
  // text but shows as a single rectangle.
  EXPECT_LE(frame(), most + 4);
  Send({K(KI_HOME)});
  EXPECT_LE(frame(), most);
  EXPECT_FLOAT_EQ(field->GetTextScroll(), 0.f);
  // Without the keyboard: the characters from its start that show (and
  // the caret of the other field).
  Field("pw")->Focus();
  const int blurred = frame();
  EXPECT_LE(blurred, 4 * (20 + 3 + 1));
  // The lower bound matters because a frame that drew nothing would satisfy the upper limits. It
  // asks for the 20 visible characters and the other field's caret.
  EXPECT_GE(blurred, 4 * (20 + 1));
  // The renderer is a local, so it is unregistered before it goes out of scope.
  Rml::SetRenderInterface(nullptr);
}

TEST_F(TextInput, ALongPasswordMasksWhatShows) {
  Rml::ElementFormControlInput* pw = Field("pw");
  pw->SetValue(Times(1000, "p\xC3\xA4"));
  pw->Focus();
  EXPECT_FLOAT_EQ(pw->GetCaretOffset(), 200.f);
  // A thousand copies of a two-character, three-byte piece make 3000 bytes but 2000 masks.
  // Scrolling follows the masks, 20000 px less the 200 px view, while the caret index follows the
  // bytes.
  EXPECT_FLOAT_EQ(pw->GetTextScroll(), 2000.f * 10.f - 200.f);
  Send({K(KI_LEFT), K(KI_LEFT)});
  EXPECT_EQ(pw->GetCaretIndex(), 3000 - 3) << "two code points back, three bytes";
}

TEST_F(TextInput, FocusActivatesTheKeyboardAtTheCaretAndBlurDeactivatesIt) {
  field->Focus();
  // Fatal, because the next check reads the first entry.
  ASSERT_EQ(system.keyboard_calls.size(), 1u);
  // The caret after "abc": content left 5 + 30, top 0; line height 1.2 x 20.
  EXPECT_EQ(system.keyboard_calls[0], "activate 35.000000,0.000000 24.000000");
  EXPECT_TRUE(system.keyboard_active);
  Field("pw")->Focus();
  EXPECT_EQ(system.keyboard_calls.size(), 3u) << "deactivated, then activated for the next field";
  // Moves focus to something that is not a text field, so the keyboard is closed and not opened
  // again.
  document->Focus();
  EXPECT_FALSE(system.keyboard_active);
  Field("narrow")->SetAttribute("disabled", "");
  Field("narrow")->Focus();
  EXPECT_FALSE(system.keyboard_active) << "a disabled field takes no typing";
}

}  // namespace

namespace {

// Sets up its own context and sheet, so these sizes do not depend on the fixture's explicit width
// and height. Twenty zeros of 5 px plus 2 px padding on both sides give 104, and the 16 px line
// plus the same padding gives 20.
TEST(TextInputLayout, IntrinsicSizeIsTwentyZerosByOneLine) {
  zrml_testing::FixedFontEngine fonts;
  Rml::SetFontEngineInterface(&fonts);
  Rml::Context* context = Rml::CreateContext("text_layout", {800, 600});
  Rml::ElementDocument* document = context->CreateDocument();
  document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
      "div { display: block } input { font-size: 10px; line-height: 16px; padding: 2px }", "layout.rcss"));
  // 10px fixed font: "0" is 5 px wide.
  document->SetInnerRML(
      "<div><input id=inline/>x</div>"
      "<input id=block style='display: block'/>"
      "<input id=wide style='display: block; width: 300px'/>"
      "<div style='display: flex'><input id=item/></div>");
  document->Show();
  context->Update();
  struct Case {
    const char* id;
    float width, height;  // border box
  };
  // The same size is expected inline, as a block and as a flex item: a block input does not
  // stretch to its container. Only the set width changes the result, 300 + 4 = 304.
  for (const Case& c : {Case{"inline", 104, 20}, Case{"block", 104, 20}, Case{"wide", 304, 20}, Case{"item", 104, 20}}) {
    Rml::Element* e = document->GetElementById(c.id);
    EXPECT_FLOAT_EQ(e->GetOffsetWidth(), c.width) << c.id;
    EXPECT_FLOAT_EQ(e->GetOffsetHeight(), c.height) << c.id << ": a set width never changes the height";
  }
  // The context is removed while the local font engine is still alive and registered.
  Rml::RemoveContext("text_layout");
  Rml::SetFontEngineInterface(nullptr);
}

}  // namespace
