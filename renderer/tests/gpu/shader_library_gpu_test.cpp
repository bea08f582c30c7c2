// The shader library's set-ups on lavapipe under the validation layer:
// every pipeline and layout is created, and no message is raised.
#include <gtest/gtest.h>

#include "lumir/lumir_shader_library.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::ShaderLibrary;

// Sets up a fresh shader library for each of the four pairings of HDR off or on with one or four
// samples, then checks its entries and samplers. The common set-up runs before the multisampling
// one, and both have to finish before any entry is inspected. Most entries must exist in every
// pairing, while three depend on the sample count.
class ShaderLibraryGpuTest : public orvane::testing::VulkanTest {};

TEST_F(ShaderLibraryGpuTest, SetUpsForHdrAndSampleCountsBuildEveryEntry) {
    for (bool hdr : {false, true}) {
        for (uint32_t samples : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << "hdr " << hdr << ", samples " << samples);
            ShaderLibrary library(hdr, false);
            library.setupCommonShaders(renderInterface.get(), device.get());
            orvane::RenderMultisampling multisampling;
            multisampling.sampleCount = samples;
            library.setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
            // Entries expected whatever the HDR switch and sample count. Some with HDR or MS in
            // their names belong here too, such as fbWriteDepthMS, which must exist even at one
            // sample.
            const ShaderLibrary::Entry *always[] = {
                &library.bicubicScaling, &library.boxFilter, &library.compose, &library.idle, &library.fbChangesClear,
                &library.fbReadAnyChanges, &library.fbReadAnyFull, &library.fbReinterpret, &library.fbWriteColor,
                &library.fbWriteDepth, &library.fbWriteDepthMS, &library.gaussianFilter, &library.histogramAverage,
                &library.histogramClear, &library.histogramSet, &library.luminanceHistogram, &library.rspModify,
                &library.rspProcess, &library.rspSmoothNormal, &library.rspWorld, &library.textureCopy,
                &library.textureDecode, &library.videoInterfaceNearest, &library.videoInterfaceLinear,
                &library.videoInterfacePixel, &library.videoInterfaceBox, &library.videoInterfaceLinearHDR,
                &library.videoInterfacePixelHDR, &library.videoInterfaceHDRCompose, &library.videoInterfaceNearestHDR,
                &library.fbChangesDrawColor, &library.fbChangesDrawDepth, &library.rtCopyDepthToColor,
                &library.rtCopyColorToDepth, &library.postProcess, &library.debug, &library.rspVertexTestZ,
                &library.rspVertexTestZMS};
            // The index in a failure message is the position in the list above, so entry 0 is
            // bicubicScaling.
            for (size_t i = 0; i < std::size(always); i++) {
                EXPECT_NE(always[i]->pipeline, nullptr) << "entry " << i;
                EXPECT_NE(always[i]->pipelineLayout, nullptr) << "entry " << i;
            }
            for (const ShaderLibrary::Entry *ms :
                 {&library.rtCopyDepthToColorMS, &library.rtCopyColorToDepthMS, &library.textureResolve}) {
                // Checked in both directions: at four samples the pipeline must exist, and at one
                // sample it must be null even though the multisampling set-up ran.
                EXPECT_EQ(ms->pipeline != nullptr, samples == 4);
            }
            // Both filter families must be filled at every index below Count, with no gaps.
            for (uint32_t i = 0; i < Lumir::SamplerSet::Count; i++) {
                EXPECT_NE(library.samplerLibrary.linear.at(i), nullptr);
                EXPECT_NE(library.samplerLibrary.nearest.at(i), nullptr);
            }
        }
    }
}

} // namespace
