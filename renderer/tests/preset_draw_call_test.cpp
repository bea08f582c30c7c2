// Draw-call keys and masks, preset matching, the material cache and what the
// materials do to the draw calls they reach.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lumir/lumir_preset_draw_call.h"

using namespace Lumir;
using nlohmann::json;

namespace {

// Each value has bits set in both its upper and lower 32 bits, so a hash cut to one half would no
// longer compare equal.
constexpr uint64_t A = 0xA000000000000001ull, B = 0xB000000000000002ull, C = 0xC000000000000003ull;

struct TileSpec {
    uint64_t hash;
    // A tile copy is expected to leave its slot at 0 even when the tile carries a hash, as the
    // second row of the first test shows.
    bool tileCopy = false;
};

// A draw call whose tiles start at callTiles[first].
DrawCall callWithTiles(DrawData &data, uint32_t first, std::vector<TileSpec> tiles) {
    // Keeps `first` tiles ahead of the call's own, so a key built from the start of the list
    // instead of tileIndex would read the wrong ones. With first = 2, the call's tiles sit at 2
    // and 3.
    data.callTiles.resize(first);
    for (const TileSpec &t : tiles) {
        DrawCallTile tile;
        tile.tmemHashOrID = t.hash;
        tile.tileCopyUsed = t.tileCopy;
        data.callTiles.push_back(tile);
    }
    DrawCall call;
    call.tileIndex = first;
    call.tileCount = uint32_t(tiles.size());
    return call;
}

// At most eight slots may be given, the size of the key's array; the loop does not check. Slots
// that are not given keep the key's default value.
DrawCallKey keyWithSlots(std::vector<uint64_t> slots) {
    DrawCallKey key;
    for (size_t i = 0; i < slots.size(); i++) key.tmemHashes[i] = slots[i];
    return key;
}

// The key's bytes as a plain little-endian serialisation of its fields.
std::vector<uint8_t> keyBytes(const DrawCallKey &key) {
    std::vector<uint8_t> bytes;
    // Writes the lowest byte first whatever the host's byte order, so the result is a fixed
    // reference to hold the key's own memory against.
    const auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; i++) bytes.push_back(uint8_t(value >> (8 * i)));
    };
    for (uint64_t slot : key.tmemHashes) put(slot, 8);
    // The trailing zero stands for the key's last four bytes: eight hashes make 64 bytes, five
    // words make 20, and the zero brings 84 up to 88.
    for (uint32_t word : {key.combineL, key.combineH, key.otherModeL, key.otherModeH, key.geometryMode, 0u}) put(word, 4);
    return bytes;
}

// Turns a JSON error into its number so that a table can list it. Zero means that nothing was
// thrown; exceptions of other types pass through.
int errorId(const std::function<void()> &f) {
    try {
        f();
    } catch (const json::exception &e) {
        return e.id;
    }
    return 0;
}

} // namespace

TEST(DrawCallKey, BuiltFromTheCallAndItsTiles) {
    // Slots follow tile positions and gaps are not closed: a tile copy or an untextured tile
    // leaves 0 in its own place. The ninth tile of the last row has no slot and is dropped.
    struct Row {
        const char *what;
        uint32_t first;
        std::vector<TileSpec> tiles;
        std::vector<uint64_t> slots;
    } rows[] = {
        {"no tiles", 0, {}, {}},
        {"tile copy then a hash", 2, {{A, true}, {B}}, {0, B}},
        {"untextured tile between two", 0, {{A}, {0}, {C}}, {A, 0, C}},
        {"nine tiles fill eight slots", 1, {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DrawData data;
        DrawCall call = callWithTiles(data, row.first, row.tiles);
        // Every word gets a different value, so two words that were swapped on the way into the
        // key would show up.
        call.colorCombiner = {0x11, 0x22};
        call.otherMode = {0x33, 0x44};
        call.geometryMode = 0x55;
        const DrawCallKey key = DrawCallKey::fromDrawCall(call, data);
        DrawCallKey expected = keyWithSlots(row.slots);
        expected.combineL = 0x11;
        expected.combineH = 0x22;
        expected.otherModeL = 0x33;
        expected.otherModeH = 0x44;
        expected.geometryMode = 0x55;
        // Comparing the serialised fields checks the key without relying on its own operator==,
        // which the next line then tests on the same pair.
        EXPECT_EQ(keyBytes(key), keyBytes(expected));
        EXPECT_TRUE(key == expected);
    }

    // Tiles past the end of the list read as untextured.
    DrawData data;
    DrawCall call = callWithTiles(data, 0, {{A}});
    // The call claims three tiles but the list holds one. Slots 1 and 2 must come out empty
    // instead of being read from beyond the vector.
    call.tileCount = 3;
    EXPECT_TRUE(DrawCallKey::fromDrawCall(call, data) == keyWithSlots({A}));
}

TEST(DrawCallKey, HashIsXXH3OfTheEightyEightBytesAndEqualityIsBytewise) {
    DrawCallKey key = keyWithSlots({A, 0, B, 0, 0, 0, 0, C});
    key.combineL = 1;
    key.combineH = 0x80000000u;
    key.otherModeL = 3;
    key.otherModeH = 4;
    key.geometryMode = 5;
    const std::vector<uint8_t> bytes = keyBytes(key);
    ASSERT_EQ(bytes.size(), 88u);
    // Ties the key's memory layout to the serialised form: the field order, no gaps and four zero
    // bytes at the end. A new or moved field would change every hash and fail here, as would a
    // big-endian host.
    EXPECT_EQ(std::memcmp(&key, bytes.data(), 88), 0);
    EXPECT_EQ(key.hash(), XXH3_64bits_withSeed(bytes.data(), bytes.size(), 0));
    EXPECT_TRUE(key == key);

    // Any field changed changes equality and the hash.
    for (size_t offset = 0; offset < 84; offset += 4) {
        DrawCallKey other = key;
        reinterpret_cast<uint8_t *>(&other)[offset] ^= 0x40;
        EXPECT_FALSE(other == key) << offset;
        EXPECT_NE(other.hash(), key.hash()) << offset;
    }
}

TEST(DrawCallKey, JsonReadsOlderFormsAndWritesTheCurrentOne) {
    // 8589934593 is 2 x 2^32 + 1, so the joined `combine` splits into low 1 and high 2, and it
    // wins over a combineL beside it. A `textureHashes` entry sets all slots to ones and hides
    // tmemHashes. Hashes past the eighth are dropped, and 4294967297 wraps to 1 in a 32-bit word.
    struct Row {
        const char *text;
        std::vector<uint64_t> slots;
        uint32_t combineL, combineH;
    } rows[] = {
        {R"({})", {}, 0, 0},
        {R"({"combine": 8589934593})", {}, 1, 2},
        {R"({"combine": 8589934593, "combineL": 7})", {}, 1, 2},
        {R"({"textureHashes": [], "tmemHashes": [1, 2]})", {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull}, 0, 0},
        {R"({"tmemHashes": [1, 2, 3]})", {1, 2, 3}, 0, 0},
        {R"({"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {R"({"tmemHashes": [-1], "combineL": 4294967297, "combineH": -1})", {~0ull}, 1, 0xFFFFFFFFu},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const auto key = json::parse(row.text).get<DrawCallKey>();
        DrawCallKey expected = keyWithSlots(row.slots);
        expected.combineL = row.combineL;
        expected.combineH = row.combineH;
        EXPECT_TRUE(key == expected);
        const json written = key;
        EXPECT_FALSE(written.contains("combine"));
        EXPECT_FALSE(written.contains("textureHashes"));
        EXPECT_EQ(written["combineL"], row.combineL);
        EXPECT_EQ(written["combineH"], row.combineH);
        // Whatever form was read, writing and reading again gives the same key, so a file moves to
        // the current form without changing what it matches.
        EXPECT_TRUE(written.get<DrawCallKey>() == key);
    }

    // 306 comes from reading fields of something that is not an object, 302 from a value of the
    // wrong type. 1e300 fits a double and parses, so its 406 comes from turning it into an
    // integer.
    struct Bad {
        const char *text;
        int error;
    } bad[] = {
        {R"([])", 306},
        {R"({"tmemHashes": 5})", 302},
        {R"({"tmemHashes": ["5"]})", 302},
        {R"({"tmemHashes": [true]})", 302},
        {R"({"combine": "8"})", 302},
        {R"({"geometryMode": 1e300})", 406},
    };
    for (const Bad &row : bad) {
        EXPECT_EQ(errorId([&] { (void)json::parse(row.text).get<DrawCallKey>(); }), row.error) << row.text;
    }
}

TEST(DrawCallMask, JsonAndDefaultAll) {
    // 4294967297 is 2^32 + 1 and is cut to 1 in the 32-bit word, while `attribute` keeps all 64
    // bits. Fields that are absent read as 0.
    const auto mask = json::parse(R"({"otherModeL": 4294967297, "attribute": 18446744073709551615})").get<DrawCallMask>();
    EXPECT_EQ(mask.otherModeL, 1u);
    EXPECT_EQ(mask.otherModeH, 0u);
    EXPECT_EQ(mask.geometryMode, 0u);
    EXPECT_EQ(mask.attribute, ~0ull);
    const json written = mask;
    EXPECT_EQ(written, json::parse(R"({"otherModeL": 1, "otherModeH": 0, "geometryMode": 0,
                                       "attribute": 18446744073709551615})"));
    EXPECT_EQ(errorId([] { (void)json::parse("7").get<DrawCallMask>(); }), 306);

    DrawCallMask all;
    all.defaultAll();
    // The AND of the three words is all ones only if each of them is, so one check covers them
    // all.
    EXPECT_EQ(all.otherModeL & all.otherModeH & all.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(all.attribute, ~0ull);
}

TEST(PresetDrawCall, MatchesTable) {
    // Bits of the mask's `attribute`, each switching on one group of comparisons. A group whose
    // bit is clear is not looked at, so with no bits set a preset matches every call.
    constexpr uint64_t Texture = 1ull << 8, Combine = 1ull << 7, OtherMode = 1ull << 9, Geometry = 1ull << 11;
    // Takes the key by value and returns the changed copy, so `plain` and the slot keys can be
    // reused from row to row.
    const auto words = [](DrawCallKey k, uint32_t cl, uint32_t ch, uint32_t ol, uint32_t oh, uint32_t g) {
        k.combineL = cl, k.combineH = ch, k.otherModeL = ol, k.otherModeH = oh, k.geometryMode = g;
        return k;
    };
    const DrawCallKey plain = words({}, 1, 2, 0x30, 0x40, 0x50);
    // Texture slots count up to the first zero and compare without regard to order, so {A, B}
    // equals {B, A} but not {A, 0, B}. Combine fails only when both halves differ; one equal half
    // is enough. Other mode and geometry compare under their masks.
    struct Row {
        const char *what;
        uint64_t attribute;
        DrawCallKey preset, call;
        bool matches;
    } rows[] = {
        {"nothing compared", 0, keyWithSlots({A}), words(keyWithSlots({B}), 9, 9, 9, 9, 9), true},
        {"unused attribute bits compare nothing", ~(Texture | Combine | OtherMode | Geometry), plain,
         words({}, 9, 9, 9, 9, 9), true},
        {"same slots in another order", Texture, keyWithSlots({A, B}), keyWithSlots({B, A}), true},
        {"call hash after a zero slot", Texture, keyWithSlots({A, B}), keyWithSlots({A, 0, B}), false},
        {"preset hash after a zero slot", Texture, keyWithSlots({A, 0, B}), keyWithSlots({A, B}), false},
        {"call has an extra hash", Texture, keyWithSlots({A}), keyWithSlots({A, B}), false},
        {"preset has an extra hash", Texture, keyWithSlots({A, C}), keyWithSlots({A}), false},
        {"both untextured", Texture, keyWithSlots({}), words({}, 7, 7, 7, 7, 7), true},
        {"combine: low half equal", Combine, plain, words({}, 1, 9, 0, 0, 0), true},
        {"combine: high half equal", Combine, plain, words({}, 9, 2, 0, 0, 0), true},
        {"combine: both halves differ", Combine, plain, words({}, 2, 1, 0x30, 0x40, 0x50), false},
        {"other mode: differs outside the mask", OtherMode, plain, words({}, 0, 0, 0x3F, 0x4F, 0), true},
        {"other mode: low word differs", OtherMode, plain, words({}, 1, 2, 0x20, 0x40, 0x50), false},
        {"other mode: high word differs", OtherMode, plain, words({}, 1, 2, 0x30, 0x50, 0x50), false},
        {"geometry: differs outside the mask", Geometry, plain, words({}, 0, 0, 0, 0, 0x5F), true},
        {"geometry: differs inside the mask", Geometry, plain, words({}, 1, 2, 0x30, 0x40, 0x10), false},
        {"all on, identical", ~0ull, words(keyWithSlots({A}), 1, 2, 3, 4, 5), words(keyWithSlots({A}), 1, 2, 3, 4, 5),
         true},
        {"all on, one combine half differs", ~0ull, words({}, 1, 2, 3, 4, 5), words({}, 1, 9, 3, 4, 5), true},
        {"all on, geometry differs", ~0ull, words({}, 1, 2, 3, 4, 5), words({}, 1, 2, 3, 4, 6), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        PresetDrawCall preset;
        preset.key = row.preset;
        // With 0xF0 only the upper digit counts: 0x30 and 0x3F agree, 0x30 and 0x20 do not.
        preset.mask.otherModeL = 0xF0;
        preset.mask.otherModeH = 0xF0;
        preset.mask.geometryMode = 0xF0;
        // The rows with all bits on need full masks as well: under 0xF0, geometry 5 and 6 would
        // both become 0 and the last row would match. It comes before the attribute is set,
        // because defaultAll() writes that field too.
        if (row.attribute == ~0ull) preset.mask.defaultAll();
        preset.mask.attribute = row.attribute;
        EXPECT_EQ(preset.matches(row.call), row.matches);
        preset.enabled = false; // the flag is the library's business
        EXPECT_EQ(preset.matches(row.call), row.matches);
    }
}

TEST(PresetDrawCall, JsonFormsOldAndNew) {
    PresetDrawCall old;
    // In the old form the key and `enabledAttributes` sit together in `filter`. It has no mask
    // words, so they are read as all ones, and 256 is bit 8, the texture comparison.
    ASSERT_TRUE(old.readJson(json::parse(R"({"enabled": true, "materialPresetName": "wet",
        "filter": {"tmemHashes": [5], "combineL": 6, "enabledAttributes": 256}})")));
    EXPECT_EQ(old.key.tmemHashes[0], 5u);
    EXPECT_EQ(old.key.combineL, 6u);
    EXPECT_EQ(old.mask.attribute, 256u);
    EXPECT_EQ(old.mask.otherModeL & old.mask.otherModeH & old.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(old.materialPresetName, "wet");
    // Only the texture slots are compared.
    DrawCallKey other = keyWithSlots({5});
    other.combineL = 99;
    other.geometryMode = 99;
    EXPECT_TRUE(old.matches(other));

    PresetDrawCall bare;
    // An empty object is valid and gives a disabled preset that compares nothing. If it were
    // enabled it would match every call, so the default for `enabled` matters.
    ASSERT_TRUE(bare.readJson(json::parse("{}")));
    EXPECT_FALSE(bare.enabled);
    EXPECT_TRUE(bare.key == DrawCallKey());
    EXPECT_EQ(bare.mask.attribute, 0u);

    json written;
    ASSERT_TRUE(old.writeJson(written));
    // Writing uses only the current form, and reading that back must restore the same key, mask
    // and material name as the old form gave.
    EXPECT_FALSE(written.contains("filter"));
    PresetDrawCall back;
    ASSERT_TRUE(back.readJson(written));
    EXPECT_TRUE(back.key == old.key);
    EXPECT_EQ(std::memcmp(&back.mask, &old.mask, sizeof(DrawCallMask)), 0);
    EXPECT_EQ(back.materialPresetName, "wet");
}

namespace {

// `calls` keeps copies of the materials it has resolved, so a change in `materials` does not reach
// lookups by itself. The tests depend on when the cache is filled, cleared or updated.
class MaterialCache : public testing::Test {
protected:
    PresetDrawCallLibrary calls;
    PresetMaterialLibrary materials;

    void SetUp() override {
        addMaterial("M1", 1.0f);
        addMaterial("M2", 2.0f);
    }
    // Materials tell themselves apart by their roughness.
    void addMaterial(const std::string &name, float roughness) {
        materials.presets[name].description.roughnessFactor = roughness;
    }
    // A preset comparing the combiner's low word (0 compares nothing).
    PresetDrawCall &addPreset(const std::string &name, const std::string &material, uint32_t combineL = 0) {
        PresetDrawCall &preset = calls.presets[name];
        preset.materialPresetName = material;
        // Both halves get the value because one equal half is enough for a match. With the high
        // half left at 0 in presets and keys alike, every preset would match every key.
        preset.key.combineL = preset.key.combineH = combineL;
        preset.mask.attribute = combineL != 0 ? 1ull << 7 : 0;
        return preset;
    }
    static DrawCallKey keyFor(uint32_t combineL) {
        DrawCallKey key;
        key.combineL = key.combineH = combineL;
        return key;
    }
    // Roughness of each material returned, in order.
    std::vector<float> lookup(uint32_t combineL) {
        std::vector<float> seen;
        // The lookup returns indexes into materialCache and not materials, so each must lie inside
        // that cache. They come in the order in which the materials are to be applied.
        for (uint32_t index : calls.findMaterialsInCache(keyFor(combineL), materials)) {
            EXPECT_LT(index, calls.materialCache.size());
            seen.push_back(calls.materialCache[index].description.roughnessFactor);
        }
        return seen;
    }
};

using Seen = std::vector<float>;

} // namespace

TEST_F(MaterialCache, EachKeyIsResolvedOnce) {
    EXPECT_EQ(lookup(1), Seen{});
    // A key without materials is remembered as resolved too. Otherwise draw calls that no preset
    // covers would search the whole library on every lookup.
    EXPECT_TRUE(calls.keyResolvedMap.at(keyFor(1).hash()));
    EXPECT_EQ(calls.presetVisits, 0u); // an empty library visits nothing

    addPreset("a", "M1", 1);
    addPreset("b", "M2", 2);
    addPreset("c", "M2");
    EXPECT_EQ(lookup(1), Seen{}); // resolved before the presets existed
    calls.clearCache();
    // Word 1 matches "a" by value and "c" because it compares nothing, which gives M1 and then M2.
    // "b" asks for 2 and is left out.
    EXPECT_EQ(lookup(1), (Seen{1.0f, 2.0f}));
    // Visits count the presets looked at, not those that matched: three for the first lookup of a
    // key and none for repeats. The new key 7 below adds three more, which makes 6.
    EXPECT_EQ(calls.presetVisits, 3u);
    EXPECT_EQ(lookup(1), (Seen{1.0f, 2.0f}));
    EXPECT_EQ(lookup(1), (Seen{1.0f, 2.0f}));
    EXPECT_EQ(calls.presetVisits, 3u);
    EXPECT_EQ(lookup(7), (Seen{2.0f})); // only the preset comparing nothing
    EXPECT_EQ(calls.presetVisits, 6u);
    EXPECT_EQ(lookup(7), (Seen{2.0f}));
    EXPECT_EQ(calls.presetVisits, 6u);

    // One copy per material, shared by every key and preset that needs it.
    EXPECT_EQ(calls.materialCache.size(), 2u);
    EXPECT_EQ(calls.materialIndexMap.size(), 2u);

    calls.clearCache();
    // All four containers must empty together. Indexes kept in a key's list after materialCache
    // was cleared would point at nothing or at another material.
    EXPECT_TRUE(calls.materialCache.empty() && calls.materialIndexMap.empty() && calls.keyMaterialMap.empty() &&
                calls.keyResolvedMap.empty());
}

TEST_F(MaterialCache, PresetRulesTable) {
    struct PresetSpec {
        const char *name;
        const char *material;
        uint32_t combineL;
        bool enabled;
    };
    struct Row {
        const char *what;
        // Written in the order of insertion, which need not be the order of the result: "b" is
        // added before "a" in the third row, yet M2, the material of "a", comes first.
        std::vector<PresetSpec> presets;
        Seen expected; // for combiner word 1
    } rows[] = {
        {"a preset comparing nothing matches every key", {{"any", "M1", 0, true}}, {1.0f}},
        {"a disabled preset never contributes", {{"off", "M1", 1, false}, {"on", "M2", 1, true}}, {2.0f}},
        {"materials in preset name order", {{"b", "M1", 1, true}, {"a", "M2", 1, true}}, {2.0f, 1.0f}},
        {"a shared material appears twice", {{"x", "M1", 1, true}, {"y", "M1", 0, true}}, {1.0f, 1.0f}},
        {"a missing material contributes nothing", {{"a", "M3", 1, true}, {"b", "", 1, true}}, {}},
        {"a preset that does not match", {{"a", "M1", 2, true}}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Every row looks up the same key, so both steps are needed: without clearCache() the
        // second row would get back the result of the first.
        calls.presets.clear();
        calls.clearCache();
        for (const PresetSpec &p : row.presets) addPreset(p.name, p.material, p.combineL).enabled = p.enabled;
        // The result has one entry for each matching preset, so M1 is listed twice when two
        // presets name it, even though the cache stores a single copy. An unknown or empty
        // material name leaves no entry at all.
        EXPECT_EQ(lookup(1), row.expected);
    }
}

TEST_F(MaterialCache, MaterialChangesNeedAClearOrAnUpdate) {
    // M3 does not exist yet. The preset matches, but the key is stored as resolved with no
    // materials, and adding M3 afterwards does not change that until the cache is cleared.
    addPreset("a", "M3");
    EXPECT_EQ(lookup(1), Seen{});
    addMaterial("M3", 3.0f);
    EXPECT_EQ(lookup(1), Seen{});
    calls.clearCache();
    EXPECT_EQ(lookup(1), Seen{3.0f});

    // A disabled material preset still applies: only draw-call presets are tested.
    materials.presets["M3"].enabled = false;
    calls.clearCache();
    EXPECT_EQ(lookup(1), Seen{3.0f});

    PresetMaterial changed;
    changed.description.roughnessFactor = 4.0f;
    // Overwrites the cached copy in place, so keys that are already resolved see roughness 4 at
    // once without a clear. `materials` itself still holds 3.
    calls.updateMaterialInCache("M3", changed);
    calls.updateMaterialInCache("M1", changed); // not cached: nothing to update
    EXPECT_EQ(lookup(1), Seen{4.0f});
    // The update for M1 must not add an entry: no key refers to it, and a later lookup takes it
    // from the library anyway.
    EXPECT_EQ(calls.materialCache.size(), 1u);
}

namespace {

// The translation sits in the fourth row of the matrix; its w is dropped.
float3 translationOf(const float4x4 &model) { return {model[3].x, model[3].y, model[3].z}; }

} // namespace

TEST(PresetMaterialApplication, EachBitCopiesItsOwnField) {
    interop::ExtraParams material{};
    interop::ExtraParams defaults{};
    // Fills both structs word by word with values that tell every position apart: 1, 2, 3 and on
    // in the material, 100, 101, 102 and on in the defaults. A field copied to or from the wrong
    // place then differs in at least one word.
    for (size_t i = 0; i < sizeof(material) / 4; i++) {
        const float a = float(i + 1), b = float(100 + i);
        std::memcpy(reinterpret_cast<char *>(&material) + 4 * i, &a, 4);
        std::memcpy(reinterpret_cast<char *>(&defaults) + 4 * i, &b, 4);
    }
    using P = interop::ExtraParams;
    // A size of 0 marks a bit that copies nothing, such as 12, 19 and 31. Sizes of 12 and 16 are
    // fields of three and four floats, which must be copied whole.
    struct Row {
        uint32_t bit;
        size_t offset, size;
    } rows[] = {
        {1u << 0, offsetof(P, ignoreNormalFactor), 4},   {1u << 1, offsetof(P, uvDetailScale), 4},
        {1u << 2, offsetof(P, reflectionFactor), 4},     {1u << 3, offsetof(P, reflectionFresnelFactor), 4},
        {1u << 4, offsetof(P, roughnessFactor), 4},      {1u << 5, offsetof(P, refractionFactor), 4},
        {1u << 6, offsetof(P, shadowCatcherFactor), 4},  {1u << 7, offsetof(P, specularColor), 12},
        {1u << 8, offsetof(P, specularExponent), 4},     {1u << 9, offsetof(P, solidAlphaMultiplier), 4},
        {1u << 10, offsetof(P, shadowAlphaMultiplier), 4}, {1u << 11, offsetof(P, depthOrderBias), 4},
        {1u << 12, 0, 0},                                {1u << 13, offsetof(P, shadowRayBias), 4},
        {1u << 14, offsetof(P, selfLight), 12},          {1u << 15, offsetof(P, lightGroupMaskBits), 4},
        {1u << 16, offsetof(P, diffuseColorMix), 16},    {1u << 17, offsetof(P, rspLightDiffuseMix), 4},
        {1u << 18, offsetof(P, depthDecalBias), 4},      {1u << 19, 0, 0},
        {1u << 31, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bit);
        // Has to follow the fill, which wrote a number over this field too. `expected` keeps the
        // default's own value here, so the bits themselves must not be copied into the target.
        material.enabledAttributes = row.bit;
        interop::ExtraParams target = defaults;
        applyExtraParams(material, target);
        interop::ExtraParams expected = defaults;
        std::memcpy(reinterpret_cast<char *>(&expected) + row.offset, reinterpret_cast<const char *>(&material) + row.offset,
                    row.size);
        // The whole struct is compared, so the check fails both when the chosen field is missing
        // and when a neighbouring one is touched.
        EXPECT_EQ(std::memcmp(&target, &expected, sizeof(target)), 0);
    }
}

// A small frame: three calls, one draw-call preset per combiner word, the
// materials applied in the order returned and the attached lights collected.
TEST(PresetMaterialApplication, SyntheticDrawList) {
    PresetLightsLibrary lights;
    PresetLights &lamps = lights.presets["lamps"];
    lamps.enabled = false; // still lends its lights to materials
    // Read from an empty JSON object to get the reader's defaults, among them the white colour and
    // the radius of 500 that the results below are worked out from.
    lamps.lights["a"].description = json::object().get<interop::PointLight>();
    lamps.lights["a"].description.position = {10, 0, 0};
    // A disabled light is not lent, even though its disabled preset still is. If it were, there
    // would be more than three lights at the end.
    lamps.lights["off"].enabled = false;
    lights.presets["sun"].lights["s"].description.position = {0, 50, 0};

    PresetMaterialLibrary materials;
    PresetMaterial &decal = materials.presets["1decal"];
    decal.description.depthDecalBias = 8;
    decal.description.rspLightDiffuseMix = 0.5f;
    // Only the decal bias is switched on, so the 0.5 set above for the diffuse mix must not reach
    // the call. "2mix" does the reverse: its bias of 9 is ignored.
    decal.description.enabledAttributes = MaterialAttribute::DepthDecalBias;
    decal.interpolationEnabled = false;
    PresetMaterial &mix = materials.presets["2mix"];
    mix.description.depthDecalBias = 9;
    mix.description.rspLightDiffuseMix = 0.25f;
    mix.description.enabledAttributes = MaterialAttribute::RSPLightDiffuseMix;
    PresetMaterial &lit = materials.presets["3lit"];
    lit.lightPresetName = "lamps";
    lit.lightScale = 2;
    PresetMaterial &tinted = materials.presets["4tinted"];
    tinted.lightPresetName = "lamps";
    tinted.lightPrimColorTint = 0.5f;
    tinted.lightEnvAlphaAttenuation = 1;

    PresetDrawCallLibrary calls;
    const auto addPreset = [&](const char *name, uint32_t combineL, const char *material) {
        PresetDrawCall &preset = calls.presets[name];
        preset.key.combineL = combineL;
        // The calls below all have 0 in the high half, so this value cannot match and the low word
        // alone decides. With 0 here every preset would match every call.
        preset.key.combineH = 0xFFFF;
        preset.mask.attribute = 1ull << uint32_t(DrawAttribute::Combine);
        preset.materialPresetName = material;
    };
    addPreset("p1", 1, "1decal");
    addPreset("p2", 1, "2mix");
    addPreset("p3", 2, "3lit");
    addPreset("p4", 3, "4tinted");

    struct Call {
        uint32_t combineL;
        float3 translation;
        float4 prim, env;
    } list[] = {
        {1, {0, 0, 0}, {}, {}},
        {2, {100, 0, 0}, {}, {}},
        {3, {0, 0, 0}, {0.5f, 1, 0, 1}, {1, 1, 1, 0.25f}},
        {4, {0, 0, 0}, {}, {}},
    };
    interop::ExtraParams frameDefaults{};
    frameDefaults.depthDecalBias = 1;
    frameDefaults.rspLightDiffuseMix = 1;
    std::vector<GameCall> gameCalls;
    std::vector<interop::PointLight> pointLights;
    // Collected before any draw call, so the light of the enabled "sun" preset comes first.
    // "lamps" is disabled and adds nothing at this point.
    forEachFrameLight(lights, [&](const interop::PointLight &l) { pointLights.push_back(l); });
    DrawData data;
    for (const Call &c : list) {
        GameCall call;
        call.callDesc.colorCombiner = {c.combineL, 0};
        call.callDesc.primColor = c.prim;
        call.callDesc.envColor = c.env;
        call.callDesc.extraParams = frameDefaults;
        float4x4 model = float4x4::identity();
        model[3] = {c.translation.x, c.translation.y, c.translation.z, 1};
        model[0].x = 3; // scale and rotation of the model do not move lights
        const DrawCallKey key = DrawCallKey::fromDrawCall(call.callDesc, data);
        for (uint32_t index : calls.findMaterialsInCache(key, materials)) {
            const PresetMaterial &material = calls.materialCache[index];
            // Materials are applied one after another to the same call, so a later one can
            // override an earlier one. The call is also passed on to the lights, which take their
            // tint and fade from its primitive and environment colours.
            material.applyTo(call);
            material.forEachAttachedLight(lights, call, translationOf(model),
                                          [&](const interop::PointLight &l) { pointLights.push_back(l); });
        }
        // Stored only after all of its materials are applied, since push_back() copies the call
        // and later changes would be lost.
        gameCalls.push_back(call);
    }

    // Call 0: the decal bias from the first material, the diffuse mix from
    // the second, the interpolation switch from the last one applied.
    EXPECT_EQ(gameCalls[0].callDesc.extraParams.depthDecalBias, 8.0f);
    EXPECT_EQ(gameCalls[0].callDesc.extraParams.rspLightDiffuseMix, 0.25f);
    // "1decal" turned interpolation off and "2mix", applied after it, turned it back on. Unlike
    // the fields, this switch has no attribute bit and is taken from every material.
    EXPECT_TRUE(gameCalls[0].interpolationEnabled);
    // Call 1: no field bits, so only the lights.
    EXPECT_EQ(std::memcmp(&gameCalls[1].callDesc.extraParams, &frameDefaults, sizeof(frameDefaults)), 0);
    EXPECT_EQ(gameCalls[3].callDesc.extraParams.depthDecalBias, 1.0f); // matched nothing

    // One from "sun", one through "3lit" and one through "4tinted". The light "off" appears in
    // neither of the last two.
    ASSERT_EQ(pointLights.size(), 3u);
    // The enabled preset's light, unchanged; the disabled preset's only through materials.
    EXPECT_EQ(pointLights[0].position, (float3{0, 50, 0}));
    // lightScale 2 at (10, 0, 0) on a call moved by (100, 0, 0).
    EXPECT_EQ(pointLights[1].position, (float3{120, 0, 0}));
    // The scale applies to the radius as well as to the light's own position: 500 x 2 = 1000 here,
    // and 2 x 10 + 100 = 120 along x above.
    EXPECT_EQ(pointLights[1].attenuationRadius, 1000.0f);
    EXPECT_EQ(pointLights[1].diffuseColor, (float3{1, 1, 1}));
    // Tint 0.5 by primitive (0.5, 1, 0); radius times 1 + 1 x (0.25 - 1).
    EXPECT_EQ(pointLights[2].diffuseColor, (float3{0.75f, 1, 0.5f}));
    // The default specular colour is half the diffuse one and takes the same tint, so 0.75, 1 and
    // 0.5 become 0.375, 0.5 and 0.25.
    EXPECT_EQ(pointLights[2].specularColor, (float3{0.375f, 0.5f, 0.25f}));
    // Environment alpha is 0.25 and its factor 1, so the radius is 500 x 0.25 = 125. Direction and
    // group bits below keep their defaults.
    EXPECT_EQ(pointLights[2].attenuationRadius, 125.0f);
    EXPECT_EQ(pointLights[2].direction, (float3{0, -10, 0}));
    EXPECT_EQ(pointLights[2].groupBits, 1u);
}

TEST(PresetMaterialApplication, LightAttachmentRules) {
    const interop::PointLight light = json::object().get<interop::PointLight>(); // radius 500, white
    // Each factor f blends between no effect and the full value v as 1 + f x (v - 1). For
    // environment alpha 0.75 and f = 0.5 that is 0.875, and 500 x 0.875 = 437.5.
    const float4 prim = {0.5f, 1, 0, 0.5f}, env = {0.25f, 0.5f, 0.75f, 0.75f};
    struct Row {
        const char *what;
        float primTint, primAlpha, envTint, envAlpha;
        float3 diffuse;
        float radius;
    } rows[] = {
        {"no factors", 0, 0, 0, 0, {1, 1, 1}, 500},
        {"full primitive tint", 1, 0, 0, 0, {0.5f, 1, 0}, 500},
        {"half primitive tint", 0.5f, 0, 0, 0, {0.75f, 1, 0.5f}, 500},
        {"primitive alpha", 0, 1, 0, 0, {1, 1, 1}, 250},
        {"environment tint", 0, 0, 1, 0, {0.25f, 0.5f, 0.75f}, 500},
        {"environment alpha", 0, 0, 0, 0.5f, {1, 1, 1}, 437.5f},
        {"both tints multiply", 1, 0, 1, 0, {0.125f, 0.5f, 0}, 500},
        {"negative factors are off", -1, -1, -1, -1, {1, 1, 1}, 500},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        PresetMaterial material;
        material.lightPrimColorTint = row.primTint;
        material.lightPrimAlphaAttenuation = row.primAlpha;
        material.lightEnvColorTint = row.envTint;
        // A factor of zero or below has to leave the light alone. Put into the formula, -1 with
        // primitive alpha 0.5 would give 1.5 and make the light reach further.
        material.lightEnvAlphaAttenuation = row.envAlpha;
        const interop::PointLight out = material.attachedLight(light, {1, 2, 3}, prim, env);
        EXPECT_EQ(out.diffuseColor, row.diffuse);
        EXPECT_EQ(out.specularColor, row.diffuse * 0.5f);
        EXPECT_EQ(out.attenuationRadius, row.radius);
        // The light's own position is the origin, so the result is the translation passed in.
        EXPECT_EQ(out.position, (float3{1, 2, 3}));
    }

    // No lights for an empty or unknown preset name.
    PresetLightsLibrary lights;
    // Naming the entry is enough to create it in the map with its default values, so "lamps" lends
    // exactly one light.
    lights.presets["lamps"].lights["a"];
    PresetMaterial material;
    int attached = 0;
    const auto count = [&](const interop::PointLight &) { attached++; };
    // The material has no light preset name yet, so nothing is attached. An unknown name must
    // behave the same way and not add a preset to the library or fail.
    material.forEachAttachedLight(lights, GameCall(), {}, count);
    material.lightPresetName = "other";
    material.forEachAttachedLight(lights, GameCall(), {}, count);
    EXPECT_EQ(attached, 0);
    material.lightPresetName = "lamps";
    material.forEachAttachedLight(lights, GameCall(), {}, count);
    // The count was still 0 after the first two calls, so this 1 comes from the call with a known
    // name and shows that the callback does run.
    EXPECT_EQ(attached, 1);
}
