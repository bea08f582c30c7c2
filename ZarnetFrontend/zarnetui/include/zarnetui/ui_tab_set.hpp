// `TabSet`: the tab strip of a tabbed modal: one active `Tab` with an
// underline, hidden tabs skipped by navigation, and a change callback for
// the user's choices.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Label;

// One tab; built only by TabSet::add_tab.
class Tab : public Element {
public:
    Tab(ResourceId resource_id, Element* parent, int index, std::string_view text, std::function<void(int)> callback);
    void set_selected(bool selected);
    void set_visible(bool visible);
    bool is_selected() const { return selected; }
    bool is_visible() const { return visible; }
    Element* get_indicator() const { return indicator; }
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Tab"; }

protected:
    Style hover_style;
    Style checked_style;
    Style focus_style;
    Style disabled_style;
    int index;
    bool selected = false;
    std::function<void(int)> callback;
    Label* label = nullptr;
    Element* indicator = nullptr;
    bool visible = true;
};

class TabSet : public Element {
public:
    TabSet(ResourceId resource_id, Element* parent);

    // Called with the new active index (-1: none left) on user choices and
    // notified changes; may stay unset.
    void set_change_tab_callback(std::function<void(int)> callback);
    // Appends a tab and returns its index; the first one becomes active (silently).
    int add_tab(std::string_view text);
    // An index at or past the number of tabs, or the active one, changes
    // nothing; a negative one deselects every tab.
    void set_active_tab(int index, bool notify);
    int get_active_tab() const { return active_index; }
    void focus_on_active_tab();
    // The next visible tab from `index` in `direction` (-1 or +1), wrapping;
    // `index` itself when it is the only visible one; -1 when none is.
    int get_next_tab_in_direction(int index, int direction) const;
    // Hiding the active tab activates the next visible one (and reports it).
    void set_tab_visible(int index, bool visible);
    const std::vector<Tab*>& get_tabs() const { return tabs; }
    std::string_view get_type_name() override { return "TabSet"; }

protected:
    std::vector<Tab*> tabs;
    std::function<void(int)> change_tab_callback;
    int active_index = -1;
};

}  // namespace zarnetui
