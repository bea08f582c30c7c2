// Specified properties to computed values.

#include "Internal.h"

#include <algorithm>
#include <set>

namespace Rml {
namespace {

using LPA = Style::LengthPercentageAuto;
using LP = Style::LengthPercentage;

// Unit-less lengths come from callers that had no unit to give; they compute
// to 0 and are reported once per property.
float UnknownUnit(PropertyId id) {
  // The set outlives the call, so a property is reported once for the whole program, not once for
  // each element.
  static std::set<PropertyId> warned;
  if (warned.insert(id).second)
    Log::Message(Log::LT_WARNING, "Property '%s' has a length without unit; using 0",
                 StyleSheetSpecification::GetPropertyName(id).c_str());
  return 0;
}

// Pixels of an absolute or font-relative length; false for percentages and non-lengths.
bool ToPixels(const Property& p, PropertyId id, float font_size, const ComputeContext& c, float& out) {
  float v = p.value.Get<float>(0.f);
  // With a dp_ratio of 1.5, 20dp gives 30 pixels, and 50vw of a 1280 wide viewport gives 640. When
  // this returns false, out is untouched, which lets the callers keep the value they had.
  switch (p.unit) {
    case Unit::PX: out = v; return true;
    case Unit::DP: out = v * c.dp_ratio; return true;
    case Unit::EM: out = v * font_size; return true;
    case Unit::REM: out = v * c.root_font_size; return true;
    case Unit::VW: out = v * c.viewport.x / 100.f; return true;
    case Unit::VH: out = v * c.viewport.y / 100.f; return true;
    case Unit::NUMBER: out = v; return true;
    case Unit::UNKNOWN: out = UnknownUnit(id); return true;
    default: return false;
  }
}

// The stored index is cast straight to the enum, so the keywords must be numbered in the order of
// its enumerators, and count must grow with them. An index outside 0 to count - 1, or a value that
// is no keyword, leaves out as it was.
template <typename Enum>
void Keyword(const Property& p, Enum& out, int count) {
  if (p.unit != Unit::KEYWORD) return;
  int index = p.value.Get<int>(-1);
  if (index >= 0 && index < count) out = static_cast<Enum>(index);
}

// Writes one specified property at a time over values that start as inherited or initial ones, so
// a value a helper rejects leaves that starting value in force. cv.font_size must be final before
// the first call, because em lengths and percentage line heights are measured against it.
struct Applier {
  ComputedValues& cv;
  const ComputeContext& ctx;

  // Whatever the keyword, it computes to auto. A percentage is stored unresolved, while other
  // lengths become pixels here.
  void LengthPercentAuto(const Property& p, PropertyId id, LPA& out) {
    if (p.unit == Unit::KEYWORD) {
      out = LPA{LPA::Auto, 0};
    } else if (p.unit == Unit::PERCENT) {
      out = LPA{LPA::Percentage, p.value.Get<float>()};
    } else {
      float px = 0;
      if (ToPixels(p, id, cv.font_size, ctx, px)) out = LPA{LPA::Length, px};
    }
  }
  void LengthPercent(const Property& p, PropertyId id, LP& out) {
    if (p.unit == Unit::PERCENT) {
      out = LP{LP::Percentage, p.value.Get<float>()};
    } else {
      float px = 0;
      if (ToPixels(p, id, cv.font_size, ctx, px)) out = LP{LP::Length, px};
    }
  }
  // The size is reset first, so an auto minimum, or one that cannot be converted, does not keep an
  // earlier length.
  void MinSize(const Property& p, PropertyId id, LP& out, bool& is_auto) {
    is_auto = p.unit == Unit::KEYWORD;
    out = LP{};
    if (!is_auto) LengthPercent(p, id, out);
  }
  void Length(const Property& p, PropertyId id, float& out) {
    float px = 0;
    if (ToPixels(p, id, cv.font_size, ctx, px)) out = px;
  }
  void Colour(const Property& p, Colourb& out) {
    if (p.unit == Unit::COLOUR) out = p.value.Get<Colourb>();
  }
  // Keyword index 1 is auto and the others are none. A string names a target by id: "#ok" is
  // stored as "ok", and a string without the leading # gives a default Nav.
  void Nav(const Property& p, Style::Nav& out) {
    if (p.unit == Unit::KEYWORD) {
      out = Style::Nav{p.value.Get<int>() == 1 ? Style::Nav::Auto : Style::Nav::None, {}};
    } else if (p.unit == Unit::STRING) {
      String s = p.value.Get<String>();
      out = !s.empty() && s[0] == '#' ? Style::Nav{Style::Nav::Id, s.substr(1)} : Style::Nav{};
    }
  }
  void Origin(const Property& p, PropertyId id, LP& out) {
    // The keyword indices 0, 1 and 2 become 0%, 50% and 100%.
    if (p.unit == Unit::KEYWORD) out = LP{LP::Percentage, 50.f * p.value.Get<int>()};
    else LengthPercent(p, id, out);
  }

  void Apply(PropertyId id, const Property& p) {
    using I = PropertyId;
    // The number passed to Keyword is the count of values the enum accepts. Properties without a
    // case are ignored.
    switch (id) {
      case I::Display: Keyword(p, cv.display, 14); break;
      case I::Position: Keyword(p, cv.position, 4); break;
      case I::Top: LengthPercentAuto(p, id, cv.top); break;
      case I::Right: LengthPercentAuto(p, id, cv.right); break;
      case I::Bottom: LengthPercentAuto(p, id, cv.bottom); break;
      case I::Left: LengthPercentAuto(p, id, cv.left); break;
      case I::ZIndex:
        if (p.unit == Unit::KEYWORD) cv.z_index = {};
        else cv.z_index = {false, p.value.Get<int>()};
        break;
      case I::BoxSizing: Keyword(p, cv.box_sizing, 2); break;
      case I::Width: LengthPercentAuto(p, id, cv.width); break;
      case I::Height: LengthPercentAuto(p, id, cv.height); break;
      case I::MinWidth: MinSize(p, id, cv.min_width, cv.min_width_auto); break;
      case I::MinHeight: MinSize(p, id, cv.min_height, cv.min_height_auto); break;
      case I::MaxWidth: LengthPercentAuto(p, id, cv.max_width); break;
      case I::MaxHeight: LengthPercentAuto(p, id, cv.max_height); break;
      case I::MarginTop: LengthPercentAuto(p, id, cv.margin_top); break;
      case I::MarginRight: LengthPercentAuto(p, id, cv.margin_right); break;
      case I::MarginBottom: LengthPercentAuto(p, id, cv.margin_bottom); break;
      case I::MarginLeft: LengthPercentAuto(p, id, cv.margin_left); break;
      case I::PaddingTop: LengthPercent(p, id, cv.padding_top); break;
      case I::PaddingRight: LengthPercent(p, id, cv.padding_right); break;
      case I::PaddingBottom: LengthPercent(p, id, cv.padding_bottom); break;
      case I::PaddingLeft: LengthPercent(p, id, cv.padding_left); break;
      case I::BorderTopWidth: Length(p, id, cv.border_top_width); break;
      case I::BorderRightWidth: Length(p, id, cv.border_right_width); break;
      case I::BorderBottomWidth: Length(p, id, cv.border_bottom_width); break;
      case I::BorderLeftWidth: Length(p, id, cv.border_left_width); break;
      case I::BorderTopColor: Colour(p, cv.border_top_color); break;
      case I::BorderRightColor: Colour(p, cv.border_right_color); break;
      case I::BorderBottomColor: Colour(p, cv.border_bottom_color); break;
      case I::BorderLeftColor: Colour(p, cv.border_left_color); break;
      case I::BorderTopLeftRadius: LengthPercent(p, id, cv.border_top_left_radius); break;
      case I::BorderTopRightRadius: LengthPercent(p, id, cv.border_top_right_radius); break;
      case I::BorderBottomRightRadius: LengthPercent(p, id, cv.border_bottom_right_radius); break;
      case I::BorderBottomLeftRadius: LengthPercent(p, id, cv.border_bottom_left_radius); break;
      case I::BackgroundColor: Colour(p, cv.background_color); break;
      case I::Color: Colour(p, cv.color); break;
      case I::ImageColor:
        Colour(p, cv.image_color);
        // The flag is set apart from the colour because Colour leaves image_color alone when the
        // value is not a colour.
        cv.has_image_color = p.unit == Unit::COLOUR;
        break;
      // Clamped to the range 0 to 1: 1.5 computes to 1.
      case I::Opacity: cv.opacity = std::clamp(p.value.Get<float>(1.f), 0.f, 1.f); break;
      case I::Visibility: Keyword(p, cv.visibility, 2); break;
      case I::OverflowX: Keyword(p, cv.overflow_x, 4); break;
      case I::OverflowY: Keyword(p, cv.overflow_y, 4); break;
      case I::FontFamily: cv.font_family = p.value.Get<String>(); break;
      case I::FontStyle: Keyword(p, cv.font_style, 2); break;
      case I::FontWeight: {
        int w = p.value.Get<int>(400);
        // A weight outside 1 to 1000 is ignored, which leaves the inherited one.
        if (w >= 1 && w <= 1000) cv.font_weight = w;
        break;
      }
      case I::FontSize: break;  // resolved first
      case I::LetterSpacing:
        if (p.unit == Unit::KEYWORD) cv.letter_spacing = 0;
        else Length(p, id, cv.letter_spacing);
        break;
      case I::LineHeight:
        // A plain number is kept as a factor, so a child that inherits it multiplies it by its own
        // font size. Percentages and lengths are fixed in pixels here: 150% at a font size of 20
        // is 30, and a child inherits those 30 pixels whatever its font size.
        if (p.unit == Unit::NUMBER) {
          cv.line_height = {p.value.Get<float>(), true, 0};
        } else if (p.unit == Unit::PERCENT) {
          cv.line_height = {p.value.Get<float>() / 100.f * cv.font_size, false, 0};
        } else {
          float px = 0;
          if (ToPixels(p, id, cv.font_size, ctx, px)) cv.line_height = {px, false, 0};
        }
        break;
      case I::TextAlign: Keyword(p, cv.text_align, 4); break;
      case I::TextTransform: Keyword(p, cv.text_transform, 4); break;
      case I::WhiteSpace: Keyword(p, cv.white_space, 5); break;
      case I::FlexDirection: Keyword(p, cv.flex_direction, 4); break;
      case I::FlexWrap: Keyword(p, cv.flex_wrap, 3); break;
      case I::JustifyContent: Keyword(p, cv.justify_content, 6); break;
      case I::AlignItems: Keyword(p, cv.align_items, 5); break;
      case I::AlignSelf: Keyword(p, cv.align_self, 6); break;
      // Negative factors compute to 0.
      case I::FlexGrow: cv.flex_grow = std::max(0.f, p.value.Get<float>()); break;
      case I::FlexShrink: cv.flex_shrink = std::max(0.f, p.value.Get<float>(1.f)); break;
      case I::FlexBasis: LengthPercentAuto(p, id, cv.flex_basis); break;
      case I::RowGap: LengthPercent(p, id, cv.row_gap); break;
      case I::ColumnGap: LengthPercent(p, id, cv.column_gap); break;
      case I::Transform: {
        TransformPtr t = p.value.Get<TransformPtr>();
        // A transform without primitives counts as none, which also spares Context::HitTest from
        // mapping points through it.
        cv.transform = t && !t->GetPrimitives().empty() ? t : nullptr;
        break;
      }
      case I::TransformOriginX: Origin(p, id, cv.transform_origin_x); break;
      case I::TransformOriginY: Origin(p, id, cv.transform_origin_y); break;
      case I::Cursor: cv.cursor = p.value.Get<String>(); break;
      case I::PointerEvents: Keyword(p, cv.pointer_events, 2); break;
      case I::Focus: Keyword(p, cv.focus, 2); break;
      case I::TabIndex: Keyword(p, cv.tab_index, 2); break;
      case I::NavUp: Nav(p, cv.nav_up); break;
      case I::NavRight: Nav(p, cv.nav_right); break;
      case I::NavDown: Nav(p, cv.nav_down); break;
      case I::NavLeft: Nav(p, cv.nav_left); break;
      case I::Drag: Keyword(p, cv.drag, 5); break;
      default: break;
    }
  }
};

}  // namespace

// Builds the values from nothing on each call, in an order that matters: defaults, inherited
// values, font size, the other properties, then the line height in pixels. The parent's values
// must be computed already, and lookup returns null for a property that is not specified.
void ComputeValues(ComputedValues& out, const ComputedValues* parent,
                   const std::function<const Property*(PropertyId)>& lookup, const ComputeContext& context) {
  // This wipes out before the parent is read, so out and *parent must be different objects.
  out = ComputedValues{};
  if (parent) {
    // What is copied here is inherited. Everything else restarts from its default, so a property
    // that should inherit has to be added to this list.
    out.color = parent->color;
    out.visibility = parent->visibility;
    out.font_family = parent->font_family;
    out.font_style = parent->font_style;
    out.font_weight = parent->font_weight;
    out.font_size = parent->font_size;
    out.letter_spacing = parent->letter_spacing;
    out.line_height = parent->line_height;
    out.text_align = parent->text_align;
    out.text_transform = parent->text_transform;
    out.white_space = parent->white_space;
    out.cursor = parent->cursor;
    out.pointer_events = parent->pointer_events;
    out.focus = parent->focus;
  }

  // The font size's own em and percentage refer to the parent's size, or to 12 without a parent:
  // 1.5em under a parent of 20 gives 30.
  const float parent_font_size = parent ? parent->font_size : 12.f;
  if (const Property* p = lookup(PropertyId::FontSize)) {
    float px = 0;
    if (p->unit == Unit::PERCENT) out.font_size = p->value.Get<float>() / 100.f * parent_font_size;
    else if (ToPixels(*p, PropertyId::FontSize, parent_font_size, context, px)) out.font_size = px;
    // A negative size becomes 0.
    out.font_size = std::max(0.f, out.font_size);
  }

  Applier applier{out, context};
  // Id 0 is not looked up. The font size is skipped because it was settled above against the
  // parent's size; the other properties measure em against the result.
  for (size_t i = 1; i < kNumPropertyIds; ++i) {
    auto id = static_cast<PropertyId>(i);
    if (id == PropertyId::FontSize) continue;
    if (const Property* p = lookup(id)) applier.Apply(id, *p);
  }
  // Comes last because it needs both the final font size and the final line height. An inherited
  // factor of 1.2 at a font size of 20 gives 24 pixels, while a fixed height is copied as it
  // stands. It runs even when the element sets no line height, since its font size may differ from
  // its parent's.
  out.line_height.px = out.line_height.inherit_number ? out.line_height.value * out.font_size : out.line_height.value;
}

}  // namespace Rml
