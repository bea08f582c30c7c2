/*
 * Turns a ShaderDescription into a graphics pipeline and can also write the same description out
 * as shader source. The SPIR-V path starts from modules that OptimizerCacheSPIRV parsed
 * beforehand; the RasterShader constructor puts the description's five words in as specialisation
 * constants, creates both programs and passes them with the fixed-function state to
 * createPipeline. That state is read from the same description by pipelineState, so programs and
 * pipeline agree on blending and depth. Scratch buffers are per thread, which lets several threads
 * build shaders from one shared, read-only optimizer cache.
 */
#include "lumir/lumir_raster_shader.h"

#include <atomic>
#include <iterator>
#include <cstdio>

#include <xxhash.h>

#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_shaders/embedded_programs.h"
#include "vantrel/vantrel_optimizer.h"

namespace Lumir {

using orvane::RenderShaderFormat;

// Hashes the object's raw bytes, so two descriptions with equal fields hash alike only if padding
// bytes, should a new field introduce some, are equal too.
uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(*this)); }

// Writes statements for the inside of a function body: they declare `rp` and fill it, and
// generateShaderText adds the function around them and the return. Assignment is by field name, so
// the names must match the RenderParams struct in its prelude.
std::string ShaderDescription::toShader() const {
    return "RenderParams rp;rp.omL = " + std::to_string(otherMode.L) + "U;rp.omH = " + std::to_string(otherMode.H) +
           "U;rp.ccL = " + std::to_string(colorCombiner.L) + "U;rp.ccH = " + std::to_string(colorCombiner.H) +
           "U;rp.flags = " + std::to_string(flags) + ";";
}

namespace {

// Other-mode fields (bit positions in omL unless named otherwise).
namespace om {
constexpr uint32_t CycleShiftH = 20; // in omH: 0 one-cycle, 1 two-cycle, 2 copy, 3 fill
constexpr uint32_t CycleOne = 0, CycleTwo = 1, CycleCopy = 2, CycleFill = 3;
constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t CoverageAdd = 1u << 8; // CVG_DST_WRAP and CVG_DST_SAVE
constexpr uint32_t ZModeShift = 10;
constexpr uint32_t ZModeDecal = 3;
constexpr uint32_t ForceBlender = 1u << 14;
constexpr uint32_t Memory = 1; // a P or M input of 1 reads the framebuffer colour
constexpr uint32_t Zero = 3;   // an A or B input of 3 reads zero

// The blender inputs of one cycle. Forced blending weighs M by B + 1, so
// memory as M is read even with B zero.
struct Blender {
    uint32_t p, a, m, b;
    bool readsMemory(bool forced) const {
        // P is weighed by A in both modes, so an A of zero takes memory out of the P term whether
        // or not blending is forced.
        return (p == Memory && a != Zero) || (m == Memory && (forced || b != Zero));
    }
};
// Each input is two bits wide, and the first cycle's field sits two bits above the second's. M,
// for example, is bits 22-23 for cycle 0 and bits 20-21 for cycle 1, so omL 0x00400000 gives m = 1
// (memory) in cycle 0 and m = 0 in cycle 1.
constexpr Blender blenderOf(uint32_t omL, int cycle) {
    const uint32_t shift = cycle == 0 ? 2 : 0;
    return {(omL >> (28 + shift)) & 3, (omL >> (24 + shift)) & 3, (omL >> (20 + shift)) & 3,
            (omL >> (16 + shift)) & 3};
}
} // namespace om

// Whether the blender reads the framebuffer colour in a way that needs GPU
// blending.
bool blenderNeedsGPUBlending(const ShaderDescription &description) {
    const uint32_t omL = description.otherMode.L;
    const uint32_t cycle = (description.otherMode.H >> om::CycleShiftH) & 3;
    const bool force = (omL & om::ForceBlender) != 0;
    const om::Blender first = om::blenderOf(omL, 0), second = om::blenderOf(omL, 1);
    if (cycle == om::CycleTwo) {
        // A false result here does not settle the matter: two-cycle mode goes on to the last
        // return, since the first cycle may read memory even when the second does not.
        if (force ? second.readsMemory(true) : second.p == om::Memory) return true;
    } else if (cycle == om::CycleFill) {
        return false;
    } else if (cycle == om::CycleOne && !force) {
        return first.p == om::Memory;
    }
    // Reached by two-cycle mode and by forced one-cycle mode. Copy mode would land here too, but
    // pipelineState does not ask about blending for it.
    return first.readsMemory(force);
}

// Per-thread storage of the SPIR-V path, kept for the thread's life so that
// compilation threads stop allocating once their buffers have grown.
struct ThreadBuffers {
    std::vector<vantrel::SpecConstant> constants;
    std::vector<uint8_t> vertexBytes, pixelBytes;
};

ThreadBuffers &threadBuffers() {
    thread_local ThreadBuffers buffers;
    // Runs once per thread. The entries keep their IDs 0 to 4 from then on, and the RasterShader
    // constructor overwrites just their values before each use.
    if (buffers.constants.empty()) {
        for (uint32_t id = 0; id < 5; id++) buffers.constants.push_back({id, {0}});
    }
    return buffers;
}

// Respecialises `module` into `bytes` and creates its shader; null (after a
// line on standard error) when the module cannot be respecialised.
std::unique_ptr<orvane::RenderShader> respecialise(orvane::RenderDevice *device, const vantrel::Shader &module,
                                                   const char *name, const char *entryPoint,
                                                   const ShaderDescription &description, ThreadBuffers &buffers,
                                                   std::vector<uint8_t> &bytes) {
    // `bytes` is the output buffer and its previous contents are lost, which is why the vertex and
    // pixel programs are given separate buffers.
    if (!vantrel::Optimizer::run(module, buffers.constants.data(), uint32_t(buffers.constants.size()), bytes,
                                 vantrel::Options{true})) {
        std::fprintf(stderr, "Raster shader: %s could not be specialised for description %s\n", name,
                     description.toShader().c_str());
        return nullptr;
    }
    return device->createShader(bytes.data(), bytes.size(), entryPoint, RenderShaderFormat::SPIRV);
}

} // namespace

// Must finish before any RasterShader is built from this cache, since the constructor reads the
// modules without a lock. A program that is missing or does not parse is reported and cleared, and
// the loop carries on with the rest.
void OptimizerCacheSPIRV::initialize() {
    const struct {
        vantrel::Shader *shader;
        const char *name;
    } modules[] = {{&rasterVSSpecConstant, "RasterVSSpecConstant"},
                   {&rasterVSSpecConstantFlat, "RasterVSSpecConstantFlat"},
                   {&rasterPSSpecConstant, "RasterPSSpecConstant"},
                   {&rasterPSSpecConstantMS, "RasterPSSpecConstantMS"},
                   {&rasterPSSpecConstantFlat, "RasterPSSpecConstantFlat"},
                   {&rasterPSSpecConstantFlatMS, "RasterPSSpecConstantFlatMS"}};
    for (const auto &module : modules) {
        const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram(module.name);
        // The null test has to come first, as parse() is given fields of the program that was
        // looked up.
        if (program == nullptr || !module.shader->parse(program->spirv, program->spirvSize)) {
            std::fprintf(stderr, "Raster shader: the embedded program %s cannot be respecialised\n", module.name);
            module.shader->clear();
        }
    }
}

// Builds the vertex program first and tries the pixel program only if that worked. With another
// format, a null optimizer cache or a failed program, the constructor returns normally but assigns
// no pipeline, so holding a RasterShader does not by itself mean there is a pipeline to bind.
RasterShader::RasterShader(orvane::RenderDevice *device, const ShaderDescription &description,
                           const orvane::RenderPipelineLayout *pipelineLayout, RenderShaderFormat shaderFormat,
                           const orvane::RenderMultisampling &multisampling,
                           const OptimizerCacheSPIRV *optimizerCache)
    : description(description) {
    const bool smooth = (description.flags & ShaderDescription::FlagSmoothShading) != 0;
    const bool multisampled = multisampling.sampleCount >= 2;
    std::unique_ptr<orvane::RenderShader> vertexShader, pixelShader;
    // Metal function constants are not built here: SPIR-V is the only format
    // whose programs are made.
    if (shaderFormat == RenderShaderFormat::SPIRV && optimizerCache != nullptr) {
        ThreadBuffers &buffers = threadBuffers();
        // The position in this array is the specialisation constant ID: 0 is omL, 1 omH, 2 ccL, 3
        // ccH and 4 the flags. Reordering it would feed the programs the wrong words without any
        // error.
        const uint32_t values[5] = {description.otherMode.L, description.otherMode.H, description.colorCombiner.L,
                                    description.colorCombiner.H, description.flags};
        for (uint32_t id = 0; id < 5; id++) buffers.constants[id].values[0] = values[id];
        // The smooth or flat choice must be the same for both stages, because the flat variants
        // pass an additional colour between them in generateShaderText's version of the interface.
        const vantrel::Shader &vertexModule =
            smooth ? optimizerCache->rasterVSSpecConstant : optimizerCache->rasterVSSpecConstantFlat;
        const vantrel::Shader &pixelModule =
            smooth ? (multisampled ? optimizerCache->rasterPSSpecConstantMS : optimizerCache->rasterPSSpecConstant)
                   : (multisampled ? optimizerCache->rasterPSSpecConstantFlatMS
                                   : optimizerCache->rasterPSSpecConstantFlat);
        vertexShader = respecialise(device, vertexModule, "the vertex program", "VSMain", description, buffers,
                                    buffers.vertexBytes);
        if (vertexShader != nullptr) {
            pixelShader = respecialise(device, pixelModule, "the pixel program", "PSMain", description, buffers,
                                       buffers.pixelBytes);
        }
    }
    if (vertexShader == nullptr || pixelShader == nullptr) return;

    PipelineCreation creation = pipelineState(description);
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    // PipelineCreation holds plain pointers; the two local owners keep the shaders alive until
    // createPipeline has returned.
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    creation.multisampling = multisampling;
    creation.specConstants = {textureArraySpecConstant(device)};
    pipeline = createPipeline(creation);
}

// Unlike the five description words, this value depends on the device, so it is supplied when the
// pipeline is created and not folded into the modules.
orvane::RenderSpecConstant RasterShader::textureArraySpecConstant(const orvane::RenderDevice *device) {
    return {TextureArraySpecId, FramebufferRendererDescriptorTextureSet::capacity(device)};
}

// Derives the fixed-function state from the description alone; the caller adds device, layout,
// shaders and sampling. Copy mode leaves blending, culling and both depth switches at
// PipelineCreation's defaults, whatever omL says.
PipelineCreation RasterShader::pipelineState(const ShaderDescription &description) {
    const uint32_t omL = description.otherMode.L;
    const uint32_t cycle = (description.otherMode.H >> om::CycleShiftH) & 3;
    PipelineCreation creation;
    if (cycle != om::CycleCopy) {
        creation.alphaBlend = blenderNeedsGPUBlending(description);
        creation.culling = (description.flags & ShaderDescription::FlagCulling) != 0;
        // Decal mode turns the fixed-function comparison off even with the compare bit set. An omL
        // of 0x30 gives zCmp and zUpd both true, whereas 0xC30 (Z mode 3) gives zCmp false and
        // zUpd true.
        creation.zCmp = (omL & om::ZCompare) != 0 && ((omL >> om::ZModeShift) & 3) != om::ZModeDecal;
        creation.zUpd = (omL & om::ZUpdate) != 0;
    }
    creation.cvgAdd = (omL & om::CoverageAdd) != 0;
    creation.depthClamp = (description.flags & ShaderDescription::FlagDepthClamp) != 0;
    creation.usesHDR = (description.flags & ShaderDescription::FlagHDR) != 0;
    return creation;
}

void RasterShader::describeRasterInputs(orvane::RenderGraphicsPipelineDesc &desc) {
    using orvane::RenderFormat;
    // The arrays are static because the description stores pointers to them and is used after this
    // function returns. Each attribute has its own slot, so a stride is the size of one attribute:
    // four floats are 16 bytes, two are 8.
    static const orvane::RenderInputSlot slots[] = {{0, 16}, {1, 8}, {2, 16}};
    static const orvane::RenderInputElement elements[] = {
        {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
        {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
        {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
    };
    desc.inputSlots = slots;
    desc.inputSlotsCount = uint32_t(std::size(slots));
    desc.inputElements = elements;
    desc.inputElementsCount = uint32_t(std::size(elements));
}

std::unique_ptr<orvane::RenderPipeline> RasterShader::createPipeline(const PipelineCreation &creation) {
    orvane::RenderGraphicsPipelineDesc desc;
    describeRasterInputs(desc);
    desc.pipelineLayout = creation.pipelineLayout;
    desc.vertexShader = creation.vertexShader;
    desc.pixelShader = creation.pixelShader;
    // Points into `creation`, which therefore has to outlive the createGraphicsPipeline call
    // below.
    desc.specConstants = creation.specConstants.empty() ? nullptr : creation.specConstants.data();
    desc.specConstantsCount = uint32_t(creation.specConstants.size());
    desc.primitiveTopology = orvane::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = creation.culling ? orvane::RenderCullMode::FRONT : orvane::RenderCullMode::NONE;
    desc.frontCounterClockwise = false;
    desc.depthClipEnabled = !creation.depthClamp;
    // Depth writes take effect only while the depth test is enabled, so update without compare
    // still enables it and uses ALWAYS to let every fragment through.
    desc.depthEnabled = creation.zCmp || creation.zUpd;
    desc.depthFunction =
        creation.zCmp ? orvane::RenderComparisonFunction::LESS : orvane::RenderComparisonFunction::ALWAYS;
    desc.depthWriteEnabled = creation.zUpd;
    desc.depthTargetFormat = depthBufferFormat();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = colorBufferFormat(creation.usesHDR);
    orvane::RenderBlendDesc &blend = desc.renderTargetBlend[0];
    blend = orvane::RenderBlendDesc::Copy();
    if (creation.alphaBlend) {
        blend.blendEnabled = true;
        // The programs weigh their own colour; the target keeps 1 - index 1.
        blend.srcBlend = orvane::RenderBlend::ONE;
        // Dual-source blending: the factor comes from the pixel program's second output. With an
        // alpha of 0.25 there, the result is the program's colour plus 0.75 of the target's.
        blend.dstBlend = orvane::RenderBlend::INV_SRC1_ALPHA;
    }
    if (creation.cvgAdd) {
        blend.blendEnabled = true;
        // Touches the alpha factor alone, so colour keeps the factors chosen above, and the
        // target's existing alpha enters the blend at full weight. Blending has to be enabled for
        // this even when alphaBlend is off.
        blend.dstBlendAlpha = orvane::RenderBlend::ONE;
    }
    desc.multisampling = creation.multisampling;
    return creation.device->createGraphicsPipeline(desc);
}

// Produces entry points that only declare RasterVS and RasterPS, so the text must be linked with
// code that defines them. In smooth mode COLOR1 is left out of both stages: the vertex side drops
// its flat colour into a local and the pixel side uses the smooth colour in its place. The two
// signatures have to change together.
ShaderText RasterShader::generateShaderText(const ShaderDescription &description) {
    static const std::string prelude = "uint select_uint(bool cond, uint val1, uint val2) {\n"
                                       "    return select(cond, val1, val2);\n"
                                       "}\n"
                                       "int select_int(bool cond, int val1, int val2) {\n"
                                       "    return select(cond, val1, val2);\n"
                                       "}\n"
                                       " typedef uint RenderFlags;\n"
                                       "    struct RenderParams {\n"
                                       "        uint ccL;\n"
                                       "        uint ccH;\n"
                                       "        uint omL;\n"
                                       "        uint omH;\n"
                                       "        RenderFlags flags;\n"
                                       "    };\n"
                                       "\n";
    const bool smooth = (description.flags & ShaderDescription::FlagSmoothShading) != 0;
    const std::string common = prelude + "RenderParams getRenderParams() {" + description.toShader() + "; return rp; }";

    ShaderText text;
    text.vertexShaderText =
        common +
        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, out "
        "float4);"
        "[shader(\"vertex\")]"
        "void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out "
        "float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0" +
        (smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {") +
        "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";
    text.pixelShaderText =
        common +
        "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);"
        "[shader(\"pixel\")]"
        "void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 "
        "vertexSmoothColor : COLOR0" +
        (smooth ? "" : ", nointerpolation in float4 vertexFlatColor : COLOR1") +
        ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {" +
        (smooth ? "float4 vertexFlatColor = vertexSmoothColor;" : "") +
        "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
        "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = resultColor;   "
        "pixelAlpha = resultAlpha;}";
    return text;
}

orvane::RenderMultisampling RasterShader::generateMultisamplingPattern(uint32_t sampleCount, bool) {
    // Multisampled raster targets are never used (their resolve is not
    // reliable); everyone gets one sample.
    static std::atomic<bool> reported{false};
    // The exchange lets a single call print, even when several threads arrive at once, so the
    // message shows the count from that first call.
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "[qrv][msaa] requested sampleCount=%d (forcing 1; see resolve workaround)\n",
                     int(sampleCount));
    }
    return orvane::RenderMultisampling{};
}

} // namespace Lumir
