// The developer debugger's per-frame settings as the draw path reads them.
// Workloads and presents carry copies taken when they are closed, so the
// render thread never reads the inspector while the user changes it.
#pragma once

#include <cstdint>

#include "lumir/lumir_common.h"
#include "lumir/lumir_draw_call.h"

namespace Lumir {

struct Workload;

struct DebuggerRenderer {
    bool framebufferDepth = false;   // show the viewed pair's depth image, not its colour
    int32_t framebufferIndex = -1;   // "View Framebuffer": -1 draws every pair
    int32_t drawCallIndex = -1;      // "View Draw Call": -1 draws every call
    uint32_t framebufferAddress = 0; // RDRAM address of the chosen framebuffer
    // "Interpolation Weight": the weight a repeated workload is drawn at,
    // 0 (previous game frame) to 1 (current).
    float interpolationWeight = 1.0f;
};

// The debugger's free camera. While enabled, the perspective projections of
// scene `sceneIndex` are drawn with these matrices instead of the game's.
// Row vectors: the rows of `invViewMatrix` are the camera's right, up and
// backward axes and its position in world space. The two view matrices are
// always each other's inverse; both start as the identity.
struct DebuggerCamera {
    bool enabled = false;
    uint32_t sceneIndex = 0;
    float4x4 viewMatrix = float4x4::identity();
    float4x4 invViewMatrix = float4x4::identity();
    float4x4 projMatrix{};
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;
};

// A draw call's place in a workload: pair, projection in the pair, call in
// the projection.
struct CallIndices {
    uint32_t framebufferPairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t drawCallIndex = 0;
    bool operator==(const CallIndices &) const = default;
};

// The debugger's tints, RGBA 8 bits each; the two bases are added to a
// colour drawn from the group's seed.
inline const uint32_t MatrixGroupIgnoredColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.25f, 0.5f});
inline constexpr float4 MatrixGroupAutoColorBase{0.0f, 0.0f, 0.25f, 0.5f};
inline constexpr float4 MatrixGroupAssignedColorBase{0.25f, 0.0f, 0.0f, 0.5f};
inline const uint32_t NativeSamplerNoneColor = ColorConverter::RGBA32::toRGBA({0.75f, 0.25f, 0.25f, 0.5f});
inline const uint32_t NativeSamplerAnyColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.75f, 0.5f});
inline const uint32_t NativeSamplerAllColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.75f, 0.25f, 0.5f});
inline const uint32_t NativeSamplerIgnoredColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.25f, 0.5f});
inline const uint32_t HoverHighlightColor = ColorConverter::RGBA32::toRGBA({1.0f, 0.0f, 1.0f, 0.5f});

struct DebuggerFrameStats {
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t framebufferPairs = 0;
    uint32_t rdramSyncs = 0; // pairs that end in an RDRAM synchronisation
};

// Keeps the render limits inside the workload: "View Framebuffer" at most
// the last pair (-1 without pairs), "View Draw Call" at most the call count
// (which, like -1, draws everything).
void clampDebuggerLimits(DebuggerRenderer &renderer, uint32_t pairCount, uint32_t drawCallCount);

// The debugger's per-frame pass over `workload`: counts its calls,
// triangles, pairs and synchronisations, follows the viewed pair's image
// address into `renderer.framebufferAddress`, and sets every call's tint
// but `hoveredCall`'s: by native-sampler use when `viewNativeSamplers` (it
// wins), else by transform group for perspective and orthographic
// projections when `viewTransformGroups`, else none.
DebuggerFrameStats tintWorkload(Workload &workload, DebuggerRenderer &renderer, bool viewTransformGroups,
                                bool viewNativeSamplers, const CallIndices &hoveredCall);

// What the overlay reports of the mouse and keys in a frame. Only the
// left-hand modifiers steer; the right-hand ones pan.
struct CameraMouse {
    bool overOverlay = false; // the pointer is over an overlay window
    bool middleDown = false;
    bool leftCtrl = false;
    bool leftAlt = false;
};

// Steers the free camera with the middle mouse button: drag pans, Left Ctrl
// dollies, Left Alt turns. A change that would leave the view singular (or
// not finite) keeps the previous matrices, so no NaN reaches the GPU.
class CameraController {
public:
    int2 prevCursorPos{};

    // Once per overlay frame while the camera is enabled. The drag is a
    // fraction of the display; nothing is steered while a display dimension
    // is 0. The cursor position is always remembered, so a drag never jumps
    // by motion made while the button was up or over a window.
    void moveCursor(DebuggerCamera &camera, int2 cursorPos, int2 displaySize, const CameraMouse &mouse);

    // Direct controls; they do not look at `enabled`.
    static void movePerspective(DebuggerCamera &camera, float3 offset); // camera-space offset
    static void rotatePerspective(DebuggerCamera &camera, float yaw, float pitch); // radians
    static void lookAtPerspective(DebuggerCamera &camera, float3 eye, float3 target);
};

// Seeds the camera from projection `projectionIndex` of framebuffer pair
// `framebufferPairIndex` of `workload`: its view and projection, with the
// near and far planes and field of view read from the projection; enables
// it for scene 0. Indices outside the workload leave the camera untouched.
void enableFreeCamera(DebuggerCamera &camera, const Workload &workload, uint32_t framebufferPairIndex,
                      uint32_t projectionIndex);
// What turning the camera on from the debugger does: every pair's first
// perspective projection seeds the camera in turn (the last such pair
// decides), then the camera is enabled whether or not anything seeded it.
void switchOnFreeCamera(DebuggerCamera &camera, const Workload &workload);

} // namespace Lumir
