// Elements: the widget base of the UI, and the UI's own events.
//
// An Element is a Style that drives one engine element. It creates that
// element from a tag in the document of the context open on the calling
// thread, attaches it under its parent's engine element, keeps a list of its
// child elements (so destroying it destroys them through the context), applies
// state styles ("hover", "focus", "disabled", ...) over its own properties,
// propagates its enabled state down the subtree and turns engine events into
// `Event` records: first queued for the mod callbacks registered on it, then
// handed to the virtual `process_event`.
//
// Every element is a resource of its context: make it with
// `ContextId::create_element<T>(parent, ...)` and destroy it with
// `ContextId::destroy_resource` or through its parent. Elements are used only
// on the thread that has their context open.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <SDL2/SDL_keycode.h>
#include <zrml/Element.h>
#include <zrml/Event.h>
#include <zrml/Input.h>

#include "zarnetinput/input_types.hpp"
#include "zarnetui/ui_style.hpp"

namespace zarnetui {

enum class EventType : uint32_t {
    None = 0,
    Click = 1,
    Focus = 2,
    Hover = 3,
    Enable = 4,
    Drag = 5,
    Text = 6,
    Update = 7,
    Navigate = 8,
    MouseButton = 9,
    MenuAction = 10,
    Count,
};

// The event mask of a set of event types.
template <typename... T>
constexpr uint32_t Events(T... types) {
    return ((1u << static_cast<uint32_t>(types)) | ... | 0u);
}

enum class DragPhase : uint32_t { None = 0, Start = 1, Move = 2, End = 3 };

enum class MenuAction : uint32_t { None = 0, Accept = 1, Apply = 2, Back = 3, Toggle = 4, TabLeft = 5, TabRight = 6 };

// Pointer positions are in pixels.
struct EventClick {
    float x;
    float y;
};
struct EventFocus {
    bool active;
};
struct EventHover {
    bool active;
};
struct EventEnable {
    bool active;  // true when the element became enabled
};
struct EventDrag {
    float x;
    float y;
    DragPhase phase;
};
struct EventText {
    std::string text;
};
struct EventNavigate {
    NavDirection direction;
};
struct EventMouseButton {
    float x;
    float y;
    uint32_t button;  // 0 left, 1 right, 2 middle
    bool pressed;
};
struct EventMenuAction {
    MenuAction action;
};

struct Event {
    EventType type = EventType::None;
    std::variant<EventClick, EventFocus, EventHover, EventEnable, EventDrag, EventText, EventNavigate,
                 EventMouseButton, EventMenuAction, std::monostate>
        variant = std::monostate{};

    static Event click_event(float x, float y) { return {EventType::Click, EventClick{x, y}}; }
    static Event focus_event(bool active) { return {EventType::Focus, EventFocus{active}}; }
    static Event hover_event(bool active) { return {EventType::Hover, EventHover{active}}; }
    static Event enable_event(bool active) { return {EventType::Enable, EventEnable{active}}; }
    static Event drag_event(float x, float y, DragPhase phase) { return {EventType::Drag, EventDrag{x, y, phase}}; }
    static Event text_event(const std::string& text) { return {EventType::Text, EventText{text}}; }
    static Event update_event() { return {EventType::Update, std::monostate{}}; }
    static Event navigate_event(NavDirection direction) { return {EventType::Navigate, EventNavigate{direction}}; }
    static Event mouse_button_event(float x, float y, uint32_t button, bool pressed) {
        return {EventType::MouseButton, EventMouseButton{x, y, button, pressed}};
    }
    static Event menu_action_event(MenuAction action) { return {EventType::MenuAction, EventMenuAction{action}}; }
};

// The engine's mouse button index as a UI button: 0-2 unchanged, anything else 3.
uint32_t convert_rml_mouse_button(int button);

// A mod callback on an element: the context to open while it runs, the
// console address of the mod's function and a console address handed back to it.
struct UICallback {
    ContextId context;
    int32_t callback;
    int32_t userdata;
};

// The keys that act as menu actions.
namespace menu_action_mapping {
struct MenuActionMapping {
    MenuAction action;
    zarnetinput::GameInput input;
    SDL_Keycode sdl_key;
    Rml::Input::KeyIdentifier rml_key;
};
// Return, F, F15, Escape, F16 and F17 (F15-F17 stand for Back, TabLeft and TabRight).
extern const std::unordered_map<int, MenuActionMapping> rml_key_to_action;
// The action of an engine key; None for keys not in the map.
MenuAction menu_action_from_rml_key(Rml::Input::KeyIdentifier key);
// The menu game input of an action; GameInput::COUNT ("no input") for others.
zarnetinput::GameInput game_input_from_menu_action(MenuAction action);
// True for the scancodes of the substitute keys F15, F16 and F17 (106-108):
// keyboard bindings to them are never shown as keys.
bool is_sdl_input_fake_mapped(int scancode);
}  // namespace menu_action_mapping

inline constexpr std::string_view hover_state = "hover";
inline constexpr std::string_view focus_state = "focus";
inline constexpr std::string_view disabled_state = "disabled";
inline constexpr std::string_view checked_state = "checked";

// The kind of a navigation container (directional focus navigation).
enum class NavigationType : uint32_t { Auto = 1, Vertical = 2, Horizontal = 3, VerticalGrid = 4, HorizontalGrid = 5 };

// A value widget's value.
using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

// Escapes text for markup: newline becomes a line break, and " & < > their entities.
std::string escape_rml(std::string_view text);

class Element : public Style, public Rml::EventListener {
public:
    // Creates an engine element of `tag` in the open context's document and
    // attaches it under `parent` (none: it stays unattached). `events_enabled`
    // is a mask of EventTypes (see Events). Children of an element with
    // `can_set_text` are not tracked, since its text replaces them.
    Element(ResourceId resource_id, Element* parent, uint32_t events_enabled = 0, std::string tag = "div",
            bool can_set_text = false);
    // An element without parent (picks this constructor over the wrapping one).
    Element(ResourceId resource_id, std::nullptr_t, uint32_t events_enabled = 0, std::string tag = "div",
            bool can_set_text = false)
        : Element(resource_id, static_cast<Element*>(nullptr), events_enabled, std::move(tag), can_set_text) {}
    // Wraps an engine element owned elsewhere (a shim): no listeners, no properties.
    Element(ResourceId resource_id, Rml::Element* wrapped);
    ~Element() override;

    void set_property(Rml::PropertyId property_id, const Rml::Property& property) override;
    void remove_property(Rml::PropertyId property_id) override;
    bool is_element() const override { return true; }

    // Arrow-key navigation handled by the element itself; true consumes the key.
    virtual bool handle_navigation_event(Rml::Event& event) { return false; }
    // The engine listener: translates engine events (see the class comment).
    void ProcessEvent(Rml::Event& event) override;
    // The engine destroyed this element's engine element (an ancestor went):
    // from now on the element drives an inert stand-in.
    void OnDetach(Rml::Element* element) override;
    // What a widget does with an event; nothing by default.
    virtual void process_event(const Event& e) {}
    virtual ElementValue get_element_value() { return std::monostate{}; }
    virtual void set_input_value(const ElementValue& value) {}
    // The class name, used in element ids ("Element", "Button", ...).
    virtual std::string_view get_type_name() { return "Element"; }
    // Queues the escaped text as this element's content (only with can_set_text).
    virtual void set_text(std::string_view text);

    // Children.
    void add_child(Element* child);
    bool remove_child(ResourceId child, bool destroy = true);
    void clear_children();
    void set_parent(Element* new_parent);
    Element* get_parent() const { return parent; }
    const std::vector<Element*>& get_children() const { return children; }

    // State styles: a style registered under several names applies while all
    // of them are enabled; later registrations win.
    void add_style(Style* style, std::string_view name);
    void add_style(Style* style, std::initializer_list<std::string_view> names);
    void set_style_enabled(std::string_view name, bool enabled);
    bool is_style_enabled(std::string_view name) const;
    void apply_styles();
    void apply_style(Style* style);

    // Enabled state: disabling an element disables its subtree.
    void set_enabled(bool enabled);
    bool is_enabled() const;
    void propagate_disabled(bool disabled_from_parent);

    // Text and attributes.
    void set_text_unsafe(std::string_view text);
    void set_id(const std::string& id);
    const std::string& get_id() const { return id; }
    void set_attribute(const std::string& name, const std::string& value);
    void set_src(std::string_view src);
    std::string get_input_text();
    void set_input_text(std::string_view text);

    // Geometry, pixels.
    float get_absolute_left();
    float get_absolute_top();
    float get_offset_left();
    float get_offset_top();
    float get_scroll_left();
    float get_scroll_top();
    float get_client_left();
    float get_client_top();
    float get_client_width();
    float get_client_height();
    float get_dp_to_pixel_ratio();

    // Focus and scrolling.
    void focus();
    void blur();
    // tab-index auto, focus auto, then nav auto up, down, left and right.
    void enable_focus();
    // Visible, own flag enabled, computed focus and tab-index auto.
    bool is_focusable();
    void scroll_into_view(bool smooth = false);
    bool is_pseudo_class_set(const std::string& pseudo_class);

    // Asks the open context to deliver an Update to this element at the next frame.
    void queue_update();
    // Adds a mod callback; each event this element handles is queued for it.
    void register_callback(ContextId context, int32_t callback, int32_t userdata);
    // Queues the event for every mod callback, then calls process_event.
    void handle_event(const Event& e);

    uint32_t get_input_value_u32();
    float get_input_value_float();
    double get_input_value_double();

    // Select controls (tag "select"; other elements ignore these).
    Element* select_add_option(std::string_view text, std::string_view value);
    void select_set_selection(std::string_view value);
    // A wrapper (id 0, shim) around the first engine child of this element,
    // non-DOM children included, whose tag is `tag`. Throws std::runtime_error
    // when there is none.
    Element get_element_with_tag_name(std::string_view tag);

    // Navigation containers (directional focus navigation).
    void set_as_navigation_container(NavigationType type);
    void set_nav_wrapping(bool wrapping);
    void set_as_primary_focus(bool primary = true);
    // The nearest ancestor that is a navigation container, or null.
    Element* get_nav_parent() const;
    bool get_is_navigation_container() const { return is_navigation_container; }
    NavigationType get_nav_type() const { return nav_type; }
    bool get_nav_wrapping() const { return nav_wrapping; }
    bool get_is_primary_focus() const { return is_primary_focus; }
    // The container's navigation list as the last arrow key built it.
    const std::vector<Element*>& get_nav_children() const { return nav_children; }
    // Appends to `out`'s navigation list the visible, enabled descendants
    // with focus auto, in tree order: those with tab-index auto themselves,
    // the subtrees of the others. Container flags are ignored.
    void get_all_focusable_children(Element* out);
    // Builds `container`'s navigation list from this element's subtree: the
    // focusable elements and non-empty sub-containers down to the next
    // container, in tree order; `keep` (the focused element) is always listed.
    void build_navigation(Element* container, Element* keep);

    Rml::Element* get_rml_element() const { return base; }
    uint32_t get_events_enabled() const { return events_enabled; }
    const std::string& get_debug_name() const { return debug_name; }

protected:
    void register_event_listeners(uint32_t events_enabled);
    void unregister_event_listeners();
    bool wants(EventType type) const { return (events_enabled >> static_cast<uint32_t>(type)) & 1u; }

    Rml::Element* base = nullptr;
    Rml::ElementPtr base_owning;
    uint32_t events_enabled = 0;
    std::vector<Style*> styles;
    std::vector<uint32_t> styles_counter;
    std::unordered_set<std::string_view> style_active_set;
    std::unordered_multimap<std::string_view, uint32_t> style_name_index_map;
    std::vector<UICallback> callbacks;
    Element* parent = nullptr;
    std::vector<Element*> children;
    std::string id;
    std::string debug_name;
    bool shim = false;
    bool enabled = true;
    bool disabled = false;
    bool disabled_from_parent = false;
    bool can_set_text = false;
    bool is_navigation_container = false;
    bool nav_wrapping = false;
    NavigationType nav_type = NavigationType::Auto;
    bool is_primary_focus = false;
    std::vector<Element*> nav_children;

private:
    friend struct ZarnetNav;
    friend class Document;
    // Registers this element with `new_parent` as construction does.
    void attach_to_parent_lists(Element* new_parent);
    // Appends `child` to this element's list of children.
    void track_child(Element* child);
    // Takes this element out of the list that tracks it, if any.
    void untrack();
    // The element whose `children` holds this one; kept exact so that an
    // element destroyed on its own never stays in a list.
    Element* tracked_in = nullptr;
    std::vector<Rml::EventId> listened_events;
    Rml::Element* listened_element = nullptr;
};

}  // namespace zarnetui
