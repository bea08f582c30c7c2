// The user's ray-tracing and 2D-texture-edge switches: process-wide atomics
// the settings menu sets from start-up on and the renderer reads each frame.
#pragma once

#include <atomic>
#include <cstdint>

namespace Lumir {

class QrvRaytracer {
public:
    // Quality 0 Performance .. 3 Ultra; higher values become 3.
    static void setUserSettings(bool enabled, uint32_t quality);
    static bool userEnabled();
    static uint32_t userQuality();
    // No ray-tracing backend runs on this platform: the switch is stored and
    // reported unsupported.
    static bool supported() { return false; }
};

struct QrvTextureEdges {
    // True: 2D textures get smoothed texel edges from the next framebuffer reset.
    static std::atomic<bool> flag;
};

} // namespace Lumir
