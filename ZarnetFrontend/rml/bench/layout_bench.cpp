// Style and layout costs on a replica of a settings page: a header with six
// tabs, 23 option rows of 2–5 options with labels and descriptions, and a
// footer; about 1,100 elements at 1920x1080. Fixed font metrics, so only the
// engine's own work is measured.

#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kSheet = R"(
body { width: 100%; height: 100%; font-size: 20dp; line-height: 20dp; color: #f2f2f2; }
*, *:before, *:after { box-sizing: border-box; }
div, p, h1 { display: block; }
.tab { display: inline-block; padding: 8dp 16dp; margin-right: 4dp; }
.tab:hover { color: #ffffff; }
.row { padding: 8dp 16dp; border-bottom: 1dp #ffffff20; }
.row .label { width: 40%; font-weight: bold; }
.row .options { margin-left: 8dp; }
.option { display: inline-block; padding: 4dp 12dp; margin-right: 4dp; border: 1dp #ffffff40; }
.option:hover:not(:active) { background: #ffffff10; }
.description { padding: 16dp; white-space: normal; }
.footer .button { display: inline-block; padding: 8dp 24dp; }
)";

std::string SettingsPage() {
  std::string m = "<div class=header>";
  for (int t = 0; t < 6; ++t) m += "<div class=tab style='tab-index: auto'>Tab " + std::to_string(t) + "</div>";
  m += "</div><div class=body><div class=list>";
  for (int r = 0; r < 23; ++r) {
    m += "<div class=row id=row" + std::to_string(r) + "><div class=label>Option number " + std::to_string(r) +
         "</div><div class=options>";
    int options = 2 + r % 4;
    for (int o = 0; o < options; ++o) {
      m += "<div class=option style='tab-index: auto'><span>Choice</span> <b>" + std::to_string(o) + "</b>";
      for (int k = 0; k < 6; ++k) m += "<span class=pad>.</span>";
      m += "</div>";
    }
    m += "</div></div>";
  }
  m += "</div><div class=description>";
  for (int w = 0; w < 100; ++w) m += "word <b>bold</b> ";
  m += "</div></div><div class=footer>";
  for (int b = 0; b < 4; ++b) m += "<div class=button style='tab-index: auto'>Button</div>";
  m += "</div>";
  return m;
}

struct Page {
  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;

  Page() {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("bench", {1920, 1080});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(kSheet, "bench.rcss"));
    document->SetInnerRML(SettingsPage());
    document->Show();
    context->Update();
  }
  ~Page() {
    Rml::RemoveContext("bench");
    Rml::SetFontEngineInterface(nullptr);
  }
};

int CountElements(const Rml::Element* e) {
  int n = 1;
  for (int i = 0; i < e->GetNumChildren(true); ++i) n += CountElements(e->GetChild(i));
  return n;
}

void BM_ColdStyleAndLayout(benchmark::State& state) {
  Page page;
  const std::string markup = SettingsPage();
  for (auto _ : state) {
    state.PauseTiming();
    page.document->SetInnerRML(markup);
    state.ResumeTiming();
    page.context->Update();
  }
  state.counters["elements"] = CountElements(page.document);
}
BENCHMARK(BM_ColdStyleAndLayout)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterOneWidthChange(benchmark::State& state) {
  Page page;
  Rml::Element* row = page.document->GetElementById("row5");
  bool wide = false;
  for (auto _ : state) {
    row->SetProperty("width", (wide = !wide) ? "90%" : "80%");
    page.context->Update();
  }
}
BENCHMARK(BM_RelayoutAfterOneWidthChange)->Unit(benchmark::kMillisecond);

void BM_RestyleWholeDocument(benchmark::State& state) {
  Page page;
  bool on = false;
  for (auto _ : state) {
    page.document->SetClass("dimmed", on = !on);
    page.context->Update();
  }
}
BENCHMARK(BM_RestyleWholeDocument)->Unit(benchmark::kMillisecond);

void BM_IdleUpdate(benchmark::State& state) {
  Page page;
  for (auto _ : state) page.context->Update();
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

void BM_HoverMoveAcrossRows(benchmark::State& state) {
  Page page;
  int y = 0;
  for (auto _ : state) {
    page.context->ProcessMouseMove(300, 80 + (y = (y + 37) % 900), 0);
    page.context->Update();
  }
}
BENCHMARK(BM_HoverMoveAcrossRows)->Unit(benchmark::kMicrosecond);

// Counts what reaches the render interface and draws nothing, so only the
// engine's drawing work is measured.
class CountingRenderInterface : public Rml::RenderInterfaceCompatibility {
public:
  void RenderGeometry(Rml::Vertex*, int num_vertices, int*, int, Rml::TextureHandle, const Rml::Vector2f&) override {
    ++calls;
    vertices += num_vertices;
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  bool LoadTexture(Rml::TextureHandle&, Rml::Vector2i&, const Rml::String&) override { return false; }
  bool GenerateTexture(Rml::TextureHandle& handle, const Rml::byte*, const Rml::Vector2i&) override {
    handle = ++last;
    return true;
  }
  void ReleaseTexture(Rml::TextureHandle) override {}
  void SetTransform(const Rml::Matrix4f*) override {}
  int calls = 0;
  long vertices = 0;
  Rml::TextureHandle last = 1;
};

// Budget: at most 150 RenderGeometry calls and 40k vertices per frame.
void BM_RenderSettingsPage(benchmark::State& state) {
  Page page;
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  for (auto _ : state) {
    ri.calls = 0;
    ri.vertices = 0;
    page.context->Render();
  }
  state.counters["geometry_calls"] = ri.calls;
  state.counters["vertices"] = double(ri.vertices);
  Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_RenderSettingsPage)->Unit(benchmark::kMicrosecond);

void BM_IdleUpdateAndRender(benchmark::State& state) {
  Page page;
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  for (auto _ : state) {
    page.context->Update();
    page.context->Render();
  }
  Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_IdleUpdateAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace
