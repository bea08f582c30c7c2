// The settings page skeleton: `ConfigPage` holds a header bar, a body of two
// columns and a footer bar; header and footer start hidden. A page's column
// that describes what is hovered or focused holds a `DescriptionPanel`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarnetui/ui_container.hpp"

namespace zarnetui {

class ConfigHeaderFooter : public Element {
public:
    ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool is_header);
    void show();
    void hide();
    Container* get_left() const { return left; }
    Container* get_right() const { return right; }
    std::string_view get_type_name() override { return "ConfigHeaderFooter"; }

protected:
    Container* left = nullptr;
    Container* right = nullptr;
};

class ConfigBody : public Element {
public:
    ConfigBody(ResourceId resource_id, Element* parent);
    Element* get_left() const { return left; }
    Element* get_right() const { return right; }
    std::string_view get_type_name() override { return "ConfigBody"; }

protected:
    Element* left = nullptr;
    Element* right = nullptr;
};

// Fills the column it is made in and shows one description in a paragraph;
// a description taller than the panel scrolls inside it (the wheel, its own
// scroll bar), so it never runs past the panel and every line can be read.
class DescriptionPanel : public Element {
public:
    DescriptionPanel(ResourceId resource_id, Element* parent);
    // Shows `text` (as markup when `markup`, else as plain text) from the
    // next frame, from its top when it differs from the text shown.
    void set_description(const std::string& text, bool markup);
    Element* get_paragraph() const { return paragraph; }
    std::string_view get_type_name() override { return "DescriptionPanel"; }

protected:
    Element* paragraph = nullptr;
    std::string shown;
    bool shown_as_markup = false;
};

class ConfigPage : public Element {
public:
    ConfigPage(ResourceId resource_id, Element* parent, uint32_t events_enabled = 0);
    ConfigHeaderFooter* add_header();
    void hide_header();
    // The footer rounds the page's bottom corners while it is shown.
    ConfigHeaderFooter* add_footer();
    void hide_footer();
    ConfigBody* get_body() const { return body; }
    std::string_view get_type_name() override { return "ConfigPage"; }

protected:
    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;
};

}  // namespace zarnetui
