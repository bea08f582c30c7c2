// What the whole-program display tests share inside the program they run: a
// blank-screen renderer that publishes how many frames it presented, and a
// way to run code with the settings modal's context open.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "qrv/blank_screen.hpp"
#include "velmoor/renderer.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_modal.hpp"
#include "zarnetui/ui_state.hpp"
#include "zip_writer.hpp"

namespace qrv_display_test {

// Kibibytes of a line of the process's status ("VmRSS", "VmHWM"); -1 when
// it has none.
inline long long status_kib(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    }
    return -1;
}

// The mod "textmod" of the test game ("qrv-startup-test") into `mods`: its
// options page holds the text fields Label and Other and the toggle Flag,
// then `more_toggles` toggles more (enough of them make its option list
// scroll); Label described by `label_description`, if any.
inline void write_text_mod(const std::filesystem::path& mods, int more_toggles = 0,
                           const std::string& label_description = "") {
    nlohmann::json options = nlohmann::json::array(
        {{{"id", "label"}, {"name", "Label"}, {"type", "String"}, {"default", ""}, {"description", label_description}},
         {{"id", "other"}, {"name", "Other"}, {"type", "String"}, {"default", ""}},
         {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}, {"default", false}}});
    for (int i = 1; i <= more_toggles; ++i) {
        options.push_back({{"id", "flag" + std::to_string(i)}, {"name", "Flag " + std::to_string(i)},
                           {"type", "Bool"}, {"default", false}});
    }
    const nlohmann::json manifest = {{"game_id", "qrv-startup-test"}, {"id", "textmod"}, {"display_name", "Text Mod"},
                                     {"version", "1.0.0"}, {"authors", {"someone"}},
                                     {"minimum_zarnet_version", "0.1.0"}, {"config_schema", {{"options", options}}}};
    zarnet_test::ZipWriter().add("mod.json", manifest.dump()).write(mods / "textmod.nzm");
}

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

// The watcher's hold of the program's pump: the main thread parks at the
// start of its next pass until the watcher lets it go, so that what the
// watcher sends meanwhile is read by one pump, as by a busy program's.
class PumpHold {
public:
    // Main thread, at the start of each pass.
    void park_if_held() {
        std::unique_lock lock(mutex_);
        if (!held_) return;
        parked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        parked_ = false;
    }
    // The watcher: false when the pump did not park (the bound guards
    // against a hang only).
    bool hold() {
        arm();
        return parked();
    }
    // The same in two steps: the pump parks at its next pass from here on,
    // and has parked.
    void arm() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    bool parked() {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::seconds(60), [this] { return parked_; })) return true;
        held_ = false;
        return false;
    }
    void let_go() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, parked_ = false;
};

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

// The first element of type T at or below `element` (its context open).
template <typename T>
T* find_below(zarnetui::Element* element) {
    if (auto* found = dynamic_cast<T*>(element)) return found;
    for (zarnetui::Element* child : element->get_children()) {
        if (T* found = find_below<T>(child)) return found;
    }
    return nullptr;
}

// The context of the mod's options page while it is open, else null.
inline zarnetui::ContextId mod_page_context() {
    zarnetui::Modal* page = zarnetui::get_mod_config_modal();
    return page != nullptr && page->get_is_open() ? page->get_context() : zarnetui::ContextId{};
}

// The settings on the Mods tab, then the options page of the first mod
// listed, a step each pump (main thread; `step` starts at 0): the page's
// context once it is open, else null.
inline zarnetui::ContextId open_mod_page(int& step) {
    if (step == 0) {
        zarnetui::config::set_tab(zarnetui::config::mods::id);
        zarnetui::config::open();
        step = 1;
        return {};
    }
    if (step == 1) {
        const bool listed = in_settings([] {
            zarnetui::ModMenu* menu = zarnetui::get_mod_menu();
            return menu != nullptr && menu->get_selected_index() == 0;
        });
        if (!listed) return {};
        in_settings([] { zarnetui::get_mod_menu()->mod_configure_requested(); });
        step = 2;
        return {};
    }
    return mod_page_context();
}

} // namespace qrv_display_test
