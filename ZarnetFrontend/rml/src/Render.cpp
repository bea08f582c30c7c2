// Drawing a context: paint order, opacity, clipping, transforms, the top
// layer and batching into RenderGeometry calls.

#include <zrml/Render.h>

#include "Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace Rml {
namespace Detail {

struct ClipRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // render-target pixels
  bool Empty() const { return !(x1 > x0) || !(y1 > y0); }
};

std::optional<ClipRect> Intersect(const std::optional<ClipRect>& a, const std::optional<ClipRect>& b) {
  if (!a) return b;
  if (!b) return a;
  return ClipRect{std::max(a->x0, b->x0), std::max(a->y0, b->y0), std::min(a->x1, b->x1), std::min(a->y1, b->y1)};
}

struct PaintState {
  float opacity = 1;
  int transform = -1;  // index into the frame's transforms; -1 is none
  std::optional<ClipRect> clip;             // applies to this element's own drawing
  std::optional<ClipRect> positioned_clip;  // what absolute descendants are clipped by
};

// Buffers kept between frames so that drawing allocates nothing once warm.
struct FrameBuffers {
  std::vector<Vertex> vertices, scratch_vertices;
  std::vector<int> indices, scratch_indices;
  std::vector<GlyphQuad> quads;
  std::vector<Element*> order;  // children being sorted by z-index, a stack shared by every level
  std::vector<std::uint8_t> layers;  // paint layer of each child, likewise
  std::vector<Matrix4f> transforms;
};

class Frame {
public:
  explicit Frame(RenderInterface* render_interface)
      : ri_(render_interface), buffers_(Buffers()), transforms_(buffers_.transforms),
        scratch_vertices_(buffers_.scratch_vertices), scratch_indices_(buffers_.scratch_indices),
        vertices_(buffers_.vertices), indices_(buffers_.indices) {
    transforms_.clear();
    vertices_.clear();
    indices_.clear();
    ri_->SetTransform(nullptr);
    ri_->EnableScissorRegion(false);
  }

  RenderInterface* Interface() const { return ri_; }
  std::vector<Vertex>& ScratchVertices() { return scratch_vertices_; }
  std::vector<int>& ScratchIndices() { return scratch_indices_; }
  std::vector<GlyphQuad>& Quads() { return buffers_.quads; }

  // Bounding box of a rectangle in context pixels under a transform, in target pixels.
  ClipRect Bounds(Vector2f position, Vector2f size, int transform) const {
    if (transform < 0) return {position.x, position.y, position.x + size.x, position.y + size.y};
    const Matrix4f& m = transforms_[size_t(transform)];
    const Vector2f corners[4] = {position, {position.x + size.x, position.y}, position + size,
                                 {position.x, position.y + size.y}};
    ClipRect r{1e30f, 1e30f, -1e30f, -1e30f};
    for (Vector2f c : corners) {
      const Vector2f p = TransformPoint(m, c);
      r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
    }
    return r;
  }

  void PaintDocument(ElementDocument* document) {
    top_layer_.clear();
    Paint(document, PaintState{});
    // Top-layer elements keep their opacity and transform but no ancestor clips them.
    for (size_t i = 0; i < top_layer_.size(); ++i) {
      auto [element, state] = top_layer_[i];
      state.clip.reset();
      state.positioned_clip.reset();
      painting_top_layer_ = element;
      Paint(element, state);
      painting_top_layer_ = nullptr;
    }
  }

  void Finish() {
    Flush();
    if (applied_transform_ != -1) ri_->SetTransform(nullptr);
    if (scissor_enabled_) ri_->EnableScissorRegion(false);
  }

  // Appends geometry in context pixels; `indices` refer to `vertices`.
  void Add(const Vertex* vertices, int num_vertices, const int* indices, int num_indices, TextureHandle texture,
           const PaintState& state) {
    if (num_vertices <= 0 || num_indices <= 0) return;
    std::optional<std::array<int, 4>> scissor;
    if (state.clip) {
      if (state.clip->Empty()) return;
      const int x0 = int(std::lround(state.clip->x0)), y0 = int(std::lround(state.clip->y0));
      const int x1 = int(std::lround(state.clip->x1)), y1 = int(std::lround(state.clip->y1));
      if (x1 <= x0 || y1 <= y0) return;
      scissor = std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
    }
    if (!indices_.empty() && (texture != texture_ || state.transform != transform_ || scissor != scissor_)) Flush();
    texture_ = texture;
    transform_ = state.transform;
    scissor_ = scissor;
    const int base = int(vertices_.size());
    vertices_.insert(vertices_.end(), vertices, vertices + num_vertices);
    for (int i = 0; i < num_indices; ++i) indices_.push_back(base + indices[i]);
  }

  void Flush() {
    if (indices_.empty()) return;
    if (transform_ != applied_transform_) {
      ri_->SetTransform(transform_ < 0 ? nullptr : &transforms_[size_t(transform_)]);
      applied_transform_ = transform_;
    }
    if (scissor_.has_value() != scissor_enabled_) {
      scissor_enabled_ = scissor_.has_value();
      ri_->EnableScissorRegion(scissor_enabled_);
    }
    if (scissor_ && scissor_ != applied_scissor_) {
      ri_->SetScissorRegion((*scissor_)[0], (*scissor_)[1], (*scissor_)[2], (*scissor_)[3]);
      applied_scissor_ = scissor_;
    }
    ri_->RenderGeometry(vertices_.data(), int(vertices_.size()), indices_.data(), int(indices_.size()), texture_,
                        Vector2f{0, 0});
    vertices_.clear();
    indices_.clear();
  }

private:
  static bool IsScrollbar(const Element* e) {
    return !e->IsDomElement() &&
           (e->GetTagName() == "scrollbarvertical" || e->GetTagName() == "scrollbarhorizontal");
  }

  void PaintText(ElementText* text, const PaintState& state) {
    const ComputedValues& cv = text->GetComputedValues();
    if (cv.visibility != Style::Visibility::Visible || text->GetFragments().empty()) return;
    Element* parent = text->GetParentNode();
    if (!parent) return;
    const ComputedValues& pcv = parent->GetComputedValues();
    FontEngineInterface* engine = GetFontEngineInterface();
    const int size = std::max(1, int(std::lround(pcv.font_size)));
    const FontFaceHandle font = engine->GetFontFaceHandle(pcv.font_family, pcv.font_style,
                                                          static_cast<Style::FontWeight>(pcv.font_weight), size);
    PaintState text_state = state;
    Painter painter(*this, text_state);
    const Vector2f scroll = text->GetAncestorScroll();  // fragments are layout positions
    for (const TextFragment& f : text->GetFragments())
      painter.DrawText(font, f.text, f.position - scroll, pcv.color, pcv.letter_spacing);
  }

  void Paint(Element* e, const PaintState& inherited) {
    if (auto* text = dynamic_cast<ElementText*>(e)) {
      PaintText(text, inherited);
      return;
    }
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None) return;
    if (e->IsInTopLayer() && painting_top_layer_ != e) {
      top_layer_.emplace_back(e, inherited);
      return;
    }
    PaintState state = inherited;
    if (cv.position == Style::Position::Absolute) state.clip = inherited.positioned_clip;
    else if (cv.position == Style::Position::Fixed) state.clip.reset();
    state.opacity = inherited.opacity * std::clamp(cv.opacity, 0.f, 1.f);
    if (state.opacity <= 0) return;  // opacity multiplies down: nothing below can show
    Matrix4f own;
    if (GetElementTransform(e, own)) {
      transforms_.push_back(inherited.transform < 0 ? own : Multiply(transforms_[size_t(inherited.transform)], own));
      state.transform = int(transforms_.size()) - 1;
    }
    const Box& box = e->GetBox();
    const Vector2f position = e->GetAbsoluteOffset(BoxArea::Border);
    const bool visible = cv.visibility == Style::Visibility::Visible;

    if (visible) {
      BoxShape shape;
      shape.position = position;
      shape.size = box.GetSize(BoxArea::Border);
      FillShape(shape, cv);
      scratch_vertices_.clear();
      scratch_indices_.clear();
      GenerateBoxGeometry(shape, state.opacity, scratch_vertices_, scratch_indices_);
      Add(scratch_vertices_.data(), int(scratch_vertices_.size()), scratch_indices_.data(),
          int(scratch_indices_.size()), 0, state);
    }

    // Children: clipped to the padding box when overflow is not visible.
    PaintState children = state;
    if (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible)
      children.clip = Intersect(state.clip, Bounds(position + box.GetPosition(BoxArea::Padding),
                                                   box.GetSize(BoxArea::Padding) - e->GetScrollbarSize(),
                                                   state.transform));
    children.positioned_clip = cv.position != Style::Position::Static ? children.clip : inherited.positioned_clip;

    // Paint order: negative z-index, in flow, positioned with z-index auto or 0, positive z-index.
    enum Layer { kNegative, kFlow, kPositioned, kPositive, kScrollbar };
    auto layer_of = [](Element* child) {
      if (IsScrollbar(child)) return kScrollbar;
      const ComputedValues& ccv = child->GetComputedValues();
      if (ccv.position == Style::Position::Static || dynamic_cast<ElementText*>(child)) return kFlow;
      if (ccv.z_index.is_auto || ccv.z_index.value == 0) return kPositioned;
      return ccv.z_index.value < 0 ? kNegative : kPositive;
    };
    const int num_children = e->GetNumChildren(true);
    bool any_z = false, any_positioned = false;
    std::vector<std::uint8_t>& layers = buffers_.layers;  // a stack shared by every level
    const size_t layers_base = layers.size();
    for (int i = 0; i < num_children; ++i) {
      const Layer layer = layer_of(e->GetChild(i));
      layers.push_back(layer);
      any_z |= layer == kNegative || layer == kPositive;
      any_positioned |= layer == kPositioned;
    }
    auto layer_at = [&](int i) { return Layer(layers[layers_base + size_t(i)]); };
    auto paint_sorted = [&](Layer which) {
      std::vector<Element*>& order = buffers_.order;
      const size_t base = order.size();
      for (int i = 0; i < num_children; ++i)
        if (layer_at(i) == which) order.push_back(e->GetChild(i));
      std::stable_sort(order.begin() + std::ptrdiff_t(base), order.end(), [](Element* a, Element* b) {
        return a->GetComputedValues().z_index.value < b->GetComputedValues().z_index.value;
      });
      for (size_t i = base; i < order.size(); ++i) Paint(order[i], children);
      order.resize(base);
    };
    if (any_z) paint_sorted(kNegative);
    for (int i = 0; i < num_children; ++i)
      if (layer_at(i) == kFlow) Paint(e->GetChild(i), children);
    if (any_positioned)
      for (int i = 0; i < num_children; ++i)
        if (layer_at(i) == kPositioned) Paint(e->GetChild(i), children);
    if (any_z) paint_sorted(kPositive);
    layers.resize(layers_base);
    if (visible) {
      PaintState hook_state = children;
      Painter painter(*this, hook_state);
      e->OnRender(painter);
    }
    if (visible) PaintScrollbars(e, state);
  }

  // The part `tag` of a scrollbar (made on first use, so that style sheets
  // style it): scrollbarvertical/-horizontal as a non-DOM child of the scroll
  // container, with slidertrack, sliderbar, sliderarrowdec and sliderarrowinc.
  static Element* ScrollbarPart(Element* container, const char* bar_tag, int part) {
    Element* bar = nullptr;
    for (int i = container->GetNumChildren(); i < container->GetNumChildren(true) && !bar; ++i)
      if (container->GetChild(i)->GetTagName() == bar_tag) bar = container->GetChild(i);
    if (!bar) {
      bar = container->AppendChild(Factory::InstanceElement(nullptr, bar_tag, bar_tag, {}), false);
      for (const char* tag : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"})
        bar->AppendChild(Factory::InstanceElement(nullptr, tag, tag, {}));
    }
    return bar->GetChild(part);
  }

  // Scrollbars go last inside their element, over its content and unclipped
  // by its own overflow: the track along the client area's far edge, the bar
  // max(track x client / extent, thickness) long at the scroll position.
  void PaintScrollbars(Element* e, const PaintState& state) {
    const Vector2f bars = e->GetScrollbarSize();
    if (bars.x <= 0 && bars.y <= 0) return;
    const Vector2f origin = e->GetAbsoluteOffset(BoxArea::Padding);
    const Vector2f client = e->GetBox().GetSize(BoxArea::Padding) - bars;
    const Vector2f extent{e->GetScrollWidth(), e->GetScrollHeight()};
    const Vector2f offset{e->GetScrollLeft(), e->GetScrollTop()};
    for (int axis = 0; axis < 2; ++axis) {
      const bool vertical = axis == 1;
      const float thickness = vertical ? bars.x : bars.y;
      if (thickness <= 0) continue;
      const float track = vertical ? client.y : client.x;
      const float view = track, full = vertical ? extent.y : extent.x, at = vertical ? offset.y : offset.x;
      const float max = std::max(full - view, 0.f);
      const float thumb = std::min(track, std::max(full > 0 ? track * view / full : track, thickness));
      const float thumb_start = max > 0 ? (track - thumb) * at / max : 0;
      const char* tag = vertical ? "scrollbarvertical" : "scrollbarhorizontal";
      const Element* scrollbar = ScrollbarPart(e, tag, 0)->GetParentNode();
      const float bar_opacity = state.opacity * std::clamp(scrollbar->GetComputedValues().opacity, 0.f, 1.f);
      auto draw = [&](Element* part, float start, float length) {
        const ComputedValues& pcv = part->GetComputedValues();
        BoxShape shape;
        shape.position = vertical ? Vector2f{origin.x + client.x, origin.y + start}
                                  : Vector2f{origin.x + start, origin.y + client.y};
        shape.size = vertical ? Vector2f{thickness, length} : Vector2f{length, thickness};
        FillShape(shape, pcv);
        scratch_vertices_.clear();
        scratch_indices_.clear();
        GenerateBoxGeometry(shape, bar_opacity * std::clamp(pcv.opacity, 0.f, 1.f), scratch_vertices_,
                            scratch_indices_);
        Add(scratch_vertices_.data(), int(scratch_vertices_.size()), scratch_indices_.data(),
            int(scratch_indices_.size()), 0, state);
      };
      draw(ScrollbarPart(e, tag, 0), 0, track);
      draw(ScrollbarPart(e, tag, 1), thumb_start, thumb);
    }
  }

  // Borders, radii and background of `cv` for a box already placed in `shape`.
  static void FillShape(BoxShape& shape, const ComputedValues& cv) {
    shape.widths[TOP] = cv.border_top_width;
    shape.widths[RIGHT] = cv.border_right_width;
    shape.widths[BOTTOM] = cv.border_bottom_width;
    shape.widths[LEFT] = cv.border_left_width;
    shape.colours[TOP] = cv.border_top_color;
    shape.colours[RIGHT] = cv.border_right_color;
    shape.colours[BOTTOM] = cv.border_bottom_color;
    shape.colours[LEFT] = cv.border_left_color;
    auto radius = [&](const Style::LengthPercentage& v) {
      if (v.type == Style::LengthPercentage::Length) return Vector2f{v.value, v.value};
      return Vector2f{v.value * shape.size.x / 100.f, v.value * shape.size.y / 100.f};
    };
    shape.radii[0] = radius(cv.border_top_left_radius);
    shape.radii[1] = radius(cv.border_top_right_radius);
    shape.radii[2] = radius(cv.border_bottom_right_radius);
    shape.radii[3] = radius(cv.border_bottom_left_radius);
    shape.background = cv.background_color;
  }

  static FrameBuffers& Buffers() {
    static FrameBuffers buffers;
    return buffers;
  }

  RenderInterface* ri_;
  FrameBuffers& buffers_;
  std::vector<Matrix4f>& transforms_;
  std::vector<std::pair<Element*, PaintState>> top_layer_;
  Element* painting_top_layer_ = nullptr;
  std::vector<Vertex>& scratch_vertices_;
  std::vector<int>& scratch_indices_;

  // The batch being collected and the state the render interface was last given.
  std::vector<Vertex>& vertices_;
  std::vector<int>& indices_;
  TextureHandle texture_ = 0;
  int transform_ = -1;
  std::optional<std::array<int, 4>> scissor_;
  int applied_transform_ = -1;
  bool scissor_enabled_ = false;
  std::optional<std::array<int, 4>> applied_scissor_;
};

}  // namespace Detail

// ---- Painter ----------------------------------------------------------------

namespace {

Colourb Faded(Colourb c, float opacity) {
  c.alpha = byte(std::lround(float(c.alpha) * std::clamp(opacity, 0.f, 1.f)));
  return c;
}

void Quad(std::vector<Vertex>& v, std::vector<int>& idx, Vector2f p0, Vector2f p1, Vector2f uv0, Vector2f uv1,
          Colourb c) {
  const size_t base = v.size(), at = idx.size();
  v.resize(base + 4);
  v[base] = {p0, c, uv0};
  v[base + 1] = {{p1.x, p0.y}, c, {uv1.x, uv0.y}};
  v[base + 2] = {p1, c, uv1};
  v[base + 3] = {{p0.x, p1.y}, c, {uv0.x, uv1.y}};
  idx.resize(at + 6);
  const int b = int(base);
  const int quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
  std::copy(quad, quad + 6, idx.begin() + std::ptrdiff_t(at));
}

Vector2f Snap(Vector2f p) { return {std::round(p.x), std::round(p.y)}; }

}  // namespace

RenderInterface* Painter::GetRenderInterface() const { return frame_.Interface(); }

float Painter::GetOpacity() const { return state_.opacity; }

void Painter::DrawRect(Vector2f position, Vector2f size, Colourb colour) {
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0) return;
  const Vector2f p0 = Snap(position), p1 = Snap(position + size);
  if (!(p1.x > p0.x) || !(p1.y > p0.y)) return;
  std::vector<Vertex>& v = frame_.ScratchVertices();
  std::vector<int>& idx = frame_.ScratchIndices();
  v.clear();
  idx.clear();
  Quad(v, idx, p0, p1, {0, 0}, {0, 0}, c);
  frame_.Add(v.data(), int(v.size()), idx.data(), int(idx.size()), 0, state_);
}

void Painter::DrawTexture(const TextureInfo& texture, Vector2f position, Vector2f size, Colourb colour) {
  if (!texture.Drawable()) return;  // handle 0 would draw white
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0) return;
  const Vector2f p0 = Snap(position), p1 = Snap(position + size);
  if (!(p1.x > p0.x) || !(p1.y > p0.y)) return;
  std::vector<Vertex>& v = frame_.ScratchVertices();
  std::vector<int>& idx = frame_.ScratchIndices();
  v.clear();
  idx.clear();
  Quad(v, idx, p0, p1, {0, 0}, {1, 1}, c);
  frame_.Add(v.data(), int(v.size()), idx.data(), int(idx.size()), texture.handle, state_);
}

void Painter::DrawText(FontFaceHandle font, std::string_view text, Vector2f baseline, Colourb colour,
                       float letter_spacing) {
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0 || font == 0) return;
  FontEngineInterface* engine = GetFontEngineInterface();
  std::vector<GlyphQuad>& quads = frame_.Quads();
  quads.clear();
  engine->GenerateString(font, text, baseline, c, letter_spacing, quads);
  std::vector<Vertex>& v = frame_.ScratchVertices();
  std::vector<int>& idx = frame_.ScratchIndices();
  v.clear();
  idx.clear();
  // Consecutive glyphs on one page go to the batch together.
  TextureHandle run_texture = 0;
  int run_page = -2;  // no run yet
  bool run_drawable = false;
  auto flush = [&] {
    if (!idx.empty()) frame_.Add(v.data(), int(v.size()), idx.data(), int(idx.size()), run_texture, state_);
    v.clear();
    idx.clear();
  };
  for (const GlyphQuad& q : quads) {
    if (q.page != run_page) {
      flush();
      run_page = q.page;
      run_texture = 0;
      run_drawable = q.page < 0 || GlyphAtlas::GetPageTexture(engine, font, q.page, frame_.Interface(), run_texture);
    }
    if (!run_drawable) continue;  // a page that cannot be drawn: skip its glyphs
    const Vector2f p0 = Snap(q.position);
    const Vector2f p1 = p0 + Snap(q.size);
    if (!(p1.x > p0.x) || !(p1.y > p0.y)) continue;
    Quad(v, idx, p0, p1, q.page >= 0 ? q.uv_min : Vector2f{0, 0}, q.page >= 0 ? q.uv_max : Vector2f{0, 0}, q.colour);
  }
  flush();
}

void Painter::ClipTo(Vector2f position, Vector2f size) {
  state_.clip = Detail::Intersect(state_.clip, frame_.Bounds(position, size, state_.transform));
}

// ---- Context ----------------------------------------------------------------

bool Context::Render() {
  Detail::CheckThread("Context::Render");
  RenderInterface* ri = GetRenderInterface();
  if (!ri) return false;
  TextureDatabase::BeginFrame(ri);
  Detail::Frame frame(ri);
  for (int i = 0; i < GetNumDocuments(); ++i) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    const ComputedValues& cv = d->GetComputedValues();
    if (cv.visibility != Style::Visibility::Visible || cv.display == Style::Display::None) continue;
    d->UpdateDocument();
    frame.PaintDocument(d);
  }
  frame.Finish();
  return true;
}

// ---- Image elements -------------------------------------------------------------

namespace {
String ResolvedSource(const Element* e) {
  const String source = e->GetAttribute<String>("src", "");
  const ElementDocument* document = e->GetOwnerDocument();
  return TextureDatabase::ResolveSource(source, document ? document->GetSourceURL() : String());
}
}  // namespace

void ElementImage::OnRender(Painter& painter) {
  const String source = ResolvedSource(this);
  if (source.empty()) return;
  const TextureInfo texture = TextureDatabase::Fetch(source, painter.GetRenderInterface());
  painter.DrawTexture(texture, GetAbsoluteOffset(BoxArea::Content), GetBox().GetSize(BoxArea::Content),
                      GetComputedValues().image_color);
}

void ElementSVG::OnAttributeChange(const ElementAttributes& changed_attributes) {
  Element::OnAttributeChange(changed_attributes);
  if (changed_attributes.count("src")) raster_.reset();
}

void ElementSVG::OnRender(Painter& painter) {
  const String path = ResolvedSource(this);
  if (path.empty()) return;
  const Vector2f size = GetBox().GetSize(BoxArea::Content);
  const Vector2i pixels{int(std::lround(size.x)), int(std::lround(size.y))};
  if (pixels.x <= 0 || pixels.y <= 0) return;
  RenderInterface* ri = painter.GetRenderInterface();
  if (!raster_ || raster_->dimensions != pixels || raster_path_ != path || raster_interface_ != ri) {
    raster_ = Svg::GetRaster(path, pixels, ri);
    raster_path_ = path;
    raster_interface_ = ri;
  }
  if (!raster_) return;
  const Svg::FileInfo& info = Svg::GetFileInfo(path);
  const ComputedValues& cv = GetComputedValues();
  // Tint applies opacity itself; the painter multiplies alpha by it again, so pass 1 here.
  const Colourb tint = Svg::Tint(info.uses_current_color, cv.color, cv.image_color, cv.has_image_color, 1.f);
  painter.DrawTexture({raster_->texture, raster_->dimensions}, GetAbsoluteOffset(BoxArea::Content), size, tint);
}

}  // namespace Rml
