// Starting the runtime, starting the game, and the ordered shutdown.
//
// zarnet::start (main thread, returns at shutdown): re-checks the stored
// cartridge images, hands the callback tables to the OS layer, creates the
// window through the port, sets up the mod folders, scans the mods and reads
// the mod list (zarnet/mod_facade.hpp), reserves guest
// memory, registers the base exports and starts the game-start thread; then
// it calls the port's update_gfx every millisecond until velmoor::quit().
//
// The game-start thread starts the graphics thread (which creates the
// renderer), the SP-task thread and the VI thread, and waits for
// start_game. Game start: load the stored image, load the resident code
// sections, copy the first MiB of game code (cartridge 0x1000 on) to
// 0x80000400, write the boot values (TV type 1 at 0x80000300, ROM base
// 0xB0000000 at 0x80000308, memory size 0x800000 at 0x80000318), run the
// port's boot hook, load the mods (copying the first MiB again when a mod's
// ROM patch changed the image), set up the guest heap after the mod code,
// start the saving thread and run the game's entry point as a game thread.
//
// Shutdown after quit: the port's quit_begun hook runs inside quit() itself;
// then game threads are told to stop, the game-start thread
// is joined, game threads are parked (at most 2000 ms), the graphics, VI and
// SP-task threads are joined, saves are flushed and the saving thread joined,
// the mod saver writes what it gathered and stops, and guest memory is unmapped when every game thread parked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmoor/audio.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/input.hpp"
#include "velmoor/renderer.hpp"
#include "velmoor/sp_tasks.hpp"
#include "velmoor/threads.hpp"
#include "velmoor/vi.hpp"
#include "zarnet/game.hpp"

namespace zarnet {

// The port's callback tables, handed to the OS layer at start.
struct RuntimeCallbacks {
    zarnet::rsp::callbacks_t rsp;
    velmoor::renderer::callbacks_t renderer;
    velmoor::audio_callbacks_t audio;
    velmoor::input::callbacks_t input;
    velmoor::gfx_callbacks_t gfx;
    velmoor::events::callbacks_t events;
    velmoor::error_handling::callbacks_t error_handling;
    velmoor::threads::callbacks_t threads;
};

// Seams for the subsystems built later (mod loading, the port's boot hook).
// Every member may be null: then that step does nothing.
struct StartHooks {
    // Registers the exports mods bind to (beyond the guest heap's).
    void (*register_mod_exports)() = nullptr;
    // Loads the enabled mods at `load_address`; sets `ram_used` and returns
    // one line per mod that failed (empty on success).
    std::vector<std::string> (*load_mods)(const GameEntry& game, const std::string& game_mode_id, uint8_t* rdram,
                                          uint32_t load_address, uint32_t& ram_used) = nullptr;
    // The port's boot hook, before the entry point (maps the fan edition's
    // fixed sections).
    void (*boot_hook)(uint8_t* rdram) = nullptr;
    // After a mod's cartridge patch was copied into guest memory: what it
    // moved that the boot hook registered and the game's code cannot follow
    // (empty: nothing). Anything makes the mod load fail: the mods are
    // unloaded, "Error loading mods" names the patch's mod, and the user is
    // back in the launcher.
    std::string (*patched_boot_moved)(const uint8_t* rdram) = nullptr;
    // Runs inside velmoor::quit(), on the thread that asks to quit, before
    // any thread is told to stop or joined: the port cancels what could keep
    // a thread from ending (open file dialogs). Must not block.
    void (*quit_begun)() = nullptr;
    // Runs on the main thread once the program quits, whatever asked it to,
    // before anything is torn down (the renderer, the UI and the game
    // threads still run): the port keeps what the user's open menus hold.
    void (*before_shutdown)() = nullptr;
};

// Runs the program until velmoor::quit(); returns 0 after a clean shutdown,
// 1 when guest memory could not be reserved.
int start(const RuntimeCallbacks& callbacks, const StartHooks& hooks = {});

// Records the game and game mode, makes the mode the mod system's latest
// game mode and wakes the game-start thread; does not block. False (nothing changes) for an unregistered game id or when a game
// was started already.
bool start_game(const std::u8string& game_id, const std::string& game_mode_id = {});

// Address the game's code is copied to, and how much.
constexpr uint32_t ENTRY_ADDRESS = 0x80000400;
constexpr uint32_t BOOT_CODE_ROM_OFFSET = 0x1000;
constexpr uint32_t BOOT_CODE_SIZE = 0x100000;

} // namespace zarnet
