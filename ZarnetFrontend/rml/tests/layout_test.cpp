// Block and inline layout, geometry getters, with fixed font metrics:
// 16px text advances 8px per character, ascent 12.8, descent 3.2.

#include <zrml/Core.h>
#include <zrml/Textures.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros, so a float that
// holds 14.3999996 prints as 14.4 and 19.0 as 19. The expected strings in the tables rely on this;
// raising the precision would expose rounding noise and break them.
std::string Num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Fixture that gives each test a fresh 800 by 600 context with one shown, empty document. Tests
// fill it with SetInnerRML and read the geometry back without calling Update.
class Layout : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine is registered before the context and document exist, so whatever they measure
    // uses the fixed metrics that the expected numbers are derived from.
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("layout", {800, 600});
    document = context->CreateDocument();
    // Only div, p and b get rules here. Other tags need an inline style when a test wants block
    // display, which is why the img and svg rows spell it out.
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "body { font-size: 16px; } div, p { display: block; } b { font-weight: bold; }", "layout.rcss"));
    document->Show();
  }
  void TearDown() override {
    // The context goes first, while the font engine is still registered. The engine pointer is
    // then cleared because fonts is a member and dies with the fixture right after this.
    Rml::RemoveContext("layout");
    Rml::SetFontEngineInterface(nullptr);
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }

  // Fragments of the text under `e` as x@top/baseline"text", relative to e's content box.
  std::string Lines(Rml::Element* e) {
    // Subtracting the content origin makes the result independent of where the container sits on
    // the page, so the rows can start at 0@0.
    Rml::Vector2f origin = e->GetAbsoluteOffset(Rml::BoxArea::Content);
    std::string out;
    // An explicit stack walks the subtree in document order. Children are pushed last to first, so
    // the first child is popped next and its text is written before its siblings' text.
    std::vector<Rml::Element*> pending{e};
    while (!pending.empty()) {
      Rml::Element* n = pending.back();
      pending.pop_back();
      // Elements that are not text add nothing themselves, so an inline-block or image shows up
      // only as a gap between the x positions of its neighbours. Without any fragment the result
      // is an empty string.
      if (auto* t = dynamic_cast<Rml::ElementText*>(n))
        for (const auto& f : t->GetFragments())
          out += (out.empty() ? "" : " ") + Num(f.position.x - origin.x) + "@" + Num(f.line_top - origin.y) + "/" +
                 Num(f.position.y - origin.y) + "\"" + f.text + "\"";
      for (int i = n->GetNumChildren(); i-- > 0;) pending.push_back(n->GetChild(i));
    }
    return out;
  }

  // Held by value so that it outlives TearDown, which still needs it while the context is being
  // removed.
  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

// One row: the container's style and content, the expected output of Lines, and the expected
// content height of the container. The name becomes part of the test name.
struct InlineCase {
  const char* name;
  const char* style;  // of the container
  const char* markup;
  const char* lines;
  float height;
};

// WithParamInterface is mixed in rather than using TestWithParam, because Layout already derives
// from testing::Test and a second Test base would be ambiguous.
class InlineTable : public Layout, public ::testing::WithParamInterface<InlineCase> {};

TEST_P(InlineTable, BreaksAndPlacesText) {
  const InlineCase& c = GetParam();
  document->SetInnerRML(std::string("<div id=box style='") + c.style + "'>" + c.markup + "</div>");
  // Positions and height are checked separately, since an empty line adds height without leaving a
  // fragment.
  EXPECT_EQ(Lines(Get("box")), c.lines) << c.markup;
  EXPECT_FLOAT_EQ(Get("box")->GetBox().GetSize().y, c.height) << c.markup;
}

// With 16px text a line is 19.2 high, so 3.2 of leading is split into 1.6 above and below the
// glyphs and the baseline is 1.6 + 12.8 = 14.4; a second line has it at 19.2 + 14.4 = 33.6. A
// space stays in the fragment of the word before it. "hello world" takes 11 * 8 = 88px, so it fits
// in 88 and wraps in 87. A 32px span doubles the metrics and moves the shared baseline to 3.2 +
// 25.6 = 28.8. Letter spacing also follows the space: 3 * (8 + 2) = 30.
INSTANTIATE_TEST_SUITE_P(
    Text, InlineTable,
    ::testing::ValuesIn(std::vector<InlineCase>{
        {"fits_one_line", "width: 100px", "hello world", R"(0@0/14.4"hello " 48@0/14.4"world")", 19.2f},
        {"wraps_at_100", "width: 100px", "hello wide world",
         R"(0@0/14.4"hello " 48@0/14.4"wide " 0@19.2/33.6"world")", 38.4f},
        {"trailing_space_hangs", "width: 88px", "hello world", R"(0@0/14.4"hello " 48@0/14.4"world")", 19.2f},
        {"one_pixel_less_wraps", "width: 87px", "hello world", R"(0@0/14.4"hello " 0@19.2/33.6"world")", 38.4f},
        {"br_pair_makes_an_empty_line", "width: 100px", "a<br/><br/>b", R"(0@0/14.4"a" 0@38.4/52.8"b")", 57.6f},
        {"raw_newline_is_a_space", "width: 100px", "a\nb", R"(0@0/14.4"a " 16@0/14.4"b")", 19.2f},
        {"nowrap", "width: 50px; white-space: nowrap", "aaa bbb ccc",
         R"(0@0/14.4"aaa " 32@0/14.4"bbb " 64@0/14.4"ccc")", 19.2f},
        {"pre_keeps_spaces_and_newlines", "width: 20px; white-space: pre", "a  b\nc",
         R"(0@0/14.4"a  " 24@0/14.4"b" 0@19.2/33.6"c")", 38.4f},
        {"pre_line_collapses_spaces", "width: 100px; white-space: pre-line", "a   b\n  c",
         R"(0@0/14.4"a " 16@0/14.4"b" 0@19.2/33.6"c")", 38.4f},
        {"pre_wrap_wraps", "width: 40px; white-space: pre-wrap", "aaa bbb",
         R"(0@0/14.4"aaa " 0@19.2/33.6"bbb")", 38.4f},
        {"letter_spacing_on_every_glyph", "width: 100px; letter-spacing: 2px", "ab cd",
         R"(0@0/14.4"ab " 30@0/14.4"cd")", 19.2f},
        {"line_height_half_leading", "width: 20px; line-height: 20px", "aa bb",
         R"(0@0/14.8"aa " 0@20/34.8"bb")", 40.f},
        {"mixed_sizes_share_the_baseline", "width: 100px", "a<span style='font-size: 32px'>B</span>",
         R"(0@0/28.8"a" 8@0/28.8"B")", 38.4f},
        {"center", "width: 100px; text-align: center", "abc", R"(38@0/14.4"abc")", 19.2f},
        {"right", "width: 100px; text-align: right", "abc", R"(76@0/14.4"abc")", 19.2f},
        {"uppercase", "width: 100px; text-transform: uppercase", "ab\xC3\xA9", "0@0/14.4\"AB\xC3\x89\"", 19.2f},
        {"capitalize", "width: 200px; text-transform: capitalize", "one two", R"(0@0/14.4"One " 32@0/14.4"Two")", 19.2f},
        {"spaces_collapse_across_elements", "width: 100px", "a <b> b</b>", R"(0@0/14.4"a " 16@0/14.4"b")", 19.2f},
        {"leading_spaces_go", "width: 100px", "   a", R"(0@0/14.4"a")", 19.2f},
        {"over_long_word_overflows", "width: 20px", "abcdef gh", R"(0@0/14.4"abcdef " 0@19.2/33.6"gh")", 38.4f},
        {"colour_runs_keep_the_line", "width: 200px", "x <zarnet-color warning>y</zarnet-color> z",
         R"(0@0/14.4"x " 16@0/14.4"y" 24@0/14.4" " 32@0/14.4"z")", 19.2f},
        {"whitespace_only_makes_no_line", "width: 100px", "  \n ", "", 0.f},
        {"empty", "width: 100px", "", "", 0.f},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the BlockTable and Replaced suites. The box is compared as text formatted by Num, so a
// row must be written in that form, for example 26.2 and not 26.20.
struct BlockCase {
  const char* name;
  const char* markup;  // inside a 400px-wide block
  const char* id;
  const char* box;     // x y w h of the border box, relative to the container's content box
};

class BlockTable : public Layout, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTable, SizesAndPlacesBoxes) {
  const BlockCase& c = GetParam();
  // The padding moves the container's content box away from its border box, so a position measured
  // from the wrong edge would be off by 5. The content width stays 400 because padding is added
  // outside it.
  document->SetInnerRML(std::string("<div id=outer style='width: 400px; padding: 5px'>") + c.markup + "</div>");
  Rml::Vector2f origin = Get("outer")->GetAbsoluteOffset(Rml::BoxArea::Content);
  Rml::Element* e = Get(c.id);
  ASSERT_NE(e, nullptr);
  Rml::Vector2f p = e->GetAbsoluteOffset(Rml::BoxArea::Border) - origin;
  Rml::Vector2f size = e->GetBox().GetSize(Rml::BoxArea::Border);
  // An element that is not displayed has no meaningful position, and subtracting the origin would
  // turn a zero offset into a negative one. Its position is set to zero, so such a row checks the
  // size alone.
  if (e->GetComputedValues().display == Rml::Style::Display::None) p = {0, 0};
  EXPECT_EQ(Num(p.x) + " " + Num(p.y) + " " + Num(size.x) + " " + Num(size.y), c.box) << c.markup;
}

// content_box is 100 + 2 * 10 + 2 * 2 = 124 wide, while border_box stays 100 with padding and
// border inside. The maximum applies before the minimum: 100 drops to 50, then rises to 80.
// Vertical margins add up instead of collapsing as in CSS, so 10 + 5 + 5 puts the next box at 20.
// A percentage height needs a parent with a set height; otherwise it acts as auto, which is 0 for
// an empty div. A relative offset does not move the box that follows.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BlockTable,
    ::testing::ValuesIn(std::vector<BlockCase>{
        {"auto_width_fills", "<div id=a style='height: 10px'/>", "a", "0 0 400 10"},
        {"content_box", "<div id=a style='width: 100px; height: 10px; padding: 10px; border: 2px'/>", "a", "0 0 124 34"},
        {"border_box", "<div id=a style='width: 100px; height: 10px; padding: 4px; border: 1px; box-sizing: border-box'/>", "a", "0 0 100 10"},
        {"percent_width", "<div id=a style='width: 50%; height: 1px'/>", "a", "0 0 200 1"},
        {"padding_percent_of_width", "<div id=a style='padding-left: 10%'/>", "a", "0 0 400 0"},
        {"max_then_min", "<div id=a style='width: 100px; max-width: 50px; min-width: 80px'/>", "a", "0 0 80 0"},
        {"max_width_clamps", "<div id=a style='max-width: 120px'/>", "a", "0 0 120 0"},
        {"auto_margins_centre", "<div id=a style='width: 100px; margin: 0 auto'/>", "a", "150 0 100 0"},
        {"left_auto_margin", "<div id=a style='width: 100px; margin-left: auto'/>", "a", "300 0 100 0"},
        {"stacking", "<div style='height: 10px'/><div id=a style='height: 20px'/>", "a", "0 10 400 20"},
        {"margins_add_up", "<div style='height: 10px; margin-bottom: 5px'/><div id=a style='margin-top: 5px'/>", "a", "0 20 400 0"},
        {"negative_margin", "<div style='height: 30px'/><div id=a style='height: 10px; margin-top: -20px'/>", "a", "0 10 400 10"},
        {"definite_percent_height", "<div style='height: 200px'><div id=a style='height: 50%'/></div>", "a", "0 0 400 100"},
        {"indefinite_percent_height", "<div><div id=a style='height: 50%'/></div>", "a", "0 0 400 0"},
        {"min_height_percent_of_definite", "<div style='height: 200px'><div id=a style='min-height: 10%'/></div>", "a", "0 0 400 20"},
        {"auto_height_is_content", "<div id=a><div style='height: 7px'/><p>text</p></div>", "a", "0 0 400 26.2"},
        {"display_none_takes_no_space", "<div id=n style='display: none; height: 50px'/><div id=a style='height: 1px'/>", "a", "0 0 400 1"},
        {"display_none_reports_zeros", "<div id=n style='display: none; height: 50px'/>", "n", "0 0 0 0"},
        {"relative_moves_only_itself", "<div id=r style='position: relative; left: 10px; top: 5%; height: 10px'/><div id=a/>", "a", "0 10 400 0"},
        {"relative_offset", "<div id=r style='position: relative; left: 10px; top: -3px; height: 10px'/>", "r", "10 -3 400 10"},
        {"anonymous_block_around_text", "text<div id=a style='height: 1px'/>", "a", "0 19.2 400 1"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Images name textures the render interface loads; this one knows one source.
class ImageSizes : public Rml::RenderInterface {
public:
  // The drawing overrides are empty because these tests measure boxes and check no rendered
  // output.
  void RenderGeometry(Rml::Vertex*, int, int*, int, Rml::TextureHandle, const Rml::Vector2f&) override {}
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  // The 64 by 32 size gives the 2:1 ratio the image rows depend on. Any other source fails, which
  // is how missing.png ends up with a 0 by 0 box.
  bool LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& dimensions, const Rml::String& source) override {
    if (source != "?/game/x/thumb") return false;
    handle = 7;
    dimensions = {64, 32};
    return true;
  }
  bool GenerateTexture(Rml::TextureHandle&, const Rml::byte*, const Rml::Vector2i&) override { return false; }
  void ReleaseTexture(Rml::TextureHandle) override {}
  void SetTransform(const Rml::Matrix4f*) override {}
};

class WithImages : public Layout {
protected:
  void SetUp() override {
    // The base fixture runs first because it creates the document whose source URL is set below.
    // That URL gives relative sources such as icons/fixed.svg a base directory.
    Layout::SetUp();
    Rml::SetRenderInterface(&images);
    document->SetSourceURL(ZRML_TEST_DATA "/doc.rml");
  }
  void TearDown() override {
    // Order matters: the context and its elements go first, then the textures are released through
    // the interface that loaded them, and only then is that interface unregistered. The images
    // member is still alive throughout.
    Layout::TearDown();
    Rml::ReleaseTextures(&images);
    Rml::SetRenderInterface(nullptr);
  }
  ImageSizes images;
};

class Replaced : public WithImages, public ::testing::WithParamInterface<BlockCase> {};

// Measures as BlockTable does, but the container has no padding and hidden elements are not
// handled, so rows here must be displayed.
TEST_P(Replaced, SizesFollowTheIntrinsicRatio) {
  const BlockCase& c = GetParam();
  document->SetInnerRML(std::string("<div id=outer style='width: 400px'>") + c.markup + "</div>");
  Rml::Vector2f origin = Get("outer")->GetAbsoluteOffset(Rml::BoxArea::Content);
  Rml::Element* e = Get(c.id);
  ASSERT_NE(e, nullptr);
  Rml::Vector2f p = e->GetAbsoluteOffset(Rml::BoxArea::Border) - origin;
  Rml::Vector2f size = e->GetBox().GetSize(Rml::BoxArea::Border);
  EXPECT_EQ(Num(p.x) + " " + Num(p.y) + " " + Num(size.x) + " " + Num(size.y), c.box) << c.markup;
}

// A single given dimension sets the other through the ratio: width 32 gives 32 / 2 = 16, and 50%
// of 400 gives 200 by 100. An inline-block takes its text width, 5 * 8 = 40, unless the line is
// narrower; in 24px it shrinks to 24 and its text wraps to 2 * 19.2 = 38.4. It moves to the next
// line as a unit: 40 for the text before it plus 16 exceeds 50, so it starts at 19.2.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Replaced,
    ::testing::ValuesIn(std::vector<BlockCase>{
        {"image_intrinsic", "<img id=a style='display: block' src='?/game/x/thumb'/>", "a", "0 0 64 32"},
        {"image_width_only", "<img id=a style='display: block; width: 32px' src='?/game/x/thumb'/>", "a", "0 0 32 16"},
        {"image_height_only", "<img id=a style='display: block; height: 8px' src='?/game/x/thumb'/>", "a", "0 0 16 8"},
        {"image_both", "<img id=a style='display: block; width: 10px; height: 10px' src='?/game/x/thumb'/>", "a", "0 0 10 10"},
        {"image_percent_width", "<img id=a style='display: block; width: 50%' src='?/game/x/thumb'/>", "a", "0 0 200 100"},
        {"image_missing", "<img id=a style='display: block' src='missing.png'/>", "a", "0 0 0 0"},
        {"image_centred", "<img id=a style='display: block; margin: 0 auto' src='?/game/x/thumb'/>", "a", "168 0 64 32"},
        {"svg_file_size", "<svg id=a style='display: block' src='icons/fixed.svg'/>", "a", "0 0 24 24"},
        {"svg_width_only", "<svg id=a style='display: block; width: 48px' src='icons/fixed.svg'/>", "a", "0 0 48 48"},
        {"inline_image_on_the_line", "a<img id=a src='?/game/x/thumb'/>b", "a", "8 0 64 32"},
        {"inline_block_shrinks_to_fit", "x <span id=a style='display: inline-block'>ab cd</span>", "a", "16 0 40 19.2"},
        {"inline_block_in_a_narrow_line", "<div style='width: 24px'><span id=a style='display: inline-block'>ab cd</span></div>", "a", "0 0 24 38.4"},
        {"inline_block_wraps_as_a_whole", "<div style='width: 50px'>xxxx <span id=a style='display: inline-block'>ab</span></div>", "a", "0 19.2 16 19.2"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WithImages, ANewSourceRelaysOut) {
  document->SetInnerRML("<img id=a style='display: block' src='missing.png'/>");
  // This read forces a layout with the failed image, so the later 64 can only come from the
  // attribute change invalidating a finished layout.
  EXPECT_FLOAT_EQ(Get("a")->GetOffsetWidth(), 0);
  Get("a")->SetAttribute("src", "?/game/x/thumb");
  EXPECT_FLOAT_EQ(Get("a")->GetOffsetWidth(), 64);
}

TEST_F(Layout, AtomicInlinesSitOnTheBaseline) {
  document->SetInnerRML(
      "<div id=box style='width: 200px'>x <span id=ib style='display: inline-block; height: 30px; width: 10px'/> y</div>");
  // The inline-block's bottom margin edge is on the baseline: the line grows above it.
  EXPECT_EQ(Lines(Get("box")), R"(0@0/30"x " 26@0/30" " 34@0/30"y")");
  EXPECT_FLOAT_EQ(Get("ib")->GetAbsoluteTop() - Get("box")->GetAbsoluteTop(), 0);
  EXPECT_FLOAT_EQ(Get("box")->GetOffsetHeight(), 34.8f);
}

TEST_F(Layout, GeometryGetters) {
  document->SetInnerRML(
      "<div id=pos style='position: relative; margin: 10px; border: 5px; padding: 7px; width: 200px'>"
      "<div id=child style='border: 3px; padding: 4px; margin: 2px; height: 20px'/></div>"
      "<div id=none style='display: none'/>");
  Rml::Element* pos = Get("pos");
  Rml::Element* child = Get("child");
  // The offset parent is the nearest positioned ancestor: the relative div for the child, and the
  // document for the div itself.
  EXPECT_EQ(pos->GetOffsetParent(), document);
  EXPECT_EQ(child->GetOffsetParent(), pos);
  // Pairs a label with both values so that a failure names the getter. The getters all run while
  // the list is built, before the first comparison.
  struct Row {
    const char* what;
    float actual, expected;
  };
  // The outer border edge is at 10, its padding edge at 15 and its content at 22, so the child's
  // 2px margin puts it at 24. Its offset is taken from the parent's padding edge: 24 - 15 = 9. Its
  // border box is 200 - 2 * 2 = 196 wide and 20 + 8 + 6 = 34 high; the client size takes off the
  // borders, giving 190 and 28.
  for (const Row& r : {Row{"pos absolute left", pos->GetAbsoluteLeft(), 10}, Row{"pos absolute top", pos->GetAbsoluteTop(), 10},
                       Row{"pos offset left", pos->GetOffsetLeft(), 10}, Row{"pos offset width", pos->GetOffsetWidth(), 224},
                       Row{"child absolute left", child->GetAbsoluteLeft(), 24},
                       Row{"child absolute top", child->GetAbsoluteTop(), 24},
                       Row{"child offset left", child->GetOffsetLeft(), 9}, Row{"child offset top", child->GetOffsetTop(), 9},
                       Row{"child offset width", child->GetOffsetWidth(), 196},
                       Row{"child offset height", child->GetOffsetHeight(), 34},
                       Row{"child client left", child->GetClientLeft(), 3}, Row{"child client top", child->GetClientTop(), 3},
                       Row{"child client width", child->GetClientWidth(), 190},
                       Row{"child client height", child->GetClientHeight(), 28},
                       Row{"child content x", child->GetAbsoluteOffset(Rml::BoxArea::Content).x, 31},
                       Row{"display none", Get("none")->GetOffsetWidth(), 0},
                       Row{"dp ratio", child->GetDensityIndependentPixelRatio(), 1}})
    EXPECT_FLOAT_EQ(r.actual, r.expected) << r.what;
}

TEST_F(Layout, GettersFlushPendingChangesAndDetachedDocumentsReportZeros) {
  document->SetInnerRML("<div id=a style='height: 10px'/>");
  EXPECT_FLOAT_EQ(Get("a")->GetOffsetHeight(), 10);
  // Both the new height and the new sibling come after a layout has been read. The sibling's top
  // is 25 only if its getter applies both; a stale layout would give 10.
  Get("a")->SetProperty("height", "25px");
  Rml::Element* b = Get("a")->GetParentNode()->AppendChild(document->CreateElement("div"));
  b->SetProperty("display", "block");
  EXPECT_FLOAT_EQ(b->GetAbsoluteTop(), 25);  // no Update in between

  // This document belongs to no context, so it has no size to lay out against. Display and height
  // are set inline to rule out a missing style sheet as the cause of the zero.
  Rml::ElementDocument standalone("");
  standalone.SetInnerRML("<div id=x style='display: block; height: 10px'/>");
  EXPECT_FLOAT_EQ(standalone.GetElementById("x")->GetOffsetHeight(), 0);
}

TEST_F(Layout, DocumentFillsTheContextAndFollowsItsSize) {
  // The width fills the context by itself, but the height would follow the empty content, so it
  // needs the percentage.
  document->SetProperty("height", "100%");
  EXPECT_FLOAT_EQ(document->GetOffsetWidth(), 800);
  EXPECT_FLOAT_EQ(document->GetOffsetHeight(), 600);
  // The resize has to invalidate the layout just read; the getters below pick up the new size with
  // no Update call.
  context->SetDimensions({1024, 768});
  EXPECT_FLOAT_EQ(document->GetOffsetWidth(), 1024);
  EXPECT_FLOAT_EQ(document->GetOffsetHeight(), 768);
}

}  // namespace
