// Layout of the game heap in guest memory (shared by its routines and tests).
#pragma once

#include <cstdint>

namespace game_code::heap {

constexpr uint32_t kStart = 0x80179200;
constexpr uint32_t kEnd = 0x8038F800; // the framebuffers begin here
constexpr uint32_t kUnits = (kEnd - kStart) / 16;
constexpr uint32_t kRover = 0x8003C890;
constexpr uint32_t kInUseCount = 0x800A404C;

constexpr uint32_t kTagInUse = 0xCAFE4ABE;
constexpr uint32_t kTagFree = 0xBABEFACE;
constexpr uint32_t kTagMerged = 0xBABEBACA;

} // namespace game_code::heap
