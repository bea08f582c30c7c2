// A UI on the document engine for tests: the engine context "main" with
// fixed-metric fonts and a recording system interface, an engine check that
// every engine entry point runs under the UI lock, and elements that record
// the events they handle.
#pragma once

#include <gtest/gtest.h>
#include <zrml/Core.h>
#include <zrml_testing/FixedFontEngine.h>
#include <zrml_testing/TestSystemInterface.h>

#include <mutex>
#include <string>
#include <vector>

#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_state.hpp"

namespace ui_test {

using namespace zarnetui;

inline std::string describe(const Event& e) {
    switch (e.type) {
    case EventType::Click: {
        const auto& c = std::get<EventClick>(e.variant);
        return "Click " + std::to_string(int(c.x)) + "," + std::to_string(int(c.y));
    }
    case EventType::Focus: return std::string("Focus ") + (std::get<EventFocus>(e.variant).active ? "on" : "off");
    case EventType::Hover: return std::string("Hover ") + (std::get<EventHover>(e.variant).active ? "on" : "off");
    case EventType::Enable: return std::string("Enable ") + (std::get<EventEnable>(e.variant).active ? "on" : "off");
    case EventType::Drag: return "Drag " + std::to_string(int(std::get<EventDrag>(e.variant).phase));
    case EventType::Text: return "Text " + std::get<EventText>(e.variant).text;
    case EventType::Update: return "Update";
    case EventType::Navigate: return "Navigate " + std::to_string(int(std::get<EventNavigate>(e.variant).direction));
    case EventType::MouseButton: {
        const auto& b = std::get<EventMouseButton>(e.variant);
        return "MouseButton " + std::to_string(b.button) + (b.pressed ? " down" : " up");
    }
    case EventType::MenuAction:
        return "MenuAction " + std::to_string(int(std::get<EventMenuAction>(e.variant).action));
    default: return "None";
    }
}

// An element that logs "<name> <event>" for every event it processes, and
// the context it was processed in.
class Recorder : public Element {
public:
    Recorder(ResourceId id, Element* parent, uint32_t events, std::vector<std::string>* log, std::string name,
             std::string tag = "div", bool can_set_text = false)
        : Element(id, parent, events, std::move(tag), can_set_text), log_(log), name_(std::move(name)) {}

    void process_event(const Event& e) override {
        log_->push_back(name_ + " " + describe(e));
        contexts.push_back(get_current_context());
    }
    bool handle_navigation_event(Rml::Event&) override { return consume_navigation; }
    std::string_view get_type_name() override { return "Recorder"; }

    bool consume_navigation = false;
    std::vector<ContextId> contexts;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rml::SetFontEngineInterface(&fonts);
        Rml::SetSystemInterface(&system);
        Rml::SetThreadCheck([] { return ui_state_mutex().held_by_this_thread(); });
        std::lock_guard lock(ui_state_mutex());
        rml = Rml::CreateContext("main", {800, 600});
        ASSERT_NE(rml, nullptr);
    }

    void TearDown() override {
        destroy_all_contexts();
        {
            std::lock_guard lock(ui_state_mutex());
            Rml::RemoveContext("main");
        }
        Rml::SetThreadCheck(nullptr);
        Rml::SetSystemInterface(nullptr);
        Rml::SetFontEngineInterface(nullptr);
        EXPECT_EQ(system.LogCount("without the UI lock"), 0);
    }

    // Runs `f` with `id` open on this thread.
    template <typename F>
    void in(ContextId id, F&& f) {
        struct Close {
            ContextId id;
            ~Close() { id.close(); }
        };
        id.open();
        Close close{id};
        f();
    }

    // Shows the context's document and lays it out.
    void show(ContextId id) {
        std::lock_guard lock(ui_state_mutex());
        id.get_document()->Show();
        rml->Update();
    }

    // One frame of the draw hook for `id`: its updates, then the engine's.
    void frame(ContextId id) {
        std::lock_guard lock(ui_state_mutex());
        in(id, [&] { id.process_updates(); });
        rml->Update();
    }

    // An absolutely placed element, in pixels.
    template <typename T = Recorder, typename... Args>
    T* place(ContextId id, Element* parent, float left, float top, float width, float height, Args&&... args) {
        T* element = id.create_element<T>(parent, std::forward<Args>(args)...);
        element->set_position(Position::Absolute);
        element->set_left(left, Unit::Px);
        element->set_top(top, Unit::Px);
        element->set_width(width, Unit::Px);
        element->set_height(height, Unit::Px);
        return element;
    }

    zrml_testing::FixedFontEngine fonts;
    zrml_testing::TestSystemInterface system;
    Rml::Context* rml = nullptr;
};

}  // namespace ui_test
