// Console bytes at any address: guest memory holds host-order words (console
// byte A at host byte A ^ 3), framebuffers start on any even byte, and the
// renderer's reads, snapshots, hashes and write-backs of them must go through
// the absolute address and stay inside memory. Expected bytes come from
// that rule, spelled out once by hand for the 3-pixel image at 0x8002.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_guest_memory.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir_recording_draw_objects.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::Framebuffer;
using Lumir::FramebufferChange;
using Lumir::FramebufferChangePool;
using Lumir::GuestBytes;
namespace rdp = lumir_test::rdp;
using rdp::operator+;

struct RecordingGpu {
    lumir_test::RecordingDevice device;
    Lumir::RenderWorker worker{&device, "test", orvane::RenderCommandListType::DIRECT};
    Lumir::ShaderLibrary library{false, false};
};

// Host-order memory whose console byte A is `fill`; `expected` marks the
// console bytes an image writes.
struct Memory {
    std::vector<uint8_t> host;
    explicit Memory(size_t size, uint8_t fill = 0x55) : host(size, fill) {}
    void setConsole(uint64_t address, uint8_t value) { host.at(address ^ 3) = value; }
};

// One image of `width` x `rows` pixels of `bytesPerPixel` at `address` in
// `memorySize` bytes of guest memory.
struct ImageRow {
    const char *name;
    uint32_t bytesPerPixel, width, rows, address, memorySize;
};

const ImageRow ImageRows[] = {
    {"16-bit 3x1 at mod 0", 2, 3, 1, 0x8000, 0x10000},
    {"16-bit 3x1 at mod 2", 2, 3, 1, 0x8002, 0x10000},
    {"16-bit 5x3 at mod 2", 2, 5, 3, 0x8002, 0x10000},
    {"32-bit 3x2 at mod 0", 4, 3, 2, 0x8000, 0x10000},
    {"32-bit 3x2 at mod 2", 4, 3, 2, 0x8002, 0x10000},
    {"16-bit 3x1 ending at the end of memory", 2, 3, 1, 0x10008 - 6, 0x10008},
    {"32-bit 3x1 ending at the end of memory", 4, 3, 1, 0x10008 - 12, 0x10008},
    {"16-bit 5x3 at mod 2 whose last row passes the end", 2, 5, 3, 0x10008 - 26, 0x10008},
    {"32-bit 3x3 at mod 2 whose last row passes the end", 4, 3, 3, 0x10008 - 30, 0x10008},
    {"16-bit 3x2 starting past the end", 2, 3, 2, 0x10008 + 2, 0x10008},
};

TEST(GuestBytes, ReadsAndWritesConsoleBytesAtAnyAddressInsideMemory) {
    for (const ImageRow &row : ImageRows) {
        SCOPED_TRACE(row.name);
        const uint32_t bytes = row.bytesPerPixel * row.width * row.rows;
        std::vector<uint8_t> console(bytes);
        for (uint32_t i = 0; i < bytes; i++) console[i] = uint8_t(0xA0 + i);
        Memory memory(row.memorySize);
        Lumir::writeGuestBytes(memory.host.data(), memory.host.size(), row.address, console.data(), bytes);
        Memory expected(row.memorySize);
        for (uint32_t i = 0; i < bytes; i++) {
            if (row.address + i < row.memorySize) expected.setConsole(row.address + i, console[i]);
        }
        EXPECT_EQ(memory.host, expected.host);

        std::vector<uint8_t> read(bytes, 0xEE);
        GuestBytes{memory.host.data(), memory.host.size()}.read(row.address, read.data(), bytes);
        for (uint32_t i = 0; i < bytes; i++) {
            EXPECT_EQ(read[i], row.address + i < row.memorySize ? console[i] : 0) << "byte " << i;
        }
    }
}

TEST(GuestBytes, WordsCoverEveryByteOfAnImageAndStopAtTheEnd) {
    std::vector<uint8_t> host(0x10008);
    const GuestBytes memory{host.data(), host.size()};
    const struct {
        uint32_t address, count;
        ptrdiff_t offset;
        uint64_t bytes;
    } rows[] = {
        {0x8000, 6, 0x8000, 8},  {0x8002, 6, 0x8000, 8}, {0x8002, 7, 0x8000, 12},
        {0x10002, 6, 0x10000, 8}, {0x10004, 8, 0x10004, 4}, {0x10008, 4, 0, 0}, {0x8000, 0, 0, 0},
    };
    for (const auto &row : rows) {
        uint64_t bytes = 99;
        const uint8_t *words = memory.words(row.address, row.count, bytes);
        EXPECT_EQ(bytes, row.bytes) << std::hex << row.address;
        if (row.bytes != 0) EXPECT_EQ(words - host.data(), row.offset) << std::hex << row.address;
    }
    // A snapshot of two words from 0x100 reads its console bytes, zero past it.
    const uint8_t snapshot[8] = {0x34, 0x12, 0x55, 0x55, 0xBC, 0x9A, 0x78, 0x56};
    const GuestBytes view{snapshot, 8, 0x100};
    EXPECT_EQ(view.byteAt(0x102), 0x12);
    EXPECT_EQ(view.byteAt(0x103), 0x34);
    EXPECT_EQ(view.byteAt(0x104), 0x56);
    EXPECT_EQ(view.byteAt(0x107), 0xBC);
    EXPECT_EQ(view.byteAt(0x108), 0);
    EXPECT_EQ(view.byteAt(0xFF), 0);
}

// The write-back of a framebuffer: what the GPU encoded (console byte i of
// the image is 0xA0 + i) lands at the image's absolute address; bytes past
// the end of memory are dropped, the rows inside it kept.
TEST(GuestBytes, WriteBackLandsAtTheImagesAddressAndStaysInsideMemory) {
    for (const ImageRow &row : ImageRows) {
        SCOPED_TRACE(row.name);
        RecordingGpu gpu;
        Lumir::RenderTarget target(0, Framebuffer::Color, {}, false);
        target.resize(&gpu.worker, 16, 4);
        Framebuffer fb;
        fb.addressStart = row.address;
        fb.siz = row.bytesPerPixel == 2 ? 2 : 3;
        fb.width = row.width;
        fb.copyRenderTargetToNative(&gpu.worker, &target, row.width, 0, row.rows, 0, 0, &gpu.library);
        auto &readback = static_cast<lumir_test::RecordingBuffer &>(*fb.nativeTarget.writeBuffers[0].readbackBuffer);
        for (size_t i = 0; i < readback.bytes.size(); i++) readback.bytes[i] = uint8_t(0xA0 + i);

        Memory memory(row.memorySize);
        fb.copyNativeToRAM(memory.host.data(), memory.host.size(), row.width, 0, row.rows);
        Memory expected(row.memorySize);
        const uint32_t bytes = row.bytesPerPixel * row.width * row.rows;
        for (uint32_t i = 0; i < bytes; i++) {
            if (row.address + i < row.memorySize) expected.setConsole(row.address + i, uint8_t(0xA0 + i));
        }
        EXPECT_EQ(memory.host, expected.host);
    }

    // By hand: halfwords A0A1 A2A3 A4A5 at 0x8002 fill console bytes
    // 0x8002-0x8007; console bytes 0x8000 and 0x8001 (host 0x8003, 0x8002) stay.
    RecordingGpu gpu;
    Lumir::RenderTarget target(0, Framebuffer::Color, {}, false);
    target.resize(&gpu.worker, 16, 4);
    Framebuffer fb;
    fb.addressStart = 0x8002;
    fb.siz = 2;
    fb.width = 3;
    fb.copyRenderTargetToNative(&gpu.worker, &target, 3, 0, 1, 0, 0, &gpu.library);
    auto &readback = static_cast<lumir_test::RecordingBuffer &>(*fb.nativeTarget.writeBuffers[0].readbackBuffer);
    const uint8_t encoded[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    std::memcpy(readback.bytes.data(), encoded, 6);
    std::vector<uint8_t> host(0x10000, 0x55);
    fb.copyNativeToRAM(host.data(), host.size(), 3, 0, 1);
    const std::vector<uint8_t> words(host.begin() + 0x7FFC, host.begin() + 0x800C);
    EXPECT_EQ(words, (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55, 0xA1, 0xA0, 0x55, 0x55, 0xA5, 0xA4, 0xA3, 0xA2,
                                           0x55, 0x55, 0x55, 0x55}));
}

// Reads of guest memory into a target: the image's console bytes from its
// absolute address, zero past the end of memory.
TEST(GuestBytes, FramebufferReadsTakeTheImagesBytesAndZeroPastTheEnd) {
    for (const ImageRow &row : ImageRows) {
        SCOPED_TRACE(row.name);
        RecordingGpu gpu;
        Memory memory(row.memorySize);
        const uint32_t bytes = row.bytesPerPixel * row.width * row.rows;
        for (uint32_t i = 0; i < bytes; i++) {
            if (row.address + i < row.memorySize) memory.setConsole(row.address + i, uint8_t(0xA0 + i));
        }
        Framebuffer fb;
        fb.addressStart = row.address;
        fb.siz = row.bytesPerPixel == 2 ? 2 : 3;
        fb.width = row.width;
        FramebufferChangePool pool;
        Lumir::RenderWorkerExecution execution(&gpu.worker);
        FramebufferChange &change = pool.use(&gpu.worker, FramebufferChange::Color, row.width, row.rows, false);
        fb.copyRAMToNativeAndChanges(&gpu.worker, change, {memory.host.data(), memory.host.size()}, row.address,
                                     row.rows, 0, true, &gpu.library);
        for (uint32_t i = 0; i < bytes; i++) {
            EXPECT_EQ(fb.nativeBytes[i], row.address + i < row.memorySize ? uint8_t(0xA0 + i) : 0) << "byte " << i;
        }
    }
}

// Snapshots keep whole words, so an image at mod 2 reads back whole; the
// tracking hash covers its first bytes, which share a word with others.
TEST(GuestBytes, SnapshotsAndHashesCoverImagesAtAnyAddress) {
    Memory memory(0x10000);
    for (uint32_t i = 0; i < 6; i++) memory.setConsole(0x8002 + i, uint8_t(0xA0 + i));
    Lumir::FramebufferStorage storage;
    storage.store(1, 0x8002, {memory.host.data(), memory.host.size()}, 6);
    ASSERT_EQ(storage.handles.size(), 1u);
    EXPECT_EQ(storage.handles[0].base, 0x8000u);
    EXPECT_EQ(storage.handles[0].size, 8u);
    RecordingGpu gpu;
    Framebuffer fb;
    fb.addressStart = 0x8002;
    fb.siz = 2;
    fb.width = 3;
    FramebufferChangePool pool;
    Lumir::RenderWorkerExecution execution(&gpu.worker);
    ASSERT_NE(fb.readChangeFromStorage(&gpu.worker, storage, pool, Framebuffer::Color, 0, 1, 0, 1, &gpu.library),
              nullptr);
    EXPECT_EQ(std::vector<uint8_t>(fb.nativeBytes.begin(), fb.nativeBytes.begin() + 6),
              (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));

    Lumir::FramebufferManager manager;
    manager.rdramSize = memory.host.size();
    Framebuffer *tracked = manager.get(0x8002, 2, 3, 1);
    manager.recordWrite(*tracked, 3, 0, 1);
    manager.hashTracking(memory.host.data());
    std::vector<Framebuffer *> changed;
    manager.checkRAM(memory.host.data(), changed, true);
    EXPECT_TRUE(changed.empty());
    memory.setConsole(0x8002, 0x11); // the first pixel's first byte
    manager.checkRAM(memory.host.data(), changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer *>{tracked});
}

// One frame of a raw list, drawn into guest memory on a device without a
// GPU (its read-backs give zero bytes).
struct RenderToRAMFrame {
    static constexpr uint32_t ListAt = 0x1000;
    Lumir::UserConfiguration user;
    Lumir::EmulatorConfiguration emulator;
    Lumir::State state;
    Lumir::Interpreter interpreter;

    RenderToRAMFrame(lumir_test::RecordingDrawObjects &gpu, Memory &memory)
        : state(memory.host.data(), memory.host.size()) {
        user.developerMode = true;
        interpreter.setup(&state);
        state.rdp->setGBI(interpreter.manager().getGBIForRDP());
        Lumir::State::External external;
        external.userConfig = &user;
        external.emulatorConfig = &emulator;
        gpu.attach(external);
        state.setup(external);
        state.setRenderToRAM(1);
    }

    // `memory` holds the list at ListAt.
    void run(const rdp::Words &list) {
        state.currentWorkload().begin(1);
        interpreter.processRDPLists(ListAt, ListAt + uint32_t(4 * list.size()));
    }

    static void place(Memory &memory, const rdp::Words &list) {
        for (size_t i = 0; i < list.size(); i++) std::memcpy(&memory.host[ListAt + 4 * i], &list[i], 4);
    }
};

// A fill of the whole image, drawn as any draw is when drawing into RAM.
rdp::Words fillWholeImage(uint32_t siz, uint32_t width, uint32_t rows, uint32_t address) {
    return rdp::colorImage(0, siz, width, address) + rdp::scissor(0, 0, 0, width << 2, rows << 2) +
           rdp::otherMode(3u << 20, 0) + rdp::fillColor(0x12341234) +
           rdp::fillRect(0, 0, (width - 1) << 2, (rows - 1) << 2) + rdp::fullSync();
}

// The end of the frame drawing into guest memory: exactly the image's bytes
// inside memory become zero, whatever its address, and memory past the end
// is never touched (AddressSanitizer watches the vector's end).
TEST(GuestBytes, RenderToRAMWritesTheImageAtItsAddressUpToTheEndOfMemory) {
    lumir_test::RecordingDrawObjects gpu;
    const struct {
        const char *name;
        uint32_t siz, width, rows, address, memorySize;
    } rows[] = {
        {"16-bit 3x1 at 0x8002", 2, 3, 1, 0x8002, 0x10000},
        {"32-bit 3x2 at 0x8002", 3, 3, 2, 0x8002, 0x10000},
        {"16-bit 3x1 ending at the end of memory", 2, 3, 1, 0x10008 - 6, 0x10008},
        {"16-bit 5x3 at mod 2 whose last row passes the end", 2, 5, 3, 0x10008 - 26, 0x10008},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Memory memory(row.memorySize);
        const rdp::Words list = fillWholeImage(row.siz, row.width, row.rows, row.address);
        RenderToRAMFrame::place(memory, list);
        Memory expected = memory;
        const uint32_t bytes = (row.siz == 2 ? 2 : 4) * row.width * row.rows;
        for (uint32_t i = 0; i < bytes; i++) {
            if (row.address + i < row.memorySize) expected.setConsole(row.address + i, 0);
        }

        RenderToRAMFrame frame(gpu, memory);
        frame.run(list);
        EXPECT_EQ(frame.state.workloadCounter, 1u);
        EXPECT_EQ(memory.host, expected.host);
        EXPECT_TRUE(gpu.renderer->isDeveloperMode()) << "the user's developer switch reaches the renderer";
        gpu.forgetTargets();
    }
}

// An image declared far past the end of memory: before its first draw only
// the rows that begin inside memory are read from it, and the rest of its
// target is cleared as zero bytes decode, with no upload of zeros.
TEST(GuestBytes, RenderToRAMReadsOnlyTheRowsOfAnImageThatBeginInsideMemory) {
    constexpr uint32_t MemorySize = 0x10000, Width = 64, Rows = 200, RowBytes = 2 * Width;
    constexpr uint32_t Address = MemorySize - 10 * RowBytes - RowBytes / 2; // ten and a half rows inside
    lumir_test::RecordingDrawObjects gpu;
    Memory memory(MemorySize);
    const rdp::Words list = fillWholeImage(2, Width, Rows, Address);
    RenderToRAMFrame::place(memory, list);
    Memory expected = memory;
    for (uint32_t a = Address; a < MemorySize; a++) expected.setConsole(a, 0);

    RenderToRAMFrame frame(gpu, memory);
    frame.run(list);
    ASSERT_EQ(frame.state.workloadCounter, 1u);
    EXPECT_EQ(memory.host, expected.host);
    const Framebuffer *fb = frame.state.framebufferManager.find(Address);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->height, Rows);
    EXPECT_EQ(fb->nativeBytes.size(), 11u * RowBytes) << "eleven rows begin inside memory";
    bool clearedPastTheEnd = false;
    for (const lumir_test::RecordedCall &call : gpu.device.logged("clearColor")) {
        if (call.counts[0] != 1) continue;
        EXPECT_EQ(call.rect.left, 0);
        EXPECT_EQ(call.rect.top, 11);
        EXPECT_EQ(call.rect.right, int32_t(Width));
        EXPECT_EQ(call.rect.bottom, int32_t(Rows));
        EXPECT_EQ(call.clearValue, (std::array<float, 4>{}));
        clearedPastTheEnd = true;
    }
    EXPECT_TRUE(clearedPastTheEnd);
    gpu.forgetTargets();
}

// Forty pairs drawing into two images in turn, in one frame: the frame is
// cut into batches by the buffer bytes its pairs need, each batch records
// into the buffers of the one before, and memory ends as drawing every pair
// leaves it. Before, every write-back of the frame kept a buffer of its own.
TEST(GuestBytes, RenderToRAMCutsAFrameOfManyPairsIntoBatchesThatReuseTheirBuffers) {
    constexpr uint32_t MemorySize = 0x10000, Width = 64, Rows = 32, ImageBytes = 2 * Width * Rows;
    constexpr uint32_t Images[2] = {0x4000, 0x8000};
    rdp::Words list;
    for (int i = 0; i < 40; i++) {
        list = list + rdp::colorImage(0, 2, Width, Images[i % 2]) + rdp::scissor(0, 0, 0, Width << 2, Rows << 2) +
               rdp::otherMode(3u << 20, 0) + rdp::fillColor(0x12341234) +
               rdp::fillRect(0, 0, (Width - 1) << 2, (Rows - 1) << 2);
    }
    list = list + rdp::fullSync();
    lumir_test::RecordingDrawObjects gpu;
    Memory memory(MemorySize);
    RenderToRAMFrame::place(memory, list);
    Memory expected = memory;
    for (uint32_t image : Images) {
        for (uint32_t a = image; a < image + ImageBytes; a++) expected.setConsole(a, 0);
    }

    RenderToRAMFrame frame(gpu, memory);
    frame.state.renderToRAMBatchBytes = 4 * ImageBytes; // two pairs a batch
    frame.run(list);
    ASSERT_EQ(frame.state.workloadCounter, 1u);
    EXPECT_EQ(memory.host, expected.host);
    for (uint32_t image : Images) {
        const Framebuffer *fb = frame.state.framebufferManager.find(image);
        ASSERT_NE(fb, nullptr);
        EXPECT_EQ(fb->nativeTarget.writeBuffers.size(), 1u) << "one write-back of it a batch, reused";
        EXPECT_LE(fb->nativeTarget.readBuffers.size(), 2u);
    }
    gpu.forgetTargets();
}

} // namespace
