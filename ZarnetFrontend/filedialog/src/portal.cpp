// The desktop portal's file chooser over D-Bus: one private connection per
// dialog, the OpenFile or SaveFile call, then the request's Response signal.

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "internal.hpp"

namespace filedialog::detail {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* chooser_interface = "org.freedesktop.portal.FileChooser";
constexpr const char* request_interface = "org.freedesktop.portal.Request";

// A portal that has not answered the call in this time is taken as absent
// (a stuck or slowly starting service); the user's choice itself may take
// as long as it takes.
constexpr std::chrono::seconds reply_timeout{30};

std::atomic<uint64_t> token_counter{0};

// Owns a private connection, which libdbus requires to be closed before its last reference is
// dropped. The many early returns of run_portal rely on this destructor.
struct Connection {
    DBusConnection* c = nullptr;
    ~Connection() {
        if (c != nullptr) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
    }
};

struct Message {
    DBusMessage* m = nullptr;
    explicit Message(DBusMessage* message) : m(message) {}
    ~Message() {
        if (m != nullptr) dbus_message_unref(m);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

struct Error {
    DBusError e;
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    bool set() const { return dbus_error_is_set(&e); }
    std::string text() const { return std::string(e.name ? e.name : "") + ": " + (e.message ? e.message : ""); }
};

// Tries the address from the environment first, then the socket in the user's runtime folder. An
// empty string makes run_portal give up with "no session bus".
std::string session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return address;
    }
    // The per-user bus of systemd sessions, used when the variable is not
    // passed on; never the X11 autolaunch, which would start a bus of its own.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            // Some characters, such as "," and ";", have a meaning of their own in a D-Bus
            // address, so the path is escaped first. With XDG_RUNTIME_DIR set to /run/user/1000
            // the result is "unix:path=/run/user/1000/bus". The escaped copy has to be freed with
            // dbus_free; null means out of memory.
            char* escaped = dbus_address_escape_value(socket.c_str());
            if (escaped != nullptr) {
                std::string address = std::string("unix:path=") + escaped;
                dbus_free(escaped);
                return address;
            }
        }
    }
    return {};
}

// Errors that mean nobody offers the file chooser on this bus.
bool means_no_portal(const char* error_name) {
    // An error in this list makes run_portal return nullopt, which leads on to zenity or kdialog.
    // Any other error reply ends as Failed and starts no second dialog.
    static const char* const names[] = {
        DBUS_ERROR_SERVICE_UNKNOWN,  DBUS_ERROR_NAME_HAS_NO_OWNER, DBUS_ERROR_UNKNOWN_METHOD,
        DBUS_ERROR_UNKNOWN_INTERFACE, DBUS_ERROR_UNKNOWN_OBJECT,    DBUS_ERROR_NO_REPLY,
        DBUS_ERROR_TIMEOUT,
    };
    if (error_name == nullptr) return false;
    for (const char* name : names) {
        if (std::strcmp(error_name, name) == 0) return true;
    }
    // 33 is the length of the prefix with its final dot, so every error about the bus failing to
    // start the service matches, whatever follows.
    return std::strncmp(error_name, "org.freedesktop.DBus.Error.Spawn.", 33) == 0;
}

// ---- building the call ----------------------------------------------------

bool append_string(DBusMessageIter* iter, const std::string& text) {
    const char* value = text.c_str();
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// One "key": variant entry of an a{sv} whose value `fill` appends.
template <typename Fill>
bool append_option(DBusMessageIter* dict, const char* key, const char* signature, Fill&& fill) {
    // The containers are closed from the inside out, as libdbus demands, and `signature` has to
    // match exactly what `fill` appends. A false return means the message is incomplete and has to
    // be thrown away, as chooser_call does.
    DBusMessageIter entry, variant;
    if (!dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) return false;
    bool ok = dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
              dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    if (ok) {
        ok = fill(&variant);
        // The close call stands on the left of && so that it runs even when `fill` has failed.
        ok = dbus_message_iter_close_container(&entry, &variant) && ok;
    }
    return dbus_message_iter_close_container(dict, &entry) && ok;
}

bool append_bool_option(DBusMessageIter* dict, const char* key, bool value) {
    return append_option(dict, key, "b", [&](DBusMessageIter* v) {
        const dbus_bool_t b = value ? TRUE : FALSE;
        return dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &b) != 0;
    });
}

// "filters": a(sa(us)), each pattern a glob (type 0).
bool append_filters(DBusMessageIter* dict, const std::vector<Filter>& filters) {
    return append_option(dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
        DBusMessageIter list;
        if (!dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list)) return false;
        bool ok = true;
        // A filter "Images" with "dds,png" is appended as ("Images", [(0, "*.dds"), (0,
        // "*.png")]). Once `ok` is false the remaining steps are skipped, so no iterator is used
        // that was never opened.
        for (const Filter& filter : filters) {
            DBusMessageIter one, patterns;
            ok = ok && dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one);
            ok = ok && append_string(&one, filter.name);
            ok = ok && dbus_message_iter_open_container(&one, DBUS_TYPE_ARRAY, "(us)", &patterns);
            for (const std::string& pattern : filter_patterns(filter)) {
                DBusMessageIter item;
                const dbus_uint32_t glob = 0;
                ok = ok && dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &item);
                ok = ok && dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &glob);
                ok = ok && append_string(&item, pattern);
                ok = ok && dbus_message_iter_close_container(&patterns, &item);
            }
            ok = ok && dbus_message_iter_close_container(&one, &patterns);
            ok = ok && dbus_message_iter_close_container(&list, &one);
            if (!ok) break;
        }
        return dbus_message_iter_close_container(v, &list) && ok;
    });
}

// Builds the call with its three arguments: parent window (empty for none), title and options.
// Folders have no method of their own here: PickFolder is OpenFile with "directory" set, and
// OpenFiles is OpenFile with "multiple". The caller owns the returned message; null means it could
// not be built.
DBusMessage* chooser_call(const Request& request, const std::string& token) {
    DBusMessage* call = dbus_message_new_method_call(portal_name, portal_path, chooser_interface,
                                                     request.kind == Kind::SaveFile ? "SaveFile" : "OpenFile");
    if (call == nullptr) return nullptr;
    DBusMessageIter args, options;
    dbus_message_iter_init_append(call, &args);
    bool ok = append_string(&args, "") && append_string(&args, title_of(request)) &&
              dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    if (ok) {
        // The portal uses this token as the last part of the request's object path, which lets
        // run_portal listen on that path before the call is sent.
        ok = append_option(&options, "handle_token", "s", [&](DBusMessageIter* v) { return append_string(v, token); });
        ok = ok && append_bool_option(&options, "modal", true);
        if (request.kind == Kind::OpenFiles) ok = ok && append_bool_option(&options, "multiple", true);
        if (request.kind == Kind::PickFolder) ok = ok && append_bool_option(&options, "directory", true);
        if (!request.filters.empty()) ok = ok && append_filters(&options, request.filters);
        ok = dbus_message_iter_close_container(&args, &options) && ok;
    }
    if (!ok) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

// ---- reading the answer ---------------------------------------------------

// The "uris" of a Response's results (a{sv}).
std::vector<std::string> response_uris(DBusMessageIter* results) {
    // Each level is checked for its type before it is entered, because libdbus leaves that check
    // to the caller. Entries of an unexpected shape are skipped, and the worst case is an empty
    // list, which read_response turns into a failure.
    std::vector<std::string> uris;
    if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return uris;
    DBusMessageIter dict;
    dbus_message_iter_recurse(results, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::strcmp(key, "uris") != 0 || !dbus_message_iter_next(&entry)) continue;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY) continue;
        DBusMessageIter list;
        dbus_message_iter_recurse(&value, &list);
        for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&list, &uri);
            uris.emplace_back(uri);
        }
    }
    return uris;
}

// A Response carries a code and a dictionary of results. Code 0 means the user chose, 1 that the
// user cancelled, and anything else is an error.
Result read_response(DBusMessage* signal) {
    DBusMessageIter args;
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32) {
        return {Outcome::Failed, {}, "the portal's answer could not be read"};
    }
    dbus_uint32_t code = 0;
    dbus_message_iter_get_basic(&args, &code);
    if (code == 1) return {Outcome::Cancelled, {}, {}};
    if (code != 0) return {Outcome::Failed, {}, "the portal reported an error (response " + std::to_string(code) + ")"};
    dbus_message_iter_next(&args);
    Result result{Outcome::Chosen, {}, {}};
    for (const std::string& uri : response_uris(&args)) {
        if (std::optional<std::filesystem::path> path = path_from_file_uri(uri)) {
            result.paths.push_back(std::move(*path));
        } else {
            // A choice that is no local file does not spoil the others: with one usable and one
            // unusable URI the outcome is Chosen with one path, and `detail` names the other. Only
            // when no path is left does the outcome become Failed.
            result.detail += (result.detail.empty() ? "skipped a choice that is no local file: " : ", ") + uri;
        }
    }
    if (result.paths.empty()) {
        result.outcome = Outcome::Failed;
        if (result.detail.empty()) result.detail = "the portal answered without a file";
    }
    return result;
}

void close_request(DBusConnection* connection, const std::string& handle) {
    DBusMessage* close = dbus_message_new_method_call(portal_name, handle.c_str(), request_interface, "Close");
    if (close == nullptr) return;
    // No reply is wanted, since the caller drops the connection right after this. The flush is
    // needed for the same reason: a message still queued would be lost with the connection.
    dbus_message_set_no_reply(close, TRUE);
    dbus_connection_send(connection, close, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(close);
}

bool add_response_match(DBusConnection* connection, const std::string& handle) {
    const std::string rule = std::string("type='signal',interface='") + request_interface +
                             "',member='Response',path='" + handle + "'";
    Error error;
    // Passing an error makes libdbus wait for the bus's answer, so the rule is already in force
    // when run_portal goes on to send the call.
    dbus_bus_add_match(connection, rule.c_str(), &error.e);
    return !error.set();
}

}  // namespace

// A nullopt comes with `missing` filled in and tells run to try the dialog programs; a Result is
// final. The order of steps matters: registering gives the unique name, the name gives the request
// path, and the match on that path has to stand before the call goes out.
std::optional<Result> run_portal(const Request& request, int cancel_fd, std::string& missing) {
    static std::once_flag threads_once;
    std::call_once(threads_once, [] { dbus_threads_init_default(); });

    const std::string address = session_bus_address();
    if (address.empty()) {
        missing = "no session bus";
        return std::nullopt;
    }
    Connection connection;
    {
        Error error;
        // Private rather than shared, so the messages popped below belong to this dialog alone and
        // closing the connection disturbs no other thread.
        connection.c = dbus_connection_open_private(address.c_str(), &error.e);
        if (connection.c == nullptr) {
            missing = "the session bus cannot be reached (" + error.text() + ")";
            return std::nullopt;
        }
        // Keeps libdbus from ending the whole process when the bus goes away; the loop below
        // reports the loss as a failed dialog instead.
        dbus_connection_set_exit_on_disconnect(connection.c, FALSE);
        if (!dbus_bus_register(connection.c, &error.e)) {
            missing = "the session bus refused the connection (" + error.text() + ")";
            return std::nullopt;
        }
    }

    // The request's object path is known before the call, so its Response
    // cannot be missed: ":1.42" answers on .../request/1_42/<token>.
    std::string sender = dbus_bus_get_unique_name(connection.c);
    // Parts of an object path may hold only letters, digits and underscores, so the colon is
    // removed and the dots are replaced.
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    const std::string token = "zarnet" + std::to_string(getpid()) + "_" + std::to_string(token_counter.fetch_add(1));
    std::string handle = std::string(portal_path) + "/request/" + sender + "/" + token;
    if (!add_response_match(connection.c, handle)) return Result{Outcome::Failed, {}, "the session bus refused a match rule"};

    dbus_uint32_t serial = 0;
    {
        Message call(chooser_call(request, token));
        if (call.m == nullptr || !dbus_connection_send(connection.c, call.m, &serial)) {
            return Result{Outcome::Failed, {}, "out of memory building the portal call"};
        }
        // The loop below waits for input only, so the call has to be written out now.
        dbus_connection_flush(connection.c);
    }

    int fd = -1;
    if (!dbus_connection_get_unix_fd(connection.c, &fd)) return Result{Outcome::Failed, {}, "the bus connection has no socket"};
    const auto deadline = std::chrono::steady_clock::now() + reply_timeout;
    bool replied = false;
    for (;;) {
        // The queue is emptied before each poll. Messages that libdbus has already read, for
        // example while it waited for the match rule, no longer make the socket readable, and poll
        // would sleep past them.
        while (DBusMessage* raw = dbus_connection_pop_message(connection.c)) {
            Message message(raw);
            const int type = dbus_message_get_type(message.m);
            if (!replied && dbus_message_get_reply_serial(message.m) == serial) {
                if (type == DBUS_MESSAGE_TYPE_ERROR) {
                    const char* name = dbus_message_get_error_name(message.m);
                    if (means_no_portal(name)) {
                        missing = std::string("no desktop portal offers a file chooser (") + name + ")";
                        return std::nullopt;
                    }
                    const char* text = nullptr;
                    dbus_message_get_args(message.m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
                    return Result{Outcome::Failed, {},
                                  std::string("the portal refused the dialog: ") + (name ? name : "") +
                                      (text ? std::string(": ") + text : std::string())};
                }
                if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                    replied = true;
                    const char* path = nullptr;
                    if (dbus_message_get_args(message.m, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) &&
                        path != nullptr && handle != path) {
                        // An older portal that chose its own request path.
                        handle = path;
                        // `handle` now holds its own copy, since `path` points into a message that
                        // is released at the end of this pass. The Response test and close_request
                        // use the new path from here on.
                        add_response_match(connection.c, handle);
                    }
                }
                continue;
            }
            // A Response is accepted even when it comes before the method's reply. The path test
            // ignores the Response of any other request.
            if (type == DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_is_signal(message.m, request_interface, "Response") &&
                dbus_message_has_path(message.m, handle.c_str())) {
                return read_response(message.m);
            }
        }
        // Tested only once the queue is empty, so an answer that came in just before the
        // connection was lost is still used.
        if (!dbus_connection_get_is_connected(connection.c)) {
            return Result{Outcome::Failed, {}, "the session bus closed while the dialog was open"};
        }
        // Until the reply comes, poll may wait only for the rest of reply_timeout: if some other
        // message wakes it after 12 seconds, 18000 ms remain. After the reply, -1 lets it wait for
        // the user without limit.
        int timeout_ms = -1;
        if (!replied) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                missing = "the desktop portal did not answer";
                return std::nullopt;
            }
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
        // An interrupted poll leaves both revents at zero, so the loop simply goes round again.
        if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) return Result{Outcome::Failed, {}, "poll failed"};
        if (fds[1].revents != 0) {
            // The bus keeps the order of one sender's messages, so the portal
            // has the request by the time it reads this, answered or not.
            close_request(connection.c, handle);
            return Result{Outcome::Cancelled, {}, "the dialog was closed by the program"};
        }
        // Reads what is there without blocking; the pop loop handles the messages in the next
        // pass.
        dbus_connection_read_write(connection.c, 0);
    }
}

std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return std::nullopt;
    uri.remove_prefix(scheme.size());
    // The host ends at the first slash, and that slash is kept as the start of the path, which
    // makes the result absolute. A slash directly after the scheme means an empty host.
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string path;
    path.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); ++i) {
        const char c = uri[i];
        if (c == '?' || c == '#') return std::nullopt;  // a query or fragment names no file
        if (c != '%') {
            path.push_back(c);
            continue;
        }
        // Two digits have to follow the "%". In "/a%4" it stands at index 2 and the length is 4,
        // so 2 + 2 >= 4 rejects the URI before anything is read past its end.
        if (i + 2 >= uri.size()) return std::nullopt;
        const int high = hex(uri[i + 1]);
        const int low = hex(uri[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%20" gives 2 * 16 + 0 = 32, a space. Bytes above 127 are kept as they are, so a UTF-8
        // name comes out byte for byte: "%C3%A9" becomes two chars.
        const char decoded = static_cast<char>(high * 16 + low);
        // An escaped NUL would cut the path short, an escaped "/" would name
        // another file than the one chosen.
        if (decoded == '\0' || decoded == '/') return std::nullopt;
        path.push_back(decoded);
        i += 2;
    }
    return std::filesystem::path(path);
}

}  // namespace filedialog::detail
