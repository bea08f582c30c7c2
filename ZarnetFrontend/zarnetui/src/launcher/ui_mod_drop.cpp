// The file-drop installation flow: files dropped on the window or picked in
// the mod menu go through the installer with the settings modal open on its
// Mods tab. It runs on the main thread; the overwrite prompt's buttons run
// on the present thread, and the commit they start is posted back to the
// main thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmoor/game_status.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnetui/file.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_mod_installer.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_prompt.hpp"
#include "zarnetui/ui_state.hpp"

namespace zarnetui {

namespace {

std::mutex drop_mutex;
bool modal_ready = false;
std::vector<std::filesystem::path> kept_drops;
// The batch the overwrite question holds. Whoever takes it first settles it:
// Overwrite, Cancel, or the next drop (which hides the question before the
// prompt could cancel it as replaced).
std::shared_ptr<const ModInstaller::Result> asked_batch;

bool take_asked_batch(const std::shared_ptr<const ModInstaller::Result>& batch) {
    std::lock_guard lock(drop_mutex);
    if (asked_batch != batch) return false;
    asked_batch.reset();
    return true;
}

std::string join_lines(const std::vector<std::string>& lines, const char* separator) {
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i != 0) text += separator;
        text += lines[i];
    }
    return text;
}

void show_errors(const std::vector<std::string>& messages, const char* header = "Error Installing Mods") {
    // The information prompt shows its text as plain text, line breaks kept.
    open_info_prompt(header, join_lines(messages, "\n"), "OK", {}, ButtonStyle::Tertiary);
}

// The last line of a batch refused for its problems: nothing of it was
// installed, the files that had none included.
std::string nothing_installed(const ModInstaller::Result& result) {
    std::vector<std::string> names;
    for (const ModInstaller::Installation& installation : result.pending_installations) {
        names.push_back(installation.mod_file.filename().string());
    }
    if (names.empty()) return "Nothing was installed.";
    std::string text = "Nothing was installed, not even ";
    for (size_t i = 0; i < names.size(); i++) {
        if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text + ".";
}

// The installed side is the mod loaded from `installed_id` ("?" when none).
ModInstaller::Confirmation make_confirmation(const ModInstaller::Installation& installation,
                                             const std::string& installed_id) {
    ModInstaller::Confirmation c;
    c.new_display_name = installation.display_name;
    c.new_mod_id = installation.mod_id;
    c.new_version = installation.mod_version;
    std::optional<zarnet::mods::ModDetails> details;
    if (!installed_id.empty()) details = zarnet::mods::get_details_for_mod(installed_id);
    if (details) {
        c.old_display_name = details->display_name;
        c.old_mod_id = details->mod_id;
        c.old_version = details->version;
    } else {
        c.old_display_name = "?";
        c.old_version = zarnet::Version{0, 0, 0, ""};
    }
    return c;
}

// One line of the question. Names and versions are the mods' own text (a
// version's suffix may hold anything): shown literally, never read as markup.
std::string confirmation_line(const ModInstaller::Confirmation& c) {
    const std::string old_version = escape_rml(c.old_version.to_string());
    const std::string new_version = escape_rml(c.new_version.to_string());
    if (c.old_display_name == c.new_display_name) {
        return escape_rml(c.new_display_name) + " (" + old_version + " -&gt; " + new_version + ")";
    }
    return escape_rml(c.old_display_name) + " (" + old_version + ") -&gt; " + escape_rml(c.new_display_name) + " (" +
           new_version + ")";
}

// Main thread: the list refresh after a commit.
void refresh_mod_list() {
    const ContextId previous = try_close_current_context();
    update_mod_list(true);
    if (!previous.is_null()) previous.open();
}

// Main thread: puts the prepared files in place and tells what failed. Once
// the game has started nothing is replaced and the prepared files go, as a
// drop is ignored then; closing the mods is refused then as well.
void commit(const ModInstaller::Result& result, bool close_opened_mods) {
    if (velmoor::is_game_started() || (close_opened_mods && !zarnet::mods::close_mods())) {
        std::vector<std::string> none;
        ModInstaller::cancel_mod_installation(result, none);
        return;
    }
    std::vector<std::string> errors, leftovers;
    ModInstaller::finish_mod_installation(result, errors, leftovers);
    refresh_mod_list();
    // A previous version left behind does not make the install a failure.
    const char* header = errors.empty() ? "Mods Installed" : "Error Installing Mods";
    errors.insert(errors.end(), leftovers.begin(), leftovers.end());
    if (!errors.empty()) show_errors(errors, header);
}

}  // namespace

void drop_files(const std::vector<std::filesystem::path>& paths) {
    if (velmoor::is_game_started()) return;
    {
        // The event pump can see a drop before the UI has built the settings modal.
        std::lock_guard lock(drop_mutex);
        if (!modal_ready) {
            kept_drops.insert(kept_drops.end(), paths.begin(), paths.end());
            return;
        }
    }

    std::shared_ptr<const ModInstaller::Result> unanswered;
    {
        std::lock_guard lock(drop_mutex);
        unanswered = std::exchange(asked_batch, nullptr);
    }
    if (unanswered) {
        std::vector<std::string> none;
        ModInstaller::cancel_mod_installation(*unanswered, none);
    }

    config::set_tab(config::mods::id);
    hide_all_contexts();
    config::open();
    open_notification("Installing Mods", "Please Wait");

    ModInstaller::Result result;
    ModInstaller::start_mod_installation(paths, {}, result);
    close_prompt();

    if (!result.error_messages.empty()) {
        std::vector<std::string> messages = result.error_messages;
        messages.push_back(nothing_installed(result));
        show_errors(messages);
        std::vector<std::string> none;
        ModInstaller::cancel_mod_installation(result, none);
        return;
    }

    std::vector<std::string> lines;
    for (const ModInstaller::Installation& installation : result.pending_installations) {
        if (!installation.needs_overwrite_confirmation) continue;
        // The file replaced at that name, else the same mod under another
        // name; when both are there, each has its line.
        const std::string by_name = zarnet::mods::get_mod_id_from_filename(installation.mod_file.filename());
        const bool same_id_elsewhere = !installation.replaced_file.empty();
        const std::string shown = by_name.empty() && same_id_elsewhere ? installation.mod_id : by_name;
        lines.push_back(confirmation_line(make_confirmation(installation, shown)));
        if (same_id_elsewhere && shown != installation.mod_id) {
            lines.push_back(confirmation_line(make_confirmation(installation, installation.mod_id)));
        }
    }
    if (lines.empty()) {
        commit(result, false);
        return;
    }
    auto batch = std::make_shared<const ModInstaller::Result>(std::move(result));
    {
        std::lock_guard lock(drop_mutex);
        asked_batch = batch;
    }
    open_choice_prompt(
        "Overwrite Mods?", join_lines(lines, "<br/>"), "Overwrite", "Cancel",
        [batch] {
            if (take_asked_batch(batch)) file::dispatch_on_ui_thread([batch] { commit(*batch, true); });
        },
        [batch] {
            if (!take_asked_batch(batch)) return;
            std::vector<std::string> none;
            ModInstaller::cancel_mod_installation(*batch, none);
        },
        ButtonStyle::Success, ButtonStyle::Danger, true);
}

void notify_config_modal_ready() {
    init_mod_config_modal();
    std::vector<std::filesystem::path> kept;
    {
        std::lock_guard lock(drop_mutex);
        modal_ready = true;
        kept.swap(kept_drops);
    }
    if (!kept.empty()) file::dispatch_on_ui_thread([kept] { drop_files(kept); });
}

void reset_drop_flow_for_tests() {
    std::lock_guard lock(drop_mutex);
    modal_ready = false;
    kept_drops.clear();
    asked_batch.reset();
}

}  // namespace zarnetui
