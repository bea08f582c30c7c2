// The Graphics tab: the "graphics" option set, the hand-over of its stored
// values to the renderer, the renderer's feedback (MSAA support, whether the
// CRT filter's library loads, HDR state, display refresh rate) and the
// settings stress switch.
//
// The UI does not include renderer headers: the renderer's user-settings
// stores are reached through GraphicsServices, a table of functions the port
// fills at start-up. Every entry may stay empty; an empty setter drops the
// value, an empty query answers "nothing reported".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zarnet/config.hpp"
#include "zarnetui/ui_graphics_rules.hpp"

namespace zarnetui::config {

namespace graphics {
inline const std::string id = "graphics";
inline const std::string tab_name = "Graphics";
namespace options {
inline const std::string developer_mode = "developer_mode";
inline const std::string preset = "graphics_preset";
inline const std::string res_option = "res_option";
inline const std::string ds_option = "ds_option";
inline const std::string ss_option = "ss_option";
inline const std::string ar_option = "ar_option";
inline const std::string wm_option = "wm_option";
inline const std::string rr_option = "rr_option";
inline const std::string rr_manual_value = "rr_manual_value";
inline const std::string msaa_option = "msaa_option";
inline const std::string hr_option = "hr_option";
inline const std::string api_option = "api_option";
inline const std::string hpfb_option = "hpfb_option";
inline const std::string crt_filter_option = "crt_filter_option";
inline const std::string crt_signal_option = "crt_signal_option";
inline const std::string crt_colors_option = "crt_colors_option";
inline const std::string crt_beam_option = "crt_beam_option";
inline const std::string hdr_option = "hdr_option";
inline const std::string hdr_picture = "hdr_picture";
inline const std::string hdr_custom_nits = "hdr_custom_nits";
inline const std::string texture_edges_option = "texture_edges_option";
inline const std::string rt_option = "rt_option";
inline const std::string rt_quality_option = "rt_quality_option";
}  // namespace options
}  // namespace graphics

enum class CrtFilterOption : uint32_t { Off = 0, On = 1 };
enum class HdrOption : uint32_t { Off = 0, On = 1 };
enum class HdrPictureOption : uint32_t { Auto = 0, Brighter = 1, Balanced = 2, CrtDetail = 3, Custom = 4 };
enum class RayTracingOption : uint32_t { Off = 0, On = 1 };

using EnumTable = std::vector<zarnet::config::ConfigOptionEnumOption>;
extern const EnumTable resolution_options;
extern const EnumTable downsampling_options;
extern const EnumTable supersampling_options;
extern const EnumTable aspect_ratio_options;
extern const EnumTable window_mode_options;
extern const EnumTable refresh_rate_options;
extern const EnumTable antialiasing_options;
extern const EnumTable hud_ratio_mode_options;
extern const EnumTable graphics_api_options;
extern const EnumTable hpfb_options;
extern const EnumTable crt_filter_options;
extern const EnumTable crt_signal_options;
extern const EnumTable crt_colors_options;
extern const EnumTable crt_beam_options;
extern const EnumTable hdr_options;
extern const EnumTable hdr_picture_options;
extern const EnumTable texture_edges_options;
extern const EnumTable ray_tracing_options;
extern const EnumTable ray_tracing_quality_options;
extern const EnumTable preset_options;

// The base descriptions of "hdr_option", "hdr_picture" and
// "crt_filter_option"; run-time notes are appended to copies.
extern const std::string hdr_description;
extern const std::string hdr_picture_description;
extern const std::string crt_filter_description;
// The description of "graphics_preset"; its Authentic entry says when the
// CRT filter it sets cannot run here.
std::string preset_description(bool crt_available);

// Preset limits reported by the renderer: display refresh rate (0 until
// reported) and highest MSAA level presets may use (2 until reported).
extern std::atomic<uint32_t> preset_display_rate;
extern std::atomic<uint32_t> preset_max_msaa;
// True while a preset callback writes options itself.
extern bool syncing_preset;

// --- What the renderer keeps, as the UI sees it ---
struct CrtUserSettings {
    bool enabled = false;
    std::string preset;
    int32_t source_width_scale = 1;
    std::vector<std::pair<std::string, float>> parameters;
    bool beam = false;
    bool operator==(const CrtUserSettings&) const = default;
};
struct HdrUserSettings {
    bool enabled = false;
    uint32_t picture = 0;
    float custom_nits = 200.0f;
    bool operator==(const HdrUserSettings&) const = default;
};
struct HdrDisplayFacts {
    float peak_nits = 0.0f;
    float full_frame_nits = 0.0f;
    float sdr_white_nits = 0.0f;
};
struct HdrCrtFacts {
    bool crt_on = false;
    float mask_strength = 0.3f;
    bool beam = false;
};
struct HdrStatus {
    bool active = false;
    HdrDisplayFacts display;
    HdrCrtFacts crt;
};

struct GraphicsServices {
    std::function<void(const CrtUserSettings&)> set_crt_user_settings;
    std::function<CrtUserSettings()> crt_user_settings;
    std::function<void(const HdrUserSettings&)> set_hdr_user_settings;
    std::function<HdrStatus()> hdr_status;
    std::function<void(bool enabled, uint32_t quality)> set_raytracer_user_settings;
    std::function<void(bool smooth)> set_texture_edges_smooth;
    // The device's highest MSAA level (0 none, 1 two samples, 2 four, 3 eight).
    std::function<uint32_t()> max_msaa;
    std::function<float(uint32_t picture, float user_nits, const HdrDisplayFacts&, const HdrCrtFacts&)>
        hdr_paper_white;
    // The mask level to render for paper white `paper_white`.
    std::function<float(float paper_white, float peak, float mask_strength, bool beam)> hdr_mask;
    // 0 good, 1 too bright for full screen, 2 little room for the mask, 3 dim.
    std::function<uint32_t(float paper_white, const HdrDisplayFacts&, const HdrCrtFacts&)> hdr_advice;
};

// Set at start-up, before the graphics tab is loaded.
void set_graphics_services(GraphicsServices services);
const GraphicsServices& get_graphics_services();

// --- The option set ---
// Registers the "graphics" Config (temporary values until Apply) with its
// options, rules, readers, writers and callbacks. Call once, before finalize.
zarnet::config::Config* create_graphics_tab(const std::string& name);
// Both throw std::runtime_error before create_graphics_tab.
zarnet::config::Config* get_graphics_config();
zarnet::config::ConfigValueVariant get_graphics_value_variant(const std::string& option_id,
                                                              zarnet::config::OptionChangeContext context);
const std::vector<std::string>& preset_option_ids();
presets::Limits current_preset_limits();

// Hands the stored values to the renderer; run after each file write and
// after loading. The first run also starts the stress switch. Reading the
// values and handing them on is one step: runs on two threads at once (F11
// and Apply) take turns, so the renderer gets the values committed last.
void apply_graphics_config();

namespace detail {
// Test seam: called by apply_graphics_config when it finds another run under
// way and is about to wait for it, and once it has read the stored values,
// before handing them on (empty: nothing). Set while no run is under way.
enum class ApplyPoint { Waiting, Read };
void set_apply_hook(std::function<void(ApplyPoint)> hook);
}  // namespace detail
void update_hdr_picture_readout(zarnet::config::OptionChangeContext context);
std::string format_nits(float nits);

namespace graphics {
// F11 / Alt+Enter: flips the committed window mode (the one in use, not an
// unapplied choice on the page) and commits it with commit_window_mode.
void toggle_fullscreen();
// Commits `mode` (0 Windowed, 1 Fullscreen) as the window mode: it replaces
// an unapplied choice of it (an open page shows the mode at once), is written
// alone to the graphics file (the page's other unapplied edits stay
// unapplied), then everything is applied. A failed write is reported as a
// failed Apply is. Also for a mode the window manager set on its own.
void commit_window_mode(uint32_t mode);
// Renderer feedback, from the graphics thread.
void update_msaa_supported(bool sample_positions_supported);
// Whether the CRT filter's preset library loads; when not, `reason` is the
// loader's text. The filter's options are shown not available, with the
// reason in the filter's help, and the preset help says so; their stored
// values are not changed. True puts the page back as it was built.
void update_crt_supported(bool library_loads, const std::string& reason);
void apply_hdr_settings();
void update_hdr_status(bool hdr_requested, bool hdr_active);
void update_refresh_rate(unsigned display_rate);
}  // namespace graphics

// --- The stress switch ---
struct StressSettings {
    int period_ms = 100;
    uint32_t mask = 31;
};
// Reads "QRV_SETTINGS_STRESS" and "QRV_SETTINGS_STRESS_MASK" (null: absent).
// Decimal, clamped: a period of 100 or less (or no number) is 100, a mask
// outside 0..2^32-1 is clamped into it.
StressSettings parse_stress_settings(const char* period, const char* mask);
// Starts the switching thread when "QRV_SETTINGS_STRESS" is set. Throws
// std::system_error when the thread cannot start.
void start_settings_stress();
// Stops and joins the switching thread, if one runs.
void stop_settings_stress();

// Tests only: the graphics tab counts as not yet created again, the preset
// limits and the once-guards are reset.
void reset_graphics_tab_for_tests();

}  // namespace zarnetui::config
