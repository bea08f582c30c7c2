/*
 * Draws the video interface's picture with one three-vertex draw, placed on the output by viewport
 * and scissor alone. A TV-shaped area is scaled to fit the output and centred; within it the view
 * rectangle becomes the viewport and the crop rectangle the scissor. render ties this together: it
 * picks shader and sampler, renews the descriptor set if the sampler changed, computes placement
 * and constants, then records into the caller's command list. The descriptor set and its sampler
 * are the state kept between calls.
 */
#include "lumir/lumir_vi_renderer.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lumir/lumir_hdr_output.h"

namespace Lumir {

namespace {

// Maps TV units to output pixels in two steps: k converts them to scaled TV units, then scale fits
// those to the output. Subtracting half the scaled size and adding half the output size centres
// the result.
struct Placement {
    float2 output, scaledTV, k;
    float scale = 1.0f;

    // A point of TV space in output pixels.
    float2 map(float x, float y) const {
        return float2{(x * k.x - scaledTV.x * 0.5f) * scale + output.x * 0.5f,
                      (y * k.y - scaledTV.y * 0.5f) * scale + output.y * 0.5f};
    }
};

Placement place(float2 output, float2 tvSize, float2 scaledTV) {
    Placement p;
    p.output = output;
    p.scaledTV = scaledTV;
    p.k = float2{scaledTV.x / tvSize.x, scaledTV.y / tvSize.y};
    // The narrower shape decides which side fills the output, so the whole TV area stays visible.
    // For 960x720 on 1920x1080, 1.33 < 1.78 picks 1080 / 720 = 1.5, which gives a 1440 wide
    // picture with 240 pixels left on each side.
    p.scale = scaledTV.x / scaledTV.y < output.x / output.y ? output.y / scaledTV.y : output.x / scaledTV.x;
    return p;
}

orvane::RenderViewport viewportOf(const Placement &p, float x, float y, float w, float h) {
    const float2 a = p.map(x, y);
    const float2 b = p.map(x + w, y + h);
    orvane::RenderViewport v;
    v.x = a.x;
    v.y = a.y;
    v.width = b.x - a.x;
    v.height = b.y - a.y;
    v.minDepth = 0.0f;
    v.maxDepth = 1.0f;
    return v;
}

bool traceEnabled() {
    // Looked up on the first call only. The variable just has to exist; its value is not read.
    static const bool enabled = std::getenv("QRV_TRACE") != nullptr;
    return enabled;
}

} // namespace

VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(const orvane::RenderSampler *sampler,
                                                         orvane::RenderDevice *device) {
    // The sampler is built into the set as immutable, so another sampler needs a new set, while
    // the texture can be replaced in place.
    gInput = setBuilder.addTexture(1);
    gSampler = setBuilder.addImmutableSampler(2, &sampler, 1);
    finish(device);
}

void VIRenderer::getTVSize(const VI &vi, float2 resolutionScale, uint32_t downsample, bool removeBlackBorders,
                           float2 &tvSize, float2 &scaledTVSize) {
    if (removeBlackBorders) {
        // The TV area takes the height of the framebuffer and a 4:3 width, so 240 rows give
        // 320x240 and 224 rows give about 298.7x224.
        const float h = float(vi.fbSize().y);
        tvSize = float2{h * 1.3333334f, h};
    } else {
        tvSize = float2{320.0f, 240.0f};
    }
    const float d = float(downsample);
    // A 320x240 area at resolution scale 4 and downsample 2 becomes 640x480. Downsample is a
    // divisor here and must not be zero.
    scaledTVSize = float2{tvSize.x * resolutionScale.x / d, tvSize.y * resolutionScale.y / d};
}

orvane::RenderViewport VIRenderer::getTVRect(float2 outputSize, float2 scaledTVSize) {
    // Passing the scaled size as the TV size too makes k equal 1, so the rectangle is given
    // directly in scaled units.
    return viewportOf(place(outputSize, scaledTVSize, scaledTVSize), 0.0f, 0.0f, scaledTVSize.x, scaledTVSize.y);
}

void VIRenderer::getViewportAndScissor(float2 outputSize, const VI &vi, float2 resolutionScale, uint32_t downsample,
                                       bool removeBlackBorders, orvane::RenderViewport &viewport,
                                       orvane::RenderRect &scissor) {
    float2 tvSize, scaledTV;
    getTVSize(vi, resolutionScale, downsample, removeBlackBorders, tvSize, scaledTV);
    const Placement p = place(outputSize, tvSize, scaledTV);
    const float4 view = vi.viewRectangle();
    const float4 crop = vi.cropRectangle();
    // Both rectangles are fractions of the TV area, hence the factor tvSize before mapping. The
    // viewport keeps its fractional pixels, while the scissor is rounded to whole ones.
    viewport = viewportOf(p, view.x * tvSize.x, view.y * tvSize.y, view.z * tvSize.x, view.w * tvSize.y);
    const float2 a = p.map(crop.x * tvSize.x, crop.y * tvSize.y);
    const float2 b = p.map((crop.x + crop.z) * tvSize.x, (crop.y + crop.w) * tvSize.y);
    scissor.left = int32_t(lroundf(a.x));
    scissor.top = int32_t(lroundf(a.y));
    scissor.right = int32_t(lroundf(b.x));
    scissor.bottom = int32_t(lroundf(b.y));
}

void VIRenderer::getViewportAndScissor(const orvane::RenderSwapChain *swapChain, const VI &vi, float2 resolutionScale,
                                       uint32_t downsample, bool removeBlackBorders, orvane::RenderViewport &viewport,
                                       orvane::RenderRect &scissor) {
    getViewportAndScissor(float2{float(swapChain->getWidth()), float(swapChain->getHeight())}, vi, resolutionScale,
                          downsample, removeBlackBorders, viewport, scissor);
}

VIRenderer::Choice VIRenderer::choose(const RenderParams &params) {
    const ShaderLibrary &library = *params.shaderLibrary;
    // Both dimensions have to be set; with either at zero the swap chain size is used. render
    // repeats this test, and the two must agree or the shader would not suit the output.
    const bool explicitSize = params.outputWidth != 0 && params.outputHeight != 0;
    Choice c;
    // HDR applies to swap chain output only. The flag selects the shader variant here and the HDR
    // scale in constants, so both follow one decision.
    c.hdr = !explicitSize && HdrOutput::active();
    if (explicitSize) {
        c.entry = &library.videoInterfaceBox;
        c.sampler = library.samplerLibrary.linear.borderBorder.get();
    } else if (params.filtering == 0) {
        c.entry = c.hdr ? &library.videoInterfaceNearestHDR : &library.videoInterfaceNearest;
        c.sampler = library.samplerLibrary.nearest.borderBorder.get();
    } else if (params.filtering == 2) {
        c.entry = c.hdr ? &library.videoInterfacePixelHDR : &library.videoInterfacePixel;
        c.sampler = library.samplerLibrary.linear.borderBorder.get();
    } else {
        // Any filtering value other than 0 or 2 ends up here.
        c.entry = c.hdr ? &library.videoInterfaceLinearHDR : &library.videoInterfaceLinear;
        c.sampler = library.samplerLibrary.linear.borderBorder.get();
    }
    return c;
}

VideoInterfaceCB VIRenderer::constants(const RenderParams &params, bool hdr) {
    const uint2 fbSize = params.vi->fbSize();
    const float d = float(params.downsample);
    VideoInterfaceCB cb;
    // The size of the picture inside the texture, which can differ from the texture's own size
    // passed next. A 320x240 framebuffer at scale 2 and downsample 1 gives 640x480.
    cb.videoResolution = float2{float(fbSize.x) * params.resolutionScale.x / d,
                                float(fbSize.y) * params.resolutionScale.y / d};
    cb.textureResolution = float2{float(params.textureWidth), float(params.textureHeight)};
    cb.gamma = params.vi->gamma();
    cb.hdrScale = hdr ? HdrOutput::sdrScale() : 0.0f;
    return cb;
}

void VIRenderer::render(const RenderParams &params) {
    const Choice choice = choose(params);
    if (descriptorSet_ == nullptr || descriptorSampler != choice.sampler) {
        descriptorSet_ = std::make_unique<VideoInterfaceDescriptorSet>(choice.sampler, params.device);
        descriptorSampler = choice.sampler;
    }
    // Written on each call, because the texture may change while the sampler, and with it the set,
    // stays the same.
    descriptorSet_->get()->setTexture(descriptorSet_->gInput, params.texture, orvane::RenderTextureLayout::SHADER_READ);

    const bool explicitSize = params.outputWidth != 0 && params.outputHeight != 0;
    // Placement is worked out at the unstretched width and widened afterwards, so the aspect ratio
    // is judged on normal pixels. An output width of 1280 with a width scale of 2 is laid out as
    // 640, then x positions and widths are doubled. Scales 0 and 1 both mean no stretch.
    const uint32_t stretch = explicitSize && params.outputWidthScale > 1 ? params.outputWidthScale : 1;
    const float2 output = explicitSize ? float2{float(params.outputWidth) / float(stretch), float(params.outputHeight)}
                                       : float2{float(params.swapChain->getWidth()), float(params.swapChain->getHeight())};
    orvane::RenderViewport viewport;
    orvane::RenderRect scissor;
    getViewportAndScissor(output, *params.vi, params.resolutionScale, params.downsample, params.removeBlackBorders,
                          viewport, scissor);
    if (stretch > 1) {
        viewport.x *= float(stretch);
        viewport.width *= float(stretch);
        scissor.left *= int32_t(stretch);
        scissor.right *= int32_t(stretch);
    }
    const VideoInterfaceCB cb = constants(params, choice.hdr);

    if (traceEnabled()) {
        static std::atomic<uint32_t> calls{0};
        const uint32_t n = ++calls;
        // Logs calls 1, 121, 241 and so on. Gamma is cut to an integer, so 0.4545 prints as 0.
        if (n == 1 || (n - 1) % 120 == 0) {
            const uint2 fbSize = params.vi->fbSize();
            std::fprintf(stderr, "[qrv][viblit#%u] vi.fbSize=%ux%u videoRes=(%.0f,%.0f) texRes=(%.0f,%.0f) gamma=%d\n",
                         n, fbSize.x, fbSize.y, cb.videoResolution.x, cb.videoResolution.y, cb.textureResolution.x,
                         cb.textureResolution.y, int(cb.gamma));
        }
    }

    orvane::RenderCommandList *list = params.commandList;
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    list->setPipeline(choice.entry->pipeline.get());
    // The layout comes before the descriptor set and push constants because those are bound
    // against it.
    list->setGraphicsPipelineLayout(choice.entry->pipelineLayout.get());
    list->setGraphicsDescriptorSet(descriptorSet_->get(), 0);
    list->setGraphicsPushConstants(0, &cb, 0, 0);
    // No vertex data is bound, so the vertex shader has to derive its three positions from the
    // vertex index.
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
}

} // namespace Lumir
