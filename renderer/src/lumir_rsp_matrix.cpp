// RSP matrices and the records made from them.
//
// The game loads, multiplies, pushes, pops and patches matrices; the RSP
// keeps the console's two stacks and turns their state into two kinds of
// records in the current workload:
// - a transform record per change of the model-view-projection matrix,
//   written at the start of the vertex load that uses it: the vertices'
//   world matrix (model-view x extended view-projection), a
//   camera-independent pair for forced matrices, the transform group, the
//   matrix's addresses and the first vertex;
// - a projection record per change of projection, viewport or clip ratios:
//   view, projection and view-projection (each multiplied by the inverse of
//   its extended float matrix), the viewport and the clip ratios.
// World x view-projection is always the game's model-view x projection; the
// extended float matrices only choose the space in which game-frame matching
// interpolates world matrices.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lumir/lumir_math.h"
#include "lumir/lumir_state.h"
#include "lumir_rsp_diagnostics.h"

namespace Lumir {

namespace {
float largestMagnitude(const float4x4 &m) {
    float largest = 0.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) largest = std::fmax(largest, std::fabs(m[r][c]));
    }
    return largest;
}
} // namespace

bool RSP::readFloatMatrix(uint32_t address, float4x4 &m, const char *command) {
    const uint8_t *source = state->guestRange(fromSegmentedMasked(address), sizeof(float4x4), command);
    if (source == nullptr) {
        return false;
    }
    std::memcpy(&m, source, sizeof(float4x4));
    return true;
}

bool RSP::readFixedMatrix(uint32_t physical, float4x4 &m, const char *command) {
    const uint8_t *source = state->guestRange(physical, sizeof(FixedMatrix), command);
    if (source == nullptr) {
        return false;
    }
    FixedMatrix fixed;
    std::memcpy(&fixed, source, sizeof(fixed));
    m = fixed.toMatrix4x4();
    return true;
}

void RSP::matrix(uint32_t address, uint32_t parameters) {
    const uint32_t physical = fromSegmentedMasked(address);
    float4x4 m;
    if (!readFixedMatrix(physical, m, "matrix")) {
        return;
    }
    if (diagnostics != nullptr) {
        diagnostics->matrixLoad(physical, parameters, m);
    }
    matrixCommon(m, address, parameters);
}

void RSP::matrixFloat(uint32_t address, uint32_t parameters) {
    float4x4 m;
    if (readFloatMatrix(address, m, "float matrix")) {
        matrixCommon(m, address, parameters);
    }
}

// Shared end of the fixed and float loads. The parameter bits are compared with those cached by
// setGBI, which must have run. Both branches store the addresses next to the matrix, as the
// physical one later becomes the key under which a record is found.
void RSP::matrixCommon(const float4x4 &m, uint32_t address, uint32_t parameters) {
    const uint32_t physical = fromSegmentedMasked(address);
    if ((parameters & mtxProjectionFlag) != 0) {
        // Projections are never pushed here; the push bit is ignored.
        const int32_t top = projectionStackSize - 1;
        float4x4 &view = projectionViewStack[top];
        float4x4 &proj = projectionProjStack[top];
        float4x4 &combined = projectionStack[top];
        // A load replaces all three matrices. m is split when it holds a view as well; otherwise
        // it is all projection and the view is identity.
        if ((parameters & mtxLoadFlag) != 0) {
            combined = m;
            if (isMatrixViewProj(m)) {
                matrixDecomposeViewProj(m, view, proj);
            } else {
                proj = m;
                view = float4x4::identity();
            }
        } else {
            // m goes on the left because vectors are rows, so it applies before what was there.
            // This product comes from the game's matrices themselves and is not rebuilt from view
            // and proj.
            combined = mul(m, combined);
            // An affine matrix is taken as a camera placement and joins the view, while a
            // non-affine one joins the projection. Identity goes to proj, where it changes
            // nothing.
            if (!isMatrixAffine(m) || isMatrixIdentity(m)) {
                proj = mul(m, proj);
            } else {
                view = mul(m, view);
            }
        }
        projectionSegmentedAddresses[top] = address;
        projectionPhysicalAddresses[top] = physical;
        projectionChanged = true;
        inverseProjectionValid = false;
    } else {
        if ((parameters & mtxPushFlag) != 0 && modelViewStackSize < ModelViewStackDepth) {
            // A push onto a full stack is ignored: the top is replaced below.
            modelViewStack[modelViewStackSize] = modelViewStack[modelViewStackSize - 1];
            modelViewStackSize++;
        }
        const int32_t top = modelViewStackSize - 1;
        modelViewStack[top] = (parameters & mtxLoadFlag) != 0 ? m : mul(m, modelViewStack[top]);
        modelViewSegmentedAddresses[top] = address;
        modelViewPhysicalAddresses[top] = physical;
    }
    // Both kinds of matrix feed the product, which is only marked here, so several matrix commands
    // before one vertex load give a single transform record.
    modelViewProjChanged = true;
}

void RSP::popMatrix(uint32_t count) {
    for (uint32_t i = 0; i < count && modelViewStackSize > 1; i++) {
        modelViewStackSize--;
        modelViewProjChanged = true;
    }
}

void RSP::pushProjectionMatrix() {
    if (projectionStackSize >= StackDepth) {
        return;
    }
    // The inverse is copied with the rest because inverseProjectionValid is one flag for whichever
    // entry is on top; if it is true, it has to hold for the new top too.
    const int32_t top = projectionStackSize - 1;
    projectionViewStack[top + 1] = projectionViewStack[top];
    projectionProjStack[top + 1] = projectionProjStack[top];
    projectionStack[top + 1] = projectionStack[top];
    inverseProjectionStack[top + 1] = inverseProjectionStack[top];
    projectionSegmentedAddresses[top + 1] = projectionSegmentedAddresses[top];
    projectionPhysicalAddresses[top + 1] = projectionPhysicalAddresses[top];
    projectionStackSize++;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize > 1) {
        projectionStackSize--;
        modelViewProjChanged = true;
        projectionChanged = true;
        // The flag spoke for the removed entry and says nothing about the one now on top.
        inverseProjectionValid = false;
    }
}

void RSP::insertMatrix(uint32_t where, uint32_t value) {
    // Adding 128 in 16 bits brings offsets from 0xFF80 on into one run of three 64-byte matrices.
    // For example, where 0x24 gives 164, so region 2 and e 36; that lies past the integer half, so
    // x is 4, row 0 and column 2, and the word patches the fractions of [0][2] and [0][3].
    uint32_t e = (where + 128) & 0xFFFF;
    if (e > 191) {
        return;
    }
    const uint32_t region = e >> 6; // 0 model-view, 1 projection, 2 model-view-projection
    e &= 63;
    const bool integerHalves = e < 32;
    const uint32_t x = integerHalves ? e : e - 32;
    const uint32_t row = x >> 3;
    const uint32_t column = (x >> 1) & 3;
    // A word holds two elements, [column] and [column + 1]: an unaligned
    // offset that would start at the last column has no element after it.
    if (column == 3) {
        return;
    }

    float4x4 *target;
    if (region == 2) {
        target = &modelViewProj;
        modelViewProjInserted = true;
    } else if (region == 1) {
        target = &projectionStack[projectionStackSize - 1];
        projectionChanged = true;
        inverseProjectionValid = false;
    } else {
        target = &modelViewStack[modelViewStackSize - 1];
    }
    if (integerHalves) {
        FixedMatrix::modifyMatrix4x4Integer(*target, row, column, int16_t(value >> 16));
        FixedMatrix::modifyMatrix4x4Integer(*target, row, column + 1, int16_t(value & 0xFFFF));
    } else {
        FixedMatrix::modifyMatrix4x4Fraction(*target, row, column, uint16_t(value >> 16));
        FixedMatrix::modifyMatrix4x4Fraction(*target, row, column + 1, uint16_t(value & 0xFFFF));
    }
}

// Multiplies the two tops at once and clears both flags, so the next vertex load neither
// recomputes modelViewProj nor takes it for an inserted matrix.
void RSP::specialComputeModelViewProj() {
    modelViewProj = mul(modelViewStack[modelViewStackSize - 1], projectionStack[projectionStackSize - 1]);
    modelViewProjChanged = false;
    modelViewProjInserted = false;
}

// matrix has to be rsp's own extViewFloat or extProjFloat, and inverse its partner: the product
// below reads the members and would otherwise miss the new value. An address that gives no range
// changes nothing.
void setExtendedMatrixFloat(RSP &rsp, uint32_t address, float4x4 &matrix, float4x4 &inverse) {
    const uint8_t *source =
        rsp.state->guestRange(rsp.fromSegmentedMasked(address), sizeof(float4x4), "extended float matrix");
    if (source == nullptr) {
        return;
    }
    std::memcpy(&matrix, source, sizeof(float4x4));
    inverse = hlsl::inverse(matrix);
    rsp.extViewProj = mul(rsp.extViewFloat, rsp.extProjFloat);
    for (int r = 0; r < 3; r++) {
        rsp.extViewProj3x3[r] = rsp.extViewProj[r].xyz();
    }
    rsp.extViewProjInverse = hlsl::inverse(rsp.extViewProj);
    rsp.projectionChanged = true;
    rsp.modelViewProjChanged = true;
    rsp.lightsChanged = true;
    rsp.lookAtChanged = true;
}

void RSP::setProjectionMatrixFloat(uint32_t address) {
    // True means that the camera path took the matrix or dropped it. False comes only outside
    // camera mode with a nonzero projection already loaded, and then the matrix is stored as an
    // extended one.
    if (!setQrvCameraMatrix(address, false)) {
        setExtendedMatrixFloat(*this, address, extProjFloat, extProjInverse);
    }
}

void RSP::setViewMatrixFloat(uint32_t address) {
    if (!setQrvCameraMatrix(address, true)) {
        setExtendedMatrixFloat(*this, address, extViewFloat, extViewInverse);
    }
}

// Has two uses. Normally the group becomes the top of its stack, for records still to come; with
// byAddress and edit both set, it rewrites groups already recorded in the current workload.
// byAddress alone takes the stack path.
void RSP::matrixId(const TransformGroup &group, bool push, bool projection, bool byAddress, bool edit) {
    if (!(byAddress && edit)) {
        TransformGroup *stack = projection ? projectionGroups : modelViewGroups;
        uint32_t &size = projection ? projectionGroupCount : modelViewGroupCount;
        if (push && size < TransformGroupDepth) {
            size++;
        }
        stack[size - 1] = group;
        (projection ? projectionGroupsChanged : modelViewGroupsChanged) = true;
        return;
    }

    DrawData &data = state->currentWorkload().drawData;
    const std::vector<uint32_t> &groupIndices = projection ? data.projectionGroupIndices : data.transformGroupIndices;
    // For an edit, group.id is a segmented address. The map holds the numbers of transform and
    // projection records alike, so a number may lie outside the list chosen here and is then
    // skipped.
    data.addressMap.forEach(fromSegmentedMasked(group.id), [&](uint32_t record) {
        if (record >= groupIndices.size() || groupIndices[record] >= data.transformGroups.size()) {
            return;
        }
        TransformGroup &target = data.transformGroups[groupIndices[record]];
        if (target.editable == 1) {
            // The recorded group keeps its id, as group.id is an address here. The rest is
            // replaced, editable included, so one edit can rule out later ones.
            const uint32_t id = target.id;
            target = group;
            target.id = id;
        }
    });
}

void RSP::popMatrixId(uint32_t count, bool projection) {
    uint32_t &size = projection ? projectionGroupCount : modelViewGroupCount;
    bool &changed = projection ? projectionGroupsChanged : modelViewGroupsChanged;
    for (uint32_t i = 0; i < count && size > 1; i++) {
        size--;
        changed = true;
    }
}

Projection::Type RSP::projectionType() const {
    // A perspective matrix takes w from z and has 0 at [3][3], where an orthographic one has 1.
    // The [1][1] test sends the all-zero matrix of a fresh reset to Orthographic.
    const float4x4 &proj = projectionProjStack[projectionStackSize - 1];
    if (proj[3][3] != 0.0f) {
        return Projection::Orthographic;
    }
    return std::fabs(proj[1][1]) > 1e-6f ? Projection::Perspective : Projection::Orthographic;
}

void RSP::addCurrentProjection(Projection::Type type) {
    DrawData &data = state->currentWorkload().drawData;
    // The group is recorded first, since projectionGroupIndices below refers to it by index. Later
    // projections share that record until the group changes.
    if (projectionGroupsChanged) {
        projectionGroupRecordIndex = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(projectionGroups[projectionGroupCount - 1]);
        projectionGroupsChanged = false;
    }

    FramebufferPair &pair = state->currentFramebufferPair();
    // A new projection adds one entry to each of these lists and four to the clip ratios, which
    // keeps the lists in step under one index.
    if (projectionChanged || viewportChanged) {
        const int32_t top = projectionStackSize - 1;
        const int32_t viewportTop = viewportStackSize - 1;
        currentProjectionIndex = uint16_t(data.viewProjTransforms.size());
        data.addressMap.insert(projectionPhysicalAddresses[top], uint32_t(data.projectionGroupIndices.size()));
        if (matrixHasNonZero(projectionStack[top])) {
            data.viewTransforms.push_back(mul(extViewInverse, projectionViewStack[top]));
            data.projTransforms.push_back(mul(extProjInverse, projectionProjStack[top]));
            // The inverse stands on the left to meet the extViewProj on the right of a world
            // matrix: with model-view M, extended E and projection P, (M x E) x (inverse E x P) =
            // M x P.
            data.viewProjTransforms.push_back(mul(extViewProjInverse, projectionStack[top]));
        } else {
            const float4x4 identity = float4x4::identity();
            data.viewTransforms.push_back(identity);
            data.projTransforms.push_back(identity);
            data.viewProjTransforms.push_back(identity);
        }
        data.projectionGroupIndices.push_back(projectionGroupRecordIndex);
        data.viewports.push_back(viewportStack[viewportTop]);
        data.viewportOrigins.push_back(viewportOrigins[viewportTop]);
        data.viewportClipRatios.insert(data.viewportClipRatios.end(), clipRatios, clipRatios + 4);
        projectionChanged = false;
        viewportChanged = false;
    }
    // Runs even when no projection was added, because the pair may have none chosen yet while the
    // last recorded projection still applies.
    pairProjectionIndex = int32_t(pair.changeProjection(currentProjectionIndex, type));
}

// Has to be asked before writeTransformRecord, which adds records without checking the limit. The
// change flags are only read, so a refused record stays due. With forVertices false, only the
// projection is checked.
bool RSP::roomForRecords(bool forVertices) {
    const DrawData &data = state->currentWorkload().drawData;
    const bool modelView = forVertices && (modelViewProjChanged || modelViewProjInserted) &&
                           data.worldTransforms.size() >= State::MaxTransformsPerFrame;
    const bool projection = (projectionChanged || viewportChanged) &&
                            data.viewProjTransforms.size() >= State::MaxTransformsPerFrame;
    if (modelView || projection) {
        state->reportTransformLimit();
        return false;
    }
    return true;
}

void RSP::writeTransformRecord(uint32_t path) {
    DrawData &data = state->currentWorkload().drawData;
    if (modelViewGroupsChanged) {
        modelViewGroupRecordIndex = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(modelViewGroups[modelViewGroupCount - 1]);
        modelViewGroupsChanged = false;
    }

    const int32_t top = modelViewStackSize - 1;
    const int32_t projectionTop = projectionStackSize - 1;
    const float4x4 &modelView = modelViewStack[top];
    const float4x4 &projection = projectionStack[projectionTop];
    bool written = false;
    bool cameraIndependent = false;
    if (modelViewProjChanged) {
        modelViewProj = mul(modelView, projection);
        modelViewProjChanged = false;
        modelViewProjInserted = false;
        currentTransformIndex = uint16_t(data.worldTransforms.size());
        const float4x4 world = mul(modelView, extViewProj);
        data.worldTransforms.push_back(world);
        data.localTransforms.push_back(world);
        data.baseTransforms.push_back(float4x4::identity());
        // 0 marks the local and base matrices as mere fillers, with local equal to world.
        data.localTransformValid.push_back(0);
        written = true;
    } else if (modelViewProjInserted) {
        // The matrix was written directly: its world part is what remains
        // after taking the projection off again.
        modelViewProjInserted = false;
        // Computed once and kept until a projection change clears the flag. An all-zero matrix has
        // no inverse, so identity is used for it.
        if (!inverseProjectionValid) {
            inverseProjectionStack[projectionTop] =
                matrixHasNonZero(projection) ? hlsl::inverse(projection) : float4x4::identity();
            inverseProjectionValid = true;
        }
        currentTransformIndex = uint16_t(data.worldTransforms.size());
        const float4x4 world = mul(mul(modelViewProj, inverseProjectionStack[projectionTop]), extViewProj);
        data.worldTransforms.push_back(world);
        cameraIndependent = forcedActive;
        // For a forced matrix the projection in force at its load becomes the base, so local x
        // base gives back the matrix that forceMatrix read.
        data.localTransforms.push_back(forcedActive ? forcedWorld : world);
        data.baseTransforms.push_back(forcedActive ? forcedProjection : float4x4::identity());
        data.localTransformValid.push_back(forcedActive ? 1 : 0);
        if (cameraMode && diagnostics != nullptr && diagnostics->worldRecordDue(path)) {
            // Used by the log alone. While extViewProj is identity, world x projection gives
            // modelViewProj back up to rounding, so the largest difference shows what the inverse
            // lost.
            const float4x4 rebuilt = mul(world, projection);
            float difference = 0.0f;
            for (int r = 0; r < 4; r++) {
                for (int c = 0; c < 4; c++) difference = std::fmax(difference, std::fabs(rebuilt[r][c] - modelViewProj[r][c]));
            }
            const float4x4 viewInverse = hlsl::inverse(projectionViewStack[projectionTop]);
            fprintf(stderr, "[qrv rt] world.t=(%.1f,%.1f,%.1f) world.sx=%.3f mvpErr=%g/%g eye=(%.1f,%.1f,%.1f)\n",
                    world[3][0], world[3][1], world[3][2], hlsl::length(world[0].xyz()), difference,
                    largestMagnitude(modelViewProj), viewInverse[3][0], viewInverse[3][1], viewInverse[3][2]);
        }
        written = true;
    }

    if (written) {
        // A forced matrix did not come from the model-view stack, so the address stored there
        // would not identify it.
        const uint32_t key = cameraIndependent ? forcedKey : modelViewPhysicalAddresses[top];
        // The size before the push is the new record's number. The map and the lists are filled
        // together, or a lookup by address would reach the wrong group.
        data.addressMap.insert(key, uint32_t(data.transformGroupIndices.size()));
        data.transformGroupIndices.push_back(modelViewGroupRecordIndex);
        data.transformAddresses.push_back(modelViewSegmentedAddresses[top]);
        data.transformAddressKeys.push_back(key);
        // Has to run before the load appends its vertices: with 96 indices stored so far, the
        // record's first vertex is 96.
        data.transformFirstVertices.push_back(uint32_t(data.worldIndices.size()));
    }

    if (pairProjectionIndex < 0 || projectionChanged || viewportChanged) {
        // The flush comes before the projection switch so that pending draws keep the old
        // projection.
        state->flush();
        addCurrentProjection(projectionType());
    }
}

} // namespace Lumir
