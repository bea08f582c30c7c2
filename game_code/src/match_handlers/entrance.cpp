// The entrance handler of the match overlay: a wrestler replaced by its
// entrant, who is loaded into the wrestler's slot and walked into the arena
// while no other entrance runs; and the entrant's body-point radii.
#include <algorithm>
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(80016C88);
GAME_DECL(80015A78);
GAME_DECL(80130968);
GAME_DECL(80133C00);

namespace {

constexpr uint32_t kOwnEntryBits = 0x80153914;   // u16 per index
constexpr uint32_t kCameraWords = 0x80153760;    // u32 per index
constexpr uint32_t kStartRows = 0x80153920;      // x, z floats; 8 bytes a row
constexpr uint32_t kTargetRows = 0x80153940;
constexpr uint32_t kEntryRowByIndex = 0x8015391C; // u8 per index
constexpr uint32_t kEntrantRows = 0x800980D4;    // 305 bytes a row
constexpr uint32_t kEntrantRowSize = 305;
constexpr uint32_t kEntrantData = 0x8009819C;    // +200 of the row
constexpr uint32_t kEntrantBytes = 0x800A3FA0;   // u8 by row
constexpr uint32_t kSegments = 0x8009D650;       // 20 entries of 124 bytes per wrestler
constexpr uint32_t kSegmentFactors = 0x80153990; // f32 by body point
constexpr uint32_t kRadii = 0x801758E0;          // 25 f32 per wrestler
constexpr uint32_t kRadiiRowSize = 100;
// Doubles of the overlay's data.
constexpr uint32_t kFarWalkFactor = 0x801572F8;
constexpr uint32_t kFarMark = 0x80157300;
constexpr uint32_t kWalkFactor = 0x80157308;
constexpr uint32_t kArrival = 0x80157310;
constexpr uint32_t kSpanFactor = 0x80157390;

// Record fields only the entrance uses.
constexpr uint32_t kEntranceFlags = 0x64; // u16 bit 4: the long opening
constexpr uint32_t kEntryRow = 0x7B;      // s8 row of the start and target points
constexpr uint32_t kEntrantRow = 0x7D;    // u8 row of the entrant data
constexpr uint32_t kEntranceFrames = 0x88; // s16

constexpr uint16_t kGroup = 0x78;
constexpr uint8_t kFarSetup = 4;

struct Entrance : StateHandler {
    int32_t idx;

    Entrance(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), idx(s32(rd, block + Block::kIndex)) {}
    Entrance(uint8_t* rd, zarnet_context* c, uint32_t b) : StateHandler(rd, c, b), idx(s32(rd, block + Block::kIndex)) {}

    int16_t counter() const { return s16(rdram, r + kEntranceFrames); }
    void set_counter(int32_t v) const { put16(rdram, r + kEntranceFrames, uint16_t(v)); }
    uint32_t entrant_row() const { return u8(rdram, r + kEntrantRow); }
    int32_t entry_row() const { return zarnet_mem::read_s8(rdram, at(r + kEntryRow)); }
    bool far_setup() const { return u8(rdram, kSetupByte) == kFarSetup; }
    void set_group(uint16_t value) const {
        put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~kGroup) | value));
    }
    float walk_speed(uint32_t factor) const {
        args(ctx, r, 0, 2);
        GAME_CALL(80142D40);
        return float(double(ctx->f0.fl) * f64(rdram, factor));
    }
    int32_t contact() const { return contact_placement(rdram, ctx, r, 4.0f); }
    void start_kind(int32_t kind, int32_t mode) const { motion(motion_of_kind(rdram, ctx, block, kind, 0), mode); }
    // The row's point as an x/z point at `out`.
    void row_point(uint32_t rows, uint32_t out) const {
        const uint32_t row = rows + 8 * uint32_t(entry_row());
        putf(rdram, out, f32(rdram, row));
        putf(rdram, out + 4, 0.0f);
        putf(rdram, out + 8, f32(rdram, row + 4));
    }
    void segment_mode(int32_t mode) const {
        args(ctx, uint32_t(idx), uint32_t(mode));
        GAME_CALL(800159A8);
    }

    void place() const;
    void place_on_row(uint16_t flags, uint32_t target) const;
    void place_end() const;
    void walk() const;
    void step(uint16_t masked, uint16_t own, uint16_t bits) const;
};

void Entrance::place() const {
    segment_mode(1);
    if (option_word(rdram) & 0x100) {
        args(ctx, r, 100);
        GAME_CALL(80130968);
        args(ctx, r, 5);
        GAME_CALL(801309F4);
        or8(rdram, r + W::kSwitch, 0x02);
        or8(rdram, r + W::kControl, 0x04);
    }
    put32(rdram, record_of(s32(rdram, r + W::kPartner)) + W::kPartner, uint32_t(idx));
    set_group(0);
    if (far_setup()) {
        set_group(0x40);
        putf(rdram, r + W::kPosX, 0.0f);
        putf(rdram, r + W::kPosY, 90.0f);
        putf(rdram, r + W::kPosZ, 3000.0f);
        put32(rdram, r + W::kFacing, 2048);
        polar(rdram, ctx, 2048, walk_speed(kFarWalkFactor), r + W::kStepX);
    } else {
        if (option_word(rdram) & 0x100) put8(rdram, r + kEntryRow, (idx & 1) == 0 ? 2 : 0);
        if (option_word(rdram) & 0x400) put8(rdram, r + kEntryRow, u8(rdram, kEntryRowByIndex + uint32_t(idx)));
        Frame frame(ctx, 40);
        place_on_row(u16(rdram, r + W::kFlagsA), frame.at(0x18));
    }
    place_end();
}

// The start on the entry row, facing its target point (at `target`); `flags`
// is the +0x5C value it starts from.
void Entrance::place_on_row(uint16_t flags, uint32_t target) const {
    put16(rdram, r + W::kFlagsA, uint16_t(flags | 0x20));
    row_point(kStartRows, r + W::kPosX);
    row_point(kTargetRows, target);
    put32(rdram, r + W::kFacing, uint32_t(heading_between(rdram, ctx, r + W::kPosX, target)));
}

void Entrance::place_end() const {
    start_kind(5, 0);
    put16(rdram, r + W::kPhase, 0);
}

void Entrance::walk() const {
    const int16_t walked = int16_t(s16(rdram, r + W::kPhase) + 1);
    put16(rdram, r + W::kPhase, uint16_t(walked));
    if (walked == 5) {
        args(ctx, r);
        GAME_CALL(80133C00);
    }
    if (far_setup()) {
        move_xz(rdram, ctx, r, r + W::kStepX);
        if (contact() != -1) {
            start_kind(6, 3);
            set_sub(12);
        } else if (double(f32(rdram, r + W::kPosZ)) < f64(rdram, kFarMark)) {
            set_group(0x08);
            const uint32_t classes = u32(rdram, param_row(rdram, r) + Param::kOptions);
            motion((classes & 0x68000) ? 0x201C : (classes & 0x10000) ? 0x201E : (classes & 0x80000) ? 0x2020 : 0x201A, 3);
            set_sub(12);
        }
        return;
    }
    Frame frame(ctx, 40);
    const uint32_t target = frame.at(0x18);
    row_point(kTargetRows, target);
    const int32_t heading = heading_between(rdram, ctx, r + W::kPosX, target);
    polar(rdram, ctx, heading, walk_speed(kWalkFactor), r + W::kStepX);
    move_xz(rdram, ctx, r, r + W::kStepX);
    if ((mode_word(rdram) & 0x400) == 0 && contact() != -1) {
        start_kind(6, 3);
        set_sub(12);
        return;
    }
    if (double(planar_offset(rdram, ctx, r + W::kPosX, target, 0)) < f64(rdram, kArrival)) {
        put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~0x38) | 0x18));
        motion(0x1B01, 3);
        set_sub(12);
    }
}

// From the entry-bit test on: `masked` holds the other wrestlers' entrance
// bits found in the request bits `bits`; `own` are this wrestler's.
void Entrance::step(uint16_t masked, uint16_t own, uint16_t bits) const {
    if (masked) {
        and16(rdram, r + kEntranceFlags, uint16_t(~0x10));
        return;
    }
    bits = uint16_t(bits | own | (sub() >= 5 ? 0x200 : 0));
    put16(rdram, kEntryBits, bits);
    const uint32_t camera = u32(rdram, kCameraWords + 4 * uint32_t(idx));
    if (sub() >= 11) put16(rdram, kCameraRequest, uint16_t(0x21 | camera));
    else if (sub() >= 4 && sub() <= 10) put16(rdram, kCameraRequest, uint16_t(0x24 | camera));

    switch (sub()) {
    case 0:
        if (u16(rdram, r + kEntranceFlags) & 0x10) {
            set_counter(0);
            set_sub(1);
        } else {
            set_sub(2);
        }
        break;
    case 1:
        set_counter(counter() + 1);
        if (counter() >= 85) set_sub(2);
        break;
    case 2:
        args(ctx, uint32_t(0x20 + idx));
        GAME_CALL(80016C88);
        set_counter(0);
        set_sub(3);
        break;
    case 3:
        set_counter(counter() + 1);
        if (counter() >= 45) set_sub(4);
        break;
    case 4:
        if (!running()) set_sub(5);
        break;
    case 5:
        segment_mode(0);
        args(ctx, uint32_t(idx), kEntrantData + kEntrantRowSize * entrant_row());
        GAME_CALL(8014CFC0);
        set_sub(6);
        break;
    case 6:
        args(ctx, uint32_t(idx), kEntrantRows + kEntrantRowSize * entrant_row(), kParamRows + 60 * uint32_t(idx));
        GAME_CALL(8014D03C);
        set_sub(7);
        break;
    case 7:
        init_record(rdram, ctx, idx, s16(rdram, r + W::kEntrySlot), 1);
        set_sub(8);
        [[fallthrough]];
    case 8:
        args(ctx, uint32_t(idx));
        GAME_CALL(800FA3BC);
        if (U32(ctx->r2) != 0) set_sub(9);
        break;
    case 9:
        args(ctx, uint32_t(idx), uint32_t(int32_t(s16(rdram, r + W::kEntrySlot))),
             u8(rdram, kEntrantBytes + entrant_row()));
        GAME_CALL(80015A78);
        if ((U32(ctx->r2) & 0xFFFF) == 0) set_sub(10);
        break;
    case 10:
        place();
        set_sub(11);
        break;
    case 11: walk(); break;
    case 12:
        if (ended(0)) {
            put16(rdram, kEntryBits, uint16_t(u16(rdram, kEntryBits) & ~own & ~0x200));
            if (option_word(rdram) & 0x400) or8(rdram, r + W::kSwitch, 0x10);
        }
        break;
    default: break;
    }
}

} // namespace

// Waits while another wrestler's entrance runs; then the pause (long or
// short), the entrant's sound, its data and set-up, the record's new start,
// the placing and the walk in, and the hand-over.
GAME_FUNC(ovl_d, 80131048, 0x7F8) {
    const Entrance h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x0001);
    const uint16_t own = u16(rdram, kOwnEntryBits + 2 * uint32_t(h.idx));
    const uint16_t bits = u16(rdram, kEntryBits);
    h.step(uint16_t(bits & (own ^ 0xF)), own, bits);
}

namespace entrance_frame = game_code::ovl_d_frames::entrance;

// The handler from its entry-bit test: v0 = the masked bits, a0 = the own
// bits, v1 = the request bits, s0 = the block.
GAME_FUNC_IN(ovl_d, 8013108C, 0x7B4) {
    const Entrance h(rdram, ctx, U32(ctx->r16));
    h.step(uint16_t(U32(ctx->r2)), uint16_t(U32(ctx->r4)), uint16_t(U32(ctx->r3)));
    close_saved_frame(rdram, ctx, entrance_frame::kSize, entrance_frame::kS0, entrance_frame::kSaved, entrance_frame::kRa);
}

// The placing from the start on the entry row: v0 = the record's +0x5C, s0 =
// the block; the target point is kept in the handler's frame.
GAME_FUNC_IN(ovl_d, 801314BC, 0x384) {
    const Entrance h(rdram, ctx, U32(ctx->r16));
    h.place_on_row(uint16_t(U32(ctx->r2)), sp(ctx) + entrance_frame::kPoint);
    h.place_end();
    h.set_sub(11);
    close_saved_frame(rdram, ctx, entrance_frame::kSize, entrance_frame::kS0, entrance_frame::kSaved, entrance_frame::kRa);
}

// Radii of body points 1-19 from the spans of the wrestler's segments.
GAME_FUNC(ovl_d, 80133C00, 0x120) {
    const uint32_t r = arg_of(ctx, 0);
    const uint32_t i = uint32_t(int32_t(s16(rdram, r + W::kIndex)));
    const uint32_t segments = kSegments + kJointDataSize * i, radii = kRadii + kRadiiRowSize * i;
    const double factor = f64(rdram, kSpanFactor);
    for (uint32_t k = 1; k < 20; ++k) {
        const uint32_t e = segments + kJointSize * k;
        const float dx = std::fabs(f32(rdram, e) - f32(rdram, e + 0x0C));
        const float dz = std::fabs(f32(rdram, e + 0x08) - f32(rdram, e + 0x14));
        const float span = float(double(std::max(dx, dz)) * factor);
        putf(rdram, radii + 4 * k, span * f32(rdram, kSegmentFactors + 4 * k));
    }
}
