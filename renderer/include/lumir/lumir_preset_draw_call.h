// Draw-call presets and the material cache.
//
// A draw-call preset says: draw calls whose key matches this pattern receive
// that material preset. The frame state asks the library, for every draw call
// of every display list, which materials apply. The same keys recur frame
// after frame, so each distinct key (by its 64-bit hash) is resolved once: the
// first lookup walks the presets in name order and records the matching
// materials as indices into materialCache, which holds copies of the material
// presets needed so far. Later lookups of the key cost one hash and two map
// lookups. Changes to presets reach keys already resolved only after
// clearCache (or, for one material, updateMaterialInCache); the editors call
// it after every change.
//
// Invariants: every index in keyMaterialMap and materialIndexMap is valid in
// materialCache, and each material name occurs there at most once.
//
// Display-list thread only; nothing locks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumir/lumir_draw_call_key.h"
#include "lumir/lumir_preset.h"
#include "lumir/lumir_preset_material.h"

namespace Lumir {

class PresetDrawCall : public PresetBase {
public:
    DrawCallKey key;               // the pattern
    DrawCallMask mask;             // which comparisons are on, under which bits
    std::string materialPresetName; // empty for none

    // "key", "mask" and "materialPresetName" (each empty when absent); the
    // older form "filter" holds the key with its "enabledAttributes" as the
    // mask's attribute and all mask bits set.
    bool readJson(const nlohmann::json &j) override;
    bool writeJson(nlohmann::json &j) const override;

    // True when every comparison the mask switches on succeeds (the enabled
    // flag is not looked at):
    // - Texture: each non-zero slot of either key occurs in the other. A
    //   search runs from slot 0 and stops at the first zero slot, so a hash
    //   held only after a zero slot is never found.
    // - Combine: the low words are equal or the high words are; one half is
    //   enough.
    // - OtherMode, GeometryMode: equal under their bit masks.
    bool matches(const DrawCallKey &other) const;
};

class PresetDrawCallLibrary : public PresetLibrary<PresetDrawCall> {
public:
    std::vector<PresetMaterial> materialCache;                          // in order of first need
    std::unordered_map<std::string, uint32_t> materialIndexMap;          // material name -> cache index
    std::unordered_map<uint64_t, std::vector<uint32_t>> keyMaterialMap; // key hash -> cache indices
    std::unordered_map<uint64_t, bool> keyResolvedMap;                  // key hash -> resolved
    uint64_t presetVisits = 0; // presets examined while resolving keys, for diagnostics

    // Indices into materialCache of the materials for the key: those named
    // by enabled matching presets that name an existing material preset, in
    // the order of the presets' names (a material two presets share appears
    // twice). A material preset's own enabled flag is not looked at. The
    // span is valid until the next call or clearCache.
    std::span<const uint32_t> findMaterialsInCache(const DrawCallKey &key, const PresetMaterialLibrary &materials);

    void clearCache();
    // Replaces the cached copy of the named material, when one is cached.
    void updateMaterialInCache(const std::string &name, const PresetMaterial &material);
};

} // namespace Lumir
