// The mod details panel beside the mod list: thumbnail, name and version,
// authors and description (all plain text), the enable toggle with a notice
// saying why it is locked, and "Configure". It holds no mod logic: the mod
// menu decides every state it shows and gets the user's actions back
// through two callbacks.
#pragma once

#include <functional>
#include <string>

#include "zarnet/mods.hpp"
#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class Button;
class Image;
class Label;
class ScrollContainer;
class Toggle;

class ModDetailsPanel : public Element {
public:
    ModDetailsPanel(ResourceId resource_id, Element* parent);
    ~ModDetailsPanel() override;

    // Shows a mod; the toggle is set without running its callback.
    void set_mod_details(const zarnet::mods::ModDetails& details, const std::string& thumbnail, bool mod_enabled,
                         bool toggle_enabled, bool toggle_locked, bool configure_enabled,
                         zarnet::mods::DeprecationStatus status);
    void disable_toggle();
    void set_mod_toggled_callback(std::function<void(bool)> callback);
    void set_mod_configure_pressed_callback(std::function<void()> callback);
    void enable_toggle_checked(bool checked);
    void configure_button_pressed();
    std::string_view get_type_name() override { return "ModDetailsPanel"; }

    const zarnet::mods::ModDetails& get_details() const { return details; }
    Image* get_thumbnail() const { return thumbnail_image; }
    Label* get_title_label() const { return title_label; }
    Label* get_version_label() const { return version_label; }
    Label* get_authors_label() const { return authors_label; }
    Label* get_description_label() const { return description_label; }
    Label* get_notice_label() const { return notice_label; }
    Toggle* get_enable_toggle() const { return enable_toggle; }
    Button* get_configure_button() const { return configure_button; }

private:
    zarnet::mods::ModDetails details;
    Element* thumbnail_container = nullptr;
    Image* thumbnail_image = nullptr;
    Element* header_container = nullptr;
    Element* header_details_container = nullptr;
    Label* title_label = nullptr;
    Label* version_label = nullptr;
    ScrollContainer* body_container = nullptr;
    Label* description_label = nullptr;
    Label* authors_label = nullptr;
    Element* buttons_container = nullptr;
    Element* enable_container = nullptr;
    Toggle* enable_toggle = nullptr;
    Label* notice_label = nullptr;
    Button* configure_button = nullptr;
    std::function<void(bool)> toggled_callback;
    std::function<void()> configure_callback;
};

// "Authors:" followed by the names, the first after a space, the others
// after a comma and a space.
std::string mod_authors_text(const std::vector<std::string>& authors);

}  // namespace zarnetui
