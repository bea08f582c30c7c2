// The library of fixed pipelines built from the embedded GPU programs.
//
// The application creates it once after the device: `setupCommonShaders`
// builds the twenty samplers and every pipeline that does not depend on the
// sample count, `setupMultisamplingShaders` the ones that do (run again
// whenever the multisampling setting changes; each entry it builds replaces
// the previous object). Afterwards the library is read-only and read by
// every render thread without a lock; users borrow raw pointers to its
// pipelines, layouts and samplers and must not outlive it.
//
// The library checks nothing: shader and pipeline creation report their own
// failures and an entry keeps whatever object was returned. Raster programs
// are embedded with the others but their pipelines are built by the raster
// shader cache and the ubershader.
#pragma once

#include <memory>

#include "lumir/lumir_descriptor_sets.h"
#include "orvane/render_interface.h"

namespace Lumir {

// Colour and depth formats of render targets (and of the pipelines that
// draw into them).
orvane::RenderFormat colorBufferFormat(bool usesHDR);
orvane::RenderFormat depthBufferFormat();

// Ten samplers of one filter; the first word of each name is the U address
// mode, the second the V mode.
struct SamplerSet {
    static constexpr uint32_t Count = 10;
    std::unique_ptr<orvane::RenderSampler> wrapWrap, wrapMirror, wrapClamp, mirrorWrap, mirrorMirror, mirrorClamp,
        clampWrap, clampMirror, clampClamp, borderBorder;
    // The samplers in the order above.
    const orvane::RenderSampler *at(uint32_t index) const;
    std::unique_ptr<orvane::RenderSampler> &slot(uint32_t index);
};

struct SamplerLibrary {
    SamplerSet linear;  // anisotropic linear filtering
    SamplerSet nearest; // nearest filtering, anisotropy off
};

class ShaderLibrary {
public:
    struct Entry {
        std::unique_ptr<orvane::RenderPipeline> pipeline;
        std::unique_ptr<orvane::RenderPipelineLayout> pipelineLayout;
    };

    SamplerLibrary samplerLibrary;
    bool usesHDR;
    bool usesHardwareResolve;

    // Built by setupCommonShaders.
    Entry bicubicScaling, boxFilter, compose, idle, fbChangesClear, fbReadAnyChanges, fbReadAnyFull, fbReinterpret,
        fbWriteColor, fbWriteDepth, fbWriteDepthMS, gaussianFilter, histogramAverage, histogramClear, histogramSet,
        luminanceHistogram, rspModify, rspProcess, rspSmoothNormal, rspWorld, textureCopy, textureDecode;
    Entry videoInterfaceNearest, videoInterfaceLinear, videoInterfacePixel, videoInterfaceBox,
        videoInterfaceLinearHDR, videoInterfacePixelHDR, videoInterfaceHDRCompose, videoInterfaceNearestHDR;
    // Built by setupMultisamplingShaders. The MS copies and textureResolve
    // exist only for 2, 4 or 8 samples; another count leaves what an
    // earlier count built.
    Entry fbChangesDrawColor, fbChangesDrawDepth, rtCopyDepthToColor, rtCopyDepthToColorMS, rtCopyColorToDepth,
        rtCopyColorToDepthMS, postProcess, debug, rspVertexTestZ, rspVertexTestZMS, textureResolve;

    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    // Pipelines and layouts first, then the samplers their layouts name.
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary &) = delete;
    ShaderLibrary &operator=(const ShaderLibrary &) = delete;

    void setupCommonShaders(orvane::RenderInterface *renderInterface, orvane::RenderDevice *device);
    void setupMultisamplingShaders(orvane::RenderInterface *renderInterface, orvane::RenderDevice *device,
                                   const orvane::RenderMultisampling &multisampling);

private:
    void destroyEntries();
};

} // namespace Lumir
