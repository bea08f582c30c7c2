#include "si_events.hpp"

namespace velmoor::si_events {

// Placeholder until the console event registry exists.
void post_si_event() {}

} // namespace velmoor::si_events
