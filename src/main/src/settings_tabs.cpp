/*
 * Connects the settings UI to the renderer and builds the settings tabs. The UI's graphics code
 * reaches Lumir through a table of callbacks, which translate between the UI's plain structs and
 * Lumir's types. create_settings_tabs installs that table first, then creates the tabs, finalizes
 * them and adds the config entries to the shared menu hooks.
 */
#include "qrv/settings_tabs.hpp"

#include <utility>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/qrv_logic.h"
#include "qrv/cheats.hpp"
#include "qrv/lumir_context.hpp"
#include "zarnetui/ui_config_graphics.hpp"
#include "zarnetui/ui_config_page_controls.hpp"
#include "zarnetui/ui_config.hpp"
#include "zarnetui/ui_config_tabs.hpp"
#include "zarnetui/ui_mod_menu.hpp"
#include "zarnetui/ui_state.hpp"

namespace qrv {

namespace {

// The fields are matched by position, so their order here must follow the member order of Lumir's
// struct.
Lumir::QrvLogic::HdrDisplay to_display(const zarnetui::config::HdrDisplayFacts& d) {
    return {d.peak_nits, d.full_frame_nits, d.sdr_white_nits};
}

Lumir::QrvLogic::HdrCrt to_crt(const zarnetui::config::HdrCrtFacts& c) { return {c.crt_on, c.mask_strength, c.beam}; }

}  // namespace

void install_graphics_services() {
    namespace config = zarnetui::config;
    config::GraphicsServices s;
    s.set_crt_user_settings = [](const config::CrtUserSettings& v) {
        Lumir::CrtFilter::setUserSettings({v.enabled, v.preset, v.source_width_scale, v.parameters, v.beam});
    };
    s.crt_user_settings = [] {
        const Lumir::CrtFilter::Settings v = Lumir::CrtFilter::userSettings();
        return config::CrtUserSettings{v.enabled, v.preset, v.sourceWidthScale, v.parameters, v.beam};
    };
    s.set_hdr_user_settings = [](const config::HdrUserSettings& v) {
        // The picture crosses as a plain number and the cast keeps its value, so the UI and
        // HdrPicture must number the pictures alike.
        Lumir::HdrOutput::setUserSettings({v.enabled, static_cast<Lumir::QrvLogic::HdrPicture>(v.picture), v.custom_nits});
    };
    s.hdr_status = [] {
        const Lumir::HdrOutput::Status v = Lumir::HdrOutput::status();
        return config::HdrStatus{v.active,
                                 {v.peakNits, v.fullFrameNits, v.sdrWhiteNits},
                                 {v.crt.crtOn, v.crt.maskStrength, v.crt.beam}};
    };
    s.set_raytracer_user_settings = Lumir::QrvRaytracer::setUserSettings;
    s.set_texture_edges_smooth = [](bool smooth) { Lumir::QrvTextureEdges::flag.store(smooth); };
    // The device's MSAA limit, published by the render context before its feedback.
    s.max_msaa = LumirMaxMSAA;
    s.hdr_paper_white = [](uint32_t picture, float nits, const config::HdrDisplayFacts& d,
                           const config::HdrCrtFacts& c) {
        return Lumir::QrvLogic::hdrPaperWhite(static_cast<Lumir::QrvLogic::HdrPicture>(picture), nits, to_display(d),
                                              to_crt(c));
    };
    s.hdr_mask = [](float paper_white, float peak, float mask, bool beam) {
        // Only the mask strength of the result goes back to the UI.
        return Lumir::QrvLogic::hdrMask(paper_white, peak, mask, beam).maskStrength;
    };
    s.hdr_advice = [](float paper_white, const config::HdrDisplayFacts& d, const config::HdrCrtFacts& c) {
        return Lumir::QrvLogic::hdrAdvice(paper_white, to_display(d), to_crt(c));
    };
    config::set_graphics_services(std::move(s));
}

void create_settings_tabs(zarnet::config::Config& cheats) {
    namespace config = zarnetui::config;
    // Comes first so that the services are in place before the graphics tab is created.
    install_graphics_services();
    config::create_general_tab({.has_rumble_strength = true}, "System");
    config::create_graphics_tab(config::graphics::tab_name);
    config::create_controls_tab(config::controls::tab_name);
    config::create_sound_tab("Audio");
    // The new tab's option set is assigned from the caller's cheats, which are moved from and
    // should not be read afterwards.
    config::create_config_tab(cheats::config_name, cheats::config_id, false) = std::move(cheats);
    // From here cheats are looked up by id among the UI's configs, where the set now lives, rather
    // than in the caller's object.
    cheats::set_config_lookup(config::get_config);
    config::create_mods_tab(config::mods::tab_name);
    config::finalize();

    // Works on a copy of the current hooks and writes the whole set back, so hooks installed
    // elsewhere survive. create_render_context adds the prompt and launcher hooks the same way;
    // starting from an empty MenuHooks in either place would drop the other's entries.
    zarnetui::MenuHooks hooks = zarnetui::get_menu_hooks();
    hooks.init_config_modal = config::init_modal;
    hooks.get_config_context_id = config::get_config_context_id;
    hooks.open_config = config::open;
    hooks.background_input_enabled = config::general::get_background_input_mode_enabled;
    hooks.debug_mode_enabled = config::general::get_debug_mode_enabled;
    zarnetui::set_menu_hooks(hooks);
}

}  // namespace qrv
