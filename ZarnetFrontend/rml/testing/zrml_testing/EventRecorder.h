#pragma once
// Records events as "type target@current phase" lines for assertions.

#include <zrml/Core.h>

#include <functional>
#include <string>
#include <vector>

namespace zrml_testing {

// Label of an element: its id, else its tag.
inline std::string Label(const Rml::Element* e) {
  if (!e) return "null";
  return e->GetId().empty() ? e->GetTagName() : e->GetId();
}

inline const char* PhaseName(Rml::EventPhase phase) {
  switch (phase) {
    case Rml::EventPhase::Capture: return "capture";
    case Rml::EventPhase::Target: return "target";
    case Rml::EventPhase::Bubble: return "bubble";
    default: return "none";
  }
}

class EventRecorder : public Rml::EventListener {
public:
  // Optional action run after recording, e.g. to stop propagation.
  std::function<void(Rml::Event&)> action;
  std::vector<std::string> log;

  void ProcessEvent(Rml::Event& event) override {
    log.push_back(event.GetType() + " " + Label(event.GetTargetElement()) + "@" + Label(event.GetCurrentElement()) +
                  " " + PhaseName(event.GetPhase()));
    if (action) action(event);
  }
};

// A listener that runs a function.
class FunctionListener : public Rml::EventListener {
public:
  explicit FunctionListener(std::function<void(Rml::Event&)> f) : f_(std::move(f)) {}
  void ProcessEvent(Rml::Event& event) override { f_(event); }

private:
  std::function<void(Rml::Event&)> f_;
};

}  // namespace zrml_testing
