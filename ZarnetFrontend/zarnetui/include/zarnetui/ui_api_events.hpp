// Mod UI callbacks: events of elements that carry mod callbacks are queued on
// whichever thread handles them and run later on a game thread, where the
// mod's translated code may run.
#pragma once

#include "zarnet.h"
#include "zarnetui/ui_element.hpp"

namespace zarnetui {

// Copies one call of `callback` for `resource`'s event into the queue. Any
// thread; never blocks.
void queue_ui_callback(ResourceId resource, const Event& e, const UICallback& callback);

// The size of the guest record handed to a callback, in bytes.
inline constexpr uint32_t ui_event_record_size = 16;

}  // namespace zarnetui

extern "C" {
// Exported to mod code with the signature of a translated function. Runs every
// pending callback on the calling game thread: the event is written as a
// 16-byte record at the caller's sp (type, then up to three payload words),
// sp is lowered by 16 while the callbacks run, and each callback is called
// with a0 = the element's id, a1 = the record, a2 = its userdata, inside its
// context. Calls whose context or element is gone are skipped with a log line.
void zarnet_run_ui_callbacks(uint8_t* rdram, zarnet_context* ctx);
}
