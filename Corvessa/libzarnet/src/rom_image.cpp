// The in-memory cartridge image.
#include <utility>

#include "zarnet/cartridge.hpp"

namespace zarnet {

namespace {
std::vector<uint8_t> g_rom;
} // namespace

std::span<const uint8_t> get_rom() { return g_rom; }

void set_rom_contents(std::vector<uint8_t>&& bytes) { g_rom = std::move(bytes); }

} // namespace zarnet
