// The port's routines and globals that the translated game code reaches by
// name. Game code declares them through this header; the port application
// defines them.
#pragma once

#include <cstdint>

#include "zarnet.h"

extern "C" {

// Registered in place of the game's drive initialisation; the boot thread
// calls it once. Fills the drive handle record (osDriveRomInit_zarnet);
// v0 = its address.
void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx);

// Maps and registers the fan edition's fixed code sections by cartridge
// offset: hack_far (0x2FA1704) at 0x80364B30, hack_tramp (0x2FC6444) at
// 0x8009FDD0 and hack_match (0x2F1A9D4, 0x1100 bytes) at 0x801BB3A0. Runs at
// game start, after the section table is registered and before the entry
// point. True when all three were registered.
bool zarnet_load_extra_boot_overlays();

// Set by the hook func_8003AFA0 when it leaves by its jump into its caller's
// body; cleared and tested by that caller (func_8014261C). Game threads only.
extern uint32_t gorm64vx_took_jump;

// v0 = 1 while the Cheats tab's unlock switch is on, else 0.
void gorm64vx_unlock_all_wrestlers(uint8_t* rdram, zarnet_context* ctx);
}
