#include "zarnetui/ui_document.hpp"

#include <atomic>

namespace zarnetui {

namespace {
std::atomic<uint32_t> document_count{0};
}

Document::Document(ResourceId resource_id, Rml::Element* document) : Element(resource_id, document) {
    shim = false;
    debug_name = "Document #" + std::to_string(document_count.fetch_add(1));
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_as_navigation_container(NavigationType::Vertical);
    register_event_listeners(Events(EventType::Focus, EventType::Update, EventType::Navigate));
}

Document::~Document() = default;

// Read at once: a press that focuses an element and opens a modal in the
// same frame moves the focus into the modal's context before any later
// update, which then found no focus here, and the modal's close had nothing
// to hand the focus back to.
void Document::report_focused_element() {
    if (Element* focused = get_current_context().get_focused_element()) last_focused = focused;
}

void Document::report_hovered_element(Element* element) {
    if (element != nullptr && element->is_focusable()) last_hovered = element;
}

void Document::report_removed_element(Element* element) {
    if (last_focused == element) last_focused = nullptr;
    if (last_hovered == element) last_hovered = nullptr;
}

void Document::replace_document(Rml::Element* document) {
    const uint32_t mask = events_enabled;
    unregister_event_listeners();
    base = document;
    apply_style(this);
    register_event_listeners(mask);
}

}  // namespace zarnetui
