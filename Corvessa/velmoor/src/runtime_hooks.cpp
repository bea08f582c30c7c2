// Runtime hooks that translated code calls directly: the status register and
// the fatal exits.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "velmoor/error_handling.hpp"
#include "velmoor/hooks.hpp"
#include "zarnet.h"

namespace {

// Translated code enters the runtime here for status register access and for failures it cannot
// continue from. Status writes accept a change of the FR bit alone; a change in another bit ends
// the program. A paused thread loops on a replaceable wait function, which sleeps 100 ms per round
// until another one is installed.
void sleep_wait(uint8_t*) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

std::atomic<void (*)(uint8_t*)> g_pause_self_wait{sleep_wait};

} // namespace

namespace velmoor::hooks {
void set_pause_self_wait(void (*wait)(uint8_t*)) { g_pause_self_wait.store(wait != nullptr ? wait : sleep_wait); }
} // namespace velmoor::hooks

extern "C" void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    velmoor::error_handling::terminate_process(1);
}

extern "C" void do_break(uint32_t vram) {
    std::fprintf(stderr, "Encountered break at original vram 0x%08X\n", vram);
    velmoor::error_handling::terminate_process(1);
}

extern "C" void pause_self(uint8_t* rdram) {
    for (;;) {
        // Loaded anew each round, so a newly installed wait takes effect on the next one. Only an
        // exception out of the wait leaves this loop.
        g_pause_self_wait.load()(rdram);
    }
}

extern "C" void cop0_status_write(zarnet_context* ctx, gpr value) {
    uint32_t new_status = static_cast<uint32_t>(value);
    // XOR leaves exactly the differing bits set, so rewriting the current value passes both tests.
    uint32_t changed = new_status ^ ctx->status_reg;
    if (changed & ZARNET_STATUS_FR) {
        zarnet_set_fr_mode(ctx, (new_status & ZARNET_STATUS_FR) != 0);
        changed &= ~ZARNET_STATUS_FR;
    }
    if (changed != 0) {
        std::fprintf(stderr, "Unhandled status register bits changed: 0x%08X\n", changed);
        VELMOOR_QUICK_EXIT(1);
    }
    ctx->status_reg = new_status;
}

extern "C" gpr cop0_status_read(zarnet_context* ctx) { return static_cast<gpr>(ctx->status_reg); }
