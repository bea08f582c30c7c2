/*
 * Makes text labels and images; a label takes its font either from a LabelStyle or straight from a
 * theme typography, and the constructors with a text delegate to those without, so the font is set
 * before the text.
 */
#include "zarnetui/ui_label.hpp"

namespace zarnetui {

namespace {

void apply_label_style(Label& label, LabelStyle style) {
    switch (style) {
    case LabelStyle::Small: label.set_typography(theme::Typography::LabelXS); break;
    case LabelStyle::Normal: label.set_typography(theme::Typography::Body); break;
    case LabelStyle::Large: label.set_typography(theme::Typography::LabelMD); break;
    case LabelStyle::Huge: label.set_typography(theme::Typography::Header3); break;
    default: break;  // inherits its font
    }
}

}  // namespace

// The 0 is the event mask: a label subscribes to no events of its own, and clicks or hover are for
// the element around it to handle.
Label::Label(ResourceId resource_id, Element* parent, LabelStyle style)
    : Element(resource_id, parent, 0, "div", true) {
    apply_label_style(*this, style);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style)
    : Label(resource_id, parent, style) {
    set_text(text);
}

Label::Label(ResourceId resource_id, Element* parent, theme::Typography typography)
    : Element(resource_id, parent, 0, "div", true) {
    set_typography(typography);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography)
    : Label(resource_id, parent, typography) {
    set_text(text);
}

Image::Image(ResourceId resource_id, Element* parent, std::string_view src)
    : Element(resource_id, parent, 0, "img", false) {
    set_src(src);
}

}  // namespace zarnetui
