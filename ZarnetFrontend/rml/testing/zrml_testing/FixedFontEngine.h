#pragma once
// A font engine with fixed metrics for layout and pixel tests: every code
// point advances 0.5 em, ascent 0.8 em, descent 0.2 em, no line gap, x-height
// 0.5 em. Glyphs other than white space draw as solid untextured boxes of
// advance x em. Any family name is accepted, so tests load no font files.

#include <zrml/FontEngineInterface.h>

#include <map>
#include <tuple>

namespace zrml_testing {

using namespace Rml;

class FixedFontEngine : public Rml::FontEngineInterface {
public:
  bool LoadFontFace(const String&, bool, Style::FontWeight) override { return true; }
  bool LoadFontFace(const byte*, std::size_t, const String&, Style::FontStyle, Style::FontWeight, bool) override {
    return true;
  }

  FontFaceHandle GetFontFaceHandle(const String& family, Style::FontStyle style, Style::FontWeight weight,
                                   int size) override {
    if (size < 1) size = 1;
    auto key = std::make_tuple(family, style, static_cast<int>(weight), size);
    auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    FontMetrics m;
    m.size = size;
    m.ascent = 0.8f * float(size);
    m.descent = 0.2f * float(size);
    m.line_gap = 0;
    m.x_height = 0.5f * float(size);
    metrics_.push_back(m);
    return index_[key] = metrics_.size();
  }

  const FontMetrics& GetFontMetrics(FontFaceHandle handle) override {
    static const FontMetrics none;
    return handle == 0 || handle > metrics_.size() ? none : metrics_[handle - 1];
  }

  float GetStringWidth(FontFaceHandle handle, std::string_view text, float letter_spacing) override {
    std::vector<GlyphQuad>* none = nullptr;
    return Walk(handle, text, {}, {}, letter_spacing, none);
  }

  float GenerateString(FontFaceHandle handle, std::string_view text, Vector2f baseline_origin, Colourb colour,
                       float letter_spacing, std::vector<GlyphQuad>& quads) override {
    std::vector<GlyphQuad>* out = &quads;
    return Walk(handle, text, baseline_origin, colour, letter_spacing, out);
  }

  int GetVersion(FontFaceHandle) override { return 0; }
  bool HasCodePoint(FontFaceHandle handle, char32_t) override { return handle != 0; }

  // Number of GetStringWidth and GenerateString calls (layout caching tests).
  int measure_calls = 0;

private:
  static bool IsWhiteSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

  float Walk(FontFaceHandle handle, std::string_view text, Vector2f origin, Colourb colour, float letter_spacing,
             std::vector<GlyphQuad>* quads) {
    ++measure_calls;
    const FontMetrics& m = GetFontMetrics(handle);
    if (m.size == 0) return 0;
    const float advance = 0.5f * float(m.size);
    float pen = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      char32_t cp = StringUtilities::DecodeUtf8(text, pos);
      if (quads && !IsWhiteSpace(cp)) {
        GlyphQuad q;
        q.position = {origin.x + pen, origin.y - m.ascent};
        q.size = {advance, m.ascent + m.descent};
        q.colour = colour;
        q.page = -1;
        quads->push_back(q);
      }
      pen += advance + letter_spacing;
    }
    return pen;
  }

  std::map<std::tuple<String, Style::FontStyle, int, int>, FontFaceHandle> index_;
  std::vector<FontMetrics> metrics_;
};

}  // namespace zrml_testing
