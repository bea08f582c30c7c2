// Game frames and their matching.
//
// A game frame is what the game drew between two screen updates: one or
// more closed workloads of the workload ring. To draw frames in between two
// game frames, every object of the newest one must be paired with the same
// object of the one before. `GameFrame::set` forms a frame from ring slots
// and groups its projections into scenes (projections sharing a camera);
// `GameFrame::match` pairs it with the previous frame and fills one
// `GameFrameMap::WorkloadMap` per ring slot saying, for every view-projection
// transform, world transform, texture tile and look-at vector, which element
// of the previous frame it continues and how it moves (a `RigidBody`).
// Pairing works in three layers:
// - scenes of the two frames, greedily by how alike their cameras are;
// - inside paired scenes, view-projection transforms by position and group
//   id, draw calls by a hash of their state and transform identities, then
//   the calls' world transforms (ranked by a motion score), tiles and
//   look-ats element by element;
// - across scenes, world transforms by their group id (and, once frame
//   interpolation is active, automatic ids by their address key).
// Moved vertices and texture coordinates of paired transforms get their
// deltas written into the current workload's velocity arrays, which are
// then uploaded again.
//
// Everything runs on the render thread. Scratch containers are per thread
// and only cleared between calls, so matching allocates nothing once the
// lists have grown; the maps read by the per-frame processors keep their
// capacity from frame to frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_preset_scene.h"
#include "lumir/lumir_rigid_body.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

class BufferUploader;
class RenderWorker;

// Diagnostics of frame interpolation; they only grow until the present
// thread's once-a-second report prints and clears them.
extern std::atomic<uint32_t> qrvHfrWorkloadsCompared;
extern std::atomic<uint32_t> qrvHfrIds;
extern std::atomic<uint32_t> qrvHfrIdPairs;
extern std::atomic<uint32_t> qrvHfrPurePairs;

// The workload ring as game frames and the per-frame processors read it:
// the workload held by a ring slot. The workload queue implements it.
class WorkloadSlots {
public:
    static constexpr uint32_t Count = 24;
    virtual ~WorkloadSlots() = default;
    virtual Workload &workload(uint32_t slot) = 0;
    const Workload &workload(uint32_t slot) const { return const_cast<WorkloadSlots *>(this)->workload(slot); }
};

namespace GameIndices {
// One projection of one framebuffer pair of one workload. The two counters
// taken at `set` tell whether the ring slot or the pair was reused since.
struct Projection {
    uint32_t workloadIndex = 0;
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint64_t workloadBeginId = 0; // the workload's submission frame
    uint64_t pairResetCount = 0;
};

struct FramebufferPair {
    uint32_t workloadIndex = 0;
    uint32_t pairIndex = 0;
};
} // namespace GameIndices

// Projections sharing a camera; the first one represents the scene.
using GameScene = std::vector<GameIndices::Projection>;

// A list of scenes that keeps every scene's storage when cleared.
class GameSceneList {
public:
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const GameScene &operator[](size_t i) const { return scenes[i]; }
    GameScene &operator[](size_t i) { return scenes[i]; }
    const GameScene *begin() const { return scenes.data(); }
    const GameScene *end() const { return scenes.data() + count; }
    void clear() { count = 0; }
    // A new empty scene at the end.
    GameScene &append();

private:
    std::vector<GameScene> scenes;
    size_t count = 0;
};

namespace GameFrameMap {
struct ViewProjectionMap {
    RigidBody rigidBody = RigidBody::cleared(); // tracks the view matrix
    uint32_t prevIndex = 0;
    bool matched = false;
};

struct TransformMap {
    RigidBody rigidBody = RigidBody::cleared();
    uint32_t prevIndex = 0;
    bool matched = false;     // interpolate this transform
    bool independent = false; // through the camera-independent (local and base) matrices
    bool similar = false;     // the world matrices are close enough to blend element by element
};

// Quarter-texel coordinates in the order upper-left S, upper-left T,
// lower-right S, lower-right T.
struct TileMap {
    float4 delta{}; // change from the previous frame (kept across wraps)
    float4 base{};  // current coordinates minus the delta carried in
    bool matched = false;
};

struct LookAtMap {
    float4 deltaX{}; // current minus previous x vector; w is 0
    float4 deltaY{};
    bool matched = false;
};

// The match of one workload slot of the current frame.
struct WorkloadMap {
    std::vector<ViewProjectionMap> viewProjections; // per view-projection transform
    std::vector<TransformMap> transforms;           // per world transform
    std::vector<TileMap> tiles;                     // per RDP tile
    std::vector<LookAtMap> lookAts;                 // per look-at
    // Elements of the previous workload already paired.
    std::vector<bool> prevTransformsUsed;
    std::vector<bool> prevTilesUsed;
    std::vector<bool> prevLookAtsUsed;
    uint32_t prevWorkloadIndex = 0; // ring slot of the previous frame's workload
    bool mapped = false;

    // Empties every list (keeping capacity) and clears `mapped`.
    void clear();
};
} // namespace GameFrameMap

struct MatchCandidate {
    uint32_t currentIndex = 0;
    uint32_t previousIndex = 0;
    float score = 0.0f;
    bool operator<(const MatchCandidate &other) const { return score < other.score; }
};

// The value stored under a draw call's hash.
struct GameCallMap {
    uint64_t word = 0;

    uint32_t projectionIndex() const { return uint32_t(word & 0x3FF); } // position in the scene
    uint32_t callIndex() const { return uint32_t((word >> 10) & 0xFFFFF); }
    bool matchTransforms() const { return (word >> 30) & 1; }
    bool matchTiles() const { return (word >> 31) & 1; }
    bool compareTileHashes() const { return (word >> 32) & 1; }
    static GameCallMap make(uint32_t projectionIndex, uint32_t callIndex, bool matchTransforms, bool matchTiles,
                            bool compareTileHashes);
};

// Which velocity arrays of a workload matching wrote and must upload again.
struct ModifiedBuffers {
    bool positions = false;
    bool texcoords = false;
};

using TransformIdMap = OrderedMultimap<uint32_t, uint32_t>;
using CallHashMap = OrderedMultimap<uint64_t, GameCallMap>;

class GameFrame {
public:
    PresetScene scenePreset;
    std::vector<GameFrameMap::WorkloadMap> workloadMaps; // per ring slot; WorkloadSlots::Count after `set`
    GameSceneList perspectiveScenes;
    GameSceneList orthographicScenes;
    std::vector<uint32_t> workloads; // ring slots forming this frame, in order
    bool matched = false;

    // Forms the frame from the given ring slots: scenes from their
    // projections, point lights added to every perspective projection,
    // every workload map emptied.
    void set(WorkloadSlots &queue, const uint32_t *workloadIndices, uint32_t count);
    // Pairs this frame with `previous` (the frame before it). Writes the
    // vertex and texture-coordinate deltas of paired transforms into the
    // current workloads and submits their upload on `uploader` (none when
    // null). Outputs: whether uploads were submitted, whether a paired tile
    // moved, whether any look-at pair was made.
    void match(RenderWorker *worker, WorkloadSlots &queue, const GameFrame &previous, BufferUploader *uploader,
               bool &uploadsSubmitted, bool &tilesChanged, bool &lookAtsChanged);
    // Any workload of the frame has the inspector's free camera on.
    bool isDebuggerCameraEnabled(const WorkloadSlots &queue) const;

    static bool areFramebufferPairsCompatible(const WorkloadSlots &queue, const GameIndices::FramebufferPair &a,
                                              const GameIndices::FramebufferPair &b);
    // Whether projection `p` shares the camera of the scene's first one.
    static bool isSceneCompatible(const WorkloadSlots &queue, const GameScene &scene,
                                  const GameIndices::Projection &p);
    // World transforms of `workload` by group id (automatic ids by address
    // key while frame interpolation is active); transforms without an id.
    static void buildTransformIdMap(const Workload &workload, TransformIdMap &idMap, std::vector<uint32_t> &noIdList);
    // Every game call of `projection` under its hash; `sceneProjectionIndex`
    // is the projection's position in its scene.
    static void buildCallHashMap(uint32_t sceneProjectionIndex, const Workload &workload, const Projection &projection,
                                 CallHashMap &callMap);
    // XXH3-64 of the call's combiner, other mode (without the dither
    // fields), geometry mode, triangle count and `transformsHash`.
    static uint64_t hashFromCall(const DrawCall &call, uint32_t transformsHash);

private:
    void matchScenes(WorkloadSlots &queue, const GameFrame &previous, const GameSceneList &current,
                     const GameSceneList &previousScenes, bool &tilesChanged, bool &lookAtsChanged);
    void matchScene(WorkloadSlots &queue, const GameFrame &previous, const GameScene &cur, const GameScene &prev,
                    bool &tilesChanged, bool &lookAtsChanged);
    // Pairs world transform s of `cur` with v of `prev`.
    static void matchTransform(Workload &cur, const Workload &prev, GameFrameMap::WorkloadMap &map,
                               const GameFrameMap::WorkloadMap *prevMap, uint32_t s, uint32_t v,
                               ModifiedBuffers &modified);
};

} // namespace Lumir
