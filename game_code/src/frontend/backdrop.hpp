// The front-end overlay's 3D backdrop: its globals, records and the helpers
// its routines share (model loading, part lists, billboards, effects and the
// frame build).
//
// The backdrop writes display lists into two buffers of its own: the mesh
// list buffer (4,096 bytes, cursor 0x80114F88) and the current half of the
// frame's block (5,120 bytes, write pointer 0x801151C0). Writers on those two
// cells are bounded (ListCell): a command that would not leave room for a
// closing G_ENDDL is dropped, so every list still ends and nothing past the
// buffer is touched. Cells that scenes hand in stay unbounded; their owners
// size them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "drawing.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(80031C90); // position matrix
GAME_DECL(800345E0); // point transform
GAME_DECL(800ECA2C); // colour commands

namespace game_code::backdrop {

using namespace game_code::guest;
using game_code::drawing::kDl;
using game_code::drawing::kEndDl;
using game_code::drawing::physical;

// ---- globals ------------------------------------------------------------------------

constexpr uint32_t kRequestedModel = 0x80119178;
constexpr uint32_t kShownModel = 0x80114F80;  // -1 nothing, -2 leaving
constexpr uint32_t kLoadedModel = 0x80114F84;
constexpr uint32_t kTransitionMode = 0x80118AA8;
constexpr uint32_t kLevel = 0x80118AC4;         // float, appearance level
constexpr uint32_t kModelPosition = 0x80118AB8; // 3 floats
constexpr uint32_t kModelAngles = 0x80118AC8;   // 3 floats
constexpr uint32_t kModelHeader = 0x80114F78;
constexpr uint32_t kItemList = 0x80114F7C;
constexpr uint32_t kIntensity = 0x80118EA8;
constexpr uint32_t kPhase = 0x801190E8;
constexpr uint32_t kColour = 0x80118A98; // R, G, B signed halfwords
constexpr uint32_t kColourExcess = 0x80118A9E;
constexpr uint32_t kEffectsMode = 0x8010886C;
constexpr uint32_t kEffectsCounter = 0x80108874;
constexpr uint32_t kToggle = 0x80108878;
constexpr uint32_t kTrack = 0x80115668;
constexpr uint32_t kTrackPosition = 0x8011565C; // in halfwords
constexpr uint32_t kTrackTicks = 0x8010887C;
constexpr uint32_t kSound = 0x8011566C;    // -1 none
constexpr uint32_t kLoopStop = 0x80115670; // billboard loop stop flag
constexpr uint32_t kAmplitudes = 0x80108880; // s16 per group

// Buffers and cursors.
constexpr uint32_t kVertexBuffer = 0x80114F94;
constexpr uint32_t kVertexCursor = 0x80114F90;
constexpr uint32_t kMeshLists = 0x80114F8C;
constexpr uint32_t kMeshCursor = 0x80114F88;
constexpr uint32_t kFrameBlock = 0x801151C4;
constexpr uint32_t kWritePointer = 0x801151C0;
constexpr uint32_t kObjectBlock = 0x80114CC0;
constexpr uint32_t kPartList = 0x80114F6C; // word: the first part entry
constexpr uint32_t kTextureBlocks = 0x80114F98; // 8 words
constexpr uint32_t kMainFile = 0x80114FB8;
constexpr uint32_t kMeshSlots = 0x80114FC0;
constexpr uint32_t kBillboardCount = 0x80115650;
constexpr uint32_t kBillboards = 0x801151D0;
constexpr uint32_t kDrawNodes = 0x80114CC8;
constexpr uint32_t kForwardQuads = 0x80115678;  // + 64 x toggle
constexpr uint32_t kBackwardQuads = 0x801156F8; // + 64 x toggle

constexpr uint32_t kVertexBytes = 0x2000;
constexpr uint32_t kMeshListBytes = 0x1000;
constexpr uint32_t kHalfBytes = 5120;
constexpr uint32_t kObjectBlockBytes = 0x5E00;
constexpr uint32_t kParts = 64;
constexpr uint32_t kObjects = 64;
constexpr uint32_t kMaxBillboards = 48; // the 49th record would be the count word
constexpr uint32_t kMaxMeshes = 32;     // mesh slots up to the write pointer
constexpr uint32_t kMaxTextureFiles = 8;
constexpr uint32_t kNodeSize = 220;
constexpr uint32_t kObjectSize = 376;
constexpr uint32_t kRecordSize = 24;

// Overlay data (cartridge contents).
constexpr uint32_t kModelTable = 0x80108738; // 12 headers of 28 bytes
constexpr uint32_t kVertexTemplate = 0x80105BD0;
constexpr uint32_t kEmptyModelList = 0x80105728;
constexpr uint32_t kNodeList = 0x80105E60;
constexpr uint32_t kObjectDrawList = 0x80105F20;
constexpr uint32_t kPartSetUp = 0x80105F40;
constexpr uint32_t kBillboardEnd = 0x80106078;
constexpr uint32_t kBillboardTemplates = 0x80106568; // 16 bytes each
constexpr uint32_t kImageRanges = 0x80106060;        // 6 x {code, first}
constexpr uint32_t kColourTriples = 0x80106120;
constexpr uint32_t kScreenGrid = 0x80106128;
constexpr uint32_t kPaletteChoice = 0x800A4055; // byte of the save data's record block

// F3DEX2 commands of the backdrop beyond the 2D ones.
constexpr uint32_t kVtx = 0x01000000;
constexpr uint32_t kTri1 = 0x05000000;
constexpr uint32_t kTri2 = 0x06000000;
constexpr uint32_t kGeometryMode = 0xD9000000;
constexpr uint32_t kEnvColor = 0xFB000000;

// ---- records ----------------------------------------------------------------------

// Item descriptor (16 bytes; item k belongs to part k).
struct Item {
    uint32_t at;
    uint8_t mesh(const uint8_t* rdram) const { return u8(rdram, at); } // billboard type too
    uint8_t count(const uint8_t* rdram) const { return u8(rdram, at + 1); }
    uint16_t flags(const uint8_t* rdram) const { return u16(rdram, at + 2); }
    uint16_t extra(const uint8_t* rdram) const { return u16(rdram, at + 4); }
    uint8_t extra_low(const uint8_t* rdram) const { return u8(rdram, at + 5); }
    int16_t x(const uint8_t* rdram) const { return s16(rdram, at + 6); }
    int16_t y(const uint8_t* rdram) const { return s16(rdram, at + 8); }
    int16_t z(const uint8_t* rdram) const { return s16(rdram, at + 10); }
    int16_t pitch(const uint8_t* rdram) const { return s16(rdram, at + 12); }
    int16_t heading(const uint8_t* rdram) const { return s16(rdram, at + 14); }
};

constexpr uint16_t kBillboardPart = 0x8000;
constexpr uint16_t kNearPart = 0x4000;
constexpr uint16_t kGroupOnly = 0x2000;
constexpr uint16_t kAnimatedChoice = 0x1000;
constexpr uint16_t kFarPart = 0x0800;
constexpr uint16_t kSwinging = 0x0400;
constexpr uint16_t kNoCulling = 0x0200;
constexpr uint16_t kScreenPart = 0x0100;

inline Item item(const uint8_t* rdram, uint32_t k) { return {u32(rdram, kItemList) + 16 * k}; }
inline uint32_t part(const uint8_t* rdram, uint32_t k) { return u32(rdram, kPartList) + kNodeSize * k; }
inline uint32_t object(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjectBlock) + kObjectSize * k; }
inline uint32_t record(uint32_t i) { return kBillboards + kRecordSize * i; }
inline uint32_t mesh_slot(uint32_t m) { return kMeshSlots + 16 * m; }
inline uint32_t template_of(uint32_t type) { return kBillboardTemplates + 16 * type; }

// The items of the current list: up to the first whose byte +1 is 0, and no
// more than there are part entries.
inline uint32_t item_count(const uint8_t* rdram) {
    uint32_t n = 0;
    while (n < kParts && item(rdram, n).count(rdram) != 0) ++n;
    return n;
}

// Billboard records in use (the count word, held to the records that exist).
inline uint32_t billboard_count(const uint8_t* rdram) {
    const uint32_t n = u32(rdram, kBillboardCount);
    return n < kMaxBillboards ? n : kMaxBillboards;
}

// Object entry fields (16-bit unless said otherwise).
namespace obj {
constexpr uint32_t kLayer = 0x18; // byte, bit 7 hidden
constexpr uint32_t kList = 0xE0;  // two 64-byte lists, one per toggle
constexpr uint32_t kAge = 0x160;
constexpr uint32_t kRise = 0x162; // vertical speed
constexpr uint32_t kSizeFactor = 0x164;
constexpr uint32_t kAgeStep = 0x166;
constexpr uint32_t kLife = 0x168;
constexpr uint32_t kSize = 0x16A;
constexpr uint32_t kX = 0x16C;
constexpr uint32_t kZ = 0x16E;
constexpr uint32_t kHeight6 = 0x170; // height x 6
constexpr uint32_t kDirection = 0x172;
constexpr uint32_t kScale = 0x174; // float
} // namespace obj

inline void hide(uint8_t* rdram, uint32_t node) { put8(rdram, node + 0x18, u8(rdram, node + 0x18) | 0x80); }
inline void show(uint8_t* rdram, uint32_t node) { put8(rdram, node + 0x18, u8(rdram, node + 0x18) & 0x7F); }
inline bool hidden(const uint8_t* rdram, uint32_t node) { return (u8(rdram, node + 0x18) & 0x80) != 0; }

// The depth of a node: its draw slot's float +0x28, truncated.
inline int32_t depth(const uint8_t* rdram, uint32_t node) {
    return zarnet_arith::trunc_w_s(f32(rdram, u32(rdram, node + 0x14) + 0x28));
}

// ---- bounded display-list writing ----------------------------------------------------

// Commands dropped because a backdrop buffer was full (the model loader
// compares it around a mesh list).
inline uint32_t g_dropped_commands = 0;

inline void note_dropped() {
    static bool said = false;
    ++g_dropped_commands;
    if (!said) {
        said = true;
        std::fprintf(stderr, "[gorm64vx] A backdrop display list does not fit its buffer; commands were dropped\n");
    }
}

// The end of the overlay's own buffer behind `cell`, or 0 when the cell is
// not one of the backdrop's (or its position lies outside that buffer).
inline uint32_t owned_end(const uint8_t* rdram, uint32_t cell) {
    uint32_t start;
    uint32_t size;
    if (cell == kWritePointer) {
        start = u32(rdram, kFrameBlock) + kHalfBytes * (u32(rdram, kToggle) & 1);
        size = kHalfBytes;
    } else if (cell == kMeshCursor) {
        start = u32(rdram, kMeshLists);
        size = kMeshListBytes;
    } else {
        return 0;
    }
    const uint32_t at = u32(rdram, cell);
    if (u32(rdram, cell == kWritePointer ? kFrameBlock : kMeshLists) == 0 || at < start || at > start + size) {
        return 0;
    }
    return start + size;
}

// Appends at the position held in `cell`, command by command. On a backdrop
// buffer the last 8 bytes are kept for a closing G_ENDDL: a command that would
// take them is dropped, and only close() may write there.
struct ListCell {
    uint8_t* rdram;
    uint32_t cell;

    uint32_t at() const { return u32(rdram, cell); }
    // Room for `bytes` of commands that still leave the closing slot free.
    bool room(uint32_t bytes) const {
        const uint32_t end = owned_end(rdram, cell);
        return end == 0 || at() + bytes <= end - 8;
    }
    void put(uint32_t w0, uint32_t w1) {
        if (!room(8)) {
            note_dropped();
            return;
        }
        write(w0, w1);
    }
    void call(uint32_t list) { put(kDl, physical(list)); }
    // G_ENDDL; it may take the closing slot.
    void close() {
        const uint32_t end = owned_end(rdram, cell);
        if (end != 0 && at() + 8 > end) {
            note_dropped();
            return;
        }
        write(kEndDl, 0);
    }
    // Where a list that starts now lies: the position, or, when even its
    // G_ENDDL has no room, the G_ENDDL that fills the buffer's last slot (an
    // empty list), so a node never points past the buffer.
    uint32_t start() const {
        const uint32_t end = owned_end(rdram, cell);
        return end != 0 && at() + 8 > end ? end - 8 : at();
    }

private:
    void write(uint32_t w0, uint32_t w1) {
        const uint32_t a = at();
        put32(rdram, a, w0);
        put32(rdram, a + 4, w1);
        put32(rdram, cell, a + 8);
    }
};

// ---- matrices ------------------------------------------------------------------------

// The position matrix routine into the 4x4 float matrix at `m`: angles in
// degrees (roll, pitch, heading), a uniform scale and a translation (stack
// words from a frame of its own).
inline void position_matrix(uint8_t* rdram, zarnet_context* ctx, uint32_t m, float roll, float pitch, float heading,
                            float scale, float x, float y, float z) {
    const uint32_t frame = push_frame(ctx, 0x20);
    args(ctx, m, float_to_bits(roll), float_to_bits(pitch), float_to_bits(heading));
    putf(rdram, frame + 16, scale);
    putf(rdram, frame + 20, x);
    putf(rdram, frame + 24, y);
    putf(rdram, frame + 28, z);
    GAME_CALL(80031C90);
    pop_frame(ctx, 0x20);
}

// The point (x, y, z) transformed by the matrix at `m`.
inline std::array<float, 3> transform(uint8_t* rdram, zarnet_context* ctx, uint32_t m, float x, float y, float z) {
    const uint32_t frame = push_frame(ctx, 0x30);
    const uint32_t out = frame + 0x20;
    args(ctx, m, float_to_bits(x), float_to_bits(y), float_to_bits(z));
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + 16 + 4 * i, out + 4 * i);
    GAME_CALL(800345E0);
    const std::array<float, 3> p{f32(rdram, out), f32(rdram, out + 4), f32(rdram, out + 8)};
    pop_frame(ctx, 0x30);
    return p;
}

// ---- part lists ----------------------------------------------------------------------

// A mesh part's list at the frame's write pointer: the part set-up, back-face
// culling unless the item says no, the colour commands, then a call of the
// lists of the item's meshes from `first` on (mesh slots exist up to 32).
inline void write_mesh_part(uint8_t* rdram, zarnet_context* ctx, Item d, uint32_t first) {
    ListCell out{rdram, kWritePointer};
    out.call(kPartSetUp);
    if ((d.flags(rdram) & kNoCulling) == 0) out.put(kGeometryMode | 0xFFFFFF, 0x00000400);
    args(ctx, kWritePointer, 0);
    GAME_CALL(800ECA2C);
    const uint32_t n = d.count(rdram);
    for (uint32_t i = 0; i < n; ++i) {
        if (first + i < kMaxMeshes) out.call(u32(rdram, mesh_slot(first + i) + 0x0C));
    }
    out.close();
}

} // namespace game_code::backdrop
