// What a large paste into a text field costs the UI thread: the frame that
// takes it (Ctrl+V, the context's update and render), the frames after it
// with the caret blinking, typing into the full field, and the memory the
// paste took (the peak resident set above what the process held before it)
// and kept once the field was emptied. The program's fonts (FreeType: Inter,
// Symbola as its fallback) on a render interface that keeps nothing, so the
// engine's own work is measured. Texts of 1, 4 and 16 MiB: words of ASCII,
// and every code point of the Basic Multilingual Plane over and over (a glyph
// of its own each, the fonts' worst case).

#include <zrml/Core.h>
#include <zrml/FontEngineFreeType.h>
#include <zrml_testing/TestSystemInterface.h>

#include <benchmark/benchmark.h>

#include "counting_render_interface.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char* const kPrimary = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const char* const kFallback = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Kibibytes of a /proc/self/status line ("VmRSS", "VmHWM").
long long StatusKiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line[length] == ':') return std::atoll(line.c_str() + length + 1);
  }
  return 0;
}

// From here on the peak resident set starts again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Words(size_t bytes) {
  const std::string words = "Brawlcrest graphics settings: resolution, frame rate, aspect ratio. ";
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text += words;
  text.resize(bytes);
  return text;
}

// Every code point from U+00A0 to U+FFFD but the surrogates, again and again.
std::string EveryCodePoint(size_t bytes) {
  std::string text;
  text.reserve(bytes + 4);
  for (char32_t cp = 0xA0; text.size() < bytes; cp = cp >= 0xFFFD ? 0xA0 : cp + 1) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    Rml::StringUtilities::AppendUtf8(text, cp);
  }
  return text;
}

using Clock = std::chrono::steady_clock;

struct Page {
  std::unique_ptr<Rml::FontEngineFreeType> fonts = std::make_unique<Rml::FontEngineFreeType>();
  zrml_testing::TestSystemInterface system;
  zrml_bench::CountingRenderInterface render;
  Rml::Context* context = nullptr;
  Rml::ElementFormControlInput* field = nullptr;
  bool ok = false;

  Page() {
    Rml::SetFontEngineInterface(fonts.get());
    Rml::SetSystemInterface(&system);
    Rml::SetRenderInterface(&render);
    ok = fonts->LoadFontFace(kPrimary, false, Rml::Style::FontWeight::Auto) &&
         fonts->LoadFontFace(kFallback, true, Rml::Style::FontWeight::Auto);
    context = Rml::CreateContext("paste", {1280, 960});
    Rml::ElementDocument* document = context->CreateDocument();
    document->SetStyleSheetContainer(Rml::Factory::InstanceStyleSheetString(
        "body { font-family: Inter; font-size: 24px; line-height: 28px; color: #f2f2f2 }"
        " input { display: block; width: 600px; padding: 8px; border: 2px #ffffff80 }",
        "paste.rcss"));
    document->SetInnerRML("<input id=field type=text/>");
    document->Show();
    field = dynamic_cast<Rml::ElementFormControlInput*>(document->GetElementById("field"));
    field->Focus();
    Frame();
  }
  ~Page() {
    Rml::RemoveContext("paste");
    Rml::SetRenderInterface(nullptr);
    Rml::SetSystemInterface(nullptr);
    Rml::SetFontEngineInterface(nullptr);
  }
  // Seconds.
  double Frame() {
    const auto start = Clock::now();
    context->Update();
    context->Render();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  double Keys(Rml::Input::KeyIdentifier key, int modifiers) {
    const auto start = Clock::now();
    context->ProcessKeyDown(key, modifiers);
    return std::chrono::duration<double>(Clock::now() - start).count() + Frame();
  }
};

// range(0): MiB; range(1): 0 words, 1 every code point.
void BM_PasteIntoAField(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) << 20;
  const std::string text = state.range(1) == 0 ? Words(bytes) : EveryCodePoint(bytes);
  double paste = 0, after = 0, typing = 0, held_kib = 0, peak_kib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Page page;
    if (!page.ok) {
      state.SkipWithError("Inter or Symbola is missing: run scripts/setup.sh");
      return;
    }
    page.system.clipboard = text;
    const long long before = StatusKiB("VmRSS");
    ResetPeak();
    state.ResumeTiming();
    paste = page.Keys(Rml::Input::KI_V, Rml::Input::KM_CTRL);
    state.PauseTiming();
    peak_kib = double(StatusKiB("VmHWM") - before);
    // Ten frames with the caret blinking, then a key typed into the full
    // field and one at its start.
    after = 0;
    for (int i = 0; i < 10; ++i) {
      page.system.Advance(0.25);
      after = std::max(after, page.Frame());
    }
    typing = page.Keys(Rml::Input::KI_BACK, 0);
    page.context->ProcessTextInput("x");
    typing = std::max(typing, page.Frame());
    page.Keys(Rml::Input::KI_HOME, 0);
    page.context->ProcessTextInput("x");
    typing = std::max(typing, page.Frame());
    page.Keys(Rml::Input::KI_A, Rml::Input::KM_CTRL);
    page.Keys(Rml::Input::KI_BACK, 0);
    held_kib = double(StatusKiB("VmRSS") - before);
    state.ResumeTiming();
  }
  state.counters["paste_frame_ms"] = paste * 1e3;
  state.counters["later_frame_ms"] = after * 1e3;
  state.counters["typing_frame_ms"] = typing * 1e3;
  state.counters["peak_MiB"] = peak_kib / 1024;
  state.counters["held_after_emptied_MiB"] = held_kib / 1024;
}
BENCHMARK(BM_PasteIntoAField)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"MiB", "every_code_point"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
