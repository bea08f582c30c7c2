// What the first front-end scene's routines (ovl_b) share: the bounded
// display-list writer of the scene's halves, a plain guest frame for calls
// with stack words, and the calls of front-end services that append.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "frontend/drawing.hpp"
#include "game_code/first_scene.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

namespace game_code::first_scene {

using namespace game_code::guest;
using drawing::kDl;
using drawing::kEndDl;
using drawing::physical;

constexpr uint32_t kSetUpList = 0x801055B0;   // ovl_a: full-screen set-up
constexpr uint32_t kSceneEndList = 0x80105728; // ovl_a: called by its direct-mapped address
constexpr uint32_t kScaledSetUp = 0x80105668;
constexpr uint32_t kQuadSetUp = 0x80105630;
constexpr uint32_t kBandSetUp = 0x80105698;
constexpr uint32_t kNode2SetUp = 0x801056B8;
constexpr uint32_t kPanelEnd = 0x80105E60;     // called by its direct-mapped address
constexpr uint32_t kBilinear0 = 0xE3001201, kBilinear1 = 0x00002000;
constexpr uint32_t kEnvColor = 0xFB000000;

// Most that one front-end drawing service appends (a picture or text in
// strips, a fill, a load).
constexpr uint32_t kDrawerBytes = 4096;

// Appends at the list position held in the guest word `cell` while the
// half has room; raw() is for the closing commands, which may use the
// reserve.
struct Out {
    uint8_t* rdram;
    uint32_t cell;

    uint32_t at() const { return u32(rdram, cell); }
    bool room(uint32_t bytes) const { return list_room(rdram, at(), bytes); }
    void raw(uint32_t w0, uint32_t w1) {
        const uint32_t p = at();
        put32(rdram, p, w0);
        put32(rdram, p + 4, w1);
        put32(rdram, cell, p + 8);
    }
    void put(uint32_t w0, uint32_t w1) {
        if (room(8)) raw(w0, w1);
    }
    // A run of commands that goes in whole or not at all.
    bool put_all(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
        if (!room(8 * uint32_t(words.size()))) return false;
        for (const auto& w : words) raw(w.first, w.second);
        return true;
    }
    void call(uint32_t list) { put(kDl, physical(list)); }
};

// A plain frame for calls with stack words: outgoing words from sp+0x10,
// scratch words from sp+0x30, the local cell at sp+0x38 and ra at sp+0x3C
// (the drawing frame's layout).
struct Frame {
    uint32_t sp;
    uint32_t cell() const { return sp + drawing::frame::kCell; }
    uint32_t scratch(uint32_t i) const { return sp + drawing::frame::kScratch0 + 4 * i; }
};

// Opens the frame; its local cell holds what `cell` holds (0 = no cell).
inline Frame open_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t cell = 0) {
    const uint32_t position = cell != 0 ? u32(rdram, cell) : 0;
    const Frame f{push_frame(ctx, drawing::frame::kSize)};
    put32(rdram, f.sp + drawing::frame::kRa, U32(ctx->r31));
    put32(rdram, f.cell(), position);
    return f;
}

// Stores the local cell into `cell` (0 = none) and closes the frame.
inline void close_frame(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t cell = 0) {
    if (cell != 0) put32(rdram, cell, u32(rdram, f.cell()));
    ctx->r31 = S32(u32(rdram, f.sp + drawing::frame::kRa));
    pop_frame(ctx, drawing::frame::kSize);
}

using drawing::stack_words;

inline uint32_t v0(const zarnet_context* ctx) { return U32(ctx->r2); }

// Reads `width`-byte fields of guest data at a, as the console code does.
inline uint32_t figure_record(const uint8_t* rdram, uint32_t k) {
    return u32(rdram, kFigureRecords) + kFigureRecordSize * k;
}
inline uint32_t figure_slot(uint32_t k) { return kFigureSlots + kFigureSlotSize * k; }
inline uint32_t panel_node(uint32_t k) { return kPanelNodes + kPanelNodeSize * k; }
inline uint32_t current_row(const uint8_t* rdram) { return u32(rdram, kCurrentRow); }
inline uint32_t row_at(int32_t n) { return kScreenTable + kRowSize * uint32_t(n); }

// Elapsed frames of the current screen: (clock - start) / 2 toward zero.
inline int32_t elapsed_frames(const uint8_t* rdram) { return (s32(rdram, kClock) - s32(rdram, kStartTime)) / 2; }

} // namespace game_code::first_scene
