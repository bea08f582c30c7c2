/*
 * Builds a settings page from a config's schema, with a row for each option of a handled type on
 * the left, extra actions below the rows and a description panel on the right. Edits travel from a
 * row through a shared callback into the config, while changes the config reports are picked up on
 * Update events and passed to the matching rows. If the config requires confirmation, a footer
 * with an Apply button is added, and the button's enabled state follows the config's dirty state.
 */
#include "zarnetui/ui_config_page_options_menu.hpp"

#include <cstdio>
#include <utility>

#include "zarnetui/ui_button.hpp"

namespace zarnetui {

namespace cfg = zarnet::config;

// In the body, config names the parameter, which holds the same pointer as the member. The actions
// parameter has already been moved from, so render_actions() has to read the member. The config is
// kept as a raw pointer and used again in event handlers, so it must outlive the page.
ConfigPageOptionsMenu::ConfigPageOptionsMenu(ResourceId resource_id, Element* parent, cfg::Config* config,
                                             bool allow_markup, std::vector<config::ConfigTabAction> actions)
    : ConfigPage(resource_id, parent, Events(EventType::Hover, EventType::Update, EventType::MenuAction)),
      config(config),
      allow_markup(allow_markup),
      actions(std::move(actions)) {
    set_as_navigation_container(NavigationType::Vertical);
    render_config_options();

    description_panel = get_current_context().create_element<DescriptionPanel>(body->get_right());
    description_element = description_panel->get_paragraph();
    description_element->set_line_height(28.0f, Unit::Dp);

    if (config->requires_confirmation()) {
        add_footer();
        render_confirmation_footer();
    }
}

ConfigPageOptionsMenu::~ConfigPageOptionsMenu() = default;

// Rebuilds the left side from scratch. The two element lists hold raw pointers to what was created
// there, so they are emptied together with the children and refilled below.
void ConfigPageOptionsMenu::render_config_options() {
    Element* left = body->get_left();
    left->clear_children();
    left->set_padding(0.0f, Unit::Dp);
    left->set_display(Display::Block);
    left->set_position(Position::Relative);
    left->set_height(100.0f, Unit::Percent);

    const ContextId context = get_current_context();
    Element* list = context.create_element<Element>(left, 0u, "div");
    list->set_display(Display::Block);
    list->set_width(100.0f, Unit::Percent);
    list->set_min_height(100.0f, Unit::Percent);
    // Equal minimum and maximum heights pin the list to its parent's height, so a long schema
    // scrolls inside the list instead of stretching it.
    list->set_max_height(100.0f, Unit::Percent);
    list->set_padding(16.0f, Unit::Dp);
    list->set_overflow_y(Overflow::Auto);
    list->set_as_navigation_container(NavigationType::Vertical);

    option_elements.clear();
    action_elements.clear();
    // Both callbacks capture this and are handed to every row, so a row must not call them after
    // the page is gone.
    option_hover_callback = [this](const std::string& option_id) { on_option_hover(option_id); };
    set_value_callback = [this](const std::string& option_id, cfg::ConfigValueVariant value) {
        on_set_option_value(option_id, std::move(value));
    };

    const cfg::ConfigSchema schema = config->get_config_schema();
    // The index passed to a row is its schema position, but option_elements holds only the rows
    // that were built. With the types Enum, unhandled, Bool, the Bool row gets index 2 yet sits at
    // position 1, which is why rows are looked up by id.
    for (size_t i = 0; i < schema.options.size(); i++) {
        const cfg::ConfigOption& option = schema.options[i];
        ConfigOptionElement* row = nullptr;
        switch (option.type) {
        case cfg::ConfigOptionType::Enum:
            row = context.create_element<ConfigOptionEnum>(list, option.id, i, config, set_value_callback,
                                                           option_hover_callback);
            break;
        case cfg::ConfigOptionType::Number:
            row = context.create_element<ConfigOptionNumber>(list, option.id, i, config, set_value_callback,
                                                             option_hover_callback);
            break;
        case cfg::ConfigOptionType::String:
            row = context.create_element<ConfigOptionString>(list, option.id, i, config, set_value_callback,
                                                             option_hover_callback);
            break;
        case cfg::ConfigOptionType::Bool:
            row = context.create_element<ConfigOptionBool>(list, option.id, i, config, set_value_callback,
                                                           option_hover_callback);
            break;
        default:
            break;
        }
        if (row == nullptr) continue;
        // Applies the initial disabled and hidden state; later changes come through
        // perform_option_render_updates().
        row->update_disabled();
        row->update_hidden();
        option_elements.push_back(row);
    }
    render_actions(list);
}

void ConfigPageOptionsMenu::render_actions(Element* parent) {
    const ContextId context = get_current_context();
    for (const config::ConfigTabAction& action : actions) {
        // The description is copied into the lambda, so it does not depend on the actions vector.
        // Clearing description_option_id stops a Description update for the option hovered before
        // from replacing the action's text.
        auto hover = [this, description = action.description] {
            description_option_id.clear();
            set_description_text(description);
        };
        action_elements.push_back(context.create_element<ConfigActionElement>(parent, action, std::move(hover)));
    }
}

void ConfigPageOptionsMenu::render_confirmation_footer() {
    footer->set_as_navigation_container(NavigationType::Horizontal);
    apply_button = get_current_context().create_element<Button>(footer->get_right(), "Apply", ButtonStyle::Secondary,
                                                                ButtonSize::Large);
    // If the config is already dirty at this point, the next Update event enables the button.
    apply_button->set_enabled(false);
    apply_button->set_as_primary_focus(true);
    apply_button->add_pressed_callback([this] {
        config::save_config_or_report(*config);
        // Asks the config again instead of simply disabling, so the button stays usable if the
        // config is still dirty after the save attempt.
        apply_button->set_enabled(config->is_dirty());
    });
}

void ConfigPageOptionsMenu::set_description_text(const std::string& text) {
    if (description_panel != nullptr) description_panel->set_description(text, allow_markup);
}

void ConfigPageOptionsMenu::on_option_hover(const std::string& option_id) {
    if (description_element == nullptr) return;
    // Remembers whose text is on show, so that a later Description update refreshes the panel only
    // for this option.
    description_option_id = option_id;
    set_description_text(config->get_option(option_id).description);
}

// Linear search by id. Returns null when the option has no row, for example because its type was
// skipped while building, so callers must check the result.
ConfigOptionElement* ConfigPageOptionsMenu::get_element_from_option_id(const std::string& option_id) {
    for (ConfigOptionElement* row : option_elements) {
        if (row->get_option_id() == option_id) return row;
    }
    return nullptr;
}

void ConfigPageOptionsMenu::on_set_option_value(const std::string& option_id, cfg::ConfigValueVariant value) {
    config->set_option_value(option_id, value);
    if (config->requires_confirmation() && apply_button != nullptr) apply_button->set_enabled(config->is_dirty());
}

// Requests a further update before doing any work, so the polling carries on even when there is
// nothing to report. Each record names one option by schema index and may carry several update
// types, which are applied in order.
void ConfigPageOptionsMenu::perform_option_render_updates() {
    queue_update();
    for (const cfg::ConfigOptionUpdateContext& record : config->take_option_updates()) {
        const cfg::ConfigOption option = config->get_option(record.option_index);
        ConfigOptionElement* row = get_element_from_option_id(option.id);
        if (row == nullptr) {
            std::printf("Failed to update conf option: '%s'\n", option.id.c_str());
            std::fflush(stdout);
            continue;
        }
        // Null for rows of other types, which makes the two enum updates below do nothing for
        // them.
        auto* enum_row = dynamic_cast<ConfigOptionEnum*>(row);
        for (cfg::ConfigOptionUpdateType type : record.updates) {
            switch (type) {
            case cfg::ConfigOptionUpdateType::Disabled:
                row->update_disabled();
                break;
            case cfg::ConfigOptionUpdateType::Hidden:
                row->update_hidden();
                break;
            case cfg::ConfigOptionUpdateType::EnumDetails:
                if (enum_row != nullptr) enum_row->update_enum_details();
                break;
            case cfg::ConfigOptionUpdateType::EnumDisabled:
                if (enum_row != nullptr) enum_row->update_enum_disabled();
                break;
            case cfg::ConfigOptionUpdateType::Value:
                row->update_value();
                break;
            case cfg::ConfigOptionUpdateType::Description:
                if (description_element != nullptr && description_option_id == option.id) {
                    set_description_text(config->get_option(record.option_index).description);
                }
                break;
            default:
                break;
            }
        }
    }
}

void ConfigPageOptionsMenu::process_event(const Event& e) {
    switch (e.type) {
    case EventType::MenuAction:
        // Saves without going through the button, whose state is then brought in line by the next
        // Update event.
        if (std::get<EventMenuAction>(e.variant).action == MenuAction::Apply && config->requires_confirmation()) {
            config::save_config_or_report(*config);
        }
        break;
    case EventType::Update:
        // Compares first so that the button is touched only when its state really changes, not on
        // every update.
        if (apply_button != nullptr && apply_button->is_enabled() != config->is_dirty()) {
            apply_button->set_enabled(config->is_dirty());
        }
        perform_option_render_updates();
        break;
    case EventType::Hover:
        // Handles only the end of a hover; the start is covered by the callbacks of the rows and
        // actions.
        if (!std::get<EventHover>(e.variant).active) set_description_text("");
        break;
    default:
        break;
    }
}

}  // namespace zarnetui
