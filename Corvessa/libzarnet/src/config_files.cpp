#include "zarnet/config_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zarnet/files.hpp"

namespace zarnet {

namespace fs = std::filesystem;

namespace {

bool name_taken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

fs::path free_damaged_path(const fs::path& path) {
    fs::path aside = path_with_suffix(path, ".damaged");
    for (int n = 2; name_taken(aside); ++n) {
        aside = path_with_suffix(path, (".damaged-" + std::to_string(n)).c_str());
    }
    return aside;
}

fs::path set_aside_damaged_file(const fs::path& path, std::string_view problem) {
    const fs::path aside = free_damaged_path(path);
    std::error_code ec;
    fs::rename(path, aside, ec);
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

bool load_file_with_backup(const fs::path& path, const std::function<std::string(std::istream&)>& parse) {
    for (const fs::path& candidate : {path, path_with_suffix(path, ".bak")}) {
        if (!name_taken(candidate)) {
            continue;
        }
        std::string problem;
        std::error_code ec;
        if (!fs::is_regular_file(fs::status(candidate, ec))) {
            problem = "it is not a regular file";
        } else {
            std::ifstream in(candidate, std::ios_base::in | std::ios_base::binary);
            if (!in) {
                problem = std::string("it cannot be opened: ") + std::strerror(errno);
            } else {
                problem = parse(in);
            }
        }
        if (problem.empty()) {
            return true;
        }
        set_aside_damaged_file(candidate, problem);
    }
    return false;
}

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
