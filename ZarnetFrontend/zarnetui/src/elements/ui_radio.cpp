/*
 * Implements a row of mutually exclusive text options. Each RadioOption reports clicks and focus
 * to its Radio through callbacks, and the Radio holds the current index and switches the options'
 * selected state in set_index_internal. User choices notify the index callbacks, while set_index
 * and set_input_value change the selection silently. Whether an option is disabled, clickable or
 * focusable comes from radio_rules::option_state, fed with its enabled, locked and selected flags.
 */
#include "zarnetui/ui_radio.hpp"

#include <cmath>
#include <utility>

#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

// ---- RadioOption ------------------------------------------------------------

RadioOption::RadioOption(ResourceId resource_id, Element* parent, std::string_view text, uint32_t index)
    : Element(resource_id, parent,
              Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable, EventType::Update,
                     EventType::MouseButton),
              "label", true),
      index(index) {
    const float bw = theme::border.width;
    enable_focus();
    set_text(text);
    set_cursor(Cursor::Pointer);
    set_typography(theme::Typography::LabelSM);
    set_border_color(theme::color::Text, 0);
    set_border_bottom_width(bw, Unit::Dp);
    set_color(theme::color::TextInactive);
    set_padding_top(8.0f, Unit::Dp);
    // The bottom border takes bw of the 8 dp, so the space above and below the text stays equal.
    set_padding_bottom(8.0f - bw, Unit::Dp);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();
    set_opacity(1.0f);

    hover_style.set_color(theme::color::WhiteA80);
    checked_style.set_color(theme::color::White);
    checked_style.set_border_color(theme::color::Text);
    focus_style.set_border_color(theme::color::SecondaryA80);
    disabled_style.set_color(theme::color::TextInactive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    add_style(&hover_style, hover_state);
    add_style(&checked_style, checked_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
}

void RadioOption::set_pressed_callback(std::function<void(uint32_t)> callback) {
    pressed_callback = std::move(callback);
}

void RadioOption::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

// Called by the Radio for both the option losing the selection and the one gaining it. The flag
// has to be stored before apply_option_state, which derives the option's state from it.
void RadioOption::set_selected_state(bool new_selected) {
    set_style_enabled(checked_state, new_selected);
    set_as_primary_focus(new_selected);
    selected = new_selected;
    apply_option_state();
}

void RadioOption::set_locked(bool new_locked) {
    locked = new_locked;
    apply_option_state();
}

void RadioOption::refresh_state() { apply_option_state(); }

// Must run after a change to the enabled, locked or selected flag, or the look, cursor and
// focusability would lag behind it.
void RadioOption::apply_option_state() {
    const radio_rules::OptionState state = radio_rules::option_state(enabled_option, locked, selected);
    set_style_enabled(disabled_state, state.disabled);
    set_cursor(state.clickable ? Cursor::Pointer : Cursor::None);
    set_focusable(state.focusable);
}

void RadioOption::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Click:
        // The rule is asked again here because the cursor set above is just a visual hint and does
        // not stop a click event.
        if (radio_rules::option_state(enabled_option, locked, selected).clickable && pressed_callback) {
            pressed_callback(index);
        }
        break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled(focus_state, active);
        // Starts the pulse; the Update case keeps it going.
        if (active) queue_update();
        if (focus_callback) focus_callback(active);
        break;
    }
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable:
        enabled_option = std::get<EventEnable>(e.variant).active;
        apply_option_state();
        break;
    case EventType::Update:
        // Once focus is lost no further update is queued, so the pulse ends by itself.
        if (is_style_enabled(focus_state)) {
            focus_style.set_color(get_pulse_color(750));
            // The colour was changed inside a style that is already enabled, so the styles have to
            // be applied again for it to show.
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

// ---- Radio ------------------------------------------------------------------

Radio::Radio(ResourceId resource_id, Element* parent)
    : Container(resource_id, parent, FlexDirection::Row, JustifyContent::FlexStart,
                Events(EventType::Focus, EventType::Enable, EventType::Update)) {
    set_gap(24.0f, Unit::Dp);
    set_align_items(AlignItems::FlexStart);
    set_as_navigation_container(NavigationType::Horizontal);
}

void Radio::add_option(std::string_view text) {
    // An option's index is its position in the list, taken before it is appended.
    const auto option_index = static_cast<uint32_t>(options.size());
    RadioOption* option = get_current_context().create_element<RadioOption>(this, text, option_index);
    option->set_pressed_callback([this, option](uint32_t i) {
        option->focus();
        // Not forced, so clicking the option already selected moves the focus to it but notifies
        // nobody.
        set_index_internal(i, false, true);
    });
    option->set_focus_callback([this](bool active) {
        if (focus_callback) focus_callback(active);
    });
    options.push_back(option);
    if (options.size() == 1) {
        // The first option becomes the selection without a notification. It is forced because an
        // unforced call would return early if index already equals 0.
        set_index_internal(0, true, false);
    } else {
        RadioOption* previous = options[options.size() - 2];
        // Neighbours are linked in both directions, so left and right step through the row in the
        // order of adding.
        previous->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, previous);
    }
}

void Radio::set_index(uint32_t new_index) { set_index_internal(new_index, false, false); }

// Like set_index, but the index callbacks are told, as for a click.
void Radio::option_selected(uint32_t new_index) { set_index_internal(new_index, false, true); }

void Radio::add_index_changed_callback(std::function<void(uint32_t)> callback) {
    index_changed_callbacks.push_back(std::move(callback));
}

void Radio::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

// Every change of selection goes through here. An index past the end is stored and reported too,
// but leaves no option selected: with three options, index 5 deselects the old one and selects
// nothing.
void Radio::set_index_internal(uint32_t new_index, bool force, bool notify) {
    if (!force && new_index == index) return;
    // Deselecting comes first because a forced call may name the same option twice; the other
    // order would leave it deselected.
    if (index < options.size()) options[index]->set_selected_state(false);
    if (new_index < options.size()) options[new_index]->set_selected_state(true);
    index = new_index;
    if (notify) {
        // Iterates over a copy, so a callback may register another one without invalidating the
        // loop. The index is already updated by then.
        for (const auto& callback : std::vector(index_changed_callbacks)) callback(new_index);
    }
}

// Picks the options from which a direction leaves the row: up and down leave from each option,
// right from the last and left from the first. The links between neighbours stay as they are. It
// reaches the options present at the time of the call, not those added later.
template <typename F>
void Radio::for_nav_options(NavDirection direction, F&& apply) {
    if (options.empty()) return;
    switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
        for (RadioOption* option : options) apply(option);
        break;
    case NavDirection::Right: apply(options.back()); break;
    case NavDirection::Left: apply(options.front()); break;
    }
}

// This and the three setters below apply the link to the container and then to the options on that
// edge.
void Radio::set_nav_auto(NavDirection direction) {
    Container::set_nav_auto(direction);
    for_nav_options(direction, [&](RadioOption* o) { o->set_nav_auto(direction); });
}

void Radio::set_nav_none(NavDirection direction) {
    Container::set_nav_none(direction);
    for_nav_options(direction, [&](RadioOption* o) { o->set_nav_none(direction); });
}

void Radio::set_nav(NavDirection direction, Element* element) {
    Container::set_nav(direction, element);
    for_nav_options(direction, [&](RadioOption* o) { o->set_nav(direction, element); });
}

void Radio::set_nav_manual(NavDirection direction, const std::string& target) {
    Container::set_nav_manual(direction, target);
    for_nav_options(direction, [&](RadioOption* o) { o->set_nav_manual(direction, target); });
}

// Accepts an unsigned, float or double value and ignores other types. The selection changes
// without notifying the callbacks.
void Radio::set_input_value(const ElementValue& value) {
    if (const auto* u = std::get_if<uint32_t>(&value)) {
        set_index_internal(*u, false, false);
        return;
    }
    double v = 0.0;
    if (const auto* f = std::get_if<float>(&value)) v = *f;
    else if (const auto* d = std::get_if<double>(&value)) v = *d;
    else return;
    // Converting a value past the index range (or NaN) would be undefined.
    const double truncated = std::trunc(v);
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // 2.9 becomes 2, -0.5 truncates to negative zero and selects 0, and -1.0 is ignored.
    if (!(truncated >= 0.0 && truncated <= 4294967295.0)) return;
    set_index_internal(static_cast<uint32_t>(truncated), false, false);
}

void Radio::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(e.variant).active;
        // Disabling the group is passed on to each option, which then works out its own state.
        for (RadioOption* option : options) option->set_enabled(active);
        break;
    }
    case EventType::Focus:
        if (!options.empty() && focus_callback) focus_callback(std::get<EventFocus>(e.variant).active);
        break;
    default: break;
    }
}

}  // namespace zarnetui
