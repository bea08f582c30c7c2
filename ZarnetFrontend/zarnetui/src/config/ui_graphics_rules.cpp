/*
 * Keeps the rules that tie the graphics options together: which values a preset stands for,
 * whether the current values still amount to one, and what the frame rate, sampling and
 * antialiasing choices come to. settings_for is the source of preset values; matches compares
 * against it and matching_preset tries matches on one preset after another. Refresh rates are
 * option numbers in these rules, 0 for Original, 1 for Smooth2x and 2 for Manual. An interpolation
 * rate of 0 means that there is no smooth rate to offer, and the rules then fall back to Original.
 */
#include "zarnetui/ui_graphics_rules.hpp"

#include <algorithm>
#include <stdexcept>

#include "zarnetui/ui_config_graphics.hpp"

namespace zarnetui::config::presets {

std::optional<Settings> settings_for(uint32_t preset, const Limits& limits) {
    if (preset > Max) {
        return std::nullopt;
    }
    const uint32_t r = limits.interpolation_rate;
    const uint32_t d = limits.display_rate;
    // Presets ask for MSAA level 2 at most and settle for less where the limit is lower: a
    // max_msaa of 1 gives 1, a max_msaa of 3 gives 2.
    const uint32_t msaa = std::min<uint32_t>(limits.max_msaa, 2);
    const uint32_t smooth = r != 0 ? 2 : 0;
    switch (preset) {
    case Authentic:
        return Settings{0, 0, 0, 1, 0, 0, 1, 0, 0};
    case Enhanced:
        return Settings{1, smooth, msaa, 0, 0, 0, 1, 0, 0};
    case EnhancedRayTracing:
        return Settings{1, smooth, msaa, 0, 0, 1, 1, 0, 0};
    default: {
        // Doubled rate unless a known display is too slow for it.
        uint32_t refresh = 0;
        if (r != 0) {
            // The 2 gives slack for a display that reports slightly under its nominal rate. With r
            // = 60, a display of 118 passes (120 < 120 is false) and gets 1, the doubled rate; a
            // display of 117 gets 2, the plain rate. An unknown display (0) also gets 1.
            refresh = (d != 0 && d + 2 < 2 * r) ? 2 : 1;
        }
        return Settings{1, refresh, msaa, 0, 0, 1, 3, 1, 0};
    }
    }
}

bool matches(uint32_t preset, const Settings& s, const Limits& limits) {
    const std::optional<Settings> t = settings_for(preset, limits);
    if (!t) {
        return false;
    }
    const uint32_t m = limits.max_msaa;
    // Settings without effect are left out of the comparison: the signal, ray tracing quality and
    // HDR picture count only if the preset has their parent option at 1, and the refresh rate only
    // if there is an interpolation rate. Both MSAA values are cut to the limit first, so a stored
    // 3 under a limit of 1 still equals the preset's 1.
    return s.aspect_ratio == t->aspect_ratio && s.crt_filter == t->crt_filter && s.ray_tracing == t->ray_tracing &&
           s.hdr == t->hdr && (limits.interpolation_rate == 0 || s.refresh_rate == t->refresh_rate) &&
           std::min(s.msaa, m) == std::min(t->msaa, m) && (t->crt_filter != 1 || s.crt_signal == t->crt_signal) &&
           (t->ray_tracing != 1 || s.ray_tracing_quality == t->ray_tracing_quality) &&
           (t->hdr != 1 || s.hdr_picture == t->hdr_picture);
}

Preset matching_preset(const Settings& settings, const Limits& limits) {
    // The first match wins, so the order of this list decides if two presets fit the same
    // settings.
    for (Preset p : {Authentic, Enhanced, EnhancedRayTracing, Max}) {
        if (matches(p, settings, limits)) {
            return p;
        }
    }
    return Custom;
}

const char* label(uint32_t preset) {
    switch (preset) {
    case Authentic:
        return "Authentic";
    case Enhanced:
        return "Enhanced";
    case EnhancedRayTracing:
        return "Enhanced RT";
    case Max:
        return "Max";
    default:
        return "Custom";
    }
}

}  // namespace zarnetui::config::presets

namespace zarnetui::framerate {

using velmoor::renderer::RefreshRate;

// Turns the menu's choice into what the renderer runs. With an interpolation rate of 60, Manual
// becomes 60 and Display becomes Manual at 120; Original passes through with manual_rate
// untouched.
void apply_choice(RefreshRate& rate, int& manual_rate, unsigned interpolation_rate) {
    if (interpolation_rate == 0) {
        rate = RefreshRate::Original;
        return;
    }
    if (rate == RefreshRate::Manual) {
        manual_rate = static_cast<int>(interpolation_rate);
    } else if (rate == RefreshRate::Display) {
        rate = RefreshRate::Manual;
        manual_rate = static_cast<int>(2 * interpolation_rate);
    }
}

// Maps a saved refresh rate, stored as text or as a number, to its option number. Other JSON types
// and unknown texts fall back to 0, Original.
unsigned parse_saved_option(const nlohmann::json& saved, unsigned interpolation_rate) {
    if (interpolation_rate == 0) {
        return 0;
    }
    if (saved.is_string()) {
        const auto& text = saved.get_ref<const std::string&>();
        if (text == "Manual") {
            return 2;
        }
        if (text == "Smooth2x") {
            return 1;
        }
        return 0;
    }
    if (saved.is_number()) {
        const double value = saved.get<double>();
        // The integer part, without converting an out-of-range double.
        return (value >= 2.0 && value < 3.0) ? 2 : 0;
    }
    return 0;
}

}  // namespace zarnetui::framerate

namespace zarnetui::graphics_rules {

// The two low resolutions use the downsampling option as it is, with values below 2 treated as 1.
// Other resolutions look at supersampling instead, which is held to 2: a value of 4 gives 2.
int downsample_multiplier(velmoor::renderer::Resolution resolution, int downsampling, int supersampling) {
    using velmoor::renderer::Resolution;
    if (resolution == Resolution::Original || resolution == Resolution::Original2x) {
        return downsampling >= 2 ? downsampling : 1;
    }
    return supersampling >= 2 ? 2 : 1;
}

bool msaa_level_supported(velmoor::renderer::Antialiasing level, velmoor::renderer::Antialiasing max) {
    // Relies on the enumerators of Antialiasing being in ascending order of sample count.
    return level <= max;
}

}  // namespace zarnetui::graphics_rules

namespace zarnetui::config {

std::vector<zarnet::config::ConfigOptionEnumOption> smooth_rate_options(unsigned interpolation_rate) {
    // The first number of each entry is the option value that parse_saved_option returns, and it
    // differs from the display order. A rate of 60 lists 30, 60 and 120. Doubling in unsigned long
    // long keeps a large rate from wrapping.
    return {
        {0, "Original", "30 (Original)"},
        {2, "Manual", std::to_string(interpolation_rate) + " (Smooth)"},
        {1, "Smooth2x", std::to_string(2ull * interpolation_rate) + " (Experimental)"},
    };
}

std::string get_framerate_text(unsigned display_rate) {
    return "Sets the game's output framerate. This option does not affect gameplay.<br /><br /><zarnet-color "
           "warning>Locked to Original for this game:</zarnet-color> frame interpolation warps geometry with this "
           "engine's display lists (it submits pre-multiplied matrices only, which defeats the renderer's motion "
           "matching).<br /><br /><zarnet-color primary>Detected display refresh rate: " +
           std::to_string(display_rate) + "hz</zarnet-color>";
}

void determine_downsampling_display(velmoor::renderer::Resolution resolution,
                                    zarnet::config::OptionChangeContext context) {
    using velmoor::renderer::Resolution;
    zarnet::config::Config* config = get_graphics_config();
    const zarnet::config::ConfigValueVariant value =
        get_graphics_value_variant(graphics::options::ds_option, context);
    // std::get throws if the option holds another type, so ds_option has to be an enum option
    // stored as uint32_t.
    const uint32_t ds = std::get<uint32_t>(value);
    // Stays empty for other resolutions and factors, which clears a text left from an earlier
    // choice.
    std::string text;
    if (resolution == Resolution::Original) {
        text = ds == 2 ? "Rendered in 480p and scaled to 240p" : ds == 4 ? "Rendered in 960p and scaled to 240p" : "";
    } else if (resolution == Resolution::Original2x) {
        text = ds == 2 ? "Rendered in 960p and scaled to 480p" : ds == 4 ? "Rendered in 4K and scaled to 480p" : "";
    }
    config->update_option_enum_details(graphics::options::ds_option, text);
}

presets::Settings preset_settings(zarnet::config::OptionChangeContext context) {
    const std::vector<std::string>& ids = preset_option_ids();
    // The values are passed on by position, so preset_option_ids must list exactly nine ids in the
    // field order of Settings.
    uint32_t values[9];
    for (size_t i = 0; i < ids.size(); ++i) {
        values[i] = std::get<uint32_t>(get_graphics_value_variant(ids[i], context));
    }
    return presets::Settings{values[0], values[1], values[2], values[3], values[4],
                             values[5], values[6], values[7], values[8]};
}

}  // namespace zarnetui::config
