// The count register and the interrupt mask.
//
// The count runs at 46.875 MHz (the rate the game's own conversion,
// count * 64 / 3000 microseconds, implies), from the runtime's start. The
// interrupt-mask routines are empty: only one game thread runs at a time and
// host threads reach game threads only through messages, so there is nothing
// to mask.
#include "velmoor/os_entry_points.hpp"

extern "C" void osSetIntMask_zarnet(uint8_t*, zarnet_context*) {}
extern "C" void __osDisableInt_zarnet(uint8_t*, zarnet_context*) {}
extern "C" void __osRestoreInt_zarnet(uint8_t*, zarnet_context*) {}

extern "C" void osGetCount_zarnet(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = zarnet_sext32(static_cast<uint32_t>(velmoor::count_from_ns(velmoor::time_since_start())));
}

extern "C" void osGetTime_zarnet(uint8_t*, zarnet_context* ctx) {
    uint64_t count = velmoor::count_from_ns(velmoor::time_since_start());
    ctx->r2 = zarnet_sext32(static_cast<uint32_t>(count >> 32));
    ctx->r3 = zarnet_sext32(static_cast<uint32_t>(count));
}
