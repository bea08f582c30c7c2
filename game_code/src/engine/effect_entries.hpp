// Guest-memory map of the resident engine's four effect entries and four
// slot markers, and the texture-load commands their display lists share.
// Console addresses.
#pragma once

#include <cstdint>

#include "game_code/fan_edition.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "zarnet/cartridge.hpp"

namespace game_code::effects {

using namespace game_code::guest;

constexpr uint32_t kEntries = 4;
constexpr uint32_t kEntryBase = 0x800A4910, kEntrySize = 92;
constexpr uint32_t entry(uint32_t n) { return kEntryBase + kEntrySize * n; }
// Entry fields.
constexpr uint32_t kFinished = 0x00, kPointCount = 0x01, kOwner = 0x02, kState = 0x03;
constexpr uint32_t kPosition = 0x04, kAngles = 0x10, kTurn = 0x1C, kWorld = 0x20, kPoints = 0x2C;

constexpr uint32_t kNodeBase = 0x80087020, kNodeSize = 220;
constexpr uint32_t node(uint32_t n) { return kNodeBase + kNodeSize * n; }
constexpr uint32_t kParent = 0x00, kVertices = 0x0C, kSlotRecord = 0x14, kView = 0x18, kByte26 = 26,
                   kMatrix = 0x1C, kWorldMatrix = 0x5C;
constexpr uint8_t kHidden = 0x80;

// Flipbooks: three 512-byte list buffers and a control record per entry.
constexpr uint32_t kFlipbooks = 0x800876A0, kFlipbookSize = 1544, kBufferSize = 512;
constexpr uint32_t flipbook(uint32_t n) { return kFlipbooks + kFlipbookSize * n; }
constexpr uint32_t control(uint32_t n) { return flipbook(n) + 0x600; }
constexpr uint32_t kBufferIndex = 0, kKind = 1, kFrame = 2, kCountdown = 3;

constexpr uint32_t kFrameCounts = 0x80047C50, kFirstTextures = 0x80047C58, kReds = 0x80047C60,
                   kGreens = 0x80047C68, kBlues = 0x80047C70, kAlphas = 0x80047C78, kRandomKinds = 0x80047C80;
constexpr uint32_t kPointCounts = 0x80047BF0, kPointX = 0x80047BFC, kPointZ = 0x80047C04;
constexpr uint32_t kStateGroups = 0x80047C98, kGroupLists = 0x80087390;
constexpr uint32_t kRandomPicks = 0x80088FD0, kNoRandomPick = 0x800A44A0;
constexpr uint32_t kFlipbookTextures = 0x80088F00, kFlipbookTextureCount = 26;
constexpr uint32_t kQuad = 0x80088EC0;
constexpr uint32_t kColours = 0x8009D5E0;
constexpr uint32_t kRecolourSwitch = 0x8003FDB0;

// Slot markers.
constexpr uint32_t kMarkerNodes = 0x800894B0;
constexpr uint32_t marker_node(uint32_t k) { return kMarkerNodes + kNodeSize * k; }
constexpr uint32_t kMarkerCounters = 0x80089C70; // + 2k; the mode byte follows
constexpr uint32_t kMarkerQuad = 0x80089C30;
constexpr uint32_t kMarkerTextures = 0x80089820, kMarkerTexturesB = 0x80089828;
constexpr uint32_t kMarkerLists = 0x80089830, kMarkerListsB = 0x80089A30;
constexpr uint32_t kMarkerMotion = 13050;

// The per-frame routine's 248-byte frame, which the markers' tail shares:
// the camera eye, matrices, and the registers it saves.
namespace update_frame {
constexpr uint32_t kSize = 248;
constexpr uint32_t kEye = 0x40, kRotation = 0x50, kTurn = 0x90, kS0 = 0xE0, kS1 = 0xE4, kRa = 0xE8, kF20 = 0xF0;
} // namespace update_frame
// The set-up's 80-byte frame, which the markers' set-up tail shares.
namespace setup_frame {
constexpr uint32_t kSize = 80;
constexpr uint32_t kS0 = 0x28, kS1 = 0x2C, kRa = 0x30, kF20 = 0x38;
} // namespace setup_frame

inline void set_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    const uint32_t record = u32(rdram, node + kSlotRecord);
    const uint32_t v = u32(rdram, record);
    put32(rdram, record, hidden ? (v | kHidden) : (v & ~uint32_t(kHidden)));
}

// The slot record of a node that draws the four-vertex quad `quad` with
// display list `list`.
inline void quad_record(uint8_t* rdram, uint32_t node, uint32_t quad, uint32_t list) {
    const uint32_t record = u32(rdram, node + kSlotRecord);
    put32(rdram, record, 1);
    put16(rdram, record + 0x2C, 4);
    put16(rdram, record + 0x2E, 0);
    put32(rdram, record + 0x30, quad);
    put32(rdram, record + 0x34, list);
}

GAME_DECL(80010778); // vertex

// A quad vertex at (x, y) with texture coordinates (s, t), black and opaque.
inline void quad_vertex(uint8_t* rdram, zarnet_context* ctx, uint32_t at, int32_t x, int32_t y, uint32_t s,
                        uint32_t t) {
    const uint32_t stack = sp(ctx);
    put32(rdram, stack + 16, t);
    put32(rdram, stack + 20, 0);
    put32(rdram, stack + 24, 0);
    put32(rdram, stack + 28, 0);
    put32(rdram, stack + 32, 255);
    args(ctx, at, uint32_t(x), uint32_t(y), s);
    GAME_CALL(80010778);
}

inline void command(uint8_t* rdram, uint32_t& at, uint32_t w0, uint32_t w1) {
    put32(rdram, at, w0);
    put32(rdram, at + 4, w1);
    at += 8;
}

// The thirteen commands that load a 16-colour palette and a 4-bit
// colour-indexed texture from a texture record (word +0 the image with its
// 8-byte header, word +4 the palette) into tile 0. Returns where the next
// command goes.
inline uint32_t texture_load(uint8_t* rdram, uint32_t at, uint32_t record) {
    const uint32_t image = u32(rdram, record), palette = u32(rdram, record + 4);
    const uint32_t cms = u8(rdram, image + 4), cmt = u8(rdram, image + 5);
    const uint32_t masks = u8(rdram, image + 6), maskt = u8(rdram, image + 7);
    const uint32_t width = 1u << masks, height = 1u << maskt;
    const uint32_t modes = cmt << 18 | maskt << 14 | cms << 8 | masks << 4;
    uint32_t texels = (width * height + 3) / 4 - 1;
    if (texels > 2047) texels = 2047;
    const uint32_t words = width / 16;
    const uint32_t dxt = words == 0 ? 2048 : (2048 + words - 1) / words;
    command(rdram, at, 0xFD100000, palette - 0x80000000u);
    command(rdram, at, 0xE8000000, 0);
    command(rdram, at, 0xF5000100, 0x07000000);
    command(rdram, at, 0xE6000000, 0);
    command(rdram, at, 0xF0000000, 0x0703C000);
    command(rdram, at, 0xE7000000, 0);
    command(rdram, at, 0xFD500000, image + 8 - 0x80000000u);
    command(rdram, at, 0xF5500000, 0x07000000 | modes);
    command(rdram, at, 0xE6000000, 0);
    command(rdram, at, 0xF3000000, 0x07000000 | texels << 12 | (dxt & 0xFFF));
    command(rdram, at, 0xE7000000, 0);
    command(rdram, at, 0xF5400000 | ((width * 32 + 448) & 0x3FE00), modes);
    command(rdram, at, 0xF2000000, (((width - 1) * 4) << 12) + (height - 1) * 4);
    return at;
}

} // namespace game_code::effects
