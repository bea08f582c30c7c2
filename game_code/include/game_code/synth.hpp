// The game's synthesizer in guest memory: global words, boot-segment data it
// reads, and the offsets of its records (shared by its routines and tests).
// Offsets are bytes from a record's start; words are 32-bit.
#pragma once

#include <cstdint>

namespace game_code::synth {

// ---- globals ----------------------------------------------------------------
constexpr uint32_t kSynthOwner = 0x80048300;     // record holding the synthesizer; 0 before start-up
constexpr uint32_t kSynthPtr = 0x80048304;       // the synthesizer record (driver, loader, construction)
constexpr uint32_t kEffectSynthPtr = 0x800A44E0; // the same record, as the effect routines read it
constexpr uint32_t kEffectSections = 0x800A44F0; // the effect's section array (40 bytes each)
constexpr uint32_t kEffectLine = 0x800A44F4;     // the effect's delay line
constexpr uint32_t kModResampler = 0x800A44F8;   // the one modulation resampler record
constexpr uint32_t kModState = 0x800A44FC;       // its 32-byte state
constexpr uint32_t kLowPass = 0x800A4500;        // the one low-pass record
constexpr uint32_t kLowPassState = 0x800A4504;   // its 8-byte state

// ---- boot-segment data (cartridge data; tests seed it) -------------------------
constexpr uint32_t kPanTable = 0x800481F0;      // 128 s16 gains
constexpr uint32_t kPresetCount = 0x80048010;   // s32
constexpr uint32_t kPresetTable = 0x80048014;   // preset addresses, ended by 0
constexpr uint32_t kDefaultPreset = 0x80047E88; // a preset
// Library presets by effect type (the library's own effect set-up).
constexpr uint32_t kLibraryPresets[] = {0x800481C8, 0x80048060, 0x800480C8, 0x80048178, 0x800481A0, 0x80048150};

// Doubles.
constexpr uint32_t kUsDivisor = 0x8004AE70;        // microseconds to samples
constexpr uint32_t kUsBias = 0x8004AE78;
constexpr uint32_t kUsRoundedDivisor = 0x8004AE80; // the same, rounded to 16 samples
constexpr uint32_t kUsRoundedBias = 0x8004AE88;
constexpr uint32_t kRampOne = 0x8004ADF8;          // ramp step constants
constexpr uint32_t kRampEight = 0x8004AE00;
constexpr uint32_t kRampFractionScale = 0x8004AE08;
constexpr uint32_t kRampTwo31 = 0x8004AE10;
constexpr uint32_t kPitchLimit = 0x8004AE20;       // largest pitch ratio the resampler takes
constexpr uint32_t kTapRatioOne = 0x8004AE60;      // modulated tap: ratio = this - offset step
constexpr uint32_t kPhaseLimit = 0x8004B0D8;       // modulation phase wrap
constexpr uint32_t kPhaseWrap = 0x8004B0E0;
constexpr uint32_t kPhaseCentre = 0x8004B0E8;
constexpr uint32_t kDepthDivisor = 0x8004AD70;     // preset application
constexpr uint32_t kUnsignedBias = 0x8004AD78;
constexpr uint32_t kLowPassScale = 0x8004AF40;
constexpr uint32_t kSetterDepthDivisor = 0x8004AE50; // parameter setters
constexpr uint32_t kSetterUnsignedBias = 0x8004AE58;
constexpr uint32_t kAltSetterDepthDivisor = 0x8004B0C0;
constexpr uint32_t kAltSetterUnsignedBias = 0x8004B0C8;
constexpr uint32_t kAltSynthPtr = 0x80048630; // the second library's synthesizer record
constexpr uint32_t kLibraryDepthDivisor = 0x8004AD98; // the library's own effect set-up
constexpr uint32_t kLibraryUnsignedBias = 0x8004ADA0;

// ---- routines stored as addresses ------------------------------------------------
constexpr uint32_t kPlainBusHandler = 0x800280E0;
constexpr uint32_t kEffectBusHandler = 0x80029970;
constexpr uint32_t kEffectSetter = 0x80029C80;
constexpr uint32_t kAltEffectSetter = 0x8002F0F8;

constexpr int32_t kChunk = 184;        // samples per chunk
constexpr int32_t kChunkBytes = 368;   // bytes per chunk and channel
constexpr int32_t kTakeOverDelay = 552;

// ---- synthesizer record -------------------------------------------------------
namespace S {
constexpr uint32_t kNodes = 0x00;       // player-node list head
constexpr uint32_t kFree = 0x04;        // link: free physical voices
constexpr uint32_t kAllocated = 0x0C;   // link: allocated physical voices
constexpr uint32_t kReleased = 0x14;    // link: released physical voices
constexpr uint32_t kParamTime = 0x1C;   // s32, multiple of 16
constexpr uint32_t kTime = 0x20;        // s32 samples produced so far
constexpr uint32_t kDmaMaker = 0x24;
constexpr uint32_t kHeap = 0x28;
constexpr uint32_t kFreeParams = 0x2C;
constexpr uint32_t kMainBus = 0x30;
constexpr uint32_t kEffectBus = 0x34;
constexpr uint32_t kVoiceCount = 0x38;
constexpr uint32_t kRate = 0x40;
constexpr uint32_t kChunkSamples = 0x44;
constexpr uint32_t kOutput = 0x48;
constexpr uint32_t kBuilt = 0x4C;
} // namespace S

// Main bus record (20 bytes): +0x04 the bus handler.
namespace MainBus {
constexpr uint32_t kHandler = 0x04;
}

// Effect bus record (68 bytes).
namespace EffectBus {
constexpr uint32_t kSourceCount = 0x14;
constexpr uint32_t kCapacity = 0x18;
constexpr uint32_t kSources = 0x1C;
constexpr uint32_t kEffect = 0x20;
constexpr uint32_t kSlots = 0x24; // eight effect-record slots by bus number
} // namespace EffectBus

// Player node (20 bytes).
namespace Node {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kHandler = 0x08;
constexpr uint32_t kNextTime = 0x10;
} // namespace Node

// Synthesizer voice (28 bytes).
namespace Voice {
constexpr uint32_t kPhysical = 0x08;
constexpr uint32_t kUnused = 0x0C;
constexpr uint32_t kState = 0x14;
constexpr uint32_t kPriority = 0x16;
constexpr uint32_t kBus = 0x18;
constexpr uint32_t kUnity = 0x1A;
} // namespace Voice

// Physical voice (140 bytes).
namespace P {
constexpr uint32_t kOwner = 0x08;
constexpr uint32_t kDecoderState = 0x0C;
constexpr uint32_t kLoopState = 0x10;
constexpr uint32_t kLoopStart = 0x14;
constexpr uint32_t kLoopEnd = 0x18;
constexpr uint32_t kLoopCount = 0x1C;
constexpr uint32_t kWave = 0x20;
constexpr uint32_t kBookBytes = 0x24;
constexpr uint32_t kDma = 0x28;
constexpr uint32_t kDmaState = 0x2C;
constexpr uint32_t kNextSample = 0x30;
constexpr uint32_t kFrameUsed = 0x34;
constexpr uint32_t kFirstDecode = 0x38;
constexpr uint32_t kDevice = 0x3C;
constexpr uint32_t kResamplerState = 0x40;
constexpr uint32_t kPitch = 0x44;
constexpr uint32_t kUnityPitch = 0x48;
constexpr uint32_t kCarry = 0x4C;
constexpr uint32_t kResamplerFirst = 0x50;
constexpr uint32_t kEnvState = 0x54;
constexpr uint32_t kPan = 0x58;
constexpr uint32_t kVolume = 0x5A;
constexpr uint32_t kLeft = 0x5C;
constexpr uint32_t kRight = 0x5E;
constexpr uint32_t kDry = 0x60;
constexpr uint32_t kWet = 0x62;
constexpr uint32_t kLeftStepFraction = 0x64;
constexpr uint32_t kLeftStep = 0x66;
constexpr uint32_t kLeftTarget = 0x68;
constexpr uint32_t kRightStepFraction = 0x6A;
constexpr uint32_t kRightStep = 0x6C;
constexpr uint32_t kRightTarget = 0x6E;
constexpr uint32_t kRampPosition = 0x70;
constexpr uint32_t kRampLength = 0x74;
constexpr uint32_t kEnvFirst = 0x78;
constexpr uint32_t kQueueHead = 0x7C;
constexpr uint32_t kQueueTail = 0x80;
constexpr uint32_t kPlaying = 0x84;
constexpr uint32_t kDelay = 0x88;
constexpr uint32_t kSize = 140;
} // namespace P

// Parameter record (28 bytes).
namespace R {
constexpr uint32_t kNext = 0x00;
constexpr uint32_t kTime = 0x04;
constexpr uint32_t kType = 0x08;   // s16
constexpr uint32_t kUnity = 0x0A;  // s16 (types 13, 14)
constexpr uint32_t kValue = 0x0C;
constexpr uint32_t kRamp = 0x10;   // s32 (type 11)
constexpr uint32_t kStartVolume = 0x10; // s16 (type 13)
constexpr uint32_t kStartPan = 0x12;    // byte
constexpr uint32_t kStartSend = 0x13;   // byte
constexpr uint32_t kStartRamp = 0x14;   // s32
constexpr uint32_t kStartWave = 0x18;
constexpr uint32_t kSize = 28;
} // namespace R

// Event types (parameter record +0x08) and physical-voice operations.
enum Event : int16_t {
    kRelease = 0,
    kAppend = 3,
    kReset = 4,
    kSetWave = 5,
    kSetPitch = 7,
    kSetUnity = 8,
    kStartPlaying = 9,
    kSetVolume = 11,
    kSetPan = 12,
    kStartNote = 13,
    kStartWave = 14,
    kStop = 15,
    kSetSend = 16,
};

// Wave record (the loader's fields), loop record and codebook record.
namespace Wave {
constexpr uint32_t kDevice = 0x00;
constexpr uint32_t kLength = 0x04;
constexpr uint32_t kKind = 0x08; // byte: 0 ADPCM, 1 16-bit
constexpr uint32_t kLoop = 0x0C;
constexpr uint32_t kBook = 0x10;
} // namespace Wave
namespace Loop {
constexpr uint32_t kStart = 0x00;
constexpr uint32_t kEnd = 0x04;
constexpr uint32_t kCount = 0x08;
constexpr uint32_t kState = 0x0C; // 32 bytes (ADPCM only)
} // namespace Loop
namespace Book {
constexpr uint32_t kOrder = 0x00;
constexpr uint32_t kPredictors = 0x04;
constexpr uint32_t kTable = 0x08;
} // namespace Book

// Heap record (16 bytes).
namespace Heap {
constexpr uint32_t kBase = 0x00;
constexpr uint32_t kNext = 0x04;
constexpr uint32_t kLength = 0x08;
constexpr uint32_t kCount = 0x0C;
} // namespace Heap

// Synthesizer configuration (36 bytes).
namespace Config {
constexpr uint32_t kVoices = 0x04;
constexpr uint32_t kParams = 0x08;
constexpr uint32_t kDmaMaker = 0x10;
constexpr uint32_t kHeap = 0x14;
constexpr uint32_t kRate = 0x18;
constexpr uint32_t kEffectType = 0x1C; // byte
constexpr uint32_t kPreset = 0x20;
} // namespace Config

// Effect record (44 bytes).
namespace Effect {
constexpr uint32_t kSource = 0x00;
constexpr uint32_t kLineBase = 0x14;
constexpr uint32_t kWritePos = 0x18;
constexpr uint32_t kLineLength = 0x1C; // samples
constexpr uint32_t kSections = 0x20;
constexpr uint32_t kSectionCount = 0x24; // byte
constexpr uint32_t kSetter = 0x28;
constexpr uint32_t kSize = 44;
} // namespace Effect

// Delay section (40 bytes).
namespace Section {
constexpr uint32_t kInTap = 0x00;
constexpr uint32_t kOutTap = 0x04;
constexpr uint32_t kFeedForward = 0x08;
constexpr uint32_t kFeedback = 0x0A;
constexpr uint32_t kGain = 0x0C;
constexpr uint32_t kStep = 0x10;
constexpr uint32_t kPhase = 0x14;
constexpr uint32_t kModOffset = 0x18;
constexpr uint32_t kDepth = 0x1C;
constexpr uint32_t kLowPass = 0x20;
constexpr uint32_t kResampler = 0x24;
constexpr uint32_t kSize = 40;
} // namespace Section

// Low-pass record (48 bytes) and modulation resampler record (52 bytes).
namespace LowPass {
constexpr uint32_t kCutOff = 0x00;
constexpr uint32_t kGain = 0x02;
constexpr uint32_t kCoefficients = 0x08; // 16 s16
constexpr uint32_t kState = 0x28;
constexpr uint32_t kFirst = 0x2C;
} // namespace LowPass
namespace ModResampler {
constexpr uint32_t kState = 0x14;
constexpr uint32_t kCarry = 0x20;
constexpr uint32_t kFirst = 0x24;
} // namespace ModResampler

} // namespace game_code::synth
