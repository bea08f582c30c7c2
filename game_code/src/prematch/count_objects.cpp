// Pre-match scene logic (ovl_c): the step that follows the options by game
// mode, the controller bytes of the first record-table entries, and the
// count objects of panel 7 whose values the count panel then edits.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;
namespace cof = game_code::ovl_c_frames::count_objects;

GAME_DECL(8011A2E0);
GAME_DECL(80143670);
GAME_DECL(80143B9C);
GAME_DECL(801434A8);
GAME_DECL(80159678);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kRecords = 0x800A4184; // 12 bytes: +3 controller byte
constexpr uint32_t kRecordCount = 50;
constexpr uint32_t kControllerBytes = 0x8016F89A; // + 6v: entries 0..3
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kPanel7Objects = 0x80176EDC;
constexpr uint32_t kConfirmed = 0x74; // panel 7: the object's confirmation state

uint32_t mode(uint8_t* rdram, zarnet_context* ctx) { return uint32_t(PM_CALL_IN(8011BB50, ovl_c)); }

void controller_bytes(uint8_t* rdram, uint32_t v) {
    for (uint32_t r = 0; r < kRecordCount; ++r)
        put8(rdram, kRecords + 12 * r + 3, r < 4 ? u8(rdram, kControllerBytes + 6 * v + r) : 0);
}

void or_flags(uint8_t* rdram, uint32_t o, uint16_t bits) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bits)); }
void choosable(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & 0xFFF0)); }

// A count object's value (its current step), kind and step bounds (the high
// byte of its flags).
struct Count {
    int32_t value;
    uint16_t kind;
    uint8_t bounds;
};
// Bit 0x40 counts with the second count whichever object it is.
Count count(uint8_t* rdram, zarnet_context* ctx, uint32_t halfword) {
    if (u16(rdram, st::kGameState) & 0x40) return {s16(rdram, st::kSecondCount) / 4, 0x0840, 0x1A};
    const int32_t n = s16(rdram, halfword);
    const uint32_t m = mode(rdram, ctx);
    if (m == 6) return {n, 0x0800, 0x15};
    return {n - 1, 0x0801, uint8_t(m == 4 ? 0x2B : 0x2F)};
}

// Home and target step, value and step offset from the current step.
void settle(uint8_t* rdram, uint32_t o) {
    const int8_t v = s8(rdram, o + of::kStep);
    put8(rdram, o + of::kArrival, uint8_t(v));
    put8(rdram, o + of::kRequested, uint8_t(v));
    put16(rdram, o + of::kValue, uint16_t(int16_t(v)));
    put16(rdram, o + of::kStepOffset, uint16_t(int16_t(v * 128)));
}

// From object 0's step bounds on: the rest of the set-up over panel 7's
// objects at `first`.
void finish(uint8_t* rdram, zarnet_context* ctx, uint32_t first, uint8_t bounds) {
    const auto obj = [first](uint32_t i) { return first + object::kSize * i; };
    put8(rdram, obj(0) + of::kFlags, bounds);
    settle(rdram, obj(0));
    const uint16_t gs = u16(rdram, st::kGameState);
    if (mode(rdram, ctx) == 6) {
        choosable(rdram, obj(1));
        const Count c = count(rdram, ctx, st::kSecondCount);
        put8(rdram, obj(1) + of::kStep, uint8_t(c.value));
        put16(rdram, obj(1) + of::kKind, c.kind);
        put8(rdram, obj(1) + of::kFlags, c.bounds);
        settle(rdram, obj(1));
        choosable(rdram, obj(3));
        put16(rdram, obj(2) + of::kKind, 0x0903);
        put16(rdram, obj(3) + of::kKind, 0x0904);
        const uint16_t state = u8(rdram, kRecords + 12 * 5 + 3) != 0 ? 1 : 0;
        for (uint32_t i : {1u, 3u, 0u, 2u}) put16(rdram, obj(i) + kConfirmed, state);
    } else {
        or_flags(rdram, obj(1), 1);
        or_flags(rdram, obj(3), 1);
        put16(rdram, obj(2) + of::kKind, (gs & 0x40) ? 0x0902 : (gs & 0x20) ? 0x0981 : 0x0900);
        put16(rdram, obj(0) + kConfirmed, 0);
        put16(rdram, obj(2) + kConfirmed, 0);
    }
}

void leave_count_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = U32(ctx->r29);
    ctx->r16 = S32(u32(rdram, at + cof::kS0));
    ctx->r31 = S32(u32(rdram, at + cof::kRa));
    pop_frame(ctx, cof::kSize);
    ctx->r2 = 7;
}

} // namespace

// v0 = the next step by game mode.
GAME_FUNC(ovl_c, 801434A8, 0x1C8) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t m = mode(rdram, ctx);
    const uint16_t gs = u16(rdram, st::kGameState);
    int32_t result;
    if (m == 2 || m == 3) {
        result = (gs & 0x40) ? 5 : 19;
    } else if (m != 11) {
        result = PM_CALL(80143B9C);
    } else {
        PM_CALL(80143670, 0xFFFFFFFF);
        const uint32_t title = u32(rdram, kPanel31Objects) + object::kSize * 9;
        put16(rdram, title + of::kKind, 0x82FF);
        PM_CALL(8011A2E0, title, 0xFFFFFFFE);
        put16(rdram, title + of::kFlags, uint16_t(u16(rdram, title + of::kFlags) & ~2u));
        const uint32_t entry = (gs & 0x40) ? 21 : (gs & 0x80) ? 4 : (gs & 0x10) ? 0 : 15;
        controller_bytes(rdram, entry);
        put16(rdram, title + of::kValue, (gs & 0x40) ? 1 : (gs & 0x80) ? 3 : (gs & 0x10) ? 0 : 1);
        result = 19;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// a0 = option number: the controller bytes from its property entry; v0 =
// the next step.
GAME_FUNC(ovl_c, 80143670, 0xD8) {
    const Saved fr = enter(rdram, ctx, 0x20);
    controller_bytes(rdram, U32(ctx->r4) & 0xFF);
    put32(rdram, st::kGroupEditMode, 0);
    int32_t result;
    if (mode(rdram, ctx) == 6) {
        // Two sides of five: each side driven by its first entry's controller.
        const uint8_t b0 = u8(rdram, kRecords + 3), b1 = u8(rdram, kRecords + 12 + 3);
        for (uint32_t j = 0; j < 5; ++j) {
            put8(rdram, kRecords + 12 * j + 3, b0);
            put8(rdram, kRecords + 12 * (j + 5) + 3, b1);
        }
        put32(rdram, st::kSelection, 0xFFFFFFFF);
        result = PM_CALL(801434A8);
    } else {
        result = PM_CALL(80159678, 0xFFFFFFFF);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// Panel 7's count objects from the counts; v0 = 7.
GAME_FUNC(ovl_c, 80143B9C, 0x14C) {
    const uint32_t at = push_frame(ctx, cof::kSize);
    put32(rdram, at + cof::kS0, U32(ctx->r16));
    put32(rdram, at + cof::kRa, U32(ctx->r31));
    const uint32_t first = u32(rdram, kPanel7Objects);
    ctx->r16 = S32(first);
    const Count c = count(rdram, ctx, st::kEntrantCount);
    put8(rdram, first + of::kStep, uint8_t(c.value));
    put16(rdram, first + of::kKind, c.kind);
    finish(rdram, ctx, first, c.bounds);
    leave_count_frame(rdram, ctx);
}

// The set-up from object 0's step bounds 0x2F on (s0 = the first object,
// value and kind already set), on func_80143B9C's frame; v0 = 7.
GAME_FUNC(ovl_c, 80143CE8, 0x50) {
    finish(rdram, ctx, U32(ctx->r16), 0x2F);
    leave_count_frame(rdram, ctx);
}
