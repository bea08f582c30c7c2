/*
 * Keeps a row of tabs with one active index and reports changes of it through a callback. A click
 * on a Tab calls back into its TabSet, where set_active_tab updates the index and the selected
 * flag of each tab before notifying. A tab's index is its position in the list and is kept while
 * it is hidden, so the search for a neighbour has to skip hidden tabs. Each Tab paints itself from
 * four state styles and an underline.
 */
#include "zarnetui/ui_tab_set.hpp"

#include <utility>

#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui {

// ---- Tab --------------------------------------------------------------------

Tab::Tab(ResourceId resource_id, Element* parent, int index, std::string_view text, std::function<void(int)> callback)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "button", false),
      index(index),
      callback(std::move(callback)) {
    set_enabled(true);
    set_focusable(true);
    set_display(Display::Block);
    // Makes the tab the reference box for the absolutely positioned indicator below, which spans
    // its full width through left 0 and right 0.
    set_position(Position::Relative);
    set_margin(0.0f, Unit::Dp);
    set_padding_top(20.0f, Unit::Dp);
    set_padding_bottom(20.0f, Unit::Dp);
    set_padding_left(24.0f, Unit::Dp);
    set_padding_right(24.0f, Unit::Dp);
    set_tab_index_auto();
    set_cursor(Cursor::Pointer);
    set_color(theme::color::TextInactive);
    set_background_color(theme::color::Transparent);
    set_opacity(1.0f);

    hover_style.set_color(theme::color::WhiteA80);
    checked_style.set_color(theme::color::White);
    focus_style.set_color(theme::color::WhiteA80);
    disabled_style.set_cursor(Cursor::None);
    disabled_style.set_color(theme::color::TextDim);
    disabled_style.set_opacity(0.5f);

    const ContextId context = get_current_context();
    label = context.create_element<Label>(this, std::string(text), theme::Typography::Header3);
    indicator = context.create_element<Element>(this, 0u, "div", false);
    indicator->set_display(Display::Block);
    indicator->set_position(Position::Absolute);
    indicator->set_height(2.0f, Unit::Dp);
    indicator->set_bottom(2.0f, Unit::Dp);
    indicator->set_left(0.0f, Unit::Dp);
    indicator->set_right(0.0f, Unit::Dp);
    indicator->set_background_color(theme::color::Transparent);

    add_style(&hover_style, hover_state);
    add_style(&checked_style, checked_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
}

void Tab::set_selected(bool new_selected) {
    selected = new_selected;
    set_as_primary_focus(new_selected);
    set_style_enabled(checked_state, new_selected);
    indicator->set_background_color(new_selected ? theme::color::BorderSolid : theme::color::Transparent);
}

void Tab::set_visible(bool new_visible) {
    visible = new_visible;
    set_enabled(new_visible);
    set_focusable(new_visible);
    if (new_visible) {
        set_display(Display::Block);
    } else {
        set_display(Display::None);
        // A hidden tab gives up the primary focus. Showing it again doesn't bring that back;
        // set_selected does.
        set_as_primary_focus(false);
    }
}

void Tab::process_event(const Event& e) {
    switch (e.type) {
    // callback must hold a function, as calling an empty std::function throws.
    case EventType::Click: callback(index); break;
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled(focus_state, active);
        if (active) queue_update();
        break;
    }
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(e.variant).active;
        set_style_enabled(disabled_state, !active);
        indicator->set_background_color(active ? theme::color::BorderSolid : theme::color::Transparent);
        break;
    }
    case EventType::Update:
        if (is_style_enabled(focus_state)) {
            const Color pulse = get_pulse_color(750);
            focus_style.set_color(pulse);
            if (selected) indicator->set_background_color(pulse);
            else indicator->set_background_color(theme::color::Transparent);
            // focus_style was changed in place, so the styles are applied again before the next
            // update is queued. The pulse ends once the focus state goes off.
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

// ---- TabSet -----------------------------------------------------------------

TabSet::TabSet(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_justify_content(JustifyContent::FlexStart);
    set_align_items(AlignItems::Stretch);
    set_gap(0.0f, Unit::Dp);
    set_as_navigation_container(NavigationType::Horizontal);
}

void TabSet::set_change_tab_callback(std::function<void(int)> callback) { change_tab_callback = std::move(callback); }

int TabSet::add_tab(std::string_view text) {
    const int index = static_cast<int>(tabs.size());
    // The lambda uses the captured index and ignores its argument. The index stays right because
    // tabs are only appended here, not removed or reordered.
    Tab* tab = get_current_context().create_element<Tab>(this, index, text,
                                                         [this, index](int) { set_active_tab(index, true); });
    tabs.push_back(tab);
    // The first tab of a new set becomes active at once, without the change callback.
    if (active_index < 0) {
        active_index = 0;
        tab->set_selected(true);
    } else {
        tab->set_selected(false);
    }
    return index;
}

void TabSet::set_active_tab(int index, bool notify) {
    // An index of -1 passes this test: set_tab_visible hands it over when no tab is left to show,
    // which deselects each tab and reports -1.
    if (index >= static_cast<int>(tabs.size()) || index == active_index) return;
    active_index = index;
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i]->set_selected(static_cast<int>(i) == active_index);
    // Runs last, so the callback sees the new selection.
    if (notify && change_tab_callback) change_tab_callback(active_index);
}

void TabSet::focus_on_active_tab() {
    if (active_index >= 0 && active_index < static_cast<int>(tabs.size())) tabs[active_index]->focus();
}

// Steps with wrap-around to the nearest visible tab: with three tabs, +1 from index 2 gives 3,
// which wraps to 0. Once back at the start it returns that tab if visible, else -1.
int TabSet::get_next_tab_in_direction(int index, int direction) const {
    const int count = static_cast<int>(tabs.size());
    if (count == 0) return -1;
    int r = index;
    // One full round at most, also from an index that names no tab.
    for (int steps = 0; steps <= count; ++steps) {
        r += direction;
        if (r < 0) r = count - 1;
        else if (r >= count) r = 0;
        if (r == index) return tabs[index]->is_visible() ? index : -1;
        if (tabs[r]->is_visible()) return r;
    }
    return -1;
}

void TabSet::set_tab_visible(int index, bool visible) {
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    // Done before the search below, so that the search can't return this tab as visible.
    tabs[index]->set_visible(visible);
    if (visible || index != active_index) return;
    // Hiding the active tab moves the selection to the right, wrapping at the end, and notifies.
    set_active_tab(get_next_tab_in_direction(index, +1), true);
}

}  // namespace zarnetui
