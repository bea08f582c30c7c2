// Text objects: strings and numbers rendered once into four-bit images that
// the overlays draw as textures. A pool of 128 objects keyed by the string's
// address (or 0x40000000 | number), the text flags and a hash of the
// string's bytes; the per-frame build budget; the slant and outline effects
// on finished images; release at once or by marking; the text start-up that
// loads the character table, icons and fonts and allocates the pool and the
// string cache, and the shut-down; and the fixed display-list block that the
// 2D drawing routines append.
#include "engine/heap_calls.hpp"
#include "engine/heap_exhausted.hpp"
#include "game_code/game_functions.h"
#include "text_access.hpp"

GAME_DECL(80003DC4); // look a ROM file up
GAME_DECL(80003E88); // load a ROM file
GAME_DECL(800078DC); // measure a text object
GAME_DECL(80007D44); // render a text object
GAME_DECL(80008424); // format a number
GAME_DECL(80008A08); // slant
GAME_DECL(80008A64);
GAME_DECL(80008B60);
GAME_DECL(80008C88); // outline pass
GAME_DECL(80032540); // memory clear

using namespace game_code::text_access;

namespace {

uint32_t allocate(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes) {
    return game_code::heap_calls::heap_allocate(rdram, ctx, bytes);
}

void release_block(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    game_code::heap_calls::heap_free(rdram, ctx, block);
}

uint32_t object(const uint8_t* rdram, uint32_t i) { return u32(rdram, kPoolWord) + kObjectSize * i; }

struct Identity {
    uint32_t hash;
    uint16_t length;
};

// Hash and length of the string a key names; 0 for numbers and empty strings.
Identity identity(const uint8_t* rdram, uint32_t key) {
    Identity id{0, 0};
    if (key & kNumberKey) return id;
    for (uint8_t b; (b = u8(rdram, key + id.length)) != 0; ++id.length) {
        id.hash += uint32_t(b) << ((b + id.length) & 15);
    }
    return id;
}

bool same(const uint8_t* rdram, uint32_t record, uint32_t key, uint32_t flags, Identity id) {
    return u32(rdram, record + kObjectKey) == key && u16(rdram, record + kObjectFlags) == (flags & 0xFFFF) &&
           u32(rdram, record + kObjectHash) == id.hash && u16(rdram, record + kObjectLength) == id.length;
}

// The object with this identity, else the first free one (its length and
// hash set, its key left 0), else 0.
struct Found {
    uint32_t record;
    bool existing;
};

Found find_or_claim(uint8_t* rdram, uint32_t key, uint32_t flags, Identity id) {
    for (uint32_t i = 0; i < kPoolObjects; ++i) {
        if (same(rdram, object(rdram, i), key, flags, id)) return {object(rdram, i), true};
    }
    for (uint32_t i = 0; i < kPoolObjects; ++i) {
        const uint32_t record = object(rdram, i);
        if (u32(rdram, record + kObjectKey) != 0) continue;
        put16(rdram, record + kObjectLength, id.length);
        put32(rdram, record + kObjectHash, id.hash);
        return {record, false};
    }
    return {0, false};
}

// A key inside the string cache frees the cache record holding that string
// (its keys cleared, byte 0 = 0xFF), at whatever offset of the record the
// string begins.
void free_cache_record(uint8_t* rdram, uint32_t key) {
    const uint32_t cache = u32(rdram, kStringCacheWord);
    const uint32_t offset = key - cache;
    if (offset >= kCacheBytes) return;
    const uint32_t record = cache + offset / kCacheRecord * kCacheRecord;
    put32(rdram, record + kCacheFirstKey, 0);
    put32(rdram, record + kCacheSecondKey, 0);
    put8(rdram, record, kCacheUnfilled);
}

// func_80009278.
void release_object(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    const uint32_t key = u32(rdram, record + kObjectKey);
    if (key == 0) return;
    free_cache_record(rdram, key);
    release_block(rdram, ctx, u32(rdram, record + kObjectImage));
    put32(rdram, record + kObjectKey, 0);
}

void release_marked(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t i = 0; i < kPoolObjects; ++i) {
        const uint32_t record = object(rdram, i);
        if (u32(rdram, record + kObjectKey) != kMarkedKey) continue;
        release_block(rdram, ctx, u32(rdram, record + kObjectImage));
        put32(rdram, record + kObjectKey, 0);
    }
}

// Border of the outline modes 0x00, 0x10, 0x20, 0x30.
constexpr int32_t kBorders[4] = {0, 8, 2, 1};

// The build's frame: a number's scratch text, and ra.
constexpr uint32_t kBuildFrame = 0x50;
constexpr uint32_t kBuildScratch = 0x18;
constexpr uint32_t kBuildRa = 0x4C;

// Builds the claimed record for key and flags; the record, or 0.
uint32_t build(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t key, uint32_t flags) {
    const uint32_t frame = sp(ctx);
    const bool number = (key & kNumberKey) != 0;
    if (number) {
        put32(rdram, record + kObjectKey, frame + kBuildScratch);
        args(ctx, frame + kBuildScratch, key & kNumberBits, flags);
        GAME_CALL(80008424);
    } else {
        put32(rdram, record + kObjectKey, key);
    }
    const uint32_t mode = flags & kOutlineMode;
    const int32_t border = kBorders[mode >> 4];
    put32(rdram, kBorder, uint32_t(border));
    put16(rdram, record + kObjectFlags, uint16_t(flags));
    args(ctx, record, flags);
    GAME_CALL(800078DC);

    const uint32_t size = u32(rdram, record + kObjectImageSize);
    int32_t cost = int32_t(size);
    if (mode != 0) cost += int32_t(size * uint32_t(border)) / 4;
    const int32_t budget = s32(rdram, kBuildBudget);
    if (budget != 0 && budget + cost >= kBudgetLimit) {
        put32(rdram, record + kObjectKey, 0);
        return 0;
    }
    const uint32_t image = allocate(rdram, ctx, size);
    if (image == 0) {
        put32(rdram, record + kObjectImage, 0);
        put32(rdram, record + kObjectKey, 0);
        return 0;
    }
    put32(rdram, record + kObjectImage, image);
    const uint32_t scratch = mode != 0 ? allocate(rdram, ctx, size) : 0;
    args(ctx, image, size);
    GAME_CALL(80032540);
    args(ctx, record, flags);
    GAME_CALL(80007D44);
    if (number) put32(rdram, record + kObjectKey, key);

    if (flags & kSlant) {
        args(ctx, record, flags);
        GAME_CALL(80008A08);
    }
    if (scratch != 0) {
        auto pass = [&](uint32_t colour) {
            args(ctx, record, scratch, colour);
            GAME_CALL(80008C88);
        };
        if (mode == 0x10) {
            for (uint32_t colour = 6; colour >= 1; --colour) pass(colour);
        } else {
            const uint32_t passes = mode == 0x20 ? 2 : 1;
            for (uint32_t p = 0; p < passes; ++p) pass(u8(rdram, kOutlineColour));
        }
        release_block(rdram, ctx, scratch);
    }
    put32(rdram, kBuildBudget, uint32_t(s32(rdram, kBuildBudget) + cost));
    return record;
}

} // namespace

// ==== Building and releasing ======================================================================

// a0 key (string address, or 0x40000000 | number), a1 text flags: v0 = the
// text object with that identity, built now if there is none; 0 when the
// pool is full, the frame's budget is spent or the heap has no image block.
GAME_FUNC(main_1050, 80008EBC, 0x3BC) {
    const uint32_t key = U32(ctx->r4), flags = U32(ctx->r5) & 0xFFFF;
    const Found found = find_or_claim(rdram, key, flags, identity(rdram, key));
    if (found.record == 0 || found.existing) {
        ctx->r2 = S32(found.record);
        return;
    }
    const uint32_t frame = push_frame(ctx, kBuildFrame);
    put32(rdram, frame + kBuildRa, U32(ctx->r31));
    const uint32_t built = build(rdram, ctx, found.record, key, flags);
    ctx->r31 = S32(u32(rdram, frame + kBuildRa));
    pop_frame(ctx, kBuildFrame);
    ctx->r2 = S32(built);
}

// a0 text object: released at once (its string-cache record freed).
GAME_FUNC(main_1050, 80009278, 0x64) { release_object(rdram, ctx, U32(ctx->r4)); }

// a0 key, a1 text flags: the object with that identity is marked for release
// (its string-cache record freed now); v0 = -1 when a record was found or
// claimed, 0 when the pool had neither.
GAME_FUNC(main_1050, 800094BC, 0x16C) {
    const uint32_t key = U32(ctx->r4), flags = U32(ctx->r5) & 0xFFFF;
    const Found found = find_or_claim(rdram, key, flags, identity(rdram, key));
    if (found.record != 0) {
        const uint32_t held = u32(rdram, found.record + kObjectKey);
        if (held != 0) {
            free_cache_record(rdram, held);
            put32(rdram, found.record + kObjectKey, kMarkedKey);
        }
    }
    ctx->r2 = found.record != 0 ? S32(0xFFFFFFFF) : 0;
}

// Releases every marked object.
GAME_FUNC(main_1050, 800092DC, 0x64) { release_marked(rdram, ctx); }

// a0 key, a1 text flags: as func_800094BC, but the object is released at
// once. Nothing calls it.
GAME_FUNC(main_1050, 80009340, 0x17C) {
    const uint32_t key = U32(ctx->r4), flags = U32(ctx->r5) & 0xFFFF;
    const Found found = find_or_claim(rdram, key, flags, identity(rdram, key));
    if (found.record != 0) release_object(rdram, ctx, found.record);
    ctx->r2 = found.record != 0 ? S32(0xFFFFFFFF) : 0;
}

// a0 address of a display-list position word: the fixed 7-command block is
// copied there and the word advanced; v0 = the new position.
GAME_FUNC(main_1050, 80009628, 0x28) {
    const uint32_t word = U32(ctx->r4);
    const uint32_t at = u32(rdram, word);
    for (uint32_t i = 0; i < kFixedBlockBytes; i += 4) put32(rdram, at + i, u32(rdram, kFixedBlock + i));
    put32(rdram, word, at + kFixedBlockBytes);
    ctx->r2 = S32(at + kFixedBlockBytes);
}

// ==== Image effects ===============================================================================

// Slant, a0 text object, a1 text flags: each image row from the border on is
// shifted right by (h - (k mod h) - 1) / 4 pixels, k counting rows from the
// border and h being the line height, so every text line leans. The loop
// keeps t0 = row, t1 = last row, t2 = line height, t3 = bytes per row,
// t4 = border, t5 = image. The last row is the image's last even when the
// border is 0 (the rows border ... height - border would reach one past it).
GAME_FUNC(main_1050, 80008A08, 0x5C) {
    const uint32_t record = U32(ctx->r4), flags = U32(ctx->r5);
    const int32_t height = u16(rdram, record + kObjectHeight);
    const int32_t border = s32(rdram, kBorder);
    const bool large = (flags & kLargeFont) != 0 && u32(rdram, kLargeFontWord) != 0;
    int32_t last = height - border;
    if (last > height - 1) last = height - 1;
    ctx->r8 = S32(uint32_t(border));
    ctx->r9 = S32(uint32_t(last));
    ctx->r10 = large ? kLargeLineHeight : kDefaultLineHeight;
    ctx->r11 = S32(u16(rdram, record + kObjectPitch) / 2u);
    ctx->r12 = S32(uint32_t(border));
    ctx->r13 = S32(u32(rdram, record + kObjectImage));
    GAME_TAIL_CALL(80008B60);
}

// The slant's row step: row t0 shifted, then the next row.
GAME_FUNC(main_1050, 80008A64, 0xFC) {
    const int32_t y = int32_t(U32(ctx->r8)), h = int32_t(U32(ctx->r10)), border = int32_t(U32(ctx->r12));
    const int32_t r = int32_t(U32(ctx->r11));
    const uint32_t row = U32(ctx->r13) + uint32_t(y * r);
    const int32_t k = y - border;
    const int32_t s = (h - k % h - 1) / 4;
    const int32_t q = s / 2;
    const uint32_t nibble = 4 * uint32_t(s & 1);
    for (int32_t c = r - 1; c >= q + 1; --c) {
        const uint32_t pair = uint32_t(u8(rdram, row + uint32_t(c - q - 1))) << 8 | u8(rdram, row + uint32_t(c - q));
        put8(rdram, row + uint32_t(c), uint8_t(pair >> nibble));
    }
    for (int32_t c = q; c >= 0; --c) put8(rdram, row + uint32_t(c), 0);
    ctx->r8 = S32(uint32_t(y + 1));
    GAME_TAIL_CALL(80008B60);
}

// The slant's loop test: the next row while t0 <= t1.
GAME_FUNC(main_1050, 80008B60, 0x18) {
    if (int32_t(U32(ctx->r8)) > int32_t(U32(ctx->r9))) return;
    GAME_TAIL_CALL(80008A64);
}

// a0 text object: strokes of the current text colour widened by one pixel
// to the left. Nothing calls it.
GAME_FUNC(main_1050, 80008B78, 0x110) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t r = u16(rdram, record + kObjectPitch) / 2u, height = u16(rdram, record + kObjectHeight);
    const uint32_t image = u32(rdram, record + kObjectImage);
    const uint8_t colour = u8(rdram, kCurrentColour);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t row = image + y * r;
        for (uint32_t c = 0; c + 1 < r; ++c) {
            const uint8_t b = u8(rdram, row + c);
            if ((b & 15) == 0 && (u8(rdram, row + c + 1) >> 4) == colour) put8(rdram, row + c, uint8_t(b | colour));
        }
        for (uint32_t c = 1; c < r; ++c) {
            const uint8_t b = u8(rdram, row + c);
            if ((b >> 4) == 0 && (b & 15) == colour) put8(rdram, row + c, uint8_t(b | colour << 4));
        }
    }
}

// a0 text object, a1 scratch image of the same size, a2 colour: every empty
// pixel next to a set one (above, below, left or right) takes the colour;
// the result replaces the image.
GAME_FUNC(main_1050, 80008C88, 0x234) {
    const uint32_t record = U32(ctx->r4), scratch = U32(ctx->r5);
    const uint8_t colour = uint8_t(U32(ctx->r6) & 15);
    const uint32_t r = u16(rdram, record + kObjectPitch) / 2u, height = u16(rdram, record + kObjectHeight);
    const uint32_t image = u32(rdram, record + kObjectImage);
    auto at = [&](uint32_t x, uint32_t y) -> uint8_t { return u8(rdram, image + y * r + x); };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < r; ++x) {
            const uint8_t d = at(x, y);
            const uint8_t up = y > 0 ? at(x, y - 1) : 0, down = y + 1 < height ? at(x, y + 1) : 0;
            const uint8_t left = x > 0 ? at(x - 1, y) : 0, right = x + 1 < r ? at(x + 1, y) : 0;
            uint8_t out = d;
            if ((d >> 4) == 0 && ((up >> 4) | (down >> 4) | (left & 15) | (d & 15)) != 0) out |= uint8_t(colour << 4);
            if ((d & 15) == 0 && ((up & 15) | (down & 15) | (d >> 4) | (right >> 4)) != 0) out |= colour;
            put8(rdram, scratch + y * r + x, out);
        }
    }
    for (uint32_t i = 0; i < r * height; ++i) put8(rdram, image + i, u8(rdram, scratch + i));
}

// ==== Start-up and shut-down ======================================================================

namespace {

constexpr uint32_t kStartFrame = 0x30;
constexpr uint32_t kStartRecord = 0x18; // a ROM file's 16-byte description
constexpr uint32_t kStartRa = 0x2C;

void load_file(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t file, uint32_t to) {
    args(ctx, record, file, to);
    GAME_CALL(80003E88);
}

} // namespace

// a0 nonzero: without the large font. Loads the character table, the icons,
// the default font (and the large font into a heap block), and allocates the
// text pool and the string cache with every key cleared.
GAME_FUNC(main_1050, 800096E0, 0x114) {
    const bool without_large = U32(ctx->r4) != 0;
    const uint32_t frame = push_frame(ctx, kStartFrame);
    put32(rdram, frame + kStartRa, U32(ctx->r31));
    const uint32_t record = frame + kStartRecord;
    args(ctx, kTwoByteTable, kTwoByteArea);
    GAME_CALL(80032540);
    load_file(rdram, ctx, record, kTableFile, kTwoByteTable);
    load_file(rdram, ctx, record, kIconFile, kIcons);
    load_file(rdram, ctx, record, kDefaultFontFile, kDefaultFont);
    if (without_large) {
        put32(rdram, kLargeFontWord, 0);
    } else {
        args(ctx, record, kLargeFontFile);
        GAME_CALL(80003DC4);
        const uint32_t block = allocate(rdram, ctx, u32(rdram, record + 8));
        put32(rdram, kLargeFontWord, block);
        if (block != 0) load_file(rdram, ctx, record, kLargeFontFile, block);
    }
    const uint32_t pool = allocate(rdram, ctx, kPoolBytes);
    if (pool == 0) GAME_HEAP_EXHAUSTED(kPoolBytes);
    put32(rdram, kPoolWord, pool);
    for (uint32_t i = 0; i < kPoolObjects; ++i) put32(rdram, pool + kObjectSize * i + kObjectKey, 0);
    const uint32_t cache = allocate(rdram, ctx, kCacheBytes);
    if (cache == 0) GAME_HEAP_EXHAUSTED(kCacheBytes);
    put32(rdram, kStringCacheWord, cache);
    for (uint32_t i = 0; i < kCacheRecords; ++i) {
        put32(rdram, cache + kCacheRecord * i + kCacheFirstKey, 0);
        put32(rdram, cache + kCacheRecord * i + kCacheSecondKey, 0);
    }
    put32(rdram, kStartUpWord, 0);
    ctx->r31 = S32(u32(rdram, frame + kStartRa));
    pop_frame(ctx, kStartFrame);
}

// Releases every text object (marked ones first), then frees the large font,
// the string cache and the pool.
GAME_FUNC(main_1050, 800097F4, 0xC8) {
    release_marked(rdram, ctx);
    for (uint32_t i = 0; i < kPoolObjects; ++i) release_object(rdram, ctx, object(rdram, i));
    const uint32_t large = u32(rdram, kLargeFontWord);
    if (large != 0) {
        release_block(rdram, ctx, large);
        put32(rdram, kLargeFontWord, 0);
    }
    release_block(rdram, ctx, u32(rdram, kStringCacheWord));
    release_block(rdram, ctx, u32(rdram, kPoolWord));
}
