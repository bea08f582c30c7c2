// libFuzzer target for the CPU side of the renderer: random guest memory
// run as a display list of any microcode family or as a raw rasteriser list
// through the interpreter, the geometry and rasteriser models, texture loads,
// draw-call building and framebuffer tracking, one or two frames, each
// closed by the end of the frame; with render-to-RAM the pairs are drawn on
// a device that only records (tile copies, reinterpretation and the
// write-back into guest memory included); nothing of one input (targets,
// framebuffers, cached textures) outlives it. Unknown commands, addresses
// outside memory and impossible geometry are expected; crashes, reads or
// writes outside guest memory, undefined behaviour and messages without
// bound (more than `MaxMessageBytes` printed by one input) are not.
//
// Input: byte 0 picks the list (low four bits: families 0-9 in the order of
// `Families`, 10-15 a raw rasteriser list) and switches (bit 4 render to RAM,
// bit 5 GPU tile copies off, bit 6 developer mode, bit 7 microcode
// identification from the words at 8 and 12 first); byte 1 the memory size
// (0x2000 + 0x104 x byte, whole words); byte 2 bit 0 runs the list a second
// time, as the next frame, over the memory the first left; byte 2 bits 1-5
// all set give a list `LongCommandLimit` commands, else it ends after
// `ShortCommandLimit` commands, as many as an input of 8 KiB holds without
// looping (a looping input then costs a quarter-thousandth of the time).
// The long limit reaches every per-frame limit (the largest, 262,144
// triangles, takes 131,072 two-triangle commands) at a sixteenth of the
// interpreter's own limit, which stops a list the same way; the inputs that
// loop to it were most of the run's time. The whole input
// is guest memory from address 0; the list starts at 16, a raw list ends
// with the input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"
#include "lumir_recording_draw_objects.h"

namespace {

using namespace Lumir;

constexpr uint32_t ListStart = 16;
constexpr uint64_t ShortCommandLimit = 1u << 10;
constexpr uint64_t LongCommandLimit = 1u << 18;
constexpr GBIUCode Families[10] = {GBIUCode::F3D,     GBIUCode::F3DGOLDEN, GBIUCode::F3DPD,  GBIUCode::F3DWAVE,
                                   GBIUCode::F3DEX,   GBIUCode::F3DEX2,    GBIUCode::F3DZEX2, GBIUCode::S2DEX,
                                   GBIUCode::S2DEX2,  GBIUCode::L3DEX2};

lumir_test::RecordingDrawObjects &drawObjects() {
    static auto *objects = new lumir_test::RecordingDrawObjects(); // lives to the end of the process
    return *objects;
}

uint32_t wordAt(const std::vector<uint8_t> &memory, size_t address) {
    uint32_t word = 0;
    if (address + 4 <= memory.size()) std::memcpy(&word, memory.data() + address, 4);
    return word;
}

// What the renderer prints while one input runs goes into a pipe that is
// drained after the input and passed on to the real standard error. A list
// that loops runs millions of commands; a message said for each of them
// once filled a disk, so an input that prints more than `MaxMessageBytes`
// is a fault. The pipe's writes never block: once it is full, further
// messages of the input fail and are lost, which bounds what is kept.
class MessageBound {
  public:
    static constexpr size_t MaxMessageBytes = 256 * 1024;

    MessageBound() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
        fcntl(ends[1], F_SETPIPE_SZ, int(4 * MaxMessageBytes));
        readEnd = ends[0];
        writeEnd = ends[1];
        realError = dup(STDERR_FILENO);
        realOutput = dup(STDOUT_FILENO);
        // Sanitizer reports must not end in the pipe.
        __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(realError)));
    }

    void begin() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(writeEnd, STDOUT_FILENO);
        dup2(writeEnd, STDERR_FILENO);
    }

    void end() {
        std::fflush(stdout);
        std::fflush(stderr);
        std::clearerr(stdout);
        std::clearerr(stderr);
        dup2(realOutput, STDOUT_FILENO);
        dup2(realError, STDERR_FILENO);
        size_t total = 0;
        char buffer[16384];
        for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0; total += size_t(n)) {
            if (total < MaxMessageBytes) {
                const size_t keep = std::min(size_t(n), MaxMessageBytes - total);
                if (write(realError, buffer, keep) < 0) { /* standard error gone: nothing to tell */ }
            }
        }
        if (total > MaxMessageBytes) {
            std::fprintf(stderr, "display-list fuzz: one input printed %zu bytes of messages (bound %zu)\n", total,
                         MaxMessageBytes);
            std::abort();
        }
    }

  private:
    int readEnd = -1;
    int writeEnd = -1;
    int realError = -1;
    int realOutput = -1;
};

} // namespace

// Every input builds a renderer state of a few MB and frees it again; with
// the default 256 MB quarantine each input then runs on fresh pages, and
// page faults took half of the run. A 16 MB quarantine still holds the
// memory freed by several inputs before any of it is handed out again.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < ListStart + 8) return 0;
    static MessageBound *messages = new MessageBound(); // lives to the end of the process
    messages->begin();
    const uint8_t mode = data[0];
    const bool renderToRAM = (mode & 0x10) != 0;
    const size_t memorySize = 0x2000 + size_t(data[1]) * 0x104;

    // Host word order, as the renderer holds guest memory: input byte A is
    // console byte A. Allocated to the byte, so AddressSanitizer watches
    // the end of memory.
    std::vector<uint8_t> memory(memorySize, 0);
    const size_t copied = std::min(size, memorySize);
    for (size_t a = 0; a < copied; a++) memory[a ^ 3] = data[a];

    UserConfiguration user;
    user.developerMode = (mode & 0x40) != 0;
    EmulatorConfiguration emulator;
    emulator.framebuffer.renderToRAM = false;
    emulator.framebuffer.copyWithGPU = (mode & 0x20) == 0;

    State state(memory.data(), memory.size());
    Interpreter interpreter;
    interpreter.setup(&state);
    interpreter.setCommandLimit((data[2] & 0x3E) == 0x3E ? LongCommandLimit : ShortCommandLimit);
    state.rdp->setGBI(interpreter.manager().getGBIForRDP());
    State::External external;
    external.userConfig = &user;
    external.emulatorConfig = &emulator;
    lumir_test::RecordingDrawObjects *gpu = renderToRAM ? &drawObjects() : nullptr;
    if (gpu != nullptr) gpu->attach(external);
    state.setup(external);
    if (renderToRAM) state.setRenderToRAM(1);

    const uint32_t list = mode & 0x0F;
    if (list < 10) {
        interpreter.selectFamily(Families[list]);
        if ((mode & 0x80) != 0) interpreter.loadUCodeGBI(wordAt(memory, 8), wordAt(memory, 12), true);
    }
    static uint64_t frame = 0;
    const int passes = (data[2] & 1) != 0 ? 2 : 1;
    for (int pass = 0; pass < passes; pass++) {
        const uint64_t before = state.workloadCounter;
        state.submissionFrame = ++frame;
        state.currentWorkload().begin(frame);
        if (list < 10) {
            interpreter.processDisplayLists(ListStart);
        } else {
            interpreter.processRDPLists(ListStart, uint32_t(std::min(size, memorySize) & ~size_t(7)));
        }
        if (state.workloadCounter == before) state.fullSync();
    }
    state.framebufferManager.hashTracking(memory.data());

    if (gpu != nullptr) gpu->forgetInput();
    messages->end();
    return 0;
}
