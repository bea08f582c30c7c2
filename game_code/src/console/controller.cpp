// The game's own controller routines over the serial interface: the access
// lock, status and button requests, controller-pak block transfers with
// their checksums and retries, the pak presence check and the rumble motor.
//
// Every exchange is two halves with a message in between: the request is
// written and executed, then the answers are read back. Requests are packed
// into one of three command buffers (controllers, pak, one motor block per
// channel); the last-command byte says which request the buffers hold, so a
// start routine only rebuilds its request when something else was packed.
#include "hardware_registers.hpp"
#include "serial_access.hpp"

using namespace game_code::serial;

GAME_DECL(80030900);
GAME_DECL(800305F4);
GAME_DECL(8003084C);
GAME_DECL(80036120);
GAME_DECL(800361B4);
GAME_DECL(8003598C);
GAME_DECL(80035A30);
GAME_DECL(80033F60);

namespace {

// The command block of `channel` in a buffer of 8-byte per-channel blocks.
uint32_t channel_block(uint32_t buffer, uint32_t channel) { return buffer + 8 * channel; }

// Error bits of a receive-length byte: 8 no response, 4 overrun.
uint8_t error_of(uint8_t rx) { return uint8_t((rx & 0xC0) >> 4); }

uint32_t controller_count(const uint8_t* rdram) { return r8(rdram, kControllerCount); }

// Packs one 8-byte request per channel (controller count of them) after the
// buffer's status word is set, then the end byte.
void pack_per_channel(uint8_t* rdram, uint32_t buffer, uint8_t rx, uint8_t command) {
    w32(rdram, buffer + kBufferStatusOffset, 1);
    const uint32_t n = controller_count(rdram);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t b = channel_block(buffer, c);
        const uint8_t block[8] = {0xFF, 0x01, rx, command, 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint32_t i = 0; i < 8; ++i) w8(rdram, b + i, block[i]);
    }
    w8(rdram, channel_block(buffer, n), 0xFE);
}

// Status answers of `buffer` into the records at `records`; the pattern gets
// bit c for every channel c that answered.
void unpack_status(uint8_t* rdram, uint32_t buffer, uint32_t pattern_addr, uint32_t records) {
    uint8_t pattern = 0;
    const uint32_t n = controller_count(rdram);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t b = channel_block(buffer, c);
        const uint32_t rec = records + kStatusRecordSize * c;
        const uint8_t error = error_of(r8(rdram, b + 2));
        w8(rdram, rec + 3, error);
        if (error == 0) {
            w16(rdram, rec, uint16_t(r8(rdram, b + 5) << 8 | r8(rdram, b + 4)));
            w8(rdram, rec + 2, r8(rdram, b + 6));
            pattern |= uint8_t(1u << c);
        }
    }
    w8(rdram, pattern_addr, pattern);
}

// Status or read-buttons start: the request is rebuilt and executed only
// when the buffer holds another one; then the read-back starts.
void start_request(uint8_t* rdram, zarnet_context* ctx, uint8_t which) {
    const uint32_t queue = U32(ctx->r4);
    take_lock(rdram, ctx);
    if (r8(rdram, kLastCommand) != which) {
        if (which == kLastStatus) {
            set_args(ctx, 0);
            GAME_CALL(80030900);
        } else {
            GAME_CALL(800305F4);
        }
        dma_and_wait(rdram, ctx, 1, kContBuffer, queue);
    }
    set_args(ctx, 0, kContBuffer);
    GAME_OS_CALL(__osSiRawStartDma_zarnet);
    const gpr result = ctx->r2;
    w8(rdram, kLastCommand, which);
    release_lock(rdram, ctx);
    ctx->r2 = result;
}

// Layout of a pak block request or answer for channel c, after c skip bytes.
constexpr uint32_t kRxByte = 2;
constexpr uint32_t kAddrHigh = 4;
constexpr uint32_t kAddrLow = 5;
constexpr uint32_t kData = 6;
constexpr uint32_t kDataSum = 38;
constexpr uint32_t kEnd = 39;

// Writes the pak address bytes of `block` into the request at `request`.
void put_block_address(uint8_t* rdram, zarnet_context* ctx, uint32_t request, uint32_t block) {
    w8(rdram, request + kAddrHigh, uint8_t(block >> 3));
    w8(rdram, request + kAddrLow, uint8_t((block << 5) | address_checksum(rdram, ctx, block)));
}

// Pak block read (write = false) or write: a0 queue, a1 channel, a2 block, a3
// the 32 bytes. Tried up to four times while the data checksum disagrees and
// the pak reports itself well.
void pak_block_transfer(uint8_t* rdram, zarnet_context* ctx, bool write) {
    const uint32_t queue = U32(ctx->r4);
    const uint32_t channel = U32(ctx->r5);
    const uint32_t block = U32(ctx->r6) & 0xFFFF;
    const uint32_t data = U32(ctx->r7);
    const uint8_t command = write ? kLastPakWrite : kLastPakRead;
    const uint32_t request = kPakBuffer + channel;

    take_lock(rdram, ctx);
    int32_t result = 0;
    for (int retries = 3;; --retries) {
        if (r8(rdram, kLastCommand) != command || r32(rdram, kPakChannel) != channel) {
            w8(rdram, kLastCommand, command);
            w32(rdram, kPakChannel, channel);
            for (uint32_t i = 0; i < channel; ++i) w8(rdram, kPakBuffer + i, 0x00);
            w32(rdram, kPakBuffer + kBufferStatusOffset, 1);
            w8(rdram, request + 0, 0xFF);
            w8(rdram, request + 1, write ? 0x23 : 0x03);
            w8(rdram, request + kRxByte, write ? 0x01 : 0x21);
            w8(rdram, request + 3, command);
            w8(rdram, request + kDataSum, 0xFF);
            w8(rdram, request + kEnd, 0xFE);
        }
        put_block_address(rdram, ctx, request, block);
        if (write) copy(rdram, ctx, data, request + kData, kBlockSize);
        exchange(rdram, ctx, kPakBuffer, queue);

        if ((r8(rdram, request + kRxByte) & 0xC0) != 0) {
            result = kPakNoPak;
            break;
        }
        const uint32_t sum = data_checksum(rdram, ctx, write ? data : request + kData);
        if (sum == r8(rdram, request + kDataSum)) {
            if (!write) copy(rdram, ctx, request + kData, data, kBlockSize);
            result = kPakOk;
            break;
        }
        result = channel_status(rdram, ctx, queue, channel);
        if (result != 0) break;
        result = kPakFailing;
        if (retries <= 0) break;
    }
    release_lock(rdram, ctx);
    ctx->r2 = result;
}

} // namespace

// ---- the serial-interface access lock --------------------------------------

namespace {
void create_lock(uint8_t* rdram, zarnet_context* ctx) {
    w32(rdram, kLockCreated, 1);
    set_args(ctx, kLockQueue, kLockSlot, 1);
    GAME_OS_CALL(osCreateMesgQueue_zarnet);
    set_args(ctx, kLockQueue, 0, 0);
    GAME_OS_CALL(osSendMesg_zarnet);
}
} // namespace

// Creates the lock with its one token.
GAME_FUNC(main_1050, 80032DF0, 0x54) { create_lock(rdram, ctx); }

// Take: created on first use, then one blocking receive.
GAME_FUNC(main_1050, 80032E44, 0x6C) {
    Frame frame(ctx, 32);
    if (r32(rdram, kLockCreated) == 0) create_lock(rdram, ctx);
    set_args(ctx, kLockQueue, frame.local(0), 1);
    GAME_OS_CALL(osRecvMesg_zarnet);
}

// Release: the token goes back without blocking.
GAME_FUNC(main_1050, 80032EB0, 0x30) {
    set_args(ctx, kLockQueue, 0, 0);
    GAME_OS_CALL(osSendMesg_zarnet);
}

// ---- controllers --------------------------------------------------------------

// Status query start: a0 queue; v0 = the read-back's result.
GAME_FUNC(main_1050, 80030430, 0x80) { start_request(rdram, ctx, kLastStatus); }

// Status answers into the records at a0 (the pattern goes to a byte of this
// routine's own frame and is dropped).
GAME_FUNC(main_1050, 800304B0, 0x20) {
    const uint32_t records = U32(ctx->r4);
    Frame frame(ctx, 32);
    set_args(ctx, frame.local(0), records);
    GAME_CALL(8003084C);
}

// Read-buttons start: a0 queue; v0 = the read-back's result.
GAME_FUNC(main_1050, 800304D0, 0x88) { start_request(rdram, ctx, kLastReadButtons); }

// Button answers into the 6-byte pad records at a0. A channel with an error
// gets only its error byte.
GAME_FUNC(main_1050, 80030558, 0x9C) {
    const uint32_t records = U32(ctx->r4);
    const uint32_t n = controller_count(rdram);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t b = channel_block(kContBuffer, c);
        const uint32_t rec = records + kPadRecordSize * c;
        const uint8_t error = error_of(r8(rdram, b + 2));
        w8(rdram, rec + 4, error);
        if (error == 0) {
            w16(rdram, rec, uint16_t(r8(rdram, b + 4) << 8 | r8(rdram, b + 5)));
            w8(rdram, rec + 2, r8(rdram, b + 6));
            w8(rdram, rec + 3, r8(rdram, b + 7));
        }
    }
}

// Packs a read-buttons request for every channel.
GAME_FUNC(main_1050, 800305F4, 0x258) {
    for (uint32_t i = 0; i < 64; ++i) w8(rdram, kContBuffer + i, 0);
    pack_per_channel(rdram, kContBuffer, 0x04, 0x01);
}

// a0 pattern byte address, a1 status records: unpacks the status answers.
GAME_FUNC(main_1050, 8003084C, 0xB4) { unpack_status(rdram, kContBuffer, U32(ctx->r4), U32(ctx->r5)); }

// Packs a status-type request with command a0 for every channel.
GAME_FUNC(main_1050, 80030900, 0xC0) {
    const uint8_t command = uint8_t(ctx->r4);
    for (uint32_t i = 0; i < 64; ++i) w8(rdram, kContBuffer + i, 0);
    pack_per_channel(rdram, kContBuffer, 0x03, command);
}

// Controller count: the low byte of a0 when below 5, else 4; the held request
// is invalidated.
GAME_FUNC(main_1050, 800309C0, 0xC0) {
    const uint8_t count = uint8_t(ctx->r4);
    take_lock(rdram, ctx);
    w8(rdram, kControllerCount, count < 5 ? count : 4);
    w8(rdram, kLastCommand, kLastNone);
    release_lock(rdram, ctx);
    ctx->r2 = 0;
}

// ---- controller-pak blocks ------------------------------------------------------

// Block read: a0 queue, a1 channel, a2 block, a3 destination; v0 0, 1, 2 or 4.
GAME_FUNC(main_1050, 80036D40, 0x1F0) { pak_block_transfer(rdram, ctx, false); }

// Block write: as the read with a3 the source and stack word 16 the force
// flag; blocks 1-6 (the id area) are written only when forced.
GAME_FUNC(main_1050, 80036F30, 0x204) {
    const uint32_t block = U32(ctx->r6) & 0xFFFF;
    if (block < 7 && block != 0 && stack_arg_in(rdram, ctx, 0) != 1) {
        ctx->r2 = 0;
        return;
    }
    pak_block_transfer(rdram, ctx, true);
}

// Channel status: a0 queue, a1 channel; v0 1 no answer or no pak, 2 a new
// pak, 4 address checksum error, else 0. Invalidates the inode cache; takes
// no lock of its own.
GAME_FUNC(main_1050, 80036030, 0xF0) {
    const uint32_t queue = U32(ctx->r4);
    const uint32_t channel = U32(ctx->r5);
    Frame frame(ctx, 40);
    const uint32_t record = frame.local(0);
    w8(rdram, kInodeCacheBank, kInodeCacheNone);
    set_args(ctx, channel, 0);
    GAME_CALL(80036120);
    exchange(rdram, ctx, kPakBuffer, queue);
    set_args(ctx, channel, record);
    GAME_CALL(800361B4);
    int32_t result;
    const uint8_t status = r8(rdram, record + 2);
    if (r8(rdram, record + 3) != 0) {
        result = kPakNoPak;
    } else if ((status & 3) == 3) {
        result = kPakNewPak;
    } else if ((status & 1) == 0) {
        result = kPakNoPak;
    } else if ((status & 4) != 0) {
        result = kPakFailing;
    } else {
        result = kPakOk;
    }
    ctx->r2 = result;
}

// Packs a one-channel status request: a0 channel, a1 command.
GAME_FUNC(main_1050, 80036120, 0x94) {
    const uint32_t channel = U32(ctx->r4);
    const uint8_t command = uint8_t(ctx->r5);
    w8(rdram, kLastCommand, kLastNone);
    w32(rdram, kPakBuffer + kBufferStatusOffset, 1);
    for (uint32_t i = 0; i < channel; ++i) w8(rdram, kPakBuffer + i, 0x00);
    const uint8_t request[7] = {0x01, 0x03, command, 0xFF, 0xFF, 0xFF, 0xFE};
    for (uint32_t i = 0; i < 7; ++i) w8(rdram, kPakBuffer + channel + i, request[i]);
}

// Unpacks the one-channel answer: a0 channel, a1 status record.
GAME_FUNC(main_1050, 800361B4, 0x8C) {
    const uint32_t answer = kPakBuffer + U32(ctx->r4);
    const uint32_t rec = U32(ctx->r5);
    const uint8_t error = error_of(r8(rdram, answer + 1));
    w8(rdram, rec + 3, error);
    if (error == 0) {
        w16(rdram, rec, uint16_t(r8(rdram, answer + 4) << 8 | r8(rdram, answer + 3)));
        w8(rdram, rec + 2, r8(rdram, answer + 5));
    }
}

// Bank select: a0 pak record, a1 bank. Writes the bank number to block 0x400
// and remembers it as the record's active bank when that succeeds.
GAME_FUNC(main_1050, 80036240, 0x70) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint8_t bank = uint8_t(ctx->r5);
    Frame frame(ctx, 64);
    const uint32_t buffer = frame.local(0);
    fill(rdram, buffer, kBlockSize, bank);
    const int32_t result = write_block(rdram, ctx, frame, rec, kBankSelectBlock, buffer);
    if (result == 0) w8(rdram, rec.addr + kPakActiveBank, bank);
    ctx->r2 = result;
}

// Pak presence: a0 queue, a1 pattern byte. Asks every channel's status up to
// three times while some channel lacks the address-error bit; the pattern
// gets bit c for every channel that answers and holds a pak.
GAME_FUNC(main_1050, 80035810, 0x17C) {
    const uint32_t queue = U32(ctx->r4);
    const uint32_t pattern_addr = U32(ctx->r5);
    Frame frame(ctx, 56);
    const uint32_t records = frame.local(0);
    const uint32_t answered = frame.local(16);
    // Channels that do not answer keep what the records held: start from zero.
    fill(rdram, records, 16, 0);
    take_lock(rdram, ctx);
    for (int passes = 3;;) {
        set_args(ctx, 0);
        GAME_CALL(8003598C);
        exchange(rdram, ctx, kPakBuffer, queue);
        set_args(ctx, answered, records);
        GAME_CALL(80035A30);
        const uint32_t n = controller_count(rdram);
        uint32_t c = 0;
        while (c < n && (r8(rdram, records + kStatusRecordSize * c + 2) & 4) != 0) ++c;
        if (c == n) break;
        if (--passes < 1) break;
    }
    uint8_t pattern = 0;
    for (uint32_t c = 0; c < controller_count(rdram); ++c) {
        const uint32_t rec = records + kStatusRecordSize * c;
        if (r8(rdram, rec + 3) == 0 && (r8(rdram, rec + 2) & 1) != 0) pattern |= uint8_t(1u << c);
    }
    release_lock(rdram, ctx);
    w8(rdram, pattern_addr, pattern);
    ctx->r2 = 0;
}

// Packs a status request with command a0 for every channel into the pak
// buffer (not cleared first).
GAME_FUNC(main_1050, 8003598C, 0xA4) {
    const uint8_t command = uint8_t(ctx->r4);
    w8(rdram, kLastCommand, command);
    pack_per_channel(rdram, kPakBuffer, 0x03, command);
}

// Unpacks those answers: a0 pattern byte, a1 status records.
GAME_FUNC(main_1050, 80035A30, 0xC0) { unpack_status(rdram, kPakBuffer, U32(ctx->r4), U32(ctx->r5)); }

// ---- rumble ---------------------------------------------------------------------

// Probe: a0 queue, a1 pak record, a2 channel. Recognises a rumble pak by the
// bank-select block reading back 0x80 (and not 0xFE), then builds the
// channel's motor block; v0 0, 11 not a rumble pak, or a transfer failure.
GAME_FUNC(main_1050, 800347D4, 0x24C) {
    const uint32_t queue = U32(ctx->r4);
    const PakRecord rec{rdram, U32(ctx->r5)};
    const uint32_t channel = U32(ctx->r6);
    Frame frame(ctx, 72);
    const uint32_t buffer = frame.local(0);
    w32(rdram, rec.addr + kPakQueue, queue);
    w32(rdram, rec.addr + kPakChannelWord, channel);
    w8(rdram, rec.addr + kPakActiveBank, 0xFF);
    rec.set_status(0);

    int32_t r = select_bank(rdram, ctx, rec, 0xFE);
    if (r == kPakNewPak) r = select_bank(rdram, ctx, rec, 0x80);
    if (r != 0) {
        ctx->r2 = r;
        return;
    }
    // A new pak showing up during the probe counts as a failing one.
    auto read_select_block = [&]() {
        int32_t result = read_block(rdram, ctx, rec, kBankSelectBlock, buffer);
        return result == kPakNewPak ? int32_t(kPakFailing) : result;
    };
    r = read_select_block();
    if (r != 0) {
        ctx->r2 = r;
        return;
    }
    if (r8(rdram, buffer + kBlockSize - 1) == 0xFE) {
        ctx->r2 = kPakWrongDevice;
        return;
    }
    r = select_bank(rdram, ctx, rec, 0x80);
    if (r == kPakNewPak) r = kPakFailing;
    if (r == 0) r = read_select_block();
    if (r != 0) {
        ctx->r2 = r;
        return;
    }
    if (r8(rdram, buffer + kBlockSize - 1) != 0x80) {
        ctx->r2 = kPakWrongDevice;
        return;
    }

    const uint32_t block = kMotorBlocks + 64 * channel;
    for (uint32_t i = 0; i < channel; ++i) w8(rdram, block + i, 0x00);
    const uint32_t request = block + channel;
    w8(rdram, request + 0, 0xFF);
    w8(rdram, request + 1, 0x23);
    w8(rdram, request + kRxByte, 0x01);
    w8(rdram, request + 3, 0x03);
    put_block_address(rdram, ctx, request, kMotorBlock);
    w8(rdram, request + kEnd, 0xFE);
    rec.set_status(kFlagMotorReady);
    ctx->r2 = 0;
}

// Switch: a0 pak record, a1 0 = off, else on (its low byte is sent 32
// times). v0 0, 5 not probed, the raw error bits, or 4 for a wrong answer.
GAME_FUNC(main_1050, 80034690, 0x144) {
    const PakRecord rec{rdram, U32(ctx->r4)};
    const uint32_t on = U32(ctx->r5);
    if ((rec.status() & kFlagMotorReady) == 0) {
        ctx->r2 = kPakInvalid;
        return;
    }
    take_lock(rdram, ctx);
    const uint32_t channel = rec.channel();
    const uint32_t block = kMotorBlocks + 64 * channel;
    const uint32_t request = block + channel;
    w32(rdram, block + kBufferStatusOffset, 1);
    fill(rdram, request + kData, kBlockSize, uint8_t(on));
    w8(rdram, kLastCommand, kLastNone);
    exchange(rdram, ctx, block, rec.queue());
    int32_t result = r8(rdram, request + kRxByte) & 0xC0;
    if (result == 0) {
        // The data checksum of 32 bytes of 0x01, or of 32 zero bytes.
        const uint8_t expected = on != 0 ? 0xEB : 0x00;
        if (r8(rdram, request + kDataSum) != expected) result = kPakFailing;
    }
    release_lock(rdram, ctx);
    ctx->r2 = result;
}

// ---- interface-register and video-interface routines -----------------------------

// Serial-interface register read and write (no caller): the registers lie
// outside guest memory.
HARDWARE_REGISTER_ROUTINE(800385D0, 0x50)
HARDWARE_REGISTER_ROUTINE(80038620, 0x130)

// The timer compare write (the count register is the runtime's) and two
// routines nothing calls.
GAME_FUNC(main_1050, 80038490, 0x10) {}
GAME_FUNC(main_1050, 80038750, 0x60) {}
GAME_FUNC(main_1050, 800387B0, 0x50) {}

// Video-interface context set-up (no caller): the two contexts in guest
// memory, then the context swap. The console routine also waits on and writes
// the interface's registers, which lie outside guest memory.
GAME_FUNC(main_1050, 80038800, 0x110) {
    static std::atomic<bool> said{false};
    constexpr uint32_t kContexts = 0x800499D0;
    constexpr uint32_t kCurrent = 0x80049A30;
    constexpr uint32_t kNext = 0x80049A34;
    for (uint32_t i = 0; i < 96; ++i) w8(rdram, kContexts + i, 0);
    const uint32_t current = kContexts;
    const uint32_t next = kContexts + 48;
    w32(rdram, kCurrent, current);
    w32(rdram, kNext, next);
    for (uint32_t c : {current, next}) {
        w16(rdram, c + 2, 1);
        w32(rdram, c + 4, 0x80000000);
    }
    const uint32_t tv_type = r32(rdram, 0x80000300);
    const uint32_t mode = tv_type == 0 ? 0x80049A90 : tv_type == 2 ? 0x80049AE0 : 0x80049A40;
    w32(rdram, next + 8, mode);
    w16(rdram, next, 0x20);
    w32(rdram, next + 12, r32(rdram, mode + 4));
    ::game_code::hardware_routine_reached(said, "func_80038800");
    GAME_CALL(80033F60);
}

// The current video-interface context.
GAME_FUNC(main_1050, 80038910, 0x10) { ctx->r2 = S32(r32(rdram, 0x80049A30)); }
