/*
 * Adds an inline element to Rml whose text colour follows the theme: an attribute such as primary
 * or danger on the tag becomes the matching theme colour in the element's Color property.
 * Registration with the factory and direct creation share one instancer, so elements made either
 * way behave alike.
 */
#include "zarnetui/ui_rml_elements.hpp"

#include <string_view>

#include <zrml/Core.h>

#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

constexpr std::string_view color_tag = "zarnet-color";

Rml::ElementInstancerGeneric<ElementColor>& color_instancer() {
    // Built on first use and kept until the process exits, because the factory holds on to the
    // pointer it is given.
    static Rml::ElementInstancerGeneric<ElementColor> instancer;
    return instancer;
}

struct NamedColor {
    std::string_view attribute;
    theme::color color;
};
constexpr NamedColor attribute_colors[] = {
    {"primary", theme::color::Primary}, {"secondary", theme::color::Secondary},
    {"warning", theme::color::Warning}, {"danger", theme::color::Danger},
    {"success", theme::color::Success},
};

}  // namespace

ElementColor::ElementColor(const Rml::String& tag) : Rml::Element(tag) { SetProperty("display", "inline"); }

ElementColor::~ElementColor() = default;

void ElementColor::OnAttributeChange(const Rml::ElementAttributes& changed_attributes) {
    Rml::Element::OnAttributeChange(changed_attributes);
    for (const auto& [name, value] : changed_attributes) {
        for (const NamedColor& named : attribute_colors) {
            // Just the attribute's name counts; its value is not read.
            if (name != named.attribute) continue;
            const Color& c = theme::get_theme_color(named.color);
            SetProperty(Rml::PropertyId::Color, Rml::Property(Rml::Colourb(c.r, c.g, c.b, c.a), Rml::Unit::COLOUR));
        }
    }
}

void register_custom_elements() { Rml::Factory::RegisterElementInstancer(std::string(color_tag), &color_instancer()); }

Rml::ElementInstancer* get_custom_element_instancer(std::string tag) {
    return tag == color_tag ? &color_instancer() : nullptr;
}

Rml::ElementPtr create_custom_element(Rml::Element* parent, std::string tag) {
    Rml::ElementInstancer* instancer = get_custom_element_instancer(tag);
    if (instancer == nullptr) return nullptr;
    Rml::ElementPtr element = instancer->InstanceElement(parent, tag, {});
    // Rml frees an element through its instancer. Creation here bypasses the factory, which would
    // otherwise have set it.
    element->SetInstancer(instancer);
    return element;
}

}  // namespace zarnetui
