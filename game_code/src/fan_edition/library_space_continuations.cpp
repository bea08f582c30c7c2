// Two routines in the library space of the main segment that continue other
// routines' code: the sound-cue recorder in the note step of the sound
// driver, and a branch of the first front-end scene. Both read the caller's
// registers (and frame) and end in a jump, not a return.
#include "game_code/sound_driver.hpp"
#include "guest.hpp"

GAME_DECL(80024D84); // note start
GAME_DECL(80024DE4); // legato note

using namespace game_code::guest;

namespace {

constexpr uint32_t kRetraceCount = 0x8009C198;
constexpr uint32_t kCueCount = 0x80047B50;
constexpr uint32_t kCueFlag = 0x80047B4E;

constexpr uint32_t kSceneReturn = 0x80123134;
constexpr uint32_t kSceneContinue = 0x80123428;

} // namespace

// Entered from the note step with s0 = voice, s1 = sound-table entry index,
// s4 = the voice's sound table and a0-a3 ready for the note start. A note
// of entries 37, 38 or 43 of the watched table records the retrace count.
GAME_FUNC(main_1050, 80037134, 0x50) {
    const uint32_t entry = U32(ctx->r17);
    if (U32(ctx->r20) == u32(rdram, game_code::sound::front::kFirstTable) &&
        (entry == 37 || entry == 38 || entry == 43)) {
        put32(rdram, kCueCount, u32(rdram, kRetraceCount));
        put16(rdram, kCueFlag, 1);
    }
    ctx->r2 = S32(entry * 4);
    if (u8(rdram, U32(ctx->r16) + game_code::sound::V::kLegato) != 0) {
        GAME_TAIL_CALL(80024DE4);
    }
    GAME_TAIL_CALL(80024D84);
}

// A branch of the first front-end scene's routine, entered with v0 = a count,
// s6 its result and the routine's frame open: below 2 it returns s6 through
// the routine's return path, else it continues with v0 = 0 and t0 = the
// frame word at sp+0x84.
GAME_FUNC(main_1050, 80037184, 0x1C) {
    if (U32(ctx->r2) < 2) {
        ctx->r2 = ctx->r22;
        GAME_TAIL_LOOKUP(kSceneReturn);
    }
    ctx->r2 = 0;
    ctx->r8 = S32(u32(rdram, sp(ctx) + 0x84));
    GAME_TAIL_LOOKUP(kSceneContinue);
}
