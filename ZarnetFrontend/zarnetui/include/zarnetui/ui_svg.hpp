// `Svg`: an element showing an SVG file (the icons of the widgets). Icons
// drawn in "currentColor" take the element's `image-color` when one is set,
// else its `color`; other art keeps its own colours.
#pragma once

#include <string_view>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Svg : public Element {
public:
    // `src`: a path relative to the assets folder, such as "icons/Caret.svg".
    Svg(ResourceId resource_id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "Svg"; }
};

}  // namespace zarnetui
