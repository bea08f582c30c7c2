// The root element of every context: wraps the context's engine document and
// remembers the last focused and the last hovered element.
#pragma once

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Document : public Element {
public:
    // Wraps `document` as an ordinary parent (not a shim): width and height
    // 100%, a Vertical navigation container, listening to Focus, Update and
    // Navigate.
    Document(ResourceId resource_id, Rml::Element* document);
    ~Document() override;

    // Records the focused element at the next Update (one pending at a time).
    void report_focused_element();
    // Remembers `element` as the last hovered one when it is focusable.
    void report_hovered_element(Element* element);
    // Forgets `element` wherever it is remembered (it is being destroyed).
    void report_removed_element(Element* element);

    Element* get_last_focused() const { return last_focused; }
    Element* get_last_hovered() const { return last_hovered; }

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Document"; }

    // Makes `document` the wrapped engine document (a context loaded from a
    // file swaps its placeholder for the loaded one).
    void replace_document(Rml::Element* document);

private:
    Element* last_focused = nullptr;
    Element* last_hovered = nullptr;
    bool update_pending = false;
};

}  // namespace zarnetui
