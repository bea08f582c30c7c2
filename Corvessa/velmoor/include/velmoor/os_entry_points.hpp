// Console OS entry points that translated game code calls. Each is called
// like a translated function: arguments in a0-a3 and the caller's stack
// words at sp+16 and sp+20, results in v0 (and v1). Console records
// (OSThread_t, OSMesgQueue) stay in guest memory in the console's layout.
#pragma once

#include <cstdint>

#include "velmoor/game_status.hpp"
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

// ---- video interface (vi.cpp); edits apply to the next VI state ----
// a0 priority; empty.
void osCreateViManager_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 address of an 80-byte VI mode record (copied).
void osViSetMode_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 1 = blank the screen, 0 = show it.
void osViBlack_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 feature bits (gamma, gamma dither, divot, dither filter on/off pairs).
void osViSetSpecialFeatures_zarnet(uint8_t* rdram, zarnet_context* ctx);
// f12 vertical scale; ignored.
void osViSetYScale_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 queue, a1 message, a2 retrace count (0 counts as 1).
void osViSetEvent_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 framebuffer address, shown from the next VI state on.
void osViSwapBuffer_zarnet(uint8_t* rdram, zarnet_context* ctx);
// v0 = framebuffer of the current / next VI state.
void osViGetCurrentFramebuffer_zarnet(uint8_t* rdram, zarnet_context* ctx);
void osViGetNextFramebuffer_zarnet(uint8_t* rdram, zarnet_context* ctx);

// ---- signal-processor tasks (sp_tasks.cpp) ----
// a0 task; empty (the start call takes the task whole).
void osSpTaskLoad_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 task: queued for the runtime; the SP event follows, and after a graphics
// task also the DP event.
void osSpTaskStartGo_zarnet(uint8_t* rdram, zarnet_context* ctx);
// Empty: tasks never yield.
void osSpTaskYield_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 task; v0 = 0.
void osSpTaskYielded_zarnet(uint8_t* rdram, zarnet_context* ctx);

// ---- audio interface (audio.cpp) ----
// a0 rate in Hz; v0 the rate used (see velmoor/audio.hpp).
void osAiSetFrequency_zarnet(uint8_t* rdram, zarnet_context* ctx);
// v0 = 0xC0000000 while more than two retraces of audio are queued, else 0.
void osAiGetStatus_zarnet(uint8_t* rdram, zarnet_context* ctx);
// v0 = bytes still queued (4 per stereo frame).
void osAiGetLength_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 address of 16-bit stereo samples, a1 length in bytes; v0 0, or -1 when
// the buffer is not inside guest memory or not word-aligned.
void osAiSetNextBuffer_zarnet(uint8_t* rdram, zarnet_context* ctx);
}

namespace velmoor {

// Count-register rate: the game converts counts to microseconds as
// count * 64 / 3000.
constexpr uint64_t COUNT_RATE_HZ = 46'875'000;

// The 64-bit console count for `ns` nanoseconds since start.
constexpr uint64_t count_from_ns(int64_t ns) { return static_cast<uint64_t>(ns) * 3 / 64; }

// Test seam: while `source` is set, osGetCount_zarnet and osGetTime_zarnet
// answer its 64-bit count instead of the runtime's clock (null restores the
// clock). Set it only while no game thread runs.
void set_console_count_source(uint64_t (*source)());

} // namespace velmoor
