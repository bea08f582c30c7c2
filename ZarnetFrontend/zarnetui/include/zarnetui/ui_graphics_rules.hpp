// The rules behind the Graphics tab: what each preset sets and which preset
// a set of option values matches, how the framerate choice becomes the
// renderer's refresh mode while frame interpolation runs, how a stored
// framerate reads back, the downsample multiplier and the MSAA test. Plain
// functions over option values; only preset_settings and
// determine_downsampling_display touch the graphics Config.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmoor/renderer.hpp"
#include "zarnet/config.hpp"

namespace zarnetui::config::presets {

enum Preset : uint32_t { Authentic = 0, Enhanced = 1, EnhancedRayTracing = 2, Max = 3, Custom = 4 };

// The nine preset-relevant option values, in the order of preset_option_ids().
struct Settings {
    uint32_t aspect_ratio = 0;
    uint32_t refresh_rate = 0;
    uint32_t msaa = 0;
    uint32_t crt_filter = 0;
    uint32_t crt_signal = 0;
    uint32_t ray_tracing = 0;
    uint32_t ray_tracing_quality = 0;
    uint32_t hdr = 0;
    uint32_t hdr_picture = 0;
    bool operator==(const Settings&) const = default;
};

// What the machine allows: the interpolation rate (0 = off), the display
// rate last reported (0 = unknown) and the highest MSAA level presets use.
struct Limits {
    uint32_t interpolation_rate = 0;
    uint32_t display_rate = 0;
    uint32_t max_msaa = 2;
};

// Empty for Custom and every value above 3.
std::optional<Settings> settings_for(uint32_t preset, const Limits& limits);
bool matches(uint32_t preset, const Settings& settings, const Limits& limits);
// The first of Authentic, Enhanced, Enhanced RT, Max that matches; else Custom.
Preset matching_preset(const Settings& settings, const Limits& limits);
const char* label(uint32_t preset);

}  // namespace zarnetui::config::presets

namespace zarnetui::framerate {

// Turns the chosen refresh mode into what the renderer runs while frame
// interpolation targets `interpolation_rate` (0 = off).
void apply_choice(velmoor::renderer::RefreshRate& rate, int& manual_rate, unsigned interpolation_rate);
// The stored "rr_option" read back: 2 for "Manual" or the number 2, 1 for
// "Smooth2x", 0 for anything else and always 0 with interpolation off.
unsigned parse_saved_option(const nlohmann::json& saved, unsigned interpolation_rate);

}  // namespace zarnetui::framerate

namespace zarnetui::graphics_rules {

int downsample_multiplier(velmoor::renderer::Resolution resolution, int downsampling, int supersampling);
bool msaa_level_supported(velmoor::renderer::Antialiasing level, velmoor::renderer::Antialiasing max);

}  // namespace zarnetui::graphics_rules

namespace zarnetui::config {

// The framerate choices while interpolation targets `interpolation_rate` (not 0).
std::vector<zarnet::config::ConfigOptionEnumOption> smooth_rate_options(unsigned interpolation_rate);
std::string get_framerate_text(unsigned display_rate);
// The detail text of "ds_option" for `resolution` and the downsampling
// value of `context` (temporary for Temporary, stored otherwise).
void determine_downsampling_display(velmoor::renderer::Resolution resolution,
                                    zarnet::config::OptionChangeContext context);
// The nine preset-relevant values of the graphics Config for `context`.
presets::Settings preset_settings(zarnet::config::OptionChangeContext context);

}  // namespace zarnetui::config
