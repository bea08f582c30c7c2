/*
 * Checks the audio output against a sink that records what it is given instead of playing it: the
 * channel order, the volume, the rate, the callback table and the WAV dump. A test owns a
 * Recorded, gives the output a sink that refers to it, and reads it after the calls. The last test
 * uses the real SDL sink, in a child process. The volume and the installed output are
 * process-wide, so tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "child_process.hpp"
#include "qrv/audio_output.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qrv::audio::AudioOutput;
using qrv::audio::AudioSink;
using qrv::audio::OutputSwitches;

// Kept apart from the sink because the output takes ownership of that. frames_queued goes the
// other way: the test sets it and the sink reports it.
struct Recorded {
    std::vector<uint32_t> opens;
    std::vector<int16_t> samples;
    size_t frames_queued = 0;
};

class RecordingSink final : public AudioSink {
public:
    // Holds a reference, so the Recorded must be declared before the output that owns the sink, to
    // be destroyed after it.
    explicit RecordingSink(Recorded& r) : r_(r) {}
    bool open(uint32_t frequency) override {
        r_.opens.push_back(frequency);
        // After a reopening, samples holds just what came since; opens keeps the whole history.
        r_.samples.clear();
        return true;
    }
    void queue(const int16_t* samples, size_t count) override { r_.samples.insert(r_.samples.end(), samples, samples + count); }
    size_t frames_queued() override { return r_.frames_queued; }

private:
    Recorded& r_;
};

double g_volume = 100.0;
double volume() { return g_volume; }

// Puts the bytes together as little-endian, as WAV stores them, whatever the host's order. Nothing
// checks the range, so the tests assert the file's size first.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t o) { return static_cast<uint16_t>(b[o] | (b[o + 1] << 8)); }
// The bytes 00 F4 01 00 give 0xF400 + (1 << 16) = 128000.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t o) { return u16_at(b, o) | (uint32_t{u16_at(b, o + 2)} << 16); }

// A file that cannot be opened reads as empty, so the size assertion of the caller fails.
std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioOutput, SwapsTheChannelsOfEachFrameAndAppliesTheMainVolume) {
    // Guest words hold (right, left) in host order; the device gets (left, right).
    const int16_t in[] = {100, -200, 32767, -32768, 7, 0};
    struct Case {
        double percent;
        std::vector<int16_t> expected;
    };
    // The row for 50 pins rounding rather than truncation: 32767 becomes 16383.5 and is expected
    // as 16384, and 7 becomes 3.5 and is expected as 4. A negative or NaN volume counts as 0.
    const Case cases[] = {
        {100.0, {-200, 100, -32768, 32767, 0, 7}},
        {50.0, {-100, 50, -16384, 16384, 0, 4}},
        {0.0, {0, 0, 0, 0, 0, 0}},
        {250.0, {-200, 100, -32768, 32767, 0, 7}}, // above 100 counts as 100
        {-5.0, {0, 0, 0, 0, 0, 0}},
        {std::nan(""), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Recorded rec;
        AudioOutput output(std::make_unique<RecordingSink>(rec), {});
        ASSERT_TRUE(output.open());
        g_volume = c.percent;
        output.set_volume_source(volume);
        output.queue_samples(in, std::size(in));
        EXPECT_EQ(rec.samples, c.expected) << "volume " << c.percent;
    }
}

// Three samples are one frame and a half: (1, 2) arrives swapped and the 3 is dropped, since half
// a frame would shift the channels of what follows.
TEST(AudioOutput, DropsAnOddTrailingSampleAndReportsTheSinksQueue) {
    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec), {});
    output.open();
    const int16_t in[] = {1, 2, 3};
    output.queue_samples(in, 3);
    EXPECT_EQ(rec.samples, (std::vector<int16_t>{2, 1}));
    rec.frames_queued = 1234;
    EXPECT_EQ(output.frames_remaining(), 1234u);
}

TEST(AudioOutput, OpensAt32000AndReopensOnAFrequencyChange) {
    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec), {});
    output.open();
    output.set_frequency(22050);
    output.set_frequency(0); // ignored
    EXPECT_EQ(rec.opens, (std::vector<uint32_t>{32000, 22050}));
    EXPECT_EQ(output.frequency(), 22050u);
}

TEST(AudioOutput, CallbackTableReachesTheInstalledOutputAndIsInertWithout) {
    auto callbacks = qrv::audio::audio_callbacks();
    const int16_t in[] = {5, 6};
    // Clears whatever is installed, so the next two calls show the table without an output.
    qrv::audio::set_audio_output(nullptr);
    callbacks.queue_samples(in, 2);
    EXPECT_EQ(callbacks.get_frames_remaining(), 0u);

    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec), {});
    output.open();
    qrv::audio::set_audio_output(&output);
    callbacks.queue_samples(in, 2);
    callbacks.set_frequency(48000);
    rec.frames_queued = 9;
    EXPECT_EQ(callbacks.get_frames_remaining(), 9u);
    EXPECT_EQ(rec.opens.back(), 48000u);
    // Uninstalled before the output leaves scope, or the table would keep pointing at a destroyed
    // object.
    qrv::audio::set_audio_output(nullptr);
}

// The dump is taken after the swap and the volume but before the muting: (1000, -2000) at 50 is
// written as (-1000, 500).
TEST(AudioDump, MutedOutputStillDumpsWhatWasPlayedWithAValidHeader) {
    const zarnet_test::TempFolder folder("qrv-audio-dump");
    const fs::path path = folder / "dump.wav";
    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec), OutputSwitches{.mute = true, .dump_path = path});
    output.open();
    g_volume = 50.0;
    output.set_volume_source(volume);
    const int16_t in[] = {1000, -2000, 300, 400};
    output.queue_samples(in, 4);
    output.queue_samples(in, 2);

    // The device hears silence, the same amount.
    EXPECT_EQ(rec.samples, std::vector<int16_t>(6, 0));

    // Read while the output is still open: the header is valid after every write.
    std::vector<uint8_t> file = read_file(path);
    // Six samples of two bytes follow the 44-byte header.
    ASSERT_EQ(file.size(), 44u + 12u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the first 8 bytes of the file: 56 - 8 = 48.
    EXPECT_EQ(u32_at(file, 4), 36u + 12u);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32_at(file, 16), 16u);
    EXPECT_EQ(u16_at(file, 20), 1u);  // PCM
    EXPECT_EQ(u16_at(file, 22), 2u);  // stereo
    EXPECT_EQ(u32_at(file, 24), 32000u);
    // Bytes per second: 32000 frames of 4 bytes.
    EXPECT_EQ(u32_at(file, 28), 128000u);
    EXPECT_EQ(u16_at(file, 32), 4u);
    EXPECT_EQ(u16_at(file, 34), 16u);
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32_at(file, 40), 12u);
    const int16_t expected[] = {-1000, 500, 200, 150, -1000, 500};
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(static_cast<int16_t>(u16_at(file, 44 + 2 * i)), expected[i]) << i;
    }
}

// A WAV header has one rate for the whole file. No sample is written before 44100 is set, so the
// header takes it; the frame queued after the change to 22050 is left out, and the file stays at
// 44 + 4 bytes.
TEST(AudioDump, TakesTheGamesRateBeforeTheFirstSampleAndStopsOnALaterChange) {
    const zarnet_test::TempFolder folder("qrv-audio-dump");
    const fs::path path = folder / "dump.wav";
    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec), OutputSwitches{.dump_path = path});
    output.open();
    output.set_frequency(44100);
    const int16_t in[] = {1, 2};
    output.queue_samples(in, 2);
    output.set_frequency(22050);
    output.queue_samples(in, 2);

    std::vector<uint8_t> file = read_file(path);
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(u32_at(file, 24), 44100u);
    EXPECT_EQ(u32_at(file, 40), 4u);
    EXPECT_EQ(rec.opens.back(), 22050u);
}

TEST(AudioDump, AnUncreatableFileLeavesTheOutputWorking) {
    const zarnet_test::TempFolder folder("qrv-audio-dump");
    Recorded rec;
    AudioOutput output(std::make_unique<RecordingSink>(rec),
                       OutputSwitches{.dump_path = folder / "no-such-folder" / "dump.wav"});
    // The message is expected while the output opens, so stderr is captured around that call
    // alone.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(output.open());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("GORM_AUDIO_DUMP"), std::string::npos) << err;
    const int16_t in[] = {1, 2};
    g_volume = 100.0;
    output.queue_samples(in, 2);
    EXPECT_EQ(rec.samples, (std::vector<int16_t>{2, 1}));
}

TEST(AudioOutput, WithoutADeviceTheQueueStillDrainsAtTheOutputRate) {
    // In a child, so that the changed environment and SDL's state do not reach the other tests.
    auto result = zarnet_test::run_in_child([] {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        auto sink = qrv::audio::create_sdl_sink();
        bool opened = sink->open(32000);
        // 64000 samples are 32000 stereo frames, one second at the rate opened.
        std::vector<int16_t> second(2 * 32000, 1);
        sink->queue(second.data(), second.size());
        size_t queued = sink->frames_queued();
        // Wait until some of it has "played" (a few milliseconds).
        size_t later = queued;
        // Gives up after 2000 rounds of about a millisecond, so a queue that never drains fails
        // the test instead of hanging it.
        for (int i = 0; i < 2000 && later == queued; i++) {
            SDL_Delay(1);
            later = sink->frames_queued();
        }
        // Expected as "0 1 1": the opening fails, yet nearly the whole second is queued (up to
        // 1000 frames, some 31 ms, may have drained before the first reading) and the count then
        // falls.
        std::printf("%d %d %d", opened, queued > 31000 && queued <= 32000, later < queued);
    });
    EXPECT_EQ(result.out, "0 1 1") << result.err;
    EXPECT_NE(result.err.find("[gorm64vx] No audio output could be opened"), std::string::npos) << result.err;
}

} // namespace
