/*
 * Replaces the UI engine's "color" property parser with one that knows hex, rgb()/rgba(), HTML
 * names and the theme's colour names. Text is trimmed and sent by its first characters to the hex
 * or functional parser, or else looked up in a lower-case name table built with the parser. Every
 * failure travels up as an empty optional and ends as a false return to the engine. Installing the
 * parser again rebuilds the table from the theme's current colours.
 */
#include "zarnetui/ui_color_hack.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "zarnetui/ui_theme.hpp"

namespace zarnetui {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        // Empty parts are kept, so "1,2," yields three parts and the empty last one is later
        // rejected as a number.
        parts.push_back(trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

// A decimal number that is the whole text.
std::optional<float> number(std::string_view text) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", so finiteness is checked apart from the end
    // position. Trailing text such as "12px" fails because the end is not reached.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// One channel of rgb()/rgba(): a percentage of 255, else a plain number (the
// alpha part a fraction of one); truncated and clamped to 0-255.
std::optional<uint8_t> channel(std::string_view part, bool alpha) {
    float value;
    if (!part.empty() && part.back() == '%') {
        const auto n = number(trim(part.substr(0, part.size() - 1)));
        if (!n) return std::nullopt;
        value = *n * 2.55f;
    } else {
        const auto n = number(part);
        if (!n) return std::nullopt;
        value = alpha ? *n * 255.0f : *n;
    }
    // Fractions are dropped, not rounded: an alpha of 0.5 becomes 127.5 and then 127. Clamping
    // comes before the cast because converting an out-of-range float to uint8_t is undefined.
    value = std::trunc(value);
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

std::optional<Color> parse_hex(std::string_view digits) {
    const size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    int values[8];
    for (size_t i = 0; i < n; ++i) {
        if ((values[i] = hex_digit(digits[i])) < 0) return std::nullopt;
    }
    // Alpha starts opaque for the forms with 3 or 6 digits, which do not write the fourth channel.
    uint8_t channels[4] = {0, 0, 0, 255};
    const bool single = n <= 4;
    for (size_t i = 0; i < (single ? n : n / 2); ++i) {
        // A single digit is doubled, which equals multiplying by 17: "8" is 0x88 = 136. A pair is
        // read as usual: "80" is 8 * 16 + 0 = 128.
        channels[i] = static_cast<uint8_t>(single ? values[i] * 17 : values[2 * i] * 16 + values[2 * i + 1]);
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<Color> parse_functional(std::string_view value) {
    const auto open = value.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = value.rfind(')');
    std::string_view inner = value.substr(open + 1);
    // A missing closing parenthesis is tolerated; the rest of the text is then taken as the
    // arguments.
    if (close != std::string_view::npos && close > open) inner = value.substr(open + 1, close - open - 1);
    std::vector<std::string_view> parts = split_commas(inner);
    const bool with_alpha = value.size() > 3 && value[3] == 'a';
    if (parts.size() != (with_alpha ? 4u : 3u)) return std::nullopt;
    // The alpha channel is scaled by 255 like a fraction, so this gives 65025 and is clamped to
    // 255, fully opaque.
    if (!with_alpha) parts.push_back("255");
    uint8_t channels[4];
    for (size_t i = 0; i < 4; ++i) {
        const auto c = channel(parts[i], i == 3);
        if (!c) return std::nullopt;
        channels[i] = *c;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

PropertyParserColorHack::PropertyParserColorHack() {
    html_colours = {
        {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}}, {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},  {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},   {"purple", {128, 0, 128, 255}},
        {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},      {"lime", {0, 255, 0, 255}},
        {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},   {"navy", {0, 0, 128, 255}},
        {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
        {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
    };
    // Theme names go in after the HTML names, so a theme colour with the same name wins. Keys are
    // lower-cased because parse() lower-cases what it looks up.
    for (uint32_t i = 0; i < theme::num_colors; ++i) {
        const auto c = static_cast<theme::color>(i);
        std::string name(theme::get_theme_color_name(c));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        html_colours[name] = theme::get_theme_color(c);
    }
}

PropertyParserColorHack::~PropertyParserColorHack() = default;

std::optional<Color> PropertyParserColorHack::parse(std::string_view value) const {
    value = trim(value);
    if (value.empty()) return std::nullopt;
    if (value.front() == '#') return parse_hex(value.substr(1));
    if (value.substr(0, 3) == "rgb") return parse_functional(value);
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const auto found = html_colours.find(lower);
    if (found == html_colours.end()) return std::nullopt;
    return found->second;
}

bool PropertyParserColorHack::ParseValue(Rml::Property& property, const Rml::String& value,
                                         const Rml::ParameterMap&) const {
    // On failure the property is left untouched.
    const std::optional<Color> c = parse(value);
    if (!c) return false;
    property = Rml::Property(Rml::Colourb(c->r, c->g, c->b, c->a), Rml::Unit::COLOUR);
    return true;
}

void apply_color_hack() {
    // Kept for the rest of the process: the engine refers to it by pointer.
    static std::unique_ptr<PropertyParserColorHack> parser;
    auto replacement = std::make_unique<PropertyParserColorHack>();
    // The new parser is registered before the old one is freed by the assignment below, so the
    // engine's pointer does not dangle in between.
    Rml::StyleSheetSpecification::ReplaceParser("color", replacement.get());
    parser = std::move(replacement);
}

}  // namespace zarnetui
