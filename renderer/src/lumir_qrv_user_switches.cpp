#include "lumir/lumir_qrv_user_switches.h"

#include <algorithm>

namespace Lumir {

namespace {
std::atomic<bool> raytracingEnabled{false};
std::atomic<uint32_t> raytracingQuality{1};
} // namespace

std::atomic<bool> QrvTextureEdges::flag{false};

void QrvRaytracer::setUserSettings(bool enabled, uint32_t quality) {
    raytracingEnabled = enabled;
    raytracingQuality = std::min<uint32_t>(quality, 3);
}

bool QrvRaytracer::userEnabled() { return raytracingEnabled.load(); }
uint32_t QrvRaytracer::userQuality() { return raytracingQuality.load(); }

} // namespace Lumir
