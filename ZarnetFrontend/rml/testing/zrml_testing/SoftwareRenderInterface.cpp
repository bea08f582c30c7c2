/*
 * Draws textured, vertex-coloured triangles into an RGBA image in memory and compares such images
 * with stored PNG files, so rendering can be checked without a graphics device. Textures come from
 * images registered by source name or from raw pixels, and are kept under handles that
 * RenderGeometry looks up. It passes the triangles to DrawTriangle, which applies the transform
 * and scissor set beforehand and blends over what the target already holds, so call order matters.
 * Requests and draws are also logged for tests to inspect. CompareWithGolden judges a finished
 * image, or rewrites the stored one when the environment asks for it.
 */
#include "SoftwareRenderInterface.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zrml_testing {

using Rml::byte;
using Rml::Colourb;
using Rml::Vector2f;

Colourb Image::At(int x, int y) const {
  // Outside the image reads as transparent black. Inside, rows run one after another with four
  // bytes a pixel: in an image 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const byte* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::optional<Image> DecodeImage(const std::vector<byte>& bytes) {
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb expand any source to four channels, so the copy below can count on
  // width * height * 4 bytes whatever `channels` reports.
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) return std::nullopt;
  Image image{w, h, std::vector<byte>(pixels, pixels + size_t(w) * size_t(h) * 4)};
  stbi_image_free(pixels);
  return image;
}

std::optional<Image> ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes);
}

bool WritePng(const Image& image, const std::string& path) {
  // The last argument is the row stride in bytes; rows are packed without padding.
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

ImageDifference Compare(const Image& actual, const Image& expected, int tolerance) {
  ImageDifference d;
  if (actual.width != expected.width || actual.height != expected.height) {
    // With different sizes no pixels are compared, so the other fields keep their defaults and
    // callers must test this flag first.
    d.size_mismatch = true;
    return d;
  }
  // A pixel counts once, by its worst channel, alpha included. With tolerance 2, channel
  // differences of 1, 3, 0 and 0 give worst = 3 and one differing pixel; max_delta also takes in
  // differences within the tolerance.
  for (size_t i = 0; i < actual.rgba.size(); i += 4) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
    d.max_delta = std::max(d.max_delta, worst);
    d.differing_pixels += worst > tolerance;
  }
  return d;
}

GoldenResult CompareWithGolden(const Image& actual, const std::string& golden_path, int tolerance,
                               double max_fraction) {
  const char* update = std::getenv("ZRML_UPDATE_GOLDENS");
  // Exactly "1" switches to writing. The comparison is then skipped, and the result is a success
  // unless the file cannot be written.
  if (update && std::string(update) == "1") {
    if (!WritePng(actual, golden_path)) return {false, "could not write golden " + golden_path};
    return {true, "golden " + golden_path + " written"};
  }
  auto fail = [&](const std::string& why) {
    // A fixed name in the shared temporary folder would meet another run's
    // (or user's) file there.
    std::error_code error;
    // This overload reports failure through `error` instead of throwing, so it is tested before
    // mkdtemp runs. mkdtemp replaces the X's in place, which is why it gets the string's own
    // buffer and why `folder` holds the real name afterwards.
    std::string folder = (std::filesystem::temp_directory_path(error) / "zrml-actual-XXXXXX").string();
    if (error || mkdtemp(folder.data()) == nullptr) {
      return GoldenResult{false, why + "; no folder for the rendering (" + folder + ")", ""};
    }
    const std::string actual_path =
        (std::filesystem::path(folder) / (std::filesystem::path(golden_path).stem().string() + ".actual.png")).string();
    if (!WritePng(actual, actual_path)) {
      // Without a picture the folder is of no use, so it goes too, and the path in the result
      // stays empty.
      std::filesystem::remove_all(folder, error);
      return GoldenResult{false, why + "; the rendering could not be written to " + actual_path, ""};
    }
    return GoldenResult{false, why + "; the rendering is in " + actual_path, actual_path};
  };
  std::optional<Image> expected = ReadPng(golden_path);
  if (!expected) return fail("golden " + golden_path + " is missing or unreadable");
  const ImageDifference d = Compare(actual, *expected, tolerance);
  if (d.size_mismatch)
    return fail("size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " differs from " +
                std::to_string(expected->width) + "x" + std::to_string(expected->height));
  // The limit itself still passes: for a 4x4 image and a fraction of 0.25, 4 differing pixels are
  // accepted and 5 fail.
  const double allowed = max_fraction * double(actual.width) * double(actual.height);
  if (double(d.differing_pixels) > allowed)
    return fail(std::to_string(d.differing_pixels) + " pixels differ (largest difference " +
                std::to_string(d.max_delta) + ")");
  return {true, ""};
}

SoftwareRenderInterface::SoftwareRenderInterface(int width, int height) {
  target_.width = width;
  target_.height = height;
  // Clear sizes the buffer from the target's dimensions, so they must be set first.
  Clear();
  // Handle 0 is opaque white, so multiplying by it leaves the plain vertex colour. Handle 1 is
  // transparent and stands for placeholder images: drawing with it leaves the target as it was.
  textures_[0] = Image{1, 1, {255, 255, 255, 255}};
  textures_[1] = Image{1, 1, {0, 0, 0, 0}};
}

void SoftwareRenderInterface::Clear() { target_.rgba.assign(size_t(target_.width) * size_t(target_.height) * 4, 0); }

void SoftwareRenderInterface::AddImage(const std::string& source, Image image) { images_[source] = std::move(image); }

// The result points at the stored image, so it must not be used after that texture is released.
const Image* SoftwareRenderInterface::TextureImage(Rml::TextureHandle handle) const {
  auto it = textures_.find(handle);
  return it == textures_.end() ? nullptr : &it->second;
}

void SoftwareRenderInterface::EnableScissorRegion(bool enable) { scissor_enabled_ = enable; }

// Kept as position and size, and applied only while the scissor is enabled.
void SoftwareRenderInterface::SetScissorRegion(int x, int y, int width, int height) {
  scissor_[0] = x;
  scissor_[1] = y;
  scissor_[2] = width;
  scissor_[3] = height;
}

bool SoftwareRenderInterface::LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                                          const Rml::String& source) {
  // Logged before the lookup, so failed requests show up as well.
  loaded_sources.push_back(source);
  auto it = images_.find(source);
  if (it == images_.end()) {
    if (!missing_images_load_as_placeholder) return false;
    texture_handle = 1;
    texture_dimensions = {1, 1};
    return true;
  }
  // Each load gets a new handle with its own copy of the pixels, so releasing one leaves other
  // loads of the same source usable.
  texture_handle = next_handle_++;
  textures_[texture_handle] = it->second;
  texture_dimensions = {it->second.width, it->second.height};
  return true;
}

bool SoftwareRenderInterface::GenerateTexture(Rml::TextureHandle& texture_handle, const byte* source,
                                              const Rml::Vector2i& dims) {
  ++generated_textures;
  // An empty texture succeeds with the built-in white handle and is still counted above. Otherwise
  // `source` must hold width * height * 4 bytes, which are copied.
  if (dims.x <= 0 || dims.y <= 0) {
    texture_handle = 0;
    return true;
  }
  texture_handle = next_handle_++;
  const size_t bytes = size_t(dims.x) * size_t(dims.y) * 4;
  textures_[texture_handle] = Image{dims.x, dims.y, std::vector<byte>(source, source + bytes)};
  return true;
}

void SoftwareRenderInterface::ReleaseTexture(Rml::TextureHandle texture) {
  released_textures.push_back(texture);
  // The built-in handles 0 and 1 survive a release, though the call is logged. Other handles are
  // forgotten, and later draws with them count as unknown.
  if (texture > 1) textures_.erase(texture);
}

void SoftwareRenderInterface::SetTransform(const Rml::Matrix4f* transform) {
  if (transform)
    transform_ = *transform;
  else
    transform_.reset();
}

void SoftwareRenderInterface::RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                             Rml::TextureHandle texture, const Rml::Vector2f& translation) {
  // Recorded before the texture lookup, with the state in force at this moment, so a draw that
  // paints nothing is still listed.
  draws.push_back({texture, num_vertices, num_indices, scissor_enabled_,
                   {scissor_[0], scissor_[1], scissor_[2], scissor_[3]}, transform_.has_value()});
  auto it = textures_.find(texture);
  if (it == textures_.end()) {
    ++draws_with_unknown_texture;
    return;
  }
  // One or two leftover indices at the end are ignored. A triangle with an index outside the
  // vertex array is skipped while the rest are still drawn.
  for (int i = 0; i + 2 < num_indices; i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= num_vertices || b >= num_vertices || c >= num_vertices) continue;
    DrawTriangle(vertices[a], vertices[b], vertices[c], it->second, translation);
  }
}

namespace {

struct P {
  float x, y;
};

// Evaluated from the lexicographically smaller end, so that a triangle
// sharing the edge in the other direction gets exactly the negated value and
// a pixel centre on the edge goes to exactly one of them.
float Edge(P a, P b, P p) {
  // The value is twice the signed area of a, b, p. For p = (0, 4), the edge (0, 0) to (4, 0) gives
  // 16, and the same edge reversed takes this branch and gives -16.
  if (a.x > b.x || (a.x == b.x && a.y > b.y)) return -((a.x - b.x) * (p.y - b.y) - (a.y - b.y) * (p.x - b.x));
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// With the winding used below (positive area, y down), top edges run right
// and left edges run up.
bool TopLeft(P a, P b) { return (b.y == a.y && b.x > a.x) || b.y < a.y; }

float Channel(byte v) { return float(v) / 255.f; }

// Bilinear filtering, with results from 0 to 1. Texel centres lie at half positions, hence the
// -0.5: in a texture 2 wide, u = 0.25 hits texel 0 exactly and u = 0.5 mixes both equally.
// Clamping the indices repeats the border texels for coordinates outside 0 to 1, and needs an
// image of at least 1x1.
void Sample(const Image& t, float u, float v, float out[4]) {
  const float x = u * float(t.width) - 0.5f, y = v * float(t.height) - 0.5f;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const int x0 = std::clamp(int(fx0), 0, t.width - 1), x1 = std::clamp(int(fx0) + 1, 0, t.width - 1);
  const int y0 = std::clamp(int(fy0), 0, t.height - 1), y1 = std::clamp(int(fy0) + 1, 0, t.height - 1);
  const Colourb c00 = t.At(x0, y0), c10 = t.At(x1, y0), c01 = t.At(x0, y1), c11 = t.At(x1, y1);
  const byte Colourb::*channels[4] = {&Colourb::red, &Colourb::green, &Colourb::blue, &Colourb::alpha};
  for (int c = 0; c < 4; ++c) {
    const float top = Channel(c00.*channels[c]) * (1 - fx) + Channel(c10.*channels[c]) * fx;
    const float bottom = Channel(c01.*channels[c]) * (1 - fx) + Channel(c11.*channels[c]) * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
}

}  // namespace

void SoftwareRenderInterface::DrawTriangle(const Rml::Vertex& va, const Rml::Vertex& vb, const Rml::Vertex& vc,
                                           const Image& texture, Vector2f translation) {
  auto project = [&](const Rml::Vertex& v) {
    // Translation comes before the transform, so it is itself transformed.
    float x = v.position.x + translation.x, y = v.position.y + translation.y;
    if (!transform_) return P{x, y};
    // The matrix is read by columns, with z taken as 0: elements 0, 4 and 12 make up x. A zero
    // divisor is replaced by 1 to avoid dividing by zero.
    const float* m = transform_->data;
    float px = m[0] * x + m[4] * y + m[12];
    float py = m[1] * x + m[5] * y + m[13];
    float pw = m[3] * x + m[7] * y + m[15];
    if (pw == 0) pw = 1;
    return P{px / pw, py / pw};
  };
  const Rml::Vertex* v[3] = {&va, &vb, &vc};
  P p[3] = {project(va), project(vb), project(vc)};
  float area = Edge(p[0], p[1], p[2]);
  // A triangle without area covers nothing, and `area` is a divisor further down.
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    // Both windings are drawn. Positions and vertices must be swapped together, or colours and
    // texture coordinates would belong to the wrong corners.
    std::swap(p[1], p[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }

  int min_x = 0, min_y = 0, max_x = target_.width, max_y = target_.height;  // half-open
  if (scissor_enabled_) {
    min_x = std::max(min_x, scissor_[0]);
    min_y = std::max(min_y, scissor_[1]);
    max_x = std::min(max_x, scissor_[0] + scissor_[2]);
    max_y = std::min(max_y, scissor_[1] + scissor_[3]);
  }
  const float lo_x = std::min({p[0].x, p[1].x, p[2].x}), hi_x = std::max({p[0].x, p[1].x, p[2].x});
  const float lo_y = std::min({p[0].y, p[1].y, p[2].y}), hi_y = std::max({p[0].y, p[1].y, p[2].y});
  // The bounding box only narrows the search; the edge tests decide coverage. The added 1 keeps
  // the upper bounds exclusive, and a box outside the target or scissor leaves the loops empty.
  min_x = std::max(min_x, int(std::floor(lo_x)));
  min_y = std::max(min_y, int(std::floor(lo_y)));
  max_x = std::min(max_x, int(std::ceil(hi_x)) + 1);
  max_y = std::min(max_y, int(std::ceil(hi_y)) + 1);

  // Entry e belongs to the edge opposite vertex e, in the same order as `w` below.
  const bool tl[3] = {TopLeft(p[1], p[2]), TopLeft(p[2], p[0]), TopLeft(p[0], p[1])};
  for (int y = min_y; y < max_y; ++y) {
    for (int x = min_x; x < max_x; ++x) {
      const P c{float(x) + 0.5f, float(y) + 0.5f};
      const float w[3] = {Edge(p[1], p[2], c), Edge(p[2], p[0], c), Edge(p[0], p[1], c)};
      bool inside = true;
      // A centre exactly on an edge counts only for top and left edges. Otherwise two triangles
      // sharing that edge would both blend there, and a translucent quad would show its diagonal.
      for (int e = 0; e < 3 && inside; ++e) inside = w[e] > 0 || (w[e] == 0 && tl[e]);
      if (!inside) continue;
      // Dividing by the whole area turns the edge values into vertex weights that sum to about 1;
      // at p[0] they are 1, 0, 0.
      const float l[3] = {w[0] / area, w[1] / area, w[2] / area};
      const float u = l[0] * v[0]->tex_coord.x + l[1] * v[1]->tex_coord.x + l[2] * v[2]->tex_coord.x;
      const float t = l[0] * v[0]->tex_coord.y + l[1] * v[1]->tex_coord.y + l[2] * v[2]->tex_coord.y;
      float src[4];
      Sample(texture, u, t, src);
      const byte Colourb::*channels[4] = {&Colourb::red, &Colourb::green, &Colourb::blue, &Colourb::alpha};
      for (int ch = 0; ch < 4; ++ch) {
        const float vertex = l[0] * Channel(v[0]->colour.*channels[ch]) + l[1] * Channel(v[1]->colour.*channels[ch]) +
                             l[2] * Channel(v[2]->colour.*channels[ch]);
        src[ch] *= vertex;
      }
      byte* dst = &target_.rgba[(size_t(y) * size_t(target_.width) + size_t(x)) * 4];
      const float sa = std::clamp(src[3], 0.f, 1.f);
      for (int ch = 0; ch < 3; ++ch) {
        // The source colour is multiplied by its alpha here, so over a cleared target the stored
        // colour ends up premultiplied: red (255, 0, 0, 128) is stored as (128, 0, 0, 128).
        const float out = std::clamp(src[ch], 0.f, 1.f) * sa + Channel(dst[ch]) * (1 - sa);
        dst[ch] = byte(std::lround(std::clamp(out, 0.f, 1.f) * 255));
      }
      const float out_a = sa + Channel(dst[3]) * (1 - sa);
      // Rounding to nearest, not truncating, lets a fully transparent source leave the stored
      // bytes unchanged.
      dst[3] = byte(std::lround(std::clamp(out_a, 0.f, 1.f) * 255));
    }
  }
}

}  // namespace zrml_testing
