// Posting of the serial-interface event. Internal to velmoor.
#pragma once

namespace velmoor::si_events {

// Posts the message registered for the serial-interface event (5), without
// blocking; nothing when none is registered.
void post_si_event();

} // namespace velmoor::si_events
