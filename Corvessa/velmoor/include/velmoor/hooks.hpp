// Seams filled by later parts of the runtime.
#pragma once

#include <cstdint>

namespace velmoor::hooks {

// What pause_self does with the calling game thread: wait for one external
// message and let it be handled. The thread scheduler installs the real wait;
// until then the thread sleeps. Called in a loop that never ends.
void set_pause_self_wait(void (*wait)(uint8_t* rdram));

} // namespace velmoor::hooks
