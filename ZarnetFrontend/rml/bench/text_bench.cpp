// Text costs: first use of the printable ASCII glyphs at three sizes
// (rasterisation into atlas pages) and measuring a 1 KiB string.

#include <zrml/FontEngineFreeType.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Two benchmarks share this font file but treat the engine's lifetime differently: the first
// builds a new engine in each iteration so its glyph work starts cold, the second keeps one engine
// and warms it before timing. Both load the file before requesting a handle by family name, so the
// path and that name must change together.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Covers 0x20 to 0x7E, 95 characters. The exclusive bound matters: with <= a signed 8-bit char
// could never pass 0x7F and end the loop.
std::string PrintableAscii() {
  std::string s;
  for (char c = 0x20; c < 0x7F; ++c) s += c;
  return s;
}

void BM_FirstUseOf95AsciiGlyphsAtThreeSizes(benchmark::State& state) {
  const std::string text = PrintableAscii();
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Rml::FontEngineFreeType>();
    if (!engine->LoadFontFace(kFont, false, Rml::Style::FontWeight::Auto)) {
      state.SkipWithError("DejaVu Sans is missing: run scripts/setup.sh");
      return;
    }
    std::vector<Rml::GlyphQuad> quads;
    // Room for 3 * 95 = 285 quads is set aside while the clock is paused, keeping vector growth
    // out of the timing.
    quads.reserve(3 * text.size());
    state.ResumeTiming();
    for (int size : {18, 24, 36}) {
      auto handle = engine->GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal,
                                              Rml::Style::FontWeight::Normal, size);
      engine->GenerateString(handle, text, {0, 40}, {255, 255, 255, 255}, 0, quads);
    }
    benchmark::DoNotOptimize(quads.data());
    state.PauseTiming();
    // Destroyed while paused, so teardown isn't counted.
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstUseOf95AsciiGlyphsAtThreeSizes)->Unit(benchmark::kMillisecond);

void BM_Measure1KiBString(benchmark::State& state) {
  Rml::FontEngineFreeType engine;
  if (!engine.LoadFontFace(kFont, false, Rml::Style::FontWeight::Auto)) {
    state.SkipWithError("DejaVu Sans is missing: run scripts/setup.sh");
    return;
  }
  auto handle = engine.GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal,
                                         Rml::Style::FontWeight::Normal, 24);
  std::string text;
  const std::string words = "Brawlcrest graphics settings: resolution, frame rate, aspect ratio. ";
  while (text.size() < 1024) text += words;
  // The phrase is 68 bytes, so 16 copies make 1088 and the cut leaves exactly 1024.
  text.resize(1024);
  engine.GetStringWidth(handle, text, 0);  // glyph metrics resolved once
  for (auto _ : state) benchmark::DoNotOptimize(engine.GetStringWidth(handle, text, 0.5f));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Measure1KiBString)->Unit(benchmark::kMicrosecond);

}  // namespace
