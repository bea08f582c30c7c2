#pragma once
// Events: ids, phases, the event object handed to listeners, and listeners.

#include <zrml/Types.h>

namespace Rml {

enum class EventId : std::uint16_t {
  Invalid = 0,
  Mousedown, Mouseup, Click, Mousemove, Mouseover, Mouseout, Mousescroll,
  Focus, Blur, Keydown, Keyup, Textinput, Change,
  Dragstart, Drag, Dragend, Scroll, Resize, Load, Unload, Show, Hide,
  NumDefinedIds,
  FirstCustomId = NumDefinedIds,
};

enum class EventPhase : std::uint8_t { None = 0, Capture = 1, Target = 2, Bubble = 4 };

class Event {
public:
  Event(Element* target, EventId id, String type, Dictionary parameters, bool interruptible);
  virtual ~Event() = default;

  EventId GetId() const { return id_; }
  const String& GetType() const { return type_; }
  bool operator==(EventId id) const { return id_ == id; }
  bool operator==(const String& type) const { return type_ == type; }

  EventPhase GetPhase() const { return phase_; }
  Element* GetTargetElement() const { return target_; }
  Element* GetCurrentElement() const { return current_; }

  bool IsPropagating() const { return !stopped_; }
  bool IsImmediatePropagating() const { return !stopped_immediately_; }
  bool IsInterruptible() const { return interruptible_; }
  // Ends the dispatch after the current element's listeners.
  void StopPropagation();
  // Ends the dispatch at once.
  void StopImmediatePropagation();

  const Dictionary& GetParameters() const { return parameters_; }
  const Variant* GetParameter(const String& name) const;
  template <typename T>
  T GetParameter(const String& name, const T& default_value) const {
    const Variant* v = GetParameter(name);
    return v ? v->Get<T>(default_value) : default_value;
  }

private:
  friend class EventDispatcher;
  Element* target_;
  Element* current_ = nullptr;
  EventId id_;
  String type_;
  Dictionary parameters_;
  EventPhase phase_ = EventPhase::None;
  bool interruptible_;
  bool stopped_ = false;
  bool stopped_immediately_ = false;
};

class EventListener {
public:
  virtual ~EventListener() = default;
  virtual void ProcessEvent(Event& event) = 0;
  // Called when added to an element and when removed from it or the element is destroyed.
  virtual void OnAttach(Element* element) {}
  virtual void OnDetach(Element* element) {}
};

namespace EventSpecification {
// Id of an event name; unknown names get a new custom id (bubbling, interruptible).
EventId GetIdOrInsert(const String& type);
// Id of a known event name, Invalid for others.
EventId GetId(const String& type);
const String& GetName(EventId id);
bool Bubbles(EventId id);
}  // namespace EventSpecification

}  // namespace Rml
