/*
 * Builds a themed dropdown on top of the UI library's select element. The Select puts itself into
 * a wrapper that also holds the focus ring and the caret, and creates an Option child per entry. A
 * choice arrives as a Text event carrying the chosen value, which is matched against the entries
 * to update the active mark and the index and to call the change callbacks. Opening and closing
 * are noticed by polling in the Update event, which turns the caret and switches the entries' tab
 * index.
 */
#include "zarnetui/ui_select.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "elements/ui_widget_common.hpp"
#include "zarnetui/ui_label.hpp"
#include "zarnetui/ui_pseudo_border.hpp"
#include "zarnetui/ui_svg.hpp"
#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

constexpr uint32_t select_events =
    Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable, EventType::Text);

}  // namespace

// ---- Option -----------------------------------------------------------------

Option::Option(ResourceId resource_id, Element* parent, const SelectOption& option)
    : Element(resource_id, parent, Events(EventType::Click, EventType::Focus, EventType::Hover, EventType::Enable),
              "option", false),
      text(option.text),
      value(option.value) {
    set_input_text(value);
    set_position(Position::Relative);
    Label* label = get_current_context().create_element<Label>(this, theme::Typography::LabelXS);
    label->set_padding_left(8.0f, Unit::Dp);
    // Set at once rather than at the next frame: the select copies the chosen
    // entry's text when it is chosen, which may happen before that frame.
    label->get_rml_element()->SetInnerRML(escape_rml(text));
    set_border_left_width(4.0f, Unit::Dp);
    // Kept transparent instead of absent, so the text does not shift by 4 dp when a style gives
    // the edge a colour.
    set_border_left_color(theme::color::Transparent);
    set_color(theme::color::TextDim);
    set_padding(12.0f, Unit::Dp);
    set_height_auto();
    set_width_auto();
    set_overflow(Overflow::Hidden);
    set_min_width(128.0f, Unit::Dp);
    set_typography(theme::Typography::LabelXS);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);

    // Hover and keyboard focus share one look.
    for (Style* s : {&hover_style, &focus_style}) {
        s->set_color(theme::color::TextActive);
        s->set_background_color(theme::color::Elevated);
        s->set_border_left_color(theme::color::Elevated);
    }
    disabled_style.set_color(theme::color::TextDim, 128);
    disabled_style.set_background_color(theme::color::Transparent);
    disabled_style.set_border_left_color(theme::color::Transparent);
    disabled_style.set_cursor(Cursor::None);
    active_style.set_border_left_color(theme::color::PrimaryL);
    active_style.set_color(theme::color::PrimaryL);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    add_style(&active_style, "active");
}

// Marks the entry as the chosen one; the Select keeps the marks of its entries in step with its
// selection.
void Option::set_active(bool new_active) {
    active = new_active;
    set_style_enabled("active", new_active);
}

void Option::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus: set_style_enabled(focus_state, std::get<EventFocus>(e.variant).active); break;
    case EventType::Hover:
        std::printf("Option hovered: %s\n", text.c_str());
        detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active);
        break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    default: break;
    }
}

// ---- Select -----------------------------------------------------------------

Select::Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> options, std::string value)
    : Element(resource_id, parent, select_events, "select", false),
      value(std::move(value)),
      options(std::move(options)) {
    const float bw = theme::border.width;
    const ContextId context = get_current_context();

    // The wrapper is created in the original parent and the select then moves into it. Ring and
    // caret become siblings of the select rather than its children, so the clear_children call in
    // add_option_elements does not remove them.
    wrapper = context.create_element<Element>(parent, 0u, "div", false);
    set_parent(wrapper);
    wrapper->set_display(Display::Block);
    wrapper->set_height(48.0f, Unit::Dp);
    wrapper->set_width(100.0f, Unit::Percent);
    // Makes the wrapper the reference box for the absolutely positioned ring and caret.
    wrapper->set_position(Position::Relative);
    FocusBorder* ring = context.create_element<FocusBorder>(wrapper, true);
    // A wide ring leaves a gap of four border widths around the wrapper, so its corner radius
    // grows by the same amount to follow the rounded control.
    ring->set_border_radius(4.0f * bw + theme::border.radius_md, Unit::Dp);

    set_display(Display::Block);
    set_text_align(TextAlign::Left);
    set_position(Position::Relative);
    set_padding_right(16.0f, Unit::Dp);
    set_padding_left(16.0f, Unit::Dp);
    set_height(48.0f, Unit::Dp);
    set_width(100.0f, Unit::Percent);
    set_min_width(192.0f, Unit::Dp);
    set_border_width(bw, Unit::Dp);
    set_border_radius(theme::border.radius_md, Unit::Dp);
    set_border_color(theme::color::ElevatedBorder);
    set_typography(theme::Typography::Body);
    set_focusable(true);
    // A tab stop, so that Return (and the controller's Accept) opens it.
    set_tab_index_auto();
    set_color(theme::color::Text);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    for (NavDirection d : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) {
        set_nav_auto(d);
    }

    hover_style.set_color(theme::color::TextActive);
    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_border_color(theme::color::ElevatedBorder);
    focus_style.set_color(theme::color::TextActive);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_border_color(theme::color::ElevatedBorderHard);
    // Shifting by two quarters the alpha and rounds down, for example 200 to 50 and 51 to 12.
    const int quarter_border = theme::get_theme_color(theme::color::ElevatedBorder).a >> 2;
    for (Style* s : {&disabled_style, &hover_disabled_style}) {
        s->set_color(theme::color::TextDim, 128);
        s->set_background_color(theme::color::Transparent);
        s->set_border_color(theme::color::ElevatedBorder, quarter_border);
        s->set_cursor(Cursor::None);
    }

    {
        // The library makes this popup box itself, so it is looked up by tag and styled through a
        // temporary handle.
        Element box = get_element_with_tag_name("selectbox");
        box.set_margin_top(4.0f, Unit::Dp);
        box.set_width_auto();
        box.set_padding_top(8.0f, Unit::Dp);
        box.set_padding_bottom(8.0f, Unit::Dp);
        box.set_background_color(theme::color::Background3);
        box.set_border_width(bw, Unit::Dp);
        box.set_border_radius(theme::border.radius_sm, Unit::Dp);
        box.set_border_color(theme::color::BorderSoft);
    }
    {
        Element shown = get_element_with_tag_name("selectvalue");
        shown.set_display(Display::Block);
        shown.set_position(Position::Absolute);
        shown.set_top(50.0f, Unit::Percent);
        shown.set_left(16.0f, Unit::Dp);
        shown.set_width_auto();
        shown.set_height_auto();
        shown.set_translate_2D(0.0f, -50.0f, Unit::Percent);
    }
    // The library's own arrow is hidden because the caret below takes its place.
    get_element_with_tag_name("selectarrow").set_display(Display::None);

    add_option_elements();

    caret = context.create_element<Svg>(wrapper, "icons/Caret.svg");
    caret->set_display(Display::Block);
    caret->set_position(Position::Absolute);
    // Half the wrapper's height down, then half its own height back up, centres the caret: in a 48
    // dp wrapper the 24 dp icon starts at 24, moves up 12 and covers 12 to 36.
    caret->set_top(50.0f, Unit::Percent);
    caret->set_right(16.0f, Unit::Dp);
    caret->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    caret->set_width(24.0f, Unit::Dp);
    caret->set_height(24.0f, Unit::Dp);
    caret->set_color(theme::color::TextDim);
    // Lets a click on the caret reach the select underneath.
    caret->set_pointer_events(PointerEvents::None);

    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    // Applies when both states hold at once, so a disabled select keeps its disabled look under
    // the pointer.
    add_style(&hover_disabled_style, {hover_state, disabled_state});
    // Registers the focus state on the wrapper, which is the element the ring checks as its
    // parent.
    wrapper->add_style(&wrapper_focus_style, focus_state);
}

// Rebuilds the entries from options. Both lists are filled in the same order, so one index
// addresses an entry's data and its element.
void Select::add_option_elements() {
    clear_children();
    option_elements.clear();
    const ContextId context = get_current_context();
    for (std::size_t i = 0; i < options.size(); ++i) {
        Option* option = context.create_element<Option>(this, options[i]);
        option_elements.push_back(option);
        // An empty value selects nothing here, even if an entry has an empty value. If several
        // entries share the value, each is marked active and selected_index ends at the last.
        if (!value.empty() && value == options[i].value) {
            // Done after the matching entry has been created, so that there is an element to
            // select.
            select_set_selection(value);
            selected_index = static_cast<int32_t>(i);
            option->set_active(true);
        }
    }
}

void Select::add_change_callback(std::function<void(SelectOption&, int)> callback) {
    change_callbacks.push_back(std::move(callback));
}

void Select::process_event(const Event& e) {
    switch (e.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(e.variant).active;
        set_style_enabled(focus_state, active);
        // The ring pulses according to its parent's focus state, so focus on the select has to be
        // copied to the wrapper.
        wrapper->set_style_enabled(focus_state, active);
        break;
    }
    case EventType::Hover: detail::apply_hover_state(*this, std::get<EventHover>(e.variant).active); break;
    case EventType::Enable: detail::apply_enable_state(*this, std::get<EventEnable>(e.variant).active); break;
    case EventType::Text: {
        const std::string& chosen = std::get<EventText>(e.variant).text;
        // The shorter length bounds the loop, so neither list is read past its end should their
        // sizes differ.
        const std::size_t count = std::min(option_elements.size(), options.size());
        int32_t match = -1;
        for (std::size_t i = 0; i < count; ++i) {
            const bool is_match = options[i].value == chosen;
            // Set for every entry, which also clears the mark of the previous choice.
            option_elements[i]->set_active(is_match);
            if (is_match) match = static_cast<int32_t>(i);
        }
        // For a value that no entry has, the marks are already cleared, but selected_index keeps
        // its old number and no callback runs.
        if (match < 0) break;
        selected_index = match;
        // The copy lets a callback register further ones during the loop. Each receives a
        // reference to the stored entry, so changes it makes there persist.
        for (const auto& callback : std::vector(change_callbacks)) callback(options[match], selected_index);
        break;
    }
    case EventType::Update: {
        // The open state is read from the checked pseudo-class of the value element, and the work
        // below is done just when it changes.
        const bool now_open = get_element_with_tag_name("selectvalue").is_pseudo_class_set("checked");
        if (now_open != open) {
            open = now_open;
            caret->set_rotation(open ? 180.0f : 0.0f);
            // While the list is open its entries hold the keyboard focus, so
            // they must count as focusable; closed, navigation skips them.
            for (Option* option : option_elements) option->set_tab_index(open ? TabIndex::Auto : TabIndex::None);
        }
        // Queued on each pass, since a later opening or closing would otherwise go unnoticed.
        queue_update();
        break;
    }
    default: break;
    }
}

}  // namespace zarnetui
