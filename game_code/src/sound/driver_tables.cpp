// The sound driver's sound tables and banks. Both are stored with offsets
// from their own start and are relocated in place the first time the driver
// is given them; a flag in each record (and in each wave record, which
// several table entries may share) keeps a second preparation from adding
// the base again.
#include "sound_access.hpp"

GAME_DECL(80025974);
GAME_DECL(80025EA4);
GAME_DECL(80030400); // data cache, whole

using namespace game_code::sound;

// Prepares the sound table a0 with the sample ROM base a1 and makes it the
// current table when there is none; v0 = the current table before.
GAME_FUNC(main_1050, 80024208, 0x3C) {
    const uint32_t table = U32(ctx->r4);
    const uint32_t previous = u32(rdram, kCurrentTable);
    push_frame(ctx, 0x18);
    GAME_CALL(80025974);
    pop_frame(ctx, 0x18);
    if (u32(rdram, kCurrentTable) == 0) put32(rdram, kCurrentTable, table);
    ctx->r2 = S32(previous);
}

// The table a0, when prepared, is in force while bank sounds start;
// v0 = that word.
GAME_FUNC(main_1050, 80024244, 0x28) {
    const uint32_t table = U32(ctx->r4);
    if (table != 0 && s32(rdram, table + Table::kFlags) < 0) put32(rdram, kStartTable, table);
    ctx->r2 = S32(u32(rdram, kStartTable));
}

// The table a0, when prepared, becomes the current table.
GAME_FUNC(main_1050, 8002426C, 0x24) {
    const uint32_t table = U32(ctx->r4);
    if (table != 0 && s32(rdram, table + Table::kFlags) < 0) put32(rdram, kCurrentTable, table);
}

// v0 = the current sound table.
GAME_FUNC(main_1050, 80024290, 0xC) { ctx->r2 = S32(u32(rdram, kCurrentTable)); }

// Prepares the sound bank a0 once: its instrument map and every sound's
// stream word (zero ones included) become addresses, and a bank prepared
// while no default bank is set becomes the default. v0 = 1 when it was
// prepared already, else 0.
GAME_FUNC(main_1050, 800243D0, 0x84) {
    const uint32_t bank = U32(ctx->r4);
    if (u32(rdram, bank + Bank::kFlags) & 1) {
        ctx->r2 = 1;
        return;
    }
    if (u32(rdram, kDefaultBank) == 0) put32(rdram, kDefaultBank, bank);
    put32(rdram, bank + Bank::kFlags, 1);
    put32(rdram, bank + Bank::kTable, 0);
    put32(rdram, bank + Bank::kInstruments, u32(rdram, bank + Bank::kInstruments) + bank);
    const int32_t sounds = s32(rdram, bank + Bank::kCount);
    for (int32_t n = 0; n < sounds; ++n) {
        const uint32_t at = bank + Bank::kSounds + 8 * uint32_t(n);
        put32(rdram, at, u32(rdram, at) + bank);
    }
    ctx->r2 = 0;
}

// Prepares the sound table a0 once, with the sample ROM base a1: its arrays
// and wave records become addresses, each pitch word becomes the entry's
// pitch offset in semitones (fine tune / the divisor at 0x8004AD28 plus the
// base note's distance from 48), and each wave record is relocated once.
GAME_FUNC(main_1050, 80025974, 0x198) {
    const uint32_t t = U32(ctx->r4), rom = U32(ctx->r5);
    if (s32(rdram, t + Table::kFlags) < 0) return;
    put32(rdram, t + Table::kFlags, u32(rdram, t + Table::kFlags) | 0x80000000u);
    push_frame(ctx, 0x20);
    args(ctx, t + Table::kBaseNotes, t, 3);
    GAME_CALL(80025EA4);
    const int32_t count = s32(rdram, t + Table::kCount);
    const uint32_t waves = u32(rdram, t + Table::kWaves);
    args(ctx, waves, t, uint32_t(count));
    GAME_CALL(80025EA4);

    const uint32_t notes = u32(rdram, t + Table::kBaseNotes), pitches = u32(rdram, t + Table::kPitches);
    const double divisor = f64(rdram, kFineTuneDivisor);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t pitch_at = pitches + 4 * uint32_t(i);
        const float fine = float(double(s8(rdram, pitch_at)) / divisor);
        const float base = float(int8_t(uint8_t(u8(rdram, notes + uint32_t(i)) - 48)));
        putf(rdram, pitch_at, fine + base);

        const uint32_t w = u32(rdram, waves + 4 * uint32_t(i));
        if (u8(rdram, w + Wave::kPrepared) != 0) continue;
        const uint32_t sample = u32(rdram, w + Wave::kSample);
        if (sample < kUnrelocatedSamples) put32(rdram, w + Wave::kSample, sample + rom);
        put8(rdram, w + Wave::kPrepared, 1);
        if (const uint32_t loop = u32(rdram, w + Wave::kLoop)) put32(rdram, w + Wave::kLoop, loop + t);
        if (u8(rdram, w + Wave::kKind) == 0) put32(rdram, w + Wave::kBook, u32(rdram, w + Wave::kBook) + t);
    }
    GAME_CALL(80030400);
    pop_frame(ctx, 0x20);
}

// Adds a1 to every non-zero word of the a2 words at a0.
GAME_FUNC(main_1050, 80025EA4, 0x38) {
    const uint32_t words = U32(ctx->r4), base = U32(ctx->r5);
    const int32_t count = int32_t(U32(ctx->r6));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = words + 4 * uint32_t(i);
        if (const uint32_t w = u32(rdram, at)) put32(rdram, at, w + base);
    }
}
