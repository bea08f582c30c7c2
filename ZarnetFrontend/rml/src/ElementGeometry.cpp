// Geometry of laid-out elements: boxes, the offset and client getters, and
// scrolling (offsets, scroll into view). Every getter first brings the
// owner document's style and layout up to date.

#include "Internal.h"

#include <algorithm>
#include <cmath>

namespace Rml {

// ---- Box -------------------------------------------------------------------

Vector2f Box::GetSize(BoxArea area) const {
  // Grows outward from the content. Content 100 x 20 with padding 5, border 1 and margin 10 on
  // each side gives 110 x 30 for Padding, 112 x 32 for Border and 132 x 52 for Margin.
  Vector2f size = content;
  if (area == BoxArea::Content) return size;
  size = size + Vector2f(padding[LEFT] + padding[RIGHT], padding[TOP] + padding[BOTTOM]);
  if (area == BoxArea::Padding) return size;
  size = size + Vector2f(border[LEFT] + border[RIGHT], border[TOP] + border[BOTTOM]);
  if (area == BoxArea::Border) return size;
  return size + Vector2f(margin[LEFT] + margin[RIGHT], margin[TOP] + margin[BOTTOM]);
}

// Positions count from the border box's corner. With padding 5, border 1 and margin 10, Content is
// at (6, 6) and Margin at (-10, -10).
Vector2f Box::GetPosition(BoxArea area) const {
  switch (area) {
    case BoxArea::Margin: return {-margin[LEFT], -margin[TOP]};
    case BoxArea::Border: return {0, 0};
    case BoxArea::Padding: return {border[LEFT], border[TOP]};
    case BoxArea::Content: return {border[LEFT] + padding[LEFT], border[TOP] + padding[TOP]};
  }
  return {};
}

float Box::GetEdge(BoxArea area, BoxEdge edge) const {
  switch (area) {
    case BoxArea::Margin: return margin[edge];
    case BoxArea::Border: return border[edge];
    case BoxArea::Padding: return padding[edge];
    default: return 0;
  }
}

namespace {
// Updates the owner document and returns the element so that calls can be chained. An element
// without a document is returned as it is.
Element* Flushed(Element* e) {
  if (ElementDocument* d = e->GetOwnerDocument()) d->UpdateDocument();
  return e;
}
// Does not update anything itself, so call it after Flushed; otherwise it may judge by an old
// display value.
bool HasBox(const Element* e) { return e->GetContext() && e->GetComputedValues().display != Style::Display::None; }
}  // namespace

const Box& Element::GetBox() {
  // Static, because a reference to it is returned for elements that have no box.
  static const Box empty;
  Flushed(this);
  return HasBox(this) && laid_out_ ? box_ : empty;
}

Vector2f Element::GetAbsoluteOffset(BoxArea area) {
  Flushed(this);
  if (!HasBox(this) || !laid_out_) return {};
  // position_ is the border box's place in the layout, before scrolling. At y 300 inside a parent
  // scrolled by 120 the result is 180.
  return position_ + box_.GetPosition(area) - GetAncestorScroll();
}

Vector2f Element::GetAncestorScroll() {
  Flushed(this);
  Vector2f shift;
  const Element* current = this;
  for (Element* p = parent_; p; p = p->parent_) {
    // current is the last element on the containing chain. A fixed one is not moved by scrolling
    // ancestors, so the sum ends there. An absolute one skips static ancestors up to its
    // containing block, whose scrolling does move it; the document always counts as containing.
    const Style::Position position = current->GetComputedValues().position;
    if (position == Style::Position::Fixed) break;
    const bool containing = p == p->owner_document_ || p->GetComputedValues().position != Style::Position::Static;
    if (position == Style::Position::Absolute && !containing) continue;
    shift = shift + p->scroll_offset_;
    current = p;
  }
  return shift;
}

float Element::GetAbsoluteLeft() { return GetAbsoluteOffset(BoxArea::Border).x; }
float Element::GetAbsoluteTop() { return GetAbsoluteOffset(BoxArea::Border).y; }

// The nearest positioned ancestor, or the document if none comes first. Null for an element with
// no such ancestor, such as the document itself, and then the offset getters give 0.
Element* Element::GetOffsetParent() {
  for (Element* p = parent_; p; p = p->parent_) {
    if (p == owner_document_) return p;
    if (p->GetComputedValues().position != Style::Position::Static) return p;
  }
  return nullptr;
}

// Offsets are layout positions: scrolling between the two does not count.
float Element::GetOffsetLeft() {
  Element* parent = GetOffsetParent();
  if (!parent || !HasBox(Flushed(this)) || !laid_out_) return 0;
  return position_.x - (parent->position_.x + parent->box_.GetPosition(BoxArea::Padding).x);
}

float Element::GetOffsetTop() {
  Element* parent = GetOffsetParent();
  if (!parent || !HasBox(Flushed(this)) || !laid_out_) return 0;
  return position_.y - (parent->position_.y + parent->box_.GetPosition(BoxArea::Padding).y);
}

float Element::GetOffsetWidth() { return GetBox().GetSize(BoxArea::Border).x; }
float Element::GetOffsetHeight() { return GetBox().GetSize(BoxArea::Border).y; }
float Element::GetClientLeft() { return GetBox().border[LEFT]; }
float Element::GetClientTop() { return GetBox().border[TOP]; }
// The scrollbar takes its room from the padding box, so it is subtracted here and in the height.
float Element::GetClientWidth() { return GetBox().GetSize(BoxArea::Padding).x - GetScrollbarSize().x; }
float Element::GetClientHeight() { return GetBox().GetSize(BoxArea::Padding).y - GetScrollbarSize().y; }

Vector2f Element::GetScrollbarSize() {
  Flushed(this);
  return HasBox(this) && laid_out_ ? scrollbar_ : Vector2f{};
}
float Element::GetScrollLeft() { return Flushed(this)->scroll_offset_.x; }
float Element::GetScrollTop() { return Flushed(this)->scroll_offset_.y; }
// Never less than the client width, even when the content is narrower.
float Element::GetScrollWidth() { return HasBox(Flushed(this)) && laid_out_ ? std::max(scroll_size_.x, GetClientWidth()) : 0; }
float Element::GetScrollHeight() { return HasBox(Flushed(this)) && laid_out_ ? std::max(scroll_size_.y, GetClientHeight()) : 0; }
void Element::SetScrollLeft(float offset) {
  // A smooth scroll still running would overwrite the offset set here, so it is cancelled first.
  if (Context* context = GetContext()) context->CancelSmoothScroll(this);
  ScrollTo({offset, Flushed(this)->scroll_offset_.y});
}
void Element::SetScrollTop(float offset) {
  if (Context* context = GetContext()) context->CancelSmoothScroll(this);
  ScrollTo({Flushed(this)->scroll_offset_.x, offset});
}

namespace {
// Scroll change along one axis that brings [position, position + size) into the client span.
float AlignDelta(ScrollAlignment alignment, float position, float size, float client_position, float client_size) {
  switch (alignment) {
    case ScrollAlignment::Start: return position - client_position;
    case ScrollAlignment::End: return position + size - (client_position + client_size);
    case ScrollAlignment::Center: return position + size / 2.f - (client_position + client_size / 2.f);
    case ScrollAlignment::Nearest: break;
  }
  // Nearest moves as little as it can. For a client span of 0 to 100, an item at 90 of size 30
  // gives 20, one at -10 gives -10, and one fully inside gives 0. An item larger than the span and
  // not inside it is aligned by its start.
  if (position >= client_position && position + size <= client_position + client_size) return 0;
  if (size > client_size || position < client_position) return position - client_position;
  return position + size - (client_position + client_size);
}
}  // namespace

void Element::ScrollIntoView(bool align_with_top) {
  ScrollIntoViewOptions options;
  options.vertical = align_with_top ? ScrollAlignment::Start : ScrollAlignment::End;
  ScrollIntoView(options);
}

void Element::ScrollIntoView(const ScrollIntoViewOptions& options) {
  Flushed(this);
  Context* context = GetContext();
  if (!context || !HasBox(this) || !laid_out_) return;
  Vector2f position = GetAbsoluteOffset(BoxArea::Border);
  const Vector2f size = box_.GetSize(BoxArea::Border);
  // Works outward through the scrolling ancestors, stopping before the document. An ancestor with
  // visible overflow on both axes is passed over.
  for (Element* p = parent_; p && p != owner_document_; p = p->parent_) {
    const ComputedValues& cv = p->GetComputedValues();
    if (cv.overflow_x == Style::Overflow::Visible && cv.overflow_y == Style::Overflow::Visible) continue;
    if (!p->laid_out_) continue;
    const Vector2f client_position = p->GetAbsoluteOffset(BoxArea::Padding);
    const Vector2f client = p->box_.GetSize(BoxArea::Padding) - p->scrollbar_;
    // The furthest offset on each axis; the clamp below keeps the target between 0 and this, so an
    // item near an end may not reach the requested alignment.
    const Vector2f max = {std::max(p->scroll_size_.x - client.x, 0.f), std::max(p->scroll_size_.y - client.y, 0.f)};
    const Vector2f current = p->scroll_offset_;
    const Vector2f target = {
        std::clamp(current.x + AlignDelta(options.horizontal, position.x, size.x, client_position.x, client.x), 0.f, max.x),
        std::clamp(current.y + AlignDelta(options.vertical, position.y, size.y, client_position.y, client.y), 0.f, max.y)};
    if (options.behavior == ScrollBehavior::Smooth) {
      context->StartSmoothScroll(p, target);
    } else {
      context->CancelSmoothScroll(p);
      p->ScrollTo(target);
    }
    // Outer ancestors must see the item where it will be after this scroll. The planned target is
    // used, not the actual offset, because a smooth scroll has not moved anything yet.
    position = position - (target - current);
    if (options.parentage == ScrollParentage::Closest) break;
  }
}

void Element::ScrollTo(Vector2f offset) {
  Flushed(this);
  const ComputedValues& cv = GetComputedValues();
  // Stays zero for an element that has no box or does not scroll, so such an element can only go
  // to offset 0.
  Vector2f max;
  if (HasBox(this) && laid_out_ && (cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible)) {
    const Vector2f client = box_.GetSize(BoxArea::Padding) - scrollbar_;
    max = {std::max(scroll_size_.x - client.x, 0.f), std::max(scroll_size_.y - client.y, 0.f)};
  }
  // NaN and infinite offsets become 0 before clamping.
  offset = {std::clamp(std::isfinite(offset.x) ? offset.x : 0.f, 0.f, max.x),
            std::clamp(std::isfinite(offset.y) ? offset.y : 0.f, 0.f, max.y)};
  // No repaint and no scroll event when the clamped offset is the current one.
  if (offset.x == scroll_offset_.x && offset.y == scroll_offset_.y) return;
  scroll_offset_ = offset;
  DirtyPaint();
  // The content has moved under a pointer that may be still, so what it hovers over can be
  // different now.
  if (Context* context = GetContext()) context->hover_dirty_ = true;
  // Last, so that listeners read the new offset.
  DispatchEvent(EventId::Scroll);
}

float Element::GetDensityIndependentPixelRatio() const {
  Context* c = GetContext();
  return c ? c->GetDensityIndependentPixelRatio() : 1.f;
}

}  // namespace Rml
