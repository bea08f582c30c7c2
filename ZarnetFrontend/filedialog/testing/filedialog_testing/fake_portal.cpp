/*
 * Plays the desktop portal for tests: it takes the portal's bus name and answers file chooser
 * calls from a thread of its own. The constructor connects, claims the name and starts serve(),
 * which pops messages, records the calls it accepts and sends the reply and then the Response
 * signal. The test thread sets the answer and reads the records; both sides share them under
 * mutex_, and changed_ wakes the waiting methods. Set the answer before the call it is meant for.
 * The destructor wakes the thread through stop_fd_ and joins it before the connection goes.
 */
#include "filedialog_testing/fake_portal.hpp"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace filedialog_testing {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";

// Gives an empty string when the value has another type. libdbus hands out a pointer into the
// message, so the text is copied before the message is released.
std::string read_string(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRING) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(iter, &text);
    return text;
}

bool read_bool(DBusMessageIter* variant) {
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_BOOLEAN) return false;
    // libdbus writes a 32-bit dbus_bool_t here, which would overrun a C++ bool.
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(variant, &value);
    return value;
}

// a(sa(us)) inside a variant.
std::vector<std::pair<std::string, std::vector<std::string>>> read_filters(DBusMessageIter* variant) {
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_ARRAY) return filters;
    DBusMessageIter list;
    dbus_message_iter_recurse(variant, &list);
    // The type turns to DBUS_TYPE_INVALID past the last element, which ends the loop. An entry
    // ("Images", [(0, "*.dds"), (0, "*.png")]) becomes {"Images", {"*.dds", "*.png"}}.
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
        DBusMessageIter one, patterns;
        dbus_message_iter_recurse(&list, &one);
        std::pair<std::string, std::vector<std::string>> filter;
        filter.first = read_string(&one);
        dbus_message_iter_next(&one);
        dbus_message_iter_recurse(&one, &patterns);
        for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
            DBusMessageIter item;
            dbus_message_iter_recurse(&patterns, &item);
            dbus_message_iter_next(&item);  // the pattern kind (0, a glob)
            filter.second.push_back(read_string(&item));
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// The call's recorded form and its handle token.
FakePortal::Call read_call(DBusMessage* message, std::string& token) {
    FakePortal::Call call;
    call.method = dbus_message_get_member(message);
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_next(&args);  // parent window
    call.title = read_string(&args);
    dbus_message_iter_next(&args);
    DBusMessageIter dict;
    dbus_message_iter_recurse(&args, &dict);
    // The third argument is the a{sv} options. A key not listed below is skipped, and an option
    // not sent leaves its field at the default, so a missing "multiple" reads as false.
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&dict, &entry);
        const std::string key = read_string(&entry);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        if (key == "handle_token") token = read_string(&value);
        else if (key == "modal") call.modal = read_bool(&value);
        else if (key == "multiple") call.multiple = read_bool(&value);
        else if (key == "directory") call.directory = read_bool(&value);
        else if (key == "filters") call.filters = read_filters(&value);
    }
    return call;
}

// The Response body is a code and an a{sv} of results. The dictionary is sent even when empty, as
// the signature needs it; only code 0 puts "uris" in it.
void send_response(DBusConnection* connection, const std::string& handle, dbus_uint32_t code,
                   const std::vector<std::string>& uris) {
    DBusMessage* signal = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
    DBusMessageIter args, dict, entry, variant, list;
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (code == 0) {
        const char* key = "uris";
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
        for (const std::string& uri : uris) {
            const char* text = uri.c_str();
            dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
        }
        dbus_message_iter_close_container(&variant, &list);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
    dbus_connection_send(connection, signal, nullptr);
    dbus_message_unref(signal);
}

void reply_error(DBusConnection* connection, DBusMessage* message, const char* name, const char* text) {
    DBusMessage* reply = dbus_message_new_error(message, name, text);
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
}

}  // namespace

struct FakePortal::Connection {
    DBusConnection* c = nullptr;
};

FakePortal::FakePortal(const std::string& address) {
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is shared with nobody else in the process, so the destructor may close
    // it. In return it has to be registered with the bus by hand.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    if (c == nullptr) {
        dbus_error_free(&error);
        return;
    }
    connection_ = new Connection{c};
    // With this flag set, libdbus would end the whole test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // Without queueing, a name that already has another owner fails at once and ok_ stays false.
    if (!dbus_bus_register(c, &error) ||
        dbus_bus_request_name(c, portal_name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        return;
    }
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    ok_ = stop_fd_ >= 0;
    // Started last, since serve() uses connection_ and stop_fd_ without a lock.
    if (ok_) thread_ = std::thread([this] { serve(); });
}

FakePortal::~FakePortal() {
    // The thread is joined before anything it uses is released. A constructor that gave up early
    // leaves no thread, and the checks below skip what was not made.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    if (stop_fd_ >= 0) close(stop_fd_);
    if (connection_ != nullptr) {
        // libdbus wants a private connection closed before its last reference is dropped.
        dbus_connection_close(connection_->c);
        dbus_connection_unref(connection_->c);
        delete connection_;
    }
}

void FakePortal::set_answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void FakePortal::choose(std::vector<std::string> uris) {
    std::lock_guard lock(mutex_);
    // Both change under one lock, so serve() can't pair Choose with the former URIs.
    answer_ = Answer::Choose;
    uris_ = std::move(uris);
}

std::vector<FakePortal::Call> FakePortal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakePortal::close_requests() const {
    std::lock_guard lock(mutex_);
    return close_requests_;
}

void FakePortal::wait_for_calls(size_t count) const {
    std::unique_lock lock(mutex_);
    // Returns at once if the count is already reached, and has no time limit. Calls answered with
    // RefuseCall or NoChooser are not recorded and don't count.
    changed_.wait(lock, [&] { return calls_.size() >= count; });
}

void FakePortal::wait_for_close_requests(int count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return close_requests_ >= count; });
}

void FakePortal::serve() {
    DBusConnection* c = connection_->c;
    int fd = -1;
    dbus_connection_get_unix_fd(c, &fd);
    for (;;) {
        // The queue is emptied before poll(), because messages already read from the socket would
        // not make it readable again.
        while (DBusMessage* message = dbus_connection_pop_message(c)) {
            if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile") ||
                dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "SaveFile")) {
                Answer answer;
                std::vector<std::string> uris;
                {
                    // Copied under the lock, so a later set_answer() doesn't change a call in
                    // progress and the answer is sent with the lock free.
                    std::lock_guard lock(mutex_);
                    answer = answer_;
                    uris = uris_;
                }
                if (answer == Answer::NoChooser) {
                    reply_error(c, message, DBUS_ERROR_UNKNOWN_METHOD, "No such interface here");
                } else if (answer == Answer::RefuseCall) {
                    reply_error(c, message, "org.freedesktop.portal.Error.Failed", "The chooser is broken");
                } else {
                    std::string token;
                    Call call = read_call(message, token);
                    std::string sender = dbus_message_get_sender(message);
                    // The request path is built from the caller's unique name and its token:
                    // ":1.42" becomes "1_42", and with the token "t" the path ends in "/1_42/t".
                    sender.erase(0, 1);
                    for (char& ch : sender) {
                        if (ch == '.') ch = '_';
                    }
                    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
                    {
                        // Recorded first: the caller may read the record as soon as it has its answer.
                        std::lock_guard lock(mutex_);
                        calls_.push_back(std::move(call));
                        changed_.notify_all();
                    }
                    // The reply with the handle goes out before the Response, and one connection
                    // keeps that order. Hold matches none of the three checks below, so its caller
                    // gets only the handle.
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    const char* path = handle.c_str();
                    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
                    dbus_connection_send(c, reply, nullptr);
                    dbus_message_unref(reply);
                    if (answer == Answer::Choose) send_response(c, handle, 0, uris);
                    if (answer == Answer::Cancel) send_response(c, handle, 1, {});
                    if (answer == Answer::Fail) send_response(c, handle, 2, {});
                }
                dbus_connection_flush(c);
            } else if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request", "Close")) {
                std::lock_guard lock(mutex_);
                ++close_requests_;
                changed_.notify_all();
            } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
                       !dbus_message_get_no_reply(message)) {
                // Another call that expects an answer gets an error, so its caller isn't left
                // waiting.
                reply_error(c, message, DBUS_ERROR_UNKNOWN_METHOD, "Not served here");
                dbus_connection_flush(c);
            }
            dbus_message_unref(message);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        // After an interrupting signal both revents are still 0, so the loop just goes round.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        // Moves whatever is ready without blocking; false means the bus is disconnected.
        if (!dbus_connection_read_write(c, 0)) return;
    }
}

}  // namespace filedialog_testing
