#include "qrv/message_boxes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "x11/xcb_properties.hpp"
#include "zarnetui/ui_events.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of ours.
#include <SDL_syswm.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRV_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QRV_ADDRESS_SANITIZER
// The address sanitizer's runtime (clang 14's) takes no lock around a fork, as
// the C library's allocator does, so a box's child forked while another thread
// was in the allocator waits for that thread's lock for good (SDL shows the
// box in a forked child). Its allocator's and stack depot's locks are held
// across the fork instead, as later runtimes do themselves. Weak: a runtime
// without them forks as it did.
namespace __lsan {
[[gnu::weak]] void LockAllocator();
[[gnu::weak]] void UnlockAllocator();
} // namespace __lsan
namespace __sanitizer {
[[gnu::weak]] void StackDepotLockAll();
[[gnu::weak]] void StackDepotUnlockAll();
} // namespace __sanitizer

namespace qrv {
namespace {
bool sanitizer_locks_known() {
    return &__lsan::LockAllocator != nullptr && &__lsan::UnlockAllocator != nullptr &&
           &__sanitizer::StackDepotLockAll != nullptr && &__sanitizer::StackDepotUnlockAll != nullptr;
}
void lock_sanitizer_allocator() {
    __lsan::LockAllocator();
    __sanitizer::StackDepotLockAll();
}
void unlock_sanitizer_allocator() {
    __sanitizer::StackDepotUnlockAll();
    __lsan::UnlockAllocator();
}
// Registered before the boxes' own handlers, so its lock is taken last before
// a fork and let go first after it, in the child before anything allocates.
void lock_sanitizer_allocator_around_fork() {
    if (sanitizer_locks_known()) {
        ::pthread_atfork(lock_sanitizer_allocator, unlock_sanitizer_allocator, unlock_sanitizer_allocator);
    }
}
} // namespace
} // namespace qrv
#else
namespace qrv {
namespace {
void lock_sanitizer_allocator_around_fork() {}
} // namespace
} // namespace qrv
#endif

namespace qrv {

namespace {

// ---- fitting the text -------------------------------------------------------

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t code_points(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += continuation_byte(c) ? 0 : 1;
    return n;
}

// The byte length of the first `count` code points of `s` (all of it when shorter).
size_t prefix_bytes(std::string_view s, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < s.size(); ++at) {
        if (!continuation_byte(s[at]) && seen++ == count) break;
    }
    return at;
}

// One line of the text (no line breaks in it) wrapped into `out`; true when
// a word was cut with a mark.
bool wrap_line(std::string_view line, size_t columns, std::vector<std::string>& out) {
    bool marked = false;
    std::string current;
    size_t width = 0;  // code points of `current`, the spaces it ends with included
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            // Spaces stay after the word they follow, past the width if need
            // be: a wrap loses none, and a path's space is not moved.
            const size_t end = std::min(line.find_first_not_of(' ', at), line.size());
            current += line.substr(at, end - at);
            width += end - at;
            at = end;
            continue;
        }
        const size_t end = std::min(line.find(' ', at), line.size());
        std::string_view word = line.substr(at, end - at);
        at = end;
        size_t word_width = code_points(word);
        if (width + word_width <= columns) {
            current += word;
            width += word_width;
            continue;
        }
        if (width > 0) out.push_back(std::exchange(current, {}));
        while (word_width > columns) {
            // A path breaks after a folder's slash where it can; elsewhere the
            // line says that the word goes on.
            size_t cut = prefix_bytes(word, columns);
            const size_t slash = word.substr(0, cut).rfind('/');
            if (slash != std::string_view::npos && slash > 0) {
                cut = slash + 1;
                out.emplace_back(word.substr(0, cut));
            } else {
                cut = prefix_bytes(word, columns - 1);
                out.push_back(std::string(word.substr(0, cut)) + '\\');
                marked = true;
            }
            word.remove_prefix(cut);
            word_width = code_points(word);
        }
        current = std::string(word);
        width = word_width;
    }
    out.push_back(std::move(current));
    return marked;
}

// ---- the boxes' children ----------------------------------------------------

// Shared with every child forked from here, so a box's child can leave its
// id where the signal path finds it.
struct BoxChildren {
    static constexpr int slots = 8;
    std::atomic<pid_t> pid[slots];
    std::atomic<bool> claimed[slots];
    std::atomic<bool> closed;
};

BoxChildren* g_children = nullptr;
std::once_flag g_prepared;

// The slot of the box this thread is showing; -1 when none.
thread_local int t_box_slot = -1;
// Where this thread's box tells its restore watch that SDL has forked the
// box's child; -1 when there is no watch.
thread_local int t_box_forked_fd = -1;

// In every child forked from the process: a fork that SDL makes to show this
// thread's box records the child, which ends with the thread that waits on
// it. After a close it shows nothing.
void box_child_started() {
    if (t_box_slot < 0 || g_children == nullptr) return;
    g_children->pid[t_box_slot].store(::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (g_children->closed.load()) ::_exit(1);
}

// In the process, on the thread that forked, once the child exists: the
// restore watch may start. Before that it allocates nothing, since a lock it
// held at the fork (a sanitizer's allocator has no fork handler) would stay
// held in the child, which then never ends and the box never returns.
void box_forked() {
    if (t_box_forked_fd < 0) return;
    const char forked = 0;
    while (::write(t_box_forked_fd, &forked, 1) < 0 && errno == EINTR) {
    }
}

int claim_slot() {
    if (g_children == nullptr) return -1;
    for (int i = 0; i < BoxChildren::slots; ++i) {
        if (!g_children->claimed[i].exchange(true)) return i;
    }
    return -1;
}

bool boxes_closed() { return g_children != nullptr && g_children->closed.load(); }

// ---- the parent and the boxes up ---------------------------------------------

// The game's window as the X server knows it.
struct XWindow {
    std::string display;
    uint32_t window = 0;
};

// What the main thread publishes about its window, and the boxes up. A box
// takes the parent under the same lock as it counts itself up, so the end,
// which clears the parent and then waits for the count, never destroys a
// window a box still holds.
struct Boxes {
    std::mutex mutex;
    std::condition_variable closing;
    SDL_Window* parent = nullptr;
    bool parent_usable = false;
    XWindow x_parent;
    uint64_t up = 0, closed = 0;
    bool ending = false;
};

Boxes& boxes() {
    // Never destroyed: a box may still return while the process ends.
    static Boxes* b = new Boxes;
    return *b;
}

std::atomic<void (*)(ErrorBoxMoment)> g_observer{nullptr};
std::atomic<MessageBoxShower> g_shower{SDL_ShowMessageBox};

// ---- a box raised while the window is away -----------------------------------

// A box shown while the window is minimised or hidden has no parent (a window
// manager may hide a minimised window's transients with it), so a restored
// window would come back above it and take the clicks and keys meant for it.
// This watches, on a connection of its own (the thread that asked may be the
// main thread, which waits in the box and pumps nothing), for the window to
// be mapped again, then makes the box the window's transient and asks the
// window manager to bring it to the front. The box is the client that comes
// after the watch starts with the box's title and no parent. XCB, not Xlib:
// a window that goes meanwhile is an error in a reply, where Xlib would call
// the process's one error handler.
class RestoreWatch {
public:
    RestoreWatch(const XWindow& game, std::string title) : game_(game.window), title_(std::move(title)) {
        int screen = 0;
        connection_ = xcb_connect(game.display.c_str(), &screen);
        if (xcb_connection_has_error(connection_) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
            ::pipe2(forked_, O_CLOEXEC) != 0 || ::pipe2(parked_, O_CLOEXEC) != 0) {
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
        if (it.rem == 0) return;
        root_ = it.data->root;
        client_list_ = atom("_NET_CLIENT_LIST");
        name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        active_ = atom("_NET_ACTIVE_WINDOW");
        const uint32_t root_events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &root_events);
        const uint32_t game_events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, game_, XCB_CW_EVENT_MASK, &game_events);
        before_ = clients();
        // Started, and parked until the fork, before the box is asked for.
        thread_ = std::thread([this] { run(); });
        char parked = 0;
        while (::read(parked_[0], &parked, 1) < 0 && errno == EINTR) {
        }
    }
    ~RestoreWatch() {
        if (thread_.joinable()) {
            const char stop = 0;
            while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        for (int fd : {stop_[0], stop_[1], forked_[0], forked_[1], parked_[0], parked_[1]}) {
            if (fd >= 0) ::close(fd);
        }
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }
    RestoreWatch(const RestoreWatch&) = delete;
    RestoreWatch& operator=(const RestoreWatch&) = delete;

    // Written once SDL has forked the box's child (box_forked); -1 when the
    // watch could not start.
    int forked_fd() const { return thread_.joinable() ? forked_[1] : -1; }

private:
    void run() {
        const char parked = 0;
        while (::write(parked_[1], &parked, 1) < 0 && errno == EINTR) {
        }
        pollfd start[2] = {{forked_[0], POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(start, 2, -1) < 0) {
            if (errno != EINTR) return;
        }
        if (start[1].revents != 0) return;
        for (;;) {
            if (settled()) return;
            bool came = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                std::free(event);
                came = true;
            }
            if (came) continue;
            if (xcb_connection_has_error(connection_) != 0) return;
            pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents != 0) return;
        }
    }

    // True once the box is above the window that came back.
    bool settled() {
        if (box_ == 0) box_ = find_box();
        if (box_ == 0 || !viewable(game_)) return false;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, box_, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &game_);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, box_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // As a pager asks for it on the user's behalf: raised and focused.
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = box_;
        activate.type = active_;
        activate.data.data32[0] = 2;
        activate.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&activate));
        xcb_flush(connection_);
        return true;
    }

    xcb_atom_t atom(const char* name) { return xcb::atom(connection_, name); }

    std::vector<uint32_t> clients() {
        return xcb::property_values(connection_, root_, client_list_, XCB_ATOM_WINDOW, 4096);
    }

    uint32_t find_box() {
        for (uint32_t window : clients()) {
            if (window == game_ || std::find(before_.begin(), before_.end(), window) != before_.end()) continue;
            std::string name = xcb::property_bytes(connection_, window, name_, utf8_, 1024);
            if (name.empty()) {
                name = xcb::property_bytes(connection_, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
            }
            if (name != title_) continue;
            if (!xcb::property_values(connection_, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1).empty()) {
                continue;
            }
            return window;
        }
        return 0;
    }

    bool viewable(uint32_t window) {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool mapped = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    }

    xcb_connection_t* connection_ = nullptr;
    int stop_[2] = {-1, -1};
    int forked_[2] = {-1, -1};
    int parked_[2] = {-1, -1};
    uint32_t game_ = 0, root_ = 0, box_ = 0;
    xcb_atom_t client_list_ = XCB_ATOM_NONE, name_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE,
               active_ = XCB_ATOM_NONE;
    std::string title_;
    std::vector<uint32_t> before_;
    std::thread thread_;
};

}  // namespace

FittedBoxText fit_box_text(std::string_view text, size_t columns, size_t lines) {
    if (columns < 2) throw std::invalid_argument("an error box's text needs a width of 2 columns at least");
    std::vector<std::string> wrapped;
    FittedBoxText fitted;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        fitted.cut |= wrap_line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at),
                                columns, wrapped);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // A closing line break would only leave an empty line at the bottom.
    while (wrapped.size() > 1 && wrapped.back().empty()) wrapped.pop_back();
    if (wrapped.size() > lines && lines > 0) {
        const size_t left_out = wrapped.size() - (lines - 1);
        wrapped.resize(lines - 1);
        wrapped.push_back("(" + std::to_string(left_out) + " more lines not shown)");
        fitted.cut = true;
    }
    for (size_t i = 0; i < wrapped.size(); ++i) {
        if (i > 0) fitted.text += '\n';
        fitted.text += wrapped[i];
    }
    return fitted;
}

void set_box_parent(SDL_Window* window) {
    XWindow x;
    bool usable = false;
    if (window != nullptr) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            x.display = DisplayString(info.info.x11.display);
            x.window = uint32_t(info.info.x11.window);
        }
        usable = (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
    }
    Boxes& b = boxes();
    std::lock_guard lock(b.mutex);
    b.parent = window;
    b.parent_usable = usable;
    b.x_parent = std::move(x);
}

void set_box_parent_usable(bool usable) {
    Boxes& b = boxes();
    std::lock_guard lock(b.mutex);
    b.parent_usable = usable && b.parent != nullptr;
}

ErrorBoxTally error_box_tally() {
    Boxes& b = boxes();
    std::lock_guard lock(b.mutex);
    return {b.up, b.closed};
}

void prepare_error_boxes() {
    std::call_once(g_prepared, [] {
        lock_sanitizer_allocator_around_fork();
        void* page = ::mmap(nullptr, sizeof(BoxChildren), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        g_children = new (page) BoxChildren{};
        ::pthread_atfork(nullptr, box_forked, box_child_started);
    });
    if (g_children != nullptr) g_children->closed.store(false);
    Boxes& b = boxes();
    std::lock_guard lock(b.mutex);
    b.ending = false;
}

void close_error_boxes() {
    if (g_children == nullptr) return;
    g_children->closed.store(true);
    for (int i = 0; i < BoxChildren::slots; ++i) {
        if (const pid_t pid = g_children->pid[i].load(); pid > 0) ::kill(pid, SIGKILL);
    }
}

bool end_error_boxes(std::chrono::milliseconds bound) {
    Boxes& b = boxes();
    {
        std::lock_guard lock(b.mutex);
        b.ending = true;
        b.parent = nullptr;
        b.parent_usable = false;
        b.x_parent = {};
    }
    close_error_boxes();
    if (auto observer = g_observer.load()) observer(ErrorBoxMoment::end_waits);
    std::unique_lock lock(b.mutex);
    if (b.closing.wait_for(lock, bound, [&] { return b.up == 0; })) return true;
    std::fprintf(stderr, "[gorm64vx] %llu error box(es) did not close; the program ends without waiting for them.\n",
                 static_cast<unsigned long long>(b.up));
    return false;
}

void show_error_box(const char* title, const char* text) {
    if (title == nullptr) title = "";
    if (text == nullptr) text = "";
    auto tell = [&] { std::fprintf(stderr, "%s: %s\n", title, text); };
    if (boxes_closed()) {
        tell();
        return;
    }
    const FittedBoxText fitted = fit_box_text(text);
    // The whole text where it can be read and copied, before the box waits.
    if (fitted.cut) tell();
    SDL_Window* parent = nullptr;
    XWindow away;
    Boxes& b = boxes();
    {
        std::lock_guard lock(b.mutex);
        if (b.ending) {
            if (!fitted.cut) tell();
            return;
        }
        ++b.up;
        if (b.parent_usable) {
            parent = b.parent;
        } else if (b.parent != nullptr) {
            away = b.x_parent;
        }
    }
    // What the UI holds stops acting under the box.
    zarnetui::queue_window_covered();
    std::optional<RestoreWatch> watch;
    if (away.window != 0) watch.emplace(away, title);
    const SDL_MessageBoxButtonData button{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                          0, "OK"};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, parent, title, fitted.text.c_str(), 1, &button, nullptr};
    const int slot = claim_slot();
    t_box_slot = slot;
    t_box_forked_fd = watch ? watch->forked_fd() : -1;
    int pressed = -1;
    const int shown = g_shower.load()(&box, &pressed);
    t_box_slot = -1;
    t_box_forked_fd = -1;
    if (slot >= 0) {
        g_children->pid[slot].store(0);
        g_children->claimed[slot].store(false);
    }
    watch.reset();
    if (auto observer = g_observer.load()) observer(ErrorBoxMoment::closed);
    const bool ended = boxes_closed();
    {
        std::lock_guard lock(b.mutex);
        --b.up;
        ++b.closed;
    }
    b.closing.notify_all();
    if (shown != 0 && !ended && !fitted.cut) tell();
}

void set_error_box_observer(void (*observer)(ErrorBoxMoment)) { g_observer.store(observer); }

void set_message_box_shower(MessageBoxShower shower) {
    g_shower.store(shower != nullptr ? shower : SDL_ShowMessageBox);
}

} // namespace qrv
