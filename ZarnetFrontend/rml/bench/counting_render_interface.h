#pragma once
// What the benchmarks draw into: counts what reaches the render interface and
// draws nothing, so only the engine's drawing work is measured.

#include <zrml/Core.h>

namespace zrml_bench {

class CountingRenderInterface : public Rml::RenderInterfaceCompatibility {
public:
  void RenderGeometry(Rml::Vertex*, int num_vertices, int*, int, Rml::TextureHandle, const Rml::Vector2f&) override {
    ++calls;
    vertices += num_vertices;
  }
  void EnableScissorRegion(bool) override {}
  void SetScissorRegion(int, int, int, int) override {}
  bool LoadTexture(Rml::TextureHandle&, Rml::Vector2i&, const Rml::String&) override { return false; }
  bool GenerateTexture(Rml::TextureHandle& handle, const Rml::byte*, const Rml::Vector2i&) override {
    handle = ++last;
    return true;
  }
  void ReleaseTexture(Rml::TextureHandle) override {}
  void SetTransform(const Rml::Matrix4f*) override {}
  int calls = 0;
  long vertices = 0;
  Rml::TextureHandle last = 1;
};

}  // namespace zrml_bench
