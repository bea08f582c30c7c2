// Drawing a context: paint order, opacity, clipping, transforms, the top
// layer and batching into RenderGeometry calls.

#include <zrml/Render.h>

#include "Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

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
  std::optional<ClipRect> clip;             // applies to this element's own drawing (set through SetClip)
  std::optional<std::array<int, 4>> scissor;  // `clip` in whole pixels
  bool clipped_away = false;                  // `clip` covers no whole pixel
  std::optional<ClipRect> positioned_clip;  // what absolute descendants are clipped by
  // What scrolling moves in-flow children and absolute descendants by (the
  // sums of their containing-block chains' scroll offsets), so that painting
  // need not walk the ancestors of every element.
  Vector2f scroll, positioned_scroll;

  void SetClip(const std::optional<ClipRect>& rect) {
    clip = rect;
    scissor.reset();
    clipped_away = false;
    if (!clip) return;
    const int x0 = int(std::lround(clip->x0)), y0 = int(std::lround(clip->y0));
    const int x1 = int(std::lround(clip->x1)), y1 = int(std::lround(clip->y1));
    clipped_away = clip->Empty() || x1 <= x0 || y1 <= y0;
    scissor = std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
  }
};

// One piece of an element's geometry, kept between frames: vertices relative
// to a whole-pixel origin, so a move by whole pixels reuses them under a new
// translation. `key` holds every input the piece was generated from.
struct Piece {
  struct Run {
    TextureHandle texture = 0;
    int page = -1;  // glyph atlas page of text runs
    int first_vertex = 0, num_vertices = 0, first_index = 0, num_indices = 0;
  };
  std::string key;
  bool built = false;
  std::uint64_t generation = 0;  // unique per generation of any piece
  std::vector<Vertex> vertices;
  std::vector<int> indices;  // relative to their run's first vertex
  std::vector<Run> runs;
  // Text pieces: what their atlas pages were checked against.
  int font_version = 0;
  unsigned texture_epoch = 0;
  bool skipped_glyphs = false;  // some were on a page that could not be drawn

  void Clear() {
    vertices.clear();
    indices.clear();
    runs.clear();
  }
  // Closes a run of what was appended since the last run, drawn with `texture`.
  void EndRun(TextureHandle texture, int page = -1) {
    Run run;
    run.texture = texture;
    run.page = page;
    if (!runs.empty()) {
      run.first_vertex = runs.back().first_vertex + runs.back().num_vertices;
      run.first_index = runs.back().first_index + runs.back().num_indices;
    }
    run.num_vertices = int(vertices.size()) - run.first_vertex;
    run.num_indices = int(indices.size()) - run.first_index;
    if (run.num_indices <= 0) return;
    for (size_t i = size_t(run.first_index); i < indices.size(); ++i) indices[i] -= run.first_vertex;
    runs.push_back(run);
  }
};

struct ElementGeometry {
  Piece box;                 // background and borders
  Piece scrollbars[4];       // vertical track and bar, horizontal track and bar
  std::vector<Piece> drawn;  // text fragments and the render hook's drawing, in drawing order
  size_t next = 0;           // the next drawn piece this frame
};

// What a context's last frame sent: the vertices and indices of its draws and
// the pieces they came from, in order. A frame that emits the same pieces at
// the same places finds its vertices already there; a piece of the same size
// as the last frame's at its place is written over it, leaving the rest.
struct FrameOutput {
  struct Record {
    std::uint64_t generation;  // of the piece
    int run;
    Vector2f origin;
    int batch_offset;  // first vertex within its draw call, which its indices include
    int num_vertices, num_indices;
    bool operator==(const Record& o) const {
      return generation == o.generation && run == o.run && origin == o.origin && batch_offset == o.batch_offset;
    }
  };
  std::vector<Vertex> vertices;
  std::vector<int> indices;
  std::vector<Record> records;

  // What the render interface was told, in order, so that a frame with
  // nothing changed repeats it without walking the documents.
  struct Call {
    enum Kind : std::uint8_t { kTransform, kEnableScissor, kScissor, kGeometry } kind;
    int a, b, c, d;  // transform: matrix (-1 none); enable: on; scissor: x, y, width, height;
                     // geometry: first vertex, vertices, first index, indices
    TextureHandle texture;
  };
  std::vector<Call> calls;
  std::vector<Matrix4f> matrices;
  // What drawing read beyond the documents, which change their context's
  // paint generation themselves.
  struct Inputs {
    std::uint64_t generation = 0, global_generation = 0;
    RenderInterface* render_interface = nullptr;
    FontEngineInterface* font_engine = nullptr;
    unsigned texture_epoch = 0;
    Vector2i dimensions;
    float dp_ratio = 0;
    bool operator==(const Inputs& o) const {
      return generation == o.generation && global_generation == o.global_generation &&
             render_interface == o.render_interface && font_engine == o.font_engine &&
             texture_epoch == o.texture_epoch && dimensions == o.dimensions && dp_ratio == o.dp_ratio;
    }
  };
  Inputs inputs;
  std::vector<std::pair<FontFaceHandle, int>> font_versions;  // of the fonts text was drawn with
  bool repeatable = false;  // no render hook asked the last walk for a repaint
};

// Buffers kept between frames so that drawing allocates nothing once warm.
struct FrameBuffers {
  std::vector<GlyphQuad> quads;
  std::vector<Element*> order;  // children being sorted by z-index, a stack shared by every level
  std::vector<std::uint8_t> layers;  // paint layer of each child, likewise
  std::vector<Matrix4f> transforms;
  std::string key;  // the key of the piece being looked up
};

class Frame {
public:
  Frame(RenderInterface* render_interface, Context* context)
      : ri_(render_interface), buffers_(Buffers()), transforms_(buffers_.transforms), out_(Output(context)) {
    ++context->paint_walks_;
    out_.inputs = Current(ri_, context);
    out_.calls.clear();
    out_.matrices.clear();
    out_.font_versions.clear();
    transforms_.clear();
    CallSetTransform(-1);
    CallEnableScissor(false);
  }

  // Repeats the last frame's calls when nothing it was drawn from has
  // changed since; false when the documents must be walked.
  static bool Repeat(RenderInterface* ri, Context* context) {
    FrameOutput& out = Output(context);
    if (!out.repeatable || !(Current(ri, context) == out.inputs)) return false;
    FontEngineInterface* engine = GetFontEngineInterface();
    for (const auto& [font, version] : out.font_versions)
      if (engine->GetVersion(font) != version) return false;
    for (const FrameOutput::Call& c : out.calls) {
      switch (c.kind) {
        case FrameOutput::Call::kTransform: ri->SetTransform(c.a < 0 ? nullptr : &out.matrices[size_t(c.a)]); break;
        case FrameOutput::Call::kEnableScissor: ri->EnableScissorRegion(c.a != 0); break;
        case FrameOutput::Call::kScissor: ri->SetScissorRegion(c.a, c.b, c.c, c.d); break;
        case FrameOutput::Call::kGeometry:
          ri->RenderGeometry(out.vertices.data() + c.a, c.b, out.indices.data() + c.c, c.d, c.texture, Vector2f{0, 0});
          break;
      }
    }
    return true;
  }

  static FrameOutput::Inputs Current(RenderInterface* render_interface, const Context* context) {
    FrameOutput::Inputs i;
    i.generation = context->paint_generation_;
    i.global_generation = GlobalPaintGeneration();
    i.render_interface = render_interface;
    i.font_engine = GetFontEngineInterface();
    i.texture_epoch = TextureEpoch();
    i.dimensions = context->GetDimensions();
    i.dp_ratio = context->GetDensityIndependentPixelRatio();
    return i;
  }

  // A render hook's drawing changes on its own: the next frame walks again.
  void RepaintNextFrame() { repaint_ = true; }
  // Text is drawn with `font`, whose pages were at `version`.
  void NoteFont(FontFaceHandle font, int version) {
    for (const auto& [f, v] : out_.font_versions)
      if (f == font) return;
    out_.font_versions.emplace_back(font, version);
  }

  RenderInterface* Interface() const { return ri_; }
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
      state.SetClip(std::nullopt);
      state.positioned_clip.reset();
      painting_top_layer_ = element;
      Paint(element, state);
      painting_top_layer_ = nullptr;
    }
  }

  void Finish() {
    Flush();
    out_.records.resize(record_);
    out_.vertices.resize(vertex_end_);
    out_.indices.resize(index_end_);
    if (applied_transform_ != -1) CallSetTransform(-1);
    if (scissor_enabled_) CallEnableScissor(false);
    // The inputs were taken before the walk: anything the walk changed itself
    // (styles computed late, scrollbar parts made, atlas pages replaced) makes
    // the next frame walk again.
    out_.repeatable = !repaint_;
  }

  // Appends run `run` of the piece generated as `generation` at `origin`
  // (context pixels); `indices` refer to `vertices`. While the frame repeats
  // the last one, the vertices and indices are already in place and only
  // the batching is decided again; a run of the same size as the last
  // frame's at this place is written over it and the frame still repeats.
  void Add(const Vertex* vertices, int num_vertices, const int* indices, int num_indices, TextureHandle texture,
           const PaintState& state, Vector2f origin, std::uint64_t generation, int run) {
    if (num_vertices <= 0 || num_indices <= 0 || state.clipped_away) return;
    if (index_end_ > batch_index_ &&
        (texture != texture_ || state.transform != transform_ || state.scissor != scissor_))
      Flush();
    texture_ = texture;
    transform_ = state.transform;
    scissor_ = state.scissor;
    const FrameOutput::Record record{generation, run, origin, int(vertex_end_ - batch_vertex_), num_vertices,
                                     num_indices};
    if (!diverged_) {
      if (record_ < out_.records.size()) {
        FrameOutput::Record& last = out_.records[record_];
        if (last == record) {
          ++record_;
          vertex_end_ += size_t(num_vertices);
          index_end_ += size_t(num_indices);
          return;
        }
        if (last.num_vertices == num_vertices && last.num_indices == num_indices) {
          last = record;
          ++record_;
          Write(vertices, num_vertices, indices, num_indices, origin, record.batch_offset);
          return;
        }
      }
      diverged_ = true;
      out_.records.resize(record_);
      out_.vertices.resize(vertex_end_);
      out_.indices.resize(index_end_);
    }
    out_.records.push_back(record);
    ++record_;
    out_.vertices.resize(vertex_end_ + size_t(num_vertices));
    out_.indices.resize(index_end_ + size_t(num_indices));
    Write(vertices, num_vertices, indices, num_indices, origin, record.batch_offset);
  }

  // Writes a run's vertices (moved to `origin`) and indices (plus `offset`)
  // at the ends of the frame's buffers, which have room for them.
  void Write(const Vertex* vertices, int num_vertices, const int* indices, int num_indices, Vector2f origin,
             int offset) {
    Vertex* out = out_.vertices.data() + vertex_end_;
    for (int i = 0; i < num_vertices; ++i) {
      out[i] = vertices[i];
      out[i].position.x += origin.x;
      out[i].position.y += origin.y;
    }
    int* out_indices = out_.indices.data() + index_end_;
    for (int i = 0; i < num_indices; ++i) out_indices[i] = offset + indices[i];
    vertex_end_ += size_t(num_vertices);
    index_end_ += size_t(num_indices);
  }

  // ---- Cached pieces ----

  static ElementGeometry& Geometry(Element* e) {
    if (!e->geometry_) e->geometry_.reset(new ElementGeometry);
    return *e->geometry_;
  }
  // The next piece `e` draws this frame (text fragments, the render hook).
  Piece& NextPiece(Element* e) {
    ElementGeometry& g = Geometry(e);
    if (g.next == g.drawn.size()) g.drawn.emplace_back();
    return g.drawn[g.next++];
  }

  // The key of the piece being looked up is written here first.
  std::string& Key() {
    buffers_.key.clear();
    return buffers_.key;
  }
  template <class T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    buffers_.key.append(reinterpret_cast<const char*>(&value), sizeof(T));
  }
  void Put(std::string_view text) {
    Put(text.size());
    buffers_.key.append(text);
  }
  // True when `piece` must be generated again: its key differs from the one
  // just written (which it then takes). Counts the generation on `owner`.
  bool Stale(Piece& piece, Element* owner) {
    if (piece.built && piece.key == buffers_.key) return false;
    static std::uint64_t generations = 0;
    piece.key = buffers_.key;
    piece.built = true;
    piece.generation = ++generations;
    piece.Clear();
    ++owner->geometry_build_count_;
    return true;
  }
  // Hands a piece to the batcher at `origin`.
  void Emit(const Piece& piece, const PaintState& state, Vector2f origin) {
    int run = 0;
    for (const Piece::Run& r : piece.runs)
      Add(piece.vertices.data() + r.first_vertex, r.num_vertices, piece.indices.data() + r.first_index,
          r.num_indices, r.texture, state, origin, piece.generation, run++);
  }

  // Background and borders of `shape`, cached in `piece`.
  void EmitBox(Element* owner, Piece& piece, BoxShape shape, float opacity, const PaintState& state) {
    const Vector2f origin = WholePixels(shape.position);
    shape.position = shape.position - origin;
    Key();
    Put(shape.position);
    Put(shape.size);
    Put(shape.widths);
    Put(shape.colours);
    Put(shape.radii);
    Put(shape.background);
    Put(opacity);
    if (Stale(piece, owner)) {
      GenerateBoxGeometry(shape, opacity, piece.vertices, piece.indices);
      piece.EndRun(0);
    }
    Emit(piece, state, origin);
  }

  // The whole-pixel part of a position: pieces are generated relative to it.
  static Vector2f WholePixels(Vector2f p) { return {std::floor(p.x), std::floor(p.y)}; }

  void Flush() {
    if (index_end_ == batch_index_) return;
    if (transform_ != applied_transform_) {
      CallSetTransform(transform_);
      applied_transform_ = transform_;
    }
    if (scissor_.has_value() != scissor_enabled_) {
      scissor_enabled_ = scissor_.has_value();
      CallEnableScissor(scissor_enabled_);
    }
    if (scissor_ && scissor_ != applied_scissor_) {
      const std::array<int, 4>& r = *scissor_;
      ri_->SetScissorRegion(r[0], r[1], r[2], r[3]);
      out_.calls.push_back({FrameOutput::Call::kScissor, r[0], r[1], r[2], r[3], 0});
      applied_scissor_ = scissor_;
    }
    const int first_vertex = int(batch_vertex_), num_vertices = int(vertex_end_ - batch_vertex_);
    const int first_index = int(batch_index_), num_indices = int(index_end_ - batch_index_);
    ri_->RenderGeometry(out_.vertices.data() + first_vertex, num_vertices, out_.indices.data() + first_index,
                        num_indices, texture_, Vector2f{0, 0});
    out_.calls.push_back({FrameOutput::Call::kGeometry, first_vertex, num_vertices, first_index, num_indices, texture_});
    batch_vertex_ = vertex_end_;
    batch_index_ = index_end_;
  }

private:
  // Render interface calls, kept for repeating the frame.
  void CallSetTransform(int transform) {
    int matrix = -1;
    if (transform >= 0) {
      out_.matrices.push_back(transforms_[size_t(transform)]);
      matrix = int(out_.matrices.size()) - 1;
    }
    ri_->SetTransform(transform < 0 ? nullptr : &transforms_[size_t(transform)]);
    out_.calls.push_back({FrameOutput::Call::kTransform, matrix, 0, 0, 0, 0});
  }
  void CallEnableScissor(bool enable) {
    ri_->EnableScissorRegion(enable);
    out_.calls.push_back({FrameOutput::Call::kEnableScissor, enable ? 1 : 0, 0, 0, 0, 0});
  }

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
    Painter painter(*this, text_state, text);
    const Vector2f scroll = state.scroll;  // fragments are layout positions
    for (const TextFragment& f : text->GetFragments())
      painter.DrawText(font, f.text, f.position - scroll, pcv.color, pcv.letter_spacing);
  }

  void Paint(Element* e, const PaintState& inherited) {
    if (e->text_node_) {
      auto* text = static_cast<ElementText*>(e);
      if (text->geometry_) text->geometry_->next = 0;
      PaintText(text, inherited);
      return;
    }
    const ComputedValues& cv = e->GetComputedValues();
    if (cv.display == Style::Display::None) return;
    if (e->IsInTopLayer() && painting_top_layer_ != e) {
      top_layer_.emplace_back(e, inherited);
      return;
    }
    if (e->geometry_) e->geometry_->next = 0;
    PaintState state = inherited;
    if (cv.position == Style::Position::Absolute) state.SetClip(inherited.positioned_clip);
    else if (cv.position == Style::Position::Fixed) state.SetClip(std::nullopt);
    state.opacity = inherited.opacity * std::clamp(cv.opacity, 0.f, 1.f);
    if (state.opacity <= 0) return;  // opacity multiplies down: nothing below can show
    Matrix4f own;
    if (cv.transform && GetElementTransform(e, own)) {
      transforms_.push_back(inherited.transform < 0 ? own : Multiply(transforms_[size_t(inherited.transform)], own));
      state.transform = int(transforms_.size()) - 1;
    }
    // The document is laid out: read the box and position directly.
    static const Box no_box;
    const Box& box = e->laid_out_ ? e->box_ : no_box;
    const Vector2f own_scroll = cv.position == Style::Position::Fixed      ? Vector2f{}
                                : cv.position == Style::Position::Absolute ? inherited.positioned_scroll
                                                                           : inherited.scroll;
    const Vector2f position = e->laid_out_ ? e->position_ - own_scroll : Vector2f{};
    const bool visible = cv.visibility == Style::Visibility::Visible;

    if (visible) {
      BoxShape shape;
      shape.position = position;
      shape.size = box.GetSize(BoxArea::Border);
      FillShape(shape, cv);
      EmitBox(e, Geometry(e).box, shape, state.opacity, state);
    }

    // Children: clipped to the padding box when overflow is not visible.
    PaintState children = state;
    if (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible)
      children.SetClip(Intersect(state.clip, Bounds(position + box.GetPosition(BoxArea::Padding),
                                                   box.GetSize(BoxArea::Padding) - e->GetScrollbarSize(),
                                                   state.transform)));
    children.positioned_clip = cv.position != Style::Position::Static ? children.clip : inherited.positioned_clip;
    children.scroll = own_scroll + e->scroll_offset_;
    children.positioned_scroll = cv.position != Style::Position::Static || e == e->GetOwnerDocument()
                                     ? children.scroll
                                     : inherited.positioned_scroll;

    // Paint order: negative z-index, in flow, positioned with z-index auto or 0, positive z-index.
    enum Layer { kNegative, kFlow, kPositioned, kPositive, kScrollbar };
    auto layer_of = [](Element* child) {
      if (IsScrollbar(child)) return kScrollbar;
      const ComputedValues& ccv = child->GetComputedValues();
      if (ccv.position == Style::Position::Static || child->text_node_) return kFlow;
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
      Painter painter(*this, hook_state, e);
      e->OnRender(painter);
    }
    if (visible) PaintScrollbars(e, state, position + box.GetPosition(BoxArea::Padding));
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
  void PaintScrollbars(Element* e, const PaintState& state, Vector2f origin) {
    const Vector2f bars = e->GetScrollbarSize();
    if (bars.x <= 0 && bars.y <= 0) return;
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
      auto draw = [&](Element* part, int slot, float start, float length) {
        const ComputedValues& pcv = part->GetComputedValues();
        BoxShape shape;
        shape.position = vertical ? Vector2f{origin.x + client.x, origin.y + start}
                                  : Vector2f{origin.x + start, origin.y + client.y};
        shape.size = vertical ? Vector2f{thickness, length} : Vector2f{length, thickness};
        FillShape(shape, pcv);
        EmitBox(e, Geometry(e).scrollbars[slot], shape, bar_opacity * std::clamp(pcv.opacity, 0.f, 1.f), state);
      };
      draw(ScrollbarPart(e, tag, 0), 2 * axis, 0, track);
      draw(ScrollbarPart(e, tag, 1), 2 * axis + 1, thumb_start, thumb);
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

  static FrameOutput& Output(Context* context) {
    if (!context->frame_output_) context->frame_output_.reset(new FrameOutput);
    return *context->frame_output_;
  }

  static FrameBuffers& Buffers() {
    static FrameBuffers buffers;
    return buffers;
  }

  RenderInterface* ri_;
  bool repaint_ = false;
  FrameBuffers& buffers_;
  std::vector<Matrix4f>& transforms_;
  std::vector<std::pair<Element*, PaintState>> top_layer_;
  Element* painting_top_layer_ = nullptr;

  // The frame's vertices and indices, the batch being collected and the
  // state the render interface was last given.
  FrameOutput& out_;
  size_t record_ = 0;     // emissions so far
  bool diverged_ = false;  // an emission differed from the last frame's
  size_t vertex_end_ = 0, index_end_ = 0, batch_vertex_ = 0, batch_index_ = 0;
  TextureHandle texture_ = 0;
  int transform_ = -1;
  std::optional<std::array<int, 4>> scissor_;
  int applied_transform_ = -1;
  bool scissor_enabled_ = false;
  std::optional<std::array<int, 4>> applied_scissor_;
};

void ElementGeometryDeleter::operator()(ElementGeometry* geometry) const { delete geometry; }

std::uint64_t& GlobalPaintGeneration() {
  static std::uint64_t generation = 0;
  return generation;
}
void FrameOutputDeleter::operator()(FrameOutput* output) const { delete output; }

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

void Painter::RepaintNextFrame() { frame_.RepaintNextFrame(); }

float Painter::GetOpacity() const { return state_.opacity; }

void Painter::DrawRect(Vector2f position, Vector2f size, Colourb colour) {
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0) return;
  const Vector2f origin = Detail::Frame::WholePixels(position);
  const Vector2f local = position - origin;
  const Vector2f p0 = Snap(local), p1 = Snap(local + size);
  if (!(p1.x > p0.x) || !(p1.y > p0.y)) return;
  Detail::Piece& piece = frame_.NextPiece(owner_);
  frame_.Key();
  frame_.Put('r');
  frame_.Put(p0);
  frame_.Put(p1);
  frame_.Put(c);
  if (frame_.Stale(piece, owner_)) {
    Quad(piece.vertices, piece.indices, p0, p1, {0, 0}, {0, 0}, c);
    piece.EndRun(0);
  }
  frame_.Emit(piece, state_, origin);
}

void Painter::DrawTexture(const TextureInfo& texture, Vector2f position, Vector2f size, Colourb colour) {
  if (!texture.Drawable()) return;  // handle 0 would draw white
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0) return;
  const Vector2f origin = Detail::Frame::WholePixels(position);
  const Vector2f local = position - origin;
  const Vector2f p0 = Snap(local), p1 = Snap(local + size);
  if (!(p1.x > p0.x) || !(p1.y > p0.y)) return;
  Detail::Piece& piece = frame_.NextPiece(owner_);
  frame_.Key();
  frame_.Put('t');
  frame_.Put(p0);
  frame_.Put(p1);
  frame_.Put(c);
  frame_.Put(texture.handle);
  if (frame_.Stale(piece, owner_)) {
    Quad(piece.vertices, piece.indices, p0, p1, {0, 0}, {1, 1}, c);
    piece.EndRun(texture.handle);
  }
  frame_.Emit(piece, state_, origin);
}

void Painter::DrawText(FontFaceHandle font, std::string_view text, Vector2f baseline, Colourb colour,
                       float letter_spacing) {
  const Colourb c = Faded(colour, state_.opacity);
  if (c.alpha == 0 || font == 0) return;
  FontEngineInterface* engine = GetFontEngineInterface();
  RenderInterface* ri = frame_.Interface();
  const Vector2f origin = Detail::Frame::WholePixels(baseline);
  const Vector2f local = baseline - origin;
  Detail::Piece& piece = frame_.NextPiece(owner_);
  // A replaced atlas page or a released texture: pieces whose pages now have
  // other textures are generated again, the others keep theirs.
  const int version = engine->GetVersion(font);
  frame_.NoteFont(font, version);
  bool pages_changed = false;
  if (piece.built && (version != piece.font_version || Detail::TextureEpoch() != piece.texture_epoch)) {
    pages_changed = piece.skipped_glyphs;
    for (const Detail::Piece::Run& run : piece.runs) {
      if (run.page < 0) continue;
      TextureHandle texture = 0;
      if (!GlyphAtlas::GetPageTexture(engine, font, run.page, ri, texture) || texture != run.texture)
        pages_changed = true;
    }
    piece.font_version = version;
    piece.texture_epoch = Detail::TextureEpoch();
  }
  frame_.Key();
  frame_.Put('g');
  frame_.Put(engine);
  frame_.Put(ri);
  frame_.Put(font);
  frame_.Put(local);
  frame_.Put(c);
  frame_.Put(letter_spacing);
  frame_.Put(text);
  if (pages_changed) piece.built = false;
  if (frame_.Stale(piece, owner_)) {
    std::vector<GlyphQuad>& quads = frame_.Quads();
    quads.clear();
    piece.skipped_glyphs = false;
    engine->GenerateString(font, text, local, c, letter_spacing, quads);
    // Consecutive glyphs on one page form one run.
    TextureHandle run_texture = 0;
    int run_page = -2;  // no run yet
    bool run_drawable = false;
    for (const GlyphQuad& q : quads) {
      if (q.page != run_page) {
        if (run_drawable) piece.EndRun(run_texture, run_page);
        run_page = q.page;
        run_texture = 0;
        run_drawable = q.page < 0 || GlyphAtlas::GetPageTexture(engine, font, q.page, ri, run_texture);
      }
      if (!run_drawable) {  // a page that cannot be drawn: skip its glyphs
        piece.skipped_glyphs = true;
        continue;
      }
      const Vector2f p0 = Snap(q.position);
      const Vector2f p1 = p0 + Snap(q.size);
      if (!(p1.x > p0.x) || !(p1.y > p0.y)) continue;
      Quad(piece.vertices, piece.indices, p0, p1, q.page >= 0 ? q.uv_min : Vector2f{0, 0},
           q.page >= 0 ? q.uv_max : Vector2f{0, 0}, q.colour);
    }
    if (run_drawable) piece.EndRun(run_texture, run_page);
    piece.font_version = engine->GetVersion(font);
    piece.texture_epoch = Detail::TextureEpoch();
  }
  frame_.Emit(piece, state_, origin);
}

void Painter::ClipTo(Vector2f position, Vector2f size) {
  state_.SetClip(Detail::Intersect(state_.clip, frame_.Bounds(position, size, state_.transform)));
}

// ---- Context ----------------------------------------------------------------

bool Context::Render() {
  Detail::CheckThread("Context::Render");
  RenderInterface* ri = GetRenderInterface();
  if (!ri) return false;
  TextureDatabase::BeginFrame(ri);
  // Style and layout first: what they change decides whether the last frame
  // can be repeated.
  for (int i = 0; i < GetNumDocuments(); ++i) {
    ElementDocument* d = GetDocument(i);
    if (!d) continue;
    const ComputedValues& cv = d->GetComputedValues();
    if (cv.visibility == Style::Visibility::Visible && cv.display != Style::Display::None) d->UpdateDocument();
  }
  if (Detail::Frame::Repeat(ri, this)) return true;
  Detail::Frame frame(ri, this);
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
