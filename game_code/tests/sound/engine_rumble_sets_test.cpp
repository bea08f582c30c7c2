// Rumble patterns step by step, and the three sound-data sets over a fake
// heap that flags leaks and double frees, a recording cartridge reader and a
// driver whose voices play until the test stops them.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_code/engine_sound.hpp"
#include "game_test_kit.hpp"

// Checks two separate parts of the engine through fakes that stand in for motors, heap, cartridge
// reader and driver. RumbleTest starts a pattern and then advances it one call at a time, turning
// the motor calls of each step into a character, so a whole pattern reads as a string. SetsTest
// loads, commands and releases the three sound-data sets and keeps the frees, reads, bank
// switches, starts and stops in one log, so their relative order is tested as well. Blocks still
// in the live map after a release are leaks, and every test of that fixture ends with a check for
// double frees.
GAME_DECL(8001743C);
GAME_DECL(800172BC);
GAME_DECL(800171DC);
GAME_DECL(80017244);
GAME_DECL(800166CC);
GAME_DECL(800168F0);
GAME_DECL(800169C8);
GAME_DECL(80016B54);
GAME_DECL(80016C2C);
GAME_DECL(80016C88);
GAME_DECL(80016DC4);
GAME_DECL(80016FCC);
GAME_DECL(8001707C);
GAME_DECL(80016478);

namespace {

using namespace game_test;
using namespace game_code::engine_sound;

constexpr uint32_t kMotorOn = 0x80004B44, kMotorOff = 0x80004B74, kMotorReset = 0x80004BB4;

class RumbleTest : public GameCodeTest {
protected:
    std::string motors; // one letter per step: '+' on, '-' off, '.' nothing, per port 0
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(kMotorOn);
        fake(kMotorOff);
        fake(kMotorReset);
        fake(0x80003944, [](uint8_t*, zarnet_context* c) { c->r2 = 77; });
        // A step with mode 0 starts the held sound when this word is 0. A nonzero value keeps that
        // start out of the pattern tests.
        w32(kHeldVoice, 1); // the held sound runs
    }
    // Steps with mode 0 and writes what the motor of `port` did in each.
    std::string steps(int n, uint32_t port = 0, uint32_t mode = 0) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            // Clearing here limits each character to one step, but it also discards earlier
            // recordings, so a test must check its own calls before it uses this helper again.
            calls.clear();
            call(func_800172BC, {mode});
            char c = '.';
            for (const auto& r : calls) {
                if (r.a0 == port && r.vram == kMotorOn) c = '+';
                if (r.a0 == port && r.vram == kMotorOff) c = '-';
            }
            out += c;
        }
        return out;
    }
};

TEST_F(RumbleTest, PatternTimelines) {
    struct Case {
        uint32_t count, on, off;
        bool boost;
        const char* timeline;
    };
    // On and off times last one step more than their number: on 2 keeps the motor running for
    // three steps, and off 1 pauses for two. Both boosted cases give three pulses, and with count
    // 2 each phase lasts two steps instead of one. Count 0 does nothing, and 0x81 behaves like 1
    // because the top bit is not part of the count.
    for (const Case& c : {Case{1, 2, 0, false, "+..-...."}, Case{2, 0, 1, false, "+-.+-..."},
                          Case{1, 0, 0, true, "+-+-+-.."}, Case{2, 0, 0, true, "+.-.+.-.+.-."},
                          Case{0, 3, 3, false, "...."}, Case{0x81, 0, 0, false, "+-.."}}) {
        w8(kBoost + 1, c.boost ? 1 : 0);
        // 0xFFFFFF01 addresses port 1, so only the low byte of the port argument is used.
        call(func_8001743C, {0xFFFFFF01, c.count, c.on, c.off});
        EXPECT_EQ(steps(int(std::strlen(c.timeline)), 1), c.timeline)
            << c.count << "/" << c.on << "/" << c.off << (c.boost ? " boosted" : "");
        EXPECT_EQ(w8(kRumbleRecords + 4) & 0x7F, 0) << "idle afterwards";
    }
}

TEST_F(RumbleTest, NonZeroModeFreezesAndResetsOnChange) {
    call(func_8001743C, {2, 1, 1, 1});
    EXPECT_EQ(steps(1, 2), "+");
    EXPECT_EQ(steps(4, 2, 5), "....") << "frozen";
    // The frozen steps left 5 as the previous mode. Setting it back to 0 makes the next call with
    // 5 count as a change.
    w16(kPreviousMode, 0);
    calls.clear();
    call(func_800172BC, {5});
    call(func_800172BC, {5});
    call(func_800172BC, {6});
    call(func_800172BC, {0x10006}); // the low 16 bits are the mode
    // The first 5 and the first 6 reset the motors. The repeated 5 does not, nor does 0x10006,
    // whose low half is again 6.
    ASSERT_EQ(calls_to(kMotorReset).size(), 2u);
    EXPECT_EQ(calls_to(kMotorReset)[0].a0, 1u);
    // On time 1 means two running steps. The first was taken before the freeze, so one more
    // follows and then the motor stops.
    EXPECT_EQ(steps(3, 2), ".-.") << "the pattern goes on where it stopped";
}

TEST_F(RumbleTest, StepKeepsTheHeldSoundRunning) {
    w32(kHeldVoice, 0);
    w32(handle(9), 4);
    call(func_800172BC, {3});
    EXPECT_EQ(w32(kHeldVoice), 0u) << "a frozen step does not";
    call(func_800172BC, {0});
    EXPECT_EQ(w32(kHeldVoice), 77u);
    EXPECT_EQ(w32(handle(9)), 0u);
}

TEST_F(RumbleTest, ClearLeavesMotorsAndStopStopsThem) {
    for (uint32_t p = 0; p < 4; ++p) {
        call(func_8001743C, {p, 3, 5, 5});
        w8(kBoost + p, 1);
        w8(kSlotRumbleEnable + p, 1);
    }
    steps(1);
    calls.clear();
    call(func_800171DC, {});
    // Clearing zeroes the records, boost and enable bytes without calling the driver, so a running
    // motor is left as it is. The stop routine below switches off all four ports in order, whether
    // or not they have a pattern.
    EXPECT_TRUE(calls.empty());
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(w32(kRumbleRecords + 4 * p), 0u);
        EXPECT_EQ(w8(kBoost + p), 0);
        EXPECT_EQ(w8(kSlotRumbleEnable + p), 0);
    }
    call(func_8001743C, {1, 3, 5, 5});
    call(func_80017244, {});
    ASSERT_EQ(calls_to(kMotorOff).size(), 4u);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(calls_to(kMotorOff)[p].a0, p);
    EXPECT_EQ(w32(kRumbleRecords + 4), 0u);
}

// ---- sound-data sets ----

class SetsTest : public GameCodeTest {
protected:
    std::map<uint32_t, uint32_t> live; // block -> size
    uint32_t next_block = 0x80300000;
    int double_frees = 0;
    // -1 never fails. A positive value counts down with each success and then stays at 0, so every
    // later allocation fails too until the test resets it.
    int fail_after = -1; // allocations that succeed before one fails
    std::set<uint32_t> playing;
    uint32_t next_voice = 500;
    std::vector<std::string> log;

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            if (fail_after == 0) {
                c->r2 = 0;
                return;
            }
            if (fail_after > 0) --fail_after;
            const uint32_t b = next_block;
            next_block += (U32(c->r4) + 15) & ~15u;
            live[b] = U32(c->r4);
            c->r2 = zarnet_sext32(b);
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) {
            log.push_back("free");
            // Freeing address 0 is logged but not counted, while a nonzero block that is not live
            // counts as a double free.
            if (U32(c->r4) != 0 && live.erase(U32(c->r4)) == 0) ++double_frees;
        });
        fake(0x80000660, [this](uint8_t*, zarnet_context* c) {
            char t[64];
            std::snprintf(t, sizeof t, "read %X %X", U32(c->r4), U32(c->r6));
            log.push_back(t);
        });
        fake(0x800243D0);
        fake(0x80024208);
        fake(0x80024480);
        fake(0x80024468, [this](uint8_t*, zarnet_context* c) {
            const uint32_t b = U32(c->r4);
            // Address 0 must be tested first: the words of an unloaded set are 0 as well and would
            // otherwise match it by name.
            const char* name = b == 0                    ? "none"
                               : b == w32(kSetABank1) ? "A1"
                               : b == w32(kSetABank2) ? "A2"
                               : b == w32(kSetBBank)  ? "B"
                               : b == w32(kSetCBank1) ? "C1"
                               : b == w32(kSetCBank2) ? "C2"
                                                      : "?";
            log.push_back(std::string("bank ") + name);
        });
        fake(0x80023C44, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("start " + std::to_string(U32(c->r4)) + " " + std::to_string(U32(c->r5)) + " " +
                          std::to_string(int32_t(zarnet_mem::read_u32(r, c->r29 + 16))));
            playing.insert(next_voice);
            c->r2 = next_voice++;
        });
        // A voice plays from its start until a stop call or until the test clears the set, so the
        // engine sees a sound end only when the test wants it.
        fake(0x80023F5C, [this](uint8_t*, zarnet_context* c) { c->r2 = playing.count(U32(c->r4)) ? 1 : 0; });
        fake(0x80023EA8, [this](uint8_t*, zarnet_context* c) {
            log.push_back("stop " + std::to_string(U32(c->r4)) + " " + std::to_string(U32(c->r5)));
            playing.erase(U32(c->r4));
        });
        for (auto set : {kSetA, kSetB, kSetC}) w16(set.current, 0xFFFF);
    }
    void TearDown() override {
        EXPECT_EQ(double_frees, 0);
        GameCodeTest::TearDown();
    }
    std::vector<std::string> take_log() { return std::exchange(log, {}); }
};

TEST_F(SetsTest, SetALoadsThePairsOfItsMaskAndRefusesNumbersOfAMissingPair) {
    // The argument is a bit mask, and 2 loads only the second pair, which leaves the first bank's
    // word at 0.
    EXPECT_EQ(call(func_800166CC, {2}), 2);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"read 3073F14 4CE0", "read 3071EC4 2050"}));
    EXPECT_EQ(w32(kSetABank1), 0u);
    EXPECT_EQ(live.size(), 2u);
    EXPECT_EQ(call(func_800169C8, {5}), -1) << "bank 1 is not loaded";
    EXPECT_EQ(call(func_800169C8, {100}), 100);
    // Number 100 starts index 8 and 101 index 9, so the second bank counts from 92.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"bank A2", "start 8 255 -1"}));
    EXPECT_EQ(w32(kSetA.voice), 500u);

    // A different number without flag bits is dropped; with 0x2000 it cuts in.
    EXPECT_EQ(call(func_800169C8, {101}), 100);
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(call(func_800169C8, {0x2000 | 101}), 101);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"stop 500 0", "bank A2", "start 9 255 -1"}));
    // When the driver no longer has the voice the next command notices.
    playing.clear();
    // 0xFFFF requests no sound, but the call still asks the driver about the stored voice, finds
    // it gone and clears the word.
    EXPECT_EQ(call(func_800169C8, {0xFFFF}), -1);
    EXPECT_EQ(w32(kSetA.voice), 0u);
    EXPECT_EQ(call(func_800169C8, {352}), -1) << "beyond the set";
    EXPECT_EQ(call(func_800169C8, {0x8000 | 100}), -1) << "bit 15 makes the number invalid";

    // Loading again replaces the mask: the old blocks go first.
    EXPECT_EQ(call(func_800169C8, {100}), 100);
    take_log();
    EXPECT_EQ(call(func_800166CC, {1}), 1);
    // The voice is stopped before the two blocks are freed, so it never plays from released
    // memory, and the new pair is read last.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"stop 502 0", "free", "free", "read 1CC33E4 3CF0",
                                                    "read 1CC1DD4 1610"}));
    call(func_800168F0, {});
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(w16(kSetA.state), 0);
}

TEST_F(SetsTest, AFailedAllocationReleasesSetsAAndC) {
    // Mask 3 needs four blocks. The fourth allocation fails, and the three already made must be
    // given back and their words zeroed, or a later release would free them twice.
    fail_after = 3; // pair 1 both, table 2, then bank 2 fails
    EXPECT_EQ(call(func_800166CC, {3}), 0);
    EXPECT_TRUE(live.empty());
    for (uint32_t w : {kSetABank1, kSetATable1, kSetABank2, kSetATable2}) EXPECT_EQ(w32(w), 0u);
    EXPECT_EQ(call(func_800169C8, {5}), -1) << "unloaded: requests ignored";

    fail_after = 2;
    EXPECT_EQ(call(func_80016DC4, {}), 0);
    EXPECT_TRUE(live.empty());
    fail_after = -1;
    // The failed load may have left entries behind, and the next comparison needs the log of the
    // successful load alone.
    log.clear();
    EXPECT_EQ(call(func_80016DC4, {}), 1);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"read 1EBB0D4 29D0", "read 1EBAA04 6D0", "read 3551D74 2ED0",
                                                    "read 3716A64 750"}));
    EXPECT_EQ(call(func_80016DC4, {}), 1) << "already loaded: nothing more";
    EXPECT_EQ(live.size(), 4u);
    call(func_80016FCC, {});
    EXPECT_TRUE(live.empty());
}

TEST_F(SetsTest, SetCCountsFromOneAndReleaseStopsTheVoiceFirst) {
    call(func_80016DC4, {});
    take_log();
    EXPECT_EQ(call(func_8001707C, {0}), -1) << "0 is a status refresh";
    EXPECT_EQ(call(func_8001707C, {1}), 0);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"bank C1", "start 0 128 -1"}));
    // Number 64 becomes index 63 but starts entry 0 of the second bank, so the first bank covers
    // the numbers 1 to 63.
    EXPECT_EQ(call(func_8001707C, {0x2000 | 64}), 63);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"stop 500 0", "bank C2", "start 0 128 -1"}));
    EXPECT_EQ(w32(kSetC.voice), 501u);
    EXPECT_EQ(call(func_8001707C, {0x4000}), -1) << "stop";
    call(func_8001707C, {64});
    take_log();
    call(func_80016FCC, {});
    const auto released = take_log();
    // One stop and four frees, one for each block of the set.
    ASSERT_EQ(released.size(), 5u);
    EXPECT_EQ(released[0], "stop 502 0") << "the voice stops before the blocks go";
    EXPECT_EQ(w16(kSetC.state), 0);
}

TEST_F(SetsTest, SetBDoesNotTestItsAllocations) {
    fail_after = 0;
    EXPECT_EQ(call(func_80016B54, {}), 1);
    // Both reads are asked for with destination 0; the cartridge service
    // refuses that (its own test), so nothing lands in low memory.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"read 1E73184 1800", "read 1E728C4 8C0"}));
    EXPECT_EQ(w32(kSetBTable), 0u);
    call(func_80016C2C, {});
    EXPECT_EQ(w16(kSetB.state), 0);

    fail_after = -1;
    call(func_80016B54, {});
    take_log();
    EXPECT_EQ(call(func_80016C88, {35}), 35);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"bank B", "start 35 255 -1"}));
    EXPECT_EQ(call(func_80016C88, {0x4000 | 36}), -1);
    EXPECT_EQ(call(func_80016C88, {36}), -1) << "beyond set B";
    w16(kSetB.state, 2);
    EXPECT_EQ(call(func_80016C88, {3}), -1) << "set B counts as loaded only at state 1";
    // A load leaves state 1, so it is restored before the release, which must then free both
    // blocks.
    w16(kSetB.state, 1);
    call(func_80016C2C, {});
    EXPECT_TRUE(live.empty());
}

TEST_F(SetsTest, SlotEntrySoundGivesTheSetCCommand) {
    uint32_t value = 0;
    fake(0x80009E90, [&](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r4), 0xFFFFFFF9u) << "the slot's entry id, sign-extended";
        c->r2 = value;
    });
    w16(0x8007F430 + 2 * 2, uint16_t(-7));
    struct Case {
        uint32_t value, selector;
        int32_t command;
    };
    // With selector 1 the high byte is used and 63 is added: 0x01 gives 64, the first number of
    // set C's second bank, and 0x43 gives 67 + 63 = 130, while 0x44 and 0 give 0. With selector 0
    // the low byte is the command itself, up to 0x3E = 62. Selector 0x10000 counts as 0, because
    // otherwise 0x0100 would give 64.
    for (const Case& c : {Case{0x0105, 1, 64}, Case{0x4305, 1, 130}, Case{0x4405, 1, 0}, Case{0x0005, 1, 0},
                          Case{0x013E, 0, 62}, Case{0x013F, 0, 0}, Case{0x0100, 0x10000, 0}}) {
        value = c.value;
        EXPECT_EQ(call(func_80016478, {2, c.selector}), c.command) << std::hex << c.value << " " << c.selector;
    }
}

} // namespace
