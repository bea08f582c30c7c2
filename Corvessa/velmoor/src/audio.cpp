// The audio interface over the port's audio callbacks.
//
// The queue level comes from the port (frames still queued on the host). The
// console reports "busy" when both of its DMA buffers are taken, roughly two
// retraces of audio; here the status is busy while more than two retraces'
// worth of frames at the current rate are queued, which holds the game's
// audio thread back when the host output falls behind.
#include <cstdio>
#include <mutex>

#include "velmoor/audio.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/os_entry_points.hpp"

namespace velmoor {

namespace {

std::mutex g_audio_mutex;
audio_callbacks_t g_audio;
bool g_console_rate = false;
uint32_t g_rate = 32000; // the port opens its output at 32000 Hz

size_t frames_remaining() {
    std::lock_guard lock(g_audio_mutex);
    return g_audio.get_frames_remaining != nullptr ? g_audio.get_frames_remaining() : 0;
}

} // namespace

void set_audio_callbacks(const audio_callbacks_t& callbacks) {
    std::lock_guard lock(g_audio_mutex);
    g_audio = callbacks;
}

void set_ai_console_rate_mode(bool on) {
    std::lock_guard lock(g_audio_mutex);
    g_console_rate = on;
}

uint32_t ai_rate_for(uint32_t rate, bool console_mode) {
    if (!console_mode || rate == 0) {
        return rate;
    }
    uint32_t divider = static_cast<uint32_t>(static_cast<double>(AI_CLOCK_HZ) / rate + 0.5);
    return divider == 0 ? rate : AI_CLOCK_HZ / divider;
}

} // namespace velmoor

using namespace velmoor;

extern "C" void osAiSetFrequency_zarnet(uint8_t*, zarnet_context* ctx) {
    uint32_t requested = static_cast<uint32_t>(ctx->r4);
    uint32_t used;
    void (*set_frequency)(uint32_t);
    {
        std::lock_guard lock(g_audio_mutex);
        used = ai_rate_for(requested, g_console_rate);
        if (used == 0) {
            std::fprintf(stderr, "[velmoor] osAiSetFrequency: rate 0 refused; keeping %u Hz\n", g_rate);
            used = g_rate;
        }
        g_rate = used;
        set_frequency = g_audio.set_frequency;
    }
    if (set_frequency != nullptr) {
        set_frequency(used);
    }
    ctx->r2 = zarnet_sext32(used);
}

extern "C" void osAiGetStatus_zarnet(uint8_t*, zarnet_context* ctx) {
    uint32_t rate;
    {
        std::lock_guard lock(g_audio_mutex);
        rate = g_rate;
    }
    size_t threshold = 2 * static_cast<size_t>(rate) / 60;
    ctx->r2 = zarnet_sext32(frames_remaining() > threshold ? AI_STATUS_BUSY : 0);
}

extern "C" void osAiGetLength_zarnet(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = zarnet_sext32(static_cast<uint32_t>(frames_remaining() * 4));
}

extern "C" void osAiSetNextBuffer_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t addr = static_cast<uint32_t>(ctx->r4);
    uint32_t len = static_cast<uint32_t>(ctx->r5);
    if ((addr & 3) != 0 || !guest_range_valid(addr, len)) {
        std::fprintf(stderr, "[velmoor] osAiSetNextBuffer: buffer 0x%08X of %u bytes is not a word-aligned range of "
                             "guest memory; refused\n", addr, len);
        ctx->r2 = zarnet_sext32(0xFFFFFFFF);
        return;
    }
    std::lock_guard lock(g_audio_mutex);
    if (g_audio.queue_samples != nullptr && len >= 2) {
        const auto* samples = reinterpret_cast<const int16_t*>(rdram + zarnet_guest_offset(zarnet_sext32(addr)));
        g_audio.queue_samples(samples, len / 2);
    }
    ctx->r2 = 0;
}
