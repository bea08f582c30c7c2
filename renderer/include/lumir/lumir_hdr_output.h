// HDR output state, process-wide: the user's HDR settings, what the display
// reported, whether the swap chain runs in the extended format, the CRT
// filter's facts, and the paper-white level chosen from all of them.
#pragma once

#include <cstdint>
#include <memory>

#include "lumir/qrv_logic.h"
#include "orvane/render_interface.h"

namespace Lumir {

class HdrOutput {
public:
    struct Settings {
        bool enabled = false;
        QrvLogic::HdrPicture pictureMode = QrvLogic::HdrPicture::Auto;
        float customNits = 200.0f;
    };

    struct DisplayInfo {
        bool hdrEnabled = false;
        float peakNits = 0.0f;
        float fullFrameNits = 0.0f;
        float sdrWhiteNits = 0.0f;
    };

    struct Status {
        bool active = false;
        float peakNits = 0.0f;
        float fullFrameNits = 0.0f;
        float sdrWhiteNits = 0.0f;
        QrvLogic::HdrCrt crt;
        float paperWhiteNits = 200.0f;
    };

    static void setUserSettings(const Settings &settings);
    // The stored settings; "QRV_HDR" set overrides enabled ("0" off, else on).
    static Settings userSettings();
    // No display query on this platform: HDR only when "QRV_HDR" is "force".
    static DisplayInfo queryDisplay(void *window);
    static void setActive(bool active, const DisplayInfo &info);
    static void setCrtState(const QrvLogic::HdrCrt &crt);
    static Status status();
    static bool active();
    static float peakNits();
    static float paperWhiteNits();
    // Paper white over the 80-nit SDR reference white.
    static float sdrScale();
    // RGBA16 float while active, else BGRA8 unorm.
    static orvane::RenderFormat swapChainFormat();
    // The set-up's activation: off first; with HDR enabled and reported by
    // the display, a chain of the extended format and colour space is asked
    // for, else (or when the window refuses it) one of the standard format;
    // active when the extended colour space was taken. Null when no chain
    // could be made at all.
    static std::unique_ptr<orvane::RenderSwapChain> createSwapChain(orvane::RenderCommandQueue *queue,
                                                                    orvane::RenderSwapChainDesc desc);
};

} // namespace Lumir
