// The graphics thread, the graphics settings and the renderer set-up report.
// See velmoor/renderer.hpp.
#include <algorithm>
#include <cstdio>
#include <shared_mutex>

#include "gfx_routes.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/host_thread.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/renderer.hpp"
#include "zarnet.h"

namespace velmoor {

namespace {

std::mutex g_config_mutex;
renderer::GraphicsConfig g_config;

} // namespace

namespace routes {

std::shared_mutex mutex;
renderer::GraphicsThread* graphics = nullptr;
sp::SpTaskThread* sp_tasks = nullptr;

bool to_graphics(renderer::GraphicsThread::Action action) {
    std::shared_lock lock(mutex);
    return graphics != nullptr && graphics->push(std::move(action));
}

} // namespace routes

namespace renderer {

// Stores the settings even when no graphics thread runs; a thread started later reads them through
// get_graphics_config. Equal settings queue nothing.
void set_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(g_config_mutex);
    if (config == g_config) {
        return;
    }
    GraphicsConfig old = g_config;
    g_config = config;
    // Sent with g_config_mutex still held, so that concurrent callers queue their updates in the
    // order in which the settings changed.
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

GraphicsQueueStats graphics_queue_stats() {
    std::shared_lock lock(routes::mutex);
    return routes::graphics != nullptr ? routes::graphics->queue_stats() : GraphicsQueueStats{};
}

void request_graphics_stop() {
    std::shared_lock lock(routes::mutex);
    if (routes::graphics != nullptr) {
        routes::graphics->request_stop();
    }
}

namespace {
void on_screen_update(const ViRegisters& regs) { routes::to_graphics(GraphicsThread::ScreenUpdate{regs}); }
} // namespace

// Returns once the thread has finished its set-up, whether that worked or not, and only then opens
// the route. After a failed set-up the thread still takes tasks and reports them complete.
GraphicsThread::GraphicsThread(uint8_t* rdram, WindowHandle window, const callbacks_t& callbacks)
    : rdram_(rdram), thread_(start_host_thread([this, window, callbacks] { run(window, callbacks); })) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return ready_; });
    lock.unlock();
    {
        std::unique_lock route(routes::mutex);
        routes::graphics = this;
    }
    vi::set_screen_update_handler(on_screen_update);
}

GraphicsThread::~GraphicsThread() {
    vi::set_screen_update_handler(nullptr);
    // Stopped first: a sender waiting for room leaves, and with it the
    // shared hold on the route that unregistering waits for.
    request_stop();
    {
        std::unique_lock route(routes::mutex);
        routes::graphics = nullptr;
    }
    // When this returns, run has posted the completions of the tasks left in the queue and shut
    // the renderer down.
    thread_.join();
}

// Does not wait for the thread. Both conditions are signalled, because the thread sleeps on work_
// while senders facing a full queue sleep on room_.
void GraphicsThread::request_stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    work_.notify_all();
    room_.notify_all();
}

GraphicsQueueStats GraphicsThread::queue_stats() const {
    std::lock_guard lock(mutex_);
    GraphicsQueueStats stats = stats_;
    // The depth is read at the time of the call; the other figures accumulate in push.
    stats.depth = actions_.size();
    return stats;
}

// Finds the queued action that a new one makes obsolete. Only screen and configuration updates
// qualify, since just their latest state matters; graphics tasks and dummy workloads must each be
// carried out.
std::deque<GraphicsThread::Action>::iterator GraphicsThread::replaced_by(const Action& action) {
    if (!std::holds_alternative<ScreenUpdate>(action) && !std::holds_alternative<ConfigUpdate>(action)) {
        return actions_.end();
    }
    return std::find_if(actions_.begin(), actions_.end(),
                        [&](const Action& queued) { return queued.index() == action.index(); });
}

bool GraphicsThread::push(Action action) {
    std::unique_lock lock(mutex_);
    if (stop_) {
        return false;
    }
    // The replacement goes to the back, behind every task queued since the
    // one it replaces, so a present never overtakes the drawing it shows.
    if (auto queued = replaced_by(action); queued != actions_.end()) {
        // The merged update must start from the settings the renderer last received. If A to B is
        // queued and B to C arrives, B was never applied, so the result is A to C.
        if (auto* update = std::get_if<ConfigUpdate>(&action)) {
            update->old_config = std::get<ConfigUpdate>(*queued).old_config;
        } else {
            stats_.replaced_screen_updates++;
        }
        // Removing the old entry makes room for the new one, so a replacement never has to wait,
        // even in a full queue.
        actions_.erase(queued);
    } else if (std::holds_alternative<ScreenUpdate>(action)) {
        // A screen update is dropped when the queue is full instead of making its sender wait.
        if (actions_.size() >= QueueCapacity) {
            stats_.skipped_screen_updates++;
            return false;
        }
    } else {
        // The wait releases mutex_, so the graphics thread can take actions and signal room_.
        room_.wait(lock, [&] { return stop_ || actions_.size() < QueueCapacity; });
        // Stopping wins even if room appeared as well: run may already have emptied the queue for
        // the last time, and a task added now would never be completed.
        if (stop_) {
            return false;
        }
    }
    actions_.push_back(std::move(action));
    stats_.peak = std::max(stats_.peak, actions_.size());
    work_.notify_all();
    return true;
}

void GraphicsThread::run(WindowHandle window, callbacks_t callbacks) {
    std::unique_ptr<RendererContext> context;
    SetupResult result = SetupResult::GraphicsApiFailure;
    // Without a factory callback, result keeps its initial GraphicsApiFailure and the failure path
    // below runs.
    if (callbacks.create_render_context != nullptr) {
        context = callbacks.create_render_context(rdram_, window, PresentationMode::Console,
                                                  get_graphics_config().developer_mode);
    }
    if (context != nullptr && context->valid()) {
        result = SetupResult::Success;
        context->get_chosen_api();
    } else {
        // An invalid context may still report Success; the initial failure code is kept then, so a
        // failure is never recorded as a success.
        if (context != nullptr && context->get_setup_result() != SetupResult::Success) {
            result = context->get_setup_result();
        }
        // From here on a null context is the single sign that there is no renderer.
        context.reset();
        std::fprintf(stderr, "[velmoor] renderer set-up failed with code %u\n", static_cast<unsigned>(result));
        error_handling::message_box(setup_failure_message(result));
        // Recorded before the quit, so whoever sees the quit sees the result.
        setup_result_ = result;
        quit();
    }
    {
        // Reached after a failure too, or the constructor would wait for ever. In that case it is
        // held up until the message box callback returns.
        std::lock_guard lock(mutex_);
        setup_result_ = result;
        has_renderer_ = context != nullptr;
        ready_ = true;
        work_.notify_all();
    }

    // Posted for every task, drawn or not, so the game never waits for a
    // frame that will not come.
    auto post_completion = [] {
        events::post_event(events::EVENT_SP);
        events::post_event(events::EVENT_DP);
    };
    for (;;) {
        Action action;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stop_ || !actions_.empty(); });
            // Tested before the queue, so a stop leaves the remaining actions undrawn for the
            // clean-up after the loop.
            if (stop_) {
                break;
            }
            action = std::move(actions_.front());
            actions_.pop_front();
            room_.notify_all();
        }
        // The action is carried out without mutex_, so senders can queue more while the renderer
        // works.
        if (auto* task = std::get_if<GfxTask>(&action)) {
            if (context != nullptr) {
                context->send_dl(reinterpret_cast<const OSTask*>(rdram_ + zarnet_guest_offset(zarnet_sext32(task->task))));
            }
            post_completion();
        } else if (context == nullptr) {
            // Without a renderer the other actions are simply discarded; nothing is posted for
            // them.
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
    std::deque<Action> left;
    {
        std::lock_guard lock(mutex_);
        // Since stop_ is set, push adds nothing more and this takes the last of the queue.
        // Swapping it out lets the completions be posted without holding mutex_.
        left.swap(actions_);
    }
    for (const Action& action : left) {
        if (std::holds_alternative<GfxTask>(action)) {
            post_completion();
        }
    }
    if (context != nullptr) {
        // Shut down on the same thread that created the context.
        context->shutdown();
    }
}

} // namespace renderer
} // namespace velmoor
