// A file system of the test's own, mounted on a folder through FUSE (the
// kernel's protocol spoken over /dev/fuse by a thread of the process that
// mounts it): files in that one folder, kept in memory. The test can hold
// it, as a network mount whose server is stuck does: its thread reads no
// request, so every request then waits for its answer in the kernel, where
// only a fatal signal wakes the thread that made it (one already read would
// keep it waiting even then); and fill it, as a full disk: every creation
// and write then fails with ENOSPC. What it holds is written into the folder
// under it once it is unmounted, so what a program stored there stays to be
// read.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrv_display_test {

class HeldFileSystem {
public:
    explicit HeldFileSystem(std::filesystem::path folder) : folder_(std::move(folder)) {
        device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device_ < 0) {
            failure_ = std::string("/dev/fuse cannot be opened (") + std::strerror(errno) +
                       "): the test's file system needs the kernel's FUSE module and its device";
            return;
        }
        const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=" +
                                    std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
        if (::mount("qrv-held", folder_.c_str(), "fuse.qrv-held", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            failure_ = "the test's file system cannot be mounted on " + folder_.string() + " (" +
                       std::strerror(errno) + "): mounting FUSE needs root or CAP_SYS_ADMIN";
            ::close(device_);
            device_ = -1;
            return;
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        nodes_[FUSE_ROOT_ID] = Node{true, 0755, {}, now()};
        server_ = std::thread([this] { serve(); });
    }
    ~HeldFileSystem() {
        if (device_ < 0) return;
        stopping_.store(true);
        let_go();
        server_.join();
        // Closing the device ends the connection: a request still waiting fails.
        ::close(device_);
        ::close(wake_);
        ::umount2(folder_.c_str(), MNT_DETACH);
        for (const auto& [name, node] : names_) {
            std::ofstream(folder_ / name, std::ios::binary) << nodes_[node].data;
        }
    }
    HeldFileSystem(const HeldFileSystem&) = delete;
    HeldFileSystem& operator=(const HeldFileSystem&) = delete;

    // Why it is not mounted; empty when it is.
    const std::string& failure() const { return failure_; }

    // From here no request is read, let alone answered, until let_go.
    void hold() {
        {
            std::lock_guard lock(mutex_);
            held_ = true;
        }
        wake();
    }
    // The requests waiting are read and answered, in order, and the rest as
    // they come.
    void let_go() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        wake();
    }
    // From here every file made and every write fails with ENOSPC.
    void fill() {
        std::lock_guard lock(mutex_);
        full_ = true;
    }

private:
    struct Node {
        bool folder = false;
        uint32_t mode = 0644;  // permission bits
        std::string data;
        timespec changed{};
    };

    static timespec now() {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t;
    }

    void wake() {
        const uint64_t one = 1;
        if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    }

    bool held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

    void serve() {
        std::vector<char> buffer(max_write_ + 64 * 1024);
        for (;;) {
            // Held, the device is not even looked at.
            pollfd fds[2] = {{wake_, POLLIN, 0}, {held() ? -1 : device_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (stopping_.load()) return;
            if ((fds[1].revents & POLLIN) == 0 || held()) {
                if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // the connection ended
                continue;
            }
            const ssize_t n = ::read(device_, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;  // ENOENT: interrupted meanwhile
                return;
            }
            if (size_t(n) < sizeof(fuse_in_header)) continue;
            std::vector<char> request(buffer.begin(), buffer.begin() + n);
            const auto* in = reinterpret_cast<const fuse_in_header*>(request.data());
            // These take no answer.
            if (in->opcode == FUSE_FORGET || in->opcode == FUSE_BATCH_FORGET || in->opcode == FUSE_INTERRUPT) continue;
            handle(request);
        }
    }

    void reply(uint64_t unique, int error, const void* data = nullptr, size_t size = 0) {
        fuse_out_header out{};
        out.len = uint32_t(sizeof out + (error == 0 ? size : 0));
        out.error = -error;
        out.unique = unique;
        std::vector<char> bytes(sizeof out);
        std::memcpy(bytes.data(), &out, sizeof out);
        if (error == 0 && size > 0) bytes.insert(bytes.end(), static_cast<const char*>(data),
                                                 static_cast<const char*>(data) + size);
        (void)!::write(device_, bytes.data(), bytes.size());
    }
    template <typename T>
    void reply_with(uint64_t unique, const T& value) {
        reply(unique, 0, &value, sizeof value);
    }

    fuse_attr attributes(uint64_t id) const {
        const Node& node = nodes_.at(id);
        fuse_attr a{};
        a.ino = id;
        a.size = node.data.size();
        a.blocks = (a.size + 511) / 512;
        a.atime = a.mtime = a.ctime = uint64_t(node.changed.tv_sec);
        a.atimensec = a.mtimensec = a.ctimensec = uint32_t(node.changed.tv_nsec);
        a.mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
        a.nlink = node.folder ? 2 : 1;
        a.uid = ::getuid();
        a.gid = ::getgid();
        a.blksize = 4096;
        return a;
    }
    fuse_entry_out entry(uint64_t id) const {
        fuse_entry_out e{};
        e.nodeid = id;
        e.attr = attributes(id);  // no time valid: the kernel asks again each time
        return e;
    }
    fuse_attr_out attributes_out(uint64_t id) const {
        fuse_attr_out a{};
        a.attr = attributes(id);
        return a;
    }

    // A name in the one folder, else 0.
    uint64_t named(uint64_t parent, const std::string& name) const {
        if (parent != FUSE_ROOT_ID) return 0;
        const auto it = names_.find(name);
        return it == names_.end() ? 0 : it->second;
    }

    bool full() {
        std::lock_guard lock(mutex_);
        return full_;
    }

    void handle(const std::vector<char>& request) {
        const auto* in = reinterpret_cast<const fuse_in_header*>(request.data());
        const char* body = request.data() + sizeof(fuse_in_header);
        const uint64_t unique = in->unique, id = in->nodeid;
        const bool known = nodes_.count(id) != 0;
        switch (in->opcode) {
        case FUSE_INIT: {
            const auto* init = reinterpret_cast<const fuse_init_in*>(body);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(init->minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init->max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = max_write_;
            out.time_gran = 1;
            out.max_pages = uint16_t(max_write_ / 4096);
            return reply_with(unique, out);
        }
        case FUSE_DESTROY: return reply(unique, 0);
        case FUSE_LOOKUP: {
            const uint64_t found = named(id, body);
            return found != 0 ? reply_with(unique, entry(found)) : reply(unique, ENOENT);
        }
        case FUSE_GETATTR: return known ? reply_with(unique, attributes_out(id)) : reply(unique, ENOENT);
        case FUSE_SETATTR: {
            if (!known) return reply(unique, ENOENT);
            const auto* set = reinterpret_cast<const fuse_setattr_in*>(body);
            Node& node = nodes_[id];
            if (set->valid & FATTR_MODE) node.mode = set->mode & 07777;
            if (set->valid & FATTR_SIZE) {
                if (set->size > node.data.size() && full()) return reply(unique, ENOSPC);
                node.data.resize(set->size);
            }
            node.changed = now();
            return reply_with(unique, attributes_out(id));
        }
        case FUSE_CREATE: {
            const auto* create = reinterpret_cast<const fuse_create_in*>(body);
            const std::string name = body + sizeof(fuse_create_in);
            if (id != FUSE_ROOT_ID) return reply(unique, ENOENT);
            if (full()) return reply(unique, ENOSPC);
            uint64_t made = named(id, name);
            if (made == 0) {
                made = next_id_++;
                names_[name] = made;
                nodes_[made] = Node{false, create->mode & 07777, {}, now()};
            } else if (create->flags & O_TRUNC) {
                nodes_[made].data.clear();
            }
            struct {
                fuse_entry_out entry;
                fuse_open_out open;
            } out{entry(made), {}};
            out.open.fh = made;
            return reply_with(unique, out);
        }
        case FUSE_MKNOD:
        case FUSE_MKDIR:
        case FUSE_LINK:
        case FUSE_SYMLINK: return reply(unique, EPERM);
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            if (!known) return reply(unique, ENOENT);
            fuse_open_out out{};
            out.fh = id;
            return reply_with(unique, out);
        }
        case FUSE_READ: {
            const auto* read = reinterpret_cast<const fuse_read_in*>(body);
            if (!known) return reply(unique, ENOENT);
            const std::string& data = nodes_[id].data;
            const size_t from = std::min<size_t>(read->offset, data.size());
            const size_t size = std::min<size_t>(read->size, data.size() - from);
            return reply(unique, 0, data.data() + from, size);
        }
        case FUSE_WRITE: {
            const auto* write = reinterpret_cast<const fuse_write_in*>(body);
            if (!known) return reply(unique, ENOENT);
            if (full()) return reply(unique, ENOSPC);
            std::string& data = nodes_[id].data;
            if (data.size() < write->offset + write->size) data.resize(write->offset + write->size);
            std::memcpy(data.data() + write->offset, body + sizeof(fuse_write_in), write->size);
            nodes_[id].changed = now();
            fuse_write_out out{};
            out.size = write->size;
            return reply_with(unique, out);
        }
        case FUSE_UNLINK: {
            if (named(id, body) == 0) return reply(unique, ENOENT);
            names_.erase(body);
            return reply(unique, 0);
        }
        case FUSE_RMDIR: return reply(unique, named(id, body) == 0 ? ENOENT : ENOTDIR);
        case FUSE_RENAME:
        case FUSE_RENAME2: {
            const bool two = in->opcode == FUSE_RENAME2;
            const uint64_t to_folder = two ? reinterpret_cast<const fuse_rename2_in*>(body)->newdir
                                           : reinterpret_cast<const fuse_rename_in*>(body)->newdir;
            const uint32_t flags = two ? reinterpret_cast<const fuse_rename2_in*>(body)->flags : 0;
            const char* from = body + (two ? sizeof(fuse_rename2_in) : sizeof(fuse_rename_in));
            const std::string from_name = from, to_name = from + from_name.size() + 1;
            const uint64_t moved = named(id, from_name);
            if (moved == 0 || to_folder != FUSE_ROOT_ID) return reply(unique, ENOENT);
            if (flags & ~uint32_t(RENAME_NOREPLACE)) return reply(unique, EINVAL);
            if ((flags & RENAME_NOREPLACE) && named(to_folder, to_name) != 0) return reply(unique, EEXIST);
            names_.erase(from_name);
            names_[to_name] = moved;
            return reply(unique, 0);
        }
        case FUSE_READDIR: {
            const auto* read = reinterpret_cast<const fuse_read_in*>(body);
            std::vector<std::pair<std::string, uint64_t>> entries = {{".", FUSE_ROOT_ID}, {"..", FUSE_ROOT_ID}};
            for (const auto& [name, node] : names_) entries.emplace_back(name, node);
            std::vector<char> out;
            for (size_t i = read->offset; i < entries.size(); ++i) {
                const std::string& name = entries[i].first;
                const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
                if (out.size() + size > read->size) break;
                std::vector<char> record(size, 0);
                auto* dirent = reinterpret_cast<fuse_dirent*>(record.data());
                dirent->ino = entries[i].second;
                dirent->off = i + 1;
                dirent->namelen = uint32_t(name.size());
                dirent->type = nodes_[entries[i].second].folder ? DT_DIR : DT_REG;
                std::memcpy(record.data() + FUSE_NAME_OFFSET, name.data(), name.size());
                out.insert(out.end(), record.begin(), record.end());
            }
            return reply(unique, 0, out.data(), out.size());
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.blocks = 1u << 20;
            out.st.bfree = out.st.bavail = full() ? 0 : 1u << 19;
            out.st.files = 1u << 16;
            out.st.ffree = 1u << 15;
            out.st.bsize = out.st.frsize = 4096;
            out.st.namelen = 255;
            return reply_with(unique, out);
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_FSYNC:
        case FUSE_FSYNCDIR:
        case FUSE_ACCESS: return reply(unique, 0);
        default: return reply(unique, ENOSYS);  // the kernel does without
        }
    }

    static constexpr uint32_t max_write_ = 128 * 1024;

    std::filesystem::path folder_;
    std::string failure_;
    int device_ = -1, wake_ = -1;  // wake_: let_go's and the destructor's word to the server
    std::atomic<bool> stopping_{false};
    std::thread server_;
    std::mutex mutex_;
    bool held_ = false, full_ = false;
    // The server thread's own.
    std::map<uint64_t, Node> nodes_;
    std::map<std::string, uint64_t> names_;
    uint64_t next_id_ = FUSE_ROOT_ID + 1;
};

// Whether the thread `thread` (its kernel id) of this process waits in the
// kernel for a FUSE file system's answer; false when it did not come to
// within a minute (the bound only guards against a hang).
inline bool waits_on_a_file_system(pid_t thread) {
    const std::string wchan = "/proc/self/task/" + std::to_string(thread) + "/wchan";
    for (int round = 0; round < 6000; ++round) {
        std::string where;
        std::getline(std::ifstream(wchan), where);
        if (where == "request_wait_answer") return true;
        ::poll(nullptr, 0, 10);
    }
    return false;
}

// Unmounts what a test's file system left on `folder` when its process
// ended without unmounting it (a program ended by a signal); nothing when
// nothing is mounted there.
inline void unmount_left(const std::filesystem::path& folder) { ::umount2(folder.c_str(), MNT_DETACH); }

}  // namespace qrv_display_test
