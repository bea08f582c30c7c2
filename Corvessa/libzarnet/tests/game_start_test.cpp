// End to end, headless: a synthetic cartridge image and a toy game of
// hand-written translated functions boot through zarnet::start, create two
// threads, register a retrace event, load an overlay by DMA and call into
// it, write SRAM and quit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velmoor/game_status.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/overlays.hpp"
#include "zarnet/paths.hpp"
#include "zarnet/start.hpp"
#include "temp_folder.hpp"

namespace {

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string rather than
// an exception, so a missing mods.json shows up as a failed search in the test.
std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

namespace fs = std::filesystem;

// ---- the toy game -------------------------------------------------------------

constexpr uint32_t kOverlayRom = 0x110000;
// Both overlays are linked to this one RAM address, so the address alone can't tell them apart.
// What decides which function a call reaches is the ROM range that was last copied here.
constexpr uint32_t kOverlayRam = 0x80200000;
constexpr uint32_t kOtherOverlayRom = 0x110100;
// The same offset is used in the image (from BOOT_CODE_ROM_OFFSET) and in guest RAM (from
// ENTRY_ADDRESS), so a word put in one place can be looked for in the other.
constexpr uint32_t kBootPatternOffset = 0x100; // a word of the boot code
constexpr uint32_t kBootPattern = 0x12345678;
constexpr uint32_t kOverlayPattern = 0xCAFEF00D;

// Guest records of the toy game.
constexpr uint32_t kThreadA = 0x80100000, kThreadB = 0x80100200;
// Each queue record is followed at +0x18 by its message storage, and the 0x100 spacing keeps the
// two queues apart.
constexpr uint32_t kDmaQueue = 0x80101000, kViQueue = 0x80101100;
constexpr uint32_t kRequest = 0x80101200, kSramHandle = 0x80101300, kSramBuffer = 0x80101400;
constexpr uint32_t kScratch = 0x80101500;

// Guards g_log while game threads append to it. The tests read the log without the lock, and so
// only after zarnet::start has returned.
std::mutex g_log_mutex;
std::vector<std::string> g_log;
void log(std::string s) {
    std::lock_guard lock(g_log_mutex);
    g_log.push_back(std::move(s));
}

// Set by toy_entry before its first os() call. The helpers below use it instead of taking a memory
// pointer, so none of them may run before the entry point has.
uint8_t* g_rdram = nullptr;
// The counters are atomic because the runtime may call the callbacks on other threads than the one
// that checks them.
std::atomic<int> g_thread_callbacks{0};
std::atomic<int> g_windows{0};
std::atomic<int> g_gfx_updates{0};
int g_gfx_data = 0;

// Calls a runtime OS function as translated code would: arguments go sign-extended into r4 to r7
// and the result comes back in r2. For example 0x80101000 is passed as 0xFFFFFFFF80101000. All
// four registers are overwritten on each call, with 0 for arguments left out. For OS functions
// without a result the returned value means nothing.
int32_t os(void (*fn)(uint8_t*, zarnet_context*), zarnet_context* ctx, uint32_t a0 = 0, uint32_t a1 = 0,
           uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = zarnet_sext32(a0);
    ctx->r5 = zarnet_sext32(a1);
    ctx->r6 = zarnet_sext32(a2);
    ctx->r7 = zarnet_sext32(a3);
    fn(g_rdram, ctx);
    return static_cast<int32_t>(ctx->r2);
}

// osCreateThread takes six arguments. The first four go in registers, the stack pointer and
// priority on the guest stack at sp+16 and sp+20, as the MIPS calling convention has it. The
// caller's r29 must therefore already point to usable guest RAM.
void create_thread(zarnet_context* ctx, uint32_t record, uint32_t id, uint32_t entry, uint32_t stack, int32_t pri) {
    zarnet_mem::write_u32(g_rdram, ctx->r29 + 16, stack);
    zarnet_mem::write_u32(g_rdram, ctx->r29 + 20, static_cast<uint32_t>(pri));
    os(osCreateThread_zarnet, ctx, record, id, entry, 0);
}

// One DMA and the wait for its completion, as the game's ROM and save code do.
void dma(zarnet_context* ctx, uint32_t handle, uint32_t dir, uint32_t device, uint32_t ram, uint32_t size) {
    // There is one request record and one completion queue for the whole game, so only one
    // transfer may be in flight. Thread A finishes its load before it starts B, which keeps the
    // two from sharing the record.
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(kRequest + 4), kDmaQueue);
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(kRequest + 8), ram);
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(kRequest + 0xC), device);
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(kRequest + 0x10), size);
    os(osEPiStartDma_zarnet, ctx, handle, kRequest, dir);
    // The last argument makes the receive block, and the message itself is dropped (null
    // destination). After this returns the bytes have been moved, so callers may use them at once.
    // kDmaQueue must have been created first, which thread A does.
    os(osRecvMesg_zarnet, ctx, kDmaQueue, 0, 1);
}

// Logs "ovl 1" only if the overlay's data arrived along with its code: the word at +0x10 in RAM
// has to be the one toy_image put at kOverlayRom + 0x10. Otherwise it logs "ovl 0".
void overlay_func(uint8_t* rdram, zarnet_context*) {
    log("ovl " + std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(kOverlayRam + 0x10)) == kOverlayPattern));
}
// Registered for the same RAM address as overlay_func, so this line in the log means the lookup
// ignored which ROM range was loaded.
void other_overlay_func(uint8_t*, zarnet_context*) { log("wrong overlay"); }

// Thread B (priority 20): waits for two retraces, writes SRAM, quits.
void thread_b(uint8_t* rdram, zarnet_context* ctx) {
    log("B start");
    // 666 is the message the retrace event posts, and 2 is the number of retraces between posts.
    // Reading 666 back from kScratch below proves that the wake-up came from this event.
    os(osViSetEvent_zarnet, ctx, kViQueue, 666, 2);
    os(osRecvMesg_zarnet, ctx, kViQueue, kScratch, 1);
    log("B retrace " + std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(kScratch))));
    zarnet_mem::write_u8(rdram, zarnet_sext32(kSramHandle + 4), 3);
    zarnet_mem::write_u32(rdram, zarnet_sext32(kSramHandle + 0xC), 0xA8000000);
    // Fills the buffer with 0xA0 to 0xBF, a run in which each byte differs, so a shifted or
    // byte-swapped save would be noticed.
    for (uint32_t i = 0; i < 32; i++) {
        zarnet_mem::write_u8(rdram, zarnet_sext32(kSramBuffer + i), static_cast<uint8_t>(0xA0 + i));
    }
    // Direction 1 writes from RAM to the device. Device address 0x100 is where the test later
    // looks in the save file.
    dma(ctx, kSramHandle, 1, 0x100, kSramBuffer, 32);
    log("B sram");
    velmoor::quit(); // as the port's exit export does
    pause_self(rdram);
}

// Thread A (priority 10): loads the overlay and calls into it, starts B.
void thread_a(uint8_t* rdram, zarnet_context* ctx) {
    log("A start");
    // Both queues must exist before the first dma() and before B starts, since B uses them without
    // creating any.
    os(osCreateMesgQueue_zarnet, ctx, kDmaQueue, kDmaQueue + 0x18, 4);
    os(osCreateMesgQueue_zarnet, ctx, kViQueue, kViQueue + 0x18, 4);
    uint32_t cart = static_cast<uint32_t>(os(osCartRomInit_zarnet, ctx));
    // Copies ROM 0x110000 to 0x1100FF. The other overlay begins at 0x110100, directly after, so it
    // stays unloaded.
    dma(ctx, cart, 0, kOverlayRom, kOverlayRam, 0x100);
    // Has to follow the DMA: until the overlay is loaded, its RAM address stands for neither of
    // the two overlay functions.
    LOOKUP_FUNC(kOverlayRam)(rdram, ctx);
    // The entry address is 0x100 past thread_a's 0x80000500, matching offsets 0x200 and 0x100 in
    // kEntryFuncs. Priority 20 beats A's 10, so B runs as soon as it is started and logs before "A
    // after B".
    create_thread(ctx, kThreadB, 2, 0x80000600, 0x80180000, 20);
    os(osStartThread_zarnet, ctx, kThreadB);
    log("A after B");
    // A null thread means the caller itself, so A drops to priority 0, below B, for the rest of
    // the run.
    os(osSetThreadPri_zarnet, ctx, 0, 0);
    pause_self(rdram);
}

// The boot code word as the game's entry saw it. A test that sets it to 0 beforehand can tell from
// a remaining 0 that the entry never ran.
std::atomic<uint32_t> g_boot_word{0};

// The entry point: checks what the runtime set up, starts thread A.
void toy_entry(uint8_t* rdram, zarnet_context* ctx) {
    // Must come first, because create_thread and os below work through g_rdram.
    g_rdram = rdram;
    g_boot_word = zarnet_mem::read_u32(rdram, zarnet_sext32(zarnet::ENTRY_ADDRESS + kBootPatternOffset));
    // The three low-memory words are those in which the N64 boot leaves the TV type, the ROM base
    // and the memory size. They are logged as decimal numbers, which is why the expected text is
    // built with std::to_string.
    log("entry tv " + std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80000300))) + " rom " +
        std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80000308))) + " mem " +
        std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(0x80000318))) + " code " +
        std::to_string(zarnet_mem::read_u32(rdram, zarnet_sext32(zarnet::ENTRY_ADDRESS + kBootPatternOffset)) ==
                       kBootPattern));
    // create_thread stores two arguments relative to r29, so the stack pointer has to be set
    // before it.
    ctx->r29 = zarnet_sext32(0x80190000);
    create_thread(ctx, kThreadA, 1, 0x80000500, 0x80170000, 10);
    os(osStartThread_zarnet, ctx, kThreadA);
}

// Offsets are relative to the section's RAM address and must agree with the entry addresses passed
// to create_thread.
const FuncEntry kEntryFuncs[] = {{toy_entry, 0, 0x40}, {thread_a, 0x100, 0x40}, {thread_b, 0x200, 0x40}};
const FuncEntry kOverlayFuncs[] = {{overlay_func, 0, 0x10}};
const FuncEntry kOtherOverlayFuncs[] = {{other_overlay_func, 0, 0x10}};
// The function counts (3, 1, 1) must match the arrays above, and the number of rows is repeated in
// SetUp's register_overlays call.
const SectionTableEntry kSections[] = {
    {0x1000, zarnet::ENTRY_ADDRESS, 0x300, kEntryFuncs, 3, nullptr, 0, 0, "entry"},
    {kOverlayRom, kOverlayRam, 0x100, kOverlayFuncs, 1, nullptr, 0, 1, "ovl_one"},
    {kOtherOverlayRom, kOverlayRam, 0x100, kOtherOverlayFuncs, 1, nullptr, 0, 2, "ovl_two"},
};

// A big-endian image with the header name, the boot code pattern and the
// overlay's data.
std::vector<uint8_t> toy_image() {
    // Large enough for the second overlay, which ends at 0x110200. Everything not written below
    // stays zero.
    std::vector<uint8_t> image(0x120000, 0);
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(mark), std::end(mark), image.begin());
    std::string name = "TOY GAME";
    // The header's name field is 20 bytes, padded with spaces, while the registered internal_name
    // is given without the padding.
    name.resize(20, ' ');
    std::copy(name.begin(), name.end(), image.begin() + 0x20);
    // Stores a word with its highest byte first, so 0x12345678 becomes 12 34 56 78. The patch
    // tests depend on this order when they change a single byte of the word.
    auto put = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(zarnet::BOOT_CODE_ROM_OFFSET + kBootPatternOffset, kBootPattern);
    put(kOverlayRom + 0x10, kOverlayPattern);
    return image;
}

// ---- a renderer that accepts everything ----------------------------------------

class NullRenderer : public velmoor::renderer::RendererContext {
public:
    bool valid() override { return true; }
    bool update_config(const velmoor::renderer::GraphicsConfig&, const velmoor::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const velmoor::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};

// Gives each test its own config folder, a registered and stored toy game, and a complete set of
// callbacks. Tests replace single callbacks before they call zarnet::start.
class GameStart : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = zarnet_test::make_temp_folder("zarnet-game-start");
        zarnet::register_config_path(dir);
        // The quitting state is global to the process. Left over from an earlier test, it would
        // make start_game refuse.
        velmoor::reset_game_status();
        g_log.clear();

        std::vector<uint8_t> image = toy_image();
        zarnet::GameEntry entry;
        // Hashing the same image that is written to the dump below is what lets select_rom accept
        // it. The game must be registered before select_rom is called with its id.
        entry.rom_hash = zarnet::rom_hash(image);
        entry.internal_name = "TOY GAME";
        entry.display_name = "Toy";
        entry.game_id = u8"toygame";
        entry.save_type = zarnet::SaveType::Sram;
        entry.entrypoint_address = static_cast<int32_t>(zarnet::ENTRY_ADDRESS);
        entry.entrypoint = toy_entry;
        entry.thread_create_callback = [] { ++g_thread_callbacks; };
        entry.on_init_callback = [](uint8_t*, zarnet_context*) { log("on_init"); };
        zarnet::register_game(entry);
        fs::path dump = dir / "dump.z64";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // select_rom reads it.
        std::ofstream(dump, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        ASSERT_EQ(zarnet::select_rom(dump, u8"toygame"), zarnet::RomCheckResult::Good);
        zarnet::overlays::register_overlays(kSections, 3);
        g_thread_callbacks = 0;
        g_windows = 0;
        g_gfx_updates = 0;
        // The address of g_gfx_data serves only as a token: the window and update callbacks check
        // that the runtime hands the same pointer back.
        callbacks.gfx.create_gfx = []() -> void* { return &g_gfx_data; };
        callbacks.gfx.create_window = [](void* data) {
            EXPECT_EQ(data, &g_gfx_data);
            ++g_windows;
            return velmoor::renderer::WindowHandle{};
        };
        callbacks.gfx.update_gfx = [](void* data) {
            EXPECT_EQ(data, &g_gfx_data);
            ++g_gfx_updates;
        };
        callbacks.renderer.create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle,
                                                      velmoor::renderer::PresentationMode, bool) {
            return std::unique_ptr<velmoor::renderer::RendererContext>(new NullRenderer);
        };
    }

    void TearDown() override {
        velmoor::reset_game_status();
        // The path is taken back before the folder is deleted, so the runtime isn't left pointing
        // at a removed folder.
        zarnet::register_config_path({});
        fs::remove_all(dir);
    }

    zarnet::RuntimeCallbacks callbacks;
};

TEST_F(GameStart, ToyGameBootsRunsAndShutsDown) {
    // start() occupies this thread until the game has quit, so the request to start the game has
    // to come from another one.
    std::thread launcher([] {
        // The launcher starts the game once the runtime is up.
        EXPECT_TRUE(zarnet::start_game(u8"toygame", "versus"));
    });
    int result = zarnet::start(callbacks);
    launcher.join();

    EXPECT_EQ(result, 0);
    // The mod folders were made, and the game mode reached the mod list by
    // the shutdown at the latest.
    EXPECT_TRUE(fs::is_directory(dir / "mods"));
    EXPECT_TRUE(fs::is_directory(dir / "mod_config"));
    EXPECT_NE(read_file_text(dir / "mods.json").find("\"latest_game_mode\": \"versus\""), std::string::npos);
    // The order is part of the check. "B start" precedes "A after B" because B has the higher
    // priority, and "B retrace 666" follows it because B blocks on its queue and lets A continue.
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "on_init", "entry tv 1 rom " + std::to_string(0xB0000000u) + " mem " + std::to_string(0x800000) + " code 1",
                         "A start", "ovl 1", "B start", "A after B", "B retrace 666", "B sram"}));
    EXPECT_EQ(velmoor::threads::live_thread_count(), 0);
    // Threads A and B make up the 2; running toy_entry adds nothing to the count.
    EXPECT_EQ(g_thread_callbacks.load(), 2) << "the per-thread callback runs on each game thread";
    EXPECT_EQ(g_windows.load(), 1);
    EXPECT_GT(g_gfx_updates.load(), 0) << "the main thread pumps the port while the game runs";

    // The SRAM write reached the save file.
    fs::path save = dir / "save" / "toygame.bin";
    ASSERT_TRUE(fs::exists(save));
    std::ifstream in(save, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds the full 32 KiB of SRAM although the game wrote just 32 bytes.
    ASSERT_EQ(bytes.size(), 32768u);
    for (uint32_t i = 0; i < 32; i++) {
        EXPECT_EQ(bytes[0x100 + i], 0xA0 + i) << i;
    }
    // The byte just before the written range is still zero, so the write didn't start too early.
    EXPECT_EQ(bytes[0xFF], 0);
}

// A mod's ROM patch applied at game start reaches the copied boot code, and
// the game saves apart from the plain game's saves.
TEST_F(GameStart, APatchedImageReachesTheBootCodeAndItsOwnSaveFolder) {
    zarnet::StartHooks hooks;
    // Stands in for the mod loader: it swaps the image, names the save subfolder, claims no guest
    // RAM and returns an empty error list.
    hooks.load_mods = [](const zarnet::GameEntry&, const std::string&, uint8_t*, uint32_t,
                         uint32_t& ram_used) -> std::vector<std::string> {
        const auto rom = zarnet::get_rom();
        // A full copy is edited and handed over, so the image being read isn't changed in place.
        std::vector<uint8_t> patched(rom.begin(), rom.end());
        // Replaces the word's highest byte: 0x12345678 becomes 0x0B345678, the value expected in
        // g_boot_word.
        patched[zarnet::BOOT_CODE_ROM_OFFSET + kBootPatternOffset] = 0x0B;
        zarnet::set_rom_contents(std::move(patched));
        zarnet::mods::set_rom_patch_save_subfolder(u8"hackmod");
        ram_used = 0;
        return {};
    };
    std::thread launcher([] { EXPECT_TRUE(zarnet::start_game(u8"toygame")); });
    EXPECT_EQ(zarnet::start(callbacks, hooks), 0);
    launcher.join();
    // The subfolder is global and TearDown doesn't reset it, so later tests would otherwise save
    // under hackmod.
    zarnet::mods::set_rom_patch_save_subfolder(u8"");
    EXPECT_EQ(g_boot_word.load(), (kBootPattern & 0x00FFFFFF) | 0x0B000000u);
    EXPECT_TRUE(fs::exists(dir / "save" / "hackmod" / "toygame.bin"));
    EXPECT_FALSE(fs::exists(dir / "save" / "toygame.bin"));
}

// Guards g_boxes between the thread that shows the message and the launcher thread that waits for
// it.
std::mutex g_box_mutex;
std::condition_variable g_box_shown;
std::vector<std::string> g_boxes;

// A mod's ROM patch that moves what the boot hook registered from the
// image (a scene overlay's descriptor) is refused like any failed mod: the
// message names the mod, nothing of the game starts, the user is back in the
// launcher, and the image is the stored one again.
TEST_F(GameStart, APatchThatMovesWhatTheBootHookRegisteredFailsTheModLoad) {
    g_boxes.clear();
    g_boot_word = 0;
    callbacks.error_handling.message_box = [](const char* text) {
        std::lock_guard lock(g_box_mutex);
        g_boxes.push_back(text);
        g_box_shown.notify_all();
    };
    zarnet::StartHooks hooks;
    hooks.load_mods = [](const zarnet::GameEntry&, const std::string&, uint8_t*, uint32_t,
                         uint32_t& ram_used) -> std::vector<std::string> {
        const auto rom = zarnet::get_rom();
        std::vector<uint8_t> patched(rom.begin(), rom.end());
        // Changes the word's lowest byte, from 0x78 to 0x79, which is enough for the check below
        // to report a move.
        patched[zarnet::BOOT_CODE_ROM_OFFSET + kBootPatternOffset + 3] = 0x79; // the "descriptor" word
        zarnet::set_rom_contents(std::move(patched));
        zarnet::mods::set_rom_patch_save_subfolder(u8"hackmod");
        ram_used = 0;
        return {};
    };
    // The port's check: the boot code's word still as the boot hook saw it.
    hooks.patched_boot_moved = [](const uint8_t* rdram) -> std::string {
        // Reads the word from guest RAM, not from the image, so it sees what the patched boot code
        // looks like once copied. The text returned for a mismatch appears in parentheses in the
        // message box.
        const uint32_t word = zarnet_mem::read_u32(rdram, zarnet_sext32(zarnet::ENTRY_ADDRESS + kBootPatternOffset));
        return word == kBootPattern ? "" : "it moves the toy overlay";
    };
    // The game never runs here, so thread B can't quit. The launcher does it, but only once the
    // box was shown, as an earlier quit could end the run before the refusal. start_game still
    // returns true: the request was accepted, and the load fails afterwards.
    std::thread launcher([] {
        EXPECT_TRUE(zarnet::start_game(u8"toygame"));
        std::unique_lock lock(g_box_mutex);
        // The predicate covers a box that was shown before this wait began.
        g_box_shown.wait(lock, [] { return !g_boxes.empty(); });
        lock.unlock();
        velmoor::quit();
    });
    // Keeps the expected error output out of the test log; the captured text is dropped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(zarnet::start(callbacks, hooks), 0);
    testing::internal::GetCapturedStderr();
    launcher.join();
    // Comparing the whole vector also proves that the message came exactly once.
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Error loading mods:\n\nhackmod: Invalid ROM patch (it moves the toy "
                                                "overlay)\n"});
    EXPECT_EQ(g_boot_word.load(), 0u) << "the game's entry never ran";
    EXPECT_TRUE(zarnet::mods::get_rom_patch_save_subfolder().empty());
    EXPECT_FALSE(fs::exists(dir / "save" / "hackmod"));
}

TEST_F(GameStart, QuitBeforeTheGameStartsWakesTheWaiter) {
    // Nobody asks for a game in this test, so this quit() is what ends start(). The short sleep
    // gives start() time to reach its wait.
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        velmoor::quit();
    });
    EXPECT_EQ(zarnet::start(callbacks), 0);
    quitter.join();
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(zarnet::start_game(u8"toygame")) << "no start after quit";
}

// A graphics thread that waits on the user (a file dialog in the developer
// tools) when quitting begins: the port's quit_begun hook runs inside quit(),
// before shutdown waits for that thread, and can release it.
std::mutex g_user_mutex;
// Signals both changes, that the graphics thread waits and that it is released, so each waiter
// needs its own predicate.
std::condition_variable g_user_changed;
bool g_user_waiting = false;
bool g_user_released = false;
std::thread::id g_hook_thread;
std::thread::id g_quit_thread;

TEST_F(GameStart, QuitBeginsWithThePortsHookSoAThreadWaitingOnTheUserCanEnd) {
    g_user_waiting = g_user_released = false;
    // Blocks the creation of the renderer until quit_begun releases it. If the hook didn't run
    // before shutdown waits for this thread, the test would hang.
    callbacks.renderer.create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle,
                                                  velmoor::renderer::PresentationMode, bool) {
        std::unique_lock lock(g_user_mutex);
        g_user_waiting = true;
        g_user_changed.notify_all();
        // Waiting gives up g_user_mutex, which lets the pump read g_user_waiting and the hook set
        // g_user_released.
        g_user_changed.wait(lock, [] { return g_user_released; });
        return std::unique_ptr<velmoor::renderer::RendererContext>(new NullRenderer);
    };
    // The main thread's pump asks to quit once the graphics thread waits.
    callbacks.gfx.update_gfx = [](void*) {
        bool waiting = false;
        {
            // The lock ends with this block on purpose: quit() runs the hook on this same thread,
            // and the hook takes g_user_mutex again. Holding it across quit() would deadlock.
            std::lock_guard lock(g_user_mutex);
            waiting = g_user_waiting;
        }
        // The pump can be called again while shutdown is under way, with g_user_waiting still
        // true. The second condition keeps it from quitting twice.
        if (waiting && !velmoor::is_quitting()) {
            g_quit_thread = std::this_thread::get_id();
            velmoor::quit();
        }
    };
    zarnet::StartHooks hooks;
    hooks.quit_begun = [] {
        g_hook_thread = std::this_thread::get_id();
        std::lock_guard lock(g_user_mutex);
        g_user_released = true;
        g_user_changed.notify_all();
    };
    EXPECT_EQ(zarnet::start(callbacks, hooks), 0);
    EXPECT_TRUE(g_user_released);
    EXPECT_EQ(g_hook_thread, g_quit_thread) << "the hook runs inside quit(), on the quitting thread";
}

// The port's last look before the shutdown (what open menus hold is kept
// there): once, on the main thread, whichever thread asked to quit (here a
// game thread), with the renderer still up.
std::atomic<bool> g_renderer_shut{false};
// A counter rather than a flag, so that a second run of the hook would be noticed.
std::atomic<int> g_before_shutdown_runs{0};
std::atomic<bool> g_before_shutdown_on_main{false};
std::atomic<bool> g_before_shutdown_saw_renderer{false};
std::thread::id g_main_thread;

class RecordingRenderer : public NullRenderer {
public:
    // Records the moment of shutdown, which the hook compares itself against.
    void shutdown() override { g_renderer_shut.store(true); }
};

TEST_F(GameStart, TheHookBeforeShutdownRunsOnceOnTheMainThreadWhileTheRendererStillRuns) {
    g_renderer_shut = false;
    g_before_shutdown_runs = 0;
    g_main_thread = std::this_thread::get_id();
    callbacks.renderer.create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle,
                                                  velmoor::renderer::PresentationMode, bool) {
        return std::unique_ptr<velmoor::renderer::RendererContext>(new RecordingRenderer);
    };
    zarnet::StartHooks hooks;
    hooks.before_shutdown = [] {
        g_before_shutdown_runs.fetch_add(1);
        // True needs both conditions: the hook is on the thread that called start(), and quitting
        // has already begun.
        g_before_shutdown_on_main.store(std::this_thread::get_id() == g_main_thread && velmoor::is_quitting());
        g_before_shutdown_saw_renderer.store(!g_renderer_shut.load());
    };
    std::thread launcher([] { EXPECT_TRUE(zarnet::start_game(u8"toygame")); });
    EXPECT_EQ(zarnet::start(callbacks, hooks), 0);
    launcher.join();
    // B logs this directly before it calls quit(), so the quitting thread isn't the main one and
    // the thread check in the hook means something.
    EXPECT_EQ(g_log.back(), "B sram") << "the game thread asked to quit";
    EXPECT_EQ(g_before_shutdown_runs.load(), 1);
    EXPECT_TRUE(g_before_shutdown_on_main.load());
    EXPECT_TRUE(g_before_shutdown_saw_renderer.load());
    // Shows that shutdown() did happen later. Without this, a renderer that was never shut down
    // would pass the check above too.
    EXPECT_TRUE(g_renderer_shut.load());
}

TEST_F(GameStart, ARendererThatCannotStartEndsWithAFailureStatus) {
    // An empty pointer reports that no renderer could be made. start() must then return 1 by
    // itself, since nothing in this test calls quit().
    callbacks.renderer.create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle,
                                                  velmoor::renderer::PresentationMode, bool) {
        return std::unique_ptr<velmoor::renderer::RendererContext>();
    };
    EXPECT_EQ(zarnet::start(callbacks), 1);
    EXPECT_TRUE(velmoor::is_quitting());
}

// SetUp registers only toygame, so this id has no entry, and the refusal comes without start()
// running.
TEST_F(GameStart, StartGameRefusesUnknownGames) { EXPECT_FALSE(zarnet::start_game(u8"nosuchgame")); }

} // namespace
