// The UI's own markup elements: "zarnet-color", which colours inline text
// with a theme colour named by a valueless attribute ("primary",
// "secondary", "warning", "danger" or "success").
#pragma once

#include <string>

#include <zrml/Element.h>
#include <zrml/Factory.h>

namespace zarnetui {

class ElementColor : public Rml::Element {
public:
    // Displays inline.
    explicit ElementColor(const Rml::String& tag);
    ~ElementColor() override;

protected:
    void OnAttributeChange(const Rml::ElementAttributes& changed_attributes) override;
};

// Registers the instancer of each custom tag with the engine's factory.
void register_custom_elements();
// The instancer of a custom tag; null for any other tag.
Rml::ElementInstancer* get_custom_element_instancer(std::string tag);
// A new element of a custom tag, without attributes; null for any other tag.
Rml::ElementPtr create_custom_element(Rml::Element* parent, std::string tag);

}  // namespace zarnetui
