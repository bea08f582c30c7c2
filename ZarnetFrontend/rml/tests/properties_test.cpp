// Properties: value parsers, shorthands, local properties, computed values
// and the replaceable colour parser.

#include <zrml/Core.h>

#include <gtest/gtest.h>

namespace {

using Rml::Property;
using Rml::PropertyId;
using Rml::Unit;
namespace Spec = Rml::StyleSheetSpecification;

// Keeps only the text of each message, in order of arrival; the severity is dropped, so tests tell
// messages apart by their wording alone.
class LogCapture : public Rml::SystemInterface {
public:
  bool LogMessage(Rml::Log::Type, const Rml::String& message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::string> messages;
};

// GoogleTest builds a new fixture object for each test, so the log starts empty and counts never
// carry over from an earlier test.
class WithLog : public ::testing::Test {
protected:
  void SetUp() override { Rml::SetSystemInterface(&log); }
  // The interface was registered by raw pointer to a member, so it is unregistered here, before
  // the fixture and its log are destroyed.
  void TearDown() override { Rml::SetSystemInterface(nullptr); }
  // Counts messages that contain the text, not occurrences: each comparison adds 0 or 1, so a
  // message naming a property twice still counts once. Tests compare with an exact number, which
  // catches a missing warning as well as a repeated one.
  int Warnings(const std::string& containing) {
    int n = 0;
    for (const auto& m : log.messages) n += m.find(containing) != std::string::npos;
    return n;
  }
  LogCapture log;
};

// "name=value" of every parsed property, in id order; "rejected" on failure.
std::string Parse(const char* name, const char* value) {
  Rml::PropertyMap out;
  // The map is local to the call, so a shorthand that fails halfway shows up only as "rejected";
  // whatever it may have stored by then is not looked at.
  if (!Spec::ParsePropertyDeclaration(out, name, value)) return "rejected";
  std::string s;
  // The separator goes in only once something has been written, so there is no leading space: gap
  // "4px 8px" gives "row-gap=4px column-gap=8px". Expected strings for shorthands therefore depend
  // on the order of the property ids, and reordering those ids means editing the table.
  for (const auto& [id, p] : out) s += (s.empty() ? "" : " ") + Spec::GetPropertyName(id) + "=" + p.ToString();
  return s;
}

struct ParseCase {
  const char* name;
  const char* value;
  // Either the complete output of Parse, with every longhand a shorthand sets, or the word
  // "rejected".
  const char* expected;
};

// WithLog already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ParseTable : public WithLog, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, Parses) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(Parse(c.name, c.value), c.expected) << c.name << ": " << c.value;
}

// Each row becomes its own test, numbered by position, so inserting a row renumbers those after
// it. Some results need arithmetic: #1234 doubles each digit (0x11 is 17, 0x44 is 68), 10% of 255
// is 25.5 and is cut to 25, and alpha 0.5 gives 127. Colour numbers out of range are clamped, even
// those far too big for an int, such as 2e26. A bare 0 is a valid length while a bare 10 is not,
// and one bad part rejects a whole shorthand.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseTable,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"width", "10px", "width=10px"},
        {"width", "-3.5dp", "width=-3.5dp"},
        {"width", "50%", "width=50%"},
        {"width", "2em", "width=2em"},
        {"width", "1.5rem", "width=1.5rem"},
        {"width", "10vw", "width=10vw"},
        {"width", "auto", "width=auto"},
        {"width", "0", "width=0px"},
        {"width", "10", "rejected"},
        {"width", "10pt", "rejected"},
        {"width", "inf", "rejected"},
        {"max-height", "none", "max-height=none"},
        {"border-top-width", "10%", "rejected"},
        {"display", "flex", "display=flex"},
        {"display", "Table-Cell", "display=table-cell"},
        {"display", "grid", "rejected"},
        {"font-weight", "bold", "font-weight=bold"},
        {"font-weight", "600", "font-weight=600"},
        {"line-height", "1.5", "line-height=1.5"},
        {"line-height", "20px", "line-height=20px"},
        {"color", "#fff", "color=rgba(255,255,255,255)"},
        {"color", "#1234", "color=rgba(17,34,51,68)"},
        {"color", "#10203040", "color=rgba(16,32,48,64)"},
        {"color", "#abcdefg", "rejected"},
        {"color", "#12345", "rejected"},
        {"color", "rgb(10%, 0, 300)", "color=rgba(25,0,255,255)"},
        {"color", "rgba(2e26, -3e30, 0, 9e20)", "color=rgba(255,0,0,255)"},
        {"color", "rgba(0, 0, 0, 0.5)", "color=rgba(0,0,0,127)"},
        {"color", "rgba(1,2,3)", "rejected"},
        {"color", "rgb(1,2,3,4)", "rejected"},
        {"color", "Red", "color=rgba(255,0,0,255)"},
        {"color", "transparent", "color=rgba(0,0,0,0)"},
        {"color", "nosuch", "rejected"},
        {"color", "", "rejected"},
        {"font-family", "\"Inter Variable\", sans", "font-family=Inter Variable,sans"},
        {"cursor", "pointer", "cursor=pointer"},
        {"nav-up", "#target", "nav-up=#target"},
        {"nav-up", "auto", "nav-up=auto"},
        {"transform", "none", "transform=none"},
        {"transform", "translate(-50%, 10px) rotate(180deg) scale(1.1)", "transform=transform"},
        {"transform", "skew(3deg)", "rejected"},
        {"transform", "rotate(10px)", "rejected"},
        {"opacity", "0.5", "opacity=0.5"},
        {"opacity", "half", "rejected"},
        {"z-index", "3", "z-index=3"},
        {"drag", "drag-drop", "drag=drag-drop"},
        {"tab-index", "auto", "tab-index=auto"},
        {"letter-spacing", "normal", "letter-spacing=normal"},
        {"unknown-prop", "1px", "rejected"},
        // Shorthands.
        {"margin", "1px", "margin-top=1px margin-right=1px margin-bottom=1px margin-left=1px"},
        {"margin", "1px auto", "margin-top=1px margin-right=auto margin-bottom=1px margin-left=auto"},
        {"margin", "1px 2px 3px", "margin-top=1px margin-right=2px margin-bottom=3px margin-left=2px"},
        {"padding", "1px 2px 3px 4%", "padding-top=1px padding-right=2px padding-bottom=3px padding-left=4%"},
        {"padding", "1px 2px 3px 4px 5px", "rejected"},
        {"margin", "1px nonsense", "rejected"},
        {"border-radius", "1px 2px 3px 4px",
         "border-top-left-radius=1px border-top-right-radius=2px border-bottom-right-radius=3px "
         "border-bottom-left-radius=4px"},
        {"border", "0", "border-top-width=0px border-right-width=0px border-bottom-width=0px border-left-width=0px"},
        {"border-bottom", "2dp solid #ff0000", "border-bottom-width=2dp border-bottom-color=rgba(255,0,0,255)"},
        {"border-left", "none", "border-left-width=0px"},
        {"border-top", "1px wobbly", "rejected"},
        {"flex", "0", "flex-grow=0 flex-shrink=1 flex-basis=0%"},
        {"flex", "none", "flex-grow=0 flex-shrink=0 flex-basis=auto"},
        {"flex", "auto", "flex-grow=1 flex-shrink=1 flex-basis=auto"},
        {"flex", "1 1 100%", "flex-grow=1 flex-shrink=1 flex-basis=100%"},
        {"flex", "2 30px", "flex-grow=2 flex-shrink=1 flex-basis=30px"},
        {"gap", "4px 8px", "row-gap=4px column-gap=8px"},
        {"overflow", "hidden", "overflow-x=hidden overflow-y=hidden"},
        {"overflow", "hidden auto", "overflow-x=hidden overflow-y=auto"},
        {"background", "#f00", "background-color=rgba(255,0,0,255)"},
        {"transform-origin", "top left", "transform-origin-x=left transform-origin-y=top"},
    }));

TEST_F(WithLog, IgnoredPropertiesWarnOncePerName) {
  EXPECT_EQ(Parse("box-shadow", "1px 1px red"), "rejected");
  // A different value for the same name: a warning kept per value would make the count 2. Even
  // "none" is rejected.
  EXPECT_EQ(Parse("box-shadow", "none"), "rejected");
  EXPECT_EQ(Warnings("box-shadow"), 1);
}

// For most of these properties the index is the keyword's position in its list, so inserting a
// keyword in the middle shifts the later ones. Font weight is the exception, giving the weight
// itself: bold is 700. The result is -1 for an unknown keyword, for the invalid id, and for "red",
// which is a colour value and not a keyword of the property.
TEST(Keywords, IndicesFollowKeywordOrder) {
  struct Case {
    PropertyId id;
    const char* keyword;
    int index;
  };
  for (const Case& c : {Case{PropertyId::Display, "none", 0}, Case{PropertyId::Display, "flex", 5},
                        Case{PropertyId::Display, "table-cell", 13}, Case{PropertyId::FontWeight, "bold", 700},
                        Case{PropertyId::FontWeight, "normal", 400},
                        Case{PropertyId::JustifyContent, "space-evenly", 5}, Case{PropertyId::AlignSelf, "auto", 0},
                        Case{PropertyId::Width, "auto", 0}, Case{PropertyId::Display, "nope", -1},
                        Case{PropertyId::Color, "red", -1}, Case{PropertyId::Invalid, "none", -1}})
    EXPECT_EQ(Spec::GetKeywordIndex(c.id, c.keyword), c.index) << Spec::GetPropertyName(c.id) << " " << c.keyword;
}

TEST(LocalProperties, CompareByUnitAndValue) {
  Rml::Element e("div");
  EXPECT_TRUE(e.SetProperty(PropertyId::Width, Property(10.f, Unit::PX)));
  ASSERT_NE(e.GetLocalProperty(PropertyId::Width), nullptr);
  EXPECT_EQ(*e.GetLocalProperty(PropertyId::Width), Property(10.f, Unit::PX));
  // The same number in another unit is a different value: 10px and 10dp are not converted before
  // comparing.
  EXPECT_FALSE(*e.GetLocalProperty(PropertyId::Width) == Property(10.f, Unit::DP));
  EXPECT_FALSE(*e.GetLocalProperty(PropertyId::Width) == Property(11.f, Unit::PX));
  EXPECT_FALSE(e.SetProperty(PropertyId::Invalid, Property(1.f, Unit::PX)));

  // Two transforms built separately from equal primitives, so the comparison below has to hold for
  // their contents, not for one shared object.
  auto t1 = Rml::Transform::MakeProperty({Rml::Transforms::Translate2D(1, 2), Rml::Transforms::Rotate2D(90)});
  auto t2 = Rml::Transform::MakeProperty({Rml::Transforms::Translate2D(1, 2), Rml::Transforms::Rotate2D(90)});
  e.SetProperty(PropertyId::Transform, Property(t1, Unit::TRANSFORM));
  EXPECT_EQ(*e.GetLocalProperty(PropertyId::Transform), Property(t2, Unit::TRANSFORM));

  e.RemoveProperty(PropertyId::Width);
  EXPECT_EQ(e.GetLocalProperty(PropertyId::Width), nullptr);
  e.RemoveProperty(PropertyId::Height);  // never set: nothing happens
  // Only the transform is left: the width was removed, the height never stored and the invalid id
  // refused.
  EXPECT_EQ(e.GetLocalProperties().size(), 1u);
}

TEST_F(WithLog, StyleAttributeSetsValidDeclarationsOnly) {
  Rml::ElementDocument document("");
  document.SetInnerRML("<div style=\"width: 10px; colr: red; height: 5dp !important; margin: 1px x\"/>");
  Rml::Element* div = document.GetChild(0);
  // Width and height remain. The unknown name is skipped without stopping the declarations after
  // it, "!important" does not spoil the height, and the bad second part of the margin keeps all
  // four sides out, including those "1px" would have set.
  EXPECT_EQ(div->GetLocalProperties().size(), 2u);
  EXPECT_EQ(*div->GetLocalProperty(PropertyId::Height), Property(5.f, Unit::DP));
  EXPECT_EQ(Warnings("colr"), 1);
}

TEST_F(WithLog, ComputedValuesResolveUnitsAndInheritance) {
  Rml::Context* context = Rml::CreateContext("computed", {1000, 500});
  // From here 1dp is 1.5px, which makes the child's 10dp height 15px.
  context->SetDensityIndependentPixelRatio(1.5f);
  Rml::ElementDocument* document = context->CreateDocument();
  // The document's font size is the base for rem: the child's 2rem margin is 32px.
  document->SetProperty("font-size", "16px");
  document->SetInnerRML(
      "<div id=parent style='font-size: 20px; line-height: 1.5; color: red; font-family: X; focus: none; "
      "pointer-events: none; background-color: blue; font-weight: bold'>"
      "<p id=child style='font-size: 1.5em; width: 2em; height: 10dp; margin-left: 2rem; margin-right: 10vw; "
      "top: 50%; letter-spacing: 0.1em'/>"
      "<p id=small style='font-size: 10px'/>"
      "<p id=percent style='font-size: 50%; line-height: 150%'/></div>");
  const auto& child = document->GetElementById("child")->GetComputedValues();
  using LPA = Rml::Style::LengthPercentageAuto;
  // An em in font-size refers to the parent's size: 1.5 times 20 is 30.
  EXPECT_FLOAT_EQ(child.font_size, 30);
  // In other properties an em refers to the element's own font size: 2 times 30 is 60, not 2 times
  // 20.
  EXPECT_EQ(child.width, (LPA{LPA::Length, 60}));
  EXPECT_EQ(child.height, (LPA{LPA::Length, 15}));
  EXPECT_EQ(child.margin_left, (LPA{LPA::Length, 32}));
  // 10vw is a tenth of the context's width of 1000.
  EXPECT_EQ(child.margin_right, (LPA{LPA::Length, 100}));
  // Percentages stay percentages here, unlike the other units, which have become pixels.
  EXPECT_EQ(child.top, (LPA{LPA::Percentage, 50}));
  EXPECT_FLOAT_EQ(child.letter_spacing, 3);
  EXPECT_FLOAT_EQ(child.line_height.px, 45);  // the number is inherited, not the pixels
  EXPECT_EQ(child.color, Rml::Colourb(255, 0, 0));
  EXPECT_EQ(child.font_family, "X");
  EXPECT_EQ(child.font_weight, 700);
  EXPECT_EQ(child.focus, Rml::Style::Focus::None);
  EXPECT_EQ(child.pointer_events, Rml::Style::PointerEvents::None);
  EXPECT_EQ(child.background_color, Rml::Colourb(0, 0, 0, 0));  // not inherited

  const auto& percent = document->GetElementById("percent")->GetComputedValues();
  EXPECT_FLOAT_EQ(percent.font_size, 10);
  // A percentage line height is taken from the element's own font size: 150% of 10 is 15.
  EXPECT_FLOAT_EQ(percent.line_height.px, 15);
  // The inherited factor 1.5 is applied to this element's 10px; inheriting the parent's computed
  // 30px would fail here.
  EXPECT_FLOAT_EQ(document->GetElementById("small")->GetComputedValues().line_height.px, 15);

  // A parent change reaches computed children; the ratio change reaches everything.
  document->GetElementById("parent")->SetProperty("color", "#00ff00");
  EXPECT_EQ(document->GetElementById("child")->GetComputedValues().color, Rml::Colourb(0, 255, 0));
  context->SetDensityIndependentPixelRatio(2.f);
  // The same 10dp at the new ratio of 2; the values are fetched again after the change.
  EXPECT_EQ(document->GetElementById("child")->GetComputedValues().height, (LPA{LPA::Length, 20}));
  Rml::RemoveContext("computed");
}

TEST_F(WithLog, InitialValuesAndUnitlessLengths) {
  Rml::Element e("div");
  const auto& initial = e.GetComputedValues();
  EXPECT_EQ(initial.display, Rml::Style::Display::Inline);
  EXPECT_EQ(initial.color, Rml::Colourb(255, 255, 255));
  EXPECT_FLOAT_EQ(initial.font_size, 12);
  EXPECT_EQ(initial.tab_index, Rml::Style::TabIndex::None);
  EXPECT_EQ(initial.focus, Rml::Style::Focus::Auto);
  // GetProperty falls back to the initial value when nothing is set on the element.
  EXPECT_EQ(e.GetProperty(PropertyId::Display)->ToString(), "inline");

  // A length without a unit is accepted when set, but computes to 0 instead of being read as
  // pixels; the warning names the property.
  e.SetProperty(PropertyId::Width, Property(5.f, Unit::UNKNOWN));
  e.SetProperty(PropertyId::PaddingTop, Property(7.f, Unit::UNKNOWN));
  e.SetProperty(PropertyId::FontWeight, Property(700, Unit::KEYWORD));
  using LPA = Rml::Style::LengthPercentageAuto;
  EXPECT_EQ(e.GetComputedValues().width, (LPA{LPA::Length, 0}));
  EXPECT_EQ(e.GetComputedValues().padding_top.value, 0);
  EXPECT_EQ(e.GetComputedValues().font_weight, 700);
  // A new value makes the width be computed again, giving a second warning the chance to appear.
  e.SetProperty(PropertyId::Width, Property(6.f, Unit::UNKNOWN));
  // Called for its effect only: without it the new width might never be computed and the count of
  // 1 would prove nothing.
  e.GetComputedValues();
  EXPECT_EQ(Warnings("'width' has a length without unit"), 1);
  EXPECT_EQ(Warnings("'padding-top' has a length without unit"), 1);
}

// Turns any text but the empty one into green, so a green result shows that this parser ran,
// whatever the value said.
class GreenParser : public Rml::PropertyParser {
public:
  bool ParseValue(Property& property, const Rml::String& value, const Rml::ParameterMap&) const override {
    if (value.empty()) return false;
    property = Property(Rml::Colourb(0, 255, 0), Unit::COLOUR);
    return true;
  }
};

TEST(ColourParser, ReplacementKeepsParsedValuesAndServesEveryColourProperty) {
  Rml::Element e("div");
  ASSERT_TRUE(e.SetProperty("color", "red"));
  // The baseline: the built-in parser does not know this name, so the later success must come from
  // the replacement.
  EXPECT_FALSE(e.SetProperty("background-color", "theme-primary"));

  GreenParser green;
  ASSERT_TRUE(Spec::ReplaceParser("color", &green));
  EXPECT_TRUE(e.SetProperty("background-color", "theme-primary"));
  // A shorthand: its sides go through the replaced parser too, as the left border's colour shows
  // below.
  EXPECT_TRUE(e.SetProperty("border-color", "anything"));
  EXPECT_TRUE(e.SetProperty("image-color", "x"));
  // Still red: replacing the parser does not parse stored values again.
  EXPECT_EQ(e.GetComputedValues().color, Rml::Colourb(255, 0, 0));
  EXPECT_EQ(e.GetComputedValues().background_color, Rml::Colourb(0, 255, 0));
  EXPECT_EQ(e.GetComputedValues().border_left_color, Rml::Colourb(0, 255, 0));
  EXPECT_EQ(e.GetComputedValues().image_color, Rml::Colourb(0, 255, 0));
  EXPECT_EQ(Spec::GetParser("color"), &green);

  // Null brings the built-in parser back. This has to happen before the test ends, because the
  // registry holds the address of a local object and is shared with other tests.
  ASSERT_TRUE(Spec::ReplaceParser("color", nullptr));
  EXPECT_FALSE(e.SetProperty("background-color", "theme-primary"));
  EXPECT_FALSE(Spec::ReplaceParser("no-such-parser", &green));
}

}  // namespace
