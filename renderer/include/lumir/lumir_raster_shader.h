// Specialised raster pipelines.
//
// A `RasterShader` turns one draw's `ShaderDescription` into one graphics
// pipeline. The raster programs exist in a form that reads the five words of
// the description as specialisation constants (ids 0-4: omL, omH, ccL, ccH,
// flags; the vertex programs declare 0, 1 and 4). On SPIR-V devices the
// programs are rewritten per description by the respecialiser (`vantrel`):
// the constants become plain constants and every branch on them is folded
// away before the driver sees the module. The fixed-function state (blending,
// depth, culling, depth clamping, colour format) is derived from the same
// words, and `createPipeline` is the one factory that the ubershader shares.
//
// Construction may run on any number of threads at once: the parsed modules
// of `OptimizerCacheSPIRV` are only read, and each thread keeps its own
// constant list and output buffers (reused by every later shader it builds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumir/lumir_shader_description.h"
#include "orvane/render_interface.h"
#include "vantrel/vantrel_shader.h"

namespace Lumir {

// Everything a raster pipeline is made from.
struct PipelineCreation {
    orvane::RenderDevice *device = nullptr;
    const orvane::RenderPipelineLayout *pipelineLayout = nullptr;
    const orvane::RenderShader *vertexShader = nullptr;
    const orvane::RenderShader *pixelShader = nullptr;
    bool alphaBlend = false; // dual-source blending of the colour
    bool culling = false;    // cull front faces
    bool depthClamp = false; // depth clamping instead of clipping
    bool zCmp = false;       // depth test
    bool zUpd = false;       // depth write
    bool cvgAdd = false;     // destination alpha is added to
    bool usesHDR = false;    // HDR colour format
    std::vector<orvane::RenderSpecConstant> specConstants; // passed at creation
    orvane::RenderMultisampling multisampling;
};

// The six spec-constant raster modules, parsed once for respecialisation.
struct OptimizerCacheSPIRV {
    vantrel::Shader rasterVSSpecConstant, rasterVSSpecConstantFlat;
    vantrel::Shader rasterPSSpecConstant, rasterPSSpecConstantMS, rasterPSSpecConstantFlat,
        rasterPSSpecConstantFlatMS;

    // Parses the embedded programs; a module that does not parse reports
    // its own line and stays empty (shaders made from it get no pipeline).
    void initialize();
};

struct ShaderText {
    std::string vertexShaderText;
    std::string pixelShaderText;
};

class RasterShader {
public:
    std::unique_ptr<orvane::RenderPipeline> pipeline; // null when creation failed
    ShaderDescription description;

    // Builds the pipeline for `description`. Only the SPIR-V format builds
    // programs; with any other format, or when a module cannot be
    // respecialised (one line on standard error), the pipeline stays null and
    // draws take the ubershader.
    RasterShader(orvane::RenderDevice *device, const ShaderDescription &description,
                 const orvane::RenderPipelineLayout *pipelineLayout, orvane::RenderShaderFormat shaderFormat,
                 const orvane::RenderMultisampling &multisampling, const OptimizerCacheSPIRV *optimizerCache);

    // The pipeline factory shared with the ubershader. Touches nothing but
    // its argument.
    static std::unique_ptr<orvane::RenderPipeline> createPipeline(const PipelineCreation &creation);
    // Specialisation id of the texture arrays' length in the raster pixel
    // programs, and its value on `device`: the pixel programs are built with
    // it by every raster pipeline (the respecialiser leaves it alone).
    static constexpr uint32_t TextureArraySpecId = 5;
    static orvane::RenderSpecConstant textureArraySpecConstant(const orvane::RenderDevice *device);
    // The vertex slots and elements of every raster pipeline: POSITION
    // float4, TEXCOORD float2 and COLOR float4, one slot each.
    static void describeRasterInputs(orvane::RenderGraphicsPipelineDesc &desc);
    // The description's fixed-function state: blending, culling, depth and
    // formats. Device, layout, programs and multisampling are left empty.
    static PipelineCreation pipelineState(const ShaderDescription &description);
    // Text of the two programs for `description`, for shader dumps.
    static ShaderText generateShaderText(const ShaderDescription &description);
    // The multisampling every user of the pattern sees: always one sample,
    // no sample locations. The first call in the process says what was
    // asked for on standard error.
    static orvane::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount,
                                                                    bool sampleLocationsSupported);
};

} // namespace Lumir
