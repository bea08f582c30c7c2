// The field-block codec (a 57-byte record of small byte fields packed into
// 21 bytes with the bit-field stream, and unpacked again) and the copy of one
// slot's 64-byte colour block.
#include <array>
#include <utility>

#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

GAME_DECL(80022EF0); // bit stream: open
GAME_DECL(80022F04); // bit stream: append
GAME_DECL(80022FB8); // bit stream: read
GAME_DECL(80032540); // memory clear

namespace {

using Field = std::pair<uint32_t, uint32_t>; // offset in the field block, bit count

constexpr uint32_t kPackedSize = 21;
// Offsets 2 and 40 travel with width 0: the writer stores nothing, the
// reader gives back 0.
constexpr std::array<Field, 32> kCommon{{
    {0, 4},  {1, 2},  {2, 0},  {3, 7},  {4, 5},  {5, 5},  {6, 6},  {7, 5},  {8, 5},  {30, 3}, {31, 5},
    {32, 5}, {33, 2}, {34, 5}, {36, 2}, {37, 5}, {39, 4}, {40, 0}, {42, 4}, {43, 5}, {45, 4}, {46, 5},
    {48, 4}, {49, 5}, {51, 6}, {52, 5}, {53, 5}, {54, 5}, {55, 5}, {56, 5}, {10, 3}, {11, 1},
}};
constexpr uint32_t kTailSwitch = 11;
// Byte 11 set: bytes 9 and 18 travel together as 18 + 5 * 9 in four bits.
constexpr uint32_t kPairLow = 18, kPairHigh = 9, kPairBits = 4;
constexpr std::array<Field, 7> kTailSet{{{15, 2}, {12, 5}, {21, 5}, {19, 5}, {20, 5}, {22, 5}, {23, 5}}};
constexpr std::array<Field, 7> kTailClear{{{9, 3}, {15, 4}, {12, 7}, {18, 7}, {21, 5}, {24, 5}, {27, 5}}};

// Both codec routines keep their stream record in a 40-byte frame.
constexpr uint32_t kCodecFrame = 40, kStreamRecord = 16, kSavedS0 = 0x18, kSavedS1 = 0x1C, kSavedRa = 0x20;

uint32_t enter_codec(zarnet_context* ctx, uint8_t* rdram) {
    const uint32_t frame = push_frame(ctx, kCodecFrame);
    put32(rdram, frame + kSavedS0, U32(ctx->r16));
    put32(rdram, frame + kSavedS1, U32(ctx->r17));
    put32(rdram, frame + kSavedRa, U32(ctx->r31));
    return frame;
}

void leave_codec(zarnet_context* ctx, uint8_t* rdram, uint32_t frame) {
    ctx->r31 = S32(u32(rdram, frame + kSavedRa));
    pop_frame(ctx, kCodecFrame);
}

// The colour blocks, one of 64 bytes per index.
constexpr uint32_t kColourBlocks = 0x800804F0, kBlockSize = 64;

} // namespace

// a0 index (low 16 bits, signed), a1 destination: copies that 64-byte block.
// The destination need not be word-aligned; bytes land unchanged either way.
GAME_FUNC(main_1050, 8001C37C, 0xB0) {
    const int32_t index = int16_t(U32(ctx->r4) & 0xFFFF);
    const uint32_t from = kColourBlocks + uint32_t(index) * kBlockSize, to = U32(ctx->r5);
    for (uint32_t i = 0; i < kBlockSize; ++i) put8(rdram, to + i, u8(rdram, from + i));
}

// a0 packed destination (21 bytes), a1 field block: clears the destination
// and appends the fields. Values go in as signed bytes and are not masked to
// their width, so a value too wide for its field spills into the next one.
GAME_FUNC(main_1050, 8001C42C, 0x344) {
    const uint32_t packed = U32(ctx->r4), block = U32(ctx->r5);
    const uint32_t frame = enter_codec(ctx, rdram);
    const uint32_t record = frame + kStreamRecord;
    args(ctx, record, packed, kPackedSize);
    GAME_CALL(80022EF0);
    args(ctx, packed, kPackedSize);
    GAME_CALL(80032540);
    auto append = [&](int32_t value, uint32_t bits) {
        args(ctx, record, uint32_t(value), bits);
        GAME_CALL(80022F04);
    };
    for (const auto& [offset, bits] : kCommon) append(s8(rdram, block + offset), bits);
    if (s8(rdram, block + kTailSwitch) != 0) {
        append(s8(rdram, block + kPairLow) + 5 * s8(rdram, block + kPairHigh), kPairBits);
        for (const auto& [offset, bits] : kTailSet) append(s8(rdram, block + offset), bits);
    } else {
        for (const auto& [offset, bits] : kTailClear) append(s8(rdram, block + offset), bits);
    }
    leave_codec(ctx, rdram, frame);
}

// a0 packed source (21 bytes), a1 field block: reads the fields back into
// their bytes; untransported bytes are left alone.
GAME_FUNC(main_1050, 8001C770, 0x360) {
    const uint32_t packed = U32(ctx->r4), block = U32(ctx->r5);
    const uint32_t frame = enter_codec(ctx, rdram);
    const uint32_t record = frame + kStreamRecord;
    args(ctx, record, packed, kPackedSize);
    GAME_CALL(80022EF0);
    auto read = [&](uint32_t bits) {
        args(ctx, record, bits);
        GAME_CALL(80022FB8);
        return U32(ctx->r2);
    };
    for (const auto& [offset, bits] : kCommon) put8(rdram, block + offset, uint8_t(read(bits)));
    if (s8(rdram, block + kTailSwitch) != 0) {
        const uint32_t pair = read(kPairBits);
        for (const auto& [offset, bits] : kTailSet) put8(rdram, block + offset, uint8_t(read(bits)));
        put8(rdram, block + kPairHigh, uint8_t(pair / 5));
        put8(rdram, block + kPairLow, uint8_t(pair % 5));
    } else {
        for (const auto& [offset, bits] : kTailClear) put8(rdram, block + offset, uint8_t(read(bits)));
    }
    leave_codec(ctx, rdram, frame);
}
