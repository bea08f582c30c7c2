// The trampoline block (section hack_tramp, 0x8009FDD0) and its source copy in
// the far image (0x80389870), which behaves the same and is never entered.
//
// A register trampoline sets one register to the relocated table base (hook
// address table entry 22, read on every call) plus a constant or plus another
// register, with 32-bit wrap-around, and jumps back just after the patched
// instruction. A jump trampoline loads a hook address table word into at and
// jumps there. None touches any other register or any memory. Resume points
// that several overlays hold at one address are reached through the function
// lookup (the resident overlay answers); the others by a direct tail call.
#include "game_code/fan_edition.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(801593F4);
GAME_DECL(8015958C);
GAME_DECL(801596B8);
GAME_DECL(80159820);
GAME_DECL(801599AC);
GAME_DECL(80159BE4);
GAME_DECL(80159BF0);
GAME_DECL(80159C20);
GAME_DECL(80159EB4);
GAME_DECL(80159EF4);
GAME_DECL(80159F20);
GAME_DECL(80159F74);
GAME_DECL(8015AD54);
GAME_DECL(8015AF30);
GAME_DECL(8015B310);
GAME_DECL(8015BEBC);
GAME_DECL(8015CE8C);
GAME_DECL(8015D19C);
GAME_DECL(8015D290);

namespace {

inline uint32_t relocated_base(const uint8_t* rdram) { return game_code::guest::u32(rdram, game_code::fan::kRelocatedBase); }
inline uint32_t hook_word(const uint8_t* rdram, uint32_t entry) {
    return game_code::guest::u32(rdram, game_code::fan::hook_entry(entry));
}

} // namespace

#define SHARED(resume) GAME_TAIL_LOOKUP(0x##resume##u)
#define DIRECT(resume) GAME_TAIL_CALL(resume)
#define CONSTANT(c) uint32_t(c)
#define PLUS(reg) U32(ctx->reg)

// One register trampoline and its far copy: `dest` = base + `value`, then
// `resume`.
#define REGISTER_TRAMPOLINE(tramp, copy, dest, value, resume)                                                \
    GAME_FUNC(hack_tramp, tramp, 20) {                                                                       \
        ctx->dest = S32(relocated_base(rdram) + (value));                                                    \
        resume;                                                                                              \
    }                                                                                                        \
    GAME_FUNC(hack_far, copy, 20) {                                                                          \
        ctx->dest = S32(relocated_base(rdram) + (value));                                                    \
        resume;                                                                                              \
    }

// One jump trampoline and its far copy: at = hook address table entry `entry`.
#define JUMP_TRAMPOLINE(tramp, copy, entry)                                                                  \
    GAME_FUNC(hack_tramp, tramp, 16) {                                                                       \
        ctx->r1 = S32(hook_word(rdram, entry));                                                              \
        GAME_TAIL_LOOKUP(ctx->r1);                                                                           \
    }                                                                                                        \
    GAME_FUNC(hack_far, copy, 16) {                                                                          \
        ctx->r1 = S32(hook_word(rdram, entry));                                                              \
        GAME_TAIL_LOOKUP(ctx->r1);                                                                           \
    }

// at r1, v0 r2, v1 r3, a0 r4, a1 r5, s4 r20, s7 r23.
// ovl_a item-table rows and the pak steps (0x800F7BF0 ... 0x800FBC9C).
REGISTER_TRAMPOLINE(8009FDD0, 80389870, r3, CONSTANT(-423), SHARED(800F7C50))
REGISTER_TRAMPOLINE(8009FDE4, 80389884, r3, CONSTANT(-423), SHARED(800F7CF0))
REGISTER_TRAMPOLINE(8009FDF8, 80389898, r2, CONSTANT(-560), SHARED(800FBC64))
REGISTER_TRAMPOLINE(8009FE0C, 803898AC, r2, CONSTANT(-560), SHARED(800FBCD0))
// ovl_c scene logic and drawing.
REGISTER_TRAMPOLINE(8009FE20, 803898C0, r2, CONSTANT(-560), SHARED(8011E62C))
REGISTER_TRAMPOLINE(8009FE34, 803898D4, r2, CONSTANT(-440), SHARED(80127580))
REGISTER_TRAMPOLINE(8009FE48, 803898E8, r2, CONSTANT(-440), SHARED(801275DC))
REGISTER_TRAMPOLINE(8009FE5C, 803898FC, r2, CONSTANT(-440), SHARED(80127644))
REGISTER_TRAMPOLINE(8009FE70, 80389910, r3, CONSTANT(-560), SHARED(8013108C))
REGISTER_TRAMPOLINE(8009FE84, 80389924, r3, CONSTANT(-560), SHARED(801314BC))
REGISTER_TRAMPOLINE(8009FE98, 80389938, r2, PLUS(r23), SHARED(80131E74))
REGISTER_TRAMPOLINE(8009FEAC, 8038994C, r2, CONSTANT(-440), SHARED(80131E88))
REGISTER_TRAMPOLINE(8009FEC0, 80389960, r2, PLUS(r4), SHARED(801321C8))
REGISTER_TRAMPOLINE(8009FED4, 80389974, r2, CONSTANT(-440), SHARED(801321DC))
REGISTER_TRAMPOLINE(8009FEE8, 80389988, r3, CONSTANT(-560), SHARED(801324AC))
REGISTER_TRAMPOLINE(8009FEFC, 8038999C, r5, PLUS(r2), SHARED(80141020))
REGISTER_TRAMPOLINE(8009FF10, 803899B0, r2, CONSTANT(-440), SHARED(80141220))
// The pre-match tail's item page, screen 10 and field editor.
REGISTER_TRAMPOLINE(8009FF24, 803899C4, r3, CONSTANT(-560), DIRECT(801593F4))
REGISTER_TRAMPOLINE(8009FF38, 803899D8, r2, PLUS(r20), DIRECT(8015958C))
REGISTER_TRAMPOLINE(8009FF4C, 803899EC, r4, CONSTANT(-560), DIRECT(801596B8))
REGISTER_TRAMPOLINE(8009FF60, 80389A00, r2, CONSTANT(-560), DIRECT(80159820))
REGISTER_TRAMPOLINE(8009FF74, 80389A14, r2, PLUS(r3), DIRECT(801599AC))
REGISTER_TRAMPOLINE(8009FF88, 80389A28, r5, PLUS(r4), DIRECT(80159BE4))
REGISTER_TRAMPOLINE(8009FF9C, 80389A3C, r2, CONSTANT(-560), DIRECT(80159BF0))
REGISTER_TRAMPOLINE(8009FFB0, 80389A50, r1, PLUS(r3), DIRECT(80159C20))
REGISTER_TRAMPOLINE(8009FFC4, 80389A64, r1, PLUS(r3), DIRECT(80159EB4))
REGISTER_TRAMPOLINE(8009FFD8, 80389A78, r1, PLUS(r3), DIRECT(80159EF4))
REGISTER_TRAMPOLINE(8009FFEC, 80389A8C, r1, PLUS(r2), DIRECT(80159F20))
REGISTER_TRAMPOLINE(800A0000, 80389AA0, r1, PLUS(r5), DIRECT(80159F74))
REGISTER_TRAMPOLINE(800A0014, 80389AB4, r2, CONSTANT(-560), DIRECT(8015AD54))
REGISTER_TRAMPOLINE(800A0028, 80389AC8, r4, CONSTANT(-560), DIRECT(8015AF30))
REGISTER_TRAMPOLINE(800A003C, 80389ADC, r4, CONSTANT(-560), DIRECT(8015B310))
REGISTER_TRAMPOLINE(800A0050, 80389AF0, r2, CONSTANT(-440), DIRECT(8015BEBC))
REGISTER_TRAMPOLINE(800A0064, 80389B04, r3, CONSTANT(-560), DIRECT(8015CE8C))
REGISTER_TRAMPOLINE(800A0078, 80389B18, r1, PLUS(r2), DIRECT(8015D19C))
REGISTER_TRAMPOLINE(800A008C, 80389B2C, r2, CONSTANT(-560), DIRECT(8015D290))

// Text lookup, text drawing, page label, menu step, item row.
JUMP_TRAMPOLINE(800A00A0, 80389B40, 48)
JUMP_TRAMPOLINE(800A00B0, 80389B50, 49)
JUMP_TRAMPOLINE(800A00C0, 80389B60, 50)
JUMP_TRAMPOLINE(800A00D0, 80389B70, 52)
JUMP_TRAMPOLINE(800A00E0, 80389B80, 29)
