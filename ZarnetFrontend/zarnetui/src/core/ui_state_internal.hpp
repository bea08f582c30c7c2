// The UI state object shared by the hooks and the event step (internal).
#pragma once

#include <zrml/RmlSDL.h>

#include <memory>
#include <optional>
#include <vector>

#include "zarnetui/ui_renderer.hpp"
#include "zarnetui/ui_state.hpp"

namespace zarnetui {

struct ContextDetails {
    ContextId context;
    Rml::ElementDocument* document = nullptr;
};

// The flags of one frame's input.
struct FrameInput {
    bool keyboard_interacted = false;
    bool controller_interacted = false;
    bool mouse_interacted = false;
    bool mouse_moved = false;
    bool non_mouse_interacted = false;
    // A mouse press that can move the focus came in this frame (a left
    // press; one on a scroll bar does not count: it leaves the focus alone).
    bool pressed = false;
    // The element the frame's last mouse press focused (a focusable one
    // under the pointer); null when that press focused none. A release whose
    // click handler moved the focus puts that element here.
    Rml::Element* focused_by_click = nullptr;
};

class UIState {
public:
    UIState(SDL_Window* window, orvane::RenderInterface* render_interface, orvane::RenderDevice* device);
    ~UIState();

    // Under the UI lock.
    void show_context(ContextId id);
    void update_primary_input(bool mouse_moved, bool non_mouse_interacted);
    // `pressed`, `focused_by_click`: see FrameInput; the mouse taking over
    // keeps the focus the frame's last press gave, and a text field's when
    // no press came.
    void update_focus(bool mouse_moved, bool non_mouse_interacted, Rml::Element* focused_by_click = nullptr,
                      bool pressed = false);
    // The shown contexts' queued element updates and texts, which the draw
    // applies before it lays the documents out (no context open).
    void apply_queued_updates();
    // The topmost shown context that captures the mouse; null id when none.
    ContextDetails topmost_mouse_capturing() const;
    bool any_shown_captures_input() const;
    bool any_shown_captures_mouse() const;

    bool mouse_is_active_changed = false;
    std::vector<ContextDetails> shown_contexts;
    bool mouse_is_active_initialized = false;
    bool mouse_is_active = false;
    bool cont_is_active = false;
    bool stick_x_held = false;
    bool stick_y_held = false;
    int32_t last_mouse_x = 0;
    int32_t last_mouse_y = 0;
    SDL_Window* window = nullptr;
    std::unique_ptr<RmlSDL::SystemInterface_SDL> system_interface;
    RmlRenderInterface_Lumir render_interface;
    Rml::Context* context = nullptr;
    UiEventListenerInstancer instancer;
    int last_width = -1;
    int last_height = -1;
    // A paste key whose clipboard read goes on: it and the input after it
    // wait in order. Forgotten with the state.
    std::optional<SDL_Event> paste_waiting;
};

// The one UI state; null outside the init and deinit hooks. Under the UI lock.
UIState* current_ui_state();

namespace detail {
// The clipboard the UI pastes from (any thread).
const std::shared_ptr<RmlSDL::Clipboard>& paste_clipboard();
// Nothing will handle `paste_key` (a paste key as queued): its read goes.
void forget_paste(const SDL_Event& paste_key);
// Draw hook steps 4-8 (event step, key repeat, input mode and focus), under
// the UI lock.
void process_frame_input(UIState& state);
// Forgets the held key and the once-only log flag (a new UI state).
void reset_navigation_state();
}  // namespace detail

}  // namespace zarnetui
