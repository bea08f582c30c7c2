/*
 * Keeps the process-wide ray tracing switches and chooses which light preset applies to the
 * current scene. Environment values are read once and cached; a debug or user switch is then
 * resolved from the cache and the atomics. When beginWorkload sees a new workload id,
 * finishPresent feeds the textures gathered so far to the venue selector, polls the preset file
 * and refreshes the room fallback, and activePreset later serves the outcome. Preset state is
 * guarded by presetMutex, which these methods lock again while already holding it, so it has to be
 * recursive.
 */
#include "lumir/lumir_qrv_user_switches.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "lumir/lumir_preset.h"
#include "lumir/qrv_logic.h"

namespace Lumir {

namespace {
std::atomic<bool> raytracingEnabled{false};
std::atomic<uint32_t> raytracingQuality{1};
// Negative means no override, 0 forces the split off and a positive value forces it on.
std::atomic<int32_t> splitOverride{-1};

// Misses are cached too, as nullopt. A variable changed after its first lookup goes unnoticed
// until setEnvReader empties the map.
struct EnvCache {
    std::mutex mutex;
    QrvEnvReader reader;
    std::map<std::string, std::optional<std::string>> values;
};

EnvCache &envCache() {
    static EnvCache cache;
    return cache;
}

std::optional<std::string> processEnv(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Tests presence only, so a switch read through this is on even when its value is "0".
bool envSet(const char *name) { return QrvRaytracer::envValue(name).has_value(); }

// The file's last-write time in nanoseconds, or nullopt when it cannot be read.
std::optional<int64_t> fileTime(const std::string &path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
}

// Default time source for finishPresent; a steady clock does not jump when the system time is
// changed.
double steadySeconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

bool readWholeFile(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}
} // namespace

std::atomic<bool> QrvTextureEdges::flag{false};

void QrvRaytracer::setUserSettings(bool enabled, uint32_t quality) {
    raytracingEnabled = enabled;
    raytracingQuality = std::min<uint32_t>(quality, 3);
}

bool QrvRaytracer::userEnabled() { return raytracingEnabled.load(); }
uint32_t QrvRaytracer::userQuality() { return raytracingQuality.load(); }

// The swap and the clearing share one lock, so no value from the previous reader outlives it. An
// empty reader goes back to the process environment.
void QrvRaytracer::setEnvReader(QrvEnvReader reader) {
    EnvCache &cache = envCache();
    std::lock_guard lock(cache.mutex);
    cache.reader = std::move(reader);
    cache.values.clear();
}

std::optional<std::string> QrvRaytracer::envValue(const char *name) {
    EnvCache &cache = envCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.values.find(name);
    if (found != cache.values.end()) return found->second;
    // The reader runs with the cache lock held, and that mutex is not recursive, so a reader must
    // not call envValue or setEnvReader.
    std::optional<std::string> value = cache.reader ? cache.reader(name) : processEnv(name);
    cache.values.emplace(name, value);
    return value;
}

// The variable wins over the user's setting in both directions. Text that does not start with a
// number parses as 0 and turns tracing off.
bool QrvRaytracer::active() {
    const std::optional<std::string> forced = envValue("QRV_RT");
    if (forced) return std::atoi(forced->c_str()) != 0;
    return raytracingEnabled.load();
}

bool QrvRaytracer::splitScreen() {
    const int32_t value = splitOverride.load();
    if (value >= 0) return value != 0;
    return envSet("QRV_RT_SPLIT");
}

void QrvRaytracer::setSplitScreenOverride(int32_t value) { splitOverride.exchange(value); }

QrvRaytracer::QrvRaytracer(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat)
    : device(device), shaderFormat(shaderFormat) {
    if (const auto mode = envValue("QRV_RT_MODE")) {
        // envMode remembers the environment's choice so that loadPresets can return to it before a
        // preset file sets its own mode.
        debugModeValue = envMode = uint32_t(std::atoi(mode->c_str()));
    }
    // Nothing on this platform can run the trace: without acceleration
    // structures and the trace programs the flag stays clear.
    supportedFlag = false;
    // These two only feed the log line below; they do not change supportedFlag.
    bool raytracing = false;
    bool stateUpdate = false;
    if (device != nullptr) {
        const orvane::RenderDeviceCapabilities &caps = device->getCapabilities();
        raytracing = caps.raytracing;
        stateUpdate = caps.raytracingStateUpdate;
    }
    std::fprintf(stderr, "[qrv rt] raytracer: dxr=%d dxr1.1=%d dxil=%d -> %s (mode %u)\n", raytracing ? 1 : 0,
                 stateUpdate ? 1 : 0, shaderFormat == orvane::RenderShaderFormat::DXIL ? 1 : 0,
                 supportedFlag ? "enabled" : "UNSUPPORTED", debugModeValue.load());
    // Gives activePreset something to return before the first loadPresets.
    runtimeDefault = parsed.defaults;
    runtimeRoomPreset = parsed.room;
}

// A repeated id is another frame of the same workload; a changed id closes the previous present.
// Ids 7, 7, 8 raise repeats to 1, then run finishPresent and set it back to 0.
void QrvRaytracer::beginWorkload(uint64_t workloadId, float weight) {
    generatedFrame = QrvLogic::generatedFrame(weight);
    if (workloadId == lastWorkloadId) {
        repeats++;
    } else {
        finishPresent();
        lastWorkloadId = workloadId;
        repeats = 0;
        workloads++;
    }
    frames++;
}

void QrvRaytracer::reset() {
    // While tracing is active a kept scene survives the reset; the per-scene lists below are
    // emptied either way.
    if (!active()) sceneKept = false;
    sceneBegun = false;
    sceneBuilt = false;
    meshes.clear();
    meshWords.clear();
    materialWords.clear();
    releaseRetired();
}

bool QrvRaytracer::wantsScene() const { return supportedFlag && active() && !sceneBegun; }

bool QrvRaytracer::replacesBlobShadows() const {
    return supportedFlag && active() && debugModeValue == 2 && !envSet("QRV_RT_KEEP_BLOBS");
}

void QrvRaytracer::finishPresent() {
    std::lock_guard lock(presetMutex);
    std::vector<uint64_t> hashes;
    hashes.reserve(frameTextures.size());
    for (const auto &[hash, triangles] : frameTextures) {
        hashes.push_back(hash);
        // Counts the presents in the window that showed this texture. Each addition is undone when
        // its frame leaves recentFrames.
        windowCounts[hash]++;
        uint32_t &most = windowMaxTris[hash];
        most = std::max(most, triangles);
    }
    frameTextures.clear();
    // The selector's window works on ascending lists.
    std::sort(hashes.begin(), hashes.end());
    const double now = clock ? clock() : steadySeconds();
    const std::optional<std::string> cut = envValue("QRV_RT_VENUE_CUT");
    venueSelector.allowCuts = !(cut && *cut == "0");
    const int32_t seenBefore = venueSelector.recentBest;
    const int32_t change = venueSelector.update(runtimeVenues, hashes, now);
    // Moves the list away, so it must come after the selector has read it.
    recentFrames.push_back(std::move(hashes));
    // A box that has not grown is still inverted. In that case the bounds of the last present that
    // had geometry are kept.
    if (worldBounds.min[0] <= worldBounds.max[0]) {
        lastWorldBounds = worldBounds;
        worldBounds = QrvBox();
        lastWorldBoundsValid = true;
    }
    if (recentFrames.size() > WindowFrames) {
        for (uint64_t hash : recentFrames.front()) {
            const auto it = windowCounts.find(hash);
            if (it == windowCounts.end()) continue;
            // Both maps drop a texture together once no frame in the window shows it. Until then
            // its largest triangle count stays, even if the frame that set it has left.
            if (--it->second == 0) {
                windowCounts.erase(it);
                windowMaxTris.erase(hash);
            }
        }
        recentFrames.pop_front();
    }
    const uint32_t before = presents++;
    // Checks the file on the first present and then on every 30th. A reload resets the selector,
    // so activeVenue is read from it only afterwards; an earlier read could index the old venue
    // list.
    if (before % 30 == 0) loadPresets(false);
    const bool trace = envSet("QRV_RT_VENUE_TRACE");
    if (trace && venueSelector.recentBest != seenBefore) {
        const auto [leader, score] = venueSelector.recentLeader(runtimeVenues);
        const auto [fresh, all] = venueSelector.recentNew();
        std::fprintf(stderr, "[qrv rt] venue seen: %s (present %d, %.3f s; closest %s %.2f; new textures %u of %u)\n",
                     venueName(venueSelector.recentBest).c_str(), int(presents), now, venueName(leader).c_str(),
                     double(score), fresh, all);
    }
    activeVenue = venueSelector.current;
    if (change != 0) {
        std::fprintf(stderr, "[qrv rt] venue: %s\n", venueName(activeVenue).c_str());
        if (trace) {
            std::fprintf(stderr, "[qrv rt] venue switch: %s (%s, present %d, %.3f s)\n",
                         venueName(activeVenue).c_str(), change == 2 ? "cut" : "window", int(presents), now);
        }
    }
    // Needs the new activeVenue and lastWorldBounds, since the room preset applies only while no
    // venue is active.
    updateRoomPreset();
    if (envSet("QRV_RT_VENUE_LOG") && presents % 300 == 0 && recentFrames.size() == WindowFrames) {
        const std::vector<std::pair<uint64_t, uint32_t>> stable = stableTextures();
        const QrvBox &box = lastWorldBounds;
        std::fprintf(stderr,
                     "[qrv rt] venue log present %d (active %s%s): scene (%.0f,%.0f,%.0f)-(%.0f,%.0f,%.0f), %zu stable "
                     "world textures (hash(max tris)), largest first:",
                     int(presents), venueName(activeVenue).c_str(), roomActive ? ", room" : "", double(box.min[0]),
                     double(box.min[1]), double(box.min[2]), double(box.max[0]), double(box.max[1]),
                     double(box.max[2]), stable.size());
        for (const auto &[hash, triangles] : stable) {
            std::fprintf(stderr, " %016llX(%u)", static_cast<unsigned long long>(hash), triangles);
        }
        std::fprintf(stderr, "\n");
    }
}

std::string QrvRaytracer::venueName(int32_t index) const {
    if (index < 0 || index >= int32_t(runtimeVenues.size())) return "default";
    return runtimeVenues[size_t(index)].name;
}

// Textures seen in at least StableFrames presents of the window, largest triangle count first. It
// takes no lock itself; finishPresent and newVenueFromScene call it with presetMutex held.
std::vector<std::pair<uint64_t, uint32_t>> QrvRaytracer::stableTextures() const {
    std::vector<std::pair<uint64_t, uint32_t>> stable;
    for (const auto &[hash, count] : windowCounts) {
        if (count < StableFrames) continue;
        const auto most = windowMaxTris.find(hash);
        stable.emplace_back(hash, most == windowMaxTris.end() ? 0u : most->second);
    }
    std::stable_sort(stable.begin(), stable.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return stable;
}

int32_t QrvRaytracer::newVenueFromScene(const std::string &name) {
    std::lock_guard lock(presetMutex);
    const std::vector<uint64_t> match = QrvLogic::newVenueMatch(stableTextures(), parsed.venues, 15);
    if (match.empty()) {
        statusText = "No world textures unique to this scene (is ray tracing on, and the camera steady for 2 s?).";
        return -1;
    }
    // Starts from the file's defaults, so the new venue inherits their lighting. Its unique
    // matches are cleared here and computed by applyPresetFile, which looks at all venues
    // together.
    QrvLogic::LightPreset venue = parsed.defaults;
    venue.present = 0;
    venue.name = name.empty() ? "Venue " + std::to_string(parsed.venues.size() + 1) : name;
    venue.match = match;
    venue.uniqueMatch.clear();
    parsed.venues.push_back(venue);
    // Must run before the selection is set: activePreset looks the index up in runtimeVenues,
    // which only now includes the new venue.
    applyPresetFile();
    const auto index = int32_t(parsed.venues.size() - 1);
    editorSelection = index;
    dirty = true;
    statusText = "Added \"" + venue.name + "\" with " + std::to_string(match.size()) +
                 " match textures (forced; Save to keep it).";
    return index;
}

void QrvRaytracer::loadPresets(bool force) {
    {
        std::lock_guard lock(presetMutex);
        if (presetPath.empty()) {
            const std::optional<std::string> named = envValue("QRV_RT_LIGHTS_FILE");
            presetPath = named ? *named : std::string("assets/rt_lights.json");
        }
    }
    const std::optional<int64_t> queried = fileTime(presetPath);
    // A missing file gets a time of its own, so its absence is handled once and then compares
    // equal on later polls.
    const int64_t time = queried.value_or(NotFound);
    std::lock_guard lock(presetMutex);
    if (!force && time == presetFileTime) return;
    presetFileTime = time;
    // Everything tied to the old file goes first, including unsaved edits. Venue indices point
    // into the old list, so the active venue and the selector are reset with it.
    parsed = QrvLogic::LightPresetFile();
    debugModeValue = envMode;
    activeVenue = -1;
    venueSelector.reset();
    dirty = false;
    if (!queried) {
        applyPresetFile();
        return;
    }
    try {
        std::string text;
        if (!readWholeFile(presetPath, text)) throw std::runtime_error("the file could not be read");
        parsed = QrvLogic::parseLightPresets(text);
        if (parsed.hasDebugMode) debugModeValue = parsed.debugMode;
        applyPresetFile();
        std::fprintf(stderr, "[qrv rt] light presets loaded from %s: %zu venue(s)\n", presetPath.c_str(),
                     parsed.venues.size());
    } catch (const std::exception &error) {
        // A file that fails leaves the defaults in force. Its time is already stored, so it is not
        // tried again until it changes or a reload is forced.
        parsed = QrvLogic::LightPresetFile();
        applyPresetFile();
        std::fprintf(stderr, "[qrv rt] light presets %s failed to parse: %s\n", presetPath.c_str(), error.what());
    }
}

void QrvRaytracer::reloadPresets() {
    std::lock_guard lock(presetMutex);
    presetFileTime = ForcedReload;
    loadPresets(true);
}

// Publishes the editable `parsed` data as the runtime copies that activePreset serves. Edits to
// `parsed` have no effect on lighting until this runs.
void QrvRaytracer::applyPresetFile() {
    std::lock_guard lock(presetMutex);
    QrvLogic::computeUniqueMatches(parsed.venues);
    runtimeDefault = parsed.defaults;
    runtimeDefault.name = "default";
    runtimeRoom.enabled = parsed.hasRoom;
    runtimeRoomPreset = parsed.room;
    runtimeRoomPreset.name = "room (fallback)";
    runtimeRoom.maxExtent = parsed.maxExtent;
    runtimeRoom.height = parsed.height;
    // At least one light, because updateRoomPreset divides by this count.
    runtimeRoom.count = std::clamp<uint32_t>(parsed.count, 1, 8);
    runtimeVenues = parsed.venues;
    const auto venueCount = int32_t(runtimeVenues.size());
    if (activeVenue >= venueCount) activeVenue = -1;
    // -2 means the editor selects nothing, while -1 selects the default preset.
    if (editorSelection >= venueCount) editorSelection = -2;
    updateRoomPreset();
}

void QrvRaytracer::updateRoomPreset() {
    std::lock_guard lock(presetMutex);
    const QrvBox &box = lastWorldBounds;
    const float extentX = box.max[0] - box.min[0];
    const float extentZ = box.max[2] - box.min[2];
    // The room applies only when no venue is active and the longer horizontal side of the scene
    // fits within maxExtent.
    const bool on = runtimeRoom.enabled && activeVenue < 0 && lastWorldBoundsValid &&
                    runtimeRoom.maxExtent >= std::max(extentX, extentZ);
    if (on != roomActive) {
        roomActive = on;
        std::fprintf(stderr, "[qrv rt] venue: %s\n", on ? "room (fallback)" : "default");
    }
    if (!roomActive) return;
    const bool alongX = extentX >= extentZ;
    const int longAxis = alongX ? 0 : 2;
    const int crossAxis = alongX ? 2 : 0;
    const float start = box.min[longAxis];
    const float length = alongX ? extentX : extentZ;
    const float across = (box.min[crossAxis] + box.max[crossAxis]) * 0.5f;
    // The height is a fraction of the scene's own: a box from 0 to 200 with 0.75 puts the lights
    // at 150.
    const float y = box.min[1] + (box.max[1] - box.min[1]) * runtimeRoom.height;
    QrvLogic::LightPreset &room = runtimeRoomPreset;
    // This runs on every present, so the lists must be emptied or the lights would pile up.
    room.lights.clear();
    room.lightColors.clear();
    room.lightOwnColor.clear();
    const uint32_t count = runtimeRoom.count;
    for (uint32_t i = 0; i < count; i++) {
        std::array<float, 4> light{};
        // Centres each light in an equal share of the longer side. With start 0, length 400 and
        // four lights they land at 50, 150, 250 and 350.
        light[longAxis] = start + (float(i) + 0.5f) * length / float(count);
        light[crossAxis] = across;
        light[1] = y;
        light[3] = 1.0f;
        room.lights.push_back(light);
    }
    room.center = {(box.min[0] + box.max[0]) * 0.5f, y, (box.min[2] + box.max[2]) * 0.5f};
    room.radius = 0.0f;
    room.falloff = std::max(room.falloff, 0.0f);
}

// The editor's selection comes first, then the active venue, the room and the default. The lock
// ends on return, so the reference stays usable only until the runtime presets are replaced.
const QrvLogic::LightPreset &QrvRaytracer::activePreset() const {
    std::lock_guard lock(presetMutex);
    const auto venueCount = int32_t(runtimeVenues.size());
    if (editorSelection >= 0 && editorSelection < venueCount) return runtimeVenues[size_t(editorSelection)];
    if (editorSelection == -1) return runtimeDefault;
    if (activeVenue >= 0 && activeVenue < venueCount) return runtimeVenues[size_t(activeVenue)];
    if (roomActive) return runtimeRoomPreset;
    return runtimeDefault;
}

QrvLogic::LightPreset QrvRaytracer::activePresetCopy() const {
    // Held until the copy is made, so another thread cannot replace the preset halfway through.
    std::lock_guard lock(presetMutex);
    return activePreset();
}

void QrvRaytracer::presetOrigin(const QrvLogic::LightPreset &preset, float *out3) const {
    std::lock_guard lock(presetMutex);
    if (preset.anchorScene && lastWorldBoundsValid) {
        // Anchors to the middle of the scene's floor: centred in x and z, lowest point in y.
        // Without known bounds the origin is zero.
        out3[0] = (lastWorldBounds.min[0] + lastWorldBounds.max[0]) * 0.5f;
        out3[1] = lastWorldBounds.min[1];
        out3[2] = (lastWorldBounds.min[2] + lastWorldBounds.max[2]) * 0.5f;
        return;
    }
    out3[0] = out3[1] = out3[2] = 0.0f;
}

bool QrvRaytracer::savePresets() {
    std::lock_guard lock(presetMutex);
    if (presetPath.empty()) {
        statusText = "No presets path.";
        return false;
    }
    std::string text;
    try {
        // Builds the whole text in memory first, so a failure here leaves the file on disk
        // untouched.
        text = QrvLogic::writeLightPresets(parsed);
    } catch (const std::exception &error) {
        statusText = "Could not write " + presetPath + ": " + error.what();
        return false;
    }
    std::error_code ec;
    switch (PresetFile::replaceFile(presetPath, text, ec)) {
    case PresetFile::SafeWrite::Ok:
        break;
    case PresetFile::SafeWrite::BackupFailed:
        statusText = "Could not write " + presetPath + ".bak: " + ec.message();
        return false;
    default:
        statusText = "Could not write " + presetPath + ".";
        return false;
    }
    // Records the time of this write; otherwise the next poll would take it for an outside change,
    // reload the file and reset the venue selection.
    if (const std::optional<int64_t> time = fileTime(presetPath)) presetFileTime = *time;
    dirty = false;
    statusText = "Saved " + presetPath + " (previous file: .bak).";
    std::fprintf(stderr, "[qrv rt] lighting editor: saved %s\n", presetPath.c_str());
    return true;
}

} // namespace Lumir
