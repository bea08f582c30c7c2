// Routines of the game that program console interface registers, which lie
// outside guest memory here: they change nothing and say so once, so a path
// that reaches one is visible without flooding the log.
#pragma once

#include <atomic>
#include <cstdio>

namespace game_code {

inline void hardware_routine_reached(std::atomic<bool>& said, const char* name) {
    if (!said.exchange(true)) {
        std::fprintf(stderr, "[gorm64vx] %s programs console interface registers; nothing done\n", name);
    }
}

} // namespace game_code

// A routine whose whole work is register access.
#define HARDWARE_REGISTER_ROUTINE(addr, size)                                                                \
    GAME_FUNC(main_1050, addr, size) {                                                                       \
        static std::atomic<bool> said{false};                                                                \
        ::game_code::hardware_routine_reached(said, "func_" #addr);                                          \
    }
