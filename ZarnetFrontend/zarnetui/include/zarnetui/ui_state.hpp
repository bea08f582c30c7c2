// The UI state: the UI lock, the render hooks the renderer calls, the list
// of shown contexts, the input mode, and the small services other parts call
// (error message box, documents, images, window size, quit prompt).
//
// The renderer draws the UI over every presented frame through three hooks:
// init (once, when the GPU device exists: sets up the document engine, its
// context "main", fonts and the menus), draw (per frame on the present
// thread: events, menu navigation, updates and drawing of the shown
// contexts) and deinit (shutdown).
//
// The UI lock is recursive and guards everything that touches the document
// engine, which has no locks of its own: opening a context takes it (before
// the context's own mutex), and the draw hook holds it for its whole frame.
// show_context and hide_context close the calling thread's open context
// first and reopen it afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zrml/Factory.h>

#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_context.hpp"

struct SDL_Window;

namespace Rml {
class Context;
class ElementDocument;
class Event;
}  // namespace Rml

namespace zarnetui {

// A recursive mutex that knows whether the calling thread holds it.
class UiMutex {
public:
    void lock();
    bool try_lock();
    void unlock();
    bool held_by_this_thread() const;
    // Threads blocked in lock() at this moment.
    int waiting_threads() const { return waiting_.load(); }

private:
    std::mutex mutex_;
    std::atomic<int> waiting_{0};
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // written only by the owner
};

// The UI lock.
UiMutex& ui_state_mutex();

// A new empty engine document with the tag "body" in the engine context
// "main", under the UI lock; null when that context does not exist yet.
Rml::ElementDocument* create_empty_document();
// The document of a markup file, under the UI lock; null when it cannot be read.
Rml::ElementDocument* load_document(const std::filesystem::path& path);

// The program's primary font: its file (an asset name) and family name. The
// port records them at start-up, before the UI is set up; the base style
// sheet names the family.
void register_primary_font(const std::string& font_file, const std::string& family);
// Empty until registered.
const std::string& get_primary_font();
const std::string& get_primary_font_family();
// A font file (asset name) loaded after the primary font.
void register_extra_font(const std::string& font_file);

// ---- set-up -----------------------------------------------------------------

// The game window, stored by the port when it creates it (main thread,
// before the renderer starts). The UI's system interface, mouse scaling and
// get_window_size use it; null in tests without a window.
void set_window(SDL_Window* window);
SDL_Window* get_window();

// What the UI state calls in parts built above it (launcher, prompts,
// player assignment, settings), filled by the port before the init hook.
// Null entries are skipped, or read as false / no context.
struct MenuHooks {
    void (*init_launcher_menu)() = nullptr;
    ContextId (*get_launcher_context_id)() = nullptr;
    // Runs the launcher's per-frame action; the caller has no context open.
    void (*update_launcher_menu)() = nullptr;
    void (*init_prompt_context)() = nullptr;
    void (*init_assign_players_modal)() = nullptr;
    void (*init_config_modal)() = nullptr;
    ContextId (*get_config_context_id)() = nullptr;
    void (*open_config)() = nullptr;
    bool (*background_input_enabled)() = nullptr;
    bool (*debug_mode_enabled)() = nullptr;
};
void set_menu_hooks(const MenuHooks& hooks);
const MenuHooks& get_menu_hooks();

// The clock of key repeat, in microseconds of a steady clock (tests inject
// one; null restores the steady clock).
void set_ui_clock(int64_t (*now_microseconds)());
int64_t ui_clock_now();

// ---- render hooks -------------------------------------------------------------

// Hands the three hooks to the renderer (through the renderer services).
void set_render_hooks();
// Creates the UI state (engine, context "main" sized to the window, fonts
// from the assets folder) and then the menus: styling with "zarnet.rcss",
// launcher, prompt context, player assignment, settings. Throws
// std::runtime_error without a registered primary font, or when the UI's
// drawing objects cannot be made.
void init_hook(orvane::RenderInterface* render_interface, orvane::RenderDevice* device);
// The size of a dp on a framebuffer of this size, in pixels: one pixel at a
// height of 1080, or at a width of 1440 on a framebuffer narrower than 4:3,
// so the menus (laid out for 4:3 and wider) keep their layout in a narrow or
// tall window, scaled down as a whole.
float dp_ratio(int width, int height);
// One frame: input, menu navigation, updates and drawing of the shown
// contexts into `framebuffer` (bound by the caller) on `command_list`.
void draw_hook(orvane::RenderCommandList* command_list, orvane::RenderFramebuffer* framebuffer);
// Destroys every context, then the engine and the UI state.
void deinit_hook();
// True between the init and deinit hooks.
bool ui_state_exists();
// True from the start of the deinit hook until the next init hook: the menus
// are going, and a quit's last steps leave them alone (a lost display's
// handler can run inside the teardown, on its thread).
bool ui_tearing_down();

// ---- shown contexts (each takes the UI lock) ----------------------------------

// Shows the context's document on top; `name` is not used.
void show_context(ContextId id, std::string_view name);
// Hides it; when it was the topmost context that captures the mouse, focus
// returns to the next such context's last focused (or autofocus) element.
void hide_context(ContextId id);
// Hides every shown document and empties the list (no message, no focus change).
void hide_all_contexts();
bool is_context_shown(ContextId id);
bool is_any_context_shown();
// Some shown context captures input (the game then sees no buttons) / the mouse.
bool is_context_capturing_input();
bool is_context_capturing_mouse();
// The shown context on top holds a text field that can take the keyboard
// (any thread; takes the UI's lock). It is so from the moment the context is
// shown, before any frame of it is drawn. The host keeps SDL's text input on
// only then: while it is on, SDL hands every key to the input method first,
// which keeps letters for its compositions.
bool text_field_shown();
// An input method's composition in a text field ends there now: its text is
// typed into the field (any thread; takes the UI's lock). Called before a
// page's values are stored as it closes, and as the program quits.
void end_composition();

// ---- input mode ------------------------------------------------------------------

// Whether the mouse cursor should show (atomic; the input pump reads it).
bool get_cursor_visible();
void set_cursor_visible(bool visible);
// Switches to mouse mode at once.
void activate_mouse();
// The last navigation input came from a controller.
bool get_cont_active();
void set_cont_active(bool active);

// ---- services -----------------------------------------------------------------------

// Shows an error message box titled with the program name on the main
// thread and prints "[ERROR] <text>" on standard output; returns at once.
void message_box(const char* text);
// Image bytes for the engine under a source name; the texture is made on
// the present thread when a document first shows it. False when there is no
// UI or the image is refused (raw pixels must cover width x height x 4).
bool queue_image_from_bytes_file(const std::string& src, const std::vector<char>& bytes);
bool queue_image_from_bytes_rgba32(const std::string& src, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height);
// Releases the engine's texture of that source (it loads again when shown).
void release_image(const std::string& src);
// The window's size in pixels (0, 0 without a window).
void get_window_size(int& width, int& height);
// Asks whether to quit the running game (a choice prompt: "Quit" quits in
// order, "Cancel" does nothing). Without the prompt it quits at once.
void open_quit_game_prompt();

// ---- event attributes in documents ------------------------------------------------

using UiEventHandler = std::function<void(const std::string& parameter, Rml::Event& event)>;

// Makes the listeners of "on<event>" attributes: the value's text before its
// first colon names a registered handler, which gets the rest (colon
// included) as its parameter. One listener per distinct value.
class UiEventListenerInstancer : public Rml::EventListenerInstancer {
public:
    ~UiEventListenerInstancer() override;
    Rml::EventListener* InstanceEventListener(const std::string& value, Rml::Element* element) override;

private:
    friend void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler);
    std::map<std::string, UiEventHandler> handlers;
    std::map<std::string, std::unique_ptr<Rml::EventListener>> listeners;
};
void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler);

}  // namespace zarnetui
