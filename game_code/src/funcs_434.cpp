// The fan edition's ribbon effect (hack_match): the launch of up to ten
// ribbons at a participant. Each ribbon flies from far out in front of the
// participant, seen from the arena's centre, in an arc over it to a spot
// behind it; its random draws come from the work block's generator in a fixed
// order, so a scripted seed gives one set of ribbons. s7 holds the work block.
#include <algorithm>
#include <cstdlib>

#include "guest.hpp"
#include "game_code/game_functions.h"

using namespace game_code::guest;

GAME_DECL(801BBB48);
GAME_DECL(801BC2AC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC3D0);

namespace {

constexpr uint32_t kCount = 0x1410, kBuffer = 0x1420, kTargetX = 0x1428, kTargetZ = 0x142C;
constexpr uint32_t kCombined = 0x1430, kLaunches = 0x1434, kHidden = 0x1510, kColours = 0x10D4;
constexpr uint32_t kRibbons = 0x1700, kRibbonSize = 64;
constexpr int32_t kMaxRibbons = 40, kMaxSeparate = 20, kPerLaunch = 10, kMaxNodes = 553;

// Participant record: position floats.
constexpr uint32_t kPosX = 0x254, kPosY = 0x258, kPosZ = 0x25C;
// The main segment's matrix elements that give a direction when the
// participant stands at the centre.
constexpr uint32_t kFallbackX = 0x80056F80, kFallbackZ = 0x80056FA0;
constexpr uint32_t kNodeCount = 0x80056362;

// Claimed buffer: four engine objects per ribbon, then the combined one.
constexpr uint32_t kObjectSize = 184, kCombinedObject = 0x3980;

// Ribbon record fields.
enum : uint32_t {
    kStartX = 0x00, kStartY = 0x04, kStartZ = 0x08, kEndX = 0x0C, kEndY = 0x10, kEndZ = 0x14,
    kArc = 0x18, kFlight = 0x1C, kDelay = 0x20, kCounter = 0x24, kHalfX = 0x28, kHalfZ = 0x2C,
    kColourA = 0x30, kColourB = 0x34, kOuterPhase = 0x38, kInnerPhase = 0x3C,
};

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t shl(int32_t a, uint32_t n) { return int32_t(uint32_t(a) << n); }
// The console's signed division; the divisors here are never 0 or -1.
int32_t quotient(int32_t a, int32_t b) { return a / b; }

int32_t call(uint8_t* rdram, zarnet_context* ctx, uint32_t a0, uint32_t a1, TranslatedFunc* f) {
    ctx->r4 = S32(a0);
    ctx->r5 = S32(a1);
    f(rdram, ctx);
    return int32_t(U32(ctx->r2));
}

int32_t random_below(uint8_t* rdram, zarnet_context* ctx, int32_t n) { return call(rdram, ctx, uint32_t(n), 0, func_801BC2AC); }
int32_t fixed(uint8_t* rdram, zarnet_context* ctx, uint32_t bits, uint32_t fraction) {
    return call(rdram, ctx, bits, fraction, func_801BC2E0);
}
int32_t isqrt(uint8_t* rdram, zarnet_context* ctx, int32_t x, int32_t z) {
    return call(rdram, ctx, uint32_t(mul(x, x) + mul(z, z)), 0, func_801BC3D0);
}
void register_object(uint8_t* rdram, zarnet_context* ctx, uint32_t object) {
    ctx->r4 = S32(object);
    GAME_CALL(801BBB48);
}

// The phase (0-256, 8 halvings) at which the straight path from start to end
// enters the square of half-side `side` around the centre.
int32_t entry_phase(int32_t sx, int32_t sz, int32_t ex, int32_t ez, int32_t side) {
    int32_t low = 0, high = 256;
    for (int halving = 0; halving < 8; ++halving) {
        const int32_t t = (low + high) >> 1;
        const int32_t x = sx + (mul(ex - sx, t) >> 8), z = sz + (mul(ez - sz, t) >> 8);
        if (std::max(std::abs(x), std::abs(z)) > side) low = t;
        else high = t;
    }
    return high;
}

} // namespace

// Launches up to ten ribbons at the participant record a0: at most 40 in
// all, 20 while every ribbon is an engine object of its own, none once the
// node table holds 553 entries. From the third launch on the ribbons are
// drawn as one combined object and every second ribbon is dropped.
GAME_FUNC(hack_match, 801BBCFC, 0xC8) {
    const uint32_t o = U32(ctx->r23), record = U32(ctx->r4);
    const uint32_t a = u32(rdram, o + kBuffer);
    // The engine objects live in the claimed buffer: without one there is
    // nothing to launch into (the frame step launches only with a buffer).
    if (a == 0) return;

    const int32_t x = -fixed(rdram, ctx, u32(rdram, record + kPosX), 0);
    const int32_t y = fixed(rdram, ctx, u32(rdram, record + kPosY), 0);
    const int32_t z = fixed(rdram, ctx, u32(rdram, record + kPosZ), 0);
    put32(rdram, o + kTargetX, uint32_t(x));
    put32(rdram, o + kTargetZ, uint32_t(z));

    int32_t dx = x, dz = z;
    if (std::abs(x) + std::abs(z) < 40) {
        dx = fixed(rdram, ctx, u32(rdram, kFallbackX), 10);
        dz = fixed(rdram, ctx, u32(rdram, kFallbackZ), 10);
    }
    const int32_t length = isqrt(rdram, ctx, dx, dz);
    if (length == 0) return;
    dx = quotient(shl(dx, 14), length);
    dz = quotient(shl(dz, 14), length);

    const int32_t launches = s32(rdram, o + kLaunches);
    put32(rdram, o + kLaunches, uint32_t(launches + 1));
    int32_t count = s32(rdram, o + kCount);
    if (launches >= 2) {
        if (u32(rdram, o + kCombined) == 0) {
            put32(rdram, o + kCombined, 1);
            for (int32_t j = 0; j < 4 * count; ++j) put32(rdram, a + kObjectSize * uint32_t(j), 2);
            register_object(rdram, ctx, a + kCombinedObject);
        }
        for (int32_t i = 1; i < std::min(count, kMaxRibbons); i += 2) put8(rdram, o + kHidden + uint32_t(i), 1);
    }

    for (int32_t n = 0; n < kPerLaunch; ++n) {
        const bool combined = u32(rdram, o + kCombined) != 0;
        if (count >= kMaxRibbons || (!combined && count >= kMaxSeparate)) break;
        if (u16(rdram, kNodeCount) >= kMaxNodes) break;
        const uint32_t r = o + kRibbons + kRibbonSize * uint32_t(count);

        // Where it starts: `ahead` units out along the direction, `across`
        // to the side, alternately left and right of a random line.
        const int32_t ahead = 650 + random_below(rdram, ctx, 350);
        const int32_t line = random_below(rdram, ctx, 800) - 400;
        const int32_t width = 15 + random_below(rdram, ctx, 46);
        const int32_t offset = (n & 1) == 0 ? width : -width;
        const int32_t across = line + offset;
        const int32_t sx = x + (mul(ahead, dx) >> 14) - (mul(across, dz) >> 14);
        const int32_t sz = z + (mul(ahead, dz) >> 14) + (mul(across, dx) >> 14);
        const int32_t sy = 150 + random_below(rdram, ctx, 300);

        // Where it lands: `behind` units past the participant, on the line
        // through it continued.
        const int32_t behind = 120 + random_below(rdram, ctx, 100);
        const int32_t side = offset - quotient(mul(behind, line), ahead);
        const int32_t ex = x - (mul(dx, behind) >> 14) - (mul(side, dz) >> 14);
        const int32_t ez = z - (mul(dz, behind) >> 14) + (mul(side, dx) >> 14);
        const int32_t ey = y + 1;

        // The arc clears the participant by 240 units at the phase where the
        // path passes it.
        const int32_t pass = quotient(shl(ahead, 8), behind + ahead);
        const int32_t h = mul(pass, 256 - pass) >> 6;
        const int32_t y_pass = sy + (mul(ey - sy, pass) >> 8);
        const int32_t clear = y - y_pass + 240;
        int32_t arc = clear <= 0 ? 5120 : shl(clear, 8);
        if (h != 0) arc = quotient(arc, h);
        arc = std::min(arc, 700);

        put32(rdram, r + kStartX, uint32_t(sx));
        put32(rdram, r + kStartY, uint32_t(sy));
        put32(rdram, r + kStartZ, uint32_t(sz));
        put32(rdram, r + kEndX, uint32_t(ex));
        put32(rdram, r + kEndY, uint32_t(ey));
        put32(rdram, r + kEndZ, uint32_t(ez));
        put32(rdram, r + kInnerPhase, uint32_t(entry_phase(sx, sz, ex, ez, 225)));
        put32(rdram, r + kOuterPhase, uint32_t(entry_phase(sx, sz, ex, ez, 330)));
        put32(rdram, r + kArc, uint32_t(arc + random_below(rdram, ctx, 80)));
        put32(rdram, r + kFlight, uint32_t(36 + random_below(rdram, ctx, 24)));
        put32(rdram, r + kDelay, uint32_t(random_below(rdram, ctx, 40)));
        put32(rdram, r + kCounter, 0);

        const int32_t fx = ex - sx, fz = ez - sz;
        const int32_t flight_length = std::max(isqrt(rdram, ctx, fx, fz), 1);
        put32(rdram, r + kHalfX, uint32_t(-quotient(mul(5, fz), flight_length)));
        put32(rdram, r + kHalfZ, uint32_t(quotient(mul(5, fx), flight_length)));

        // The second colour is three quarters of the first, opaque.
        const uint32_t c = u32(rdram, o + kColours + 4 * uint32_t(random_below(rdram, ctx, 8)));
        put32(rdram, r + kColourA, c);
        put32(rdram, r + kColourB, ((c >> 1) & 0x7F7F7F00) + ((c >> 2) & 0x3F3F3F00) + 255);

        if (!combined) {
            const uint32_t objects = a + 4 * kObjectSize * uint32_t(count);
            for (uint32_t j = 0; j < 4; ++j) register_object(rdram, ctx, objects + kObjectSize * j);
        }
        put32(rdram, o + kCount, uint32_t(++count));
    }
}
