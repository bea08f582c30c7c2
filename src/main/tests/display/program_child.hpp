// What the whole-program display tests share inside the program they run: a
// blank-screen renderer that publishes how many frames it presented, and a
// way to run code with the settings modal's context open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "qrv/blank_screen.hpp"
#include "velmoor/renderer.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_state.hpp"

namespace qrv_display_test {

// Frames the current blank-screen context presented (its own count, so a new
// context starts again from zero).
inline std::atomic<uint64_t> frames_presented{0};

class CountingContext : public qrv::BlankScreenContext {
public:
    using BlankScreenContext::BlankScreenContext;
    void update_screen() override {
        BlankScreenContext::update_screen();
        frames_presented.store(presented_frames());
    }
};

inline std::unique_ptr<velmoor::renderer::RendererContext> counting_factory(uint8_t*,
                                                                            velmoor::renderer::WindowHandle window,
                                                                            velmoor::renderer::PresentationMode,
                                                                            bool) {
    return std::make_unique<CountingContext>(window);
}

// Runs `f` with `context` open, under the UI's lock (main thread).
template <typename F>
auto in_context(zarnetui::ContextId context, F&& f) {
    std::lock_guard lock(zarnetui::ui_state_mutex());
    const zarnetui::ContextId previous = zarnetui::try_close_current_context();
    context.open();
    struct Restore {
        zarnetui::ContextId context, previous;
        ~Restore() {
            context.close();
            if (!previous.is_null()) previous.open();
        }
    } restore{context, previous};
    return f();
}

// Runs `f` with the settings modal's context open (main thread).
template <typename F>
auto in_settings(F&& f) {
    return in_context(zarnetui::config::get_config_context_id(), std::forward<F>(f));
}

} // namespace qrv_display_test
