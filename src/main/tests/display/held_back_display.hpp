// A display of the test's own in front of an X server: every byte passes
// both ways, except that once the test says so, what the server sends to
// each connection waits, as a server holds back what it has for a client
// whose requests it has not yet handled (it writes to such a client only
// once it has handled them; on a loaded server that is a while). It goes on
// to the client, in order, once that connection makes a round trip (Xlib's
// XSync, a GetInputFocus request: the server must handle everything before
// it to answer), or when the test lets go (a thread that waits for a reply
// stays waiting until then). So a case shows what a program
// does with events the server has made but the program cannot read yet,
// without racing the server. Its display number is taken as X servers take
// theirs, by a lock file made whole at once, and never one a server answers
// on (one picking its number with -displayfd makes no lock file), so no
// server and no other run of the tests meets it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrv_display_test {

class HeldBackDisplay {
public:
    // In front of the server of `display` (":N").
    explicit HeldBackDisplay(const std::string& display) : server_(socket_name(display)) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        for (int number = 600; number < 1000 && name_.empty(); ++number) {
            if (!lock(number)) continue;
            if (answers("/tmp/.X11-unix/X" + std::to_string(number))) {
                unlock();
                continue;
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = abstract_address("/tmp/.X11-unix/X" + std::to_string(number));
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), address_size(address)) == 0 &&
                ::listen(fd, 16) == 0) {
                listening_ = fd;
                name_ = ":" + std::to_string(number);
            } else {
                ::close(fd);
                unlock();
            }
        }
        if (!name_.empty()) accepting_ = std::thread([this] { accept_clients(); });
    }
    ~HeldBackDisplay() {
        stopping_.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        if (accepting_.joinable()) accepting_.join();
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_) connection->thread.join();
        if (listening_ >= 0) ::close(listening_);
        ::close(wake_);
        unlock();
    }
    HeldBackDisplay(const HeldBackDisplay&) = delete;
    HeldBackDisplay& operator=(const HeldBackDisplay&) = delete;

    // The display's name for DISPLAY; empty when none could be made.
    const std::string& name() const { return name_; }

    // From now on the server's bytes to every connection open wait, each
    // until its connection makes a round trip.
    void hold() {
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_) connection->holding.store(true);
    }
    // What waits goes on, and nothing more waits.
    void let_go() {
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_) {
            connection->holding.store(false);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(connection->wake, &one, sizeof one);
        }
    }

private:
    struct Connection {
        int client = -1, server = -1;
        int wake = -1;  // let_go()
        std::atomic<bool> holding{false};
        std::string held;
        // The client's requests as they pass: its set-up first, then each
        // request by its length, a header gathered across reads.
        bool set_up = false;
        std::string header;
        uint64_t skip = 0;
        std::thread thread;
    };

    // As an X server locks its display number: /tmp/.X<n>-lock holding the
    // process id in eleven bytes, written to a file of its own first and
    // then linked to that name, which fails when the name is taken, so the
    // lock is never seen half written. One left by a process that has ended
    // is left alone, and the number skipped.
    bool lock(int number) {
        char name[] = "/tmp/.tXheld-lock.XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return false;
        char pid[16];
        std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
        const bool written = ::fchmod(fd, 0444) == 0 && write_all(fd, pid, 11);
        ::close(fd);
        const std::string lock_file = "/tmp/.X" + std::to_string(number) + "-lock";
        const bool locked = written && ::link(name, lock_file.c_str()) == 0;
        ::unlink(name);
        if (locked) lock_file_ = lock_file;
        return locked;
    }
    void unlock() {
        if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
        lock_file_.clear();
    }

    // A server listens on the socket file `path`.
    static bool answers(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    static std::string socket_name(const std::string& display) {
        const size_t colon = display.rfind(':');
        const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
        return "/tmp/.X11-unix/X" + number;
    }
    static sockaddr_un abstract_address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), std::min(path.size(), sizeof address.sun_path - 2));
        return address;
    }
    static socklen_t address_size(const sockaddr_un& address) {
        return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
    }

    int connect_to_server() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un abstract = abstract_address(server_);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&abstract), address_size(abstract)) == 0) return fd;
        sockaddr_un path{};
        path.sun_family = AF_UNIX;
        std::memcpy(path.sun_path, server_.data(), std::min(server_.size(), sizeof path.sun_path - 1));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&path), sizeof path) == 0) return fd;
        ::close(fd);
        return -1;
    }

    void accept_clients() {
        while (!stopping_.load()) {
            pollfd fds[2] = {{listening_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            const int client = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = connect_to_server();
            if (server < 0) {
                ::close(client);
                continue;
            }
            std::lock_guard lock(mutex_);
            auto connection = std::make_unique<Connection>();
            connection->client = client;
            connection->server = server;
            connection->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            Connection* c = connection.get();
            connection->thread = std::thread([this, c] { pass(*c); });
            connections_.push_back(std::move(connection));
        }
    }

    static bool write_all(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    static uint32_t little(const std::string& bytes, size_t at, size_t size) {
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return value;
    }

    // Whether these bytes from the client complete a GetInputFocus request
    // (the byte order little-endian, as every client here writes).
    static bool round_trip_in(Connection& c, const char* data, size_t size) {
        constexpr uint8_t get_input_focus = 43;
        bool round_trip = false;
        for (size_t at = 0; at < size;) {
            if (c.skip > 0) {
                const size_t taken = size_t(std::min<uint64_t>(c.skip, size - at));
                c.skip -= taken;
                at += taken;
                continue;
            }
            c.header += data[at++];
            if (!c.set_up) {
                if (c.header.size() < 12) continue;
                const auto padded = [](uint32_t n) { return (n + 3) & ~3u; };
                c.skip = padded(little(c.header, 6, 2)) + padded(little(c.header, 8, 2));
                c.header.clear();
                c.set_up = true;
                continue;
            }
            if (c.header.size() < 4) continue;
            uint64_t length = little(c.header, 2, 2);
            size_t header = 4;
            if (length == 0) {  // BIG-REQUESTS
                if (c.header.size() < 8) continue;
                length = little(c.header, 4, 4);
                header = 8;
            }
            round_trip |= uint8_t(c.header[0]) == get_input_focus;
            c.skip = length * 4 > header ? length * 4 - header : 0;
            c.header.clear();
        }
        return round_trip;
    }

    void pass(Connection& c) {
        std::vector<char> buffer(1 << 16);
        while (!stopping_.load()) {
            pollfd fds[4] = {{c.client, POLLIN, 0}, {c.server, POLLIN, 0}, {wake_, POLLIN, 0}, {c.wake, POLLIN, 0}};
            if (::poll(fds, 4, -1) < 0 && errno != EINTR) break;
            if ((fds[3].revents & POLLIN) != 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(c.wake, &count, sizeof count);
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(c.client, buffer.data(), buffer.size());
                if (n <= 0 || !write_all(c.server, buffer.data(), size_t(n))) break;
                if (round_trip_in(c, buffer.data(), size_t(n))) c.holding.store(false);
            }
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = ::read(c.server, buffer.data(), buffer.size());
                if (n <= 0) break;
                c.held.append(buffer.data(), size_t(n));
            }
            if (!c.holding.load() && !c.held.empty()) {
                if (!write_all(c.client, c.held.data(), c.held.size())) break;
                c.held.clear();
            }
        }
        ::shutdown(c.client, SHUT_RDWR);
        ::close(c.client);
        ::close(c.server);
        ::close(c.wake);
    }

    const std::string server_;
    std::string name_, lock_file_;
    int listening_ = -1, wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::thread accepting_;
};

} // namespace qrv_display_test
