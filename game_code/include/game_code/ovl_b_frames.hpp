// Guest stack frames of first front-end scene routines (ovl_b) that are
// entered in the middle or continued by a second entry function. Offsets
// are from sp at the entry; registers not named are free.
#pragma once

#include <cstdint>

namespace game_code::ovl_b_frames {

// func_8011A794 (entering a screen) and its continuations func_8011A904
// (flash off) and func_8011A914 (the screen set-up), which return for it.
// s0 = the screen number.
namespace screen_entry {
constexpr uint32_t kSize = 0x20;
constexpr uint32_t kS0 = 0x18; // the caller's s0
constexpr uint32_t kRa = 0x1C;
} // namespace screen_entry

// func_8011A370, the panel nodes' set-up: the identity transform it copies
// into each node.
namespace panel_setup {
constexpr uint32_t kSize = 0x70;
constexpr uint32_t kMatrix = 0x20; // 64 bytes
constexpr uint32_t kA0 = 0x60;
constexpr uint32_t kA1 = 0x64;
constexpr uint32_t kRa = 0x6C;
} // namespace panel_setup

// func_8011CA58 (the image tile strip) and its loop entries func_8011CAE4
// (half-width 64) and func_8011CAE8 (half-width in v1), which end the
// routine for it. s1 = tile count, s3 = first tile index, s0 = the tile
// being drawn, the local display-list cell at sp+0x30.
namespace tile_strip {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kCell = 0x30;
constexpr uint32_t kCaller = 0x34; // the caller's cell
constexpr uint32_t kS0 = 0x38;     // s0-s3 at 0x38, 0x3C, 0x40, 0x44
constexpr uint32_t kRa = 0x48;
} // namespace tile_strip

// func_8011B880 (a panel's backdrop) and its entry func_8011BB50 at the
// shared tail of the full-screen backdrops: v1 = the list position where
// the texture load began (its last three commands go at v1 + 0x28 ...
// v1 + 0x3C, from v0 = G_RDPPIPESYNC, a1 = G_SETTILE and a2 =
// G_SETTILESIZE), the quad's four texture words and the resource to touch
// for the next frame in the frame.
namespace backdrop {
constexpr uint32_t kSize = 0x60;
constexpr uint32_t kTexels = 0x28; // four G_MODIFYVTX texture words
constexpr uint32_t kNextKey = 0x38; // resource touched at the end, 0 = none
constexpr uint32_t kCell = 0x50;
constexpr uint32_t kCaller = 0x54; // the caller's cell
constexpr uint32_t kRa = 0x5C;
} // namespace backdrop

} // namespace game_code::ovl_b_frames
