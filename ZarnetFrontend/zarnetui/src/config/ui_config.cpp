/*
 * Keeps the tabs of the settings window and the Configs behind them: tabs are queued first, and
 * the window is later built from that queue in one go. The order of calls is fixed:
 * create_config_tab or create_tab, then finalize to load the stored values, then init_modal, and
 * after that open, close and set_tab. When a config tab closes, its Config is either saved at once
 * or the player is asked, depending on requires_confirmation. Failed writes meet in
 * report_unsaved, which shows a prompt or, during a quit, prints a line and sets a flag.
 */
#include "zarnetui/ui_config.hpp"

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "velmoor/game_status.hpp"
#include "zarnet/paths.hpp"
#include "zarnetinput/controls_file.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_config_page_options_menu.hpp"
#include "zarnetui/ui_container.hpp"
#include "zarnetui/ui_icon_button.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"

namespace zarnetui {

// Null until init_modal creates the modal. Code here reads null as "not built yet" and then
// throws, returns early or works on the queue instead.
TabbedModal* config_modal = nullptr;

namespace config {
namespace {

struct PendingTab {
    std::string name;
    std::string id;
    TabCreate create;
    TabCanClose can_close;
    TabOnClose on_close;
    // Remembers a set_tab_visible call made before the modal exists; init_modal turns it into a
    // real hide.
    bool hidden = false;
};

// A deque keeps every Config at its address while later tabs register, so
// references handed out by create_config_tab stay valid.
std::deque<std::pair<std::string, zarnet::config::Config>> configs;
// Queue order becomes tab order, so the first entry is the tab that init_modal selects.
std::vector<PendingTab> pending_tabs;
// Once set, it stays set until forget_changes_lost_at_quit; reset_registry_for_tests does not
// touch it.
std::atomic<bool> unsaved_at_quit{false};
// Held apart from the tabs, so an action may be registered before or after its tab, as long as the
// tab's page has not been created yet.
std::vector<std::pair<std::string, ConfigTabAction>> tab_actions;
bool loaded_configs = false;

// Returns the first match, or null. Ids need to be unique: a second Config under the same id would
// be stored, but each lookup would still reach the first.
zarnet::config::Config* find_config(const std::string& id) {
    for (auto& [config_id, config] : configs) {
        if (config_id == id) return &config;
    }
    return nullptr;
}

std::runtime_error no_tab(const std::string& id) {
    return std::runtime_error("No tab with ID '" + id + "' has been added to the config modal.");
}

void require_modal() {
    if (config_modal == nullptr) throw std::runtime_error("Config modal has not been initialized.");
}

}  // namespace

void create_tab(const std::string& name, const std::string& id, TabCreate create, TabCanClose can_close,
                TabOnClose on_close) {
    pending_tabs.push_back(PendingTab{name, id, std::move(create), std::move(can_close), std::move(on_close), false});
}

// The three callbacks capture the id and look the Config up each time they run. The caller adds
// its options through the returned reference, which has to happen before finalize loads the stored
// values.
zarnet::config::Config& create_config_tab(const std::string& name, const std::string& id,
                                          bool requires_confirmation) {
    configs.emplace_back(id, zarnet::config::Config(name, id, requires_confirmation));
    zarnet::config::Config& created = configs.back().second;

    TabCreate create = [id](ContextId context, Element* parent) {
        std::vector<ConfigTabAction> actions;
        for (const auto& [action_id, action] : tab_actions) {
            if (action_id == id) actions.push_back(action);
        }
        zarnet::config::Config* config = find_config(id);
        if (config == nullptr) {
            throw std::runtime_error("No config with ID '" + id + "' has been added to the config modal.");
        }
        context.create_element<ConfigPageOptionsMenu>(parent, config, true, std::move(actions));
    };
    // Returning false keeps the tab open while the prompt waits for an answer. When the whole
    // modal was closing, the prompt's callbacks call close() again, and by then the edits are
    // applied or reverted. On a mere tab switch they only settle the edits.
    TabCanClose can_close = [id, name](TabCloseContext close_context) {
        zarnet::config::Config& config = get_config(id);
        if (!config.requires_confirmation() || !config.is_dirty()) return true;
        const std::string header = name + " options have unapplied changes.";
        open_choice_prompt(
            header, "Would you like to apply or discard the changes?", "Apply",
            "Discard",
            [id, close_context] {
                // If the write failed, the modal stays open with the edits still on the page, so
                // the player can try again or discard them.
                if (!save_config_or_report(get_config(id))) return;
                if (close_context == TabCloseContext::ModalClose && config_modal != nullptr) config_modal->close();
            },
            [id, close_context] {
                // The prompt also runs this when another prompt replaces it;
                // only a press on Discard drops the edits.
                if (is_prompt_being_replaced()) return;
                get_config(id).revert_temp_config();
                if (close_context == TabCloseContext::ModalClose && config_modal != nullptr) config_modal->close();
            },
            ButtonStyle::Success, ButtonStyle::Danger, true);
        return false;
    };
    // Configs without confirmation have no Apply step, so leaving the tab is what writes them.
    // Confirming ones were already settled by can_close.
    TabOnClose on_close = [id](TabCloseContext) {
        zarnet::config::Config& config = get_config(id);
        if (!config.requires_confirmation()) save_config_or_report(config);
    };
    create_tab(name, id, std::move(create), std::move(can_close), std::move(on_close));
    return created;
}

void add_config_tab_action(const std::string& id, ConfigTabAction action) {
    tab_actions.emplace_back(id, std::move(action));
}

zarnet::config::Config& get_config(const std::string& id) {
    zarnet::config::Config* config = find_config(id);
    if (config == nullptr) throw std::runtime_error("Could not find config with ID '" + id + "'.");
    return *config;
}

// Runs once, after every config tab is registered: a Config added later would miss this loop and
// keep its defaults.
void finalize() {
    if (loaded_configs) throw std::runtime_error("Configurations have already been loaded.");
    for (auto& [id, config] : configs) config.load_config({});
    zarnetinput::profiles::load_controls_config(controls_file());
    // Set last, so a load that throws leaves init_modal refusing to run and finalize free to be
    // called again.
    loaded_configs = true;
}

// Works on both sides of init_modal: before it the wish is noted in the queue, after it the call
// goes to the modal. An id that is not in the queue throws.
void set_tab_visible(const std::string& id, bool visible) {
    if (config_modal != nullptr) {
        TabbedModal* modal = config_modal;
        run_in_context(modal->get_context(), [modal, &id, visible] { modal->set_tab_visible(id, visible); });
        return;
    }
    for (PendingTab& tab : pending_tabs) {
        if (tab.id == id) {
            tab.hidden = !visible;
            return;
        }
    }
    throw no_tab(id);
}

void init_modal() {
    if (!loaded_configs) {
        throw std::runtime_error("Configurations have not been loaded. Call zarnetui::config::finalize() first.");
    }
    if (config_modal != nullptr) throw std::runtime_error("Config modal has already been initialized.");

    TabbedModal* modal = TabbedModal::create_modal(ModalType::Fullscreen);
    // Published before the tabs are added, so code run by add_tab can already reach the modal
    // through get_config_modal.
    config_modal = modal;
    run_in_context(modal->get_context(), [modal] {
        for (const PendingTab& tab : pending_tabs) {
            modal->add_tab(tab.name, tab.id, tab.create, tab.can_close, tab.on_close);
            if (tab.hidden) modal->set_tab_visible(tab.id, false);
        }
        modal->set_selected_tab(0);

        Container* right = modal->get_header()->get_right();
        ContextId context = get_current_context();
        auto* quit = context.create_element<IconButton>(right, "icons/Quit.svg", ButtonStyle::Basic,
                                                                     IconButtonSize::Medium);
        // Nothing is lost by quitting before a game runs: no question then.
        quit->add_pressed_callback([] {
            if (velmoor::is_game_started()) {
                open_quit_game_prompt();
            } else {
                velmoor::quit();
            }
        });
        auto* x = context.create_element<IconButton>(right, "icons/X.svg", ButtonStyle::Basic,
                                                                  IconButtonSize::Medium);
        x->add_pressed_callback([] { config_modal->close(); });
    });
    notify_config_modal_ready();
}

ContextId get_config_context_id() {
    require_modal();
    return config_modal->get_context();
}

TabbedModal* get_config_modal() {
    require_modal();
    return config_modal;
}

void open() {
    require_modal();
    config_modal->open();
}

void close() {
    require_modal();
    config_modal->close();
}

// Unlike set_tab_visible, nothing is remembered for later: without a modal this throws for any id,
// even one that is queued.
void set_tab(const std::string& id) {
    if (config_modal == nullptr) throw no_tab(id);
    TabbedModal* modal = config_modal;
    run_in_context(modal->get_context(), [modal, &id] { modal->set_selected_tab(id); });
}

void close_for_quit() {
    if (ui_tearing_down()) return;
    end_composition();
    // Comes before the null check, so an open mod's options are saved even if the config modal was
    // never built.
    save_open_mod_config();
    TabbedModal* modal = config_modal;
    if (modal == nullptr) return;
    run_in_context(modal->get_context(), [modal] { modal->close_for_quit(); });
}

void report_unsaved(const std::string& what, const std::filesystem::path& path, const std::error_code& cause,
                    const std::string& consequence) {
    // An error_code holding 0 tests false; a write can fail without one, and the message then
    // falls back to a general text.
    const std::string why = cause ? cause.message() : "Input/output error";
    if (velmoor::is_quitting()) {
        // No one is left to answer a prompt.
        std::fprintf(stderr, "[qrv][ui] %s could not be written to \"%s\" (%s); their changes are lost.\n",
                     what.c_str(), path.c_str(), why.c_str());
        unsaved_at_quit.store(true);
        return;
    }
    open_info_prompt("Settings Not Saved", "Couldn't write \"" + path.string() + "\": " + why + ". " + consequence,
                     "OK", {}, ButtonStyle::Primary);
}

bool changes_lost_at_quit() { return unsaved_at_quit.load(); }

void forget_changes_lost_at_quit() { unsaved_at_quit.store(false); }

namespace {

// What the end-of-run line calls `config`'s values.
std::string settings_named(const zarnet::config::Config& config) {
    // Starts a sentence that goes on with "could not be written": a Config named Graphics gives
    // "The Graphics settings", while a mod is named by its id.
    return config.is_mod_config() ? "The options of mod " + config.get_id() : "The " + config.get_name() + " settings";
}

}  // namespace

bool save_option_or_report(zarnet::config::Config& config, const std::string& option_id,
                           const std::string& consequence) {
    std::error_code cause;
    if (config.save_option(option_id, cause)) return true;
    const std::filesystem::path path = config.get_file_path();
    // An empty path means there is no data folder, which counts as success here just as in
    // save_config_or_report.
    if (path.empty()) return true;
    report_unsaved(settings_named(config), path, cause, consequence);
    return false;
}

bool save_config_or_report(zarnet::config::Config& config) {
    std::error_code cause;
    // A failed write commits nothing: a confirming Config's edits stay
    // unapplied, and nothing of them is in use.
    if (config.save_config(cause)) return true;
    // Without a data folder nothing is ever written (the port said so at
    // start-up); asking on every save would only nag.
    const std::filesystem::path path = config.get_file_path();
    if (path.empty()) return true;
    report_unsaved(settings_named(config), path, cause,
                   config.requires_confirmation()
                       ? "The changes stay unapplied."
                       : "The changes are used until the game closes but will not be remembered.");
    return false;
}

// Destroys every Config, so references from create_config_tab must not be used afterwards. The
// modal itself is only forgotten here, not closed.
void reset_registry_for_tests() {
    configs.clear();
    pending_tabs.clear();
    tab_actions.clear();
    loaded_configs = false;
    config_modal = nullptr;
    reset_mod_menu_for_tests();
    reset_drop_flow_for_tests();
}

}  // namespace config
}  // namespace zarnetui
