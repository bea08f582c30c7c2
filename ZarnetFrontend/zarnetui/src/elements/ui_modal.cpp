/*
 * Runs modal dialogs, each in a UI context of its own, with a header, a body, a bar of key hints
 * and, in the tabbed kind, the contents of one tab at a time. create_modal makes the context and
 * builds the elements inside it; open shows the context and then the modal, and close hides them
 * in reverse order. An Update event that queues its own successor redraws the hints when the input
 * device or profile changes. In the tabbed kind the same event rebuilds the body once current_tab
 * has moved.
 */
#include "zarnetui/ui_modal.hpp"

#include <mutex>
#include <utility>

#include "zarnetinput/players.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/ui_config_page.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_state.hpp"
#include "zarnetui/ui_tab_set.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

using zarnetinput::InputDevice;
using zarnetinput::InputField;
using zarnetinput::InputType;

// The order of the actions in the footer.
constexpr MenuAction footer_order[] = {MenuAction::Accept, MenuAction::Back,     MenuAction::Toggle,
                                       MenuAction::TabLeft, MenuAction::TabRight, MenuAction::Apply};

}  // namespace

// Closes whichever context is open, runs `f` inside the given one and puts the earlier one back,
// even if `f` throws. Modal::open and Modal::close call this while already holding the mutex, so
// ui_state_mutex must be one that the same thread can lock again.
void run_in_context(ContextId context, const std::function<void()>& f) {
    std::lock_guard lock(ui_state_mutex());
    const ContextId previous = try_close_current_context();
    struct Restore {
        ContextId context;
        ContextId previous;
        ~Restore() {
            context.close();
            if (!previous.is_null()) previous.open();
        }
    };
    context.open();
    // Made after open, so the destructor closes a context that did open. As it is declared later
    // than the lock, it is destroyed first: the earlier context is back before the mutex is
    // released.
    Restore restore{context, previous};
    f();
}

// ---- ModalOverlay -------------------------------------------------------------------

ModalOverlay::ModalOverlay(ResourceId resource_id, Element* parent, Modal* modal)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "div"),
      modal(modal) {
    set_display(Display::Block);
    set_position(Position::Absolute);
    set_inset(0.0f, Unit::Dp);
    set_background_color(theme::color::BGOverlay);
}

// ---- Modal ----------------------------------------------------------------------------

Modal::Modal(ResourceId resource_id, Element* parent, ModalType type)
    : Element(resource_id, parent, Events(EventType::MenuAction), "div"), type(type), context(get_current_context()) {
    // Starts hidden; open switches the display to Block. The `context` field is the context
    // current at construction, so a modal must be built while its own context is open, as
    // create_in_new_context does.
    set_display(Display::None);
    set_position(Position::Absolute);
    set_inset(0.0f, Unit::Dp);

    const float bw = theme::border.width;
    const float radius = theme::border.radius_lg;
    overlay = context.create_element<ModalOverlay>(this, this);

    // The nesting is overlay, wrapper, frame, and inside the frame the header above the body. The
    // wrapper centres the frame, and its 64 dp of padding leaves a free strip below it, where the
    // action bar of the same height sits.
    Element* wrapper = context.create_element<Element>(overlay, 0u, "div");
    wrapper->set_display(Display::Flex);
    wrapper->set_position(Position::Absolute);
    wrapper->set_inset(0.0f, Unit::Dp);
    wrapper->set_padding(64.0f, Unit::Dp);
    wrapper->set_align_items(AlignItems::Center);
    wrapper->set_justify_content(JustifyContent::Center);

    frame = context.create_element<Element>(wrapper, 0u, "div");
    frame->set_display(Display::Flex);
    frame->set_position(Position::Relative);
    frame->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_width(100.0f, Unit::Percent);
    frame->set_max_width(1920.0f, Unit::Dp);
    frame->set_height(100.0f, Unit::Percent);
    frame->set_margin_auto();
    frame->set_border_width(bw, Unit::Dp);
    frame->set_border_radius(radius, Unit::Dp);
    frame->set_border_color(theme::color::Border);
    frame->set_background_color(theme::color::ModalOverlay);
    // Up and Down step between the frame's entries, and wrapping leads from the last back to the
    // first.
    frame->set_as_navigation_container(NavigationType::Vertical);
    frame->set_nav_wrapping(true);

    header = context.create_element<ConfigHeaderFooter>(frame, true);
    header->set_padding_top(0.0f, Unit::Dp);
    header->set_padding_bottom(0.0f, Unit::Dp);
    header->set_padding_left(8.0f, Unit::Dp);
    header->set_padding_right(8.0f, Unit::Dp);
    header->set_border_top_left_radius(radius, Unit::Dp);
    header->set_border_top_right_radius(radius, Unit::Dp);

    body = context.create_element<Element>(frame, 0u, "div");
    body->set_display(Display::Flex);
    body->set_position(Position::Relative);
    body->set_flex(1.0f, 1.0f);
    body->set_flex_direction(FlexDirection::Row);
    body->set_width(100.0f, Unit::Percent);

    // Overrides the sizing set above: the height follows the content up to the full height of the
    // wrapper, and the width stops at 900 dp in place of 1920.
    if (type == ModalType::Compact) {
        frame->set_flex(0.0f, 1.0f);
        frame->set_max_width(900.0f, Unit::Dp);
        frame->set_height_auto();
        frame->set_max_height(100.0f, Unit::Percent);
    }

    // Comes after the tree is built, because registering an action also renders the action bar,
    // which is created inside the overlay.
    set_menu_action_callback(MenuAction::Toggle, [this] { close(); }, "Close");
}

template <typename T>
T* Modal::create_in_new_context(ModalType type) {
    const ContextId new_context = create_context();
    new_context.open();
    T* modal = nullptr;
    try {
        modal = new_context.create_element<T>(new_context.get_root_element(), type);
    } catch (...) {
        // The new context is closed before the exception travels on, so a failed constructor does
        // not leave it as the current one.
        new_context.close();
        throw;
    }
    new_context.close();
    return modal;
}

Modal* Modal::create_modal(ModalType type) { return create_in_new_context<Modal>(type); }

bool Modal::open() {
    std::lock_guard lock(ui_state_mutex());
    // A modal that is already shown is not shown a second time, so a repeated open just sets the
    // flag and display again.
    if (!is_context_shown(context)) show_context(context, "");
    is_open = true;
    run_in_context(context, [this] { set_display(Display::Block); });
    return true;
}

bool Modal::close() {
    {
        std::lock_guard lock(ui_state_mutex());
        // A composition in one of its fields is part of what it closes with.
        end_composition();
        if (is_context_shown(context)) {
            run_in_context(context, [this] { set_display(Display::None); });
            hide_context(context);
        }
        is_open = false;
    }
    // Called after the block above has given up its hold on the mutex, and also when the modal was
    // not shown. It can therefore run for a close that had nothing to hide.
    if (on_close_callback) on_close_callback();
    return true;
}

void Modal::set_menu_action_callback(MenuAction action, std::function<void()> callback, std::string label) {
    // A second registration for the same action replaces the first. With an empty label the action
    // still works but gets no hint in the bar.
    menu_action_callbacks[action] = MenuActionCallback{std::move(callback), std::move(label)};
    render_menu_actions();
}

void Modal::remove_menu_action_callback(MenuAction action) {
    menu_action_callbacks.erase(action);
    render_menu_actions();
}

void Modal::set_on_close_callback(std::function<void()> callback) { on_close_callback = std::move(callback); }

void Modal::footer_input(InputDevice& device, int& profile) {
    namespace players = zarnetinput::players;
    namespace profiles = zarnetinput::profiles;
    // In single-player mode the hints follow whether the controller is active at the moment;
    // otherwise they follow the device of player 0. With no device assigned, `device` is COUNT and
    // `profile` is -1, and no profile is looked up.
    if (players::is_single_player_mode()) {
        if (get_cont_active()) {
            device = InputDevice::Controller;
            profile = profiles::get_sp_controller_profile_index();
        } else {
            device = InputDevice::Keyboard;
            profile = profiles::get_sp_keyboard_profile_index();
        }
        return;
    }
    device = players::get_player_input_device(0, false);
    profile = device == InputDevice::COUNT ? -1 : profiles::get_input_profile_for_player(0, device);
}

void Modal::render_menu_actions() {
    // The bar is created once and later just emptied, so its layout is set a single time.
    if (menu_action_bar != nullptr) {
        menu_action_bar->clear_children();
    } else {
        menu_action_bar = context.create_element<Element>(overlay, 0u, "div");
        menu_action_bar->set_position(Position::Absolute);
        menu_action_bar->set_bottom(0.0f, Unit::Dp);
        menu_action_bar->set_margin_left_auto();
        menu_action_bar->set_margin_right_auto();
        menu_action_bar->set_padding_left(64.0f, Unit::Dp);
        menu_action_bar->set_padding_right(64.0f, Unit::Dp);
        menu_action_bar->set_width(100.0f, Unit::Percent);
        menu_action_bar->set_max_width(2048.0f, Unit::Dp);
        menu_action_bar->set_height(64.0f, Unit::Dp);
        menu_action_bar->set_display(Display::Flex);
        menu_action_bar->set_justify_content(JustifyContent::FlexStart);
        menu_action_bar->set_align_items(AlignItems::Center);
        menu_action_bar->set_gap(32.0f, Unit::Dp);
    }

    InputDevice device = InputDevice::COUNT;
    int profile = -1;
    footer_input(device, profile);
    // Recorded before the early return, so that \"no device\" also counts as rendered. Otherwise
    // Update would see a difference each time and render again and again.
    last_input_device = static_cast<int32_t>(device);
    last_input_profile = profile;
    if (device == InputDevice::COUNT) return;

    for (MenuAction action : footer_order) {
        auto found = menu_action_callbacks.find(action);
        if (found == menu_action_callbacks.end() || found->second.label.empty()) continue;
        const zarnetinput::GameInput input = menu_action_mapping::game_input_from_menu_action(action);
        if (input == zarnetinput::GameInput::COUNT) continue;
        std::vector<InputField> bindings;
        // An action can have two bindings, and both are shown. With none left after the filters
        // the whole group is skipped, so no label stands without a key beside it.
        for (size_t slot = 0; slot < 2; slot++) {
            const InputField field = zarnetinput::profiles::get_input_binding(profile, input, slot);
            if (field.input_type == static_cast<uint32_t>(InputType::None)) continue;
            // The substitute keys of the menu actions are no keys of the user's.
            if (field.input_type == static_cast<uint32_t>(InputType::Keyboard) &&
                menu_action_mapping::is_sdl_input_fake_mapped(field.input_id)) {
                continue;
            }
            bindings.push_back(field);
        }
        if (bindings.empty()) continue;
        Element* group = context.create_element<Element>(menu_action_bar, 0u, "span");
        group->set_display(Display::Flex);
        group->set_flex_direction(FlexDirection::Row);
        group->set_align_items(AlignItems::Center);
        group->set_gap(4.0f, Unit::Dp);
        group->set_color(theme::color::TextA80);
        context.create_element<Label>(group, found->second.label + ":", theme::Typography::LabelSM);
        for (const InputField& field : bindings) {
            Label* glyph = context.create_element<Label>(group, field.to_string(), theme::Typography::LabelSM);
            // This font draws its characters as key and button symbols, so the binding's text
            // appears as a glyph.
            glyph->set_font_family("promptfont");
            glyph->set_font_style(FontStyle::Normal);
            glyph->set_font_weight(400);
        }
    }
}

void Modal::process_event(const Event& e) {
    switch (e.type) {
    case EventType::MenuAction: {
        auto found = menu_action_callbacks.find(std::get<EventMenuAction>(e.variant).action);
        if (found == menu_action_callbacks.end()) break;
        // A copy: the callback may replace its own entry.
        const std::function<void()> callback = found->second.callback;
        callback();
        break;
    }
    case EventType::Update: {
        if (is_open) {
            InputDevice device = InputDevice::COUNT;
            int profile = -1;
            footer_input(device, profile);
            if (static_cast<int32_t>(device) != last_input_device || profile != last_input_profile) {
                render_menu_actions();
            }
        }
        // Queued whether or not the modal is open, so the check for a changed device is still
        // running when it opens again.
        queue_update();
        break;
    }
    default: break;
    }
}

// ---- TabbedModal ----------------------------------------------------------------------

TabbedModal::TabbedModal(ResourceId resource_id, Element* parent, ModalType type)
    : Modal(resource_id, parent, type) {
    set_menu_action_callback(
        MenuAction::Back,
        [this] {
            // No tab set exists until the first tab is added, so the action does nothing before
            // that.
            if (tab_set != nullptr) tab_set->focus_on_active_tab();
        },
        "Back");
    set_menu_action_callback(MenuAction::TabLeft, [this] { navigate_tab_direction(-1); }, "Previous Tab");
    set_menu_action_callback(MenuAction::TabRight, [this] { navigate_tab_direction(+1); }, "Next Tab");
}

TabbedModal* TabbedModal::create_modal(ModalType type) { return create_in_new_context<TabbedModal>(type); }

void TabbedModal::add_tab(const std::string& name, const std::string& id,
                          std::function<void(ContextId, Element*)> create_contents,
                          std::function<bool(TabCloseContext)> can_close,
                          std::function<void(TabCloseContext)> on_close) {
    add_tab(TabContext(name, id, TabCallbacks{std::move(create_contents), std::move(can_close), std::move(on_close)}));
}

void TabbedModal::add_tab(TabContext&& tab) {
    tabs.push_back(std::move(tab));
    initialize_tab(tabs.back());
}

void TabbedModal::initialize_tab(TabContext& tab) {
    // Created with the first tab. From then on `tabs` and the tab set grow together, so index i
    // means the same tab in both; the functions that turn an id into an index depend on this.
    if (tab_set == nullptr) {
        header->set_padding_left(0.0f, Unit::Dp);
        tab_set = context.create_element<TabSet>(header->get_left());
        tab_set->set_change_tab_callback([this](int index) { on_tab_change(index); });
    }
    tab_set->add_tab(tab.name);
}

void TabbedModal::set_selected_tab(int index) {
    if (tab_set != nullptr) tab_set->set_active_tab(index, true);
}

// The first tab with this id is selected; an unknown id changes nothing.
void TabbedModal::set_selected_tab(const std::string& id) {
    for (size_t i = 0; i < tabs.size(); i++) {
        if (tabs[i].id == id) {
            set_selected_tab(static_cast<int>(i));
            return;
        }
    }
}

void TabbedModal::set_tab_visible(const std::string& id, bool visible) {
    if (tab_set == nullptr) return;
    for (size_t i = 0; i < tabs.size(); i++) {
        if (tabs[i].id == id) {
            tab_set->set_tab_visible(static_cast<int>(i), visible);
            return;
        }
    }
}

void TabbedModal::navigate_tab_direction(int direction) {
    if (tabs.empty() || tab_set == nullptr) return;
    const int next = tab_set->get_next_tab_in_direction(tab_set->get_active_tab(), direction);
    tab_set->set_active_tab(next, true);
    // on_tab_change moves current_tab unless the outgoing tab refuses, so equality here means the
    // move was accepted. After a refusal the focus stays where it is.
    if (current_tab == next) tab_set->focus_on_active_tab();
}

void TabbedModal::on_tab_change(int index) {
    // The outgoing tab is asked first and told second. If tab 0 refuses a move to tab 2, the tab
    // set is put back to 0 and current_tab stays 0; if it agrees, its on_close runs before
    // current_tab becomes 2. Before any tab is current there is nobody to ask.
    if (valid_tab(current_tab)) {
        const TabCallbacks& callbacks = tabs[current_tab].callbacks;
        if (callbacks.can_close && !callbacks.can_close(TabCloseContext::TabChange)) {
            tab_set->set_active_tab(current_tab, false);
            return;
        }
        if (callbacks.on_close) callbacks.on_close(TabCloseContext::TabChange);
    }
    current_tab = index;
}

void TabbedModal::process_event(const Event& e) {
    // Contents are built here and not at the change itself, so going from tab 0 over 1 to 2
    // between two Updates builds those of 2 alone. create_contents is called without a test and
    // must be set for each tab, while can_close and on_close may be empty.
    if (e.type == EventType::Update && rendered_tab != current_tab) {
        body->clear_children();
        if (valid_tab(current_tab)) tabs[current_tab].callbacks.create_contents(context, body);
        rendered_tab = current_tab;
    }
    // The modal's own handling queues the next Update.
    Modal::process_event(e);
}

bool TabbedModal::open() {
    // Has to come first: the context is shown and the modal visible before focus moves to the tab.
    Modal::open();
    if (tab_set != nullptr) {
        run_in_context(context, [this] {
            tab_set->focus_on_active_tab();
            on_tab_change(tab_set->get_active_tab());
        });
    }
    return true;
}

bool TabbedModal::close() {
    // Ended before the tab is asked, so can_close and on_close see the finished text. A refusal
    // returns false and leaves the modal open.
    end_composition();
    if (valid_tab(current_tab)) {
        const TabCallbacks& callbacks = tabs[current_tab].callbacks;
        if (callbacks.can_close && !callbacks.can_close(TabCloseContext::ModalClose)) return false;
        if (callbacks.on_close) callbacks.on_close(TabCloseContext::ModalClose);
    }
    return Modal::close();
}

void TabbedModal::close_for_quit() {
    // can_close is not asked, so a tab cannot hold up the quit; it just gets its on_close. The
    // modal is not hidden, is_open keeps its value and on_close_callback does not run.
    if (!is_open || !valid_tab(current_tab)) return;
    const TabCallbacks& callbacks = tabs[current_tab].callbacks;
    if (callbacks.on_close) callbacks.on_close(TabCloseContext::ModalClose);
}

}  // namespace zarnetui
