// The root element of every context: wraps the context's engine document,
// remembers the last focused and the last hovered element and moves focus
// with the arrow keys through the navigation containers of its tree.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

// One arrow-key navigation request. Lists are the containers' navigation
// lists as Element::build_navigation made them for this key.
struct ZarnetNav {
    Element* origin = nullptr;  // the element that had focus
    int32_t step = 0;           // -1 left or up, +1 right or down
    NavigationType axis = NavigationType::Vertical;  // Horizontal or Vertical
    NavDirection direction = NavDirection::Down;

    // The request of an arrow key (an engine key identifier); none for other keys.
    static std::optional<ZarnetNav> from_key(int key_identifier, Element* origin);

    // Climbs from `cur` through its navigation containers to the next target
    // in the pressed direction; `carry` is the column kept across grid rows
    // (-1 for none). Returns the outermost container when nothing lies further
    // that way. Throws std::runtime_error when `cur` is missing from its
    // container's list.
    Element* unwind_nav_in_direction(Element* cur, int carry) const;
    // Descends from `e` to the element to focus: along the axis the first or
    // last entry, across it the primary-focus entry or the one nearest the origin.
    Element* dive_nav_from_direction(Element* e) const;
    // The entry of `list` wholly on the pressed side of `cur` with the smallest
    // gap along the axis, then across it; null when none.
    Element* get_element_in_nav_direction(Element* cur, const std::vector<Element*>& list) const;
};

class Document : public Element {
public:
    // Wraps `document` as an ordinary parent (not a shim): width and height
    // 100%, a Vertical navigation container, listening to Focus, Update and
    // Navigate.
    Document(ResourceId resource_id, Rml::Element* document);
    ~Document() override;

    // Records the context's focused element, if any, as the last focused one.
    void report_focused_element();
    // Remembers `element` as the last hovered one when it is focusable.
    void report_hovered_element(Element* element);
    // Forgets `element` wherever it is remembered (it is being destroyed).
    void report_removed_element(Element* element);

    Element* get_last_focused() const { return last_focused; }
    Element* get_last_hovered() const { return last_hovered; }

    // Arrow keys pressed on an element inside the document: moves focus
    // along the navigation containers and consumes the key; false when the
    // key is not navigated here (then the engine's own handling runs).
    bool handle_navigation_event(Rml::Event& event) override;
    std::string_view get_type_name() override { return "Document"; }

    // Makes `document` the wrapped engine document (a context loaded from a
    // file swaps its placeholder for the loaded one).
    void replace_document(Rml::Element* document);

private:
    Element* last_focused = nullptr;
    Element* last_hovered = nullptr;
};

}  // namespace zarnetui
