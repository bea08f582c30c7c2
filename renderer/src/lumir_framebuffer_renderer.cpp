// The framebuffer renderer: frame set-up, descriptor sets and recording.
// Building a pair's draws is in lumir_framebuffer_renderer_draws.cpp.
#include "lumir/lumir_framebuffer_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_trace.h"

namespace Lumir {

namespace RenderBarrierStage = orvane::RenderBarrierStage;
using orvane::RenderBufferBarrier;
using orvane::RenderTextureBarrier;
using orvane::RenderTextureLayout;
namespace RenderBufferFlag = orvane::RenderBufferFlag;
namespace RenderTextureFlag = orvane::RenderTextureFlag;

namespace {

// Scratch list of the start barriers, reused by every pair of the thread.
thread_local std::vector<RenderTextureBarrier> startBarriers;

orvane::RenderBufferStructuredView structured(uint32_t stride) { return {stride, 0}; }

} // namespace

// The device comes from the worker, which is kept as a raw pointer, as is the library, so both
// must outlive the renderer. The common set is built from the library's samplers, and the texture
// slot capacity is fixed here for the renderer's whole life.
FramebufferRenderer::FramebufferRenderer(RenderWorker *worker, bool rtEnabled, UserConfiguration::GraphicsAPI api,
                                         const ShaderLibrary *library, RaytracerFactory raytracerFactory)
    : worker(worker), shaderLibrary(library), device(worker->device), trace(traceSwitchSet()) {
    uploader = std::make_unique<BufferUploader>(device);
    const bool raytracing = device->getCapabilities().raytracing;
    commonSet = std::make_unique<FramebufferRendererDescriptorCommonSet>(library->samplerLibrary, raytracing, device);
    textureSlotCapacity = FramebufferRendererDescriptorTextureSet::capacity(device);
    // The add-on exists whatever the device can do: without ray tracing it
    // still tracks venues, keeps the light presets and serves its editor,
    // and only its passes stay off.
    if (rtEnabled && raytracerFactory) {
        // The factory is told the API as a number: 1 for D3D12 and 2 for any other choice.
        raytracer = raytracerFactory(worker, api == UserConfiguration::GraphicsAPI::D3D12 ? 1u : 2u);
    }
    // Strides of the three vertex streams: 16, 8 and 16 bytes. Both kinds of vertex views in
    // submitRasterScene are bound with these same slots, so their buffers have to share this
    // layout.
    const orvane::RenderInputSlot slots[3] = {{0, 16}, {1, 8}, {2, 16}};
    std::copy(std::begin(slots), std::end(slots), inputSlots);
}

FramebufferRenderer::~FramebufferRenderer() {
    // The uploader's thread may still read the per-frame lists.
    uploader->wait();
}

// A set variable overrides the setting in both directions, and only its first character counts:
// "1" and "10" give 1, while "0" and "true" give 0. The setting decides only when the variable is
// absent.
uint32_t FramebufferRenderer::smooth2DEdges(const char *variable, bool setting) {
    if (variable == nullptr) return setting ? 1 : 0;
    return variable[0] == '1' ? 1 : 0;
}

// Starts a frame by emptying the lists that the pairs fill. The uploader is given pointers into
// renderIndices and frameParams by endFramebuffers, so waitForUploaders has to come before this,
// or its thread could read a list while it is being cleared.
void FramebufferRenderer::resetFramebuffers(RenderWorker *frameWorker, bool viewUbershaders, float ditherNoiseStrength,
                                            const orvane::RenderMultisampling &multisampling) {
    instances.clear();
    renderIndices.clear();
    clearPhases.clear();
    clearRects.clear();
    if (raytracer != nullptr) raytracer->reset();
    // Read once per process, at the first call; changing the variable afterwards has no effect.
    // The setting is still looked at each frame.
    static const char *const smoothVariable = std::getenv("QRV_SMOOTH_2D");
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    frameParams.qrvSmooth2DEdges = smooth2DEdges(smoothVariable, smooth2DEdgesSetting);
    framebufferCountInFrame = 0;
    testZOutputStart = 0;
    createDummies(frameWorker, multisampling);
}

// Makes only the dummies that are missing. An existing colour or depth dummy is not compared with
// the requested sample count, so a change of multisampling must go through updateMultisampling
// first, which drops them.
void FramebufferRenderer::createDummies(RenderWorker *frameWorker, const orvane::RenderMultisampling &multisampling) {
    orvane::RenderDevice *dev = frameWorker->device;
    if (colorDummy == nullptr) {
        auto desc = orvane::RenderTextureDesc::Texture2D(4, 4, 1, colorBufferFormat(shaderLibrary->usesHDR),
                                                         RenderTextureFlag::RENDER_TARGET);
        desc.multisampling = multisampling;
        colorDummy = dev->createTexture(desc);
        colorDummy->setName("Framebuffer Renderer Color Dummy");
        colorDummyView = colorDummy->createTextureView({});
        // A new texture has not yet been moved to a readable layout; the cleared flag makes the
        // next recordSetup record that barrier.
        colorDummyReady = false;
    }
    if (depthDummy == nullptr) {
        auto desc = orvane::RenderTextureDesc::Texture2D(4, 4, 1, depthBufferFormat(), RenderTextureFlag::DEPTH_TARGET);
        desc.multisampling = multisampling;
        depthDummy = dev->createTexture(desc);
        depthDummy->setName("Framebuffer Renderer Depth Dummy");
        depthDummyView = depthDummy->createTextureView({});
        depthDummyReady = false;
    }
    multisampled = multisampling.sampleCount > 1;
    // Fillers of the texture arrays' empty slots: one of each kind the
    // raster programs read.
    if (textureDummy == nullptr) {
        textureDummy = dev->createTexture(
            orvane::RenderTextureDesc::Texture2D(1, 1, 1, orvane::RenderFormat::R8G8B8A8_UNORM));
        textureDummy->setName("Framebuffer Renderer Texture Dummy");
        orvane::RenderTextureDesc desc;
        // Shaped like the raw texel data it replaces: a one-dimensional texture of 4096 unsigned
        // bytes, since the tmem array needs a filler of its own kind, separate from the colour
        // image above.
        desc.dimension = orvane::RenderTextureDimension::TEXTURE_1D;
        desc.width = 4096;
        desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
        desc.format = orvane::RenderFormat::R8_UINT;
        tmemDummy = dev->createTexture(desc);
        tmemDummy->setName("Framebuffer Renderer TMEM Dummy");
        slotDummiesReady = false;
    }
}

// Each view goes before the texture it looks at. Only the two dummies made with a sample count are
// dropped; the slot fillers are single-sampled and remain valid. The next createDummies builds the
// pair again.
void FramebufferRenderer::updateMultisampling() {
    colorDummyView.reset();
    colorDummy.reset();
    depthDummyView.reset();
    depthDummy.reset();
}

// Takes a snapshot of the cache's slot table, so that the rest of the frame can work without
// holding the lock. The entries are raw pointers: the cache must keep those textures alive while
// the frame uses them.
void FramebufferRenderer::updateTextureCache(TextureCache *cache) {
    {
        std::lock_guard lock(cache->textureMapMutex);
        const TextureMap &map = cache->textureMap;
        const size_t slots = map.textures.size();
        textures.resize(slots);
        // The replacement list of the map may be shorter than its texture list; slots beyond its
        // end stay null, which bindSlot takes as no replacement.
        replacementTextures.assign(slots, nullptr);
        for (size_t i = 0; i < slots; i++) {
            textures[i] = map.textures[i].get();
            if (i < map.replacementTextures.size()) replacementTextures[i] = map.replacementTextures[i];
        }
        textureVersions.assign(map.versions.begin(), map.versions.end());
        textureVersions.resize(slots, 0);
        freeTextureIndices.assign(map.freeSpaces.begin(), map.freeSpaces.end());
        // Starts at the number of cache slots and grows as nextTextureIndex hands out slots beyond
        // them, so later in the frame it can exceed textures.size().
        textureCount = uint32_t(slots);
        textureCacheGeneration = map.globalVersion;
    }
    useReplacements = true;
    // The extra bindings hold indices taken from the previous snapshot's free slots. They lose
    // their meaning with the new free list, so this must run before the frame asks for any extra
    // index.
    extraTextureBindings.clear();
    extraTextureBarriers.clear();
}

// Free cache slots are used up before the range is extended. With 100 slots of which 7 and 9 are
// free, successive calls return 9, 7, 100 and 101. Only the local copy of the free list shrinks;
// the cache does not learn of these loans.
uint32_t FramebufferRenderer::nextTextureIndex() {
    if (!freeTextureIndices.empty()) {
        const uint32_t index = freeTextureIndices.back();
        freeTextureIndices.pop_back();
        return index;
    }
    return textureCount++;
}

// Each call takes a new slot, even for a copy that already has one. The binding is written later
// by updateShaderDescriptorSet and the barrier is recorded by recordSetup, so the index must be
// requested before both run.
uint32_t FramebufferRenderer::getTextureIndex(const FramebufferManager::TileCopy &copy) {
    const uint32_t index = nextTextureIndex();
    extraTextureBindings.push_back({copy.texture.get(), index, nullptr});
    extraTextureBarriers.push_back({copy.texture.get(), RenderTextureLayout::SHADER_READ});
    return index;
}

// No barrier is queued here, unlike for a tile copy: a target may still be drawn to before it is
// sampled, so recordFramebuffer makes the transition for the targets in the record's
// sampledTargets.
uint32_t FramebufferRenderer::getTextureIndex(RenderTarget *target) {
    const uint32_t index = nextTextureIndex();
    extraTextureBindings.push_back({target->getResolvedTexture(), index, target->getResolvedTextureView()});
    return index;
}

// Fills out[i] for tiles[i]. An entry is left untouched when its tile is invalid or its tile copy
// cannot be found, and the upper flag bits are carried over, so the caller has to initialise the
// output beforehand.
void FramebufferRenderer::createGPUTiles(const DrawCallTile *tiles, uint32_t count, interop::GPUTile *out,
                                         const FramebufferManager *manager, TextureCache *cache,
                                         uint64_t submissionFrame) {
    // Slots the arrays cannot hold are drawn with the dummy slot.
    const uint32_t dummySlot = textureSlotCapacity - 1;
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile &tile = tiles[i];
        if (!tile.valid) continue;
        interop::GPUTile &gpu = out[i];
        if (tile.tileCopyUsed) {
            if (manager == nullptr) continue;
            auto it = manager->tileCopies.find(tile.tmemHashOrID);
            if (it == manager->tileCopies.end() || it->second.texture == nullptr) continue;
            const FramebufferManager::TileCopy &copy = it->second;
            // Ratio of the copy's real size to the tile's size: a copy 640 wide for a tile 320
            // wide gives 2.0. The lower bound of 1 keeps a zero tile size from dividing by zero.
            gpu.tcScale = {float(copy.usedWidth) / float(std::max<uint16_t>(tile.tileCopyWidth, 1)),
                           float(copy.usedHeight) / float(std::max<uint16_t>(tile.tileCopyHeight, 1))};
            gpu.ulScale = {copy.ulScaleS ? gpu.tcScale.x : 1.0f, copy.ulScaleT ? gpu.tcScale.y : 1.0f};
            gpu.texelShift = {copy.texelShift[0], copy.texelShift[1]};
            gpu.texelMask = {copy.texelMask[0], copy.texelMask[1]};
            gpu.textureIndex = getTextureIndex(copy);
            gpu.textureDimensions = {float(copy.textureWidth), float(copy.textureHeight), 1.0f};
            // The exclusive-or flips the three lowest bits. A plain copy gives 1 ^ 7 = 6 and a
            // reinterpreted one 3 ^ 7 = 4, so bit 0 ends up clear and bit 1 tells the two apart.
            // Bits 5 to 7 keep their earlier value.
            const uint32_t copyFlags = (uint32_t(tile.tileCopyUsed) | uint32_t(tile.reinterpretTile) << 1) ^ 7u;
            gpu.flags = (gpu.flags & ~0xFFu) | (gpu.flags & 0xE0u) | (copyFlags & 0x1Fu);
        } else {
            // These defaults stand when there is no cache: slot 0, unit scale and zero dimensions.
            uint32_t index = 0;
            float2 scale{1.0f, 1.0f};
            float3 dimensions{};
            bool replaced = false, hasMipmaps = false, shiftHalf = false;
            if (cache != nullptr) {
                cache->useTexture(tile.tmemHashOrID, submissionFrame, index, scale, dimensions, replaced, hasMipmaps,
                                  shiftHalf);
            }
            gpu.tcScale = scale;
            gpu.ulScale = scale;
            gpu.texelShift = {0, 0};
            gpu.texelMask = {0xFFFFFFFFu, 0xFFFFFFFFu};
            gpu.textureIndex = index;
            gpu.textureDimensions = dimensions;
            // Only bits 6 and 7 of the low byte survive; the others are rebuilt. A replaced
            // texture with mipmaps adds 0x02 and 0x10, giving 0x12. Being replaced takes
            // precedence over exceeding TMEM, so those two bits are not set together.
            uint32_t low = (gpu.flags & 0xC0u);
            if (replaced) low |= 1u << 1;
            else if (tile.exceedsTMEM) low |= 1u << 3;
            if (hasMipmaps) low |= 1u << 4;
            if (shiftHalf) low |= 1u << 5;
            gpu.flags = (gpu.flags & ~0xFFu) | low;
        }
        // With a capacity of 1024, index 1023 is the dummy slot and anything from there up is
        // folded onto it. updateShaderDescriptorSet stops below that slot, so it keeps the filler
        // it got at creation.
        if (gpu.textureIndex >= dummySlot) {
            gpu.textureIndex = dummySlot;
        }
    }
}

// Submits the uploads before touching the descriptor sets, because those sets take the GPU buffers
// out of the same buffer pairs. All calls that add render indices or texture slots for the frame
// must be done by now.
void FramebufferRenderer::endFramebuffers(RenderWorker *frameWorker, const DrawBuffers *draw,
                                          const OutputBuffers *output, bool) {
    BufferUploader::Upload uploads[2];
    // The upload points straight at the vector's storage. Adding to renderIndices before the
    // uploader has finished could reallocate it under the reading thread.
    uploads[0].data = renderIndices.data();
    uploads[0].begin = 0;
    uploads[0].end = renderIndices.size();
    uploads[0].stride = sizeof(interop::RenderIndices);
    uploads[0].bufferFlags = RenderBufferFlag::STORAGE;
    uploads[0].bufferPair = &renderIndicesBuffers;
    uploads[1].data = &frameParams;
    uploads[1].begin = 0;
    uploads[1].end = 1;
    uploads[1].stride = sizeof(interop::FrameParams);
    uploads[1].bufferFlags = RenderBufferFlag::CONSTANT;
    uploads[1].bufferPair = &frameParamsBuffers;
    uploader->submit(frameWorker, uploads, 2);
    updateShaderDescriptorSet(draw);
    updateRSPVertexTestZSet(output, draw);
}

// Writes one cache slot into both arrays. The image prefers a loaded replacement when those are
// enabled, then the texture's own image, then the filler. The raw data always comes from the
// original texture, as a replacement stands in for the image only.
void FramebufferRenderer::bindSlot(uint32_t slot) {
    Texture *texture = textures[slot];
    const orvane::RenderTexture *image = nullptr;
    const orvane::RenderTexture *raw = nullptr;
    if (texture != nullptr) {
        Texture *replacement = slot < replacementTextures.size() ? replacementTextures[slot] : nullptr;
        if (useReplacements && replacement != nullptr && replacement->texture != nullptr) {
            image = replacement->texture.get();
        } else if (texture->texture != nullptr) {
            image = texture->texture.get();
        }
        raw = texture->tmem.get();
    }
    textureSet->get()->setTexture(textureSet->gTextures + slot, image != nullptr ? image : textureDummy.get(),
                                  RenderTextureLayout::SHADER_READ);
    tmemSet->get()->setTexture(tmemSet->gTextures + slot, raw != nullptr ? raw : tmemDummy.get(),
                               RenderTextureLayout::SHADER_READ);
}

void FramebufferRenderer::updateShaderDescriptorSet(const DrawBuffers *draw) {
    // The pipeline layouts fix the arrays' length at the device's capacity,
    // so the sets are made once at that size; every slot starts as a dummy.
    if (textureSet == nullptr || boundUseReplacements != useReplacements) {
        // Switching replacements on or off also enters this block, but then the existing sets are
        // kept and only the record of what is bound is thrown away.
        if (textureSet == nullptr) {
            textureSet = std::make_unique<FramebufferRendererDescriptorTextureSet>(device);
            tmemSet = std::make_unique<FramebufferRendererDescriptorTextureSet>(device);
            for (uint32_t slot = 0; slot < textureSlotCapacity; slot++) {
                textureSet->get()->setTexture(textureSet->gTextures + slot, textureDummy.get(),
                                              RenderTextureLayout::SHADER_READ);
                tmemSet->get()->setTexture(tmemSet->gTextures + slot, tmemDummy.get(),
                                           RenderTextureLayout::SHADER_READ);
            }
        }
        // Forgetting the bound versions makes the pass further down see a difference for each slot
        // with a non-zero version, and so choose its image again under the new setting.
        boundTextureVersions.clear();
        boundGeneration = 0;
        boundUseReplacements = useReplacements;
    }

    orvane::RenderDescriptorSet *set = commonSet->get();
    set->setBuffer(commonSet->FrParams, frameParamsBuffers.gpuBuffer.get(), sizeof(interop::FrameParams));
    // Fallback for a structured buffer that has no GPU side yet, for example when nothing was
    // uploaded to it, so that its binding still refers to a real buffer.
    if (emptyBuffer == nullptr) {
        emptyBuffer = device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE));
    }
    auto bindStructured = [&](uint32_t index, const BufferPair &pair, uint32_t stride) {
        const orvane::RenderBufferStructuredView view = structured(stride);
        set->setBuffer(index, pair.gpuBuffer != nullptr ? pair.gpuBuffer.get() : emptyBuffer.get(), 0, &view);
    };
    bindStructured(commonSet->instanceRenderIndices, renderIndicesBuffers, sizeof(interop::RenderIndices));
    // Without draw buffers these four bindings are not written and keep what they had.
    if (draw != nullptr) {
        bindStructured(commonSet->instanceRDPParams, draw->rdpParamsBuffer, sizeof(interop::RDPParams));
        bindStructured(commonSet->RDPTiles, draw->rdpTilesBuffer, sizeof(interop::RDPTile));
        bindStructured(commonSet->GPUTiles, draw->gpuTilesBuffer, sizeof(interop::GPUTile));
        bindStructured(commonSet->DynamicRenderParams, draw->renderParamsBuffer, sizeof(interop::RenderParams));
    }

    // Slots past the capacity have no descriptor; their draws read the
    // dummy slot (see createGPUTiles).
    const uint32_t usable = textureSlotCapacity - 1;
    const uint32_t slots = std::min(textureCount, usable);
    // The message appears once for a stretch of overflowing frames: the flag stays set while the
    // count is too high and is cleared by the first frame that fits. The flag is set even when
    // developer mode is off and nothing is printed.
    if (textureCount > usable) {
        if (developerMode && !overflowReported) {
            std::fprintf(stderr,
                         "[qrv] This frame uses %u texture slots but the GPU's texture arrays hold %u: textures past "
                         "the limit are drawn blank\n",
                         textureCount, usable);
        }
        overflowReported = true;
    } else {
        overflowReported = false;
    }
    // Sized by textureCount rather than by the cache's slots, because the extra bindings below
    // write to this list at indices beyond the cache's own.
    boundTextureVersions.resize(textureCount, 0);
    // An unchanged generation skips the walk over all slots. Otherwise only slots whose version
    // moved are written: version 5 against a bound 4 is bound again, while 0 against 0 stays as it
    // is.
    if (boundGeneration != textureCacheGeneration) {
        for (uint32_t slot = 0; slot < slots && slot < textures.size(); slot++) {
            if (textureVersions[slot] == boundTextureVersions[slot]) continue;
            boundTextureVersions[slot] = textureVersions[slot];
            bindSlot(slot);
        }
        boundGeneration = textureCacheGeneration;
    }
    // Must follow the cache pass: an extra binding may sit in a free cache slot, and the pass
    // above could otherwise overwrite it with a filler.
    for (const ExtraTextureBinding &binding : extraTextureBindings) {
        if (binding.index >= usable || binding.texture == nullptr) continue;
        textureSet->get()->setTexture(textureSet->gTextures + binding.index, binding.texture,
                                      RenderTextureLayout::SHADER_READ, binding.view);
        // A texture entering the slot later moves the cache's generation
        // and differs from this version, so it is bound again.
        boundTextureVersions[binding.index] = 0;
    }
}

// Connects the compute pass that tests vertices against depth: it reads screen positions and the
// source face indices and writes the destination ones. A buffer that does not exist is passed
// over, leaving that binding as it was.
void FramebufferRenderer::updateRSPVertexTestZSet(const OutputBuffers *output, const DrawBuffers *draw) {
    if (output == nullptr || draw == nullptr) return;
    if (vertexTestZSet == nullptr) {
        vertexTestZSet = std::make_unique<RSPVertexTestZDescriptorSet>(device);
    }
    orvane::RenderDescriptorSet *set = vertexTestZSet->get();
    auto bind = [&](uint32_t index, const orvane::RenderBuffer *buffer, uint32_t stride) {
        if (buffer == nullptr) return;
        const orvane::RenderBufferStructuredView view = structured(stride);
        set->setBuffer(index, buffer, 0, &view);
    };
    bind(vertexTestZSet->screenPos, output->screenPosBuffer.buffer.get(), 16);
    bind(vertexTestZSet->srcFaceIndices, draw->faceIndicesBuffer.gpuBuffer.get(), 4);
    bind(vertexTestZSet->dstFaceIndices, output->testZIndexBuffer.buffer.get(), 4);
}

// Records the work that precedes the frame's draws. The given uploaders finish their copies and
// barriers before vertexPasses run, because those passes read the uploaded data. This renderer's
// own closing barriers come after, so vertexPasses must not read the render indices or frame
// parameters.
void FramebufferRenderer::recordSetup(RenderWorker *frameWorker, const std::vector<BufferUploader *> &uploaders,
                                      const std::function<void(RenderWorker *)> &vertexPasses,
                                      const OutputBuffers *, bool) {
    orvane::RenderCommandList *list = frameWorker->commandList.get();
    const uint32_t stages = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE;
    if (!colorDummyReady || !depthDummyReady || !slotDummiesReady) {
        // Four is the most that can be needed: the colour and depth dummies, and the two slot
        // fillers, which share one flag.
        RenderTextureBarrier barriers[4];
        uint32_t count = 0;
        if (!colorDummyReady) barriers[count++] = {colorDummy.get(), RenderTextureLayout::SHADER_READ};
        if (!depthDummyReady) barriers[count++] = {depthDummy.get(), RenderTextureLayout::DEPTH_READ};
        if (!slotDummiesReady) {
            barriers[count++] = {textureDummy.get(), RenderTextureLayout::SHADER_READ};
            barriers[count++] = {tmemDummy.get(), RenderTextureLayout::SHADER_READ};
        }
        list->barriers(stages, nullptr, 0, barriers, count);
        colorDummyReady = depthDummyReady = slotDummiesReady = true;
    }
    for (BufferUploader *given : uploaders) given->commandListBeforeBarriers(frameWorker);
    uploader->commandListBeforeBarriers(frameWorker);
    for (BufferUploader *given : uploaders) given->commandListCopyResources(frameWorker);
    uploader->commandListCopyResources(frameWorker);
    for (BufferUploader *given : uploaders) given->commandListAfterBarriers(frameWorker);
    if (vertexPasses) vertexPasses(frameWorker);
    if (raytracer != nullptr) raytracer->recordBuild(frameWorker);
    uploader->commandListAfterBarriers(frameWorker);
    // Kept for waitForUploaders, so the given uploaders must stay alive until that wait is over.
    setupUploaders = uploaders;
    // Tile copies become readable here, once for the frame, before a framebuffer that samples them
    // is recorded.
    if (!extraTextureBarriers.empty()) {
        list->barriers(stages, nullptr, 0, extraTextureBarriers.data(), uint32_t(extraTextureBarriers.size()));
    }
}

// Sets the whole graphics state from scratch. It is called at the start of a scene and again after
// a compute dispatch, where the earlier bindings can no longer be relied on.
void FramebufferRenderer::bindRasterState(RenderWorker *frameWorker, Framebuffer &record, bool depthRead) {
    orvane::RenderCommandList *list = frameWorker->commandList.get();
    // Forgetting the remembered state forces the next draw to bind its buffers, pipeline and
    // scissor. The scissor marker cannot match a real draw: with all edges equal it is empty, and
    // empty scissors are skipped before the comparison.
    lastInstanceType = UINT32_MAX;
    lastIndexChoice = -1;
    lastPipeline = nullptr;
    lastScissor = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    list->setGraphicsPipelineLayout(uberLayout);
    list->setGraphicsDescriptorSet(commonSet->get(), 0);
    list->setGraphicsDescriptorSet(textureSet->get(), 1);
    list->setGraphicsDescriptorSet(tmemSet->get(), 2);
    // Set 3 has to agree with the layout the depth target is in, so the caller passes the current
    // access and not the one it wants.
    list->setGraphicsDescriptorSet(depthRead ? record.depthReadSet->get() : record.depthWriteSet->get(), 3);
    list->setViewports(&record.viewport, 1);
    rasterStateBinds++;
    if (trace && rasterStateBinds % 100 == 0) {
        std::fprintf(stderr, "[qrv][gpuviewport#%d] x=%.1f y=%.1f w=%.1f h=%.1f minD=%.2f maxD=%.2f\n",
                     int(rasterStateBinds), record.viewport.x, record.viewport.y, record.viewport.width,
                     record.viewport.height, record.viewport.minDepth, record.viewport.maxDepth);
    }
}

// Moves the depth target between reading and writing and selects the framebuffer made for that
// layout. currentRead is updated only when the switch took place. Descriptor set 3 is not touched,
// so a caller that goes on drawing has to bind the matching one itself.
void FramebufferRenderer::submitDepthAccess(RenderWorker *frameWorker, Framebuffer &record, bool wantRead,
                                            bool &currentRead) {
    RenderFramebufferStorage *storage = record.storage;
    if (wantRead == currentRead || storage->depthTarget == nullptr) return;
    orvane::RenderCommandList *list = frameWorker->commandList.get();
    const RenderTextureBarrier barrier{storage->depthTarget->texture.get(),
                                       wantRead ? RenderTextureLayout::DEPTH_READ : RenderTextureLayout::DEPTH_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
    list->setFramebuffer(wantRead ? storage->depthReadFramebuffer.get() : storage->framebuffer.get());
    currentRead = wantRead;
}

// Records one pair: barriers for what it samples and draws to, then its scenes in sceneOrder, with
// the ray traced passes in between if there are any. recordSetup must have been recorded earlier
// in the same frame.
void FramebufferRenderer::recordFramebuffer(RenderWorker *frameWorker, uint32_t framebufferIndex) {
    Framebuffer &record = framebuffers[framebufferIndex];
    RenderFramebufferStorage *storage = record.storage;
    orvane::RenderCommandList *list = frameWorker->commandList.get();
    startBarriers.clear();
    for (RenderTarget *target : record.sampledTargets) {
        startBarriers.push_back({target->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
    }
    if (storage->colorTarget != nullptr) {
        startBarriers.push_back({storage->colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    if (storage->depthTarget != nullptr) {
        startBarriers.push_back({storage->depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE});
    }
    if (!startBarriers.empty()) {
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, startBarriers.data(), uint32_t(startBarriers.size()));
    }
    list->setFramebuffer(storage->framebuffer.get());
    // Matches the DEPTH_WRITE barrier and the framebuffer set just above; from here on this flag
    // follows the layout of the depth target.
    bool depthRead = false;
    for (size_t position = 0; position < record.sceneOrder.size(); position++) {
        // A scene can end with depth readable after a decal or a vertex test. The next one starts
        // from writable depth again.
        if (depthRead) submitDepthAccess(frameWorker, record, false, depthRead);
        submitRasterScene(frameWorker, record, record.scenes[record.sceneOrder[position]], depthRead);
        // traceAfterScene is compared with the place in sceneOrder, not with the scene's own
        // index; a negative value matches nothing. The framebuffer is set again between the two
        // passes because the composite draws into it, after tracing has used the list for other
        // work.
        if (raytracer != nullptr && int32_t(position) == record.traceAfterScene && storage->colorTarget != nullptr) {
            raytracer->recordTrace(frameWorker, storage->colorTarget, textureSet.get());
            list->setFramebuffer(depthRead ? storage->depthReadFramebuffer.get() : storage->framebuffer.get());
            raytracer->recordComposite(frameWorker, storage->colorTarget);
        }
    }
}

// Walks the scene in order, switching state only where a draw differs from the one before.
// depthRead belongs to the caller and is changed here, so that the layout reached at the end is
// known to whatever is recorded next.
void FramebufferRenderer::submitRasterScene(RenderWorker *frameWorker, Framebuffer &record, const RasterScene &scene,
                                            bool &depthRead) {
    RenderFramebufferStorage *storage = record.storage;
    orvane::RenderCommandList *list = frameWorker->commandList.get();
    RenderTarget *colorTarget = storage->colorTarget;
    if (colorTarget != nullptr) {
        bindRasterState(frameWorker, record, depthRead);
    }
    for (size_t position = 0; position < scene.size(); position++) {
        const uint32_t k = scene[position];
        const InstanceDrawCall &instance = instances[k];
        switch (instance.type) {
        case InstanceDrawCall::RSPTriangles: {
            const int32_t choice = (instance.flags & InstanceDrawCall::FlagTestZIndices) != 0 ? 1 : 0;
            // Both index buffers go with the same vertex views, so a rebind is needed only when
            // the draw kind changes or the choice between tested and plain indices does.
            if (lastInstanceType != InstanceDrawCall::RSPTriangles || lastIndexChoice != choice) {
                list->setVertexBuffers(0, rspVertexViews, 3, inputSlots);
                list->setIndexBuffer(choice == 1 ? &testZIndexView : &faceIndexView);
                lastIndexChoice = choice;
            }
            break;
        }
        case InstanceDrawCall::RawTriangles:
        case InstanceDrawCall::Rectangle:
            // Raw triangles and rectangles share their vertex buffers and use no indices, so going
            // from one to the other binds nothing.
            if (lastInstanceType != InstanceDrawCall::RawTriangles && lastInstanceType != InstanceDrawCall::Rectangle) {
                list->setVertexBuffers(0, triVertexViews, 3, inputSlots);
                list->setIndexBuffer(nullptr);
                lastIndexChoice = -1;
            }
            break;
        case InstanceDrawCall::Clear: {
            const RenderTarget *target = colorTarget != nullptr ? colorTarget : storage->depthTarget;
            const orvane::RenderRect &rect = instance.clearRect;
            // A rectangle that covers the target exactly, such as (0,0)-(320,240) on a 320 by 240
            // target, is passed as no rectangle at all, which clears everything.
            const bool whole = target != nullptr && rect.left == 0 && rect.top == 0 &&
                               rect.right == int32_t(target->width) && rect.bottom == int32_t(target->height);
            if (!whole && (rect.left >= rect.right || rect.top >= rect.bottom)) continue;
            const orvane::RenderRect *rects = whole ? nullptr : &rect;
            const uint32_t rectCount = whole ? 0 : 1;
            // The phases are clears of several colours held in one instance. They run in order, so
            // where their rectangles overlap the later colour remains. Each phase refers to a
            // range of the frame's shared clearRects list.
            if (colorTarget != nullptr && instance.clearPhaseCount != 0) {
                for (uint32_t i = 0; i < instance.clearPhaseCount; i++) {
                    const ClearPhase &phase = clearPhases[instance.clearPhaseStart + i];
                    if (phase.rectCount == 0) continue;
                    list->clearColor(0, phase.color, &clearRects[phase.rectStart], phase.rectCount);
                }
            } else if (colorTarget != nullptr) {
                list->clearColor(0, instance.clearColor, rects, rectCount);
            } else if (storage->depthTarget != nullptr) {
                // In a pair with only a depth target, the red component carries the depth value to
                // clear to.
                list->clearDepthStencil(true, false, instance.clearColor.r, 0, rects, rectCount);
            }
            // Leaves before lastInstanceType is updated: a clear does not alter the bound vertex
            // buffers, so the next draw can still be compared with the draw before the clear.
            continue;
        }
        case InstanceDrawCall::VertexTestZ: {
            // The test needs a depth target to read and an index buffer to write; without either,
            // the instance is dropped.
            if (storage->depthTarget == nullptr || testZIndexBuffer == nullptr) continue;
            // The compute pass samples depth, which has to be in its readable layout first. Depth
            // then stays readable until a later draw needs to write it.
            if (!depthRead) {
                submitDepthAccess(frameWorker, record, true, depthRead);
                list->setGraphicsDescriptorSet(record.depthReadSet->get(), 3);
            }
            const RenderBufferBarrier toWrite{testZIndexBuffer, orvane::RenderBufferAccess::WRITE};
            list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
            const ShaderLibrary::Entry &entry =
                colorTarget != nullptr && colorTarget->usesMultisampling() ? shaderLibrary->rspVertexTestZMS
                                                                           : shaderLibrary->rspVertexTestZ;
            list->setPipeline(entry.pipeline.get());
            list->setComputePipelineLayout(entry.pipelineLayout.get());
            list->setComputePushConstants(0, &instance.vertexTestZ);
            list->setComputeDescriptorSet(vertexTestZSet->get(), 0);
            list->setComputeDescriptorSet(record.depthReadSet->get(), 1);
            list->dispatch(1, 1, 1);
            // The indexed draws that follow fetch from this buffer. Without the barrier they could
            // read indices that the dispatch has not written yet.
            const RenderBufferBarrier toRead{testZIndexBuffer, orvane::RenderBufferAccess::READ};
            list->barriers(RenderBarrierStage::GRAPHICS, &toRead, 1, nullptr, 0);
            // The dispatch put its own pipeline on the list, so the graphics state and the
            // remembered values are set up anew, with set 3 following the current depth access.
            bindRasterState(frameWorker, record, depthRead);
            continue;
        }
        default:
            continue;
        }
        lastInstanceType = instance.type;
        // Without the vertex buffers of its kind (no vertex pass ran) a draw
        // has nothing to read.
        const orvane::RenderVertexBufferView &vertices =
            instance.type == InstanceDrawCall::RSPTriangles ? rspVertexViews[0] : triVertexViews[0];
        if (vertices.buffer.ref == nullptr) continue;

        const orvane::RenderRect &scissor = instance.scissor;
        if (scissor.left >= scissor.right || scissor.top >= scissor.bottom) {
            counts.skippedEmptyScissor++;
            if (trace && counts.skippedEmptyScissor <= 8) {
                std::fprintf(stderr,
                             "[qrv][SKIP-emptyscissor] #%d scissor=(%d,%d)-(%d,%d) viewport=(%.1f,%.1f %.1fx%.1f)\n",
                             int(counts.skippedEmptyScissor), scissor.left, scissor.top, scissor.right,
                             scissor.bottom, record.viewport.x, record.viewport.y, record.viewport.width,
                             record.viewport.height);
            }
            if (trace && (counts.skippedEmptyScissor + counts.draws) % 2000 == 1) {
                std::fprintf(stderr, "[qrv][drawexec] executed=%d skippedEmptyScissor=%d\n", int(counts.draws),
                             int(counts.skippedEmptyScissor));
            }
            continue;
        }

        // Decal surfaces read the depth drawn so far; a depth-updating draw
        // needs it writable again.
        const uint32_t L = instance.shaderDescription.otherMode.L;
        // Both bits must be set: 0xC00 is a decal, while 0x400 or 0x800 alone is not.
        const bool decal = (L & 0xC00u) == 0xC00u;
        if (decal && !depthRead && storage->depthTarget != nullptr) {
            submitDepthAccess(frameWorker, record, true, depthRead);
            list->setGraphicsDescriptorSet(record.depthReadSet->get(), 3);
        } else if (!decal && (L & 0x20u) != 0 && depthRead) {
            // Only a draw that updates depth brings back write access. One that neither updates
            // depth nor is a decal leaves the layout alone, which saves barriers in a mixed
            // sequence.
            submitDepthAccess(frameWorker, record, false, depthRead);
            list->setGraphicsDescriptorSet(record.depthWriteSet->get(), 3);
        }
        if (std::memcmp(&scissor, &lastScissor, sizeof(scissor)) != 0) {
            list->setScissors(&scissor, 1);
            lastScissor = scissor;
        }
        if (instance.pipeline != lastPipeline) {
            list->setPipeline(instance.pipeline);
            lastPipeline = instance.pipeline;
        }
        const uint32_t vertexCount = 3 * instance.triangleCount;
        // Number of neighbouring calls that one draw command can cover; 1 means this call alone.
        const uint32_t run = mergeDraws ? drawRun(instances, scene, position) : 1;
        interop::RasterParams params;
        params.renderIndex = k;
        if (instance.type == InstanceDrawCall::RawTriangles) params.flags = interop::RasterParams::FlagLinearShade;
        // Lets a merged draw find each vertex's own call. For rectangles of two triangles starting
        // at vertex 600, verticesPerCall is 6, so vertex 612 belongs to call (612 - 600) / 6 = 2
        // and to render index k + 2.
        if (run > 1) {
            params.firstVertex = instance.start;
            params.verticesPerCall = vertexCount;
        }
        list->setGraphicsPushConstants(0, &params, 0, sizeof(params));
        // Kept as a lambda because post-blend noise repeats the same geometry. The indexed branch
        // ignores run, which is always 1 there, since drawRun does not merge RSP triangles.
        auto draw = [&] {
            if (instance.type == InstanceDrawCall::RSPTriangles) {
                list->drawIndexedInstanced(vertexCount, 1, instance.start, 0, 0);
            } else {
                list->drawInstanced(vertexCount * run, 1, instance.start, 0);
            }
        };
        if (trace && counts.draws % 500 == 0) {
            std::fprintf(stderr, "[qrv][draw#%d] type=%d faces=%d scale=(%.3f,%.3f) offset=(%.3f,%.3f)\n",
                         int(counts.draws), int(instance.type), int(instance.triangleCount), instance.screenScale.x,
                         instance.screenScale.y, instance.screenOffset.x, instance.screenOffset.y);
        }
        // draws counts the merged calls one by one, while drawCommands counts this step once. A
        // run of three adds 3 and 1; the repeats for post-blend noise are in neither.
        counts.draws += run;
        counts.drawCommands++;
        // Steps over the merged calls, with the loop's own increment supplying the last step: a
        // run of 3 at position 5 moves to 7 here and goes on at 8.
        position += run - 1;
        if (trace && (counts.skippedEmptyScissor + counts.draws) % 2000 == 1) {
            std::fprintf(stderr, "[qrv][drawexec] executed=%d skippedEmptyScissor=%d\n", int(counts.draws),
                         int(counts.skippedEmptyScissor));
        }
        draw();
        // Noise is laid over the finished draw by drawing it again: one subtracting pass for the
        // negative kind, otherwise an adding pass and then a subtracting one.
        if ((instance.flags & InstanceDrawCall::FlagPostBlendNoise) != 0) {
            if ((instance.flags & InstanceDrawCall::FlagPostBlendNegative) != 0) {
                list->setPipeline(postBlendSubNegative);
                draw();
            } else {
                list->setPipeline(postBlendAdd);
                draw();
                list->setPipeline(postBlendSub);
                draw();
            }
            // The bound pipeline is now a post-blend one, so the next draw must set its own even
            // if it equals the one used before the noise.
            lastPipeline = nullptr;
        }
    }
    // Done for each recorded scene, so that a later reader of the resolved texture can tell that
    // the target's contents have moved on.
    if (colorTarget != nullptr) colorTarget->markForResolve();
    if (storage->depthTarget != nullptr) storage->depthTarget->markForResolve();
}

// Counts how many calls from position on can share one draw command. Only non-indexed kinds
// qualify, and nothing that submitRasterScene would switch between two draws may differ inside the
// run, as the whole run is drawn with the state of its first call.
uint32_t FramebufferRenderer::drawRun(const std::vector<InstanceDrawCall> &instances, const RasterScene &scene,
                                      size_t position) {
    const InstanceDrawCall &first = instances[scene[position]];
    if (first.type != InstanceDrawCall::RawTriangles && first.type != InstanceDrawCall::Rectangle) return 1;
    // Packs what decides the depth layout into two bits: 0xC20 gives 3, 0xC00 gives 2 and 0x20
    // gives 1. Calls with different values might need a barrier between them.
    auto depthAccess = [](const InstanceDrawCall &call) {
        const uint32_t L = call.shaderDescription.otherMode.L;
        return ((L & 0xC00u) == 0xC00u ? 2u : 0u) | ((L & 0x20u) != 0 ? 1u : 0u);
    };
    const uint32_t firstAccess = depthAccess(first);
    constexpr uint8_t postBlend = InstanceDrawCall::FlagPostBlendNoise | InstanceDrawCall::FlagPostBlendNegative;
    // An empty call has no vertices by which to tell calls apart. One with post-blend noise needs
    // its extra passes right after its own draw, so it stays single.
    if (first.triangleCount == 0 || (first.flags & postBlend) != 0) return 1;
    uint32_t run = 1;
    for (size_t p = position + 1; p < scene.size(); p++, run++) {
        const InstanceDrawCall &previous = instances[scene[p - 1]];
        const InstanceDrawCall &next = instances[scene[p]];
        // Neighbours must follow on in both lists: instance indices rise by one, and vertices
        // continue without a gap, so a two-triangle call at 600 needs the next to start at 606.
        // Equal triangle counts are what let one verticesPerCall serve the run.
        const bool joins = scene[p] == scene[p - 1] + 1 && next.type == first.type &&
                           next.triangleCount == first.triangleCount &&
                           next.start == previous.start + 3 * previous.triangleCount &&
                           next.pipeline == first.pipeline &&
                           std::memcmp(&next.scissor, &first.scissor, sizeof(first.scissor)) == 0 &&
                           (next.flags & postBlend) == 0 && depthAccess(next) == firstAccess;
        if (!joins) break;
    }
    return run;
}

// Waits for this renderer's uploader and for those given to the last recordSetup. Until it
// returns, the lists handed over for upload must not be changed or freed.
void FramebufferRenderer::waitForUploaders() {
    uploader->wait();
    for (BufferUploader *given : setupUploaders) given->wait();
}

// The count carries on from frame to frame, as resetFramebuffers does not set it back.
// endFramebuffers hands frameParams over by pointer, so advance it only while no upload is reading
// it.
void FramebufferRenderer::advanceFrame(bool) { frameParams.frameCount++; }

} // namespace Lumir
