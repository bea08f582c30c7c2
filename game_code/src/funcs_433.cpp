// The fan edition's ribbon effect (hack_match), which no game code enters:
// the one-time set-up of its work block with the claim of a buffer range
// from the sound driver's buffer table, the registration of its engine
// objects, and its arithmetic (random numbers, float to fixed point, integer
// to float, integer square root) in integer operations as the effect does
// them. s7 holds the work block throughout.
#include <algorithm>
#include <cstdlib>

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

// The float bits of v: exact below 2^24, bits below the mantissa dropped
// above.
uint32_t float_bits(int32_t v) {
    if (v == 0) return 0;
    const uint32_t sign = v < 0 ? 0x80000000u : 0u;
    const uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    uint32_t b = 31;
    while (!(m >> b)) --b;
    return sign | (127 + b) << 23 | ((b < 24 ? m << (23 - b) : m >> (b - 23)) & 0x7FFFFF);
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
GAME_FUNC(hack_match, 801BC34C, 0x14) { ctx->r2 = S32(float_bits(int32_t(U32(ctx->r4)))); }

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

// ---- the frame step ------------------------------------------------------------------------

GAME_DECL(801BBB9C);
GAME_DECL(801BBCFC);
GAME_DECL(801BC2E0);

namespace {

constexpr uint32_t kLastFrame = 0x1408, kViewX = 0x1418, kViewZ = 0x141C, kTargetX = 0x1428, kTargetZ = 0x142C;
constexpr uint32_t kPoints = 0x1440, kPartTemplate = 0x1084, kRibbons = 0x1700, kRibbonSize = 64;
constexpr uint32_t kMaxRibbons = 40, kPointCount = 17, kCounterStop = 30000;
constexpr uint32_t kModeWord = 0x80118AA0, kParticipants = 0x80118EA4, kParticipantSize = 788;
constexpr uint32_t kMatrix = 0x80056F78;
constexpr int32_t kLaunchMode = -11, kLaunchState = 226;

// Claimed buffer layout.
constexpr uint32_t kCombinedObject = 0x3980, kVertexArea = 0x3A38, kPartLists = 0x8F38;
constexpr uint32_t kFrameListA = 0xA0B8, kFrameListB = 0xB9C8, kRibbonVertices = 544, kPartList = 56;
constexpr uint32_t kObjectList = 0x34, kObjectX = 0x0C;

constexpr uint32_t kDl = 0xDE000000, kEndDl = 0xDF000000, kVtx = 0x0100A014;

uint32_t physical(uint32_t a) { return a - 0x80000000u; }
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

int32_t fixed(uint8_t* rdram, zarnet_context* ctx, uint32_t bits, uint32_t fraction) {
    ctx->r4 = S32(bits);
    ctx->r5 = S32(fraction);
    func_801BC2E0(rdram, ctx);
    return int32_t(U32(ctx->r2));
}

// True when point (x, y, z) is in view of the main segment's matrix, taken
// element by element as fixed point with 8 fraction bits.
bool in_view(uint8_t* rdram, zarnet_context* ctx, int32_t x, int32_t y, int32_t z) {
    const int32_t p[4] = {x, y, z, 1};
    int32_t col[3] = {0, 0, 0};
    const uint32_t cols[3] = {0, 1, 3};
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 4; ++r)
            col[c] += mul(fixed(rdram, ctx, u32(rdram, kMatrix + 16 * r + 4 * cols[c]), 8), p[r]);
    const int32_t w = col[2];
    return w >= 0x9601 && std::abs(col[0]) < w && std::abs(col[1]) < w;
}

void put_position(uint8_t* rdram, uint32_t object, int32_t x, int32_t y, int32_t z) {
    put32(rdram, object + kObjectX, float_bits(x));
    put32(rdram, object + kObjectX + 4, float_bits(y));
    put32(rdram, object + kObjectX + 8, float_bits(z));
}

// One ribbon's 17 points and 34 vertices, then its four parts: display
// lists of their own, or appended to the frame list at `at`; returns where
// the frame list goes on.
uint32_t draw_ribbon(uint8_t* rdram, uint32_t o, uint32_t a, uint32_t i, int32_t elapsed, uint32_t at) {
    const uint32_t r = o + kRibbons + kRibbonSize * i;
    const uint32_t vertices = a + kVertexArea + kRibbonVertices * i;
    const int32_t sx = s32(rdram, r), sy = s32(rdram, r + 4), sz = s32(rdram, r + 8);
    const int32_t ex = s32(rdram, r + 12), ey = s32(rdram, r + 16), ez = s32(rdram, r + 20);
    const int32_t arc = s32(rdram, r + 0x18), flight = s32(rdram, r + 0x1C);
    // A flight time of 0 would divide by zero: such a ribbon is at its end.
    const int32_t head = flight > 0 ? std::min(mul(elapsed, 256) / flight, 256) : 256;
    const int32_t over = elapsed - flight;
    int32_t settle;
    if (over < 1) settle = 0;
    else if (over < 71) {
        const int32_t s = 256 - (mul(over, 118) >> 5);
        settle = 256 - (mul(s, s) >> 8);
    } else settle = 256;
    const int32_t near = s32(rdram, r + 0x3C);
    const int32_t xm = sx + (mul(ex - sx, near) >> 8), zm = sz + (mul(ez - sz, near) >> 8);
    const int32_t side = mul(xm, s32(rdram, o + kViewX)) + mul(zm, s32(rdram, o + kViewZ));
    const int32_t crossing = side < 1 ? s32(rdram, r + 0x38) : near;
    const int32_t tail = mul(crossing, settle) >> 8;
    const int32_t wx = s32(rdram, r + 0x28), wz = s32(rdram, r + 0x2C);
    for (uint32_t j = 0; j < kPointCount; ++j) {
        const int32_t f = tail + (mul(head - tail, int32_t(j)) >> 4);
        const int32_t x = sx + (mul(ex - sx, f) >> 8), z = sz + (mul(ez - sz, f) >> 8);
        int32_t y = sy + (mul(ey - sy, f) >> 8);
        y += mul(mul(f, 256 - f) >> 6, arc) >> 8;
        const int32_t m = std::max(std::abs(x), std::abs(z));
        const int32_t floor = m < 230 ? ey : m < 330 ? ey - mul(ey - 2, m - 230) / 100 : 2;
        y += mul(floor - y, settle) >> 8;
        if (y < floor) y = floor;
        const uint32_t p = o + kPoints + 12 * j;
        put32(rdram, p, uint32_t(x));
        put32(rdram, p + 4, uint32_t(y));
        put32(rdram, p + 8, uint32_t(z));
        const uint32_t v = vertices + 32 * j;
        const int32_t xs[2] = {x + wx, x - wx}, zs[2] = {z + wz, z - wz};
        for (uint32_t n = 0; n < 2; ++n) {
            put16(rdram, v + 16 * n, uint16_t(xs[n]));
            put16(rdram, v + 16 * n + 2, uint16_t(y));
            put16(rdram, v + 16 * n + 4, uint16_t(zs[n]));
            put16(rdram, v + 16 * n + 6, 0);
            put32(rdram, v + 16 * n + 8, 0);
            put32(rdram, v + 16 * n + 12, u32(rdram, r + 0x30 + 4 * n));
        }
    }
    const bool combined = u32(rdram, o + kCombined) != 0;
    for (uint32_t p = 0; p < 4; ++p) {
        uint32_t out = at;
        if (!combined) {
            const uint32_t k = 4 * i + p;
            out = a + kPartLists + kPartList * k;
            put32(rdram, a + kObjectSize * k + kObjectList, out);
            const uint32_t point = o + kPoints + 12 * (4 * p + 2);
            put_position(rdram, a + kObjectSize * k, s32(rdram, point), s32(rdram, point + 4), s32(rdram, point + 8));
            put32(rdram, out, kDl);
            put32(rdram, out + 4, physical(o + kSetUpList));
            out += 8;
        }
        put32(rdram, out, kVtx);
        put32(rdram, out + 4, physical(vertices + 128 * p));
        for (uint32_t w = 0; w < 8; ++w) put32(rdram, out + 8 + 4 * w, u32(rdram, o + kPartTemplate + 4 * w));
        out += 40;
        if (!combined) {
            put32(rdram, out, kEndDl);
            put32(rdram, out + 4, 0);
        } else {
            at = out;
        }
    }
    return at;
}

} // namespace

// One frame of the ribbon effect for the work block a0; a repeated call in
// the same game frame does nothing, and without a claimed buffer nothing is
// drawn.
GAME_FUNC(hack_match, 801BB3A0, 0x58) {
    const uint32_t o = U32(ctx->r4);
    const uint32_t frame = u32(rdram, kFrameWord);
    if (frame == u32(rdram, o + kLastFrame)) return;
    put32(rdram, o + kLastFrame, frame);
    const uint32_t saved_s7 = U32(ctx->r23);
    ctx->r23 = S32(o);
    if (u32(rdram, o + kMarker) != kMarkerWord) func_801BBB9C(rdram, ctx);
    const uint32_t a = u32(rdram, o + kBuffer);
    if (s32(rdram, kModeWord) == kLaunchMode && a != 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t rec = u32(rdram, kParticipants) + kParticipantSize * i;
            if (u16(rdram, rec + 0x264) == 0xFFFF) continue;
            if (s16(rdram, rec + 0x2FC) == kLaunchState && u8(rdram, o + kLaunched + i) == 0) {
                put8(rdram, o + kLaunched + i, 1);
                ctx->r4 = S32(rec);
                GAME_CALL(801BBCFC);
            }
        }
    }
    put32(rdram, o + kViewX, uint32_t(fixed(rdram, ctx, u32(rdram, 0x80056F84), 10)));
    put32(rdram, o + kViewZ, uint32_t(fixed(rdram, ctx, u32(rdram, 0x80056FA4), 10)));
    if (a == 0) {
        ctx->r23 = S32(saved_s7);
        return;
    }
    const uint32_t toggle = u32(rdram, o + kToggle);
    put32(rdram, o + kToggle, toggle == 0 ? 1 : 0);
    const uint32_t list = a + (toggle == 0 ? kFrameListB : kFrameListA);
    put32(rdram, list, kDl);
    put32(rdram, list + 4, physical(o + kSetUpList));
    uint32_t at = list + 8;
    const uint32_t count = std::min(u32(rdram, o + kCount), kMaxRibbons);
    for (uint32_t i = 0; i < count; ++i) {
        if (u8(rdram, o + kHidden + i) != 0) continue;
        const uint32_t r = o + kRibbons + kRibbonSize * i;
        int32_t counter = s32(rdram, r + 0x24);
        if (counter != int32_t(kCounterStop)) put32(rdram, r + 0x24, uint32_t(++counter));
        const int32_t elapsed = counter - s32(rdram, r + 0x20);
        if (elapsed < 0) continue;
        at = draw_ribbon(rdram, o, a, i, elapsed, at);
    }
    put32(rdram, at, kEndDl);
    put32(rdram, at + 4, 0);
    if (u32(rdram, o + kCombined) != 0) {
        const uint32_t object = a + kCombinedObject;
        put32(rdram, object + kObjectList, list);
        const int32_t y = s32(rdram, o + kRibbons + 16);
        if (in_view(rdram, ctx, 0, y, 0)) put_position(rdram, object, 0, y, 0);
        else put_position(rdram, object, s32(rdram, o + kTargetX), y, s32(rdram, o + kTargetZ));
    }
    ctx->r23 = S32(saved_s7);
}
