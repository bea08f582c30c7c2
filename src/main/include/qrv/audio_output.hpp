// The port's audio output: the runtime's audio callbacks over a sink (the
// SDL audio device in the program, a recorder in tests).
//
// Samples arrive from guest memory with the two channels of every frame
// swapped (each 32-bit word holds one frame in host order); the output swaps
// them back and applies the main volume, then queues them to the sink. The
// game paces itself from the frames still queued. A new frequency reopens
// the sink at that rate.
//
// Debug switches, read once when the output is created:
// - "GORM_MUTE": the device gets silence; pacing and the dump are unchanged.
// - "GORM_AUDIO_DUMP": also writes what was output (after the channel swap
//   and the volume, before muting) to a 16-bit stereo WAV file; the value is
//   the file's path ("1" means "audio-dump.wav" in the working folder). The
//   header is kept valid after every write, so the file is complete even
//   when the process ends without running destructors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velmoor/audio.hpp"

namespace qrv::audio {

// Rate the device is opened at before the game sets one.
inline constexpr uint32_t default_frequency = 32000;

// Where samples go. Calls are serialised by the output.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // (Re)opens at `frequency` Hz, 2 channels of 16-bit samples; queued
    // samples are dropped. False when no output could be opened.
    virtual bool open(uint32_t frequency) = 0;
    virtual void queue(const int16_t* samples, size_t sample_count) = 0;
    // Stereo frames queued and not yet played.
    virtual size_t frames_queued() = 0;
};

// The system's default audio device through SDL's queued output. When no
// device can be opened it says so once and plays nothing, draining its queue
// at the chosen rate, so a game that paces itself on the queue keeps time.
std::unique_ptr<AudioSink> create_sdl_sink();

// A 16-bit stereo PCM WAV file that stays valid after every append.
class WavWriter {
public:
    // False (with a "[gorm64vx]" line) when the file cannot be created.
    bool open(const std::filesystem::path& path, uint32_t frequency);
    bool is_open() const { return file_ != nullptr; }
    // Only before the first sample: later changes are refused (false).
    bool set_frequency(uint32_t frequency);
    void append(const int16_t* samples, size_t sample_count);
    void close();
    ~WavWriter() { close(); }

    uint32_t frequency() const { return frequency_; }
    uint64_t data_bytes() const { return data_bytes_; }

private:
    void write_header();

    std::FILE* file_ = nullptr;
    uint32_t frequency_ = 0;
    uint64_t data_bytes_ = 0;
    bool failed_ = false;
};

struct OutputSwitches {
    bool mute = false;
    std::filesystem::path dump_path; // empty: no dump
};

// Reads "GORM_MUTE" and "GORM_AUDIO_DUMP" (any value but empty or "0").
OutputSwitches read_output_switches();

class AudioOutput {
public:
    AudioOutput(std::unique_ptr<AudioSink> sink, OutputSwitches switches);

    // Opens the sink at the default frequency (and the dump, when asked).
    // False when the sink could not be opened; the output still accepts
    // samples.
    bool open();

    // Main volume in percent (0-100), asked on every queue; null means 100.
    void set_volume_source(double (*volume)());

    // The runtime's callbacks. Audio thread of the game (one at a time).
    void queue_samples(const int16_t* samples, size_t sample_count);
    size_t frames_remaining();
    void set_frequency(uint32_t frequency);

    uint32_t frequency() const { return frequency_; }

private:
    std::mutex mutex_;
    std::unique_ptr<AudioSink> sink_;
    OutputSwitches switches_;
    WavWriter dump_;
    double (*volume_)() = nullptr;
    uint32_t frequency_ = default_frequency;
    std::vector<int16_t> buffer_;
};

// Makes `output` the one behind the runtime's audio callbacks.
void set_audio_output(AudioOutput* output);
// The callback table over the output set above (which may be absent: then
// samples are dropped and nothing is queued).
velmoor::audio_callbacks_t audio_callbacks();

} // namespace qrv::audio
