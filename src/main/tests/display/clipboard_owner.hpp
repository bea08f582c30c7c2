// A clipboard owner of the display tests' own: an X client on a connection
// and a thread of its own that owns CLIPBOARD with a text and answers what
// programs ask of it (TARGETS, UTF8_STRING, STRING as Latin-1 where it can)
// at once, late, when the test says or never; a large text in chunks (INCR)
// when asked to, at a pace of its own if asked. It can act as a clipboard manager or another program does:
// read the clipboard and own what it read, or own a text of its own.
// read_clipboard() reads the clipboard as every other program would.
//
// Everything it does on X happens on its thread; a test's calls hand their
// work to it and return once it is done.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qrv_display_test {

namespace clipboard_detail {

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
}

inline xcb_window_t root_of(xcb_connection_t* c, int screen_number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

inline xcb_window_t input_only_window(xcb_connection_t* c, xcb_window_t root, uint32_t events) {
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    return window;
}

// Code points up to U+00FF as their byte, others as '?'; bytes that are not
// UTF-8 as they are.
inline std::string latin1_of(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = uint8_t(utf8[i]);
        const size_t length = b < 0x80    ? 1
                              : b >= 0xF5 ? 0
                              : b >= 0xF0 ? 4
                              : b >= 0xE0 ? 3
                              : b >= 0xC2 ? 2
                                          : 0;
        bool whole = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (uint8_t(utf8[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            out += char(b);
            ++i;
            continue;
        }
        if (length == 1) {
            out += char(b);
        } else if (length == 2 && b <= 0xC3) {
            out += char((b & 0x1F) << 6 | (uint8_t(utf8[i + 1]) & 0x3F));
        } else {
            out += '?';
        }
        i += length;
    }
    return out;
}

inline std::string utf8_of_latin1(const std::string& latin1) {
    std::string out;
    for (char ch : latin1) {
        const auto b = uint8_t(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += char(0xC0 | b >> 6);
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The next event, or nullptr when none came by `deadline` or the connection
// broke.
inline xcb_generic_event_t* next_event(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return event;
        if (xcb_connection_has_error(c) != 0) return nullptr;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left, 1000)));
    }
}

// The whole property, read and deleted; its type in `type`.
inline std::string take_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t& type) {
    std::string bytes;
    type = XCB_NONE;
    for (uint32_t offset = 0;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 16), nullptr);
        if (reply == nullptr) return bytes;
        type = reply->type;
        const auto length = size_t(xcb_get_property_value_length(reply));
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        const bool more = reply->bytes_after != 0;
        std::free(reply);
        if (!more) return bytes;
        offset += uint32_t(length / 4);
    }
}

} // namespace clipboard_detail

// The clipboard's text as another program reads it: UTF8_STRING, else
// STRING (Latin-1, given as UTF-8), large ones in chunks. nullopt when
// there is no owner, it refused, or it did not answer, or send a chunk,
// within `bound`.
inline std::optional<std::string> read_clipboard(const std::string& display,
                                                 std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    using namespace clipboard_detail;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    std::optional<std::string> text;
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return text;
    }
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD"), utf8 = atom(c, "UTF8_STRING"), incr = atom(c, "INCR"),
                     property = atom(c, "QRV_TEST_CLIPBOARD");
    const xcb_window_t window = input_only_window(c, root_of(c, screen), XCB_EVENT_MASK_PROPERTY_CHANGE);
    for (xcb_atom_t target : {utf8, xcb_atom_t(XCB_ATOM_STRING)}) {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        auto deadline = std::chrono::steady_clock::now() + bound;
        xcb_atom_t answered = XCB_NONE;
        bool notified = false;
        while (!notified) {
            xcb_generic_event_t* event = next_event(c, deadline);
            if (event == nullptr) break;
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                notified = notify->requestor == window;
                answered = notify->property;
            }
            std::free(event);
        }
        if (!notified) break;
        if (answered == XCB_NONE) continue;
        xcb_atom_t type = XCB_NONE;
        std::string bytes = take_property(c, window, property, type);
        if (type == incr) {
            bytes.clear();
            for (bool done = false; !done;) {
                deadline = std::chrono::steady_clock::now() + bound;
                xcb_generic_event_t* event = next_event(c, deadline);
                if (event == nullptr) break;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == window &&
                    change->atom == property && change->state == XCB_PROPERTY_NEW_VALUE) {
                    xcb_atom_t chunk_type = XCB_NONE;
                    const std::string chunk = take_property(c, window, property, chunk_type);
                    if (chunk_type != XCB_NONE) {
                        type = chunk_type;
                        done = chunk.empty();
                        bytes += chunk;
                    }
                }
                std::free(event);
                if (done) text = bytes;
            }
        } else if (type != XCB_NONE) {
            text = bytes;
        }
        if (text && type == XCB_ATOM_STRING) text = utf8_of_latin1(*text);
        break;
    }
    xcb_disconnect(c);
    return text;
}

// Once the server has another owner of the clipboard than `window`, or
// none (a client that ended is gone when the server has read its end):
// false when it still had that one after 60 s.
inline bool wait_until_owner_is_not(const std::string& display, xcb_window_t window) {
    using namespace clipboard_detail;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    bool other = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (xcb_connection_has_error(c) == 0) {
        const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
        while (!other && std::chrono::steady_clock::now() < deadline) {
            xcb_get_selection_owner_reply_t* reply =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
            other = reply != nullptr && reply->owner != window;
            std::free(reply);
            if (!other) ::poll(nullptr, 0, 10);
        }
    }
    xcb_disconnect(c);
    return other;
}

// A text of about `bytes` (whole code points of one to four bytes, and
// spaces), always the same: what a large copy holds.
inline std::string text_of_size(size_t bytes) {
    const std::string piece = "Varelle \xC3\xA9t\xC3\xA9 \xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80 ";
    std::string text;
    text.reserve(bytes);
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

enum class Answer {
    at_once,
    late,   // OwnerSetup::delay after the request
    held,   // when the test calls answer()
    never,
};

struct OwnerSetup {
    std::string text;  // UTF-8, or whatever bytes a test has it send
    Answer answer = Answer::at_once;
    std::chrono::milliseconds delay{150};  // for Answer::late
    bool string_only = false;              // refuses UTF8_STRING: only STRING, the text as Latin-1
    size_t incr_chunk = 0;                 // > 0: a text longer than this goes in chunks of it (INCR)
    std::chrono::milliseconds incr_pace{0};  // each chunk this long after the requestor took the last
    std::optional<uint32_t> incr_claim;    // the size its INCR announces; the text's by default
    bool owns_at_start = true;             // false: not until set_text() or take_over()
    // As a clipboard manager: once another program owns the clipboard, it
    // reads what that one owns and owns it.
    bool takes_over = false;
    // Not empty: every text it is asked for goes as a property of this type
    // (say "image/png"), format 8, as an owner of something else sends it.
    std::string sends_as = "";
    // Set: a takeover waits until this holds (for a minute at most), so a
    // case sets the order of the takeover and what the program does.
    std::function<bool()> take_over_once;
    // Set: each request goes to this first (on the owner's thread), as the
    // program's key order hands its requests to its clipboard reader; true
    // when taken there, so the owner answers none of its own.
    std::function<bool(const xcb_selection_request_event_t&)> hands_over;
};

enum class Order { oldest_first, newest_first };

class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, OwnerSetup setup)
        : display_(display), setup_(std::move(setup)), text_(setup_.text), answer_(setup_.answer) {
        using namespace clipboard_detail;
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(c_) != 0) {
            failure_ = "the owner could not connect to " + display;
            ended_ = true;
            return;
        }
        clipboard_ = atom(c_, "CLIPBOARD");
        targets_ = atom(c_, "TARGETS");
        utf8_ = atom(c_, "UTF8_STRING");
        incr_ = atom(c_, "INCR");
        if (!setup_.sends_as.empty()) sent_type_ = atom(c_, setup_.sends_as.c_str());
        window_ = input_only_window(c_, root_of(c_, screen), XCB_EVENT_MASK_NO_EVENT);
        if (setup_.owns_at_start && !own()) {
            failure_ = "the owner did not get the clipboard";
            ended_ = true;
            return;
        }
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd_ < 0) {
            failure_ = "the owner has no wake-up";
            ended_ = true;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ClipboardOwner() {
        leave();
        if (wake_fd_ >= 0) ::close(wake_fd_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Empty once it runs (owning the clipboard unless asked not to).
    const std::string& failure() const { return failure_; }

    // Owns the clipboard anew with `text` (the server has it so on return);
    // requests held or due keep the text they were asked with.
    bool set_text(std::string text) {
        bool owned = false;
        const bool ran = run_here([&] {
            {
                std::lock_guard lock(mutex_);
                text_ = std::move(text);
            }
            owned = own();
        });
        return ran && owned;
    }

    // How requests from now on are answered.
    void set_answer(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }

    // Answers the requests held (Answer::held), in that order; the answers
    // are sent on return.
    bool answer(Order order = Order::oldest_first) {
        return run_here([&] {
            std::deque<Request> held;
            held.swap(held_);
            if (order == Order::newest_first) std::reverse(held.begin(), held.end());
            for (const Request& request : held) answer_request(request);
        });
    }

    // Answers the oldest request held and returns once its requestor has
    // taken the answer (deleted the property) or its window has gone; false
    // when none was held, or neither happened within 60 s.
    bool answer_oldest() {
        bool answered = false;
        const bool ran = run_here([&] {
            if (held_.empty()) return;
            const Request request = held_.front();
            held_.pop_front();
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            {
                std::lock_guard lock(mutex_);
                watched_ = {request.requestor, request.property != XCB_NONE ? request.property : request.target};
                watch_settled_ = false;
            }
            answer_request(request);
            answered = true;
        });
        if (!ran || !answered) return false;
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return watch_settled_; });
    }

    // As a clipboard manager does: reads the clipboard (bounded, as
    // read_clipboard) and owns what it read.
    bool take_over() {
        const std::optional<std::string> text = read_clipboard(display_);
        return text.has_value() && set_text(*text);
    }

    // The SelectionRequests it got.
    size_t requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Until it has got `count` requests; false when it had not after 60 s.
    bool wait_for_requests(size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return requests_ >= count; });
    }

    // The X errors its connection got, all the server sent before this call
    // read first (a round trip); nullopt when its thread did not run it.
    std::optional<size_t> errors() {
        size_t count = 0;
        const bool ran = run_here([&] {
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                handle(event);
                std::free(event);
            }
            count = errors_;
        });
        if (!ran) return std::nullopt;
        return count;
    }

    // The times it took the clipboard over (OwnerSetup::takes_over).
    size_t takeovers() const {
        std::lock_guard lock(mutex_);
        return takeovers_;
    }

    // The INCR chunks it sent (the last, empty one included).
    size_t chunks_sent() const {
        std::lock_guard lock(mutex_);
        return chunks_sent_;
    }

    // The server has it as the clipboard's owner.
    bool owns() {
        bool owner = false;
        const bool ran = run_here([&] { owner = current_owner() == window_; });
        return ran && owner;
    }

    // Ends the X connection of the client whose window made the last request
    // (as XKillClient does), as when its server goes.
    bool kill_last_requestor() {
        bool killed = false;
        const bool ran = run_here([&] {
            // None would kill every client left by its end.
            if (last_requestor_ == XCB_NONE) return;
            xcb_kill_client(c_, last_requestor_);
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            killed = true;
        });
        return ran && killed;
    }

    xcb_window_t window() const { return window_; }

    // Ends as a program that exits: its connection goes, and with it its
    // window, its clipboard and the requests it held. Nothing it does works
    // afterwards.
    void leave() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake();
            thread_.join();
        }
        if (c_ != nullptr) xcb_disconnect(c_);
        c_ = nullptr;
        std::lock_guard lock(mutex_);
        ended_ = true;
    }

private:
    struct Request {
        xcb_window_t requestor;
        xcb_atom_t selection, target, property;
        xcb_timestamp_t time;
        std::string text;
    };
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property, type;
        std::string data;
        size_t sent = 0;
        std::optional<std::chrono::steady_clock::time_point> next_due;  // a chunk waiting for its pace
    };
    struct Watch {
        xcb_window_t window = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
    };
    struct Due {
        std::chrono::steady_clock::time_point at;
        Request request;
    };

    // Runs `work` on the owner's thread; false when it did not within 60 s
    // (or the thread had ended).
    bool run_here(std::function<void()> work) {
        std::unique_lock lock(mutex_);
        if (ended_) return false;
        const uint64_t number = ++work_given_;
        work_.push_back(std::move(work));
        wake();
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return work_done_ >= number || ended_; }) &&
               work_done_ >= number;
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    }

    xcb_window_t current_owner() {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

    bool own() {
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        return current_owner() == window_;
    }

    void run() {
        for (;;) {
            // Events a round trip read in wait in the queue: poll would not
            // say they are there.
            for (;;) {
                xcb_flush(c_);
                xcb_generic_event_t* event = xcb_poll_for_queued_event(c_);
                if (event == nullptr) break;
                handle(event);
                std::free(event);
            }
            int timeout = -1;
            std::optional<std::chrono::steady_clock::time_point> first;
            for (const Due& due : due_) first = std::min(first.value_or(due.at), due.at);
            for (const Transfer& t : transfers_) {
                if (t.next_due) first = std::min(first.value_or(*t.next_due), *t.next_due);
            }
            if (first) {
                timeout = int(std::max<long long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*first - std::chrono::steady_clock::now()).count()));
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
            std::deque<std::function<void()>> work;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                work.swap(work_);
            }
            for (auto& w : work) w();
            if (!work.empty()) {
                xcb_flush(c_);
                std::lock_guard lock(mutex_);
                work_done_ += work.size();
                changed_.notify_all();
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                handle(event);
                std::free(event);
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto it = due_.begin(); it != due_.end();) {
                if (it->at > now) {
                    ++it;
                    continue;
                }
                answer_request(it->request);
                it = due_.erase(it);
            }
            for (auto it = transfers_.begin(); it != transfers_.end();) {
                if (!it->next_due || *it->next_due > now) {
                    ++it;
                    continue;
                }
                it->next_due.reset();
                it = send_chunk(*it) ? std::next(it) : transfers_.erase(it);
            }
            if (xcb_connection_has_error(c_) != 0) break;
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    void handle(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case 0: {  // an error: a requestor's window gone
            ++errors_;
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            drop_transfers(error->resource_id);
            settle_watch(error->resource_id, XCB_NONE);
            return;
        }
        case XCB_SELECTION_REQUEST: {
            const auto* asked = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            Request request{asked->requestor, asked->selection, asked->target, asked->property, asked->time, {}};
            Answer answer = Answer::at_once;
            {
                std::lock_guard lock(mutex_);
                ++requests_;
                last_requestor_ = asked->requestor;
                request.text = text_;
                answer = answer_;
                changed_.notify_all();
            }
            if (setup_.hands_over && setup_.hands_over(*asked)) return;
            if (asked->selection != clipboard_ || asked->owner != window_) return refuse(request);
            switch (answer) {
            case Answer::at_once: answer_request(request); break;
            case Answer::late:
                due_.push_back({std::chrono::steady_clock::now() + setup_.delay, std::move(request)});
                break;
            case Answer::held: held_.push_back(std::move(request)); break;
            case Answer::never: break;
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->state != XCB_PROPERTY_DELETE) return;
            settle_watch(change->window, change->atom);
            for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
                if (it->requestor != change->window || it->property != change->atom) continue;
                if (setup_.incr_pace.count() > 0) {
                    it->next_due = std::chrono::steady_clock::now() + setup_.incr_pace;
                } else if (!send_chunk(*it)) {
                    transfers_.erase(it);
                }
                return;
            }
            return;
        }
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            if (!setup_.takes_over || clear->selection != clipboard_) return;
            if (setup_.take_over_once) {
                const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!setup_.take_over_once() && std::chrono::steady_clock::now() < bound) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            if (const std::optional<std::string> text = read_clipboard(display_)) {
                {
                    std::lock_guard lock(mutex_);
                    text_ = *text;
                    ++takeovers_;
                    changed_.notify_all();
                }
                own();
            }
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            drop_transfers(gone);
            settle_watch(gone, XCB_NONE);
            return;
        }
        default: return;
        }
    }

    // The answer answer_oldest() waits on was taken (`property` deleted), or
    // its window has gone (None).
    void settle_watch(xcb_window_t window, xcb_atom_t property) {
        std::lock_guard lock(mutex_);
        if (watch_settled_ || window != watched_.window ||
            (property != XCB_NONE && property != watched_.property)) {
            return;
        }
        watch_settled_ = true;
        changed_.notify_all();
    }

    void drop_transfers(xcb_window_t window) {
        std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == window; });
    }

    // The next chunk, after the requestor deleted the last; false once the
    // empty one that ends it has gone.
    bool send_chunk(Transfer& t) {
        const size_t length = std::min(setup_.incr_chunk, t.data.size() - t.sent);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8, uint32_t(length),
                            t.data.data() + t.sent);
        t.sent += length;
        {
            std::lock_guard lock(mutex_);
            ++chunks_sent_;
        }
        return length != 0;
    }

    void refuse(const Request& request) { notify(request, XCB_NONE); }

    void answer_request(const Request& request) {
        const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
        if (request.target == targets_) {
            std::vector<xcb_atom_t> targets{targets_, XCB_ATOM_STRING};
            if (!setup_.string_only) targets.push_back(utf8_);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(targets.size()), targets.data());
        } else if (request.target == utf8_ && !setup_.string_only) {
            send_text(request, property, sent_type_ != XCB_NONE ? sent_type_ : utf8_, request.text);
        } else if (request.target == XCB_ATOM_STRING) {
            send_text(request, property, sent_type_ != XCB_NONE ? sent_type_ : XCB_ATOM_STRING,
                      clipboard_detail::latin1_of(request.text));
        } else {
            return refuse(request);
        }
        notify(request, property);
    }

    void send_text(const Request& request, xcb_atom_t property, xcb_atom_t type, std::string data) {
        if (setup_.incr_chunk > 0 && data.size() > setup_.incr_chunk) {
            // Its deletes say when to send the next chunk.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
            const uint32_t claim =
                setup_.incr_claim.value_or(uint32_t(std::min<size_t>(data.size(), UINT32_MAX)));
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &claim);
            transfers_.push_back({request.requestor, property, type, std::move(data), 0, std::nullopt});
            return;
        }
        // A request has a size limit: a large text goes in pieces.
        constexpr size_t piece = 256 << 10;
        size_t at = 0;
        do {
            const size_t length = std::min(piece, data.size() - at);
            xcb_change_property(c_, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, request.requestor,
                                property, type, 8, uint32_t(length), data.data() + at);
            at += length;
        } while (at < data.size());
    }

    void notify(const Request& request, xcb_atom_t property) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        // An event is sent as 32 bytes; XCB's struct is shorter.
        char bytes[32] = {};
        std::memcpy(bytes, &notify, sizeof notify);
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes);
    }

    const std::string display_;
    const OwnerSetup setup_;
    std::string failure_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, utf8_ = XCB_NONE, incr_ = XCB_NONE, sent_type_ = XCB_NONE;
    int wake_fd_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string text_;
    Answer answer_;
    size_t requests_ = 0, chunks_sent_ = 0, takeovers_ = 0;
    xcb_window_t last_requestor_ = XCB_NONE;
    Watch watched_;
    bool watch_settled_ = true;
    std::deque<std::function<void()>> work_;
    uint64_t work_given_ = 0, work_done_ = 0;
    bool stopping_ = false, ended_ = false;

    // The thread's own.
    std::deque<Request> held_;
    std::vector<Due> due_;
    size_t errors_ = 0;
    std::vector<Transfer> transfers_;

    std::thread thread_;
};

} // namespace qrv_display_test
