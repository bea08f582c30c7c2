// The inspector host without a GPU: which events it takes, the frame bracket,
// key reads by scancode, the layout file across instances, and the three
// threads that use it at once.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "dbg3d.h"
#include "lumir/lumir_inspector.h"
#include "lumir/lumir_inspector_keys.h"
#include "lumir_tools_testing/ui_driver.h"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using lumir_testing::UiDriver;

// A tool window at the top left with one text field.
struct ToolWindow {
    // The field edits this buffer in place, so a test can read what was typed once a frame has
    // run. The size includes the terminating zero.
    char text[64] = {};
    // The lambda holds the address of this object: a copied ToolWindow would still draw and edit
    // the original's text. The window is placed anew each frame and covers x 10 to 310 and y 10 to
    // 210, which the mouse positions in the tests rely on.
    std::function<void()> body = [this] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Tool");
        Lumir::ui::InputText("Field", text, sizeof(text));
        ImGui::End();
    };
};

// Builds a zeroed event and fills in the union member that belongs to its type. Types without a
// case, such as the joystick ones in the table, carry nothing but their type.
SDL_Event eventOf(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    switch (type) {
    case SDL_MOUSEMOTION:
        // This point lies outside the tool window. A motion sent while hovering is still expected
        // to be taken, so what counts is the state after the last frame and not where the event
        // itself points.
        event.motion.x = 600;
        event.motion.y = 600;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.button.button = SDL_BUTTON_RIGHT;
        break;
    case SDL_MOUSEWHEEL:
        event.wheel.y = 1;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.key.keysym.scancode = SDL_SCANCODE_B;
        break;
    case SDL_TEXTINPUT:
        std::strcpy(event.text.text, "b");
        break;
    case SDL_WINDOWEVENT:
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    default:
        break;
    }
    return event;
}

// The states keep the two wants apart: Hovered has the mouse over the window and no active field,
// Typing has an active field and the mouse elsewhere, Idle has neither.
enum class Overlay { Idle, Hovered, Typing };

// The last member is the result expected from UiDriver::send for that event in that state.
struct ConsumptionCase {
    Overlay overlay;
    Uint32 type;
    bool taken;
};

// Mouse events go to the overlay only while it wants the mouse, key events
// only while it wants the keyboard; text, window and other events never.
const ConsumptionCase consumptionCases[] = {
    {Overlay::Idle, SDL_MOUSEMOTION, false},      {Overlay::Idle, SDL_MOUSEBUTTONDOWN, false},
    {Overlay::Idle, SDL_MOUSEBUTTONUP, false},    {Overlay::Idle, SDL_MOUSEWHEEL, false},
    {Overlay::Idle, SDL_KEYDOWN, false},          {Overlay::Idle, SDL_KEYUP, false},
    {Overlay::Idle, SDL_TEXTINPUT, false},        {Overlay::Idle, SDL_WINDOWEVENT, false},
    {Overlay::Hovered, SDL_MOUSEMOTION, true},    {Overlay::Hovered, SDL_MOUSEBUTTONDOWN, true},
    {Overlay::Hovered, SDL_MOUSEBUTTONUP, true},  {Overlay::Hovered, SDL_MOUSEWHEEL, true},
    {Overlay::Hovered, SDL_KEYDOWN, false},       {Overlay::Hovered, SDL_KEYUP, false},
    {Overlay::Hovered, SDL_TEXTINPUT, false},     {Overlay::Hovered, SDL_WINDOWEVENT, false},
    {Overlay::Typing, SDL_MOUSEMOTION, false},    {Overlay::Typing, SDL_MOUSEBUTTONDOWN, false},
    {Overlay::Typing, SDL_MOUSEBUTTONUP, false},  {Overlay::Typing, SDL_MOUSEWHEEL, false},
    {Overlay::Typing, SDL_KEYDOWN, true},         {Overlay::Typing, SDL_KEYUP, true},
    {Overlay::Typing, SDL_TEXTINPUT, false},      {Overlay::Typing, SDL_WINDOWEVENT, false},
    {Overlay::Typing, SDL_JOYAXISMOTION, false},  {Overlay::Hovered, SDL_CONTROLLERBUTTONDOWN, false},
};

TEST(InspectorEvents, AreTakenOnlyWhileTheOverlayWantsThem) {
    for (const ConsumptionCase &c : consumptionCases) {
        SCOPED_TRACE(testing::Message() << "overlay state " << int(c.overlay) << ", event 0x" << std::hex << c.type);
        // A new driver per case, so that no active field or mouse position carries over from the
        // case before.
        UiDriver ui;
        ToolWindow tool;
        // The window has to exist before the mouse can hover over it or the field can be clicked.
        ui.frame(tool.body, 2);
        switch (c.overlay) {
        case Overlay::Idle:
            ui.moveMouse(ImVec2(700, 700));
            break;
        case Overlay::Hovered:
            ui.moveMouse(ImVec2(100, 150));
            break;
        case Overlay::Typing:
            // The click activates the field; moving the mouse off the window afterwards leaves the
            // keyboard as the one thing the overlay wants.
            ui.click("Field", tool.body);
            ui.moveMouse(ImVec2(700, 700));
            break;
        }
        // ImGui works out whether it wants the mouse or keyboard when a frame starts, so frames
        // have to run between the setup and the event under test.
        ui.frame(tool.body, 2);
        EXPECT_EQ(ui.send(eventOf(c.type)), c.taken);
    }
}

TEST(InspectorEvents, EventsNotTakenStillReachTheOverlay) {
    UiDriver ui;
    ToolWindow tool;
    ui.click("Field", tool.body);
    ui.moveMouse(ImVec2(700, 700));
    ui.frame(tool.body);
    // The event is reported as not taken, yet its "b" has to land in the active field. With the
    // "c" sent next, the text becomes "bc".
    EXPECT_FALSE(ui.send(eventOf(SDL_TEXTINPUT)));
    ui.text("c");
    // The window-size event resizes the display although it is not taken.
    SDL_Event resize = eventOf(SDL_WINDOWEVENT);
    resize.window.event = SDL_WINDOWEVENT_RESIZED;
    // For a resize event data1 is the new width and data2 the new height.
    resize.window.data1 = 640;
    resize.window.data2 = 360;
    EXPECT_FALSE(ui.send(resize));
    ui.frame(tool.body);
    EXPECT_STREQ(tool.text, "bc");
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 640.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 360.0f);
}

TEST(InspectorEvents, AClickBetweenTwoFramesIsNotLost) {
    UiDriver ui;
    int clicks = 0;
    const auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Tool");
        if (Lumir::ui::Button("Press")) clicks++;
        ImGui::End();
    };
    ui.frame(body, 2);
    // The button's position is known only because the body has already run; the frame after the
    // move lets the button become hovered before it is pressed.
    ui.moveMouse(ui.item("Press").center());
    ui.frame(body);
    // Down and up arrive before the next frame starts.
    ui.mouseButton(SDL_BUTTON_LEFT, true);
    ui.mouseButton(SDL_BUTTON_LEFT, false);
    // An ImGui button fires on release, so the press and the release may need a frame each.
    // Exactly one click also rules out counting the pair twice.
    ui.frame(body, 2);
    EXPECT_EQ(clicks, 1);
}

TEST(InspectorKeys, AreReadByScancode) {
    UiDriver ui;
    bool f4Pressed = false, f4Down = false, leftCtrl = false, leftAlt = false;
    // Key state belongs to the running frame, so it is read inside the body and checked
    // afterwards. When a call runs two frames, the second one's values remain.
    const auto body = [&] {
        f4Pressed = Lumir::InspectorKeys::isPressed(SDL_SCANCODE_F4);
        f4Down = Lumir::InspectorKeys::isDown(SDL_SCANCODE_F4);
        leftCtrl = Lumir::InspectorKeys::leftCtrlDown();
        leftAlt = Lumir::InspectorKeys::leftAltDown();
    };
    ui.key(SDL_SCANCODE_F4, true);
    ui.frame(body);
    EXPECT_TRUE(f4Pressed);
    EXPECT_TRUE(f4Down);
    // No key event comes before this frame: the key stays down, but the press belonged to the
    // previous frame.
    ui.frame(body);
    EXPECT_FALSE(f4Pressed) << "held, not pressed again";
    EXPECT_TRUE(f4Down);
    ui.key(SDL_SCANCODE_F4, false);
    ui.frame(body);
    EXPECT_FALSE(f4Down);
    // A tap between two frames still counts as a press.
    ui.key(SDL_SCANCODE_F4, true);
    ui.key(SDL_SCANCODE_F4, false);
    ui.frame(body);
    EXPECT_TRUE(f4Pressed);

    ui.key(SDL_SCANCODE_RCTRL, true, KMOD_RCTRL);
    // An SDL key event carries the whole modifier state, so the mask grows with each key held.
    ui.key(SDL_SCANCODE_RALT, true, KMOD_RCTRL | KMOD_RALT);
    ui.frame(body, 2);
    EXPECT_FALSE(leftCtrl);
    EXPECT_FALSE(leftAlt);
    // ImGui's own flag is set by either Ctrl key, which shows that the right key did arrive and
    // that leftCtrlDown() tells the sides apart.
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    // The right-hand keys are still held, so the left ones have to be recognized beside them.
    ui.key(SDL_SCANCODE_LCTRL, true, KMOD_RCTRL | KMOD_RALT | KMOD_LCTRL);
    ui.key(SDL_SCANCODE_LALT, true, KMOD_RCTRL | KMOD_RALT | KMOD_LCTRL | KMOD_LALT);
    ui.frame(body);
    EXPECT_TRUE(leftCtrl);
    EXPECT_TRUE(leftAlt);
}

TEST(InspectorFrames, BracketTheThreeDimensionalDebugLines) {
    UiDriver ui;
    Dbg3d::Context &dbg = Dbg3d::current();
    ui.frame([&] {
        EXPECT_TRUE(dbg.inFrame());
        dbg.drawLine({0, 0, 0}, {1, 0, 0}, 2, {1, 1, 1, 1});
    });
    EXPECT_FALSE(dbg.inFrame());
    // The line drawn in the frame outlives its end, so it can still be read here; it is dropped
    // when the next frame starts.
    EXPECT_EQ(dbg.primitives().size(), 1u);
    ui.frame([] {});
    EXPECT_TRUE(dbg.primitives().empty()) << "each frame starts empty";
}

TEST(InspectorFrames, RunWithoutAnyGpuObjects) {
    // Vulkan asked for, but nothing to draw with: one message, and frames run.
    testing::internal::CaptureStderr();
    {
        Lumir::Inspector inspector(nullptr, nullptr, Lumir::UserConfiguration::GraphicsAPI::Vulkan, nullptr);
        ImGui::GetIO().IniFilename = nullptr;
        EXPECT_FALSE(inspector.gpuBackendActive());
        for (int i = 0; i < 3; i++) {
            inspector.newFrame();
            ImGui::Begin("Tool");
            ImGui::Button("B");
            ImGui::End();
            inspector.endFrame();
            // Drawing with a null command list has to be harmless after each frame.
            inspector.draw(nullptr);
        }
        // ImGui returns null here until a frame has been rendered, so the frames were completed
        // even though nothing could draw them.
        EXPECT_NE(ImGui::GetDrawData(), nullptr);
    }
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("the overlay is not drawn"), std::string::npos) << message;
    // The first line break has to be the last character, so three frames may not repeat the
    // message. An empty text would pass this check too, as npos equals size_t(0) - 1, but the
    // search above rules that out.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
}

TEST(InspectorLayout, SurvivesClosingAndReopening) {
    const zarnet_test::TempFolder folder("lumir-inspector");
    const fs::path ini = folder / "lumir-imgui.ini";
    const auto body = [] {
        // FirstUseEver gives way to a position stored in the layout file, so the second instance
        // can show the saved place although it runs the same body.
        ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(200, 120), ImGuiCond_FirstUseEver);
        ImGui::Begin("Game editor");
        ImGui::End();
    };
    {
        // The driver lives in its own block because the layout is written when it is destroyed,
        // before the file is looked for.
        UiDriver ui(ImVec2(1280, 800), ini);
        ui.frame(body, 2);
        // Drag the window by its title bar.
        ui.moveMouse(ImVec2(60, 28));
        ui.frame(body);
        // The mouse already rests on the title bar, 8 pixels below the window's top edge, and the
        // press gets a frame of its own, so that the drag starts there before the mouse moves on.
        ui.mouseButton(SDL_BUTTON_LEFT, true);
        ui.frame(body);
        for (int i = 1; i <= 4; i++) {
            // Four steps of (50, 25) move the mouse by (200, 100) in total, which takes the window
            // from (20, 20) to (220, 120).
            ui.moveMouse(ImVec2(60 + 50.0f * i, 28 + 25.0f * i));
            ui.frame(body);
        }
        ui.mouseButton(SDL_BUTTON_LEFT, false);
        ui.frame(body);
        const ImGuiWindow *window = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Pos.x, 220.0f);
        EXPECT_EQ(window->Pos.y, 120.0f);
    }
    ASSERT_TRUE(fs::exists(ini)) << "written when the inspector closes";
    {
        UiDriver ui(ImVec2(1280, 800), ini);
        ui.frame(body);
        const ImGuiWindow *window = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Pos.x, 220.0f);
        EXPECT_EQ(window->Pos.y, 120.0f);
    }
}

// The display-list thread builds frames, the present thread draws and the
// event thread feeds events, all at once (the sanitizer run checks this under
// the thread checker).
TEST(InspectorThreads, FramesDrawsAndEventsRunTogether) {
    // Null objects keep the GPU out of it. The ImGui calls stay on the main thread; the other two
    // threads go through the inspector alone.
    Lumir::Inspector inspector(nullptr, nullptr, Lumir::UserConfiguration::GraphicsAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr;
    std::atomic<bool> done{false};
    std::thread present([&] {
        while (!done.load()) inspector.draw(nullptr);
    });
    std::thread events([&] {
        int i = 0;
        while (!done.load()) {
            SDL_Event event = eventOf(i % 2 == 0 ? SDL_MOUSEMOTION : SDL_KEYDOWN);
            // Even values of i make the motions, so x runs through 0, 2, up to 498 and starts
            // over.
            if (event.type == SDL_MOUSEMOTION) event.motion.x = i % 500;
            inspector.handleSdlEvent(&event);
            i++;
        }
    });
    for (int frame = 0; frame < 300; frame++) {
        inspector.newFrame();
        ImGui::Begin("Tool");
        ImGui::Text("frame %d", frame);
        ImGui::End();
        inspector.endFrame();
    }
    // Both threads use the inspector by reference, so they are stopped and joined before it goes
    // out of scope. A std::thread destroyed unjoined would end the program.
    done = true;
    present.join();
    events.join();
    // Each newFrame() counts once; draws and events on the other threads must not start frames.
    EXPECT_EQ(ImGui::GetFrameCount(), 300);
}

} // namespace
