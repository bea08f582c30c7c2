// The audio manager in guest memory: its globals, the records it keeps and
// the boot-segment data it reads (shared by its routines and their tests).
// Console addresses; offsets are bytes from a record's start.
#pragma once

#include <cstdint>

namespace game_code::audio {

// ---- globals ------------------------------------------------------------------
constexpr uint32_t kPendingBuffer = 0x80048040; // frame-buffer record to hand over at the next frame
constexpr uint32_t kBandFlag = 0x80048050;      // 1: the last queue level seen was inside the band
constexpr uint32_t kInUse = 0x8008DF20;         // in-use sample buffers, sorted by device address
constexpr uint32_t kFree = 0x8008DF24;          // free sample buffers, linked through +0x04
constexpr uint32_t kBuffers = 0x8008DF28;       // the N sample-buffer records
constexpr uint32_t kRequests = 0x8008DF2C;      // the 2N DMA request messages
constexpr uint32_t kCompletionSlots = 0x8008DF30;
constexpr uint32_t kBufferLength = 0x8008DF34;  // L
constexpr uint32_t kIssued = 0x8008DF38;        // DMA requests since the last aging pass
constexpr uint32_t kCompletionQueue = 0x8008DF40;
constexpr uint32_t kCartHandle = 0x8008DF58;    // the audio manager's own cartridge handle
constexpr uint32_t kScheduler = 0x8008DF60;
constexpr uint32_t kClient = 0x8008DF64;
constexpr uint32_t kThread = 0x8008DF70;
constexpr uint32_t kStack = 0x8008E120;
constexpr uint32_t kFrameBuffers = 0x8008E124;  // three frame-buffer records
constexpr uint32_t kCommandList = 0x8008E128;
constexpr uint32_t kHeap = 0x8008E130;          // the audio heap record (16 bytes)
constexpr uint32_t kFrameSize = 0x8008E140;     // F
constexpr uint32_t kFrameShort = 0x8008E144;    // F - 184
constexpr uint32_t kFrameLong = 0x8008E148;     // F + 184
constexpr uint32_t kBand = 0x8008E14C;          // B = 20 F / 100
// Written by the sound driver's start-up from its configuration record.
constexpr uint32_t kAltCartHandle = 0x8009C190; // handle of sample addresses from 0xFF000000
constexpr uint32_t kFlags = 0x800A35B4;         // bit 0: sample data is in RAM already

// Boot-segment data: the address of the three client routines (register,
// wait for a retrace, run one task).
constexpr uint32_t kRoutineTable = 0x8004803C;

// The synthesizer record the set-up builds.
constexpr uint32_t kSynthRecord = 0x800A3FD0;

// ---- the audio thread -----------------------------------------------------------
constexpr uint32_t kThreadId = 3;
constexpr uint32_t kThreadStackBytes = 8192;
constexpr uint32_t kThreadEntry = 0x80027CE8;
constexpr uint32_t kDmaMaker = 0x800277E4;
constexpr uint32_t kDmaRoutine = 0x800277F0;

// Microcode of every audio task.
constexpr uint32_t kBootMicrocode = 0x80039620;
constexpr uint32_t kBootMicrocodeSize = 0xD0;
constexpr uint32_t kMicrocodeText = 0x800396F0;
constexpr uint32_t kMicrocodeTextSize = 0x1000;
constexpr uint32_t kMicrocodeData = 0x80049B30;
constexpr uint32_t kMicrocodeDataSize = 0x800;

// Sample addresses from here on name the alternate cartridge handle, at
// device address (A & 0xFFFFFF) + 0x140000.
constexpr uint32_t kAltAddressBase = 0xFF000000;
constexpr uint32_t kAltDeviceOffset = 0x140000;

constexpr uint32_t kChunk = 184;

// ---- records ----------------------------------------------------------------------

// Sample buffer record (20 bytes).
namespace Buffer {
constexpr uint32_t kPrevious = 0x00;
constexpr uint32_t kNext = 0x04;
constexpr uint32_t kAge = 0x08;
constexpr uint32_t kDevice = 0x0C; // 0xFFFFFFFF until first filled
constexpr uint32_t kRam = 0x10;
constexpr uint32_t kSize = 20;
} // namespace Buffer

// DMA request message (24 bytes).
namespace Request {
constexpr uint32_t kPriority = 0x02; // byte
constexpr uint32_t kQueue = 0x04;
constexpr uint32_t kRam = 0x08;
constexpr uint32_t kDevice = 0x0C;
constexpr uint32_t kBytes = 0x10;
constexpr uint32_t kSize = 24;
} // namespace Request

// Frame-buffer record (8 bytes).
namespace FrameBuffer {
constexpr uint32_t kRam = 0x00;
constexpr uint32_t kCount = 0x04; // stereo sample frames this time
constexpr uint32_t kSize = 8;
} // namespace FrameBuffer

// Audio client record (88 bytes): the scheduler's client link and queue, the
// retrace queue with four slots, the reply queue with four slots.
namespace Client {
constexpr uint32_t kRetraceQueue = 0x08;
constexpr uint32_t kRetraceSlots = 0x20;
constexpr uint32_t kReplyQueue = 0x30;
constexpr uint32_t kReplySlots = 0x48;
constexpr uint32_t kSize = 88;
} // namespace Client

// Audio task description (4 words).
namespace Task {
constexpr uint32_t kList = 0x00;
constexpr uint32_t kBytes = 0x04;
constexpr uint32_t kText = 0x08;
constexpr uint32_t kData = 0x0C;
} // namespace Task

// Sound driver configuration record: the words the audio manager reads.
namespace Config {
constexpr uint32_t kFlags = 0x00;
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kPriority = 0x0C;
constexpr uint32_t kParams = 0x28;
constexpr uint32_t kRate = 0x2C;
constexpr uint32_t kListCommands = 0x30;
constexpr uint32_t kFrameFactor = 0x34;
constexpr uint32_t kBufferCount = 0x38;
constexpr uint32_t kBufferBytes = 0x3C;
constexpr uint32_t kAltHandle = 0x40;
} // namespace Config

} // namespace game_code::audio
