// Test kit for the scene, model, camera and draw-node routines, on top of
// rom_files.hpp (fake cartridge, numbered ROM files, the game's own loader).
//
// - SceneTest: the far code's work-area pointer at W = 0x80368AF0, the game
//   heap with the boot routine's four blocks taken (so the far block and its
//   600 scene slots sit where the game has them), the float-math constants
//   and the matrix builders' constants as stand-ins; node(k) and record(k)
//   are free guest areas, slot(k) the pool's slot k.
// - Doubles of the far code's pieces, written from their contracts and
//   registered at their work-area offsets by use_far_doubles(): the update
//   loop's head (which records the host stack depth at which it runs), middle
//   and exit, the hierarchy walk's entry, the model continuation and the slot
//   material step. Each ends in a real tail call of the boot-segment piece
//   it continues in, as the far code does.
// - ModelFile: a model file (header, 8-byte vertices, triangles) as bytes.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "float_math_constants.hpp"
#include "game_code/game_heap.hpp"
#include "game_code/scene_layout.hpp"
#include "rom_files.hpp"
#include "zarnet/overlays.hpp"

GAME_DECL(80000898);
GAME_DECL(8000257C);
GAME_DECL(800025C8);
GAME_DECL(80002628);
GAME_DECL(80002690);
GAME_DECL(800026F4);
GAME_DECL(80002CDC);
GAME_DECL(80002DE4);

namespace game_test {

using namespace game_code::scene;

constexpr uint32_t kW = 0x80368AF0;

// ---- far-code doubles ------------------------------------------------------------

inline std::vector<uintptr_t> g_update_head_depths;

inline uint32_t far_word(const uint8_t* rdram, gpr a) { return zarnet_mem::read_u32(rdram, a); }

// Loop head: s1 = the slot at s3, s0 = its node, v0 = the node's word +0x18
// & 0x80FF0000 (group bit 7 or the colour-skip byte set: depth from the
// depth input only).
inline void far_update_head(uint8_t* rdram, zarnet_context* ctx) {
    g_update_head_depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    ctx->r17 = guest(far_word(rdram, ctx->r19));
    ctx->r16 = guest(far_word(rdram, ctx->r17 + kSlotNode));
    ctx->r3 = guest(0x80FF0000);
    ctx->r2 = guest(far_word(rdram, ctx->r16 + kNodeGroup) & 0x80FF0000u);
    [[clang::musttail]] return func_80002628(rdram, ctx);
}

// Middle piece: f0 = (double)(view z + depth input), f12 = f12 squared.
inline void far_update_middle(uint8_t* rdram, zarnet_context* ctx) {
    const float z = zarnet_mem::read_f32(rdram, ctx->r17 + kSlotViewCentre + 8);
    ctx->f0.d = double(z + zarnet_mem::read_f32(rdram, ctx->r17 + kSlotDepthInput));
    ctx->f2.fl = z;
    ctx->f12.fl = ctx->f12.fl * ctx->f12.fl;
    [[clang::musttail]] return func_80002690(rdram, ctx);
}

// Exit: ra, s0-s3 back from the update's frame, then its epilogue.
inline void far_update_exit(uint8_t* rdram, zarnet_context* ctx) {
    const gpr frame = ctx->r29;
    ctx->r31 = guest(far_word(rdram, frame + kUpdateRa));
    for (int i = 0; i < 4; ++i) (&ctx->r16)[i] = guest(far_word(rdram, frame + kUpdateSaved + 4 * i));
    [[clang::musttail]] return func_800026F4(rdram, ctx);
}

// Hierarchy entry: opens the walk's 24-byte frame (s0, ra), s0 = a0, and
// walks the node's chain (or closes the frame at once for no node).
inline void far_hierarchy(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r29 -= kWalkFrame;
    zarnet_mem::write_u32(rdram, ctx->r29 + kWalkS0, U32(ctx->r16));
    zarnet_mem::write_u32(rdram, ctx->r29 + kWalkRa, U32(ctx->r31));
    ctx->r16 = ctx->r4;
    if (U32(ctx->r4) != 0) {
        [[clang::musttail]] return func_8000257C(rdram, ctx);
    }
    [[clang::musttail]] return func_800025C8(rdram, ctx);
}

// Model continuation: the node's first slot becomes kind 0; s0 and ra come
// back from the 24-byte frame, which is closed, and the routine returns.
inline void far_model_continuation(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t slot = far_word(rdram, ctx->r16 + kNodeFirstSlot);
    zarnet_mem::write_u32(rdram, guest(slot + kSlotKind), 0);
    ctx->r16 = guest(far_word(rdram, ctx->r29 + 0x10));
    ctx->r31 = guest(far_word(rdram, ctx->r29 + 0x14));
    ctx->r29 += 24;
}

// Slot material step: nothing of its own; a slot without a display list is
// skipped, any other drawn with v0 = its node's byte +0x19.
inline void far_slot_material(uint8_t* rdram, zarnet_context* ctx) {
    if (far_word(rdram, ctx->r16 + kSlotDisplayList) == 0) {
        [[clang::musttail]] return func_80002DE4(rdram, ctx);
    }
    ctx->r3 = guest(far_word(rdram, ctx->r16 + kSlotNode));
    ctx->r2 = zarnet_mem::read_u8(rdram, ctx->r3 + kNodeSkipColours);
    [[clang::musttail]] return func_80002CDC(rdram, ctx);
}

// ---- model files ------------------------------------------------------------------

struct ModelFile {
    uint8_t mode_scale = 0; // bit 7 vertex mode, bits 0-6 scale - 1
    bool flag = false;      // bit 7 of byte 1
    uint8_t node_counts = 0; // byte 3: third node's count << 4 | second node's
    std::array<int8_t, 3> offset{};
    uint8_t texture_offset = 0;
    std::vector<std::array<uint8_t, 8>> vertices;
    std::vector<std::array<uint8_t, 3>> triangles;

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {mode_scale,
                                    uint8_t((flag ? 0x80 : 0) | vertices.size()),
                                    uint8_t(triangles.size()),
                                    node_counts,
                                    uint8_t(offset[0]),
                                    uint8_t(offset[1]),
                                    uint8_t(offset[2]),
                                    texture_offset};
        for (const auto& v : vertices) out.insert(out.end(), v.begin(), v.end());
        for (const auto& t : triangles) out.insert(out.end(), t.begin(), t.end());
        return out;
    }
};

// A model of `v` vertices (x = i, y = 2i, z = -i, colour bytes i) and `t`
// triangles (i, i + 1, i + 2 modulo v).
inline ModelFile simple_model(uint32_t v, uint32_t t) {
    ModelFile m;
    for (uint32_t i = 0; i < v; ++i) {
        m.vertices.push_back({uint8_t(i), uint8_t(2 * i), uint8_t(-int(i)), 0, 0, uint8_t(i), uint8_t(i), uint8_t(i)});
    }
    for (uint32_t i = 0; i < t; ++i) m.triangles.push_back({uint8_t(i % v), uint8_t((i + 1) % v), uint8_t((i + 2) % v)});
    return m;
}

// ---- the fixture ------------------------------------------------------------------

class SceneTest : public CartridgeTest {
protected:
    static constexpr uint32_t kNodes = 0x80200000;   // 0x100 apart
    static constexpr uint32_t kRecords = 0x80210000; // 52 bytes apart
    static constexpr uint32_t kScratch = 0x80220000;

    static uint32_t node(uint32_t k) { return kNodes + 0x100 * k; }
    static uint32_t record(uint32_t k) { return kRecords + kRecordSize * k; }
    static uint32_t slot(uint32_t k) { return kW + kSlotSize * k; }

    void SetUp() override {
        CartridgeTest::SetUp();
        w32(kWorkAreaPointer, kW);
        for (uint32_t size : {160u, 11320u, 11320u, 152448u}) call(func_80000898, {size});
        ASSERT_EQ(v0(), 0x80364B30u) << "the far block is the heap's fourth block";
        seed_float_math_constants(rdram);
        f64(0x8004B170, -1.0); // look-at scales
        f64(0x8004B178, 1.0);
        f64(0x8004B190, M_PI / 180.0); // projection: degrees, normalisation
        f64(0x8004B198, 2.0);
        f64(0x8004B1A0, 131072.0);
        f64(0x8004B1A8, 2147483648.0);
    }
    void TearDown() override {
        for (uint32_t at : far_doubles_) {
            if (TranslatedFunc* f = zarnet::overlays::find_function(int32_t(at))) {
                zarnet::overlays::remove_loaded_function(int32_t(at), f);
            }
        }
        CartridgeTest::TearDown();
    }

    void use_far_doubles() {
        g_update_head_depths.clear();
        const std::pair<uint32_t, TranslatedFunc*> doubles[] = {
            {kW - kUpdateHeadOffset, far_update_head},
            {kW - kUpdateMiddleOffset, far_update_middle},
            {kW - kUpdateExitOffset, far_update_exit},
            {kW - kHierarchyOffset, far_hierarchy},
            {kW - kModelContinuationOffset, far_model_continuation},
            {kW - kSlotMaterialOffset, far_slot_material},
        };
        for (const auto& [at, f] : doubles) {
            zarnet::overlays::add_loaded_function(int32_t(at), f);
            far_doubles_.push_back(at);
        }
    }

    uint32_t heap_in_use() const { return w32(game_code::heap::kInUseCount); }
    uint16_t slots_handed_out() const { return w16(kSlotsHandedOut); }
    uint16_t table_count() const { return w16(kSlotTableCount); }
    uint32_t table(uint32_t i) const { return w32(kSlotTable + 4 * i); }
    uint16_t draw_count() const { return w16(kDrawListCount); }
    std::vector<uint32_t> draw_list() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < draw_count(); ++i) out.push_back(w32(kDrawList + 4 * i));
        return out;
    }

    // 16 floats of the matrix at `at`, and a matrix written there.
    std::array<float, 16> matrix(uint32_t at) const {
        std::array<float, 16> m;
        for (uint32_t i = 0; i < 16; ++i) m[i] = f32(at + 4 * i);
        return m;
    }
    void matrix(uint32_t at, const std::array<float, 16>& m) {
        for (uint32_t i = 0; i < 16; ++i) f32(at + 4 * i, m[i]);
    }
    static std::array<float, 16> identity() {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    static std::array<float, 16> translation(float x, float y, float z) {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    }
    std::array<uint32_t, 16> words(uint32_t at) const {
        std::array<uint32_t, 16> w;
        for (uint32_t i = 0; i < 16; ++i) w[i] = w32(at + 4 * i);
        return w;
    }

private:
    std::vector<uint32_t> far_doubles_;
};

} // namespace game_test
