// Geometry kept between frames: what reaches the render interface is the
// same whether a piece was generated this frame or reused, and a piece is
// generated again only when something it depends on changed.

#include <zrml/Core.h>
#include <zrml/Textures.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/SoftwareRenderInterface.h>
#include <zrml_testing/TestSystemInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

using zrml_testing::SoftwareRenderInterface;

// Keeps every vertex and index that reaches it, call by call.
class RecordingInterface : public SoftwareRenderInterface {
public:
  using SoftwareRenderInterface::SoftwareRenderInterface;
  // Copies the arrays before passing the call on, since they belong to the caller and the tests
  // compare them after later frames have been drawn. The translation is passed on but not kept, so
  // a shift made by it alone shows in the pixels and not in `calls`.
  void RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                      Rml::TextureHandle texture, const Rml::Vector2f& translation) override {
    Call call;
    call.texture = texture;
    call.vertices.assign(vertices, vertices + num_vertices);
    call.indices.assign(indices, indices + num_indices);
    calls.push_back(std::move(call));
    SoftwareRenderInterface::RenderGeometry(vertices, num_vertices, indices, num_indices, texture, translation);
  }
  struct Call {
    Rml::TextureHandle texture = 0;
    std::vector<Rml::Vertex> vertices;
    std::vector<int> indices;
  };
  std::vector<Call> calls;
};

// Compares the bytes, so two vertices match only when each value has the same bits. The empty
// check keeps memcmp from getting a null pointer, which data() may return for an empty vector.
bool SameVertices(const std::vector<Rml::Vertex>& a, const std::vector<Rml::Vertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Rml::Vertex)) == 0);
}

// Same calls with the same vertices and indices; texture handles compared
// only when `textures` (two interfaces number their textures apart).
::testing::AssertionResult SameCalls(const std::vector<RecordingInterface::Call>& a,
                                     const std::vector<RecordingInterface::Call>& b, bool textures = true) {
  // Checked first so that b[i] exists for each i below. The result names the first difference
  // found.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " calls against " << b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    if (textures && a[i].texture != b[i].texture) return ::testing::AssertionFailure() << "texture of call " << i;
    if (!SameVertices(a[i].vertices, b[i].vertices)) return ::testing::AssertionFailure() << "vertices of call " << i;
    if (a[i].indices != b[i].indices) return ::testing::AssertionFailure() << "indices of call " << i;
  }
  return ::testing::AssertionSuccess();
}

// Generation counts of every element, DOM and not, by element.
std::map<const Rml::Element*, unsigned> BuildCounts(const Rml::Element* root) {
  std::map<const Rml::Element*, unsigned> counts;
  std::function<void(const Rml::Element*)> walk = [&](const Rml::Element* e) {
    counts[e] = e->GetGeometryBuildCount();
    // `true` includes children outside the DOM, such as the parts of a scrollbar, so a piece
    // regenerated there is not missed.
    for (int i = 0; i < e->GetNumChildren(true); ++i) walk(e->GetChild(i));
  };
  walk(root);
  return counts;
}

// Elements whose count grew since `before` (new elements count as grown).
std::vector<const Rml::Element*> Regenerated(const std::map<const Rml::Element*, unsigned>& before,
                                             const Rml::Element* root) {
  // Walks the tree as it is now, so an element removed since `before` is not reported. The result
  // follows the map's order, which is by address; the tests here expect at most one element, so
  // the order cannot matter to them.
  std::vector<const Rml::Element*> grown;
  for (const auto& [e, count] : BuildCounts(root)) {
    auto it = before.find(e);
    if (it == before.end() || count > it->second) grown.push_back(e);
  }
  return grown;
}

// The tests lean on these values. Eight rows of at least 30 px need 240 px or more in a list of
// 120 px, so it overflows and gets a scrollbar. The red part e0 of the text colour is how the
// atlas test finds text vertices among the recorded ones.
const char* const kStyle = R"(
body { font-size: 16px; line-height: 20px; background-color: #182030; width: 100%; height: 100%; color: #e0e0e0; }
div { display: block; }
.list { height: 120px; overflow-y: auto; border: 1px #ffffff40; border-radius: 6px; }
.row { height: 30px; padding: 2px 8px; border-bottom: 1px #ffffff20; }
.option { display: inline-block; padding: 0 6px; border: 1px #ffffff60; border-radius: 4px; }
.option:hover { background-color: #ffffff30; }
.floater { position: relative; left: 10px; width: 40px; height: 20px; background-color: #3060c0; }
scrollbarvertical { width: 10px; }
scrollbarvertical slidertrack { background: #ffffff; opacity: 0.05; }
scrollbarvertical sliderbar { border-radius: 5px; background: #ffffff; opacity: 0.3; }
.picked { background-color: #40a040; }
input { display: block; width: 80px; height: 20px; }
)";

std::string Markup() {
  std::string m = "<div class=floater id=floater>Move</div><div class=list id=list>";
  for (int r = 0; r < 8; ++r)
    m += "<div class=row>Row " + std::to_string(r) + " <span class=option id=option" + std::to_string(r) +
         ">Pick</span></div>";
  return m + "</div><img src='?/thumb' style='display: block; width: 16px; height: 16px;'/>";
}

// One document drawn into its own recording interface.
struct Scene {
  // Contexts are created and removed by name, so two scenes alive together need different names;
  // the tests draw a "fresh" one beside the scene under test. `name` is kept as a pointer, so the
  // string must outlive the scene, as a literal does.
  explicit Scene(const char* name) : name(name) {
    // Each image is 2 x 2 with four bytes per pixel, 16 in all, and has its own grey level, so
    // switching the source changes the pixels as well as the texture. The last two are what src
    // 'pic' means in the documents a/doc.rml and b/doc.rml.
    ri.AddImage("?/thumb", zrml_testing::Image{2, 2, std::vector<Rml::byte>(16, 255)});
    ri.AddImage("?/other", zrml_testing::Image{2, 2, std::vector<Rml::byte>(16, 128)});
    ri.AddImage("a/pic", zrml_testing::Image{2, 2, std::vector<Rml::byte>(16, 200)});
    ri.AddImage("b/pic", zrml_testing::Image{2, 2, std::vector<Rml::byte>(16, 60)});
    context = Rml::CreateContext(name, {240, 260});
    document = context->LoadDocumentFromMemory("<rml><head><style>" + std::string(kStyle) +
                                               "</style></head><body>" + Markup() + "</body></rml>");
    document->Show();
  }
  // The body runs while `ri` still exists: the context goes first with its document, then the
  // textures made for this interface. The members are destroyed afterwards.
  ~Scene() {
    Rml::RemoveContext(name);
    Rml::ReleaseTextures(&ri);
    Rml::TextureDatabase::BeginFrame(&ri);
  }
  // Draws one frame with an empty record, so `calls`, `draws` and the target describe this frame
  // alone. The render interface is global and two scenes may take turns, so it is set each time.
  // Update comes before Render so that changes made since the last frame are styled and laid out.
  // A failed Render ends this method, not the calling test.
  void Frame() {
    ri.calls.clear();
    ri.draws.clear();
    ri.Clear();
    Rml::SetRenderInterface(&ri);
    context->Update();
    ASSERT_TRUE(context->Render());
  }
  Rml::Element* Get(const char* id) { return document->GetElementById(id); }

  const char* name;
  RecordingInterface ri{240, 260};
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
};

class GeometryCache : public ::testing::Test {
protected:
  void SetUp() override {
    Rml::SetSystemInterface(&system);
    Rml::SetFontEngineInterface(&fonts);
  }
  // Scenes are locals of the test body, so by now the last render interface used is gone; the
  // reset drops the global pointer to it. `fonts` and `system` are members and still exist here.
  void TearDown() override {
    Rml::SetRenderInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
    Rml::SetSystemInterface(nullptr);
  }
  // Supplies the clock too: Advance moves time by hand, so the caret test needs no waiting.
  zrml_testing::TestSystemInterface system;
  zrml_testing::FixedFontEngine fonts;
};

TEST_F(GeometryCache, AnIdleFrameRepeatsTheCallsAndVerticesWithoutGeneratingAnything) {
  Scene scene("cache");
  scene.Frame();  // makes the scrollbar parts, so the next frame walks again
  scene.Frame();
  const auto first = scene.ri.calls;
  const auto first_draws = scene.ri.draws;
  ASSERT_GT(first.size(), 1u) << "the scene has a scissored list and an image";
  const auto counts = BuildCounts(scene.document);
  const unsigned walks = scene.context->GetPaintWalkCount();
  for (int frame = 0; frame < 2; ++frame) {
    scene.Frame();
    EXPECT_TRUE(SameCalls(first, scene.ri.calls));
    EXPECT_EQ(scene.ri.draws.size(), first_draws.size());
    for (size_t i = 0; i < std::min(first_draws.size(), scene.ri.draws.size()); ++i) {
      EXPECT_EQ(scene.ri.draws[i].scissor_enabled, first_draws[i].scissor_enabled) << "draw " << i;
      if (first_draws[i].scissor_enabled)
        EXPECT_TRUE(std::equal(first_draws[i].scissor, first_draws[i].scissor + 4, scene.ri.draws[i].scissor))
            << "draw " << i;
    }
  }
  EXPECT_TRUE(Regenerated(counts, scene.document).empty());
  EXPECT_EQ(scene.context->GetPaintWalkCount(), walks) << "the documents were not walked again";
  EXPECT_GT(scene.document->GetGeometryBuildCount(), 0u) << "the first frame generated the body's box";

  // Another render interface is drawn into by walking.
  RecordingInterface other(240, 260);
  other.AddImage("?/thumb", zrml_testing::Image{2, 2, std::vector<Rml::byte>(16, 255)});
  Rml::SetRenderInterface(&other);
  ASSERT_TRUE(scene.context->Render());
  // The frame that can be repeated belongs to the interface it was drawn into, so drawing into
  // this one adds a walk.
  EXPECT_EQ(scene.context->GetPaintWalkCount(), walks + 1);
  EXPECT_TRUE(SameCalls(first, other.calls, false));
  EXPECT_EQ(other.draws_with_unknown_texture, 0);
  Rml::ReleaseTextures(&other);
  Rml::TextureDatabase::BeginFrame(&other);
}

// Frames with nothing changed repeat the last one without walking the
// documents; each change below must still be drawn, exactly as a document
// drawn with the change in place from the start.
struct Change {
  const char* name;
  // May be null when the starting scene needs no additions; the test checks before calling. It
  // runs on both scenes, so it must work on the one passed in and nothing else.
  std::function<void(Scene&)> setup;  // before the first frame
  std::function<void(Scene&)> apply;
};

void PrintTo(const Change& change, std::ostream* os) { *os << change.name; }

class AfterRepeatedFrames : public GeometryCache, public ::testing::WithParamInterface<Change> {};

TEST_P(AfterRepeatedFrames, AChangeIsDrawnAsInADocumentDrawnWithItFromTheStart) {
  const Change& change = GetParam();
  Scene scene("repeated");
  if (change.setup) change.setup(scene);
  scene.Frame();
  scene.Frame();
  const unsigned walks = scene.context->GetPaintWalkCount();
  scene.Frame();
  // Without this the test would prove nothing: if idle frames walked anyway, the change would be
  // drawn whether or not it was noticed.
  ASSERT_EQ(scene.context->GetPaintWalkCount(), walks) << "the idle frame repeated the last one";
  const auto idle = scene.ri.calls;
  const zrml_testing::Image idle_pixels = scene.ri.Target();

  change.apply(scene);
  scene.Frame();
  // Calls and pixels are both compared because a change may show in just one of them; scissor and
  // translation are not part of a recorded call.
  EXPECT_FALSE(SameCalls(idle, scene.ri.calls) &&
               zrml_testing::Compare(scene.ri.Target(), idle_pixels, 0).differing_pixels == 0)
      << "the change shows";
  const auto changed = scene.ri.calls;
  const zrml_testing::Image changed_pixels = scene.ri.Target();

  Scene fresh("fresh");
  if (change.setup) change.setup(fresh);
  // Lays the document out without drawing it, because some changes need positions: Hover reads an
  // element's offset, and Scroll depends on how far the list's content overflows.
  fresh.context->Update();
  change.apply(fresh);
  fresh.Frame();
  EXPECT_TRUE(SameCalls(changed, fresh.ri.calls, false));
  EXPECT_EQ(zrml_testing::Compare(changed_pixels, fresh.ri.Target(), 0).differing_pixels, 0);

  // And the changed frame is repeated in turn.
  Rml::SetRenderInterface(&scene.ri);
  // These two frames may still settle, as at the start of the test; the third must repeat.
  scene.Frame();
  scene.Frame();
  const unsigned settled = scene.context->GetPaintWalkCount();
  scene.Frame();
  EXPECT_EQ(scene.context->GetPaintWalkCount(), settled);
  EXPECT_TRUE(SameCalls(changed, scene.ri.calls));
}

// A div holding `rml`, appended to `parent`.
Rml::Element* Append(Rml::Element* parent, const std::string& rml) {
  Rml::Element* e = parent->AppendChild(Rml::Factory::InstanceElement(nullptr, "div", "div", {}));
  e->SetInnerRML(rml);
  return e;
}

// Each entry is a name, a setup or null, and the change. The name becomes part of the test's name,
// so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Changes, AfterRepeatedFrames,
    ::testing::Values(
        Change{"LocalProperty", nullptr,
               [](Scene& s) { s.Get("option2")->SetProperty("background-color", "#ff0000"); }},
        Change{"Transform", nullptr, [](Scene& s) { s.Get("floater")->SetProperty("transform", "rotate(20deg)"); }},
        Change{"Class", nullptr, [](Scene& s) { s.Get("option1")->SetClass("picked", true); }},
        Change{"Hover", nullptr,
               [](Scene& s) {
                 const Rml::Vector2f at = s.Get("option2")->GetAbsoluteOffset() + Rml::Vector2f{3, 3};
                 s.context->ProcessMouseMove(int(at.x), int(at.y), 0);
               }},
        Change{"Scroll", nullptr, [](Scene& s) { s.Get("list")->SetScrollTop(37); }},
        Change{"InsetOnly", nullptr, [](Scene& s) { s.Get("floater")->SetProperty("left", "23px"); }},
        Change{"Text", nullptr,
               [](Scene& s) { dynamic_cast<Rml::ElementText*>(s.Get("floater")->GetChild(0))->SetText("Moved"); }},
        Change{"Append", nullptr, [](Scene& s) { Append(s.Get("list"), "<div class=row>Added</div>"); }},
        Change{"Remove", nullptr, [](Scene& s) { s.Get("list")->RemoveChild(s.Get("list")->GetChild(0)); }},
        Change{"ImageSource", nullptr,
               [](Scene& s) {
                 Rml::ElementList images;
                 s.document->GetElementsByTagName(images, "img");
                 images.at(0)->SetAttribute("src", "?/other");
               }},
        Change{"SourceUrl",
               [](Scene& s) {
                 // The src stays 'pic' while the address it is relative to changes: a/pic with
                 // grey 200 gives way to b/pic with grey 60. No attribute or style changes, so the
                 // document's address alone must cause a new drawing.
                 s.document->SetSourceURL("a/doc.rml");
                 Append(s.document, "<img src='pic' style='display: block; width: 16px; height: 16px;'/>");
               },
               [](Scene& s) { s.document->SetSourceURL("b/doc.rml"); }},
        Change{"TopLayer", nullptr, [](Scene& s) { s.Get("option3")->SetInTopLayer(true); }},
        Change{"UnfocusedFieldValue",
               [](Scene& s) { Append(s.document, "<input type=text id=field value=abc/>"); },
               [](Scene& s) { s.Get("field")->SetAttribute("value", "abcdef"); }},
        Change{"DocumentOrder",
               [](Scene& s) {
                 // A second document lies over part of the first. Pulling the first one to the
                 // front changes what is visible without changing the content of either.
                 Rml::ElementDocument* over = s.context->CreateDocument();
                 over->SetInnerRML("<div style='display: block; width: 60px; height: 60px; "
                                   "background-color: #c03030;'/>");
                 over->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
               },
               [](Scene& s) { s.document->PullToFront(); }},
        Change{"Hide", nullptr, [](Scene& s) { s.document->Hide(); }},
        Change{"Dimensions", nullptr, [](Scene& s) { s.context->SetDimensions({200, 260}); }},
        Change{"StyleSheet", nullptr,
               [](Scene& s) {
                 s.document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
                     std::string(kStyle) + ".row { background-color: #602020; }", "changed.rcss"));
               }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(GeometryCache, AFocusedTextFieldIsDrawnAgainEveryFrameForItsBlinkingCaret) {
  Scene scene("caret");
  Append(scene.document, "<input type=text id=field value=abc/>");
  scene.Frame();
  scene.Frame();
  const auto unfocused = scene.ri.calls;
  ASSERT_TRUE(scene.Get("field")->Focus());
  scene.Frame();
  const auto caret_on = scene.ri.calls;
  EXPECT_FALSE(SameCalls(unfocused, caret_on)) << "the caret shows";
  // 0.6 s after focus falls in the off part of the blink and 1.2 s in the next on part. A larger
  // step could skip a whole phase.
  system.Advance(0.6);
  scene.Frame();
  EXPECT_TRUE(SameCalls(unfocused, scene.ri.calls)) << "the caret blinked off";
  system.Advance(0.6);
  scene.Frame();
  EXPECT_TRUE(SameCalls(caret_on, scene.ri.calls)) << "and on again";

  // Once it loses focus, idle frames repeat again.
  scene.Get("field")->Blur();
  scene.Frame();
  EXPECT_TRUE(SameCalls(unfocused, scene.ri.calls));
  const unsigned walks = scene.context->GetPaintWalkCount();
  system.Advance(0.6);
  scene.Frame();
  EXPECT_EQ(scene.context->GetPaintWalkCount(), walks);
}

TEST_F(GeometryCache, AHoverChangeRegeneratesOnlyTheHoveredElementsPieces) {
  Scene scene("cache");
  scene.Frame();
  Rml::Element* option = scene.Get("option2");
  const Rml::Vector2f at = option->GetAbsoluteOffset() + Rml::Vector2f{3, 3};
  // The pointer enters the option and then leaves it for (230, 250), near the lower right corner
  // of the 240 x 260 context. Counts are taken anew in each pass, so each transition is measured
  // by itself.
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "hover" : "leave");
    const auto counts = BuildCounts(scene.document);
    scene.context->ProcessMouseMove(inside ? int(at.x) : 230, inside ? int(at.y) : 250, 0);
    scene.Frame();
    EXPECT_EQ(option->IsPseudoClassSet("hover"), inside);
    EXPECT_EQ(Regenerated(counts, scene.document), std::vector<const Rml::Element*>{option});
    EXPECT_EQ(option->GetGeometryBuildCount(), counts.at(option) + 1) << "its background and borders: one piece";

    // The same as a document drawn in that state from the start.
    Scene fresh("fresh");
    fresh.context->Update();
    fresh.context->ProcessMouseMove(inside ? int(at.x) : 230, inside ? int(at.y) : 250, 0);
    fresh.Frame();
    EXPECT_TRUE(SameCalls(scene.ri.calls, fresh.ri.calls, false));
  }
}

// Move-only changes draw the moved pieces under a new translation: the
// result equals a document drawn with the change in place from the start.
struct Move {
  const char* name;
  const char* moved;  // id of the element whose subtree moves
  std::function<void(Scene&)> apply;
  // When true, the scroll container itself is expected among the regenerated elements; its rows
  // are not.
  bool container_regenerates;  // the scroll container's scrollbar moves
};

void PrintTo(const Move& move, std::ostream* os) { *os << move.name; }

class MoveOnly : public GeometryCache, public ::testing::WithParamInterface<Move> {};

TEST_P(MoveOnly, ReusesThePiecesUnderANewTranslation) {
  const Move& move = GetParam();
  Scene scene("moved");
  scene.Frame();
  const auto counts = BuildCounts(scene.document);
  move.apply(scene);
  scene.Frame();

  Rml::Element* moved = scene.Get(move.moved);
  // Stays empty unless the container regenerates. An inset change leaves it empty even for the
  // moved element: its own box and text are reused as well.
  std::vector<const Rml::Element*> expected;
  if (move.container_regenerates) expected.push_back(moved);
  EXPECT_EQ(Regenerated(counts, scene.document), expected) << "nothing inside the moved subtree was generated";

  Scene fresh("fresh");  // drawn once, with the change in place from the start
  fresh.context->Update();
  move.apply(fresh);
  fresh.Frame();
  EXPECT_TRUE(SameCalls(scene.ri.calls, fresh.ri.calls, false));
  EXPECT_TRUE(zrml_testing::Compare(scene.ri.Target(), fresh.ri.Target(), 0).differing_pixels == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MoveOnly,
    ::testing::Values(Move{"Scroll", "list", [](Scene& s) { s.Get("list")->SetScrollTop(37); }, true},
                      Move{"InsetOnly", "floater", [](Scene& s) { s.Get("floater")->SetProperty("left", "23px"); },
                           false}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

// Fixed metrics with glyphs on one atlas page per handle; the test changes a
// handle's version as a font engine does when it adds glyphs to its pages.
class PagedFontEngine : public zrml_testing::FixedFontEngine {
public:
  float GenerateString(Rml::FontFaceHandle handle, std::string_view text, Rml::Vector2f baseline,
                       Rml::Colourb colour, float letter_spacing, std::vector<Rml::GlyphQuad>& quads) override {
    // The vector may already hold quads from earlier calls, so only those added by the base call
    // are changed.
    const size_t first = quads.size();
    const float width = FixedFontEngine::GenerateString(handle, text, baseline, colour, letter_spacing, quads);
    for (size_t i = first; i < quads.size(); ++i) {
      // The base engine makes plain boxes with page -1. Page 0 sends them through a texture, and
      // the UVs span the whole white page, so they keep their shape and the text colour.
      quads[i].page = 0;
      quads[i].uv_min = {0, 0};
      quads[i].uv_max = {1, 1};
    }
    return width;
  }
  int GetVersion(Rml::FontFaceHandle handle) override { return versions[handle]; }
  int GetNumTexturePages(Rml::FontFaceHandle) override { return 1; }
  Rml::FontTexturePage GetTexturePage(Rml::FontFaceHandle, int) override {
    return {page.data(), {2, 2}};
  }
  std::map<Rml::FontFaceHandle, int> versions;
  std::vector<Rml::byte> page = std::vector<Rml::byte>(16, 255);
};

TEST_F(GeometryCache, AReplacedAtlasPageOrAReleasedImageRefreshesExactlyThePiecesUsingIt) {
  PagedFontEngine paged;
  Rml::SetFontEngineInterface(&paged);
  {
    Scene scene("atlas");
    // 24 px text needs another handle than the 16 px text of the rows, so the two texts use
    // different atlas pages.
    scene.document->AppendChild(Rml::Factory::InstanceElement(nullptr, "div", "div", {}))
        ->SetInnerRML("<div id=big style='font-size: 24px'>Big</div>");
    scene.Frame();
    scene.Frame();
    const Rml::Element* big_text = scene.Get("big")->GetChild(0);
    const Rml::Element* row_text = scene.Get("list")->GetChild(0)->GetChild(0);
    // Asking for the font of the 24 px text returns the handle that text already uses, so the test
    // can change the version of exactly that font.
    const Rml::FontFaceHandle big_font = paged.GetFontFaceHandle("", Rml::Style::FontStyle::Normal,
                                                                 Rml::Style::FontWeight::Normal, 24);
    const auto counts = BuildCounts(scene.document);
    // Searches the last frame's calls for a vertex in the text colour close to the start of the
    // text: for p = (10, 100) it accepts x from 10 to 12 and y from 96 to 112. Returns the texture
    // of the first call that has one, or 0 when none does, which the asserts below rule out for
    // the starting state.
    auto texture_of = [&](const Rml::Element* text) {
      // The first glyph: a vertex in the text colour at the start of the line.
      const Rml::Vector2f p = text->GetParentNode()->GetAbsoluteOffset(Rml::BoxArea::Content);
      for (const auto& call : scene.ri.calls)
        for (const Rml::Vertex& v : call.vertices)
          if (v.colour.red == 0xe0 && v.position.x >= p.x && v.position.x <= p.x + 2 && v.position.y >= p.y - 4 &&
              v.position.y <= p.y + 12)
            return call.texture;
      return Rml::TextureHandle(0);
    };
    const Rml::TextureHandle big_before = texture_of(big_text), row_before = texture_of(row_text);
    ASSERT_NE(big_before, 0u);
    ASSERT_NE(row_before, 0u);
    ASSERT_NE(big_before, row_before) << "one page per handle";

    ++paged.versions[big_font];  // the 24 px handle's pages changed
    scene.Frame();
    scene.Frame();
    EXPECT_EQ(Regenerated(counts, scene.document), std::vector<const Rml::Element*>{big_text}) << "only the text on the replaced page";
    EXPECT_NE(texture_of(big_text), big_before);
    EXPECT_EQ(texture_of(row_text), row_before);
    EXPECT_EQ(scene.ri.draws_with_unknown_texture, 0);

    // A released image is loaded again and only its element's piece refreshed.
    const auto after_atlas = BuildCounts(scene.document);
    Rml::ReleaseTexture("?/thumb", &scene.ri);
    scene.Frame();
    Rml::ElementList images;
    scene.document->GetElementsByTagName(images, "img");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Regenerated(after_atlas, scene.document), std::vector<const Rml::Element*>{images[0]});
    EXPECT_EQ(scene.ri.draws_with_unknown_texture, 0);
    // Once for the first drawing and once after the release; a higher count would mean that frames
    // load it without need.
    EXPECT_EQ(std::count(scene.ri.loaded_sources.begin(), scene.ri.loaded_sources.end(), "?/thumb"), 2);
  }
  Rml::GlyphAtlas::Clear();
}

}  // namespace
