// Movement of a wrestler under the direction pad in the match overlay: the
// choice of direction and step, the edge test, the button actions and the
// C-button location checks of a moving wrestler, its step with the reactions
// to contacts, boundaries and reference points, the edge push, and the
// movement state handler that runs them frame by frame. Several routines are
// also entered in the middle; those entries run on their parent's frame
// (ovl_d_frames.hpp) and leave through its return.
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(8013E200);
GAME_DECL(8013E35C);
GAME_DECL(8013EA60);
GAME_DECL(8013FCBC);
GAME_DECL(80142EE0);
GAME_DECL(80142F20);
GAME_DECL(80143B00);
GAME_DECL(80144304);
GAME_DECL(801486E0);
GAME_DECL(80148884);
GAME_DECL(801509CC);
GAME_DECL(80150F8C);
GAME_DECL(80133834);
GAME_DECL(80133A34);
GAME_DECL(80133A6C);
GAME_DECL(8014A9FC);
GAME_DECL(8014F914);
GAME_DECL(800F937C);
GAME_DECL(80122C50);
GAME_DECL(80123004);
GAME_DECL(80123174);
GAME_DECL(801238A8);
GAME_DECL(80123744);
GAME_DECL(8012396C);
GAME_DECL(801242A4);
GAME_DECL(80124AA8);
GAME_DECL(80124E2C);
GAME_DECL(80124F54);
GAME_DECL_IN(801230A4, ovl_d);
GAME_DECL_IN(80123134, ovl_d);
GAME_DECL_IN(80123428, ovl_d);
GAME_DECL_IN(80123660, ovl_d);
GAME_DECL(8012369C);
GAME_DECL(801236B4);
GAME_DECL(801236C8);
GAME_DECL(80123704);
GAME_DECL(8012370C);
GAME_DECL_IN(8012375C, ovl_d);
GAME_DECL_IN(80123770, ovl_d);
GAME_DECL_IN(80123778, ovl_d);
GAME_DECL_IN(80123824, ovl_d);
GAME_DECL_IN(801238F8, ovl_d);
GAME_DECL_IN(801239D8, ovl_d);
GAME_DECL_IN(80123A60, ovl_d);
GAME_DECL_IN(80124A3C, ovl_d);
GAME_DECL_STATIC(10, 8012354C);
GAME_DECL_STATIC(10, 80123724);
GAME_DECL_STATIC(10, 801236A4);

namespace {

namespace edge_frame = game_code::ovl_d_frames::edge;
namespace buttons_frame = game_code::ovl_d_frames::buttons;
namespace requests_frame = game_code::ovl_d_frames::requests;
namespace reach_frame = game_code::ovl_d_frames::reach;
namespace cbuttons_frame = game_code::ovl_d_frames::c_buttons;
namespace step_frame = game_code::ovl_d_frames::step;

// The heading tables and the target points lie end to end, 16 bytes per heading table: 0x80153C10
// plus 4 * 4 is 0x80153C20, the next one. An index outside 0 to 3 therefore reads a neighbouring
// table, which is why a diagonal result is tested for -1 and a stepped sector is masked with 3
// before the lookup.
constexpr uint32_t kRunHeadings = 0x80153C10;  // s32 by quarter
constexpr uint32_t kFaceHeadings = 0x80153C20; // s32 by quarter
constexpr uint32_t kDiagonalHeadings = 0x80153C30;
constexpr uint32_t kTargetPoints = 0x80153BF0;   // x, z by quarter
// Two masks at +0 and +4, then the two angles that belong to them at +8 and +12. The index is the
// quarter's lowest bit, so quarters 0 and 2 share the first mask and quarters 1 and 3 the second.
constexpr uint32_t kBoundaryMasks = 0x80153560;  // u32 by axis, angles at +8
constexpr uint32_t kReferencePoints = 0x80153570; // x, z, four of them
constexpr uint32_t kDirectionMasks = 0x80153C90; // u16 by 8-way direction
constexpr uint32_t kDirectionWords = 0x8015DA80; // s32 per wrestler
// Two of the mid-routine entries take this base in r1 and add their own offset: 0x80150000 +
// 0x6D38 gives the double at 0x80156D38. A jump to 80123660 or 80123824 has to load r1 first, or
// the limits are read from somewhere else.
constexpr uint32_t kAt = 0x80150000;             // the base the overlay's doubles are read from

// Limits are stored as doubles and positions as floats. Widening the position and comparing in
// double keeps the outcome at the border; rounding the limit to float first could turn it the
// other way.
double D(const uint8_t* rdram, uint32_t a) { return f64(rdram, a); }
int32_t word(const uint8_t* rdram, uint32_t a) { return s32(rdram, a); }
// Read it straight after the call, since the next routine leaves its own value in r2.
int32_t result(const zarnet_context* ctx) { return int32_t(U32(ctx->r2)); }
bool setup4(const uint8_t* rdram) { return u8(rdram, kSetupByte) == 4; }
uint16_t location(const uint8_t* rdram, uint32_t r) { return u16(rdram, r + W::kFlagsA); }
uint16_t moving(const uint8_t* rdram, uint32_t r) { return u16(rdram, r + W::kFlags5A); }
// Read as signed 16 bits so that the -1 written by set_quarter for "none" comes back as -1 and not
// as 65535.
int32_t quarter(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kSavedSector); }
void set_quarter(uint8_t* rdram, uint32_t r, int32_t q) { put16(rdram, r + W::kSavedSector, uint16_t(q)); }
int32_t heading(const uint8_t* rdram, uint32_t r) { return s32(rdram, r + W::kFacing); }
// Gives up the sign of the difference. Where the side matters, as for the turn per frame or the
// choice of a neighbouring sector, the code calls angle_difference directly.
int32_t far(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) { return std::abs(angle_difference(rdram, ctx, a, b)); }
uint32_t abilities(const uint8_t* rdram, uint32_t r) { return u32(rdram, param_row(rdram, r) + Param::kPermissions); }

// Calls of one-argument routines, through the lookup's fakes as every call.
#define ONE_ARG_CALL(name, addr)                                                                              \
    int32_t name(uint8_t* rdram, zarnet_context* ctx, uint32_t a0) {                                        \
        args(ctx, a0);                                                                                       \
        GAME_CALL(addr);                                                                                     \
        return result(ctx);                                                                                  \
    }
ONE_ARG_CALL(edge_faced, 80123004)
ONE_ARG_CALL(turn_check, 8014F914)
ONE_ARG_CALL(at_ramp, 80133A34)
ONE_ARG_CALL(at_post, 80133A6C)
ONE_ARG_CALL(stop_requested, 801486E0)
#undef ONE_ARG_CALL

void stop_effects(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(801509CC);
}
void set_plain(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t state) {
    args(ctx, r, uint32_t(state));
    GAME_CALL(800F8EE0);
}
void set_unlinked(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t state) {
    args(ctx, r, uint32_t(state));
    GAME_CALL(800F8F88);
}
// Back to state 3 at sub-state 3.
void back_to_three(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    // The sub-state is written after set_state, so the 3 stands whatever the state change leaves
    // there.
    set_state(rdram, ctx, r, 3);
    put16(rdram, r + W::kSubState, 3);
}
// -1 means that no fixed point was found; other results are compared with, or stored as, the saved
// quarter. The callers pass reach 2 to ask about a point ahead of arrival and reach 0 to ask
// whether it is reached.
int32_t fixed_point(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t point, int32_t reach) {
    args(ctx, r, point, uint32_t(reach));
    GAME_CALL(8013E200);
    return result(ctx);
}
int32_t four_way(uint8_t* rdram, zarnet_context* ctx, uint32_t bits) {
    args(ctx, bits);
    GAME_CALL(80144304);
    return result(ctx);
}
// -1 when the pressed bits form no diagonal. The callers use that to fall through to four_way.
int32_t diagonal(uint8_t* rdram, zarnet_context* ctx, uint32_t bits) {
    args(ctx, bits);
    GAME_CALL(801443C8);
    return result(ctx);
}
// 0 when the press leads to neither side, 1 for the side of the next lower sector; other values
// are taken as the higher side.
int32_t side_of_press(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t bits) {
    args(ctx, r, bits);
    GAME_CALL(80142EE0);
    return result(ctx);
}
int32_t boundary_exit(uint8_t* rdram, zarnet_context* ctx, uint32_t point, int32_t h, uint32_t out) {
    args(ctx, point, uint32_t(h), out);
    GAME_CALL(80143B00);
    return result(ctx);
}
int32_t toward_quarter(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t q) {
    args(ctx, r, uint32_t(q));
    GAME_CALL(80142F20);
    return result(ctx);
}
// The length comes back in f0, not r2, so the shared result helper does not fit here.
float step_length(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r, 0, 2);
    GAME_CALL(80142D40);
    return ctx->f0.fl;
}
// The movement check mask after a probe of the placement with `mask`.
uint32_t placement_mask(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t mask) {
    // The returned word has two halves that the reactions treat apart: s & 0xFFFF and s >> 16 are
    // each passed on as direction bits. Zero means nothing was met. Some callers drop the result
    // and make the call just for its effect on the placement.
    args(ctx, r, game_code::float_to_bits(1.0f), 0, mask);
    GAME_CALL(8013EAF8);
    return U32(ctx->r2);
}
// Zero means no. A non-zero result is more than a yes: the callers store it in kSelected before
// they enter state 10.
int32_t partner_test(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p) {
    args(ctx, r, p);
    GAME_CALL(8014A9FC);
    return result(ctx);
}
bool may_turn(uint8_t* rdram, zarnet_context* ctx, uint32_t r) { return turn_check(rdram, ctx, r) != 0; }
// The partner contact test within `reach`, the heading to it into `out`.
bool in_contact(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p, float reach, uint32_t out, uint32_t mode) {
    // The fifth argument goes on the stack at sp + 16, behind the slots of the four register
    // arguments. The caller needs its own frame open, or this write lands in the frame of whoever
    // called it.
    put32(rdram, sp(ctx) + 16, mode);
    args(ctx, r, p, game_code::float_to_bits(reach), out);
    GAME_CALL(800F937C);
    return U32(ctx->r2) != 0;
}
// A local point (x, 0, z) from a table's x/z pair.
void point_from_pair(uint8_t* rdram, uint32_t point, uint32_t pair) {
    putf(rdram, point, f32(rdram, pair));
    putf(rdram, point + 4, 0.0f);
    putf(rdram, point + 8, f32(rdram, pair + 4));
}

// ---- direction choice ---------------------------------------------------------------------

bool edge_heading_close(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t h) {
    return far(rdram, ctx, h, heading(rdram, r)) < 967;
}

// What follows the quarter tests of the edge test: the heading test for the
// faced quarter, else the far-side test.
int32_t edge_rest(uint8_t* rdram, zarnet_context* ctx, uint32_t r, bool beyond) {
    // The tests run in two independent ways to a 1. The first needs `beyond` and the facing of the
    // saved quarter. The second ignores `beyond` and applies to location 0x40 with quarter 2 and
    // its own z limit.
    const int32_t q = quarter(rdram, r);
    // `beyond` stands first for a reason: 80123004 leaves it false for a quarter outside 0 to 3,
    // so the heading table is not indexed with a -1.
    if (beyond && edge_heading_close(rdram, ctx, r, word(rdram, kFaceHeadings + 4 * uint32_t(q)))) return 1;
    if ((location(rdram, r) & 0x40) && q == 2 && double(f32(rdram, r + W::kPosZ)) < D(rdram, 0x80156D18) &&
        edge_heading_close(rdram, ctx, r, word(rdram, kFaceHeadings + 8)))
        return 1;
    return 0;
}

// Shared by the edge test and its two inner entries, which all return through the frame that
// 80123004 opened. sp must still be that frame's when this runs.
void leave_edge(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, edge_frame::kSize, edge_frame::kS0, edge_frame::kSaved, edge_frame::kRa);
}

} // namespace

// Direction and step of a wrestler about to move: a0 = the block, a1 = the
// wrestler's direction word. v0 = 1 when it can move this frame.
GAME_FUNC(ovl_d, 80122C50, 0x3B4) {
    // Both arguments are copied out at once, because the calls below load r4 and r5 with their own
    // arguments.
    const uint32_t block = U32(ctx->r4), out = U32(ctx->r5);
    const uint32_t r = u32(rdram, block + Block::kRecord);
    const uint16_t b = u16(rdram, block + Block::kHeld);
    const uint16_t l = location(rdram, r);
    Frame frame(ctx, 40);
    // Scratch point of three floats: it runs from 0x18 to 0x24, inside the 40 bytes of the frame.
    const uint32_t point = frame.at(0x18);
    // The movement flags are rebuilt from zero for each choice. Bit 0x4 of kFlagsC (step to the
    // lower sector) and bit 0x2 of kResult (step cancelled by a contact) go too, so that no
    // leftover from the last movement steers this one.
    put16(rdram, r + W::kFlags5A, 0);
    and16(rdram, r + W::kFlagsC, uint16_t(~0x4));
    and8(rdram, r + W::kResult, uint8_t(~0x2));
    int32_t direction = word(rdram, out);
    if (b & 0x0F00) {
        // With the pad held the flags start as 0x1 | 0x2. A diagonal at location 0x8 replaces them
        // by 0x8 | 0x1, a walk to a fixed point. Without the pad the flags start as 0x4, so later
        // code can tell a steered move from an automatic one.
        uint16_t m = 3;
        if (l & 0x8) {
            const int32_t q = diagonal(rdram, ctx, b);
            // This may store -1 for a moment. Location 0x8 is part of the 0x68 mask below, so a
            // press without a diagonal gets its quarter from four_way before anything uses it.
            set_quarter(rdram, r, q);
            if (q != -1) {
                // A press toward the fixed point the wrestler already stands at gives no movement.
                if (fixed_point(rdram, ctx, r, 0, 2) == q) {
                    ctx->r2 = 0;
                    return;
                }
                m = 9;
            }
        }
        or16(rdram, r + W::kFlags5A, m);
        // For flags 9 the direction is left alone here; toward_quarter supplies it further down,
        // once the 0x8 bit is seen.
        if (m != 9) {
            const int32_t q2 = (l & 0x60) ? diagonal(rdram, ctx, b) : -1;
            if (q2 != -1) {
                // Bit 0x10 marks a diagonal step. The saved quarter is not updated on this path,
                // and reactions() tests the bit before it sorts the boundary by that quarter's
                // axis.
                or16(rdram, r + W::kFlags5A, 0x10);
                direction = word(rdram, kDiagonalHeadings + 4 * uint32_t(q2));
            } else if (l & 0x68) {
                const int32_t q = four_way(rdram, ctx, b);
                set_quarter(rdram, r, q);
                direction = word(rdram, kRunHeadings + 4 * uint32_t(q));
                // The edge test reads the saved quarter, so it has to follow set_quarter. Bit
                // 0x2000 makes choose() enter state 4 at sub-state 5 instead of starting the walk.
                if (edge_faced(rdram, ctx, r) == 1) {
                    or16(rdram, r + W::kFlags5A, 0x2000);
                    stop_effects(rdram, ctx, r);
                }
            } else if (l & 0x10) {
                const int32_t t = side_of_press(rdram, ctx, r, b);
                if (t == 0) {
                    ctx->r2 = 0;
                    return;
                }
                int32_t q = s16(rdram, r + W::kSector);
                // Movement along a side goes to a neighbouring sector, wrapped by the mask. From
                // sector 0 with side 1, q becomes -1 and -1 & 3 is 3, with bit 0x4 of kFlagsC set;
                // from sector 3 the other way, 4 & 3 is 0.
                if (t == 1) {
                    q -= 1;
                    or16(rdram, r + W::kFlagsC, 0x4);
                } else {
                    q += 1;
                }
                set_quarter(rdram, r, q & 3);
                direction = word(rdram, kRunHeadings + 4 * uint32_t(q & 3));
            }
        }
    } else {
        put16(rdram, r + W::kFlags5A, 0x4);
        const int32_t to_partner = s32(rdram, block + Block::kHeading);
        if (l & 0x8) {
            // Without a pad press the wrestler heads for the partner. The exit point in that
            // direction is found first; if a fixed point belongs to it, the walk goes there (flags
            // 0xC). Otherwise the heading to the partner is used as it is (flags 0x6) and the
            // quarter is the exit point's sector.
            boundary_exit(rdram, ctx, r + W::kBody, to_partner, point);
            const int32_t q = fixed_point(rdram, ctx, r, point, 0);
            set_quarter(rdram, r, q);
            uint16_t m = 8;
            if (q == -1) {
                set_quarter(rdram, r, sector_of(rdram, ctx, point));
                direction = to_partner;
                m = 2;
            }
            or16(rdram, r + W::kFlags5A, m);
        } else if (l & 0x10) {
            int32_t s = s16(rdram, r + W::kSector);
            // The sign tells on which side of the sector's facing the partner lies. A difference
            // of exactly 0 counts as the higher side, so a partner straight ahead still gives a
            // movement.
            if (angle_difference(rdram, ctx, word(rdram, kFaceHeadings + 4 * uint32_t(s)), to_partner) >= 0) {
                s += 1;
            } else {
                s -= 1;
                or16(rdram, r + W::kFlagsC, 0x4);
            }
            set_quarter(rdram, r, s & 3);
            direction = word(rdram, kRunHeadings + 4 * uint32_t(s & 3));
            or16(rdram, r + W::kFlags5A, 0x2);
        } else if (l & 0x60) {
            direction = to_partner;
        }
    }
    // This runs after both branches because each of them can set bit 0x8. It replaces any
    // direction chosen so far by the one toward the saved quarter.
    if (moving(rdram, r) & 0x8) direction = toward_quarter(rdram, ctx, r, quarter(rdram, r));
    put32(rdram, out, uint32_t(direction));
    polar(rdram, ctx, direction, step_length(rdram, ctx, r), r + W::kStepX);
    args(ctx, r, r + W::kStepX, uint32_t(-1));
    GAME_CALL(8013E35C);
    // -1 means the probe found no wrestler in the way of the step, the same reading as in
    // 80124AA8. Anyone found keeps the movement from starting.
    if (result(ctx) != -1) {
        ctx->r2 = 0;
        return;
    }
    args(ctx, r, 2, r + W::kStepX);
    GAME_CALL(8013EA60);
    const uint32_t m = U32(ctx->r2);
    const uint16_t f = moving(rdram, r);
    int32_t v;
    // Flags 9 contain neither 0x2 nor 0x4, so a pad walk to a fixed point passes whatever the mask
    // says. Location 0x10 stops on any mask bit. At 0x60 the high half decides: 0x00020000 passes
    // because 2 & 0xA is set, 0x00010000 does not, and a mask with an empty high half passes.
    if (m == 0 || !(f & 0x6)) v = 1;
    else if (l & 0x10) v = 0;
    else if ((f & 0x2000) || !(l & 0x60)) v = 1;
    else v = ((m >> 16) == 0 || ((m >> 16) & 0xA) != 0) ? 1 : 0;
    ctx->r2 = v;
}

// v0 = 1 when the record stands beyond the edge limit of the quarter it
// faces and faces it.
GAME_FUNC(ovl_d, 80123004, 0x170) {
    const uint32_t r = U32(ctx->r4);
    // The frame is not closed in this function. Both ways out are tail calls, and 80123134 closes
    // it; s0 has to hold the record for the entry at 801230A4.
    open_saved_frame(rdram, ctx, edge_frame::kSize, edge_frame::kS0, edge_frame::kSaved, edge_frame::kRa);
    ctx->r16 = S32(r);
    bool beyond = false;
    if (location(rdram, r) & 0x8) {
        const double x = f32(rdram, r + W::kPosX), z = f32(rdram, r + W::kPosZ);
        switch (quarter(rdram, r)) {
        // Quarters 0 and 1 lie on the positive side of z and x, quarters 2 and 3 on the negative
        // side, hence the turned comparisons. Quarters 2 and 3 use the same limit.
        case 0: beyond = z > D(rdram, 0x80156D00); break;
        case 1: beyond = x > D(rdram, 0x80156D08); break;
        case 2: beyond = z < D(rdram, 0x80156D10); break;
        case 3:
            // r4 carries the outcome of the earlier quarter tests into the entry. It is 0 here
            // since none of them can have held for quarter 3.
            ctx->r4 = 0;
            GAME_TAIL_CALL_IN(801230A4, ovl_d);
        default: break;
        }
    }
    ctx->r2 = edge_rest(rdram, ctx, r, beyond);
    GAME_TAIL_CALL_IN(80123134, ovl_d);
}

// From the quarter-3 test: s0 = the record, a0 non-zero when an earlier
// quarter test held.
GAME_FUNC_IN(ovl_d, 801230A4, 0xD0) {
    const uint32_t r = U32(ctx->r16);
    const bool beyond = double(f32(rdram, r + W::kPosX)) < D(rdram, 0x80156D10) || U32(ctx->r4) != 0;
    ctx->r2 = edge_rest(rdram, ctx, r, beyond);
    GAME_TAIL_CALL_IN(80123134, ovl_d);
}

// The edge test's return: v0 as it stands.
GAME_FUNC_IN(ovl_d, 80123134, 0x40) { leave_edge(rdram, ctx); }

// ---- contacts while moving ------------------------------------------------------------------

// A wrestler touched by the mover's step: a0 = the record, a1 = mode, a2 =
// held buttons. v0 = 1 when a state change resolved the contact.
GAME_FUNC(ovl_d, 80124AA8, 0x384) {
    const uint32_t r = U32(ctx->r4);
    const int32_t mode = int32_t(U32(ctx->r5));
    const uint32_t buttons = U32(ctx->r6);
    // Probe with no offset: the step has already been added to the position when this routine
    // runs.
    args(ctx, r, 0, uint32_t(-1));
    GAME_CALL(8013E35C);
    const int32_t c = result(ctx);
    if (c == -1) {
        // With nobody touched, the last wrestler met is forgotten. Without this reset a second
        // head-on meeting with the same wrestler would be answered with 2 and ignored.
        put32(rdram, r + W::kActsOn, 0xFFFFFFFFu);
        ctx->r2 = 0;
        return;
    }
    const uint32_t o = record_of(c);
    const int32_t own_index = s16(rdram, r + W::kIndex);
    and16(rdram, r + W::kFlagsC, uint16_t(~0x2));
    and16(rdram, o + W::kFlagsC, uint16_t(~0x2));
    args(ctx, r, o);
    GAME_CALL(8013FCBC);
    const uint32_t v = U32(ctx->r2);
    // One call answers for both wrestlers: bit 2 is for the mover, bit 8 for the other. A result
    // of 10 marks both. The old marks were cleared just above, so bit 0x2 of kFlagsC describes
    // this contact.
    if (v & 2) or16(rdram, r + W::kFlagsC, 0x2);
    if (v & 8) or16(rdram, o + W::kFlagsC, 0x2);
    const bool special = setup4(rdram) && s16(rdram, r + W::kSector) == 0;
    const bool mover_10 = (location(rdram, r) & 0x10) != 0;
    auto done = [ctx](int32_t v0) { ctx->r2 = v0; };
    // Bit 0x800 is set by the movement state handler at the start of each of its frames, so this
    // branch deals with two wrestlers who are both moving. At location 0x10 both go to state 48
    // and each is stored as the other's holder; elsewhere both go to state 5. A mover at 0x10 in
    // the special layout falls through to the tests below.
    if (location(rdram, o) & 0x800) {
        if (mover_10 && !special) {
            set_unlinked(rdram, ctx, r, 48);
            set_unlinked(rdram, ctx, o, 48);
            put32(rdram, r + W::kFlags4C, 0x80400);
            put32(rdram, o + W::kFlags4C, 0x80400);
            put32(rdram, r + W::kHolder, uint32_t(c));
            put32(rdram, o + W::kHolder, uint32_t(own_index));
            return done(1);
        }
        if (!mover_10) {
            stop_effects(rdram, ctx, r);
            stop_effects(rdram, ctx, o);
            set_plain(rdram, ctx, r, 5);
            set_plain(rdram, ctx, o, 5);
            return done(1);
        }
    }
    const int16_t other_state = s16(rdram, o + W::kState);
    // The reaction to states 79 and 80 depends on the mark just taken from the contact call: it is
    // skipped when the other wrestler carries bit 0x2.
    if ((other_state == 79 || other_state == 80) && !(u16(rdram, o + W::kFlagsC) & 0x2)) {
        stop_effects(rdram, ctx, r);
        set_plain(rdram, ctx, r, 5);
        set_plain(rdram, ctx, o, 80);
        put16(rdram, o + W::kSubState, 2);
        return done(1);
    }
    if ((moving(rdram, r) & 0x20) && other_state == 24) {
        set_plain(rdram, ctx, r, 5);
        set_unlinked(rdram, ctx, o, 48);
        put32(rdram, o + W::kFlags4C, 4);
        return done(1);
    }
    args(ctx, r, o, buttons & 0xFFFF);
    GAME_CALL(80124E2C);
    const int32_t frontal = result(ctx);
    if (frontal == 1) {
        stop_effects(rdram, ctx, r);
        set_state(rdram, ctx, r, 161);
        return done(1);
    }
    // 2 stands for a meeting already handled with the same wrestler, so the step goes on without a
    // new reaction.
    if (frontal == 2) return done(0);
    const int32_t locked = s32(rdram, r + W::kHolder);
    // Comparing c with the holder first means record_of gets the index just found by the probe,
    // not whatever the holder field contains when there is no match.
    if ((moving(rdram, r) & 0x80) && c == locked && s16(rdram, record_of(locked) + W::kState) == 29) return done(0);
    if (s16(rdram, o + W::kState) == 29 && (u16(rdram, o + W::kStateFlags) & 1)) return done(0);
    if (!(location(rdram, r) & 0x10)) {
        back_to_three(rdram, ctx, r);
        return done(1);
    }
    if (!(location(rdram, o) & 0x81) && !special) {
        set_unlinked(rdram, ctx, r, 48);
        put32(rdram, r + W::kFlags4C, 0x80200);
        set_unlinked(rdram, ctx, o, 48);
        put32(rdram, o + W::kFlags4C, 0x80400);
        put32(rdram, o + W::kHolder, uint32_t(own_index));
        return done(1);
    }
    // During the start motion (mode 0) the contact does not change the state. The step vector is
    // zeroed so the wrestler stays in place while the motion plays, and bit 0x2 of kResult makes
    // move() go to its stop later on.
    if (mode == 0) {
        putf(rdram, r + W::kStepX, 0.0f);
        putf(rdram, r + W::kStepZ, 0.0f);
        or8(rdram, r + W::kResult, 0x2);
        return done(0);
    }
    back_to_three(rdram, ctx, r);
    done(1);
}

// Frontal contact: a0 = the record, a1 = the other, a2 = held buttons. v0 =
// 1 newly met head-on, 2 the same wrestler as last time, else 0.
GAME_FUNC(ovl_d, 80124E2C, 0xE8) {
    const uint32_t r = U32(ctx->r4), o = U32(ctx->r5), flags = U32(ctx->r6);
    const uint16_t f = moving(rdram, r);
    ctx->r2 = 0;
    if ((f & 0x20) || !(flags & 0x4)) return;
    // The three-way AND needs one location bit of 0x68 that both wrestlers have. Bits that are set
    // on just one side cancel out.
    if (!(location(rdram, r) & location(rdram, o) & 0x68) || !(location(rdram, o) & 0x200)) return;
    const int32_t other_index = s16(rdram, o + W::kIndex);
    if (other_index == s32(rdram, r + W::kActsOn)) {
        ctx->r2 = 2;
        return;
    }
    Frame frame(ctx, 40);
    const int32_t h = heading_of_vector(rdram, ctx, r + W::kBody, o + W::kBody, frame.at(0x18));
    // With bit 0x8000, which start_moving sets, the test uses the chosen direction kept at +0x9C.
    // The facing may still be part of the way through its turn at that moment.
    const int32_t a = (f & 0x8000) ? s32(rdram, r + 0x9C) : heading(rdram, r);
    if (far(rdram, ctx, h, a) > 681) {
        ctx->r2 = 0;
        return;
    }
    put32(rdram, r + W::kActsOn, uint32_t(other_index));
    // State 161 begins before the turn has finished, so the facing is set to the chosen direction
    // at once.
    if (f & 0x8000) put32(rdram, r + W::kFacing, u32(rdram, r + 0x9C));
    ctx->r2 = 1;
}

// ---- step and boundary reactions ------------------------------------------------------------

namespace {

// The boundary reaction: the engine's reaction to the mask's high half, or
// back to state 3.
int32_t boundary_reaction(uint8_t* rdram, zarnet_context* ctx, uint32_t block, uint32_t r, uint32_t s) {
    args(ctx, block, s >> 16);
    GAME_CALL(80150F8C);
    // Either way the state has changed by the end, so the result is 1 in both cases.
    if (result(ctx) != 0) return 1;
    back_to_three(rdram, ctx, r);
    return 1;
}

int32_t state_four(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    set_state(rdram, ctx, r, 4);
    return 1;
}

// -1: no boundary met (the step goes on), else the result.
int32_t boundary_loop(uint8_t* rdram, zarnet_context* ctx, uint32_t block, uint32_t r, uint32_t s) {
    // Lets through an automatic move that has neither the 0x2 nor the 0x8 bit: flags 0x4 pass, 0x6
    // and 0xC do not. From 80122C50 that is the plain walk toward the partner at location 0x60.
    if ((moving(rdram, r) & 0xE) != 0x4) return -1;
    for (uint32_t k = 0; k < 2; ++k) {
        if (!(s & u32(rdram, kBoundaryMasks + 4 * k))) continue;
        const int32_t d = far(rdram, ctx, heading(rdram, r), word(rdram, kBoundaryMasks + 8 + 4 * k));
        // The two limits add up to 2048, a half turn, so a heading within 23 of the axis angle or
        // of its opposite is passed over. A d of 10 or 2040 goes on to the next axis; 1000 gives a
        // reaction.
        if (d < 23 || d > 2025) continue;
        if ((location(rdram, r) & 0x40) && (s & 1)) {
            set_quarter(rdram, r, 2);
            return state_four(rdram, ctx, r);
        }
        return boundary_reaction(rdram, ctx, block, r, s);
    }
    return -1;
}

int32_t location_40(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t s) {
    // The order of the tests is the priority. Bit 1 wins over the z limit, the z limit over bit
    // 0x8000000, and the side bits count last.
    if (s & 1) {
        set_quarter(rdram, r, 2);
        return state_four(rdram, ctx, r);
    }
    if (double(f32(rdram, r + W::kBody + 8)) <= D(rdram, 0x80156E80)) {
        back_to_three(rdram, ctx, r);
        return 1;
    }
    if (s & 0x8000000) {
        put32(rdram, r + W::kFlags4C, 0x980000);
        set_state(rdram, ctx, r, 56);
        return 1;
    }
    const int32_t d = far(rdram, ctx, 0, heading(rdram, r));
    // Nearly along heading 0 or straight against it there is no reaction. The 0 ends this step
    // without a state change, unlike the -1 of boundary_loop, which lets the step carry on with
    // its later tests.
    if (d < 46 || d > 2002) return 0;
    if (s & 0x1000000) set_quarter(rdram, r, 1);
    // Tested second, so quarter 3 stands when both side bits are set.
    if (s & 0x2000000) set_quarter(rdram, r, 3);
    set_state(rdram, ctx, r, 177);
    return 1;
}

int32_t location_10(uint8_t* rdram, zarnet_context* ctx, uint32_t block, uint32_t r, uint32_t s) {
    const int32_t found = partner_test(rdram, ctx, r, u32(rdram, block + Block::kOpponent));
    if (found == 0 || !(u16(rdram, block + Block::kHeld) & 0x4)) {
        back_to_three(rdram, ctx, r);
        return 1;
    }
    const int32_t q0 = s16(rdram, r + W::kSector);
    and16(rdram, r + W::kFlagsC, uint16_t(~0x4));
    // Here the quarter is one of the two next to the sector, counted from its lower side: from
    // sector 2, side 1 stores quarter 1 and sets bit 0x4 of kFlagsC, and any other answer stores
    // 2. This differs from 80122C50, which adds one for the higher side.
    if (side_of_press(rdram, ctx, r, s & 0xFFFF) == 1) {
        set_quarter(rdram, r, (q0 - 1) & 3);
        or16(rdram, r + W::kFlagsC, 0x4);
    } else {
        set_quarter(rdram, r, q0);
    }
    if (!may_turn(rdram, ctx, r)) {
        back_to_three(rdram, ctx, r);
        return 1;
    }
    put16(rdram, r + W::kSelected, uint16_t(found));
    // Bit 0x1000 tells this way into state 10 from the one in 801242A4, which enters the same
    // state without it.
    or16(rdram, r + W::kFlagsC, 0x1000);
    set_state(rdram, ctx, r, 10);
    return 1;
}

int32_t flag_80(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t s) {
    if (!(moving(rdram, r) & 0x100)) return state_four(rdram, ctx, r);
    put32(rdram, r + W::kFlags4C, 0x800000);
    int32_t next = 4;
    // State 121 can be reached on frames 0 to 19 of the motion, if the check on the low half
    // agrees. From frame 20 on the result is state 4.
    if (s16(rdram, r + W::kFrame) <= 19) {
        args(ctx, r, s & 0xFFFF);
        GAME_CALL(80133834);
        if (result(ctx) != 0) next = 121;
    }
    set_state(rdram, ctx, r, next);
    return 1;
}

void leave_step(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, step_frame::kSize, step_frame::kS0, step_frame::kSaved, step_frame::kRa);
}

// Step 5 of the step: the reactions to the movement check mask. -1 when
// the step goes on.
int32_t reactions(uint8_t* rdram, zarnet_context* ctx, uint32_t block, uint32_t r, uint32_t s, bool& near_point) {
    const uint16_t di = moving(rdram, r), l = location(rdram, r);
    // The part of the mask that lies on the axis of the saved quarter. For quarter 3, 3 & 1 picks
    // the second mask; zero means the boundary met belongs to the other axis.
    const uint32_t m = s & u32(rdram, kBoundaryMasks + 4 * (uint32_t(quarter(rdram, r)) & 1));
    if ((di & 0x22) == 0x22) {
        if (l & 0x40) return location_40(rdram, ctx, r, s);
        if (l & 0x20) {
            if (s & 0xFFFF) {
                // The point lives in the frame opened by 801242A4, so this function can run only
                // while that frame is open.
                const uint32_t point = sp(ctx) + step_frame::kPoint;
                for (uint32_t k = 0; k < 4; ++k) {
                    point_from_pair(rdram, point, kReferencePoints + 8 * k);
                    args(ctx, r + W::kBody, point, game_code::float_to_bits(55.0f), 0);
                    GAME_CALL(8013FB14);
                    if (result(ctx) != 0) {
                        // The flag asks the caller to leave through the entry at 80124A3C, which
                        // sets state 23. The 1 returned with it is not used, since the caller
                        // looks at the flag first.
                        near_point = true;
                        return 1;
                    }
                }
                set_quarter(rdram, r, four_way(rdram, ctx, s & 0xFFFF));
                set_state(rdram, ctx, r, 21);
                return 1;
            }
            const uint32_t h = s >> 16;
            set_quarter(rdram, r, four_way(rdram, ctx, h));
            if ((h & 0x2000) && (h & 0x800)) {
                back_to_three(rdram, ctx, r);
                return 1;
            }
            args(ctx, uint32_t(heading(rdram, r)));
            GAME_CALL(8013F598);
            const int32_t e = result(ctx);
            // The mask of the 8-way heading must share a bit with the boundary met. If it does
            // not, the wrestler is heading away from it and keeps its state.
            if (!(u16(rdram, kDirectionMasks + 2 * uint32_t(e)) & h)) return 0;
            // State 21 needs both a bit of 0xA and an odd quarter. With h = 0x2, quarter 1 gives
            // 21 and quarter 0 gives 22.
            set_state(rdram, ctx, r, (!(h & 0xA) || !(quarter(rdram, r) & 1)) ? 22 : 21);
            return 1;
        }
        if (m == 0) return boundary_loop(rdram, ctx, block, r, s);
        if (di & 0x80) return flag_80(rdram, ctx, r, s);
        return state_four(rdram, ctx, r);
    }
    if (di & 0x2) {
        if ((l & 0x40) && m != 0 && (s & 1)) {
            set_quarter(rdram, r, 2);
            return state_four(rdram, ctx, r);
        }
        if (di & 0x10) return boundary_reaction(rdram, ctx, block, r, s);
        if (m == 0) return boundary_loop(rdram, ctx, block, r, s);
        if (l & 0x8) return state_four(rdram, ctx, r);
        if (l & 0x10) return location_10(rdram, ctx, block, r, s);
        if (!(l & 0x60)) return boundary_loop(rdram, ctx, block, r, s);
        return boundary_reaction(rdram, ctx, block, r, s);
    }
    return boundary_loop(rdram, ctx, block, r, s);
}

} // namespace

// One step of a moving wrestler and its reactions: a0 = the block, a1 =
// mode (1 adds the reactions to the movement check mask). v0 = 1 when the
// state changed.
GAME_FUNC(ovl_d, 801242A4, 0x804) {
    const uint32_t block = U32(ctx->r4), mode = U32(ctx->r5);
    const uint32_t r = u32(rdram, block + Block::kRecord);
    const uint32_t p = u32(rdram, block + Block::kOpponent);
    open_saved_frame(rdram, ctx, step_frame::kSize, step_frame::kS0, step_frame::kSaved, step_frame::kRa);
    // s0 and s1 are loaded for code that is entered in the middle and runs on this frame;
    // leave_step puts back the caller's values.
    ctx->r16 = S32(r), ctx->r17 = S32(block);
    auto finish = [&](int32_t v0) {
        ctx->r2 = v0;
        leave_step(rdram, ctx);
    };
    // The position moves first, and the contact, location and boundary tests that follow judge the
    // new place. A contact that changes the state ends the step before the boundary is looked at.
    move_xz(rdram, ctx, r, r + W::kStepX);
    args(ctx, r, mode, u16(rdram, block + Block::kHeld));
    GAME_CALL(80124AA8);
    if (result(ctx) != 0) return finish(1);
    GAME_CALL(800FB8A8);
    if (result(ctx) != 0) {
        back_to_three(rdram, ctx, r);
        return finish(1);
    }
    {
        const uint16_t l = location(rdram, r);
        const double z = f32(rdram, r + W::kPosZ);
        if (setup4(rdram) && s16(rdram, r + W::kSector) == 0 && !(moving(rdram, r) & 0xA0) && (l & 0x50) &&
            z < D(rdram, 0x80156E70)) {
            // Lets through headings near 0x400 or near its opposite, with the same mirrored
            // limits: 22 + 2026 is 2048.
            const int32_t d = far(rdram, ctx, 0x400, heading(rdram, r));
            if (d < 22 || d >= 2026) {
                // 0x78 covers the four location bits 0x8, 0x10, 0x20 and 0x40. They are cleared
                // together so that just the new one is set afterwards.
                const uint16_t kept = uint16_t(l & ~0x78);
                if (std::fabs(double(f32(rdram, r + W::kPosX))) < D(rdram, 0x80156E78)) {
                    put16(rdram, r + W::kFlagsA, uint16_t(kept | 0x40));
                    return finish(0);
                }
                put16(rdram, r + W::kFlagsA, uint16_t(kept | 0x10));
                // d is below 22 or at least 2026 here, so the 45 does no more than separate the
                // two cases: bit 0x4 of kFlagsC is set for the heading opposite to 0x400.
                if (d >= 45) or16(rdram, r + W::kFlagsC, 0x4);
                else and16(rdram, r + W::kFlagsC, uint16_t(~0x4));
                stop_effects(rdram, ctx, r);
            }
        }
    }
    const uint32_t s = placement_mask(rdram, ctx, r, 2);
    // Mode 0 still makes the placement call above but skips the reactions, so the start motion is
    // not cut short by a boundary.
    if (s != 0 && mode != 0) {
        bool near_point = false;
        const int32_t v = reactions(rdram, ctx, block, r, s, near_point);
        if (near_point) {
            ctx->r4 = S32(r);
            GAME_TAIL_CALL_IN(80124A3C, ovl_d);
        }
        // 0 and 1 both end the step here. -1 alone goes on to the fixed-point tests.
        if (v >= 0) return finish(v);
    }
    const uint16_t di = moving(rdram, r);
    // Bit 0x8 without 0x20: a walk to a fixed point. Near the target point, with reach 2, the
    // input word or C-down can already lead to a state of its own before the wrestler arrives.
    if ((di & 0x28) == 0x8) {
        const int32_t q = fixed_point(rdram, ctx, r, 0, 2);
        if (q != -1 && q == quarter(rdram, r) && may_turn(rdram, ctx, r)) {
            if (s32(rdram, block + Block::kInput) != 0) {
                stop_effects(rdram, ctx, r);
                set_state(rdram, ctx, r, 28);
                return finish(1);
            }
            if (u16(rdram, block + Block::kHeld) & 0x4) {
                const int32_t found = partner_test(rdram, ctx, r, p);
                if (found != 0) {
                    put16(rdram, r + W::kSelected, uint16_t(found));
                    set_state(rdram, ctx, r, 10);
                    return finish(1);
                }
            }
        }
    }
    if (!(di & 0x8)) return finish(0);
    const int32_t q = fixed_point(rdram, ctx, r, 0, 0);
    if (q == -1) return finish(0);
    // An ordinary walk ends at its own quarter's point and passes over another one. With 0x20 or
    // 0x80 set, whichever point is reached becomes the new quarter.
    if (!(di & 0xA0)) {
        if (q == quarter(rdram, r)) {
            back_to_three(rdram, ctx, r);
            return finish(1);
        }
        return finish(0);
    }
    set_quarter(rdram, r, q);
    // Bits 0x800 and 0x1000 are the requests stored earlier by 80123824. They are used up here on
    // arrival: 0x800 leads to state 25, 0x1000 to 26, and with neither the turn check decides
    // between 24 and 3.
    if (di & 0x800) set_state(rdram, ctx, r, 25);
    else if (di & 0x1000) set_state(rdram, ctx, r, 26);
    else if (!may_turn(rdram, ctx, r)) back_to_three(rdram, ctx, r);
    else {
        and16(rdram, r + W::kFlagsC, uint16_t(~0x1));
        set_state(rdram, ctx, r, 24);
    }
    finish(1);
}

// A reference point reached: a0 = the record; state 23.
GAME_FUNC_IN(ovl_d, 80124A3C, 0x6C) {
    set_state(rdram, ctx, U32(ctx->r4), 23);
    ctx->r2 = 1;
    leave_step(rdram, ctx);
}

// The edge line: a0 = the record, a1 = push. v0 = 1 when the body point is
// beyond the limit of its quarter (pushed back when asked).
GAME_FUNC(ovl_d, 80124F54, 0x20C) {
    const uint32_t r = U32(ctx->r4);
    const bool push = U32(ctx->r5) != 0;
    const int32_t q = quarter(rdram, r);
    ctx->r2 = 0;
    Frame frame(ctx, 40);
    const uint32_t vector = frame.at(0x18);
    // Moves the record by (x, 0, z) and sets the result to 1, so a 1 from a pushing call means
    // that the position has changed.
    auto push_by = [&](double x, double z) {
        putf(rdram, vector, float(x)), putf(rdram, vector + 4, 0.0f), putf(rdram, vector + 8, float(z));
        move_xyz(rdram, ctx, r, vector);
        ctx->r2 = 1;
    };
    if (location(rdram, r) & 0x40) {
        if (q != 2) return;
        const double zf = f32(rdram, r + W::kBody + 8);
        // At location 0x40 a z at or below the limit is moved up to it: 2 units below gives a push
        // of +2. Without the push flag the routine just reports whether z lies in a narrow band,
        // open at its lower end.
        if (push) {
            if (zf > D(rdram, 0x80156E98)) return;
            push_by(0.0, D(rdram, 0x80156E98) - zf);
            return;
        }
        ctx->r2 = (zf <= D(rdram, 0x80156E88) && zf > D(rdram, 0x80156E90)) ? 1 : 0;
        return;
    }
    // The coordinate across the quarter's boundary: x for odd quarters, z at +8 for even ones. The
    // absolute value lets one limit serve both sides.
    const double a = std::fabs(double(f32(rdram, r + W::kBody + ((q & 1) ? 0u : 8u))));
    const double limit = D(rdram, 0x80156EB0);
    if (push) {
        if (a < limit) return;
        // The absolute value has lost the side, so the quarter gives the sign back. With a 3 above
        // the limit, quarter 0 moves z by -3 and quarter 2 moves it by +3, both toward the middle.
        switch (q) {
        case 0: push_by(0.0, limit - a); break;
        case 1: push_by(limit - a, 0.0); break;
        case 2: push_by(0.0, a - limit); break;
        default: push_by(a - limit, 0.0); break;
        }
        return;
    }
    ctx->r2 = (D(rdram, 0x80156EA0) <= a && a < D(rdram, 0x80156EA8)) ? 1 : 0;
}

// a0 = the block: 0 when the step changed the state, else whether the body
// point had to be pushed back from the edge.
GAME_FUNC(ovl_d, 80124F14, 0x40) {
    // The edge push follows only if the step kept the state. A state change returns 0, the same
    // value as a step that needed no push.
    const uint32_t block = U32(ctx->r4);
    args(ctx, block, 1);
    GAME_CALL(801242A4);
    if (result(ctx) != 0) {
        ctx->r2 = 0;
        return;
    }
    args(ctx, u32(rdram, block + Block::kRecord), 1);
    GAME_CALL(80124F54);
    ctx->r2 = result(ctx) != 0 ? 1 : 0;
}

// ---- C-button location checks -----------------------------------------------------------

namespace {

bool close_to(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) { return far(rdram, ctx, a, b) < 682; }

void leave_c_buttons(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, cbuttons_frame::kSize, cbuttons_frame::kS0, cbuttons_frame::kSaved,
                      cbuttons_frame::kRa);
}
int32_t enter_state(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t state, uint16_t way = 0) {
    set_state(rdram, ctx, r, state);
    // The way bits are added after the state change, so they are not lost to it. They tell the new
    // state from which place it was entered; 0 leaves the flags alone.
    if (way) or16(rdram, r + W::kStateFlags, way);
    return 1;
}
// Distance from the body point to the boundary exit along `direction`, or
// a negative value when the exit call reports a sector.
bool exit_distance(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t direction, float& d, float& px) {
    const uint32_t point = sp(ctx) + cbuttons_frame::kPoint;
    // On a false return d and px keep their old values, so the caller has to test the result
    // before it reads them.
    if (boundary_exit(rdram, ctx, r + W::kBody, direction, point) != 0) return false;
    d = planar_offset(rdram, ctx, r + W::kBody, point, 0);
    px = f32(rdram, point);
    return true;
}

// Branch A from its C-up test on (s1 = record, s2 = block, s3 = direction).
int32_t edge_c_up(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = U32(ctx->r17), block = U32(ctx->r18);
    const int32_t direction = int32_t(U32(ctx->r19));
    const uint16_t b = u16(rdram, block + Block::kHeld);
    if ((b & 0x8) && (moving(rdram, r) & 0x1)) {
        const int32_t q = quarter(rdram, r);
        const double c = f32(rdram, r + W::kBody + ((q & 1) ? 0u : 8u));
        // For quarters 0 and 1 the band is on the positive side, for 2 and 3 on the negative, with
        // the bounds of the second pair stored in the opposite order.
        const bool met = q < 2 ? (D(rdram, 0x80156D68) <= c && c <= D(rdram, 0x80156D70))
                               : (D(rdram, 0x80156D80) <= c && c <= D(rdram, 0x80156D78));
        if (met) {
            or16(rdram, r + W::kFlags5A, 0x4000);
            stop_effects(rdram, ctx, r);
            return enter_state(rdram, ctx, r, 156);
        }
    }
    if (!(b & 0x4) || at_ramp(rdram, ctx, r) == 0) return 0;
    const uint32_t p = u32(rdram, block + Block::kOpponent);
    if (!(location(rdram, p) & 0x70)) return 0;
    float d = 0.0f, px = 0.0f;
    const uint32_t point = sp(ctx) + cbuttons_frame::kPoint;
    boundary_exit(rdram, ctx, r + W::kBody, direction, point);
    d = planar_offset(rdram, ctx, r + W::kBody, point, 0);
    (void)px;
    if (D(rdram, 0x80156D88) <= d && d <= D(rdram, 0x80156D90)) return enter_state(rdram, ctx, r, 156);
    return 0;
}

// Branch A from the partner-flag test of its special layout.
int32_t edge_partner(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = U32(ctx->r17), block = U32(ctx->r18);
    const int32_t direction = int32_t(U32(ctx->r19));
    const uint32_t p = u32(rdram, block + Block::kOpponent);
    float d = 0.0f, px = 0.0f;
    if ((location(rdram, p) & 0x70) && exit_distance(rdram, ctx, r, direction, d, px) &&
        D(rdram, 0x80156D50) <= d && d <= D(rdram, 0x80156D58) && std::fabs(double(px)) < D(rdram, 0x80156D60)) {
        // Once the distance and the x limit hold, a wrong heading ends the check with 0. Failing
        // one of the earlier tests goes on to the C-up and C-down checks instead.
        if (!close_to(rdram, ctx, direction, 0)) return 0;
        set_quarter(rdram, r, 0);
        return enter_state(rdram, ctx, r, 156, 0x4);
    }
    return edge_c_up(rdram, ctx);
}

int32_t ring_side(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t block, int32_t direction) {
    const uint16_t b = u16(rdram, block + Block::kHeld);
    const uint16_t f = moving(rdram, r);
    if ((b & 0x8) && (at_post(rdram, ctx, r) != 0 || (u32(rdram, kOptionWord) & 0x200)) && (f & 0x1) &&
        !(f & 0x10) && ((sector_of(rdram, ctx, r + W::kBody) + 2) & 3) == quarter(rdram, r)) {
        const int32_t q = quarter(rdram, r);
        const double bx = f32(rdram, r + W::kBody), bz = f32(rdram, r + W::kBody + 8);
        // `a` is measured along the walking axis and `other` across it. The first has to lie in a
        // band near the boundary, the second within a half width around the middle.
        const double a = std::fabs((q & 1) ? bx : bz), other = std::fabs((q & 1) ? bz : bx);
        if (D(rdram, 0x80156DA0) < a && a < D(rdram, 0x80156D98) && other < D(rdram, 0x80156DA8)) {
            or16(rdram, r + W::kFlags5A, 0x4000);
            stop_effects(rdram, ctx, r);
            return enter_state(rdram, ctx, r, 157);
        }
    }
    if (!(b & 0x4)) return 0;
    const double x = f32(rdram, r + W::kPosX), z = f32(rdram, r + W::kPosZ);
    if (setup4(rdram) && s16(rdram, r + W::kSector) == 0) {
        int32_t s = -1;
        if (D(rdram, 0x80156DB0) < x && x < D(rdram, 0x80156DB8)) s = 1;
        if (D(rdram, 0x80156DC8) < x && x < D(rdram, 0x80156DC0)) s = 3;
        if (s != -1 && close_to(rdram, ctx, direction, word(rdram, kRunHeadings + 4 * uint32_t(s)))) {
            set_quarter(rdram, r, s);
            return enter_state(rdram, ctx, r, 157, 0x1);
        }
    }
    if (at_post(rdram, ctx, r) == 0) return 0;
    // -1 stays when no box matches. Each quarter needs both coordinates inside its box, and the
    // final heading test needs the wrestler to face that quarter within 681 units.
    int32_t s = -1;
    if (D(rdram, 0x80156DD0) < x && x < D(rdram, 0x80156DD8)) {
        if (D(rdram, 0x80156DE8) < z && z < D(rdram, 0x80156DE0)) s = 0;
        if (D(rdram, 0x80156DF0) < z && z < D(rdram, 0x80156DF8)) s = 2;
    }
    if (D(rdram, 0x80156E00) < z && z < D(rdram, 0x80156E08)) {
        if (D(rdram, 0x80156E18) < x && x < D(rdram, 0x80156E10)) s = 1;
        if (D(rdram, 0x80156E20) < x && x < D(rdram, 0x80156E28)) s = 3;
    }
    if (s == -1 || !close_to(rdram, ctx, direction, word(rdram, kFaceHeadings + 4 * uint32_t(s)))) return 0;
    set_quarter(rdram, r, s);
    return enter_state(rdram, ctx, r, 157);
}

int32_t ramp(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t block, int32_t direction) {
    const uint16_t b = u16(rdram, block + Block::kHeld);
    const double x = f32(rdram, r + W::kPosX), z = f32(rdram, r + W::kPosZ);
    // Either C-up or C-down will do here, since the mask is 0xC. The second check further down
    // takes C-down alone.
    if (at_post(rdram, ctx, r) != 0 && (b & 0xC) && D(rdram, 0x80156E30) < z &&
        z < D(rdram, 0x80156E38) && close_to(rdram, ctx, direction, 0x800)) {
        set_quarter(rdram, r, 2);
        return enter_state(rdram, ctx, r, 156, 0x8);
    }
    if (!(b & 0x4) || at_ramp(rdram, ctx, r) == 0) return 0;
    if (!(D(rdram, 0x80156E48) < z && z < D(rdram, 0x80156E40))) return 0;
    int32_t s = -1;
    if (D(rdram, 0x80156E58) < x && x < D(rdram, 0x80156E50)) s = 3;
    if (D(rdram, 0x80156E60) < x && x < D(rdram, 0x80156E68)) s = 1;
    if (s == -1 || !close_to(rdram, ctx, direction, word(rdram, kRunHeadings + 4 * uint32_t(s)))) return 0;
    set_quarter(rdram, r, s);
    return enter_state(rdram, ctx, r, 156, 0x2);
}

} // namespace

// C buttons at the locations 0x8, 0x20 and 0x40: a0 = the block, a1 = the
// direction of the movement. v0 = 1 after entering state 156 or 157.
GAME_FUNC(ovl_d, 8012396C, 0x938) {
    const uint32_t block = U32(ctx->r4);
    const int32_t direction = int32_t(U32(ctx->r5));
    const uint32_t r = u32(rdram, block + Block::kRecord);
    open_saved_frame(rdram, ctx, cbuttons_frame::kSize, cbuttons_frame::kS0, cbuttons_frame::kSaved,
                     cbuttons_frame::kRa);
    ctx->r16 = S32(u32(rdram, block + Block::kOpponent));
    // The entries at 801239D8 and 80123A60 take no arguments. They read the record, block and
    // direction from s1, s2 and s3, so these must be loaded before the jumps below.
    ctx->r17 = S32(r), ctx->r18 = S32(block), ctx->r19 = S32(uint32_t(direction));
    const uint16_t previous = moving(rdram, r);
    put16(rdram, r + W::kFlags5A, uint16_t(previous & ~0x4000));
    int32_t v = 0;
    const uint16_t l = location(rdram, r);
    // No C-button action while bound for a fixed point (0x8) or with bit 0x20. Bit 0x4000 has been
    // cleared by then, whatever the outcome.
    if (previous & 0x28) {
        v = 0;
    } else if (l & 0x8) {
        // The special layout tries the partner check first and reaches the C-up check from there.
        // Otherwise the jump goes directly to the C-up check.
        if (setup4(rdram) && (u16(rdram, block + Block::kHeld) & 0xC)) {
            GAME_TAIL_CALL_IN(801239D8, ovl_d);
        }
        GAME_TAIL_CALL_IN(80123A60, ovl_d);
    } else if (l & 0x20) {
        v = ring_side(rdram, ctx, r, block, direction);
    } else if (l & 0x40) {
        v = ramp(rdram, ctx, r, block, direction);
    }
    ctx->r2 = v;
    leave_c_buttons(rdram, ctx);
}

GAME_FUNC_IN(ovl_d, 801239D8, 0x8CC) {
    ctx->r2 = edge_partner(rdram, ctx);
    leave_c_buttons(rdram, ctx);
}

GAME_FUNC_IN(ovl_d, 80123A60, 0x844) {
    ctx->r2 = edge_c_up(rdram, ctx);
    leave_c_buttons(rdram, ctx);
}

// ---- button actions while moving -------------------------------------------------------

namespace {

void open_buttons(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t base = open_saved_frame(rdram, ctx, buttons_frame::kSize, buttons_frame::kS0,
                                           buttons_frame::kSaved, buttons_frame::kRa);
    // f20 is kept next to the integer registers because the dispatcher puts its radius in it, and
    // a caller expects f20 unchanged.
    putd(rdram, base + buttons_frame::kF20, ctx->f20.d);
}

} // namespace

// The return of the button dispatcher (v0 as it stands).
GAME_STATIC_FUNC(ovl_d, 10, 80123724, 0x20) {
    // Has to come before the frame is closed, as the slot is found from the current sp.
    ctx->f20.d = f64(rdram, sp(ctx) + buttons_frame::kF20);
    close_saved_frame(rdram, ctx, buttons_frame::kSize, buttons_frame::kS0, buttons_frame::kSaved, buttons_frame::kRa);
}

// v0 = 1, then the return.
GAME_STATIC_FUNC(ovl_d, 10, 8012354C, 0x1F8) {
    ctx->r2 = 1;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// State a1 for a0 with the re-step, v0 = 1, then the return.
GAME_STATIC_FUNC(ovl_d, 10, 801236A4, 0xA0) {
    GAME_CALL(800F8F34);
    ctx->r2 = 1;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// Button actions of a moving wrestler: a0 = the block. v0 = 1 when the state
// (or, for L, the sub-state) changed.
GAME_FUNC(ovl_d, 80123174, 0x5D0) {
    const uint32_t block = U32(ctx->r4);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    open_buttons(rdram, ctx);
    ctx->r16 = S32(r), ctx->r17 = S32(block), ctx->r18 = S32(p);
    const uint16_t held = u16(rdram, block + Block::kHeld), pressed = u16(rdram, block + Block::kPressed);
    const uint32_t w34 = abilities(rdram, r);
    const bool a_held = (held & 0x8000) != 0;
    const uint16_t l = location(rdram, r), pl = location(rdram, p);
    // Loads r4 and r5 for the tail at 801236A4, which makes its state call with the registers as
    // they stand. Nothing may be called between this and the jump.
    auto to_state = [&](int32_t state) {
        ctx->r4 = S32(r), ctx->r5 = S32(uint32_t(state));
    };
    // With bit 0x20 the buttons do not act now. They are at most noted as request bits, and the
    // dispatcher returns 0.
    if (moving(rdram, r) & 0x20) {
        args(ctx, r, p, pressed);
        GAME_CALL(80123744);
        GAME_TAIL_CALL_IN(80123428, ovl_d);
    }
    const bool special = setup4(rdram) && s16(rdram, r + W::kSector) == 0;
    if (!(u32(rdram, kRuleWord) & 0x404)) {
        if ((l & 0x10) && (pl & 0x20) && a_held && (w34 & 0x10000) && !special) {
            to_state(127);
            GAME_TAIL_CALL_STATIC(10, 801236A4);
        }
        if ((l & 0x8) && (pl & 0x20)) {
            const uint16_t f = moving(rdram, r);
            int32_t code = 0;
            // The three tests overwrite each other, so the last that holds wins. With A held, flag
            // 0x1 and both abilities 0x800 and 0x400, the code is first 0x10B and then 0x10A.
            // 0x10B remains when A is up and the input word is set.
            if ((w34 & 0x800) && (a_held || s32(rdram, block + Block::kInput) != 0) && (f & 0x9) == 0x1) code = 0x10B;
            if ((w34 & 0x200) && a_held && !(f & 0x1)) code = 0x109;
            if ((w34 & 0x400) && a_held && (f & 0x1)) code = 0x10A;
            if (code != 0) {
                const uint32_t point = sp(ctx) + buttons_frame::kPoint;
                const int32_t exit = boundary_exit(rdram, ctx, r + W::kBody, heading(rdram, r), point);
                put16(rdram, r + 0x92, uint16_t(exit));
                if (setup4(rdram) && exit == 0) {
                    const uint32_t offset = sp(ctx) + buttons_frame::kVector;
                    polar(rdram, ctx, heading(rdram, r), 100.0f, offset);
                    const float sum = f32(rdram, point) + f32(rdram, offset);
                    // The exit point is carried 100 units further along the heading, in x alone.
                    // If it is still too near the middle line the action is dropped; otherwise the
                    // landing test below uses the shifted x.
                    if (std::fabs(double(sum)) < D(rdram, 0x80156D20)) code = 0;
                    else putf(rdram, point, sum);
                }
            }
            if (code != 0) {
                // Code 0x10B is never wide: the larger radius belongs to 0x109 with ability bit 4
                // and to 0x10A with bit 8.
                const bool wide = (code == 0x109 && (w34 & 4)) || (code == 0x10A && (w34 & 8));
                const float radius = wide ? 390.0f : 180.0f;
                ctx->f20.fl = radius;
                const uint32_t point = sp(ctx) + buttons_frame::kPoint, vector = sp(ctx) + buttons_frame::kVector;
                args(ctx, r + W::kBody, point, game_code::float_to_bits(radius), vector);
                GAME_CALL(8013FB14);
                if (result(ctx) == 0 || double(radius - f32(rdram, vector + 4)) > D(rdram, 0x80156D28)) {
                    // A miss ends the dispatcher with 0; the other buttons are not tried in this
                    // frame.
                    ctx->r2 = 0;
                    GAME_TAIL_CALL_STATIC(10, 80123724);
                }
                put16(rdram, r + W::kSelected, uint16_t(code));
                to_state(122);
                GAME_TAIL_CALL_STATIC(10, 801236A4);
            }
        }
    }
    {
        const uint16_t f = moving(rdram, r);
        if ((l & pl & 0x48) && (w34 & 0x80000) && (f & 0x9) == 0x1 && (pressed & 0x8000)) {
            // Called without push, so it just reports whether the body point lies in the band
            // before the edge and moves nothing.
            args(ctx, r, 0);
            GAME_CALL(80124F54);
            if (result(ctx) == 1) {
                set_plain(rdram, ctx, r, 129);
                GAME_TAIL_CALL_STATIC(10, 8012354C);
            }
        }
    }
    // Of bits 0x1 and 0x10 in the partner's byte the first must be set and the second clear; the
    // compare with 0x1 checks both at once.
    if ((l & pl & 0x68) && (held & 0x4000) && (u8(rdram, p + W::kFlags72) & 0x11) == 0x1) {
        const uint32_t out = sp(ctx) + buttons_frame::kHeading;
        if (in_contact(rdram, ctx, r, p, 180.0f, out, 1) && far(rdram, ctx, s32(rdram, out), heading(rdram, r)) < 512) {
            to_state(42);
            GAME_TAIL_CALL_STATIC(10, 801236A4);
        }
    }
    args(ctx, block);
    GAME_CALL(801238A8);
    if (result(ctx) == 1) {
        GAME_TAIL_CALL_STATIC(10, 8012354C);
    }
    if (l & 0x68) {
        if (held & 0x10) {
            to_state(6);
            GAME_TAIL_CALL_STATIC(10, 801236A4);
        }
        if (held & 0x20) {
            // r2 carries the sub-state into 80123704. Sub-state 4 starts the second movement of
            // the handler.
            ctx->r2 = 4;
            GAME_TAIL_CALL(80123704);
        }
        if (held & 0x4000) {
            if (u8(rdram, r + W::kObject) & 0x1) {
                to_state(8);
                GAME_TAIL_CALL_STATIC(10, 801236A4);
            }
            const float distance = f32(rdram, block + Block::kDistance);
            // State 47 needs the same sector, a short distance and a partner on the side the
            // sector faces. If any of these fails, B ends in the plain state 7 further down.
            if ((l & 0x20) && (pl & 0x10) && s16(rdram, r + W::kSector) == s16(rdram, p + W::kSector) &&
                double(distance) < D(rdram, 0x80156D30) &&
                far(rdram, ctx, word(rdram, kFaceHeadings + 4 * uint32_t(s16(rdram, r + W::kSector))),
                    s32(rdram, block + Block::kHeading)) < 1024) {
                GAME_TAIL_CALL(8012369C);
            }
            if ((l & 0x20) && (pl & 0x40) && s16(rdram, r + W::kSector) == 0) {
                // 80123660 expects the distance in f0 and the base of the doubles in r1.
                ctx->f0.fl = distance;
                ctx->r1 = S32(kAt);
                GAME_TAIL_CALL_IN(80123660, ovl_d);
            }
            ctx->r4 = S32(r);
            GAME_TAIL_CALL(801236B4);
        }
        ctx->r2 = a_held ? 1 : 0;
        GAME_TAIL_CALL(801236C8);
    }
    GAME_TAIL_CALL(8012370C);
}

// After the requests: a0 = s0, v0 = 0.
GAME_FUNC_IN(ovl_d, 80123428, 0x31C) {
    ctx->r4 = ctx->r16;
    ctx->r2 = 0;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// The second state-47 test: f0 = the distance, at = the doubles' base.
GAME_FUNC_IN(ovl_d, 80123660, 0xE4) {
    const uint32_t r = U32(ctx->r16), block = U32(ctx->r17);
    const double limit = f64(rdram, U32(ctx->r1) + 0x6D38);
    // Both outcomes report a change: near and within 341 units of the facing gives state 47,
    // anything else state 7.
    if (double(ctx->f0.fl) < limit && far(rdram, ctx, s32(rdram, block + Block::kHeading), heading(rdram, r)) < 341) {
        set_state(rdram, ctx, u32(rdram, block + Block::kRecord), 47);
    } else {
        set_plain(rdram, ctx, r, 7);
    }
    ctx->r2 = 1;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// State 47 for the block's record.
GAME_FUNC(ovl_d, 8012369C, 0xA8) {
    set_state(rdram, ctx, u32(rdram, U32(ctx->r17) + Block::kRecord), 47);
    ctx->r2 = 1;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// State 7 for a0, plain.
GAME_FUNC(ovl_d, 801236B4, 0x90) {
    set_plain(rdram, ctx, U32(ctx->r4), 7);
    ctx->r2 = 1;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// A held with the previous frame's A and the ability: state 83 at sub-state
// 8; else the D-pad test.
GAME_FUNC(ovl_d, 801236C8, 0x7C) {
    const uint32_t r = U32(ctx->r16), block = U32(ctx->r17);
    if (U32(ctx->r2) != 0 && (u16(rdram, block + Block::kRow0E) & 0x8000) && (abilities(rdram, r) & 0x1800000)) {
        set_state(rdram, ctx, r, 83);
        put16(rdram, r + W::kSubState, 8);
        GAME_TAIL_CALL_STATIC(10, 8012354C);
    }
    GAME_TAIL_CALL(8012370C);
}

// Sub-state v0, v0 = 1.
GAME_FUNC(ovl_d, 80123704, 0x40) {
    put16(rdram, U32(ctx->r16) + W::kSubState, uint16_t(U32(ctx->r2)));
    GAME_TAIL_CALL_STATIC(10, 8012354C);
}

// A direction newly pressed: sub-state 3; v0 = 0.
GAME_FUNC(ovl_d, 8012370C, 0x38) {
    // A new direction while moving sends the handler to its stop. The 0 means that the state is
    // unchanged, so move() does not stop the effects for it.
    if (u16(rdram, U32(ctx->r17) + Block::kPressed) & 0x0F00) put16(rdram, U32(ctx->r16) + W::kSubState, 3);
    ctx->r2 = 0;
    GAME_TAIL_CALL_STATIC(10, 80123724);
}

// ---- request bits ---------------------------------------------------------------------------

namespace {

void leave_requests(uint8_t* rdram, zarnet_context* ctx) {
    // The routine answers 0 on all paths. What it decides is left in the movement flags of the
    // record.
    ctx->r2 = 0;
    close_saved_frame(rdram, ctx, requests_frame::kSize, requests_frame::kS0, requests_frame::kSaved,
                      requests_frame::kRa);
}

} // namespace

// Request bits for a later state: a0 = the record, a1 = the partner, a2 =
// buttons. v0 = 0.
GAME_FUNC(ovl_d, 80123744, 0x164) {
    open_saved_frame(rdram, ctx, requests_frame::kSize, requests_frame::kS0, requests_frame::kSaved,
                     requests_frame::kRa);
    ctx->r16 = ctx->r4;
    GAME_TAIL_CALL_IN(8012375C, ovl_d);
}

GAME_FUNC_IN(ovl_d, 8012375C, 0x14C) {
    // s1 and s2 hold the partner and the buttons from here on; the later entries read them instead
    // of a1 and a2.
    ctx->r17 = ctx->r5, ctx->r18 = ctx->r6;
    if (!(location(rdram, U32(ctx->r16)) & 0x8)) return leave_requests(rdram, ctx);
    GAME_TAIL_CALL_IN(80123770, ovl_d);
}

GAME_FUNC_IN(ovl_d, 80123770, 0x138) {
    ctx->r2 = u8(rdram, U32(ctx->r16) + W::kControl) & 1;
    GAME_TAIL_CALL_IN(80123778, ovl_d);
}

GAME_FUNC_IN(ovl_d, 80123778, 0x130) {
    const uint32_t r = U32(ctx->r16), p = U32(ctx->r17), buttons = U32(ctx->r18);
    const uint16_t f = moving(rdram, r);
    // Bit 0x400 is part of the 0x488 test and is set by each decision below, so a request is
    // decided once per movement. The meter test refuses in one case: the partner has bit 4 and the
    // mover does not. 0xC030 stands for A, B, L and R.
    if (U32(ctx->r2) != 0 || !(u32(rdram, param_row(rdram, r) + Param::kOptions) & 0x2000) || !(f & 0x20) ||
        !((u8(rdram, r + W::kMeterFlags) & 4) || !(u8(rdram, p + W::kMeterFlags) & 4)) || (f & 0x488) != 0x8 ||
        !(buttons & 0xC030))
        return leave_requests(rdram, ctx);
    const uint32_t point = sp(ctx) + requests_frame::kPoint;
    point_from_pair(rdram, point, kTargetPoints + 8 * uint32_t(quarter(rdram, r)));
    ctx->f2.fl = planar_offset(rdram, ctx, r + W::kBody, point, 0);
    ctx->r1 = S32(kAt);
    GAME_TAIL_CALL_IN(80123824, ovl_d);
}

// The distance window in f2 (doubles from at), the chance and the bits.
GAME_FUNC_IN(ovl_d, 80123824, 0x84) {
    const uint32_t r = U32(ctx->r16), buttons = U32(ctx->r18);
    const double d = ctx->f2.fl;
    if (d < f64(rdram, U32(ctx->r1) + 0x6D40) || d > f64(rdram, U32(ctx->r1) + 0x6D48)) return leave_requests(rdram, ctx);
    const bool passed = rule_applies(rdram, ctx, r, 0, 3);
    // A failed chance still sets 0x400, which bars a second try. A passed one adds 0x1000 for A,
    // leading to state 26 on arrival, or 0x800 for the other buttons, leading to state 25.
    or16(rdram, r + W::kFlags5A, !passed ? 0x400 : (buttons & 0x8000) ? 0x1400 : 0xC00);
    leave_requests(rdram, ctx);
}

// ---- reach ------------------------------------------------------------------------------------

namespace {

void leave_reach(uint8_t* rdram, zarnet_context* ctx, int32_t v0) {
    ctx->r2 = v0;
    close_saved_frame(rdram, ctx, reach_frame::kSize, reach_frame::kS0, reach_frame::kSaved, reach_frame::kRa);
}

} // namespace

// B against a partner in reach: a0 = the block. v0 = 1 after state 107.
GAME_FUNC(ovl_d, 801238A8, 0xC4) {
    const uint32_t block = U32(ctx->r4);
    open_saved_frame(rdram, ctx, reach_frame::kSize, reach_frame::kS0, reach_frame::kSaved, reach_frame::kRa);
    ctx->r16 = S32(block);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    if (!(u16(rdram, block + Block::kHeld) & 0x4000) || !(location(rdram, r) & location(rdram, p) & 0x68) ||
        !(location(rdram, p) & 0x200))
        return leave_reach(rdram, ctx, 0);
    ctx->r4 = S32(r);
    GAME_TAIL_CALL_IN(801238F8, ovl_d);
}

// The contact test: a0 = the record, s0 = the block.
GAME_FUNC_IN(ovl_d, 801238F8, 0x74) {
    const uint32_t r = U32(ctx->r4), block = U32(ctx->r16);
    const uint32_t out = sp(ctx) + reach_frame::kHeading;
    // Shorter reach than the B action in the dispatcher, 130 against 180, but the same heading
    // limit: at most 511 units from the facing.
    if (!in_contact(rdram, ctx, r, u32(rdram, block + Block::kOpponent), 130.0f, out, 0) ||
        far(rdram, ctx, s32(rdram, out), heading(rdram, r)) > 511)
        return leave_reach(rdram, ctx, 0);
    set_state(rdram, ctx, r, 107);
    stop_effects(rdram, ctx, r);
    leave_reach(rdram, ctx, 1);
}

// ---- the movement state handler ------------------------------------------------------------

namespace {

struct Mover : StateHandler {
    using StateHandler::StateHandler;

    uint32_t p() const { return u32(rdram, block + Block::kOpponent); }
    // One word per wrestler in the overlay's memory. The direction chosen in sub-state 0 has to be
    // there in the frames after it, when this object has been built anew.
    uint32_t direction_word() const { return kDirectionWords + 4 * u32(rdram, block + Block::kIndex); }
    int32_t direction() const { return s32(rdram, direction_word()); }
    uint16_t l() const { return location(rdram, r); }
    int32_t kind_motion(int32_t kind) const { return motion_of_kind(rdram, ctx, block, kind, 0); }
    void set_heading(int32_t h) const { put32(rdram, r + W::kFacing, uint32_t(h)); }
    int32_t step(int32_t mode) const {
        args(ctx, block, uint32_t(mode));
        GAME_CALL(801242A4);
        return result(ctx);
    }
    bool c_buttons(int32_t h) const {
        args(ctx, block, uint32_t(h));
        GAME_CALL(8012396C);
        return result(ctx) == 1;
    }
    void keep_apart(uint32_t mask) const {
        // Contact with the other wrestler is settled first, and the placement probe then checks
        // the position that results.
        contact_placement(rdram, ctx, r, 4.0f);
        placement_mask(rdram, ctx, r, mask);
    }
    void choose() const {
        args(ctx, block, direction_word());
        GAME_CALL(80122C50);
        if (result(ctx) == 0) {
            // At location 0x10 motions 6808 and 6843 may already be running and are left alone, so
            // they do not start over while the pad is held in vain.
            const int16_t m = s16(rdram, r + W::kMotion);
            if ((l() & 0x10) && m != 6808 && m != 6843) motion(6808, 2);
            set_plain(rdram, ctx, r, 1);
            and16(rdram, r + W::kFlagsA, uint16_t(~0x1));
            or16(rdram, r + W::kFlagsC, 0x100);
            return;
        }
        put16(rdram, r + 0x38, 0xFFFF);
        if (moving(rdram, r) & 0x2000) {
            set_state(rdram, ctx, r, 4);
            set_sub(5);
            return;
        }
        // Kept for the head-on test, which reads it while bit 0x8000 is set.
        put32(rdram, r + 0x9C, uint32_t(direction()));
        motion(kind_motion(4), (l() & 0x10) ? 2 : 3);
        const int32_t d = angle_difference(rdram, ctx, direction(), heading(rdram, r));
        // A start motion that was already running may have no frames left.
        const int32_t n = countdown() != 0 ? countdown() : 1;
        // The division drops the remainder: 300 units over 8 frames gives 37 a frame, 296 in all.
        // start_moving sets the exact direction at the end of the motion, which makes up the
        // missing 4.
        put32(rdram, r + W::kTurn, uint32_t(d / n));
        set_sub(1);
        // The first frame of the start motion runs at once, not one frame later.
        start_moving();
    }
    void start_moving() const {
        or16(rdram, r + W::kFlags5A, 0x8000);
        if (running()) {
            // At location 0x10 the facing does not turn little by little; it is set in one go when
            // the start motion ends.
            if (l() & 0x68) set_heading(angle_sum(rdram, ctx, heading(rdram, r), s32(rdram, r + W::kTurn)));
            if (step(0) == 1) return;
            // kTurn changes its meaning here. Up to now it was the turn per frame; after a
            // C-button state it holds the direction itself. move() does the same with the current
            // heading.
            if (c_buttons(direction())) put32(rdram, r + W::kTurn, uint32_t(direction()));
            return;
        }
        set_heading(direction());
        if (l() & 0x10) {
            motion(kind_motion(5), 0);
            // At location 0x10 the first step is taken in this same frame. It skips the contact
            // tests of step(), but the placement is still probed.
            move_xz(rdram, ctx, r, r + W::kStepX);
            placement_mask(rdram, ctx, r, 2);
        } else {
            or16(rdram, r + W::kFlagsB, 0x1);
        }
        set_sub(2);
    }
    void move() const {
        if (stop_requested(rdram, ctx, r) != 0) {
            // Takes effect on the next frame, as the handler has already chosen its sub-state for
            // this one.
            set_sub(3);
            return;
        }
        const int16_t m = s16(rdram, r + W::kMotion);
        if (l() & 0x10) motion(kind_motion(5), 0);
        else if ((l() & 0x40) && (m == 6899 || m == 6900)) motion(m, 1);
        else motion(kind_motion(5), 1);
        if (moving(rdram, r) & 0x8) {
            // On the way to a fixed point the heading and step vector are worked out again each
            // frame, so the walk corrects itself. In other moves the vector from the choice is
            // used on.
            const int32_t h = toward_quarter(rdram, ctx, r, quarter(rdram, r));
            set_heading(h);
            polar(rdram, ctx, h, step_length(rdram, ctx, r), r + W::kStepX);
        }
        if (step(1) == 1) return;
        if (c_buttons(heading(rdram, r))) {
            put32(rdram, r + W::kTurn, uint32_t(heading(rdram, r)));
            return;
        }
        args(ctx, block, u32(rdram, block + Block::kDistance));
        GAME_CALL(80123174);
        // State 8 is the exception whose effects keep running. A change of sub-state by L also
        // reports 1 and stops them.
        if (result(ctx) == 1 && s16(rdram, r + W::kState) != 8) stop_effects(rdram, ctx, r);
        // Set when a contact cancelled the step during the start motion. The wrestler then stops
        // instead of walking on the spot.
        if (u8(rdram, r + W::kResult) & 0x2) set_sub(3);
    }
    void stop() const {
        motion(kind_motion(6), (l() & 0x10) ? 0 : 1);
        keep_apart(2);
        // B against a partner in reach still works during the stop and takes the place of its
        // normal end.
        args(ctx, block);
        GAME_CALL(801238A8);
        if (result(ctx) == 1) return;
        ended(0);
    }
    // The partner turned toward an opening: its bit 0x200 of +0x58.
    void partner_test() const {
        // Inside this struct the name hides the free function partner_test, which takes a record
        // and a partner and returns a value.
        const uint32_t o = p();
        if (!(l() & location(rdram, o) & 0x68)) return;
        if (s32(rdram, o + W::kOpponent) != s16(rdram, r + W::kIndex)) return;
        const int16_t st = s16(rdram, o + W::kState);
        const bool attacking = st == 7 || st == 8 || (st >= 35 && st <= 39) || (st == 34 && s16(rdram, o + W::kSubState) >= 2);
        if (!attacking) return;
        const int16_t frame = s16(rdram, o + W::kFrame);
        // The window includes both ends: the partner's motion frame may equal the first or the
        // last of the two bytes.
        if (frame < u8(rdram, o + W::kPoseFrame) || frame > u8(rdram, o + W::kLastActive)) return;
        if (!(double(f32(rdram, block + Block::kDistance)) < D(rdram, 0x80156CD8))) return;
        // The two headings must be at least 683 units apart, so a partner facing roughly the same
        // way as the mover does not count.
        if (far(rdram, ctx, heading(rdram, r), heading(rdram, o)) < 683) return;
        const int32_t d = angle_difference(rdram, ctx, heading(rdram, r), s32(rdram, block + Block::kHeading));
        // The range is on the negative side alone, so a partner at the same angle on the other
        // side is not marked.
        if (d < -1535 || d > -228) return;
        or16(rdram, o + W::kStateFlags, 0x200);
    }
    void second() const {
        move_xz(rdram, ctx, r, r + W::kStepX);
        keep_apart(0x22);
        if (s16(rdram, r + W::kFrame) >= u8(rdram, r + M_WINDOW)) partner_test();
        // L is looked at on frame 11 and nowhere else in this movement. If it is up, motion 6907
        // begins in sub-state 6; if it is down, the motion plays out and the normal walk of
        // sub-state 2 follows.
        if (s16(rdram, r + W::kFrame) == 11 && !(u16(rdram, block + Block::kHeld) & 0x20)) {
            motion(6907, 1);
            set_sub(6);
            return;
        }
        if (!running()) set_sub(2);
    }
    static constexpr uint32_t M_WINDOW = 0x2D6;
};

} // namespace

// Movement under the direction pad: choose and start, turn during the start
// motion, move with the reactions and actions, stop; sub-states 4-6 run a
// second movement with a partner test.
GAME_FUNC(ovl_d, 80121CE0, 0x648) {
    const Mover h(rdram, ctx);
    // Tells a wrestler who runs into this one that both are moving; 80124AA8 reads the bit.
    or16(rdram, h.r + W::kFlagsA, 0x800);
    args(ctx, h.r);
    GAME_CALL(80148884);
    // The sub-state is read once per frame. A change made by one of the methods acts on the next
    // frame, apart from 0, which calls start_moving itself, and 4, which falls through to 5.
    switch (h.sub()) {
    case 0: h.choose(); break;
    case 1: h.start_moving(); break;
    case 2: h.move(); break;
    case 3: h.stop(); break;
    case 4:
        h.motion(6906, 3);
        h.set_sub(5);
        [[fallthrough]];
    case 5: h.second(); break;
    case 6:
        h.keep_apart(0x22);
        h.ended(0);
        break;
    default: break;
    }
}
