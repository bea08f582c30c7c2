// The game's controller requests over the runtime's serial interface:
// packing, answers into status and pad records, request reuse, the count
// setter and the access lock.
#include "serial_fixture.hpp"

GAME_DECL(80030430);
GAME_DECL(800304B0);
GAME_DECL(800304D0);
GAME_DECL(80030558);
GAME_DECL(8003084C);
GAME_DECL(800309C0);
GAME_DECL(80032DF0);
GAME_DECL(80032E44);
GAME_DECL(80032EB0);
GAME_DECL(80036030);

namespace {

using namespace serial_test;

// Wraps the two kinds of poll, status and buttons. Each start is split from the unpacking call
// that turns the answers into records, as in the game's routines.
class Controllers : public SerialTest {
protected:
    void set_count(uint32_t n) { EXPECT_EQ(call(func_800309C0, {n}), 0); }
    // A start leaves the read-back's message for its caller, who takes it
    // before unpacking.
    int32_t start(TranslatedFunc* f) {
        const int32_t r = call(f, {kQueue});
        EXPECT_EQ(queued(), 1) << "the read-back's message";
        // The last argument 0 asks for no waiting, so an empty queue fails here and does not hang
        // the test.
        EXPECT_EQ(os(osRecvMesg_zarnet, {kQueue, 0, 0}), 0);
        return r;
    }
    int32_t start_status() { return start(func_80030430); }
    int32_t start_read() { return start(func_800304D0); }
};

TEST_F(Controllers, CountSetterKeepsTheLowByteBelowFiveElseFour) {
    // Only the low byte of the argument counts. 0x103 gives 3 and 0xFFFFFF02 gives 2, while 0x1FF
    // has the low byte 0xFF, which is above 4 and becomes 4.
    const struct {
        uint32_t a0;
        uint8_t count;
    } cases[] = {{0, 0}, {3, 3}, {4, 4}, {5, 4}, {7, 4}, {0x103, 3}, {0x1FF, 4}, {0xFFFFFF02, 2}};
    for (const auto& c : cases) {
        // Pretends that a button request is held, so that the reset by the setter can be seen.
        w8(kLastCommand, kLastReadButtons);
        set_count(c.a0);
        EXPECT_EQ(w8(kControllerCount), c.count) << std::hex << c.a0;
        EXPECT_EQ(w8(kLastCommand), kLastNone) << "the held request is invalidated";
    }
    EXPECT_EQ(queued(), 0);
}

TEST_F(Controllers, PackedRequestsHoldOneBlockPerCountedChannel) {
    watch_runtime_transfers();
    for (uint32_t count : {0u, 2u, 4u}) {
        for (bool buttons : {false, true}) {
            // Setting the count drops the held request, so every round sends its own: transfer 1
            // is the request going out, 0 the answer coming back.
            set_count(count);
            forget_transfers();
            buttons ? start_read() : start_status();
            ASSERT_EQ(transfers(), (std::vector<int>{1, 0}));
            std::array<uint8_t, 64> expected{};
            for (uint32_t c = 0; c < count; ++c) {
                const uint8_t block[8] = {0xFF, 0x01, uint8_t(buttons ? 0x04 : 0x03), uint8_t(buttons ? 0x01 : 0x00),
                                          0xFF, 0xFF, 0xFF, 0xFF};
                std::copy(block, block + 8, expected.begin() + 8 * c);
            }
            // The end byte follows the last 8-byte block directly, at offset 16 for two channels.
            // The bytes between it and the status word stay zero.
            expected[8 * count] = 0xFE;
            expected[63] = 1; // the buffer's status word
            EXPECT_EQ(sent()[0], expected) << "count " << count << (buttons ? " buttons" : " status");
        }
    }
}

TEST_F(Controllers, StatusAnswersFillTheRecordsOfAnsweringChannels) {
    g_ports.connected = {true, false, true, false};
    set_count(4);
    // The fill value shows which bytes of a record are left alone when its controller does not
    // answer.
    for (uint32_t i = 0; i < 16; ++i) w8(kData + i, 0xAA);
    w8(kOut, 0xFF);
    EXPECT_EQ(start_status(), 0);
    call(func_800304B0, {kData});
    // Both routines unpack the same answers. This one also writes the mask of answering channels,
    // and it gets its own record area so that the records checked below are those of the first
    // call.
    call(func_8003084C, {kOut, kData + 32});
    EXPECT_EQ(w8(kOut), 0b0101);
    // Port 1 holds the runtime's pak; an absent controller keeps the record's
    // old type and status and gets error 8.
    const std::array<uint8_t, 4> expected[4] = {
        {0x00, 0x05, 0x01, 0x00}, {0xAA, 0xAA, 0xAA, 0x08}, {0x00, 0x05, 0x00, 0x00}, {0xAA, 0xAA, 0xAA, 0x08}};
    for (uint32_t c = 0; c < 4; ++c) {
        std::array<uint8_t, 4> rec{};
        for (uint32_t i = 0; i < 4; ++i) rec[i] = w8(kData + 4 * c + i);
        EXPECT_EQ(rec, expected[c]) << "channel " << c;
        // Read as a halfword, the first two bytes form the type in big-endian order.
        EXPECT_EQ(w16(kData + 4 * c), c % 2 == 0 ? 0x0005 : 0xAAAA);
    }
}

TEST_F(Controllers, ButtonAnswersFillThePadRecordsAndAbsentPadsKeepTheirs) {
    g_ports.connected = {true, true, false, false};
    g_ports.buttons = {0x8001, 0x0020, 0x1111, 0x2222};
    // Full deflection becomes 85 and a half becomes 43, from 42.5. Negative values are stored in
    // two's complement, so -1.0 gives 0xAB.
    g_ports.x = {1.0f, 0.5f, 0.3f, 0.3f};
    g_ports.y = {-1.0f, 0.0f, 0.3f, 0.3f};
    set_count(4);
    // Records are 6 bytes apart but only five bytes are filled. The sixth keeps 0xCC even for pads
    // that answer.
    for (uint32_t i = 0; i < 24; ++i) w8(kData + i, 0xCC);
    EXPECT_EQ(start_read(), 0);
    call(func_80030558, {kData});
    struct Pad {
        uint16_t buttons;
        uint8_t x, y, error, sixth;
    };
    const Pad expected[4] = {{0x8001, 85, uint8_t(-85), 0, 0xCC},
                             {0x0020, 43, 0, 0, 0xCC},
                             {0xCCCC, 0xCC, 0xCC, 8, 0xCC},
                             {0xCCCC, 0xCC, 0xCC, 8, 0xCC}};
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t rec = kData + 6 * c;
        EXPECT_EQ(w16(rec), expected[c].buttons) << "channel " << c;
        EXPECT_EQ(w8(rec + 2), expected[c].x) << "channel " << c;
        EXPECT_EQ(w8(rec + 3), expected[c].y) << "channel " << c;
        EXPECT_EQ(w8(rec + 4), expected[c].error) << "channel " << c;
        EXPECT_EQ(w8(rec + 5), expected[c].sixth) << "channel " << c;
    }
    // The next poll reads fresh buttons through the read half alone.
    g_ports.buttons[0] = 0x0004;
    // Watching starts after the first poll, so the list below holds only the second one's
    // transfers.
    watch_runtime_transfers();
    EXPECT_EQ(start_read(), 0);
    call(func_80030558, {kData});
    EXPECT_EQ(transfers(), std::vector<int>{0});
    EXPECT_EQ(w16(kData), 0x0004);
}

TEST_F(Controllers, ARequestIsSentOnlyWhenTheBuffersHoldAnotherOne) {
    set_count(4);
    watch_runtime_transfers();
    // The steps form a chain: what each one expects depends on the request the step before left in
    // the buffers. Repeating a kind needs only the read-back {0}. A change of kind, the count
    // setter or a pak request forces a new send first, {1, 0}. The setter itself transfers
    // nothing.
    const struct {
        const char* step;
        std::function<void()> run;
        std::vector<int> transfers;
    } steps[] = {
        {"first read", [&] { start_read(); }, {1, 0}},
        {"second read", [&] { start_read(); }, {0}},
        {"status after reads", [&] { start_status(); }, {1, 0}},
        {"second status", [&] { start_status(); }, {0}},
        {"read after status", [&] { start_read(); }, {1, 0}},
        {"count setter", [&] { set_count(4); }, {}},
        {"read after the count setter", [&] { start_read(); }, {1, 0}},
        {"pak channel status", [&] { call(func_80036030, {kQueue, 0}); }, {1, 0}},
        {"read after a pak request", [&] { start_read(); }, {1, 0}},
    };
    for (const auto& s : steps) {
        forget_transfers();
        s.run();
        EXPECT_EQ(transfers(), s.transfers) << s.step;
        EXPECT_EQ(queued(), 0) << s.step;
    }
}

TEST_F(Controllers, WithNoChannelsTheStartsExchangeTheEndByteAndTheGetsWriteNothing) {
    set_count(0);
    for (uint32_t i = 0; i < 24; ++i) w8(kData + i, 0x77);
    w8(kOut, 0xFF);
    watch_runtime_transfers();
    EXPECT_EQ(start_status(), 0);
    call(func_8003084C, {kOut, kData});
    EXPECT_EQ(start_read(), 0);
    call(func_80030558, {kData});
    // Even without channels a status request and a button request count as different, so both are
    // sent in full.
    EXPECT_EQ(transfers(), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(sent()[0][0], 0xFE);
    // The mask is written although no channel is looked at; the records are not.
    EXPECT_EQ(w8(kOut), 0);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(w8(kData + i), 0x77) << i;
}

TEST_F(Controllers, TheAccessLockHoldsOneTokenCreatedOnce) {
    // The queue's count of waiting messages. 1 means the token is there and the lock is free, 0
    // means it is taken.
    constexpr uint32_t kValid = kLockQueue + 8;
    // The first taking creates the queue, puts the token in and removes it again, all in one call.
    call(func_80032E44, {});
    EXPECT_EQ(w32(kLockCreated), 1u);
    EXPECT_EQ(w32(kLockQueue + 16), 1u) << "one slot";
    EXPECT_EQ(w32(kValid), 0u) << "taken";
    call(func_80032EB0, {});
    EXPECT_EQ(w32(kValid), 1u);
    // Releasing a free lock must return without waiting for room and must not add a second token.
    call(func_80032EB0, {});
    EXPECT_EQ(w32(kValid), 1u) << "a second release finds the slot full";
    call(func_80032E44, {});
    EXPECT_EQ(w32(kValid), 0u) << "taken again without creating the queue anew";
    // Called directly while the token is out, the creation routine starts the queue afresh, which
    // frees the lock whoever held it.
    call(func_80032DF0, {});
    EXPECT_EQ(w32(kValid), 1u) << "the creation routine puts a fresh token in";
}

} // namespace
