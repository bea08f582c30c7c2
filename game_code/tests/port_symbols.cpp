// The port's globals and routines that translated code reaches by name
// (defined by the port application in the program; by the tests here).
#include <cstdint>

#include "zarnet.h"
#include "zarnet/cartridge.hpp"

namespace game_test {
// The Cheats tab's unlock switch as the tests set it.
bool g_unlock_all_wrestlers = false;
} // namespace game_test

extern "C" {
uint32_t gorm64vx_took_jump = 0;

// The drive handle lies above the test's RDRAM: only its address is answered.
void osDriveRomInit(uint8_t*, zarnet_context* ctx) { ctx->r2 = zarnet_sext32(zarnet::drive_handle_addr); }

void gorm64vx_unlock_all_wrestlers(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = game_test::g_unlock_all_wrestlers ? 1 : 0;
}
}
