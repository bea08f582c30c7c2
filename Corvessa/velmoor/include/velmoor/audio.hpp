// The audio interface: sample buffers from guest memory to the port's audio
// output, and the queue level that paces the game's audio thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmoor {

// Supplied by the port.
struct audio_callbacks_t {
    // Queues `sample_count` 16-bit samples (interleaved stereo) that lie in
    // guest memory in its host layout: each 32-bit word holds one frame with
    // the two channels swapped, which the port swaps back while applying the
    // volume. Must copy: the buffer belongs to the game.
    void (*queue_samples)(const int16_t* samples, size_t sample_count) = nullptr;
    // Stereo frames still queued on the host side.
    size_t (*get_frames_remaining)() = nullptr;
    // Reopens the output at `frequency` Hz.
    void (*set_frequency)(uint32_t frequency) = nullptr;
};

void set_audio_callbacks(const audio_callbacks_t& callbacks);

// The console's AI clock; in the console-imitating mode the rate returned is
// AI_CLOCK_HZ / divider with divider = round(AI_CLOCK_HZ / rate).
constexpr uint32_t AI_CLOCK_HZ = 48'681'812;
constexpr uint32_t AI_STATUS_BUSY = 0xC0000000;

// Off by default: osAiSetFrequency_zarnet returns the requested rate, which
// the host output plays exactly.
void set_ai_console_rate_mode(bool on);

// The rate osAiSetFrequency_zarnet returns for `rate` in either mode.
uint32_t ai_rate_for(uint32_t rate, bool console_mode);

} // namespace velmoor
