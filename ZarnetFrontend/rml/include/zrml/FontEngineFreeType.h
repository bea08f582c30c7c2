#pragma once
// The default font engine: FreeType faces, per-size handles, glyph atlas
// pages of 512x512 RGBA. No shaping and no kerning: one glyph per code point.

#include <zrml/FontEngineInterface.h>

#include <memory>

namespace Rml {

class FontEngineFreeType final : public FontEngineInterface {
public:
  static constexpr int kPageSize = 512;

  FontEngineFreeType();
  ~FontEngineFreeType() override;
  FontEngineFreeType(const FontEngineFreeType&) = delete;
  FontEngineFreeType& operator=(const FontEngineFreeType&) = delete;

  bool LoadFontFace(const String& file_name, bool fallback_face, Style::FontWeight weight) override;
  bool LoadFontFace(const byte* data, std::size_t data_size, const String& family, Style::FontStyle style,
                    Style::FontWeight weight, bool fallback_face) override;
  FontFaceHandle GetFontFaceHandle(const String& family, Style::FontStyle style, Style::FontWeight weight,
                                   int size) override;
  const FontMetrics& GetFontMetrics(FontFaceHandle handle) override;
  float GetStringWidth(FontFaceHandle handle, std::string_view text, float letter_spacing) override;
  float GenerateString(FontFaceHandle handle, std::string_view text, Vector2f baseline_origin, Colourb colour,
                       float letter_spacing, std::vector<GlyphQuad>& quads) override;
  int GetVersion(FontFaceHandle handle) override;
  int GetNumTexturePages(FontFaceHandle handle) override;
  FontTexturePage GetTexturePage(FontFaceHandle handle, int page) override;
  bool HasCodePoint(FontFaceHandle handle, char32_t code_point) override;

  // Weights registered for a family (lower-cased match), ascending; for tests
  // and diagnostics.
  std::vector<int> GetWeights(const String& family, Style::FontStyle style) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Rml
