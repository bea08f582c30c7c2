// Entry ids and the group table, and the entry properties: id and index
// conversion, the pair and index lists, the 17 groups of up to eight members
// (rebuild, searches, member reads and edits), and the properties read by
// entry id either from the entry and variant records or, once the front end
// has freed those, from the entry cache; the scale conversion they share and
// the forwarders into the front-end overlay's packed-area readers.
//
// Entry ids arrive zero-extended and are compared against the whole
// register, as the console compares them.
#include "entry_access.hpp"

GAME_DECL(80004BF8); // entry property byte
GAME_DECL(8000ACB4); // variant record of an id
GAME_DECL(8000ADEC); // entry record of an id, after the fan edition's fix-up
GAME_DECL(8003C500); // the fan edition's participant variant hook
GAME_DECL(80006C78);

using namespace game_code::entry_access;

namespace {

constexpr uint32_t kReadValues = 0x800FE424; // field of the 19-byte packed area
constexpr uint32_t kReadForm = 0x800FE2C4;   // field of the 161-byte packed area

uint32_t group(uint32_t g) { return kGroupTable + kGroupSize * g; }
uint32_t member(uint32_t g, uint32_t j) { return group(g) + 4 * j; }
uint32_t count(const uint8_t* rdram, uint32_t g) { return u16(rdram, group(g) + kGroupCount); }

// The first member whose id halfword equals `id`, visiting the groups upwards
// or downwards and each group's counted members upwards.
bool find_member(const uint8_t* rdram, gpr id, bool downwards, uint32_t& g_out, uint32_t& j_out) {
    for (uint32_t n = 0; n < kGroups; ++n) {
        const uint32_t g = downwards ? kGroups - 1 - n : n;
        for (uint32_t j = 0; j < count(rdram, g); ++j) {
            if (gpr(u16(rdram, member(g, j))) == id) {
                g_out = g;
                j_out = j;
                return true;
            }
        }
    }
    return false;
}

// The search of func_8000A178 and func_8000A084: bit 12 of the argument asks
// for id & 0xFFF from the last group down.
bool find_by_direction(const uint8_t* rdram, gpr a0, uint32_t& g, uint32_t& j) {
    if (a0 & 0x1000) return find_member(rdram, a0 & 0xFFF, true, g, j);
    return find_member(rdram, a0, false, g, j);
}

// Whether (group a0, position a1) names a counted member.
bool member_exists(const uint8_t* rdram, const zarnet_context* ctx) {
    const uint64_t g = uint64_t(ctx->r4);
    if (g > kGroups - 1) return false;
    const int64_t j = int64_t(ctx->r5);
    return j >= 0 && j < int64_t(count(rdram, uint32_t(g)));
}

// The entry record of an id and the cache slot for the same id, as the
// property routines choose between them.
uint32_t record_of(uint8_t* rdram, zarnet_context* ctx, gpr id) {
    ctx->r4 = id;
    GAME_CALL(8000ADEC);
    return U32(ctx->r2);
}

uint32_t variant_of(uint8_t* rdram, zarnet_context* ctx, gpr id, gpr variant) {
    ctx->r4 = id;
    ctx->r5 = variant;
    GAME_CALL(8000ACB4);
    return U32(ctx->r2);
}

} // namespace

// ==== Ids and indexes =============================================================================

// a0 id: v0 = its entry index, 0 when no record carries it.
GAME_FUNC(main_1050, 8000A2B0, 0x4C) { ctx->r2 = S32(index_of_id(rdram, ctx->r4)); }

// a0 index: v0 = its entry id; 0 for index 0 and indexes above 130.
GAME_FUNC(main_1050, 8000A270, 0x40) {
    const uint64_t index = uint64_t(ctx->r4);
    uint32_t id = 0;
    if (index >= kFirstExtra && index <= kLastIndex) id = uint32_t(index) + kExtraIdOffset;
    else if (index >= 1 && index < kRomEntries) id = u16(rdram, rom_record(rdram, uint32_t(index)) + RomEntry::kId);
    ctx->r2 = S32(id);
}

// a0 id: v0 = 0 for an id of class 0xC00, else 1.
GAME_FUNC(main_1050, 8000A524, 0x10) { ctx->r2 = (U32(ctx->r4) & kClassMask) != kExtraSourceClass ? 1 : 0; }

// a0 id: v0 = value + 1 of the first pair naming the id's index, 0 when none.
GAME_FUNC(main_1050, 8000A3AC, 0x94) {
    const uint32_t index = index_of_id(rdram, ctx->r4);
    uint32_t result = 0;
    for (uint32_t p = kPairTable; u8(rdram, p) != 0; p += 2) {
        if (u8(rdram, p) == index) {
            result = u8(rdram, p + 1) + 1u;
            break;
        }
    }
    ctx->r2 = S32(result);
}

// a0 value: v0 = the index of the first pair with that value in bits 0-7 and
// that of the last later one in bits 8-15; 0 when none.
GAME_FUNC(main_1050, 8000A440, 0x5C) {
    uint32_t result = 0;
    bool first = true;
    for (uint32_t p = kPairTable; u8(rdram, p) != 0; p += 2) {
        if (gpr(u8(rdram, p + 1)) != ctx->r4) continue;
        if (first) result = u8(rdram, p);
        else result = (result & 0xFF) | uint32_t(u8(rdram, p)) << 8;
        first = false;
    }
    ctx->r2 = S32(result);
}

// a0 id: v0 = the 1-based position of its index in the index list, 0 when
// absent.
GAME_FUNC(main_1050, 8000A49C, 0x88) {
    const uint32_t index = index_of_id(rdram, ctx->r4);
    uint32_t result = 0;
    for (uint32_t p = 0; u8(rdram, kIndexList + p) != 0; ++p) {
        if (u8(rdram, kIndexList + p) == index) {
            result = p + 1;
            break;
        }
    }
    ctx->r2 = S32(result);
}

// a0 destination, a1 string number: the string of the entry string table.
GAME_FUNC(main_1050, 8000A534, 0x30) { copy_entry_string(rdram, ctx, U32(ctx->r4), U32(ctx->r5)); }

// ==== The group table =============================================================================

// Rebuilds the 17 groups from their source records: names always, members
// (all eight, count 8) when the first index byte is nonzero.
GAME_FUNC(main_1050, 8000A564, 0x138) {
    clear_bytes(rdram, ctx, kGroupTable, kGroups * kGroupSize);
    for (uint32_t g = 0; g < kGroups; ++g) {
        const uint32_t source = kGroupSources + 8 * g;
        copy_entry_string(rdram, ctx, group(g) + kGroupName, u32(rdram, source + 4));
        const uint32_t indexes = u32(rdram, source);
        if (u8(rdram, indexes) != 0) {
            for (uint32_t i = 0; i < kGroupMembers; ++i) {
                const uint32_t r = rom_record(rdram, u8(rdram, indexes + i));
                put16(rdram, member(g, i), u16(rdram, r + RomEntry::kId));
                put16(rdram, member(g, i) + 2, u16(rdram, r + RomEntry::kMemberIndex));
            }
            put16(rdram, group(g) + kGroupCount, kGroupMembers);
        } else {
            put16(rdram, group(g) + kGroupCount, 0);
        }
    }
}

// a0 id: v0 = group * 256 + position, searching groups 0 -> 16; -1 when
// absent.
GAME_FUNC(main_1050, 80009910, 0x7C) {
    uint32_t g = 0, j = 0;
    ctx->r2 = find_member(rdram, ctx->r4, false, g, j) ? S32(g * 256 + j) : S32(0xFFFFFFFF);
}

// The same, searching groups 16 -> 0.
GAME_FUNC(main_1050, 8000998C, 0x78) {
    uint32_t g = 0, j = 0;
    ctx->r2 = find_member(rdram, ctx->r4, true, g, j) ? S32(g * 256 + j) : S32(0xFFFFFFFF);
}

// a0 id: v0 = the group holding it, 255 when absent.
GAME_FUNC(main_1050, 8000A178, 0xF8) {
    uint32_t g = 0, j = 0;
    ctx->r2 = find_by_direction(rdram, ctx->r4, g, j) ? S32(g & 0xFF) : 255;
}

// a0 id: v0 = its position within its group, 255 when absent.
GAME_FUNC(main_1050, 8000A084, 0xF4) {
    uint32_t g = 0, j = 0;
    ctx->r2 = find_by_direction(rdram, ctx->r4, g, j) ? S32(j & 0xFF) : 255;
}

// a0 index: v0 = the first group with a counted member of that index; 0
// when none, the same as a match in group 0.
GAME_FUNC(main_1050, 80009A04, 0x78) {
    for (uint32_t g = 0; g < kGroups; ++g) {
        for (uint32_t j = 0; j < count(rdram, g); ++j) {
            if (gpr(u16(rdram, member(g, j) + 2)) == ctx->r4) {
                ctx->r2 = S32(g);
                return;
            }
        }
    }
    ctx->r2 = 0;
}

// a0 group, a1 position: v0 = the member's id, or the default.
GAME_FUNC(main_1050, 8000A2FC, 0x58) {
    const uint32_t at = member_exists(rdram, ctx) ? member(U32(ctx->r4), U32(ctx->r5)) : kMissingMemberId;
    ctx->r2 = S32(u16(rdram, at));
}

// a0 group, a1 position: v0 = the member's index halfword, or the default.
GAME_FUNC(main_1050, 8000A354, 0x58) {
    const uint32_t at = member_exists(rdram, ctx) ? member(U32(ctx->r4), U32(ctx->r5)) + 2 : kMissingMemberIndex;
    ctx->r2 = S32(u16(rdram, at));
}

// a0 group, a1 position, a2 id: the member becomes {id, index of the id};
// the count stays.
GAME_FUNC(main_1050, 8000A69C, 0x74) {
    const uint32_t at = member(U32(ctx->r4), U32(ctx->r5));
    const uint32_t index = index_of_id(rdram, ctx->r6);
    put16(rdram, at, uint16_t(U32(ctx->r6)));
    put16(rdram, at + 2, uint16_t(index));
}

// a0 group: moves the nonempty members towards member 0 in their order and
// recounts them.
GAME_FUNC(main_1050, 8000A710, 0x110) {
    const uint32_t g = U32(ctx->r4);
    for (bool moved = true; moved;) {
        moved = false;
        for (uint32_t j = 0; j + 1 < kGroupMembers; ++j) {
            if (u16(rdram, member(g, j)) == 0 && u16(rdram, member(g, j + 1)) != 0) {
                put16(rdram, member(g, j), u16(rdram, member(g, j + 1)));
                put16(rdram, member(g, j) + 2, u16(rdram, member(g, j + 1) + 2));
                put16(rdram, member(g, j + 1), 0);
                put16(rdram, member(g, j + 1) + 2, 0);
                moved = true;
            }
        }
    }
    uint16_t n = 0;
    for (uint32_t j = 0; j < kGroupMembers; ++j) n += u16(rdram, member(g, j)) != 0 ? 1 : 0;
    put16(rdram, group(g) + kGroupCount, n);
}

// a0 group, a1 source: 20 bytes into the group's name.
GAME_FUNC(main_1050, 8000A820, 0x38) {
    copy_bytes(rdram, ctx, U32(ctx->r5), group(U32(ctx->r4)) + kGroupName, kGroupNameCopy);
}

// ==== Entry properties ============================================================================

// a0 id, a1 variant: the variant record, or the cache slot's first name.
GAME_FUNC(main_1050, 80009A7C, 0x94) {
    if (u32(rdram, kVariantBlock) != 0) {
        ctx->r2 = S32(variant_of(rdram, ctx, ctx->r4, ctx->r5));
    } else {
        ctx->r2 = S32(cache_slot(cache_slot_of(rdram, ctx->r4)) + Cache::kFirstName);
    }
}

// a0 id, a1 variant: the second name, from the variant record or the cache.
GAME_FUNC(main_1050, 80009B10, 0x98) {
    if (u32(rdram, kVariantBlock) != 0) {
        ctx->r2 = S32(variant_of(rdram, ctx, ctx->r4, ctx->r5) + Variant::kSecondName);
    } else {
        ctx->r2 = S32(cache_slot(cache_slot_of(rdram, ctx->r4)) + Cache::kSecondName);
    }
}

// a0 id, a1 variant: the variant data. From the cache, the first slot of the
// id with that variant (any variant when a1 is negative as a 64-bit
// register), else the first slot of the id, else slot 0.
GAME_FUNC(main_1050, 80009BA8, 0xCC) {
    if (u32(rdram, kVariantBlock) != 0) {
        ctx->r2 = S32(variant_of(rdram, ctx, ctx->r4, ctx->r5) + Variant::kData);
        return;
    }
    const gpr id = ctx->r4;
    const int64_t variant = int64_t(ctx->r5);
    auto matches = [&](uint32_t f) { return gpr(u16(rdram, kCacheIds + 2 * f)) == id; };
    uint32_t found = kCacheSlotCount;
    for (uint32_t f = 0; f < kCacheSlotCount && found == kCacheSlotCount; ++f) {
        if (matches(f) && (variant < 0 || int64_t(u8(rdram, kCacheVariants + f)) == variant)) found = f;
    }
    for (uint32_t f = 0; f < kCacheSlotCount && found == kCacheSlotCount; ++f) {
        if (matches(f)) found = f;
    }
    if (found == kCacheSlotCount) found = 0;
    ctx->r2 = S32(cache_slot(found) + Cache::kData);
}

// a0 id: the entry record's u16 +0, plus 150.
GAME_FUNC(main_1050, 80009C74, 0x24) {
    ctx->r2 = S32(u16(rdram, record_of(rdram, ctx, ctx->r4) + Entry::kValue) + 150u);
}

// a0 id: the entry record's u16 +2, plus 70.
GAME_FUNC(main_1050, 80009E6C, 0x24) {
    ctx->r2 = S32(u16(rdram, record_of(rdram, ctx, ctx->r4) + Entry::kSecondValue) + 70u);
}

// a0 id, a1 k: byte k of the entry record's small array.
GAME_FUNC(main_1050, 80009C98, 0x2C) {
    const uint32_t k = U32(ctx->r5);
    ctx->r2 = S32(u8(rdram, record_of(rdram, ctx, ctx->r4) + Entry::kSmall + k));
}

// a0 value: its 0-255 scale (not clamped for the codes above 250).
GAME_FUNC(main_1050, 80009CC4, 0x8C) { ctx->r2 = S32(uint32_t(scaled(int32_t(U32(ctx->r4))))); }

// a0 id: the scaled value of the entry record's u16 +0, or the cache byte.
GAME_FUNC(main_1050, 80009D50, 0x11C) {
    if (u32(rdram, kEntryBlock) != 0) {
        const int32_t h = u16(rdram, record_of(rdram, ctx, ctx->r4) + Entry::kValue);
        ctx->r2 = S32(uint32_t(scaled(h + 150)));
    } else {
        ctx->r2 = S32(u8(rdram, cache_slot(cache_slot_of(rdram, ctx->r4)) + Cache::kScaled));
    }
}

// a0 id: the entry record's byte +5 * 256 + byte +4, or the same from the
// cache.
GAME_FUNC(main_1050, 80009E90, 0xB4) {
    uint32_t low, high;
    if (u32(rdram, kEntryBlock) != 0) {
        const uint32_t record = record_of(rdram, ctx, ctx->r4);
        low = record + Entry::kLow;
        high = record + Entry::kHigh;
    } else {
        const uint32_t slot = cache_slot(cache_slot_of(rdram, ctx->r4));
        low = slot + Cache::kLow;
        high = slot + Cache::kHigh;
    }
    ctx->r2 = S32(uint32_t(u8(rdram, high)) * 256 + u8(rdram, low));
}

// a0 id: the 6-byte-table property, through the fan edition's hook.
GAME_FUNC(main_1050, 80009F44, 0x8) { GAME_TAIL_CALL(8003C500); }

// a0 id, v0 the entry block word: the signed halfword of the record's row of
// the 6-byte table, or (v0 = 0) the cache slot's signed byte.
GAME_FUNC(main_1050, 80009F4C, 0xA8) {
    if (U32(ctx->r2) != 0) {
        const uint32_t record = record_of(rdram, ctx, ctx->r4);
        ctx->r2 = S32(int32_t(s16(rdram, kSixByteTable + 6 * uint32_t(u8(rdram, record + Entry::kRow)))));
    } else {
        ctx->r2 = S32(int32_t(s8(rdram, cache_slot(cache_slot_of(rdram, ctx->r4)) + Cache::kTableValue)));
    }
}

// a0 id: the entry property byte.
GAME_FUNC(main_1050, 80009FF4, 0x20) { GAME_TAIL_CALL(80004BF8); }

// a0 id, a1 x: field x of the entry record's 19-byte packed area.
GAME_FUNC(main_1050, 8000A014, 0x38) {
    const uint32_t record = entry_record(rdram, index_of_id(rdram, ctx->r4));
    ctx->r4 = S32(record + Entry::kPackedValues);
    LOOKUP_FUNC(kReadValues)(rdram, ctx);
}

// a0 id, a1 x: field x of the entry record's 161-byte packed area.
GAME_FUNC(main_1050, 8000A04C, 0x38) {
    const uint32_t record = entry_record(rdram, index_of_id(rdram, ctx->r4));
    ctx->r4 = S32(record + Entry::kPackedForm);
    LOOKUP_FUNC(kReadForm)(rdram, ctx);
}
