#pragma once
// A render interface that draws on the CPU with the arithmetic of the UI
// renderer's direct path: texture sample (bilinear, clamped) times vertex
// colour, source-alpha blending into an 8-bit RGBA target cleared to
// transparent black, scissor, transforms, pixel centres at .5 and the
// top-left fill rule. It records every call so tests can check structure.

#include <zrml/Interfaces.h>

#include <map>
#include <optional>

namespace zrml_testing {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rml::byte> rgba;  // straight alpha, rows top to bottom
  Rml::Colourb At(int x, int y) const;
};

// Decodes a PNG (or any format stb_image reads) to RGBA; nullopt when invalid.
std::optional<Image> DecodeImage(const std::vector<Rml::byte>& bytes);
std::optional<Image> ReadPng(const std::string& path);
bool WritePng(const Image& image, const std::string& path);

struct ImageDifference {
  int differing_pixels = 0;  // pixels with a channel off by more than the tolerance
  int max_delta = 0;
  bool size_mismatch = false;
};
ImageDifference Compare(const Image& actual, const Image& expected, int tolerance);

// Compares a rendering with a golden PNG: at most `max_fraction` of the
// pixels may differ by more than `tolerance` in a channel. On failure the
// rendering is written as "<golden's stem>.actual.png" into a new folder of
// its own under the temporary folder, kept for a look, and the message names
// it. With ZRML_UPDATE_GOLDENS=1 in the environment the golden is (re)written
// instead; goldens are reviewed by eye before they are committed.
struct GoldenResult {
  bool ok = false;
  std::string message;
  std::string actual_path;  // the rendering written on failure; empty when none was
};
GoldenResult CompareWithGolden(const Image& actual, const std::string& golden_path, int tolerance = 2,
                               double max_fraction = 0.005);

class SoftwareRenderInterface : public Rml::RenderInterfaceCompatibility {
public:
  struct Draw {
    Rml::TextureHandle texture;
    int num_vertices;
    int num_indices;
    bool scissor_enabled;
    int scissor[4];
    bool transformed;
  };

  SoftwareRenderInterface(int width, int height);

  // Images LoadTexture finds by source.
  void AddImage(const std::string& source, Image image);
  // Unknown sources load as the 1x1 transparent placeholder (handle 1), as
  // the UI renderer does; with false they fail instead.
  bool missing_images_load_as_placeholder = true;

  void RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                      Rml::TextureHandle texture, const Rml::Vector2f& translation) override;
  void EnableScissorRegion(bool enable) override;
  void SetScissorRegion(int x, int y, int width, int height) override;
  bool LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                   const Rml::String& source) override;
  bool GenerateTexture(Rml::TextureHandle& texture_handle, const Rml::byte* source,
                       const Rml::Vector2i& source_dimensions) override;
  void ReleaseTexture(Rml::TextureHandle texture) override;
  void SetTransform(const Rml::Matrix4f* transform) override;

  const Image& Target() const { return target_; }
  Rml::Colourb Pixel(int x, int y) const { return target_.At(x, y); }
  void Clear();
  // Pixels of a live texture (generated or loaded); null when unknown.
  const Image* TextureImage(Rml::TextureHandle handle) const;
  int LiveTextures() const { return int(textures_.size()) - 2; }

  std::vector<Draw> draws;
  std::vector<std::string> loaded_sources;  // every LoadTexture call
  int generated_textures = 0;
  std::vector<Rml::TextureHandle> released_textures;
  // Draws that named a texture that is not (or no longer) live.
  int draws_with_unknown_texture = 0;

private:
  void DrawTriangle(const Rml::Vertex& a, const Rml::Vertex& b, const Rml::Vertex& c, const Image& texture,
                    Rml::Vector2f translation);

  Image target_;
  std::map<std::string, Image> images_;
  std::map<Rml::TextureHandle, Image> textures_;
  Rml::TextureHandle next_handle_ = 2;
  bool scissor_enabled_ = false;
  int scissor_[4] = {0, 0, 0, 0};
  std::optional<Rml::Matrix4f> transform_;
};

}  // namespace zrml_testing
