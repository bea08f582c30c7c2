/*
 * Connects the runtime's renderer interface to a Lumir::Application. The constructor wires up the
 * guest memory and registers, translates the graphics configuration, runs setup and publishes what
 * the device supports; after that, display lists go in through send_dl and frames go out through
 * update_screen. A failed setup leaves application_ null, and the methods that use it test for
 * that first. Capability answers are kept in file-wide atomics, while the display rate and swap
 * chain size are read under the render settings' mutex.
 */
#include "qrv/lumir_context.hpp"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/qrv_logic.h"
#include "qrv/texture_pack_loading.hpp"
#include "zarnet.h"
#include "zarnetui/ui_config_graphics.hpp"

namespace qrv {

namespace {

using Lumir::UserConfiguration;
using velmoor::renderer::GraphicsApi;
using velmoor::renderer::GraphicsConfig;

// What the renderer is handed for the RSP's memories and the cartridge
// header; the graphics tasks it runs never read them.
uint8_t DMEM[0x1000] = {};
uint8_t IMEM[0x1000] = {};
const uint8_t dummy_rom_header[0x40] = {};
void dummy_check_interrupts() {}

// These three are written near the end of a successful constructor and read by the free functions
// at the bottom. They outlive the context: a later failed setup returns before touching them, so
// they keep the values of the last successful one.
std::atomic<uint32_t> device_max_msaa{0};
std::atomic<bool> sample_positions_supported{false};
std::atomic<bool> high_precision_fb_enabled{false};

// The renderer works on physical addresses.
constexpr uint32_t physical(uint32_t address) { return address & 0x3FFFFFF; }

// Drops std::runtime_error and types derived from it; any other exception still reaches the
// caller.
template <typename F> void without_tab(F call) {
    try {
        call();
    } catch (const std::runtime_error&) {
    }
}

// Zero, one and negative options all become 1, so the result can be used as a multiplier without
// zeroing the resolution.
uint32_t downsample_of(int32_t option) { return option >= 2 ? uint32_t(option) : 1u; }

} // namespace

LumirUiServices graphics_tab_services() {
    namespace graphics = zarnetui::config::graphics;
    // Without the Graphics tab (tools, tests) there is nothing to tell.
    LumirUiServices ui;
    ui.apply_hdr_settings = [] { without_tab([] { graphics::apply_hdr_settings(); }); };
    ui.update_msaa_supported = [](bool supported) {
        without_tab([supported] { graphics::update_msaa_supported(supported); });
    };
    // Capturing by reference is enough here, because without_tab runs the inner lambda before it
    // returns.
    ui.update_crt_supported = [](bool loads, const std::string& reason) {
        without_tab([&] { graphics::update_crt_supported(loads, reason); });
    };
    ui.update_hdr_status = [](bool requested, bool active) {
        without_tab([=] { graphics::update_hdr_status(requested, active); });
    };
    ui.update_refresh_rate = [](unsigned rate) { without_tab([rate] { graphics::update_refresh_rate(rate); }); };
    return ui;
}

// Rewrites the fields derived from config and leaves developerMode and graphicsAPI alone. The
// constructor sets those two itself, so a changed api_option passed to update_config does not
// alter graphicsAPI.
void set_application_user_config(UserConfiguration& user, const GraphicsConfig& config) {
    const uint32_t downsample = downsample_of(config.ds_option);
    // The downsample factor is multiplied into the rendering resolution as well as stored on its
    // own. With res_option 1 and ds_option 2, resolutionMultiplier is 4.0 and downsampleMultiplier
    // is 2, which leaves a net scale of 2.
    switch (int32_t(config.res_option)) {
    case 0:
        user.resolution = UserConfiguration::Resolution::Manual;
        user.resolutionMultiplier = double(downsample);
        break;
    case 1:
        user.resolution = UserConfiguration::Resolution::Manual;
        user.resolutionMultiplier = 2.0 * double(downsample);
        break;
    // No multiplier is written in this case, so resolutionMultiplier keeps its earlier value;
    // get_resolution_scale works from the window's height instead.
    default: user.resolution = UserConfiguration::Resolution::WindowIntegerScale; break;
    }
    user.downsampleMultiplier = int32_t(downsample);
    switch (int32_t(config.hr_option)) {
    case 1:
        user.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        user.extAspectTarget = 16.0 / 9.0;
        break;
    case 2: user.extAspectRatio = UserConfiguration::AspectRatio::Expand; break;
    default: user.extAspectRatio = UserConfiguration::AspectRatio::Original; break;
    }
    // The enums are cast by number, so a value outside the accepted range is replaced with 0
    // before the cast: an aspect of 5 becomes 0, while 3 passes and is left to validate() below.
    const int32_t aspect = int32_t(config.ar_option);
    user.aspectRatio = UserConfiguration::AspectRatio(aspect >= 1 && aspect <= 3 ? aspect : 0);
    const int32_t msaa = int32_t(config.msaa_option);
    user.antialiasing = UserConfiguration::Antialiasing(msaa >= 1 && msaa <= 4 ? msaa : 0);
    const int32_t rate = int32_t(config.rr_option);
    user.refreshRate = UserConfiguration::RefreshRate(rate >= 1 && rate <= 3 ? rate : 0);
    user.refreshRateTarget = config.rr_manual_value;
    // Option 2 has no case of its own and takes the default, Standard, as does any unknown number.
    switch (int32_t(config.hpfb_option)) {
    case 0: user.internalColorFormat = UserConfiguration::InternalColorFormat::Automatic; break;
    case 1: user.internalColorFormat = UserConfiguration::InternalColorFormat::High; break;
    case 3: user.internalColorFormat = UserConfiguration::InternalColorFormat(3); break;
    default: user.internalColorFormat = UserConfiguration::InternalColorFormat::Standard; break;
    }
    user.displayBuffering = 1;
    // The table above lets values through that the renderer has no meaning
    // for (colour format 3, antialiasing 4, refresh rate 3, aspect 3).
    user.validate();
}

// The any flag comes from the configs' own equality, the others from single fields. A change of
// hr_option alone therefore sets none of the specific flags, and update_config still reapplies the
// settings.
GraphicsConfigChange compare_graphics_configs(const GraphicsConfig& a, const GraphicsConfig& b) {
    GraphicsConfigChange change;
    change.any = !(a == b);
    change.window_mode = a.wm_option != b.wm_option;
    change.antialiasing = a.msaa_option != b.msaa_option;
    // Reads change.antialiasing, so that flag has to be assigned first.
    change.discard_framebuffers = a.res_option != b.res_option || a.ar_option != b.ar_option ||
                                  a.ds_option != b.ds_option || change.antialiasing;
    return change;
}

GraphicsApi map_graphics_api(UserConfiguration::GraphicsAPI api) {
    switch (api) {
    case UserConfiguration::GraphicsAPI::D3D12: return GraphicsApi::D3D12;
    case UserConfiguration::GraphicsAPI::Vulkan: return GraphicsApi::Vulkan;
    case UserConfiguration::GraphicsAPI::Metal: return GraphicsApi::Metal;
    default: return GraphicsApi::Auto;
    }
}

// The two enums are offset by one: codes 1 to 3 become 0 to 2, so a code of 2 gives
// GraphicsAPI(1). Everything else, 0 included, asks for Automatic.
UserConfiguration::GraphicsAPI requested_graphics_api(GraphicsApi api) {
    const int32_t code = int32_t(api);
    return code >= 1 && code <= 3 ? UserConfiguration::GraphicsAPI(code - 1) : UserConfiguration::GraphicsAPI::Automatic;
}

// Construction does not throw on a failed setup. It records setup_result and chosen_api and then
// drops the application, so the creator has to check setup_result before relying on the renderer.
LumirContext::LumirContext(uint8_t* rdram, velmoor::renderer::WindowHandle window,
                           velmoor::renderer::PresentationMode mode, bool developer_mode, Options options)
    : ui_(options.ui), texture_pack_loader_(options.texture_pack_loader),
      mod_order_(options.mod_order != nullptr ? options.mod_order : &runtime_mod_order()) {
    Lumir::Application::Core core;
    core.window = window.window;
    core.view = window.view;
    core.romHeader = dummy_rom_header;
    core.RDRAM = rdram;
    core.RDRAMSize = options.rdram_size;
    core.DMEM = DMEM;
    core.IMEM = IMEM;
    velmoor::renderer::RcpRegisters* regs = velmoor::renderer::get_rcp_regs();
    core.MI_INTR_REG = &regs->MI_INTR_REG;
    core.DPC_START_REG = &regs->DPC_START_REG;
    core.DPC_END_REG = &regs->DPC_END_REG;
    core.DPC_CURRENT_REG = &regs->DPC_CURRENT_REG;
    core.DPC_STATUS_REG = &regs->DPC_STATUS_REG;
    core.DPC_CLOCK_REG = &regs->DPC_CLOCK_REG;
    core.DPC_BUFBUSY_REG = &regs->DPC_BUFBUSY_REG;
    core.DPC_PIPEBUSY_REG = &regs->DPC_PIPEBUSY_REG;
    core.DPC_TMEM_REG = &regs->DPC_TMEM_REG;
    const uint32_t* vi = velmoor::renderer::get_vi_regs();
    // The renderer gets a pointer to each of the 14 consecutive VI registers, not a copy of their
    // values.
    for (int i = 0; i < 14; i++) core.VI_REGS[i] = vi + i;
    core.checkInterrupts = dummy_check_interrupts;

    // The renderer's own settings file stays off: its unparsable-file branch
    // would overwrite the file without a backup, and the graphics settings
    // are the only source here.
    Lumir::ApplicationConfiguration configuration;
    configuration.appId = "lumir";
    configuration.detectDataPath = true;
    configuration.useConfigurationFile = false;
    if (ui_.apply_hdr_settings != nullptr) ui_.apply_hdr_settings();

    // Only the hooks are moved out of options, so the other fields can still be read further down.
    application_ = std::make_unique<Lumir::Application>(core, configuration, std::move(options.hooks));
    const GraphicsConfig config = velmoor::renderer::get_graphics_config();
    UserConfiguration& user = application_->userConfig;
    set_application_user_config(user, config);
    user.developerMode = developer_mode;
    application_->enhancementConfig.f3dex.forceBranch = true;
    application_->enhancementConfig.textures.scaleLOD = true;
    application_->enhancementConfig.presentation.mode =
        mode == velmoor::renderer::PresentationMode::PresentEarly    ? Lumir::PresentationMode::PresentEarly
        : mode == velmoor::renderer::PresentationMode::SkipBuffering ? Lumir::PresentationMode::SkipBuffering
                                                                     : Lumir::PresentationMode::Console;
    // Has to be set before setup runs. What is published afterwards is application_->graphicsAPI,
    // so chosen_api can name a concrete API where the config asked for Auto.
    user.graphicsAPI = requested_graphics_api(config.api_option);

    const Lumir::Application::SetupResult result = application_->setup(0);
    // Converts by number, so both SetupResult enums must keep the same values for the same
    // outcomes.
    setup_result = velmoor::renderer::SetupResult(uint32_t(result));
    chosen_api = map_graphics_api(application_->graphicsAPI);
    if (result != Lumir::Application::SetupResult::Success) {
        application_.reset();
        return;
    }

    application_->setFullScreen(config.wm_option == velmoor::renderer::WindowMode::Fullscreen);
    orvane::RenderDevice* device = application_->device.get();
    const bool positions = device->getCapabilities().sampleLocations;
    uint32_t max_msaa = 0;
    if (positions) {
        // A sample count is usable only if the colour and the depth format both support it, hence
        // the intersection of the two masks: 0b1111 and 0b0111 leave 0b0111. Without sample
        // locations the maximum stays 0.
        max_msaa = Lumir::Application::maxSupportedAntialiasing(
            device->getSampleCountsSupported(orvane::RenderFormat::R8G8B8A8_UNORM) &
            device->getSampleCountsSupported(orvane::RenderFormat::D32_FLOAT));
    }
    device_max_msaa = max_msaa;
    sample_positions_supported = positions;
    if (ui_.update_msaa_supported != nullptr) ui_.update_msaa_supported(positions);
    if (ui_.update_crt_supported != nullptr) {
        std::string why;
        const bool loads = Lumir::CrtFilter::libraryAvailable(why);
        ui_.update_crt_supported(loads, why);
    }
    if (ui_.update_hdr_status != nullptr) {
        ui_.update_hdr_status(Lumir::HdrOutput::userSettings().enabled, Lumir::HdrOutput::active());
    }
    high_precision_fb_enabled = application_->shaderLibrary->usesHDR;
    // A loader passed in through the options wins. The one made here holds on to the application's
    // texture cache, so it must not be used once the renderer has ended; texture_pack_loader_
    // merely points at it.
    if (texture_pack_loader_ == nullptr && options.load_texture_packs) {
        own_texture_pack_loader_ = std::make_unique<TextureCachePackLoader>(*application_->textureCache);
        texture_pack_loader_ = own_texture_pack_loader_.get();
    }
}

LumirContext::~LumirContext() = default;

// Returns whether the configs differ, not whether anything was applied: with no application it
// still returns true for a real change. userConfig is rewritten before updateUserConfig is told
// about it, and multisampling is updated last, only when msaa_option changed.
bool LumirContext::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    const GraphicsConfigChange change = compare_graphics_configs(old_config, new_config);
    if (!change.any) return false;
    if (application_ == nullptr) return true;
    if (change.window_mode) {
        application_->setFullScreen(new_config.wm_option == velmoor::renderer::WindowMode::Fullscreen);
    }
    set_application_user_config(application_->userConfig, new_config);
    application_->updateUserConfig(change.discard_framebuffers);
    if (change.antialiasing) application_->updateMultisampling();
    return true;
}

// Replaces the presentation mode chosen at construction; no other method here sets it back.
void LumirContext::enable_instant_present() {
    if (application_ == nullptr) return;
    application_->enhancementConfig.presentation.mode = Lumir::PresentationMode::PresentEarly;
    application_->updateEnhancementConfig();
}

// Also works without an application, and the loader it passes on may be null, as it is after
// shutdown has dropped the context's own.
void LumirContext::check_texture_pack_actions() {
    texture_packs_.check_actions(texture_pack_action_queue(), *mod_order_, texture_pack_loader_);
}

// Queued texture pack actions are handled before the list is processed, so they take effect
// between lists and not in the middle of one. The RSP state is reset before the task's microcode
// is loaded.
void LumirContext::send_dl(const velmoor::OSTask* task) {
    if (application_ == nullptr) return;
    check_texture_pack_actions();
    application_->state->rsp->reset();
    // Task addresses are masked to their low 26 bits: 0x80001000 becomes 0x1000.
    application_->interpreter->loadUCodeGBI(physical(task->ucode), physical(task->ucode_data), true);
    application_->processDisplayLists(application_->core.RDRAM, physical(task->data_ptr), 0, true);
}

void LumirContext::send_dummy_workload(uint32_t fb_address) {
    if (application_ != nullptr) application_->drawDummyWorkload(fb_address);
}

// The rate is reported only when it changes. Zero means it is not known and is remembered without
// being reported, so a sequence of 60, 0, 60 reports 60 twice.
void LumirContext::update_screen() {
    if (application_ == nullptr) return;
    const uint32_t rate = get_display_framerate();
    if (rate != last_display_refresh_rate_) {
        if (rate != 0 && ui_.update_refresh_rate != nullptr) ui_.update_refresh_rate(rate);
        last_display_refresh_rate_ = rate;
    }
    application_->updateScreen();
}

void LumirContext::shutdown() {
    // The texture cache ends with the renderer; later actions only change the sets.
    if (own_texture_pack_loader_ != nullptr) {
        // The plain pointer is cleared along with its owner, or check_texture_pack_actions would
        // pass on a dangling loader. A loader supplied by the caller stays in place.
        texture_pack_loader_ = nullptr;
        own_texture_pack_loader_.reset();
    }
    if (application_ != nullptr) application_->end();
}

uint32_t LumirContext::get_display_framerate() const {
    if (application_ == nullptr || application_->sharedQueueResources == nullptr) return 0;
    Lumir::RenderSettings& settings = application_->sharedQueueResources->settings;
    std::lock_guard lock(settings.mutex);
    return settings.displayRate;
}

// In Manual mode the downsample factor is already part of the result, so res_option 1 with
// ds_option 2 returns 4.0. In window mode the height is copied under the lock and the scale is
// computed after its release; without the shared queue resources the height is 0.
float LumirContext::get_resolution_scale() const {
    if (application_ == nullptr) return 1.0f;
    const UserConfiguration& user = application_->userConfig;
    switch (user.resolution) {
    case UserConfiguration::Resolution::Manual: return float(user.resolutionMultiplier);
    case UserConfiguration::Resolution::WindowIntegerScale: {
        uint32_t height = 0;
        if (application_->sharedQueueResources != nullptr) {
            Lumir::RenderSettings& settings = application_->sharedQueueResources->settings;
            std::lock_guard lock(settings.mutex);
            height = settings.swapChainSize.y;
        }
        return Lumir::QrvLogic::windowResolutionMultiplier(height, 240, downsample_of(user.downsampleMultiplier));
    }
    default: return 1.0f;
    }
}

uint64_t LumirContext::presented_frames() const {
    if (application_ == nullptr || application_->presentQueue == nullptr) return 0;
    return application_->presentQueue->presentedId();
}

// The result is never null, even when setup failed; the failure shows only in the context's
// setup_result.
std::unique_ptr<velmoor::renderer::RendererContext> create_lumir_context(uint8_t* rdram,
                                                                         velmoor::renderer::WindowHandle window,
                                                                         velmoor::renderer::PresentationMode mode,
                                                                         bool developer_mode) {
    LumirContext::Options options;
    options.rdram_size = ZARNET_GUEST_RW_SIZE;
    options.ui = graphics_tab_services();
    options.hooks.overlayFactory = inspector_overlay_factory();
    options.hooks.overlayBusy = [] { return Lumir::FileDialog::isOpen.load(); };
    options.load_texture_packs = true;
    return std::make_unique<LumirContext>(rdram, window, mode, developer_mode, std::move(options));
}

// Returns a copy made under the lock, so the caller may keep it while the settings change.
Lumir::uint2 LumirContext::swap_chain_size() const {
    if (application_ == nullptr || application_->sharedQueueResources == nullptr) return {};
    Lumir::RenderSettings& settings = application_->sharedQueueResources->settings;
    std::lock_guard lock(settings.mutex);
    return settings.swapChainSize;
}

// Zero means either that no context has been set up yet or that the device lacks sample locations.
uint32_t LumirMaxMSAA() { return device_max_msaa.load(); }
bool LumirSamplePositionsSupported() { return sample_positions_supported.load(); }
bool LumirHighPrecisionFBEnabled() { return high_precision_fb_enabled.load(); }

} // namespace qrv
