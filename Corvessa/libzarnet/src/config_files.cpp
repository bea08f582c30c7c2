/*
 * Loads a configuration file through a caller's parser and falls back to its ".bak" copy when the
 * main file is missing, unreadable or rejected. A candidate is read whole into memory under a size
 * limit and then parsed, and the kind of failure decides what happens to it. Content found bad is
 * renamed aside, while a file that could not be read stays where it is. If neither candidate loads
 * and one was unreadable, writes to the path are withheld, which the safe writers check before
 * they replace anything.
 */
#include "zarnet/config_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

#include "zarnet/files.hpp"

namespace zarnet {

namespace fs = std::filesystem;

// With "a.json.damaged" taken, the next names tried are "a.json.damaged-2" and "a.json.damaged-3",
// so damaged files kept earlier stay.
fs::path free_damaged_path(const fs::path& path) { return free_suffixed_path(path, ".damaged"); }

// For a link to a regular file this gives the file at the end of the chain, so the bad content
// moves and the link stays, dangling. The next read then finds a missing file, and a safe write
// through the link creates its target again.
fs::path damaged_file_behind(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)) || !fs::is_regular_file(fs::status(path, ec))) {
        return path;
    }
    const fs::path real = written_file(path, ec);
    return ec ? path : real;
}

// Returns the new name, or an empty path when the rename failed and the file is still in place.
fs::path set_aside_damaged_file(const fs::path& path, std::string_view problem) {
    const fs::path moved = damaged_file_behind(path);
    const fs::path aside = free_damaged_path(moved);
    std::error_code ec;
    fs::rename(moved, aside, ec);
    const std::string what(problem);
    if (ec) {
        std::fprintf(stderr, "[config] %s cannot be loaded (%s) nor moved aside (%s)\n", path.c_str(), what.c_str(),
                     ec.message().c_str());
        return {};
    }
    std::fprintf(stderr, "[config] %s cannot be loaded (%s); it is kept as %s\n", path.c_str(), what.c_str(),
                 aside.c_str());
    return aside;
}

std::string CandidateRead::problem() const {
    switch (kind) {
    case Kind::Read:
    case Kind::Missing: return {};
    case Kind::NotRegular: return "it is not a regular file";
    case Kind::TooLarge: return "it is too large (" + std::to_string(size) + " bytes)";
    case Kind::Unopenable: return std::string("it cannot be opened: ") + std::strerror(error);
    case Kind::Unreadable: return std::string("it cannot be read: ") + std::strerror(error);
    }
    return {};
}

// Leaves content in `out` for Kind::Read alone; with any other kind it is empty, even after a
// failure halfway.
CandidateRead read_candidate_file(const fs::path& path, std::string& out, std::uint64_t size_limit) {
    out.clear();
    CandidateRead result;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A dangling link is a missing file; a loop of links or a folder on
        // the way that cannot be searched is a file that cannot be opened.
        result.kind = errno == ENOENT ? CandidateRead::Kind::Missing : CandidateRead::Kind::Unopenable;
        result.error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.kind = CandidateRead::Kind::NotRegular;
        return result;
    }
    // Non-blocking: a pipe put there since the check must not hang the start.
    int fd = detail::open_file_step(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.kind = errno == ENOENT ? CandidateRead::Kind::Missing : CandidateRead::Kind::Unopenable;
        result.error = errno;
        return result;
    }
    // The name may lead to another file since the stat above, so type and size are taken from the
    // descriptor that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.kind = CandidateRead::Kind::NotRegular;
        return result;
    }
    result.size = static_cast<std::uint64_t>(info.st_size);
    if (result.size > size_limit) {
        ::close(fd);
        result.kind = CandidateRead::Kind::TooLarge;
        return result;
    }
    out.reserve(static_cast<std::size_t>(result.size));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = detail::read_file_step(path, fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.kind = CandidateRead::Kind::Unreadable;
            result.error = errno;
            out.clear();
            break;
        }
        if (n == 0) {
            result.kind = CandidateRead::Kind::Read;
            break;
        }
        // With a limit of 100, a file of 90 bytes at fstat that yields 60 and then 50 is refused
        // here at 110; exactly 100 passes.
        if (out.size() + static_cast<std::size_t>(n) > size_limit) {
            result.kind = CandidateRead::Kind::TooLarge; // it grew while read
            out.clear();
            break;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

// `parse` returns an empty string to accept the content, else the reason it is bad. It can run
// twice, so whatever a rejected main file left in the caller's state is still there when the
// backup is parsed.
bool load_file_with_backup(const fs::path& path, const std::function<std::string(std::istream&)>& parse) {
    std::vector<std::string> left;
    for (const fs::path& candidate : {path, path_with_suffix(path, ".bak")}) {
        std::string bytes;
        const CandidateRead read = read_candidate_file(candidate, bytes);
        std::string problem;
        switch (read.kind) {
        case CandidateRead::Kind::Missing: continue;
        case CandidateRead::Kind::Unopenable:
        case CandidateRead::Kind::Unreadable:
            // Nothing is known to be wrong with its content: it stays.
            left.push_back(candidate.string() + " cannot be read (" + read.problem() + ")");
            continue;
        case CandidateRead::Kind::Read: {
            std::istringstream in(std::move(bytes));
            problem = parse(in);
            break;
        }
        case CandidateRead::Kind::NotRegular:
        case CandidateRead::Kind::TooLarge: problem = read.problem(); break;
        }
        if (problem.empty()) {
            for (const std::string& line : left) {
                std::fprintf(stderr, "[config] %s; it is left as it is\n", line.c_str());
            }
            // Lifts a block set by an earlier load. It is keyed by the main path even when the
            // backup was the one loaded.
            allow_writes(path);
            return true;
        }
        // Whether or not the move succeeds, the loop goes on to the backup.
        set_aside_damaged_file(candidate, problem);
    }
    for (const std::string& line : left) {
        std::fprintf(stderr, "[config] %s; it is left as it is, defaults are used and nothing is written over it "
                             "until the program starts again\n",
                     line.c_str());
    }
    if (!left.empty()) {
        withhold_writes(path);
    }
    return false;
}

// `out` keeps its old value on failure, since parse throws before the assignment.
std::string parse_json_document(std::istream& in, nlohmann::json& out) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return "it cannot be read";
    }
    if (text.empty()) {
        return "the file is empty";
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Drop the library's "[json.exception.…] " tag; keep line, column and reason.
        std::string message = e.what();
        // For "[json.exception.parse_error.101] parse error", "] " is found at 31 and 33
        // characters are erased.
        if (std::size_t tag_end = message.find("] "); message.starts_with("[json.") && tag_end != std::string::npos) {
            message.erase(0, tag_end + 2);
        }
        return message;
    }
    return {};
}

bool read_json_file_with_backup(const fs::path& path, nlohmann::json& out) {
    return load_file_with_backup(path, [&out](std::istream& in) { return parse_json_document(in, out); });
}

} // namespace zarnet
