// Guest stack frames of front-end overlay routines that other code enters in
// the middle (the fan edition's far code, its hooks) or that tests rebuild.
// Offsets are from sp at the entry; registers not named are free.
#pragma once

#include <cstdint>

namespace game_code::ovl_a_frames {

// The resource-cache file loader func_800F10C8 and its continuations
// func_800F10FC (scan), func_800F1160 (resume after a good load) and
// func_800F1170 (common exit). Registers: s0 = the flags word of the entry
// being looked at (entry + 12; its data word is s0 - 8), s1 = the entry
// (its key's low halfword at s1 + 2), s2 = entries loaded so far,
// s3 = 0xFFFFFFFE (clears the pending bit), s4 = the end of the table.
// The far-code load is entered with v0 = the block just allocated.
namespace loader {
constexpr uint32_t kSize = 72;
constexpr uint32_t kDescription = 0x20; // 16-byte ROM file description; unpacked size at +0x28
constexpr uint32_t kS0 = 0x30;          // s0-s4 at 0x30, 0x34, 0x38, 0x3C, 0x40
constexpr uint32_t kRa = 0x44;
} // namespace loader

// func_800FC3C4, where the object-slot block set-up resumes after the fan
// edition's allocation: v0 = the 3,152-byte block, a2 = 0 (first record),
// and the 24-byte frame that the far routine opened, which it releases.
namespace slot_init {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
} // namespace slot_init

// The camera spline builder func_800F0710 and its loop entries
// func_800F0774 (head of the elimination loop), func_800F07B4 (after the
// pivot of row i is stored) and func_800F07C8 (after the row's right-hand
// side is stored). Registers: s0 = key list, s1 = key count (at most 32),
// s2 = spline buffer (holds the right-hand sides until the back
// substitution overwrites them), s3 = row i.
namespace spline {
constexpr uint32_t kSize = 440;
constexpr uint32_t kPivots = 0x10;    // 32 doubles: pivot of row i at +8i
constexpr uint32_t kIntervals = 0x110; // 32 words: interval i (key i to i + 1) at +4i
constexpr uint32_t kS0 = 0x190;        // s0-s3 at 0x190, 0x194, 0x198, 0x19C
constexpr uint32_t kRa = 0x1A0;
} // namespace spline

// The engine step func_800E6E60 and its depth loop func_800E6F24 (head)
// and func_800E6F2C (next-slot test, then the rest of the step).
// Registers: s0 = the slot's 5500-byte record, s1 = depth sum, s2 = slots
// counted, s3 = the end of the four records.
namespace engine_step {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x10; // s0-s3 at 0x10, 0x14, 0x18, 0x1C
constexpr uint32_t kRa = 0x20;
} // namespace engine_step

// The per-record dispatch func_800FD3A4 and its continuations
// func_800FD518 (the pre-match handlers) and func_800FD588 (common end).
// Register s0 = the record number in the handler loop.
namespace dispatch {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr uint32_t kRa = 0x14;
} // namespace dispatch

} // namespace game_code::ovl_a_frames
