// The mod list ("mods.json"), the mods' configuration values and the saver
// thread that writes both kinds of file.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "zarnet/config_files.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mods.hpp"
#include "zarnet/paths.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Invalid UTF-8 (an id or a string value from outside) is replaced, so the
// dump never throws on the saver thread.
std::string dump_document(const json& document) {
    // Four spaces of indent; the `false` keeps non-ASCII characters as UTF-8 instead of escaping
    // them.
    return document.dump(4, ' ', false, json::error_handler_t::replace);
}

} // namespace

// --- The mod list file ------------------------------------------------------------

bool parse_mods_config(const fs::path& path, std::string& latest_game_mode, std::unordered_set<std::string>& enabled,
                       std::vector<std::string>& order) {
    json document;
    // A file that cannot be read leaves the three outputs untouched, since the clearing comes
    // after this return.
    if (!read_json_file_with_backup(path, document)) {
        return false;
    }
    enabled.clear();
    order.clear();
    if (!document.is_object()) {
        return true; // read as an empty list
    }
    if (auto it = document.find("enabled_mods"); it != document.end()) {
        std::vector<std::string> ids;
        // A value that is not a usable list adds nothing, so `enabled` stays empty rather than
        // failing the whole file.
        if (get_to_vec(*it, ids)) {
            for (const std::string& id : ids) enabled.insert(id_from_json_text(id));
        }
    }
    if (auto it = document.find("mod_order"); it != document.end()) {
        if (get_to_vec(*it, order)) {
            for (std::string& id : order) id = id_from_json_text(id);
        }
    }
    if (auto it = document.find("latest_game_mode"); it != document.end()) {
        // Unlike the two lists, the game mode keeps the caller's value when its key is absent. A
        // value that is present but not a string empties it.
        latest_game_mode = it->is_string() ? id_from_json_text(it->get<std::string>()) : std::string{};
    }
    return true;
}

// Builds the text that parse_mods_config reads back; ids go through id_to_json_text here and
// id_from_json_text there, so the two have to stay in step.
std::string mods_config_text(const std::string& latest_game_mode, const std::unordered_set<std::string>& enabled,
                             const std::vector<std::string>& order) {
    std::vector<std::string> enabled_sorted(enabled.begin(), enabled.end());
    // A hash set has no fixed iteration order. Sorting makes equal sets give equal text, while
    // `order` keeps its sequence because the sequence is its meaning.
    std::sort(enabled_sorted.begin(), enabled_sorted.end());
    json enabled_json = json::array();
    for (const std::string& id : enabled_sorted) enabled_json.push_back(id_to_json_text(id));
    json order_json = json::array();
    for (const std::string& id : order) order_json.push_back(id_to_json_text(id));
    json document = json::object();
    document["enabled_mods"] = std::move(enabled_json);
    document["mod_order"] = std::move(order_json);
    document["latest_game_mode"] = id_to_json_text(latest_game_mode);
    return dump_document(document);
}

bool save_mods_config(const fs::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order) {
    // For callers that need only success or failure and not the cause.
    std::error_code ignored;
    return save_mods_config(path, latest_game_mode, enabled, order, ignored);
}

bool save_mods_config(const fs::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order,
                      std::error_code& ec) {
    return write_file_with_backup(path, mods_config_text(latest_game_mode, enabled, order), ec);
}

// The saver reads the paths under mod_ops_mutex.
void ModContext::set_mods_config_path(const fs::path& path) {
    std::lock_guard lock(mod_ops_mutex);
    mods_config_path = path;
    // A list held for the previous file is not this file's, nor are the
    // saves asked for it: this file is behind nothing yet.
    held_mod_list.reset();
    mod_list_saves_written = mod_list_saves_asked;
    // Otherwise load_mods_config would queue a save of the new file for a request made about the
    // old one.
    mod_list_save_deferred = false;
}

// The saver copies the directory under the same mutex at each batch with pending mods. While it is
// empty, the saver drops those mods without writing them.
void ModContext::set_mod_config_directory(const fs::path& path) {
    std::lock_guard lock(mod_ops_mutex);
    mod_config_directory = path;
}

// Copies the state under the lock, reads the file without it, then takes the lock again to rebuild
// the order. The list counts as settled only after the mods are enabled; until then the saver does
// not write from mod_order and enabled_mods.
void ModContext::load_mods_config() {
    std::string latest;
    std::optional<HeldModList> held;
    fs::path path;
    {
        std::lock_guard lock(mod_ops_mutex);
        latest = latest_game_mode_id;
        held = std::move(held_mod_list);
        // A moved-from optional still counts as holding a value. The reset is what lets the next
        // load go to the file.
        held_mod_list.reset();
        path = mods_config_path;
    }
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    if (held) {
        // Newer than the file, whose write may still be pending.
        enabled = std::move(held->enabled);
        order = std::move(held->order);
    } else if (!path.empty()) {
        // `latest` goes in with the current game mode, so a missing file or a missing key leaves
        // it unchanged.
        parse_mods_config(path, latest, enabled, order);
    }

    // Indices are gathered under the lock and the mods enabled after its release, in the order of
    // opened_mods and not of mod_order.
    std::vector<std::size_t> ids_to_enable;
    bool deferred = false;
    {
        std::lock_guard lock(mod_ops_mutex);
        latest_game_mode_id = latest;
        const std::size_t n = opened_mods.size();
        std::vector<std::size_t> key(n);
        std::vector<bool> listed(n, false);
        for (std::size_t i = 0; i < n; ++i) key[i] = i;
        for (std::size_t p = 0; p < order.size(); ++p) {
            if (std::size_t m = find_mod(order[p]); m != NO_INDEX) {
                // Unlisted mods keep keys below n and so come before the listed ones. With mods a,
                // b, c and the order {c, a}, the keys are a=4, b=1, c=3, giving b, c, a. A
                // repeated id takes its last position, and an id that is not open is skipped.
                key[m] = n + p;
                listed[m] = true;
            }
        }
        mod_order.resize(n);
        for (std::size_t i = 0; i < n; ++i) mod_order[i] = i;
        // The keys are distinct (i below n, n + p from there on), so an unstable sort still gives
        // one definite order.
        std::sort(mod_order.begin(), mod_order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
        rebuild_mod_order_lookup();
        for (std::size_t i = 0; i < n; ++i) {
            const ModManifest& manifest = opened_mods[i].manifest;
            // The manifest's default counts only for a mod the saved order does not mention. A
            // listed mod missing from the enabled set was switched off, and has to stay off.
            if (enabled.contains(manifest.mod_id) || (!listed[i] && manifest.enabled_by_default)) {
                ids_to_enable.push_back(i);
            }
        }
    }
    for (std::size_t i : ids_to_enable) {
        enable_mod(opened_mods[i].manifest.mod_id, true, false);
    }
    {
        std::lock_guard lock(mod_ops_mutex);
        // From here the saver writes from enabled_mods and mod_order. Set any earlier, it could
        // save a list with only some of the mods enabled.
        mod_list_settled = true;
        // Read and cleared in the same locked step that settles the list. The saver checks the one
        // and sets the other under this mutex, so a request is either written from the settled
        // list or found here.
        deferred = std::exchange(mod_list_save_deferred, false);
    }
    if (deferred) ask_mod_list_save(ModConfigQueueSave{}); // asked for while the list was unsettled
}

void ModContext::set_latest_game_mode_id(const std::string& game_mode_id) {
    {
        std::lock_guard lock(mod_ops_mutex);
        latest_game_mode_id = game_mode_id;
    }
    // Called after the scope above ends, because ask_mod_list_save takes mod_ops_mutex itself.
    ask_mod_list_save(ModConfigSetLatestGamemode{});
}

std::string ModContext::get_latest_game_mode_id() const {
    std::lock_guard lock(mod_ops_mutex);
    return latest_game_mode_id;
}

// The listener is called on the saver thread with no lock held, and only for the mod list file,
// not for a mod's own configuration file. As stop_saver joins that thread, the listener must not
// call it.
void ModContext::set_mod_list_write_failure_listener(ModListWriteFailure listener) {
    std::lock_guard lock(mod_ops_mutex);
    mod_list_write_failure = std::move(listener);
}

// --- Configuration values ---------------------------------------------------------

void ModContext::set_mod_config_value(std::size_t mod_index, const std::string& option_id,
                                      const config::ConfigValueVariant& value) {
    if (mod_index >= opened_mods.size()) return;
    ModHandle& mod = opened_mods[mod_index];
    {
        std::lock_guard lock(mod_config_storage_mutex);
        // The option's change callback runs here, under the storage lock.
        detail::CallbackScope scope;
        try {
            mod.config.set_option_value(option_id, value);
        } catch (const std::out_of_range&) {
            return; // not an option of this mod
        } catch (const std::invalid_argument&) {
            return; // a value of another kind
        }
    }
    // Reached only when the value was accepted, and after the storage lock is released. The
    // message carries the id rather than the index, so the saver can tell when the mod was closed
    // in the meantime.
    enqueue(ModConfigQueueSaveMod{mod.manifest.mod_id});
}

void ModContext::set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                                      const config::ConfigValueVariant& value) {
    if (std::size_t i = find_mod(mod_id); i != NO_INDEX) {
        set_mod_config_value(i, option_id, value);
    }
}

config::ConfigValueVariant ModContext::get_mod_config_value(std::size_t mod_index, const std::string& option_id) const {
    // An index out of range gives a default-constructed value, the same answer the overload by id
    // gives for an unknown mod.
    if (mod_index >= opened_mods.size()) return {};
    std::lock_guard lock(mod_config_storage_mutex);
    return opened_mods[mod_index].config.get_option_value(option_id);
}

config::ConfigValueVariant ModContext::get_mod_config_value(const std::string& mod_id,
                                                            const std::string& option_id) const {
    const std::size_t i = find_mod(mod_id);
    return i == NO_INDEX ? config::ConfigValueVariant{} : get_mod_config_value(i, option_id);
}

// --- The saver --------------------------------------------------------------------

void ModContext::enqueue(ModConfigQueueVariant message) { mod_configuration_queue.enqueue(std::move(message)); }

void ModContext::ask_mod_list_save(ModConfigQueueVariant message) {
    {
        std::lock_guard lock(mod_ops_mutex);
        // Counted before the message is queued, so the saver finds the request in the count by the
        // time it takes the message. With 7 asked and 5 written, two requests are not yet in the
        // file.
        ++mod_list_saves_asked;
    }
    enqueue(std::move(message));
}

// The end message makes the saver write the batch it has gathered and return. After the join the
// thread is no longer joinable, so a second call does nothing and start_saver can start a new one.
void ModContext::stop_saver() {
    std::lock_guard lock(saver_state_mutex);
    if (mod_configuration_thread.joinable()) {
        enqueue(ModConfigQueueEnd{});
        mod_configuration_thread.join();
    }
}

void ModContext::start_saver() {
    std::lock_guard lock(saver_state_mutex);
    // A saver that is already running is left alone, so there is at most one thread taking from
    // the queue.
    if (!mod_configuration_thread.joinable()) {
        mod_configuration_thread = std::thread([this] { dirty_mod_configuration_thread_process(); });
    }
}

// Body of the saver thread. Each round waits for a message, gathers more until the queue falls
// quiet, writes the changed configuration files and then the mod list if one was asked for.
void ModContext::dirty_mod_configuration_thread_process() {
    // Kept across batches: a file whose write failed stays pending and is
    // written with the next batch.
    std::unordered_set<std::string> pending_mods;
    bool write_mod_list = false;
    const auto write_file = [this](const fs::path& path, std::string_view bytes, std::error_code& error) {
        error.clear();
        // A writer given in the options replaces the default one. It reports failure by returning
        // false; filling in `error` is optional and only adds the cause to the message.
        const bool ok = saver_options.write_file ? saver_options.write_file(path, bytes, error)
                                                 : write_file_with_backup(path, bytes, error);
        if (!ok) {
            const std::string cause = error ? " (" + error.message() + ")" : std::string();
            std::fprintf(stderr, "[mods] Failed to write %s%s; it is written again with the next change\n",
                         path.c_str(), cause.c_str());
        }
        return ok;
    };

    for (;;) {
        bool end = false;
        const auto take = [&](ModConfigQueueVariant& message) {
            if (auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&message)) {
                // A set, so many changes to one mod within a batch become one write.
                pending_mods.insert(std::move(save_mod->mod_id));
            } else if (std::holds_alternative<ModConfigQueueEnd>(message)) {
                end = true;
            } else {
                // Whatever is neither a mod save nor the end asks for the list, so a new kind of
                // message lands here unless it gets its own branch.
                write_mod_list = true;
            }
        };
        ModConfigQueueVariant message;
        mod_configuration_queue.wait_dequeue(message);
        take(message);
        const auto quiet = std::chrono::duration_cast<std::chrono::microseconds>(saver_options.quiet_period);
        // The quiet period starts again with each message. With a period of 1 s, changes at 0, 0.6
        // and 1.2 s are written together at about 2.2 s. An end message cuts the wait short.
        while (!end && mod_configuration_queue.wait_dequeue_timed(message, quiet.count())) {
            take(message);
        }

        // Copy under the locks, write without them. A mod whose file holds
        // its values already (a value set back, or to what was read) is not
        // written: another copy of the program may have changed the file.
        struct Document {
            std::string mod_id;
            std::string text;
            config::Config::FileWrite write;
        };
        std::vector<Document> documents;
        fs::path config_directory;
        if (!pending_mods.empty()) {
            // mod_ops_mutex is taken before mod_config_storage_mutex, here and when the write is
            // recorded below. Keep that order, as two threads taking them in opposite orders can
            // block each other for good.
            std::lock_guard ops(mod_ops_mutex);
            config_directory = mod_config_directory;
            for (auto it = pending_mods.begin(); it != pending_mods.end();) {
                const std::size_t index = find_mod(*it);
                if (index == NO_INDEX || mod_config_directory.empty()) {
                    it = pending_mods.erase(it); // closed meanwhile, or nowhere to write
                    continue;
                }
                std::optional<config::Config::FileWrite> write;
                {
                    std::lock_guard storage(mod_config_storage_mutex);
                    write = opened_mods[index].config.changed_file_write();
                }
                if (!write) {
                    // Nothing differs from the file, so the request is finished without a write.
                    it = pending_mods.erase(it);
                    continue;
                }
                std::string text = dump_document(write->document);
                // The id is copied and stays in pending_mods; it is removed only once the write
                // succeeds, which is how a failed file gets its next attempt.
                documents.push_back({*it, std::move(text), std::move(*write)});
                ++it;
            }
        }
        for (Document& document : documents) {
            std::error_code error;
            if (!write_file(config_directory / (document.mod_id + ".json"), document.text, error)) {
                continue;
            }
            // A value changed during the write has queued its own message, so removing the id here
            // does not lose that change.
            pending_mods.erase(document.mod_id);
            std::lock_guard ops(mod_ops_mutex);
            // Looked up again because the locks were released for the write and the mod may have
            // been closed or moved to another index.
            if (const std::size_t index = find_mod(document.mod_id); index != NO_INDEX) {
                std::lock_guard storage(mod_config_storage_mutex);
                // Records the copy that was written, not the present values, so a change made
                // during the write can still be told apart from the file.
                opened_mods[index].config.record_file_write(std::move(document.write));
            }
        }
        if (write_mod_list) {
            std::string latest;
            std::unordered_set<std::string> enabled;
            std::vector<std::string> order;
            fs::path list_path;
            bool deferred = false;
            std::uint64_t asked = 0;
            ModListWriteFailure tell;
            {
                // Never the emptied or half-filled state of a closed or
                // rescanning context: the list held at the close, or nothing
                // until the list is read again.
                std::lock_guard ops(mod_ops_mutex);
                list_path = mods_config_path;
                latest = latest_game_mode_id;
                // Copied under the same lock as the list, so the number covers just the requests
                // this copy answers. Later ones have their own message.
                asked = mod_list_saves_asked;
                tell = mod_list_write_failure;
                if (mod_list_settled) {
                    enabled = enabled_mods;
                    order.reserve(mod_order.size());
                    for (std::size_t index : mod_order) order.push_back(opened_mods[index].manifest.mod_id);
                } else if (held_mod_list) {
                    enabled = held_mod_list->enabled;
                    order = held_mod_list->order;
                } else {
                    // load_mods_config finds this flag when it settles the list and asks again, so
                    // the request can be dropped from this thread.
                    mod_list_save_deferred = true;
                    deferred = true;
                }
            }
            std::error_code cause;
            if (deferred) {
                write_mod_list = false;
            } else if (list_path.empty() || write_file(list_path, mods_config_text(latest, enabled, order), cause)) {
                // An empty path counts as written: with no file there is nothing to try again.
                write_mod_list = false;
                std::lock_guard ops(mod_ops_mutex);
                // set_mods_config_path may have raised the count while the file was being written.
                // If 4 was copied as asked and the count has since become 6, the maximum keeps it
                // at 6 instead of going back.
                mod_list_saves_written = std::max(mod_list_saves_written, asked);
            } else if (tell) {
                // write_mod_list stays true here, so the list is tried again with the next batch,
                // even one that holds only a mod's configuration.
                tell(list_path, cause);
            }
        }
        // Tested after the writes, so the batch that came with the end message, and files left
        // over from earlier failures, get their attempt before the thread returns.
        if (end) return;
    }
}

} // namespace zarnet::mods
