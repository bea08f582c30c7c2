// Arrow-key navigation: the navigation lists built from the element tree,
// and the climb, search and descent that pick the next element to focus.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <zrml/Core.h>

#include "core/ui_context_internal.hpp"
#include "zarnetui/ui_document.hpp"

namespace zarnetui {

namespace {

// Grids match the pressed axis as the list direction they run in.
NavigationType axis_of(NavigationType type) {
    switch (type) {
    case NavigationType::VerticalGrid: return NavigationType::Vertical;
    case NavigationType::HorizontalGrid: return NavigationType::Horizontal;
    default: return type;
    }
}

bool is_grid(NavigationType type) {
    return type == NavigationType::VerticalGrid || type == NavigationType::HorizontalGrid;
}

bool is_plain_list(NavigationType type) {
    return type == NavigationType::Vertical || type == NavigationType::Horizontal;
}

struct ContentBox {
    float left, top, right, bottom;
};

// The coordinates are absolute, so boxes of elements under different parents can be compared
// directly.
ContentBox content_box(const Element* element) {
    Rml::Element* base = element->get_rml_element();
    const Rml::Vector2f offset = base->GetAbsoluteOffset(Rml::BoxArea::Content);
    const Rml::Vector2f size = base->GetBox().GetSize(Rml::BoxArea::Content);
    return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

}  // namespace

// ---- navigation lists -----------------------------------------------------

void Element::build_navigation(Element* container, Element* keep) {
    // Walks the children of this element but appends to `container`, which stays the same through
    // plain elements and changes at a nested container. A hidden element adds nothing.
    if (!base->IsVisible()) return;
    for (Element* child : children) {
        // `keep` is the focused element. It is listed even if hidden, disabled or not focusable,
        // because the climb starts by looking it up in its parent's list.
        if (child == keep) {
            container->nav_children.push_back(child);
            // Not descended into, so nothing rebuilds its own list: an old
            // list could name elements destroyed since.
            if (child->is_navigation_container) child->nav_children.clear();
            continue;
        }
        if (!child->base->IsVisible() || !child->enabled) continue;
        if (child->is_navigation_container) {
            container->nav_children.push_back(child);
            child->nav_children.clear();
            child->build_navigation(child, keep);
            // If the walk found nothing, the focus and tab-index properties in the computed styles
            // decide instead.
            if (child->nav_children.empty()) child->get_all_focusable_children(child);
            if (child->nav_children.empty()) {
                auto last = std::find(container->nav_children.rbegin(), container->nav_children.rend(), child);
                // A container that is still empty is taken out again, as focus would find nothing
                // inside it. base() of a reverse iterator lies one past its element, hence the
                // step by one before the conversion.
                container->nav_children.erase(std::next(last).base());
            }
            continue;
        }
        if (child->is_focusable()) container->nav_children.push_back(child);
        // Plain elements are transparent; a focusable one's descendants follow it.
        child->build_navigation(container, keep);
    }
}

void Element::get_all_focusable_children(Element* out) {
    for (Element* child : children) {
        if (!child->base->IsVisible() || !child->enabled) continue;
        const Rml::ComputedValues& values = child->base->GetComputedValues();
        // Skips the whole subtree of an element whose focus property is not auto. One with an
        // automatic tab index is listed without looking inside; others are searched further down.
        if (values.focus != Rml::Style::Focus::Auto) continue;
        if (values.tab_index == Rml::Style::TabIndex::Auto) out->nav_children.push_back(child);
        else child->get_all_focusable_children(out);
    }
}

// ---- the request ----------------------------------------------------------

std::optional<ZarnetNav> ZarnetNav::from_key(int key_identifier, Element* origin) {
    // The step is -1 towards the start of a list and +1 towards its end. Other keys give no
    // request, and the document leaves them alone.
    switch (key_identifier) {
    case Rml::Input::KI_LEFT: return ZarnetNav{origin, -1, NavigationType::Horizontal, NavDirection::Left};
    case Rml::Input::KI_UP: return ZarnetNav{origin, -1, NavigationType::Vertical, NavDirection::Up};
    case Rml::Input::KI_RIGHT: return ZarnetNav{origin, +1, NavigationType::Horizontal, NavDirection::Right};
    case Rml::Input::KI_DOWN: return ZarnetNav{origin, +1, NavigationType::Vertical, NavDirection::Down};
    default: return std::nullopt;
    }
}

// Climbs until some list offers a neighbour in the pressed direction, and returns that neighbour,
// which may itself be a container. `carry` is the column remembered while leaving a grid row, or
// -1 for none. If no level has a neighbour, the topmost element is returned.
Element* ZarnetNav::unwind_nav_in_direction(Element* cur, int carry) const {
    Element* parent = cur->get_nav_parent();
    if (parent == nullptr) return cur;
    for (;;) {
        const std::vector<Element*>& list = parent->nav_children;
        const auto found = std::find(list.begin(), list.end(), cur);
        if (found == list.end()) {
            throw std::runtime_error(
                "This should never ever ever happen. Element not found in its parent's nav children.");
        }
        const auto index = static_cast<int>(found - list.begin());
        const int next = index + step;
        const bool next_exists = next >= 0 && next < static_cast<int>(list.size());

        // Across rows of a grid: keep the column.
        if (carry >= 0 && is_grid(parent->nav_type) && is_grid(cur->nav_type) && cur->nav_type != parent->nav_type &&
            next_exists) {
            // Down from the third cell of a row arrives here with carry 2, set one level below. If
            // the next row has two cells, min(2, 1) picks its second one; an empty row is returned
            // itself.
            Element* row = list[next];
            if (row->nav_children.empty()) return row;
            return row->nav_children[std::min<size_t>(carry, row->nav_children.size() - 1)];
        }

        if (axis_of(parent->nav_type) == axis) {
            if (next_exists) return list[next];
            // At index 3 of four entries a step of +1 asks for 4, which does not exist: a plain
            // wrapping list returns its first entry. Grids do not wrap, so the climb goes on
            // without a column.
            if (is_plain_list(parent->nav_type) && parent->nav_wrapping) return step > 0 ? list.front() : list.back();
            carry = -1;
        } else if (is_grid(parent->nav_type)) {
            carry = index;
        } else {
            carry = -1;
            if (parent->nav_type == NavigationType::Auto) {
                // An Auto container has no direction of its own, so position on screen decides.
                // With nothing on that side the climb continues.
                if (Element* spatial = get_element_in_nav_direction(cur, list)) return spatial;
            }
        }

        cur = parent;
        parent = cur->get_nav_parent();
        if (parent == nullptr) return cur;
    }
}

// Goes down from the found element to one with an empty list, which is what gets the focus.
Element* ZarnetNav::dive_nav_from_direction(Element* e) const {
    Element* cur = e;
    for (;;) {
        const std::vector<Element*>& list = cur->nav_children;
        if (list.empty()) return cur;
        if (axis_of(cur->nav_type) == axis) {
            // Enters at the near end: moving down reaches the first entry, moving up the last.
            cur = step > 0 ? list.front() : list.back();
            continue;
        }
        const auto primary = std::find_if(list.begin(), list.end(), [](Element* c) { return c->is_primary_focus; });
        if (primary != list.end()) {
            cur = *primary;
            continue;
        }
        Element* nearest = nullptr;
        float nearest_distance = 0.0f;
        for (Element* candidate : list) {
            if (candidate == origin) continue;
            float distance = 0.0f;
            if (origin != nullptr) {
                const ContentBox o = content_box(origin);
                const ContentBox c = content_box(candidate);
                // The smallest of four edge differences, a rough measure of closeness. For an
                // origin spanning 0 to 10 both ways and a candidate spanning 14 to 24 across and 0
                // to 10 down, they are 24, 10, 4 and 10, so 4 counts. On a tie the earlier
                // candidate stays.
                distance = std::min({std::fabs(o.left - c.right), std::fabs(o.top - c.bottom),
                                     std::fabs(o.right - c.left), std::fabs(o.bottom - c.top)});
            }
            if (nearest == nullptr || distance < nearest_distance) {
                nearest = candidate;
                nearest_distance = distance;
            }
        }
        if (nearest == nullptr) return cur;
        cur = nearest;
    }
}

Element* ZarnetNav::get_element_in_nav_direction(Element* cur, const std::vector<Element*>& list) const {
    const ContentBox o = content_box(cur);
    Element* best = nullptr;
    float best_primary = 0.0f;
    float best_secondary = 0.0f;
    for (Element* candidate : list) {
        if (candidate == cur) continue;
        const ContentBox c = content_box(candidate);
        bool beyond = false;
        // A candidate must lie wholly past the edge of `cur`; touching it is enough, overlapping
        // it is not.
        switch (direction) {
        case NavDirection::Up: beyond = c.bottom <= o.top; break;
        case NavDirection::Right: beyond = c.left >= o.right; break;
        case NavDirection::Down: beyond = c.top >= o.bottom; break;
        case NavDirection::Left: beyond = c.right <= o.left; break;
        }
        if (!beyond) continue;
        const float horizontal = std::min(std::fabs(o.left - c.right), std::fabs(o.right - c.left));
        const float vertical = std::min(std::fabs(o.bottom - c.top), std::fabs(o.top - c.bottom));
        const float primary = axis == NavigationType::Horizontal ? horizontal : vertical;
        const float secondary = axis == NavigationType::Horizontal ? vertical : horizontal;
        // Distance along the pressed axis decides, and the other axis just breaks ties: pressing
        // Right with two candidates 10 away, vertical gaps of 5 and 40 favour the first.
        if (best == nullptr || primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
            best = candidate;
            best_primary = primary;
            best_secondary = secondary;
        }
    }
    return best;
}

// ---- the document's arrow keys --------------------------------------------

bool Document::handle_navigation_event(Rml::Event& event) {
    // Acting in the bubble phase leaves the first turn to the elements below, and a key they have
    // stopped is not used for navigation.
    if (event.GetId() != Rml::EventId::Keydown || event.GetPhase() != Rml::EventPhase::Bubble ||
        !event.IsPropagating()) {
        return false;
    }
    const ContextId context = detail::current_context();
    Element* origin = context.is_null() ? nullptr : context.get_focused_element();
    const std::optional<ZarnetNav> nav = ZarnetNav::from_key(event.GetParameter<int>("key_identifier", 0), origin);
    if (!nav) return false;

    // The containers above the focused element are emptied first: one that
    // the rebuild skips (hidden or disabled) must not keep entries of an
    // earlier key, which may have been destroyed since.
    nav_children.clear();
    for (Element* c = origin != nullptr ? origin->get_nav_parent() : nullptr; c != nullptr; c = c->get_nav_parent()) {
        c->nav_children.clear();
    }
    // Rebuilt for each arrow key, since elements may have been shown, hidden or destroyed since
    // the last one.
    build_navigation(this, origin);
    if (origin == nullptr) return false;

    Element* target = nullptr;
    try {
        target = nav->unwind_nav_in_direction(origin, -1);
    } catch (const std::runtime_error& e) {
        // The focused element sits under a hidden or disabled container; the
        // engine's own arrow-key handling takes the key.
        std::fprintf(stderr, "[zarnetui] Arrow-key navigation skipped: %s\n", e.what());
        return false;
    }
    if (target == nullptr) return false;
    // The climb ran out at the document, so there is no neighbour: the key is used up and the
    // focus stays.
    if (target == this) {
        event.StopPropagation();
        return true;
    }
    Element* chosen = nav->dive_nav_from_direction(target);
    if (chosen == nullptr) return false;
    event.StopPropagation();
    chosen->focus();
    // Keys and controllers cannot reach what is scrolled out of sight: the
    // new focus is brought into view like the Tab key's.
    chosen->scroll_into_view(false);
    report_focused_element();
    return true;
}

}  // namespace zarnetui
