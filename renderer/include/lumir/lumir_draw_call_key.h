// Draw-call keys: what identifies one draw of the game for presets (the TMEM
// hashes of its tiles, its combiner, other-mode and geometry-mode words), and
// masks saying which parts of a key a preset compares.
//
// A key is hashed and compared as its 88 raw bytes, so it has no implicit
// padding and its tail is always zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

struct DrawCallKey {
    static constexpr uint32_t SlotCount = 8; // the rasteriser's tile descriptors

    // Slot i: TMEM hash of the call's i-th tile; 0 when that tile has none.
    uint64_t tmemHashes[SlotCount] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t tail = 0; // always zero

    // The key of a draw call whose tiles are in drawData.callTiles. Tiles made
    // by a framebuffer tile copy leave their slot 0, so a slot can be 0
    // between two non-zero ones. Allocates nothing; tiles past the end of
    // callTiles are treated as untextured.
    static DrawCallKey fromDrawCall(const DrawCall &call, const DrawData &drawData);

    // XXH3-64, seed 0, over the 88 bytes.
    uint64_t hash() const;
    bool operator==(const DrawCallKey &other) const;
};
static_assert(sizeof(DrawCallKey) == 88);
static_assert(offsetof(DrawCallKey, combineL) == 64 && offsetof(DrawCallKey, otherModeL) == 72 &&
              offsetof(DrawCallKey, geometryMode) == 80 && offsetof(DrawCallKey, tail) == 84);
static_assert(std::is_trivially_copyable_v<DrawCallKey>);

// Which comparisons a draw-call preset makes, and under which bit masks.
struct DrawCallMask {
    uint32_t otherModeL = 0;   // bits of otherModeL that must be equal
    uint32_t otherModeH = 0;   // bits of otherModeH that must be equal
    uint32_t geometryMode = 0; // bits of geometryMode that must be equal
    uint32_t padding = 0;
    // Bit n switches on the comparison of DrawAttribute n. Combine, Texture,
    // OtherMode and GeometryMode compare; other bits are kept but compare
    // nothing.
    uint64_t attribute = 0;

    // Every comparison on, every bit counted.
    void defaultAll();
    bool compares(DrawAttribute a) const { return (attribute >> uint32_t(a)) & 1u; }
};
static_assert(sizeof(DrawCallMask) == 24 && offsetof(DrawCallMask, attribute) == 16);

// JSON forms. A key is written with "tmemHashes" (eight numbers), "combineL",
// "combineH", "otherModeL", "otherModeH" and "geometryMode"; reading also
// takes the older forms "textureHashes" (every slot all ones) and "combine"
// (one 64-bit word, low half first). A mask has "otherModeL", "otherModeH",
// "geometryMode" and "attribute". Absent keys read as 0; wrong types raise
// the JSON library's type error.
void to_json(nlohmann::json &j, const DrawCallKey &key);
void from_json(const nlohmann::json &j, DrawCallKey &key);
void to_json(nlohmann::json &j, const DrawCallMask &mask);
void from_json(const nlohmann::json &j, DrawCallMask &mask);

} // namespace Lumir
