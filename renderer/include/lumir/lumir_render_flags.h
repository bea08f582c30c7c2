// Per-call facts the end of a frame works out for the raster programs: what
// the blender does with the framebuffer colour, and the 32-bit render flags
// that select the program's paths.
#pragma once

#include <cstdint>

#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_interop.h"
#include "lumir/lumir_user_configuration.h"

namespace Lumir {

struct BlenderCycle {
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};

struct BlenderAnalysis {
    uint32_t cyclesUsed = 0;
    bool simple = true;
    // 0 none, 1 both cycles blend pixel over memory by pixel alpha, 2 only
    // the first cycle's alpha input may vary.
    uint32_t approximation = 0;
    BlenderCycle cycles[2];
};

BlenderAnalysis analyzeBlender(const interop::OtherMode &otherMode);

struct RenderFlagInputs {
    const DrawCall *call = nullptr;
    // The call's RDP tiles, `tileCount` of them (may be null when none).
    const interop::RDPTile *tiles = nullptr;
    uint32_t tileCount = 0;
    bool rectangleProjection = false;
    bool usesViewport = false;
    bool anyTileExceedsTMEM = false;
    bool threePointFiltering = true;
    UserConfiguration::Upscale2D upscale2D = UserConfiguration::Upscale2D::ScaledOnly;
    bool enhancementScaleLOD = false;
    bool hdr = false;
    uint32_t sampleCountLog2 = 0;
};

uint32_t computeRenderFlags(const RenderFlagInputs &inputs, const BlenderAnalysis &blender);

} // namespace Lumir
