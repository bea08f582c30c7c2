/*
 * Supplies draw call helpers, printf-style text formatting and conversions between packed console
 * colours or depth and floats. Both variadic formatters go through vformatString, and both colour
 * packers go through to8, so rounding and clamping are the same everywhere.
 */
#include "lumir/lumir_draw_call.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace Lumir {

std::string DrawCall::attributeName(DrawAttribute attribute) {
    switch (attribute) {
    case DrawAttribute::Zero: return "Zero";
    case DrawAttribute::UID: return "UID";
    case DrawAttribute::Tris: return "Tris";
    case DrawAttribute::Scissor: return "Scissor";
    case DrawAttribute::Combine: return "Combine";
    case DrawAttribute::Texture: return "Texture";
    case DrawAttribute::OtherMode: return "OtherMode";
    case DrawAttribute::GeometryMode: return "GeometryMode";
    case DrawAttribute::PrimColor: return "PrimColor";
    case DrawAttribute::EnvColor: return "EnvColor";
    case DrawAttribute::FogColor: return "FogColor";
    case DrawAttribute::FillColor: return "FillColor";
    case DrawAttribute::BlendColor: return "BlendColor";
    case DrawAttribute::Lights: return "Lights";
    case DrawAttribute::Extended: return "Extended";
    default: return "Unknown";
    }
}

bool DrawCall::identityRectScale() const {
    // As signed 5.10 fixed point these are 1.0 and -1.0, so a mirrored rectangle also counts as
    // unscaled.
    const auto unit = [](int16_t step) { return uint16_t(step) == 0x400 || uint16_t(step) == 0xFC00; };
    return unit(rectDsdx) && unit(rectDtdy);
}

namespace {

std::string vformatString(const char *fmt, va_list args) {
    va_list measure;
    // Measuring consumes a va_list, so it runs on a copy and leaves args intact for the real
    // write.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(size_t(length));
        // The string's buffer holds length + 1 bytes, so the terminator fits.
        vsnprintf(text.data(), size_t(length) + 1, fmt, args);
    }
    return text;
}

} // namespace

std::string formatString(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformatString(fmt, args);
    va_end(args);
    return text;
}

CommandWarning CommandWarning::format(const char *fmt, ...) {
    CommandWarning warning;
    va_list args;
    va_start(args, fmt);
    warning.message = vformatString(fmt, args);
    va_end(args);
    return warning;
}

namespace {
// Round half to even of the clamped 8-bit value; NaN counts as 0.
uint32_t to8(float x) {
    const float scaled = x * 255.0f;
    // NaN is the one value unequal to itself; it must be caught before the clamp, which would let
    // it through to the integer conversion.
    if (!(scaled == scaled)) return 0;
    return uint32_t(std::nearbyint(std::clamp(scaled, 0.0f, 255.0f)));
}
} // namespace

uint16_t ColorConverter::RGBA16::toRGBA(float4 c) {
    return uint16_t(((to8(c.x) >> 3) << 11) | ((to8(c.y) >> 3) << 6) | ((to8(c.z) >> 3) << 1) |
                    (to8(c.w) != 0 ? 1 : 0));
}

float4 ColorConverter::RGBA16::toRGBAF(uint16_t c) {
    // Repeating the top bits in the low ones spreads 0-31 over 0-255: 31 becomes 255 and 16
    // becomes 132.
    const auto expand = [](uint32_t x) { return float((x << 3) | (x >> 2)) / 255.0f; };
    return float4{expand(c >> 11), expand((c >> 6) & 31), expand((c >> 1) & 31), (c & 1) ? 1.0f : 0.0f};
}

uint32_t ColorConverter::RGBA32::toRGBA(float4 c) {
    return (to8(c.x) << 24) | (to8(c.y) << 16) | (to8(c.z) << 8) | to8(c.w);
}

float4 ColorConverter::RGBA32::toRGBAF(uint32_t c) {
    return float4{float(c >> 24) / 255.0f, float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f,
                  float(c & 255) / 255.0f};
}

float ColorConverter::D16::toF(uint16_t depth) {
    const uint32_t e = depth >> 13;
    const uint32_t m = (depth >> 2) & 0x7FF;
    const uint32_t s = e <= 6 ? 6 - e : 0;
    // The exponent picks a segment and the mantissa a step within it. Depth 0x2000 has e = 1, m =
    // 0, giving 0x20000, about 0.5; 0xFFFC gives 2047 - 2048 + 262144 = 262143, exactly 1.0. The
    // subtraction may wrap, but unsigned arithmetic restores it on the addition.
    const uint32_t value = (m << s) - (0x40000u >> e) + 0x40000u;
    return float(value) / 262143.0f;
}

} // namespace Lumir
