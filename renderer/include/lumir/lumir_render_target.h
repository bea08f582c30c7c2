// The GPU image that stands for one console framebuffer at the output
// resolution: a colour target for a colour framebuffer, a depth target for
// a depth buffer.
//
// A target grows and never shrinks; every (re)creation of its textures bumps
// `textureRevision`, which is how cached framebuffers built on it notice
// that they point at released textures. A multisampled colour target keeps
// a single-sampled resolved copy, brought up to date lazily; a target can be
// box-filtered into a smaller downsampled texture. The resolution scale and
// horizontal misalignment it was drawn with let readers undo the scale.
//
// Recording goes into the command list of the worker the caller passes;
// nothing here submits or waits. A target has no lock and is used by one
// thread at a time, ordered by its owner.
#pragma once

#include <cstdint>
#include <memory>

#include "hlsl_types.h"
#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_framebuffer.h"
#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;

struct RenderTarget {
    // Largest target (and tile-copy) side.
    static constexpr uint32_t MaxDimension = 16384;

    std::unique_ptr<orvane::RenderTexture> texture;         // null until the first resize
    std::unique_ptr<orvane::RenderTexture> resolvedTexture; // multisampled colour targets only
    std::unique_ptr<orvane::RenderTextureView> textureView;
    std::unique_ptr<orvane::RenderTextureView> resolvedTextureView;
    std::unique_ptr<orvane::RenderTexture> downsampledTexture;
    uint32_t downsampledTextureMultiplier = 0; // what downsampledTexture was made for; 0: none
    // Colour attachment whenever a depth target is drawn into.
    std::unique_ptr<orvane::RenderTexture> dummyTexture;
    // Colour target: colour attachment `texture`; depth target: colour
    // `dummyTexture` and depth `texture`.
    std::unique_ptr<orvane::RenderFramebuffer> textureFramebuffer;
    std::unique_ptr<orvane::RenderFramebuffer> resolveFramebuffer;
    orvane::RenderMultisampling multisampling;
    orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;
    std::unique_ptr<RenderTargetCopyDescriptorSet> targetCopyDescriptorSet; // read by other targets' copies
    std::unique_ptr<TextureCopyDescriptorSet> tileCopyDescriptorSet;         // the tile copies' own
    std::unique_ptr<TextureCopyDescriptorSet> resolveDescriptorSet;
    std::unique_ptr<BoxFilterDescriptorSet> boxFilterDescriptorSet;
    std::unique_ptr<FramebufferWriteDescriptorTextureSet> nativeTargetDescriptorSet; // the native target's own
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t textureRevision = 0;
    Framebuffer::Type type = Framebuffer::Color;
    float2 resolutionScale{1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignmentX = 0;
    uint32_t inverseMisalignmentX = 0;
    bool resolvedTextureDirty = false;
    bool usesHDR = false;

    // Stores the four; creates no GPU object.
    RenderTarget(uint32_t address, Framebuffer::Type type, const orvane::RenderMultisampling &multisampling,
                 bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget &) = delete;
    RenderTarget &operator=(const RenderTarget &) = delete;

    // Releases textures, views, framebuffers and descriptor sets; sizes,
    // format and revision stay.
    void releaseTextures();
    bool isEmpty() const { return texture == nullptr; }
    orvane::RenderTexture *getResolvedTexture() const {
        return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
    }
    orvane::RenderTextureView *getResolvedTextureView() const {
        return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
    }
    void markForResolve() { resolvedTextureDirty = true; }
    bool usesMultisampling() const { return multisampling.sampleCount >= 2; }

    // False when the target already has at least this size; otherwise sets
    // it up again at the larger size in each direction.
    bool resize(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight);
    void setupColor(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight);
    void setupDepth(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight);
    void setupDummy(RenderWorker *worker);
    void setupColorFramebuffer(RenderWorker *worker);
    void setupResolveFramebuffer(RenderWorker *worker);
    void setupDepthFramebuffer(RenderWorker *worker);

    // Reinterprets a rectangle of a depth source as colour, or of a colour
    // source as depth, into this target at the same place.
    void copyFromTarget(RenderWorker *worker, RenderTarget *source, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                        const ShaderLibrary *shaderLibrary);
    // Resolves a multisampled source into this target's own texture.
    void resolveFromTarget(RenderWorker *worker, RenderTarget *source, const ShaderLibrary *shaderLibrary);
    // Draws the shader resolve of whatever `descriptorSet` binds; records no barriers.
    void recordRasterResolve(RenderWorker *worker, const TextureCopyDescriptorSet *descriptorSet, uint32_t x,
                             uint32_t y, uint32_t w, uint32_t h, const ShaderLibrary *shaderLibrary);
    // Draws the changed pixels of a change of changeWidth x rowCount into
    // rows from rowStart, at the smaller of the two scales, centred along
    // the other axis.
    void copyFromChanges(RenderWorker *worker, const FramebufferChange &change, uint32_t changeWidth,
                         uint32_t rowCount, uint32_t rowStart, const ShaderLibrary *shaderLibrary);
    void clearColorTarget(RenderWorker *worker);
    void clearDepthTarget(RenderWorker *worker);
    // Clears where copyFromChanges would draw a change of changeWidth x
    // rowCount at rowStart to what RAM of zero bytes decodes to: colour
    // (0, 0, 0, 0), depth 0.
    void clearRowsAsZeroBytes(RenderWorker *worker, uint32_t changeWidth, uint32_t rowCount, uint32_t rowStart);
    void resolveTarget(RenderWorker *worker, const ShaderLibrary *shaderLibrary);
    void downsampleTarget(RenderWorker *worker, const ShaderLibrary *shaderLibrary);

    // The viewport copyFromChanges draws a change into.
    static orvane::RenderViewport changesViewport(float2 scale, uint32_t changeWidth, uint32_t rowCount,
                                                  uint32_t rowStart);
    // Target size for a framebuffer size at a scale (each side 1 to
    // MaxDimension) and the horizontal misalignment of the centred picture.
    static void computeScaledSize(uint32_t nativeWidth, uint32_t nativeHeight, float2 resolutionScale,
                                  uint32_t &scaledWidth, uint32_t &scaledHeight, uint32_t &misalignmentX);
    // The scale adjusted so the target width is an even whole number.
    static float2 computeFixedResolutionScale(uint32_t nativeWidth, float2 resolutionScale);
    static orvane::RenderFormat colorBufferFormat(bool usesHDR);
    static orvane::RenderFormat depthBufferFormat();

  private:
    void clearColorArea(RenderWorker *worker, orvane::RenderColor color, const orvane::RenderRect *rect);
    void clearDepthArea(RenderWorker *worker, float depth, const orvane::RenderRect *rect);
};

} // namespace Lumir
