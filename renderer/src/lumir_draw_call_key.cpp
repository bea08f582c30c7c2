/*
 * Turns draw calls into fixed-size keys of combiner, mode and texture hash state, and moves keys
 * and masks to and from JSON. A key is built by fromDrawCall, then hashed and compared as raw
 * bytes, so each byte of the object counts. The JSON readers start from a default object and give
 * absent fields a fixed value, so a partial document still yields a complete key.
 */
#include "lumir/lumir_draw_call_key.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "lumir_preset_json.h"

namespace Lumir {

using nlohmann::json;
using namespace PresetJson;

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall &call, const DrawData &drawData) {
    DrawCallKey key;
    key.combineL = call.colorCombiner.L;
    key.combineH = call.colorCombiner.H;
    key.otherModeL = call.otherMode.L;
    key.otherModeH = call.otherMode.H;
    key.geometryMode = call.geometryMode;
    const size_t tileCount = std::min<size_t>(call.tileCount, SlotCount);
    for (size_t i = 0; i < tileCount; i++) {
        const size_t index = size_t(call.tileIndex) + i;
        if (index >= drawData.callTiles.size()) break;
        const DrawCallTile &tile = drawData.callTiles[index];
        // For a tile copy this field holds a copy ID, not a content hash (see State::loadTiles),
        // so its slot stays at the default.
        if (!tile.tileCopyUsed) key.tmemHashes[i] = tile.tmemHashOrID;
    }
    return key;
}

// Covers the same bytes as operator==, so equal keys hash equally.
uint64_t DrawCallKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

bool DrawCallKey::operator==(const DrawCallKey &other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }

void DrawCallMask::defaultAll() {
    otherModeL = otherModeH = geometryMode = 0xFFFFFFFFu;
    attribute = ~uint64_t(0);
}

void to_json(json &j, const DrawCallKey &key) {
    j = json::object();
    json &slots = j["tmemHashes"] = json::array();
    for (uint64_t slot : key.tmemHashes) slots.push_back(slot);
    j["combineL"] = key.combineL;
    j["combineH"] = key.combineH;
    j["otherModeL"] = key.otherModeL;
    j["otherModeH"] = key.otherModeH;
    j["geometryMode"] = key.geometryMode;
}

void from_json(const json &j, DrawCallKey &key) {
    requireObject(j);
    key = DrawCallKey();
    if (j.contains("textureHashes")) {
        // With textureHashes present, each slot becomes all ones and tmemHashes is not read.
        for (uint64_t &slot : key.tmemHashes) slot = ~uint64_t(0);
    } else if (const auto it = j.find("tmemHashes"); it != j.end()) {
        if (!it->is_array()) {
            throw json::type_error::create(302, std::string("type must be array, but is ") + it->type_name(), &*it);
        }
        const size_t count = std::min<size_t>(it->size(), DrawCallKey::SlotCount);
        for (size_t i = 0; i < count; i++) key.tmemHashes[i] = toU64((*it)[i]);
    }
    if (j.contains("combine")) {
        // The joined form wins over the split one: 0x0000000200000001 gives combineL 1 and
        // combineH 2.
        const uint64_t combine = readU64(j, "combine", 0);
        key.combineL = uint32_t(combine);
        key.combineH = uint32_t(combine >> 32);
    } else {
        key.combineL = readLow32(j, "combineL", 0);
        key.combineH = readLow32(j, "combineH", 0);
    }
    key.otherModeL = readLow32(j, "otherModeL", 0);
    key.otherModeH = readLow32(j, "otherModeH", 0);
    key.geometryMode = readLow32(j, "geometryMode", 0);
}

void to_json(json &j, const DrawCallMask &mask) {
    j = json::object();
    j["otherModeL"] = mask.otherModeL;
    j["otherModeH"] = mask.otherModeH;
    j["geometryMode"] = mask.geometryMode;
    j["attribute"] = mask.attribute;
}

// Absent fields read as 0, the opposite of defaultAll.
void from_json(const json &j, DrawCallMask &mask) {
    mask = DrawCallMask();
    mask.otherModeL = readLow32(j, "otherModeL", 0);
    mask.otherModeH = readLow32(j, "otherModeH", 0);
    mask.geometryMode = readLow32(j, "geometryMode", 0);
    mask.attribute = readU64(j, "attribute", 0);
}

} // namespace Lumir
