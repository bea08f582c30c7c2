// The audio manager: frame sizes and the band control, the sample DMA pool
// over a fake cartridge, the audio heap and byte routines, the set-up, the
// scheduler-client routines, and the audio thread stepped by hand on a fake
// console OS and run on the runtime with the frame scheduler.
#include <gtest/gtest-spi.h>

#include <cstring>
#include <deque>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "sound_fixture.hpp"
#include "velmoor/audio.hpp"
#include "velmoor/sp_tasks.hpp"
#include "velmoor/threads.hpp"

// Runs the audio routines with guest arguments and checks the registers, guest memory and outside
// calls they leave behind against values worked out beforehand. Fixtures swap console OS calls and
// inner routines for fakes that record what they receive, so a routine's order of work can be read
// back from vectors. Both audio-thread fixtures follow one cycle: wait for a retrace, hand over
// the frame built before, build the next one and send its task. Band flag, buffer ages and list
// order carry over from call to call, so the steps inside a test depend on their sequence. In the
// runtime fixture several threads touch the recordings, which is why these sit behind a mutex and
// tasks advance only by permit.
GAME_DECL(80000BF0); // the frame scheduler's creation
GAME_DECL(80027A00);

namespace {

using namespace sound_test;
namespace B = au::Buffer;

// ---- frame size -------------------------------------------------------------------

TEST_F(SoundTest, FrameSizeIsTheRetraceShareRoundedPastTheNextWholeChunk) {
    // The share is q = rate * k / d in whole samples, and F = (q / 184 + 1) * 184. For 32000 at
    // 60, q = 533, which holds 2 whole chunks, so F = 3 * 184 = 552. The band is 20 percent of F
    // rounded down, 110, and the returned maximum is F + 184 + band = 846, room for the long frame
    // plus the band.
    const struct {
        uint32_t rate, k, d;
        uint32_t f, band, max;
    } rows[] = {
        {32000, 1, 60, 552, 110, 846},  {32000, 1, 50, 736, 147, 1067}, {28800, 1, 60, 552, 110, 846},
        {28800, 1, 50, 736, 147, 1067}, {22080, 1, 60, 552, 110, 846},  // q = 368 exactly: one chunk more
        {22020, 1, 60, 368, 73, 625},   {10980, 1, 60, 184, 36, 404},   {16000, 2, 60, 552, 110, 846},
    };
    // The rows sit on both sides of a chunk edge: 22080 / 60 = 368 is exactly two chunks and gives
    // 552, while 22020 / 60 = 367 holds only one whole chunk and gives 368. The last row shows
    // that k multiplies the rate, as 16000 * 2 gives the same result as 32000 * 1.
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " x " << r.k << " / " << r.d);
        EXPECT_EQ(uint32_t(call(func_80027FB0, {r.rate, r.k, r.d, 20})), r.max);
        EXPECT_EQ(w32(au::kFrameSize), r.f);
        EXPECT_EQ(w32(au::kFrameShort), r.f - 184);
        EXPECT_EQ(w32(au::kFrameLong), r.f + 184);
        EXPECT_EQ(w32(au::kBand), r.band);
    }
}

// Argument 2, the divisor, is the one left unset after the context reset, so it is zero. The break
// surfaces as a nonfatal test failure that the macro expects, and run returns false because the
// routine did not finish.
TEST_F(SoundTest, ARetraceRateOfZeroBreaks) {
    EXPECT_NONFATAL_FAILURE(
        {
            reset_context();
            arg(0, 32000);
            arg(1, 1);
            arg(3, 20);
            EXPECT_FALSE(run(func_80027FB0));
        },
        "Encountered break at original vram 0x80027FB0");
}

// The band is [B, B + 184] = [110, 294] for F = 552.
TEST_F(SoundTest, FrameSizeCorrectsByOneChunkOnlyAfterALevelInsideTheBand) {
    call(func_80027FB0, {32000, 1, 60, 20});
    w32(au::kBandFlag, 0);
    // Each row starts from the flag the row before it left, so reordering them changes the
    // expected sizes. A level inside the band returns 552 and raises the flag. A level outside it
    // returns 368 (above) or 736 (below) if the flag was up, and clears it; with the flag already
    // down the size stays 552. So 300 gives 368 the first time and 552 the second.
    const struct {
        uint32_t queued, size, flag;
    } steps[] = {
        {200, 552, 1}, {300, 368, 0}, {300, 552, 0},          // the band, then above it twice
        {110, 552, 1}, {109, 736, 0}, {0, 552, 0},            // B is inside; below after it
        {294, 552, 1}, {295, 368, 0}, {0xFFFFFFFF, 552, 0},   // B + 184 is inside; unsigned levels
        {50, 552, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(uint32_t(call(func_80028054, {s.queued})), s.size) << "queued " << s.queued;
        EXPECT_EQ(w32(au::kBandFlag), s.flag) << "queued " << s.queued;
    }
}

// ---- sample DMA --------------------------------------------------------------------

// The bytes at the physical address v0 are the cartridge's bytes of the
// request.
TEST_F(SoundTest, ASingleRequestFetchesAWholeBufferFromItsDevice) {
    // Each of the three device ranges gets its own run of byte values, so the first byte read back
    // shows both which range was fetched and at what offset: 0x47 can only be byte 7 of the range
    // at 0x123400.
    for (uint32_t a = 0; a < 0x40; ++a) {
        cartridge.place(0x123400 + a, {uint8_t(0x40 + a)});
        cartridge.place(0x141000 + a, {uint8_t(0x80 + a)});
        cartridge.place(0x140000 + a, {uint8_t(0xC0 + a)});
    }
    // An address whose top byte is 0xFF selects the alternate handle, and its low 24 bits are
    // added to 0x140000: 0xFF001000 becomes 0x141000. Odd addresses are fetched from the even
    // address below, so 0xFF000003 is read from 0x140002.
    const struct {
        const char* name;
        uint32_t flags, address;
        bool dma;
        uint32_t handle, device;
        uint8_t first_byte;
    } rows[] = {
        {"cartridge", 0, 0x00123400, true, 0, 0x123400, 0x40},
        {"odd address", 0, 0x00123407, true, 0, 0x123406, 0x47},
        {"alternate handle", 0, 0xFF001000, true, kAltHandle, 0x141000, 0x80},
        {"alternate, odd", 0, 0xFF000003, true, kAltHandle, 0x140002, 0xC3},
        {"alternate with the RAM flag", 1, 0xFF001000, true, kAltHandle, 0x141000, 0x80},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new pool for every row keeps the counts absolute: one read, one buffer in use and one
        // request issued, taken from the first request record.
        pool(2, 0x100);
        w32(au::kFlags, r.flags);
        const uint32_t v0 = sample_dma(r.address, 4);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(dma_handles[0], r.handle != 0 ? r.handle : kCartHandle);
        EXPECT_EQ(reads[0].rom, r.device);
        EXPECT_EQ(reads[0].size, 0x100u);
        EXPECT_EQ(in_use(), std::vector<uint32_t>{r.device});
        const uint32_t buffer = buffer_of(r.device);
        EXPECT_EQ(reads[0].vram, w32(buffer + B::kRam));
        EXPECT_EQ(w32(buffer + B::kAge), 2u);
        // The odd bit dropped from the device address is added back to the result, so the caller
        // still points at the byte it asked for. For 0x123407 the fetch starts at 0x123406 and v0
        // is the buffer's physical address plus 1.
        EXPECT_EQ(v0, phys(w32(buffer + B::kRam)) + (r.address & 1));
        // v0 is a physical address, so the 0x80000000 bit is set to read it through the cached
        // segment.
        EXPECT_EQ(w8(0x80000000 | v0), r.first_byte);
        // The request message.
        const uint32_t request = w32(au::kRequests);
        EXPECT_EQ(w8(request + au::Request::kPriority), 0);
        EXPECT_EQ(w32(request + au::Request::kQueue), au::kCompletionQueue);
        EXPECT_EQ(w32(request + au::Request::kRam), w32(buffer + B::kRam));
        EXPECT_EQ(w32(request + au::Request::kDevice), r.device);
        EXPECT_EQ(w32(request + au::Request::kBytes), 0x100u);
        EXPECT_EQ(w32(au::kIssued), 1u);
    }
}

// With the flag set, a RAM address needs no buffer: the result is its physical form, 0x80200000
// becoming 0x00200000, and neither the cartridge nor the in-use list is touched. Addresses in the
// 0xFF range still go to the cartridge, as the last row of the previous test shows.
TEST_F(SoundTest, WithTheRamFlagAddressesBelowTheAlternateRangeAreReadInPlace) {
    pool(2, 0x100);
    w32(au::kFlags, 1);
    EXPECT_EQ(sample_dma(0x80200000, 16), 0x00200000u);
    EXPECT_EQ(sample_dma(0x00345678, 16), 0x00345678u) << "a physical address is used as it stands";
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(in_use().empty());
    EXPECT_EQ(call(func_8002785C, {0x80200000, 16}), 0);
}

TEST_F(SoundTest, RequestsInsideAFetchedBufferAreHitsAndTheListStaysSorted) {
    pool(4, 0x100);
    const uint32_t first = sample_dma(0x1000, 0x20);
    const uint32_t buffer = buffer_of(0x1000);
    // A fetch already leaves the age at 2, so it is lowered by hand; otherwise the renewal by the
    // hit could not be seen.
    w32(buffer + B::kAge, 1);
    EXPECT_EQ(sample_dma(0x10F0, 0x10), first + 0xF0) << "ends at the buffer's end";
    EXPECT_EQ(w32(buffer + B::kAge), 2u) << "a hit renews the age";
    EXPECT_EQ(reads.size(), 1u);
    // The buffer covers 0x1000 up to but not including 0x1100. A request at 0x10F0 for 0x10 bytes
    // ends at 0x1100 and fits, while the same length at 0x10F1 ends at 0x1101. That is a miss
    // although it starts inside the buffer, and it fetches a second, overlapping buffer from the
    // even address 0x10F0.
    sample_dma(0x10F1, 0x10); // one byte past it
    sample_dma(0x0800, 4);
    EXPECT_EQ(reads.size(), 3u);
    EXPECT_EQ(in_use(), (std::vector<uint32_t>{0x0800, 0x1000, 0x10F0}));
    EXPECT_EQ(sample_dma(0x1050, 4), first + 0x50) << "the first buffer that holds it";
    EXPECT_EQ(reads.size(), 3u);
    EXPECT_EQ(free_buffers(), 1u);
    // Every in-use record links back to its predecessor.
    uint32_t previous = 0;
    // Insertion at the head (0x0800) and at the tail (0x10F0) both have to repair the back links.
    // The head's link must be 0, which is the starting value of previous.
    for (uint32_t r = w32(au::kInUse); r != 0; r = w32(r + B::kNext)) {
        EXPECT_EQ(w32(r + B::kPrevious), previous);
        previous = r;
    }
}

// A use sets the age to 2 and each aging takes it one step down; a buffer that reaches 0 goes back
// to the free list. A buffer therefore outlives the frame after its last use.
TEST_F(SoundTest, ABufferIsFreedAtTheSecondAgingAfterItsLastUse) {
    pool(2, 0x100);
    sample_dma(0x1000, 4); // used in frame 1 only
    sample_dma(0x2000, 4); // used in frames 1 and 2
    // Offset 8 of a message queue is its count of waiting messages. The finished transfers stay
    // there until the aging collects them and sets the issued count back to 0.
    EXPECT_EQ(w32(au::kCompletionQueue + 8), 2u) << "two completions wait";
    age();
    EXPECT_EQ(w32(au::kCompletionQueue + 8), 0u) << "drained without waiting";
    EXPECT_EQ(w32(au::kIssued), 0u);
    EXPECT_EQ(in_use(), (std::vector<uint32_t>{0x1000, 0x2000}));
    // This hit inside the 0x2000 buffer renews its age, so the next aging frees only 0x1000. The
    // total of two reads checked further down proves it was a hit and not a fetch.
    sample_dma(0x2004, 4);
    age();
    EXPECT_EQ(in_use(), std::vector<uint32_t>{0x2000});
    EXPECT_EQ(free_buffers(), 1u);
    const uint32_t freed = w32(au::kFree);
    EXPECT_EQ(w32(freed + B::kPrevious), 0u);
    EXPECT_EQ(w32(freed + B::kAge), 0u);
    // The freed buffer was the first in the list, so its successor has to lose its back link as it
    // becomes the head.
    EXPECT_EQ(w32(w32(au::kInUse) + B::kPrevious), 0u) << "the new head";
    age();
    EXPECT_TRUE(in_use().empty());
    EXPECT_EQ(free_buffers(), 2u);
    EXPECT_EQ(reads.size(), 2u);
    sample_dma(0x1000, 4);
    EXPECT_EQ(reads.size(), 3u) << "a freed buffer is fetched again";
}

TEST_F(SoundTest, WithEveryBufferInUseAMissReadsTheFirstOneAndIsSaidOnce) {
    pool(2, 0x100);
    sample_dma(0x3000, 4);
    sample_dma(0x1000, 4);
    // The list is sorted by device address, so the head is the buffer for 0x1000 although 0x3000
    // was fetched first. The result is worked out from that head: 0x5000 - 0x1000 = 0x4000 past
    // its RAM address.
    const uint32_t head = w32(au::kInUse);
    w32(head + B::kAge, 1);
    EXPECT_EQ(sample_dma(0x5000, 4), phys(w32(head + B::kRam)) + 0x4000);
    EXPECT_NE(run_stderr().find("every sample buffer is in use"), std::string::npos) << run_stderr();
    EXPECT_EQ(reads.size(), 2u) << "no DMA";
    EXPECT_EQ(w32(head + B::kAge), 1u) << "its age is kept";
    EXPECT_EQ(in_use(), (std::vector<uint32_t>{0x1000, 0x3000}));
    // A second miss on the full pool takes the same path but prints nothing, so the message does
    // not repeat for each request.
    sample_dma(0x7000, 4);
    EXPECT_EQ(run_stderr(), "");
}

TEST_F(SoundTest, TheMakerHandsOutTheDmaRoutine) {
    EXPECT_EQ(uint32_t(call(func_800277E4, {0x80100000})), au::kDmaRoutine);
    // The maker returns a guest address, which is called later through the lookup. The address
    // must therefore also resolve to the translated routine, not merely have the right value.
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(au::kDmaRoutine)), &func_800277F0);
}

TEST_F(SoundTest, DmaSetUpLinksEveryBufferIntoTheFreeList) {
    pool(3, 0x80);
    EXPECT_EQ(w32(au::kBufferLength), 0x80u);
    EXPECT_EQ(w32(au::kInUse), 0u);
    EXPECT_EQ(free_buffers(), 3u);
    std::vector<uint32_t> rams;
    // Walking the free list also checks its order: the buffers lie next to each other in RAM, each
    // 0x80 after the one before. The device address 0xFFFFFFFF marks a record that holds no
    // cartridge data yet.
    for (uint32_t r = w32(au::kFree); r != 0; r = w32(r + B::kNext)) {
        EXPECT_EQ(w32(r + B::kDevice), 0xFFFFFFFFu);
        EXPECT_EQ(w32(r + B::kAge), 0u);
        rams.push_back(w32(r + B::kRam));
    }
    EXPECT_EQ(rams[1] - rams[0], 0x80u);
    EXPECT_EQ(rams[2] - rams[1], 0x80u);
    // Offset 16 of a message queue is its capacity; three buffers give six slots.
    EXPECT_EQ(w32(au::kCompletionQueue + 16), 6u) << "capacity 2N";
    EXPECT_EQ(w32(au::kCartHandle), kCartHandle);
}

// ---- heap and byte routines ------------------------------------------------------------

TEST_F(SoundTest, AudioHeapClearsItsRegionAndHandsOutSixteenByteUnitsUpToItsEnd) {
    // The surroundings are filled with 0xEE first, so the bytes just before and just after the
    // region show whether the clearing strays over either end.
    for (uint32_t a = 0x80200000; a < 0x80200200; ++a) w8(a, 0xEE);
    call(func_80027E70, {0x80200008, 0x100});
    EXPECT_EQ(w8(0x80200007), 0xEE);
    for (uint32_t a = 0x80200008; a < 0x80200108; ++a) ASSERT_EQ(w8(a), 0) << std::hex << a;
    EXPECT_EQ(w8(0x80200108), 0xEE);
    // The base 0x80200008 is not a multiple of 16, so the first free address is rounded up to
    // 0x80200010. Sizes are rounded up too: 20 bytes take 0x20, which moves the next block to
    // 0x80200030.
    EXPECT_EQ(w32(au::kHeap), 0x80200010u);
    EXPECT_EQ(call(func_80027EEC, {}), 0);
    EXPECT_EQ(uint32_t(call(func_80027EBC, {20})), 0x80200010u);
    EXPECT_EQ(call(func_80027EEC, {}), 0x20);
    EXPECT_EQ(uint32_t(call(func_80027EBC, {0xE0})), 0x80200030u) << "ends exactly at base + length";
    // A request that does not fit returns 0 and leaves the used count alone, which is why the
    // count read next is still 0x20 + 0xE0 = 0x100.
    EXPECT_EQ(call(func_80027EBC, {1}), 0);
    EXPECT_EQ(call(func_80027EEC, {}), 0x100);
}

TEST_F(SoundTest, FillAndOverlapSafeMove) {
    // A length of zero writes nothing and returns -1, so the return value must not be taken for an
    // address.
    EXPECT_EQ(call(func_80027F10, {0x80300000, 0x1AB, 0}), -1);
    EXPECT_EQ(w8(0x80300000), 0);
    call(func_80027F10, {0x80300001, 0x1AB, 3});
    // Only the low byte 0xAB of the value 0x1AB is stored. Filling 3 bytes from 0x80300001 leaves
    // the byte before and the byte after at 0, which in big-endian order reads as 0x00ABABAB.
    EXPECT_EQ(w32(0x80300000), 0x00ABABABu);
    EXPECT_EQ(w8(0x80300004), 0);

    const struct {
        uint32_t to, from;
        int32_t n;
    } moves[] = {{0x80300004, 0x80300000, 8}, {0x80300000, 0x80300004, 8}, {0x80300003, 0x80300000, 13},
                 {0x80300000, 0x80300005, 11}, {0x80300010, 0x80300000, 0}};
    for (const auto& m : moves) {
        uint8_t model[32];
        for (uint32_t i = 0; i < 32; ++i) {
            model[i] = uint8_t(i + 1);
            w8(0x80300000 + i, model[i]);
        }
        // The host's memmove on a copy of the same 32 bytes gives the expected result. All 32 are
        // compared, so a write outside the destination shows as well.
        std::memmove(model + (m.to - 0x80300000), model + (m.from - 0x80300000), size_t(m.n));
        call(func_80027F3C, {m.to, m.from, uint32_t(m.n)});
        for (uint32_t i = 0; i < 32; ++i) {
            ASSERT_EQ(w8(0x80300000 + i), model[i]) << "move " << std::hex << m.from << " -> " << m.to << " byte " << i;
        }
    }
}

// ---- set-up ------------------------------------------------------------------------------

class AudioSetUp : public SoundTest {
protected:
    // One recorded osCreateThread call. The first four values come from registers; the stack and
    // the priority are the fifth and sixth arguments, which the calling convention puts at 16 and
    // 20 bytes above the stack pointer.
    struct Thread {
        uint32_t record, id, entry, arg, stack, priority;
    };
    std::vector<Thread> created;
    std::vector<uint32_t> started;
    std::vector<uint32_t> rates;
    std::vector<uint32_t> synth_config; // what the synthesizer start-up received
    uint32_t synth_record = 0;

    void SetUp() override {
        SoundTest::SetUp();
        fake_entry(&osCreateMesgQueue_zarnet, [](uint8_t*, zarnet_context*) {});
        fake_entry(&osAiSetFrequency_zarnet, [this](uint8_t*, zarnet_context* c) {
            rates.push_back(U32(c->r4));
            // The fake reports a rate other than the 32000 asked for, so the test can tell whether
            // the set-up passes on the requested rate or the returned one.
            c->r2 = 28800;
        });
        fake_entry(&osCreateThread_zarnet, [this](uint8_t*, zarnet_context* c) {
            created.push_back({U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), w32(U32(c->r29) + 16),
                               w32(U32(c->r29) + 20)});
        });
        fake_entry(&osStartThread_zarnet, [this](uint8_t*, zarnet_context* c) { started.push_back(U32(c->r4)); });
        fake(0x80026D50, [this](uint8_t*, zarnet_context* c) {
            synth_record = U32(c->r4);
            // The configuration is copied word by word during the call, so the test does not
            // depend on that memory keeping its contents afterwards. Its 36 bytes give the nine
            // words checked later.
            for (uint32_t o = 0; o < 36; o += 4) synth_config.push_back(w32(U32(c->r5) + o));
        });
    }
};

TEST_F(AudioSetUp, BuildsTheSynthesizerConfigurationFrameBuffersAndTheAudioThread) {
    audio_heap();
    const uint32_t k = 0x80100000;
    // Clearing the whole 0x44-byte configuration first means that any field not set below is zero.
    for (uint32_t o = 0; o < 0x44; o += 4) w32(k + o, 0);
    w32(k + au::Config::kVoices, 24);
    w32(k + au::Config::kPriority, 80);
    w32(k + au::Config::kParams, 0x60);
    w32(k + au::Config::kRate, 32000);
    w32(k + au::Config::kListCommands, 0x800);
    w32(k + au::Config::kFrameFactor, 1);
    w32(k + au::Config::kBufferCount, 16);
    w32(k + au::Config::kBufferBytes, 0x200);
    call(func_80027BB0, {k, 60, 0x102});

    EXPECT_EQ(rates, std::vector<uint32_t>{32000});
    EXPECT_EQ(synth_record, au::kSynthRecord);
    ASSERT_EQ(synth_config.size(), 9u);
    EXPECT_EQ(synth_config[0], 24u);
    EXPECT_EQ(synth_config[1], 24u);
    EXPECT_EQ(synth_config[2], 0x60u);
    EXPECT_EQ(synth_config[4], au::kDmaMaker);
    EXPECT_EQ(synth_config[5], au::kHeap);
    EXPECT_EQ(synth_config[6], 28800u) << "the rate actually set";
    // The effect type is stored as a single byte at offset 28, which is the top byte of word 7 in
    // big-endian order. Only 0x02 is left of 0x102.
    EXPECT_EQ(synth_config[7] >> 24, 2u) << "the effect type's low byte";

    // 28800 Hz at 60 retraces: F = 552, maxFrame = 846.
    EXPECT_EQ(w32(au::kFrameSize), 552u);
    EXPECT_EQ(free_buffers(), 16u);
    const uint32_t list = w32(au::kCommandList);
    const uint32_t records = w32(au::kFrameBuffers);
    // The heap blocks must follow each other without overlap: 0x800 commands of 8 bytes, three
    // 8-byte frame records, three buffers of 846 samples at 4 bytes each, then the stack. Each
    // check takes the end of the block before as its lower bound.
    EXPECT_GE(records, list + 0x800 * 8);
    uint32_t end = records + 24;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t buffer = w32(records + 8 * i);
        EXPECT_GE(buffer, end) << i;
        end = buffer + 846 * 4;
    }
    const uint32_t stack = w32(au::kStack);
    EXPECT_GE(stack, end);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].record, au::kThread);
    EXPECT_EQ(created[0].id, 3u);
    EXPECT_EQ(created[0].entry, 0x80027CE8u);
    EXPECT_EQ(created[0].arg, 0u);
    // Stacks grow downwards, so the thread is given the top of its 8192-byte block and not its
    // start.
    EXPECT_EQ(created[0].stack, stack + 8192);
    EXPECT_EQ(created[0].priority, 80u);
    EXPECT_EQ(started, std::vector<uint32_t>{au::kThread});
    EXPECT_LE(stack + 8192, kHeapBase + kHeapBytes);
}

// ---- scheduler client -------------------------------------------------------------------

struct Receive {
    uint32_t queue, out, block;
    bool operator==(const Receive&) const = default;
};

TEST_F(SoundTest, ClientStartJoinsTheSchedulerWithItsRetraceQueue) {
    audio_heap();
    std::vector<std::array<uint32_t, 3>> queues;
    fake_entry(&osCreateMesgQueue_zarnet, [&](uint8_t*, zarnet_context* c) {
        queues.push_back({U32(c->r4), U32(c->r5), U32(c->r6)});
    });
    fake(0x80000E98);
    w32(au::kScheduler, 0x8004BE00);
    call(func_80027A0C, {});
    const uint32_t client = w32(au::kClient);
    EXPECT_EQ(client, kHeapBase);
    ASSERT_EQ(queues.size(), 2u);
    // The client record holds two queues, each a 24-byte header followed by four message words:
    // the retrace queue at 8 with messages at 0x20, and the task reply queue at 0x30 with messages
    // at 0x48. It ends at 0x58, and the heap rounds that up to 96 bytes.
    EXPECT_EQ(queues[0], (std::array<uint32_t, 3>{client + 8, client + 0x20, 4}));
    EXPECT_EQ(queues[1], (std::array<uint32_t, 3>{client + 0x30, client + 0x48, 4}));
    const auto adds = calls_to(0x80000E98);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].a0, 0x8004BE00u);
    EXPECT_EQ(adds[0].a1, client);
    EXPECT_EQ(adds[0].a2, client + 8);
    EXPECT_EQ(heap_next(), kHeapBase + 96);
}

// Each wait takes a message and drops the one behind it, until a retrace.
TEST_F(SoundTest, TheRetraceWaitDropsOneMessageAfterEachItTakes) {
    constexpr uint32_t kClientRecord = 0x80250000;
    w32(au::kClient, kClientRecord);
    const uint32_t retrace = 0x80260000, chunk_done = 0x80260010, pre_nmi = 0x80260020;
    // A message is the address of a halfword that holds its type, so the wait has to read through
    // the pointer to recognise a retrace, type 1.
    w16(retrace, 1);
    w16(chunk_done, 2);
    w16(pre_nmi, 4);
    std::deque<uint32_t> waiting = {pre_nmi, chunk_done, chunk_done, retrace, retrace};
    std::vector<Receive> receives;
    fake_entry(&osRecvMesg_zarnet, [&](uint8_t*, zarnet_context* c) {
        receives.push_back({U32(c->r4), U32(c->r5), U32(c->r6)});
        if (waiting.empty()) {
            // A blocking receive on the empty queue would wait for ever here, so it ends the
            // routine instead. A non-blocking one returns -1, as the console does.
            if (U32(c->r6) != 0) throw StopRoutine{};
            c->r2 = guest(0xFFFFFFFF);
            return;
        }
        if (U32(c->r5) != 0) w32(U32(c->r5), waiting.front());
        waiting.pop_front();
        c->r2 = 0;
    });
    call(func_80027A70, {});
    const uint32_t q = kClientRecord + 8;
    // The six receives are: take pre_nmi, drop a chunk_done, take the other chunk_done, drop the
    // first retrace, take the second retrace, then a non-blocking try on the empty queue. The
    // odd-numbered ones neither block nor store anything.
    ASSERT_EQ(receives.size(), 6u) << "a retrace right behind another message is dropped";
    for (size_t i = 0; i < receives.size(); ++i) {
        EXPECT_EQ(receives[i].queue, q);
        EXPECT_EQ(receives[i].block, i % 2 == 0 ? 1u : 0u);
        if (i % 2 == 1) EXPECT_EQ(receives[i].out, 0u);
    }
    EXPECT_TRUE(waiting.empty());
}

TEST_F(SoundTest, ATaskIsAnAudioTaskRecordSentToTheAudioQueueAndAwaited) {
    constexpr uint32_t kClientRecord = 0x80250000, kDesc = 0x80250100;
    w32(au::kClient, kClientRecord);
    w32(kDesc + 0, 0x80300000);
    w32(kDesc + 4, 0x1F8);
    w32(kDesc + 8, 0x800396F0);
    w32(kDesc + 12, 0x80049B30);
    uint32_t sent_to = 0, record = 0, block = 0;
    std::array<uint32_t, 24> words{};
    fake_entry(&osSendMesg_zarnet, [&](uint8_t*, zarnet_context* c) {
        sent_to = U32(c->r4);
        record = U32(c->r5);
        block = U32(c->r6);
        // The record lies in the routine's own stack frame, which is closed on return, so its
        // words are copied while the send is in progress. For the same reason the routine must
        // wait for the reply before it returns.
        for (uint32_t i = 0; i < 24; ++i) words[i] = w32(record + 4 * i);
        c->r2 = 0;
    });
    std::vector<Receive> receives;
    fake_entry(&osRecvMesg_zarnet, [&](uint8_t*, zarnet_context* c) {
        receives.push_back({U32(c->r4), U32(c->r5), U32(c->r6)});
        c->r2 = 0;
    });
    call(func_80027AD0, {kDesc});
    EXPECT_EQ(sent_to, 0x80052090u);
    EXPECT_EQ(block, 1u);
    EXPECT_LT(record, kStackTop);
    EXPECT_GE(record, kStackTop - 0xA0);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[2], 2u);
    // These are the 16 words of an OSTask: type 2 for audio, boot code, microcode text and data
    // with their sizes, then the command list and its length from the descriptor. The boot code's
    // 0xD0 bytes end exactly where the text begins, 0x80039620 + 0xD0 = 0x800396F0.
    const std::array<uint32_t, 16> task = {2,      0, 0x80039620, 0xD0, 0x800396F0, 0x1000, 0x80049B30, 0x800,
                                           0,      0, 0,          0,    0x80300000, 0x1F8,  0,          0};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(words[4 + i], task[i]) << "task word " << i;
    EXPECT_EQ(words[20], kClientRecord + 0x30);
    EXPECT_EQ(words[21], record - 0x10 + 0x78) << "the reply message: an address in the frame";
    // The reply arrives on the client's second queue, not on the retrace queue, so a retrace
    // cannot be mistaken for the end of the task.
    EXPECT_EQ(receives, (std::vector<Receive>{{kClientRecord + 0x30, 0, 1}}));
    EXPECT_EQ(U32(ctx.r29), kStackTop) << "the frame is closed";
}

// ---- the audio thread on a fake OS ---------------------------------------------------------

class AudioThreadByHand : public SoundTest {
protected:
    static constexpr uint32_t kTable = 0x80110000;
    // Stand for the three routines the thread calls through its table: start, wait for a retrace,
    // and run a task. None of them has real code behind it; the fakes answer at these addresses.
    static constexpr uint32_t kEntries[3] = {0x80600000, 0x80600010, 0x80600020};
    static constexpr uint32_t kList = 0x80300000;
    static constexpr uint32_t kRecords = 0x80301000;
    static constexpr uint32_t kBuffers[3] = {0x80310000, 0x80311000, 0x80312000};

    // Per retrace: the interface busy, the level it reports (frames) and
    // the commands the frame builder writes.
    struct Retrace {
        bool busy;
        uint32_t queued, commands;
    };
    std::vector<Retrace> script;
    // Raised by the fake wait, so every recording made afterwards carries the number of the
    // retrace it belongs to.
    int retrace = 0; // the retrace being served, from 1

    struct Handed {
        int retrace;
        uint32_t buffer, bytes;
        bool operator==(const Handed&) const = default;
    };
    struct Built {
        int retrace;
        uint32_t out, samples;
        bool operator==(const Built&) const = default;
    };
    struct Task {
        int retrace;
        uint32_t list, bytes, text, data;
        bool operator==(const Task&) const = default;
    };
    std::vector<Handed> handed;
    std::vector<Built> built;
    std::vector<Task> tasks;
    std::vector<uint32_t> count_words;
    int agings = 0;

    void SetUp() override {
        SoundTest::SetUp();
        for (uint32_t i = 0; i < 3; ++i) w32(kTable + 4 * i, kEntries[i]);
        w32(au::kRoutineTable, kTable);
        w32(au::kCommandList, kList);
        w32(au::kFrameBuffers, kRecords);
        for (uint32_t i = 0; i < 3; ++i) w32(kRecords + 8 * i, kBuffers[i]);
        // The real frame-size routine sets the thread's sizes: F = 552 and the band from 110 to
        // 294, which the scripted levels are chosen against.
        call(func_80027FB0, {32000, 1, 60, 20});
        fake(kEntries[0]);
        fake(kEntries[1], [this](uint8_t*, zarnet_context*) {
            // The thread's loop has no end of its own; running out of script stops it at its next
            // wait, after the last round is complete.
            if (++retrace > int(script.size())) throw StopRoutine{};
        });
        fake(kEntries[2], [this](uint8_t*, zarnet_context* c) {
            const uint32_t d = U32(c->r4);
            tasks.push_back({retrace, w32(d), w32(d + 4), w32(d + 8), w32(d + 12)});
        });
        fake_entry(&osAiGetStatus_zarnet,
                   [this](uint8_t*, zarnet_context* c) { c->r2 = guest(now().busy ? 0xC0000000 : 0); });
        // The interface reports its level in bytes, and a stereo frame of two 16-bit samples takes
        // 4, so the script's frame count is multiplied by 4.
        fake_entry(&osAiGetLength_zarnet, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(now().queued * 4); });
        fake_entry(&osAiSetNextBuffer_zarnet, [this](uint8_t*, zarnet_context* c) {
            handed.push_back({retrace, U32(c->r4), U32(c->r5)});
            c->r2 = 0;
        });
        fake(0x80027714, [this](uint8_t*, zarnet_context*) { ++agings; });
        fake(0x8002AC10, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), kList);
            built.push_back({retrace, U32(c->r6), U32(c->r7)});
            count_words.push_back(U32(c->r5));
            // The builder returns its command count through the pointer and the end of the list as
            // its result, at 8 bytes per command.
            w32(U32(c->r5), now().commands);
            c->r2 = guest(kList + 8 * now().commands);
        });
    }
    // Valid only after the first wait, since retrace starts at 0 and the script is indexed from
    // retrace - 1.
    const Retrace& now() const { return script[size_t(retrace - 1)]; }
};

TEST_F(AudioThreadByHand, OneTaskPerRetraceAndEachFrameHandedOverAtTheNext) {
    // The console's first "previous count" is whatever its stack holds, and
    // the pending-buffer word comes from the cartridge: neither may hand a
    // buffer over before the first frame.
    for (uint32_t a = kStackTop - 0x100; a < kStackTop; a += 4) w32(a, 0xDEADBEEF);
    w32(au::kPendingBuffer, kRecords + 16);
    script = {
        {false, 200, 10}, // frame 0 into buffer 0: 552 samples, the band flag rises
        {false, 300, 12}, // buffer 0 handed over; frame 1: 368
        {true, 300, 5},   // busy: nothing
        {false, 300, 0},  // buffer 1 handed over; frame 2 has no commands: no task
        {false, 0, 7},    // the last frame had no commands: nothing handed
        {false, 0, 7},    // buffer 0 again, handed over
    };
    reset_context();
    ASSERT_TRUE(run(func_80027CE8));
    EXPECT_EQ(calls_to(kEntries[0]).size(), 1u);
    EXPECT_EQ(calls_to(kEntries[0])[0].a0, kTable);
    // Six retraces but five agings: the busy one is skipped altogether, with no aging, build, task
    // or hand-over.
    EXPECT_EQ(agings, 5);

    const uint32_t p0 = phys(kBuffers[0]), p1 = phys(kBuffers[1]), p2 = phys(kBuffers[2]);
    // Sizes follow the band: level 200 gives 552 and raises the flag, 300 then gives 368, and the
    // later levels find the flag down and give 552. Buffers rotate 0, 1, 2, 0, 1, and the frame
    // without commands still uses up its turn. The builder receives physical addresses, while the
    // audio interface is given the virtual ones.
    EXPECT_EQ(built, (std::vector<Built>{{1, p0, 552}, {2, p1, 368}, {4, p2, 552}, {5, p0, 552}, {6, p1, 552}}));
    // The byte length is the command count times 8, so 10 commands make 80 bytes. Retrace 4 is
    // absent because its frame has no commands.
    EXPECT_EQ(tasks, (std::vector<Task>{{1, kList, 80, 0x800396F0, 0x80049B30},
                                        {2, kList, 96, 0x800396F0, 0x80049B30},
                                        {5, kList, 56, 0x800396F0, 0x80049B30},
                                        {6, kList, 56, 0x800396F0, 0x80049B30}}));
    // Each hand-over uses the count stored when that buffer was built, not the size chosen in the
    // current round: buffer 1 goes out at retrace 4 with 368 frames while 552 is being built.
    EXPECT_EQ(handed, (std::vector<Handed>{{2, kBuffers[0], 552 * 4}, {4, kBuffers[1], 368 * 4},
                                           {6, kBuffers[0], 552 * 4}}));
    EXPECT_EQ(w32(kRecords + 4), 552u) << "record 0 holds its last frame's count";
    for (uint32_t at : count_words) {
        EXPECT_LT(at, kStackTop);
        EXPECT_GE(at, kStackTop - 0x40) << "the count word lies in the thread's frame";
    }
    // The last frame went into buffer 1, so its record is left pending for a hand-over that the
    // end of the script prevents.
    EXPECT_EQ(w32(au::kPendingBuffer), kRecords + 8);
}


// ---- the audio thread on the runtime -------------------------------------------------------

// The frame scheduler, the audio thread and the test are game threads of the
// runtime; audio tasks reach velmoor's SP-task thread, whose microcode here
// runs one task per permit the test gives and fills the frame's buffer with
// the frame's number, and the handed-over buffers reach a fake audio sink.
// The audio thread tells the test each time it comes back to its retrace
// wait, so every step is checked where it stands.
class AudioOnTheRuntime : public SoundTest {
protected:
    static constexpr uint32_t kRoutines = 0x80101000; // the audio manager's routine table
    static constexpr uint32_t kRounds = 0x80102000;   // the test's queue: one message per round

    // One task as the microcode saw it; frame is the number the frame builder wrote into the
    // command list.
    struct Ran {
        uint32_t type, list, bytes, frame;
        bool operator==(const Ran&) const = default;
    };
    struct Played {
        uint32_t frame;
        size_t frames;
        bool operator==(const Played&) const = default;
    };
    // These are static because the microcode and the audio callback are plain functions without
    // access to the fixture. They outlive a test, so SetUp has to clear them.
    static inline std::mutex mutex;
    static inline std::vector<Ran> ran;
    static inline std::vector<Played> played;
    static inline std::condition_variable permitted;
    static inline int permits = 0;
    std::optional<velmoor::sp::SpTaskThread> sp;
    uint32_t built = 0;

    static uint32_t read(const uint8_t* r, uint32_t a) { return zarnet_mem::read_u32(r, zarnet_sext32(a)); }

    // Writes the frame number the frame builder left in the list into every
    // sample frame of the buffer the list names.
    static bool microcode(uint8_t* r, const velmoor::OSTask* task) {
        {
            // The lock is held only to take a permit and is released before the buffer is filled,
            // so the test can read the recordings meanwhile.
            std::unique_lock lock(mutex);
            permitted.wait(lock, [] { return permits > 0; });
            --permits;
        }
        const uint32_t list = task->data_ptr;
        const uint32_t frame = read(r, list), out = read(r, list + 4), samples = read(r, list + 8);
        for (uint32_t i = 0; i < samples; ++i) zarnet_mem::write_u32(r, zarnet_sext32(out + 4 * i), frame);
        std::lock_guard lock(mutex);
        // Recorded only after the whole buffer is written, so a test that sees the entry knows the
        // samples are in place.
        ran.push_back({task->type, list, task->data_size, frame});
        return true;
    }

    // A buffer whose frames are not all of one frame's number is recorded
    // as frame 0.
    static void queue_samples(const int16_t* samples, size_t count) {
        const auto* words = reinterpret_cast<const uint32_t*>(samples);
        // The count is in 16-bit samples, two to a frame, so a buffer of 552 frames arrives as
        // 1104. Frame numbers start at 1, which leaves 0 free to mark an empty or mixed buffer.
        uint32_t frame = count >= 2 ? words[0] : 0;
        for (size_t i = 0; i < count / 2; ++i) {
            if (words[i] != frame) frame = 0;
        }
        std::lock_guard lock(mutex);
        played.push_back({frame, count / 2});
    }

    void SetUp() override {
        SoundTest::SetUp();
        ran.clear();
        played.clear();
        permits = 0;
        start_console_os();
        // New game threads are started by guest address, so the runtime needs a way to find the
        // function behind it.
        velmoor::threads::set_function_lookup(get_function);
        velmoor::set_audio_callbacks({.queue_samples = queue_samples,
                                      .get_frames_remaining = [] { return size_t(0); },
                                      .set_frequency = [](uint32_t) {}});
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
        fake(0x80026D50); // the synthesizer's construction
        // The frame builder: three commands naming the frame, its buffer and
        // its length.
        fake(0x8002AC10, [this](uint8_t*, zarnet_context* c) {
            const uint32_t list = U32(c->r4);
            w32(list, ++built);
            // The builder gets a physical buffer address, and the microcode writes through a
            // virtual one, hence the added 0x80000000.
            w32(list + 4, U32(c->r6) | 0x80000000u);
            w32(list + 8, U32(c->r7));
            w32(U32(c->r5), 3);
            c->r2 = guest(list + 24);
        });
        fake(0x80027A70, [](uint8_t* r, zarnet_context* c) {
            // The note goes out on a copy of the context, so the registers of the real wait
            // routine stay as the thread set them. It is sent before the wait begins, which means
            // that a message in kRounds proves the work of the round before is finished.
            zarnet_context note = *c;
            note.r4 = guest(kRounds);
            note.r5 = 0;
            note.r6 = 0;
            osSendMesg_zarnet(r, &note);
            func_80027A70(r, c);
        });
    }
    void TearDown() override {
        // The order matters: the stop is requested first, then enough permits are given to let a
        // waiting microcode go on, and the callbacks are cleared only once the SP-task thread is
        // gone.
        velmoor::threads::request_stop();
        let_tasks_run(1000); // none may stay waiting in the SP-task thread
        sp.reset();
        velmoor::set_audio_callbacks({});
        SoundTest::TearDown();
    }

    void wait_round() { ASSERT_EQ(call(osRecvMesg_zarnet, {kRounds, 0, 1}), 0); }
    // Does not block, but takes the message if there is one, so a true result uses up that round.
    bool round_ended() { return call(osRecvMesg_zarnet, {kRounds, 0, 0}) == 0; }
    static void let_tasks_run(int n) {
        std::lock_guard lock(mutex);
        permits += n;
        permitted.notify_all();
    }
    // Plays the part of the video interrupt by putting the retrace message into the scheduler's
    // own queue, so it travels to the audio thread through the real scheduler.
    void retrace() {
        ASSERT_EQ(call(osSendMesg_zarnet, {game_code::boot::kScheduler + game_code::boot::kInterruptQueue,
                                           game_code::boot::kRetraceMessage, 1}),
                  0);
    }
    std::vector<Ran> tasks_run() {
        std::lock_guard lock(mutex);
        return ran;
    }
    std::vector<Played> frames_played() {
        std::lock_guard lock(mutex);
        return played;
    }
};

TEST_F(AudioOnTheRuntime, TasksReachTheSpTaskThreadAndFramesTheAudioInterfaceInOrder) {
    namespace boot = game_code::boot;
    // The test makes blocking OS calls itself, so it has to be a game thread before the first of
    // them.
    velmoor::threads::GameThreadScope scope(1, 99);
    w32(boot::kTvType, 1);
    call(func_80000BF0, {boot::kScheduler, boot::kSchedulerStack, 120, 2}, {1});
    // The queue must exist before the audio thread starts, because that thread sends its first
    // note as soon as it reaches the wait. The messages are stored right after the 0x18-byte
    // header.
    call(osCreateMesgQueue_zarnet, {kRounds, kRounds + 0x18, 8});
    audio_heap();
    // Here the table holds the real client routines; the wait entry is reached through its fake,
    // which sends the note and then calls the real one.
    w32(kRoutines + 0, 0x80027A0C);
    w32(kRoutines + 4, 0x80027A70);
    w32(kRoutines + 8, 0x80027AD0);
    w32(au::kRoutineTable, kRoutines);
    call(func_80027A00, {boot::kScheduler});
    for (uint32_t o = 0; o < 0x44; o += 4) w32(kConfig + o, 0);
    w32(kConfig + au::Config::kVoices, 8);
    w32(kConfig + au::Config::kPriority, 80);
    w32(kConfig + au::Config::kRate, 32000);
    w32(kConfig + au::Config::kListCommands, 0x100);
    w32(kConfig + au::Config::kFrameFactor, 1);
    w32(kConfig + au::Config::kBufferCount, 4);
    w32(kConfig + au::Config::kBufferBytes, 0x200);
    // Starts the audio thread, so the scheduler, the heap and the routine table all have to be
    // ready by now.
    call(func_80027BB0, {kConfig, 60, 0});
    wait_round(); // the audio thread is a client and waits for its first retrace
    EXPECT_TRUE(tasks_run().empty());

    const uint32_t list = w32(au::kCommandList);
    std::vector<Ran> expected_tasks;
    std::vector<Played> expected_frames;
    for (uint32_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        retrace();
        // No permit has been given yet, so the task cannot finish and the thread cannot come back
        // to its wait. The list of tasks run must still be the one from the round before.
        EXPECT_FALSE(round_ended()) << "the audio thread waits for its task";
        EXPECT_EQ(tasks_run(), expected_tasks);
        let_tasks_run(1);
        wait_round();
        expected_tasks.push_back({velmoor::M_AUDTASK, list, 24, k});
        // Playback lags one round behind: round 1 plays nothing, and round 2 runs task 2 and plays
        // frame 1. Every frame has 552 samples, and each task is 24 bytes for the builder's three
        // commands.
        if (k > 1) expected_frames.push_back({k - 1, 552});
        EXPECT_EQ(tasks_run(), expected_tasks) << "the frame's task ran before the round ended";
        EXPECT_EQ(frames_played(), expected_frames) << "the previous frame, filled by its task";
    }
}

} // namespace
