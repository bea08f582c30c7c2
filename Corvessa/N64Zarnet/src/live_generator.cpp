#include "N64Zarnet/live_generator.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <type_traits>

#include <fmt/format.h>

#include "N64Zarnet/live_operations.hpp"
#include "velmoor/error_handling.hpp"

namespace N64Zarnet {

using native::Cond;
using native::Jump;
using native::Label;
using native::Move;
using native::Op2;
using native::Reg;
using native::Ret;
using native::Width;
using NOp = native::Operand;

// What an operation reads and writes of the guest's values (GPRs 1–31, hi,
// lo and the compare flag in RegisterCache numbering; float registers by
// number) and whether it must run with every value at home.
struct LiveGenerator::Access {
    uint64_t reads = 0, writes = 0;
    uint32_t float_reads = 0, float_writes = 0;
    uint32_t float_words = 0;  // reached through an integer view: at home around the operation
    uint32_t float_wide = 0;   // read or written as a double or a doubleword
    bool at_home = false;      // calls out, uses scratch registers or reads the context
    bool leaves = false;       // does not fall through (returns)
    bool data = false;         // a data operation (operands read through LiveOperations)
    bool odd_word = false;     // moves a word of an odd float register itself
    uint64_t word_result = 0;  // the GPR it may leave as an unextended 32-bit result
};

namespace {

constexpr int64_t kKseg0 = -0x80000000LL;  // S0 - kKseg0 = rdram + 0x80000000

const void* host(auto* fn) { return reinterpret_cast<const void*>(fn); }

// Where calls lead until the mod system binds them.
void unbound_import_call(uint8_t*, zarnet_context*) {
    std::fprintf(stderr, "Live-translated code called an import that was never bound\n");
    velmoor::error_handling::terminate_process(1);
}
void unbound_reference_call(uint8_t*, zarnet_context*) {
    std::fprintf(stderr, "Live-translated code called a base function that was never bound\n");
    velmoor::error_handling::terminate_process(1);
}
// The mod system supplies no syscall handler: live-translated code has no use for one.
void unhandled_syscall(uint8_t*, zarnet_context*, int32_t vram) {
    std::fprintf(stderr, "Live-translated code executed a syscall at 0x%08X\n", static_cast<uint32_t>(vram));
    velmoor::error_handling::terminate_process(1);
}

using Access = LiveGenerator::Access;

bool low_half(Operand k) { return k == Operand::FdU32L || k == Operand::FsU32L || k == Operand::FtU32L; }
bool u64(Operand k) { return k == Operand::FdU64 || k == Operand::FsU64 || k == Operand::FtU64; }

int fpr_of(Operand k, const InstructionContext& c) {
    switch ((static_cast<int>(k) - static_cast<int>(Operand::Fd)) % 3) {
        case 0: return c.fd & 31;
        case 1: return c.fs & 31;
        default: return c.ft & 31;
    }
}

// Notes one operand of an operation in `access`. `word_view`: the operation
// works on the word or doubleword view of an even float register directly.
void note(Access& access, Operand k, const InstructionContext& c, bool write, bool word_view = false) {
    uint64_t value = 0;
    switch (k) {
        case Operand::Rd: value = uint64_t(1) << (c.rd & 31); break;
        case Operand::Rs: value = uint64_t(1) << (c.rs & 31); break;
        case Operand::Rt: value = uint64_t(1) << (c.rt & 31); break;
        case Operand::Hi: value = uint64_t(1) << RegisterCache::kHi; break;
        case Operand::Lo: value = uint64_t(1) << RegisterCache::kLo; break;
        case Operand::Cop1cs: value = uint64_t(1) << RegisterCache::kCop1cs; break;
        default:
            if (!is_float_operand(k)) return;
            {
                const int n = fpr_of(k, c);
                if (u64(k) || k == Operand::FdDouble || k == Operand::FsDouble || k == Operand::FtDouble) {
                    access.float_wide |= 1u << n;
                }
                if (low_half(k) || u64(k)) {
                    // Odd singles move with the FR mode: the word is in this slot
                    // or in the upper half of the one below. Word moves, loads and
                    // stores find it themselves (the slot below is then used
                    // whole); other operations need both slots at home.
                    if (low_half(k) && (n & 1)) {
                        if (word_view) {
                            // (The odd slot itself is kept in step by the other layout's path.)
                            access.odd_word = true;
                            access.float_wide |= 1u << (n - 1);
                            (write ? access.float_writes : access.float_reads) |= 1u << (n - 1);
                            return;
                        } else {
                            access.float_words |= 3u << (n - 1);
                        }
                    } else if (!word_view) {
                        access.float_words |= 1u << n;
                    }
                    (write ? access.float_writes : access.float_reads) |= 1u << n;
                } else {
                    (write ? access.float_writes : access.float_reads) |= 1u << n;
                }
            }
            return;
    }
    value &= ~uint64_t(1);  // $zero is never a value
    (write ? access.writes : access.reads) |= value;
}

Access gpr_access(std::initializer_list<int> reads, std::initializer_list<int> writes, bool at_home) {
    Access a;
    for (int r : reads) a.reads |= (uint64_t(1) << (r & 31)) & ~uint64_t(1);
    for (int r : writes) a.writes |= (uint64_t(1) << (r & 31)) & ~uint64_t(1);
    a.at_home = at_home;
    return a;
}

Access at_home() {
    Access a;
    a.at_home = true;
    return a;
}

// Operations the host library performs: a call out of the generated code.
bool host_conversion(UnaryOpType t) {
    switch (t) {
        case UnaryOpType::ConvertWFromS: case UnaryOpType::ConvertWFromD:
        case UnaryOpType::ConvertLFromS: case UnaryOpType::ConvertLFromD:
        case UnaryOpType::RoundWFromS: case UnaryOpType::RoundWFromD:
        case UnaryOpType::RoundLFromS: case UnaryOpType::RoundLFromD:
        case UnaryOpType::CeilWFromS: case UnaryOpType::CeilWFromD:
        case UnaryOpType::CeilLFromS: case UnaryOpType::CeilLFromD:
        case UnaryOpType::FloorWFromS: case UnaryOpType::FloorWFromD:
        case UnaryOpType::FloorLFromS: case UnaryOpType::FloorLFromD:
        case UnaryOpType::SqrtFloat: case UnaryOpType::SqrtDouble:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Identifies a data operation with its fields, so that the two emissions of
// one delay-slot instruction can be told to be the same.
struct OpKey {
    std::array<uint32_t, 8> w{};
    bool operator==(const OpKey&) const = default;
};

namespace {

OpKey key_of(uint32_t kind, uint32_t a, uint32_t b, const InstructionContext& c) {
    OpKey k;
    k.w[0] = kind;
    k.w[1] = a;
    k.w[2] = b;
    k.w[3] = uint32_t(c.rd & 0xFF) | uint32_t(c.rs & 0xFF) << 8 | uint32_t(c.rt & 0xFF) << 16 |
             uint32_t(c.sa & 0xFF) << 24;
    k.w[4] = uint32_t(c.fd & 0xFF) | uint32_t(c.fs & 0xFF) << 8 | uint32_t(c.ft & 0xFF) << 16 |
             uint32_t(c.cop1_cs & 0xFF) << 24;
    k.w[5] = uint32_t(c.imm16) | uint32_t(c.reloc_type) << 16 | uint32_t(c.reloc_tag_as_reference) << 24;
    k.w[6] = c.reloc_section_index;
    k.w[7] = c.reloc_target_section_offset;
    return k;
}

}  // namespace

struct LiveGeneratorContext {
    struct PendingDispatch {
        std::vector<std::string> labels;
        native::Table table;
        uint32_t vram;  // of the jr
    };
    struct SwitchErrorJump {
        uint32_t instr_vram;
        uint32_t jtbl_vram;
        Jump jump;
        std::string function_name;
    };

    std::string function_name;
    std::unordered_map<std::string, Label> labels;  // placed, or aimed at before being placed
    std::unordered_map<std::string, uint32_t> label_first_use;  // console address of the first jump to it
    std::vector<Label> function_labels;  // by function index; invalid until called or started
    struct DirectCall {
        size_t callee, caller;
        uint32_t vram;
    };
    std::vector<DirectCall> first_calls;  // the first call of each function called before it started
    std::vector<PendingDispatch> pending_dispatches;
    std::vector<std::pair<ReferenceJumpDetails, native::Slot>> reference_calls;
    std::unordered_multimap<size_t, native::Slot> import_calls;
    std::vector<SwitchErrorJump> switch_error_jumps;
    std::optional<Label> open_branch;  // where the open block's skip jump lands

    // The current function, collected until its end: each operation's
    // emission is a closure placed in a bump arena that the next function
    // reuses.
    // What the emission of a recorded operation may fuse with its neighbours.
    enum class Kind : uint8_t { Other, Branch, Goto, Close };
    struct Recorded {
        LiveGenerator::Access access;
        void (*run)(void*);
        void (*destroy)(void*);
        void* closure;
        Kind kind;
        uint32_t extra;  // Branch: index in `branches`; Goto: index in `goto_targets`
        OpKey key;       // data operations: the operation and its fields
        uint32_t vram;   // the console address it translates
    };
    std::vector<std::pair<ConditionalBranchOp, InstructionContext>> branches;
    std::vector<std::string> goto_targets;
    struct Arena {
        static constexpr size_t kChunk = 64 * 1024;
        std::vector<std::unique_ptr<std::byte[]>> chunks;
        size_t chunk = 0, used = 0;

        void* allocate(size_t size) {
            size = (size + 15) & ~size_t(15);
            if (size > kChunk) return nullptr;
            if (chunks.empty() || used + size > kChunk) {
                if (!chunks.empty()) ++chunk;
                if (chunk == chunks.size()) chunks.push_back(std::make_unique<std::byte[]>(kChunk));
                used = 0;
            }
            void* p = chunks[chunk].get() + used;
            used += size;
            return p;
        }
        void reset() { chunk = used = 0; }
    } arena;

    void clear_recorded() {
        for (const Recorded& r : recorded) r.destroy(r.closure);
        recorded.clear();
        arena.reset();
        branches.clear();
        goto_targets.clear();
    }
    ~LiveGeneratorContext() { clear_recorded(); }
    size_t function_index = 0;
    bool function_valid = false;
    std::vector<Recorded> recorded;
    std::map<std::string, size_t> recorded_labels;       // label name -> position among the operations
    std::vector<std::pair<size_t, size_t>> loops;        // (label position, backward goto position)
    std::vector<bool> loop_heads;                        // by position, while the function is emitted
    // Cache registers of the current function and what may differ from home.
    RegisterCache chosen;
    RegisterCache cache;  // as operations see it at this point of the emission
    uint64_t written = 0;
    uint32_t floats_written = 0;
    bool odd_words = false;  // the function keeps the frame's mode flag
    std::vector<std::function<void()>> deferred;  // rare paths of the function's operations, emitted after it
    std::vector<bool> skipped;  // by position: operations already emitted with an earlier one
    std::vector<Jump> dispatch_errors;  // out-of-range jumps of this function, by switch_error_jumps order
    size_t first_dispatch_error = 0;
};


// ---- output ---------------------------------------------------------------------------

void LiveGeneratorOutput::set_reference_symbol_jump(size_t i, TranslatedFunc* func) {
    if (i < reference_symbol_jumps.size() && code) code->set_slot(reference_symbol_jumps[i].second, host(func));
}

void LiveGeneratorOutput::populate_import_symbol_jumps(size_t import_index, TranslatedFunc* func) {
    if (!code) return;
    auto [begin, end] = import_symbol_jumps.equal_range(import_index);
    for (auto it = begin; it != end; ++it) code->set_slot(it->second, host(func));
}

// ---- generator ---------------------------------------------------------------------------

LiveGenerator::LiveGenerator(size_t num_funcs, const LiveGeneratorInputs& inputs)
    : compiler_(std::make_unique<native::Emitter>(std::min<size_t>(num_funcs, 8192) * 2048)),
      inputs_(inputs),
      context_(std::make_unique<LiveGeneratorContext>()) {
    context_->function_labels.resize(num_funcs);
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::enable_listing() const {
    if (compiler_) compiler_->enable_listing();
}

std::string LiveGenerator::listing() const { return compiler_ ? compiler_->listing() : std::string(); }

void LiveGenerator::load_rdram(Reg dst) const { compiler_->op2(Op2::Add, Width::W64, dst, Reg::S0, NOp::imm(kKseg0)); }

// A runtime entry the unit cannot work without; a missing one fails the unit.
void LiveGenerator::call_runtime(const void* entry) const {
    if (entry == nullptr) return refuse("an operation whose runtime entry the unit was not given");
    compiler_->call_host(entry, Ret::None);
}

void LiveGenerator::refuse(std::string reason) const {
    errored_ = true;
    if (!refusal_.reason.empty()) return;
    refusal_.function_index = context_->function_valid ? context_->function_index : SIZE_MAX;
    refusal_.address = address_;
    refusal_.reason = std::move(reason);
}

void LiveGenerator::run_hook(size_t slot) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(slot)));
    call_runtime(host(inputs_.run_hook));
}

LiveOperations LiveGenerator::operations() const {
    return LiveOperations(*compiler_, {inputs_.reference_section_addresses, inputs_.local_section_addresses}, errored_,
                          &context_->cache, &context_->deferred);
}

template <typename Emit>
void LiveGenerator::record(const Access& access, Emit&& emit) const {
    using Closure = std::decay_t<Emit>;
    static_assert(alignof(Closure) <= 16);
    void* memory = context_->arena.allocate(sizeof(Closure));
    if (memory == nullptr) return refuse("an operation too large to record");
    auto* closure = new (memory) Closure(std::forward<Emit>(emit));
    context_->recorded.push_back({access, [](void* c) { (*static_cast<Closure*>(c))(); },
                                  [](void* c) { static_cast<Closure*>(c)->~Closure(); }, closure,
                                  LiveGeneratorContext::Kind::Other, 0, OpKey{}, address_});
}

void LiveGenerator::set_key(const OpKey& key) const {
    if (!context_->recorded.empty()) context_->recorded.back().key = key;
}

// ---- the register cache ------------------------------------------------------------------

namespace {

uint32_t live_mask(const std::array<int8_t, RegisterCache::kValues>& values) {
    uint32_t mask = 0;
    for (int8_t r : values) mask |= r >= 0 ? 1u << r : 0;
    return mask;
}

uint32_t live_float_mask(const std::array<int8_t, 32>& values) {
    uint32_t mask = 0;
    for (int8_t r : values) mask |= r >= 0 ? 1u << r : 0;
    return mask;
}

}  // namespace

namespace {

// A cached float register to or from its slot: the low word alone when the
// function uses it only as a single.
void float_home(native::Emitter& e, const RegisterCache& chosen, int f, bool to_home) {
    const native::FWidth w = (chosen.narrow >> f & 1) ? native::FWidth::F32 : native::FWidth::F64;
    const native::FReg r = native::float_cache_reg(chosen.fpr[f]);
    if (to_home) {
        e.fop1(native::FOp1::Mov, w, LiveOperations::fpr_home(f), r);
    } else {
        e.fop1(native::FOp1::Mov, w, r, LiveOperations::fpr_home(f));
    }
}

}  // namespace

// Values that may differ from their home go home; the cache registers keep them.
void LiveGenerator::write_back(bool floats_too) const {
    auto& c = *context_;
    for (int v = 1; v < RegisterCache::kValues; ++v) {
        if (c.cache.gpr[v] >= 0 && (c.written >> v & 1)) {
            compiler_->mov(Move::M64, LiveOperations::home(v), native::cache_reg(c.cache.gpr[v]));
        }
    }
    if (!floats_too) return;
    for (int f = 0; f < 32; ++f) {
        if (c.cache.fpr[f] >= 0 && (c.floats_written >> f & 1)) float_home(*compiler_, c.chosen, f, true);
    }
}

// Every value the function caches comes back from its home (calls and the
// operations that run at home may have changed it or the host register).
void LiveGenerator::reload(bool floats_too) const {
    auto& c = *context_;
    for (int v = 1; v < RegisterCache::kValues; ++v) {
        if (c.chosen.gpr[v] >= 0 && c.cache.gpr[v] < 0) {
            compiler_->mov(Move::M64, native::cache_reg(c.chosen.gpr[v]), LiveOperations::home(v));
            c.cache.gpr[v] = c.chosen.gpr[v];
        }
    }
    for (int f = 0; f < 32 && floats_too; ++f) {
        if (c.chosen.fpr[f] >= 0 && c.cache.fpr[f] < 0) {
            float_home(*compiler_, c.chosen, f, false);
            c.cache.fpr[f] = c.chosen.fpr[f];
        }
    }
    compiler_->set_live_cache(live_mask(c.cache.gpr), live_float_mask(c.cache.fpr));
}

// Picks the values worth a cache register: uses weighted by loop depth
// (eight times per enclosing loop) against what keeping them costs at every
// operation that needs them at home.
void LiveGenerator::choose_cached_values() const {
    auto& c = *context_;
    const size_t n = c.recorded.size();
    // The loop depth of each operation from where loops open and close, so
    // the cost stays linear however many loops there are.
    std::vector<int32_t> depth(n + 1, 0);
    for (const auto& [from, to] : c.loops) {
        if (from >= n) continue;
        ++depth[from];
        --depth[std::min(to, n - 1) + 1];
    }
    std::vector<uint64_t> weight(n);
    int32_t open = 0;
    for (size_t i = 0; i < n; ++i) {
        open += depth[i];
        weight[i] = open >= 8 ? uint64_t(1) << 24 : uint64_t(1) << (3 * open);
    }
    std::array<int64_t, RegisterCache::kValues> gain{};
    std::array<int64_t, 32> float_gain{};
    c.written = 0;
    c.floats_written = 0;
    uint32_t wide = 0;
    int64_t home_cost = 0;
    for (size_t i = 0; i < n; ++i) {
        const Access& a = c.recorded[i].access;
        c.written |= a.writes;
        c.floats_written |= a.float_writes;
        wide |= a.float_wide;
        if (a.at_home) {
            home_cost += int64_t(weight[i]);
            continue;
        }
        for (uint64_t m = a.reads | a.writes; m != 0; m &= m - 1) gain[std::countr_zero(m)] += int64_t(weight[i]);
        for (uint32_t m = a.float_words; m != 0; m &= m - 1) float_gain[std::countr_zero(m)] -= 2 * int64_t(weight[i]);
        for (uint32_t m = (a.float_reads | a.float_writes) & ~a.float_words; m != 0; m &= m - 1) {
            float_gain[std::countr_zero(m)] += int64_t(weight[i]);
        }
    }
    // A load at entry, and a load (plus a store when written) at every operation run at home.
    std::vector<std::pair<int64_t, int>> values, floats;
    for (int v = 1; v < RegisterCache::kValues; ++v) {
        const int64_t g = gain[v] - 1 - home_cost * ((c.written >> v & 1) ? 2 : 1);
        if (gain[v] > 0 && g > 0) values.push_back({-g, v});
    }
    for (int f = 0; f < 32; ++f) {
        const int64_t g = float_gain[f] - 1 - home_cost * ((c.floats_written >> f & 1) ? 2 : 1);
        if (float_gain[f] > 0 && g > 0) floats.push_back({-g, f});
    }
    std::sort(values.begin(), values.end());
    std::sort(floats.begin(), floats.end());
    c.chosen.clear();
    for (size_t i = 0; i < values.size() && i < size_t(native::kCacheRegs); ++i) c.chosen.gpr[values[i].second] = int8_t(i);
    uint32_t loose = 0;
    for (size_t i = 0; i < floats.size() && i < size_t(native::kFloatCacheRegs); ++i) {
        const int f = floats[i].second;
        c.chosen.fpr[f] = int8_t(i);
        if (!(wide >> f & 1)) {
            c.chosen.narrow |= 1u << f;
            loose |= 1u << i;
        }
    }
    compiler_->set_loose_float_cache(loose);
}

void LiveGenerator::emit_recorded_function() const {
    auto& c = *context_;
    choose_cached_values();
    Label& entry = c.function_labels[c.function_index];
    if (!entry.valid()) entry = compiler_->new_label();
    compiler_->bind(entry);
    compiler_->enter(native::Args::InSaved);
    compiler_->op2(Op2::Sub, Width::W64, Reg::S0, Reg::S0, NOp::imm(kKseg0));
    // hi, lo and the compare flag start at 0, as in the C form (those the function uses).
    uint64_t used = 0;
    for (const auto& op : c.recorded) used |= op.access.reads | op.access.writes;
    for (int v : {RegisterCache::kHi, RegisterCache::kLo, RegisterCache::kCop1cs}) {
        if (used >> v & 1) compiler_->mov(Move::M64, LiveOperations::home(v), NOp::imm(0));
    }
    if (auto it = inputs_.entry_func_hooks.find(c.function_index); it != inputs_.entry_func_hooks.end()) {
        run_hook(it->second);
    }
    c.odd_words = false;
    for (const auto& op : c.recorded) c.odd_words |= op.access.odd_word;
    if (c.odd_words) operations().note_odd_mode();
    c.cache.clear();
    reload(true);

    using Kind = LiveGeneratorContext::Kind;
    const auto& r = c.recorded;
    c.loop_heads.assign(r.size() + 1, false);
    for (const auto& loop : c.loops) c.loop_heads[std::min(loop.first, r.size())] = true;
    c.skipped.assign(r.size(), false);
    // What the operation at `i` could not express is refused at its address.
    const auto emit_at = [&](size_t i) {
        address_ = r[i].vram;
        emit_recorded(i);
        if (compiler_->failed()) refuse(compiler_->error());
        if (errored_) refuse("an operation form the native code cannot express");
    };
    for (size_t i = 0; i < r.size(); ++i) {
        // A branch whose delay slot leaves the condition's operands alone and
        // whose block only jumps: the slot runs once in place, then one jump
        // goes to the target when the branch is taken.
        // (A likely branch's slot runs only when it is taken: never moved.)
        if (r[i].kind == Kind::Branch && !c.open_branch && !c.branches[r[i].extra].first.likely) {
            const auto& [op, ctx] = c.branches[r[i].extra];
            if (i + 4 < r.size() && r[i + 1].kind == Kind::Other && r[i + 1].access.data && !r[i + 1].access.leaves &&
                r[i + 2].kind == Kind::Goto && r[i + 3].kind == Kind::Close && r[i + 1].key.w[0] != 0 &&
                r[i + 1].key == r[i + 4].key && !(r[i + 1].access.writes & r[i].access.reads)) {
                address_ = r[i].vram;
                operations().settle();
                emit_at(i + 1);
                address_ = r[i].vram;
                operations().settle();
                branch_jump(op, ctx, true, label_named(c.goto_targets[r[i + 2].extra]));
                i += 4;
                continue;
            }
            // An empty delay slot.
            if (i + 2 < r.size() && r[i + 1].kind == Kind::Goto && r[i + 2].kind == Kind::Close) {
                address_ = r[i].vram;
                operations().settle();
                branch_jump(op, ctx, true, label_named(c.goto_targets[r[i + 1].extra]));
                i += 2;
                continue;
            }
        }
        if (const size_t j = mtc1_partner(i); j != 0) {
            // Both words of a double: with FR clear the register is built whole.
            const OpKey& k = r[i].key;
            const int n = int(k.w[4] >> 8 & 31), low = int(k.w[3] >> 16 & 31), high = int(r[j].key.w[3] >> 16 & 31);
            operations().mtc1_pair(n, low, high, [&] {
                emit_at(i);
                emit_at(j);
            });
            c.skipped[j] = true;
            continue;
        }
        if (c.skipped[i]) continue;
        emit_at(i);
    }
    c.skipped.clear();

    for (auto& path : c.deferred) path();
    c.deferred.clear();

    // Out-of-range dispatches leave through a stub that writes the values
    // back before the shared dispatch-error call that finish() emits.
    c.cache = c.chosen;
    for (size_t i = 0; i < c.dispatch_errors.size(); ++i) {
        compiler_->set_label(c.dispatch_errors[i], compiler_->label());
        write_back(true);
        c.switch_error_jumps[c.first_dispatch_error + i].jump = compiler_->jump();
    }
    c.dispatch_errors.clear();
    c.cache.clear();
    compiler_->set_live_cache(0, 0);
    compiler_->set_loose_float_cache(0);
}

// For an mtc1 to a cached even register at `i`: the index of the mtc1 to the
// odd register above it that follows within a few operations, none of which
// touches the two registers or the second source, or 0.
size_t LiveGenerator::mtc1_partner(size_t i) const {
    auto& c = *context_;
    const auto& r = c.recorded;
    const auto mtc1 = [&](size_t k, int& fs, int& rt) {
        const OpKey& key = r[k].key;
        const uint32_t want = uint32_t(UnaryOpType::None) | uint32_t(Operand::FsU32L) << 8 | uint32_t(Operand::Rt) << 16;
        if (r[k].kind != LiveGeneratorContext::Kind::Other || key.w[0] != 2 || key.w[1] != want) return false;
        fs = int(key.w[4] >> 8 & 31);
        rt = int(key.w[3] >> 16 & 31);
        return true;
    };
    int fs = 0, rt = 0;
    if (!c.odd_words || !mtc1(i, fs, rt) || (fs & 1) || c.cache.fpr[size_t(fs)] < 0 ||
        (c.chosen.narrow >> fs & 1)) {
        return 0;
    }
    uint64_t written = 0;
    for (size_t j = i + 1; j < r.size() && j <= i + 4; ++j) {
        int fs2 = 0, rt2 = 0;
        if (mtc1(j, fs2, rt2) && fs2 == fs + 1) return (written >> rt2 & 1) ? 0 : j;
        const Access& a = r[j].access;
        const uint32_t pair = 3u << fs;
        if (r[j].kind != LiveGeneratorContext::Kind::Other || !a.data || a.at_home ||
            ((a.float_reads | a.float_writes | a.float_words | a.float_wide) & pair)) {
            return 0;
        }
        written |= a.writes;
    }
    return 0;
}

void LiveGenerator::emit_recorded(size_t index) const {
    auto& c = *context_;
    const auto& op = c.recorded[index];
    const Access& a = op.access;
    // Labels, jumps and everything that reads registers whole see extended values.
    if (!a.data || a.at_home) operations().settle();
    if (a.at_home) {
        write_back(true);
        c.cache.clear();
        compiler_->set_live_cache(0, 0);
        op.run(op.closure);
        // A call out may have changed the FR mode.
        if (c.odd_words && !a.leaves) operations().note_odd_mode();
        if (a.leaves) {
            c.cache = c.chosen;
            compiler_->set_live_cache(live_mask(c.cache.gpr), live_float_mask(c.cache.fpr));
        } else {
            reload(true);
        }
        return;
    }
    const uint32_t words = [&] {
        uint32_t m = 0;
        for (int f = 0; f < 32; ++f) m |= (a.float_words >> f & 1) && c.cache.fpr[f] >= 0 ? 1u << f : 0;
        return m;
    }();
    if (words != 0) {
        for (int f = 0; f < 32; ++f) {
            if (!(words >> f & 1)) continue;
            if (c.floats_written >> f & 1) float_home(*compiler_, c.chosen, f, true);
            c.cache.fpr[f] = -1;
        }
        compiler_->set_live_cache(live_mask(c.cache.gpr), live_float_mask(c.cache.fpr));
    }
    c.cache.narrow = c.chosen.narrow;
    c.cache.dirty_floats = c.floats_written;
    c.cache.odd_mode_in_frame = c.odd_words;
    op.run(op.closure);
    // What the operation wrote is whole again, except its own unextended result.
    c.cache.pending &= ~(a.writes & ~a.word_result);
    if (words != 0) reload(true);
}

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    Access a;
    note(a, op.output, ctx, true, op.type == BinaryOpType::LW || op.type == BinaryOpType::LD);
    note(a, op.operands.operands[0], ctx, false);
    note(a, op.operands.operands[1], ctx, false);
    // The unaligned loads merge into the register and work in scratch registers.
    if (op.type == BinaryOpType::LDL || op.type == BinaryOpType::LDR || op.type == BinaryOpType::LWL ||
        op.type == BinaryOpType::LWR) {
        note(a, op.output, ctx, false);
        a.at_home = true;
    }
    a.data = true;
    if (op.type == BinaryOpType::Add32 || op.type == BinaryOpType::Sub32 || op.type == BinaryOpType::Sll32 ||
        op.type == BinaryOpType::Srl32) {
        a.word_result = a.writes;
    }
    record(a, [this, op, ctx] { operations().binary(op, ctx); });
    set_key(key_of(1, uint32_t(op.type) | uint32_t(op.output) << 8 | uint32_t(op.operands.operands[0]) << 16 |
                          uint32_t(op.operands.operands[1]) << 24,
                   uint32_t(op.operands.operand_operations[0]) | uint32_t(op.operands.operand_operations[1]) << 8,
                   ctx));
}

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    Access a;
    const bool move = op.operation == UnaryOpType::None || op.operation == UnaryOpType::ToInt32;
    const bool to_gpr = op.output == Operand::Rd || op.output == Operand::Rs || op.output == Operand::Rt;
    const bool from_gpr = op.input == Operand::Rd || op.input == Operand::Rs || op.input == Operand::Rt;
    note(a, op.output, ctx, true, op.operation == UnaryOpType::None && from_gpr);
    note(a, op.input, ctx, false, move && to_gpr);
    if (host_conversion(op.operation)) a.at_home = true;
    a.data = true;
    // mfc1 may leave its result unextended.
    if (op.operation == UnaryOpType::ToInt32 && to_gpr) a.word_result = a.writes;
    record(a, [this, op, ctx] { operations().unary(op, ctx); });
    set_key(key_of(2, uint32_t(op.operation) | uint32_t(op.output) << 8 | uint32_t(op.input) << 16, 0, ctx));
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    Access a;
    note(a, Operand::Rs, ctx, false);
    note(a, op.value_input, ctx, false,
         op.type == StoreOpType::SW || op.type == StoreOpType::SWC1 || op.type == StoreOpType::SD ||
             op.type == StoreOpType::SDC1);
    if (op.type == StoreOpType::SWL || op.type == StoreOpType::SWR || op.type == StoreOpType::SDL ||
        op.type == StoreOpType::SDR) {
        a.at_home = true;
    }
    a.data = true;
    record(a, [this, op, ctx] { operations().store(op, ctx); });
    set_key(key_of(3, uint32_t(op.type), uint32_t(op.value_input), ctx));
}

void LiveGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    Access a = gpr_access({reg1, reg2}, {}, false);
    a.writes |= uint64_t(1) << RegisterCache::kHi | uint64_t(1) << RegisterCache::kLo;
    a.data = true;
    record(a, [this, instr_id, reg1, reg2] { operations().muldiv(instr_id, reg1, reg2); });
    set_key(key_of(4, uint32_t(instr_id), uint32_t(reg1 & 0xFF) | uint32_t(reg2 & 0xFF) << 8, InstructionContext{}));
}

void LiveGenerator::emit_function_start(const std::string& function_name, size_t func_index) const {
    auto& c = *context_;
    c.function_name = function_name;
    c.function_index = func_index;
    c.function_valid = func_index < c.function_labels.size();
    if (!c.function_valid) {
        refuse(fmt::format("function index {} beyond the unit's {} functions", func_index, c.function_labels.size()));
    }
    c.clear_recorded();
    c.recorded_labels.clear();
    c.loops.clear();
    c.first_dispatch_error = c.switch_error_jumps.size();
}

void LiveGenerator::emit_function_end() const {
    auto& c = *context_;
    if (c.function_valid) emit_recorded_function();
    c.clear_recorded();
    // A goto whose label the function never placed.
    for (const auto& [name, label] : c.labels) {
        if (compiler_->is_bound(label)) continue;
        address_ = c.label_first_use[name];
        refuse(fmt::format("jump to {}, which the function never places", name));
    }
    for (const auto& dispatch : c.pending_dispatches) {
        for (size_t i = 0; i < dispatch.labels.size(); ++i) {
            auto it = c.labels.find(dispatch.labels[i]);
            if (it == c.labels.end() || !compiler_->is_bound(it->second)) {
                address_ = dispatch.vram;
                refuse(fmt::format("jump-table entry {}, which the function never places", dispatch.labels[i]));
                break;
            }
            compiler_->set_table_entry(dispatch.table, i, it->second);
        }
    }
    c.pending_dispatches.clear();
    c.labels.clear();
    c.label_first_use.clear();
    if (c.open_branch) refuse("a branch block that is never closed");
    c.open_branch.reset();
    c.function_valid = false;
}

void LiveGenerator::emit_label(const std::string& label_name) const {
    const size_t position = context_->recorded.size();
    context_->recorded_labels.emplace(label_name, position);
    record({}, [this, label_name, position] {
        auto& c = *context_;
        // Loop heads start on a 16-byte boundary, as a compiler places them:
        // how a short loop body falls across lines sways its speed.
        if (position < c.loop_heads.size() && c.loop_heads[position]) compiler_->align_code(16);
        auto [it, added] = c.labels.try_emplace(label_name, Label{});
        if (added) it->second = compiler_->new_label();
        // A repeated name keeps its first place.
        if (!compiler_->is_bound(it->second)) compiler_->bind(it->second);
    });
}

void LiveGenerator::emit_goto(const std::string& target) const {
    auto& c = *context_;
    // A jump back to a label already seen closes a loop.
    if (auto it = c.recorded_labels.find(target); it != c.recorded_labels.end()) {
        c.loops.push_back({it->second, c.recorded.size()});
    }
    record({}, [this, target] { compiler_->jump_to(label_named(target)); });
    if (c.recorded.empty()) return;
    c.recorded.back().kind = LiveGeneratorContext::Kind::Goto;
    c.recorded.back().extra = uint32_t(c.goto_targets.size());
    c.goto_targets.push_back(target);
}

// A compare and jump to `target` taken when the branch's condition is
// `when` (true: the branch is taken; false: it is not). Fails on the forms
// the backend cannot express.
void LiveGenerator::branch_jump(const ConditionalBranchOp& op, const InstructionContext& ctx, bool when,
                                Label target) const {
    const UnaryOpType conv0 = op.operands.operand_operations[0];
    const UnaryOpType conv1 = op.operands.operand_operations[1];
    if ((conv0 != UnaryOpType::None && conv0 != UnaryOpType::ToS64) || conv1 != UnaryOpType::None ||
        low_half(op.operands.operands[0]) || low_half(op.operands.operands[1]) || ctx.reloc_type != 0) {
        return refuse("a branch form the native code cannot express");
    }
    const bool is_signed = conv0 == UnaryOpType::ToS64;
    Cond taken;
    switch (op.comparison) {
        case BinaryOpType::Equal: taken = Cond::Eq; break;
        case BinaryOpType::NotEqual: taken = Cond::Ne; break;
        case BinaryOpType::Less: taken = is_signed ? Cond::LtS : Cond::LtU; break;
        case BinaryOpType::LessEq: taken = is_signed ? Cond::LeS : Cond::LeU; break;
        case BinaryOpType::Greater: taken = is_signed ? Cond::GtS : Cond::GtU; break;
        case BinaryOpType::GreaterEq: taken = is_signed ? Cond::GeS : Cond::GeU; break;
        default: return refuse("a branch comparison the native code cannot express");
    }
    const auto negate = [](Cond c) {
        switch (c) {
            case Cond::Eq: return Cond::Ne;
            case Cond::Ne: return Cond::Eq;
            case Cond::LtS: return Cond::GeS;
            case Cond::GeS: return Cond::LtS;
            case Cond::LeS: return Cond::GtS;
            case Cond::GtS: return Cond::LeS;
            case Cond::LtU: return Cond::GeU;
            case Cond::GeU: return Cond::LtU;
            case Cond::LeU: return Cond::GtU;
            case Cond::GtU: return Cond::LeU;
        }
        return c;
    };
    LiveOperations ops = operations();
    const NOp a = ops.int_operand(op.operands.operands[0], ctx);
    const NOp b = ops.int_operand(op.operands.operands[1], ctx);
    compiler_->cmp_jump_to(when ? taken : negate(taken), Width::W64, a, b, target);
}

Label LiveGenerator::label_named(const std::string& name) const {
    auto [it, added] = context_->labels.try_emplace(name, Label{});
    if (added) {
        it->second = compiler_->new_label();
        context_->label_first_use.emplace(name, address_);
    }
    return it->second;
}

void LiveGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    auto& c = *context_;
    Access a;
    note(a, op.operands.operands[0], ctx, false);
    note(a, op.operands.operands[1], ctx, false);
    a.float_words = 0;  // the forms with float words fail in branch_jump
    a.at_home = false;
    record(a, [this, op, ctx] {
        auto& c = *context_;
        if (c.open_branch) return refuse("a branch inside the block of another branch");
        // The jump skips the block, so it is taken when the condition is false.
        c.open_branch = compiler_->new_label();
        branch_jump(op, ctx, false, *c.open_branch);
    });
    if (c.recorded.empty()) return;
    c.recorded.back().kind = LiveGeneratorContext::Kind::Branch;
    c.recorded.back().extra = uint32_t(c.branches.size());
    c.branches.push_back({op, ctx});
}

void LiveGenerator::emit_branch_close() const {
    auto& c = *context_;
    record({}, [this] {
        auto& c = *context_;
        if (!c.open_branch) return refuse("a branch block closed that was never opened");
        compiler_->bind(*c.open_branch);
        c.open_branch.reset();
    });
    if (!c.recorded.empty()) c.recorded.back().kind = LiveGeneratorContext::Kind::Close;
}

// ---- calls ------------------------------------------------------------------------------------

void LiveGenerator::emit_function_call_lookup(uint32_t addr) const {
    record(at_home(), [this, addr] {
        if (inputs_.get_function == nullptr) return refuse("a call through the function lookup, which the unit lacks");
        compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int32_t>(addr)));
        compiler_->call_host(host(inputs_.get_function), Ret::Int);
        compiler_->mov(Move::M64, Reg::R3, Reg::R0);
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        compiler_->icall(Reg::R3, Ret::None);
    });
}

void LiveGenerator::emit_function_call_by_register(int reg) const {
    record(gpr_access({reg}, {}, true), [this, reg] {
        if (inputs_.get_function == nullptr) return refuse("a call through the function lookup, which the unit lacks");
        compiler_->mov(Move::S32, Reg::R0, reg == 0 ? NOp::imm(0) : LiveOperations::home(reg & 31));
        compiler_->call_host(host(inputs_.get_function), Ret::Int);
        compiler_->mov(Move::M64, Reg::R3, Reg::R0);
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        compiler_->icall(Reg::R3, Ret::None);
    });
}

void LiveGenerator::emit_function_call(const Context&, size_t function_index) const {
    record(at_home(), [this, function_index] {
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        auto& labels = context_->function_labels;
        if (function_index >= labels.size()) {
            return refuse(fmt::format("call of function {}, beyond the unit's {} functions", function_index,
                                      labels.size()));
        }
        if (!labels[function_index].valid()) {
            labels[function_index] = compiler_->new_label();
            context_->first_calls.push_back({function_index, context_->function_index, address_});
        }
        compiler_->call_to(labels[function_index]);
    });
}

void LiveGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section_index, size_t symbol_index,
                                                        uint32_t target_section_offset) const {
    record(at_home(), [this, section_index, symbol_index, target_section_offset] {
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        if (section_index == IMPORT_SECTION) {
            const native::Slot slot = compiler_->new_slot(host(&unbound_import_call));
            compiler_->call_slot(slot, Ret::None);
            context_->import_calls.emplace(symbol_index, slot);
        } else {
            const native::Slot slot = compiler_->new_slot(host(&unbound_reference_call));
            compiler_->call_slot(slot, Ret::None);
            context_->reference_calls.push_back({{section_index, target_section_offset}, slot});
        }
    });
}

void LiveGenerator::emit_named_function_call(const std::string& function_name) const {
    refuse(fmt::format("call of {}, a function the unit does not have", function_name));
}

void LiveGenerator::emit_return(const Context&, size_t func_index) const {
    Access a = at_home();
    a.leaves = true;
    record(a, [this, func_index] {
        if (auto it = inputs_.return_func_hooks.find(func_index); it != inputs_.return_func_hooks.end()) {
            run_hook(it->second);
        }
        compiler_->ret();
    });
}

// ---- jump tables ---------------------------------------------------------------------------------

void LiveGenerator::emit_switch(const Context& context, const JumpTable& jtbl, int reg) const {
    record(gpr_access({reg}, {}, false), [this, &context, jtbl, reg] {
        auto& c = *context_;
        LiveGeneratorContext::PendingDispatch dispatch;
        dispatch.vram = address_;
        for (uint32_t entry : jtbl.entries) dispatch.labels.push_back(fmt::format("L_{:08X}", entry));
        dispatch.table = compiler_->new_table(jtbl.entries.size());

        // T0 = the byte offset of the selected entry in the table: the jump
        // register holds the entry's console address.
        InstructionContext jump_register;
        jump_register.rs = reg & 31;
        const NOp selected = operations().int_operand(Operand::Rs, jump_register);
        if (jtbl.section_index >= context.sections.size()) {
            return refuse(fmt::format("jump table in section {}, which the unit does not have", jtbl.section_index));
        }
        const Section& section = context.sections[jtbl.section_index];
        if (section.relocatable) {
            size_t index = jtbl.section_index;
            if (!inputs_.original_section_indices.empty()) {
                if (index >= inputs_.original_section_indices.size()) {
                    return refuse(fmt::format("jump table in section {}, which has no base section", index));
                }
                index = static_cast<uint16_t>(inputs_.original_section_indices[index]);
            }
            if (inputs_.local_section_addresses == nullptr) {
                return refuse("jump table in a relocatable section without section addresses");
            }
            // The section's load address, read at run time, plus the table's place in it.
            compiler_->mov(Move::S32, Reg::T0, NOp::abs(inputs_.local_section_addresses + index));
            compiler_->op2(Op2::Sub, Width::W64, Reg::T0, selected, Reg::T0);
            if (jtbl.vram != section.vram) {
                compiler_->op2(Op2::Sub, Width::W64, Reg::T0, Reg::T0,
                               NOp::imm(static_cast<uint32_t>(jtbl.vram - section.vram)));
            }
        } else {
            compiler_->op2(Op2::Sub, Width::W64, Reg::T0, selected, NOp::imm(static_cast<int32_t>(jtbl.vram)));
        }
        // The entry index: rotated, an offset that is not a multiple of 4
        // keeps its low bits at the top and fails the bound check like one
        // past the end (it would pick up half of one native entry).
        compiler_->op2(Op2::Rotr, Width::W64, Reg::T0, Reg::T0, NOp::imm(2));
        c.dispatch_errors.push_back(
            compiler_->cmp_jump(Cond::GeU, Width::W64, Reg::T0, NOp::imm(static_cast<int64_t>(jtbl.entries.size()))));
        c.switch_error_jumps.push_back({jtbl.jr_vram, jtbl.vram, Jump{}, c.function_name});
        // Native entries are 8 bytes.
        compiler_->op2(Op2::Shl, Width::W64, Reg::T0, Reg::T0, NOp::imm(3));
        compiler_->ijump_table(dispatch.table, Reg::T0);
        c.pending_dispatches.push_back(std::move(dispatch));
    });
}

// The whole dispatch is in emit_switch; these exist for the C form.
void LiveGenerator::emit_jtbl_addend_declaration(const JumpTable&, int) const {}
void LiveGenerator::emit_case(int, const std::string&) const {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) const {}
void LiveGenerator::emit_switch_close() const {}
void LiveGenerator::emit_check_fr(int) const {}
void LiveGenerator::emit_check_nan(int, bool) const {}
void LiveGenerator::emit_comment(const std::string&) const {}

// ---- runtime services -----------------------------------------------------------------------------

void LiveGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) return;
    record(gpr_access({}, {reg}, true), [this, reg] {
        compiler_->mov(Move::M64, Reg::R0, Reg::S1);
        if (inputs_.cop0_status_read == nullptr) {
            return refuse("an operation whose runtime entry the unit was not given");
        }
        compiler_->call_host(host(inputs_.cop0_status_read), Ret::Int);
        compiler_->mov(Move::M64, LiveOperations::home(reg & 31), Reg::R0);
    });
}

void LiveGenerator::emit_cop0_status_write(int reg) const {
    record(gpr_access({reg}, {}, true), [this, reg] {
        compiler_->mov(Move::M64, Reg::R0, Reg::S1);
        compiler_->mov(Move::M64, Reg::R1, reg == 0 ? NOp::imm(0) : LiveOperations::home(reg & 31));
        call_runtime(host(inputs_.cop0_status_write));
    });
}

void LiveGenerator::emit_cop1_cs_read(int reg) const {
    if (reg == 0) return;
    record(gpr_access({}, {reg}, true), [this, reg] {
        compiler_->call_host(host(&get_cop1_cs), Ret::Int);
        compiler_->mov(Move::S32, LiveOperations::home(reg & 31), Reg::R0);
    });
}

void LiveGenerator::emit_cop1_cs_write(int reg) const {
    record(gpr_access({reg}, {}, true), [this, reg] {
        compiler_->mov(Move::M64, Reg::R0, reg == 0 ? NOp::imm(0) : LiveOperations::home(reg & 31));
        compiler_->call_host(host(&set_cop1_cs), Ret::None);
    });
}

void LiveGenerator::emit_syscall(uint32_t instr_vram) const {
    record(at_home(), [this, instr_vram] {
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int32_t>(instr_vram)));
        compiler_->call_host(inputs_.syscall_handler ? host(inputs_.syscall_handler) : host(&unhandled_syscall),
                             Ret::None);
    });
}

void LiveGenerator::emit_do_break(uint32_t instr_vram) const {
    record(at_home(), [this, instr_vram] {
        compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int64_t>(instr_vram)));
        call_runtime(host(inputs_.do_break));
    });
}

void LiveGenerator::emit_pause_self() const {
    record(at_home(), [this] {
        load_rdram(Reg::R0);
        call_runtime(host(inputs_.pause_self));
    });
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) const {
    record(at_home(), [this, event_index] {
        load_rdram(Reg::R0);
        compiler_->mov(Move::M64, Reg::R1, Reg::S1);
        compiler_->mov(Move::M64, Reg::R2,
                       NOp::imm(static_cast<int64_t>(uint32_t(event_index + inputs_.base_event_index))));
        call_runtime(host(inputs_.trigger_event));
    });
}

// ---- finish ------------------------------------------------------------------------------------------

LiveGeneratorOutput LiveGenerator::finish() {
    LiveGeneratorOutput out;
    if (finished_) refuse("the unit was already finished");
    if (errored_) {
        out.refusal = refusal_;
        return out;
    }
    finished_ = true;
    auto& c = *context_;
    const auto unit_refusal = [&](std::string reason) {
        out.refusal = Refusal{SIZE_MAX, 0, std::move(reason)};
        return std::move(out);
    };
    // A direct call of a function that was never started.
    for (const auto& call : c.first_calls) {
        if (compiler_->is_bound(c.function_labels[call.callee])) continue;
        out.refusal = Refusal{call.caller, call.vram, fmt::format("call of function {}, which was never translated",
                                                                  call.callee)};
        return out;
    }
    if (!c.switch_error_jumps.empty()) {
        if (inputs_.switch_error == nullptr) return unit_refusal("jump tables without the dispatch-error entry");
        std::vector<Jump> to_return;
        for (const auto& error : c.switch_error_jumps) {
            compiler_->set_label(error.jump, compiler_->label());
            auto name = std::make_unique<char[]>(error.function_name.size() + 1);
            std::memcpy(name.get(), error.function_name.c_str(), error.function_name.size() + 1);
            compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int64_t>(reinterpret_cast<uintptr_t>(name.get()))));
            compiler_->mov(Move::M64, Reg::R1, NOp::imm(static_cast<int64_t>(error.instr_vram)));
            compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(error.jtbl_vram)));
            compiler_->call_host(host(inputs_.switch_error), Ret::None);
            to_return.push_back(compiler_->jump());
            out.string_literals.push_back(std::move(name));
        }
        // The entry never returns; should it, the function returns plainly.
        const Label done = compiler_->label();
        compiler_->ret();
        for (Jump j : to_return) compiler_->set_label(j, done);
        c.switch_error_jumps.clear();
    }

    std::unique_ptr<native::CodeBlock> block = compiler_->generate();
    if (!block) {
        out.string_literals.clear();
        return unit_refusal("the native code could not be generated: " + compiler_->error());
    }
    out.code_size = block->code_size();
    out.functions.resize(c.function_labels.size(), nullptr);
    for (size_t i = 0; i < c.function_labels.size(); ++i) {
        if (c.function_labels[i].valid() && block->address(c.function_labels[i])) {
            out.functions[i] = block->entry<TranslatedFunc>(c.function_labels[i]);
        }
    }
    out.reference_symbol_jumps = std::move(c.reference_calls);
    out.import_symbol_jumps = std::move(c.import_calls);
    out.code = std::move(block);
    // The emitter stays until destruction, so a stray call after finish()
    // lands in a block that is never generated instead of a null emitter.
    errored_ = false;
    out.good = true;
    return out;
}

// ---- shims ---------------------------------------------------------------------------------------------

ShimFunction::ShimFunction(void (*function)(uint8_t*, zarnet_context*, uint64_t), uint64_t value) {
    native::Emitter e;
    const Label entry = e.label();
    e.enter(native::Args::InScratch);
    e.mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(value)));
    e.tail_call_host(host(function));
    code = e.generate();
    if (code) func = code->entry<TranslatedFunc>(entry);
}

ShimFunction::~ShimFunction() {
    func = nullptr;
    code.reset();
}

}  // namespace N64Zarnet
