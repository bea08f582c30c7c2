// Text and picture elements: `Label` (text in a typography preset) and
// `Image` (an `img` element showing a source: a file, or a queued image name
// starting with "?").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

// A shorthand for a typography preset. Other values leave the typography
// unset, so the label inherits its font.
enum class LabelStyle : uint32_t {
    Small = 0,   // LabelXS
    Normal = 1,  // Body
    Large = 2,   // LabelMD
    Huge = 3,    // Header3
};

// A `div` that holds text. Text given here, like every text a widget shows
// from outside data, is escaped (Element::set_text) and shows from the next frame.
class Label : public Element {
public:
    Label(ResourceId resource_id, Element* parent, LabelStyle style);
    Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style);
    Label(ResourceId resource_id, Element* parent, theme::Typography typography);
    Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography);
    std::string_view get_type_name() override { return "Label"; }
};

// An `img` element. A source that names nothing loadable draws nothing.
class Image : public Element {
public:
    Image(ResourceId resource_id, Element* parent, std::string_view src);
    std::string_view get_type_name() override { return "ImageView"; }
};

}  // namespace zarnetui
