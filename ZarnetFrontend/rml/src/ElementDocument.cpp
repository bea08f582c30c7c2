// Documents: showing and hiding, element creation and the keyboard default
// actions (Return clicks, Tab moves focus, nav-* properties).

#include "Internal.h"

#include <cmath>

namespace Rml {
namespace {

// Three outcomes are needed because an element that is no tab stop may still contain some: No lets
// the search go on into its children, NoAndNoChildren closes the whole subtree.
enum class CanFocus { Yes, No, NoAndNoChildren };

// Visibility and focus are tested before tab_index, so a hidden element with an auto tab index
// still yields NoAndNoChildren and never Yes.
CanFocus CanFocusElement(Element* e) {
  const ComputedValues& cv = e->GetComputedValues();
  if (!e->IsVisible() || cv.focus == Style::Focus::None) return CanFocus::NoAndNoChildren;
  return cv.tab_index == Style::TabIndex::Auto ? CanFocus::Yes : CanFocus::No;
}

// Depth-first search that tests an element before its children. The direction only decides which
// end of each child list comes first; null means the subtree offers no tab stop.
Element* SearchFocusSubtree(Element* e, bool forward) {
  switch (CanFocusElement(e)) {
    case CanFocus::NoAndNoChildren: return nullptr;
    case CanFocus::Yes: return e;
    case CanFocus::No: break;
  }
  int n = e->GetNumChildren();
  for (int i = 0; i < n; ++i)
    if (Element* hit = SearchFocusSubtree(e->GetChild(forward ? i : n - 1 - i), forward)) return hit;
  return nullptr;
}

struct Rect {
  float left, top, right, bottom;
};

// Edges are absolute and y grows downwards: an offset of (10, 20) with a size of (100, 30) gives
// right 110 and bottom 50.
Rect ContentRect(Element* e) {
  Vector2f p = e->GetAbsoluteOffset(BoxArea::Content);
  Vector2f s = e->GetBox().GetSize(BoxArea::Content);
  return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// Arrow-key search for nav "auto": among the document's visible tab stops lying
// entirely on the pressed side, the smallest gap along the pressed axis wins,
// then the smallest gap across it, then tree order.
Element* SpatialNeighbour(ElementDocument* document, Element* from, int key) {
  const Rect o = ContentRect(from);
  const bool vertical = key == Input::KI_UP || key == Input::KI_DOWN;
  Element* best = nullptr;
  float best_primary = 0, best_secondary = 0;
  // An explicit stack replaces recursion. Children are pushed last to first so the first child is
  // popped first, which yields the tree order that settles ties.
  std::vector<Element*> pending{document};
  while (!pending.empty()) {
    Element* e = pending.back();
    pending.pop_back();
    const ComputedValues& cv = e->GetComputedValues();
    // Leaving before the children are pushed drops the whole subtree of an undisplayed element.
    if (cv.display == Style::Display::None) continue;
    for (int i = e->GetNumChildren(); i-- > 0;) pending.push_back(e->GetChild(i));
    // The children are already on the stack here, so rejecting an element does not reject its
    // descendants.
    if (e == from || cv.tab_index != Style::TabIndex::Auto || cv.focus != Style::Focus::Auto || !e->IsVisible())
      continue;
    const Rect c = ContentRect(e);
    // Touching edges count as beyond: with o.bottom at 50, a candidate whose top is 50 qualifies
    // for the down key with a gap of 0.
    const bool beyond = key == Input::KI_UP     ? c.bottom <= o.top
                        : key == Input::KI_DOWN ? c.top >= o.bottom
                        : key == Input::KI_LEFT ? c.right <= o.left
                                                : c.left >= o.right;
    if (!beyond) continue;
    // Each gap is the smaller distance between opposite edges. With o spanning 0 to 100 and c
    // spanning 110 to 150, the distances are 150 and 10, so the horizontal gap is 10.
    const float horizontal = std::min(std::abs(o.left - c.right), std::abs(o.right - c.left));
    const float vertical_gap = std::min(std::abs(o.bottom - c.top), std::abs(o.top - c.bottom));
    const float primary = vertical ? vertical_gap : horizontal, secondary = vertical ? horizontal : vertical_gap;
    // The null test admits the first candidate, which could not beat the initial zeros. The strict
    // comparisons keep the earlier element when both gaps are equal.
    if (!best || primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
      best = e;
      best_primary = primary;
      best_secondary = secondary;
    }
  }
  return best;
}

}  // namespace

// The next (or previous) element Tab reaches from `from`, wrapping around the document.
Element* FindNextTabElement(Element* from, bool forward) {
  ElementDocument* document = from->GetOwnerDocument();
  if (!document) return nullptr;
  // Descendants follow their element in tree order, so only a forward search looks inside the
  // starting element.
  if (forward) {
    for (int i = 0; i < from->GetNumChildren(); ++i)
      if (Element* hit = SearchFocusSubtree(from->GetChild(i), true)) return hit;
  }
  // Climbs from the starting element, searching at each level only the siblings that lie past the
  // branch just left. It stops at the document, so siblings of the document are not searched.
  for (Element* child = from; child != document && child->GetParentNode(); child = child->GetParentNode()) {
    Element* parent = child->GetParentNode();
    int n = parent->GetNumChildren();
    int index = 0;
    while (index < n && parent->GetChild(index) != child) ++index;
    // One loop serves both directions: from index 2 of 5 children it visits 3 and 4 forward, or 1
    // and 0 backward, and the bounds test ends either run.
    for (int i = forward ? index + 1 : index - 1; i >= 0 && i < n; i += forward ? 1 : -1)
      if (Element* hit = SearchFocusSubtree(parent->GetChild(i), forward)) return hit;
  }
  // Wrapping offers the document itself first, unless the search began there.
  if (from != document && CanFocusElement(document) == CanFocus::Yes) return document;
  // This pass covers the whole document again, so it can return the starting element when that is
  // the only tab stop.
  int n = document->GetNumChildren();
  for (int i = 0; i < n; ++i)
    if (Element* hit = SearchFocusSubtree(document->GetChild(forward ? i : n - 1 - i), forward)) return hit;
  return nullptr;
}

ElementDocument::ElementDocument(const String& tag) : Element(tag) { owner_document_ = this; }

ElementDocument::~ElementDocument() = default;

void ElementDocument::SetStyleSheetContainer(StyleSheetContainerPtr container) {
  style_sheet_ = std::move(container);
  DirtyDefinition(true);
}

// Visibility and the Show event do not depend on a context, but moving the focus does. The modal
// flag is unnamed and has no effect here.
void ElementDocument::Show(ModalFlag, FocusFlag focus_flag) {
  Detail::CheckThread("ElementDocument::Show");
  SetProperty(PropertyId::Visibility, Property(static_cast<int>(Style::Visibility::Visible), Unit::KEYWORD));
  DispatchEvent(EventId::Show);
  // Tested after the dispatch, so the value seen is the one left by the Show listeners.
  if (!context_) return;
  context_->hover_dirty_ = true;
  switch (focus_flag) {
    case FocusFlag::None: break;
    // Focus already inside this document stays where it is; otherwise this case acts like
    // Document.
    case FocusFlag::Keep:
      if (IsAncestorOrSelfOf(context_->GetFocusElement())) break;
      [[fallthrough]];
    case FocusFlag::Document: Focus(); break;
    case FocusFlag::Auto: {
      // Takes the first descendant in tree order that has the attribute and an auto focus
      // property. If there is none, or it refuses the focus, the document takes it; no second
      // candidate is tried.
      Element* autofocus = nullptr;
      std::vector<Element*> pending{this};
      while (!pending.empty() && !autofocus) {
        Element* e = pending.back();
        pending.pop_back();
        if (e != this && e->HasAttribute("autofocus") && e->GetComputedValues().focus == Style::Focus::Auto)
          autofocus = e;
        for (int i = e->GetNumChildren(); i-- > 0;) pending.push_back(e->GetChild(i));
      }
      if (!autofocus || !autofocus->Focus()) Focus();
      break;
    }
  }
}

// Listeners of Hide run before the context is told, so they see the document before
// OnDocumentHidden has acted on it.
void ElementDocument::Hide() {
  Detail::CheckThread("ElementDocument::Hide");
  SetProperty(PropertyId::Visibility, Property(static_cast<int>(Style::Visibility::Hidden), Unit::KEYWORD));
  DispatchEvent(EventId::Hide);
  if (!context_) return;
  context_->hover_dirty_ = true;
  context_->OnDocumentHidden(this);
}

// Reordering the documents can change which element lies under the pointer, so the hover state is
// marked stale. Without a parent there is nothing to reorder.
void ElementDocument::PullToFront() {
  if (Element* root = GetParentNode()) root->MoveChild(this, true);
  if (context_) context_->hover_dirty_ = true;
}

void ElementDocument::PushToBack() {
  if (Element* root = GetParentNode()) root->MoveChild(this, false);
  if (context_) context_->hover_dirty_ = true;
}

// The name serves as both instancer and tag, and no parent is given. The caller owns the result
// and has to insert it.
ElementPtr ElementDocument::CreateElement(const String& name) {
  return Factory::InstanceElement(nullptr, name, name, {});
}

// If the factory yields something other than an ElementText, the cast gives null and the node is
// returned without the text being set.
ElementPtr ElementDocument::CreateTextNode(const String& text) {
  ElementPtr node = Factory::InstanceElement(nullptr, "#text", "#text", {});
  if (auto* t = dynamic_cast<ElementText*>(node.get())) t->SetText(text);
  return node;
}

// Keys act on the context's focused element, not on the event's target, and only while that
// element lies within this document.
void ElementDocument::ProcessDefaultAction(Event& event) {
  if (event.GetId() != EventId::Keydown || !context_) return;
  Element* leaf = context_->GetFocusElement();
  if (!leaf || !IsAncestorOrSelfOf(leaf)) return;
  const int key = event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN);
  switch (key) {
    case Input::KI_RETURN:
    case Input::KI_NUMPADENTER:
      // Climbs from the focused element to the nearest one with an auto tab index and clicks only
      // that one, so Return on a plain child activates the control around it.
      for (Element* e = leaf; e; e = e->GetParentNode()) {
        if (e->GetComputedValues().tab_index == Style::TabIndex::Auto) {
          e->Click();
          return;
        }
      }
      return;
    case Input::KI_TAB:
      // Shift reverses the direction. Scrolling follows only if the element accepted the focus.
      if (Element* next = FindNextTabElement(leaf, !event.GetParameter<bool>("shift_key", false))) {
        // The new focus is brought into view in every scrolling ancestor.
        if (next->Focus(true)) {
          ScrollIntoViewOptions nearest;
          nearest.vertical = ScrollAlignment::Nearest;
          next->ScrollIntoView(nearest);
        }
      }
      return;
    case Input::KI_UP:
    case Input::KI_DOWN:
    case Input::KI_LEFT:
    case Input::KI_RIGHT: {
      // Only the focused element's own nav properties are read; its ancestors are not consulted.
      const ComputedValues& cv = leaf->GetComputedValues();
      const Style::Nav& nav = key == Input::KI_UP     ? cv.nav_up
                              : key == Input::KI_DOWN ? cv.nav_down
                              : key == Input::KI_LEFT ? cv.nav_left
                                                      : cv.nav_right;
      // An id is looked up from this document, auto searches by geometry, and any other type
      // leaves the target null, so the key moves nothing.
      Element* target = nav.type == Style::Nav::Id     ? GetElementById(nav.id)
                        : nav.type == Style::Nav::Auto ? SpatialNeighbour(this, leaf, key)
                                                       : nullptr;
      if (target) target->Focus(true);
      return;
    }
    default: return;
  }
}

}  // namespace Rml
