// Fixture for the synthesizer's tests: the boot-segment data it reads (pan
// table, doubles, presets) seeded with textbook values, a configuration and
// audio heap, fakes for the sample DMA routine and its maker, and helpers
// that call the routines with their register and stack arguments.
#pragma once

#include <cmath>
#include <vector>

#include "audio_list.hpp"
#include "game_code/synth.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80026DB8);
GAME_DECL(80027028);
GAME_DECL(800271C0);
GAME_DECL(800274A0);
GAME_DECL(800274B8);
GAME_DECL(800274FC);
GAME_DECL(80027540);
GAME_DECL(800280E0);
GAME_DECL(80028180);
GAME_DECL(8002856C);
GAME_DECL(800286A0);
GAME_DECL(80028C18);
GAME_DECL(80028CBC);
GAME_DECL(80028EDC);
GAME_DECL(8002901C);
GAME_DECL(80029070);
GAME_DECL(800290C0);
GAME_DECL(800294B8);
GAME_DECL(80029644);
GAME_DECL(80029790);
GAME_DECL(80029970);
GAME_DECL(80029C80);
GAME_DECL(80029E70);
GAME_DECL(8002A080);
GAME_DECL(8002A1A8);
GAME_DECL(8002A2C0);
GAME_DECL(8002A360);
GAME_DECL(8002A3A4);
GAME_DECL(8002A3E0);
GAME_DECL(8002A430);
GAME_DECL(8002A548);
GAME_DECL(8002A620);
GAME_DECL(8002A6C0);
GAME_DECL(8002A750);
GAME_DECL(8002A7E0);
GAME_DECL(8002A890);
GAME_DECL(8002A920);
GAME_DECL(8002AC10);
GAME_DECL(8002AD78);
GAME_DECL(8002ADBC);
GAME_DECL(8002AE1C);
GAME_DECL(8002AE54);
GAME_DECL(8002AEA4);
GAME_DECL(8002AF00);
GAME_DECL(8002AFA0);
GAME_DECL(8002C830);
GAME_DECL(8002F87C);
GAME_DECL(8002FA90);
GAME_DECL(8002FAD0);

namespace synth_test {

using namespace game_test;
namespace sy = game_code::synth;

constexpr uint32_t kSynth = 0x80100000;
constexpr uint32_t kConfig = 0x80100100;
constexpr uint32_t kHeap = 0x80100140;
constexpr uint32_t kVoiceArray = 0x80100200; // synthesizer voices, 28 bytes each
constexpr uint32_t kNode = 0x80100300;
constexpr uint32_t kCount = 0x80100320;
constexpr uint32_t kSetup = 0x80100330;
constexpr uint32_t kWave = 0x80110000;
constexpr uint32_t kLoop = 0x80110040;
constexpr uint32_t kBook = 0x80110080;
constexpr uint32_t kPresets = 0x80120000;
constexpr uint32_t kHeapBase = 0x80200000;
constexpr uint32_t kHeapBytes = 0x80000;
constexpr uint32_t kList = 0x80300000;
constexpr uint32_t kOut = 0x80310000;
constexpr uint32_t kSampleRam = 0x80400000; // the cartridge's sample bytes, as the DMA leaves them
constexpr uint32_t kDevice = 0x00A00000;    // their device address
constexpr uint32_t kMaker = 0x80600000;
constexpr uint32_t kDma = 0x80600100;
constexpr uint32_t kHandler = 0x80600200;
constexpr uint32_t kListFill = 0xA5A5A5A5;

inline uint32_t voice(int i) { return kVoiceArray + 28 * uint32_t(i); }
inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }

// Pan table of the tests: gain p = 258 p (0 ... 32766).
inline int16_t pan_gain(int p) { return int16_t(258 * p); }

class SynthTest : public GameCodeTest {
protected:
    // Added to the physical address the DMA fake answers (an unaligned DMA).
    uint32_t dma_skew = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::main_1050);
        w32(sy::kSynthPtr, kSynth);
        w32(sy::kEffectSynthPtr, kSynth);
        for (int p = 0; p < 128; ++p) w16(sy::kPanTable + 2 * p, uint16_t(pan_gain(p)));
        f64(sy::kUsDivisor, 1e6);
        f64(sy::kUsBias, 0.0);
        f64(sy::kUsRoundedDivisor, 1e6);
        f64(sy::kUsRoundedBias, 0.0);
        f64(sy::kRampOne, 1.0);
        f64(sy::kRampEight, 8.0);
        f64(sy::kRampFractionScale, 65536.0);
        f64(sy::kRampTwo31, 2147483648.0);
        f64(sy::kPitchLimit, 1.99996);
        f64(sy::kTapRatioOne, 1.0);
        f64(sy::kPhaseLimit, 2.0);
        f64(sy::kPhaseWrap, 4.0);
        f64(sy::kPhaseCentre, 1.0);
        for (const uint32_t divisor : {sy::kDepthDivisor, sy::kSetterDepthDivisor, sy::kLibraryDepthDivisor}) {
            f64(divisor, 1000.0);
        }
        for (const uint32_t bias : {sy::kUnsignedBias, sy::kSetterUnsignedBias, sy::kLibraryUnsignedBias}) {
            f64(bias, 4294967296.0);
        }
        f64(sy::kLowPassScale, 16384.0);
        fake(kMaker, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kDma); });
        fake(kDma, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(phys(kSampleRam) + (U32(c->r4) - kDevice) + dma_skew);
        });
        for (uint32_t a = kList; a < kList + 0x2000; a += 4) w32(a, kListFill);
    }

    // A preset at `at`: section count, line length, then per section its 8
    // words (in, out, feedback, feed-forward, gain, rate, depth, cut-off).
    void preset(uint32_t at, uint32_t length, const std::vector<std::array<uint32_t, 8>>& sections) {
        w32(at, uint32_t(sections.size()));
        w32(at + 4, length);
        for (size_t s = 0; s < sections.size(); ++s) {
            for (int k = 0; k < 8; ++k) w32(at + 8 + 32 * uint32_t(s) + 4 * k, sections[s][k]);
        }
    }

    // The preset table: `presets` then the ending 0; the count word as given.
    void preset_table(const std::vector<uint32_t>& presets, int32_t count) {
        for (size_t i = 0; i < presets.size(); ++i) w32(sy::kPresetTable + 4 * uint32_t(i), presets[i]);
        w32(sy::kPresetTable + 4 * uint32_t(presets.size()), 0);
        w32(sy::kPresetCount, uint32_t(count));
    }

    // Builds the synthesizer: `voices` physical voices, `params` parameter
    // records, 32 kHz, effect type `effect` with preset `preset_at`.
    void build(int voices, int params, uint8_t effect = 0, uint32_t preset_at = 0) {
        arg(0, kHeap), arg(1, kHeapBase), arg(2, kHeapBytes);
        ASSERT_TRUE(run(func_8002FA90));
        w32(kConfig + sy::Config::kVoices, uint32_t(voices));
        w32(kConfig + sy::Config::kParams, uint32_t(params));
        w32(kConfig + sy::Config::kDmaMaker, kMaker);
        w32(kConfig + sy::Config::kHeap, kHeap);
        w32(kConfig + sy::Config::kRate, 32000);
        w8(kConfig + sy::Config::kEffectType, effect);
        w32(kConfig + sy::Config::kPreset, preset_at);
        arg(0, kConfig);
        ASSERT_TRUE(run(func_80026DB8));
    }

    uint32_t physical_voice(int i) const {
        return w32(w32(w32(kSynth + sy::S::kEffectBus) + sy::EffectBus::kSources) + 4 * uint32_t(i));
    }
    uint32_t effect() const { return w32(w32(kSynth + sy::S::kEffectBus) + sy::EffectBus::kEffect); }

    // Gives synthesizer voice `v` a physical voice at priority `priority`;
    // v0 of the allocation.
    uint32_t allocate(uint32_t v, int16_t priority, uint8_t unity = 0) {
        w16(kSetup, uint16_t(priority));
        w16(kSetup + 2, 0);
        w8(kSetup + 4, unity);
        arg(0, v), arg(1, kSetup);
        EXPECT_TRUE(run(func_8002A430));
        return v0();
    }

    // A kind-0 wave of `frames` ADPCM frames at the device address, with the
    // one-predictor codebook of zeros, and optionally a loop.
    void adpcm_wave(uint32_t frames, int32_t loop_start = -1, int32_t loop_end = 0, int32_t loop_count = 0) {
        w32(kWave + sy::Wave::kDevice, kDevice);
        w32(kWave + sy::Wave::kLength, 9 * frames);
        w8(kWave + sy::Wave::kKind, 0);
        w32(kWave + sy::Wave::kLoop, loop_start >= 0 ? kLoop : 0);
        w32(kWave + sy::Wave::kBook, kBook);
        w32(kBook + sy::Book::kOrder, 2);
        w32(kBook + sy::Book::kPredictors, 1);
        for (uint32_t i = 0; i < 16; ++i) w16(kBook + sy::Book::kTable + 2 * i, 0);
        if (loop_start >= 0) {
            w32(kLoop + sy::Loop::kStart, uint32_t(loop_start));
            w32(kLoop + sy::Loop::kEnd, uint32_t(loop_end));
            w32(kLoop + sy::Loop::kCount, uint32_t(loop_count));
            for (uint32_t i = 0; i < 32; i += 2) w16(kLoop + sy::Loop::kState + i, uint16_t(0x100 + i));
        }
    }

    // Selects kWave on the physical voice and resets its playback (what a
    // stop and a start do).
    void select_wave(uint32_t pv) {
        arg(0, pv), arg(1, sy::kSetWave), arg(2, kWave);
        ASSERT_TRUE(run(func_800294B8));
        arg(0, pv), arg(1, sy::kReset), arg(2, 0);
        ASSERT_TRUE(run(func_800294B8));
    }

    // A parameter record taken from the free list, stamped and filled.
    uint32_t record(int16_t type, int32_t time, uint32_t value) {
        EXPECT_TRUE(run(func_8002AD78));
        const uint32_t r = v0();
        EXPECT_NE(r, 0u) << "no free parameter record";
        w32(r + sy::R::kTime, uint32_t(time));
        w16(r + sy::R::kType, uint16_t(type));
        w32(r + sy::R::kValue, value);
        return r;
    }
    void append(uint32_t pv, uint32_t r) {
        arg(0, pv), arg(1, sy::kAppend), arg(2, r);
        EXPECT_TRUE(run(func_80028C18));
    }

    // Commands written from kList up to the routine's result v0.
    std::vector<AudioCommand> emitted() const {
        EXPECT_GE(v0(), kList);
        return read_audio_list(rdram, kList, (v0() - kList) / 8);
    }

    // The loader pull's frame contract: the fan edition's hook, an exact
    // double of its contract (a wave named at 0x8003C3EC starts at its loop
    // end on its first decode), continuing in the ADPCM pull.
    void hook_double() {
        fake(0x8003C304, [](uint8_t* r, zarnet_context* c) {
            const uint32_t pv = U32(c->r16);
            const auto rd = [r](uint32_t a) { return zarnet_mem::read_u32(r, guest(a)); };
            if (rd(0x8003C3EC) == rd(pv + sy::P::kWave) && rd(pv + sy::P::kFirstDecode) == 1 &&
                rd(pv + sy::P::kNextSample) == 0) {
                zarnet_mem::write_u32(r, guest(pv + sy::P::kNextSample), rd(pv + sy::P::kLoopEnd));
            }
            c->r2 = guest(rd(pv + sy::P::kBookBytes));
            c->r3 = 0xFF0000;
            func_800290C0(r, c);
        });
    }
};

} // namespace synth_test
