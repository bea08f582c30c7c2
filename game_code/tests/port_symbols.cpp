// The port's globals that translated code reaches by name (defined by the port
// application in the program; by the tests here).
#include <cstdint>

extern "C" {
uint32_t gorm64vx_took_jump = 0;
}
