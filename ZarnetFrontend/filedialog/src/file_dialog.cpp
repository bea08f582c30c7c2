/*
 * Runs one dialog per call: the portal is tried first, an installed dialog program second, and the
 * first one with an answer decides the result. Each call owns an eventfd listed in `running`, and
 * both dialog sources poll it beside their own input, so a write from another thread ends the
 * wait. `running_mutex` guards that set and `finished`. finish sets the flag before it signals, so
 * a dialog starting meanwhile is either in the set or sees the flag.
 */
#include "filedialog/file_dialog.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <set>

#include "internal.hpp"

namespace filedialog {

namespace {

std::mutex running_mutex;
std::set<int> running;  // the cancel eventfds of the dialogs running now
bool finished = false;

// A dialog's cancel signal, known to cancel_all while the dialog runs.
class CancelSignal {
public:
    CancelSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) return;
        std::lock_guard lock(running_mutex);
        running.insert(fd_);
        if (finished) cancel();
    }
    ~CancelSignal() {
        if (fd_ < 0) return;
        {
            std::lock_guard lock(running_mutex);
            // Erased under the lock and before the close, so cancel_all cannot write to a
            // descriptor number that the system has since given to something else.
            running.erase(fd_);
        }
        close(fd_);
    }
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;
    int fd() const { return fd_; }
    void cancel() const {
        // Nothing here reads the eventfd back, so once written it stays readable: a cancel that
        // falls between the portal attempt and the fallback still ends the fallback.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
    }

private:
    int fd_;
};

}  // namespace

Result run(const Request& request) {
    CancelSignal cancel;
    if (cancel.fd() < 0) return {Outcome::Failed, {}, "no cancel signal could be made"};
    {
        std::lock_guard lock(running_mutex);
        if (finished) return {Outcome::Cancelled, {}, "file dialogs are closed"};
    }
    std::string missing;
    if (std::optional<Result> portal = detail::run_portal(request, cancel.fd(), missing)) return *portal;
    if (std::optional<Result> program = detail::run_dialog_program(request, cancel.fd())) return *program;
    return {Outcome::Unavailable, {}, missing + "; neither zenity nor kdialog is installed"};
}

void cancel_all() {
    std::lock_guard lock(running_mutex);
    const uint64_t one = 1;
    for (int fd : running) {
        [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
    }
}

void finish() {
    {
        std::lock_guard lock(running_mutex);
        finished = true;
    }
    // Called after the lock is released, because cancel_all takes the same mutex and std::mutex is
    // not recursive.
    cancel_all();
}

void initialize() {
    std::lock_guard lock(running_mutex);
    // Dialogs that were already signalled still end as cancelled; only those started afterwards
    // can be shown again.
    finished = false;
}

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Chosen: return "chosen";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
    case Outcome::Unavailable: return "unavailable";
    }
    return "?";
}

namespace detail {

std::string title_of(const Request& request) {
    if (!request.title.empty()) return request.title;
    switch (request.kind) {
    case Kind::OpenFile: return "Open File";
    case Kind::OpenFiles: return "Open Files";
    case Kind::PickFolder: return "Select Folder";
    case Kind::SaveFile: return "Save File";
    }
    return "Open File";
}

std::vector<std::string> filter_patterns(const Filter& filter) {
    std::vector<std::string> patterns;
    std::string_view rest = filter.extensions;
    for (;;) {
        const auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        // Stripping stops at the first other character: "*.tar.gz" is cut to "tar.gz" and gives
        // "*.tar.gz", while a lone "*" leaves nothing and adds no pattern.
        while (!item.empty() && (item.front() == ' ' || item.front() == '*' || item.front() == '.')) {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) patterns.push_back("*." + std::string(item));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return patterns;
}

}  // namespace detail

}  // namespace filedialog
