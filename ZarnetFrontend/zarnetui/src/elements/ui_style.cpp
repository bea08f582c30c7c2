/*
 * Turns typed style calls into Rml properties kept in a per-style map. Setters convert their
 * argument, mainly with the helpers at the top, and pass the result to set_property, so a repeated
 * call replaces the earlier value. Enum setters go through name tables indexed by the enum's
 * numeric value and, cursor aside, then ask Rml for the keyword's index. Two things read back what
 * was stored: transforms, which are merged by kind, and display, which is remembered so that
 * hiding can be undone.
 */
#include "zarnetui/ui_style.hpp"

#include <zrml/Property.h>

#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

using Id = Rml::PropertyId;

Rml::Unit to_rml_unit(Unit unit) {
    switch (unit) {
    case Unit::Px: return Rml::Unit::PX;
    case Unit::Dp: return Rml::Unit::DP;
    case Unit::Percent: return Rml::Unit::PERCENT;
    }
    return Rml::Unit::UNKNOWN;
}

Rml::Property length(float value, Unit unit) { return Rml::Property(value, to_rml_unit(unit)); }
Rml::Property number(float value) { return Rml::Property(value, Rml::Unit::NUMBER); }
// Rml stores a keyword as its index within the property's own list, so id must be a property that
// knows the name; the same word can have different indices under two properties.
Rml::Property keyword(Id id, const char* name) {
    return Rml::Property(Rml::StyleSheetSpecification::GetKeywordIndex(id, name), Rml::Unit::KEYWORD);
}
// Keyword index 0 is taken to be auto without a lookup. Use it only for properties whose first
// keyword is auto, as the width, height, margin and flex-basis setters here do.
Rml::Property auto_keyword() { return Rml::Property(0, Rml::Unit::KEYWORD); }
Rml::Property colour(const Color& c) { return Rml::Property(Rml::Colourb(c.r, c.g, c.b, c.a), Rml::Unit::COLOUR); }
Rml::Property string(std::string value) { return Rml::Property(std::move(value), Rml::Unit::STRING); }

// An alpha of -1 keeps the theme colour's own alpha. Other values keep only their low 8 bits: 128
// stays 128, but 256 becomes 0 and 300 becomes 44.
Color theme_colour(theme::color c, int alpha) {
    Color out = theme::get_theme_color(c);
    if (alpha != -1) out.a = static_cast<uint8_t>(alpha & 0xFF);
    return out;
}

// The keyword of an enum value; `fallback` (an index into `names`) for values
// past the table, or null when such values set nothing.
template <typename Enum, std::size_t N>
const char* keyword_name(const char* const (&names)[N], Enum value, int fallback) {
    // The cast turns a negative enum value into a large index, so the single comparison below
    // rejects it too.
    const auto index = static_cast<uint32_t>(value);
    if (index < N) return names[index];
    // The fallback isn't checked against N, so it must name an entry: set_display passes 1, which
    // gives block for an unknown value.
    return fallback >= 0 ? names[fallback] : nullptr;
}

// The tables are indexed by the enum's numeric value, so their order must match the enumerators.
// Inserting a name in the middle shifts the later ones; get_display also turns positions in this
// table back into Display values.
constexpr const char* display_names[] = {
    "none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table", "inline-table",
    "table-row", "table-row-group", "table-column", "table-column-group", "table-cell"};
constexpr const char* position_names[] = {"absolute", "relative"};
constexpr const char* visibility_names[] = {"visible", "hidden"};
constexpr const char* flex_direction_names[] = {"row", "column", "row-reverse", "column-reverse"};
constexpr const char* flex_wrap_names[] = {"nowrap", "wrap", "wrap-reverse"};
constexpr const char* justify_content_names[] = {"flex-start", "flex-end",     "center",
                                                 "space-between", "space-around", "space-evenly"};
constexpr const char* align_items_names[] = {"flex-start", "flex-end", "center", "baseline", "stretch"};
constexpr const char* overflow_names[] = {"visible", "hidden", "auto", "scroll"};
constexpr const char* font_style_names[] = {"normal", "italic"};
constexpr const char* text_align_names[] = {"left", "right", "center", "justify"};
constexpr const char* white_space_names[] = {"normal", "pre", "nowrap", "pre-wrap", "pre-line"};
constexpr const char* text_transform_names[] = {"none", "capitalize", "uppercase", "lowercase"};
constexpr const char* drag_names[] = {"none", "drag", "drag-drop", "block", "clone"};
constexpr const char* tab_index_names[] = {"none", "auto"};
constexpr const char* pointer_events_names[] = {"none", "auto"};
constexpr const char* cursor_names[] = {"", "pointer"};

Id nav_property(NavDirection direction) {
    switch (direction) {
    case NavDirection::Up: return Id::NavUp;
    case NavDirection::Right: return Id::NavRight;
    case NavDirection::Down: return Id::NavDown;
    case NavDirection::Left: return Id::NavLeft;
    }
    return Id::Invalid;
}

}  // namespace

Style::Style(ResourceId resource_id) : resource_id(resource_id) {}

Style::~Style() = default;

// Overwrites any earlier value for the id, so the last call wins. The setters below end here and
// the unset methods in remove_property, so these two are the only places in this file that write
// the map.
void Style::set_property(Rml::PropertyId property_id, const Rml::Property& property) {
    properties[property_id] = property;
}

void Style::remove_property(Rml::PropertyId property_id) { properties.erase(property_id); }

// ---- navigation -----------------------------------------------------------

void Style::set_nav_auto(NavDirection direction) { set_property(nav_property(direction), keyword(Id::NavUp, "auto")); }

// The keyword index is looked up under NavUp whichever direction is set, as in set_nav_auto, so
// the four nav properties must number auto and none alike.
void Style::set_nav_none(NavDirection direction) { set_property(nav_property(direction), keyword(Id::NavUp, "none")); }

// Stores the target as "#" plus the element's id, read now: a later change of the id isn't
// followed. A null element stores "#" alone.
void Style::set_nav(NavDirection direction, Element* element) {
    set_property(nav_property(direction), string("#" + (element ? element->get_id() : std::string())));
}

// The target is stored as given, so the caller supplies any leading "#" itself.
void Style::set_nav_manual(NavDirection direction, const std::string& target) {
    set_property(nav_property(direction), string(target));
}

// ---- position and box -----------------------------------------------------

void Style::set_position(Position position) {
    // With a fallback of -1 an unknown enum value leaves the property as it was instead of
    // resetting it to a default; the later setters with this kind of test do the same.
    if (const char* name = keyword_name(position_names, position, -1)) set_property(Id::Position, keyword(Id::Position, name));
}
void Style::set_left(float value, Unit unit) { set_property(Id::Left, length(value, unit)); }
void Style::set_top(float value, Unit unit) { set_property(Id::Top, length(value, unit)); }
void Style::set_right(float value, Unit unit) { set_property(Id::Right, length(value, unit)); }
void Style::set_bottom(float value, Unit unit) { set_property(Id::Bottom, length(value, unit)); }
// Unsetting differs from setting 0 or auto: the entry leaves the map, so this style no longer has
// a say in the property.
void Style::unset_left() { remove_property(Id::Left); }
void Style::unset_top() { remove_property(Id::Top); }
void Style::unset_right() { remove_property(Id::Right); }
void Style::unset_bottom() { remove_property(Id::Bottom); }
// Writes four separate properties, so a side set afterwards overrides just that side, while
// calling this last overwrites all four. The same holds for padding, margin, border and radius
// below.
void Style::set_inset(float value, Unit unit) {
    set_top(value, unit);
    set_left(value, unit);
    set_right(value, unit);
    set_bottom(value, unit);
}
void Style::set_width(float value, Unit unit) { set_property(Id::Width, length(value, unit)); }
void Style::set_height(float value, Unit unit) { set_property(Id::Height, length(value, unit)); }
void Style::set_min_width(float value, Unit unit) { set_property(Id::MinWidth, length(value, unit)); }
void Style::set_min_height(float value, Unit unit) { set_property(Id::MinHeight, length(value, unit)); }
void Style::set_max_width(float value, Unit unit) { set_property(Id::MaxWidth, length(value, unit)); }
void Style::set_max_height(float value, Unit unit) { set_property(Id::MaxHeight, length(value, unit)); }
void Style::set_width_auto() { set_property(Id::Width, auto_keyword()); }
void Style::set_height_auto() { set_property(Id::Height, auto_keyword()); }

void Style::set_padding(float value, Unit unit) {
    set_padding_left(value, unit);
    set_padding_top(value, unit);
    set_padding_right(value, unit);
    set_padding_bottom(value, unit);
}
void Style::set_padding_left(float value, Unit unit) { set_property(Id::PaddingLeft, length(value, unit)); }
void Style::set_padding_top(float value, Unit unit) { set_property(Id::PaddingTop, length(value, unit)); }
void Style::set_padding_right(float value, Unit unit) { set_property(Id::PaddingRight, length(value, unit)); }
void Style::set_padding_bottom(float value, Unit unit) { set_property(Id::PaddingBottom, length(value, unit)); }

void Style::set_margin(float value, Unit unit) {
    set_margin_left(value, unit);
    set_margin_top(value, unit);
    set_margin_right(value, unit);
    set_margin_bottom(value, unit);
}
void Style::set_margin_left(float value, Unit unit) { set_property(Id::MarginLeft, length(value, unit)); }
void Style::set_margin_top(float value, Unit unit) { set_property(Id::MarginTop, length(value, unit)); }
void Style::set_margin_right(float value, Unit unit) { set_property(Id::MarginRight, length(value, unit)); }
void Style::set_margin_bottom(float value, Unit unit) { set_property(Id::MarginBottom, length(value, unit)); }
void Style::set_margin_auto() {
    set_margin_left_auto();
    set_margin_top_auto();
    set_margin_right_auto();
    set_margin_bottom_auto();
}
void Style::set_margin_left_auto() { set_property(Id::MarginLeft, auto_keyword()); }
void Style::set_margin_top_auto() { set_property(Id::MarginTop, auto_keyword()); }
void Style::set_margin_right_auto() { set_property(Id::MarginRight, auto_keyword()); }
void Style::set_margin_bottom_auto() { set_property(Id::MarginBottom, auto_keyword()); }

void Style::set_border_width(float value, Unit unit) {
    set_border_top_width(value, unit);
    set_border_bottom_width(value, unit);
    set_border_left_width(value, unit);
    set_border_right_width(value, unit);
}
void Style::set_border_left_width(float value, Unit unit) { set_property(Id::BorderLeftWidth, length(value, unit)); }
void Style::set_border_top_width(float value, Unit unit) { set_property(Id::BorderTopWidth, length(value, unit)); }
void Style::set_border_right_width(float value, Unit unit) { set_property(Id::BorderRightWidth, length(value, unit)); }
void Style::set_border_bottom_width(float value, Unit unit) {
    set_property(Id::BorderBottomWidth, length(value, unit));
}

void Style::set_border_radius(float value, Unit unit) {
    set_border_top_left_radius(value, unit);
    set_border_top_right_radius(value, unit);
    set_border_bottom_left_radius(value, unit);
    set_border_bottom_right_radius(value, unit);
}
void Style::set_border_top_left_radius(float value, Unit unit) {
    set_property(Id::BorderTopLeftRadius, length(value, unit));
}
void Style::set_border_top_right_radius(float value, Unit unit) {
    set_property(Id::BorderTopRightRadius, length(value, unit));
}
void Style::set_border_bottom_left_radius(float value, Unit unit) {
    set_property(Id::BorderBottomLeftRadius, length(value, unit));
}
void Style::set_border_bottom_right_radius(float value, Unit unit) {
    set_property(Id::BorderBottomRightRadius, length(value, unit));
}

// ---- colours --------------------------------------------------------------

void Style::set_background_color(const Color& color) { set_property(Id::BackgroundColor, colour(color)); }
// Resolves the theme colour at the time of the call, so the style holds plain channel values and
// wouldn't follow a later theme change. The other theme overloads work the same way.
void Style::set_background_color(theme::color color, int alpha) { set_background_color(theme_colour(color, alpha)); }
void Style::set_border_color(const Color& color) {
    set_border_top_color(color);
    set_border_bottom_color(color);
    set_border_left_color(color);
    set_border_right_color(color);
}
void Style::set_border_color(theme::color color, int alpha) { set_border_color(theme_colour(color, alpha)); }
void Style::set_border_left_color(const Color& color) { set_property(Id::BorderLeftColor, colour(color)); }
void Style::set_border_left_color(theme::color color, int alpha) { set_border_left_color(theme_colour(color, alpha)); }
void Style::set_border_top_color(const Color& color) { set_property(Id::BorderTopColor, colour(color)); }
void Style::set_border_top_color(theme::color color, int alpha) { set_border_top_color(theme_colour(color, alpha)); }
void Style::set_border_right_color(const Color& color) { set_property(Id::BorderRightColor, colour(color)); }
void Style::set_border_right_color(theme::color color, int alpha) {
    set_border_right_color(theme_colour(color, alpha));
}
void Style::set_border_bottom_color(const Color& color) { set_property(Id::BorderBottomColor, colour(color)); }
void Style::set_border_bottom_color(theme::color color, int alpha) {
    set_border_bottom_color(theme_colour(color, alpha));
}
void Style::set_color(const Color& color) { set_property(Id::Color, colour(color)); }
void Style::set_color(theme::color color, int alpha) { set_color(theme_colour(color, alpha)); }
void Style::set_image_color(const Color& color) { set_property(Id::ImageColor, colour(color)); }
void Style::set_image_color(theme::color color, int alpha) { set_image_color(theme_colour(color, alpha)); }

// The cursor is stored as a string, not as a keyword index, since Rml treats cursor names as free
// text.
void Style::set_cursor(Cursor cursor) {
    if (const char* name = keyword_name(cursor_names, cursor, -1)) set_property(Id::Cursor, string(name));
}

void Style::set_opacity(float opacity) { set_property(Id::Opacity, number(opacity)); }

void Style::set_display(Display display) {
    set_property(Id::Display, keyword(Id::Display, keyword_name(display_names, display, 1)));
    // None isn't remembered, or display_show would bring back None. Setting Flex, then None, then
    // calling display_show gives flex again.
    if (display != Display::None) remembered_display = display;
}

void Style::set_visibility(Visibility visibility) {
    if (const char* name = keyword_name(visibility_names, visibility, -1)) {
        set_property(Id::Visibility, keyword(Id::Visibility, name));
    }
}

// ---- flex -----------------------------------------------------------------

void Style::set_justify_content(JustifyContent justify_content) {
    // Fallback 0 makes an unknown value flex-start, so the name can't be null and the property is
    // set in any case.
    set_property(Id::JustifyContent, keyword(Id::JustifyContent, keyword_name(justify_content_names, justify_content, 0)));
}
void Style::set_align_items(AlignItems align_items) {
    set_property(Id::AlignItems, keyword(Id::AlignItems, keyword_name(align_items_names, align_items, 0)));
}
void Style::set_flex_direction(FlexDirection flex_direction) {
    if (const char* name = keyword_name(flex_direction_names, flex_direction, -1)) {
        set_property(Id::FlexDirection, keyword(Id::FlexDirection, name));
    }
}
void Style::set_flex_wrap(FlexWrap flex_wrap) {
    if (const char* name = keyword_name(flex_wrap_names, flex_wrap, -1)) set_property(Id::FlexWrap, keyword(Id::FlexWrap, name));
}
void Style::set_flex_grow(float grow) { set_property(Id::FlexGrow, number(grow)); }
void Style::set_flex_shrink(float shrink) { set_property(Id::FlexShrink, number(shrink)); }
void Style::set_flex_basis(float value, Unit unit) { set_property(Id::FlexBasis, length(value, unit)); }
void Style::set_flex_basis_auto() { set_property(Id::FlexBasis, auto_keyword()); }
// Also resets the basis to auto, replacing one set before; use the four-argument overload to give
// a length.
void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}
void Style::set_flex(float grow, float shrink, float basis, Unit basis_unit) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis(basis, basis_unit);
}
void Style::set_overflow(Overflow overflow) {
    set_overflow_x(overflow);
    set_overflow_y(overflow);
}
void Style::set_overflow_x(Overflow overflow) {
    set_property(Id::OverflowX, keyword(Id::OverflowX, keyword_name(overflow_names, overflow, 0)));
}
void Style::set_overflow_y(Overflow overflow) {
    set_property(Id::OverflowY, keyword(Id::OverflowY, keyword_name(overflow_names, overflow, 0)));
}

// ---- text -----------------------------------------------------------------

void Style::set_font_family(std::string_view family) {
    // The name is copied into an owned string, since the view may point at text that is gone by
    // the time the property is used.
    set_property(Id::FontFamily, Rml::Property(std::string(family), Rml::Unit::UNKNOWN));
}
void Style::set_font_size(float value, Unit unit) { set_property(Id::FontSize, length(value, unit)); }
void Style::set_letter_spacing(float value, Unit unit) { set_property(Id::LetterSpacing, length(value, unit)); }
void Style::set_line_height(float value, Unit unit) { set_property(Id::LineHeight, length(value, unit)); }
void Style::set_font_style(FontStyle style) {
    if (const char* name = keyword_name(font_style_names, style, -1)) set_property(Id::FontStyle, keyword(Id::FontStyle, name));
}
// The weight is stored as the number itself under the KEYWORD unit, so 700 stays 700 with no name
// lookup. Only the low 16 bits are kept: 65936 becomes 400.
void Style::set_font_weight(uint32_t weight) {
    set_property(Id::FontWeight, Rml::Property(static_cast<int>(weight & 0xFFFF), Rml::Unit::KEYWORD));
}
// Writes five text properties from the preset and leaves family and colour alone. A size or weight
// of your own has to be set after this call, or the preset overwrites it.
void Style::set_typography(theme::Typography typography) {
    const theme::TypographyPreset& preset = theme::get_typography_preset(typography);
    set_font_size(preset.font_size, Unit::Dp);
    set_letter_spacing(preset.letter_spacing, Unit::Dp);
    set_line_height(preset.line_height, Unit::Dp);
    set_font_weight(preset.font_weight);
    set_font_style(preset.font_style);
}
void Style::set_text_align(TextAlign text_align) {
    set_property(Id::TextAlign, keyword(Id::TextAlign, keyword_name(text_align_names, text_align, 0)));
}
void Style::set_white_space(WhiteSpace white_space) {
    set_property(Id::WhiteSpace, keyword(Id::WhiteSpace, keyword_name(white_space_names, white_space, 0)));
}
void Style::set_text_transform(TextTransform text_transform) {
    set_property(Id::TextTransform, keyword(Id::TextTransform, keyword_name(text_transform_names, text_transform, 0)));
}

void Style::set_gap(float value, Unit unit) {
    set_row_gap(value, unit);
    set_column_gap(value, unit);
}
void Style::set_row_gap(float value, Unit unit) { set_property(Id::RowGap, length(value, unit)); }
void Style::set_column_gap(float value, Unit unit) { set_property(Id::ColumnGap, length(value, unit)); }

// ---- interaction ----------------------------------------------------------

void Style::set_drag(Drag drag) { set_property(Id::Drag, keyword(Id::Drag, keyword_name(drag_names, drag, 0))); }
void Style::set_tab_index(TabIndex tab_index) {
    set_property(Id::TabIndex, keyword(Id::TabIndex, keyword_name(tab_index_names, tab_index, 0)));
}
void Style::set_tab_index_auto() { set_property(Id::TabIndex, keyword(Id::TabIndex, "auto")); }
void Style::set_tab_index_none() { set_property(Id::TabIndex, keyword(Id::TabIndex, "none")); }
// Writes the focus property, which is separate from tab-index: an element can take focus and still
// be left out of the tab order, so Tab sets both.
void Style::set_focusable(bool focusable) { set_property(Id::Focus, keyword(Id::Focus, focusable ? "auto" : "none")); }
void Style::set_pointer_events(PointerEvents pointer_events) {
    if (const char* name = keyword_name(pointer_events_names, pointer_events, -1)) {
        set_property(Id::PointerEvents, keyword(Id::PointerEvents, name));
    }
}

// ---- transforms -----------------------------------------------------------

void Style::set_translate_2D(float x, float y, Unit unit) {
    // Both offsets share one unit, and the call replaces an earlier translation rather than adding
    // to it.
    set_or_add_transformation(Rml::Transforms::Translate2D(x, y, to_rml_unit(unit)));
}
void Style::set_scale_2D(float x, float y) { set_or_add_transformation(Rml::Transforms::Scale2D(x, y)); }
// Degrees are absolute, not added up: 10 and then 20 leaves the rotation at 20.
void Style::set_rotation(float degrees) { set_or_add_transformation(Rml::Transforms::Rotate2D(degrees, Rml::Unit::DEG)); }
// Drops the whole list, so translation, scale and rotation go together.
void Style::unset_transform() { remove_property(Id::Transform); }

// The type is checked before Get because the property may hold another kind of value; an absent or
// different value gives null, which the caller treats as an empty list.
std::shared_ptr<Rml::Transform> Style::get_existing_transform() const {
    auto found = properties.find(Id::Transform);
    if (found == properties.end() || found->second.value.GetType() != Rml::Variant::TRANSFORMPTR) return nullptr;
    return found->second.value.Get<Rml::TransformPtr>();
}

// Replaces the primitive of the same kind in place, or appends it when there is none. Transform
// order matters, so the position is kept: with translate and scale stored, a new translate gives
// translate, scale and not scale, translate. The order of the first calls thus decides how they
// combine.
void Style::set_or_add_transformation(const Rml::TransformPrimitive& primitive) {
    // Builds a new list instead of editing the old one, which is held by shared pointer and may
    // still be in use through a copy of the property.
    auto transform = std::make_shared<Rml::Transform>();
    const std::shared_ptr<Rml::Transform> existing = get_existing_transform();
    bool replaced = false;
    if (existing) {
        for (const Rml::TransformPrimitive& p : existing->GetPrimitives()) {
            const bool same_kind = p.GetType() == primitive.GetType();
            transform->AddPrimitive(same_kind ? primitive : p);
            replaced = replaced || same_kind;
        }
    }
    if (!replaced) transform->AddPrimitive(primitive);
    set_property(Id::Transform, Rml::Property(Rml::TransformPtr(transform), Rml::Unit::TRANSFORM));
}

// ---- display memory -------------------------------------------------------

Display Style::get_display() const {
    auto found = properties.find(Id::Display);
    // With no display set in this style, block is assumed.
    if (found == properties.end()) return Display::Block;
    int index = 0;
    // A value that can't be read as an integer is reported as None, so display_hide then leaves it
    // alone.
    if (!found->second.value.GetInto(index)) return Display::None;
    // Goes from keyword index back to enum. Rml's index needn't equal the position in
    // display_names, so each name is looked up and compared.
    for (uint32_t d = 0; d < std::size(display_names); ++d) {
        if (Rml::StyleSheetSpecification::GetKeywordIndex(Id::Display, display_names[d]) == index) {
            return static_cast<Display>(d);
        }
    }
    return Display::Block;
}

// Remembers the current display before overwriting it. The early return matters: a second hide
// would otherwise store None, and display_show would then keep the element hidden.
void Style::display_hide() {
    const Display current = get_display();
    if (current == Display::None) return;
    remembered_display = current;
    set_property(Id::Display, keyword(Id::Display, "none"));
}

// Restores the last display other than None, whether it came through set_display or was found by
// display_hide. On a style that isn't hidden it sets that display again.
void Style::display_show() { set_display(remembered_display); }

}  // namespace zarnetui
