// The UI's event queue, the event step of the draw hook, controller menu
// keys with repeat, the settings and debugger shortcuts, and the focus step.

#include "zarnetui/ui_events.hpp"

#include <zrml/Core.h>
#include <zrml/ElementFormControls.h>
#include <zrml/RmlSDL.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "core/ui_event_ring.hpp"
#include "core/ui_state_internal.hpp"
#include "velmoor/game_status.hpp"
#include "zarnetinput/input_state.hpp"
#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"

namespace zarnetui {

using zarnetinput::GameInput;
using zarnetinput::InputField;
using zarnetinput::InputType;

namespace {

// A paste key's ticket rides in its key-down, which SDL leaves unused.
uint64_t paste_ticket(const SDL_Event& event) { return event.key.keysym.unused; }

// A paste key the queue lets go of: nothing will take what its read brings.
void forget_dropped(const SDL_Event& event) {
    if (RmlSDL::IsPasteKey(event)) detail::forget_paste(event);
}

detail::EventRing& event_queue() {
    // Never destroyed: the main thread may queue while the process ends.
    static auto* queue = new detail::EventRing(forget_dropped);
    return *queue;
}

constexpr int64_t first_repeat_us = 500'000;
constexpr int64_t next_repeat_us = 50'000;

// Persist across frames (present thread, under the UI lock).
SDL_Keycode held_key = 0;
// The controller whose button or stick holds the key, and the controllers
// whose left stick holds each axis mark (-1: none known).
SDL_JoystickID held_key_by = -1;
SDL_JoystickID stick_x_held_by = -1, stick_y_held_by = -1;
int64_t next_repeat_time = 0;
bool logged_config_open = false;

Rml::Input::KeyIdentifier to_rml_key(SDL_Keycode key) {
    Rml::Input::KeyIdentifier converted = RmlSDL::ConvertKey(key);
    if (converted == Rml::Input::KI_UNKNOWN && key >= SDLK_F15 && key <= SDLK_F24) {
        converted = Rml::Input::KeyIdentifier(Rml::Input::KI_F15 + (key - SDLK_F15));
    }
    return converted;
}

void press_key(UIState& state, SDL_Keycode key) { state.context->ProcessKeyDown(to_rml_key(key), 0); }

void hold_key(SDL_Keycode key, SDL_JoystickID by) {
    held_key = key;
    held_key_by = by;
    next_repeat_time = ui_clock_now() + first_repeat_us;
}

void to_rml(UIState& state, const SDL_Event& event) { RmlSDL::InputEventHandler(state.context, state.window, event); }

// After a press went to RmlUi: the focused element when it is focusable and
// under the pointer (the press focused it, or it had the focus already).
Rml::Element* focused_by_click(UIState& state) {
    Rml::Element* focus = state.context->GetFocusElement();
    Rml::Element* pressed = state.context->GetHoverElement();
    if (focus == nullptr || pressed == nullptr || !focus->IsAncestorOrSelfOf(pressed)) return nullptr;
    return ZarnetRml::CanFocusElement(focus) == ZarnetRml::CanFocus::Yes ? focus : nullptr;
}

// A text field that can take the keyboard: enabled and shown.
bool takes_text(Rml::Element* element) {
    const auto* field = dynamic_cast<const Rml::ElementFormControlInput*>(element);
    return field != nullptr && !field->IsDisabled() && field->IsVisible(true);
}

// A button binding (either slot) of `input` in `profile` to `button`. Only
// button bindings count: an axis binding's id can equal a button number.
bool bound_to_button(int profile, GameInput input, int button) {
    if (profile < 0) return false;
    for (size_t slot = 0; slot < 2; slot++) {
        const InputField field = zarnetinput::profiles::get_input_binding(profile, input, slot);
        if (field.input_type == uint32_t(InputType::ControllerDigital) && field.input_id == button) return true;
    }
    return false;
}

// The menu key a controller button sends: player 1's menu bindings, else
// the D-pad's arrows; 0 for none.
SDL_Keycode controller_key(int button) {
    const int profile = zarnetinput::profiles::get_input_profile_for_player(0, zarnetinput::InputDevice::Controller);
    for (const auto& [rml_key, mapping] : menu_action_mapping::rml_key_to_action) {
        if (bound_to_button(profile, mapping.input, button)) return mapping.sdl_key;
    }
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    default: return 0;
    }
}

// The profile of the controller that sent a button press, for its Toggle Menu binding.
int sending_controller_profile(SDL_JoystickID which) {
    if (zarnetinput::players::is_single_player_mode()) return zarnetinput::profiles::get_sp_controller_profile_index();
    return zarnetinput::profiles::get_controller_profile_index_from_sdl_controller(
        zarnetinput::get_controller_from_joystick_id(which));
}

bool config_context_shown() {
    const MenuHooks& hooks = get_menu_hooks();
    if (hooks.get_config_context_id == nullptr) return false;
    const ContextId config = hooks.get_config_context_id();
    return !config.is_null() && is_context_shown(config);
}

// Ends what a release or its loss ends, even while all input is disabled:
// the held key's repeat stops at its button's release, when the window loses
// focus or is hidden (a controller's release may then never come), when an
// error box comes up over the window (it does not resume after the box: the
// button is pressed again first), and when the controller holding it is
// removed, which also lets go of its stick.
void end_holds(UIState& state, const SDL_Event& event) {
    if (detail::is_covered_mark(event)) held_key = 0;
    switch (event.type) {
    case SDL_CONTROLLERBUTTONUP:
        if (held_key != 0 && controller_key(event.cbutton.button) == held_key) held_key = 0;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_HIDDEN ||
            event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            held_key = 0;
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        const SDL_JoystickID removed = event.cdevice.which;
        if (held_key != 0 && held_key_by == removed) held_key = 0;
        if (state.stick_x_held && stick_x_held_by == removed) state.stick_x_held = false;
        if (state.stick_y_held && stick_y_held_by == removed) state.stick_y_held = false;
        break;
    }
    default: break;
    }
}

void handle_event(UIState& state, const SDL_Event& event, bool all_input_disabled, FrameInput& frame) {
    const bool captures_input = state.any_shown_captures_input();
    const bool captures_mouse = state.any_shown_captures_mouse();

    end_holds(state, event);
    // The input method's bookkeeping: whatever the UI takes now.
    if (RmlSDL::IsCompositionReset(event) || RmlSDL::IsInputMethodSynced(event)) {
        to_rml(state, event);
        return;
    }
    // A box over the window takes the keyboard away from a composition too.
    if (detail::is_covered_mark(event) && state.context != nullptr) state.context->EndComposition();
    if (all_input_disabled || detail::is_covered_mark(event)) return;

    switch (event.type) {
    case SDL_KEYDOWN: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (scancode == SDL_SCANCODE_F8) {
            frame.keyboard_interacted = true;
            const MenuHooks& hooks = get_menu_hooks();
            if (hooks.debug_mode_enabled != nullptr && hooks.debug_mode_enabled()) {
                Rml::Debugger::SetVisible(!Rml::Debugger::IsVisible());
            }
            frame.non_mouse_interacted = true;
        } else if (scancode != SDL_SCANCODE_ESCAPE) {
            frame.keyboard_interacted = true;
            frame.non_mouse_interacted = true;
        }
        if (captures_input) to_rml(state, event);
        break;
    }
    case SDL_MOUSEMOTION: {
        const double dx = double(event.motion.x) - state.last_mouse_x;
        const double dy = double(event.motion.y) - state.last_mouse_y;
        const bool accepted = state.mouse_is_active || std::sqrt(dx * dx + dy * dy) >= 100.0;
        if (accepted) {
            state.last_mouse_x = event.motion.x;
            state.last_mouse_y = event.motion.y;
        }
        if (accepted && !state.cont_is_active) {
            frame.mouse_moved = true;
            frame.mouse_interacted = true;
            if (captures_mouse) to_rml(state, event);
        } else if (captures_input) {
            to_rml(state, event);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        frame.mouse_moved = true;
        frame.mouse_interacted = true;
        // A press that moves no focus (a button other than the left, the
        // extra buttons the engine is not given among them, or a press the
        // engine took as scrolling: a scroll bar's thumb or track) is no
        // press for the focus step, so the keyboard stays where it was,
        // wherever the pointer came from.
        const int button = RmlSDL::ConvertMouseButton(event.button.button);
        if (!captures_mouse) {
            if (!Rml::Context::ButtonMovesFocus(button)) break;
            frame.pressed = true;
            frame.focused_by_click = nullptr;
            break;
        }
        // The events before it in this frame may have built or changed a
        // page: the press goes to what the frame will draw.
        state.apply_queued_updates();
        to_rml(state, event);
        if (!Rml::Context::ButtonMovesFocus(button) || !state.context->LastPressCouldFocus()) break;
        frame.pressed = true;
        frame.focused_by_click = focused_by_click(state);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (captures_mouse) {
            state.apply_queued_updates();
            Rml::Element* before = state.context->GetFocusElement();
            to_rml(state, event);
            // The click's handler put the focus somewhere (a page closed
            // onto the button that opened it): it stays, as it does when the
            // release comes a frame after the press.
            Rml::Element* after = state.context->GetFocusElement();
            if (after != nullptr && after != before) frame.focused_by_click = after;
        }
        break;
    case SDL_MOUSEWHEEL:
        if (captures_mouse) {
            state.apply_queued_updates();
            to_rml(state, event);
        }
        break;
    case SDL_CONTROLLERAXISMOTION: {
        const int axis = event.caxis.axis;
        if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) {
            if (captures_input) to_rml(state, event);
            break;
        }
        // The same zones as the event queue's, which keeps a push and a rest.
        const int zone = detail::left_stick_zone(event.caxis.value);
        const bool x_axis = axis == SDL_CONTROLLER_AXIS_LEFTX;
        bool& held = x_axis ? state.stick_x_held : state.stick_y_held;
        SDL_JoystickID& held_by = x_axis ? stick_x_held_by : stick_y_held_by;
        const SDL_Keycode positive = x_axis ? SDLK_RIGHT : SDLK_DOWN;
        const SDL_Keycode negative = x_axis ? SDLK_LEFT : SDLK_UP;
        if (zone == 2 || zone == -2) {
            frame.controller_interacted = true;
            frame.non_mouse_interacted = true;
            if (!held) {
                held = true;
                held_by = event.caxis.which;
                if (captures_input) {
                    const SDL_Keycode key = zone < 0 ? negative : positive;
                    press_key(state, key);
                    hold_key(key, event.caxis.which);
                }
            }
        } else if (zone == 0 && held) {
            held = false;
            if (held_key == positive || held_key == negative) held_key = 0;
        }
        if (captures_input) to_rml(state, event);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        frame.controller_interacted = true;
        frame.non_mouse_interacted = true;
        const SDL_Keycode key = controller_key(event.cbutton.button);
        if (key != 0 && captures_input) {
            press_key(state, key);
            // Escape acts once a press: held on, a repeat would close what
            // the press opened.
            if (key != SDLK_ESCAPE) hold_key(key, event.cbutton.which);
        }
        if (captures_input) to_rml(state, event);
        break;
    }
    case SDL_USEREVENT:
        // The input layer captured a stick motion for a binding: the stick
        // must come back to rest before it navigates.
        if (event.user.code == 0) {
            state.stick_x_held = true;
            stick_x_held_by = -1;
        }
        if (event.user.code == 1) {
            state.stick_y_held = true;
            stick_y_held_by = -1;
        }
        if (captures_input) to_rml(state, event);
        break;
    default:
        if (captures_input) to_rml(state, event);
        break;
    }
}

// The settings menu shortcut: Escape, or a controller's Toggle Menu button,
// during play while the settings are not shown.
void settings_shortcut(const SDL_Event& event, bool& config_shown) {
    if (config_shown || !velmoor::is_game_started()) return;
    bool open = false;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        open = bound_to_button(sending_controller_profile(event.cbutton.which), GameInput::TOGGLE_MENU,
                               event.cbutton.button);
    } else if (event.type == SDL_KEYDOWN) {
        open = event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    }
    const MenuHooks& hooks = get_menu_hooks();
    if (!open || hooks.open_config == nullptr) return;
    hooks.open_config();
    // A second press in the same frame must not show it twice.
    config_shown = true;
    if (!logged_config_open) {
        logged_config_open = true;
        std::fprintf(stderr, "[qrv][ui] config menu opened (esc/menu button)\n");
    }
}

}  // namespace

bool queue_event(const SDL_Event& event, bool covered) {
    if (RmlSDL::IsPasteKey(event)) {
        // The read starts at the key, so it reads the clipboard as it is then.
        SDL_Event paste = event;
        paste.key.keysym.unused = static_cast<Uint32>(detail::paste_clipboard()->Request());
        event_queue().push(paste, covered);
        return true;
    }
    event_queue().push(event, covered);
    return true;
}

void set_clipboard_reader(std::shared_ptr<RmlSDL::ClipboardReader> reader) {
    if (reader) detail::paste_clipboard()->SetReader(std::move(reader));
}

bool withhold_event(const SDL_Event& event) { return event_queue().withhold(event); }

bool is_fresh_press(const SDL_Event& event) { return event_queue().fresh(event); }

void queue_window_covered() { event_queue().push(detail::covered_mark()); }

bool try_deque_event(SDL_Event& event) { return event_queue().pop(event); }

size_t queued_event_count() { return event_queue().size(); }

namespace detail {

const std::shared_ptr<RmlSDL::Clipboard>& paste_clipboard() {
    // Never destroyed: the main thread may queue while the process ends.
    static auto* clipboard = [] {
        auto post = [](std::function<void()> work) { file::dispatch_on_ui_thread(std::move(work)); };
        return new std::shared_ptr<RmlSDL::Clipboard>(
            std::make_shared<RmlSDL::Clipboard>(RmlSDL::MakeSDLClipboardReader(post), post));
    }();
    return *clipboard;
}

void forget_paste(const SDL_Event& paste_key) {
    if (paste_ticket(paste_key) != 0) paste_clipboard()->Forget(paste_ticket(paste_key));
}

void reset_navigation_state() {
    held_key = 0;
    held_key_by = stick_x_held_by = stick_y_held_by = -1;
    next_repeat_time = 0;
    logged_config_open = false;
}

void process_frame_input(UIState& state) {
    bool config_shown = config_context_shown();
    const bool all_disabled = zarnetinput::all_input_disabled();
    FrameInput frame;

    SDL_Event event;
    while (true) {
        if (state.paste_waiting) {
            event = *state.paste_waiting;
        } else if (!try_deque_event(event)) {
            break;
        }
        if (RmlSDL::IsPasteKey(event)) {
            // The input after a paste key waits for the clipboard's answer,
            // so the paste goes where the key was typed; the UI still draws.
            if (paste_ticket(event) == 0) event.key.keysym.unused = Uint32(paste_clipboard()->Request());
            if (!paste_clipboard()->Ready(paste_ticket(event))) {
                state.paste_waiting = event;
                break;
            }
        }
        state.paste_waiting.reset();
        handle_event(state, event, all_disabled, frame);
        settings_shortcut(event, config_shown);
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
            // Once a press: held on, its repeats would close what it opened
            // and open it again, many times a second. Its release still ends
            // the hold.
            event_queue().cut_hold(event);
        }
    }

    // While all input is disabled the input layer lets no stick release
    // through, so nothing repeats and the hold ends.
    if (all_disabled) held_key = 0;
    if (held_key != 0 && ui_clock_now() >= next_repeat_time) {
        press_key(state, held_key);
        next_repeat_time += next_repeat_us;
    }

    if (frame.keyboard_interacted || frame.controller_interacted || frame.mouse_interacted) {
        state.cont_is_active = frame.controller_interacted;
    }
    state.update_primary_input(frame.mouse_moved, frame.non_mouse_interacted);
    state.update_focus(frame.mouse_moved, frame.non_mouse_interacted, frame.focused_by_click, frame.pressed);
}

}  // namespace detail

void apply_queued_input(std::chrono::milliseconds bound, const std::function<void()>& while_waiting) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        {
            std::lock_guard lock(ui_state_mutex());
            UIState* state = current_ui_state();
            if (state == nullptr || ui_tearing_down()) return;
            if (state->paste_waiting && std::chrono::steady_clock::now() >= end) {
                // A read its reader did not end in time: the quit waits no
                // longer for it.
                detail::forget_paste(*state->paste_waiting);
                state->paste_waiting.reset();
            }
            detail::process_frame_input(*state);
            if (!state->paste_waiting) return;
        }
        if (while_waiting) while_waiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// ---- the focus step -----------------------------------------------------------------

void UIState::update_focus(bool mouse_moved, bool non_mouse_interacted, Rml::Element* focused_by_click,
                           bool pressed) {
    const ContextDetails top = topmost_mouse_capturing();
    if (top.document == nullptr) return;
    if (!non_mouse_interacted && !cont_is_active) {
        // The mouse taken up hides the keyboard's focus, but not the focus a
        // click gave (or left on) what it pressed, nor a text field's when no
        // click came: the field goes on typing, its caret where it was,
        // whatever the pointer does (a window manager moving the window under
        // it too), until a click elsewhere, Tab or an arrow moves the focus.
        if (mouse_is_active && mouse_is_active_changed) {
            Rml::Element* focus = context->GetFocusElement();
            const bool kept = focus == focused_by_click || (!pressed && takes_text(focus));
            if (focus != nullptr && !kept && top.document->IsAncestorOrSelfOf(focus) && focus != top.document) {
                focus->Blur();
            }
        }
        return;
    }
    if (!non_mouse_interacted || top.context.is_null()) return;
    top.context.open();
    Element* focused = top.context.get_focused_element();
    if (focused == nullptr || !focused->is_focusable()) {
        Element* hovered = top.context.get_root_element()->get_last_hovered();
        if (hovered != nullptr && hovered->is_focusable()) {
            hovered->focus();
        } else {
            // The first element of the document with "autofocus", else the
            // first focusable one once the search has gone all the way round.
            Rml::Element* current = top.document;
            Rml::Element* first = nullptr;
            for (int steps = 0; current != nullptr && steps < 100000; steps++) {
                if (current->HasAttribute("autofocus")) {
                    current->Focus(false);
                    break;
                }
                current = ZarnetRml::FindNextTabElement(current, true);
                if (current == nullptr) break;
                if (first == nullptr) {
                    first = current;
                } else if (current == first) {
                    first->Focus(false);
                    break;
                }
            }
        }
    }
    top.context.close();
}

}  // namespace zarnetui

// ---- focus rules ------------------------------------------------------------------------

namespace ZarnetRml {

namespace {

bool focus_none(Rml::Element* element) { return element->GetComputedValues().focus == Rml::Style::Focus::None; }

bool tab_index_auto(Rml::Element* element) {
    return element->GetComputedValues().tab_index == Rml::Style::TabIndex::Auto;
}

Rml::Element* search_subtree(Rml::Element* element, bool forward) {
    if (!element->IsVisible() || focus_none(element)) return nullptr;
    if (tab_index_auto(element)) return element;
    const int count = element->GetNumChildren();
    for (int i = 0; i < count; i++) {
        if (Rml::Element* hit = search_subtree(element->GetChild(forward ? i : count - 1 - i), forward)) return hit;
    }
    return nullptr;
}

int index_in_parent(Rml::Element* parent, Rml::Element* child) {
    const int count = parent->GetNumChildren();
    for (int i = 0; i < count; i++) {
        if (parent->GetChild(i) == child) return i;
    }
    return -1;
}

}  // namespace

CanFocus CanFocusElement(Rml::Element* element) {
    if (!element->IsVisible() || focus_none(element)) return CanFocus::NoAndNoChildren;
    return tab_index_auto(element) ? CanFocus::Yes : CanFocus::No;
}

Rml::Element* FindNextTabElement(Rml::Element* from, bool forward) {
    Rml::Element* document = from->GetOwnerDocument();
    if (document == nullptr) document = from;
    if (forward) {
        const int count = from->GetNumChildren();
        for (int i = 0; i < count; i++) {
            if (Rml::Element* hit = search_subtree(from->GetChild(i), true)) return hit;
        }
    }
    for (Rml::Element* child = from; child != document && child->GetParentNode() != nullptr;
         child = child->GetParentNode()) {
        Rml::Element* parent = child->GetParentNode();
        const int count = parent->GetNumChildren();
        const int at = index_in_parent(parent, child);
        if (at < 0) break;  // a part that is not a DOM child
        for (int i = forward ? at + 1 : at - 1; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
            if (Rml::Element* hit = search_subtree(parent->GetChild(i), forward)) return hit;
        }
    }
    if (from != document && CanFocusElement(document) == CanFocus::Yes) return document;
    const int count = document->GetNumChildren();
    for (int i = 0; i < count; i++) {
        if (Rml::Element* hit = search_subtree(document->GetChild(forward ? i : count - 1 - i), forward)) return hit;
    }
    return nullptr;
}

}  // namespace ZarnetRml
