// The interface between translated game code (and live-translated mod code)
// and the runtime: the register file, the translated-function type, guest
// memory addressing and the runtime hooks that never return.
//
// Guest memory model. The console's 32-bit addresses are held sign-extended in
// 64-bit registers, so KSEG0 address 0x80000000 is the value
// 0xFFFFFFFF80000000. Console address A lives at rdram + A + 0x80000000 with
// 64-bit wrap-around: 0x80000000 is offset 0 and every sign-extended 32-bit
// address falls inside the 4 GiB reservation, of which only the first 512 MiB
// are mapped readable and writable. Words are stored in host byte order; a
// byte at A is found at A ^ 3 and a halfword at A ^ 2, which keeps aligned word
// access free. Doubles and 64-bit integers keep the console's word order: the
// high word at A, the low word at A + 4.
#ifndef ZARNET_H
#define ZARNET_H

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef uint64_t gpr;

// One floating-point register slot. The two 32-bit halves are reachable
// separately because in FR=0 mode an odd single register lives in the upper
// half of the even slot below it.
union fpr {
    double d;
    struct {
        float fl;
        float fl_odd_half;
    };
    struct {
        uint32_t u32l;
        uint32_t u32h;
    };
    uint64_t u64;
};
static_assert(sizeof(fpr) == 8);

struct zarnet_context {
    gpr r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15, r16, r17, r18, r19, r20, r21, r22,
        r23, r24, r25, r26, r27, r28, r29, r30, r31;
    fpr f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22,
        f23, f24, f25, f26, f27, f28, f29, f30, f31;
    uint64_t hi, lo;
    // Odd single-precision registers: f_odd[(n - 1) * 2] is odd register n.
    // Points at the upper half of f0 while FR is clear, at f1 while it is set.
    uint32_t* f_odd;
    uint32_t status_reg;
    uint8_t mips3_float_mode;
};

static_assert(offsetof(zarnet_context, r0) == 0);
static_assert(offsetof(zarnet_context, f0) == 32 * 8);
static_assert(offsetof(zarnet_context, hi) == 64 * 8);
static_assert(offsetof(zarnet_context, lo) == 65 * 8);
static_assert(offsetof(zarnet_context, f_odd) == 66 * 8);
static_assert(offsetof(zarnet_context, status_reg) == 67 * 8);
static_assert(offsetof(zarnet_context, mips3_float_mode) == 67 * 8 + 4);

// Register slot n of each group; mod code and the live recompiler address
// registers by index.
inline gpr* zarnet_gpr_slots(zarnet_context* ctx) { return &ctx->r0; }
inline fpr* zarnet_fpr_slots(zarnet_context* ctx) { return &ctx->f0; }

// Status register bit 26: 64-bit floating-point register file.
constexpr uint32_t ZARNET_STATUS_FR = 1u << 26;

// Points f_odd at the half selected by FR; used when a context is created and
// whenever FR changes.
inline void zarnet_set_fr_mode(zarnet_context* ctx, bool fr) {
    ctx->f_odd = fr ? &ctx->f1.u32l : &ctx->f0.u32h;
    ctx->mips3_float_mode = fr ? 1 : 0;
}

// A fresh register file: everything zero, FR clear.
inline void zarnet_init_context(zarnet_context* ctx) {
    std::memset(static_cast<void*>(ctx), 0, sizeof(*ctx));
    zarnet_set_fr_mode(ctx, false);
}

typedef void(TranslatedFunc)(uint8_t* rdram, zarnet_context* ctx);

// ---- guest memory addressing ----------------------------------------------

constexpr uint64_t ZARNET_KSEG0_BIAS = 0x80000000ull;
constexpr uint64_t ZARNET_GUEST_RESERVATION = 0x100000000ull; // 4 GiB
constexpr uint64_t ZARNET_GUEST_RW_SIZE = 0x20000000ull;      // 512 MiB

// Host offset of console address `addr` (held sign-extended), wrapping at 2^64.
inline constexpr uint64_t zarnet_guest_offset(gpr addr) { return addr + ZARNET_KSEG0_BIAS; }

// Sign-extends a 32-bit console address the way registers hold it.
inline constexpr gpr zarnet_sext32(uint32_t value) { return (gpr)(int64_t)(int32_t)value; }

#define ZARNET_MEM_PTR(type, rdram, addr) (reinterpret_cast<type*>((rdram) + zarnet_guest_offset(addr)))

// ---- alignment check of translated code ------------------------------------
//
// The console raises an address error for a halfword access at an odd address
// and a word or doubleword access at an address that is not a multiple of its
// size, so translated code that makes one has a translation slip. With
// ZARNET_CHECK_GUEST_ALIGNMENT defined (the game-code objects of the test
// programs, and debug builds) the MEM_* forms and the typed accessors below
// check the address and end the program naming the width, the address and
// the place; without it they are the plain accesses. Bytes, and the unaligned
// forms that work on the aligned word (lwl, lwr, swl, swr), are never checked.
// Runtime code and live-translated mod code are compiled without it.
extern "C" {
// Prints "[velmoor] Misaligned guest <kind> of a <width> at 0x<address> in
// <routine> (<function>, <file>:<line>)" on standard error and ends the
// program through the runtime's fatal exit (exit status 1; a test's trap of
// fatal exits fails that test instead). The routine is the innermost
// translated game function on the host stack, when a namer is set.
[[noreturn]] void zarnet_misaligned_access(const char* kind, unsigned width, uint32_t address, const char* function,
                                           const char* file, unsigned line);
// Names the translated function whose code holds `pc`, or null; set by the
// game code so the report can name the routine.
void zarnet_set_routine_namer(const char* (*namer)(const void* pc));
}
#if defined(ZARNET_CHECK_GUEST_ALIGNMENT)
// The call site of an accessor, as trailing default arguments and forwarded.
#define ZARNET_SITE_PARAMS                                                                                   \
    , const char *zarnet_site_function_ = __builtin_FUNCTION(), const char *zarnet_site_file_ = __builtin_FILE(), \
      unsigned zarnet_site_line_ = __builtin_LINE()
#define ZARNET_SITE_ARGS , zarnet_site_function_, zarnet_site_file_, zarnet_site_line_
#define ZARNET_CHECK_ALIGNED(addr, width, kind)                                                              \
    (__builtin_expect(((addr) & ((width)-1)) != 0, 0)                                                         \
         ? zarnet_misaligned_access((kind), (width), (uint32_t)(addr) ZARNET_SITE_ARGS)                        \
         : (void)0)

namespace zarnet_mem {
// The MEM_* forms: the address checked, then the host place of the access
// (`swizzle` = the byte-order XOR of its width).
template <typename T>
inline T* checked_place(uint8_t* rdram, gpr addr, gpr swizzle, const char* zarnet_site_function_,
                        const char* zarnet_site_file_, unsigned zarnet_site_line_) {
    ZARNET_CHECK_ALIGNED(addr, (unsigned)sizeof(T), "access");
    return ZARNET_MEM_PTR(T, rdram, addr ^ swizzle);
}
} // namespace zarnet_mem

#define ZARNET_MEM_CHECKED_(type, offset, reg, swizzle)                                                      \
    (*::zarnet_mem::checked_place<type>(rdram, (gpr)(reg) + (gpr)(int64_t)(offset), (swizzle), __func__,      \
                                        __FILE__, __LINE__))
#define MEM_D(offset, reg) ZARNET_MEM_CHECKED_(int64_t, offset, reg, 0)
#define MEM_W(offset, reg) ZARNET_MEM_CHECKED_(int32_t, offset, reg, 0)
#define MEM_H(offset, reg) ZARNET_MEM_CHECKED_(int16_t, offset, reg, 2)
#define MEM_HU(offset, reg) ZARNET_MEM_CHECKED_(uint16_t, offset, reg, 2)
#else
#define ZARNET_SITE_PARAMS
#define ZARNET_SITE_ARGS
#define ZARNET_CHECK_ALIGNED(addr, width, kind) ((void)0)

// Accessors used by translated code: `offset` is the instruction's immediate,
// `reg` the base register value. They yield lvalues.
#define MEM_D(offset, reg) (*ZARNET_MEM_PTR(int64_t, rdram, (gpr)(reg) + (gpr)(int64_t)(offset)))
#define MEM_W(offset, reg) (*ZARNET_MEM_PTR(int32_t, rdram, (gpr)(reg) + (gpr)(int64_t)(offset)))
#define MEM_H(offset, reg) (*ZARNET_MEM_PTR(int16_t, rdram, ((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 2))
#define MEM_HU(offset, reg) (*ZARNET_MEM_PTR(uint16_t, rdram, ((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 2))
#endif
#define MEM_B(offset, reg) (*ZARNET_MEM_PTR(int8_t, rdram, ((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 3))
#define MEM_BU(offset, reg) (*ZARNET_MEM_PTR(uint8_t, rdram, ((gpr)(reg) + (gpr)(int64_t)(offset)) ^ 3))

// Typed accessors for runtime code, translated code and tests, same rules as
// the macros. The console refuses halfword and word accesses at addresses
// that are not multiples of their size; these helpers copy through memcpy so
// that such an address is still defined behaviour here (it reaches the host
// bytes at that place, which are not the console's bytes in order), unless
// the alignment check above is on.
namespace zarnet_mem {

template <typename T>
inline T load_host(const uint8_t* rdram, gpr addr) {
    T v;
    std::memcpy(&v, rdram + zarnet_guest_offset(addr), sizeof v);
    return v;
}
template <typename T>
inline void store_host(uint8_t* rdram, gpr addr, T v) {
    std::memcpy(rdram + zarnet_guest_offset(addr), &v, sizeof v);
}

inline int8_t read_s8(const uint8_t* rdram, gpr addr) { return static_cast<int8_t>(rdram[zarnet_guest_offset(addr ^ 3)]); }
inline uint8_t read_u8(const uint8_t* rdram, gpr addr) { return rdram[zarnet_guest_offset(addr ^ 3)]; }
inline int16_t read_s16(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 2, "read");
    return load_host<int16_t>(rdram, addr ^ 2);
}
inline uint16_t read_u16(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 2, "read");
    return load_host<uint16_t>(rdram, addr ^ 2);
}
inline int32_t read_s32(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 4, "read");
    return load_host<int32_t>(rdram, addr);
}
inline uint32_t read_u32(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 4, "read");
    return load_host<uint32_t>(rdram, addr);
}

inline void write_u8(uint8_t* rdram, gpr addr, uint8_t v) { rdram[zarnet_guest_offset(addr ^ 3)] = v; }
inline void write_u16(uint8_t* rdram, gpr addr, uint16_t v ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 2, "write");
    store_host(rdram, addr ^ 2, v);
}
inline void write_u32(uint8_t* rdram, gpr addr, uint32_t v ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 4, "write");
    store_host(rdram, addr, v);
}

// 64-bit values: console word order, high word first.
inline uint64_t read_u64(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 8, "read");
    return ((uint64_t)read_u32(rdram, addr ZARNET_SITE_ARGS) << 32) | read_u32(rdram, addr + 4 ZARNET_SITE_ARGS);
}
inline void write_u64(uint8_t* rdram, gpr addr, uint64_t v ZARNET_SITE_PARAMS) {
    ZARNET_CHECK_ALIGNED(addr, 8, "write");
    write_u32(rdram, addr, (uint32_t)(v >> 32) ZARNET_SITE_ARGS);
    write_u32(rdram, addr + 4, (uint32_t)v ZARNET_SITE_ARGS);
}
inline double read_f64(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    uint64_t bits = read_u64(rdram, addr ZARNET_SITE_ARGS);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void write_f64(uint8_t* rdram, gpr addr, double d ZARNET_SITE_PARAMS) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    write_u64(rdram, addr, bits ZARNET_SITE_ARGS);
}
inline float read_f32(const uint8_t* rdram, gpr addr ZARNET_SITE_PARAMS) {
    uint32_t bits = read_u32(rdram, addr ZARNET_SITE_ARGS);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void write_f32(uint8_t* rdram, gpr addr, float f ZARNET_SITE_PARAMS) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    write_u32(rdram, addr, bits ZARNET_SITE_ARGS);
}

} // namespace zarnet_mem

// ---- arithmetic with the console's results where C++ leaves it undefined --

namespace zarnet_arith {

// DIV: a zero divisor leaves lo = -1 (dividend >= 0) or 1, hi = dividend;
// INT_MIN / -1 gives lo = INT_MIN, hi = 0.
inline int32_t div_s32(int32_t a, int32_t b) {
    if (b == 0) return a >= 0 ? -1 : 1;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}
inline int32_t rem_s32(int32_t a, int32_t b) {
    if (b == 0) return a;
    if (a == INT32_MIN && b == -1) return 0;
    return a % b;
}
inline uint32_t div_u32(uint32_t a, uint32_t b) { return b == 0 ? 0xFFFFFFFFu : a / b; }
inline uint32_t rem_u32(uint32_t a, uint32_t b) { return b == 0 ? a : a % b; }

inline int64_t div_s64(int64_t a, int64_t b) {
    if (b == 0) return a >= 0 ? -1 : 1;
    if (a == INT64_MIN && b == -1) return INT64_MIN;
    return a / b;
}
inline int64_t rem_s64(int64_t a, int64_t b) {
    if (b == 0) return a;
    if (a == INT64_MIN && b == -1) return 0;
    return a % b;
}
inline uint64_t div_u64(uint64_t a, uint64_t b) { return b == 0 ? ~0ull : a / b; }
inline uint64_t rem_u64(uint64_t a, uint64_t b) { return b == 0 ? a : a % b; }

// Float-to-integer conversions: NaN and out-of-range inputs give the
// most-negative value, as the native backend's conversions do.
template <typename Int, typename Float>
inline Int float_to_int(Float v) {
    constexpr Float lo = static_cast<Float>(sizeof(Int) == 4 ? -2147483648.0 : -9223372036854775808.0);
    constexpr Float hi = static_cast<Float>(sizeof(Int) == 4 ? 2147483648.0 : 9223372036854775808.0);
    if (!(v >= lo && v < hi)) return sizeof(Int) == 4 ? (Int)INT32_MIN : (Int)INT64_MIN;
    return static_cast<Int>(v);
}
// Truncation (trunc.w.s and friends); the rounding-mode forms round first.
inline int32_t trunc_w_s(float v) { return float_to_int<int32_t>(v); }
inline int32_t trunc_w_d(double v) { return float_to_int<int32_t>(v); }
inline int64_t trunc_l_s(float v) { return float_to_int<int64_t>(v); }
inline int64_t trunc_l_d(double v) { return float_to_int<int64_t>(v); }

} // namespace zarnet_arith

// ---- runtime hooks of translated code ---------------------------------------

extern "C" {
// A jump-table index out of range: prints to standard output, exit status 1.
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
// A MIPS break instruction at console address `vram`: exit status 1.
[[noreturn]] void do_break(uint32_t vram);
// The idle loop that ends the boot thread: waits for external messages for ever.
[[noreturn]] void pause_self(uint8_t* rdram);
// Writes the status register; only FR may change (anything else is fatal).
void cop0_status_write(zarnet_context* ctx, gpr value);
// The status register, zero-extended.
gpr cop0_status_read(zarnet_context* ctx);

// Defined by the runtime core (libzarnet, zarnet/overlays.hpp).
//
// The native function of the code currently loaded at console address `vram`.
// A miss prints "Failed to find function at 0x%08X" on standard error and ends
// the program with status 1. With QRV_LOOKUP_TRACE set, every call first
// prints "[lookup] 0x%08X" on standard error.
TranslatedFunc* get_function(int32_t vram);

// Current console load address of each code section, by section index; an
// overlay's entry changes when it is loaded. Null before the section table
// is registered.
extern int32_t* section_addresses;
}

// Indirect calls and jumps of translated code.
#define LOOKUP_FUNC(val) get_function((int32_t)(val))

#endif
