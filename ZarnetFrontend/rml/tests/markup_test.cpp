// Markup parsing: input text to tree, documents with head and body.

#include <zrml/Core.h>
#include <zrml_testing/TreeDump.h>

#include <gtest/gtest.h>

namespace {

using zrml_testing::DumpChildren;

// The tree is the expected DumpChildren text: quoted strings are text nodes, attributes are in
// brackets, children in braces, and siblings are separated by spaces.
struct MarkupCase {
  const char* name;
  const char* markup;
  const char* tree;
};

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, BuildsTree) {
  // The document is built directly, without a context, since parsing and dumping need neither
  // styles nor layout.
  Rml::ElementDocument document("");
  document.SetInnerRML(GetParam().markup);
  EXPECT_EQ(DumpChildren(&document), GetParam().tree) << "markup: " << GetParam().markup;
}

// Attributes are dumped in name order, not source order, and a valueless one has an empty value.
// Number references to zero, a surrogate or a value beyond Unicode stay as literal text. A closing
// tag also closes what is open inside it, and one that matches nothing is dropped: in misnested,
// the b close ends i as well, so "z" lands at the top level. A skipped comment still splits the
// text around it into two nodes. The nbsp string is written in two pieces because the following b
// would otherwise be read as another hex digit.
const MarkupCase kMarkupCases[] = {
    {"br_self_closed", "a<br/>b", R"("a" br "b")"},
    {"br_spaced", "a<br />b", R"("a" br "b")"},
    {"br_void", "a<br>b<br>", R"("a" br "b" br)"},
    {"double_br_makes_empty_line", "a<br/><br/>b", R"("a" br br "b")"},
    {"valueless_attribute", "<zarnet-color warning>w</zarnet-color>", R"(zarnet-color[warning=]{"w"})"},
    {"several_valueless", "<zarnet-color primary danger>x</zarnet-color>", R"(zarnet-color[danger= primary=]{"x"})"},
    {"unquoted_and_quoted", "<p class=x data-k='v w' title=\"t\">t</p>", R"(p[class=x data-k=v w title=t]{"t"})"},
    {"unquoted_value_before_self_close", "<div a=x/>y", R"(div[a=x] "y")"},
    {"slash_inside_unquoted_value", "<img src=a/b.png>", "img[src=a/b.png]"},
    {"first_duplicate_wins", "<a b=1 b=2></a>", "a[b=1]"},
    {"names_lowercased", "<DIV CLASS=Ab>x</div>", R"(div[class=Ab]{"x"})"},
    {"name_characters", "<x-y:z_1>t</x-y:z_1>", R"(x-y:z_1{"t"})"},
    {"named_entities", "&lt;&gt;&amp;&quot;&apos;", R"("<>&\"'")"},
    {"nbsp_entity", "a&nbsp;b", "\"a\xC2\xA0" "b\""},
    {"numeric_entities", "&#65;&#x42;&#X43;&#x20AC;", "\"ABC\xE2\x82\xAC\""},
    {"unknown_entities_stay", "&foo; &#xZZ; &#0; &#xD800; &#99999999;", R"("&foo; &#xZZ; &#0; &#xD800; &#99999999;")"},
    {"bare_ampersand", "a & b &", R"("a & b &")"},
    {"entity_in_attribute", "<input value=\"a&amp;b&quot;\"/>", R"(input[class=text value=a&b"])"},
    {"less_than_as_text", "a < b", R"("a < b")"},
    {"less_than_digit", "a <3 b", R"("a <3 b")"},
    {"empty_close_tag", "</>", R"("</>")"},
    {"unclosed_tag", "<b>x", R"(b{"x"})"},
    {"stray_close_ignored", "x</i>y", R"("x" "y")"},
    {"close_closes_inner", "<b><i>x</b>y", R"(b{i{"x"}} "y")"},
    {"misnested", "<b>x<i>y</b>z</i>", R"(b{"x" i{"y"}} "z")"},
    {"comment_skipped", "a<!-- <b>c</b> -->b", R"("a" "b")"},
    {"unterminated_comment", "a<!-- never", R"("a")"},
    {"doctype_skipped", "<!DOCTYPE rml>x", R"("x")"},
    {"void_img", "<img src=\"x.png\">after", R"(img[src=x.png] "after")"},
    {"self_closed_element", "<span/>b", R"(span "b")"},
    {"unterminated_attribute", "<p>t <a href=\"x", R"(p{"t " a[href=x]})"},
    {"raw_newlines_are_text", "line1\nline2", R"("line1\nline2")"},
    {"whitespace_between_inlines", "<span>a</span> <span>b</span>", R"(span{"a"} " " span{"b"})"},
    {"nested_markup", "<p><b>bold</b> text</p>", R"(p{b{"bold"} " text"})"},
    {"empty_input", "", ""},
};

// The row name becomes the test name, which googletest limits to letters, digits and underscores
// and requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Markup, MarkupTable, ::testing::ValuesIn(kMarkupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, DeepNestingIsFlattenedAt256) {
  std::string markup;
  // No div is closed, so the test also relies on open elements being kept when the input ends.
  for (int i = 0; i < 300; ++i) markup += "<div>";
  markup += "x";
  Rml::ElementDocument document("");
  document.SetInnerRML(markup);
  // The depth stops growing, yet the count below still finds all 300 divs: the surplus ones are
  // attached at the limit rather than dropped.
  EXPECT_EQ(zrml_testing::TreeDepth(&document), 257);
  Rml::ElementList divs;
  document.GetElementsByTagName(divs, "div");
  EXPECT_EQ(divs.size(), 300u);
  // Serialising the flattened tree terminates and re-parses to the same shape.
  Rml::ElementDocument again("");
  again.SetInnerRML(document.GetInnerRML());
  EXPECT_EQ(DumpChildren(&again), DumpChildren(&document));
}

TEST(Markup, InnerRmlRoundTrips) {
  const char* markup = "<p class=\"a\" id=\"x\">1 &lt; 2 &amp; &quot;q&quot;<br/><zarnet-color warning=\"\">w</zarnet-color></p>";
  Rml::ElementDocument document("");
  document.SetInnerRML(markup);
  Rml::ElementDocument again("");
  again.SetInnerRML(document.GetInnerRML());
  // Trees are compared instead of strings, because serialising may choose another attribute order
  // or entity spelling for the same content.
  EXPECT_EQ(DumpChildren(&again), DumpChildren(&document));
  // Text is joined across elements with entities decoded. The line break contributes nothing, so
  // the w follows the closing quote directly.
  EXPECT_EQ(document.GetText(), "1 < 2 & \"q\"w");
}

TEST(Markup, SetInnerRmlReplacesChildrenButKeepsNonDomParts) {
  Rml::ElementDocument document("");
  document.SetInnerRML("<b>old</b>");
  // Passing false adds the element as a non-DOM child, which DumpChildren leaves out.
  Rml::Element* part = document.AppendChild(document.CreateElement("selectvalue"), false);
  document.SetInnerRML("new");
  EXPECT_EQ(DumpChildren(&document), R"("new")");
  // Passing true counts non-DOM children too. The new text takes index 0 and the surviving part
  // follows it at index 1, as the same object.
  ASSERT_EQ(document.GetNumChildren(true), 2);
  EXPECT_EQ(document.GetChild(1), part);
}

TEST(Markup, DocumentHeadAndBody) {
  Rml::Initialise();
  Rml::Context* context = Rml::CreateContext("markup", {800, 600});
  ASSERT_NE(context, nullptr);
  Rml::ElementDocument* document = context->LoadDocumentFromMemory(
      "<rml>\n<head>\n<title>T &amp; t</title>\n<link type=\"text/rcss\" href=\"a.rcss\"/>\n"
      "<link type=\"text/css\" href=\"ignored.css\"/>\n<style>div > p { color: red; }</style>\n</head>\n"
      "<body id=\"main\" class=\"page\"><p>x</p></body>\n</rml>",
      "assets/menu.rml");
  ASSERT_NE(document, nullptr);
  // The id and class of the body tag end up on the document element itself; there is no separate
  // body child.
  EXPECT_EQ(document->GetId(), "main");
  EXPECT_TRUE(document->IsClassSet("page"));
  EXPECT_EQ(document->GetSourceURL(), "assets/menu.rml");
  // Sources keep document order, and the text/css link is skipped, leaving one link and one style
  // block. The text field holds the href for a link and the raw rules for a block. The size is
  // asserted first because the lines below index the list.
  ASSERT_EQ(document->GetSheetSources().size(), 2u);
  EXPECT_TRUE(document->GetSheetSources()[0].is_link);
  EXPECT_EQ(document->GetSheetSources()[0].text, "a.rcss");
  EXPECT_FALSE(document->GetSheetSources()[1].is_link);
  EXPECT_EQ(document->GetSheetSources()[1].text, "div > p { color: red; }");
  EXPECT_EQ(document->GetTitle(), "T & t");
  // Neither the head nor the line breaks around the body leave any nodes behind.
  EXPECT_EQ(DumpChildren(document), R"(p{"x"})");
  Rml::RemoveContext("markup");
}

TEST(Markup, LoadDocumentReportsMissingFile) {
  Rml::Context* context = Rml::CreateContext("missing", {800, 600});
  // A failed load returns null and, as the next check shows, leaves no half-built document in the
  // context.
  EXPECT_EQ(context->LoadDocument("/nonexistent/dir/menu.rml"), nullptr);
  EXPECT_EQ(context->GetNumDocuments(), 0);
  Rml::RemoveContext("missing");
}

TEST(Markup, EscapeMakesTextLiteral) {
  const std::string hostile = "<b>name</b> & \"quoted\" <br/>";
  Rml::ElementDocument document("");
  document.SetInnerRML(Rml::Markup::Escape(hostile));
  // Unescaped, this string would parse into three children: the b element, the text and the line
  // break. A single child with identical text shows that it was read back purely as characters.
  EXPECT_EQ(document.GetNumChildren(), 1);
  EXPECT_EQ(document.GetText(), hostile);
}

}  // namespace
