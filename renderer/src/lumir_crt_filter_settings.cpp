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

} // namespace Lumir
