// A seeded differential over every floating-point form the translator
// accepts: random functions whose loops hold each form (and call a function
// that changes float registers while others stay live across the call) run
// through the reference interpreter, the C text (compiled by the host
// compiler) and the native backend, which must leave the same registers, the
// same guest memory and the same rounding mode. Half the functions run with
// FR clear, where an odd register is the upper word of the even one below it
// and only word moves, loads and stores may name it; half with FR set. A
// coverage table built from the generated words checks that each form of the
// operation tables was generated inside a loop in both modes, every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/operations.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "hand_made_program.hpp"
#include "mips_interpreter.hpp"
#include "pseudo_config.hpp"
#include "three_way_support.hpp"

namespace {

using namespace N64Zarnet;
using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;
using mips::InstrId;

constexpr uint32_t kData = 0x80004000;  // gp: loads and stores below +0x400, constants from +0x800
constexpr int kStoreSpan = 0x400;
constexpr int kSingles = 0x800, kDoubles = 0xA00;

// Values that round, ceil and floor see: inside the word range, ties included,
// so that every form defines its result.
constexpr double kInRange[] = {0.0,  -0.0,  0.5,   -0.5,        1.5,         2.5,     -2.5,     3.7,
                               -3.7, 1e-30, -1e-30, 123456.789, -98765.4321, 1.0e9,   -1.0e9,   2147483520.0,
                               -2147483648.0, 7.0};
constexpr int kInRangeCount = int(std::size(kInRange));

// Every form the translator accepts that touches coprocessor 1: the rows of
// the operation tables with a float operand or the compare flag, and the
// control-register moves.
std::set<InstrId> float_forms() {
    const auto touches = [](Operand k) { return is_float_operand(k) || k == Operand::Cop1cs; };
    std::set<InstrId> out{InstrId::cfc1, InstrId::ctc1};
    for (const auto& [id, op] : unary_ops)
        if (touches(op.output) || touches(op.input)) out.insert(id);
    for (const auto& [id, op] : binary_ops)
        if (touches(op.output) || touches(op.operands.operands[0]) || touches(op.operands.operands[1])) out.insert(id);
    for (const auto& [id, op] : conditional_branch_ops)
        if (touches(op.operands.operands[0]) || touches(op.operands.operands[1])) out.insert(id);
    for (const auto& [id, op] : store_ops)
        if (touches(op.value_input)) out.insert(id);
    return out;
}

enum class Shape : uint8_t { Arith, Unary, FromInt, ToInt, Rounded, Compare, Branch, Move, Control, Memory };
constexpr int S = 16, D = 17, W = 20, L = 21;

// One form and its encoding: format and function field for the arithmetic
// shapes; the rs field for moves; the opcode for loads and stores; nd/tf for
// branches.
struct Form {
    InstrId id;
    Shape shape;
    int fmt;
    int code;
    bool odd = false;  // a word form dealt to name an odd register
};

std::vector<Form> form_table() {
    using I = InstrId;
    std::vector<Form> f = {
        {I::add_s, Shape::Arith, S, 0},      {I::sub_s, Shape::Arith, S, 1},      {I::mul_s, Shape::Arith, S, 2},
        {I::div_s, Shape::Arith, S, 3},      {I::add_d, Shape::Arith, D, 0},      {I::sub_d, Shape::Arith, D, 1},
        {I::mul_d, Shape::Arith, D, 2},      {I::div_d, Shape::Arith, D, 3},      {I::sqrt_s, Shape::Unary, S, 4},
        {I::abs_s, Shape::Unary, S, 5},      {I::mov_s, Shape::Unary, S, 6},      {I::neg_s, Shape::Unary, S, 7},
        {I::sqrt_d, Shape::Unary, D, 4},     {I::abs_d, Shape::Unary, D, 5},      {I::mov_d, Shape::Unary, D, 6},
        {I::neg_d, Shape::Unary, D, 7},      {I::cvt_d_s, Shape::Unary, S, 33},   {I::cvt_s_d, Shape::Unary, D, 32},
        {I::cvt_s_w, Shape::FromInt, W, 32}, {I::cvt_d_w, Shape::FromInt, W, 33}, {I::cvt_s_l, Shape::FromInt, L, 32},
        {I::cvt_d_l, Shape::FromInt, L, 33}, {I::cvt_w_s, Shape::ToInt, S, 36},   {I::cvt_w_d, Shape::ToInt, D, 36},
        {I::cvt_l_s, Shape::ToInt, S, 37},   {I::cvt_l_d, Shape::ToInt, D, 37},   {I::trunc_w_s, Shape::ToInt, S, 13},
        {I::trunc_w_d, Shape::ToInt, D, 13}, {I::round_w_s, Shape::Rounded, S, 12}, {I::ceil_w_s, Shape::Rounded, S, 14},
        {I::floor_w_s, Shape::Rounded, S, 15}, {I::round_w_d, Shape::Rounded, D, 12}, {I::ceil_w_d, Shape::Rounded, D, 14},
        {I::floor_w_d, Shape::Rounded, D, 15}, {I::bc1f, Shape::Branch, 0, 0},    {I::bc1t, Shape::Branch, 0, 1},
        {I::bc1fl, Shape::Branch, 0, 2},     {I::bc1tl, Shape::Branch, 0, 3},     {I::mfc1, Shape::Move, 0, 0},
        {I::dmfc1, Shape::Move, 0, 1},       {I::mtc1, Shape::Move, 0, 4},        {I::dmtc1, Shape::Move, 0, 5},
        {I::cfc1, Shape::Control, 0, 2},     {I::ctc1, Shape::Control, 0, 6},     {I::lwc1, Shape::Memory, 0, 0x31},
        {I::ldc1, Shape::Memory, 0, 0x35},   {I::swc1, Shape::Memory, 0, 0x39},   {I::sdc1, Shape::Memory, 0, 0x3D},
    };
    const I singles[16] = {I::c_f_s,  I::c_un_s,   I::c_eq_s,  I::c_ueq_s, I::c_olt_s, I::c_ult_s,
                           I::c_ole_s, I::c_ule_s, I::c_sf_s,  I::c_ngle_s, I::c_seq_s, I::c_ngl_s,
                           I::c_lt_s, I::c_nge_s,  I::c_le_s,  I::c_ngt_s};
    const I doubles[16] = {I::c_f_d,  I::c_un_d,   I::c_eq_d,  I::c_ueq_d, I::c_olt_d, I::c_ult_d,
                           I::c_ole_d, I::c_ule_d, I::c_df_d,  I::c_ngle_d, I::c_deq_d, I::c_ngl_d,
                           I::c_lt_d, I::c_nge_d,  I::c_le_d,  I::c_ngt_d};
    for (int cond = 0; cond < 16; ++cond) {
        f.push_back({singles[cond], Shape::Compare, S, 48 + cond});
        f.push_back({doubles[cond], Shape::Compare, D, 48 + cond});
    }
    return f;
}

// The word forms: the only ones that may name an odd register with FR clear.
bool word_form(InstrId id) {
    return id == InstrId::mtc1 || id == InstrId::mfc1 || id == InstrId::lwc1 || id == InstrId::swc1;
}

struct GeneratedFunction {
    std::string name;
    bool fr = false;
    bool caller = false;
    uint32_t loop_begin = 0, loop_end = 0;  // loop head to the back branch's delay slot (callers)
};

class RandomFloatProgram {
public:
    RandomFloatProgram(uint32_t seed, bool fr) : rng_(seed), fr_(fr), forms_(form_table()) {
        // With FR clear: five even registers and the odd halves above them;
        // with FR set: ten registers of either parity.
        std::vector<int> all(32);
        for (int i = 0; i < 32; ++i) all[size_t(i)] = i;
        std::shuffle(all.begin(), all.end(), rng_);
        for (int r : all) {
            if (fr_) {
                std::vector<int>& side = r & 1 ? odd_ : even_;
                if (side.size() < 5) side.push_back(r);
            } else if (!(r & 1) && even_.size() < 5) {
                even_.push_back(r);
                odd_.push_back(r + 1);
            }
        }
    }

    // A leaf function that changes some of the float registers its caller
    // keeps; its own loop keeps values in the native backend's cache registers.
    void callee(Asm& a) {
        label_base_ = "c";
        body(a, nullptr, 4);
        a.ori(s5, zero, 3);
        a.label("leaf_loop");
        inner(a, nullptr, 8);
        a.addiu(s5, s5, -1);
        a.bgtz(s5, "leaf_loop");
        a.nop();
        body(a, nullptr, 3);
        a.jr(ra);
        a.nop();
    }

    // An outer loop around an inner loop and a call of `callee`. The forms
    // that need every value at home in the native backend (host calls and
    // the control register) go to the outer loop, the rest to the inner one,
    // whose registers the backend then caches.
    void caller(Asm& a, std::vector<Form> dealt, uint32_t callee, GeneratedFunction& out) {
        label_base_ = "k";
        std::shuffle(dealt.begin(), dealt.end(), rng_);
        std::vector<Form> outer[2], cached;
        for (const Form& f : dealt) {
            if (at_home(f)) {
                outer[outer[0].size() > outer[1].size()].push_back(f);
            } else {
                cached.push_back(f);
            }
        }
        a.ori(s7, zero, 2);
        out.loop_begin = a.here();
        a.label("loop");
        body(a, &outer[0], 2);
        a.ori(s6, zero, 3 + int(rng_() % 2));
        a.label("inner");
        inner(a, &cached, 6);
        a.addiu(s6, s6, -1);
        a.bgtz(s6, "inner");
        a.nop();
        a.jal(callee);
        single(a);  // delay slot
        body(a, &outer[1], 2);
        a.addiu(s7, s7, -1);
        a.bgtz(s7, "loop");
        a.nop();
        out.loop_end = a.here();
        body(a, nullptr, 3);
        a.jr(ra);
        a.nop();
    }

    // Forms the native backend runs with every value at home.
    static bool at_home(const Form& f) {
        switch (f.id) {
            case InstrId::cvt_w_s: case InstrId::cvt_w_d: case InstrId::cvt_l_s: case InstrId::cvt_l_d:
            case InstrId::sqrt_s: case InstrId::sqrt_d: case InstrId::cfc1: case InstrId::ctc1:
                return true;
            default:
                return f.shape == Shape::Rounded;
        }
    }

private:
    int pick(const std::vector<int>& from) { return from[rng_() % from.size()]; }
    int gpr_out() { return rng_() % 16 == 0 ? zero : pick(gprs_); }
    int gpr_in() { return rng_() % 12 == 0 ? zero : pick(gprs_); }
    // A register for singles, doubles and 64-bit views (even with FR clear).
    int full() { return fr_ ? (rng_() % 2 ? pick(odd_) : pick(even_)) : pick(even_); }
    // A register for a word move, load or store.
    int word_register(bool odd) { return odd || rng_() % 2 ? pick(odd_) : pick(even_); }

    void inner(Asm& a, std::vector<Form>* dealt, int extra) {
        inner_ = true;
        body(a, dealt, extra);
        inner_ = false;
    }

    static uint32_t cop1(int fmt, int ft, int fs, int fd, int funct) {
        return 0x44000000u | uint32_t(fmt) << 21 | uint32_t(ft) << 16 | uint32_t(fs) << 11 | uint32_t(fd) << 6 |
               uint32_t(funct);
    }

    const Form& random_form(bool single_instruction) {
        for (;;) {
            const Form& f = forms_[rng_() % forms_.size()];
            if (f.shape == Shape::Branch) continue;
            if (single_instruction && f.shape == Shape::Rounded) continue;
            if (inner_ && at_home(f)) continue;
            return f;
        }
    }

    const Form& random_branch() {
        for (;;) {
            const Form& f = forms_[rng_() % forms_.size()];
            if (f.shape == Shape::Branch) return f;
        }
    }

    // One instruction that may sit in a delay slot.
    void single(Asm& a) { emit(a, random_form(true), false); }

    // Integer steps that build float bit patterns in the registers mtc1 and dmtc1 read.
    void integer(Asm& a) {
        static const int uppers[] = {0x3F80, 0x4020, 0xC020, 0x7F80, 0xFF80, 0x7FC0, 0x4F00,
                                     0xCF00, 0x5F00, 0x3FF0, 0x4004, 0x7FF0, 0x0000, 0x8000};
        const int r = pick(gprs_);
        switch (rng_() % 5) {
            case 0: a.lui(r, uppers[rng_() % std::size(uppers)]); break;
            case 1: a.ori(r, r, int(rng_() & 0xFFFF)); break;
            case 2: a.dsll32(r, r, 0); break;
            case 3: a.daddu(r, r, pick(gprs_)); break;
            default: a.addiu(r, r, int(rng_() % 64) - 32); break;
        }
    }

    void emit(Asm& a, const Form& f, bool odd_word) {
        switch (f.shape) {
            case Shape::Arith: a.word(cop1(f.fmt, full(), full(), full(), f.code)); break;
            case Shape::Unary: a.word(cop1(f.fmt, 0, full(), full(), f.code)); break;
            case Shape::FromInt:
            case Shape::ToInt: a.word(cop1(f.fmt, 0, full(), full(), f.code)); break;
            case Shape::Rounded: {
                // The source gets an in-range value first.
                const int source = full(), k = int(rng_() % kInRangeCount);
                f.fmt == S ? a.lwc1(source, kSingles + 4 * k, gp) : a.ldc1(source, kDoubles + 8 * k, gp);
                a.word(cop1(f.fmt, 0, source, full(), f.code));
                break;
            }
            case Shape::Compare: a.word(cop1(f.fmt, full(), full(), 0, f.code)); break;
            case Shape::Move: {
                const bool to_gpr = f.code < 4;
                const int fs = word_form(f.id) ? word_register(odd_word) : full();
                a.word(0x44000000u | uint32_t(f.code) << 21 | uint32_t(to_gpr ? gpr_out() : gpr_in()) << 16 |
                       uint32_t(fs) << 11);
                break;
            }
            case Shape::Control:
                a.word(0x44000000u | uint32_t(f.code) << 21 | uint32_t(f.code == 2 ? gpr_out() : gpr_in()) << 16 |
                       31u << 11);
                break;
            case Shape::Memory: {
                const bool wide = f.id == InstrId::ldc1 || f.id == InstrId::sdc1;
                const int ft = wide ? full() : word_register(odd_word);
                const int offset = int(rng_() % uint32_t(kStoreSpan)) & (wide ? ~7 : ~3);
                a.i(f.code, ft, gp, offset);
                break;
            }
            case Shape::Branch: branch(a, f); break;
        }
    }

    // A compare (mostly), the branch, its delay slot and the instructions it may skip.
    void branch(Asm& a, const Form& f) {
        if (rng_() % 4 != 0) {
            for (;;) {
                const Form& c = forms_[rng_() % forms_.size()];
                if (c.shape != Shape::Compare) continue;
                emit(a, c, false);
                break;
            }
        }
        const std::string target = fmt::format("{}{}", label_base_, labels_++);
        switch (f.code) {
            case 0: a.bc1f(target); break;
            case 1: a.bc1t(target); break;
            case 2: a.bc1fl(target); break;
            default: a.bc1tl(target); break;
        }
        single(a);
        for (int skipped = int(rng_() % 3); skipped > 0; --skipped) single(a);
        a.label(target);
    }

    // Random steps, and the dealt forms in order among them. The word forms
    // dealt for the FR mode name an odd register.
    void body(Asm& a, std::vector<Form>* dealt, int extra) {
        size_t next = 0;
        while ((dealt && next < dealt->size()) || extra > 0) {
            const uint32_t roll = rng_() % 10;
            if (roll < 2) {
                integer(a);
            } else if (roll < 3) {
                branch(a, random_branch());
            } else if (dealt && next < dealt->size() && (extra == 0 || roll < 8)) {
                const Form& f = (*dealt)[next++];
                emit(a, f, f.odd);
            } else if (extra > 0) {
                --extra;
                emit(a, random_form(false), false);
            }
        }
    }

    std::mt19937 rng_;
    bool fr_;
    std::vector<Form> forms_;
    std::vector<int> even_, odd_;
    std::vector<int> gprs_ = {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, s0, s1};  // s5–s7 count loops
    std::string label_base_;
    bool inner_ = false;
    int labels_ = 0;
};

// Float values worth meeting: signed zeros, ties, infinities, NaN, the
// edges of the integer ranges, denormals and the largest finite values.
uint32_t special_single(std::mt19937_64& rng) {
    static const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.5f, -2.5f, 1.5f, 3.0e9f, -3.0e9f, 1e20f,
                                   -1e20f, FLT_MAX, FLT_MIN, 1e-40f, INFINITY, -INFINITY, NAN, 123.456f,
                                   2147483648.0f, -2147483648.0f, 9.3e18f, -7.75f};
    return std::bit_cast<uint32_t>(values[rng() % std::size(values)]);
}
uint64_t special_double(std::mt19937_64& rng) {
    static const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5, -2.5, 1.5, 3.0e9, -3.0e9, 1e300, -1e300,
                                    DBL_MAX, DBL_MIN, 4.9e-324, INFINITY, -INFINITY, NAN, 2147483647.5,
                                    -2147483648.5, 9223372036854775808.0, -9223372036854775808.0, 1e19, 65536.25};
    return std::bit_cast<uint64_t>(values[rng() % std::size(values)]);
}
uint64_t float_slot(std::mt19937_64& rng) {
    switch (rng() % 5) {
        case 0:
        case 1: return uint64_t(special_single(rng)) << 32 | special_single(rng);
        case 2:
        case 3: return special_double(rng);
        default: return rng();
    }
}

State float_state(const HandMadeProgram& unit, std::mt19937_64& rng, bool fr) {
    State s;
    s.memory.resize(kMemory);
    for (size_t i = 0; i < kMemory; ++i) s.memory[i] = uint8_t(i * 13 + 5);
    const auto& image = unit.b.ctx.code_image;
    for (size_t i = 0; i + 4 <= image.size(); i += 4) {
        uint32_t be;
        std::memcpy(&be, image.data() + i, 4);
        zarnet_mem::write_u32(s.memory.data(), zarnet_sext32(kCode + uint32_t(i)), __builtin_bswap32(be));
    }
    uint8_t* m = s.memory.data();
    for (int off = 0; off < kStoreSpan; off += 8) zarnet_mem::write_u64(m, zarnet_sext32(kData + off), float_slot(rng));
    for (int k = 0; k < kInRangeCount; ++k) {
        zarnet_mem::write_f32(m, zarnet_sext32(kData + kSingles + 4 * k), float(kInRange[k]));
        zarnet_mem::write_f64(m, zarnet_sext32(kData + kDoubles + 8 * k), kInRange[k]);
    }
    zarnet_init_context(&s.ctx);
    const uint64_t edges[] = {0, 1, ~0ull, 0x7FFFFFFF, 0xFFFFFFFF80000000ull, 0x8000000000000000ull, 3, 2};
    for (int r = 1; r < 32; ++r) {
        const uint64_t v = rng();
        zarnet_gpr_slots(&s.ctx)[r] = v % 3 == 0   ? edges[v % 8]
                                      : v % 3 == 1 ? zarnet_sext32(special_single(rng))
                                                   : special_double(rng);
    }
    for (int f = 0; f < 32; ++f) zarnet_fpr_slots(&s.ctx)[f].u64 = float_slot(rng);
    s.ctx.r28 = zarnet_sext32(kData);
    s.ctx.r29 = zarnet_sext32(0x80008000u);
    zarnet_set_fr_mode(&s.ctx, fr);
    return s;
}

// Runs `f` from the nearest rounding mode and reports the mode it leaves.
template <typename F>
int run_in_nearest(F&& f) {
    std::fesetround(FE_TONEAREST);
    f();
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    return mode;
}

TEST(FloatDifferential, EveryFloatFormAgreesAcrossInterpreterCTextAndNativeInLoopsAndAcrossCalls) {
    // A fixed seed keeps the build reproducible; ZARNET_RANDOM_SEED picks another.
    const char* seed_text = std::getenv("ZARNET_RANDOM_SEED");
    const uint32_t seed = seed_text ? uint32_t(std::strtoul(seed_text, nullptr, 0)) : 0x5EED0F10u;
    SCOPED_TRACE(testing::Message() << "program seed " << std::hex << seed);

    // Four callers per FR mode share out every form; the word forms once
    // more, with an odd register. Each caller calls a leaf of its own.
    constexpr int kCallersPerMode = 4;
    HandMadeProgram unit;
    std::vector<GeneratedFunction> generated;
    const std::vector<Form> forms = form_table();
    for (bool fr : {false, true}) {
        std::vector<Form> deck = forms;
        for (Form f : forms) {
            if (!word_form(f.id)) continue;
            f.odd = true;
            deck.push_back(f);
        }
        std::shuffle(deck.begin(), deck.end(), std::mt19937(seed ^ (fr ? 0xF1u : 0xF0u)));
        for (int i = 0; i < kCallersPerMode; ++i) {
            const uint32_t function_seed = seed + uint32_t(i) * 2 + (fr ? 1000u : 0u);
            RandomFloatProgram program(function_seed, fr);
            GeneratedFunction callee{fmt::format("fr{}_leaf_{}", int(fr), i), fr, false};
            unit.add(callee.name, [&](Asm& a) { program.callee(a); });
            std::vector<Form> share;
            for (size_t k = size_t(i); k < deck.size(); k += kCallersPerMode) share.push_back(deck[k]);
            GeneratedFunction caller{fmt::format("fr{}_loop_{}", int(fr), i), fr, true};
            const uint32_t callee_address = unit.address.at(callee.name);
            unit.add(caller.name, [&](Asm& a) { program.caller(a, share, callee_address, caller); });
            generated.push_back(callee);
            generated.push_back(caller);
        }
    }

    // The coverage table: where each form was generated.
    struct Seen {
        int in_loop[2] = {0, 0};   // by FR mode
        int odd_word[2] = {0, 0};  // word forms naming an odd register, by FR mode
    };
    std::map<InstrId, Seen> seen;
    int calls_in_loops = 0;
    {
        PseudoConfig config(true);
        for (const GeneratedFunction& g : generated) {
            if (!g.caller) continue;
            const Function& f = unit.b.ctx.functions[unit.b.ctx.functions_at_vram.at(unit.address.at(g.name)).front()];
            for (size_t i = 0; i < f.words.size(); ++i) {
                const uint32_t vram = f.vram + uint32_t(4 * i);
                const mips::Instruction in(__builtin_bswap32(f.words[i]), vram);
                if (vram < g.loop_begin || vram >= g.loop_end) continue;
                Seen& s = seen[in.getUniqueId()];
                ++s.in_loop[g.fr];
                const int fpr = in.getUniqueId() == InstrId::lwc1 || in.getUniqueId() == InstrId::swc1 ? in.GetO32_ft()
                                                                                                     : in.GetO32_fs();
                if (word_form(in.getUniqueId()) && (fpr & 1)) ++s.odd_word[g.fr];
                if (in.getUniqueId() == InstrId::jal) ++calls_in_loops;
            }
        }
    }
    for (InstrId id : float_forms()) {
        const Seen& s = seen[id];
        for (int fr : {0, 1}) {
            EXPECT_GE(s.in_loop[fr], 1) << instr_name(id) << " never generated inside a loop with FR = " << fr;
            if (word_form(id)) {
                EXPECT_GE(s.odd_word[fr], 1) << instr_name(id) << " never named an odd register with FR = " << fr;
            }
        }
    }
    EXPECT_EQ(calls_in_loops, 2 * kCallersPerMode);

    LiveGeneratorInputs inputs;
    inputs.switch_error = &::switch_error;
    inputs.do_break = &::do_break;
    inputs.pause_self = &::pause_self;
    LiveGeneratorOutput out = translate(unit, inputs);
    ASSERT_TRUE(out.good);

    const std::string text = c_text(unit);
    ASSERT_FALSE(text.empty());
    // Unoptimised: C leaves open which NaN a commutative operation of two NaNs
    // passes on, and an optimiser that assumes the default rounding mode may
    // move arithmetic across ctc1's mode change; in written order the text's
    // results are defined.
    CompiledText compiled(text, "-O0");
    ASSERT_TRUE(compiled.error().empty()) << compiled.error();

    std::mt19937_64 values(seed);
    for (const GeneratedFunction& g : generated) {
        if (!g.caller) continue;
        const size_t index = unit.b.ctx.functions_at_vram.at(unit.address.at(g.name)).front();
        TranslatedFunc* c_form = compiled.function(g.name);
        ASSERT_NE(c_form, nullptr) << g.name;
        for (int run = 0; run < 3; ++run) {
            State native = float_state(unit, values, g.fr);
            State text_state = native, reference = native;
            const int native_mode = run_in_nearest([&] { out.functions[index](native.memory.data(), &native.ctx); });
            const int text_mode = run_in_nearest([&] { c_form(text_state.memory.data(), &text_state.ctx); });
            const int reference_mode = run_in_nearest([&] {
                PseudoConfig config(true);
                Interpreter interpreter(unit.b.ctx, reference.memory.data());
                interpreter.call(unit.address.at(g.name), reference.ctx);
            });
            expect_same(native, reference, fmt::format("{} run {}: native vs interpreter", g.name, run));
            expect_same(text_state, reference, fmt::format("{} run {}: C text vs interpreter", g.name, run));
            EXPECT_EQ(native_mode, reference_mode) << g.name << " run " << run << ": rounding mode left by native";
            EXPECT_EQ(text_mode, reference_mode) << g.name << " run " << run << ": rounding mode left by the C text";
            if (HasFailure()) return;
        }
    }
}

}  // namespace
