#pragma once
// Computed values: one typed record per element, built from the specified
// properties, the parent's inherited values and the initial values. Lengths
// that need no layout reference are resolved to pixels; percentages are kept
// for layout.

#include <zrml/Property.h>

namespace Rml {
namespace Style {

// Enumerators follow keyword order, so a keyword index converts directly.
enum class Display : std::uint8_t {
  None, Block, Inline, InlineBlock, FlowRoot, Flex, InlineFlex,
  Table, InlineTable, TableRow, TableRowGroup, TableColumn, TableColumnGroup, TableCell
};
enum class Position : std::uint8_t { Static, Relative, Absolute, Fixed };
enum class BoxSizing : std::uint8_t { ContentBox, BorderBox };
enum class Visibility : std::uint8_t { Visible, Hidden };
enum class Overflow : std::uint8_t { Visible, Hidden, Auto, Scroll };
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class FontWeight : std::uint16_t { Auto = 0, Normal = 400, Bold = 700 };
enum class TextAlign : std::uint8_t { Left, Right, Center, Justify };
enum class TextTransform : std::uint8_t { None, Capitalize, Uppercase, Lowercase };
enum class WhiteSpace : std::uint8_t { Normal, Pre, Nowrap, Prewrap, Preline };
enum class FlexDirection : std::uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : std::uint8_t { Nowrap, Wrap, WrapReverse };
enum class JustifyContent : std::uint8_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : std::uint8_t { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignSelf : std::uint8_t { Auto, FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class PointerEvents : std::uint8_t { None, Auto };
enum class Focus : std::uint8_t { None, Auto };
enum class TabIndex : std::uint8_t { None, Auto };
enum class Drag : std::uint8_t { None, Drag, DragDrop, Block, Clone };

struct LengthPercentage {
  enum Type : std::uint8_t { Length, Percentage };
  Type type = Length;
  float value = 0;  // px, or percent
  bool operator==(const LengthPercentage&) const = default;
};
// `Auto` also stands for "none" on max-width/max-height.
struct LengthPercentageAuto {
  enum Type : std::uint8_t { Auto, Length, Percentage };
  Type type = Auto;
  float value = 0;
  bool operator==(const LengthPercentageAuto&) const = default;
};
struct LineHeight {
  float value = 1.2f;        // multiplier when inherit_number, else px
  bool inherit_number = true;
  float px = 0;               // resolved against this element's font size
  bool operator==(const LineHeight&) const = default;
};
struct Nav {
  enum Type : std::uint8_t { None, Auto, Id };
  Type type = None;
  String id;  // without the leading '#'
  bool operator==(const Nav&) const = default;
};
struct ZIndex {
  bool is_auto = true;
  int value = 0;
  bool operator==(const ZIndex&) const = default;
};

}  // namespace Style

struct ComputedValues {
  Style::Display display = Style::Display::Inline;
  Style::Position position = Style::Position::Static;
  Style::LengthPercentageAuto top, right, bottom, left;
  Style::ZIndex z_index;
  Style::BoxSizing box_sizing = Style::BoxSizing::ContentBox;
  Style::LengthPercentageAuto width, height;
  Style::LengthPercentage min_width, min_height;  // 0 px while auto
  bool min_width_auto = true, min_height_auto = true;
  Style::LengthPercentageAuto max_width, max_height;  // Auto = none
  Style::LengthPercentageAuto margin_top{Style::LengthPercentageAuto::Length, 0},
      margin_right{Style::LengthPercentageAuto::Length, 0}, margin_bottom{Style::LengthPercentageAuto::Length, 0},
      margin_left{Style::LengthPercentageAuto::Length, 0};
  Style::LengthPercentage padding_top, padding_right, padding_bottom, padding_left;
  float border_top_width = 0, border_right_width = 0, border_bottom_width = 0, border_left_width = 0;
  Colourb border_top_color{0, 0, 0, 255}, border_right_color{0, 0, 0, 255}, border_bottom_color{0, 0, 0, 255},
      border_left_color{0, 0, 0, 255};
  Style::LengthPercentage border_top_left_radius, border_top_right_radius, border_bottom_right_radius,
      border_bottom_left_radius;
  Colourb background_color{0, 0, 0, 0};
  Colourb color{255, 255, 255, 255};
  Colourb image_color{255, 255, 255, 255};
  bool has_image_color = false;  // specified on the element (local or sheet)
  float opacity = 1;
  Style::Visibility visibility = Style::Visibility::Visible;
  Style::Overflow overflow_x = Style::Overflow::Visible, overflow_y = Style::Overflow::Visible;
  String font_family;
  Style::FontStyle font_style = Style::FontStyle::Normal;
  int font_weight = 400;
  float font_size = 12;  // px
  float letter_spacing = 0;  // px
  Style::LineHeight line_height;
  Style::TextAlign text_align = Style::TextAlign::Left;
  Style::TextTransform text_transform = Style::TextTransform::None;
  Style::WhiteSpace white_space = Style::WhiteSpace::Normal;
  Style::FlexDirection flex_direction = Style::FlexDirection::Row;
  Style::FlexWrap flex_wrap = Style::FlexWrap::Nowrap;
  Style::JustifyContent justify_content = Style::JustifyContent::FlexStart;
  Style::AlignItems align_items = Style::AlignItems::Stretch;
  Style::AlignSelf align_self = Style::AlignSelf::Auto;
  float flex_grow = 0, flex_shrink = 1;
  Style::LengthPercentageAuto flex_basis;
  Style::LengthPercentage row_gap, column_gap;
  TransformPtr transform;  // null = none
  Style::LengthPercentage transform_origin_x{Style::LengthPercentage::Percentage, 50},
      transform_origin_y{Style::LengthPercentage::Percentage, 50};
  String cursor;
  Style::PointerEvents pointer_events = Style::PointerEvents::Auto;
  Style::Focus focus = Style::Focus::Auto;
  Style::TabIndex tab_index = Style::TabIndex::None;
  Style::Nav nav_up, nav_right, nav_down, nav_left;
  Style::Drag drag = Style::Drag::None;
};

// What lengths resolve against when values are computed.
struct ComputeContext {
  float dp_ratio = 1;
  Vector2f viewport{0, 0};
  float root_font_size = 12;  // font size of the document element, for rem
};

// Builds `out` from the specified properties (`lookup(id)` returns the
// winning one or null) over the parent's computed values (null at the root).
void ComputeValues(ComputedValues& out, const ComputedValues* parent,
                   const std::function<const Property*(PropertyId)>& lookup, const ComputeContext& context);

}  // namespace Rml
