// The developer debugger's per-frame settings as the draw path reads them.
// Workloads and presents carry copies taken when they are closed, so the
// render thread never reads the inspector while the user changes it.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"

namespace Lumir {

struct DebuggerRenderer {
    int32_t framebufferIndex = -1;   // "View Framebuffer": -1 draws every pair
    int32_t drawCallIndex = -1;      // "View Draw Call": -1 draws every call
    uint32_t framebufferAddress = 0; // RDRAM address of the chosen framebuffer
    // "Interpolation Weight": the weight a repeated workload is drawn at,
    // 0 (previous game frame) to 1 (current).
    float interpolationWeight = 1.0f;
};

// The debugger's free camera.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t sceneIndex = 0;
    float4x4 viewMatrix = float4x4::identity();
    float4x4 projMatrix = float4x4::identity();
};

} // namespace Lumir
