// The sound front end over a recording driver: the start-up's cartridge
// reads and driver configuration, the class-2 and music volumes, music
// handles and effect starts; and the two continuation routines beside it
// (the sound-cue recorder in the note path, the front-end scene's branch).
#include <map>

#include "game_code/sound_driver.hpp"
#include "game_test_kit.hpp"

// Runs the guest front-end routines with each driver entry they reach replaced by a fake, then
// checks the recorded calls, the results and the guest words left behind. The fakes answer from
// fixture members, so a test scripts the driver by setting a handle or voice count before it
// calls. Handles, volumes and bank pointers live in guest memory, and several tests carry them
// from one step to the next, so the order of steps matters. The last two tests enter routines
// midway with live registers and look at which address control leaves for.
GAME_DECL(80003720);
GAME_DECL(80003944);
GAME_DECL(80003964);
GAME_DECL(800039D4);
GAME_DECL(800039F4);
GAME_DECL(80003A14);
GAME_DECL(80003A64);
GAME_DECL(80003A94);
GAME_DECL(80003AE8);
GAME_DECL(80003B9C);
GAME_DECL(80003BD4);
GAME_DECL(80003C20);
GAME_DECL(80003C34);
GAME_DECL(80037134);
GAME_DECL(80037184);

namespace {

using namespace game_test;
namespace sd = game_code::sound;
namespace front = game_code::sound::front;

// Guest addresses of the driver entries. The same constants install the fakes and identify the
// recorded calls.
constexpr uint32_t kDriverStart = 0x80023690, kMasterVolume = 0x80023918, kStartSequence = 0x80023944;
constexpr uint32_t kStartSound = 0x80023BC4, kStartSoundWith = 0x80023C44, kFade = 0x80023EA8;
constexpr uint32_t kCount = 0x80023F5C, kSoundVolume = 0x80023FB4, kPrepareTable = 0x80024208;
constexpr uint32_t kPrepareBank = 0x800243D0, kOneShot = 0x80024468, kLinkBank = 0x80024480;
constexpr uint32_t kMono = 0x800263F4;

// Shared by all the tests here: a fake driver whose answers are read from the members at the
// moment of each call, so changing a member between two calls changes the next answer.
class FrontEndTest : public GameCodeTest {
protected:
    int32_t playing = 0;      // v0 of the voice count
    uint32_t next_handle = 41; // v0 of the starts
    // One element for each faked start that takes a priority. The priority travels on the stack,
    // so the recorded a0 to a3 do not show it.
    std::vector<uint32_t> start_priorities;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(kDriverStart);
        fake(kMasterVolume);
        auto start = [this](uint8_t*, zarnet_context* c) { c->r2 = next_handle; };
        fake(kStartSequence, start);
        fake(kStartSound, start);
        fake(kStartSoundWith, [this](uint8_t* r, zarnet_context* c) {
            // In the MIPS o32 convention the first 16 bytes at the stack pointer are reserved for
            // a0 to a3, so the fifth argument is at sp + 16.
            start_priorities.push_back(zarnet_mem::read_u32(r, c->r29 + 16));
            c->r2 = next_handle;
        });
        fake(kFade);
        fake(kCount, [this](uint8_t*, zarnet_context* c) { c->r2 = playing; });
        fake(kSoundVolume);
        fake(kPrepareTable);
        fake(kPrepareBank);
        fake(kOneShot);
        fake(kLinkBank);
        fake(kMono);
        load_section(game_code::Section::main_1050);
    }

    // The recorded calls to the driver, in order, as (routine, a0, a1).
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> driver_calls() const {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
        for (const auto& c : calls) out.emplace_back(c.vram, c.a0, c.a1);
        return out;
    }
};

// ---- start-up ----------------------------------------------------------------------------

TEST_F(FrontEndTest, StartUpReadsTheFiveBlocksAndStartsTheDriverWithAFullyWrittenConfiguration) {
    // A synthetic cartridge: each block's first word names its ROM offset.
    struct Read {
        uint32_t rom, dest, size;
    };
    std::vector<Read> reads;
    uint32_t next = 0x80200000;
    // Stands in for the allocator: hands out the current address, then advances by the request
    // rounded so that at least 16 bytes stay free between blocks and each start is 16-byte
    // aligned. A request of 0x2190 gives (0x2190 + 0x1F) & ~0xF = 0x21A0, so the second block
    // starts at 0x802021A0.
    fake(0x80000898, [&](uint8_t*, zarnet_context* c) {
        c->r2 = zarnet_sext32(next);
        next += (U32(c->r4) + 0x1F) & ~0xFu;
    });
    // Stands in for the cartridge read: a0 is the ROM offset, a1 the destination, a2 the size.
    // Only the first word is written, which is enough to tell later which block a pointer leads
    // to.
    fake(0x80000660, [&](uint8_t* r, zarnet_context* c) {
        reads.push_back({U32(c->r4), U32(c->r5), U32(c->r6)});
        zarnet_mem::write_u32(r, c->r5, U32(c->r4));
    });
    std::map<uint32_t, uint32_t> record;
    // The configuration lies in the start-up's own stack frame, so its 17 words are copied while
    // the driver start is running; after the return that memory no longer belongs to it.
    fake(kDriverStart, [&](uint8_t* r, zarnet_context* c) {
        for (uint32_t o = 0; o <= 0x40; o += 4) record[o] = zarnet_mem::read_u32(r, zarnet_sext32(U32(c->r4) + o));
    });
    // Stale words where the start-up's frame will be.
    for (uint32_t a = kStackTop - 0x100; a < kStackTop; a += 4) w32(a, 0xDEADBEEF);

    call(func_80003720, {});

    // Pairs of ROM offset and size, in the order the reads must happen. The k-th pair belongs to
    // the k-th pointer word in the array below.
    const std::vector<std::pair<uint32_t, uint32_t>> blocks = {
        {0x1365654, 0x2190}, {0x147A704, 0x4EF0}, {0x1478A74, 0x1C90}, {0x305DEC4, 0x4930}, {0x37171B4, 0xC00}};
    const uint32_t words[] = {front::kDriverData, front::kFirstTable, front::kDriverBank, front::kSecondTable,
                              front::kMusicBank};
    ASSERT_EQ(reads.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(reads[k].rom, blocks[k].first) << k;
        EXPECT_EQ(reads[k].size, blocks[k].second) << k;
        EXPECT_EQ(w32(words[k]), reads[k].dest) << k;
        EXPECT_EQ(w32(w32(words[k])), blocks[k].first) << "the block holds what the cartridge holds there";
    }
    // Comparing whole maps checks each word from +0x00 to +0x40, so a word left unwritten shows up
    // as 0xDEADBEEF. The entries at +0x18 and +0x20 are read back from guest memory because the
    // allocator chose those addresses.
    const std::map<uint32_t, uint32_t> expected = {
        {0x00, 0},          {0x04, 24},       {0x08, 0x8004BE00},
        {0x0C, 80},         {0x10, 0x800B62F0}, {0x14, 0x30800},
        {0x18, w32(front::kDriverData)}, {0x1C, 0x13677E4}, {0x20, w32(front::kDriverBank)},
        {0x24, 0},          {0x28, 256},      {0x2C, 28800},
        {0x30, 2048},       {0x34, 1},        {0x38, 256},
        {0x3C, 384},        {0x40, 0}};
    EXPECT_EQ(record, expected) << "no stack word reaches the driver: +0x40 becomes a cartridge handle";

    const uint32_t first = w32(front::kFirstTable), second = w32(front::kSecondTable);
    const uint32_t music = w32(front::kMusicBank), bank = w32(front::kDriverBank);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> driver;
    for (const auto& c : driver_calls()) {
        // The allocator and cartridge fakes are recorded in the same list, so they are dropped to
        // leave the driver calls in order.
        if (std::get<0>(c) != 0x80000898 && std::get<0>(c) != 0x80000660) driver.push_back(c);
    }
    // Each table is prepared before it is linked to its bank, and the music bank is itself
    // prepared before its link. The first row places the configuration 0x18 bytes into a 0x68-byte
    // frame.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> order = {
        {kDriverStart, kStackTop - 0x68 + 0x18, 0},
        {kMasterVolume, 2, 0x7FFF},
        {kMasterVolume, 1, 0x63FF},
        {kPrepareTable, first, 0x147F5F4},
        {kLinkBank, bank, first},
        {kPrepareBank, music, 0},
        {kPrepareTable, second, 0x1599CB4},
        {kLinkBank, music, second}};
    ASSERT_EQ(driver.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(std::get<0>(driver[k]), std::get<0>(order[k])) << k;
        EXPECT_EQ(std::get<1>(driver[k]), std::get<1>(order[k])) << k;
        // For the bank preparation a1 is not compared, so the 0 in its row states no expectation.
        if (std::get<0>(order[k]) != kPrepareBank) EXPECT_EQ(std::get<2>(driver[k]), std::get<2>(order[k])) << k;
    }
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

// ---- volumes --------------------------------------------------------------------------------

TEST_F(FrontEndTest, ClassTwoLevelsSetTheVolumeAndRememberTheLevel) {
    struct Case {
        uint32_t level;
        bool applied;
        uint16_t volume;
        int32_t read_back;
    };
    // An accepted non-zero level becomes level * 256 + 255, so 1 gives 0x1FF, while 0 stays 0;
    // reading back gives the high byte. Low bytes from 0x80 up are refused. The rows build on each
    // other: 0x80 and 0xFF expect the 0x7FFF that the 0x7F row stored.
    const Case cases[] = {
        {0, true, 0, 0}, {1, true, 0x1FF, 1}, {0x7F, true, 0x7FFF, 0x7F}, {0x80, false, 0x7FFF, 0x7F},
        {0xFF, false, 0x7FFF, 0x7F}, {0x140, true, 0x40FF, 0x40}, // only the low byte counts
    };
    // Starts away from 0, so the first row passes only if level 0 is really stored.
    w16(front::kClassTwoVolume, 0x7FFF);
    for (const Case& c : cases) {
        calls.clear();
        call(func_80003BD4, {c.level});
        const auto set = calls_to(kMasterVolume);
        ASSERT_EQ(set.size(), c.applied ? 1u : 0u) << c.level;
        if (c.applied) {
            EXPECT_EQ(set[0].a0, 2u);
            EXPECT_EQ(set[0].a1, c.volume) << c.level;
        }
        EXPECT_EQ(w16(front::kClassTwoVolume), c.volume) << c.level;
        EXPECT_EQ(call(func_80003C20, {}), c.read_back) << c.level;
    }
}

TEST_F(FrontEndTest, MusicVolumeIsClampedAndOnlyChangesReachTheDriver) {
    w32(front::kMusicHandle, 77);
    w32(front::kMusicVolume, 128);
    // Pairs of given volume and value sent, with -1 for no driver call. Each step starts from the
    // volume the previous one left, so 256 after 300 is no change. The argument counts as a signed
    // low half: 0xFFFB is -5 and clamps to 0, and 0x12C0012C is 0x012C = 300 and clamps to 256.
    const std::vector<std::pair<uint32_t, int32_t>> steps = {
        {300, 256}, {256, -1}, {0xFFFB, 0}, {0, -1}, {0x12C0012C, 256}, {100, 100}};
    for (const auto& [given, sent] : steps) {
        calls.clear();
        call(func_80003C34, {given});
        const auto applied = calls_to(kSoundVolume);
        if (sent < 0) {
            EXPECT_TRUE(applied.empty()) << given;
            continue;
        }
        ASSERT_EQ(applied.size(), 1u) << given;
        EXPECT_EQ(applied[0].a0, 77u);
        EXPECT_EQ(applied[0].a1, uint32_t(sent));
        EXPECT_EQ(w32(front::kMusicVolume), uint32_t(sent));
    }
}

// ---- music and effects ------------------------------------------------------------------------

TEST_F(FrontEndTest, MusicStartReplacesTheCurrentMusicAndZeroOnlyReadsTheHandle) {
    w32(front::kMusicHandle, 12);
    // Differs from 128, so the reset to 128 on a new start can be seen below.
    w32(front::kMusicVolume, 40);
    EXPECT_EQ(call(func_80003A14, {0}), 12);
    EXPECT_TRUE(calls.empty()) << "asking for the handle stops nothing";

    next_handle = 13;
    // The fade must come before the start and carry the old handle 12, since the start's result
    // then overwrites the handle word.
    EXPECT_EQ(call(func_80003A14, {5}), 13);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].vram, kFade);
    EXPECT_EQ(calls[0].a0, 12u);
    EXPECT_EQ(calls[0].a1, 0u) << "the old music stops at once";
    EXPECT_EQ(calls[1].vram, kStartSequence);
    EXPECT_EQ(calls[1].a0, 5u);
    EXPECT_EQ(w32(front::kMusicHandle), 13u);
    EXPECT_EQ(w32(front::kMusicVolume), 128u);

    calls.clear();
    // Only the low half of the length is passed on: 0x10020 arrives as 0x20.
    call(func_80003A64, {0x10020});
    ASSERT_EQ(calls_to(kFade).size(), 1u);
    EXPECT_EQ(calls_to(kFade)[0].a0, 13u);
    EXPECT_EQ(calls_to(kFade)[0].a1, 0x20u);
    EXPECT_EQ(w32(front::kMusicHandle), 13u) << "a fade keeps the handle";

    w32(front::kMusicHandle, 0);
    calls.clear();
    call(func_80003A64, {30});
    call(func_80003A14, {0});
    EXPECT_TRUE(calls.empty()) << "no current music: nothing to fade";
}

TEST_F(FrontEndTest, MusicFromTheMusicBankSelectsItAsOneShotAndKeepsHandleAndVolume) {
    w32(front::kMusicBank, 0x80210000);
    w32(front::kMusicHandle, 3);
    next_handle = 9;
    // The second list holds the stack arguments. Halves are narrowed on the way: 0x10004 becomes
    // sound 4, 0xFFFF0064 becomes volume 0x64 = 100, and the priority 0xFFFF becomes -1.
    EXPECT_EQ(call(func_80003AE8, {0x10004, 0xFFFF0064, 0x40, 1}, {0xFFFF}), 9);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].vram, kFade);
    EXPECT_EQ(calls[0].a0, 3u);
    EXPECT_EQ(calls[1].vram, kOneShot);
    EXPECT_EQ(calls[1].a0, 0x80210000u);
    EXPECT_EQ(calls[2].vram, kStartSoundWith);
    EXPECT_EQ(calls[2].a0, 4u);
    EXPECT_EQ(calls[2].a1, 100u);
    EXPECT_EQ(calls[2].a2, 0x40u);
    EXPECT_EQ(calls[2].a3, 1u);
    ASSERT_EQ(start_priorities.size(), 1u);
    EXPECT_EQ(start_priorities[0], 0xFFFFFFFFu) << "the priority word sign-extended: the bank's own";
    EXPECT_EQ(w32(front::kMusicHandle), 9u);
    EXPECT_EQ(w32(front::kMusicVolume), 100u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);

    // The plain form leaves the volume alone.
    calls.clear();
    // The volume word still holds 100 from the start above, which is what the last check of this
    // test relies on.
    next_handle = 10;
    call(func_80003A94, {6});
    ASSERT_EQ(calls_to(kStartSound).size(), 1u);
    EXPECT_EQ(calls_to(kStartSound)[0].a0, 6u);
    EXPECT_EQ(calls_to(kOneShot).size(), 1u);
    EXPECT_EQ(w32(front::kMusicHandle), 10u);
    EXPECT_EQ(w32(front::kMusicVolume), 100u);
}

TEST_F(FrontEndTest, EndedMusicClearsItsHandle) {
    w32(front::kMusicHandle, 21);
    // A count of 2 must come back as 1: the routine reports whether voices remain, not how many.
    // The handle is cleared only once the count is 0.
    playing = 2;
    EXPECT_EQ(call(func_80003B9C, {}), 1);
    EXPECT_EQ(calls_to(kCount)[0].a0, 21u);
    EXPECT_EQ(w32(front::kMusicHandle), 21u);
    playing = 0;
    EXPECT_EQ(call(func_80003B9C, {}), 0);
    EXPECT_EQ(w32(front::kMusicHandle), 0u);
}

TEST_F(FrontEndTest, EffectWrappersPassSoundsAndFlagsOn) {
    call(func_80003944, {0x50007});
    ASSERT_EQ(calls_to(kStartSound).size(), 1u);
    EXPECT_EQ(calls_to(kStartSound)[0].a0, 7u);

    // The low half of 0x1FF80 is 0xFF80, which is -128 as a signed value and so reaches the driver
    // as 0xFFFFFF80. The stacked 0x10005 arrives as 5.
    call(func_80003964, {8, 0x1FF80, 0x20, 0}, {0x10005});
    ASSERT_EQ(calls_to(kStartSoundWith).size(), 1u);
    const auto with = calls_to(kStartSoundWith)[0];
    EXPECT_EQ(with.a0, 8u);
    EXPECT_EQ(with.a1, 0xFFFFFF80u) << "signed 16-bit volume";
    EXPECT_EQ(with.a2, 0x20u);
    EXPECT_EQ(start_priorities.at(0), 5u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);

    // The flag is inverted for the driver and only its low half is tested, so 0x10000 counts as 0
    // and gives 1.
    for (const auto& [given, mono] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0x10000, 1}, {1, 0}}) {
        calls.clear();
        call(func_800039D4, {given});
        ASSERT_EQ(calls_to(kMono).size(), 1u);
        EXPECT_EQ(calls_to(kMono)[0].a0, mono) << given;
    }

    playing = 3;
    EXPECT_EQ(call(func_800039F4, {4}), 1);
    playing = 0;
    EXPECT_EQ(call(func_800039F4, {4}), 0);
}

// ---- continuations ------------------------------------------------------------------------------

TEST_F(FrontEndTest, CueRecorderMarksNotesOfThreeEntriesOfTheWatchedTable) {
    constexpr uint32_t kWatched = 0x80220000, kOther = 0x80221000, kVoice = 0x80230000;
    constexpr uint32_t kRetraces = 0x8009C198, kCueCount = 0x80047B50, kCueFlag = 0x80047B4E;
    struct Case {
        uint32_t table, entry;
        uint8_t legato;
        bool recorded;
    };
    // Entries 37, 38 and 43 are recorded; 36 and 39 sit just outside the pair, and the kOther row
    // shows that the table must match too. Legato varies independently, as it picks the exit and
    // not the recording.
    const Case cases[] = {
        {kWatched, 38, 0, true}, {kWatched, 37, 1, true}, {kWatched, 43, 0, true},
        {kWatched, 39, 0, false}, {kOther, 38, 0, false}, {kWatched, 36, 1, false},
    };
    w32(front::kFirstTable, kWatched);
    struct Entry {
        uint32_t at, v0, a0, a3;
    };
    std::vector<Entry> entered;
    // Builds a fake that notes which address was entered and with what registers. The address is
    // captured by value because one builder serves both exits.
    auto note = [&](uint32_t at) {
        return [&entered, at](uint8_t*, zarnet_context* c) { entered.push_back({at, U32(c->r2), U32(c->r4), U32(c->r7)}); };
    };
    fake(0x80024D84, note(0x80024D84));
    fake(0x80024DE4, note(0x80024DE4));
    uint32_t retraces = 500;
    for (const Case& c : cases) {
        entered.clear();
        w16(kCueFlag, 0);
        // The retrace counter runs from 501 here, so a count still at 7 proves that nothing was
        // written.
        w32(kCueCount, 7);
        w32(kRetraces, ++retraces); // the port's retrace counter, scripted
        w8(kVoice + sd::V::kLegato, c.legato);
        reset_context();
        // The routine is entered partway through the note path, so its inputs are registers
        // already live there: s0 the voice, s1 the entry and s4 the table. They must be set after
        // the context reset.
        reg(16, kVoice);
        reg(17, c.entry);
        reg(20, c.table);
        arg(0, 0x11);
        arg(3, 0x44);
        run(func_80037134);
        EXPECT_EQ(w16(kCueFlag), c.recorded ? 1 : 0) << c.entry;
        EXPECT_EQ(w32(kCueCount), c.recorded ? retraces : 7u) << c.entry;
        ASSERT_EQ(entered.size(), 1u);
        EXPECT_EQ(entered[0].at, c.legato ? 0x80024DE4u : 0x80024D84u) << "legato notes take the other start";
        // v0 must leave as the entry times 4, for example 38 * 4 = 152, on both exits and whether
        // or not the note was recorded.
        EXPECT_EQ(entered[0].v0, c.entry * 4);
        EXPECT_EQ(entered[0].a0, 0x11u) << "arguments pass through";
        EXPECT_EQ(entered[0].a3, 0x44u);
    }
}

TEST_F(FrontEndTest, SceneBranchReturnsTheResultOrContinuesWithTheFrameWord) {
    struct Seen {
        uint32_t at, v0, t0;
    };
    std::vector<Seen> seen;
    for (uint32_t at : {0x80123134u, 0x80123428u}) {
        fake(at, [&seen, at](uint8_t*, zarnet_context* c) { seen.push_back({at, U32(c->r2), U32(c->r8)}); });
    }
    struct Case {
        uint32_t v0;
        Seen expected;
    };
    // Results 0 and 1 leave by the first address with v0 taken from register 22 and t0 untouched.
    // Others leave by the second with v0 zero and t0 loaded from the frame. 0xFFFFFFFF goes with
    // 2, so a signed less-than-two test would not do.
    const Case cases[] = {
        {0, {0x80123134, 0x600D, 0x55}}, {1, {0x80123134, 0x600D, 0x55}},
        {2, {0x80123428, 0, 0xF00D}},    {0xFFFFFFFF, {0x80123428, 0, 0xF00D}},
    };
    for (const Case& c : cases) {
        seen.clear();
        reset_context();
        // The frame must be open before its word at 0x84 is written, and the word differs from the
        // 0x55 put in t0, so a load can be told from a register left alone.
        push_frame(0xB8);
        frame_word(0x84, 0xF00D);
        reg(2, c.v0);
        reg(22, 0x600D);
        reg(8, 0x55);
        run(func_80037184);
        ASSERT_EQ(seen.size(), 1u) << c.v0;
        EXPECT_EQ(seen[0].at, c.expected.at) << c.v0;
        EXPECT_EQ(seen[0].v0, c.expected.v0) << c.v0;
        EXPECT_EQ(seen[0].t0, c.expected.t0) << c.v0;
        EXPECT_EQ(U32(ctx.r29), kStackTop - 0xB8) << "the scene's frame stays open";
    }
}

} // namespace
