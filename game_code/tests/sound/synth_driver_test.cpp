// The synthesizer driver: audio frames, voice operations, physical-voice
// allocation, the record pools and the heap, and the construction of the
// synthesizer and its effect unit.
#include "synth_fixture.hpp"

namespace {

using namespace synth_test;
namespace S = sy::S;
namespace P = sy::P;
namespace R = sy::R;

// Tests of frame building. build() has to come first, since it creates the synthesizer that
// player() then attaches its node to; frame() runs one audio frame. The fake handler notes the
// parameter time at each call, so the size of param_times is the number of calls.
class SynthFrames : public SynthTest {
protected:
    // Registers the player node with the handler fake answering `period_us`.
    void player(uint32_t period_us) {
        // The handler word must be in the node before registration. The fake stands in for the
        // player's handler, and its answer in r2 is the time in microseconds until it wants to be
        // called again.
        w32(kNode + sy::Node::kHandler, kHandler);
        fake(kHandler, [this, period_us](uint8_t*, zarnet_context* c) {
            param_times.push_back(w32(kSynth + S::kParamTime));
            c->r2 = period_us;
        });
        arg(0, kNode);
        ASSERT_TRUE(run(func_8002A3E0));
    }
    // The four arguments are the command list, the address that receives the command count, the
    // physical output address and the sample count. The call returns the end of the list in v0.
    void frame(int32_t samples, uint32_t out = phys(kOut)) {
        arg(0, kList), arg(1, kCount), arg(2, out), arg(3, uint32_t(samples));
        ASSERT_TRUE(run(func_8002AC10));
    }
    std::vector<uint32_t> param_times;
};

TEST_F(SynthFrames, WithoutAPlayerNodeAFrameHasNoCommands) {
    build(1, 4);
    // A nonzero count beforehand proves that the frame writes the zero. The returned end equals
    // the start of the list, its first word keeps the fill value, and the synthesizer's clock does
    // not advance.
    w32(kCount, 77);
    frame(552);
    EXPECT_EQ(v0(), kList);
    EXPECT_EQ(w32(kCount), 0u);
    EXPECT_EQ(w32(kList), kListFill);
    EXPECT_EQ(w32(kSynth + S::kTime), 0u);
}

TEST_F(SynthFrames, AShortPeriodHandlerRunsOncePerPeriodWithItsOwnParameterTime) {
    build(1, 4);
    player(700); // 22.4 samples at 32 kHz, truncated to 22
    EXPECT_EQ(w32(kSynth + S::kNodes), kNode);
    frame(552);
    ASSERT_EQ(param_times.size(), 26u); // due at 0, 22, ... 550
    // The parameter time is the due time rounded down to a multiple of 16: a call due at 22 sees
    // 16, one due at 44 sees 32.
    for (uint32_t i = 0; i < param_times.size(); ++i) EXPECT_EQ(param_times[i], (22 * i) & ~15u) << i;
    for (const auto& c : calls_to(kHandler)) EXPECT_EQ(c.a0, kNode);
    // The last call was due at 550 and the next falls at 550 + 22 = 572, beyond the 552 samples of
    // this frame. The node's due time runs on across frames, so the next frame starts its calls
    // there and not at 552.
    EXPECT_EQ(w32(kNode + sy::Node::kNextTime), 572u);
    EXPECT_EQ(w32(kSynth + S::kTime), 552u);
    EXPECT_EQ(w32(kCount), 18u) << "three chunks of six commands";
    EXPECT_EQ(v0(), kList + 18 * 8);

    param_times.clear();
    frame(552);
    ASSERT_EQ(param_times.size(), 25u); // 572 ... 1100
    // 572 rounded down to a multiple of 16 is 560. The due times 572 to 1100 in steps of 22 make
    // 25 calls, one fewer than in the first frame.
    EXPECT_EQ(param_times.front(), 560u);
    EXPECT_EQ(w32(kSynth + S::kTime), 1104u);
}

TEST_F(SynthFrames, AHandlerAskingForNoTimeIsNotCalledAgainInThatFrame) {
    build(1, 4);
    // A period of zero would leave the due time where it is and the handler due forever. The frame
    // calls it once, reports it on stderr and still builds its three chunks.
    player(0);
    frame(552);
    EXPECT_EQ(param_times.size(), 1u);
    EXPECT_EQ(w32(kCount), 18u);
    EXPECT_NE(run_stderr().find("period of 0 samples"), std::string::npos) << run_stderr();
}

TEST_F(SynthFrames, OnlyWholeChunksAreBuilt) {
    const struct {
        int32_t samples;
        uint32_t chunks;
        // Whether stderr must mention a sample count that is not a multiple of 184. 600 gives
        // three chunks with 48 samples left out, and 100 gives none at all.
        bool notice;
    } rows[] = {{552, 3, false}, {600, 3, true}, {100, 0, true}, {184, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.samples);
        build(1, 4);
        // A period of one second is 32000 samples, far more than any row's frame, so the handler
        // does not become due again while chunks are built.
        player(1000000);
        frame(row.samples);
        EXPECT_EQ(w32(kCount), 6 * row.chunks);
        EXPECT_EQ(w32(kSynth + S::kTime), 184 * row.chunks);
        const auto list = read_audio_list(rdram, kList, w32(kCount));
        for (uint32_t k = 0; k < row.chunks; ++k) {
            // The sixth command of each chunk carries the output address. It advances by 736 bytes
            // a chunk: 184 samples of two 16-bit channels.
            EXPECT_EQ(list[6 * k + 5], (AudioCommand{0x062E0000, phys(kOut) + 736 * k})) << describe_audio_list(list);
        }
        EXPECT_EQ(run_stderr().find("not a whole number") != std::string::npos, row.notice) << run_stderr();
    }
}

TEST_F(SynthFrames, TheMinimalChunkWithAnEffectOfNoSections) {
    // A line of 1000 samples and no sections leaves just the fixed work around the effect: 11
    // commands instead of the 6 of a chunk without an effect. The preset table must exist before
    // build(), which sizes the effect's memory from it.
    preset(kPresets, 1000, {});
    preset_table({kPresets}, 1);
    build(1, 4, 6, kPresets);
    player(1000000);
    // Read before the frame, because the frame moves the write position. One channel of a chunk is
    // 184 samples of 2 bytes, or 368, so the write position ends at line + 368 and the second
    // expected bus address lies 368 bytes after the first.
    const uint32_t line = w32(sy::kEffectLine);
    frame(184);
    const std::vector<AudioCommand> expected = {
        {0x020004E0, 0x2E0},              // main bus cleared
        {0x020007C0, 0x2E0},              // effect bus cleared; the one voice is silent
        {0x0C00DA83, 0x07C007C0},         // mono sum into the left effect channel
        {0x0C005A82, 0x093007C0},
        {0x061707C0, phys(line)},         // into the delay line
        {0x02000930, 368},                // the sections' sum starts silent
        {0x0A000930, 0x07C00170},         // and is both effect channels
        {0x0C007FFF, 0x07C004E0},         // effect bus into the main bus
        {0x0C007FFF, 0x09300650},
        {0x0D000000, kListFill},          // interleave keeps the list's word
        {0x062E0000, phys(kOut)},
    };
    const auto list = read_audio_list(rdram, kList, w32(kCount));
    EXPECT_EQ(list, expected) << describe_audio_list(list);
    EXPECT_EQ(w32(effect() + sy::Effect::kWritePos), line + 368);
}

TEST_F(SynthFrames, MicrosecondsToSamples) {
    const struct {
        int32_t rate;
        double bias;
        int32_t us;
        uint32_t samples, rounded;
    } rows[] = {
        {32000, 0.0, 0, 0, 0},
        {32000, 0.0, 1000, 32, 32},
        {32000, 0.0, 1100, 35, 32},
        {32000, 0.0, 31, 0, 0},
        {32000, 0.5, 31, 1, 0},
        {16777217, 0.0, 10000000, 167772160, 167772160}, // the rate and product are single precision
        {32000, 0.0, -1000, uint32_t(-32), uint32_t(-32)},
    };
    build(1, 4);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.us);
        w32(kSynth + S::kRate, uint32_t(row.rate));
        // Each of the two conversions reads its own bias from memory, so both are set to the row's
        // value. The second returns the rounded count in v0 and the unrounded one in v1.
        f64(sy::kUsBias, row.bias);
        f64(sy::kUsRoundedBias, row.bias);
        arg(0, uint32_t(row.us));
        ASSERT_TRUE(run(func_8002AE54));
        EXPECT_EQ(v0(), row.samples);
        ASSERT_TRUE(run(func_8002AEA4));
        EXPECT_EQ(v0(), row.rounded);
        EXPECT_EQ(v1(), row.samples);
    }
}

// ---- voice operations ------------------------------------------------------------

class SynthVoices : public SynthTest {
protected:
    uint32_t queue_head(uint32_t pv) const { return w32(pv + P::kQueueHead); }
};

TEST_F(SynthVoices, EachOperationQueuesItsRecordAtTheParameterTimePlusTheDelay) {
    const uint32_t one_and_a_half = game_code::float_to_bits(1.5f);
    // Each row gives an operation, its two arguments and the record it should queue. The type is
    // compared as a signed halfword, and ramp matters for volume records alone.
    const struct {
        TranslatedFunc* op;
        uint32_t a1, a2;
        int16_t type;
        uint32_t value;
        int16_t unity;
        uint32_t ramp;
    } rows[] = {
        {func_8002A890, kWave, 0, sy::kStartWave, kWave, 1, 0},
        {func_8002A920, 0, 0, sy::kStop, 0, 0, 0},
        {func_8002A750, one_and_a_half, 0, sy::kSetPitch, one_and_a_half, 0, 0},
        {func_8002A7E0, 0xFFFF8000, 1100, sy::kSetVolume, 0xFFFF8000, 0, 32},
        {func_8002A7E0, 0x00012345, 1000, sy::kSetVolume, 0x2345, 0, 32},
        {func_8002A6C0, 0x1FF, 0, sy::kSetPan, 0xFF, 0, 0},
        {func_8002A620, 0x45, 0, sy::kSetSend, 0x45, 0, 0},
        {func_8002A620, 0x80, 0, sy::kSetSend, 127, 0, 0},
        {func_8002A620, 0x1C5, 0, sy::kSetSend, 127, 0, 0},
        {func_8002A620, 0x145, 0, sy::kSetSend, 0x45, 0, 0},
    };
    int i = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(i++);
        // A fresh build for each row empties the queue, so head and tail must be the same record.
        // Its time is 0x120 + 8 = 0x128.
        build(1, 4);
        ASSERT_EQ(allocate(voice(0), 1, 1), 1u);
        const uint32_t pv = w32(voice(0) + sy::Voice::kPhysical);
        w32(kSynth + S::kParamTime, 0x120);
        w32(pv + P::kDelay, 8);
        arg(0, voice(0)), arg(1, row.a1), arg(2, row.a2);
        ASSERT_TRUE(run(row.op));
        const uint32_t r = queue_head(pv);
        ASSERT_NE(r, 0u);
        EXPECT_EQ(w32(pv + P::kQueueTail), r);
        EXPECT_EQ(w32(r + R::kNext), 0u);
        EXPECT_EQ(w32(r + R::kTime), 0x128u);
        EXPECT_EQ(int16_t(w16(r + R::kType)), row.type);
        if (row.type != sy::kStop) EXPECT_EQ(w32(r + R::kValue), row.value) << "a stop leaves the value as it was";
        if (row.type == sy::kStartWave) EXPECT_EQ(int16_t(w16(r + R::kUnity)), row.unity);
        if (row.type == sy::kSetVolume) EXPECT_EQ(w32(r + R::kRamp), row.ramp);
    }
}

TEST_F(SynthVoices, OperationsAreDroppedWithoutAPhysicalVoiceOrAFreeRecord) {
    build(1, 4);
    ASSERT_EQ(allocate(voice(0), 1), 1u);
    const uint32_t pv = w32(voice(0) + sy::Voice::kPhysical);
    // This voice has had nothing allocated; the link is cleared so that the operations see none.
    // They must return before taking a record, or the free list would lose one at each call.
    w32(voice(1) + sy::Voice::kPhysical, 0);
    const uint32_t free_head = w32(kSynth + S::kFreeParams);
    TranslatedFunc* ops[] = {func_8002A890, func_8002A920, func_8002A750, func_8002A7E0, func_8002A6C0, func_8002A620};
    for (TranslatedFunc* op : ops) {
        arg(0, voice(1)), arg(1, 64), arg(2, 1000);
        ASSERT_TRUE(run(op));
    }
    EXPECT_EQ(w32(kSynth + S::kFreeParams), free_head) << "a voice without a physical voice takes no record";

    // With the free list empty the same six operations run on a voice that does have a physical
    // voice. The queue stays empty: an operation without a record is dropped and not put off.
    w32(kSynth + S::kFreeParams, 0);
    for (TranslatedFunc* op : ops) {
        arg(0, voice(0)), arg(1, 64), arg(2, 1000);
        ASSERT_TRUE(run(op));
    }
    EXPECT_EQ(queue_head(pv), 0u);
}

TEST_F(SynthVoices, TakeOverFadesOutStopsAndDelaysTheNewOwner) {
    // The second pass empties the record list after both voices are allocated. The take-over still
    // succeeds and still sets the delay, but there is neither a fade nor a stop in the queue.
    for (const bool records : {true, false}) {
        SCOPED_TRACE(records ? "free records" : "no free record");
        build(2, 4);
        const uint32_t a = voice(0), b = voice(1), c = voice(2), d = voice(3), e = voice(4);
        ASSERT_EQ(allocate(a, 5), 1u);
        ASSERT_EQ(allocate(b, 3), 1u);
        const uint32_t pv_a = w32(a + sy::Voice::kPhysical), pv_b = w32(b + sy::Voice::kPhysical);
        w32(kSynth + S::kParamTime, 0x200);
        if (!records) w32(kSynth + S::kFreeParams, 0);

        // Both physical voices are in use, so priority 4 takes the one held at 3 and leaves the
        // one held at 5. The old owner's link is cleared, which makes its later operations fall
        // away.
        ASSERT_EQ(allocate(c, 4), 1u); // takes b's voice, the lowest priority
        EXPECT_EQ(w32(c + sy::Voice::kPhysical), pv_b);
        EXPECT_EQ(w32(b + sy::Voice::kPhysical), 0u);
        EXPECT_EQ(w32(pv_b + P::kOwner), c);
        // The delay of 552 samples, three chunks, is added to the time of what the new owner
        // queues. The old sound has 368 samples, two chunks, to fade and is stopped at 552, so the
        // new owner's records do not cut into the fade.
        EXPECT_EQ(w32(pv_b + P::kDelay), 552u);
        const uint32_t fade = queue_head(pv_b);
        if (records) {
            ASSERT_NE(fade, 0u);
            EXPECT_EQ(int16_t(w16(fade + R::kType)), sy::kSetVolume);
            EXPECT_EQ(w32(fade + R::kValue), 0u);
            EXPECT_EQ(w32(fade + R::kRamp), 368u);
            EXPECT_EQ(w32(fade + R::kTime), 0x200u);
            const uint32_t stop = w32(fade + R::kNext);
            ASSERT_NE(stop, 0u);
            EXPECT_EQ(int16_t(w16(stop + R::kType)), sy::kStop);
            EXPECT_EQ(w32(stop + R::kTime), 0x200u + 552);
            arg(0, c);
            ASSERT_TRUE(run(func_8002A920));
            // The tail is the record just queued by the new owner. With the parameter time at
            // 0x200 it is due at 512 + 552 = 1064, the same time as the stop that ends the old
            // sound.
            EXPECT_EQ(w32(w32(pv_b + P::kQueueTail) + R::kTime), 0x200u + 552) << "the new owner waits";
        } else {
            EXPECT_EQ(fade, 0u);
        }

        // The voice now held by c has priority 4, lower than a's 5, yet a's is taken because the
        // other has a take-over under way. The failed request that follows must leave the caller's
        // physical link at 0.
        ASSERT_EQ(allocate(d, 10), 1u) << "a voice being taken over is not taken again";
        EXPECT_EQ(w32(d + sy::Voice::kPhysical), pv_a);
        EXPECT_EQ(w32(a + sy::Voice::kPhysical), 0u);
        EXPECT_EQ(allocate(e, 1), 0u) << "nothing of priority 1 or below";
        EXPECT_EQ(w32(e + sy::Voice::kPhysical), 0u);
    }
}

TEST_F(SynthVoices, AmongEqualPrioritiesTheLastInListOrderIsTaken) {
    build(2, 4);
    ASSERT_EQ(allocate(voice(0), 3), 1u);
    ASSERT_EQ(allocate(voice(1), 3), 1u);
    const uint32_t first = w32(voice(0) + sy::Voice::kPhysical);
    // An equal priority is enough to take a voice. New allocations go to the head of the list, so
    // the last one found is the oldest, held by voice(0).
    ASSERT_EQ(allocate(voice(2), 3), 1u);
    EXPECT_EQ(w32(voice(2) + sy::Voice::kPhysical), first) << "the newest allocation heads the list";
}

TEST_F(SynthVoices, ReleasedVoicesAreTakenFirstAndReturnToTheFreeListAtTheFrameEnd) {
    build(2, 4);
    ASSERT_EQ(allocate(voice(0), 1), 1u);
    const uint32_t pv = w32(voice(0) + sy::Voice::kPhysical);
    // One of the two physical voices is allocated, so this is the one left on the free list. It
    // must stay there when the next allocation finds a released voice.
    const uint32_t other = w32(kSynth + S::kFree);
    ASSERT_NE(other, 0u);
    arg(0, pv);
    ASSERT_TRUE(run(func_8002AE1C));
    EXPECT_EQ(w32(kSynth + S::kReleased), pv);
    ASSERT_EQ(allocate(voice(1), 1), 1u);
    EXPECT_EQ(w32(voice(1) + sy::Voice::kPhysical), pv) << "released before free";
    EXPECT_EQ(w32(kSynth + S::kFree), other);

    // A release record in a frame: delay cleared, released, free after the frame.
    w32(pv + P::kDelay, 552);
    append(pv, record(sy::kRelease, 0, pv));
    w32(kNode + sy::Node::kHandler, kHandler);
    fake(kHandler, [](uint8_t*, zarnet_context* c) { c->r2 = 1000000; });
    // A node has to be registered, since a frame without one builds no commands. Its period of a
    // million microseconds keeps the handler to a single call in this one-chunk frame.
    arg(0, kNode);
    ASSERT_TRUE(run(func_8002A3E0));
    arg(0, kList), arg(1, kCount), arg(2, phys(kOut)), arg(3, 184);
    ASSERT_TRUE(run(func_8002AC10));
    EXPECT_EQ(w32(pv + P::kDelay), 0u);
    EXPECT_EQ(w32(kSynth + S::kReleased), 0u);
    // The voice goes back to the head of the free list. Its first word is the next link, here the
    // voice that was free all along, and the word at +4 is the back link, which points at the list
    // head inside the synthesizer.
    EXPECT_EQ(w32(kSynth + S::kFree), pv);
    EXPECT_EQ(w32(pv + 4), kSynth + S::kFree);
    EXPECT_EQ(w32(pv), other);
}

TEST_F(SynthVoices, TheHeapRefusesOnlyWhatEndsBeyondItsLimit) {
    const struct {
        std::vector<std::pair<uint32_t, uint32_t>> requests; // count, size
        std::vector<uint32_t> offsets;                        // of each result; ~0 for a refusal
    } rows[] = {
        {{{1, 0x100}, {1, 1}}, {0, ~0u}},
        {{{1, 0xF1}}, {0}},
        {{{1, 0x101}}, {~0u}},
        {{{3, 5}, {1, 0xF0}}, {0, 0x10}},
        {{{1, 0xF0}, {1, 0x11}, {1, 0x10}}, {0, ~0u, 0xF0}},
    };
    for (const auto& row : rows) {
        // The base is deliberately off by one. The 0x100 bytes count from the rounded base, as a
        // request for all of them succeeds.
        arg(0, kHeap), arg(1, kHeapBase + 1), arg(2, 0x100);
        ASSERT_TRUE(run(func_8002FA90));
        ASSERT_EQ(v0(), kHeapBase + 0x10) << "the base is rounded up to 16";
        for (size_t i = 0; i < row.requests.size(); ++i) {
            // The heap and the count go in the third and fourth argument registers. The size is
            // the fifth argument, which the calling convention places on the stack at offset 16.
            arg(2, kHeap), arg(3, row.requests[i].first);
            stack_word(16, row.requests[i].second);
            ASSERT_TRUE(run(func_8002FAD0));
            EXPECT_EQ(v0(), row.offsets[i] == ~0u ? 0u : kHeapBase + 0x10 + row.offsets[i]) << i;
        }
    }
}

// ---- construction ------------------------------------------------------------------

class SynthConstruction : public SynthTest {};

TEST_F(SynthConstruction, WithoutAnEffectTheMainBusRunsThePlainHandler) {
    // Filling the heap with a pattern beforehand tells fields that construction writes from those
    // it leaves alone, which the checks for 0xEEEE below depend on.
    for (uint32_t a = kHeapBase; a < kHeapBase + 0x1000; a += 4) w32(a, 0xEEEEEEEE);
    build(2, 3);
    EXPECT_EQ(w32(kSynth + S::kNodes), 0u);
    EXPECT_EQ(w32(kSynth + S::kVoiceCount), 2u);
    EXPECT_EQ(w32(kSynth + S::kRate), 32000u);
    EXPECT_EQ(w32(kSynth + S::kChunkSamples), 184u);
    EXPECT_EQ(w32(kSynth + S::kBuilt), 1u);
    EXPECT_EQ(w32(kSynth + S::kDmaMaker), kMaker);
    EXPECT_EQ(w32(kSynth + S::kHeap), kHeap);
    EXPECT_EQ(w32(kSynth + S::kReleased), 0u);
    EXPECT_EQ(w32(kSynth + S::kAllocated), 0u);

    const uint32_t bus = w32(kSynth + S::kEffectBus);
    EXPECT_EQ(bus, kHeapBase);
    EXPECT_EQ(w32(bus + sy::EffectBus::kSourceCount), 2u);
    EXPECT_EQ(w32(bus + sy::EffectBus::kCapacity), 2u);
    // Blocks follow each other in the heap, rounded to 16. The bus takes 80 bytes; its two source
    // pointers need 8 and use 16, so the main bus starts at 96.
    EXPECT_EQ(w32(bus + sy::EffectBus::kSources), kHeapBase + 80);
    EXPECT_EQ(w32(bus + sy::EffectBus::kEffect), 0xEEEEEEEEu) << "no effect: left as the heap held it";
    const uint32_t main_bus = w32(kSynth + S::kMainBus);
    EXPECT_EQ(main_bus, kHeapBase + 96);
    EXPECT_EQ(w32(main_bus + sy::MainBus::kHandler), sy::kPlainBusHandler);

    const uint32_t pv0 = physical_voice(0), pv1 = physical_voice(1);
    EXPECT_EQ(pv0, kHeapBase + 128);
    // 140 is not a multiple of 16, so the physical voices form one array and are not separate heap
    // blocks. The state buffers checked further down lie beyond its end.
    EXPECT_EQ(pv1, pv0 + 140);
    EXPECT_EQ(w32(kSynth + S::kFree), pv1) << "each voice is linked after the head";
    EXPECT_EQ(w32(pv1), pv0);
    EXPECT_EQ(w32(pv1 + 4), kSynth + S::kFree);
    EXPECT_EQ(w32(pv0), 0u);
    EXPECT_EQ(w32(pv0 + 4), pv1);
    const auto makers = calls_to(kMaker);
    // The DMA maker runs once for each physical voice, in index order, and is given the address of
    // that voice's own state word. What it returns is kept as the voice's DMA routine.
    ASSERT_EQ(makers.size(), 2u);
    EXPECT_EQ(makers[0].a0, pv0 + P::kDmaState);
    EXPECT_EQ(makers[1].a0, pv1 + P::kDmaState);
    for (const uint32_t pv : {pv0, pv1}) {
        EXPECT_EQ(w32(pv + P::kOwner), 0u);
        EXPECT_EQ(w32(pv + P::kDma), kDma);
        EXPECT_EQ(f32(pv + P::kPitch), 1.0f);
        EXPECT_EQ(w32(pv + P::kFirstDecode), 1u);
        EXPECT_EQ(w32(pv + P::kResamplerFirst), 1u);
        EXPECT_EQ(w32(pv + P::kEnvFirst), 1u);
        EXPECT_EQ(w16(pv + P::kVolume), 1u);
        EXPECT_EQ(w16(pv + P::kLeftStep), 1u);
        EXPECT_EQ(w16(pv + P::kRightStep), 0xEEEEu) << "not written";
        EXPECT_EQ(w16(pv + P::kRightStepFraction), 0xEEEEu) << "not written";
        for (uint32_t o : {P::kDecoderState, P::kLoopState, P::kResamplerState, P::kEnvState}) {
            EXPECT_GT(w32(pv + o), pv1 + 140) << o;
        }
    }
    // The parameter records: the last one heads the free list.
    uint32_t r = w32(kSynth + S::kFreeParams);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(r, 0u);
        const uint32_t next = w32(r + R::kNext);
        // The records are 28 bytes each and were pushed in address order, so each link leads 28
        // bytes down. The third ends the list with 0.
        if (i < 2) EXPECT_EQ(next, r - 28);
        r = next;
    }
    EXPECT_EQ(r, 0u);
}

TEST_F(SynthConstruction, TheEffectUnitIsSizedForTheLargestPresetAndAppliesTheConfigured) {
    const uint32_t p1 = kPresets, p2 = kPresets + 0x100;
    // The two maxima come from different presets: two sections from this one and 4000 samples from
    // the next. The unit must fit both, so that any preset of the table can be applied later
    // without new memory.
    preset(p1, 1000, {{1, 2, 3, 4, 5, 0, 0, 0}, {1, 2, 3, 4, 5, 0, 0, 0}});
    preset(p2, 4000, {{1, 2, 3, 4, 5, 0, 0, 0}});
    preset_table({p1, p2}, 2);
    // The gains are wider than 16 bits on purpose: 0x11111 must be stored as 0x1111 and 0xFFFF3333
    // as 0x3333. The last three words are zero, so the section gets neither a modulation nor a
    // low-pass record.
    preset(sy::kDefaultPreset, 500, {{100, 300, 0x11111, 0x22222, 0xFFFF3333, 0, 0, 0}});
    arg(0, kConfig);
    ASSERT_TRUE(run(func_800274A0));
    EXPECT_EQ(v0(), sy::kDefaultPreset);
    build(1, 2, 6, sy::kDefaultPreset);
    EXPECT_EQ(w8(kConfig + sy::Config::kEffectType), 6u);

    const uint32_t bus = w32(kSynth + S::kEffectBus);
    const uint32_t fx = w32(bus + sy::EffectBus::kSlots);
    EXPECT_EQ(w32(bus + sy::EffectBus::kEffect), fx);
    EXPECT_EQ(w32(w32(kSynth + S::kMainBus) + sy::MainBus::kHandler), sy::kEffectBusHandler);
    EXPECT_EQ(w32(fx + sy::Effect::kSetter), sy::kAltEffectSetter);
    // The effect's blocks lie one after another, so each size is the distance to the next pointer:
    // two sections of 40 bytes, then 4000 samples of 2 bytes.
    EXPECT_EQ(w32(sy::kEffectLine) - w32(sy::kEffectSections), 80u) << "two sections";
    EXPECT_EQ(w32(sy::kModResampler) - w32(sy::kEffectLine), 8000u) << "4000 samples";
    EXPECT_EQ(w32(sy::kModState) - w32(sy::kModResampler), 64u);
    EXPECT_EQ(w32(sy::kLowPass) - w32(sy::kModState), 32u);
    EXPECT_EQ(w32(sy::kLowPassState) - w32(sy::kLowPass), 48u);

    EXPECT_EQ(w8(fx + sy::Effect::kSectionCount), 1u);
    // The length in use is the 500 of the applied preset, not the 4000 the line was sized for. The
    // write position starts at the base of the line.
    EXPECT_EQ(w32(fx + sy::Effect::kLineLength), 500u);
    EXPECT_EQ(w32(fx + sy::Effect::kSections), w32(sy::kEffectSections));
    EXPECT_EQ(w32(fx + sy::Effect::kLineBase), w32(sy::kEffectLine));
    EXPECT_EQ(w32(fx + sy::Effect::kWritePos), w32(sy::kEffectLine));
    const uint32_t d = w32(sy::kEffectSections);
    EXPECT_EQ(w32(d + sy::Section::kInTap), 100u);
    EXPECT_EQ(w32(d + sy::Section::kOutTap), 300u);
    EXPECT_EQ(w16(d + sy::Section::kFeedback), 0x1111u);
    EXPECT_EQ(w16(d + sy::Section::kFeedForward), 0x2222u);
    EXPECT_EQ(w16(d + sy::Section::kGain), 0x3333u);
    EXPECT_EQ(w32(d + sy::Section::kResampler), 0u);
    EXPECT_EQ(w32(d + sy::Section::kLowPass), 0u);
}

TEST_F(SynthConstruction, AnEmptyPresetTableGivesEmptyArrays) {
    preset_table({}, 0);
    preset(sy::kDefaultPreset, 0, {});
    // The first function gives the largest section count in the preset table, the second the
    // largest line length. For an empty table both are 0, and a block of no bytes does not move
    // the heap, so sections and line share an address.
    ASSERT_TRUE(run(func_800274B8));
    EXPECT_EQ(v0(), 0u);
    ASSERT_TRUE(run(func_800274FC));
    EXPECT_EQ(v0(), 0u);
    build(1, 2, 6, sy::kDefaultPreset);
    EXPECT_EQ(w32(sy::kEffectSections), w32(sy::kEffectLine));
    EXPECT_EQ(w8(effect() + sy::Effect::kSectionCount), 0u);
}

TEST_F(SynthConstruction, TheLargestPresetWordsAreComparedSigned) {
    preset(kPresets, 100, {{}, {}, {}});
    preset(kPresets + 0x100, 900, {{}});
    preset(kPresets + 0x200, 0xFFFFFFFF, {});
    // The first word of a preset is its section count, overwritten here with -16; the length is
    // -1. Compared as unsigned either would win over 3 and 900, and the blocks sized from them
    // would be enormous.
    w32(kPresets + 0x200, 0xFFFFFFF0);
    preset_table({kPresets, kPresets + 0x100, kPresets + 0x200}, 3);
    ASSERT_TRUE(run(func_800274B8));
    EXPECT_EQ(v0(), 3u);
    ASSERT_TRUE(run(func_800274FC));
    EXPECT_EQ(v0(), 900u);
}

TEST_F(SynthConstruction, PresetSectionsShareOneModulationAndOneLowPassRecord) {
    const std::vector<std::array<uint32_t, 8>> sections = {
        {100, 468, 0, 0, 0, 1000, 50, 0},      // modulated
        {400, 100, 0, 0, 0, 1000, 50, 0x1000}, // modulated, filtered, taps reversed
        {0, 8, 0, 0, 0, 0, 0, 0},              // neither
        {0, 8, 0, 0, 0, 0, 0, 0x4000},         // filtered: its cut-off is the one in force
    };
    // The same sections are applied twice: by build(), with a line of 3000 samples that fixes the
    // memory, and then directly with a line of 10, which reuses it.
    preset(kPresets, 3000, sections);
    preset_table({kPresets}, 1);
    build(1, 2, 6, kPresets);
    const uint32_t line = w32(sy::kEffectLine);
    // Twenty halfwords are marked and the new preset is ten long. Clearing must follow the applied
    // length, so halfword 9 is zero and halfword 10 keeps its mark.
    for (uint32_t i = 0; i < 20; ++i) w16(line + 2 * i, 0xBEEF);
    preset(kPresets + 0x200, 10, sections);
    arg(0, kPresets + 0x200);
    ASSERT_TRUE(run(func_800271C0));
    EXPECT_EQ(w16(line + 18), 0u) << "ten halfwords cleared";
    EXPECT_EQ(w16(line + 20), 0xBEEFu);

    const uint32_t d = w32(sy::kEffectSections);
    const uint32_t mod = w32(sy::kModResampler), low = w32(sy::kLowPass);
    const uint32_t s1 = d, s2 = d + 40, s3 = d + 80, s4 = d + 120;
    EXPECT_EQ(w32(s1 + sy::Section::kResampler), mod);
    EXPECT_EQ(w32(s2 + sy::Section::kResampler), mod);
    EXPECT_EQ(w32(s3 + sy::Section::kResampler), 0u);
    EXPECT_EQ(w32(s3 + sy::Section::kLowPass), 0u);
    EXPECT_EQ(w32(s2 + sy::Section::kLowPass), low);
    EXPECT_EQ(w32(s4 + sy::Section::kLowPass), low);
    // Sections 2 and 4 share the one low-pass record, and sections are applied in order. The
    // 0x4000 of the last therefore replaces the 0x1000 of the second for both.
    EXPECT_EQ(w16(low + sy::LowPass::kCutOff), 0x4000u);
    EXPECT_EQ(w32(low + sy::LowPass::kState), w32(sy::kLowPassState));
    EXPECT_EQ(w32(mod + sy::ModResampler::kState), w32(sy::kModState));
    EXPECT_EQ(w32(mod + sy::ModResampler::kFirst), 1u);

    EXPECT_FLOAT_EQ(f32(s1 + sy::Section::kStep), 2.0f / 32000.0f);
    EXPECT_FLOAT_EQ(f32(s1 + sy::Section::kPhase), 1.0f);
    EXPECT_EQ(w32(s1 + sy::Section::kModOffset), 0u);
    // The depth is 50 thousandths of the distance between the taps: 0.05 * (468 - 100) = 18.4
    // samples.
    EXPECT_FLOAT_EQ(f32(s1 + sy::Section::kDepth), 50.0f / 1000.0f * 368.0f);
    // Output before input: the span is read as unsigned.
    EXPECT_FLOAT_EQ(f32(s2 + sy::Section::kDepth), float(50.0 / 1000.0 * (4294967296.0 - 300.0)));
}

TEST_F(SynthConstruction, ALineOf65536SamplesOrMoreIsClearedWhole) {
    preset(kPresets, 70000, {});
    preset_table({kPresets}, 1);
    build(1, 2, 6, kPresets);
    const uint32_t line = w32(sy::kEffectLine);
    // The marks sit on both sides of the 16-bit boundary and at the two ends. A length cut to 16
    // bits would be 70000 - 65536 = 4464 and leave all but the first in place.
    for (const uint32_t i : {0u, 65535u, 65536u, 69999u}) w16(line + 2 * i, 0xBEEF);
    arg(0, kPresets);
    ASSERT_TRUE(run(func_800271C0));
    for (const uint32_t i : {0u, 65535u, 65536u, 69999u}) EXPECT_EQ(w16(line + 2 * i), 0u) << i;
}

TEST_F(SynthConstruction, LowPassCoefficients) {
    const struct {
        uint16_t cut_off;
        uint16_t gain;
        std::array<int16_t, 8> tail; // coefficients 8 ... 15
    } rows[] = {
        {0x4000, 0x2000, {0x2000, 4096, 2048, 1024, 512, 256, 128, 64}},
        {0xFFFE, 0x4001, {-1, 0, 0, 0, 0, 0, 0, 0}},
        {0x0000, 0x4000, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x7FFF, 0x0001, {16383, 16382, 16381, 16380, 16379, 16378, 16377, 16376}},
    };
    const uint32_t l = kPresets;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cut_off);
        // The whole 48-byte record is filled, so the zeros expected in coefficients 0 to 7 must
        // have been written. The coefficients start at +8, which puts number 8 at +24.
        for (uint32_t i = 0; i < 48; i += 4) w32(l + i, 0x77777777);
        w16(l + sy::LowPass::kCutOff, row.cut_off);
        arg(0, l);
        ASSERT_TRUE(run(func_8002C830));
        EXPECT_EQ(w16(l + sy::LowPass::kGain), row.gain);
        EXPECT_EQ(w32(l + sy::LowPass::kFirst), 1u);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w16(l + 8 + 2 * i), 0u) << i;
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(int16_t(w16(l + 24 + 2 * i)), row.tail[i]) << 8 + i;
    }
}

TEST_F(SynthConstruction, PresetSelectionRejectsIndexesFromTheCountOn) {
    const uint32_t p1 = kPresets, p2 = kPresets + 0x100;
    preset(p1, 100, {});
    preset(p2, 700, {});
    preset_table({p1, p2}, 2);
    build(1, 2, 6, p1);
    fake(0x8002F0E4);
    const uint32_t fx = effect();
    // The table holds two presets, so 2 is the first index out of range. It returns 1, and the
    // current length and the library call both stay untouched.
    arg(0, 2);
    ASSERT_TRUE(run(func_80027540));
    EXPECT_EQ(v0(), 1u);
    EXPECT_EQ(w32(fx + sy::Effect::kLineLength), 100u);
    EXPECT_TRUE(calls_to(0x8002F0E4).empty());

    arg(0, 1);
    ASSERT_TRUE(run(func_80027540));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(w32(fx + sy::Effect::kLineLength), 700u);
    // A valid index applies the preset and then makes one call with the effect, the index 1 and
    // the effect bus. That call is faked so that its arguments can be checked.
    const auto sets = calls_to(0x8002F0E4);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].a0, fx);
    EXPECT_EQ(sets[0].a1, 1u);
    EXPECT_EQ(sets[0].a2, w32(kSynth + S::kEffectBus));
}

TEST_F(SynthConstruction, TheParameterSetterNamesSectionAndFieldByNumber) {
    // Section 0 starts with a cut-off so that it owns a low-pass record for parameter 9 to change.
    // Section 1 has none and serves to check the numbering.
    preset(kPresets, 3000, {{0, 0, 0, 0, 0, 0, 0, 0x1000}, {0, 0, 0, 0, 0, 0, 0, 0}});
    preset_table({kPresets}, 1);
    build(1, 2, 6, kPresets);
    const uint32_t fx = effect(), d = w32(sy::kEffectSections), value_at = kSetup;
    // The value is passed by address, so it is stored first and the setter gets a pointer to it.
    // The setter returns 0 for each number, including the one it ignores.
    auto set = [&](uint32_t number, uint32_t value) {
        w32(value_at, value);
        arg(0, fx), arg(1, number), arg(2, value_at);
        ASSERT_TRUE(run(func_80029C80));
        EXPECT_EQ(v0(), 0u);
    };
    set(2, 205);
    set(3, 613);
    set(4, 0x1111);
    set(5, 0x2222);
    set(6, 0x3333);
    set(7, 1000);
    set(8, 50);
    set(9, 0x4000);
    set(10, 77); // section 1's input tap
    set(1, 0x55); // below 2: nothing
    // Numbers start at 2 and each section has eight, so 10 is (10 - 2) / 8 = section 1, field 0.
    // Taps are cut to a multiple of 8: 205 to 200, 613 to 608 and 77 to 72.
    EXPECT_EQ(w32(d + sy::Section::kInTap), 200u);
    EXPECT_EQ(w32(d + sy::Section::kOutTap), 608u);
    EXPECT_EQ(w16(d + sy::Section::kFeedback), 0x1111u);
    EXPECT_EQ(w16(d + sy::Section::kFeedForward), 0x2222u);
    EXPECT_EQ(w16(d + sy::Section::kGain), 0x3333u);
    EXPECT_FLOAT_EQ(f32(d + sy::Section::kStep), 2.0f / 32000.0f);
    // The span is taken from the taps as stored, 608 - 200 = 408, and not from the values passed.
    // Setting the cut-off also recomputes the filter, which is why the gain is 0x2000.
    EXPECT_FLOAT_EQ(f32(d + sy::Section::kDepth), float(50.0 / 1000.0 * 408.0));
    const uint32_t low = w32(d + sy::Section::kLowPass);
    EXPECT_EQ(w16(low + sy::LowPass::kCutOff), 0x4000u);
    EXPECT_EQ(w16(low + sy::LowPass::kGain), 0x2000u);
    EXPECT_EQ(w32(d + 40 + sy::Section::kInTap), 72u);
    EXPECT_EQ(w32(fx + sy::Effect::kSections), d);
}

TEST_F(SynthConstruction, TheLibrarysOwnBuildGivesEachSectionItsOwnRecords) {
    preset(kPresets, 500, {{100, 468, 0, 0, 0, 1000, 50, 0x4000}, {0, 8, 0, 0, 0, 1000, 50, 0x4000}});
    // The configuration is filled by hand and the library's constructor is called directly,
    // without build(). The heap has to be ready first, because the configuration points at it and
    // the constructor allocates from it.
    arg(0, kHeap), arg(1, kHeapBase), arg(2, kHeapBytes);
    ASSERT_TRUE(run(func_8002FA90));
    w32(kConfig + sy::Config::kVoices, 1);
    w32(kConfig + sy::Config::kParams, 2);
    w32(kConfig + sy::Config::kDmaMaker, kMaker);
    w32(kConfig + sy::Config::kHeap, kHeap);
    w32(kConfig + sy::Config::kRate, 32000);
    w8(kConfig + sy::Config::kEffectType, 6);
    w32(kConfig + sy::Config::kPreset, kPresets);
    // Both global pointers are cleared so that the constructor is seen to set them.
    w32(sy::kSynthOwner, 0), w32(sy::kSynthPtr, 0);
    arg(0, kSynth), arg(1, kConfig);
    ASSERT_TRUE(run(func_8002A360));
    EXPECT_EQ(w32(sy::kSynthOwner), kSynth);
    EXPECT_EQ(w32(sy::kSynthPtr), kSynth);
    const uint32_t fx = effect();
    EXPECT_EQ(w32(w32(kSynth + S::kEffectBus) + sy::EffectBus::kSlots), fx);
    EXPECT_EQ(w32(fx + sy::Effect::kSetter), sy::kEffectSetter);
    EXPECT_EQ(w32(fx + sy::Effect::kLineLength), 500u);
    const uint32_t d = w32(fx + sy::Effect::kSections);
    // Both sections ask for modulation and a filter, and each gets its own records here. The
    // alternate construction tested above shares one of each between all sections, so there a
    // later cut-off replaces an earlier one.
    EXPECT_NE(w32(d + sy::Section::kResampler), w32(d + 40 + sy::Section::kResampler));
    EXPECT_NE(w32(d + sy::Section::kLowPass), w32(d + 40 + sy::Section::kLowPass));
    EXPECT_FLOAT_EQ(f32(d + sy::Section::kDepth), 50.0f / 1000.0f * 368.0f);
    EXPECT_EQ(w16(w32(d + sy::Section::kLowPass) + sy::LowPass::kGain), 0x2000u);

    // Tearing down clears both global pointers again, even though the argument is 0 and not the
    // synthesizer.
    arg(0, 0);
    ASSERT_TRUE(run(func_8002A3A4));
    EXPECT_EQ(w32(sy::kSynthOwner), 0u);
    EXPECT_EQ(w32(sy::kSynthPtr), 0u);
}

} // namespace
