// Guest-memory map of the motion streams: the loader's globals, the 192-byte
// stream slot of each object slot, the two motion tables and the contact
// rows. Console addresses; words and halfwords as the guest accessors read
// them.
#pragma once

#include <cstdint>

namespace game_code::motion {

constexpr uint32_t kFirstMotionFile = 6800;
constexpr uint32_t kMotionFiles = 6291; // files 6800 to 13090
constexpr uint32_t kRecordFile = 843;   // the motion record table
constexpr uint32_t kKeyPoseSize = 98;
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kBufferSize = 128;

// Loader globals.
constexpr uint32_t kCartHandle = 0x800704BC;   // word: the loader's own cartridge handle
constexpr uint32_t kStreams = 0x800704C0;      // four 192-byte stream slots
constexpr uint32_t kStreamSize = 192;
constexpr uint32_t kHeaderTable = 0x800707C0;  // word: 4-byte header per motion file, 0 until built
constexpr uint32_t kRecordTable = 0x800707C4;  // word: 36-byte record per motion file, 0 outside a mode
constexpr uint32_t kContactStrands = 0x800707C8; // 8 signed bytes per slot: strand of selector k, -1 none
constexpr uint32_t kContactSides = 0x800707E8;   // 8 bytes per slot: side of that contact
constexpr uint32_t kContactRow = 8;
constexpr uint32_t kBodyClasses = 0x80070808;    // byte per slot
constexpr uint32_t kBodyClassTable = 0x8003FECC; // bytes, by the index given to the setter
constexpr uint32_t kHeaderTableToBuild = 0x8003FED8; // word: nonzero until the header table is built
constexpr uint32_t kSoundsEnabled = 0x8009B184;  // halfword
constexpr uint32_t kMatchByte = 0x800A44A0;      // byte cleared at loader start
constexpr uint32_t kCountScale = 0x8004AA60;     // double

constexpr uint32_t stream(uint32_t slot) { return kStreams + kStreamSize * slot; }

// Stream slot fields.
namespace stream_slot {
constexpr uint32_t kFirstUpdate = 0x00; // byte: 1 from loader start until the first pose update
constexpr uint32_t kSameMotion = 0x01;  // byte: a restarted motion was the one already loaded
constexpr uint32_t kReady = 0x02;       // byte: buffer index of the latest completed transfer
constexpr uint32_t kInFlight = 0x03;    // byte: a transfer is in flight
constexpr uint32_t kFile = 0x04;        // signed halfword: current motion file, -1 none
constexpr uint32_t kLastFrame = 0x06;   // signed halfword: last decoded frame, -1 after a request
constexpr uint32_t kBuffers = 0x08;     // two words: the 128-byte buffers
constexpr uint32_t kNext = 0x10;        // word: cartridge offset of the next key pose
constexpr uint32_t kRemaining = 0x14;   // word: bytes of the file still to transfer
constexpr uint32_t kScaleMatrix = 0x18; // 16 floats
constexpr uint32_t kQueues = 0x58;      // two 24-byte message queues
constexpr uint32_t kRequests = 0x88;    // two 24-byte transfer requests
constexpr uint32_t kMessages = 0xB8;    // two message slots
constexpr uint32_t kQueueSize = 24;
} // namespace stream_slot

// Motion record (36 bytes).
namespace motion_record {
constexpr uint32_t kSize = 36;
constexpr uint32_t kValues = 0;       // high nibble first motion value, low nibble second
constexpr uint32_t kFlagByte = 1;     // bit 7
constexpr uint32_t kSwitchFrame = 13; // 0: none
constexpr uint32_t kSwitchValue = 14;
constexpr uint32_t kEvents = 20; // 8 x (frame byte, code byte)
constexpr uint32_t kEventCount = 8;
} // namespace motion_record

} // namespace game_code::motion
