// The game's audio microcode, run natively on the host.
//
// An audio task carries a list of 8-byte commands that the game's synthesizer
// built for one audio frame. The console's signal processor executed it in a
// 4 KiB data memory (DMEM), pulling compressed samples, decoder, resampler,
// envelope and filter states and delay lines from RAM and writing the finished
// stereo frame back. This class does the same on the host.
//
// DMEM is held as 2048 signed 16-bit samples in host order: DMEM byte offset o
// is halfword o >> 1 (the high byte of a halfword is the even byte, as on the
// console). Every buffer the commands use is halfword aligned; an odd offset
// is rounded down. Byte-level data (compressed ADPCM frames) is read through
// `dmemByte`.
//
// Positions the commands do not name are this microcode's own:
// - resampler output: selector s (0-3) writes at DMEM s * 0x170;
// - envelope mixer: input 184 samples at DMEM 0x000; dry output into the main
//   bus (0x4E0 left, 0x650 right), wet output into the effect bus (0x7C0
//   left, 0x930 right);
// - pole filter: buffer index b (0-255) means DMEM b * 0x170;
// - interleave: main bus left and right into DMEM 0x000, 184 stereo frames.
// A chunk is always 184 samples: resample, envelope mixer, mix, pole filter
// and interleave process exactly that many.
//
// Guest faults stay in the guest: a RAM address or DMEM range that a command
// gets wrong is skipped with a log line, never a host fault.
#pragma once

#include <cstdint>

namespace qrv::audio {

constexpr uint32_t kDmemBytes = 4096;
constexpr uint32_t kChunkSamples = 184;
constexpr uint32_t kTableBytes = 1024;

// DMEM positions that belong to the microcode.
constexpr uint32_t kEnvMixerInput = 0x000;
constexpr uint32_t kMainBusLeft = 0x4E0;
constexpr uint32_t kMainBusRight = 0x650;
constexpr uint32_t kEffectBusLeft = 0x7C0;
constexpr uint32_t kEffectBusRight = 0x930;
constexpr uint32_t kInterleaveOutput = 0x000;
constexpr uint32_t kBufferStride = 0x170; // resampler selector and pole-filter buffer unit

enum Opcode : uint8_t {
    kOpNoop = 0x00,
    kOpDecode = 0x01,
    kOpClear = 0x02,
    kOpEnvMixer = 0x03,
    kOpLoad = 0x04,
    kOpResample = 0x05,
    kOpSave = 0x06,
    kOpSetVolume = 0x09,
    kOpDmemMove = 0x0A,
    kOpTableLoad = 0x0B,
    kOpMix = 0x0C,
    kOpInterleave = 0x0D,
    kOpPoleFilter = 0x0E,
    kOpSetLoop = 0x0F,
};

// Name of an opcode for log lines ("decode", "mix", ...; "unknown" otherwise).
const char* opcodeName(uint8_t op);

// Which loops the vector-shaped commands run: the vector ones when the CPU
// has the instructions (chosen at start-up), else the scalar ones. Both give
// the same bytes; the scalar loops are the reference.
enum class Path : uint8_t { kScalar, kVector };

// The path a new AudioMicrocode starts with on this CPU.
Path defaultPath();

class AudioMicrocode {
public:
    explicit AudioMicrocode(uint8_t* rdram);

    // Selects the loops; asking for kVector on a CPU without the instructions
    // keeps kScalar. Returns the path now in use.
    Path setPath(Path path);
    Path path() const { return path_; }

    // Runs `bytes` bytes of commands at console address `list` (virtual or
    // physical). Returns false when the list itself lies outside guest
    // memory; bad commands inside it are skipped.
    bool run(uint32_t list, uint32_t bytes);

    // Executes one command.
    void execute(uint32_t w0, uint32_t w1);

    int16_t* dmem() { return dmem_; }
    int16_t sample(uint32_t byteOffset) const { return dmem_[(byteOffset & (kDmemBytes - 1)) >> 1]; }
    uint8_t dmemByte(uint32_t byteOffset) const;

    // Number of commands skipped because of a bad address or range.
    uint32_t rejectedCommands() const { return rejected_; }

private:
    void decode(uint32_t w0, uint32_t w1);
    void clear(uint32_t w0, uint32_t w1);
    void envMixer(uint32_t w0, uint32_t w1);
    void load(uint32_t w0, uint32_t w1);
    void resample(uint32_t w0, uint32_t w1);
    void save(uint32_t w0, uint32_t w1);
    void setVolume(uint32_t w0, uint32_t w1);
    void dmemMove(uint32_t w0, uint32_t w1);
    void tableLoad(uint32_t w0, uint32_t w1);
    void mix(uint32_t w0, uint32_t w1);
    void interleave();
    void poleFilter(uint32_t w0, uint32_t w1);

    bool dmemRange(uint32_t offset, uint32_t bytes) const;
    bool ramRange(uint32_t phys, uint32_t bytes) const;
    void reject(uint8_t op, const char* what, uint32_t value);

    void ramToDmem(uint32_t phys, uint32_t dmemOffset, uint32_t bytes);
    void dmemToRam(uint32_t dmemOffset, uint32_t phys, uint32_t bytes);
    void readHalves(uint32_t phys, int16_t* out, uint32_t count) const;
    void writeHalves(uint32_t phys, const int16_t* in, uint32_t count);
    uint32_t readWord(uint32_t phys) const;
    void writeWord(uint32_t phys, uint32_t value);

    uint8_t* rdram_;
    int16_t dmem_[kDmemBytes / 2] = {};
    int16_t table_[kTableBytes / 2] = {};
    uint32_t tableBytes_ = 0;
    uint32_t loopState_ = 0;

    // Values latched by set-volume for the next initialising envelope mixer.
    int16_t leftTarget_ = 0;
    int16_t rightTarget_ = 0;
    int16_t leftCurrent_ = 0;
    int32_t leftStep_ = 0;
    int32_t rightStep_ = 0;
    int16_t dry_ = 0;
    int16_t wet_ = 0;

    uint32_t rejected_ = 0;
    Path path_;
};

} // namespace qrv::audio

// Entry point for audio tasks (task type 2): runs the command list of
// `data_size` bytes at `data_ptr` against guest memory. Called on the SP-task
// thread, which posts the SP completion message once it returns. Returns false
// when the list lies outside guest memory.
bool gorm2_audio_ucode(uint8_t* rdram, uint32_t data_ptr, uint32_t data_size);
