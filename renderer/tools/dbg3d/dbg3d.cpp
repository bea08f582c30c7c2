/*
 * Records debug primitives into a list that lasts one frame and turns a cursor ray plus the left
 * button into a drag along a world axis. The draw calls and the gizmo all end in `add`, which
 * stamps the alpha and sorting in force on each primitive. The state stacks start afresh at
 * `reset`, while the grab and the last button state carry over between frames, since a drag spans
 * many of them. `appData_` has to be filled before the gizmo runs and keep its button value until
 * `endFrame`, which stores it for detecting the next press.
 */
#include "dbg3d.h"

#include <cmath>
#include <utility>

namespace Dbg3d {

namespace {

// Closest approach of the line o + s d and the segment p + t u (d, u unit,
// t in [0, extent]); false when they are parallel.
bool closestApproach(const float3 &o, const float3 &d, const float3 &p, const float3 &u, float &s, float &t,
                     float &distance) {
    // Setting both derivatives of the squared distance |w + s d - t u| to zero gives two linear
    // equations, solved below for s and t. With o = (2,0,5), d = (0,0,-1), p = 0 and u = x: dw =
    // -5, uw = 2, b = 0, so s = 5, t = 2 and distance = 0. Neither result is clamped; callers
    // apply their own limits.
    const float3 w = o - p;
    const float b = dot(d, u);
    const float denom = 1.0f - b * b;
    // For unit vectors this is the squared sine of the angle between them, so near-parallel pairs
    // leave before the division, with the outputs untouched.
    if (denom < 1e-6f) return false;
    const float dw = dot(d, w);
    const float uw = dot(u, w);
    s = (b * uw - dw) / denom;
    t = (uw - b * dw) / denom;
    distance = length((o + d * s) - (p + u * t));
    return true;
}

constexpr float GizmoAxisPixels = 64.0f;
constexpr float GizmoPickPixels = 8.0f;
const float3 GizmoAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float4 GizmoColors[3] = {{1, 0.2f, 0.2f, 1}, {0.2f, 1, 0.2f, 1}, {0.2f, 0.4f, 1, 1}};
const float4 GizmoActiveColor = {1, 0.9f, 0.2f, 1};

} // namespace

bool intersectRaySphere(const float3 &origin, const float3 &direction, const float3 &centre, float radius, float *t) {
    const float3 w = origin - centre;
    const float c = dot(w, w) - radius * radius;
    // c is negative inside the sphere and zero on its surface.
    if (c <= 0.0f) {
        if (t != nullptr) *t = 0.0f;
        return true;
    }
    const float b = dot(w, direction);
    if (b > 0.0f) return false; // outside and pointing away
    const float discriminant = b * b - c;
    if (discriminant < 0.0f) return false;
    // Smaller root of t² + 2bt + c = 0. From (0,0,5) looking down -z at a unit sphere at 0: b =
    // -5, c = 24, discriminant 1, t = 4.
    if (t != nullptr) *t = -b - std::sqrt(discriminant);
    return true;
}

void Context::reset() {
    primitives_.clear();
    sortingStack_.assign(1, false);
    alphaStack_.assign(1, 1.0f);
    sizeStack_.assign(1, 1.0f);
    colorStack_.assign(1, float4{1, 1, 1, 1});
    inFrame_ = true;
}

void Context::endFrame() {
    inFrame_ = false;
    mouseWasDown_ = appData_.mouseLeftDown;
    // Releasing the button ends the grab even if the gizmo was not called this frame.
    if (!appData_.mouseLeftDown) {
        activeGizmo_.clear();
        activeAxis_ = -1;
    }
}

void Context::pushSorting(bool sorted) { sortingStack_.push_back(sorted); }
void Context::popSorting() {
    // The bottom entry stays because `add` and the setters use back(), which is undefined on an
    // empty vector; the other pops do the same.
    if (sortingStack_.size() > 1) sortingStack_.pop_back();
}
void Context::pushAlpha(float alpha) { alphaStack_.push_back(alpha); }
void Context::popAlpha() {
    if (alphaStack_.size() > 1) alphaStack_.pop_back();
}
void Context::setAlpha(float alpha) { alphaStack_.back() = alpha; }
void Context::pushSize(float pixels) { sizeStack_.push_back(pixels); }
void Context::popSize() {
    if (sizeStack_.size() > 1) sizeStack_.pop_back();
}
void Context::pushColor(const float4 &color) { colorStack_.push_back(color); }
void Context::popColor() {
    if (colorStack_.size() > 1) colorStack_.pop_back();
}
void Context::setColor(const float4 &color) { colorStack_.back() = color; }

void Context::add(Primitive primitive) {
    primitive.color.w *= alphaStack_.back();
    primitive.sorted = sortingStack_.back();
    primitives_.push_back(std::move(primitive));
}

// Width and colour come from the arguments, not the stacks; alpha and sorting still apply through
// `add`.
void Context::drawLine(const float3 &from, const float3 &to, float sizePixels, const float4 &color) {
    Primitive p;
    p.kind = PrimitiveKind::Line;
    p.a = from;
    p.b = to;
    p.size = sizePixels;
    p.color = color;
    add(std::move(p));
}

void Context::drawCircle(const float3 &centre, const float3 &normal, float radius, int detail) {
    Primitive p;
    p.kind = PrimitiveKind::Circle;
    p.a = centre;
    p.b = normal;
    p.radius = radius;
    p.size = sizeStack_.back();
    p.color = colorStack_.back();
    p.detail = detail;
    add(std::move(p));
}

void Context::drawSphere(const float3 &centre, float radius, int detail) {
    Primitive p;
    p.kind = PrimitiveKind::WireSphere;
    p.a = centre;
    p.radius = radius;
    p.size = sizeStack_.back();
    p.color = colorStack_.back();
    p.detail = detail;
    add(std::move(p));
}

void Context::drawSphereFilled(const float3 &centre, float radius, int detail) {
    Primitive p;
    p.kind = PrimitiveKind::FilledSphere;
    p.a = centre;
    p.radius = radius;
    p.color = colorStack_.back();
    p.detail = detail;
    add(std::move(p));
}

float Context::pixelsToWorldSize(const float3 &position, float pixels) const {
    if (appData_.viewportHeight <= 0.0f) return 0.0f;
    // Orthographic size does not depend on distance. In perspective, 64 pixels at distance 10 with
    // scale 1 and height 1000 give 0.64.
    const float distance = appData_.projOrtho ? 1.0f : length(position - appData_.viewOrigin);
    return pixels * appData_.projScaleY * distance / appData_.viewportHeight;
}

// `id` is compared by text, so gizmos alive together need distinct ids.
bool Context::gizmoTranslation(const char *id, float3 &position) {
    const float extent = pixelsToWorldSize(position, GizmoAxisPixels);
    if (extent <= 0.0f) return false;
    const bool active = activeAxis_ >= 0 && activeGizmo_ == id;
    const float3 &o = appData_.cursorRayOrigin;
    const float3 &d = appData_.cursorRayDirection;

    bool changed = false;
    if (active && appData_.mouseLeftDown) {
        float s = 0, t = 0, distance = 0;
        const float3 &axis = GizmoAxes[activeAxis_];
        if (closestApproach(o, d, grabPosition_, axis, s, t, distance)) {
            // Measured from the grab, not the previous frame, so errors do not build up: grabbed
            // at 0.2 with the ray now at 0.5, the position is the grab position plus 0.3.
            const float3 moved = grabPosition_ + axis * (t - grabParameter_);
            changed = !(moved == position);
            position = moved;
        }
    } else if (activeAxis_ < 0 && appData_.mouseLeftDown && !mouseWasDown_) {
        const float pick = pixelsToWorldSize(position, GizmoPickPixels);
        // Shrinks with each accepted axis, so the nearest wins and a tie keeps the earlier one.
        float best = pick;
        for (int k = 0; k < 3; k++) {
            float s = 0, t = 0, distance = 0;
            if (!closestApproach(o, d, position, GizmoAxes[k], s, t, distance)) continue;
            if (s < 0.0f || t < 0.0f || t > extent || distance >= best) continue;
            best = distance;
            activeAxis_ = k;
            activeGizmo_ = id;
            grabParameter_ = t;
            grabPosition_ = position;
        }
    }

    // Drawn after the update, so the lines show this frame's position and highlight.
    for (int k = 0; k < 3; k++) {
        Primitive p;
        p.kind = PrimitiveKind::Line;
        p.a = position;
        p.b = position + GizmoAxes[k] * extent;
        p.size = 4.0f;
        p.color = (activeGizmo_ == id && activeAxis_ == k) ? GizmoActiveColor : GizmoColors[k];
        p.gizmo = id;
        add(std::move(p));
    }
    return changed;
}

Context &current() {
    static Context context;
    return context;
}

} // namespace Dbg3d
