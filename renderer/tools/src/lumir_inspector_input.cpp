/*
 * Gathers SDL events into a mirror of the input and hands it to Dear ImGui once per frame.
 * handleEvent writes the mirror and newFrame reads it, both under mutex_. Held buttons and keys,
 * pointer position and window size carry over between frames, while presses, wheel travel and
 * typed text are used up by the frame that reads them. The overlay's wish for mouse or keyboard
 * goes back through two atomics, outside that lock.
 */
#include "lumir_inspector_input.h"

#include <SDL_vulkan.h>

#include <algorithm>
#include <cfloat>

namespace Lumir {

namespace {

// SDL's buttons 1..5 in Dear ImGui's order: left, right, middle, X1, X2.
int buttonIndex(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    // Other buttons have no slot in the five-entry arrays; handleEvent skips the press on -1 but
    // still takes the position.
    default: return -1;
    }
}

// Drawable pixels per window unit on each axis: a 1280x720 window with a 2560x1440 drawable gives
// (2, 2). A size of zero on either side gives (1, 1) instead of a division by zero.
ImVec2 framebufferScaleOf(SDL_Window *window, int width, int height) {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    if (width <= 0 || height <= 0 || drawableWidth <= 0 || drawableHeight <= 0) return ImVec2(1, 1);
    return ImVec2(float(drawableWidth) / float(width), float(drawableHeight) / float(height));
}

} // namespace

InspectorInput::InspectorInput(SDL_Window *window) : window_(window) {
    if (window != nullptr) {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        windowSize_ = ImVec2(float(width), float(height));
        framebufferScale_ = framebufferScaleOf(window, width, height);
    }
}

void InspectorInput::configure(ImGuiIO &io) {
    io.BackendPlatformName = "lumir_sdl_input";
    // Cursor changes and mouse warps would be window-system calls from the
    // frame's thread.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // Each entry is the index at which Dear ImGui looks in KeysDown. newFrame fills KeysDown by
    // scancode, so the map must hold scancodes too, not keycodes.
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

bool InspectorInput::handleEvent(const SDL_Event &event) {
    std::lock_guard lock(mutex_);
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mousePosition_ = ImVec2(float(event.motion.x), float(event.motion.y));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // The event carries its own position, so a click lands correctly even with no motion event
        // before it.
        mousePosition_ = ImVec2(float(event.button.x), float(event.button.y));
        const int index = buttonIndex(event.button.button);
        if (index >= 0) {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            buttonsDown_[index] = down;
            if (down) buttonsPressed_[index] = true;
        }
        return true;
    }
    case SDL_MOUSEWHEEL: {
        // Undoes SDL's flipped direction, then adds up: steps of 1 and 2 before one frame give a
        // wheel value of 3.
        const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        wheelX_ += sign * float(event.wheel.x);
        wheelY_ += sign * float(event.wheel.y);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int scancode = event.key.keysym.scancode;
        // Keeps the index inside the bitsets; a scancode outside them still updates the modifiers
        // below.
        if (scancode >= 0 && scancode < KeyCount) {
            const bool down = event.type == SDL_KEYDOWN;
            keysDown_[size_t(scancode)] = down;
            if (down) keysPressed_[size_t(scancode)] = true;
        }
        modifiers_ = SDL_Keymod(event.key.keysym.mod);
        return true;
    }
    case SDL_TEXTINPUT:
        text_ += event.text.text;
        return true;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            windowSize_ = ImVec2(float(event.window.data1), float(event.window.data2));
            // The event holds only the window size, so the drawable size is asked for here, which
            // leaves newFrame free of SDL calls.
            if (window_ != nullptr) framebufferScale_ = framebufferScaleOf(window_, event.window.data1, event.window.data2);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            // Dear ImGui takes this position as no mouse at all, so nothing stays hovered.
            mousePosition_ = ImVec2(-FLT_MAX, -FLT_MAX);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released while another window has the focus never arrive.
            keysDown_.reset();
            modifiers_ = KMOD_NONE;
            break;
        default:
            break;
        }
        return true;
    default:
        return false;
    }
}

void InspectorInput::newFrame(ImGuiIO &io) {
    const auto now = std::chrono::steady_clock::now();
    // Dear ImGui needs a time step above zero. The first frame has no predecessor and counts as
    // 1/60 second; later ones are at least 1e-5. These timing fields are used only here, so they
    // need no lock.
    float delta = 1.0f / 60.0f;
    if (!firstFrame_) delta = std::max(std::chrono::duration<float>(now - lastFrame_).count(), 1e-5f);
    firstFrame_ = false;
    lastFrame_ = now;
    io.DeltaTime = delta;

    std::lock_guard lock(mutex_);
    io.DisplaySize = windowSize_;
    io.DisplayFramebufferScale = framebufferScale_;
    io.MousePos = mousePosition_;
    for (int i = 0; i < ButtonCount; i++) {
        // Down and up before this frame leave buttonsDown_ false but buttonsPressed_ true: the
        // button reads as down now and as released next frame.
        io.MouseDown[i] = buttonsDown_[i] || buttonsPressed_[i];
        buttonsPressed_[i] = false;
    }
    io.MouseWheel = wheelY_;
    io.MouseWheelH = wheelX_;
    wheelX_ = wheelY_ = 0;
    for (int k = 0; k < KeyCount; k++) io.KeysDown[k] = keysDown_[size_t(k)] || keysPressed_[size_t(k)];
    keysPressed_.reset();
    io.KeyShift = (modifiers_ & KMOD_SHIFT) != 0;
    io.KeyCtrl = (modifiers_ & KMOD_CTRL) != 0;
    io.KeyAlt = (modifiers_ & KMOD_ALT) != 0;
    io.KeySuper = (modifiers_ & KMOD_GUI) != 0;
    if (!text_.empty()) {
        io.AddInputCharactersUTF8(text_.c_str());
        text_.clear();
    }
}

void InspectorInput::setCaptures(bool mouse, bool keyboard) {
    // Relaxed order is enough because each flag stands alone and publishes no other data.
    wantMouse_.store(mouse, std::memory_order_relaxed);
    wantKeyboard_.store(keyboard, std::memory_order_relaxed);
}

} // namespace Lumir
