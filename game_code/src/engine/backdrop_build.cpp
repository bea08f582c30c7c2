// The resident backdrop scene's construction for one of six variants, the
// switch to another variant and the release: three fixed sets of draw nodes
// whose part groups (models with textures and one shared list, owned by the
// heap) follow per-variant tables. Every group build is paired with a release
// that uses the counts of the variant that built it, so the variant halfword
// changes only after the release steps.
#include "game_code/game_functions.h"
#include "game_code/scene_variants.hpp"
#include "guest.hpp"

GAME_DECL(80001800); // node initialisation without a record
GAME_DECL(8000186C); // slot registration
GAME_DECL(80002568); // node tree update
GAME_DECL(8000C124); // node initialisation with a draw record
GAME_DECL(8000C1AC); // model creation
GAME_DECL(8000C40C); // vertex colour adjustment
GAME_DECL(8000C4F0); // texture load
GAME_DECL(8000D364); // node display list
GAME_DECL(8000D36C); // node detach
GAME_DECL(80010190); // part group build
GAME_DECL(800103F8); // part group release
GAME_DECL(80010670); // group entry attach
GAME_DECL(80010CE4); // rotation about y
GAME_DECL(80032220); // memory copy
GAME_DECL(800343C0); // matrix product
GAME_DECL(8003B080); // the fan edition's texture-load hook
GAME_DECL(8001DBB0);
GAME_DECL(8001E718);
GAME_DECL(8001E2A4);
GAME_DECL(8001E180);
GAME_DECL(8001EBA4);

using namespace game_code::guest;
using namespace game_code::scene_variants;
using game_code::float_to_bits;

namespace {

constexpr uint32_t kSelectors = 0x80047B30;    // halfword per selector
constexpr uint32_t kHasFirstGroups = 0x80047A10; // word per variant (also group 1's texture ids)
constexpr uint32_t kSideModels = 0x800478BC, kSideTextures = 0x800478C4; // halfwords, j = 0-2
constexpr uint32_t kSidePalettes = 0x800478EC; // word per side: halfword array
constexpr uint32_t kSideStep = 0x8004AB78, kCornerScale = 0x8004ABB0, kCornerOffset = 0x8004ABB8;
constexpr uint32_t kFirstModelC = 0x61C;
constexpr uint32_t kSlotDistance = 0x24; // float of a node's slot record
constexpr uint32_t kFrame = 0x70, kMatrix = 0x20, kRa = 0x6C;

// A part group: its record array, its display-list word, and where its
// tables and count come from for a variant.
struct Group {
    uint32_t array, list;
    uint32_t models, textures; // word tables (per variant) or 0
    uint32_t count_table;      // halfword table, or 0 for `count`
    uint32_t count;
};
constexpr Group kA[7] = {
    {0x80083548, 0x80083544, 0x800479BC, 0x800479D4, 0x800479EC, 0},
    {0x800835B8, 0x800835B0, 0x800479F8, 0x80047A10, 0x80047A28, 0},
    {0x80083860, 0x8008385C, 0x80047A34, 0x80047A4C, 0x80047A64, 0},
    {0x80083C10, 0x80083C08, 0x80047944, 0x8004798C, 0, 3},
    {0x80083CB0, 0x80083CAC, 0x8004795C, 0x800479A4, 0, 3},
    {0x80083D50, 0x80083D4C, 0x80047944, 0x80047974, 0, 3},
    {0x80083DF0, 0x80083DEC, 0x8004795C, 0x80047974, 0, 3},
};
constexpr uint32_t kSideGroupsFirst[2] = {5, 6}; // side 0
constexpr uint32_t kSideGroupsOther[2] = {3, 4}; // sides 1-3

// Set B's groups: two per side k from pointer tables, and two corner groups.
constexpr uint32_t kBModels = 0x80047A88, kBTextures1 = 0x80047AA0, kBTextures2 = 0x80047AB8;
constexpr uint32_t kBCounts = 0x80047A70;
constexpr uint32_t kBArray1 = 0x80083EA0, kBArray2 = 0x80085300, kBArrayStride = 1300;
constexpr uint32_t kCornerModels = 0x80046BD0;
constexpr uint32_t kCornerArray1 = 0x80086758, kCornerArray2 = 0x80086898;
constexpr uint32_t kCornerTextures1 = 0x80047AD0, kCornerTextures2 = 0x80047AE8;

uint32_t entry_a(uint32_t k) { return kEntriesA + kEntrySize * k; }
uint32_t entry_c(uint32_t k) { return kEntriesC + kEntrySize * k; }
uint32_t word_at(const uint8_t* rdram, uint32_t table, int32_t v) { return u32(rdram, table + 4 * uint32_t(v)); }

int32_t variant_of(const uint8_t* rdram, gpr selector) {
    return s16(rdram, kSelectors + 2 * uint32_t(int32_t(int16_t(U32(selector))))) % 7;
}
int32_t current_variant(const uint8_t* rdram) { return s16(rdram, kVariant); }
bool has_first_groups(const uint8_t* rdram, int32_t v) { return word_at(rdram, kHasFirstGroups, v) != 0; }

uint32_t group_count(const uint8_t* rdram, const Group& g, int32_t v) {
    return g.count_table != 0 ? uint32_t(int32_t(s16(rdram, g.count_table + 2 * uint32_t(v)))) : g.count;
}

void build(uint8_t* rdram, zarnet_context* ctx, uint32_t array, uint32_t list, uint32_t models, uint32_t textures,
           uint32_t count) {
    args(ctx, array, models, textures, count);
    GAME_CALL(80010190);
    put32(rdram, list, U32(ctx->r2));
}

void release(uint8_t* rdram, zarnet_context* ctx, uint32_t array, uint32_t list, uint32_t count) {
    args(ctx, array, u32(rdram, list), count);
    GAME_CALL(800103F8);
    put32(rdram, list, 0);
}

void build_a(uint8_t* rdram, zarnet_context* ctx, uint32_t g, int32_t v) {
    const Group& p = kA[g];
    build(rdram, ctx, p.array, p.list, word_at(rdram, p.models, v), word_at(rdram, p.textures, v),
          group_count(rdram, p, v));
}
void release_a(uint8_t* rdram, zarnet_context* ctx, uint32_t g, int32_t v) {
    release(rdram, ctx, kA[g].array, kA[g].list, group_count(rdram, kA[g], v));
}

// Set B group k (0-3) of kind 1 or 2, or a corner group (kind 3, 4).
struct BGroup {
    uint32_t array, list, models, textures, count;
};
BGroup b_group(const uint8_t* rdram, uint32_t kind, uint32_t k, int32_t v) {
    const uint32_t models = u32(rdram, word_at(rdram, kBModels, v) + 4 * k);
    const uint32_t count = u8(rdram, word_at(rdram, kBCounts, v) + k);
    switch (kind) {
    case 1:
        return {kBArray1 + kBArrayStride * k, kListsB1 + 4 * k, models,
                u32(rdram, word_at(rdram, kBTextures1, v) + 4 * k), count};
    case 2:
        return {kBArray2 + kBArrayStride * k, kListsB2 + 4 * k, models,
                u32(rdram, word_at(rdram, kBTextures2, v) + 4 * k), count};
    case 3: return {kCornerArray1, kSingleB1, kCornerModels, word_at(rdram, kCornerTextures1, v), 5};
    default: return {kCornerArray2, kSingleB2, kCornerModels, word_at(rdram, kCornerTextures2, v), 5};
    }
}
void build_b(uint8_t* rdram, zarnet_context* ctx, const BGroup& g) {
    build(rdram, ctx, g.array, g.list, g.models, g.textures, g.count);
}
void build_all_b(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    for (uint32_t k = 0; k < 4; ++k) {
        build_b(rdram, ctx, b_group(rdram, 1, k, v));
        build_b(rdram, ctx, b_group(rdram, 2, k, v));
    }
}
void release_all_b(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t kind : {1u, 2u}) {
            const BGroup g = b_group(rdram, kind, k, v);
            release(rdram, ctx, g.array, g.list, g.count);
        }
    }
    release(rdram, ctx, kCornerArray1, kSingleB1, 5);
    release(rdram, ctx, kCornerArray2, kSingleB2, 5);
}

// Entry 0 of a group onto a node.
void attach(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t array, uint32_t list) {
    args(ctx, node, array, u32(rdram, list), 0);
    GAME_CALL(80010670);
}
void attach_a(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t g) {
    attach(rdram, ctx, node, kA[g].array, kA[g].list);
}

void init_with(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t entry, uint32_t kind) {
    put32(rdram, sp(ctx) + 16, 0);
    put32(rdram, sp(ctx) + 20, 0);
    args(ctx, node, entry, kind, 0);
    GAME_CALL(8000C124);
}
void init_bare(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t kind) {
    put32(rdram, sp(ctx) + 16, 0);
    args(ctx, node, kind, 0, 0);
    GAME_CALL(80001800);
}

void rotate_y(uint8_t* rdram, zarnet_context* ctx, uint32_t matrix, float angle) {
    args(ctx, matrix, float_to_bits(angle));
    GAME_CALL(80010CE4);
}

void update_tree(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    args(ctx, node);
    GAME_CALL(80002568);
}

void set_distance(uint8_t* rdram, uint32_t node, float d) { putf(rdram, u32(rdram, node + kNodeSlot) + kSlotDistance, d); }

void detach(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t entry) {
    args(ctx, node, entry);
    GAME_CALL(8000D36C);
}

// Creates side node j of side s (node n) and gives it its texture; the
// set-up also adjusts the colours of the untextured ones. The texture hook
// reads the side from s5.
void create_side_model(uint8_t* rdram, zarnet_context* ctx, uint32_t s, uint32_t j, bool adjust) {
    const uint32_t n = 3 + 5 * s + j;
    const uint32_t node = node_a(n), entry = entry_a(n);
    put32(rdram, sp(ctx) + 16, 0);
    put32(rdram, sp(ctx) + 20, 0);
    put32(rdram, sp(ctx) + 24, node_a(n + 1));
    args(ctx, node, entry, 0, uint32_t(int32_t(s16(rdram, kSideModels + 2 * j))));
    GAME_CALL(8000C1AC);
    const int16_t texture = s16(rdram, kSideTextures + 2 * j);
    if (texture != 0) {
        const uint32_t palettes = u32(rdram, kSidePalettes + 4 * s);
        const gpr saved = ctx->r21;
        ctx->r21 = S32(s);
        args(ctx, entry, uint32_t(int32_t(texture)), uint32_t(int32_t(s16(rdram, palettes + 2 * j))));
        GAME_CALL(8003B080);
        ctx->r21 = saved;
    } else if (adjust) {
        args(ctx, u32(rdram, entry + 0x14), uint32_t(int32_t(int8_t(u8(rdram, entry + 2)))));
        GAME_CALL(8000C40C);
    }
}

const uint32_t* side_groups(uint32_t s) { return s == 0 ? kSideGroupsFirst : kSideGroupsOther; }

uint32_t open_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = push_frame(ctx, kFrame);
    put32(rdram, frame + kRa, U32(ctx->r31));
    return frame;
}
void close_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t frame) {
    ctx->r31 = S32(u32(rdram, frame + kRa));
    pop_frame(ctx, kFrame);
}

} // namespace

// a0 unused, a1 selector: builds the whole scene for the selected variant (a
// table value giving 6 builds variant 0).
GAME_FUNC(main_1050, 8001CAD0, 0x7B0) {
    int32_t v = variant_of(rdram, ctx->r5);
    if (v == 6) v = 0;
    const uint32_t frame = open_frame(rdram, ctx);
    put16(rdram, kVariant, uint16_t(v));
    put16(rdram, kSetUpWord, 0);
    const bool first = has_first_groups(rdram, v);
    if (first) {
        build_a(rdram, ctx, 0, v);
        build_a(rdram, ctx, 1, v);
    }
    for (uint32_t g = 2; g < 7; ++g) build_a(rdram, ctx, g, v);
    init_with(rdram, ctx, node_a(0), entry_a(0), 6);
    init_with(rdram, ctx, node_a(1), entry_a(1), 6);
    if (first) {
        attach_a(rdram, ctx, node_a(0), 0);
        args(ctx, node_a(0));
        GAME_CALL(8000186C);
        set_distance(rdram, node_a(0), -10.0f);
        put32(rdram, node_a(0) + 0x08, node_a(1));
        attach_a(rdram, ctx, node_a(1), 1);
        args(ctx, node_a(1));
        GAME_CALL(8000186C);
        put32(rdram, node_a(1) + 0x08, node_a(2));
    } else {
        put32(rdram, node_a(0) + 0x08, node_a(2));
    }
    if (v == 4) rotate_y(rdram, ctx, node_a(0) + kNodeMatrix, 180.0f);
    init_with(rdram, ctx, node_a(2), entry_a(2), 0);
    attach_a(rdram, ctx, node_a(2), 2);
    set_distance(rdram, node_a(2), 4000.0f);
    put32(rdram, node_a(2) + 0x00, 0);
    put32(rdram, node_a(2) + 0x04, 0);
    put32(rdram, node_a(2) + 0x08, node_a(3));
    if (v == 4) rotate_y(rdram, ctx, node_a(2) + kNodeMatrix, 180.0f);
    const uint32_t rotation = frame + kMatrix;
    for (uint32_t s = 0; s < 4; ++s) {
        rotate_y(rdram, ctx, rotation, float(double(s) * f64(rdram, kSideStep)));
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t n = 3 + 5 * s + j;
            init_with(rdram, ctx, node_a(n), entry_a(n), 3);
            create_side_model(rdram, ctx, s, j, true);
            args(ctx, node_a(n) + kNodeMatrix, rotation, node_a(n) + kNodeMatrix);
            GAME_CALL(800343C0);
        }
        for (uint32_t j = 3; j < 5; ++j) {
            const uint32_t n = 3 + 5 * s + j;
            const uint32_t node = node_a(n);
            init_with(rdram, ctx, node, entry_a(n), j == 3 ? 0 : 5);
            attach_a(rdram, ctx, node, side_groups(s)[j - 3]);
            put32(rdram, node + 0x00, 0);
            put32(rdram, node + 0x04, 0);
            put32(rdram, node + 0x08, node_a(n + 1));
            args(ctx, rotation, node + kNodeMatrix, 64);
            GAME_CALL(80032220);
        }
    }
    put16(rdram, kCountA, uint16_t(kNodesInA));
    update_tree(rdram, ctx, node_a(0));
    put32(rdram, kSpringTarget, 0);
    put32(rdram, kSpringCurrent, 0);
    put32(rdram, kSpringVelocity, 0);
    GAME_CALL(8001DBB0);
    GAME_CALL(8001E718);
    close_frame(rdram, ctx, frame);
}

// Set B for the current variant: four side nodes on their groups and four
// corner nodes turned to their corners.
GAME_FUNC(main_1050, 8001DBB0, 0x398) {
    const int32_t v = current_variant(rdram);
    const uint32_t frame = open_frame(rdram, ctx);
    build_all_b(rdram, ctx, v);
    build_b(rdram, ctx, b_group(rdram, 3, 0, v));
    build_b(rdram, ctx, b_group(rdram, 4, 0, v));
    init_bare(rdram, ctx, node_b(0), 0);
    put32(rdram, node_b(0) + 0x04, node_b(1));
    if (v == 4) rotate_y(rdram, ctx, node_b(0) + kNodeMatrix, 180.0f);
    for (uint32_t k = 1; k <= 4; ++k) {
        init_bare(rdram, ctx, node_b(k), 0);
        attach(rdram, ctx, node_b(k), kBArray1 + kBArrayStride * (k - 1), kListsB1 + 4 * (k - 1));
        set_distance(rdram, node_b(k), 3000.0f);
        put32(rdram, node_b(k) + 0x00, node_b(0));
        put32(rdram, node_b(k) + 0x08, node_b(k + 1));
    }
    for (uint32_t k = 5; k <= 8; ++k) {
        init_bare(rdram, ctx, node_b(k), 5);
        attach(rdram, ctx, node_b(k), kCornerArray1, kSingleB1);
        put32(rdram, node_b(k) + 0x00, node_b(0));
        put32(rdram, node_b(k) + 0x08, node_b(k + 1));
        rotate_y(rdram, ctx, node_b(k) + kNodeMatrix,
                 float(double(k % 4) * f64(rdram, kCornerScale) + f64(rdram, kCornerOffset)));
    }
    put32(rdram, node_b(8) + 0x08, 0);
    update_tree(rdram, ctx, node_b(0));
    close_frame(rdram, ctx, frame);
}

// Set C (absent in variant 2): twelve translucent nodes with their heights
// kept aside and their vertices folded flat, hidden until the frame update
// shows them.
GAME_FUNC(main_1050, 8001E718, 0x224) {
    if (current_variant(rdram) == 2) {
        put32(rdram, kPresenceC, 0);
        return;
    }
    const uint32_t frame = open_frame(rdram, ctx);
    put32(rdram, kPresenceC, 1);
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t node = node_c(k), entry = entry_c(k);
        init_with(rdram, ctx, node, entry, 5);
        put32(rdram, sp(ctx) + 16, 0);
        put32(rdram, sp(ctx) + 20, 0);
        put32(rdram, sp(ctx) + 24, 0);
        args(ctx, node, entry, 0, kFirstModelC + k);
        GAME_CALL(8000C1AC);
        const int32_t t = s16(rdram, 0x80047B00 + 2 * k);
        args(ctx, entry, uint32_t(t + 1), uint32_t(t));
        GAME_CALL(8000C4F0);
        const uint32_t list = u32(rdram, entry + 0x18);
        const uint32_t words[6] = {0xE200001C, 0x00504240, 0xE3000A01, 0x00000000, 0xDE000000, 0x00047B18};
        for (uint32_t i = 0; i < 6; ++i) put32(rdram, list + 4 * i, words[i]);
        const uint32_t slot = u32(rdram, node + kNodeSlot);
        put32(rdram, slot + 0x00, 0);
        putf(rdram, slot + kSlotDistance, -3000.0f);
        const uint32_t vertices = u32(rdram, entry + 0x14);
        putf(rdram, kHeightsC + 4 * k, float(s16(rdram, vertices + 2)));
        const uint32_t count = u8(rdram, entry + 2);
        for (uint32_t i = 0; i < count; ++i) {
            put16(rdram, vertices + 16 * i + 2, u16(rdram, vertices + 16 * i + 4));
            put16(rdram, vertices + 16 * i + 4, 0);
        }
        put8(rdram, node + kNodeFlags, kHidden);
    }
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t slot = u32(rdram, node_c(k) + kNodeSlot);
        for (uint32_t off : {0x0Cu, 0x10u, 0x14u}) put32(rdram, slot + off, 0);
    }
    update_tree(rdram, ctx, node_c(0));
    close_frame(rdram, ctx, frame);
}

// a0 selector: sets A and B to the selected variant (the table value is used
// as it is), releasing each group with the old variant's counts first.
GAME_FUNC(main_1050, 8001D5A4, 0x60C) {
    const int32_t v = variant_of(rdram, ctx->r4);
    const int32_t old = current_variant(rdram);
    const uint32_t frame = open_frame(rdram, ctx);
    const float angle = v == 4 ? 180.0f : 0.0f;
    rotate_y(rdram, ctx, node_a(0) + kNodeMatrix, angle);
    rotate_y(rdram, ctx, node_a(2) + kNodeMatrix, angle);
    update_tree(rdram, ctx, node_a(0));
    for (uint32_t g = 3; g < 7; ++g) release(rdram, ctx, kA[g].array, kA[g].list, 3);
    args(ctx, uint32_t(v));
    GAME_CALL(8001E2A4);
    for (uint32_t g = 3; g < 7; ++g) build_a(rdram, ctx, g, v);
    if (has_first_groups(rdram, old)) {
        release_a(rdram, ctx, 1, old);
        release_a(rdram, ctx, 0, old);
    }
    if (has_first_groups(rdram, v)) {
        build_a(rdram, ctx, 0, v);
        build_a(rdram, ctx, 1, v);
        attach_a(rdram, ctx, node_a(0), 0);
        attach_a(rdram, ctx, node_a(1), 1);
        put32(rdram, node_a(1) + 0x08, node_a(2));
    } else {
        put32(rdram, node_a(0) + 0x08, node_a(2));
    }
    release_a(rdram, ctx, 2, old);
    build_a(rdram, ctx, 2, v);
    attach_a(rdram, ctx, node_a(2), 2);
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t n = 3 + 5 * s + j;
            detach(rdram, ctx, node_a(n), entry_a(n));
            create_side_model(rdram, ctx, s, j, false);
        }
        for (uint32_t j = 3; j < 5; ++j) attach_a(rdram, ctx, node_a(3 + 5 * s + j), side_groups(s)[j - 3]);
    }
    put16(rdram, kVariant, uint16_t(v));
    put16(rdram, kCountA, uint16_t(kNodesInA));
    put16(rdram, kSetUpWord, 0);
    close_frame(rdram, ctx, frame);
}

// a0 new variant: set B's groups released with the old counts and rebuilt.
GAME_FUNC(main_1050, 8001E2A4, 0x2D8) {
    const int32_t v = int32_t(int16_t(U32(ctx->r4)));
    const int32_t old = current_variant(rdram);
    const uint32_t frame = open_frame(rdram, ctx);
    release_all_b(rdram, ctx, old);
    build_all_b(rdram, ctx, v);
    rotate_y(rdram, ctx, node_b(0) + kNodeMatrix, v == 4 ? 180.0f : 0.0f);
    update_tree(rdram, ctx, node_b(0));
    for (uint32_t k = 1; k <= 4; ++k) {
        attach(rdram, ctx, node_b(k), kBArray1 + kBArrayStride * (k - 1), kListsB1 + 4 * (k - 1));
    }
    build_b(rdram, ctx, b_group(rdram, 3, 0, v));
    build_b(rdram, ctx, b_group(rdram, 4, 0, v));
    for (uint32_t k = 5; k <= 8; ++k) {
        args(ctx, node_b(k), u32(rdram, kSingleB1));
        GAME_CALL(8000D364);
    }
    close_frame(rdram, ctx, frame);
}

// Releases the scene: every node of set A's 25 slots detached, every group
// released with the current variant's counts, then sets B and C.
GAME_FUNC(main_1050, 8001D408, 0x19C) {
    const int32_t v = current_variant(rdram);
    const uint32_t frame = open_frame(rdram, ctx);
    for (uint32_t k = 0; k < 25; ++k) detach(rdram, ctx, node_a(k), entry_a(k));
    if (has_first_groups(rdram, v)) {
        release_a(rdram, ctx, 1, v);
        release_a(rdram, ctx, 0, v);
    }
    release_a(rdram, ctx, 2, v);
    for (uint32_t g = 3; g < 7; ++g) release(rdram, ctx, kA[g].array, kA[g].list, 3);
    GAME_CALL(8001E180);
    GAME_CALL(8001EBA4);
    close_frame(rdram, ctx, frame);
}

// Set B's groups released with the current variant's counts.
GAME_FUNC(main_1050, 8001E180, 0x124) {
    const uint32_t frame = open_frame(rdram, ctx);
    release_all_b(rdram, ctx, current_variant(rdram));
    close_frame(rdram, ctx, frame);
}

// Set C's nodes detached when it was built.
GAME_FUNC(main_1050, 8001EBA4, 0x6C) {
    if (u32(rdram, kPresenceC) == 0) return;
    const uint32_t frame = open_frame(rdram, ctx);
    for (uint32_t k = 0; k < 12; ++k) detach(rdram, ctx, node_c(k), entry_c(k));
    close_frame(rdram, ctx, frame);
}
