// The vector loops against the scalar reference: the same random commands run
// through both paths must leave every DMEM byte and every state record equal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "audio_fixture.hpp"

using namespace audio_test;
using qrv::audio::AudioMicrocode;
using qrv::audio::kDmemBytes;
using qrv::audio::Path;

namespace {

struct TwoPaths {
    GuestRam scalarRam, vectorRam;
    AudioMicrocode scalar{scalarRam.rdram()};
    AudioMicrocode vector{vectorRam.rdram()};

    bool ready() {
        scalar.setPath(Path::kScalar);
        return scalarRam.mem.valid() && vectorRam.mem.valid() && vector.setPath(Path::kVector) == Path::kVector;
    }
    void writeHalves(uint32_t phys, const std::vector<int16_t>& v) {
        scalarRam.writeHalves(phys, v);
        vectorRam.writeHalves(phys, v);
    }
    void writeBytes(uint32_t phys, const std::vector<uint8_t>& v) {
        scalarRam.writeBytes(phys, v);
        vectorRam.writeBytes(phys, v);
    }
    void fillDmem(std::mt19937& rng) {
        for (uint32_t i = 0; i < kDmemBytes / 2; ++i) scalar.dmem()[i] = int16_t(rng());
        std::memcpy(vector.dmem(), scalar.dmem(), kDmemBytes);
    }
    void run(const CommandList& list) {
        scalarRam.run(scalar, list);
        vectorRam.run(vector, list);
    }
};

std::vector<int16_t> randomHalves(std::mt19937& rng, size_t count, int limit) {
    std::uniform_int_distribution<int> d(-limit, limit - 1);
    std::vector<int16_t> v(count);
    for (auto& h : v) h = int16_t(d(rng));
    return v;
}

TEST(AudioVectorPath, DecodeMatchesTheScalarLoopOnRandomCommands) {
    TwoPaths p;
    if (!p.ready()) GTEST_SKIP() << "this CPU has no vector loops";
    std::mt19937 rng(0xADBC);
    constexpr uint32_t kTablePhys = kDataPhys + 0x10000;
    constexpr uint32_t kLoopPhys = kStatePhys + 0x800;

    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        p.fillDmem(rng);
        // Full-range coefficients and samples reach the 16-bit clamps and the
        // sums past 32 bits; small ones look like the game's.
        const int limit = trial % 2 ? 32768 : 4096;
        p.writeHalves(kTablePhys, randomHalves(rng, 512, limit));
        p.writeHalves(kStatePhys, randomHalves(rng, 16, limit));
        p.writeHalves(kLoopPhys, randomHalves(rng, 16, limit));

        // Byte count (any value), input alignment and output position random,
        // kept inside DMEM so the command runs.
        const uint32_t count = rng() % 0x400;
        const uint32_t frames = (count + 31) / 32;
        const uint32_t align = rng() % 16;
        const uint32_t out = rng() % (kDmemBytes - 32 - frames * 32 + 1);
        const uint32_t flags = rng() % 4;
        // Short tables leave some predictor indices on the all-zero entry.
        const uint32_t tableBytes = trial % 3 == 0 ? rng() % 600 : 512;

        CommandList list;
        list.tableLoad(tableBytes, kTablePhys);
        list.setLoop(kLoopPhys);
        list.add(0x01000000 | kStatePhys, (flags << 28) | (count << 16) | (align << 12) | out);
        p.run(list);

        ASSERT_EQ(p.scalar.rejectedCommands(), p.vector.rejectedCommands());
        ASSERT_EQ(std::memcmp(p.scalar.dmem(), p.vector.dmem(), kDmemBytes), 0) << "count " << count << " out " << out;
        ASSERT_EQ(p.scalarRam.readHalves(kStatePhys, 16), p.vectorRam.readHalves(kStatePhys, 16));
        ASSERT_EQ(p.scalarRam.readHalves(kLoopPhys, 16), p.vectorRam.readHalves(kLoopPhys, 16));
    }
    EXPECT_EQ(p.scalar.rejectedCommands(), 0u);
}

TEST(AudioVectorPath, ResampleMatchesTheScalarLoopOnRandomCommands) {
    TwoPaths p;
    if (!p.ready()) GTEST_SKIP() << "this CPU has no vector loops";
    std::mt19937 rng(0x5A3E);
    const uint32_t kPitches[] = {0, 1, 0x8000, 0xFFFF}; // then random ones

    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        p.fillDmem(rng);
        std::vector<int16_t> state = randomHalves(rng, 16, 32768);
        const uint32_t frac = rng() & 0xFFFF;
        state[4] = 0;
        state[5] = int16_t(frac);
        p.writeHalves(kStatePhys, state);

        const bool first = rng() % 4 == 0;
        const uint32_t pitch = trial < 4 ? kPitches[trial] : rng() & 0xFFFF;
        const uint32_t start = first ? 0 : frac;
        const uint32_t consumed = (start + 2 * pitch * 184) >> 16;
        // Any input position that keeps the consumed samples in DMEM, often
        // the last one, where the window reaches past the end.
        const uint32_t room = kDmemBytes - consumed * 2;
        const uint32_t in = trial % 3 == 0 ? room : rng() % (room + 1);
        const uint32_t selector = rng() % 4;

        CommandList list;
        list.add(0x05000000 | kStatePhys,
                 (uint32_t(first) << 30) | (pitch << 14) | ((in & 0xFFF) << 2) | selector);
        p.run(list);

        ASSERT_EQ(std::memcmp(p.scalar.dmem(), p.vector.dmem(), kDmemBytes), 0) << "pitch " << pitch << " in " << in;
        ASSERT_EQ(p.scalarRam.readHalves(kStatePhys, 16), p.vectorRam.readHalves(kStatePhys, 16));
    }
    EXPECT_EQ(p.scalar.rejectedCommands(), p.vector.rejectedCommands());
}

TEST(AudioVectorPath, EnvelopeMixerMatchesTheScalarLoopOnRandomCommands) {
    TwoPaths p;
    if (!p.ready()) GTEST_SKIP() << "this CPU has no vector loops";
    std::mt19937 rng(0xE4F1);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        p.fillDmem(rng);
        // Random volumes, steps (rising, falling, past the target), levels.
        p.writeHalves(kStatePhys, randomHalves(rng, 40, 32768));
        CommandList list;
        const bool init = trial % 2 == 0;
        if (init) {
            list.setVolume(0x00, int16_t(rng()), rng());
            list.setVolume(0x06, int16_t(rng()), rng());
            list.setVolume(0x04, int16_t(rng()), rng());
        }
        list.envMixer(init, int16_t(rng()), kStatePhys);
        p.run(list);

        ASSERT_EQ(std::memcmp(p.scalar.dmem(), p.vector.dmem(), kDmemBytes), 0);
        ASSERT_EQ(p.scalarRam.readHalves(kStatePhys, 40), p.vectorRam.readHalves(kStatePhys, 40));
    }
    EXPECT_EQ(p.scalar.rejectedCommands(), 0u);
}

// Between whole positions the last output's taps reach one sample past the
// consumed ones; that sample is the DMEM sample after the input on both paths.
TEST(AudioVectorPath, ResampleWindowPastTheConsumedSamplesSeesTheNextDmemSample) {
    GuestRam ram;
    ASSERT_TRUE(ram.mem.valid());
    for (Path path : {Path::kScalar, Path::kVector}) {
        AudioMicrocode u(ram.rdram());
        if (u.setPath(path) != path) continue;
        ram.writeHalves(kStatePhys, {0, 0, 0, 0, 0, int16_t(0x8000)}); // zero history, position 0.5
        u.dmem()[0x100 / 2] = 1000;
        CommandList list;
        list.resample(kStatePhys, false, 0, 0x100, 0x170); // pitch 0 consumes nothing
        ram.run(u, list);
        // At 0.5 the fourth tap is -1/16: (-2048 * 1000 + 0x4000) >> 15.
        EXPECT_EQ(std::vector<int16_t>(u.dmem() + 0x170 / 2, u.dmem() + 0x170 / 2 + 184), std::vector<int16_t>(184, -62));
        EXPECT_EQ(ram.readHalves(kStatePhys, 6), (std::vector<int16_t>{0, 0, 0, 0, 0, int16_t(0x8000)}));
    }
}

} // namespace
