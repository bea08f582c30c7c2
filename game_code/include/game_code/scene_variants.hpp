// Guest-memory map of the resident engine's backdrop scene: three fixed sets
// of draw nodes whose part groups depend on one of six variants, their
// per-frame motion and visibility, and the four strand meshes around the
// square. Console addresses.
#pragma once

#include <cstdint>

namespace game_code::scene_variants {

constexpr uint32_t kNodeSize = 220;
constexpr uint32_t kEntrySize = 52;
constexpr uint32_t kNodeFlags = 0x18;  // byte: bit 7 hidden
constexpr uint32_t kNodeMatrix = 0x1C; // 4x4 floats
constexpr uint32_t kNodeList = 0x10;
constexpr uint32_t kNodeSlot = 0x14;
constexpr uint8_t kHidden = 0x80;

constexpr uint32_t kVariant = 0x800869D2;   // halfword 0-5
constexpr uint32_t kCountA = 0x800869D0;    // halfword: nodes of set A
constexpr uint32_t kSetUpWord = 0x800869D4; // halfword
constexpr uint32_t kVariants = 6;

// Set A: 23 nodes (25 released), part entries beside them.
constexpr uint32_t kNodesA = 0x80081AB0, kEntriesA = 0x80083030;
constexpr uint32_t kNodesInA = 23;
// Set B: 9 nodes.
constexpr uint32_t kNodesB = 0x800812F0;
// Set C: 12 nodes, their part entries, presence word and heights.
constexpr uint32_t kNodesC = 0x800805F0, kEntriesC = 0x80081040;
constexpr uint32_t kPresenceC = 0x800812E0, kHeightsC = 0x800812B0;
constexpr uint32_t kSharedListC = 0x80047B18;
constexpr uint32_t node_a(uint32_t k) { return kNodesA + kNodeSize * k; }
constexpr uint32_t node_b(uint32_t k) { return kNodesB + kNodeSize * k; }
constexpr uint32_t node_c(uint32_t k) { return kNodesC + kNodeSize * k; }

// Spring of set A's node 0 (floats) and its amplitude table.
constexpr uint32_t kSpringTarget = 0x800869D8, kSpringCurrent = 0x800869DC, kSpringVelocity = 0x800869E0;
constexpr uint32_t kAmplitudes = 0x80047B40;
constexpr uint32_t kStartFactor = 0x8004AB80, kStartVelocity = 0x8004AB88, kCloseness = 0x8004AB90;
constexpr uint32_t kReversal = 0x8004AB98, kVelocityFactor = 0x8004ABA0;
constexpr uint32_t kEyeLimitX = 0x8004ABC0, kEyeLimitZ = 0x8004ABC8;
constexpr uint32_t kFadeRange = 0x8004ABD0, kFadeScale = 0x8004ABD8, kFadeAlpha = 0x8004ABE0;
constexpr uint32_t kUnsignedBound = 0x8004ABE8;

// Blink of set B between its two group lists.
constexpr uint32_t kBlinkFlag = 0x80047B4E;  // halfword
constexpr uint32_t kBlinkStart = 0x80047B50; // word: retrace count at the start
constexpr uint32_t kRetraceCount = 0x8009C198;
constexpr uint32_t kBlinkFrames = 180;
constexpr uint32_t kListsB1 = 0x80083E90, kListsB2 = 0x800852F0; // 4 words each
constexpr uint32_t kSingleB1 = 0x80086750, kSingleB2 = 0x80086890;
constexpr uint32_t kVariantValues = 0x80047B54; // halfword per variant

// ---- strand meshes ----
constexpr uint32_t kSideNodes = 0x800869F0; // 4 draw nodes
constexpr uint32_t side_node(uint32_t k) { return kSideNodes + kNodeSize * k; }
constexpr uint32_t kSideVertices = 0x0C;   // node word: 84 vertices of 16 bytes
constexpr uint32_t kVertexBlockBytes = 1344, kListBlockBytes = 192;
constexpr uint32_t kStrands = 0x80086E00; // 40-byte records, 3 per block
constexpr uint32_t strand(uint32_t block, uint32_t j) { return kStrands + 120 * block + 40 * j; }
namespace strand_record {
constexpr uint32_t kStage = 0x00, kCountdown = 0x02;
constexpr uint32_t kPosition = 0x04, kHeight = 0x08, kDepth = 0x0C;
constexpr uint32_t kTargetHeight = 0x14, kTargetDepth = 0x18;
constexpr uint32_t kHeightStep = 0x20, kDepthStep = 0x24;
} // namespace strand_record
constexpr uint32_t kContacts = 0x80086FE0; // halfword pairs: owner, selector
constexpr uint32_t contact(uint32_t side, uint32_t j) { return kContacts + 12 * side + 4 * j; }
constexpr uint32_t kSideBlocks = 0x80086D60; // 40 bytes per side
constexpr uint32_t kSideVisibility = 0x80087010;
constexpr uint32_t kJointBytes = 0x80047B70;
constexpr uint32_t kCornerHeights = 0x80047B78, kCornerDepths = 0x80047B7C;
constexpr uint32_t kCornerT = 0x80047B80, kCornerShade = 0x80047B84;
constexpr uint32_t kBlockOfSide = 0x80047B88, kBaseHeights = 0x80047B8C;

} // namespace game_code::scene_variants
