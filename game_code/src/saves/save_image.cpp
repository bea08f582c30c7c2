// Front-end overlay (ovl_a), the save image in cartridge SRAM: set-up and
// load, the signature, format, verify and repair, check words, section and
// range writes with controller polling paused, the section-10 block, and the
// four save entries whose bodies the fan edition replaced.
//
// SRAM holds a 32-byte signature, then image bytes 0..32,767. A signature
// that differs in any byte means unformatted SRAM: the whole image is
// rebuilt from defaults and written. A section whose check word fails is
// rebuilt alone (section 0 slot by slot) and the whole image written once.
#include "engine/heap_exhausted.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "save_access.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

using namespace game_code::saves;
namespace section_frame = game_code::ovl_a_frames::section_write;

GAME_DECL(80000B4C); // the SRAM cartridge handle; v0 = its address
GAME_DECL(8000B3E4); // builds the entry records
GAME_DECL(800F4338);
GAME_DECL(800F46F0);
GAME_DECL(800F4F38);
GAME_DECL(800F5088);
GAME_DECL(800F5AE8);
GAME_DECL(800F5CF4);
GAME_DECL(800FBE70);
GAME_DECL(800FC054);

namespace {

constexpr uint8_t kSignature[4] = {0x19, 0x99, 0x11, 0x01};
constexpr uint32_t kSection10Block = 0x800928B8;
constexpr uint32_t kSection10 = 0x7D90;
constexpr uint32_t kSection10Bytes = 64;

// Hook address table words of the replaced entries.
constexpr uint32_t kHookSection2Read = 0x8008905C;
constexpr uint32_t kHookSection2Write = 0x80089060;
constexpr uint32_t kHookItemResult = 0x80089064;
constexpr uint32_t kHookItemQuery = 0x80089068;

// Entries of one verify or check-word pass: all SRAM sections for a
// negative argument, else the one entry.
struct EntryRange {
    uint32_t first, end;
};
EntryRange entries_of(uint32_t a0) {
    return int32_t(a0) < 0 ? EntryRange{0, kSramSections} : EntryRange{a0, a0 + 1};
}

// A transfer never reaches past the image block: the table is cartridge data.
bool clamp_to_image(uint32_t offset, uint32_t& count) {
    if (offset >= kImageSize) return false;
    if (count > kImageSize - offset) count = kImageSize - offset;
    return true;
}

void create_queue(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, kQueue, kQueueSlot, 1);
    GAME_OS_CALL(osCreateMesgQueue_zarnet);
}

void fetch_handle(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80000B4C);
    put32(rdram, kHandleWord, U32(ctx->r2));
}

} // namespace

namespace game_code::saves {

uint32_t allocate_or_end(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes, const char* routine) {
    args(ctx, bytes);
    GAME_CALL(80000898);
    const uint32_t block = U32(ctx->r2);
    if (block == 0) heap_exhausted(routine, bytes, __FILE__, __LINE__);
    return block;
}

void sram_transfer(uint8_t* rdram, zarnet_context* ctx, bool write, uint32_t ram, uint32_t sram, uint32_t size) {
    args(ctx, ram, size);
    if (write) {
        GAME_CALL(80030380);
    } else {
        GAME_CALL(80030250);
    }
    put8(rdram, kRequest + 2, 0);
    put32(rdram, kRequest + 4, kQueue);
    put32(rdram, kRequest + 8, ram);
    put32(rdram, kRequest + 0xC, sram);
    put32(rdram, kRequest + 0x10, size);
    do {
        args(ctx, u32(rdram, kHandleWord), kRequest, write ? 1 : 0);
        GAME_OS_CALL(osEPiStartDma_zarnet);
    } while (ctx->r2 != 0);
    const uint32_t frame = push_frame(ctx, 24);
    args(ctx, kQueue, frame + 0x10, 1);
    GAME_OS_CALL(osRecvMesg_zarnet);
    pop_frame(ctx, 24);
}

void pause_polling(uint8_t* rdram, zarnet_context* ctx) {
    if (u32(rdram, kPauseWord) != 0) return;
    GAME_CALL(800049F4);
    put32(rdram, kPauseWord, U32(ctx->r2));
}

void resume_polling(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80004A38);
    put32(rdram, kPauseWord, 0);
}

uint32_t guarded_write(uint8_t* rdram, zarnet_context* ctx, uint32_t offset, uint32_t count) {
    pause_polling(rdram, ctx);
    args(ctx, offset, count);
    GAME_CALL(800F5AE8);
    put32(rdram, kStatusWord, U32(ctx->r2));
    resume_polling(rdram, ctx);
    return u32(rdram, kStatusWord);
}

} // namespace game_code::saves

// ---- check words ------------------------------------------------------------------

// Check word of a0 for a1 bytes (0 for a length of 0 or less).
GAME_FUNC(ovl_a, 800F4EF8, 0x40) {
    const int32_t length = int32_t(U32(ctx->r5));
    ctx->r2 = S32(length <= 0 ? 0 : check_word(rdram, U32(ctx->r4), length));
}

// Check word of a1 for a2 bytes, stored big-endian at a0 and returned.
GAME_FUNC(ovl_a, 800F5000, 0x5C) {
    const uint32_t to = U32(ctx->r4), from = U32(ctx->r5);
    const int32_t length = int32_t(U32(ctx->r6));
    const uint32_t sum = length <= 0 ? 0 : check_word(rdram, from, length);
    store_be32(rdram, to, sum);
    ctx->r2 = S32(sum);
}

// The big-endian word at a0, any alignment.
GAME_FUNC(ovl_a, 800F505C, 0x2C) { ctx->r2 = S32(load_be32(rdram, U32(ctx->r4))); }

// Stores the check words of section a0 (all of 0-10 when negative) in the
// image; nothing goes to SRAM.
GAME_FUNC(ovl_a, 800F4F38, 0xC8) {
    const uint32_t base = image(rdram);
    const EntryRange range = entries_of(U32(ctx->r4));
    for (uint32_t n = range.first; n < range.end; ++n) {
        const SectionEntry e = section_entry(rdram, n);
        if (region_inside(e)) seal(rdram, base + e.offset, int32_t(e.checked));
    }
}

// Verify and repair section a0 (all of 0-10 when negative): a failing
// section is rebuilt (section 0 slot by slot), then the whole image is
// written once. v0 = sections rebuilt; -1 at once when the pak block fails.
// A region the table places outside the image block counts as failing.
GAME_FUNC(ovl_a, 800F5088, 0x14C) {
    const uint32_t base = image(rdram);
    const EntryRange range = entries_of(U32(ctx->r4));
    int32_t rebuilt = 0;
    for (uint32_t n = range.first; n < range.end; ++n) {
        const SectionEntry e = section_entry(rdram, n);
        if (region_inside(e) && sealed(rdram, base + e.offset, int32_t(e.checked))) continue;
        if (n == kPakBlockEntry) {
            ctx->r2 = S32(-1);
            return;
        }
        if (n == 0) {
            GAME_CALL(800F4338);
        } else {
            args(ctx, n);
            GAME_CALL(800F46F0);
        }
        ++rebuilt;
    }
    if (rebuilt != 0) {
        args(ctx, kWholeImageEntry);
        GAME_CALL(800F5CF4);
    }
    ctx->r2 = S32(rebuilt);
}

// ---- writes and reads -------------------------------------------------------------------

// Refreshes the check words of sections 0-10, then writes image bytes
// [a0, a0 + a1) to SRAM offset a0 + 32. v0 = 0.
GAME_FUNC(ovl_a, 800F5AE8, 0x144) {
    const uint32_t offset = U32(ctx->r4);
    uint32_t count = U32(ctx->r5);
    const uint32_t base = image(rdram);
    for (uint32_t n = 0; n < kSramSections; ++n) {
        const SectionEntry e = section_entry(rdram, n);
        if (region_inside(e)) seal(rdram, base + e.offset, int32_t(e.checked));
    }
    if (clamp_to_image(offset, count)) sram_transfer(rdram, ctx, true, base + offset, offset + kSignatureSize, count);
    ctx->r2 = 0;
}

// Reads section a0 from SRAM into the image, unchecked. v0 = 0.
GAME_FUNC(ovl_a, 800F5C2C, 0xC8) {
    const SectionEntry e = section_entry(rdram, U32(ctx->r4));
    uint32_t count = e.transfer;
    if (clamp_to_image(e.offset, count)) {
        sram_transfer(rdram, ctx, false, image(rdram) + e.offset, e.offset + kSignatureSize, count);
    }
    ctx->r2 = 0;
}

// Writes the region of table entry a0 with polling paused; v0 = status.
GAME_FUNC(ovl_a, 800F5CF4, 0x78) { ctx->r2 = S32(write_section(rdram, ctx, U32(ctx->r4))); }

// Writes image bytes [a0, a0 + a1) with polling paused; v0 = status.
GAME_FUNC(ovl_a, 800F5D6C, 0x70) { ctx->r2 = S32(guarded_write(rdram, ctx, U32(ctx->r4), U32(ctx->r5))); }

// ---- load, format, set-up --------------------------------------------------------------

// Load: a signature equal in all 32 bytes gives the stored image, verified;
// anything else formats.
GAME_FUNC(ovl_a, 800FBE70, 0x1A0) {
    const uint32_t scratch = allocate_or_end(rdram, ctx, kScratchSize, __func__);
    sram_transfer(rdram, ctx, false, scratch, 0, kSignatureSize);
    bool formatted = true;
    for (uint32_t i = 0; i < kSignatureSize && formatted; ++i) formatted = u8(rdram, scratch + i) == kSignature[i & 3];
    if (formatted) {
        sram_transfer(rdram, ctx, false, image(rdram), kSignatureSize, kSramImageSize);
        args(ctx, uint32_t(-1));
        GAME_CALL(800F5088);
    } else {
        GAME_CALL(800FC054);
    }
    release(rdram, ctx, scratch);
}

// Format: signature, every section from its defaults, check words, and the
// whole image written with polling paused.
GAME_FUNC(ovl_a, 800FC054, 0x15C) {
    const uint32_t scratch = allocate_or_end(rdram, ctx, kScratchSize, __func__);
    clear_bytes(rdram, ctx, scratch, kSignatureSize);
    for (uint32_t i = 0; i < kSignatureSize; ++i) put8(rdram, scratch + i, kSignature[i & 3]);
    sram_transfer(rdram, ctx, true, scratch, 0, kSignatureSize);
    GAME_CALL(8000B3E4);
    for (uint32_t n = 0; n < kSramSections; ++n) {
        args(ctx, n);
        GAME_CALL(800F46F0);
    }
    args(ctx, uint32_t(-1));
    GAME_CALL(800F4F38);
    write_section(rdram, ctx, kWholeImageEntry);
    release(rdram, ctx, scratch);
}

// Without the allocation: handle, completion queue, load.
GAME_FUNC(ovl_a, 800FC010, 0x44) {
    fetch_handle(rdram, ctx);
    create_queue(rdram, ctx);
    GAME_CALL(800FBE70);
}

// Save-memory set-up of each visit: the image block, the entry records, no
// pak note list, the SRAM handle and queue, then the load.
GAME_FUNC(ovl_a, 800FC1B0, 0xA4) {
    put32(rdram, kPakFile, 0);
    put8(rdram, kPakPort, 0xFF);
    const uint32_t block = allocate_or_end(rdram, ctx, kImageSize, __func__);
    put32(rdram, kImageRelease, block);
    put32(rdram, kImagePointer, block);
    put32(rdram, kPakBlockPointer, block + kPakBlockOffset);
    GAME_CALL(8000B3E4);
    if (const uint32_t notes = u32(rdram, kNoteList); notes != 0) {
        release(rdram, ctx, notes);
        put32(rdram, kNoteList, 0);
    }
    fetch_handle(rdram, ctx);
    create_queue(rdram, ctx);
    GAME_CALL(800FBE70);
}

// ---- the section-10 block and section 2 ---------------------------------------------

// Section 2 goes to SRAM after the fan edition's replacement of
// func_800F8144 packed it; this releases that routine's frame. v0 = 0.
GAME_FUNC(ovl_a, 800F8164, 0x58) {
    write_section(rdram, ctx, 2);
    ctx->r2 = 0;
    ctx->r31 = S32(u32(rdram, sp(ctx) + section_frame::kRa));
    pop_frame(ctx, section_frame::kSize);
}

// The block at 0x800928B8 from the image. v0 = 0.
GAME_FUNC(ovl_a, 800F81BC, 0x34) {
    copy_bytes(rdram, ctx, image(rdram) + kSection10, kSection10Block, kSection10Bytes);
    ctx->r2 = 0;
}

// The block at 0x800928B8 into the image and section 10 to SRAM. v0 = 0.
GAME_FUNC(ovl_a, 800F81F0, 0x7C) {
    copy_bytes(rdram, ctx, kSection10Block, image(rdram) + kSection10, kSection10Bytes);
    write_section(rdram, ctx, 10);
    ctx->r2 = 0;
}

// ---- entries the fan edition replaced ------------------------------------------------
//
// Each jumps to the routine whose address the fan edition's start code put
// in a hook address table word, with every register as it came.

GAME_FUNC(ovl_a, 800F7A14, 0xF8) { GAME_TAIL_LOOKUP(u32(rdram, kHookItemResult)); }
GAME_FUNC(ovl_a, 800F7B88, 0x68) { GAME_TAIL_LOOKUP(u32(rdram, kHookItemQuery)); }
GAME_FUNC(ovl_a, 800F8110, 0x34) { GAME_TAIL_LOOKUP(u32(rdram, kHookSection2Read)); }
GAME_FUNC(ovl_a, 800F8144, 0x20) { GAME_TAIL_LOOKUP(u32(rdram, kHookSection2Write)); }
