// The renderer as the OS layer sees it: the register words it reads, the
// graphics settings, the abstract render context that the graphics thread
// drives, and the graphics thread itself.
//
// Graphics thread: created by the game-start thread before the other OS
// threads. It asks the port for a render context, then serves one action
// queue: a graphics task -> send_dl, then the SP and DP completion events; a
// screen update (one per VI tick) -> update_screen, get_display_framerate,
// get_resolution_scale; a configuration update -> update_config(old, new); a
// dummy workload -> send_dummy_workload. When the context cannot be set up
// the user gets a message, the program quits, and until then graphics tasks
// still complete (SP and DP are posted without drawing), so no game thread
// waits for ever.
//
// The queue is bounded. Presenting may be slower than a VI tick (a software
// Vulkan driver), so a screen update replaces the one still queued, and a
// configuration update merges with the one still queued (keeping its old
// record): the queue holds at most one of each, always behind the graphics
// tasks queued before it, so every task the game submitted is drawn and only
// repeated presents of the same state are skipped. Graphics tasks and dummy
// workloads wait for room when QueueCapacity actions are queued; a screen
// update never waits (it is skipped; the next tick brings it again). A stop
// request is served before anything still queued: the action in progress
// ends, queued graphics tasks complete undrawn, the rest is dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "velmoor/vi.hpp"

namespace velmoor {

// The console's 64-byte task record, read in place in guest memory (every
// field is a 32-bit word; addresses are console addresses).
struct OSTask {
    uint32_t type; // 1 graphics, 2 audio
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);
constexpr uint32_t M_GFXTASK = 1;
constexpr uint32_t M_AUDTASK = 2;

namespace renderer {

// The 14 consecutive VI words (velmoor::vi_register order), updated every VI
// tick. The block lives for the whole process; the renderer may keep
// pointers into it. The VI thread stores each word atomically: another
// thread loads them with __atomic_load_n (relaxed), never as plain reads.
const uint32_t* get_vi_regs();

// The MI and DP command register words whose addresses the renderer gets.
struct RcpRegisters {
    uint32_t MI_INTR_REG = 0;
    uint32_t DPC_START_REG = 0;
    uint32_t DPC_END_REG = 0;
    uint32_t DPC_CURRENT_REG = 0;
    uint32_t DPC_STATUS_REG = 0;
    uint32_t DPC_CLOCK_REG = 0;
    uint32_t DPC_BUFBUSY_REG = 0;
    uint32_t DPC_PIPEBUSY_REG = 0;
    uint32_t DPC_TMEM_REG = 0;
};

// The process-wide register words (stable address).
RcpRegisters* get_rcp_regs();

enum class Resolution : int32_t { Original = 0, Original2x = 1, Auto = 2 };
enum class WindowMode : int32_t { Windowed = 0, Fullscreen = 1 };
enum class HUDRatioMode : int32_t { Original = 0, Clamp16x9 = 1, Full = 2 };
enum class GraphicsApi : int32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };
enum class AspectRatio : int32_t { Original = 0, Expand = 1 };
enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
enum class HighPrecisionFramebuffer : int32_t { Auto = 0, On = 1, Off = 2 };

// The graphics settings handed to the renderer, fields in this order.
struct GraphicsConfig {
    bool developer_mode = false;
    Resolution res_option = Resolution::Auto;
    WindowMode wm_option = WindowMode::Windowed;
    HUDRatioMode hr_option = HUDRatioMode::Clamp16x9;
    GraphicsApi api_option = GraphicsApi::Auto;
    AspectRatio ar_option = AspectRatio::Expand;
    Antialiasing msaa_option = Antialiasing::None;
    RefreshRate rr_option = RefreshRate::Display;
    HighPrecisionFramebuffer hpfb_option = HighPrecisionFramebuffer::Auto;
    int32_t rr_manual_value = 60;
    int32_t ds_option = 1;
    bool operator==(const GraphicsConfig&) const = default;
};

// Copies `config` under the graphics-config mutex and, when it differs from
// the current one, queues one configuration update for the graphics thread.
// Any thread.
void set_graphics_config(const GraphicsConfig& config);
// A copy of the record last set, read under the same mutex. Any thread.
GraphicsConfig get_graphics_config();

// Result of the renderer's set-up: 0 success; 2, 3 and 4 failures.
enum class SetupResult : uint32_t {
    Success = 0,
    Reserved = 1,
    GraphicsApiNotFound = 2,
    GraphicsApiFailure = 3,
    GraphicsDeviceNotFound = 4,
};

// The user-facing text the graphics thread shows for a failed set-up.
const char* setup_failure_message(SetupResult result);

enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

// The window and its drawable view, as the port created them.
struct WindowHandle {
    void* window = nullptr;
    void* view = nullptr;
};

// The abstract renderer the graphics thread drives. Every operation runs on
// the graphics thread.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    virtual SetupResult get_setup_result() const { return setup_result; }
    virtual GraphicsApi get_chosen_api() const { return chosen_api; }
    // True when anything changed.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void enable_instant_present() = 0;
    // Runs one graphics task; `task` points at the record in guest memory.
    virtual void send_dl(const OSTask* task) = 0;
    virtual void send_dummy_workload(uint32_t fb_address) = 0;
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_framerate() const = 0;
    virtual float get_resolution_scale() const = 0;

protected:
    SetupResult setup_result = SetupResult::Success;
    GraphicsApi chosen_api = GraphicsApi::Auto;
};

// Supplied by the port.
struct callbacks_t {
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, WindowHandle window_handle,
                                                              PresentationMode mode, bool developer_mode) = nullptr;
};

// Queues a placeholder frame that clears framebuffer `fb_address` (console
// address). Dropped when no graphics thread runs.
void queue_dummy_workload(uint32_t fb_address);

// What the graphics thread's queue holds now and held at most; the number of
// screen updates a newer one replaced and of those skipped on a full queue.
struct GraphicsQueueStats {
    size_t depth = 0;
    size_t peak = 0;
    uint64_t replaced_screen_updates = 0;
    uint64_t skipped_screen_updates = 0;
};

// The stats of the running graphics thread (all zero when none runs). Any
// thread.
GraphicsQueueStats graphics_queue_stats();

// Asks the running graphics thread to stop (see the top of this file); the
// runtime's shutdown calls it first, so a game thread waiting for room in
// the queue is released before the game threads are parked. Any thread.
void request_graphics_stop();

// The graphics thread (see the top of this file). The constructor starts it
// and returns once the context was created (or failed); the destructor stops
// it, shuts the context down and joins it.
class GraphicsThread {
public:
    // The most actions the queue holds.
    static constexpr size_t QueueCapacity = 16;

    GraphicsThread(uint8_t* rdram, WindowHandle window, const callbacks_t& callbacks);
    ~GraphicsThread();
    GraphicsThread(const GraphicsThread&) = delete;
    GraphicsThread& operator=(const GraphicsThread&) = delete;

    // Set-up result of the context (GraphicsApiFailure when none was made).
    SetupResult setup_result() const { return setup_result_.load(); }
    bool has_renderer() const { return has_renderer_; }

    struct GfxTask {
        uint32_t task;
    };
    struct ScreenUpdate {
        ViRegisters regs;
    };
    struct ConfigUpdate {
        GraphicsConfig old_config, new_config;
    };
    struct DummyWorkload {
        uint32_t framebuffer;
    };
    using Action = std::variant<GfxTask, ScreenUpdate, ConfigUpdate, DummyWorkload>;

    // Queues an action (see the top of this file); may wait for room. False
    // when nothing was queued: after a stop request, or for a screen update
    // that met a full queue.
    bool push(Action action);

    // Serve no further queued action; idempotent. The destructor calls it.
    void request_stop();

    GraphicsQueueStats queue_stats() const;

private:
    void run(WindowHandle window, callbacks_t callbacks);
    // The queued action of the same kind that `action` replaces, or end().
    std::deque<Action>::iterator replaced_by(const Action& action);

    uint8_t* rdram_;
    mutable std::mutex mutex_;
    std::condition_variable work_;  // an action was queued, or stop
    std::condition_variable room_;  // an action was taken, or stop
    std::deque<Action> actions_;
    bool stop_ = false;
    GraphicsQueueStats stats_;
    bool ready_ = false;
    std::atomic<SetupResult> setup_result_{SetupResult::Success};
    bool has_renderer_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace renderer

// Supplied by the port: SDL video, the window and the per-frame pump that the
// main thread calls while the game runs.
struct gfx_callbacks_t {
    using gfx_data_t = void*;
    gfx_data_t (*create_gfx)() = nullptr;
    renderer::WindowHandle (*create_window)(gfx_data_t data) = nullptr;
    void (*update_gfx)(gfx_data_t data) = nullptr;
};

} // namespace velmoor
