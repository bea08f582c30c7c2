// The CRT filter's user settings: a process-wide store the settings menu
// writes whenever the graphics settings are applied (from start-up on,
// before any renderer exists) and the filter copies on the present thread.
// An instance is the present thread's filter. It drives the shader-preset
// library (lumir_crt_library.h) opened at run time; without that library it
// says so once and declines every frame, and the present thread then draws
// with the VI renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_vi_renderer.h"
#include "lumir/qrv_logic.h"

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
    ~CrtFilter();
    CrtFilter(const CrtFilter &) = delete;
    CrtFilter &operator=(const CrtFilter &) = delete;

    // The display the next frames go to: refresh rate in hertz, v-sync, and
    // the interpolation rate (0 when frames are not interpolated).
    void setDisplayConditions(uint32_t refreshRate, bool vsync, bool interpolating, uint32_t interpolatedRate);
    // Draws the frame through the filter; false when it did not draw.
    bool render(VIRenderer &viRenderer, const RenderParams &params);
    bool beamActive() const;
    bool hasBeamFrame(uint32_t width, uint32_t height) const;
    void skipBeamRefreshes(uint32_t count);
    // Presents one beam sub-frame into the swap-chain image when a frame of
    // its size is ready; false (nothing recorded) otherwise, and the caller
    // shows black for that refresh.
    bool renderBeamSubframe(orvane::RenderCommandList *list, orvane::RenderTexture *image,
                            const orvane::RenderFramebuffer *framebuffer, uint32_t width, uint32_t height);

    // True when the filter is wanted and its main chain is usable; applies
    // changed settings first.
    bool active();
    // The settings last applied (the user's or the environment's).
    const Settings &appliedSettings() const;
    // Brings the HDR mask strength and its brightness compensation up to
    // date; every frame drawn through the main chain calls it.
    void updateHdrMask();

    // Whether the preset library the filter would open loads, with the same
    // checks (interface version, every entry point); when not, `why` gets the
    // reason the filter would print (the loader's text, the mismatched
    // version, the missing entry point). Prints nothing; a library that
    // loaded stays open, so the filter's own open later finds it loaded.
    // Any thread.
    static bool libraryAvailable(std::string &why);

    // The library file opened instead of the platform's (tests only).
    static void setLibraryFileForTesting(const std::string &fileName);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// The beam simulator's pure decisions.
namespace CrtBeam {

// "GAIN_VS_BLUR" for a ratio of display refreshes per CRT refresh.
float gainVsBlur(double ratio);
// The CRT refresh a display refresh falls in. An even whole ratio is
// nudged up so that rounding never splits a CRT refresh early.
uint64_t crtRefreshIndex(uint64_t refreshCounter, double ratio);
// The status line for a decision, without the "[qrv crt] " prefix.
std::string statusLine(const QrvLogic::BeamDecision &decision, uint32_t displayHz, bool interpolating);

// The two main-chain outputs the beam chain reads: one is scanned out
// (current), the other may hold a newer frame waiting for the next CRT
// refresh (pending).
struct Inputs {
    uint32_t current = 0;
    uint32_t pending = 0;
    bool pendingValid = false;
    bool ready = false; // `current` holds a frame

    void clear() { pendingValid = ready = false; }
    // The input the next frame is drawn into: never the one being scanned
    // out once a frame is shown.
    uint32_t writeTarget() const { return pendingValid ? pending : (ready ? 1 - current : current); }
    void written(uint32_t input);
    // A beam present at CRT refresh `index`; the pending frame is switched
    // in when a new CRT refresh begins.
    void refresh(uint64_t index);
    uint64_t lastRefresh = ~0ull;
};

} // namespace CrtBeam

} // namespace Lumir
