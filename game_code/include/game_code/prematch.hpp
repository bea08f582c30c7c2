// Words of the pre-match scene (ovl_c) that its drawing routines, the scene
// logic and their tests share: the frame's display-list and vertex buffers,
// the scene object record, and the room check that keeps every frame inside
// its halves.
//
// Each frame the scene's per-frame step flips the parity word, points the
// display-list cell at (list base) + 0x9000 * parity and the vertex pool at
// (pool base) + 0x5000 * parity, and then draws every visible object into
// that half. The console code trusts the scenes to stay within 0x9000 bytes
// of commands and 1280 vertices; counts that come from data (item grids,
// plate counts) can go past that, so every append and every vertex take of
// the drawing routines asks frame_room() first.
#pragma once

#include <cstdint>

namespace game_code::prematch {

constexpr uint32_t kListBase = 0x80175EE8; // word: the two display-list halves
constexpr uint32_t kListCell = 0x80175EEC; // word: the frame's display-list cell
constexpr uint32_t kParity = 0x80175EF0;   // word: 0 or 1, flipped every frame
constexpr uint32_t kPoolBase = 0x80175EF4; // word: the two vertex areas
constexpr uint32_t kPool = 0x80176624;     // word: the next free vertex
constexpr uint32_t kListHalf = 0x9000;
constexpr uint32_t kPoolHalf = 0x5000;
constexpr uint32_t kVertexSize = 16;
// Bytes at the end of a list half that only the closing commands of the
// object and node lists (G_ENDDL, G_DL) may use.
constexpr uint32_t kClosingReserve = 64;

constexpr uint32_t kCurrentObject = 0x80176468; // word: the page's current scene object
constexpr uint32_t kGameState = 0x800A4160;     // halfword; low four bits = the screen
constexpr uint32_t kHighlightPhase = 0x800A4162; // signed halfword, the front-end frame counter
constexpr uint32_t kTextSlots = 0x8009B188;     // word: the 40 text slots of 88 bytes
constexpr uint32_t kTextSlotCount = 40;
constexpr uint32_t kTextSlotSize = 88;
constexpr uint32_t kTextSlotText = 80; // text bytes of a slot; the two keys follow

// Scene object record (136 bytes), the fields the drawing reads.
namespace object {
constexpr uint32_t kPhase = 0x48;     // s16 opening phase, -127..127, 0 = settled
constexpr uint32_t kRow = 0x4C;       // s8
constexpr uint32_t kFirst = 0x4D;     // s8
constexpr uint32_t kSecond = 0x4E;    // s8
constexpr uint32_t kDirection = 0x54; // s16 direction index
constexpr uint32_t kAlpha = 0x56;     // u8
constexpr uint32_t kGrey = 0x57;      // u8
constexpr uint32_t kKind = 0x60;      // u16; high byte selects the draw routine
constexpr uint32_t kKindLow = 0x61;   // u8
constexpr uint32_t kValue = 0x62;     // u16 (bytes +0x62 and +0x63 apart for some kinds)
constexpr uint32_t kValueLow = 0x63;  // u8
constexpr uint32_t kModel = 0x68;     // word: {prebuilt list, layout record}
constexpr uint32_t kCount0 = 0x74;    // s16
constexpr uint32_t kCount1 = 0x76;    // s16
constexpr uint32_t kSelected = 0x7A;  // s16
constexpr uint32_t kSize = 136;
} // namespace object

// True when `bytes` more commands fit at list position `at` before the
// closing reserve of the frame's current half, and `vertices` more vertices
// fit in its vertex area. A position or pool outside the frame's buffers
// (before the scene set them, or a list of some other buffer) is not
// limited. When something does not fit, the frame is full: this and every
// later request of the same frame answer false (a frame is recognised by
// the list and pool positions, which only grow within it and start again
// at their halves in the next one), and the first full frame of the run is
// reported once on standard error.
bool frame_room(const uint8_t* rdram, uint32_t at, uint32_t bytes, uint32_t vertices = 0);

// Forgets a full frame and the report (tests).
void reset_frame_room();

} // namespace game_code::prematch
