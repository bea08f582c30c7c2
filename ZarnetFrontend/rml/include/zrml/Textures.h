#pragma once
// Textures the engine draws with: images named by source, glyph atlas pages
// of the font engine and SVG rasters, all through the render interface.
//
// Drawing code fetches textures every time it builds geometry (a lookup),
// never keeps a handle across frames, and calls BeginFrame before the
// frame's first draw so that replaced textures are released only once no
// draw recorded earlier can still use them.

#include <zrml/FontEngineInterface.h>
#include <zrml/Interfaces.h>

namespace Rml {

// Releases the texture loaded for `source` (as the element names it) and
// forgets it; an element still showing it loads it again on its next draw.
// Null uses the global render interface.
void ReleaseTexture(const String& source, RenderInterface* render_interface = nullptr);
// Releases every texture the engine holds in the render interface: images,
// glyph atlas pages and deferred releases. Call it before destroying a render
// interface (once no element shows an SVG through it).
void ReleaseTextures(RenderInterface* render_interface = nullptr);

struct TextureInfo {
  TextureHandle handle = 0;
  Vector2i dimensions;
  // A failed load or an empty texture: draw nothing (handle 0 would be white).
  bool Drawable() const { return dimensions.x > 0 && dimensions.y > 0; }
};

namespace TextureDatabase {
// Sources starting with "?" name images queued with the render interface and
// are passed on unchanged; absolute paths are kept; the rest are joined with
// the document's path by the system interface.
String ResolveSource(const String& source, const String& document_path);
// The texture of a resolved source, loaded through `LoadTexture` on first
// use. A failed load is remembered (and logged once) until ReleaseTexture.
TextureInfo Fetch(const String& resolved_source, RenderInterface* render_interface);
// Releases the textures whose release was deferred. Call before the first
// draw of every frame.
void BeginFrame(RenderInterface* render_interface);
// Releases `texture` at the next BeginFrame of `render_interface`.
void DeferRelease(TextureHandle texture, RenderInterface* render_interface);
}  // namespace TextureDatabase

namespace GlyphAtlas {
// The texture of one atlas page of a font handle, generated from the font
// engine's pixels and generated again whenever the handle's version changed
// (the replaced texture is released at the next BeginFrame). False when the
// page cannot be drawn.
bool GetPageTexture(FontEngineInterface* font_engine, FontFaceHandle handle, int page,
                    RenderInterface* render_interface, TextureHandle& texture);
// Forgets every page texture, releasing them at the next BeginFrame.
void Clear();
}  // namespace GlyphAtlas

// SVG images rasterised with librsvg.
namespace Svg {
struct FileInfo {
  bool valid = false;
  Vector2f intrinsic_size;          // pixels; 0 on an axis the file leaves open
  bool uses_current_color = false;  // the file mentions currentColor
};
// Reads and parses the file once; later calls reuse it.
const FileInfo& GetFileInfo(const String& path);

struct Raster {
  TextureHandle texture = 0;
  Vector2i dimensions;
};
// The largest raster: no side over 16384 pixels and at most 2^25 pixels
// (32 Mi, 128 MiB of RGBA; an 8K screen fits).
inline constexpr int MaxRasterSide = 16384;
inline constexpr std::int64_t MaxRasterPixels = std::int64_t(1) << 25;
// The file rasterised at `size` pixels (currentColor drawn white), shared by
// every caller asking for the same file, size and render interface. The
// texture is released (at the next BeginFrame) when the last holder drops
// it. Null when the file is unusable, the size is empty or over the limits
// above.
SharedPtr<const Raster> GetRaster(const String& path, Vector2i size, RenderInterface* render_interface);
// Vertex colour of an SVG: files using currentColor take image-color when the
// element specifies it, else color; other files keep their colours and are
// tinted by image-color only. Alpha is multiplied by `opacity`.
Colourb Tint(bool uses_current_color, Colourb color, Colourb image_color, bool has_image_color, float opacity);
// Number of rasterisations so far (tests check sharing and re-rasterising).
int RasterCount();
// Drops the parsed files (rasters stay while held).
void ClearFiles();
}  // namespace Svg

}  // namespace Rml
