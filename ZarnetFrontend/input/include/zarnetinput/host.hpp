// What the input subsystem needs from the layers around it: the runtime's
// clock. The port fills it at start-up; until then a steady clock stands in.
#pragma once

#include <cstdint>

namespace zarnetinput {

class InputHost {
public:
    virtual ~InputHost() = default;

    // Runtime time in nanoseconds (steady clock since the runtime started).
    virtual int64_t time_since_start();
};

// Installs `host` (not owned; it must outlive its use). Null restores the
// stand-in. Set at start-up before other threads use the input subsystem.
void set_input_host(InputHost* host);
InputHost& input_host();

} // namespace zarnetinput
