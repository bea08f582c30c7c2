/*
 * Builds the rows of a settings tab: each kind of option gets a row that wraps one input control,
 * and an action gets a row with a button. A row keeps no copy of its value. It reads value, hidden
 * and disabled state from the Config by option id or index, and sends user changes out through
 * set_value_callback. Nothing here watches the Config, so the update methods have to be called
 * again after it changes. Arriving hover or focus is passed to hover_callback, which tells the
 * owner which row is current.
 */
#include "zarnetui/ui_config_option.hpp"

#include <utility>
#include <variant>

#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_radio.hpp"
#include "zarnetui/ui_slider.hpp"
#include "zarnetui/ui_text_input.hpp"
#include "zarnetui/ui_theme.hpp"
#include "zarnetui/ui_toggle.hpp"
#include <zrml/ElementFormControls.h>

namespace zarnetui {

namespace cfg = zarnet::config;

namespace {

// The column layout shared by option and action rows.
void style_row(Element* row) {
    row->set_display(Display::Flex);
    row->set_position(Position::Relative);
    row->set_flex_direction(FlexDirection::Column);
    row->set_align_items(AlignItems::FlexStart);
    row->set_justify_content(JustifyContent::FlexStart);
    row->set_padding(12.0f, Unit::Dp);
    row->set_height_auto();
    row->set_width(100.0f, Unit::Percent);
    row->set_as_navigation_container(NavigationType::Auto);
}

}  // namespace

// ---- ConfigOptionElement ---------------------------------------------------------

ConfigOptionElement::ConfigOptionElement(ResourceId resource_id, Element* parent, std::string option_id,
                                         size_t option_index, const cfg::Config* config,
                                         OptionSetValueCallback set_value_callback, OptionHoverCallback hover_callback)
    : Element(resource_id, parent, Events(EventType::Focus, EventType::Hover), "div", false),
      option_id(std::move(option_id)),
      option_index(option_index),
      config(config),
      set_value_callback(std::move(set_value_callback)),
      hover_callback(std::move(hover_callback)) {
    style_row(this);
    const cfg::ConfigOption option = config->get_option(option_index);
    name_label = get_current_context().create_element<Label>(this, option.name, theme::Typography::LabelMD);
    // An unnamed option still gets its label, but the row drops its 12 dp top padding and the
    // label its margin, so no gap shows where the name would be.
    if (option.name.empty()) {
        set_padding_top(0.0f, Unit::Dp);
    } else {
        name_label->set_margin_bottom(8.0f, Unit::Dp);
    }
    update_hidden();
}

// With a Config that requires confirmation the row shows the temporary value, otherwise the stored
// one. This lookup goes by option_id while the hidden and disabled lookups go by option_index, so
// both must name the same option.
cfg::ConfigValueVariant ConfigOptionElement::get_value() const {
    return config->requires_confirmation() ? config->get_temp_option_value(option_id)
                                           : config->get_option_value(option_id);
}

bool ConfigOptionElement::get_hidden() const { return config->is_config_option_hidden(option_index); }

bool ConfigOptionElement::get_disabled() const { return config->is_config_option_disabled(option_index); }

void ConfigOptionElement::update_hidden() {
    const bool hidden = get_hidden();
    // Flex must match the display that style_row sets, or a row shown again would lose its column
    // layout. Disabling goes with hiding so that a row nobody can see takes no input.
    set_display(hidden ? Display::None : Display::Flex);
    set_enabled(!hidden);
}

// Only arrivals are passed on; leaving a row is ignored, so the owner keeps the last reported row.
// hover_callback is called without an empty check, and an empty std::function throws, so option
// rows need a real callback.
void ConfigOptionElement::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus:
        if (std::get<EventFocus>(e.variant).active) {
            hover_callback(option_id);
            // Focus can move to a row outside the visible area, while a hovered row is already
            // under the pointer, so only focus scrolls.
            scroll_into_view(false);
        }
        break;
    case EventType::Hover:
        if (std::get<EventHover>(e.variant).active) hover_callback(option_id);
        break;
    default:
        break;
    }
}

// ---- ConfigOptionEnum ------------------------------------------------------------

ConfigOptionEnum::ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string option_id,
                                   size_t option_index, const cfg::Config* config,
                                   OptionSetValueCallback set_value_callback, OptionHoverCallback hover_callback)
    : ConfigOptionElement(resource_id, parent, std::move(option_id), option_index, config,
                          std::move(set_value_callback), std::move(hover_callback)) {
    name_label->set_margin_bottom(4.0f, Unit::Dp);
    const ContextId context = get_current_context();
    auto* row = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart);
    row->set_align_items(AlignItems::Center);
    row->set_width(100.0f, Unit::Percent);
    row->set_gap(12.0f, Unit::Dp);

    radio = context.create_element<Radio>(row);
    details_label = context.create_element<Label>(row, "", theme::Typography::LabelXS);
    details_label->set_color(theme::color::Primary);

    const cfg::ConfigOption option = config->get_option(option_index);
    // std::get throws if the option holds another kind, so this class fits enum options only. The
    // reference points into the local option, which ends with the constructor.
    const auto& values = std::get<cfg::ConfigOptionEnum>(option.variant).options;
    for (const cfg::ConfigOptionEnumOption& value : values) radio->add_option(value.name);

    // The constructor parameters share their names with the members and were moved into the base,
    // so the callbacks go through this-> to reach the members that hold the id and the functions.
    radio->set_focus_callback([this](bool active) {
        if (active) this->hover_callback(this->option_id);
    });
    // Capturing the reference by copy stores a whole vector, which the callback still has after
    // option is gone. The radio reports a position and the Config wants a value: with values 0, 5
    // and 9, index 1 sends 5. The range check drops the past-the-end index that update_value uses
    // for no match.
    radio->add_index_changed_callback([this, values](uint32_t index) {
        if (index < values.size()) this->set_value_callback(this->option_id, values[index].value);
    });
    update_value();
    update_enum_details();
    update_enum_disabled();
}

// Turns the current value into a radio position by searching the option list. With values 0, 5 and
// 9, a current value of 5 gives index 1, while 7 is not found and leaves index 3, one past the
// end. A value that is not a uint32_t skips the search and ends the same way.
void ConfigOptionEnum::update_value() {
    const cfg::ConfigOption option = config->get_option(option_index);
    const auto& values = std::get<cfg::ConfigOptionEnum>(option.variant).options;
    const cfg::ConfigValueVariant value = get_value();
    const uint32_t* current = std::get_if<uint32_t>(&value);
    uint32_t index = static_cast<uint32_t>(values.size());
    for (size_t i = 0; current != nullptr && i < values.size(); i++) {
        if (values[i].value == *current) {
            index = static_cast<uint32_t>(i);
            break;
        }
    }
    radio->set_index(index);
}

void ConfigOptionEnum::update_enum_details() { details_label->set_text(config->get_enum_option_details(option_index)); }

// Disabling covers the whole option, while locking is decided for each choice. The position i
// serves both the radio and the Config, so it relies on the constructor adding the choices in the
// Config's order.
void ConfigOptionEnum::update_enum_disabled() {
    const bool disabled = get_disabled();
    const std::vector<RadioOption*>& options = radio->get_options();
    for (size_t i = 0; i < options.size(); i++) {
        options[i]->set_enabled(!disabled);
        options[i]->set_locked(config->get_enum_option_disabled(option_index, i));
    }
}

// ---- ConfigOptionNumber ----------------------------------------------------------

ConfigOptionNumber::ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string option_id,
                                       size_t option_index, const cfg::Config* config,
                                       OptionSetValueCallback set_value_callback, OptionHoverCallback hover_callback)
    : ConfigOptionElement(resource_id, parent, std::move(option_id), option_index, config,
                          std::move(set_value_callback), std::move(hover_callback)) {
    const cfg::ConfigOption option = config->get_option(option_index);
    const auto& number = std::get<cfg::ConfigOptionNumber>(option.variant);
    slider = get_current_context().create_element<Slider>(this, number.percent ? SliderType::Percent
                                                                                : SliderType::Double);
    slider->set_width(100.0f, Unit::Percent);
    slider->set_max_width(512.0f, Unit::Dp);
    // Limits, step and precision come before update_value, so the first value is set on a slider
    // that already has its real range.
    slider->set_min_value(number.min);
    slider->set_max_value(number.max);
    slider->set_step_value(number.step);
    slider->set_precision(number.precision);
    slider->add_value_changed_callback([this](double value) { this->set_value_callback(this->option_id, value); });
    slider->set_focus_callback([this](bool active) {
        if (active) this->hover_callback(this->option_id);
    });
    update_value();
    update_disabled();
}

void ConfigOptionNumber::update_value() {
    const cfg::ConfigValueVariant value = get_value();
    if (const double* number = std::get_if<double>(&value)) slider->set_value(*number);
}

void ConfigOptionNumber::update_disabled() { set_enabled(!get_disabled()); }

// ---- ConfigOptionString ----------------------------------------------------------

static_assert(Rml::ElementFormControlInput::kMaxLength == 32768, "the cut note names the length");

ConfigOptionString::ConfigOptionString(ResourceId resource_id, Element* parent, std::string option_id,
                                       size_t option_index, const cfg::Config* config,
                                       OptionSetValueCallback set_value_callback, OptionHoverCallback hover_callback)
    : ConfigOptionElement(resource_id, parent, std::move(option_id), option_index, config,
                          std::move(set_value_callback), std::move(hover_callback)) {
    name_label->set_margin_bottom(4.0f, Unit::Dp);
    const ContextId context = get_current_context();
    text_input = context.create_element<TextInput>(this, true);
    text_input->set_width(100.0f, Unit::Percent);
    text_input->set_max_width(100.0f, Unit::Percent);
    // The number in this text is fixed, and the static_assert above stops the build if kMaxLength
    // ever differs from it. The note takes no space until the cut callback shows it.
    cut_note = context.create_element<Label>(
        this, "Too long: this field keeps only the first 32,768 characters.", theme::Typography::LabelXS);
    cut_note->set_color(theme::color::Warning);
    cut_note->set_margin_top(4.0f, Unit::Dp);
    cut_note->set_display(Display::None);
    // Set before update_value, so a stored text that gets cut while being filled in can already
    // show the note.
    text_input->set_cut_callback([this](bool cut) { cut_note->set_display(cut ? Display::Block : Display::None); });
    update_value();
    // Added after update_value, so filling in the stored text at construction cannot come back
    // through set_value_callback as a user edit.
    text_input->add_text_changed_callback(
        [this](const std::string& text) { this->set_value_callback(this->option_id, text); });
    text_input->set_focus_callback([this](bool active) {
        if (active) this->hover_callback(this->option_id);
    });
}

void ConfigOptionString::update_value() {
    const cfg::ConfigValueVariant value = get_value();
    if (const std::string* text = std::get_if<std::string>(&value)) text_input->set_text(*text);
}

// Acts on the input alone and leaves the row's own enabled state to update_hidden.
void ConfigOptionString::update_disabled() { text_input->set_enabled(!get_disabled()); }

// ---- ConfigOptionBool ------------------------------------------------------------

ConfigOptionBool::ConfigOptionBool(ResourceId resource_id, Element* parent, std::string option_id,
                                   size_t option_index, const cfg::Config* config,
                                   OptionSetValueCallback set_value_callback, OptionHoverCallback hover_callback)
    : ConfigOptionElement(resource_id, parent, std::move(option_id), option_index, config,
                          std::move(set_value_callback), std::move(hover_callback)) {
    name_label->set_margin_bottom(4.0f, Unit::Dp);
    toggle = get_current_context().create_element<Toggle>(this, ToggleSize::Medium);
    update_value();
    toggle->add_checked_callback([this](bool checked) { this->set_value_callback(this->option_id, checked); });
}

void ConfigOptionBool::update_value() {
    const cfg::ConfigValueVariant value = get_value();
    if (const bool* checked = std::get_if<bool>(&value)) toggle->set_checked(*checked);
}

void ConfigOptionBool::update_disabled() { toggle->set_enabled(!get_disabled()); }

// ---- ReportingButton ---------------------------------------------------------------

ReportingButton::ReportingButton(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style,
                                 ButtonSize size)
    : Button(resource_id, parent, text, style, size) {}

// Button handles the event first, so its own hover and focus behaviour stays, and then the arrival
// is reported. Focus scrolls the button into view even when report_callback is empty.
void ReportingButton::process_event(const Event& e) {
    Button::process_event(e);
    switch (e.type) {
    case EventType::Hover:
        if (std::get<EventHover>(e.variant).active && report_callback) report_callback();
        break;
    case EventType::Focus:
        if (std::get<EventFocus>(e.variant).active) {
            scroll_into_view(false);
            if (report_callback) report_callback();
        }
        break;
    default:
        break;
    }
}

// ---- ConfigActionElement -----------------------------------------------------------

ConfigActionElement::ConfigActionElement(ResourceId resource_id, Element* parent,
                                         const config::ConfigTabAction& action, std::function<void()> hover_callback)
    : Element(resource_id, parent, Events(EventType::Hover), "div", false), hover_callback(std::move(hover_callback)) {
    style_row(this);
    const ContextId context = get_current_context();
    auto* name = context.create_element<Label>(this, action.name, theme::Typography::LabelMD);
    name->set_margin_bottom(12.0f, Unit::Dp);
    button = context.create_element<ReportingButton>(this, action.button_text, ButtonStyle::Secondary,
                                                     ButtonSize::Medium);
    button->set_white_space(WhiteSpace::Nowrap);
    button->set_flex_shrink(0.0f);
    // The row itself listens for hover only, so focus is reported by its button. The parameter of
    // the same name was moved from in the initialiser list, hence this->.
    button->report_callback = this->hover_callback;
    // action is a reference that may not outlive the constructor, so its callback is copied into
    // the lambda. An action without a callback gives a button that does nothing here when pressed.
    button->add_pressed_callback([callback = action.callback] {
        if (callback) callback();
    });
}

void ConfigActionElement::process_event(const Event& e) {
    if (e.type == EventType::Hover && std::get<EventHover>(e.variant).active && hover_callback) hover_callback();
}

}  // namespace zarnetui
