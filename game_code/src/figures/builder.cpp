// The figure builder: a 62-byte figure descriptor (selector and colour bytes
// chosen in the front end) into the 624-byte figure record of an object
// slot. It is one routine with a 648-byte frame; the fan edition replaced
// some of its instructions with jumps into its own code, which jumps back
// in at fixed points. Each of those points is a function here that does the
// rest of the routine from there until it leaves again or returns, on the
// frame and the saved registers that the start set up
// (game_code/figure_builder.hpp). Every leave is a tail call.
//
// Stages: A the descriptor copy, validated selectors, default colours and
// the base id lists; B the s4 part; C the s6 and s5 parts and the part-file
// load; D the part-file marker, the table-driven selector steps and the id
// triple; E fixed ids and colour bytes by one of two schemes; F the epilogue.
#include "engine/heap_calls.hpp"
#include "game_code/figure_builder.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;
namespace fb = game_code::figure_builder;

GAME_DECL(80003DC4); // look a ROM file up
GAME_DECL(80003E88); // load a ROM file
GAME_DECL(80018758); // attachment part slots of a kind
GAME_DECL(80032220); // memory copy
GAME_DECL(8001C230); // list sizes
GAME_DECL(8001C238);
GAME_DECL(8001C240);
GAME_DECL(8001C248);
GAME_DECL(8001C250);
GAME_DECL(8001C284);
GAME_DECL(8001C2C8);
GAME_DECL(8001C2D0);
GAME_DECL(8001C2D8);
GAME_DECL(8001C2E0);
GAME_DECL(8001C2E8);
GAME_DECL(8001C2F0);
GAME_DECL(8001C2F8);
GAME_DECL(8001C300);
GAME_DECL(8001C308);
GAME_DECL(8001C310);
GAME_DECL(8001C33C);
GAME_DECL(8001C344);
GAME_DECL(8001C34C);
GAME_DECL(8001C354);
GAME_DECL(8001C35C);
GAME_DECL(8001C364);
GAME_DECL(8001C36C);
GAME_DECL(8001C374);
// The fan edition's code at the leave points, and its table lookups.
GAME_DECL(80031AC0);
GAME_DECL(80031B28);
GAME_DECL(80041098);
GAME_DECL(800317DC);
GAME_DECL(8003B0D8);
GAME_DECL(80031608);
GAME_DECL_STATIC(1, 800313F4);
GAME_DECL_STATIC(1, 80031434);
GAME_DECL_STATIC(1, 80031474);
// Re-entry points defined below.
GAME_DECL(80019138);
GAME_DECL(80019248);
GAME_DECL(80019558);
GAME_DECL(80019E90);

namespace {

// Slot maps: zero-terminated byte lists of part slots.
constexpr uint32_t kBaseMap = 0x80046B5C, kBaseMapLength = 17;
// Id lists by s3: base, alternate base, base with colours.
constexpr uint32_t kBaseLists = 0x80042CD0, kAltBaseLists = 0x80042CF4, kColourBaseLists = 0x80042D18;
// Arrays (by s3) of id lists, by the s4 and s5 selectors.
constexpr uint32_t kS4Arrays = 0x80043F7C, kS5Arrays = 0x8004438C;
// Part records (an id list with the kind byte at +0x23) by the s4 and s5 selectors.
constexpr uint32_t kS4Parts = 0x80044160, kS5Parts = 0x80044BAC;
constexpr uint32_t kKindByte = 0x23, kPartHalfword = 0x22;
// Default colour pairs, two bytes per selector value.
constexpr uint32_t kS4Colours = 0x80043E40, kS5Colours = 0x80044C7C, kS6Colours = 0x80045260;
constexpr uint32_t kColours42 = 0x8004544C, kColours45 = 0x800454E4, kColours51 = 0x80045864;
constexpr uint32_t kHeldPartByS6 = 0x80045240; // byte by s6, replaces the held part when nonzero
// The s4 part-record words that leave the first array in place of s4's own.
constexpr uint32_t kSharedArrays[] = {0x80040E7C, 0x80041EDC, 0x800424C4};
constexpr uint32_t kPlainFirstArray = 0x80040B88;

constexpr uint32_t kFileMarker = 63;
constexpr int32_t kAdjustAbove = 5218;

inline uint32_t record(const zarnet_context* ctx) { return U32(ctx->r17); }
inline uint32_t descriptor(const zarnet_context* ctx) { return U32(ctx->r18); }
// Descriptor byte n, signed.
inline int32_t d(const uint8_t* rdram, const zarnet_context* ctx, uint32_t n) { return s8(rdram, descriptor(ctx) + n); }
inline uint32_t w(const uint8_t* rdram, uint32_t a) { return u32(rdram, a); }
// Word `index` (signed) of the word table at `table`.
inline uint32_t word_at(const uint8_t* rdram, uint32_t table, int32_t index) {
    return u32(rdram, table + uint32_t(index) * 4);
}

void add_flags(uint8_t* rdram, uint32_t rec, uint32_t bits) {
    put32(rdram, rec + fb::kFlags, u32(rdram, rec + fb::kFlags) | bits);
}

bool in_list(int32_t selector, int32_t size) { return selector >= 0 && selector < size; }

// Ids of `list` into halfword +0 of the part slots that `map` names, up to
// the map's first 0.
void put_part_slots(uint8_t* rdram, uint32_t rec, uint32_t list, uint32_t map) {
    if (rec == 0 || list == 0) return;
    for (uint32_t k = 0;; ++k) {
        const int32_t slot = s8(rdram, map + k);
        if (slot == 0) break;
        if (const uint16_t id = u16(rdram, list + 2 * k)) put16(rdram, rec + fb::kSlotSize * uint32_t(slot), id);
    }
}

// The same over the first 17 bytes of the base map with no zero test: a 0
// among them targets slot 0.
void put_base_slots(uint8_t* rdram, uint32_t rec, uint32_t list) {
    if (rec == 0 || list == 0) return;
    for (uint32_t k = 0; k < kBaseMapLength; ++k) {
        const int32_t slot = s8(rdram, kBaseMap + k);
        if (const uint16_t id = u16(rdram, list + 2 * k)) put16(rdram, rec + fb::kSlotSize * uint32_t(slot), id);
    }
}

// Ids of `list` into the dense 4-byte entries of `run` with the two colour
// bytes at `colours`; the map only counts the entries.
void put_entry_run(uint8_t* rdram, uint32_t run, uint32_t list, uint32_t map, uint32_t colours) {
    if (run == 0 || list == 0 || s8(rdram, map) == 0) return;
    uint32_t k = 0;
    do {
        if (const uint16_t id = u16(rdram, list + 2 * k)) {
            put16(rdram, run + 4 * k, id);
            put8(rdram, run + 4 * k + 2, u8(rdram, colours));
            put8(rdram, run + 4 * k + 3, u8(rdram, colours + 1));
        }
        ++k;
    } while (s8(rdram, map + k) != 0);
}

// Extra ids when the first id list of an array has any of four halfwords set.
void extra_ids_flag(uint8_t* rdram, uint32_t rec, uint32_t array) {
    const uint32_t q = w(rdram, array);
    for (uint32_t at : {0x10u, 0x12u, 0x1Au, 0x20u}) {
        if (u16(rdram, q + at) != 0) {
            add_flags(rdram, rec, fb::kFlagExtraIds);
            return;
        }
    }
}

// Entry i of a default colour pair: a zero descriptor byte takes the table's
// byte; a nonzero table byte keeps the key in the record and sets the flag.
void default_colour(uint8_t* rdram, uint32_t rec, uint32_t table, int32_t key, uint32_t i, uint32_t byte_at,
                    uint32_t record_byte, uint32_t flag) {
    const uint8_t t = u8(rdram, table + uint32_t(2 * key) + i);
    if (u8(rdram, byte_at) == 0) put8(rdram, byte_at, t);
    if (t != 0) {
        put8(rdram, rec + record_byte, uint8_t(key));
        add_flags(rdram, rec, flag);
    }
}

void attachments(uint8_t* rdram, zarnet_context* ctx, uint32_t colours, uint32_t part) {
    args(ctx, record(ctx), colours, U32(ctx->r19), u8(rdram, part + kKindByte));
    GAME_CALL(80018758);
}

// v0 of the list-size getter at `addr`.
#define LIST_SIZE(addr, out)                                                                                 \
    do {                                                                                                     \
        GAME_CALL(addr);                                                                                     \
        (out) = int32_t(U32(ctx->r2));                                                                       \
    } while (0)

} // namespace

// ==== Stage A =======================================================================================

// a0 descriptor, a1 record (cleared by the caller).
GAME_FUNC(main_1050, 800188AC, 0x5C4) {
    const uint32_t source = U32(ctx->r4), rec = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, fb::kFrameSize);
    const gpr* saved = &ctx->r16;
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, frame + fb::kSavedS0 + 4 * i, U32(saved[i]));
    put32(rdram, frame + fb::kSavedS8, U32(ctx->r30));
    put32(rdram, frame + fb::kSavedRa, U32(ctx->r31));
    const uint32_t desc = frame + fb::kDescriptor;
    ctx->r17 = S32(rec);
    ctx->r18 = S32(desc);
    args(ctx, source, desc, fb::kDescriptorSize);
    GAME_CALL(80032220);

    if (d(rdram, ctx, 11) != 0) add_flags(rdram, rec, fb::kFlagScheme1);
    ctx->r30 = 0;

    int32_t size = 0;
    put8(rdram, rec + fb::kKeptColour, uint8_t(d(rdram, ctx, 1)));
    LIST_SIZE(8001C230, size);
    if (!in_list(s8(rdram, rec + fb::kKeptColour), size)) {
        if (s8(rdram, rec + fb::kKeptColour) == 32) add_flags(rdram, rec, fb::kFlagPlainColours);
        put8(rdram, rec + fb::kKeptColour, 0);
    }
    put8(rdram, rec + fb::kKeptVariant, uint8_t(d(rdram, ctx, 10)));
    LIST_SIZE(8001C238, size);
    if (!in_list(s8(rdram, rec + fb::kKeptVariant), size)) put8(rdram, rec + fb::kKeptVariant, 0);

    LIST_SIZE(8001C240, size);
    ctx->r19 = in_list(d(rdram, ctx, 0), size) ? d(rdram, ctx, 0) : 0;
    args(ctx, U32(ctx->r19));
    LIST_SIZE(8001C248, size);
    ctx->r20 = in_list(d(rdram, ctx, 3), size) ? d(rdram, ctx, 3) : 0;
    for (uint32_t i = 0; i < 2; ++i)
        default_colour(rdram, rec, kS4Colours, int32_t(ctx->r20), i, desc + 4 + i, fb::kDefaultedParts, 0x1000);

    args(ctx, U32(ctx->r19), U32(ctx->r20));
    LIST_SIZE(8001C250, size);
    ctx->r21 = in_list(d(rdram, ctx, 6), size) ? d(rdram, ctx, 6) : 0;
    for (uint32_t i = 0; i < 2; ++i)
        default_colour(rdram, rec, kS5Colours, int32_t(ctx->r21), i, desc + 7 + i, fb::kDefaultedParts + 1, 0x2000);

    args(ctx, uint32_t(d(rdram, ctx, 11)), U32(ctx->r20));
    LIST_SIZE(8001C284, size);
    ctx->r22 = in_list(d(rdram, ctx, 54), size) ? d(rdram, ctx, 54) : 0;
    for (uint32_t i = 0; i < 2; ++i)
        default_colour(rdram, rec, kS6Colours, int32_t(ctx->r22), i, desc + 55 + i, fb::kDefaultedParts + 2, 0x4000);

    // Keys used as they stand; +45 and +48 share one table.
    static constexpr struct {
        uint32_t key;
        uint32_t table;
        uint32_t record_byte;
        uint32_t flag;
    } kPairs[] = {
        {42, kColours42, fb::kDefaultedParts + 3, 0x8000},
        {45, kColours45, fb::kDefaultedParts + 4, 0x20000},
        {48, kColours45, fb::kDefaultedParts + 5, 0x40000},
        {51, kColours51, fb::kDefaultedParts + 6, 0x10000},
    };
    for (uint32_t i = 0; i < 2; ++i) {
        for (const auto& p : kPairs)
            default_colour(rdram, rec, p.table, d(rdram, ctx, p.key), i, desc + p.key + 1 + i, p.record_byte, p.flag);
    }

    const uint32_t d9 = uint32_t(d(rdram, ctx, 9)), d12 = uint32_t(d(rdram, ctx, 12));
    args(ctx, d9, d12);
    LIST_SIZE(8001C344, size);
    const int32_t held = d(rdram, ctx, 24);
    put16(rdram, frame + fb::kHeldPart, uint16_t(held >= 1 && held < size ? held : 0));
    args(ctx, d9, d12);
    LIST_SIZE(8001C34C, size);
    const int32_t s7 = d(rdram, ctx, 27);
    ctx->r23 = s7 >= 1 && s7 < size ? s7 + 31 : 0;

    if (rec != 0) {
        put_base_slots(rdram, rec, word_at(rdram, kBaseLists, int32_t(ctx->r19)));
        if (const uint32_t list = word_at(rdram, kColourBaseLists, int32_t(ctx->r19))) {
            for (uint32_t k = 0; k < kBaseMapLength; ++k) {
                const uint16_t v = u16(rdram, list + 2 * k);
                if (v == 0) continue;
                const uint32_t slot = rec + fb::kSlotSize * uint32_t(int32_t(s8(rdram, kBaseMap + k)));
                put16(rdram, slot + 4, v);
                put16(rdram, slot + 2, uint16_t(v + 1));
                put8(rdram, slot + 6, u8(rdram, desc + 1));
                put8(rdram, slot + 7, u8(rdram, desc + 2));
            }
        }
    }
    ctx->r2 = ctx->r22;
    GAME_TAIL_CALL(80031AC0);
}

// ==== Stage B: the s4 part ==========================================================================

namespace {

// Steps 3-5 of stage B: the s4 part record's entry run and the extra-ids flag.
void s4_part_rest(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t rec = record(ctx);
    const int32_t s4 = int32_t(ctx->r20);
    put_entry_run(rdram, rec + 0xC8, word_at(rdram, kS4Parts, s4), kBaseMap, descriptor(ctx) + 4);
    extra_ids_flag(rdram, rec, word_at(rdram, kS4Arrays, s4));
    ctx->r2 = ctx->r22;
}

// The first array of the s4 table, whatever s4 is.
void first_array_slots(uint8_t* rdram, zarnet_context* ctx) {
    put_part_slots(rdram, record(ctx), word_at(rdram, w(rdram, kS4Arrays), int32_t(ctx->r19)), kBaseMap);
}

} // namespace

// With the fan edition's lookup by s6 (s6 <= 28).
GAME_FUNC(main_1050, 80018E70, 0xE8) {
    ctx->r2 = S32(4 * U32(ctx->r22));
    GAME_CALL_STATIC(1, 800313F4);
    const uint32_t found = U32(ctx->r3);
    if (found == kSharedArrays[0] || found == kSharedArrays[1] || found == kSharedArrays[2]) {
        first_array_slots(rdram, ctx);
    } else {
        const int32_t s4 = int32_t(ctx->r20);
        put_part_slots(rdram, record(ctx), word_at(rdram, word_at(rdram, kS4Arrays, s4), int32_t(ctx->r19)), kBaseMap);
        attachments(rdram, ctx, descriptor(ctx) + 4, word_at(rdram, kS4Parts, s4));
    }
    s4_part_rest(rdram, ctx);
    GAME_TAIL_CALL(80031B28);
}

// Without it (s6 > 28).
GAME_FUNC(main_1050, 80018F58, 0x160) {
    first_array_slots(rdram, ctx);
    s4_part_rest(rdram, ctx);
    GAME_TAIL_CALL(80031B28);
}

// ==== Stage C: the s6 and s5 parts, the part file ===================================================

// v0 = s6 x 4: the s6 slot list.
GAME_FUNC(main_1050, 800190B8, 0x80) {
    GAME_CALL_STATIC(1, 800313F4);
    const uint32_t array = U32(ctx->r3);
    if (array == 0) {
        GAME_TAIL_CALL(80041098);
    }
    const uint32_t list = word_at(rdram, array, int32_t(ctx->r19));
    if (record(ctx) != 0 && list != 0 && s8(rdram, kBaseMap) != 0) {
        put_part_slots(rdram, record(ctx), list, kBaseMap);
        GAME_TAIL_CALL(80041098);
    }
    GAME_TAIL_CALL(80019138);
}

// v0 = s6 x 4: the s6 id entries.
GAME_FUNC(main_1050, 80019138, 0x110) {
    const uint32_t rec = record(ctx);
    const uint32_t by_s6 = U32(ctx->r2);
    GAME_CALL_STATIC(1, 80031434);
    if (const uint32_t part = U32(ctx->r2)) {
        put_entry_run(rdram, rec + 0x150, part, kBaseMap, descriptor(ctx) + 55);
        if (u16(rdram, rec + 0x150) != 0) put32(rdram, rec + 0xC8, u32(rdram, rec + 0x150));
        ctx->r2 = S32(by_s6);
        GAME_CALL_STATIC(1, 80031434);
        attachments(rdram, ctx, descriptor(ctx) + 55, U32(ctx->r2));
    }
    const int32_t s6 = int32_t(ctx->r22);
    if (const int8_t held = s8(rdram, kHeldPartByS6 + uint32_t(s6))) put16(rdram, sp(ctx) + fb::kHeldPart, uint16_t(held));
    if (s6 == 14 || s6 == 15 || s6 == 25) add_flags(rdram, rec, fb::kFlagS6Kinds);
    GAME_TAIL_CALL(80019248);
}

namespace {

// Stage D from the selector steps on (defined with stage D).
void selector_steps_and_triple(uint8_t* rdram, zarnet_context* ctx);

} // namespace

// The s5 part, then the part file named by the first nonzero of three
// halfwords, loaded into a heap block for the fan edition's marker test.
GAME_FUNC(main_1050, 80019248, 0x1F8) {
    const uint32_t rec = record(ctx);
    const int32_t s5 = int32_t(ctx->r21);
    if ((U32(ctx->r21) & 0xFFFF) != 0) {
        ctx->r2 = S32(4 * U32(ctx->r22));
        GAME_CALL_STATIC(1, 80031474);
        if (U32(ctx->r2) == 0)
            put_part_slots(rdram, rec, word_at(rdram, word_at(rdram, kS5Arrays, s5), int32_t(ctx->r19)), kBaseMap);
        const uint32_t part = word_at(rdram, kS5Parts, s5);
        put_entry_run(rdram, rec + 0x10C, part, kBaseMap, descriptor(ctx) + 7);
        attachments(rdram, ctx, descriptor(ctx) + 7, part);
        extra_ids_flag(rdram, rec, word_at(rdram, kS5Arrays, s5));
    }
    uint32_t file = 0;
    for (uint32_t at : {0x158u, 0x114u, 0xD0u}) {
        file = u16(rdram, rec + at);
        if (file != 0) break;
    }
    if (file != 0) {
        const uint32_t number = (file + 1) & 0xFFFF;
        ctx->r16 = S32(number);
        args(ctx, sp(ctx) + fb::kRomRecord, number);
        GAME_CALL(80003DC4);
        const uint32_t block = game_code::heap_calls::heap_allocate(rdram, ctx, u32(rdram, sp(ctx) + fb::kRomRecord + 8));
        // Without a block the fan edition's test would read its marker from
        // address 0; the build goes on as if there were no part file.
        if (block != 0) {
            args(ctx, sp(ctx) + fb::kLoadRecord, number, block);
            GAME_CALL(80003E88);
            ctx->r16 = S32(block);
            ctx->r2 = kFileMarker;
            GAME_TAIL_CALL(800317DC);
        }
    }
    ctx->r16 = 0;
    selector_steps_and_triple(rdram, ctx);
    GAME_TAIL_CALL(8003B0D8);
}

// ==== Stage D: the part-file marker, selector steps and the id triple ================================

namespace {

constexpr uint32_t kMarkerMapByte = kBaseMap + 2; // the slot compared before the alternate list
constexpr uint32_t kMarkerIdOffset = 4;           // ... with this halfword of the base list

// One table-driven selector step: descriptor byte `selector` picks a part
// record (its id list into an entry run counted by `map`) and, for two of
// them, ids into the part slots that `map` names.
struct SelectorStep {
    uint32_t selector;
    uint32_t slot_arrays; // arrays (by s3) of id lists, by selector
    uint32_t slot_lists;  // id lists by selector
    uint32_t parts;       // part records by selector
    uint32_t run;         // record offset of the entry run
    uint32_t map;
};
constexpr SelectorStep kSelectorSteps[] = {
    {30, 0x80045384, 0, 0x800453A4, 0x1DC, 0x80046B70}, {33, 0, 0, 0x800453D0, 0x1F4, 0x80046B78},
    {36, 0, 0, 0x800453D0, 0x1FC, 0x80046B7C},          {39, 0, 0, 0x80046384, 0x194, kBaseMap},
    {42, 0, 0, 0x80045414, 0x1D8, 0x80046B80},          {45, 0, 0, 0x800454A4, 0x204, 0x80046B88},
    {48, 0, 0, 0x800454A4, 0x20C, 0x80046B8C},          {51, 0, 0x800456C4, 0x80045794, 0x214, 0x80046B90},
};
constexpr uint32_t kStep39Colours = 0x800463C4; // byte by record +0x24F: descriptor +40 for the copy
constexpr int32_t kLastStepAlwaysRuns = 51;     // runs with selector 0 too

constexpr uint32_t kTripleRows = 0x80042CC4;    // byte by s3: the row (s8) of stage E
constexpr uint32_t kTripleColumns = 0x80046048; // byte by descriptor +15
constexpr uint32_t kTriples = 0x80045D70;       // by column, row, descriptor +9
constexpr uint32_t kLastColumn = 15;

void selector_steps_and_triple(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t rec = record(ctx), desc = descriptor(ctx);
    const int32_t s3 = int32_t(ctx->r19), s4 = int32_t(ctx->r20), s6 = int32_t(ctx->r22);
    int32_t sizes[8] = {};
#define STEP_SIZE(addr, i)                                                                                   \
    do {                                                                                                     \
        args(ctx, U32(ctx->r19), U32(ctx->r20), U32(ctx->r21));                                              \
        LIST_SIZE(addr, sizes[i]);                                                                           \
    } while (0)
    STEP_SIZE(8001C2C8, 0);
    STEP_SIZE(8001C2D0, 1);
    STEP_SIZE(8001C2D0, 2);
    STEP_SIZE(8001C2F0, 3);
    STEP_SIZE(8001C2D8, 4);
    STEP_SIZE(8001C2E0, 5);
    STEP_SIZE(8001C2E0, 6);
    STEP_SIZE(8001C2E8, 7);
#undef STEP_SIZE
    for (uint32_t i = 0; i < 8; ++i) {
        const SelectorStep& step = kSelectorSteps[i];
        const int32_t sel = d(rdram, ctx, step.selector);
        const bool runs = step.selector == kLastStepAlwaysRuns ? in_list(sel, sizes[i]) : sel > 0 && sel < sizes[i];
        if (!runs) continue;
        if (step.slot_arrays != 0)
            put_part_slots(rdram, rec, word_at(rdram, word_at(rdram, step.slot_arrays, sel), s3), step.map);
        if (step.slot_lists != 0) put_part_slots(rdram, rec, word_at(rdram, step.slot_lists, sel), step.map);
        const uint32_t part = word_at(rdram, step.parts, sel);
        const uint32_t colours = desc + step.selector + 1;
        switch (step.selector) {
        case 30:
            put_entry_run(rdram, rec + step.run, part, step.map, colours);
            if (sel == 7) add_flags(rdram, rec, fb::kFlagStep30Last);
            break;
        case 39:
            if (part == 0) break;
            put8(rdram, desc + 40, u8(rdram, kStep39Colours + uint32_t(int32_t(s8(rdram, rec + fb::kKeptColour)))));
            put_entry_run(rdram, rec + step.run, part, step.map, colours);
            if (ctx->r30 != 0) put16(rdram, rec + 0x19C, u16(rdram, part + kPartHalfword));
            put8(rdram, desc + 40, 0);
            break;
        case 51: {
            put_entry_run(rdram, rec + step.run, part, step.map, colours);
            const int32_t lift = 2 * int32_t(s8(rdram, rec + fb::kKeptColour));
            for (uint32_t at : {0x218u, 0x220u}) {
                const int32_t id = s16(rdram, rec + at);
                if (id > kAdjustAbove) put16(rdram, rec + at, uint16_t(id + lift));
            }
            const uint32_t array = word_at(rdram, kS4Arrays, s4);
            if (array == kPlainFirstArray) {
                add_flags(rdram, rec, fb::kFlagPlainFirstArray);
            } else {
                const uint32_t list = word_at(rdram, array, s3);
                if (u16(rdram, list + 6) != 0) put16(rdram, rec + 0x214, 0);
                if (u16(rdram, list + 0x14) != 0) put16(rdram, rec + 0x21C, 0);
            }
            break;
        }
        default: put_entry_run(rdram, rec + step.run, part, step.map, colours); break;
        }
    }

    ctx->r30 = u8(rdram, kTripleRows + uint32_t(s3));
    const uint32_t row = U32(ctx->r30);
    int32_t size = 0;
    args(ctx, U32(ctx->r19), U32(ctx->r20), U32(ctx->r21));
    LIST_SIZE(8001C2F8, size);
    const int32_t d9 = d(rdram, ctx, 9);
    uint32_t column = kLastColumn + 1;
    if (in_list(d9, size)) column = u8(rdram, kTripleColumns + uint32_t(d(rdram, ctx, 15)));
    uint32_t triple = 0;
    if (column <= kLastColumn) {
        if ((s6 == 29 || s6 == 31) && (column == 1 || column == 8)) column = u8(rdram, kTripleColumns);
        triple = word_at(rdram, w(rdram, w(rdram, kTriples + 4 * column) + 4 * row), d9);
    } else {
        triple = w(rdram, w(rdram, w(rdram, kTriples) + 4 * row));
    }
    put16(rdram, rec + 0xA0, u16(rdram, triple + 4));
    put16(rdram, rec + 0x20, u16(rdram, triple + 2));
    ctx->r5 = S32(triple);
}

} // namespace

// v1 = the part file's first byte, v0 = the marker 63, s0 = its block. A
// marked file applies the alternate base list when the compared slot still
// holds the base list's id.
GAME_FUNC(main_1050, 80019440, 0x118) {
    if (ctx->r3 == ctx->r2) {
        const uint32_t rec = record(ctx);
        const int32_t s3 = int32_t(ctx->r19);
        const uint32_t slot = rec + fb::kSlotSize * uint32_t(int32_t(s8(rdram, kMarkerMapByte)));
        if (u16(rdram, slot) == u16(rdram, word_at(rdram, kBaseLists, s3) + kMarkerIdOffset))
            put_base_slots(rdram, rec, word_at(rdram, kAltBaseLists, s3));
        ctx->r30 = 1;
    }
    GAME_TAIL_CALL(80019558);
}

// Entered only through the function lookup: releases the part file (s0).
GAME_FUNC(main_1050, 80019558, 0x938) {
    game_code::heap_calls::heap_free(rdram, ctx, U32(ctx->r16));
    selector_steps_and_triple(rdram, ctx);
    GAME_TAIL_CALL(8003B0D8);
}

// ==== Stage E: fixed ids and colour bytes ============================================================

namespace {

constexpr uint16_t kFixedId = 6441, kPlainShade = 5961, kSecondShade = 5991;

// Scheme 1 (descriptor +11 nonzero): its own five selectors in s3-s7 pick
// ids through the tables of 0x80046764 on; colour numbers 0-31 from the
// descriptor or the colour set of s6.
void scheme_1(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t rec = record(ctx);
    int32_t size = 0;
    LIST_SIZE(8001C354, size);
    ctx->r21 = in_list(d(rdram, ctx, 9), size) ? d(rdram, ctx, 9) : 0;
    LIST_SIZE(8001C35C, size);
    ctx->r22 = in_list(d(rdram, ctx, 12), size) ? d(rdram, ctx, 12) : 0;
    LIST_SIZE(8001C364, size);
    ctx->r19 = in_list(d(rdram, ctx, 15), size) ? d(rdram, ctx, 15) : 0;
    LIST_SIZE(8001C36C, size);
    ctx->r23 = in_list(d(rdram, ctx, 18), size) ? d(rdram, ctx, 18) : 0;
    LIST_SIZE(8001C374, size);
    ctx->r20 = in_list(d(rdram, ctx, 21), size) ? d(rdram, ctx, 21) : 0;
    const int32_t s3 = int32_t(ctx->r19), s4 = int32_t(ctx->r20), s5 = int32_t(ctx->r21);
    const int32_t s6 = int32_t(ctx->r22), s7 = int32_t(ctx->r23);
    const int32_t row = int8_t(U32(ctx->r30) & 0xFF);

    const uint32_t a =
        word_at(rdram, word_at(rdram, word_at(rdram, word_at(rdram, 0x80046764, s7), s3), row), s5);
    const uint32_t q = word_at(rdram, 0x800468CC, s3);
    put16(rdram, rec + 0x22, u16(rdram, q + 2));
    put16(rdram, rec + 0x2A, u16(rdram, q + 4));
    put16(rdram, rec + 0xA0, u16(rdram, a));
    put16(rdram, rec + 0x20, u16(rdram, a + 2));
    if (s6 == 19) {
        put16(rdram, rec + 0x28, 2106);
        put16(rdram, rec + 0xA0, 5625);
    } else {
        put16(rdram, rec + 0x28, u16(rdram, a + 4));
    }
    if (s4 != 0) {
        const uint32_t x = word_at(rdram, word_at(rdram, word_at(rdram, 0x80046AC8, s5), row), s4);
        if (u16(rdram, x + 2) == 0) {
            put16(rdram, rec + 0xAA, 0);
            put16(rdram, rec + 0xA0, u16(rdram, x));
        } else {
            put16(rdram, rec + 0xAA, u16(rdram, x + 2));
            put16(rdram, rec + 0xAC, kFixedId);
            put16(rdram, rec + 0xA8, u16(rdram, x));
        }
        if (s4 == 7 || s4 == 11) add_flags(rdram, rec, fb::kFlagScheme1Variant);
    }
    for (uint32_t at : {0xA4u, 0x24u, 0x2Cu}) put16(rdram, rec + at, kFixedId);
    const uint32_t y = word_at(rdram, 0x80046828, s6);
    put16(rdram, rec + 0xA2, u16(rdram, y));
    if (u16(rdram, rec + 0x2A) == 0) {
        put16(rdram, rec + 0x2A, u16(rdram, y + 4));
        if (const uint16_t id = u16(rdram, y + 2)) put16(rdram, rec + 0x22, id);
    }
    put16(rdram, rec + 0x246, kFixedId);
    put16(rdram, rec + 0x244, u16(rdram, 0x80046880 + uint32_t(2 * s6)));
    const uint32_t numbers = rec + fb::kColourNumbers;
    if ((u32(rdram, rec + fb::kFlags) & fb::kFlagPlainColours) == 0) {
        const uint32_t from[] = {19, 20, 22, 23};
        for (uint32_t j = 0; j < 4; ++j) put8(rdram, numbers + j, u8(rdram, descriptor(ctx) + from[j]));
    }
    for (uint32_t j = 0; j < 4; ++j) {
        uint8_t b = u8(rdram, numbers + j);
        if (b >= 32) b = 0;
        if (b == 0) b = u8(rdram, 0x80046AD4 + uint32_t(4 * s6) + j);
        put8(rdram, numbers + j, b);
    }
    put8(rdram, rec + fb::kColourSet, uint8_t(s6));
    if (s7 == 3) add_flags(rdram, rec, fb::kFlagScheme1Row3);
}

constexpr uint32_t kShades = 0x800460D8;     // signed byte by numbered part: shade, or -1 - borrowed row
constexpr uint32_t kShadeKinds = 0x80046118; // byte by numbered part: bit 1 borrows always, bit 2 picks the table
constexpr uint32_t kBorrowByD15 = 0x80046158;
constexpr uint32_t kBorrowed = 0x800460A8; // two-halfword rows
constexpr uint32_t kShadesA = 0x80045DB8, kShadesB = 0x80045E28; // bytes by descriptor +12
constexpr int32_t kShadeCount = 110;

// A numbered part t of scheme 0 (the held part, then s7): its id, the two
// ids it borrows when its shade byte is negative, three fixed ids and the
// shade difference against descriptor +12. The second part only overwrites
// borrowed ids with nonzero ones.
void numbered_part(uint8_t* rdram, zarnet_context* ctx, int32_t t, uint32_t id_at, uint32_t fixed_at, bool second,
                   uint32_t difference_at) {
    const uint32_t rec = record(ctx);
    put16(rdram, rec + id_at, uint16_t(t + 6378));
    const int32_t g = s8(rdram, kShades + uint32_t(t));
    if (g < 0) {
        const bool borrows = (u8(rdram, kShadeKinds + uint32_t(t)) & 2) != 0 ||
                             u8(rdram, kBorrowByD15 + uint32_t(d(rdram, ctx, 15))) == 1;
        if (borrows) {
            const uint32_t u = word_at(rdram, kBorrowed, -1 - g);
            if (!second || u16(rdram, u) != 0) put16(rdram, rec + 0x238, u16(rdram, u));
            if (!second || u16(rdram, u + 2) != 0) put16(rdram, rec + 0x23C, u16(rdram, u + 2));
        } else if (!second) {
            put16(rdram, rec + 0x238, 0);
            put16(rdram, rec + 0x23C, 0);
        }
    }
    for (uint32_t at : {fixed_at, 0x23Au, 0x23Eu}) put16(rdram, rec + at, kSecondShade);
    const int32_t d12 = d(rdram, ctx, 12);
    if (d12 >= 0 && d12 < kShadeCount && uint32_t(t) < 63) {
        const int32_t shade = s8(rdram, kShades + uint32_t(t));
        if (shade >= 0) {
            const uint32_t table = (u8(rdram, kShadeKinds + uint32_t(t)) & 4) != 0 ? kShadesA : kShadesB;
            put8(rdram, rec + difference_at, uint8_t(u8(rdram, table + uint32_t(d12)) - shade));
        }
    }
}

// Scheme 0 (descriptor +11 zero): ids by the descriptor's own selectors and
// the kept colour and variant bytes.
void scheme_0(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t rec = record(ctx);
    const int32_t c = s8(rdram, rec + fb::kKeptColour), e = s8(rdram, rec + fb::kKeptVariant);
    const int32_t s6 = int32_t(ctx->r22);
    const int32_t d9 = d(rdram, ctx, 9), d12 = d(rdram, ctx, 12), d15 = d(rdram, ctx, 15);
    const int32_t d18 = d(rdram, ctx, 18), d21 = d(rdram, ctx, 21);
    // Halfword e of the list that table `table` holds for colour c.
    const auto by_colour = [&](uint32_t table) { return u16(rdram, word_at(rdram, table, c) + uint32_t(2 * e)); };
    int32_t size = 0;

    put16(rdram, rec + 0xAC, 0);
    put16(rdram, rec + 0xAA, 0);
    if ((u32(rdram, rec + fb::kFlags) & fb::kFlagPlainColours) == 0) {
        put16(rdram, rec + 0xA4, u16(rdram, 0x80045D94 + uint32_t(2 * c)));
        put16(rdram, rec + 0x24, u16(rdram, 0x80045DA4 + uint32_t(2 * c)));
        put16(rdram, rec + 0x2C, u16(rdram, 0x80045D9C + uint32_t(2 * c)));
    } else {
        for (uint32_t at : {0xA4u, 0x24u, 0x2Cu}) put16(rdram, rec + at, kPlainShade);
    }
    args(ctx, uint32_t(d9));
    LIST_SIZE(8001C300, size);
    put16(rdram, rec + 0xA2, uint16_t(6128 + (in_list(d12, size) ? d12 : 0)));
    put16(rdram, rec + 0x22, 5993);
    put16(rdram, rec + 0x2A, 5992);

    args(ctx, uint32_t(d9), uint32_t(d12));
    LIST_SIZE(8001C308, size);
    if (d15 >= 1 && d15 < size) {
        const uint32_t p = word_at(rdram, 0x80046008, d15);
        put16(rdram, rec + 0x226, by_colour(0x80045F08));
        put16(rdram, rec + 0x224, u16(rdram, p));
        put16(rdram, rec + 0x22A, by_colour(0x80045F48));
        put16(rdram, rec + 0x228, u16(rdram, p + 2));
        put16(rdram, rec + 0x22E, by_colour(0x80045EC8));
        const int16_t v = s16(rdram, p + 4);
        if (v == 0) {
            args(ctx, uint32_t(d9), uint32_t(d12), uint32_t(d15));
            LIST_SIZE(8001C310, size);
            put16(rdram, rec + 0x22C, uint16_t(6238 + (d18 < size ? d18 : 0)));
        } else {
            put16(rdram, rec + 0x22C, uint16_t(v < 0 ? 0 : v));
        }
        if (s6 == 29 || s6 == 31) {
            put16(rdram, rec + 0x22A, 0);
            put16(rdram, rec + 0x228, 0);
        }
    } else {
        for (uint32_t at = 0x224; at < 0x230; at += 2) put16(rdram, rec + at, 0);
    }

    put16(rdram, rec + 0x230, 0);
    put16(rdram, rec + 0x232, by_colour(0x80045F78));
    args(ctx, uint32_t(d9), uint32_t(d12));
    LIST_SIZE(8001C33C, size);
    if (d21 >= 1 && d21 < size) {
        put16(rdram, rec + 0x230, uint16_t(d21 + 6347));
        if (uint32_t(d12) < uint32_t(kShadeCount))
            put8(rdram, rec + 0x24C, uint8_t(u8(rdram, kShadesA + uint32_t(d12)) - u8(rdram, 0x80046058 + uint32_t(d21))));
    }

    const int32_t held = s16(rdram, sp(ctx) + fb::kHeldPart);
    if (held > 0) numbered_part(rdram, ctx, held, 0x234, 0x236, false, 0x24D);
    const int32_t s7 = int16_t(U32(ctx->r23) & 0xFFFF);
    if (s7 > 0) numbered_part(rdram, ctx, s7, 0x240, 0x242, true, 0x24E);

    const bool row_2 = (U32(ctx->r30) & 0xFF) == 2;
    struct Kind {
        int32_t s6;
        uint16_t id20[2], id28[2], id24, id22, id2c, id2a;
        uint32_t flags;
    };
    static constexpr Kind kKinds[] = {
        {31, {3346, 3195}, {3355, 3204}, 5563, 5564, 5561, 5562, fb::kFlagKind31},
        {29, {2982, 2640}, {2983, 2641}, 5529, 5530, 5527, 5528, fb::kFlagKind29},
    };
    for (const Kind& k : kKinds) {
        if (s6 != k.s6) continue;
        put16(rdram, rec + 0x20, k.id20[row_2]);
        put16(rdram, rec + 0x28, k.id28[row_2]);
        put16(rdram, rec + 0x24, k.id24);
        put16(rdram, rec + 0x22, k.id22);
        put16(rdram, rec + 0x2C, k.id2c);
        put16(rdram, rec + 0x2A, k.id2a);
        add_flags(rdram, rec, k.flags);
    }
}

} // namespace

// v1 = the id for record +0x28, v0 = the flags word.
GAME_FUNC(main_1050, 80019E90, 0x9A0) {
    put16(rdram, record(ctx) + 0x28, uint16_t(U32(ctx->r3)));
    if ((U32(ctx->r2) & fb::kFlagScheme1) != 0) {
        scheme_1(rdram, ctx);
    } else {
        scheme_0(rdram, ctx);
    }
    ctx->r30 = s32(rdram, sp(ctx) + fb::kSavedS8);
    GAME_TAIL_CALL(80031608);
}

// ==== Stage F =======================================================================================

// The epilogue, with ra already reloaded by the code that jumped here.
GAME_FUNC(main_1050, 8001A830, 0x28) {
    const uint32_t frame = sp(ctx);
    gpr* saved = &ctx->r16;
    for (uint32_t i = 0; i < 8; ++i) saved[i] = s32(rdram, frame + fb::kSavedS0 + 4 * i);
    pop_frame(ctx, fb::kFrameSize);
}
