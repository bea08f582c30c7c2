// Addresses shared by the far image's first code area (the node hooks, the
// slot pass, the node set-up, the overlay hooks and the file-cycle steps)
// and the second-area routines that continue them.
#pragma once

#include <cstdint>

#include "far_code.hpp"
#include "game_code/slot_layout.hpp"

namespace game_code::far {

// The main segment's node table: draw-node addresses and their count.
constexpr uint32_t kNodeTable = 0x80055A00;
constexpr uint32_t kNodeCount = 0x80056362; // halfword
constexpr uint32_t kMaxNodes = 600;

// Far nodes A and B (B + 0x6100, B + 0x5040) with their object records, and
// the far draw flag (B + 0x5800).
constexpr uint32_t kFarObjectB = fan::kFarBase + 0x4F40;
constexpr uint32_t kFarNodeB = fan::kFarBase + 0x5040;
constexpr uint32_t kFarObjectA = fan::kFarBase + 0x6000;
constexpr uint32_t kFarNodeA = fan::kFarBase + 0x6100;
constexpr uint32_t kFarDrawFlag = fan::kFarBase + 0x5800;

// The marker the node set-up writes and the drawing hook tests.
constexpr uint32_t kMarker = 0x8012D600;
constexpr uint32_t kMarkerWord0 = 0x50524553;
constexpr uint32_t kMarkerWord1 = 0x56383621;

// Front-end globals.
constexpr uint32_t kSceneIndex = 0x800869D2;   // halfword
constexpr uint32_t kFrontEndMode = 0x80118AA0; // signed word
constexpr uint32_t kSelection = 0x800A33B4;

// The four pad objects (1,100 bytes each) and the four 220-byte records the
// slot pass places behind them.
constexpr uint32_t kPadObjects[4] = {0x80081EFC, 0x80082348, 0x80082794, 0x80082BE0};
constexpr uint32_t kPadRecords = 0x800869F0;
constexpr uint32_t kNodeSize = slots::kDrawNodeSize;

// Slot objects and the part id groups of their slot records.
constexpr uint32_t kSlotObjects = slots::kPartNodes.base;
constexpr uint32_t kSlotObjectSize = slots::kPartNodes.stride;
constexpr uint32_t kPartGroups = slots::kFigureRecord.base + 0xB0;
constexpr uint32_t kSlotRecordSize = slots::kFigureRecordSize;

// Head scene nodes of slot object 0 and the parent they hang from.
constexpr uint32_t kHeadNode0 = kSlotObjects + 0x12E8;
constexpr uint32_t kHeadParent0 = kSlotObjects + 0x294;

// Vertex source rows: eight bytes each in the far image (kind 3), four bytes
// each in the main segment (kind 2).
constexpr uint32_t kKind3Rows = 0x80365100;
constexpr uint32_t kKind2Rows = 0x80030DCC;

// Camera matrix columns read by the camera test.
constexpr uint32_t kCameraColumn0 = 0x80056F78;
constexpr uint32_t kCameraColumn1 = 0x80056F7C;

// Buffers of the file cycling start with this word.
constexpr uint32_t kCycleBufferMagic = 0x3F3F0010;
constexpr bool in_low_ram(uint32_t a) { return a >= 0x80000000u && a < 0x80400000u; }

} // namespace game_code::far
