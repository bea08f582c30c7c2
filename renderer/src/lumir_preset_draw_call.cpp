/*
 * Matches draw call keys against the presets' masked keys and caches which materials apply to each
 * key. The first lookup of a key hash scans the presets and stores indices into a shared material
 * cache; later lookups reuse that answer. The cache does not notice changes to the presets or to
 * the set of materials, so clearCache must run after those, while updateMaterialInCache covers new
 * values for one material.
 */
#include "lumir/lumir_preset_draw_call.h"

#include "lumir_preset_json.h"

using nlohmann::json;

namespace Lumir {

namespace {

// A zero slot ends the search with a miss.
bool slotFound(uint64_t hash, const DrawCallKey &key) {
    for (uint64_t slot : key.tmemHashes) {
        if (slot == 0) return false;
        if (slot == hash) return true;
    }
    return false;
}

// Zero slots in from are skipped. Testing both directions, as matches does, ignores order and
// repeats: 5, 7 equals 7, 5, and 5, 5 equals 5.
bool slotsContained(const DrawCallKey &from, const DrawCallKey &in) {
    for (uint64_t slot : from.tmemHashes) {
        if (slot != 0 && !slotFound(slot, in)) return false;
    }
    return true;
}

} // namespace

bool PresetDrawCall::readJson(const json &j) {
    if (!PresetBase::readJson(j)) return false;
    // Two layouts are accepted, and "filter" wins if both are present. It carries the key and the
    // attribute bits in one object, so the other mask fields come from defaultAll, which must run
    // before attribute is set. writeJson writes the key and mask layout.
    if (const auto filter = j.find("filter"); filter != j.end()) {
        key = filter->get<DrawCallKey>();
        mask.defaultAll();
        mask.attribute = PresetJson::readU64(*filter, "enabledAttributes", 0);
    } else {
        key = PresetJson::readMember<DrawCallKey>(j, "key");
        mask = PresetJson::readMember<DrawCallMask>(j, "mask");
    }
    materialPresetName = PresetJson::readString(j, "materialPresetName", "");
    return true;
}

bool PresetDrawCall::writeJson(json &j) const {
    if (!PresetBase::writeJson(j)) return false;
    j["key"] = key;
    j["mask"] = mask;
    j["materialPresetName"] = materialPresetName;
    return true;
}

bool PresetDrawCall::matches(const DrawCallKey &other) const {
    if (mask.compares(DrawAttribute::Texture)) {
        if (!slotsContained(key, other) || !slotsContained(other, key)) return false;
    }
    if (mask.compares(DrawAttribute::Combine)) {
        if (key.combineL != other.combineL && key.combineH != other.combineH) return false;
    }
    if (mask.compares(DrawAttribute::OtherMode)) {
        // XOR leaves the differing bits and the mask keeps those that matter: 0x0C against 0x0D
        // under mask 0x0C gives 0x01 & 0x0C = 0, a match.
        if (((key.otherModeL ^ other.otherModeL) & mask.otherModeL) != 0) return false;
        if (((key.otherModeH ^ other.otherModeH) & mask.otherModeH) != 0) return false;
    }
    if (mask.compares(DrawAttribute::GeometryMode)) {
        if (((key.geometryMode ^ other.geometryMode) & mask.geometryMode) != 0) return false;
    }
    return true;
}

std::span<const uint32_t> PresetDrawCallLibrary::findMaterialsInCache(const DrawCallKey &key,
                                                                       const PresetMaterialLibrary &materials) {
    const uint64_t hash = key.hash();
    bool &resolved = keyResolvedMap[hash];
    if (!resolved) {
        // Set even if nothing matches, so a key without materials is not scanned again on each
        // lookup.
        resolved = true;
        std::vector<uint32_t> indices;
        for (const auto &[name, preset] : presets) {
            presetVisits++;
            if (!preset.enabled || !preset.matches(key)) continue;
            const auto material = materials.presets.find(preset.materialPresetName);
            if (material == materials.presets.end()) continue;
            // The size before the push is the new material's index: the first gets 0, the next 1.
            // Presets naming the same material share one entry, though its index is listed once
            // per matching preset.
            const auto [cached, added] = materialIndexMap.try_emplace(material->first, uint32_t(materialCache.size()));
            if (added) materialCache.push_back(material->second);
            indices.push_back(cached->second);
        }
        if (!indices.empty()) keyMaterialMap[hash] = std::move(indices);
    }
    const auto it = keyMaterialMap.find(hash);
    if (it == keyMaterialMap.end()) return {};
    // The span views the cached vector, so it must not be used after clearCache.
    return it->second;
}

// The maps go together: a key still marked resolved would return an empty result without a new
// scan.
void PresetDrawCallLibrary::clearCache() {
    materialCache.clear();
    materialIndexMap.clear();
    keyMaterialMap.clear();
    keyResolvedMap.clear();
}

void PresetDrawCallLibrary::updateMaterialInCache(const std::string &name, const PresetMaterial &material) {
    const auto it = materialIndexMap.find(name);
    // Overwrites in place so that stored indices stay valid. A name not cached yet needs nothing,
    // as its first match copies it from the library.
    if (it != materialIndexMap.end()) materialCache[it->second] = material;
}

} // namespace Lumir
