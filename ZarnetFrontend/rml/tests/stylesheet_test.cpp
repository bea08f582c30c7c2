// Style sheets: parsing, selectors and specificity, cascade order, computed
// values from rules, rejected declarations and invalidation.

#include <zrml/Core.h>
#include <zrml_testing/TreeDump.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "temp_folder.hpp"

namespace {

using Rml::Colourb;
using Rml::PropertyId;
namespace Spec = Rml::StyleSheetSpecification;
using LPA = Rml::Style::LengthPercentageAuto;

// Keeps the text of each logged message, whatever its type, so tests can check which complaints a
// sheet caused and that a good one caused none.
class LogCapture : public Rml::SystemInterface {
public:
  bool LogMessage(Rml::Log::Type, const Rml::String& message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::string> messages;
};

// Stands in for the UI's theme colour parser: theme names, else the built-in rules.
class ThemeColours : public Rml::PropertyParser {
public:
  // The built-in parser is borrowed, not owned, and must outlive this object.
  explicit ThemeColours(Rml::PropertyParser* builtin) : builtin_(builtin) {}
  bool ParseValue(Rml::Property& p, const Rml::String& value, const Rml::ParameterMap& params) const override {
    std::string v = value;
    // Lowercases a copy for the comparison; the fallback still gets the value as written. The cast
    // to unsigned char is needed because std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "text") p = Rml::Property(Colourb(0xF2, 0xF2, 0xF2), Rml::Unit::COLOUR);
    else if (v == "primaryl") p = Rml::Property(Colourb(0xBA, 0x9C, 0xFF), Rml::Unit::COLOUR);
    else return builtin_->ParseValue(p, value, params);
    // Reached for theme names only. For other values the built-in parser's result is returned, so
    // its rejections stay rejections.
    return true;
  }

private:
  Rml::PropertyParser* builtin_;
};

// A file that cannot be opened gives an empty string rather than an error; the rule count in the
// base sheet test would then fail.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a document in a 1920 by 1080 context, with log messages captured and the theme
// colours installed. The system interface and the colour parser are set globally and point into
// the fixture, so TearDown has to take both out before the fixture is destroyed.
class Sheets : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes first, so that messages from the rest of the setup are captured too.
    Rml::SetSystemInterface(&log);
    builtin = Spec::GetParser("color");
    Spec::ReplaceParser("color", &theme);
    context = Rml::CreateContext("sheets", {1920, 1080});
    // One dp is 1.5 px from here on, so 10dp computes to 15px.
    context->SetDensityIndependentPixelRatio(1.5f);
    document = context->CreateDocument();
  }
  // The context goes first, while the parser and the log it may use are still in place.
  void TearDown() override {
    Rml::RemoveContext("sheets");
    Spec::ReplaceParser("color", nullptr);
    Rml::SetSystemInterface(nullptr);
  }
  // Counts messages, not occurrences: one that contains the text twice counts once.
  int Warnings(const std::string& containing) const {
    int n = 0;
    for (const auto& m : log.messages) n += m.find(containing) != std::string::npos;
    return n;
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }
  // Replaces the document's whole sheet. The name "test.rcss" has no file behind it; it is what
  // messages give as the source.
  void UseSheet(const std::string& text) { document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(text, "test.rcss")); }

  LogCapture log;
  Rml::PropertyParser* builtin = nullptr;
  // Initialised when the fixture is constructed, before SetUp installs theme as the colour parser.
  // Fetched after that, the parser would be theme itself, and the fallback would call itself
  // without end.
  ThemeColours theme{Spec::GetParser("color")};
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

TEST_F(Sheets, BaseSheetParsesWholeAndStylesAnEmptyDocument) {
  // ZRML_TEST_DATA must be a string literal, as it is joined to the file name by literal
  // concatenation.
  auto base = Rml::Factory::InstanceStyleSheetString(ReadFile(ZRML_TEST_DATA "/base.rcss"), "zarnetui base styles");
  // front() is evaluated only if the check fails, and then there is at least one message to show.
  EXPECT_TRUE(log.messages.empty()) << log.messages.front();
  EXPECT_EQ(base->GetNumRules(), 37);  // every selector of every rule, the two pseudo-element ones included
  // The plugin's step: the document's own (none) combined with the base.
  document->SetStyleSheetContainer(Rml::StyleSheetContainer().CombineStyleSheetContainer(*base));

  // The document itself is the element that body rules match.
  const auto& body = document->GetComputedValues();
  EXPECT_EQ(body.box_sizing, Rml::Style::BoxSizing::BorderBox);
  EXPECT_EQ(body.color, Colourb(0xF2, 0xF2, 0xF2));
  EXPECT_FLOAT_EQ(body.font_size, 30);
  EXPECT_FLOAT_EQ(body.line_height.px, 30);
  EXPECT_EQ(body.font_family, "Inter Variable");
  EXPECT_EQ(body.font_weight, 400);
  EXPECT_EQ(body.width, (LPA{LPA::Percentage, 100}));

  Rml::Element* div = document->AppendChild(document->CreateElement("div"));
  // The false adds the scrollbar, and below it its parts, as non-DOM children; rules must style
  // them all the same.
  Rml::Element* scrollbar = div->AppendChild(document->CreateElement("scrollbarvertical"), false);
  Rml::Element* track = scrollbar->AppendChild(document->CreateElement("slidertrack"), false);
  Rml::Element* bar = scrollbar->AppendChild(document->CreateElement("sliderbar"), false);
  Rml::Element* arrow = scrollbar->AppendChild(document->CreateElement("sliderarrowdec"), false);
  EXPECT_EQ(div->GetComputedValues().display, Rml::Style::Display::Block);
  EXPECT_EQ(scrollbar->GetComputedValues().width, (LPA{LPA::Length, 18}));
  EXPECT_EQ(scrollbar->GetComputedValues().margin_left, (LPA{LPA::Length, 0}));
  EXPECT_EQ(track->GetComputedValues().width, (LPA{LPA::Length, 18}));
  EXPECT_FLOAT_EQ(track->GetComputedValues().opacity, 0.05f);
  EXPECT_EQ(track->GetComputedValues().background_color, Colourb(0xBA, 0x9C, 0xFF));
  EXPECT_EQ(arrow->GetComputedValues().width, (LPA{LPA::Length, 0}));
  EXPECT_FLOAT_EQ(bar->GetComputedValues().border_top_left_radius.value, 7.5f);

  // The expected opacities are 0.1 at rest, 0.2 when hovered and 0.3 when active. Active wins with
  // or without hover, so both combinations are listed.
  struct State {
    bool hover, active;
    float opacity;
  };
  // One element goes through all the states, and its values are read without an Update, so each
  // pseudo-class change has to take effect by the next read.
  for (State s : {State{false, false, 0.1f}, State{true, false, 0.2f}, State{true, true, 0.3f}, State{false, true, 0.3f}}) {
    bar->SetPseudoClass("hover", s.hover);
    bar->SetPseudoClass("active", s.active);
    EXPECT_FLOAT_EQ(bar->GetComputedValues().opacity, s.opacity) << s.hover << s.active;
  }
}

// One row of the table: does the selector match the element with this id once the listed
// pseudo-classes are set on it?
struct SelectorCase {
  const char* selector;
  const char* element;
  std::vector<const char*> pseudo_classes;
  bool matches;
};

// Takes the fixture from Sheets and only the parameter access from WithParamInterface, since
// TestWithParam would bring in a second Test base.
class SelectorTable : public Sheets, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(SelectorTable, Matches) {
  const SelectorCase& c = GetParam();
  // The position among root's children decides the sibling and nth-child rows: first is 1, field
  // 2, second 3, third 4 and fourth 5. The span deep is the only child of second.
  document->SetInnerRML(
      "<div id=root class=menu>"
      "<p id=first class='a b'>one</p>"
      "<input id=field class=text mouse-active/>"
      "<div id=second class=b data-x=1><span id=deep class=c>x</span></div>"
      "<p id=third/><p id=fourth/>"
      "</div>");
  Rml::Element* e = Get(c.element);
  ASSERT_NE(e, nullptr);
  for (const char* p : c.pseudo_classes) e->SetPseudoClass(p, true);
  Rml::Selectors::Complex selector;
  // The selector is parsed and matched directly, without a sheet, so a failure here lies in the
  // selector code and not in the cascade.
  ASSERT_TRUE(Rml::Selectors::Parse(c.selector, selector)) << c.selector;
  EXPECT_EQ(Rml::Selectors::Matches(selector, e), c.matches) << c.selector << " on #" << c.element;
}

// For 2n+1 the positions are 1, 3 and 5, so first and second match and field at 2 does not. For
// -n+2 they are 2 and 1, so field matches and third at 4 does not. Pseudo-elements and unknown
// pseudo-classes still have to parse, since the test asserts that, but they match no element. Type
// names ignore case, and the document counts as body.
INSTANTIATE_TEST_SUITE_P(
    Selectors, SelectorTable,
    ::testing::ValuesIn(std::vector<SelectorCase>{
        {"p", "first", {}, true},
        {"P", "first", {}, true},
        {"div", "first", {}, false},
        {"*", "first", {}, true},
        {"*:before", "first", {}, false},
        {"*::after", "first", {}, false},
        {".a", "first", {}, true},
        {".a.b", "first", {}, true},
        {".a.c", "first", {}, false},
        {"p.b#first", "first", {}, true},
        {"#second", "first", {}, false},
        {"input.text", "field", {}, true},
        {"[mouse-active]", "field", {}, true},
        {"[mouse-active]", "first", {}, false},
        {"[data-x=1]", "second", {}, true},
        {"[data-x='2']", "second", {}, false},
        {"div span", "deep", {}, true},
        {"body span", "deep", {}, true},
        {"p span", "deep", {}, false},
        {"body > div", "root", {}, true},
        {"* > div", "root", {}, true},
        {"div > span", "deep", {}, true},
        {"#root > span", "deep", {}, false},
        {"#root > div > span", "deep", {}, true},
        {"#first + input", "field", {}, true},
        {"#first + div", "second", {}, false},
        {"#first ~ div", "second", {}, true},
        {"#third ~ p", "fourth", {}, true},
        {"#fourth ~ p", "third", {}, false},
        {":first-child", "first", {}, true},
        {":first-child", "field", {}, false},
        {":last-child", "fourth", {}, true},
        {":only-child", "deep", {}, true},
        {":nth-child(2n+1)", "first", {}, true},
        {":nth-child(2n+1)", "field", {}, false},
        {":nth-child(2n+1)", "second", {}, true},
        {":nth-child(even)", "field", {}, true},
        {":nth-child(-n+2)", "field", {}, true},
        {":nth-child(-n+2)", "third", {}, false},
        {":unknown", "first", {}, false},
        {":hover:not(:active)", "first", {}, false},
        {":hover:not(:active)", "first", {"hover"}, true},
        {":hover:not(:active)", "first", {"hover", "active"}, false},
        {":hover:not(:active)", "first", {"active"}, false},
        {":focus-visible", "field", {"focus-visible"}, true},
        {":not(.a)", "first", {}, false},
        {":not(.a)", "third", {}, true},
        {":not(.x, .b)", "first", {}, false},
    }));

// Covers empty text, combinators or commas with nothing on one side, missing names, unfinished
// attributes, a bad nth-child argument, a stray character and a descendant selector inside :not.
TEST(Selectors, InvalidSelectorsAreRejected) {
  for (const char* text : {"", "p >", "> p", "p..a", "[x", "[x=]", ":nth-child(x)", "#", "a!b", ":not(p span)", "p ,"}) {
    Rml::Selectors::Complex selector;
    EXPECT_FALSE(Rml::Selectors::Parse(text, selector)) << "'" << text << "'";
  }
}

TEST(Selectors, Specificity) {
  struct Case {
    const char* selector;
    int ids, classes, types;
  };
  // Pseudo-classes and attributes count as classes, so p.a:hover has two classes and one type.
  // :not adds nothing itself but takes its most specific argument, here the id. Combinators, the
  // universal selector and :before add nothing.
  for (const Case& c : {Case{"*", 0, 0, 0}, Case{"p", 0, 0, 1}, Case{".a", 0, 1, 0}, Case{"#x", 1, 0, 0},
                        Case{"p.a:hover", 0, 2, 1}, Case{"div > span.c", 0, 1, 2}, Case{"[x]:first-child", 0, 2, 0},
                        Case{":not(#a, .b)", 1, 0, 0}, Case{"*:before", 0, 0, 0}}) {
    Rml::Selectors::Complex s;
    ASSERT_TRUE(Rml::Selectors::Parse(c.selector, s)) << c.selector;
    // The three counts are packed into one integer, ten bits each for classes and types, so a
    // plain comparison ranks ids before classes before types. For p.a:hover that is 2 << 10 | 1 =
    // 2049. A count stays within its field up to 1023.
    EXPECT_EQ(s.specificity, c.ids << 20 | c.classes << 10 | c.types) << c.selector;
  }
}

// Each case sets one kind of precedence against another on the same paragraph. The base sheet is
// combined after the document's, so it wins ties, but not against a more specific selector or a
// local property.
TEST_F(Sheets, CascadeOrder) {
  struct Case {
    const char* name;
    const char* document_sheet;
    const char* base_sheet;
    const char* local_color;  // or null
    Colourb expected;
  };
  const Colourb red(255, 0, 0), green(0, 128, 0), blue(0, 0, 255);
  for (const Case& c : {
           Case{"base after document at equal specificity", "p { color: red }", "p { color: blue }", nullptr, blue},
           Case{"specificity beats order", "#first { color: red }", "p { color: blue }", nullptr, red},
           Case{"class beats type", "p.a { color: green }", "p { color: blue }", nullptr, green},
           Case{"later rule of one sheet", "p { color: red } p { color: green }", "", nullptr, green},
           Case{"later declaration of one rule", "p { color: red; color: green }", "", nullptr, green},
           Case{"local property wins", "#first { color: red }", "p { color: blue }", "green", green},
           Case{"inherited from a matched parent", "div { color: green }", "", nullptr, green},
       }) {
    // Builds new elements for each case, so a local property set in one does not carry over to the
    // next.
    document->SetInnerRML("<div><p id=first class=a>x</p></div>");
    auto own = Rml::Factory::InstanceStyleSheetString(c.document_sheet, "document");
    auto base = Rml::Factory::InstanceStyleSheetString(c.base_sheet, "base");
    document->SetStyleSheetContainer(own->CombineStyleSheetContainer(*base));
    // Set on the element itself, this beats even the #first rule.
    if (c.local_color) Get("first")->SetProperty("color", c.local_color);
    EXPECT_EQ(Get("first")->GetComputedValues().color, c.expected) << c.name;
  }
  // Merging puts the merged rules after the receiver's.
  auto base = Rml::Factory::InstanceStyleSheetString("p { color: blue }", "base");
  // Unlike the combining above, whose result is used, merging changes base in place. Its blue rule
  // now comes before the merged red one, and at equal specificity the later rule wins.
  base->MergeStyleSheetContainer(*Rml::Factory::InstanceStyleSheetString("p { color: red }", "zarnet.rcss"));
  document->SetStyleSheetContainer(base);
  // The paragraph is left over from the last case, which set no local colour, so the sheet alone
  // decides here.
  EXPECT_EQ(Get("first")->GetComputedValues().color, red);
}

// One row of the table: a declaration, a reader that turns the affected computed fields into text,
// and the text expected. Comparing strings lets one test cover lengths, colours, enums and lists.
struct ComputedCase {
  const char* declaration;
  std::function<std::string(const Rml::ComputedValues&)> read;
  const char* expected;
};

// Default stream formatting keeps six significant digits and drops trailing zeros, so 30 prints as
// "30" and the rounding noise of a product like -4.4 * 1.5 disappears.
std::string F(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
// Auto is tested first because the number means nothing then; otherwise the unit follows the
// value, as in "25%" or "15px".
std::string L(const LPA& v) {
  return v.type == LPA::Auto ? "auto" : F(v.value) + (v.type == LPA::Percentage ? "%" : "px");
}
// The overload for fields that have no auto state.
std::string L(const Rml::Style::LengthPercentage& v) {
  return F(v.value) + (v.type == Rml::Style::LengthPercentage::Percentage ? "%" : "px");
}
// Prints red, green, blue and alpha as two hex digits each. Eight digits and the terminator fit
// easily into the 16 bytes.
std::string C(Colourb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", c.red, c.green, c.blue, c.alpha);
  return buf;
}
// Prints the underlying number of an enum or a bool, so the expected digits in the table depend on
// the order of the enumerators. Reordering an enum breaks rows here.
template <typename E>
std::string K(E e) {
  return std::to_string(static_cast<int>(e));
}

class ComputedTable : public Sheets, public ::testing::WithParamInterface<ComputedCase> {};

// The parent has font-size 20px; the document 16px; ratio 1.5; context 1920×1080.
TEST_P(ComputedTable, Computes) {
  const ComputedCase& c = GetParam();
  // The declaration goes into a rule for #child, so it passes through the sheet parser and the
  // cascade. The parent's font size and line height give relative and inherited values something
  // distinct to resolve against.
  UseSheet(std::string("body { font-size: 16px } #parent { font-size: 20px; line-height: 2 } #child { ") +
           c.declaration + " }");
  document->SetInnerRML("<div id=parent><div id=child/></div>");
  EXPECT_EQ(c.read(Get("child")->GetComputedValues()), c.expected) << c.declaration;
  // Catches a rejected declaration whose expected result happens to equal the default, as
  // "transform: none" could.
  EXPECT_EQ(Warnings("Invalid"), 0) << c.declaration;
}

using CV = const Rml::ComputedValues&;
// Some rows worked out: 2em is 2 * 20 = 40px, 2rem is 2 * 16 = 32px and 10vw is a tenth of 1920.
// At 18dp the font is 27 px, and the inherited line height, a factor of 2, gives 54. A line height
// of 120% is 24. An alpha of 0.05 is 12.75 of 255 and ends up as 0C. Readers covering several
// fields join them without a separator, so "11300%" is grow 1, shrink 1, basis 300%.
INSTANTIATE_TEST_SUITE_P(
    Properties, ComputedTable,
    ::testing::ValuesIn(std::vector<ComputedCase>{
        {"width: 10px", [](CV v) { return L(v.width); }, "10px"},
        {"width: 10dp", [](CV v) { return L(v.width); }, "15px"},
        {"width: 2em", [](CV v) { return L(v.width); }, "40px"},
        {"width: 2rem", [](CV v) { return L(v.width); }, "32px"},
        {"width: 10vw", [](CV v) { return L(v.width); }, "192px"},
        {"height: 10vh", [](CV v) { return L(v.height); }, "108px"},
        {"width: 25%", [](CV v) { return L(v.width); }, "25%"},
        {"width: 0", [](CV v) { return L(v.width); }, "0px"},
        {"width: auto", [](CV v) { return L(v.width); }, "auto"},
        {"min-height: 5%", [](CV v) { return L(v.min_height) + K(v.min_height_auto); }, "5%0"},
        {"min-width: auto", [](CV v) { return L(v.min_width) + K(v.min_width_auto); }, "0px1"},
        {"min-width: 0", [](CV v) { return L(v.min_width) + K(v.min_width_auto); }, "0px0"},
        {"color: red", [](CV v) { return K(v.min_width_auto) + K(v.min_height_auto); }, "11"},  // initial: auto
        {"max-width: none", [](CV v) { return L(v.max_width); }, "auto"},
        {"max-height: 100dp", [](CV v) { return L(v.max_height); }, "150px"},
        {"top: -4.4dp", [](CV v) { return L(v.top); }, "-6.6px"},
        {"left: 37%", [](CV v) { return L(v.left); }, "37%"},
        {"margin: 1px auto -20dp 2em", [](CV v) { return L(v.margin_top) + L(v.margin_right) + L(v.margin_bottom) + L(v.margin_left); }, "1pxauto-30px40px"},
        {"padding: 10%", [](CV v) { return L(v.padding_left); }, "10%"},
        {"border-width: 1.1dp", [](CV v) { return F(v.border_bottom_width); }, "1.65"},
        {"border-radius: 12dp 50%", [](CV v) { return L(v.border_top_left_radius) + L(v.border_top_right_radius); }, "18px50%"},
        {"border: 2px #ff000080", [](CV v) { return F(v.border_left_width) + C(v.border_left_color); }, "2FF000080"},
        {"background: rgba(0, 0, 0, 0.05)", [](CV v) { return C(v.background_color); }, "0000000C"},
        {"color: primaryl", [](CV v) { return C(v.color); }, "BA9CFFFF"},
        {"image-color: #abc", [](CV v) { return C(v.image_color) + K(v.has_image_color); }, "AABBCCFF1"},
        {"opacity: 0.5", [](CV v) { return F(v.opacity); }, "0.5"},
        {"opacity: 3", [](CV v) { return F(v.opacity); }, "1"},
        {"display: flex", [](CV v) { return K(v.display); }, "5"},
        {"position: absolute", [](CV v) { return K(v.position); }, "2"},
        {"z-index: 3", [](CV v) { return std::to_string(v.z_index.value); }, "3"},
        {"box-sizing: border-box", [](CV v) { return K(v.box_sizing); }, "1"},
        {"visibility: hidden", [](CV v) { return K(v.visibility); }, "1"},
        {"overflow: hidden scroll", [](CV v) { return K(v.overflow_x) + K(v.overflow_y); }, "13"},
        {"font-family: promptfont", [](CV v) { return v.font_family; }, "promptfont"},
        {"font-style: italic", [](CV v) { return K(v.font_style); }, "1"},
        {"font-weight: bold", [](CV v) { return std::to_string(v.font_weight); }, "700"},
        {"font-weight: 650", [](CV v) { return std::to_string(v.font_weight); }, "650"},
        {"font-size: 1.5em", [](CV v) { return F(v.font_size); }, "30"},
        {"font-size: 150%", [](CV v) { return F(v.font_size); }, "30"},
        {"font-size: 18dp", [](CV v) { return F(v.font_size) + "/" + F(v.line_height.px); }, "27/54"},
        {"letter-spacing: 0.1em", [](CV v) { return F(v.letter_spacing); }, "2"},
        {"line-height: 20dp", [](CV v) { return F(v.line_height.px); }, "30"},
        {"line-height: 120%", [](CV v) { return F(v.line_height.px); }, "24"},
        {"text-align: center", [](CV v) { return K(v.text_align); }, "2"},
        {"text-transform: uppercase", [](CV v) { return K(v.text_transform); }, "2"},
        {"white-space: nowrap", [](CV v) { return K(v.white_space); }, "2"},
        {"flex-direction: column", [](CV v) { return K(v.flex_direction); }, "2"},
        {"flex-wrap: wrap", [](CV v) { return K(v.flex_wrap); }, "1"},
        {"justify-content: space-evenly", [](CV v) { return K(v.justify_content); }, "5"},
        {"align-items: center", [](CV v) { return K(v.align_items); }, "2"},
        {"align-self: stretch", [](CV v) { return K(v.align_self); }, "5"},
        {"flex: 1 1 300%", [](CV v) { return F(v.flex_grow) + F(v.flex_shrink) + L(v.flex_basis); }, "11300%"},
        {"flex: none", [](CV v) { return F(v.flex_grow) + F(v.flex_shrink) + L(v.flex_basis); }, "00auto"},
        {"gap: 8dp", [](CV v) { return L(v.row_gap) + L(v.column_gap); }, "12px12px"},
        {"transform: translate(-50%, 10dp) scale(1.15) rotate(180deg)",
         [](CV v) { return std::to_string(v.transform ? v.transform->GetPrimitives().size() : 0); }, "3"},
        {"transform: none", [](CV v) { return std::to_string(v.transform != nullptr); }, "0"},
        {"transform-origin: right 10px", [](CV v) { return L(v.transform_origin_x) + L(v.transform_origin_y); }, "100%10px"},
        {"cursor: pointer", [](CV v) { return v.cursor; }, "pointer"},
        {"pointer-events: none", [](CV v) { return K(v.pointer_events); }, "0"},
        {"focus: none", [](CV v) { return K(v.focus); }, "0"},
        {"tab-index: auto", [](CV v) { return K(v.tab_index); }, "1"},
        {"nav-down: #target", [](CV v) { return K(v.nav_down.type) + v.nav_down.id; }, "2target"},
        {"nav-left: auto", [](CV v) { return K(v.nav_left.type); }, "1"},
        {"drag: drag", [](CV v) { return K(v.drag); }, "1"},
    }));

TEST_F(Sheets, RejectedDeclarationsKeepThePreviousValueAndNameTheirPlace) {
  // Four declarations are bad: a hex colour with the wrong digits, rgba with three arguments, a
  // width without a unit and an unknown property. Each one follows or sits beside valid ones that
  // must survive it.
  UseSheet("p {\n  color: red;\n  color: #abcdefg;\n  color: rgba(1,2,3);\n  width: 10px;\n  width: 10;\n  colr: blue;\n}\n");
  document->SetInnerRML("<p id=p/>");
  EXPECT_EQ(Get("p")->GetComputedValues().color, Colourb(255, 0, 0));
  EXPECT_EQ(Get("p")->GetComputedValues().width, (LPA{LPA::Length, 10}));
  EXPECT_EQ(Warnings("test.rcss:1: Invalid value '#abcdefg' for property 'color'"), 1);
  EXPECT_EQ(Warnings("test.rcss:1: Unknown property 'colr'"), 1);
  // Two colours and one width. The unknown property is reported in different words and is not
  // counted here.
  EXPECT_EQ(Warnings("Invalid value"), 3);
}

TEST_F(Sheets, SheetSyntaxIsRobust) {
  struct Case {
    const char* name;
    const char* sheet;
    Colourb expected;
  };
  // White is what the paragraph has when no rule sets its colour, so it marks the case in which
  // the whole rule is dropped.
  const Colourb red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
  // In most cases blue shows that the parser found its way back to the good rule. The garbage case
  // expects red: everything from the braces to the end of the block is dropped as one bad
  // declaration, and the earlier red stays.
  for (const Case& c : {
           Case{"comments", "/* p { color: red } */ p { color: /* x */ blue }", blue},
           Case{"crlf", "p {\r\n color: blue;\r\n}\r\n", blue},
           Case{"brace in a string", "p { font-family: \"a}b\"; color: blue }", blue},
           Case{"escaped quote in a string", "p { font-family: \"a\\\"}\"; color: blue }", blue},
           Case{"media block skipped", "@media screen { p { color: red } } p { color: blue }", blue},
           Case{"import skipped", "@import \"x.rcss\"; p { color: blue }", blue},
           Case{"stray brace", "} p { color: blue }", blue},
           Case{"invalid selector drops itself only", "p >, p { color: blue }", blue},
           Case{"pseudo-elements keep the universal rule", "*, *:before, *:after { color: blue }", blue},
           Case{"unterminated block", "p { color: blue", blue},
           Case{"missing block", "p { color: blue } div", blue},
           Case{"garbage drops its declaration", "p { color: red; { } color: blue }", red},
           Case{"selector invalid entirely", "p!! { color: red }", white},
       }) {
    log.messages.clear();
    UseSheet(c.sheet);
    document->SetInnerRML("<p id=p/>");
    // Only the resulting colour is checked; whether a case logs anything is left open.
    EXPECT_EQ(Get("p")->GetComputedValues().color, c.expected) << c.name;
  }
}

TEST_F(Sheets, LoadedDocumentsUseTheirStyleAndLinks) {
  const zarnet_test::TempFolder folder("zrml-linked");
  const std::string path = (folder / "zrml_linked.rcss").string();
  {
    std::ofstream out(path);
    out << "#b { color: blue }";
    // Closing flushes the text to disk, so the check that follows also sees errors that appear
    // only on writing.
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
  }
  // The document comes from memory, and the path passed with it is never written. It gives the
  // links their base, so zrml_linked.rcss is looked up in the temporary folder.
  Rml::ElementDocument* loaded = context->LoadDocumentFromMemory(
      "<rml><head><link type='text/rcss' href='zrml_linked.rcss'/><link type='text/rcss' href='missing.rcss'/>"
      "<style>#a { color: red } #b { color: red }</style></head><body><p id=a/><p id=b/></body></rml>",
      (folder / "doc.rml").string());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetElementById("a")->GetComputedValues().color, Colourb(255, 0, 0));
  EXPECT_EQ(loaded->GetElementById("b")->GetComputedValues().color, Colourb(255, 0, 0));  // inline style comes later
  // A link that cannot be loaded costs one message naming it, and the document still loads with
  // its other styles.
  EXPECT_EQ(Warnings("missing.rcss"), 1);
}

// Checks that a change does no more work than it needs: colour changes only repaint, size changes
// lay out once, and styles are recomputed only in the subtree concerned. It relies on the layout
// and style counters and on the geometry flags, so each step must start from a settled document.
TEST_F(Sheets, InvalidationIsClassifiedAndScoped) {
  // The two classes are chosen for their effect: wide changes a size and so needs layout, tinted
  // changes only a colour.
  UseSheet("div { display: block } .wide { width: 50px } .tinted { color: red }");
  document->SetInnerRML("<div id=a><p id=a1/><p id=a2/></div><div id=b><p id=b1/></div>");
  // Finishes all pending work, clears the geometry flags of the five elements and returns the
  // layout count as the baseline for the next step. Without it, leftovers of one step would show
  // up in the next.
  auto settle = [&] {
    context->Update();
    for (const char* id : {"a", "a1", "a2", "b", "b1"}) Get(id)->ClearGeometryDirty();
    return document->GetLayoutCount();
  };
  // The results are in the order a, a1, a2, b, b1, which is what the indices below refer to.
  auto counts = [&] {
    std::vector<unsigned> out;
    for (const char* id : {"a", "a1", "a2", "b", "b1"}) out.push_back(Get(id)->GetStyleComputeCount());
    return out;
  };
  unsigned layouts = settle();

  // A local colour on b must mark its geometry and that of its child as dirty, without a layout
  // and without touching its sibling a.
  Get("b")->SetProperty("color", "#00ff00");
  context->Update();
  EXPECT_EQ(document->GetLayoutCount(), layouts);
  EXPECT_TRUE(Get("b")->IsGeometryDirty());
  EXPECT_TRUE(Get("b1")->IsGeometryDirty());  // inherited colour
  EXPECT_FALSE(Get("a")->IsGeometryDirty());
  layouts = settle();

  Get("b")->SetProperty("width", "10px");
  context->Update();
  // Exactly one more: the new width is laid out once, not once per affected element.
  EXPECT_EQ(document->GetLayoutCount(), layouts + 1);
  layouts = settle();

  // Taken after settling, so the differences below come from the class change alone.
  auto before = counts();
  Get("a")->SetClass("tinted", true);
  context->Update();
  auto after = counts();
  // The class is set on a, so a and both its children are recomputed, once each.
  EXPECT_EQ(after[0], before[0] + 1);
  EXPECT_EQ(after[1], before[1] + 1);
  EXPECT_EQ(after[2], before[2] + 1);
  EXPECT_EQ(after[3], before[3]);  // b and its child untouched
  EXPECT_EQ(after[4], before[4]);
  EXPECT_EQ(document->GetLayoutCount(), layouts);  // colour only
  layouts = settle();

  // The same kind of change as tinted, but this class sets a width, so now a layout has to follow.
  Get("a")->SetClass("wide", true);
  context->Update();
  EXPECT_EQ(document->GetLayoutCount(), layouts + 1);
  settle();

  before = counts();
  // The ratio affects lengths in dp anywhere in the document, so all five elements are recomputed
  // once, even though this sheet uses no dp.
  context->SetDensityIndependentPixelRatio(1.0f);
  context->Update();
  after = counts();
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << i;
}

}  // namespace
