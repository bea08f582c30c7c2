#include "qrv/message_boxes.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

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

// One line of the text (no line breaks in it) wrapped into `out`.
void wrap_line(std::string_view line, size_t columns, std::vector<std::string>& out) {
    std::string current;
    size_t current_width = 0;
    auto flush = [&] {
        out.push_back(current);
        current.clear();
        current_width = 0;
    };
    size_t at = 0;
    while (at < line.size()) {
        const size_t space = line.find(' ', at);
        std::string_view word = line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? line.size() : space + 1;
        if (word.empty()) continue;
        size_t width = code_points(word);
        if (current_width > 0 && current_width + 1 + width <= columns) {
            current += ' ';
            current += word;
            current_width += 1 + width;
            continue;
        }
        if (current_width > 0) flush();
        while (width > columns) {
            // A path breaks after a folder's slash where it can.
            size_t cut = prefix_bytes(word, columns);
            const size_t slash = word.substr(0, cut).rfind('/');
            if (slash != std::string_view::npos && slash > 0) cut = slash + 1;
            current = std::string(word.substr(0, cut));
            flush();
            word.remove_prefix(cut);
            width = code_points(word);
        }
        current = std::string(word);
        current_width = width;
    }
    flush();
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

std::atomic<SDL_Window*> g_parent{nullptr};

// In every child forked from the process: a fork that SDL makes to show this
// thread's box records the child, which ends with the thread that waits on
// it. After a close it shows nothing.
void box_child_started() {
    if (t_box_slot < 0 || g_children == nullptr) return;
    g_children->pid[t_box_slot].store(::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (g_children->closed.load()) ::_exit(1);
}

int claim_slot() {
    if (g_children == nullptr) return -1;
    for (int i = 0; i < BoxChildren::slots; ++i) {
        if (!g_children->claimed[i].exchange(true)) return i;
    }
    return -1;
}

}  // namespace

std::string fit_box_text(std::string_view text, size_t columns, size_t lines) {
    std::vector<std::string> wrapped;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        wrap_line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), columns,
                  wrapped);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // A closing line break would only leave an empty line at the bottom.
    while (wrapped.size() > 1 && wrapped.back().empty()) wrapped.pop_back();
    if (wrapped.size() > lines && lines > 0) {
        const size_t left_out = wrapped.size() - (lines - 1);
        wrapped.resize(lines - 1);
        wrapped.push_back("(" + std::to_string(left_out) + " more lines not shown)");
    }
    std::string fitted;
    for (size_t i = 0; i < wrapped.size(); ++i) {
        if (i > 0) fitted += '\n';
        fitted += wrapped[i];
    }
    return fitted;
}

void set_box_parent(SDL_Window* window) { g_parent.store(window); }

void prepare_error_boxes() {
    std::call_once(g_prepared, [] {
        void* page = ::mmap(nullptr, sizeof(BoxChildren), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        g_children = new (page) BoxChildren{};
        ::pthread_atfork(nullptr, nullptr, box_child_started);
    });
    if (g_children != nullptr) g_children->closed.store(false);
}

void close_error_boxes() {
    if (g_children == nullptr) return;
    g_children->closed.store(true);
    for (int i = 0; i < BoxChildren::slots; ++i) {
        if (const pid_t pid = g_children->pid[i].load(); pid > 0) ::kill(pid, SIGKILL);
    }
}

void show_error_box(const char* title, const char* text) {
    if (text == nullptr) text = "";
    if (g_children != nullptr && g_children->closed.load()) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return;
    }
    const std::string fitted = fit_box_text(text);
    // A hidden or minimised window keeps its boxes out of sight with it.
    SDL_Window* parent = g_parent.load();
    if (parent != nullptr && (SDL_GetWindowFlags(parent) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
        parent = nullptr;
    }
    const SDL_MessageBoxButtonData button{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                          0, "OK"};
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, parent, title, fitted.c_str(), 1, &button, nullptr};
    const int slot = claim_slot();
    t_box_slot = slot;
    int pressed = -1;
    const int shown = SDL_ShowMessageBox(&box, &pressed);
    t_box_slot = -1;
    if (slot >= 0) {
        g_children->pid[slot].store(0);
        g_children->claimed[slot].store(false);
    }
    if (shown != 0 && !(g_children != nullptr && g_children->closed.load())) {
        std::fprintf(stderr, "%s: %s\n", title, text);
    }
}

} // namespace qrv
