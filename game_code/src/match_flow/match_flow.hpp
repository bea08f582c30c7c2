// Shared by the match flow of the match overlay (the entry and main routine,
// participant set-up, the per-frame update, the wrestler loop, record set-up
// and line-up, clocks and counts, end events, results and the drawn result):
// the routines it calls, reads of its words, and the calls it makes with their
// arguments and results. Its addresses are in game_code/match_flow.hpp.
#pragma once

#include "game_code/match_flow.hpp"
#include "match/match_calls.hpp"

// Main segment: frame wait, pads, rumble, sounds, music, 2D records, ids.
GAME_DECL(80003390);
GAME_DECL(80004628);
GAME_DECL(800049E8);
GAME_DECL(80004BB4);
GAME_DECL(80009F44);
GAME_DECL(8000FCC8);
GAME_DECL(800140CC);
GAME_DECL(8001600C);
GAME_DECL(8001606C);
GAME_DECL(800164FC);
GAME_DECL(80017EF4);
GAME_DECL(80018158);
GAME_DECL(80023D5C);

// Presentation of the match: pause menu, scene, on-screen driver, cues.
GAME_DECL(800E7D20);
GAME_DECL(800E7FFC);
GAME_DECL(800E8078);
GAME_DECL(800E8AA4);
GAME_DECL(800EE37C);
GAME_DECL(800EE774);
GAME_DECL(800EE7E8);
GAME_DECL(800EEE7C);
GAME_DECL(800EEF44);
GAME_DECL(800EF294);
GAME_DECL(800EF698);
GAME_DECL(800EF898);
GAME_DECL(800EFC10);
GAME_DECL(800F0054);
GAME_DECL(800F032C);

// Match helpers, the state step and the action planner.
GAME_DECL(800F3A00);
GAME_DECL(800F9494);
GAME_DECL(800FA2FC);
GAME_DECL(800FA3BC);
GAME_DECL(800FBFA0);
GAME_DECL(800FC1D4);
GAME_DECL(801306C0);
GAME_DECL(8013070C);
GAME_DECL(801308E0);
GAME_DECL(80130D70);
GAME_DECL(8013F4A0);
GAME_DECL(80140808);
GAME_DECL(80140D18);
GAME_DECL(80141248);
GAME_DECL(80141E2C);
GAME_DECL(80141E40);
GAME_DECL(80142340);
GAME_DECL(8014261C);
GAME_DECL(80142BA0);
GAME_DECL(80143D30);
GAME_DECL(80143E38);
GAME_DECL(80149770);
GAME_DECL(801497C0);
GAME_DECL(8014CFC0);
GAME_DECL(80150580);
GAME_DECL(80150738);
GAME_DECL(80150B6C);

// The match flow itself (called across its files).
GAME_DECL(800F38D4);
GAME_DECL(800F3978);
GAME_DECL(800F051C);
GAME_DECL(800E8A08);
GAME_DECL(800E6B20);
GAME_DECL(801275C0);
GAME_DECL(801278FC);
GAME_DECL(80127AA0);
GAME_DECL(80128A8C);
GAME_DECL(8012875C);
GAME_DECL(80128AD8);
GAME_DECL(80128CD4);
GAME_DECL(8012901C);
GAME_DECL(80129428);
GAME_DECL(801295E0);
GAME_DECL(80125510);
GAME_DECL(80125568);
GAME_DECL(80129C74);
GAME_DECL(80129F5C);
GAME_DECL(8012A798);
GAME_DECL_IN(8012A7C0, ovl_d);
GAME_DECL_IN(8012A818, ovl_d);
GAME_DECL_IN(8012A840, ovl_d);
GAME_DECL(8012A86C);
GAME_DECL(8012AC30);
GAME_DECL(8012B1F8);
GAME_DECL(8012B8C8);
GAME_DECL(8012C008);
GAME_DECL(8012C1CC);
GAME_DECL(8012C1D4);
GAME_DECL(8012C36C);
GAME_DECL(8012C75C);
GAME_DECL(8012C9AC);
GAME_DECL(8012CB50);
GAME_DECL(8012CC14);
GAME_DECL(8012CC2C);
GAME_DECL(8012D024);
GAME_DECL(8012D118);
GAME_DECL(8012D3B4);
GAME_DECL(80125B08);

namespace game_code::match::flow {

inline int16_t participant(const uint8_t* rdram, int32_t i) { return s16(rdram, kParticipantIds + 2 * uint32_t(i)); }
inline bool in_use(const uint8_t* rdram, int32_t i) { return s16(rdram, record_of(i) + W::kSlot) != -1; }
inline uint32_t option_word(const uint8_t* rdram) { return u32(rdram, kOptionWord); }
inline uint32_t mode_word(const uint8_t* rdram) { return u32(rdram, kRuleWord); }
inline uint8_t end_byte(const uint8_t* rdram) { return u8(rdram, kEndByte); }
inline void set_end_bits(uint8_t* rdram, uint8_t bits) { put8(rdram, kEndByte, uint8_t(u8(rdram, kEndByte) | bits)); }

// ---- calls -------------------------------------------------------------------------------

inline int32_t result_of(const zarnet_context* ctx) { return int32_t(U32(ctx->r2)); }

inline void reset_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock) {
    args(ctx, clock, 0, 0);
    GAME_CALL(801497C0);
}
// Advances a three-word clock; true in the frame its seconds advance.
inline bool advance_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock, int32_t frames_per_second) {
    args(ctx, clock, uint32_t(frames_per_second));
    GAME_CALL(80149770);
    return U32(ctx->r2) != 0;
}
inline void wrestler_loop(uint8_t* rdram, zarnet_context* ctx, int32_t mode) {
    args(ctx, uint32_t(mode));
    GAME_CALL(8012A86C);
}
inline int32_t fade_out(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 255, 255, 255);
    GAME_CALL(800F38D4);
    return result_of(ctx);
}
inline int32_t fade_in(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 255, 255, 255);
    GAME_CALL(800F3978);
    return result_of(ctx);
}
inline void cue(uint8_t* rdram, zarnet_context* ctx, int32_t which, int32_t value) {
    args(ctx, uint32_t(which), uint32_t(value));
    GAME_CALL(800EF698);
}
inline void show_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock) {
    args(ctx, uint32_t(int32_t(s16(rdram, clock + 6))), uint32_t(int32_t(s16(rdram, clock + 2))));
    GAME_CALL(800EE37C);
}
inline void sound_effect(uint8_t* rdram, zarnet_context* ctx, int32_t id) {
    args(ctx, uint32_t(id));
    GAME_CALL(80015DC0);
}
inline void placed_sound(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t id) {
    args(ctx, uint32_t(i), uint32_t(id));
    GAME_CALL(8001606C);
}
inline int32_t decide(uint8_t* rdram, zarnet_context* ctx, uint32_t code) {
    args(ctx, code);
    GAME_CALL(801295E0);
    return result_of(ctx);
}
// Records a result: winning list (2 words), losing list (3 words).
inline void record_result(uint8_t* rdram, zarnet_context* ctx, uint32_t winners, uint32_t losers, uint32_t code,
                          uint32_t tallies) {
    args(ctx, winners, losers, code, tallies);
    GAME_CALL(8012B1F8);
}
inline void init_record(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t slot, int32_t mode) {
    args(ctx, uint32_t(i), uint32_t(slot), uint32_t(mode));
    GAME_CALL(80129C74);
}
inline int32_t heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    return result_of(ctx);
}
inline void heap_free(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(80000A00);
}
// Heading of the planar vector from the point at `from` to the one at `to`
// (the vector record goes to the 16 bytes at `vector`).
inline int32_t heading_of_vector(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t vector) {
    planar_offset(rdram, ctx, from, to, vector);
    return s32(rdram, vector + 0x0C);
}

// Unsigned 32-bit value of a float by truncation, as the console's
// conversion sequence gives it: values of 2^31 and more lose 2^31 before the
// conversion and get bit 31 back.
inline uint32_t float_to_u32(float f) {
    if (f >= 2147483648.0f) return uint32_t(zarnet_arith::trunc_w_s(f - 2147483648.0f)) | 0x80000000u;
    return uint32_t(zarnet_arith::trunc_w_s(f));
}

} // namespace game_code::match::flow
