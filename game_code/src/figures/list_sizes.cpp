// The figure selector list sizes: one getter per selection list of a figure
// descriptor, answering how many choices that list offers. The figure builder
// rejects selectors past them and the front end's list-size dispatcher sizes
// its on-screen lists with them. Most counts are fixed; three depend on a part
// record from cartridge data.
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;

namespace {

// Word pointers to part records, indexed by a selector byte.
constexpr uint32_t kPartRecords = 0x80044160;
constexpr uint32_t kAltPartRecords = 0x80046008;
// Halfword ids of a part record; either one nonzero collapses a list to one entry.
constexpr uint32_t kFirstId = 2, kSecondId = 4;

// The selector as the getters take it: its low byte, sign-extended and scaled
// to a word index. A byte of 0x80 or more reaches before the table.
uint32_t word_index(gpr reg) { return uint32_t(int32_t(int8_t(U32(reg) & 0xFF))) * 4; }

void answer(zarnet_context* ctx, int32_t count) { ctx->r2 = count; }

} // namespace

GAME_FUNC(main_1050, 8001C230, 0x8) { answer(ctx, 4); }
GAME_FUNC(main_1050, 8001C238, 0x8) { answer(ctx, 8); }
GAME_FUNC(main_1050, 8001C240, 0x8) { answer(ctx, 9); }
GAME_FUNC(main_1050, 8001C248, 0x8) { answer(ctx, 121); }

// a1 selector: 52 entries, or 1 when the selected part record holds an id.
// a0 is left holding the record, a1 the scaled index, v1 the last id read.
GAME_FUNC(main_1050, 8001C250, 0x34) {
    ctx->r5 = S32(word_index(ctx->r5));
    const uint32_t record = u32(rdram, kPartRecords + U32(ctx->r5));
    ctx->r4 = S32(record);
    ctx->r3 = s16(rdram, record + kSecondId);
    ctx->r2 = 1;
    if (ctx->r3 != 0) return;
    ctx->r3 = s16(rdram, record + kFirstId);
    if (ctx->r3 != 0) return;
    ctx->r2 = 52;
}

// a0 another selector, a1 selector: 1 when the selected part record holds an
// id, else 32 when a0's low byte is 0 and 29 otherwise. a1 is left holding
// the record.
GAME_FUNC(main_1050, 8001C284, 0x44) {
    const uint32_t record = u32(rdram, kPartRecords + word_index(ctx->r5));
    ctx->r5 = S32(record);
    ctx->r3 = s16(rdram, record + kSecondId);
    if (ctx->r3 == 0) ctx->r3 = s16(rdram, record + kFirstId);
    if (ctx->r3 != 0) {
        ctx->r2 = 1;
        return;
    }
    ctx->r3 = S32(U32(ctx->r4) << 24);
    ctx->r2 = ctx->r3 == 0 ? 32 : 29;
}

GAME_FUNC(main_1050, 8001C2C8, 0x8) { answer(ctx, 8); }
GAME_FUNC(main_1050, 8001C2D0, 0x8) { answer(ctx, 4); }
GAME_FUNC(main_1050, 8001C2D8, 0x8) { answer(ctx, 14); }
GAME_FUNC(main_1050, 8001C2E0, 0x8) { answer(ctx, 16); }
GAME_FUNC(main_1050, 8001C2E8, 0x8) { answer(ctx, 52); }
GAME_FUNC(main_1050, 8001C2F0, 0x8) { answer(ctx, 16); }
GAME_FUNC(main_1050, 8001C2F8, 0x8) { answer(ctx, 5); }
GAME_FUNC(main_1050, 8001C300, 0x8) { answer(ctx, 110); }
GAME_FUNC(main_1050, 8001C308, 0x8) { answer(ctx, 16); }

// a2 selector: 110 entries, or 1 when the selected record's second id is set
// (the first is never looked at). a2 is left holding the scaled index.
GAME_FUNC(main_1050, 8001C310, 0x2C) {
    ctx->r6 = S32(word_index(ctx->r6));
    const uint32_t record = u32(rdram, kAltPartRecords + U32(ctx->r6));
    ctx->r3 = s16(rdram, record + kSecondId);
    ctx->r2 = ctx->r3 == 0 ? 110 : 1;
}

GAME_FUNC(main_1050, 8001C33C, 0x8) { answer(ctx, 32); }
GAME_FUNC(main_1050, 8001C344, 0x8) { answer(ctx, 32); }
GAME_FUNC(main_1050, 8001C34C, 0x8) { answer(ctx, 32); }
GAME_FUNC(main_1050, 8001C354, 0x8) { answer(ctx, 3); }
GAME_FUNC(main_1050, 8001C35C, 0x8) { answer(ctx, 22); }
GAME_FUNC(main_1050, 8001C364, 0x8) { answer(ctx, 4); }
GAME_FUNC(main_1050, 8001C36C, 0x8) { answer(ctx, 5); }
GAME_FUNC(main_1050, 8001C374, 0x8) { answer(ctx, 12); }
