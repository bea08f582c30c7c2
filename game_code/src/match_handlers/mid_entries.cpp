// Registered mid-routine entries of the wrestler handlers' shared routines
// that nothing in the program calls: each runs the rest of its parent from
// its address on the parent's frame (ovl_d_frames.hpp) and leaves through
// the parent's return.
#include <algorithm>

#include "game_code/ovl_d_frames.hpp"
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

namespace {

namespace run_frame = game_code::ovl_d_frames::run;
namespace chance_frame = game_code::ovl_d_frames::chance;
namespace struggle_frame = game_code::ovl_d_frames::struggle;

} // namespace

// The end of the run's sub-state 1: s0 = the record, v0 = its quarter. The
// quarter heading, the next run motion and the next sub-state.
GAME_FUNC_IN(ovl_d, 801224C4, 0x33C) {
    const uint32_t r = U32(ctx->r16);
    const int32_t q = int32_t(U32(ctx->r2));
    put32(rdram, r + W::kFacing, u32(rdram, kQuarterHeadings + 4 * uint32_t(q)));
    start_motion(rdram, ctx, r, 7106, 1);
    put16(rdram, r + W::kSubState, uint16_t(s16(rdram, r + W::kSubState) + 1));
    close_saved_frame(rdram, ctx, run_frame::kSize, run_frame::kS0, run_frame::kSaved, run_frame::kRa);
}

// The chance test's end: s0 = the per-mille value, brought into 0-1000.
GAME_FUNC_IN(ovl_d, 80126590, 0x290) {
    const int32_t c = std::clamp(int32_t(U32(ctx->r16)), 0, 1000);
    ctx->r2 = chance(rdram, ctx, c) ? 1 : 0;
    close_saved_frame(rdram, ctx, chance_frame::kSize, chance_frame::kS0, chance_frame::kSaved, chance_frame::kRa);
}

// The held wrestler's wait for the holder: v0 = the holder's sub-state to
// wait for, s0 = the record, s1 = the holder. Another sub-state sends the
// record back to sub-state 0 with bit 0 of +0x58.
GAME_FUNC_IN(ovl_d, 80127580, 0x40) {
    const uint32_t r = U32(ctx->r16), p = U32(ctx->r17);
    if (s16(rdram, p + W::kSubState) != int32_t(U32(ctx->r2))) {
        put16(rdram, r + W::kSubState, 0);
        or16(rdram, r + W::kStateFlags, 1);
    }
    close_saved_frame(rdram, ctx, struggle_frame::kSize, struggle_frame::kS0, struggle_frame::kSaved,
                      struggle_frame::kRa);
}
