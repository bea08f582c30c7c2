/*
 * Builds the frame of a settings page as a column: a header, a body with two halves and a footer.
 * The page creates all three at once and keeps header and footer hidden until add_header or
 * add_footer shows them. Callers fill the left and right sides of each part. The page and its
 * footer share the job of rounding the bottom corners, so showing or hiding the footer also
 * changes the page's own radius.
 */
#include "zarnetui/ui_config_page.hpp"

#include <zrml/Core.h>

#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool is_header)
    : Element(resource_id, parent, 0, "div") {
    const float b = theme::border.width;
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    // Headers and footers sit in columns above and below a page whose list
    // can be any length; the engine gives column items no automatic minimum
    // height, so without this a long page squeezes the tabs and buttons.
    set_flex_shrink(0.0f);
    // Must come before the two sides are made containers: each of them then looks for the nearest
    // container above it and adds itself there.
    set_as_navigation_container(NavigationType::Horizontal);
    set_padding(20.0f, Unit::Dp);
    set_background_color(theme::color::BGShadow);
    if (is_header) {
        set_border_bottom_width(b, Unit::Dp);
        set_border_bottom_color(theme::color::BorderSoft);
    } else {
        set_border_top_width(b, Unit::Dp);
        set_border_top_color(theme::color::BorderSoft);
        // Only a footer lies on the bottom edge of the page, so only it takes over the rounded
        // corners.
        set_border_bottom_left_radius(theme::border.radius_lg, Unit::Dp);
        set_border_bottom_right_radius(theme::border.radius_lg, Unit::Dp);
    }

    const ContextId context = get_current_context();
    left = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
    right = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexEnd);
    for (Container* side : {left, right}) {
        side->set_align_items(AlignItems::Center);
        side->set_width_auto();
        side->set_height_auto();
        side->set_flex_basis_auto();
        side->set_gap(8.0f, Unit::Dp);
        side->set_as_navigation_container(NavigationType::Horizontal);
    }
}

// Returns to Flex and not to Block, since the row layout of the two sides depends on it.
void ConfigHeaderFooter::show() { set_display(Display::Flex); }
void ConfigHeaderFooter::hide() { set_display(Display::None); }

ConfigBody::ConfigBody(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div") {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    left = context.create_element<Element>(this, 0u, "div", false);
    right = context.create_element<Element>(this, 0u, "div", false);
    for (Element* side : {left, right}) {
        // Equal grow, shrink and basis give equal halves whatever the content: in a body 1000 wide
        // both sides start at 1000 and each gives up 500.
        side->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
        side->set_width_auto();
        side->set_height_auto();
        side->set_padding(16.0f, Unit::Dp);
    }
}

DescriptionPanel::DescriptionPanel(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div") {
    // The column's height, not the text's: the column is stretched to the
    // body's, and a panel sized by its text would draw past the page.
    parent->set_height(100.0f, Unit::Percent);
    parent->set_max_height(100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_max_height(100.0f, Unit::Percent);
    set_overflow_y(Overflow::Auto);
    paragraph = get_current_context().create_element<Element>(this, 0u, "p", true);
    paragraph->set_typography(theme::Typography::Body);
    paragraph->set_padding(8.0f, Unit::Dp);
    paragraph->set_text("");
}

void DescriptionPanel::set_description(const std::string& text, bool markup) {
    // The same text in the same mode is skipped, which also keeps the reader's scroll position.
    if (text == shown && markup == shown_as_markup) return;
    shown = text;
    shown_as_markup = markup;
    if (markup) {
        // The text is passed on as RML without escaping, so the caller has to supply well-formed
        // markup.
        paragraph->set_text_unsafe(text);
    } else {
        paragraph->set_text(text);
    }
    // The panel keeps its scroll offset when its paragraph changes, so a new description would
    // otherwise open partway down.
    get_rml_element()->SetScrollTop(0.0f);
}

ConfigPage::ConfigPage(ResourceId resource_id, Element* parent, uint32_t events_enabled)
    : Element(resource_id, parent, events_enabled, "div") {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    // The order of creation is the order in the column, since each element is appended to the
    // page.
    header = context.create_element<ConfigHeaderFooter>(this, true);
    header->hide();
    body = context.create_element<ConfigBody>(this);
    set_border_bottom_left_radius(theme::border.radius_lg, Unit::Dp);
    set_border_bottom_right_radius(theme::border.radius_lg, Unit::Dp);
    footer = context.create_element<ConfigHeaderFooter>(this, false);
    footer->hide();
}

// Shows the header made in the constructor, so repeated calls return the same element with its
// content kept.
ConfigHeaderFooter* ConfigPage::add_header() {
    header->show();
    return header;
}

void ConfigPage::hide_header() { header->hide(); }

ConfigHeaderFooter* ConfigPage::add_footer() {
    footer->show();
    // The footer rounds its own corners, so the page's are squared while it is shown.
    set_border_bottom_left_radius(0.0f, Unit::Dp);
    set_border_bottom_right_radius(0.0f, Unit::Dp);
    return footer;
}

void ConfigPage::hide_footer() {
    footer->hide();
    // With the footer gone the page itself ends at the bottom edge and needs its rounding back.
    set_border_bottom_left_radius(theme::border.radius_lg, Unit::Dp);
    set_border_bottom_right_radius(theme::border.radius_lg, Unit::Dp);
}

}  // namespace zarnetui
