// Framebuffer pixels between RAM words and render targets on lavapipe: the
// round trip RAM -> change -> target -> native words -> RAM for every pixel
// size and format (with the changed-pixel count of a second upload), every
// 16-bit depth word through depth, colour and depth again, the dither of the
// write-back, where scaled changes land, the box filter and the resolve of a
// multisampled target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_framebuffer_words.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace {

using Lumir::Framebuffer;
using Lumir::FramebufferChange;
using Lumir::FramebufferChangePool;
using Lumir::RenderTarget;
using Lumir::ShaderLibrary;
namespace words = lumir_test::words;

// Random or exhaustive pixel words are uploaded as framebuffer changes, drawn into render targets
// and read back, either as textures or through the native words to RAM. The expected side is
// worked out on the CPU, from the source bytes themselves or with the shared word helpers. GPU
// work is recorded inside a RenderWorkerExecution block and results are read after that block
// closes, an order the tests depend on. Device, worker, shader libraries and collected validation
// messages are static and shared by the tests, while framebuffers, targets and change pools are
// made anew.
constexpr uint8_t Depth = Lumir::DepthImageFormat;

// One device, worker and set of shader libraries for the whole suite: the
// libraries take most of the time. Validation messages fail the test that
// raised them.
class FramebufferGpuTest : public ::testing::Test {
protected:
    // A missing interface or device returns early and leaves the worker null; SetUp then fails the
    // test with a clear message instead of letting it run into a null pointer.
    static void SetUpTestSuite() {
        orvane::VulkanInterfaceOptions options;
        options.validation = true;
        options.messageCallback = [](orvane::VulkanMessageSeverity, const char *message) {
            // The lock guards the list against a message that arrives on another thread while
            // TearDown is walking through it.
            std::lock_guard lock(messagesMutex);
            messages.emplace_back(message);
        };
        renderInterface = orvane::CreateVulkanInterface(options);
        if (renderInterface == nullptr) return;
        device = renderInterface->createDevice();
        if (device == nullptr) return;
        worker = std::make_unique<Lumir::RenderWorker>(device.get(), "test", orvane::RenderCommandListType::DIRECT);
    }
    static void TearDownTestSuite() {
        // Objects go in reverse order of dependence: the libraries and the worker were made from
        // the device, and the device from the interface.
        libraries.clear();
        worker.reset();
        device.reset();
        renderInterface.reset();
    }
    void SetUp() override {
        ASSERT_NE(worker, nullptr) << "no Vulkan device with the validation layer (run through scripts/test.sh)";
    }
    // Clearing the list keeps one test's messages out of the next. Messages raised during the
    // suite's setup are charged to the first test, and those from building a library to the test
    // that asked for it first.
    void TearDown() override {
        std::lock_guard lock(messagesMutex);
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
        messages.clear();
    }

    // Looks for a library with the same three settings and builds one if there is none. The
    // returned pointer stays good when the vector grows, because growth moves the unique_ptrs and
    // not the libraries they own.
    static const ShaderLibrary *library(bool hdr, uint32_t samples = 1, bool hardwareResolve = false) {
        for (const auto &entry : libraries) {
            if (entry.hdr == hdr && entry.samples == samples && entry.library->usesHardwareResolve == hardwareResolve) {
                return entry.library.get();
            }
        }
        auto made = std::make_unique<ShaderLibrary>(hdr, hardwareResolve);
        made->setupCommonShaders(renderInterface.get(), device.get());
        orvane::RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        // The sample count has to equal that of the targets the library will draw into, which is
        // why it is part of the lookup.
        made->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
        libraries.push_back({hdr, samples, std::move(made)});
        return libraries.back().library.get();
    }

    // A framebuffer record of this geometry at address 0.
    static void shape(Framebuffer &fb, uint8_t siz, uint32_t width, uint32_t height) {
        fb.siz = siz;
        fb.width = width;
        fb.height = height;
        // The end address follows from the row size: 40 pixels of 16 bits make 80 bytes a row, so
        // 6 rows end at 480.
        fb.addressEnd = fb.imageRowBytes(width) * height;
    }

    // Host word order, as the renderer holds RDRAM, from console-order bytes.
    static std::vector<uint8_t> hostOrder(const std::vector<uint8_t> &console) {
        std::vector<uint8_t> host(console.size());
        // XOR with 3 reverses the bytes within each 32-bit word: 0 goes to 3, 1 to 2, 5 to 6. The
        // size must be a multiple of 4, or the last bytes would land past the end; for example
        // byte 4 of a 6-byte image would go to index 7.
        for (size_t i = 0; i < console.size(); i++) host[i ^ 3] = console[i];
        return host;
    }

    // The target has no textures of a usable size until resize has run. Its sample count and HDR
    // setting must agree with the library later passed to its copy methods.
    static std::unique_ptr<RenderTarget> target(Framebuffer::Type type, uint32_t width, uint32_t height,
                                                bool hdr = false, uint32_t samples = 1) {
        orvane::RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        auto made = std::make_unique<RenderTarget>(0, type, multisampling, hdr);
        made->resize(worker.get(), width, height);
        return made;
    }

    // One whole texture, rows packed tightly.
    static std::vector<uint8_t> readTexture(const orvane::RenderTexture *texture, uint32_t width, uint32_t height) {
        const orvane::RenderFormat format = texture->getDesc().format;
        // The size comes from the texture's own format, so the same helper serves colour and depth
        // targets.
        const size_t size = size_t(width) * height * orvane::RenderFormatSize(format);
        auto readback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(size));
        {
            Lumir::RenderWorkerExecution execution(worker.get());
            // The texture was last used for drawing and has to be moved to the copy-source layout
            // before the copy.
            const orvane::RenderTextureBarrier barrier{texture, orvane::RenderTextureLayout::COPY_SOURCE};
            worker->commandList->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
            // No source region is given, so width and height must be the texture's own. A row
            // length equal to the width leaves no padding between rows.
            worker->commandList->copyTextureRegion(
                orvane::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
                orvane::RenderTextureCopyLocation::Subresource(texture));
        }
        const auto *bytes = static_cast<const uint8_t *>(readback->map());
        std::vector<uint8_t> out(bytes, bytes + size);
        readback->unmap();
        return out;
    }

    // One cache entry. The resolve method is not stored here since the library reports it itself.
    struct Library {
        bool hdr;
        uint32_t samples;
        std::unique_ptr<ShaderLibrary> library;
    };
    static inline std::unique_ptr<orvane::RenderInterface> renderInterface;
    static inline std::unique_ptr<orvane::RenderDevice> device;
    static inline std::unique_ptr<Lumir::RenderWorker> worker;
    static inline std::vector<Library> libraries;
    static inline std::mutex messagesMutex;
    static inline std::vector<std::string> messages;
};

TEST_F(FramebufferGpuTest, EveryPixelFormatComesBackFromItsTargetAndCountsItsChanges) {
    // What RAM should hold afterwards: the source bytes, the source with the two low bits of each
    // 16-bit word cleared, or zeros.
    enum Result { Same, SlopeCleared, Zero };
    const struct {
        const char *name;
        uint8_t siz, fmt;
        bool hdr;
        Result result;
    } rows[] = {
        {"16-bit RGBA", 2, 0, false, Same},
        {"16-bit RGBA, HDR target", 2, 0, true, Same},
        {"32-bit RGBA", 3, 0, false, Same},
        {"32-bit RGBA, HDR target", 3, 0, true, Same},
        {"8-bit colour index", 1, 2, false, Same},
        {"8-bit intensity", 1, 4, false, Same},
        {"16-bit depth", 2, Depth, false, SlopeCleared},
        {"16-bit IA: not converted", 2, 3, false, Zero},
        {"8-bit IA: not written", 1, 3, false, Zero},
        {"4-bit intensity: not converted", 0, 4, false, Zero},
    };
    const uint32_t width = 40, height = 6;
    // The fixed seed makes a failure repeatable. The rows share one generator, so adding or moving
    // a row changes the data of those after it.
    std::mt19937 random(54);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ShaderLibrary *lib = library(row.hdr);
        Framebuffer fb;
        shape(fb, row.siz, width, height);
        const uint32_t bytes = fb.imageRowBytes(width) * height;
        std::vector<uint8_t> console(bytes);
        for (uint8_t &b : console) b = uint8_t(random());
        // The depth format is the only one that selects a depth target and a depth change; the
        // other rows go through colour.
        const Framebuffer::Type type = row.fmt == Depth ? Framebuffer::Depth : Framebuffer::Color;
        const auto changeType = type == Framebuffer::Depth ? FramebufferChange::Depth : FramebufferChange::Color;
        auto rendered = target(type, width, height, row.hdr);
        FramebufferChangePool pool;

        {
            Lumir::RenderWorkerExecution execution(worker.get());
            FramebufferChange &change = pool.use(worker.get(), changeType, width, height, row.hdr);
            const std::vector<uint8_t> host = hostOrder(console);
            EXPECT_EQ(fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, height, row.fmt, false, lib),
                      width * height)
                << "the first upload takes every pixel";
            // Clearing gives the target defined contents before the change is drawn over it.
            if (type == Framebuffer::Depth) {
                rendered->clearDepthTarget(worker.get());
            } else {
                rendered->clearColorTarget(worker.get());
            }
            rendered->copyFromChanges(worker.get(), change, width, height, 0, lib);
        }

        // The CPU rewrites a few elements; the second upload counts them and
        // draws only them.
        const uint32_t element = std::max(1u, (1u << row.siz) >> 1);
        // An element is a whole pixel of 1, 2 or 4 bytes, except at size 0, where it is one byte
        // holding two pixels.
        const uint32_t elements = bytes / element;
        std::vector<bool> touched(elements, false);
        uint32_t differing = 0;
        for (int i = 0; i < 9; i++) {
            const uint32_t k = random() % elements;
            // The first byte of an element is its most significant one, so a 16-bit depth word
            // changes in bits that survive the round trip. The values 1 to 9 are all different, so
            // two hits on one element cannot cancel out. They also stay in the low four bits,
            // touching a single pixel of a 4-bit pair.
            console[k * element] ^= uint8_t(1 + i);
            // An element hit more than once still counts as one changed pixel.
            differing += touched[k] ? 0 : 1;
            touched[k] = true;
        }
        {
            Lumir::RenderWorkerExecution execution(worker.get());
            FramebufferChange &change = pool.use(worker.get(), changeType, width, height, row.hdr);
            const std::vector<uint8_t> host = hostOrder(console);
            // The framebuffer still holds the words of the first upload, and the new bytes are
            // compared with those.
            EXPECT_EQ(fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, height, row.fmt, false, lib),
                      differing);
            rendered->copyFromChanges(worker.get(), change, width, height, 0, lib);
        }

        // The single count goes to the last of the four patterns. The expected bytes are exact, so
        // a pattern that shifted colour values would break the 16-bit rows.
        const uint32_t noDither[4] = {0, 0, 0, 1};
        fb.addDitherPatterns(noDither);
        {
            Lumir::RenderWorkerExecution execution(worker.get());
            fb.copyRenderTargetToNative(worker.get(), rendered.get(), width, 0, height, row.fmt, 0, lib);
        }
        // Eight extra bytes of 0xEE follow the image and are part of the final comparison, so a
        // write past the last row shows up. The same filler proves that the zero rows were really
        // written as zeros and not just left alone.
        std::vector<uint8_t> ram(bytes + 8, 0xEE);
        fb.copyNativeToRAM(ram.data(), ram.size(), width, 0, height);

        std::vector<uint8_t> expected = console;
        if (row.result == SlopeCleared) {
            // In console order the odd bytes are the low halves of the words, so 0x1237 becomes
            // 0x1234. This has to happen before the swap to host order, which moves those bytes.
            for (size_t i = 1; i < expected.size(); i += 2) expected[i] &= 0xFC;
        } else if (row.result == Zero) {
            std::fill(expected.begin(), expected.end(), 0);
        }
        expected = hostOrder(expected);
        expected.resize(bytes + 8, 0xEE);
        EXPECT_EQ(ram, expected);
    }
}

TEST_F(FramebufferGpuTest, EveryDepthWordSurvivesDepthColourAndDepthAgain) {
    const ShaderLibrary *lib = library(false);
    // A square of 256 has 65536 pixels, one for each 16-bit word, so the pixel index is also the
    // word.
    const uint32_t side = 256;
    Framebuffer fb;
    shape(fb, 2, side, side);
    std::vector<uint8_t> console(side * side * 2);
    for (uint32_t w = 0; w < 65536; w++) {
        // High byte first: word 0x1234 puts 0x12 at byte 0x2468 and 0x34 right after it.
        console[2 * w] = uint8_t(w >> 8);
        console[2 * w + 1] = uint8_t(w);
    }
    auto depth = target(Framebuffer::Depth, side, side);
    auto color = target(Framebuffer::Color, side, side);
    auto depthAgain = target(Framebuffer::Depth, side, side);
    FramebufferChangePool pool;
    {
        Lumir::RenderWorkerExecution execution(worker.get());
        FramebufferChange &change = pool.use(worker.get(), FramebufferChange::Depth, side, side, false);
        const std::vector<uint8_t> host = hostOrder(console);
        // The whole chain is recorded in one execution, so each step reads the target that the
        // step before it has just written.
        fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, side, Depth, true, lib);
        depth->clearDepthTarget(worker.get());
        depth->copyFromChanges(worker.get(), change, side, side, 0, lib);
        color->copyFromTarget(worker.get(), depth.get(), 0, 0, side, side, lib);
        depthAgain->copyFromTarget(worker.get(), color.get(), 0, 0, side, side, lib);
    }
    const std::vector<uint8_t> rgba = readTexture(color->texture.get(), side, side);
    const std::vector<uint8_t> depthBytes = readTexture(depthAgain->texture.get(), side, side);
    uint32_t wrongColours = 0, wrongDepths = 0;
    for (uint32_t w = 0; w < 65536; w++) {
        uint8_t expected[4];
        // The two low bits are already lost in the first depth target, so the colour is expected
        // from the word without them: 0xFFFF is compared as 0xFFFC.
        words::rgbaFrom5551(w & 0xFFFC, expected);
        wrongColours += std::memcmp(&rgba[4 * w], expected, 4) != 0;
        float d;
        // Copying the four bytes reads the float without any alignment or aliasing trouble.
        std::memcpy(&d, &depthBytes[4 * w], 4);
        // Both the word and the float are checked: several nearby depths can give the same word,
        // and the tolerance catches a drift that rounding to a word would hide.
        if (words::wordFromDepth(d) != (w & 0xFFFC) || std::fabs(d - words::depthFromWord(w)) > 1e-7f) {
            // Only the first bad word is printed in full; the rest are counted, which keeps a
            // general failure from producing 65536 messages.
            if (wrongDepths++ == 0) ADD_FAILURE() << "word 0x" << std::hex << w << " came back as depth " << d;
        }
    }
    EXPECT_EQ(wrongColours, 0u);
    EXPECT_EQ(wrongDepths, 0u);

    // A fresh record takes the write-back, so nothing kept from the upload can supply the right
    // words by accident.
    Framebuffer back;
    shape(back, 2, side, side);
    {
        Lumir::RenderWorkerExecution execution(worker.get());
        back.nativeTarget.copyToNative(worker.get(), depthAgain.get(), side, 0, side, 2, Depth, 3, 0, lib);
    }
    std::vector<uint8_t> ram(console.size());
    back.copyNativeToRAM(ram.data(), ram.size(), side, 0, side);
    std::vector<uint8_t> expected = console;
    for (size_t i = 1; i < expected.size(); i += 2) expected[i] &= 0xFC;
    EXPECT_EQ(ram, hostOrder(expected)) << "the depth write-back gives the words without their slope bits";
}

// The source is 32-bit and the write-back 16-bit, so each colour channel goes from 8 bits to 5 and
// the dither decides how it rounds. A single drawn target serves all four patterns.
TEST_F(FramebufferGpuTest, WriteBackDithersAsTheCpuModel) {
    const ShaderLibrary *lib = library(false);
    const uint32_t width = 24, height = 8, seed = 1234;
    Framebuffer source;
    shape(source, 3, width, height);
    std::vector<uint8_t> console(width * height * 4);
    std::mt19937 random(7);
    for (uint8_t &b : console) b = uint8_t(random());
    auto color = target(Framebuffer::Color, width, height);
    FramebufferChangePool pool;
    Framebuffer fb;
    shape(fb, 2, width, height);
    {
        Lumir::RenderWorkerExecution execution(worker.get());
        FramebufferChange &change = pool.use(worker.get(), FramebufferChange::Color, width, height, false);
        const std::vector<uint8_t> host = hostOrder(console);
        source.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, height, 0, true, lib);
        color->copyFromChanges(worker.get(), change, width, height, 0, lib);
        // Four write-backs are queued before any is read. They are taken out again in the same
        // order below, so the two loops must run through the patterns alike.
        for (uint32_t pattern = 0; pattern < 4; pattern++) {
            fb.nativeTarget.copyToNative(worker.get(), color.get(), width, 0, height, 2, 0, pattern, seed, lib);
        }
    }
    for (uint32_t pattern = 0; pattern < 4; pattern++) {
        std::vector<uint8_t> out(width * height * 2);
        // Reads one queued result. A failed read ends the test, because the later patterns would
        // then be compared with the wrong results.
        ASSERT_TRUE(fb.nativeTarget.copyToRAM(0, height, width, 2, out.data()));
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t k = y * width + x;
                // The model gets the position, the pixel index and the seed, which have to match
                // those of the shader for a pattern that depends on them.
                const uint32_t expected = words::wordFrom8888(&console[4 * k], words::ditherValue(pattern, x, y, k, seed));
                // These bytes come high half first, unlike the RAM images of copyNativeToRAM,
                // which are compared in host order.
                const uint32_t got = uint32_t(out[2 * k]) << 8 | out[2 * k + 1];
                if (got != expected && wrong++ == 0) {
                    ADD_FAILURE() << "pattern " << pattern << " at (" << x << ", " << y << "): 0x" << std::hex << got
                                  << " instead of 0x" << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "pattern " << pattern;
    }
    // The four results have been consumed, so a fifth read must report failure. The source array
    // is merely a large enough destination here.
    EXPECT_FALSE(fb.nativeTarget.copyToRAM(0, height, width, 2, console.data())) << "nothing more is queued";
}

// The change is drawn at the smaller of the two scales and centred in the space the larger one
// leaves. With scales 2 and 1, 4 pixels could fill 8 but are drawn 4 wide, so the margin is (8 -
// 4) / 2 = 2. With scales 1 and 3, row 1 owns target rows 3 to 5 and its single drawn row is the
// middle one, 4.
TEST_F(FramebufferGpuTest, ScaledChangesLandAtTheSmallerScaleCentred) {
    const ShaderLibrary *lib = library(false);
    const struct {
        const char *name;
        float sx, sy;
        uint32_t changeWidth, rows, rowStart;
        uint32_t left, top, right, bottom; // the area drawn, target pixels
    } rows[] = {
        {"wider scale: centred horizontally", 2.0f, 1.0f, 4, 2, 0, 2, 0, 6, 2},
        {"taller scale: centred vertically", 1.0f, 3.0f, 4, 1, 1, 0, 4, 4, 5},
        {"both doubled", 2.0f, 2.0f, 3, 2, 0, 0, 0, 6, 4},
    };
    const uint32_t side = 8;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Framebuffer fb;
        shape(fb, 2, row.changeWidth, row.rows);
        std::vector<uint8_t> console(row.changeWidth * row.rows * 2, 0xFF); // opaque white
        auto color = target(Framebuffer::Color, side, side);
        // The scale is set by hand after the resize, so the texture stays 8 by 8 while the copy
        // places its pixels by the scale.
        color->resolutionScale = {row.sx, row.sy};
        FramebufferChangePool pool;
        {
            Lumir::RenderWorkerExecution execution(worker.get());
            FramebufferChange &change = pool.use(worker.get(), FramebufferChange::Color, row.changeWidth, row.rows, false);
            const std::vector<uint8_t> host = hostOrder(console);
            fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, row.rows, 0, true, lib);
            color->clearColorTarget(worker.get());
            color->copyFromChanges(worker.get(), change, row.changeWidth, row.rows, row.rowStart, lib);
        }
        const std::vector<uint8_t> rgba = readTexture(color->texture.get(), side, side);
        for (uint32_t y = 0; y < side; y++) {
            for (uint32_t x = 0; x < side; x++) {
                // Left and top are inclusive, right and bottom exclusive, so every pixel of the
                // target is checked, including the margins.
                const bool inside = x >= row.left && x < row.right && y >= row.top && y < row.bottom;
                const uint8_t *p = &rgba[4 * (y * side + x)];
                EXPECT_EQ(p[0], inside ? 255 : 0) << x << "," << y;
                EXPECT_EQ(p[3], 255) << x << "," << y << ": cleared to opaque black or drawn opaque";
            }
        }
    }
}

TEST_F(FramebufferGpuTest, BoxFilterAveragesItsBlocks) {
    const ShaderLibrary *lib = library(false);
    const uint32_t width = 4, height = 2;
    Framebuffer fb;
    shape(fb, 3, width, height);
    // Left block 10, 20, 30, 40 (mean 25); right block all 200.
    const uint8_t values[8] = {10, 20, 200, 200, 30, 40, 200, 200};
    std::vector<uint8_t> console;
    // Green is the complement of red, so the two channels average to different numbers: the left
    // block's greens 245, 235, 225 and 215 give 230, and the right block's are all 55.
    for (uint8_t v : values) console.insert(console.end(), {v, uint8_t(255 - v), 0, 255});
    auto color = target(Framebuffer::Color, width, height);
    // Each 2 by 2 block becomes one pixel, so the 4 by 2 target shrinks to 2 by 1.
    color->downsampleMultiplier = 2;
    FramebufferChangePool pool;
    {
        Lumir::RenderWorkerExecution execution(worker.get());
        FramebufferChange &change = pool.use(worker.get(), FramebufferChange::Color, width, height, false);
        const std::vector<uint8_t> host = hostOrder(console);
        fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, height, 0, true, lib);
        color->copyFromChanges(worker.get(), change, width, height, 0, lib);
        color->downsampleTarget(worker.get(), lib);
    }
    ASSERT_NE(color->downsampledTexture, nullptr);
    EXPECT_EQ(readTexture(color->downsampledTexture.get(), 2, 1),
              (std::vector<uint8_t>{25, 230, 0, 255, 200, 55, 0, 255}));
}

TEST_F(FramebufferGpuTest, MultisampledTargetsResolveByTheShaderProgramOrTheDevice) {
    // The supported counts form a bit mask in which the bit of value 4 stands for four samples.
    if ((device->getSampleCountsSupported(Lumir::colorBufferFormat(false)) & 4) == 0) {
        GTEST_SKIP() << "no 4-sample colour targets on this device";
    }
    for (bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "device resolve" : "shader resolve");
        // The two resolve methods need separate libraries, which the cache keeps apart by its
        // third setting.
        const ShaderLibrary *lib = library(false, 4, hardware);
        const uint32_t width = 8, height = 8;
        Framebuffer fb;
        shape(fb, 2, width, height);
        std::vector<uint8_t> console(width * height * 2);
        for (uint32_t k = 0; k < width * height; k++) {
            // Odd multipliers take each channel through all 32 values in every 32 pixels, and the
            // low bit keeps alpha set. Pixel 1, for example, has channels 3, 5 and 7, which gives
            // 0x194F.
            const uint32_t w = ((k * 3) & 31) << 11 | ((k * 5) & 31) << 6 | ((k * 7) & 31) << 1 | 1;
            console[2 * k] = uint8_t(w >> 8);
            console[2 * k + 1] = uint8_t(w);
        }
        auto color = target(Framebuffer::Color, width, height, false, 4);
        // A multisampled target must own a second, single-sample texture, the one that is read
        // back below.
        ASSERT_NE(color->resolvedTexture, nullptr);
        FramebufferChangePool pool;
        {
            Lumir::RenderWorkerExecution execution(worker.get());
            FramebufferChange &change = pool.use(worker.get(), FramebufferChange::Color, width, height, false);
            const std::vector<uint8_t> host = hostOrder(console);
            fb.copyRAMToNativeAndChanges(worker.get(), change, {host.data(), host.size()}, 0, height, 0, true, lib);
            color->copyFromChanges(worker.get(), change, width, height, 0, lib);
            // Drawing marks the resolved copy as stale and the resolve clears the mark; reading
            // the texture before the resolve would give old pixels.
            EXPECT_TRUE(color->resolvedTextureDirty);
            color->resolveTarget(worker.get(), lib);
            EXPECT_FALSE(color->resolvedTextureDirty);
        }
        const std::vector<uint8_t> rgba = readTexture(color->resolvedTexture.get(), width, height);
        for (uint32_t k = 0; k < width * height; k++) {
            uint8_t expected[4];
            // The samples of a pixel share one colour, so averaging them must return that colour
            // exactly.
            words::rgbaFrom5551(uint32_t(console[2 * k]) << 8 | console[2 * k + 1], expected);
            EXPECT_EQ(std::vector<uint8_t>(&rgba[4 * k], &rgba[4 * k + 4]),
                      std::vector<uint8_t>(expected, expected + 4))
                << "pixel " << k;
        }
    }
}

} // namespace
