// The settings page skeleton: `ConfigPage` holds a header bar, a body of two
// columns and a footer bar; header and footer start hidden.
#pragma once

#include <cstdint>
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
