// The object pose update: once per frame each slot's key poses are decoded
// or interpolated, the first frames of a new motion blended with the last
// pose, the parts' local matrices built, the placement moved by the motion's
// own root travel, the world points of every part placed and the frame's
// events fired. Also the bounds of a part's vertex list.
#include <cmath>

#include "game_code/motion_layout.hpp"
#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using namespace game_code::motion;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

GAME_DECL(80002108); // 4x4 product
GAME_DECL(80002568); // node tree update
GAME_DECL(80010B60); // Euler rotation
GAME_DECL(80010CE4); // rotation about y
GAME_DECL(800345E0); // transform a point
GAME_DECL(80011690); // a motion's frame count
GAME_DECL(800124F4); // request from the first key pose
GAME_DECL(8001258C); // advance the stream
GAME_DECL(800138FC); // frame events
GAME_DECL(80013F90); // undo the strand contacts
GAME_DECL(80018568); // picture index
GAME_DECL(80011190);
GAME_DECL(800129C4);
GAME_DECL(80012648);
GAME_DECL(80012F90);
GAME_DECL(80013034);
GAME_DECL(8001366C);

namespace {

// Set by the absolute form of a key pose entry and read by the delta form in 8001366C. A delta is
// thus measured from whichever absolute entry was decoded last, and entries must be decoded in
// stream order.
constexpr uint32_t kPreviousAbsolute = 0x800704B0; // three floats shared by all slots
// Byte tables by joint number. The step order must name a parent before its children, since
// 80012648 places a child with the matrix its parent got earlier in the same pass.
constexpr uint32_t kStepJoint = 0x8003FDF8, kParentJoint = 0x8003FE0C, kPivots = 0x8003FDD0;
constexpr uint32_t kSizeGroup = 0x8003FE40, kScaleX = 0x8003FE54, kScaleY = 0x8003FE64, kScaleZ = 0x8003FE74;
constexpr uint32_t kOffsetY = 0x8003FEA4, kOffsetZ = 0x8003FEB4, kGroupOffsetsX = 0x8003FEC4;
// Five floats for frames 0-4 of a blend, then three for the steps between key poses.
constexpr uint32_t kBlendWeights = 0x8003FEDC, kStepWeights = 0x8003FEF0;
constexpr uint32_t kAngleScale = 0x8004AA68, kOverrideOffset = 0x8004AA70;
constexpr uint32_t kBlendUpper = 0x8004AA78, kBlendStep = 0x8004AA80, kBlendLower = 0x8004AA88,
                   kBlendFlip = 0x8004AA90;
constexpr uint32_t kStepUpper = 0x8004AA98, kStepStep = 0x8004AAA0, kStepLower = 0x8004AAA8, kStepFlip = 0x8004AAB0;
constexpr uint32_t kBoundsHigh = 0x8004AA50, kBoundsScale = 0x8004AA58;
constexpr uint32_t kRotationUnit = 0x8004AAB8, kDeltaUnit = 0x8004AAC0;

// Part node fields.
constexpr uint32_t kNodeParent = 0x00, kVertices = 0x0C, kVertexCount = 0x1B, kLocal = 0x1C, kWorld = 0x5C;

// Joint 0 is the root, which carries the placement; loops over the key pose start at 1.
constexpr uint32_t kJoints = 19;

uint32_t joint(uint32_t slot, uint32_t j) { return slots::joint(slot, j); }
uint32_t node(uint32_t slot, uint32_t j) { return slots::part_node(slot, j); }
uint32_t bits(float f) { return game_code::float_to_bits(f); }

// A big-endian word at any byte address.
uint32_t word_at(const uint8_t* rdram, uint32_t a) {
    // Entries of 7 bytes leave the following ones unaligned, so the word is put together byte by
    // byte.
    return uint32_t(u8(rdram, a)) << 24 | uint32_t(u8(rdram, a + 1)) << 16 | uint32_t(u8(rdram, a + 2)) << 8 |
           u8(rdram, a + 3);
}

// Parent 0 means the joint hangs on the root. Such joints take their translation from the motion;
// the others get it from their parent's matrix in 80012648.
bool root_joint(const uint8_t* rdram, uint32_t n) { return u8(rdram, kParentJoint + n) == 0; }

// Brings an angle difference back inside (lower, upper] by whole steps.
float wrap(const uint8_t* rdram, float d, uint32_t upper, uint32_t step, uint32_t lower) {
    // The limits are doubles in guest memory, but the difference is rounded to float after each
    // step. With limits of 180 and -180 and a step of 360, 190 would become -170 and -180 would
    // become 180. The step must be positive for the loops to end.
    const double hi = f64(rdram, upper), lo = f64(rdram, lower), s = f64(rdram, step);
    if (d >= 0.0f) {
        while (double(d) > hi) d = float(double(d) - s);
    } else {
        while (double(d) <= lo) d = float(double(d) + s);
    }
    return d;
}

// The three wrapped differences, turned half a circle about y when x (and,
// or, z) are too far apart.
struct Limits {
    // Guest addresses of doubles, not the values themselves.
    uint32_t upper, step, lower, flip;
    bool both; // flip needs x and z beyond the limit
};

void differences(const uint8_t* rdram, float d[3], const Limits& l) {
    for (int a = 0; a < 3; ++a) d[a] = wrap(rdram, d[a], l.upper, l.step, l.lower);
}
void flip(const uint8_t* rdram, float d[3], const Limits& l) {
    const double limit = f64(rdram, l.flip);
    // Both tests are made before either angle changes. Only x and z are turned and wrapped again,
    // y stays as it is: with an upper limit of 180 and a step of 360, an x of 170 goes to 350 and
    // then to -10.
    const bool x = std::fabs(double(d[0])) > limit, z = std::fabs(double(d[2])) > limit;
    if (l.both ? (x && z) : (x || z)) {
        d[0] = wrap(rdram, d[0] + 180.0f, l.upper, l.step, l.lower);
        d[2] = wrap(rdram, d[2] + 180.0f, l.upper, l.step, l.lower);
    }
}

// A call of the routine at `addr` with a0-a2.
#define CALL_WITH(addr, ...)                                                                                   \
    do {                                                                                                       \
        args(ctx, __VA_ARGS__);                                                                                \
        GAME_CALL(addr);                                                                                       \
    } while (0)

// Transforms `point` (three floats) by `m` into `out`, then negates out's x.
void world_point(uint8_t* rdram, zarnet_context* ctx, uint32_t stack, uint32_t m, uint32_t point, uint32_t out) {
    // The three output addresses are the fifth to seventh arguments, so they go on the stack from
    // sp+16. The point's words are passed on as raw float bits.
    put32(rdram, stack + 16, out);
    put32(rdram, stack + 20, out + 4);
    put32(rdram, stack + 24, out + 8);
    args(ctx, m, u32(rdram, point), u32(rdram, point + 4), u32(rdram, point + 8));
    GAME_CALL(800345E0);
    // The root is given the placement's x negated, so this turns the result back to the
    // placement's sign.
    putf(rdram, out, -f32(rdram, out));
}

void product(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b, uint32_t r) {
    // Matrices keep their translation in the last row, so `a` acts first and `b` second: a part's
    // local matrix times its parent's world matrix gives its world matrix.
    args(ctx, a, b, r);
    GAME_CALL(80002108);
}

// Rotation about y by `angle` with the root's translation as its last row.
void root_matrix(uint8_t* rdram, zarnet_context* ctx, uint32_t m, float angle, uint32_t root) {
    args(ctx, m, bits(angle));
    GAME_CALL(80010CE4);
    // Done after the rotation call, so that whatever the call leaves in the last row is replaced.
    for (uint32_t a = 0; a < 3; ++a) put32(rdram, m + 48 + 4 * a, u32(rdram, root + jr::kTranslation + 4 * a));
}

} // namespace

// a0 slot, a1 motion file, a2 frame, a3 placement (x, y, z floats, facing
// word), sp+16 override pair or 0, sp+20 flags: the slot's pose for the frame.
GAME_FUNC(main_1050, 80011CFC, 0x700) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t file = int32_t(U32(ctx->r5));
    // The low half is taken as signed, so 0xFFFF is frame -1.
    int32_t f = int16_t(U32(ctx->r6) & 0xFFFF);
    const uint32_t placement = U32(ctx->r7);
    // The fifth and sixth arguments lie above the caller's stack pointer and have to be read
    // before Frame opens this routine's own stack space.
    const uint32_t override_pair = u32(rdram, sp(ctx) + 16);
    const uint32_t flags = u32(rdram, sp(ctx) + 20) & 0xFF;
    Frame frame(rdram, ctx, 0x90);
    const uint32_t stack = frame.at(0), matrix = frame.at(0x20), saved = frame.at(0x60);
    const uint32_t s = stream(slot);
    const float facing = float(double(float(s32(rdram, placement + 12))) + 2048.0);
    const float angle = float(-(f64(rdram, kAngleScale) * double(facing)));
    bool pose_built = false, root_saved = false;

    // A new file starts at frame 0 whatever frame was passed. A last frame of -1 makes both tests
    // below succeed, so the motion is requested and its first pose decoded in this call.
    if (file != s16(rdram, s + stream_slot::kFile)) {
        put16(rdram, s + stream_slot::kLastFrame, 0xFFFF);
        f = 0;
        CALL_WITH(80018568, slot, 0);
    }
    // Also taken when the same file returns to frame 0. The test of the last frame keeps a motion
    // held on frame 0 from being requested again on each call.
    if (f == 0 && s16(rdram, s + stream_slot::kLastFrame) != 0) {
        // Has to come before kFile is overwritten below. The result stays for the following
        // frames, where it decides whether they are blended.
        put8(rdram, s + stream_slot::kSameMotion, file == s16(rdram, s + stream_slot::kFile) ? 1 : 0);
        args(ctx, slot, uint32_t(file));
        GAME_CALL(800124F4);
        args(ctx, slot);
        GAME_CALL(80013F90);
        put16(rdram, s + stream_slot::kFile, uint16_t(file));
        // Joint 1's world centre still dates from the previous update here. On a slot's first
        // update there is none to keep.
        if (u8(rdram, s + stream_slot::kFirstUpdate) == 0) {
            for (uint32_t a = 0; a < 3; ++a) {
                put32(rdram, saved + 4 * a, u32(rdram, joint(slot, 1) + jr::kWorldCentre + 4 * a));
            }
            root_saved = true;
        }
    }
    // A repeated frame keeps its joints and local matrices; only the placement and world points
    // below are worked out again.
    if (f != s16(rdram, s + stream_slot::kLastFrame)) {
        put16(rdram, s + stream_slot::kLastFrame, uint16_t(f));
        args(ctx, uint32_t(file));
        GAME_CALL(80011690);
        const int32_t count = int32_t(U32(ctx->r2));
        if (f < count) {
            // Key poses fall on even frames, and odd frames move towards the next one, advancing
            // the stream as they do. With 8 frames, 0, 2, 4 and 6 are decoded and 1, 3 and 5
            // interpolated; frame 6 also advances the stream, so that frame 7 can show the last
            // key pose directly. With 9 frames, frame 7 is interpolated and frame 8 decoded.
            // Frames are expected one after another, as skipping an odd one skips its advance.
            if ((f & 1) != 0 && f + 1 != count) {
                CALL_WITH(80013034, slot, 0);
            } else {
                CALL_WITH(80012F90, slot);
                if (f == count - 2) CALL_WITH(8001258C, slot);
            }
            // The limit of 5 matches the weight table. A first update has no earlier pose to blend
            // with, and a repeat of the same motion is not blended.
            if ((flags & 2) != 0 && f < 5 && u8(rdram, s + stream_slot::kFirstUpdate) == 0 &&
                u8(rdram, s + stream_slot::kSameMotion) == 0) {
                CALL_WITH(800129C4, slot, uint32_t(f), flags);
            }
            // Set after the blend, so the override takes full effect, and before the matrices,
            // which are built from these rotations.
            if (override_pair != 0) {
                const uint32_t j5 = joint(slot, 5) + jr::kRotation;
                putf(rdram, j5, float(double(f32(rdram, override_pair)) + f64(rdram, kOverrideOffset)));
                putf(rdram, j5 + 4, f32(rdram, override_pair + 4));
                putf(rdram, j5 + 8, 180.0f);
            }
            CALL_WITH(80012648, slot);
            pose_built = true;
        }
    }

    const uint32_t root = joint(slot, 0), body = joint(slot, 1);
    const uint32_t scale = s + stream_slot::kScaleMatrix;
    // Keeps joint 1 in place when a motion starts. The new pose is tried at the root's old
    // translation, and the placement is moved by the gap between the saved centre and the new one:
    // saved x 100 against 130 lowers the placement's x by 30.
    if ((flags & 1) != 0 && root_saved) {
        root_matrix(rdram, ctx, matrix, angle, root);
        // The parent's world matrix serves as scratch for the trial; the tree update below follows
        // once the final placement is stored.
        const uint32_t parent = u32(rdram, node(slot, 1) + kNodeParent);
        product(rdram, ctx, scale, matrix, parent + kWorld);
        product(rdram, ctx, node(slot, 1) + kLocal, parent + kWorld, node(slot, 1) + kWorld);
        world_point(rdram, ctx, stack, node(slot, 1) + kWorld, body + jr::kCentre, body + jr::kWorldCentre);
        auto travel = [&](uint32_t axis) {
            const uint32_t at = placement + 4 * axis;
            putf(rdram, at, f32(rdram, at) + (f32(rdram, saved + 4 * axis) - f32(rdram, body + jr::kWorldCentre + 4 * axis)));
        };
        travel(0);
        travel(2);
        // Height is carried over on request only; otherwise the placement keeps its y.
        if ((flags & 8) != 0) travel(1);
    }

    // The x is negated because world_point negates it again: a placement x of 50 is stored as -50,
    // and a point at the root comes out at 50.
    putf(rdram, root + jr::kTranslation, -f32(rdram, placement));
    put32(rdram, root + jr::kTranslation + 4, u32(rdram, placement + 4));
    put32(rdram, root + jr::kTranslation + 8, u32(rdram, placement + 8));
    root_matrix(rdram, ctx, matrix, angle, root);
    product(rdram, ctx, scale, matrix, node(slot, 0) + kLocal);
    args(ctx, node(slot, 0));
    GAME_CALL(80002568);
    putf(rdram, root + jr::kHeading, angle);

    // Runs even without a new pose, since the placement or facing may have changed. It needs the
    // world matrices from the tree update above.
    for (uint32_t j = 1; j <= kJoints; ++j) {
        const uint32_t jt = joint(slot, j), world = node(slot, j) + kWorld;
        putf(rdram, jt + jr::kHeading, f32(rdram, jt + jr::kRotation + 4) + angle);
        world_point(rdram, ctx, stack, world, jt + jr::kCentre, jt + jr::kWorldCentre);
        world_point(rdram, ctx, stack, world, jt + jr::kTop, jt + jr::kWorldTop);
    }

    // The flags are compared as a whole value, so 131 still fires events. Requiring a new pose
    // keeps a held frame from firing twice. Events count frames from 1, so frame 0 is passed as 1.
    if (flags != 130 && flags != 132 && pose_built) {
        args(ctx, slot, uint32_t(f + 1));
        GAME_CALL(800138FC);
    }
    // Cleared last, because the tests above need its value throughout the call.
    put8(rdram, s + stream_slot::kFirstUpdate, 0);
}

// a0 slot: the ready key pose into joints 1-19.
GAME_FUNC(main_1050, 80012F90, 0xA4) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const uint32_t s = stream(slot);
    Frame frame(rdram, ctx, 0x28);
    // Entries differ in length, so each one's address is known only from the decoder's return
    // value; all 19 have to be read in order.
    uint32_t entry = u32(rdram, s + stream_slot::kBuffers + 4 * u8(rdram, s + stream_slot::kReady));
    for (uint32_t j = 1; j <= kJoints; ++j) {
        const uint32_t jt = joint(slot, j);
        args(ctx, entry, jt + jr::kRotation, jt + jr::kTranslation);
        GAME_CALL(8001366C);
        entry = U32(ctx->r2);
    }
}

// a0 slot, a1 k: advances the stream and moves the joints towards the new
// key pose by step weight k mod 3.
GAME_FUNC(main_1050, 80013034, 0x638) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t k = int32_t(U32(ctx->r5));
    // Three floats of each kind per joint 1-19, by joint number.
    Frame frame(rdram, ctx, 0x200);
    // Each block holds 20 triples of 12 bytes, 240 in all, so the rotations end at 0x100 where the
    // translations begin. Triple 0 is not used.
    const uint32_t rotations = frame.at(0x10), translations = frame.at(0x100);
    // The stream must advance before kReady is read below, or the joints would move towards the
    // old key pose.
    CALL_WITH(8001258C, slot);
    const float w = f32(rdram, kStepWeights + uint32_t(4 * (k % 3)));
    const uint32_t s = stream(slot);
    uint32_t entry = u32(rdram, s + stream_slot::kBuffers + 4 * u8(rdram, s + stream_slot::kReady));
    for (uint32_t j = 1; j <= kJoints; ++j) {
        // An entry without translation leaves the joint where it is.
        for (uint32_t a = 0; a < 3; ++a) {
            put32(rdram, translations + 12 * j + 4 * a, u32(rdram, joint(slot, j) + jr::kTranslation + 4 * a));
        }
        args(ctx, entry, rotations + 12 * j, translations + 12 * j);
        GAME_CALL(8001366C);
        entry = U32(ctx->r2);
    }
    const Limits limits{kStepUpper, kStepStep, kStepLower, kStepFlip, false};
    for (uint32_t step = 1; step <= kJoints; ++step) {
        const uint32_t n = u8(rdram, kStepJoint + step);
        const uint32_t jt = joint(slot, n);
        // Other joints need no translation here, as 80012648 derives theirs from the parent.
        if (root_joint(rdram, n)) {
            for (uint32_t a = 0; a < 3; ++a) {
                const uint32_t at = jt + jr::kTranslation + 4 * a;
                const float t = f32(rdram, at);
                putf(rdram, at, t + w * (f32(rdram, translations + 12 * n + 4 * a) - t));
            }
        }
        float d[3];
        // Rotations are addressed from the start of the joint record, which relies on
        // jr::kRotation being 0.
        for (uint32_t a = 0; a < 3; ++a) d[a] = f32(rdram, rotations + 12 * n + 4 * a) - f32(rdram, jt + 4 * a);
        differences(rdram, d, limits);
        flip(rdram, d, limits);
        // The new angle is stored unwrapped; it is the differences that are wrapped, each time
        // they are taken. A weight of 0.5 would take 170 towards -170 by half of +20, to 180,
        // given a step of 360.
        for (uint32_t a = 0; a < 3; ++a) putf(rdram, jt + 4 * a, f32(rdram, jt + 4 * a) + w * d[a]);
    }
}

// a0 slot, a1 frame (0-4), a2 flags: blends the joints with the previous
// pose by the frame's weight.
GAME_FUNC(main_1050, 800129C4, 0x5CC) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const int32_t f = int32_t(U32(ctx->r5));
    const uint32_t flags = U32(ctx->r6);
    const float w = f32(rdram, kBlendWeights + uint32_t(4 * f));
    // Makes the previous pose relative to joint 1, dropping the travel of the old motion. The
    // origin is copied first because the loop changes joint 1 too: with x at 30 for joint 1 and 35
    // for joint 4, they become 0 and 5. Later frames skip this, as their previous pose is the
    // blended one stored by 80012648.
    if (f == 0 && (flags & 4) == 0) {
        const uint32_t first = joint(slot, 1) + jr::kPreviousTranslation;
        const float x = f32(rdram, first), y = f32(rdram, first + 4), z = f32(rdram, first + 8);
        for (uint32_t j = 1; j <= kJoints; ++j) {
            const uint32_t p = joint(slot, j) + jr::kPreviousTranslation;
            putf(rdram, p, f32(rdram, p) - x);
            if ((flags & 8) != 0) putf(rdram, p + 4, f32(rdram, p + 4) - y);
            putf(rdram, p + 8, f32(rdram, p + 8) - z);
        }
    }
    const Limits limits{kBlendUpper, kBlendStep, kBlendLower, kBlendFlip, true};
    for (uint32_t j = 1; j <= kJoints; ++j) {
        const uint32_t jt = joint(slot, j);
        if (root_joint(rdram, j)) {
            for (uint32_t a = 0; a < 3; ++a) {
                const uint32_t at = jt + jr::kTranslation + 4 * a;
                const float t = f32(rdram, at);
                putf(rdram, at, t + w * (f32(rdram, jt + jr::kPreviousTranslation + 4 * a) - t));
            }
        }
        float d[3];
        for (uint32_t a = 0; a < 3; ++a) d[a] = f32(rdram, jt + jr::kPreviousRotation + 4 * a) - f32(rdram, jt + 4 * a);
        differences(rdram, d, limits);
        // The slot holds the wrapped difference only for now; 80012648 puts the final rotation
        // there when it builds the matrices.
        for (uint32_t a = 0; a < 3; ++a) putf(rdram, jt + jr::kPreviousRotation + 4 * a, d[a]);
        flip(rdram, d, limits);
        for (uint32_t a = 0; a < 3; ++a) putf(rdram, jt + 4 * a, f32(rdram, jt + 4 * a) + w * d[a]);
    }
}

// a0 slot: the local matrices of parts 1-19 from their joints, in the step
// order, each child placed at its pivot in its parent's matrix.
GAME_FUNC(main_1050, 80012648, 0x37C) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    Frame frame(rdram, ctx, 0x5A0);
    // Room for 20 matrices of 64 bytes, indexed by joint number; entry 0 stays unset, so parent 0
    // must not be looked up.
    const uint32_t stack = frame.at(0), t = frame.at(0x20), matrices = frame.at(0x60);
    const uint32_t body_class = u8(rdram, slots::kBodyClass.at(slot));
    auto m = [&](uint32_t n) { return matrices + 64 * n; };
    auto pivot = [&](uint32_t n, uint32_t axis) { return int32_t(s8(rdram, kPivots + 2 * n + axis)); };
    for (uint32_t step = 1; step <= kJoints; ++step) {
        const uint32_t n = u8(rdram, kStepJoint + step), p = u8(rdram, kParentJoint + n);
        const uint32_t jt = joint(slot, n);
        // The child's pivot, taken from its parent's, is carried through the parent's matrix into
        // the child's translation. Pivots (10, 40) and (10, 25) give the point (0, 15, 0).
        if (p != 0) {
            put32(rdram, stack + 16, jt + jr::kTranslation);
            put32(rdram, stack + 20, jt + jr::kTranslation + 4);
            put32(rdram, stack + 24, jt + jr::kTranslation + 8);
            args(ctx, m(p), bits(float(pivot(n, 0) - pivot(p, 0))), bits(float(pivot(n, 1) - pivot(p, 1))), 0);
            GAME_CALL(800345E0);
        }
        // The joint's rotation is used as it stands and is not multiplied by the parent's; the
        // parent settles only where the joint sits.
        args(ctx, m(n), u32(rdram, jt), u32(rdram, jt + 4), u32(rdram, jt + 8));
        GAME_CALL(80010B60);
        for (uint32_t a = 0; a < 3; ++a) put32(rdram, m(n) + 48 + 4 * a, u32(rdram, jt + jr::kTranslation + 4 * a));

        const uint32_t group = u8(rdram, kSizeGroup + n);
        float row[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Group 255 is only shifted, so that its pivot falls on the joint. Other parts are scaled
        // first and then shifted: x 10 with scale 1.5, offset 1 and pivot 4 gives 12.
        if (group == 255) {
            row[12] = float(-pivot(n, 0));
            row[13] = float(-pivot(n, 1));
        } else {
            row[0] = f32(rdram, kScaleX + 4 * body_class);
            row[5] = f32(rdram, kScaleY + 4 * body_class);
            row[10] = f32(rdram, kScaleZ + 4 * body_class);
            const uint32_t offsets = u32(rdram, kGroupOffsetsX + 4 * group);
            row[12] = f32(rdram, offsets + 4 * body_class) - float(pivot(n, 0));
            row[13] = f32(rdram, kOffsetY + 4 * body_class) - float(pivot(n, 1));
            row[14] = f32(rdram, kOffsetZ + 4 * body_class);
        }
        for (uint32_t i = 0; i < 16; ++i) putf(rdram, t + 4 * i, row[i]);
        // The scale goes into the part's local matrix but not into m(n), so it is not passed on to
        // the children's positions.
        product(rdram, ctx, t, m(n), node(slot, n) + kLocal);
        for (uint32_t a = 0; a < 3; ++a) {
            // This pose becomes the previous one for the next blend, including any blend or
            // override already applied.
            put32(rdram, jt + jr::kPreviousTranslation + 4 * a, u32(rdram, jt + jr::kTranslation + 4 * a));
            put32(rdram, jt + jr::kPreviousRotation + 4 * a, u32(rdram, jt + jr::kRotation + 4 * a));
        }
    }
}

// a0 joint entry, a1 rotation out, a2 translation out: one joint of a key
// pose (4, 7 or 8 bytes at any byte offset); v0 = the address after it.
GAME_FUNC(main_1050, 8001366C, 0x1F8) {
    const uint32_t entry = U32(ctx->r4), rotation = U32(ctx->r5), translation = U32(ctx->r6);
    const uint32_t w = word_at(rdram, entry);
    const double unit = f64(rdram, kRotationUnit);
    // Three unsigned 10-bit angles, x in the lowest bits, leaving bits 30 and 31 to tell the
    // entry's form. The word 0x401 is one unit each for x and y, and none for z.
    for (uint32_t a = 0; a < 3; ++a) putf(rdram, rotation + 4 * a, float(double(int32_t((w >> (10 * a)) & 0x3FF)) * unit));
    // Rotation only: the translation output is left untouched, so callers must have a usable value
    // there beforehand.
    if ((w & 0x80000000u) == 0) {
        ctx->r2 = S32(entry + 4);
        return;
    }
    if ((w & 0x40000000u) != 0) {
        const double delta = f64(rdram, kDeltaUnit);
        for (uint32_t a = 0; a < 3; ++a) {
            const uint8_t b = u8(rdram, entry + 4 + a);
            // Sign and magnitude, not two's complement: 0x85 is -5. The stored absolute position
            // is not updated, so successive deltas do not add up.
            const int32_t v = (b & 0x80) != 0 ? -int32_t(b & 0x7F) : int32_t(b & 0x7F);
            putf(rdram, translation + 4 * a,
                 float(double(f32(rdram, kPreviousAbsolute + 4 * a)) + double(v) * delta));
        }
        ctx->r2 = S32(entry + 7);
        return;
    }
    const uint32_t v = word_at(rdram, entry + 4);
    // Each magnitude lies below its own sign bit: x in bits 0-9 with sign 10, y in 11-20 with sign
    // 21, z in 22-30 with sign 31. The word 0x405 gives x -5, y 0 and z 0. With nine bits, z
    // reaches 511 at most.
    const int32_t x = int32_t(v & 0x3FF), y = int32_t((v >> 11) & 0x3FF), z = int32_t((v >> 22) & 0x1FF);
    const float values[3] = {float((v & 0x400) != 0 ? -x : x), float((v & 0x200000) != 0 ? -y : y),
                             float((v & 0x80000000u) != 0 ? -z : z)};
    for (uint32_t a = 0; a < 3; ++a) {
        putf(rdram, translation + 4 * a, values[a]);
        putf(rdram, kPreviousAbsolute + 4 * a, values[a]);
    }
    ctx->r2 = S32(entry + 8);
}

// a0 slot: bounds, centre and top point of parts 1-19.
GAME_FUNC(main_1050, 80011B84, 0xC8) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    Frame frame(rdram, ctx, 0x28);
    for (uint32_t j = 1; j <= kJoints; ++j) {
        const uint32_t jt = joint(slot, j);
        args(ctx, node(slot, j), jt + jr::kCentre, jt + jr::kBoundsMax, jt + jr::kBoundsMin);
        GAME_CALL(80011190);
        // The top point is the centre raised to the greatest y. For a part without vertices the
        // earlier centre and bounds stay, and the top is taken from those.
        put32(rdram, jt + jr::kTop, u32(rdram, jt + jr::kCentre));
        put32(rdram, jt + jr::kTop + 4, u32(rdram, jt + jr::kBoundsMax + 4));
        put32(rdram, jt + jr::kTop + 8, u32(rdram, jt + jr::kCentre + 8));
    }
}

// a0 part node, a1 centre out, a2 maximum out, a3 minimum out: over the
// node's vertex list; nothing is written for an empty list.
GAME_FUNC(main_1050, 80011190, 0x1F4) {
    const uint32_t n = U32(ctx->r4), centre = U32(ctx->r5), maximum = U32(ctx->r6), minimum = U32(ctx->r7);
    const uint32_t count = u8(rdram, n + kVertexCount);
    if (count == 0) return;
    const uint32_t vertices = u32(rdram, n + kVertices);
    int32_t hi[3] = {0, 0, 0}, lo[3] = {0, 0, 0};
    int64_t sum[3] = {0, 0, 0};
    for (uint32_t v = 0; v < count; ++v) {
        for (uint32_t a = 0; a < 3; ++a) {
            const int32_t c = s16(rdram, vertices + 16 * v + 2 * a);
            // The first vertex sets both bounds, so the zeros above never count; a list with only
            // negative values keeps a negative maximum.
            if (v == 0 || c > hi[a]) hi[a] = c;
            if (v == 0 || c < lo[a]) lo[a] = c;
            sum[a] += c;
        }
    }
    // The count byte is converted as signed and corrected when its top bit is set: 200 reads as
    // -56 before the constant is added.
    double divisor = double(int32_t(int8_t(count)));
    if ((count & 0x80) != 0) divisor += f64(rdram, kBoundsHigh);
    const float scale = float(f64(rdram, kBoundsScale) / divisor);
    for (uint32_t a = 0; a < 3; ++a) {
        // The centre comes from the sum of all vertices, not from the middle of the bounds, so it
        // leans towards where vertices are dense. Only the centre is scaled.
        putf(rdram, centre + 4 * a, float(sum[a]) * scale);
        putf(rdram, maximum + 4 * a, float(hi[a]));
        putf(rdram, minimum + 4 * a, float(lo[a]));
    }
}
