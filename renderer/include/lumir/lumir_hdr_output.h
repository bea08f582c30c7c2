// HDR output state, process-wide: the user's HDR settings, what the display
// reported, whether the swap chain runs in the extended format, the CRT
// filter's facts, and the paper-white level chosen from all of them.
#pragma once

#include <cstdint>

#include "lumir/qrv_logic.h"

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
};

} // namespace Lumir
