/*
 * Owns the GPU textures behind one colour or depth target and records the commands that fill,
 * clear, resolve and downsample them. resize creates the main textures; framebuffers and
 * descriptor sets follow on first use and are kept until the textures are replaced. Copies and
 * clears mark the resolved texture dirty, resolveTarget refreshes it, and downsampleTarget
 * resolves before it filters. Commands go into the worker's command list, which must be recording,
 * and each operation issues its layout barriers before it touches a texture.
 */
#include "lumir/lumir_render_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

using orvane::RenderTextureLayout;
namespace Stage = orvane::RenderBarrierStage;

// Used both as the optimized clear value and by clearColorTarget. Keep the two equal, since clears
// that match the optimized value are the fast ones.
constexpr orvane::RenderColor OpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Takes a signed value so that zero and negative sizes can be caught before the cast; they become
// 1, and no side exceeds MaxDimension.
uint32_t clampSide(long v) {
    if (v < 2) return 1;
    if (v > long(RenderTarget::MaxDimension)) return RenderTarget::MaxDimension;
    return uint32_t(v);
}

// Nearest integer, halves away from zero.
long nearest(float v) { return std::lround(v); }

void textureBarriers(orvane::RenderCommandList *list, uint32_t stages, const orvane::RenderTextureBarrier *barriers,
                     uint32_t count) {
    list->barriers(stages, nullptr, 0, barriers, count);
}

void setRect(orvane::RenderCommandList *list, float x, float y, float w, float h) {
    const orvane::RenderViewport viewport{x, y, w, h, 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    // The scissor rounds outward so that it never cuts a pixel the viewport covers: x 10.5 with
    // width 20 gives 10 to 31.
    const orvane::RenderRect scissor{int32_t(std::floor(x)), int32_t(std::floor(y)), int32_t(std::ceil(x + w)),
                                     int32_t(std::ceil(y + h))};
    list->setScissors(&scissor, 1);
}

void bindGraphics(orvane::RenderCommandList *list, const ShaderLibrary::Entry &entry) {
    list->setPipeline(entry.pipeline.get());
    list->setGraphicsPipelineLayout(entry.pipelineLayout.get());
}

std::unique_ptr<orvane::RenderTextureView> wholeView(orvane::RenderTexture *texture, orvane::RenderFormat format) {
    orvane::RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = orvane::RenderTextureViewDimension::TEXTURE_2D;
    return texture->createTextureView(desc);
}

std::unique_ptr<orvane::RenderFramebuffer> makeFramebuffer(orvane::RenderDevice *device,
                                                           const orvane::RenderTexture *color,
                                                           const orvane::RenderTexture *depth) {
    // The descriptor points into this local array, so it has to live until createFramebuffer
    // returns. A null colour gives a framebuffer with no colour attachment.
    const orvane::RenderTexture *colors[1] = {color};
    orvane::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth;
    return device->createFramebuffer(desc);
}

} // namespace

orvane::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) { return Lumir::colorBufferFormat(usesHDR); }

orvane::RenderFormat RenderTarget::depthBufferFormat() { return Lumir::depthBufferFormat(); }

// Creates no texture; the first resize does that.
RenderTarget::RenderTarget(uint32_t address, Framebuffer::Type type, const orvane::RenderMultisampling &multisampling,
                           bool usesHDR)
    : multisampling(multisampling), address(address), type(type), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseTextures(); }

// Used by the destructor and before every re-creation. Since the setup helpers only build what is
// null, anything cached that refers to one of these textures has to be reset here, or it would go
// on pointing at a destroyed one.
void RenderTarget::releaseTextures() {
    // Users before what they use: sets and framebuffers, then views and textures.
    targetCopyDescriptorSet.reset();
    tileCopyDescriptorSet.reset();
    resolveDescriptorSet.reset();
    boxFilterDescriptorSet.reset();
    nativeTargetDescriptorSet.reset();
    textureFramebuffer.reset();
    resolveFramebuffer.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
}

// Only grows, and never shrinks a side: a 320 x 240 target asked for 200 x 480 becomes 320 x 480.
// True means the textures were set up again, so the old contents are gone and must be redrawn or
// copied back by the caller.
bool RenderTarget::resize(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight) {
    if (width >= newWidth && height >= newHeight) {
        return false;
    }
    const uint32_t w = std::max(width, newWidth);
    const uint32_t h = std::max(height, newHeight);
    if (type == Framebuffer::Depth) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

void RenderTarget::setupColor(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    // Zero marks that no downsampled texture exists, as releaseTextures has just dropped it.
    downsampledTextureMultiplier = 0;
    format = colorBufferFormat(usesHDR);
    orvane::RenderClearValue clearValue;
    clearValue.format = format;
    clearValue.color = OpaqueBlack;
    orvane::RenderTextureDesc desc =
        orvane::RenderTextureDesc::Texture2D(width, height, 1, format, orvane::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.committed = true;
    desc.optimizedClearValue = &clearValue;
    texture = worker->device->createTexture(desc);
    if (texture == nullptr) {
        return;
    }
    textureView = wholeView(texture.get(), format);
    texture->setName("Render Target Color #" + std::to_string(address));
    // Tells RenderFramebufferStorage::current that framebuffers built on the previous texture are
    // stale.
    textureRevision++;
    // Sampling shaders and the box filter need one sample per pixel, so a multisampled target gets
    // a second texture of the same size and format. It reuses desc with only the sample count
    // changed.
    if (usesMultisampling()) {
        desc.multisampling = orvane::RenderMultisampling{};
        resolvedTexture = worker->device->createTexture(desc);
        if (resolvedTexture != nullptr) {
            resolvedTextureView = wholeView(resolvedTexture.get(), format);
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
        }
    }
}

// Follows setupColor but makes no resolved texture, so resolveTarget returns at once for depth
// targets even when they are marked dirty.
void RenderTarget::setupDepth(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    downsampledTextureMultiplier = 0;
    format = depthBufferFormat();
    orvane::RenderClearValue clearValue;
    clearValue.format = format;
    // The same value clearDepthTarget uses, to keep that clear on the fast path.
    clearValue.depth = 1.0f;
    clearValue.stencil = 0;
    orvane::RenderTextureDesc desc =
        orvane::RenderTextureDesc::Texture2D(width, height, 1, format, orvane::RenderTextureFlag::DEPTH_TARGET);
    desc.multisampling = multisampling;
    desc.committed = true;
    desc.optimizedClearValue = &clearValue;
    texture = worker->device->createTexture(desc);
    if (texture == nullptr) {
        return;
    }
    textureView = wholeView(texture.get(), format);
    texture->setName("Render Target Depth #" + std::to_string(address));
    textureRevision++;
}

// Gives depth passes a colour attachment. It takes the depth texture's size and sample count,
// because attachments of one framebuffer have to agree on the sample count. It is made on first
// use and lasts until releaseTextures.
void RenderTarget::setupDummy(RenderWorker *worker) {
    if (dummyTexture != nullptr) {
        return;
    }
    orvane::RenderTextureDesc desc = orvane::RenderTextureDesc::Texture2D(width, height, 1, colorBufferFormat(usesHDR),
                                                                          orvane::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.committed = true;
    dummyTexture = worker->device->createTexture(desc);
    if (dummyTexture != nullptr) {
        dummyTexture->setName("Render Target Dummy");
    }
}

void RenderTarget::setupColorFramebuffer(RenderWorker *worker) {
    // textureFramebuffer serves colour and depth targets alike. Whichever setup runs first decides
    // its attachments, so callers pick the helper that fits the target's format.
    if (textureFramebuffer == nullptr) {
        textureFramebuffer = makeFramebuffer(worker->device, texture.get(), nullptr);
    }
}

void RenderTarget::setupResolveFramebuffer(RenderWorker *worker) {
    if (resolveFramebuffer == nullptr) {
        resolveFramebuffer = makeFramebuffer(worker->device, resolvedTexture.get(), nullptr);
    }
}

void RenderTarget::setupDepthFramebuffer(RenderWorker *worker) {
    // The dummy has to exist first, because the framebuffer below takes its pointer and is not
    // rebuilt later.
    setupDummy(worker);
    if (textureFramebuffer == nullptr) {
        textureFramebuffer = makeFramebuffer(worker->device, dummyTexture.get(), texture.get());
    }
}

// Converts between colour and depth by drawing into the rectangle x, y, w, h of this target, with
// a shader variant chosen by direction and by whether the source is multisampled. The rectangle is
// in this target's pixels and is not clipped or scaled here.
void RenderTarget::copyFromTarget(RenderWorker *worker, RenderTarget *source, uint32_t x, uint32_t y, uint32_t w,
                                  uint32_t h, const ShaderLibrary *shaderLibrary) {
    if (isEmpty() || source == nullptr || source->isEmpty()) {
        return;
    }
    orvane::RenderCommandList *list = worker->commandList.get();
    const bool sourceMS = source->usesMultisampling();
    // Built from this target's usesHDR, so a colour source with the other HDR setting matches
    // neither branch when copied into depth, and nothing is drawn.
    const orvane::RenderFormat color = colorBufferFormat(usesHDR);
    const ShaderLibrary::Entry *entry = nullptr;
    orvane::RenderTextureBarrier barriers[3];
    uint32_t barrierCount = 0;
    if (format == color && source->format == depthBufferFormat()) {
        entry = sourceMS ? &shaderLibrary->rtCopyDepthToColorMS : &shaderLibrary->rtCopyDepthToColor;
        setupColorFramebuffer(worker);
        barriers[barrierCount++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
        barriers[barrierCount++] = {source->texture.get(), RenderTextureLayout::SHADER_READ};
    } else if (format == depthBufferFormat() && source->format == color) {
        entry = sourceMS ? &shaderLibrary->rtCopyColorToDepthMS : &shaderLibrary->rtCopyColorToDepth;
        // Must come before the barriers are filled in, since it creates the dummyTexture that the
        // third one names.
        setupDepthFramebuffer(worker);
        barriers[barrierCount++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
        barriers[barrierCount++] = {source->texture.get(), RenderTextureLayout::SHADER_READ};
        barriers[barrierCount++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        return; // only depth into colour and colour into depth are asked for
    }
    // Cached on the source because it refers to the source's texture, and dropped with it in the
    // source's releaseTextures. Later copies from the same source to any target reuse it.
    if (source->targetCopyDescriptorSet == nullptr) {
        source->targetCopyDescriptorSet = std::make_unique<RenderTargetCopyDescriptorSet>(worker->device);
        source->targetCopyDescriptorSet->get()->setTexture(source->targetCopyDescriptorSet->gInput,
                                                           source->texture.get(), RenderTextureLayout::SHADER_READ,
                                                           source->textureView.get());
    }
    textureBarriers(list, Stage::GRAPHICS, barriers, barrierCount);
    list->setFramebuffer(textureFramebuffer.get());
    setRect(list, float(x), float(y), float(w), float(h));
    bindGraphics(list, *entry);
    list->setGraphicsDescriptorSet(source->targetCopyDescriptorSet->get(), 0);
    const uint32_t push = usesHDR ? 1u : 0u;
    list->setGraphicsPushConstants(0, &push);
    // Three vertices without a vertex buffer make one triangle; viewport and scissor limit what it
    // covers.
    list->drawInstanced(3, 1, 0, 0);
    // The multisampled texture is now newer than the resolved one, so the next resolveTarget has
    // work to do.
    resolvedTextureDirty = true;
}

// Places a change, given in unscaled pixels, inside a target whose two scales may differ. The
// smaller scale is used for both sides to keep the shape, and the change is centred along the
// other axis.
orvane::RenderViewport RenderTarget::changesViewport(float2 scale, uint32_t changeWidth, uint32_t rowCount,
                                                     uint32_t rowStart) {
    const float sx = scale.x, sy = scale.y;
    const float w = float(changeWidth), r = float(rowCount), y = float(rowStart);
    // With scales 4 and 3 and a width of 320, the drawn width is 960 and x is 320 * (4 - 3) / 2 =
    // 160, which leaves 160 on each side of the 1280 available.
    if (sx > sy) {
        return {w * (sx - sy) / 2.0f, y * sy, w * sy, r * sy, 0.0f, 1.0f};
    }
    // With scales 2 and 3 and 240 rows from row 0, the height is 480 and y is 120, centred in the
    // 720 pixels the rows span. Equal scales give an offset of 0.
    return {0.0f, y * sy + r * (sy - sx) / 2.0f, w * sx, r * sx, 0.0f, 1.0f};
}

// Draws a framebuffer change over the rows it covers. It records nothing without a drawSet, for an
// empty area, or when the target's format is neither the depth format nor the expected colour
// format.
void RenderTarget::copyFromChanges(RenderWorker *worker, const FramebufferChange &change, uint32_t changeWidth,
                                   uint32_t rowCount, uint32_t rowStart, const ShaderLibrary *shaderLibrary) {
    if (isEmpty() || change.drawSet == nullptr || changeWidth == 0 || rowCount == 0) {
        return;
    }
    orvane::RenderCommandList *list = worker->commandList.get();
    const ShaderLibrary::Entry *entry = nullptr;
    // Four is the most that can be needed: the target, the two change textures and, for depth, the
    // dummy.
    orvane::RenderTextureBarrier barriers[4];
    uint32_t barrierCount = 0;
    const bool depth = format == depthBufferFormat();
    if (depth) {
        setupDepthFramebuffer(worker);
        entry = &shaderLibrary->fbChangesDrawDepth;
        barriers[barrierCount++] = {texture.get(), RenderTextureLayout::DEPTH_WRITE};
    } else if (format == colorBufferFormat(usesHDR)) {
        setupColorFramebuffer(worker);
        entry = &shaderLibrary->fbChangesDrawColor;
        barriers[barrierCount++] = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    } else {
        return;
    }
    // Either texture of a change may be absent, and a barrier must not name a null texture.
    if (change.pixelTexture != nullptr) {
        barriers[barrierCount++] = {change.pixelTexture.get(), RenderTextureLayout::SHADER_READ};
    }
    if (change.changedTexture != nullptr) {
        barriers[barrierCount++] = {change.changedTexture.get(), RenderTextureLayout::SHADER_READ};
    }
    if (depth) {
        barriers[barrierCount++] = {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE};
    }
    textureBarriers(list, Stage::GRAPHICS, barriers, barrierCount);
    list->setFramebuffer(textureFramebuffer.get());
    const orvane::RenderViewport v = changesViewport(resolutionScale, changeWidth, rowCount, rowStart);
    setRect(list, v.x, v.y, v.width, v.height);
    bindGraphics(list, *entry);
    // The shader gets the unscaled size of the change, while the viewport already carries the
    // scaling.
    const uint32_t resolution[2] = {changeWidth, rowCount};
    list->setGraphicsPushConstants(0, resolution);
    list->setGraphicsDescriptorSet(change.drawSet->get(), 0);
    list->drawInstanced(3, 1, 0, 0);
    resolvedTextureDirty = true;
}

void RenderTarget::clearColorTarget(RenderWorker *worker) { clearColorArea(worker, OpaqueBlack, nullptr); }

void RenderTarget::clearDepthTarget(RenderWorker *worker) { clearDepthArea(worker, 1.0f, nullptr); }

// Clears the area that copyFromChanges would draw for the same arguments, with zero in every
// channel, and so does the work of a change made of zeros without a draw.
void RenderTarget::clearRowsAsZeroBytes(RenderWorker *worker, uint32_t changeWidth, uint32_t rowCount,
                                        uint32_t rowStart) {
    if (isEmpty() || changeWidth == 0 || rowCount == 0) return;
    // The pixels whose centres the change's viewport covers, inside the target.
    const orvane::RenderViewport v = changesViewport(resolutionScale, changeWidth, rowCount, rowStart);
    const auto edge = [](float e, uint32_t side) {
        // Pixel i has its centre at i + 0.5, so the first one at or after an edge e is ceil(e -
        // 0.5). An edge at 10.5 gives 10: as a left edge it includes pixel 10, as a right edge it
        // leaves it out, so neighbouring areas neither overlap nor leave a gap. The clamp keeps
        // the result inside the target.
        return int32_t(std::clamp(std::ceil(double(e) - 0.5), 0.0, double(side)));
    };
    const orvane::RenderRect rect{edge(v.x, width), edge(v.y, height), edge(v.x + v.width, width),
                                  edge(v.y + v.height, height)};
    // An area that covers no pixel centre, or lies outside the target, ends up empty here.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    if (format == depthBufferFormat()) {
        clearDepthArea(worker, 0.0f, &rect);
    } else {
        // Alpha is zero too, unlike the opaque black of clearColorTarget.
        clearColorArea(worker, orvane::RenderColor{0.0f, 0.0f, 0.0f, 0.0f}, &rect);
    }
}

// A null rect is passed on with a count of 0, which clears the whole attachment.
void RenderTarget::clearColorArea(RenderWorker *worker, orvane::RenderColor color, const orvane::RenderRect *rect) {
    if (isEmpty()) return;
    orvane::RenderCommandList *list = worker->commandList.get();
    setupColorFramebuffer(worker);
    const orvane::RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COLOR_WRITE};
    textureBarriers(list, Stage::GRAPHICS, &barrier, 1);
    list->setFramebuffer(textureFramebuffer.get());
    list->clearColor(0, color, rect, rect != nullptr ? 1 : 0);
    resolvedTextureDirty = true;
}

void RenderTarget::clearDepthArea(RenderWorker *worker, float depth, const orvane::RenderRect *rect) {
    if (isEmpty()) return;
    orvane::RenderCommandList *list = worker->commandList.get();
    setupDepthFramebuffer(worker);
    // The dummy is bound in the same framebuffer, so it needs its attachment layout even though
    // only depth is cleared.
    const orvane::RenderTextureBarrier barriers[2] = {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                                                      {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    textureBarriers(list, Stage::GRAPHICS, barriers, 2);
    list->setFramebuffer(textureFramebuffer.get());
    // Clears depth and leaves stencil alone.
    list->clearDepthStencil(true, false, depth, 0, rect, rect != nullptr ? 1 : 0);
    resolvedTextureDirty = true;
}

// Brings resolvedTexture up to date from the multisampled texture. It is cheap to call repeatedly:
// without a write since the last resolve, or without a resolved texture, it records nothing.
void RenderTarget::resolveTarget(RenderWorker *worker, const ShaderLibrary *shaderLibrary) {
    if (!resolvedTextureDirty || resolvedTexture == nullptr) {
        return;
    }
    orvane::RenderCommandList *list = worker->commandList.get();
    if (shaderLibrary->usesHardwareResolve) {
        const orvane::RenderTextureBarrier barriers[2] = {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                          {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}};
        // Resolve layouts belong to the copy stage, whereas the shader path below samples the
        // source and writes a colour attachment in the graphics stage.
        textureBarriers(list, Stage::COPY, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        const orvane::RenderTextureBarrier barriers[2] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                                          {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}};
        textureBarriers(list, Stage::GRAPHICS, barriers, 2);
        if (resolveDescriptorSet == nullptr) {
            resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveDescriptorSet->get()->setTexture(resolveDescriptorSet->gInput, texture.get(),
                                                    RenderTextureLayout::SHADER_READ, textureView.get());
        }
        recordRasterResolve(worker, resolveDescriptorSet.get(), 0, 0, width, height, shaderLibrary);
    }
    resolvedTextureDirty = false;
}

// Resolves the source's samples straight into this target's texture, over the area both share from
// the top left corner. This target should be single-sampled: recordRasterResolve draws into
// texture only when there is no resolvedTexture.
void RenderTarget::resolveFromTarget(RenderWorker *worker, RenderTarget *source, const ShaderLibrary *shaderLibrary) {
    if (isEmpty() || source == nullptr || source->isEmpty()) {
        return;
    }
    orvane::RenderCommandList *list = worker->commandList.get();
    const uint32_t w = std::min(source->width, width);
    const uint32_t h = std::min(source->height, height);
    // The two targets can differ in size, so the hardware path also needs support for resolving a
    // region; a whole-texture resolve would not do.
    if (shaderLibrary->usesHardwareResolve && worker->device->getCapabilities().resolveTextureRegion) {
        const orvane::RenderTextureBarrier barriers[2] = {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                          {texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        textureBarriers(list, Stage::COPY, barriers, 2);
        const orvane::RenderRect region{0, 0, int32_t(w), int32_t(h)};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &region,
                                   orvane::RenderResolveMode::AVERAGE);
    } else {
        const orvane::RenderTextureBarrier barriers[2] = {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                                                          {texture.get(), RenderTextureLayout::COLOR_WRITE}};
        textureBarriers(list, Stage::GRAPHICS, barriers, 2);
        // The same set resolveTarget uses on the source: both read the source's texture, so
        // whichever runs first creates it for the other.
        if (source->resolveDescriptorSet == nullptr) {
            source->resolveDescriptorSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            source->resolveDescriptorSet->get()->setTexture(source->resolveDescriptorSet->gInput, source->texture.get(),
                                                            RenderTextureLayout::SHADER_READ,
                                                            source->textureView.get());
        }
        recordRasterResolve(worker, source->resolveDescriptorSet.get(), 0, 0, w, h, shaderLibrary);
    }
    // The pixels now follow the source's scale and alignment, so these values have to come along
    // for later change placement and downsampling on this target.
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    misalignmentX = source->misalignmentX;
    inverseMisalignmentX = source->inverseMisalignmentX;
}

// Draws the resolve with a shader. The caller must already have put the input in SHADER_READ and
// the output in COLOR_WRITE, as no barrier is issued here.
void RenderTarget::recordRasterResolve(RenderWorker *worker, const TextureCopyDescriptorSet *descriptorSet, uint32_t x,
                                       uint32_t y, uint32_t w, uint32_t h, const ShaderLibrary *shaderLibrary) {
    orvane::RenderCommandList *list = worker->commandList.get();
    // A target with a resolved texture is resolving itself and writes there. Without one it is the
    // destination of resolveFromTarget and writes to its main texture.
    if (resolvedTexture != nullptr) {
        setupResolveFramebuffer(worker);
        list->setFramebuffer(resolveFramebuffer.get());
    } else {
        setupColorFramebuffer(worker);
        list->setFramebuffer(textureFramebuffer.get());
    }
    bindGraphics(list, shaderLibrary->textureResolve);
    setRect(list, float(x), float(y), float(w), float(h));
    list->setGraphicsDescriptorSet(descriptorSet->get(), 0);
    const float push[4] = {float(x), float(y), float(w), float(h)};
    list->setGraphicsPushConstants(0, push);
    list->drawInstanced(3, 1, 0, 0);
}

// Shrinks the resolved image by downsampleMultiplier with a compute box filter. The output is kept
// between calls and replaced when the multiplier changes; a change of size drops it through
// releaseTextures.
void RenderTarget::downsampleTarget(RenderWorker *worker, const ShaderLibrary *shaderLibrary) {
    if (isEmpty()) return;
    resolveTarget(worker, shaderLibrary);
    if (downsampledTextureMultiplier != downsampleMultiplier) {
        downsampledTexture.reset();
        downsampledTextureMultiplier = 0;
    }
    // Keeps the divisions below from dividing by zero.
    const uint32_t d = std::max(downsampleMultiplier, 1u);
    // Never drops to zero: 1280 by 4 gives 320, while a width of 3 by 4 gives 1.
    const uint32_t outWidth = d > width ? 1 : width / d;
    const uint32_t outHeight = d > height ? 1 : height / d;
    if (downsampledTexture == nullptr) {
        downsampledTexture = worker->device->createTexture(orvane::RenderTextureDesc::Texture2D(
            outWidth, outHeight, 1, colorBufferFormat(usesHDR),
            orvane::RenderTextureFlag::STORAGE | orvane::RenderTextureFlag::UNORDERED_ACCESS));
        if (downsampledTexture == nullptr) return;
        downsampledTexture->setName("Render Target Downsampled");
        downsampledTextureMultiplier = downsampleMultiplier;
    }
    orvane::RenderDevice *device = worker->device;
    if (boxFilterDescriptorSet == nullptr) {
        boxFilterDescriptorSet = std::make_unique<BoxFilterDescriptorSet>(device);
    }
    orvane::RenderTexture *input = getResolvedTexture();
    // Written on each call, because the output may just have been recreated while the set itself
    // was kept.
    boxFilterDescriptorSet->get()->setTexture(boxFilterDescriptorSet->gInput, input, RenderTextureLayout::SHADER_READ);
    boxFilterDescriptorSet->get()->setTexture(boxFilterDescriptorSet->gOutput, downsampledTexture.get(),
                                              RenderTextureLayout::GENERAL);
    orvane::RenderCommandList *list = worker->commandList.get();
    const orvane::RenderTextureBarrier barriers[2] = {{input, RenderTextureLayout::SHADER_READ},
                                                      {downsampledTexture.get(), RenderTextureLayout::GENERAL}};
    textureBarriers(list, Stage::COMPUTE, barriers, 2);
    list->setPipeline(shaderLibrary->boxFilter.pipeline.get());
    list->setComputePipelineLayout(shaderLibrary->boxFilter.pipelineLayout.get());
    // Input size, the multiplier for both axes, then the horizontal shift; the vertical shift
    // stays 0 because misalignment is tracked only for x.
    const int32_t push[6] = {int32_t(width), int32_t(height), int32_t(downsampleMultiplier),
                             int32_t(downsampleMultiplier), int32_t(inverseMisalignmentX), 0};
    list->setComputePushConstants(0, push);
    list->setComputeDescriptorSet(boxFilterDescriptorSet->get(), 0);
    // One group for each 8 x 8 block, rounded up so that the last partial block is filtered: a
    // width of 320 takes 40 groups and 321 takes 41.
    list->dispatch((outWidth + 7) / 8, (outHeight + 7) / 8, 1);
}

// Computes the target's size in pixels and how far its horizontal margin is from a multiple of the
// vertical scale. For 320 x 240 at scales 4 and 3 the size is 1280 x 720. The reference width is
// 960, so the offset is 160; 160 % 3 is 1 and misalignmentX becomes 2, since 162 is the next
// multiple of 3.
void RenderTarget::computeScaledSize(uint32_t nativeWidth, uint32_t nativeHeight, float2 resolutionScale,
                                     uint32_t &scaledWidth, uint32_t &scaledHeight, uint32_t &misalignmentX) {
    const uint32_t referenceWidth = clampSide(nearest(resolutionScale.y * float(nativeWidth)));
    scaledWidth = clampSide(nearest(resolutionScale.x * float(nativeWidth)));
    scaledHeight = clampSide(nearest(float(nativeHeight) * resolutionScale.y));
    const uint32_t offset =
        (scaledWidth > referenceWidth ? scaledWidth - referenceWidth : referenceWidth - scaledWidth) / 2;
    long m = nearest(resolutionScale.y);
    // Scales that round below 2 use 1, which avoids a modulus by zero and makes the misalignment
    // 0.
    if (m < 2) m = 1;
    // The outer modulus turns m into 0 when the offset is already a multiple.
    misalignmentX = uint32_t((m - long(offset) % m) % m);
}

// Adjusts the horizontal scale so that the scaled width is a whole, even number of pixels; the
// vertical scale is returned as it came. A width of 321 at scale 3 gives 963, which is raised to
// 964, so the new scale is 964 / 321, about 3.003. A width limited by clampSide lowers the scale
// in the same way.
float2 RenderTarget::computeFixedResolutionScale(uint32_t nativeWidth, float2 resolutionScale) {
    if (nativeWidth == 0) {
        return resolutionScale; // no width to fit
    }
    uint32_t w = clampSide(nearest(resolutionScale.x * float(nativeWidth)));
    if (w % 2 != 0) w++;
    return float2{float(w) / float(nativeWidth), resolutionScale.y};
}

} // namespace Lumir
