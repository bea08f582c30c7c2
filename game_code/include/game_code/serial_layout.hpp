// Guest-memory layout of the game's controller, controller-pak and rumble
// routines (shared by those routines and their tests).
#pragma once

#include <cstdint>

namespace game_code::serial {

// ---- controller protocol ----------------------------------------------------

// 64-byte controller command buffer; its word at byte 60 is set to 1 whenever
// a request is packed.
constexpr uint32_t kContBuffer = 0x8009B080;
constexpr uint32_t kBufferStatusOffset = 60;
// How many channels the controller pack and unpack loops cover (0-4).
constexpr uint32_t kControllerCount = 0x8009D5D9;
// Which request the command buffers hold.
constexpr uint32_t kLastCommand = 0x800A33BA;
constexpr uint8_t kLastStatus = 0x00;
constexpr uint8_t kLastReadButtons = 0x01;
constexpr uint8_t kLastPakRead = 0x02;
constexpr uint8_t kLastPakWrite = 0x03;
constexpr uint8_t kLastNone = 0xFE;

// The serial-interface access lock: a one-slot queue holding one token while
// the interface is free, created on first use.
constexpr uint32_t kLockCreated = 0x80048690;
constexpr uint32_t kLockQueue = 0x800B62D0;
constexpr uint32_t kLockSlot = 0x8008F370;

// Controller status record (4 bytes): u16 type, status byte, error byte.
// Controller pad record (6 bytes): u16 buttons, s8 stick x, s8 stick y,
// error byte, one byte no routine writes.
constexpr uint32_t kStatusRecordSize = 4;
constexpr uint32_t kPadRecordSize = 6;

// ---- controller-pak blocks --------------------------------------------------

constexpr uint32_t kPakBuffer = 0x800A48D0;
// Channel whose block request the pak buffer holds.
constexpr uint32_t kPakChannel = 0x80049970;
constexpr uint32_t kBlockSize = 32;
constexpr uint32_t kBankSelectBlock = 0x400;
constexpr uint32_t kMotorBlock = 0x600;

// Results of the pak routines.
enum PakResult : int32_t {
    kPakOk = 0,
    kPakNoPak = 1,
    kPakNewPak = 2,
    kPakInconsistent = 3,
    kPakFailing = 4,
    kPakInvalid = 5,
    kPakNeverWritten = 6,
    kPakNoSpace = 7,
    kPakDirectoryFull = 8,
    kPakExists = 9,
    kPakNoId = 10,
    kPakWrongDevice = 11,
};

// ---- controller-pak file system -------------------------------------------

// Pak record (104 bytes, owned by the caller).
constexpr uint32_t kPakStatus = 0;      // flags below
constexpr uint32_t kPakQueue = 4;
constexpr uint32_t kPakChannelWord = 8;
constexpr uint32_t kPakId = 12;         // 32-byte copy of the id block
constexpr uint32_t kPakLabel = 44;      // 32-byte copy of the label block
constexpr uint32_t kPakVersion = 76;
constexpr uint32_t kPakDirSize = 80;
constexpr uint32_t kPakInodeStart = 84;
constexpr uint32_t kPakBackupStart = 88;
constexpr uint32_t kPakDirStart = 92;
constexpr uint32_t kPakFirstDataPage = 96;
constexpr uint32_t kPakBanks = 100;     // byte
constexpr uint32_t kPakActiveBank = 101; // byte, 0xFF = none selected
constexpr uint32_t kPakRecordSize = 104;

constexpr uint32_t kFlagInitialised = 1;
constexpr uint32_t kFlagRepaired = 2;
constexpr uint32_t kFlagIdBroken = 4;
constexpr uint32_t kFlagMotorReady = 8;

// Inode units: the next page of a file as bank << 8 | page, or these.
constexpr uint16_t kUnitLast = 0x0001;
constexpr uint16_t kUnitFree = 0x0003;
constexpr uint32_t kPagesPerBank = 128;
constexpr uint32_t kPageSize = 256;
constexpr uint32_t kDirectoryEntries = 16;

// Id block fields.
constexpr uint32_t kIdRepaired = 0;
constexpr uint32_t kIdRandom = 4;
constexpr uint32_t kIdSerial = 8; // 16 bytes
constexpr uint32_t kIdDevice = 24;
constexpr uint32_t kIdBanks = 26;
constexpr uint32_t kIdVersion = 27;
constexpr uint32_t kIdSum = 28;
constexpr uint32_t kIdComplementSum = 30;
constexpr uint32_t kIdBlocks[4] = {1, 3, 4, 6};
constexpr uint32_t kLabelBlock = 7;
// Banks probed at most when a new id block is built.
constexpr uint32_t kMaxBanks = 62;

// Directory entry fields.
constexpr uint32_t kEntryGameCode = 0;
constexpr uint32_t kEntryCompany = 4;
constexpr uint32_t kEntryFirstUnit = 6;
constexpr uint32_t kEntryStatus = 8;
constexpr uint32_t kEntryDataSum = 10;
constexpr uint32_t kEntryExtension = 12;
constexpr uint32_t kEntryName = 16;
constexpr uint8_t kEntryWritten = 2;

// Inode cache: the page last read or written, its bank (0xFA = nothing) and
// the channel it came from.
constexpr uint32_t kInodeCache = 0x800A4060;
constexpr uint32_t kInodeCacheBank = 0x80049964;
constexpr uint32_t kInodeCacheChannel = 0x80049960;
constexpr uint8_t kInodeCacheNone = 0xFA;

// ---- rumble ------------------------------------------------------------------

// 64-byte motor command block per channel.
constexpr uint32_t kMotorBlocks = 0x800905A0;

} // namespace game_code::serial
