// Controller-pak block transfers, channel status, the presence check and the
// rumble motor, against the fake device (faults, many channels) and the
// runtime's interface (its rumble mode).
#include "serial_fixture.hpp"

GAME_DECL(80034690);
GAME_DECL(800347D4);
GAME_DECL(80035810);
GAME_DECL(800309C0);
GAME_DECL(80036030);
GAME_DECL(80036240);
GAME_DECL(80036D40);
GAME_DECL(80036F30);

namespace {

using namespace serial_test;

// Puts the fake device behind the block routines, so a test can inject faults and look at the raw
// request bytes. The base set-up runs first, then the device is switched.
class PakBlocks : public SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        use_fake_device();
    }
    int32_t read(uint32_t channel, uint32_t block, uint32_t dst = kData) {
        return call(func_80036D40, {kQueue, channel, block, dst});
    }
    int32_t write(uint32_t channel, uint32_t block, uint32_t force, uint32_t src = kData) {
        // The force word is the fifth argument, so it goes in a second list, apart from the first
        // four.
        return call(func_80036F30, {kQueue, channel, block, src}, {force});
    }
    // Byte i is seed + 7 * i modulo 256. As 7 is odd, the 32 bytes of a block all differ, so a
    // shifted or swapped copy shows up; pattern(3) starts 3, 10, 17.
    static std::array<uint8_t, 32> pattern(uint8_t seed) {
        std::array<uint8_t, 32> b;
        for (size_t i = 0; i < 32; ++i) b[i] = uint8_t(seed + 7 * i);
        return b;
    }
};

TEST_F(PakBlocks, RequestsCarryTheChannelSkipAddressAndChecksumBytes) {
    PakImage image;
    image.set_block(0, 0x123, pattern(3));
    plug_pak(2, image);
    ASSERT_EQ(read(2, 0x123), 0);
    EXPECT_EQ(block_at(kData), pattern(3));
    set_block_at(kData, pattern(9));
    ASSERT_EQ(write(2, 0x45, 0), 0);
    EXPECT_EQ(image.block(0, 0x45), (std::array<uint8_t, 32>{})) << "the test's image is a copy";
    std::array<uint8_t, 32> written;
    std::memcpy(written.data(), fake_bank(2, 0).data() + 32 * 0x45, 32);
    EXPECT_EQ(written, pattern(9));

    ASSERT_EQ(device.sent.size(), 2u);
    const auto& rd = device.sent[0];
    const auto& wr = device.sent[1];
    // Two zero bytes skip channels 0 and 1. Then come 0xFF, the send count 3, the receive count
    // 0x21 (32 data bytes and a checksum) and the read command 2. Block 0x123 starts at byte
    // 0x2460, whose low five bits are free to hold the address checksum.
    const uint8_t read_head[] = {0x00, 0x00, 0xFF, 0x03, 0x21, 0x02, 0x24, uint8_t(0x60 | pak_address_crc(0x123))};
    // A write sends 0x23 = 35 bytes: the command, two address bytes and 32 data bytes. One
    // checksum byte comes back. Block 0x45 lies at byte 0x08A0.
    const uint8_t write_head[] = {0x00, 0x00, 0xFF, 0x23, 0x01, 0x03, 0x08, uint8_t(0xA0 | pak_address_crc(0x45))};
    EXPECT_TRUE(std::equal(read_head, read_head + 8, rd.begin()));
    EXPECT_TRUE(std::equal(write_head, write_head + 8, wr.begin()));
    EXPECT_TRUE(std::equal(wr.begin() + 8, wr.begin() + 40, pattern(9).begin()));
    for (const auto* s : {&rd, &wr}) {
        // Counted from the channel's first byte, the header takes 6 bytes and the data 32, so the
        // checksum's answer slot is byte 38 and the end byte follows it. The 2 is the skip for
        // channel 2.
        EXPECT_EQ((*s)[2 + 38], 0xFF);
        EXPECT_EQ((*s)[2 + 39], 0xFE);
        EXPECT_EQ((*s)[63], 1) << "status word";
    }
    EXPECT_EQ(device.address_checksum_errors, 0);
    // The last command and the channel are remembered here; the next test shows that a request is
    // reused only while both still match.
    EXPECT_EQ(w8(kLastCommand), kLastPakWrite);
    EXPECT_EQ(w32(kPakChannel), 2u);
}

TEST_F(PakBlocks, ARequestIsReusedOnlyForTheSameKindAndChannel) {
    plug_pak(0, PakImage());
    plug_pak(1, PakImage());
    // A command byte spoiled between two calls survives only when the request
    // is reused (the device does not answer command 0x07).
    const struct {
        const char* between;
        std::function<void()> run;
        int32_t second_read;
    } cases[] = {
        {"nothing", [] {}, kPakNoPak},
        {"a read of another channel", [&] { EXPECT_EQ(read(1, 9), 0); }, 0},
        {"a write", [&] { EXPECT_EQ(write(0, 9, 0), 0); }, 0},
        {"a controller count change", [&] { call(func_800309C0, {4}); }, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(read(0, 9), 0);
        // Channel 0 has no skip bytes, so its command byte is at offset 3.
        w8(kPakBuffer + 3, 0x07);
        c.run();
        // The step in between may have built a request of its own over the spoiled byte. Spoiling
        // it again means that the second read can succeed only by building the request anew.
        if (std::string(c.between) != "nothing") w8(kPakBuffer + 3, 0x07);
        EXPECT_EQ(read(0, 9), c.second_read) << c.between;
        // After the "nothing" case the spoiled request would still count as reusable, and the
        // first read of the next case would fail.
        w8(kLastCommand, kLastNone);
    }
}

TEST_F(PakBlocks, TheIdAreaIsWrittenOnlyWhenForced) {
    // Blocks 1, 3 and 6 are dropped unless force is exactly 1; a force of 2 does not count. Blocks
    // 0 and 7 lie outside the area, and 0x403 passes although its low byte is 3. A dropped write
    // still returns 0, so only the number of requests sent tells the cases apart.
    const struct {
        uint32_t block;
        uint32_t force;
        bool written;
    } cases[] = {{0, 0, true}, {1, 0, false}, {3, 0, false}, {3, 1, true}, {3, 2, false},
                 {6, 0, false}, {6, 1, true}, {7, 0, true}, {0x403, 0, true}};
    for (const auto& c : cases) {
        plug_pak(0, PakImage());
        device.sent.clear();
        set_block_at(kData, pattern(uint8_t(c.block)));
        EXPECT_EQ(write(0, c.block, c.force), 0);
        EXPECT_EQ(device.sent.size(), c.written ? 1u : 0u) << "block " << c.block << " force " << c.force;
    }
}

TEST_F(PakBlocks, DataChecksumFaultsAreRetriedFourTimesInAll) {
    // A bad data checksum leads to a channel status query, and its answer decides what follows.
    // Status 0x01 allows another try, up to four in all, so three bad answers still end in success
    // and a fourth gives kPakFailing. Any other status in the table ends the call after one try
    // with that status's own result.
    const struct {
        const char* what;
        bool write;
        int bad;
        uint8_t status; // what the channel status query finds
        int32_t result;
        int tries;
    } cases[] = {
        {"clean read", false, 0, 0x01, 0, 1},
        {"read good at the fourth try", false, 3, 0x01, 0, 4},
        {"read bad four times", false, 4, 0x01, kPakFailing, 4},
        {"read with the pak pulled", false, 1, 0x00, kPakNoPak, 1},
        {"read with another pak", false, 1, 0x03, kPakNewPak, 1},
        {"read with an address error", false, 1, 0x05, kPakFailing, 1},
        {"write bad four times", true, 4, 0x01, kPakFailing, 4},
        {"write good at the second try", true, 1, 0x01, 0, 2},
    };
    for (const auto& c : cases) {
        PakImage image;
        image.set_block(0, 20, pattern(1));
        FakeSerialDevice::Pak& pak = plug_pak(0, image);
        pak.status = c.status;
        device.pak_accesses.clear();
        (c.write ? device.bad_write_checksums : device.bad_read_checksums) = c.bad;
        set_block_at(kData, pattern(2));
        const int32_t r = c.write ? write(0, 20, 0) : read(0, 20);
        EXPECT_EQ(r, c.result) << c.what;
        // Block 20 starts at byte 640. Counting accesses to that address leaves out the status
        // queries made between tries.
        EXPECT_EQ(device.count_accesses(c.write, 20 * 32), c.tries) << c.what;
        // The target held pattern(2) before the call, so this shows that data is copied out only
        // once its checksum has matched.
        if (!c.write) EXPECT_EQ(block_at(kData), c.result == 0 ? pattern(1) : pattern(2)) << c.what << ": copied";
        // Clearing both counters keeps a case from depending on whether the one before used up its
        // faults.
        device.bad_read_checksums = device.bad_write_checksums = 0;
    }
}

TEST_F(PakBlocks, AChannelWithoutAPakGivesNoAnswerAndNoRetry) {
    device.channels[1].connected = true; // a controller, no pak
    set_block_at(kData, pattern(5));
    EXPECT_EQ(read(1, 20), kPakNoPak);
    EXPECT_EQ(write(1, 20, 0), kPakNoPak);
    // One exchange per call: a missing answer is reported at once, without a status query or a
    // second try.
    EXPECT_EQ(device.exchanges, 2);
    EXPECT_EQ(block_at(kData), pattern(5));
}

TEST_F(PakBlocks, ChannelStatusReadsTheStatusByteAndDropsTheInodeCache) {
    // The rows fix the order in which the status bits count. Without bit 0 there is no pak,
    // whatever else is set (0x02). With it, bit 1 means a new pak, even beside the error bit
    // (0x07). Bit 2 gives kPakFailing only when bit 1 is clear (0x05).
    const struct {
        bool connected;
        bool pak;
        uint8_t status;
        int32_t result;
    } cases[] = {{true, true, 0x01, 0},          {true, true, 0x00, kPakNoPak}, {true, true, 0x03, kPakNewPak},
                 {true, true, 0x07, kPakNewPak}, {true, true, 0x05, kPakFailing}, {true, true, 0x02, kPakNoPak},
                 {true, false, 0, kPakNoPak},    {false, true, 0x01, kPakNoPak}};
    for (const auto& c : cases) {
        // Starting from an empty channel removes the pak left by the row before, which the row
        // without a pak needs.
        device.channels[3] = {};
        device.channels[3].connected = c.connected;
        if (c.pak) plug_pak(3, PakImage()).status = c.status;
        // Naming bank 0 as cached makes the drop visible, and it is expected for failing statuses
        // too.
        w8(kInodeCacheBank, 0);
        EXPECT_EQ(call(func_80036030, {kQueue, 3}), c.result) << "status " << int(c.status);
        EXPECT_EQ(w8(kInodeCacheBank), kInodeCacheNone);
        EXPECT_EQ(w8(kLastCommand), kLastNone);
        // Three skip bytes lead to channel 3, then send 1, receive 3 and command 0. Three 0xFF
        // answer slots and the end byte follow.
        const uint8_t head[] = {0, 0, 0, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
        EXPECT_TRUE(std::equal(head, head + 10, device.sent.back().begin()));
    }
}

TEST_F(PakBlocks, BankSelectRemembersTheBankOnlyWhenWritten) {
    plug_pak(0, PakImage(4));
    w32(kRecord + kPakQueue, kQueue);
    w32(kRecord + kPakChannelWord, 0);
    // 0xFF is no bank of this pak, so the 2 found afterwards must come from the call.
    w8(kRecord + kPakActiveBank, 0xFF);
    EXPECT_EQ(call(func_80036240, {kRecord, 0x302}), 0);
    EXPECT_EQ(pak_byte(kPakActiveBank), 2) << "the low byte";
    EXPECT_EQ(device.channels[0].pak->select, 2);
    EXPECT_EQ(device.pak_accesses.back().address, 0x8000u);
    // With the pak gone the select write fails, and the record must go on naming bank 2, the last
    // one really selected.
    device.channels[0].pak.reset();
    EXPECT_EQ(call(func_80036240, {kRecord, 3}), kPakNoPak);
    EXPECT_EQ(pak_byte(kPakActiveBank), 2);
}

TEST_F(PakBlocks, PresenceMarksAnsweringChannelsThatHoldAPak) {
    // Bit n of the pattern stands for channel n and follows the pak-present bit, so 0x05 counts as
    // holding a pak and 0x04 does not. The check makes three passes, but stops after one when all
    // counted channels show the address error. An absent channel shows none, which keeps the three
    // passes; a count of 0 needs a single one.
    const struct {
        const char* what;
        uint32_t count;
        std::array<int, 4> channel; // -1 no controller, else the pak's status byte (0x100: no pak)
        uint8_t pattern;
        int exchanges;
    } cases[] = {
        {"mixed", 4, {0x01, 0x100, -1, 0x01}, 0b1001, 3},
        {"every channel with an address error", 4, {0x05, 0x05, 0x05, 0x04}, 0b0111, 1},
        {"an absent channel keeps the pass count", 4, {0x05, 0x05, 0x05, -1}, 0b0111, 3},
        {"no channels", 0, {0x01, 0x01, 0x01, 0x01}, 0, 1},
    };
    for (const auto& c : cases) {
        for (int ch = 0; ch < 4; ++ch) {
            device.channels[size_t(ch)] = {};
            device.channels[size_t(ch)].connected = c.channel[size_t(ch)] >= 0;
            if (c.channel[size_t(ch)] >= 0 && c.channel[size_t(ch)] < 0x100) {
                plug_pak(ch, PakImage()).status = uint8_t(c.channel[size_t(ch)]);
            }
        }
        call(func_800309C0, {c.count});
        // Reset after the count setter, so that only the presence check's own exchanges are
        // counted.
        device.exchanges = 0;
        // With no channels the result must be a written 0, not a byte left untouched.
        w8(kOut, 0xEE);
        EXPECT_EQ(call(func_80035810, {kQueue, kOut}), 0) << c.what;
        EXPECT_EQ(w8(kOut), c.pattern) << c.what;
        EXPECT_EQ(device.exchanges, c.exchanges) << c.what;
        EXPECT_EQ(w8(kLastCommand), 0) << c.what;
        EXPECT_EQ(w32(kLockQueue + 8), 1u) << c.what << ": the lock is free again";
    }
}

// ---- rumble ---------------------------------------------------------------------

class Rumble : public SerialTest {
protected:
    // The probe fills kRecord, and turn later works from that record alone. The channel is
    // therefore given only here, and a switch acts on the channel probed last.
    int32_t probe(uint32_t channel) { return call(func_800347D4, {kQueue, kRecord, channel}); }
    int32_t turn(uint32_t on) { return call(func_80034690, {kRecord, on}); }
    // Each channel has its own 64-byte block; channel 3's starts 192 bytes in.
    uint32_t motor_block(uint32_t channel) const { return kMotorBlocks + 64 * channel; }
};

TEST_F(Rumble, TheRuntimesPakProbesReadyAndSwitchesThePlayersMotor) {
    ASSERT_EQ(probe(0), 0);
    EXPECT_EQ(pak_status(), kFlagMotorReady);
    EXPECT_EQ(pak_byte(kPakActiveBank), 0x80);
    // A 35-byte write to address 0xC000 with checksum bits 0x1B. The 32 data bytes start at offset
    // 6 and the answer slot is byte 38, which puts the end byte at 39.
    const uint8_t head[] = {0xFF, 0x23, 0x01, 0x03, 0xC0, 0x1B};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(w8(motor_block(0) + i), head[i]) << i;
    EXPECT_EQ(w8(motor_block(0) + 39), 0xFE);

    // The low byte of a1 is what reaches the motor, but the result depends on the whole word.
    // 0x0101 sends 1 and succeeds. 0x100 sends 0, which stops the motor, and still returns
    // kPakFailing, while a plain 0 succeeds.
    const struct {
        uint32_t a1;
        int32_t result;
        bool motor;
    } switches[] = {{1, 0, true}, {0, 0, false}, {0x0101, 0, true}, {2, kPakFailing, false}, {0x100, kPakFailing, false}};
    for (const auto& s : switches) {
        g_ports.rumble.clear();
        // A held button request must not survive a motor switch, so one is pretended here and has
        // to be gone afterwards.
        w8(kLastCommand, kLastReadButtons);
        EXPECT_EQ(turn(s.a1), s.result) << std::hex << s.a1;
        EXPECT_EQ(g_ports.rumble, std::vector<bool>{s.motor}) << std::hex << s.a1;
        EXPECT_EQ(w8(kLastCommand), kLastNone);
        EXPECT_EQ(w32(motor_block(0) + 60), 1u);
        EXPECT_EQ(w8(motor_block(0) + 6), uint8_t(s.a1));
    }
}

TEST_F(Rumble, ASwitchBeforeASuccessfulProbeSendsNothing) {
    watch_runtime_transfers();
    // Clearing the status takes away the ready flag that a successful probe sets and that turn
    // asks for.
    w32(kRecord + kPakStatus, 0);
    EXPECT_EQ(turn(1), kPakInvalid);
    // The runtime answers pak commands on port 1 only.
    g_ports.connected[1] = true;
    EXPECT_EQ(probe(1), kPakNoPak);
    EXPECT_EQ(pak_status(), 0u);
    EXPECT_EQ(turn(1), kPakInvalid);
    // One request and one read-back. Both calls to turn gave up before touching the serial
    // interface.
    EXPECT_EQ(transfers().size(), 2u) << "only the probe's bank select";
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(w8(motor_block(1) + i), 0) << "no block built";
    EXPECT_TRUE(g_ports.rumble.empty());
}

TEST_F(Rumble, TheFakeDeviceTellsRumblePaksFromControllerPaks) {
    use_fake_device();
    device.channels[2].pak = FakeSerialDevice::Pak{};
    EXPECT_EQ(probe(2), kPakWrongDevice) << "a controller pak reads its bank back";
    EXPECT_EQ(pak_status(), 0u);

    device.channels[3].pak = FakeSerialDevice::Pak{.rumble = true};
    ASSERT_EQ(probe(3), 0);
    EXPECT_EQ(w8(motor_block(3) + 3), 0xFF) << "channel 3's block starts at byte 3";
    // Byte 39 of the block, moved on by the three skip bytes.
    EXPECT_EQ(w8(motor_block(3) + 42), 0xFE);
    EXPECT_EQ(turn(1), 0);
    EXPECT_EQ(turn(0), 0);
    EXPECT_EQ(device.channels[3].pak->motor, (std::vector<bool>{true, false}));
    EXPECT_EQ(device.address_checksum_errors, 0);

    // A new pak answering the first bank select: the probe selects 0x80 at once.
    device.channels[1].pak = FakeSerialDevice::Pak{.rumble = true, .status = 0x03};
    // The bad checksum on the first select makes the routine query the status, which is where it
    // learns of the new pak.
    device.bad_write_checksums = 1;
    device.pak_accesses.clear();
    EXPECT_EQ(probe(1), 0);
    EXPECT_EQ(device.count_accesses(true, 0x8000), 3) << "0xFE, then 0x80 twice";
    device.channels[0].pak = FakeSerialDevice::Pak{.rumble = true};
    device.bad_read_checksums = 1;
    device.channels[0].pak->status = 0x03;
    // A block read reports kPakNewPak for the same status; the probe turns it into kPakFailing.
    EXPECT_EQ(probe(0), kPakFailing) << "a new pak during the read counts as failing";
}

} // namespace
