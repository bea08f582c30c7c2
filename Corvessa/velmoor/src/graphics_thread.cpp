// The graphics thread, the graphics settings and the renderer set-up report.
// See velmoor/renderer.hpp.
#include <cstdio>

#include "gfx_routes.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet.h"

namespace velmoor {

namespace {

std::mutex g_config_mutex;
renderer::GraphicsConfig g_config;

} // namespace

namespace routes {

std::mutex mutex;
renderer::GraphicsThread* graphics = nullptr;
sp::SpTaskThread* sp_tasks = nullptr;

bool to_graphics(renderer::GraphicsThread::Action action) {
    std::lock_guard lock(mutex);
    if (graphics == nullptr) {
        return false;
    }
    graphics->push(std::move(action));
    return true;
}

} // namespace routes

namespace renderer {

void set_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(g_config_mutex);
    if (config == g_config) {
        return;
    }
    GraphicsConfig old = g_config;
    g_config = config;
    routes::to_graphics(GraphicsThread::ConfigUpdate{old, config});
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(g_config_mutex);
    return g_config;
}

const char* setup_failure_message(SetupResult result) {
    switch (result) {
    case SetupResult::GraphicsApiNotFound:
        return "The selected graphics API is not available on this system. Please choose another one in the "
               "graphics settings.";
    case SetupResult::GraphicsApiFailure:
        return "The graphics API could not be initialised.";
    case SetupResult::GraphicsDeviceNotFound:
        return "No compatible graphics device was found.";
    default:
        return "The renderer could not be started.";
    }
}

void queue_dummy_workload(uint32_t fb_address) { routes::to_graphics(GraphicsThread::DummyWorkload{fb_address}); }

namespace {
void on_screen_update(const ViRegisters& regs) { routes::to_graphics(GraphicsThread::ScreenUpdate{regs}); }
} // namespace

GraphicsThread::GraphicsThread(uint8_t* rdram, WindowHandle window, const callbacks_t& callbacks)
    : rdram_(rdram), thread_([this, window, callbacks] { run(window, callbacks); }) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
    lock.unlock();
    {
        std::lock_guard route(routes::mutex);
        routes::graphics = this;
    }
    vi::set_screen_update_handler(on_screen_update);
}

GraphicsThread::~GraphicsThread() {
    vi::set_screen_update_handler(nullptr);
    {
        std::lock_guard route(routes::mutex);
        routes::graphics = nullptr;
    }
    push(Stop{});
    thread_.join();
}

void GraphicsThread::push(Action action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    cv_.notify_all();
}

void GraphicsThread::run(WindowHandle window, callbacks_t callbacks) {
    std::unique_ptr<RendererContext> context;
    SetupResult result = SetupResult::GraphicsApiFailure;
    if (callbacks.create_render_context != nullptr) {
        context = callbacks.create_render_context(rdram_, window, PresentationMode::Console,
                                                  get_graphics_config().developer_mode);
    }
    if (context != nullptr && context->valid()) {
        result = SetupResult::Success;
        context->get_chosen_api();
    } else {
        if (context != nullptr && context->get_setup_result() != SetupResult::Success) {
            result = context->get_setup_result();
        }
        context.reset();
        std::fprintf(stderr, "[velmoor] renderer set-up failed with code %u\n", static_cast<unsigned>(result));
        error_handling::message_box(setup_failure_message(result));
        // Recorded before the quit, so whoever sees the quit sees the result.
        setup_result_ = result;
        quit();
    }
    {
        std::lock_guard lock(mutex_);
        setup_result_ = result;
        has_renderer_ = context != nullptr;
        ready_ = true;
        cv_.notify_all();
    }

    for (;;) {
        Action action;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return !actions_.empty(); });
            action = std::move(actions_.front());
            actions_.pop_front();
        }
        if (std::holds_alternative<Stop>(action)) {
            break;
        }
        if (auto* task = std::get_if<GfxTask>(&action)) {
            if (context != nullptr) {
                context->send_dl(reinterpret_cast<const OSTask*>(rdram_ + zarnet_guest_offset(zarnet_sext32(task->task))));
            }
            // Without a renderer the task completes undrawn, so the game
            // never waits for a frame that will not come.
            events::post_event(events::EVENT_SP);
            events::post_event(events::EVENT_DP);
        } else if (context == nullptr) {
            continue;
        } else if (std::holds_alternative<ScreenUpdate>(action)) {
            context->update_screen();
            context->get_display_framerate();
            context->get_resolution_scale();
        } else if (auto* update = std::get_if<ConfigUpdate>(&action)) {
            context->update_config(update->old_config, update->new_config);
        } else if (auto* dummy = std::get_if<DummyWorkload>(&action)) {
            context->send_dummy_workload(dummy->framebuffer);
        }
    }
    if (context != nullptr) {
        context->shutdown();
    }
}

} // namespace renderer
} // namespace velmoor
