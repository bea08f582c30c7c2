// zarnet::start, the game-start thread and the ordered shutdown. See
// zarnet/start.hpp.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "velmoor/game_status.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/host_thread.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/saves.hpp"
#include "zarnet/start.hpp"

namespace zarnet {

namespace {

// The game start_game chose, under the current-game lock.
std::mutex g_current_mutex;
std::optional<GameEntry> g_current_game;
std::string g_game_mode;

void forget_current_game() {
    std::lock_guard lock(g_current_mutex);
    g_current_game.reset();
}

std::atomic<void (*)()> g_quit_begun{nullptr};

// velmoor::quit()'s hook: the port's quit_begun first, so a thread blocked
// on the user (a file dialog) is released before shutdown waits for it.
void quit_begun() {
    if (auto hook = g_quit_begun.load()) {
        hook();
    }
    forget_current_game();
}

std::atomic<void (*)()> g_thread_create_callback{nullptr};

void on_game_thread_start(uint8_t*, uint32_t) {
    if (auto cb = g_thread_create_callback.load()) {
        cb();
    }
}

// Loads every section whose address range overlaps no other section's: the
// resident code. Sections that share a range are overlays and wait for the
// cartridge read that brings them in.
void load_resident_sections() {
    size_t n = overlays::num_code_sections();
    for (size_t i = 0; i < n; i++) {
        const SectionTableEntry* a = overlays::get_code_section(static_cast<uint16_t>(i));
        bool shared = false;
        for (size_t j = 0; j < n && !shared; j++) {
            const SectionTableEntry* b = overlays::get_code_section(static_cast<uint16_t>(j));
            shared = j != i && a->ram_addr < b->ram_addr + b->size && b->ram_addr < a->ram_addr + a->size;
        }
        if (!shared) {
            overlays::load_section_at(static_cast<uint16_t>(i), a->ram_addr);
        }
    }
}

// The first MiB of game code, from the big-endian image to guest memory
// (words in host order).
void copy_boot_code(uint8_t* rdram, std::span<const uint8_t> rom) {
    for (uint32_t i = 0; i + 4 <= BOOT_CODE_SIZE && BOOT_CODE_ROM_OFFSET + i + 4 <= rom.size(); i += 4) {
        const uint8_t* p = rom.data() + BOOT_CODE_ROM_OFFSET + i;
        uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        zarnet_mem::write_u32(rdram, zarnet_sext32(ENTRY_ADDRESS + i), word);
    }
}

void write_boot_values(uint8_t* rdram) {
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x80000300), 1);          // TV type: NTSC
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x80000308), 0xB0000000); // cartridge ROM base
    zarnet_mem::write_u32(rdram, zarnet_sext32(0x80000318), 0x800000);   // memory size
}

// Everything the game start needs; owned by zarnet::start, filled by the
// game-start thread, torn down by zarnet::start in the shutdown order.
struct Runtime {
    uint8_t* rdram = nullptr;
    velmoor::renderer::WindowHandle window;
    RuntimeCallbacks callbacks;
    StartHooks hooks;
    std::unique_ptr<velmoor::renderer::GraphicsThread> graphics;
    std::unique_ptr<velmoor::sp::SpTaskThread> sp_tasks;
    std::unique_ptr<velmoor::vi::ViThread> vi;
    bool saving = false;
};

// Waits for start_game and prepares the chosen game; false when the program
// quits instead.
std::optional<std::pair<GameEntry, std::string>> prepare_game(Runtime& rt) {
    for (;;) {
        if (velmoor::wait_for_game_start() == velmoor::GameStatus::quitting) {
            return std::nullopt;
        }
        std::optional<GameEntry> game;
        std::string mode;
        {
            std::lock_guard lock(g_current_mutex);
            game = g_current_game;
            mode = g_game_mode;
        }
        if (!game) {
            return std::nullopt; // forgotten by quit()
        }
        if (!load_stored_rom(game->game_id)) {
            velmoor::error_handling::message_box("The stored cartridge image could not be loaded. Please select it "
                                                 "again in the launcher.");
            velmoor::quit();
            return std::nullopt;
        }
        load_resident_sections();
        copy_boot_code(rt.rdram, get_rom());
        write_boot_values(rt.rdram);
        if (rt.hooks.boot_hook != nullptr) {
            rt.hooks.boot_hook(rt.rdram);
        }
        uint32_t ram_used = 0;
        if (rt.hooks.load_mods != nullptr) {
            std::vector<std::string> errors = rt.hooks.load_mods(*game, mode, rt.rdram, MOD_CODE_BASE, ram_used);
            // Refused mods say why, and the user is back in the launcher: the game is not started.
            const auto refuse_start = [](const std::vector<std::string>& lines) {
                std::string text = "Error loading mods:\n\n";
                for (const std::string& line : lines) {
                    text += line + "\n";
                }
                velmoor::error_handling::message_box(text.c_str());
                velmoor::cancel_game_start();
            };
            if (!errors.empty()) {
                refuse_start(errors);
                continue;
            }
            // A ROM patch changed the image after the boot code was copied:
            // the game must see the patched resident code and data.
            if (!mods::get_rom_patch_save_subfolder().empty()) {
                copy_boot_code(rt.rdram, get_rom());
                const std::string moved =
                    rt.hooks.patched_boot_moved != nullptr ? rt.hooks.patched_boot_moved(rt.rdram) : std::string();
                if (!moved.empty()) {
                    refuse_start({mods::refuse_loaded_rom_patch(moved)});
                    continue;
                }
            }
        }
        init_heap(rt.rdram, MOD_CODE_BASE + ram_used);
        return std::make_pair(std::move(*game), std::move(mode));
    }
}

void game_start_thread(Runtime& rt) {
    // The renderer first, then the SP-task and VI threads, then the
    // scheduler with its thread cleaner.
    velmoor::vi::reset();
    rt.graphics = std::make_unique<velmoor::renderer::GraphicsThread>(rt.rdram, rt.window, rt.callbacks.renderer);
    rt.sp_tasks = std::make_unique<velmoor::sp::SpTaskThread>(rt.rdram, rt.callbacks.rsp);
    rt.vi = std::make_unique<velmoor::vi::ViThread>();
    velmoor::threads::init(rt.rdram);
    velmoor::threads::set_function_lookup(get_function);
    velmoor::threads::set_thread_start_hook(on_game_thread_start);

    auto prepared = prepare_game(rt);
    if (!prepared) {
        return;
    }
    GameEntry& game = prepared->first;
    std::u8string subfolder = mods::get_rom_patch_save_subfolder();
    if (game.save_type != SaveType::None) {
        rt.saving = saves::start_saving(subfolder, game.game_id);
        if (!rt.saving) {
            std::fprintf(stderr, "[zarnet] the save file could not be set up; the game runs without saving\n");
        }
    }
    g_thread_create_callback.store(game.thread_create_callback);
    velmoor::set_game_running();
    TranslatedFunc* entry = game.entrypoint;
    if (entry == nullptr) {
        entry = get_function(game.entrypoint_address != 0 ? game.entrypoint_address
                                                          : static_cast<int32_t>(ENTRY_ADDRESS));
    }
    try {
        // Below every console priority: the entry code continues only when
        // no game thread is ready, as the console's boot code never
        // competes with its threads.
        velmoor::threads::GameThreadScope scope(-1, 0);
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        if (game.on_init_callback != nullptr) {
            game.on_init_callback(rt.rdram, &ctx);
        }
        entry(rt.rdram, &ctx);
    } catch (const velmoor::thread_terminated&) {
    }
    velmoor::wait_for_quit();
}

} // namespace

bool start_game(const std::u8string& game_id, const std::string& game_mode_id) {
    std::optional<GameEntry> game = get_game_entry(game_id);
    if (!game) {
        std::fprintf(stderr, "[zarnet] start_game: no game \"%s\" is registered\n",
                     reinterpret_cast<const char*>(game_id.c_str()));
        return false;
    }
    {
        std::lock_guard lock(g_current_mutex);
        if (velmoor::is_game_started()) {
            return false;
        }
        g_current_game = std::move(game);
        g_game_mode = game_mode_id;
    }
    mods::set_latest_game_mode_id(game_mode_id);
    velmoor::request_game_start();
    return true;
}

int start(const RuntimeCallbacks& callbacks, const StartHooks& hooks) {
    check_stored_roms();
    velmoor::error_handling::set_callbacks(callbacks.error_handling);
    velmoor::threads::set_callbacks(callbacks.threads);
    velmoor::events::set_callbacks(callbacks.events);
    velmoor::set_audio_callbacks(callbacks.audio);
    velmoor::input::set_callbacks(callbacks.input);
    g_quit_begun.store(hooks.quit_begun);
    velmoor::set_quit_hook(quit_begun);

    Runtime rt;
    rt.callbacks = callbacks;
    rt.hooks = hooks;
    void* gfx_data = callbacks.gfx.create_gfx != nullptr ? callbacks.gfx.create_gfx() : nullptr;
    if (callbacks.gfx.create_window != nullptr) {
        rt.window = callbacks.gfx.create_window(gfx_data);
    }
    mods::initialize_mods();
    mods::scan_mods();
    auto memory = std::make_unique<velmoor::GuestMemory>();
    if (!memory->valid()) {
        std::fprintf(stderr, "[zarnet] %s\n", memory->error());
        velmoor::error_handling::message_box("The game's memory could not be reserved.");
        return 1;
    }
    rt.rdram = memory->base();
    overlays::register_base_export("zarnet_alloc", zarnet_alloc);
    overlays::register_base_export("zarnet_free", zarnet_free);
    mods::register_config_exports();
    mods::register_hook_exports();
    if (hooks.register_mod_exports != nullptr) {
        hooks.register_mod_exports();
    }

    std::thread starter = velmoor::start_host_thread([&rt] { game_start_thread(rt); });
    while (!velmoor::is_quitting()) {
        if (callbacks.gfx.update_gfx != nullptr) {
            callbacks.gfx.update_gfx(gfx_data);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (hooks.before_shutdown != nullptr) {
        hooks.before_shutdown();
    }

    // Shutdown, in order. The graphics thread stops serving first: presents
    // still queued are not waited for, and a game thread waiting for room in
    // its queue is released before the game threads are parked.
    velmoor::renderer::request_graphics_stop();
    velmoor::threads::request_stop();
    starter.join();
    bool parked = velmoor::threads::park_all(2000);
    // A renderer that could not start has shown its message; the program
    // still ends in order, but not as a success.
    const bool renderer_failed =
        rt.graphics != nullptr && rt.graphics->setup_result() != velmoor::renderer::SetupResult::Success;
    rt.graphics.reset();
    rt.vi.reset();
    rt.sp_tasks.reset();
    if (rt.saving) {
        saves::stop_saving();
    }
    // The mod choices and settings of the last second are not lost.
    mods::stop_mod_saver();
    if (!parked) {
        std::fprintf(stderr, "[zarnet] game threads still run; guest memory stays mapped\n");
        memory->release();
    }
    memory.reset();
    return renderer_failed ? 1 : 0;
}

} // namespace zarnet
