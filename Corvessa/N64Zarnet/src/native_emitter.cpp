#include "N64Zarnet/native_emitter.hpp"

#include <asmjit/x86.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

// Host register assignment (System V x86-64):
//   R0–R2 = rdi, rsi, rdx (the first three argument registers), R3 = r8;
//   S0–S4 = rbx, r12–r15 (callee-saved); T0 = r11; FR0–FR1 = xmm0–xmm1.
//   C0–C9 = r13, r14, r15, rbp, r10, r9, r8, rdx, rsi, rdi: every register
//   left over, shared with S2–S4 and R0–R3; FC0–FC11 = xmm2–xmm13.
// Internal registers, never visible as operands: rax (value temporary and
// call target), rcx (shift counts, second value, wide immediates), xmm14–xmm15.
// T0 doubles as the emitter's own register for absolute addresses and for
// rdx across a division: operations that use those never take T0 as an
// operand.
// A frame pushes rbp and the five saved registers, reserves its locals and
// keeps rsp 16-byte aligned, so every call site inside it is aligned.

namespace N64Zarnet::native {

namespace x86 = asmjit::x86;

namespace {

constexpr size_t kPage = 4096;

x86::Gp host_reg(Reg r) {
    static const x86::Gp map[] = {x86::rdi, x86::rsi, x86::rdx, x86::r8,  x86::rbx, x86::r12, x86::r13,
                                  x86::r14, x86::r15, x86::r11, x86::rsp, x86::r13, x86::r14, x86::r15,
                                  x86::rbp, x86::r10, x86::r9,  x86::r8,  x86::rdx, x86::rsi, x86::rdi};
    static_assert(std::size(map) == static_cast<size_t>(Reg::C9) + 1);
    return map[static_cast<size_t>(r)];
}

bool is_cache(Reg r) { return r >= Reg::C0; }

// Cache registers that share their host register with `r` (a scratch or saved register).
uint32_t aliased_cache(Reg r) {
    if (is_cache(r) || r == Reg::SP || r == Reg::T0) return 0;
    uint32_t mask = 0;
    for (int i = 0; i < kCacheRegs; ++i) {
        if (host_reg(cache_reg(i)).id() == host_reg(r).id()) mask |= 1u << i;
    }
    return mask;
}

// C4–C9 live in registers that calls may change.
constexpr uint32_t kCallClobberedCache = 0x3F0;

x86::Xmm xr(FReg f) { return x86::xmm(static_cast<uint32_t>(f)); }

bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

size_t round_up(size_t v, size_t to) { return (v + to - 1) / to * to; }

x86::CondCode cond_code(Cond c) {
    switch (c) {
        case Cond::Eq: return x86::CondCode::kEqual;
        case Cond::Ne: return x86::CondCode::kNotEqual;
        case Cond::LtS: return x86::CondCode::kSignedLT;
        case Cond::LeS: return x86::CondCode::kSignedLE;
        case Cond::GtS: return x86::CondCode::kSignedGT;
        case Cond::GeS: return x86::CondCode::kSignedGE;
        case Cond::LtU: return x86::CondCode::kUnsignedLT;
        case Cond::LeU: return x86::CondCode::kUnsignedLE;
        case Cond::GtU: return x86::CondCode::kUnsignedGT;
        case Cond::GeU: return x86::CondCode::kUnsignedGE;
    }
    return x86::CondCode::kEqual;
}

class RecordingErrorHandler : public asmjit::ErrorHandler {
public:
    explicit RecordingErrorHandler(std::string* sink) : sink_(sink) {}
    void handleError(asmjit::Error, const char* message, asmjit::BaseEmitter*) override {
        if (sink_->empty()) *sink_ = fmt::format("code emitter: {}", message);
    }

private:
    std::string* sink_;
};

}  // namespace

// ---- operands ----------------------------------------------------------------

Operand Operand::imm(int64_t value) {
    Operand o;
    o.kind_ = Kind::Immediate;
    o.value_ = value;
    return o;
}

Operand Operand::mem(Reg base, int32_t disp) {
    Operand o;
    o.kind_ = Kind::Memory;
    o.base_ = base;
    o.disp_ = disp;
    return o;
}

Operand Operand::mem(Reg base, Reg index, uint8_t shift, int32_t disp) {
    Operand o = mem(base, disp);
    o.index_ = index;
    o.has_index_ = true;
    o.shift_ = shift & 3;
    return o;
}

Operand Operand::abs(const void* address) {
    Operand o;
    o.kind_ = Kind::Absolute;
    o.value_ = static_cast<int64_t>(reinterpret_cast<uintptr_t>(address));
    return o;
}

FOperand::FOperand(const Operand& memory) : is_reg_(false), mem_(memory) {}

// ---- emitter state -------------------------------------------------------------

struct Emitter::Impl {
    explicit Impl(std::string* error) : error(error), handler(error) {
        code.init(asmjit::Environment::host());
        code.setErrorHandler(&handler);
        code.attach(&a);
    }

    std::string* error;  // the owning Emitter's error text
    RecordingErrorHandler handler;
    asmjit::CodeHolder code;
    x86::Assembler a;
    std::unique_ptr<asmjit::StringLogger> logger;

    struct PendingJump {
        asmjit::Label label;
        bool bound = false;
    };
    std::vector<PendingJump> jumps;
    std::vector<std::pair<asmjit::Label, const void*>> slots;
    std::vector<std::pair<asmjit::Label, std::vector<asmjit::Label>>> tables;
    bool generated = false;
    uint32_t live_cache = 0;
    uint32_t live_float_cache = 0;
    uint32_t loose_float_cache = 0;

    bool loose(FReg f) const {
        return f >= FReg::FC0 && (loose_float_cache >> (static_cast<int>(f) - static_cast<int>(FReg::FC0)) & 1);
    }

    // The host register of an operand register; naming a register whose host
    // register holds a live cached value is a fault of the caller.
    x86::Gp gp(Reg r) {
        if (live_cache & aliased_cache(r)) fail("a scratch register that holds a cached value was used");
        return host_reg(r);
    }

    void check_call() {
        if ((live_cache & kCallClobberedCache) || live_float_cache) fail("a call would clobber cached values");
    }

    // Memory operand of `o` with access size `size`. An absolute address is
    // first loaded into r11, so the result is valid until r11 changes.
    x86::Mem mem_of(const Operand& o, uint32_t size) {
        if (o.kind() == Operand::Kind::Absolute) {
            a.mov(x86::r11, static_cast<uint64_t>(o.value()));
            return x86::ptr(x86::r11, 0, size);
        }
        if (o.has_index()) return x86::ptr(gp(o.reg()), gp(o.index()), o.shift(), o.disp(), size);
        return x86::ptr(gp(o.reg()), o.disp(), size);
    }

    void load64(const x86::Gp& t, const Operand& o) {
        switch (o.kind()) {
            case Operand::Kind::Register: a.mov(t, gp(o.reg())); break;
            case Operand::Kind::Immediate: a.mov(t, o.value()); break;
            default: a.mov(t, mem_of(o, 8)); break;
        }
    }

    void load32(const x86::Gp& t, const Operand& o) {
        switch (o.kind()) {
            case Operand::Kind::Register: a.mov(t.r32(), gp(o.reg()).r32()); break;
            case Operand::Kind::Immediate: a.mov(t.r32(), static_cast<uint32_t>(o.value())); break;
            default: a.mov(t.r32(), mem_of(o, 4)); break;
        }
    }

    void load(const x86::Gp& t, const Operand& o, bool w32) { w32 ? load32(t, o) : load64(t, o); }

    // Writes the low `bits` of t to a memory destination, or all of t to a register.
    void store(const Operand& dst, const x86::Gp& t, unsigned bits) {
        switch (dst.kind()) {
            case Operand::Kind::Register: a.mov(gp(dst.reg()), t); break;
            case Operand::Kind::Immediate: fail("an immediate cannot be a destination"); break;
            default: {
                x86::Mem m = mem_of(dst, bits / 8);
                switch (bits) {
                    case 8: a.mov(m, t.r8()); break;
                    case 16: a.mov(m, t.r16()); break;
                    case 32: a.mov(m, t.r32()); break;
                    default: a.mov(m, t); break;
                }
            }
        }
    }

    // Second source operand of a two-operand instruction on rax/eax. Wide
    // immediates go through rcx, absolute addresses through r11.
    asmjit::Operand source(const Operand& b, bool w32) {
        switch (b.kind()) {
            case Operand::Kind::Register: return w32 ? asmjit::Operand(gp(b.reg()).r32()) : asmjit::Operand(gp(b.reg()));
            case Operand::Kind::Immediate:
                if (w32) return asmjit::Imm(static_cast<int32_t>(b.value()));
                if (fits_i32(b.value())) return asmjit::Imm(b.value());
                a.mov(x86::rcx, b.value());
                return x86::rcx;
            default: return mem_of(b, w32 ? 4 : 8);
        }
    }

    void fload(const x86::Xmm& x, const FOperand& src, FWidth w) {
        if (src.is_reg()) {
            a.movaps(x, xr(src.freg()));
        } else if (w == FWidth::F32) {
            a.movss(x, mem_of(src.memory(), 4));
        } else {
            a.movsd(x, mem_of(src.memory(), 8));
        }
    }

    // Only the width's low bytes of a register destination change (a loose
    // register takes the whole value: no dependency on what it held).
    void fstore(const FOperand& dst, const x86::Xmm& x, FWidth w) {
        if (dst.is_reg()) {
            // A whole-register copy carries no dependency on what the register held.
            if (loose(dst.freg()) || w == FWidth::F64) {
                a.movaps(xr(dst.freg()), x);
            } else {
                a.movss(xr(dst.freg()), x);
            }
        } else if (w == FWidth::F32) {
            a.movss(mem_of(dst.memory(), 4), x);
        } else {
            a.movsd(mem_of(dst.memory(), 8), x);
        }
    }

    asmjit::Operand fsource(const FOperand& b, FWidth w) {
        if (b.is_reg()) return xr(b.freg());
        return mem_of(b.memory(), w == FWidth::F32 ? 4 : 8);
    }

    void after_call(Ret ret) {
        if (ret == Ret::Int) a.mov(gp(Reg::R0), x86::rax);
    }

    void epilogue() {
        a.add(x86::rsp, 8 + kFrameLocals);
        a.pop(x86::r15);
        a.pop(x86::r14);
        a.pop(x86::r13);
        a.pop(x86::r12);
        a.pop(x86::rbx);
        a.pop(x86::rbp);
    }

    Jump new_jump() {
        jumps.push_back({a.newLabel(), false});
        return Jump{static_cast<uint32_t>(jumps.size() - 1)};
    }

    // Whether reading `o` involves the host register of `r` (as the register, a base or an index).
    static bool reads(const Operand& o, Reg r) {
        const auto same = [&](Reg x) { return host_reg(x).id() == host_reg(r).id(); };
        if (o.kind() == Operand::Kind::Register) return same(o.reg());
        if (o.kind() == Operand::Kind::Memory) return same(o.reg()) || (o.has_index() && same(o.index()));
        return false;
    }

    // The register a value is built in: the destination itself when it is a
    // register that the other source does not read, else rax.
    x86::Gp accumulator(const Operand& dst, const Operand& other) {
        if (dst.kind() == Operand::Kind::Register && !reads(other, dst.reg())) return gp(dst.reg());
        return x86::rax;
    }

    static bool is_reg(const Operand& o, const x86::Gp& r) {
        return o.kind() == Operand::Kind::Register && host_reg(o.reg()).id() == r.id();
    }

    void fail(const std::string& why) {
        if (error->empty()) *error = fmt::format("code emitter: {}", why);
    }
};

Emitter::Emitter(size_t expected_bytes) : impl_(std::make_unique<Impl>(&error_)) {
    // One reservation instead of the buffer growing (and being copied) step by step.
    if (expected_bytes != 0) impl_->code.reserveBuffer(&impl_->code.textSection()->buffer(), expected_bytes);
}
Emitter::~Emitter() = default;

void Emitter::enable_listing() {
    if (impl_->logger) return;
    impl_->logger = std::make_unique<asmjit::StringLogger>();
    impl_->code.setLogger(impl_->logger.get());
}

std::string Emitter::listing() const {
    return impl_->logger ? std::string(impl_->logger->data(), impl_->logger->dataSize()) : std::string();
}

// ---- frames --------------------------------------------------------------------

void Emitter::enter(Args args) {
    auto& a = impl_->a;
    a.push(x86::rbp);
    a.mov(x86::rbp, x86::rsp);
    a.push(x86::rbx);
    a.push(x86::r12);
    a.push(x86::r13);
    a.push(x86::r14);
    a.push(x86::r15);
    a.sub(x86::rsp, 8 + kFrameLocals);
    if (args == Args::InSaved) {
        a.mov(impl_->gp(Reg::S0), impl_->gp(Reg::R0));
        a.mov(impl_->gp(Reg::S1), impl_->gp(Reg::R1));
    }
}

void Emitter::ret() {
    impl_->epilogue();
    impl_->a.ret();
}

void Emitter::set_live_cache(uint32_t regs, uint32_t float_regs) {
    impl_->live_cache = regs;
    impl_->live_float_cache = float_regs;
}

void Emitter::set_loose_float_cache(uint32_t float_regs) { impl_->loose_float_cache = float_regs; }

void Emitter::tail_call_host(const void* fn) {
    impl_->check_call();
    impl_->epilogue();
    impl_->a.mov(x86::rax, reinterpret_cast<uint64_t>(fn));
    impl_->a.jmp(x86::rax);
}

// ---- labels and jumps ----------------------------------------------------------

Label Emitter::label() {
    asmjit::Label l = impl_->a.newLabel();
    impl_->a.bind(l);
    return Label{l.id()};
}

void Emitter::align_code(unsigned bytes) { impl_->a.align(asmjit::AlignMode::kCode, bytes); }

Label Emitter::new_label() { return Label{impl_->a.newLabel().id()}; }

void Emitter::bind(Label label) {
    if (!label.valid() || label.id >= impl_->code.labelCount()) return impl_->fail("unknown label");
    if (impl_->code.isLabelBound(label.id)) return impl_->fail("a label was placed twice");
    impl_->a.bind(asmjit::Label(label.id));
}

bool Emitter::is_bound(Label label) const {
    return label.valid() && label.id < impl_->code.labelCount() && impl_->code.isLabelBound(label.id);
}

void Emitter::jump_to(Label target) {
    if (!target.valid()) return impl_->fail("unknown label");
    impl_->a.jmp(asmjit::Label(target.id));
}

void Emitter::call_to(Label target) {
    impl_->check_call();
    if (!target.valid()) return impl_->fail("unknown label");
    impl_->a.call(asmjit::Label(target.id));
}

void Emitter::cmp_jump_to(Cond cond, Width width, const Operand& a, const Operand& b, Label target) {
    if (!target.valid()) return impl_->fail("unknown label");
    compare(cond, width, a, b);
    impl_->a.j(cond_code(cond), asmjit::Label(target.id));
}

Jump Emitter::jump() {
    Jump j = impl_->new_jump();
    impl_->a.jmp(impl_->jumps[j.index].label);
    return j;
}

Jump Emitter::call() {
    impl_->check_call();
    Jump j = impl_->new_jump();
    impl_->a.call(impl_->jumps[j.index].label);
    return j;
}

void Emitter::compare(Cond, Width width, const Operand& a, const Operand& b) {
    bool w32 = width != Width::W64;
    x86::Gp lhs = x86::rax;
    if (a.kind() == Operand::Kind::Memory &&
        (b.kind() == Operand::Kind::Register || (b.kind() == Operand::Kind::Immediate && fits_i32(b.value())))) {
        // Compared in place.
        const x86::Mem m = impl_->mem_of(a, w32 ? 4 : 8);
        if (b.kind() == Operand::Kind::Register) {
            impl_->a.cmp(m, w32 ? impl_->gp(b.reg()).r32() : impl_->gp(b.reg()));
        } else {
            impl_->a.cmp(m, asmjit::Imm(w32 ? int64_t(int32_t(b.value())) : b.value()));
        }
        return;
    }
    if (a.kind() == Operand::Kind::Register) {
        lhs = impl_->gp(a.reg());
    } else {
        impl_->load(x86::rax, a, w32);
    }
    asmjit::Operand src = impl_->source(b, w32);
    impl_->a.emit(x86::Inst::kIdCmp, w32 ? lhs.r32() : lhs, src);
}

Jump Emitter::cmp_jump(Cond cond, Width width, const Operand& a, const Operand& b) {
    compare(cond, width, a, b);
    Jump j = impl_->new_jump();
    impl_->a.j(cond_code(cond), impl_->jumps[j.index].label);
    return j;
}

void Emitter::set_label(Jump jump, Label target) {
    if (!jump.valid() || jump.index >= impl_->jumps.size()) return impl_->fail("unknown jump");
    if (!target.valid() || !impl_->code.isLabelBound(target.id)) return impl_->fail("unknown label");
    auto& pending = impl_->jumps[jump.index];
    if (pending.bound) return impl_->fail("a jump was given a second target");
    pending.bound = true;
    impl_->code.bindLabel(pending.label, 0, impl_->code.labelOffset(target.id));
}

void Emitter::ijump(const Operand& target) {
    auto& a = impl_->a;
    switch (target.kind()) {
        case Operand::Kind::Register: a.jmp(impl_->gp(target.reg())); break;
        case Operand::Kind::Immediate:
            a.mov(x86::rax, target.value());
            a.jmp(x86::rax);
            break;
        default: a.jmp(impl_->mem_of(target, 8)); break;
    }
}

void Emitter::ijump_table(Table table, Reg offset) {
    if (table.index >= impl_->tables.size()) return impl_->fail("unknown table");
    const x86::Gp index = impl_->gp(offset);
    impl_->a.lea(x86::rax, x86::ptr(impl_->tables[table.index].first));
    impl_->a.jmp(x86::qword_ptr(x86::rax, index));
}

void Emitter::icall(const Operand& target, Ret ret) {
    impl_->check_call();
    auto& a = impl_->a;
    switch (target.kind()) {
        case Operand::Kind::Register: a.call(impl_->gp(target.reg())); break;
        case Operand::Kind::Immediate:
            a.mov(x86::rax, target.value());
            a.call(x86::rax);
            break;
        default: a.call(impl_->mem_of(target, 8)); break;
    }
    impl_->after_call(ret);
}

// ---- calls out of the block --------------------------------------------------

void Emitter::call_host(const void* fn, Ret ret) {
    impl_->check_call();
    impl_->a.mov(x86::rax, reinterpret_cast<uint64_t>(fn));
    impl_->a.call(x86::rax);
    impl_->after_call(ret);
}

Slot Emitter::new_slot(const void* initial) {
    impl_->slots.emplace_back(impl_->a.newLabel(), initial);
    return Slot{static_cast<uint32_t>(impl_->slots.size() - 1)};
}

void Emitter::call_slot(Slot slot, Ret ret) {
    impl_->check_call();
    if (slot.index >= impl_->slots.size()) return impl_->fail("unknown slot");
    impl_->a.call(x86::qword_ptr(impl_->slots[slot.index].first));
    impl_->after_call(ret);
}

// ---- address tables -------------------------------------------------------------

Table Emitter::new_table(size_t entries) {
    impl_->tables.emplace_back(impl_->a.newLabel(), std::vector<asmjit::Label>(entries));
    return Table{static_cast<uint32_t>(impl_->tables.size() - 1)};
}

void Emitter::set_table_entry(Table table, size_t index, Label target) {
    if (table.index >= impl_->tables.size() || index >= impl_->tables[table.index].second.size()) {
        return impl_->fail("table entry out of range");
    }
    if (!target.valid() || !impl_->code.isLabelBound(target.id)) return impl_->fail("a table entry is not a label");
    impl_->tables[table.index].second[index] = asmjit::Label(target.id);
}

void Emitter::load_table_address(Reg dst, Table table) {
    if (table.index >= impl_->tables.size()) return impl_->fail("unknown table");
    impl_->a.lea(impl_->gp(dst), x86::ptr(impl_->tables[table.index].first));
}

// ---- integer operations --------------------------------------------------------

void Emitter::mov(Move kind, const Operand& dst, const Operand& src) {
    auto& im = *impl_;
    auto& a = im.a;
    // Values are built in the destination register when there is one.
    const x86::Gp t = dst.kind() == Operand::Kind::Register ? impl_->gp(dst.reg()) : x86::Gp(x86::rax);
    if (kind == Move::M64) {
        if (dst.is_memory() && src.kind() == Operand::Kind::Immediate && fits_i32(src.value())) {
            a.mov(im.mem_of(dst, 8), asmjit::Imm(src.value()));
            return;
        }
        if (dst.is_memory() && src.kind() == Operand::Kind::Register) {
            a.mov(im.mem_of(dst, 8), impl_->gp(src.reg()));
            return;
        }
        if (dst.kind() == Operand::Kind::Register && src.kind() == Operand::Kind::Register && dst.reg() == src.reg()) return;
        im.load64(t, src);
        if (t.id() != x86::rax.id()) return;
        return im.store(dst, t, 64);
    }
    const unsigned bits = (kind == Move::U8 || kind == Move::S8) ? 8 : (kind == Move::U16 || kind == Move::S16) ? 16 : 32;
    const bool sign = kind == Move::S8 || kind == Move::S16 || kind == Move::S32;
    switch (src.kind()) {
        case Operand::Kind::Immediate: {
            int64_t v = src.value();
            if (bits == 8) v = sign ? (int64_t)(int8_t)v : (int64_t)(uint8_t)v;
            if (bits == 16) v = sign ? (int64_t)(int16_t)v : (int64_t)(uint16_t)v;
            if (bits == 32) v = sign ? (int64_t)(int32_t)v : (int64_t)(uint32_t)v;
            a.mov(t, v);
            break;
        }
        case Operand::Kind::Register: {
            x86::Gp r = impl_->gp(src.reg());
            if (bits == 8) sign ? a.movsx(t, r.r8()) : a.movzx(t.r32(), r.r8());
            if (bits == 16) sign ? a.movsx(t, r.r16()) : a.movzx(t.r32(), r.r16());
            if (bits == 32) sign ? a.movsxd(t, r.r32()) : a.mov(t.r32(), r.r32());
            break;
        }
        default: {
            x86::Mem m = im.mem_of(src, bits / 8);
            if (bits == 8) sign ? a.movsx(t, m) : a.movzx(t.r32(), m);
            if (bits == 16) sign ? a.movsx(t, m) : a.movzx(t.r32(), m);
            if (bits == 32) sign ? a.movsxd(t, m) : a.mov(t.r32(), m);
            break;
        }
    }
    if (t.id() == x86::rax.id()) im.store(dst, t, 64);
}

void Emitter::store(Bytes size, const Operand& dst, const Operand& src, bool swap_words) {
    auto& im = *impl_;
    const unsigned bits = static_cast<unsigned>(size) * 8;
    if (!dst.is_memory()) return im.fail("a store needs a memory destination");
    if (swap_words && bits == 64) {
        im.load64(x86::rax, src);
        im.a.rol(x86::rax, 32);
        return im.store(dst, x86::rax, 64);
    }
    if (src.kind() == Operand::Kind::Immediate && fits_i32(src.value())) {
        x86::Mem m = im.mem_of(dst, bits / 8);
        im.a.mov(m, asmjit::Imm(bits == 64 ? src.value() : src.value() & ((1ll << bits) - 1)));
        return;
    }
    if (src.kind() == Operand::Kind::Register) return im.store(dst, impl_->gp(src.reg()), bits);
    bits == 64 ? im.load64(x86::rax, src) : im.load32(x86::rax, src);
    im.store(dst, x86::rax, bits);
}

namespace {

uint64_t rotl(uint64_t v, unsigned s, unsigned bits) {
    const uint64_t mask = bits == 64 ? ~0ull : 0xFFFFFFFFull;
    v &= mask;
    s %= bits;
    return s == 0 ? v : ((v << s) | (v >> (bits - s))) & mask;
}

// The value of an operation on two constants, before the width's extension.
uint64_t fold(Op2 op, bool w32, uint64_t a, uint64_t b) {
    const unsigned bits = w32 ? 32 : 64;
    const unsigned s = unsigned(b) & (bits - 1);
    const uint64_t av = w32 ? uint64_t(uint32_t(a)) : a;
    switch (op) {
        case Op2::Add: return a + b;
        case Op2::Sub: return a - b;
        case Op2::Mul: return a * b;
        case Op2::And: return a & b;
        case Op2::Or: return a | b;
        case Op2::Xor: return a ^ b;
        case Op2::Shl: return av << s;
        case Op2::LShr: return av >> s;
        case Op2::AShr: return w32 ? uint64_t(int64_t(int32_t(uint32_t(a)) >> s)) : uint64_t(int64_t(a) >> s);
        case Op2::Rotl: return rotl(av, s, bits);
        case Op2::Rotr: return rotl(av, (bits - s) % bits, bits);
    }
    return 0;
}

// b is the identity of the operation (x op b == x).
bool is_identity(Op2 op, int64_t b, bool w32) {
    switch (op) {
        case Op2::Add:
        case Op2::Sub:
        case Op2::Or:
        case Op2::Xor: return w32 ? uint32_t(b) == 0 : b == 0;
        case Op2::Shl:
        case Op2::LShr:
        case Op2::AShr:
        case Op2::Rotl:
        case Op2::Rotr: return (b & (w32 ? 31 : 63)) == 0;
        case Op2::Mul: return w32 ? uint32_t(b) == 1 : b == 1;
        case Op2::And: return w32 ? uint32_t(b) == 0xFFFFFFFFu : b == -1;
    }
    return false;
}

}  // namespace

void Emitter::op2(Op2 op, Width width, const Operand& dst, const Operand& a_, const Operand& b) {
    auto& im = *impl_;
    auto& a = im.a;
    const bool w32 = width != Width::W64;
    // Constants and identities need no arithmetic, only the width's extension.
    const auto write = [&](const Operand& value) {
        switch (width) {
            case Width::W64: return mov(Move::M64, dst, value);
            case Width::S32: return mov(Move::S32, dst, value);
            case Width::W32: return dst.is_memory() ? store(Bytes::B4, dst, value) : mov(Move::U32, dst, value);
        }
    };
    if (b.kind() == Operand::Kind::Immediate) {
        if (a_.kind() == Operand::Kind::Immediate) {
            return write(Operand::imm(int64_t(fold(op, w32, uint64_t(a_.value()), uint64_t(b.value())))));
        }
        if (is_identity(op, b.value(), w32)) return write(a_);
    }
    // 0 - b is a negation.
    if (op == Op2::Sub && a_.kind() == Operand::Kind::Immediate && a_.value() == 0 &&
        b.kind() != Operand::Kind::Immediate) {
        const x86::Gp n = dst.kind() == Operand::Kind::Register ? im.gp(dst.reg()) : x86::Gp(x86::rax);
        // (A 32-bit negation clears the upper half by itself.)
        if (!Impl::is_reg(b, n)) im.load(n, b, w32);
        a.neg(w32 ? n.r32() : n);
        if (width == Width::S32) a.movsxd(n, n.r32());
        if (n.id() == x86::rax.id()) im.store(dst, x86::rax, width == Width::W32 ? 32 : 64);
        return;
    }
    const x86::Gp acc = im.accumulator(dst, b);
    const x86::Gp t = w32 ? acc.r32() : acc;
    // The operation reads only the width's bits, so a value already in place needs no copy.
    if (!Impl::is_reg(a_, acc)) im.load(acc, a_, w32);
    switch (op) {
        case Op2::Shl:
        case Op2::LShr:
        case Op2::AShr:
        case Op2::Rotl:
        case Op2::Rotr: {
            const x86::Inst::Id id = op == Op2::Shl ? x86::Inst::kIdShl
                                   : op == Op2::LShr ? x86::Inst::kIdShr
                                   : op == Op2::AShr ? x86::Inst::kIdSar
                                   : op == Op2::Rotl ? x86::Inst::kIdRol
                                                     : x86::Inst::kIdRor;
            if (b.kind() == Operand::Kind::Immediate) {
                a.emit(id, t, asmjit::Imm(b.value() & (w32 ? 31 : 63)));
            } else {
                im.load32(x86::rcx, b);
                a.emit(id, t, x86::cl);
            }
            break;
        }
        case Op2::Mul: {
            asmjit::Operand src = im.source(b, w32);
            if (src.isImm()) {
                a.emit(x86::Inst::kIdImul, t, t, src);
            } else {
                a.emit(x86::Inst::kIdImul, t, src);
            }
            break;
        }
        default: {
            const x86::Inst::Id id = op == Op2::Add ? x86::Inst::kIdAdd
                                   : op == Op2::Sub ? x86::Inst::kIdSub
                                   : op == Op2::And ? x86::Inst::kIdAnd
                                   : op == Op2::Or  ? x86::Inst::kIdOr
                                                    : x86::Inst::kIdXor;
            a.emit(id, t, im.source(b, w32));
            break;
        }
    }
    if (acc.id() == x86::rax.id() && dst.kind() == Operand::Kind::Register) {
        // Built aside because the second operand reads the destination: extend straight into it.
        const x86::Gp d = im.gp(dst.reg());
        if (width == Width::S32) {
            a.movsxd(d, x86::eax);
        } else if (width == Width::W32) {
            a.mov(d.r32(), x86::eax);
        } else {
            a.mov(d, x86::rax);
        }
        return;
    }
    if (width == Width::S32) a.movsxd(acc, acc.r32());
    if (acc.id() == x86::rax.id()) im.store(dst, x86::rax, width == Width::W32 ? 32 : 64);
}

void Emitter::cmp_set(Cond cond, Width width, const Operand& dst, const Operand& a_, const Operand& b) {
    auto& im = *impl_;
    const bool w32 = width != Width::W64;
    x86::Gp lhs = x86::rax;
    if (a_.kind() == Operand::Kind::Register) {
        lhs = im.gp(a_.reg());
    } else {
        im.load(x86::rax, a_, w32);
    }
    im.a.emit(x86::Inst::kIdCmp, w32 ? lhs.r32() : lhs, im.source(b, w32));
    im.a.set(cond_code(cond), x86::al);
    if (dst.kind() == Operand::Kind::Register) {
        im.a.movzx(im.gp(dst.reg()).r32(), x86::al);
        return;
    }
    im.a.movzx(x86::eax, x86::al);
    im.store(dst, x86::rax, 64);
}

void Emitter::mul_wide(bool is_signed, const Operand& hi, const Operand& lo, const Operand& a_, const Operand& b) {
    auto& im = *impl_;
    auto& a = im.a;
    im.load64(x86::rax, a_);
    im.load64(x86::rcx, b);
    a.mov(x86::r11, x86::rdx);
    is_signed ? a.imul(x86::rcx) : a.mul(x86::rcx);
    a.mov(x86::rcx, x86::rdx);
    a.mov(x86::rdx, x86::r11);
    im.store(lo, x86::rax, 64);
    im.store(hi, x86::rcx, 64);
}

void Emitter::mul32(bool is_signed, const Operand& hi, const Operand& lo, const Operand& a_, const Operand& b) {
    auto& im = *impl_;
    auto& a = im.a;
    im.load32(x86::rax, a_);
    im.load32(x86::rcx, b);
    if (is_signed) {
        a.movsxd(x86::rax, x86::eax);
        a.movsxd(x86::rcx, x86::ecx);
    }
    a.imul(x86::rax, x86::rcx);
    if (hi.kind() == Operand::Kind::Register && lo.kind() == Operand::Kind::Register) {
        const x86::Gp h = im.gp(hi.reg()), l = im.gp(lo.reg());
        a.mov(h, x86::rax);
        a.sar(h, 32);
        a.movsxd(l, x86::eax);
        return;
    }
    a.mov(x86::rcx, x86::rax);
    a.sar(x86::rcx, 32);
    a.movsxd(x86::rax, x86::eax);
    im.store(lo, x86::rax, 64);
    im.store(hi, x86::rcx, 64);
}

void Emitter::divmod(Div kind, const Operand& quotient, const Operand& remainder, const Operand& a_,
                     const Operand& b) {
    auto& im = *impl_;
    auto& a = im.a;
    const bool w32 = kind == Div::S32 || kind == Div::U32;
    const bool is_signed = kind == Div::S32 || kind == Div::S64;
    const x86::Gp num = w32 ? x86::Gp(x86::eax) : x86::Gp(x86::rax);
    const x86::Gp den = w32 ? x86::Gp(x86::ecx) : x86::Gp(x86::rcx);
    const x86::Gp rem = w32 ? x86::Gp(x86::edx) : x86::Gp(x86::rdx);
    asmjit::Label by_zero = a.newLabel(), divide = a.newLabel(), done = a.newLabel();

    im.load(x86::rax, a_, w32);
    im.load(x86::rcx, b, w32);
    a.mov(x86::r11, x86::rdx);  // rdx may hold a cached value; the division needs it
    a.test(den, den);
    a.jz(by_zero);
    if (is_signed) {
        // The most negative value divided by -1 traps on the host; the console
        // answers with the dividend and remainder 0.
        a.cmp(den, -1);
        a.jne(divide);
        if (w32) {
            a.cmp(num, INT32_MIN);
        } else {
            a.mov(x86::rdx, INT64_MIN);
            a.cmp(num, x86::rdx);
        }
        a.jne(divide);
        a.xor_(x86::edx, x86::edx);
        a.jmp(done);
    }
    a.bind(divide);
    if (is_signed) {
        w32 ? a.cdq(x86::edx, x86::eax) : a.cqo(x86::rdx, x86::rax);
        a.idiv(rem, num, den);
    } else {
        a.xor_(x86::edx, x86::edx);
        a.div(rem, num, den);
    }
    a.jmp(done);

    a.bind(by_zero);
    a.mov(rem, num);
    if (is_signed) {
        // -1 for a dividend >= 0, 1 for a negative one: -((a >> (w-1)) | 1)
        const x86::Gp s = w32 ? x86::Gp(x86::ecx) : x86::Gp(x86::rcx);
        a.mov(s, num);
        a.sar(s, w32 ? 31 : 63);
        a.or_(s, 1);
        a.neg(s);
        a.mov(num, s);
    } else {
        a.mov(x86::rax, -1);
    }

    a.bind(done);
    if (w32) {
        a.movsxd(x86::rax, x86::eax);
        a.movsxd(x86::rcx, x86::edx);
    } else {
        a.mov(x86::rcx, x86::rdx);
    }
    a.mov(x86::rdx, x86::r11);
    im.store(quotient, x86::rax, 64);
    im.store(remainder, x86::rcx, 64);
}

// ---- float operations --------------------------------------------------------

void Emitter::fop1(FOp1 op, FWidth width, const FOperand& dst, const FOperand& src) {
    auto& im = *impl_;
    auto& a = im.a;
    if (op == FOp1::Mov && width == FWidth::F64 && (dst.is_reg() || src.is_reg())) {
        // A double fills the low 8 bytes; what lies above them in a register carries no value.
        if (dst.is_reg() && src.is_reg()) {
            a.movaps(xr(dst.freg()), xr(src.freg()));
        } else if (dst.is_reg()) {
            a.movsd(xr(dst.freg()), im.mem_of(src.memory(), 8));
        } else {
            a.movsd(im.mem_of(dst.memory(), 8), xr(src.freg()));
        }
        return;
    }
    if (op == FOp1::Mov && dst.is_reg() && im.loose(dst.freg()) && !src.is_reg()) {
        a.movss(xr(dst.freg()), im.mem_of(src.memory(), 4));
        return;
    }
    im.fload(x86::xmm15, src, width);
    if (op != FOp1::Mov) {
        const bool f32 = width == FWidth::F32;
        uint64_t sign = f32 ? 0x80000000ull : 0x8000000000000000ull;
        a.mov(x86::rax, op == FOp1::Neg ? sign : ~sign);
        a.movq(x86::xmm14, x86::rax);
        op == FOp1::Neg ? a.xorps(x86::xmm15, x86::xmm14) : a.andps(x86::xmm15, x86::xmm14);
    }
    im.fstore(dst, x86::xmm15, width);
}

void Emitter::fop2(FOp2 op, FWidth width, const FOperand& dst, const FOperand& a_, const FOperand& b) {
    auto& im = *impl_;
    const bool f32 = width == FWidth::F32;
    // The scalar instructions keep everything above the width, so a register
    // destination that is also the first operand is worked in place.
    const bool in_place = dst.is_reg() && a_.is_reg() && dst.freg() == a_.freg();
    // A double, or a single in a loose register, may replace the whole
    // destination register: the value is then built there (unless the second
    // operand is that register).
    const bool build_in_dst = !in_place && dst.is_reg() && !(b.is_reg() && b.freg() == dst.freg()) &&
                              (!f32 || im.loose(dst.freg()));
    if (build_in_dst) {
        im.fload(xr(dst.freg()), a_, width);
    } else if (!in_place) {
        im.fload(x86::xmm15, a_, width);
    }
    const x86::Xmm work = in_place || build_in_dst ? xr(dst.freg()) : x86::xmm15;
    x86::Inst::Id id = x86::Inst::kIdNone;
    switch (op) {
        case FOp2::Add: id = f32 ? x86::Inst::kIdAddss : x86::Inst::kIdAddsd; break;
        case FOp2::Sub: id = f32 ? x86::Inst::kIdSubss : x86::Inst::kIdSubsd; break;
        case FOp2::Mul: id = f32 ? x86::Inst::kIdMulss : x86::Inst::kIdMulsd; break;
        case FOp2::Div: id = f32 ? x86::Inst::kIdDivss : x86::Inst::kIdDivsd; break;
    }
    im.a.emit(id, work, im.fsource(b, width));
    if (!in_place && !build_in_dst) im.fstore(dst, x86::xmm15, width);
}

void Emitter::fcmp_set(FCond cond, FWidth width, const Operand& dst, const FOperand& a_, const FOperand& b) {
    auto& im = *impl_;
    auto& a = im.a;
    const x86::Inst::Id ucomi = width == FWidth::F32 ? x86::Inst::kIdUcomiss : x86::Inst::kIdUcomisd;
    // An unordered compare sets ZF, PF and CF: "above" and "above or equal"
    // (with the operands swapped) are false on NaN, equality needs PF clear.
    if (cond == FCond::Eq) {
        im.fload(x86::xmm15, a_, width);
        a.emit(ucomi, x86::xmm15, im.fsource(b, width));
        a.sete(x86::al);
        a.setnp(x86::cl);
        a.and_(x86::al, x86::cl);
    } else {
        // Compared in place when the second operand is in a register.
        x86::Xmm lhs = x86::xmm15;
        if (b.is_reg()) {
            lhs = xr(b.freg());
        } else {
            im.fload(x86::xmm15, b, width);
        }
        a.emit(ucomi, lhs, im.fsource(a_, width));
        cond == FCond::Lt ? a.seta(x86::al) : a.setae(x86::al);
    }
    if (dst.kind() == Operand::Kind::Register) {
        a.movzx(im.gp(dst.reg()).r32(), x86::al);
        return;
    }
    a.movzx(x86::eax, x86::al);
    im.store(dst, x86::rax, 64);
}

void Emitter::fmov_from_int(FWidth width, FReg dst, const Operand& src) {
    auto& im = *impl_;
    if (width == FWidth::F32) {
        const x86::Xmm to = im.loose(dst) ? xr(dst) : x86::xmm15;
        if (src.kind() == Operand::Kind::Register) {
            im.a.movd(to, im.gp(src.reg()).r32());
        } else if (src.is_memory()) {
            im.a.movd(to, im.mem_of(src, 4));
        } else {
            im.load32(x86::rax, src);
            im.a.movd(to, x86::eax);
        }
        if (!im.loose(dst)) im.a.movss(xr(dst), x86::xmm15);
    } else if (src.kind() == Operand::Kind::Register) {
        im.a.movq(xr(dst), im.gp(src.reg()));
    } else {
        im.load64(x86::rax, src);
        im.a.movq(xr(dst), x86::rax);
    }
}

void Emitter::fmov_to_int(Move kind, const Operand& dst, FReg src) {
    auto& im = *impl_;
    const x86::Gp t = dst.kind() == Operand::Kind::Register ? im.gp(dst.reg()) : x86::Gp(x86::rax);
    if (kind == Move::M64) {
        im.a.movq(t, xr(src));
    } else {
        im.a.movd(t.r32(), xr(src));
        if (kind == Move::S32) im.a.movsxd(t, t.r32());
    }
    if (t.id() == x86::rax.id()) im.store(dst, x86::rax, 64);
}

void Emitter::store_float(Bytes size, const Operand& dst, FReg src, bool swap_words) {
    auto& im = *impl_;
    if (!dst.is_memory()) return im.fail("a store needs a memory destination");
    if (size == Bytes::B4) {
        im.a.movss(im.mem_of(dst, 4), xr(src));
        return;
    }
    im.a.movq(x86::rax, xr(src));
    if (swap_words) im.a.rol(x86::rax, 32);
    im.store(dst, x86::rax, 64);
}

void Emitter::fmov_from_int_pair(FReg dst, const Operand& low, const Operand& high) {
    auto& im = *impl_;
    const auto word = [&](const x86::Xmm& to, const Operand& src) {
        if (src.kind() == Operand::Kind::Register) {
            im.a.movd(to, im.gp(src.reg()).r32());
        } else if (src.is_memory()) {
            im.a.movd(to, im.mem_of(src, 4));
        } else {
            im.load32(x86::rax, src);
            im.a.movd(to, x86::eax);
        }
    };
    word(xr(dst), low);
    word(x86::xmm15, high);
    im.a.punpckldq(xr(dst), x86::xmm15);
}

void Emitter::fword_high_from_int(FReg dst, const Operand& src) {
    auto& im = *impl_;
    if (src.kind() == Operand::Kind::Register) {
        im.a.movd(x86::xmm15, im.gp(src.reg()).r32());
    } else if (src.is_memory()) {
        im.a.movd(x86::xmm15, im.mem_of(src, 4));
    } else {
        im.load32(x86::rax, src);
        im.a.movd(x86::xmm15, x86::eax);
    }
    im.a.punpckldq(xr(dst), x86::xmm15);
}

void Emitter::fword_high_from_float(FReg dst, const FOperand& src) {
    auto& im = *impl_;
    im.fload(x86::xmm15, src, FWidth::F32);
    im.a.punpckldq(xr(dst), x86::xmm15);
}

void Emitter::fword_high_to_int(const Operand& dst, FReg src) {
    auto& im = *impl_;
    const x86::Gp t = dst.kind() == Operand::Kind::Register ? im.gp(dst.reg()) : x86::Gp(x86::rax);
    im.a.movq(t, xr(src));
    im.a.sar(t, 32);
    if (t.id() == x86::rax.id()) im.store(dst, x86::rax, 64);
}

void Emitter::fword_high_to_float(FReg dst, FReg src) { impl_->a.pshufd(xr(dst), xr(src), 0x55); }

void Emitter::fconv(FWidth to, const FOperand& dst, const FOperand& src) {
    auto& im = *impl_;
    const FWidth from = to == FWidth::F64 ? FWidth::F32 : FWidth::F64;
    im.a.emit(to == FWidth::F64 ? x86::Inst::kIdCvtss2sd : x86::Inst::kIdCvtsd2ss, x86::xmm15, im.fsource(src, from));
    im.fstore(dst, x86::xmm15, to);
}

void Emitter::conv_from_int(FWidth to, const FOperand& dst, bool from64, const Operand& src) {
    auto& im = *impl_;
    im.load(x86::rax, src, !from64);
    im.a.xorps(x86::xmm15, x86::xmm15);
    im.a.emit(to == FWidth::F32 ? x86::Inst::kIdCvtsi2ss : x86::Inst::kIdCvtsi2sd, x86::xmm15,
              from64 ? x86::Gp(x86::rax) : x86::Gp(x86::eax));
    im.fstore(dst, x86::xmm15, to);
}

void Emitter::trunc_to_int(bool to64, const Operand& dst, FWidth from, const FOperand& src) {
    auto& im = *impl_;
    im.a.emit(from == FWidth::F32 ? x86::Inst::kIdCvttss2si : x86::Inst::kIdCvttsd2si, to64 ? x86::Gp(x86::rax) : x86::Gp(x86::eax),
              im.fsource(src, from));
    im.store(dst, x86::rax, to64 ? 64 : 32);
}

// ---- generation ----------------------------------------------------------------

std::unique_ptr<CodeBlock> Emitter::generate() {
    auto& im = *impl_;
    auto& a = im.a;
    if (im.generated) {
        im.fail("the block was already generated");
        return nullptr;
    }
    im.generated = true;
    size_t unbound = 0;
    for (const auto& j : im.jumps) unbound += j.bound ? 0 : 1;
    if (unbound != 0) im.fail(fmt::format("{} jump(s) or call(s) have no target label", unbound));
    for (const auto& [label, entries] : im.tables) {
        for (const asmjit::Label& e : entries) {
            if (!e.isValid()) im.fail("a table entry has no target label");
        }
    }
    if (failed()) return nullptr;

    // Tables after the code, in the executable (read-only) part.
    if (!im.tables.empty()) {
        a.align(asmjit::AlignMode::kZero, 8);
        for (auto& [label, entries] : im.tables) {
            a.bind(label);
            for (const asmjit::Label& e : entries) a.embedLabel(e, 8);
        }
    }
    // Slots start on a page of their own, the only one left writable.
    size_t data_offset = 0;
    if (!im.slots.empty()) {
        size_t pad = round_up(a.offset(), kPage) - a.offset();
        if (pad != 0) {
            std::vector<uint8_t> zeros(pad, 0);
            a.embed(zeros.data(), zeros.size());
        }
        data_offset = a.offset();
        for (auto& [label, initial] : im.slots) {
            a.bind(label);
            a.embedUInt64(reinterpret_cast<uint64_t>(initial));
        }
    }
    if (failed()) return nullptr;

    auto& code = im.code;
    code.flatten();
    code.resolveUnresolvedLinks();
    if (failed()) return nullptr;
    if (code.hasUnresolvedLinks()) {
        im.fail("a label reference could not be resolved");
        return nullptr;
    }
    const size_t size = code.codeSize();
    const size_t mapped = round_up(size == 0 ? 1 : size, kPage);
    const size_t exec_size = im.slots.empty() ? mapped : data_offset;
    // The block's address is taken first (relocation needs it); nothing is
    // accessible there yet.
    void* mem = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) {
        im.fail("could not map memory for the code");
        return nullptr;
    }
    std::unique_ptr<CodeBlock> block(new CodeBlock());
    block->base_ = static_cast<uint8_t*>(mem);
    block->mapped_size_ = mapped;
    block->code_size_ = im.slots.empty() ? size : data_offset;

    code.relocateToBase(reinterpret_cast<uint64_t>(mem));
    if (!failed() && code.codeSize() != size) im.fail("the code changed size while it was placed");
    if (failed()) return nullptr;
    if (!place_through_file(mem, mapped, exec_size)) {
        // Without a memory file: writable pages, made executable afterwards.
        if (mmap(mem, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE, -1, 0) !=
            mem) {
            im.fail("could not map memory for the code");
            return nullptr;
        }
        code.copyFlattenedData(mem, mapped, asmjit::CopySectionFlags::kPadSectionBuffer);
        if (failed()) return nullptr;
        if (mprotect(mem, exec_size, PROT_READ | PROT_EXEC) != 0) {
            im.fail("could not make the code executable");
            return nullptr;
        }
    }
    block->slots_ = im.slots.empty() ? nullptr : reinterpret_cast<const void**>(block->base_ + data_offset);
    block->slot_count_ = im.slots.size();
    block->label_offsets_.resize(code.labelCount(), UINT64_MAX);
    for (uint32_t id = 0; id < code.labelCount(); ++id) {
        if (code.isLabelBound(id)) block->label_offsets_[id] = code.labelOffsetFromBase(id);
    }
    return block;
}

// The code goes into a memory file that is mapped executable and never
// writable; only the slot page is a writable view of the file. Unlike writing
// anonymous pages and protecting them afterwards, nothing already mapped
// changes, so no processor's address cache needs flushing. False when the
// file cannot be had (the caller then places the code the other way).
bool Emitter::place_through_file(void* at, size_t mapped, size_t exec_size) {
    auto& code = impl_->code;
    const int fd = memfd_create("n64zarnet-code", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, off_t(mapped)) == 0;
    std::vector<uint8_t> flat;
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (ok && code.sectionCount() == 1) {
        bytes = code.textSection()->buffer().data();
        count = code.textSection()->buffer().size();
    } else if (ok) {
        flat.resize(mapped);
        code.copyFlattenedData(flat.data(), mapped, asmjit::CopySectionFlags::kPadSectionBuffer);
        bytes = flat.data();
        count = flat.size();
    }
    for (size_t done = 0; ok && done < count;) {
        const ssize_t n = pwrite(fd, bytes + done, count - done, off_t(done));
        if (n <= 0) ok = false;
        done += n > 0 ? size_t(n) : 0;
    }
    uint8_t* base = static_cast<uint8_t*>(at);
    ok = ok && mmap(base, exec_size, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, fd, 0) == base;
    ok = ok && (exec_size == mapped || mmap(base + exec_size, mapped - exec_size, PROT_READ | PROT_WRITE,
                                            MAP_SHARED | MAP_FIXED, fd, off_t(exec_size)) == base + exec_size);
    close(fd);
    return ok;
}

// ---- code block ----------------------------------------------------------------

CodeBlock::~CodeBlock() {
    if (base_) munmap(base_, mapped_size_);
}

const void* CodeBlock::address(Label label) const {
    if (label.id >= label_offsets_.size() || label_offsets_[label.id] == UINT64_MAX) return nullptr;
    return base_ + label_offsets_[label.id];
}

void CodeBlock::set_slot(Slot slot, const void* target) {
    if (slot.index < slot_count_) slots_[slot.index] = target;
}

const void* CodeBlock::slot(Slot slot) const { return slot.index < slot_count_ ? slots_[slot.index] : nullptr; }

}  // namespace N64Zarnet::native
