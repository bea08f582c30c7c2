// Drawing a frame's pairs at its end and writing them back into RDRAM.
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"

namespace Lumir {

void State::renderPairsToRAM(Workload &w, uint32_t &loadCursor, uint32_t &tileCursor) {
    external.textureCache->incrementLock();
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        fullSyncFramebufferPairTiles(w, w.fbPairs[p], loadCursor, tileCursor);
    }
}

void State::updateMultisampling() {
    const UserConfiguration defaults;
    const UserConfiguration &user = external.userConfig != nullptr ? *external.userConfig : defaults;
    const bool locations = external.device != nullptr && external.device->getCapabilities().sampleLocations;
    const orvane::RenderMultisampling multisampling =
        RasterShader::generateMultisamplingPattern(user.msaaSampleCount(), locations);
    if (external.renderFramebufferManager != nullptr) external.renderFramebufferManager->destroyAll();
    if (external.renderTargetManager != nullptr) {
        external.renderTargetManager->destroyAll();
        external.renderTargetManager->setMultisampling(multisampling);
    }
    dummyDepthTarget.reset();
    if (external.framebufferRenderer != nullptr) external.framebufferRenderer->updateMultisampling();
    const uint32_t samples =
        external.renderTargetManager != nullptr ? external.renderTargetManager->multisampling.sampleCount : 1;
    switch (samples) {
    case 1: renderFlagSampleCount = 0; break;
    case 2: renderFlagSampleCount = 1; break;
    case 4: renderFlagSampleCount = 2; break;
    case 8: renderFlagSampleCount = 3; break;
    default: break;
    }
}

} // namespace Lumir
