// The standard image and mesh programs of the shader library on small
// inputs, against values worked out here: the 3x3 Gaussian, bicubic
// scaling, the luminance histogram with its clear, average and set steps,
// and smooth normals from face indices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lumir/lumir_shader_library.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::ShaderLibrary;
using orvane::RenderFormat;
using orvane::RenderTextureLayout;
namespace Stage = orvane::RenderBarrierStage;

// Runs compute programs of the shader library one at a time on images and buffers small enough to
// work out by hand, then compares what they wrote with expected values. The fixture owns the
// library, and its helpers form the path of each test: floatImage uploads the input and prefills
// the output, dispatch records a program into the open command list, and readFloats or readBuffer
// brings the result back. A test opens the command list, places its own barriers, dispatches and
// calls executeAndWait before it reads anything. The shared command list allows one recording at a
// time.
class FilterProgramsTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the library would be built on a device that may not exist.
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
    }
    void TearDown() override {
        // The library holds pipelines made from the device, so it goes before the base class tears
        // down. After an early return from SetUp the pointer is still null and the reset does
        // nothing.
        library.reset();
        VulkanTest::TearDown();
    }

    // The vector must hold one float per channel of the format: four per pixel by default, one for
    // R32_FLOAT. The unordered access flag lets the same helper make images that a program writes
    // to.
    std::unique_ptr<orvane::RenderTexture> floatImage(uint32_t width, uint32_t height, const std::vector<float> &rgba,
                                                      RenderFormat format = RenderFormat::R32G32B32A32_FLOAT) {
        auto texture = device->createTexture(orvane::RenderTextureDesc::Texture2D(
            width, height, 1, format, orvane::RenderTextureFlag::UNORDERED_ACCESS));
        std::vector<uint8_t> bytes(rgba.size() * 4);
        std::memcpy(bytes.data(), rgba.data(), bytes.size());
        writeTexture(texture.get(), bytes, width, height, 1, width);
        return texture;
    }
    // Returns the channels in pixel order, so with four channels pixel (x, y) starts at (y * width
    // + x) * 4.
    std::vector<float> readFloats(const orvane::RenderTexture *texture, uint32_t width, uint32_t height) {
        const std::vector<uint8_t> bytes = readTexture(texture, width, height);
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    // Begins and executes the shared command list itself, so call it only when no recording is
    // open. The barrier makes earlier shader writes visible to the copy, and the bytes are copied
    // out before the readback buffer is destroyed on return.
    std::vector<uint8_t> readBuffer(const orvane::RenderBuffer *buffer, uint64_t bytes) {
        auto readback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(bytes));
        commandList->begin();
        bufferBarrier(buffer);
        commandList->copyBufferRegion(readback->at(0), buffer->at(0), bytes);
        executeAndWait();
        const auto *mapped = static_cast<const uint8_t *>(readback->map());
        return std::vector<uint8_t>(mapped, mapped + bytes);
    }
    // Records the entry's pipeline, push constants and set 0, then dispatches.
    template <typename Push>
    void dispatch(const ShaderLibrary::Entry &entry, orvane::RenderDescriptorSet *set, const Push *push, uint32_t x,
                  uint32_t y) {
        // The pipeline layout has to be set before the push constants and the descriptor set,
        // which are both bound against it. No size goes with the push constants, so the caller's
        // struct must match the program's block field for field.
        commandList->setPipeline(entry.pipeline.get());
        commandList->setComputePipelineLayout(entry.pipelineLayout.get());
        if (push != nullptr) commandList->setComputePushConstants(0, push);
        commandList->setComputeDescriptorSet(set, 0);
        commandList->dispatch(x, y, 1);
    }

    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(FilterProgramsTest, GaussianSpreadsAnImpulseOverItsNeighbours) {
    const uint32_t n = 5;
    std::vector<float> input(n * n * 4, 0.0f);
    for (uint32_t i = 0; i < n * n; i++) input[i * 4 + 3] = 1.0f;
    // The impulse is 16 because the 1-2-1 by 1-2-1 kernel divides by 16, which leaves whole
    // numbers in the output.
    input[(2 * n + 2) * 4 + 0] = 16.0f;
    input[(2 * n + 2) * 4 + 3] = 0.5f;
    auto source = floatImage(n, n, input);
    // Prefilled with -1, a value none of the checks accept, so a pixel the program fails to write
    // shows up.
    auto target = floatImage(n, n, std::vector<float>(n * n * 4, -1.0f));
    Lumir::GaussianFilterDescriptorSet set(library->samplerLibrary, device.get());
    set.get()->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
    const struct {
        uint32_t size[2];
        float texel[2];
    } push{{n, n}, {1.0f / n, 1.0f / n}};
    commandList->begin();
    textureBarrier(source.get(), RenderTextureLayout::SHADER_READ, Stage::COMPUTE);
    textureBarrier(target.get(), RenderTextureLayout::GENERAL, Stage::COMPUTE);
    dispatch(library->gaussianFilter, set.get(), &push, 1, 1);
    executeAndWait();

    const std::vector<float> out = readFloats(target.get(), n, n);
    // The kernel is the product of two 1-2-1 rows, so the centre becomes 2 * 2 = 4, its side
    // neighbours 2, the diagonal ones 1 and the outer ring 0.
    const float weight[5] = {0, 1, 2, 1, 0};
    for (uint32_t y = 0; y < n; y++) {
        for (uint32_t x = 0; x < n; x++) {
            EXPECT_FLOAT_EQ(out[(y * n + x) * 4], weight[x] * weight[y]) << x << "," << y;
            EXPECT_FLOAT_EQ(out[(y * n + x) * 4 + 1], 0.0f);
            // Blurred alpha would give 1 - 0.5 * 4 / 16 = 0.875 in the middle; the expected 0.5
            // there and 1 elsewhere show that it is passed through.
            EXPECT_FLOAT_EQ(out[(y * n + x) * 4 + 3], x == 2 && y == 2 ? 0.5f : 1.0f) << "alpha is the centre's";
        }
    }
}

TEST_F(FilterProgramsTest, BicubicScalingFollowsCatmullRomWithClampedTaps) {
    // Squares of 0 to 3: a curved ramp tells bicubic from linear scaling, which would give 1.75
    // instead of 1.5625 at output pixel 3.
    const std::vector<float> ramp = {0.0f, 1.0f, 4.0f, 9.0f};
    std::vector<float> input;
    for (float v : ramp) input.insert(input.end(), {v, 1.0f, 0.0f, 1.0f});
    auto source = floatImage(4, 1, input);
    auto target = floatImage(8, 1, std::vector<float>(8 * 4, -1.0f));
    Lumir::BicubicScalingDescriptorSet set(library->samplerLibrary, device.get());
    set.get()->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gOutput, target.get(), RenderTextureLayout::GENERAL);
    const uint32_t push[4] = {4, 1, 8, 1};
    commandList->begin();
    textureBarrier(source.get(), RenderTextureLayout::SHADER_READ, Stage::COMPUTE);
    textureBarrier(target.get(), RenderTextureLayout::GENERAL, Stage::COMPUTE);
    dispatch(library->bicubicScaling, set.get(), push, 1, 1);
    executeAndWait();

    const std::vector<float> out = readFloats(target.get(), 8, 1);
    for (int x = 0; x < 8; x++) {
        // Maps the output pixel's centre into input pixels. Pixel 3 gives s = 3.5 * 0.5 - 0.5 =
        // 1.25, so base is 1 and f is 0.25.
        const double s = (x + 0.5) * 4.0 / 8.0 - 0.5, base = std::floor(s), f = s - base;
        const double w[4] = {-0.5 * f * f * f + f * f - 0.5 * f, 1.5 * f * f * f - 2.5 * f * f + 1.0,
                             -1.5 * f * f * f + 2.0 * f * f + 0.5 * f, 0.5 * f * f * f - 0.5 * f * f};
        double expected = 0.0;
        // The taps run from base - 1 to base + 2 and are clamped to the row. For pixel 0, s is
        // -0.25 and base is -1, so the taps -2, -1, 0, 1 read 0, 0, 0, 1 and the result is
        // slightly negative, about -0.07.
        for (int i = 0; i < 4; i++) expected += w[i] * ramp[std::clamp(int(base) + i - 1, 0, 3)];
        EXPECT_NEAR(out[x * 4], expected, 1e-4) << "pixel " << x;
        EXPECT_NEAR(out[x * 4 + 1], 1.0, 1e-5) << "a flat channel stays flat";
    }
}

TEST_F(FilterProgramsTest, HistogramChainAveragesAndSetsTheLuminance) {
    // Left half luminance 2, right half 0.5; log2 range [-8, 8].
    std::vector<float> input;
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            const float v = x < 4 ? 2.0f : 0.5f;
            input.insert(input.end(), {v, v, v, 1.0f});
        }
    }
    auto image = floatImage(8, 8, input);
    auto luminance = floatImage(1, 1, {0.0f}, RenderFormat::R32_FLOAT);
    // 256 bins of four bytes each. All three histogram programs bind this one buffer, and a new
    // buffer has no defined contents, so the clear must come first.
    auto histogram = device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(
        1024, orvane::RenderBufferFlag::STORAGE | orvane::RenderBufferFlag::UNORDERED_ACCESS));

    orvane::RenderDescriptorSetBuilder clearBuilder;
    clearBuilder.begin();
    clearBuilder.addReadWriteStructuredBuffer(0);
    clearBuilder.end();
    auto clearSet = clearBuilder.create(device.get());
    clearSet->setBuffer(0, histogram.get(), 1024);
    Lumir::LuminanceHistogramDescriptorSet countSet(device.get());
    countSet.get()->setTexture(countSet.HDRTexture, image.get(), RenderTextureLayout::SHADER_READ);
    countSet.get()->setBuffer(countSet.LuminanceHistogram, histogram.get(), 1024);
    Lumir::HistogramAverageDescriptorSet averageSet(device.get());
    averageSet.get()->setBuffer(averageSet.LuminanceHistogram, histogram.get(), 1024);
    averageSet.get()->setTexture(averageSet.LuminanceOutput, luminance.get(), RenderTextureLayout::GENERAL);

    const struct {
        uint32_t width, height;
        // The log2 range is passed as its lower end and the inverse of its width, 1 / (8 + 8).
        float minLuminance, oneOverRange;
    } count{8, 8, -8.0f, 1.0f / 16.0f};
    const struct {
        uint32_t pixelCount;
        // The luminance image starts at 0, yet the check below expects the full average after one
        // step, so this very large tau must leave nothing of the old value.
        float minLuminance, range, timeDelta, tau;
    } average{64, -8.0f, 16.0f, 1.0f, 1.0e9f};
    const uint32_t rw = orvane::RenderBufferAccess::READ | orvane::RenderBufferAccess::WRITE;
    commandList->begin();
    textureBarrier(image.get(), RenderTextureLayout::SHADER_READ, Stage::COMPUTE);
    textureBarrier(luminance.get(), RenderTextureLayout::GENERAL, Stage::COMPUTE);
    bufferBarrier(histogram.get(), Stage::COMPUTE, rw);
    // The push type is spelled out because it cannot be deduced from a null pointer.
    dispatch<int>(library->histogramClear, clearSet.get(), nullptr, 2, 2);
    // Each dispatch uses what the one before it wrote, so a barrier stands between them; otherwise
    // counting could overlap the clear, or averaging the counting.
    bufferBarrier(histogram.get(), Stage::COMPUTE, rw);
    dispatch(library->luminanceHistogram, countSet.get(), &count, 1, 1);
    bufferBarrier(histogram.get(), Stage::COMPUTE, orvane::RenderBufferAccess::READ);
    dispatch(library->histogramAverage, averageSet.get(), &average, 1, 1);
    executeAndWait();

    const std::vector<uint8_t> bins = readBuffer(histogram.get(), 1024);
    uint32_t counts[256];
    std::memcpy(counts, bins.data(), 1024);
    // Bin = floor(((log2 L + 8) / 16) x 254 + 1): L 2 -> 143, L 0.5 -> 112.
    for (uint32_t i = 0; i < 256; i++) EXPECT_EQ(counts[i], i == 143 || i == 112 ? 32u : 0u) << "bin " << i;
    // The mean is taken over bin numbers, not luminances: 127.5, which maps back to about 2^-0.03
    // = 0.978, whereas the plain mean of 2 and 0.5 is 1.25.
    const double meanBin = (32.0 * 143 + 32.0 * 112) / 64.0;
    EXPECT_NEAR(readFloats(luminance.get(), 1, 1)[0], std::exp2((meanBin - 1.0) / 254.0 * 16.0 - 8.0), 1e-4);

    orvane::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    setBuilder.addReadWriteTexture(1);
    setBuilder.end();
    auto setSet = setBuilder.create(device.get());
    // The builder is given binding 1, while setTexture takes 0 for the first descriptor added.
    setSet->setTexture(0, luminance.get(), RenderTextureLayout::GENERAL);
    const float value = 0.75f;
    commandList->begin();
    textureBarrier(luminance.get(), RenderTextureLayout::GENERAL, Stage::COMPUTE);
    dispatch(library->histogramSet, setSet.get(), &value, 1, 1);
    executeAndWait();
    EXPECT_EQ(readFloats(luminance.get(), 1, 1)[0], 0.75f);
}

TEST_F(FilterProgramsTest, SmoothNormalsAverageTheFacesOfEachVertex) {
    // Two faces meeting at the edge v0-v1 (normals +z and -y), and a
    // degenerate face whose vertex keeps the normal of its colour bytes.
    const float positions[5][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}, {5, 5, 5, 1}};
    // The lowest byte is x and the bytes are signed, so 0x7F is 127 and 0x81 is -127.
    const uint32_t colours[5] = {0, 0, 0, 0, 0x0081007Fu}; // x 127, y 0, z -127
    const uint32_t faces[9] = {0, 1, 2, 0, 3, 1, 4, 4, 4};
    namespace Flag = orvane::RenderBufferFlag;
    auto pos = uploadBuffer(positions, sizeof(positions), Flag::STORAGE);
    auto col = uploadBuffer(colours, sizeof(colours), Flag::STORAGE);
    auto idx = uploadBuffer(faces, sizeof(faces), Flag::STORAGE);
    // Five vertices of four floats, 16 bytes each.
    auto normals = device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(80, Flag::STORAGE | Flag::UNORDERED_ACCESS));
    Lumir::RSPSmoothNormalDescriptorSet set(device.get());
    set.get()->setBuffer(set.srcWorldPos, pos.get(), sizeof(positions));
    set.get()->setBuffer(set.srcCol, col.get(), sizeof(colours));
    set.get()->setBuffer(set.srcFaceIndices, idx.get(), sizeof(faces));
    set.get()->setBuffer(set.dstWorldNorm, normals.get(), 80);
    const uint32_t push[2] = {0, 9};
    commandList->begin();
    bufferBarrier(normals.get(), Stage::COMPUTE, orvane::RenderBufferAccess::WRITE);
    dispatch(library->rspSmoothNormal, set.get(), push, 1, 1);
    executeAndWait();

    const std::vector<uint8_t> bytes = readBuffer(normals.get(), 80);
    float out[5][4];
    std::memcpy(out, bytes.data(), 80);
    const float h = std::sqrt(0.5f);
    // Vertices 0 and 1 lie on both faces and get the normalised sum of +z and -y; 2 and 3 lie on
    // one face and keep its normal. Vertex 4 has only the face without area, so (127, 0, -127) is
    // normalised to (h, 0, -h).
    const float expected[5][3] = {{0, -h, h}, {0, -h, h}, {0, 0, 1}, {0, -1, 0}, {h, 0, -h}};
    for (int v = 0; v < 5; v++) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(out[v][c], expected[v][c], 1e-5) << "vertex " << v << " axis " << c;
    }
}

} // namespace
