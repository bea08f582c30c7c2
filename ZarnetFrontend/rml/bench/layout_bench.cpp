// Style and layout costs on a replica of a settings page: a header with six
// tabs, 23 option rows of 2–5 options with labels and descriptions, and a
// footer; about 1,100 elements at 1920x1080. Fixed font metrics, so only the
// engine's own work is measured.

#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>

#include "counting_render_interface.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A sheet without flex containers: tabs and options are inline blocks that flow in lines. Only
// .tab and .option react to the pointer. The namespace flexpages below has its own kSheet, which
// hides this one there.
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

// The ids row0 to row22 and the header placed first are relied on: benchmarks look up row5 and
// reach the first tab by child position.
std::string SettingsPage() {
  std::string m = "<div class=header>";
  for (int t = 0; t < 6; ++t) m += "<div class=tab style='tab-index: auto'>Tab " + std::to_string(t) + "</div>";
  m += "</div><div class=body><div class=list>";
  for (int r = 0; r < 23; ++r) {
    m += "<div class=row id=row" + std::to_string(r) + "><div class=label>Option number " + std::to_string(r) +
         "</div><div class=options>";
    // The count cycles with the row: row 0 has 2 options, row 3 has 5 and row 4 has 2 again, which
    // makes 79 options in 23 rows.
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

// One loaded page, ready to measure. The destructor removes the context before the fonts member
// goes away, so the engine does not keep a pointer to a dead font engine. The context name is
// fixed, so two of these must not exist at once; each benchmark keeps one as a local.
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
    // This first Update carries out the full style and layout pass, so timed loops that follow
    // start from a settled page.
    context->Update();
  }
  ~Page() {
    Rml::RemoveContext("bench");
    Rml::SetFontEngineInterface(nullptr);
  }
};

int CountElements(const Rml::Element* e) {
  int n = 1;
  // Passing true counts the children outside the normal DOM as well, such as scrollbars, and
  // GetChild uses the same numbering, so the loop reaches them.
  for (int i = 0; i < e->GetNumChildren(true); ++i) n += CountElements(e->GetChild(i));
  return n;
}

void BM_ColdStyleAndLayout(benchmark::State& state) {
  Page page;
  const std::string markup = SettingsPage();
  for (auto _ : state) {
    state.PauseTiming();
    // New markup replaces every element, so the timed Update finds no styles or boxes to reuse.
    // Parsing happens while the timer is paused and is not part of the result.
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
    // The flag is flipped by the assignment and then tested, so the first pass sets 90%, the next
    // 80% and so on; the value differs from the last one every time.
    row->SetProperty("width", (wide = !wide) ? "90%" : "80%");
    page.context->Update();
  }
}
BENCHMARK(BM_RelayoutAfterOneWidthChange)->Unit(benchmark::kMillisecond);

void BM_RestyleWholeDocument(benchmark::State& state) {
  Page page;
  bool on = false;
  for (auto _ : state) {
    // No rule in kSheet names dimmed, so the class change alters no computed value. What remains
    // is the cost of matching the styles again.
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
    // y moves in steps of 37 and wraps at 900, so the pointer goes to 117, 154 and so on down to
    // 968, then back up to 105. It stays between 80 and 979, inside the 1080 high context.
    page.context->ProcessMouseMove(300, 80 + (y = (y + 37) % 900), 0);
    page.context->Update();
  }
}
BENCHMARK(BM_HoverMoveAcrossRows)->Unit(benchmark::kMicrosecond);

using zrml_bench::CountingRenderInterface;

// Budget: at most 150 RenderGeometry calls and 40k vertices per frame.
void BM_RenderSettingsPage(benchmark::State& state) {
  Page page;
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  for (auto _ : state) {
    // Clearing the counts in each pass leaves the numbers of the last frame alone after the loop,
    // which is what a budget per frame is compared with.
    ri.calls = 0;
    ri.vertices = 0;
    page.context->Render();
  }
  state.counters["geometry_calls"] = ri.calls;
  state.counters["vertices"] = double(ri.vertices);
  // ri is declared after page and so is destroyed before it. The engine has to let go of ri here,
  // or ~Page would remove the context with a dangling render interface set.
  Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_RenderSettingsPage)->Unit(benchmark::kMicrosecond);

// The frame walked: one tab's colour changes every frame, so the documents
// are walked and only that tab's box is generated again.
void BM_RenderSettingsPageWalked(benchmark::State& state) {
  Page page;
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  Rml::Element* tab = page.document->GetChild(0)->GetChild(0);
  int frame = 0;
  for (auto _ : state) {
    tab->SetProperty("background-color", ++frame % 2 ? "#ffffff20" : "#ffffff40");
    ri.calls = 0;
    ri.vertices = 0;
    page.context->Render();
  }
  state.counters["geometry_calls"] = ri.calls;
  state.counters["vertices"] = double(ri.vertices);
  state.counters["walks"] = page.context->GetPaintWalkCount();
  Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_RenderSettingsPageWalked)->Unit(benchmark::kMicrosecond);

// Idle frames: Update and Render with nothing changed.
void RunIdleFrames(benchmark::State& state, Rml::Context* context) {
  // The interface lives only in this function, so it is withdrawn before returning; the caller's
  // page outlives it. Its counts are not reported.
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  for (auto _ : state) {
    context->Update();
    context->Render();
  }
  Rml::SetRenderInterface(nullptr);
}

void BM_IdleUpdateAndRender(benchmark::State& state) {
  Page page;
  RunIdleFrames(state, page.context);
}
BENCHMARK(BM_IdleUpdateAndRender)->Unit(benchmark::kMicrosecond);


// ---- Flex replicas: the settings page inside the modal, a mod list and a controls page ----

namespace flexpages {

// Rows have flex-shrink: 0 inside a .list whose height is limited and scrolls, so they keep their
// height and overflow; they are not squeezed to fit. .floater is positioned absolutely, so moving
// it by left does not push its neighbours.
const char* const kSheet = R"(
* { box-sizing: border-box; }
body { width: 100%; height: 100%; font-size: 18dp; line-height: 24dp; color: #f2f2f2; }
div, p, h1 { display: block; }
.fill { position: absolute; top: 0; right: 0; bottom: 0; left: 0; }
.wrapper { display: flex; position: absolute; top: 0; right: 0; bottom: 0; left: 0; padding: 64dp;
           align-items: center; justify-content: center; }
.frame { display: flex; position: relative; flex: 1 1 100%; flex-direction: column; width: 100%;
         max-width: 1920dp; height: 100%; margin: auto; border: 1dp #ffffff30; }
.header { display: flex; flex-direction: row; align-items: center; height: 72dp; padding: 0 8dp; gap: 8dp; }
.tab { display: flex; align-items: center; padding: 0 16dp; height: 56dp; }
.tab:hover { color: #ffffff; }
.body { display: flex; position: relative; flex: 1 1 auto; flex-direction: row; width: 100%; }
.list { display: flex; flex: 1 1 100%; flex-direction: column; min-height: 100%; max-height: 100%;
        overflow-y: auto; padding: 16dp; }
.row { display: flex; flex-direction: row; align-items: center; min-height: 56dp; padding: 8dp 16dp;
       border-bottom: 1dp #ffffff20; flex-shrink: 0; }
.label { flex: 1 1 100%; font-weight: bold; }
.options { display: flex; flex: 1 1 200%; flex-direction: row; gap: 8dp; }
.option { display: flex; align-items: center; padding: 4dp 12dp; border: 1dp #ffffff40; flex: 0 0 auto; }
.option:hover:not(:active) { background: #ffffff10; }
.track { position: relative; flex: 1 1 100%; height: 4dp; }
.handle { position: relative; width: 16dp; height: 16dp; margin: -6dp -8dp; }
.toggle { position: relative; width: 80dp; height: 40dp; flex: 0 0 auto; }
.floater { position: absolute; top: 4dp; width: 32dp; height: 32dp; }
.description { flex: 1 1 100%; padding: 16dp; overflow-y: auto; max-height: 100%; }
.footer { display: flex; flex-direction: row; height: 64dp; padding: 0 16dp; gap: 16dp; align-items: center; }
.bar { position: absolute; bottom: 0; margin: 0 auto; padding: 0 64dp; width: 100%; max-width: 2048dp;
       height: 64dp; display: flex; justify-content: flex-start; align-items: center; gap: 32dp; }
.entry { display: flex; flex-direction: row; align-items: center; height: 80dp; padding: 8dp; flex-shrink: 0; }
.thumb { flex: 0 0 64dp; height: 64dp; }
.text { display: flex; flex-direction: column; flex: 1 1 auto; padding-left: 16dp; }
.spacer { flex: 0 0 auto; }
.input-row { display: flex; flex-direction: row; align-items: center; height: 56dp; flex-shrink: 0; }
.icon { flex: 0 0 56dp; height: 56dp; }
.binding-label { flex: 1 1 300%; }
.bindings { display: flex; flex: 1 1 400%; gap: 8dp; }
.binding { display: flex; flex: 1 1 100%; height: 40dp; align-items: center; justify-content: center; }
)";

// The body goes between header and footer, while the action bar sits outside the frame at the
// bottom. The tab ids are needed by the pulse benchmark, which looks up tab0 and tab1.
std::string Modal(const std::string& body) {
  std::string m = "<div class=fill><div class=fill><div class=wrapper><div class=frame><div class=header>";
  for (int t = 0; t < 6; ++t) m += "<div class=tab id=tab" + std::to_string(t) + ">Tab " + std::to_string(t) + "</div>";
  m += "</div><div class=body>" + body + "</div><div class=footer>";
  for (int b = 0; b < 4; ++b) m += "<div class=option>Button</div>";
  m += "</div></div></div><div class=bar>";
  for (int b = 0; b < 4; ++b) m += "<div class=option>Action</div>";
  return m + "</div></div>";
}

// 12 radio rows of 2–5 options, 6 sliders, 4 toggles and a text row, and a description panel.
std::string SettingsBody() {
  std::string m = "<div class=list id=list>";
  for (int r = 0; r < 23; ++r) {
    m += "<div class=row id=row" + std::to_string(r) + "><div class=label>Option number " + std::to_string(r) +
         "</div><div class=options>";
    // The row number selects the kind: 0 to 11 are radio rows, 12 to 17 sliders, 18 to 21 toggles
    // and 22 the text field. The ids carry that number, so toggle19 exists but toggle5 does not.
    if (r < 12) {
      for (int o = 0; o < 2 + r % 4; ++o) {
        m += "<div class=option><span>Choice</span> <b>" + std::to_string(o) + "</b>";
        for (int k = 0; k < 6; ++k) m += "<span class=pad>.</span>";
        m += "</div>";
      }
    } else if (r < 18) {
      m += "<div class=track><div class=handle id=handle" + std::to_string(r) + " style='left: 40%'/></div>";
    } else if (r < 22) {
      m += "<div class=toggle><div class=floater id=toggle" + std::to_string(r) + " style='left: 4dp'/></div>";
    } else {
      m += "<div class=option>text field</div>";
    }
    m += "</div></div>";
  }
  m += "</div><div class=description>";
  for (int w = 0; w < 60; ++w) m += "word <b>bold</b> ";
  return m + "</div>";
}

std::string ModList() {
  std::string m = "<div class=list id=list>";
  // Every entry has a spacer before it and one more follows the last, so 50 entries have 51
  // spacers, spacer0 to spacer50. They are empty and take no height until a benchmark sets one.
  for (int i = 0; i < 50; ++i)
    m += "<div class=spacer id=spacer" + std::to_string(i) + "/><div class=entry><div class=thumb/><div class=text>"
         "<div>Mod name " + std::to_string(i) + "</div><div>A short description of the mod</div></div></div>";
  return m + "<div class=spacer id=spacer50/></div><div class=description>Details</div>";
}

// Each row is a flex container that holds a second one, .bindings, whose items are flex containers
// too, so a row's layout resolves three levels.
std::string ControlsPage() {
  std::string m = "<div class=list>";
  for (int i = 0; i < 24; ++i)
    m += "<div class=input-row id=input" + std::to_string(i) + "><div class=icon/><div class=binding-label>Input " +
         std::to_string(i) + "</div><div class=bindings><div class=binding>A</div><div class=binding>B</div>"
         "</div></div>";
  return m + "</div>";
}

// Built and torn down in the same order as Page, for the same reasons, but with the flex sheet and
// with the given body wrapped by Modal.
struct FlexPage {
  zrml_testing::FixedFontEngine fonts;
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;

  explicit FlexPage(const std::string& body) {
    Rml::SetFontEngineInterface(&fonts);
    context = Rml::CreateContext("flexbench", {1920, 1080});
    document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(kSheet, "flexbench.rcss"));
    document->SetInnerRML(Modal(body));
    document->Show();
    context->Update();
  }
  ~FlexPage() {
    Rml::RemoveContext("flexbench");
    Rml::SetFontEngineInterface(nullptr);
  }
};

// Budget: 3 ms.
void BM_ModalSettingsRelayoutAfterOneWidthChange(benchmark::State& state) {
  FlexPage page(SettingsBody());
  Rml::Element* row = page.document->GetElementById("row5");
  bool wide = false;
  for (auto _ : state) {
    row->SetProperty("width", (wide = !wide) ? "90%" : "80%");
    page.context->Update();
  }
  state.counters["elements"] = CountElements(page.document);
  state.counters["layouts"] = page.document->GetLayoutCount();
}
BENCHMARK(BM_ModalSettingsRelayoutAfterOneWidthChange)->Unit(benchmark::kMillisecond);

// Budget: 0.1 ms (the last frame's calls repeated without walking the documents).
void BM_ModalSettingsIdleUpdateAndRender(benchmark::State& state) {
  FlexPage page(SettingsBody());
  RunIdleFrames(state, page.context);
}
BENCHMARK(BM_ModalSettingsIdleUpdateAndRender)->Unit(benchmark::kMicrosecond);

// Budget: 0.3 ms. Three pulsing colours and one toggle floater moving by its left inset (no document layout).
void BM_ModalSettingsPulsesAndMovingToggle(benchmark::State& state) {
  FlexPage page(SettingsBody());
  CountingRenderInterface ri;
  Rml::SetRenderInterface(&ri);
  Rml::Element* pulses[3] = {page.document->GetElementById("tab0"), page.document->GetElementById("tab1"),
                             page.document->GetElementById("row3")};
  Rml::Element* toggle = page.document->GetElementById("toggle19");
  // Taken after the constructor's Update, so the reported difference covers the loop only; it
  // stays 0 as long as no frame triggers a document layout.
  const unsigned layouts = page.document->GetLayoutCount();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    const std::string alpha = std::to_string(frame % 255);
    for (Rml::Element* e : pulses) e->SetProperty("background-color", "rgba(255, 255, 255, " + alpha + ")");
    // left runs from 4dp to 43dp. The floater is 32dp wide, so its right edge reaches 75dp at most
    // and stays inside the 80dp toggle.
    toggle->SetProperty("left", std::to_string(4 + frame % 40) + "dp");
    page.context->Update();
    page.context->Render();
  }
  state.counters["layouts"] = page.document->GetLayoutCount() - layouts;
  Rml::SetRenderInterface(nullptr);
}
BENCHMARK(BM_ModalSettingsPulsesAndMovingToggle)->Unit(benchmark::kMicrosecond);

// Budget: 3 ms. One spacer of the 50-entry mod list changes height every frame.
void BM_ModListSpacerAnimationFrame(benchmark::State& state) {
  FlexPage page(ModList());
  Rml::Element* spacer = page.document->GetElementById("spacer20");
  int frame = 0;
  for (auto _ : state) {
    // The height grows by 1dp per frame to 127dp and drops to 0dp at frame 128. Entries below the
    // spacer shift each time, so the list has to be laid out again.
    spacer->SetProperty("height", std::to_string(++frame % 128) + "dp");
    page.context->Update();
  }
  state.counters["elements"] = CountElements(page.document);
}
BENCHMARK(BM_ModListSpacerAnimationFrame)->Unit(benchmark::kMillisecond);

void BM_ControlsPageRelayout(benchmark::State& state) {
  FlexPage page(ControlsPage());
  Rml::Element* row = page.document->GetElementById("input3");
  bool wide = false;
  for (auto _ : state) {
    // The sheet already gives the row 56dp, so the first pass sets 60dp; starting with 56dp would
    // change nothing. Rows do not shrink, so the 4dp move the rows below.
    row->SetProperty("height", (wide = !wide) ? "60dp" : "56dp");
    page.context->Update();
  }
  state.counters["elements"] = CountElements(page.document);
}
BENCHMARK(BM_ControlsPageRelayout)->Unit(benchmark::kMillisecond);

}  // namespace flexpages

}  // namespace
