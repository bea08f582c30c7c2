// A UI test host with the settings modal set up as the program's menu set-up
// does, for tests of single settings tabs.
#pragma once

#include <zarnetui_testing/ui_test_host.hpp>

#include <memory>

#include "zarnetui/ui_assign_players_modal.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_document.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"

namespace settings_testing {

// Starts a host of `width` x `height` whose modal holds the registered tabs
// (finalize must have run), opened on tab `id`.
inline std::unique_ptr<zarnetui_testing::UiTestHost> open_settings_on(const std::string& id, int width = 1280,
                                                                      int height = 720) {
    zarnetui_testing::UiTestHost::Options options;
    options.width = width;
    options.height = height;
    auto host = std::make_unique<zarnetui_testing::UiTestHost>(options);
    zarnetui::MenuHooks hooks;
    hooks.init_prompt_context = zarnetui::init_prompt_context;
    hooks.init_assign_players_modal = zarnetui::AssignPlayersModal::init;
    hooks.init_config_modal = zarnetui::config::init_modal;
    hooks.get_config_context_id = zarnetui::config::get_config_context_id;
    hooks.open_config = zarnetui::config::open;
    hooks.background_input_enabled = [] { return true; };
    host->start(hooks);
    zarnetui::config::set_tab(id);
    zarnetui::config::open();
    host->frames(3);
    return host;
}

// The first element of type T at or below `element` (inside its context).
template <typename T>
T* find_element(zarnetui::Element* element) {
    if (auto* found = dynamic_cast<T*>(element)) return found;
    for (zarnetui::Element* child : element->get_children()) {
        if (T* found = find_element<T>(child)) return found;
    }
    return nullptr;
}

}  // namespace settings_testing
