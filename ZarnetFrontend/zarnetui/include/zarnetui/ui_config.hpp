// The settings menu: one tabbed modal whose tabs are registered at start-up.
// Option-set tabs own a `zarnet::config::Config` each (looked up by id for the
// rest of the run); custom tabs build their own contents. Registration and
// `finalize` run on the main thread before the UI exists; `init_modal` runs
// once on the UI thread; afterwards the registry is only read, so it has no
// lock of its own. Misuse throws std::runtime_error with a fixed message.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "zarnet/config.hpp"
#include "zarnetui/ui_context.hpp"
#include "zarnetui/ui_modal.hpp"

namespace zarnetui {

class Element;

namespace config {

// An action button below a tab's options.
struct ConfigTabAction {
    std::string name;
    std::string description;
    std::string button_text;
    std::function<void()> callback;
};

using TabCreate = std::function<void(ContextId, Element*)>;
using TabCanClose = std::function<bool(TabCloseContext)>;
using TabOnClose = std::function<void(TabCloseContext)>;

void create_tab(const std::string& name, const std::string& id, TabCreate create, TabCanClose can_close,
                TabOnClose on_close);
// The returned Config is the registry's own and keeps its address for the
// rest of the run.
zarnet::config::Config& create_config_tab(const std::string& name, const std::string& id,
                                          bool requires_confirmation);
void add_config_tab_action(const std::string& id, ConfigTabAction action);
// The first Config registered under `id`. Any thread.
zarnet::config::Config& get_config(const std::string& id);
// Loads every registered Config, then "controls.json"; once only.
void finalize();
void set_tab_visible(const std::string& id, bool visible);
void init_modal();
ContextId get_config_context_id();
TabbedModal* get_config_modal();
void open();
void close();
void set_tab(const std::string& id);

// What closing the open menus keeps, for the end of the program (any
// thread, before the UI is torn down): the open mod
// configuration page is written, then the settings modal's current tab is
// closed as closing the modal would close it, without its question: an
// option set that needs no confirmation is written, one that needs it keeps
// its stored values (the unapplied edits are dropped, as closing without
// Apply drops them), the Controls tab writes "controls.json". Nothing when
// the modal was never built or is closed.
void close_for_quit();

// Tells the user that the file at `path` was not written because of
// `cause`, and `consequence`: the information prompt "Settings Not Saved"
// ("Couldn't write "<path>": <cause>. <consequence>"); once the program
// quits, a line on standard error naming `what` ("The System settings")
// instead, on any thread. Before the quit, UI thread.
void report_unsaved(const std::string& what, const std::filesystem::path& path, const std::error_code& cause,
                    const std::string& consequence);
// Whether report_unsaved named a file once the program quit: changes the
// quit was to keep are lost, which the program's exit status says. Any
// thread. forget_changes_lost_at_quit starts a run afresh.
bool changes_lost_at_quit();
void forget_changes_lost_at_quit();

// Saves the Config (committing its unapplied edits) and writes its file
// when a stored value differs from what the file holds.
// When the file cannot be written the user is told (report_unsaved) with
// the file and why, and a confirming Config keeps the edits unapplied
// (Config::save_config commits nothing then, so neither the page nor what
// is in use changes); false then. Without a data folder nothing is written
// and nothing is said (true).
bool save_config_or_report(zarnet::config::Config& config);
// Writes one option's stored value to the Config's file, the other options
// as the file holds them (Config::save_option). When that fails the user is
// told as above, with `consequence` after the file's name; false then.
bool save_option_or_report(zarnet::config::Config& config, const std::string& option_id,
                           const std::string& consequence);

// Tests only: forgets every tab, Config and action and the modal pointer
// (the modal's context is the UI's to destroy).
void reset_registry_for_tests();

}  // namespace config
}  // namespace zarnetui
