// What GPU tests do with a UiTestHost as a user would: run code inside a
// context, find where an element is on screen, click it and press keys.
// Header-only; for fixtures that own their host as `host`.
#pragma once

#include <SDL.h>
#include <zrml/Element.h>

#include <memory>

#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui_testing/ui_test_host.hpp"

namespace zarnetui_testing {

// Window pixels.
struct Point {
    int x;
    int y;
};

// Runs `f` with `context` open on this thread and returns its result.
template <typename F>
auto in(zarnetui::ContextId context, F&& f) {
    struct Close {
        zarnetui::ContextId id;
        ~Close() { id.close(); }
    };
    context.open();
    Close close{context};
    return f();
}

// The middle of the element's border box.
inline Point centre(zarnetui::ContextId context, zarnetui::Element* element) {
    return in(context, [&] {
        Rml::Element* e = element->get_rml_element();
        return Point{int(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2),
                     int(e->GetAbsoluteTop() + e->GetOffsetHeight() / 2)};
    });
}

// A fixture's share of driving its host: each action is followed by a frame.
class HostDriver {
protected:
    // Moves the pointer there, presses and releases the left button.
    void click(Point p) {
        host->mouse_move(p.x, p.y);
        host->mouse_button(p.x, p.y, true);
        host->mouse_button(p.x, p.y, false);
        host->frame();
    }

    // Presses and releases a key, as a user's tap: a key pressed again
    // without its release in between is no fresh press to the UI's queue.
    void key(SDL_Keycode k) {
        host->key_down(k);
        host->key_up(k);
        host->frame();
    }

    std::unique_ptr<UiTestHost> host;
};

}  // namespace zarnetui_testing
