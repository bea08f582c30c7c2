// The headless renderer on lavapipe: lists run through the interpreter and
// state, the closed workload's draw data reach the GPU unchanged, the
// framebuffer comes back as the console sees it, CPU-written framebuffers
// make the round trip through their targets, and bad requests and tool
// arguments are refused with a message.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_workload.h"
#include "lumir_framebuffer_words.h"
#include "lumir_headless.h"
#include "lumir_test_renderer.h"
#include "temp_folder.hpp"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;

// Each test builds its own renderer here, unlike the target tests further down, which share one.
// The renderer's message callback holds `this`, so the fixture has to outlive the renderer. A test
// fails on any message gathered, even when its own checks pass.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The lock lets the callback append from whichever thread reports a message. The text is
        // copied into a std::string, so nothing depends on how long the callback's pointer stays
        // valid.
        renderer = HeadlessRenderer::create(error, true, [this](const char *message) {
            std::lock_guard lock(mutex);
            messages.emplace_back(message);
        });
        ASSERT_NE(renderer, nullptr) << error;
    }
    void TearDown() override {
        // The renderer goes first, so messages raised while it is being destroyed are still
        // gathered and the loop below can read the vector without the lock. It must not be left to
        // the destructor: members are destroyed in reverse order, so `messages` and `mutex` would
        // be gone before the renderer that calls back into them.
        renderer.reset();
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    // Console-order bytes of host-order words as the test encoders produce them.
    static void putWords(std::vector<uint8_t> &image, uint32_t address, const std::vector<uint32_t> &words) {
        // The most significant byte goes to the lowest address: 0xF80107C0 is stored as F8 01 07
        // C0. Nothing is bounds-checked, so the image must already reach address + 4 *
        // words.size().
        for (size_t i = 0; i < words.size(); i++) {
            for (int b = 0; b < 4; b++) image[address + 4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
        }
    }

    // Copies the first `bytes` bytes of a GPU buffer into a temporary readback buffer and returns
    // them as a vector. The buffer must hold at least that many bytes, which expectUploadsMatch
    // checks beforehand.
    std::vector<uint8_t> readBack(const orvane::RenderBuffer *buffer, uint64_t bytes) {
        auto readback = renderer->device()->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(bytes));
        {
            // The inner block ends the worker execution before the buffer is mapped. Mapping
            // inside it would read memory that the recorded copy has not filled yet.
            Lumir::RenderWorkerExecution execution(renderer->worker());
            renderer->worker()->commandList->copyBufferRegion(readback->at(0), buffer->at(0), bytes);
        }
        const auto *mapped = static_cast<const uint8_t *>(readback->map());
        std::vector<uint8_t> out(mapped, mapped + bytes);
        readback->unmap();
        return out;
    }

    // Every ranged draw array that holds data equals its GPU copy.
    void expectUploadsMatch(const Lumir::Workload &w, uint32_t &nonEmpty) {
        // The byte counts come from element counts times literal element sizes, for instance 128
        // for one rdpParams entry, so a change to one of those layouts has to be followed in this
        // table. The result goes out through `nonEmpty` because gtest's ASSERT macros need a
        // function returning void; a failed ASSERT leaves only this function, not the calling
        // test.
        const Lumir::DrawData &d = w.drawData;
        const Lumir::DrawBuffers &b = w.drawBuffers;
        const struct {
            const char *name;
            const void *data;
            uint64_t bytes;
            const Lumir::BufferPair *pair;
        } rows[] = {
            {"posFloats", d.posFloats.data(), d.posFloats.size() * 4, &b.posBuffer},
            {"tcFloats", d.tcFloats.data(), d.tcFloats.size() * 4, &b.tcBuffer},
            {"colBytes", d.colBytes.data(), d.colBytes.size(), &b.colBuffer},
            {"worldIndices", d.worldIndices.data(), d.worldIndices.size() * 2, &b.worldIndicesBuffer},
            {"faceIndices", d.faceIndices.data(), d.faceIndices.size() * 4, &b.faceIndicesBuffer},
            {"rdpParams", d.rdpParams.data(), d.rdpParams.size() * 128, &b.rdpParamsBuffer},
            {"renderParams", d.renderParams.data(), d.renderParams.size() * 20, &b.renderParamsBuffer},
            {"rdpTiles", d.rdpTiles.data(), d.rdpTiles.size() * 64, &b.rdpTilesBuffer},
            {"viewports", d.viewports.data(), d.viewports.size() * 24, &b.viewportsBuffer},
            {"triPosFloats", d.triPosFloats.data(), d.triPosFloats.size() * 4, &b.triPosBuffer},
            {"triColorFloats", d.triColorFloats.data(), d.triColorFloats.size() * 4, &b.triColorBuffer},
        };
        for (const auto &row : rows) {
            // An empty array has nothing to compare and need not own a buffer. It is left out of
            // `nonEmpty` too, so the callers' minimum counts prove that real data was compared.
            if (row.bytes == 0) continue;
            nonEmpty++;
            ASSERT_NE(row.pair->gpuBuffer, nullptr) << row.name;
            // The allocation may be larger than the data, never smaller; otherwise the copy in
            // readBack would run past the end of the buffer.
            ASSERT_GE(row.pair->allocatedSize, row.bytes) << row.name;
            const std::vector<uint8_t> gpu = readBack(row.pair->gpuBuffer.get(), row.bytes);
            EXPECT_EQ(std::memcmp(gpu.data(), row.data, row.bytes), 0) << row.name;
        }
    }

    // Declared ahead of the mutex and the messages its callback uses, which is why TearDown resets
    // it explicitly.
    std::unique_ptr<HeadlessRenderer> renderer;
    std::mutex mutex;
    std::vector<std::string> messages;
};

TEST_F(HeadlessTest, RdpListUploadsItsDrawDataAndReturnsTheFramebuffer) {
    namespace rdp = lumir_test::rdp;
    HeadlessRequest request;
    // One MiB, so addresses run up to 0xFFFFF. The list at 0x1000, its colour image at 0x40000 and
    // the framebuffer near the top stay clear of each other.
    request.rdram.assign(1 << 20, 0);
    // A framebuffer the list does not draw into yet reads back as RDRAM holds it.
    const uint32_t fb = 0x100000 - 4 * 2 * 2;
    // Two words make four 16-bit pixels: F801 and 07C0 in the first row, 003E and 0001 in the
    // second.
    putWords(request.rdram, fb, {0xF8010000u | 0x07C0, 0x003E0001});
    const rdp::Words list = rdp::colorImage(0, 2, 320, 0x40000) + rdp::scissor(0, 0, 0, 320 << 2, 240 << 2) +
                            rdp::otherMode(0x300000, 0) + rdp::fillColor(0x12345678) + rdp::fillRect(8, 8, 40, 32) +
                            rdp::primColor(0, 0, 0x11223344) + rdp::fillRect(0, 0, 16, 16) + rdp::fullSync();
    putWords(request.rdram, 0x1000, list);
    request.start = 0x1000;
    // The end address is exclusive and counted in bytes, four for each list word.
    request.end = 0x1000 + uint32_t(4 * list.size());
    request.framebufferAddress = fb;
    request.width = 2;
    request.height = 2;
    HeadlessFrame frame;
    std::string error;
    ASSERT_TRUE(renderer->render(request, frame, error)) << error;

    const Lumir::Workload &w = renderer->workload();
    EXPECT_GE(w.drawCallCount, 1u);
    // Starts at zero because expectUploadsMatch only adds to it.
    uint32_t nonEmpty = 0;
    expectUploadsMatch(w, nonEmpty);
    EXPECT_GE(nonEmpty, 2u) << "the list reaches the draw data";

    EXPECT_EQ(frame.words, (std::vector<uint32_t>{0xF801, 0x07C0, 0x003E, 0x0001}));
    // The 5551 pixels expand to eight bits a channel: F801 has red 31 and alpha 1, giving 255, 0,
    // 0, 255, while 07C0 has green 31 and alpha 0, giving 0, 255, 0, 0. One full channel per pixel
    // exposes swapped channels, and the alpha bit is seen both set and clear.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255};
    EXPECT_EQ(frame.rgba, rgba);
}

TEST_F(HeadlessTest, DisplayListRunsThroughTheChosenFamilyWithoutIdentification) {
    namespace f3dex2 = lumir_test::f3dex2;
    namespace rdp = lumir_test::rdp;
    lumir_test::GuestImage image(1 << 20);
    image.writeViewport(0x2000, 640, 480, 511, 640, 480, 511);
    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    image.writeMatrix(0x2100, identity);
    image.writeMatrix(0x2200, identity);
    image.writeVertex(0x3000, -50, -50, 0, 0, 0, {255, 0, 0, 255});
    image.writeVertex(0x3010, 50, -50, 0, 0, 0, {0, 255, 0, 255});
    image.writeVertex(0x3020, 0, 50, 0, 0, 0, {0, 0, 255, 255});
    rdp::Words list = rdp::colorImage(0, 2, 320, 0x40000) + rdp::scissor(0, 0, 0, 320 << 2, 240 << 2) +
                      f3dex2::viewport(0x2000) + f3dex2::matrix(4 | 2, 0x2100) + f3dex2::matrix(2, 0x2200) +
                      f3dex2::vertex(3, 0, 0x3000) + f3dex2::tri1(0, 1, 2);
    // The request below sets no end address for its display list, so the list has to stop itself
    // with the two-word F3DEX2 end command, 0xDF. Without it the interpreter would run on into the
    // memory behind the list.
    list.push_back(0xDF000000);
    list.push_back(0);
    for (size_t i = 0; i < list.size(); i++) image.write32(0x1000 + uint32_t(4 * i), list[i]);

    HeadlessRequest request;
    request.rdram.resize(image.size());
    // The guest image keeps its words in host order while the request wants console order, so `a ^
    // 3` reverses the bytes within each word: byte 0 comes from index 3, byte 1 from index 2. This
    // relies on the image size being a multiple of 4.
    for (size_t a = 0; a < image.size(); a++) request.rdram[a] = image.data()[a ^ 3];
    request.list = HeadlessRequest::List::DisplayList;
    request.family = Lumir::GBIUCode::F3DEX2;
    request.start = 0x1000;
    request.framebufferAddress = 0x40000;
    request.width = 4;
    request.height = 1;
    request.bitsPerPixel = 32;
    // Written after the copy loop, which would otherwise overwrite these pixels. putWords already
    // produces console order, so they must not pass through the byte swap.
    putWords(request.rdram, 0x40000, {0x11223344, 0xFF000080, 0, 0xFFFFFFFF});
    HeadlessFrame frame;
    std::string error;
    ASSERT_TRUE(renderer->render(request, frame, error)) << error;

    const Lumir::Workload &w = renderer->workload();
    // One triangle of three vertices: three matrix indices, one for each vertex, and three face
    // indices.
    EXPECT_EQ(w.drawData.worldIndices.size(), 3u);
    EXPECT_EQ(w.drawData.faceIndices.size(), 3u);
    uint32_t nonEmpty = 0;
    expectUploadsMatch(w, nonEmpty);
    EXPECT_GE(nonEmpty, 5u);
    // 48 bytes are 16 for each of the three vertices.
    EXPECT_GE(w.outputBuffers.screenPosBuffer.allocatedSize, 48u) << "output buffers sized for the vertices";
    EXPECT_EQ(frame.words, (std::vector<uint32_t>{0x11223344, 0xFF000080, 0, 0xFFFFFFFF}));
    // A 32-bit pixel gives red from its top byte down to alpha in its lowest, so 0xFF000080
    // becomes FF, 00, 00, 80.
    EXPECT_EQ(std::vector<uint8_t>(frame.rgba.begin(), frame.rgba.begin() + 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0x80}));
}

TEST_F(HeadlessTest, RequestsThatDoNotFitTheirImageAreRefused) {
    // The starting point for each row: a 4096-byte image, an 8-byte list at 0 and a 4x4 picture. A
    // row changes only what its name says, so the other fields should not be the cause of its
    // refusal.
    const auto base = [] {
        HeadlessRequest r;
        r.rdram.assign(4096, 0);
        r.start = 0;
        r.end = 8;
        r.width = 4;
        r.height = 4;
        return r;
    };
    const struct {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing and work only on
        // the request they are given.
        void (*change)(HeadlessRequest &);
        const char *message;
    } rows[] = {
        {"empty image", [](HeadlessRequest &r) { r.rdram.clear(); }, "RDRAM image"},
        {"ragged image", [](HeadlessRequest &r) { r.rdram.resize(4098); }, "multiple of 4"},
        {"list past the end", [](HeadlessRequest &r) { r.end = 4104; }, "RDP list"},
        {"reversed list", [](HeadlessRequest &r) { r.start = 16; }, "RDP list"},
        {"unaligned display list",
         [](HeadlessRequest &r) { r.list = HeadlessRequest::List::DisplayList, r.start = 4; }, "8-byte aligned"},
        {"display list without family",
         [](HeadlessRequest &r) { r.list = HeadlessRequest::List::DisplayList, r.family = Lumir::GBIUCode::RDP; },
         "microcode family"},
        {"24-bit pixels", [](HeadlessRequest &r) { r.bitsPerPixel = 24; }, "16 or 32"},
        {"zero height", [](HeadlessRequest &r) { r.height = 0; }, "pixels on each side"},
        {"framebuffer past the end", [](HeadlessRequest &r) { r.framebufferAddress = 4096 - 16; }, "inside the image"},
        {"odd framebuffer", [](HeadlessRequest &r) { r.framebufferAddress = 1; }, "aligned"},
    };
    // The limits follow from the base request. A list end of 4104 lies 8 bytes past the image, a
    // start of 16 lies behind the end of 8, and a framebuffer at 4096 - 16 has 16 bytes left where
    // 4x4 pixels of two bytes need 32.
    for (const auto &row : rows) {
        HeadlessRequest request = base();
        row.change(request);
        HeadlessFrame frame;
        std::string error;
        EXPECT_FALSE(renderer->render(request, frame, error)) << row.name;
        // The message is checked as well as the refusal, so a row cannot pass because some other
        // check turned the request down first.
        EXPECT_NE(error.find(row.message), std::string::npos) << row.name << ": " << error;
    }
}

// The GPU side of framebuffers: what the game CPU writes into RDRAM makes
// the round trip RAM -> change -> target -> write-back -> RAM.
// One renderer for the suite (its shader library is the slow part); every
// test starts with its own render, which resets guest memory and the
// framebuffers of both sides.
class HeadlessTargetTest : public ::testing::Test {
protected:
    // 16x8 pixels take 256 bytes at 16 bits and 512 at 32 bits. Either way the picture ends by
    // 0x8200, inside the 64 KiB image renderImage builds and clear of its list at 0x100.
    static constexpr uint32_t Fb = 0x8000, Width = 16, Height = 8;

    static void SetUpTestSuite() {
        std::string error;
        // The callback captures nothing and uses the static members, because the renderer outlives
        // the fixture object of each single test.
        renderer = HeadlessRenderer::create(error, true, [](const char *message) {
            std::lock_guard lock(mutex);
            messages.emplace_back(message);
        });
    }
    static void TearDownTestSuite() { renderer.reset(); }
    // A renderer that could not be created is reported here, once for each test, since the suite's
    // set-up only stores the null pointer. The failed ASSERT also keeps the test body from using
    // it.
    void SetUp() override { ASSERT_NE(renderer, nullptr) << "no Vulkan device for the headless renderer"; }
    void TearDown() override {
        // The lock is needed here because the shared renderer is still alive and may report at any
        // time. Clearing the list afterwards keeps one test's messages from failing the next.
        std::lock_guard lock(mutex);
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
        messages.clear();
    }

    // Renders a list that only ends the frame over an image holding
    // `pixels` (console words of `bytes` bytes each) at Fb.
    void renderImage(const std::vector<uint32_t> &pixels, uint32_t bytes) {
        // Builds a fresh 64 KiB image that is zero apart from the pixels and the list. Passing no
        // pixels therefore gives a black framebuffer with alpha 0. The caller has to keep Fb +
        // bytes * pixels.size() inside the image.
        HeadlessRequest request;
        request.rdram.assign(1 << 16, 0);
        for (size_t i = 0; i < pixels.size(); i++) {
            for (uint32_t b = 0; b < bytes; b++) {
                // Writes the highest byte of each pixel first. With two bytes, 0x8C63 is shifted
                // by 8 and then by 0, giving 8C 63; with four bytes the shifts are 24, 16, 8 and
                // 0.
                request.rdram[Fb + bytes * i + b] = uint8_t(pixels[i] >> (8 * (bytes - 1 - b)));
            }
        }
        const uint8_t fullSync[8] = {0xE9, 0, 0, 0, 0, 0, 0, 0};
        std::copy(fullSync, fullSync + 8, request.rdram.begin() + 0x100);
        request.start = 0x100;
        request.end = 0x108;
        request.framebufferAddress = Fb;
        // The returned frame is ignored, so one pixel is enough to make the request valid. The
        // tests look at the picture through readFramebuffer instead.
        request.width = 1;
        request.height = 1;
        HeadlessFrame frame;
        std::string error;
        ASSERT_TRUE(renderer->render(request, frame, error)) << error;
    }
    // Stands in for a game CPU store of one 16-bit pixel, high byte first. `index` counts pixels
    // from Fb, so index 40 writes address 0x8050, which is column 8 of row 2.
    void write16(uint32_t index, uint32_t value) {
        std::string error;
        ASSERT_TRUE(renderer->writeRDRAM(Fb + 2 * index, {uint8_t(value >> 8), uint8_t(value)}, error)) << error;
    }
    // The codes are the console's: `siz` 2 is 16-bit and 3 is 32-bit, `fmt` 0 is colour and 5 is
    // depth. Dither 3 writes back undithered and 1 uses the Bayer matrix. A failure is recorded
    // with EXPECT, since ASSERT cannot be used in a function that returns a value.
    Lumir::testing::HeadlessTarget read(uint8_t siz, uint8_t fmt, float scale = 1.0f, uint32_t dither = 3) {
        Lumir::testing::HeadlessTargetRequest request;
        request.address = Fb;
        request.width = Width;
        request.height = Height;
        request.siz = siz;
        request.fmt = fmt;
        request.scale = scale;
        request.dither = dither;
        Lumir::testing::HeadlessTarget target;
        std::string error;
        EXPECT_TRUE(renderer->readFramebuffer(request, target, error)) << error;
        return target;
    }
    // The picture of 16-bit words, each pixel `scale` times in both directions.
    static std::vector<uint8_t> picture(const std::vector<uint32_t> &words, uint32_t scale = 1) {
        std::vector<uint8_t> rgba(words.size() * scale * scale * 4);
        for (uint32_t y = 0; y < Height * scale; y++) {
            for (uint32_t x = 0; x < Width * scale; x++) {
                // Integer division repeats each source pixel. At scale 2, output pixel (5, 3)
                // comes from source pixel (2, 1), which is word 1 * 16 + 2 = 18.
                lumir_test::words::rgbaFrom5551(words[(y / scale) * Width + x / scale], &rgba[4 * (y * Width * scale + x)]);
            }
        }
        return rgba;
    }

    // Shared by the whole suite, so the tests depend on each one calling renderImage first to drop
    // what the previous test left behind.
    static inline std::unique_ptr<HeadlessRenderer> renderer;
    static inline std::mutex mutex;
    static inline std::vector<std::string> messages;
};

TEST_F(HeadlessTargetTest, CpuWritesReachTheTargetAndComeBackThroughTheWriteBack) {
    std::vector<uint32_t> image(Width * Height);
    // The odd multiplier gives all 128 pixels different values modulo 0x10000, so a pixel that
    // lands in the wrong place cannot go unnoticed.
    for (uint32_t k = 0; k < image.size(); k++) image[k] = (k * 0x9E37u) & 0xFFFF;
    renderImage(image, 2);

    // A read brings RDRAM into the target and writes it back, so `words` checks the whole round
    // trip while `rgba` checks the target's own picture.
    Lumir::testing::HeadlessTarget target = read(2, 0);
    EXPECT_TRUE(target.reloaded) << "the first read loads the target whole";
    EXPECT_EQ(target.changedPixels, Width * Height);
    EXPECT_EQ(target.width, Width);
    EXPECT_EQ(target.height, Height);
    EXPECT_EQ(target.words, image);
    EXPECT_EQ(target.rgba, picture(image));

    // A few pixels: drawn over the target as changes.
    for (uint32_t k : {3u, 40u, 127u}) {
        // 0x8421 flips the top bit of red, green and blue and the alpha bit, so each written pixel
        // really differs in all four channels. The indices take in the first row, the middle and
        // the very last pixel.
        image[k] ^= 0x8421;
        write16(k, image[k]);
    }
    target = read(2, 0);
    EXPECT_FALSE(target.reloaded);
    EXPECT_EQ(target.changedPixels, 3u);
    EXPECT_EQ(target.words, image);
    EXPECT_EQ(target.rgba, picture(image));

    // Nothing written: nothing changes.
    target = read(2, 0);
    EXPECT_FALSE(target.reloaded);
    EXPECT_EQ(target.changedPixels, 0u);
    EXPECT_EQ(target.words, image);

    // Half of it rewritten: the framebuffer is discarded and loaded again.
    for (uint32_t k = 0; k < Width * Height / 2; k++) {
        // A complement never equals the value it came from, so all 64 pixels written count as
        // changed. That is exactly half of the 128, which is already enough for a full reload
        // rather than single changes.
        image[k] = ~image[k] & 0xFFFF;
        write16(k, image[k]);
    }
    target = read(2, 0);
    EXPECT_TRUE(target.reloaded);
    EXPECT_EQ(target.words, image);
    EXPECT_EQ(target.rgba, picture(image));

    // At twice the output resolution each pixel covers four.
    target = read(2, 0, 2.0f);
    EXPECT_TRUE(target.reloaded) << "another scale draws the picture again";
    EXPECT_EQ(target.width, 2 * Width);
    EXPECT_EQ(target.height, 2 * Height);
    EXPECT_EQ(target.rgba, picture(image, 2));
    EXPECT_EQ(target.words, image) << "RDRAM left as it was";
}

TEST_F(HeadlessTargetTest, DitheredWriteBackLandsInRdramWithoutCountingAsACpuChange) {
    std::vector<uint32_t> image(Width * Height, 0x8C63); // channel 17 of 31 everywhere, alpha 1
    renderImage(image, 2);
    const Lumir::testing::HeadlessTarget dithered = read(2, 0, 1.0f, 1);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            uint8_t rgba[4];
            lumir_test::words::rgbaFrom5551(0x8C63, rgba);
            const uint32_t k = y * Width + x;
            // The expected value is computed on the CPU: the word is widened to 8 bits a channel
            // and narrowed again with the threshold from a 4x4 matrix that repeats over the
            // picture. Pixel (5, 2) uses entry 2 * 4 + 1 = 9.
            const uint32_t expected = lumir_test::words::wordFrom8888(rgba, lumir_test::words::bayer[(y & 3) * 4 + (x & 3)]);
            EXPECT_EQ(dithered.words[k], expected) << x << "," << y;
            // Counts the pixels the dither should alter. If there were none, the comparison above
            // would also pass with a write-back that ignored the dither setting.
            differing += expected != 0x8C63;
        }
    }
    EXPECT_GT(differing, 0u) << "the Bayer dither rounds some channels up";
    // The dithered RDRAM is the renderer's own write, not a CPU change: the
    // target keeps its picture, which writes back undithered now.
    const Lumir::testing::HeadlessTarget again = read(2, 0);
    EXPECT_EQ(again.changedPixels, 0u);
    EXPECT_FALSE(again.reloaded);
    EXPECT_EQ(again.words, image);
}

TEST_F(HeadlessTargetTest, DepthAnd32BitFramebuffersComeBackInTheirOwnForm) {
    std::vector<uint32_t> depths(Width * Height);
    // The low bits vary from pixel to pixel, so many words carry slope bits that the write-back
    // has to drop.
    for (uint32_t k = 0; k < depths.size(); k++) depths[k] = (k * 0x1F3D + 0x7003) & 0xFFFF;
    renderImage(depths, 2);
    const Lumir::testing::HeadlessTarget depth = read(2, 5);
    std::vector<uint32_t> withoutSlope = depths;
    // Clears the two lowest bits: the first word, 0x7003, is expected back as 0x7000.
    for (uint32_t &w : withoutSlope) w &= 0xFFFC;
    EXPECT_EQ(depth.words, withoutSlope) << "depth words keep all but their two slope bits";
    EXPECT_EQ(depth.rgba, picture(withoutSlope)) << "a depth target shows its words as colours";

    std::vector<uint32_t> colors(Width * Height);
    for (uint32_t k = 0; k < colors.size(); k++) colors[k] = k * 0x01020305u + 0x10203040u;
    // A second render within the test: it resets memory and framebuffers, so the depth target at
    // the same address cannot affect the 32-bit read.
    renderImage(colors, 4);
    const Lumir::testing::HeadlessTarget color = read(3, 0);
    EXPECT_EQ(color.words, colors);
    for (uint32_t k = 0; k < colors.size(); k++) {
        // Only the outer bytes, red and alpha, are compared here, which is enough to catch a
        // reversed byte order. Pixel 1 is 0x11223345, so red is 0x11 and alpha 0x45. The word
        // comparison above covers the remaining bits.
        EXPECT_EQ(color.rgba[4 * k], uint8_t(colors[k] >> 24)) << k;
        EXPECT_EQ(color.rgba[4 * k + 3], uint8_t(colors[k])) << k;
    }
}

// A 16-bit framebuffer tile read as other sizes and formats on the GPU, as a
// CPU reinterpretation of the same words reads it.
TEST_F(HeadlessTargetTest, ReinterpretedTilesMatchACpuReinterpretation) {
    std::vector<uint32_t> image(Width * Height);
    for (uint32_t k = 0; k < image.size(); k++) image[k] = (k * 0x2F41 + 0x1235) & 0xFFFF;
    renderImage(image, 2);
    // The texel a destination of `siz` reads at (x, y): its bytes taken in
    // order from the row's 16-bit words.
    const auto bytesAt = [&](uint32_t x, uint32_t y, uint32_t count) {
        // `count` is the destination's bytes per pixel. With one byte, pixel 3 of a row is the low
        // half of word 1; with four bytes, pixel 1 joins words 2 and 3, the earlier one on top.
        // The first word is 0x1235, so the first two 8-bit pixels are 0x12 and 0x35.
        uint32_t v = 0;
        for (uint32_t b = 0; b < count; b++) {
            const uint32_t byte = x * count + b;
            const uint32_t word = image[y * Width + byte / 2];
            v = v << 8 | ((byte & 1) ? word & 0xFF : word >> 8);
        }
        return v;
    };
    // A row keeps its 32 bytes whatever the format, so the width follows from the pixel size: 32
    // pixels at 8 bits, 16 at 16 bits and 8 at 32 bits. A palette hash of 0 means no palette and
    // shows the index as grey in all four channels, whereas a hash whose palette is not loaded
    // gives transparent black. `expected` is a std::function because most of the lambdas capture
    // locals of this test.
    struct Case {
        const char *name;
        uint8_t siz, fmt;
        uint64_t tlutHash;
        uint32_t width;
        std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)> expected;
    } cases[] = {
        {"8-bit intensity", 1, 4, 0, Width * 2,
         [&](uint32_t x, uint32_t y) {
             const uint8_t v = uint8_t(bytesAt(x, y, 1));
             return std::array<uint8_t, 4>{v, v, v, v};
         }},
        {"8-bit colour index without a palette", 1, 2, 0, Width * 2,
         [&](uint32_t x, uint32_t y) {
             const uint8_t v = uint8_t(bytesAt(x, y, 1));
             return std::array<uint8_t, 4>{v, v, v, v};
         }},
        {"8-bit colour index, palette not resident", 1, 2, 0xABCDEF, Width * 2,
         [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{0, 0, 0, 0}; }},
        {"16-bit intensity-alpha", 2, 3, 0, Width,
         [&](uint32_t x, uint32_t y) {
             const uint32_t v = bytesAt(x, y, 2);
             const uint8_t i = uint8_t(v >> 8);
             return std::array<uint8_t, 4>{i, i, i, uint8_t(v)};
         }},
        {"32-bit RGBA", 3, 0, 0, Width / 2,
         [&](uint32_t x, uint32_t y) {
             const uint32_t v = bytesAt(x, y, 4);
             return std::array<uint8_t, 4>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lumir::testing::HeadlessReinterpretRequest request;
        request.source.address = Fb;
        request.source.width = Width;
        request.source.height = Height;
        request.dstSiz = c.siz;
        request.dstFmt = c.fmt;
        request.tlutHash = c.tlutHash;
        // A palette format is only given together with a palette hash.
        request.tlutFormat = c.tlutHash != 0 ? 2 : 0;
        Lumir::testing::HeadlessTarget tile;
        std::string error;
        ASSERT_TRUE(renderer->reinterpretFramebuffer(request, tile, error)) << error;
        ASSERT_EQ(tile.width, c.width);
        ASSERT_EQ(tile.height, Height);
        for (uint32_t y = 0; y < Height; y++)
            for (uint32_t x = 0; x < c.width; x++) {
                const std::array<uint8_t, 4> want = c.expected(x, y);
                const uint8_t *got = &tile.rgba[4 * (y * c.width + x)];
                // ASSERT ends the test at the first wrong pixel, so one bad conversion does not
                // bury the log under hundreds of failures. The trace above names the case.
                ASSERT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(want.begin(), want.end()))
                    << x << "," << y;
            }
    }
}

TEST_F(HeadlessTargetTest, BadReadsAndWritesAreRefused) {
    Lumir::testing::HeadlessTargetRequest good;
    good.address = Fb;
    good.width = Width;
    good.height = Height;
    Lumir::testing::HeadlessTarget target;
    std::string error;
    {
        // A renderer of its own is needed because the shared one may already have rendered in an
        // earlier test. Until a first render supplies an RDRAM image, reads and writes are both
        // refused.
        std::unique_ptr<HeadlessRenderer> fresh = HeadlessRenderer::create(error);
        ASSERT_NE(fresh, nullptr) << error;
        EXPECT_FALSE(fresh->readFramebuffer(good, target, error));
        EXPECT_NE(error.find("render a list first"), std::string::npos) << error;
        EXPECT_FALSE(fresh->writeRDRAM(0, {1}, error));
    }

    // Gives the shared renderer a 64 KiB image, so the rows below reach their own checks rather
    // than the demand for a first render.
    renderImage({}, 2);
    const struct {
        const char *name;
        void (*change)(Lumir::testing::HeadlessTargetRequest &);
        const char *message;
    } rows[] = {
        {"4-bit", [](Lumir::testing::HeadlessTargetRequest &r) { r.siz = 0; }, "pixel size code"},
        {"32-bit depth", [](Lumir::testing::HeadlessTargetRequest &r) { r.siz = 3, r.fmt = 5; }, "16-bit depth"},
        {"format 6", [](Lumir::testing::HeadlessTargetRequest &r) { r.fmt = 6; }, "format"},
        {"no rows", [](Lumir::testing::HeadlessTargetRequest &r) { r.height = 0; }, "pixels on each side"},
        {"half scale", [](Lumir::testing::HeadlessTargetRequest &r) { r.scale = 0.5f; }, "scale"},
        {"dither 4", [](Lumir::testing::HeadlessTargetRequest &r) { r.dither = 4; }, "dither"},
        {"unaligned", [](Lumir::testing::HeadlessTargetRequest &r) { r.address = Fb + 2; }, "start on a word"},
        {"past the end", [](Lumir::testing::HeadlessTargetRequest &r) { r.address = 0x10000 - 64; }, "inside the image"},
    };
    // Each row starts from `good` again, so changes do not add up. In the last row 64 bytes remain
    // before the end of memory, while the smallest allowed pixel size already needs more than that
    // for 16x8 pixels.
    for (const auto &row : rows) {
        Lumir::testing::HeadlessTargetRequest request = good;
        row.change(request);
        EXPECT_FALSE(renderer->readFramebuffer(request, target, error)) << row.name;
        EXPECT_NE(error.find(row.message), std::string::npos) << row.name << ": " << error;
    }
    // The first byte would still fit at 0xFFFF, but the second lies one past the end, so the
    // length has to be part of the check.
    EXPECT_FALSE(renderer->writeRDRAM(0x10000 - 1, {1, 2}, error));
    EXPECT_NE(error.find("inside the RDRAM image"), std::string::npos) << error;
    // The unchanged request is accepted, which shows that the rows failed through their own change
    // and that refused calls leave the renderer usable.
    EXPECT_TRUE(renderer->readFramebuffer(good, target, error)) << error;
}

// The tool's files, in a folder of this process: the system's temporary folder
// is shared with other test programs, which may run these tests at once.
const std::string &toolDir() {
    // Both statics are set up on the first call, the folder before the path taken from it, and
    // last until the process ends. The path carries its trailing slash, so callers append file
    // names directly.
    static const zarnet_test::TempFolder folder("lumir-headless-tool");
    static const std::string path = folder.path().string() + "/";
    return path;
}

// Runs the tool; returns its exit status and standard error.
int runTool(const std::string &arguments, std::string &err) {
    const std::string errPath = toolDir() + "headless_tool_err.txt";
    // The line goes through the shell, which splits it at spaces, so the folder path and the
    // arguments must not contain spaces or other characters special to the shell.
    const std::string command = std::string(LUMIR_HEADLESS_TOOL) + " " + arguments + " 2>" + errPath;
    const int status = std::system(command.c_str());
    std::ifstream file(errPath);
    err.assign(std::istreambuf_iterator<char>(file), {});
    // A tool that was killed by a signal has no exit status; -1 keeps such a crash apart from the
    // status 2 expected for bad arguments.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(HeadlessTool, BadArgumentsAndFilesGiveAMessageAndStatusTwo) {
    const std::string dir = toolDir();
    const std::string list = dir + "headless_list.bin";
    // A readable 16-byte list lets the rows get past the file check to the fault they are about.
    // It is also what makes --at 4090 too high for a 4096-byte image.
    writeBytes(list, std::vector<uint8_t>(16, 0));
    const std::string fb = " --framebuffer 0x100 4 4 16";
    const struct {
        std::string arguments;
        const char *message;
    } rows[] = {
        {"", "a list, --at and --framebuffer are required"},
        {"--bogus", "unknown or incomplete argument '--bogus'"},
        {"--rdp " + list + " --at" + fb, "--at needs an address"},
        {"--rdp " + list + " --at 0x10zz" + fb, "--at needs an address"},
        {"--rdp " + list + " --at 0 --framebuffer 0 4 4", "--framebuffer needs"},
        {"--rdp " + dir + "no_such_list.bin --at 0" + fb, "cannot read"},
        {"--rdram " + dir + "no_such_image.bin --rdp " + list + " --at 0" + fb, "cannot read"},
        {"--size 4096 --rdp " + list + " --at 4090" + fb, "does not fit the image"},
        {"--size 0 --rdp " + list + " --at 0" + fb, "--size must be"},
        {"--size 4096 --rdram " + list + " --rdp " + list + " --at 0" + fb, "exclude each other"},
        {"--display-list " + list + " F9DEX --at 0" + fb, "unknown microcode family 'F9DEX'"},
        {"--size 4096 --rdp " + list + " --at 0 --framebuffer 4000 64 64 16", "inside the image"},
    };
    for (const auto &row : rows) {
        std::string err;
        EXPECT_EQ(runTool(row.arguments, err), 2) << row.arguments;
        EXPECT_NE(err.find(row.message), std::string::npos) << row.arguments << "\n" << err;
        // A refusal prints the usage text along with its specific message, whichever argument or
        // file caused it.
        EXPECT_NE(err.find("usage:"), std::string::npos) << row.arguments;
    }
}

TEST(HeadlessTool, WritesTheFramebufferAsRawBytesAndPng) {
    const std::string dir = toolDir();
    std::vector<uint8_t> image(8192, 0);
    const uint8_t pixels[8] = {0xF8, 0x01, 0x07, 0xC0, 0x00, 0x3E, 0x00, 0x01};
    // The 2x2 picture of 16-bit pixels takes these 8 bytes at 0x1000, well away from the list,
    // which is loaded at 0x100.
    std::memcpy(&image[0x1000], pixels, 8);
    writeBytes(dir + "headless_image.bin", image);
    writeBytes(dir + "headless_list.bin", {0xE9, 0, 0, 0, 0, 0, 0, 0}); // full sync
    std::string err;
    ASSERT_EQ(runTool("--rdram " + dir + "headless_image.bin --rdp " + dir + "headless_list.bin --at 0x100"
                      " --framebuffer 0x1000 2 2 16 --no-draw --raw " + dir + "headless_out.bin --png " + dir +
                          "headless_out.png",
                      err),
              0)
        << err;
    std::ifstream raw(dir + "headless_out.bin", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(raw), {}};
    // The raw file holds just the framebuffer in console byte order, with no header or padding.
    EXPECT_EQ(bytes, std::vector<uint8_t>(pixels, pixels + 8));
    std::ifstream png(dir + "headless_out.png", std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // Only the 8-byte PNG signature is compared; the picture itself is checked through the raw
    // file.
    EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
}

// Console-order bytes of a list.
std::vector<uint8_t> listBytes(const lumir_test::rdp::Words &words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
    }
    return bytes;
}

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The tool draws the frame into the image: an 8x4 16-bit image filled with
// 07C1, then a copy-mode rectangle of a 4x2 texture at pixels 2-5 of rows
// 1-2, both selecting the magic-square dither (which fill and copy mode do
// not use). With --no-draw the image keeps its 0001 pixels.
TEST(HeadlessTool, DrawsTheListIntoTheImageUnlessToldNot) {
    namespace rdp = lumir_test::rdp;
    const std::string dir = toolDir();
    std::vector<uint8_t> image(8192, 0);
    // Sets the low byte of each of the 32 pixels, which gives the word 0001: black with the alpha
    // bit set. Neither the fill colour nor a texel has this value, so undrawn pixels stand out.
    for (uint32_t i = 0; i < 32; i++) image[0x1000 + 2 * i + 1] = 0x01;
    const uint8_t texels[16] = {0x12, 0x35, 0x56, 0x79, 0x9A, 0xBD, 0xDE, 0xF1,
                                0x22, 0x23, 0x44, 0x45, 0x66, 0x67, 0x88, 0x89};
    std::memcpy(&image[0x1800], texels, sizeof(texels));
    writeBytes(dir + "tool_image.bin", image);
    const rdp::Words list = rdp::colorImage(0, 2, 8, 0x1000) + rdp::scissor(0, 0, 0, 8 << 2, 4 << 2) +
                            rdp::otherMode(3u << 20, 0) + rdp::fillColor(0x07C107C1) +
                            rdp::fillRect(0, 0, 7 << 2, 3 << 2) + rdp::textureImage(0, 2, 4, 0x1800) +
                            rdp::tile(7, 0, 2, 1, 0) + rdp::loadTile(7, 0, 0, 3 << 2, 1 << 2) +
                            rdp::tile(0, 0, 2, 1, 0) + rdp::tileSize(0, 0, 0, 3 << 2, 1 << 2) +
                            rdp::otherMode(2u << 20, 0) +
                            rdp::texRectRaw(false, 0, 2 << 2, 1 << 2, 5 << 2, 2 << 2, 0, 0, 4 << 10, 1 << 10) +
                            rdp::fullSync();
    // Rectangle edges are in quarter pixels and inclusive in fill and copy mode, so 7 << 2 and 3
    // << 2 fill all 8x4 pixels. The texture is loaded through tile 7 and drawn through tile 0,
    // which describe the same texture memory. Copy mode takes four pixels a step, hence the
    // horizontal step of 4 << 10 against 1 << 10 vertically.
    writeBytes(dir + "tool_list.bin", listBytes(list));
    const std::string arguments = "--rdram " + dir + "tool_image.bin --rdp " + dir + "tool_list.bin --at 0x100" +
                                  " --framebuffer 0x1000 8 4 16 --raw " + dir + "tool_out.bin";
    std::string err;
    ASSERT_EQ(runTool(arguments, err), 0) << err;
    const std::vector<uint8_t> green = {0x07, 0xC1, 0x07, 0xC1};
    std::vector<uint8_t> expected;
    for (int row = 0; row < 4; row++) {
        expected.insert(expected.end(), green.begin(), green.end()); // pixels 0-1
        if (row == 1 || row == 2) {
            // Each texture row is four texels of two bytes, so row 1 takes bytes 0 to 7 and row 2
            // bytes 8 to 15.
            expected.insert(expected.end(), texels + (row - 1) * 8, texels + row * 8); // pixels 2-5
        } else {
            expected.insert(expected.end(), green.begin(), green.end());
            expected.insert(expected.end(), green.begin(), green.end());
        }
        expected.insert(expected.end(), green.begin(), green.end()); // pixels 6-7
    }
    EXPECT_EQ(readBytes(dir + "tool_out.bin"), expected);

    // The same image file is used again. The tool drew into its own copy in memory, so the file
    // still holds the 0001 pixels this run is expected to return.
    ASSERT_EQ(runTool(arguments + " --no-draw", err), 0) << err;
    std::vector<uint8_t> untouched;
    for (int i = 0; i < 32; i++) untouched.insert(untouched.end(), {0x00, 0x01});
    EXPECT_EQ(readBytes(dir + "tool_out.bin"), untouched);

    // A 3x1 image that ends where memory ends gets its three pixels.
    const rdp::Words atTheEnd = rdp::colorImage(0, 2, 3, 0x10002) + rdp::scissor(0, 0, 0, 3 << 2, 1 << 2) +
                                rdp::otherMode(3u << 20, 0) + rdp::fillColor(0x12341234) +
                                rdp::fillRect(0, 0, 2 << 2, 0) + rdp::fullSync();
    writeBytes(dir + "tool_list.bin", listBytes(atTheEnd));
    // Three pixels of two bytes from 0x10002 end exactly at the memory size of 0x10008. The start
    // is only 2-byte aligned, so this also covers a row that does not begin on a word boundary.
    ASSERT_EQ(runTool("--size 0x10008 --rdp " + dir + "tool_list.bin --at 0x100 --framebuffer 0x10002 3 1 16 --raw " +
                          dir + "tool_out.bin",
                      err),
              0)
        << err;
    // The fill colour repeats the same 16-bit value in both halves, so each pixel is 1234
    // whichever half of the word it falls on.
    EXPECT_EQ(readBytes(dir + "tool_out.bin"), (std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0x12, 0x34}));
}

} // namespace
