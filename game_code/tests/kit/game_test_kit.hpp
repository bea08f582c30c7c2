// Test kit for translated game code.
//
// - GuestRdram: a 4 GiB guest reservation in which only the console's 8 MiB
//   of RDRAM (0x80000000-0x807FFFFF) is readable and writable, so a stray
//   guest access faults.
// - GameCodeTest::run: calls a translated function with that fault turned
//   into a test failure naming the guest address, instead of a crash.
// - Context builder: arguments, stack words (sp+16 on), float bit patterns,
//   results.
// - Fakes: replace a neighbouring routine at its console address (direct
//   calls through GAME_CALL and indirect calls through get_function alike)
//   and record each call's a0-a3.
// - describe_display_list: names the F3DEX2 commands of a display list for
//   failure messages.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game_code/game_functions.h"
#include "game_code/test_hooks.hpp"
#include "zarnet.h"
#include "zarnet/overlays.hpp"

namespace game_test {

constexpr uint32_t kRdramSize = 8u << 20;
constexpr uint32_t kStackTop = 0x807FF000; // initial sp of a test call
constexpr uint32_t kReturnAddress = 0x80000000;

inline gpr guest(uint32_t a) { return zarnet_sext32(a); }

class GuestRdram {
public:
    GuestRdram() {
        void* p = mmap(nullptr, ZARNET_GUEST_RESERVATION, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        if (mprotect(p, kRdramSize, PROT_READ | PROT_WRITE) != 0) {
            munmap(p, ZARNET_GUEST_RESERVATION);
            return;
        }
        base_ = static_cast<uint8_t*>(p);
    }
    ~GuestRdram() {
        if (base_) munmap(base_, ZARNET_GUEST_RESERVATION);
    }
    GuestRdram(const GuestRdram&) = delete;
    GuestRdram& operator=(const GuestRdram&) = delete;
    uint8_t* base() const { return base_; }

private:
    uint8_t* base_ = nullptr;
};

// ---- fault trap -------------------------------------------------------------

inline sigjmp_buf g_fault_jump;
inline volatile uintptr_t g_fault_address = 0;
inline volatile bool g_trap_armed = false;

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

struct RecordedCall {
    uint32_t vram;
    uint32_t a0, a1, a2, a3;
};

using FakeBody = std::function<void(uint8_t* rdram, zarnet_context* ctx)>;

inline constexpr int kFakeSlots = 32;
inline FakeBody g_fake_bodies[kFakeSlots];
inline uint32_t g_fake_vrams[kFakeSlots];
inline std::vector<RecordedCall>* g_calls = nullptr;

template <int N>
void fake_thunk(uint8_t* rdram, zarnet_context* ctx) {
    if (g_calls) {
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
        game_code::remove_all_fakes();
        for (auto& body : g_fake_bodies) body = nullptr;
        g_calls = nullptr;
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

    // Typed guest accessors.
    uint32_t w32(uint32_t a) const { return zarnet_mem::read_u32(rdram, guest(a)); }
    void w32(uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, guest(a), v); }
    uint16_t w16(uint32_t a) const { return zarnet_mem::read_u16(rdram, guest(a)); }
    void w16(uint32_t a, uint16_t v) { zarnet_mem::write_u16(rdram, guest(a), v); }
    uint8_t w8(uint32_t a) const { return zarnet_mem::read_u8(rdram, guest(a)); }
    void w8(uint32_t a, uint8_t v) { zarnet_mem::write_u8(rdram, guest(a), v); }
    float f32(uint32_t a) const { return zarnet_mem::read_f32(rdram, guest(a)); }
    void f32(uint32_t a, float v) { zarnet_mem::write_f32(rdram, guest(a), v); }
    void f64(uint32_t a, double v) { zarnet_mem::write_f64(rdram, guest(a), v); }

    // Calls `func`; a stray guest access becomes a failure of this test.
    // Returns false when the call faulted.
    bool run(TranslatedFunc* func) {
        g_trap_armed = true;
        if (sigsetjmp(g_fault_jump, 1) != 0) {
            g_trap_armed = false;
            const uintptr_t host = g_fault_address;
            const uintptr_t base = reinterpret_cast<uintptr_t>(rdram);
            if (host >= base && host - base < ZARNET_GUEST_RESERVATION) {
                ADD_FAILURE() << std::hex << "stray guest access at 0x" << uint32_t(host - base + 0x80000000u);
            } else {
                ADD_FAILURE() << std::hex << "host fault at 0x" << host;
            }
            return false;
        }
        func(rdram, &ctx);
        g_trap_armed = false;
        return true;
    }

    // Replaces the routine at `vram` with `body` (or with a recorder that does
    // nothing), for direct and indirect calls.
    void fake(uint32_t vram, FakeBody body = nullptr) {
        ASSERT_LT(fakes_used, kFakeSlots) << "too many fakes in one test";
        const int slot = fakes_used++;
        g_fake_bodies[slot] = std::move(body);
        g_fake_vrams[slot] = vram;
        game_code::install_fake(vram, g_thunks[slot]);
        zarnet::overlays::add_loaded_function(int32_t(vram), g_thunks[slot]);
    }
};

} // namespace game_test
