#pragma once
// Native code emitter: the small x86-64 code kit under the live recompiler's
// native backend, written on asmjit's assembler.
//
// The emitter has a fixed register model so that generated code can be
// described without naming host registers:
//   R0–R3  scratch; R0–R2 carry the first three integer arguments of calls,
//          R0 receives an integer result. Calls clobber all of them.
//   S0–S4  saved; they survive calls. `enter` can place the two pointer
//          arguments of the function (rdram, context) in S0 and S1.
//   FR0–FR1 float scratch; FR0 carries a float argument and a float result.
//   T0     a scratch register that no emitter operation uses by itself and
//          that calls clobber.
//   C0–C9  registers that hold cached values across many operations. Some
//          share their host register with R0–R3 or S2–S4, and all but C0–C3
//          are clobbered by calls: while `set_live_cache` marks a cache
//          register live, naming a register that shares it, or calling out
//          while a clobbered one is live, fails the emitter.
//   FC0–FC11 float cache registers, clobbered by calls the same way.
//   SP     the stack pointer, as a memory base only: every frame has
//          `kFrameLocals` bytes of locals at [SP + 0].
// Every operation works on operands that are a register, an immediate or a
// memory location ([base + index << shift + disp] or a fixed host address);
// the emitter moves values through its own internal registers, so any mix of
// operand kinds is accepted.
//
// Control flow: a label is made at the current position (`label()`), or
// made first and placed later (`new_label()`, `bind`); a jump or direct call
// either aims at a label (`jump_to`, placed or not yet) or is emitted first
// and given its target later (`set_label`). A jump that never receives a
// target, or aims at a label never placed, makes `generate()` fail.
//
// `generate()` produces one `CodeBlock`: code pages that are readable and
// executable only (never mapped writable where a memory file can be had),
// followed by a data page of pointer slots (`new_slot`) that stay writable.
// Calls that must be redirected after generation (imports, base program
// functions) go through those slots, so no code page is ever written
// once the block exists.
//
// One emitter is used by one thread and produces one block; it cannot be
// reused after `generate()`.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace N64Zarnet::native {

enum class Reg : uint8_t { R0, R1, R2, R3, S0, S1, S2, S3, S4, T0, SP, C0, C1, C2, C3, C4, C5, C6, C7, C8, C9 };
enum class FReg : uint8_t { FR0, FR1, FC0, FC1, FC2, FC3, FC4, FC5, FC6, FC7, FC8, FC9, FC10, FC11 };

inline constexpr int kCacheRegs = 10;
inline constexpr int kFloatCacheRegs = 12;
inline constexpr int32_t kFrameLocals = 32;
inline constexpr Reg cache_reg(int i) { return static_cast<Reg>(static_cast<int>(Reg::C0) + i); }
inline constexpr FReg float_cache_reg(int i) { return static_cast<FReg>(static_cast<int>(FReg::FC0) + i); }

// An integer operand.
class Operand {
public:
    enum class Kind : uint8_t { Register, Immediate, Memory, Absolute };

    Operand(Reg r) : kind_(Kind::Register), base_(r) {}  // NOLINT: registers read naturally as operands
    static Operand imm(int64_t value);
    // [base + disp]
    static Operand mem(Reg base, int32_t disp = 0);
    // [base + (index << shift) + disp], shift 0..3
    static Operand mem(Reg base, Reg index, uint8_t shift = 0, int32_t disp = 0);
    // A fixed host address (section tables and other runtime data).
    static Operand abs(const void* address);

    Kind kind() const { return kind_; }
    bool is_memory() const { return kind_ == Kind::Memory || kind_ == Kind::Absolute; }
    Reg reg() const { return base_; }
    Reg index() const { return index_; }
    bool has_index() const { return has_index_; }
    uint8_t shift() const { return shift_; }
    int32_t disp() const { return disp_; }
    int64_t value() const { return value_; }

private:
    Operand() = default;
    Kind kind_ = Kind::Immediate;
    Reg base_ = Reg::R0;
    Reg index_ = Reg::R0;
    bool has_index_ = false;
    uint8_t shift_ = 0;
    int32_t disp_ = 0;
    int64_t value_ = 0;  // the immediate, or the host address of Absolute
};

// A float operand: a float register or memory (never an immediate).
class FOperand {
public:
    FOperand(FReg r) : is_reg_(true), freg_(r), mem_(Operand::imm(0)) {}  // NOLINT
    FOperand(const Operand& memory);  // NOLINT: must be Memory or Absolute

    bool is_reg() const { return is_reg_; }
    FReg freg() const { return freg_; }
    const Operand& memory() const { return mem_; }

private:
    bool is_reg_;
    FReg freg_ = FReg::FR0;
    Operand mem_;
};

// Width of an integer operation.
enum class Width : uint8_t {
    W64,  // 64-bit operation and result
    W32,  // 32-bit operation; a register result is zero-extended, memory gets 4 bytes
    S32,  // 32-bit operation whose result is sign-extended and written as 64 bits
};

enum class FWidth : uint8_t { F32, F64 };

// Moves: read the kind's bytes of the source (the low bytes of a register or
// immediate), extend them and write all 64 bits of the destination.
enum class Move : uint8_t { M64, U8, S8, U16, S16, U32, S32 };

// Stores: write the low 1, 2, 4 or 8 bytes of the source to memory.
enum class Bytes : uint8_t { B1 = 1, B2 = 2, B4 = 4, B8 = 8 };

enum class Op2 : uint8_t {
    Add, Sub, Mul, And, Or, Xor,
    Shl, LShr, AShr,  // amount masked to the width (31 or 63)
    Rotl, Rotr,
};

enum class Cond : uint8_t { Eq, Ne, LtS, LeS, GtS, GeS, LtU, LeU, GtU, GeU };

// Float operations. Comparisons with a NaN operand are false.
enum class FOp2 : uint8_t { Add, Sub, Mul, Div };
enum class FOp1 : uint8_t { Mov, Neg, Abs };
enum class FCond : uint8_t { Eq, Lt, Le };

// Division with the console's answers: a zero divisor gives quotient -1
// (signed: 1 for a negative dividend) and remainder = dividend; the most
// negative value divided by -1 gives itself with remainder 0. The 32-bit forms
// divide the low words and write both results sign-extended to 64 bits.
enum class Div : uint8_t { S32, U32, S64, U64 };

// What a host call returns: nothing, an integer in R0 or a float in FR0.
enum class Ret : uint8_t { None, Int, Float };

// Where `enter` leaves the two pointer arguments.
enum class Args : uint8_t { InSaved, InScratch };

struct Label {
    uint32_t id = UINT32_MAX;
    bool valid() const { return id != UINT32_MAX; }
};
struct Jump {
    uint32_t index = UINT32_MAX;
    bool valid() const { return index != UINT32_MAX; }
};
struct Slot {
    uint32_t index = UINT32_MAX;
};
struct Table {
    uint32_t index = UINT32_MAX;
};

class CodeBlock;

class Emitter {
public:
    // `expected_bytes`: room for the code reserved at once (it grows past it).
    explicit Emitter(size_t expected_bytes = 0);
    ~Emitter();
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Keeps a text listing of everything emitted (for test failures and traces).
    void enable_listing();
    std::string listing() const;

    // ---- frames ----------------------------------------------------------
    // Function entry: saves S0–S4 and aligns the stack for calls; the
    // arguments (rdram, context) go to S0 and S1, or stay in R0 and R1.
    void enter(Args args);
    // Restores the saved registers and returns.
    void ret();
    // Which cache registers hold live values from here on (bit i = C<i>,
    // FC<i>); see the register model above.
    void set_live_cache(uint32_t regs, uint32_t float_regs);
    // Float cache registers (bit i = FC<i>) whose bytes above a single's low
    // 4 carry nothing: single-precision results and loads may replace the
    // whole register instead of merging into it.
    void set_loose_float_cache(uint32_t float_regs);
    // Restores the saved registers and jumps to `fn`, passing R0–R2 on.
    void tail_call_host(const void* fn);

    // ---- labels and jumps ------------------------------------------------
    Label label();
    // Pads the code with no-operations up to a multiple of `bytes` (a power of two).
    void align_code(unsigned bytes);
    // A label placed later with `bind`; jumps and calls may aim at it before.
    Label new_label();
    void bind(Label label);
    bool is_bound(Label label) const;
    void jump_to(Label target);
    void cmp_jump_to(Cond cond, Width width, const Operand& a, const Operand& b, Label target);
    void call_to(Label target);
    Jump jump();
    Jump cmp_jump(Cond cond, Width width, const Operand& a, const Operand& b);
    // A direct call of code in this block; the callee's entry label is set later.
    Jump call();
    void set_label(Jump jump, Label target);
    void ijump(const Operand& target);
    // Jumps to the table entry at byte offset `offset` (entries are 8 bytes).
    void ijump_table(Table table, Reg offset);
    void icall(const Operand& target, Ret ret);

    // ---- calls out of the block ------------------------------------------
    void call_host(const void* fn, Ret ret);
    // A pointer slot in the block's writable data page, holding `initial`
    // until CodeBlock::set_slot changes it.
    Slot new_slot(const void* initial);
    void call_slot(Slot slot, Ret ret);

    // ---- address tables ----------------------------------------------------
    // A read-only table of `entries` native label addresses (8 bytes each),
    // placed in the code block. Each entry must be set before generate().
    Table new_table(size_t entries);
    void set_table_entry(Table table, size_t index, Label target);
    void load_table_address(Reg dst, Table table);

    // ---- integer operations ------------------------------------------------
    void mov(Move kind, const Operand& dst, const Operand& src);
    // With `swap_words` an 8-byte store writes the source's two 32-bit
    // halves exchanged.
    void store(Bytes size, const Operand& dst, const Operand& src, bool swap_words = false);
    void op2(Op2 op, Width width, const Operand& dst, const Operand& a, const Operand& b);
    // dst = 1 when `a cond b` holds, else 0 (64-bit result).
    void cmp_set(Cond cond, Width width, const Operand& dst, const Operand& a, const Operand& b);
    // Full 128-bit product of two 64-bit values.
    void mul_wide(bool is_signed, const Operand& hi, const Operand& lo, const Operand& a, const Operand& b);
    // 64-bit product of the low words (sign- or zero-extended); hi gets the
    // upper word and lo the lower one, each sign-extended.
    void mul32(bool is_signed, const Operand& hi, const Operand& lo, const Operand& a, const Operand& b);
    void divmod(Div kind, const Operand& quotient, const Operand& remainder, const Operand& a, const Operand& b);

    // ---- float operations --------------------------------------------------
    // A single-precision result changes only the low 4 bytes of its
    // destination, a double only the low 8, in memory and in registers.
    void fop1(FOp1 op, FWidth width, const FOperand& dst, const FOperand& src);
    void fop2(FOp2 op, FWidth width, const FOperand& dst, const FOperand& a, const FOperand& b);
    void fcmp_set(FCond cond, FWidth width, const Operand& dst, const FOperand& a, const FOperand& b);
    // Integer bits into a float register: the low 4 bytes (F32; the rest of
    // the register is kept) or the low 8.
    void fmov_from_int(FWidth width, FReg dst, const Operand& src);
    // The low 4 bytes of a float register (extended as `kind` says: S32 or
    // U32) or all 8 (M64) to an integer destination.
    void fmov_to_int(Move kind, const Operand& dst, FReg src);
    // Stores the low 4 or 8 bytes of a float register; with `swap_words` the
    // 8 bytes go out with their 32-bit halves exchanged.
    void store_float(Bytes size, const Operand& dst, FReg src, bool swap_words = false);
    // The second 32-bit word of a float register (bytes 4–7): replaced by the
    // low 4 bytes of an integer operand or of a float operand (bytes above 7
    // then carry nothing), read sign-extended into an integer destination
    // (all 64 bits), or copied to the low 4 bytes of another float register.
    void fword_high_from_int(FReg dst, const Operand& src);
    void fword_high_from_float(FReg dst, const FOperand& src);
    void fword_high_to_int(const Operand& dst, FReg src);
    void fword_high_to_float(FReg dst, FReg src);
    // The whole register from two words (low 4 bytes of each operand): no
    // dependency on what it held.
    void fmov_from_int_pair(FReg dst, const Operand& low, const Operand& high);
    // Precision change: `to` is the width of the result.
    void fconv(FWidth to, const FOperand& dst, const FOperand& src);
    // Integer (low 32 bits, or all 64) to float.
    void conv_from_int(FWidth to, const FOperand& dst, bool from64, const Operand& src);
    // Truncation toward zero; NaN and out-of-range inputs give the most
    // negative integer of the width (0x80000000 or 0x8000000000000000). A
    // 32-bit result written to memory is 4 bytes.
    void trunc_to_int(bool to64, const Operand& dst, FWidth from, const FOperand& src);

    // ---- result --------------------------------------------------------------
    // Lays out and maps the code. Null on failure; error() then says why.
    std::unique_ptr<CodeBlock> generate();
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

private:
    void compare(Cond cond, Width width, const Operand& a, const Operand& b);
    bool place_through_file(void* at, size_t mapped, size_t exec_size);

    struct Impl;
    std::string error_;  // before impl_, which writes to it
    std::unique_ptr<Impl> impl_;
};

// The generated code: read/execute pages, then a read/write page of slots.
class CodeBlock {
public:
    ~CodeBlock();
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;

    const void* code() const { return base_; }
    size_t code_size() const { return code_size_; }
    // Native address of a label of the emitter that built this block.
    const void* address(Label label) const;
    template <typename Fn>
    Fn* entry(Label label) const {
        return reinterpret_cast<Fn*>(const_cast<void*>(address(label)));
    }

    void set_slot(Slot slot, const void* target);
    const void* slot(Slot slot) const;

private:
    friend class Emitter;
    CodeBlock() = default;
    uint8_t* base_ = nullptr;
    size_t mapped_size_ = 0;
    size_t code_size_ = 0;
    const void** slots_ = nullptr;
    size_t slot_count_ = 0;
    std::vector<uint64_t> label_offsets_;  // by label id; UINT64_MAX when unbound
};

}  // namespace N64Zarnet::native
