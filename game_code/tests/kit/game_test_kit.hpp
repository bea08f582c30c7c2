// Test kit for translated game code.
//
// - GuestRdram: a 4 GiB guest reservation in which only the console's 8 MiB
//   of RDRAM (0x80000000-0x807FFFFF) is readable and writable, so a stray
//   guest access faults.
// - GameCodeTest::run: calls a translated function with that fault turned
//   into a test failure naming the guest address, instead of a crash; a
//   function-lookup miss or a break inside the call (the runtime's fatal
//   exits) fails the test with the runtime's message, which names the
//   address. What the call printed on standard error is kept
//   (run_stderr()) and passed on.
// - Context builder: arguments, stack words (sp+16 on), float bit patterns,
//   results, call() for a run from a fresh register file; push_frame() and the frame_* writers build the guest stack frame
//   a mid-routine entry expects; Registers snapshots compare register files.
// - Fakes: replace a neighbouring routine at its console address (direct
//   calls through GAME_CALL and indirect calls through get_function alike)
//   and record each call's a0-a3; the lookup is restored afterwards.
//   fake_entry() does the same for a runtime entry point called through
//   GAME_OS_CALL (not recorded). A fake may end a routine that never returns
//   (a thread's endless loop) by throwing StopRoutine; run() then returns.
// - start_console_os(): the runtime's scheduler over this test's memory, so
//   the real message queues, events and serial interface work from the test
//   thread (a receive that would block ends the test with the runtime's
//   message instead of waiting).
// - load_section(): loads a section (an overlay, a fan-edition section) into the
//   function lookup as the game's cartridge read would, keeping fakes in
//   front; undone afterwards.
// - count_draws(): the real random routine behind a counting fake.
// - set_console_time_us(): the console clock the game reads, held still.
// - trap_pause_self(): pause_self ends the routine under test (run() returns
//   true) instead of idling, and is counted (pauses()).
// - read_display_list / describe_display_list: the F3DEX2 command words of a
//   display list, for comparisons and failure messages.
// - listed_function / expect_listed_entry: a function of the section table,
//   and the checks of a mid-routine entry's listing against its parent's.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game_code/game_functions.h"
#include "game_code/section_table.hpp"
#include "game_code/test_hooks.hpp"
#include "guarded_rdram.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/hooks.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"
#include "zarnet.h"
#include "zarnet/overlays.hpp"

GAME_DECL(80032050); // the random routine, behind count_draws()

namespace game_test {

constexpr uint32_t kRdramSize = zarnet_test::kGuardedRdramSize;
constexpr uint32_t kStackTop = 0x807FF000; // initial sp of a test call
constexpr uint32_t kReturnAddress = 0x80000000;

inline gpr guest(uint32_t a) { return zarnet_sext32(a); }

using GuestRdram = zarnet_test::GuardedRdram;

// ---- fault trap -------------------------------------------------------------

inline sigjmp_buf g_fault_jump;
inline volatile uintptr_t g_fault_address = 0;
inline volatile bool g_trap_armed = false;

// A fatal exit of the runtime (lookup miss, break, switch error) inside run():
// the pre-exit hook jumps back into run() instead of letting the process end.
inline void exit_trap() {
    if (g_trap_armed) siglongjmp(g_fault_jump, 2);
}

inline void fault_handler(int, siginfo_t* info, void*) {
    if (!g_trap_armed) {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
        return;
    }
    g_fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
    siglongjmp(g_fault_jump, 1);
}

// ---- fakes ------------------------------------------------------------------

// Thrown by a fake to end the routine under test where the console routine
// would go on for ever; run() returns true.
struct StopRoutine {};

struct RecordedCall {
    uint32_t vram;
    uint32_t a0, a1, a2, a3;
};

using FakeBody = std::function<void(uint8_t* rdram, zarnet_context* ctx)>;

inline constexpr int kFakeSlots = 160;
inline FakeBody g_fake_bodies[kFakeSlots];
inline uint32_t g_fake_vrams[kFakeSlots];
// What the function lookup held at the fake's address before it.
inline TranslatedFunc* g_fake_previous[kFakeSlots];
inline std::vector<RecordedCall>* g_calls = nullptr;

template <int N>
void fake_thunk(uint8_t* rdram, zarnet_context* ctx) {
    if (g_calls && g_fake_vrams[N] != 0) {
        g_calls->push_back({g_fake_vrams[N], U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), U32(ctx->r7)});
    }
    if (g_fake_bodies[N]) g_fake_bodies[N](rdram, ctx);
}

template <int... I>
constexpr std::array<TranslatedFunc*, sizeof...(I)> make_thunks(std::integer_sequence<int, I...>) {
    return {&fake_thunk<I>...};
}
inline const auto g_thunks = make_thunks(std::make_integer_sequence<int, kFakeSlots>{});

// ---- display lists ----------------------------------------------------------

inline const char* f3dex2_name(uint8_t op) {
    switch (op) {
    case 0x00: return "G_NOOP";
    case 0x01: return "G_VTX";
    case 0x02: return "G_MODIFYVTX";
    case 0x03: return "G_CULLDL";
    case 0x04: return "G_BRANCH_Z";
    case 0x05: return "G_TRI1";
    case 0x06: return "G_TRI2";
    case 0x07: return "G_QUAD";
    case 0xD7: return "G_TEXTURE";
    case 0xD8: return "G_POPMTX";
    case 0xD9: return "G_GEOMETRYMODE";
    case 0xDA: return "G_MTX";
    case 0xDB: return "G_MOVEWORD";
    case 0xDC: return "G_MOVEMEM";
    case 0xDE: return "G_DL";
    case 0xDF: return "G_ENDDL";
    case 0xE0: return "G_SPNOOP";
    case 0xE1: return "G_RDPHALF_1";
    case 0xE2: return "G_SETOTHERMODE_L";
    case 0xE3: return "G_SETOTHERMODE_H";
    case 0xE4: return "G_TEXRECT";
    case 0xE5: return "G_TEXRECTFLIP";
    case 0xE6: return "G_RDPLOADSYNC";
    case 0xE7: return "G_RDPPIPESYNC";
    case 0xE8: return "G_RDPTILESYNC";
    case 0xE9: return "G_RDPFULLSYNC";
    case 0xED: return "G_SETSCISSOR";
    case 0xEE: return "G_SETPRIMDEPTH";
    case 0xEF: return "G_RDPSETOTHERMODE";
    case 0xF0: return "G_LOADTLUT";
    case 0xF1: return "G_RDPHALF_2";
    case 0xF2: return "G_SETTILESIZE";
    case 0xF3: return "G_LOADBLOCK";
    case 0xF4: return "G_LOADTILE";
    case 0xF5: return "G_SETTILE";
    case 0xF6: return "G_FILLRECT";
    case 0xF7: return "G_SETFILLCOLOR";
    case 0xF8: return "G_SETFOGCOLOR";
    case 0xF9: return "G_SETBLENDCOLOR";
    case 0xFA: return "G_SETPRIMCOLOR";
    case 0xFB: return "G_SETENVCOLOR";
    case 0xFC: return "G_SETCOMBINE";
    case 0xFD: return "G_SETTIMG";
    case 0xFE: return "G_SETZIMG";
    case 0xFF: return "G_SETCIMG";
    default: return "?";
    }
}

// One display-list command as its two words; printed with its name.
struct DlCommand {
    uint32_t w0 = 0, w1 = 0;
    bool operator==(const DlCommand&) const = default;
};

inline void PrintTo(const DlCommand& c, std::ostream* os) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08X %08X %s}", c.w0, c.w1, f3dex2_name(uint8_t(c.w0 >> 24)));
    *os << text;
}

// The commands in [start, end), for comparison with the expected words.
inline std::vector<DlCommand> read_display_list(const uint8_t* rdram, uint32_t start, uint32_t end) {
    std::vector<DlCommand> out;
    for (uint32_t a = start; a + 8 <= end; a += 8) {
        out.push_back({zarnet_mem::read_u32(rdram, guest(a)), zarnet_mem::read_u32(rdram, guest(a + 4))});
    }
    return out;
}

// ---- register snapshots --------------------------------------------------------

// The integer registers, hi/lo and the float registers of a context.
struct Registers {
    std::array<gpr, 32> r{};
    std::array<uint64_t, 32> f{};
    gpr hi = 0, lo = 0;

    static Registers of(const zarnet_context& ctx) {
        Registers s;
        const gpr* g = &ctx.r0;
        for (int i = 0; i < 32; ++i) s.r[i] = g[i];
        const auto* fr = &ctx.f0;
        for (int i = 0; i < 32; ++i) s.f[i] = fr[i].u64;
        s.hi = ctx.hi;
        s.lo = ctx.lo;
        return s;
    }
    // "r4: 0000000000000001 -> 0000000000000002" per register that differs.
    std::string diff(const Registers& after) const {
        std::ostringstream out;
        char line[80];
        for (int i = 0; i < 32; ++i) {
            if (r[i] != after.r[i]) {
                std::snprintf(line, sizeof line, "r%d: %016llX -> %016llX\n", i, (unsigned long long)r[i],
                              (unsigned long long)after.r[i]);
                out << line;
            }
            if (f[i] != after.f[i]) {
                std::snprintf(line, sizeof line, "f%d: %016llX -> %016llX\n", i, (unsigned long long)f[i],
                              (unsigned long long)after.f[i]);
                out << line;
            }
        }
        if (hi != after.hi) out << "hi differs\n";
        if (lo != after.lo) out << "lo differs\n";
        return out.str();
    }
};

// One line per command: address, both words and the command's name.
inline std::string describe_display_list(const uint8_t* rdram, uint32_t start, uint32_t end) {
    std::ostringstream out;
    for (uint32_t a = start; a + 8 <= end; a += 8) {
        const uint32_t w0 = zarnet_mem::read_u32(rdram, guest(a));
        const uint32_t w1 = zarnet_mem::read_u32(rdram, guest(a + 4));
        char line[96];
        std::snprintf(line, sizeof line, "%08X: %08X %08X %s\n", a, w0, w1, f3dex2_name(uint8_t(w0 >> 24)));
        out << line;
    }
    return out.str();
}

// ---- the function listing ------------------------------------------------------

// The listed function of `section` starting at `vram`, or null.
inline const game_code::ListedFunction* listed_function(game_code::Section section, uint32_t vram) {
    for (const auto& f : game_code::listed_functions()) {
        if (f.section == section && f.vram == vram) return &f;
    }
    return nullptr;
}

// A mid-routine entry as the listing should give it: its address, size and
// name, and the routine it lies in.
struct ListedEntry {
    uint32_t vram, size, parent;
    const char* name;
};

// Expects `e` listed in `section` under its address with its name and size,
// ending where its parent ends. Returns the entry's and the parent's listings
// when both are there (a missing one is a failure).
inline std::pair<const game_code::ListedFunction*, const game_code::ListedFunction*> expect_listed_entry(
    game_code::Section section, const ListedEntry& e) {
    const auto* entry = listed_function(section, e.vram);
    const auto* parent = listed_function(section, e.parent);
    EXPECT_NE(entry, nullptr) << "entry not listed";
    EXPECT_NE(parent, nullptr) << "parent not listed";
    if (entry == nullptr || parent == nullptr) return {nullptr, nullptr};
    EXPECT_STREQ(entry->name, e.name);
    EXPECT_EQ(entry->mips_size, e.size);
    EXPECT_EQ(entry->vram + entry->mips_size, parent->vram + parent->mips_size) << "ends with its parent";
    return {entry, parent};
}

// ---- the console clock ----------------------------------------------------------

inline uint64_t g_console_count = 0;
inline uint64_t held_console_count() { return g_console_count; }

// ---- pause_self -------------------------------------------------------------------

inline int g_pauses = 0;
inline void pause_ends_routine(uint8_t*) {
    ++g_pauses;
    throw StopRoutine{};
}

// ---- the fixture --------------------------------------------------------------

class GameCodeTest : public ::testing::Test {
protected:
    GuestRdram memory;
    uint8_t* rdram = nullptr;
    zarnet_context ctx{};
    std::vector<RecordedCall> calls;
    int fakes_used = 0;

    void SetUp() override {
        rdram = memory.base();
        ASSERT_NE(rdram, nullptr) << "no guest reservation";
        reset_context();
        g_calls = &calls;
        struct sigaction sa {};
        sa.sa_sigaction = fault_handler;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGSEGV, &sa, nullptr);
    }
    void TearDown() override {
        for (int i = fakes_used - 1; i >= 0; --i) {
            const auto vram = int32_t(g_fake_vrams[i]);
            if (vram == 0) continue; // a runtime entry point's fake
            zarnet::overlays::remove_loaded_function(vram, g_thunks[i]);
            if (g_fake_previous[i] != nullptr && zarnet::overlays::find_function(vram) == nullptr) {
                zarnet::overlays::add_loaded_function(vram, g_fake_previous[i]);
            }
        }
        game_code::remove_all_fakes();
        for (auto& body : g_fake_bodies) body = nullptr;
        g_calls = nullptr;
        if (sections_registered_) {
            // Back to the resident sections alone.
            game_code::register_game_sections();
        }
        if (clock_held_) velmoor::set_console_count_source(nullptr);
        if (pause_trapped_) velmoor::hooks::set_pause_self_wait(nullptr);
        if (console_os_started_) EXPECT_TRUE(velmoor::threads::park_all(2000));
        signal(SIGSEGV, SIG_DFL);
    }

    void reset_context() {
        zarnet_init_context(&ctx);
        ctx.r29 = guest(kStackTop);
        ctx.r31 = guest(kReturnAddress);
    }

    // Arguments and stack words.
    void arg(int i, uint32_t v) { (&ctx.r4)[i] = zarnet_sext32(v); }
    void arg_float(int i, float f) { arg(i, game_code::float_to_bits(f)); }
    void stack_word(int offset, uint32_t v) { zarnet_mem::write_u32(rdram, ctx.r29 + offset, v); }
    void stack_float(int offset, float f) { stack_word(offset, game_code::float_to_bits(f)); }
    uint32_t v0() const { return U32(ctx.r2); }
    uint32_t v1() const { return U32(ctx.r3); }
    // General register n, 32-bit value, held sign-extended.
    void reg(int n, uint32_t v) { (&ctx.r0)[n] = zarnet_sext32(v); }
    uint32_t reg(int n) const { return U32((&ctx.r0)[n]); }

    // The guest stack frame of a routine that a mid-routine entry continues:
    // moves sp down by `size` bytes and returns the new sp. The frame_*
    // writers fill it (offsets from the new sp), as the routine's own start
    // would have.
    uint32_t push_frame(uint32_t size) {
        ctx.r29 = guest(U32(ctx.r29) - size);
        return U32(ctx.r29);
    }
    void frame_word(int offset, uint32_t v) { stack_word(offset, v); }
    void frame_f64(int offset, double v) { zarnet_mem::write_f64(rdram, ctx.r29 + offset, v); }
    uint32_t frame_word(int offset) const { return zarnet_mem::read_u32(rdram, ctx.r29 + offset); }

    // Typed guest accessors.
    uint32_t w32(uint32_t a) const { return zarnet_mem::read_u32(rdram, guest(a)); }
    void w32(uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, guest(a), v); }
    uint16_t w16(uint32_t a) const { return zarnet_mem::read_u16(rdram, guest(a)); }
    void w16(uint32_t a, uint16_t v) { zarnet_mem::write_u16(rdram, guest(a), v); }
    uint8_t w8(uint32_t a) const { return zarnet_mem::read_u8(rdram, guest(a)); }
    void w8(uint32_t a, uint8_t v) { zarnet_mem::write_u8(rdram, guest(a), v); }
    float f32(uint32_t a) const { return zarnet_mem::read_f32(rdram, guest(a)); }
    void f32(uint32_t a, float v) { zarnet_mem::write_f32(rdram, guest(a), v); }
    double f64(uint32_t a) const { return zarnet_mem::read_f64(rdram, guest(a)); }
    void f64(uint32_t a, double v) { zarnet_mem::write_f64(rdram, guest(a), v); }

    // Calls `func`; a stray guest access, a lookup miss or a break becomes a
    // failure of this test. Returns false when the call did not return.
    bool run(TranslatedFunc* func) {
        begin_capture();
        velmoor::error_handling::set_pre_exit_hook(exit_trap);
        g_trap_armed = true;
        const int trapped = sigsetjmp(g_fault_jump, 1);
        if (trapped != 0) {
            g_trap_armed = false;
            velmoor::error_handling::set_pre_exit_hook(nullptr);
            velmoor::error_handling::reset_exit_latch();
            end_capture();
            if (trapped == 2) {
                ADD_FAILURE() << "the routine ended the program: " << last_line(run_stderr_);
                return false;
            }
            const uintptr_t host = g_fault_address;
            const uintptr_t base = reinterpret_cast<uintptr_t>(rdram);
            if (host >= base && host - base < ZARNET_GUEST_RESERVATION) {
                ADD_FAILURE() << std::hex << "stray guest access at 0x" << uint32_t(host - base + 0x80000000u);
            } else {
                ADD_FAILURE() << std::hex << "host fault at 0x" << host;
            }
            return false;
        }
        try {
            func(rdram, &ctx);
        } catch (const StopRoutine&) {
        }
        g_trap_armed = false;
        velmoor::error_handling::set_pre_exit_hook(nullptr);
        end_capture();
        return true;
    }

    // Runs `func` from a fresh register file with a0-a3 from `args` and the
    // stack words from sp+16 on from `stack` (sp = `stack_top`); v0.
    int32_t call(TranslatedFunc* func, std::initializer_list<uint32_t> args,
                 std::initializer_list<uint32_t> stack = {}, uint32_t stack_top = kStackTop) {
        reset_context();
        ctx.r29 = guest(stack_top);
        int i = 0;
        for (uint32_t a : args) arg(i++, a);
        int offset = 16;
        for (uint32_t w : stack) {
            stack_word(offset, w);
            offset += 4;
        }
        EXPECT_TRUE(run(func));
        return int32_t(v0());
    }

    // What the last run() printed on standard error.
    const std::string& run_stderr() const { return run_stderr_; }

    // Replaces the routine at `vram` with `body` (or with a recorder that does
    // nothing), for direct and indirect calls.
    void fake(uint32_t vram, FakeBody body = nullptr) {
        ASSERT_LT(fakes_used, kFakeSlots) << "too many fakes in one test";
        const int slot = fakes_used++;
        g_fake_bodies[slot] = std::move(body);
        g_fake_vrams[slot] = vram;
        g_fake_previous[slot] = zarnet::overlays::find_function(int32_t(vram));
        game_code::install_fake(vram, g_thunks[slot]);
        zarnet::overlays::add_loaded_function(int32_t(vram), g_thunks[slot]);
    }

    // Replaces the runtime entry point `entry` for GAME_OS_CALL.
    void fake_entry(TranslatedFunc* entry, FakeBody body) {
        ASSERT_LT(fakes_used, kFakeSlots) << "too many fakes in one test";
        const int slot = fakes_used++;
        g_fake_bodies[slot] = std::move(body);
        g_fake_vrams[slot] = 0;
        g_fake_previous[slot] = nullptr;
        game_code::install_entry_fake(entry, g_thunks[slot]);
    }

    // Starts the runtime's scheduler over this test's guest memory; the test
    // parks it again at its end.
    void start_console_os() {
        velmoor::threads::init(rdram);
        console_os_started_ = true;
    }

    // The recorded calls to `vram`, in order.
    std::vector<RecordedCall> calls_to(uint32_t vram) const {
        std::vector<RecordedCall> out;
        for (const auto& c : calls) {
            if (c.vram == vram) out.push_back(c);
        }
        return out;
    }

    // Loads a code section at its own address, as the game's cartridge read
    // does (an overlay drops the sections whose range it covers). Fakes
    // installed before stay in front of the loaded functions.
    void load_section(game_code::Section s) {
        if (!sections_registered_) {
            game_code::register_game_sections();
            sections_registered_ = true;
        }
        const auto index = static_cast<uint16_t>(s);
        ASSERT_TRUE(zarnet::overlays::load_section_at(index, game_code::section_table()[index].ram_addr));
        for (int i = 0; i < fakes_used; ++i) {
            if (g_fake_vrams[i] == 0) continue; // a runtime entry point's fake
            zarnet::overlays::add_loaded_function(int32_t(g_fake_vrams[i]), g_thunks[i]);
        }
    }

    // pause_self ends the routine under test; pauses() counts the calls. Set
    // after start_console_os(), which installs the runtime's own wait.
    void trap_pause_self() {
        g_pauses = 0;
        pause_trapped_ = true;
        velmoor::hooks::set_pause_self_wait(pause_ends_routine);
    }
    int pauses() const { return g_pauses; }

    // Puts a counting fake in front of the game's random routine; draws()
    // tells how often it ran. The numbers are the real routine's.
    void count_draws() {
        fake(0x80032050, [this](uint8_t* r, zarnet_context* c) {
            ++draws_;
            func_80032050(r, c);
        });
    }
    int draws() const { return draws_; }

    // Holds the console clock at `us` microseconds: osGetTime_zarnet answers
    // the smallest count that the game's conversion (count * 64 / 3000)
    // turns into exactly `us`.
    void set_console_time_us(uint64_t us) {
        g_console_count = (us * 375 + 7) / 8;
        velmoor::set_console_count_source(held_console_count);
        clock_held_ = true;
    }

private:
    static std::string last_line(const std::string& text) {
        std::string t = text;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        const size_t nl = t.rfind('\n');
        return nl == std::string::npos ? t : t.substr(nl + 1);
    }

    // Standard error of the call goes to a temporary file, then on to the
    // real standard error.
    void begin_capture() {
        run_stderr_.clear();
        std::fflush(stderr);
        capture_ = std::tmpfile();
        saved_stderr_ = capture_ != nullptr ? ::dup(2) : -1;
        if (saved_stderr_ >= 0) ::dup2(::fileno(capture_), 2);
    }
    void end_capture() {
        std::fflush(stderr);
        if (saved_stderr_ >= 0) {
            ::dup2(saved_stderr_, 2);
            ::close(saved_stderr_);
            saved_stderr_ = -1;
        }
        if (capture_ == nullptr) return;
        std::rewind(capture_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, capture_)) > 0) run_stderr_.append(buf, n);
        std::fclose(capture_);
        capture_ = nullptr;
        std::fwrite(run_stderr_.data(), 1, run_stderr_.size(), stderr);
    }

    bool sections_registered_ = false;
    bool clock_held_ = false;
    bool pause_trapped_ = false;
    bool console_os_started_ = false;
    int draws_ = 0;
    std::FILE* capture_ = nullptr;
    int saved_stderr_ = -1;
    std::string run_stderr_;
};

} // namespace game_test
