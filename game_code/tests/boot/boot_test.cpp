// The game's start on a logging fake of the console OS: the entry point's
// clear, game_main, the boot thread, the threads of the start-up, and the
// boot routine with the fan edition's far code (a double, and once the real
// far chain) returning into its continuation.
#include <functional>
#include <string>

#include "game_code/boot_layout.hpp"
#include "game_code/fan_edition.hpp"
#include "rom_files.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"

// Runs the boot code on emulated memory, with OS entry points replaced by fakes that append their
// name and arguments to os_calls. A test seeds memory and registers, runs a routine, then compares
// the log, the recorded game calls and the memory left behind. The boot routine func_800014D0
// hands over to the far code at 0x80364B30 halfway, so a first boot needs something there that
// goes on to func_8000172C, which finishes the work and returns to the caller. A one-time flag
// chooses between this full set-up and a mere reset of counts, so fresh_boot has to come before a
// first boot.
extern "C" void zarnet_entrypoint(uint8_t* rdram, zarnet_context* ctx);
extern "C" void game_main(uint8_t* rdram, zarnet_context* ctx);
extern "C" void osDriveRomInit(uint8_t* rdram, zarnet_context* ctx);
GAME_DECL(800004D0);
GAME_DECL(800014D0);
GAME_DECL(8000172C);

namespace {

using namespace game_test;
using namespace game_code::boot;

// Differs from both 0 and 0xFFFFFFFF, the values used for cleared and dirtied memory, so a word
// that still holds it was not written.
constexpr uint32_t kSentinel = 0x5EA5EA5E;
constexpr uint32_t kHeapRover = 0x8003C890;
constexpr uint32_t kHeapInUse = 0x800A404C;

// One logged call: register arguments first, then stack arguments, each cut to 32 bits. The
// defaulted equality lets a test compare a whole sequence of calls, order included, with one
// EXPECT_EQ.
struct OsCall {
    std::string name;
    std::vector<uint32_t> args;
    bool operator==(const OsCall&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when a comparison fails;
// without it the message would show raw bytes instead of names and hex arguments.
void PrintTo(const OsCall& c, std::ostream* os) {
    *os << c.name << std::hex;
    for (uint32_t a : c.args) *os << " " << a;
}

class Boot : public CartridgeTest {
protected:
    std::vector<OsCall> os_calls;

    void SetUp() override {
        CartridgeTest::SetUp();
        serve_cartridge();
        // Logged only: nothing here starts host threads or touches the video.
        log_os(&osInitialize_zarnet, "osInitialize", 0);
        // Returns the requested rate in r2, as if the hardware could meet it exactly.
        log_os(&osAiSetFrequency_zarnet, "osAiSetFrequency", 1, [](uint8_t*, zarnet_context* c) { c->r2 = c->r4; });
        // Thread creation takes six arguments: four in registers and two on the stack, the stack
        // top and the priority, hence the final 2.
        log_os(&osCreateThread_zarnet, "osCreateThread", 4, nullptr, 2);
        log_os(&osStartThread_zarnet, "osStartThread", 1);
        log_os(&osSetThreadPri_zarnet, "osSetThreadPri", 2);
        log_os(&osCreatePiManager_zarnet, "osCreatePiManager", 4);
        log_os(&osCartRomInit_zarnet, "osCartRomInit", 0,
               [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(zarnet::cart_handle_addr); });
        log_os(&osDriveRomInit, "osDriveRomInit", 0);
        log_os(&osSetIntMask_zarnet, "osSetIntMask", 1);
        log_os(&osCreateViManager_zarnet, "osCreateViManager", 1);
        log_os(&osViSetMode_zarnet, "osViSetMode", 1);
        log_os(&osViSetSpecialFeatures_zarnet, "osViSetSpecialFeatures", 1);
        log_os(&osViBlack_zarnet, "osViBlack", 1);
        log_os(&osViSetEvent_zarnet, "osViSetEvent", 3);
        // Logged and then done by the runtime (the reads wait on real queues).
        log_os(&osCreateMesgQueue_zarnet, "osCreateMesgQueue", 3, osCreateMesgQueue_zarnet);
        // The runtime's own function is passed as the body, so the queue is really registered for
        // the event after the call is logged.
        log_os(&osSetEventMesg_zarnet, "osSetEventMesg", 3, osSetEventMesg_zarnet);
    }

    // Installs a fake that logs first and then runs the optional body, so anything the body itself
    // logs comes after its caller. The name is captured as a pointer and must outlive the fake;
    // the string literals used here do.
    void log_os(TranslatedFunc* entry, const char* name, int nargs, FakeBody then = nullptr, int stack_words = 0) {
        fake_entry(entry, [this, name, nargs, then, stack_words](uint8_t* r, zarnet_context* c) {
            OsCall call{name, {}};
            // Arguments 1 to 4 travel in r4 to r7, which are read as an array starting at r4, so
            // nargs must not exceed 4.
            for (int i = 0; i < nargs; ++i) call.args.push_back(U32((&c->r4)[i]));
            for (int i = 0; i < stack_words; ++i) {
                // The MIPS calling convention keeps the first 16 stack bytes as home space for the
                // register arguments, so the fifth argument lies at sp+16 and the sixth at sp+20.
                call.args.push_back(zarnet_mem::read_u32(r, c->r29 + 16 + 4 * i));
            }
            os_calls.push_back(std::move(call));
            if (then) then(r, c);
        });
    }

    // Filters by name and keeps the call order, for checks that should not depend on the other OS
    // calls in between.
    std::vector<OsCall> named(const std::string& name) const {
        std::vector<OsCall> out;
        for (const auto& c : os_calls) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }
    // Index of the first call with this name and first argument. A call that was never made gives
    // os_calls.size(), which is above any real index, so an "earlier than" check fails when its
    // left side is missing. Calls logged without arguments never match.
    size_t position(const std::string& name, uint32_t a0) const {
        for (size_t i = 0; i < os_calls.size(); ++i) {
            if (os_calls[i].name == name && !os_calls[i].args.empty() && os_calls[i].args[0] == a0) return i;
        }
        return os_calls.size();
    }

    // The state the runtime leaves before the first boot: the boot segment's
    // one-time flag, the immediates that name the ROM file table, an empty
    // game heap.
    void fresh_boot(uint32_t tv) {
        w32(kTvType, tv);
        // The boot routine clears this flag at the end of a first boot, so a loop over several
        // first boots has to set it again each time.
        w8(kBootRoutineFlag, 1);
        w16(kTableAddressHigh, 0x0134);
        w16(kTableAddressLow, 0xB914);
        w32(kHeapRover, 0);
    }
};

TEST_F(Boot, EntryClearsExactlyTheBootBssThenEntersGameMainOnItsStack) {
    // One sentinel lies just below the range and one exactly at kBssEnd: the clear covers
    // kBssStart up to but not including kBssEnd.
    w32(kBssStart - 4, kSentinel);
    w32(kBssEnd, kSentinel);
    // Fresh memory might be zero already, so one word per 0x1000 bytes and the very last word are
    // dirtied to make the clear visible.
    for (uint32_t a = kBssStart; a < kBssEnd; a += 0x1000) w32(a, 0xFFFFFFFF);
    w32(kBssEnd - 4, 0xFFFFFFFF);
    uint32_t sp_seen = 0;
    Registers seen;
    // Stack pointer and registers are taken at the moment game_main is entered. r8 to r10 then
    // show how the clearing loop ended: address at kBssEnd, remaining count 0, and the jump
    // target.
    fake(kGameMain, [&](uint8_t*, zarnet_context* c) {
        sp_seen = U32(c->r29);
        seen = Registers::of(*c);
    });
    ASSERT_TRUE(run(zarnet_entrypoint));
    ASSERT_EQ(calls_to(kGameMain).size(), 1u);
    EXPECT_EQ(sp_seen, kGameMainStack);
    EXPECT_EQ(U32(seen.r[8]), kBssEnd);
    EXPECT_EQ(U32(seen.r[9]), 0u);
    EXPECT_EQ(U32(seen.r[10]), kGameMain);
    // ASSERT ends the test at the first word that is not zero, so an incomplete clear gives one
    // message and not thousands.
    for (uint32_t a = kBssStart; a < kBssEnd; a += 4) ASSERT_EQ(w32(a), 0u) << std::hex << a;
    EXPECT_EQ(w32(kBssStart - 4), kSentinel);
    EXPECT_EQ(w32(kBssEnd), kSentinel);
}

TEST_F(Boot, GameMainSetsTheAudioRateAndStartsTheBootThread) {
    const uint32_t sp_before = U32(ctx.r29);
    call(game_main, {0x1234});
    // The 0x1234 given to game_main comes back as the new thread's argument. The thread's list
    // reads: record, id 1, entry, argument, stack top, priority 8.
    const std::vector<OsCall> expected = {
        {"osInitialize", {}},
        {"osAiSetFrequency", {28800}},
        {"osCreateThread", {kBootThread, 1, 0x800004D0, 0x1234, kBootStack, 8}},
        {"osStartThread", {kBootThread}},
    };
    EXPECT_EQ(os_calls, expected);
    EXPECT_EQ(U32(ctx.r29), sp_before);
}

TEST_F(Boot, BootThreadPicksTheViModeByTvTypeAndIdles) {
    // The boot thread ends in an idle loop and does not return by itself; trapping the pause gives
    // control back to the test.
    trap_pause_self();
    count_draws();
    const struct {
        // Type 3 is not one of the three TV types and gets the same mode as type 0, 44, so an
        // unknown value falls back and does not index past a table.
        uint32_t tv, mode;
    } cases[] = {{0, 44}, {1, 2}, {2, 30}, {3, 44}};
    uint32_t field_count = 0;
    // The scheduler's fifth argument is on the caller's stack and has to be read while the call is
    // running, since that frame is reused afterwards.
    fake(0x80000BF0, [&](uint8_t* r, zarnet_context* c) { field_count = zarnet_mem::read_u32(r, c->r29 + 16); });
    fake(0x80023050);
    for (const auto& c : cases) {
        os_calls.clear();
        calls.clear();
        w32(kTvType, c.tv);
        w32(kSramHandle + 0xC, kSentinel);
        // The draw and pause counters run on across the cases, so each case checks the difference,
        // one draw and one pause.
        const int draws_before = draws();
        const int pauses_before = pauses();
        call(func_800004D0, {0xA0});
        const std::vector<OsCall> expected = {
            {"osCreatePiManager", {150, kPiQueue, kPiMessages, 64}},
            {"osCartRomInit", {}},
            {"osDriveRomInit", {}},
            {"osSetThreadPri", {0, 0}},
        };
        EXPECT_EQ(os_calls, expected);
        EXPECT_EQ(w32(kCartHandle), zarnet::cart_handle_addr);
        EXPECT_EQ(w32(kSramHandle + 0xC), 0u) << "the SRAM handle is built on first use";
        ASSERT_EQ(calls_to(0x80000BF0).size(), 1u);
        const RecordedCall scheduler = calls_to(0x80000BF0)[0];
        EXPECT_EQ(std::vector<uint32_t>({scheduler.a0, scheduler.a1, scheduler.a2, scheduler.a3, field_count}),
                  std::vector<uint32_t>({kScheduler, kSchedulerStack, 120, c.mode, 1}))
            << "TV type " << c.tv;
        ASSERT_EQ(calls_to(0x80023050).size(), 1u);
        EXPECT_EQ(calls_to(0x80023050)[0].a0, 0xA0u);
        EXPECT_EQ(draws() - draws_before, 1);
        EXPECT_EQ(pauses() - pauses_before, 1);
    }
}

// Every thread of the start-up, as created by game_main, the boot thread
// (with the real scheduler creation) and the boot routine.
TEST_F(Boot, TheStartUpsThreadsHaveTheirIdsEntriesStacksAndPriorities) {
    trap_pause_self();
    fresh_boot(1);
    fake(0x80023050);
    fake(0x80001B0C);
    // Stands in for the far code by going straight on to the continuation; without it the boot
    // routine's second half would not run.
    fake(0x80364B30, [](uint8_t* r, zarnet_context* c) { func_8000172C(r, c); });
    call(game_main, {0xA0});
    call(func_800004D0, {0xA0});
    // This must follow the boot thread, which stores the console's handle in the same word, and
    // precede the boot routine, which reads the cartridge.
    w32(kCartHandle, kHandle); // the console's handle lies above the test's RDRAM
    call(func_800014D0, {480});
    // record, id, entry, argument, stack top, priority
    const std::vector<OsCall> expected = {
        {"osCreateThread", {kBootThread, 1, 0x800004D0, 0xA0, 0x8004BC50, 8}},
        {"osCreateThread", {kScheduler + 0xB0, 4, 0x80000F9C, kScheduler, 0x8004E090, 120}},
        {"osCreateThread", {0x800521E0, 18, 0x800010E4, 0x80052090, 0x80050090, 110}},
        {"osCreateThread", {0x80052390, 17, 0x80001240, 0x80052090, 0x80052090, 100}},
        {"osCreateThread", {0x80053570, 3, 0x800033D4, 0, 0x80055720, 70}},
    };
    EXPECT_EQ(named("osCreateThread"), expected);
    EXPECT_EQ(named("osStartThread").size(), expected.size());
}

TEST_F(Boot, FirstBootRoutineSetsUpFramesVideoAndTheFarBlock) {
    const struct {
        uint32_t tv, source;
    } cases[] = {{0, kViModePal}, {1, kViModeNtsc}, {2, kViModeMpal}};
    // The three mode records are filled in one sweep with a running byte value, so a copy taken
    // from the wrong record or offset differs from the expected words.
    for (uint32_t i = 0; i < 3 * kViModeSize; ++i) w8(kViModeNtsc + i, uint8_t(i + 1));
    std::vector<uint8_t> segment_one(kSegmentOneSize), far_block(kFarBlockSize);
    for (size_t i = 0; i < segment_one.size(); ++i) segment_one[i] = uint8_t(0x40 + i);
    for (size_t i = 0; i < far_block.size(); ++i) far_block[i] = uint8_t(i * 7 + 1);
    cartridge.place(kSegmentOneRom, segment_one);
    cartridge.place(0x2FA1704, far_block);
    fake(0x80001B0C);
    uint32_t far_sp = 0;
    // Notes the stack pointer on entry, then spoils s0 to s7 and the return address. The values
    // checked at the end can therefore only come from what the boot routine saved in its frame,
    // reloaded by the continuation.
    fake(0x80364B30, [&](uint8_t* r, zarnet_context* c) {
        far_sp = U32(c->r29);
        for (int i = 16; i < 24; ++i) (&c->r0)[i] = 0xBAD; // the far code uses the saved registers
        c->r31 = 0xBAD;
        func_8000172C(r, c);
    });

    for (const auto& c : cases) {
        fresh_boot(c.tv);
        os_calls.clear();
        calls.clear();
        dma_reads.clear();
        // Counts other than zero, so the zeros at the end prove a reset.
        w16(kSlotsHandedOut, 7);
        w16(kSlotTableCount, 3);
        w16(kDrawListCount, 4);
        const uint32_t saved[] = {0x11110000, 0x22220000, 0x33330000, 0x44440000};
        for (int i = 0; i < 4; ++i) reg(16 + i, saved[i]);
        ctx.r31 = guest(0x80023110);
        arg(0, 480);
        ASSERT_TRUE(run(func_800014D0)) << "TV type " << c.tv;

        // The four allocations of the empty heap, the far block fourth.
        EXPECT_EQ(w32(kSegmentOneBlock), 0x8038F760u);
        EXPECT_EQ(w32(kFrameRecords), 0x8038CB10u);
        // The second frame record lies 0x2C50 below the first (0x8038CB10 - 0x80389EC0), just as
        // the first lies 0x2C50 below segment one: the blocks are handed out downwards.
        EXPECT_EQ(w32(kFrameRecords + 4), 0x80389EC0u);
        // This is not the start of a block: it points 0x3FC0 bytes into the far block at
        // 0x80364B30.
        EXPECT_EQ(w32(kWorkAreaPointer), 0x80368AF0u);
        // One read for segment one, then the far block in pieces of 256 bytes: the whole pieces
        // and one more for the rest.
        ASSERT_EQ(dma_reads.size(), 1 + kFarBlockSize / 256 + 1);
        EXPECT_EQ(dma_reads[0].rom, kSegmentOneRom);
        EXPECT_EQ(dma_reads[1].rom, 0x2FA1704u) << "the far block's address comes from the table load's immediates";
        EXPECT_EQ(dma_reads[1].vram, 0x80364B30u);
        EXPECT_EQ(w8(0x8038F760 + 5), segment_one[5]);
        EXPECT_EQ(w8(0x80364B30 + kFarBlockSize - 1), far_block.back());

        // A finished chunk is reported by sending the address of the record's own type halfword,
        // so the receiver can tell messages apart by the halfword they point to.
        for (uint32_t record : {0x8038CB10u, 0x80389EC0u}) {
            EXPECT_EQ(w16(record + kRecordMessageType), kClientChunkDone);
            EXPECT_EQ(w32(record + kRecordReplyQueue), kFrameClientQueue);
            EXPECT_EQ(w32(record + kRecordReplyMessage), record + kRecordMessageType);
        }

        // The VI mode copy with its four words changed under the mask.
        for (uint32_t i = 0; i < kViModeSize; i += 4) {
            uint32_t expected = zarnet_mem::read_u32(rdram, guest(c.source + i));
            // The changed words suit a picture 480 pixels wide: width 480, horizontal scale 0x300
            // = 1024 * 480 / 640, and for both fields an origin of 0x3C0 = 480 * 2 bytes, one line
            // of 16-bit pixels.
            if (i == 0x08) expected = 480;
            if (i == 0x20) expected = 0x300;
            if (i == 0x28 || i == 0x3C) expected = 0x3C0;
            EXPECT_EQ(w32(kViModeCopy + i), expected) << "TV type " << c.tv << " word " << i;
        }
        const size_t masked = position("osSetIntMask", 0x80401);
        // Guards the index of the following entry; position() returns the size of the log when the
        // call is missing.
        ASSERT_LT(masked + 1, os_calls.size());
        EXPECT_EQ(os_calls[masked + 1].name, "osSetIntMask") << "the mask is restored at once";
        EXPECT_LT(masked, position("osViSetMode", kViModeCopy));
        const size_t mode_at = position("osViSetMode", kViModeCopy);
        ASSERT_LT(mode_at + 2, os_calls.size());
        EXPECT_EQ(os_calls[mode_at + 1], (OsCall{"osViSetSpecialFeatures", {0x6A}}));
        EXPECT_EQ(os_calls[mode_at + 2], (OsCall{"osViBlack", {1}}));

        // The frame thread's queues exist before it starts; its client record
        // heads the scheduler's list.
        const size_t started = position("osStartThread", kFrameThread);
        // The thread waits on these queues as soon as it runs, so creating one after the start
        // would let it wait on an unprepared queue.
        EXPECT_LT(position("osCreateMesgQueue", kRequestQueue), started);
        EXPECT_LT(position("osCreateMesgQueue", kReplyQueue), started);
        EXPECT_LT(position("osCreateMesgQueue", kFrameClientQueue), started);
        EXPECT_EQ(w32(kScheduler + kClientList), kFrameClient);
        EXPECT_EQ(w32(kFrameClient + 4), kFrameClientQueue);

        // The far code ran on the boot routine's frame, and the continuation
        // gave the caller its registers back.
        EXPECT_EQ(far_sp, kStackTop - kBootFrameSize);
        EXPECT_EQ(reg(29), kStackTop);
        EXPECT_EQ(reg(31), 0x80023110u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + i), saved[i]) << "s" << i;
        EXPECT_EQ(calls_to(0x80001B0C).size(), 1u);
        EXPECT_EQ(w16(kSlotsHandedOut), 0);
        EXPECT_EQ(w16(kSlotTableCount), 0);
        EXPECT_EQ(w16(kDrawListCount), 0);
        EXPECT_EQ(w8(kBootRoutineFlag), 0);
    }
}

TEST_F(Boot, LaterBootRoutineCallsOnlyResetTheCounts) {
    fresh_boot(1);
    fake(0x80001B0C);
    fake(0x80364B30, [](uint8_t* r, zarnet_context* c) { func_8000172C(r, c); });
    call(func_800014D0, {480});
    // The first call did the full set-up; the logs are emptied so that what follows belongs to the
    // second call alone.
    os_calls.clear();
    calls.clear();
    dma_reads.clear();
    const uint32_t in_use = w32(kHeapInUse);
    // The target word starts at zero, so the 0x80200000 found there afterwards must have been
    // moved from the word at 0x8002C608 by this call.
    w32(0x8002C60C, 0);
    w32(0x8002C608, 0x80200000); // set aside by a scene
    w16(kSlotsHandedOut, 7);
    w16(kSlotTableCount, 3);
    w16(kDrawListCount, 4);
    call(func_800014D0, {480});
    EXPECT_TRUE(os_calls.empty());
    EXPECT_TRUE(dma_reads.empty());
    EXPECT_EQ(w32(kHeapInUse), in_use);
    EXPECT_TRUE(calls_to(0x80001B0C).empty());
    EXPECT_TRUE(calls_to(0x80364B30).empty());
    EXPECT_EQ(w32(0x8002C60C), 0x80200000u) << "the pending block moved along";
    EXPECT_EQ(w16(kSlotsHandedOut), 0);
    EXPECT_EQ(w16(kSlotTableCount), 0);
    EXPECT_EQ(w16(kDrawListCount), 0);
    EXPECT_EQ(reg(29), kStackTop);
}

// With the fan edition's real far chain: the block lands where its code
// works, and the chain comes back through the continuation.
TEST_F(Boot, TheRealFarChainReturnsThroughTheContinuation) {
    using game_code::fan::kColourTables;
    using game_code::fan::kFarImageRom;
    using game_code::fan::kFarWorkArea;
    // Brings in the real far functions, so no fake is installed at 0x80364B30 in this test.
    load_section(game_code::Section::hack_far);
    fresh_boot(1);
    std::vector<uint8_t> image(kFarBlockSize);
    // Setting bit 0 makes each image byte odd and so never zero (0, 1, 2 become 1, 1, 3); a zero
    // in the work area must then come from the far code's clear, not from the loaded image.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i | 1);
    cartridge.place(kFarImageRom, image);
    fake(0x80001B0C);
    const uint32_t saved[] = {0x11110000, 0x22220000, 0x33330000, 0x44440000};
    for (int i = 0; i < 4; ++i) reg(16 + i, saved[i]);
    ctx.r31 = guest(0x80023110);
    ASSERT_TRUE(run(func_800014D0));
    EXPECT_EQ(w32(kWorkAreaPointer), kFarWorkArea);
    EXPECT_EQ(w32(kFarWorkArea), 0u) << "the far code cleared its work area";
    EXPECT_EQ(w32(kColourTables), 0x1BFE1BFEu);
    EXPECT_EQ(calls_to(0x80001B0C).size(), 1u);
    EXPECT_EQ(reg(29), kStackTop);
    EXPECT_EQ(reg(31), 0x80023110u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + i), saved[i]) << "s" << i;
}

} // namespace
