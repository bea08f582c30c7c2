// Modals: full-window dialogs that each live alone in a UI context of their
// own. `Modal` builds the dimmed backdrop (`ModalOverlay`), a centred frame
// with a header row and a body, and a footer bar listing the menu actions the
// dialog answers to, each with the glyphs bound to it for the current player.
// `TabbedModal` adds a tab strip in the header and shows one tab's contents
// at a time, with a veto hook before a tab is left.
//
// Modal code runs on the UI thread with the modal's context open, except
// `open` and `close`, which any thread may call: they open the modal's
// context themselves (closing the caller's for the time) and show or hide it
// under the UI lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarnetui/ui_element.hpp"

namespace zarnetui {

class ConfigHeaderFooter;
class TabSet;
class Modal;

enum class ModalType : uint32_t { Fullscreen = 0, Compact = 1 };

// The backdrop of a modal; it handles no events itself.
class ModalOverlay : public Element {
public:
    ModalOverlay(ResourceId resource_id, Element* parent, Modal* modal);
    std::string_view get_type_name() override { return "ModalOverlay"; }
    Modal* get_modal() const { return modal; }

private:
    Modal* modal;
};

struct MenuActionCallback {
    std::function<void()> callback;
    // Shown in the footer; empty keeps the action working but unlisted.
    std::string label;
};

class Modal : public Element {
public:
    Modal(ResourceId resource_id, Element* parent, ModalType type);

    // A new context holding a new modal; the calling thread must have no
    // context open.
    static Modal* create_modal(ModalType type);

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "Modal"; }
    virtual bool open();
    // False when the modal stays open (a tab vetoed it).
    virtual bool close();

    // Stores or replaces the action's entry (the callback must not be empty).
    void set_menu_action_callback(MenuAction action, std::function<void()> callback, std::string label);
    void remove_menu_action_callback(MenuAction action);
    void set_on_close_callback(std::function<void()> callback);
    // Rebuilds the footer bar for the current input device and profile.
    void render_menu_actions();

    bool get_is_open() const { return is_open; }
    ContextId get_context() const { return context; }
    ConfigHeaderFooter* get_header() const { return header; }
    Element* get_body() const { return body; }
    Element* get_frame() const { return frame; }
    ModalOverlay* get_overlay() const { return overlay; }
    // Null until the first render_menu_actions.
    Element* get_menu_action_bar() const { return menu_action_bar; }
    ModalType get_modal_type() const { return type; }

protected:
    // Builds a modal of type T in a new context (T derives from Modal).
    template <typename T>
    static T* create_in_new_context(ModalType type);
    // The device and profile whose bindings the footer shows (Count, -1: none).
    static void footer_input(zarnetinput::InputDevice& device, int& profile);

    bool is_open = false;
    Element* frame = nullptr;
    ConfigHeaderFooter* header = nullptr;
    ModalOverlay* overlay = nullptr;
    Element* body = nullptr;
    Element* menu_action_bar = nullptr;
    ModalType type;
    std::function<void()> on_close_callback;
    std::unordered_map<MenuAction, MenuActionCallback> menu_action_callbacks;
    int32_t last_input_device = static_cast<int32_t>(zarnetinput::InputDevice::COUNT);
    int32_t last_input_profile = -1;
    ContextId context;
};

enum class TabCloseContext : uint32_t { TabChange = 0, ModalClose = 1 };

struct TabCallbacks {
    // Fills the body when the tab becomes the rendered one (required).
    std::function<void(ContextId, Element*)> create_contents;
    // Asked before the tab is left; false keeps it.
    std::function<bool(TabCloseContext)> can_close;
    std::function<void(TabCloseContext)> on_close;
};

class TabContext {
public:
    TabContext() = default;
    TabContext(std::string name, std::string id, TabCallbacks callbacks)
        : name(std::move(name)), id(std::move(id)), callbacks(std::move(callbacks)) {}
    TabContext(const TabContext&) = default;
    TabContext& operator=(const TabContext&) = default;
    TabContext(TabContext&&) = default;
    TabContext& operator=(TabContext&&) = default;
    virtual ~TabContext() = default;

    std::string name;
    std::string id;
    TabCallbacks callbacks;
};

class TabbedModal : public Modal {
public:
    TabbedModal(ResourceId resource_id, Element* parent, ModalType type);

    static TabbedModal* create_modal(ModalType type);

    void process_event(const Event& e) override;
    std::string_view get_type_name() override { return "TabbedModal"; }
    bool open() override;
    bool close() override;
    // The program is ending: while open, the current tab is told the modal
    // closes (its `on_close`) without being asked first, so nothing prompts;
    // the modal stays shown for the frames left.
    void close_for_quit();

    void add_tab(const std::string& name, const std::string& id, std::function<void(ContextId, Element*)> create_contents,
                 std::function<bool(TabCloseContext)> can_close = {},
                 std::function<void(TabCloseContext)> on_close = {});
    void add_tab(TabContext&& tab);
    void set_selected_tab(int index);
    void set_selected_tab(const std::string& id);
    void set_tab_visible(const std::string& id, bool visible);
    // -1 or +1: the next visible tab that way, focused unless a tab vetoed.
    void navigate_tab_direction(int direction);
    // The tab-switch rule, reached through the tab set's change callback.
    void on_tab_change(int index);

    int get_current_tab() const { return current_tab; }
    int get_rendered_tab() const { return rendered_tab; }
    TabSet* get_tab_set() const { return tab_set; }

protected:
    void initialize_tab(TabContext& tab);
    bool valid_tab(int index) const { return index >= 0 && index < static_cast<int>(tabs.size()); }

    std::vector<TabContext> tabs;
    TabSet* tab_set = nullptr;
    int rendered_tab = -1;
    int current_tab = -1;
};

// Runs `f` with `context` open on the calling thread under the UI lock: the
// thread's own open context, if another, is closed for the time and reopened.
void run_in_context(ContextId context, const std::function<void()>& f);

}  // namespace zarnetui
