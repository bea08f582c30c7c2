/*
 * Holds process-wide settings: the program's name and ID, and the frame interpolation settings.
 * The name and ID must be set to something non-empty before they are read, since their getters
 * throw on an empty string. Interpolation settings pass through an environment override before
 * they are stored for readers and reported to an optional sink.
 */
#include "zarnetui/program_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace zarnetui::programconfig {

namespace {

std::string program_name;
std::u8string program_id;
FrameInterpolation frame_interpolation;
InterpolationProfileSink profile_sink = nullptr;

// The value's leading decimal digits (0 when there are none), saturated
// instead of overflowing.
int32_t leading_integer(const char* text) {
    int64_t value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) {
        // The clamp on each digit keeps the next step inside 64 bits: 2147483647 * 10 + 9 still
        // fits.
        value = std::min<int64_t>(value * 10 + (*c - '0'), std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void set_program_name(const std::string& name) { program_name = name; }

const std::string& get_program_name() {
    if (program_name.empty()) {
        throw std::runtime_error("Program name has not been set. Run zarnetui::programconfig::set_program_name(...) first.");
    }
    return program_name;
}

void set_program_id(const std::u8string& id) { program_id = id; }

const std::u8string& get_program_id() {
    if (program_id.empty()) {
        throw std::runtime_error("Program ID has not been set. Run zarnetui::programconfig::set_program_id(...) first.");
    }
    return program_id;
}

void set_interpolation_profile_sink(InterpolationProfileSink sink) { profile_sink = sink; }

void set_frame_interpolation(const FrameInterpolation& settings) {
    frame_interpolation = settings;
    if (const char* rate = std::getenv("QRV_HFR_RATE"); rate != nullptr && frame_interpolation.target_rate != 0) {
        const int32_t requested = leading_integer(rate);
        // "60fps" gives 60 and is taken; "30", "abc" and an empty value leave the caller's rate. A
        // rate of 0 is not overridden.
        if (requested > 30) frame_interpolation.target_rate = requested;
    }
    // A sink registered after this call hears nothing until the settings are set again.
    if (profile_sink != nullptr) {
        profile_sink(frame_interpolation.hookless, frame_interpolation.prime, frame_interpolation.target_draws,
                     frame_interpolation.pace);
    }
}

const FrameInterpolation& get_frame_interpolation() { return frame_interpolation; }

}  // namespace zarnetui::programconfig
