// Messages from host threads to game threads, and the console events.
//
// Game threads use the queue entry points (osSendMesg_zarnet and friends);
// host threads (VI, audio, SI, PI completion, the graphics and SP-task
// threads) use post_external_message or events::post_event. A posted message
// lands in the guest queue at once, under the scheduler's lock, exactly as a
// non-blocking osSendMesg would; a game thread waiting on that queue becomes
// ready and runs when the run token next moves (at once when no game thread
// holds it). Host threads never block here.
#pragma once

#include <cstdint>

namespace velmoor {

// Posts `msg` to the guest OSMesgQueue at console address `queue` (either the
// 32-bit value or the sign-extended register form). Returns false and drops
// the message when the queue is full, holds no slot (capacity <= 0) or lies
// outside guest memory; a full queue drops silently as on the console, the
// other two print a "[velmoor]" notice. Any thread, including game threads
// (the message then does not hand over the run token).
bool post_external_message(uint64_t queue, uint32_t msg);

namespace events {

// Console event numbers that osSetEventMesg_zarnet accepts; every other
// number (among them 14, pre-NMI) is ignored.
enum event_t : int32_t {
    EVENT_SP = 4,
    EVENT_SI = 5,
    EVENT_AI = 6,
    EVENT_DP = 9,
};

// Posts the message registered for `event` to its queue. Returns false when
// nothing is registered for it (or the message was dropped). Any thread.
bool post_event(int32_t event);

// Forgets every registration (the scheduler's init does this).
void reset_events();

} // namespace events
} // namespace velmoor
