// The program's name, id and frame-interpolation settings: set once by the
// port early in start-up, before other threads run, and only read afterwards
// (not locked).
#pragma once

#include <cstdint>
#include <string>

namespace zarnetui::programconfig {

struct FrameInterpolation {
    int32_t target_rate = 0;  // frames per second; 0 = frame interpolation off
    // The renderer's interpolation profile, in its order.
    bool hookless = false;
    bool prime = false;
    bool target_draws = false;
    bool pace = false;
};

// Display name: the title of message boxes and windows.
void set_program_name(const std::string& name);
// Throws std::runtime_error while no name is set.
const std::string& get_program_name();
// Names the data folder.
void set_program_id(const std::u8string& id);
// Throws std::runtime_error while no id is set.
const std::u8string& get_program_id();

// Where the profile flags go (the renderer's interpolation profile). The UI
// does not include renderer headers: the port installs it before it sets the
// frame interpolation.
using InterpolationProfileSink = void (*)(bool hookless, bool prime, bool target_draws, bool pace);
void set_interpolation_profile_sink(InterpolationProfileSink sink);

// Stores the settings; a rate above 30 in "QRV_HFR_RATE" replaces a rate that
// is not 0; then hands the four flags to the sink.
void set_frame_interpolation(const FrameInterpolation& settings);
const FrameInterpolation& get_frame_interpolation();

}  // namespace zarnetui::programconfig
