// The headless renderer on lavapipe: lists run through the interpreter and
// state, the closed workload's draw data reach the GPU unchanged, the
// framebuffer comes back as the console sees it, and bad requests and tool
// arguments are refused with a message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_workload.h"
#include "lumir_headless.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::testing::HeadlessFrame;
using Lumir::testing::HeadlessRenderer;
using Lumir::testing::HeadlessRequest;
using lumir_test::rdp::operator+;

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        renderer = HeadlessRenderer::create(error, true, [this](const char *message) {
            std::lock_guard lock(mutex);
            messages.emplace_back(message);
        });
        ASSERT_NE(renderer, nullptr) << error;
    }
    void TearDown() override {
        renderer.reset();
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
    }

    // Console-order bytes of host-order words as the test encoders produce them.
    static void putWords(std::vector<uint8_t> &image, uint32_t address, const std::vector<uint32_t> &words) {
        for (size_t i = 0; i < words.size(); i++) {
            for (int b = 0; b < 4; b++) image[address + 4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
        }
    }

    std::vector<uint8_t> readBack(const orvane::RenderBuffer *buffer, uint64_t bytes) {
        auto readback = renderer->device()->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(bytes));
        {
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
            if (row.bytes == 0) continue;
            nonEmpty++;
            ASSERT_NE(row.pair->gpuBuffer, nullptr) << row.name;
            ASSERT_GE(row.pair->allocatedSize, row.bytes) << row.name;
            const std::vector<uint8_t> gpu = readBack(row.pair->gpuBuffer.get(), row.bytes);
            EXPECT_EQ(std::memcmp(gpu.data(), row.data, row.bytes), 0) << row.name;
        }
    }

    std::unique_ptr<HeadlessRenderer> renderer;
    std::mutex mutex;
    std::vector<std::string> messages;
};

TEST_F(HeadlessTest, RdpListUploadsItsDrawDataAndReturnsTheFramebuffer) {
    namespace rdp = lumir_test::rdp;
    HeadlessRequest request;
    request.rdram.assign(1 << 20, 0);
    // A framebuffer the list does not draw into yet reads back as RDRAM holds it.
    const uint32_t fb = 0x100000 - 4 * 2 * 2;
    putWords(request.rdram, fb, {0xF8010000u | 0x07C0, 0x003E0001});
    const rdp::Words list = rdp::colorImage(0, 2, 320, 0x40000) + rdp::scissor(0, 0, 0, 320 << 2, 240 << 2) +
                            rdp::otherMode(0x300000, 0) + rdp::fillColor(0x12345678) + rdp::fillRect(8, 8, 40, 32) +
                            rdp::primColor(0, 0, 0x11223344) + rdp::fillRect(0, 0, 16, 16) + rdp::fullSync();
    putWords(request.rdram, 0x1000, list);
    request.start = 0x1000;
    request.end = 0x1000 + uint32_t(4 * list.size());
    request.framebufferAddress = fb;
    request.width = 2;
    request.height = 2;
    HeadlessFrame frame;
    std::string error;
    ASSERT_TRUE(renderer->render(request, frame, error)) << error;

    const Lumir::Workload &w = renderer->workload();
    EXPECT_GE(w.drawCallCount, 1u);
    uint32_t nonEmpty = 0;
    expectUploadsMatch(w, nonEmpty);
    EXPECT_GE(nonEmpty, 2u) << "the list reaches the draw data";

    EXPECT_EQ(frame.words, (std::vector<uint32_t>{0xF801, 0x07C0, 0x003E, 0x0001}));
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
    list.push_back(0xDF000000);
    list.push_back(0);
    for (size_t i = 0; i < list.size(); i++) image.write32(0x1000 + uint32_t(4 * i), list[i]);

    HeadlessRequest request;
    request.rdram.resize(image.size());
    for (size_t a = 0; a < image.size(); a++) request.rdram[a] = image.data()[a ^ 3];
    request.list = HeadlessRequest::List::DisplayList;
    request.family = Lumir::GBIUCode::F3DEX2;
    request.start = 0x1000;
    request.framebufferAddress = 0x40000;
    request.width = 4;
    request.height = 1;
    request.bitsPerPixel = 32;
    putWords(request.rdram, 0x40000, {0x11223344, 0xFF000080, 0, 0xFFFFFFFF});
    HeadlessFrame frame;
    std::string error;
    ASSERT_TRUE(renderer->render(request, frame, error)) << error;

    const Lumir::Workload &w = renderer->workload();
    EXPECT_EQ(w.drawData.worldIndices.size(), 3u);
    EXPECT_EQ(w.drawData.faceIndices.size(), 3u);
    uint32_t nonEmpty = 0;
    expectUploadsMatch(w, nonEmpty);
    EXPECT_GE(nonEmpty, 5u);
    EXPECT_GE(w.outputBuffers.screenPosBuffer.allocatedSize, 48u) << "output buffers sized for the vertices";
    EXPECT_EQ(frame.words, (std::vector<uint32_t>{0x11223344, 0xFF000080, 0, 0xFFFFFFFF}));
    EXPECT_EQ(std::vector<uint8_t>(frame.rgba.begin(), frame.rgba.begin() + 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF, 0, 0, 0x80}));
}

TEST_F(HeadlessTest, RequestsThatDoNotFitTheirImageAreRefused) {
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
    for (const auto &row : rows) {
        HeadlessRequest request = base();
        row.change(request);
        HeadlessFrame frame;
        std::string error;
        EXPECT_FALSE(renderer->render(request, frame, error)) << row.name;
        EXPECT_NE(error.find(row.message), std::string::npos) << row.name << ": " << error;
    }
}

// Runs the tool; returns its exit status and standard error.
int runTool(const std::string &arguments, std::string &err) {
    const std::string errPath = ::testing::TempDir() + "headless_tool_err.txt";
    const std::string command = std::string(LUMIR_HEADLESS_TOOL) + " " + arguments + " 2>" + errPath;
    const int status = std::system(command.c_str());
    std::ifstream file(errPath);
    err.assign(std::istreambuf_iterator<char>(file), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(HeadlessTool, BadArgumentsAndFilesGiveAMessageAndStatusTwo) {
    const std::string dir = ::testing::TempDir();
    const std::string list = dir + "headless_list.bin";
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
        EXPECT_NE(err.find("usage:"), std::string::npos) << row.arguments;
    }
}

TEST(HeadlessTool, WritesTheFramebufferAsRawBytesAndPng) {
    const std::string dir = ::testing::TempDir();
    std::vector<uint8_t> image(8192, 0);
    const uint8_t pixels[8] = {0xF8, 0x01, 0x07, 0xC0, 0x00, 0x3E, 0x00, 0x01};
    std::memcpy(&image[0x1000], pixels, 8);
    writeBytes(dir + "headless_image.bin", image);
    writeBytes(dir + "headless_list.bin", {0xE9, 0, 0, 0, 0, 0, 0, 0}); // full sync
    std::string err;
    ASSERT_EQ(runTool("--rdram " + dir + "headless_image.bin --rdp " + dir + "headless_list.bin --at 0x100"
                      " --framebuffer 0x1000 2 2 16 --raw " + dir + "headless_out.bin --png " + dir + "headless_out.png",
                      err),
              0)
        << err;
    std::ifstream raw(dir + "headless_out.bin", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(raw), {}};
    EXPECT_EQ(bytes, std::vector<uint8_t>(pixels, pixels + 8));
    std::ifstream png(dir + "headless_out.png", std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
}

} // namespace
