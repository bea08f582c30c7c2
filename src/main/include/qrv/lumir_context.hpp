// The render context the graphics thread drives: the display-list renderer
// (`Lumir::Application`) behind `velmoor::renderer::RendererContext`.
//
// The context maps the graphics settings into the renderer's user
// configuration (validated afterwards, so no out-of-range value reaches the
// renderer), sets the application up on the window it is given, and then
// forwards graphics tasks, screen updates and setting changes. Its feedback
// to the settings menus (MSAA limit, whether the CRT library loads, HDR
// state, display rate) goes through `LumirUiServices`, which the port fills
// with the Graphics tab's functions: the renderer and the UI never include
// each other.
//
// The renderer's user configuration file is not used: settings come only
// from the graphics settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumir/lumir_application.h"
#include "lumir/lumir_user_configuration.h"
#include "qrv/texture_pack_actions.hpp"
#include "velmoor/renderer.hpp"

namespace qrv {

// The settings menus' side of the renderer's feedback; null entries are not called.
struct LumirUiServices {
    void (*apply_hdr_settings)() = nullptr;
    void (*update_msaa_supported)(bool sample_positions_supported) = nullptr;
    // Whether the CRT filter's preset library loads; `reason` is the loader's text when not.
    void (*update_crt_supported)(bool library_loads, const std::string& reason) = nullptr;
    void (*update_hdr_status)(bool hdr_requested, bool hdr_active) = nullptr;
    void (*update_refresh_rate)(unsigned display_rate) = nullptr;
};

// The Graphics tab's functions (what the program uses).
LumirUiServices graphics_tab_services();

// The graphics settings in the user configuration. The developer-mode,
// window-mode and graphics-API fields are left to the caller.
void set_application_user_config(Lumir::UserConfiguration& user, const velmoor::renderer::GraphicsConfig& config);

// What an update of the graphics settings changes.
struct GraphicsConfigChange {
    bool any = false;
    bool window_mode = false;
    // Render targets and framebuffer copies are dropped with the new settings.
    bool discard_framebuffers = false;
    bool antialiasing = false;
};
GraphicsConfigChange compare_graphics_configs(const velmoor::renderer::GraphicsConfig& old_config,
                                              const velmoor::renderer::GraphicsConfig& new_config);

velmoor::renderer::GraphicsApi map_graphics_api(Lumir::UserConfiguration::GraphicsAPI api);
Lumir::UserConfiguration::GraphicsAPI requested_graphics_api(velmoor::renderer::GraphicsApi api);

class LumirContext : public velmoor::renderer::RendererContext {
public:
    struct Options {
        // Guest memory behind `rdram`.
        size_t rdram_size = 0;
        LumirUiServices ui;
        Lumir::Application::Hooks hooks;
        // Receives the rebuilt texture-pack list; null drops it, unless
        // `load_texture_packs` is set. Must outlive the context.
        TexturePackLoader* texture_pack_loader = nullptr;
        // Without a loader of its own, the context hands the list to its
        // renderer's texture cache.
        bool load_texture_packs = false;
        // Null: the runtime's mod system.
        TexturePackModOrder* mod_order = nullptr;
    };

    LumirContext(uint8_t* rdram, velmoor::renderer::WindowHandle window, velmoor::renderer::PresentationMode mode,
                 bool developer_mode, Options options);
    ~LumirContext() override;

    bool valid() override { return application_ != nullptr; }
    bool update_config(const velmoor::renderer::GraphicsConfig& old_config,
                       const velmoor::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const velmoor::OSTask* task) override;
    void send_dummy_workload(uint32_t fb_address) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override;

    // Applies the queued texture-pack actions (graphics thread only; every
    // graphics task starts with it).
    void check_texture_pack_actions();
    const TexturePackSet& texture_packs() const { return texture_packs_; }

    Lumir::Application* application() { return application_.get(); }
    // Frames the present thread has put on the screen (0 without a renderer).
    uint64_t presented_frames() const;
    // The swap chain's size as the present thread last published it.
    Lumir::uint2 swap_chain_size() const;

private:
    std::unique_ptr<Lumir::Application> application_;
    LumirUiServices ui_;
    uint32_t last_display_refresh_rate_ = 0;
    TexturePackSet texture_packs_;
    TexturePackLoader* texture_pack_loader_ = nullptr;
    std::unique_ptr<TexturePackLoader> own_texture_pack_loader_;
    TexturePackModOrder* mod_order_ = nullptr;
};

// The tools' inspector as the renderer's developer overlay (F1 in developer mode).
Lumir::DeveloperOverlayFactory inspector_overlay_factory();

// The program's renderer factory: a LumirContext over all of guest memory,
// with the Graphics tab's feedback, the inspector and texture packs loaded
// into its texture cache.
std::unique_ptr<velmoor::renderer::RendererContext> create_lumir_context(uint8_t* rdram,
                                                                         velmoor::renderer::WindowHandle window,
                                                                         velmoor::renderer::PresentationMode mode,
                                                                         bool developer_mode);

// The GPU facts the settings menus read: the highest MSAA level (0 none, 1
// two, 2 four, 3 eight samples), programmable sample positions, and
// whether the high-precision colour format is in use. Written once by the
// first context that sets up.
uint32_t LumirMaxMSAA();
bool LumirSamplePositionsSupported();
bool LumirHighPrecisionFBEnabled();

} // namespace qrv
