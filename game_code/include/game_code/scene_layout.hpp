// Guest-memory layout of the scene (nodes, slots, slot table, draw list,
// lighting), the draw records, draw pools and mesh records built from model
// files, the camera and the triple buffers of draw nodes. Shared by those
// routines and their tests. Console addresses.
#pragma once

#include <cstdint>

#include "game_code/boot_layout.hpp"

namespace game_code::scene {

using namespace game_code::boot;

// ---- scene nodes (at least 220 bytes, owned by the code that makes them) ------

constexpr uint32_t kNodeParent = 0x00;
constexpr uint32_t kNodeChild = 0x04;
constexpr uint32_t kNodeSibling = 0x08;
constexpr uint32_t kNodeVertices = 0x0C;    // averaged for the slot centres
constexpr uint32_t kNodeDisplayList = 0x10; // copied into the first slot
constexpr uint32_t kNodeFirstSlot = 0x14;
constexpr uint32_t kNodeGroup = 0x18; // bit 7: never drawn, matrices still converted
constexpr uint32_t kNodeCentreCount = 0x1B;
constexpr uint32_t kNodeLocal = 0x1C;
constexpr uint32_t kNodeComposed = 0x5C;
constexpr uint32_t kNodeView = 0x9C;

// ---- scene slots (184 bytes each, in the far code's work area) --------------------

constexpr uint32_t kSlotSize = 184;
constexpr uint32_t kMaxSlots = 600; // pool, slot table and draw list alike
constexpr uint32_t kSlotCentre = 0x0C;     // 3 floats, node space
constexpr uint32_t kSlotViewCentre = 0x18; // 3 floats, view space
constexpr uint32_t kSlotDepthInput = 0x24;
constexpr uint32_t kSlotDepthKey = 0x28;
constexpr uint32_t kPerspectiveKind = 1;

// Console vertex (16 bytes): s16 x, y, z, u16 flag, s16 s, t, then red,
// green, blue, alpha; lit vertices hold a signed normal in the colour bytes
// and their intensity in the alpha byte.
constexpr uint32_t kVertexSize = 16;
constexpr uint32_t kVertexNormal = 0x0C;
constexpr uint32_t kVertexIntensity = 0x0F;

// ---- tables and globals ------------------------------------------------------------

constexpr uint32_t kSlotTable = 0x80055A00; // 600 first slots
constexpr uint32_t kGroupBytes = 0x80056368; // 600 bytes, 0xFF = done or not drawn
constexpr uint32_t kGroupRemap = 0x8003C8B8; // kind-1 group remap (cartridge data)
constexpr uint32_t kSceneMatrix = 0x80056F78;
constexpr uint32_t kLightStrength = 0x80056F20;
constexpr uint32_t kAmbient = 0x80056F24;
constexpr uint32_t kLightPosition = 0x80056F28;
constexpr uint8_t kNotDrawn = 0xFF;

// Constants of the cartridge image (doubles).
constexpr uint32_t kCentreCorrection = 0x8004A620;
constexpr uint32_t kCentreScale = 0x8004A628;
constexpr uint32_t kIntensityLimit = 0x8004A630;
constexpr uint32_t kProjectionOffset = 0x8004A638;
constexpr uint32_t kDepthScale = 0x8004A640;
constexpr uint32_t kCullLimit = 0x8004A648;

// ---- the far code's pieces of the scene loops (work-area pointer minus) -------------

constexpr uint32_t kHierarchyOffset = 0x500;
constexpr uint32_t kUpdateHeadOffset = 0x36C0;
constexpr uint32_t kUpdateMiddleOffset = 0x37C0;
constexpr uint32_t kUpdateExitOffset = 0x3358;
constexpr uint32_t kModelContinuationOffset = 0x3EC0;

// The per-frame update's 72-byte frame: s0-s3, ra and the double f20.
constexpr uint32_t kUpdateFrame = 72;
constexpr uint32_t kUpdateSaved = 0x28;
constexpr uint32_t kUpdateRa = 0x38;
constexpr uint32_t kUpdateF20 = 0x40;
// The hierarchy walk's 24-byte frame, opened by the far code: s0 and ra.
constexpr uint32_t kWalkFrame = 24;
constexpr uint32_t kWalkS0 = 0x10;
constexpr uint32_t kWalkRa = 0x14;

// ---- draw records (52 bytes), draw pools (16), mesh records (16) -----------------

constexpr uint32_t kRecordSize = 52;
constexpr uint32_t kRecordLoaded = 0x00;
constexpr uint32_t kRecordTriangles = 0x01;   // s8
constexpr uint32_t kRecordVertexCount = 0x02; // s8
constexpr uint32_t kRecordFirstVertex = 0x03; // s8, set by the owner
constexpr uint32_t kRecordThirdCount = 0x04;
constexpr uint32_t kRecordSecondCount = 0x05;
constexpr uint32_t kRecordFlag = 0x06;
constexpr uint32_t kRecordBlock = 0x10;
constexpr uint32_t kRecordVertices = 0x14;
constexpr uint32_t kRecordMaterial = 0x18; // 24 commands
constexpr uint32_t kRecordGeometry = 0x1C;
constexpr uint32_t kRecordTexels = 0x20;
constexpr uint32_t kRecordPalette = 0x24;
// The extra slots of a record split over three nodes: +0x2C serves the
// second node and +0x28 the third.
constexpr uint32_t kRecordThirdNodeSlot = 0x28;
constexpr uint32_t kRecordSecondNodeSlot = 0x2C;
constexpr uint32_t kRecordPool = 0x30;
constexpr uint32_t kMaterialCommands = 24;

constexpr uint32_t kPoolVertices = 0x00;
constexpr uint32_t kPoolVertexCapacity = 0x04;
constexpr uint32_t kPoolVerticesOut = 0x06;
constexpr uint32_t kPoolCommands = 0x08;
constexpr uint32_t kPoolCommandCapacity = 0x0C;
constexpr uint32_t kPoolCommandsOut = 0x0E;

constexpr uint32_t kMeshVertices = 0x04;
constexpr uint32_t kMeshGeometry = 0x08;
constexpr uint32_t kMeshPool = 0x0C;

// Model files are loaded whole into this one buffer.
constexpr uint32_t kModelBuffer = 0x8006FEB0;
// Non-zero: material and model lists use the two-cycle tinting combiner.
constexpr uint32_t kTintFlag = 0x8003FDB2;
constexpr uint32_t kTextureListHead = 0x8003FDB4;

// ---- triple buffer records (36 bytes) ---------------------------------------------

constexpr uint32_t kTripleInUse = 0x00;
constexpr uint32_t kTripleIndex = 0x02;
constexpr uint32_t kTripleData = 0x04;     // 3,072 bytes
constexpr uint32_t kTripleDataParts = 0x08; // three words, 1,024 bytes apart
constexpr uint32_t kTripleCommands = 0x14; // 96 bytes
constexpr uint32_t kTripleCommandParts = 0x18; // three words, 32 bytes apart

// ---- camera ------------------------------------------------------------------------

constexpr uint32_t kProjection = 0x8006FE10;
constexpr uint32_t kViewMatrix = 0x8006FE50;
constexpr uint32_t kEye = 0x8006FE90;
constexpr uint32_t kTarget = 0x8006FE9C;
constexpr uint32_t kRollUpdates = 0x8003FDB8;
// The roll camera's probe (doubles of the cartridge image).
constexpr uint32_t kProbeDistance = 0x8004AA18;
constexpr uint32_t kProbeDepthLimit = 0x8004AA20;
constexpr uint32_t kProbeRowScale = 0x8004AA28;

} // namespace game_code::scene
