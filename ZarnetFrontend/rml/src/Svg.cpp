/*
 * Draws SVG files into textures with librsvg and cairo and shares each texture among callers
 * asking for the same path, pixel size and render interface. Open reads and parses a file once,
 * and the cached handle then serves all sizes. GetRaster renders into one buffer, converts it in
 * place to straight RGBA and uploads it. Callers own the result; the cache holds weak pointers, so
 * letting go of the last reference queues the texture for release through TextureDatabase.
 */
#include <zrml/Core.h>
#include <zrml/Textures.h>

#include "Internal.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <map>
#include <tuple>

namespace Rml::Svg {

namespace {

// handle stays null for a file that could not be read or parsed, and info.valid is set only once
// there is a handle. The map entry owns the handle, which is released by ClearFiles or the state's
// destructor.
struct File {
  FileInfo info;
  RsvgHandle* handle = nullptr;
};

struct SvgState {
  std::map<String, File> files;
  std::map<std::tuple<String, int, int, RenderInterface*>, std::weak_ptr<const Raster>> rasters;
  int raster_count = 0;
  ~SvgState() {
    for (auto& [path, file] : files)
      if (file.handle) g_object_unref(file.handle);
  }
};

SvgState& State() {
  static SvgState s;
  return s;
}

// Replaces every case-insensitive "currentColor" with white; returns whether
// there was one.
bool WhitenCurrentColor(String& text) {
  static const String kName = "currentcolor";
  bool found = false;
  const String lower = Detail::ToLower(text);
  String out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = lower.find(kName); at != String::npos; at = lower.find(kName, at + kName.size())) {
    out.append(text, from, at - from);
    out += "#ffffff";
    from = at + kName.size();
    found = true;
  }
  out.append(text, from, String::npos);
  text = std::move(out);
  return found;
}

// Failures stay cached too, so a broken file is read and warned about once until ClearFiles. The
// returned reference stays good while other files are added, because std::map does not move its
// nodes.
File& Open(const String& path) {
  auto [it, inserted] = State().files.try_emplace(path);
  File& file = it->second;
  if (!inserted) return file;
  String text;
  if (!GetFileInterface()->LoadFile(path, text, FileKind::Image)) {
    Log::Message(Log::LT_WARNING, "SVG file \"%s\" could not be read", path.c_str());
    return file;
  }
  file.info.uses_current_color = WhitenCurrentColor(text);
  GError* error = nullptr;
  file.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (!file.handle) {
    Log::Message(Log::LT_WARNING, "SVG file \"%s\" is not valid: %s", path.c_str(),
                 error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return file;
  }
  // Set before the size is queried, since physical units depend on it: at 96 dpi a width of 1in
  // becomes 96 pixels.
  rsvg_handle_set_dpi(file.handle, 96.0);
  gdouble width = 0, height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(file.handle, &width, &height)) {
    file.info.intrinsic_size = {float(width), float(height)};
  } else {
    // Only a viewBox (or percentages): its size stands for the ratio.
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(file.handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox, &viewbox);
    if (has_viewbox) file.info.intrinsic_size = {float(viewbox.width), float(viewbox.height)};
  }
  file.info.valid = true;
  return file;
}

// Gives fully transparent pixels next to drawn ones the average colour of
// those neighbours: bilinear sampling of straight-alpha texels then fades an
// edge out in its own colour instead of darkening it towards black. Works in
// place: a pixel it changes keeps alpha 0, so it is never read as a
// neighbour, and no copy of the raster is needed.
void BleedIntoTransparent(byte* rgba, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
      if (rgba[at + 3] != 0) continue;
      unsigned sum[3] = {0, 0, 0}, count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t n = (size_t(ny) * size_t(width) + size_t(nx)) * 4;
          if (rgba[n + 3] == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += rgba[n + c];
          ++count;
        }
      if (count == 0) continue;
      // Integer average, rounded down: two drawn neighbours with red 200 and 101 give 301 / 2 =
      // 150. Alpha is left at 0, so the colour spreads by one pixel only.
      for (int c = 0; c < 3; ++c) rgba[at + size_t(c)] = byte(sum[c] / count);
    }
}

// Cairo's premultiplied native-endian ARGB words to straight RGBA bytes, in
// the same buffer (a 32-bit ARGB row is exactly width * 4 bytes).
void ToStraightRgbaInPlace(byte* pixels, int width, int height) {
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) {
    std::uint32_t p;
    // The word is copied out before its bytes are overwritten, which is what makes the in-place
    // conversion work.
    std::memcpy(&p, pixels + i * 4, 4);
    byte* out = pixels + i * 4;
    const unsigned a = p >> 24;
    if (a == 0) {
      std::memset(out, 0, 4);  // transparent black
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      const unsigned premultiplied = (p >> (16 - 8 * c)) & 0xFF;
      // Undoes the premultiplication, with a / 2 added for rounding: a channel of 64 at alpha 128
      // gives (16320 + 64) / 128 = 128. The minimum guards the byte in case a channel exceeds its
      // alpha.
      out[c] = byte(std::min(255u, (premultiplied * 255 + a / 2) / a));
    }
    out[3] = byte(a);
  }
  // Must run after the whole buffer is converted, because it averages straight colours of
  // neighbours on all sides.
  BleedIntoTransparent(pixels, width, height);
}

}  // namespace

// Loads the file on first use. The reference points into the cache and ends with ClearFiles.
const FileInfo& GetFileInfo(const String& path) { return Open(path).info; }

SharedPtr<const Raster> GetRaster(const String& path, Vector2i size, RenderInterface* render_interface) {
  if (!render_interface || size.x <= 0 || size.y <= 0) return nullptr;
  // One raster is one buffer of at most MaxRasterPixels * 4 bytes (128 MiB):
  // cairo draws into it and it is converted in place.
  if (size.x > MaxRasterSide || size.y > MaxRasterSide || std::int64_t(size.x) * size.y > MaxRasterPixels)
    return nullptr;
  auto key = std::make_tuple(path, size.x, size.y, render_interface);
  auto& rasters = State().rasters;
  // An entry whose raster has been dropped no longer locks, and the image is then drawn anew.
  if (auto found = rasters.find(key); found != rasters.end())
    if (auto shared = found->second.lock()) return shared;

  File& file = Open(path);
  if (!file.handle) return nullptr;
  std::vector<byte> pixels;
  try {
    pixels.assign(size_t(size.x) * size_t(size.y) * 4, 0);
  } catch (const std::bad_alloc&) {
    Log::Message(Log::LT_WARNING, "SVG file \"%s\" could not be drawn at %dx%d: out of memory", path.c_str(), size.x,
                 size.y);
    return nullptr;
  }
  // The surface borrows the vector's memory, so pixels must outlive it. The flush below makes sure
  // that all drawing has reached the buffer before it is read.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, size.x, size.y, size.x * 4);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, double(size.x), double(size.y)};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(file.handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (!drawn) {
    Log::Message(Log::LT_WARNING, "SVG file \"%s\" could not be drawn: %s", path.c_str(),
                 error ? error->message : "unknown error");
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_destroy(surface);
  ToStraightRgbaInPlace(pixels.data(), size.x, size.y);
  // Counts completed drawings, not live rasters: it rises even if the upload below fails, and
  // cache hits leave it alone.
  ++State().raster_count;

  TextureHandle texture = 0;
  if (!render_interface->GenerateTexture(texture, pixels.data(), size) || texture == 0) return nullptr;
  auto* raster = new Raster{texture, size};
  // The entry is erased only if it has expired, so a newer raster stored under the same key
  // survives. The texture goes to the deferred queue and is released by a later BeginFrame for
  // this interface.
  SharedPtr<const Raster> shared(raster, [key, render_interface](const Raster* r) {
    TextureDatabase::DeferRelease(r->texture, render_interface);
    auto& map = State().rasters;
    if (auto it = map.find(key); it != map.end() && it->second.expired()) map.erase(it);
    delete r;
  });
  rasters[key] = shared;
  return shared;
}

// An explicit image colour wins; otherwise a file using currentColor takes the text colour and
// others stay white. Opacity scales alpha alone: 255 at 0.5 is 127.5 and rounds to 128. The clamp
// keeps the result within a byte.
Colourb Tint(bool uses_current_color, Colourb color, Colourb image_color, bool has_image_color, float opacity) {
  Colourb c = uses_current_color && !has_image_color ? color : image_color;
  if (!uses_current_color && !has_image_color) c = Colourb(255, 255, 255, 255);
  const float a = float(c.alpha) * std::clamp(opacity, 0.f, 1.f);
  c.alpha = byte(std::lround(a));
  return c;
}

int RasterCount() { return State().raster_count; }

// Cached rasters are not touched: one that is still held keeps being returned for its key, even if
// the file has changed since.
void ClearFiles() {
  for (auto& [path, file] : State().files)
    if (file.handle) g_object_unref(file.handle);
  State().files.clear();
}

}  // namespace Rml::Svg
