/*
 * Builds the panel that shows one mod's details and passes the user's input on to whoever owns the
 * panel. The constructor lays out three stacked parts: a header with thumbnail, title and version,
 * a scrolling body with authors and description, and a bottom row with the enable toggle, a notice
 * and the configure button. The widgets start without mod data, and set_mod_details fills them in
 * again for each mod shown. Toggle and button events go through private handlers to two callbacks
 * held by the panel, which may be left unset.
 */
#include "zarnetui/ui_mod_details_panel.hpp"

#include <utility>

#include "zarnet/mod_facade.hpp"
#include "zarnetui/ui_button.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_toggle.hpp"

namespace zarnetui {

// The separator goes before each name, so no trailing comma has to be removed: {"Ann", "Bo"} gives
// "Authors: Ann, Bo", and an empty list gives just "Authors:".
std::string mod_authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (size_t i = 0; i < authors.size(); i++) {
        text += i == 0 ? " " : ", ";
        text += authors[i];
    }
    return text;
}

ModDetailsPanel::ModDetailsPanel(ResourceId resource_id, Element* parent) : Element(resource_id, parent) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_background_color(theme::color::BGOverlay);

    ContextId context = get_current_context();
    header_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
    // Zero grow and shrink factors keep the header at the size of its content, whatever height the
    // panel has; the bottom row does the same.
    header_container->set_flex(0.0f, 0.0f);
    header_container->set_padding(16.0f, Unit::Dp);
    header_container->set_gap(16.0f, Unit::Dp);
    header_container->set_background_color(theme::color::BGShadow);
    header_container->set_border_bottom_width(theme::border.width, Unit::Dp);
    header_container->set_border_bottom_color(theme::color::BorderSoft);

    thumbnail_container =
        context.create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly);
    thumbnail_container->set_flex(0.0f, 0.0f);
    thumbnail_image = context.create_element<Image>(thumbnail_container, "");
    thumbnail_image->set_width(100.0f, Unit::Dp);
    thumbnail_image->set_height(100.0f, Unit::Dp);
    // The minimum size repeats the fixed size so that flex layout cannot squeeze the thumbnail
    // when space is short.
    thumbnail_image->set_min_width(100.0f, Unit::Dp);
    thumbnail_image->set_min_height(100.0f, Unit::Dp);
    thumbnail_image->set_background_color(theme::color::BGOverlay);

    header_details_container =
        context.create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly);
    header_details_container->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    header_details_container->set_text_align(TextAlign::Left);
    title_label = context.create_element<Label>(header_details_container, LabelStyle::Huge);
    version_label = context.create_element<Label>(header_details_container, LabelStyle::Large);

    body_container = context.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body_container->set_text_align(TextAlign::Left);
    body_container->set_padding(16.0f, Unit::Dp);
    authors_label = context.create_element<Label>(body_container, LabelStyle::Large);
    authors_label->set_margin_bottom(16.0f, Unit::Dp);
    description_label = context.create_element<Label>(body_container, LabelStyle::Large);

    buttons_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceBetween);
    buttons_container->set_as_navigation_container(NavigationType::Horizontal);
    buttons_container->set_flex(0.0f, 0.0f);
    buttons_container->set_padding(16.0f, Unit::Dp);
    buttons_container->set_background_color(theme::color::BGShadow);
    buttons_container->set_border_top_width(theme::border.width, Unit::Dp);
    buttons_container->set_border_top_color(theme::color::BorderSoft);

    enable_container = context.create_element<Container>(buttons_container, FlexDirection::Row, JustifyContent::FlexStart);
    enable_container->set_align_items(AlignItems::Center);
    enable_container->set_gap(16.0f, Unit::Dp);
    enable_toggle = context.create_element<Toggle>(enable_container, ToggleSize::Large);
    // The lambda goes through the panel and doesn't capture toggled_callback, so a callback set or
    // replaced after construction still takes effect.
    enable_toggle->add_checked_callback([this](bool checked) { enable_toggle_checked(checked); });
    notice_label = context.create_element<Label>(enable_container, "", LabelStyle::Small);
    notice_label->set_color(theme::color::Primary);

    configure_button = context.create_element<Button>(buttons_container, "Configure", ButtonStyle::Secondary);
    configure_button->add_pressed_callback([this] { configure_button_pressed(); });
}

ModDetailsPanel::~ModDetailsPanel() = default;

// toggle_enabled and toggle_locked are independent here: locking only brings up the notice, so a
// caller that wants the toggle inactive must also pass toggle_enabled as false.
void ModDetailsPanel::set_mod_details(const zarnet::mods::ModDetails& mod, const std::string& thumbnail,
                                      bool mod_enabled, bool toggle_enabled, bool toggle_locked,
                                      bool configure_enabled, zarnet::mods::DeprecationStatus status) {
    details = mod;
    thumbnail_image->set_src(thumbnail);
    title_label->set_text(mod.display_name);
    version_label->set_text(mod.version.to_string());
    authors_label->set_text(mod_authors_text(mod.authors));
    description_label->set_text(mod.description);
    enable_toggle->set_checked(mod_enabled);
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    // The status matters only while locked. Any status but None shows its deprecation message;
    // None means the lock comes from another enabled mod that needs this one.
    if (toggle_locked) {
        notice_label->set_display(Display::Block);
        notice_label->set_text(status != zarnet::mods::DeprecationStatus::None
                                   ? zarnet::mods::deprecation_status_to_message(status)
                                   : "A currently enabled mod requires this mod");
    } else {
        // Hiding is enough: the old text stays in the label, but the locked branch sets it anew
        // whenever the notice is shown.
        notice_label->set_display(Display::None);
    }
}

// Leaves the checked state and the notice as they are; the next set_mod_details decides again
// whether the toggle is enabled.
void ModDetailsPanel::disable_toggle() { enable_toggle->set_enabled(false); }

// Replaces the previous callback; an empty function turns the notification off.
void ModDetailsPanel::set_mod_toggled_callback(std::function<void(bool)> callback) {
    toggled_callback = std::move(callback);
}

void ModDetailsPanel::set_mod_configure_pressed_callback(std::function<void()> callback) {
    configure_callback = std::move(callback);
}

void ModDetailsPanel::enable_toggle_checked(bool checked) {
    // Calling an empty std::function throws std::bad_function_call, so a toggle without a listener
    // is ignored.
    if (toggled_callback) toggled_callback(checked);
}

void ModDetailsPanel::configure_button_pressed() {
    if (configure_callback) configure_callback();
}

}  // namespace zarnetui
