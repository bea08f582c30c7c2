// Fonts: face registry and matching, metrics, measurement, glyph quads and
// atlas pages of the FreeType engine on Debian's test fonts; UTF-8 and case
// mapping; the fixed-metric test engine.

#include <zrml/Core.h>
#include <zrml/FontEngineFreeType.h>
#include <zrml_testing/FixedFontEngine.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Rml::FontEngineFreeType;
using Rml::FontFaceHandle;
using Rml::Style::FontStyle;
using Rml::Style::FontWeight;

// The family names, weights and metrics expected below belong to these files; SetUp skips the test
// when one is absent.
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string kVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
const std::string kVariableBoth = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

FontWeight W(int w) { return static_cast<FontWeight>(w); }

class LogCapture : public Rml::SystemInterface {
public:
  bool LogMessage(Rml::Log::Type, const Rml::String& message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::string> messages;
};

// `log` is declared before `engine`, so the engine is destroyed first and the capture outlives it.
// TearDown runs before either is destroyed, so the global system interface is reset while `log`
// still exists.
class Fonts : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body.
    for (const auto& f : {kSans, kSansBold, kVariable, kVariableBoth})
      if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is missing: run scripts/setup.sh";
    Rml::SetSystemInterface(&log);
  }
  void TearDown() override { Rml::SetSystemInterface(nullptr); }

  // Handles depend on the faces loaded so far, so a test loads kSans or kSansBold before calling
  // this. Two calls with the same arguments give the same handle, which lets tests compare handles
  // by value.
  FontFaceHandle Sans(int weight = 400, int size = 20) {
    return engine.GetFontFaceHandle("DejaVu Sans", FontStyle::Normal, W(weight), size);
  }

  LogCapture log;
  FontEngineFreeType engine;
};

TEST_F(Fonts, FamilyMatchIsCaseInsensitiveAndByFileStem) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  ASSERT_TRUE(engine.LoadFontFace(kSansBold, false, FontWeight::Auto));
  // These two handles are the reference for the table below. They use the default size of 20, the
  // size each lookup there asks for, because a handle of another size would differ even for the
  // same face.
  const FontFaceHandle regular = Sans(400);
  const FontFaceHandle bold = Sans(700);
  ASSERT_NE(regular, 0u);
  ASSERT_NE(bold, 0u);
  EXPECT_NE(regular, bold);

  struct Case {
    const char* family;
    int weight;
    FontFaceHandle expected;
  };
  // With 400 and 700 registered, the nearest weight wins: 500 is 100 from 400 and 200 from 700, so
  // regular; 600 is 200 from 400 and 100 from 700, so bold. A file stem names one face, so the
  // bold stem gives bold even at weight 100. A mere prefix of the family name finds nothing and
  // gives 0.
  const Case cases[] = {
      {"dejavu sans", 400, regular},     {"DEJAVU SANS", 400, regular},    {"DejaVuSans", 400, regular},
      {"dejavusans-bold", 400, bold},    {"DejaVuSans-Bold", 100, bold},   {"DejaVu Sans", 900, bold},
      {"DejaVu Sans", 500, regular},     {"DejaVu Sans", 600, bold},       {"DejaVu", 400, 0},
      {"", 400, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine.GetFontFaceHandle(c.family, FontStyle::Normal, W(c.weight), 20), c.expected)
        << c.family << " " << c.weight;
  // No italic face: the regular one serves (no synthetic style).
  EXPECT_EQ(engine.GetFontFaceHandle("dejavu sans", FontStyle::Italic, W(400), 20), regular);
  // Weight Auto reads the file's own weight.
  EXPECT_EQ(engine.GetWeights("DejaVu Sans", FontStyle::Normal), (std::vector<int>{400, 700}));
}

TEST_F(Fonts, HandlesArePerFaceAndWholePixelSize) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  EXPECT_EQ(Sans(400, 20), Sans(400, 20));
  EXPECT_NE(Sans(400, 20), Sans(400, 21));
  // Sizes below 1 are raised to 1, so 0 shares the handle of 1 and -5 reports a size of 1.
  EXPECT_EQ(Sans(400, 0), Sans(400, 1));
  EXPECT_EQ(engine.GetFontMetrics(Sans(400, -5)).size, 1);
  // Handle 0 is what a failed lookup returns, so metrics and measuring must accept it: size and
  // width are both 0.
  EXPECT_EQ(engine.GetFontMetrics(0).size, 0);
  EXPECT_EQ(engine.GetStringWidth(0, "abc", 0), 0.f);
}

TEST_F(Fonts, MetricsComeFromTheHorizontalHeaderScaledToTheSize) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  // DejaVu Sans: 2048 units per em, ascender 1901, descender -483, no line gap.
  const Rml::FontMetrics& m = engine.GetFontMetrics(Sans(400, 32));
  EXPECT_EQ(m.size, 32);
  EXPECT_FLOAT_EQ(m.ascent, 1901.f * 32 / 2048);
  // 483 * 32 / 2048 is 7.546875, so the value is not rounded to whole pixels. The font stores the
  // descender as a negative number, while `descent` is a positive distance.
  EXPECT_FLOAT_EQ(m.descent, 483.f * 32 / 2048);
  EXPECT_FLOAT_EQ(m.line_gap, 0.f);
  EXPECT_GT(m.x_height, 32 * 0.4f);
  EXPECT_LT(m.x_height, 32 * 0.65f);
}

TEST_F(Fonts, RegularAndBoldAdvanceWidthsDifferAndScaleWithSize) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  ASSERT_TRUE(engine.LoadFontFace(kSansBold, false, FontWeight::Auto));
  const float regular = engine.GetStringWidth(Sans(400), "Brawlcrest", 0);
  const float bold = engine.GetStringWidth(Sans(700), "Brawlcrest", 0);
  EXPECT_GT(regular, 50.f);
  EXPECT_GT(bold, regular);
  EXPECT_GT(engine.GetStringWidth(Sans(400, 40), "Brawlcrest", 0), regular * 1.8f);
}

TEST_F(Fonts, WidthsAddPerCodePointWithLetterSpacingAfterEach) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  const FontFaceHandle h = Sans();
  const float a = engine.GetStringWidth(h, "A", 0);
  const float e_acute = engine.GetStringWidth(h, "\xC3\xA9", 0);  // one code point, two bytes
  EXPECT_GT(a, 0.f);
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, "AA", 0), 2 * a);
  // Spacing follows the last code point too: three code points add 3 * 2.5 = 7.5, where counting
  // bytes would add 10. The literal is split because a hex escape takes every hex digit that
  // follows, and the final A would be read as part of it.
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, "A\xC3\xA9" "A", 2.5f), 2 * a + e_acute + 3 * 2.5f);
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, "", 4.f), 0.f);
}

TEST_F(Fonts, GeneratedQuadsSampleCoverageFromTheAtlasAndBumpTheVersionOnlyForNewGlyphs) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  const FontFaceHandle h = Sans(400, 24);
  const int v0 = engine.GetVersion(h);
  EXPECT_EQ(engine.GetNumTexturePages(h), 0);

  std::vector<Rml::GlyphQuad> quads;
  const Rml::Colourb colour{10, 20, 30, 200};
  const float width = engine.GenerateString(h, "Hi you", {100.f, 50.f}, colour, 1.f, quads);
  EXPECT_FLOAT_EQ(width, engine.GetStringWidth(h, "Hi you", 1.f));
  ASSERT_EQ(quads.size(), 5u);  // the space has no bitmap
  const int v1 = engine.GetVersion(h);
  EXPECT_NE(v1, v0);
  ASSERT_EQ(engine.GetNumTexturePages(h), 1);
  const Rml::FontTexturePage page = engine.GetTexturePage(h, 0);
  ASSERT_NE(page.data, nullptr);
  EXPECT_EQ(page.dimensions, (Rml::Vector2i{512, 512}));

  float previous_x = 0;
  for (const Rml::GlyphQuad& q : quads) {
    EXPECT_EQ(q.colour, colour);
    EXPECT_EQ(q.page, 0);
    EXPECT_GT(q.position.x, previous_x);
    previous_x = q.position.x;
    EXPECT_LE(q.position.y, 50.f);                  // glyphs sit on the baseline
    EXPECT_GE(q.position.y + q.size.y, 50.f - 1);  // "H", "i", "y" reach it
    // The quad's texture rectangle holds coverage and white colour.
    const int x0 = int(q.uv_min.x * 512 + 0.5f), y0 = int(q.uv_min.y * 512 + 0.5f);
    // UVs are fractions of the 512 texel page. Adding 0.5 before the cast rounds to the nearest
    // texel, so 11.9999 becomes 12 and not 11.
    const int x1 = int(q.uv_max.x * 512 + 0.5f), y1 = int(q.uv_max.y * 512 + 0.5f);
    EXPECT_EQ(x1 - x0, int(q.size.x));
    EXPECT_EQ(y1 - y0, int(q.size.y));
    int covered = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Rows follow each other without padding, four bytes per pixel: x = 3, y = 2 starts at (2
        // * 512 + 3) * 4 = 4108.
        const Rml::byte* px = page.data + (size_t(y) * 512 + size_t(x)) * 4;
        // The AND of the three bytes is 255 only if each of them is 255. The glyph's shape is in
        // the alpha byte alone.
        EXPECT_EQ(px[0] & px[1] & px[2], 255);
        covered += px[3] > 128;
      }
    EXPECT_GT(covered, 0);
  }
  // The first quad is "H": its left bearing is small and positive.
  EXPECT_GE(quads[0].position.x, 100.f);
  EXPECT_LT(quads[0].position.x, 100.f + 5);
  // Transparent outside the glyphs: the page's last pixel is never used.
  EXPECT_EQ(page.data[(512 * 512 - 1) * 4 + 3], 0);

  quads.clear();
  engine.GenerateString(h, "you Hi", {0, 0}, colour, 0, quads);
  EXPECT_EQ(engine.GetVersion(h), v1) << "no new glyph, no new atlas version";
  engine.GenerateString(h, "Z", {0, 0}, colour, 0, quads);
  EXPECT_NE(engine.GetVersion(h), v1);
  // Measuring alone never rasterises.
  const FontFaceHandle other = Sans(400, 30);
  engine.GetStringWidth(other, "measure only", 0);
  EXPECT_EQ(engine.GetNumTexturePages(other), 0);
}

TEST_F(Fonts, ManyGlyphsAtALargeSizeFillFurtherPages) {
  ASSERT_TRUE(engine.LoadFontFace(kSans, false, FontWeight::Auto));
  const FontFaceHandle h = Sans(400, 120);
  std::string text;
  // Appends 0x21 to 0x17E, 350 code points, more than one page can hold at 120 px.
  for (char32_t c = 0x21; c < 0x17F; ++c) Rml::StringUtilities::AppendUtf8(text, c);
  std::vector<Rml::GlyphQuad> quads;
  engine.GenerateString(h, text, {0, 200}, {}, 0, quads);
  EXPECT_GT(engine.GetNumTexturePages(h), 1);
  for (const Rml::GlyphQuad& q : quads) {
    ASSERT_GE(q.page, 0);
    ASSERT_LT(q.page, engine.GetNumTexturePages(h));
    EXPECT_LE(q.uv_max.x, 1.f);
    EXPECT_LE(q.uv_max.y, 1.f);
  }
}

TEST_F(Fonts, MissingCodePointsComeFromFallbackFacesThenReplacementThenNothing) {
  // The variable face lacks U+263A and U+FFFD; DejaVu has both; no face has U+4E00.
  const std::string smile = "\xE2\x98\xBA", han = "\xE4\xB8\x80";
  {
    // A second engine with no fallback face shows the last step: a code point that no face can
    // supply, with no replacement glyph either, adds no width and no quad.
    FontEngineFreeType alone;
    ASSERT_TRUE(alone.LoadFontFace(kVariable, false, FontWeight::Auto));
    const FontFaceHandle h = alone.GetFontFaceHandle("Inter", FontStyle::Normal, W(400), 20);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(alone.HasCodePoint(h, 0x263A));
    EXPECT_FLOAT_EQ(alone.GetStringWidth(h, smile + han, 0), 0.f);
    std::vector<Rml::GlyphQuad> quads;
    alone.GenerateString(h, smile, {0, 0}, {}, 0, quads);
    EXPECT_TRUE(quads.empty());
  }
  ASSERT_TRUE(engine.LoadFontFace(kVariable, false, FontWeight::Auto));
  ASSERT_TRUE(engine.LoadFontFace(kSans, true, FontWeight::Auto));
  const FontFaceHandle h = engine.GetFontFaceHandle("Inter", FontStyle::Normal, W(400), 20);
  const FontFaceHandle dejavu = Sans(400, 20);
  EXPECT_TRUE(engine.HasCodePoint(h, 0x263A));
  EXPECT_FALSE(engine.HasCodePoint(h, 0x4E00));
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, smile, 0), engine.GetStringWidth(dejavu, smile, 0));
  // The three bytes are U+FFFD. Neither face has U+4E00, so its width is that of the replacement
  // character as the fallback face has it.
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, han, 0), engine.GetStringWidth(dejavu, "\xEF\xBF\xBD", 0));
  EXPECT_GT(engine.GetStringWidth(h, han, 0), 0.f);
  // The main face's own glyphs still come from it.
  EXPECT_NE(engine.GetStringWidth(h, "Brawl", 0), engine.GetStringWidth(dejavu, "Brawl", 0));
  std::vector<Rml::GlyphQuad> quads;
  engine.GenerateString(h, smile, {0, 0}, {}, 0, quads);
  EXPECT_EQ(quads.size(), 1u);
  // A fallback face is also a family of its own.
  EXPECT_NE(dejavu, 0u);
}

TEST_F(Fonts, AFallbackLoadedAfterFirstUseStillFillsMissingCodePoints) {
  const std::string smile = "\xE2\x98\xBA";
  ASSERT_TRUE(engine.LoadFontFace(kVariable, false, FontWeight::Auto));
  const FontFaceHandle h = engine.GetFontFaceHandle("Inter", FontStyle::Normal, W(400), 20);
  // Measuring before the fallback exists makes the engine meet the missing code point under this
  // handle first. If it kept that result, the checks below would still see a width of 0.
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, smile, 0), 0.f);
  ASSERT_TRUE(engine.LoadFontFace(kSans, true, FontWeight::Auto));
  EXPECT_TRUE(engine.HasCodePoint(h, 0x263A));
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, smile, 0), engine.GetStringWidth(Sans(400, 20), smile, 0));
  std::vector<Rml::GlyphQuad> quads;
  engine.GenerateString(h, smile, {0, 0}, {}, 0, quads);
  EXPECT_EQ(quads.size(), 1u);
}

TEST_F(Fonts, VariableFontsRegisterEveryNamedInstanceAsAWeight) {
  ASSERT_TRUE(engine.LoadFontFace(kVariableBoth, false, FontWeight::Auto));
  const std::vector<int> all{100, 200, 300, 400, 500, 600, 700, 800, 900};
  EXPECT_EQ(engine.GetWeights("inter", FontStyle::Normal), all);
  EXPECT_EQ(engine.GetWeights("inter", FontStyle::Italic), all);
  auto handle = [&](int w, FontStyle s = FontStyle::Normal) { return engine.GetFontFaceHandle("Inter", s, W(w), 20); };
  EXPECT_GT(engine.GetStringWidth(handle(700), "Brawlcrest", 0), engine.GetStringWidth(handle(400), "Brawlcrest", 0));
  EXPECT_NE(handle(400), handle(400, FontStyle::Italic));
  // Nearest weight; ties go heavier from 500 up, lighter below.
  EXPECT_EQ(handle(450), handle(400));
  // 550 is 50 away from both 500 and 600 and goes to the heavier one, while 450 above goes to the
  // lighter.
  EXPECT_EQ(handle(550), handle(600));
  EXPECT_EQ(handle(1000), handle(900));
  // Weight 0 is not matched by distance, which would give 100; it is taken as 400.
  EXPECT_EQ(handle(0), handle(400));

  // An explicit weight registers that instance only.
  FontEngineFreeType one;
  ASSERT_TRUE(one.LoadFontFace(kVariable, false, W(700)));
  EXPECT_EQ(one.GetWeights("Inter", FontStyle::Normal), std::vector<int>{700});
}

TEST_F(Fonts, FacesLoadFromMemoryUnderTheGivenFamilyAndBadInputIsReported) {
  std::ifstream in(kSansBold, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::vector<Rml::byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The family, style and weight passed here are registered instead of those in the file, so this
  // upright face is found as italic "Prompt Glyphs" and not as "DejaVu Sans".
  ASSERT_TRUE(engine.LoadFontFace(bytes.data(), bytes.size(), "Prompt Glyphs", FontStyle::Italic, W(700), false));
  // Assigning the same number of elements overwrites the buffer in place, so a pointer kept by the
  // engine would now see zeros and the width check below would fail.
  bytes.assign(bytes.size(), 0);  // the engine keeps its own copy
  const FontFaceHandle h = engine.GetFontFaceHandle("prompt glyphs", FontStyle::Italic, W(700), 18);
  ASSERT_NE(h, 0u);
  EXPECT_GT(engine.GetStringWidth(h, "F13", 0), 0.f);
  EXPECT_EQ(engine.GetFontFaceHandle("DejaVu Sans", FontStyle::Normal, W(700), 18), 0u);

  // Clearing first makes the count of 3 below cover the three failing loads alone, one message
  // each.
  log.messages.clear();
  EXPECT_FALSE(engine.LoadFontFace("/nonexistent/NotoEmoji-Regular.ttf", true, FontWeight::Auto));
  const std::string junk = "not a font at all";
  EXPECT_FALSE(engine.LoadFontFace(reinterpret_cast<const Rml::byte*>(junk.data()), junk.size(), "Junk",
                                   FontStyle::Normal, W(400), false));
  EXPECT_FALSE(engine.LoadFontFace(nullptr, 0, "Empty", FontStyle::Normal, W(400), false));
  ASSERT_EQ(log.messages.size(), 3u);
  EXPECT_NE(log.messages[0].find("NotoEmoji-Regular.ttf"), std::string::npos);
  EXPECT_EQ(engine.GetFontFaceHandle("Junk", FontStyle::Normal, W(400), 18), 0u);
}

TEST_F(Fonts, GlobalEntryPointsUseTheEngineThatIsSet) {
  zrml_testing::FixedFontEngine fixed;
  Rml::SetFontEngineInterface(&fixed);
  EXPECT_EQ(Rml::GetFontEngineInterface(), &fixed);
  EXPECT_TRUE(Rml::LoadFontFace("/any/path.ttf"));
  // Setting null drops `fixed` before it is destroyed, and the getter then supplies another engine
  // instead of null.
  Rml::SetFontEngineInterface(nullptr);
  Rml::FontEngineInterface* fallback = Rml::GetFontEngineInterface();
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(fallback, &fixed);
  EXPECT_FALSE(Rml::LoadFontFace("/nonexistent/font.ttf"));
}

TEST(FixedFontEngine, AdvancesHalfAnEmAndDrawsBoxesForNonBlankGlyphs) {
  zrml_testing::FixedFontEngine engine;
  const FontFaceHandle h = engine.GetFontFaceHandle("anything", FontStyle::Normal, W(400), 16);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(engine.GetFontFaceHandle("anything", FontStyle::Normal, W(400), 16), h);
  EXPECT_NE(engine.GetFontFaceHandle("anything", FontStyle::Normal, W(400), 20), h);
  const Rml::FontMetrics& m = engine.GetFontMetrics(h);
  EXPECT_FLOAT_EQ(m.ascent, 12.8f);
  EXPECT_FLOAT_EQ(m.descent, 3.2f);
  // Five code points, the space and the two-byte é included, take 8 px each plus 2 px of spacing:
  // 50.
  EXPECT_FLOAT_EQ(engine.GetStringWidth(h, "ab c\xC3\xA9", 2.f), 5 * 8.f + 5 * 2.f);
  std::vector<Rml::GlyphQuad> quads;
  EXPECT_FLOAT_EQ(engine.GenerateString(h, "a b", {10, 20}, {1, 2, 3, 4}, 1.f, quads), 27.f);
  ASSERT_EQ(quads.size(), 2u);
  // The space has no quad but still takes its advance: the b starts at 10 + 2 * 9 = 28, and its
  // top is the ascent above the baseline, 20 - 12.8 = 7.2.
  EXPECT_EQ(quads[1].position, (Rml::Vector2f{28.f, 20.f - 12.8f}));
  EXPECT_EQ(quads[1].size, (Rml::Vector2f{8.f, 16.f}));
  EXPECT_EQ(quads[1].page, -1);
}

TEST(StringUtilities, DecodesUtf8AndReplacesMalformedBytesOneAtATime) {
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  };
  const Case cases[] = {
      {"aZ", {'a', 'Z'}},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
      {"\xC3", {0xFFFD}},                       // truncated
      {"\xC3(", {0xFFFD, '('}},                 // bad continuation
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},           // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xFF" "a", {0xFFFD, 'a'}},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    // DecodeUtf8 moves `pos` itself, and the loop ends because each call consumes at least one
    // byte, malformed input included.
    for (size_t pos = 0; pos < c.text.size();) got.push_back(Rml::StringUtilities::DecodeUtf8(c.text, pos));
    EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.text);
  }
  // These values lie on either side of each change in encoded length: 0x7F takes one byte, 0x80
  // and 0x7FF two, 0x800 and 0xFFFF three, 0x10000 and 0x10FFFF four.
  for (char32_t cp : {char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800), char32_t(0xFFFF),
                      char32_t(0x10000), char32_t(0x10FFFF)}) {
    std::string s;
    Rml::StringUtilities::AppendUtf8(s, cp);
    size_t pos = 0;
    EXPECT_EQ(Rml::StringUtilities::DecodeUtf8(s, pos), cp);
    EXPECT_EQ(pos, s.size());
  }
}

TEST(StringUtilities, CaseMappingCoversLatinGreekAndCyrillic) {
  using namespace Rml::StringUtilities;
  struct Case {
    const char* lower;
    const char* upper;
  };
  // Each pair must map both ways. ÿ is the odd one: its upper case lies in another block, not at
  // the fixed distance that é and þ use.
  const Case pairs[] = {
      {"brawl", "BRAWL"},
      {"\xC3\xA9\xC3\xBE\xC3\xBF", "\xC3\x89\xC3\x9E\xC5\xB8"},                  // é þ ÿ
      {"\xC4\x81\xC5\x82\xC5\xBE", "\xC4\x80\xC5\x81\xC5\xBD"},                  // ā ł ž
      {"\xCE\xB1\xCF\x89\xCE\xAC", "\xCE\x91\xCE\xA9\xCE\x86"},                  // α ω ά
      {"\xD0\xB0\xD1\x8F\xD1\x91", "\xD0\x90\xD0\xAF\xD0\x81"},                  // а я ё
      {"1+2 \xC3\x97 \xC3\xB7", "1+2 \xC3\x97 \xC3\xB7"},                        // × ÷ unchanged
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(ToUpper(c.lower), c.upper) << c.lower;
    EXPECT_EQ(ToLower(c.upper), c.lower) << c.upper;
  }
  // Tested apart from the table because it does not round trip: final sigma and ordinary sigma
  // share one capital, so lowering cannot bring the final form back.
  EXPECT_EQ(ToUpper("stra\xC3\x9F" "e \xCF\x82"), "STRA\xC3\x9F" "E \xCE\xA3");  // ß kept, final sigma
  EXPECT_EQ(Capitalize("graphics  settings\tand  \xC3\xA9lan"), "Graphics  Settings\tAnd  \xC3\x89lan");
  EXPECT_EQ(Capitalize("already Upper"), "Already Upper");
}

}  // namespace
