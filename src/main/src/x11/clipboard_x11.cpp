// The clipboard reader on X. Its thread waits on its X connection and on a
// wake-up for new reads or the end, and never waits for an X reply: replies
// (the clipboard's owner, a property) are taken when they arrive, one
// GetProperty in flight at a time, so an owner that grabs the server or a
// server that stalls cannot keep the destructor waiting. Each read first
// asks who owns the clipboard, as it is requested (so the answer is the
// owner at the paste key, whatever the thread is doing): nobody pastes
// nothing, the program itself pastes its own copy, and another program is
// asked from a window of the read's own, destroyed as the read ends, so an
// answer that comes after its read gave up goes nowhere. Whatever an owner
// sends is bounded: by max_bytes as it comes, and by answer_time from the
// request, however it splits its answer. The tickets, and the time each read
// has, are kept by RmlSDL::ClipboardTickets under the reader's lock, so a
// taker that finds a read's time over ends it there whatever the thread is
// doing.
//
// The reader also answers other programs' requests for the program's own
// copy (SDL's window owns the clipboard): the key order's hook on SDL's
// display hands them over as they are read (answer_selection_request), and
// they are answered from here with every target ICCCM asks an owner for
// (TARGETS, MULTIPLE, TIMESTAMP), the text ones SDL offers, and STRING and
// COMPOUND_TEXT. A request is answered once a round trip after it is back,
// so the change of owner that made the program the owner, which carries the
// time TIMESTAMP answers and a request's time is held against, has been
// read.
#include "qrv/clipboard.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// xcb_poll_for_reply: a reply taken when it is there, never waited for.
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qrv/clipboard_text.hpp"
#include "xcb_properties.hpp"

namespace qrv {

namespace {

using Clock = std::chrono::steady_clock;

// A GetProperty asks for at most this many 32-bit units.
constexpr uint32_t piece_longs = 64 * 1024;
// Events handled before the wake-up is looked at again, so a flood of them
// cannot hold off the end.
constexpr int events_a_round = 256;

std::string describe_size(size_t bytes) {
    if (bytes != 0 && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes != 0 && bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

struct Atoms {
    xcb_atom_t clipboard = XCB_NONE, utf8 = XCB_NONE, incr = XCB_NONE, property = XCB_NONE;
    // What the program's copy is asked for as.
    xcb_atom_t targets = XCB_NONE, multiple = XCB_NONE, timestamp = XCB_NONE, atom_pair = XCB_NONE;
    xcb_atom_t compound_text = XCB_NONE;
    // The other names SDL gives its text under (its type UTF8_STRING).
    std::array<xcb_atom_t, 3> text_names{};
};

// Another program's requests for the program's copy waiting to be answered;
// more go to SDL, which answers as the main thread pumps.
constexpr size_t max_requests_waiting = 256;
// The target and property pairs of a MULTIPLE request answered; a request
// with more is refused whole.
constexpr uint32_t max_pairs = 64;

// What the reader knows of the display beyond its atoms.
struct Setup {
    xcb_window_t root = XCB_NONE;
    // The XID bits the server gives each client (the setup's mask), and the
    // client part of the program's own connection (0: not known).
    uint32_t resource_mask = 0, own_client = 0;
    // The first event of XFixes, whose owner changes the reader follows;
    // nullopt when the server has none.
    std::optional<uint8_t> xfixes_event;
    // The most a request may hold (BIG-REQUESTS taken where the server has it).
    size_t max_request_bytes = 0;
};

std::string describe_window(xcb_window_t window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%x", unsigned(window));
    return text;
}

class X11ClipboardReader;

// The reader that answers for the program's own connection, taken by
// answer_selection_request under the lock (the hook's thread), so a reader
// going away waits for a hand-over under way.
std::mutex g_answering_mutex;
X11ClipboardReader* g_answering = nullptr;

class X11ClipboardReader final : public RmlSDL::ClipboardReader {
public:
    X11ClipboardReader(xcb_connection_t* connection, Setup setup, Atoms atoms, ClipboardReadLimits limits,
                       int wake_fd)
        : c_(connection), setup_(setup), atoms_(atoms), limits_(limits), wake_fd_(wake_fd),
          answer_ms_(limits.answer_time.count()) {
        limits_.reads_at_once = std::max(limits_.reads_at_once, 1);
        thread_ = std::thread([this] { run(); });
        if (setup_.own_client != 0) {
            std::lock_guard lock(g_answering_mutex);
            g_answering = this;
        }
    }

    ~X11ClipboardReader() override {
        {
            std::lock_guard lock(g_answering_mutex);
            if (g_answering == this) g_answering = nullptr;
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        xcb_disconnect(c_);
        ::close(wake_fd_);
    }

    uint64_t Request() override {
        uint64_t ticket = 0;
        {
            std::lock_guard lock(mutex_);
            if (broken_) {
                tell_loss();
                return tickets_.Answered(std::string());
            }
            // The time a read has counts from here, and who owns the
            // clipboard is asked from here, whatever the thread is doing: the
            // answer is the owner at this request. Beyond the reads at once a
            // read shares one under way once the thread has found that one
            // reads the clipboard as it is at this request.
            const bool shares = tickets_.Reads().size() >= size_t(limits_.reads_at_once);
            ticket = tickets_.StartRead(Clock::now(), std::chrono::milliseconds(answer_ms_.load()));
            const unsigned int question = xcb_get_selection_owner(c_, atoms_.clipboard).sequence;
            to_start_.push_back({ticket, shares, question});
        }
        xcb_flush(c_);
        wake();
        return ticket;
    }

    std::optional<std::string> Take(uint64_t ticket) override {
        std::optional<std::string> text;
        {
            std::lock_guard lock(mutex_);
            const bool under_way = !tickets_.Ended(ticket);
            text = tickets_.Take(ticket, Clock::now());
            if (!under_way || !text) return text;
            ended_.notify_all();
        }
        // Given up here: the thread lets the read go.
        wake();
        return text;
    }

    void Forget(uint64_t ticket) override {
        {
            std::lock_guard lock(mutex_);
            tickets_.Forget(ticket);
            ended_.notify_all();
        }
        wake();
    }

    void Owned(const std::string& text) override {
        std::lock_guard lock(mutex_);
        own_text_ = text;
    }

    // A request for the clipboard from another program, read on the
    // program's own connection (under g_answering_mutex): true when the
    // thread answers it, which it does for the clipboard while it knows the
    // program's copy.
    bool TakeRequest(const SelectionRequest& request) {
        if (request.selection != atoms_.clipboard) return false;
        {
            std::lock_guard lock(mutex_);
            if (broken_ || stopping_ || !own_text_ || requests_.size() >= max_requests_waiting) return false;
            requests_.push_back(request);
        }
        wake();
        return true;
    }

    void set_answer_time(std::chrono::milliseconds time) { answer_ms_.store(time.count()); }

    bool wait_for_end(uint64_t ticket, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, bound, [&] { return tickets_.Ended(ticket); });
    }

    bool wait_for_loss(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, bound, [&] { return broken_; });
    }

private:
    // The thread's side of a read; `job` is the read's id among the tickets.
    struct Read {
        uint64_t job = 0;
        xcb_window_t window = XCB_NONE;
        bool shares = false;        // shares a read of the same clipboard under way, if there is one
        bool asked = false;         // the owner was asked
        xcb_window_t owner = XCB_NONE;
        uint64_t changes = 0;       // the clipboard's changes of owner seen before the owner was known
        bool asked_string = false;  // UTF8_STRING was refused
        bool answered = false;      // the owner said where its answer is
        bool incr = false;          // the answer comes in chunks
        bool fetching = false;      // a fetch of the property is queued or in flight
        bool fetch_again = false;   // a chunk came while one was fetched
        Clock::time_point deadline;  // from the request, whatever the owner sends
        ClipboardText text;
        explicit Read(size_t max_bytes) : text(max_bytes) {}
    };

    struct Fetch {
        uint64_t job;
        xcb_window_t window;
        uint32_t offset;  // in 32-bit units
    };

    struct InFlight {
        unsigned int sequence;
        Fetch fetch;
    };

    struct Starting {
        uint64_t job;
        bool shares;
        unsigned int question;  // the sequence of its question of who owns the clipboard
    };

    // A read's question of who owns the clipboard.
    struct OwnerQuestion {
        unsigned int sequence;
        uint64_t job;
        xcb_window_t window;
    };

    // A request being answered once the reply to `sequence` has come: a
    // MULTIPLE request's pairs, or for others only a round trip, so the
    // change of owner that made the program the owner has been read.
    struct Answering {
        SelectionRequest request;
        unsigned int sequence;
    };

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    }

    void run() {
        bool busy = false;
        for (;;) {
            pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            if (::poll(fds, 2, busy ? 0 : wait_ms()) < 0 && errno != EINTR) {
                break_down();
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
            }
            std::vector<std::pair<Starting, Clock::time_point>> starting;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                for (const Starting& read : to_start_) {
                    if (tickets_.UnderWay(read.job)) {
                        starting.emplace_back(read, tickets_.Deadline(read.job));
                    } else {
                        xcb_discard_reply(c_, read.question);
                    }
                }
                to_start_.clear();
            }
            for (const auto& [read, deadline] : starting) start(read, deadline);
            std::deque<SelectionRequest> requests;
            {
                std::lock_guard lock(mutex_);
                requests.swap(requests_);
            }
            for (const SelectionRequest& request : requests) begin_answer(request);

            int handled = 0;
            while (handled < events_a_round) {
                xcb_generic_event_t* event = xcb_poll_for_event(c_);
                if (event == nullptr) break;
                handle(event);
                std::free(event);
                ++handled;
            }
            busy = handled == events_a_round;
            busy |= collect_owners();
            busy |= collect_fetch();
            busy |= collect_answers();
            expire();
            send_fetch();
            xcb_flush(c_);
            if (xcb_connection_has_error(c_) != 0) {
                break_down();
                return;
            }
            // What the steps above read from the connection but left: poll
            // would not say it is there.
            busy |= collect_owners();
            busy |= collect_fetch();
            busy |= collect_answers();
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                handle(event);
                std::free(event);
                busy = true;
            }
        }
    }

    int wait_ms() const {
        if (reads_.empty()) return -1;
        Clock::time_point first = Clock::time_point::max();
        for (const auto& [window, read] : reads_) first = std::min(first, read.deadline);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, 60'000));
    }

    void start(Starting starting, Clock::time_point deadline) {
        Read read(limits_.max_bytes);
        read.job = starting.job;
        read.shares = starting.shares;
        read.deadline = deadline;
        read.window = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, 0, read.window, setup_.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        questions_.push_back({starting.question, read.job, read.window});
        reads_.emplace(read.window, std::move(read));
    }

    // Answers to the reads' questions of the owner, in the order asked; true
    // when any came.
    bool collect_owners() {
        bool any = false;
        while (!questions_.empty()) {
            const OwnerQuestion question = questions_.front();
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(c_, question.sequence, &reply, &error) == 0) break;
            questions_.pop_front();
            last_answered_ = question.sequence;
            any = true;
            std::free(error);
            const xcb_window_t owner =
                reply != nullptr ? static_cast<xcb_get_selection_owner_reply_t*>(reply)->owner : XCB_NONE;
            std::free(reply);
            // The changes of owner the server sent before this answer were
            // read with it: handled now, so the read knows of every one.
            while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                handle(event);
                std::free(event);
            }
            const auto found = reads_.find(question.window);
            if (found != reads_.end() && found->second.job == question.job) {
                owner_known(found->second, owner, changes_before(question.sequence));
            }
        }
        // Every question still to be answered came after the last answered:
        // the changes before that one came before them all.
        while (!change_sequences_.empty() && change_sequences_.front() <= last_answered_) {
            change_sequences_.pop_front();
        }
        return any;
    }

    // The changes of owner the server made before it took request `sequence`.
    uint64_t changes_before(unsigned int sequence) const {
        const auto later = std::count_if(change_sequences_.begin(), change_sequences_.end(),
                                         [&](uint32_t change) { return change >= sequence; });
        return changes_ - uint64_t(later);
    }

    bool own(xcb_window_t window) const {
        return setup_.own_client != 0 && (window & ~setup_.resource_mask) == setup_.own_client;
    }

    void owner_known(Read& read, xcb_window_t owner, uint64_t changes) {
        if (owner == XCB_NONE) return give_nothing(read);
        if (own(owner)) {
            // The program's own copy: SDL answers its window's requests only
            // as the main thread pumps, which may be waiting for this paste.
            std::optional<std::string> copy;
            {
                std::lock_guard lock(mutex_);
                copy = own_text_;
            }
            if (copy) return end(read.window, std::move(*copy));
        }
        read.owner = owner;
        read.changes = changes;
        {
            std::lock_guard lock(mutex_);
            if (!tickets_.UnderWay(read.job)) return;  // let go by expire()
            tickets_.NameOwner(read.job, "X window " + describe_window(owner) +
                                             (own(owner) ? ", this program's own" : ""));
            if (read.shares) {
                // The newest read under way of the clipboard as it is now: the
                // same owner, and no change of owner since that one asked.
                const Read* same = nullptr;
                for (const auto& [window, other] : reads_) {
                    if (other.asked && other.owner == owner && other.changes == changes &&
                        tickets_.UnderWay(other.job) && (same == nullptr || other.job > same->job)) {
                        same = &other;
                    }
                }
                if (same != nullptr && tickets_.Merge(read.job, same->job)) {
                    xcb_destroy_window(c_, read.window);
                    reads_.erase(read.window);
                    return;
                }
            }
        }
        read.asked = true;
        ask(read, atoms_.utf8);
    }

    void ask(Read& read, xcb_atom_t target) {
        xcb_convert_selection(c_, read.window, atoms_.clipboard, target, atoms_.property, XCB_CURRENT_TIME);
    }

    void handle(const xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7f;
        if (setup_.xfixes_event && type == *setup_.xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
            if (change->selection == atoms_.clipboard) {
                ++changes_;
                change_sequences_.push_back(event->full_sequence);
                // The time the server gave the program's taking of the
                // clipboard (SDL asks with CurrentTime, for the server's).
                if (change->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && own(change->owner)) {
                    owned_since_ = change->selection_timestamp;
                }
            }
            return;
        }
        switch (type) {
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            const auto found = reads_.find(notify->requestor);
            if (found == reads_.end() || found->second.answered || notify->selection != atoms_.clipboard) return;
            Read& read = found->second;
            if (notify->property != XCB_NONE) {
                read.answered = true;
                queue_fetch(read, 0, false);
            } else if (!read.asked_string) {
                read.asked_string = true;
                ask(read, XCB_ATOM_STRING);
            } else {
                end(read.window, std::string());
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const auto found = reads_.find(change->window);
            if (found == reads_.end() || !found->second.incr || change->atom != atoms_.property ||
                change->state != XCB_PROPERTY_NEW_VALUE) {
                return;
            }
            Read& read = found->second;
            if (read.fetching) {
                read.fetch_again = true;
            } else {
                queue_fetch(read, 0, false);
            }
            return;
        }
        default:  // errors among them: a read they concern runs out of time
            return;
        }
    }

    void begin_answer(const SelectionRequest& request) {
        // The pairs, or a round trip alone; none named is the obsolete
        // requestor's, which MULTIPLE cannot be.
        const unsigned int sequence =
            request.target == atoms_.multiple && request.property != XCB_NONE
                ? xcb_get_property(c_, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                   2 * max_pairs)
                      .sequence
                : xcb_get_input_focus(c_).sequence;
        answering_.push_back({request, sequence});
    }

    // Requests whose replies have come are answered, in the order asked;
    // true when any was.
    bool collect_answers() {
        bool any = false;
        while (!answering_.empty()) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(c_, answering_.front().sequence, &reply, &error) == 0) break;
            const SelectionRequest request = answering_.front().request;
            answering_.pop_front();
            any = true;
            std::free(error);
            // The events read with the reply: a change of owner among them.
            while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
                handle(event);
                std::free(event);
            }
            answer(request, static_cast<const xcb_get_property_reply_t*>(reply));
            std::free(reply);
        }
        return any;
    }

    // As ICCCM has an owner answer: the property written, then one
    // SelectionNotify naming it, or None for a refusal. `pairs`: a MULTIPLE
    // request's property as read (nullptr when it could not be).
    void answer(const SelectionRequest& request, const xcb_get_property_reply_t* pairs) {
        std::string text;
        {
            std::lock_guard lock(mutex_);
            if (own_text_) text = *own_text_;
        }
        xcb_atom_t property = XCB_NONE;
        if (asked_before_taking(request.time)) {
            // Refused whole, a MULTIPLE's pairs and all.
        } else if (request.target == atoms_.multiple) {
            if (request.property != XCB_NONE && answer_pairs(request, pairs, text)) property = request.property;
        } else {
            // An obsolete requestor names none: the target's atom (ICCCM).
            const xcb_atom_t into = request.property != XCB_NONE ? request.property : request.target;
            if (convert(request.requestor, request.target, into, text)) property = into;
        }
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
        // A requestor whose window has gone costs an error, which goes
        // where every error on this connection goes: nowhere.
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes);
    }

    // A request whose time is before the program's latest taking of the
    // clipboard asks for what was owned then (ICCCM); the server's
    // time, in milliseconds, wraps. Not known (no XFixes) answers as now.
    bool asked_before_taking(xcb_timestamp_t time) const {
        return time != XCB_CURRENT_TIME && owned_since_ && int32_t(time - *owned_since_) < 0;
    }

    // Each pair answered as a request of its own; a pair that failed gets
    // None for its property in the list written back. False refuses the
    // whole request: a property missing, not a list of atom pairs, or
    // longer than max_pairs.
    bool answer_pairs(const SelectionRequest& request, const xcb_get_property_reply_t* reply, const std::string& text) {
        if (reply == nullptr || reply->format != 32 || reply->bytes_after != 0 ||
            (reply->type != atoms_.atom_pair && reply->type != XCB_ATOM_ATOM)) {
            return false;
        }
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        std::vector<xcb_atom_t> list(values, values + xcb_get_property_value_length(reply) / 4);
        if (list.empty() || list.size() % 2 != 0) return false;
        bool failed = false;
        for (size_t i = 0; i < list.size(); i += 2) {
            if (list[i] == atoms_.multiple || list[i + 1] == XCB_NONE ||
                !convert(request.requestor, list[i], list[i + 1], text)) {
                list[i + 1] = XCB_NONE;
                failed = true;
            }
        }
        if (failed) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, reply->type, 32,
                                uint32_t(list.size()), list.data());
        }
        return true;
    }

    // The program's copy as `target`, into the requestor's `property`:
    // false for a target it is not offered as.
    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, const std::string& text) {
        if (target == atoms_.targets) {
            std::vector<xcb_atom_t> offered{atoms_.targets, atoms_.multiple};
            if (owned_since_) offered.push_back(atoms_.timestamp);
            offered.push_back(atoms_.utf8);
            offered.insert(offered.end(), atoms_.text_names.begin(), atoms_.text_names.end());
            offered.push_back(atoms_.compound_text);
            offered.push_back(XCB_ATOM_STRING);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(offered.size()), offered.data());
            return true;
        }
        if (target == atoms_.timestamp) {
            if (!owned_since_) return false;  // no XFixes, or the program took the clipboard before the reader
            const uint32_t time = *owned_since_;
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
            return true;
        }
        xcb_atom_t type = XCB_NONE;
        std::string encoded;
        if (target == atoms_.utf8 ||
            std::find(atoms_.text_names.begin(), atoms_.text_names.end(), target) != atoms_.text_names.end()) {
            type = atoms_.utf8;
        } else if (target == XCB_ATOM_STRING) {
            type = XCB_ATOM_STRING;
            encoded = latin1_string(text);
        } else if (target == atoms_.compound_text) {
            type = atoms_.compound_text;
            encoded = compound_text(text);
        } else {
            return false;
        }
        const std::string& bytes = type == atoms_.utf8 ? text : encoded;
        // One request carries it: the program's copies are a field's text,
        // far smaller than what a request may hold, so none goes in chunks.
        constexpr size_t change_property_header = 24;
        if (bytes.size() + change_property_header > setup_.max_request_bytes) return false;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, uint32_t(bytes.size()),
                            bytes.data());
        return true;
    }

    // The rest of a property goes first, before it can change.
    void queue_fetch(Read& read, uint32_t offset, bool rest) {
        read.fetching = true;
        const Fetch fetch{read.job, read.window, offset};
        if (rest) {
            fetches_.push_front(fetch);
        } else {
            fetches_.push_back(fetch);
        }
    }

    void send_fetch() {
        while (!in_flight_ && !fetches_.empty()) {
            const Fetch fetch = fetches_.front();
            fetches_.pop_front();
            const auto found = reads_.find(fetch.window);
            if (found == reads_.end() || found->second.job != fetch.job) continue;
            // No more than what is left under the limit, and a unit past it
            // to tell a text larger than it.
            const size_t left = limits_.max_bytes - std::min(limits_.max_bytes, found->second.text.size());
            const uint32_t longs = uint32_t(std::min<size_t>(piece_longs, left / 4 + 1));
            // Deleted once read to its end: an owner sending chunks waits
            // for that.
            const xcb_get_property_cookie_t cookie = xcb_get_property(
                c_, 1, fetch.window, atoms_.property, XCB_GET_PROPERTY_TYPE_ANY, fetch.offset, longs);
            in_flight_ = InFlight{cookie.sequence, fetch};
        }
    }

    // True when the fetch in flight was answered.
    bool collect_fetch() {
        if (!in_flight_) return false;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c_, in_flight_->sequence, &reply, &error) == 0) return false;
        const Fetch fetch = in_flight_->fetch;
        in_flight_.reset();
        std::free(error);
        const auto found = reads_.find(fetch.window);
        if (found != reads_.end() && found->second.job == fetch.job) {
            fetched(found->second, fetch.offset, static_cast<const xcb_get_property_reply_t*>(reply));
        }
        std::free(reply);
        return true;
    }

    void fetched(Read& read, uint32_t offset, const xcb_get_property_reply_t* reply) {
        // Our window gone (another client may destroy it), or the server.
        if (reply == nullptr) return give_nothing(read);
        read.fetching = false;
        if (!read.incr && offset == 0 && reply->type == atoms_.incr) {
            read.incr = true;
            // Read to its end it is deleted already; deleting it again could
            // delete the first chunk.
            if (reply->bytes_after != 0) xcb_delete_property(c_, read.window, atoms_.property);
            // XCB queues events apart from replies: the first chunk's
            // notification may have been handled before this reply, so the
            // property is looked at once now.
            queue_fetch(read, 0, false);
            return;
        }
        if (reply->type == XCB_NONE) {
            // A chunk taken with the one before it.
            if (read.incr) return fetch_again(read);
            return give_nothing(read);
        }
        if (reply->format != 8) return give_nothing(read);
        const auto length = size_t(xcb_get_property_value_length(reply));
        if (read.incr && offset == 0 && length == 0 && reply->bytes_after == 0) return finish(read);
        // Text only: an owner may answer with an image or anything else.
        const bool latin1 = reply->type == XCB_ATOM_STRING;
        if (!latin1 && reply->type != atoms_.utf8) return give_nothing(read);
        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        if (!read.text.add(bytes, length, latin1)) return too_large(read);
        if (reply->bytes_after != 0) return queue_fetch(read, offset + uint32_t(length / 4), true);
        if (!read.incr) return finish(read);
        fetch_again(read);
    }

    void fetch_again(Read& read) {
        if (!read.fetch_again) return;
        read.fetch_again = false;
        queue_fetch(read, 0, false);
    }

    void give_nothing(Read& read) { end(read.window, std::string()); }

    void finish(Read& read) {
        if (!read.text.finish()) return too_large(read);
        end(read.window, read.text.take());
    }

    // Its start is pasted, as a field keeps the start of a text longer than
    // it; the rest is not read. Said before the read ends, so a taker finds
    // it said; unless it was given up meanwhile, which was said.
    void too_large(Read& read) {
        const uint64_t job = read.job;
        std::string start = read.text.take();
        drop(read.window);
        std::lock_guard lock(mutex_);
        if (!tickets_.UnderWay(job)) return;
        std::fprintf(stderr, "[clipboard] The clipboard's text is larger than %s; only its start was pasted.\n",
                     describe_size(limits_.max_bytes).c_str());
        tickets_.EndRead(job, std::move(start));
        ended_.notify_all();
    }

    // Reads whose time is over end (said once, whoever finds it over), and
    // those no ticket waits for any more, given up by a taker or forgotten,
    // are let go.
    void expire() {
        std::vector<xcb_window_t> gone;
        {
            std::lock_guard lock(mutex_);
            if (tickets_.EndLateReads(Clock::now())) ended_.notify_all();
            for (const auto& [window, read] : reads_) {
                if (!tickets_.UnderWay(read.job)) gone.push_back(window);
            }
        }
        for (xcb_window_t window : gone) drop(window);
    }

    // Under mutex_.
    void tell_loss() {
        if (loss_told_) return;
        loss_told_ = true;
        std::fprintf(stderr, "[clipboard] The connection to the X display was lost; nothing more can be pasted.\n");
    }

    void drop(xcb_window_t window) {
        reads_.erase(window);
        xcb_destroy_window(c_, window);
    }

    void end(xcb_window_t window, std::string text) {
        const uint64_t job = reads_.at(window).job;
        drop(window);
        std::lock_guard lock(mutex_);
        if (tickets_.EndRead(job, std::move(text))) ended_.notify_all();
    }

    // The server has gone or closed the connection: every read, now and
    // later, pastes nothing. Told once, at the first paste it costs: when
    // the whole display goes the window says so, and a second line about
    // the same loss would only confuse.
    void break_down() {
        reads_.clear();
        questions_.clear();
        answering_.clear();
        std::lock_guard lock(mutex_);
        broken_ = true;
        bool cost = false;
        for (uint64_t read : tickets_.Reads()) cost |= tickets_.EndRead(read, std::string());
        if (cost) tell_loss();
        to_start_.clear();
        ended_.notify_all();
    }

    xcb_connection_t* const c_;
    const Setup setup_;
    const Atoms atoms_;
    ClipboardReadLimits limits_;
    const int wake_fd_;
    std::atomic<long long> answer_ms_;

    std::mutex mutex_;
    std::condition_variable ended_;  // a read has ended, or a ticket has gone
    RmlSDL::ClipboardTickets tickets_;
    std::vector<Starting> to_start_;
    std::optional<std::string> own_text_;  // what the program holds while it owns the clipboard
    std::deque<SelectionRequest> requests_;  // other programs' requests for it, to be answered
    bool stopping_ = false, broken_ = false, loss_told_ = false;

    // The thread's own.
    std::unordered_map<xcb_window_t, Read> reads_;
    std::deque<OwnerQuestion> questions_;
    // The clipboard's changes of owner seen, the sequence numbers of those a
    // question still to be answered may have come after, and the last
    // question answered.
    uint64_t changes_ = 0;
    std::deque<uint32_t> change_sequences_;
    unsigned int last_answered_ = 0;
    std::deque<Fetch> fetches_;
    std::optional<InFlight> in_flight_;
    std::deque<Answering> answering_;
    // The server's time of the program's latest taking of the clipboard.
    std::optional<xcb_timestamp_t> owned_since_;

    std::thread thread_;
};

} // namespace

std::unique_ptr<RmlSDL::ClipboardReader> open_x11_clipboard_reader(const std::string& display_name,
                                                                   ClipboardReadLimits limits,
                                                                   uint32_t program_window) {
    const char* name = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
    const std::string shown = name != nullptr ? name : "";
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
    const auto fail = [&](const char* why) -> std::unique_ptr<RmlSDL::ClipboardReader> {
        std::fprintf(stderr, "[clipboard] The X display \"%s\" %s; nothing can be pasted from its clipboard.\n",
                     shown.c_str(), why);
        xcb_disconnect(connection);
        return nullptr;
    };
    if (xcb_connection_has_error(connection) != 0) return fail("cannot be reached");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return fail("has no such screen");
    Setup setup;
    setup.root = screens.data->root;
    setup.resource_mask = xcb_get_setup(connection)->resource_id_mask;
    if (program_window != XCB_NONE) setup.own_client = program_window & ~setup.resource_mask;
    Atoms atoms;
    atoms.clipboard = xcb::atom(connection, "CLIPBOARD");
    atoms.utf8 = xcb::atom(connection, "UTF8_STRING");
    atoms.incr = xcb::atom(connection, "INCR");
    atoms.property = xcb::atom(connection, "QRV_CLIPBOARD");
    atoms.targets = xcb::atom(connection, "TARGETS");
    atoms.multiple = xcb::atom(connection, "MULTIPLE");
    atoms.timestamp = xcb::atom(connection, "TIMESTAMP");
    atoms.atom_pair = xcb::atom(connection, "ATOM_PAIR");
    atoms.compound_text = xcb::atom(connection, "COMPOUND_TEXT");
    atoms.text_names = {xcb::atom(connection, "text/plain"), xcb::atom(connection, "text/plain;charset=utf-8"),
                        xcb::atom(connection, "TEXT")};
    if (atoms.clipboard == XCB_NONE || atoms.utf8 == XCB_NONE || atoms.incr == XCB_NONE ||
        atoms.property == XCB_NONE || atoms.targets == XCB_NONE || atoms.multiple == XCB_NONE ||
        atoms.timestamp == XCB_NONE || atoms.atom_pair == XCB_NONE || atoms.compound_text == XCB_NONE ||
        std::find(atoms.text_names.begin(), atoms.text_names.end(), XCB_NONE) != atoms.text_names.end()) {
        return fail("did not answer");
    }
    setup.max_request_bytes = size_t(xcb_get_maximum_request_length(connection)) * 4;
    // Without XFixes a clipboard owned anew by the same window looks unchanged.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0) {
        xcb_xfixes_query_version_reply_t* version =
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr);
        if (version != nullptr) {
            setup.xfixes_event = xfixes->first_event;
            xcb_xfixes_select_selection_input(connection, setup.root, atoms.clipboard,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        std::free(version);
    }
    // The selection of XFixes' events in effect before the program can
    // copy: the time of its first taking of the clipboard is one of them.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return fail("could not be waited on");
    return std::make_unique<X11ClipboardReader>(connection, setup, atoms, limits, wake_fd);
}

bool answer_selection_request(const SelectionRequest& request) {
    std::lock_guard lock(g_answering_mutex);
    return g_answering != nullptr && g_answering->TakeRequest(request);
}

void set_clipboard_answer_time(RmlSDL::ClipboardReader& reader, std::chrono::milliseconds answer_time) {
    if (auto* x11 = dynamic_cast<X11ClipboardReader*>(&reader)) x11->set_answer_time(answer_time);
}

bool wait_for_clipboard_read(RmlSDL::ClipboardReader& reader, uint64_t ticket, std::chrono::milliseconds bound) {
    auto* x11 = dynamic_cast<X11ClipboardReader*>(&reader);
    return x11 != nullptr && x11->wait_for_end(ticket, bound);
}

bool wait_for_clipboard_loss(RmlSDL::ClipboardReader& reader, std::chrono::milliseconds bound) {
    auto* x11 = dynamic_cast<X11ClipboardReader*>(&reader);
    return x11 != nullptr && x11->wait_for_loss(bound);
}

} // namespace qrv
