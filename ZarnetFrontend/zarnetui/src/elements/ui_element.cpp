/*
 * Ties an engine element to a stored style, a list of child elements, an enabled state and a set
 * of listeners. Engine events enter at ProcessEvent, become Event values and pass through
 * handle_event, which queues the registered callbacks and then calls process_event. Property
 * writes go to the engine and to the stored style, so apply_styles can restore the base look
 * before it adds the active state styles. An element sits in one child list at a time, and
 * destroying the owner of the list destroys its entries. If the engine element dies first,
 * OnDetach puts an inert one in its place.
 */
#include "zarnetui/ui_element.hpp"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <zrml/Core.h>

#include "core/ui_context_internal.hpp"
#include "zarnetui/ui_api_events.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_state.hpp"

namespace zarnetui {

namespace {

using Rml::Input::KeyIdentifier;

// The engine events behind each event type of the mask.
struct ListenedEvent {
    EventType type;
    // Slots left out are zero, which is Invalid, and are skipped on registration.
    Rml::EventId ids[3];
};
// Navigate and MenuAction are not listed because they share Keydown, which is added once even when
// both are wanted. Enable is raised by propagate_disabled and has no engine event.
constexpr ListenedEvent listened_events_by_type[] = {
    {EventType::Click, {Rml::EventId::Click}},
    {EventType::MouseButton, {Rml::EventId::Mousedown, Rml::EventId::Mouseup}},
    {EventType::Focus, {Rml::EventId::Focus, Rml::EventId::Blur}},
    {EventType::Hover, {Rml::EventId::Mouseover, Rml::EventId::Mouseout}},
    {EventType::Drag, {Rml::EventId::Drag, Rml::EventId::Dragstart, Rml::EventId::Dragend}},
    {EventType::Text, {Rml::EventId::Change}},
};

// What an element drives once its engine element is gone: an element in no
// document, so every call on it is harmless. Never destroyed.
Rml::Element* inert_element() {
    static Rml::Element* element = new Rml::Element("div");
    return element;
}

float mouse_x(const Rml::Event& event) { return event.GetParameter<float>("mouse_x", 0.0f); }
float mouse_y(const Rml::Event& event) { return event.GetParameter<float>("mouse_y", 0.0f); }

// Closes the thread's context, opens the one of `document` and restores the
// first one afterwards, so an engine event is handled inside its own context.
class EventContextScope {
public:
    // The thread's context is closed before another one is opened, and the destructor undoes this
    // in reverse: close first, then reopen.
    explicit EventContextScope(Rml::ElementDocument* document) : previous_(try_close_current_context()) {
        current_ = document ? get_context_from_document(document) : ContextId::null();
        // Remembers whether this scope did the opening, so that the destructor does not close a
        // context it found open.
        if (!current_.is_null()) opened_ = current_.open_if_not_already();
    }
    ~EventContextScope() {
        if (opened_) current_.close();
        if (!previous_.is_null()) previous_.open();
    }
    EventContextScope(const EventContextScope&) = delete;
    EventContextScope& operator=(const EventContextScope&) = delete;

private:
    ContextId previous_;
    ContextId current_;
    bool opened_ = false;
};

}  // namespace

// Buttons 0 to 2 pass unchanged and the rest become 3: both -1 and 5 give 3.
uint32_t convert_rml_mouse_button(int button) { return button >= 0 && button <= 2 ? static_cast<uint32_t>(button) : 3; }

// Works byte by byte, which is fine for UTF-8, as no byte of a multi-byte character equals one of
// the replaced ones. An ampersand is replaced wherever it stands, so text that is already escaped
// comes out escaped twice.
std::string escape_rml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// ---- menu actions -----------------------------------------------------------

namespace menu_action_mapping {

using zarnetinput::GameInput;

// Looked up by engine key. Each action has a single row, so the reverse search in
// game_input_from_menu_action has at most one match.
const std::unordered_map<int, MenuActionMapping> rml_key_to_action = {
    {Rml::Input::KI_RETURN, {MenuAction::Accept, GameInput::ACCEPT_MENU, SDLK_RETURN, Rml::Input::KI_RETURN}},
    {Rml::Input::KI_F, {MenuAction::Apply, GameInput::APPLY_MENU, SDLK_f, Rml::Input::KI_F}},
    {Rml::Input::KI_F15, {MenuAction::Back, GameInput::BACK_MENU, SDLK_F15, Rml::Input::KI_F15}},
    {Rml::Input::KI_ESCAPE, {MenuAction::Toggle, GameInput::TOGGLE_MENU, SDLK_ESCAPE, Rml::Input::KI_ESCAPE}},
    {Rml::Input::KI_F16, {MenuAction::TabLeft, GameInput::TAB_LEFT_MENU, SDLK_F16, Rml::Input::KI_F16}},
    {Rml::Input::KI_F17, {MenuAction::TabRight, GameInput::TAB_RIGHT_MENU, SDLK_F17, Rml::Input::KI_F17}},
};

MenuAction menu_action_from_rml_key(KeyIdentifier key) {
    auto found = rml_key_to_action.find(key);
    return found == rml_key_to_action.end() ? MenuAction::None : found->second.action;
}

// Searches the table by value. COUNT means that no row fits, as for MenuAction::None, and has to
// be ruled out before the result is used as an input.
GameInput game_input_from_menu_action(MenuAction action) {
    for (const auto& [key, mapping] : rml_key_to_action) {
        if (mapping.action == action) return mapping.input;
    }
    return GameInput::COUNT;
}

// These are the keys the table pairs with Back, TabLeft and TabRight.
bool is_sdl_input_fake_mapped(int scancode) {
    return scancode == SDL_SCANCODE_F15 || scancode == SDL_SCANCODE_F16 || scancode == SDL_SCANCODE_F17;
}

}  // namespace menu_action_mapping

// ---- construction and destruction -----------------------------------------

Element::Element(ResourceId resource_id, Element* parent, uint32_t events_enabled, std::string tag, bool can_set_text)
    : Style(resource_id), can_set_text(can_set_text) {
    // The new element belongs to the current context's document, so a context has to be open here.
    // With a parent, ownership moves to the engine tree and base merely points at it; without one,
    // base_owning keeps it alive.
    base_owning = get_current_context().get_document()->CreateElement(tag);
    if (parent != nullptr) {
        base = parent->base->AppendChild(std::move(base_owning));
        attach_to_parent_lists(parent);
    } else {
        base = base_owning.get();
    }
    set_display(Display::Block);
    // Padding and borders count as part of the set size, so an element 100 percent wide with 20 dp
    // padding still fits its parent.
    set_property(Rml::PropertyId::BoxSizing, Rml::Property(Rml::StyleSheetSpecification::GetKeywordIndex(
                                                               Rml::PropertyId::BoxSizing, "border-box"),
                                                           Rml::Unit::KEYWORD));
    register_event_listeners(events_enabled);
}

// Wraps an engine element owned elsewhere: no listeners are added, and the destructor leaves the
// element in place unless a subclass clears shim.
Element::Element(ResourceId resource_id, Rml::Element* wrapped) : Style(resource_id), base(wrapped), shim(true) {}

Element::~Element() {
    // Comes first, so that the engine does not call back into a half-destroyed object while the
    // children and the engine element are released.
    unregister_event_listeners();
    untrack();
    if (shim) return;
    // The list is moved out before the loop, because a destroyed child calls untrack, which would
    // erase from the list being walked. Clearing tracked_in makes that call do nothing.
    std::vector<Element*> doomed = std::move(children);
    children.clear();
    for (Element* child : doomed) {
        child->tracked_in = nullptr;
        get_current_context().destroy_resource(child);
    }
    // An element still owned here was never attached to a parent. After OnDetach base is the inert
    // element, which has no parent, so neither branch removes anything.
    if (base_owning) {
        base_owning.reset();
    } else if (Rml::Element* rml_parent = base ? base->GetParentNode() : nullptr) {
        // A document leaves through its context, which resets focus and hover in it.
        auto* document = dynamic_cast<Rml::ElementDocument*>(base);
        if (document != nullptr && document->GetContext() != nullptr) {
            document->GetContext()->UnloadDocument(document);
        } else {
            // Dropping the returned pointer at the end of the block destroys the engine element.
            Rml::ElementPtr released = rml_parent->RemoveChild(base);
        }
    }
}

void Element::attach_to_parent_lists(Element* new_parent) {
    parent = new_parent;
    // An element that holds text keeps no child list. The child knows its parent, but the parent's
    // destructor and propagate_disabled do not reach it.
    if (new_parent->can_set_text) return;
    new_parent->track_child(this);
    // A shim's destructor returns before it destroys its children, so the context is told about
    // them as well.
    if (new_parent->shim) get_current_context().add_loose_element(this);
}

void Element::track_child(Element* child) {
    // Leaving the old list first keeps the child in one list, and a child added twice to the same
    // parent just moves to the end.
    child->untrack();
    children.push_back(child);
    child->tracked_in = this;
}

void Element::untrack() {
    if (tracked_in == nullptr) return;
    std::erase(tracked_in->children, this);
    tracked_in = nullptr;
}

void Element::register_event_listeners(uint32_t mask) {
    // The mask is stored even without an engine element. Ids are appended to listened_events, so
    // earlier listeners have to be removed before another call, as replace_document does.
    events_enabled = mask;
    if (base == nullptr) return;
    // Kept apart from base, so that removal and OnDetach refer to the element that really carries
    // the listeners.
    listened_element = base;
    for (const ListenedEvent& listened : listened_events_by_type) {
        if (!wants(listened.type)) continue;
        for (Rml::EventId id : listened.ids) {
            if (id == Rml::EventId::Invalid) continue;
            base->AddEventListener(id, this);
            listened_events.push_back(id);
        }
    }
    if (wants(EventType::Navigate) || wants(EventType::MenuAction)) {
        base->AddEventListener(Rml::EventId::Keydown, this);
        listened_events.push_back(Rml::EventId::Keydown);
    }
    // Every element listens at least once, so that it hears of its engine
    // element's destruction (OnDetach) even without events of its own.
    base->AddEventListener(Rml::EventId::Unload, this);
    listened_events.push_back(Rml::EventId::Unload);
}

void Element::unregister_event_listeners() {
    // Cleared before the loop because removing a listener calls OnDetach. With listened_element
    // already null that call returns early; otherwise it would take the removal for the element's
    // destruction and swap in the inert one.
    Rml::Element* element = std::exchange(listened_element, nullptr);
    const std::vector<Rml::EventId> events = std::move(listened_events);
    listened_events.clear();
    // With nothing registered the list is empty, so a null element is not touched and a second
    // call is harmless.
    for (Rml::EventId id : events) element->RemoveEventListener(id, this);
}

void Element::OnDetach(Rml::Element* element) {
    if (element == nullptr || element != listened_element) return;  // our own removal
    // The listeners went with the engine element, so both records are emptied and a later
    // unregister has nothing to remove.
    listened_element = nullptr;
    listened_events.clear();
    base = inert_element();
}

// ---- properties and state styles ------------------------------------------

void Element::set_property(Rml::PropertyId property_id, const Rml::Property& property) {
    base->SetProperty(property_id, property);
    Style::set_property(property_id, property);
}

void Element::remove_property(Rml::PropertyId property_id) {
    base->RemoveProperty(property_id);
    Style::remove_property(property_id);
}

void Element::add_style(Style* style, std::string_view name) { add_style(style, {name}); }

// A style with several names applies only while all of them are active, and its counter holds how
// many are not. With two names of which one is active it starts at 1, and enabling the other
// brings it to 0. The pointer is kept without ownership, so the style must outlive the element's
// use of it. Nothing is applied until the next apply_styles.
void Element::add_style(Style* style, std::initializer_list<std::string_view> names) {
    const auto index = static_cast<uint32_t>(styles.size());
    uint32_t inactive = 0;
    for (std::string_view name : names) {
        style_name_index_map.emplace(name, index);
        if (!style_active_set.contains(name)) ++inactive;
    }
    styles.push_back(style);
    styles_counter.push_back(inactive);
}

void Element::set_style_enabled(std::string_view name, bool enable) {
    // A repeated request must stop here, or the counters would be changed twice for one switch and
    // no longer match the active names.
    if (enable == style_active_set.contains(name)) return;
    if (enable) style_active_set.insert(name);
    else style_active_set.erase(name);
    // One name can belong to several styles, so each style index stored under it is adjusted.
    auto [first, last] = style_name_index_map.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (enable) --styles_counter[it->second];
        else ++styles_counter[it->second];
    }
    apply_styles();
}

bool Element::is_style_enabled(std::string_view name) const { return style_active_set.contains(name); }

// The base style goes first and active styles follow in the order they were added, so a later one
// wins on a shared property. Switching a style off removes nothing, so the base style needs a
// value for each property that a state style sets.
void Element::apply_styles() {
    apply_style(this);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles_counter[i] == 0) apply_style(styles[i]);
    }
}

void Element::apply_style(Style* style) {
    for (const auto& [property_id, property] : style->get_properties()) {
        const Rml::Property* current = base->GetLocalProperty(property_id);
        // Equal values are not written again, which spares the engine needless style and layout
        // work.
        if (current == nullptr || !(*current == property)) base->SetProperty(property_id, property);
    }
}

// ---- enabled state --------------------------------------------------------

void Element::set_enabled(bool enable) {
    // Records the element's own wish. Under a disabled parent it takes effect only when that
    // parent is enabled again.
    enabled = enable;
    propagate_disabled(disabled_from_parent);
}

bool Element::is_enabled() const { return !disabled; }

// Combines two inputs: enabled is the element's own setting, disabled the resulting state. A
// disabled parent overrides the setting but does not change it. A child with enabled false
// therefore stays disabled when its parent comes back, as now_disabled is still true and the
// function returns.
void Element::propagate_disabled(bool from_parent) {
    disabled_from_parent = from_parent;
    if (from_parent) {
        // An unchanged state ends the walk, since the children were given this state when it was
        // set.
        if (disabled) return;
        disabled = true;
        base->SetAttribute("disabled", Rml::Variant(true));
    } else {
        const bool now_disabled = !enabled;
        if (disabled == now_disabled) return;
        disabled = now_disabled;
        if (disabled) base->SetAttribute("disabled", Rml::Variant(true));
        else base->RemoveAttribute("disabled");
    }
    // Reached only when the state has really changed, so handlers get one event per change.
    if (wants(EventType::Enable)) handle_event(Event::enable_event(!disabled));
    // Copied: a handler may add or remove children.
    const std::vector<Element*> to_visit = children;
    // Children receive the resulting state, so being disabled higher up carries through all
    // tracked levels.
    for (Element* child : to_visit) child->propagate_disabled(disabled);
}

// ---- children -------------------------------------------------------------

void Element::add_child(Element* child) {
    // Changes only the tracking list; the engine tree and the child's parent pointer stay as they
    // are.
    if (can_set_text) return;
    track_child(child);
    if (shim) get_current_context().add_loose_element(child);
}

// With destroy false the child is only dropped from the list and its engine element stays where it
// is. Returns false when no tracked child has the id.
bool Element::remove_child(ResourceId child, bool destroy) {
    auto found = std::find_if(children.begin(), children.end(),
                              [&](Element* e) { return e->get_resource_id() == child; });
    if (found == children.end()) return false;
    Element* element = *found;
    children.erase(found);
    // Cleared before the destruction, so that the child's untrack does not search a list it has
    // already left.
    element->tracked_in = nullptr;
    if (destroy) get_current_context().destroy_resource(element);
    return true;
}

void Element::clear_children() {
    // Emptied before the loop for the same reason as in the destructor: destroyed children must
    // not alter the list being walked.
    std::vector<Element*> doomed = std::move(children);
    children.clear();
    for (Element* child : doomed) {
        child->tracked_in = nullptr;
        get_current_context().destroy_resource(child);
    }
}

void Element::set_parent(Element* new_parent) {
    // An element without a parent cannot be moved and is left alone.
    if (parent == nullptr) return;
    std::erase_if(parent->children, [&](Element* e) { return e->get_resource_id() == resource_id; });
    // If another element tracks this one, tracked_in is kept, so that track_child can still remove
    // it from that list.
    if (tracked_in == parent) tracked_in = nullptr;
    // RemoveChild hands back ownership, which AppendChild passes to the new parent, so the engine
    // element and its listeners survive the move.
    Rml::ElementPtr moved = parent->base->RemoveChild(base);
    base = new_parent->base->AppendChild(std::move(moved));
    attach_to_parent_lists(new_parent);
}

// ---- text and attributes --------------------------------------------------

void Element::set_text(std::string_view text) {
    // Elements created without can_set_text ignore the call.
    if (!can_set_text) return;
    // Escaped, so that characters with a meaning in RML appear as typed. The text goes through the
    // context's queue and is not written to the engine here.
    detail::current_context().queue_set_text(this, escape_rml(text));
}

void Element::set_text_unsafe(std::string_view text) {
    if (!can_set_text) return;
    // Goes through the same queue but unescaped, so tags in the text take effect.
    detail::current_context().queue_set_text(this, std::string(text));
}

void Element::set_id(const std::string& new_id) {
    id = new_id;
    base->SetId(new_id);
}

void Element::set_attribute(const std::string& name, const std::string& value) {
    base->SetAttribute(name, Rml::Variant(value));
}

void Element::set_src(std::string_view src) { set_attribute("src", std::string(src)); }

// Reads the value attribute and gives an empty string when it is not set.
std::string Element::get_input_text() { return base->GetAttribute<std::string>("value", std::string()); }

void Element::set_input_text(std::string_view text) { set_attribute("value", std::string(text)); }

// ---- geometry, focus and scrolling ----------------------------------------

float Element::get_absolute_left() { return base->GetAbsoluteLeft(); }
float Element::get_absolute_top() { return base->GetAbsoluteTop(); }
float Element::get_offset_left() { return base->GetOffsetLeft(); }
float Element::get_offset_top() { return base->GetOffsetTop(); }
float Element::get_scroll_left() { return base->GetScrollLeft(); }
float Element::get_scroll_top() { return base->GetScrollTop(); }
float Element::get_client_left() { return base->GetClientLeft(); }
float Element::get_client_top() { return base->GetClientTop(); }
float Element::get_client_width() { return base->GetClientWidth(); }
float Element::get_client_height() { return base->GetClientHeight(); }
float Element::get_dp_to_pixel_ratio() { return base->GetDensityIndependentPixelRatio(); }

void Element::focus() { base->Focus(false); }

void Element::blur() { base->Blur(); }

// Sets the automatic tab index and focus that is_focusable tests for, and lets the engine choose
// the neighbour in all four directions.
void Element::enable_focus() {
    set_tab_index_auto();
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_nav_auto(NavDirection::Left);
    set_nav_auto(NavDirection::Right);
}

bool Element::is_focusable() {
    // Computed values come from the engine's last style update, so a property set just now counts
    // only after the next one.
    const Rml::ComputedValues& values = base->GetComputedValues();
    return base->IsVisible() && enabled && values.focus == Rml::Style::Focus::Auto &&
           values.tab_index == Rml::Style::TabIndex::Auto;
}

void Element::scroll_into_view(bool smooth) {
    if (base == nullptr) return;
    Rml::ScrollIntoViewOptions options;
    // Nearest scrolls no further than needed, and not at all if the element is already in view.
    options.vertical = Rml::ScrollAlignment::Nearest;
    options.horizontal = Rml::ScrollAlignment::Nearest;
    options.behavior = smooth ? Rml::ScrollBehavior::Smooth : Rml::ScrollBehavior::Instant;
    // Scrolls all scrollable ancestors, so that an element inside nested scroll boxes becomes
    // visible.
    options.parentage = Rml::ScrollParentage::All;
    base->ScrollIntoView(options);
}

bool Element::is_pseudo_class_set(const std::string& pseudo_class) { return base->IsPseudoClassSet(pseudo_class); }

// ---- updates, callbacks and events ----------------------------------------

void Element::queue_update() { detail::current_context().queue_element_update(resource_id); }

void Element::register_callback(ContextId context, int32_t callback, int32_t userdata) {
    // No check for duplicates: a callback registered twice is queued twice for each event.
    callbacks.push_back(UICallback{context, callback, userdata});
}

// Registered callbacks are only queued here, while process_event runs before this returns.
void Element::handle_event(const Event& e) {
    for (const UICallback& callback : callbacks) queue_ui_callback(resource_id, e, callback);
    process_event(e);
}

void Element::ProcessEvent(Rml::Event& event) {
    // Unload is listened to only so that OnDetach gets called; the event itself carries no work.
    if (event.GetId() == Rml::EventId::Unload) return;
    EventContextScope scope(event.GetTargetElement() ? event.GetTargetElement()->GetOwnerDocument() : nullptr);

    // The events in this first switch are taken in any phase, so a click or key press on a child
    // also reaches an ancestor that listens.
    switch (event.GetId()) {
    case Rml::EventId::Mousedown:
    case Rml::EventId::Mouseup: {
        const Rml::Variant* button = event.GetParameter("button");
        // A missing button parameter reads as -1 and is dropped by the range test.
        const int index = button ? button->Get<int>(-1) : -1;
        if (index >= 0 && index <= 2) {
            handle_event(Event::mouse_button_event(mouse_x(event), mouse_y(event), convert_rml_mouse_button(index),
                                                   event.GetId() == Rml::EventId::Mousedown));
        }
        return;
    }
    case Rml::EventId::Keydown: {
        const int key = event.GetParameter<int>("key_identifier", 0);
        if (wants(EventType::Navigate)) {
            // A key that navigation has used ends here, so neither a Navigate event nor a menu
            // action follows from it.
            if (handle_navigation_event(event)) return;
            switch (key) {
            case Rml::Input::KI_LEFT: handle_event(Event::navigate_event(NavDirection::Left)); break;
            case Rml::Input::KI_UP: handle_event(Event::navigate_event(NavDirection::Up)); break;
            case Rml::Input::KI_RIGHT: handle_event(Event::navigate_event(NavDirection::Right)); break;
            case Rml::Input::KI_DOWN: handle_event(Event::navigate_event(NavDirection::Down)); break;
            default: break;
            }
        }
        if (wants(EventType::MenuAction)) {
            // Keys without a row in the table raise nothing.
            auto found = menu_action_mapping::rml_key_to_action.find(key);
            if (found != menu_action_mapping::rml_key_to_action.end()) {
                handle_event(Event::menu_action_event(found->second.action));
            }
        }
        return;
    }
    case Rml::EventId::Click: handle_event(Event::click_event(mouse_x(event), mouse_y(event))); return;
    case Rml::EventId::Drag:
        handle_event(Event::drag_event(mouse_x(event), mouse_y(event), DragPhase::Move));
        return;
    default: break;
    }

    // The events below count only on the element itself. Mouseover bubbles, so without this test
    // entering a child would read as a new hover on its parent.
    if (event.GetPhase() != Rml::EventPhase::Target) return;
    switch (event.GetId()) {
    case Rml::EventId::Mouseover:
        handle_event(Event::hover_event(true));
        // The handlers have run by now, so the context is looked up afresh and the report skipped
        // if there is none.
        if (const ContextId context = detail::current_context(); !context.is_null()) {
            context.get_root_element()->report_hovered_element(this);
        }
        break;
    case Rml::EventId::Mouseout: handle_event(Event::hover_event(false)); break;
    case Rml::EventId::Focus: {
        handle_event(Event::focus_event(true));
        if (const ContextId context = detail::current_context(); !context.is_null()) {
            Document* root = context.get_root_element();
            // Focus on the document itself is not reported, so last_focused keeps pointing at an
            // element inside it.
            if (root != this) root->report_focused_element();
        }
        break;
    }
    case Rml::EventId::Blur: handle_event(Event::focus_event(false)); break;
    case Rml::EventId::Dragstart:
        handle_event(Event::drag_event(mouse_x(event), mouse_y(event), DragPhase::Start));
        break;
    case Rml::EventId::Dragend:
        handle_event(Event::drag_event(mouse_x(event), mouse_y(event), DragPhase::End));
        break;
    case Rml::EventId::Change:
        // The text is read from the value attribute, so a change on an element without one raises
        // no event.
        if (wants(EventType::Text) && base->HasAttribute("value")) {
            handle_event(Event::text_event(base->GetAttribute<std::string>("value", std::string())));
        }
        break;
    default: break;
    }
}

// ---- values ---------------------------------------------------------------

uint32_t Element::get_input_value_u32() {
    const ElementValue value = get_element_value();
    if (const auto* u = std::get_if<uint32_t>(&value)) return *u;
    double v = 0.0;
    if (const auto* f = std::get_if<float>(&value)) v = *f;
    else if (const auto* d = std::get_if<double>(&value)) v = *d;
    else return 0;
    // Converting NaN or a value past the 32-bit range would be undefined:
    // such a value reads as no value.
    const double truncated = std::trunc(v);
    // Written as a negated range test because NaN fails both comparisons and so takes the return.
    if (!(truncated >= 0.0 && truncated <= 4294967295.0)) return 0;
    return static_cast<uint32_t>(truncated);
}

float Element::get_input_value_float() {
    const ElementValue value = get_element_value();
    // Above 16777216 a float cannot hold each integer: 16777217 becomes 16777216.
    if (const auto* u = std::get_if<uint32_t>(&value)) return static_cast<float>(*u);
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<float>(*d);
    return 0.0f;
}

// A double holds each 32-bit integer and each float exactly, so no conversion here loses digits.
double Element::get_input_value_double() {
    const ElementValue value = get_element_value();
    if (const auto* u = std::get_if<uint32_t>(&value)) return *u;
    if (const auto* f = std::get_if<float>(&value)) return *f;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return 0.0;
}

// ---- select controls ------------------------------------------------------

Element* Element::select_add_option(std::string_view text, std::string_view value) {
    // Returns null for other tags, so the caller has to check before using the option.
    if (base->GetTagName() != "select") return nullptr;
    // Created with can_set_text on, as set_text below would otherwise be ignored.
    Element* option = get_current_context().create_element<Element>(this, 0u, "option", true);
    option->set_text(text);
    option->set_attribute("value", std::string(value));
    return option;
}

void Element::select_set_selection(std::string_view value) {
    // Does nothing when the engine element is not a select control.
    if (auto* select = dynamic_cast<Rml::ElementFormControlSelect*>(base)) select->SetValue(std::string(value));
}

// Looks at direct children only, including those the engine generates for a control, and returns
// the first match. The result is a shim, so letting it go leaves the engine element alone. Throws
// when nothing matches, so it suits only tags known to exist.
Element Element::get_element_with_tag_name(std::string_view tag) {
    const int count = base->GetNumChildren(true);
    for (int i = 0; i < count; ++i) {
        Rml::Element* child = base->GetChild(i);
        if (child->GetTagName() == tag) return Element(ResourceId{0}, child);
    }
    throw std::runtime_error("Select element has no child with the specified tag name");
}

// ---- navigation containers ------------------------------------------------

void Element::set_as_navigation_container(NavigationType type) {
    is_navigation_container = true;
    nav_type = type;
    // Registers with the nearest container above as it stands now, so outer containers have to be
    // set up before inner ones. Each call adds an entry, so it should be made once per element.
    if (Element* container = get_nav_parent()) container->nav_children.push_back(this);
}

void Element::set_nav_wrapping(bool wrapping) { nav_wrapping = wrapping; }

void Element::set_as_primary_focus(bool primary) { is_primary_focus = primary; }

Element* Element::get_nav_parent() const {
    // Starts at the parent, so an element that is a container itself does not find itself. Returns
    // null at the outermost one.
    for (Element* e = parent; e != nullptr; e = e->parent) {
        if (e->is_navigation_container) return e;
    }
    return nullptr;
}

}  // namespace zarnetui
