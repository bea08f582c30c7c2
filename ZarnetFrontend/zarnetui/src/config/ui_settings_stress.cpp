// The settings stress switch: a test aid that keeps flipping a chosen group
// of renderer settings between two fixed states, to exercise the renderer's
// reconfiguration paths. It works on the renderer's stores directly; the
// graphics options and their file are never touched.
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config_graphics.hpp"

namespace zarnetui::config {

namespace {

// Leading decimal digits as a long, clamped into [lo, hi]; `fallback` for no digits.
long parse_clamped(const char* text, long fallback, long lo, long hi) {
    // Only a null text takes the fallback, and it is returned without clamping.
    if (text == nullptr) {
        return fallback;
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) {
        value = 0;
    }
    // strtol returns the largest or smallest long on overflow, so these two checks also bring
    // numbers that are too long into range.
    if (value < lo) {
        return lo;
    }
    if (value > hi) {
        return hi;
    }
    return value;
}

// The state at the start of the run. The thread gets its own copy and derives each switch from it.
struct Snapshot {
    velmoor::renderer::GraphicsConfig graphics;
    CrtUserSettings crt;
    unsigned interpolation_rate = 0;
    StressSettings settings;
};

// Runs at most one background thread. mutex_ guards stop_ and thread_, and wake_ cuts the wait
// short when stop is called.
class StressSwitch {
public:
    void start(Snapshot snapshot) {
        std::lock_guard lock(mutex_);
        // A start during a run is ignored, and the first snapshot stays in force.
        if (thread_.joinable()) {
            return;
        }
        stop_ = false;
        thread_ = std::thread([this, snapshot] { run(snapshot); });
    }

    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            // The thread is moved out under the lock but joined after it is released. run needs
            // the same mutex to wake up and see stop_, so joining while holding it would deadlock.
            thread = std::move(thread_);
        }
        wake_.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Destroying a std::thread that is still joinable ends the program, so it is joined here
    // first.
    ~StressSwitch() { stop(); }

private:
    void run(const Snapshot snapshot) {
        using namespace velmoor::renderer;
        const uint32_t mask = snapshot.settings.mask;
        for (unsigned long long n = 1;; ++n) {
            {
                std::unique_lock lock(mutex_);
                // Returns true once stop_ is set and false when the period runs out, which is the
                // signal to switch. The lock is released before the settings are applied, so stop
                // doesn't have to wait for it.
                if (wake_.wait_for(lock, std::chrono::milliseconds(snapshot.settings.period_ms),
                                   [this] { return stop_; })) {
                    return;
                }
            }
            // Odd rounds apply set B and even rounds set A, so the first switch goes to B.
            const bool b = (n % 2) == 1;
            // Each round starts from the snapshot, so groups outside the mask keep the values they
            // had at the start.
            GraphicsConfig g = snapshot.graphics;
            // Each bit selects one group. The default mask 31 is 1 + 2 + 4 + 8 + 16, which leaves
            // out MSAA (32) and resolution (64).
            if (mask & 1) g.wm_option = b ? WindowMode::Windowed : WindowMode::Fullscreen;
            if (mask & 2) g.rr_option = b ? RefreshRate::Display : RefreshRate::Manual;
            if (mask & 4) g.ar_option = b ? AspectRatio::Original : AspectRatio::Expand;
            if (mask & 32) g.msaa_option = b ? Antialiasing::None : Antialiasing::MSAA4X;
            if (mask & 64) g.res_option = b ? Resolution::Original2x : Resolution::Auto;
            int manual = g.rr_manual_value;
            // Applies the same rule as the graphics options. With a rate of 60, set B's Display
            // becomes Manual at 120 and set A's Manual becomes 60; with a rate of 0 both become
            // Original.
            framerate::apply_choice(g.rr_option, manual, snapshot.interpolation_rate);
            g.rr_manual_value = manual;
            set_graphics_config(g);
            const GraphicsServices& services = get_graphics_services();
            if ((mask & 16) && services.set_raytracer_user_settings) {
                services.set_raytracer_user_settings(true, b ? 1u : 2u);
            }
            if ((mask & 8) && services.set_crt_user_settings) {
                CrtUserSettings crt = snapshot.crt;
                // The CRT filter is on in set A and off in set B; its other settings come from the
                // snapshot.
                crt.enabled = !b;
                services.set_crt_user_settings(crt);
            }
            std::fprintf(stderr, "[qrv stress] switch %llu: set %c\n", n, b ? 'B' : 'A');
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

StressSwitch& stress_switch() {
    static StressSwitch instance;
    return instance;
}

}  // namespace

StressSettings parse_stress_settings(const char* period, const char* mask) {
    StressSettings settings;
    // 100 is both the default and the minimum, so a period of "20" still waits 100 ms.
    settings.period_ms = static_cast<int>(parse_clamped(period, 100, 100, INT_MAX));
    settings.mask = static_cast<uint32_t>(parse_clamped(mask, 31, 0, UINT32_MAX));
    return settings;
}

void start_settings_stress() {
    const char* period = std::getenv("QRV_SETTINGS_STRESS");
    if (period == nullptr) {
        return;
    }
    Snapshot snapshot;
    snapshot.settings = parse_stress_settings(period, std::getenv("QRV_SETTINGS_STRESS_MASK"));
    snapshot.graphics = velmoor::renderer::get_graphics_config();
    const GraphicsServices& services = get_graphics_services();
    if (services.crt_user_settings) {
        snapshot.crt = services.crt_user_settings();
    }
    const int32_t rate = programconfig::get_frame_interpolation().target_rate;
    // A negative target rate counts as no interpolation, like 0.
    snapshot.interpolation_rate = rate > 0 ? static_cast<unsigned>(rate) : 0u;
    std::fprintf(stderr, "[qrv stress] switching settings every %d ms, mask %u\n", snapshot.settings.period_ms,
                 snapshot.settings.mask);
    stress_switch().start(snapshot);
}

// Returns after the thread has ended, and does nothing much if none was started.
void stop_settings_stress() { stress_switch().stop(); }

}  // namespace zarnetui::config
