// The CRT filter's user settings: a process-wide store the settings menu
// writes whenever the graphics settings are applied (from start-up on,
// before any renderer exists) and the filter copies on the present thread.
// An instance is the present thread's filter: the shader-preset library is
// not present on this platform, so it never draws and its beam simulation
// is never active; the present thread then draws with the VI renderer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_vi_renderer.h"

namespace Lumir {

class CrtFilter {
public:
    struct Settings {
        bool enabled = false;
        std::string preset;             // preset name or path
        int32_t sourceWidthScale = 1;   // multiplier of the source picture's width
        std::vector<std::pair<std::string, float>> parameters; // set after every change, in order
        bool beam = false;
    };

    // Copies the settings and moves the version on. Any thread.
    static void setUserSettings(const Settings &settings);
    static Settings userSettings();
    // 0 until the first setUserSettings; the filter applies a version once.
    static uint64_t userSettingsVersion();

    // What one filtered frame draws into.
    struct RenderParams {
        orvane::RenderCommandList *commandList = nullptr;
        orvane::RenderTexture *image = nullptr; // the acquired swap-chain image
        orvane::RenderFramebuffer *framebuffer = nullptr;
        const VIRenderer::RenderParams *viParams = nullptr;
    };

    CrtFilter(orvane::RenderInterface *renderInterface, orvane::RenderDevice *device,
              orvane::RenderShaderFormat shaderFormat);
    CrtFilter(const CrtFilter &) = delete;
    CrtFilter &operator=(const CrtFilter &) = delete;

    // The display the next frames go to: refresh rate in hertz, v-sync, and
    // the interpolation rate (0 when frames are not interpolated).
    void setDisplayConditions(uint32_t refreshRate, bool vsync, bool interpolating, uint32_t interpolatedRate);
    // Draws the frame through the filter; false when it did not draw.
    bool render(VIRenderer &viRenderer, const RenderParams &params);
    bool beamActive() const { return false; }
    bool hasBeamFrame(uint32_t width, uint32_t height) const;
    void skipBeamRefreshes(uint32_t count);

private:
    orvane::RenderDevice *device = nullptr;
    orvane::RenderShaderFormat shaderFormat = orvane::RenderShaderFormat::UNKNOWN;
    uint32_t refreshRate = 0;
    bool vsync = false;
    bool interpolating = false;
    uint32_t interpolatedRate = 0;
};

} // namespace Lumir
