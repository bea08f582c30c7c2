// The ribbon effect's view test, engine object registration and work block
// set-up with the claim of a buffer range from the sound driver's buffer
// table (hack_match), one function per branch target. s7 holds the work
// block throughout.
#include "game_code/game_functions.h"
#include "game_code/ribbon.hpp"
#include "guest.hpp"
#include "ribbon_access.hpp"

using namespace game_code::guest;
using namespace game_code::ribbon;

GAME_DECL(801BC2E0);

GAME_DECL(801BBAAC);
GAME_DECL(801BBAB4);
GAME_DECL(801BBAB8);
GAME_DECL(801BBAC4);
GAME_DECL(801BBACC);
GAME_DECL(801BBAD0);
GAME_DECL(801BBADC);
GAME_DECL(801BBAE0);
GAME_DECL(801BBAE8);
GAME_DECL(801BBB64);
GAME_DECL(801BBBE8);
GAME_DECL(801BBC08);
GAME_DECL(801BBC50);
GAME_DECL(801BBC98);
GAME_DECL(801BBCC0);
GAME_DECL(801BBCC8);
GAME_DECL(801BBCE0);
GAME_DECL(801BBCE8);
GAME_DECL(801BBCF0);
GAME_DECL(801BBCF4);

namespace {

constexpr uint32_t kInView = 0x9601;

} // namespace

// ---- the view test -------------------------------------------------------------------------
//
// Is the point (s0, s1, s2) in view of the main segment's matrix, taken
// element by element as fixed point with 8 fraction bits? Columns 0, 1 and 3
// give x', y' and w' (t3, t4, t5); in view when w' >= 0x9601 and |x'|, |y'|
// < w'. v0 = 1 or 0; the test leaves through the return address it keeps in
// s8, and the column routine func_801BBAE8 through the one it keeps in t6.

GAME_FUNC(hack_match, 801BBA5C, 0x50) {
    ctx->r30 = ctx->r31;
    ctx->r6 = 0;
    ctx->r31 = S32(0x801BBAACu);
    GAME_TAIL_CALL(801BBAE8);
}

GAME_FUNC(hack_match, 801BBAAC, 0x8) {
    ctx->r11 = ctx->r2;
    ctx->r6 = 4;
    ctx->r31 = S32(0x801BBAB4u);
    GAME_TAIL_CALL(801BBAE8);
}

GAME_FUNC(hack_match, 801BBAB4, 0x4) {
    ctx->r12 = ctx->r2;
    GAME_TAIL_CALL(801BBAB8);
}

GAME_FUNC(hack_match, 801BBAB8, 0xC) {
    ctx->r6 = 12;
    ctx->r31 = S32(0x801BBAC4u);
    GAME_TAIL_CALL(801BBAE8);
}

GAME_FUNC(hack_match, 801BBAC4, 0x8) {
    ctx->r13 = ctx->r2;
    ctx->r2 = 0;
    if (sr(ctx->r13) < int32_t(kInView)) GAME_TAIL_CALL(801BBAE0);
    GAME_TAIL_CALL(801BBACC);
}

GAME_FUNC(hack_match, 801BBACC, 0x4) {
    ctx->r3 = S32(magnitude(sr(ctx->r11)));
    GAME_TAIL_CALL(801BBAD0);
}

GAME_FUNC(hack_match, 801BBAD0, 0xC) {
    ctx->r2 = 0;
    if (sr(ctx->r3) >= sr(ctx->r13)) GAME_TAIL_CALL(801BBAE0);
    ctx->r3 = S32(magnitude(sr(ctx->r12)));
    GAME_TAIL_CALL(801BBADC);
}

GAME_FUNC(hack_match, 801BBADC, 0x4) {
    ctx->r2 = sr(ctx->r3) < sr(ctx->r13) ? 1 : 0;
    GAME_TAIL_CALL(801BBAE0);
}

GAME_FUNC(hack_match, 801BBAE0, 0x8) { GAME_TAIL_LOOKUP(U32(ctx->r30)); }

// v0 = column a2 (byte offset in a row) of the matrix times (s0, s1, s2, 1).
GAME_FUNC(hack_match, 801BBAE8, 0x60) {
    ctx->r14 = ctx->r31;
    const uint32_t column = kMatrix + U32(ctx->r6);
    const int32_t p[4] = {sr(ctx->r16), sr(ctx->r17), sr(ctx->r18), 1};
    ctx->r7 = 0;
    for (uint32_t row = 0; row < 4; ++row) {
        ctx->r4 = S32(u32(rdram, column + 16 * row));
        ctx->r5 = 8;
        GAME_CALL(801BC2E0);
        ctx->r7 = S32(U32(ctx->r7) + U32(ctx->r2) * uint32_t(p[row]));
    }
    ctx->r2 = ctx->r7;
    GAME_TAIL_LOOKUP(U32(ctx->r14));
}

// ---- engine object registration ------------------------------------------------------------

// Registers the engine object a0 in the main segment's node table: cleared,
// drawn as its own object with the block's transform and the empty list.
// v0 = the new node count.
GAME_FUNC(hack_match, 801BBB48, 0x1C) {
    const uint32_t object = U32(ctx->r4);
    for (uint32_t i = 0; i < kObjectSize; i += 4) put32(rdram, object + i, 0);
    GAME_TAIL_CALL(801BBB64);
}

GAME_FUNC(hack_match, 801BBB64, 0x38) {
    const uint32_t object = U32(ctx->r4);
    put32(rdram, object, 1);
    put32(rdram, object + 4, o(ctx) + kTransform);
    put32(rdram, object + 0x34, o(ctx) + kEmptyList);
    const uint16_t n = u16(rdram, kNodeCount);
    put32(rdram, kNodeTable + 4 * uint32_t(n), object);
    put16(rdram, kNodeCount, uint16_t(n + 1));
    ctx->r2 = S32(uint32_t(n) + 1);
}

// ---- the work block's set-up ---------------------------------------------------------------

namespace {

// The sound driver's buffer table: 20-byte entries, link +4, tag +0xC,
// buffer address +0x10; a chain of entries from kChainHead. The claim takes
// the range of entries 96-255.
constexpr uint32_t kBufferTable = 0x8008DF28, kBufferEntries = 0x8008DF34, kChainHead = 0x8008DF20;
constexpr uint32_t kEntrySize = 20, kLink = 4, kTag = 0xC, kAddress = 0x10;
constexpr uint32_t kFirstEntry = 96, kLastEntry = 255, kMaxChain = 300;

} // namespace

// Marker, seed from the frame word, no ribbons, nothing launched; t0 = 0,
// where the hidden bytes' clearing starts.
GAME_FUNC(hack_match, 801BBB9C, 0x4C) {
    const uint32_t block = o(ctx);
    put32(rdram, block + kMarker, kMarkerWord);
    put32(rdram, block + kSeed, u32(rdram, kFrameWord));
    for (uint32_t at : {kToggle, kCount, kLaunched, kCombined, kLaunches}) put32(rdram, block + at, 0);
    ctx->r8 = 0;
    GAME_TAIL_CALL(801BBBE8);
}

// The hidden bytes from offset t0 on.
GAME_FUNC(hack_match, 801BBBE8, 0x20) {
    for (uint32_t i = U32(ctx->r8); i < 40; i += 4) put32(rdram, o(ctx) + kHidden + i, 0);
    GAME_TAIL_CALL(801BBC08);
}

// The transform block with its identity matrix.
GAME_FUNC(hack_match, 801BBC08, 0x48) {
    const uint32_t t = o(ctx) + kTransform;
    for (uint32_t i = 0; i < 224; i += 4) put32(rdram, t + i, 0);
    put32(rdram, t + 0x18, 0x04000000);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, t + 0x5C + 0x14 * i, 0x3F800000);
    GAME_TAIL_CALL(801BBC50);
}

// The set-up and empty lists, no buffer yet; v1 = the sound driver's table,
// which must exist and hold 384 entries.
GAME_FUNC(hack_match, 801BBC50, 0x48) {
    const uint32_t block = o(ctx);
    for (uint32_t i = 0; i < 48; i += 4) put32(rdram, block + kSetUpList + i, u32(rdram, block + kSetUpTemplate + i));
    put32(rdram, block + kEmptyList, 0xDF000000);
    put32(rdram, block + kEmptyList + 4, 0);
    put32(rdram, block + kBuffer, 0);
    const uint32_t table = u32(rdram, kBufferTable);
    ctx->r3 = S32(table);
    if (table == 0 || u32(rdram, kBufferEntries) != 384) GAME_TAIL_CALL(801BBCF4);
    GAME_TAIL_CALL(801BBC98);
}

// t0 = entry 96 of table v1; entries 96 and 255 must delimit the buffer
// size, and entry 255 must end its chain.
GAME_FUNC(hack_match, 801BBC98, 0x28) {
    const uint32_t first = U32(ctx->r3) + kEntrySize * kFirstEntry, last = U32(ctx->r3) + kEntrySize * kLastEntry;
    ctx->r8 = S32(first);
    if (u32(rdram, last + kAddress) - u32(rdram, first + kAddress) != kBufferSize) GAME_TAIL_CALL(801BBCF4);
    if (u32(rdram, last + kLink) != 0) GAME_TAIL_CALL(801BBCF4);
    GAME_TAIL_CALL(801BBCC0);
}

// A range claimed before carries the marker.
GAME_FUNC(hack_match, 801BBCC0, 0x8) {
    if (u32(rdram, U32(ctx->r8) + kTag) == kMarkerWord) GAME_TAIL_CALL(801BBCE8);
    GAME_TAIL_CALL(801BBCC8);
}

// Entry 95 must link to entry 96 (t0); the walk of the chain starts at its
// head (t1) with t2 = 0 entries walked.
GAME_FUNC(hack_match, 801BBCC8, 0x18) {
    if (u32(rdram, U32(ctx->r8) - kEntrySize + kLink) != U32(ctx->r8)) GAME_TAIL_CALL(801BBCF4);
    ctx->r9 = S32(u32(rdram, kChainHead));
    ctx->r10 = 0;
    GAME_TAIL_CALL(801BBCE0);
}

// One chain entry t1: the chain must end below entry 96 within 300
// entries. An empty chain has nothing to walk; the range stays unclaimed.
GAME_FUNC(hack_match, 801BBCE0, 0x8) {
    const uint32_t entry = U32(ctx->r9);
    if (entry == 0 || entry >= U32(ctx->r8) || U32(ctx->r10) >= kMaxChain) GAME_TAIL_CALL(801BBCF4);
    const uint32_t next = u32(rdram, entry + kLink);
    ctx->r2 = S32(next);
    if (next == 0) GAME_TAIL_CALL(801BBCF0);
    ctx->r9 = S32(next);
    ctx->r10 = S32(U32(ctx->r10) + 1);
    GAME_TAIL_CALL(801BBCE0);
}

// The buffer word from entry t0.
GAME_FUNC(hack_match, 801BBCE8, 0x8) {
    put32(rdram, o(ctx) + kBuffer, u32(rdram, U32(ctx->r8) + kAddress));
    GAME_TAIL_CALL(801BBCF4);
}

// The claim: entries 96-255 cut off the chain and marked.
GAME_FUNC(hack_match, 801BBCF0, 0x4) {
    put32(rdram, U32(ctx->r8) - kEntrySize + kLink, 0);
    put32(rdram, U32(ctx->r8) + kTag, kMarkerWord);
    GAME_TAIL_CALL(801BBCE8);
}

GAME_FUNC(hack_match, 801BBCF4, 0x8) {}
