// Controllers as the game sees them: the serial-interface entry points, which
// answer the game's controller, controller-pak and rumble commands, and the
// input callbacks through which the port supplies pads and rumble.
#pragma once

#include <cstdint>

#include "zarnet.h"

namespace velmoor::input {

// Supplied by the port. Players are numbered from 0 (console port 1). Any
// pointer may be null: no polling, a centred idle pad, no rumble, and only
// port 1 connected.
struct callbacks_t {
    // Refresh device state; called once per controller exchange, on the game
    // thread, before the pads are read.
    void (*poll_inputs)() = nullptr;
    // The player's pad: console button bits, stick axes in -1 ... 1 (up and
    // right positive). Game thread.
    bool (*get_n64_input)(int player, uint16_t* buttons, float* x, float* y) = nullptr;
    // Switch the player's rumble motor. Game thread.
    void (*set_rumble)(int player, bool on) = nullptr;
    // Whether a player is assigned to console port `player`. Port 1 counts as
    // connected whatever this answers.
    bool (*is_player_connected)(int player) = nullptr;
};

// Call at start-up, before game threads run.
void set_callbacks(const callbacks_t& callbacks);

// Stick axis (-1 ... 1) to the console's signed 8-bit value: full deflection
// is 85, rounded to nearest, clamped.
int8_t stick_to_s8(float axis);

} // namespace velmoor::input

extern "C" {
// a0 message queue (ignored), a1 address of the pattern byte, a2 address of
// four 4-byte controller status records. v0 = 0. Posts no message.
void osContInit_zarnet(uint8_t* rdram, zarnet_context* ctx);
// v0 = 0: the interface is never busy.
void __osSiDeviceBusy_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 direction (1 = send the 64-byte command buffer and execute it, else read
// the answers back), a1 buffer address. v0 = 0, or -1 when the buffer is not
// in guest memory. Posts the serial-interface event either way.
void __osSiRawStartDma_zarnet(uint8_t* rdram, zarnet_context* ctx);
}
