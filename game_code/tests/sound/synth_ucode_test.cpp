// The synthesizer's command lists run through the audio microcode: one voice
// started by the voice operations plays a wave whose codebook predicts
// nothing, so every decoded sample is its residual times its frame's scale,
// and the PCM must equal a model of that decode, the resampler stage and the
// envelope mixer's gains written here from the microcode's documented
// arithmetic.
#include <algorithm>
#include <cstdlib>

#include "gorm2_audio_ucode.hpp"
#include "synth_fixture.hpp"

namespace {

using namespace synth_test;

constexpr int kFrameSamples = 552;
constexpr int kFrames = 2;
constexpr int kWaveFrames = 80; // 1280 samples
constexpr int kPan = 64, kSend = 100;

int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

class SynthThroughMicrocode : public SynthTest {
protected:
    std::vector<int16_t> wave; // the samples the wave decodes to

    void SetUp() override {
        SynthTest::SetUp();
        hook_double();
    }

    // Writes the wave's ADPCM frames where the DMA finds them: header =
    // scale exponent (6 ... 10) over predictor 0, then 16 residual nibbles.
    void write_wave() {
        uint32_t seed = 12345;
        for (int f = 0; f < kWaveFrames; ++f) {
            const int scale = 6 + f % 5;
            const uint32_t at = kSampleRam + 9 * uint32_t(f);
            w8(at, uint8_t(scale << 4));
            for (int j = 0; j < 16; j += 2) {
                seed = seed * 1103515245 + 12345;
                const int hi = int((seed >> 16) & 0xF) - 8, lo = int((seed >> 20) & 0xF) - 8;
                w8(at + 1 + uint32_t(j / 2), uint8_t(((hi & 0xF) << 4) | (lo & 0xF)));
                wave.push_back(int16_t(hi * (1 << scale)));
                wave.push_back(int16_t(lo * (1 << scale)));
            }
        }
        adpcm_wave(kWaveFrames);
    }

    // The player: on its first call it starts the wave on voice 0 with full
    // volume, the pan and the send; then it waits longer than the test runs.
    void start_player() {
        started_ = false;
        w32(kNode + sy::Node::kHandler, kHandler);
        fake(kHandler, [this](uint8_t* r, zarnet_context* c) {
            if (!started_) {
                started_ = true;
                const auto op = [&](TranslatedFunc* f, uint32_t a1, uint32_t a2) {
                    c->r4 = guest(voice(0)), c->r5 = guest(a1), c->r6 = guest(a2);
                    f(r, c);
                };
                op(func_8002A890, kWave, 0);
                op(func_8002A7E0, 0x7FFF, 0);
                op(func_8002A6C0, kPan, 0);
                op(func_8002A620, kSend, 0);
            }
            c->r2 = 1000000;
        });
        arg(0, kNode);
        ASSERT_TRUE(run(func_8002A3E0));
    }

    // Builds and runs every frame; the output frames follow each other at kOut.
    void play() {
        for (int f = 0; f < kFrames; ++f) {
            arg(0, kList), arg(1, kCount), arg(2, phys(kOut) + uint32_t(4 * kFrameSamples * f)),
                arg(3, kFrameSamples);
            ASSERT_TRUE(run(func_8002AC10));
            // The microcode of audio tasks; a command it had to skip fails.
            qrv::audio::AudioMicrocode ucode(rdram);
            ASSERT_TRUE(ucode.run(kList, 8 * w32(kCount)));
            ASSERT_EQ(ucode.rejectedCommands(), 0u) << describe_audio_list(read_audio_list(rdram, kList, w32(kCount)));
        }
    }

    int16_t left(int i) const { return int16_t(w16(kOut + 4 * uint32_t(i))); }
    int16_t right(int i) const { return int16_t(w16(kOut + 4 * uint32_t(i) + 2)); }

    // One sample s through the envelope mixer's constant gains: the dry part
    // and the wet part of each side.
    struct Mixed {
        int16_t dry_left, dry_right, wet_left, wet_right;
    };
    static Mixed mix(int16_t s) {
        const int32_t volume = (0x7FFF * 0x7FFF) >> 15;
        const int32_t vl = (volume * pan_gain(kPan)) >> 15, vr = (volume * pan_gain(127 - kPan)) >> 15;
        const int32_t dry = pan_gain(kSend), wet = pan_gain(127 - kSend);
        const int32_t l = (s * vl) >> 15, r = (s * vr) >> 15;
        return {clamp16((l * dry) >> 15), clamp16((r * dry) >> 15), clamp16((l * wet) >> 15),
                clamp16((r * wet) >> 15)};
    }

    void expect_near(int i, int16_t got, int16_t want, const char* side) {
        if (std::abs(got - want) > 2) {
            ADD_FAILURE() << side << " sample " << i << ": " << got << ", model " << want;
            ++mismatches_;
        }
        ASSERT_LT(mismatches_, 8) << "giving up";
    }

private:
    bool started_ = false;
    int mismatches_ = 0;
};

TEST_F(SynthThroughMicrocode, OneVoicePlaysItsDecodedWave) {
    const struct {
        const char* name;
        uint8_t unity;
        int delay; // the resampler's output trails its input by two samples
    } rows[] = {{"unity pitch", 1, 0}, {"ratio 1.0 through the resampler", 0, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        wave.clear();
        build(1, 8);
        write_wave();
        ASSERT_EQ(allocate(voice(0), 1, row.unity), 1u);
        start_player();
        play();
        for (int i = 0; i < kFrames * kFrameSamples; ++i) {
            const int16_t s = i >= row.delay ? wave[size_t(i - row.delay)] : 0;
            const Mixed m = mix(s);
            // The effect bus joins the main bus at unity gain.
            expect_near(i, left(i), clamp16(m.dry_left + ((m.wet_left * 0x7FFF) >> 15)), "left");
            expect_near(i, right(i), clamp16(m.dry_right + ((m.wet_right * 0x7FFF) >> 15)), "right");
        }
    }
}

TEST_F(SynthThroughMicrocode, AnEffectWithoutSectionsIsSilentWhileItsLineReceivesTheSum) {
    preset(kPresets, 2000, {});
    preset_table({kPresets}, 1);
    build(1, 8, 6, kPresets);
    write_wave();
    ASSERT_EQ(allocate(voice(0), 1, 1), 1u);
    const uint32_t line = w32(effect() + sy::Effect::kLineBase);
    start_player();
    play();
    for (int i = 0; i < kFrames * kFrameSamples; ++i) {
        const Mixed m = mix(wave[size_t(i)]);
        expect_near(i, left(i), m.dry_left, "left");
        expect_near(i, right(i), m.dry_right, "right");
        // Mono sum: left + left x 0xDA83 + right x 0x5A82 (signed gains, 1.15).
        const int16_t once = clamp16(m.wet_left + ((m.wet_left * int16_t(0xDA83)) >> 15));
        const int16_t sum = clamp16(once + ((m.wet_right * 0x5A82) >> 15));
        expect_near(i, int16_t(w16(line + 2 * uint32_t(i))), sum, "line");
    }
    EXPECT_EQ(w32(effect() + sy::Effect::kWritePos), line + 368 * 3 * kFrames);
}

} // namespace
