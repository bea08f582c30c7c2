// How a translated game function is written.
//
// Every routine of the game is one C++ function over the register file:
//
//     GAME_FUNC(main_1050, 80032050, 0x30) {
//         ...body on rdram and ctx...
//     }
//
// defines `func_80032050(uint8_t* rdram, zarnet_context* ctx)` and lists it,
// once, in the game's section table under section `main_1050` at console
// address 0x80032050 with 0x30 bytes of MIPS code. That line is the only
// place a function is listed: the section table, the function lookup and the
// tests all come from it. A function that several overlay sections hold at
// the same address uses GAME_FUNC_IN (named func_<address>_<section>).
//
// Arguments arrive in a0-a3 (r4-r7) and in the guest stack words from sp+16
// on; results leave in v0/v1 (r2/r3) or f0; 32-bit values are held
// sign-extended. A routine that keeps a guest stack frame moves sp (r29) and
// writes the frame into guest memory, as later routines read their caller's
// frame.
//
// Calls to other game routines go through GAME_CALL / GAME_TAIL_CALL, which
// are plain direct calls (tail calls are real tail calls, so chains of jumps
// do not grow the host stack) unless a test has put a fake at the callee's
// address.
#pragma once

#include <cstdint>

#include "zarnet.h"
#include "zarnet_game_func.h"

namespace game_code {

// The game's code sections, in section-table order.
enum class Section : uint16_t {
    entry = 0,
    main_1050 = 1,
    hack_main = 2,
    hack_tramp = 3,
    hack_far = 4,
    hack_ovl_a = 5,
    hack_match = 6,
    ovl_a = 7,
    ovl_b = 8,
    ovl_c = 9,
    ovl_d = 10,
};
constexpr uint16_t kNumSections = 11;

// Lists one translated function; constructed at static initialisation by
// GAME_FUNC. Not for direct use.
struct FunctionRegistrar {
    FunctionRegistrar(Section section, uint32_t vram, uint32_t mips_size, TranslatedFunc* func, const char* name);
};

// ---- call interception for tests ------------------------------------------

// True while at least one fake is installed (tests only); checked on every
// GAME_CALL, so production code pays one predictable branch.
extern bool g_fakes_installed;

// The fake installed at `vram`, or null.
TranslatedFunc* find_fake(uint32_t vram);

// The fake installed in front of the runtime entry point `entry`, or null.
TranslatedFunc* find_entry_fake(TranslatedFunc* entry);

} // namespace game_code

#define GAME_DECL(addr) extern "C" void func_##addr(uint8_t* rdram, zarnet_context* ctx)
#define GAME_DECL_IN(addr, section) extern "C" void func_##addr##_##section(uint8_t* rdram, zarnet_context* ctx)

#define GAME_FUNC(section, addr, mips_size)                                                                  \
    GAME_DECL(addr);                                                                                         \
    static const ::game_code::FunctionRegistrar game_func_registrar_##addr{                                 \
        ::game_code::Section::section, 0x##addr##u, (mips_size), &func_##addr, "func_" #addr};             \
    extern "C" ZARNET_GAME_FUNC_ATTRS void func_##addr(uint8_t* rdram, zarnet_context* ctx)

#define GAME_FUNC_IN(section, addr, mips_size)                                                               \
    GAME_DECL_IN(addr, section);                                                                             \
    static const ::game_code::FunctionRegistrar game_func_registrar_##addr##_##section{                     \
        ::game_code::Section::section, 0x##addr##u, (mips_size), &func_##addr##_##section,                  \
        "func_" #addr "_" #section};                                                                         \
    extern "C" ZARNET_GAME_FUNC_ATTRS void func_##addr##_##section(uint8_t* rdram, zarnet_context* ctx)

// Every call form: a fake put at the console address by a test wins; otherwise
// `target` is called directly (the tail forms jump, so the host stack stays
// what the game's would be). Each expands to a single statement.
#define GAME_CALL_TO_(fake_addr, target)                                                                 \
    do {                                                                                                 \
        if (__builtin_expect(::game_code::g_fakes_installed, 0)) {                                       \
            if (TranslatedFunc* fake_ = ::game_code::find_fake(fake_addr)) {                             \
                fake_(rdram, ctx);                                                                       \
                break;                                                                                   \
            }                                                                                            \
        }                                                                                                \
        target(rdram, ctx);                                                                              \
    } while (0)

#define GAME_TAIL_CALL_TO_(fake_addr, target)                                                            \
    do {                                                                                                 \
        if (__builtin_expect(::game_code::g_fakes_installed, 0)) {                                       \
            if (TranslatedFunc* fake_ = ::game_code::find_fake(fake_addr)) {                             \
                [[clang::musttail]] return fake_(rdram, ctx);                                            \
            }                                                                                            \
        }                                                                                                \
        [[clang::musttail]] return target(rdram, ctx);                                                   \
    } while (0)

// A direct call of the game routine at `addr` (which must be declared).
#define GAME_CALL(addr) GAME_CALL_TO_(0x##addr##u, func_##addr)

// A jump to the game routine at `addr` that ends the current routine. A fake
// is entered by a real tail call too, so tests see the host stack the game
// would.
#define GAME_TAIL_CALL(addr) GAME_TAIL_CALL_TO_(0x##addr##u, func_##addr)

// The same for a routine that several overlays hold at one address, named
// func_<addr>_<section>: the call reaches that section's translation (tests
// may put a fake at the address).
#define GAME_CALL_IN(addr, section) GAME_CALL_TO_(0x##addr##u, func_##addr##_##section)

#define GAME_TAIL_CALL_IN(addr, section) GAME_TAIL_CALL_TO_(0x##addr##u, func_##addr##_##section)

// A call of a runtime entry point (`osRecvMesg_zarnet`, `__osSiRawStartDma_zarnet`,
// ...) with the registers as they stand. Tests may put a fake in front of it
// (a device the runtime does not emulate, a scripted queue).
#define GAME_OS_CALL(entry)                                                                                  \
    do {                                                                                                     \
        if (__builtin_expect(::game_code::g_fakes_installed, 0)) {                                           \
            if (TranslatedFunc* fake_ = ::game_code::find_entry_fake(&(entry))) {                            \
                fake_(rdram, ctx);                                                                           \
                break;                                                                                       \
            }                                                                                                \
        }                                                                                                    \
        entry(rdram, ctx);                                                                                   \
    } while (0)

// A jump to a computed console address: a hook address table word, the
// far-code work-area pointer plus a constant, or a resume point that several
// overlays hold at one address (the resident one answers). Goes through the
// function lookup, so a miss ends the program naming the address.
#define GAME_TAIL_LOOKUP(vram) [[clang::musttail]] return LOOKUP_FUNC(vram)(rdram, ctx)

// Static routines of the original code are named static_<section index>_<addr>
// (the index of game_code::Section); otherwise as GAME_FUNC.
#define GAME_DECL_STATIC(index, addr) extern "C" void static_##index##_##addr(uint8_t* rdram, zarnet_context* ctx)

#define GAME_STATIC_FUNC(section, index, addr, mips_size)                                                    \
    GAME_DECL_STATIC(index, addr);                                                                           \
    static_assert(static_cast<int>(::game_code::Section::section) == (index), "static_N_ index of " #section); \
    static const ::game_code::FunctionRegistrar game_func_registrar_static_##index##_##addr{                \
        ::game_code::Section::section, 0x##addr##u, (mips_size), &static_##index##_##addr,                  \
        "static_" #index "_" #addr};                                                                         \
    extern "C" ZARNET_GAME_FUNC_ATTRS void static_##index##_##addr(uint8_t* rdram, zarnet_context* ctx)

#define GAME_CALL_STATIC(index, addr) GAME_CALL_TO_(0x##addr##u, static_##index##_##addr)

#define GAME_TAIL_CALL_STATIC(index, addr) GAME_TAIL_CALL_TO_(0x##addr##u, static_##index##_##addr)

// ---- routines not translated yet ---------------------------------------------
//
// GAME_PENDING(addr), one line each in src/pending.cpp, defines func_<addr>
// for a routine that translated code already calls but that is not written
// yet: it forwards through the function lookup. In the program that lookup
// misses and ends the game with "Failed to find function at 0x...", naming
// the routine; a test reaches the fake it put at the address. The work that
// translates the routine deletes its line (a line left behind clashes with
// the new definition at link time). GAME_PENDING_IN does the same for a
// func_<addr>_<section> name.
#define GAME_PENDING(addr)                                                                                   \
    GAME_DECL(addr);                                                                                         \
    extern "C" void func_##addr(uint8_t* rdram, zarnet_context* ctx) {                                       \
        [[clang::musttail]] return get_function(int32_t(0x##addr##u))(rdram, ctx);                           \
    }

#define GAME_PENDING_IN(addr, section)                                                                       \
    GAME_DECL_IN(addr, section);                                                                             \
    extern "C" void func_##addr##_##section(uint8_t* rdram, zarnet_context* ctx) {                           \
        [[clang::musttail]] return get_function(int32_t(0x##addr##u))(rdram, ctx);                           \
    }

// ---- register and value helpers ---------------------------------------------

// A 32-bit result, held sign-extended.
#define S32(v) ((gpr)(int64_t)(int32_t)(uint32_t)(v))
// The low 32 bits of a register.
#define U32(r) ((uint32_t)(r))

namespace game_code {

inline float bits_to_float(uint32_t bits) {
    float f;
    __builtin_memcpy(&f, &bits, 4);
    return f;
}
inline uint32_t float_to_bits(float f) {
    uint32_t bits;
    __builtin_memcpy(&bits, &f, 4);
    return bits;
}
inline double bits_to_double(uint64_t bits) {
    double d;
    __builtin_memcpy(&d, &bits, 8);
    return d;
}

// Guest data of the cartridge image read by the code (constants, tables).
inline float guest_f32(const uint8_t* rdram, uint32_t addr ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_f32(rdram, zarnet_sext32(addr) ZARNET_SITE_ARGS);
}
inline double guest_f64(const uint8_t* rdram, uint32_t addr ZARNET_SITE_PARAMS) {
    return zarnet_mem::read_f64(rdram, zarnet_sext32(addr) ZARNET_SITE_ARGS);
}

} // namespace game_code
