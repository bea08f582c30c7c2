// Draws the framebuffer the VI shows into the output: the swap-chain image,
// or an off-screen target of a given size (the CRT filter's source).
//
// The picture is placed as a television shows the console's 4:3 picture:
// scaled uniformly to fit the output (pillarboxed or letterboxed), centred,
// and cut to the visible area by a scissor. One full-screen triangle
// (`FullScreenVS`) runs a VideoInterface program: nearest, linear or
// pixel-scaling filtering, HDR when the swap chain runs in the extended
// format, a box filter for an explicit output size. The static placement
// functions give the same rectangles to the developer window and the CRT
// filter. `render` runs on the present thread.
#pragma once

#include <cstdint>
#include <memory>

#include "hlsl_types.h"
#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_vi.h"
#include "orvane/render_interface.h"

namespace Lumir {

// The VideoInterface programs' set 0: the picture at binding 1 and the
// sampler it was made for, immutable, at binding 2.
struct VideoInterfaceDescriptorSet : DescriptorSetClass {
    uint32_t gInput, gSampler;
    VideoInterfaceDescriptorSet(const orvane::RenderSampler *sampler, orvane::RenderDevice *device);
};

// Push constants of the VideoInterface programs.
struct VideoInterfaceCB {
    float2 videoResolution;   // VI framebuffer size x resolution scale / downsample
    float2 textureResolution; // size of the bound texture in texels
    float gamma;
    float hdrScale; // 0: SDR output
};
static_assert(sizeof(VideoInterfaceCB) == 24);

class VIRenderer {
public:
    struct RenderParams {
        orvane::RenderDevice *device = nullptr;
        orvane::RenderCommandList *commandList = nullptr; // the output framebuffer bound
        orvane::RenderTexture *texture = nullptr;         // in the shader-read layout
        orvane::RenderSwapChain *swapChain = nullptr;     // the output size when none is set
        const ShaderLibrary *shaderLibrary = nullptr;
        float2 resolutionScale{1.0f, 1.0f};
        uint32_t downsample = 1; // already applied to `texture`
        uint32_t textureWidth = 0;
        uint32_t textureHeight = 0;
        uint32_t filtering = 1; // 0 Nearest, 1 Linear, 2 AntiAliasedPixelScaling
        const VI *vi = nullptr;
        bool removeBlackBorders = false;
        uint32_t outputWidth = 0; // both non-zero: explicit output size
        uint32_t outputHeight = 0;
        // Explicit size only: the picture is placed as in an output this
        // many times narrower and stretched across the whole width (the CRT
        // filter's wider source).
        uint32_t outputWidthScale = 1;
    };

    // The pipeline and sampler a render with these parameters uses.
    struct Choice {
        const ShaderLibrary::Entry *entry = nullptr;
        const orvane::RenderSampler *sampler = nullptr;
        bool hdr = false;
    };

    VIRenderer() = default;
    VIRenderer(const VIRenderer &) = delete;
    VIRenderer &operator=(const VIRenderer &) = delete;

    // Records viewport, scissor, pipeline, set, constants and the triangle.
    void render(const RenderParams &params);
    static Choice choose(const RenderParams &params);
    // The constants `render` pushes.
    static VideoInterfaceCB constants(const RenderParams &params, bool hdr);
    const VideoInterfaceDescriptorSet *descriptorSet() const { return descriptorSet_.get(); }

    // Placement of the picture in an output of `outputSize` pixels.
    static void getViewportAndScissor(float2 outputSize, const VI &vi, float2 resolutionScale, uint32_t downsample,
                                      bool removeBlackBorders, orvane::RenderViewport &viewport,
                                      orvane::RenderRect &scissor);
    static void getViewportAndScissor(const orvane::RenderSwapChain *swapChain, const VI &vi, float2 resolutionScale,
                                      uint32_t downsample, bool removeBlackBorders, orvane::RenderViewport &viewport,
                                      orvane::RenderRect &scissor);
    // The TV picture's size (4:3 of the framebuffer's height without black
    // borders, else 320 x 240) and that size at the resolution scale.
    static void getTVSize(const VI &vi, float2 resolutionScale, uint32_t downsample, bool removeBlackBorders,
                          float2 &tvSize, float2 &scaledTVSize);
    // A rectangle of `scaledTVSize` fitted and centred in `outputSize`.
    static orvane::RenderViewport getTVRect(float2 outputSize, float2 scaledTVSize);

private:
    std::unique_ptr<VideoInterfaceDescriptorSet> descriptorSet_;
    const orvane::RenderSampler *descriptorSampler = nullptr;
};

} // namespace Lumir
