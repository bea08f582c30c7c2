// Drawing resources: the software render interface's arithmetic, the texture
// database (sources, load once, release and reload), glyph atlas pages and
// their deferred release, SVG rasters and their colour rules.

#include <zrml/Core.h>
#include <zrml/FontEngineFreeType.h>
#include <zrml/Textures.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/SoftwareRenderInterface.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "temp_folder.hpp"

namespace {

using Rml::Colourb;
using Rml::TextureHandle;
using Rml::Vertex;
using zrml_testing::Image;
using zrml_testing::SoftwareRenderInterface;

// ZRML_TEST_DATA has to expand to a string literal, since it is joined to "/icons/" by adjacency.
// The trailing slash lets the tests append a bare file name.
const std::string kIcons = ZRML_TEST_DATA "/icons/";

// Base fixture for the tests that go through the engine's global texture state. The aliases
// TextureDatabase and SvgImages give it two more suite names, and GlyphAtlas derives from it.
class WithLog : public ::testing::Test {
protected:
  void SetUp() override { Rml::SetSystemInterface(&log); }
  // The texture database is reached through static calls and so outlives a test, while ri does
  // not. Textures are given back here, while ri still exists, and BeginFrame then flushes handles
  // whose release was put off to the next frame. Without this a later test could meet entries for
  // a destroyed interface.
  void TearDown() override {
    Rml::SetSystemInterface(nullptr);
    Rml::ReleaseTextures(&ri);
    Rml::TextureDatabase::BeginFrame(&ri);
  }
  zrml_testing::TestSystemInterface log;
  SoftwareRenderInterface ri{64, 64};
};

// Two triangles covering [x0,x1)x[y0,y1) with one colour and full texture.
void Quad(SoftwareRenderInterface& ri, float x0, float y0, float x1, float y1, Colourb colour,
          TextureHandle texture = 0, Rml::Vector2f translation = {}) {
  // Corners run top left, top right, bottom right, bottom left, with texture coordinates from 0 to
  // 1, so the whole texture is stretched over the quad whatever its size.
  Vertex v[4] = {{{x0, y0}, colour, {0, 0}}, {{x1, y0}, colour, {1, 0}},
                 {{x1, y1}, colour, {1, 1}}, {{x0, y1}, colour, {0, 1}}};
  // Both triangles use the diagonal from corner 0 to corner 2. Pixels on it belong to both
  // outlines, which makes this quad a test of the fill rule too.
  int idx[6] = {0, 1, 2, 0, 2, 3};
  ri.GetAdaptedInterface()->RenderGeometry(v, 4, idx, 6, texture, translation);
}

// Scans the whole target, so a count equal to the expected area also shows that no pixel of that
// exact colour landed elsewhere.
int CountPixels(const SoftwareRenderInterface& ri, Colourb c) {
  int n = 0;
  for (int y = 0; y < ri.Target().height; ++y)
    for (int x = 0; x < ri.Target().width; ++x) n += ri.Pixel(x, y) == c;
  return n;
}

TEST(SoftwareRenderInterface, BlendsStraightAlphaAndCoversEachPixelCentreOnce) {
  SoftwareRenderInterface ri(32, 32);
  // The quad covers 10 x 10 = 100 pixels. Red becomes 255 * 128 / 255 = 128 and alpha 128. A pixel
  // blended twice would reach about 192 and drop out of the count.
  Quad(ri, 10, 10, 20, 20, {255, 0, 0, 128});
  // Source-alpha blend over transparent black; the shared diagonal is not drawn twice.
  EXPECT_EQ(CountPixels(ri, {128, 0, 0, 128}), 100);
  EXPECT_EQ(ri.Pixel(9, 10).alpha, 0);
  EXPECT_EQ(ri.Pixel(20, 19).alpha, 0);
  // A source alpha of 255 leaves nothing of what was drawn before, so the half-transparent red
  // must vanish completely.
  Quad(ri, 10, 10, 20, 20, {0, 0, 255, 255});
  EXPECT_EQ(ri.Pixel(15, 15), (Colourb{0, 0, 255, 255}));
  // Centres on an edge: the left edge includes them, the right edge not.
  ri.Clear();
  // The edges lie exactly on the pixel centres 0.5 and 2.5, with 1.5 between them, so pixels 0 and
  // 1 are filled and pixel 2 is not. Two quads that share such an edge then neither overlap nor
  // leave a gap.
  Quad(ri, 0.5f, 0, 2.5f, 1, {255, 255, 255, 255});
  EXPECT_EQ(ri.Pixel(0, 0).alpha, 255);
  EXPECT_EQ(ri.Pixel(1, 0).alpha, 255);
  EXPECT_EQ(ri.Pixel(2, 0).alpha, 0) << "centre 2.5 on the right edge is excluded";
  // The three Quad calls are all still listed, so Clear wipes the pixels but keeps the record of
  // draws.
  ASSERT_EQ(ri.draws.size(), 3u);
  EXPECT_EQ(ri.draws[0].texture, 0u);
  EXPECT_EQ(ri.draws[0].num_indices, 6);
}

TEST(SoftwareRenderInterface, SamplesTexturesBilinearlyWithClampedEdgesTimesVertexColour) {
  SoftwareRenderInterface ri(8, 1);
  const Rml::byte pixels[] = {0, 0, 0, 255, 255, 255, 255, 255};
  TextureHandle t = 0;
  ASSERT_TRUE(ri.GenerateTexture(t, pixels, {2, 1}));
  Quad(ri, 0, 0, 4, 1, {255, 255, 255, 255}, t);
  // Four pixels span two texels, so the centres fall at texel positions -0.25, 0.25, 0.75 and
  // 1.25. The outer two clamp to the black and the white texel; the inner two mix to 255 * 0.25 =
  // 64 and 255 * 0.75 = 191.
  const int expected[] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(ri.Pixel(x, 0).red, expected[x], 1) << x;
  // The texel is multiplied by the vertex colour: white times red gives red at the right end,
  // black times red stays black at the left, and alpha is 255 in both.
  Quad(ri, 4, 0, 8, 1, {255, 0, 0, 255}, t);
  EXPECT_EQ(ri.Pixel(7, 0), (Colourb{255, 0, 0, 255}));
  EXPECT_EQ(ri.Pixel(4, 0), (Colourb{0, 0, 0, 255}));
}

TEST(SoftwareRenderInterface, ScissorTranslationAndTransformPlaceTheGeometry) {
  SoftwareRenderInterface ri(32, 32);
  ri.EnableScissorRegion(true);
  // The region starts at column 0 and is 5 wide, so column 4 is the last one drawn and column 5 is
  // cut off although the quad reaches column 9.
  ri.SetScissorRegion(0, 0, 5, 32);
  Quad(ri, 0, 0, 10, 1, {255, 255, 255, 255});
  EXPECT_EQ(ri.Pixel(4, 0).alpha, 255);
  EXPECT_EQ(ri.Pixel(5, 0).alpha, 0);
  ri.EnableScissorRegion(false);
  // A unit quad at the origin moved by (20, 2) must land on pixel (20, 2). It lies outside the
  // former scissor region, so this also shows that clipping is off again.
  Quad(ri, 0, 0, 1, 1, {255, 255, 255, 255}, 0, {20, 2});
  EXPECT_EQ(ri.Pixel(20, 2).alpha, 255);

  Rml::Matrix4f scale_then_move;  // column-major: x * 2 + 10, y * 2
  scale_then_move.data[0] = 2;
  scale_then_move.data[5] = 2;
  scale_then_move.data[12] = 10;
  ri.Clear();
  ri.SetTransform(&scale_then_move);
  // x from 0 to 2 maps to 10 to 14, and y from 10 to 11 maps to 20 to 22, which makes 4 * 2 = 8
  // pixels with corners at (10, 20) and (13, 21).
  Quad(ri, 0, 10, 2, 11, {255, 255, 255, 255});
  EXPECT_EQ(CountPixels(ri, {255, 255, 255, 255}), 4 * 2);
  EXPECT_EQ(ri.Pixel(10, 20).alpha, 255);
  EXPECT_EQ(ri.Pixel(13, 21).alpha, 255);
  EXPECT_TRUE(ri.draws.back().transformed);
  // A null pointer ends the transform, and the next quad lands at its own coordinates again.
  ri.SetTransform(nullptr);
  Quad(ri, 0, 0, 1, 1, {255, 255, 255, 255});
  EXPECT_EQ(ri.Pixel(0, 0).alpha, 255);
  EXPECT_FALSE(ri.draws.back().transformed);
}

TEST(SoftwareRenderInterface, TexturesFollowTheUiRendererHandles) {
  SoftwareRenderInterface ri(4, 4);
  // Starts at a value that is not expected back, so the check for 0 proves that the call wrote the
  // handle.
  TextureHandle t = 99;
  EXPECT_TRUE(ri.GenerateTexture(t, nullptr, {0, 8}));
  EXPECT_EQ(t, 0u) << "an empty texture is the white one";
  Rml::Vector2i size;
  // No image was added under this source, so the load succeeds with the placeholder: handle 1, one
  // transparent pixel. Handles 0 and 1 are thus taken, and a real image must get a higher one.
  EXPECT_TRUE(ri.LoadTexture(t, size, "?/mods/none/thumb"));
  EXPECT_EQ(t, 1u);
  EXPECT_EQ(size, (Rml::Vector2i{1, 1}));
  Quad(ri, 0, 0, 4, 4, {255, 255, 255, 255}, 1);
  EXPECT_EQ(CountPixels(ri, {0, 0, 0, 0}), 16) << "the placeholder is transparent";
  ri.AddImage("?/game/g/thumb", Image{1, 1, {1, 2, 3, 4}});
  ASSERT_TRUE(ri.LoadTexture(t, size, "?/game/g/thumb"));
  EXPECT_GT(t, 1u);
  ri.ReleaseTexture(t);
  // A draw with a released handle is counted instead of failing. The earlier draw with handle 1 is
  // not in the count, as the placeholder is a known texture.
  Quad(ri, 0, 0, 1, 1, {}, t);
  EXPECT_EQ(ri.draws_with_unknown_texture, 1);

  // The first pixel has alpha 4 with colours 1, 2 and 3. These would round to 0 if the file held
  // colour multiplied by alpha, so an exact round trip shows that straight alpha is kept.
  Image image{2, 1, {1, 2, 3, 4, 250, 251, 252, 253}};
  const zarnet_test::TempFolder folder("zrml-png");
  const std::string path = (folder / "image.png").string();
  ASSERT_TRUE(zrml_testing::WritePng(image, path));
  auto back = zrml_testing::ReadPng(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, image.rgba);
  Image off = image;
  // 250 becomes 247, a difference of 3. Tolerance 2 reports the pixel and tolerance 3 does not, so
  // the limit itself still passes.
  off.rgba[4] = 247;
  EXPECT_EQ(zrml_testing::Compare(off, image, 2).differing_pixels, 1);
  EXPECT_EQ(zrml_testing::Compare(off, image, 3).differing_pixels, 0);
}

TEST(SoftwareRenderInterface, GoldenComparisonAllowsTheToleranceAndReportsWhereTheRenderingIs) {
  const zarnet_test::TempFolder dir("zrml-golden");
  const std::string golden = (dir / "panel.png").string();
  // Each failure's rendering, in a folder of its own; removed here once read.
  const auto rendering = [](const zrml_testing::GoldenResult& result) {
    std::optional<Image> written = zrml_testing::ReadPng(result.actual_path);
    EXPECT_NE(result.message.find("the rendering is in " + result.actual_path), std::string::npos) << result.message;
    const std::filesystem::path folder = std::filesystem::path(result.actual_path).parent_path();
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path()) << result.actual_path;
    EXPECT_EQ(folder.filename().string().rfind("zrml-actual-", 0), 0u) << result.actual_path;
    // Guarded so that remove_all is not run on a folder derived from an empty path when no
    // rendering was written.
    if (!result.actual_path.empty()) std::filesystem::remove_all(folder);
    return written;
  };
  Image image{20, 10, std::vector<Rml::byte>(20 * 10 * 4, 100)};
  // The golden file does not exist yet, which must count as a failure that still leaves the
  // rendering behind. This has to come before the WritePng below that creates the file.
  auto missing = zrml_testing::CompareWithGolden(image, golden);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(std::filesystem::path(missing.actual_path).filename(), "panel.actual.png") << missing.message;
  const std::optional<Image> shown = rendering(missing);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->rgba, image.rgba);
  ASSERT_TRUE(zrml_testing::WritePng(image, golden));

  Image close = image;
  close.rgba[0] = 102;  // within the tolerance
  close.rgba[4] = 110;  // one pixel of 200 off: 0.5% allowed
  EXPECT_TRUE(zrml_testing::CompareWithGolden(close, golden).ok);
  // A second pixel beyond the tolerance makes 2 of 200, or 1%, over the allowed 0.5%. The message
  // says 2 and not 3, so the pixel that is off by 2 is not counted.
  close.rgba[8] = 110;
  auto two_off = zrml_testing::CompareWithGolden(close, golden);
  EXPECT_FALSE(two_off.ok);
  EXPECT_NE(two_off.message.find("2 pixels differ"), std::string::npos) << two_off.message;
  EXPECT_TRUE(rendering(two_off));
  // All bytes equal the golden image's, so the size alone causes this failure.
  const auto smaller = zrml_testing::CompareWithGolden(Image{10, 10, std::vector<Rml::byte>(400, 100)}, golden);
  EXPECT_FALSE(smaller.ok);
  EXPECT_TRUE(rendering(smaller));
}

using TextureDatabase = WithLog;

TEST_F(TextureDatabase, SourcesResolveAgainstTheDocumentUnlessQueuedOrAbsolute) {
  struct Case {
    const char* source;
    const char* document;
    const char* expected;
  };
  // A relative source takes the place of the document's file name: "assets/config_menu.rml" leaves
  // "assets/", to which "icons/Arrow.svg" is added. Sources that begin with "?" or "/" come back
  // unchanged.
  const Case cases[] = {
      {"?/game/brawl/thumb", "assets/launcher.rml", "?/game/brawl/thumb"},
      {"icons/Arrow.svg", "assets/config_menu.rml", "assets/icons/Arrow.svg"},
      {"icons/Arrow.svg", "/opt/g/assets/menu.rml", "/opt/g/assets/icons/Arrow.svg"},
      {"/usr/share/x.png", "assets/menu.rml", "/usr/share/x.png"},
      {"icons/Arrow.svg", "", "icons/Arrow.svg"},
      {"", "assets/menu.rml", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rml::TextureDatabase::ResolveSource(c.source, c.document), c.expected) << c.source;
}

TEST_F(TextureDatabase, LoadsOnceAndReloadsAfterReleaseTexture) {
  ri.AddImage("?/mods/m1/thumb", Image{3, 2, std::vector<Rml::byte>(24, 255)});
  const Rml::TextureInfo first = Rml::TextureDatabase::Fetch("?/mods/m1/thumb", &ri);
  // The second Fetch must be answered from the database: the handle is the same and
  // loaded_sources, which records the loads that reach the interface, still has one entry.
  const Rml::TextureInfo again = Rml::TextureDatabase::Fetch("?/mods/m1/thumb", &ri);
  EXPECT_TRUE(first.Drawable());
  EXPECT_EQ(first.dimensions, (Rml::Vector2i{3, 2}));
  EXPECT_EQ(again.handle, first.handle);
  EXPECT_EQ(ri.loaded_sources, (std::vector<std::string>{"?/mods/m1/thumb"}));

  // The handle is released at once, with no BeginFrame in between, unlike replaced atlas pages and
  // dropped SVG rasters.
  Rml::ReleaseTexture("?/mods/m1/thumb", &ri);
  EXPECT_EQ(ri.released_textures, (std::vector<TextureHandle>{first.handle}));
  Rml::ReleaseTexture("?/mods/m1/thumb", &ri);  // unknown now: nothing
  EXPECT_EQ(ri.released_textures.size(), 1u);
  const Rml::TextureInfo reloaded = Rml::TextureDatabase::Fetch("?/mods/m1/thumb", &ri);
  EXPECT_TRUE(reloaded.Drawable());
  EXPECT_NE(reloaded.handle, first.handle);
  EXPECT_EQ(ri.loaded_sources.size(), 2u);

  // The global render interface is the default.
  Rml::SetRenderInterface(&ri);
  Rml::ReleaseTexture("?/mods/m1/thumb");
  // The global pointer is reset because ri ends with this test and later tests would otherwise
  // find it dangling.
  Rml::SetRenderInterface(nullptr);
  EXPECT_EQ(ri.released_textures.back(), reloaded.handle);
}

TEST_F(TextureDatabase, AFailedLoadDrawsNothingIsLoggedOnceAndRetriedOnlyAfterRelease) {
  // With the placeholder off, a source without an image makes LoadTexture fail, which is the case
  // this test needs.
  ri.missing_images_load_as_placeholder = false;
  // Three frames ask for the same source, but the failure is remembered: one load attempt and one
  // log line.
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(Rml::TextureDatabase::Fetch("assets/none.png", &ri).Drawable());
  EXPECT_EQ(ri.loaded_sources.size(), 1u);
  EXPECT_EQ(log.LogCount("assets/none.png"), 1);
  // Releasing drops the remembered failure, although there is no handle to give back. That is what
  // lets the Fetch after AddImage try again and succeed.
  Rml::ReleaseTexture("assets/none.png", &ri);
  EXPECT_TRUE(ri.released_textures.empty()) << "nothing was loaded, nothing to release";
  ri.AddImage("assets/none.png", Image{1, 1, {9, 9, 9, 9}});
  EXPECT_TRUE(Rml::TextureDatabase::Fetch("assets/none.png", &ri).Drawable());
  EXPECT_FALSE(Rml::TextureDatabase::Fetch("", &ri).Drawable());
  EXPECT_FALSE(Rml::TextureDatabase::Fetch("x.png", nullptr).Drawable());
}

TEST_F(TextureDatabase, ReleaseTexturesReleasesEveryImageOfThatRenderInterfaceOnly) {
  SoftwareRenderInterface other(4, 4);
  ri.AddImage("a", Image{1, 1, {1, 1, 1, 1}});
  ri.AddImage("b", Image{1, 1, {1, 1, 1, 1}});
  // The same source name in both interfaces shows that entries are kept per interface: releasing
  // ri's "a" must leave the other one's alone.
  other.AddImage("a", Image{1, 1, {1, 1, 1, 1}});
  Rml::TextureDatabase::Fetch("a", &ri);
  Rml::TextureDatabase::Fetch("b", &ri);
  Rml::TextureDatabase::Fetch("a", &other);
  Rml::ReleaseTextures(&ri);
  EXPECT_EQ(ri.LiveTextures(), 0);
  EXPECT_EQ(other.LiveTextures(), 1);
  // TearDown covers ri alone, so this local interface has to be emptied before it goes out of
  // scope.
  Rml::ReleaseTextures(&other);
  EXPECT_EQ(other.LiveTextures(), 0);
}

// Adds a FreeType engine with one real font at size 24. Where the font file is not installed, the
// tests are skipped rather than failed.
class GlyphAtlas : public WithLog {
protected:
  void SetUp() override {
    WithLog::SetUp();
    // Skipping returns from SetUp and the test body does not run, but TearDown still does. The
    // base SetUp therefore comes first, and handle keeps its 0.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " is missing: run scripts/setup.sh";
    ASSERT_TRUE(fonts.LoadFontFace(kFont, false, Rml::Style::FontWeight::Auto));
    handle = fonts.GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 24);
  }
  // The atlas is cleared while fonts and ri, which it was called with, are still alive. The base
  // TearDown comes second because it releases ri's textures and flushes the waiting ones.
  void TearDown() override {
    Rml::GlyphAtlas::Clear();
    WithLog::TearDown();
  }
  // Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a failure
  // the test goes on with whatever t holds.
  TextureHandle Page0() {
    TextureHandle t = 0;
    EXPECT_TRUE(Rml::GlyphAtlas::GetPageTexture(&fonts, handle, 0, &ri, t));
    return t;
  }
  static inline const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  Rml::FontEngineFreeType fonts;
  Rml::FontFaceHandle handle = 0;
};

TEST_F(GlyphAtlas, PagesAreGeneratedOnlyWhenNewGlyphsArriveAndReplacedOnesReleasedAtTheNextFrame) {
  TextureHandle none = 0;
  EXPECT_FALSE(Rml::GlyphAtlas::GetPageTexture(&fonts, handle, 0, &ri, none)) << "no glyph drawn yet";

  std::vector<Rml::GlyphQuad> quads;
  // Generating the string is what puts its glyphs on the page. Before this call there was no page
  // to make a texture from.
  fonts.GenerateString(handle, "Apply", {4, 30}, {255, 200, 0, 255}, 0, quads);
  const TextureHandle first = Page0();
  EXPECT_EQ(Page0(), first);
  EXPECT_EQ(ri.generated_textures, 1);
  const Image* pixels = ri.TextureImage(first);
  ASSERT_NE(pixels, nullptr);
  const Rml::FontTexturePage page = fonts.GetTexturePage(handle, 0);
  // The texture must be a byte for byte copy of the engine's page. This form of std::equal takes
  // its length from the texture, so page.data must hold at least as many bytes.
  EXPECT_TRUE(std::equal(pixels->rgba.begin(), pixels->rgba.end(), page.data));

  // Same glyphs again: same texture. A new glyph: a new texture; the old one
  // stays live until the next frame begins.
  fonts.GenerateString(handle, "ply", {0, 0}, {}, 0, quads);
  EXPECT_EQ(Page0(), first);
  // "ply" was contained in "Apply" and changed nothing, while "Q" alters the page and so needs a
  // second texture.
  fonts.GenerateString(handle, "Q", {0, 0}, {}, 0, quads);
  const TextureHandle second = Page0();
  EXPECT_NE(second, first);
  EXPECT_EQ(ri.generated_textures, 2);
  EXPECT_NE(ri.TextureImage(first), nullptr);
  Rml::TextureDatabase::BeginFrame(&ri);
  EXPECT_EQ(ri.TextureImage(first), nullptr);
  EXPECT_EQ(ri.released_textures, (std::vector<TextureHandle>{first}));
  EXPECT_EQ(Page0(), second);

  // A font engine without pages (the fixed test engine) has nothing to draw.
  zrml_testing::FixedFontEngine fixed;
  auto fixed_handle = fixed.GetFontFaceHandle("x", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 10);
  EXPECT_FALSE(Rml::GlyphAtlas::GetPageTexture(&fixed, fixed_handle, 0, &ri, none));
  // All glyphs so far fit on page 0, so page 1 does not exist and the call reports false.
  EXPECT_FALSE(Rml::GlyphAtlas::GetPageTexture(&fonts, handle, 1, &ri, none));

  // Releasing the render interface's textures takes the atlas pages too.
  Rml::ReleaseTextures(&ri);
  EXPECT_EQ(ri.LiveTextures(), 0);
  // The software interface hands out rising handles, so second + 1 means that exactly one texture
  // was generated since then.
  EXPECT_EQ(Page0(), second + 1) << "generated anew";
}

TEST_F(GlyphAtlas, GlyphQuadsDrawnWithTheirPageShowTheTextColour) {
  std::vector<Rml::GlyphQuad> quads;
  fonts.GenerateString(handle, "H", {10, 40}, {255, 200, 0, 255}, 0, quads);
  ASSERT_EQ(quads.size(), 1u);
  const Rml::GlyphQuad& q = quads[0];
  TextureHandle t = Page0();
  // Whole-pixel positions line pixel centres up with texel centres. Otherwise bilinear sampling
  // would mix neighbouring texels and the stem would not show the exact text colour.
  const float x = std::round(q.position.x), y = std::round(q.position.y);
  Vertex v[4] = {{{x, y}, q.colour, q.uv_min},
                 {{x + q.size.x, y}, q.colour, {q.uv_max.x, q.uv_min.y}},
                 {{x + q.size.x, y + q.size.y}, q.colour, q.uv_max},
                 {{x, y + q.size.y}, q.colour, {q.uv_min.x, q.uv_max.y}}};
  int idx[6] = {0, 1, 2, 0, 2, 3};
  ri.RenderGeometry(v, 4, idx, 6, t, {});
  // "H" has two full-height stems: the stem pixels are the text colour, opaque.
  const int stem_x = int(x) + 1, mid_y = int(y + q.size.y / 2);
  EXPECT_EQ(ri.Pixel(stem_x, mid_y), (Colourb{255, 200, 0, 255}));
  EXPECT_EQ(ri.Pixel(stem_x, int(y) - 2).alpha, 0);
  EXPECT_EQ(ri.draws_with_unknown_texture, 0);
}

TEST_F(GlyphAtlas, ShutdownReleasesEveryTextureTheEngineHolds) {
  ri.AddImage("?/game/g/thumb", Image{1, 1, {1, 2, 3, 4}});
  Rml::TextureDatabase::Fetch("?/game/g/thumb", &ri);
  std::vector<Rml::GlyphQuad> quads;
  fonts.GenerateString(handle, "Quit", {0, 0}, {}, 0, quads);
  Page0();
  fonts.GenerateString(handle, "x", {0, 0}, {}, 0, quads);
  Page0();  // the first page texture now waits for the next frame
  // The three are the thumbnail, the page texture made for "Quit", and the one that replaced it
  // when "x" arrived. Shutdown has to release loaded, waiting and current textures alike, without
  // another BeginFrame.
  EXPECT_EQ(ri.LiveTextures(), 3);
  Rml::Shutdown();
  EXPECT_EQ(ri.LiveTextures(), 0);
}

using SvgImages = WithLog;

TEST_F(SvgImages, CurrentColorFilesRasteriseWhiteAndFixedColourFilesKeepTheirColours) {
  const Rml::Svg::FileInfo& tinted = Rml::Svg::GetFileInfo(kIcons + "tinted.svg");
  ASSERT_TRUE(tinted.valid);
  EXPECT_TRUE(tinted.uses_current_color) << "matched case-insensitively";
  EXPECT_EQ(tinted.intrinsic_size, (Rml::Vector2f{24, 24}));
  auto raster = Rml::Svg::GetRaster(kIcons + "tinted.svg", {24, 24}, &ri);
  ASSERT_TRUE(raster);
  const Image* pixels = ri.TextureImage(raster->texture);
  ASSERT_NE(pixels, nullptr);
  // White is the neutral value for tinting: multiplied by a vertex colour it gives that colour, so
  // one raster serves any tint.
  EXPECT_EQ(pixels->At(5, 5), (Colourb{255, 255, 255, 255}));
  EXPECT_EQ(pixels->At(5, 20).alpha, 0);

  const Rml::Svg::FileInfo& fixed = Rml::Svg::GetFileInfo(kIcons + "fixed.svg");
  EXPECT_FALSE(fixed.uses_current_color);
  auto fixed_raster = Rml::Svg::GetRaster(kIcons + "fixed.svg", {48, 48}, &ri);
  ASSERT_TRUE(fixed_raster);
  pixels = ri.TextureImage(fixed_raster->texture);
  EXPECT_EQ(pixels->At(4, 4), (Colourb{255, 0, 0, 255}));
  // Half-transparent blue over red, stored as straight alpha.
  const Colourb mixed = pixels->At(40, 40);
  EXPECT_EQ(mixed.alpha, 255);
  EXPECT_NEAR(mixed.red, 128, 2);
  EXPECT_NEAR(mixed.blue, 128, 2);
}

TEST_F(SvgImages, TintFollowsColorOrImageColorByFileKind) {
  const Colourb color{10, 20, 30, 255}, image_color{200, 100, 50, 128}, white{255, 255, 255, 255};
  struct Case {
    bool current_color, has_image_color;
    float opacity;
    Colourb expected;
  };
  // image-color wins whenever it is set; otherwise color applies to files that use currentColor,
  // and the rest stay white. Opacity then scales alpha alone: 255 * 0.5 rounds to 128, and 128 *
  // 0.5 gives 64.
  const Case cases[] = {
      {true, false, 1.f, color},                          // IconButton: follows color
      {true, true, 1.f, image_color},                     // PillButton: image-color wins
      {false, false, 1.f, white},                         // fixed colours: untinted
      {false, true, 1.f, image_color},                    // fixed colours tinted by image-color only
      {true, false, 0.5f, Colourb{10, 20, 30, 128}},      // opacity scales alpha
      {true, true, 0.5f, Colourb{200, 100, 50, 64}},
      {false, false, 0.f, Colourb{255, 255, 255, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rml::Svg::Tint(c.current_color, color, c.has_image_color ? image_color : white, c.has_image_color,
                             c.opacity),
              c.expected)
        << c.current_color << c.has_image_color << c.opacity;
}

TEST_F(SvgImages, OneRasterPerFileAndSizeSharedAndReleasedAfterTheLastHolderAtTheNextFrame) {
  const std::string file = kIcons + "wide.svg";
  const Rml::Svg::FileInfo& info = Rml::Svg::GetFileInfo(file);
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.intrinsic_size, (Rml::Vector2f{48, 24})) << "the viewBox gives the ratio";

  // The raster count is global and may already include other tests' work, so the checks below are
  // relative to it.
  const int before = Rml::Svg::RasterCount();
  std::vector<Rml::SharedPtr<const Rml::Svg::Raster>> holders;
  for (int i = 0; i < 24; ++i) holders.push_back(Rml::Svg::GetRaster(file, {40, 20}, &ri));
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 1);
  EXPECT_EQ(ri.generated_textures, 1);
  for (auto& h : holders) EXPECT_EQ(h.get(), holders[0].get());
  // The handle is saved now because it is needed after the holders are gone.
  const TextureHandle shared = holders[0]->texture;

  // A size change rasterises again; the same size again does not.
  auto bigger = Rml::Svg::GetRaster(file, {80, 40}, &ri);
  auto bigger_again = Rml::Svg::GetRaster(file, {80, 40}, &ri);
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 2);
  EXPECT_EQ(bigger.get(), bigger_again.get());

  // One holder out of 24 remains, which must be enough to keep the texture through a new frame.
  holders.resize(1);
  Rml::TextureDatabase::BeginFrame(&ri);
  EXPECT_TRUE(ri.released_textures.empty());
  // Dropping the last holder only queues the texture; the BeginFrame below releases it. The 80 x
  // 40 raster is still held and must not appear among the released ones.
  holders.clear();
  EXPECT_NE(ri.TextureImage(shared), nullptr) << "draws of this frame may still use it";
  Rml::TextureDatabase::BeginFrame(&ri);
  EXPECT_EQ(ri.released_textures, (std::vector<TextureHandle>{shared}));
  // Asked again after release: a fresh raster.
  auto fresh = Rml::Svg::GetRaster(file, {40, 20}, &ri);
  ASSERT_TRUE(fresh);
  // The count rises to 3 although the first raster is gone, so RasterCount tells how many were
  // made, not how many are alive.
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 3);
  // Another render interface gets its own texture.
  SoftwareRenderInterface other(4, 4);
  auto elsewhere = Rml::Svg::GetRaster(file, {40, 20}, &other);
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(other.TextureImage(elsewhere->texture), nullptr);
  // The holder is dropped and the texture released while the local interface still exists, since
  // TearDown does not know about it.
  elsewhere.reset();
  Rml::ReleaseTextures(&other);
  EXPECT_EQ(other.LiveTextures(), 0);
}

TEST_F(SvgImages, UnusableFilesAndEmptySizesGiveNoRaster) {
  EXPECT_FALSE(Rml::Svg::GetFileInfo(kIcons + "missing.svg").valid);
  EXPECT_FALSE(Rml::Svg::GetRaster(kIcons + "missing.svg", {10, 10}, &ri));
  EXPECT_FALSE(Rml::Svg::GetFileInfo(kIcons + "broken.svg").valid);
  EXPECT_FALSE(Rml::Svg::GetRaster(kIcons + "broken.svg", {10, 10}, &ri));
  // GetFileInfo and GetRaster both asked for the file, yet there is one log line: the failed read
  // is remembered as well.
  EXPECT_EQ(log.LogCount("missing.svg"), 1) << "a file is read once";
  EXPECT_EQ(log.LogCount("broken.svg"), 1);
  // Sizes past either limit are refused before any pixel buffer exists.
  for (Rml::Vector2i size : {Rml::Vector2i{0, 10}, Rml::Vector2i{10, -1}, Rml::Vector2i{100000, 100000},
                             Rml::Vector2i{Rml::Svg::MaxRasterSide + 1, 1}, Rml::Vector2i{1, Rml::Svg::MaxRasterSide + 1},
                             Rml::Vector2i{6000, 6000}})
    EXPECT_FALSE(Rml::Svg::GetRaster(kIcons + "fixed.svg", size, &ri)) << size.x << "x" << size.y;
  // Checked before the valid request below, so it covers the refused sizes and the unusable files
  // alone.
  EXPECT_EQ(ri.generated_textures, 0);
  // A side of exactly MaxRasterSide is accepted, so the limit is inclusive; one more on either
  // axis was refused above.
  EXPECT_TRUE(Rml::Svg::GetRaster(kIcons + "fixed.svg", {Rml::Svg::MaxRasterSide, 2}, &ri));
}

}  // namespace
