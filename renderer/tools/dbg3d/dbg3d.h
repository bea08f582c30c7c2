// 3D debug lines: world-space lines, circles, spheres and a translation
// gizmo that developer tools record while they build a frame.
//
// A tool reads the 3D view it draws over from the context's AppData (cursor
// ray, view origin and direction, viewport, projection scale, the left mouse
// button) and records primitives. Nothing is drawn here: a host that shows
// the 3D view reads primitives() after endFrame and draws them; until a host
// supplies AppData, sizes come out 0 and the gizmo does nothing.
//
// One context is current for the process; it is used from one thread, inside
// the frame bracket reset() ... endFrame().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hlsl_types.h"

namespace Dbg3d {

using hlsl::float3;
using hlsl::float4;

struct AppData {
    float3 cursorRayOrigin = {0, 0, 0};
    float3 cursorRayDirection = {0, 0, -1}; // unit length
    float3 viewOrigin = {0, 0, 0};
    float3 viewDirection = {0, 0, -1}; // unit length
    float viewportWidth = 0;
    float viewportHeight = 0;
    // World height the view shows at distance 1 (perspective: 2 tan(fov/2)),
    // or its whole world height (orthographic).
    float projScaleY = 1;
    bool projOrtho = false;
    bool mouseLeftDown = false; // the button that drags gizmos
};

enum class PrimitiveKind : uint8_t { Line, Circle, WireSphere, FilledSphere };

struct Primitive {
    PrimitiveKind kind = PrimitiveKind::Line;
    float3 a = {0, 0, 0};    // line start, or centre
    float3 b = {0, 0, 0};    // line end, or circle normal
    float radius = 0;        // circles and spheres
    float size = 1;          // line width in pixels
    float4 color = {1, 1, 1, 1}; // alpha already multiplied by the alpha in force
    int detail = 0;          // segments; -1 chosen from the on-screen size
    bool sorted = false;     // drawn back to front by the host
    std::string gizmo;       // id of the gizmo that recorded it, else empty
};

// Whether the ray hits the sphere (a ray starting inside hits); t receives
// the distance along the unit direction to the first hit in front (0 inside).
bool intersectRaySphere(const float3 &origin, const float3 &direction, const float3 &centre, float radius,
                        float *t = nullptr);

class Context {
public:
    AppData &appData() { return appData_; }
    const AppData &appData() const { return appData_; }

    // Start of a frame: drops the previous frame's primitives and restores
    // the default states (sorting off, alpha 1, size 1, colour white).
    void reset();
    // End of a frame: primitives() holds everything recorded since reset().
    void endFrame();
    bool inFrame() const { return inFrame_; }

    void pushSorting(bool sorted);
    void popSorting();
    void pushAlpha(float alpha);
    void popAlpha();
    void setAlpha(float alpha); // replaces the alpha in force
    void pushSize(float pixels);
    void popSize();
    void pushColor(const float4 &color);
    void popColor();
    void setColor(const float4 &color);

    void drawLine(const float3 &from, const float3 &to, float sizePixels, const float4 &color);
    void drawCircle(const float3 &centre, const float3 &normal, float radius, int detail = -1);
    void drawSphere(const float3 &centre, float radius, int detail = -1);
    void drawSphereFilled(const float3 &centre, float radius, int detail = -1);

    // The world size that covers `pixels` on screen at `position`; 0 without
    // a viewport.
    float pixelsToWorldSize(const float3 &position, float pixels) const;

    // World-axis translation gizmo: pressing the left button over one of its
    // three axes grabs it, and while the button is held the position follows
    // the cursor ray's closest approach to that axis. True in frames where
    // the position changed. Does nothing without a viewport.
    bool gizmoTranslation(const char *id, float3 &position);
    // The gizmo axis grabbed now (0 x, 1 y, 2 z), or -1.
    int activeGizmoAxis() const { return activeAxis_; }

    const std::vector<Primitive> &primitives() const { return primitives_; }

private:
    void add(Primitive primitive);

    AppData appData_;
    std::vector<Primitive> primitives_;
    std::vector<bool> sortingStack_{false};
    std::vector<float> alphaStack_{1.0f};
    std::vector<float> sizeStack_{1.0f};
    std::vector<float4> colorStack_{float4{1, 1, 1, 1}};
    bool inFrame_ = false;
    bool mouseWasDown_ = false;
    std::string activeGizmo_;
    int activeAxis_ = -1;
    float grabParameter_ = 0; // along the grabbed axis, at the grab
    float3 grabPosition_ = {0, 0, 0};
};

// The process's current context.
Context &current();

} // namespace Dbg3d
