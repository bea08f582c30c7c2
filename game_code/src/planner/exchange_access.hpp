// Shared by the exchange handlers: wrestler state handlers that run two
// linked wrestlers through one exchange, each on its own record (S) with the
// other's record (O) from the current-wrestler block, talking through the
// records' +0x2BA flags, sub-states and the exchange motion table.
#pragma once

#include "game_code/planner.hpp"
#include "match/match_calls.hpp"
#include "match_handlers/handler_access.hpp"

GAME_DECL(80140CF8);
GAME_DECL(8013EB40);
GAME_DECL(8013EC74);
GAME_DECL(8010C808);
GAME_DECL(8010C8D8);

namespace game_code::match {

// Record fields of the exchanges beyond those of W.
namespace X {
constexpr uint32_t kKinds = 0x64;   // u16 collected follow-up kinds; the receiver's copy of the stick flag
constexpr uint32_t kKind = 0x7B;    // s8 follow-up kind
constexpr uint32_t kCount = 0x88;   // s16 chained entries left, follow-ups made, or the side code
constexpr uint32_t kTries = 0x8A;   // s16 answers tried
constexpr uint32_t kRounds = 0x8C;  // s16 exchange counter
constexpr uint32_t kTarget = 0xA0;  // s32 target heading
} // namespace X

struct Exchange : StateHandler {
    uint32_t o; // the other record

    Exchange(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), o(u32(rd, block + Block::kOpponent)) {}

    int32_t own_index() const { return s32(rdram, block + Block::kIndex); }
    int32_t other_index() const { return s32(rdram, block + Block::kOpponentIndex); }
    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    bool stick_pushed() const { return s32(rdram, block + Block::kInput) != 0; }

    uint16_t flags(uint32_t record) const { return u16(rdram, record + W::kProgress); }
    void set_flags(uint32_t record, uint16_t bits) const { or16(rdram, record + W::kProgress, bits); }
    void clear_flags(uint32_t record, uint16_t bits) const { and16(rdram, record + W::kProgress, uint16_t(~bits)); }
    uint32_t move_flags(uint32_t record) const { return u32(rdram, record + W::kFlags50); }
    int16_t count(uint32_t record, uint32_t at) const { return s16(rdram, record + at); }
    void add(uint32_t record, uint32_t at, int32_t by) const {
        put16(rdram, record + at, uint16_t(s16(rdram, record + at) + by));
    }
    int16_t state_of(uint32_t record) const { return s16(rdram, record + W::kState); }
    // The other's running motion plus 1: the receiving half of a paired motion.
    int32_t after_other() const { return s16(rdram, o + W::kMotion) + 1; }
    // The selected move entry's resolution code.
    int16_t entry_code(uint32_t record) const { return s16(rdram, u32(rdram, record + W::kEntry) + Entry::kCode); }

    void start(int32_t m, int32_t mode) const { start_motion(rdram, ctx, r, m, mode); }
    void restart(int32_t m, int32_t mode) const {
        args(ctx, r, uint32_t(m), uint32_t(mode));
        GAME_CALL(80140CF8);
    }
    int32_t entry_motion(uint32_t record, int32_t variant) const { return move_motion(rdram, ctx, record, variant); }
    void select(int32_t group, int32_t entry) const { select_entry(rdram, ctx, r, group, entry); }
    void select_common(int32_t entry) const {
        args(ctx, r, uint32_t(entry));
        GAME_CALL(800FA2D8);
    }
    void tally(int32_t t) const {
        args(ctx, r, uint32_t(t));
        GAME_CALL(800FA338);
    }
    // The area placement of the pair; its answer.
    uint32_t place() const {
        args(ctx, r, o, 0, 0);
        GAME_CALL(8013EC74);
        return U32(ctx->r2);
    }
    // The end-of-motion routine; its answer (nonzero once the motion ended).
    uint32_t end_with(uint32_t flags) const {
        args(ctx, block, flags);
        GAME_CALL(801409B0);
        return U32(ctx->r2);
    }
    // Placement against the other with the step margin and the point mask.
    void hold_against(float margin, uint32_t mask) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), mask);
        args(ctx, r, o, 0, float_to_bits(margin));
        GAME_CALL(8013EB40);
    }
    // The exit test shared by both sides of the button exchange.
    bool exits() const {
        args(ctx, block);
        GAME_CALL(8010C808);
        return U32(ctx->r2) == 1;
    }
    bool answers() const {
        args(ctx, block);
        GAME_CALL(8010C8D8);
        return U32(ctx->r2) == 1;
    }
};

} // namespace game_code::match
