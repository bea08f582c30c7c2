/*
 * Defines the graphics options, keeps the preset row and the options it governs in step, and hands
 * the stored values to the renderer and the services. Each option has two values: a temporary one
 * edited on the page and a permanent one that is in use. Change callbacks work on the temporary
 * side, where picking a preset writes its options and editing an option picks the matching preset.
 * Saving, loading and window mode changes all end in apply_graphics_config, which reads permanent
 * values only. create_graphics_tab has to run first, since most functions here throw without it.
 */
#include "zarnetui/ui_config_graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "zarnetui/program_config.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_element.hpp"
#include "zarnetui/ui_utils.hpp"

namespace zarnetui::config {

using zarnet::config::ConfigValueVariant;
using zarnet::config::OptionChangeContext;
namespace o = graphics::options;

// The number in each row is the value the option holds. For the renderer's options,
// apply_graphics_config casts it straight to the renderer's enum, so the numbers here have to stay
// equal to that enum's values.
const EnumTable resolution_options = {{0, "Original", "Original"}, {1, "Original2x", "Original 2x"}, {2, "Auto", "Auto"}};
// These numbers are the factors themselves, not positions in the list, which is why 1 and 3 are
// absent. read_downsampling and write_factor keep the same plain numbers in the file.
const EnumTable downsampling_options = {{0, "Off", "Off"}, {2, "2x", "2x"}, {4, "4x", "4x"}};
const EnumTable supersampling_options = {{0, "Off", "Off"}, {2, "2x", "2x"}};
const EnumTable aspect_ratio_options = {{0, "Original", "Original"}, {1, "Expand", "Expand"}};
const EnumTable window_mode_options = {{0, "Windowed", "Windowed"}, {1, "Fullscreen", "Fullscreen"}};
// Used only when there is no interpolation rate; otherwise create_graphics_tab builds the rows
// with smooth_rate_options.
const EnumTable refresh_rate_options = {{0, "Original", "Original"}, {1, "Display", "Display"}, {2, "Manual", "Manual"}};
// The value is a level, not a sample count: level n means 2 to the power n samples, so 3 is 8X.
// update_msaa_supported walks these levels.
const EnumTable antialiasing_options = {
    {0, "None", "None"}, {1, "MSAA2X", "2X"}, {2, "MSAA4X", "4X"}, {3, "MSAA8X", "8X"}};
const EnumTable hud_ratio_mode_options = {{0, "Original", "Original"}, {1, "Clamp16x9", "16:9"}, {2, "Expand", "Expand"}};
// This port draws through Vulkan only; the choice stays hidden.
const EnumTable graphics_api_options = {{0, "Auto", "Auto"}, {2, "Vulkan", "Vulkan"}};
const EnumTable hpfb_options = {{0, "Auto", "Auto"}, {1, "On", "On"}, {2, "Off", "Off"}};
const EnumTable crt_filter_options = {{0, "Off", "Off"}, {1, "On", "On"}};
// apply_graphics_config turns each number into a preset name, with 0 and any unknown number giving
// composite.
const EnumTable crt_signal_options = {
    {0, "Composite", "Composite"}, {1, "SVideo", "S-Video"}, {2, "RF", "RF"}, {3, "RGB", "RGB"}};
const EnumTable crt_colors_options = {{0, "USA", "USA"}, {1, "Japan", "Japan"}};
const EnumTable crt_beam_options = {{0, "Off", "Off"}, {1, "On", "On"}};
const EnumTable hdr_options = {{0, "Off", "Off"}, {1, "On", "On"}};
const EnumTable hdr_picture_options = {{0, "Auto", "Auto"},
                                       {1, "Brighter", "Brighter"},
                                       {2, "Balanced", "Balanced"},
                                       {3, "CrtDetail", "CRT Detail"},
                                       {4, "Custom", "Custom"}};
const EnumTable texture_edges_options = {{0, "Original", "Original"}, {1, "Smooth", "Smooth"}};
const EnumTable ray_tracing_options = {{0, "Off", "Off"}, {1, "On", "On"}};
const EnumTable ray_tracing_quality_options = {
    {0, "Performance", "Performance"}, {1, "Balanced", "Balanced"}, {2, "Quality", "Quality"}, {3, "Ultra", "Ultra"}};
// Custom can be shown but not picked, as create_graphics_tab disables it; it appears when matching
// finds no preset for the current mix.
const EnumTable preset_options = {{0, "Authentic", "Authentic"},
                                  {1, "Enhanced", "Enhanced"},
                                  {2, "EnhancedRayTracing", "Enhanced RT"},
                                  {3, "Max", "Max"},
                                  {4, "Custom", "Custom"}};

// Base text only. update_hdr_status adds its note to a fresh copy each time, so notes replace one
// another instead of piling up.
const std::string hdr_description =
    "<zarnet-color warning>Experimental:</zarnet-color> still being tuned, so expect rough edges. Outputs in HDR on "
    "displays with their HDR mode turned on. Recommended with the CRT filter: it uses the display's extra brightness "
    "for a stronger, more authentic phosphor mask without dimming the picture.<br /><br /><zarnet-color "
    "primary>Takes effect after restarting the game.</zarnet-color>";
const std::string hdr_picture_description =
    "How bright the game's white is with HDR on. The CRT filter spends the display's brightness above it on the "
    "phosphor mask. <zarnet-color primary>Auto</zarnet-color> picks for your display: as bright as your desktop, or "
    "with the CRT filter, dim enough for a full-strength mask while staying comfortable. <zarnet-color "
    "primary>Brighter</zarnet-color> matches your desktop. <zarnet-color primary>CRT Detail</zarnet-color> gives the "
    "CRT filter its strongest mask. <zarnet-color primary>Balanced</zarnet-color> sits between the two.";

const std::string crt_filter_description =
    "<zarnet-color warning>Experimental:</zarnet-color> still being tuned, so expect rough edges. Simulates a "
    "period CRT television: the video signal, scanlines, phosphor mask and glow. Looks best at higher window "
    "resolutions.<br /><br />The first use of each signal takes a few seconds to prepare.";

// Only the Authentic line depends on the argument, because that preset turns the CRT filter on.
// The tab starts with true, and update_crt_supported sets the text again once the answer is known.
std::string preset_description(bool crt_available) {
    return std::string("Sets the main graphics options in one go; you can still change any of them afterwards.<br "
                       "/><br /><zarnet-color primary>Authentic</zarnet-color>: 4:3, 30 fps, CRT filter") +
           (crt_available ? "" : " (not available on this system)") +
           ".<br /><zarnet-color primary>Enhanced</zarnet-color> (default): widescreen, smooth motion, MSAA 4x.<br "
           "/><zarnet-color primary>Enhanced RT</zarnet-color>: Enhanced plus ray tracing (Balanced).<br "
           "/><zarnet-color primary>Max</zarnet-color>: Ultra ray tracing, HDR, 120 fps on a fast display.<br "
           "/><zarnet-color primary>Custom</zarnet-color>: your own mix (shown when no preset matches).<br /><br "
           "/>Ray tracing needs a Vulkan device with ray-tracing support; HDR needs the display's HDR mode and a "
           "game restart.";
}

// Stays 0 until update_refresh_rate reports a rate.
std::atomic<uint32_t> preset_display_rate{0};
// The highest MSAA level a preset may ask for; 2 is 4X. A value of 0 means presets leave the MSAA
// option alone.
std::atomic<uint32_t> preset_max_msaa{2};
// True while this code itself writes the preset or its options. The change callbacks set off by
// those writes see it and stop, otherwise preset and options would keep rewriting each other.
bool syncing_preset = false;

namespace {

std::atomic<bool> created_graphics_config{false};
// Any member may be empty, so each use tests it first and either skips the call or takes a
// fallback value.
GraphicsServices services;
// Turns true only after start_settings_stress has returned, so a failed start is tried again at
// the next apply.
bool stress_once_done = false;

// F11 applies on the main thread, Apply on the UI thread: each reads the
// stored values and hands them on under this lock, so the renderer ends with
// the values committed last, never an older reading stored after a newer one.
std::mutex apply_mutex;
// Called at two points of apply_graphics_config: before it waits for a lock that is taken, and
// between reading the renderer's values and handing them on.
std::function<void(detail::ApplyPoint)> apply_hook;

constexpr const char* not_created = "Graphics config has not been created yet. Call create_graphics_tab() first.";

void require_created() {
    if (!created_graphics_config) {
        throw std::runtime_error(not_created);
    }
}

// 0 means frame interpolation is off; a negative target rate is treated the same way. The setting
// is read again at each call, so results can differ between two calls.
unsigned interpolation_rate() {
    const int32_t rate = programconfig::get_frame_interpolation().target_rate;
    return rate > 0 ? static_cast<unsigned>(rate) : 0u;
}

// std::get throws std::bad_variant_access if the option does not hold a uint32_t, so this fits
// enum options but not bool or number ones.
uint32_t stored_u32(zarnet::config::Config& config, const std::string& id) {
    return std::get<uint32_t>(config.get_option_value(id));
}

uint32_t value_u32(const std::string& id, OptionChangeContext context) {
    return std::get<uint32_t>(get_graphics_value_variant(id, context));
}

// For r = 60 the text offers 60 and 120. At 120, each of the game's 30 updates a second covers
// four shown frames, three of them generated, which is the count the text gives.
std::string framerate_description(unsigned r) {
    const std::string smooth = std::to_string(r);
    // Doubled as unsigned long long, so a very large rate cannot wrap around.
    const std::string doubled = std::to_string(2ull * r);
    return "<zarnet-color warning>Experimental:</zarnet-color> still being tuned, so expect rough edges. Sets the "
           "framerate. <zarnet-color primary>30 (Original)</zarnet-color> runs the game as it shipped. <zarnet-color "
           "primary>" +
           smooth +
           " (Smooth)</zarnet-color> generates in-between frames (frame interpolation): motion is smoother while the "
           "game itself, and your input, still update 30 times a second. <zarnet-color primary>" +
           doubled + " (Experimental)</zarnet-color> generates three in-between frames; it needs a " + doubled +
           " Hz (or faster) display.<br /><br /><zarnet-color primary>Note: rendering more frames costs more GPU "
           "time; with ray tracing on, each generated frame is ray traced too.</zarnet-color>";
}

// A stored downsampling factor: any number (cut toward zero) or boolean;
// anything else, including a missing entry, is Off.
ConfigValueVariant read_downsampling(const nlohmann::json& value) {
    if (value.is_boolean()) {
        // true becomes 1, which is not one of the listed factors but is passed on as it stands.
        return static_cast<uint32_t>(value.get<bool>() ? 1 : 0);
    }
    if (value.is_number()) {
        // Cutting comes before the range check: 2.9 becomes 2, and -0.5 becomes -0.0, which passes
        // as 0. A result such as -1 falls through to Off.
        const double number = std::trunc(value.get<double>());
        // The bounds are those of uint32_t. Converting a double outside them would be undefined
        // behaviour, and NaN fails both comparisons.
        if (number >= 0.0 && number <= 4294967295.0) {
            return static_cast<uint32_t>(number);
        }
    }
    return uint32_t{0};
}

ConfigValueVariant read_supersampling(const nlohmann::json& value) {
    // Stricter than read_downsampling: only an unsigned integer counts. A stored 2 is read as 2,
    // while 2.0, -2 and true all become Off.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= UINT32_MAX) {
        return static_cast<uint32_t>(value.get<uint64_t>());
    }
    return uint32_t{0};
}

nlohmann::json write_factor(const ConfigValueVariant& value) {
    const uint32_t* factor = std::get_if<uint32_t>(&value);
    // Writes the bare number that the two readers above expect; a variant holding any other type
    // becomes JSON null.
    return factor != nullptr ? nlohmann::json(*factor) : nlohmann::json();
}

// True while the page holds an unapplied value of the preset or of an option
// a preset sets. A Discard leaves none, and then nothing is derived: the
// stored values are what is in use, even where the limits known now (a
// display rate or an MSAA limit reported since they were stored) would
// derive others.
bool preset_edit_held(const zarnet::config::Config& config) {
    auto held = [&config](const std::string& id) {
        return config.get_temp_option_value(id) != config.get_option_value(id);
    };
    // The preset row is checked on its own because preset_option_ids lists only the options a
    // preset sets.
    if (held(o::preset)) {
        return true;
    }
    const std::vector<std::string>& ids = preset_option_ids();
    return std::any_of(ids.begin(), ids.end(), held);
}

// Spreads a preset picked on the page over the options it governs, still as unapplied edits.
// Permanent changes are ignored, since Apply commits the options along with the preset.
void preset_changed(const ConfigValueVariant& new_value, OptionChangeContext context) {
    if (context != OptionChangeContext::Temporary || syncing_preset) {
        return;
    }
    // Taken once, so the settings and the checks on the limits further down rest on the same
    // numbers even if a new display rate arrives meanwhile.
    const presets::Limits limits = current_preset_limits();
    const std::optional<presets::Settings> s = presets::settings_for(std::get<uint32_t>(new_value), limits);
    // Nothing comes back for a value without a fixed mix, and the options then stay as they are.
    if (!s) {
        return;
    }
    zarnet::config::Config* config = get_graphics_config();
    if (!preset_edit_held(*config)) {
        return;
    }
    // Without the flag, the first write below would make option_changed match a half-written mix
    // and move the preset row away from what was just picked.
    syncing_preset = true;
    try {
        config->update_option_value(o::ar_option, s->aspect_ratio);
        // Without interpolation the framerate row is disabled and uses a different table, so a
        // preset has no value for it.
        if (limits.interpolation_rate != 0) {
            config->update_option_value(o::rr_option, s->refresh_rate);
        }
        // With no level for presets (no sample positions, or no multisampling
        // at all) the option keeps what it holds, which any preset matches.
        if (limits.max_msaa != 0) {
            config->update_option_value(o::msaa_option, s->msaa);
        }
        config->update_option_value(o::crt_filter_option, s->crt_filter);
        // With the filter off the signal row is hidden, so the signal chosen earlier is kept for
        // the next time. Ray tracing quality and the HDR picture follow the same pattern.
        if (s->crt_filter == 1) {
            config->update_option_value(o::crt_signal_option, s->crt_signal);
        }
        config->update_option_value(o::rt_option, s->ray_tracing);
        if (s->ray_tracing == 1) {
            config->update_option_value(o::rt_quality_option, s->ray_tracing_quality);
        }
        config->update_option_value(o::hdr_option, s->hdr);
        if (s->hdr == 1) {
            config->update_option_value(o::hdr_picture, s->hdr_picture);
        }
    } catch (...) {
        // The flag has to drop on this path as well; if it stayed set, presets and options would
        // stop following each other.
        syncing_preset = false;
        throw;
    }
    syncing_preset = false;
}

// With commit the preset becomes the stored value, without it only the page's value changes.
// Either way the flag keeps preset_changed from spreading the preset over the options, which have
// just been read to find it.
void write_preset(zarnet::config::Config& config, uint32_t preset, bool commit) {
    syncing_preset = true;
    try {
        if (commit) {
            config.set_option_value(o::preset, preset);
            config.apply_option_value(o::preset);
        } else {
            config.update_option_value(o::preset, preset);
        }
    } catch (...) {
        syncing_preset = false;
        throw;
    }
    syncing_preset = false;
}

// The way back from preset_changed: after an edit to a single option, the preset row moves to
// whichever preset fits the page's whole mix.
void option_changed(bool readout, bool preset_relevant, OptionChangeContext context) {
    // Comes before the early return, because the readout follows both temporary and permanent
    // changes, while the preset follows only temporary ones.
    if (readout) {
        update_hdr_picture_readout(context);
    }
    if (!preset_relevant || context != OptionChangeContext::Temporary || syncing_preset ||
        !preset_edit_held(*get_graphics_config())) {
        return;
    }
    const presets::Preset p = presets::matching_preset(preset_settings(OptionChangeContext::Temporary),
                                                       current_preset_limits());
    // Skipping an equal value avoids writing the preset, and running its callbacks, for nothing.
    if (p != value_u32(o::preset, OptionChangeContext::Temporary)) {
        write_preset(*get_graphics_config(), p, false);
    }
}

// The file may hold a preset that no longer fits its options, for instance after limits have
// changed. The options win: the preset is worked out from them and committed, and no option is
// altered.
void rematch_after_load() {
    zarnet::config::Config* config = get_graphics_config();
    const presets::Preset p =
        presets::matching_preset(preset_settings(OptionChangeContext::Permanent), current_preset_limits());
    if (p != stored_u32(*config, o::preset)) {
        write_preset(*config, p, true);
    }
    // Comes last, so loaded values take effect without anyone pressing Apply.
    apply_graphics_config();
}

}  // namespace

void set_graphics_services(GraphicsServices s) { services = std::move(s); }
const GraphicsServices& get_graphics_services() { return services; }

// Never returns null: it throws if the tab was not created or its Config cannot be found.
zarnet::config::Config* get_graphics_config() {
    require_created();
    return &get_config(graphics::id);
}

ConfigValueVariant get_graphics_value_variant(const std::string& option_id, OptionChangeContext context) {
    zarnet::config::Config* config = get_graphics_config();
    return context == OptionChangeContext::Temporary ? config->get_temp_option_value(option_id)
                                                     : config->get_option_value(option_id);
}

// Must name every option that preset_changed writes. One left out would not count as a held edit,
// and changing it would not make the preset row follow.
const std::vector<std::string>& preset_option_ids() {
    static const std::vector<std::string> ids = {o::ar_option,         o::rr_option, o::msaa_option,
                                                 o::crt_filter_option, o::crt_signal_option,
                                                 o::rt_option,         o::rt_quality_option,
                                                 o::hdr_option,        o::hdr_picture};
    return ids;
}

// Filled by position, in the order the fields of presets::Limits are declared: interpolation rate,
// display rate, highest MSAA level.
presets::Limits current_preset_limits() {
    return {interpolation_rate(), preset_display_rate.load(), preset_max_msaa.load()};
}

zarnet::config::Config* create_graphics_tab(const std::string& name) {
    // Set before anything is added, so callbacks that go through get_graphics_config do not throw
    // while the tab is being built.
    created_graphics_config = true;
    // The final true asks for confirmation: edits stay temporary until Apply, and the two-sided
    // preset logic relies on that.
    zarnet::config::Config& config = create_config_tab(name, graphics::id, true);
    config.save_callback = apply_graphics_config;
    config.load_callback = rematch_after_load;

    config.add_bool_option(o::developer_mode, "Dev Mode", "Enables developer features.", false, true);
    const unsigned r = interpolation_rate();
    // Several defaults below come from the Enhanced preset under the current limits, so a fresh
    // Config starts with its preset row and options in agreement. The optional is dereferenced
    // unchecked, so settings_for must have an answer for Enhanced.
    const presets::Settings s = *presets::settings_for(presets::Enhanced, current_preset_limits());

    config.add_enum_option(o::preset, "Preset", preset_description(true), preset_options, presets::Enhanced);
    config.update_enum_option_disabled(o::preset, presets::Custom, true);
    config.add_option_change_callback(o::preset, [](const ConfigValueVariant& new_value, const ConfigValueVariant&,
                                                    OptionChangeContext context) { preset_changed(new_value, context); });

    config.add_enum_option(
        o::res_option, "Resolution",
        "Sets the output resolution of the game. <zarnet-color primary>Original</zarnet-color> matches the game's "
        "original 240p resolution. <zarnet-color primary>Original 2x</zarnet-color> will render at 480p. "
        "<zarnet-color primary>Auto</zarnet-color> will scale based on the game window's resolution.",
        resolution_options, 2);
    // The new resolution is taken from the callback's argument, whereas the downsampling callback
    // further down has to read it from the Config in the same context.
    config.add_option_change_callback(o::res_option, [](const ConfigValueVariant& new_value,
                                                        const ConfigValueVariant&, OptionChangeContext context) {
        determine_downsampling_display(static_cast<velmoor::renderer::Resolution>(std::get<uint32_t>(new_value)),
                                       context);
    });
    config.add_enum_option(
        o::ds_option, "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. For "
        "<zarnet-color primary>Original</zarnet-color> and <zarnet-color primary>Original 2x</zarnet-color> "
        "resolution; <zarnet-color primary>Auto</zarnet-color> has <zarnet-color primary>Supersampling</zarnet-color> "
        "instead.<br /><br />Note: <zarnet-color primary>4x</zarnet-color> downsampling quality at <zarnet-color "
        "primary>Original 2x</zarnet-color> resolution may cause performance issues on low end devices, as it will "
        "cause the game to render <zarnet-color warning>at almost 4k internal resolution</zarnet-color>.",
        downsampling_options, 0);
    config.add_option_change_callback(o::ds_option, [](const ConfigValueVariant&, const ConfigValueVariant&,
                                                       OptionChangeContext context) {
        determine_downsampling_display(
            static_cast<velmoor::renderer::Resolution>(value_u32(o::res_option, context)), context);
    });
    // The listed values are the ones that hide the row. Downsampling disappears at Auto (2) and
    // supersampling at the other two resolutions (0 and 1), so one of the two rows is shown at a
    // time.
    config.add_option_hidden_dependency(o::ds_option, o::res_option, {uint32_t{2}});
    // The custom reader and writer keep the factor in the file as a plain number, and the reader
    // accepts the looser forms described at read_downsampling.
    config.option_json_readers[o::ds_option] = read_downsampling;
    config.option_json_writers[o::ds_option] = write_factor;
    config.add_enum_option(
        o::ss_option, "Supersampling",
        "Renders at twice the resolution and scales it down to the window for smoother edges. Unlike MSAA, it also "
        "smooths cut-out edges such as ropes, cages and ladders, and steadies shimmering textures.<br /><br "
        "/><zarnet-color warning>Note:</zarnet-color> <zarnet-color primary>2x</zarnet-color> renders four times the "
        "pixels and is demanding at high window sizes: about 4K internally for a 1080p window. Ray tracing still "
        "traces at the window's size.",
        supersampling_options, 0);
    config.add_option_hidden_dependency(o::ss_option, o::res_option, {uint32_t{0}, uint32_t{1}});
    config.option_json_readers[o::ss_option] = read_supersampling;
    config.option_json_writers[o::ss_option] = write_factor;

    config.add_enum_option(
        o::ar_option, "Aspect Ratio",
        "Sets the horizontal aspect ratio. <zarnet-color primary>Original</zarnet-color> uses the game's original "
        "4:3 aspect ratio. <zarnet-color primary>Expand</zarnet-color> will adjust to match the game window's aspect "
        "ratio.",
        aspect_ratio_options, s.aspect_ratio);
    // The mode here is only the default: 1, Fullscreen, on a Steam Deck and 0, Windowed,
    // elsewhere. A stored choice replaces it on load.
    config.add_enum_option(
        o::wm_option, "Window Mode",
        "Sets whether the game should display <zarnet-color primary>Windowed</zarnet-color> or <zarnet-color "
        "primary>Fullscreen</zarnet-color>. You can also use <zarnet-color primary>F11</zarnet-color> or "
        "<zarnet-color primary>Alt + Enter</zarnet-color> to toggle this option.",
        window_mode_options, is_steam_deck() ? 1 : 0);

    // Built at each creation: the tab may be made again after the rate changed.
    const EnumTable framerate_options = r != 0 ? smooth_rate_options(r) : refresh_rate_options;
    config.add_enum_option(o::rr_option, r != 0 ? "Framerate (Experimental)" : "Framerate",
                           r != 0 ? framerate_description(r) : get_framerate_text(60), framerate_options,
                           s.refresh_rate);
    config.add_number_option(o::rr_manual_value, "", get_framerate_text(60), 20, 240, 1, 0, false, 60);
    // With interpolation the manual rate has no use and stays hidden. Without it, the manual row
    // shows only for Manual (2), and the framerate row itself is disabled.
    if (r != 0) {
        config.update_option_hidden(o::rr_manual_value, true);
    } else {
        config.add_option_hidden_dependency(o::rr_manual_value, o::rr_option, {uint32_t{0}, uint32_t{1}});
        config.update_option_disabled(o::rr_option, true);
    }
    // The rate is captured because the meaning of a saved framerate depends on it. The reader
    // keeps the rate of the time the tab was created, even if the setting changes later.
    config.option_json_readers[o::rr_option] = [r](const nlohmann::json& value) -> ConfigValueVariant {
        return static_cast<uint32_t>(framerate::parse_saved_option(value, r));
    };

    config.add_enum_option(
        o::msaa_option, "MS Anti-Aliasing",
        "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final image at "
        "the expense of rendering performance.<br /><br /><zarnet-color primary>Note: This option won't be available "
        "if your GPU does not support programmable MSAA sample positions, as it is currently required to avoid "
        "rendering glitches.</zarnet-color>",
        antialiasing_options, s.msaa);
    config.add_enum_option(o::hr_option, "HUD Placement",
                           "Adjusts the placement of HUD elements to fit the selected aspect ratio. <zarnet-color "
                           "primary>Expand</zarnet-color> will use the aspect ratio of the game's output window.",
                           hud_ratio_mode_options, 1);
    config.add_enum_option(o::api_option, "Graphics API", "Selects the graphics API to use.", graphics_api_options, 0,
                           true);
    config.add_enum_option(o::hpfb_option, "High Precision Framebuffer",
                           "Sets whether to use a high precision framebuffer.", hpfb_options, 2, true);
    config.add_enum_option(o::crt_filter_option, "CRT Filter (Experimental)", crt_filter_description,
                           crt_filter_options, s.crt_filter);
    config.add_enum_option(
        o::crt_signal_option, "CRT Signal",
        "<zarnet-color primary>Composite</zarnet-color>: how most players saw the N64. <zarnet-color "
        "primary>S-Video</zarnet-color>: a cleaner picture on a Trinitron. <zarnet-color primary>RF</zarnet-color>: "
        "the RF switch, the softest and noisiest. <zarnet-color primary>RGB</zarnet-color>: a sharp professional "
        "monitor (enthusiast look; a stock N64 has no RGB output).",
        crt_signal_options, 0);
    config.add_enum_option(o::crt_colors_option, "TV Colors",
                           "The color standard of the simulated TV. <zarnet-color primary>Japan</zarnet-color> uses "
                           "NTSC-J colors (cooler whites), as on a Japanese set.",
                           crt_colors_options, 0);
    config.add_enum_option(
        o::crt_beam_option, "CRT Beam Simulator (Experimental)",
        "<zarnet-color warning>Experimental:</zarnet-color> still being tuned, so expect rough edges. Simulates the "
        "CRT's rolling scan for CRT-like motion clarity (Blur Busters CRT Beam Simulator).<br /><br /><zarnet-color "
        "primary>Requires the CRT Filter, V-Sync and a 120 Hz or faster display.</zarnet-color> At higher framerates "
        "the simulated CRT refreshes at the framerate when the display is at least twice as fast (e.g. 120 fps on a "
        "240 Hz+ display). Works best at 240 Hz and up, and on OLED. Not recommended with variable refresh rate "
        "(G-Sync/FreeSync) or local dimming. It has no effect otherwise.",
        crt_beam_options, 0);
    // These three only shape the simulated TV, so they are hidden while the filter is Off (0).
    // Their values are kept.
    for (const std::string& id : {o::crt_beam_option, o::crt_signal_option, o::crt_colors_option}) {
        config.add_option_hidden_dependency(id, o::crt_filter_option, {uint32_t{0}});
    }

    config.add_enum_option(o::hdr_option, "HDR (Experimental)", hdr_description, hdr_options, s.hdr);
    config.add_enum_option(o::hdr_picture, "HDR Picture", hdr_picture_description, hdr_picture_options, 0);
    config.add_number_option(o::hdr_custom_nits, "HDR Custom Brightness",
                             "Brightness of the game's white, in nits. Lower leaves more of the display's brightness "
                             "for the CRT filter's mask.",
                             80, 600, 10, 0, false, 200);
    config.add_option_hidden_dependency(o::hdr_picture, o::hdr_option, {uint32_t{0}});
    // Custom (4) is the one value not listed, so the brightness row appears for that choice alone.
    config.add_option_hidden_dependency(o::hdr_custom_nits, o::hdr_picture,
                                        {uint32_t{0}, uint32_t{1}, uint32_t{2}, uint32_t{3}});

    config.add_enum_option(
        o::texture_edges_option, "2D Texture Edges",
        "How pixel-art textures (crowds, signs, the HUD, fonts) look at high resolutions. <zarnet-color "
        "primary>Original</zarnet-color> keeps the N64's sharp texel blocks. <zarnet-color "
        "primary>Smooth</zarnet-color> keeps every texel a crisp square but softens the edges between them over one "
        "screen pixel, so they don't look jagged or crawl when they move.",
        texture_edges_options, 0);
    config.add_enum_option(
        o::rt_option, "Ray Tracing (Experimental)",
        "<zarnet-color warning>Experimental:</zarnet-color> still being tuned, so expect rough edges. Adds ray-traced "
        "shadows from the arena lights and contact shadows, replacing the game's blob shadows.<br /><br "
        "/><zarnet-color primary>Requires a Vulkan device with ray-tracing support.</zarnet-color> It has no "
        "effect otherwise.",
        ray_tracing_options, s.ray_tracing);
    config.add_enum_option(
        o::rt_quality_option, "Ray Tracing Quality",
        "<zarnet-color primary>Performance</zarnet-color> traces at reduced resolution with the fewest rays and skips "
        "ambient occlusion. <zarnet-color primary>Balanced</zarnet-color> traces at reduced resolution and adds soft "
        "ambient occlusion where surfaces meet (under arms, between the legs, where wrestlers touch the mat). "
        "<zarnet-color primary>Quality</zarnet-color> traces every pixel for sharper shadows and deeper ambient "
        "occlusion. <zarnet-color primary>Ultra</zarnet-color> keeps Quality's look with twice the rays, for the "
        "cleanest result; it costs the most and suits fast GPUs.",
        ray_tracing_quality_options, s.ray_tracing_quality);
    config.add_option_hidden_dependency(o::rt_quality_option, o::rt_option, {uint32_t{0}});

    // The first four ids are the ones whose change alters the HDR readout. The preset options are
    // appended without repeats, since two callbacks on one option would do the work twice.
    std::vector<std::string> ids = {o::hdr_picture, o::hdr_custom_nits, o::crt_filter_option, o::crt_beam_option};
    // Taken before the list grows, so that an index below it marks a readout option.
    const size_t readout_count = ids.size();
    for (const std::string& id : preset_option_ids()) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        // The CRT filter and the HDR picture get both flags, the custom brightness and the beam
        // only the readout one, and MSAA, for example, only the preset one. That makes 4 + 9 - 2 =
        // 11 callbacks.
        const bool readout = i < readout_count;
        const auto& relevant = preset_option_ids();
        const bool preset_relevant = std::find(relevant.begin(), relevant.end(), ids[i]) != relevant.end();
        config.add_option_change_callback(
            ids[i], [readout, preset_relevant](const ConfigValueVariant&, const ConfigValueVariant&,
                                               OptionChangeContext context) {
                option_changed(readout, preset_relevant, context);
            });
    }
    return &config;
}

// Reads permanent values only, so edits waiting on the page never reach the renderer. The lock is
// held to the end and is not recursive: a service called from here must not call this function
// again on the same thread.
void apply_graphics_config() {
    zarnet::config::Config* config = get_graphics_config();
    // Tries first so that the hook can learn that this call is about to wait; the plain lock()
    // then blocks as usual.
    std::unique_lock lock(apply_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (apply_hook) apply_hook(detail::ApplyPoint::Waiting);
        lock.lock();
    }
    using namespace velmoor::renderer;
    auto u32 = [config](const std::string& id) { return stored_u32(*config, id); };
    GraphicsConfig g;
    g.developer_mode = std::get<bool>(config->get_option_value(o::developer_mode));
    g.res_option = static_cast<Resolution>(u32(o::res_option));
    g.wm_option = static_cast<WindowMode>(u32(o::wm_option));
    g.hr_option = static_cast<HUDRatioMode>(u32(o::hr_option));
    g.api_option = static_cast<GraphicsApi>(u32(o::api_option));
    g.ar_option = static_cast<AspectRatio>(u32(o::ar_option));
    g.msaa_option = static_cast<Antialiasing>(u32(o::msaa_option));
    g.rr_option = static_cast<RefreshRate>(u32(o::rr_option));
    g.hpfb_option = static_cast<HighPrecisionFramebuffer>(u32(o::hpfb_option));
    // The option holds a double; the cast drops any fraction, so 59.9 would become 59.
    g.rr_manual_value = static_cast<int32_t>(std::get<double>(config->get_option_value(o::rr_manual_value)));
    // apply_choice may change the rate through this variable, so it is copied back into the config
    // afterwards.
    int manual = g.rr_manual_value;
    framerate::apply_choice(g.rr_option, manual, interpolation_rate());
    g.rr_manual_value = manual;
    // Both factors are passed along with the resolution, because the hidden one of the two rows
    // still holds its stored value. The renderer gets a single multiplier.
    g.ds_option = graphics_rules::downsample_multiplier(g.res_option, static_cast<int>(u32(o::ds_option)),
                                                        static_cast<int>(u32(o::ss_option)));
    // Still under the lock: the values have been read but not yet handed on.
    if (apply_hook) apply_hook(detail::ApplyPoint::Read);
    set_graphics_config(g);

    if (services.set_texture_edges_smooth) {
        services.set_texture_edges_smooth(u32(o::texture_edges_option) == 1);
    }
    if (services.set_raytracer_user_settings) {
        services.set_raytracer_user_settings(u32(o::rt_option) == 1, u32(o::rt_quality_option));
    }
    CrtUserSettings crt;
    crt.enabled = u32(o::crt_filter_option) == 1;
    switch (u32(o::crt_signal_option)) {
    case 1:
        crt.preset = "oru-svideo";
        break;
    case 2:
        crt.preset = "oru-rf";
        break;
    case 3:
        crt.preset = "oru-rgb";
        break;
    // Composite covers 0 and any number the table does not know, so the preset name is never
    // empty.
    default:
        crt.preset = "oru-composite";
        break;
    }
    crt.source_width_scale = 1;
    // The parameter is a switch given as a float: 1 for Japan, 0 for USA.
    crt.parameters = {{"TNTC", u32(o::crt_colors_option) == 1 ? 1.0f : 0.0f}};
    crt.beam = u32(o::crt_beam_option) == 1;
    if (services.set_crt_user_settings) {
        services.set_crt_user_settings(crt);
    }
    // Done after the CRT settings are handed over, because it also rebuilds the HDR readout, which
    // asks the services about the state of the CRT filter.
    graphics::apply_hdr_settings();

    if (!stress_once_done) {
        // Runs under apply_mutex, so two applies at the same time cannot both start the thread.
        // Only std::system_error is caught; anything else reaches the caller.
        try {
            start_settings_stress();
            stress_once_done = true;
        } catch (const std::system_error& e) {
            // A failed start must not stop the settings from loading; the
            // next application tries again.
            std::fprintf(stderr, "[qrv stress] could not start the switching thread: %s\n", e.what());
        }
    }
}

std::string format_nits(float nits) {
    // Rounds to the nearest whole number, halves away from zero: 199.5 gives "200 nits".
    return std::to_string(static_cast<long long>(std::lround(nits))) + " nits";
}

// Rebuilds the text under the HDR Picture row from the options of the given context and the
// display's reported state. Temporary gives a preview of unapplied edits, Permanent shows what is
// in use.
void update_hdr_picture_readout(OptionChangeContext context) {
    zarnet::config::Config* config = get_graphics_config();
    const HdrStatus status = services.hdr_status ? services.hdr_status() : HdrStatus{};
    std::string readout = "<br /><br />";
    if (!status.active) {
        readout += "Turn on HDR and restart the game to see what this gives on your display.";
    } else {
        const uint32_t f = value_u32(o::crt_filter_option, context);
        const uint32_t b = value_u32(o::crt_beam_option, context);
        const uint32_t p = value_u32(o::hdr_picture, context);
        // Cuts the fraction the same way apply_hdr_settings does, so the preview works with the
        // number that would be applied.
        const float n = static_cast<float>(
            static_cast<int64_t>(std::get<double>(get_graphics_value_variant(o::hdr_custom_nits, context))));
        HdrCrtFacts crt;
        crt.crt_on = f == 1;
        // While the filter is not running there is no measured strength, so 0.3 takes its place in
        // the preview.
        crt.mask_strength = status.crt.crt_on ? status.crt.mask_strength : 0.3f;
        // Both rows have to be on. If the filter is already running, its own report decides, as
        // the beam may be chosen but not engaged; if not, the preview assumes it will work.
        crt.beam = (f == 1 && b == 1) ? (status.crt.crt_on ? status.crt.beam : true) : false;
        const float w = services.hdr_paper_white ? services.hdr_paper_white(p, n, status.display, crt) : 200.0f;
        readout += "Your display: ";
        const float peak = status.display.peak_nits;
        if (peak > 0.0f) {
            readout += format_nits(peak) + " peak";
            if (status.display.full_frame_nits > 0.0f) {
                readout += ", " + format_nits(status.display.full_frame_nits) + " full-screen";
            }
        } else {
            // The 1000 nits appear only in this text. hdr_mask below still gets the unreported
            // peak as it is and has to cope with 0.
            readout += "peak brightness not reported (assuming " + format_nits(1000) + ")";
        }
        readout += ".<br />Game white: <zarnet-color primary>" + format_nits(w) + "</zarnet-color>";
        if (f == 1) {
            const float g = services.hdr_mask ? services.hdr_mask(w, peak, crt.mask_strength, crt.beam) : 1.0f;
            readout += ". CRT phosphor mask: <zarnet-color primary>" + std::to_string(std::lround(g * 100.0f)) +
                       "%</zarnet-color>";
            // 0.995 is the point from which the rounding above shows 100%, so the remark appears
            // together with that figure: 0.994 still reads 99% and has no remark.
            if (g >= 0.995f) {
                readout += " (full strength)";
            }
        }
        readout += ".<br /><br />";
        // Codes 1 to 3 are warnings: too bright, too little left for the mask, too dim. Any other
        // number, including the 0 used when the service is absent, gives the positive line.
        switch (services.hdr_advice ? services.hdr_advice(w, status.display, crt) : 0u) {
        case 1:
            readout += "<zarnet-color warning>Brighter than your display can hold across the whole screen, so bright "
                       "scenes will dim.</zarnet-color> Try Auto.";
            break;
        case 2:
            readout += "<zarnet-color warning>Little brightness left over for the CRT filter's mask.</zarnet-color> "
                       "Try Auto or CRT Detail.";
            break;
        case 3:
            readout += "<zarnet-color warning>This is quite dim.</zarnet-color> Try Auto or Brighter.";
            break;
        default:
            readout += "<zarnet-color success>Good for your display.</zarnet-color>";
            break;
        }
    }
    // Always starts from the base text, so each update replaces the previous readout.
    config->update_option_description(o::hdr_picture, hdr_picture_description + readout);
}

namespace graphics {

void toggle_fullscreen() {
    zarnet::config::Config* config = get_graphics_config();
    // From the mode the window shows: flipping an unapplied choice would
    // leave the window as it is whenever that choice differs.
    const ConfigValueVariant current = config->get_option_value(options::wm_option);
    // A value of another type counts as not windowed, so the toggle then goes to Windowed (0).
    // Otherwise 0 becomes 1, and 1 becomes 0.
    const uint32_t* mode = std::get_if<uint32_t>(&current);
    commit_window_mode((mode != nullptr && *mode == 0) ? 1u : 0u);
}

// Takes effect at once, without Apply. The result of the save is ignored on purpose: a failed
// write has been reported by then, and the window still has to change.
void commit_window_mode(uint32_t mode) {
    zarnet::config::Config* config = get_graphics_config();
    // Replaces an unapplied choice of the row, which then shows the mode in use.
    config->set_option_value(options::wm_option, mode);
    config->apply_option_value(options::wm_option);
    // Committed, so remembered: the file takes the window mode alone, and the
    // page's other unapplied edits stay unapplied.
    save_option_or_report(*config, options::wm_option,
                          "The window mode is used until the game closes but will not be remembered.");
    apply_graphics_config();
}

// Only disables things and never enables them again, so an earlier "not supported" answer remains
// until the tab is created anew.
void update_msaa_supported(bool sample_positions_supported) {
    zarnet::config::Config* config = get_graphics_config();
    if (!sample_positions_supported) {
        // 0 tells the presets to leave MSAA out, so the value in the disabled row neither changes
        // nor breaks a match.
        preset_max_msaa.exchange(0);
        config->update_option_enum_details(options::msaa_option, "Not available (missing sample positions support)");
        config->update_option_disabled(options::msaa_option, true);
        return;
    }
    // Without the service, 3 is assumed, which is 8X, and no level is ruled out by the limit.
    const uint32_t max = services.max_msaa ? services.max_msaa() : 3u;
    // Presets stop at 4X even where the GPU can do more: a limit of 3 is stored as 2, while 1
    // stays 1. The player can still pick 8X by hand.
    preset_max_msaa.exchange(std::min<uint32_t>(max, 2));
    using velmoor::renderer::Antialiasing;
    // Starts at 1, so None is never disabled and there is always a level left to choose.
    for (uint32_t level = 1; level <= 3; ++level) {
        if (!graphics_rules::msaa_level_supported(static_cast<Antialiasing>(level), static_cast<Antialiasing>(max))) {
            config->update_enum_option_disabled(options::msaa_option, level, true);
        }
    }
}

// Can be called again with a different answer: rows, details and descriptions are all set in both
// cases, so a positive answer clears what a negative one wrote.
void update_crt_supported(bool library_loads, const std::string& reason) {
    zarnet::config::Config* config = get_graphics_config();
    // What the options store is left alone: a library installed later is used.
    for (const std::string& id :
         {options::crt_filter_option, options::crt_signal_option, options::crt_colors_option, options::crt_beam_option}) {
        config->update_option_disabled(id, !library_loads);
    }
    config->update_option_enum_details(options::crt_filter_option,
                                       library_loads ? "" : "Not available (missing CRT preset library)");
    std::string note;
    if (!library_loads) {
        note = "<br /><br /><zarnet-color warning>Not available on this system:</zarnet-color> the CRT filter needs a "
               "shader-preset runtime, which is not packaged here. It could not be loaded: " +
               escape_rml(reason) + ".";
    }
    config->update_option_description(options::crt_filter_option, crt_filter_description + note);
    config->update_option_description(options::preset, preset_description(library_loads));
}

// Returns quietly when the tab does not exist, where most functions here throw. It takes no lock
// of its own; when apply_graphics_config calls it, apply_mutex is already held.
void apply_hdr_settings() {
    if (!created_graphics_config) {
        return;
    }
    zarnet::config::Config* config = get_graphics_config();
    HdrUserSettings hdr;
    hdr.enabled = stored_u32(*config, options::hdr_option) == 1;
    hdr.picture = stored_u32(*config, options::hdr_picture);
    hdr.custom_nits =
        static_cast<float>(static_cast<int64_t>(std::get<double>(config->get_option_value(options::hdr_custom_nits))));
    if (services.set_hdr_user_settings) {
        services.set_hdr_user_settings(hdr);
    }
    // Uses the permanent side, since those are the values just handed over. The readout therefore
    // leaves out edits still waiting on the page until one of its options changes again.
    update_hdr_picture_readout(OptionChangeContext::Permanent);
}

// An active HDR output wins over the request. The warning is for HDR that was asked for but not
// obtained; when neither holds, the description goes back to its base text.
void update_hdr_status(bool hdr_requested, bool hdr_active) {
    zarnet::config::Config* config = get_graphics_config();
    std::string note;
    if (hdr_active) {
        note = "<br /><br /><zarnet-color success>HDR is active.</zarnet-color>";
    } else if (hdr_requested) {
        note = "<br /><br /><zarnet-color warning>The display does not report HDR, so the game is using "
               "SDR.</zarnet-color> Turn on HDR in the system's display settings, then restart the game.";
    }
    config->update_option_description(options::hdr_option, hdr_description + note);
    update_hdr_picture_readout(OptionChangeContext::Permanent);
}

// The rate influences presets picked from now on; options already stored are not worked out again
// here. The descriptions change only without interpolation, as the other text is built from the
// interpolation rate.
void update_refresh_rate(unsigned display_rate) {
    preset_display_rate.exchange(display_rate);
    if (interpolation_rate() == 0) {
        zarnet::config::Config* config = get_graphics_config();
        const std::string text = get_framerate_text(display_rate);
        config->update_option_description(options::rr_option, text);
        config->update_option_description(options::rr_manual_value, text);
    }
}

}  // namespace graphics

namespace detail {
// An empty function removes the hook. At the Read point it runs with apply_mutex held, so it must
// not call apply_graphics_config on the same thread.
void set_apply_hook(std::function<void(ApplyPoint)> hook) { apply_hook = std::move(hook); }
}  // namespace detail

// The stress thread is stopped before the state below is cleared. The services stay in place, and
// the Config itself belongs to the registry, which reset_registry_for_tests empties.
void reset_graphics_tab_for_tests() {
    stop_settings_stress();
    apply_hook = nullptr;
    created_graphics_config = false;
    stress_once_done = false;
    syncing_preset = false;
    preset_display_rate = 0;
    preset_max_msaa = 2;
}

}  // namespace zarnetui::config
