// Per-port rumble patterns (pulses of on- and off-times counted in frame
// steps), and the three optional sound-data sets: bank and sample-table pairs
// read from the cartridge into the game heap, each with one voice of its own
// that a command word starts, replaces or stops.
#include "game_code/engine_sound.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(80000660); // cartridge read
GAME_DECL(80000898); // heap allocate
GAME_DECL(80000A00); // heap free
GAME_DECL(80004B44); // rumble on a port
GAME_DECL(80004B74); // rumble off
GAME_DECL(80004BB4); // reset the per-port rumble state
GAME_DECL(80009E90); // entry-table halfword
GAME_DECL(80023C44); // driver start
GAME_DECL(80023EA8); // fade voices of an id
GAME_DECL(80023F5C); // count voices of an id
GAME_DECL(80024208); // prepare a sample table
GAME_DECL(800243D0); // relocate a bank
GAME_DECL(80024468); // select the bank of the next start
GAME_DECL(80024480); // link a table into a bank
GAME_DECL(800168F0);
GAME_DECL(800169C8);
GAME_DECL(80016C88);
GAME_DECL(80016FCC);
GAME_DECL(8001707C);

using namespace game_code::guest;
using namespace game_code::engine_sound;

namespace game_code::engine_sound {
void start_held_sound(uint8_t* rdram, zarnet_context* ctx);
}

// ---- rumble ------------------------------------------------------------------------------

namespace {

uint32_t rumble_record(uint32_t port) { return kRumbleRecords + 4 * port; }

} // namespace

// a0 port, a1 pulse count, a2 on-time, a3 off-time: replaces the port's
// pattern; a boosted port gets at least three pulses or longer ones.
GAME_FUNC(main_1050, 8001743C, 0x7C) {
    const int32_t port = int8_t(U32(ctx->r4));
    uint32_t n = U32(ctx->r5) & 0x7F;
    uint32_t on = U32(ctx->r6) & 0xFF, off = U32(ctx->r7) & 0xFF;
    if (u8(rdram, kBoost + uint32_t(port)) != 0) {
        if (n <= 1) {
            n |= 2;
        } else {
            ++n;
            ++on;
            ++off;
        }
    }
    const uint32_t r = rumble_record(uint32_t(port));
    put8(rdram, r, uint8_t(n));
    put8(rdram, r + 1, uint8_t(on));
    put8(rdram, r + 2, uint8_t(off));
    put8(rdram, r + 3, 0);
}

// Runs the four ports' patterns one step while a0 (the caller's mode) is 0;
// a non-zero mode freezes them and resets the controller service's rumble
// state whenever it changes. Keeps the held sound running.
GAME_FUNC(main_1050, 800172BC, 0x180) {
    const uint32_t mode = U32(ctx->r4) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, 56);
    put32(rdram, frame + 0x34, U32(ctx->r31));
    if (mode != 0) {
        if (int16_t(mode) != s16(rdram, kPreviousMode)) {
            args(ctx, 1);
            GAME_CALL(80004BB4);
        }
    } else {
        for (uint32_t port = 0; port < kPorts; ++port) {
            const uint32_t r = rumble_record(port);
            const uint8_t state = u8(rdram, r);
            if ((state & 0x7F) == 0) continue;
            const int8_t countdown = s8(rdram, r + 3);
            if (countdown > 0) {
                put8(rdram, r + 3, uint8_t(countdown - 1));
                continue;
            }
            args(ctx, port);
            if ((state & 0x80) == 0) {
                put8(rdram, r, uint8_t(state | 0x80));
                put8(rdram, r + 3, u8(rdram, r + 1));
                GAME_CALL(80004B44);
            } else {
                put8(rdram, r, uint8_t(state & 0x7F));
                put8(rdram, r + 3, u8(rdram, r + 2));
                GAME_CALL(80004B74);
                put8(rdram, r, uint8_t(u8(rdram, r) - 1));
            }
        }
        if (u32(rdram, kHeldVoice) == 0) game_code::engine_sound::start_held_sound(rdram, ctx);
    }
    put16(rdram, kPreviousMode, uint16_t(mode));
    ctx->r31 = S32(u32(rdram, frame + 0x34));
    pop_frame(ctx, 56);
}

// Clears every pattern, slot rumble enable and boost flag; motors stay as
// they are.
GAME_FUNC(main_1050, 800171DC, 0x68) {
    for (uint32_t i = 0; i < kPorts; ++i) {
        put32(rdram, rumble_record(i), 0);
        put8(rdram, kSlotRumbleEnable + i, 0);
        put8(rdram, kBoost + i, 0);
    }
}

// Clears every pattern and stops all four motors.
GAME_FUNC(main_1050, 80017244, 0x78) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    for (uint32_t i = 0; i < kPorts; ++i) {
        put32(rdram, rumble_record(i), 0);
        args(ctx, i);
        GAME_CALL(80004B74);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// ---- sound-data sets ----------------------------------------------------------------------

namespace {

struct Pair {
    uint32_t bank_word, table_word;
    uint32_t bank_rom, bank_size, table_rom, table_size, samples;
};
constexpr Pair kA1{kSetABank1, kSetATable1, 0x1CC1DD4, 0x1610, 0x1CC33E4, 0x3CF0, 0x1CC70D4};
constexpr Pair kA2{kSetABank2, kSetATable2, 0x3071EC4, 0x2050, 0x3073F14, 0x4CE0, 0x1D3A4E4};
constexpr Pair kB{kSetBBank, kSetBTable, 0x1E728C4, 0x8C0, 0x1E73184, 0x1800, 0x1E74984};
constexpr Pair kC1{kSetCBank1, kSetCTable1, 0x1EBAA04, 0x6D0, 0x1EBB0D4, 0x29D0, 0x1EBDAA4};
constexpr Pair kC2{kSetCBank2, kSetCTable2, 0x3716A64, 0x750, 0x3551D74, 0x2ED0, 0x1F09E84};

uint32_t alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t word, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    put32(rdram, word, U32(ctx->r2));
    return U32(ctx->r2);
}

void read_block(uint8_t* rdram, zarnet_context* ctx, uint32_t word, uint32_t rom, uint32_t size) {
    args(ctx, rom, u32(rdram, word), size);
    GAME_CALL(80000660);
}

void free_block(uint8_t* rdram, zarnet_context* ctx, uint32_t word, bool test) {
    if (test && u32(rdram, word) == 0) return;
    args(ctx, u32(rdram, word));
    GAME_CALL(80000A00);
    put32(rdram, word, 0);
}

// Relocates the bank, prepares the table with its sample base and links the
// table into the bank.
void register_pair(uint8_t* rdram, zarnet_context* ctx, const Pair& p) {
    args(ctx, u32(rdram, p.bank_word));
    GAME_CALL(800243D0);
    args(ctx, u32(rdram, p.table_word), p.samples);
    GAME_CALL(80024208);
    args(ctx, u32(rdram, p.bank_word), u32(rdram, p.table_word));
    GAME_CALL(80024480);
}

// One set's command: refresh, decode the word, cut on stop or replace, start
// when idle. `needed` gives the state bit a number needs (0: none beyond the
// set being loaded); `bank_of` picks the bank word and the split.
struct SetSpec {
    SetWords words;
    bool loaded_means_one; // set B: loaded only when the state is exactly 1
    int32_t last;          // highest valid number
    int32_t split;         // first number of bank 2 (above last: no bank 2)
    uint32_t bank1, bank2;
    bool needs_pair_bits; // set A: bank 1 needs state bit 0, bank 2 bit 1
    uint32_t level;
};
constexpr SetSpec kSpecA{kSetA, false, 351, 92, kSetABank1, kSetABank2, true, 255};
constexpr SetSpec kSpecB{kSetB, true, 35, 36, kSetBBank, kSetBBank, false, 255};
constexpr SetSpec kSpecC{kSetC, false, 178, 63, kSetCBank1, kSetCBank2, false, 128};

bool loaded(const uint8_t* rdram, const SetSpec& s) {
    const int16_t state = s16(rdram, s.words.state);
    return s.loaded_means_one ? state == 1 : state != 0;
}

void command(uint8_t* rdram, zarnet_context* ctx, const SetSpec& s, uint32_t w) {
    const uint32_t frame = sp(ctx);
    if (loaded(rdram, s)) {
        if (s16(rdram, s.words.current) != -1) {
            args(ctx, u32(rdram, s.words.voice));
            GAME_CALL(80023F5C);
            if (U32(ctx->r2) == 0) {
                put16(rdram, s.words.current, 0xFFFF);
                put32(rdram, s.words.voice, 0);
            }
        }
        if ((w & 0xFFFF) != kNoRequest) {
            int32_t wanted = (w & kStopAtOnce) != 0 ? -1 : int32_t(int16_t(w & 0x9FFF));
            if (s.needs_pair_bits && wanted != -1) {
                const uint32_t bit = int16_t(wanted) <= 91 ? 1 : 2;
                if ((u16(rdram, s.words.state) & bit) == 0) wanted = -1;
            }
            const int16_t current = s16(rdram, s.words.current);
            if ((w & (kStopAtOnce | kReplace)) != 0 && wanted != current) {
                args(ctx, u32(rdram, s.words.voice), 0);
                GAME_CALL(80023EA8);
                put16(rdram, s.words.current, 0xFFFF);
                put32(rdram, s.words.voice, 0);
            }
            if (s16(rdram, s.words.current) == -1 && wanted >= 0 && wanted <= s.last) {
                put16(rdram, s.words.current, uint16_t(wanted));
                const bool second = wanted >= s.split;
                args(ctx, u32(rdram, second ? s.bank2 : s.bank1));
                GAME_CALL(80024468);
                put32(rdram, frame + 16, 0xFFFFFFFFu);
                args(ctx, uint32_t(second ? wanted - s.split : wanted), s.level, 128, 0);
                GAME_CALL(80023C44);
                put32(rdram, s.words.voice, U32(ctx->r2));
            }
        }
    }
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, s.words.current))));
}

} // namespace

// a0 mask of pairs (bit 0 pair 1, bit 1 pair 2): releases set A and loads the
// pairs asked for; a failed allocation releases the whole set. v0 = state.
GAME_FUNC(main_1050, 800166CC, 0x224) {
    const uint32_t mask = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 48);
    put32(rdram, frame + 0x28, U32(ctx->r31));
    GAME_CALL(800168F0);
    if (s16(rdram, kSetA.state) == 0) {
        put16(rdram, kSetA.state, uint16_t(mask));
        const Pair* pairs[] = {&kA1, &kA2};
        for (uint32_t i = 0; i < 2; ++i) {
            if ((u16(rdram, kSetA.state) & (1u << i)) == 0) continue;
            const Pair& p = *pairs[i];
            const uint32_t table = alloc(rdram, ctx, p.table_word, p.table_size);
            const uint32_t bank = alloc(rdram, ctx, p.bank_word, p.bank_size);
            if (table != 0 && bank != 0) {
                read_block(rdram, ctx, p.table_word, p.table_rom, p.table_size);
                read_block(rdram, ctx, p.bank_word, p.bank_rom, p.bank_size);
            } else {
                GAME_CALL(800168F0);
            }
        }
        const uint16_t state = u16(rdram, kSetA.state);
        if (state != 0) {
            if (state & 1) register_pair(rdram, ctx, kA1);
            if (state & 2) register_pair(rdram, ctx, kA2);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x28));
    pop_frame(ctx, 48);
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, kSetA.state))));
}

// Stops set A's voice and frees its blocks.
GAME_FUNC(main_1050, 800168F0, 0xD8) {
    const uint16_t state = u16(rdram, kSetA.state);
    if (state == 0) return;
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, U32(ctx->r31));
    args(ctx, kStopCommand);
    GAME_CALL(800169C8);
    if (state & 1) {
        free_block(rdram, ctx, kSetATable1, true);
        free_block(rdram, ctx, kSetABank1, true);
    }
    if (state & 2) {
        free_block(rdram, ctx, kSetATable2, true);
        free_block(rdram, ctx, kSetABank2, true);
    }
    put16(rdram, kSetA.state, 0);
    ctx->r31 = S32(u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
}

// a0 command word for set A; v0 = the current number.
GAME_FUNC(main_1050, 800169C8, 0x18C) {
    const uint32_t w = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    command(rdram, ctx, kSpecA, w);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 32);
}

// Loads set B once (its allocations are not tested); v0 = state.
GAME_FUNC(main_1050, 80016B54, 0xD8) {
    if (s16(rdram, kSetB.state) == 0) {
        const uint32_t frame = push_frame(ctx, 32);
        put32(rdram, frame + 0x18, U32(ctx->r31));
        alloc(rdram, ctx, kB.table_word, kB.table_size);
        read_block(rdram, ctx, kB.table_word, kB.table_rom, kB.table_size);
        alloc(rdram, ctx, kB.bank_word, kB.bank_size);
        read_block(rdram, ctx, kB.bank_word, kB.bank_rom, kB.bank_size);
        register_pair(rdram, ctx, kB);
        put16(rdram, kSetB.state, 1);
        ctx->r31 = S32(u32(rdram, frame + 0x18));
        pop_frame(ctx, 32);
    }
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, kSetB.state))));
}

// Stops set B's voice and frees both blocks.
GAME_FUNC(main_1050, 80016C2C, 0x5C) {
    if (s16(rdram, kSetB.state) != 1) return;
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, U32(ctx->r31));
    args(ctx, kStopCommand);
    GAME_CALL(80016C88);
    free_block(rdram, ctx, kSetBTable, false);
    free_block(rdram, ctx, kSetBBank, false);
    put16(rdram, kSetB.state, 0);
    ctx->r31 = S32(u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
}

// a0 command word for set B; v0 = the current number.
GAME_FUNC(main_1050, 80016C88, 0x13C) {
    const uint32_t w = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 40);
    put32(rdram, frame + 0x20, U32(ctx->r31));
    command(rdram, ctx, kSpecB, w);
    ctx->r31 = S32(u32(rdram, frame + 0x20));
    pop_frame(ctx, 40);
}

// Loads both pairs of set C once; a failed allocation releases the set.
// v0 = state.
GAME_FUNC(main_1050, 80016DC4, 0x208) {
    if (s16(rdram, kSetC.state) == 0) {
        const uint32_t frame = push_frame(ctx, 56);
        put32(rdram, frame + 0x30, U32(ctx->r31));
        put16(rdram, kSetC.state, 1);
        const uint32_t t1 = alloc(rdram, ctx, kC1.table_word, kC1.table_size);
        const uint32_t b1 = alloc(rdram, ctx, kC1.bank_word, kC1.bank_size);
        const uint32_t t2 = alloc(rdram, ctx, kC2.table_word, kC2.table_size);
        const uint32_t b2 = alloc(rdram, ctx, kC2.bank_word, kC2.bank_size);
        if (t1 != 0 && b1 != 0 && t2 != 0 && b2 != 0) {
            read_block(rdram, ctx, kC1.table_word, kC1.table_rom, kC1.table_size);
            read_block(rdram, ctx, kC1.bank_word, kC1.bank_rom, kC1.bank_size);
            read_block(rdram, ctx, kC2.table_word, kC2.table_rom, kC2.table_size);
            read_block(rdram, ctx, kC2.bank_word, kC2.bank_rom, kC2.bank_size);
        } else {
            GAME_CALL(80016FCC);
        }
        if (s16(rdram, kSetC.state) != 0) {
            register_pair(rdram, ctx, kC1);
            register_pair(rdram, ctx, kC2);
        }
        ctx->r31 = S32(u32(rdram, frame + 0x30));
        pop_frame(ctx, 56);
    }
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, kSetC.state))));
}

// Stops set C's voice and frees its blocks.
GAME_FUNC(main_1050, 80016FCC, 0xB0) {
    if (s16(rdram, kSetC.state) == 0) return;
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, U32(ctx->r31));
    args(ctx, kStopCommand);
    GAME_CALL(8001707C);
    free_block(rdram, ctx, kSetCTable1, true);
    free_block(rdram, ctx, kSetCBank1, true);
    free_block(rdram, ctx, kSetCTable2, true);
    free_block(rdram, ctx, kSetCBank2, true);
    put16(rdram, kSetC.state, 0);
    ctx->r31 = S32(u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
}

// a0 command word for set C, numbers counted from 1 (0: status only); v0 =
// the current number.
GAME_FUNC(main_1050, 8001707C, 0x160) {
    uint32_t w = U32(ctx->r4);
    if (int16_t(w) >= 0) w -= 1;
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    command(rdram, ctx, kSpecC, w);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 32);
}

// a0 object slot, a1 selector: the set C command number of the slot's entry
// sound (64-130 from the high byte when the selector is non-zero, 1-62 from
// the low byte otherwise), 0 for none.
GAME_FUNC(main_1050, 80016478, 0x84) {
    const uint32_t slot = U32(ctx->r4) & 0xFFFF;
    const uint32_t selector = U32(ctx->r5) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x14, U32(ctx->r31));
    args(ctx, uint32_t(int32_t(s16(rdram, 0x8007F430 + 2 * slot))));
    GAME_CALL(80009E90);
    const uint32_t v = U32(ctx->r2) & 0xFFFF;
    uint32_t result = 0;
    if (selector != 0) {
        const uint32_t h = v >> 8;
        if (h >= 1 && h <= 67) result = h + 63;
    } else {
        const uint32_t l = v & 0xFF;
        if (l < 63) result = l;
    }
    ctx->r31 = S32(u32(rdram, frame + 0x14));
    pop_frame(ctx, 24);
    ctx->r2 = S32(result);
}
