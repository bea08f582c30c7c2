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

// func_80123674, the figure record handler, and its inner entries: s0 =
// the address of the word the mode's case works on, s1 = display flags,
// s2 = the figure record, s3 = the figure number, s4 = the wanted model.
namespace figure_handler {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kS0 = 0x14; // the caller's s0-s4 at 0x14 ... 0x24
constexpr uint32_t kRa = 0x28;
} // namespace figure_handler

// func_80123C10, the start places, and its loop entries func_80123C98
// (s0 = k) and func_80123E24 (resumed after the call of func_800FCCAC,
// s1 = the record).
namespace start_places {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kS0 = 0x14; // the caller's s0, s1
constexpr uint32_t kRa = 0x1C;
} // namespace start_places

// func_80122B20, the path walker, its continuation func_80122DD8, the
// bridge func_80123428 and the epilogue func_80123134: s0 = n, s1 = the
// record, s2 = the figure mode, s3 = the path word's point array, s4 = the
// address of the path step word, s5 = the speed, s6 = the result; the wait
// value at sp+0x84 (the stub func_80037184 reads it there).
namespace walker {
constexpr uint32_t kSize = 0xB8;
constexpr uint32_t kMatrix = 0x20; // 64 bytes
constexpr uint32_t kOut = 0x60;    // x, y, z written by the move
constexpr uint32_t kTarget = 0x70; // x, y, z floats, heading float at 0x7C
constexpr uint32_t kWait = 0x84;
constexpr uint32_t kS0 = 0x88; // the caller's s0-s6 at 0x88 ... 0xA0
constexpr uint32_t kRa = 0xA4;
} // namespace walker

// func_80123448, the entrance step, and its continuations func_8012325C,
// func_80123468, func_8012354C and the epilogue func_80123660: s0 = 4 x the
// figure number, s1 = the record.
namespace entrance {
constexpr uint32_t kSize = 0x20;
constexpr uint32_t kS0 = 0x14; // the caller's s0, s1
constexpr uint32_t kRa = 0x1C;
} // namespace entrance

// func_8011D220, the view aiming: outgoing stack words from 0x10, the
// matrix (or the two figure points) at 0x20, the view's six values at 0x60
// and the aim point at 0x78.
namespace aim {
constexpr uint32_t kSize = 0x90;
constexpr uint32_t kMatrix = 0x20; // 64 bytes
constexpr uint32_t kPoint2 = 0x30; // the second figure's point
constexpr uint32_t kView = 0x60;   // six floats
constexpr uint32_t kAim = 0x78;    // p0, p1, p2
constexpr uint32_t kRa = 0x8C;
} // namespace aim

// func_8011D8F4, the kind-C page sub-steps, and its last step
// func_8011D980, which returns for it.
namespace kind_c_steps {
constexpr uint32_t kSize = 0x18;
constexpr uint32_t kRa = 0x14;
} // namespace kind_c_steps

// func_8011DE70, the placed figures, and its entries func_8011DE94 (the
// mode test) and func_8011DF8C (the last figure), which end through its
// epilogue: s0 = n, s1 = the position or pair being filled.
namespace placed_figures {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kS0 = 0x18; // the caller's s0, s1
constexpr uint32_t kRa = 0x20;
} // namespace placed_figures

// func_8011E5D8, the record display step, and its entry func_8011E62C
// (from the figure words on, v0 = the slot): the text drawer's stack word
// at 0x10.
namespace record_step {
constexpr uint32_t kSize = 0x20;
constexpr uint32_t kRa = 0x1C;
} // namespace record_step

// func_8011E738, the page entry, and its kind-B continuation
// func_8011EB80, which the main segment enters on this frame: s0 = the
// state, s1 = the slot, s2 = the kind-E saved record.
namespace page_entry {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kS0 = 0x14; // the caller's s0-s2 at 0x14 ... 0x1C
constexpr uint32_t kRa = 0x20;
} // namespace page_entry

// func_801211A0, the front-end state routine, and the fan edition's entry
// func_801224C4 into its state 27: outgoing stack words at 0x10, s0 = the
// state.
namespace state_routine {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kS0 = 0x20; // the caller's s0
constexpr uint32_t kRa = 0x24;
} // namespace state_routine

// func_80120F4C, the announcement's fade-out, whose frame the fan edition's
// code ends through func_80120F84, func_80120F90 or func_801210B0: s0 = the
// proposed next state.
namespace announce_fade {
constexpr uint32_t kSize = 0x18;
constexpr uint32_t kS0 = 0x10; // the caller's s0
constexpr uint32_t kRa = 0x14;
} // namespace announce_fade

// func_8011F16C, a presented entry's appearance block: the 62-byte copy of
// the entry's secondary record at 0x18.
namespace presented_block {
constexpr uint32_t kSize = 0x60;
constexpr uint32_t kBuffer = 0x18;
constexpr uint32_t kBlockWord = 0x58;
constexpr uint32_t kRa = 0x5C;
} // namespace presented_block

} // namespace game_code::ovl_b_frames
