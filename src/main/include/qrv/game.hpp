// The one game of this program: its registry entry, its game-start hook and
// the port's per-VI routine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qrv/cheats.hpp"
#include "qrv/debug_switches.hpp"
#include "qrv/input_script.hpp"
#include "zarnet/game.hpp"

namespace qrv {

inline constexpr const char* program_name = "Brawlcrest 64 Varelle";
inline constexpr const char* program_id = "GORM64Varelle";
inline constexpr const char8_t* game_id = u8"GORM64Varelle";
inline constexpr int32_t game_entry_address = static_cast<int32_t>(0x80000400u);

// The game's registry entry. Its entry function enters the code registered
// at 0x80000400 through the function lookup, so the entry does not depend on
// how the game code is linked.
zarnet::GameEntry make_game_entry();

// The port's list of games (one entry), filled by register_supported_games.
const std::vector<zarnet::GameEntry>& supported_games();

// Builds the entry, keeps it in supported_games and registers it with the
// runtime. Main thread, at start-up.
void register_supported_games();
// The same with a given entry (tests run programs of their own).
void register_supported_games(const zarnet::GameEntry& entry);

// The port's boot hook (zarnet::StartHooks::boot_hook): runs on the
// game-start thread after the game code was copied into guest memory and
// before the mods load and the entry point runs. Loads the fan edition's
// sections, registers the sections whose cartridge offsets the image's own
// data names (the registrar below), starts the retrace count and the per-VI
// routine's tick count.
void boot_hook(uint8_t* rdram);

// The game code's registration of the scene overlays from the image's own
// descriptors (game_code::register_scene_overlays): guest memory and the
// cartridge image's size. Set at start-up, before the runtime starts; null
// (the default) registers nothing.
using ImageSectionsRegistrar = bool (*)(const uint8_t* rdram, size_t image_size);
void set_image_sections_registrar(ImageSectionsRegistrar registrar);

// What the port does on every VI tick once the game has started: the cheat
// routine, the guest-memory debug switches and the input scripts, in that
// order. Before the game starts it does nothing.
class ViRoutine {
public:
    ViRoutine(debug::DebugHooks hooks, std::vector<std::unique_ptr<input_script::ScriptPlayer>> scripts);

    // Tick 1 is the first VI after this call. Game-start thread.
    void start(uint8_t* rdram);
    // VI thread.
    void on_vi();

private:
    std::atomic<uint8_t*> rdram_{nullptr};
    uint64_t tick_ = 0;
    cheats::CheatRoutine cheats_;
    debug::DebugHooks hooks_;
    std::vector<std::unique_ptr<input_script::ScriptPlayer>> scripts_;
};

// The routine that boot_hook starts and vi_callback runs. Set at start-up
// before the runtime starts; null (the default) makes both do nothing.
void set_vi_routine(std::unique_ptr<ViRoutine> routine);

// The VI thread's callback: once the game has started, the retrace count at
// 0x8009C198 (which the console's retrace manager kept) goes up by one; then
// rumble and the per-VI routine.
void vi_callback();

} // namespace qrv
