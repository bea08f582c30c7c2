#pragma once
// Fonts: the interface layout and drawing use to measure and draw text, and
// the global entry points that load faces into the current engine.

#include <zrml/ComputedValues.h>
#include <zrml/Types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace Rml {

// A face at one pixel size; 0 is "no face".
using FontFaceHandle = std::uintptr_t;

// Vertical metrics in pixels at the handle's size. Ascent and descent are
// both positive distances from the baseline.
struct FontMetrics {
  int size = 0;
  float ascent = 0;
  float descent = 0;
  float line_gap = 0;
  float x_height = 0;
};

// One glyph to draw. Positions are in context pixels and not snapped: the
// drawing code snaps each quad to whole pixels.
struct GlyphQuad {
  Vector2f position;  // top-left
  Vector2f size;
  Vector2f uv_min;  // texture coordinates inside the page
  Vector2f uv_max;
  Colourb colour;
  int page = -1;  // texture page of the handle; -1 draws untextured (white)
};

// Pixels of one texture page of a handle: RGBA, white with the glyph
// coverage in alpha (straight alpha, as the render interface takes it).
struct FontTexturePage {
  const byte* data = nullptr;
  Vector2i dimensions;
};

class FontEngineInterface {
public:
  virtual ~FontEngineInterface() = default;

  // Loads every face of a font file. The family is the face's own family name;
  // the file stem is an alias. `weight` Auto takes the weight from the file;
  // variable fonts register each named instance as its own weight. Fallback
  // faces supply code points the chosen face lacks, in load order.
  virtual bool LoadFontFace(const String& file_name, bool fallback_face, Style::FontWeight weight) = 0;
  // Loads a face from memory (copied) under `family`.
  virtual bool LoadFontFace(const byte* data, std::size_t data_size, const String& family, Style::FontStyle style,
                            Style::FontWeight weight, bool fallback_face) = 0;

  // Family match is case-insensitive; the exact style is preferred and the
  // nearest weight chosen (ties go to the heavier face from 500 up, else to
  // the lighter). `size` is in whole pixels (at least 1). 0 when no loaded
  // face has the family.
  virtual FontFaceHandle GetFontFaceHandle(const String& family, Style::FontStyle style, Style::FontWeight weight,
                                           int size) = 0;
  virtual const FontMetrics& GetFontMetrics(FontFaceHandle handle) = 0;
  // Sum of the advances of the UTF-8 text, with `letter_spacing` added after
  // every code point.
  virtual float GetStringWidth(FontFaceHandle handle, std::string_view text, float letter_spacing) = 0;
  // Appends the quads of the text drawn with its baseline starting at
  // `baseline_origin`; returns the width (as GetStringWidth).
  virtual float GenerateString(FontFaceHandle handle, std::string_view text, Vector2f baseline_origin,
                               Colourb colour, float letter_spacing, std::vector<GlyphQuad>& quads) = 0;
  // Changes whenever the handle's texture pages changed (new glyphs).
  virtual int GetVersion(FontFaceHandle handle) = 0;
  virtual int GetNumTexturePages(FontFaceHandle) { return 0; }
  virtual FontTexturePage GetTexturePage(FontFaceHandle, int) { return {}; }
  // True when the handle's face or a fallback face draws the code point.
  virtual bool HasCodePoint(FontFaceHandle handle, char32_t code_point) = 0;
};

// The engine used by layout and drawing; the FreeType engine unless one is set.
void SetFontEngineInterface(FontEngineInterface* font_engine);
FontEngineInterface* GetFontEngineInterface();

// Loads a font file into the current engine. A missing or unreadable file is
// logged and returns false.
bool LoadFontFace(const String& file_name, bool fallback_face = false,
                  Style::FontWeight weight = Style::FontWeight::Auto);
bool LoadFontFace(const byte* data, std::size_t data_size, const String& family, Style::FontStyle style,
                  Style::FontWeight weight = Style::FontWeight::Auto, bool fallback_face = false);

// UTF-8 and case mapping used by text layout.
namespace StringUtilities {
// Decodes the code point at `pos` and advances it; malformed bytes decode as
// U+FFFD one byte at a time.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(String& out, char32_t code_point);
// Simple case mapping for Latin, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t ToUpper(char32_t code_point);
char32_t ToLower(char32_t code_point);
String ToUpper(std::string_view text);
String ToLower(std::string_view text);
// Upper-cases the first letter of every space-separated word.
String Capitalize(std::string_view text);
}  // namespace StringUtilities

}  // namespace Rml
