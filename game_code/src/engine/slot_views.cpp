// View bytes of a slot's part and shadow nodes (hidden, or the view class
// of the node's place around the central square and whether its side is
// seen), showing and hiding a slot, and the slot content change: a request
// hides the slot, then one step per frame, one slot at a time, stores the
// new entry id, re-dresses the slot and loads its graphics.
#include <cmath>

#include "figures/motion_access.hpp"
#include "game_code/slot_layout.hpp"

using namespace game_code::guest;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

GAME_DECL(80003330); // frame thread sync
GAME_DECL(80009BA8); // entry record's packed figure block
GAME_DECL(80009D50); // entry record's scale value
GAME_DECL(8000C824); // texture list release of a part entry
GAME_DECL(8000D36C); // node detach
GAME_DECL(8000E658); // node draw flags
GAME_DECL(80014CE0); // re-dress
GAME_DECL(80014F24);
GAME_DECL(80015168);
GAME_DECL(80017C68); // figure graphics
GAME_DECL(8001C210); // descriptor clear
GAME_DECL(8001C770); // packed field block into a descriptor
GAME_DECL(8002065C); // side visibility word

namespace {

constexpr uint32_t kView = 0x18;
constexpr uint8_t kHidden = 0x80;
constexpr uint32_t kShadowCopyMask = 0x8003FF25;
constexpr uint32_t kSquare = 0x8004AB00, kWideHeight = 0x8004AB08, kNearHeight = 0x8004AB10,
                   kNearSquare = 0x8004AB18;
constexpr float kInner = 224.0f, kWide = 230.0f;
constexpr uint32_t kFirstMain = 1, kLastMain = 19, kLastPart = 24;
constexpr uint8_t kCentre = 4, kNearSeen = 2, kNearUnseen = 1;
constexpr uint32_t kDescriptorByte54 = 54;

uint32_t step_byte(uint32_t slot) { return slots::kFirstSetUpByteA.at(slot); }
uint8_t view(const uint8_t* rdram, uint32_t node) { return u8(rdram, node + kView); }

// A guest frame with ra at `ra`; sp restored at the end of the scope.
class GuestFrame {
public:
    GuestFrame(uint8_t* rdram, zarnet_context* ctx, uint32_t size, uint32_t ra)
        : rdram_(rdram), ctx_(ctx), size_(size), ra_(ra), base_(push_frame(ctx, size)) {
        put32(rdram_, base_ + ra_, U32(ctx_->r31));
    }
    ~GuestFrame() {
        ctx_->r31 = S32(u32(rdram_, base_ + ra_));
        pop_frame(ctx_, size_);
    }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;
    uint32_t at(uint32_t offset) const { return base_ + offset; }

private:
    uint8_t* rdram_;
    zarnet_context* ctx_;
    uint32_t size_, ra_, base_;
};

void set_views(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint8_t value) {
    args(ctx, slot, value);
    GAME_CALL(80014F24);
}

} // namespace

// f12 x, f14 z: v0 = 1 when both lie inside the square of half-size double
// 0x8004AB00.
GAME_FUNC(main_1050, 80014C70, 0x70) {
    const double half = f64(rdram, kSquare);
    const float x = ctx->f12.fl, z = ctx->f14.fl;
    ctx->r2 = (double(std::fabs(x)) < half && double(std::fabs(z)) < half) ? 1 : 0;
}

// a0 node, a1..a3 x, y, z (float bits; x as the caller negated it): the
// node's view class into its view byte.
GAME_FUNC(main_1050, 80015168, 0x1D4) {
    const uint32_t node = U32(ctx->r4);
    const float x = game_code::bits_to_float(U32(ctx->r5)), y = game_code::bits_to_float(U32(ctx->r6)),
                z = game_code::bits_to_float(U32(ctx->r7));
    const float ax = std::fabs(x), az = std::fabs(z);
    uint8_t cls;
    if (ax < kInner && az < kInner) {
        cls = kCentre;
    } else if (double(y) >= f64(rdram, kWideHeight) && ax < kWide && az < kWide) {
        cls = kCentre;
    } else {
        const float sum = x + z, difference = x - z;
        const uint32_t q = 2 * (double(sum) < 0.0 ? 1 : 0) + (double(difference) < 0.0 ? 1 : 0);
        const double near = f64(rdram, kNearSquare);
        GuestFrame frame(rdram, ctx, 0x40, 0x18);
        args(ctx, q);
        GAME_CALL(8002065C);
        const uint32_t word = U32(ctx->r2);
        if (double(y) < f64(rdram, kNearHeight) || !(double(ax) < near) || !(double(az) < near)) {
            cls = uint8_t(word & 0xFF);
        } else {
            cls = word != 0 ? kNearSeen : kNearUnseen;
        }
    }
    put8(rdram, node + kView, cls);
}

// a0 slot: the view classes of its part nodes from their positions; a
// hidden slot is left alone.
GAME_FUNC(main_1050, 8001504C, 0x11C) {
    const uint32_t slot = U32(ctx->r4);
    if ((view(rdram, slots::part_node(slot, 1)) & kHidden) != 0) return;
    GuestFrame frame(rdram, ctx, 0x28, 0x20);
    for (uint32_t k = kFirstMain; k <= kLastMain; ++k) {
        const uint32_t j = slots::joint(slot, k) + jr::kWorldCentre;
        args(ctx, slots::part_node(slot, k), game_code::float_to_bits(-f32(rdram, j)), u32(rdram, j + 4),
             u32(rdram, j + 8));
        GAME_CALL(80015168);
    }
    const uint8_t v5 = view(rdram, slots::part_node(slot, 5));
    put8(rdram, slots::part_node(slot, 20) + kView, v5);
    put8(rdram, slots::part_node(slot, 21) + kView, v5);
    for (uint32_t k = 22; k <= kLastPart; ++k) {
        const uint32_t node = slots::part_node(slot, k);
        if (const uint32_t source = u32(rdram, node)) put8(rdram, node + kView, view(rdram, source));
    }
}

// a0 slot, a1 view byte: into part nodes 1-24 (node 20 without its first
// word stays hidden) and the shadow nodes that follow their parts.
GAME_FUNC(main_1050, 80014F24, 0xA4) {
    const uint32_t slot = U32(ctx->r4);
    const uint8_t value = uint8_t(U32(ctx->r5) & 0xFF);
    for (uint32_t k = 1; k <= kLastPart; ++k) put8(rdram, slots::part_node(slot, k) + kView, value);
    if (u32(rdram, slots::part_node(slot, 20)) == 0) put8(rdram, slots::part_node(slot, 20) + kView, kHidden);
    for (uint32_t k = 0; k < slots::kShadowCount - 1; ++k) {
        const uint8_t v = u8(rdram, kShadowCopyMask + k) != 0 ? view(rdram, slots::part_node(slot, k + 1)) : kHidden;
        put8(rdram, slots::shadow_node(slot, k + 1) + kView, v);
    }
}

// a0 slot, a1 1 to show, else hide. Showing waits for a running content
// change: v0 = 0 then, else a1.
GAME_FUNC(main_1050, 800159A8, 0xD0) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t mode = slot_arg(ctx->r5);
    GuestFrame frame(rdram, ctx, 0x18, 0x14);
    const uint8_t current = view(rdram, slots::part_node(slot, 1));
    if (mode == 1) {
        if ((u8(rdram, step_byte(slot)) & 0x80) == 0) {
            ctx->r2 = 0;
            return;
        }
        set_views(rdram, ctx, slot, uint8_t(current & ~kHidden));
    } else {
        set_views(rdram, ctx, slot, uint8_t(current | kHidden));
    }
    ctx->r2 = S32(uint32_t(mode));
}

// a0 slot, a1 entry id, a2 selector: starts a content change when the slot
// is idle and the pair differs from the stored one. v0 = 1 while a change
// runs.
GAME_FUNC(main_1050, 80015A78, 0xE8) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int16_t id = int16_t(U32(ctx->r5) & 0xFFFF);
    const int16_t selector = int16_t(U32(ctx->r6) & 3);
    GuestFrame frame(rdram, ctx, 0x18, 0x14);
    if ((u8(rdram, step_byte(slot)) & 0x80) != 0 &&
        (selector != s16(rdram, slots::kSelector.at(slot)) || id != s16(rdram, slots::kEntryIdCopy.at(slot)))) {
        put16(rdram, slots::kSelector.at(slot), uint16_t(selector));
        put16(rdram, slots::kEntryIdCopy.at(slot), uint16_t(id));
        put8(rdram, step_byte(slot), 0);
        set_views(rdram, ctx, slot, uint8_t(view(rdram, slots::part_node(slot, 1)) | kHidden));
    }
    ctx->r2 = (u8(rdram, step_byte(slot)) & 0x80) == 0 ? 1 : 0;
}

// Once per frame: the next step of the first slot whose content change
// runs (entry id, re-dress, full graphics, partial graphics, end).
GAME_FUNC(main_1050, 80015B60, 0x1B4) {
    uint32_t slot = 0;
    while (slot < slots::kSlots && (u8(rdram, step_byte(slot)) & 0x80) != 0) ++slot;
    if (slot == slots::kSlots) return;
    GuestFrame frame(rdram, ctx, 0x70, 0x68);
    const uint32_t descriptor = frame.at(0x10);
    GAME_CALL(80003330);
    const uint8_t step = u8(rdram, step_byte(slot));
    switch (step) {
    case 0:
        put16(rdram, slots::kEntryId.at(slot), u16(rdram, slots::kEntryIdCopy.at(slot)));
        break;
    case 1: {
        const int32_t id = s16(rdram, slots::kEntryIdCopy.at(slot));
        const int32_t selector = s16(rdram, slots::kSelector.at(slot));
        if (id <= 0) {
            args(ctx, 0, 0, descriptor);
            GAME_CALL(8001C210);
        } else {
            args(ctx, uint32_t(id), uint32_t(selector));
            GAME_CALL(80009BA8);
            args(ctx, U32(ctx->r2), descriptor);
            GAME_CALL(8001C770);
        }
        put8(rdram, descriptor + kDescriptorByte54, 0);
        args(ctx, uint32_t(id));
        GAME_CALL(80009D50);
        args(ctx, slot, descriptor, uint32_t(int32_t(int16_t(U32(ctx->r2) & 0xFFFF))));
        GAME_CALL(80014CE0);
        break;
    }
    case 2:
    case 3:
        args(ctx, slots::kFigureRecord.at(slot), slot, step - 2u);
        GAME_CALL(80017C68);
        break;
    default:
        put8(rdram, step_byte(slot), 0xFF);
        return;
    }
    put8(rdram, step_byte(slot), uint8_t(step + 1));
}

// a0 slot, a1 mode: the draw flags of its 25 part nodes.
GAME_FUNC(main_1050, 80014E98, 0x8C) {
    const uint32_t slot = U32(ctx->r4);
    const uint32_t mode = U32(ctx->r5) & 0xFF;
    GuestFrame frame(rdram, ctx, 0x28, 0x20);
    for (uint32_t k = 0; k < slots::kPartCount; ++k) {
        args(ctx, slots::part_node(slot, k), mode);
        GAME_CALL(8000E658);
    }
}

// a0 shadow node 0, a1 shadow part entry 0: each of the 20 entries drops its
// textures and its node is detached.
GAME_FUNC(main_1050, 80015490, 0x60) {
    const uint32_t nodes = U32(ctx->r4), entries = U32(ctx->r5);
    GuestFrame frame(rdram, ctx, 0x20, 0x1C);
    for (uint32_t k = 0; k < slots::kShadowCount; ++k) {
        const uint32_t entry = entries + slots::kPartEntrySize * k;
        args(ctx, entry);
        GAME_CALL(8000C824);
        args(ctx, nodes + slots::kDrawNodeSize * k, entry);
        GAME_CALL(8000D36C);
    }
}
