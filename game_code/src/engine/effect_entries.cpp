// The four effect entries: each shows one of seven part groups (states 0-6)
// or plays a flipbook of textured quads (states 7 and 8), attached to part
// node 17 of an object slot or free in the world. Their set-up, release and
// reload, whose last steps run in the fan edition's far code, the state and
// owner changes, the per-frame update and the flipbook lists.
#include <cmath>

#include "effect_entries.hpp"

using namespace game_code::guest;
using namespace game_code::effects;
using game_code::bits_to_float;
using game_code::float_to_bits;

GAME_DECL(80001800); // node set-up
GAME_DECL(800018D4); // node attach
GAME_DECL(80002108); // 4x4 product
GAME_DECL(80002568); // node tree update
GAME_DECL(8000D584); // mesh record release
GAME_DECL(8000DCA4); // image record release
GAME_DECL(8000DDB4); // triple buffer release
GAME_DECL(8000E560); // camera eye copy
GAME_DECL(8000F7C0); // file pair into an image pair
GAME_DECL(8000FF9C); // image pair free
GAME_DECL(80010190); // part group build
GAME_DECL(800103F8); // part group release
GAME_DECL(800106CC); // group entry into a node
GAME_DECL(8001084C); // palette to intensity-alpha
GAME_DECL(80010984); // draw record free
GAME_DECL(80010B60); // rotation from three angles
GAME_DECL(80010CD4); // translation row
GAME_DECL(80010CE4); // rotation about y
GAME_DECL(80014C70); // inside the central square
GAME_DECL(800209C8);
GAME_DECL(80020680);
GAME_DECL(80020DB0);
GAME_DECL(8002065C); // side visibility word
GAME_DECL(80030A90); // alignment matrix
GAME_DECL(80032050); // random number
GAME_DECL(800345E0); // point transform

namespace {

struct Group {
    uint32_t array, models, textures, count, list;
};
constexpr Group kGroups[] = {
    {0x80087638, 0x80047C0C, 0x80047C14, 2, 0x800873A0}, {0x80087598, 0x80047C0C, 0x80047C10, 2, 0x8008739C},
    {0x800873B8, 0x80047C18, 0x80047C20, 3, 0x800873A4}, {0x80087458, 0x80047C28, 0x80047C30, 3, 0x800873A8},
    {0x80087600, 0x80047C48, 0x80047C4C, 1, 0x80087394}, {0x80087530, 0x80047C40, 0x80047C44, 2, 0x80087390},
    {0x800874F8, 0x80047C38, 0x80047C3C, 1, 0x80087398},
};
constexpr uint32_t kSlotGroup = 0x80087598, kSlotGroupList = 0x8008739C;
constexpr uint32_t kFirstTextureFile = 2270, kFirstPaletteFile = 2257, kLastPaletteFile = 2269,
                   kOwnPalettes = 12;
constexpr uint32_t kMarkerTextureFiles[2][2] = {{2328, 2327}, {2330, 2329}};
constexpr uint32_t kOwnerNode = 0x8009379C, kSlotNodesSize = 5500; // part node 17 of slot 0
constexpr uint32_t kJoints = 0x8009D620, kJointsSize = 2480, kJointSize = 124;
constexpr uint32_t kAngleScale = 0x8004AC78, kDetachScale = 0x8004AC70;
constexpr uint32_t kWideHeight = 0x8004AC80, kNearHeight = 0x8004AC88;
constexpr uint32_t kFarTextureRecords = 2, kFarImageRecords = 4, kFarBufferRecords = 5;
constexpr uint32_t kFarRecords = 12;
constexpr uint32_t kSetUpHook = 8, kUpdateHook = 10, kReloadHook = 15;
constexpr uint32_t kReloadFrame = 40, kReloadS0 = 0x18, kReloadRa = 0x20;

uint32_t hook(const uint8_t* rdram, uint32_t k) { return u32(rdram, game_code::fan::hook_entry(k)); }

void build_groups(uint8_t* rdram, zarnet_context* ctx) {
    for (const Group& g : kGroups) {
        args(ctx, g.array, g.models, g.textures, g.count);
        GAME_CALL(80010190);
        put32(rdram, g.list, U32(ctx->r2));
    }
}

void release_groups(uint8_t* rdram, zarnet_context* ctx) {
    for (const Group& g : kGroups) {
        args(ctx, g.array, u32(rdram, g.list), g.count);
        GAME_CALL(800103F8);
        put32(rdram, g.list, 0);
    }
}

void load_flipbook_texture(uint8_t* rdram, zarnet_context* ctx, uint32_t i) {
    const uint32_t record = kFlipbookTextures + 8 * i;
    const uint32_t palette_file = i < kOwnPalettes ? kFirstPaletteFile + i : kLastPaletteFile;
    args(ctx, record, kFirstTextureFile + i, palette_file);
    GAME_CALL(8000F7C0);
    args(ctx, u32(rdram, record + 4), 1);
    GAME_CALL(8001084C);
}

void load_marker_textures(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t records[2] = {kMarkerTextures, kMarkerTexturesB};
    for (uint32_t r = 0; r < 2; ++r) {
        args(ctx, records[r], kMarkerTextureFiles[r][0], kMarkerTextureFiles[r][1]);
        GAME_CALL(8000F7C0);
    }
}

uint32_t owner_joint(uint32_t slot, uint32_t j) { return kJoints + kJointsSize * slot + kJointSize * j; }

// Position and angles of an entry from the 7-word block a caller keeps
// (its first value negated), or the other way.
void block_to_entry(uint8_t* rdram, uint32_t e, uint32_t block) {
    putf(rdram, e + kPosition, -f32(rdram, block));
    for (uint32_t i = 1; i < 7; ++i) put32(rdram, e + kPosition + 4 * i, u32(rdram, block + 4 * i));
}
void entry_to_block(uint8_t* rdram, uint32_t e, uint32_t block) {
    putf(rdram, block, -f32(rdram, e + kPosition));
    for (uint32_t i = 1; i < 7; ++i) put32(rdram, block + 4 * i, u32(rdram, e + kPosition + 4 * i));
}

int32_t scaled(double e, float v) { return int32_t(std::trunc(e * double(v))); }

} // namespace

// Set-up of the groups, the flipbook quad and textures, the four nodes and
// entries; the far code finishes it and comes back at func_800216BC in this
// frame, with f20 = 0.0 for the positions of its nodes.
GAME_FUNC(main_1050, 8002122C, 0x490) {
    const uint32_t frame = push_frame(ctx, setup_frame::kSize);
    put32(rdram, frame + setup_frame::kS0, U32(ctx->r16));
    put32(rdram, frame + setup_frame::kS1, U32(ctx->r17));
    put32(rdram, frame + setup_frame::kRa, U32(ctx->r31));
    put32(rdram, frame + setup_frame::kF20, ctx->f20.u32l);
    build_groups(rdram, ctx);
    quad_vertex(rdram, ctx, kQuad, -40, -40, 16, 1008);
    quad_vertex(rdram, ctx, kQuad + 16, 40, -40, 1007, 1008);
    quad_vertex(rdram, ctx, kQuad + 32, -40, 40, 16, 15);
    quad_vertex(rdram, ctx, kQuad + 48, 40, 40, 1007, 15);
    for (uint32_t i = 0; i < kFlipbookTextureCount; ++i) load_flipbook_texture(rdram, ctx, i);
    for (uint32_t n = 0; n < kEntries; ++n) {
        put32(rdram, frame + 16, 0);
        args(ctx, node(n), 3, 0, 0);
        GAME_CALL(80001800);
        args(ctx, node(n), kSlotGroup, u32(rdram, kSlotGroupList), 0);
        GAME_CALL(800106CC);
        set_hidden(rdram, node(n), true);
        const uint32_t e = entry(n);
        put8(rdram, e + kFinished, 0);
        put8(rdram, e + kOwner, 0xFF);
        put8(rdram, e + kState, 0xFF);
        for (uint32_t i = 0; i < 6; ++i) put32(rdram, e + kPosition + 4 * i, 0);
        put8(rdram, kRandomPicks + n, 0);
        put8(rdram, control(n) + kBufferIndex, 0);
    }
    ctx->f20.u32l = 0;
    GAME_TAIL_LOOKUP(hook(rdram, kSetUpHook));
}

// Release of the groups, the far code's records and the textures.
GAME_FUNC(main_1050, 800218AC, 0x1C8) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    release_groups(rdram, ctx);
    for (uint32_t i = 0; i < kFarRecords; ++i) {
        args(ctx, hook(rdram, kFarTextureRecords) + 36 * i);
        GAME_CALL(8000DDB4);
    }
    for (uint32_t i = 0; i < kFarRecords; ++i) {
        const uint32_t record = hook(rdram, kFarBufferRecords) + 16 * i;
        args(ctx, record);
        GAME_CALL(8000D584);
        args(ctx, record);
        GAME_CALL(80010984);
    }
    for (uint32_t i = 0; i < kFarRecords; ++i) {
        args(ctx, hook(rdram, kFarImageRecords) + 20 * i);
        GAME_CALL(8000DCA4);
    }
    for (uint32_t i = 0; i < kFlipbookTextureCount; ++i) {
        args(ctx, kFlipbookTextures + 8 * i);
        GAME_CALL(8000FF9C);
    }
    for (uint32_t record : {kMarkerTextures, kMarkerTexturesB}) {
        args(ctx, record);
        GAME_CALL(8000FF9C);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// Reload: the groups anew and the far code's image records released; the
// far code goes on and comes back at func_80021CA0 in this 40-byte frame.
GAME_FUNC(main_1050, 80021A74, 0x22C) {
    const uint32_t frame = push_frame(ctx, kReloadFrame);
    put32(rdram, frame + kReloadS0, U32(ctx->r16));
    put32(rdram, frame + kReloadRa, U32(ctx->r31));
    release_groups(rdram, ctx);
    build_groups(rdram, ctx);
    for (uint32_t i = 0; i < kFarRecords; ++i) {
        args(ctx, hook(rdram, kFarImageRecords) + 20 * i);
        GAME_CALL(8000DCA4);
    }
    GAME_TAIL_LOOKUP(hook(rdram, kReloadHook));
}

// The reload's end: flipbook and marker textures loaded anew, then the
// reload's frame is left.
GAME_FUNC(main_1050, 80021CA0, 0xF4) {
    const uint32_t frame = sp(ctx);
    for (uint32_t i = 0; i < kFlipbookTextureCount; ++i) {
        args(ctx, kFlipbookTextures + 8 * i);
        GAME_CALL(8000FF9C);
        load_flipbook_texture(rdram, ctx, i);
    }
    for (uint32_t record : {kMarkerTextures, kMarkerTexturesB}) {
        args(ctx, record);
        GAME_CALL(8000FF9C);
    }
    load_marker_textures(rdram, ctx);
    ctx->r16 = S32(u32(rdram, frame + kReloadS0));
    ctx->r31 = S32(u32(rdram, frame + kReloadRa));
    pop_frame(ctx, kReloadFrame);
}

// a0 entry, a1 owner slot (-1 none), a2 state (above 8 frees the entry), a3
// 7-word block or 0: position and angles of a detached entry go to the block,
// and a free entry takes them from it.
GAME_FUNC(main_1050, 80021D94, 0x5A0) {
    const uint32_t n = U32(ctx->r4) & 0xFFFF;
    const int32_t owner = int16_t(U32(ctx->r5) & 0xFFFF);
    const int32_t state = int16_t(U32(ctx->r6) & 0xFFFF);
    const uint32_t block = U32(ctx->r7);
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    const uint32_t e = entry(n), nd = node(n);
    bool changed = false;

    if (state != s8(rdram, e + kState)) {
        changed = true;
        int8_t stored = int8_t(state);
        if (uint32_t(state) > 8) {
            put8(rdram, e + kPointCount, 0);
            set_hidden(rdram, nd, true);
            stored = -1;
        } else {
            set_hidden(rdram, nd, false);
            put8(rdram, e + kPointCount, u8(rdram, kPointCounts + uint32_t(state)));
            if (state <= 6) {
                args(ctx, nd, u32(rdram, kStateGroups + 4 * uint32_t(state)),
                     u32(rdram, kGroupLists + 4 * uint32_t(state)), 0);
                GAME_CALL(800106CC);
            } else {
                uint8_t kind = 6;
                if (state == 8) {
                    if (u8(rdram, kNoRandomPick) == 0) {
                        GAME_CALL(80032050);
                        put8(rdram, kRandomPicks + n, uint8_t(int32_t(U32(ctx->r2)) % 8));
                    }
                    kind = u8(rdram, kRandomKinds + u8(rdram, kRandomPicks + n));
                }
                put8(rdram, control(n) + kKind, kind);
                put8(rdram, control(n) + kFrame, 0);
                put8(rdram, control(n) + kCountdown, 0);
                args(ctx, n);
                GAME_CALL(80020DB0);
                put16(rdram, kColours + 2 * n, uint16_t(U32(ctx->r2)));
            }
        }
        put8(rdram, e + kFinished, 0);
        put8(rdram, e + kState, uint8_t(stored));
    }

    const int32_t current_owner = s8(rdram, e + kOwner);
    if (owner != current_owner) {
        changed = true;
        if (owner < 0) {
            put32(rdram, nd + kParent, 0);
            const double scale = f64(rdram, kDetachScale);
            const uint32_t slot = uint32_t(current_owner);
            put32(rdram, e + kTurn, uint32_t(scaled(scale, f32(rdram, owner_joint(slot, 0) + 0x78))));
            for (uint32_t i = 0; i < 3; ++i) {
                put32(rdram, e + kAngles + 4 * i, uint32_t(scaled(scale, f32(rdram, owner_joint(slot, 17) + 4 * i))));
            }
            for (uint32_t i = 0; i < 3; ++i) put32(rdram, e + kPosition + 4 * i, u32(rdram, e + kWorld + 4 * i));
            if (block != 0) entry_to_block(rdram, e, block);
        } else {
            put32(rdram, nd + kParent, kOwnerNode + kSlotNodesSize * uint32_t(owner));
            for (uint32_t i = 0; i < 4; ++i) put32(rdram, e + kAngles + 4 * i, 0);
        }
        put8(rdram, e + kOwner, uint8_t(owner));
    } else if (owner == -1 && s8(rdram, e + kState) != -1 && block != 0) {
        block_to_entry(rdram, e, block);
    }

    if (owner >= 0 && changed) {
        const int32_t s = s8(rdram, e + kState);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (s <= 4) {
            x = -20.0f, y = -5.0f, z = 30.0f;
        } else if (s <= 6) {
            x = 10.0f, y = -5.0f, z = 40.0f;
        }
        putf(rdram, e + kPosition, x);
        putf(rdram, e + kPosition + 4, y);
        putf(rdram, e + kPosition + 8, z);
    }
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// a0 entry: v0 = the RGBA5551 colour of its flipbook kind (kind 6 reads 5).
GAME_FUNC(main_1050, 80020DB0, 0xA4) {
    uint32_t kind = u8(rdram, control(U32(ctx->r4) & 0xFFFF) + kKind);
    if (kind == 6) kind = 5;
    auto channel = [&](uint32_t table) {
        const uint32_t c = u8(rdram, table + kind);
        return c < 2 ? 0u : ((c >> 1) + 0x40) & 0xFF;
    };
    const uint32_t r = channel(kReds), g = channel(kGreens), b = channel(kBlues);
    ctx->r2 = S32((((r << 8) & 0xF800) + ((g & 0xF8) << 3)) | (b >> 2) | 1);
}

// a0 texture record, a1 list, a2 mode: the texture-load list; v0 = the
// address of its G_ENDDL, where callers go on writing.
GAME_FUNC(main_1050, 80020680, 0x2C4) {
    const uint32_t record = U32(ctx->r4), list = U32(ctx->r5), mode = U32(ctx->r6);
    uint32_t at = list;
    command(rdram, at, 0xE200001C, 0x00504340);
    command(rdram, at, 0xE2001E01, (mode & 0xFFFE) < 6 ? 3 : 0);
    command(rdram, at, 0xFC119623, 0xFF2FFFFF);
    command(rdram, at, 0xE3000A01, 0);
    at = texture_load(rdram, at, record);
    put32(rdram, at, 0xDF000000);
    put32(rdram, at + 4, 0);
    ctx->r2 = S32(at);
}

// a0 entry: one flipbook step. Every other call writes the next frame's
// list into the next of three buffers; past the last frame the entry frees
// itself.
GAME_FUNC(main_1050, 800209C8, 0x3E0) {
    const uint32_t n = U32(ctx->r4) & 0xFFFF;
    const uint32_t c = control(n), e = entry(n), nd = node(n);
    const int8_t countdown = int8_t(s8(rdram, c + kCountdown) - 1);
    put8(rdram, c + kCountdown, uint8_t(countdown));
    if (countdown >= 0) return;
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x18, U32(ctx->r31));
    const uint32_t b = u8(rdram, c + kBufferIndex);
    const uint32_t kind = u8(rdram, c + kKind), number = u8(rdram, c + kFrame);
    const uint32_t buffer = flipbook(n) + kBufferSize * b;
    uint32_t at = buffer;
    if (number >= u8(rdram, kFrameCounts + kind)) {
        put8(rdram, e + kFinished, 1);
        put8(rdram, e + kState, 0xFF);
        command(rdram, at, 0xDF000000, 0);
    } else {
        uint32_t colour;
        if (u16(rdram, kRecolourSwitch) == 1) {
            colour = kind == 6 ? 0xFFFFFF7F : 0x7F7F7F7F;
        } else {
            colour = uint32_t(u8(rdram, kReds + kind)) << 24 | uint32_t(u8(rdram, kGreens + kind)) << 16 |
                     uint32_t(u8(rdram, kBlues + kind)) << 8 | u8(rdram, kAlphas + kind);
        }
        command(rdram, at, 0xFA000000, colour);
        args(ctx, kFlipbookTextures + 8 * (u8(rdram, kFirstTextures + kind) + number), at, kind);
        GAME_CALL(80020680);
        at = U32(ctx->r2);
        args(ctx, kQuad);
        GAME_OS_CALL(osVirtualToPhysical_zarnet);
        const uint32_t quad = U32(ctx->r2);
        command(rdram, at, 0xD9DFFFFB, 0);
        command(rdram, at, 0xE3001001, 0x0000C000);
        command(rdram, at, 0x01004008, quad);
        command(rdram, at, 0x06000204, 0x00040206);
        command(rdram, at, 0xE7000000, 0);
        command(rdram, at, 0xD9FFFFFF, 0x00200004);
        command(rdram, at, 0xE2001E01, 0);
        command(rdram, at, 0xE3001001, 0x00008000);
        command(rdram, at, 0xDF000000, 0);
        put8(rdram, c + kFrame, uint8_t(number + 1));
    }
    put8(rdram, nd + kByte26, 0);
    put32(rdram, nd + kVertices, kQuad);
    args(ctx, nd, 4);
    GAME_CALL(800018D4);
    quad_record(rdram, nd, kQuad, buffer);
    put8(rdram, c + kCountdown, 1);
    put8(rdram, c + kBufferIndex, uint8_t((b + 1) % 3));
    ctx->r31 = S32(u32(rdram, frame + 0x18));
    pop_frame(ctx, 32);
}

// Per-frame update of the four entries (matrices, flipbooks, world points,
// view bytes); the far code goes on and comes back at func_80022C7C in this
// 248-byte frame, which keeps the camera eye for it.
GAME_FUNC(main_1050, 80022754, 0x528) {
    namespace uf = update_frame;
    const uint32_t frame = push_frame(ctx, uf::kSize);
    put32(rdram, frame + uf::kS0, U32(ctx->r16));
    put32(rdram, frame + uf::kS1, U32(ctx->r17));
    put32(rdram, frame + uf::kRa, U32(ctx->r31));
    put32(rdram, frame + uf::kF20, ctx->f20.u32l);
    const uint32_t eye = frame + uf::kEye;
    args(ctx, eye, eye + 4, eye + 8);
    GAME_CALL(8000E560);
    const double d = f64(rdram, kAngleScale);
    auto angle = [&](uint32_t at) { return float_to_bits(float(double(s32(rdram, at)) * d)); };
    auto transform = [&](uint32_t nd, float x, float y, float z, uint32_t out) {
        put32(rdram, frame + 16, out);
        put32(rdram, frame + 20, out + 4);
        put32(rdram, frame + 24, out + 8);
        args(ctx, nd + kWorldMatrix, float_to_bits(x), float_to_bits(y), float_to_bits(z));
        GAME_CALL(800345E0);
    };
    for (uint32_t n = 0; n < kEntries; ++n) {
        const uint32_t e = entry(n), nd = node(n);
        const int32_t state = s8(rdram, e + kState);
        if (state == -1) continue;
        if (state <= 6) {
            args(ctx, frame + uf::kRotation, angle(e + kAngles), angle(e + kAngles + 4), angle(e + kAngles + 8));
            GAME_CALL(80010B60);
            args(ctx, frame + uf::kTurn, angle(e + kTurn));
            GAME_CALL(80010CE4);
            args(ctx, frame + uf::kRotation, frame + uf::kTurn, nd + kMatrix);
            GAME_CALL(80002108);
        } else {
            args(ctx, n);
            GAME_CALL(800209C8);
            putf(rdram, frame + 16, f32(rdram, e + kPosition + 8) - f32(rdram, eye + 8));
            args(ctx, nd + kMatrix, 0, float_to_bits(f32(rdram, e + kPosition) - f32(rdram, eye)),
                 float_to_bits(f32(rdram, e + kPosition + 4) - f32(rdram, eye + 4)));
            GAME_CALL(80030A90);
        }
        args(ctx, nd + kMatrix, u32(rdram, e + kPosition), u32(rdram, e + kPosition + 4), u32(rdram, e + kPosition + 8));
        GAME_CALL(80010CD4);
        args(ctx, nd);
        GAME_CALL(80002568);
        transform(nd, 0.0f, 0.0f, 0.0f, e + kWorld);
        const uint32_t count = u8(rdram, e + kPointCount);
        if (s8(rdram, e + kState) != -1 && count != 0) {
            for (uint32_t i = 0; i < count; ++i) {
                transform(nd, float(s8(rdram, kPointX + count + i)), 0.0f, float(s8(rdram, kPointZ + count + i)),
                          e + kPoints + 12 * i);
            }
        }

        const int32_t owner = s8(rdram, e + kOwner);
        uint8_t view;
        if (owner >= 0) {
            view = u8(rdram, kOwnerNode + kSlotNodesSize * uint32_t(owner) + kView);
        } else {
            const float x = f32(rdram, e + kWorld), y = f32(rdram, e + kWorld + 4), z = f32(rdram, e + kWorld + 8);
            const float ax = std::fabs(x), az = std::fabs(z);
            if ((ax < 224.0f && az < 224.0f) ||
                (double(y) >= f64(rdram, kWideHeight) && ax < 230.0f && az < 230.0f)) {
                view = 4;
            } else {
                const float sum = x + z, difference = x - z;
                const uint32_t q = 2 * (double(sum) < 0.0 ? 1 : 0) + (double(difference) < 0.0 ? 1 : 0);
                bool near = false;
                if (double(y) >= f64(rdram, kNearHeight)) {
                    ctx->f12.fl = x;
                    ctx->f14.fl = z;
                    GAME_CALL(80014C70);
                    near = U32(ctx->r2) != 0;
                }
                args(ctx, q);
                GAME_CALL(8002065C);
                const uint32_t word = U32(ctx->r2);
                view = near ? (word != 0 ? 2 : 1) : uint8_t(word & 0xFF);
            }
        }
        put8(rdram, nd + kView, view);
    }
    GAME_TAIL_LOOKUP(hook(rdram, kUpdateHook));
}
