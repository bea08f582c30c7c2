// The planner's candidate lists and entry properties, set up per wrestler
// before the match: six short lists of entry numbers from the overlay's
// source tables filtered by the wrestler's parameter block, the check of its
// entry number and its entry property bits. Also the list splitter that the
// list picks use, the picks of lists 4 and 5 and their position test.
#include "planner_access.hpp"

using namespace game_code::planner;

namespace {

constexpr int kPropertyIndexes = 27;

uint32_t parameters_of(const uint8_t* rdram, int32_t i) { return u32(rdram, record_of(i) + W::kParamRow); }

// The capacity of the candidate list at `list` (any wrestler's), or -1 for
// an address that holds none.
int capacity_at(uint32_t list) {
    for (const CandidateList& l : kCandidateLists) {
        for (int32_t i = 0; i < kWrestlers; ++i) {
            if (list == l.entries + l.stride * uint32_t(i)) return l.capacity;
        }
    }
    return -1;
}

// Property index of an entry number; -1 for numbers without one.
int property_index(int32_t e, bool b) {
    switch (e) {
    case 5: case 10: case 15: case 20: return 0;
    case 25: case 30: case 35: case 40: case 45: case 50: case 55: case 60: case 65: return b ? 0 : 1;
    case 70: case 71: case 72: return b ? 3 : 2;
    case 73: case 74: case 75: case 76: return 4;
    case 77: case 78: case 79: case 80: return 5;
    case 81: case 82: case 83: return 6;
    case 86: case 94: return 7;
    case 90: case 98: return 8;
    case 102: return 9;
    case 108: case 113: return 10;
    case 118: case 123: return 11;
    case 128: case 129: return 12;
    case 130: case 132: return 13;
    case 134: case 136: return 14;
    case 138: case 139: return 15;
    case 186: case 188: case 190: return 16;
    case 192: case 194: case 196: case 198: return 17;
    case 104: return 18;
    case 105: return 19;
    case 200: case 202: return 20;
    case 205: return 21;
    case 256: return 22;
    case 257: return 23;
    case 278: return 24;
    case 273: return 25;
    case 275: return 26;
    default: return -1;
    }
}

int32_t position_test(uint8_t* rdram, zarnet_context* ctx, int32_t mode) {
    args(ctx, uint32_t(mode));
    GAME_CALL(80105950);
    return int32_t(U32(ctx->r2));
}

// A pick from list 4 or 5 of wrestler i, only while the opponent's +0x5C
// bit 5 is set.
void pick(uint8_t* rdram, zarnet_context* ctx, int list, int32_t per_mille, EntryAct act) {
    Frame frame(ctx, 56);
    const int32_t i = int32_t(arg_of(ctx, 0));
    ctx->r2 = 0;
    if (!(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x20)) return;
    const bool acted = pick_member(rdram, ctx, list, i, frame.at(0x18), frame.at(0x28), per_mille, act);
    ctx->r2 = acted ? 1 : 0;
}

// What both picks do with entry numbers 265, 266 and 268.
bool act_common(uint8_t* rdram, zarnet_context* ctx, int32_t entry) {
    switch (entry) {
    case 265: return position_test(rdram, ctx, 1) != 0;
    case 266: return position_test(rdram, ctx, 0) != 0;
    case 268: switch_to(rdram, ctx, 46); return true;
    default: return false;
    }
}
bool act_corner(uint8_t* rdram, zarnet_context* ctx, int32_t entry, int32_t corner_entry) {
    if (entry == corner_entry) {
        GAME_CALL(80105338);
        return U32(ctx->r2) != 0;
    }
    return act_common(rdram, ctx, entry);
}

} // namespace

// ---- set-up ---------------------------------------------------------------------------------

// Builds the six candidate lists of wrestler a0 and writes their counts.
GAME_FUNC(ovl_d, 8010A560, 0x148) {
    Frame frame(ctx, 32);
    const int32_t i = int32_t(arg_of(ctx, 0));
    for (int list = 0; list < kLists; ++list) {
        const CandidateList& l = kCandidateLists[list];
        args(ctx, uint32_t(i), uint32_t(l.capacity), list_of(list, i), l.source);
        GAME_CALL(8010A6A8);
        put16(rdram, count_of(list, i), uint16_t(U32(ctx->r2)));
    }
}

// Appends to the list at a2, for wrestler a0, the entry number of each of the
// a1 source rows at a3 whose mask is 0 or meets the parameter word +0x34,
// flagged as in the wrestler's entry group; v0 = the count, and a list left
// empty starts with -1.
GAME_FUNC(ovl_d, 8010A6A8, 0x108) {
    const int32_t i = int32_t(arg_of(ctx, 0)), rows = int32_t(arg_of(ctx, 1));
    const uint32_t list = arg_of(ctx, 2), source = arg_of(ctx, 3);
    const uint32_t permissions = u32(rdram, parameters_of(rdram, i) + Param::kPermissions);
    const uint32_t group = kMoveTables + kMoveTableSize * uint32_t(i);
    int32_t n = 0;
    for (int32_t k = 0; k < rows; ++k) {
        const uint32_t row = source + 8 * uint32_t(k);
        const uint32_t mask = u32(rdram, row);
        if (mask != 0 && !(mask & permissions)) continue;
        const int32_t entry = s32(rdram, row + 4);
        const uint32_t at = list + 4 * uint32_t(n);
        put16(rdram, at, uint16_t(entry));
        put8(rdram, at + 2, entry_flagged(rdram, group, int16_t(entry)) ? 1 : 0);
        ++n;
    }
    if (n == 0) put16(rdram, list, 0xFFFF);
    ctx->r2 = S32(uint32_t(n));
}

// Clears wrestler a0's entry number when the first check row that lists it
// finds none of its mask bits in the parameter block (halfword +0x38 for
// selector 1, else word +0x34).
GAME_FUNC(ovl_d, 8010A7B0, 0xB8) {
    const int32_t i = int32_t(arg_of(ctx, 0));
    const uint32_t word = kEntryNumbers + 4 * uint32_t(i);
    const int32_t e = s32(rdram, word);
    for (int k = 0; k < Tables::kEntryCheckRows; ++k) {
        const uint32_t row = Tables::kEntryChecks + 12 * uint32_t(k);
        if (s32(rdram, row) != e) continue;
        const uint32_t mask = u32(rdram, row + 4), block = parameters_of(rdram, i);
        const uint32_t bits = s32(rdram, row + 8) == 1 ? u16(rdram, block + Param::kExtraBits)
                                                       : u32(rdram, block + Param::kPermissions);
        if ((mask & bits) == 0) put32(rdram, word, 0);
        return;
    }
}

// Writes wrestler a0's entry property bits from its entry number (0 for a
// number without properties).
GAME_FUNC(ovl_d, 8010A868, 0x1D0) {
    const int32_t i = int32_t(arg_of(ctx, 0));
    const bool b = (u32(rdram, parameters_of(rdram, i) + Param::kOptions) & 0x4) != 0;
    const int k = property_index(s32(rdram, kEntryNumbers + 4 * uint32_t(i)), b);
    static_assert(kPropertyIndexes == 27);
    put16(rdram, context_of(i) + C::kProperties, k < 0 ? 0 : u16(rdram, Tables::kProperties + 2 * uint32_t(k)));
}

// ---- list picks ----------------------------------------------------------------------------------

// Splits the a0 entries of the list at a3 into the word arrays at a1
// (flagged) and a2 (the rest); v0 = the flagged count. A count beyond the
// list's capacity is cut to it, so the arrays of the caller's frame hold.
GAME_FUNC(ovl_d, 8010A504, 0x5C) {
    static bool said = false;
    int32_t n = int32_t(arg_of(ctx, 0));
    const uint32_t list = arg_of(ctx, 3);
    const int capacity = capacity_at(list);
    if (capacity >= 0 && n > capacity) {
        say_once(said, "A planner candidate list count exceeds its list; the count is cut to the list's size");
        n = capacity;
    }
    uint32_t flagged = arg_of(ctx, 1), rest = arg_of(ctx, 2);
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t entry = list + 4 * uint32_t(k);
        const uint32_t number = uint32_t(int32_t(s16(rdram, entry)));
        if (u8(rdram, entry + 2) & 0x01) {
            put32(rdram, flagged, number);
            flagged += 4;
            ++count;
        } else {
            put32(rdram, rest, number);
            rest += 4;
        }
    }
    ctx->r2 = S32(uint32_t(count));
}

// A pick from wrestler a0's list 4 (flagged by a chance of 400): 264 runs the
// corner test, 265/266 the position test, 268 switches to 46; v0 = 1 when
// it acted.
GAME_FUNC(ovl_d, 8010A0DC, 0x214) {
    pick(rdram, ctx, 4, 400, [](uint8_t* r, zarnet_context* c, int32_t e) { return act_corner(r, c, e, 264); });
}

// The same from list 5 (chance 500), with 263 for the corner test.
GAME_FUNC(ovl_d, 8010A2F0, 0x214) {
    pick(rdram, ctx, 5, 500, [](uint8_t* r, zarnet_context* c, int32_t e) { return act_corner(r, c, e, 263); });
}

// v0 = 1 when it switched: with the opponent near the middle of a side and
// not deep, mode 1 to state 72 and mode 0 to state 73 (perceived value or
// code 1, a parameter bit, not in code 15 against entry 265/266's bit 25),
// mode 2 to state 74 by a parameter bit.
GAME_FUNC(ovl_d, 80105950, 0x20C) {
    Frame frame(ctx, 24);
    const int32_t mode = int32_t(arg_of(ctx, 0));
    const uint32_t s = self(rdram), c = current(rdram);
    ctx->r2 = 0;
    if ((u8(rdram, s + W::kControl) & 0x08) && u8(rdram, kModeByte) != 0 && s32(rdram, kCount) < 4) return;
    const float x = f32(rdram, kOpponentPosition), z = f32(rdram, kOpponentPosition + 8);
    const double wide = f64(rdram, Tables::kPositionWide);
    if (!(double(absolute_float(rdram, ctx, x)) < wide || double(absolute_float(rdram, ctx, z)) < wide)) {
        ctx->r2 = 0;
        return;
    }
    if (!(double(z) < f64(rdram, Tables::kPositionDeep))) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t permissions = u32(rdram, parameters(rdram) + Param::kPermissions);
    const int32_t code = s32(rdram, c + C::kOpponentCode);
    if (mode == 0 || mode == 1) {
        const uint32_t bit = mode == 1 ? 0x200 : 0x400;
        const int32_t entry = mode == 1 ? 265 : 266;
        if (!(s16(rdram, c + C::kOpponentExtra) >= 31 || code == 1) || !(permissions & bit)) {
            ctx->r2 = 0;
            return;
        }
        if (code == 15 && (entry_flags(rdram, u32(rdram, c + C::kGroup), entry) & 0x2000000)) {
            ctx->r2 = 0;
            return;
        }
        switch_to(rdram, ctx, mode == 1 ? 72 : 73);
        ctx->r2 = 1;
    } else if (mode == 2 && (permissions & 0x800)) {
        switch_to(rdram, ctx, 74);
        ctx->r2 = 1;
    } else {
        ctx->r2 = 0;
    }
}
