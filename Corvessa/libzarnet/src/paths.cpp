/*
 * Holds the configuration folder path that other code registers and reads, and turns ids into file
 * names and JSON text. The path is a global behind a mutex, copied in and out under the lock, and
 * it stays empty until something registers one. The id functions share no state: the encoder walks
 * the bytes with the UTF-8 check and escapes what fails it, and the decoder undoes such escapes.
 */
#include "zarnet/paths.hpp"

#include <mutex>

namespace zarnet {

namespace {
std::mutex g_path_mutex;
std::filesystem::path g_config_path;
} // namespace

std::filesystem::path get_config_path() {
    std::lock_guard lock(g_path_mutex);
    return g_config_path;
}

void register_config_path(const std::filesystem::path& path) {
    std::lock_guard lock(g_path_mutex);
    g_config_path = path;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The length 3 is passed because the literal contains a NUL, at which a view built from the
    // pointer alone would stop.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Length of the well-formed sequence that starts the text, or 0 when the text is empty or starts
// with none: E2 82 AC gives 3, C0 80 gives 0.
std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong form
        if (lead == 0xED) high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // no overlong form
        if (lead == 0xF4) high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string id_to_json_text(std::string_view id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(id.size());
    while (!id.empty()) {
        std::size_t n = utf8_sequence_length(id);
        if (n == 0) {
            const auto b = static_cast<unsigned char>(id.front());
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 0xF];
            // Only one byte is dropped, so decoding resumes at the very next one: E2 82 41 becomes
            // \xE2\x82A.
            n = 1;
        } else {
            text.append(id.substr(0, n));
        }
        id.remove_prefix(n);
    }
    return text;
}

std::string id_from_json_text(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text);
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string id;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            id += text[i];
            continue;
        }
        const int high = i + 3 < text.size() && text[i + 1] == 'x' ? digit(text[i + 2]) : -1;
        const int low = high >= 0 ? digit(text[i + 3]) : -1;
        if (low < 0) {
            // One malformed escape, lowercase hex digits included, returns the whole text as it
            // came, with earlier escapes undecoded too.
            return std::string(text);
        }
        id += static_cast<char>(high << 4 | low);
        i += 3;
    }
    return id;
}

} // namespace zarnet
