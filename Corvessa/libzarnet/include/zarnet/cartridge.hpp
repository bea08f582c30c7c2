// Cartridge access: the console's peripheral-interface (PI) entry points,
// which copy from the in-memory cartridge image (zarnet::get_rom,
// zarnet/game.hpp) and from and to the SRAM save image.
//
// Device addresses. A DMA's physical address is (device address | handle
// base) & 0x1FFFFFFF. The cartridge image answers at 0x10000000 (offset =
// physical - 0x10000000), the SRAM save at 0x08000000-0x0FFFFFFF (offset =
// physical - 0x08000000, of which the first 32 KiB exist). Reads of bytes
// that do not exist give 0; writes to the cartridge image are refused; guest
// ranges outside guest memory are never touched. A refused or clipped
// transfer prints a "[pi]" line and still completes, so the game never waits
// for ever.
#pragma once

#include <cstdint>

#include "zarnet.h"

namespace zarnet {

// Points the serial interface's controller-pak storage at the save images
// (zarnet/saves.hpp). Game start calls it once.
void connect_save_images();

// Console addresses of the handle records the init entry points fill.
inline constexpr uint32_t cart_handle_addr = 0x80800000;
inline constexpr uint32_t drive_handle_addr = 0x8080005C;

} // namespace zarnet

extern "C" {
// a0 priority, a1 command queue, a2 message array, a3 capacity. Empty: every
// request is served at once.
void osCreatePiManager_zarnet(uint8_t* rdram, zarnet_context* ctx);
// Fills the cartridge handle (type 0, base 0xB0000000); v0 = its address.
void osCartRomInit_zarnet(uint8_t* rdram, zarnet_context* ctx);
// Fills the drive handle (type 1, base 0xA6000000); v0 = its address.
void osDriveRomInit_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 device handle, a1 OSDmaRequest (+0x04 reply queue, +0x08 RAM address,
// +0x0C device address, +0x10 size), a2 direction (0 = device to RAM). Copies
// at once, then posts the request's address to its reply queue. A read from
// the cartridge image is offered to the overlay loader
// (zarnet::overlays::on_cartridge_read). v0 = 0; -1 only when the handle or
// request itself lies outside guest memory.
void osEPiStartDma_zarnet(uint8_t* rdram, zarnet_context* ctx);
// a0 address; v0 = a0 & 0x1FFFFFFF for 0x80000000-0xBFFFFFFF, else a0.
void osVirtualToPhysical_zarnet(uint8_t* rdram, zarnet_context* ctx);
}
