// Guest-memory map of the four object slots (one jointed figure each) and the
// joint record. A slot is a set of parallel areas indexed by the slot number;
// each area is given as its base and the stride between slots. Console
// addresses; words and halfwords as the guest accessors read them.
#pragma once

#include <cstdint>

namespace game_code::slots {

constexpr uint32_t kSlots = 4;
constexpr uint32_t kJointCount = 20;      // joint records per slot (0 is the root)
constexpr uint32_t kPartCount = 25;   // part nodes and figure graphics entries per slot
constexpr uint32_t kShadowCount = 20; // shadow nodes and shadow part entries per slot

constexpr uint32_t kDrawNodeSize = 220; // the node tree's draw node
constexpr uint32_t kPartEntrySize = 52; // figure graphics and shadow part entries

// One per-slot area: base + stride * slot.
struct SlotArea {
    uint32_t base;
    uint32_t stride;
    constexpr uint32_t at(uint32_t slot) const { return base + stride * slot; }
};

constexpr SlotArea kMotionStream{0x800704C0, 192}; // its +0x18 holds the slot's scale matrix
constexpr uint32_t kScaleMatrix = 0x18;
constexpr SlotArea kBodyClass{0x80070808, 1};      // byte
constexpr SlotArea kContactRowsA{0x800707C8, 8};
constexpr SlotArea kContactRowsB{0x800707E8, 8};

// Joint records 0 to 19, 124 bytes each.
constexpr uint32_t kJointSize = 124;
constexpr SlotArea kJoints{0x8009D620, kJointCount * kJointSize};
constexpr uint32_t joint(uint32_t slot, uint32_t j) { return kJoints.at(slot) + kJointSize * j; }

// Part nodes 0 to 24 (draw nodes).
constexpr SlotArea kPartNodes{0x80092900, kPartCount * kDrawNodeSize};
constexpr uint32_t part_node(uint32_t slot, uint32_t n) { return kPartNodes.at(slot) + kDrawNodeSize * n; }

// Figure graphics group: part entries 0 to 24.
constexpr SlotArea kGraphicsGroup{0x800A0740, kPartCount * kPartEntrySize};
constexpr uint32_t kEntryImage = 0x20;   // word: the part's image record
constexpr uint32_t kEntryPalette = 0x24; // word: its palette block
constexpr uint32_t part_entry(uint32_t slot, uint32_t n) { return kGraphicsGroup.at(slot) + kPartEntrySize * n; }

constexpr uint32_t kFigureRecordSize = 624;
constexpr SlotArea kFigureRecord{0x800A35D0, kFigureRecordSize};

// Shadows: 20 draw nodes and 20 part entries per slot.
constexpr SlotArea kShadowNodes{0x8007AF70, kShadowCount * kDrawNodeSize};
constexpr SlotArea kShadowEntries{0x80079F30, kShadowCount * kPartEntrySize};
constexpr uint32_t shadow_node(uint32_t slot, uint32_t n) { return kShadowNodes.at(slot) + kDrawNodeSize * n; }
constexpr uint32_t shadow_entry(uint32_t slot, uint32_t n) { return kShadowEntries.at(slot) + kPartEntrySize * n; }

// Signed halfwords.
constexpr SlotArea kEntryId{0x8007F430, 2};     // the figure's entry id; -1 when released
constexpr SlotArea kEntryIdCopy{0x8007F690, 2}; // second copy; -1 when released
constexpr SlotArea kSelector{0x80079EBC, 2};    // the selector given at set-up
constexpr SlotArea kScale{0x80079EAC, 2};       // 0 to 255
constexpr SlotArea kFigureType{0x80079EB4, 2};  // byte 0 of the last figure descriptor
constexpr int16_t kReleased = -1;

// Draw record handed to the draw-object creation: two buffers with their
// entry counts and counters.
constexpr SlotArea kDrawRecord{0x80079EC8, 16};
namespace draw_record {
constexpr uint32_t kFirstBuffer = 0x0;  // word: 800 entries of 16 bytes
constexpr uint32_t kFirstCount = 0x4;   // halfword: 800
constexpr uint32_t kFirstCounter = 0x6; // halfword
constexpr uint32_t kSecondBuffer = 0x8; // word: 1192 entries of 8 bytes
constexpr uint32_t kSecondCount = 0xC;  // halfword: 1192
constexpr uint32_t kSecondCounter = 0xE;
constexpr uint32_t kFirstEntries = 800, kFirstEntrySize = 16;
constexpr uint32_t kSecondEntries = 1192, kSecondEntrySize = 8;
} // namespace draw_record

// Per-part data buffers (game heap words, 0 when none) and their sizes in
// halfwords.
constexpr SlotArea kPartBuffers{0x8007F438, kPartCount * 4};
constexpr SlotArea kPartBufferSizes{0x8007F5C8, kPartCount * 2};

constexpr SlotArea kHeadImageHeld{0x8009D5D5, 1}; // byte: 1 while a saved head image is held
constexpr SlotArea kHeadImageRecord{0x80079F08, 8}; // the saved head image's two buffers
constexpr SlotArea kFirstSetUpByteA{0x8007F698, 1}; // set to -1 by the first set-up
constexpr SlotArea kFirstSetUpByteB{0x800A3178, 1}; // set to 50 by the first set-up
constexpr uint32_t kFirstSetUpFlag = 0x8004088C;    // halfword: nonzero until the first set-up has run

// Joint record: floats, angles in degrees. The world points are (-x, y, z)
// of the part-space ones.
namespace joint_record {
constexpr uint32_t kRotation = 0x00;
constexpr uint32_t kTranslation = 0x0C;
constexpr uint32_t kPreviousRotation = 0x18;
constexpr uint32_t kPreviousTranslation = 0x24;
constexpr uint32_t kBoundsMax = 0x30;
constexpr uint32_t kBoundsMin = 0x3C;
constexpr uint32_t kCentre = 0x48;
constexpr uint32_t kWorldCentre = 0x54;
constexpr uint32_t kTop = 0x60;
constexpr uint32_t kWorldTop = 0x6C;
constexpr uint32_t kHeading = 0x78; // rotation y + the object angle
} // namespace joint_record

static_assert(joint_record::kHeading + 4 == kJointSize);
static_assert(kJoints.stride == 2480);
static_assert(kPartNodes.stride == 5500);
static_assert(kGraphicsGroup.stride == 1300);
static_assert(kShadowNodes.stride == 4400);
static_assert(kShadowEntries.stride == 1040);
static_assert(kPartBuffers.stride == 100 && kPartBufferSizes.stride == 50);
// Neighbouring areas end where the next begins.
static_assert(kContactRowsA.at(kSlots) == kContactRowsB.base);
static_assert(kContactRowsB.at(kSlots) == kBodyClass.base);
static_assert(kEntryId.at(kSlots) == kPartBuffers.base);
static_assert(kPartBuffers.at(kSlots) == kPartBufferSizes.base);
static_assert(kShadowEntries.at(kSlots) == kShadowNodes.base);

} // namespace game_code::slots
