// Another program asking the clipboard's owner as ICCCM has a requestor ask:
// one target into a property of its window, or several at once (MULTIPLE:
// the target and property pairs in an ATOM_PAIR property, each answered in
// its place, None for those that failed), at the time it says, or in ways
// an owner must survive (a MULTIPLE list missing, of bytes, of another
// type, of an odd length, far too long; a window gone before the answer).
// And the server's time of each taking of the clipboard, as XFixes tells
// any client: what an owner's TIMESTAMP must answer and a request's time is
// held against.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clipboard_owner.hpp"

namespace qrv_display_test {

// What came for one target: nothing (the owner refused, or put None for the
// pair), or a property of its type and format.
struct Got {
    bool refused = true;
    xcb_atom_t type = XCB_NONE;
    uint8_t format = 0;
    std::string bytes;
    std::vector<uint32_t> values() const {  // format 32
        std::vector<uint32_t> out(bytes.size() / 4);
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

// The ways of asking for MULTIPLE that are not an ATOM_PAIR list of pairs.
enum class BadMultiple {
    no_list,         // the property named holds nothing
    no_property,     // the request names None
    list_of_bytes,   // format 8
    list_of_text,    // of type STRING, format 32
    odd_list,        // three atoms
    huge_list,       // 100,000 pairs
    nested,          // its one pair asks for MULTIPLE again
};

// What leave_after_asking() saw.
enum class Left {
    quiet,             // nothing came for it, and the request made next was answered
    answered_another,  // an answer to a MULTIPLE reached the window made next, which asked none
    next_unanswered,   // the request made next got no answer within 60 s
};

class Requestor {
public:
    explicit Requestor(const std::string& display) {
        using namespace clipboard_detail;
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(c_) != 0) return;
        root_ = root_of(c_, screen);
        window_ = input_only_window(c_, root_, XCB_EVENT_MASK_NO_EVENT);
        clipboard_ = atom("CLIPBOARD");
        multiple_ = atom("MULTIPLE");
        atom_pair_ = atom("ATOM_PAIR");
    }
    ~Requestor() {
        if (c_ != nullptr) xcb_disconnect(c_);
    }
    Requestor(const Requestor&) = delete;
    Requestor& operator=(const Requestor&) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    xcb_atom_t atom(const std::string& name) { return clipboard_detail::atom(c_, name.c_str()); }
    std::string name_of(xcb_atom_t atom) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr);
        std::string name = reply != nullptr ? std::string(xcb_get_atom_name_name(reply),
                                                          size_t(xcb_get_atom_name_name_length(reply)))
                                            : "(no atom " + std::to_string(atom) + ")";
        std::free(reply);
        return name;
    }

    // The clipboard's owner now (XCB_NONE: none).
    xcb_window_t owner() {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr);
        const xcb_window_t found = reply != nullptr ? reply->owner : XCB_NONE;
        std::free(reply);
        return found;
    }

    // CLIPBOARD as `target` into a property of its own (or, `name_property`
    // false, naming None: the obsolete form, the answer in the target's
    // atom), the request made at `time`; nullopt when no SelectionNotify
    // came within 60 s.
    std::optional<Got> ask(const std::string& target, bool name_property = true,
                           xcb_timestamp_t time = XCB_CURRENT_TIME) {
        const xcb_atom_t wanted = atom(target);
        const xcb_atom_t property = name_property ? atom("QRV_TEST_CLIPBOARD") : XCB_NONE;
        const std::optional<xcb_atom_t> answered = request(wanted, property, time);
        if (!answered) return std::nullopt;
        return take(*answered);
    }

    // A time of the server's later than `time`, as a client gets one: from
    // the notification of a change to a property of its window (0 when
    // none came within 60 s).
    xcb_timestamp_t server_time_after(xcb_timestamp_t time) {
        const xcb_atom_t stamp = atom("QRV_TEST_STAMP");
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &events);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        xcb_timestamp_t now = 0;
        // The server's clock moves a millisecond at a time: a change in the
        // same one as `time` gives it again.
        while (now == 0 || int32_t(now - time) <= 0) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
            xcb_flush(c_);
            now = 0;
            while (now == 0) {
                xcb_generic_event_t* event = clipboard_detail::next_event(c_, deadline);
                if (event == nullptr) break;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->atom == stamp) now = change->time;
                std::free(event);
            }
            if (now == 0) break;
        }
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &none);
        return now;
    }

    // MULTIPLE, each of `targets` into a property of its own, the request
    // made at `time`: what came for each, in order; nullopt when no
    // SelectionNotify came within 60 s, and every pair refused when the
    // whole request was.
    std::optional<std::vector<Got>> ask_multiple(const std::vector<std::string>& targets,
                                                 xcb_timestamp_t time = XCB_CURRENT_TIME) {
        std::vector<xcb_atom_t> pairs;
        for (size_t i = 0; i < targets.size(); ++i) {
            pairs.push_back(atom(targets[i]));
            pairs.push_back(atom("QRV_TEST_PAIR_" + std::to_string(i)));
        }
        const xcb_atom_t list = atom("QRV_TEST_MULTIPLE");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, list, atom_pair_, 32, uint32_t(pairs.size()),
                            pairs.data());
        const std::optional<xcb_atom_t> answered = request(multiple_, list, time);
        if (!answered) return std::nullopt;
        std::vector<Got> got(targets.size());
        if (*answered == XCB_NONE) return got;
        // The list as the owner left it: None where a pair failed.
        const Got written = take(list);
        const std::vector<uint32_t> left = written.values();
        for (size_t i = 0; i < targets.size(); ++i) {
            if (2 * i + 1 < left.size() && left[2 * i + 1] != XCB_NONE) got[i] = take(left[2 * i + 1]);
        }
        return got;
    }

    // MULTIPLE asked badly: whether it was refused (the SelectionNotify
    // naming None); nullopt when none came within 60 s. A window gone before
    // the answer: leave_after_asking().
    std::optional<bool> ask_badly(BadMultiple how) {
        const xcb_atom_t list = atom("QRV_TEST_MULTIPLE");
        xcb_delete_property(c_, window_, list);
        const std::vector<xcb_atom_t> good = {atom("UTF8_STRING"), atom("QRV_TEST_PAIR_0")};
        switch (how) {
        case BadMultiple::no_list:
        case BadMultiple::no_property: break;
        case BadMultiple::list_of_bytes: set(list, atom_pair_, 8, "UTF8_STRINGQRV", 14); break;
        case BadMultiple::list_of_text: set(list, XCB_ATOM_STRING, 32, good.data(), 2); break;
        case BadMultiple::odd_list: {
            const xcb_atom_t odd[3] = {good[0], good[1], good[0]};
            set(list, atom_pair_, 32, odd, 3);
            break;
        }
        case BadMultiple::huge_list: {
            std::vector<xcb_atom_t> huge;
            for (int i = 0; i < 100'000; ++i) huge.insert(huge.end(), good.begin(), good.end());
            // In pieces a request of any server's size holds.
            for (size_t at = 0; at < huge.size(); at += 8192) {
                const size_t count = std::min<size_t>(8192, huge.size() - at);
                xcb_change_property(c_, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, window_, list,
                                    atom_pair_, 32, uint32_t(count), huge.data() + at);
            }
            break;
        }
        case BadMultiple::nested: {
            const xcb_atom_t nested[2] = {multiple_, atom("QRV_TEST_PAIR_0")};
            set(list, atom_pair_, 32, nested, 2);
            break;
        }
        }
        const xcb_atom_t property = how == BadMultiple::no_property ? XCB_NONE : list;
        const std::optional<xcb_atom_t> answered = request(multiple_, property);
        if (!answered) return std::nullopt;
        return *answered == XCB_NONE;
    }

    // MULTIPLE asked with a good list by a window destroyed right after the
    // request (sent with it, so the owner's answer finds it gone), then
    // UTF8_STRING by a window made after it. The owner answers in the order
    // asked: once the second is answered it has dealt with the first, whose
    // answer must have gone nowhere.
    Left leave_after_asking() {
        const xcb_atom_t list = atom("QRV_TEST_MULTIPLE");
        const std::vector<xcb_atom_t> good = {atom("UTF8_STRING"), atom("QRV_TEST_PAIR_0")};
        set(list, atom_pair_, 32, good.data(), 2);
        xcb_convert_selection(c_, window_, clipboard_, multiple_, list, XCB_CURRENT_TIME);
        xcb_destroy_window(c_, window_);
        window_ = clipboard_detail::input_only_window(c_, root_, XCB_EVENT_MASK_NO_EVENT);
        bool another = false;
        const std::optional<xcb_atom_t> answered =
            request(atom("UTF8_STRING"), atom("QRV_TEST_CLIPBOARD"), XCB_CURRENT_TIME, &another);
        if (!answered) return Left::next_unanswered;
        if (*answered != XCB_NONE) take(*answered);
        return another ? Left::answered_another : Left::quiet;
    }

private:
    void set(xcb_atom_t property, xcb_atom_t type, uint8_t format, const void* data, uint32_t count) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, type, format, count, data);
    }

    // The property the SelectionNotify named (None: refused). `multiple`,
    // when given, is set if an answer to a MULTIPLE came meanwhile.
    std::optional<xcb_atom_t> request(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time = XCB_CURRENT_TIME,
                                      bool* multiple = nullptr) {
        xcb_convert_selection(c_, window_, clipboard_, target, property, time);
        xcb_flush(c_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            xcb_generic_event_t* event = clipboard_detail::next_event(c_, deadline);
            if (event == nullptr) return std::nullopt;
            std::optional<xcb_atom_t> answered;
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                // SDL's refusals name no target. The target tells an answer
                // to a window gone whose number the server gave again.
                if (notify->requestor == window_ && (notify->target == target || notify->target == XCB_NONE)) {
                    answered = notify->property;
                } else if (multiple != nullptr && notify->target == multiple_) {
                    *multiple = true;
                }
            }
            std::free(event);
            if (answered) return answered;
        }
    }

    Got take(xcb_atom_t property) {
        Got got;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (reply != nullptr && reply->type != XCB_NONE) {
            got.refused = false;
            got.type = reply->type;
            got.format = reply->format;
            got.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             size_t(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return got;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE, window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, multiple_ = XCB_NONE, atom_pair_ = XCB_NONE;
};

class ClipboardTakings;

// What a requestor got for `target`, as the cases say it: a text as
// "[text]", the targets as whether they name UTF8_STRING, a TIMESTAMP as
// whether it is the time `owner` took the clipboard, else its type.
std::string described(Requestor& requestor, ClipboardTakings& takings, xcb_window_t owner, const std::string& target,
                      const Got& got);

// The server's time of each taking of the clipboard from now on.
class ClipboardTakings {
public:
    explicit ClipboardTakings(const std::string& display) {
        using namespace clipboard_detail;
        int screen = 0;
        c_ = xcb_connect(display.c_str(), &screen);
        if (xcb_connection_has_error(c_) != 0) return;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (xfixes == nullptr || xfixes->present == 0) return;
        std::free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 1, 0), nullptr));
        first_event_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(c_, root_of(c_, screen), atom(c_, "CLIPBOARD"),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~ClipboardTakings() {
        if (c_ != nullptr) xcb_disconnect(c_);
    }
    ClipboardTakings(const ClipboardTakings&) = delete;
    ClipboardTakings& operator=(const ClipboardTakings&) = delete;

    // The time of the latest taking by `owner`, of those the server made
    // before this call; nullopt for none (or a server without XFixes).
    std::optional<uint32_t> latest_by(xcb_window_t owner) {
        if (!first_event_) return std::nullopt;
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
            if ((event->response_type & 0x7f) == *first_event_ + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto* taking = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
                takings_.emplace_back(taking->owner, taking->selection_timestamp);
            }
            std::free(event);
        }
        for (auto it = takings_.rbegin(); it != takings_.rend(); ++it) {
            if (it->first == owner) return it->second;
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* c_ = nullptr;
    std::optional<uint8_t> first_event_;
    std::vector<std::pair<xcb_window_t, uint32_t>> takings_;  // owner, time
};

inline std::string described(Requestor& requestor, ClipboardTakings& takings, xcb_window_t owner,
                             const std::string& target, const Got& got) {
    if (got.refused) return "a refusal";
    if (target == "TARGETS") {
        if (got.type != XCB_ATOM_ATOM || got.format != 32) return "targets of type " + requestor.name_of(got.type);
        bool utf8 = false;
        for (uint32_t named : got.values()) utf8 |= requestor.name_of(named) == "UTF8_STRING";
        return utf8 ? "targets with UTF8_STRING" : "targets without UTF8_STRING";
    }
    if (target == "TIMESTAMP") {
        if (got.type != XCB_ATOM_INTEGER || got.format != 32 || got.values().size() != 1) {
            return "a time of type " + requestor.name_of(got.type);
        }
        const std::optional<uint32_t> taken = takings.latest_by(owner);
        if (taken && *taken == got.values()[0]) return "the time the program took the clipboard";
        return "the time " + std::to_string(got.values()[0]) + ", the program took the clipboard at " +
               (taken ? std::to_string(*taken) : "no time seen");
    }
    return "[" + got.bytes + "]";
}

inline std::string described(Left left) {
    switch (left) {
    case Left::quiet: return "went nowhere, and the request after it was answered";
    case Left::answered_another: return "was answered to a window that did not ask";
    case Left::next_unanswered: return "was followed by a request that got no answer within 60 s";
    }
    return "?";
}

// Whether targets a requestor got name each of `names` ("MULTIPLE 1 TIMESTAMP 0").
inline std::string naming(Requestor& requestor, const Got& targets, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        bool named = false;
        for (uint32_t atom : targets.values()) named |= !targets.refused && requestor.name_of(atom) == name;
        out += (out.empty() ? "" : " ") + name + " " + (named ? "1" : "0");
    }
    return out;
}

} // namespace qrv_display_test
