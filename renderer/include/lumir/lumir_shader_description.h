// The pipeline description of a draw call: the two colour-combiner words,
// the two other-mode words and the render flags, laid out as the raster
// programs' `RenderParams`. Raster pipelines are cached by its hash.
#pragma once

#include <cstdint>
#include <string>

#include "lumir/lumir_interop.h"

namespace Lumir {

struct ShaderDescription {
    interop::ColorCombiner colorCombiner; // ccL, ccH
    interop::OtherMode otherMode;         // omL, omH
    uint32_t flags = 0;

    // XXH3-64 (seed 0) of the 20 bytes.
    uint64_t hash() const;
    // The description as the assignments of a shader's `RenderParams rp`,
    // for the developer tools' shader dumps.
    std::string toShader() const;

    // Render flag bits that choose fixed-function state or programs.
    static constexpr uint32_t FlagDepthClamp = 1u << 1;
    static constexpr uint32_t FlagCulling = 1u << 2;
    static constexpr uint32_t FlagSmoothShading = 1u << 3;
    static constexpr uint32_t FlagHDR = 1u << 29;
};
static_assert(sizeof(ShaderDescription) == sizeof(interop::RenderParams));

} // namespace Lumir
