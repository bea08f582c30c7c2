// The bit-field stream (fields of any width packed least significant bit
// first into a byte buffer, and read back) and the set-up of a three-segment
// level curve from a seven-byte envelope entry.
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

namespace {

// Stream record: buffer address, size, bit position, byte offset.
constexpr uint32_t kBuffer = 0, kSize = 4, kBit = 5, kOffset = 6;

// Writing leaves eight more than the bits left in v0.
int32_t bits_left_plus_eight(const uint8_t* rdram, uint32_t record) {
    return (int32_t(u8(rdram, record + kSize)) - int32_t(u16(rdram, record + kOffset))) * 8 -
           int32_t(u8(rdram, record + kBit)) + 8;
}

void advance(uint8_t* rdram, uint32_t record, uint32_t n) {
    const uint32_t p = u8(rdram, record + kBit);
    put16(rdram, record + kOffset, uint16_t(u16(rdram, record + kOffset) + ((n + p) >> 3)));
    put8(rdram, record + kBit, uint8_t((n + p) & 7));
}

// Envelope record fields.
constexpr uint32_t kSlope1 = 0x58, kSlope2 = 0x5C, kFinalRate = 0x60, kStepQuotient = 0x64;
constexpr uint32_t kTable = 0x74, kEntries = 0x18;
constexpr uint32_t kStepBase = 0xBF, kStartLevel = 0xC0, kTarget1 = 0xC1, kTarget2 = 0xC2;
constexpr uint32_t kDuration1 = 0xC6, kDuration2 = 0xC7, kFinalDuration = 0xC8;
constexpr uint32_t kDurationScale = 0x8004AC90; // double

// Slope from `from` to `to` over `duration` steps: the difference as a
// single, times the double scale / duration, back to single.
float slope(int32_t from, int32_t to, double scale, uint8_t duration) {
    return float(double(float(to - from)) * (scale / double(duration)));
}

} // namespace

// a0 record, a1 buffer, a2 size: a fresh stream; the buffer is not touched.
GAME_FUNC(main_1050, 80022EF0, 0x14) {
    const uint32_t record = U32(ctx->r4);
    put32(rdram, record + kBuffer, U32(ctx->r5));
    put8(rdram, record + kSize, uint8_t(U32(ctx->r6)));
    put16(rdram, record + kOffset, 0);
    put8(rdram, record + kBit, 0);
}

// a0 record, a1 value, a2 width: ORs the value in at the current position.
// Bits above the width are not masked off, so the buffer starts zeroed and
// values fit. v0 = bits left + 8, or -1 (nothing written) when the field
// would end past the buffer.
GAME_FUNC(main_1050, 80022F04, 0xB4) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t value = U32(ctx->r5), n = U32(ctx->r6);
    if (n != 0) {
        const uint32_t p = u8(rdram, record + kBit), o = u16(rdram, record + kOffset);
        const uint32_t touched = (n + p + 7) >> 3;
        if (o + touched > u8(rdram, record + kSize)) {
            ctx->r2 = -1;
            return;
        }
        const uint32_t buffer = u32(rdram, record + kBuffer);
        uint32_t v = value << p;
        for (uint32_t i = 0; i < touched; ++i) {
            put8(rdram, buffer + o + i, uint8_t(u8(rdram, buffer + o + i) | (v & 0xFF)));
            v >>= 8;
        }
        advance(rdram, record, n);
    }
    ctx->r2 = S32(uint32_t(bits_left_plus_eight(rdram, record)));
}

// a0 record, a1 width: the next field (0 for width 0). Only 32 bits are
// assembled, so wide fields at a nonzero bit position lose their top bits,
// and width 32 reads 0.
GAME_FUNC(main_1050, 80022FB8, 0x98) {
    const uint32_t record = U32(ctx->r4), n = U32(ctx->r5);
    if (n == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t p = u8(rdram, record + kBit), o = u16(rdram, record + kOffset);
    const uint32_t at = u32(rdram, record + kBuffer) + o;
    const uint32_t touched = (n + p + 7) >> 3;
    uint32_t acc = 0;
    for (uint32_t i = 0; i < touched; ++i) acc |= uint32_t(u8(rdram, at + i)) << (8 * (i % 4));
    const uint32_t value = (acc >> p) & ~(0xFFFFFFFFu << (n & 31));
    advance(rdram, record, n);
    ctx->r2 = S32(value);
}

// a0 record, a1 command stream at an entry number (one byte, or two when the
// first has bit 7): the levels, durations and slopes of the numbered entry
// into the record; v0 = a1 = the address behind the number. A zero duration
// gives an infinite slope or rate.
GAME_FUNC(main_1050, 80023470, 0x220) {
    const uint32_t record = U32(ctx->r4);
    uint32_t stream = U32(ctx->r5);
    const uint32_t b = u8(rdram, stream);
    uint32_t n;
    if (b & 0x80) {
        n = ((b & 0x7F) << 8) | u8(rdram, stream + 1);
        stream += 2;
    } else {
        n = b;
        stream += 1;
    }
    const uint32_t e = u32(rdram, u32(rdram, record + kTable) + kEntries) + 7 * n;
    uint8_t base = u8(rdram, e);
    if (base == 0) base = 1;
    put8(rdram, record + kStepBase, base);
    put32(rdram, record + kStepQuotient, uint16_t(1024 / base));
    put8(rdram, record + kStartLevel, u8(rdram, e + 1));

    const double scale = f64(rdram, kDurationScale);
    put8(rdram, record + kDuration1, u8(rdram, e + 2));
    putf(rdram, record + kSlope1, slope(u8(rdram, record + kStartLevel), u8(rdram, e + 3), scale, u8(rdram, e + 2)));
    put8(rdram, record + kTarget1, u8(rdram, e + 3));
    put8(rdram, record + kDuration2, u8(rdram, e + 4));
    putf(rdram, record + kSlope2, slope(u8(rdram, record + kTarget1), u8(rdram, e + 5), scale, u8(rdram, e + 4)));
    put8(rdram, record + kTarget2, u8(rdram, e + 5));
    put8(rdram, record + kFinalDuration, u8(rdram, e + 6));
    putf(rdram, record + kFinalRate, float(scale / double(u8(rdram, e + 6))));
    ctx->r2 = S32(stream);
    ctx->r5 = S32(stream);
}
