// The sound front end: the start-up that reads the five sound data blocks
// from the cartridge and starts the driver, and the small wrappers through
// which the game plays effects and music and sets volumes.
#include "sound_access.hpp"

GAME_DECL(80000654); // the frame scheduler's address
GAME_DECL(80000660); // ROM read
GAME_DECL(80000898); // heap allocate
GAME_DECL(80023690); // sound driver
GAME_DECL(80023918);
GAME_DECL(80023944);
GAME_DECL(80023BC4);
GAME_DECL(80023C44);
GAME_DECL(80023EA8);
GAME_DECL(80023F5C);
GAME_DECL(80023FB4);
GAME_DECL(80024208);
GAME_DECL(800243D0);
GAME_DECL(80024468);
GAME_DECL(80024480);
GAME_DECL(800263F4);
GAME_DECL(80003A64);
GAME_DECL(80003BD4);

using namespace game_code::sound;

namespace {

struct Block {
    uint32_t word, size, rom;
};
// In the order they are read.
constexpr Block kBlocks[] = {
    {front::kDriverData, 0x2190, 0x1365654}, {front::kFirstTable, 0x4EF0, 0x147A704},
    {front::kDriverBank, 0x1C90, 0x1478A74}, {front::kSecondTable, 0x4930, 0x305DEC4},
    {front::kMusicBank, 0xC00, 0x37171B4},
};
constexpr uint32_t kFirstTableSamples = 0x147F5F4;
constexpr uint32_t kSecondTableSamples = 0x1599CB4;

uint32_t s16_word(uint64_t r) { return uint32_t(int32_t(int16_t(U32(r)))); }

// The driver's bank start with the stack word at sp+16 of the callee.
uint32_t start_with(uint8_t* rdram, zarnet_context* ctx, uint32_t n, uint32_t volume, uint32_t pan, uint32_t restart,
                    uint32_t priority) {
    const uint32_t frame = push_frame(ctx, 0x20);
    put32(rdram, frame + 16, priority);
    args(ctx, n, volume, pan, restart);
    GAME_CALL(80023C44);
    pop_frame(ctx, 0x20);
    return U32(ctx->r2);
}

void fade_music_now(uint8_t* rdram, zarnet_context* ctx) {
    if (u32(rdram, front::kMusicHandle) == 0) return;
    args(ctx, u32(rdram, front::kMusicHandle), 0);
    GAME_CALL(80023EA8);
}

} // namespace

// Start-up: reads the sound data, starts the driver and prepares both sound
// tables and their banks.
GAME_FUNC(main_1050, 80003720, 0x224) {
    const uint32_t frame = push_frame(ctx, 0x68);
    for (const Block& b : kBlocks) {
        args(ctx, b.size);
        GAME_CALL(80000898);
        const uint32_t block = U32(ctx->r2);
        put32(rdram, b.word, block);
        args(ctx, b.rom, block, b.size);
        GAME_CALL(80000660);
    }
    // The record lives in this frame; +0x24 (queue entries: 0 gives the
    // smallest queue) and +0x40 (the alternate cartridge handle) are written
    // 0 so that no stale stack word can become a handle the DMA path uses.
    const uint32_t record = frame + 0x18;
    GAME_CALL(80000654);
    put32(rdram, record + 0x00, 0);
    put32(rdram, record + Config::kVoices, 24);
    put32(rdram, record + Config::kScheduler, U32(ctx->r2));
    put32(rdram, record + 0x0C, 80);
    put32(rdram, record + Config::kHeapBase, 0x800B62F0);
    put32(rdram, record + Config::kHeapBytes, 0x30800);
    put32(rdram, record + Config::kTable, u32(rdram, front::kDriverData));
    put32(rdram, record + Config::kSampleRom, 0x13677E4);
    put32(rdram, record + Config::kBank, u32(rdram, front::kDriverBank));
    put32(rdram, record + Config::kQueueEntries, 0);
    put32(rdram, record + 0x28, 256);
    put32(rdram, record + 0x2C, 28800);
    put32(rdram, record + 0x30, 2048);
    put32(rdram, record + 0x34, 1);
    put32(rdram, record + 0x38, 256);
    put32(rdram, record + 0x3C, 384);
    put32(rdram, record + Config::kAltHandle, 0);
    args(ctx, record);
    GAME_CALL(80023690);

    args(ctx, 0x7F);
    GAME_CALL(80003BD4);
    args(ctx, 1, 0x63FF);
    GAME_CALL(80023918);

    const uint32_t first = u32(rdram, front::kFirstTable), second = u32(rdram, front::kSecondTable);
    const uint32_t music = u32(rdram, front::kMusicBank);
    args(ctx, first, kFirstTableSamples);
    GAME_CALL(80024208);
    args(ctx, u32(rdram, front::kDriverBank), first);
    GAME_CALL(80024480);
    args(ctx, music);
    GAME_CALL(800243D0);
    args(ctx, second, kSecondTableSamples);
    GAME_CALL(80024208);
    args(ctx, music, second);
    GAME_CALL(80024480);
    pop_frame(ctx, 0x68);
}

// Plays sound effect a0.
GAME_FUNC(main_1050, 80003944, 0x20) {
    args(ctx, U32(ctx->r4) & 0xFFFF);
    GAME_TAIL_CALL(80023BC4);
}

// Plays sound a0 with volume, pan, restart flag and the stack word's
// priority, each a signed 16-bit value.
GAME_FUNC(main_1050, 80003964, 0x70) {
    const uint32_t priority = uint32_t(int32_t(int16_t(u32(rdram, sp(ctx) + 16))));
    push_frame(ctx, 0x20);
    start_with(rdram, ctx, s16_word(ctx->r4), s16_word(ctx->r5), s16_word(ctx->r6), s16_word(ctx->r7), priority);
    pop_frame(ctx, 0x20);
}

// Mono output when the low half of a0 is 0.
GAME_FUNC(main_1050, 800039D4, 0x20) {
    args(ctx, (U32(ctx->r4) & 0xFFFF) == 0 ? 1 : 0);
    GAME_TAIL_CALL(800263F4);
}

// v0 = 1 while some voice plays the sound a0.
GAME_FUNC(main_1050, 800039F4, 0x20) {
    push_frame(ctx, 0x18);
    GAME_CALL(80023F5C);
    pop_frame(ctx, 0x18);
    ctx->r2 = U32(ctx->r2) != 0 ? 1 : 0;
}

// Starts music a0 in place of the current one; a0 = 0 only asks for the
// current handle. v0 = the handle.
GAME_FUNC(main_1050, 80003A14, 0x50) {
    const uint32_t music = U32(ctx->r4);
    if (music == 0) {
        ctx->r2 = S32(u32(rdram, front::kMusicHandle));
        return;
    }
    push_frame(ctx, 0x18);
    args(ctx, 0);
    GAME_CALL(80003A64);
    args(ctx, music);
    GAME_CALL(80023944);
    pop_frame(ctx, 0x18);
    put32(rdram, front::kMusicHandle, U32(ctx->r2));
    put32(rdram, front::kMusicVolume, 128);
}

// Fades the current music over a0 updates; the handle stays.
GAME_FUNC(main_1050, 80003A64, 0x30) {
    const uint32_t handle = u32(rdram, front::kMusicHandle);
    if (handle == 0) return;
    args(ctx, handle, U32(ctx->r4) & 0xFFFF);
    GAME_TAIL_CALL(80023EA8);
}

// Music from the music bank through the plain effect start.
GAME_FUNC(main_1050, 80003A94, 0x54) {
    const uint32_t n = U32(ctx->r4);
    push_frame(ctx, 0x18);
    fade_music_now(rdram, ctx);
    args(ctx, u32(rdram, front::kMusicBank));
    GAME_CALL(80024468);
    args(ctx, n & 0xFFFF);
    GAME_CALL(80023BC4);
    pop_frame(ctx, 0x18);
    put32(rdram, front::kMusicHandle, U32(ctx->r2));
}

// Music from the music bank with volume a1, pan a2, restart flag a3 and the
// stack word's priority; a1 becomes the current volume.
GAME_FUNC(main_1050, 80003AE8, 0xB4) {
    const uint32_t n = s16_word(ctx->r4), volume = s16_word(ctx->r5), pan = s16_word(ctx->r6);
    const uint32_t restart = s16_word(ctx->r7);
    const uint32_t priority = uint32_t(int32_t(int16_t(u32(rdram, sp(ctx) + 16))));
    push_frame(ctx, 0x28);
    fade_music_now(rdram, ctx);
    args(ctx, u32(rdram, front::kMusicBank));
    GAME_CALL(80024468);
    const uint32_t handle = start_with(rdram, ctx, n, volume, pan, restart, priority);
    pop_frame(ctx, 0x28);
    put32(rdram, front::kMusicHandle, handle);
    put32(rdram, front::kMusicVolume, volume);
    ctx->r2 = S32(handle);
}

// v0 = 1 while the current music plays; once it has ended the handle is
// cleared.
GAME_FUNC(main_1050, 80003B9C, 0x38) {
    push_frame(ctx, 0x18);
    args(ctx, u32(rdram, front::kMusicHandle));
    GAME_CALL(80023F5C);
    pop_frame(ctx, 0x18);
    if (U32(ctx->r2) != 0) {
        ctx->r2 = 1;
        return;
    }
    put32(rdram, front::kMusicHandle, 0);
    ctx->r2 = 0;
}

// Class-2 volume from level a0: 0 silences, 1-0x7F give level * 256 + 255,
// 0x80 and up change nothing.
GAME_FUNC(main_1050, 80003BD4, 0x4C) {
    const int8_t level = int8_t(U32(ctx->r4));
    if (level < 0) return;
    const uint32_t volume = level == 0 ? 0 : uint32_t(level) * 256 + 255;
    put16(rdram, front::kClassTwoVolume, uint16_t(volume));
    args(ctx, 2, volume);
    GAME_TAIL_CALL(80023918);
}

// v0 = the level last given to the class-2 volume.
GAME_FUNC(main_1050, 80003C20, 0x14) { ctx->r2 = S32(uint32_t(int32_t(s8(rdram, front::kClassTwoVolume)))); }

// Music volume a0, clamped to 0-256; the driver hears only changes.
GAME_FUNC(main_1050, 80003C34, 0x64) {
    int32_t volume = int16_t(U32(ctx->r4));
    volume = volume < 0 ? 0 : volume > 256 ? 256 : volume;
    if (uint32_t(volume) == u32(rdram, front::kMusicVolume)) return;
    put32(rdram, front::kMusicVolume, uint32_t(volume));
    args(ctx, u32(rdram, front::kMusicHandle), uint32_t(volume));
    GAME_TAIL_CALL(80023FB4);
}

GAME_FUNC(main_1050, 80003C98, 0x8) {}
