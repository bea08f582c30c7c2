/*
 * Chooses between an scRGB and an 8-bit SDR swap chain and maintains the paper white level that
 * goes with the choice. createSwapChain tries HDR if the settings and display allow it, falls back
 * to SDR, and records the outcome through setActive. Changes to settings, display or CRT state are
 * stored under one mutex and lead to the same paper white calculation. The small getters read
 * atomics and take no lock.
 */
#include "lumir/lumir_hdr_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Lumir {

namespace {

// Guards the three plain structs below. It is not recursive, so updatePaperWhite, which runs with
// it held, must not call status() or userSettings().
std::mutex settingsMutex;
HdrOutput::Settings userSettingsValue;
QrvLogic::HdrDisplay displayFacts;
QrvLogic::HdrCrt crtFacts{false, 0.3f, false};
std::atomic<bool> activeFlag{false};
std::atomic<float> peakNitsValue{0.0f};
std::atomic<float> paperWhiteValue{200.0f};

// Called with settingsMutex held.
void updatePaperWhite() {
    float nits = QrvLogic::hdrPaperWhite(userSettingsValue.pictureMode, userSettingsValue.customNits, displayFacts,
                                         crtFacts);
    // The override beats the computed level and is read again on each update. Text that is not a
    // number parses as 0 and is clamped to 80.
    if (const char *paper = std::getenv("QRV_HDR_PAPER"); paper != nullptr) {
        nits = std::clamp(static_cast<float>(std::atof(paper)), 80.0f, 1000.0f);
    }
    // Changes of half a nit or less are dropped: at 200.0, a result of 200.4 leaves the old value.
    // The comparison is with the stored value, so slow drift still gets through once it adds up.
    if (std::fabs(nits - paperWhiteValue.load()) > 0.5f) {
        paperWhiteValue.exchange(nits);
        if (activeFlag.load()) {
            std::fprintf(stderr, "[qrv hdr] Paper white %.0f nits (picture %u, CRT %s, beam %s).\n", nits,
                         static_cast<unsigned>(userSettingsValue.pictureMode), crtFacts.crtOn ? "on" : "off",
                         crtFacts.beam ? "on" : "off");
        }
    }
}

} // namespace

void HdrOutput::setUserSettings(const Settings &settings) {
    std::lock_guard lock(settingsMutex);
    userSettingsValue = settings;
    updatePaperWhite();
}

// Applies the environment override to a copy, so the stored settings keep what the user chose.
HdrOutput::Settings HdrOutput::userSettings() {
    Settings settings;
    {
        std::lock_guard lock(settingsMutex);
        settings = userSettingsValue;
    }
    if (const char *env = std::getenv("QRV_HDR"); env != nullptr) {
        // Only the exact text 0 disables HDR; 1, force and even off enable it.
        settings.enabled = std::strcmp(env, "0") != 0;
    }
    return settings;
}

// Reports HDR only when QRV_HDR is exactly force; the other fields keep the DisplayInfo defaults.
HdrOutput::DisplayInfo HdrOutput::queryDisplay(void *) {
    DisplayInfo info;
    const char *env = std::getenv("QRV_HDR");
    info.hdrEnabled = env != nullptr && std::strcmp(env, "force") == 0;
    return info;
}

void HdrOutput::setActive(bool active, const DisplayInfo &info) {
    std::lock_guard lock(settingsMutex);
    // Stored before updatePaperWhite runs, because that function logs only while the flag is set.
    activeFlag = active;
    peakNitsValue = info.peakNits;
    displayFacts = {info.peakNits, info.fullFrameNits, info.sdrWhiteNits};
    updatePaperWhite();
}

void HdrOutput::setCrtState(const QrvLogic::HdrCrt &crt) {
    std::lock_guard lock(settingsMutex);
    // Unchanged state returns early, which spares the environment lookup and recalculation on
    // repeated calls.
    if (crt.crtOn == crtFacts.crtOn && crt.beam == crtFacts.beam &&
        std::fabs(crt.maskStrength - crtFacts.maskStrength) < 0.0001f) {
        return;
    }
    crtFacts = crt;
    updatePaperWhite();
}

// Reads everything under the lock, so the figures belong to the same update.
HdrOutput::Status HdrOutput::status() {
    std::lock_guard lock(settingsMutex);
    return {activeFlag.load(), displayFacts.peakNits, displayFacts.fullFrameNits, displayFacts.sdrWhiteNits,
            crtFacts, paperWhiteValue.load()};
}

bool HdrOutput::active() { return activeFlag.load(); }
float HdrOutput::peakNits() { return peakNitsValue.load(); }
float HdrOutput::paperWhiteNits() { return paperWhiteValue.load(); }
// In scRGB a value of 1.0 stands for 80 nits, so a paper white of 200 gives a scale of 2.5.
float HdrOutput::sdrScale() { return paperWhiteValue.load() / 80.0f; }

orvane::RenderFormat HdrOutput::swapChainFormat() {
    return activeFlag.load() ? orvane::RenderFormat::R16G16B16A16_FLOAT : orvane::RenderFormat::B8G8R8A8_UNORM;
}

std::unique_ptr<orvane::RenderSwapChain> HdrOutput::createSwapChain(orvane::RenderCommandQueue *queue,
                                                                    orvane::RenderSwapChainDesc desc) {
    // Drops the previous chain's HDR state first, so active() is false while the new one is being
    // created.
    setActive(false, DisplayInfo{});
    DisplayInfo info;
    std::unique_ptr<orvane::RenderSwapChain> chain;
    if (userSettings().enabled) {
        info = queryDisplay(desc.renderWindow.window);
        if (info.hdrEnabled) {
            desc.format = orvane::RenderFormat::R16G16B16A16_FLOAT;
            desc.colorSpace = orvane::RenderSwapChainColorSpace::EXTENDED_SCRGB;
            chain = queue->createSwapChain(desc);
        } else {
            std::fprintf(stderr,
                         "[qrv hdr] HDR output is enabled but HDR is off in the display settings (reported peak %.0f "
                         "nits); using SDR.\n",
                         info.peakNits);
        }
    }
    // Tests the colour space the chain really has, since a request for scRGB may not be honoured.
    const bool extended =
        chain != nullptr && chain->getColorSpace() == orvane::RenderSwapChainColorSpace::EXTENDED_SCRGB;
    if (!extended) {
        // Releases a rejected chain before the second attempt on the same window. The format and
        // colour space must then be set back, because the HDR attempt changed them in desc.
        chain.reset();
        desc.format = orvane::RenderFormat::B8G8R8A8_UNORM;
        desc.colorSpace = orvane::RenderSwapChainColorSpace::STANDARD;
        chain = queue->createSwapChain(desc);
    }
    setActive(extended, info);
    if (extended) {
        // status() takes the mutex itself, which works here because setActive has already released
        // it.
        const Status s = status();
        std::fprintf(stderr,
                     "[qrv hdr] HDR output active (scRGB), paper white %.0f nits (display SDR white %.0f), display "
                     "peak %.0f nits (full frame %.0f).\n",
                     s.paperWhiteNits, s.sdrWhiteNits, s.peakNits, s.fullFrameNits);
    }
    return chain;
}

} // namespace Lumir
