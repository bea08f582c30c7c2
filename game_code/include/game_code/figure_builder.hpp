// The figure builder's guest stack frame and the figure record fields it
// writes. The builder (func_800188AC) is left for the fan edition's code
// several times and re-entered at fixed points with this frame live; every
// re-entry point relies on it and on the saved registers below.
//
// Registers kept across the re-entry points: s1 the record, s2 the
// descriptor copy (sp + kDescriptor), s3 = descriptor +0, s4 = +3, s5 = +6,
// s6 = +54 (each validated, 0 when out of range), s7 = +27 + 31 or 0, s8 the
// part-file marker (then the id-triple row of stage E). The last stage's
// scheme 1 reuses s3-s7 for its own selectors.
#pragma once

#include <cstdint>

namespace game_code::figure_builder {

// ---- the frame (offsets from sp at every re-entry point) ----
constexpr uint32_t kFrameSize = 648;
constexpr uint32_t kRomRecord = 0x10;  // 16-byte file description of the part-file lookup
constexpr uint32_t kDescriptor = 0x20; // the descriptor copy, kDescriptorSize bytes
constexpr uint32_t kLoadRecord = 0x60; // 16-byte record of the part-file load
constexpr uint32_t kHeldPart = 0x76;   // halfword: descriptor +24 validated, or the s6 replacement
constexpr uint32_t kSavedS0 = 0x260;   // s0-s7 at 0x260..0x27C (low 32 bits)
constexpr uint32_t kSavedS8 = 0x280;
constexpr uint32_t kSavedRa = 0x284;

constexpr uint32_t kDescriptorSize = 62;
constexpr uint32_t kRecordSize = 624;

// ---- the figure record ----
constexpr uint32_t kSlotSize = 8;           // part slot n at 8n: id, two file ids, two colour bytes
constexpr uint32_t kFlags = 0x248;          // word
constexpr uint32_t kKeptColour = 0x24F;     // descriptor +1 when valid
constexpr uint32_t kKeptVariant = 0x250;    // descriptor +10 when valid
constexpr uint32_t kColourNumbers = 0x251;  // four bytes (scheme 1)
constexpr uint32_t kDefaultedParts = 0x255; // s4, s5, s6, then descriptor +42/+45/+48/+51
constexpr uint32_t kColourSet = 0x25C;

// Flag bits of the record's flags word.
constexpr uint32_t kFlagScheme1 = 0x1;
constexpr uint32_t kFlagPlainFirstArray = 0x8;
constexpr uint32_t kFlagExtraIds = 0x10;
constexpr uint32_t kFlagS6Kinds = 0x40;
constexpr uint32_t kFlagScheme1Variant = 0x80;
constexpr uint32_t kFlagScheme1Row3 = 0x100;
constexpr uint32_t kFlagKind29 = 0x200;
constexpr uint32_t kFlagKind31 = 0x220;
constexpr uint32_t kFlagStep30Last = 0x400;
constexpr uint32_t kFlagPlainColours = 0x800;

} // namespace game_code::figure_builder
