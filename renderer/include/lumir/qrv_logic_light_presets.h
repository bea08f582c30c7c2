// The light-preset file of the ray-traced lighting pass: one hand-made light
// rig per venue, read with inheritance from "default" and written back with
// only what each preset set; and the choice, frame by frame, of the venue
// whose textures are on screen.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Lumir::QrvLogic {

using Color3 = std::array<float, 3>;
inline constexpr Color3 WhiteLight{1.0f, 1.0f, 1.0f};

struct LightPreset {
    std::string name;
    std::vector<uint64_t> match;       // texture hashes that identify the venue
    std::vector<uint64_t> uniqueMatch; // the match hashes no other venue lists
    std::array<float, 3> center{0.0f, 460.0f, 0.0f};
    float spread = 200.0f;
    uint32_t fills = 4;
    float keyWeight = 0.5f;
    std::vector<std::array<float, 4>> lights; // x, y, z, weight
    Color3 color = WhiteLight;
    Color3 keyColor = WhiteLight;
    Color3 fillColor = WhiteLight;
    std::vector<Color3> lightColors;
    std::vector<uint8_t> lightOwnColor;
    float size = 20.0f;
    float radius = 750.0f;
    float clearance = 0.0f;
    float falloff = 0.0f;
    std::vector<std::array<float, 5>> glows; // x, y, z, intensity, range
    std::vector<Color3> glowColors;
    std::vector<float> glowFlicker;
    bool anchorScene = false;
    float shadow = 0.6f;
    float characterShadow = 0.35f;
    float outsideDarkness = 0.0f;
    float outsideEdge = 400.0f;
    std::vector<std::array<float, 4>> litAreas; // x, z, radius, edge; at most two
    uint32_t present = 0;                      // PresetKey bits of the keys the object held
};

// Bits of LightPreset::present, one per JSON key.
enum PresetKey : uint32_t {
    KeyCenter = 0x1,
    KeySpread = 0x2,
    KeyFills = 0x4,
    KeyKeyWeight = 0x8,
    KeyLights = 0x10,
    KeySize = 0x20,
    KeyRadius = 0x40,
    KeyClearance = 0x80,
    KeyFalloff = 0x100,
    KeyGlows = 0x200,
    KeyAnchor = 0x400,
    KeyShadow = 0x800,
    KeyCharacterShadow = 0x1000,
    KeyOutsideDarkness = 0x2000,
    KeyOutsideEdge = 0x4000,
    KeyColor = 0x8000,
    KeyKeyColor = 0x10000,
    KeyFillColor = 0x20000,
    KeyLitAreas = 0x40000,
};

struct LightPresetFile {
    bool hasDebugMode = false;
    uint32_t debugMode = 0;
    LightPreset defaults = namedPreset("default");
    bool hasRoom = false;
    float maxExtent = 3000.0f;
    uint32_t count = 3; // 1..8
    float height = 0.85f;
    LightPreset room = namedPreset("room (fallback)"); // used when no venue is detected
    std::vector<LightPreset> venues;

private:
    static LightPreset namedPreset(const char *name) {
        LightPreset preset;
        preset.name = name;
        return preset;
    }
};

// Reads the file text (comments allowed). Throws nlohmann::json's exceptions
// for malformed JSON, values of the wrong type and entries with too few
// numbers; nothing partial is returned.
LightPresetFile parseLightPresets(const std::string &text);
// Throws nlohmann::json's error when a name is not valid UTF-8, and error 406
// (naming the entry) for a number that is not finite, which the reader
// would refuse.
std::string writeLightPresets(const LightPresetFile &file);

// Sizes the colour and flicker lists to the light and glow lists.
void syncColorLists(LightPreset &preset);
void computeUniqueMatches(std::vector<LightPreset> &venues);
// Gives every preset what it would inherit from "default" after an edit.
void inheritDefault(LightPresetFile &file);
std::string formatTextureHash(uint64_t hash);

Color3 presetLightColor(const LightPreset &preset, size_t i);
Color3 presetGlowColor(const LightPreset &preset, size_t i);
float presetGlowFlicker(const LightPreset &preset, size_t i);
// 1 lit or 0 dark: a third of two-second periods carry a short burst of blinks.
float glowFlicker(double time, uint32_t seed);
float glowFlickerScale(double time, uint32_t seed, float amount);

// Venue selection.
using HashPresent = std::function<bool(uint64_t)>;

// Share of the venue's effective match list (uniqueMatch, else match) present.
float venueMatchScore(const LightPreset &preset, const HashPresent &present);
// The last venue with a non-empty match scoring at least minScore, or -1.
int32_t bestVenue(const std::vector<LightPreset> &venues, const HashPresent &present, float minScore);

// Which venue is on screen: a two-second vote that switches after the new
// leader held for a third of a second, and immediate cuts when the last two
// frames clearly show another venue or none.
class VenueSelector {
public:
    struct Frame {
        double time;                  // seconds on the caller's steady clock
        std::vector<uint64_t> hashes; // ascending, no duplicates
    };

    bool allowCuts = true;
    std::deque<Frame> window; // every frame of the last two seconds
    std::unordered_map<uint64_t, uint32_t> counts;
    std::deque<Frame> recent; // at most the last two non-empty frames within 0.25 s
    int32_t current = -1;     // -1: no venue (the room)
    int32_t recentBest = -1;
    int32_t candidate = -1;
    double candidateSince = 0.0;

    // 0 no change, 1 switched after the vote, 2 cut.
    int32_t update(const std::vector<LightPreset> &venues, const std::vector<uint64_t> &hashes, double now);
    void restartWindow(double now);
    void reset();
    // (new stable hashes, all stable hashes) of the newest recent frame.
    std::pair<uint32_t, uint32_t> recentNew() const;
    std::pair<int32_t, float> recentLeader(const std::vector<LightPreset> &venues) const;

private:
    bool inAllRecent(uint64_t hash) const;
    bool inAnyRecent(uint64_t hash) const;
};

// Up to `limit` hashes no venue lists, heaviest first (stable).
std::vector<uint64_t> newVenueMatch(const std::vector<std::pair<uint64_t, uint32_t>> &scene,
                                    const std::vector<LightPreset> &venues, size_t limit);

} // namespace Lumir::QrvLogic
