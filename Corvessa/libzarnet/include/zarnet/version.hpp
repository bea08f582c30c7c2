// Dotted version numbers of the program and of mods.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace zarnet {

struct Version {
    std::int32_t major = -1;
    std::int32_t minor = -1;
    std::int32_t patch = -1;
    std::string suffix; // empty, or begins with the "-" or "+" that introduced it

    // Parses "major.minor.patch" optionally followed by a suffix starting with
    // "-" or "+". Each number is decimal with an optional leading "-" and must
    // fill its field completely. On success writes all of `out`; on failure
    // returns false and leaves `out` untouched.
    static bool from_string(const std::string& text, Version& out);

    // "major.minor.patch" followed by the suffix as stored.
    std::string to_string() const;

    // Ordered by major, minor, then patch; the suffix takes no part.
    friend std::strong_ordering operator<=>(const Version& a, const Version& b) {
        if (auto c = a.major <=> b.major; c != 0) return c;
        if (auto c = a.minor <=> b.minor; c != 0) return c;
        return a.patch <=> b.patch;
    }
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// The program's version (0.1.0 for this program); -1.-1.-1 until set. Set it
// once at start-up before other threads run; reading is then safe anywhere.
const Version& get_project_version();
void set_project_version(const Version& version);

} // namespace zarnet
