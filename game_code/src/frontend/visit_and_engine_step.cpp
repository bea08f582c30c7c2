// Front-end overlay (ovl_a), the visit: entry, screen and engine set-up, the
// frame loop and the exit releases; the menu input record; the per-frame
// engine step with its slot step, per-record dispatch and resource loader;
// the resource cache.
#include <cstdio>

#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"

using namespace game_code::guest;
namespace frames = game_code::ovl_a_frames;

// Game heap, ROM files, copy.
GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(800393D0);
// Boot and frame services.
GAME_DECL(800014D0);
GAME_DECL(80001DA4);
GAME_DECL(80002568);
GAME_DECL(800025D8);
GAME_DECL(80002700);
GAME_DECL(800032E0);
GAME_DECL(800032EC);
GAME_DECL(80003330);
GAME_DECL(80003374);
GAME_DECL(80003BD4);
GAME_DECL(80003DC4);
GAME_DECL(80004628);
GAME_DECL(800049E8);
GAME_DECL(80008EBC);
GAME_DECL(80009278);
GAME_DECL(800092DC);
GAME_DECL(800096E0);
GAME_DECL(800097F4);
GAME_DECL(8000A970);
GAME_DECL(8000AA6C);
GAME_DECL(8000E5C0);
// Resident engine.
GAME_DECL(800115E0);
GAME_DECL(80011690);
GAME_DECL(800116EC);
GAME_DECL(800118F4);
GAME_DECL(80011AA8);
GAME_DECL(80011CFC);
GAME_DECL(80014730);
GAME_DECL(80014A40);
GAME_DECL(80014AAC);
GAME_DECL(80014F24);
GAME_DECL(8001504C);
GAME_DECL(80015D14);
GAME_DECL(80015DC0);
GAME_DECL(80015E54);
GAME_DECL(800164FC);
GAME_DECL(80017EF4);
GAME_DECL(80018158);
GAME_DECL(800182F0);
GAME_DECL(8001CAD0);
GAME_DECL(8001D2F0);
GAME_DECL(8001D408);
GAME_DECL(8001E5E4);
GAME_DECL(8001FFCC);
GAME_DECL(80020104);
GAME_DECL(800204FC);
GAME_DECL(800205CC);
GAME_DECL(8002122C);
GAME_DECL(800218AC);
GAME_DECL(80022754);
GAME_DECL(80023FB4);
// Front-end overlay routines of other areas.
GAME_DECL(800E6B0C);
GAME_DECL(800E6BA0);
GAME_DECL(800E6D20);
GAME_DECL(800E6DB4);
GAME_DECL(800E6E18);
GAME_DECL(800E6E60);
GAME_DECL(800E6F24);
GAME_DECL(800E6F2C);
GAME_DECL(800E70C4);
GAME_DECL(800E70FC);
GAME_DECL(800E71B0);
GAME_DECL(800E7318);
GAME_DECL(800E7548);
GAME_DECL(800E9878);
GAME_DECL(800E9920);
GAME_DECL(800E9E5C);
GAME_DECL(800EBF6C);
GAME_DECL(800EED7C);
GAME_DECL(800EF040);
GAME_DECL(800EFCE8);
GAME_DECL(800F0548);
GAME_DECL(800F0C40);
GAME_DECL(800F0C80);
GAME_DECL(800F0F0C);
GAME_DECL(800F10C8);
GAME_DECL(800F10FC);
GAME_DECL(800F1160);
GAME_DECL(800F1170);
GAME_DECL(800F303C);
GAME_DECL(800F30D4);
GAME_DECL(800F39AC);
GAME_DECL(800F3F00);
GAME_DECL(800F7504);
GAME_DECL(800FC1B0);
GAME_DECL(800FC254);
GAME_DECL(800FC3B0);
GAME_DECL(800FC454);
GAME_DECL(800FC7EC);
GAME_DECL(800FC9C8);
GAME_DECL(800FD3A4);
GAME_DECL(800FD518);
GAME_DECL(800FD588);
GAME_DECL(800FDD2C);
GAME_DECL(800FDEA8);
// The pre-match scene's record handler, called directly.
GAME_DECL(8012C458);

namespace {

// Scene module entry points of the resident scene overlay.
constexpr uint32_t kSceneStart = 0x80119450;
constexpr uint32_t kSceneStep = 0x8011946C;
constexpr uint32_t kSceneExit = 0x80119488;

// Spine globals.
constexpr uint32_t kFrameCounter = 0x801041A8;
constexpr uint32_t kElapsedFields = 0x80119128;
constexpr uint32_t kElapsedFrames = 0x80119090;
constexpr uint32_t kTimeNow = 0x801041D0;  // 64-bit, high word first
constexpr uint32_t kTimeLast = 0x801041D8; // 64-bit
constexpr uint32_t kRequestRecords = 0x8010C648;
constexpr uint32_t kStageNode = 0x8010C658;
constexpr uint32_t kModelNode = 0x8010C740;
constexpr uint32_t kLoopSound = 0x801041E8;
constexpr uint32_t kLoopVolume = 0x801041EC;
constexpr int32_t kLoopSoundId = 1039;

// Engine step globals.
constexpr uint32_t kRequestIndex = 0x801041E0;
constexpr uint32_t kRequestsHanded = 0x801041E4;
constexpr uint32_t kFramebuffer = 0x8011917C;
constexpr uint32_t kSlotBlock = 0x80118EA4;
constexpr uint32_t kScreenMode = 0x80118AA0;
constexpr uint32_t kHandlerSelector = 0x80118AAC;
constexpr uint32_t kRecordParam1 = 0x80119118;
constexpr uint32_t kRecordParam2 = 0x801192A0;
constexpr uint32_t kHandlerFlag = 0x80108FE4;
constexpr uint32_t kRefreshLock = 0x80108FF8;
constexpr uint32_t kModeCopy = 0x80108FFC;
constexpr uint32_t kLightDirection = 0x80119104;
constexpr uint32_t kLightLevel1 = 0x80118AA4;
constexpr uint32_t kLightLevel2 = 0x801192B8;
constexpr uint32_t kSlotObjects = 0x800929DC; // 5500-byte records of the four object slots
constexpr uint32_t kSlotObjectSize = 5500;
constexpr uint32_t kSlotRecordSize = 788;

// First scene's fixed entries reached by the dispatch.
constexpr uint32_t kFirstSceneAllRecords = 0x80123FA4;
constexpr uint32_t kFirstSceneRecord = 0x80123674;
constexpr uint32_t kFirstSceneRecordsDone = 0x80123C10;

// Menu input.
constexpr uint32_t kPortRecords = 0x8009B150; // 4 x 12 bytes
constexpr uint32_t kMenuInput = 0x80119280;
constexpr uint32_t kPortRepeat = 0x8011928C; // u16 per port
constexpr uint32_t kRepeatCounters = 0x80118F48;
constexpr uint32_t kInputSelector = 0x801181C0;
constexpr uint32_t kSelectorLatch = 0x80118CA0;
constexpr uint32_t kConnectedPorts = 0x801041AC;

// Resource cache.
constexpr uint32_t kCache = 0x801181E0;
constexpr uint32_t kCacheEntries = 128;
constexpr uint32_t kCacheEnd = kCache + 16 * kCacheEntries;
constexpr uint32_t kCacheResetWord = 0x80119094;
constexpr uint32_t kTextMemoryTotal = 0x8003EFB0;
constexpr int32_t kLastFileNumber = 13090;
constexpr uint32_t kPending = 1, kTextEntry = 2;
constexpr uint32_t kFarCodeLoadHook = 0x8008901C;

uint32_t frame_counter(const uint8_t* rdram) { return u32(rdram, kFrameCounter); }

void call_scene(uint8_t* rdram, zarnet_context* ctx, uint32_t entry) { LOOKUP_FUNC(entry)(rdram, ctx); }

void handshake(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(80003330); }

// ---- resource cache entries -------------------------------------------------

struct Entry {
    uint32_t at;
    int32_t key(const uint8_t* rdram) const { return s32(rdram, at); }
    uint32_t data(const uint8_t* rdram) const { return u32(rdram, at + 4); }
    int32_t counter(const uint8_t* rdram) const { return s32(rdram, at + 8); }
    uint32_t flags(const uint8_t* rdram) const { return u32(rdram, at + 12); }
};

Entry entry(uint32_t i) { return {kCache + 16 * i}; }

// The first entry holding `key`, or 0.
uint32_t find_entry(const uint8_t* rdram, int32_t key) {
    for (uint32_t i = 0; i < kCacheEntries; ++i) {
        if (entry(i).key(rdram) == key) return entry(i).at;
    }
    return 0;
}

// Releases the resource an entry holds (text object or heap block; a pending
// file holds none) and frees the entry.
void release_entry(uint8_t* rdram, zarnet_context* ctx, Entry e) {
    if (e.key(rdram) < 0) {
        args(ctx, e.data(rdram));
        GAME_CALL(80009278);
    } else if ((e.flags(rdram) & kPending) == 0) {
        args(ctx, e.data(rdram));
        GAME_CALL(80000A00);
    }
    put32(rdram, e.at, 0xFFFFFFFF);
    put32(rdram, e.at + 4, 0);
    put32(rdram, e.at + 12, 0);
}

// The lookup's last step: a pending file answers 0, anything else counts the
// request and answers its data.
uint32_t answer(uint8_t* rdram, Entry e) {
    if (e.flags(rdram) & kPending) return 0;
    put32(rdram, e.at + 8, uint32_t(e.counter(rdram) + 1));
    return e.data(rdram);
}

// Takes the first free entry for `key`; 0 when the table is full.
uint32_t make_entry(uint8_t* rdram, int32_t key, uint32_t data, uint32_t flag) {
    const uint32_t at = find_entry(rdram, -1);
    if (at == 0) return 0;
    put32(rdram, at, uint32_t(key));
    put32(rdram, at + 4, data);
    put32(rdram, at + 8, 2);
    put32(rdram, at + 12, u32(rdram, at + 12) | flag);
    return at;
}

// ---- file loader --------------------------------------------------------------

// Restores the loader's registers and releases its frame.
void loader_epilogue(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    for (int i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + frames::loader::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + frames::loader::kRa));
    pop_frame(ctx, frames::loader::kSize);
}

// ---- per-record dispatch ----------------------------------------------------------

void dispatch_epilogue(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    ctx->r16 = S32(u32(rdram, frame + frames::dispatch::kS0));
    ctx->r31 = S32(u32(rdram, frame + frames::dispatch::kRa));
    pop_frame(ctx, frames::dispatch::kSize);
}

// Record handler k of the first front-end scene, with the record's two
// parameters.
void first_scene_record(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    args(ctx, k, u32(rdram, kRecordParam1 + 4 * k), u32(rdram, kRecordParam2 + 4 * k));
    call_scene(rdram, ctx, kFirstSceneRecord);
}

// ---- engine step ------------------------------------------------------------------

void engine_step_epilogue(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    for (int i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + frames::engine_step::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + frames::engine_step::kRa));
    pop_frame(ctx, frames::engine_step::kSize);
}

// The part of the engine step after the depth loop: draw layers, frame
// timing, record handlers, resource loads, the hand-over of the frame.
void engine_step_rest(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t sum = int32_t(U32(ctx->r17));
    const int32_t count = int32_t(U32(ctx->r18));
    args(ctx, count > 0 ? uint32_t(zarnet_arith::div_s32(sum, count)) : 0x7FFFFFFFu);
    GAME_CALL(800F0548);

    put32(rdram, kTimeLast, u32(rdram, kTimeNow));
    put32(rdram, kTimeLast + 4, u32(rdram, kTimeNow + 4));
    handshake(rdram, ctx);
    GAME_CALL(800E6E18);
    const uint64_t now = (uint64_t(u32(rdram, kTimeNow)) << 32) | u32(rdram, kTimeNow + 4);
    const uint64_t last = (uint64_t(u32(rdram, kTimeLast)) << 32) | u32(rdram, kTimeLast + 4);
    put32(rdram, kElapsedFields, uint32_t((now - last + 8333) / 16666));

    GAME_CALL(800FD3A4);
    GAME_CALL(800F10C8);
    GAME_CALL(800182F0);

    const uint32_t index = u32(rdram, kRequestIndex);
    const uint32_t record = kRequestRecords + 8 * index;
    args(ctx, record);
    GAME_CALL(800032EC);
    put32(rdram, kFramebuffer, u32(rdram, record));
    put32(rdram, kRequestIndex, index ^ 1);
    put32(rdram, kRequestsHanded, u32(rdram, kRequestsHanded) + 1);
}

// ---- menu input ---------------------------------------------------------------------

uint32_t port_record(uint32_t p) { return kPortRecords + 12 * p; }

} // namespace

// ==== Entry, set-up and frame loop ====================================================

// Overlay entry (a0-a3: the overlay segment descriptor, unused): one visit to
// the front end; v0 = the scene's nonzero per-frame result that ended it.
GAME_FUNC(ovl_a, 800E6AF0, 0x1C) { GAME_CALL(800E6B0C); }

// Run body: set-up, the frame loop until the scene ends, teardown.
GAME_FUNC(ovl_a, 800E6B0C, 0x94) {
    GAME_CALL(800115E0);
    args(ctx, 0xFFFFFFFF, 0, 0);
    GAME_CALL(800164FC);
    handshake(rdram, ctx);
    GAME_CALL(800E6BA0);
    args(ctx, 1);
    GAME_CALL(80017EF4);
    GAME_CALL(800E6D20);
    handshake(rdram, ctx);
    gpr result;
    do {
        GAME_CALL(800E7548);
        result = ctx->r2;
    } while (U32(result) == 0);
    GAME_CALL(80003374);
    handshake(rdram, ctx);
    GAME_CALL(800E6DB4);
    handshake(rdram, ctx);
    GAME_CALL(80018158);
    ctx->r2 = result;
}

// Screen set-up: frame thread, video, services, save image, camera,
// backdrop, request tables, the scene's start entry and the initial values.
GAME_FUNC(ovl_a, 800E6BA0, 0x180) {
    args(ctx, kRequestRecords, kRequestRecords + 8);
    GAME_CALL(800032E0);
    handshake(rdram, ctx);
    args(ctx, 480);
    GAME_CALL(800014D0);
    args(ctx, 15);
    GAME_CALL(800049E8);
    GAME_CALL(8000A970);
    GAME_CALL(800FDD2C);
    GAME_CALL(800F0C40);
    args(ctx, 0);
    GAME_CALL(800096E0);
    GAME_CALL(800FC1B0);
    GAME_CALL(800F7504);
    args(ctx, kRequestRecords);
    GAME_CALL(800F303C);
    args(ctx, kModelNode, kStageNode);
    GAME_CALL(800EED7C);
    GAME_CALL(800E9878);
    call_scene(rdram, ctx, kSceneStart);
    args(ctx, kRequestRecords);
    GAME_CALL(80002568);

    put32(rdram, 0x801193D8, 8);
    put8(rdram, kLightLevel1, 0x80);
    put8(rdram, kLightLevel2, 0x40);
    put32(rdram, 0x801181B8, 0);
    put32(rdram, 0x80118AB0, 0);
    put32(rdram, 0x801181A0, 0);
    for (uint32_t k = 0; k < 4; ++k) put32(rdram, kRecordParam1 + 4 * k, 0xFFFFFFFF);
    for (uint32_t k = 0; k < 4; ++k) put32(rdram, kRecordParam2 + 4 * k, 0);
    put32(rdram, kSelectorLatch, 0xFFFFFFFF);
    for (uint32_t group = 0; group < 4; ++group) {
        for (uint32_t i = 16; i-- > 0;) put8(rdram, kRepeatCounters + 16 * group + i, 0);
    }
    put32(rdram, kFrameCounter, 0);
    GAME_CALL(800E6E18);
    args(ctx, 127);
    GAME_CALL(80003BD4);
}

// Engine set-up: asset loader, object slots and their records, objects,
// scene objects.
GAME_FUNC(ovl_a, 800E6D20, 0x94) {
    GAME_CALL(800118F4);
    put16(rdram, 0x8009B184, 0);
    GAME_CALL(800FC3B0);
    GAME_CALL(8002122C);
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, k, 0, 0);
        GAME_CALL(80014730);
        args(ctx, k, 128);
        GAME_CALL(80014F24);
    }
    GAME_CALL(8001FFCC);
    args(ctx, 2, 0);
    GAME_CALL(8001CAD0);
    args(ctx, 1);
    GAME_CALL(80015D14);
    args(ctx, 0);
    GAME_CALL(8001E5E4);
}

// Engine teardown: object slots, object set, asset loader, objects and the
// block of the object slot records.
GAME_FUNC(ovl_a, 800E6DB4, 0x64) {
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, k);
        GAME_CALL(80014AAC);
    }
    args(ctx, 0x40000);
    GAME_CALL(800218AC);
    GAME_CALL(80011AA8);
    GAME_CALL(800204FC);
    GAME_CALL(8001D408);
    GAME_CALL(800FC454);
}

// Time base: the console clock in microseconds (count * 64 / 3000, 64-bit
// unsigned through the game's division routine) at 0x801041D0.
GAME_FUNC(ovl_a, 800E6E18, 0x48) {
    osGetTime_zarnet(rdram, ctx);
    const uint64_t count = (uint64_t(U32(ctx->r2)) << 32) | U32(ctx->r3);
    const uint64_t scaled = count << 6;
    args(ctx, uint32_t(scaled >> 32), uint32_t(scaled), 0, 3000);
    GAME_CALL(800393D0);
    put32(rdram, kTimeNow, U32(ctx->r2));
    put32(rdram, kTimeNow + 4, U32(ctx->r3));
}

// Frame step: menu input, the scene's per-frame entry, then either the frame
// (backdrop, camera path, engine step) or the leaving frame (exit entry and
// releases). v0 = the scene's result.
GAME_FUNC(ovl_a, 800E7548, 0x108) {
    const int32_t fields = s32(rdram, kElapsedFields);
    put32(rdram, kElapsedFrames, uint32_t(zarnet_arith::div_s32(fields + 1, 2)));
    args(ctx, uint32_t(fields), 400, 8);
    GAME_CALL(800E9E5C);
    GAME_CALL(800E7318);
    call_scene(rdram, ctx, kSceneStep);
    const gpr result = S32(U32(ctx->r2));
    if (U32(result) == 0) {
        args(ctx, kModelNode, kStageNode, frame_counter(rdram));
        GAME_CALL(800EFCE8);
        args(ctx, 0);
        GAME_CALL(800F30D4);
        GAME_CALL(800E6E60);
    } else {
        handshake(rdram, ctx);
        args(ctx, 0);
        GAME_CALL(800E70FC);
        call_scene(rdram, ctx, kSceneExit);
        GAME_CALL(800F0F0C);
        GAME_CALL(800097F4);
        GAME_CALL(800FC254);
        GAME_CALL(800E9920);
        GAME_CALL(800EF040);
        GAME_CALL(800FDEA8);
        GAME_CALL(8000AA6C);
    }
    put32(rdram, kFrameCounter, frame_counter(rdram) + 1);
    ctx->r2 = result;
}

// Empty routine of the request tables (a0-a2 ignored); v0 = 0.
GAME_FUNC(ovl_a, 800E9E5C, 0x8) { ctx->r2 = 0; }

// Volume a1 (clamped to 0..127) for every voice of sound handle a0 >= 0.
GAME_FUNC(ovl_a, 800E70C4, 0x38) {
    const int32_t handle = int32_t(U32(ctx->r4));
    if (handle < 0) return;
    int32_t volume = int32_t(U32(ctx->r5));
    volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    args(ctx, uint32_t(handle), uint32_t(volume));
    GAME_CALL(80023FB4);
}

// The framework's looping sound: a0 != 0 starts it (when silent) and sets
// its volume (a0 > 0 becomes the stored volume), v0 = 1; a0 = 0 stops it,
// v0 = -1 when it was playing, else 0.
GAME_FUNC(ovl_a, 800E70FC, 0xB4) {
    const int32_t volume = int32_t(U32(ctx->r4));
    if (volume == 0) {
        const int32_t handle = s32(rdram, kLoopSound);
        if (handle < 0) {
            ctx->r2 = 0;
            return;
        }
        args(ctx, uint32_t(handle));
        GAME_CALL(80015E54);
        put32(rdram, kLoopSound, 0xFFFFFFFF);
        ctx->r2 = S32(0xFFFFFFFF);
        return;
    }
    if (s32(rdram, kLoopSound) < 0) {
        args(ctx, uint32_t(kLoopSoundId));
        GAME_CALL(80015DC0);
        put32(rdram, kLoopSound, U32(ctx->r2));
    }
    if (volume > 0) put32(rdram, kLoopVolume, uint32_t(volume));
    const int32_t handle = s32(rdram, kLoopSound);
    if (handle >= 0) {
        args(ctx, uint32_t(handle), u32(rdram, kLoopVolume));
        GAME_CALL(800E70C4);
    }
    ctx->r2 = 1;
}

// Object-slot block set-up: jumps through hook word 0x80089010 to the fan
// edition's routine, which allocates the block and resumes at 0x800FC3C4.
GAME_FUNC(ovl_a, 800FC3B0, 0x14) {
    [[clang::musttail]] return LOOKUP_FUNC(u32(rdram, 0x80089010))(rdram, ctx);
}

// ---- exit releases --------------------------------------------------------------

// Frees the blocks of the two request tables (the free ignores 0).
GAME_FUNC(ovl_a, 800E9920, 0x30) {
    args(ctx, u32(rdram, 0x80118AD8));
    GAME_CALL(80000A00);
    args(ctx, u32(rdram, 0x801190F8));
    GAME_CALL(80000A00);
}

// Frees the backdrop's blocks and model blocks; no billboards remain.
GAME_FUNC(ovl_a, 800EF040, 0xAC) {
    for (uint32_t word : {0x80114F94u, 0x80114F8Cu, 0x801151C4u, 0x80114CC0u}) {
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
    }
    for (uint32_t word = 0x80114F98; word <= 0x80114FB8; word += 4) {
        if (u32(rdram, word) != 0) {
            args(ctx, u32(rdram, word));
            GAME_CALL(80000A00);
            put32(rdram, word, 0);
        }
    }
    put32(rdram, 0x80115650, 0);
}

// Frees the save image (through its second address word) and the pak note
// list.
GAME_FUNC(ovl_a, 800FC254, 0x48) {
    args(ctx, u32(rdram, 0x8003ED48));
    GAME_CALL(80000A00);
    put32(rdram, 0x8003ED48, 0);
    if (u32(rdram, 0x80108CC8) != 0) {
        args(ctx, u32(rdram, 0x80108CC8));
        GAME_CALL(80000A00);
        put32(rdram, 0x80108CC8, 0);
    }
}

// Frees the block of the four object slot records.
GAME_FUNC(ovl_a, 800FC454, 0x24) {
    args(ctx, u32(rdram, kSlotBlock));
    GAME_CALL(80000A00);
}

// Frees the eight item-table blocks; the pointers keep their values.
GAME_FUNC(ovl_a, 800FDEA8, 0x78) {
    for (uint32_t word : {0x8010BDB8u, 0x8010BDB4u, 0x8010BDBCu, 0x80119110u, 0x801190C0u, 0x80118E00u, 0x80119098u,
                          0x801192B4u}) {
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
    }
}

// ==== Menu input ===========================================================================

// Menu input step: polls the pads, steps every button's auto-repeat counter,
// and builds the menu input record from the chosen port (selector 0-3) or
// the merged ports, always adding port 0.
GAME_FUNC(ovl_a, 800E7318, 0x230) {
    args(ctx, 1);
    GAME_CALL(80004628);

    const int32_t selector = s32(rdram, kInputSelector);
    if (selector != s32(rdram, kSelectorLatch)) {
        for (uint32_t i = 0; i < 64; ++i) put8(rdram, kRepeatCounters + i, 0);
        put32(rdram, kSelectorLatch, uint32_t(selector));
    }

    uint32_t connected = 0;
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t rec = port_record(p);
        if (u8(rdram, u32(rdram, rec) + 3) == 0 && connected == p) connected = p + 1;
        const uint16_t held = u16(rdram, rec + 4);
        const uint16_t pressed = u16(rdram, rec + 6);
        uint16_t repeat = 0;
        for (uint32_t b = 0; b < 16; ++b) {
            const uint32_t counter = kRepeatCounters + 16 * p + b;
            if (pressed & (1u << b)) {
                repeat |= uint16_t(1u << b);
                put8(rdram, counter, 4);
            } else if (held & (1u << b)) {
                const uint8_t old = u8(rdram, counter);
                put8(rdram, counter, uint8_t(old - 1));
                if (old & 0x80) {
                    repeat |= uint16_t(1u << b);
                    put8(rdram, counter, 1);
                }
            }
        }
        put16(rdram, kPortRepeat + 2 * p, repeat);
    }
    put32(rdram, kConnectedPorts, connected);

    uint16_t chosen_repeat;
    if (selector >= 0 && selector <= 3) {
        const uint32_t rec = port_record(uint32_t(selector));
        for (uint32_t i = 0; i < 12; i += 4) put32(rdram, kMenuInput + i, u32(rdram, rec + i));
        chosen_repeat = u16(rdram, kPortRepeat + 2 * uint32_t(selector));
    } else {
        // Selectors other than 0-4 merge as 5 does: no port record above 3
        // is ever read.
        args(ctx, selector == 4 ? 4 : 5);
        GAME_CALL(800E71B0);
        chosen_repeat = u16(rdram, kMenuInput + 8);
    }
    const uint32_t port0 = port_record(0);
    put16(rdram, kMenuInput + 4, u16(rdram, kMenuInput + 4) | u16(rdram, port0 + 4));
    put16(rdram, kMenuInput + 6, u16(rdram, kMenuInput + 6) | u16(rdram, port0 + 6));
    put16(rdram, kMenuInput + 8, chosen_repeat | u16(rdram, kPortRepeat));
    put16(rdram, 0x80119100, 0);
}

// Merged menu input (a0 = 4: up to two ports, otherwise up to four) over the
// consecutive connected ports from port 0: buttons ORed, each stick axis the
// value of largest magnitude (the negative one on a tie).
GAME_FUNC(ovl_a, 800E71B0, 0x168) {
    const uint32_t limit = U32(ctx->r4) == 4 ? 2 : 4;
    uint32_t n = u32(rdram, kConnectedPorts);
    if (n > limit) n = limit;
    uint16_t held = 0, pressed = 0, repeat = 0;
    int32_t x_hi = 0, x_lo = 0, y_hi = 0, y_lo = 0;
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t rec = port_record(p);
        held |= u16(rdram, rec + 4);
        pressed |= u16(rdram, rec + 6);
        repeat |= u16(rdram, kPortRepeat + 2 * p);
        const int32_t x = s8(rdram, rec + 10), y = s8(rdram, rec + 11);
        if (x > x_hi) x_hi = x;
        if (x < x_lo) x_lo = x;
        if (y > y_hi) y_hi = y;
        if (y < y_lo) y_lo = y;
    }
    put16(rdram, kMenuInput + 4, held);
    put16(rdram, kMenuInput + 6, pressed);
    put16(rdram, kMenuInput + 8, repeat);
    put8(rdram, kMenuInput + 10, uint8_t(-x_lo < x_hi ? x_hi : x_lo));
    put8(rdram, kMenuInput + 11, uint8_t(-y_lo < y_hi ? y_hi : y_lo));
}

// ==== Engine step ==============================================================================

// Engine step, up to the depth loop: camera, far-code services, billboards,
// object slots and the resident engine's objects. The loop and the rest of
// the step run in 0x800E6F24 / 0x800E6F2C.
GAME_FUNC(ovl_a, 800E6E60, 0xC4) {
    const uint32_t frame = push_frame(ctx, frames::engine_step::kSize);
    for (int i = 0; i < 4; ++i) put32(rdram, frame + frames::engine_step::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + frames::engine_step::kRa, U32(ctx->r31));

    args(ctx, kRequestRecords + 8 * u32(rdram, kRequestIndex));
    GAME_CALL(800F39AC);
    args(ctx, kStageNode);
    GAME_CALL(80002568);
    args(ctx, 0x80118BC0);
    GAME_CALL(80002568);
    GAME_CALL(800EBF6C);
    GAME_CALL(800205CC);
    const uint32_t counter = frame_counter(rdram);
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, k, counter, counter & 3);
        GAME_CALL(800FC9C8);
    }
    GAME_CALL(80020104);
    GAME_CALL(80022754);
    ctx->f12.fl = -1.0f;
    GAME_CALL(8001D2F0);
    GAME_CALL(800025D8);
    args(ctx, 1);
    GAME_CALL(80002700);

    ctx->r16 = S32(kSlotObjects);
    ctx->r17 = 0;
    ctx->r18 = 0;
    ctx->r19 = S32(kSlotObjects + 4 * kSlotObjectSize);
    GAME_TAIL_CALL(800E6F24);
}

// Depth loop head: slot record s0 adds the depth of its draw object (float
// +0x28, truncated) to s1 and counts in s2 when its layer byte +0x18 is not
// negative and it has an object (+0x14).
GAME_FUNC(ovl_a, 800E6F24, 0x8) {
    const uint32_t slot = U32(ctx->r16);
    const uint32_t object = u32(rdram, slot + 0x14);
    if (s8(rdram, slot + 0x18) >= 0 && object != 0) {
        ctx->r17 = S32(U32(ctx->r17) + uint32_t(zarnet_arith::trunc_w_s(f32(rdram, object + 0x28))));
        ctx->r18 = S32(U32(ctx->r18) + 1);
    }
    GAME_TAIL_CALL(800E6F2C);
}

// Depth loop's next-slot test, then the rest of the engine step.
GAME_FUNC(ovl_a, 800E6F2C, 0x198) {
    ctx->r16 = S32(U32(ctx->r16) + kSlotObjectSize);
    if (U32(ctx->r16) < U32(ctx->r19)) {
        GAME_TAIL_CALL(800E6F24);
    }
    engine_step_rest(rdram, ctx);
    engine_step_epilogue(rdram, ctx);
}

// Slot step of object slot a0 (a1 = frame counter): per-part bytes, asset
// and frame, object-set build, placement, and a light refresh on request.
GAME_FUNC(ovl_a, 800FC9C8, 0x2DC) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t rec = u32(rdram, kSlotBlock) + kSlotRecordSize * k;
    put32(rdram, rec + 0x260, u32(rdram, rec + 0x260) & 0xFFF);
    args(ctx, k, u16(rdram, rec + 0x306));
    GAME_CALL(80014F24);
    if (u32(rdram, rec + 0x304) == 128) return;

    args(ctx, rec, uint32_t(int32_t(s16(rdram, rec + 0x2F0))));
    GAME_CALL(800FC7EC);
    const uint32_t asset = U32(ctx->r2);
    put16(rdram, rec + 0x2F2, uint16_t(asset));
    args(ctx, asset);
    GAME_CALL(80011690);
    const int32_t frames_of_asset = int32_t(U32(ctx->r2));
    put16(rdram, rec + 0x2F8, uint16_t(frames_of_asset));
    if (frames_of_asset < s16(rdram, rec + 0x2F4)) {
        put16(rdram, rec + 0x2F4, 0);
        put16(rdram, rec + 0x2F6, 0);
    }

    const uint32_t frame = push_frame(ctx, 32);
    args(ctx, k, uint32_t(int16_t(asset)), uint32_t(int32_t(s16(rdram, rec + 0x2F4))), rec + 0x254);
    put32(rdram, frame + 16, 0);
    put32(rdram, frame + 20, uint32_t(int32_t(s8(rdram, rec + 0x2FF))));
    GAME_CALL(80011CFC);
    pop_frame(ctx, 32);

    float place1, place2;
    const float y = f32(rdram, rec + 0x258);
    if (u32(rdram, rec + 0x304) == 4) {
        args(ctx, k);
        GAME_CALL(8001504C);
        place1 = 90.0f;
        place2 = f32(rdram, rec + 0x25C) > 550.0f ? y : 0.0f;
    } else {
        const int32_t mode = s32(rdram, kScreenMode);
        if (mode == -4 || mode == -3) {
            place1 = place2 = 0.0f;
        } else if (mode == -6) {
            place1 = place2 = y;
        } else {
            place1 = place2 = -1000.0f;
        }
    }
    args(ctx, k, game_code::float_to_bits(place1), game_code::float_to_bits(place2));
    GAME_CALL(80014A40);

    put16(rdram, rec + 0x2F4, uint16_t(u16(rdram, rec + 0x2F4) + 1));

    if (s16(rdram, rec + 0x308) != 0) {
        put16(rdram, rec + 0x2F6, u16(rdram, rec + 0x2F4));
        float dx = 250.0f, dy = 1000.0f, dz = -1000.0f;
        uint32_t level1 = 0xFF, level2 = 0x80;
        if (s16(rdram, rec + 0x26A) < 0) {
            dx = float(s16(rdram, rec + 0x30E));
            dy = float(s16(rdram, rec + 0x310));
            dz = float(s16(rdram, rec + 0x312));
            level1 = u8(rdram, rec + 0x30C);
            level2 = u8(rdram, rec + 0x30D);
        }
        args(ctx, kLightDirection, game_code::float_to_bits(dx), game_code::float_to_bits(dy),
             game_code::float_to_bits(dz));
        GAME_CALL(800F3F00);
        put8(rdram, kLightLevel1, uint8_t(level1));
        put8(rdram, kLightLevel2, uint8_t(level2));
        args(ctx, 0x80092900 + kSlotObjectSize * k, kLightDirection, level1, level2);
        GAME_CALL(80001DA4);
        put16(rdram, rec + 0x308, 0);
    }
}

// Asset id of animation code a1 for object slot record a0.
GAME_FUNC(ovl_a, 800FC7EC, 0x160) {
    const uint32_t rec = U32(ctx->r4);
    int32_t code = int32_t(U32(ctx->r5));
    int32_t id;
    if (code == -9) {
        args(ctx, uint32_t(int32_t(s16(rdram, rec + 0x300))));
        GAME_CALL(800116EC);
        id = s16(rdram, 0x80108F60 + 2 * U32(ctx->r2));
    } else if (code == -8) {
        id = s16(rdram, rec + 0x1C8) + 1;
    } else if (code >= 292) {
        id = code >= 6800 && code <= 13090 ? code : 6805;
    } else {
        if (code >= 0) {
            const int32_t listed = s16(rdram, rec + 4 + 2 * uint32_t(code));
            if (listed != 0) {
                ctx->r2 = S32(uint32_t(listed));
                return;
            }
            code = -1;
        }
        const int32_t n = -code;
        if (n >= 7) {
            id = 6805;
        } else {
            const uint32_t flags = u32(rdram, rec);
            uint32_t table = 0x80108EE0;
            const uint32_t tables[][2] = {{0x10, 0x80108EF0}, {0x20, 0x80108F00}, {0x40, 0x80108F10},
                                          {0x80, 0x80108F20}, {0x100, 0x80108F40}, {0x200, 0x80108F50}};
            for (const auto& t : tables) {
                if (flags & t[0]) {
                    table = t[1];
                    break;
                }
            }
            id = s16(rdram, table + 2 * uint32_t(n));
        }
    }
    ctx->r2 = S32(uint32_t(id));
}

// Stores a1, a2, a3 at a0, a0 + 4, a0 + 8.
GAME_FUNC(ovl_a, 800F3F00, 0x20) {
    const uint32_t to = U32(ctx->r4);
    put32(rdram, to, U32(ctx->r5));
    put32(rdram, to + 4, U32(ctx->r6));
    put32(rdram, to + 8, U32(ctx->r7));
}

// Per-record dispatch: colour of the four colour slots, then the scene's
// record handlers by the selector 0x80118AAC (1, 2 and 3: the first scene's;
// anything else: the pre-match scene's, in 0x800FD518), ending in 0x800FD588.
GAME_FUNC(ovl_a, 800FD3A4, 0x174) {
    const uint32_t frame = push_frame(ctx, frames::dispatch::kSize);
    put32(rdram, frame + frames::dispatch::kS0, U32(ctx->r16));
    put32(rdram, frame + frames::dispatch::kRa, U32(ctx->r31));

    put32(rdram, kRefreshLock, 0);
    args(ctx, u16(rdram, 0x80118A98), u16(rdram, 0x80118A9A), u16(rdram, 0x80118A9C), 255);
    GAME_CALL(8000E5C0);

    const int32_t mode = s32(rdram, kScreenMode);
    switch (s32(rdram, kHandlerSelector)) {
    case 1:
        call_scene(rdram, ctx, kFirstSceneAllRecords);
        break;
    case 2: {
        put32(rdram, kHandlerFlag, 1);
        first_scene_record(rdram, ctx, 0);
        uint32_t n = 1;
        if (s32(rdram, kRecordParam1 + 4) >= 0) {
            first_scene_record(rdram, ctx, 1);
            n = 2;
        }
        args(ctx, n);
        call_scene(rdram, ctx, kFirstSceneRecordsDone);
        break;
    }
    case 3:
        put32(rdram, kHandlerFlag, mode == -13 || mode == -9 ? 0 : 1);
        for (ctx->r16 = 0; U32(ctx->r16) < 4; ctx->r16 = S32(U32(ctx->r16) + 1)) {
            first_scene_record(rdram, ctx, U32(ctx->r16));
        }
        break;
    default:
        GAME_TAIL_CALL(800FD518);
    }
    GAME_TAIL_CALL(800FD588);
}

// Dispatch continuation: the pre-match scene's record handler for records
// 0-3 (s0 = record), then the common end.
GAME_FUNC(ovl_a, 800FD518, 0x70) {
    const int32_t mode = s32(rdram, kScreenMode);
    put32(rdram, kHandlerFlag, mode == -7 || mode == -12 ? 1 : 0);
    for (ctx->r16 = 0; U32(ctx->r16) < 4; ctx->r16 = S32(U32(ctx->r16) + 1)) {
        const uint32_t k = U32(ctx->r16);
        args(ctx, k, u32(rdram, kRecordParam1 + 4 * k), u32(rdram, kRecordParam2 + 4 * k));
        GAME_CALL(8012C458);
    }
    GAME_TAIL_CALL(800FD588);
}

// Dispatch's common end: one record per frame (frame counter & 3) asks for a
// light refresh; the screen mode code is copied.
GAME_FUNC(ovl_a, 800FD588, 0x68) {
    const uint32_t rec = u32(rdram, kSlotBlock) + kSlotRecordSize * (frame_counter(rdram) & 3);
    put16(rdram, rec + 0x308, 1);
    put32(rdram, kModeCopy, u32(rdram, kScreenMode));
    dispatch_epilogue(rdram, ctx);
}

// Resource loader: opens its frame and starts the scan at entry 0.
GAME_FUNC(ovl_a, 800F10C8, 0x34) {
    const uint32_t frame = push_frame(ctx, frames::loader::kSize);
    for (int i = 0; i < 5; ++i) put32(rdram, frame + frames::loader::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + frames::loader::kRa, U32(ctx->r31));
    ctx->r17 = S32(kCache);
    ctx->r16 = S32(kCache + 12);
    ctx->r18 = 0;
    ctx->r19 = S32(0xFFFFFFFE);
    ctx->r20 = S32(kCacheEnd);
    GAME_TAIL_CALL(800F10FC);
}

// Resource loader scan from entry s1: the first pending file gets a heap
// block of its unpacked size and goes to the fan edition's far-code load
// (hook word 0x8008901C + 0x640), which resumes at 0x800F1160 or leaves
// through 0x800F1170. A failed allocation leaves the entry pending for the
// next frame and ends the scan.
GAME_FUNC(ovl_a, 800F10FC, 0x64) {
    while (U32(ctx->r17) < U32(ctx->r20)) {
        const Entry e{U32(ctx->r17)};
        if (e.key(rdram) != -1 && (e.flags(rdram) & kPending)) {
            const uint32_t description = sp(ctx) + frames::loader::kDescription;
            args(ctx, description, u16(rdram, e.at + 2));
            GAME_CALL(80003DC4);
            args(ctx, u32(rdram, description + 8));
            GAME_CALL(80000898);
            put32(rdram, e.at + 4, U32(ctx->r2));
            if (U32(ctx->r2) == 0) break;
            [[clang::musttail]] return LOOKUP_FUNC(u32(rdram, kFarCodeLoadHook) + 0x640)(rdram, ctx);
        }
        ctx->r16 = S32(U32(ctx->r16) + 16);
        ctx->r17 = S32(U32(ctx->r17) + 16);
    }
    loader_epilogue(rdram, ctx);
}

// Resume after a good far-code load: the scan goes on with the next entry.
GAME_FUNC(ovl_a, 800F1160, 0x10) {
    ctx->r16 = S32(U32(ctx->r16) + 16);
    ctx->r17 = S32(U32(ctx->r17) + 16);
    GAME_TAIL_CALL(800F10FC);
}

// The loader's exit after a far-code load that could not fill its block (an
// empty file): the far code has cleared the entry's flags and freed the
// block, so the entry keeps no data and the loads after it go on from the
// next frame. Said once per file.
GAME_FUNC(ovl_a, 800F1170, 0x20) {
    static uint32_t last_reported = 0;
    const uint32_t file = u16(rdram, U32(ctx->r17) + 2);
    if (file != last_reported) {
        last_reported = file;
        std::fprintf(stderr, "[gorm64vx] ROM file %u is empty and could not be loaded; its resource stays without data\n", file);
    }
    loader_epilogue(rdram, ctx);
}

// ==== Resource cache ==============================================================================

// Reset: every entry free (counters kept); no load is waiting.
GAME_FUNC(ovl_a, 800F0C40, 0x40) {
    for (uint32_t i = 0; i < kCacheEntries; ++i) {
        const uint32_t at = entry(i).at;
        put32(rdram, at, 0xFFFFFFFF);
        put32(rdram, at + 4, 0);
        put32(rdram, at + 12, 0);
    }
    put32(rdram, kCacheResetWord, 0);
}

// Lookup of a0 (a ROM file number 1-13090, a text string's address or
// 0xC0000000 + text number; a1 = text style): v0 = the resource, or 0 while
// a file waits for the loader. A new file only reserves an entry.
GAME_FUNC(ovl_a, 800F0C80, 0x1C4) {
    const int32_t key = int32_t(U32(ctx->r4));
    if (key == -1) {
        ctx->r2 = 0;
        return;
    }
    if (key < 0) {
        args(ctx, uint32_t(key), U32(ctx->r5) & 0xFFFF);
        GAME_CALL(80008EBC);
        const uint32_t text = U32(ctx->r2);
        if (text == 0) {
            ctx->r2 = 0;
            return;
        }
        uint32_t at = find_entry(rdram, int32_t(text));
        if (at == 0) at = make_entry(rdram, int32_t(text), text, kTextEntry);
        if (at == 0) {
            args(ctx, text);
            GAME_CALL(80009278);
            ctx->r2 = 0;
            return;
        }
        ctx->r2 = S32(answer(rdram, {at}));
        return;
    }
    if (key == 0 || key > kLastFileNumber) {
        ctx->r2 = 0;
        return;
    }
    uint32_t at = find_entry(rdram, key);
    if (at == 0) at = make_entry(rdram, key, 0, kPending);
    ctx->r2 = at == 0 ? 0 : S32(answer(rdram, {at}));
}

// Lookup of numbered text a0 in style a1.
GAME_FUNC(ovl_a, 800F0E44, 0x20) {
    ctx->r4 = S32(U32(ctx->r4) | 0xC0000000u);
    GAME_TAIL_CALL(800F0C80);
}

// Releases the entry holding key a0 at once: v0 = -1, or 0 when no entry
// holds it. Free entries hold no key, so -1 finds nothing (releasing a free
// entry would pass 0 to the text release).
GAME_FUNC(ovl_a, 800F0E64, 0xA8) {
    const int32_t key = int32_t(U32(ctx->r4));
    const uint32_t at = key == -1 ? 0 : find_entry(rdram, key);
    if (at == 0) {
        ctx->r2 = 0;
        return;
    }
    release_entry(rdram, ctx, {at});
    ctx->r2 = S32(0xFFFFFFFF);
}

// Flush: releases every used entry.
GAME_FUNC(ovl_a, 800F0F0C, 0xBC) {
    for (uint32_t i = 0; i < kCacheEntries; ++i) {
        if (entry(i).key(rdram) != -1) release_entry(rdram, ctx, entry(i));
    }
}

// Sweep: ages every used entry (counters held at 2 or below) and releases
// those that fall below 0, then frees orphaned text objects.
GAME_FUNC(ovl_a, 800F0FC8, 0x100) {
    put32(rdram, kTextMemoryTotal, 0);
    for (uint32_t i = 0; i < kCacheEntries; ++i) {
        const Entry e = entry(i);
        if (e.key(rdram) == -1) continue;
        int32_t counter = e.counter(rdram) - 1;
        if (counter >= 3) counter = 2;
        put32(rdram, e.at + 8, uint32_t(counter));
        if (counter < 0) release_entry(rdram, ctx, e);
    }
    GAME_CALL(800092DC);
}
