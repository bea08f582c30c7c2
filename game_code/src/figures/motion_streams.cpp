// The motion stream loader: the header table built once, the record table
// and the four double-buffered stream slots while a mode runs, and the
// look-ups of a motion's header and record. Each slot streams its motion one
// key pose per transfer through the loader's own cartridge handle: buffer
// +0x02 holds the latest completed key pose while at most one transfer
// fills the other, and every wait consumes exactly one completion message.
#include <cstdio>

#include "engine/heap_calls.hpp"
#include "game_code/motion_layout.hpp"
#include "motion_access.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

using namespace game_code::guest;
using namespace game_code::motion;
using namespace game_code::motion::stream_slot;
using game_code::heap_calls::heap_allocate;
using game_code::heap_calls::heap_free;
using game_code::motion_access::Frame;
using game_code::motion_access::header_entry;
using game_code::motion_access::record_of;
using game_code::motion_access::slot_arg;

GAME_DECL(80000660); // cartridge read
GAME_DECL(80003DC4); // look a ROM file up
GAME_DECL(80003E88); // load a ROM file
GAME_DECL(80030250); // data cache
GAME_DECL(80010F80);
GAME_DECL(8001258C);
GAME_DECL(80013F90); // undo a slot's strand contacts

namespace {

// The ROM file record the look-up fills: cartridge start, end, unpacked size.
constexpr uint32_t kFileStart = 0, kFileSize = 8, kFileRecordSize = 16;

void look_up(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t number) {
    args(ctx, record, number);
    GAME_CALL(80003DC4);
}

void wait(uint8_t* rdram, zarnet_context* ctx, uint32_t queue) {
    args(ctx, queue, 0, 1);
    GAME_OS_CALL(osRecvMesg_zarnet);
}

uint32_t queue(uint32_t stream, uint32_t index) { return stream + kQueues + kQueueSize * index; }

void issue(uint8_t* rdram, zarnet_context* ctx, int32_t slot, uint32_t priority) {
    args(ctx, uint32_t(slot), priority);
    GAME_CALL(80010F80);
}

void advance(uint8_t* rdram, zarnet_context* ctx, int32_t slot) {
    args(ctx, uint32_t(slot));
    GAME_CALL(8001258C);
}

} // namespace

// Builds the motion header table once: the first four bytes of every motion
// file, read from the cartridge into a scratch block.
GAME_FUNC(main_1050, 800115E0, 0xB0) {
    if (u32(rdram, kHeaderTableToBuild) == 0) return;
    Frame frame(rdram, ctx, 0x30);
    const uint32_t record = frame.at(0x10);
    const uint32_t table = heap_allocate(rdram, ctx, kMotionFiles * kHeaderSize);
    const uint32_t scratch = heap_allocate(rdram, ctx, kHeaderSize);
    put32(rdram, kHeaderTable, table);
    for (uint32_t k = 0; k < kMotionFiles; ++k) {
        look_up(rdram, ctx, record, kFirstMotionFile + k);
        args(ctx, u32(rdram, record + kFileStart), scratch, kHeaderSize);
        GAME_CALL(80000660);
        put16(rdram, table + 4 * k, u16(rdram, scratch));
        put16(rdram, table + 4 * k + 2, u16(rdram, scratch + 2));
    }
    heap_free(rdram, ctx, scratch);
    put32(rdram, kHeaderTableToBuild, 0);
}

// Loader start: the record table, the four slots with their buffers and
// queues, the cleared contact rows (entry 0 of each row is left alone) and
// the loader's cartridge handle.
GAME_FUNC(main_1050, 800118F4, 0x1B4) {
    Frame frame(rdram, ctx, 0x30);
    const uint32_t record = frame.at(0x10);
    look_up(rdram, ctx, record, kRecordFile);
    const uint32_t records = heap_allocate(rdram, ctx, u32(rdram, record + kFileSize));
    put32(rdram, kRecordTable, records);
    args(ctx, record, kRecordFile, records);
    GAME_CALL(80003E88);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t s = stream(n);
        put32(rdram, s + kBuffers, heap_allocate(rdram, ctx, kBufferSize));
        put32(rdram, s + kBuffers + 4, heap_allocate(rdram, ctx, kBufferSize));
        put8(rdram, s + kFirstUpdate, 1);
        put8(rdram, s + kSameMotion, 0);
        put16(rdram, s + kFile, 0xFFFF);
        put16(rdram, s + kLastFrame, 0xFFFF);
        for (uint32_t b = 0; b < 2; ++b) {
            args(ctx, queue(s, b), s + kMessages + 4 * b, 1);
            GAME_OS_CALL(osCreateMesgQueue_zarnet);
        }
        put8(rdram, s + kReady, 0);
        put8(rdram, s + kInFlight, 0);
        for (uint32_t k = 1; k < kContactRow; ++k) {
            put8(rdram, kContactStrands + kContactRow * n + k, 0xFF);
            put8(rdram, kContactSides + kContactRow * n + k, 0);
        }
        put8(rdram, kBodyClasses + n, 0);
    }
    GAME_OS_CALL(osCartRomInit_zarnet);
    put32(rdram, kCartHandle, U32(ctx->r2));
    put16(rdram, kSoundsEnabled, 1);
    put8(rdram, kMatchByte, 0);
}

// Loader stop: a transfer still in flight is waited for before its buffer
// goes back to the heap. The in-flight byte stays as it is.
GAME_FUNC(main_1050, 80011AA8, 0xB4) {
    Frame frame(rdram, ctx, 0x20);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t s = stream(n);
        if (u8(rdram, s + kInFlight) != 0) wait(rdram, ctx, queue(s, u8(rdram, s + kReady) ^ 1u));
        heap_free(rdram, ctx, u32(rdram, s + kBuffers));
        put32(rdram, s + kBuffers, 0);
        heap_free(rdram, ctx, u32(rdram, s + kBuffers + 4));
        put32(rdram, s + kBuffers + 4, 0);
    }
    heap_free(rdram, ctx, u32(rdram, kRecordTable));
    put32(rdram, kRecordTable, 0);
}

// a0 slot, a1 priority: starts the transfer of the next key pose into the
// buffer that is not ready, then waits for the one before it.
GAME_FUNC(main_1050, 80010F80, 0x16C) {
    const int32_t slot = slot_arg(ctx->r4);
    const uint32_t priority = U32(ctx->r5) & 0xFF;
    const uint32_t s = stream(uint32_t(slot));
    const uint32_t remaining = u32(rdram, s + kRemaining);
    if (remaining == 0) return;
    Frame frame(rdram, ctx, 0x28);
    const uint32_t b = u8(rdram, s + kReady);
    const uint32_t size = int32_t(remaining) < int32_t(kKeyPoseSize) ? remaining : kKeyPoseSize;
    const uint32_t buffer = u32(rdram, s + kBuffers + 4 * b);
    args(ctx, buffer, size);
    GAME_CALL(80030250);
    const uint32_t request = s + kRequests + kQueueSize * b;
    put32(rdram, request + 4, queue(s, b));
    put8(rdram, request + 2, uint8_t(priority));
    put32(rdram, request + 0xC, u32(rdram, s + kNext));
    put32(rdram, request + 0x10, size);
    put32(rdram, request + 8, buffer);
    // The console retried until its PI manager took the request; this
    // runtime takes every request at once and refuses only a handle or
    // request outside guest memory, which no retry changes, so a refusal
    // ends the transfer here instead of spinning for good.
    args(ctx, u32(rdram, kCartHandle), request, 0);
    GAME_OS_CALL(osEPiStartDma_zarnet);
    if (U32(ctx->r2) != 0) {
        std::fprintf(stderr, "[motion] key-pose transfer of slot %d at 0x%08X refused; the stream stops\n", slot,
                     u32(rdram, s + kNext));
        return;
    }
    if (u8(rdram, s + kInFlight) != 0) wait(rdram, ctx, queue(s, b ^ 1u));
    put8(rdram, s + kReady, uint8_t(b ^ 1u));
    put8(rdram, s + kInFlight, 1);
    put32(rdram, s + kNext, u32(rdram, s + kNext) + size);
    put32(rdram, s + kRemaining, remaining - size);
}

// a0 slot: the next key pose, or the last transfer drained.
GAME_FUNC(main_1050, 8001258C, 0x70) {
    const int32_t slot = slot_arg(ctx->r4);
    const uint32_t s = stream(uint32_t(slot));
    if (u32(rdram, s + kRemaining) != 0) {
        Frame frame(rdram, ctx, 0x18);
        issue(rdram, ctx, slot, 0);
        return;
    }
    if (u8(rdram, s + kInFlight) == 0) return;
    Frame frame(rdram, ctx, 0x18);
    const uint32_t other = u8(rdram, s + kReady) ^ 1u;
    wait(rdram, ctx, queue(s, other));
    put8(rdram, s + kReady, uint8_t(other));
    put8(rdram, s + kInFlight, 0);
}

// a0 slot, a1 motion file, a2 start frame: streams the file from key pose
// frame >> 1. A different file first undoes the slot's strand contacts.
GAME_FUNC(main_1050, 800123FC, 0xF8) {
    const int32_t slot = slot_arg(ctx->r4);
    const int32_t file = int32_t(U32(ctx->r5));
    const uint32_t start_frame = uint32_t(int32_t(int16_t(U32(ctx->r6) & 0xFFFF)));
    const uint32_t s = stream(uint32_t(slot));
    Frame frame(rdram, ctx, 0x38);
    const uint32_t record = frame.at(0x18);
    if (file != s16(rdram, s + kFile)) {
        args(ctx, uint32_t(slot));
        GAME_CALL(80013F90);
    }
    look_up(rdram, ctx, record, uint32_t(file));
    const uint32_t offset = (start_frame >> 1) * kKeyPoseSize + kHeaderSize;
    put32(rdram, s + kNext, u32(rdram, record + kFileStart) + offset);
    put32(rdram, s + kRemaining, u32(rdram, record + kFileSize) - offset);
    issue(rdram, ctx, slot, 1);
    put16(rdram, s + kLastFrame, 0xFFFF);
    put16(rdram, s + kFile, uint16_t(file));
    advance(rdram, ctx, slot);
}

// a0 slot, a1 motion file: streams the file from its first key pose; the
// contacts and the last decoded frame are left alone.
GAME_FUNC(main_1050, 800124F4, 0x98) {
    const int32_t slot = slot_arg(ctx->r4);
    const int32_t file = int32_t(U32(ctx->r5));
    const uint32_t s = stream(uint32_t(slot));
    Frame frame(rdram, ctx, 0x30);
    const uint32_t record = frame.at(0x10);
    look_up(rdram, ctx, record, uint32_t(file));
    put32(rdram, s + kNext, u32(rdram, record + kFileStart) + kHeaderSize);
    put32(rdram, s + kRemaining, u32(rdram, record + kFileSize) - kHeaderSize);
    issue(rdram, ctx, slot, 1);
    put16(rdram, s + kFile, uint16_t(file));
    advance(rdram, ctx, slot);
}

// a0 slot: the current motion file.
GAME_FUNC(main_1050, 80011598, 0x24) {
    ctx->r2 = S32(int32_t(s16(rdram, stream(uint32_t(slot_arg(ctx->r4))) + kFile)));
}

// a0 slot: the last decoded frame.
GAME_FUNC(main_1050, 800115BC, 0x24) {
    ctx->r2 = S32(int32_t(s16(rdram, stream(uint32_t(slot_arg(ctx->r4))) + kLastFrame)));
}

// a0 slot, a1 index: the slot's body class from the class table.
GAME_FUNC(main_1050, 80011164, 0x2C) {
    put8(rdram, kBodyClasses + uint32_t(slot_arg(ctx->r4)), u8(rdram, kBodyClassTable + U32(ctx->r5)));
}

// a0 motion file: its frame count (header halfword 1).
GAME_FUNC(main_1050, 80011690, 0x1C) {
    ctx->r2 = S32(int32_t(s16(rdram, header_entry(rdram, int32_t(U32(ctx->r4))) + 2)));
}

// a0 motion file: v0 = the 10-bit count of header halfword 0, f0 = that
// count times the scale double, as a single.
GAME_FUNC(main_1050, 800116AC, 0x40) {
    const uint32_t count = u16(rdram, header_entry(rdram, int32_t(U32(ctx->r4)))) & 0x3FFu;
    ctx->r2 = S32(count);
    ctx->f0.fl = float(f64(rdram, kCountScale) * double(int32_t(count)));
}

// a0 motion file: the 6-bit value of header halfword 0.
GAME_FUNC(main_1050, 800116EC, 0x20) {
    ctx->r2 = S32(uint32_t(u16(rdram, header_entry(rdram, int32_t(U32(ctx->r4))))) >> 10);
}

// a0 slot: the first motion value of the slot's current motion, replaced by
// the record's switch value from its switch frame on.
GAME_FUNC(main_1050, 8001170C, 0x80) {
    const uint32_t s = stream(uint32_t(slot_arg(ctx->r4)));
    const uint32_t record = record_of(rdram, s16(rdram, s + kFile));
    const uint32_t switch_frame = u8(rdram, record + motion_record::kSwitchFrame);
    if (switch_frame != 0 && int32_t(s16(rdram, s + kLastFrame)) >= int32_t(switch_frame)) {
        ctx->r2 = S32(uint32_t(u8(rdram, record + motion_record::kSwitchValue)));
    } else {
        ctx->r2 = S32(uint32_t(u8(rdram, record + motion_record::kValues)) >> 4);
    }
}

// a0 27-byte parameter record, a1 motion file: the motion's parameters from
// its header and record; files below the first motion file leave it alone.
GAME_FUNC(main_1050, 8001178C, 0x134) {
    const uint32_t out = U32(ctx->r4);
    const int32_t file = int32_t(U32(ctx->r5));
    if (file < int32_t(kFirstMotionFile)) return;
    const uint32_t header = header_entry(rdram, file);
    const uint32_t record = record_of(rdram, file);
    const uint32_t h0 = u16(rdram, header);
    auto byte = [&](uint32_t n) { return u8(rdram, record + n); };
    put32(rdram, out, (h0 & 0x3FFu) * 4);
    put8(rdram, out + 4, u8(rdram, header + 2));
    put8(rdram, out + 5, uint8_t(byte(1) >> 7));
    put8(rdram, out + 6, uint8_t(byte(0) & 15));
    put8(rdram, out + 7, uint8_t(h0 >> 10));
    put8(rdram, out + 8, byte(3));
    put8(rdram, out + 9, byte(4));
    put8(rdram, out + 10, byte(18));
    put8(rdram, out + 11, byte(19));
    for (uint32_t k = 0; k < 8; ++k) put8(rdram, out + 12 + k, byte(5 + k));
    put8(rdram, out + 20, byte(17));
    put8(rdram, out + 21, byte(16));
    put8(rdram, out + 22, byte(2));
    put8(rdram, out + 23, uint8_t(byte(0) >> 4));
    put8(rdram, out + 24, byte(13));
    put8(rdram, out + 25, byte(14));
    put8(rdram, out + 26, byte(15));
}

// a0 motion file: the address of its record's frame events.
GAME_FUNC(main_1050, 800118C0, 0x34) {
    ctx->r2 = S32(record_of(rdram, int32_t(U32(ctx->r4))) + motion_record::kEvents);
}
