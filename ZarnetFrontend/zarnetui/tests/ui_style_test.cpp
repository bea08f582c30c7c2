// Style setters: what each one makes of the engine's computed values, their
// out-of-range values, display memory and transform composition.

#include <functional>

#include "ui_fixture.hpp"
#include "zarnetui/ui_theme.hpp"

namespace {

using namespace ui_test;
using CV = Rml::ComputedValues;
using LPA = Rml::Style::LengthPercentageAuto;
using LP = Rml::Style::LengthPercentage;

// One row of the setter table. The name becomes part of the googletest test name, so it must be
// unique in the table and hold only letters, digits and underscores.
struct SetterCase {
    const char* name;
    // Runs on a newly made element. A row may chain several setters with the comma operator, which
    // runs them left to right; rows for out-of-range values often set a valid value first, so that
    // "keeps the old value" and "falls back to a default" give different results.
    std::function<void(Element&)> set;
    // Judges the values the engine computed, not the properties the element recorded, so a row
    // passes only if the setter's effect got through to the engine.
    std::function<bool(const CV&)> holds;
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as SetterCase. Without it, a failing row would be printed as raw bytes instead of by
// name.
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }


// The type is checked as well as the number, because 10 percent and 10 px both carry the value 10.
// Exact float comparison is fine here, as the lengths passed in are small whole numbers that a
// float holds exactly.
bool length(const LPA& v, float px) { return v.type == LPA::Length && v.value == px; }
// The engine uses a separate type, without Auto, for properties that cannot be automatic, hence
// the second overload.
bool length(const LP& v, float px) { return v.type == LP::Length && v.value == px; }

// Rows do not depend on each other or on their order, since each runs as its own test with its own
// context and element. Out-of-range values follow no single rule: position, visibility, flex
// direction, flex wrap, font style, pointer events and cursor keep the value set before, while
// justify_content, align_items, overflow, text_align, white_space, text_transform, drag and
// tab_index go to a fixed default. A new setter needs a row that pins down which of the two it
// does.
const SetterCase setter_cases[] = {
    // Units, on a context whose dp ratio is 2.
    {"px", [](Element& e) { e.set_width(10, Unit::Px); }, [](const CV& v) { return length(v.width, 10); }},
    {"dp", [](Element& e) { e.set_width(10, Unit::Dp); }, [](const CV& v) { return length(v.width, 20); }},
    {"percent", [](Element& e) { e.set_width(50, Unit::Percent); },
     [](const CV& v) { return v.width == LPA{LPA::Percentage, 50}; }},
    {"unit_3_lays_out_as_0", [](Element& e) { e.set_width(10, Unit(3)); }, [](const CV& v) { return length(v.width, 0); }},
    {"width_auto", [](Element& e) { e.set_width(10, Unit::Px), e.set_width_auto(); },
     [](const CV& v) { return v.width.type == LPA::Auto; }},
    {"inset", [](Element& e) { e.set_inset(5, Unit::Px); },
     [](const CV& v) { return length(v.top, 5) && length(v.left, 5) && length(v.right, 5) && length(v.bottom, 5); }},
    {"unset_left", [](Element& e) { e.set_inset(5, Unit::Px), e.unset_left(); },
     [](const CV& v) { return v.left.type == LPA::Auto && length(v.top, 5); }},
    {"margin_auto", [](Element& e) { e.set_margin_auto(); },
     [](const CV& v) {
         // Auto carries no meaningful number, so only the type is compared. Margins start as a
         // length of 0 in the engine, so a side the setter missed would fail here.
         return v.margin_left.type == LPA::Auto && v.margin_top.type == LPA::Auto &&
                v.margin_right.type == LPA::Auto && v.margin_bottom.type == LPA::Auto;
     }},
    {"margin_one_side", [](Element& e) { e.set_margin(1, Unit::Px), e.set_margin_top(7, Unit::Px); },
     [](const CV& v) { return length(v.margin_top, 7) && length(v.margin_left, 1); }},
    {"padding", [](Element& e) { e.set_padding(3, Unit::Px); },
     [](const CV& v) {
         // One call has to fan out to four separate engine properties, so each side is checked by
         // itself.
         return length(v.padding_left, 3) && length(v.padding_top, 3) && length(v.padding_right, 3) &&
                length(v.padding_bottom, 3);
     }},
    {"min_max", [](Element& e) { e.set_min_height(4, Unit::Px), e.set_max_width(40, Unit::Px); },
     [](const CV& v) { return length(v.min_height, 4) && length(v.max_width, 40); }},
    {"border_width", [](Element& e) { e.set_border_width(2, Unit::Px), e.set_border_left_width(1, Unit::Px); },
     [](const CV& v) {
         // Computed border widths are plain pixel floats with no type tag, so they are compared
         // directly. The order of the setters matters: the call for all sides writes 2 to the left
         // as well, and the later call for one side replaces it with 1. The other way round, all
         // four would be 2.
         return v.border_top_width == 2 && v.border_bottom_width == 2 && v.border_right_width == 2 &&
                v.border_left_width == 1;
     }},
    {"border_radius", [](Element& e) { e.set_border_radius(4, Unit::Px); },
     [](const CV& v) {
         // The engine keeps a radius per corner, and the single call must reach all four.
         return length(v.border_top_left_radius, 4) && length(v.border_top_right_radius, 4) &&
                length(v.border_bottom_left_radius, 4) && length(v.border_bottom_right_radius, 4);
     }},
    {"gap", [](Element& e) { e.set_gap(6, Unit::Px); },
     [](const CV& v) { return length(v.row_gap, 6) && length(v.column_gap, 6); }},
    {"flex_auto_basis", [](Element& e) { e.set_flex(1, 0); },
     [](const CV& v) { return v.flex_grow == 1 && v.flex_shrink == 0 && v.flex_basis.type == LPA::Auto; }},
    {"flex_basis", [](Element& e) { e.set_flex(2, 1, 30, Unit::Px); },
     [](const CV& v) { return v.flex_grow == 2 && length(v.flex_basis, 30); }},
    {"opacity", [](Element& e) { e.set_opacity(0.5f); }, [](const CV& v) { return v.opacity == 0.5f; }},

    // Keywords are mapped by name: the engine's keyword order differs here and there.
    {"position_absolute", [](Element& e) { e.set_position(Position::Absolute); },
     [](const CV& v) { return v.position == Rml::Style::Position::Absolute; }},
    {"position_relative", [](Element& e) { e.set_position(Position::Relative); },
     [](const CV& v) { return v.position == Rml::Style::Position::Relative; }},
    {"position_out_of_range_sets_nothing", [](Element& e) { e.set_position(Position::Absolute), e.set_position(Position(2)); },
     [](const CV& v) { return v.position == Rml::Style::Position::Absolute; }},
    {"visibility", [](Element& e) { e.set_visibility(Visibility::Hidden), e.set_visibility(Visibility(2)); },
     [](const CV& v) { return v.visibility == Rml::Style::Visibility::Hidden; }},
    {"flex_direction_column", [](Element& e) { e.set_flex_direction(FlexDirection::Column); },
     [](const CV& v) { return v.flex_direction == Rml::Style::FlexDirection::Column; }},
    {"flex_direction_row_reverse", [](Element& e) { e.set_flex_direction(FlexDirection::RowReverse); },
     [](const CV& v) { return v.flex_direction == Rml::Style::FlexDirection::RowReverse; }},
    {"flex_direction_out_of_range",
     [](Element& e) { e.set_flex_direction(FlexDirection::ColumnReverse), e.set_flex_direction(FlexDirection(4)); },
     [](const CV& v) { return v.flex_direction == Rml::Style::FlexDirection::ColumnReverse; }},
    {"flex_wrap", [](Element& e) { e.set_flex_wrap(FlexWrap::WrapReverse), e.set_flex_wrap(FlexWrap(3)); },
     [](const CV& v) { return v.flex_wrap == Rml::Style::FlexWrap::WrapReverse; }},
    {"justify_content", [](Element& e) { e.set_justify_content(JustifyContent::SpaceEvenly); },
     [](const CV& v) { return v.justify_content == Rml::Style::JustifyContent::SpaceEvenly; }},
    {"justify_content_out_of_range_is_flex_start",
     [](Element& e) { e.set_justify_content(JustifyContent::Center), e.set_justify_content(JustifyContent(6)); },
     [](const CV& v) { return v.justify_content == Rml::Style::JustifyContent::FlexStart; }},
    {"align_items", [](Element& e) { e.set_align_items(AlignItems::Baseline); },
     [](const CV& v) { return v.align_items == Rml::Style::AlignItems::Baseline; }},
    {"align_items_out_of_range_is_flex_start", [](Element& e) { e.set_align_items(AlignItems(5)); },
     [](const CV& v) { return v.align_items == Rml::Style::AlignItems::FlexStart; }},
    {"overflow", [](Element& e) { e.set_overflow(Overflow::Scroll); },
     [](const CV& v) { return v.overflow_x == Rml::Style::Overflow::Scroll && v.overflow_y == Rml::Style::Overflow::Scroll; }},
    {"overflow_out_of_range_is_visible",
     [](Element& e) { e.set_overflow(Overflow::Hidden), e.set_overflow_x(Overflow(4)); },
     [](const CV& v) { return v.overflow_x == Rml::Style::Overflow::Visible && v.overflow_y == Rml::Style::Overflow::Hidden; }},
    {"overflow_y", [](Element& e) { e.set_overflow_y(Overflow::Auto); },
     [](const CV& v) { return v.overflow_y == Rml::Style::Overflow::Auto && v.overflow_x == Rml::Style::Overflow::Visible; }},
    {"font_style", [](Element& e) { e.set_font_style(FontStyle::Italic), e.set_font_style(FontStyle(2)); },
     [](const CV& v) { return v.font_style == Rml::Style::FontStyle::Italic; }},
    {"text_align", [](Element& e) { e.set_text_align(TextAlign::Justify); },
     [](const CV& v) { return v.text_align == Rml::Style::TextAlign::Justify; }},
    {"text_align_out_of_range_is_left", [](Element& e) { e.set_text_align(TextAlign::Center), e.set_text_align(TextAlign(4)); },
     [](const CV& v) { return v.text_align == Rml::Style::TextAlign::Left; }},
    {"white_space", [](Element& e) { e.set_white_space(WhiteSpace::PreLine); },
     [](const CV& v) { return v.white_space == Rml::Style::WhiteSpace::Preline; }},
    {"white_space_out_of_range_is_normal", [](Element& e) { e.set_white_space(WhiteSpace::Pre), e.set_white_space(WhiteSpace(5)); },
     [](const CV& v) { return v.white_space == Rml::Style::WhiteSpace::Normal; }},
    {"text_transform", [](Element& e) { e.set_text_transform(TextTransform::Uppercase); },
     [](const CV& v) { return v.text_transform == Rml::Style::TextTransform::Uppercase; }},
    {"text_transform_out_of_range_is_none",
     [](Element& e) { e.set_text_transform(TextTransform::Lowercase), e.set_text_transform(TextTransform(4)); },
     [](const CV& v) { return v.text_transform == Rml::Style::TextTransform::None; }},
    {"drag", [](Element& e) { e.set_drag(Drag::DragDrop); }, [](const CV& v) { return v.drag == Rml::Style::Drag::DragDrop; }},
    {"drag_out_of_range_is_none", [](Element& e) { e.set_drag(Drag::Clone), e.set_drag(Drag(5)); },
     [](const CV& v) { return v.drag == Rml::Style::Drag::None; }},
    {"tab_index", [](Element& e) { e.set_tab_index(TabIndex::Auto); },
     [](const CV& v) { return v.tab_index == Rml::Style::TabIndex::Auto; }},
    {"tab_index_out_of_range_is_none", [](Element& e) { e.set_tab_index_auto(), e.set_tab_index(TabIndex(2)); },
     [](const CV& v) { return v.tab_index == Rml::Style::TabIndex::None; }},
    {"not_focusable", [](Element& e) { e.set_focusable(false); }, [](const CV& v) { return v.focus == Rml::Style::Focus::None; }},
    {"pointer_events", [](Element& e) { e.set_pointer_events(PointerEvents::None), e.set_pointer_events(PointerEvents(2)); },
     [](const CV& v) { return v.pointer_events == Rml::Style::PointerEvents::None; }},
    {"cursor_pointer", [](Element& e) { e.set_cursor(Cursor::Pointer), e.set_cursor(Cursor(2)); },
     [](const CV& v) { return v.cursor == "pointer"; }},
    {"cursor_default", [](Element& e) { e.set_cursor(Cursor::Pointer), e.set_cursor(Cursor::None); },
     [](const CV& v) { return v.cursor.empty(); }},
    {"font_weight", [](Element& e) { e.set_font_weight(700); }, [](const CV& v) { return v.font_weight == 700; }},
    {"font_weight_low_16_bits", [](Element& e) { e.set_font_weight(0x10000 + 400); },
     [](const CV& v) { return v.font_weight == 400; }},
    {"font_family", [](Element& e) { e.set_font_family("Inter"); }, [](const CV& v) { return v.font_family == "Inter"; }},
    {"typography_in_dp", [](Element& e) { e.set_typography(theme::Typography::LabelLG); },
     [](const CV& v) {
         // The preset is applied in dp, so the ratio of 2 doubles its sizes: 72 px stands for 36
         // dp, and 7.92 px for 3.96 dp, which is 0.11 of the font size. The spacing is compared
         // with a tolerance because 7.92 has no exact float form; the whole-number values are
         // compared exactly.
         return v.font_size == 72 && v.line_height.px == 72 && std::abs(v.letter_spacing - 7.92f) < 1e-4f &&
                v.font_weight == 700 && v.font_style == Rml::Style::FontStyle::Normal;
     }},
    {"nav", [](Element& e) {
         // The four calls use a different direction each, so all the ways of setting navigation
         // can be checked on one element without overwriting one another.
         e.set_nav_auto(NavDirection::Up);
         e.set_nav_none(NavDirection::Right);
         // The target is written as a selector with a leading hash, but the engine's computed
         // value holds the bare id, "other".
         e.set_nav_manual(NavDirection::Left, "#other");
         // The element is its own target and was given no id by this row, so the link can only
         // work if an id is there by the time it is needed.
         e.set_nav(NavDirection::Down, &e);
     },
     [](const CV& v) {
         using Nav = Rml::Style::Nav;
         // rfind with position 0 can match only at the very start, which makes it a "starts with"
         // test. What follows the prefix is left unchecked, so the row does not depend on how the
         // rest of the id is formed.
         return v.nav_up.type == Nav::Auto && v.nav_right.type == Nav::None && v.nav_left == Nav{Nav::Id, "other"} &&
                v.nav_down.type == Nav::Id && v.nav_down.id.rfind("Element-", 0) == 0;
     }},
    {"nav_out_of_range_changes_nothing", [](Element& e) { e.set_nav_auto(NavDirection(4)); },
     [](const CV& v) { return v.nav_up.type == Rml::Style::Nav::None && v.nav_left.type == Rml::Style::Nav::None; }},
    {"colour", [](Element& e) { e.set_color(Color{1, 2, 3, 4}); }, [](const CV& v) { return v.color == Rml::Colourb(1, 2, 3, 4); }},
    {"theme_colour_keeps_its_alpha", [](Element& e) { e.set_background_color(theme::color::BGOverlay, -1); },
     [](const CV& v) { return v.background_color == Rml::Colourb(0xB6, 0xC2, 0xDD, 0x1A); }},
    {"theme_colour_with_alpha", [](Element& e) { e.set_background_color(theme::color::BGOverlay, 128); },
     [](const CV& v) { return v.background_color == Rml::Colourb(0xB6, 0xC2, 0xDD, 128); }},
    {"theme_colour_alpha_low_byte", [](Element& e) { e.set_image_color(theme::color::Text, 0x1FF); },
     [](const CV& v) { return v.image_color == Rml::Colourb(0xF2, 0xF2, 0xF2, 0xFF) && v.has_image_color; }},
    {"theme_border_colour", [](Element& e) { e.set_border_color(theme::color::Danger, 10); },
     [](const CV& v) {
         // Red, green and blue come from the theme and the alpha from the argument. The theme rows
         // above fix the alpha rule: -1 keeps the theme's own alpha (0x1A for BGOverlay), 128
         // replaces it, and a larger number is cut to its low byte, so 0x1FF gives 0xFF.
         const Rml::Colourb c(0xFF, 0x35, 0x1F, 10);
         return v.border_top_color == c && v.border_bottom_color == c && v.border_left_color == c && v.border_right_color == c;
     }},
};

// UiTest is already a googletest fixture, so the parameter is mixed in through WithParamInterface;
// TestWithParam would bring in a second Test base class.
class StyleSetters : public UiTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(StyleSetters, ReachTheComputedValues) {
    const SetterCase& c = GetParam();
    const ContextId id = create_context();
    {
        // The inner braces end the guard's scope, so the mutex is released before in() is called.
        std::lock_guard lock(ui_state_mutex());
        // Set before any setter runs, so that dp and px give different results: the "dp" row
        // expects 10 to become 20, while the "px" row still expects 10.
        rml->SetDensityIndependentPixelRatio(2.0f);
    }
    in(id, [&] {
        Element* element = id.create_element<Element>(id.get_root_element());
        c.set(*element);
        // No update call stands between the setter and this read, so the setter's effect must
        // already show in the computed values.
        EXPECT_TRUE(c.holds(element->get_rml_element()->GetComputedValues()));
    });
}

// The last argument names each test after its row instead of its index, so adding or moving rows
// does not rename the others, and a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, StyleSetters, ::testing::ValuesIn(setter_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using Styles = UiTest;

// Display is matched to the engine by number, so the first 14 enumerators must stay in the
// engine's order. Values 14 and 15 check the fallback on both sides.
TEST_F(Styles, EveryDisplayValueAndTheFallback) {
    const ContextId id = create_context();
    in(id, [&] {
        // The same element serves for the whole loop, so each value must replace the one before.
        // At d = 14 a setter that ignored its argument would leave display 13 in place and fail.
        Element* element = id.create_element<Element>(id.get_root_element());
        for (uint32_t d = 0; d < 16; ++d) {
            element->set_display(Display(d));
            const auto expected = d < 14 ? Rml::Style::Display(d) : Rml::Style::Display::Block;
            EXPECT_EQ(element->get_rml_element()->GetComputedValues().display, expected) << d;
            // The getter is checked apart from the engine's value, because the two could disagree:
            // both must report the fallback, not the number passed in.
            EXPECT_EQ(element->get_display(), d < 14 ? Display(d) : Display::Block) << d;
        }
    });
}

// A plain Style needs neither a context nor the engine, so no fixture is used. Each block makes
// its own Style, so no remembered display carries over from one case to the next.
TEST(StyleDisplay, MemoryOfTheLastShownDisplay) {
    {
        Style style;
        EXPECT_EQ(style.get_display(), Display::Block);  // nothing set
        style.display_show();  // never hidden: the initial memory
        EXPECT_EQ(style.get_display(), Display::Block);
    }
    {
        Style style;
        // An out-of-range display becomes Block and is remembered as Block, which is what the hide
        // and show below bring back.
        style.set_display(Display(20));
        EXPECT_EQ(style.get_display(), Display::Block);
        style.display_hide();
        EXPECT_EQ(style.get_display(), Display::None);
        style.display_show();
        EXPECT_EQ(style.get_display(), Display::Block);
    }
    {
        // If the second hide stored the current display, it would store None, and the show would
        // leave the style hidden.
        Style style;
        style.set_display(Display::Flex);
        style.display_hide();
        style.display_hide();  // already hidden: the memory keeps Flex
        style.display_show();
        EXPECT_EQ(style.get_display(), Display::Flex);
    }
    {
        Style style;
        style.set_display(Display::InlineBlock);
        // Setting None directly hides just as display_hide() does: the earlier InlineBlock stays
        // in memory for the show that follows.
        style.set_display(Display::None);  // None is never remembered
        style.display_show();
        EXPECT_EQ(style.get_display(), Display::InlineBlock);
    }
    {
        Style style;  // a display that is not a number reads as None
        // set_property() stores the value without the checks in set_display(), which is how a
        // colour can end up under Display. The result differs from that of an unset display, which
        // reads as Block.
        style.set_property(Rml::PropertyId::Display, Rml::Property(Rml::Colourb(), Rml::Unit::COLOUR));
        EXPECT_EQ(style.get_display(), Display::None);
    }
}

// Returns a copy of the list, or an empty one when the style has no transform, so a missing
// transform shows up as a failed comparison and not as a null dereference.
std::vector<Rml::TransformPrimitive> primitives(const Style& style) {
    auto transform = style.get_existing_transform();
    return transform ? transform->GetPrimitives() : std::vector<Rml::TransformPrimitive>{};
}

TEST(StyleTransform, EachKindKeepsOnePrimitiveInFirstSeenOrder) {
    using namespace Rml::Transforms;
    Style style;
    // No transform exists until a transform setter is called, and reading it does not create one.
    EXPECT_EQ(style.get_existing_transform(), nullptr);
    style.set_translate_2D(1, 2, Unit::Px);
    // The second translation takes over the first one's entry, unit included, so the list has a
    // single primitive and not two that would add up.
    style.set_translate_2D(3, 4, Unit::Dp);
    EXPECT_EQ(primitives(style), (std::vector<Rml::TransformPrimitive>{Translate2D(3, 4, Rml::Unit::DP)}));
    style.set_rotation(90);
    // The translation already holds the first place and keeps it, although a rotation was set in
    // between. Likewise the later rotation of 45 overwrites the 90 in second place, ahead of the
    // scale. The order matters because transforms do not commute: moving and then rotating ends
    // elsewhere than rotating and then moving.
    style.set_translate_2D(5, 6, Unit::Percent);
    style.set_scale_2D(2, 3);
    style.set_rotation(45);
    // The parentheses around the expected vector are needed: the preprocessor does not treat
    // braces as grouping, so the commas between the primitives would split the macro's arguments.
    EXPECT_EQ(primitives(style), (std::vector<Rml::TransformPrimitive>{Translate2D(5, 6, Rml::Unit::PERCENT),
                                                                       Rotate2D(45, Rml::Unit::DEG), Scale2D(2, 3)}));
    style.unset_transform();
    EXPECT_EQ(style.get_existing_transform(), nullptr);
    // Unsetting also forgets the order, so the scale is now first and alone. A scale of 1 changes
    // nothing visually but is still recorded.
    style.set_scale_2D(1, 1);
    EXPECT_EQ(primitives(style), (std::vector<Rml::TransformPrimitive>{Scale2D(1, 1)}));
}

TEST_F(Styles, ATransformReachesTheEngineAndRemovingAnUnsetPropertyChangesNothing) {
    const ContextId id = create_context();
    in(id, [&] {
        Element* element = id.create_element<Element>(id.get_root_element());
        element->set_translate_2D(10, 0, Unit::Px);
        EXPECT_NE(element->get_rml_element()->GetComputedValues().transform, nullptr);
        // Plain auto makes copies here. With references, both sides of the later comparisons would
        // be the same live map, and they would hold whatever remove_property() did.
        const auto local_before = element->get_rml_element()->GetLocalProperties();
        const auto own_before = element->get_properties();
        // Width was never set on this element, while the transform was, so the maps being compared
        // are not empty.
        element->remove_property(Rml::PropertyId::Width);
        EXPECT_EQ(element->get_rml_element()->GetLocalProperties(), local_before);
        EXPECT_EQ(element->get_properties(), own_before);
        // Removing a property that is set, by contrast, must reach the engine: its computed
        // transform goes back to null.
        element->unset_transform();
        EXPECT_EQ(element->get_rml_element()->GetComputedValues().transform, nullptr);
    });
}

TEST(StyleRecords, APlainStyleOnlyRecordsAndUnitsPastTheTableHaveNone) {
    Style style;
    // The bad unit does not stop the call: the width is still recorded, with the engine's UNKNOWN
    // unit. An out-of-range direction is likewise recorded, under the Invalid property id.
    style.set_width(10, Unit(7));
    style.set_nav_auto(NavDirection(9));
    const auto& properties = style.get_properties();
    // An ASSERT, so that the test ends here if the width is missing and at() is not called for an
    // absent key.
    ASSERT_EQ(properties.count(Rml::PropertyId::Width), 1u);
    EXPECT_EQ(properties.at(Rml::PropertyId::Width).unit, Rml::Unit::UNKNOWN);
    EXPECT_EQ(properties.count(Rml::PropertyId::Invalid), 1u);  // stored, and refused by the engine
    EXPECT_FALSE(style.is_element());
}

TEST(Theme, ColoursPresetsAndTheirSetters) {
    // Colours are numbered from 0, so 92 is the last valid one and color(93), used below, is the
    // first past the end. A change in the number of colours means updating both this count and
    // those casts.
    EXPECT_EQ(theme::num_colors, 93u);
    EXPECT_EQ(theme::get_theme_color_name(theme::color::Player8), "Player8");
    EXPECT_EQ(theme::get_theme_color(theme::color::SuccessA50), (Color{0x28, 0xEE, 0x20, 0x80}));
    // Past the end, the lookup gives a fully transparent black, and the name lookup an empty name.
    EXPECT_EQ(theme::get_theme_color(theme::color(93)), (Color{0, 0, 0, 0}));
    EXPECT_TRUE(theme::get_theme_color_name(theme::color(93)).empty());

    // The theme is shared by the whole test program, so the colour is saved and put back. The
    // theme_colour_alpha_low_byte row expects Text to have its usual value, whichever test runs
    // first.
    const Color saved = theme::get_theme_color(theme::color::Text);
    theme::set_theme_color(theme::color::Text, Color{1, 2, 3, 4});
    EXPECT_EQ(theme::get_theme_color(theme::color::Text), (Color{1, 2, 3, 4}));
    theme::set_theme_color(theme::color::Text, saved);

    // This has to be a copy, because the setter below overwrites the stored preset.
    const theme::TypographyPreset saved_preset = theme::get_typography_preset(theme::Typography::Body);
    // The spacing argument is a fraction of the font size: 0.5 at size 10 is stored as 5. The line
    // height is not passed in and takes the font size, 10.
    theme::set_typography_preset(theme::Typography::Body, 10, 0.5f, 700, FontStyle::Italic);
    const theme::TypographyPreset& p = theme::get_typography_preset(theme::Typography::Body);
    EXPECT_EQ(p.font_size, 10);
    EXPECT_EQ(p.line_height, 10);
    EXPECT_EQ(p.letter_spacing, 5);
    EXPECT_EQ(p.font_weight, 700u);
    EXPECT_EQ(p.font_style, FontStyle::Italic);
    theme::set_typography_preset(theme::Typography::Body, saved_preset.font_size, 0, saved_preset.font_weight,
                                 saved_preset.font_style);
}

}  // namespace
