/*
 * Holds the UI's global state and the three hooks that the renderer calls to build, draw and tear
 * it down. init_hook creates the UIState, which starts the Rml engine; draw_hook then handles
 * input, runs queued context updates and renders the shown contexts; deinit_hook undoes it all.
 * One recursive lock guards that state, and shown_contexts lists the visible contexts from back to
 * front. The window, fonts and menu hooks have to be registered before init_hook runs, since it
 * reads them.
 */
#include "zarnetui/ui_state.hpp"

#include <SDL.h>
#include <zrml/Core.h>
#include <zrml/RmlSDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/ui_context_internal.hpp"
#include "core/ui_state_internal.hpp"
#include "velmoor/game_status.hpp"
#include "zarnetui/base_rcss.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_color_hack.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_rml_elements.hpp"

namespace zarnetui {

// A recursive lock: a thread that already owns it just raises depth_, so public functions can call
// one another while holding it. Two locks need two unlocks before another thread gets in.
void UiMutex::lock() {
    if (held_by_this_thread()) {
        ++depth_;
        return;
    }
    // Trying first means waiting_ counts only threads that really have to block, not those that
    // get the mutex at once.
    if (!mutex_.try_lock()) {
        ++waiting_;
        mutex_.lock();
        --waiting_;
    }
    // Relaxed order is enough, because a thread needs only to recognise its own id here; the mutex
    // itself orders the data it guards.
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
}

// Follows the same rules as lock but gives up at once when another thread owns the mutex, and such
// a failed try does not show in waiting_.
bool UiMutex::try_lock() {
    if (held_by_this_thread()) {
        ++depth_;
        return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void UiMutex::unlock() {
    if (--depth_ > 0) return;
    // The owner is cleared while the mutex is still held. Done after the unlock, it could wipe out
    // the id that the next owner has just stored.
    owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
}

// Only the owner ever stores its own id, so another thread never sees its id here.
bool UiMutex::held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

UiMutex& ui_state_mutex() {
    // Never destroyed: threads may still take it while the process exits.
    static UiMutex* mutex = new UiMutex;
    return *mutex;
}

// Returns null while the context "main" does not exist, that is, before the UIState constructor
// has made it. Callers have to check.
Rml::ElementDocument* create_empty_document() {
    // Engine calls need the UI lock: init_hook installs a thread check that asks whether the
    // calling thread holds it.
    std::lock_guard lock(ui_state_mutex());
    Rml::Context* context = Rml::GetContext("main");
    return context ? context->CreateDocument("body") : nullptr;
}

Rml::ElementDocument* load_document(const std::filesystem::path& path) {
    std::lock_guard lock(ui_state_mutex());
    Rml::Context* context = Rml::GetContext("main");
    return context ? context->LoadDocument(path.string()) : nullptr;
}

namespace {
std::string primary_font;
std::string primary_font_family;
std::vector<std::string> extra_fonts;
}  // namespace

// Just remembers the names. The face is loaded by the UIState constructor, which throws if no
// primary font is set, so call this before init_hook. A second call replaces the first.
void register_primary_font(const std::string& font_file, const std::string& family) {
    primary_font = font_file;
    primary_font_family = family;
}

const std::string& get_primary_font() { return primary_font; }
const std::string& get_primary_font_family() { return primary_font_family; }

// Extra fonts are loaded after the primary one, in the order they were registered.
void register_extra_font(const std::string& font_file) { extra_fonts.push_back(font_file); }


// ---- globals ----------------------------------------------------------------------

namespace {

SDL_Window* game_window = nullptr;
MenuHooks menu_hooks;
std::unique_ptr<UIState> ui_state;
bool tearing_down = false;  // under the UI lock
// Atomic so that the cursor state can be read and set without the UI lock.
std::atomic<bool> cursor_enabled{true};
// Null means the steady clock is used.
std::atomic<int64_t (*)()> ui_clock{nullptr};
// The background-input setting the draw hook last applied (-1: none yet).
int background_input_applied = -1;

int64_t steady_microseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `f` with the calling thread's open context closed, reopening it after.
template <typename F>
void with_own_context_closed(F&& f) {
    // A null id means the thread had no context open, and then nothing is reopened.
    const ContextId closed = try_close_current_context();
    // Reopening sits in a destructor so that it also happens when f returns early or throws.
    // hide_context relies on the closing, as it opens another context inside f.
    struct Reopen {
        ContextId id;
        ~Reopen() {
            if (!id.is_null()) id.open();
        }
    } reopen{closed};
    f();
}

std::filesystem::path asset(const std::string& name) { return file::get_asset_path(name.c_str()); }

void load_font(const std::string& name, bool fallback) {
    // A missing face is logged by the engine and the UI goes on without it.
    Rml::LoadFontFace(asset(name).string(), fallback);
}

}  // namespace

void set_window(SDL_Window* window) { game_window = window; }
SDL_Window* get_window() { return game_window; }

void set_menu_hooks(const MenuHooks& hooks) { menu_hooks = hooks; }
const MenuHooks& get_menu_hooks() { return menu_hooks; }

void set_ui_clock(int64_t (*now_microseconds)()) { ui_clock.store(now_microseconds); }

int64_t ui_clock_now() {
    // Read once into a local, so the null check and the call see the same pointer even if
    // set_ui_clock changes it in between.
    int64_t (*clock)() = ui_clock.load();
    return clock != nullptr ? clock() : steady_microseconds();
}

// Takes no lock, so the pointer is good only while the caller holds the UI lock; init_hook and
// deinit_hook destroy the state under it.
UIState* current_ui_state() { return ui_state.get(); }

bool ui_state_exists() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state != nullptr;
}

// Stays true after deinit_hook has finished, until init_hook clears it.
bool ui_tearing_down() {
    std::lock_guard lock(ui_state_mutex());
    return tearing_down;
}

// ---- construction ---------------------------------------------------------------

UIState::UIState(SDL_Window* window, orvane::RenderInterface* render_interface, orvane::RenderDevice* device)
    : window(window) {
    // The engine runs on the present thread; SDL calls it makes go to the main thread.
    system_interface = std::make_unique<RmlSDL::SystemInterface_SDL>(
        window, [](std::function<void()> work) { file::dispatch_on_ui_thread(std::move(work)); },
        detail::paste_clipboard());
    this->render_interface.init(render_interface, device);
    // Rml needs its system and render interfaces in place before Initialise, and the custom
    // elements and the context come after it.
    Rml::SetSystemInterface(system_interface.get());
    Rml::SetRenderInterface(this->render_interface.get_rml_interface());
    Rml::Factory::RegisterEventListenerInstancer(&instancer);
    Rml::Initialise();
    register_custom_elements();
    apply_color_hack();
    // The context gets at least 1 by 1 pixels, both without a window and when the window reports a
    // size of 0. draw_hook sets the real size later.
    int width = 1, height = 1;
    if (window != nullptr) SDL_GetWindowSizeInPixels(window, &width, &height);
    context = Rml::CreateContext("main", {std::max(width, 1), std::max(height, 1)});
    // Throwing from here on leaves a started engine behind, which the catch block in init_hook
    // shuts down.
    if (context == nullptr) throw std::runtime_error("The UI's document context \"main\" could not be created");
    Rml::Debugger::Initialise(context);
    // The only face loaded as a fallback, used for characters that the chosen font lacks.
    load_font("NotoEmoji-Regular.ttf", true);
    load_font("promptfont/promptfont.ttf", false);
    if (primary_font.empty()) {
        throw std::runtime_error("No primary font was registered with zarnetui::register_primary_font");
    }
    load_font(primary_font, false);
    for (const std::string& font : extra_fonts) load_font(font, false);
}

UIState::~UIState() {
    if (paste_waiting) detail::forget_paste(*paste_waiting);
}

void init_hook(orvane::RenderInterface* render_interface, orvane::RenderDevice* device) {
    {
        std::lock_guard lock(ui_state_mutex());
        Rml::SetThreadCheck([] { return ui_state_mutex().held_by_this_thread(); });
        // The old state goes first, so that two of them never share the engine's global
        // interfaces.
        ui_state.reset();
        tearing_down = false;
        detail::reset_navigation_state();
        background_input_applied = -1;  // set again on the first frame
        try {
            ui_state = std::make_unique<UIState>(game_window, render_interface, device);
        } catch (...) {
            // Leaves the engine as it was before this hook.
            Rml::Shutdown();
            Rml::SetRenderInterface(nullptr);
            Rml::SetSystemInterface(nullptr);
            Rml::Factory::RegisterEventListenerInstancer(nullptr);
            // The assignment did not happen, so ui_state is still null and draw_hook returns early
            // if the caller carries on.
            throw;
        }
    }
    // The block above has ended, so styling and the menu hooks run without this function holding
    // the UI lock. A hook left null is skipped.
    init_styling(asset("zarnet.rcss"));
    if (menu_hooks.init_launcher_menu != nullptr) menu_hooks.init_launcher_menu();
    if (menu_hooks.init_prompt_context != nullptr) menu_hooks.init_prompt_context();
    if (menu_hooks.init_assign_players_modal != nullptr) menu_hooks.init_assign_players_modal();
    if (menu_hooks.init_config_modal != nullptr) menu_hooks.init_config_modal();
}

void deinit_hook() {
    {
        std::lock_guard lock(ui_state_mutex());
        // Set before the contexts go, so other threads can learn through ui_tearing_down that the
        // UI is on its way out. The lock is then released while the contexts are destroyed.
        tearing_down = true;
    }
    destroy_all_contexts();
    forget_prompt_context();
    AssignPlayersModal::forget();
    std::lock_guard lock(ui_state_mutex());
    // Reached when init_hook never ran or failed; the engine is then not running and needs no
    // shutdown.
    if (ui_state == nullptr) return;
    Rml::Debugger::Shutdown();
    // Also releases every texture the engine holds in the UI's renderer.
    Rml::Shutdown();
    // Comes after Rml::Shutdown, which still calls the renderer to release its textures. The
    // UIState goes last because it owns the system interface that the engine was using.
    ui_state->render_interface.reset();
    Rml::SetRenderInterface(nullptr);
    Rml::SetSystemInterface(nullptr);
    Rml::Factory::RegisterEventListenerInstancer(nullptr);
    ui_state.reset();
}

void set_render_hooks() {
    const RendererServices& services = get_renderer_services();
    if (services.set_render_hooks != nullptr) services.set_render_hooks(init_hook, draw_hook, deinit_hook);
}

// ---- the draw hook ----------------------------------------------------------------

namespace {

void apply_background_input_setting() {
    const bool enabled =
        menu_hooks.background_input_enabled != nullptr && menu_hooks.background_input_enabled();
    // The hint is set only on a change. Starting from -1, which matches neither 0 nor 1, the first
    // frame sets it whatever the setting is. A missing hook counts as off.
    if (background_input_applied != int(enabled)) {
        SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", enabled ? "1" : "0");
        background_input_applied = int(enabled);
    }
}

ContextId launcher_context() {
    return menu_hooks.get_launcher_context_id != nullptr ? menu_hooks.get_launcher_context_id() : ContextId::null();
}

// Keeps the launcher in step with the game: it is shown when nothing else is and no game has
// started, and hidden once the status moves on. draw_hook calls this before taking the UI lock, as
// showing and hiding take it themselves.
void launcher_upkeep() {
    const ContextId launcher = launcher_context();
    if (launcher.is_null()) return;
    const velmoor::GameStatus status = velmoor::game_status();
    const bool started = status != velmoor::GameStatus::not_started;
    if (!is_any_context_shown() && !started) {
        show_context(launcher, "");
    } else if (started && is_context_shown(launcher)) {
        // Quitting from the launcher also leaves not_started; no game ran then.
        if (status != velmoor::GameStatus::quitting) {
            std::fprintf(stderr, "[qrv][ui] game started - hiding leftover launcher context\n");
        }
        hide_context(launcher);
    }
}

}  // namespace

// Scales the layout to whichever side is tighter, against 1440 by 1080. A 1280 by 720 target gives
// min(0.667, 0.889) = 0.667, and an upright 1080 by 1920 one gives min(1.778, 0.75) = 0.75.
float dp_ratio(int width, int height) { return std::min(float(height) / 1080.0f, float(width) / 1440.0f); }

void draw_hook(orvane::RenderCommandList* command_list, orvane::RenderFramebuffer* framebuffer) {
    apply_background_input_setting();
    if (!ui_state_exists()) return;
    launcher_upkeep();

    std::lock_guard lock(ui_state_mutex());
    // Looked up again because the lock was free since ui_state_exists, and the state may have been
    // destroyed meanwhile.
    UIState* state = ui_state.get();
    if (state == nullptr) return;
    // Input is handled even with nothing shown, so it comes before the check for an empty list.
    detail::process_frame_input(*state);
    if (state->shown_contexts.empty()) return;

    const ContextId launcher = launcher_context();
    if (!launcher.is_null() && is_context_shown(launcher) && menu_hooks.update_launcher_menu != nullptr) {
        menu_hooks.update_launcher_menu();
    }
    // Runs before Update so that changes made by these updates are laid out and drawn in this same
    // frame.
    state->apply_queued_updates();
    const int width = int(framebuffer->getWidth());
    const int height = int(framebuffer->getHeight());
    // A target without area would give a ratio of 0, so the frame ends before the renderer is
    // started.
    if (width <= 0 || height <= 0) return;
    state->context->SetDensityIndependentPixelRatio(dp_ratio(width, height));
    state->render_interface.start(command_list, width, height);
    // Dimensions are passed on only when they differ from the last frame's, which spares the
    // engine a new layout on each frame.
    if (width != state->last_width || height != state->last_height) {
        state->context->SetDimensions({width, height});
        state->last_width = width;
        state->last_height = height;
    }
    // Update settles styles and layout, and Render then issues the geometry from them, so the
    // order matters. Both must lie between start and end.
    state->context->Update();
    state->context->Render();
    state->render_interface.end(command_list, framebuffer);
}

// ---- shown contexts -----------------------------------------------------------------

void UIState::apply_queued_updates() {
    // A copy: an update may show or hide contexts.
    const std::vector<ContextDetails> shown = shown_contexts;
    for (const ContextDetails& details : shown) {
        // False means that nothing was opened here, so the close below is skipped too and a
        // context opened elsewhere stays open.
        if (!details.context.open_if_not_already()) continue;
        details.context.process_updates();
        details.context.close();
    }
}

void UIState::show_context(ContextId id) {
    for (const ContextDetails& details : shown_contexts) {
        if (details.context == id) {
            message_box("Attemped to show the same context twice");
            break;
        }
    }
    Rml::ElementDocument* document = id.get_document();
    // Added at the back, which makes the end of the list the topmost context, in line with
    // PullToFront.
    shown_contexts.push_back({id, document});
    document->PullToFront();
    document->Show(Rml::ModalFlag::None, Rml::FocusFlag::Auto);
    // With the mouse in use no element is focused here; keyboard and controller users need a
    // starting point to move from.
    if (!mouse_is_active) {
        if (Element* autofocus = id.get_autofocus_element()) autofocus->focus();
    }
}

// Searches from the top down, so with A capturing the mouse and B above it not capturing, the
// result is A. If none captures, an empty entry comes back and callers check its context or
// document for null.
ContextDetails UIState::topmost_mouse_capturing() const {
    for (auto it = shown_contexts.rbegin(); it != shown_contexts.rend(); ++it) {
        if (it->context.captures_mouse()) return *it;
    }
    return {};
}

// Looks through the whole list and not just the top, so a capturing context still counts when
// another one covers it.
bool UIState::any_shown_captures_input() const {
    for (const ContextDetails& details : shown_contexts) {
        if (details.context.captures_input()) return true;
    }
    return false;
}

bool UIState::any_shown_captures_mouse() const {
    for (const ContextDetails& details : shown_contexts) {
        if (details.context.captures_mouse()) return true;
    }
    return false;
}

// Does nothing when there is no UI state. The text argument is not used.
void show_context(ContextId id, std::string_view) {
    with_own_context_closed([&] {
        std::lock_guard lock(ui_state_mutex());
        if (ui_state) ui_state->show_context(id);
    });
}

void hide_context(ContextId id) {
    with_own_context_closed([&] {
        std::lock_guard lock(ui_state_mutex());
        UIState* state = ui_state.get();
        if (state == nullptr) return;
        // Read before the entry is removed, since afterwards there is no telling whether this
        // context was on top.
        const ContextId top_before = state->topmost_mouse_capturing().context;
        const size_t removed = std::erase_if(state->shown_contexts, [&](const ContextDetails& d) { return d.context == id; });
        if (removed == 0) message_box("Attemped to hide a context that isn't shown");
        id.get_document()->Hide();
        // Focus moves only when the top context was hidden. With A below B, both capturing, hiding
        // B goes on to focus A, while hiding A finds B on top and returns.
        if (top_before.is_null() || top_before != id) return;
        const ContextId next = state->topmost_mouse_capturing().context;
        if (next.is_null()) return;
        // Focus returns to where the user left the context now on top.
        next.open();
        // The context has to be open while its elements are used. The element last focused may
        // have been disabled since, and then the autofocus element takes its place.
        Element* last = next.get_last_focused_element();
        if (last != nullptr && last->is_focusable()) {
            last->focus();
        } else if (Element* autofocus = next.get_autofocus_element()) {
            autofocus->focus();
        }
        next.close();
    });
}

// Hides the documents and empties the list in one go, without handing focus to another context as
// hide_context does.
void hide_all_contexts() {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return;
    for (const ContextDetails& details : ui_state->shown_contexts) {
        if (details.document != nullptr) details.document->Hide();
    }
    ui_state->shown_contexts.clear();
}

namespace detail {

// Takes no lock, so the caller must hold the UI lock. Unlike hide_context it reports nothing if
// the context was not shown, and it hides the stored document without asking the context for it.
void forget_shown_context(ContextId id) {
    if (!ui_state) return;
    std::erase_if(ui_state->shown_contexts, [&](const ContextDetails& d) {
        if (d.context != id) return false;
        if (d.document != nullptr) d.document->Hide();
        return true;
    });
}

void show_fatal_error(const char* text) {
    if (!ui_state) return;
    std::string title;
    // A failure to get the program name must not replace the error being reported, so the box then
    // appears with an empty title.
    try {
        title = programconfig::get_program_name();
    } catch (const std::exception&) {
    }
    file::present_error_message_box(title.c_str(), text);
}

}  // namespace detail

bool is_context_shown(ContextId id) {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return false;
    for (const ContextDetails& details : ui_state->shown_contexts) {
        if (details.context == id) return true;
    }
    return false;
}

bool is_any_context_shown() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && !ui_state->shown_contexts.empty();
}

bool is_context_capturing_input() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && ui_state->any_shown_captures_input();
}

bool is_context_capturing_mouse() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && ui_state->any_shown_captures_mouse();
}

bool text_field_shown() {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return false;
    // Only the topmost context that captures the mouse is examined; a text field in a context
    // below it does not count.
    const ContextDetails top = ui_state->topmost_mouse_capturing();
    return top.document != nullptr && Rml::HoldsEnabledTextField(*top.document);
}

void end_composition() {
    std::lock_guard lock(ui_state_mutex());
    if (ui_state && ui_state->context) ui_state->context->EndComposition();
}

// ---- input mode ---------------------------------------------------------------------

void UIState::update_primary_input(bool mouse_moved, bool non_mouse_interacted) {
    // True only for the call in which the mode flips, so readers have to look at it before the
    // next call.
    mouse_is_active_changed = false;
    // Other input wins over the mouse when both occur in one call.
    if (non_mouse_interacted) {
        if (mouse_is_active) {
            mouse_is_active = false;
            mouse_is_active_changed = true;
        }
        mouse_is_active_initialized = true;
        cursor_enabled.store(mouse_is_active);
    } else if (mouse_moved) {
        if (!mouse_is_active) {
            mouse_is_active = true;
            mouse_is_active_changed = true;
        }
        mouse_is_active_initialized = true;
        cursor_enabled.store(mouse_is_active);
    } else if (mouse_is_active_initialized) {
        // With no new input the known mode is applied again, which ends an override made through
        // set_cursor_visible. Before any input has been seen, the cursor setting is left as it
        // was.
        cursor_enabled.store(mouse_is_active);
    }
    const ContextDetails top = topmost_mouse_capturing();
    if (top.document == nullptr) return;
    if (Rml::Element* window_element = top.document->GetElementById("window")) {
        // The attribute lets style rules react to the input mode. It is changed only when it
        // disagrees with the mode, so a steady mode causes no attribute updates.
        const bool has = window_element->HasAttribute("mouse-active");
        if (mouse_is_active && !has) window_element->SetAttribute("mouse-active", Rml::Variant(true));
        if (!mouse_is_active && has) window_element->RemoveAttribute("mouse-active");
    }
}

bool get_cursor_visible() { return cursor_enabled.load(); }
void set_cursor_visible(bool visible) { cursor_enabled.store(visible); }

// Acts as if the mouse had just moved: the mode is switched first, and update_focus then works
// with the new mode.
void activate_mouse() {
    std::lock_guard lock(ui_state_mutex());
    if (!ui_state) return;
    ui_state->update_primary_input(true, false);
    ui_state->update_focus(true, false);
}

bool get_cont_active() {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && ui_state->cont_is_active;
}

void set_cont_active(bool active) {
    std::lock_guard lock(ui_state_mutex());
    if (ui_state) ui_state->cont_is_active = active;
}

// ---- services ------------------------------------------------------------------------

void message_box(const char* text) {
    std::string title;
    try {
        title = programconfig::get_program_name();
    } catch (const std::exception&) {
    }
    // Always shown by the main thread, whichever thread reports.
    file::show_error_message_box(title.c_str(), text);
    std::printf("[ERROR] %s\n", text);
}

bool queue_image_from_bytes_file(const std::string& src, const std::vector<char>& bytes) {
    std::lock_guard lock(ui_state_mutex());
    // False covers two cases: there is no UI yet, or the renderer did not accept the image.
    return ui_state && ui_state->render_interface.queue_image_from_bytes_file(src, bytes);
}

bool queue_image_from_bytes_rgba32(const std::string& src, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height) {
    std::lock_guard lock(ui_state_mutex());
    return ui_state && ui_state->render_interface.queue_image_from_bytes_rgba32(src, bytes, width, height);
}

void release_image(const std::string& src) {
    std::lock_guard lock(ui_state_mutex());
    // Drops the texture by the source name it was loaded under; without a UI there is nothing to
    // release.
    if (ui_state) Rml::ReleaseTexture(src);
}

void get_window_size(int& width, int& height) {
    // Both stay 0 when no window is set, so callers must not divide by them unchecked.
    width = height = 0;
    if (game_window != nullptr) SDL_GetWindowSizeInPixels(game_window, &width, &height);
}

void open_quit_game_prompt() {
    // Without the prompt (no menus) quitting is what the user asked for.
    if (!prompt_exists()) {
        velmoor::quit();
        return;
    }
    open_choice_prompt("Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit",
                       "Cancel", [] { velmoor::quit(); }, [] {}, ButtonStyle::Danger, ButtonStyle::Tertiary, true);
}

// ---- event attributes ------------------------------------------------------------------

namespace {
// Binds one handler to the parameter text from one attribute value. The handler is held as a copy,
// so it does not depend on the instancer's handler table later.
class UiEventListener final : public Rml::EventListener {
public:
    UiEventListener(UiEventHandler handler, std::string parameter)
        : handler(std::move(handler)), parameter(std::move(parameter)) {}
    void ProcessEvent(Rml::Event& event) override { handler(parameter, event); }

private:
    UiEventHandler handler;
    std::string parameter;
};
}  // namespace

UiEventListenerInstancer::~UiEventListenerInstancer() = default;

Rml::EventListener* UiEventListenerInstancer::InstanceEventListener(const std::string& value, Rml::Element*) {
    // Listeners are cached under the full attribute text, so elements with the same value share
    // one. The instancer owns them and the engine gets a bare pointer.
    if (auto cached = listeners.find(value); cached != listeners.end()) return cached->second.get();
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    auto handler = handlers.find(name);
    // An unknown name is not cached, so the same value can still work once its handler is
    // registered.
    if (handler == handlers.end()) return nullptr;
    // The parameter keeps its colon: "open:3" splits into the name "open" and the parameter ":3".
    // Without a colon the whole text is the name and the parameter is empty.
    const std::string parameter = colon == std::string::npos ? std::string() : value.substr(colon);
    auto& listener = listeners[value];
    listener = std::make_unique<UiEventListener>(handler->second, parameter);
    return listener.get();
}

// Registering a name again replaces its handler for new listeners only; those already cached keep
// the copy they were made with. Register before loading documents that use the name.
void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler) {
    instancer.handlers[name] = std::move(handler);
}

}  // namespace zarnetui
