// The count register and the interrupt mask.
//
// The count runs at 46.875 MHz (the rate the game's own conversion,
// count * 64 / 3000 microseconds, implies), from the runtime's start. The
// interrupt-mask routines are empty: only one game thread runs at a time and
// host threads reach game threads only through messages, so there is nothing
// to mask.
#include <atomic>

#include "velmoor/os_entry_points.hpp"

namespace {

std::atomic<uint64_t (*)()> g_count_source{nullptr};

uint64_t console_count() {
    if (auto source = g_count_source.load(std::memory_order_relaxed)) return source();
    return velmoor::count_from_ns(velmoor::time_since_start());
}

} // namespace

namespace velmoor {
void set_console_count_source(uint64_t (*source)()) { g_count_source.store(source); }
} // namespace velmoor

extern "C" void osSetIntMask_zarnet(uint8_t*, zarnet_context*) {}
extern "C" void __osDisableInt_zarnet(uint8_t*, zarnet_context*) {}
extern "C" void __osRestoreInt_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osGetCount_zarnet(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = zarnet_sext32(static_cast<uint32_t>(console_count()));
}

extern "C" void osGetTime_zarnet(uint8_t*, zarnet_context* ctx) {
    uint64_t count = console_count();
    ctx->r2 = zarnet_sext32(static_cast<uint32_t>(count >> 32));
    ctx->r3 = zarnet_sext32(static_cast<uint32_t>(count));
}
