// `TextInput`: a one-line text field (or a password field) on the engine's
// `input` control, which does the editing; the widget keeps the text and
// reports every edit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class TextInput : public Element {
public:
    // `text_visible` false: a password field.
    TextInput(ResourceId resource_id, Element* parent, bool text_visible = true);

    // Replaces the text silently (no callback).
    void set_text(std::string_view text) override;
    const std::string& get_text() const { return text; }
    // The text last set did not fit (Rml::ElementFormControlInput::kMaxLength
    // code points) and the field still holds what is left of its start,
    // edited or not; or the last edit left some of its text out.
    bool is_cut() const;
    // Called in the order added with the new text after every edit (the text
    // is stored first); must not be empty. A key or paste into a full field
    // changes nothing and calls none.
    void add_text_changed_callback(std::function<void(const std::string&)> callback);
    // Called with is_cut() after every text set and every edit, also one that
    // changed nothing.
    void set_cut_callback(std::function<void(bool)> callback);
    void set_focus_callback(std::function<void(bool)> callback);
    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "TextInput"; }

protected:
    std::string text;
    std::string field_text;  // what the field holds of it
    std::vector<std::function<void(const std::string&)>> text_changed_callbacks;
    std::function<void(bool)> cut_callback;
    std::function<void(bool)> focus_callback;
    Style focus_style;
};

}  // namespace zarnetui
