// Raster shaders on a recording device: the fixed-function state each
// description gets (blender rule, copy and fill cycles, depth, culling,
// coverage, HDR), the programs chosen and respecialised, the description's
// hash and text, and the one-sample multisampling pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_recording_device.h"
#include "lumir_spirv_reflection.h"

namespace {

using Lumir::PipelineCreation;
using Lumir::RasterShader;
using Lumir::ShaderDescription;
using lumir_test::RecordingDevice;
using lumir_test::RecordingPipeline;
using lumir_test::RecordingShader;
using orvane::RenderBlend;
using orvane::RenderShaderFormat;

// Other-mode words.
constexpr uint32_t cycleH(uint32_t cycle) { return cycle << 20; }
// Cycle types as plain numbers; cycleH shifts them to bits 20 and 21 of the high word.
constexpr uint32_t One = 0, Two = 1, Copy = 2, Fill = 3;
// These bits belong to the low word. ZModeDecal sets both bits of its two-bit field, so it must be
// compared as a field and not tested as a single flag.
constexpr uint32_t ZCompare = 1u << 4, ZUpdate = 1u << 5, CvgAdd = 1u << 8, ZModeDecal = 3u << 10,
                   ForceBlender = 1u << 14;
// Blender inputs: first cycle P, A, M, B; second cycle the same.
constexpr uint32_t blend1(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    // Each input is two bits wide. The gaps between these fields are exactly where blend2 puts the
    // second cycle's, so the two results can be joined with OR. For example, Memory as M with
    // ZeroInput as B is 1 << 22 | 3 << 18 = 0x4C0000.
    return p << 30 | a << 26 | m << 22 | b << 18;
}
constexpr uint32_t blend2(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return p << 28 | a << 24 | m << 20 | b << 16;
}
// Memory is a value for P and M, while ZeroInput is used here for A and B; the same number means
// something else in the other pair.
constexpr uint32_t Memory = 1, ZeroInput = 3;
// FlagSmooth is 8 and FlagHDR is 0x20000000, which appear as literals in the text and hash tests
// below.
constexpr uint32_t FlagClamp = 1u << 1, FlagCull = 1u << 2, FlagSmooth = 1u << 3, FlagHDR = 1u << 29;

// Takes the other-mode words first and the combiner words last, unlike the struct, so that most
// cases can leave the combiner at zero. description(1, 2, 8, 3, 4) sets omL 1, omH 2, flags 8, ccL
// 3 and ccH 4.
ShaderDescription description(uint32_t omL, uint32_t omH, uint32_t flags, uint32_t ccL = 0, uint32_t ccH = 0) {
    ShaderDescription d;
    d.colorCombiner = {ccL, ccH};
    d.otherMode = {omL, omH};
    d.flags = flags;
    return d;
}

// The optimizer cache is parsed once for the whole file.
const Lumir::OptimizerCacheSPIRV &optimizerCache() {
    // A function-local static is initialised on first use and lives until the process ends, so
    // shaders can be given its address.
    static const Lumir::OptimizerCacheSPIRV cache = [] {
        Lumir::OptimizerCacheSPIRV parsed;
        parsed.initialize();
        return parsed;
    }();
    return cache;
}

// Copies the code out, since the recorded pointer refers to memory that a later build can reuse.
// The size is in bytes, and a remainder below four would be dropped.
std::vector<uint32_t> wordsOf(const RecordingShader &shader) {
    std::vector<uint32_t> words(shader.size / 4);
    std::memcpy(words.data(), shader.data, words.size() * 4);
    return words;
}

// Whether a module decorates anything Flat, and whether it still has any
// specialisation constant or SpecId decoration.
struct ModuleFacts {
    bool flat = false, specConstants = false;
};
// Walks the module's instructions once, collecting the ids that are decorated Flat and those at
// location 0, and joins the two sets at the end.
ModuleFacts factsOf(const std::vector<uint32_t> &words) {
    ModuleFacts facts;
    // The colour (location 0) is flat; the render index (location 2) always is.
    std::set<uint32_t> flatIds, colourIds;
    // The first five words are the SPIR-V header; instructions start after them.
    for (size_t i = 5; i < words.size();) {
        // An instruction's first word has the opcode in its low half and its length in words, that
        // word included, in its high half.
        const uint32_t op = words[i] & 0xFFFF, count = words[i] >> 16;
        // A length of zero would keep the loop at the same word for ever.
        if (count == 0) break;
        if (op == 71 && count >= 3 && words[i + 2] == 14) flatIds.insert(words[i + 1]); // OpDecorate Flat
        // Opcode 71 is OpDecorate and decoration 30 is Location, so this finds the ids placed at
        // location 0.
        if (op == 71 && count >= 4 && words[i + 2] == 30 && words[i + 3] == 0) colourIds.insert(words[i + 1]);
        // The texture arrays' length (SpecId 5) is the one constant left for
        // pipeline creation.
        if (op == 71 && count >= 4 && words[i + 2] == 1 && words[i + 3] != 5) facts.specConstants = true;
        // Opcode 50, the plain OpSpecConstant, is left out because the remaining array length is
        // declared with it. A different constant of that kind is caught by its SpecId in the check
        // above.
        if (op >= 48 && op <= 52 && op != 50) facts.specConstants = true; // OpSpecConstantTrue/Op/...
        i += count;
    }
    // The sets are compared only after the scan, because the Flat and Location decorations of one
    // id may come in either order.
    for (uint32_t id : colourIds) facts.flat = facts.flat || flatIds.count(id) != 0;
    return facts;
}

class RasterShaderTest : public ::testing::Test {
protected:
    // The device and layout are declared before the shader that is built with them, so they are
    // destroyed after it.
    RecordingDevice device;
    lumir_test::RecordingLayout layout;

    // Builds a shader and returns its recorded pipeline (fails the test when
    // no pipeline was made).
    const RecordingPipeline *build(const ShaderDescription &d, uint32_t sampleCount = 1) {
        orvane::RenderMultisampling multisampling;
        multisampling.sampleCount = sampleCount;
        // Replaces the shader of the previous call, so a pipeline pointer returned earlier must
        // not be used after this.
        shader = std::make_unique<RasterShader>(&device, d, &layout, RenderShaderFormat::SPIRV, multisampling,
                                                &optimizerCache());
        // This check does not stop the test, and the returned pointer can be null; callers that
        // read the pipeline assert on it first.
        EXPECT_NE(shader->pipeline, nullptr);
        return static_cast<const RecordingPipeline *>(shader->pipeline.get());
    }
    std::unique_ptr<RasterShader> shader;
};

// The blender cases come in pairs that differ in one input. Without force, memory as P blends even
// when A is zero, and memory as M does not count in the last cycle. With force it is the reverse:
// memory as P with A zero does not blend, and memory as M blends whatever B is.
TEST_F(RasterShaderTest, FixedFunctionStateFollowsTheDescription) {
    struct State {
        // The members stand in the order the table uses, so a row ending in {} expects all seven
        // to be false.
        bool alphaBlend, culling, depthClamp, zCmp, zUpd, cvgAdd, hdr;
    };
    const struct {
        const char *name;
        ShaderDescription d;
        State want;
    } cases[] = {
        {"plain one-cycle", description(0, cycleH(One), 0), {}},
        {"copy ignores blending, culling and depth",
         description(blend1(Memory, 0, 0, 0) | ZCompare | ZUpdate, cycleH(Copy), FlagCull),
         {false, false, false, false, false, false, false}},
        {"copy keeps coverage, clamp and HDR", description(CvgAdd, cycleH(Copy), FlagClamp | FlagHDR),
         {false, false, true, false, false, true, true}},
        {"fill never blends but culls and tests depth",
         description(blend1(Memory, 0, Memory, 0) | ForceBlender | ZCompare | ZUpdate, cycleH(Fill), FlagCull),
         {false, true, false, true, true, false, false}},
        {"decal depth is not compared", description(ZCompare | ZModeDecal | ZUpdate, cycleH(One), 0),
         {false, false, false, false, true, false, false}},
        {"compare alone", description(ZCompare, cycleH(One), 0), {false, false, false, true, false, false, false}},
        {"coverage alone", description(CvgAdd, cycleH(One), 0), {false, false, false, false, false, true, false}},
        // Blender rule.
        {"one-cycle, P memory with A zero", description(blend1(Memory, ZeroInput, 0, 0), cycleH(One), 0),
         {true, false, false, false, false, false, false}},
        {"one-cycle, M memory without force", description(blend1(0, 0, Memory, 0), cycleH(One), 0), {}},
        {"one-cycle forced, P memory with A zero",
         description(blend1(Memory, ZeroInput, 0, 0) | ForceBlender, cycleH(One), 0), {}},
        {"one-cycle forced, M memory with B set",
         description(blend1(0, 0, Memory, 1) | ForceBlender, cycleH(One), 0),
         {true, false, false, false, false, false, false}},
        // Forced blending weighs M by B + 1: memory still counts 1/32.
        {"one-cycle forced, M memory with B zero",
         description(blend1(0, 0, Memory, ZeroInput) | ForceBlender, cycleH(One), 0),
         {true, false, false, false, false, false, false}},
        {"one-cycle, M memory with B zero", description(blend1(0, 0, Memory, ZeroInput), cycleH(One), 0), {}},
        {"two-cycle, second P memory", description(blend2(Memory, ZeroInput, 0, 0), cycleH(Two), 0),
         {true, false, false, false, false, false, false}},
        {"two-cycle, second M memory only", description(blend2(0, 0, Memory, 0), cycleH(Two), 0), {}},
        {"two-cycle falls back to the first cycle",
         description(blend1(0, 0, Memory, 2) | blend2(0, 0, 0, 0), cycleH(Two), 0),
         {true, false, false, false, false, false, false}},
        {"two-cycle forced, second M memory with B set",
         description(blend2(0, 0, Memory, 2) | ForceBlender, cycleH(Two), 0),
         {true, false, false, false, false, false, false}},
        {"two-cycle forced, second P memory with A zero",
         description(blend2(Memory, ZeroInput, 0, 0) | ForceBlender, cycleH(Two), 0), {}},
        {"two-cycle forced, second M memory with B zero",
         description(blend2(0, 0, Memory, ZeroInput) | ForceBlender, cycleH(Two), 0),
         {true, false, false, false, false, false, false}},
        {"two-cycle, first M memory with B zero",
         description(blend1(0, 0, Memory, ZeroInput) | blend2(0, 0, 0, 0), cycleH(Two), 0), {}},
        {"everything", description(blend1(Memory, 0, 0, 0) | ZCompare | ZUpdate | CvgAdd, cycleH(One),
                                   FlagClamp | FlagCull | FlagHDR | FlagSmooth),
         {true, true, true, true, true, true, true}},
    };
    // Each row is checked twice: first the creation record alone, then the pipeline the device was
    // asked for. A mismatch in the second part with a correct record points at the translation in
    // createPipeline.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The creation record itself, as the ubershader would take it.
        const PipelineCreation state = RasterShader::pipelineState(c.d);
        EXPECT_EQ(state.alphaBlend, c.want.alphaBlend);
        EXPECT_EQ(state.culling, c.want.culling);
        EXPECT_EQ(state.depthClamp, c.want.depthClamp);
        // A decal depth mode clears this even with ZCompare set, while the depth update is kept.
        EXPECT_EQ(state.zCmp, c.want.zCmp);
        EXPECT_EQ(state.zUpd, c.want.zUpd);
        EXPECT_EQ(state.cvgAdd, c.want.cvgAdd);
        EXPECT_EQ(state.usesHDR, c.want.hdr);

        // And what the device is asked for.
        const RecordingPipeline *pipeline = build(c.d);
        ASSERT_NE(pipeline, nullptr);
        const orvane::RenderGraphicsPipelineDesc &desc = pipeline->graphicsDesc;
        const orvane::RenderBlendDesc &blend = desc.renderTargetBlend[0];
        // Coverage needs blending as well. With coverage alone, the colour factors one and zero
        // simply replace the target, while the alpha factors one and one add up.
        EXPECT_EQ(blend.blendEnabled, c.want.alphaBlend || c.want.cvgAdd);
        // The programs weigh their own colour: source one, destination 1 - index 1.
        EXPECT_EQ(blend.srcBlend, RenderBlend::ONE);
        // This is a dual-source factor: the weight comes from the shader's second colour output,
        // the one the generated text calls pixelAlpha.
        EXPECT_EQ(blend.dstBlend, c.want.alphaBlend ? RenderBlend::INV_SRC1_ALPHA : RenderBlend::ZERO);
        EXPECT_EQ(blend.srcBlendAlpha, RenderBlend::ONE);
        EXPECT_EQ(blend.dstBlendAlpha, c.want.cvgAdd ? RenderBlend::ONE : RenderBlend::ZERO);
        EXPECT_EQ(blend.blendOp, orvane::RenderBlendOperation::ADD);
        EXPECT_EQ(blend.blendOpAlpha, orvane::RenderBlendOperation::ADD);
        EXPECT_EQ(blend.renderTargetWriteMask, orvane::RenderColorWriteEnable::ALL);
        EXPECT_EQ(desc.cullMode, c.want.culling ? orvane::RenderCullMode::FRONT : orvane::RenderCullMode::NONE);
        // Clamping depth means switching clipping off, so the two flags are opposites.
        EXPECT_EQ(desc.depthClipEnabled, !c.want.depthClamp);
        // Depth has to be enabled for writes too, as a disabled depth test also stops writing.
        // With an update and no comparison, the function ALWAYS lets each pixel through to be
        // written.
        EXPECT_EQ(desc.depthEnabled, c.want.zCmp || c.want.zUpd);
        EXPECT_EQ(desc.depthFunction, c.want.zCmp ? orvane::RenderComparisonFunction::LESS
                                                  : orvane::RenderComparisonFunction::ALWAYS);
        EXPECT_EQ(desc.depthWriteEnabled, c.want.zUpd);
        // The expected format comes from the same helper the renderer offers, so this checks that
        // the HDR flag is passed on, not which format belongs to it.
        EXPECT_EQ(desc.renderTargetFormat[0], Lumir::colorBufferFormat(c.want.hdr));
    }
}

TEST_F(RasterShaderTest, EveryPipelineSharesTheRasterInterface) {
    orvane::RenderMultisampling multisampling;
    multisampling.sampleCount = 1;
    // Values unlike the defaults, placed at an index beyond the single sample in use, show whether
    // the whole record is copied or just the used part.
    multisampling.sampleLocations[3] = {-2, 5};
    multisampling.sampleLocationsEnabled = true;
    RasterShader built(&device, description(0, 0, FlagSmooth), &layout, RenderShaderFormat::SPIRV, multisampling,
                       &optimizerCache());
    ASSERT_NE(built.pipeline, nullptr);
    const orvane::RenderGraphicsPipelineDesc &desc =
        static_cast<const RecordingPipeline &>(*built.pipeline).graphicsDesc;
    EXPECT_EQ(desc.pipelineLayout, &layout);
    EXPECT_EQ(desc.geometryShader, nullptr);
    const auto &specConstants = static_cast<const RecordingPipeline &>(*built.pipeline).specConstants;
    ASSERT_EQ(specConstants.size(), 1u) << "the SPIR-V form folds the five words into the programs";
    EXPECT_EQ(specConstants[0].id, RasterShader::TextureArraySpecId);
    EXPECT_EQ(specConstants[0].value, 8192u) << "a device without a texture limit gets every slot";
    EXPECT_EQ(desc.primitiveTopology, orvane::RenderPrimitiveTopology::TRIANGLE_LIST);
    // Clockwise triangles are the front ones, which are the ones removed when a description sets
    // FlagCull.
    EXPECT_FALSE(desc.frontCounterClockwise);
    EXPECT_EQ(desc.depthBias, 0);
    EXPECT_FALSE(desc.stencilEnabled);
    EXPECT_FALSE(desc.alphaToCoverageEnabled);
    EXPECT_FALSE(desc.logicOpEnabled);
    EXPECT_EQ(desc.depthTargetFormat, orvane::RenderFormat::D32_FLOAT);
    EXPECT_EQ(desc.renderTargetCount, 1u);
    EXPECT_EQ(desc.multisampling.sampleLocations[3].y, 5) << "the multisampling record is copied whole";
    EXPECT_TRUE(desc.multisampling.sampleLocationsEnabled);

    ASSERT_EQ(desc.inputSlotsCount, 3u);
    // One tightly packed attribute per slot: four floats make 16 bytes and two floats make 8.
    const uint32_t strides[] = {16, 8, 16};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(desc.inputSlots[i].index, i);
        EXPECT_EQ(desc.inputSlots[i].stride, strides[i]);
        EXPECT_EQ(desc.inputSlots[i].classification, orvane::RenderInputSlotClassification::PER_VERTEX_DATA);
    }
    ASSERT_EQ(desc.inputElementsCount, 3u);
    const struct {
        const char *semantic;
        orvane::RenderFormat format;
    } elements[] = {{"POSITION", orvane::RenderFormat::R32G32B32A32_FLOAT},
                    {"TEXCOORD", orvane::RenderFormat::R32G32_FLOAT},
                    {"COLOR", orvane::RenderFormat::R32G32B32A32_FLOAT}};
    // Location, slot and array index are the same number here, so position, texture coordinate and
    // colour must stay in this order to match their strides.
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_STREQ(desc.inputElements[i].semanticName, elements[i].semantic);
        EXPECT_EQ(desc.inputElements[i].location, i);
        EXPECT_EQ(desc.inputElements[i].slotIndex, i);
        EXPECT_EQ(desc.inputElements[i].alignedByteOffset, 0u);
        EXPECT_EQ(desc.inputElements[i].format, elements[i].format);
    }

    // The constant list of the creation record reaches the device as given
    // (the form that passes constants at creation).
    PipelineCreation creation = RasterShader::pipelineState(description(0, 0, 0));
    // pipelineState fills in the state that follows from the description; the device has to be
    // added by the caller before createPipeline can use the record.
    creation.device = &device;
    // Each pair is an id and its value. The ids skip from 0 to 4, so a list renumbered by position
    // would be noticed.
    creation.specConstants = {{0, 11}, {4, 22}};
    const std::unique_ptr<orvane::RenderPipeline> withConstants = RasterShader::createPipeline(creation);
    const orvane::RenderGraphicsPipelineDesc &constants =
        static_cast<const RecordingPipeline &>(*withConstants).graphicsDesc;
    ASSERT_EQ(constants.specConstantsCount, 2u);
    EXPECT_EQ(constants.specConstants[1].id, 4u);
    EXPECT_EQ(constants.specConstants[1].value, 22u);
}

// Two choices are crossed: FlagSmooth decides between interpolated and flat colour, and a sample
// count above 1 selects the multisampled pixel program.
TEST_F(RasterShaderTest, ShadingAndSamplesChooseTheProgramsWhichAreRespecialised) {
    const struct {
        uint32_t flags, samples;
        bool flat, multisampled;
    } cases[] = {{FlagSmooth, 1, false, false}, {FlagSmooth, 4, false, true}, {0, 1, true, false}, {0, 2, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", samples " << c.samples);
        // Clearing the record makes indices 0 and 1 the vertex and pixel shader of this build and
        // not of an earlier case.
        device.shaders.clear();
        // The combiner words are non-zero so that folding them in has something to replace.
        build(description(blend1(Memory, 0, 0, 0), cycleH(One), c.flags, 0x12345678, 0x9ABCDEF0), c.samples);
        ASSERT_EQ(device.shaders.size(), 2u);
        const RecordingShader &vertex = device.shaders[0], &pixel = device.shaders[1];
        EXPECT_EQ(vertex.entryPoint, "VSMain");
        EXPECT_EQ(pixel.entryPoint, "PSMain");
        EXPECT_EQ(vertex.format, RenderShaderFormat::SPIRV);
        EXPECT_EQ(pixel.format, RenderShaderFormat::SPIRV);
        // The bytes are the thread's buffers, still holding this build.
        const std::vector<uint32_t> vertexWords = wordsOf(vertex), pixelWords = wordsOf(pixel);
        const lumir_test::SpirvInterface vertexInterface =
            lumir_test::reflectSpirv(static_cast<const uint8_t *>(vertex.data), vertex.size);
        const lumir_test::SpirvInterface pixelInterface =
            lumir_test::reflectSpirv(static_cast<const uint8_t *>(pixel.data), pixel.size);
        // In SPIR-V, execution model 0 is Vertex and 4 is Fragment, which confirms that the two
        // programs were not swapped.
        EXPECT_EQ(vertexInterface.executionModel, 0u);
        EXPECT_EQ(pixelInterface.executionModel, 4u);
        // The reflected bindings are text in which a multisampled image is marked with ms; the
        // leading space keeps the search from matching the end of a longer word.
        EXPECT_EQ(pixelInterface.bindings.find(" ms") != std::string::npos, c.multisampled) << pixelInterface.bindings;
        // Both stages must agree on flat or smooth, so the vertex program is checked along with
        // the pixel program.
        EXPECT_EQ(factsOf(vertexWords).flat, c.flat);
        EXPECT_EQ(factsOf(pixelWords).flat, c.flat);
        // Specialisation constants that were folded into the code leave no declaration behind; the
        // texture array length is the exception that factsOf passes over.
        EXPECT_FALSE(factsOf(vertexWords).specConstants);
        EXPECT_FALSE(factsOf(pixelWords).specConstants);
    }
}

TEST_F(RasterShaderTest, WithoutRespecialisableProgramsNoPipelineIsMade) {
    // Formats whose programs are not built here.
    for (const RenderShaderFormat format : {RenderShaderFormat::METAL, RenderShaderFormat::DXIL}) {
        // The optimizer cache is valid here, so the format alone is what prevents a pipeline.
        RasterShader built(&device, description(0, 0, 0), &layout, format, {}, &optimizerCache());
        EXPECT_EQ(built.pipeline, nullptr);
    }
    EXPECT_TRUE(device.shaders.empty());

    // A cache whose modules did not parse: a clear line, no shader handed to
    // the driver, no pipeline.
    const Lumir::OptimizerCacheSPIRV unparsed;
    // The capture surrounds just the one constructor, so the text below holds nothing from the
    // formats tried before.
    testing::internal::CaptureStderr();
    RasterShader built(&device, description(1, 2, 3, 4, 5), &layout, RenderShaderFormat::SPIRV, {}, &unparsed);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(built.pipeline, nullptr);
    EXPECT_TRUE(device.shaders.empty());
    // The message quotes the description as toShader writes it, and the first argument, 1, appears
    // as omL. Only the start of that text is compared.
    EXPECT_NE(errors.find("Raster shader: the vertex program could not be specialised for description RenderParams "
                          "rp;rp.omL = 1U;"),
              std::string::npos)
        << errors;
}

TEST(ShaderDescription, HashAndShaderText) {
    // The largest word must print as unsigned, 4294967295 and not -1. The flags are 0x20000000 + 8
    // = 536870920 and are written without the U suffix.
    const ShaderDescription d = description(0xFFFFFFFF, 7, 0x20000008, 123, 0);
    EXPECT_EQ(d.toShader(), "RenderParams rp;rp.omL = 4294967295U;rp.omH = 7U;rp.ccL = 123U;rp.ccH = 0U;rp.flags = "
                            "536870920;");

    // Equal records hash equally; a change in any byte changes the hash.
    const ShaderDescription copy = d;
    EXPECT_EQ(copy.hash(), d.hash());
    // Running to sizeof covers each byte of the record, so a field added later is included without
    // changing the test.
    for (size_t byte = 0; byte < sizeof(ShaderDescription); byte++) {
        // Starting from a new copy each time keeps the difference to a single bit.
        ShaderDescription changed = d;
        reinterpret_cast<uint8_t *>(&changed)[byte] ^= 0x01;
        EXPECT_NE(changed.hash(), d.hash()) << "byte " << byte;
    }
}

TEST(RasterShaderText, GeneratedProgramsForSmoothAndFlatDescriptions) {
    // Both stages and both shading modes begin with this same text, so it is written once. The
    // expected strings are compared character by character, including double spaces and line
    // breaks.
    const std::string prelude = "uint select_uint(bool cond, uint val1, uint val2) {\n"
                                "    return select(cond, val1, val2);\n}\n"
                                "int select_int(bool cond, int val1, int val2) {\n"
                                "    return select(cond, val1, val2);\n}\n"
                                " typedef uint RenderFlags;\n    struct RenderParams {\n"
                                "        uint ccL;\n        uint ccH;\n        uint omL;\n        uint omH;\n"
                                "        RenderFlags flags;\n    };\n\n";
    // Checks the test's own copy first, so a slip in it is not taken for a difference in the
    // generated programs.
    ASSERT_EQ(prelude.size(), 338u);

    // Flags of 8 is FlagSmooth alone, and the other four words get different numbers so that
    // swapped fields would show in the text.
    const Lumir::ShaderText smooth = RasterShader::generateShaderText(description(1, 2, 8, 3, 4));
    // The assignments follow the order omL, omH, ccL, ccH, flags, while the struct in the prelude
    // declares ccL first. The double semicolon comes from the one that ends the description's text
    // followed by the wrapper's own.
    const std::string smoothParams =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 1U;rp.omH = 2U;rp.ccL = 3U;rp.ccH = 4U;rp.flags = "
        "8;; return rp; }";
    // In smooth mode the flat colour is a local variable: RasterVS still needs somewhere to write
    // it, but it is not passed to the pixel stage.
    EXPECT_EQ(smooth.vertexShaderText,
              prelude + smoothParams +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                  "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 "
                  "iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV "
                  ": TEXCOORD,   out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS(getRenderParams(), "
                  "iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    // With no flat colour arriving from the vertex stage, the pixel program passes the smooth one
    // in its place. RasterPS returning false discards the pixel before either output is written.
    EXPECT_EQ(smooth.pixelShaderText,
              prelude + smoothParams +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                  "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV "
                  ": TEXCOORD, in float4 vertexSmoothColor : COLOR0, out float4 pixelColor : SV_TARGET0, out float4 "
                  "pixelAlpha : SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor;   "
                  "float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, vertexSmoothColor, "
                  "vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = resultColor;   "
                  "pixelAlpha = resultAlpha;}");

    // Without FlagSmooth the vertex stage gains a second colour output, COLOR1.
    const Lumir::ShaderText flat = RasterShader::generateShaderText(description(0, 0, 0));
    const std::string flatParams = "RenderParams getRenderParams() {RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = "
                                   "0U;rp.ccH = 0U;rp.flags = 0;; return rp; }";
    EXPECT_EQ(flat.vertexShaderText,
              prelude + flatParams +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                  "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 "
                  "iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV "
                  ": TEXCOORD,   out float4 oSmoothColor : COLOR0, out float4 oFlatColor : COLOR1) {   "
                  "RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    // The flat colour is declared nointerpolation, so the triangle takes one vertex's value. The
    // smooth colour is still passed beside it, so the two vertex inputs of COLOR0 and COLOR1 must
    // match the vertex program's outputs.
    EXPECT_EQ(flat.pixelShaderText,
              prelude + flatParams +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                  "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV "
                  ": TEXCOORD, in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : "
                  "COLOR1, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {   float4 "
                  "resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
                  "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = "
                  "resultColor;   pixelAlpha = resultAlpha;}");
}

TEST(RasterShaderMultisampling, PatternIsAlwaysOneSampleAndTheFirstCallSaysSo) {
    // In a freshly started process, so that this is the first call there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports back through its exit code and stderr alone, so its checks are
    // gathered in ok and become exit code 0 or 1. The pattern spans the whole of stderr with one
    // line naming 8, which also shows that the second call, asking for 4, prints nothing.
    EXPECT_EXIT(
        {
            const orvane::RenderMultisampling first = RasterShader::generateMultisamplingPattern(8, true);
            const orvane::RenderMultisampling second = RasterShader::generateMultisamplingPattern(4, false);
            bool ok = first.sampleCount == 1 && second.sampleCount == 1 && !first.sampleLocationsEnabled &&
                      !second.sampleLocationsEnabled;
            for (const orvane::RenderMultisamplingLocation &location : first.sampleLocations) {
                // Each location must be zero, including those past the single sample in use.
                ok = ok && location.x == 0 && location.y == 0;
            }
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        R"(^\[qrv\]\[msaa\] requested sampleCount=8 \(forcing 1; see resolve workaround\)
$)");
}

} // namespace
