// The raster programs on lavapipe under the validation layer, drawing flat
// and textured quads into an offscreen target: the spec-constant modules
// with specialisation at pipeline creation, their respecialised rewrites and
// the ubershader reading the same words from DynamicRenderParams give the
// same pixels; the combiner and blender match CPU formulas; the post-blend
// programs add the TEA and LCG noise of a CPU model.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_interop.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_raster_shader_uber.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_framebuffer_words.h"
#include "lumir_shaders/embedded_programs.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::RasterShader;
using Lumir::ShaderDescription;
namespace RenderBufferFlag = orvane::RenderBufferFlag;
using orvane::RenderFormat;
using orvane::RenderTextureLayout;

// The viewport, quad corners, FbParams and the row stride in at() all follow this value. Tests
// that set texelSpan to 16 get one texel per pixel only while it stays 16, and the fixed sample
// points (5, 9) and (3, 12) must lie inside the target.
constexpr uint32_t Size = 16;        // target side in pixels
// render() writes this into the GPU tile, and SetUp asserts that the texture set's capacity is
// larger, so the index stays within the array.
constexpr uint32_t TextureSlot = 3;  // slot of the test texture in gTextures
using Pixels = std::vector<uint8_t>; // RGBA8 rows

// Colour combiner words from raw fields. `second` are the fields one cycle
// uses (and the second of two cycles).
struct Cycle {
    // combiner() shifts these without masking, so each must fit its field or it spills into its
    // neighbours: a and b have 4 bits, c has 5 and d has 3.
    uint32_t a, b, c, d;     // colour raw values
    // Each alpha field has 3 bits in the packed words, so 7 is the largest value that fits.
    uint32_t aa, ab, ac, ad; // alpha raw values
};
// Packs both cycles into two words. For example, combiner(Shade, Shade) gives L = 0xFFFFFF and H =
// 0xFFFE793C. One-cycle mode reads the `second` fields, so a one-cycle equation must be passed as
// the second argument.
Lumir::interop::ColorCombiner combiner(Cycle first, Cycle second) {
    Lumir::interop::ColorCombiner cc;
    cc.L = (first.a << 20) | (first.c << 15) | (first.aa << 12) | (first.ac << 9) | (second.a << 5) | second.c;
    cc.H = (first.b << 28) | (second.b << 24) | (second.aa << 21) | (second.ac << 18) | (first.d << 15) |
           (first.ab << 12) | (first.ad << 9) | (second.d << 6) | (second.ab << 3) | second.ad;
    return cc;
}
// Raw values: colour a/b/c/d 1 TEXEL0, 3 PRIMITIVE, 4 SHADE, 5 ENVIRONMENT;
// a 6 and d 6 ONE; a 15, b 15, c 31, d 7 ZERO; c 0 COMBINED, c 10 PRIMITIVE_ALPHA;
// alpha 6 ONE, 7 ZERO.
constexpr Cycle Shade{15, 15, 31, 4, 7, 7, 7, 4};
constexpr Cycle Prim{15, 15, 31, 3, 7, 7, 7, 3};
constexpr Cycle Texel0{15, 15, 31, 1, 7, 7, 7, 1};
constexpr Cycle TexelTimesShade{1, 15, 4, 7, 1, 7, 4, 7};
// The colour and alpha halves use the same selectors, so one formula over four channels describes
// it: red with the default Draw colours is (0.25 - 0.9) * 0.8 + 0.9 = 0.38.
constexpr Cycle PrimMinusEnvTimesShadePlusEnv{3, 5, 4, 5, 3, 5, 4, 5};
// Input a reads the result of the first cycle, so a CPU formula is checked for it under CycleTwo.
// Where the form comparison pairs it with a one-cycle mode, the forms are compared with each other
// and not with a formula.
constexpr Cycle CombinedTimesPrim{0, 15, 3, 7, 0, 7, 3, 7};
// Colour reaches primitive alpha through c = 10, while the alpha half reaches it through ac = 3,
// so all four channels are scaled by the same 0.5 of the default Draw.
constexpr Cycle EnvMinusShadeTimesPrimAlphaPlusShade{5, 4, 10, 4, 5, 4, 3, 4};

// Other-mode words.
constexpr uint32_t CycleOne = 0, CycleTwo = 1u << 20, CycleCopy = 2u << 20;
// Both values sit in the same two-bit field, and MidTexel contains the Bilinear bit. They belong
// in the high other-mode word along with the cycle type.
constexpr uint32_t Bilinear = 2u << 12, MidTexel = 3u << 12;
// This goes into ShaderDescription::flags, not into an other-mode word, so FormMode carries it in
// its own `flags` field.
constexpr uint32_t TrueBilinear = 1u << 4; // render flag
// Belongs to the low other-mode word, below the blender selectors, which start at bit 16, so the
// two can be combined with OR.
constexpr uint32_t ForceBlend = 1u << 14;
// Each selector has two bits. The first cycle lands two bits above the second, so the words of
// both cycles can be joined with OR. blender(0, 2, 1, 0) gives 0x08400000. One-cycle draws use the
// first-cycle position, the opposite of the colour combiner, whose one-cycle fields are the second
// ones.
uint32_t blender(uint32_t p, uint32_t a, uint32_t m, uint32_t b, bool firstCycle = true) {
    const uint32_t shift = firstCycle ? 2 : 0;
    return (p << (28 + shift)) | (a << (24 + shift)) | (m << (20 + shift)) | (b << (16 + shift));
}
// P/M: 0 pixel, 1 memory, 2 blend colour, 3 fog; A: 0 pixel alpha, 1 fog alpha, 2 shade alpha, 3 zero;
// B: 0 one minus A, 2 one, 3 zero.

struct Draw {
    ShaderDescription description;
    // The CPU formulas read these defaults from a Draw of their own, so changing a colour moves
    // the expected and the drawn values together.
    std::array<float, 4> shade{0.8f, 0.4f, 0.2f, 0.6f};
    std::array<float, 4> prim{0.25f, 0.5f, 0.75f, 0.5f};
    std::array<float, 4> env{0.9f, 0.1f, 0.3f, 0.2f};
    std::array<float, 4> fog{0.1f, 0.7f, 0.3f, 0.75f};
    std::array<float, 4> blend{0.3f, 0.3f, 0.9f, 0.4f};
    bool textured = false;
    // A mask is a count of texels, not an exponent: 4 repeats every four texels and 0 means no
    // mask. In the addressing bits, 1 mirrors and 2 clamps.
    uint32_t cms = 0, cmt = 0, masks = 4, maskt = 4; // texture addressing
    // With 8 texels over 16 pixels, samples fall a quarter or three quarters of the way through a
    // texel, so filtering modes have something to blend. A span of 16 puts each sample on a texel
    // centre.
    float texelSpan = 8;                              // texels across the quad
    bool rawTMEM = false;                             // read the TMEM copy as a 4x4 RGBA16 tile
};

// The default flag is the smooth shading bit. A caller that passes its own flags replaces it, so
// it has to OR the bit back in to keep smooth shading.
ShaderDescription describe(Lumir::interop::ColorCombiner cc, uint32_t omL, uint32_t omH, uint32_t flags = 1u << 3) {
    ShaderDescription description;
    description.colorCombiner = cc;
    description.otherMode = {omL, omH};
    description.flags = flags;
    return description;
}

// Holds what all draws share: one pipeline layout owned by the ubershader, four descriptor sets
// and one 16x16 target. pipelineFor() makes or looks up a pipeline against that layout, and
// render() fills set 0, draws and reads the target back.
class RasterProgramsTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on to use a device that may not exist.
        if (HasFatalFailure()) return;
        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        multisampling = RasterShader::generateMultisamplingPattern(1, false);
        uber = std::make_unique<Lumir::RasterShaderUber>(device.get(), orvane::RenderShaderFormat::SPIRV,
                                                         multisampling, library.get(), 3);
        // The ubershader's pipelines are read directly by pipelineFor() and by the noise test, so
        // creation has to be finished before a test body starts.
        uber->waitForPipelineCreation();
        // Must come before the first respecialised shader, which is given a pointer to this cache.
        optimizerCache.initialize();

        common = std::make_unique<Lumir::FramebufferRendererDescriptorCommonSet>(library->samplerLibrary, false,
                                                                                 device.get());
        textures = std::make_unique<Lumir::FramebufferRendererDescriptorTextureSet>(device.get());
        tmem = std::make_unique<Lumir::FramebufferRendererDescriptorTextureSet>(device.get());
        framebufferSet = std::make_unique<Lumir::FramebufferRendererDescriptorFramebufferSet>(device.get());
        capacity = Lumir::FramebufferRendererDescriptorTextureSet::capacity(device.get());
        // A fatal failure here makes googletest skip the test body but still call TearDown, which
        // copes with members that are still null.
        ASSERT_GT(capacity, TextureSlot);
        ASSERT_LE(capacity, 8192u);

        target = device->createTexture(orvane::RenderTextureDesc::Texture2D(
            Size, Size, 1, Lumir::colorBufferFormat(false), orvane::RenderTextureFlag::RENDER_TARGET));
        depth = device->createTexture(orvane::RenderTextureDesc::Texture2D(Size, Size, 1, Lumir::depthBufferFormat(),
                                                                           orvane::RenderTextureFlag::DEPTH_TARGET));
        const orvane::RenderTexture *attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, depth.get(), false});

        // A 4x4 pattern texture in every 2D slot and a zeroed TMEM in every 1D slot.
        for (uint32_t i = 0; i < 16; i++) {
            // Red differs in all 16 texels, so it identifies the texel that was read. Texel 5, at
            // column 1 and row 1, is red 80, green 175, blue 80 and alpha 255.
            const uint8_t v = uint8_t(i * 16);
            pattern.insert(pattern.end(), {v, uint8_t(255 - v), uint8_t((i % 4) * 80), uint8_t(255)});
        }
        patternTexture = device->createTexture(orvane::RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        writeTexture(patternTexture.get(), pattern, 4, 4, 1, 4);
        orvane::RenderTextureDesc tmemDesc;
        tmemDesc.dimension = orvane::RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = tmemDesc.depth = tmemDesc.mipLevels = tmemDesc.arraySize = 1;
        // An integer format hands the shader raw bytes, one per texel, so the 4096 texels are 4096
        // bytes of TMEM.
        tmemDesc.format = RenderFormat::R8_UINT;
        tmemTexture = device->createTexture(tmemDesc);
        writeTexture(tmemTexture.get(), std::vector<uint8_t>(4096, 0), 4096, 1, 1, 4096);
        background = device->createTexture(orvane::RenderTextureDesc::Texture2D(Size, Size, 1, RenderFormat::R32_FLOAT));
        // Four zero bytes make the float 0.0, hence Size * Size * 4 bytes for the whole background
        // depth.
        writeTexture(background.get(), std::vector<uint8_t>(Size * Size * 4, 0), Size, Size, 1, Size);
        commandList->begin();
        // The descriptor writes below declare SHADER_READ for these three textures, so they must
        // really be in that layout before the first draw samples them.
        textureBarrier(patternTexture.get(), RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
        textureBarrier(tmemTexture.get(), RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
        textureBarrier(background.get(), RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
        executeAndWait();
        // Every slot up to the device's capacity gets a valid texture, so no index within the
        // arrays meets an unwritten descriptor.
        for (uint32_t i = 0; i < capacity; i++) {
            textures->get()->setTexture(textures->gTextures + i, patternTexture.get(), RenderTextureLayout::SHADER_READ);
            tmem->get()->setTexture(tmem->gTextures + i, tmemTexture.get(), RenderTextureLayout::SHADER_READ);
        }
        framebufferSet->get()->setTexture(framebufferSet->gBackgroundDepth, background.get(),
                                          RenderTextureLayout::SHADER_READ);
        const float fbParams[8] = {float(Size), float(Size), 1, 1, 0, 0, 0, 0};
        keep(fbParamsBuffer, fbParams, sizeof(fbParams), RenderBufferFlag::CONSTANT);
        framebufferSet->get()->setBuffer(framebufferSet->FbParams, fbParamsBuffer.get(), sizeof(fbParams));
    }

    void TearDown() override {
        // Objects made from the device go before the base class tears down. Pipelines and shaders
        // go before the ubershader whose layout they were built with, and the framebuffer goes
        // before its attachments.
        kept.clear();
        pipelinesInUse.clear();
        shaders.clear();
        programs.clear();
        framebuffer.reset();
        target.reset();
        depth.reset();
        patternTexture.reset();
        tmemTexture.reset();
        background.reset();
        fbParamsBuffer.reset();
        common.reset();
        textures.reset();
        tmem.reset();
        framebufferSet.reset();
        uber.reset();
        library.reset();
        VulkanTest::TearDown();
    }

    // Stores the buffer in a member, replacing and freeing whatever that member held before.
    void keep(std::unique_ptr<orvane::RenderBuffer> &into, const void *data, size_t size, uint32_t flags) {
        into = uploadBuffer(data, size, flags);
    }
    // The returned pointer is not owned by the caller and stays valid until TearDown. Growth of
    // `kept` moves the unique_ptrs, not the buffers they point to.
    const orvane::RenderBuffer *keep(const void *data, size_t size, uint32_t flags) {
        kept.push_back(uploadBuffer(data, size, flags));
        return kept.back().get();
    }

    // The pipelines of the three forms for `description`.
    enum class Form { SpecConstants, Respecialised, Ubershader };
    // Returns a pointer that the fixture owns through `uber`, `shaders` or `pipelinesInUse`, so
    // callers must not free it or keep it past TearDown. Each call for one of the first two forms
    // builds a new pipeline.
    const orvane::RenderPipeline *pipelineFor(const ShaderDescription &description, Form form) {
        const Lumir::PipelineCreation state = RasterShader::pipelineState(description);
        // Three state values are enough to choose the ubershader pipeline. Everything else in the
        // description reaches it through the buffer filled by render(), so the same description
        // must be given to both calls.
        if (form == Form::Ubershader) return uber->getPipeline(state.zCmp, state.zUpd, state.cvgAdd);
        if (form == Form::Respecialised) {
            auto shader = std::make_unique<RasterShader>(device.get(), description, uber->pipelineLayout.get(),
                                                         orvane::RenderShaderFormat::SPIRV, multisampling,
                                                         &optimizerCache);
            // Taken before the move below empties `shader`. The RasterShader itself stays at its
            // address, so the pointer remains good.
            const orvane::RenderPipeline *pipeline = shader->pipeline.get();
            shaders.push_back(std::move(shader));
            return pipeline;
        }
        // One flag picks both stages, so a flat vertex program is not paired with a smooth pixel
        // program.
        const bool smooth = (description.flags & ShaderDescription::FlagSmoothShading) != 0;
        const lumir_shaders::EmbeddedProgram *vs =
            lumir_shaders::findEmbeddedProgram(smooth ? "RasterVSSpecConstant" : "RasterVSSpecConstantFlat");
        const lumir_shaders::EmbeddedProgram *ps =
            lumir_shaders::findEmbeddedProgram(smooth ? "RasterPSSpecConstant" : "RasterPSSpecConstantFlat");
        programs.push_back(device->createShader(vs->spirv, vs->spirvSize, "VSMain", orvane::RenderShaderFormat::SPIRV));
        programs.push_back(device->createShader(ps->spirv, ps->spirvSize, "PSMain", orvane::RenderShaderFormat::SPIRV));
        Lumir::PipelineCreation creation = state;
        creation.device = device.get();
        creation.pipelineLayout = uber->pipelineLayout.get();
        // The vertex program was pushed just before the pixel program, so the two are the last
        // entries however many earlier calls have added.
        creation.vertexShader = programs[programs.size() - 2].get();
        creation.pixelShader = programs.back().get();
        creation.multisampling = multisampling;
        // The ids follow the order other mode, combiner, flags. The DynamicRenderParams buffer in
        // render() carries the same five words with the combiner first, so the two lists must not
        // be copied from one another. The last constant depends on the device.
        creation.specConstants = {{0, description.otherMode.L},
                                  {1, description.otherMode.H},
                                  {2, description.colorCombiner.L},
                                  {3, description.colorCombiner.H},
                                  {4, description.flags},
                                  RasterShader::textureArraySpecConstant(device.get())};
        pipelinesInUse.push_back(RasterShader::createPipeline(creation));
        return pipelinesInUse.back().get();
    }

    // Clears the target to `clear`, draws `draw` as a full-target quad with
    // `pipeline` (or a post-blend pipeline) and reads the target back.
    Pixels render(const Draw &draw, const orvane::RenderPipeline *pipeline, std::array<float, 4> clear,
                  uint32_t frameCount = 7, float noiseStrength = 0, uint32_t renderIndex = 0) {
        // The ASSERT macros need a function returning void, so a missing pipeline is recorded as a
        // failure here and the draw is skipped with an empty result.
        EXPECT_NE(pipeline, nullptr);
        if (pipeline == nullptr) return {};
        // Buffers of one draw: instance 0, draw (render index) `renderIndex`.
        std::vector<uint32_t> rdp(32, 0);
        // `at` counts 32-bit words, not bytes or colours. Copying the bytes keeps the float bit
        // patterns in the uint32_t buffer.
        auto put4 = [&](uint32_t at, std::array<float, 4> v) { std::memcpy(&rdp[at], v.data(), 16); };
        put4(0, draw.prim);
        put4(8, draw.env);
        put4(12, draw.fog);
        put4(16, draw.blend);
        // Render indices: 9 words per draw, the screen scale (1, 1) and
        // offset (0, 0) leaving positions as they are.
        std::vector<uint32_t> indices(9 * (renderIndex + 1), 0);
        // Only the entry of this draw is filled; those before it stay zero. With renderIndex 3 the
        // buffer has 36 words, the tile count is word 30 and the scale is words 32 and 33.
        indices[9 * renderIndex + 3] = draw.textured ? 1 : 0; // tile count
        const float unit = 1.0f;
        std::memcpy(&indices[9 * renderIndex + 5], &unit, 4);
        std::memcpy(&indices[9 * renderIndex + 6], &unit, 4);
        std::vector<uint32_t> tile(16, 0);
        const float shift = 1.0f;
        std::memcpy(&tile[7], &shift, 4);
        std::memcpy(&tile[8], &shift, 4);
        // This gives 12 quarter texels. It is the limit that the clamp to 0..3 in the texture
        // coordinate test models, so it has to change together with the size of the pattern.
        const float lr = 4.0f * 3; // lower right at texel 3 (quarter texels)
        std::memcpy(&tile[11], &lr, 4);
        std::memcpy(&tile[12], &lr, 4);
        tile[5] = draw.masks;
        tile[6] = draw.maskt;
        // A row of four 16-bit texels takes 8 bytes. These words and the flag set in gpuTile[12]
        // below go together: one describes the layout, the other turns on reading from the TMEM
        // copy.
        if (draw.rawTMEM) {
            tile[0] = 0; // RGBA
            tile[1] = 2; // 16 bits
            tile[2] = 8; // bytes per row
        }
        tile[13] = draw.cms;
        tile[14] = draw.cmt;
        std::vector<uint32_t> gpuTile(13, 0);
        const float one = 1.0f, four = 4.0f;
        for (uint32_t i : {0u, 1u, 2u, 3u}) std::memcpy(&gpuTile[i], &one, 4);
        gpuTile[6] = gpuTile[7] = ~0u;
        gpuTile[8] = TextureSlot;
        if (draw.rawTMEM) gpuTile[12] = 1u << 3;
        std::memcpy(&gpuTile[9], &four, 4);
        std::memcpy(&gpuTile[10], &four, 4);
        const ShaderDescription &d = draw.description;
        // Filled for every form so that set 0 is complete, although the specialised pipelines
        // already have these values built in.
        const uint32_t params[5] = {d.colorCombiner.L, d.colorCombiner.H, d.otherMode.L, d.otherMode.H, d.flags};
        // Word 0 is the frame count and word 2 the bits of the noise strength. Only the noise test
        // passes values other than the defaults.
        uint32_t frame[4] = {frameCount, 0, 0, 0};
        std::memcpy(&frame[2], &noiseStrength, 4);

        const orvane::RenderBuffer *frameBuffer = keep(frame, sizeof(frame), RenderBufferFlag::CONSTANT);
        const orvane::RenderBuffer *rdpBuffer = keep(rdp.data(), rdp.size() * 4, RenderBufferFlag::STORAGE);
        const orvane::RenderBuffer *tileBuffer = keep(tile.data(), tile.size() * 4, RenderBufferFlag::STORAGE);
        const orvane::RenderBuffer *gpuTileBuffer = keep(gpuTile.data(), gpuTile.size() * 4, RenderBufferFlag::STORAGE);
        const orvane::RenderBuffer *indexBuffer = keep(indices.data(), indices.size() * 4, RenderBufferFlag::STORAGE);
        const orvane::RenderBuffer *paramsBuffer = keep(params, sizeof(params), RenderBufferFlag::STORAGE);
        orvane::RenderDescriptorSet *set0 = common->get();
        // The same descriptor set is rewritten for each draw. Vulkan forbids that while submitted
        // work still uses the set, so it depends on the previous render() having waited for the
        // GPU.
        set0->setBuffer(common->FrParams, frameBuffer, sizeof(frame));
        set0->setBuffer(common->instanceRDPParams, rdpBuffer);
        set0->setBuffer(common->RDPTiles, tileBuffer);
        set0->setBuffer(common->GPUTiles, gpuTileBuffer);
        set0->setBuffer(common->instanceRenderIndices, indexBuffer);
        set0->setBuffer(common->DynamicRenderParams, paramsBuffer);

        // Two triangles over the whole target in pixels; texture coordinates
        // span `texelSpan` texels.
        const float S = float(Size), T = draw.texelSpan;
        const float positions[6][4] = {{0, 0, 0.5f, 1}, {S, 0, 0.5f, 1}, {0, S, 0.5f, 1},
                                       {S, 0, 0.5f, 1}, {S, S, 0.5f, 1}, {0, S, 0.5f, 1}};
        // The corners are in the same order as `positions`. Pixel x samples at (x + 0.5) * T / 16
        // texels: pixel 5 reads 2.75 with a span of 8 and 5.5 with a span of 16.
        const float uvs[6][2] = {{0, 0}, {T, 0}, {0, T}, {T, 0}, {T, T}, {0, T}};
        float colours[6][4];
        // All six vertices get the same shade, so interpolation changes nothing and the CPU
        // formulas can treat shade as one constant.
        for (auto &c : colours) std::memcpy(c, draw.shade.data(), 16);
        const orvane::RenderBuffer *vb[3] = {keep(positions, sizeof(positions), RenderBufferFlag::VERTEX),
                                             keep(uvs, sizeof(uvs), RenderBufferFlag::VERTEX),
                                             keep(colours, sizeof(colours), RenderBufferFlag::VERTEX)};
        // The strides of 16, 8 and 16 bytes must match the element sizes of the three arrays
        // above.
        const orvane::RenderInputSlot slots[3] = {{0, 16}, {1, 8}, {2, 16}};
        const orvane::RenderVertexBufferView views[3] = {{vb[0]->at(0), sizeof(positions)},
                                                         {vb[1]->at(0), sizeof(uvs)},
                                                         {vb[2]->at(0), sizeof(colours)}};
        struct {
            // The first word selects the entry in `indices` that was filled above, so both must
            // use the same renderIndex.
            uint32_t renderIndex, firstVertex, verticesPerCall, padding;
        } push = {renderIndex, 0, 0, 0};

        commandList->begin();
        textureBarrier(target.get(), RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
        textureBarrier(depth.get(), RenderTextureLayout::DEPTH_WRITE, orvane::RenderBarrierStage::GRAPHICS);
        commandList->setFramebuffer(framebuffer.get());
        // Clears act on the bound framebuffer, so they come after setFramebuffer. Each draw thus
        // starts from known colour and depth, whatever was drawn before.
        commandList->clearColor(0, {clear[0], clear[1], clear[2], clear[3]});
        commandList->clearDepthStencil(true, false, 1.0f, 0);
        const orvane::RenderViewport viewport = {0, 0, S, S, 0, 1};
        const orvane::RenderRect scissor = {0, 0, int32_t(Size), int32_t(Size)};
        commandList->setPipeline(pipeline);
        // All pipelines drawn here share this layout, which is why the set numbers 0 to 3 and the
        // push constants fit each form alike.
        commandList->setGraphicsPipelineLayout(uber->pipelineLayout.get());
        commandList->setGraphicsDescriptorSet(set0, 0);
        commandList->setGraphicsDescriptorSet(textures->get(), 1);
        commandList->setGraphicsDescriptorSet(tmem->get(), 2);
        commandList->setGraphicsDescriptorSet(framebufferSet->get(), 3);
        commandList->setGraphicsPushConstants(0, &push, 0, sizeof(push));
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->setVertexBuffers(0, views, 3, slots);
        commandList->drawInstanced(6, 1, 0, 0);
        // Waiting here lets the target be read back and lets the next call reuse the descriptor
        // sets and the command list.
        executeAndWait();
        return readTexture(target.get(), Size, Size);
    }

    // Rows are packed without padding: (5, 9) starts at byte (9 * 16 + 5) * 4 = 596. Widening to
    // int makes differences signed and prints channels as numbers.
    static std::array<int, 4> at(const Pixels &pixels, uint32_t x, uint32_t y) {
        const size_t i = (size_t(y) * Size + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    // Expected values are clamped to 0..1 and rounded as an 8-bit normalised target holds them, so
    // 0.85 becomes 217. The tolerance is in steps of 1/255.
    static void expectNear(const std::array<int, 4> &actual, const std::array<float, 4> &expected, int tolerance,
                           const std::string &what) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[c], std::lround(std::clamp(expected[c], 0.0f, 1.0f) * 255.0f), tolerance)
                << what << ", channel " << c;
        }
    }

    std::unique_ptr<Lumir::ShaderLibrary> library;
    orvane::RenderMultisampling multisampling;
    std::unique_ptr<Lumir::RasterShaderUber> uber;
    Lumir::OptimizerCacheSPIRV optimizerCache;
    std::unique_ptr<Lumir::FramebufferRendererDescriptorCommonSet> common;
    std::unique_ptr<Lumir::FramebufferRendererDescriptorTextureSet> textures, tmem;
    std::unique_ptr<Lumir::FramebufferRendererDescriptorFramebufferSet> framebufferSet;
    uint32_t capacity = 0;
    std::unique_ptr<orvane::RenderTexture> target, depth, patternTexture, tmemTexture, background;
    std::unique_ptr<orvane::RenderFramebuffer> framebuffer;
    std::unique_ptr<orvane::RenderBuffer> fbParamsBuffer;
    std::vector<uint8_t> pattern;
    // Holds the buffers of all draws of a test, since descriptor sets and recorded commands refer
    // to them without owning them.
    std::vector<std::unique_ptr<orvane::RenderBuffer>> kept;
    std::vector<std::unique_ptr<orvane::RenderShader>> programs;
    std::vector<std::unique_ptr<orvane::RenderPipeline>> pipelinesInUse;
    std::vector<std::unique_ptr<RasterShader>> shaders;
};

// The draws the three forms are compared on: each other-mode setting with
// each combiner (only those reading texels alone where the mode filters
// texels), a case each, so that the many pipelines they build are spread
// over the test processes.
struct FormMode {
    // Becomes part of the test name once its punctuation is turned into underscores, so names must
    // still differ after that; googletest rejects duplicates.
    const char *name;
    uint32_t omL, omH;
    uint32_t flags = 0;      // added to the shading flag
    bool texelsOnly = false; // only with the combiners that read texels alone
};
// Seven modes run with all seven combiners and the three texelsOnly modes with two each, which
// makes 55 cases.
const FormMode formModes[] = {
    {"one cycle", 0, CycleOne},
    {"one cycle, three-point", 0, CycleOne | Bilinear},
    {"one cycle, mid-texel", 0, CycleOne | MidTexel, 0, true},
    {"one cycle, true bilinear", 0, CycleOne | Bilinear, TrueBilinear, true},
    {"two cycles, three-point", 0, CycleTwo | Bilinear, 0, true},
    {"two cycles", 0, CycleTwo},
    {"force blend with memory", ForceBlend | blender(0, 2, 1, 0), CycleOne},
    {"two cycles, fog then memory", ForceBlend | blender(3, 2, 0, 0, true) | blender(0, 0, 1, 0, false), CycleTwo},
    {"alpha compare and coverage add", 1u | (1u << 8) | blender(0, 0, 1, 0), CycleOne},
    {"depth test and write", (1u << 4) | (1u << 5), CycleOne},
};
// The position of an entry matters: formCases() picks 2 and 3 as the texel-only ones, and the test
// derives texture addressing and flat shading from the index.
const Lumir::interop::ColorCombiner formCombiners[] = {
    combiner(Shade, Shade),
    combiner(Prim, Prim),
    combiner(Texel0, Texel0),
    combiner(TexelTimesShade, TexelTimesShade),
    combiner(PrimMinusEnvTimesShadePlusEnv, PrimMinusEnvTimesShadePlusEnv),
    combiner(TexelTimesShade, CombinedTimesPrim),
    combiner(EnvMinusShadeTimesPrimAlphaPlusShade, CombinedTimesPrim),
};

struct FormCase {
    // Points into the static formModes array, so it stays valid for the whole run.
    const FormMode *mode;
    size_t combiner; // index into formCombiners
};

std::vector<FormCase> formCases() {
    std::vector<FormCase> cases;
    for (const FormMode &mode : formModes) {
        for (size_t c = 0; c < std::size(formCombiners); c++) {
            if (mode.texelsOnly && c != 2 && c != 3) continue;
            cases.push_back({&mode, c});
        }
    }
    return cases;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormCase. Without it a failure would print the raw bytes, including a pointer that changes
// between runs.
void PrintTo(const FormCase &c, std::ostream *os) { *os << c.mode->name << ", combiner " << c.combiner; }

class RasterProgramForms : public RasterProgramsTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(RasterProgramForms, SpecialisedRespecialisedAndUbershaderFormsDrawTheSamePixels) {
    const FormMode &mode = *GetParam().mode;
    const size_t c = GetParam().combiner;
    for (uint32_t flags : {1u << 3, 0u}) {
        // Combiners 0, 2, 4 and 6 are drawn with both shadings, and the odd ones with smooth
        // shading alone.
        if (flags == 0 && (c % 2) == 1) continue; // flat shading for half of them
        Draw draw;
        draw.description = describe(formCombiners[c], mode.omL, mode.omH, flags | mode.flags);
        draw.textured = true;
        // Spreads the addressing modes over the combiners, with a different mode on each axis:
        // combiner 2 clamps in s and wraps in t, while combiner 3 wraps in s and mirrors in t.
        draw.cms = c % 3;
        draw.cmt = (c + 1) % 3;
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        const std::array<float, 4> clear{0.2f, 0.4f, 0.6f, 1.0f};
        const Pixels specialised = render(draw, pipelineFor(draw.description, Form::SpecConstants), clear);
        const Pixels respecialised = render(draw, pipelineFor(draw.description, Form::Respecialised), clear);
        const Pixels ubershader = render(draw, pipelineFor(draw.description, Form::Ubershader), clear);
        // The forms must agree exactly over the whole image, with no tolerance, unlike the
        // comparisons with CPU formulas below.
        EXPECT_EQ(specialised, respecialised);
        EXPECT_EQ(specialised, ubershader);
    }
}

// googletest accepts letters, digits and underscores here, so each run of other characters becomes
// one underscore. "one cycle, three-point" with combiner 0 gives one_cycle_three_point_combiner_0.
INSTANTIATE_TEST_SUITE_P(Draws, RasterProgramForms, ::testing::ValuesIn(formCases()), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.mode->name; *p != 0; p++) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name + "_combiner_" + std::to_string(info.param.combiner);
});

// Copy mode takes texel 0 as it is.
TEST_F(RasterProgramsTest, CopyModeDrawsTheSamePixelsInEachForm) {
    Draw copy;
    copy.description = describe(combiner(Shade, Shade), 0, CycleCopy);
    copy.textured = true;
    // This image is the reference for the other two forms. The test shows that they agree, not
    // which colours copy mode should give.
    const Pixels a = render(copy, pipelineFor(copy.description, Form::SpecConstants), {0, 0, 0, 1});
    EXPECT_EQ(a, render(copy, pipelineFor(copy.description, Form::Respecialised), {0, 0, 0, 1}));
    EXPECT_EQ(a, render(copy, pipelineFor(copy.description, Form::Ubershader), {0, 0, 0, 1}));
}

TEST_F(RasterProgramsTest, CombinerEquationsPerCycleMatchTheFormula) {
    using F4 = std::array<float, 4>;
    Draw flat;
    const F4 s = flat.shade, p = flat.prim, e = flat.env;
    // One combiner cycle, clamped once at the end. Chaining two calls models two cycles, with the
    // clamped first result as input a of the second.
    auto formula = [](F4 a, F4 b, F4 c, F4 d) {
        F4 r;
        for (int i = 0; i < 4; i++) r[i] = std::clamp((a[i] - b[i]) * c[i] + d[i], 0.0f, 1.0f);
        return r;
    };
    const F4 zero{0, 0, 0, 0}, one{1, 1, 1, 1};
    // With the default colours this is 0.38, 0.26, 0.39 and an alpha of 0.38.
    const F4 primMinusEnv = formula(p, e, s, e);
    // In the one-cycle rows the first argument is a different equation from the second, so a
    // shader that read the first cycle's fields would draw a visibly wrong colour.
    const struct {
        const char *name;
        Lumir::interop::ColorCombiner cc;
        uint32_t omH;
        F4 expected;
    } cases[] = {
        {"shade", combiner(Prim, Shade), CycleOne, s},
        {"(prim - env) * shade + env", combiner(Shade, PrimMinusEnvTimesShadePlusEnv), CycleOne, primMinusEnv},
        {"second cycle: combined * prim", combiner(PrimMinusEnvTimesShadePlusEnv, CombinedTimesPrim), CycleTwo,
         formula(primMinusEnv, zero, p, zero)},
        {"(env - shade) * prim alpha + shade, alpha (env - shade) * prim + shade",
         combiner(Shade, EnvMinusShadeTimesPrimAlphaPlusShade), CycleOne,
         [&] {
             F4 r = formula(e, s, {p[3], p[3], p[3], p[3]}, s);
             // Alpha has selectors of its own, with primitive alpha as the factor here too: (0.2 -
             // 0.6) * 0.5 + 0.6 = 0.4.
             r[3] = std::clamp((e[3] - s[3]) * p[3] + s[3], 0.0f, 1.0f);
             return r;
         }()},
        {"one cycle reads the second cycle's fields", combiner(Shade, Prim), CycleOne, p},
    };
    (void)one;
    for (const auto &c : cases) {
        Draw draw;
        draw.description = describe(c.cc, 0, c.omH);
        for (Form form : {Form::Respecialised, Form::Ubershader}) {
            const Pixels pixels = render(draw, pipelineFor(draw.description, form), {0, 0, 0, 0});
            // The quad has one colour throughout, so a single pixel stands for it. One step of
            // tolerance covers rounding to 8 bits.
            expectNear(at(pixels, 5, 9), c.expected, 1, c.name);
        }
    }
}

TEST_F(RasterProgramsTest, BlenderCycles) {
    using F4 = std::array<float, 4>;
    Draw draw;
    const F4 s = draw.shade, fog = draw.fog, bl = draw.blend;
    const F4 clear{0.2f, 0.4f, 0.6f, 1.0f};
    // Forced blending weighs by 5-bit alphas: a / 32 and (32 - a) / 32 for B = 1 - A.
    auto mixed = [](F4 a, F4 b, float t) {
        // Dropping the low three bits leaves 0..31, so the weight stops at 31/32 and even full
        // alpha lets a little of the other colour through. A shade alpha of 0.6 becomes 153, then
        // 19, then a weight of 0.59375.
        const float wa = float(std::lround(t * 255.0f) >> 3) / 32.0f, wb = 1.0f - wa;
        // The zero alpha is a filler that the loop below overwrites before comparing.
        return F4{a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb, 0};
    };
    // Without ForceBlend the expected colour is P alone, whatever the other selectors say. With
    // two cycles, the first result takes the place of the pixel colour in the second.
    const struct {
        const char *name;
        uint32_t omL, omH;
        F4 expected; // colour; alpha is always the pixel's (the blend only weighs colour)
    } cases[] = {
        {"one cycle, forced: pixel over memory by shade alpha", ForceBlend | blender(0, 2, 1, 0), CycleOne,
         mixed(s, clear, s[3])},
        {"one cycle, forced: fog over pixel by fog alpha", ForceBlend | blender(3, 1, 0, 0), CycleOne,
         mixed(fog, s, fog[3])},
        {"one cycle, not forced: P as it is", blender(2, 2, 0, 0), CycleOne, bl},
        {"one cycle, not forced, P memory: the target stays", blender(1, 0, 0, 0), CycleOne, clear},
        {"two cycles: fog, then over memory", ForceBlend | blender(3, 2, 0, 0, true) | blender(0, 0, 1, 0, false),
         CycleTwo, mixed(mixed(fog, s, s[3]), clear, s[3])},
        {"two cycles, second not forced: blend colour", blender(3, 2, 0, 0, true) | blender(2, 0, 0, 0, false),
         CycleTwo, bl},
    };
    for (const auto &c : cases) {
        // The Shade combiner makes the pixel colour entering the blender equal to `s`, so the
        // formulas need no combiner step.
        draw.description = describe(combiner(Shade, Shade), c.omL, c.omH);
        for (Form form : {Form::Respecialised, Form::Ubershader}) {
            const Pixels pixels = render(draw, pipelineFor(draw.description, form), clear);
            F4 expected = c.expected;
            // This holds even for the row where the target's colour stays: its alpha becomes the
            // pixel's 0.6, not the 1.0 of the clear.
            expected[3] = s[3];
            std::array<int, 4> got = at(pixels, 3, 12);
            expectNear(got, expected, 2, c.name);
        }
    }
}

TEST_F(RasterProgramsTest, TextureCoordinatesWrapMirrorAndClampPerTexel) {
    Draw draw;
    draw.description = describe(combiner(Texel0, Texel0), 0, CycleOne);
    draw.textured = true;
    draw.texelSpan = 16; // one texel per pixel
    // A mask of 2 repeats the first two texels of the 4x4 pattern. A mask of 0 clamps to the tile
    // even though the clamp bit is clear.
    const struct {
        uint32_t cm, mask;
        const char *name;
    } modes[] = {{0, 4, "wrap"}, {1, 4, "mirror"}, {2, 4, "clamp"}, {0, 2, "wrap over two"}, {0, 0, "no mask clamps"}};
    for (const auto &m : modes) {
        draw.cms = draw.cmt = m.cm;
        draw.masks = draw.maskt = m.mask;
        const Pixels pixels = render(draw, pipelineFor(draw.description, Form::Respecialised), {0, 0, 0, 0});
        for (uint32_t x = 0; x < Size; x++) {
            // Clamping comes before the mask, as the order matters when both apply. For coordinate
            // 5 the rows give wrap 1, mirror 2, clamp 3, wrap over two 1 and no mask 3.
            auto wrap = [&](int i) {
                if ((m.cm & 2) != 0 || m.mask == 0) i = std::clamp(i, 0, 3);
                if (m.mask != 0) {
                    const int k = int(m.mask);
                    if ((m.cm & 1) != 0) {
                        i %= 2 * k;
                        // Reflects the second half of the period so that the edge texel repeats:
                        // with k = 4, coordinates 3, 4, 5 map to 3, 3, 2.
                        if (i >= k) i = 2 * k - 1 - i;
                    } else {
                        i %= k;
                    }
                }
                return i;
            };
            // 5 and 16 share no factor, so the 16 samples touch each row and each column once
            // while s and t mostly differ.
            const uint32_t y = (x * 5) % Size;
            const size_t texel = (size_t(wrap(int(y))) * 4 + size_t(wrap(int(x)))) * 4;
            const std::array<int, 4> got = at(pixels, x, y);
            for (int c = 0; c < 4; c++) {
                // Compared without tolerance: samples sit on texel centres, and the combiner
                // passes the unfiltered 8-bit texel through.
                EXPECT_EQ(got[c], pattern[texel + c]) << m.name << " at (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

TEST_F(RasterProgramsTest, PostBlendNoiseMatchesTheCpuModel) {
    const float strength = 1.0f;
    // renderIndex must not be 0 here, because it multiplies the pixel position in the seed and
    // would give every pixel the same noise.
    const uint32_t frameCount = 11, renderIndex = 3;
    // Addition starts from black and both subtractions from mid grey, so noise of at most 7/255
    // cannot push a result out of 0..1 and be hidden by clamping. The order of the rows is what
    // `k` tests below.
    const struct {
        const orvane::RenderPipeline *pipeline;
        const char *name;
        float base;
    } cases[] = {{uber->postBlendAdd.get(), "add", 0.0f},
                 {uber->postBlendSub.get(), "subtract", 0.5f},
                 {uber->postBlendSubNegative.get(), "subtract negative", 0.5f}};
    Draw draw;
    draw.description = describe(combiner(Shade, Shade), 0, CycleOne);
    for (size_t k = 0; k < std::size(cases); k++) {
        const auto &c = cases[k];
        const Pixels pixels =
            render(draw, c.pipeline, {c.base, c.base, c.base, 0.25f}, frameCount, strength, renderIndex);
        for (uint32_t y = 0; y < Size; y += 3) {
            for (uint32_t x = 0; x < Size; x += 2) {
                // The seed holds x in the low 16 bits and y above, times the render index. Pixel
                // (2, 3) with index 3 gives 3 * 196610 = 589830.
                uint32_t h = lumir_test::words::teaHash(frameCount, renderIndex * (y * 65536 + x));
                float n[3];
                for (float &v : n) {
                    // The generator's state carries on from red to green to blue, so the channels
                    // must be computed in this order. The unsigned arithmetic wraps modulo 2^32 by
                    // design of the generator.
                    h = h * 1664525u + 1013904223u;
                    // The low 24 bits over 2^24 lie in [0, 1), so the noise lies below 7/255 at
                    // strength 1.
                    v = float(h & 0xFFFFFF) / 16777216.0f * strength * 7.0f / 255.0f;
                }
                std::array<float, 4> expected{0, 0, 0, 0.25f};
                for (int i = 0; i < 3; i++) {
                    // The first two pipelines split the noise around its middle, 3.5/255, so at
                    // most one of them changes a channel. For n = 5/255, add gives 1.5/255,
                    // subtract gives 0 and subtract negative gives 2/255.
                    const float noise = k == 0   ? std::max(n[i] - strength * 3.5f / 255.0f, 0.0f)
                                        : k == 1 ? std::max(strength * 3.5f / 255.0f - n[i], 0.0f)
                                                 : std::max(strength * 7.0f / 255.0f - n[i], 0.0f);
                    expected[i] = k == 0 ? c.base + noise : c.base - noise;
                }
                // Alpha is compared with the 0.25 of the clear, so the noise must leave it alone.
                expectNear(at(pixels, x, y), expected, 1, std::string(c.name) + " at " + std::to_string(x) + "," +
                                                              std::to_string(y));
            }
        }
    }
}

TEST_F(RasterProgramsTest, RawTMEMTilesDecodeTheirTexels) {
    // A 4x4 RGBA16 tile at TMEM address 0, rows of 8 bytes, odd rows with
    // their 32-bit halves exchanged; one byte per texel of the TMEM copy.
    auto texelValue = [](uint32_t x, uint32_t y) {
        // Five bits each of red, green and blue, then one of alpha. With x and y up to 3 no field
        // exceeds 24, so none overflows. Texel (1, 2) is red 8, green 16, blue 12, alpha 1, which
        // packs to 0x4419.
        return uint16_t(((x * 8) << 11) | ((y * 8) << 6) | (((x + y) * 4) << 1) | ((x ^ y) & 1));
    };
    std::vector<uint8_t> bytes(4096, 0);
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 4; x++) {
            // The XOR with 4 swaps the halves of odd rows: texel (0, 1) moves from byte 8 to 12
            // and texel (2, 1) from 12 to 8. Addresses stay even, so both bytes of a texel stay
            // together.
            const uint32_t at = (y * 8 + x * 2) ^ ((y & 1) << 2);
            // The high byte comes first, as the texels are big-endian in TMEM.
            bytes[at] = uint8_t(texelValue(x, y) >> 8);
            bytes[at + 1] = uint8_t(texelValue(x, y));
        }
    }
    // Replaces the zeroed contents that all slots of the TMEM set refer to. The fixture is built
    // anew for each test, so other tests still see zeros.
    writeTexture(tmemTexture.get(), bytes, 4096, 1, 1, 4096);
    commandList->begin();
    textureBarrier(tmemTexture.get(), RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
    executeAndWait();

    Draw draw;
    draw.description = describe(combiner(Texel0, Texel0), 0, CycleOne);
    draw.textured = true;
    draw.rawTMEM = true;
    draw.texelSpan = 16;
    for (Form form : {Form::Respecialised, Form::Ubershader}) {
        const Pixels pixels = render(draw, pipelineFor(draw.description, form), {0, 0, 0, 0});
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 8; x++) {
                // The tile wraps every four texels by default, so the 8x8 pixels checked cover two
                // repeats on each axis.
                const uint16_t v = texelValue(x % 4, y % 4);
                // Five-bit channels scale by 31 so that the largest value reaches 1.0, and the
                // single alpha bit is either 0 or 1.
                const std::array<float, 4> expected{float((v >> 11) & 31) / 31, float((v >> 6) & 31) / 31,
                                                    float((v >> 1) & 31) / 31, float(v & 1)};
                expectNear(at(pixels, x, y), expected, 1,
                           "texel " + std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
}

} // namespace
