// Which wrestler an attack reaches: the candidates a mode allows (the
// attacker's opponent first), then planar distance tests between the attack
// points and two body points of each, widened by the body-point radii. Also
// the throw of every nearby wrestler of a zone into one state.
#include <array>
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(8013FB14);
GAME_DECL(80150D7C);
GAME_DECL(800F8F88);
GAME_DECL(80134850);

namespace {

constexpr uint32_t kRadii = 0x801758E0; // 25 f32 per wrestler
constexpr uint32_t kRadiiRowSize = 100;
constexpr uint32_t kPointLists = 0x80153A28; // u32 list address per attack point id
constexpr uint32_t kLiftFactor = 0x80157500; // double
constexpr int kFirstPointId = 1, kLastPointId = 19;
// A list longer than this has lost its end mark; no list names more points
// than a body has.
constexpr int kListLimit = 19;

constexpr uint32_t kStatusWord = 0x50;
constexpr uint32_t kHittable = 0x5E;
constexpr uint32_t kStatusByte = 0x71;
constexpr uint32_t kFirstActive = 0x2D0, kLastActive = 0x2D1;

struct Filter {
    uint32_t forbidden;
    uint32_t required = 0xFFFFFFFFu;
    int32_t state = -1;
};

uint32_t point(uint32_t r, int32_t k) { return r + W::joint(k); }
float radius(const uint8_t* rdram, uint32_t r, int32_t k) {
    return f32(rdram, kRadii + kRadiiRowSize * uint32_t(int32_t(s16(rdram, r + W::kIndex))) + 4 * uint32_t(k));
}

bool within(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, float limit) {
    args(ctx, from, to, game_code::float_to_bits(limit), 0);
    GAME_CALL(8013FB14);
    return U32(ctx->r2) == 1;
}

// Whether one of the attacker's zone bits has its mask in the candidate's
// hittable zones.
bool zones_meet(const uint8_t* rdram, uint32_t a, uint32_t c, const std::array<uint16_t, 4>& masks) {
    const uint16_t zones = u16(rdram, a + W::kFlagsA), hittable = u16(rdram, c + kHittable);
    for (int i = 0; i < 4; ++i) {
        if ((zones & (0x08u << i)) && (hittable & masks[size_t(i)])) return true;
    }
    return false;
}
constexpr std::array<uint16_t, 4> kPretestA{0x58, 0x78, 0x20, 0x58};
constexpr std::array<uint16_t, 4> kPretestB{0x18, 0x38, 0x20, 0x40};
constexpr std::array<uint16_t, 4> kPretestC{0x58, 0x00, 0x70, 0x58};

bool in(int32_t mode, std::initializer_list<int32_t> modes) {
    for (int32_t m : modes) if (m == mode) return true;
    return false;
}

bool active_window(const uint8_t* rdram, uint32_t a) {
    const int16_t f = s16(rdram, a + W::kFrame);
    return f >= u8(rdram, a + kFirstActive) && f <= u8(rdram, a + kLastActive);
}
bool last_active(const uint8_t* rdram, uint32_t a) { return s16(rdram, a + W::kFrame) == u8(rdram, a + kLastActive); }

// The mode's filter; false when the mode admits no candidate now.
bool filter_of(const uint8_t* rdram, uint32_t a, int32_t mode, Filter& f) {
    if (mode == 0) {
        const uint32_t status = u32(rdram, a + kStatusWord);
        if (status & 0x08) f = {0x30013, 0x800};
        else if (status & 0x20) f = {0x73};
        else f = {(u16(rdram, a + W::kFlagsA) & 0x48) ? 0x23u : 0x03u, 0xFFFFFFFFu, 0x55};
    } else if (in(mode, {1, 10, 13, 21, 22, 25})) {
        f = {0x205};
    } else if (in(mode, {2, 4, 6, 7, 11, 14})) {
        f = {0x005, 0x200};
    } else if (mode == 3) {
        f = {0x205, 0xFFFFFFFFu, 9};
    } else if (in(mode, {5, 8, 9, 12})) {
        if (!active_window(rdram, a)) return false;
        const bool narrow = last_active(rdram, a) && (mode == 9 || u8(rdram, a + W::kHeightClass) == 2);
        f = narrow ? Filter{0x005, 0x200, 0x8B} : Filter{0x205, 0xFFFFFFFFu, 0x8B};
    } else if (in(mode, {15, 16})) {
        f = {0x005, 0xFFFFFFFFu, 0x8B};
    } else if (mode == 17) {
        f = {0x275};
    } else if (mode == 18) {
        f = {0x02D};
    } else if (mode == 19) {
        f = {0x25D};
    } else if (mode == 20) {
        f = {0x100005, 0x40000};
    } else if (mode == 23) {
        f = {0x20D, 0xFFFFFFFFu, 9};
    } else if (mode == 24) {
        f = {0x21D};
    } else {
        return false; // modes beyond the table have no candidates
    }
    return true;
}

// The two ends of attack point `id`: a segment of the extra point array for
// the ids that name one, else the body point twice.
std::array<uint32_t, 2> ends_of(const uint8_t* rdram, uint32_t a, int32_t id) {
    const uint32_t e = u32(rdram, a + W::kJointBuffer);
    switch (id) {
    case 6: return {e + 0x60, e + 0x80};
    case 7: return {e + 0x70, e + 0x60};
    case 11: return {e + 0xB0, e + 0x90};
    case 12: return {e + 0xC0, e + 0xB0};
    case 13: return {e + 0xD0, e + 0xF0};
    case 14: return {e + 0xE0, e + 0xD0};
    case 16: return {e + 0x100, e + 0x110};
    case 19: return {e + 0x130, e + 0x100};
    default: return {point(a, id), point(a, id)};
    }
}

struct Search {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t a;
    int32_t mode;

    bool near(uint32_t c, float limit) const { return within(rdram, ctx, point(a, 1), point(c, 1), limit); }
    int32_t point_id(int n) const {
        const int32_t id = u8(rdram, u32(rdram, a + W::kEntry) + Entry::kJoint + uint32_t(n));
        return id >= kFirstPointId && id <= kLastPointId ? id : 0;
    }

    bool segments(uint32_t c) const {
        if (!zones_meet(rdram, a, c, kPretestA) || !near(c, 180.0f)) return false;
        for (int n = 0; n < 3; ++n) {
            const int32_t id = point_id(n);
            if (id == 0) continue;
            const auto ends = ends_of(rdram, a, id);
            const float r1 = radius(rdram, a, id) + radius(rdram, c, 1);
            const float r5 = radius(rdram, a, id) + radius(rdram, c, 5);
            if (within(rdram, ctx, ends[0], point(c, 1), r1) || within(rdram, ctx, ends[1], point(c, 1), r1) ||
                within(rdram, ctx, ends[0], point(c, 5), r5) || within(rdram, ctx, ends[1], point(c, 5), r5)) {
                return true;
            }
        }
        return false;
    }

    bool reach(uint32_t c) const {
        if (!zones_meet(rdram, a, c, kPretestC) || !near(c, 350.0f)) return false;
        Frame frame(ctx, 40);
        const uint32_t p = frame.at(0x18);
        args(ctx, a, p);
        GAME_CALL(80150D7C);
        const float r0 = ctx->f0.fl;
        return within(rdram, ctx, p, point(c, 1), radius(rdram, c, 1) + r0) ||
               within(rdram, ctx, p, point(c, 5), radius(rdram, c, 5) + r0);
    }

    // The outcome of a body point b within reach of candidate point k:
    // 1 hit, 0 try the next test, -1 the next body point.
    int close(uint32_t c, int32_t b, int32_t k, float limit, bool second) const {
        if (in(mode, {6, 7, 10, 11, 13, 14, 25})) return 1;
        if (in(mode, {5, 8, 9, 12})) {
            if (last_active(rdram, a) && (u16(rdram, c + W::kFlagsA) & 0x200)) return 1;
            const float dy = std::fabs(f32(rdram, point(a, b) + 4) - f32(rdram, point(c, k) + 4));
            if (dy < limit) return 1;
            return second ? -1 : 0;
        }
        // Modes 15 and 16.
        if (last_active(rdram, a)) return 1;
        const bool lifted = s16(rdram, c + W::kState) == 0x8A;
        if (!second) return lifted ? 0 : 1;
        return lifted ? -1 : 1;
    }

    bool points(uint32_t c) const {
        if (!zones_meet(rdram, a, c, kPretestB) || !near(c, 180.0f)) return false;
        for (int n = 0; n < 3; ++n) {
            const int32_t id = point_id(n);
            if (id == 0) continue;
            const uint32_t list = u32(rdram, kPointLists + 4 * uint32_t(id));
            for (int i = 0; i < kListLimit; ++i) {
                const int8_t b = zarnet_mem::read_s8(rdram, at(list + uint32_t(i)));
                if (b == -1) break;
                const float r1 = radius(rdram, a, b) + radius(rdram, c, 1);
                if (within(rdram, ctx, point(a, b), point(c, 1), r1)) {
                    const int outcome = close(c, b, 1, r1, false);
                    if (outcome == 1) return true;
                }
                const float r5 = radius(rdram, a, b) + radius(rdram, c, 5);
                if (within(rdram, ctx, point(a, b), point(c, 5), r5) && close(c, b, 5, r5, true) == 1) return true;
            }
        }
        return false;
    }

    bool lifted_reach(uint32_t c) const {
        if (!near(c, 180.0f)) return false;
        const double factor = f64(rdram, kLiftFactor);
        for (int n = 0; n < 3; ++n) {
            const int32_t id = point_id(n);
            if (id == 0) continue;
            const float limit = float(double(radius(rdram, a, id)) + double(radius(rdram, c, 1)) * factor);
            if (within(rdram, ctx, point(a, id), point(c, 1), limit)) return true;
        }
        return false;
    }

    bool hits(uint32_t c) const {
        if (in(mode, {1, 17, 18, 19, 21, 22})) return segments(c);
        if (mode == 2) {
            return s16(rdram, c + 0x02) == s32(rdram, a + W::kOpponent) &&
                   (u16(rdram, a + W::kFlagsA) & u16(rdram, c + kHittable) & 0x68) != 0;
        }
        if (mode == 3) return reach(c);
        if (mode == 4 || mode == 20) return true;
        if ((mode >= 5 && mode <= 16) || mode == 25) return points(c);
        if (mode == 23 || mode == 24) return lifted_reach(c);
        return false;
    }
};

} // namespace

// The candidates of attacker a0 in mode a1 into the four words at a2 (-1
// for none), the attacker's opponent first.
GAME_FUNC(ovl_d, 80134850, 0x250) {
    const uint32_t a = arg_of(ctx, 0), out = arg_of(ctx, 2);
    const int32_t mode = int32_t(arg_of(ctx, 1));
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, out + 4 * i, 0xFFFFFFFFu);
    Filter f{0};
    if (!filter_of(rdram, a, mode, f)) return;
    uint32_t n = 0;
    for (int32_t i = 0; i < kWrestlers; ++i) {
        const uint32_t c = record_of(i);
        if (i == s16(rdram, a + W::kIndex) || s16(rdram, c + W::kSlot) == -1) continue;
        if (mode == 0 && i == s32(rdram, a + W::kPartner)) continue;
        const uint32_t x = (uint32_t(u8(rdram, c + kStatusByte)) << 16) | u16(rdram, c + W::kFlagsA);
        if (s16(rdram, c + W::kState) == f.state || ((x & f.forbidden) == 0 && (x & f.required) != 0)) {
            put32(rdram, out + 4 * n++, uint32_t(i));
        }
    }
    const int32_t opponent = s32(rdram, a + W::kOpponent);
    for (uint32_t k = 1; k < n; ++k) {
        if (s32(rdram, out + 4 * k) == opponent) {
            put32(rdram, out + 4 * k, u32(rdram, out));
            put32(rdram, out, uint32_t(opponent));
            break;
        }
    }
}

// The index of the first wrestler attacker a0's attack of mode a1 reaches
// (mode 2: that wrestler's +0x02), or -1.
GAME_FUNC(ovl_d, 80133D2C, 0xB24) {
    const uint32_t a = arg_of(ctx, 0);
    const int32_t mode = int32_t(arg_of(ctx, 1));
    if (!active_window(rdram, a)) {
        ctx->r2 = -1;
        return;
    }
    Frame frame(ctx, 48);
    const uint32_t list = frame.at(0x18);
    args(ctx, a, uint32_t(mode), list);
    GAME_CALL(80134850);
    const Search search{rdram, ctx, a, mode};
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t i = s32(rdram, list + 4 * k);
        if (i == -1) break;
        const uint32_t c = record_of(i);
        if (search.hits(c)) {
            ctx->r2 = S32(int32_t(s16(rdram, c + (mode == 2 ? 0x02 : W::kIndex))));
            return;
        }
    }
    ctx->r2 = -1;
}

// Throws every wrestler of zone 0x10 without a bit of a1 that stands close
// to a0 into state 0x79, with the flag word a2 and a0 as its hitter.
GAME_FUNC(ovl_d, 80134AA0, 0x110) {
    const uint32_t r = arg_of(ctx, 0), excluded = arg_of(ctx, 1), flags = arg_of(ctx, 2);
    const int32_t own = s16(rdram, r + W::kIndex);
    for (int32_t i = 0; i < kWrestlers; ++i) {
        const uint32_t c = record_of(i);
        if (i == own || s16(rdram, c + W::kSlot) == -1) continue;
        const uint16_t zones = u16(rdram, c + W::kFlagsA);
        if (!(zones & 0x10) || (zones & excluded)) continue;
        if (!within(rdram, ctx, point(r, 1), point(c, 1), 66.0f)) continue;
        args(ctx, c, 0x79);
        GAME_CALL(800F8F88);
        put32(rdram, c + W::kFlags4C, flags | 0x80000);
        put32(rdram, c + W::kHolder, uint32_t(own));
    }
}
