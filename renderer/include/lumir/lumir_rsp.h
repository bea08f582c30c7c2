// The renderer's model of the console's geometry processor (RSP): what its
// microcode keeps in data memory (segments, matrix stacks, viewport, lights,
// look-at, fog, texture scale, geometry and other mode) plus what the
// renderer needs to turn that into draw data: the loaded-vertex slots, the
// change flags that decide when new transform and projection records are
// written, and the extended-command state. Graphics thread only; the record
// is fixed-size and allocates nothing.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

#include "lumir/lumir_common.h"
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_interop.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

struct State;
struct RSPDiagnostics;

struct RSP {
    static constexpr int32_t ModelViewStackDepth = 32;
    static constexpr int32_t StackDepth = 16; // projection, viewport, geometry and other mode
    static constexpr uint32_t VertexSlotCount = 256;
    static constexpr uint32_t LightRecordCount = 8;
    static constexpr uint32_t TransformGroupDepth = 256;
    static constexpr uint16_t NoOrigin = 0x800;

    struct OtherModeWords {
        uint32_t low = 0;
        uint32_t high = 0;
    };

    // Owner and translation.
    State *state = nullptr;
    uint32_t segments[16] = {};
    bool nonNearClipping = false;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t mtxProjectionFlag = 0;
    uint32_t mtxLoadFlag = 0;
    uint32_t mtxPushFlag = 0;
    uint32_t shadingSmoothMask = 0;

    // Matrices.
    float4x4 modelViewStack[ModelViewStackDepth] = {};
    uint32_t modelViewSegmentedAddresses[ModelViewStackDepth] = {};
    uint32_t modelViewPhysicalAddresses[ModelViewStackDepth] = {};
    int32_t modelViewStackSize = 1;
    float4x4 projectionViewStack[StackDepth] = {};
    float4x4 projectionProjStack[StackDepth] = {};
    float4x4 projectionStack[StackDepth] = {};
    float4x4 inverseProjectionStack[StackDepth] = {};
    uint32_t projectionSegmentedAddresses[StackDepth] = {};
    uint32_t projectionPhysicalAddresses[StackDepth] = {};
    int32_t projectionStackSize = 1;
    float4x4 modelViewProj{};
    bool modelViewProjChanged = false;
    bool modelViewProjInserted = false;
    bool projectionChanged = false;
    bool inverseProjectionValid = false;
    bool cameraMode = false;
    bool screenSpace = false;
    float4x4 cameraSavedView{};
    float4x4 cameraSavedProj{};
    float4x4 cameraSavedProjection{};
    float4x4 screenSavedView{};
    float4x4 screenSavedProj{};
    float4x4 screenSavedProjection{};
    float4x4 forcedWorld{};
    float4x4 forcedProjection{};
    bool forcedActive = false;
    uint32_t forcedKey = 0;
    float4x4 extViewFloat{};
    float4x4 extProjFloat{};
    float4x4 extViewProj{};
    float3x3 extViewProj3x3{};
    float4x4 extViewInverse{};
    float4x4 extProjInverse{};
    float4x4 extViewProjInverse{};

    // Stamps copied into every loaded vertex.
    uint16_t currentProjectionIndex = 0;
    uint16_t currentTransformIndex = 0;
    uint16_t currentFogIndex = 0;
    uint16_t currentLightIndex = 0;
    uint16_t currentLookAtWord = 0;
    uint8_t currentLightCount = 0;
    int32_t pairProjectionIndex = -1;

    // Viewport (pixels, the layout of interop::RSPViewport).
    interop::RSPViewport viewportStack[StackDepth] = {};
    int32_t viewportStackSize = 1;
    uint16_t viewportOrigins[StackDepth] = {};
    uint16_t viewportAlignOrigin = NoOrigin;
    int16_t viewportAlignOffsetX = 0;
    int16_t viewportAlignOffsetY = 0;
    bool viewportChanged = false;
    int16_t clipRatios[4] = {1, 1, -1, -1};

    // Vertices.
    uint8_t rawVertices[VertexSlotCount][16] = {};
    uint32_t vertexSlots[VertexSlotCount] = {};
    std::bitset<VertexSlotCount> vertexSlotUsed;
    uint8_t vertexTestMode = 0; // 0 none, 1 testing, 2 ending
    uint32_t vertexTestIndex = 0;
    uint32_t vertexSegmentAddress[2] = {}; // 0: float positions, 1: float position deltas
    uint32_t vertexSegmentBase[2] = {};
    bool vertexSegmentEnabled[2] = {};
    uint32_t pdVertexColorBase = 0;

    // Lighting, look-at, fog, texture.
    uint8_t lights[LightRecordCount][16] = {}; // guest words, index 0 first
    uint32_t lightCount = 0;
    bool lightsChanged = false;
    bool lookAtChanged = true;
    bool fogChanged = true;
    uint32_t lightRecordIndex = 0;
    uint32_t lightRecordCount = 0;
    uint32_t fogRecordIndex = 0;
    uint32_t lookAtRecordIndex = 0;
    interop::float3 lookAtX{};
    interop::float3 lookAtY{};
    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0; // the command's level field + 1
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0; // 0.16
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    // The 2D-object microcode's memory: the last object texture record (as
    // guest words), its four load-status words and its marker byte.
    uint8_t objRecord[256] = {};
    uint32_t objStatus[4] = {};
    uint8_t objMarker = 0;

    // Modes.
    uint32_t geometryModeStack[StackDepth] = {};
    int32_t geometryModeStackSize = 1;
    OtherModeWords otherModeStack[StackDepth] = {};
    int32_t otherModeStackSize = 1;
    bool forceBranchFlag = false;
    uint32_t triangleTraceCount = 0; // "QRV_TRACE" triangle counter

    // Switches read when the RSP is built (one renderer state per process):
    // "QRV_HFR_HOOKLESS" gives forced matrices camera-independent records;
    // the logs' state exists only while a log switch is set.
    bool hooklessSwitch = false;
    std::unique_ptr<RSPDiagnostics> diagnostics;

    // Transform groups of the extended commands.
    TransformGroup modelViewGroups[TransformGroupDepth] = {};
    uint32_t modelViewGroupCount = 1;
    bool modelViewGroupsChanged = false;
    uint32_t modelViewGroupRecordIndex = 0;
    TransformGroup projectionGroups[TransformGroupDepth] = {};
    uint32_t projectionGroupCount = 1;
    bool projectionGroupsChanged = false;
    uint32_t projectionGroupRecordIndex = 0;

    explicit RSP(State *state);
    ~RSP();
    RSP(const RSP &) = delete;
    RSP &operator=(const RSP &) = delete;
    // Opens a display-list task.
    void reset();
    // Restores the extended-command defaults; closes every display list.
    void clearExtended();
    // Binds a command table: caches its flags and abstract constants.
    void setGBI(const GBI *gbi);

    // Segment base + offset; with extended addressing an address with bit 31
    // set is used as is. No masking.
    uint32_t fromSegmented(uint32_t address) const;
    // As fromSegmented, then masked to the 8-byte aligned 16 MiB range (or
    // to 31 bits for an extended address).
    uint32_t fromSegmentedMasked(uint32_t address) const { return maskTranslated(fromSegmented(address), 0xFFFFF8); }
    // 4-byte aligned form for the 12-byte vertices of one family.
    uint32_t fromSegmentedMaskedPD(uint32_t address) const { return maskTranslated(fromSegmented(address), 0xFFFFFC); }
    void setSegment(uint32_t index, uint32_t value) { segments[index & 0xF] = value; }

    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keep, uint32_t set);
    void pushGeometryMode();
    void popGeometryMode();
    uint32_t geometryMode() const { return geometryModeStack[geometryModeStackSize - 1]; }

    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();

    void setObjRenderMode(uint32_t mode);
    void setTexture(uint8_t tile, uint8_t levels, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setFog(int16_t multiplier, int16_t offset);
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t index, uint32_t address);
    void setLookAtVectors(interop::float3 x, interop::float3 y);
    void setClipRatioEdge(uint32_t index, int16_t value);
    void setClipRatioAll(int16_t ratio);
    void setViewport(uint32_t address);
    void setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();

    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setNoN(bool flag);
    void forceBranch(bool flag) { forceBranchFlag = flag; }
    void setVertexColorPD(uint32_t address);
    // Slots other than 0 and 1 are ignored.
    void setVertexSegmentV1(bool enabled, uint32_t index, uint32_t address, uint32_t base);

    // Matrices and projections (lumir_rsp_matrix.cpp). `parameters` holds the
    // bound family's projection, load and push bits; their absence means
    // model-view, multiply and no push.
    void matrix(uint32_t address, uint32_t parameters);  // console 15.16 matrix
    void matrixFloat(uint32_t address, uint32_t parameters); // sixteen host floats
    void matrixCommon(const float4x4 &m, uint32_t address, uint32_t parameters);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    // Patches one 32-bit word of the microcode's matrix memory: `where` is its
    // byte offset from the model-view-projection matrix (the projection lies
    // 64 bytes and the model-view 128 bytes before it).
    void insertMatrix(uint32_t where, uint32_t value);
    void specialComputeModelViewProj();
    void setModelViewProjChanged(bool changed) { modelViewProjChanged = changed; }
    void setPerspNorm(uint32_t) {} // the renderer divides in floats
    void setProjectionMatrixFloat(uint32_t address);
    void setViewMatrixFloat(uint32_t address);
    // Sets the top group of the model-view or projection group stack, or,
    // with `byAddress` and `edit`, edits the editable groups of the records
    // made from the matrix at guest address `group.id` (segmented).
    void matrixId(const TransformGroup &group, bool push, bool projection, bool byAddress, bool edit);
    void popMatrixId(uint32_t count, bool projection);
    // Appends a projection record when one is due and opens a projection of
    // that type in the current framebuffer pair.
    void addCurrentProjection(Projection::Type type);
    // Orthographic unless the top projection is perspective.
    Projection::Type projectionType() const;

    // The port's camera extensions (lumir_rsp_camera.cpp).
    // True when the float matrix command was consumed by the camera path.
    bool setQrvCameraMatrix(uint32_t address, bool isView);
    // Loads the model-view-projection matrix directly.
    void forceMatrix(uint32_t address);

    // Vertices (lumir_rsp_vertex.cpp). Loads that do not fit the 256 slots,
    // or read outside guest memory, are ignored whole.
    void setVertex(uint32_t address, uint32_t count, uint32_t first);   // 16-byte vertices
    void setVertexPD(uint32_t address, uint32_t count, uint32_t first); // 12-byte vertices
    void setVertexEXV1(uint32_t address, uint32_t count, uint32_t first); // 24-byte vertices
    // `where` is the byte offset in the vertex record: 16 colour, 20 texture
    // coordinates, 24 screen x and y, 28 screen z.
    void modifyVertex(uint32_t slot, uint32_t where, uint32_t value);

    // Triangles and branches (lumir_rsp_triangle.cpp). `raw` indices are
    // global vertex indices instead of slots.
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool raw = false);
    void vertexTestZ(uint32_t slot);
    void endVertexTestZ();
    // Conditional branches: when taken the cursor is set one command before
    // the target.
    void branchZ(uint32_t address, uint32_t slot, uint32_t zValue, DisplayList **cursor);
    void branchW(uint32_t address, uint32_t slot, uint32_t wValue, DisplayList **cursor);

    // Number of vertices in the current workload.
    uint32_t vertexCount() const;

private:
    uint32_t maskTranslated(uint32_t translated, uint32_t mask) const;
    void markGeometryMode();
    // The start of every vertex load: a transform record when the matrix
    // changed, a projection record when one is due. `path` tells the vertex
    // formats apart for the world-matrix log.
    void writeTransformRecord(uint32_t path);
    // False (and the frame's limit reported) when the next vertex load
    // (`forVertices`) or draw would write a model-view or projection record
    // the frame has no room for.
    bool roomForRecords(bool forVertices);
    // The records of a load of `count` vertices of `stride` bytes at guest
    // offset `address` into slots from `first`, and in `segments` the host
    // floats that replace their positions (0) and deltas (1), null where a
    // segment is off. Null when the load does not fit the slots or reads
    // outside guest memory: it is then ignored whole.
    const uint8_t *vertexLoadSource(uint32_t address, uint32_t count, uint32_t first, uint32_t stride,
                                    const uint8_t *(&segments)[2]);
    // The common loader of the three vertex formats, for slots [first, end)
    // whose raw records are in place.
    template <bool appendZeroDeltas, uint32_t stride>
    void setVertexCommon(uint32_t first, uint32_t end, const uint8_t *const *segments);
    // Read a console matrix at a guest offset, or sixteen host floats at a
    // segmented address; false (and the command's fault reported) outside
    // guest memory.
    bool readFixedMatrix(uint32_t physical, float4x4 &m, const char *command);
    bool readFloatMatrix(uint32_t address, float4x4 &m, const char *command);
    void branchTo(uint32_t address, DisplayList **cursor);
};

// Reads a float matrix at `address` into `matrix` and its inverse into
// `inverse`, then rebuilds the extended view-projection; used for the
// extended view and projection slots.
void setExtendedMatrixFloat(RSP &rsp, uint32_t address, float4x4 &matrix, float4x4 &inverse);

// Forced matrices seen in camera mode outside screen space, and those of
// them that got a camera-independent world matrix. Read by the present
// thread's interpolation trace.
extern std::atomic<uint32_t> qrvHfrForced;
extern std::atomic<uint32_t> qrvHfrPure;

} // namespace Lumir
