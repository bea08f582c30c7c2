// The four strand meshes around the square: three strands of seven points
// per side, deflected by patterned pulls and by contacts with the object
// slots' joints, springing back frame by frame; their display lists, vertex
// placement, visibility and facing tests.
#include <cmath>

#include "game_code/game_functions.h"
#include "game_code/scene_variants.hpp"
#include "game_code/slot_layout.hpp"
#include "guest.hpp"

GAME_DECL(80000898); // heap allocate
GAME_DECL(80000A00); // heap free
GAME_DECL(80001800); // node initialisation
GAME_DECL(8000186C); // slot registration
GAME_DECL(800018D4); // node attach
GAME_DECL(80002568); // node tree update
GAME_DECL(8000244C); // facing test
GAME_DECL(80010CE4); // rotation about y
GAME_DECL(80032050); // random number
GAME_DECL(800343C0); // matrix product
// These six are defined further down in this file. The declarations let routines placed above them
// reach them through GAME_CALL.
GAME_DECL(8001EC10);
GAME_DECL(8001EE64);
GAME_DECL(8001F038);
GAME_DECL(8001F274);
GAME_DECL(8001F538);
GAME_DECL(8001F6AC);

using namespace game_code::guest;
using namespace game_code::scene_variants;
using game_code::bits_to_float;
using game_code::float_to_bits;
namespace sr = game_code::scene_variants::strand_record;
namespace slots = game_code::slots;

namespace {

// These addresses hold doubles in guest memory, read with f64 where they are used. The sums run in
// double and are narrowed to float at the store, so doing them in float could change the last bits
// of a swing.
constexpr uint32_t kMidpointFactor = 0x8004ABF0, kPullScale = 0x8004ABF8, kTargetFactor = 0x8004AC00;
constexpr uint32_t kSideAngle = 0x8004AC38;
constexpr uint32_t kReverse = 0x8004AC40, kRest = 0x8004AC48, kStepFactor = 0x8004AC50;
constexpr uint32_t kReverseStage7 = 0x8004AC58, kStepStage7 = 0x8004AC60;
constexpr uint32_t kCombinerSwitch = 0x8003FDB2; // halfword
constexpr uint32_t kFacingPoints = 0x80047BC0, kFacingOthers = 0x80047B90;
// Strand positions are held within 180 either way, well inside the 224 at which the falloff
// division in 8001EC10 would reach zero. Pattern 9 skips this clamp with its fixed 220, which is
// still inside.
constexpr float kLimit = 180.0f;
constexpr float kSideDistance = 230.0f;
constexpr uint32_t kColumns = 7, kStrandsPerSide = 3, kSegments = 6;

// Contacts and patterns name a side, while strand records are indexed by block, and this byte
// table converts one to the other. The mesh code uses the block number directly as the node
// number, so it must not be converted a second time there.
uint32_t block_of(const uint8_t* rdram, uint32_t side) { return u8(rdram, kBlockOfSide + side); }

float clamp_position(float v) { return v > kLimit ? kLimit : v < -kLimit ? -kLimit : v; }

// A pull pattern's move of one record: start and target of height and depth
// over a number of frames.
struct Pull {
    // The pattern tables in 8001F6AC fill this by position, so the field order matters: {-5, -10,
    // 0, 0} is height -5 moving to -10 with no depth.
    float height, target_height, depth, target_depth;
};

// Overwrites the whole record, so a height-only pull also drops a depth swing still running on
// that strand. The steps are linear: height -5 to -10 over 6 frames gives about -0.83 a frame.
void set_pull(uint8_t* rdram, uint32_t rec, float position, const Pull& p, int16_t pattern, int16_t frames) {
    // frames must not be zero, since nothing guards this division; the patterns pass 4 to 12.
    const float reciprocal = 1.0f / float(frames);
    putf(rdram, rec + sr::kPosition, position);
    putf(rdram, rec + sr::kHeight, p.height);
    putf(rdram, rec + sr::kDepth, p.depth);
    putf(rdram, rec + sr::kTargetHeight, p.target_height);
    putf(rdram, rec + sr::kTargetDepth, p.target_depth);
    putf(rdram, rec + sr::kHeightStep, (p.target_height - p.height) * reciprocal);
    putf(rdram, rec + sr::kDepthStep, (p.target_depth - p.depth) * reciprocal);
    // The pattern number doubles as the stage. The per-frame update tests it for 7, which swings
    // with its own depth factors and a longer countdown.
    put16(rdram, rec + sr::kStage, uint16_t(pattern));
    put16(rdram, rec + sr::kCountdown, uint16_t(frames));
}

// With both steps at zero the update moves neither axis, so a cleared strand stays straight until
// the next pull or contact.
void clear_record(uint8_t* rdram, uint32_t rec) {
    for (uint32_t off : {sr::kPosition, sr::kHeight, sr::kDepth, sr::kTargetHeight, sr::kTargetDepth, sr::kHeightStep,
                         sr::kDepthStep}) {
        put32(rdram, rec + off, 0);
    }
    put16(rdram, rec + sr::kStage, 0);
    put16(rdram, rec + sr::kCountdown, 0);
}

uint32_t heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    return U32(ctx->r2);
}

} // namespace

// Builds the four sides: each cleared, placed 230 out from the centre and
// turned by its multiple of the side angle, meshed, with no contacts.
GAME_FUNC(main_1050, 8001FFCC, 0x138) {
    const uint32_t frame = push_frame(ctx, 0x68);
    put32(rdram, frame + 0x64, U32(ctx->r31));
    const uint32_t rotation = frame + 0x20;
    for (uint32_t k = 0; k < 4; ++k) {
        // Pattern 11 clears the three strand records of the block that belongs to side k.
        args(ctx, 11, k, 0);
        GAME_CALL(8001F6AC);
        const uint32_t node = side_node(k);
        // The first four arguments travel in registers; the fifth, the distance as float bits,
        // goes to the stack word at sp + 16.
        put32(rdram, frame + 16, float_to_bits(kSideDistance));
        args(ctx, node, 4, 0, 0);
        GAME_CALL(80001800);
        args(ctx, rotation, float_to_bits(float(double(k) * f64(rdram, kSideAngle))));
        GAME_CALL(80010CE4);
        args(ctx, node + kNodeMatrix, rotation, node + kNodeMatrix);
        GAME_CALL(800343C0);
        args(ctx, k);
        GAME_CALL(8001F038);
        args(ctx, node);
        GAME_CALL(80002568);
        for (uint32_t j = 0; j < kStrandsPerSide; ++j) {
            // 0xFFFF reads back as -1 through s16, which 8001F274 takes as no owner.
            put16(rdram, contact(k, j), 0xFFFF);
            put16(rdram, contact(k, j) + 2, 0);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x64));
    pop_frame(ctx, 0x68);
}

// a0 side: its vertex and list blocks from the heap, six slot records (one
// per segment) and the 84 vertices with their texture and shade.
GAME_FUNC(main_1050, 8001F038, 0x22C) {
    const uint32_t side = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 56);
    put32(rdram, frame + 0x30, U32(ctx->r31));
    const uint32_t node = side_node(side);
    // The node owns both blocks until 800204FC frees them through these same two fields. The 84
    // vertices fill 84 * 16 = 1344 bytes, and one list serves all six segments of the side.
    put32(rdram, node + kSideVertices, heap_alloc(rdram, ctx, kVertexBlockBytes));
    put32(rdram, node + kNodeList, heap_alloc(rdram, ctx, kListBlockBytes));
    args(ctx, u32(rdram, node + kNodeList));
    GAME_CALL(8001EE64);
    const uint32_t vertices = u32(rdram, node + kSideVertices);
    for (uint32_t i = 0; i < kSegments; ++i) {
        // The field is cleared before the two calls and read back after them; the address it then
        // holds is this segment's own record.
        put32(rdram, node + kNodeSlot, 0);
        args(ctx, node, 0);
        GAME_CALL(800018D4);
        args(ctx, node);
        GAME_CALL(8000186C);
        const uint32_t rec = u32(rdram, node + kNodeSlot);
        put32(rdram, rec + 0x00, 1);
        // The middle of the segment along the side: segment 0 runs from -224 to -150, so its
        // centre is -187.
        putf(rdram, rec + 0x0C, float(74 * int32_t(i) - 187));
        putf(rdram, rec + 0x10, 200.0f);
        // 24 vertices are two columns of 12, and 192 bytes is one column. Segment i thus uses
        // columns i and i + 1, sharing a column with each neighbour; segment 5 starts at vertex 60
        // and ends exactly at 84.
        put16(rdram, rec + 0x2C, 24);
        put16(rdram, rec + 0x2E, 0);
        put32(rdram, rec + 0x30, vertices + 192 * i);
        // Kept so that 8001EC10 can find the record and write its depth. The 40-byte block holds
        // six of these addresses, then seven halfword column depths from 0x18.
        put32(rdram, kSideBlocks + 40 * side + 4 * i, rec);
    }
    for (uint32_t c = 0; c < kColumns; ++c) {
        const int32_t x = 74 * int32_t(c) - 224;
        for (uint32_t j = 0; j < kStrandsPerSide; ++j) {
            for (uint32_t k = 0; k < 4; ++k) {
                // Vertices are ordered by column, then strand, then corner. The list in 8001EE64,
                // the 192-byte segment stride and 8001EC10 all rely on this order.
                const uint32_t v = vertices + 16 * (12 * c + 4 * j + k);
                GAME_CALL(80032050);
                const int32_t r = int32_t(U32(ctx->r2) % 8);
                const uint8_t shade = u8(rdram, kCornerShade + k);
                put16(rdram, v + 0, uint16_t(x));
                // 7168 is 224 * 32, so the coordinate counts from the side's left end with five
                // fraction bits. Column 1 with r = 3 gives (-150 + 3) * 32 + 7168 = 2464, or 77
                // texels. The random 0 to 7 shifts the texture alone, not the vertex.
                put16(rdram, v + 8, uint16_t((x + r) * 32 + 7168));
                put16(rdram, v + 10, uint16_t(u8(rdram, kCornerT + k) * 32));
                put8(rdram, v + 12, shade);
                put8(rdram, v + 13, shade);
                put8(rdram, v + 14, shade);
                put8(rdram, v + 15, 255);
            }
        }
    }
    // Fills in the height and depth that the loop left unwritten. It also writes into the segment
    // records, so their addresses must already be in the side block.
    args(ctx, vertices, side);
    GAME_CALL(8001EC10);
    ctx->r31 = S32(u32(rdram, frame + 0x30));
    pop_frame(ctx, 56);
}

// a0 list block: the fixed list that joins the two loaded vertex rows in
// twelve triangles (the slot records load the vertices).
GAME_FUNC(main_1050, 8001EE64, 0x1AC) {
    const uint32_t list = U32(ctx->r4);
    const bool two_cycle = s16(rdram, kCombinerSwitch) != 0;
    // Triangle indices are stored doubled. 0x0604061C, 0x00061C1E holds vertices 2, 3, 14 and 3,
    // 14, 15: corners 2 and 3 of one column joined to the same corners 12 further on. The next
    // pair does this for corners 0 and 1, so each strand is two flat strips, four triangles per
    // segment. The switch is read once here, so a later change to it does not alter a list already
    // built.
    const uint32_t words[26] = {
        0xD9FFF9FF, 0x00000000,                                                   //
        0xE200001C, 0x0F0A4000,                                                   //
        two_cycle ? 0xFC45FEA3u : 0xFC45FE8Bu, two_cycle ? 0xF00FF83Fu : 0xFFFFF9FCu, //
        0xE3000A01, two_cycle ? 0x00100000u : 0x00000000u,                        //
        0x0604061C, 0x00061C1E, 0x06000218, 0x0002181A, 0x060C0E24, 0x000E2426,   //
        0x06080A20, 0x000A2022, 0x0614162C, 0x00162C2E, 0x06101228, 0x0012282A,   //
        0xE7000000, 0x00000000,                                                   //
        0xD9FFFFFF, 0x00000400,                                                   //
        0xDF000000, 0x00000000};
    for (uint32_t i = 0; i < 26; ++i) put32(rdram, list + 4 * i, words[i]);
}

// a0 vertex block, a1 strand block: each column's points follow the three
// strand deflections, scaled down toward the side's ends; the deepest strand
// gives each segment's slot record its depth.
GAME_FUNC(main_1050, 8001EC10, 0x254) {
    const uint32_t vertices = U32(ctx->r4);
    const uint32_t b = U32(ctx->r5);
    const uint32_t block = kSideBlocks + 40 * b;
    for (uint32_t c = 0; c < kColumns; ++c) {
        const float x = float(74 * int32_t(c) - 224);
        float depth = 0.0f;
        for (uint32_t j = 0; j < kStrandsPerSide; ++j) {
            const uint32_t rec = strand(b, j);
            const float u = f32(rdram, rec + sr::kPosition);
            // The pull has full strength at u and falls off linearly to zero at -224 and 224. With
            // u = 0, column 0 gets 0, column 3 (x = -2) gets 222 / 224 = 0.99 and column 6 (x =
            // 220) gets 4 / 224 = 0.02. u must stay strictly between -224 and 224, or a divisor
            // can become zero.
            const float r = u > x ? (x + 224.0f) / (u + 224.0f) : (224.0f - x) / (224.0f - u);
            const float h = r * f32(rdram, rec + sr::kHeight) + float(u8(rdram, kBaseHeights + j));
            // Declared outside the strand loop and overwritten on each pass, so what is left for
            // the column depth below is the value of strand 2, whichever strand is pulled
            // furthest.
            depth = r * f32(rdram, rec + sr::kDepth);
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t v = vertices + 16 * (12 * c + 4 * j + k);
                // The sum is cut toward zero, not rounded, before it is stored as a halfword.
                put16(rdram, v + 2, uint16_t(zarnet_arith::trunc_w_s(h + float(s8(rdram, kCornerHeights + k)))));
                put16(rdram, v + 4, uint16_t(zarnet_arith::trunc_w_s(depth + float(s8(rdram, kCornerDepths + k)))));
            }
        }
        put16(rdram, block + 0x18 + 2 * c, uint16_t(zarnet_arith::trunc_w_s(depth)));
    }
    for (uint32_t i = 0; i < kSegments; ++i) {
        const int16_t a = s16(rdram, block + 0x18 + 2 * i), n = s16(rdram, block + 0x18 + 2 * (i + 1));
        // The segment takes the larger of its two column depths: 40 and 25 give 40, while -10 and
        // -20 give -10.
        putf(rdram, u32(rdram, block + 4 * i) + 0x14, float(a > n ? a : n));
    }
}

// Per frame: registered contacts deflect their strands afresh, then every
// deflection moves a step and, when its countdown runs out, swings back
// smaller until it comes to rest.
GAME_FUNC(main_1050, 80020104, 0x3F8) {
    const uint32_t frame = push_frame(ctx, 40);
    put32(rdram, frame + 0x20, U32(ctx->r31));
    // Contacts come first, so a new one already takes its first step this frame. Contacts are not
    // cleared here: while one stays registered its strand is reset each frame, the countdown
    // starts again from 6, and the swing back is not played out until the contact is removed.
    GAME_CALL(8001F274);
    const double d1 = f64(rdram, kReverse), d2 = f64(rdram, kRest), d3 = f64(rdram, kStepFactor);
    const double d4 = f64(rdram, kReverseStage7), d5 = f64(rdram, kStepStage7);
    for (uint32_t b = 0; b < 4; ++b) {
        for (uint32_t j = 0; j < kStrandsPerSide; ++j) {
            const uint32_t rec = strand(b, j);
            const int16_t countdown = int16_t(s16(rdram, rec + sr::kCountdown) - 1);
            put16(rdram, rec + sr::kCountdown, uint16_t(countdown));
            // A zero step marks an axis at rest. Height and depth are handled separately but share
            // one countdown and one stage.
            if (f32(rdram, rec + sr::kHeightStep) != 0.0f) {
                float h = f32(rdram, rec + sr::kHeight) + f32(rdram, rec + sr::kHeightStep);
                putf(rdram, rec + sr::kHeight, h);
                if (countdown <= 0) {
                    // At the end of a swing the next target lies on the other side of rest, scaled
                    // by the reverse factor. Pattern 1 reaches height -10 on its sixth update,
                    // when the countdown hits 0, and then heads for 10 times that factor.
                    const float t = float(-double(f32(rdram, rec + sr::kTargetHeight)) * d1);
                    putf(rdram, rec + sr::kTargetHeight, t);
                    if (double(std::fabs(t)) < d2) {
                        putf(rdram, rec + sr::kHeight, 0.0f);
                        putf(rdram, rec + sr::kTargetHeight, 0.0f);
                        putf(rdram, rec + sr::kHeightStep, 0.0f);
                        // The stage is cleared by whichever axis stops last. If both stop in the
                        // same frame, height still sees a running depth step here, and the depth
                        // branch then does the clearing.
                        if (f32(rdram, rec + sr::kDepthStep) == 0.0f) put16(rdram, rec + sr::kStage, 0);
                    } else {
                        putf(rdram, rec + sr::kHeightStep, float(double(t - h) * d3));
                    }
                }
            }
            if (f32(rdram, rec + sr::kDepthStep) != 0.0f) {
                const float d = f32(rdram, rec + sr::kDepth) + f32(rdram, rec + sr::kDepthStep);
                putf(rdram, rec + sr::kDepth, d);
                // Leaving the pass here loses nothing, because the countdown reload at its end
                // applies just when the countdown has run out.
                if (countdown > 0) continue;
                // Read before the stage can be changed below, so one turn uses matching stage 7
                // factors for both its target and its step.
                const bool seventh = s16(rdram, rec + sr::kStage) == 7;
                const float t = float(-double(f32(rdram, rec + sr::kTargetDepth)) * (seventh ? d4 : d1));
                putf(rdram, rec + sr::kTargetDepth, t);
                if (double(std::fabs(t)) < d2) {
                    putf(rdram, rec + sr::kDepth, 0.0f);
                    putf(rdram, rec + sr::kTargetDepth, 0.0f);
                    putf(rdram, rec + sr::kDepthStep, 0.0f);
                    if (f32(rdram, rec + sr::kHeightStep) == 0.0f) put16(rdram, rec + sr::kStage, 0);
                } else {
                    putf(rdram, rec + sr::kDepthStep, float(double(t - d) * (seventh ? d5 : d3)));
                }
            }
            if (countdown <= 0) {
                // Stage 7 gets 13 frames per swing. Once its new target depth is positive it
                // becomes stage 6, so that swing still lasts 13 frames but later turns use the
                // common factors and 6 frames. Strands at rest are reloaded too, which keeps their
                // countdown from running ever further below zero.
                if (s16(rdram, rec + sr::kStage) == 7) {
                    put16(rdram, rec + sr::kCountdown, 13);
                    if (f32(rdram, rec + sr::kTargetDepth) > 0.0f) put16(rdram, rec + sr::kStage, 6);
                } else {
                    put16(rdram, rec + sr::kCountdown, 6);
                }
            }
        }
        // The mesh is rebuilt every frame, even for a block at rest. The block number selects the
        // node directly here, with no lookup in the side table.
        args(ctx, u32(rdram, side_node(b) + kSideVertices), b);
        GAME_CALL(8001EC10);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x20));
    pop_frame(ctx, 40);
}

// Every registered contact becomes a fresh deflection of its strand at the
// joint (or the midpoint of two joints), seen in the side's own frame.
GAME_FUNC(main_1050, 8001F274, 0x288) {
    const uint32_t frame = push_frame(ctx, 64);
    put32(rdram, frame + 0x24, U32(ctx->r31));
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < kStrandsPerSide; ++j) {
            const int16_t owner = s16(rdram, contact(k, j));
            const int16_t selector = s16(rdram, contact(k, j) + 2);
            // A negative owner or a zero selector means that no contact is registered for this
            // strand.
            if (owner < 0 || selector == 0) continue;
            auto point = [&](uint32_t n) {
                return slots::joint(uint32_t(owner), u8(rdram, kJointBytes + n)) + slots::joint_record::kWorldCentre;
            };
            float x, y, z;
            // Both low bits set means two joints, found by dropping one bit at a time: selector 7
            // reads table entries 6 and 5. Other selectors index the joint table directly.
            if ((selector & 3) == 3) {
                const uint32_t a = point(uint32_t(selector & ~1)), b = point(uint32_t(selector & ~2));
                const double half = f64(rdram, kMidpointFactor);
                x = float(double(f32(rdram, a) + f32(rdram, b)) * half);
                y = float(double(f32(rdram, a + 4) + f32(rdram, b + 4)) * half);
                z = float(double(f32(rdram, a + 8) + f32(rdram, b + 8)) * half);
            } else {
                const uint32_t a = point(uint32_t(selector));
                x = f32(rdram, a);
                y = f32(rdram, a + 4);
                z = f32(rdram, a + 8);
            }
            y -= 2.0f;
            // Sides 0 and 2 run along x, and sides 1 and 3 along z. Depth is the distance outward
            // from the centre, so z = -250 on side 2 becomes 250, which is 20 beyond the side's
            // resting distance.
            const float position[4] = {x, z, x, z};
            const float depth[4] = {z, x, -z, -x};
            // 8001F538 opens no frame of its own, so it reads these three words at the same
            // offsets from sp. Their order is position, depth, height.
            putf(rdram, frame + 16, position[k]);
            putf(rdram, frame + 20, depth[k]);
            putf(rdram, frame + 24, y);
            args(ctx, k, j, 0, 6);
            GAME_CALL(8001F538);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x24));
    pop_frame(ctx, 64);
}

// a0 side, a1 strand, a2 stage tag, a3 frames; stack: position, depth,
// height. Sets the strand's deflection and, over a0 frames, its swing back.
GAME_FUNC(main_1050, 8001F538, 0x174) {
    const uint32_t side = U32(ctx->r4), j = U32(ctx->r5);
    const int16_t tag = int16_t(U32(ctx->r6)), frames = int16_t(U32(ctx->r7));
    float position = f32(rdram, sp(ctx) + 16);
    const float depth = f32(rdram, sp(ctx) + 20), height = f32(rdram, sp(ctx) + 24);
    const uint32_t o = block_of(rdram, side);
    // Blocks 0 and 1 count positions in the opposite direction; 8001F6AC flips its value in the
    // same way.
    if (o < 2) position = -position;
    position = clamp_position(position);
    const uint32_t rec = strand(o, j);
    // Stored relative to the strand's resting height, which 8001EC10 adds back when it places the
    // vertices.
    const float h = height - float(u8(rdram, kBaseHeights + j));
    const float d = depth - 230.0f;
    putf(rdram, rec + sr::kPosition, position);
    putf(rdram, rec + sr::kHeight, h);
    putf(rdram, rec + sr::kDepth, d);
    float th = 0.0f, td = 0.0f, hs = 0.0f, ds = 0.0f;
    // With zero frames the division is skipped and the steps stay zero, so the strand holds this
    // deflection without swinging back. Otherwise the target lies on the opposite side of rest,
    // and each frame covers the pull scale divided by frames of the way there.
    if (frames != 0) {
        const double factor = f64(rdram, kTargetFactor);
        th = float(-double(h) * factor);
        td = float(-double(d) * factor);
        const double f = f64(rdram, kPullScale) / double(frames);
        hs = float(double(th - h) * f);
        ds = float(double(td - d) * f);
    }
    putf(rdram, rec + sr::kTargetHeight, th);
    putf(rdram, rec + sr::kTargetDepth, td);
    putf(rdram, rec + sr::kHeightStep, hs);
    putf(rdram, rec + sr::kDepthStep, ds);
    put16(rdram, rec + sr::kStage, uint16_t(tag));
    put16(rdram, rec + sr::kCountdown, uint16_t(frames));
}

// a0 owner slot, a1 joint selector, a2 side, a3 strand: registers a contact.
GAME_FUNC(main_1050, 8001F4FC, 0x3C) {
    // Each side and strand pair holds one contact, so a later call replaces the earlier one.
    // Passing owner 0xFFFF or selector 0 removes it.
    const uint32_t at = contact(U32(ctx->r6), U32(ctx->r7));
    put16(rdram, at, uint16_t(U32(ctx->r4)));
    put16(rdram, at + 2, uint16_t(U32(ctx->r5)));
}

// a0 pattern 1-12, a1 side, a2 value (float bits): one pull pattern on the
// side's block; other patterns change nothing.
GAME_FUNC(main_1050, 8001F6AC, 0x920) {
    const int32_t pattern = int32_t(U32(ctx->r4));
    const uint32_t b = block_of(rdram, U32(ctx->r5));
    float value = bits_to_float(U32(ctx->r6));
    if (b < 2) value = -value;
    value = clamp_position(value);
    const int16_t p = int16_t(pattern);
    // Strands that a pattern does not name keep whatever motion they have.
    auto pull = [&](uint32_t j, const Pull& move, int16_t frames) { set_pull(rdram, strand(b, j), value, move, p, frames); };
    switch (pattern) {
    case 1: pull(2, {-5, -10, 0, 0}, 6); break;
    case 2:
        pull(1, {-5, -10, 0, 0}, 12);
        pull(2, {5, 10, 0, 0}, 12);
        break;
    case 3: pull(0, {5, 10, 0, 0}, 12); break;
    case 4:
        pull(1, {-7.5f, -15, 0, 0}, 10);
        pull(2, {7.5f, 15, 0, 0}, 10);
        break;
    case 5:
        pull(0, {-7.5f, -15, 0, 0}, 10);
        pull(1, {7.5f, 15, 0, 0}, 10);
        break;
    case 6:
        // The depth grows with the strand number, 20, 40 and 60 at the targets, so the three
        // strands lean rather than move as one. Pattern 12 is the same move with the sign
        // reversed.
        pull(0, {0, 0, 10, 20}, 12);
        pull(1, {0, 0, 20, 40}, 12);
        pull(2, {0, 0, 30, 60}, 12);
        break;
    case 7:
        pull(0, {0, 0, 10, 20}, 7);
        pull(1, {-1.5f, -3, 20, 40}, 7);
        pull(2, {-1.5f, -3, 32.5f, 65}, 7);
        break;
    case 8:
        for (uint32_t j = 0; j < 3; ++j) pull(j, {5, 10, 0, 0}, 6);
        break;
    case 9:
        for (uint32_t j = 0; j < 3; ++j) {
            // Pulls the two blocks at opposite ends and ignores the value argument: side block 0
            // goes with block 3, because (0 + 3) % 4 = 3. The + 3 steps back by one without going
            // negative in unsigned arithmetic.
            set_pull(rdram, strand(b, j), -220.0f, {-2.5f, -5, 5, 10}, p, 4);
            set_pull(rdram, strand((b + 3) % 4, j), 220.0f, {-2.5f, -5, 5, 10}, p, 4);
        }
        break;
    case 10:
        // Acts on all four blocks at their middle, whatever side and value were passed. Height
        // goes from 3 to 6 in 4 frames, 0.75 a frame.
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t j = 0; j < 3; ++j) set_pull(rdram, strand(k, j), 0.0f, {3, 6, 0, 0}, p, 4);
        }
        break;
    case 11:
        for (uint32_t j = 0; j < 3; ++j) clear_record(rdram, strand(b, j));
        break;
    case 12:
        pull(0, {0, 0, -10, -20}, 12);
        pull(1, {0, 0, -20, -40}, 12);
        pull(2, {0, 0, -30, -60}, 12);
        break;
    default: break;
    }
}

// Frees each side's vertex and list blocks.
GAME_FUNC(main_1050, 800204FC, 0x58) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t node = side_node(k);
        for (uint32_t word : {kSideVertices, kNodeList}) {
            args(ctx, u32(rdram, node + word));
            GAME_CALL(80000A00);
            // Zeroed so that the node keeps no freed address. The per-frame update takes the
            // vertex block from this field without testing it, so it must not run again until the
            // sides are rebuilt.
            put32(rdram, node + word, 0);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// a0 (low 16 bits) non-zero shows the four sides, else hides them.
GAME_FUNC(main_1050, 80020554, 0x64) {
    const bool show = (U32(ctx->r4) & 0xFFFF) != 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t at = side_node(k) + kNodeFlags;
        // Changes the hidden bit alone and leaves the other flag bits as they were.
        put8(rdram, at, show ? uint8_t(u8(rdram, at) & ~kHidden) : uint8_t(u8(rdram, at) | kHidden));
    }
}

// v0 = 1 while the first side is shown.
GAME_FUNC(main_1050, 800205B8, 0x14) { ctx->r2 = s8(rdram, side_node(0) + kNodeFlags) >= 0 ? 1 : 0; }

// Each side's visibility word: 5 when its facing test passes, else 0.
GAME_FUNC(main_1050, 800205CC, 0x90) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, kFacingPoints + 12 * k, kFacingOthers + 12 * k);
        GAME_CALL(8000244C);
        // Just the low 16 bits of the test result count. 80015168 reads this word through
        // 8002065C, either using its low byte as the view class or choosing between two near
        // classes by whether it is zero, so both the 5 and the 0 matter there.
        put32(rdram, kSideVisibility + 4 * k, (U32(ctx->r2) & 0xFFFF) != 0 ? 5 : 0);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// v0 = the visibility word of side a0 & 3.
GAME_FUNC(main_1050, 8002065C, 0x14) { ctx->r2 = S32(u32(rdram, kSideVisibility + 4 * (U32(ctx->r4) & 3))); }
