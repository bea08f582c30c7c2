/*
 * Parses version text into three numbers plus a suffix, formats it back, and holds the one project
 * version of the process. Parsing and formatting mirror each other, so "1.2.3-rc1" survives a
 * round trip.
 */
#include "zarnet/version.hpp"

#include <charconv>
#include <string_view>

namespace zarnet {

namespace {

// Reads a whole decimal field (optional leading "-").
bool parse_field(std::string_view text, std::int32_t& value) {
    if (text.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end fails the field, so "1x" is refused although from_chars read the
    // 1.
    return ec == std::errc{} && ptr == text.data() + text.size();
}

Version g_project_version;

} // namespace

bool Version::from_string(const std::string& text, Version& out) {
    const std::string_view view(text);
    const std::size_t first = view.find('.');
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t second = view.find('.', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    Version parsed;
    if (!parse_field(view.substr(0, first), parsed.major) ||
        !parse_field(view.substr(first + 1, second - first - 1), parsed.minor)) {
        return false;
    }
    const std::string_view rest = view.substr(second + 1);
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed.patch);
    if (ec != std::errc{} || rest.empty()) {
        return false;
    }
    const std::string_view tail(ptr, static_cast<std::size_t>(rest.data() + rest.size() - ptr));
    if (!tail.empty() && tail.front() != '-' && tail.front() != '+') {
        return false;
    }
    parsed.suffix = std::string(tail);
    // Assigned only after every check has passed, so a refused text leaves the caller's value as
    // it was.
    out = std::move(parsed);
    return true;
}

std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

const Version& get_project_version() { return g_project_version; }

void set_project_version(const Version& version) { g_project_version = version; }

} // namespace zarnet
