// Built-in default bindings: one list per game input for the keyboard and one
// for controllers. The port may replace entries while it starts; the first
// read freezes both tables for the rest of the run, so the references handed
// out stay valid and need no lock.
#pragma once

#include <vector>

#include "zarnetinput/input_types.hpp"

namespace zarnetinput {

// The defaults of `input` for `device`: element 0 is the default of binding
// slot 0, element 1 (when present) of slot 1. An empty list for a device
// other than Controller or Keyboard or an input without defaults. Freezes the
// tables. Any thread.
const std::vector<InputField>& get_default_mapping_for_input(InputDevice device, GameInput input);

// Replace the defaults of one input. Start-up only (main thread, before other
// threads read the tables). Throw std::runtime_error("Cannot set default
// mapping after it has been used.") once the tables are frozen.
void set_default_mapping_for_controller(GameInput input, const std::vector<InputField>& fields);
void set_default_mapping_for_keyboard(GameInput input, const std::vector<InputField>& fields);

} // namespace zarnetinput
