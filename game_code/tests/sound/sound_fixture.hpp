// Fixture for the tests of the audio manager and the sound driver: an audio
// heap, the sample DMA pool over a fake cartridge (every transfer recorded
// with the handle it used), readers of the pool's lists, and a sound driver
// started with its neighbours faked (the audio manager's set-up, the
// synthesizer's voice operations, the preset selector) and builders of sound
// tables, banks and sequence records in their stored form.
#pragma once

#include <vector>

#include "cartridge.hpp"
#include "game_code/audio_manager.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/sound_driver.hpp"
#include "game_test_kit.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80023690);
GAME_DECL(80023918);
GAME_DECL(80023944);
GAME_DECL(80023974);
GAME_DECL(80023BC4);
GAME_DECL(80023C44);
GAME_DECL(80023D5C);
GAME_DECL(80023E28);
GAME_DECL(80023EA8);
GAME_DECL(80023F5C);
GAME_DECL(80023FB4);
GAME_DECL(80024014);
GAME_DECL(80024084);
GAME_DECL(800240F4);
GAME_DECL(80024180);
GAME_DECL(80024208);
GAME_DECL(80024244);
GAME_DECL(8002426C);
GAME_DECL(80024290);
GAME_DECL(8002429C);
GAME_DECL(800242F8);
GAME_DECL(8002431C);
GAME_DECL(80024344);
GAME_DECL(80024374);
GAME_DECL(800243D0);
GAME_DECL(80024454);
GAME_DECL(8002445C);
GAME_DECL(80024468);
GAME_DECL(80024474);
GAME_DECL(80024480);
GAME_DECL(80024488);
GAME_DECL(80024490);
GAME_DECL(8002449C);
GAME_DECL(80024500);
GAME_DECL(80024578);
GAME_DECL(80024584);
GAME_DECL(800245E8);
GAME_DECL(80024668);
GAME_DECL(80025974);
GAME_DECL(80025B0C);
GAME_DECL(80025BA0);
GAME_DECL(80025CDC);
GAME_DECL(80025EA4);
GAME_DECL(80025EDC);
GAME_DECL(80025F8C);
GAME_DECL(80026134);
GAME_DECL(800263A0);
GAME_DECL(800263F4);
GAME_DECL(80026D50);
GAME_DECL(800275A0);
GAME_DECL(80027714);
GAME_DECL(800277E4);
GAME_DECL(800277F0);
GAME_DECL(8002785C);
GAME_DECL(80027A0C);
GAME_DECL(80027A70);
GAME_DECL(80027AD0);
GAME_DECL(80027BB0);
GAME_DECL(80027CE8);
GAME_DECL(80027E70);
GAME_DECL(80027EBC);
GAME_DECL(80027EEC);
GAME_DECL(80027F10);
GAME_DECL(80027F3C);
GAME_DECL(80027FB0);
GAME_DECL(80028054);

namespace sound_test {

using namespace game_test;
namespace au = game_code::audio;
namespace sd = game_code::sound;
namespace V = game_code::sound::V;

constexpr uint32_t kHeapBase = 0x80200000;
constexpr uint32_t kHeapBytes = 0x40000;
constexpr uint32_t kCartHandle = 0x807FFF00; // the cartridge handle (the runtime's lies past RDRAM)
constexpr uint32_t kAltHandle = 0x807FFF40; // a handle record of the test's, as the sound front end fills it
constexpr uint32_t kConfig = 0x80100000;

inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }

class SoundTest : public GameCodeTest {
protected:
    FakeCartridge cartridge;
    std::vector<CartridgeRead> reads;
    std::vector<uint32_t> dma_handles;

    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::main_1050);
        w32(kCartHandle + 0x0C, 0xB0000000);
        fake_entry(&osCartRomInit_zarnet, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kCartHandle); });
    }

    // The audio heap over [kHeapBase, + kHeapBytes).
    void audio_heap() { call(func_80027E70, {kHeapBase, kHeapBytes}); }
    uint32_t heap_next() const { return w32(au::kHeap + 4); }

    // The sample DMA pool of `n` buffers of `length` bytes on the runtime's
    // queues, the cartridge served from `cartridge`.
    // A fresh pool each call (over a fresh heap).
    void pool(uint32_t n, uint32_t length) {
        if (!serving_) {
            serving_ = true;
            start_console_os();
            w32(kAltHandle + 0x0C, 0xB0000000);
            fake_entry(&osEPiStartDma_zarnet, [this](uint8_t* r, zarnet_context* c) {
                dma_handles.push_back(U32(c->r4));
                serve_dma(cartridge, reads, r, c);
            });
        }
        w32(au::kAltCartHandle, kAltHandle);
        w32(au::kFlags, 0);
        reads.clear();
        dma_handles.clear();
        audio_heap();
        EXPECT_EQ(call(func_800275A0, {n, length}), int32_t(au::kDmaMaker));
    }

    // The device addresses of the in-use list, head first, and the length of
    // the free list.
    std::vector<uint32_t> in_use() const {
        std::vector<uint32_t> out;
        for (uint32_t r = w32(au::kInUse); r != 0 && out.size() < 64; r = w32(r + au::Buffer::kNext)) {
            out.push_back(w32(r + au::Buffer::kDevice));
        }
        return out;
    }
    size_t free_buffers() const {
        size_t n = 0;
        for (uint32_t r = w32(au::kFree); r != 0 && n < 64; r = w32(r + au::Buffer::kNext)) ++n;
        return n;
    }
    // The buffer record holding device address `device`, or 0.
    uint32_t buffer_of(uint32_t device) const {
        for (uint32_t r = w32(au::kInUse); r != 0; r = w32(r + au::Buffer::kNext)) {
            if (w32(r + au::Buffer::kDevice) == device) return r;
        }
        return 0;
    }
    // The sample DMA routine for `n` bytes at `a`; v0.
    uint32_t sample_dma(uint32_t a, uint32_t n) { return uint32_t(call(func_800277F0, {a, n, 0})); }
    void age() { call(func_80027714, {}); }

private:
    bool serving_ = false;
};

// ---- the sound driver ----------------------------------------------------------------

constexpr uint32_t kSynthVoiceOps = 0x8002A430;

class DriverTest : public SoundTest {
protected:
    std::vector<uint32_t> presets; // values given to the preset selector
    int ordinary = 4;

    void SetUp() override {
        SoundTest::SetUp();
        fake(0x80027BB0);       // the audio manager's set-up
        fake(0x8002A3E0);       // player node registration
        fake(kSynthVoiceOps);   // synthesizer voice allocation
        fake(0x80027540, [this](uint8_t*, zarnet_context* c) {
            presets.push_back(U32(c->r4));
            c->r2 = 0;
        });
        w32(game_code::boot::kTvType, 1);
    }

    // Starts the driver with `voices` ordinary voices and a queue of
    // `queue` entries; the configuration's table and bank words as given.
    void start(int voices = 4, uint32_t queue = 64, uint32_t table = 0, uint32_t rom = 0, uint32_t bank = 0) {
        ordinary = voices;
        for (uint32_t o = 0; o < 0x44; o += 4) w32(kConfig + o, 0);
        w32(kConfig + sd::Config::kVoices, uint32_t(voices));
        w32(kConfig + sd::Config::kScheduler, 0x8004BE00);
        w32(kConfig + 0x0C, 0x33); // the audio thread's priority; its low half, the voices'
        w32(kConfig + sd::Config::kHeapBase, kHeapBase);
        w32(kConfig + sd::Config::kHeapBytes, kHeapBytes);
        w32(kConfig + sd::Config::kTable, table);
        w32(kConfig + sd::Config::kSampleRom, rom);
        w32(kConfig + sd::Config::kBank, bank);
        w32(kConfig + sd::Config::kQueueEntries, queue);
        w32(kConfig + sd::Config::kAltHandle, kAltHandle);
        call(func_80023690, {kConfig});
    }

    uint32_t voice(int i) const { return w32(sd::kVoices) + uint32_t(i) * V::kSize; }

    // Makes voice i busy: a bank voice of `bank` at `priority` (bank 0: a
    // sequence voice of `sequence`), playing from `stream`, of play id `id`.
    void busy(int i, uint32_t bank, int32_t priority, uint32_t sequence = 0, uint32_t stream = 0x80400000,
              uint32_t id = 900) {
        const uint32_t v = voice(i);
        w32(v + V::kPosition, stream);
        w32(v + V::kStreamStart, stream);
        w32(v + V::kBank, bank);
        w32(v + V::kSequence, sequence);
        w32(v + V::kPriority, uint32_t(priority));
        w32(v + V::kPlayId, id);
    }

    // A bank in stored form at `at`: sounds {stream offset, priority}.
    void bank(uint32_t at, const std::vector<std::pair<uint32_t, int32_t>>& sounds, uint32_t instruments = 0x10) {
        w32(at + sd::Bank::kCount, uint32_t(sounds.size()));
        w32(at + sd::Bank::kValue, 0xBA4C0004);
        w32(at + sd::Bank::kIdValue, 0xBA4C0008);
        w32(at + sd::Bank::kFlags, 0);
        w32(at + sd::Bank::kTable, 0x5A5A5A5A);
        w32(at + sd::Bank::kInstruments, instruments);
        for (size_t n = 0; n < sounds.size(); ++n) {
            w32(at + sd::Bank::kSounds + 8 * uint32_t(n), sounds[n].first);
            w32(at + sd::Bank::kSounds + 8 * uint32_t(n) + 4, uint32_t(sounds[n].second));
        }
    }

    // A sequence record in stored form at `at` with track streams at the
    // given offsets (0: no such stream); the arrays follow the header.
    void sequence(uint32_t at, const std::vector<uint32_t>& notes, const std::vector<uint32_t>& volumes,
                  const std::vector<uint32_t>& pitches, uint32_t master = 0x200) {
        const uint32_t n = uint32_t(notes.size());
        for (uint32_t o = 0; o < 0x2C; o += 4) w32(at + o, 0);
        w32(at + sd::Seq::kTracks, n);
        w32(at + sd::Seq::kIdValue, 0x5E900008);
        w32(at + sd::Seq::kNoteStreams, 0x40);
        w32(at + sd::Seq::kVolumeStreams, 0x40 + 4 * n);
        w32(at + sd::Seq::kPitchStreams, 0x40 + 8 * n);
        w32(at + sd::Seq::kInstruments, 0x180);
        w32(at + sd::Seq::kMasterStream, master);
        for (uint32_t i = 0; i < n; ++i) {
            w32(at + 0x40 + 4 * i, notes[i]);
            w32(at + 0x40 + 4 * n + 4 * i, volumes[i]);
            w32(at + 0x40 + 8 * n + 4 * i, pitches[i]);
        }
    }

    // The voices of play id `id`, by index.
    std::vector<int> voices_of(uint32_t id) const {
        std::vector<int> out;
        for (int i = 0; i < ordinary + 4; ++i) {
            if (w32(voice(i) + V::kPlayId) == id) out.push_back(i);
        }
        return out;
    }
};

} // namespace sound_test
