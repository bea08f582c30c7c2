// The inspector's input from SDL, in place of a platform backend.
//
// SDL events arrive on the event thread while the display-list thread builds
// overlay frames, so events only update a mirror of the input under a lock of
// its own; newFrame copies the mirror into Dear ImGui's IO at the start of a
// frame, on the frame's thread. A button or key pressed and released between
// two frames still shows as pressed in the next frame. Nothing here calls SDL
// after construction: the window's size comes from its resize events, and the
// clipboard stays inside the process (Dear ImGui's own buffer).
#pragma once

#include <SDL.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <mutex>
#include <string>

#include <imgui.h>

namespace Lumir {

class InspectorInput {
public:
    // Reads the window's size once (event thread); a null window starts at
    // size 0 until a resize event says otherwise.
    explicit InspectorInput(SDL_Window *window);

    // Event thread: updates the mirror. True for the events the overlay
    // reads: mouse motion, buttons and wheel, keys, text and window events.
    bool handleEvent(const SDL_Event &event);
    // Frame thread, before ImGui::NewFrame.
    void newFrame(ImGuiIO &io);
    // Frame thread, after ImGui::NewFrame: what the overlay wants this frame.
    void setCaptures(bool mouse, bool keyboard);
    bool wantsMouse() const { return wantMouse_.load(std::memory_order_relaxed); }
    bool wantsKeyboard() const { return wantKeyboard_.load(std::memory_order_relaxed); }

    // Sets the key map and flags of a fresh IO.
    static void configure(ImGuiIO &io);

private:
    static constexpr int ButtonCount = 5;
    static constexpr int KeyCount = 512;

    std::mutex mutex_;
    SDL_Window *window_ = nullptr;
    ImVec2 mousePosition_{-FLT_MAX, -FLT_MAX};
    bool buttonsDown_[ButtonCount] = {};
    bool buttonsPressed_[ButtonCount] = {}; // pressed since the last frame
    float wheelX_ = 0, wheelY_ = 0;
    std::bitset<KeyCount> keysDown_;
    std::bitset<KeyCount> keysPressed_;
    SDL_Keymod modifiers_ = KMOD_NONE;
    std::string text_;
    ImVec2 windowSize_{0, 0};
    ImVec2 framebufferScale_{1, 1};

    std::chrono::steady_clock::time_point lastFrame_{};
    bool firstFrame_ = true;
    std::atomic<bool> wantMouse_{false};
    std::atomic<bool> wantKeyboard_{false};
};

} // namespace Lumir
