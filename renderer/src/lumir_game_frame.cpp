/*
 * Groups the projections of a frame's workloads into scenes and pairs transforms, tiles and
 * look-ats with those of the previous frame, leaving deltas and rigid bodies to blend with.
 * GameFrame::set must run first: it builds the scene lists and empties the per-slot maps that
 * match fills. match then pairs transforms by id, after that pairs whole scenes and, inside them,
 * draw calls with equal hashes, and finally uploads the vertex deltas that were written. Since the
 * id step runs first, the scene step gets only the transforms still unmatched. Working lists live
 * in one per-thread scratch object shared by these steps, and a previous frame's maps are read
 * only if that frame was itself matched.
 */
#include "lumir/lumir_game_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <xxhash.h>

#include "lumir/lumir_buffer_uploader.h"

namespace Lumir {

// Running totals that are only added to here. Relaxed ordering is enough because no other data is
// published through them. The id total grows by the size of each current id map, the id-pair total
// by one per matchTransform call, and the pure-pair total only when both sides also have a valid
// local matrix, so it cannot overtake the id-pair total.
std::atomic<uint32_t> qrvHfrWorkloadsCompared{0};
std::atomic<uint32_t> qrvHfrIds{0};
std::atomic<uint32_t> qrvHfrIdPairs{0};
std::atomic<uint32_t> qrvHfrPurePairs{0};

namespace {
// Doubles as the score of a scene pair that cannot be compared and as the mark of a match term to
// leave out of a sum.
constexpr float LargestFloat = std::numeric_limits<float>::max();
using IndexPair = std::pair<uint32_t, uint32_t>;

// Occurrences of each address among a workload's automatic transforms: open
// addressing over a table that only grows.
class AddressCounts {
public:
    // Sizes the table to a power of two at least twice `expected`, so it stays at most half full
    // and the probe loop in next finds an end. For 20 expected addresses the size goes 16, 32, 64.
    // It must run before next, and `expected` must cover the number of distinct addresses that
    // follow.
    void reset(size_t expected) {
        size_t size = 16;
        while (size < 2 * expected) size *= 2;
        if (slots.size() < size) slots.resize(size);
        // Only the first `used` slots take part in this round, so a table grown for a large
        // workload is neither cleared nor probed in full for a small one.
        used = size;
        std::fill(slots.begin(), slots.begin() + used, Slot{});
    }
    // The count before this occurrence; `address` must not be 0.
    uint32_t next(uint32_t address) {
        // The mask replaces a modulo and works only because `used` is a power of two. Collisions
        // step to the next slot and wrap at the end.
        size_t i = (address * 0x9E3779B1u) & (used - 1);
        while (slots[i].address != 0 && slots[i].address != address) i = (i + 1) & (used - 1);
        slots[i].address = address;
        return slots[i].count++;
    }

private:
    struct Slot {
        // Zero marks a free slot, which is why address 0 cannot be counted.
        uint32_t address = 0;
        uint32_t count = 0;
    };
    std::vector<Slot> slots;
    size_t used = 0;
};

// One possible pairing with its cost; lower scores are taken first. The indices name scenes or
// world transforms, depending on which list holds the entry.
struct RankedPair {
    uint32_t current = 0;
    uint32_t previous = 0;
    float score = 0.0f;
};

// Per-thread scratch of matching, cleared but never freed between calls.
struct MatchScratch {
    // Indexed by workload slot. The flags gather over the id step and the scene steps of one match
    // call and decide which delta buffers are uploaded at its end.
    ModifiedBuffers modified[WorkloadSlots::Count];
    bool modifiedAny[WorkloadSlots::Count] = {};
    std::vector<BufferUploader::Upload> uploads;
    AddressCounts addressCounts;
    CallHashMap currentCalls;
    CallHashMap previousCalls;
    std::vector<IndexPair> transformPairs;
    std::vector<IndexPair> tilePairs;
    std::vector<IndexPair> lookAtPairs;
    std::vector<RankedPair> candidates;
    // Kept apart from `candidates` because matchScenes is still walking this list while matchScene
    // refills the other one.
    std::vector<RankedPair> sceneCandidates;
    std::vector<bool> takenCurrent;
    std::vector<bool> takenPrevious;

    // Must run at the start of each match; flags left by an earlier call on this thread would
    // cause uploads for workloads that did not change.
    void clearModified() {
        for (uint32_t i = 0; i < WorkloadSlots::Count; i++) {
            modified[i] = ModifiedBuffers{};
            modifiedAny[i] = false;
        }
    }
    void addModified(uint32_t slot, const ModifiedBuffers &m) {
        if (slot >= WorkloadSlots::Count || !(m.positions || m.texcoords)) return;
        // Flags are merged, not replaced, since one workload can be reported by the id step and
        // again by several scenes.
        modified[slot].positions |= m.positions;
        modified[slot].texcoords |= m.texcoords;
        modifiedAny[slot] = true;
    }
};

// The same object is handed to every caller on a thread, so a method that calls another one here
// must not hold on to a list the callee refills.
MatchScratch &scratch() {
    thread_local MatchScratch s;
    return s;
}

// Stable order without a stable sort's temporary buffer: ties fall back to
// the (current, previous) generation order.
void sortRanked(std::vector<RankedPair> &list) {
    std::sort(list.begin(), list.end(), [](const RankedPair &a, const RankedPair &b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.current != b.current) return a.current < b.current;
        return a.previous < b.previous;
    });
}

// Several calls can draw with the same matrices or tiles and so yield the same pair repeatedly.
// Sorting also fixes the order in which tiles and look-ats are claimed: by current index, then by
// lowest previous index.
void sortUnique(std::vector<IndexPair> &pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// Two lookups: the transform's index gives a group index, which gives the group. Either one out of
// range yields null, which callers treat as having no group. The pointer refers into
// d.transformGroups and lasts only while that vector is unchanged.
const TransformGroup *groupOf(const DrawData &d, const std::vector<uint32_t> &groupIndices, uint32_t index) {
    if (index >= groupIndices.size() || groupIndices[index] >= d.transformGroups.size()) return nullptr;
    return &d.transformGroups[groupIndices[index]];
}

const TransformGroup *worldGroup(const DrawData &d, uint32_t t) { return groupOf(d, d.transformGroupIndices, t); }
const TransformGroup *viewProjGroup(const DrawData &d, uint32_t t) { return groupOf(d, d.projectionGroupIndices, t); }

// The projection an entry names, or null when an index is out of range or
// the slot or pair was reused since `set`.
const Projection *liveProjection(const WorkloadSlots &queue, const GameIndices::Projection &e) {
    if (e.workloadIndex >= WorkloadSlots::Count) return nullptr;
    const Workload &w = queue.workload(e.workloadIndex);
    // set stored the workload's submission frame and the pair's reset count in the entry. If
    // either differs now, the slot or pair holds other content and the stored indices would name
    // an unrelated projection.
    if (w.submissionFrame != e.workloadBeginId || e.pairIndex >= w.fbPairs.size()) return nullptr;
    const FramebufferPair &pair = w.fbPairs[e.pairIndex];
    if (pair.resetCount != e.pairResetCount || e.projectionIndex >= pair.projectionCount ||
        e.projectionIndex >= pair.projections.size()) {
        return nullptr;
    }
    return &pair.projections[e.projectionIndex];
}

// Does no checking, so the entry must be fresh from set or have passed liveProjection first.
const Projection &projectionOf(const WorkloadSlots &queue, const GameIndices::Projection &e) {
    return queue.workload(e.workloadIndex).fbPairs[e.pairIndex].projections[e.projectionIndex];
}

// An index past the end reads as identity, so two missing matrices compare as equal. The identity
// is static, which keeps the returned reference valid after the call.
const float4x4 &matrixAt(const std::vector<float4x4> &list, uint32_t index) {
    static const float4x4 identity = float4x4::identity();
    return index < list.size() ? list[index] : identity;
}

// Vertices [first, first + count) of world transform t.
void vertexRange(const DrawData &d, uint32_t t, uint64_t &first, uint64_t &count) {
    // A transform's vertices end where the next transform's begin, and the last transform runs to
    // the end of the vertex list. With first vertices 0, 10, 14 and 20 vertices, transform 1 gets
    // first 10 and count 4, transform 2 gets 14 and 6. An unknown t gets count 0.
    const uint64_t vertices = d.worldIndices.size();
    first = t < d.transformFirstVertices.size() ? d.transformFirstVertices[t] : vertices;
    const uint64_t next = t + 1 < d.transformFirstVertices.size() ? d.transformFirstVertices[t + 1] : vertices;
    count = next > first ? next - first : 0;
}

uint64_t hashFloats(const std::vector<float> &list, uint64_t firstFloat, uint64_t floatCount) {
    return XXH3_64bits(list.data() + firstFloat, floatCount * sizeof(float));
}

bool finiteMatrix(const float4x4 &m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            if (!std::isfinite(m[r][c])) return false;
        }
    }
    return true;
}

// Whether the two world matrices differ little enough relative to the
// current one to be blended element by element.
bool worldMatricesSimilar(const float4x4 &current, const float4x4 &previous) {
    // A NaN or infinity would spoil the sums below, so such matrices count as not similar.
    if (!finiteMatrix(current) || !finiteMatrix(previous)) return false;
    double squares = 0.0, differences = 0.0;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            const double value = current[r][c];
            const double difference = value - double(previous[r][c]);
            squares += value * value;
            differences += difference * difference;
        }
    }
    // Root of the summed squared differences over the summed squares of the current matrix. For a
    // current identity the squares sum to 4: a previous matrix shifted by 0.5 on one axis gives
    // sqrt(0.25 / 4) = 0.25 and passes, a shift of 1 gives 0.5 and fails. An all-zero current
    // matrix fails before the division matters.
    return squares > 0.0 && std::sqrt(differences / squares) < 0.3;
}

// |d| past half the wrap period folds back by whole periods; no period, no fold.
float foldTexcoordDelta(float d, float wrap) {
    // The negated comparisons also catch NaN, which returns the delta unfolded. With wrap 32, a
    // delta of 30 exceeds 16 and becomes 30 - 1 * 32 = -2, the short way round; a delta of 10 is
    // kept.
    if (!(wrap > 0.0f) || !(std::fabs(d) > wrap * 0.5f)) return d;
    return d - std::round(d / wrap) * wrap;
}

int64_t wrapCoordinate(float value, uint32_t mask) {
    int64_t v = int64_t(std::round(value));
    if (mask != 0) {
        const int64_t period = 4 * int64_t(mask);
        // The remainder takes the sign of the dividend, so negative values need one more period.
        // With mask 32 the period is 128: 130 becomes 2 and -3 becomes 125. A mask of 0 means no
        // wrapping and only rounds.
        v %= period;
        if (v < 0) v += period;
    }
    return v;
}
} // namespace

GameScene &GameSceneList::append() {
    // Scenes past `count` are kept from earlier frames and reused, so the list grows only when a
    // frame needs more scenes than it has held before. The reused one is cleared before it is
    // handed out.
    if (count == scenes.size()) scenes.emplace_back();
    GameScene &scene = scenes[count++];
    scene.clear();
    return scene;
}

void GameFrameMap::WorkloadMap::clear() {
    viewProjections.clear();
    transforms.clear();
    tiles.clear();
    lookAts.clear();
    prevTransformsUsed.clear();
    prevTilesUsed.clear();
    prevLookAtsUsed.clear();
    prevWorkloadIndex = 0;
    // A map with this flag off is ignored by the following frame's match, which then starts
    // without carried rigid bodies or tile motion.
    mapped = false;
}

// Packs the projection's position in its scene into bits 0 to 9, the call index into bits 10 to 29
// and the three flags into bits 30 to 32. Projection 3 with call 5 and no flags gives 3 + 5 * 1024
// = 5123. Larger indices are cut to their field so they cannot spill into the neighbouring one.
GameCallMap GameCallMap::make(uint32_t projectionIndex, uint32_t callIndex, bool matchTransforms, bool matchTiles,
                              bool compareTileHashes) {
    GameCallMap value;
    value.word = uint64_t(projectionIndex & 0x3FF) | (uint64_t(callIndex & 0xFFFFF) << 10) |
                 (uint64_t(matchTransforms) << 30) | (uint64_t(matchTiles) << 31) | (uint64_t(compareTileHashes) << 32);
    return value;
}

bool GameFrame::areFramebufferPairsCompatible(const WorkloadSlots &queue, const GameIndices::FramebufferPair &a,
                                              const GameIndices::FramebufferPair &b) {
    // A pair is compatible with itself, whatever its images. Otherwise the colour images must
    // agree in address, format, size and width.
    if (a.workloadIndex == b.workloadIndex && a.pairIndex == b.pairIndex) return true;
    const FramebufferPair &pa = queue.workload(a.workloadIndex).fbPairs[a.pairIndex];
    const FramebufferPair &pb = queue.workload(b.workloadIndex).fbPairs[b.pairIndex];
    const bool depthA = pa.depthRead || pa.depthWrite;
    const bool depthB = pb.depthRead || pb.depthWrite;
    // Depth images have to agree only if both pairs read or write depth; a pair that ignores depth
    // fits with either image.
    if (depthA && depthB && pa.depthImage.address != pb.depthImage.address) return false;
    return pa.colorImage.address == pb.colorImage.address && pa.colorImage.fmt == pb.colorImage.fmt &&
           pa.colorImage.siz == pb.colorImage.siz && pa.colorImage.width == pb.colorImage.width;
}

bool GameFrame::isSceneCompatible(const WorkloadSlots &queue, const GameScene &scene,
                                  const GameIndices::Projection &p) {
    // Only the scene's first entry stands for it, so the scene must not be empty. set guarantees
    // this by adding an entry directly after append.
    const GameIndices::Projection &f = scene.front();
    if (f.workloadIndex != p.workloadIndex || f.pairIndex != p.pairIndex) {
        if (!areFramebufferPairsCompatible(queue, {f.workloadIndex, f.pairIndex}, {p.workloadIndex, p.pairIndex})) {
            return false;
        }
    }
    const DrawData &df = queue.workload(f.workloadIndex).drawData;
    const DrawData &dp = queue.workload(p.workloadIndex).drawData;
    const uint32_t tf = projectionOf(queue, f).transformIndex;
    const uint32_t tp = projectionOf(queue, p).transformIndex;
    // The small tolerance lets matrices that are nearly equal share a scene. View and projection
    // are tested separately, so a difference in one cannot be hidden by the other.
    return matrixDifference(matrixAt(df.viewTransforms, tf), matrixAt(dp.viewTransforms, tp)) <= 0.000001f &&
           matrixDifference(matrixAt(df.projTransforms, tf), matrixAt(dp.projTransforms, tp)) <= 0.000001f;
}

void GameFrame::set(WorkloadSlots &queue, const uint32_t *workloadIndices, uint32_t count) {
    matched = false;
    perspectiveScenes.clear();
    orthographicScenes.clear();
    // Slots out of range stay in this list and are skipped wherever it is walked. Removing them
    // would shift later workloads, and match pairs two frames by position in the list.
    workloads.assign(workloadIndices, workloadIndices + count);

    for (uint32_t slot : workloads) {
        if (slot >= WorkloadSlots::Count) continue;
        Workload &w = queue.workload(slot);
        const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
        for (uint32_t pairIndex = 0; pairIndex < pairs; pairIndex++) {
            const FramebufferPair &pair = w.fbPairs[pairIndex];
            const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
            for (uint32_t j = 0; j < projections; j++) {
                const Projection::Type type = pair.projections[j].type;
                GameSceneList *list = type == Projection::Perspective    ? &perspectiveScenes
                                      : type == Projection::Orthographic ? &orthographicScenes
                                                                         : nullptr;
                // Projections that are neither perspective nor orthographic join no scene and so
                // take no part in scene matching.
                if (list == nullptr) continue;
                // The submission frame and reset count are stored with the indices so that
                // liveProjection can later tell whether the slot or pair has been reused.
                const GameIndices::Projection entry{slot, pairIndex, j, w.submissionFrame, pair.resetCount};
                GameScene *scene = nullptr;
                // The first compatible scene wins, so scenes and their entries keep submission
                // order. matchScene depends on that order when it pairs view-projection transforms
                // by position.
                for (size_t s = 0; s < list->size() && scene == nullptr; s++) {
                    if (isSceneCompatible(queue, (*list)[s], entry)) scene = &(*list)[s];
                }
                if (scene == nullptr) scene = &list->append();
                scene->push_back(entry);
            }
        }
    }

    scenePreset = PresetScene();

    // Lights go only to projections that ended up in a perspective scene, and each of those takes
    // the lights of its own workload.
    for (const GameScene &scene : perspectiveScenes) {
        for (const GameIndices::Projection &e : scene) {
            Workload &w = queue.workload(e.workloadIndex);
            Projection &projection = w.fbPairs[e.pairIndex].projections[e.projectionIndex];
            for (const interop::PointLight &light : w.pointLights) projection.addPointLight(light);
        }
    }

    // Maps are indexed by workload slot, not by position in `workloads`. They are emptied here so
    // that no pairing from an earlier use of this object survives into the next match.
    workloadMaps.resize(WorkloadSlots::Count);
    for (GameFrameMap::WorkloadMap &map : workloadMaps) map.clear();
}

bool GameFrame::isDebuggerCameraEnabled(const WorkloadSlots &queue) const {
    for (uint32_t slot : workloads) {
        if (slot < WorkloadSlots::Count && queue.workload(slot).debuggerCamera.enabled) return true;
    }
    return false;
}

// Sorts a workload's transforms by how they can be matched. Groups with id 0 go to noIdList, and
// explicit ids with ordering 0 go into the map. Explicit ids with another ordering go into
// neither; those with ordering 1 are paired through equal draw calls in matchScene, as are
// automatic ones not matched by address.
void GameFrame::buildTransformIdMap(const Workload &workload, TransformIdMap &idMap, std::vector<uint32_t> &noIdList) {
    const DrawData &d = workload.drawData;
    idMap.clear();
    noIdList.clear();
    AddressCounts &counts = scratch().addressCounts;
    const uint32_t transforms = uint32_t(d.transformGroupIndices.size());
    counts.reset(transforms);
    const bool interpActive = qrvInterpActive.load(std::memory_order_relaxed);
    for (uint32_t t = 0; t < transforms; t++) {
        const TransformGroup *group = worldGroup(d, t);
        if (group == nullptr) continue;
        if (group->id == 0) {
            noIdList.push_back(t);
        } else if (group->id == TransformGroup::AutomaticId) {
            if (interpActive && t < d.transformAddressKeys.size()) {
                const uint32_t address = d.transformAddressKeys[t];
                if (address != 0) {
                    // The occurrence number is mixed into the key so that repeats of one address
                    // stay distinct: the first keeps the plain address, the second is XORed with
                    // 0x9E3779B9. Both frames count in transform order, so the n-th use of an
                    // address meets the n-th use in the previous frame.
                    const uint32_t k = counts.next(address);
                    idMap.insert({address ^ (k * 0x9E3779B9u), t});
                }
            }
        } else if (group->ordering == 0) {
            idMap.insert({group->id, t});
        }
    }
}

// Identifies a call by its draw state, triangle count and the hash of its transforms and tiles.
// Bits 4 to 7 of otherMode.H are masked out, so calls that differ only there still pair up.
uint64_t GameFrame::hashFromCall(const DrawCall &call, uint32_t transformsHash) {
    const uint32_t words[7] = {call.colorCombiner.L, call.colorCombiner.H, call.otherMode.L,
                               call.otherMode.H & ~0xF0u, call.geometryMode, call.triangleCount, transformsHash};
    uint8_t key[28];
    for (int i = 0; i < 7; i++) {
        // Writing the bytes low to high by hand makes the key, and so the hash, independent of the
        // machine's byte order.
        for (int b = 0; b < 4; b++) key[4 * i + b] = uint8_t(words[i] >> (8 * b));
    }
    return XXH3_64bits(key, sizeof(key));
}

void GameFrame::buildCallHashMap(uint32_t sceneProjectionIndex, const Workload &workload, const Projection &projection,
                                 CallHashMap &callMap) {
    const DrawData &d = workload.drawData;
    const uint32_t calls = std::min<uint32_t>(projection.gameCallCount, uint32_t(projection.gameCalls.size()));
    for (uint32_t i = 0; i < calls; i++) {
        const DrawCall &call = projection.gameCalls[i].callDesc;
        uint32_t h = 0;
        bool matchTransforms = false, matchTiles = false, compareTileHashes = false;
        if (call.maxWorldMatrix >= call.minWorldMatrix) {
            for (uint32_t j = call.minWorldMatrix; j <= call.maxWorldMatrix; j++) {
                const TransformGroup *group = worldGroup(d, j);
                const uint32_t id = group != nullptr ? group->id : 0;
                const uint32_t key = j < d.transformAddressKeys.size() ? d.transformAddressKeys[j] : 0;
                // Multiplying before each XOR makes the order count: ids 5 then 7 give 5 * 33 ^ 7
                // = 162, while 7 then 5 give 226. An automatic transform has no id of its own to
                // tell it apart, so its address key is mixed in instead.
                h = (h * 33u) ^ (id == TransformGroup::AutomaticId ? key : id);
                if (group == nullptr) continue;
                // One qualifying matrix is enough to set a flag for the whole call. matchScene
                // therefore tests each transform's group again before it pairs it.
                matchTransforms |= id == TransformGroup::AutomaticId || (id != 0 && group->ordering == 1);
                matchTiles |= group->tile != 0;
                compareTileHashes |= group->tile == 2;
            }
        }
        for (uint32_t k = 0; k < call.tileCount; k++) {
            const size_t tile = size_t(call.tileIndex) + k;
            const uint64_t t = tile < d.callTiles.size() ? d.callTiles[tile].tmemHashOrID : 0;
            // Both halves of the 64-bit tile value are folded in, so a change in either half
            // changes what goes into the call hash.
            h = (h * 33u) ^ uint32_t(t) ^ uint32_t(t >> 32);
        }
        callMap.insert({hashFromCall(call, h),
                        GameCallMap::make(sceneProjectionIndex, i, matchTransforms, matchTiles, compareTileHashes)});
    }
}

// Pairs current transform s with previous transform v. Callers check the bounds of s and v and
// that neither is taken; the entry and the used mark are set only once both sides prove to have a
// valid local matrix.
void GameFrame::matchTransform(Workload &cur, const Workload &prev, GameFrameMap::WorkloadMap &map,
                               const GameFrameMap::WorkloadMap *prevMap, uint32_t s, uint32_t v,
                               ModifiedBuffers &modified) {
    GameFrameMap::TransformMap &e = map.transforms[s];
    qrvHfrIdPairs.fetch_add(1, std::memory_order_relaxed);
    // Taking over v's rigid body continues the motion history from frame to frame; without a
    // previous map the entry starts from a default one.
    if (prevMap != nullptr && v < prevMap->transforms.size()) e.rigidBody = prevMap->transforms[v].rigidBody;

    DrawData &dc = cur.drawData;
    const DrawData &dp = prev.drawData;
    const bool currentIndependent = s < dc.localTransformValid.size() && dc.localTransformValid[s] != 0 &&
                                    s < dc.localTransforms.size();
    const bool previousIndependent = v < dp.localTransformValid.size() && dp.localTransformValid[v] != 0 &&
                                     v < dp.localTransforms.size();
    // Leaves the entry unmatched and v unclaimed, so a later candidate can still use either of
    // them.
    if (!currentIndependent || !previousIndependent) return;
    qrvHfrPurePairs.fetch_add(1, std::memory_order_relaxed);

    static const TransformGroup noGroup{};
    const TransformGroup *found = worldGroup(dc, s);
    const TransformGroup &g = found != nullptr ? *found : noGroup;
    const float4x4 &m1 = dc.localTransforms[s];
    const float4x4 &m0 = dp.localTransforms[v];
    e.rigidBody.updateLinear(m0, m1, g.position);
    e.rigidBody.updateAngular(m0, m1, g.rotation, g.scale, 0);
    e.rigidBody.updatePerspective(m0, m1, g.perspective);

    const DecomposedTransform d0(m0), d1(m1);
    // The element-by-element comparison is asked for when interpolation is active or a matrix
    // cannot be decomposed; otherwise only a large turn or scale change below brings it in.
    bool checkSimilar = qrvInterpActive.load(std::memory_order_relaxed) || !d0.valid || !d1.valid;
    if (!checkSimilar) {
        // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
        // keeps rounding from pushing acos past 1, where it returns NaN. A dot product of 0.9659
        // is a half angle of about 15 degrees, so a turn of about 30, right at the limit.
        const float q = std::min(std::fabs(hlsl::dot(d0.rotation, d1.rotation)), 1.0f);
        const float turn = 2.0f * std::acos(q) * 57.2958f;
        // Previous scale length over current one, floored to avoid dividing by zero. The limits
        // are reciprocals, so growing and shrinking are treated alike: lengths 2 and 1.5 give 1.33
        // and trigger the check, 2 and 1.8 give 1.11 and do not.
        const float ratio = std::max(hlsl::length(d0.scale), 0.000001f) / std::max(hlsl::length(d1.scale), 0.000001f);
        checkSimilar = turn > 30.0f || ratio > 1.25f || ratio < 0.8f;
    }
    e.similar = checkSimilar && s < dc.worldTransforms.size() && v < dp.worldTransforms.size() &&
                worldMatricesSimilar(dc.worldTransforms[s], dp.worldTransforms[v]);

    e.rigidBody.updateDecomposition(m1, g.decompose != 0);
    e.prevIndex = v;
    e.matched = true;
    e.independent = true;
    if (v < map.prevTransformsUsed.size()) map.prevTransformsUsed[v] = true;

    // Deltas of the transform's own vertices, only when something moved.
    uint64_t a1, c1, a0, c0;
    vertexRange(dc, s, a1, c1);
    vertexRange(dp, v, a0, c0);
    // Three floats per vertex, so vertices 10 to 13 occupy floats 30 to 41. All three arrays must
    // cover their range before anything is hashed or written.
    const bool positionsFit = dc.posFloats.size() >= 3 * (a1 + c1) && dp.posFloats.size() >= 3 * (a0 + c0) &&
                              dc.velFloats.size() >= 3 * (a1 + c1);
    uint64_t currentPositions = 0, previousPositions = 0;
    // Vertices are paired by index, which makes sense only if both transforms have the same
    // number. Texcoord mode 2 needs the position hashes too, even when vertex deltas are off.
    if (positionsFit && c1 == c0 && (g.vertex != 0 || g.texcoord == 2)) {
        currentPositions = hashFloats(dc.posFloats, 3 * a1, 3 * c1);
        previousPositions = hashFloats(dp.posFloats, 3 * a0, 3 * c0);
        if (g.vertex != 0 && currentPositions != previousPositions && c1 > 0) {
            // Stores current minus previous, so subtracting the delta from the current position
            // gives back the previous one.
            for (uint64_t i = 0; i < 3 * c1; i++) dc.velFloats[3 * a1 + i] = dc.posFloats[3 * a1 + i] - dp.posFloats[3 * a0 + i];
            modified.positions = true;
        }
    }

    const bool texcoordsFit = dc.tcFloats.size() >= 2 * (a1 + c1) && dp.tcFloats.size() >= 2 * (a0 + c0) &&
                              dc.tcVelFloats.size() >= 2 * (a1 + c1);
    if (texcoordsFit && g.texcoord != 0 && c1 == c0) {
        const uint64_t currentTexcoords = hashFloats(dc.tcFloats, 2 * a1, 2 * c1);
        const uint64_t previousTexcoords = hashFloats(dp.tcFloats, 2 * a0, 2 * c0);
        // Mode 2 writes texcoord deltas only when the position hashes agree; other nonzero modes
        // ignore positions. Equal texcoord hashes skip the loop.
        if ((g.texcoord != 2 || currentPositions == previousPositions) && currentTexcoords != previousTexcoords &&
            c1 > 0) {
            const float2 wrap = cur.texcoordWrapPoint;
            for (uint64_t i = 0; i < c1; i++) {
                const float ds = dc.tcFloats[2 * (a1 + i)] - dp.tcFloats[2 * (a0 + i)];
                const float dt = dc.tcFloats[2 * (a1 + i) + 1] - dp.tcFloats[2 * (a0 + i) + 1];
                // Scrolling coordinates can jump by a whole wrap period between frames; folding
                // turns that jump back into the small step it stands for.
                dc.tcVelFloats[2 * (a1 + i)] = foldTexcoordDelta(ds, wrap.x);
                dc.tcVelFloats[2 * (a1 + i) + 1] = foldTexcoordDelta(dt, wrap.y);
            }
        }
        modified.texcoords = true;
    }
}

// Fills this frame's maps against `previous`, which must still have its workloads in the queue.
// The three flags are outputs and are reset here, so values from an earlier call do not carry
// over.
void GameFrame::match(RenderWorker *worker, WorkloadSlots &queue, const GameFrame &previous, BufferUploader *uploader,
                      bool &uploadsSubmitted, bool &tilesChanged, bool &lookAtsChanged) {
    MatchScratch &s = scratch();
    tilesChanged = false;
    lookAtsChanged = false;
    matched = true;
    s.clearModified();
    if (workloadMaps.size() < WorkloadSlots::Count) workloadMaps.resize(WorkloadSlots::Count);

    // Workloads are paired by their position in the two frames; extra ones on either side are left
    // unpaired and their maps stay unmapped.
    for (size_t f = 0; f < workloads.size() && f < previous.workloads.size(); f++) {
        const uint32_t cur = workloads[f];
        const uint32_t prev = previous.workloads[f];
        if (cur >= WorkloadSlots::Count || prev >= WorkloadSlots::Count) continue;
        Workload &wc = queue.workload(cur);
        const Workload &wp = queue.workload(prev);
        const DrawData &dc = wc.drawData;
        const DrawData &dp = wp.drawData;
        GameFrameMap::WorkloadMap &map = workloadMaps[cur];
        map.prevWorkloadIndex = prev;
        map.mapped = true;
        map.viewProjections.clear();
        map.viewProjections.resize(dc.viewProjTransforms.size());
        map.transforms.clear();
        map.transforms.resize(dc.worldTransforms.size());
        map.tiles.clear();
        map.tiles.resize(dc.rdpTiles.size());
        map.lookAts.clear();
        map.lookAts.resize(dc.lookAts.size());
        // Sized by the previous workload. These marks keep the pairing one to one: once a previous
        // element is claimed, no second current element can take it.
        map.prevTransformsUsed.assign(dp.worldTransforms.size(), false);
        map.prevTilesUsed.assign(dp.rdpTiles.size(), false);
        map.prevLookAtsUsed.assign(dp.lookAts.size(), false);

        // Only the current map is built here. The previous workload's map is read as it stands, so
        // it has to have been built while that workload was the current one.
        buildTransformIdMap(wc, wc.transformIdMap, wc.transformsWithoutId);
        qrvHfrWorkloadsCompared.fetch_add(1, std::memory_order_relaxed);
        qrvHfrIds.fetch_add(uint32_t(wc.transformIdMap.size()), std::memory_order_relaxed);

        const GameFrameMap::WorkloadMap *prevMap = nullptr;
        if (previous.matched && prev < previous.workloadMaps.size() && previous.workloadMaps[prev].mapped) {
            prevMap = &previous.workloadMaps[prev];
        }

        ModifiedBuffers modified;
        // Merge of two maps that iterate in ascending key order: the side with the smaller key
        // advances until the keys meet. With current ids 2, 5, 9 and previous ids 5, 7, 9, the
        // pairs are 5 and 9.
        auto ci = wc.transformIdMap.begin();
        auto pi = wp.transformIdMap.begin();
        while (ci != wc.transformIdMap.end() && pi != wp.transformIdMap.end()) {
            if (ci->first < pi->first) {
                ++ci;
                continue;
            }
            if (pi->first < ci->first) {
                ++pi;
                continue;
            }
            const uint32_t sIndex = ci->second, vIndex = pi->second;
            ++ci;
            ++pi;
            if (sIndex >= map.transforms.size() || sIndex >= dc.worldTransforms.size() ||
                vIndex >= dp.worldTransforms.size() || (prevMap != nullptr && vIndex >= prevMap->transforms.size())) {
                continue;
            }
            const bool independent = sIndex < dc.localTransformValid.size() && dc.localTransformValid[sIndex] != 0 &&
                                     vIndex < dp.localTransformValid.size() && dp.localTransformValid[vIndex] != 0 &&
                                     sIndex < dc.localTransforms.size() && vIndex < dp.localTransforms.size();
            const float4 t1 = independent ? dc.localTransforms[sIndex][3] : dc.worldTransforms[sIndex][3];
            const float4 t0 = independent ? dp.localTransforms[vIndex][3] : dp.worldTransforms[vIndex][3];
            const float4 step = t1 - t0;
            // Rejects steps whose length is NaN or infinite. That includes finite but huge ones: a
            // step of 1e20 on one axis overflows float when squared.
            if (!std::isfinite(std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z))) continue;
            matchTransform(wc, wp, map, prevMap, sIndex, vIndex, modified);
        }
        s.addModified(cur, modified);

        for (uint32_t t : wc.transformsWithoutId) {
            if (t < map.transforms.size()) {
                GameFrameMap::TransformMap fresh;
                fresh.rigidBody = RigidBody();
                map.transforms[t] = fresh;
            }
        }
    }

    matchScenes(queue, previous, perspectiveScenes, previous.perspectiveScenes, tilesChanged, lookAtsChanged);
    // Orthographic scenes are paired only while interpolation is active; perspective scenes are
    // paired in either case.
    if (qrvInterpActive.load(std::memory_order_relaxed)) {
        matchScenes(queue, previous, orthographicScenes, previous.orthographicScenes, tilesChanged, lookAtsChanged);
    }

    uploadsSubmitted = false;
    s.uploads.clear();
    const BufferUploader::Formats floats{orvane::RenderFormat::R32_FLOAT};
    for (uint32_t slot = 0; slot < WorkloadSlots::Count; slot++) {
        // Uploads are collected after all matching, so a workload touched by several steps is sent
        // once, with its complete delta arrays.
        if (!s.modifiedAny[slot]) continue;
        Workload &w = queue.workload(slot);
        if (s.modified[slot].positions) {
            // Holds raw pointers into the workload's vectors and buffers, so these must not be
            // resized before submit has used them.
            s.uploads.push_back({w.drawData.velFloats.data(), 0, w.drawData.velFloats.size(), sizeof(float),
                                 orvane::RenderBufferFlag::FORMATTED, floats, &w.drawBuffers.velBuffer});
        }
        if (s.modified[slot].texcoords) {
            s.uploads.push_back({w.drawData.tcVelFloats.data(), 0, w.drawData.tcVelFloats.size(), sizeof(float),
                                 orvane::RenderBufferFlag::FORMATTED, floats, &w.drawBuffers.tcVelBuffer});
        }
    }
    // Without an uploader the deltas stay in memory and uploadsSubmitted remains false, which
    // tells the caller that no upload was started.
    if (!s.uploads.empty() && uploader != nullptr) {
        uploader->submit(worker, s.uploads);
        uploadsSubmitted = true;
    }
}

// Scores each current scene against each previous one by view and projection difference, then
// claims pairs from the lowest score up. With scores 0.1 for (0, 1), 0.2 for (0, 0) and 0.5 for
// (1, 0), scene 0 takes previous 1, the second pair is skipped and scene 1 takes previous 0.
void GameFrame::matchScenes(WorkloadSlots &queue, const GameFrame &previous, const GameSceneList &current,
                            const GameSceneList &previousScenes, bool &tilesChanged, bool &lookAtsChanged) {
    MatchScratch &s = scratch();
    std::vector<RankedPair> &candidates = s.sceneCandidates;
    candidates.clear();
    for (uint32_t i = 0; i < current.size(); i++) {
        for (uint32_t j = 0; j < previousScenes.size(); j++) {
            // A pair with a reused entry keeps this score and sorts behind the comparable ones. If
            // it is still picked, matchScene finds the dead entry and returns.
            float score = LargestFloat;
            const GameIndices::Projection &a = current[i].front();
            const GameIndices::Projection &b = previousScenes[j].front();
            if (liveProjection(queue, a) != nullptr && liveProjection(queue, b) != nullptr) {
                const DrawData &da = queue.workload(a.workloadIndex).drawData;
                const DrawData &db = queue.workload(b.workloadIndex).drawData;
                const uint32_t ta = projectionOf(queue, a).transformIndex;
                const uint32_t tb = projectionOf(queue, b).transformIndex;
                score = matrixDifference(matrixAt(da.viewTransforms, ta), matrixAt(db.viewTransforms, tb)) +
                        matrixDifference(matrixAt(da.projTransforms, ta), matrixAt(db.projTransforms, tb));
            }
            candidates.push_back({i, j, score});
        }
    }
    sortRanked(candidates);
    s.takenCurrent.assign(current.size(), false);
    s.takenPrevious.assign(previousScenes.size(), false);
    // matchScene reuses the scratch lists: walk by index over a list it does not touch.
    for (size_t k = 0; k < candidates.size(); k++) {
        const RankedPair c = candidates[k];
        if (s.takenCurrent[c.current] || s.takenPrevious[c.previous]) continue;
        s.takenCurrent[c.current] = true;
        s.takenPrevious[c.previous] = true;
        matchScene(queue, previous, current[c.current], previousScenes[c.previous], tilesChanged, lookAtsChanged);
    }
}

void GameFrame::matchScene(WorkloadSlots &queue, const GameFrame &previous, const GameScene &cur,
                           const GameScene &prev, bool &tilesChanged, bool &lookAtsChanged) {
    if (cur.empty() || prev.empty()) return;
    for (const GameScene *scene : {&cur, &prev}) {
        for (const GameIndices::Projection &e : *scene) {
            // One dead entry gives up the whole scene pair, because everything below goes through
            // projectionOf, which does not check its indices.
            if (liveProjection(queue, e) == nullptr) return;
        }
    }

    MatchScratch &s = scratch();
    GameFrameMap::WorkloadMap &curMap = workloadMaps[cur[0].workloadIndex];
    const GameFrameMap::WorkloadMap *prevMap = nullptr;
    if (previous.matched && prev[0].workloadIndex < previous.workloadMaps.size() &&
        previous.workloadMaps[prev[0].workloadIndex].mapped) {
        prevMap = &previous.workloadMaps[prev[0].workloadIndex];
    }
    Workload &wc = queue.workload(cur[0].workloadIndex);
    const Workload &wp = queue.workload(prev[0].workloadIndex);
    const DrawData &dc = wc.drawData;
    const DrawData &dp = wp.drawData;

    // View-projection transforms: by position in the scene, by group id.
    s.currentCalls.clear();
    s.previousCalls.clear();
    bool carried = false;
    uint32_t h = 0;
    for (uint32_t g = 0; g < cur.size(); g++) {
        const Projection &pg = projectionOf(queue, cur[g]);
        const uint32_t x = pg.transformIndex;
        // Comes before the early continues below, so the calls of each current projection are
        // hashed even when its view-projection transform needs no further work.
        buildCallHashMap(g, queue.workload(cur[g].workloadIndex), pg, s.currentCalls);
        if (x >= curMap.viewProjections.size()) continue;
        GameFrameMap::ViewProjectionMap &entry = curMap.viewProjections[x];
        // Projections of one scene share nearly the same view and projection, so after the first
        // match the later ones copy that result instead of pairing on their own.
        if (carried) {
            entry = curMap.viewProjections[h];
            continue;
        }
        if (g >= prev.size()) continue;
        // Another projection using the same transform has already filled this entry. It is kept
        // and becomes the source for the rest of the scene.
        if (entry.matched) {
            carried = true;
            h = x;
            continue;
        }
        const uint32_t y = projectionOf(queue, prev[g]).transformIndex;
        const TransformGroup *group = viewProjGroup(dc, x);
        const uint32_t id = group != nullptr ? group->id : 0;
        bool pairMatched = false;
        uint8_t decompose = 1, position = 1, rotation = 1, scale = 1, skew = 1;
        // Automatic groups pair purely by position in the scene and keep the default modes above.
        // An explicit id must be the same on the previous side and brings its group's own modes.
        // Id 0 never matches and resets the rigid body.
        if (id == TransformGroup::AutomaticId) {
            pairMatched = true;
        } else if (id != 0) {
            const TransformGroup *previousGroup = viewProjGroup(dp, y);
            pairMatched = previousGroup != nullptr && previousGroup->id == id;
            decompose = group->decompose;
            position = group->position;
            rotation = group->rotation;
            scale = group->scale;
            skew = group->skew;
        }
        if (pairMatched && x < dc.viewTransforms.size() && y < dp.viewTransforms.size()) {
            if (prevMap != nullptr && y < prevMap->viewProjections.size()) {
                entry.rigidBody = prevMap->viewProjections[y].rigidBody;
            }
            const float4x4 &v1 = dc.viewTransforms[x];
            const float4x4 &v0 = dp.viewTransforms[y];
            entry.rigidBody.updateLinear(v0, v1, position);
            entry.rigidBody.updateAngular(v0, v1, rotation, scale, skew);
            entry.rigidBody.updateDecomposition(v1, decompose != 0);
            entry.prevIndex = y;
            entry.matched = true;
            carried = true;
            h = x;
        } else {
            entry.rigidBody = RigidBody();
            entry.matched = false;
        }
    }
    for (uint32_t g = 0; g < prev.size(); g++) {
        buildCallHashMap(g, queue.workload(prev[g].workloadIndex), projectionOf(queue, prev[g]), s.previousCalls);
    }

    // Calls with equal hashes pair their transforms, tiles and look-ats.
    s.transformPairs.clear();
    s.tilePairs.clear();
    s.lookAtPairs.clear();
    const auto gameCall = [&](const GameScene &scene, GameCallMap value) -> const GameCall * {
        if (value.projectionIndex() >= scene.size()) return nullptr;
        const Projection &projection = projectionOf(queue, scene[value.projectionIndex()]);
        if (value.callIndex() >= projection.gameCallCount || value.callIndex() >= projection.gameCalls.size()) {
            return nullptr;
        }
        return &projection.gameCalls[value.callIndex()];
    };
    // Reads the look-at index from the call's first vertex, which stands for the whole call. The
    // index sits above two low bits, so a stored 14 means look-at 3. False means an index on the
    // way was out of range.
    const auto lookAtIndex = [](const DrawData &d, const GameCall &call, uint32_t &index) {
        if (call.faceIndicesStart >= d.faceIndices.size()) return false;
        const uint32_t vertex = d.faceIndices[call.faceIndicesStart];
        if (vertex >= d.lookAtIndices.size()) return false;
        index = d.lookAtIndices[vertex] >> 2;
        return true;
    };
    auto pi = s.previousCalls.begin();
    for (auto ci = s.currentCalls.begin(); ci != s.currentCalls.end();) {
        // Both maps are walked in ascending hash order, one run of equal keys at a time. Inside a
        // run each current call meets each previous one, so two identical calls now and three
        // before give six combinations; duplicates and conflicts are settled later by sorting and
        // the used marks.
        const uint64_t key = ci->first;
        auto ciEnd = ci;
        while (ciEnd != s.currentCalls.end() && ciEnd->first == key) ++ciEnd;
        while (pi != s.previousCalls.end() && pi->first < key) ++pi;
        auto piEnd = pi;
        while (piEnd != s.previousCalls.end() && piEnd->first == key) ++piEnd;
        for (auto a = ci; a != ciEnd; ++a) {
            for (auto b = pi; b != piEnd; ++b) {
                const GameCall *c = gameCall(cur, a->second);
                const GameCall *d = gameCall(prev, b->second);
                if (c == nullptr || d == nullptr) continue;
                const DrawCall &cc = c->callDesc;
                const DrawCall &dd = d->callDesc;
                // An empty range, with max below min, wraps round and is masked: min 1 and max 0
                // give 0x1FFFF. The separate check on cc below keeps such calls out of the loop.
                const uint32_t spanC = (uint32_t(cc.maxWorldMatrix) - cc.minWorldMatrix) & 0x1FFFF;
                const uint32_t spanD = (uint32_t(dd.maxWorldMatrix) - dd.minWorldMatrix) & 0x1FFFF;
                if (spanC == spanD && a->second.matchTransforms() && b->second.matchTransforms() &&
                    cc.maxWorldMatrix >= cc.minWorldMatrix) {
                    for (uint32_t k = 0; k <= uint32_t(cc.maxWorldMatrix - cc.minWorldMatrix); k++) {
                        const uint32_t t1 = cc.minWorldMatrix + k, t0 = dd.minWorldMatrix + k;
                        const TransformGroup *g1 = worldGroup(dc, t1);
                        const TransformGroup *g0 = worldGroup(dp, t0);
                        // Equal call hashes do not prove equal groups, since the ids are folded
                        // into a hash and automatic transforms contribute their address. The ids
                        // are therefore compared directly.
                        if (g1 == nullptr || g0 == nullptr || g1->id != g0->id) continue;
                        if (g1->id == TransformGroup::AutomaticId || (g1->id != 0 && g1->ordering == 1)) {
                            s.transformPairs.push_back({t1, t0});
                        }
                    }
                }
                if (cc.tileCount == dd.tileCount && cc.tileCount != 0 && a->second.matchTiles() &&
                    b->second.matchTiles()) {
                    // Tile contents are compared only if both calls asked for it; otherwise tiles
                    // pair by their position within the call.
                    const bool compare = a->second.compareTileHashes() && b->second.compareTileHashes();
                    for (uint32_t k = 0; k < cc.tileCount; k++) {
                        const uint32_t t1 = cc.tileIndex + k, t0 = dd.tileIndex + k;
                        if (compare && (t1 >= dc.callTiles.size() || t0 >= dp.callTiles.size() ||
                                        dc.callTiles[t1].tmemHashOrID != dp.callTiles[t0].tmemHashOrID)) {
                            continue;
                        }
                        s.tilePairs.push_back({t1, t0});
                    }
                }
                constexpr uint32_t LookAtBits = (1u << 17) | (1u << 18);
                uint32_t l1, l0;
                // Both bits must be set in both calls before their look-ats are paired.
                if ((cc.geometryMode & LookAtBits) == LookAtBits && (dd.geometryMode & LookAtBits) == LookAtBits &&
                    lookAtIndex(dc, *c, l1) && lookAtIndex(dp, *d, l0)) {
                    s.lookAtPairs.push_back({l1, l0});
                }
            }
        }
        ci = ciEnd;
        pi = piEnd;
    }
    sortUnique(s.transformPairs);
    sortUnique(s.tilePairs);
    sortUnique(s.lookAtPairs);

    // Transforms: the most plausible pairs first.
    const float4x4 &curViewProj = matrixAt(dc.viewProjTransforms, projectionOf(queue, cur[0]).transformIndex);
    const float4x4 &prevViewProj = matrixAt(dp.viewProjTransforms, projectionOf(queue, prev[0]).transformIndex);
    s.candidates.clear();
    for (const IndexPair &pair : s.transformPairs) {
        const uint32_t t1 = pair.first, t0 = pair.second;
        if (t1 >= dc.worldTransforms.size() || t0 >= dp.worldTransforms.size()) continue;
        const RigidBody *body =
            prevMap != nullptr && t0 < prevMap->transforms.size() ? &prevMap->transforms[t0].rigidBody : nullptr;
        // Compares the two transforms under their own frame's view-projection, with the previous
        // rigid body as extra input when there is one.
        const TransformMatch m =
            computeTransformMatch(dc.worldTransforms[t1], curViewProj, dp.worldTransforms[t0], prevViewProj, body);
        if (!m.valid) continue;
        float score = 0.0f;
        for (float term : {m.screenDistance, m.worldDistance, m.rotationDifference}) {
            // A term at LargestFloat is left out, as it would drown the others: terms 0.5,
            // LargestFloat and 0.25 score 0.75.
            if (term < LargestFloat) score += term;
        }
        s.candidates.push_back({t1, t0, score});
    }
    sortRanked(s.candidates);
    ModifiedBuffers modified;
    for (const RankedPair &c : s.candidates) {
        if (c.current >= curMap.transforms.size() || c.previous >= curMap.prevTransformsUsed.size()) continue;
        // Best scores come first, so a pair met later gives way if either side is taken. This also
        // protects matches made by id before the scenes were walked.
        if (curMap.transforms[c.current].matched || curMap.prevTransformsUsed[c.previous]) continue;
        if (prevMap != nullptr && c.previous >= prevMap->transforms.size()) continue;
        matchTransform(wc, wp, curMap, prevMap, c.current, c.previous, modified);
    }
    s.addModified(cur[0].workloadIndex, modified);

    // Tiles: the window's motion, kept steady across wraps.
    for (const IndexPair &pair : s.tilePairs) {
        const uint32_t c = pair.first, p = pair.second;
        if (c >= curMap.tiles.size() || p >= curMap.prevTilesUsed.size() || c >= dc.rdpTiles.size() ||
            p >= dp.rdpTiles.size()) {
            continue;
        }
        if (curMap.tiles[c].matched || curMap.prevTilesUsed[p]) continue;
        const interop::RDPTile &tc = dc.rdpTiles[c];
        const interop::RDPTile &tp = dp.rdpTiles[p];
        // Tiles whose format, stride, masks, wrap modes or shifts differ are not treated as the
        // same window, since their coordinates could not be compared.
        if (tc.fmt != tp.fmt || tc.siz != tp.siz || tc.stride != tp.stride || tc.masks != tp.masks ||
            tc.maskt != tp.maskt || tc.cms != tp.cms || tc.cmt != tp.cmt || tc.shifts != tp.shifts ||
            tc.shiftt != tp.shiftt) {
            continue;
        }
        GameFrameMap::TileMap &e = curMap.tiles[c];
        // Must come before `old` is read: the copied entry brings last frame's motion in e.delta,
        // while a tile without history starts from its default.
        if (prevMap != nullptr && p < prevMap->tiles.size()) e = prevMap->tiles[p];
        const float4 now{tc.uls, tc.ult, tc.lrs, tc.lrt};
        const float4 before{tp.uls, tp.ult, tp.lrs, tp.lrt};
        const float4 old = e.delta;
        const float4 u = now - before;
        float4 delta;
        for (int i = 0; i < 4; i++) {
            const bool sAxis = (i & 1) == 0;
            const uint32_t mask = sAxis ? tc.masks : tc.maskt;
            const bool wraps = (sAxis ? tc.cms : tc.cmt) == 0;
            // Asks whether last frame's motion, applied to the old window, lands on the new one
            // modulo the wrap period. With mask 32, before 126, old motion 2 and now 0, both sides
            // wrap to 0, so the motion stays 2 although the raw difference is -126.
            const bool consistent =
                wraps && wrapCoordinate(old[i] + before[i], mask) == wrapCoordinate(now[i], mask);
            delta[i] = consistent || std::fabs(u[i]) >= 2.0f * float(mask) ? old[i] : u[i];
        }
        // Uses the carried motion, which is why `old` was copied out before e.delta is
        // overwritten.
        e.base = now - old;
        e.delta = delta;
        e.matched = true;
        curMap.prevTilesUsed[p] = true;
        // Judged by the raw window difference, so a tile that did not move leaves the flag as it
        // was even if it carries a motion.
        tilesChanged |= u.x != 0.0f || u.y != 0.0f || u.z != 0.0f || u.w != 0.0f;
    }

    for (const IndexPair &pair : s.lookAtPairs) {
        const uint32_t c = pair.first, p = pair.second;
        if (c >= curMap.lookAts.size() || p >= curMap.prevLookAtsUsed.size() || c >= dc.lookAts.size() ||
            p >= dp.lookAts.size()) {
            continue;
        }
        if (curMap.lookAts[c].matched || curMap.prevLookAtsUsed[p]) continue;
        GameFrameMap::LookAtMap &e = curMap.lookAts[c];
        const float3 dx = dc.lookAts[c].x - dp.lookAts[p].x;
        const float3 dy = dc.lookAts[c].y - dp.lookAts[p].y;
        // Look-ats have no motion history: the delta is simply current minus previous for each
        // axis, with w held at 0.
        e.deltaX = float4{dx.x, dx.y, dx.z, 0.0f};
        e.deltaY = float4{dy.x, dy.y, dy.z, 0.0f};
        e.matched = true;
        curMap.prevLookAtsUsed[p] = true;
        lookAtsChanged = true;
    }
}

} // namespace Lumir
