/*
 * Creates an "svg" element and passes src on to set_src.
 */
#include "zarnetui/ui_svg.hpp"

namespace zarnetui {

Svg::Svg(ResourceId resource_id, Element* parent, std::string_view src) : Element(resource_id, parent, 0, "svg") {
    set_src(src);
}

}  // namespace zarnetui
