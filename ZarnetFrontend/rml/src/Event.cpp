// Event objects, the event table and dispatch through capture, target and
// bubble phases, followed by default actions.

#include "Internal.h"

#include <algorithm>

namespace Rml {

Event::Event(Element* target, EventId id, String type, Dictionary parameters, bool interruptible)
    : target_(target), id_(id), type_(std::move(type)), parameters_(std::move(parameters)), interruptible_(interruptible) {}

void Event::StopPropagation() {
  // For an event that is not interruptible the call has no effect.
  if (interruptible_) stopped_ = true;
}

void Event::StopImmediatePropagation() {
  if (interruptible_) stopped_ = stopped_immediately_ = true;
}

// The pointer leads into the event's own map, so it must not be kept past the event. Null means no
// such parameter.
const Variant* Event::GetParameter(const String& name) const {
  auto it = parameters_.find(name);
  return it == parameters_.end() ? nullptr : &it->second;
}

namespace {

struct EventType {
  String name;
  bool bubbles;
};

// Indexed by event id. It starts with one slot for each built-in id, and GetIdOrInsert adds custom
// types after them, so an id once given keeps its meaning.
std::vector<EventType>& EventTable() {
  static std::vector<EventType> table = [] {
    std::vector<EventType> t(static_cast<size_t>(EventId::NumDefinedIds));
    auto set = [&](EventId id, const char* name, bool bubbles) { t[static_cast<size_t>(id)] = {name, bubbles}; };
    set(EventId::Invalid, "", false);
    set(EventId::Mousedown, "mousedown", true);
    set(EventId::Mouseup, "mouseup", true);
    set(EventId::Click, "click", true);
    set(EventId::Mousemove, "mousemove", true);
    set(EventId::Mouseover, "mouseover", true);
    set(EventId::Mouseout, "mouseout", true);
    set(EventId::Mousescroll, "mousescroll", true);
    set(EventId::Focus, "focus", false);
    set(EventId::Blur, "blur", false);
    set(EventId::Keydown, "keydown", true);
    set(EventId::Keyup, "keyup", true);
    set(EventId::Textinput, "textinput", true);
    set(EventId::Change, "change", true);
    set(EventId::Dragstart, "dragstart", true);
    set(EventId::Drag, "drag", true);
    set(EventId::Dragend, "dragend", true);
    set(EventId::Scroll, "scroll", false);
    set(EventId::Resize, "resize", false);
    set(EventId::Load, "load", false);
    set(EventId::Unload, "unload", false);
    set(EventId::Show, "show", false);
    set(EventId::Hide, "hide", false);
    return t;
  }();
  return table;
}

// Elements whose destruction waits for the outermost dispatch to end.
struct Graveyard {
  // Counts the dispatches now nested in each other; the waiting elements are destroyed when it
  // returns to 0.
  int depth = 0;
  std::vector<Element*> elements;
};
Graveyard& Grave() {
  static Graveyard g;
  return g;
}

}  // namespace

namespace EventSpecification {

EventId GetId(const String& type) {
  auto& t = EventTable();
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i].name == type) return static_cast<EventId>(i);
  return EventId::Invalid;
}

// A new type takes the next index and bubbles. The first custom type therefore gets the value of
// NumDefinedIds.
EventId GetIdOrInsert(const String& type) {
  if (EventId id = GetId(type); id != EventId::Invalid) return id;
  auto& t = EventTable();
  t.push_back({type, true});
  return static_cast<EventId>(t.size() - 1);
}

// The reference points into the table, and adding a type can move the table's entries, so copy the
// name to keep it. Unknown ids give an empty name.
const String& GetName(EventId id) {
  static const String empty;
  auto& t = EventTable();
  size_t i = static_cast<size_t>(id);
  return i < t.size() ? t[i].name : empty;
}

bool Bubbles(EventId id) {
  auto& t = EventTable();
  size_t i = static_cast<size_t>(id);
  return i < t.size() && t[i].bubbles;
}

}  // namespace EventSpecification

namespace Detail {

DispatchScope::DispatchScope() { ++Grave().depth; }

DispatchScope::~DispatchScope() {
  Graveyard& g = Grave();
  // A listener may dispatch further events; only the outermost scope goes on to destroy elements.
  if (--g.depth > 0) return;
  // Destroying may run listeners' OnDetach, which may drop more elements.
  while (!g.elements.empty()) {
    // The batch is moved out first, because destroying an element can add to the list while this
    // loop runs. The outer loop then takes whatever was added.
    std::vector<Element*> doomed = std::move(g.elements);
    g.elements.clear();
    for (Element* e : doomed) ElementDeleter()(e);
  }
}

bool DispatchScope::Active() { return Grave().depth > 0; }

// Use while Active() is true; otherwise the element waits until some later dispatch ends.
void DispatchScope::Defer(Element* element) { Grave().elements.push_back(element); }

}  // namespace Detail

class EventDispatcher {
public:
  static bool Dispatch(Element* target, EventId id, const Dictionary& parameters) {
    if (!target || target->pending_destroy_) return true;
    // Declared first so that it ends last: elements in the path that listeners drop remain valid
    // memory, marked pending_destroy_, until the whole dispatch is over.
    Detail::DispatchScope scope;
    ElementList path;  // root first
    // The route is fixed before listeners run, so moving the target in the tree does not change
    // which ancestors hear the event.
    for (Element* p = target->parent_; p; p = p->parent_) path.push_back(p);
    std::reverse(path.begin(), path.end());

    Event event(target, id, EventSpecification::GetName(id), parameters, true);
    for (Element* e : path) {
      if (!event.IsPropagating()) break;
      Run(e, event, EventPhase::Capture);
    }
    if (event.IsPropagating()) Run(target, event, EventPhase::Target);
    // Only the way back up depends on this. Types that do not bubble, such as scroll, still pass
    // through capture.
    if (EventSpecification::Bubbles(id)) {
      for (auto it = path.rbegin(); it != path.rend() && event.IsPropagating(); ++it) Run(*it, event, EventPhase::Bubble);
    }

    if (event.IsPropagating() && !target->pending_destroy_) {
      event.phase_ = EventPhase::Target;
      // Default actions climb the live parent chain, even for types that do not bubble, and start
      // only if no listener stopped the event. A click on an element inside a select reaches the
      // select's ProcessDefaultAction this way.
      for (Element* e = target; e && event.IsPropagating(); e = e->parent_) {
        if (e->pending_destroy_) break;
        event.current_ = e;
        e->ProcessDefaultAction(event);
        event.phase_ = EventPhase::Bubble;
      }
    }
    return event.IsPropagating();
  }

private:
  static void Run(Element* element, Event& event, EventPhase phase) {
    if (element->pending_destroy_) return;
    event.current_ = element;
    event.phase_ = phase;
    // Listeners can add or remove others while running, so a copy is walked. Ones added meanwhile
    // wait for a later event. At the target both capture and ordinary listeners run.
    std::vector<Element::ListenerEntry> snapshot;
    for (const auto& l : element->listeners_) {
      if (l.id != event.id_) continue;
      if (phase == EventPhase::Capture && !l.capture) continue;
      if (phase == EventPhase::Bubble && l.capture) continue;
      snapshot.push_back(l);
    }
    for (const auto& l : snapshot) {
      if (!event.IsImmediatePropagating() || element->pending_destroy_) return;
      // Listeners removed by an earlier listener of this dispatch are skipped.
      bool registered = std::any_of(element->listeners_.begin(), element->listeners_.end(), [&](const auto& live) {
        return live.id == l.id && live.listener == l.listener && live.capture == l.capture;
      });
      if (registered) l.listener->ProcessEvent(event);
    }
  }
};

bool Element::DispatchEvent(const String& type, const Dictionary& parameters) {
  return EventDispatcher::Dispatch(this, EventSpecification::GetIdOrInsert(type), parameters);
}

bool Element::DispatchEvent(EventId id, const Dictionary& parameters) {
  return EventDispatcher::Dispatch(this, id, parameters);
}

}  // namespace Rml
