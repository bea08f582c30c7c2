// The video interface: a double-buffered VI state that the game edits
// through the osVi* entry points and the VI thread, the game's clock, which
// ticks at 60 Hz times a speed multiplier.
//
// Each tick (vi::tick): the next state becomes the current one, the 14 VI
// register words are rebuilt from it, the retrace message is posted every
// `count` ticks, the AI event is posted, the screen update goes to the
// graphics side and the port's VI callback runs. The VI words follow the
// console: the mode record's common registers and field 0's (field 1's on odd
// ticks of an interlaced mode) with the origin = physical framebuffer +
// the field's origin offset; a black screen has horizontal start 0, so the
// renderer sees nothing to show.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velmoor {

// The 14 VI register words in the order the renderer expects.
enum vi_register : int {
    VI_STATUS,
    VI_ORIGIN,
    VI_WIDTH,
    VI_V_INTR,
    VI_V_CURRENT,
    VI_BURST,
    VI_V_SYNC,
    VI_H_SYNC,
    VI_LEAP,
    VI_H_START,
    VI_V_START,
    VI_V_BURST,
    VI_X_SCALE,
    VI_Y_SCALE,
    VI_REGISTER_COUNT
};
using ViRegisters = std::array<uint32_t, VI_REGISTER_COUNT>;

namespace events {

// Supplied by the port.
struct callbacks_t {
    // Runs on the VI thread once per tick, after the retrace was posted
    // (rumble, cheats). May be null.
    void (*vi_callback)() = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);

} // namespace events

namespace vi {

// Forgets the VI state and the retrace registration (state all zero: nothing
// shown). Any thread.
void reset();

// One VI tick, as described above. The VI thread calls it; tests call it to
// drive the clock by hand.
void tick();

// Called once per tick with the new register words (the graphics thread's
// screen-update action fills it). May be null.
void set_screen_update_handler(void (*handler)(const ViRegisters& regs));

// Number of ticks since reset().
uint64_t tick_count();

// Ticks per second = 60 x multiplier (> 0; other values are refused).
bool set_speed_multiplier(double multiplier);
double speed_multiplier();

// The VI thread. The constructor starts it; the destructor stops and joins
// it.
class ViThread {
public:
    ViThread();
    ~ViThread();
    ViThread(const ViThread&) = delete;
    ViThread& operator=(const ViThread&) = delete;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_; // last: starts after the members it uses exist
};

} // namespace vi
} // namespace velmoor
