// Guest-memory access shared by the sound driver's translated routines: the
// voice array and the calls the driver makes with stack arguments.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "game_code/sound_driver.hpp"
#include "guest.hpp"

namespace game_code::sound {

using namespace game_code::guest;

inline int32_t voice_count(const uint8_t* rdram) { return s32(rdram, kVoiceCount); }

// Voice record i (0-3 the reserved master voices).
inline uint32_t voice(const uint8_t* rdram, int32_t i) { return u32(rdram, kVoices) + uint32_t(i) * V::kSize; }

inline bool is_free(const uint8_t* rdram, uint32_t v) { return u32(rdram, v + V::kPosition) == 0; }
inline bool is_bank_voice(const uint8_t* rdram, uint32_t v) { return u32(rdram, v + V::kBank) != 0; }

// Class bit 0 holds the bank voices, bit 1 the sequence voices.
inline bool in_classes(const uint8_t* rdram, uint32_t v, uint32_t mask) {
    return (mask & (is_bank_voice(rdram, v) ? 1u : 2u)) != 0;
}

// Calls `f(v)` for every voice record, reserved ones included, in index order.
template <typename F>
inline void for_each_voice(const uint8_t* rdram, F f) {
    const int32_t n = voice_count(rdram);
    for (int32_t i = 0; i < n; ++i) f(voice(rdram, i));
}

// Calls `f(v)` for every voice of the play id `id` and returns how often.
template <typename F>
inline int32_t for_each_voice_of(const uint8_t* rdram, uint32_t id, F f) {
    int32_t count = 0;
    for_each_voice(rdram, [&](uint32_t v) {
        if (u32(rdram, v + V::kPlayId) == id) {
            f(v);
            ++count;
        }
    });
    return count;
}

// A variable-length number at `p`: one byte, or two when its bit 7 is set
// ((b & 0x7F) << 8 | the next byte). Returns the value; `p` moves past it.
inline uint32_t read_length(const uint8_t* rdram, uint32_t& p) {
    uint32_t b = u8(rdram, p++);
    if (b & 0x80) b = ((b & 0x7F) << 8) | u8(rdram, p++);
    return b;
}

} // namespace game_code::sound
