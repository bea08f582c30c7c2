// Graphics pipelines, framebuffers, clears, draws and resolves on Vulkan.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "TrianglePS_spirv.h"
#include "TriangleVS_spirv.h"
#include "vulkan_test_fixture.h"

namespace orvane::testing {
namespace {

// The interface vertex layout: position, colour (8-bit unorm), texture coordinate; 20 bytes.
struct Vertex {
    // The fields lie at byte offsets 0, 8 and 12, which createPipeline() repeats in its input
    // elements; changing the order here means changing that table too.
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};
// The size doubles as the vertex stride in the input slots. This check catches padding or a
// changed size, but not two fields swapped.
static_assert(sizeof(Vertex) == 20);

using Color8 = std::array<uint8_t, 4>;

// Covers the top-left half of the target: pixel (x, y) is inside when x + y < size − 1.
constexpr float HalfTriangle[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
// Reaching out to 3 puts the whole −1 to 1 square inside a single triangle, so every pixel is
// covered with no inner edge.
constexpr float FullScreen[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};

// SetUp creates the shaders, a layout with a sampler set and a texture set, and a white texture. A
// test makes a target, framebuffer and pipeline, opens the command list, moves the target to a
// writable layout, binds the framebuffer and calls drawTriangle(). It then runs the list and
// compares the pixels read back.
class VulkanGraphicsTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        RenderSamplerDesc samplerDesc;
        // Nearest filtering with clamping returns the single texel of the 1x1 textures unchanged.
        samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
        samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
        sampler = device->createSampler(samplerDesc);
        vertexShader = device->createShader(TriangleVSSPIRV, sizeof(TriangleVSSPIRV), "main", RenderShaderFormat::SPIRV);
        pixelShader = device->createShader(TrianglePSSPIRV, sizeof(TrianglePSSPIRV), "main", RenderShaderFormat::SPIRV);
        ASSERT_NE(vertexShader, nullptr);
        ASSERT_NE(pixelShader, nullptr);

        const RenderSampler* samplers[] = {sampler.get()};
        RenderDescriptorSetBuilder samplerSetBuilder;
        samplerSetBuilder.begin();
        // The sampler is part of the set layout, so it has to exist before this point, and
        // samplerSet is bound later without any sampler being written to it.
        samplerSetBuilder.addImmutableSampler(1, samplers);
        samplerSetBuilder.end();
        textureSetBuilder.begin();
        textureIndex = textureSetBuilder.addTexture(2);
        textureSetBuilder.end();
        RenderPipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        // The order sets the numbers: the sampler set becomes set 0 and the texture set becomes
        // set 1, as drawTriangle() binds them.
        layoutBuilder.addDescriptorSet(samplerSetBuilder);
        layoutBuilder.addDescriptorSet(textureSetBuilder);
        layoutBuilder.end();
        layout = layoutBuilder.create(device.get());
        ASSERT_NE(layout, nullptr);
        samplerSet = samplerSetBuilder.create(device.get());

        // With this texel bound, the tests expect the vertex colour to arrive unchanged.
        white = createTexture({255, 255, 255, 255});
        textureSet = textureSetBuilder.create(device.get());
        textureSet->setTexture(textureIndex, white.get(), RenderTextureLayout::SHADER_READ);
    }

    void TearDown() override {
        // The sets are released before the texture and layout they were made with, and the base
        // TearDown comes last because Vulkan objects must not outlive their device.
        buffers.clear();
        textureSet.reset();
        white.reset();
        samplerSet.reset();
        layout.reset();
        pixelShader.reset();
        vertexShader.reset();
        sampler.reset();
        VulkanTest::TearDown();
    }

    // A 1x1 RGBA texture in the shader-read layout.
    std::unique_ptr<RenderTexture> createTexture(Color8 texel) {
        // Begins and runs the shared command list itself, so it must not be called while a test is
        // recording.
        auto texture = device->createTexture(RenderTextureDesc::Texture2D(1, 1, 1, RenderFormat::R8G8B8A8_UNORM));
        writeTexture(texture.get(), std::vector<uint8_t>(texel.begin(), texel.end()), 1, 1, 1, 1);
        commandList->begin();
        // Leaves the texture in the layout that the descriptor writes name when they bind it.
        textureBarrier(texture.get(), RenderTextureLayout::SHADER_READ, RenderBarrierStage::GRAPHICS);
        executeAndWait();
        return texture;
    }

    std::unique_ptr<RenderTexture> createTarget(uint32_t size, RenderFormat format, uint32_t samples = 1,
                                                RenderTextureFlags flags = RenderTextureFlag::RENDER_TARGET) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(size, size, 1, format, flags);
        // The sample count must equal the one given to createPipeline() for pipelines that draw
        // into this target.
        desc.multisampling.sampleCount = samples;
        return device->createTexture(desc);
    }

    std::unique_ptr<RenderPipeline> createPipeline(RenderFormat format, const RenderBlendDesc& blend,
                                                   uint32_t samples = 1, RenderFormat depthFormat = RenderFormat::UNKNOWN) {
        static const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
        // Locations 0, 1 and 2 read the vertex at offsets 0, 8 and 12. The colour is normalised on
        // fetch, so a byte of 128 reaches the shader as 128 / 255, about 0.502.
        static const RenderInputElement elements[] = {
            {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
            {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
            {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
        };
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = pixelShader.get();
        desc.renderTargetCount = 1;
        // The colour format, depth format and sample count have to match the framebuffer the
        // pipeline is used with.
        desc.renderTargetFormat[0] = format;
        desc.renderTargetBlend[0] = blend;
        desc.multisampling.sampleCount = samples;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = elements;
        desc.inputElementsCount = 3;
        // Without a depth format the description's depth settings stay at their defaults. LESS is
        // strict, so a fragment at exactly the stored depth is rejected.
        if (depthFormat != RenderFormat::UNKNOWN) {
            desc.depthTargetFormat = depthFormat;
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = RenderComparisonFunction::LESS;
        }
        return device->createGraphicsPipeline(desc);
    }

    // Records, into the open command list, a draw of one triangle of `color`
    // into `framebuffer` (already bound and cleared by the caller).
    void drawTriangle(const RenderFramebuffer* framebuffer, const RenderPipeline* pipeline, const float (&corners)[3][2],
                      Color8 color, bool indexed) {
        std::vector<Vertex> vertices;
        for (const auto& corner : corners) {
            // Each corner gets the same colour, so interpolation yields one flat colour, and the
            // same texture coordinate, the centre of the texel.
            vertices.push_back({corner[0], corner[1], color[0], color[1], color[2], color[3], 0.5f, 0.5f});
        }
        const uint32_t indices[] = {0, 1, 2};
        // The buffers go into the member list because the GPU reads them only after this function
        // has returned. They stay there until TearDown.
        buffers.push_back(uploadBuffer(vertices.data(), vertices.size() * sizeof(Vertex), RenderBufferFlag::VERTEX));
        // The raw pointer survives the next push_back: growing the vector moves the owning
        // pointers, not the buffers they own.
        const RenderBuffer* vertexBuffer = buffers.back().get();
        buffers.push_back(uploadBuffer(indices, sizeof(indices), RenderBufferFlag::INDEX));
        const RenderBuffer* indexBuffer = buffers.back().get();

        // Viewport and scissor both span the framebuffer, so the corner tables work for any target
        // size.
        const RenderViewport viewport = {0, 0, float(framebuffer->getWidth()), float(framebuffer->getHeight()), 0, 1};
        const RenderRect scissor = {0, 0, int32_t(framebuffer->getWidth()), int32_t(framebuffer->getHeight())};
        const RenderInputSlot slot = {0, sizeof(Vertex), RenderInputSlotClassification::PER_VERTEX_DATA};
        const RenderVertexBufferView vertexView = {vertexBuffer->at(0), uint32_t(vertices.size() * sizeof(Vertex))};
        const RenderIndexBufferView indexView = {indexBuffer->at(0), sizeof(indices), RenderFormat::R32_UINT};
        commandList->setPipeline(pipeline);
        commandList->setGraphicsPipelineLayout(layout.get());
        commandList->setGraphicsDescriptorSet(samplerSet.get(), 0);
        // Uses whichever set the member holds while recording, which lets a test swap in another
        // texture before it draws.
        commandList->setGraphicsDescriptorSet(textureSet.get(), 1);
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->setVertexBuffers(0, &vertexView, 1, &slot);
        // The indices are simply 0, 1, 2, so both paths must produce the same triangle.
        if (indexed) {
            commandList->setIndexBuffer(&indexView);
            commandList->drawIndexedInstanced(3, 1, 0, 0, 0);
        } else {
            commandList->drawInstanced(3, 1, 0, 0);
        }
    }

    static Color8 pixel(const std::vector<uint8_t>& bytes, uint32_t size, uint32_t x, uint32_t y) {
        // Rows are tightly packed with 4 bytes per pixel. In a 16-wide image, pixel (4, 3) starts
        // at byte (3 × 16 + 4) × 4 = 208.
        const size_t at = (size_t(y) * size + x) * 4;
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }

    // Dividing by 255 is the inverse of unorm storage, so a clear with the result stores the
    // original bytes again.
    static RenderColor toColor(Color8 color) {
        return {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
    }

    std::unique_ptr<RenderSampler> sampler;
    std::unique_ptr<RenderShader> vertexShader, pixelShader;
    RenderDescriptorSetBuilder textureSetBuilder;
    uint32_t textureIndex = 0;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderDescriptorSet> samplerSet, textureSet;
    std::unique_ptr<RenderTexture> white;
    std::vector<std::unique_ptr<RenderBuffer>> buffers;  // kept until the work has run
};

void expectNear(Color8 actual, Color8 expected, int tolerance, const std::string& what) {
    for (int i = 0; i < 4; i++) {
        // EXPECT rather than ASSERT lets every wrong channel be reported, and the int casts print
        // the bytes as numbers instead of characters.
        EXPECT_NEAR(actual[i], expected[i], tolerance)
            << what << ": channel " << i << " of (" << int(actual[0]) << ", " << int(actual[1]) << ", "
            << int(actual[2]) << ", " << int(actual[3]) << ")";
    }
}

TEST_F(VulkanGraphicsTest, TriangleCoversItsPixelsAndClearRectsTheirs) {
    constexpr uint32_t size = 16;
    auto target = createTarget(size, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_NE(target, nullptr);
    const RenderTexture* attachments[] = {target.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    ASSERT_NE(framebuffer, nullptr);
    EXPECT_EQ(framebuffer->getWidth(), size);
    EXPECT_EQ(framebuffer->getHeight(), size);
    auto pipeline = createPipeline(RenderFormat::B8G8R8A8_UNORM, RenderBlendDesc::Copy());
    ASSERT_NE(pipeline, nullptr);

    // The second pass clears the target again, so the plain draw cannot pass on pixels left by the
    // indexed one.
    for (bool indexed : {true, false}) {
        commandList->begin();
        textureBarrier(target.get(), RenderTextureLayout::COLOR_WRITE, RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, {0, 0, 0, 1});
        const RenderRect corner = {12, 12, 16, 16};
        // The rectangle's right and bottom edges are exclusive, so it covers pixels 12 to 15. It
        // lies wholly outside the triangle, so the later draw must leave it blue.
        commandList->clearColor(0, {0, 0, 1, 1}, &corner, 1);
        drawTriangle(framebuffer.get(), pipeline.get(), HalfTriangle, {255, 0, 0, 255}, indexed);
        executeAndWait();

        const std::vector<uint8_t> bgra = readTexture(target.get(), size, size);
        // These are in the target's memory order, blue first, which is why red has its 255 in the
        // third byte.
        const Color8 red = {0, 0, 255, 255}, black = {0, 0, 0, 255}, blue = {255, 0, 0, 255};
        const std::string mode = indexed ? "indexed draw" : "draw";
        EXPECT_EQ(pixel(bgra, size, 0, 0), red) << mode << ": corner inside";
        EXPECT_EQ(pixel(bgra, size, 4, 3), red) << mode << ": interior";
        // Walks the pixels on both sides of the diagonal, where x + y is 14 or 16. Pixels with a
        // sum of 15 have their centres exactly on the edge and are left out. The conditions on x
        // keep y between 0 and 15; without them, 14 − x would wrap at x = 15.
        for (uint32_t x = 0; x < size; x++) {
            if (x <= 14) EXPECT_EQ(pixel(bgra, size, x, 14 - x), red) << mode << ": inner edge at x " << x;
            if (x >= 1) EXPECT_EQ(pixel(bgra, size, x, 16 - x), black) << mode << ": outer edge at x " << x;
        }
        EXPECT_EQ(pixel(bgra, size, 11, 11), black) << mode << ": outside";
        EXPECT_EQ(pixel(bgra, size, 13, 13), blue) << mode << ": clear rectangle";
        EXPECT_EQ(pixel(bgra, size, 12, 11), black) << mode << ": just outside the clear rectangle";
    }
}

// The destination is the clear colour, the source is the colour drawn over it, and expected is
// what the target must then hold, within 1 per channel.
struct BlendRow {
    const char* name;
    RenderBlendDesc blend;
    Color8 source, destination, expected;
};

// The alpha operation is always ADD; op applies to colour only. That is why the reverse subtract
// row keeps its destination alpha of 80, from factors ZERO and ONE.
RenderBlendDesc blendOf(RenderBlend src, RenderBlend dst, RenderBlendOperation op, RenderBlend srcAlpha,
                        RenderBlend dstAlpha, uint8_t writeMask = RenderColorWriteEnable::ALL) {
    return {true, src, dst, op, srcAlpha, dstAlpha, RenderBlendOperation::ADD, writeMask};
}

TEST_F(VulkanGraphicsTest, BlendStatesCombineSourceAndDestination) {
    using B = RenderBlend;
    using O = RenderBlendOperation;
    RenderBlendDesc maskedCopy = RenderBlendDesc::Copy();
    // Alpha is left out of the mask, so the destination's alpha of 9 must survive the copy.
    maskedCopy.renderTargetWriteMask = RenderColorWriteEnable::RED | RenderColorWriteEnable::GREEN | RenderColorWriteEnable::BLUE;
    // Some results by hand: the add row saturates, 50 + 250 giving 255; multiply gives 128 × 128 /
    // 255, about 64; reverse subtract is destination minus source, 50 − 10 = 40.
    const BlendRow rows[] = {
        {"alpha blend", RenderBlendDesc::AlphaBlend(), {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {"copy", RenderBlendDesc::Copy(), {10, 20, 30, 40}, {200, 200, 200, 200}, {10, 20, 30, 40}},
        {"add", blendOf(B::ONE, B::ONE, O::ADD, B::ONE, B::ONE), {100, 50, 0, 10}, {100, 250, 10, 20}, {200, 255, 10, 30}},
        {"multiply", blendOf(B::DEST_COLOR, B::ZERO, O::ADD, B::ONE, B::ZERO), {255, 128, 0, 255}, {128, 128, 128, 255}, {128, 64, 0, 255}},
        {"reverse subtract", blendOf(B::ONE, B::ONE, O::REV_SUBTRACT, B::ZERO, B::ONE), {10, 10, 10, 0}, {50, 60, 70, 80}, {40, 50, 60, 80}},
        {"source colour", blendOf(B::SRC_COLOR, B::ZERO, O::ADD, B::SRC_ALPHA, B::ZERO), {128, 255, 0, 128}, {0, 0, 0, 0}, {64, 255, 0, 64}},
        {"write mask 7", maskedCopy, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 9}},
    };
    constexpr uint32_t size = 4;
    auto target = createTarget(size, RenderFormat::R8G8B8A8_UNORM);
    const RenderTexture* attachments[] = {target.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    for (const BlendRow& row : rows) {
        // Blend state is part of the pipeline, so each row needs its own. It lives to the end of
        // the iteration, after the work has finished.
        auto pipeline = createPipeline(RenderFormat::R8G8B8A8_UNORM, row.blend);
        ASSERT_NE(pipeline, nullptr) << row.name;
        commandList->begin();
        textureBarrier(target.get(), RenderTextureLayout::COLOR_WRITE, RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, toColor(row.destination));
        drawTriangle(framebuffer.get(), pipeline.get(), FullScreen, row.source, false);
        executeAndWait();
        // The tolerance of 1 allows for rounding in the blend and in the conversion to 8 bits.
        expectNear(pixel(readTexture(target.get(), size, size), size, 1, 2), row.expected, 1, row.name);
    }
}

TEST_F(VulkanGraphicsTest, MultisampledEdgePixelResolvesToTheAverage) {
    // The result is a bit mask in which the bit with value 4 stands for 4 samples.
    ASSERT_TRUE(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & 4u) << "4 samples";
    constexpr uint32_t size = 16;
    auto multisampled = createTarget(size, RenderFormat::R8G8B8A8_UNORM, 4);
    auto resolved = createTarget(size, RenderFormat::R8G8B8A8_UNORM);
    auto regionTarget = createTarget(size, RenderFormat::R8G8B8A8_UNORM);
    ASSERT_NE(multisampled, nullptr);
    const RenderTexture* attachments[] = {multisampled.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    auto pipeline = createPipeline(RenderFormat::R8G8B8A8_UNORM, RenderBlendDesc::Copy(), 4);
    ASSERT_NE(pipeline, nullptr);
    // A known fill makes any texel changed outside the resolved region show up.
    writeTexture(regionTarget.get(), std::vector<uint8_t>(size * size * 4, 0x11), size, size, 1, size);

    commandList->begin();
    textureBarrier(multisampled.get(), RenderTextureLayout::COLOR_WRITE, RenderBarrierStage::GRAPHICS);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0, 0, 0, 1});
    drawTriangle(framebuffer.get(), pipeline.get(), HalfTriangle, {255, 255, 255, 255}, true);
    // The one source and both destinations change layout together, after the draw and before
    // either resolve touches them.
    const RenderTextureBarrier toResolve[] = {{multisampled.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                              {resolved.get(), RenderTextureLayout::RESOLVE_DEST},
                                              {regionTarget.get(), RenderTextureLayout::RESOLVE_DEST}};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 3);
    commandList->resolveTexture(resolved.get(), multisampled.get());
    // This source square is entirely inside the triangle, its largest x + y being 6, so it
    // resolves to pure white. The destination starts at (8, 8), so ignoring the offset would put
    // white in the wrong corner.
    const RenderRect region = {0, 0, 4, 4};
    commandList->resolveTextureRegion(regionTarget.get(), 8, 8, multisampled.get(), &region, RenderResolveMode::AVERAGE);
    executeAndWait();

    const std::vector<uint8_t> bytes = readTexture(resolved.get(), size, size);
    EXPECT_EQ(pixel(bytes, size, 3, 3)[0], 255) << "interior";
    EXPECT_EQ(pixel(bytes, size, 12, 12)[0], 0) << "outside";
    // The diagonal edge runs through pixel (7, 8): with the standard 4-sample
    // positions two samples are inside, so the pixel resolves to half white.
    const uint8_t edge = pixel(bytes, size, 7, 8)[0];
    // Holds for any sample positions that the edge splits; the exact half is checked only if the
    // device reports the standard ones.
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    if (device->physicalDeviceProperties.limits.standardSampleLocations) {
        // Two of four white samples average 127.5, hence 128 with a small allowance.
        EXPECT_NEAR(edge, 128, 2);
    }

    const std::vector<uint8_t> regionBytes = readTexture(regionTarget.get(), size, size);
    for (uint32_t y = 0; y < size; y++) {
        for (uint32_t x = 0; x < size; x++) {
            const bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
            ASSERT_EQ(pixel(regionBytes, size, x, y)[0], inside ? 255 : 0x11) << "region texel " << x << ", " << y;
        }
    }
}

TEST_F(VulkanGraphicsTest, DepthClearsByRectangleDecideWhatIsDrawn) {
    constexpr uint32_t size = 8;
    auto target = createTarget(size, RenderFormat::R8G8B8A8_UNORM);
    auto depth = createTarget(size, RenderFormat::D32_FLOAT, 1, RenderTextureFlag::DEPTH_TARGET);
    ASSERT_NE(depth, nullptr);
    const RenderTexture* attachments[] = {target.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, depth.get(), false});
    ASSERT_NE(framebuffer, nullptr);
    auto pipeline = createPipeline(RenderFormat::R8G8B8A8_UNORM, RenderBlendDesc::Copy(), 1, RenderFormat::D32_FLOAT);
    ASSERT_NE(pipeline, nullptr);

    commandList->begin();
    // Both attachments need their writable layouts before the framebuffer is bound and cleared.
    const RenderTextureBarrier toWrite[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                            {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
    commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
    commandList->setFramebuffer(framebuffer.get());
    commandList->clearColor(0, {0, 0, 0, 1});
    // The triangle lies at depth 0: it passes LESS only where the depth is above 0.
    const RenderRect left = {0, 0, 4, 8}, right = {4, 0, 8, 8};
    // On the left 0 < 0 fails and the clear colour stays; on the right 0 < 1 passes and the
    // triangle is drawn.
    commandList->clearDepthStencil(true, false, 0.0f, 0, &left, 1);
    commandList->clearDepthStencil(true, false, 1.0f, 0, &right, 1);
    drawTriangle(framebuffer.get(), pipeline.get(), FullScreen, {0, 255, 0, 255}, false);
    executeAndWait();

    const std::vector<uint8_t> bytes = readTexture(target.get(), size, size);
    for (uint32_t x = 0; x < size; x++) {
        // Green alone tells the two cases apart: the black clear has 0 there and the triangle 255.
        EXPECT_EQ(pixel(bytes, size, x, 5)[1], x < 4 ? 0 : 255) << "column " << x;
    }
}

TEST_F(VulkanGraphicsTest, SwizzledViewIsWhatTheShaderSamples) {
    auto red = createTexture({255, 0, 0, 255});
    RenderTextureViewDesc viewDesc;
    // Swaps red and blue for the sampler, so the stored texel (255, 0, 0, 255) reads as (0, 0,
    // 255, 255).
    viewDesc.componentMapping = {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle::R, RenderSwizzle::A};
    auto swapped = red->createTextureView(viewDesc);
    ASSERT_NE(swapped, nullptr);
    auto set = textureSetBuilder.create(device.get());
    set->setTexture(textureIndex, red.get(), RenderTextureLayout::SHADER_READ, swapped.get());
    // drawTriangle() binds the textureSet member, so the new set has to take its place while the
    // draw is recorded.
    std::swap(set, textureSet);

    constexpr uint32_t size = 4;
    auto target = createTarget(size, RenderFormat::R8G8B8A8_UNORM);
    const RenderTexture* attachments[] = {target.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    auto pipeline = createPipeline(RenderFormat::R8G8B8A8_UNORM, RenderBlendDesc::Copy());
    commandList->begin();
    textureBarrier(target.get(), RenderTextureLayout::COLOR_WRITE, RenderBarrierStage::GRAPHICS);
    commandList->setFramebuffer(framebuffer.get());
    // No clear is needed, as the triangle covers every pixel. White vertices leave the sampled
    // colour as the expected result.
    drawTriangle(framebuffer.get(), pipeline.get(), FullScreen, {255, 255, 255, 255}, false);
    executeAndWait();
    // Puts the original set back, so the swizzled one is destroyed with the local view and texture
    // it refers to.
    std::swap(set, textureSet);

    // The extra parentheses keep the macro from splitting the braced colour at its commas.
    EXPECT_EQ(pixel(readTexture(target.get(), size, size), size, 2, 2), (Color8{0, 0, 255, 255}));
}

TEST_F(VulkanTest, RenderPassAndDescriptorPoolHelpersBuildWhatIsAsked) {
    const VkFormat formats[] = {VK_FORMAT_B8G8R8A8_UNORM};
    // The helper returns a raw Vulkan handle, so the test has to destroy it. VK_FORMAT_UNDEFINED
    // asks for a pass without a depth attachment.
    VkRenderPass renderPass = VulkanGraphicsPipeline::createRenderPass(device->vk, formats, 1, VK_FORMAT_UNDEFINED,
                                                                        VK_SAMPLE_COUNT_1_BIT);
    // The test goes on to the destroy call even if this fails, which is fine because Vulkan
    // ignores a null handle there.
    EXPECT_NE(renderPass, VK_NULL_HANDLE);
    vkDestroyRenderPass(device->vk, renderPass, nullptr);
    // The second variant adds a depth attachment and 4 samples.
    VkRenderPass withDepth = VulkanGraphicsPipeline::createRenderPass(device->vk, formats, 1, VK_FORMAT_D32_SFLOAT,
                                                                       VK_SAMPLE_COUNT_4_BIT);
    EXPECT_NE(withDepth, VK_NULL_HANDLE);
    vkDestroyRenderPass(device->vk, withDepth, nullptr);

    // The pool is also a raw handle owned by the test; no set is allocated from it before it is
    // destroyed.
    VkDescriptorPool pool = VulkanDescriptorSet::createDescriptorPool(
        device->vk, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}}, false);
    EXPECT_NE(pool, VK_NULL_HANDLE);
    vkDestroyDescriptorPool(device->vk, pool, nullptr);
}

} // namespace
} // namespace orvane::testing
