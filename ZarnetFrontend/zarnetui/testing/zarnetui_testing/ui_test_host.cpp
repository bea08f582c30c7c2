/*
 * Builds an offscreen Vulkan target and a hidden window, then points the process-wide hooks of the
 * UI and the input layer at the fakes defined here. After start() has collected and run the UI's
 * init hook, each frame() runs posted work, pumps SDL events through HostInput into the UI's queue
 * and lets the stored draw hook paint over the cleared target. Clock, held keys and recorded
 * messages are globals that outlive a host, so the constructor resets them. Rendering and
 * read-back share one command list and one fence, and both wait for the GPU before returning, so
 * the list is free to be recorded again.
 */
#include "zarnetui_testing/ui_test_host.hpp"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "orvane/vulkan/vulkan_interface.h"
#include "velmoor/game_status.hpp"
#include "zarnetinput/host.hpp"
#include "zarnetinput/input_events.hpp"
#include "zarnetinput/profiles.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_events.hpp"
#include "zarnetui/ui_mod_menu.hpp"

namespace zarnetui_testing {

using namespace orvane;

namespace {

// Guards recorded_messages: the presenter callback appends under it and messages() copies under
// it.
std::mutex recorded_mutex;
std::vector<std::string> recorded_messages;
// Microseconds, read by both the UI's clock and the input host's time_since_start, so the two
// cannot drift apart. It moves only through advance_time_us.
int64_t now_us = 1'000'000;

int64_t fake_clock() { return now_us; }

// Indexed by scancode. keyboard_state hands out this very array, so a change by hold_scancode
// shows even to a reader that kept the pointer.
uint8_t held_keys[SDL_NUM_SCANCODES] = {};

// Ignores the first argument and copies the text, so the caller's buffer need not outlive the
// call.
void record_message(const char*, const char* message) {
    std::lock_guard lock(recorded_mutex);
    recorded_messages.emplace_back(message);
}

// The renderer's hook store, as the renderer keeps it.
zarnetui::RenderInitHook stored_init = nullptr;
// Null until the UI registers its hooks and again after stop(); the draw callers check for that
// and then leave just the cleared background.
zarnetui::RenderDrawHook stored_draw = nullptr;
zarnetui::RenderDeinitHook stored_deinit = nullptr;

// Passed to the UI as its set_render_hooks service, and called with nulls by stop() to forget the
// hooks.
void store_hooks(zarnetui::RenderInitHook init, zarnetui::RenderDrawHook draw, zarnetui::RenderDeinitHook deinit) {
    stored_init = init;
    stored_draw = draw;
    stored_deinit = deinit;
}

// The port's connection of the input layer to the UI, with fake clock and game status.
class HostInput : public zarnetinput::InputHost {
public:
    // Microseconds times 1000 gives nanoseconds: the starting 1'000'000 reads as 1'000'000'000,
    // one second.
    int64_t time_since_start() override { return now_us * 1000; }
    bool is_game_started() override { return velmoor::is_game_started(); }
    bool is_context_capturing_input() override { return zarnetui::is_context_capturing_input(); }
    void queue_event(const SDL_Event& event) override {
        // The UI gets the event first, so the frame drawn by after_queue can already take it from
        // the queue. The in_after_queue flag keeps an event queued during that frame from starting
        // another frame inside it.
        zarnetui::queue_event(event, covered);
        if (after_queue && !in_after_queue) {
            in_after_queue = true;
            after_queue();
            in_after_queue = false;
        }
    }
    bool withhold_event(const SDL_Event& event) override { return zarnetui::withhold_event(event); }
    bool is_fresh_press(const SDL_Event& event) override { return zarnetui::is_fresh_press(event); }
    bool is_window_covered() override { return covered; }
    void activate_mouse() override { zarnetui::activate_mouse(); }
    bool get_cursor_visible() override { return zarnetui::get_cursor_visible(); }
    void open_quit_game_prompt() override { zarnetui::open_quit_game_prompt(); }
    void close_assign_players_modal() override { zarnetui::AssignPlayersModal::close(); }
    void refresh_controls_page() override { zarnetui::refresh_controls_page(); }
    void process_game_started() override { zarnetui::process_game_started(); }
    void drop_files(const std::vector<std::filesystem::path>& paths) override { zarnetui::drop_files(paths); }
    const uint8_t* keyboard_state(int* num_keys) override {
        if (num_keys != nullptr) *num_keys = SDL_NUM_SCANCODES;
        return held_keys;
    }
    // Independent of held_keys: holding a modifier's scancode does not show up here.
    uint16_t keyboard_mods() override { return 0; }
    void toggle_fullscreen() override {
        if (toggle) toggle();
    }

    std::function<void()> after_queue;
    std::function<void()> toggle;
    bool in_after_queue = false;
    // Sent along with each queued event as well as answered by is_window_covered, so both paths
    // agree.
    bool covered = false;
};

}  // namespace

// Lives on the heap at a fixed address for the host's whole life, which the validation callback
// and the input layer rely on: both keep raw pointers into it.
struct UiTestHost::State {
    Options options;
    HostInput input;
    SDL_Window* window = nullptr;
    // Separate from recorded_mutex because the validation layer calls back on whichever thread
    // makes the Vulkan call.
    std::mutex validation_mutex;
    std::vector<std::string> validation;
    std::unique_ptr<RenderInterface> render_interface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    // True from a completed init hook until stop(), which makes a second stop() do nothing.
    bool started = false;
};

// A default argument of Options{} would not compile in the class, since the member initializers of
// a nested type are not usable until the enclosing class is complete.
UiTestHost::UiTestHost() : UiTestHost(Options{}) {}

UiTestHost::UiTestHost(const Options& options) : state_(std::make_unique<State>()) {
    state_->options = options;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL could not start: ") + SDL_GetError());
    }
    state_->window = SDL_CreateWindow("zarnetui test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, options.width,
                                      options.height, SDL_WINDOW_HIDDEN);
    if (state_->window == nullptr) throw std::runtime_error(std::string("No test window: ") + SDL_GetError());
    // Creating a window queues window events of its own; dropping them keeps the first pump to
    // what the test pushes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    VulkanInterfaceOptions vulkan;
    vulkan.validation = true;
    // Captures the State and not the host. The destructor releases the render interface while the
    // State still exists, so the pointer outlasts the callback's owner.
    vulkan.messageCallback = [state = state_.get()](VulkanMessageSeverity, const char* message) {
        std::lock_guard lock(state->validation_mutex);
        state->validation.emplace_back(message);
    };
    state_->render_interface = CreateVulkanInterface(vulkan);
    if (state_->render_interface == nullptr) {
        throw std::runtime_error("No Vulkan interface with the validation layer (run through scripts/test.sh)");
    }
    state_->device = state_->render_interface->createDevice();
    if (state_->device == nullptr) throw std::runtime_error("No Vulkan device");
    state_->queue = state_->device->createCommandQueue(RenderCommandListType::DIRECT);
    state_->list = state_->queue->createCommandList();
    state_->fence = state_->device->createCommandFence();
    state_->target = state_->device->createTexture(RenderTextureDesc::Texture2D(
        uint32_t(options.width), uint32_t(options.height), 1, options.format, RenderTextureFlag::RENDER_TARGET));
    const RenderTexture* attachments[] = {state_->target.get()};
    RenderFramebufferDesc framebuffer;
    framebuffer.colorAttachments = attachments;
    framebuffer.colorAttachmentsCount = 1;
    state_->framebuffer = state_->device->createFramebuffer(framebuffer);

    // An earlier host may have advanced the clock, held keys or recorded messages; each test
    // starts from the same values.
    now_us = 1'000'000;
    std::memset(held_keys, 0, sizeof held_keys);
    {
        std::lock_guard lock(recorded_mutex);
        recorded_messages.clear();
    }
    velmoor::reset_game_status();
    zarnetui::set_ui_clock(fake_clock);
    zarnetui::file::set_message_box_presenter(record_message);
    zarnetui::set_window(state_->window);
    // The input layer keeps this address, so the destructor has to clear it before the State goes.
    zarnetinput::set_input_host(&state_->input);
    zarnetui::RendererServices services;
    services.set_render_hooks = store_hooks;
    zarnetui::set_renderer_services(services);
    zarnetinput::profiles::initialize_input_bindings();
    zarnetinput::profiles::reset_profile_bindings(zarnetinput::profiles::get_sp_controller_profile_index(),
                                                  zarnetinput::InputDevice::Controller);
    zarnetinput::profiles::reset_profile_bindings(zarnetinput::profiles::get_sp_keyboard_profile_index(),
                                                  zarnetinput::InputDevice::Keyboard);
    if (!options.primary_font.empty()) zarnetui::register_primary_font(options.primary_font, options.primary_family);
    // Events of an earlier host must not reach this one, nor the window
    // state they left (its window is on screen for the UI).
    SDL_Event shown{};
    // The event is queued for its effect on the UI's window state; the loop below then takes it
    // out again with whatever else was left, so the first frame starts with an empty queue.
    shown.type = SDL_WINDOWEVENT;
    shown.window.event = SDL_WINDOWEVENT_SHOWN;
    zarnetui::queue_event(shown);
    SDL_Event stale;
    while (zarnetui::try_deque_event(stale)) {
    }
}

UiTestHost::~UiTestHost() {
    // The deinit hook comes first because the UI's GPU resources need a live device. The Vulkan
    // objects then go in reverse order of creation, with the device after everything made from it
    // and the interface last.
    stop();
    state_->framebuffer.reset();
    state_->target.reset();
    state_->fence.reset();
    state_->list.reset();
    state_->queue.reset();
    state_->device.reset();
    state_->render_interface.reset();
    zarnetui::set_renderer_services({});
    zarnetinput::set_input_host(nullptr);
    zarnetui::set_window(nullptr);
    zarnetui::file::set_message_box_presenter(nullptr);
    zarnetui::set_ui_clock(nullptr);
    zarnetui::set_menu_hooks({});
    velmoor::reset_game_status();
    zarnetinput::reset_event_state();
    SDL_DestroyWindow(state_->window);
    // Destroying the window can queue further SDL events, hence the flush after it. The UI's own
    // queue and its posted work are emptied too, so that nothing carries over to the next host.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event stale;
    while (zarnetui::try_deque_event(stale)) {
    }
    zarnetui::file::run_ui_thread_work();
}

void UiTestHost::start(const zarnetui::MenuHooks& hooks) {
    zarnetui::set_menu_hooks(hooks);
    // Makes the UI call store_hooks, which fills stored_init before the check below. The menu
    // hooks are set beforehand so that they are in place when the init hook runs.
    zarnetui::set_render_hooks();
    if (stored_init == nullptr) throw std::runtime_error("The UI handed no init hook to the renderer");
    stored_init(state_->render_interface.get(), state_->device.get());
    // Set only once the init hook has returned: if it throws, stop() will not run the deinit hook
    // for a UI that was not fully set up.
    state_->started = true;
}

void UiTestHost::stop() {
    if (!state_->started) return;
    state_->started = false;
    if (stored_deinit != nullptr) stored_deinit();
    store_hooks(nullptr, nullptr, nullptr);
}

void UiTestHost::pump() {
    const Uint32 posted = zarnetui::file::ui_thread_event_type();
    // The posted event is only a wake-up for work that the next line runs directly. Flushing first
    // matters: work posted between the two lines still runs, whereas the other order could discard
    // the event of work not yet done. The value -1 means that no event type was registered.
    if (posted != static_cast<Uint32>(-1)) SDL_FlushEvent(posted);
    zarnetui::file::run_ui_thread_work();
    zarnetinput::handle_events();
}

void UiTestHost::frame() {
    pump();
    render([](RenderCommandList* list, RenderFramebuffer* framebuffer) {
        if (stored_draw != nullptr) stored_draw(list, framebuffer);
    });
}

// Synchronous: the fence wait at the end means that whatever `draw` refers to needs to live only
// until this returns, and that the single command list can be recorded again.
void UiTestHost::render(const std::function<void(RenderCommandList*, RenderFramebuffer*)>& draw) {
    RenderCommandList* list = state_->list.get();
    list->begin();
    // read_target_bytes leaves the texture as a copy source, so each frame moves it back to a
    // colour target before drawing.
    const RenderTextureBarrier to_target{state_->target.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
    list->setFramebuffer(state_->framebuffer.get());
    list->clearColor(0, state_->options.background);
    draw(list, state_->framebuffer.get());
    list->end();
    const RenderCommandList* lists[] = {list};
    state_->queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, state_->fence.get());
    state_->queue->waitForCommandFence(state_->fence.get());
}

void UiTestHost::frames(int count) {
    for (int i = 0; i < count; i++) frame();
}

void UiTestHost::push(SDL_Event event) {
    // This is SDL's real tick count, so advance_time_us does not move event timestamps.
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

// The scancode indexes the array unchecked and must be below SDL_NUM_SCANCODES.
void UiTestHost::hold_scancode(SDL_Scancode scancode, bool held) { held_keys[scancode] = held ? 1 : 0; }

void UiTestHost::set_frame_after_each_queued_event(bool on) {
    if (!on) {
        state_->input.after_queue = nullptr;
        return;
    }
    // Calls render and not frame, because this runs inside the pump and frame would pump again.
    // The command list is free at that point: frame() pumps before it records anything. Capturing
    // `this` holds because the host cannot be copied and owns the lambda.
    state_->input.after_queue = [this] {
        render([](RenderCommandList* list, RenderFramebuffer* framebuffer) {
            if (stored_draw != nullptr) stored_draw(list, framebuffer);
        });
    };
}

void UiTestHost::set_window_covered(bool covered) {
    // Only the change from uncovered to covered queues the mark; repeating true adds no second
    // one, and turning it off just clears the flag.
    if (covered && !state_->input.covered) zarnetui::queue_window_covered();
    state_->input.covered = covered;
}

void UiTestHost::set_toggle_fullscreen(std::function<void()> toggle) { state_->input.toggle = std::move(toggle); }

// The scancode is derived from the keycode through SDL's current keyboard layout. The event's
// modifier field stays zero, and the array behind hold_scancode is not touched.
void UiTestHost::key_down(SDL_Keycode key, bool repeat) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.windowID = SDL_GetWindowID(state_->window);
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    push(event);
}

void UiTestHost::key_up(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    event.key.windowID = SDL_GetWindowID(state_->window);
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    push(event);
}

// Only the absolute position is filled in; the relative motion and the button state stay zero.
void UiTestHost::mouse_move(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(state_->window);
    event.motion.x = x;
    event.motion.y = y;
    push(event);
}

// A call with 2 produces an event with y = -2, two steps toward the user.
void UiTestHost::mouse_wheel(int steps) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(state_->window);
    event.wheel.y = -steps;  // SDL: positive y scrolls away from the user
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(event);
}

void UiTestHost::mouse_button(int x, int y, bool down, Uint8 button) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(state_->window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Fixed at one, so two quick presses do not arrive marked as a double click.
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    push(event);
}

void UiTestHost::controller_button(int button, bool down, SDL_JoystickID which) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = which;
    // Narrowed to the width SDL stores: SDL_CONTROLLER_BUTTON_INVALID (-1) would arrive as 255.
    event.cbutton.button = Uint8(button);
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(event);
}

// Takes SDL's raw range, -32768 to 32767 for sticks and 0 to 32767 for triggers.
void UiTestHost::controller_axis(int axis, int16_t value, SDL_JoystickID which) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = which;
    event.caxis.axis = Uint8(axis);
    event.caxis.value = value;
    push(event);
}

// No real time passes. Adding 500'000 to a fresh host makes the UI clock read 1.5 s and
// time_since_start 1'500'000'000.
void UiTestHost::advance_time_us(int64_t microseconds) { now_us += microseconds; }

void UiTestHost::set_game_started(bool started) {
    // Resetting first makes the call repeatable in either direction: false is the reset alone, and
    // true requests the start from a clean status.
    velmoor::reset_game_status();
    if (started) velmoor::request_game_start();
}

zrml_testing::Image UiTestHost::read_target() {
    zrml_testing::Image image;
    image.width = state_->options.width;
    image.height = state_->options.height;
    image.rgba = read_target_bytes();
    if (state_->options.format == RenderFormat::B8G8R8A8_UNORM) {
        // Swaps the first and third byte of each texel: 10 20 30 255 stored as BGRA becomes 30 20
        // 10 255. Other formats pass through unchanged.
        for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
    }
    return image;
}

std::vector<uint8_t> UiTestHost::read_target_bytes() {
    const uint32_t width = uint32_t(state_->options.width);
    const uint32_t height = uint32_t(state_->options.height);
    const RenderFormat format = state_->options.format;
    const uint32_t texel = RenderFormatSize(format);
    // Room for rows without padding: 320 by 180 at 4 bytes a texel is 230400 bytes. The copy below
    // passes the width as its row width as well, so the buffer can be returned in one piece.
    auto readback = state_->device->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(width) * height * texel));
    RenderCommandList* list = state_->list.get();
    list->begin();
    const RenderTextureBarrier to_copy{state_->target.get(), RenderTextureLayout::COPY_SOURCE};
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
    list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
                            RenderTextureCopyLocation::Subresource(state_->target.get(), 0));
    list->end();
    const RenderCommandList* lists[] = {list};
    state_->queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, state_->fence.get());
    // The copy has to finish on the GPU before the buffer is mapped, or the bytes could be stale.
    state_->queue->waitForCommandFence(state_->fence.get());
    const auto* bytes = static_cast<const uint8_t*>(readback->map());
    std::vector<uint8_t> out(bytes, bytes + size_t(width) * height * texel);
    readback->unmap();
    return out;
}

std::vector<std::string> UiTestHost::messages() {
    // Message boxes may still be waiting as posted work, so that runs first. It must come before
    // the lock: record_message takes the same mutex, which is not recursive, and would deadlock.
    zarnetui::file::run_ui_thread_work();
    std::lock_guard lock(recorded_mutex);
    return recorded_messages;
}

std::vector<std::string> UiTestHost::validation_messages() {
    // Returns a copy made under the lock, since the callback may append at any GPU call.
    std::lock_guard lock(state_->validation_mutex);
    return state_->validation;
}

// The host keeps ownership; these pointers end with it.
RenderInterface* UiTestHost::render_interface() { return state_->render_interface.get(); }
RenderDevice* UiTestHost::device() { return state_->device.get(); }
SDL_Window* UiTestHost::window() { return state_->window; }
int UiTestHost::width() const { return state_->options.width; }
int UiTestHost::height() const { return state_->options.height; }

}  // namespace zarnetui_testing
