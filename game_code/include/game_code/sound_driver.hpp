// The game's sound driver in guest memory: its global state, the voice
// record, the configuration record, the command queue, and the sound tables,
// banks and sequence records it plays (shared by its routines and tests).
// Console addresses; offsets are bytes from a record's start.
#pragma once

#include <cstdint>

namespace game_code::sound {

// ---- driver state (zero at boot) -----------------------------------------------
constexpr uint32_t kPlayerNode = 0x8008DEB0;  // 20-byte node handed to the synthesizer
constexpr uint32_t kVoiceCount = 0x8008DEC4;  // configured voices + 4
constexpr uint32_t kSynthVoices = 0x8008DEC8; // 28 bytes per ordinary voice
constexpr uint32_t kVoices = 0x8008DECC;      // voice count x 316 bytes
constexpr uint32_t kOrdinaryVoices = 0x8008DED0;
constexpr uint32_t kUpdatesPerSecond = 0x8008DED4;
constexpr uint32_t kUsPerUpdate = 0x8008DED8;
constexpr uint32_t kBankVolume = 0x8008DEDC;     // u16, class bit 0
constexpr uint32_t kSequenceVolume = 0x8008DEDE; // u16, class bit 1
constexpr uint32_t kNextPlayId = 0x8008DEE0;
constexpr uint32_t kRandomState = 0x8008DEE4;
constexpr uint32_t kStartTable = 0x8008DEE8;     // sound table in force while a bank sound starts
constexpr uint32_t kCurrentTable = 0x8008DEEC;
constexpr uint32_t kPresetSwitch = 0x8008DEF0;
constexpr uint32_t kLastPreset = 0x8008DEF4;
constexpr uint32_t kDefaultBank = 0x8008DEF8;
constexpr uint32_t kOneShotBank = 0x8008DEFC;
constexpr uint32_t kMarkerCallback = 0x8008DF00;
constexpr uint32_t kQueueRead = 0x8008DF04;
constexpr uint32_t kQueueWrite = 0x8008DF08;
constexpr uint32_t kQueueSize = 0x8008DF0C;
constexpr uint32_t kQueueBuffer = 0x8008DF10;
constexpr uint32_t kMonoSwitch = 0x80047D60;
// The 128-word command table of the note streams (game data).
constexpr uint32_t kCommandTable = 0x80047D64;
// Game data: the fine-tune divisor of the sound tables (a double).
constexpr uint32_t kFineTuneDivisor = 0x8004AD28;

// Routines stored as addresses.
constexpr uint32_t kPlayerUpdate = 0x80024700;

constexpr int32_t kReservedVoices = 4;
constexpr uint32_t kMarkerCommand = 0xAB;

// Player node (20 bytes).
namespace Node {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kSelf = 0x04;
constexpr uint32_t kHandler = 0x08;
} // namespace Node

// Configuration record given to the start-up.
namespace Config {
constexpr uint32_t kFlags = 0x00;
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kScheduler = 0x08;
constexpr uint32_t kVoicePriority = 0x0E; // u16
constexpr uint32_t kHeapBase = 0x10;
constexpr uint32_t kHeapBytes = 0x14;
constexpr uint32_t kTable = 0x18;
constexpr uint32_t kSampleRom = 0x1C;
constexpr uint32_t kBank = 0x20;
constexpr uint32_t kQueueEntries = 0x24;
constexpr uint32_t kAltHandle = 0x40;
} // namespace Config

// Command queue entry (8 bytes): byte kind, word value.
namespace Entry {
constexpr uint32_t kKind = 0x00;
constexpr uint32_t kValue = 0x04;
constexpr uint32_t kSize = 8;
} // namespace Entry
enum QueueKind : uint8_t { kPause = 0, kResume = 1, kPreset = 2 };

// Voice record (316 bytes). Times are in 1/256 ticks.
namespace V {
constexpr uint32_t kFlags = 0x00; // bit 0 paused, bit 1 master voice
constexpr uint32_t kPosition = 0x04; // note stream; 0 = free
constexpr uint32_t kWaitingWave = 0x08;
constexpr uint32_t kClock = 0x0C;
constexpr uint32_t kFade = 0x10; // updates left; -1 = not fading
constexpr uint32_t kVolumeTime = 0x14;
constexpr uint32_t kPitchTime = 0x18;
constexpr uint32_t kFadeLength = 0x1C;
constexpr uint32_t kVibratoDepth = 0x20;
constexpr uint32_t kBend = 0x24;
constexpr uint32_t kSentPitch = 0x28;
constexpr uint32_t kNotePitch = 0x2C;
constexpr uint32_t kPitchOffset = 0x30;
constexpr uint32_t kPitchStream = 0x34;
constexpr uint32_t kVolumeStream = 0x38;
constexpr uint32_t kNoteTime = 0x3C;
constexpr uint32_t kNoteStart = 0x40;
constexpr uint32_t kPlayId = 0x44;
constexpr uint32_t kPriority = 0x48;
constexpr uint32_t kGlideFrom = 0x4C;    // f32, the pitch the previous note reached
constexpr uint32_t kGlideReached = 0x50; // f32
constexpr uint32_t kReleaseTime = 0x54;
constexpr uint32_t kAttack = 0x58;
constexpr uint32_t kDecay = 0x5C;
constexpr uint32_t kRelease = 0x60;
constexpr uint32_t kStepFactor = 0x64; // 1024 / step length
constexpr uint32_t kVibrato = 0x68;    // f32, the last vibrato offset
constexpr uint32_t kBendRange = 0x6C;
constexpr uint32_t kPitchValue = 0x70; // f32, the pitch stream's last value
constexpr uint32_t kSequence = 0x74;
constexpr uint32_t kBank = 0x78;
constexpr uint32_t kTable = 0x7C;
constexpr uint32_t kStreamStart = 0x80;
constexpr uint32_t kNoteMap = 0x84;
constexpr uint32_t kPitchStart = 0x88;
constexpr uint32_t kVolumeStart = 0x8C;
constexpr uint32_t kStreamPitchOffset = 0x90;
constexpr uint32_t kSweepTime = 0x94;
constexpr uint32_t kTempoFactor = 0x98;  // u16, 128 = 1.0
constexpr uint32_t kNoteLength = 0x9A;   // u16
constexpr uint32_t kTempo = 0x9C;        // u16
constexpr uint32_t kVolume = 0x9E;       // u16
constexpr uint32_t kSentVolume = 0xA0;   // u16
constexpr uint32_t kVolumeWait = 0xA2;   // u16
constexpr uint32_t kPitchWait = 0xA4;    // u16
constexpr uint32_t kSound = 0xA6;        // u16
constexpr uint32_t kBaseTempo = 0xA8;    // u16
constexpr uint32_t kTicks = 0xAA;        // u16
constexpr uint32_t kFixedLength = 0xAC;  // u16
constexpr uint32_t kProgram = 0xAE;      // u16
constexpr uint32_t kPan = 0xB0;          // u16
constexpr uint32_t kGate = 0xB2;         // u16, ticks
constexpr uint32_t kReleaseLead = 0xB4;  // u16, ticks before the note's end
constexpr uint32_t kVibratoDelay = 0xB6; // byte
constexpr uint32_t kReadLength = 0xB7;   // byte
constexpr uint32_t kGlideTime = 0xB8;    // byte
constexpr uint32_t kTranspose = 0xB9;    // byte
constexpr uint32_t kTransposeOff = 0xBA; // byte
constexpr uint32_t kVelocity = 0xBB;     // byte
constexpr uint32_t kStreamVolume = 0xBC; // byte
constexpr uint32_t kStreamPan = 0xBD;    // byte
constexpr uint32_t kSentPan = 0xBE;      // byte
constexpr uint32_t kStepLength = 0xBF;   // byte
constexpr uint32_t kStartLevel = 0xC0;   // byte
constexpr uint32_t kAttackLevel = 0xC1;  // byte
constexpr uint32_t kSustainLevel = 0xC2; // byte
constexpr uint32_t kPhase = 0xC3;        // byte: 1 attack ... 4 release, 5 done
constexpr uint32_t kLevel = 0xC4;        // byte
constexpr uint32_t kEnvelopeStep = 0xC5; // byte
constexpr uint32_t kAttackSteps = 0xC6;  // byte
constexpr uint32_t kDecaySteps = 0xC7;   // byte
constexpr uint32_t kReleaseSteps = 0xC8; // byte
constexpr uint32_t kSounding = 0xC9;     // byte, kept across a reset
constexpr uint32_t kSend = 0xCA;         // byte, the stream's effect send
constexpr uint32_t kSendFloor = 0xCB;    // byte
constexpr uint32_t kSentSend = 0xCC;     // byte
constexpr uint32_t kReleaseFrom = 0xCD;  // byte
constexpr uint32_t kTrillOn = 0xCE;      // byte
constexpr uint32_t kTrillOff = 0xCF;     // byte
constexpr uint32_t kTrillCountdown = 0xD0; // byte
constexpr uint32_t kTrillOffset = 0xD1;  // byte
constexpr uint32_t kCarriesVelocity = 0xD2; // byte
constexpr uint32_t kStoredVelocity = 0xD3;  // byte
constexpr uint32_t kSweepRate = 0xD4;    // byte
constexpr uint32_t kVibratoRate = 0xD5;  // byte
constexpr uint32_t kHold = 0xD6;         // byte
constexpr uint32_t kLegato = 0xD7;         // byte
constexpr uint32_t kTrillInterval = 0xD8; // byte
constexpr uint32_t kSweepFraction = 0xD9; // byte
constexpr uint32_t kSweepFalling = 0xDA;  // byte
constexpr uint32_t kVibratoSpeed = 0xDC;  // f32
constexpr uint32_t kLoopDepth = 0xDB;     // byte, open loops (at most 4)
// Loop slots d = 0-3: the state a loop start saves for its loop end.
constexpr uint32_t kLoopPositions = 0xE0;     // 4 words
constexpr uint32_t kLoopVolumeStreams = 0xF0; // 4 words
constexpr uint32_t kLoopPitchStreams = 0x100; // 4 words
constexpr uint32_t kLoopVolumeWaits = 0x110;  // 4 u16
constexpr uint32_t kLoopPitchWaits = 0x118;   // 4 u16
constexpr uint32_t kLoopCounts = 0x120;       // 4 bytes
constexpr uint32_t kLoopVolumes = 0x124;      // 4 bytes
constexpr uint32_t kLoopPitchValues = 0x128;  // 4 f32
constexpr uint32_t kSize = 316;
} // namespace V

// The note step's frame, which the note starts close when they end it.
namespace StepFrame {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kS0 = 0x18; // s0-s4
constexpr uint32_t kSaved = 5;
constexpr uint32_t kRa = 0x2C;
} // namespace StepFrame

constexpr uint32_t kPaused = 1;
constexpr uint32_t kMaster = 2;

// ---- sound tables, wave records, banks and sequence records -------------------

// Sound table.
namespace Table {
constexpr uint32_t kFlags = 0x10; // bit 31: prepared
constexpr uint32_t kCount = 0x20;
constexpr uint32_t kBaseNotes = 0x24;
constexpr uint32_t kPitches = 0x28;
constexpr uint32_t kWaves = 0x2C;
} // namespace Table

// Wave record (the fields the preparation relocates).
namespace Wave {
constexpr uint32_t kSample = 0x00;
constexpr uint32_t kKind = 0x08;     // byte
constexpr uint32_t kPrepared = 0x09; // byte
constexpr uint32_t kLoop = 0x0C;
constexpr uint32_t kBook = 0x10;
} // namespace Wave
// Sample addresses from here on are left as they are.
constexpr uint32_t kUnrelocatedSamples = 0xFF000000;

// Sound bank.
namespace Bank {
constexpr uint32_t kCount = 0x00;
constexpr uint32_t kValue = 0x04;
constexpr uint32_t kIdValue = 0x08; // returned for a voice of the bank
constexpr uint32_t kFlags = 0x0C;   // bit 0: prepared
constexpr uint32_t kTable = 0x10;
constexpr uint32_t kInstruments = 0x14;
constexpr uint32_t kSounds = 0x18; // 8 bytes each: stream, priority
} // namespace Bank

// Sequence record.
namespace Seq {
constexpr uint32_t kTracks = 0x04;
constexpr uint32_t kIdValue = 0x08;
constexpr uint32_t kNoteStreams = 0x0C;
constexpr uint32_t kVolumeStreams = 0x10;
constexpr uint32_t kPitchStreams = 0x14;
constexpr uint32_t kEnvelopes = 0x18;
constexpr uint32_t kNoteMaps = 0x1C;
constexpr uint32_t kInstruments = 0x20;
constexpr uint32_t kMasterStream = 0x24;
constexpr uint32_t kPrepared = 0x28;
} // namespace Seq

// The sound front end the rest of the game calls: its five sound data blocks
// (addresses of heap blocks read from the cartridge at start-up), the music
// it remembers and the class-2 volume last set.
namespace front {
constexpr uint32_t kDriverData = 0x80056FC0;   // 0x2190 bytes, the configuration's table
constexpr uint32_t kDriverBank = 0x80056FC4;   // 0x1C90 bytes, linked to the first table
constexpr uint32_t kFirstTable = 0x80056FC8;   // 0x4EF0 bytes
constexpr uint32_t kMusicBank = 0x80056FCC;    // 0xC00 bytes, linked to the second table
constexpr uint32_t kSecondTable = 0x80056FD0;  // 0x4930 bytes
constexpr uint32_t kClassTwoVolume = 0x80056FD4; // u16; its high byte the level last given
constexpr uint32_t kMusicHandle = 0x8003C8C0;
constexpr uint32_t kMusicVolume = 0x8003C8C4;
} // namespace front

} // namespace game_code::sound
