/*
 * Plays 16-bit stereo samples through SDL's audio queue and can also copy them into a WAV file.
 * The callbacks find the current AudioOutput through one atomic pointer; while it is null, samples
 * are dropped and zero frames are reported. Under its mutex, AudioOutput swaps and scales each
 * block, appends it to the dump, then silences it if muted and hands it to the sink. A rate change
 * goes to both the dump and the sink, and reopens the device.
 */
#include "qrv/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qrv::audio {

namespace {

// Unset, empty and "0" mean off; other values, even "no", mean on.
bool switch_on(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Queued output on the default device. Without one, a clock stands in for
// playback so that the queue still drains at the chosen rate.
class SdlSink final : public AudioSink {
public:
    ~SdlSink() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
    }

    bool open(uint32_t frequency) override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        frequency_ = frequency;
        virtual_frames_ = 0;
        virtual_since_ = std::chrono::steady_clock::now();
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            report_unavailable();
            return false;
        }
        // The callback stays null, which is what lets SDL_QueueAudio feed the device. A buffer of
        // 1024 frames lasts about 21 ms at 48000 Hz.
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(frequency);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // The last argument allows no changes to the format, so SDL converts for the hardware
        // itself and the rest of the class can count on 16-bit stereo at the requested rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            report_unavailable();
            return false;
        }
        // SDL opens a device paused; without this the queue would grow and never play.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // sample_count counts single values, two to a frame.
    void queue(const int16_t* samples, size_t sample_count) override {
        if (device_ != 0) {
            SDL_QueueAudio(device_, samples, static_cast<Uint32>(sample_count * sizeof(int16_t)));
            return;
        }
        // Drains before adding, so that time spent with an empty queue is not charged to the new
        // frames.
        drain_virtual();
        virtual_frames_ += sample_count / 2;
    }

    // SDL reports bytes and a stereo frame takes four: 4096 queued bytes are 1024 frames.
    size_t frames_queued() override {
        if (device_ != 0) {
            return SDL_GetQueuedAudioSize(device_) / (2 * sizeof(int16_t));
        }
        drain_virtual();
        return virtual_frames_;
    }

private:
    // Reports once per sink, since each rate change tries to open the device again.
    void report_unavailable() {
        if (!reported_) {
            reported_ = true;
            std::fprintf(stderr, "[gorm64vx] No audio output could be opened (%s); the game plays without sound.\n",
                         SDL_GetError());
        }
    }

    // Takes off the frames that would have played since virtual_since_: 10 ms at 48000 Hz is 480
    // frames. The count stops at zero, as an unsigned value would otherwise wrap to a huge queue.
    void drain_virtual() {
        auto now = std::chrono::steady_clock::now();
        double seconds = std::chrono::duration<double>(now - virtual_since_).count();
        size_t played = static_cast<size_t>(seconds * frequency_);
        if (played > 0) {
            virtual_frames_ -= std::min(virtual_frames_, played);
            // Moves the clock by the time of the whole frames counted, not up to now. The leftover
            // part of a frame then counts at the next call; dropping it would make frequent
            // polling slow the drain.
            virtual_since_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(static_cast<double>(played) / frequency_));
        }
    }

    SDL_AudioDeviceID device_ = 0;
    uint32_t frequency_ = default_frequency;
    bool reported_ = false;
    size_t virtual_frames_ = 0;
    std::chrono::steady_clock::time_point virtual_since_;
};

// Writes the low byte first whatever the host's byte order, as WAV requires.
void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, static_cast<uint16_t>(v));
    put_u16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A WAV file's sizes are 32-bit: the dump stops growing before it overflows them.
constexpr uint64_t max_wav_data_bytes = 0xFFFFFFFFull - 36;

// Not owned: the object set here must outlive the callbacks' use of it.
std::atomic<AudioOutput*> g_output{nullptr};

} // namespace

std::unique_ptr<AudioSink> create_sdl_sink() { return std::make_unique<SdlSink>(); }

// Closes an earlier dump and truncates the file at path. The header goes out at once with a data
// size of zero, and a failure to write it makes the result false.
bool WavWriter::open(const std::filesystem::path& path, uint32_t frequency) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        std::fprintf(stderr, "[gorm64vx] GORM_AUDIO_DUMP: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    frequency_ = frequency;
    data_bytes_ = 0;
    failed_ = false;
    write_header();
    return !failed_;
}

// A WAV file has one rate for all its data, so a new rate is accepted only while no samples are
// written. False tells the caller that the dump cannot go on.
bool WavWriter::set_frequency(uint32_t frequency) {
    if (file_ == nullptr || frequency == frequency_) {
        return true;
    }
    if (data_bytes_ != 0) {
        return false;
    }
    frequency_ = frequency;
    write_header();
    return true;
}

// Rewrites the whole header in place, then returns to the end for the next append. The first size
// field leaves out its own 8 leading bytes, hence 36 plus the data: 4000 data bytes give 4036.
void WavWriter::write_header() {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, static_cast<uint32_t>(36 + data_bytes_));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);             // format chunk size
    put_u16(h + 20, 1);              // PCM
    put_u16(h + 22, 2);              // channels
    put_u32(h + 24, frequency_);     // frames per second
    put_u32(h + 28, frequency_ * 4); // bytes per second
    put_u16(h + 32, 4);              // bytes per frame
    put_u16(h + 34, 16);             // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, static_cast<uint32_t>(data_bytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) {
        failed_ = true;
    }
}

// Rewrites the header after each block, so the sizes match the data even if the process ends
// without close(). An odd last sample is dropped to keep frames whole.
void WavWriter::append(const int16_t* samples, size_t sample_count) {
    if (file_ == nullptr || failed_) {
        return;
    }
    size_t bytes = (sample_count & ~size_t{1}) * sizeof(int16_t);
    // A block that would pass the limit is left out as a whole, so the header's sizes never wrap.
    if (data_bytes_ + bytes > max_wav_data_bytes) {
        return;
    }
    // Little-endian 16-bit samples, as WAV stores them.
    uint8_t out[4096];
    size_t written = 0;
    for (size_t i = 0; i < bytes / 2;) {
        size_t n = 0;
        for (; n + 2 <= sizeof out && i < bytes / 2; n += 2, i++) {
            put_u16(out + n, static_cast<uint16_t>(samples[i]));
        }
        written += std::fwrite(out, 1, n, file_);
    }
    if (written != bytes) {
        failed_ = true;
        std::fprintf(stderr, "[gorm64vx] GORM_AUDIO_DUMP: writing failed; the dump stops here.\n");
    }
    // Counts what reached the file even after a short write, to keep the header in step with it.
    data_bytes_ += written;
    write_header();
}

void WavWriter::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// GORM_AUDIO_DUMP set to "1" picks audio-dump.wav in the working directory; another value that
// counts as on is itself the path.
OutputSwitches read_output_switches() {
    OutputSwitches switches;
    switches.mute = switch_on("GORM_MUTE");
    if (switch_on("GORM_AUDIO_DUMP")) {
        const char* value = std::getenv("GORM_AUDIO_DUMP");
        switches.dump_path = std::strcmp(value, "1") == 0 ? std::filesystem::path("audio-dump.wav")
                                                          : std::filesystem::path(value);
    }
    return switches;
}

AudioOutput::AudioOutput(std::unique_ptr<AudioSink> sink, OutputSwitches switches)
    : sink_(std::move(sink)), switches_(std::move(switches)) {}

// The result speaks for the sink alone: a dump that cannot be created does not stop playback.
bool AudioOutput::open() {
    std::lock_guard lock(mutex_);
    if (!switches_.dump_path.empty() && !dump_.is_open()) {
        dump_.open(switches_.dump_path, frequency_);
    }
    return sink_->open(frequency_);
}

// The function is called for each block while mutex_ is held and gives a percentage; null means
// full volume.
void AudioOutput::set_volume_source(double (*volume)()) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
}

// At 50 percent the input pair {100, -200} leaves as {-100, 50}: channels swapped, then halved.
void AudioOutput::queue_samples(const int16_t* samples, size_t sample_count) {
    std::lock_guard lock(mutex_);
    sample_count &= ~size_t{1}; // whole frames only
    double percent = volume_ != nullptr ? volume_() : 100.0;
    if (!(percent >= 0.0)) { // NaN too
        percent = 0.0;
    }
    // The cap at 100 keeps the gain at 1 or below, so a scaled sample still fits 16 bits.
    const double gain = std::min(percent, 100.0) / 100.0;
    buffer_.resize(sample_count);
    for (size_t i = 0; i < sample_count; i += 2) {
        // Each frame arrives as one host-order word: the channels swapped.
        buffer_[i] = static_cast<int16_t>(std::lround(samples[i + 1] * gain));
        buffer_[i + 1] = static_cast<int16_t>(std::lround(samples[i] * gain));
    }
    // The dump comes before the mute, so a muted run still records sound, at the volume set.
    dump_.append(buffer_.data(), sample_count);
    if (switches_.mute) {
        std::fill(buffer_.begin(), buffer_.end(), int16_t{0});
    }
    sink_->queue(buffer_.data(), sample_count);
}

size_t AudioOutput::frames_remaining() {
    std::lock_guard lock(mutex_);
    return sink_->frames_queued();
}

// Zero is ignored, as the rate is used as a divisor. Reopening the sink discards what it had
// queued.
void AudioOutput::set_frequency(uint32_t frequency) {
    std::lock_guard lock(mutex_);
    if (frequency == 0) {
        return;
    }
    frequency_ = frequency;
    if (!dump_.set_frequency(frequency)) {
        std::fprintf(stderr, "[gorm64vx] GORM_AUDIO_DUMP: the output rate changed to %u Hz after the dump began; "
                             "the dump stops here.\n", frequency);
        dump_.close();
    }
    sink_->open(frequency);
}

void set_audio_output(AudioOutput* output) { g_output.store(output); }

// The lambdas capture nothing and read g_output at each call, so the table can be built before an
// output is set and follows later changes.
velmoor::audio_callbacks_t audio_callbacks() {
    velmoor::audio_callbacks_t callbacks;
    callbacks.queue_samples = [](const int16_t* samples, size_t count) {
        if (AudioOutput* output = g_output.load()) {
            output->queue_samples(samples, count);
        }
    };
    callbacks.get_frames_remaining = []() -> size_t {
        AudioOutput* output = g_output.load();
        return output != nullptr ? output->frames_remaining() : 0;
    };
    callbacks.set_frequency = [](uint32_t frequency) {
        if (AudioOutput* output = g_output.load()) {
            output->set_frequency(frequency);
        }
    };
    return callbacks;
}

} // namespace qrv::audio
