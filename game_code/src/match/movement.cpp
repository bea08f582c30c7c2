// Movement of the wrestlers over the floor and the pad maps: translation of
// a wrestler with all its points, the speed lookup, the pad-driven movement
// step, a curved path around the other wrestler, the exit point on the
// square boundary, the pad direction codes, the per-player button map, the
// input histories with the hold and release classification, the press
// counter for button mashing and the tap tracker. Then the glide: set-up by
// state and the per-frame glide step.
#include "game_code/ovl_d_frames.hpp"
#include "match_calls.hpp"

using namespace game_code::match;
namespace boundary_frame = game_code::ovl_d_frames::boundary;

GAME_DECL(80143BD0);
GAME_DECL_STATIC(10, 80143CE8);

namespace {

// Overlay data read here (cartridge contents).
constexpr uint32_t kSpeedLists[3] = {0x801543F0, 0x801543F8, 0x80154404}; // f32 thresholds by size class 1-3
constexpr uint32_t kSpeedPairs = 0x80154410;      // two f32 per entry
constexpr uint32_t kSectorMasks1 = 0x80154430;    // u16 per sector
constexpr uint32_t kSectorMasks2 = 0x80154438;
constexpr uint32_t kEightWayHeadings = 0x80153C6C; // s32 per 8-way code
constexpr uint32_t kBendFactors = 0x80154440;     // f32
constexpr uint32_t kMappedButtons = 0x80154490;   // u16 per configuration position; 0x801544A0 for the rest
constexpr uint32_t kButtonRows = 0x800A33C0;      // 9 bytes per configuration row
constexpr uint32_t kDiagonalScale = 0x80157AE0;   // doubles
constexpr uint32_t kSlowScale = 0x80157AE8;
constexpr uint32_t kPushScale = 0x80157AF0;
constexpr uint32_t kPathRadius = 0x80157AF8;
constexpr uint32_t kPathLength = 0x80157B00;
constexpr uint32_t kPathK = 0x80157B08;
constexpr uint32_t kPathEnd = 0x80157B10;
constexpr uint32_t kPathHalf = 0x80157B18;
constexpr uint32_t kWallLow = 0x80157B20;
constexpr uint32_t kWallHigh = 0x80157B28;
// Press counters and the tap tracker, by wrestler index.
constexpr uint32_t kPressCount = 0x8016BE80;
constexpr uint32_t kPressTotal = 0x8016BE90;
constexpr uint32_t kPressSpacing = 0x8016BEA0;
constexpr uint32_t kStruggleWords = 0x80175A7C;   // 12 bytes per wrestler: W, then a value
constexpr uint32_t kHoldFrames = 0x8016BEB0;
constexpr uint32_t kTapBits = 0x8016BEB8;
// The glide's tables.
constexpr uint32_t kAnchors = 0x80153BF0;         // f32 x, z per sector
constexpr uint32_t kFacings[4] = {0x80153C10, 0x80153C20, 0x80153C30, 0x80153C40};
constexpr uint32_t kLimits = 0x80157E50;          // x low, x high, z low, z high

constexpr uint16_t kA = 0x8000, kB = 0x4000, kL = 0x0020, kR = 0x0010;
constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;

// A point in guest memory in the layout the geometry reads: x at +0, z at +8.
void put_point(uint8_t* rdram, uint32_t at, float x, float z) {
    putf(rdram, at, x);
    putf(rdram, at + 4, 0.0f);
    putf(rdram, at + 8, z);
}

// Moves the record by an offset: placement, body points 1-19 and joint
// buffer entries 1-19; y too when `with_y`.
void translate(uint8_t* rdram, uint32_t r, uint32_t v, bool with_y) {
    const float x = f32(rdram, v), y = f32(rdram, v + 4), z = f32(rdram, v + 8);
    auto shift = [&](uint32_t p) {
        putf(rdram, p, f32(rdram, p) + x);
        if (with_y) putf(rdram, p + 4, f32(rdram, p + 4) + y);
        putf(rdram, p + 8, f32(rdram, p + 8) + z);
    };
    shift(r + W::kPosX);
    for (uint32_t p = 0; p < 19; ++p) shift(r + W::kBody + 16 * p);
    const uint32_t buffer = u32(rdram, r + W::kJointBuffer);
    for (uint32_t j = 1; j <= 19; ++j) shift(buffer + 16 * j);
}

uint32_t row_of(int32_t k) { return kInputRows + kInputRowSize * uint32_t(k); }
uint32_t held_history(int32_t k) { return row_of(k) + Row::kHeldHistory; }
uint32_t pressed_history(int32_t k) { return row_of(k) + Row::kPressedHistory; }

int32_t eight_way_code(uint32_t bits) {
    switch (bits & 0x0F00) {
    case 0x800: return 1;
    case 0x900: return 2;
    case 0x100: return 3;
    case 0x500: return 4;
    case 0x400: return 5;
    case 0x600: return 6;
    case 0x200: return 7;
    case 0xA00: return 8;
    default: return 0;
    }
}

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

void scale(uint8_t* rdram, uint32_t v, double factor) {
    putf(rdram, v, float(double(f32(rdram, v)) * factor));
    putf(rdram, v + 8, float(double(f32(rdram, v + 8)) * factor));
}

// The physical button named by a configuration byte (0 A, 1 B, 2 L, 3 R,
// 4-7 C up, down, left, right, 8 Z); 0 for any other byte.
uint16_t physical_button(uint8_t code) {
    static constexpr uint16_t kButtons[9] = {kA, kB, kL, kR, 0x0008, 0x0004, 0x0002, 0x0001, 0x2000};
    return code < 9 ? kButtons[code] : 0;
}

} // namespace

// ---- translation ---------------------------------------------------------------------

// Moves the wrestler a0 by the x and z of the offset at a1; v0 = 0.
GAME_FUNC(ovl_d, 80142BE0, 0x94) {
    translate(rdram, arg_of(ctx, 0), arg_of(ctx, 1), false);
    ctx->r2 = 0;
}

// Moves the wrestler a0 by the offset at a1 (x, y, z); v0 = 0.
GAME_FUNC(ovl_d, 80142C74, 0xCC) {
    translate(rdram, arg_of(ctx, 0), arg_of(ctx, 1), true);
    ctx->r2 = 0;
}

// ---- speed and sectors ------------------------------------------------------------------

// Speed lookup of record a0 in mode a2: the pair of the size class's entry
// reached by walking its thresholds down while they exceed the meter factor
// 3 (to a1 + 0 and a1 + 8 when a1 is not 0); f0 = the step length. The walk
// ends at entry 0; a size class outside 1-3 takes pair 0.
GAME_FUNC(ovl_d, 80142D40, 0x1A0) {
    Frame frame(ctx, 32);
    const uint32_t r = arg_of(ctx, 0), out = arg_of(ctx, 1);
    const int32_t mode = int32_t(arg_of(ctx, 2));
    const uint8_t size_class = u8(rdram, param_row(rdram, r) + Param::kSizeClass);
    int32_t i = 0;
    if (size_class >= 1 && size_class <= 3) {
        uint32_t entry = kSpeedLists[size_class - 1];
        i = size_class;
        while (i > 0 && f32(rdram, entry) > meter_factor(rdram, ctx, r, 3)) {
            entry += 4;
            --i;
        }
    }
    float a = f32(rdram, kSpeedPairs + 8 * uint32_t(i)), b = f32(rdram, kSpeedPairs + 8 * uint32_t(i) + 4);
    if (mode == 2) {
        a = a + a;
        b = b + b;
    } else if (mode == 3 || mode == 4) {
        a = 1.5f;
    }
    if (out != 0) {
        putf(rdram, out, a);
        putf(rdram, out + 8, b);
    }
    float length = a;
    if (mode == 5) {
        length = 8.0f;
    } else if (u16(rdram, r + W::kFlagsA) & 0x0010) {
        if (mode == 0) length = 3.0f;
        if (mode == 2) length = 12.0f;
    }
    ctx->f0.fl = length;
}

// v0 = 1 when the pad bits a1 meet the first mask of the wrestler's sector,
// 2 when they meet the second, else 0.
GAME_FUNC(ovl_d, 80142EE0, 0x40) {
    const uint32_t r = arg_of(ctx, 0), bits = arg_of(ctx, 1);
    const uint32_t s = uint32_t(int32_t(s16(rdram, r + W::kSector)));
    if (bits & u16(rdram, kSectorMasks1 + 2 * s)) {
        ctx->r2 = 1;
    } else {
        ctx->r2 = (bits & u16(rdram, kSectorMasks2 + 2 * s)) ? 2 : 0;
    }
}

// Heading from the body point to anchor point a1.
GAME_FUNC(ovl_d, 80142F20, 0x44) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), f = kAnchors + 8 * arg_of(ctx, 1);
    ctx->f12.fl = f32(rdram, f) - f32(rdram, r + W::kBody);
    ctx->f14.fl = f32(rdram, f + 4) - f32(rdram, r + W::kBody + 8);
    GAME_CALL(8013F6E0);
}

// ---- the movement step ------------------------------------------------------------------

// One frame of pad-driven movement of the block's wrestler with the held
// buttons a1 (mode a2: 1 for the slow form, which starts no motion): walks
// it, pushes the opponent it leans on, starts the movement motion; v0 = the
// placement result word.
GAME_FUNC(ovl_d, 80142F64, 0x87C) {
    Frame frame(ctx, 64);
    const uint32_t block = arg_of(ctx, 0), held = arg_of(ctx, 1) & 0xFFFF;
    const int32_t mode = int32_t(arg_of(ctx, 2));
    const uint32_t r = u32(rdram, block + Block::kRecord), o = u32(rdram, block + Block::kOpponent);
    const uint32_t pair = frame.at(0x18), v = frame.at(0x28);
    auto finish = [&] {
        args(ctx, r, game_code::float_to_bits(1.0f), 0, 2);
        GAME_CALL(8013EAF8);
    };
    if ((held & 0x0F00) == 0) {
        and16(rdram, r + W::kFlagsC, uint16_t(~0x0020));
        args(ctx, block, 0, 0);
        GAME_CALL(8014DF78);
        contact_placement(rdram, ctx, r, 4.0f);
        if (mode == 0) {
            if (u16(rdram, r + W::kFlagsA) & 0x0010) {
                start_motion(rdram, ctx, r, 6808, 2);
            } else {
                args(ctx, r);
                GAME_CALL(801416A0);
                if (U32(ctx->r2) == 0) start_motion(rdram, ctx, r, motion_of_kind(rdram, ctx, block, 1, 0), 3);
            }
        }
        finish();
        return;
    }
    args(ctx, r, pair, 0);
    GAME_CALL(80142D40);
    const float a = f32(rdram, pair), b = f32(rdram, pair + 8);
    put_point(rdram, v, 0.0f, 0.0f);
    if (u16(rdram, r + W::kFlagsA) & 0x0010) {
        if (held & kUp) putf(rdram, v + 8, 3.0f);
        if (held & kRight) putf(rdram, v, 3.0f);
        if (held & kDown) putf(rdram, v + 8, -3.0f);
        if (held & kLeft) putf(rdram, v, -3.0f);
        move_xz(rdram, ctx, r, v);
        args(ctx, r, held);
        GAME_CALL(80142EE0);
        start_motion(rdram, ctx, r, U32(ctx->r2) != 0 ? 6843 : 6808, 2);
        contact_placement(rdram, ctx, r, 4.0f);
        finish();
        return;
    }
    const float rx = f32(rdram, r + W::kBody), rz = f32(rdram, r + W::kBody + 8);
    const float ox = f32(rdram, o + W::kBody), oz = f32(rdram, o + W::kBody + 8);
    if (held & kUp) putf(rdram, v + 8, rz < oz ? a : b);
    if (held & kRight) putf(rdram, v, rx < ox ? a : b);
    if (held & kDown) putf(rdram, v + 8, -(oz < rz ? a : b));
    if (held & kLeft) putf(rdram, v, -(ox < rx ? a : b));
    args(ctx, held);
    GAME_CALL(80144340);
    const int32_t d8 = int32_t(U32(ctx->r2));
    if ((d8 & 1) == 0) scale(rdram, v, f64(rdram, kDiagonalScale));
    if (mode == 1) scale(rdram, v, f64(rdram, kSlowScale));
    const int32_t d8_heading = s32(rdram, kEightWayHeadings + 4 * uint32_t(d8));
    if ((u16(rdram, r + W::kFlagsC) & 0x0020) == 0) {
        ctx->f12.fl = f32(rdram, v);
        ctx->f14.fl = f32(rdram, v + 8);
        GAME_CALL(8013F6E0);
        const int32_t h = int32_t(U32(ctx->r2));
        move_xz(rdram, ctx, r, v);
        if (mode != 0) {
            finish();
            return;
        }
        const int32_t c = contact_placement(rdram, ctx, r, 4.0f);
        if (c == s32(rdram, r + W::kOpponent) && s16(rdram, o + W::kState) == 53 &&
            (u8(rdram, r + W::kObject) & 1) == 0) {
            const int32_t facing = s32(rdram, r + W::kFacing);
            const int32_t toward = heading_between(rdram, ctx, r + W::kBody, o + W::kBody);
            if (abs32(angle_difference(rdram, ctx, facing, toward)) < 23 &&
                abs32(angle_difference(rdram, ctx, facing, d8_heading)) < 257) {
                or16(rdram, r + W::kFlagsC, 0x0020);
            }
        }
        if ((u16(rdram, r + W::kFlagsC) & 0x0020) == 0) {
            start_motion(rdram, ctx, r, motion_of_kind(rdram, ctx, block, 0, h), 3);
        } else {
            start_motion(rdram, ctx, r, 6862, 3);
        }
        finish();
        return;
    }
    if (abs32(angle_difference(rdram, ctx, s32(rdram, r + W::kFacing), d8_heading)) < 257 &&
        s16(rdram, o + W::kState) == 53) {
        scale(rdram, v, f64(rdram, kPushScale));
        move_xz(rdram, ctx, r, v);
        move_xz(rdram, ctx, o, v);
        finish();
        return;
    }
    and16(rdram, r + W::kFlagsC, uint16_t(~0x0020));
    move_xz(rdram, ctx, r, v);
    start_motion(rdram, ctx, r, motion_of_kind(rdram, ctx, block, 0, 0), 1);
    finish();
}

// ---- the curved path ----------------------------------------------------------------------

// A path of the block's wrestler around its opponent to the point a1: a2 = 0
// sets up the three control points (+0x24C, +0x25C, +0x26C), the step and t
// and returns a frame estimate; any other a2 places the wrestler on the path
// at t and steps t (v0 = 1 once the end is reached).
GAME_FUNC(ovl_d, 801437E0, 0x320) {
    Frame frame(ctx, 64);
    const uint32_t block = arg_of(ctx, 0), target = arg_of(ctx, 1), flag = arg_of(ctx, 2);
    const uint32_t r = u32(rdram, block + Block::kRecord), o = u32(rdram, block + Block::kOpponent);
    const double end = f64(rdram, kPathEnd);
    if (flag != 0) {
        if (double(f32(rdram, r + W::kPathT)) >= end) putf(rdram, r + W::kPathT, 1.0f);
        const float t = f32(rdram, r + W::kPathT);
        const double half = f64(rdram, kPathHalf), rest = end - double(t);
        const float w0 = float(half * rest * rest), w1 = float(rest * double(t) + half), w2 = float(half * double(t) * double(t));
        for (uint32_t axis : {0u, 8u}) {
            putf(rdram, r + W::kPosX + axis,
                 f32(rdram, r + W::kPathP0 + axis) * w0 + f32(rdram, r + W::kPathP1 + axis) * w1 +
                     f32(rdram, r + W::kPathP2 + axis) * w2);
        }
        if (double(t) >= end) {
            ctx->r2 = 1;
            return;
        }
        putf(rdram, r + W::kPathT, t + f32(rdram, r + W::kPathStep));
        ctx->r2 = 0;
        return;
    }
    const uint32_t record = frame.at(0x18), offset = frame.at(0x28);
    const uint32_t r_pos = r + W::kPosX, o_pos = o + W::kPosX;
    const float l1 = planar_offset(rdram, ctx, o_pos, r_pos, record);
    const int32_t h1 = s32(rdram, record + 12);
    const float l2 = planar_offset(rdram, ctx, o_pos, target, record);
    const int32_t h2 = s32(rdram, record + 12);
    const int32_t m = angle_sum(rdram, ctx, h2, angle_difference(rdram, ctx, h1, h2) / 2);
    const float radius = float(f64(rdram, kPathRadius) * double(l1 + l2));
    put_point(rdram, offset, 0.0f, radius);
    rotate_point(rdram, ctx, o_pos, offset, m, r + W::kPathP1);
    const float l3 = planar_offset(rdram, ctx, r + W::kPathP1, r_pos, record);
    const int32_t h3 = s32(rdram, record + 12);
    put_point(rdram, offset, 0.0f, l3);
    rotate_point(rdram, ctx, r_pos, offset, h3, r + W::kPathP0);
    const float l4 = planar_offset(rdram, ctx, r + W::kPathP1, target, record);
    const int32_t h4 = s32(rdram, record + 12);
    put_point(rdram, offset, 0.0f, l4);
    rotate_point(rdram, ctx, target, offset, h4, r + W::kPathP2);
    const int32_t q = abs32(angle_difference(rdram, ctx, angle_sum(rdram, ctx, h3, 2048), h4)) / 113;
    const float length = float(f64(rdram, kPathLength) * double(l3 + l4) * double(f32(rdram, kBendFactors + 4 * uint32_t(q))));
    const double k = f64(rdram, kPathK);
    putf(rdram, r + W::kPathStep, float(k / double(length)));
    putf(rdram, r + W::kPathT, 0.0f);
    ctx->r2 = S32(int32_t(int16_t(zarnet_arith::trunc_w_d(k + double(length)))));
}

// ---- the square boundary -----------------------------------------------------------------

// Exit point of the heading a1 from the point a0 on the square boundary
// (walls at +-230.0), to a2 + 0 and a2 + 8 when a2 is not 0; v0 = its
// sector. The four axis headings are direct; the others go on in
// func_80143BD0.
GAME_FUNC(ovl_d, 80143B00, 0xD0) {
    const uint32_t p = arg_of(ctx, 0), heading = arg_of(ctx, 1), out = arg_of(ctx, 2);
    const uint32_t base = open_saved_frame(rdram, ctx, boundary_frame::kSize, boundary_frame::kS0,
                                           boundary_frame::kSaved, boundary_frame::kRa);
    ctx->r16 = S32(p);
    ctx->r17 = S32(heading);
    ctx->r18 = S32(out);
    const uint32_t q = base + boundary_frame::kExit;
    const float x = f32(rdram, p), z = f32(rdram, p + 8);
    switch (int32_t(heading)) {
    case 0: put_point(rdram, q, x, 230.0f); break;
    case 1024: put_point(rdram, q, 230.0f, z); break;
    case 2048:
    case -2048: put_point(rdram, q, x, -230.0f); break;
    case -1024: put_point(rdram, q, -230.0f, z); break;
    default: GAME_TAIL_CALL(80143BD0);
    }
    GAME_TAIL_CALL_STATIC(10, 80143CE8);
}

// The general heading: the exit on the z wall the heading points at when it
// lies between the x limits, else on the x wall.
GAME_FUNC(ovl_d, 80143BD0, 0x118) {
    const uint32_t p = U32(ctx->r16), q = sp(ctx) + boundary_frame::kExit;
    const int32_t a = int32_t(U32(ctx->r17));
    args(ctx, uint32_t(a));
    GAME_CALL(8013F524);
    const float radians = ctx->f0.fl;
    const float c = game_cos(rdram, ctx, radians), s = game_sin(rdram, ctx, radians);
    const float px = f32(rdram, p), pz = f32(rdram, p + 8);
    const float z_wall = (a >= -1023 && a <= 1023) ? 230.0f : -230.0f;
    const float x = px + std::fabs((z_wall - pz) / c) * s;
    if (double(x) >= f64(rdram, kWallLow) && double(x) <= f64(rdram, kWallHigh)) {
        put_point(rdram, q, x, z_wall);
    } else {
        const float x_wall = a < 0 ? -230.0f : 230.0f;
        put_point(rdram, q, x_wall, pz + std::fabs((x_wall - px) / s) * c);
    }
    GAME_TAIL_CALL_STATIC(10, 80143CE8);
}

// The boundary exit's ending: the point handed out, its sector returned.
GAME_STATIC_FUNC(ovl_d, 10, 80143CE8, 0x48) {
    const uint32_t q = sp(ctx) + boundary_frame::kExit, out = U32(ctx->r18);
    if (out != 0) {
        put32(rdram, out, u32(rdram, q));
        put32(rdram, out + 8, u32(rdram, q + 8));
    }
    sector_of(rdram, ctx, q);
    close_saved_frame(rdram, ctx, boundary_frame::kSize, boundary_frame::kS0, boundary_frame::kSaved,
                      boundary_frame::kRa);
}

// ---- buttons and histories ---------------------------------------------------------------

// Remaps the buttons at a1 by configuration row a0: START, the pad and bits
// 0x40/0x80 pass through, each named physical button becomes its mapped bits,
// and any other button left gives the mapping's last entry.
GAME_FUNC(ovl_d, 80143D30, 0x108) {
    const uint32_t row = kButtonRows + 9 * arg_of(ctx, 0), at = arg_of(ctx, 1);
    uint16_t buttons = u16(rdram, at);
    uint16_t result = buttons & 0x1FC0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint16_t button = physical_button(u8(rdram, row + i));
        if (button != 0 && (buttons & button)) {
            buttons &= uint16_t(~button);
            result |= u16(rdram, kMappedButtons + 2 * i);
        }
    }
    if (buttons & 0xE03F) result |= u16(rdram, kMappedButtons + 16);
    put16(rdram, at, result);
}

// Advances wrestler a0's histories by one frame and derives the row's
// "or previously" fields.
GAME_FUNC(ovl_d, 80143E38, 0x78) {
    const int32_t k = int32_t(arg_of(ctx, 0));
    const uint32_t row = row_of(k) + Row::kCurrent, held = held_history(k), pressed = pressed_history(k);
    const uint16_t old_held = u16(rdram, held), old_pressed = u16(rdram, pressed);
    for (uint32_t j = 9; j >= 1; --j) {
        put16(rdram, held + 2 * j, u16(rdram, held + 2 * (j - 1)));
        put16(rdram, pressed + 2 * j, u16(rdram, pressed + 2 * (j - 1)));
    }
    put16(rdram, row + 0x0E, old_held);
    put16(rdram, held, u16(rdram, row));
    put16(rdram, pressed, u16(rdram, row + 2));
    put16(rdram, row + 0x0A, uint16_t(u16(rdram, row) | old_held));
    put16(rdram, row + 0x0C, uint16_t(u16(rdram, row + 2) | old_pressed));
}

// Clears entry 1 of both histories of wrestler a0.
GAME_FUNC(ovl_d, 80143EB0, 0x28) {
    const int32_t k = int32_t(arg_of(ctx, 0));
    put16(rdram, held_history(k) + 2, 0);
    put16(rdram, pressed_history(k) + 2, 0);
}

// Hold and release of A and B for wrestler a0 into the byte at a1: 1 (0x11
// with both) while A or B has been held for eight frames, 2 after a release,
// with 0x04 for A, 0x08 for B and 0x20 for a direction; 0 otherwise.
GAME_FUNC(ovl_d, 80143ED8, 0x148) {
    const int32_t k = int32_t(arg_of(ctx, 0));
    const uint32_t out = arg_of(ctx, 1), held = held_history(k);
    const uint16_t now = u16(rdram, row_of(k) + Row::kHeld);
    auto marks = [](uint16_t v) {
        return uint8_t(((v & kA) ? 0x04 : 0) | ((v & kB) ? 0x08 : 0) | ((v & 0x0F00) ? 0x20 : 0));
    };
    uint8_t o = 0;
    if (now < 0x4000) {
        o = 2;
        for (uint32_t j = 1; j <= 9; ++j) {
            const uint16_t v = u16(rdram, held + 2 * j);
            if (v >= 0x4000) {
                o |= marks(v);
                break;
            }
        }
    } else {
        bool all = true;
        for (uint32_t j = 0; j <= 7; ++j) all = all && (u16(rdram, held + 2 * j) & (kA | kB)) != 0;
        if (all) o = uint8_t(((now & (kA | kB)) == (kA | kB) ? 0x11 : 0x01) | marks(now));
    }
    put8(rdram, out, o);
}

// ---- press counter and countdowns ---------------------------------------------------------

// Press counter of record a0 with buttons a1, operation a2: 0 reset, 1 step
// (at most one press of A, B, L or R counts per three calls; v0 = 2 while
// counting, 1 at the needed count, 3 or 4 for a needed count of 0 or -1),
// 2 count a press into the total, 3 the total.
GAME_FUNC_IN(ovl_d, 80144020, 0x1F4) {
    const uint32_t r = arg_of(ctx, 0), buttons = arg_of(ctx, 1);
    const uint32_t i = uint32_t(int32_t(s16(rdram, r + W::kIndex)));
    const uint32_t count = kPressCount + 4 * i, total = kPressTotal + 4 * i, spacing = kPressSpacing + 4 * i;
    const bool press = (buttons & 0xC030) != 0;
    switch (int32_t(arg_of(ctx, 2))) {
    case 0:
        put32(rdram, count, 0);
        put32(rdram, total, 0);
        put32(rdram, spacing, 2);
        ctx->r2 = 0;
        return;
    case 2:
        if (press) put32(rdram, total, u32(rdram, total) + 1);
        ctx->r2 = press ? 2 : 0;
        return;
    case 3: ctx->r2 = S32(u32(rdram, total)); return;
    case 1: break;
    default: ctx->r2 = 0; return;
    }
    if (s32(rdram, spacing) < 2) {
        put32(rdram, spacing, u32(rdram, spacing) + 1);
        ctx->r2 = 0;
        return;
    }
    if (!press) {
        ctx->r2 = 0;
        return;
    }
    put32(rdram, spacing, 0);
    const int32_t n_count = s32(rdram, count) + 1;
    put32(rdram, count, uint32_t(n_count));
    int32_t need = 4;
    switch (s16(rdram, r + W::kState)) {
    case 74: need = 8; break;
    case 72:
    case 78:
        switch (s32(rdram, kStruggleWords + 12 * i)) {
        case 1: need = 1; break;
        case 0: need = 2; break;
        case 2: need = s32(rdram, kStruggleWords + 12 * i + 4) > 15 ? -1 : 0; break;
        default: break; // no count is given for other words; the common one applies
        }
        break;
    default: break;
    }
    if (n_count < need) {
        ctx->r2 = 2;
        return;
    }
    put32(rdram, count, 0);
    ctx->r2 = need == 0 ? 3 : need == -1 ? 4 : 1;
}

namespace {

// The countdown +0x30 of record r: one down, one more for a counted press at
// the needed count.
void count_down(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t buttons) {
    put16(rdram, r + W::kPress, uint16_t(s16(rdram, r + W::kPress) - 1));
    args(ctx, r, buttons, 1);
    GAME_CALL_IN(80144020, ovl_d);
    if (U32(ctx->r2) == 1) put16(rdram, r + W::kPress, uint16_t(s16(rdram, r + W::kPress) - 1));
}

} // namespace

// Countdown step; v0 = 1 once the countdown is negative.
GAME_FUNC(ovl_d, 80144214, 0x58) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    count_down(rdram, ctx, r, arg_of(ctx, 1));
    ctx->r2 = (u16(rdram, r + W::kPress) >> 15) & 1;
}

// Countdown step with a 750 per mille refund of one; when it runs out, v0 =
// 1 with a2 = 0, else it stays at 0.
GAME_FUNC(ovl_d, 8014426C, 0x98) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), keep = arg_of(ctx, 2);
    count_down(rdram, ctx, r, arg_of(ctx, 1));
    if (chance(rdram, ctx, 750)) put16(rdram, r + W::kPress, uint16_t(s16(rdram, r + W::kPress) + 1));
    if (s16(rdram, r + W::kPress) >= 1) {
        ctx->r2 = 0;
        return;
    }
    if (keep == 0) {
        ctx->r2 = 1;
        return;
    }
    put16(rdram, r + W::kPress, 0);
    ctx->r2 = 0;
}

// ---- direction codes ------------------------------------------------------------------------

// 4-way code: up 0, right 1, down 2, left 3 (in that priority), else -1.
GAME_FUNC(ovl_d, 80144304, 0x3C) {
    const uint32_t bits = arg_of(ctx, 0);
    ctx->r2 = S32((bits & kUp) ? 0 : (bits & kRight) ? 1 : (bits & kDown) ? 2 : (bits & kLeft) ? 3 : -1);
}

// 8-way code 1-8 clockwise from up; 0 for none or a conflicting pair.
GAME_FUNC(ovl_d, 80144340, 0x88) { ctx->r2 = S32(eight_way_code(arg_of(ctx, 0))); }

// Diagonal code: up+right 0, down+right 1, down+left 2, up+left 3, else -1.
GAME_FUNC(ovl_d, 801443C8, 0x4C) {
    switch (arg_of(ctx, 0) & 0x0F00) {
    case 0x900: ctx->r2 = 0; break;
    case 0x500: ctx->r2 = 1; break;
    case 0x600: ctx->r2 = 2; break;
    case 0xA00: ctx->r2 = 3; break;
    default: ctx->r2 = S32(-1); break;
    }
}

// ---- the tap tracker ---------------------------------------------------------------------------

// Taps of A, L and R by record a0 (held a1, pressed a2), case a3: 0 ends the
// frame's mark, 1 records taps and holds with the state's kind, 2-4 (R, L,
// A) test a quick tap against the state's rule (v0 = 1 when it applies).
GAME_FUNC(ovl_d, 80144414, 0x2FC) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), held = arg_of(ctx, 1), pressed = arg_of(ctx, 2);
    const int32_t which = int32_t(arg_of(ctx, 3));
    const uint32_t i = uint32_t(int32_t(s16(rdram, r + W::kIndex)));
    const uint32_t hold_at = kHoldFrames + 2 * i, tap_at = kTapBits + 2 * i;
    uint16_t tap = u16(rdram, tap_at);
    ctx->r2 = 0;
    switch (which) {
    case 0: put16(rdram, tap_at, uint16_t(tap & ~1)); return;
    case 1: {
        if (pressed & (kA | kL | kR)) {
            put16(rdram, hold_at, 0);
            tap = (pressed & kR) ? 0x08 : (pressed & kL) ? 0x10 : 0x04;
        }
        if ((held & (kA | kL | kR)) == 0) {
            tap = 0;
        } else if (((held & kR) && (tap & 0x08)) || ((held & kL) && (tap & 0x10)) || ((held & kA) && (tap & 0x04))) {
            put16(rdram, hold_at, uint16_t(u16(rdram, hold_at) + 1));
        }
        tap |= 1;
        switch (s16(rdram, r + W::kState)) {
        case 54: tap |= 0x100; break;
        case 56: tap |= 0x80; break;
        case 53: tap |= s16(rdram, r + W::kSubState) == 1 ? 0x20 : 0x40; break;
        default: break;
        }
        put16(rdram, tap_at, tap);
        return;
    }
    case 2:
    case 3:
    case 4: {
        const uint16_t mask = which == 2 ? 0x08 : which == 3 ? 0x10 : 0x04;
        if (!(tap & mask) || s16(rdram, hold_at) >= 3 || (u8(rdram, r + W::kControl) & 1) || !(tap & 1)) return;
        // Only the four state kinds name a rule; a tap without one applies none.
        const int32_t rule = (tap & 0x100) ? 18 : (tap & 0x80) ? 17 : (tap & 0x40) ? 16 : (tap & 0x20) ? 15 : 0;
        if (rule == 0) return;
        ctx->r2 = rule_applies(rdram, ctx, r, 0, rule) ? 1 : 0;
        return;
    }
    default: return;
    }
}

// ---- the glide ---------------------------------------------------------------------------------

namespace {

// Where a glide goes: the target point and facing and the frame count.
struct Glide {
    float x = 0.0f, z = 0.0f;
    int32_t facing = 0;
    int32_t frames = 0;
    bool known = true;
};

// One coordinate of the target moved onto an edge line of distance d by
// sector: +z, +x, -z, -x; other sectors change nothing.
void edge(Glide& g, int32_t sector, float d) {
    switch (sector) {
    case 0: g.z = d; break;
    case 1: g.x = d; break;
    case 2: g.z = -d; break;
    case 3: g.x = -d; break;
    default: break;
    }
}

class GlideSetUp {
public:
    GlideSetUp(uint8_t* rdram, zarnet_context* ctx, uint32_t scratch, uint32_t m, uint32_t o)
        : rdram_(rdram), ctx_(ctx), scratch_(scratch), m_(m), o_(o) {}

    uint32_t pos(uint32_t r) const { return r + W::kPosX; }
    uint32_t pt(uint32_t r) const { return r + W::kBody; }
    int32_t face(uint32_t r) const { return s32(rdram_, r + W::kFacing); }
    int32_t turned(int32_t a) { return angle_sum(rdram_, ctx_, a, 2048); }
    int32_t heading(uint32_t from, uint32_t to) { return heading_between(rdram_, ctx_, from, to); }
    int32_t table(int k, uint32_t sector) const { return s32(rdram_, kFacings[k - 1] + 4 * sector); }
    uint32_t saved(uint32_t r) const { return u16(rdram_, r + W::kSavedSector); }
    int32_t sector(uint32_t r) const { return s16(rdram_, r + W::kSector); }

    // C = the point at `point` itself.
    void at(Glide& g, uint32_t point) const {
        g.x = f32(rdram_, point);
        g.z = f32(rdram_, point + 8);
    }
    // C = A + (bx, bz) turned by R, A the point at `a`.
    void around(Glide& g, uint32_t a, float bx, float bz, int32_t r) {
        const uint32_t b = scratch_, c = scratch_ + 16;
        put_point(rdram_, b, bx, bz);
        rotate_point(rdram_, ctx_, a, b, r, c);
        g.x = f32(rdram_, c);
        g.z = f32(rdram_, c + 8);
    }
    // The same from anchor pair i (x, z packed).
    void around_anchor(Glide& g, uint32_t i, float bz, int32_t r) {
        const uint32_t a = scratch_ + 32;
        put_point(rdram_, a, f32(rdram_, kAnchors + 8 * i), f32(rdram_, kAnchors + 8 * i + 4));
        around(g, a, 0.0f, bz, r);
    }

    Glide plan(uint32_t flags);

private:
    uint8_t* rdram_;
    zarnet_context* ctx_;
    uint32_t scratch_;
    uint32_t m_, o_;
};

Glide GlideSetUp::plan(uint32_t flags) {
    Glide g;
    const uint32_t m = m_, o = o_;
    const uint32_t s = saved(m);
    const uint16_t m58 = u16(rdram_, m + W::kStateFlags), m5c = u16(rdram_, m + W::kFlagsA);
    switch (s16(rdram_, m + W::kState)) {
    case 10:
    case 125:
    case 145:
    case 28: {
        const int16_t state = s16(rdram_, m + W::kState);
        g.frames = state == 125 ? 7 : state == 145 ? 10 : 8;
        around_anchor(g, s, state == 145 ? 91.923882f : 73.539101f, table(4, s));
        g.facing = table(3, s);
        if (state == 28 && (entry_flags(rdram_, m) & 0x18) != 0) g.facing = table(4, s);
        break;
    }
    case 17:
    case 19: {
        g.frames = u8(rdram_, m + W::kFrameCount);
        at(g, pt(m));
        g.facing = face(m);
        const double x = f32(rdram_, pt(m)), z = f32(rdram_, pt(m) + 8);
        if (s == 0 || s == 2) {
            if ((flags & 0x200) && x < f64(rdram_, kLimits)) g.x = -125.0f;
            if ((flags & 0x100) && x > f64(rdram_, kLimits + 8)) g.x = 125.0f;
        } else if (s == 1 || s == 3) {
            if ((flags & 0x400) && z < f64(rdram_, kLimits + 16)) g.z = -125.0f;
            if ((flags & 0x800) && z > f64(rdram_, kLimits + 24)) g.z = 125.0f;
        }
        break;
    }
    case 61:
    case 63: {
        g.frames = 12;
        const bool behind = (u16(rdram_, o + W::kFlagsC) & 1) != 0;
        around(g, pos(o), 0.0f, 40.0f, behind ? turned(face(o)) : face(o));
        g.facing = behind ? face(o) : turned(face(o));
        break;
    }
    case 67:
    case 110:
    case 111:
    case 90:
    case 101: {
        const int16_t state = s16(rdram_, m + W::kState);
        g.frames = state == 67 ? 12 : 6;
        const float d = state == 67 ? 40.0f : state == 90 ? 130.0f : state == 101 ? 80.0f : 100.0f;
        around(g, (state == 67 || state == 110) ? pos(o) : pt(o), 0.0f, d, face(o));
        g.facing = turned(face(o));
        break;
    }
    case 91: {
        g.frames = 6;
        const int16_t h = s16(rdram_, u32(rdram_, m + W::kEntry) + Entry::kCode);
        float d;
        if (h >= 180 && h <= 203) {
            d = f32(rdram_, m + W::kReach);
        } else if (h >= 1 && h <= 72) {
            d = 73.5f;
        } else if (h >= 73 && h <= 85) {
            d = 53.5f;
        } else {
            g.known = false;
            break;
        }
        around(g, pt(o), 0.0f, d, face(o));
        g.facing = turned(face(o));
        break;
    }
    case 115: {
        g.frames = 6;
        const int32_t r = heading(pos(o), pt(m));
        around(g, pos(o), 0.0f, 100.0f, r);
        g.facing = turned(r);
        break;
    }
    case 114:
        g.frames = 6;
        at(g, pt(m));
        g.facing = heading(pt(m), pt(o));
        break;
    case 163: {
        g.frames = 6;
        const int8_t c = s8(rdram_, u32(rdram_, o + W::kEntry) + Entry::kSide);
        float bx = 0.0f, bz;
        if (c == 1) {
            bx = 33.0f, bz = 52.0f;
        } else if (c == 2) {
            bx = -33.0f, bz = 52.0f;
        } else if (c == 0) {
            bz = s16(rdram_, o + W::kSelected) == 104 ? 100.0f : 70.0f;
        } else {
            g.known = false;
            break;
        }
        around(g, pos(o), bx, bz, face(o));
        g.facing = (u32(rdram_, o + W::kFlags50) & 0x80) == 0 ? turned(face(o)) : face(o);
        break;
    }
    case 150: {
        g.frames = 8;
        const bool late = s16(rdram_, m + W::kSubState) > 1;
        const uint32_t i = late ? saved(o) : uint32_t(sector(o));
        around(g, pt(o), 0.0f, 80.0f, table(late ? 4 : 2, i));
        g.facing = table(late ? 3 : 1, i);
        break;
    }
    case 146: {
        g.frames = 6;
        const bool set = (u32(rdram_, o + W::kFlags50) & 0x80) != 0;
        const float d = set ? 229.15f : 230.85f;
        switch (s) {
        case 0: g.x = d, g.z = d; break;
        case 1: g.x = d, g.z = -d; break;
        case 2: g.x = -d, g.z = -d; break;
        case 3: g.x = -d, g.z = d; break;
        default: g.known = false; break;
        }
        g.facing = table(set ? 3 : 4, s);
        break;
    }
    case 170:
        g.frames = 14;
        g.x = (u16(rdram_, m + W::kFlagsC) & 0x0004) ? 170.0f : -170.0f;
        g.z = 265.0f;
        g.facing = 2048;
        break;
    case 175:
    case 176: {
        g.frames = 8;
        if (m5c & 0x0008) {
            const uint32_t from = s16(rdram_, m + W::kState) == 175 ? pt(o) : pos(o);
            g.x = f32(rdram_, from), g.z = 193.25f;
            g.facing = 0;
        } else {
            g.x = f32(rdram_, pt(m)), g.z = 266.75f;
            g.facing = 2048;
        }
        break;
    }
    case 128:
        g.frames = 6;
        if (m5c & 0x0050) {
            at(g, pos(m));
            edge(g, sector(m), 265.0f);
            g.facing = table(2, uint32_t(sector(m)));
        } else {
            g.x = f32(rdram_, pos(m)), g.z = 195.0f;
            g.facing = 0;
        }
        break;
    case 120:
        g.frames = 7;
        at(g, pt(m));
        if (m58 & 0x0001) {
            g.x = s == 1 ? -205.0f : 205.0f;
            g.facing = table(1, s);
        } else if (m5c & 0x0040) {
            g.z = 285.0f;
            g.facing = 2048;
        } else {
            edge(g, int32_t(s), 335.0f);
            g.facing = table(2, s);
        }
        break;
    case 157:
        g.frames = 6;
        at(g, pt(m));
        edge(g, int32_t(s), -335.0f);
        g.facing = table(1, s);
        break;
    case 147: {
        g.frames = 6;
        at(g, pt(m));
        const uint32_t k = s & ~0x2000u;
        if ((s & 0x2000) == 0 && (m58 & 0x0001) == 0) {
            edge(g, int32_t(s), 473.0f);
        } else if (k == 1) {
            g.x = 85.0f;
        } else if (k == 3) {
            g.x = -85.0f;
        }
        g.facing = table(1, k);
        break;
    }
    case 137: {
        g.frames = 6;
        const uint16_t o58 = u16(rdram_, o + W::kStateFlags);
        if (o58 & 0x0010) {
            g.x = f32(rdram_, pos(o)), g.z = 193.5f;
            g.facing = table(2, uint32_t(sector(o)));
        } else if (o58 & 0x0008) {
            g.x = f32(rdram_, pt(m)), g.z = 266.5f;
            g.facing = table(1, uint32_t(sector(m)));
        } else {
            around(g, pos(o), 0.0f, 73.0f, face(o));
            g.facing = face(o);
        }
        break;
    }
    case 136:
        g.frames = 6;
        if ((m58 & 0x0010) == 0) {
            g.x = f32(rdram_, pt(o)), g.z = 193.5f;
            g.facing = table(1, uint32_t(sector(o)));
        } else {
            g.x = f32(rdram_, pt(m)), g.z = 266.5f;
            g.facing = table(2, uint32_t(sector(m)));
        }
        break;
    case 124:
        g.frames = 7;
        at(g, pt(m));
        if ((m5c & 0x0040) == 0) {
            edge(g, int32_t(s), 180.0f);
            g.facing = table(1, s);
        } else {
            g.z = 280.0f;
            g.facing = 2048;
        }
        break;
    case 156:
    case 123: {
        const bool first = s16(rdram_, m + W::kState) == 156;
        g.frames = first ? 6 : 7;
        at(g, pt(m));
        edge(g, int32_t(s), first ? 150.0f : 183.0f);
        g.facing = table(1, s);
        break;
    }
    case 119:
        g.frames = 7;
        at(g, pt(m));
        if ((m5c & 0x0040) == 0) {
            edge(g, int32_t(s), 173.0f);
        } else {
            g.x = s == 1 ? 100.0f : -100.0f;
        }
        g.facing = table(1, s);
        break;
    case 121:
        g.frames = 6;
        at(g, pt(m));
        if ((m5c & 0x0040) == 0) {
            edge(g, int32_t(s), 174.0f);
        } else {
            g.z = 286.0f;
        }
        g.facing = (u32(rdram_, m + W::kFlags4C) & 0x800000) ? table(1, s) : table(2, s);
        break;
    default: g.known = false; break;
    }
    return g;
}

} // namespace

// Glide set-up of the mover a0 against the other record a1 (limit flags a2
// for states 17 and 19): the mover's placement is first brought onto its
// body point; then its state's target point, facing and frame count give the
// per-frame step +0x27C/+0x284, the per-frame turn +0x288 and the frames
// left +0x2E. A frame count of 0 glides in one frame; a state without a case
// (or a case whose data names no target) gets no glide: frames, step and
// turn 0.
GAME_FUNC(ovl_d, 80145840, 0x13E8) {
    Frame frame(ctx, 96);
    const uint32_t m = arg_of(ctx, 0), o = arg_of(ctx, 1), flags = arg_of(ctx, 2);
    args(ctx, m);
    GAME_CALL(800F955C);
    GlideSetUp setup(rdram, ctx, frame.at(0x18), m, o);
    const Glide g = setup.plan(flags);
    if (!g.known) {
        putf(rdram, m + W::kStepX, 0.0f);
        putf(rdram, m + W::kStepZ, 0.0f);
        put32(rdram, m + W::kTurn, 0);
        put16(rdram, m + W::kPhase, 0);
        return;
    }
    const int32_t frames = g.frames != 0 ? g.frames : 1;
    const uint32_t c = frame.at(0x48);
    put_point(rdram, c, g.x, g.z);
    args(ctx, m + W::kPosX, c, uint32_t(frames), m + W::kStepX);
    GAME_CALL(8013F830);
    const int32_t d = angle_difference(rdram, ctx, g.facing, s32(rdram, m + W::kFacing));
    put32(rdram, m + W::kTurn, uint32_t(d / frames));
    put16(rdram, m + W::kPhase, uint16_t(frames));
}

// Glide step of a0 (carrying a1 along when it is not 0): while frames are
// left it moves by the step and turns by the turn; every call counts one
// frame down. v0 = 1 when no frame is left.
GAME_FUNC(ovl_d, 80146C28, 0x88) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), carried = arg_of(ctx, 1);
    if (s16(rdram, r + W::kPhase) > 0) {
        move_xz(rdram, ctx, r, r + W::kStepX);
        if (carried != 0) move_xz(rdram, ctx, carried, r + W::kStepX);
        put32(rdram, r + W::kFacing,
              uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, r + W::kTurn))));
    }
    const int16_t left = int16_t(s16(rdram, r + W::kPhase) - 1);
    put16(rdram, r + W::kPhase, uint16_t(left));
    ctx->r2 = left < 1 ? 1 : 0;
}
