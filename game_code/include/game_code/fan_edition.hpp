// Fixed addresses of the fan edition's added code and data, shared by its
// routines and their tests.
//
// The far image is read into the game heap at the first boot and its code only
// works at kFarImage. Its base register B (kFarBase) and the work-area pointer
// W (kFarWorkArea, the word at kWorkAreaPointer) address everything in it; the
// hook address table holds 55 far addresses at kHookTable that patched game
// code jumps through; the trampoline block at kTrampolines is copied from the
// far image and reaches the relocated data tables.
#pragma once

#include <cstdint>

namespace game_code::fan {

constexpr uint32_t kFarImage = 0x80364B30;
constexpr uint32_t kFarImageSize = 152448;
constexpr uint32_t kFarImageRom = 0x02FA1704;
constexpr uint32_t kWorkAreaPointer = 0x800559F0;
constexpr uint32_t kFarWorkArea = kFarImage + 0x3FC0; // W
constexpr uint32_t kFarWorkAreaSize = 110400;
constexpr uint32_t kFarBase = kFarWorkArea - 0x7F00; // B

constexpr uint32_t kHookTable = 0x80088FE0;
constexpr uint32_t kHookTableWords = 55;
constexpr uint32_t hook_entry(uint32_t k) { return kHookTable + 4 * k; }
// Entry 22: the relocated table base that the register trampolines add to.
constexpr uint32_t kRelocatedBase = 0x80089038;

constexpr uint32_t kTrampolines = 0x8009FDD0;
constexpr uint32_t kTrampolineBytes = 800;
// The far image's copy of the block, which the start routine installs.
constexpr uint32_t kTrampolineSource = 0x80389870;

// Two colour tables of 60 words each, filled by the far entry.
constexpr uint32_t kColourTables = 0x800557C0;

} // namespace game_code::fan
