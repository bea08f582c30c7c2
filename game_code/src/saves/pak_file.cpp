// Front-end overlay (ovl_a), the game's file on a controller pak: opening
// the pak in a port and finding the file (a rumble pak answers as 0x40),
// creating it with a default block, reading and checking it, listing the
// pak's files as note records with display texts, deleting and repairing;
// and the save steps that move entries 115..130 and eight set records
// between guest memory, the pak block and the file.
//
// The pak block (7,424 bytes, the image's last part) holds sixteen entry
// slots and extended slots as section 0 does, their tally counts, a check
// word, eight packed set records and a second check word. Every routine
// that reaches the pak pauses controller polling around it; the queue that
// the pause answers is the one the pak routines are handed.
#include "game_code/game_functions.h"
#include "game_code/game_heap.hpp"
#include "game_code/ovl_a_frames.hpp"
#include "save_access.hpp"
#include "velmoor/os_entry_points.hpp"

using namespace game_code::saves;
namespace set_frame = game_code::ovl_a_frames::pak_set_records;

GAME_DECL(800347D4); // rumble probe: a0 queue, a1 record, a2 port
GAME_DECL(80034A20); // file allocation
GAME_DECL(80034E50); // file deletion
GAME_DECL(80035070); // file read or write
GAME_DECL(800354B0); // file state
GAME_DECL(80035650); // file search
GAME_DECL(80035AF0); // free space
GAME_DECL(80035C00); // file count
GAME_DECL(80035D00); // pak initialisation: a0 queue, a1 record, a2 port
GAME_DECL(80035FD0); // identification repair
GAME_DECL(80036D40); // 32-byte block read
GAME_DECL(8000A858); // loads the entry files
GAME_DECL(8000A8B4); // releases them
GAME_DECL(8000B06C); // a0 id, a1 j, a2 buffer: sub-record j of the entry
GAME_DECL(8000AD80); // a0 index: the 192-byte entry record
GAME_DECL(8000B1A4); // a0 id, a1 buffer: the entry's 192-byte record
GAME_DECL(8009FDF8); // trampoline: v0 = relocated table base - 560, then func_800FBC64
GAME_DECL(8009FE0C); // trampoline: the same, then func_800FBCD0
GAME_DECL(800F40F0);
GAME_DECL(800F4210);
GAME_DECL(800F51D4);
GAME_DECL(800F51DC);
GAME_DECL(800F5088);
GAME_DECL(800F5438);
GAME_DECL(800F5990);
GAME_DECL(800F7D80);
GAME_DECL(800F7F54);

namespace {

// ---- the game's file ------------------------------------------------------------

constexpr uint32_t kPakRecord = 0x80115E60;
constexpr uint32_t kPakFlags = 0x80119294; // bit 0: the search asked for a second initialisation
constexpr uint32_t kFreeBytes = 0x80115ED4;
constexpr uint32_t kFileCount = 0x80115ED8;
constexpr uint32_t kDirectorySize = 0x80115EDC;
constexpr uint32_t kNoPort = 0xFF;

constexpr uint32_t kCompanyCode = 0x3451;
constexpr uint32_t kGameCode = 0x4E51374A; // "NQ7J"
constexpr uint32_t kGameName = 0x80108A38; // 16 pak character codes (overlay data)
constexpr uint32_t kExtensionName = 0x80108A48;
constexpr uint32_t kFileSize = 0x1D00;

constexpr int32_t kWrongDevice = 11; // initialisation: not a controller pak
constexpr int32_t kNewPak = 2;       // search: the pak was changed
constexpr uint32_t kRumblePak = 0x40;

// Note records: 80 bytes per file, the display text at +32.
constexpr uint32_t kNoteSize = 80;
constexpr uint32_t kNoteText = 32;
constexpr uint32_t kNoteTextSize = 48;
constexpr uint32_t kCharacterTable = 0x80108CCC; // two bytes per pak character code
constexpr uint32_t kSeparator = 0x80108ED0;
constexpr uint32_t kNoNote = 0x8010C2DC;

// The first-page service's thread (never started by translated code).
constexpr uint32_t kThreadRecord = 0x80115F78;
constexpr uint32_t kThreadStackTop = 0x80117130;
constexpr uint32_t kThreadPriority = 32;

// ---- pak block places -------------------------------------------------------------

constexpr uint32_t kPakEntries = 16;
constexpr uint32_t kFirstPakEntry = 115;
constexpr uint32_t kLastPakEntry = 130;
constexpr uint32_t kExtendedSlots = 0x0D70;
constexpr uint32_t kCounts = 0x18F0;
constexpr uint32_t kEntriesChecked = 0x1920;
constexpr uint32_t kSetRecords = 0x1924;
constexpr uint32_t kSetRecordsChecked = 864;
constexpr uint32_t kSetRecordBlock = 1184; // eight 148-byte set records
constexpr uint32_t kFirstDefaultId = 0x0C01;

uint32_t pak_block(const uint8_t* rdram) { return u32(rdram, kPakBlockPointer); }
uint32_t queue(const uint8_t* rdram) { return u32(rdram, kPauseWord); }

// Initialisation of the pak in `port`; a port that holds a rumble pak
// answers 0x40 and leaves no port open. Values of the rumble probe's
// record are kept in a frame of its own.
int32_t initialise(uint8_t* rdram, zarnet_context* ctx, uint32_t port, bool forget_port) {
    args(ctx, queue(rdram), kPakRecord, port);
    GAME_CALL(80035D00);
    int32_t status = int32_t(U32(ctx->r2));
    if (status != kWrongDevice) return status;
    constexpr uint32_t kFrame = 0x80;
    const uint32_t frame = push_frame(ctx, kFrame);
    args(ctx, queue(rdram), frame + 0x10, port);
    GAME_CALL(800347D4);
    status = U32(ctx->r2) == 0 ? int32_t(kRumblePak) : int32_t(U32(ctx->r2));
    pop_frame(ctx, kFrame);
    if (forget_port) put8(rdram, kPakPort, kNoPort);
    return status;
}

// A pak routine with stack words from sp+16 on.
template <typename Call> int32_t with_stack_words(uint8_t* rdram, zarnet_context* ctx,
                                                  std::initializer_list<uint32_t> words, Call call) {
    constexpr uint32_t kFrame = 32;
    const uint32_t frame = push_frame(ctx, kFrame);
    uint32_t at = frame + 16;
    for (uint32_t w : words) {
        put32(rdram, at, w);
        at += 4;
    }
    call();
    pop_frame(ctx, kFrame);
    return int32_t(U32(ctx->r2));
}

int32_t search_file(uint8_t* rdram, zarnet_context* ctx) {
    return with_stack_words(rdram, ctx, {kExtensionName, kPakFile}, [&] {
        args(ctx, kPakRecord, kCompanyCode, kGameCode, kGameName);
        GAME_CALL(80035650);
    });
}

int32_t allocate_file(uint8_t* rdram, zarnet_context* ctx) {
    return with_stack_words(rdram, ctx, {kExtensionName, kFileSize, kPakFile}, [&] {
        args(ctx, kPakRecord, kCompanyCode, kGameCode, kGameName);
        GAME_CALL(80034A20);
    });
}

// The whole file to or from the pak block.
int32_t transfer_file(uint8_t* rdram, zarnet_context* ctx, bool write) {
    const uint32_t block = pak_block(rdram);
    args(ctx, block, kFileSize);
    if (write) {
        GAME_CALL(80030380);
    } else {
        GAME_CALL(80030250);
    }
    return with_stack_words(rdram, ctx, {kFileSize, block}, [&] {
        args(ctx, kPakRecord, u32(rdram, kPakFile), write ? 1 : 0, 0);
        GAME_CALL(80035070);
    });
}

int32_t open_port(uint8_t* rdram, zarnet_context* ctx, uint32_t port) {
    args(ctx, port);
    GAME_CALL(800F51DC);
    return int32_t(U32(ctx->r2));
}

int32_t finish(uint8_t* rdram, zarnet_context* ctx, int32_t status) {
    resume_polling(rdram, ctx);
    put32(rdram, kStatusWord, uint32_t(status));
    return status;
}

// Records the note list has room for: what its heap block holds (a list
// freed or never taken has none). A list kept from an earlier listing may
// be smaller than a new one.
uint32_t note_capacity(const uint8_t* rdram) {
    using namespace game_code::heap;
    const uint32_t list = u32(rdram, kNoteList);
    if (list == 0 || u32(rdram, list - 4) != kTagInUse || u32(rdram, list - 8) != 0) return 0;
    const uint32_t units = u32(rdram, list - 12);
    return units == 0 ? 0 : (units - 1) * 16 / kNoteSize;
}

// Note records that can be looked at: listed and inside the list.
uint32_t notes_held(const uint8_t* rdram) {
    const uint32_t count = u32(rdram, kFileCount), capacity = note_capacity(rdram);
    return count < capacity ? count : capacity;
}

uint32_t note(const uint8_t* rdram, uint32_t i) { return u32(rdram, kNoteList) + kNoteSize * i; }

void put_character(uint8_t* rdram, uint32_t& at, uint32_t from) {
    put8(rdram, at++, u8(rdram, from));
    put8(rdram, at++, u8(rdram, from + 1));
}

// The display text of a note record: the 16 name codes, then the separator
// and the 4 extension codes when the extension is not empty.
void build_display_text(uint8_t* rdram, uint32_t record) {
    const uint32_t text = record + kNoteText;
    for (uint32_t i = 0; i < kNoteTextSize; ++i) put8(rdram, text + i, 0);
    uint32_t at = text;
    for (uint32_t k = 0; k < 16; ++k) put_character(rdram, at, kCharacterTable + 2 * u8(rdram, record + 14 + k));
    if (u8(rdram, record + 10) == 0) return;
    put_character(rdram, at, kSeparator);
    for (uint32_t k = 0; k < 4; ++k) put_character(rdram, at, kCharacterTable + 2 * u8(rdram, record + 10 + k));
}

// ---- the save steps -------------------------------------------------------------------

uint32_t entry_slot(const uint8_t* rdram, uint32_t i) { return pak_block(rdram) + kSlotSize * i; }
uint32_t extended_slot(const uint8_t* rdram, uint32_t i) {
    return pak_block(rdram) + kExtendedSlots + kExtendedSize * i;
}

uint32_t entry_record(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    args(ctx, index);
    GAME_CALL(8000AD80);
    return U32(ctx->r2);
}

// Entry index of slot i for the port; the port's entries past 130 have no
// records or tallies to move (the callers pass port 0 only).
bool pak_entry(uint32_t port, uint32_t i, uint32_t& index) {
    const uint64_t n = uint64_t(kFirstPakEntry) + uint64_t(kPakEntries) * port + i; // no wrap for a wild port
    index = uint32_t(n);
    return n <= kLastPakEntry;
}

uint32_t entry_tally(const uint8_t* rdram, uint32_t index) {
    const uint32_t tallies = u32(rdram, kTallyBuffer);
    return tallies == 0 ? 0 : tallies + 10 * index;
}

void load_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t i, uint32_t index) {
    const uint32_t slot = entry_slot(rdram, i), ext = extended_slot(rdram, i);
    unpack_sub_records(rdram, ctx, slot, index);
    const uint32_t record = entry_record(rdram, ctx, index);
    args(ctx, slot, record);
    GAME_CALL(800F40F0);
    copy_bytes(rdram, ctx, ext, record + 12, 161);
    copy_bytes(rdram, ctx, ext + 161, record + 173, 19);
    if (const uint32_t tally = entry_tally(rdram, index); tally != 0) {
        const uint32_t counts = pak_block(rdram) + kCounts + 3 * i;
        store_entry_tally(rdram, tally, u8(rdram, counts), u8(rdram, counts + 1), u8(rdram, counts + 2));
    }
}

void save_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t i, uint32_t index) {
    const uint32_t slot = entry_slot(rdram, i), ext = extended_slot(rdram, i);
    pack_sub_records(rdram, ctx, slot, index);
    const uint32_t record = entry_record(rdram, ctx, index);
    args(ctx, slot, record);
    GAME_CALL(800F4210);
    copy_bytes(rdram, ctx, record + 12, ext, 161);
    copy_bytes(rdram, ctx, record + 173, ext + 161, 19);
    if (const uint32_t tally = entry_tally(rdram, index); tally != 0) {
        const uint32_t counts = pak_block(rdram) + kCounts + 3 * i;
        for (uint32_t c = 0; c < 3; ++c) put8(rdram, counts + c, uint8_t(u16(rdram, tally + 2 * c)));
    }
    seal(rdram, slot, kSlotChecked);
    seal(rdram, ext, kExtendedChecked);
}

// Opens the port and writes the pak block to the file; the status lands in
// the save status word.
void write_to_pak(uint8_t* rdram, zarnet_context* ctx, uint32_t port) {
    pause_polling(rdram, ctx);
    const int32_t status = open_port(rdram, ctx, port);
    if (status != 0) {
        put32(rdram, kStatusWord, uint32_t(status));
        return;
    }
    put32(rdram, kStatusWord, 0);
    put32(rdram, kStatusWord, uint32_t(transfer_file(rdram, ctx, true)));
}

// Opens the port and reads the file into the pak block (checked, rebuilt
// when damaged); false with the status in the save status word on failure.
bool read_from_pak(uint8_t* rdram, zarnet_context* ctx, uint32_t port) {
    pause_polling(rdram, ctx);
    const int32_t status = open_port(rdram, ctx, port);
    put32(rdram, kStatusWord, uint32_t(status));
    if (status != 0) return false;
    GAME_CALL(800F5990);
    put32(rdram, kStatusWord, U32(ctx->r2));
    return U32(ctx->r2) == 0;
}

// The end of a set-record step: polling back, v0 the save status word, the
// step's frame released.
void end_set_step(uint8_t* rdram, zarnet_context* ctx) {
    resume_polling(rdram, ctx);
    ctx->r2 = S32(u32(rdram, kStatusWord));
    ctx->r31 = S32(u32(rdram, sp(ctx) + set_frame::kRa));
    pop_frame(ctx, set_frame::kSize);
}

// Opens a set-record step's frame and keeps the port in it.
void open_set_step(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t port = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, set_frame::kSize);
    put32(rdram, frame + set_frame::kRa, U32(ctx->r31));
    put32(rdram, frame + set_frame::kPort, port);
}

void set_trampoline_arguments(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t port = u32(rdram, sp(ctx) + set_frame::kPort);
    ctx->r4 = S32(kSetRecordBlock * (port + 1));
    ctx->r5 = S32(pak_block(rdram));
}

} // namespace

// ---- the game's file ---------------------------------------------------------------------

// Empty routines of the pak manager.
GAME_FUNC(ovl_a, 800F3F20, 0x8) {}
GAME_FUNC(ovl_a, 800F51D4, 0x8) {}

// Opens the pak in port a0 (no pausing) and finds the game's file; a pak
// that says it was changed is initialised once more and searched again.
// v0 = status.
GAME_FUNC(ovl_a, 800F51DC, 0x1FC) {
    const uint32_t port = U32(ctx->r4);
    put32(rdram, kPakFlags, 0);
    if (port != u8(rdram, kPakPort)) {
        const int32_t status = initialise(rdram, ctx, port, true);
        if (status != 0) {
            ctx->r2 = status;
            return;
        }
        put8(rdram, kPakPort, uint8_t(port));
    }
    int32_t status = search_file(rdram, ctx);
    if (status == kNewPak) {
        put32(rdram, kPakFlags, u32(rdram, kPakFlags) | 1);
        put8(rdram, kPakPort, kNoPort);
        status = initialise(rdram, ctx, port, true);
        if (status == 0) {
            put8(rdram, kPakPort, uint8_t(port));
            status = search_file(rdram, ctx);
        }
    }
    ctx->r2 = status;
}

// The same with controller polling paused.
GAME_FUNC(ovl_a, 800F53D8, 0x60) {
    const uint32_t port = U32(ctx->r4);
    pause_polling(rdram, ctx);
    ctx->r2 = finish(rdram, ctx, open_port(rdram, ctx, port));
}

// Probes port a0: initialisation, and the rumble probe on "not a controller
// pak" (0x40 when it answers). The open port stays as it was.
GAME_FUNC(ovl_a, 800FC29C, 0xAC) {
    const uint32_t port = U32(ctx->r4);
    pause_polling(rdram, ctx);
    ctx->r2 = finish(rdram, ctx, initialise(rdram, ctx, port, false));
}

// The default pak block: empty set records, the sixteen entries of ids
// 0x0C01.. from the entry files, every check word.
GAME_FUNC(ovl_a, 800F5438, 0x3D0) {
    constexpr uint32_t kFrame = 0x120, kEmpty = 0x10, kSecondary = 0x18, kRecord = 0x58;
    const uint32_t frame = push_frame(ctx, kFrame);
    const uint32_t block = pak_block(rdram);
    clear_bytes(rdram, ctx, block, kFileSize);
    put8(rdram, frame + kEmpty, 0);
    put8(rdram, frame + kEmpty + 1, 0);
    for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t record = block + kSetRecords + 108 * r;
        pack_text(rdram, ctx, record + 90, frame + kEmpty, 16);
        for (uint32_t s = 0; s < 6; ++s) pack_text(rdram, ctx, record + 15 * s, frame + kEmpty, 12);
    }
    seal(rdram, block + kSetRecords, kSetRecordsChecked);
    GAME_CALL(8000A858);
    for (uint32_t i = 0; i < kPakEntries; ++i) {
        const uint32_t id = kFirstDefaultId + i, slot = entry_slot(rdram, i), ext = extended_slot(rdram, i);
        for (uint32_t j = 0; j < 4; ++j) {
            args(ctx, id, j, frame + kSecondary);
            GAME_CALL(8000B06C);
            pack_sub_record(rdram, ctx, slot + 7 + 51 * j, frame + kSecondary);
        }
        args(ctx, id, frame + kRecord);
        GAME_CALL(8000B1A4);
        args(ctx, slot, frame + kRecord);
        GAME_CALL(800F4210);
        copy_bytes(rdram, ctx, frame + kRecord + 12, ext, kExtendedChecked);
        seal(rdram, slot, kSlotChecked);
        seal(rdram, ext, kExtendedChecked);
    }
    seal(rdram, block, kEntriesChecked);
    GAME_CALL(8000A8B4);
    seal_entry(rdram, kPakBlockEntry);
    pop_frame(ctx, kFrame);
}

// Creates the game's file on the pak in port 0 with the default block.
// v0 = status.
GAME_FUNC(ovl_a, 800F5808, 0x188) {
    GAME_CALL(800F5438);
    pause_polling(rdram, ctx);
    int32_t status = 0;
    if (u8(rdram, kPakPort) != 0) {
        status = initialise(rdram, ctx, 0, true);
        if (status == 0) put8(rdram, kPakPort, 0);
    }
    if (status == 0) {
        status = allocate_file(rdram, ctx);
        if (status == 0) status = transfer_file(rdram, ctx, true);
    }
    ctx->r2 = finish(rdram, ctx, status);
}

// Reads the file into the pak block and checks it; a block that fails is
// rebuilt from defaults and written back (v0 = that write's status). A read
// that fails is answered with its status and nothing written: the file on
// the pak may be whole.
GAME_FUNC(ovl_a, 800F5990, 0x158) {
    int32_t status = transfer_file(rdram, ctx, false);
    if (status != 0) {
        ctx->r2 = status;
        return;
    }
    args(ctx, kPakBlockEntry);
    GAME_CALL(800F5088);
    if (U32(ctx->r2) != 0) {
        GAME_CALL(800F5438);
        seal_entry(rdram, kPakBlockEntry);
        status = transfer_file(rdram, ctx, true);
    }
    ctx->r2 = status;
}

// Opens the pak in port a0 and lists its files into the note list (taken
// when there is none). v0 = status; a port that cannot be opened lists no
// file.
GAME_FUNC(ovl_a, 800F5DDC, 0x260) {
    const uint32_t port = U32(ctx->r4);
    pause_polling(rdram, ctx);
    int32_t status = open_port(rdram, ctx, port);
    if (status != 0 && status != 5) {
        put32(rdram, kFileCount, 0);
        ctx->r2 = finish(rdram, ctx, status);
        return;
    }
    args(ctx, kPakRecord, kFreeBytes);
    GAME_CALL(80035AF0);
    status = int32_t(U32(ctx->r2));
    args(ctx, kPakRecord, kDirectorySize, kFileCount);
    GAME_CALL(80035C00);
    status = int32_t(U32(ctx->r2));
    if (u32(rdram, kNoteList) == 0) {
        put32(rdram, kNoteList, allocate_or_end(rdram, ctx, kNoteSize * u32(rdram, kFileCount), __func__));
    }
    const uint32_t wanted = notes_held(rdram), files = u32(rdram, kDirectorySize);
    uint32_t filled = 0;
    for (uint32_t n = 0; n < files && filled < wanted; ++n) {
        const uint32_t record = note(rdram, filled);
        args(ctx, kPakRecord, n, record);
        GAME_CALL(800354B0);
        if (U32(ctx->r2) != 0) continue;
        build_display_text(rdram, record);
        ++filled;
    }
    ctx->r2 = finish(rdram, ctx, status);
}

// Frees the note list.
GAME_FUNC(ovl_a, 800F603C, 0x30) {
    if (const uint32_t list = u32(rdram, kNoteList); list != 0) {
        release(rdram, ctx, list);
        put32(rdram, kNoteList, 0);
    }
}

// Display text of note a0, or the fixed empty text past the notes held.
GAME_FUNC(ovl_a, 800F606C, 0x40) {
    const uint32_t i = U32(ctx->r4);
    ctx->r2 = S32(i < notes_held(rdram) ? note(rdram, i) + kNoteText : kNoNote);
}

// File size of note a0, or 0 past the notes held.
GAME_FUNC(ovl_a, 800F60AC, 0x3C) {
    const uint32_t i = U32(ctx->r4);
    ctx->r2 = S32(i < notes_held(rdram) ? u32(rdram, note(rdram, i)) : 0);
}

GAME_FUNC(ovl_a, 800F60E8, 0xC) { ctx->r2 = S32(u32(rdram, kFileCount)); }
GAME_FUNC(ovl_a, 800F60F4, 0xC) { ctx->r2 = S32(u32(rdram, kDirectorySize)); }
GAME_FUNC(ovl_a, 800F6100, 0xC) { ctx->r2 = S32(u32(rdram, kFreeBytes)); }

// Deletes the file of note a0; v0 = status, -1 (nothing deleted) for an
// index outside the notes held.
GAME_FUNC(ovl_a, 800F610C, 0xB0) {
    const int32_t i = int32_t(U32(ctx->r4));
    pause_polling(rdram, ctx);
    if (i < 0 || uint32_t(i) >= notes_held(rdram)) {
        resume_polling(rdram, ctx);
        ctx->r2 = -1;
        return;
    }
    const uint32_t record = note(rdram, uint32_t(i));
    const int32_t status = with_stack_words(rdram, ctx, {record + 10}, [&] {
        args(ctx, kPakRecord, u16(rdram, record + 8), u32(rdram, record + 4), record + 14);
        GAME_CALL(80034E50);
    });
    ctx->r2 = finish(rdram, ctx, status);
}

// Repairs the open pak's identification area; the port must be opened
// again afterwards. v0 = status.
GAME_FUNC(ovl_a, 800F61BC, 0x64) {
    pause_polling(rdram, ctx);
    args(ctx, kPakRecord);
    GAME_CALL(80035FD0);
    const int32_t status = int32_t(U32(ctx->r2));
    put8(rdram, kPakPort, kNoPort);
    ctx->r2 = finish(rdram, ctx, status);
}

// First-page service of the pak manager: reads the pak's first 256 bytes
// in port 0 and changes nothing.
GAME_FUNC(ovl_a, 800F3F28, 0x1C8) {
    pause_polling(rdram, ctx);
    const uint32_t buffer = allocate_or_end(rdram, ctx, 256, __func__);
    for (uint32_t b = 0; b < 8; ++b) {
        args(ctx, queue(rdram), 0, b, buffer + 32 * b);
        GAME_CALL(80036D40);
    }
    release(rdram, ctx, buffer);
    GAME_CALL(800F51D4);
    resume_polling(rdram, ctx);
}

// Creates and starts a console thread whose entry returns at once.
GAME_FUNC(ovl_a, 800FC348, 0x58) {
    constexpr uint32_t kFrame = 32;
    const uint32_t frame = push_frame(ctx, kFrame);
    put32(rdram, frame + 16, kThreadStackTop);
    put32(rdram, frame + 20, kThreadPriority);
    args(ctx, kThreadRecord, 0, 0x800FC3A0, 0);
    GAME_OS_CALL(osCreateThread_zarnet);
    args(ctx, kThreadRecord);
    GAME_OS_CALL(osStartThread_zarnet);
    pop_frame(ctx, kFrame);
}

GAME_FUNC(ovl_a, 800FC3A0, 0x10) {}

// ---- the save steps ---------------------------------------------------------------------

// Loads entries 115 + 16 a0 .. from the pak: each entry whose two slots are
// whole, with its tally. v0 = status.
GAME_FUNC(ovl_a, 800FB458, 0x398) {
    const uint32_t port = U32(ctx->r4);
    if (read_from_pak(rdram, ctx, port)) {
        for (uint32_t i = 0, index = 0; i < kPakEntries && pak_entry(port, i, index); ++i) {
            if (!sealed(rdram, entry_slot(rdram, i), kSlotChecked)) continue;
            if (!sealed(rdram, extended_slot(rdram, i), kExtendedChecked)) continue;
            load_entry(rdram, ctx, i, index);
        }
    }
    resume_polling(rdram, ctx);
    ctx->r2 = S32(u32(rdram, kStatusWord));
}

// Packs entries 115 + 16 a0 .. into the pak block and writes it to the
// file. v0 = status; the block keeps the packed data when the pak fails.
GAME_FUNC(ovl_a, 800FB7F0, 0x3F8) {
    const uint32_t port = U32(ctx->r4);
    for (uint32_t i = 0, index = 0; i < kPakEntries && pak_entry(port, i, index); ++i) {
        save_entry(rdram, ctx, i, index);
    }
    seal(rdram, pak_block(rdram), kEntriesChecked);
    seal_entry(rdram, kPakBlockEntry);
    write_to_pak(rdram, ctx, port);
    resume_polling(rdram, ctx);
    ctx->r2 = S32(u32(rdram, kStatusWord));
}

// Loads the eight set records of port a0 from the pak; their table is
// reached through the fan edition's trampoline. v0 = status.
GAME_FUNC(ovl_a, 800FBBE8, 0x7C) {
    const uint32_t port = U32(ctx->r4);
    open_set_step(rdram, ctx);
    if (!read_from_pak(rdram, ctx, port)) {
        end_set_step(rdram, ctx);
        return;
    }
    set_trampoline_arguments(rdram, ctx);
    GAME_TAIL_CALL(8009FDF8);
}

// Its second half: v0 + a0 is the first of the eight set records, a1 the
// pak block.
GAME_FUNC(ovl_a, 800FBC64, 0x38) {
    args(ctx, U32(ctx->r2) + U32(ctx->r4), U32(ctx->r5) + kSetRecords, 0);
    GAME_CALL(800F7D80);
    end_set_step(rdram, ctx);
}

// Saves the eight set records of port a0 to the pak (the entries and their
// check word stay as they are).
GAME_FUNC(ovl_a, 800FBC9C, 0x34) {
    open_set_step(rdram, ctx);
    set_trampoline_arguments(rdram, ctx);
    GAME_TAIL_CALL(8009FE0C);
}

// Its second half, as func_800FBC64's.
GAME_FUNC(ovl_a, 800FBCD0, 0x1A0) {
    const uint32_t block = U32(ctx->r5);
    args(ctx, U32(ctx->r2) + U32(ctx->r4), block + kSetRecords);
    GAME_CALL(800F7F54);
    seal(rdram, block + kSetRecords, kSetRecordsChecked);
    seal_entry(rdram, kPakBlockEntry);
    write_to_pak(rdram, ctx, u32(rdram, sp(ctx) + set_frame::kPort));
    end_set_step(rdram, ctx);
}
