// Pre-match scene graph (ovl_c): the root and fixed nodes, the 96 pool
// nodes, the 34 panel records with their objects made from the overlay's
// templates, the depth rule; and each frame, which panels hold pool nodes,
// the bounding quads of lent nodes and the panel slide.
#include <cstdio>

#include "prematch_logic.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace nf = game_code::prematch::state::node_field;

// Builds the scene's node and object records in game memory, then decides for each panel on every
// call whether it draws. Setup resets the shared object count, makes the pool nodes and panels,
// and links the panel nodes under the root. Later a panel with a non-transparent object borrows
// one pool node per object and returns them all once its objects are transparent. A zero owner
// word marks a pool node as free, and the object's node field is the other half of that link, so
// both are written together. Setup must come first, since lending relies on the template, style
// and node fields it fills.
GAME_DECL(80001800);
GAME_DECL(8000186C);
GAME_DECL(800018D4);
GAME_DECL(80031C90);
GAME_DECL(80032540);
GAME_DECL(8011A2E0);
GAME_DECL(8011B0E8);
GAME_DECL(8011B1EC);
GAME_DECL(80128230);
GAME_DECL_IN(801194A4, ovl_c);

namespace {

// The two values belong together: 16 + 15 + ... + 1 = 136, so a slide that starts at full offset
// with step 16 and loses 1 per frame lands on 0 after 16 frames.
constexpr uint32_t kSlideOut = 136, kSlideSpeed = 16;

uint32_t pool_node(const uint8_t* rdram, uint32_t k) { return u32(rdram, st::kNodePool) + st::kNodeSize * k; }

// The fifth argument travels as a stack word because the calling convention passes only the first
// four in registers.
void init_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t type) {
    args(ctx, node, type, 0, 0);
    stack_words(rdram, ctx, {0});
    GAME_CALL(80001800);
}

// The objects of panel i from its templates; stops at the pool's end.
void make_objects(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t d) {
    // The caller must have stored the panel's object block address already; the block is
    // contiguous, so object j lies at first + size * j.
    const uint32_t first = u32(rdram, r + pf::kObjects);
    const uint32_t templates = u32(rdram, d);
    const uint32_t count = u8(rdram, d + 4);
    for (uint32_t j = 0; j < count; ++j) {
        // The count is shared by all panels, so the limit is tested before each object and a panel
        // can end up with only its leading objects made.
        if (u16(rdram, st::kObjectsUsed) >= st::kMaxObjects) {
            static bool reported = false;
            if (!reported) {
                reported = true;
                std::fprintf(stderr, "[gorm64vx] The pre-match scene asks for more than %u objects; the rest are left out\n",
                             st::kMaxObjects);
            }
            return;
        }
        const uint32_t t = templates + st::kTemplateSize * j, o = first + object::kSize * j;
        const uint8_t type = u8(rdram, t + 0x0F), seed = u8(rdram, t + 0x15);
        put16(rdram, o + of::kBounce, 0);
        put8(rdram, o + of::kBounceSpeed, 0);
        putf(rdram, o + of::kX, float(s16(rdram, t)));
        putf(rdram, o + of::kY, float(s16(rdram, t + 2)));
        put16(rdram, o + of::kSize, u16(rdram, t + 4));
        // Without this flag the home fields are not written here and keep their former contents.
        if (type & 0x20) {
            put16(rdram, o + of::kHomeX, u16(rdram, t));
            put16(rdram, o + of::kHomeY, u16(rdram, t + 2));
        }
        for (uint32_t h : {of::kStepVelocity, of::kStepOffset, of::kDepthOffset}) put16(rdram, o + h, 0);
        for (uint32_t b : {of::kUnused58, of::kFadeTimer, of::kAlpha}) put8(rdram, o + b, 0);
        // Template and style have to be stored before the depth call below, which reads both back
        // from the object.
        put32(rdram, o + of::kTemplate, t);
        put32(rdram, o + of::kStyle, st::kStyles + 12 * u8(rdram, t + 0x0E));
        args(ctx, o, 0);
        GAME_CALL(8011A2E0);
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kKind, u16(rdram, t + 0x0A));
        // The high four bits of the seed start all three step fields at the same value, while the
        // whole seed becomes the high byte of the flags. A seed of 0x35 gives steps of 3 and flags
        // of 0x3500.
        for (uint32_t b : {of::kArrival, of::kStep, of::kRequested}) put8(rdram, o + b, uint8_t(seed >> 4));
        put16(rdram, o + of::kTemplateWord, u16(rdram, t + 0x0C));
        put16(rdram, o + of::kFlags, uint16_t(seed << 8));
        const int32_t link = s16(rdram, t + 0x10);
        // The link is an index within this panel's own block, with -1 for none. Only an address is
        // computed, so it may point at an object that a later pass of the loop fills.
        put32(rdram, o + of::kLinked, link == -1 ? 0 : first + uint32_t(int32_t(object::kSize) * link));
        put16(rdram, st::kObjectsUsed, uint16_t(u16(rdram, st::kObjectsUsed) + 1));
        put32(rdram, o + of::kNode, 0);
    }
}

} // namespace

// Scene graph: the pool and panels, the root with the three fixed nodes in
// front of the panels' chain.
GAME_FUNC(ovl_c, 8011B018, 0xD0) {
    const Saved fr = enter(rdram, ctx, 32);
    // Must precede the panel set-up, which places each object block by this count and stops at the
    // limit measured against it.
    put16(rdram, st::kObjectsUsed, 0);
    GAME_CALL_IN(801194A4, ovl_c);
    init_node(rdram, ctx, st::kRootNode, 0);
    args(ctx, st::kRootNode, st::panel(0) + pf::kNode);
    GAME_CALL(80128230);
    put32(rdram, st::kRootNode + nf::kFirstChild, U32(ctx->r2));
    // Siblings are chained in panel order. The last panel's next field is left as node
    // initialisation set it.
    for (uint32_t i = 0; i < st::kPanelCount; ++i) {
        const uint32_t node = st::panel(i) + pf::kNode;
        put32(rdram, node + nf::kParent, st::kRootNode);
        if (i + 1 < st::kPanelCount) put32(rdram, node + nf::kNext, st::panel(i + 1) + pf::kNode);
    }
    for (uint32_t i = 0; i < st::kPanelCount; ++i) put16(rdram, st::panel(i) + pf::kCurrent, 0);
    leave(rdram, ctx, fr);
}

// The pool nodes (hidden, free), then every panel record with its objects.
GAME_FUNC_IN(ovl_c, 801194A4, 0x334) {
    const Saved fr = enter(rdram, ctx, 48);
    for (uint32_t k = 0; k < st::kPoolNodes; ++k) {
        const uint32_t n = pool_node(rdram, k);
        // An owner of 0 marks the node as free for lending.
        put32(rdram, n + st::kNodeOwner, 0);
        init_node(rdram, ctx, n, 3);
        put32(rdram, n + nf::kVertices, st::kNodeVertexWord);
        put32(rdram, n + nf::kList, st::kHiddenList);
        args(ctx, n, 1);
        GAME_CALL(800018D4);
        args(ctx, n);
        GAME_CALL(8000186C);
        // Bit 0x80 hides the node; the visibility pass sets the same bit for objects whose alpha
        // is 0.
        put8(rdram, n + nf::kType, u8(rdram, n + nf::kType) | 0x80);
    }
    for (uint32_t i = 0; i < st::kPanelCount; ++i) {
        const uint32_t r = st::panel(i), d = st::kDescriptors + 8 * i;
        put32(rdram, r + pf::kDescriptor, d);
        for (uint32_t h : {pf::kHighlight, pf::kLogic, pf::kSlideTarget}) put16(rdram, r + h, 0);
        // Panel 0 starts in place and at rest; the others start fully out, with the step a slide
        // in begins with.
        put16(rdram, r + pf::kSlide, uint16_t(i == 0 ? 0 : kSlideOut));
        put16(rdram, r + pf::kSlideStep, uint16_t(i == 0 ? 0 : kSlideSpeed));
        put32(rdram, r + pf::kAttached, 0);
        // Each block begins where the previous panel's ended: if panel 0 made 5 objects, panel 1
        // starts at object 5. This must be set before the objects are made, as they are written
        // through it.
        put32(rdram, r + pf::kObjects, u32(rdram, st::kObjectPool) + object::kSize * u16(rdram, st::kObjectsUsed));
        init_node(rdram, ctx, r + pf::kNode, 3);
        // Turned half a circle about z, 214 up and 900 back.
        args(ctx, r + pf::kMatrix, game_code::float_to_bits(0.0f), game_code::float_to_bits(0.0f), game_code::float_to_bits(180.0f));
        stack_words(rdram, ctx,
                    {game_code::float_to_bits(1.0f), game_code::float_to_bits(0.0f), game_code::float_to_bits(214.0f), game_code::float_to_bits(-900.0f)});
        GAME_CALL(80031C90);
        make_objects(rdram, ctx, r, d);
    }
    leave(rdram, ctx, fr);
}

// a0 object, a1 addend: the object's depth from its style, 3 less for
// templates with flag 0x400; v0 = the depth.
GAME_FUNC(ovl_c, 8011A2E0, 0x4C) {
    // The sum is kept to 16 bits and v0 is its sign-extended value: a style depth of 2 with the
    // flag and addend 0 stores 0xFFFF and returns -1.
    const uint32_t o = U32(ctx->r4);
    const uint32_t t = u32(rdram, o + of::kTemplate), style = u32(rdram, o + of::kStyle);
    uint16_t depth = u16(rdram, style + 0x0A);
    if (u16(rdram, t + 0x14) & 0x400) depth = uint16_t(depth - 3);
    depth = uint16_t(depth + U32(ctx->r5));
    put16(rdram, o + of::kDepth, depth);
    ctx->r2 = S32(int32_t(int16_t(depth)));
}

// Every panel back to its first object.
GAME_FUNC(ovl_c, 8011AFF4, 0x24) {
    for (uint32_t i = 0; i < st::kPanelCount; ++i) put16(rdram, st::panel(i) + pf::kCurrent, 0);
}

// ---- visibility, node lending, slide ----------------------------------------------------

// a0 panel record, a1 panel flags: v0 = -1 when the panel draws this frame.
GAME_FUNC(ovl_c, 8011B39C, 0x1BC) {
    // One object with non-zero alpha makes the whole panel visible. Nodes of transparent objects
    // are hidden on the way, but this pass never clears the hide bit for the others.
    const uint32_t r = U32(ctx->r4), f = U32(ctx->r5);
    const uint32_t n = panel_objects(rdram, r);
    bool visible = false;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t o = object_at(rdram, r, j);
        if (u8(rdram, o + of::kAlpha) != 0) {
            visible = true;
        } else if (const uint32_t node = u32(rdram, o + of::kNode); node != 0) {
            put8(rdram, node + nf::kType, u8(rdram, node + nf::kType) | 0x80);
        }
    }
    // An invisible panel returns its nodes and leaves early, so its slide offset and step stay
    // frozen until it is visible again.
    if (!visible) {
        if (u32(rdram, r + pf::kAttached) != 0) {
            put32(rdram, r + pf::kAttached, 0);
            put32(rdram, r + pf::kFirstChild, 0);
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t o = object_at(rdram, r, j);
                // Both ends of the link are cleared. A node pointer left in the object would let
                // this panel hide a node that another one has since borrowed.
                if (const uint32_t node = u32(rdram, o + of::kNode); node != 0) put32(rdram, node + st::kNodeOwner, 0);
                put32(rdram, o + of::kNode, 0);
            }
        }
        ctx->r2 = 0;
        return;
    }
    int32_t result = 0;
    if (u32(rdram, r + pf::kAttached) == 0) {
        // Lending is all or nothing: with 6 objects and 5 free nodes nothing is lent, and the test
        // repeats on the next call. The result stays 0 on the call that attaches the nodes, so the
        // panel draws from the following one.
        uint32_t free = 0;
        for (uint32_t k = 0; k < st::kPoolNodes; ++k) free += u32(rdram, pool_node(rdram, k) + st::kNodeOwner) == 0;
        if (free >= n) {
            args(ctx, r);
            GAME_CALL(8011B1EC);
        }
    } else {
        result = -1;
    }
    int16_t off = s16(rdram, r + pf::kSlide), step = s16(rdram, r + pf::kSlideStep);
    // Any of these flag bits slides the panel in, otherwise it slides out. Going in, the offset
    // drops by the step before the step shrinks: 136, 120, 105 and so on to 0. Going out, the step
    // grows first: 1, 3, 6 up to 136. On this path the offset always equals step * (step + 1) / 2,
    // so a reversal midway retraces the same positions.
    if (f & 0x31) {
        off = int16_t(off - step);
        if (off <= 0) {
            off = 0;
            step = 0;
        } else {
            step = int16_t(step - 1);
        }
    } else if (off >= int16_t(kSlideOut)) {
        off = int16_t(kSlideOut);
        step = int16_t(kSlideSpeed);
    } else {
        step = int16_t(step + 1);
        off = int16_t(off + step);
    }
    put16(rdram, r + pf::kSlide, uint16_t(off));
    put16(rdram, r + pf::kSlideStep, uint16_t(step));
    ctx->r2 = S32(result);
}

// a0 panel record: a free pool node for every object, chained in object
// order under the panel's node.
GAME_FUNC(ovl_c, 8011B1EC, 0x1B0) {
    const uint32_t r = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 40);
    put32(rdram, fr.sp + 0x10, r);
    const uint32_t n = panel_objects(rdram, r);
    uint32_t previous = 0;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t o = object_at(rdram, r, j);
        uint32_t node = 0;
        // The scan restarts at node 0 for every object; it finds a new node each time because the
        // owner is written before the next pass.
        for (uint32_t k = 0; k < st::kPoolNodes && node == 0; ++k) {
            if (u32(rdram, pool_node(rdram, k) + st::kNodeOwner) == 0) node = pool_node(rdram, k);
        }
        if (node == 0) break; // only called with enough free nodes
        put32(rdram, node + st::kNodeOwner, o);
        put32(rdram, o + of::kNode, node);
        args(ctx, o, node);
        GAME_CALL(8011B0E8);
        // The node now draws from its own quad, which the call above has just filled, in place of
        // the vertex word it was given at set-up.
        put32(rdram, node + nf::kVertices, node + st::kNodeQuad);
        put32(rdram, node + nf::kList, st::kHiddenList);
        args(ctx, node, 4);
        GAME_CALL(800018D4);
        put8(rdram, node + nf::kType, u8(rdram, node + nf::kType) | 0x80);
        const uint32_t style = u32(rdram, o + of::kStyle);
        // The depth is the style's depth times 1024, less 3192 with the flag: a style depth of 5
        // gives 5120, or 1928 with it. The largest 16-bit depth still fits a signed 32-bit integer
        // after the shift.
        double depth = double(int32_t(uint32_t(u16(rdram, style + 0x0A)) << 10));
        if (u16(rdram, u32(rdram, o + of::kTemplate) + 0x14) & 0x400) depth -= 3192.0;
        putf(rdram, u32(rdram, node + nf::kSlot) + nf::kSlotDepth, float(depth));
        put32(rdram, node + nf::kParent, r + pf::kNode);
        // Ending the chain here first means the last node needs no special case; the next pass
        // overwrites the link through the previous node.
        put32(rdram, node + nf::kNext, 0);
        if (previous != 0) put32(rdram, previous + nf::kNext, node);
        previous = node;
    }
    const uint32_t first = n > 0 ? u32(rdram, object_at(rdram, r, 0) + of::kNode) : 0;
    put32(rdram, r + pf::kFirstChild, first);
    // The first node's address doubles as the attached mark, which the visibility pass tests for
    // non-zero.
    put32(rdram, r + pf::kAttached, first);
    leave(rdram, ctx, fr);
}

// a0 object, a1 its node: the node's quad over the bounding box of the
// object's shape points.
GAME_FUNC(ovl_c, 8011B0E8, 0x104) {
    const uint32_t o = U32(ctx->r4), node = U32(ctx->r5);
    const Saved fr = enter(rdram, ctx, 24);
    const uint32_t style = u32(rdram, o + of::kStyle);
    const uint32_t points = u32(rdram, style + 4);
    const uint32_t count = u16(rdram, style + 8);
    // The box is seeded from point 0, so that point is read whatever the count is; a single point
    // gives a quad of zero size.
    int16_t minx = s16(rdram, points), maxx = minx, miny = s16(rdram, points + 2), maxy = miny;
    for (uint32_t k = 1; k < count; ++k) {
        const int16_t x = s16(rdram, points + 8 * k), y = s16(rdram, points + 8 * k + 2);
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
    }
    // The 64 bytes are four vertices of 16 bytes each. The call comes before the corners are
    // stored, and the loop below writes only x and y of each vertex.
    args(ctx, node + st::kNodeQuad, 64);
    GAME_CALL(80032540);
    // Corners run left to right, the minimum y row first: points (-4, 2) and (6, -3) give (-4,
    // -3), (6, -3), (-4, 2), (6, 2).
    const int16_t corners[4][2] = {{minx, miny}, {maxx, miny}, {minx, maxy}, {maxx, maxy}};
    for (uint32_t v = 0; v < 4; ++v) {
        put16(rdram, node + st::kNodeQuad + 16 * v, uint16_t(corners[v][0]));
        put16(rdram, node + st::kNodeQuad + 16 * v + 2, uint16_t(corners[v][1]));
    }
    leave(rdram, ctx, fr);
}
