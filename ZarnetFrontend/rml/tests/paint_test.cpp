// Drawing documents: pixel goldens of typical UI scenes through the software
// render interface (fixed font metrics: glyphs are solid boxes), and the
// structure of what reaches the render interface (batching, textures,
// transforms, paint order, the top layer).

#include <zrml/Core.h>
#include <zrml/ElementFormControls.h>
#include <zrml/FontEngineFreeType.h>
#include <zrml/Textures.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/SoftwareRenderInterface.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "temp_folder.hpp"

namespace {

using Rml::Colourb;
using zrml_testing::Image;
using zrml_testing::SoftwareRenderInterface;

// The background is (24,32,48) in decimal, the colour that the half-transparent results in the
// tests below are blended with.
const char* kBaseStyle =
    "body { font-size: 16px; background-color: #182030; width: 100%; height: 100%; } div { display: block; }";

// The scrollbar rules of the UI's base sheet, in plain colours.
const char* kScrollbarStyle =
    "scrollbarvertical slidertrack, scrollbarhorizontal slidertrack { background: #ffffff; opacity: 0.05; }"
    "scrollbarvertical sliderbar, scrollbarhorizontal sliderbar { border-radius: 5dp; background: #ffffff; "
    "opacity: 0.3; }";

// Runs documents through the software render interface, which keeps both the pixels and a list of
// draw calls. A test calls Load once, may then change elements or the interface, and calls Frame
// for each picture it wants to look at.
class Paint : public ::testing::Test {
protected:
  // The render interface is not made here, as its size is known only in Load.
  void SetUp() override {
    Rml::SetSystemInterface(&system);
    Rml::SetFontEngineInterface(&fonts);
  }
  void TearDown() override {
    // The order matters: first the context with its elements, then the textures, which need the
    // render interface still installed, and the interfaces last.
    Rml::RemoveContext("paint");
    // There is no render interface if the test ended before Load, for example when SetUp skipped
    // it; gtest runs TearDown then as well.
    if (ri) {
      Rml::ReleaseTextures(ri.get());
      Rml::TextureDatabase::BeginFrame(ri.get());
    }
    Rml::SetRenderInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
    Rml::SetSystemInterface(nullptr);
  }

  // Loads a document of `body` markup (relative sources resolve in the test
  // data folder) into a `width` x `height` context and renders one frame.
  Rml::ElementDocument* Load(int width, int height, const std::string& body, const std::string& style = "") {
    ri = std::make_unique<SoftwareRenderInterface>(width, height);
    Rml::SetRenderInterface(ri.get());
    context = Rml::CreateContext("paint", {width, height});
    // The test's own style comes after the base style, so a body rule in it overrides the base
    // one. The path given as the source is there for its folder, against which relative names like
    // icons/arrow.svg are resolved.
    document = context->LoadDocumentFromMemory("<rml><head><style>" + std::string(kBaseStyle) + style +
                                                   "</style></head><body>" + body + "</body></rml>",
                                               ZRML_TEST_DATA "/scene.rml");
    // Nothing is drawn yet. Drawing waits for Frame, which leaves room to add images, set flags or
    // scroll first.
    document->Show();
    return document;
  }
  // Draws from a blank target and an empty draw list, so pixels and draws describe the last frame
  // only. The lists and counts of loaded, generated and released textures are not reset and add up
  // over all frames.
  void Frame() {
    ri->Clear();
    ri->draws.clear();
    context->Update();
    // A failed assertion here returns from Frame but does not stop the test that called it.
    ASSERT_TRUE(context->Render());
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }

  zrml_testing::TestSystemInterface system;
  zrml_testing::FixedFontEngine fonts;
  std::unique_ptr<SoftwareRenderInterface> ri;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

// ---- Pixel goldens --------------------------------------------------------------

struct Scene {
  // Serves as both the golden's file name and the test's name, so it must be unique and use only
  // letters, digits and underscores.
  const char* name;
  int width, height;
  const char* body;
};

class Goldens : public Paint, public ::testing::WithParamInterface<Scene> {};

TEST_P(Goldens, MatchTheReviewedImage) {
  const Scene& s = GetParam();
  Load(s.width, s.height, s.body, kScrollbarStyle);
  // Only the scrolled scene has such an element; the others get null and skip this. Its seven rows
  // make 140 px in an 80 px box, so 30 is within the scroll range of 60.
  if (Rml::Element* list = Get("list")) list->SetScrollTop(30);
  Frame();
  // Checked apart from the image, since a draw with a texture the interface does not know might
  // not show in the picture.
  EXPECT_EQ(ri->draws_with_unknown_texture, 0);
  const auto result = zrml_testing::CompareWithGolden(ri->Target(), std::string(ZRML_TEST_DATA "/goldens/") +
                                                                        s.name + ".png");
  EXPECT_TRUE(result.ok) << result.message;
}

const Scene kScenes[] = {
    // A button: radius 12, a 1.1-dp border at alpha 204 over a background at alpha 13, a centred label.
    {"button", 160, 80,
     "<div style='margin: 16px; width: 120px; height: 46px; border: 1.1dp #ffffffcc; border-radius: 12px; "
     "background-color: #ffffff0d; color: #f0f0ff; text-align: center; line-height: 46px;'>OK</div>"},
    // A translucent full-screen overlay over a coloured panel with text.
    {"overlay", 160, 100,
     "<div style='position: absolute; width: 100%; height: 100%; background-color: #000000a0;'></div>"
     "<div style='margin: 10px; height: 60px; padding: 8px; background-color: #3070d0; color: #ffd000;'>Menu</div>"},
    // A pill-shaped toggle with its circular floater on the right.
    {"toggle", 80, 40,
     "<div style='margin: 9px; width: 44px; height: 20px; border: 1px #ffffff80; border-radius: 11px; "
     "background-color: #40c060;'>"
     "<div style='position: relative; left: 26px; top: 2px; width: 16px; height: 16px; border-radius: 8px; "
     "background-color: #ffffff;'></div></div>"},
    // Per-side borders: an underline, a left bar, four widths and colours around rounded corners.
    {"sides", 160, 130,
     "<div style='margin: 8px; width: 60px; height: 20px; border-bottom: 2px #ff4040; background-color: #303848;'></div>"
     "<div style='margin: 8px; width: 60px; height: 20px; border-left: 4dp #40ff40; background-color: #303848;'></div>"
     "<div style='margin: 8px; width: 80px; height: 24px; border-width: 2px 4px 6px 8px; "
     "border-color: #ff0000 #00ff00 #0000ff #ffff00; border-radius: 10px; background-color: #ffffff40;'></div>"},
    // An icon rotated by 45 degrees and one scaled by 1.15 around their centres.
    {"icons", 120, 60,
     "<svg src='icons/arrow.svg' style='margin: 10px; width: 32px; color: #ffc000; transform: rotate(45deg);'></svg>"
     "<svg src='icons/arrow.svg' style='margin: 10px; width: 32px; color: #60c0ff; transform: scale(1.15);'></svg>"},
    // Absolute siblings: the later one on top, negative z-index under both, a static bar under all three.
    {"stacking", 120, 80,
     "<div style='position: absolute; margin: 10px 0 0 10px; width: 50px; height: 40px; background-color: #ff0000;'></div>"
     "<div style='position: absolute; margin: 30px 0 0 30px; width: 50px; height: 40px; background-color: #00ff00c0;'></div>"
     "<div style='position: absolute; z-index: -1; margin: 20px 0 0 60px; width: 50px; height: 40px; "
     "background-color: #0000ff;'></div>"
     "<div style='margin: 45px 0 0 5px; width: 110px; height: 10px; background-color: #ffffff;'></div>"},
    // Opacity 0.5 on a parent and 0.5 on its child: the child shows at 0.25.
    {"opacity", 100, 60,
     "<div style='margin: 10px; width: 80px; height: 40px; background-color: #ffffff; opacity: 0.5;'>"
     "<div style='margin: 10px; width: 40px; height: 20px; background-color: #ff0000; opacity: 0.5;'></div></div>"},
    // overflow: hidden clips the children to the padding box, not the border.
    {"clip", 100, 60,
     "<div style='margin: 10px; width: 60px; height: 30px; overflow: hidden; border: 2px #ffffff; "
     "background-color: #404040;'>"
     "<div style='margin-left: 20px; width: 80px; height: 60px; background-color: #ff8000;'>AB</div></div>"},
    // A list scrolled by 30 px inside a clipping box, with its scrollbar over the right edge.
    {"scrolled", 100, 100,
     "<div id=list style='margin: 10px; width: 80px; height: 80px; overflow: auto; background-color: #283040;'>"
     "<div style='height: 20px; background-color: #804040;'>a</div><div style='height: 20px;'>bb</div>"
     "<div style='height: 20px; background-color: #804040;'>ccc</div><div style='height: 20px;'>dddd</div>"
     "<div style='height: 20px; background-color: #804040;'>eee</div><div style='height: 20px;'>ff</div>"
     "<div style='height: 20px; background-color: #804040;'>g</div></div>"},
};

INSTANTIATE_TEST_SUITE_P(Scenes, Goldens, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Structure ----------------------------------------------------------------

int CountColour(const SoftwareRenderInterface& ri, Colourb c) {
  // Counts exact matches only. A pixel blended at an edge or through opacity is not included, so
  // the tests that use this rely on solid colours and whole-pixel boxes.
  int n = 0;
  for (int y = 0; y < ri.Target().height; ++y)
    for (int x = 0; x < ri.Target().width; ++x) n += ri.Pixel(x, y) == c;
  return n;
}

// The vertex counts follow from four per rectangle: 4 for the body, 40 x 4 for the row backgrounds
// and 80 x 4 for two glyphs in each row, 484 in a single call.
TEST_F(Paint, PiecesSharingTextureTransformAndScissorAreBatchedIntoOneCall) {
  std::string rows;
  for (int i = 0; i < 40; ++i) rows += "<div style='height: 4px; background-color: #102030;'>ab</div>";
  Load(200, 400, rows, "body { font-size: 4px; line-height: 4px; }");
  Frame();
  ASSERT_EQ(ri->draws.size(), 1u) << "body, 40 backgrounds and 80 glyph boxes share the white texture";
  EXPECT_EQ(ri->draws[0].num_vertices, 4 + 40 * 4 + 80 * 4);
  EXPECT_FALSE(ri->draws[0].scissor_enabled);

  // A clipping container in the middle splits the run: before, inside (scissored), after.
  document->GetChild(20)->SetProperty("overflow", "hidden");
  // Child 20 is the 21st row and starts at y 20 x 4 = 80, hence the scissor of x 0, y 80, width
  // 200 and height 4. The row's own background is drawn before its clip begins and stays in the
  // first call.
  Frame();
  ASSERT_EQ(ri->draws.size(), 3u);
  EXPECT_FALSE(ri->draws[0].scissor_enabled);
  EXPECT_TRUE(ri->draws[1].scissor_enabled);
  EXPECT_EQ((std::vector<int>(ri->draws[1].scissor, ri->draws[1].scissor + 4)), (std::vector<int>{0, 80, 200, 4}));
  EXPECT_EQ(ri->draws[1].num_vertices, 2 * 4) << "the container's glyphs; its own background is outside its clip";
  EXPECT_FALSE(ri->draws[2].scissor_enabled);
}

TEST_F(Paint, ImagesLoadOnceFromTheirSourceReloadAfterReleaseAndStretchOverTheContentBox) {
  Load(100, 60,
       "<img id=thumb src='?/game/g1/thumb' style='display: block; width: 20px; height: 10px; padding: 2px; "
       "image-color: #ff000080;'/>"
       "<img id=file src='images/a.png' style='display: block; width: 4px; height: 4px;'/>");
  // Two texels, white on the left and blue on the right. It is added after Load, which creates the
  // interface, and before the first frame, which asks for the image.
  ri->AddImage("?/game/g1/thumb", Image{2, 1, {255, 255, 255, 255, 0, 0, 255, 255}});
  Frame();
  // The second frame would show up as further entries in loaded_sources if images were loaded
  // again for each frame.
  Frame();
  EXPECT_EQ(ri->loaded_sources, (std::vector<std::string>{"?/game/g1/thumb", ZRML_TEST_DATA "/images/a.png"}))
      << "queued names unchanged, file names joined with the document's folder, each loaded once";
  // Stretched over the 20x10 content box at (2,2), tinted by image-color.
  EXPECT_EQ(ri->Pixel(3, 5), (Colourb{0x8c, 0x10, 0x18, 255}));
  EXPECT_EQ(ri->Pixel(20, 5), (Colourb{0x0c, 0x10, 0x18, 255})) << "blue times red tint is black at half alpha";
  EXPECT_EQ(ri->Pixel(1, 5), (Colourb{0x18, 0x20, 0x30, 255})) << "padding shows the background only";

  // Releases just one source, so the two frames after it must add exactly one load. The other
  // image stays loaded.
  Rml::ReleaseTexture("?/game/g1/thumb");
  Frame();
  Frame();
  EXPECT_EQ(ri->loaded_sources.size(), 3u);
  EXPECT_EQ(ri->loaded_sources.back(), "?/game/g1/thumb");
  EXPECT_EQ(ri->draws_with_unknown_texture, 0);
}

TEST_F(Paint, AMissingImageDrawsNothingAndIsReportedOnce) {
  Load(40, 40, "<img src='?/mods/gone/thumb' style='display: block; width: 16px; height: 16px;'/>"
               "<svg src='icons/missing.svg' style='display: block; width: 16px; height: 16px;'></svg>"
               "<svg src='icons/arrow.svg' style='display: block; width: 0px; height: 16px;'></svg>");
  // Must be set between Load and the first Frame: Load creates the interface the flag belongs to,
  // and the images are asked for during the frame.
  ri->missing_images_load_as_placeholder = false;
  // The counter is static and carries on from earlier tests, so only the difference to this value
  // says something.
  const int rasters = Rml::Svg::RasterCount();
  // Three frames, because a failed load that was tried again for every frame would also be logged
  // for every frame.
  for (int i = 0; i < 3; ++i) Frame();
  for (const auto& draw : ri->draws) EXPECT_EQ(draw.texture, 0u) << "only the untextured background is drawn";
  EXPECT_EQ(system.LogCount("?/mods/gone/thumb"), 1);
  EXPECT_EQ(system.LogCount("missing.svg"), 1);
  EXPECT_EQ(Rml::Svg::RasterCount(), rasters) << "an empty size is never rasterised";
  EXPECT_EQ(ri->generated_textures, 0);
}

TEST_F(Paint, SvgColoursFollowColorOrImageColorAndRastersAreSharedPerFileAndSize) {
  struct Case {
    const char* file;
    const char* style;
    Colourb expected;  // at (5,5) of the icon, drawn at 24x24 from (0,0)
  };
  const Case cases[] = {
      {"tinted.svg", "color: #00ff00;", {0, 255, 0, 255}},                        // currentColor follows color
      {"tinted.svg", "color: #00ff00; image-color: #0000ff;", {0, 0, 255, 255}},  // image-color wins
      {"fixed.svg", "color: #00ff00;", {255, 0, 0, 255}},                         // authored colours kept
      {"fixed.svg", "image-color: #ffffff80;", {0x8c, 0x10, 0x18, 255}},          // tinted by image-color only
  };
  // Each case goes through a full TearDown and SetUp, as Load creates a context under the same
  // name every time. The textures of one case are released before the next Load replaces the
  // render interface.
  for (const Case& c : cases) {
    Load(24, 24, std::string("<svg src='icons/") + c.file + "' style='display: block; width: 24px; " + c.style +
                     "'></svg>");
    Frame();
    EXPECT_EQ(ri->Pixel(5, 5), c.expected) << c.file << " " << c.style;
    TearDown();
    SetUp();
  }

  // 24 icons of one file and size: one raster. Colour changes never rasterise again; a size change does, once.
  std::string icons;
  for (int i = 0; i < 24; ++i) icons += "<svg class=icon src='icons/wide.svg'></svg>";
  Load(400, 100, icons, ".icon { width: 16px; color: #ffffff; }");
  // Read after Load and before the first frame, so the rasters of the cases above are not counted.
  const int before = Rml::Svg::RasterCount();
  Frame();
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 1);
  EXPECT_EQ(ri->generated_textures, 1);
  EXPECT_EQ(document->GetChild(0)->GetBox().GetSize(), (Rml::Vector2f{16, 8})) << "width only: height by ratio";
  // This replaces the whole sheet, so the base style has to be given again along with the new icon
  // rule.
  document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
      std::string(kBaseStyle) + ".icon { width: 16px; color: #ff0000; }"));
  Frame();
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 1);
  document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
      std::string(kBaseStyle) + ".icon { height: 12px; color: #ff0000; }"));
  Frame();
  // The height of 12 gives 24x12, a size not rastered before, so the 24 icons together cost one
  // more raster.
  EXPECT_EQ(Rml::Svg::RasterCount(), before + 2);
  // One axis given: the other follows the file's 2:1 ratio.
  EXPECT_EQ(document->GetChild(0)->GetBox().GetSize(), (Rml::Vector2f{24, 12}));
  EXPECT_EQ(ri->draws_with_unknown_texture, 0);
  // The frame that switched sizes is followed by one more before the count of live textures is
  // checked, by which time the old raster has to be gone.
  Frame();
  EXPECT_EQ(ri->LiveTextures(), 1) << "the 16x8 raster was released once nobody showed it";
}

// The box is 40x40 inside a parent that clips to 20x20, and the blue sibling is pulled up by 20 px
// to cover everything. In the top layer the box must win over both: (10,10) tests the paint order,
// (30,30) lies outside the parent's clip, and (45,45) is beyond the box and stays blue.
TEST_F(Paint, TopLayerElementsPaintAfterTheirDocumentUnclipped) {
  Load(60, 60,
       "<div style='width: 20px; height: 20px; overflow: hidden;'>"
       "<div id=box style='width: 40px; height: 40px; background-color: #ff0000;'></div></div>"
       "<div style='margin-top: -20px; width: 60px; height: 60px; background-color: #0000ff;'></div>");
  Frame();
  EXPECT_EQ(ri->Pixel(10, 10), (Colourb{0, 0, 255, 255})) << "the later sibling covers the box";
  Get("box")->SetInTopLayer(true);
  Frame();
  EXPECT_EQ(ri->Pixel(10, 10), (Colourb{255, 0, 0, 255}));
  EXPECT_EQ(ri->Pixel(30, 30), (Colourb{255, 0, 0, 255})) << "no ancestor clips it";
  EXPECT_EQ(ri->Pixel(45, 45), (Colourb{0, 0, 255, 255}));
}

TEST_F(Paint, DocumentsPaintInShowOrderAndHiddenOnesNotAtAll) {
  Load(20, 20, "", "body { background-color: #ff0000; }");
  Rml::ElementDocument* second = context->LoadDocumentFromMemory(
      "<rml><head><style>body { width: 100%; height: 100%; background-color: #00ff00; }</style></head></rml>");
  // The document shown last lies on top, so its green covers the first one's red.
  second->Show();
  Frame();
  EXPECT_EQ(ri->Pixel(5, 5), (Colourb{0, 255, 0, 255}));
  // Changes the paint order without showing or hiding anything.
  document->PullToFront();
  Frame();
  EXPECT_EQ(ri->Pixel(5, 5), (Colourb{255, 0, 0, 255}));
  document->Hide();
  Frame();
  EXPECT_EQ(ri->Pixel(5, 5), (Colourb{0, 255, 0, 255}));
  second->Hide();
  Frame();
  // With both documents hidden, the frame has no draw calls at all, not even an empty one.
  EXPECT_TRUE(ri->draws.empty());
}

TEST_F(Paint, VisibilityAndZeroOpacityHideOnlyWhatTheyCover) {
  Load(40, 40,
       "<div style='visibility: hidden; height: 20px; background-color: #ff0000;'>"
       "<div style='visibility: visible; width: 10px; height: 10px; background-color: #00ff00;'></div></div>"
       "<div style='opacity: 0; height: 20px; background-color: #ff0000;'>"
       "<div style='opacity: 1; height: 10px; background-color: #00ff00;'>x</div></div>",
       "body { background-color: transparent; }");
  Frame();
  // The two properties differ for children. A visible child of a hidden parent is painted, which
  // gives the 10 x 10 green pixels. Opacity is multiplied down the tree, so the child with opacity
  // 1 under a parent with 0 is still invisible; if it were painted, its 40x10 box would raise the
  // count.
  EXPECT_EQ(CountColour(*ri, {0, 255, 0, 255}), 100) << "only the visible child of the hidden parent";
  EXPECT_EQ(CountColour(*ri, {255, 0, 0, 255}), 0);
}

// The red block fills y 0..20 of the clipping box and the text follows at 20..40, just outside.
// Scrolling by 20 swaps them: the red moves out at the top and the text moves in.
TEST_F(Paint, ScrolledContentMovesWithItsTextAndStaysClipped) {
  Load(40, 40,
       "<div id=s style='overflow: hidden; width: 40px; height: 20px; font-size: 16px; line-height: 20px; "
       "color: #00ff00'><div style='height: 20px; background-color: #ff0000'></div><div>ab</div></div>",
       "body { background-color: transparent; }");
  Frame();
  EXPECT_GT(CountColour(*ri, {255, 0, 0, 255}), 0);
  EXPECT_EQ(CountColour(*ri, {0, 255, 0, 255}), 0) << "the text starts below the clip";
  Get("s")->SetScrollTop(20);
  Frame();
  EXPECT_EQ(CountColour(*ri, {255, 0, 0, 255}), 0);
  const int green = CountColour(*ri, {0, 255, 0, 255});
  EXPECT_GT(green, 0) << "the text scrolled into view";
  int above = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) above += ri->Pixel(x, y) == Rml::Colourb{0, 255, 0, 255};
  // All green pixels lie in the upper 20 rows, so the scrolled text is not drawn outside the box.
  EXPECT_EQ(above, green);
}

// The child is 100 px tall in a box of 20. Turned by a quarter, it would reach from x 60 to beyond
// the left edge, so the exact red count of 800 holds only if the clip is turned along with it. For
// a quarter turn, the axis-aligned scissor matches the turned box exactly.
TEST_F(Paint, TransformsReachTheRenderInterfaceAndClipsUnderThemUseTheTransformedBounds) {
  Load(100, 100,
       "<div style='margin: 30px; width: 40px; height: 20px; transform: rotate(90deg); overflow: hidden;'>"
       "<div style='height: 100px; background-color: #ff0000;'></div></div>"
       "<div style='height: 10px; background-color: #00ff00;'></div>",
       "body { background-color: transparent; }");
  Frame();
  ASSERT_EQ(ri->draws.size(), 2u);
  EXPECT_TRUE(ri->draws[0].transformed);
  EXPECT_TRUE(ri->draws[0].scissor_enabled);
  // 40x20 at (30,30) turned a quarter around its centre (50,40): 20x40 at (40,20).
  EXPECT_EQ((std::vector<int>(ri->draws[0].scissor, ri->draws[0].scissor + 4)), (std::vector<int>{40, 20, 20, 40}));
  EXPECT_EQ(CountColour(*ri, {255, 0, 0, 255}), 20 * 40);
  EXPECT_EQ(ri->Pixel(41, 21), (Colourb{255, 0, 0, 255}));
  EXPECT_FALSE(ri->draws[1].transformed) << "the transform is reset for later geometry";
  EXPECT_FALSE(ri->draws[1].scissor_enabled);
}

// An element that draws a caret-like bar through the render hook.
class CaretElement : public Rml::Element {
public:
  using Element::Element;
  // Draws two bars measured from the content box. The first, at 30 px, lies outside the 20 px wide
  // element and must be clipped; the second, at 2 px, falls on the glyph. Both are passed as fully
  // opaque, so any transparency in the result comes from the painter.
  void OnRender(Rml::Painter& painter) override {
    painter.DrawRect(GetAbsoluteOffset(Rml::BoxArea::Content) + Rml::Vector2f{30, 0}, {1.f, 10.f}, {255, 255, 255, 255});
    painter.DrawRect(GetAbsoluteOffset(Rml::BoxArea::Content) + Rml::Vector2f{2, 0}, {1.f, 10.f}, {255, 255, 255, 255});
  }
};

TEST_F(Paint, TheRenderHookDrawsOverTheContentWithTheElementsOpacityAndClip) {
  Rml::ElementInstancerGeneric<CaretElement> instancer;
  // The instancer must be registered before Load, as the tag is turned into an element while the
  // document is parsed.
  Rml::Factory::RegisterElementInstancer("caret-field", &instancer);
  Load(60, 20,
       "<caret-field style='display: block; width: 20px; height: 10px; overflow: hidden; opacity: 0.5;'>"
       "a</caret-field>",
       "body { background-color: #000000; font-size: 10px; line-height: 10px; }");
  Frame();
  EXPECT_EQ(ri->Pixel(3, 5), (Colourb{128, 128, 128, 255})) << "the glyph at half opacity";
  // Opacity applies to each shape as it is drawn, not to the element as a whole. The white glyph
  // at half opacity gives 128 on black, and the white bar at half opacity over it gives 128 +
  // 127/2, about 192.
  EXPECT_NEAR(ri->Pixel(2, 5).red, 192, 1) << "the bar over the glyph, at half opacity";
  EXPECT_EQ(ri->Pixel(30, 5).red, 0) << "clipped by the element's own overflow";
  // The instancer is a local. The context goes first, so that no element made by it is left, and
  // then its registration is withdrawn before it goes out of scope.
  Rml::RemoveContext("paint");
  Rml::Factory::RegisterElementInstancer("caret-field", nullptr);
}

// The same fixture with real glyphs from FreeType in place of the solid boxes, for tests that look
// at the glyph atlas.
class PaintText : public Paint {
protected:
  void SetUp() override {
    Paint::SetUp();
    // Skips the test where the font is not installed. TearDown still runs, with no context or
    // render interface made yet.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " is missing: run scripts/setup.sh";
    // Replaces the fixed font engine that Paint::SetUp has just installed, so it has to come after
    // that call.
    Rml::SetFontEngineInterface(&freetype);
    ASSERT_TRUE(Rml::LoadFontFace(kFont));
  }
  void TearDown() override {
    Paint::TearDown();
    // The atlas is static and outlives the fixture. Glyphs left in it would spare a later test the
    // texture whose creation it counts.
    Rml::GlyphAtlas::Clear();
  }
  static inline const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  Rml::FontEngineFreeType freetype;
};

TEST_F(PaintText, TheAtlasIsRegeneratedOnlyForNewGlyphsAndNoDrawUsesAReleasedPage) {
  Load(120, 40, "<div id=label>Apply</div>", "body { font-family: DejaVu Sans; font-size: 20px; }");
  Frame();
  // A second frame with the same text must not create another texture.
  Frame();
  EXPECT_EQ(ri->generated_textures, 1);
  ASSERT_EQ(ri->draws.size(), 2u) << "the background, then the glyphs on their page";
  EXPECT_NE(ri->draws[1].texture, 0u);
  EXPECT_GT(CountColour(*ri, {255, 255, 255, 255}), 20) << "glyph stems in the text colour";

  // The letters A, p, l and y are all in the atlas from the first text, so the page can be used as
  // it is.
  Get("label")->SetInnerRML("Apply ply");
  Frame();
  EXPECT_EQ(ri->generated_textures, 1) << "no new glyph";
  // None of the four letters has been used before, so the page must be made again. One texture
  // released for two generated shows that the new page replaces the old one.
  Get("label")->SetInnerRML("Quit");
  Frame();
  // A further frame after the change would reveal a draw that still uses the old page.
  Frame();
  EXPECT_EQ(ri->generated_textures, 2);
  EXPECT_EQ(ri->released_textures.size(), 1u);
  EXPECT_EQ(ri->draws_with_unknown_texture, 0);
}

// Looks at the red channel, which is enough for white or grey on black. Only columns from x0 up to
// but not including x1 are counted, cut to the image, and the default x1 is larger than any image
// here.
int CountBrighterThan(const SoftwareRenderInterface& ri, int red, int x0 = 0, int x1 = 1 << 20) {
  int n = 0;
  for (int y = 0; y < ri.Target().height; ++y)
    for (int x = std::max(0, x0); x < std::min(ri.Target().width, x1); ++x) n += ri.Pixel(x, y).red > red;
  return n;
}

// The text is white at alpha 0x80, so over black it reads 128, and a threshold of 100 counts both
// glyphs and caret. The five letters cover 5 x 8 = 40 px, which puts the caret at x 40. The steps
// share one field and run in order.
TEST_F(Paint, TheTextFieldDrawsItsTextSelectionAndBlinkingCaretScrolledInsideItsBox) {
  // 16px fixed glyphs: 8 px wide solid boxes, 16 px tall on a 16 px line.
  Load(100, 20,
       "<input id=f value='hello' style='display: block; width: 60px; height: 16px; line-height: 16px; "
       "color: #ffffff80;'/>",
       "body { background-color: #000000; }");
  Frame();
  EXPECT_EQ(CountBrighterThan(*ri, 100), 5 * 8 * 16) << "the text, no caret while unfocused";
  ASSERT_TRUE(Get("f")->Focus());
  Frame();
  EXPECT_EQ(CountBrighterThan(*ri, 100), 5 * 8 * 16 + 16) << "a 1 px caret after the text";
  EXPECT_EQ(ri->Pixel(40, 8), (Colourb{128, 128, 128, 255}));
  // Moves the test clock instead of waiting, far enough to reach a phase in which the caret is
  // off.
  system.Advance(0.6);
  Frame();
  EXPECT_EQ(CountBrighterThan(*ri, 100), 5 * 8 * 16) << "the caret blinks";

  // Shift+Left twice selects "lo": those glyphs sit over the selection colour.
  context->ProcessKeyDown(Rml::Input::KI_LEFT, Rml::Input::KM_SHIFT);
  context->ProcessKeyDown(Rml::Input::KI_LEFT, Rml::Input::KM_SHIFT);
  Frame();
  EXPECT_NEAR(ri->Pixel(20, 8).red, 128, 2) << "unselected glyph";
  // The white selection at alpha 77 x 0.5 gives about 39 on black. The half-transparent glyph over
  // it adds 128 to half of that, about 147.
  EXPECT_NEAR(ri->Pixel(28, 8).red, 147, 2) << "selected glyph over white at alpha 77 x 0.5";

  // Typing past the width scrolls: the end stays visible and nothing shows outside the box.
  context->ProcessKeyDown(Rml::Input::KI_END, 0);
  context->ProcessTextInput(" world, wide");
  Frame();
  // The 17 characters need 136 px in a box of 60, so the text scrolls by 76 px. The last glyph
  // then covers x 52..59 and the caret is at x 60, one pixel past the content box, which is why
  // the count starts at 61.
  EXPECT_EQ(CountBrighterThan(*ri, 100, 61), 0) << "clipped to the content box (and the caret)";
  EXPECT_EQ(ri->Pixel(60, 8), (Colourb{128, 128, 128, 255})) << "the caret at the right end";
  EXPECT_EQ(ri->Pixel(55, 8), (Colourb{128, 128, 128, 255})) << "the last glyph just before it";
}

// The list opens below the 20 px high select, where its parent clips and a later blue sibling
// lies. Red at (30,30) shows that it escapes both, and blue after closing shows that nothing of it
// stays behind.
TEST_F(Paint, AnOpenSelectBoxPaintsInTheTopLayer) {
  Load(80, 60,
       "<div style='height: 20px; overflow: hidden;'>"
       "<select id=s style='display: block; height: 20px;'><option value=a>a</option></select></div>"
       "<div style='height: 40px; background-color: #0000ff;'></div>",
       "selectbox { height: 30px; background-color: #ff0000; } body { background-color: #000000; }");
  auto* select = static_cast<Rml::ElementFormControlSelect*>(Get("s"));
  select->ShowSelectBox();
  Frame();
  EXPECT_EQ(ri->Pixel(30, 30), (Colourb{255, 0, 0, 255})) << "over the later sibling, outside the parent's clip";
  EXPECT_EQ(ri->Pixel(5, 30), (Colourb{255, 255, 255, 255})) << "its option's text over it";
  select->HideSelectBox();
  Frame();
  EXPECT_EQ(ri->Pixel(30, 30), (Colourb{0, 0, 255, 255}));
}

// ---- Files a document names -------------------------------------------------------
//
// Documents come from mods: a style sheet or SVG source naming a device, a
// file over the size limit or a folder is refused with a warning, and the
// document loads without it.
TEST_F(Paint, ResourcesThatAreDevicesHugeFilesOrFoldersAreRefusedAndTheDocumentStillLoads) {
  namespace fs = std::filesystem;
  const fs::path dir = zarnet_test::make_temp_folder("zrml-refused");
  fs::create_directories(dir / "sheets");
  fs::create_directories(dir / "icons");
  // Sparse: over the limit by one byte without taking the disk space.
  fs::resize_file((std::ofstream(dir / "huge.rcss"), dir / "huge.rcss"),
                  Rml::FileInterface::MaxFileSize(Rml::FileKind::Markup) + 1);
  fs::resize_file((std::ofstream(dir / "huge.svg"), dir / "huge.svg"),
                  Rml::FileInterface::MaxFileSize(Rml::FileKind::Image) + 1);
  // Linked last, after the three that are refused, so the red text shows that a refusal does not
  // end the loading of the remaining sheets.
  std::ofstream(dir / "good.rcss") << "p { color: #ff0000; }";
  std::ofstream(dir / "menu.rml") << "<rml><head>"
                                     "<link type='text/rcss' href='/dev/zero'/>"
                                     "<link type='text/rcss' href='huge.rcss'/>"
                                     "<link type='text/rcss' href='sheets'/>"
                                     "<link type='text/rcss' href='good.rcss'/>"
                                     "</head><body>"
                                     "<svg src='/dev/zero' style='width: 8px; height: 8px'/>"
                                     "<svg src='huge.svg' style='width: 8px; height: 8px'/>"
                                     "<svg src='icons' style='width: 8px; height: 8px'/>"
                                     "<img src='/dev/zero' style='width: 8px; height: 8px'/>"
                                     "<p id='text'>still here</p>"
                                     "</body></rml>";

  // Does by hand what Load does, since this document must come from a real file for its relative
  // names to resolve in the temporary folder.
  ri = std::make_unique<SoftwareRenderInterface>(64, 64);
  Rml::SetRenderInterface(ri.get());
  context = Rml::CreateContext("paint", {64, 64});
  // A document that is itself refused gives null, unlike one that merely names refused files. This
  // call also logs a warning, which counts below.
  EXPECT_EQ(context->LoadDocument("/dev/zero"), nullptr);
  document = context->LoadDocument((dir / "menu.rml").string());
  ASSERT_NE(document, nullptr);
  document->Show();
  Frame();
  EXPECT_EQ(Get("text")->GetComputedValues().color, (Colourb{255, 0, 0, 255})) << "the good sheet applies";

  const std::string markup = "Refused to read document or style sheet \"";
  const std::string image = "Refused to read image \"";
  const std::string huge_markup =
      ": it holds " + std::to_string(Rml::FileInterface::MaxFileSize(Rml::FileKind::Markup) + 1) +
      " bytes, more than the " + std::to_string(Rml::FileInterface::MaxFileSize(Rml::FileKind::Markup)) + " allowed";
  const std::string huge_image =
      ": it holds " + std::to_string(Rml::FileInterface::MaxFileSize(Rml::FileKind::Image) + 1) +
      " bytes, more than the " + std::to_string(Rml::FileInterface::MaxFileSize(Rml::FileKind::Image)) + " allowed";
  for (const std::string& line : {
           markup + "/dev/zero\": it is not a regular file",
           markup + (dir / "huge.rcss").string() + "\"" + huge_markup,
           markup + (dir / "sheets").string() + "\": it is a folder",
           image + "/dev/zero\": it is not a regular file",
           image + (dir / "huge.svg").string() + "\"" + huge_image,
           image + (dir / "icons").string() + "\": it is a folder",
       }) {
    // The markup line for /dev/zero appears twice, once for the attempt to open it as a document
    // and once for the linked sheet. The image line for it appears once, although both an svg and
    // an img name it.
    EXPECT_EQ(system.LogCount(line), line.starts_with(markup + "/dev/zero") ? 2 : 1) << line;
  }
  // Drops the SVG files kept from this folder before the folder itself is deleted, so later tests
  // start without them.
  Rml::Svg::ClearFiles();
  fs::remove_all(dir);
}

}  // namespace
