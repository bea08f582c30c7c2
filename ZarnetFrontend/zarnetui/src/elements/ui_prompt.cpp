/*
 * Shows a modal prompt in one UI context that is built ahead and reused for later openings.
 * init_prompt_context builds the widgets, the open functions fill them in through open_prompt, and
 * a button press or close_prompt ends the opening through settle. The widgets and the two stored
 * actions live in the shared prompt_state, the former read and written under the UI lock, the
 * latter under the state's own lock. A stored action is moved out before it runs, and runs after
 * both locks are released, so it can itself open the next prompt.
 */
#include "zarnetui/ui_prompt.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

// Set on the thread running a replaced prompt's cancel action.
thread_local bool replacing_prompt = false;

// Decides which buttons are shown: Choice has both, Info has the cancel button alone, and
// Notification hides the whole row.
enum class PromptKind { Choice, Info, Notification };

struct PromptState {
    PromptParts parts;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    // Counts openings, so that a press or close whose action opened a new
    // prompt leaves that one shown.
    uint64_t generation = 0;
    // Guards the two actions and the generation; a leaf lock, taken after
    // the UI lock and a context's mutex and never held while taking either.
    std::mutex lock;
};

PromptState prompt_state;

// The strings are held by reference, so a request must not outlive the open_prompt call it is
// built for; the empty literals passed by some callers are temporaries that end with that call.
struct OpenRequest {
    PromptKind kind;
    const std::string& header;
    const std::string& content;
    const std::string& confirm_text;
    const std::string& cancel_text;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    ButtonStyle confirm_style;
    ButtonStyle cancel_style;
    bool focus_on_cancel;
};

// Fills the shared widgets and shows the context, or, if a prompt is already on screen, changes it
// in place and then runs the old prompt's cancel action.
void open_prompt(OpenRequest request) {
    std::function<void()> previous_cancel;
    bool replaced_shown = false;
    {
        std::unique_lock ui_lock(ui_state_mutex());
        PromptParts& p = prompt_state.parts;
        // With no context the request is dropped, and neither of its actions is run or stored.
        if (p.context.is_null()) return;
        {
            std::lock_guard lock(prompt_state.lock);
            // The old cancel action must be moved out before the next lines overwrite it, since it
            // may still have to run below.
            previous_cancel = std::move(prompt_state.cancel_action);
            prompt_state.confirm_action = std::move(request.confirm_action);
            prompt_state.cancel_action = std::move(request.cancel_action);
            // Changed together with the actions under one lock, so settle never pairs an action
            // with the generation of another opening.
            prompt_state.generation++;
        }
        run_in_context(p.context, [&] {
            const bool buttons = request.kind != PromptKind::Notification;
            p.header->set_text(request.header);
            if (request.kind == PromptKind::Choice) p.content->set_text_unsafe(request.content);
            else p.content->set_text(request.content);
            p.button_row->set_display(buttons ? Display::Flex : Display::None);
            if (request.kind == PromptKind::Choice) {
                p.confirm_button->set_display(Display::Flex);
                p.confirm_button->set_text(request.confirm_text);
                p.confirm_button->apply_button_style(request.confirm_style);
            } else {
                p.confirm_button->set_display(Display::None);
            }
            if (buttons) {
                p.cancel_button->set_display(Display::Flex);
                p.cancel_button->set_text(request.cancel_text);
                p.cancel_button->apply_button_style(request.cancel_style);
            } else {
                p.cancel_button->set_display(Display::None);
            }
        });
        // An Info prompt's single visible button is the cancel button, so focus has to go there
        // whatever focus_on_cancel says.
        const bool cancel_focus = request.kind == PromptKind::Info ||
                                  (request.kind == PromptKind::Choice && request.focus_on_cancel);
        p.context.set_autofocus_element(cancel_focus ? p.cancel_button : p.confirm_button);
        // Read before show_context, after which the old and the new prompt could no longer be told
        // apart.
        replaced_shown = is_context_shown(p.context);
        if (!replaced_shown) show_context(p.context, "");
    }
    // Replacing a prompt on screen cancels it; run outside every lock.
    if (replaced_shown && previous_cancel) {
        // The flag is per thread and set just around this call, so other threads do not see the
        // replacement.
        replacing_prompt = true;
        previous_cancel();
        replacing_prompt = false;
    }
}

// Settles the opening (a button's press, or close_prompt as the cancel
// button): both stored actions are taken out, the chosen one runs with no
// lock held, then the prompt hides unless that action opened a new one
// (which must not count as cancelling this one).
void settle(bool confirm) {
    // Both locals are declared ahead of the lock guards, so whatever the actions captured is
    // destroyed after the locks are released.
    std::function<void()> action;
    std::function<void()> other;
    uint64_t generation;
    {
        std::lock_guard lock(prompt_state.lock);
        action = std::move(confirm ? prompt_state.confirm_action : prompt_state.cancel_action);
        other = std::move(confirm ? prompt_state.cancel_action : prompt_state.confirm_action);
        // Remembered for the check after the action. If this reads 4 and the action opens another
        // prompt, the counter becomes 5 and settle returns without hiding the new one.
        generation = prompt_state.generation;
    }
    if (action) action();
    // Taken after the action has returned, because hiding the context needs the UI lock while the
    // action must run without it.
    std::lock_guard ui_lock(ui_state_mutex());
    {
        std::lock_guard lock(prompt_state.lock);
        if (prompt_state.generation != generation) return;
    }
    // The action may already have hidden the context, so it is hidden here only if still shown.
    if (is_context_shown(prompt_state.parts.context)) hide_context(prompt_state.parts.context);
}

}  // namespace

// Must run before a prompt can appear. The whole build happens under the UI lock, so another
// thread holding that lock never sees a context with half its widgets.
void init_prompt_context() {
    const ContextId context = create_context();
    // The parts are written under the UI lock, under which they are read;
    // the prompt lock must not be held while a context opens.
    std::lock_guard ui_lock(ui_state_mutex());
    // Elements are created between this open and the close at the end.
    context.open();
    PromptParts& p = prompt_state.parts;
    p.context = context;
    const float bw = theme::border.width;

    Document* root = context.get_root_element();
    root->set_display(Display::Flex);
    root->set_flex_direction(FlexDirection::Column);
    root->set_background_color(theme::color::Transparent);

    // Absolute with a zero inset, so the dimming layer covers the whole root. The centring layer
    // is created after it and therefore lies on top.
    Element* backdrop = context.create_element<Element>(root, 0u, "div");
    backdrop->set_background_color(theme::color::BGOverlay);
    backdrop->set_position(Position::Absolute);
    backdrop->set_inset(0.0f, Unit::Dp);

    Element* centring = context.create_element<Element>(root, 0u, "div");
    centring->set_display(Display::Flex);
    centring->set_position(Position::Absolute);
    centring->set_inset(0.0f, Unit::Dp);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    Element* window = context.create_element<Element>(centring, 0u, "div");
    window->set_display(Display::Flex);
    window->set_position(Position::Relative);
    window->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    window->set_flex_direction(FlexDirection::Column);
    // The window takes the full width on narrow screens and stops growing at 700 dp.
    window->set_width(100.0f, Unit::Percent);
    window->set_max_width(700.0f, Unit::Dp);
    window->set_height_auto();
    window->set_margin_auto();
    window->set_border_width(bw, Unit::Dp);
    window->set_border_radius(theme::border.radius_lg, Unit::Dp);
    window->set_border_color(theme::color::WhiteA20);
    window->set_background_color(theme::color::ModalOverlay);

    p.header = context.create_element<Label>(window, LabelStyle::Huge);
    p.header->set_margin(24.0f, Unit::Dp);
    p.content = context.create_element<Label>(window, LabelStyle::Normal);
    p.content->set_margin(24.0f, Unit::Dp);
    p.content->set_margin_top(0.0f, Unit::Dp);

    p.button_row = context.create_element<Element>(window, 0u, "div");
    p.button_row->set_display(Display::Flex);
    p.button_row->set_flex_direction(FlexDirection::Row);
    p.button_row->set_as_navigation_container(NavigationType::Horizontal);
    p.button_row->set_justify_content(JustifyContent::SpaceBetween);
    p.button_row->set_align_items(AlignItems::Center);
    p.button_row->set_padding(24.0f, Unit::Dp);
    p.button_row->set_border_top_width(bw, Unit::Dp);
    p.button_row->set_border_top_color(theme::color::BorderSoft);

    // The empty text and the style here are placeholders; open_prompt sets both whenever it shows
    // the button.
    p.confirm_button = context.create_element<Button>(p.button_row, "", ButtonStyle::Success);
    p.confirm_button->set_min_width(185.0f, Unit::Dp);
    // The callback captures nothing and finds its action through prompt_state at the time of the
    // press, so one registration serves every later opening.
    p.confirm_button->add_pressed_callback([] { settle(true); });
    p.cancel_button = context.create_element<Button>(p.button_row, "", ButtonStyle::Danger);
    p.cancel_button->set_min_width(185.0f, Unit::Dp);
    p.cancel_button->add_pressed_callback([] { settle(false); });
    context.close();
}

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                        const std::string& cancel_text, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_on_cancel) {
    open_prompt({PromptKind::Choice, header, content, confirm_text, cancel_text, std::move(confirm_action),
                 std::move(cancel_action), confirm_style, cancel_style, focus_on_cancel});
}

// The caller's action is stored as the cancel action, because the one button shown is the cancel
// button. It therefore runs on a press, on close_prompt and when another prompt replaces this one.
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()> action, ButtonStyle style) {
    open_prompt({PromptKind::Info, header, content, "", button_text, {}, std::move(action), style, style, true});
}

// Has no buttons and no actions, so closing or replacing it runs nothing.
void open_notification(const std::string& header, const std::string& content) {
    open_prompt({PromptKind::Notification, header, content, "", "", {}, {}, ButtonStyle::Primary,
                 ButtonStyle::Primary, false});
}

// Ends the shown prompt as if cancel had been pressed. If none is shown, the stored actions stay
// untouched.
void close_prompt() {
    {
        std::lock_guard ui_lock(ui_state_mutex());
        const ContextId context = prompt_state.parts.context;
        if (context.is_null() || !is_context_shown(context)) return;
    }
    // Called after the scope above has released the UI lock, since settle runs the cancel action
    // first and takes that lock itself.
    settle(false);
}

bool is_prompt_open() {
    std::lock_guard ui_lock(ui_state_mutex());
    const ContextId context = prompt_state.parts.context;
    return !context.is_null() && is_context_shown(context);
}

// True from init_prompt_context until forget_prompt_context, whether or not a prompt is on screen.
bool prompt_exists() {
    std::lock_guard ui_lock(ui_state_mutex());
    return !prompt_state.parts.context.is_null();
}

// Drops the widget pointers and both actions without running them or hiding anything. Afterwards
// open_prompt and close_prompt do nothing until the context is built again.
void forget_prompt_context() {
    // Declared outside the locked scope, so the dropped actions and their captures are destroyed
    // with no lock held.
    std::function<void()> confirm;
    std::function<void()> cancel;
    {
        // Same order as in open_prompt, UI lock first and prompt lock second; the reverse could
        // deadlock.
        std::lock_guard ui_lock(ui_state_mutex());
        std::lock_guard lock(prompt_state.lock);
        prompt_state.parts = {};
        confirm = std::move(prompt_state.confirm_action);
        cancel = std::move(prompt_state.cancel_action);
    }
}

// Lets a cancel action find out, while it runs, whether it was triggered by a new prompt taking
// over rather than by a press or close_prompt.
bool is_prompt_being_replaced() { return replacing_prompt; }

// Returns a copy made under the UI lock; the lock is no longer held when the caller uses the
// pointers in it.
PromptParts get_prompt_parts() {
    std::lock_guard ui_lock(ui_state_mutex());
    return prompt_state.parts;
}

}  // namespace zarnetui
