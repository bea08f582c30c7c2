#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

#include "audio_fixture.hpp"

using namespace audio_test;
using qrv::audio::AudioMicrocode;
using qrv::audio::kChunkSamples;

namespace {

class AudioUcodeTest : public ::testing::Test {
protected:
    GuestRam ram;
    void SetUp() override { ASSERT_TRUE(ram.mem.valid()); }
    std::vector<int16_t> dmemSamples(AudioMicrocode& u, uint32_t offset, size_t count) {
        return std::vector<int16_t>(u.dmem() + offset / 2, u.dmem() + offset / 2 + count);
    }
    void fillDmem(AudioMicrocode& u, uint32_t offset, const std::vector<int16_t>& v) {
        std::copy(v.begin(), v.end(), u.dmem() + offset / 2);
    }
};

TEST_F(AudioUcodeTest, LoadAndSaveRoundTripThroughDmem) {
    std::vector<int16_t> data(0x170 / 2);
    std::iota(data.begin(), data.end(), int16_t(-100));
    ram.writeHalves(kDataPhys, data);

    AudioMicrocode u(ram.rdram());
    CommandList list;
    list.load(0x2E0, 0x170, kDataPhys);
    list.save(0x2E0, 0x170, kOutPhys);
    // Fields are 12 bits: bit 12 of the count and of the DMEM offset are not part of them.
    list.add(0x04000000 | (((0x1000 | 0x10) & 0xFFF) << 12) | ((0x1000 | 0x800) & 0xFFF), kDataPhys);
    ram.run(u, list);

    EXPECT_EQ(dmemSamples(u, 0x2E0, data.size()), data);
    EXPECT_EQ(ram.readHalves(kOutPhys, data.size()), data);
    EXPECT_EQ(dmemSamples(u, 0x800, 8), std::vector<int16_t>(data.begin(), data.begin() + 8));
    EXPECT_EQ(u.rejectedCommands(), 0u);
}

TEST_F(AudioUcodeTest, BadAddressesAreSkippedNotFatal) {
    AudioMicrocode u(ram.rdram());
    CommandList list;
    list.load(0, 0x100, 0x1FFFFF80);         // past the end of guest memory
    list.save(0, 0x100, 0x1FFFFFF0);
    list.clear(0xFF0, 0x100);                // past the end of DMEM
    list.move(0x00F000, 0, 16);              // 24-bit source far outside DMEM
    list.decode(kStatePhys, 1, 32, 0, 0xFF0); // output past the end of DMEM
    list.add(0x07000000, 0);                 // not an opcode of this microcode
    list.tableLoad(0x2000, kDataPhys);       // larger than the table
    ram.run(u, list);
    EXPECT_EQ(u.rejectedCommands(), 7u);

    EXPECT_FALSE(gorm2_audio_ucode(ram.rdram(), 0x9FFFFFF0, 64));
}

TEST_F(AudioUcodeTest, MixSaturatesAndScales) {
    AudioMicrocode u(ram.rdram());
    struct Row {
        int16_t gain, in, out, expect;
    } rows[] = {
        {0x7FFF, 30000, 30000, 32767},
        {0x7FFF, -30000, -30000, -32768},
        {0x4000, 1000, 0, 500},
        {int16_t(0xDA83), 10000, 10000, 10000 + ((10000 * int16_t(0xDA83)) >> 15)},
        {0, 12345, 7, 7},
    };
    for (const auto& r : rows) {
        fillDmem(u, 0x7C0, std::vector<int16_t>(kChunkSamples, r.in));
        fillDmem(u, 0x4E0, std::vector<int16_t>(kChunkSamples, r.out));
        u.execute(0x0C000000 | uint16_t(r.gain), (0x7C0 << 16) | 0x4E0);
        auto got = dmemSamples(u, 0x4E0, kChunkSamples);
        EXPECT_EQ(got.front(), r.expect) << "gain " << r.gain;
        EXPECT_EQ(got.back(), r.expect) << "gain " << r.gain;
    }
}

TEST_F(AudioUcodeTest, InterleaveAndBusMovesUseTheMicrocodePositions) {
    AudioMicrocode u(ram.rdram());
    std::vector<int16_t> left(kChunkSamples), right(kChunkSamples);
    std::iota(left.begin(), left.end(), int16_t(0));
    std::iota(right.begin(), right.end(), int16_t(1000));
    fillDmem(u, 0x4E0, left);
    fillDmem(u, 0x650, right);
    CommandList list;
    list.interleave();               // word 1 is garbage and must not matter
    list.save(0, 0x2E0, kOutPhys);   // the game's save of one chunk: 0x062E0000
    // The effect's final copy of the right effect bus over the left (24-bit source).
    list.move(0x000930, 0x7C0, 0x170);
    fillDmem(u, 0x930, std::vector<int16_t>(kChunkSamples, 77));
    ram.run(u, list);

    auto out = ram.readHalves(kOutPhys, 2 * kChunkSamples);
    for (uint32_t i = 0; i < kChunkSamples; ++i) {
        ASSERT_EQ(out[2 * i], left[i]) << i;
        ASSERT_EQ(out[2 * i + 1], right[i]) << i;
    }
    EXPECT_EQ(dmemSamples(u, 0x7C0, kChunkSamples), std::vector<int16_t>(kChunkSamples, 77));
}

// ---- ADPCM ------------------------------------------------------------------

TEST_F(AudioUcodeTest, ZeroPredictorDecodesToTheExactResiduals) {
    // Two frames: scale 2^3 then 2^0, residuals -8..7.
    std::vector<uint8_t> frames;
    std::vector<int16_t> expect;
    for (int shift : {3, 0}) {
        frames.push_back(uint8_t(shift << 4)); // predictor 0
        for (int i = 0; i < 8; ++i) {
            int hi = (i * 2) - 8, lo = (i * 2 + 1) - 8;
            frames.push_back(uint8_t(((hi & 0xF) << 4) | (lo & 0xF)));
            expect.push_back(int16_t(hi * (1 << shift)));
            expect.push_back(int16_t(lo * (1 << shift)));
        }
    }
    ram.writeBytes(kDataPhys, frames);
    ram.writeHalves(kDataPhys + 0x100, std::vector<int16_t>(16, 0));

    AudioMicrocode u(ram.rdram());
    CommandList list;
    list.tableLoad(32, kDataPhys + 0x100);
    list.load(0, 24, kDataPhys);
    list.decode(kStatePhys, /*flags first*/ 1, 32, 0, 0x170);
    ram.run(u, list);

    // The state frame (zero on a first decode) comes first, then the new samples.
    EXPECT_EQ(dmemSamples(u, 0x170, 16), std::vector<int16_t>(16, 0));
    EXPECT_EQ(dmemSamples(u, 0x170 + 32, 32), expect);
    // The saved state is the last frame decoded.
    EXPECT_EQ(ram.readHalves(kStatePhys, 16), std::vector<int16_t>(expect.end() - 16, expect.end()));
}

// Frames that use a non-zero predictor index, decoded after an earlier call
// left a state behind. The expected samples are worked out here one sample
// at a time from the format: sample j of a group of 8 is
//   (c0[j]*s[-2] + c1[j]*s[-1] + sum over k<j of c1[j-1-k]*r[k] + 2048*r[j]) >> 11,
// clamped to 16 bits, where s[-2], s[-1] are the two samples before the group
// and r[k] the group's residuals (signed nibble << scale).
TEST_F(AudioUcodeTest, NonZeroPredictorFramesMatchAPlainPerSampleReading) {
    // Entry 0 and entry 1 of the codebook table, c0 then c1 for each.
    const std::vector<int16_t> table = {
        -1800, -900, -300, 120,   400,  500,   480,   350,  3900,  2700, 1300,  200,  -600, -1100, -1200, -1000,
        -2048, -3500, -4300, -4400, -3800, -2700, -1300, 200, 3500, 4300, 4400, 3800, 2700, 1300, -200, -1700,
    };
    const std::vector<int16_t> state = {0,  0,  0,  0,  0,  0,  0,  0,
                                        0, 0, 0, 0, 0, 0, -7000, 9000}; // only the last two are read
    // Headers: scale in the high nibble, predictor index in the low one. The
    // third frame's large scale drives the output into saturation.
    const uint8_t headers[] = {0x21, 0x41, 0xC1, 0x30};
    std::vector<uint8_t> frames;
    uint32_t lcg = 12345;
    for (uint8_t header : headers) {
        frames.push_back(header);
        for (int i = 0; i < 8; ++i) {
            lcg = lcg * 1103515245u + 12345u;
            frames.push_back(uint8_t(lcg >> 16));
        }
    }

    std::vector<int16_t> expected(state.begin(), state.end());
    for (size_t f = 0; f < std::size(headers); ++f) {
        const uint8_t* frame = &frames[f * 9];
        const int scale = frame[0] >> 4;
        const int16_t* c0 = &table[(frame[0] & 0xF) * 16];
        const int16_t* c1 = c0 + 8;
        auto residual = [&](int n) {
            int nibble = (n % 2 == 0 ? frame[1 + n / 2] >> 4 : frame[1 + n / 2]) & 0xF;
            if (nibble >= 8) nibble -= 16;
            return int64_t(nibble) * (int64_t(1) << scale);
        };
        for (int n = 0; n < 16; ++n) {
            const int group = n / 8, j = n % 8;
            const size_t before = expected.size() - size_t(j); // index of the group's first sample
            int64_t sum = int64_t(c0[j]) * expected[before - 2] + int64_t(c1[j]) * expected[before - 1];
            for (int k = 0; k < j; ++k) sum += int64_t(c1[j - 1 - k]) * residual(group * 8 + k);
            sum += 2048 * residual(n);
            expected.push_back(int16_t(std::clamp<int64_t>(sum >> 11, -32768, 32767)));
        }
    }
    ASSERT_NE(std::count(expected.begin(), expected.end(), int16_t(32767)) +
                  std::count(expected.begin(), expected.end(), int16_t(-32768)),
              0)
        << "the table should reach saturation";

    ram.writeBytes(kDataPhys, frames);
    ram.writeHalves(kDataPhys + 0x100, table);
    ram.writeHalves(kStatePhys, state);
    AudioMicrocode u(ram.rdram());
    CommandList list;
    list.tableLoad(64, kDataPhys + 0x100);
    list.load(0, 36, kDataPhys);
    list.decode(kStatePhys, /*flags: continue from the state*/ 0, 64, 0, 0x170);
    ram.run(u, list);

    EXPECT_EQ(dmemSamples(u, 0x170, expected.size()), expected);
    EXPECT_EQ(ram.readHalves(kStatePhys, 16), std::vector<int16_t>(expected.end() - 16, expected.end()));
    EXPECT_EQ(u.rejectedCommands(), 0u);
}

TEST_F(AudioUcodeTest, SineWithARealPredictorDecodesCloseToTheOriginal) {
    const double w = 2.0 * M_PI * 440.0 / 32000.0;
    const auto book = codebookFromPredictor(int(std::lround(2.0 * std::cos(w) * 2048.0)), -2048);
    const auto pcm = sine(16 * 40, 440.0, 32000.0, 12000.0);
    const auto adpcm = encodeAdpcm(pcm, book);
    ram.writeBytes(kDataPhys, adpcm);
    ram.writeHalves(kDataPhys + 0x1000, book);

    // Decode in runs of 8 frames, continuing from the saved state each time,
    // with the input deliberately misaligned by 3 bytes in RAM.
    std::vector<int16_t> decoded;
    for (uint32_t run = 0; run < 5; ++run) {
        AudioMicrocode u(ram.rdram());
        CommandList list;
        ram.writeBytes(kDataPhys + 0x2003, std::vector<uint8_t>(adpcm.begin() + run * 72, adpcm.begin() + run * 72 + 72));
        list.tableLoad(32, kDataPhys + 0x1000);
        list.load(0, 80, kDataPhys + 0x2000);
        list.decode(kStatePhys, run == 0 ? 1 : 0, 128, 3, 0x170);
        ram.run(u, list);
        auto out = dmemSamples(u, 0x170 + 32, 128);
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    ASSERT_EQ(decoded.size(), pcm.size());
    double err2 = 0, sig2 = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        err2 += double(decoded[i] - pcm[i]) * double(decoded[i] - pcm[i]);
        sig2 += double(pcm[i]) * double(pcm[i]);
    }
    EXPECT_LT(std::sqrt(err2 / sig2), 0.01) << "relative RMS error";
}

TEST_F(AudioUcodeTest, LoopDecodeStartsFromTheLoopState) {
    std::vector<int16_t> loopState(16);
    std::iota(loopState.begin(), loopState.end(), int16_t(500));
    ram.writeHalves(kStatePhys + 0x100, loopState);
    ram.writeHalves(kStatePhys, std::vector<int16_t>(16, -1)); // the voice's own state: must be ignored
    ram.writeHalves(kDataPhys + 0x100, std::vector<int16_t>(16, 0));
    ram.writeBytes(kDataPhys, std::vector<uint8_t>(9, 0));

    AudioMicrocode u(ram.rdram());
    CommandList list;
    list.tableLoad(32, kDataPhys + 0x100);
    list.setLoop(0x80000000u | (kStatePhys + 0x100));
    list.load(0, 16, kDataPhys);
    list.decode(kStatePhys, 2, 32, 0, 0x400);
    ram.run(u, list);
    EXPECT_EQ(dmemSamples(u, 0x400, 16), loopState);
    EXPECT_EQ(dmemSamples(u, 0x420, 16), std::vector<int16_t>(16, 0));
    // A decode of zero samples only repeats the state frame.
    u.execute(0x01000000 | kStatePhys, (0u << 28) | 0x500);
    EXPECT_EQ(dmemSamples(u, 0x500, 16), std::vector<int16_t>(16, 0));
}

// ---- resampler --------------------------------------------------------------

TEST_F(AudioUcodeTest, ResamplerAtUnityKeepsTheSamplesAcrossChunks) {
    std::vector<int16_t> input(3 * kChunkSamples);
    for (size_t i = 0; i < input.size(); ++i) input[i] = int16_t((i * 7919) % 20000 - 10000);
    std::vector<int16_t> output;
    for (uint32_t chunk = 0; chunk < 3; ++chunk) {
        AudioMicrocode u(ram.rdram());
        fillDmem(u, 0x170, std::vector<int16_t>(input.begin() + chunk * kChunkSamples, input.begin() + (chunk + 1) * kChunkSamples));
        CommandList list;
        list.resample(kStatePhys, chunk == 0, 0x8000, 0x170, 0);
        ram.run(u, list);
        auto out = dmemSamples(u, 0, kChunkSamples);
        output.insert(output.end(), out.begin(), out.end());
    }
    // The stream comes out whole, two samples late.
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(output[1], 0);
    for (size_t i = 2; i < output.size(); ++i) ASSERT_EQ(output[i], input[i - 2]) << i;
}

TEST_F(AudioUcodeTest, ResamplerAtHalfPitchDoublesTheSamples) {
    std::vector<int16_t> ramp(kChunkSamples / 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(100 * i);
    AudioMicrocode u(ram.rdram());
    fillDmem(u, 0x2E0, ramp);
    CommandList list;
    list.resample(kStatePhys, true, 0x4000, 0x2E0, 0x170); // effect-style output selector 1
    ram.run(u, list);
    auto out = dmemSamples(u, 0x170, kChunkSamples);
    for (size_t m = 2; m < ramp.size(); ++m) {
        ASSERT_EQ(out[2 * m], ramp[m - 2]) << m;
        if (m < 3) continue; // the window still reaches into the zero history
        ASSERT_EQ(out[2 * m + 1], (ramp[m - 2] + ramp[m - 1]) / 2) << m; // a ramp stays a ramp
    }
    // 92 samples consumed: the history is the last four, the fraction is 0.
    EXPECT_EQ(ram.readHalves(kStatePhys, 4), std::vector<int16_t>(ramp.end() - 4, ramp.end()));
}

// ---- envelope mixer ---------------------------------------------------------

TEST_F(AudioUcodeTest, EnvelopeMixerWritesDryAndWetInTheSetRatio) {
    AudioMicrocode u(ram.rdram());
    fillDmem(u, 0, std::vector<int16_t>(kChunkSamples, 16000));
    CommandList list;
    list.setVolume(0x00, 0x4000, 0);                         // left target, no ramp
    list.setVolume(0x06, 0x4000, (0x7FFFu << 16) | 0x2000);  // left current, dry, wet
    list.setVolume(0x04, 0x2000, 0);                         // right target
    list.envMixer(true, 0x2000, kStatePhys);
    ram.run(u, list);
    const int16_t l = (16000 * 0x4000) >> 15, r = (16000 * 0x2000) >> 15;
    EXPECT_EQ(u.sample(0x4E0), (l * 0x7FFF) >> 15);
    EXPECT_EQ(u.sample(0x650), (r * 0x7FFF) >> 15);
    EXPECT_EQ(u.sample(0x7C0), (l * 0x2000) >> 15);
    EXPECT_EQ(u.sample(0x930), (r * 0x2000) >> 15);

    // Continuing from the saved state gives the same mix again.
    AudioMicrocode next(ram.rdram());
    fillDmem(next, 0, std::vector<int16_t>(kChunkSamples, 16000));
    CommandList cont;
    cont.envMixer(false, 0, kStatePhys);
    ram.run(next, cont);
    EXPECT_EQ(next.sample(0x4E0 + 2 * 183), (l * 0x7FFF) >> 15);
    EXPECT_EQ(next.sample(0x930 + 2 * 183), (r * 0x2000) >> 15);
}

TEST_F(AudioUcodeTest, EnvelopeRampReachesItsTargetAndStops) {
    // From 0 to 0x4000 over 184 samples: step per 8 samples = 0x4000 * 8 / 184.
    const double step = 16384.0 * 8.0 / 184.0;
    const int32_t stepFixed = int32_t(std::floor(step)) << 16 | int32_t((step - std::floor(step)) * 65536.0);
    AudioMicrocode u(ram.rdram());
    fillDmem(u, 0, std::vector<int16_t>(kChunkSamples, 32767));
    CommandList list;
    list.setVolume(0x00, 0x4000, uint32_t(stepFixed));
    list.setVolume(0x06, 0, 0x7FFFu << 16);
    list.setVolume(0x04, 0, 0);
    list.envMixer(true, 0, kStatePhys);
    ram.run(u, list);
    auto out = dmemSamples(u, 0x4E0, kChunkSamples);
    for (size_t i = 8; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 8]) << i;
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out.back(), (32767 * 0x4000) >> 15, 2 * ((32767 * 712) >> 15));
    // The next chunk continues the ramp and stops exactly at the target.
    CommandList cont;
    cont.envMixer(false, 0, kStatePhys);
    ram.run(u, cont);
    EXPECT_EQ(zarnet_mem::read_u32(ram.rdram(), guest(kStatePhys)), 0x40000000u);
}

// ---- pole filter ------------------------------------------------------------

TEST_F(AudioUcodeTest, PoleFilterIsAUnityGainLowPass) {
    // The game's low-pass table for a cut-off coefficient c: h = c >> 1,
    // gain 0x4000 - h, row 0 zero, row 1 K * (h / K)^(m+1) with K = 16384.
    const int16_t h = 0x3000 >> 1;
    std::vector<int16_t> table(16, 0);
    for (int m = 0; m < 8; ++m) table[8 + m] = int16_t(16384.0 * std::pow(double(h) / 16384.0, m + 1));
    ram.writeHalves(kDataPhys, table);

    AudioMicrocode u(ram.rdram());
    std::vector<int16_t> step(kChunkSamples, 0);
    std::fill(step.begin() + 8, step.end(), 10000);
    fillDmem(u, 0x170, step);
    CommandList list;
    list.tableLoad(32, kDataPhys);
    list.poleFilter(true, int16_t(0x4000 - h), 0x170, kStatePhys);
    ram.run(u, list);
    auto out = dmemSamples(u, 0x170, kChunkSamples);
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(out[8], 0);
    EXPECT_LT(out[8], 10000);                 // smoothed, not passed through
    for (size_t i = 9; i < 40; ++i) ASSERT_GE(out[i], out[i - 1]) << i;
    EXPECT_NEAR(out.back(), 10000, 30);       // unity gain at DC
}

// ---- a whole frame ----------------------------------------------------------

// One ADPCM voice of a 1 kHz sine through the command words of whole chunks,
// in the game's chunk order, measured at the output.
TEST_F(AudioUcodeTest, OneVoiceThroughWholeChunksKeepsFrequencyAndLevel) {
    constexpr double rate = 32000.0, freq = 1000.0, amp = 12000.0;
    constexpr uint32_t chunks = 8;
    const double w = 2.0 * M_PI * freq / rate;
    const auto book = codebookFromPredictor(int(std::lround(2.0 * std::cos(w) * 2048.0)), -2048);
    const auto pcm = sine(16 * 100, freq, rate, amp);
    const auto adpcm = encodeAdpcm(pcm, book);
    ram.writeBytes(kDataPhys, adpcm);
    ram.writeHalves(kDataPhys + 0x4000, book);

    const uint32_t decoder = kStatePhys, resampler = kStatePhys + 0x100, envelope = kStatePhys + 0x200;
    const int16_t volume = 0x7FFF, dry = 0x7FFF;
    // The game's loader bookkeeping: samples used so far; the decoder
    // repeats the partly used frame from its state, so each chunk decodes
    // only the frames it still needs and skips what it used of the first.
    uint32_t used = 0;
    std::vector<int16_t> left;
    for (uint32_t c = 0; c < chunks; ++c) {
        const uint32_t lastsam = used & 15;
        const uint32_t nLeft = lastsam ? 16 - lastsam : 0;
        const uint32_t frames = (kChunkSamples - nLeft + 15) >> 4;
        const uint32_t address = kDataPhys + ((used + 15) / 16) * 9;
        const uint32_t align = address & 7;
        const uint32_t skip = lastsam ? 2 * lastsam : 32;

        AudioMicrocode u(ram.rdram());
        CommandList list;
        list.clear(0x4E0, 0x2E0);                            // main bus
        list.clear(0x7C0, 0x2E0);                            // effect bus
        list.tableLoad(32, kDataPhys + 0x4000);
        list.load(0, ((frames * 9 + align + 8) & ~7u), address & ~7u);
        list.decode(decoder, c == 0 ? 1 : 0, frames * 16, align, 0x170);
        list.resample(resampler, c == 0, 0x8000, 0x170 + skip, 0);
        list.setVolume(0x00, volume, 0);
        list.setVolume(0x06, volume, (uint32_t(uint16_t(dry)) << 16) | 0);
        list.setVolume(0x04, volume, 0);
        list.envMixer(true, volume, envelope);
        list.mix(0x7FFF, 0x7C0, 0x4E0);
        list.mix(0x7FFF, 0x930, 0x650);
        list.interleave();
        list.save(0, 0x2E0, kOutPhys + c * 0x2E0);
        ram.run(u, list);
        EXPECT_EQ(u.rejectedCommands(), 0u);
        used += kChunkSamples;
        auto frame = ram.readHalves(kOutPhys + c * 0x2E0, 2 * kChunkSamples);
        for (uint32_t i = 0; i < kChunkSamples; ++i) left.push_back(frame[2 * i]);
    }
    // Continuity: the output is the decoded sine, two samples late, scaled.
    for (size_t i = 2; i < left.size(); ++i) {
        const double expect = pcm[i - 2] * (volume / 32768.0) * (dry / 32768.0);
        ASSERT_NEAR(left[i], expect, amp * 0.03) << i;
    }
    // Measure over the last chunks (past the start-up delay).
    std::vector<int16_t> tail(left.begin() + kChunkSamples, left.end());
    int crossings = 0;
    double energy = 0;
    for (size_t i = 1; i < tail.size(); ++i) {
        if ((tail[i - 1] < 0) != (tail[i] < 0)) ++crossings;
        energy += double(tail[i]) * tail[i];
    }
    const double seconds = double(tail.size()) / rate;
    EXPECT_NEAR(crossings / 2.0 / seconds, freq, 60.0);
    const double expectedRms = amp / std::sqrt(2.0) * (volume / 32768.0) * (dry / 32768.0);
    EXPECT_NEAR(std::sqrt(energy / double(tail.size() - 1)), expectedRms, expectedRms * 0.05);
}

} // namespace
