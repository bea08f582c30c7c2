// Styles: a bundle of engine properties with typed setters.
//
// A plain Style only records what is set; it is applied later, for instance as
// a state style of an element (ui_element.hpp). An Element is a Style whose
// `set_property`/`remove_property` also act on its engine element, so every
// setter takes effect there at once. All setters funnel through those two
// virtual operations.
//
// Keywords are the engine's: each enum value below is mapped to its keyword by
// name. Lengths take a Unit; a Unit outside the table reaches the engine
// without unit (which lays out as 0).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <zrml/Property.h>

#include "zarnetui/ui_context.hpp"

namespace zarnetui {

namespace theme {
enum class color : uint32_t;
enum class Typography : uint32_t;
}  // namespace theme

// Red, green, blue, alpha.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    constexpr bool operator==(const Color&) const = default;
};

enum class Unit : uint32_t { Px = 0, Dp = 1, Percent = 2 };

enum class Display : uint32_t {
    None, Block, Inline, InlineBlock, FlowRoot, Flex, InlineFlex,
    Table, InlineTable, TableRow, TableRowGroup, TableColumn, TableColumnGroup, TableCell,
};
enum class Position : uint32_t { Absolute, Relative };
enum class Visibility : uint32_t { Visible, Hidden };
enum class FlexDirection : uint32_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint32_t { NoWrap, Wrap, WrapReverse };
enum class JustifyContent : uint32_t { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint32_t { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class Overflow : uint32_t { Visible, Hidden, Auto, Scroll };
enum class FontStyle : uint32_t { Normal, Italic };
enum class TextAlign : uint32_t { Left, Right, Center, Justify };
enum class WhiteSpace : uint32_t { Normal, Pre, Nowrap, PreWrap, PreLine };
enum class TextTransform : uint32_t { None, Capitalize, Uppercase, Lowercase };
enum class Drag : uint32_t { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : uint32_t { None, Auto };
enum class PointerEvents : uint32_t { None, Auto };
enum class Cursor : uint32_t { None, Pointer };
// Selects nav-up, nav-right, nav-down or nav-left.
enum class NavDirection : uint32_t { Up, Right, Down, Left };

class Style {
public:
    explicit Style(ResourceId resource_id = ResourceId::null());
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    virtual ~Style();

    // Stores the property (insert or overwrite). Elements also set it on their engine element.
    virtual void set_property(Rml::PropertyId property_id, const Rml::Property& property);
    // Erases the property if present.
    virtual void remove_property(Rml::PropertyId property_id);

    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    // Navigates to `element` by its id at the time of the call ("#" for none).
    virtual void set_nav(NavDirection direction, Element* element);
    virtual void set_nav_manual(NavDirection direction, const std::string& target);
    virtual bool is_element() const { return false; }

    ResourceId get_resource_id() const { return resource_id; }
    const std::map<Rml::PropertyId, Rml::Property>& get_properties() const { return properties; }

    // Position and box. Lengths are in `unit`.
    void set_position(Position position);
    void set_left(float value, Unit unit);
    void set_top(float value, Unit unit);
    void set_right(float value, Unit unit);
    void set_bottom(float value, Unit unit);
    void unset_left();
    void unset_top();
    void unset_right();
    void unset_bottom();
    void set_inset(float value, Unit unit);
    void set_width(float value, Unit unit);
    void set_height(float value, Unit unit);
    void set_min_width(float value, Unit unit);
    void set_min_height(float value, Unit unit);
    void set_max_width(float value, Unit unit);
    void set_max_height(float value, Unit unit);
    void set_width_auto();
    void set_height_auto();
    void set_padding(float value, Unit unit);
    void set_padding_left(float value, Unit unit);
    void set_padding_top(float value, Unit unit);
    void set_padding_right(float value, Unit unit);
    void set_padding_bottom(float value, Unit unit);
    void set_margin(float value, Unit unit);
    void set_margin_left(float value, Unit unit);
    void set_margin_top(float value, Unit unit);
    void set_margin_right(float value, Unit unit);
    void set_margin_bottom(float value, Unit unit);
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_top_auto();
    void set_margin_right_auto();
    void set_margin_bottom_auto();
    void set_border_width(float value, Unit unit);
    void set_border_left_width(float value, Unit unit);
    void set_border_top_width(float value, Unit unit);
    void set_border_right_width(float value, Unit unit);
    void set_border_bottom_width(float value, Unit unit);
    void set_border_radius(float value, Unit unit);
    void set_border_top_left_radius(float value, Unit unit);
    void set_border_top_right_radius(float value, Unit unit);
    void set_border_bottom_left_radius(float value, Unit unit);
    void set_border_bottom_right_radius(float value, Unit unit);

    // Colours. The theme overloads take the theme colour's alpha when `alpha`
    // is -1, else the low 8 bits of `alpha`.
    void set_background_color(const Color& color);
    void set_background_color(theme::color color, int alpha = -1);
    void set_border_color(const Color& color);
    void set_border_color(theme::color color, int alpha = -1);
    void set_border_left_color(const Color& color);
    void set_border_left_color(theme::color color, int alpha = -1);
    void set_border_top_color(const Color& color);
    void set_border_top_color(theme::color color, int alpha = -1);
    void set_border_right_color(const Color& color);
    void set_border_right_color(theme::color color, int alpha = -1);
    void set_border_bottom_color(const Color& color);
    void set_border_bottom_color(theme::color color, int alpha = -1);
    void set_color(const Color& color);
    void set_color(theme::color color, int alpha = -1);
    void set_image_color(const Color& color);
    void set_image_color(theme::color color, int alpha = -1);

    void set_cursor(Cursor cursor);
    void set_opacity(float opacity);
    // Stores `display` (Block for values past the table) and remembers the
    // last display other than None for display_show.
    void set_display(Display display);
    void set_visibility(Visibility visibility);

    // Flex.
    void set_justify_content(JustifyContent justify_content);
    void set_align_items(AlignItems align_items);
    void set_flex_direction(FlexDirection flex_direction);
    void set_flex_wrap(FlexWrap flex_wrap);
    void set_flex_grow(float grow);
    void set_flex_shrink(float shrink);
    void set_flex_basis(float value, Unit unit);
    void set_flex_basis_auto();
    // grow, shrink and an auto basis.
    void set_flex(float grow, float shrink);
    void set_flex(float grow, float shrink, float basis, Unit basis_unit);
    void set_overflow(Overflow overflow);
    void set_overflow_x(Overflow overflow);
    void set_overflow_y(Overflow overflow);

    // Text.
    void set_font_family(std::string_view family);
    void set_font_size(float value, Unit unit);
    void set_letter_spacing(float value, Unit unit);
    void set_line_height(float value, Unit unit);
    void set_font_style(FontStyle style);
    // The weight number itself (400, 700); the low 16 bits are used.
    void set_font_weight(uint32_t weight);
    // A theme preset's size, letter spacing, line height (dp), weight and style.
    void set_typography(theme::Typography typography);
    void set_text_align(TextAlign text_align);
    void set_white_space(WhiteSpace white_space);
    void set_text_transform(TextTransform text_transform);

    void set_gap(float value, Unit unit);
    void set_row_gap(float value, Unit unit);
    void set_column_gap(float value, Unit unit);

    // Interaction.
    void set_drag(Drag drag);
    void set_tab_index(TabIndex tab_index);
    void set_tab_index_auto();
    void set_tab_index_none();
    void set_focusable(bool focusable);
    void set_pointer_events(PointerEvents pointer_events);

    // Transforms: each kind keeps one primitive, in the order the kinds first appeared.
    void set_translate_2D(float x, float y, Unit unit);
    void set_scale_2D(float x, float y);
    void set_rotation(float degrees);
    void unset_transform();

    // The display of this style's own map (Block when unset).
    Display get_display() const;
    // Hides (display none), remembering the display shown before.
    void display_hide();
    // Restores the display remembered by display_hide (initially Block).
    void display_show();
    // This style's own transform; empty when none.
    std::shared_ptr<Rml::Transform> get_existing_transform() const;
    void set_or_add_transformation(const Rml::TransformPrimitive& primitive);

protected:
    std::map<Rml::PropertyId, Rml::Property> properties;
    Display remembered_display = Display::Block;
    ResourceId resource_id;

    friend class ContextId;
};

}  // namespace zarnetui
