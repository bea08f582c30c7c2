// One full audio frame (three 184-sample chunks) with 16 ADPCM voices at a
// non-unity pitch, in the game's chunk order. The "realtime" counter is how
// many seconds of audio one second of host time produces. Argument 0 runs the
// scalar loops, 1 the vector loops (the scalar ones again on a CPU without
// them); one benchmark per vectorised command reports samples per second.
#include <benchmark/benchmark.h>

#include "../tests/audio_fixture.hpp"

using namespace audio_test;

namespace {

constexpr uint32_t kVoices = 16;
constexpr uint32_t kChunks = 3;
constexpr double kRate = 32000.0;

void BM_AudioFrame16Voices(benchmark::State& state) {
    GuestRam ram;
    const auto book = codebookFromPredictor(3900, -1900);
    const auto adpcm = encodeAdpcm(sine(16 * 64, 523.0, kRate, 9000.0), book);
    ram.writeBytes(kDataPhys, adpcm);
    ram.writeHalves(kDataPhys + 0x8000, book);

    CommandList list;
    for (uint32_t c = 0; c < kChunks; ++c) {
        list.clear(0x4E0, 0x2E0);
        list.clear(0x7C0, 0x2E0);
        for (uint32_t v = 0; v < kVoices; ++v) {
            const uint32_t states = kStatePhys + v * 0x100;
            list.tableLoad(32, kDataPhys + 0x8000);
            list.load(0, 13 * 9 + 8, kDataPhys + (v % 4) * 117);
            list.decode(states, c == 0, 13 * 16, 0, 0x170);
            list.resample(states + 0x20, c == 0, 0x9000, 0x170 + 32, 0);
            if (c == 0) {
                list.setVolume(0x00, 0x6000, 0x00100000);
                list.setVolume(0x06, 0x1000, 0x5A825A82);
                list.setVolume(0x04, 0x6000, 0x00100000);
                list.envMixer(true, 0x1000, states + 0x40);
            } else {
                list.envMixer(false, 0, states + 0x40);
            }
        }
        list.mix(0x7FFF, 0x7C0, 0x4E0);
        list.mix(0x7FFF, 0x930, 0x650);
        list.interleave();
        list.save(0, 0x2E0, kOutPhys + c * 0x2E0);
    }
    ram.writeWords(kListPhys, list.words);
    const uint32_t bytes = uint32_t(list.words.size() * 4);

    const auto path = state.range(0) ? qrv::audio::Path::kVector : qrv::audio::Path::kScalar;
    for (auto _ : state) {
        // A fresh microcode per frame, as each audio task gets.
        qrv::audio::AudioMicrocode ucode(ram.rdram());
        ucode.setPath(path);
        bool ok = ucode.run(0x80000000u | kListPhys, bytes);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kChunks * 184 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioFrame16Voices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One decode of 13 frames (208 samples) with a real predictor.
void BM_Decode(benchmark::State& state) {
    GuestRam ram;
    const auto book = codebookFromPredictor(3900, -1900);
    ram.writeBytes(kDataPhys, encodeAdpcm(sine(16 * 13, 523.0, kRate, 9000.0), book));
    ram.writeHalves(kDataPhys + 0x8000, book);
    qrv::audio::AudioMicrocode ucode(ram.rdram());
    ucode.setPath(state.range(0) ? qrv::audio::Path::kVector : qrv::audio::Path::kScalar);
    CommandList setup;
    setup.tableLoad(32, kDataPhys + 0x8000);
    setup.load(0, 13 * 9 + 8, kDataPhys);
    ram.run(ucode, setup);
    CommandList decode;
    decode.decode(kStatePhys, 1, 13 * 16, 0, 0x170);
    for (auto _ : state) {
        ucode.execute(decode.words[0], decode.words[1]);
        benchmark::DoNotOptimize(ucode.dmem()[0xB8]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 13 * 16);
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1);

} // namespace

namespace {

// One resample of 184 samples at a non-unity pitch.
void BM_Resample(benchmark::State& state) {
    GuestRam ram;
    qrv::audio::AudioMicrocode ucode(ram.rdram());
    ucode.setPath(state.range(0) ? qrv::audio::Path::kVector : qrv::audio::Path::kScalar);
    const auto input = sine(512, 523.0, kRate, 9000.0);
    std::copy(input.begin(), input.end(), ucode.dmem());
    CommandList resample;
    resample.resample(kStatePhys, false, 0x9000, 0, 0x170);
    for (auto _ : state) {
        ucode.execute(resample.words[0], resample.words[1]);
        benchmark::DoNotOptimize(ucode.dmem()[0xB8]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 184);
}
BENCHMARK(BM_Resample)->Arg(0)->Arg(1);

// One envelope mixer pass over 184 samples with both volumes ramping.
void BM_EnvMixer(benchmark::State& state) {
    GuestRam ram;
    qrv::audio::AudioMicrocode ucode(ram.rdram());
    ucode.setPath(state.range(0) ? qrv::audio::Path::kVector : qrv::audio::Path::kScalar);
    const auto input = sine(184, 523.0, kRate, 9000.0);
    std::copy(input.begin(), input.end(), ucode.dmem());
    // Volumes 0x1000 rising by 1 per group towards 0x6000, dry and wet set.
    ram.writeWords(kStatePhys, {0x10000000, 0x10000000, 0x00010000, 0x00010000, 0x60006000, 0x5A825A82});
    CommandList mixer;
    mixer.envMixer(false, 0, kStatePhys);
    for (auto _ : state) {
        ucode.execute(mixer.words[0], mixer.words[1]);
        benchmark::DoNotOptimize(ucode.dmem()[0x270]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 184);
}
BENCHMARK(BM_EnvMixer)->Arg(0)->Arg(1);

} // namespace
