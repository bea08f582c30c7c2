// Listeners of "on<event>" attributes made from registered handlers.

#include <gtest/gtest.h>
#include <zrml/Core.h>

#include "zarnetui/ui_state.hpp"

namespace {

using zarnetui::register_event;
using zarnetui::UiEventListenerInstancer;

// The value is split at its first colon and the colon stays with the parameter: "go:left:fast"
// calls "go" with ":left:fast".
TEST(EventAttributes, NameBeforeTheFirstColonPicksTheHandlerWhichGetsTheRest) {
    UiEventListenerInstancer instancer;
    std::vector<std::string> calls;
    // Each handler records its own name followed by its parameter, so the recorded string equals
    // the whole attribute value when nothing was lost in the split.
    register_event(instancer, "go", [&](const std::string& parameter, Rml::Event&) { calls.push_back("go" + parameter); });
    register_event(instancer, "stop", [&](const std::string& parameter, Rml::Event&) { calls.push_back("stop" + parameter); });

    Rml::Event event(nullptr, Rml::EventId::Invalid, "click", {}, true);
    struct Case {
        const char* value;
        const char* call;  // null: no listener
    };
    // "stop" passes an empty parameter and "stop:" passes ":". Names are case-sensitive, so "Go:x"
    // finds no handler.
    for (const Case& c : {Case{"go:left:fast", "go:left:fast"}, Case{"stop", "stop"}, Case{"stop:", "stop:"},
                          Case{"unknown:x", nullptr}, Case{"", nullptr}, Case{"Go:x", nullptr}}) {
        Rml::EventListener* listener = instancer.InstanceEventListener(c.value, nullptr);
        if (c.call == nullptr) {
            EXPECT_EQ(listener, nullptr) << c.value;
            continue;
        }
        ASSERT_NE(listener, nullptr) << c.value;
        calls.clear();
        listener->ProcessEvent(event);
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
    // One listener per distinct value.
    EXPECT_EQ(instancer.InstanceEventListener("go:a", nullptr), instancer.InstanceEventListener("go:a", nullptr));
    // Values are compared whole: the same handler with another parameter needs its own listener.
    EXPECT_NE(instancer.InstanceEventListener("go:a", nullptr), instancer.InstanceEventListener("go:b", nullptr));
}

}  // namespace
