// Box geometry (backgrounds and borders with radii) and transform matrices.

#include <zrml/Render.h>

#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace Rml {

namespace {

// Degrees become radians through this constant, both for corner arcs and for rotations.
constexpr float kPi = 3.14159265358979f;

// Written as !(w > 0) so that NaN counts as no border, like zero and negative widths. Any other
// width covers at least one whole unit: 0.3 gives 1, 2.5 gives 3.
float SnapWidth(float w) {
  if (!(w > 0)) return 0;
  return w < 1 ? 1 : std::round(w);
}

Colourb Faded(Colourb c, float opacity) {
  c.alpha = byte(std::lround(float(c.alpha) * std::clamp(opacity, 0.f, 1.f)));
  return c;
}

// One step along the border outline: a point on the outer edge paired with its partner on the
// inner edge. Two neighbours in the ring bound one quad of border.
struct RingPoint {
  Vector2f outer, inner;
  int side_to_next;  // side whose colour fills the segment to the next point
};

}  // namespace

// Appends to both vectors without clearing them. Indices are absolute positions in vertices, so
// several boxes can share the same buffers.
void GenerateBoxGeometry(const BoxShape& shape, float opacity, std::vector<Vertex>& vertices,
                         std::vector<int>& indices) {
  // Both edges are rounded, not the size, so boxes that touch before rounding still touch
  // afterwards. Position 10.4 with size 20.3 spans 10 to 31, a width of 21.
  const float x0 = std::round(shape.position.x), y0 = std::round(shape.position.y);
  const float x1 = std::round(shape.position.x + shape.size.x), y1 = std::round(shape.position.y + shape.size.y);
  const float w = x1 - x0, h = y1 - y0;
  if (!(w > 0) || !(h > 0)) return;
  float b[4];
  bool any_border = false;
  for (int s = 0; s < 4; ++s) {
    b[s] = SnapWidth(shape.widths[s]);
    any_border |= b[s] > 0 && shape.colours[s].alpha > 0;
  }
  if (!any_border && shape.background.alpha == 0) return;  // nothing shows

  // Left and top take their width first, and the opposite side gets what remains. With w = 10,
  // left 8 and right 5 become 8 and 2, so the inner rectangle can shrink to nothing but never
  // turns inside out.
  b[LEFT] = std::min(b[LEFT], w);
  b[RIGHT] = std::min(b[RIGHT], w - b[LEFT]);
  b[TOP] = std::min(b[TOP], h);
  b[BOTTOM] = std::min(b[BOTTOM], h - b[TOP]);

  // Radii shrink together when two on one side exceed it.
  Vector2f r[4];
  for (int k = 0; k < 4; ++k) {
    r[k] = {std::max(0.f, shape.radii[k].x), std::max(0.f, shape.radii[k].y)};
    // A corner with one zero radius is square. Clearing both lets the later tests look at x alone.
    if (r[k].x <= 0 || r[k].y <= 0) r[k] = {0, 0};
  }
  // One factor serves all four corners, which keeps their proportions. Radii 80 and 60 on a side
  // of 100 give 100 / 140, so they shrink to about 57 and 43.
  float f = 1;
  auto limit = [&](float a, float c, float length) {
    if (a + c > length) f = std::min(f, length / (a + c));
  };
  limit(r[0].x, r[1].x, w);
  limit(r[3].x, r[2].x, w);
  limit(r[0].y, r[3].y, h);
  limit(r[1].y, r[2].y, h);
  bool rounded = false;
  for (Vector2f& radius : r) {
    radius = radius * f;
    rounded |= radius.x > 0;
  }

  const Colourb background = Faded(shape.background, opacity);
  const float ix0 = x0 + b[LEFT], iy0 = y0 + b[TOP], ix1 = x1 - b[RIGHT], iy1 = y1 - b[BOTTOM];
  auto add_vertex = [&](Vector2f p, Colourb c) {
    vertices.push_back({p, c, {0, 0}});
    return int(vertices.size()) - 1;
  };
  auto add_quad = [&](Vector2f a, Vector2f bb, Vector2f c, Vector2f d, Colourb colour) {
    const int i0 = add_vertex(a, colour), i1 = add_vertex(bb, colour), i2 = add_vertex(c, colour),
              i3 = add_vertex(d, colour);
    indices.insert(indices.end(), {i0, i1, i2, i0, i2, i3});
  };

  // Corners clockwise from the top-left; each runs from the side before it to its own side.
  static thread_local std::vector<RingPoint> ring;
  // The buffer outlives the call, so points of the previous box must go first.
  ring.clear();
  // Corner k is followed by side k, so the indices of b and colours must run clockwise from the
  // top as well.
  const Vector2f corner[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const Vector2f sign[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};  // towards the inside
  // With y pointing down, growing angles turn clockwise on screen: 180 is the leftmost point of an
  // arc and 270 the topmost.
  const float start_angle[4] = {180, 270, 0, 90};
  const float width_x[4] = {b[LEFT], b[RIGHT], b[RIGHT], b[LEFT]};
  const float width_y[4] = {b[TOP], b[TOP], b[BOTTOM], b[BOTTOM]};
  for (int k = 0; k < 4; ++k) {
    const int side_before = (k + 3) % 4;
    // A radius of 10 behind a border of 4 leaves 6 inside. A border thicker than the radius leaves
    // 0, and the inner points of that corner all fall on one sharp corner.
    const Vector2f inner_radius{std::max(0.f, r[k].x - width_x[k]), std::max(0.f, r[k].y - width_y[k])};
    const Vector2f outer_centre{corner[k].x + sign[k].x * r[k].x, corner[k].y + sign[k].y * r[k].y};
    const Vector2f inner_centre{corner[k].x + sign[k].x * (width_x[k] + inner_radius.x),
                                corner[k].y + sign[k].y * (width_y[k] + inner_radius.y)};
    if (r[k].x <= 0) {
      ring.push_back({corner[k], inner_centre, k});
      continue;
    }
    // About one segment per two units of the larger radius: 20 gives 10 segments and 11 points.
    const int n = std::clamp(int(std::lround(std::max(r[k].x, r[k].y) / 2)), 4, 32);
    for (int i = 0; i <= n; ++i) {
      const float a = (start_angle[k] + 90.f * float(i) / float(n)) * kPi / 180.f;
      const float c = std::cos(a), s = std::sin(a);
      // The border colour changes halfway round the corner. The last point carries side k because
      // the segment after it is the straight edge to the next corner.
      ring.push_back({{outer_centre.x + r[k].x * c, outer_centre.y + r[k].y * s},
                      {inner_centre.x + inner_radius.x * c, inner_centre.y + inner_radius.y * s},
                      i == n ? k : (2 * i < n ? side_before : k)});
    }
  }

  // The fill stops at the inner edge, so it doesn't show through a translucent border. Rounded
  // boxes use a fan from the centre over the inner points, closed by the modulo.
  if (background.alpha > 0 && ix1 > ix0 && iy1 > iy0) {
    if (!rounded) {
      add_quad({ix0, iy0}, {ix1, iy0}, {ix1, iy1}, {ix0, iy1}, background);
    } else {
      const int centre = add_vertex({(ix0 + ix1) / 2, (iy0 + iy1) / 2}, background);
      const int first = int(vertices.size());
      for (const RingPoint& p : ring) add_vertex(p.inner, background);
      const int count = int(ring.size());
      for (int i = 0; i < count; ++i) indices.insert(indices.end(), {centre, first + i, first + (i + 1) % count});
    }
  }

  Colourb colours[4];
  for (int s = 0; s < 4; ++s) colours[s] = Faded(shape.colours[s], opacity);
  for (size_t i = 0; i < ring.size(); ++i) {
    const RingPoint& a = ring[i];
    const RingPoint& c = ring[(i + 1) % ring.size()];
    const int side = a.side_to_next;
    if (b[side] <= 0 || colours[side].alpha == 0) continue;
    // Neighbouring arcs can meet in the same point when their radii use up a side; that segment
    // has no area.
    if (a.outer == c.outer && a.inner == c.inner) continue;
    add_quad(a.outer, c.outer, c.inner, a.inner, colours[side]);
  }
}

// Elements are stored column by column. The product applies b to a point first, then a.
Matrix4f Multiply(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f out;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.data[k * 4 + row] * b.data[col * 4 + k];
      out.data[col * 4 + row] = sum;
    }
  return out;
}

// Treats the point as lying at z = 0 and divides by the resulting w. A w of zero is replaced by 1
// to avoid dividing by it.
Vector2f TransformPoint(const Matrix4f& m, Vector2f p) {
  const float* d = m.data;
  float x = d[0] * p.x + d[4] * p.y + d[12];
  float y = d[1] * p.x + d[5] * p.y + d[13];
  float wv = d[3] * p.x + d[7] * p.y + d[15];
  if (wv == 0) wv = 1;
  return {x / wv, y / wv};
}

namespace {

// Sets only the offsets and relies on a default Matrix4f being the identity.
Matrix4f Translation(float x, float y) {
  Matrix4f m;
  m.data[12] = x;
  m.data[13] = y;
  return m;
}

Matrix4f Scaling(float x, float y) {
  Matrix4f m;
  m.data[0] = x;
  m.data[5] = y;
  return m;
}

}  // namespace

Matrix4f Detail::TransformMatrix(const ComputedValues& cv, Vector2f position, Vector2f size, float dp) {
  if (!cv.transform) return {};
  auto length = [&](const Transforms::NumericValue& v, float reference) {
    switch (v.unit) {
      case Unit::DP: return v.number * dp;
      case Unit::PERCENT: return v.number * reference / 100.f;
      case Unit::EM: return v.number * cv.font_size;
      default: return v.number;
    }
  };
  auto origin_of = [](const Style::LengthPercentage& v, float reference) {
    return v.type == Style::LengthPercentage::Percentage ? v.value * reference / 100.f : v.value;
  };
  const Vector2f origin{position.x + origin_of(cv.transform_origin_x, size.x),
                        position.y + origin_of(cv.transform_origin_y, size.y)};
  // Moves the origin into place, applies the primitives and moves back, so scaling and rotation
  // leave the origin fixed.
  Matrix4f m = Translation(origin.x, origin.y);
  for (const TransformPrimitive& p : cv.transform->GetPrimitives()) {
    Matrix4f step;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          using namespace Transforms;
          if constexpr (std::is_same_v<T, TranslateX>) step = Translation(length(v.x, size.x), 0);
          else if constexpr (std::is_same_v<T, TranslateY>) step = Translation(0, length(v.y, size.y));
          else if constexpr (std::is_same_v<T, Translate2D>) step = Translation(length(v.x, size.x), length(v.y, size.y));
          else if constexpr (std::is_same_v<T, ScaleX>) step = Scaling(v.x, 1);
          else if constexpr (std::is_same_v<T, ScaleY>) step = Scaling(1, v.y);
          else if constexpr (std::is_same_v<T, Scale2D>) step = Scaling(v.x, v.y);
          else if constexpr (std::is_same_v<T, Rotate2D>) {
            const float radians = v.angle.unit == Unit::RAD ? v.angle.number : v.angle.number * kPi / 180.f;
            const float c = std::cos(radians), s = std::sin(radians);
            step.data[0] = c;
            step.data[1] = s;
            step.data[4] = -s;
            step.data[5] = c;
          }
        },
        p.primitive);
    // Multiplying on the right makes the last primitive act first. A translation by 10 followed in
    // the list by a scale of 2 takes a point 3 from the origin to 6, then to 16.
    m = Multiply(m, step);
  }
  return Multiply(m, Translation(-origin.x, -origin.y));
}

// Leaves out untouched when it returns false. Percentages and the origin refer to the border box.
bool GetElementTransform(Element* element, Matrix4f& out) {
  const ComputedValues& cv = element->GetComputedValues();
  if (!cv.transform) return false;
  out = Detail::TransformMatrix(cv, element->GetAbsoluteOffset(BoxArea::Border),
                                element->GetBox().GetSize(BoxArea::Border),
                                element->GetDensityIndependentPixelRatio());
  return true;
}

}  // namespace Rml
