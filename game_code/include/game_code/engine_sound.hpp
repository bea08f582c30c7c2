// Guest-memory map of the resident engine's sound side: the effect front end
// (handle table, held and rate-limited sounds, positional loudness), the three
// optional sound-data sets, the music request controller and the per-port
// rumble patterns. Console addresses; halfwords signed unless stated.
#pragma once

#include <cstdint>

namespace game_code::engine_sound {

// ---- effects ----
constexpr uint32_t kHandles = 0x8007F6A0; // word per sound number: voice id of its last start
constexpr uint32_t kSoundCount = 227;     // sound numbers 0-226
constexpr uint32_t handle(uint32_t sound) { return kHandles + 4 * sound; }
constexpr uint32_t kEffectTable = 0x80040438;  // halfword per effect code
constexpr uint32_t kEffectTable2 = 0x800404D4; // halfwords for effect ids 77-123
constexpr uint32_t kRemapTable = 0x8003FD98;   // halfword per id; read for 1025-1052
constexpr uint32_t kHeldVoice = 0x80040878;    // word: voice of the held sound, 0 = not running
constexpr uint32_t kHoldOff = 0x8004087C;      // word: counter of the rate-limited sound
constexpr uint32_t kRingIndex = 0x8004088E;    // halfword 0-2
constexpr uint32_t kRing = 0x80070810;         // 3 words
constexpr uint32_t kHeldSound = 51;
constexpr uint32_t kLimitedSound = 45;
constexpr int32_t kHoldOffStart = 20;

constexpr uint32_t kRumbleSelector = 0x8004054B; // byte per positional code - 256
constexpr uint32_t kRumbleOn = 0x80040534, kRumbleOff = 0x8004053C, kRumbleCount = 0x80040544;
constexpr uint32_t kInsideHeight = 0x8004AB40; // doubles
constexpr uint32_t kInsideHalfSize = 0x8004AB48;
constexpr uint32_t kDistanceOffset = 0x8004AB50, kDistanceSlope = 0x8004AB58;
constexpr uint32_t kLevelBase = 0x8004AB60, kLevelScale = 0x8004AB68;
constexpr uint32_t kSlotStride = 2480;
constexpr uint32_t kSlotHeight = 0x8009D630; // float per slot
constexpr uint32_t kSlotX = 0x8009D6F0, kSlotZ = 0x8009D6F8;
constexpr uint32_t kSlotRumbleEnable = 0x8009B0CC; // byte per slot
constexpr uint32_t kSlotPort = 0x800A24B0;         // word per slot, port counted from 1
constexpr uint32_t kSlotValue = 0x800A3178;        // signed byte per slot

// ---- sound-data sets ----
struct SetWords {
    uint32_t state, current, voice;
};
constexpr SetWords kSetA{0x80040880, 0x80040898, 0x80040894};
constexpr SetWords kSetB{0x80040882, 0x800408A0, 0x8004089C};
constexpr SetWords kSetC{0x80040884, 0x800408A8, 0x800408A4};
// Block pointer words.
constexpr uint32_t kSetABank1 = 0x8007FA2C, kSetATable1 = 0x8007FA30, kSetABank2 = 0x8007FA34,
                   kSetATable2 = 0x8007FA38;
constexpr uint32_t kSetBBank = 0x8007FA3C, kSetBTable = 0x8007FA40;
constexpr uint32_t kSetCBank1 = 0x8007FA44, kSetCTable1 = 0x8007FA48, kSetCBank2 = 0x8007FA4C,
                   kSetCTable2 = 0x8007FA50;
constexpr uint32_t kStopAtOnce = 0x4000, kReplace = 0x2000, kNoRequest = 0xFFFF, kStopCommand = 0x6000;

// ---- music ----
constexpr uint32_t kMusicRequest = 0x80040890; // halfword: -1 none
constexpr uint32_t kLoadDelay = 0x80040892;    // halfword countdown
constexpr uint32_t kMusicTable1 = 0x8002BE80;  // halfword per request
constexpr uint32_t kMusicTable2 = 0x8002BF64;
constexpr uint32_t kVolumeTable = 0x800403F0;
constexpr uint32_t kVolumeIndex = 0x800A4058; // byte
constexpr uint32_t kMusicDestWord = 0x80079EA0;
constexpr uint32_t kMusicBuffer = 0x80070820;
constexpr uint32_t kRequests = 114;
constexpr int32_t kLastBankPiece = 843;
constexpr int16_t kLoadDelayStart = 15;

// ---- rumble ----
constexpr uint32_t kRumbleRecords = 0x8007FA58; // 4 bytes per port
constexpr uint32_t kBoost = 0x8009D5C8;         // byte per port
constexpr uint32_t kPreviousMode = 0x80079EA4;  // halfword
constexpr uint32_t kPorts = 4;

} // namespace game_code::engine_sound
