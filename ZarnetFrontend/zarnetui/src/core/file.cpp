/*
 * Finds the folders the program uses, passes work from other threads to the UI thread, and runs
 * file dialogs on threads of their own. A dialog thread blocks until the dialog ends, then queues
 * its result, and the caller's callback runs once the UI thread calls run_ui_thread_work. Queued
 * error boxes take the same path. The work queue and the record of dialog threads are
 * process-wide, each behind its own mutex. A dialog thread locks the record first and the queue
 * inside it, so code holding the queue's mutex must not take the other.
 */
#include "zarnetui/file.hpp"

#include <SDL2/SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "filedialog/file_dialog.hpp"
#include "zarnetui/program_config.hpp"

namespace zarnetui::file {

namespace fs = std::filesystem;

const char* const no_file_dialog_message =
    "No file dialog is available on this system.\n\n"
    "Install a desktop portal with a file chooser (xdg-desktop-portal with its GTK or KDE backend), "
    "or zenity or kdialog, and try again.";

// ---- folders --------------------------------------------------------------

namespace {

// Any kind of entry counts, a folder too; nothing is followed further.
bool entry_exists(const fs::path& path) {
    std::error_code ec;
    // Symlinks are followed, so a link whose target is gone counts as absent. With the error code
    // passed in, a failed lookup shows in the returned type instead of throwing.
    const fs::file_status status = fs::status(path, ec);
    return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

// Unset and empty variables both become null, so callers need a single test.
const char* non_empty(const char* value) { return value != nullptr && *value != '\0' ? value : nullptr; }

std::optional<fs::path> home_from(const std::function<const char*(const char*)>& getenv,
                                  const std::function<std::optional<fs::path>()>& system_home) {
    if (const char* home = non_empty(getenv("HOME"))) return fs::path(home);
    // Asked only when HOME is unset or empty; an empty function is allowed and means there is no
    // such source.
    return system_home ? system_home() : std::nullopt;
}

std::optional<fs::path> support_from(const std::function<const char*(const char*)>& getenv,
                                     const std::function<std::optional<fs::path>()>& system_home) {
    // Relative values are to be ignored, as the base-directory rules say.
    if (const char* data = non_empty(getenv("XDG_DATA_HOME")); data != nullptr && *data == '/') return fs::path(data);
    // With HOME=/home/u, an XDG_DATA_HOME of "/data" gives /data, while "data" is passed over and
    // gives /home/u/.local/share.
    if (std::optional<fs::path> home = home_from(getenv, system_home)) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fixed fallback.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an account entry is no error to getpwuid_r: it returns 0 and leaves `found`
    // null, so both need testing.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    // pw_dir points into `buffer`, which ends with this function; the path keeps its own copy.
    return fs::path(found->pw_dir);
}

const char* process_getenv(const char* name) { return std::getenv(name); }

}  // namespace

// The first match wins: a portable.txt in the working folder, one beside the program,
// APP_FOLDER_PATH, then a folder named by the program id under the user's data folder. Past the
// portable checks `getenv` is called untested, so it must be set. An empty path means no place was
// found.
fs::path choose_app_folder(const AppFolderSources& sources) {
    if (!sources.working_folder.empty() && entry_exists(sources.working_folder / "portable.txt")) {
        return sources.working_folder;
    }
    if (!sources.program_file.empty()) {
        const fs::path program_folder = sources.program_file.parent_path();
        if (entry_exists(program_folder / "portable.txt")) return program_folder;
    }
    if (const char* app = non_empty(sources.getenv("APP_FOLDER_PATH"))) return fs::path(app);
    if (std::optional<fs::path> support = support_from(sources.getenv, sources.system_home)) {
        return *support / sources.program_id();
    }
    if (std::optional<fs::path> home = home_from(sources.getenv, sources.system_home)) {
        return *home / (u8".config/" + sources.program_id());
    }
    return {};
}

fs::path get_app_folder_path() {
    std::error_code ec;
    AppFolderSources sources;
    // Empty on failure, which choose_app_folder skips.
    sources.working_folder = fs::current_path(ec);
    // This is the path of the executable file itself; choose_app_folder takes its parent.
    sources.program_file = get_bundle_directory();
    sources.getenv = process_getenv;
    sources.system_home = account_home;
    sources.program_id = [] { return programconfig::get_program_id(); };
    return choose_app_folder(sources);
}

std::optional<fs::path> get_application_support_directory() { return support_from(process_getenv, account_home); }

std::optional<fs::path> get_home_directory() { return home_from(process_getenv, account_home); }

// Returns the running executable's own path, not its folder, or an empty path when the link cannot
// be read.
fs::path get_bundle_directory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path get_bundle_resource_directory() {
    const fs::path exe = get_bundle_directory();
    if (!exe.empty()) return exe.parent_path();
    std::error_code ec;
    return fs::current_path(ec);
}

fs::path get_program_path() { return get_bundle_resource_directory(); }

fs::path get_asset_path(const char* name) { return get_program_path() / "assets" / name; }

// ---- main-thread work -----------------------------------------------------

namespace {

// `mutex` guards `work`; `queued` is signalled after each addition.
struct WorkQueue {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::function<void()>> work;
};

// Never destroyed: dialog threads may post while the process ends.
WorkQueue& work_queue() {
    static WorkQueue* queue = new WorkQueue;
    return *queue;
}

}  // namespace

uint32_t ui_thread_event_type() {
    // SDL hands out SDL_USEREVENT first, and a plain SDL_USEREVENT already
    // means "this stick axis is held" to the UI (the input layer's binding
    // capture): a wake-up of that type reaching the UI would hold the X axis.
    static const uint32_t type = [] {
        // If the first call gives SDL_USEREVENT (0x8000), that number stays reserved and unused,
        // and the second call gives 0x8001. Being static, the choice is made once and every caller
        // gets the same type.
        const uint32_t first = SDL_RegisterEvents(1);
        return first == SDL_USEREVENT ? SDL_RegisterEvents(1) : first;
    }();
    return type;
}

// Work runs in the order it was queued. It may be called from any thread, also from inside work
// that is running.
void dispatch_on_ui_thread(std::function<void()> work) {
    WorkQueue& queue = work_queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.work.push_back(std::move(work));
    }
    // For a thread in wait_for_ui_thread_work, which sleeps on the condition variable and does not
    // see SDL events.
    queue.queued.notify_all();
    // Wakes the pump; the queue is the record, so a full SDL queue loses nothing.
    if (const uint32_t type = ui_thread_event_type(); type != static_cast<uint32_t>(-1)) {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    }
}

// Runs until the queue is empty, including work added by the work it runs, and tells whether
// anything ran.
bool run_ui_thread_work() {
    WorkQueue& queue = work_queue();
    bool ran = false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.work.empty()) return ran;
            work = std::move(queue.work.front());
            // The item leaves the queue and the lock is released before it runs: work may call
            // dispatch_on_ui_thread, which locks this same mutex.
            queue.work.pop_front();
        }
        ran = true;
        work();
    }
}

void wait_for_ui_thread_work() {
    WorkQueue& queue = work_queue();
    std::unique_lock lock(queue.mutex);
    // Returns at once if work is already waiting and sleeps again after a spurious wake-up. The
    // work stays queued for run_ui_thread_work.
    queue.queued.wait(lock, [&] { return !queue.work.empty(); });
}

// ---- message boxes --------------------------------------------------------

namespace {

void sdl_message_box(const char* title, const char* message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", title, message);
    }
}

std::atomic<MessageBoxPresenter> presenter{sdl_message_box};

}  // namespace

void set_message_box_presenter(MessageBoxPresenter new_presenter) {
    // Null restores the SDL box, so the stored pointer is never null and is called without a
    // check.
    presenter.store(new_presenter != nullptr ? new_presenter : sdl_message_box);
}

void present_error_message_box(const char* title, const char* message) { presenter.load()(title, message); }

void show_error_message_box(const char* title, const char* message) {
    // The texts are copied because the caller's pointers may be gone when the work runs. The
    // presenter is read at that time too, so one set in between is used.
    dispatch_on_ui_thread([title = std::string(title), message = std::string(message)] {
        presenter.load()(title.c_str(), message.c_str());
    });
}

// ---- dialogs --------------------------------------------------------------

namespace {

// `finished` lists threads that have done their work but still have to be joined. While `closing`
// is set, no dialog starts and no result is delivered.
struct DialogThreads {
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> finished;
    bool closing = false;
};

DialogThreads& dialog_threads() {
    static DialogThreads* threads = new DialogThreads;
    return *threads;
}

std::string program_title() {
    // Called on a dialog thread, where an escaping exception would end the process.
    try {
        return programconfig::get_program_name();
    } catch (const std::exception&) {
        return "File dialog";
    }
}

// Runs the dialog on a thread of its own (it waits for the user) and hands
// the result to `deliver` on the main thread.
void start_dialog(filedialog::Kind kind, std::function<void(const filedialog::Result&)> deliver) {
    DialogThreads& threads = dialog_threads();
    std::vector<std::thread> done;
    std::lock_guard lock(threads.mutex);
    // Threads that ended since the last dialog are joined here.
    std::erase_if(threads.threads, [&](std::thread& t) {
        if (std::find(threads.finished.begin(), threads.finished.end(), t.get_id()) == threads.finished.end()) {
            return false;
        }
        done.push_back(std::move(t));
        return true;
    });
    // The system may reuse an id once its thread is joined; a stale one would make a later call
    // join a dialog still open.
    threads.finished.clear();
    // Joining under the mutex cannot deadlock: a thread lists its id while holding it, so it had
    // released the mutex before this call got it.
    for (std::thread& t : done) t.join();  // already ended: returns at once
    // The request is dropped and its callback never runs.
    if (threads.closing) return;
    // The mutex is still held here, so even a dialog that ends at once lists its id only after its
    // thread is stored.
    threads.threads.emplace_back([kind, deliver = std::move(deliver)] {
        const filedialog::Result result = filedialog::run(filedialog::Request{kind, {}, {}});
        if (result.outcome == filedialog::Outcome::Failed) {
            std::fprintf(stderr, "[zarnetui] The file dialog failed: %s\n", result.detail.c_str());
        }
        if (!result.detail.empty() && result.outcome == filedialog::Outcome::Chosen) {
            std::fprintf(stderr, "[zarnetui] File dialog: %s\n", result.detail.c_str());
        }
        DialogThreads& threads = dialog_threads();
        std::lock_guard lock(threads.mutex);
        if (!threads.closing) {
            if (result.outcome == filedialog::Outcome::Unavailable) {
                std::fprintf(stderr, "[zarnetui] No file dialog is available: %s\n", result.detail.c_str());
                // Queued before the result, so the user sees this box before the callback hears of
                // the failure.
                show_error_message_box(program_title().c_str(), no_file_dialog_message);
            }
            dispatch_on_ui_thread([deliver, result] { deliver(result); });
        }
        threads.finished.push_back(std::this_thread::get_id());
    });
}

}  // namespace

void open_file_dialog(std::function<void(bool success, const fs::path& file)> callback) {
    start_dialog(filedialog::Kind::OpenFile, [callback = std::move(callback)](const filedialog::Result& result) {
        // A cancelled or failed dialog also reaches the callback, with false and an empty path.
        const bool chosen = result.outcome == filedialog::Outcome::Chosen && !result.paths.empty();
        callback(chosen, chosen ? result.paths.front() : fs::path());
    });
}

void open_file_dialog_multiple(std::function<void(bool success, const std::list<fs::path>& files)> callback) {
    start_dialog(filedialog::Kind::OpenFiles, [callback = std::move(callback)](const filedialog::Result& result) {
        const bool chosen = result.outcome == filedialog::Outcome::Chosen;
        std::list<fs::path> files;
        if (chosen) files.assign(result.paths.begin(), result.paths.end());
        callback(chosen, files);
    });
}

void init_file_dialogs() {
    filedialog::initialize();
    DialogThreads& threads = dialog_threads();
    std::lock_guard lock(threads.mutex);
    // Undoes cancel_file_dialogs; until then start_dialog drops each request.
    threads.closing = false;
}

void cancel_file_dialogs() {
    {
        DialogThreads& threads = dialog_threads();
        std::lock_guard lock(threads.mutex);
        // Set before the dialogs are ended, so that a thread returning from one finds it and
        // delivers nothing. Results already queued still run.
        threads.closing = true;
    }
    // Every dialog of the process, the developer tools' included; also ends
    // dialogs whose threads have not reached the dialog yet.
    filedialog::finish();
}

// Ends no dialog, so it may block for as long as the user leaves one open. Results are queued by
// the time it returns, not yet run.
void wait_for_file_dialogs() {
    DialogThreads& threads = dialog_threads();
    std::vector<std::thread> running;
    {
        std::lock_guard lock(threads.mutex);
        // Moved out so the joins happen without the mutex, which each dialog thread needs in order
        // to finish.
        running = std::move(threads.threads);
        threads.threads.clear();
    }
    std::vector<std::thread::id> joined;
    for (std::thread& t : running) {
        // Read before the join, after which the thread object no longer has its id.
        joined.push_back(t.get_id());
        t.join();
    }
    // Their ids may be a later dialog's: start_dialog must not join that one.
    std::lock_guard lock(threads.mutex);
    std::erase_if(threads.finished, [&](std::thread::id id) {
        return std::find(joined.begin(), joined.end(), id) != joined.end();
    });
}

void quit_file_dialogs() {
    cancel_file_dialogs();
    DialogThreads& threads = dialog_threads();
    std::vector<std::thread> running;
    {
        std::lock_guard lock(threads.mutex);
        running = std::move(threads.threads);
        threads.threads.clear();
        threads.finished.clear();
    }
    // Joined outside the lock, since each thread still takes it to list itself as finished.
    for (std::thread& t : running) t.join();
}

}  // namespace zarnetui::file
