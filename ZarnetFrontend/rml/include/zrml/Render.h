#pragma once
// Drawing: what elements paint with, the geometry of boxes, and the image
// elements.
//
// Context::Render walks the shown documents in paint order and hands every
// piece of geometry to one batcher: vertices are in context pixels with
// translation (0,0), and consecutive pieces with the same texture, transform
// and scissor go to the render interface as one RenderGeometry call. A frame
// with nothing drawn from changed since the last walked one repeats its
// calls without walking (Element::DirtyPaint, Painter::RepaintNextFrame).

#include <zrml/Element.h>
#include <zrml/FontEngineInterface.h>
#include <zrml/Interfaces.h>
#include <zrml/Textures.h>

#include <string_view>

namespace Rml {

namespace Detail {
class Frame;
struct PaintState;
}  // namespace Detail

// What an element's OnRender draws with. Every colour's alpha is multiplied
// by the element's effective opacity; the element's transform and clip apply.
class Painter {
public:
  RenderInterface* GetRenderInterface() const;
  // Own opacity times the ancestors'.
  float GetOpacity() const;
  // Solid rectangle in context pixels, edges snapped to whole pixels.
  void DrawRect(Vector2f position, Vector2f size, Colourb colour);
  // A texture stretched over the rectangle, multiplied by `colour`. Textures
  // that failed to load or are empty draw nothing.
  void DrawTexture(const TextureInfo& texture, Vector2f position, Vector2f size, Colourb colour);
  // Text with its baseline starting at `baseline`; glyph quads snap to whole pixels.
  void DrawText(FontFaceHandle font, std::string_view text, Vector2f baseline, Colourb colour,
                float letter_spacing = 0);
  // Clips this painter's later drawing to the rectangle (context pixels,
  // under the element's transform) as well.
  void ClipTo(Vector2f position, Vector2f size);
  // Drawing that changes on its own (a blinking caret): the next frame walks
  // the documents again rather than repeating this one.
  void RepaintNextFrame();

private:
  friend class Detail::Frame;
  Painter(Detail::Frame& frame, Detail::PaintState& state, Element* owner)
      : frame_(frame), state_(state), owner_(owner) {}
  Detail::Frame& frame_;
  Detail::PaintState& state_;
  Element* owner_;  // keeps the geometry this painter draws
};

// The element's own transform in context pixels: its primitives in order
// around transform-origin (in its border box), percentages of the border
// box. False when it has none.
bool GetElementTransform(Element* element, Matrix4f& out);
Matrix4f Multiply(const Matrix4f& a, const Matrix4f& b);  // a after b
Vector2f TransformPoint(const Matrix4f& m, Vector2f p);

// Geometry of a box: the background fills the padding box with the inner
// radii (outer radius minus the border width), the borders are drawn around
// it per side, so a translucent border never blends over the background.
struct BoxShape {
  Vector2f position;  // border box, context pixels
  Vector2f size;
  float widths[4] = {};      // top, right, bottom, left
  Colourb colours[4];        // per side
  Vector2f radii[4];         // top-left, top-right, bottom-right, bottom-left (x, y)
  Colourb background{0, 0, 0, 0};
};
// Appends the triangles of `shape` (colours' alpha times `opacity`).
// Edges snap to whole pixels, widths in (0,1) draw as 1 px, radii shrink
// when neighbouring ones exceed a side, and each corner takes
// clamp(radius / 2, 4, 32) segments.
void GenerateBoxGeometry(const BoxShape& shape, float opacity, std::vector<Vertex>& vertices,
                         std::vector<int>& indices);

// <img src="...">: the source's texture stretched over the content box,
// tinted by image-color. A source that cannot be loaded draws nothing (the
// texture database says so once).
class ElementImage : public Element {
public:
  explicit ElementImage(const String& tag) : Element(tag) {}
  void OnRender(Painter& painter) override;
};

// <svg src="...">: the file rasterised at the content box size, the raster
// shared by every element showing that file at that size. Colours follow
// Svg::Tint; colour changes never rasterise again, size changes do.
class ElementSVG : public Element {
public:
  explicit ElementSVG(const String& tag) : Element(tag) {}
  void OnRender(Painter& painter) override;

protected:
  void OnAttributeChange(const ElementAttributes& changed_attributes) override;

private:
  SharedPtr<const Svg::Raster> raster_;
  String raster_path_;
  RenderInterface* raster_interface_ = nullptr;
};

}  // namespace Rml
