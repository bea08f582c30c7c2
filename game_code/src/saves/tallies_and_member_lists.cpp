// Front-end overlay (ovl_a), save records of the pre-match screens, part
// two: the tally block with section 3 (its tail by mode), the member lists
// of sections 5 (one entry per member) and 6 (two), and the entry tallies
// of section 9 with their heap buffers.
//
// Save data is outside input: a value read back that would index past the
// table or list it names is taken as "none" (a tail count past the 50 entry
// slots touches only those that exist; a list position past its list gives
// entry id 0), and a first entry id found in no list gives a zero record.
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "save_access.hpp"

using namespace game_code::saves;
namespace member_frame = game_code::ovl_a_frames::member_pack;

GAME_DECL(800F6220);
GAME_DECL(800F6334);
GAME_DECL(800F64B8);
GAME_DECL(800F6608);
GAME_DECL(800F76E4);
GAME_DECL(800F8FC8);
GAME_DECL(800F9134);
GAME_DECL(800F9720);
GAME_DECL(800FA6CC);
GAME_DECL(800FA8F4);
GAME_DECL(800FAB5C);
GAME_DECL(800FAC18);
GAME_DECL(800FAD30);
GAME_DECL(800FB190);
GAME_DECL(80168110); // the pre-match tail: each entry's points from the pair records

namespace {

uint32_t scene_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t entry, uint32_t a0, uint32_t a1 = 0) {
    args(ctx, a0, a1);
    LOOKUP_FUNC(entry)(rdram, ctx);
    return U32(ctx->r2);
}

// ---- the tally block --------------------------------------------------------------

constexpr uint32_t kTallyBlock = 0x8009C1C8;
constexpr uint32_t kTallyBlockSize = 482;
constexpr uint32_t kFirstIds = 0x8009C1C8;   // four entry ids
constexpr uint32_t kOptionPair = 0x8009C1D0; // two 2-bit options
constexpr uint32_t kOptionByte = 0x8009C1D2;
constexpr uint32_t kOptionSmall = 0x8009C1D4;
constexpr uint32_t kOptionTriples = 0x8009C1D6; // five 3-bit options
constexpr uint32_t kLongList = 0x8009C1DB;      // 40 entry indexes
constexpr uint32_t kLongListSize = 40;
constexpr uint32_t kLongTallies = 0x8009C204;
constexpr uint32_t kShortList = 0x8009C2F4;     // 36 entry indexes
constexpr uint32_t kShortListSize = 36;
constexpr uint32_t kShortTallies = 0x8009C318;
constexpr uint32_t kCurrentLong = 0x8009C384;
constexpr uint32_t kCurrentShort = 0x8009C38A;
constexpr uint32_t kTotal = 0x8009C390;
constexpr uint32_t kNibbles = 0x8009C396;    // six 4-bit values, in pairs
constexpr uint32_t kPlainBytes = 0x8009C39C; // five bytes
constexpr uint32_t kSixBits = 0x8009C3A1;    // eight 6-bit values, 255 kept as 63
constexpr uint32_t kTallySize = 6;
constexpr uint32_t kNoPosition = 63;

constexpr uint32_t kSection3 = 0x7240;
constexpr uint32_t kSection3Size = 320;
constexpr uint32_t kItemWidths = 0x801089A4; // flag, byte 55, four list positions
constexpr uint32_t kTailMode = 207;
constexpr uint32_t kTail = 208;
constexpr uint32_t kTailMembers = 8;
constexpr uint32_t kItemZeroKind = kListItems + 30;
constexpr uint32_t kReadSlot = 0x8011DB60;  // scene entry: a0 slot, v0 its entry id
constexpr uint32_t kWriteSlot = 0x8011D980; // scene entry: a0 slot, a1 entry id, a2, a3 bytes

uint32_t section3(const uint8_t* rdram) { return image(rdram) + kSection3; }

void share(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    args(ctx, record);
    GAME_CALL(800F9720);
}

// Kind that decides an item's list: item 0's when it has bit 0x40.
uint8_t list_kind(const uint8_t* rdram, uint32_t item) {
    const uint8_t first = u8(rdram, kItemZeroKind);
    return (first & 0x40) != 0 ? first : u8(rdram, item + 30);
}

// Position of entry `index` in the list, or 63.
uint32_t list_position(const uint8_t* rdram, uint32_t index, bool short_list) {
    if (index == 0) return kNoPosition;
    const uint32_t list = short_list ? kShortList : kLongList;
    const uint32_t size = short_list ? kShortListSize : kLongListSize;
    for (uint32_t p = 0; p < size; ++p) {
        if (u8(rdram, list + p) == index) return p;
    }
    return kNoPosition;
}

void pack_counts(uint8_t* rdram, zarnet_context* ctx, uint32_t out, uint32_t tallies, uint32_t records) {
    with_position(rdram, ctx, [&](uint32_t position) {
        for (uint32_t r = 0; r < records; ++r) {
            for (uint32_t c = 0; c < 3; ++c) put_bits(rdram, ctx, u8(rdram, tallies + kTallySize * r + c), 6, out, position);
        }
    });
}

void unpack_counts(uint8_t* rdram, zarnet_context* ctx, uint32_t in, uint32_t tallies, uint32_t records) {
    with_position(rdram, ctx, [&](uint32_t position) {
        for (uint32_t r = 0; r < records; ++r) {
            const uint32_t record = tallies + kTallySize * r;
            for (uint32_t c = 0; c < 3; ++c) put8(rdram, record + c, uint8_t(get_bits(rdram, ctx, 6, in, position)));
            share(rdram, ctx, record);
        }
    });
}

void pack_section3(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = section3(rdram);
    clear_bytes(rdram, ctx, s, kSection3Size);
    with_position(rdram, ctx, [&](uint32_t position) {
        put_bits(rdram, ctx, u8(rdram, kOptionSmall), 2, s, position);
        for (uint32_t k = 0; k < 4; ++k) {
            put_bits(rdram, ctx, entry_index(rdram, ctx, u16(rdram, kFirstIds + 2 * k)), 7, s, position);
        }
        for (uint32_t k = 0; k < 2; ++k) put_bits(rdram, ctx, u8(rdram, kOptionPair + k), 2, s, position);
        for (uint32_t k = 0; k < 5; ++k) put_bits(rdram, ctx, u8(rdram, kOptionTriples + k), 3, s, position);
        for (uint32_t k = 0; k < 8; ++k) put_bits(rdram, ctx, u8(rdram, kSixBits + k), 6, s, position);
    });
    put8(rdram, s + 13, u8(rdram, kOptionByte));
    for (uint32_t k = 0; k < 3; ++k) {
        put8(rdram, s + 15 + k, uint8_t(u8(rdram, kNibbles + 2 * k + 1) << 4 | (u8(rdram, kNibbles + 2 * k) & 0xF)));
    }
    copy_bytes(rdram, ctx, kPlainBytes, s + 18, 5);
    copy_bytes(rdram, ctx, kLongList, s + 23, kLongListSize);
    copy_bytes(rdram, ctx, kShortList, s + 63, kShortListSize);
    pack_counts(rdram, ctx, s + 99, kLongTallies, 20);
    pack_counts(rdram, ctx, s + 144, kShortTallies, 10);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t item = kListItems + kListItemSize * i, out = s + 167 + 4 * i;
        const bool short_list = (list_kind(rdram, item) & 3) == 1;
        with_position(rdram, ctx, [&](uint32_t position) {
            uint32_t w = kItemWidths;
            auto put = [&](uint32_t value) { put_bits(rdram, ctx, value, u8(rdram, w++), out, position); };
            put(short_list ? 1 : 0);
            put(u8(rdram, item + 55));
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t index = entry_index(rdram, ctx, uint32_t(int32_t(s16(rdram, item + 18 + 2 * k))));
                put(list_position(rdram, index, short_list));
            }
        });
    }
    const uint8_t kind = u8(rdram, kItemZeroKind);
    if ((kind & 0x40) == 0) return;
    uint32_t t;
    if ((u16(rdram, kGameState) & 0x1000) != 0) {
        t = u16(rdram, kEntryCount) & 0xFF;
    } else {
        t = (kind & 0x50) == 0x50 ? 0 : 1;
    }
    put8(rdram, s + kTailMode, uint8_t(t));
    if (t == 2) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t id = scene_entry(rdram, ctx, kReadSlot, k);
            put8(rdram, s + kTail + k, uint8_t(entry_index(rdram, ctx, id)));
        }
    } else {
        args(ctx, s + kTail, kTailMembers);
        if (t == 0) {
            GAME_CALL(800F64B8);
        } else {
            GAME_CALL(800F6220);
        }
    }
}

// Copies the tally record of the first entry id's position in the list to
// `to`; `missing` is copied when the id is in no position of it (null for a
// zero record).
void current_tally(uint8_t* rdram, zarnet_context* ctx, uint32_t index, bool short_list, uint32_t to,
                   uint32_t missing) {
    const uint32_t p = list_position(rdram, index, short_list);
    if (p == kNoPosition) {
        if (missing != 0) {
            copy_bytes(rdram, ctx, missing, to, kTallySize);
        } else {
            for (uint32_t i = 0; i < kTallySize; ++i) put8(rdram, to + i, 0);
        }
        return;
    }
    const uint32_t from = short_list ? kShortTallies + kTallySize * (p / 2) : kLongTallies + kTallySize * p;
    copy_bytes(rdram, ctx, from, to, kTallySize);
}

void unpack_section3(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = section3(rdram);
    clear_bytes(rdram, ctx, kTallyBlock, kTallyBlockSize);
    clear_bytes(rdram, ctx, kListItems, 10 * kListItemSize);
    with_position(rdram, ctx, [&](uint32_t position) {
        put8(rdram, kOptionSmall, uint8_t(get_bits(rdram, ctx, 2, s, position)));
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t index = get_bits(rdram, ctx, 7, s, position);
            put16(rdram, kFirstIds + 2 * k, uint16_t(entry_id(rdram, ctx, index)));
        }
        for (uint32_t k = 0; k < 2; ++k) put8(rdram, kOptionPair + k, uint8_t(get_bits(rdram, ctx, 2, s, position)));
        for (uint32_t k = 0; k < 5; ++k) put8(rdram, kOptionTriples + k, uint8_t(get_bits(rdram, ctx, 3, s, position)));
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t v = get_bits(rdram, ctx, 6, s, position);
            put8(rdram, kSixBits + k, uint8_t(v == kNoPosition ? 255 : v));
        }
    });
    put8(rdram, kOptionByte, u8(rdram, s + 13));
    copy_bytes(rdram, ctx, s + 18, kPlainBytes, 5);
    copy_bytes(rdram, ctx, s + 23, kLongList, kLongListSize);
    copy_bytes(rdram, ctx, s + 63, kShortList, kShortListSize);
    unpack_counts(rdram, ctx, s + 99, kLongTallies, 20);
    unpack_counts(rdram, ctx, s + 144, kShortTallies, 10);
    const uint32_t first = entry_index(rdram, ctx, u16(rdram, kFirstIds));
    current_tally(rdram, ctx, first, false, kCurrentLong, kShortTallies + kTallySize * 17);
    current_tally(rdram, ctx, first, true, kCurrentShort, 0);
    share(rdram, ctx, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint8_t b = u8(rdram, s + 15 + k);
        put8(rdram, kNibbles + 2 * k, b & 0xF);
        put8(rdram, kNibbles + 2 * k + 1, b >> 4);
    }
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t item = kListItems + kListItemSize * i, in = s + 167 + 4 * i;
        with_position(rdram, ctx, [&](uint32_t position) {
            uint32_t w = kItemWidths;
            auto get = [&]() { return get_bits(rdram, ctx, u8(rdram, w++), in, position); };
            const bool short_list = get() != 0;
            put8(rdram, item + 55, uint8_t(get()));
            const uint32_t list = short_list ? kShortList : kLongList;
            const uint32_t size = short_list ? kShortListSize : kLongListSize;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t p = get();
                const uint32_t id = p < size ? entry_id(rdram, ctx, u8(rdram, list + p)) : 0;
                put16(rdram, item + 18 + 2 * k, uint16_t(id));
            }
        });
    }
}

// The tail into the entry slot table and the pair records.
void unpack_tail(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = section3(rdram);
    const uint32_t t = u8(rdram, s + kTailMode);
    if (t == 2) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t id = entry_id(rdram, ctx, u8(rdram, s + kTail + k));
            args(ctx, k, id, 0, 0);
            LOOKUP_FUNC(kWriteSlot)(rdram, ctx);
        }
    } else {
        args(ctx, s + kTail, kTailMembers);
        if (t == 0) {
            GAME_CALL(800F6608);
            GAME_CALL(80168110);
        } else {
            GAME_CALL(800F6334);
        }
    }
    if (t < 2) {
        put16(rdram, kEntryCount, 8);
        return;
    }
    put16(rdram, kEntryCount, uint16_t(t));
    const uint8_t kind = u8(rdram, kItemZeroKind);
    put16(rdram, kGameState, (kind & 1) != 0 ? 0x1021 : 0x1011);
    const uint32_t group = (kind & 1) + 1u;
    const uint16_t first_id = u16(rdram, kFirstIds);
    for (uint32_t n = 0; n < t; ++n) {
        const uint32_t k = group * n;
        if (k >= kEntrySlotCount) break;
        const uint32_t slot = kEntrySlots + kEntrySlotSize * k;
        if (u16(rdram, slot) != first_id) continue;
        put8(rdram, slot + 3, 1);
        put8(rdram, slot + 2, u8(rdram, kOptionPair) | 0x10);
        if (group == 2 && k + 1 < kEntrySlotCount) put8(rdram, slot + kEntrySlotSize + 2, u8(rdram, kOptionPair + 1) | 0x20);
    }
}

// ---- member lists -------------------------------------------------------------------

constexpr uint32_t kMemberBlock = 0x800A3410;
constexpr uint32_t kMemberBlockSize = 416;
constexpr uint32_t kMembers = 0x800A342A;
constexpr uint32_t kMemberSize = 24;
constexpr uint32_t kMemberCount = 16;
constexpr uint32_t kStoredCount = 0x800A35AC;
constexpr uint32_t kCompanions = 0x800A43DC;
constexpr uint32_t kSecondCompanions = 0x800A43EC;
constexpr uint32_t kNamedMembers = 0x800A4172;

struct MemberFormat {
    uint32_t section;     // save table entry
    uint32_t offset;      // in the image
    uint32_t length;      // bytes the packer clears
    uint32_t member_size; // 15 single, 16 paired
    uint32_t variant_at;
    uint32_t tail_at;
    bool paired;
};
constexpr MemberFormat kSingle{5, 0x76D0, 343, 15, 259, 263, false};
constexpr MemberFormat kPaired{6, 0x7830, 359, 16, 275, 279, true};

uint32_t member_section(const uint8_t* rdram, const MemberFormat& f) { return image(rdram) + f.offset; }

void load_members(uint8_t* rdram, zarnet_context* ctx, const MemberFormat& f) {
    const uint32_t s = member_section(rdram, f);
    clear_bytes(rdram, ctx, kMemberBlock, kMemberBlockSize);
    put32(rdram, kStoredCount, u8(rdram, s));
    unpack_text(rdram, ctx, kMemberBlock, s + 1, 24);
    args(ctx, s + f.variant_at, kCurrentVariant);
    GAME_CALL(800F76E4);
    uint16_t named = 0;
    const uint32_t x = f.paired ? 1 : 0; // paired members have one byte more before the values
    for (uint32_t i = 0; i < kMemberCount; ++i) {
        const uint32_t p = s + 19 + f.member_size * i, m = kMembers + kMemberSize * i;
        unpack_text(rdram, ctx, m, p, 12);
        for (uint32_t b = 0; b < 3; ++b) put8(rdram, m + 20 + b, u8(rdram, p + 12 + x + b));
        if (u8(rdram, m) != 0) ++named;
        put16(rdram, m + 14, uint16_t(entry_id(rdram, ctx, u8(rdram, p + 9))));
        if (f.paired) {
            put16(rdram, m + 16, uint16_t(entry_id(rdram, ctx, u8(rdram, p + 10))));
            const uint8_t bits = u8(rdram, p + 11);
            put8(rdram, m + 18, bits & 3);
            put8(rdram, m + 19, (bits >> 2) & 3);
        } else {
            put8(rdram, m + 19, 0);
            put16(rdram, m + 16, 0);
            put8(rdram, m + 18, u8(rdram, p + 10) & 3);
        }
        const uint8_t companions = u8(rdram, p + 11 + x);
        const uint8_t v = companions & 0xF;
        put8(rdram, kCompanions + i, v >= 11 && v <= 13 ? 14 : v);
        put8(rdram, kSecondCompanions + i, companions >> 4);
    }
    put16(rdram, kNamedMembers, named);
    args(ctx, s + f.tail_at, 16);
    GAME_CALL(800F6334);
}

// Steps after the variant record: the list tail and the members.
void pack_member_rest(uint8_t* rdram, zarnet_context* ctx, const MemberFormat& f) {
    const uint32_t s = member_section(rdram, f);
    args(ctx, s + f.tail_at, 16);
    GAME_CALL(800F6220);
    const uint32_t x = f.paired ? 1 : 0;
    for (uint32_t i = 0; i < kMemberCount; ++i) {
        const uint32_t p = s + 19 + f.member_size * i, m = kMembers + kMemberSize * i;
        pack_text(rdram, ctx, p, m, 12);
        for (uint32_t b = 0; b < 3; ++b) put8(rdram, p + 12 + x + b, u8(rdram, m + 20 + b));
        put8(rdram, p + 9, uint8_t(entry_index(rdram, ctx, u16(rdram, m + 14))));
        if (f.paired) {
            put8(rdram, p + 10, uint8_t(entry_index(rdram, ctx, u16(rdram, m + 16))));
            put8(rdram, p + 11, uint8_t((u8(rdram, m + 18) & 3) | ((u8(rdram, m + 19) << 2) & 0xC)));
        } else {
            put8(rdram, p + 10, u8(rdram, m + 18));
        }
        put8(rdram, p + 11 + x,
             uint8_t(u8(rdram, kSecondCompanions + i) << 4 | (u8(rdram, kCompanions + i) & 0xF)));
    }
}

// Count and name, then the variant record's bits cleared.
void pack_member_head(uint8_t* rdram, zarnet_context* ctx, const MemberFormat& f) {
    const uint32_t s = member_section(rdram, f);
    clear_bytes(rdram, ctx, s, f.length);
    put8(rdram, s, uint8_t(u32(rdram, kStoredCount)));
    pack_text(rdram, ctx, s + 1, kMemberBlock, 24);
    for (uint32_t i = 0; i < 4; ++i) put8(rdram, s + f.variant_at + i, 0);
}

// The single packer's field loop from its registers (s0 pair, s1 source,
// s2 packed buffer, s3 position word), then the rest of the packer and its
// end.
void member_loop(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t pair = U32(ctx->r16); u8(rdram, pair + 1) != 0; pair += 2) {
        write_variant_field(rdram, ctx, pair, U32(ctx->r17), U32(ctx->r18), U32(ctx->r19));
        ctx->r16 = S32(pair + 2);
    }
    pack_member_rest(rdram, ctx, kSingle);
    const uint32_t frame = sp(ctx);
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + member_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + member_frame::kRa));
    pop_frame(ctx, member_frame::kSize);
}

// ---- entry tallies ----------------------------------------------------------------------

constexpr uint32_t kOrderBuffer = 0x80108CBC;
constexpr uint32_t kTallies = 131;
constexpr uint32_t kTallyBytes = 10;
constexpr uint32_t kSavedTallies = 115;
constexpr uint32_t kSection9 = 0x7B70;
constexpr uint32_t kSection9Size = 527;
constexpr uint32_t kItemGroups = 0x7C9E;
constexpr uint32_t kGroupItems = 25;
constexpr uint32_t kCountBits = 7;

void read_tally(uint8_t* rdram, zarnet_context* ctx, uint32_t to, uint32_t in, uint32_t position) {
    const uint32_t a = get_bits(rdram, ctx, kCountBits, in, position);
    const uint32_t b = get_bits(rdram, ctx, kCountBits, in, position);
    const uint32_t c = get_bits(rdram, ctx, kCountBits, in, position);
    store_entry_tally(rdram, to, a, b, c);
}

uint32_t item_group(const uint8_t* rdram, uint32_t k) { return image(rdram) + kItemGroups + 9 * k; }

} // namespace

// ---- the tally block and section 3 ---------------------------------------------------

// Share of the tally record a0 (c0 x 1000 / total, unsigned, 0 for no
// counts); a0 = 0 first builds the total record from the two current ones.
GAME_FUNC(ovl_a, 800F9720, 0xF0) {
    uint32_t record = U32(ctx->r4);
    if (record == 0) {
        record = kTotal;
        for (uint32_t c = 0; c < 3; ++c) {
            put8(rdram, kTotal + c, uint8_t(u8(rdram, kCurrentLong + c) + u8(rdram, kCurrentShort + c)));
        }
    }
    const uint32_t total = uint32_t(u8(rdram, record)) + u8(rdram, record + 1) + u8(rdram, record + 2);
    put16(rdram, record + 4, uint16_t(total != 0 ? uint32_t(u8(rdram, record)) * 1000 / total : 0));
}

// Packs the tally block, the list items' list positions and the tail into
// section 3 and writes it.
GAME_FUNC(ovl_a, 800F9810, 0x4DC) {
    pack_section3(rdram, ctx);
    write_section(rdram, ctx, 3);
}

// a0 >= 0: the tally block and the list items from section 3; a0 < 0: the
// tail alone into the entry slot table.
GAME_FUNC(ovl_a, 800F9CEC, 0x854) {
    if (int32_t(U32(ctx->r4)) >= 0) {
        unpack_section3(rdram, ctx);
    } else {
        unpack_tail(rdram, ctx);
    }
}

// ---- member lists of sections 5 and 6 ---------------------------------------------------

// The current variant record of the member list: a0 nonzero, section 6's;
// else section 5's over variant slot 0 (slot 1 for a list of variant 0).
GAME_FUNC(ovl_a, 800FA540, 0x18C) {
    const uint32_t base = image(rdram);
    if (U32(ctx->r4) != 0) {
        args(ctx, member_section(rdram, kPaired) + kPaired.variant_at, kCurrentVariant);
        GAME_CALL(800F76E4);
        return;
    }
    const uint32_t packed = member_section(rdram, kSingle) + kSingle.variant_at;
    uint32_t variant = 0;
    with_position(rdram, ctx, [&](uint32_t position) { variant = get_bits(rdram, ctx, 2, packed, position); });
    put8(rdram, kCurrentVariant, uint8_t(variant));
    args(ctx, base + kVariantSlots + (variant != 0 ? 0 : 4), kCurrentVariant);
    GAME_CALL(800F76E4);
    args(ctx, packed, kCurrentVariant);
    GAME_CALL(800F76E4);
}

// Loads the member list from section 5.
GAME_FUNC(ovl_a, 800FA6CC, 0x228) { load_members(rdram, ctx, kSingle); }

// Loads the member list from section 6.
GAME_FUNC(ovl_a, 800FA8F4, 0x234) { load_members(rdram, ctx, kPaired); }

// Loads the member list of format a0 (0 single, else paired). v0 = 0.
GAME_FUNC(ovl_a, 800FAB28, 0x34) {
    if (U32(ctx->r4) == 0) {
        GAME_CALL(800FA6CC);
    } else {
        GAME_CALL(800FA8F4);
    }
    ctx->r2 = 0;
}

// Packs the member list into section 5: count, name, and the current
// variant record's number, then its fields through the loop below.
GAME_FUNC(ovl_a, 800FAB5C, 0xA8) {
    const uint32_t frame = push_frame(ctx, member_frame::kSize);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + member_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + member_frame::kRa, U32(ctx->r31));
    pack_member_head(rdram, ctx, kSingle);
    const uint32_t buffer = member_section(rdram, kSingle) + kSingle.variant_at;
    const uint32_t position = frame + member_frame::kPosition;
    const uint32_t variant = u8(rdram, kCurrentVariant);
    put32(rdram, position, 0);
    put_bits(rdram, ctx, variant, 2, buffer, position);
    ctx->r16 = S32(variant_field_list(rdram, variant));
    ctx->r17 = S32(kCurrentVariant);
    ctx->r18 = S32(buffer);
    ctx->r19 = S32(position);
    GAME_TAIL_CALL(800FAC18);
}

// One field (the pair at s0), then the loop goes on.
GAME_FUNC(ovl_a, 800FAC04, 0x14) {
    write_variant_field(rdram, ctx, U32(ctx->r16), U32(ctx->r17), U32(ctx->r18), U32(ctx->r19));
    ctx->r16 = S32(U32(ctx->r16) + 2);
    GAME_TAIL_CALL(800FAC18);
}

// The loop's test, then the list tail and the members, and the end.
GAME_FUNC(ovl_a, 800FAC18, 0x118) { member_loop(rdram, ctx); }

// Packs the member list into section 6 (variant 2 always).
GAME_FUNC(ovl_a, 800FAD30, 0x1E4) {
    pack_member_head(rdram, ctx, kPaired);
    const uint32_t buffer = member_section(rdram, kPaired) + kPaired.variant_at;
    with_position(rdram, ctx, [&](uint32_t position) {
        put_bits(rdram, ctx, 2, 2, buffer, position);
        for (uint32_t pair = variant_field_list(rdram, 2); u8(rdram, pair + 1) != 0; pair += 2) {
            write_variant_field(rdram, ctx, pair, kCurrentVariant, buffer, position);
        }
    });
    pack_member_rest(rdram, ctx, kPaired);
}

// Packs the member list of format a0 and writes its section. v0 = 0.
GAME_FUNC(ovl_a, 800FAF14, 0xAC) {
    const bool paired = U32(ctx->r4) != 0;
    if (paired) {
        GAME_CALL(800FAD30);
    } else {
        GAME_CALL(800FAB5C);
    }
    write_section(rdram, ctx, paired ? kPaired.section : kSingle.section);
    ctx->r2 = 0;
}

// ---- entry tallies of section 9 -----------------------------------------------------------

// The tally and order buffers (taken once), the tallies from the image and
// the order 0..130.
GAME_FUNC(ovl_a, 800FAFC0, 0x70) {
    if (u32(rdram, kTallyBuffer) == 0) {
        put32(rdram, kTallyBuffer, allocate_or_end(rdram, ctx, kTallies * kTallyBytes, __func__));
        put32(rdram, kOrderBuffer, allocate_or_end(rdram, ctx, kTallies, __func__));
    }
    args(ctx, u32(rdram, kTallyBuffer));
    GAME_CALL(800FB190);
    const uint32_t order = u32(rdram, kOrderBuffer);
    for (uint32_t i = 0; i < kTallies; ++i) put8(rdram, order + i, uint8_t(i));
}

// Frees both buffers; nothing when they are gone already.
GAME_FUNC(ovl_a, 800FB030, 0x44) {
    if (u32(rdram, kTallyBuffer) == 0) return;
    release(rdram, ctx, u32(rdram, kTallyBuffer));
    put32(rdram, kTallyBuffer, 0);
    release(rdram, ctx, u32(rdram, kOrderBuffer));
    put32(rdram, kOrderBuffer, 0);
}

// Tally a0 (0..114) alone from the image into the 10 bytes at a1.
GAME_FUNC(ovl_a, 800FB074, 0x11C) {
    const uint32_t n = U32(ctx->r4), to = U32(ctx->r5);
    with_position(rdram, ctx, [&](uint32_t position) {
        put32(rdram, position, 21 * n);
        read_tally(rdram, ctx, to, image(rdram) + kSection9, position);
    });
}

// Tallies 0..114 into the buffer a0 and the bit groups of the 25 list items
// from the image.
GAME_FUNC(ovl_a, 800FB190, 0x194) {
    const uint32_t tallies = U32(ctx->r4);
    with_position(rdram, ctx, [&](uint32_t position) {
        for (uint32_t n = 0; n < kSavedTallies; ++n) {
            read_tally(rdram, ctx, tallies + kTallyBytes * n, image(rdram) + kSection9, position);
        }
    });
    clear_bytes(rdram, ctx, kListItems, kGroupItems * kListItemSize);
    for (uint32_t k = 0; k < kGroupItems; ++k) {
        args(ctx, item_group(rdram, k), kListItems + kListItemSize * k);
        GAME_CALL(800F8FC8);
    }
}

// Tallies 0..114 of the buffer a0 (7 bits per count) and the list items'
// bit groups into section 9, written. v0 = 0.
GAME_FUNC(ovl_a, 800FB324, 0x134) {
    const uint32_t tallies = U32(ctx->r4);
    const uint32_t s = image(rdram) + kSection9;
    clear_bytes(rdram, ctx, s, kSection9Size);
    with_position(rdram, ctx, [&](uint32_t position) {
        for (uint32_t n = 0; n < kSavedTallies; ++n) {
            for (uint32_t c = 0; c < 3; ++c) {
                put_bits(rdram, ctx, u16(rdram, tallies + kTallyBytes * n + 2 * c), kCountBits, s, position);
            }
        }
    });
    for (uint32_t k = 0; k < kGroupItems; ++k) {
        args(ctx, item_group(rdram, k), kListItems + kListItemSize * k);
        GAME_CALL(800F9134);
    }
    write_section(rdram, ctx, 9);
    ctx->r2 = 0;
}
