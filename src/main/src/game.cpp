#include "qrv/game.hpp"

#include <atomic>
#include <cstdio>

#include "qrv/crash_handler.hpp"
#include "qrv/game_hooks.h"
#include "qrv/launcher.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/overlays.hpp"
#include "zarnetinput/input_state.hpp"

extern "C" {

uint32_t gorm64vx_took_jump = 0;

void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx) {
    // The console build called an empty memory hook first; nothing to do here.
    osDriveRomInit_zarnet(rdram, ctx);
}

bool zarnet_load_extra_boot_overlays() {
    struct FixedSection {
        uint32_t rom;
        uint32_t vram;
        uint32_t size; // 0: the whole section
    };
    constexpr FixedSection sections[] = {
        {0x2FA1704, 0x80364B30, 0},      // hack_far
        {0x2FC6444, 0x8009FDD0, 0},      // hack_tramp
        {0x2F1A9D4, 0x801BB3A0, 0x1100}, // hack_match
    };
    bool all = true;
    const auto& by_rom = zarnet::overlays::get_vrom_to_section_map();
    for (const FixedSection& section : sections) {
        uint32_t size = section.size;
        if (size == 0) {
            if (auto found = by_rom.find(section.rom); found != by_rom.end()) {
                size = zarnet::overlays::get_code_section(found->second)->size;
            }
        }
        all &= zarnet::overlays::load_section_by_rom(section.rom, size, section.vram);
    }
    return all;
}

void gorm64vx_unlock_all_wrestlers(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r2 = qrv::cheats::read_cheat_switches().unlock_all_wrestlers ? 1 : 0;
}

} // extern "C"

namespace qrv {

namespace {

std::vector<zarnet::GameEntry> g_supported_games;
std::atomic<ViRoutine*> g_vi_routine{nullptr};
std::atomic<uint8_t*> g_retrace_guest{nullptr};

// The word the console's retrace manager incremented on every retrace; the
// game reads it as its frame counter, and that manager does not run here.
constexpr uint32_t retrace_count_offset = 0x8009C198u - 0x80000000u;

void count_retrace() {
    uint8_t* rdram = g_retrace_guest.load(std::memory_order_acquire);
    if (rdram == nullptr) {
        return;
    }
    // Guest words are stored in host order; the game reads this one while the
    // VI thread writes it, so one aligned 32-bit store.
    std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(rdram + retrace_count_offset));
    word.store(word.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
std::unique_ptr<ViRoutine> g_vi_routine_owner;
std::atomic<ImageSectionsRegistrar> g_image_sections{nullptr};

void enter_game(uint8_t* rdram, zarnet_context* ctx) { get_function(game_entry_address)(rdram, ctx); }

} // namespace

zarnet::GameEntry make_game_entry() {
    zarnet::GameEntry entry;
    // The fan edition's image hash and header name are filled in when the
    // image is characterised; until then the launcher answers "not supported
    // yet" for an image that carries this header name.
    entry.rom_hash = 0;
    entry.internal_name = "BRAWLCREST64VARELLE";
    entry.display_name = program_name;
    entry.game_id = game_id;
    entry.mod_game_id = "gorm64varelle";
    entry.save_type = zarnet::SaveType::Sram;
    entry.entrypoint_address = game_entry_address;
    entry.entrypoint = enter_game;
    entry.thumbnail_bytes = game_thumbnail();
    return entry;
}

const std::vector<zarnet::GameEntry>& supported_games() { return g_supported_games; }

void register_supported_games() { register_supported_games(make_game_entry()); }

void register_supported_games(const zarnet::GameEntry& game) {
    g_supported_games = {game};
    for (const auto& entry : g_supported_games) {
        zarnet::register_game(entry);
    }
}

void boot_hook(uint8_t* rdram) {
    set_crash_guest_base(rdram);
    g_retrace_guest.store(rdram, std::memory_order_release);
    if (!zarnet_load_extra_boot_overlays()) {
        std::fprintf(stderr, "[gorm64vx] The fan edition's code sections are not all registered.\n");
    }
    // Before the mods load: a mod's hooks name the scene overlays by their
    // cartridge offsets. The registrar reports a descriptor it refuses.
    if (ImageSectionsRegistrar registrar = g_image_sections.load()) {
        registrar(rdram, zarnet::get_rom().size());
    }
    if (ViRoutine* routine = g_vi_routine.load()) {
        routine->start(rdram);
    }
}

void set_image_sections_registrar(ImageSectionsRegistrar registrar) { g_image_sections.store(registrar); }

ViRoutine::ViRoutine(debug::DebugHooks hooks, std::vector<std::unique_ptr<input_script::ScriptPlayer>> scripts)
    : hooks_(std::move(hooks)), scripts_(std::move(scripts)) {}

void ViRoutine::start(uint8_t* rdram) { rdram_.store(rdram, std::memory_order_release); }

void ViRoutine::on_vi() {
    uint8_t* rdram = rdram_.load(std::memory_order_acquire);
    if (rdram == nullptr) {
        return;
    }
    ++tick_;
    cheats_.on_vi(rdram, cheats::read_cheat_switches());
    hooks_.on_vi(rdram, tick_);
    for (auto& script : scripts_) {
        script->on_vi(tick_);
    }
}

void set_vi_routine(std::unique_ptr<ViRoutine> routine) {
    g_vi_routine.store(routine.get());
    g_vi_routine_owner = std::move(routine);
}

void vi_callback() {
    count_retrace();
    zarnetinput::update_rumble();
    if (ViRoutine* routine = g_vi_routine.load()) {
        routine->on_vi();
    }
}

} // namespace qrv
