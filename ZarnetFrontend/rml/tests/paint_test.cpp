// Drawing documents: pixel goldens of typical UI scenes through the software
// render interface (fixed font metrics: glyphs are solid boxes), and the
// structure of what reaches the render interface (batching, textures,
// transforms, paint order, the top layer).

#include <zrml/Core.h>
#include <zrml/FontEngineFreeType.h>
#include <zrml/Textures.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/SoftwareRenderInterface.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Rml::Colourb;
using zrml_testing::Image;
using zrml_testing::SoftwareRenderInterface;

const char* kBaseStyle =
    "body { font-size: 16px; background-color: #182030; width: 100%; height: 100%; } div { display: block; }";

class Paint : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetSystemInterface(&system);
    Rml::SetFontEngineInterface(&fonts);
  }
  void TearDown() override {
    Rml::RemoveContext("paint");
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
    document = context->LoadDocumentFromMemory("<rml><head><style>" + std::string(kBaseStyle) + style +
                                                   "</style></head><body>" + body + "</body></rml>",
                                               ZRML_TEST_DATA "/scene.rml");
    document->Show();
    return document;
  }
  void Frame() {
    ri->Clear();
    ri->draws.clear();
    context->Update();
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
  const char* name;
  int width, height;
  const char* body;
};

class Goldens : public Paint, public ::testing::WithParamInterface<Scene> {};

TEST_P(Goldens, MatchTheReviewedImage) {
  const Scene& s = GetParam();
  Load(s.width, s.height, s.body);
  Frame();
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
};

INSTANTIATE_TEST_SUITE_P(Scenes, Goldens, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
