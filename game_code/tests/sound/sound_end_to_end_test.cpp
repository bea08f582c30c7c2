// Sound from a game call to PCM. The sound front end starts up over a
// synthetic cartridge (its five blocks: a sound table with one looping wave, a
// bank of two sounds, empty others); a bank sound started through the front
// end plays through the sound driver, the synthesizer with its one-section
// echo, the fan edition's hooks and the audio microcode. Every output sample
// is compared with a model written here from the documented arithmetic:
// the zero-predictor decode (each sample is its residual times its frame's
// scale), the loop, the cubic resampler at the quantised ratio, the volume
// ramp of the first update, the pan and send gains of the fixture's table and
// the delay line's tap 368 samples back.
//
// Level 1 builds the frames on the test thread and runs each list through the
// microcode, as the SP-task thread would. Level 2 runs the same on the
// runtime: the frame scheduler, the audio thread, the SP-task thread with the
// real microcode, and the port's audio output over a recording sink whose
// queue level the test scripts; the test waits for the audio thread's rounds,
// never for time.
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "audio_list.hpp"
#include "cartridge.hpp"
#include "game_code/audio_manager.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/sound_driver.hpp"
#include "game_code/synth.hpp"
#include "game_test_kit.hpp"
#include "gorm2_audio_ucode.hpp"
#include "qrv/audio_output.hpp"
#include "velmoor/audio.hpp"
#include "velmoor/sp_tasks.hpp"
#include "velmoor/threads.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80000BF0); // the frame scheduler's creation
GAME_DECL(80003720);
GAME_DECL(80003944);
GAME_DECL(80027714);
GAME_DECL(80027A70);
GAME_DECL(8002AC10);

namespace {

using namespace game_test;
namespace sy = game_code::synth;
namespace au = game_code::audio;
namespace sd = game_code::sound;

// ---- the synthetic cartridge ----------------------------------------------------------

// The front end's blocks (cartridge offset, size) and the first table's
// sample base.
constexpr uint32_t kDriverDataRom = 0x1365654, kFirstTableRom = 0x147A704, kBankRom = 0x1478A74;
constexpr uint32_t kSecondTableRom = 0x305DEC4, kMusicBankRom = 0x37171B4;
constexpr uint32_t kSampleBase = 0x147F5F4;
constexpr uint32_t kSampleOffset = 0x100;

constexpr int kWaveFrames = 40; // 640 samples
constexpr int32_t kLoopStart = 128, kLoopEnd = 640;
constexpr uint8_t kSend = 40;

// Command bytes of the fixture's command table.
enum : uint8_t { kEndCommand = 0x80, kEnvelopeCommand = 0x81, kSendCommand = 0x82 };

struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t n) : b(n, 0) {}
    void u8(size_t at, uint8_t v) { b.at(at) = v; }
    void u16(size_t at, uint16_t v) { u8(at, uint8_t(v >> 8)), u8(at + 1, uint8_t(v)); }
    void u32(size_t at, uint32_t v) { u16(at, uint16_t(v >> 16)), u16(at + 2, uint16_t(v)); }
};

// The wave's ADPCM frames (header: scale exponent 6 ... 10 over predictor 0,
// then 16 residual nibbles) and the samples they decode to.
struct Wave {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;
};
Wave make_wave() {
    Wave w;
    uint32_t seed = 2024;
    for (int f = 0; f < kWaveFrames; ++f) {
        const int scale = 6 + f % 5;
        w.bytes.push_back(uint8_t(scale << 4));
        for (int j = 0; j < 16; j += 2) {
            seed = seed * 1103515245 + 12345;
            const int hi = int((seed >> 16) & 0xF) - 8, lo = int((seed >> 20) & 0xF) - 8;
            w.bytes.push_back(uint8_t(((hi & 0xF) << 4) | (lo & 0xF)));
            w.samples.push_back(int16_t(hi * (1 << scale)));
            w.samples.push_back(int16_t(lo * (1 << scale)));
        }
    }
    return w;
}

// The first sound table in its stored form: one entry (base note 0, no fine
// tune) whose wave loops from kLoopStart to kLoopEnd for ever. The loop's
// decoder state is the frame the loop starts in, decoded (the decoder puts it
// in front of the frames after it).
std::vector<uint8_t> first_table(const Wave& wave) {
    Bytes t(0x4EF0);
    t.u32(0x20, 1);
    t.u32(0x24, 0x40); // base notes: {0}
    t.u32(0x28, 0x44); // pitches: {0}
    t.u32(0x2C, 0x48); // waves: {0x60}
    t.u32(0x48, 0x60);
    t.u32(0x60 + sy::Wave::kDevice, kSampleOffset);
    t.u32(0x60 + sy::Wave::kLength, uint32_t(wave.bytes.size()));
    t.u32(0x60 + sy::Wave::kLoop, 0xA0);
    t.u32(0x60 + sy::Wave::kBook, 0xE0);
    t.u32(0xA0 + sy::Loop::kStart, uint32_t(kLoopStart));
    t.u32(0xA0 + sy::Loop::kEnd, uint32_t(kLoopEnd));
    t.u32(0xA0 + sy::Loop::kCount, 0xFFFFFFFF);
    for (uint32_t i = 0; i < 16; ++i) {
        t.u16(0xA0 + sy::Loop::kState + 2 * i, uint16_t(wave.samples[size_t(kLoopStart) + i]));
    }
    t.u32(0xE0 + sy::Book::kOrder, 2);
    t.u32(0xE0 + sy::Book::kPredictors, 1);
    return t.b;
}

// The default bank: sound n plays note kNotes[n] held for ever (length
// 0x7FFF), after a flat envelope at level 127 and the effect send.
constexpr uint8_t kNotes[] = {48, 60}; // with base note 0: 0 and 12 semitones
std::vector<uint8_t> default_bank() {
    Bytes b(0x1C90);
    b.u32(sd::Bank::kCount, 2);
    b.u32(sd::Bank::kInstruments, 0x40); // program 0: table entry 0
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t stream = 0x60 + 0x20 * n;
        b.u32(sd::Bank::kSounds + 8 * n, stream);
        b.u32(sd::Bank::kSounds + 8 * n + 4, 10);
        const uint8_t bytes[] = {kEnvelopeCommand, 1, 127, 1, 127, 1, 127, 15, kSendCommand, kSend, kNotes[n], 0xFF, 0xFF};
        for (size_t i = 0; i < sizeof bytes; ++i) b.u8(stream + i, bytes[i]);
    }
    return b.b;
}

// ---- the boot segment's data -----------------------------------------------------------

// Pan table: gain p = 258 (127 - p); pan 0 is full left, send 0 all dry.
int16_t pan_gain(int p) { return int16_t(258 * (127 - p)); }

constexpr uint32_t kRoutineTable = 0x80101000;
constexpr uint32_t kEchoLine = 1104; // samples

// ---- the model ------------------------------------------------------------------------

// The driver updates every 16666 us = 479 samples from time 0 (times taken
// down to a multiple of 16); the update after the start is the one at 958,
// and its events apply at the chunk boundary nearest 944: the voice sounds
// from there.
constexpr int64_t kVoiceStart = ((958 & ~15) + 92) / 184 * 184;

int16_t sat(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Output sample frames (left, right) from sample time 0 when the sound starts
// after the first frame (552 samples) was built. Without `echo` the delay
// line's tap is left out.
std::vector<std::array<int16_t, 2>> model_pcm(const std::vector<int16_t>& wave, uint32_t pitch_word, size_t n,
                                              bool echo = true) {
    // The input the loader feeds the resampler: the wave, then its loop.
    const auto in = [&](int64_t j) -> int32_t {
        if (j < 0) return 0;
        if (j < kLoopEnd) return wave[size_t(j)];
        return wave[size_t(kLoopStart + (j - kLoopEnd) % (kLoopEnd - kLoopStart))];
    };
    const int64_t first = kVoiceStart;
    // The first update's volume: sound volume 128, velocity, envelope and
    // stream volume 127 (>> 13), times the bank class's master 0x63FF (>> 15),
    // squared (>> 15) by the synthesizer and split by the pan (64). It ramps
    // from 1 over one update, 16666 us = 464 samples (down to a multiple of
    // 16), which the synthesizer takes to the nearest whole chunks, 552; the
    // gain steps once per 8 samples.
    const int32_t v = std::min<int32_t>((128 * 127 * 127 * 127) >> 13, 0x7FFF);
    const int32_t volume = (v * 0x63FF) >> 15;
    const int32_t squared = (volume * volume) >> 15;
    const int32_t target[2] = {(squared * pan_gain(64)) >> 15, (squared * pan_gain(127 - 64)) >> 15};
    const int64_t ramp = 552;
    const int32_t dry = pan_gain(kSend), wet = pan_gain(127 - kSend);

    std::vector<int32_t> line(n, 0); // the delay line's input: the wet mono sum
    std::vector<std::array<int16_t, 2>> out(n, {0, 0});
    const uint64_t step = uint64_t(pitch_word) << 1;
    for (size_t t = 0; t < n; ++t) {
        int32_t dry_side[2] = {0, 0}, wet_side[2] = {0, 0};
        if (int64_t(t) >= first) {
            const int64_t i = int64_t(t) - first;
            // Cubic interpolation between input k - 2 and k - 1 at the phase
            // quantised to 1/1024, the first run's history silent.
            const uint64_t pos = uint64_t(i) * step;
            const int64_t k = int64_t(pos >> 16);
            const double x = double((pos & 0xFFFF) >> 6) / 1024.0;
            const double w[4] = {0.5 * (-x + 2 * x * x - x * x * x), 0.5 * (2 - 5 * x * x + 3 * x * x * x),
                                 0.5 * (x + 4 * x * x - 3 * x * x * x), 0.5 * (-x * x + x * x * x)};
            double y = 0;
            for (int j = 0; j < 4; ++j) y += w[j] * in(k - 3 + j);
            const int32_t s = sat(std::lround(y));
            const int64_t group = i / 8;
            for (int side = 0; side < 2; ++side) {
                const int32_t gain = group * 8 >= ramp
                                         ? target[side]
                                         : std::min<int32_t>(target[side],
                                                             int32_t(1 + group * 8 * (target[side] - 1) / ramp));
                const int32_t scaled = (s * gain) >> 15;
                dry_side[side] = (scaled * dry) >> 15;
                wet_side[side] = (scaled * wet) >> 15;
            }
        }
        // Mono sum into the line: left x (1 - 0.29289) + right x 0.70711.
        line[t] = sat(sat(wet_side[0] + ((wet_side[0] * int16_t(0xDA83)) >> 15)) + ((wet_side[1] * 0x5A82) >> 15));
        const int32_t tap = echo && t >= 368 ? (line[t - 368] * 0x7FFF) >> 15 : 0;
        for (int side = 0; side < 2; ++side) out[t][side] = sat(dry_side[side] + ((tap * 0x7FFF) >> 15));
    }
    return out;
}

// ---- fixture --------------------------------------------------------------------------

class SoundEndToEnd : public GameCodeTest {
protected:
    FakeCartridge cartridge;
    std::vector<CartridgeRead> dma_reads;
    Wave wave = make_wave();
    uint32_t heap_next = 0x80200000;

    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::main_1050);
        boot_data();
        cartridge.place(kDriverDataRom, std::vector<uint8_t>(0x2190, 0));
        cartridge.place(kFirstTableRom, first_table(wave));
        cartridge.place(kBankRom, default_bank());
        cartridge.place(kSecondTableRom, std::vector<uint8_t>(0x4930, 0));
        cartridge.place(kMusicBankRom, std::vector<uint8_t>(0xC00, 0));
        cartridge.place(kSampleBase + kSampleOffset, wave.bytes);
        // The game heap and the cartridge read of the boot code, as the
        // start-up uses them.
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            c->r2 = guest(heap_next);
            heap_next += (U32(c->r4) + 0x1F) & ~0xFu;
        });
        fake(0x80000660, [this](uint8_t* r, zarnet_context* c) {
            for (uint32_t i = 0; i < U32(c->r6); ++i) {
                zarnet_mem::write_u8(r, guest(U32(c->r5) + i), cartridge.byte(U32(c->r4) + i));
            }
        });
        w32(0x807FFF00 + 0x0C, 0xB0000000); // the cartridge handle's base
        fake_entry(&osCartRomInit_zarnet, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x807FFF00); });
        fake_entry(&osEPiStartDma_zarnet,
                   [this](uint8_t* r, zarnet_context* c) { serve_dma(cartridge, dma_reads, r, c); });
    }

    // What the boot segment brings: the command table, the pan table, the
    // effect preset (one section: tap 368 samples back at full gain), the
    // audio manager's routine table, and the constants the sound code reads.
    void boot_data() {
        const std::pair<uint8_t, uint32_t> commands[] = {
            {kEndCommand, 0x80026400}, {kEnvelopeCommand, 0x8002647C}, {kSendCommand, 0x80026A64}};
        for (const auto& [b, routine] : commands) w32(sd::kCommandTable + 4 * (b - 0x80u), routine);
        for (int p = 0; p < 128; ++p) w16(sy::kPanTable + 2 * uint32_t(p), uint16_t(pan_gain(p)));
        const uint32_t section[8] = {0, 368, 0, 0, 0x7FFF, 0, 0, 0};
        w32(sy::kDefaultPreset, 1);
        w32(sy::kDefaultPreset + 4, kEchoLine);
        for (uint32_t k = 0; k < 8; ++k) w32(sy::kDefaultPreset + 8 + 4 * k, section[k]);
        w32(sy::kPresetCount, 1);
        w32(sy::kPresetTable, sy::kDefaultPreset);
        w32(sy::kPresetTable + 4, 0);
        w32(kRoutineTable + 0, 0x80027A0C);
        w32(kRoutineTable + 4, 0x80027A70);
        w32(kRoutineTable + 8, 0x80027AD0);
        w32(au::kRoutineTable, kRoutineTable);
        w32(au::kPendingBuffer, 0);
        w32(au::kBandFlag, 0);
        w32(game_code::boot::kTvType, 1);
        // Synthesizer: microseconds to samples, ramp steps, the resampler's
        // largest ratio, the effect's constants.
        f64(sy::kUsDivisor, 1e6), f64(sy::kUsBias, 0.0);
        f64(sy::kUsRoundedDivisor, 1e6), f64(sy::kUsRoundedBias, 0.0);
        f64(sy::kRampOne, 1.0), f64(sy::kRampEight, 8.0);
        f64(sy::kRampFractionScale, 65536.0), f64(sy::kRampTwo31, 2147483648.0);
        f64(sy::kPitchLimit, 1.99996);
        f64(sy::kTapRatioOne, 1.0);
        f64(sy::kPhaseLimit, 2.0), f64(sy::kPhaseWrap, 4.0), f64(sy::kPhaseCentre, 1.0);
        for (const uint32_t d : {sy::kDepthDivisor, sy::kSetterDepthDivisor, sy::kLibraryDepthDivisor}) f64(d, 1000.0);
        for (const uint32_t b : {sy::kUnsignedBias, sy::kSetterUnsignedBias, sy::kLibraryUnsignedBias}) {
            f64(b, 4294967296.0);
        }
        f64(sy::kLowPassScale, 16384.0);
        // Driver: fine-tune divisor, envelope scale, pitch scale 1/12 with
        // the exponential 1 + x (so 12 semitones give exactly 2.0), the
        // largest ratio 2.5.
        f64(sd::kFineTuneDivisor, 100.0);
        f64(0x8004AD30, 1.0);
        f64(0x8004ACA0, 1.0 / 12.0);
        f64(0x8004ACA8, 2.5);
        f64(0x8004AD10, 1.0), f64(0x8004ACF0, 1.0);
        f64(0x8004ACD8, 1.0), f64(0x8004ACB8, 1.0);
    }

    // The sound front end's start-up, as the game flow calls it.
    void start_up() { call(func_80003720, {}); }

    // The PCM is the model's within 3 LSB.
    static void expect_model(const std::vector<std::array<int16_t, 2>>& pcm,
                             const std::vector<std::array<int16_t, 2>>& want) {
        ASSERT_LE(pcm.size(), want.size());
        int mismatches = 0;
        for (size_t t = 0; t < pcm.size() && mismatches < 8; ++t) {
            for (size_t side = 0; side < 2; ++side) {
                if (std::abs(pcm[t][side] - want[t][side]) > 3) {
                    ADD_FAILURE() << (side ? "right" : "left") << " sample " << t << ": " << pcm[t][side]
                                  << ", model " << want[t][side];
                    ++mismatches;
                }
            }
        }
    }

    // Sound n through the front end; its play id.
    uint32_t play(uint32_t n) { return uint32_t(call(func_80003944, {n})); }
};

// ---- level 1: frames built on the test thread ----------------------------------------------

class SoundLevelOne : public SoundEndToEnd {
protected:
    static constexpr uint32_t kOut = 0x80600000;
    static constexpr uint32_t kCountWord = 0x805FFFF0;
    static constexpr uint32_t kFrame = 552;

    struct Created {
        uint32_t thread, id, entry, stack_top, priority;
    };
    std::vector<Created> created;
    int started = 0;
    uint32_t built = 0; // samples built so far

    void SetUp() override {
        SoundEndToEnd::SetUp();
        start_console_os();
        fake_entry(&osCreateThread_zarnet, [this](uint8_t* r, zarnet_context* c) {
            created.push_back({U32(c->r4), U32(c->r5), U32(c->r6), zarnet_mem::read_u32(r, c->r29 + 16),
                               zarnet_mem::read_u32(r, c->r29 + 20)});
        });
        fake_entry(&osStartThread_zarnet, [this](uint8_t*, zarnet_context*) { ++started; });
    }

    // One retrace's work of the audio thread: the aging pass, a frame of
    // kFrame samples behind the last, and its list run by the microcode.
    void frame() {
        call(func_80027714, {});
        const uint32_t list = w32(au::kCommandList);
        call(func_8002AC10, {list, kCountWord, (kOut + 4 * built) & 0x1FFFFFFF, kFrame});
        qrv::audio::AudioMicrocode ucode(rdram);
        ASSERT_TRUE(ucode.run(list, 8 * w32(kCountWord)));
        ASSERT_EQ(ucode.rejectedCommands(), 0u);
        built += kFrame;
    }
    static constexpr size_t kLoopPeriod = kLoopEnd - kLoopStart;

    std::array<int16_t, 2> sample(uint32_t t) const {
        return {int16_t(w16(kOut + 4 * t)), int16_t(w16(kOut + 4 * t + 2))};
    }
};

// A row: the sound, and the resampler's ratio x 32768 its note gives.
struct Played {
    const char* name;
    uint32_t sound;
    uint32_t pitch_word;
};
void PrintTo(const Played& p, std::ostream* os) { *os << p.name; }
const Played kPlayed[] = {{"ratio 1.0", 0, 0x8000}, {"ratio 2.0, the resampler's largest", 1, 0xFFFE}};

class SoundLevelOneRows : public SoundLevelOne, public testing::WithParamInterface<Played> {};

TEST_P(SoundLevelOneRows, ABankSoundPlaysFromTheFrontEndToPcm) {
    const Played& row = GetParam();
    start_up();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].id, au::kThreadId);
    EXPECT_EQ(created[0].entry, au::kThreadEntry);
    EXPECT_EQ(created[0].priority, 80u);
    EXPECT_EQ(started, 1);

    frame(); // before the sound starts
    for (uint32_t t = 0; t < kFrame; ++t) {
        ASSERT_EQ(sample(t), (std::array<int16_t, 2>{0, 0})) << "the first frame is silent, sample " << t;
    }
    EXPECT_EQ(play(row.sound), 1u) << "the first play id";
    for (int f = 0; f < 6; ++f) frame();

    std::vector<std::array<int16_t, 2>> pcm;
    for (uint32_t t = 0; t < built; ++t) pcm.push_back(sample(t));
    expect_model(pcm, model_pcm(wave.samples, row.pitch_word, built));

    // The echo: the output leaves the model without the tap only from 368
    // samples after the voice's start on, in both channels.
    const auto dry = model_pcm(wave.samples, row.pitch_word, built, false);
    int farthest[2] = {0, 0};
    for (size_t t = 0; t < built; ++t) {
        for (size_t side = 0; side < 2; ++side) {
            const int off = std::abs(pcm[t][side] - dry[t][side]);
            if (int64_t(t) < kVoiceStart + 368) ASSERT_LE(off, 3) << "no echo before its tap, sample " << t;
            farthest[side] = std::max(farthest[side], off);
        }
    }
    EXPECT_GT(farthest[0], 100);
    EXPECT_GT(farthest[1], 100);

    if (row.pitch_word == 0x8000) {
        // Once the ramp is over and the echo repeats the loop too, the
        // looped wave makes the output periodic.
        for (size_t t = size_t(kVoiceStart) + 552 + 368; t + kLoopPeriod < built; ++t) {
            ASSERT_EQ(pcm[t], pcm[t + kLoopPeriod]) << "sample " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, SoundLevelOneRows, testing::ValuesIn(kPlayed));

// ---- level 2: the runtime's threads ----------------------------------------------------------

// The port's output device for the test: records every buffer it is given
// and reports the queue level the test scripts.
struct Sunk {
    std::mutex mutex;
    std::vector<std::vector<int16_t>> buffers;
    size_t level = 0;
};

class RecordingSink final : public qrv::audio::AudioSink {
public:
    explicit RecordingSink(Sunk& sunk) : sunk_(sunk) {}
    bool open(uint32_t) override { return true; }
    void queue(const int16_t* samples, size_t count) override {
        std::lock_guard lock(sunk_.mutex);
        sunk_.buffers.emplace_back(samples, samples + count);
    }
    size_t frames_queued() override {
        std::lock_guard lock(sunk_.mutex);
        return sunk_.level;
    }

private:
    Sunk& sunk_;
};

// The frame scheduler, the audio thread the start-up creates and the test are
// game threads; audio tasks run the real microcode on the SP-task thread; the
// handed-over buffers go through the port's audio output. The audio thread
// tells the test each time it comes back to its retrace wait.
class SoundLevelTwo : public SoundEndToEnd {
protected:
    static constexpr uint32_t kRounds = 0x80102000; // the test's queue: one message per round

    Sunk sunk;
    std::optional<qrv::audio::AudioOutput> output;
    std::optional<velmoor::sp::SpTaskThread> sp;

    static bool microcode(uint8_t* r, const velmoor::OSTask* task) {
        return gorm2_audio_ucode(r, task->data_ptr, task->data_size);
    }

    void SetUp() override {
        SoundEndToEnd::SetUp();
        start_console_os();
        velmoor::threads::set_function_lookup(get_function);
        output.emplace(std::make_unique<RecordingSink>(sunk), qrv::audio::OutputSwitches{});
        ASSERT_TRUE(output->open());
        qrv::audio::set_audio_output(&*output);
        velmoor::set_audio_callbacks(qrv::audio::audio_callbacks());
        sp.emplace(rdram, zarnet::rsp::callbacks_t{
                              .get_rsp_microcode = [](const velmoor::OSTask* task) -> zarnet::rsp::ucode_func_t* {
                                  return task->type == velmoor::M_AUDTASK ? microcode : nullptr;
                              }});
        for (TranslatedFunc* quiet : {&osCreateViManager_zarnet, &osViSetMode_zarnet, &osViSetEvent_zarnet,
                                      &osViBlack_zarnet, &osViSwapBuffer_zarnet, &osViSetYScale_zarnet}) {
            fake_entry(quiet, [](uint8_t*, zarnet_context*) {});
        }
        for (TranslatedFunc* none : {&osViGetCurrentFramebuffer_zarnet, &osViGetNextFramebuffer_zarnet}) {
            fake_entry(none, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
        }
        fake(0x80027A70, [](uint8_t* r, zarnet_context* c) {
            zarnet_context note = *c;
            note.r4 = guest(kRounds);
            note.r5 = 0;
            note.r6 = 0;
            osSendMesg_zarnet(r, &note);
            func_80027A70(r, c);
        });
    }
    void TearDown() override {
        velmoor::threads::request_stop();
        sp.reset();
        velmoor::set_audio_callbacks({});
        qrv::audio::set_audio_output(nullptr);
        SoundEndToEnd::TearDown();
    }

    void wait_round() { ASSERT_EQ(call(osRecvMesg_zarnet, {kRounds, 0, 1}), 0); }
    // A retrace with the output holding `level` frames; returns once the
    // audio thread has done its round.
    void retrace(size_t level) {
        {
            std::lock_guard lock(sunk.mutex);
            sunk.level = level;
        }
        ASSERT_EQ(call(osSendMesg_zarnet, {game_code::boot::kScheduler + game_code::boot::kInterruptQueue,
                                           game_code::boot::kRetraceMessage, 1}),
                  0);
        wait_round();
    }
    std::vector<std::vector<int16_t>> buffers() {
        std::lock_guard lock(sunk.mutex);
        return sunk.buffers;
    }
};

TEST_F(SoundLevelTwo, TheAudioThreadHandsEachFrameToTheOutputOneRetraceLaterAsLevelOneHasIt) {
    namespace boot = game_code::boot;
    velmoor::threads::GameThreadScope scope(1, 99);
    call(func_80000BF0, {boot::kScheduler, boot::kSchedulerStack, 120, 2}, {1});
    call(osCreateMesgQueue_zarnet, {kRounds, kRounds + 0x18, 8});
    start_up();
    wait_round(); // the audio thread has joined the scheduler and waits for a retrace

    // The queue levels of the retraces and the frame sizes the band rule
    // gives for them (F = 552, band 110 ... 294).
    const std::vector<std::pair<size_t, size_t>> script = {
        {200, 552}, {200, 552}, {300, 368}, {300, 552}, {200, 552}, {50, 736}, {0, 552}, {200, 552}, {200, 552}};
    retrace(script[0].first);
    EXPECT_TRUE(buffers().empty()) << "the first frame is not handed over before the next retrace";
    EXPECT_EQ(play(0), 1u);
    for (size_t k = 1; k < script.size(); ++k) {
        SCOPED_TRACE(k);
        retrace(script[k].first);
        ASSERT_EQ(buffers().size(), k) << "one buffer per retrace, the frame before";
    }

    std::vector<std::array<int16_t, 2>> pcm;
    const auto handed = buffers();
    for (size_t k = 0; k < handed.size(); ++k) {
        EXPECT_EQ(handed[k].size(), 2 * script[k].second) << "frame " << k;
        for (size_t i = 0; i + 1 < handed[k].size(); i += 2) pcm.push_back({handed[k][i], handed[k][i + 1]});
    }
    for (size_t t = 0; t < 552; ++t) ASSERT_EQ(pcm[t], (std::array<int16_t, 2>{0, 0})) << "sample " << t;
    expect_model(pcm, model_pcm(wave.samples, 0x8000, pcm.size()));
}

} // namespace
