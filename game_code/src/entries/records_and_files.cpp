// Entry records and entry files: the accessors of the entry and variant
// record blocks (main and extra), the loading and freeing of entry files
// 107 (variant sources) and 108 (the entry string table), the entry-data
// start-up and release, building the main records and the 16 extra entries
// (handing the packed areas to the front-end overlay's packers and the extra
// variants to the fan edition's far code), the name copy, and filling an
// entry cache slot.
//
// Where the game heap cannot supply a block or an entry file, the building
// step stops with one line on standard error instead of writing through the
// zero address its global holds; the default records stay as they were.
#include <cstdio>

#include "entry_access.hpp"
#include "game_code/fan_edition.hpp"

GAME_DECL(8000A270); // index -> id
GAME_DECL(8000A564); // group table rebuild
GAME_DECL(8000A8EC);
GAME_DECL(8000A940);
GAME_DECL(8000ADEC);
GAME_DECL(8000AEA0);
GAME_DECL(8000B06C);
GAME_DECL(8000B1A4);
GAME_DECL(8002C5A8); // the fan edition's fix-up of an entry record

using namespace game_code::entry_access;

namespace {

// Routines of the front-end overlay, reached through the function lookup.
constexpr uint32_t kPackValues = 0x800FE33C;     // 100-byte form -> 19 bytes
constexpr uint32_t kPackForm = 0x800FE188;       // 344-byte form -> 161 bytes
constexpr uint32_t kUnpackForm = 0x800FE224;     // 161 bytes -> 344-byte form
constexpr uint32_t kStorePacked = 0x800FE490;    // packed profile and choices -> entry record
constexpr uint32_t kConvertVariant = 0x800FDC40; // 62-byte temporary -> variant record
constexpr uint32_t kCachePacked = 0x800FE884;    // entry record's packed areas -> cache slot

constexpr uint32_t kFarVariantBuilder = 0x700; // below the work-area pointer

void building_stopped(const char* step, const char* what) {
    std::fprintf(stderr, "[gorm64vx] %s: %s; the entry records are not built\n", step, what);
    std::fflush(stderr);
}

void call_front_end(uint8_t* rdram, zarnet_context* ctx, uint32_t routine, uint32_t a0, uint32_t a1, uint32_t a2 = 0) {
    args(ctx, a0, a1, a2);
    LOOKUP_FUNC(routine)(rdram, ctx);
}

// Loads entry file `number` into a heap block whose address goes to
// `global` (0 when the heap has no room, and then nothing is loaded).
void load_entry_file(uint8_t* rdram, zarnet_context* ctx, uint32_t number, uint32_t global) {
    const uint32_t frame = push_frame(ctx, 40);
    const uint32_t record = frame + 16;
    args(ctx, record, number);
    GAME_CALL(80003DC4);
    const uint32_t block = heap_allocate(rdram, ctx, u32(rdram, record + 8));
    put32(rdram, global, block);
    if (block != 0) load_rom_file(rdram, ctx, record, number, block);
    pop_frame(ctx, 40);
}

void free_global(uint8_t* rdram, zarnet_context* ctx, uint32_t global) {
    const uint32_t block = u32(rdram, global);
    if (block != 0) heap_free(rdram, ctx, block);
    put32(rdram, global, 0);
}

void release_variant_file(uint8_t* rdram, zarnet_context* ctx) {
    free_global(rdram, ctx, kVariantFile);
    GAME_CALL(8000A940);
}

} // namespace

// ==== Accessors ===================================================================================

// a0 index: the entry record.
GAME_FUNC(main_1050, 8000AD80, 0x6C) { ctx->r2 = S32(entry_record(rdram, uint64_t(ctx->r4))); }

// a0 id: the entry record, after the fan edition's fix-up (entered with v0 =
// the record and v1 = the index).
GAME_FUNC(main_1050, 8000ADEC, 0xB4) {
    const uint32_t index = index_of_id(rdram, ctx->r4);
    ctx->r2 = S32(entry_record(rdram, index));
    ctx->r3 = S32(index);
    GAME_TAIL_CALL(8002C5A8);
}

// a0 index, a1 variant (a1 & 3): the variant record.
GAME_FUNC(main_1050, 8000AC4C, 0x68) {
    ctx->r2 = S32(variant_record(rdram, uint64_t(ctx->r4), U32(ctx->r5)));
}

// a0 id, a1 variant: the variant record.
GAME_FUNC(main_1050, 8000ACB4, 0xCC) {
    ctx->r2 = S32(variant_record(rdram, index_of_id(rdram, ctx->r4), U32(ctx->r5)));
}

// ==== Entry files =================================================================================

// Loads entry file 107 unless it is loaded, then entry file 108.
GAME_FUNC(main_1050, 8000A858, 0x5C) {
    if (u32(rdram, kVariantFile) == 0) load_entry_file(rdram, ctx, kVariantFileNumber, kVariantFile);
    GAME_TAIL_CALL(8000A8EC);
}

// Loads entry file 108 unless it is loaded.
GAME_FUNC(main_1050, 8000A8EC, 0x54) {
    if (u32(rdram, kStringTable) == 0) load_entry_file(rdram, ctx, kStringFileNumber, kStringTable);
}

// Frees entry file 107, then entry file 108.
GAME_FUNC(main_1050, 8000A8B4, 0x38) {
    free_global(rdram, ctx, kVariantFile);
    GAME_TAIL_CALL(8000A940);
}

// Frees entry file 108.
GAME_FUNC(main_1050, 8000A940, 0x30) { free_global(rdram, ctx, kStringTable); }

// ==== Start-up and release ========================================================================

// Entry-data start-up: default records cleared, the main blocks created once
// (v0 = 1 when this call created them), the group table rebuilt with the
// string table, which is freed again.
GAME_FUNC(main_1050, 8000A970, 0xFC) {
    clear_bytes(rdram, ctx, kDefaultVariant, kVariantSize);
    clear_bytes(rdram, ctx, kDefaultEntry, kEntrySize);
    uint32_t created = 0;
    if (u32(rdram, kEntryBlock) == 0) {
        const uint32_t entries = heap_allocate(rdram, ctx, kEntryBlockSize);
        const uint32_t variants = heap_allocate(rdram, ctx, kVariantBlockSize);
        if (entries == 0 || variants == 0) {
            heap_free(rdram, ctx, entries);
            heap_free(rdram, ctx, variants);
            building_stopped("entry-data start-up", "the game heap has no room for the record blocks");
        } else {
            put32(rdram, kEntryBlock, entries);
            clear_bytes(rdram, ctx, entries, kEntrySize);
            put32(rdram, kVariantBlock, variants);
            clear_bytes(rdram, ctx, variants, kVariantSize);
            put32(rdram, kBlocksCreated, 1);
            created = 1;
        }
    }
    if (u32(rdram, kStringTable) == 0) load_entry_file(rdram, ctx, kStringFileNumber, kStringTable);
    GAME_CALL(8000A564);
    free_global(rdram, ctx, kStringTable);
    ctx->r2 = S32(created);
}

// Frees the two main blocks.
GAME_FUNC(main_1050, 8000AA6C, 0x40) {
    free_global(rdram, ctx, kEntryBlock);
    free_global(rdram, ctx, kVariantBlock);
}

// Creates and builds the 16 extra entries: extra entry 115 + k from the ROM
// entry of id 0xC01 + k.
GAME_FUNC(main_1050, 8000AAAC, 0x150) {
    const uint32_t variants = heap_allocate(rdram, ctx, kExtraVariantBlockSize);
    const uint32_t entries = heap_allocate(rdram, ctx, kExtraEntryBlockSize);
    if (variants == 0 || entries == 0) {
        heap_free(rdram, ctx, variants);
        heap_free(rdram, ctx, entries);
        put32(rdram, kExtraVariantBlock, 0);
        put32(rdram, kExtraEntryBlock, 0);
        building_stopped("extra entries", "the game heap has no room for the extra record blocks");
        return;
    }
    put32(rdram, kExtraVariantBlock, variants);
    put32(rdram, kExtraEntryBlock, entries);
    clear_bytes(rdram, ctx, variants, kExtraVariantBlockSize);
    clear_bytes(rdram, ctx, entries, kExtraEntryBlockSize);
    if (u32(rdram, kVariantFile) == 0) load_entry_file(rdram, ctx, kVariantFileNumber, kVariantFile);
    GAME_CALL(8000A8EC);
    for (uint32_t k = 0; k < kExtraEntries; ++k) {
        const uint32_t id = kFirstExtraSource + k;
        for (uint32_t j = 0; j < kVariants; ++j) {
            args(ctx, id, j, u32(rdram, kExtraVariantBlock) + kVariantSize * (kVariants * k + j));
            GAME_CALL(8000B06C);
        }
        args(ctx, id, u32(rdram, kExtraEntryBlock) + kEntrySize * k);
        GAME_CALL(8000B1A4);
    }
    release_variant_file(rdram, ctx);
}

// Frees the extra blocks.
GAME_FUNC(main_1050, 8000ABFC, 0x50) {
    free_global(rdram, ctx, kExtraVariantBlock);
    free_global(rdram, ctx, kExtraEntryBlock);
}

// ==== Building ====================================================================================

// Builds every record of the main blocks from the ROM entries and entry
// file 107; slot 0 first, as the template the others copy.
GAME_FUNC(main_1050, 8000B3E4, 0x244) {
    if (u32(rdram, kVariantFile) == 0) load_entry_file(rdram, ctx, kVariantFileNumber, kVariantFile);
    GAME_CALL(8000A8EC);
    if (u32(rdram, kEntryBlock) == 0 || u32(rdram, kVariantBlock) == 0) {
        building_stopped("entry records", "the record blocks do not exist");
        release_variant_file(rdram, ctx);
        return;
    }
    if (u32(rdram, kVariantFile) == 0) {
        building_stopped("entry records", "entry file 107 could not be loaded");
        release_variant_file(rdram, ctx);
        return;
    }
    for (uint32_t n = 0; n < kRomEntries; ++n) {
        args(ctx, n);
        GAME_CALL(8000A270);
        const gpr id = ctx->r2;
        const uint32_t r = rom_record(rdram, index_of_id(rdram, id));
        for (uint32_t j = 0; j < kVariants; ++j) {
            const uint32_t v = u32(rdram, kVariantBlock) + kVariantSize * (kVariants * n + j);
            const uint32_t source = u32(rdram, kVariantFile) +
                                    kVariantSourceSize * (u16(rdram, r + RomEntry::kFirstVariant) + j);
            args(ctx, v, source);
            GAME_CALL(8000AEA0);
            write_names(rdram, ctx, v, u16(rdram, r + RomEntry::kFirstName));
        }
        ctx->r4 = id;
        ctx->r5 = S32(u32(rdram, kEntryBlock) + kEntrySize * n);
        GAME_CALL(8000B1A4);
    }
    release_variant_file(rdram, ctx);
}

// a0 id, a1 entry record D: D from the id's ROM entry, its packed areas from
// the template and the entry's packed files (id 0: the template itself, from
// default forms and the three template file pairs).
GAME_FUNC(main_1050, 8000B1A4, 0x240) {
    const gpr id = ctx->r4;
    const uint32_t d = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 752);
    const uint32_t choices = frame + 16, profile = frame + 216;
    const uint32_t file_a = frame + 256, file_b = frame + 272;
    const uint32_t form100 = frame + 288, form344 = frame + 388;
    clear_bytes(rdram, ctx, d, kEntrySize);
    clear_bytes(rdram, ctx, choices, kPackedChoicesArea);
    clear_bytes(rdram, ctx, profile, kPackedProfileArea);

    const uint32_t r = rom_record(rdram, index_of_id(rdram, id));
    put16(rdram, d + Entry::kValue, u8(rdram, r + RomEntry::kValue));
    put16(rdram, d + Entry::kSecondValue, u8(rdram, r + RomEntry::kSecondValue));
    put8(rdram, d + Entry::kLow, u8(rdram, r + RomEntry::kLow));
    put8(rdram, d + Entry::kSmall + 1, 1);
    put8(rdram, d + Entry::kSmall + 2, 4);
    put8(rdram, d + Entry::kSmall + 0, 0);
    put8(rdram, d + Entry::kSmall + 3, 5);
    put8(rdram, d + Entry::kHigh, u8(rdram, r + RomEntry::kHigh));
    put8(rdram, d + Entry::kRow, u8(rdram, r + RomEntry::kRow));
    put8(rdram, d + Entry::kProperty, u8(rdram, r + RomEntry::kProperty));

    if (id != 0) {
        const uint32_t templ = u32(rdram, kEntryBlock);
        if (templ == 0) {
            building_stopped("entry record", "the template record does not exist");
        } else {
            copy_bytes(rdram, ctx, templ + Entry::kPackedForm, d + Entry::kPackedForm, Entry::kPackedFormSize);
            load_rom_file(rdram, ctx, file_a, u16(rdram, r + RomEntry::kChoicesFile), choices);
            load_rom_file(rdram, ctx, file_b, u16(rdram, r + RomEntry::kProfileFile), profile);
            call_front_end(rdram, ctx, kStorePacked, d, profile, choices);
        }
    } else {
        clear_bytes(rdram, ctx, form100, kProfileRecordSize);
        for (uint32_t o = 42; o <= 60; o += 2) put16(rdram, form100 + o, 3);
        put16(rdram, form100 + 80, 9);
        put16(rdram, form100 + 86, 123);
        call_front_end(rdram, ctx, kPackValues, form100, d + Entry::kPackedValues);
        clear_bytes(rdram, ctx, form344, 344);
        call_front_end(rdram, ctx, kPackForm, form344, d + Entry::kPackedForm);
        for (uint32_t k = 0; k < 3; ++k) {
            load_rom_file(rdram, ctx, file_a, u16(rdram, kTemplateFiles + 4 * k), choices);
            load_rom_file(rdram, ctx, file_b, u16(rdram, kTemplateFiles + 4 * k + 2), profile);
            call_front_end(rdram, ctx, kStorePacked, d, profile, choices);
        }
    }
    pop_frame(ctx, 752);
}

namespace {

// Bytes of a variant source record copied into the converter's temporary:
// {temporary byte, source byte}.
constexpr uint8_t kSourceBytes[][2] = {
    {0, 0},   {1, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 7},   {10, 34}, {11, 29},
    {30, 12}, {31, 13}, {32, 14}, {33, 18}, {34, 19}, {36, 20}, {37, 21}, {39, 15}, {42, 16}, {43, 17},
    {45, 22}, {46, 23}, {48, 24}, {49, 25}, {51, 26}, {52, 27}, {53, 28}, {54, 8},  {55, 9},  {56, 10},
    {57, 11},
};
// The rest, chosen by source byte 29.
constexpr uint8_t kWithByte29[][2] = {
    {9, 40}, {12, 41}, {15, 46}, {18, 47}, {21, 48}, {19, 42}, {20, 43}, {22, 44}, {23, 45},
};
constexpr uint8_t kWithoutByte29[][2] = {
    {9, 30}, {12, 32}, {15, 33}, {18, 35}, {21, 37}, {24, 38}, {27, 39},
};

} // namespace

// a0 variant record, a1 49-byte source record: the source's bytes placed in
// a 62-byte temporary, which the front end's converter stores.
GAME_FUNC(main_1050, 8000AEA0, 0x1CC) {
    const uint32_t v = U32(ctx->r4), s = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 88);
    const uint32_t t = frame + 16;
    clear_bytes(rdram, ctx, t, kVariantSize);
    for (const auto& p : kSourceBytes) put8(rdram, t + p[0], u8(rdram, s + p[1]));
    if (u8(rdram, s + 29) != 0) {
        for (const auto& p : kWithByte29) put8(rdram, t + p[0], u8(rdram, s + p[1]));
    } else {
        for (const auto& p : kWithoutByte29) put8(rdram, t + p[0], u8(rdram, s + p[1]));
    }
    call_front_end(rdram, ctx, kConvertVariant, t, v);
    pop_frame(ctx, 88);
}

// a0 id, a1 variant, a2 variant record: filled by the fan edition's far code,
// entered with this routine's 32-byte frame open (s0-s2 and ra at sp+16 on),
// s0 = the id's ROM entry, s2 = the record, v0 = the ROM entry's first
// variant record number; it leaves through func_8000B104 or func_8000B16C.
GAME_FUNC(main_1050, 8000B06C, 0x98) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 16, U32(ctx->r16));
    put32(rdram, frame + 20, U32(ctx->r17));
    put32(rdram, frame + 24, U32(ctx->r18));
    put32(rdram, frame + 28, U32(ctx->r31));
    ctx->r18 = ctx->r6;
    const uint32_t r = rom_record(rdram, index_of_id(rdram, ctx->r4));
    ctx->r16 = S32(r);
    ctx->r2 = S32(u16(rdram, r + RomEntry::kFirstVariant));
    ctx->r4 = ctx->r6;
    GAME_TAIL_LOOKUP(u32(rdram, game_code::fan::kWorkAreaPointer) - kFarVariantBuilder);
}

namespace {

void close_variant_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    ctx->r16 = S32(u32(rdram, frame + 16));
    ctx->r17 = S32(u32(rdram, frame + 20));
    ctx->r18 = S32(u32(rdram, frame + 24));
    ctx->r31 = S32(u32(rdram, frame + 28));
    pop_frame(ctx, 32);
}

} // namespace

// Continuation from the far code: both names into the record s2 from the
// ROM entry s0, then func_8000B06C's frame closes.
GAME_FUNC(main_1050, 8000B104, 0x68) {
    write_names(rdram, ctx, U32(ctx->r18), u16(rdram, U32(ctx->r16) + RomEntry::kFirstName));
    close_variant_frame(rdram, ctx);
}

// Continuation from the far code: func_8000B06C's frame closes.
GAME_FUNC(main_1050, 8000B16C, 0x18) { close_variant_frame(rdram, ctx); }

// a0 entry record: its 161-byte packed area unpacked by the front end into
// a 352-byte area of the frame; v0 of that routine.
GAME_FUNC(main_1050, 8000B184, 0x20) {
    const uint32_t d = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 368);
    call_front_end(rdram, ctx, kUnpackForm, frame + 16, d + Entry::kPackedForm);
    pop_frame(ctx, 368);
}

// a0 id: the names of variant 0 copied into variants 1-3. An id without
// records leaves the default records alone.
GAME_FUNC(main_1050, 8000B628, 0x120) {
    const uint32_t v0 = variant_record(rdram, index_of_id(rdram, ctx->r4), 0);
    if (v0 == kDefaultVariant) return;
    for (uint32_t k = 1; k < kVariants; ++k) {
        copy_bytes(rdram, ctx, v0 + Variant::kFirstName, v0 + kVariantSize * k + Variant::kFirstName,
                   Variant::kFirstNameSize);
        copy_bytes(rdram, ctx, v0 + Variant::kSecondName, v0 + kVariantSize * k + Variant::kSecondName,
                   Variant::kSecondNameSize);
    }
}

// ==== The entry cache =============================================================================

// a0 id, a1 variant, a2 cache slot: the entry's properties, packed areas and
// names; nothing for an id without an index.
GAME_FUNC(main_1050, 8000B748, 0x1C0) {
    const gpr id = ctx->r4;
    const uint32_t variant = U32(ctx->r5), slot = U32(ctx->r6);
    const uint32_t index = index_of_id(rdram, id);
    if (index == 0) return;
    const uint32_t d = entry_record(rdram, index);
    const uint32_t v = variant_record(rdram, index, variant);
    put8(rdram, slot + Cache::kLow, u8(rdram, d + Entry::kLow));
    put8(rdram, slot + Cache::kHigh, u8(rdram, d + Entry::kHigh));
    ctx->r4 = id;
    GAME_CALL(8000ADEC);
    put8(rdram, slot + Cache::kScaled, uint8_t(scaled(int32_t(u16(rdram, d + Entry::kValue)) + 150)));
    put8(rdram, slot + Cache::kTableValue, uint8_t(u16(rdram, kSixByteTable + 6 * uint32_t(u8(rdram, d + Entry::kRow)))));
    call_front_end(rdram, ctx, kCachePacked, d + Entry::kPackedValues, d + Entry::kPackedForm, slot);
    copy_bytes(rdram, ctx, v + Variant::kFirstName, slot + Cache::kFirstName, Variant::kFirstNameSize);
    copy_bytes(rdram, ctx, v + Variant::kSecondName, slot + Cache::kSecondName, Variant::kSecondNameSize);
    copy_bytes(rdram, ctx, v + Variant::kData, slot + Cache::kData, Variant::kDataSize);
}
