// One frame's worth of renderer input: the CPU-side draw arrays filled while
// the display lists are decoded, the ranges still to be sent to the GPU, the
// GPU copies of the arrays, the buffers the GPU vertex passes write, and the
// framebuffer pairs. Workloads are reused ring slots: every reset keeps list
// capacities and GPU buffers, so after the first frames decoding allocates
// nothing and `uploadDrawData` sends only what was appended since the last
// `nextDrawDataRanges`.
//
// Every operation runs on the thread that owns the workload at the time: the
// frame state's thread while the list is decoded and closed, the render
// thread afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <memory>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_common.h"
#include "lumir/lumir_debugger.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_framebuffer_pair.h"
#include "lumir/lumir_interop.h"

namespace Lumir {

// Interpolation switches of a group of transforms: 0 off, 1 on, 2 automatic.
struct TransformGroup {
    static constexpr uint32_t AutomaticId = 0xFFFFFFFFu; // paired by position
    uint32_t id = AutomaticId;                            // 0: no id
    uint8_t decompose = 1;
    uint8_t position = 2;
    uint8_t rotation = 2;
    uint8_t scale = 2;
    uint8_t skew = 2;
    uint8_t perspective = 2;
    uint8_t vertex = 0;
    uint8_t texcoord = 0;
    uint8_t tile = 2;
    uint8_t lookAt = 2;
    uint8_t ordering = 1;
    uint8_t aspect = 0;
    uint8_t editable = 0;
    uint8_t padding[3] = {}; // uploaded as bytes: keep them defined
};
static_assert(sizeof(TransformGroup) == 20);

// One recorded texture-memory load.
struct LoadOperation {
    enum Type : uint32_t { Tile = 0, Block = 1, TLUT = 2 };
    uint32_t type = Tile;
    LoadTile tile;
    uint16_t tilePadding = 0;
    LoadTexture texture;
    uint8_t tileIndex = 0;
    uint8_t padding = 0;
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0; // for a block: uls, ult, lrs, dxt
    uint16_t tail = 0;
};
static_assert(sizeof(LoadOperation) == 48);

// Guest address -> record index, duplicates kept, in a flat list: appending
// allocates nothing once the list has grown. The first lookup after a change
// sorts the entries in place (the order among equal addresses is free).
class AddressMultimap {
public:
    struct Entry {
        uint32_t address = 0;
        uint32_t index = 0;
    };

    void insert(uint32_t address, uint32_t index) {
        entries.push_back(Entry{address, index});
        sorted = entries.size() < 2 || (sorted && entries[entries.size() - 2].address <= address);
    }
    void clear() {
        entries.clear();
        sorted = true;
    }
    size_t size() const { return entries.size(); }
    // Calls fn(index) for every entry of `address`.
    template <typename F> void forEach(uint32_t address, F &&fn) {
        for (const Entry *e = lowerBound(address); e != entries.data() + entries.size() && e->address == address; e++) {
            fn(e->index);
        }
    }
    size_t count(uint32_t address) {
        size_t n = 0;
        forEach(address, [&](uint32_t) { n++; });
        return n;
    }

private:
    const Entry *lowerBound(uint32_t address);

    std::vector<Entry> entries;
    bool sorted = true;
};

// Key -> value with equal keys kept in insertion order, in a flat list:
// inserting allocates nothing once the list has grown (a node-based multimap
// would allocate per entry every frame). Lookups and iteration see the
// entries in key order; the first one after a change sorts them in place.
template <typename K, typename V> class OrderedMultimap {
public:
    struct Entry {
        K first{};
        V second{};
        uint32_t order = 0; // insertion position among all entries
    };
    using const_iterator = const Entry *;

    void insert(const std::pair<K, V> &entry) {
        entries.push_back(Entry{entry.first, entry.second, uint32_t(entries.size())});
        sorted = entries.size() < 2 || (sorted && !(entry.first < entries[entries.size() - 2].first));
    }
    void clear() {
        entries.clear();
        sorted = true;
    }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    const_iterator begin() const {
        sortIfNeeded();
        return entries.data();
    }
    const_iterator end() const {
        sortIfNeeded();
        return entries.data() + entries.size();
    }
    std::pair<const_iterator, const_iterator> equal_range(const K &key) const {
        const_iterator first = std::lower_bound(begin(), end(), key, [](const Entry &e, const K &k) { return e.first < k; });
        const_iterator last = std::upper_bound(first, end(), key, [](const K &k, const Entry &e) { return k < e.first; });
        return {first, last};
    }

private:
    void sortIfNeeded() const {
        if (sorted) return;
        // Introsort on (key, insertion position): stable without the
        // temporary buffer a stable sort would allocate.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.first < b.first || (!(b.first < a.first) && a.order < b.order);
        });
        sorted = true;
    }

    mutable std::vector<Entry> entries;
    mutable bool sorted = true;
};

struct DrawData {
    std::vector<float> posFloats;
    std::vector<float> velFloats;
    std::vector<float> tcFloats;
    std::vector<float> tcVelFloats;
    std::vector<uint8_t> colBytes;
    std::vector<uint16_t> vertexViewportIndices;
    std::vector<uint16_t> worldIndices; // its size is the vertex count
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;
    std::vector<uint32_t> modifyWords; // (key, value) pairs
    std::vector<float> projectionScaleX;
    std::vector<uint32_t> modifyWordsAspect;
    bool modifyWordsAspectChanged = false;
    std::vector<float4> clipPositions;   // per vertex: position x model-view-projection
    std::vector<float3> screenPositions; // per vertex: x, y in pixels, z in depth units
    std::vector<interop::RDPParams> rdpParams;
    std::vector<interop::ExtraParams> extraParams;
    std::vector<interop::RenderParams> renderParams;
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    std::vector<float4x4> modViewTransforms;
    std::vector<float4x4> modProjTransforms;
    std::vector<float4x4> modViewProjTransforms;
    std::vector<float4x4> prevViewTransforms;
    std::vector<float4x4> prevProjTransforms;
    std::vector<float4x4> prevViewProjTransforms;
    std::vector<float4x4> worldTransforms;
    std::vector<float4x4> prevWorldTransforms;
    std::vector<float4x4> invTWorldTransforms;
    std::vector<float4x4> lerpWorldTransforms;
    std::vector<float4x4> localTransforms;
    std::vector<float4x4> baseTransforms;
    std::vector<uint8_t> localTransformValid;
    std::vector<interop::RDPTile> rdpTiles;
    std::vector<interop::RDPTile> lerpRdpTiles;
    std::vector<interop::GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;
    std::vector<interop::RSPViewport> viewports;
    std::vector<int16_t> viewportClipRatios; // 4 per viewport
    std::vector<uint16_t> viewportOrigins;
    std::vector<interop::RSPFog> fogs;
    std::vector<interop::RSPLight> lights;
    std::vector<interop::RSPLookAt> lookAts;
    std::vector<interop::RSPLookAt> lerpLookAts;
    std::vector<LoadOperation> loadOperations;
    std::vector<float> triPosFloats;   // 4 per raw-triangle vertex
    std::vector<float> triTcFloats;
    std::vector<float> triColorFloats;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> transformGroupIndices;    // per transform record
    std::vector<uint32_t> transformAddresses;       // per transform: segmented model-view address
    std::vector<uint32_t> transformAddressKeys;     // per transform: physical address or forced key
    std::vector<uint32_t> transformFirstVertices;   // per transform: its first vertex
    std::vector<uint32_t> projectionGroupIndices;   // per projection record
    // Transform records by the model-view address key, projection records by
    // the projection's physical address.
    AddressMultimap addressMap;
};

// GPU copies of the draw arrays, one pair per array, in this order. Pairs
// the draw-data upload does not fill belong to the named owners (processors,
// the full sync, the framebuffer renderer).
struct DrawBuffers {
    BufferPair posBuffer;
    BufferPair velBuffer;
    BufferPair tcBuffer;
    BufferPair tcVelBuffer;
    BufferPair colBuffer;
    BufferPair vertexViewportIndicesBuffer;
    BufferPair worldIndicesBuffer;
    BufferPair fogIndicesBuffer;
    BufferPair lightIndicesBuffer;
    BufferPair lightCountsBuffer;
    BufferPair lookAtIndicesBuffer;
    BufferPair faceIndicesBuffer;
    BufferPair modifyWordsBuffer;
    BufferPair modifyWordsAspectBuffer;  // projection processor
    BufferPair rdpParamsBuffer;
    BufferPair extraParamsBuffer;        // reserved: no upload fills it
    BufferPair renderParamsBuffer;
    BufferPair rdpTilesBuffer;
    BufferPair gpuTilesBuffer;           // per displayed frame
    BufferPair viewportsBuffer;
    BufferPair fogsBuffer;
    BufferPair lightsBuffer;
    BufferPair lookAtsBuffer;
    BufferPair worldTransformsBuffer;    // full sync, then the transform processor
    BufferPair viewProjTransformsBuffer; // full sync, then the projection processor
    BufferPair prevWorldTransformsBuffer;
    BufferPair invTWorldTransformsBuffer;
    BufferPair triPosBuffer;
    BufferPair triTcBuffer;
    BufferPair triColorBuffer;
};

// A buffer the GPU writes, grown on demand and never shrunk.
struct ComputedBuffer {
    std::unique_ptr<orvane::RenderBuffer> buffer;
    uint64_t allocatedSize = 0; // bytes of `buffer`; only ever the size of a buffer that exists
    uint64_t fillCounter = 0;   // bytes already produced by the pass that writes it
};

// The vertex passes' outputs. With n vertices (worldIndices entries) and t
// test-Z indices: screen positions 16n, texture coordinates 8n, colours 16n
// (RSP pass); world positions, normals and velocities 16n each (world pass);
// tested face indices 4t (vertex-test-Z pass).
struct OutputBuffers {
    static constexpr uint32_t Count = 7;
    ComputedBuffer screenPosBuffer;
    ComputedBuffer screenTcBuffer;
    ComputedBuffer screenColBuffer;
    ComputedBuffer worldPosBuffer;
    ComputedBuffer worldNormBuffer;
    ComputedBuffer worldVelBuffer;
    ComputedBuffer testZIndexBuffer;

    // The seven in the order above.
    ComputedBuffer &at(uint32_t index);
    const ComputedBuffer &at(uint32_t index) const { return const_cast<OutputBuffers *>(this)->at(index); }
};

// The growth step of one output buffer: when `buffer` is smaller than
// `neededBytes`, a default-heap buffer of ceil(1.5 x needed / 256) x 256
// bytes with `flags` | storage | unordered access replaces it and its fill
// counter is zeroed. A creation that fails keeps the old buffer and size and
// prints why; false then, true otherwise.
bool updateOutputBuffer(RenderWorker *worker, ComputedBuffer &buffer, uint64_t neededBytes,
                        orvane::RenderBufferFlags flags);

// A sprite command whose draws landed in the workload: the pair, projection
// and call index of its first draw call, how many calls it drew, and its
// command word.
struct SpriteCommand {
    int32_t pairIndex = 0;
    int32_t projectionIndex = 0;
    int32_t callIndex = 0;
    int32_t drawCount = 0;
    uint64_t command = 0;
};

struct Workload {
    // Draw buffers filled from a range by `uploadDrawData`.
    static constexpr uint32_t DrawUploadCount = 23;

    // Per uploaded list, the element range the next upload sends, in the
    // order of DrawRange.
    enum DrawRange : uint32_t {
        PosFloats, VelFloats, TcFloats, TcVelFloats, ColBytes, VertexViewportIndices, WorldIndices,
        FogIndices, LightIndices, LightCounts, LookAtIndices, FaceIndices, ModifyWords, RdpParams,
        ExtraParams, RenderParams, ViewProjTransforms, WorldTransforms, RdpTiles, GpuTiles, CallTiles,
        Viewports, Fogs, Lights, LookAts, LoadOperations, TriPosFloats, TriTcFloats, TriColorFloats,
        DrawRangeCount
    };
    struct Range {
        uint64_t first = 0;
        uint64_t end = 0;
    };

    uint64_t submissionFrame = 0;
    DrawData drawData;
    Range drawRanges[DrawRangeCount];
    DrawBuffers drawBuffers;
    OutputBuffers outputBuffers;
    std::vector<FramebufferPair> fbPairs;
    std::vector<CommandWarning> commandWarnings;
    std::vector<SpriteCommand> spriteCommands;
    std::vector<interop::PointLight> pointLights;
    uint32_t fbPairCount = 0;          // pairs started
    uint32_t fbPairSubmittedCount = 0; // pairs closed
    uint32_t drawCallCount = 0;
    // Triangles the frame's draws have claimed, and the per-frame limits it
    // reported (State::roomForTriangles and its siblings).
    uint32_t triangleCount = 0;
    uint32_t tileCopyCount = 0;
    uint8_t limitsReported = 0;
    // Load operations already counted into a draw call's load range.
    uint32_t loadOperationsCounted = 0;
    uint32_t gameRate = 0;
    // Decoded RAM changes of framebuffers and RDRAM snapshots taken while
    // the workload was filled; kept copies take neither.
    FramebufferChangePool fbChangePool;
    FramebufferStorage fbStorage;
    uint2 viFbSize{};
    DebuggerRenderer debuggerRenderer;
    DebuggerCamera debuggerCamera;
    // Game-frame matching: world-transform indices by transform id (equal
    // ids in insertion order) and the transforms without an id.
    OrderedMultimap<uint32_t, uint32_t> transformIdMap;
    std::vector<uint32_t> transformsWithoutId;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint64_t runSerial = 0;
    bool repeat = false;
    uint32_t testZIndexCount = 0;
    float ditherNoiseStrength = 1.0f;
    float2 texcoordWrapPoint{};

    Workload() { reset(); }
    Workload(const Workload &) = delete;
    Workload &operator=(const Workload &) = delete;

    void begin(uint64_t frame) {
        reset();
        submissionFrame = frame;
    }
    void reset();
    void resetDrawData();
    void resetDrawDataRanges();
    void updateDrawDataRanges();
    void nextDrawDataRanges();
    // Submits the 23 ranged uploads of the draw buffers on `uploader`, in
    // DrawBuffers order; the caller waits and records them.
    void uploadDrawData(RenderWorker *worker, BufferUploader *uploader);
    // Grows the seven output buffers to this workload's vertex and test-Z
    // index counts.
    void updateOutputBuffers(RenderWorker *worker);
    void resetRSPOutputBuffers();
    void resetWorldOutputBuffers();
    // Copies what a kept copy of `source` needs to be matched against later
    // game frames (draw data, pairs, counters, ids, settings, the matching
    // maps) and clears `repeat`. GPU buffers are not copied.
    void copyForKeeping(const Workload &source);
    // Opens the pair the following draws go to; false when the last pair was
    // empty and is reused (and open again if it had been closed).
    bool addFramebufferPair(uint32_t colorAddress, uint8_t format, uint8_t pixelSize, uint16_t width,
                            uint32_t depthAddress);
    uint32_t currentFramebufferPairIndex() const { return fbPairCount > 0 ? fbPairCount - 1 : 0; }
};

} // namespace Lumir
