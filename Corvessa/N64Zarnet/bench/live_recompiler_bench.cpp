// The live recompiler on code from the console's C compiler: how fast it
// translates, and how fast the translated code runs against the same C
// compiled for the host. Kernels (bench/kernels.c): a checksum loop, a bitwise
// CRC-32, a single-precision matrix multiply and filter, a double-precision
// spring simulation and a sort, built for the console's CPU by the MIPS cross
// compiler at build time. Each kernel runs as `translated:0` (the host build)
// and `translated:1`; their ratio is the translated code's slowdown.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

extern "C" {
uint32_t native_checksum(const uint8_t* data, uint32_t size);
void native_matmul(const float* a, const float* b, float* out, uint32_t n);
void native_sort_words(int32_t* v, uint32_t n);
uint32_t native_crc32(const uint8_t* data, uint32_t size);
void native_fir8(const float* in, float* out, const float* taps, uint32_t n);
void native_spring(double* state, uint32_t steps);
}

namespace {

using namespace N64Zarnet;

constexpr uint32_t kTextVram = 0x80100000;
constexpr uint32_t kData = 0x80200000;  // inputs and outputs of the translated kernels

TranslatedFunc* no_lookup(int32_t) { return nullptr; }

// The kernels' code and symbols as the cross compiler left them.
struct Kernels {
    Context context;
    size_t checksum = SIZE_MAX, matmul = SIZE_MAX, sort_words = SIZE_MAX, crc32 = SIZE_MAX, fir8 = SIZE_MAX,
           spring = SIZE_MAX;
    size_t instruction_count = 0;
    std::string error;

    Kernels() {
        std::ifstream text(N64ZARNET_BENCH_KERNELS_TEXT, std::ios::binary);
        std::ifstream syms(N64ZARNET_BENCH_KERNELS_SYMS);
        if (!text || !syms) {
            error = "kernel files missing";
            return;
        }
        context.code_image.assign(std::istreambuf_iterator<char>(text), {});
        Section section;
        section.vram = kTextVram;
        section.size = uint32_t(context.code_image.size());
        section.executable = true;
        section.name = ".text";
        context.sections.push_back(section);
        context.functions_of_section.resize(1);
        std::string line;
        while (std::getline(syms, line)) {
            std::istringstream in(line);
            std::string address, size, type, name;
            if (!(in >> address >> size >> type >> name) || (type != "T" && type != "t")) continue;
            Function f;
            f.vram = uint32_t(std::stoull(address, nullptr, 16));
            f.rom = f.vram - kTextVram;
            const uint32_t bytes = uint32_t(std::stoul(size, nullptr, 16));
            if (f.rom + bytes > context.code_image.size()) continue;
            f.words.resize(bytes / 4);
            std::memcpy(f.words.data(), context.code_image.data() + f.rom, bytes & ~3u);
            f.name = name;
            f.section_index = 0;
            instruction_count += f.words.size();
            const size_t index = context.functions.size();
            context.functions_at_vram[f.vram].push_back(index);
            context.functions_of_section[0].push_back(index);
            context.functions.push_back(std::move(f));
            if (name == "checksum") checksum = index;
            if (name == "matmul") matmul = index;
            if (name == "sort_words") sort_words = index;
            if (name == "crc32") crc32 = index;
            if (name == "fir8") fir8 = index;
            if (name == "spring") spring = index;
        }
        for (size_t k : {checksum, matmul, sort_words, crc32, fir8, spring}) {
            if (k == SIZE_MAX) error = "a kernel symbol is missing";
        }
    }

    // A unit of `copies` copies of every kernel, the size of a larger mod.
    std::unique_ptr<Context> replicated(size_t copies) const {
        auto out = std::make_unique<Context>();
        Context& big = *out;
        big.code_image = context.code_image;
        big.sections = context.sections;
        big.functions_of_section.assign(1, {});
        for (size_t c = 0; c < copies; ++c) {
            for (const Function& f : context.functions) {
                Function copy = f;
                copy.name = f.name + "_" + std::to_string(c);
                const size_t index = big.functions.size();
                big.functions_at_vram[copy.vram].push_back(index);
                big.functions_of_section[0].push_back(index);
                big.functions.push_back(std::move(copy));
            }
        }
        return out;
    }

    LiveGeneratorOutput translate() const { return translate(context); }

    static LiveGeneratorOutput translate(const Context& context) {
        LiveGeneratorInputs inputs;
        inputs.switch_error = &::switch_error;
        inputs.do_break = &::do_break;
        inputs.get_function = &no_lookup;
        inputs.cop0_status_read = &::cop0_status_read;
        inputs.cop0_status_write = &::cop0_status_write;
        inputs.pause_self = &::pause_self;
        LiveGenerator generator(context.functions.size(), inputs);
        for (size_t i = 0; i < context.functions.size(); ++i) {
            // A fresh text stream per function, as the mod loader passes.
            std::ostringstream sink;
            if (!recompile_function_custom(generator, context, i, sink, {}, false)) return {};
        }
        return generator.finish();
    }
};

const Kernels& kernels() {
    static const Kernels k = [] {
        live_recompiler_init();
        return Kernels();
    }();
    return k;
}

// Guest memory and a translated unit shared by the run-time benchmarks.
struct Machine {
    velmoor::GuestMemory memory;
    LiveGeneratorOutput unit = kernels().translate();
    zarnet_context ctx{};

    uint8_t* rdram() { return memory.base(); }
    uint8_t* host(uint32_t vram) { return memory.base() + (vram - 0x80000000u); }
    uint64_t call(size_t function, std::initializer_list<uint64_t> args) {
        zarnet_init_context(&ctx);
        ctx.r29 = zarnet_sext32(0x80400000u);
        int r = 4;
        for (uint64_t a : args) zarnet_gpr_slots(&ctx)[r++] = a;
        unit.functions[function](rdram(), &ctx);
        return ctx.r2;
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

bool ready(benchmark::State& state) {
    if (!kernels().error.empty()) {
        state.SkipWithError(kernels().error.c_str());
        return false;
    }
    if (!machine().unit.good || !machine().memory.valid()) {
        state.SkipWithError("translation failed");
        return false;
    }
    return true;
}

void BM_TranslateKernels(benchmark::State& state) {
    if (!kernels().error.empty()) return state.SkipWithError(kernels().error.c_str());
    for (auto _ : state) {
        LiveGeneratorOutput out = kernels().translate();
        if (!out.good) return state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(out.functions.data());
        // Unmapping the unit is its unloading, not its translation.
        state.PauseTiming();
        out = LiveGeneratorOutput();
        state.ResumeTiming();
    }
    state.counters["instructions"] = benchmark::Counter(double(kernels().instruction_count),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TranslateKernels)->Unit(benchmark::kMicrosecond);

// The fixed cost of a unit (mapping its code) spread over about 14,000
// instructions.
void BM_TranslateLargeUnit(benchmark::State& state) {
    if (!kernels().error.empty()) return state.SkipWithError(kernels().error.c_str());
    const std::unique_ptr<Context> unit = kernels().replicated(64);
    const Context& big = *unit;
    size_t instructions = 0;
    for (const Function& f : big.functions) instructions += f.words.size();
    for (auto _ : state) {
        LiveGeneratorOutput out = Kernels::translate(big);
        if (!out.good) return state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(out.functions.data());
        state.PauseTiming();
        out = LiveGeneratorOutput();
        state.ResumeTiming();
    }
    state.counters["instructions"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TranslateLargeUnit)->Unit(benchmark::kMillisecond);

// ---- translation time per word on generated functions ------------------------------

// One function of `words` at 0x80400000 in a Context of its own, translated
// as the mod loader does.
struct GeneratedUnit {
    Context context;
    explicit GeneratedUnit(std::vector<uint32_t> host_words) {
        live_recompiler_init();
        Section section;
        section.vram = 0x80400000;
        section.size = uint32_t(host_words.size() * 4);
        section.relocatable = true;
        context.sections.push_back(section);
        Function f;
        f.vram = section.vram;
        f.name = "generated";
        for (uint32_t w : host_words) f.words.push_back(__builtin_bswap32(w));
        context.code_image.resize(f.words.size() * 4);
        std::memcpy(context.code_image.data(), f.words.data(), context.code_image.size());
        context.functions_at_vram[f.vram].push_back(0);
        context.functions.push_back(std::move(f));
        context.lookup_all_calls = true;
    }
    LiveGeneratorOutput translate() const {
        LiveGeneratorInputs inputs;
        inputs.switch_error = &::switch_error;
        inputs.do_break = &::do_break;
        inputs.get_function = &no_lookup;
        int32_t* sections = section_addresses;
        inputs.local_section_addresses = sections;
        return recompile_unit_live(context, inputs);
    }
    static inline int32_t section_addresses[1] = {};
};

constexpr uint32_t i_type(uint32_t op, int rt, int rs, int imm) {
    return op << 26 | uint32_t(rs) << 21 | uint32_t(rt) << 16 | (uint32_t(imm) & 0xFFFF);
}
constexpr uint32_t r_type(uint32_t funct, int rd, int rs, int rt, int sa = 0) {
    return uint32_t(rs) << 21 | uint32_t(rt) << 16 | uint32_t(rd) << 11 | uint32_t(sa) << 6 | funct;
}

// Ordinary code: blocks of arithmetic, loads and stores, each ending in a
// branch to the next block, and every eighth block closing a loop over the
// eight before it; jr $ra at the end.
std::vector<uint32_t> plain_function(size_t words) {
    std::vector<uint32_t> out;
    out.reserve(words);
    size_t block = 0;
    while (out.size() + 10 <= words) {
        const int r = 8 + int(block % 8);  // t0..t7
        out.push_back(i_type(0x09, r, r, int(block % 100)));      // addiu
        out.push_back(r_type(0x21, 2, 2, r));                      // addu v0, v0, r
        out.push_back(i_type(0x23, 3, 4, int(block % 64) * 4));    // lw v1, n(a0)
        out.push_back(r_type(0x00, 3, 0, 3, 2));                   // sll v1, v1, 2
        out.push_back(i_type(0x2B, 3, 4, int(block % 64) * 4));    // sw v1, n(a0)
        out.push_back(r_type(0x2A, 9, 3, 2));                      // slt t1, v1, v0
        const bool loop = block % 8 == 7;
        // bne t1, zero: forward to the next block, or back to the first of the eight.
        out.push_back(i_type(0x05, 0, 9, loop ? -63 : 1));
        out.push_back(0);                                          // nop (delay slot)
        ++block;
    }
    while (out.size() + 2 < words) out.push_back(0);
    out.push_back(r_type(0x08, 0, 31, 0));  // jr ra
    out.push_back(0);
    return out;
}

void BM_TranslatePlainFunction(benchmark::State& state) {
    const size_t words = size_t(state.range(0));
    const GeneratedUnit unit(plain_function(words));
    for (auto _ : state) {
        LiveGeneratorOutput out = unit.translate();
        if (!out.good) return state.SkipWithError(describe_refusal(unit.context, out.refusal).c_str());
        benchmark::DoNotOptimize(out.functions.data());
        state.PauseTiming();
        out = LiveGeneratorOutput();
        state.ResumeTiming();
    }
    state.counters["per_word"] =
        benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Two sizes: the time per word stays the same.
BENCHMARK(BM_TranslatePlainFunction)->ArgName("words")->Arg(60000)->Arg(600000)->Unit(benchmark::kMillisecond);

// A chain of branches and calls, each in the delay slot of the one before:
// refused before anything is translated.
void BM_TranslateDelaySlotChain(benchmark::State& state) {
    const size_t words = size_t(state.range(0));
    std::vector<uint32_t> chain;
    for (size_t i = 0; i < words; ++i) {
        chain.push_back(i % 2 ? i_type(0x04, 5, 4, -int(i) - 1) : 0x0C000000 | (0x80400000 >> 2 & 0x03FFFFFF));
    }
    const GeneratedUnit unit(chain);
    for (auto _ : state) {
        LiveGeneratorOutput out = unit.translate();
        if (out.good) return state.SkipWithError("the chain was translated");
        benchmark::DoNotOptimize(out.refusal.address);
    }
    state.counters["per_word"] =
        benchmark::Counter(double(words), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TranslateDelaySlotChain)->ArgName("words")->Arg(3000)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> checksum_input() {
    std::vector<uint8_t> data(64 * 1024);
    std::mt19937 rng(1);
    for (auto& b : data) b = uint8_t(rng());
    return data;
}

void BM_Checksum(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    const std::vector<uint8_t> data = checksum_input();
    uint32_t result = 0;
    if (translated) {
        Machine& m = machine();
        for (size_t i = 0; i < data.size(); ++i) zarnet_mem::write_u8(m.rdram(), zarnet_sext32(kData + uint32_t(i)), data[i]);
        const uint32_t want = native_checksum(data.data(), uint32_t(data.size()));
        if (uint32_t(m.call(kernels().checksum, {zarnet_sext32(kData), data.size()})) != want) {
            return state.SkipWithError("translated checksum differs");
        }
        for (auto _ : state) result = uint32_t(m.call(kernels().checksum, {zarnet_sext32(kData), data.size()}));
    } else {
        for (auto _ : state) {
            result = native_checksum(data.data(), uint32_t(data.size()));
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(result);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Checksum)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MatMul(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    constexpr uint32_t n = 48;
    std::vector<float> a(n * n), b(n * n), out(n * n), want(n * n);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    for (auto& v : a) v = dist(rng);
    for (auto& v : b) v = dist(rng);
    native_matmul(a.data(), b.data(), want.data(), n);
    if (translated) {
        Machine& m = machine();
        const uint32_t pa = kData, pb = kData + n * n * 4, po = kData + 2 * n * n * 4;
        std::memcpy(m.host(pa), a.data(), a.size() * 4);  // guest words are host-order
        std::memcpy(m.host(pb), b.data(), b.size() * 4);
        m.call(kernels().matmul, {zarnet_sext32(pa), zarnet_sext32(pb), zarnet_sext32(po), n});
        if (std::memcmp(m.host(po), want.data(), want.size() * 4) != 0) {
            return state.SkipWithError("translated matrix product differs");
        }
        for (auto _ : state) m.call(kernels().matmul, {zarnet_sext32(pa), zarnet_sext32(pb), zarnet_sext32(po), n});
    } else {
        for (auto _ : state) {
            native_matmul(a.data(), b.data(), out.data(), n);
            benchmark::ClobberMemory();
        }
    }
    state.counters["flops"] = benchmark::Counter(2.0 * n * n * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatMul)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Sort(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    constexpr uint32_t n = 4096;
    std::vector<int32_t> input(n), work(n);
    std::mt19937 rng(3);
    for (auto& v : input) v = int32_t(rng());
    std::vector<int32_t> want = input;
    native_sort_words(want.data(), n);
    if (translated) {
        Machine& m = machine();
        std::memcpy(m.host(kData), input.data(), n * 4);
        m.call(kernels().sort_words, {zarnet_sext32(kData), n});
        if (std::memcmp(m.host(kData), want.data(), n * 4) != 0) return state.SkipWithError("translated sort differs");
        for (auto _ : state) {
            std::memcpy(m.host(kData), input.data(), n * 4);
            m.call(kernels().sort_words, {zarnet_sext32(kData), n});
        }
    } else {
        for (auto _ : state) {
            std::memcpy(work.data(), input.data(), n * 4);
            native_sort_words(work.data(), n);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Sort)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Crc32(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    const std::vector<uint8_t> data = checksum_input();
    const uint32_t size = 16 * 1024;
    uint32_t result = 0;
    if (translated) {
        Machine& m = machine();
        for (size_t i = 0; i < size; ++i) zarnet_mem::write_u8(m.rdram(), zarnet_sext32(kData + uint32_t(i)), data[i]);
        if (uint32_t(m.call(kernels().crc32, {zarnet_sext32(kData), size})) != native_crc32(data.data(), size)) {
            return state.SkipWithError("translated CRC differs");
        }
        for (auto _ : state) result = uint32_t(m.call(kernels().crc32, {zarnet_sext32(kData), size}));
    } else {
        for (auto _ : state) {
            result = native_crc32(data.data(), size);
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(result);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Crc32)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Fir8(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    constexpr uint32_t n = 4096;
    std::vector<float> in(n), out(n), want(n), taps(8);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (auto& v : in) v = dist(rng);
    for (auto& v : taps) v = dist(rng);
    native_fir8(in.data(), want.data(), taps.data(), n);
    if (translated) {
        Machine& m = machine();
        const uint32_t pin = kData, pout = kData + n * 4, ptaps = kData + 2 * n * 4;
        std::memcpy(m.host(pin), in.data(), n * 4);
        std::memcpy(m.host(ptaps), taps.data(), 8 * 4);
        m.call(kernels().fir8, {zarnet_sext32(pin), zarnet_sext32(pout), zarnet_sext32(ptaps), n});
        if (std::memcmp(m.host(pout), want.data(), (n - 7) * 4) != 0) return state.SkipWithError("translated filter differs");
        for (auto _ : state) m.call(kernels().fir8, {zarnet_sext32(pin), zarnet_sext32(pout), zarnet_sext32(ptaps), n});
    } else {
        for (auto _ : state) {
            native_fir8(in.data(), out.data(), taps.data(), n);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (n - 7));
}
BENCHMARK(BM_Fir8)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The double-precision loop: a damped spring, 20,000 steps.
void BM_Spring(benchmark::State& state) {
    const bool translated = state.range(0) != 0;
    if (translated && !ready(state)) return;
    constexpr uint32_t steps = 20000;
    const double start[6] = {1.0, 0.0, 4.0, 0.05, 0.001, 0.0};
    double want[6], work[6];
    std::memcpy(want, start, sizeof want);
    native_spring(want, steps);
    if (translated) {
        Machine& m = machine();
        const auto put = [&] {
            for (int i = 0; i < 6; ++i) zarnet_mem::write_f64(m.rdram(), zarnet_sext32(kData + 8 * i), start[i]);
        };
        put();
        m.call(kernels().spring, {zarnet_sext32(kData), steps});
        for (int i = 0; i < 6; ++i) {
            if (zarnet_mem::read_f64(m.rdram(), zarnet_sext32(kData + 8 * i)) != want[i]) {
                return state.SkipWithError("translated spring differs");
            }
        }
        for (auto _ : state) {
            put();
            m.call(kernels().spring, {zarnet_sext32(kData), steps});
        }
    } else {
        for (auto _ : state) {
            std::memcpy(work, start, sizeof work);
            native_spring(work, steps);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * steps);
}
BENCHMARK(BM_Spring)->ArgName("translated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
