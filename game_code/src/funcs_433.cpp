// The fan edition's ribbon effect (hack_match), which no game code enters:
// the one-time set-up of its work block with the claim of a buffer range
// from the sound driver's buffer table, the registration of its engine
// objects, and its arithmetic (random numbers, float to fixed point, integer
// to float, integer square root) in integer operations as the effect does
// them. s7 holds the work block throughout.
#include "guest.hpp"
#include "game_code/game_functions.h"

using namespace game_code::guest;

namespace {

constexpr uint32_t kMarker = 0x1400, kSeed = 0x1404, kToggle = 0x140C, kCount = 0x1410, kLaunched = 0x1414;
constexpr uint32_t kBuffer = 0x1420, kCombined = 0x1430, kLaunches = 0x1434, kHidden = 0x1510;
constexpr uint32_t kTransform = 0x1580, kSetUpTemplate = 0x10A4, kSetUpList = 0x1680, kEmptyList = 0x16C0;
constexpr uint32_t kMarkerWord = 0x58554C54;
constexpr uint32_t kFrameWord = 0x8009C198;

// The sound driver's buffer table: 20-byte entries, link +4, tag +0xC,
// buffer address +0x10; a chain of entries from kChainHead.
constexpr uint32_t kBufferTable = 0x8008DF28, kBufferEntries = 0x8008DF34, kChainHead = 0x8008DF20;
constexpr uint32_t kEntrySize = 20, kLink = 4, kTag = 0xC, kAddress = 0x10;
constexpr uint32_t kFirstEntry = 96, kLastEntry = 255, kClaimSize = 61056, kMaxChain = 300;

constexpr uint32_t kNodeTable = 0x80055A00, kNodeCount = 0x80056362;
constexpr uint32_t kObjectSize = 184;

// The buffer range of entries 96-255 when it can be had: claimed before, or
// free to cut off the chain now. 0 when not.
uint32_t claim(uint8_t* rdram) {
    const uint32_t table = u32(rdram, kBufferTable);
    if (table == 0 || u32(rdram, kBufferEntries) != 384) return 0;
    const uint32_t first = table + kEntrySize * kFirstEntry, last = table + kEntrySize * kLastEntry;
    if (u32(rdram, last + kAddress) - u32(rdram, first + kAddress) != kClaimSize) return 0;
    if (u32(rdram, last + kLink) != 0) return 0;
    if (u32(rdram, first + kTag) == kMarkerWord) return u32(rdram, first + kAddress);
    const uint32_t before = first - kEntrySize;
    if (u32(rdram, before + kLink) != first) return 0;
    // An empty chain has nothing to walk; the range stays unclaimed.
    uint32_t entry = u32(rdram, kChainHead);
    for (uint32_t n = 0; n < kMaxChain && entry != 0 && entry < first; ++n) {
        const uint32_t next = u32(rdram, entry + kLink);
        if (next == 0) {
            put32(rdram, before + kLink, 0);
            put32(rdram, first + kTag, kMarkerWord);
            return u32(rdram, first + kAddress);
        }
        entry = next;
    }
    return 0;
}

} // namespace

// The one-time set-up of the work block: marker, seed from the frame word,
// no ribbons, the transform block, the set-up and empty lists, and the
// buffer claim.
GAME_FUNC(hack_match, 801BBB9C, 0x4C) {
    const uint32_t o = U32(ctx->r23);
    put32(rdram, o + kMarker, kMarkerWord);
    put32(rdram, o + kSeed, u32(rdram, kFrameWord));
    put32(rdram, o + kToggle, 0);
    put32(rdram, o + kCount, 0);
    put32(rdram, o + kLaunched, 0);
    put32(rdram, o + kCombined, 0);
    put32(rdram, o + kLaunches, 0);
    for (uint32_t i = 0; i < 40; i += 4) put32(rdram, o + kHidden + i, 0);
    for (uint32_t i = 0; i < 224; i += 4) put32(rdram, o + kTransform + i, 0);
    put32(rdram, o + kTransform + 0x18, 0x04000000);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, o + kTransform + 0x5C + 0x14 * i, 0x3F800000);
    for (uint32_t i = 0; i < 48; i += 4) put32(rdram, o + kSetUpList + i, u32(rdram, o + kSetUpTemplate + i));
    put32(rdram, o + kEmptyList, 0xDF000000);
    put32(rdram, o + kEmptyList + 4, 0);
    put32(rdram, o + kBuffer, claim(rdram));
}

// Registers the engine object a0 in the main segment's node table: cleared,
// drawn as its own object with the block's transform and the empty list.
// v0 = the new node count.
GAME_FUNC(hack_match, 801BBB48, 0x1C) {
    const uint32_t o = U32(ctx->r23), object = U32(ctx->r4);
    for (uint32_t i = 0; i < kObjectSize; i += 4) put32(rdram, object + i, 0);
    put32(rdram, object, 1);
    put32(rdram, object + 4, o + kTransform);
    put32(rdram, object + 0x34, o + kEmptyList);
    const uint16_t n = u16(rdram, kNodeCount);
    put32(rdram, kNodeTable + 4 * uint32_t(n), object);
    put16(rdram, kNodeCount, uint16_t(n + 1));
    ctx->r2 = S32(uint32_t(n) + 1);
}

// v0 = a random number 0 .. a0 - 1 (0 for a0 = 0) from the block's
// generator.
GAME_FUNC(hack_match, 801BC2AC, 0x34) {
    const uint32_t seed_at = U32(ctx->r23) + kSeed;
    const uint32_t seed = u32(rdram, seed_at) * 1103515245u + 12345u;
    put32(rdram, seed_at, seed);
    const uint32_t r = (seed >> 16) & 0x7FFF;
    ctx->r2 = S32(int32_t(r * U32(ctx->r4)) >> 15);
}

// v0 = the float with bits a0 times 2^a1, truncated toward zero; shifts
// take their amount & 31, as the console's do.
GAME_FUNC(hack_match, 801BC2E0, 0x34) {
    const uint32_t bits = U32(ctx->r4);
    if ((bits & 0x7FFFFFFF) == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const int32_t s = int32_t((bits >> 23) & 0xFF) + int32_t(U32(ctx->r5)) - 150;
    uint32_t v;
    if (s >= 0) v = m << (uint32_t(s) & 31);
    else if (-s < 32) v = m >> uint32_t(-s);
    else v = 0;
    ctx->r2 = S32(bits & 0x80000000 ? 0u - v : v);
}

// v0 = the float bits of the signed integer a0, bits below the mantissa
// dropped.
GAME_FUNC(hack_match, 801BC34C, 0x14) {
    const int32_t value = int32_t(U32(ctx->r4));
    if (value == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t sign = value < 0 ? 0x80000000u : 0u;
    const uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    uint32_t b = 31;
    while (!(v >> b)) --b;
    const uint32_t mantissa = (b < 24 ? v << (23 - b) : v >> (b - 23)) & 0x7FFFFF;
    ctx->r2 = S32(sign | (127 + b) << 23 | mantissa);
}

// v0 = the floor of the square root of the unsigned a0, digit by digit.
GAME_FUNC(hack_match, 801BC3D0, 0xC) {
    uint32_t value = U32(ctx->r4), root = 0, bit = 0x40000000;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    ctx->r2 = S32(root);
}
