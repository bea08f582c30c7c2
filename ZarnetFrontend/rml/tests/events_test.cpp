// Event dispatch: phases, stopping, listeners changing during dispatch and
// elements removed by their own handlers.

#include <zrml/Core.h>
#include <zrml_testing/EventRecorder.h>

#include <gtest/gtest.h>

namespace {

using zrml_testing::EventRecorder;
using zrml_testing::FunctionListener;
using zrml_testing::Label;

// Checks the order in which listeners on a document and three nested divs see an event, and what
// changes when a handler stops it or alters the tree or the listener lists midway. Each test
// starts from a fresh tree in a context named "events", dispatches from the innermost element and
// compares the recorded log with the expected steps. Elements keep raw pointers to their
// listeners, so a listener must outlive the elements or be detached first. Tests with listeners on
// the stack therefore remove the context before their body ends.
class Events : public ::testing::Test {
protected:
  void SetUp() override {
    context = Rml::CreateContext("events", {800, 600});
    document = context->CreateDocument();
    document->SetId("doc");
    document->SetInnerRML("<div id=outer><div id=middle><div id=inner></div></div></div>");
    outer = document->GetElementById("outer");
    middle = document->GetElementById("middle");
    inner = document->GetElementById("inner");
  }
  // Runs after the test body, when its locals are gone but the recorder member is still alive.
  // Removing a context a second time only returns false, so tests may already have done it.
  void TearDown() override { Rml::RemoveContext("events"); }

  void RecordEverywhere(Rml::EventId id) {
    // The cast gives the braced list a single element type; without it the mixed pointer types
    // would not deduce.
    for (Rml::Element* e : {static_cast<Rml::Element*>(document), outer, middle, inner}) {
      // Registered for both phases on each element. At the target both registrations fire with the
      // target phase, which is why "inner target" shows up twice in a full log.
      e->AddEventListener(id, &recorder, true);
      e->AddEventListener(id, &recorder, false);
    }
  }

  // The fixture does not own these pointers; leave them alone once the context has been removed.
  Rml::Context* context = nullptr;
  Rml::ElementDocument* document = nullptr;
  Rml::Element *outer = nullptr, *middle = nullptr, *inner = nullptr;
  EventRecorder recorder;
};

struct StopCase {
  const char* name;
  const char* stop_at;  // "label phase", or "" for none
  bool immediate;
  std::vector<std::string> expected;
};

// One click per case, with the recorder stopping the event at a single chosen step.
class EventStops : public Events, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EventStops, StopsWhereTold) {
  const StopCase& c = GetParam();
  RecordEverywhere(Rml::EventId::Click);
  recorder.action = [&](Rml::Event& e) {
    // Compares text such as "middle capture". An empty stop_at matches no step, because the left
    // side holds at least the space.
    if (Label(e.GetCurrentElement()) + " " + zrml_testing::PhaseName(e.GetPhase()) != c.stop_at) return;
    if (c.immediate) e.StopImmediatePropagation();
    else e.StopPropagation();
  };
  bool propagated = inner->DispatchEvent(Rml::EventId::Click);
  EXPECT_EQ(recorder.log, c.expected);
  // The result is false whenever a listener stopped the event, even at the last step:
  // document_bubble logs all 8 entries and still expects false.
  EXPECT_EQ(propagated, std::string(c.stop_at).empty());
}

const std::vector<std::string> kFullFlow = {
    "click inner@doc capture",   "click inner@outer capture", "click inner@middle capture",
    "click inner@inner target",  "click inner@inner target",  "click inner@middle bubble",
    "click inner@outer bubble",  "click inner@doc bubble"};

// The first n steps, with n at most 8. The stopping step is logged too, so stopping at "middle
// capture" gives 3.
std::vector<std::string> Prefix(size_t n) { return {kFullFlow.begin(), kFullFlow.begin() + n}; }

INSTANTIATE_TEST_SUITE_P(
    Events, EventStops,
    ::testing::Values(StopCase{"no_stop", "", false, kFullFlow},
                      StopCase{"document_capture", "doc capture", false, Prefix(1)},
                      StopCase{"middle_capture", "middle capture", false, Prefix(3)},
                      StopCase{"target_lets_other_target_listeners_run", "inner target", false, Prefix(5)},
                      StopCase{"target_immediate", "inner target", true, Prefix(4)},
                      StopCase{"middle_bubble", "middle bubble", false, Prefix(6)},
                      StopCase{"document_bubble", "doc bubble", false, Prefix(8)}),
    [](const auto& info) { return std::string(info.param.name); });

// Three capture steps and two target steps remain; the three bubble steps of a click are missing.
TEST_F(Events, NonBubblingEventsStopAtTheTarget) {
  RecordEverywhere(Rml::EventId::Focus);
  inner->DispatchEvent(Rml::EventId::Focus);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"focus inner@doc capture", "focus inner@outer capture",
                                                    "focus inner@middle capture", "focus inner@inner target",
                                                    "focus inner@inner target"}));
}

TEST_F(Events, CustomEventsBubbleAndParametersConvert) {
  // Neither start value is an expected result, so a listener that is not reached fails the test.
  float x = -1;
  int button = -1;
  FunctionListener listener([&](Rml::Event& e) {
    x = e.GetParameter<float>("mouse_x", 0.f);
    button = e.GetParameter<int>("button", -1);
  });
  document->AddEventListener("custom", &listener);
  // The types differ from those read on purpose: the int 12 is read as a float, the float 2.0f as
  // an int.
  inner->DispatchEvent("custom", {{"mouse_x", 12}, {"button", 2.0f}});
  EXPECT_EQ(x, 12.f);
  EXPECT_EQ(button, 2);
  Rml::RemoveContext("events");  // before the local listeners go
}

// The adder runs while middle is being handled, so its addition to middle waits for the next
// click, whereas outer is still ahead and calls its new listener in the same click.
TEST_F(Events, ListenersAddedDuringDispatchRunOnlyOnLaterElements) {
  EventRecorder added_to_middle, added_to_outer;
  FunctionListener adder([&](Rml::Event&) {
    middle->AddEventListener(Rml::EventId::Click, &added_to_middle);
    outer->AddEventListener(Rml::EventId::Click, &added_to_outer);
  });
  middle->AddEventListener(Rml::EventId::Click, &adder);
  inner->Click();
  EXPECT_TRUE(added_to_middle.log.empty());
  EXPECT_EQ(added_to_outer.log, (std::vector<std::string>{"click inner@outer bubble"}));
  // Without this the second click would run the adder again and add both recorders once more.
  middle->RemoveEventListener(Rml::EventId::Click, &adder);
  inner->Click();
  EXPECT_EQ(added_to_middle.log, (std::vector<std::string>{"click inner@middle bubble"}));
  Rml::RemoveContext("events");  // before the local listeners go
}

// Both listeners sit on the same element, and the remover was added first, so it runs while the
// second is still waiting its turn.
TEST_F(Events, ListenerRemovedDuringDispatchIsNotCalled) {
  EventRecorder second;
  FunctionListener remover([&](Rml::Event&) { inner->RemoveEventListener(Rml::EventId::Click, &second); });
  inner->AddEventListener(Rml::EventId::Click, &remover);
  inner->AddEventListener(Rml::EventId::Click, &second);
  inner->Click();
  EXPECT_TRUE(second.log.empty());
  Rml::RemoveContext("events");  // before the local listeners go
}

class Tracked : public Rml::Element {
public:
  explicit Tracked(const Rml::String& tag) : Rml::Element(tag) {}
  // Writes through the pointer unchecked, so destroyed must be set before the element can die.
  ~Tracked() override { *destroyed = true; }
  bool* destroyed = nullptr;
};

class DetachCounter : public Rml::EventListener {
public:
  void ProcessEvent(Rml::Event&) override { ++calls; }
  void OnDetach(Rml::Element*) override { ++detaches; }
  int calls = 0, detaches = 0;
};

TEST_F(Events, ElementRemovedByItsOwnHandlerLivesUntilTheDispatchEnds) {
  bool destroyed = false;
  auto tracked = std::make_unique<Tracked>("button");
  tracked->destroyed = &destroyed;
  // Ownership passes to inner; the raw pointer stays usable only until the click below has
  // finished.
  Rml::Element* button = inner->AppendChild(Rml::ElementPtr(tracked.release()));

  DetachCounter later_on_button;
  // Starts true so that the check also fails if the bubble listener does not run.
  bool destroyed_seen_in_bubble = true;
  FunctionListener remove_self([&](Rml::Event& e) { inner->RemoveChild(e.GetCurrentElement()); });
  FunctionListener bubble_check([&](Rml::Event& e) { destroyed_seen_in_bubble = destroyed; });
  // Order matters: the removal has to come first to show that a later listener on the removed
  // element is skipped, yet still detached exactly once.
  button->AddEventListener(Rml::EventId::Click, &remove_self);
  button->AddEventListener(Rml::EventId::Click, &later_on_button);
  outer->AddEventListener(Rml::EventId::Click, &bubble_check);
  RecordEverywhere(Rml::EventId::Click);

  button->Click();
  EXPECT_FALSE(destroyed_seen_in_bubble);
  // The element outlives the bubble phase but is gone by the time Click returns.
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(later_on_button.calls, 0);
  EXPECT_EQ(later_on_button.detaches, 1);
  EXPECT_EQ(inner->GetNumChildren(), 0);
  // Ancestors still see the bubble phase.
  EXPECT_EQ(recorder.log.back(), "click button@doc bubble");
  Rml::RemoveContext("events");  // before the local listeners go
}

}  // namespace
