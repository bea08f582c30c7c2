// Shared by the raster programs: the raster interface's records and the five
// render-parameter words of the draw.
//
// The specialised forms read the words as specialisation constants (ids
// 0-4), the ubershader form (DYNAMIC) from DynamicRenderParams at the
// instance named by the draw's render indices. The constants are copied into
// locals before use so that they reach ordinary instructions, which the
// respecialiser folds (it does not fold constant expressions).

// A draw covers one call, or (verticesPerCall above 0) a run of calls with
// consecutive render indices, each drawing verticesPerCall vertices in order
// from firstVertex; the vertex program finds its call from its vertex index
// and hands it to the pixel program.
// Flags bit 0: the draw's vertices are the rasteriser's own (raw triangles),
// whose shade steps straight across the screen; only the texture
// coordinates follow the vertices' w.
layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint firstVertex;
    uint verticesPerCall;
    uint flags;
} cb;
const uint RASTER_LINEAR_SHADE = 1u;

// Records as 32-bit words: RDPParams 32 words, RDPTile 16, GPUTile 13,
// RenderIndices 9, RenderParams 5 per element.
layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParams { uint instanceRDPParams[]; };
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices { uint instanceRenderIndices[]; };
#ifdef DYNAMIC
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParams { uint dynamicRenderParams[]; };
#else
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif

layout(set = 3, binding = 0, std140) uniform FramebufferParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} FbParams;

struct RenderParams {
    uint ccL, ccH, omL, omH, flags;
};

// RenderIndices members (word offsets): then the screen scale and offset
// of the call's positions (x, y each).
const uint RI_INSTANCE = 0u, RI_FACE_START = 1u, RI_TILE_INDEX = 2u, RI_TILE_COUNT = 3u, RI_HIGHLIGHT = 4u,
           RI_SCREEN_SCALE = 5u, RI_SCREEN_OFFSET = 7u;

// The render index of the call being drawn: set first thing by main.
uint drawRenderIndex = 0u;

uint renderIndexWord(uint member) { return instanceRenderIndices[9u * drawRenderIndex + member]; }
float renderIndexFloat(uint member) { return uintBitsToFloat(renderIndexWord(member)); }

RenderParams getRenderParams() {
    RenderParams rp;
#ifdef DYNAMIC
    const uint at = 5u * renderIndexWord(RI_INSTANCE);
    rp.ccL = dynamicRenderParams[at];
    rp.ccH = dynamicRenderParams[at + 1u];
    rp.omL = dynamicRenderParams[at + 2u];
    rp.omH = dynamicRenderParams[at + 3u];
    rp.flags = dynamicRenderParams[at + 4u];
#else
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.flags = rpFlagsValue;
#endif
    return rp;
}

// RDPParams of the draw's instance: word offsets of the members.
const uint RDP_PRIM_COLOR = 0u, RDP_PRIM_LOD_FRAC = 4u, RDP_PRIM_LOD_MIN = 5u, RDP_PRIM_DEPTH = 6u,
           RDP_ENV_COLOR = 8u, RDP_FOG_COLOR = 12u, RDP_BLEND_COLOR = 16u, RDP_KEY_CENTER = 20u,
           RDP_KEY_SCALE = 23u, RDP_CONVERT_K = 26u;

float rdpFloat(uint member) {
    return uintBitsToFloat(instanceRDPParams[32u * renderIndexWord(RI_INSTANCE) + member]);
}
vec4 rdpVec4(uint member) {
    return vec4(rdpFloat(member), rdpFloat(member + 1u), rdpFloat(member + 2u), rdpFloat(member + 3u));
}

// Cycle types (omH bits 20-21).
const uint CYCLE_ONE = 0u, CYCLE_TWO = 1u, CYCLE_COPY = 2u, CYCLE_FILL = 3u;
uint cycleType(RenderParams rp) { return (rp.omH >> 20u) & 3u; }
