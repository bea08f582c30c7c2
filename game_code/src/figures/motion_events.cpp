// Motion frame events: the eight (frame, code) pairs of a motion's record
// start sounds, set the picture index, send sound-set commands, pull the
// side strands and make or undo contacts between the figure and the
// strands. Each slot's contact rows remember the contact made per selector
// so that it can be undone.
#include "game_code/motion_layout.hpp"
#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using namespace game_code::motion;
using game_code::motion_access::contact_side;
using game_code::motion_access::contact_strand;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

GAME_DECL(800118C0); // a motion's frame events
GAME_DECL(8001606C); // positional sound effect
GAME_DECL(80016478); // sound-data command of a slot
GAME_DECL(8001707C); // sound-data set C command
GAME_DECL(80018568); // picture index
GAME_DECL(8001F4FC); // register a strand contact
GAME_DECL(8001F6AC); // strand pull
GAME_DECL(80013F20);

namespace {

constexpr uint32_t kPullPatterns = 0x8003FE20;  // signed byte by code - 200
constexpr uint32_t kReleaseSelectors = 0x8003FE34; // signed byte by code - 240
constexpr uint32_t kContactJoints = 0x8003FE38; // signed byte by selector
constexpr uint32_t kDepthLimit = 0x8004AAC8, kTurnOffset = 0x8004AAD0, kTurnScale = 0x8004AAD8;
constexpr uint32_t kFirstContactScale = 0x8004AAE0, kSecondContactScale = 0x8004AAE8;

// Which side of the floor's square a point lies towards (x as stored,
// negated).
int32_t side_of(float x, float z) {
    if (x >= z) return x >= -z ? 1 : 2;
    return x < -z ? 3 : 0;
}

void register_contact(uint8_t* rdram, zarnet_context* ctx, int32_t slot, int32_t selector, uint32_t side,
                      int32_t strand) {
    args(ctx, uint32_t(slot), uint32_t(selector), side, uint32_t(strand));
    GAME_CALL(8001F4FC);
}

void undo(uint8_t* rdram, zarnet_context* ctx, int32_t slot, int32_t selector) {
    args(ctx, uint32_t(slot), uint32_t(selector));
    GAME_CALL(80013F20);
}

void pull(uint8_t* rdram, zarnet_context* ctx, int32_t slot, uint32_t code) {
    int32_t pattern = s8(rdram, kPullPatterns + code - 200);
    const uint32_t root = slots::joint(uint32_t(slot), 0), body = slots::joint(uint32_t(slot), 1);
    const float x = f32(rdram, body + jr::kWorldCentre), z = f32(rdram, body + jr::kWorldCentre + 8);
    if (pattern == 6 && double(z) >= f64(rdram, kDepthLimit)) pattern = 0;
    if (pattern == 10 && f32(rdram, root + jr::kTranslation + 4) == 0.0f) pattern = 0;
    if (pattern <= 0) return;
    int32_t q = side_of(x, z);
    const int32_t t =
        int32_t(f64(rdram, kTurnScale) * (f64(rdram, kTurnOffset) - double(f32(rdram, root + jr::kHeading))));
    if (pattern == 9) {
        q = t + 3;
    } else if (((q ^ (t + 2)) & 1) != 0) {
        q = (q & 1) == 0 ? (x < 0.0f ? 3 : 1) : (z >= 0.0f ? 0 : 2);
    }
    const int32_t side = q % 4;
    const float value = (q & 1) != 0 ? z : x;
    if (pattern == 6 && z >= 230.0f) pattern = 12;
    args(ctx, uint32_t(pattern), uint32_t(side), game_code::float_to_bits(value));
    GAME_CALL(8001F6AC);
}

void contact(uint8_t* rdram, zarnet_context* ctx, int32_t slot, uint32_t code) {
    const bool first = code < 230;
    const int32_t g = int32_t(code) - (first ? 221 : 231);
    const double scale = f64(rdram, first ? kFirstContactScale : kSecondContactScale);
    const int32_t selector = int16_t(int32_t((first ? 1 : 5) + int32_t(scale * double(g))));
    const int32_t strand = 2 - g % 3;
    const int32_t joint = s8(rdram, kContactJoints + uint32_t(selector));
    const uint32_t centre = slots::joint(uint32_t(slot), uint32_t(joint)) + jr::kWorldCentre;
    const int32_t side = side_of(f32(rdram, centre), f32(rdram, centre + 8));
    register_contact(rdram, ctx, slot, selector, uint32_t(side), strand);
    undo(rdram, ctx, slot, selector);
    put8(rdram, contact_strand(uint32_t(slot), uint32_t(selector)), uint8_t(strand));
    put8(rdram, contact_side(uint32_t(slot), uint32_t(selector)), uint8_t(side));
}

} // namespace

// a0 slot, a1 frame: runs the events of the slot's current motion that fall
// on that frame, in event order.
GAME_FUNC(main_1050, 800138FC, 0x624) {
    const int32_t slot = slot_arg(ctx->r4);
    const uint32_t frame_number = U32(ctx->r5);
    Frame frame(rdram, ctx, 0x60);
    args(ctx, uint32_t(int32_t(s16(rdram, stream(uint32_t(slot)) + stream_slot::kFile))));
    GAME_CALL(800118C0);
    const uint32_t events = U32(ctx->r2);
    if (events == 0) return;
    for (uint32_t k = 0; k < motion_record::kEventCount; ++k) {
        const uint32_t code = u8(rdram, events + 2 * k + 1);
        if (code == 0 || u8(rdram, events + 2 * k) != frame_number) continue;
        const bool sounds = u16(rdram, kSoundsEnabled) != 0;
        if (code < 170) {
            if (!sounds) continue;
            args(ctx, uint32_t(slot), code | 0x100);
            GAME_CALL(8001606C);
        } else if (code < 190) {
            args(ctx, uint32_t(slot), code - 170);
            GAME_CALL(80018568);
        } else if (code < 200) {
            if (!sounds) continue;
            args(ctx, uint32_t(slot), code - 190);
            GAME_CALL(80016478);
            args(ctx, uint32_t(int32_t(int16_t(U32(ctx->r2) & 0xFFFF))));
            GAME_CALL(8001707C);
        } else if (code < 220) {
            pull(rdram, ctx, slot, code);
        } else if (code == 220 || code == 230) {
            const int32_t first = code == 220 ? 1 : 5;
            for (int32_t selector = first; selector < first + 3; ++selector) undo(rdram, ctx, slot, selector);
        } else if (code < 240) {
            contact(rdram, ctx, slot, code);
        } else {
            undo(rdram, ctx, slot, s8(rdram, kReleaseSelectors + code - 240));
        }
    }
}

// a0 slot, a1 selector: undoes the contact made for that selector, if any,
// by registering selector 0 on its side and strand.
GAME_FUNC(main_1050, 80013F20, 0x70) {
    const int32_t slot = slot_arg(ctx->r4), selector = slot_arg(ctx->r5);
    const uint32_t strand_at = contact_strand(uint32_t(slot), uint32_t(selector));
    const int32_t strand = s8(rdram, strand_at);
    if (strand < 0) return;
    Frame frame(rdram, ctx, 0x18);
    register_contact(rdram, ctx, slot, 0, u8(rdram, contact_side(uint32_t(slot), uint32_t(selector))), strand);
    put8(rdram, strand_at, 0xFF);
}

// a0 slot: undoes the contacts of selectors 0 to 7. Entry 0 holds strand 0,
// side 0 from the cleared memory until its first undo.
GAME_FUNC(main_1050, 80013F90, 0x50) {
    const int32_t slot = slot_arg(ctx->r4);
    Frame frame(rdram, ctx, 0x20);
    for (int32_t selector = 0; selector < 8; ++selector) undo(rdram, ctx, slot, selector);
}
