// The pairing board of the pre-match scene logic (ovl_c): panel 8's record
// and objects, the board's words and the pairing records, shared by the
// board's set-up, layouts, search, commands, cursor handlers and swap.
#pragma once

#include "prematch_calls.hpp"

namespace game_code::prematch::board {

using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kBoardMode = 0x8009D5F0;  // word: 0 bracket, 1 league, 2 two teams
constexpr uint32_t kLeftSize = 0x8009D5F4;   // s32: first group (left column)
constexpr uint32_t kRightSize = 0x8009D5F8;  // s32: second group (right column)
constexpr uint32_t kSeriesShown = 0x8009D600; // word of the result sequencer
constexpr uint32_t kSeriesStep = 0x8009D604;
constexpr uint32_t kCurrent = 0x8009D60C;    // s32: current pairing, -1 none
constexpr uint32_t kPairingsWord = 0x8009D610;
constexpr uint32_t kPairings = 0x800A3180;   // 8 bytes each: +3 result, +6/+7 positions
constexpr int32_t kPairingRecords = 16;
constexpr uint32_t kGroupBytes = 0x800A43DC; // + position (league points)
constexpr uint32_t kSideBytes = 0x800A43EC;  // + slot, exchanged with the entrants in game mode 7

constexpr uint32_t kBoard = 0x80177000;      // panel 8's record
constexpr uint32_t kCursor = kBoard + 0x04;  // s16
constexpr uint32_t kObjects = kBoard + 0x14; // word

// The swap's words.
constexpr uint32_t kFirstPick = 0x801764B8, kFirstPickSpare = 0x801764BC; // s32 j, -1 none
constexpr uint32_t kSecondPick = 0x80178FC0, kSecondPickSpare = 0x80178FC4;
constexpr uint32_t kSlide = 0x80176568;      // s32: frames left
constexpr uint32_t kSlideSpare = 0x8017656C;
constexpr uint32_t kFirstStart = 0x801764C0;  // s32 x, y
constexpr uint32_t kSecondStart = 0x80178FC8; // s32 x, y

constexpr uint32_t kBracketFirst = 0x801707A4; // + n: first entry of a bracket of n
constexpr uint32_t kBracket = 0x801707B8;      // 4 bytes per entry

// Action codes of the board's templates.
constexpr int16_t kSlotAction = 0x440, kCommandAction = 0x43F;
constexpr uint16_t kStartKind = 0x637;
constexpr uint32_t kChooser = 17;
constexpr int32_t kSlideFrames = 12;

// Cues.
constexpr int32_t kCueMove = 1025, kCuePick = 1026, kCueBack = 1027, kCueChoose = 1028, kCueValue = 1044,
                  kCueRebuild = 1048;

inline uint32_t obj(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
// Slot object j (entrant slot j) is object j + 1.
inline uint32_t slot_obj(const uint8_t* rdram, int32_t j) { return obj(rdram, uint32_t(j + 1)); }
inline uint32_t pairing(int32_t k) { return kPairings + 8 * uint32_t(k); }

inline int32_t entrants(const uint8_t* rdram) { return s16(rdram, st::kEntrantCount); }
inline uint32_t game_mode(const uint8_t* rdram) { return u16(rdram, st::kGameState) & 0xF; }
inline bool pairs(const uint8_t* rdram) { return (u16(rdram, st::kGameState) & 0x20) != 0; }
inline uint32_t board_mode(const uint8_t* rdram) { return u32(rdram, kBoardMode); }
inline int16_t cursor(const uint8_t* rdram) { return s16(rdram, kCursor); }
inline void set_cursor(uint8_t* rdram, int32_t c) { put16(rdram, kCursor, uint16_t(c)); }
inline void cue(uint8_t* rdram, int32_t c) { put32(rdram, st::kSoundCue, uint32_t(c)); }

inline uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }
inline void set_flags(uint8_t* rdram, uint32_t o, uint16_t set, uint16_t clear) {
    put16(rdram, o + of::kFlags, uint16_t((flags(rdram, o) & ~clear) | set));
}
inline bool choosable(const uint8_t* rdram, uint32_t o) { return (flags(rdram, o) & 0xF) == 0; }
inline uint16_t kind(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kKind); }
inline int32_t shown_slot(const uint8_t* rdram, uint32_t o) { return kind(rdram, o) & 0xF; }
inline int16_t action(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate) + 0x12); }

// The value shown for pairing k of the bracket: byte +3 of its bracket entry.
inline uint8_t bracket_value(const uint8_t* rdram, int32_t k) {
    const int32_t e = int32_t(u8(rdram, kBracketFirst + uint32_t(entrants(rdram)))) + k;
    return u8(rdram, kBracket + 4 * uint32_t(e) + 3);
}

// The two positions of pairing k into the current pairing's halfwords; with
// no pairing (k < 0) both are -1.
inline void show_pairing(uint8_t* rdram, int32_t k) {
    const int32_t a = k < 0 ? -1 : s8(rdram, pairing(k) + 6);
    const int32_t b = k < 0 ? -1 : s8(rdram, pairing(k) + 7);
    put16(rdram, st::kPairFirst, uint16_t(a));
    put16(rdram, st::kPairSecond, uint16_t(b));
}

// Command objects 20, 21, 22 from a row of three kinds: a kind shows the
// object, 0 marks it as not offered (bit 0x2) and leaves its kind.
inline void command_row(uint8_t* rdram, uint32_t row) {
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t o = obj(rdram, 20 + i);
        const uint16_t k = u16(rdram, row + 2 * i);
        if (k != 0) {
            put16(rdram, o + of::kKind, k);
            set_flags(rdram, o, 0, 0xF);
        } else {
            set_flags(rdram, o, 2, 0);
        }
    }
}

} // namespace game_code::prematch::board
