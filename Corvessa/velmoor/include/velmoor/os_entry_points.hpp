// Console OS entry points that translated game code calls. Each is called
// like a translated function: arguments in a0-a3 and the caller's stack
// words at sp+16 and sp+20, results in v0 (and v1). Console records
// (OSThread_t, OSMesgQueue) stay in guest memory in the console's layout.
#pragma once

#include <cstdint>

#include "zarnet.h"

extern "C" {

// ---- threads (threads.cpp) ----
// Nothing the game relies on.
void osInitialize_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 record, a1 id, a2 entry address, a3 argument, [sp+16] stack top,
// [sp+20] priority. The thread exists but does not run until started.
void osCreateThread_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 record. A thread of higher priority than the caller runs at once.
void osStartThread_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 record or 0 for the caller, a1 priority; reschedules.
void osSetThreadPri_zarnet(uint8_t* rdram, zarnet_context* ctx);

// ---- message queues and events (message_queues.cpp) ----
// a0 queue record, a1 message array, a2 capacity.
void osCreateMesgQueue_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 queue, a1 message, a2 1 = wait while full. v0 0 sent, -1 full.
void osSendMesg_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 queue, a1 address for the message or 0, a2 1 = wait while empty.
// v0 0 taken, -1 empty.
void osRecvMesg_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 event, a1 queue, a2 message; only SP (4), SI (5), AI (6), DP (9).
void osSetEventMesg_zarnet(uint8_t* rdram, zarnet_context* ctx);

// ---- interrupts and the clock (clock.cpp) ----
// Empty: v0 is left as it was.
void osSetIntMask_zarnet(uint8_t* rdram, zarnet_context* ctx);
void __osDisableInt_zarnet(uint8_t* rdram, zarnet_context* ctx);
void __osRestoreInt_zarnet(uint8_t* rdram, zarnet_context* ctx);
// v0 = the 32-bit count register (46.875 MHz).
void osGetCount_zarnet(uint8_t* rdram, zarnet_context* ctx);
// The 64-bit count: v0 high word, v1 low word.
void osGetTime_zarnet(uint8_t* rdram, zarnet_context* ctx);
}

namespace velmoor {

// Count-register rate: the game converts counts to microseconds as
// count * 64 / 3000.
constexpr uint64_t COUNT_RATE_HZ = 46'875'000;

// Nanoseconds of the steady clock since the runtime started. Any thread.
int64_t time_since_start();

// The 64-bit console count for `ns` nanoseconds since start.
constexpr uint64_t count_from_ns(int64_t ns) { return static_cast<uint64_t>(ns) * 3 / 64; }

} // namespace velmoor
