#include "lumir/lumir_crt_filter_settings.h"

#include <mutex>

namespace Lumir {

namespace {
std::mutex crtSettingsMutex;
CrtFilter::Settings crtSettings;
uint64_t crtSettingsVersion = 0;
} // namespace

void CrtFilter::setUserSettings(const Settings &settings) {
    std::lock_guard lock(crtSettingsMutex);
    crtSettings = settings;
    crtSettingsVersion++;
}

CrtFilter::Settings CrtFilter::userSettings() {
    std::lock_guard lock(crtSettingsMutex);
    return crtSettings;
}

uint64_t CrtFilter::userSettingsVersion() {
    std::lock_guard lock(crtSettingsMutex);
    return crtSettingsVersion;
}

CrtFilter::CrtFilter(orvane::RenderInterface *, orvane::RenderDevice *d, orvane::RenderShaderFormat format)
    : device(d), shaderFormat(format) {}

void CrtFilter::setDisplayConditions(uint32_t rate, bool v, bool interp, uint32_t interpRate) {
    refreshRate = rate;
    vsync = v;
    interpolating = interp;
    interpolatedRate = interpRate;
}

bool CrtFilter::render(VIRenderer &, const RenderParams &) { return false; }

bool CrtFilter::hasBeamFrame(uint32_t, uint32_t) const { return false; }

void CrtFilter::skipBeamRefreshes(uint32_t) {}

} // namespace Lumir
