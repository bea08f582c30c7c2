// One full audio frame (three 184-sample chunks) with 16 ADPCM voices at a
// non-unity pitch, in the game's chunk order. The "realtime" counter is how
// many seconds of audio one second of host time produces.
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

    for (auto _ : state) {
        bool ok = gorm2_audio_ucode(ram.rdram(), 0x80000000u | kListPhys, bytes);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kChunks * 184 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioFrame16Voices)->Unit(benchmark::kMicrosecond);

} // namespace
