// Dragging: the element picked at a left press receives dragstart once the
// pointer has moved far enough, drag on every move after that and dragend at
// release, wherever the pointer is.

#include "Internal.h"

#include <cmath>

namespace Rml {
namespace {
// Hand jitter during a click stays below this distance (context pixels).
constexpr float kDragThreshold = 3.f;
}  // namespace

void Context::BeginDragCandidate(Element* leaf) {
  drag_ = nullptr;
  drag_started_ = false;
  for (Element* e = leaf; e && e != root_.get(); e = e->GetParentNode()) {
    const Style::Drag drag = e->GetComputedValues().drag;
    if (drag == Style::Drag::Block) break;
    if (drag != Style::Drag::None) {
      drag_ = e;
      break;
    }
  }
  drag_pending_ = drag_ != nullptr;
  press_position_ = mouse_position_;
}

void Context::UpdateDrag(int modifiers) {
  if (!drag_) return;
  if (drag_pending_) {
    const Vector2f d = mouse_position_ - press_position_;
    if (std::hypot(d.x, d.y) < kDragThreshold) return;
    drag_pending_ = false;
    drag_started_ = true;
    // A handler may remove the element; the detach hook then clears drag_.
    drag_->DispatchEvent(EventId::Dragstart, MouseParameters(0, modifiers));
    if (!drag_) return;
  }
  if (drag_started_) drag_->DispatchEvent(EventId::Drag, MouseParameters(0, modifiers));
}

bool Context::EndDrag(int modifiers) {
  const bool started = drag_started_;
  Element* element = drag_;
  drag_ = nullptr;
  drag_pending_ = drag_started_ = false;
  if (started && element) element->DispatchEvent(EventId::Dragend, MouseParameters(0, modifiers));
  return started;
}

}  // namespace Rml
