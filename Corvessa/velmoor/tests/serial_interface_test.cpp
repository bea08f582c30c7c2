/*
 * Drives the serial interface through its raw transfer entry point, with 64-byte command buffers
 * placed in guest memory, and checks the bytes that come back. Direction 1 hands over a request
 * and direction 0 collects the answer, so a test puts a buffer, starts the first half, then the
 * second, and reads the same buffer. Behind the interface stand fake controllers and a fake pak
 * image held in globals, which the fixture resets before each of its tests. Two plain tests check
 * the pak checksum and the stick conversion directly, without guest memory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "velmoor/controller_pak.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"
#include "zarnet.h"

namespace {

namespace pak = velmoor::pak;

// What the fake input devices report, and what the interface asked of them.
struct FakeInput {
    std::array<bool, 4> connected{};
    std::array<uint16_t, 4> buttons{};
    std::array<float, 4> x{}, y{};
    // Tests compare this before and after a transfer, so a rise shows that the transfer polled the
    // devices.
    int polls = 0;
    std::vector<bool> rumble; // player 1's motor commands in order
};
// Held at namespace scope because the callbacks capture nothing; a test changes what a controller
// reports by assigning here between transfers.
FakeInput g_input;

std::array<uint8_t, pak::image_size> g_pak{};
// Counts calls to the storage's write callback, not bytes, and includes the calls made when an
// empty pak is formatted.
int g_pak_writes = 0;

void install_fakes() {
    g_input = FakeInput{};
    g_input.connected[0] = true;
    velmoor::input::set_callbacks({
        .poll_inputs = [] { ++g_input.polls; },
        .get_n64_input =
            [](int p, uint16_t* b, float* x, float* y) {
                *b = g_input.buttons[p];
                *x = g_input.x[p];
                *y = g_input.y[p];
                // Succeeds for unconnected players too, so the interface can learn that a port is
                // empty only from is_player_connected.
                return true;
            },
        .set_rumble = [](int p, bool on) { if (p == 0) g_input.rumble.push_back(on); },
        .is_player_connected = [](int p) { return g_input.connected[p]; },
    });
    // An all-zero image counts as an empty pak, so a fixture test that leaves it alone sees the
    // first pak access format it.
    g_pak.fill(0);
    g_pak_writes = 0;
    pak::set_storage({
        .read =
            [](uint32_t off, std::span<uint8_t> out) {
                // The caller must keep off plus the span's size within the image, since memcpy
                // checks nothing. Returning the full size reports that no byte was left out.
                std::memcpy(out.data(), g_pak.data() + off, out.size());
                return out.size();
            },
        .write =
            [](uint32_t off, std::span<const uint8_t> bytes) {
                ++g_pak_writes;
                std::memcpy(g_pak.data() + off, bytes.data(), bytes.size());
                return bytes.size();
            },
    });
}

using Buffer = std::array<uint8_t, 64>;

class SerialInterface : public ::testing::Test {
protected:
    static constexpr uint32_t buf_addr = 0x8009B080;
    velmoor::GuestMemory mem;
    uint8_t* rdram = nullptr;

    void SetUp() override {
        // A failed assertion leaves SetUp at once and GoogleTest then skips the test body, so no
        // test body runs with a null rdram.
        ASSERT_TRUE(mem.valid()) << mem.error();
        rdram = mem.base();
        install_fakes();
        velmoor::threads::init(rdram);
    }

    void TearDown() override { EXPECT_TRUE(velmoor::threads::park_all(2000)); }

    // Each call gets a fresh register file, so nothing carries over between calls. The result
    // register is dropped; tests look at the effects in guest memory instead.
    void call(void (*entry)(uint8_t*, zarnet_context*), uint32_t a0, uint32_t a1, uint32_t a2) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        ctx.r4 = zarnet_sext32(a0);
        ctx.r5 = zarnet_sext32(a1);
        ctx.r6 = zarnet_sext32(a2);
        entry(rdram, &ctx);
    }
    // Reads the count field, 8 bytes into the queue record, so messages can be counted without
    // receiving them.
    int32_t queued(uint32_t queue) { return zarnet_mem::read_s32(rdram, zarnet_sext32(queue + 8)); }

    // Direction 1 is the write half and 0 the read half. The result is compared as a full 64-bit
    // register, so a refusal must be a sign-extended -1; 0x00000000FFFFFFFF would not match.
    int64_t raw_dma(int direction, uint32_t addr = buf_addr) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        ctx.r4 = static_cast<gpr>(direction);
        ctx.r5 = zarnet_sext32(addr);
        __osSiRawStartDma_zarnet(rdram, &ctx);
        return static_cast<int64_t>(ctx.r2);
    }
    void put(const Buffer& b) {
        // All 64 bytes are replaced, so nothing of an earlier request or answer remains in the
        // buffer.
        for (uint32_t i = 0; i < 64; ++i) zarnet_mem::write_u8(rdram, zarnet_sext32(buf_addr + i), b[i]);
    }
    Buffer get() {
        Buffer b;
        for (uint32_t i = 0; i < 64; ++i) b[i] = zarnet_mem::read_u8(rdram, zarnet_sext32(buf_addr + i));
        return b;
    }
    // A full exchange: write the request and execute it, then read back.
    Buffer exchange(const Buffer& request) {
        put(request);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions work only in functions
        // that return void.
        EXPECT_EQ(raw_dma(1), 0);
        EXPECT_EQ(raw_dma(0), 0);
        return get();
    }
};

// The game's request for every channel: {0xFF, tx 1, rx, command, 0xFF x 4}
// per channel, then 0xFE; byte 63 holds the buffer's status word.
Buffer per_channel_request(uint8_t rx, uint8_t command, int channels = 4) {
    // The receive length sits at byte 8 * c + 2 and the command after it, so channel c's answer
    // starts at 8 * c + 4. For channel 1 these are bytes 10 and 12.
    Buffer b{};
    for (int c = 0; c < channels; ++c) {
        const uint8_t block[8] = {0xFF, 0x01, rx, command, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(&b[8 * c], block, 8);
    }
    // The end marker follows the last block: byte 32 for four channels, byte 8 for one.
    b[8 * channels] = 0xFE;
    b[63] = 0x01;
    return b;
}

// A pak block request on channel 0: read (tx 3, rx 33) or write (tx 35, rx 1).
Buffer pak_request(bool write, uint32_t addr, const uint8_t* data = nullptr) {
    // Both forms fill bytes 0 to 38. A write sends command, two address bytes and 32 data bytes (1
    // + 2 + 32 = 35) and gets one checksum byte; a read sends 3 bytes and gets 32 data bytes plus
    // the checksum. Either way the data lies at bytes 6 to 37 and the checksum at 38.
    Buffer b{};
    b.fill(0xFF);
    b[1] = write ? 0x23 : 0x03;
    b[2] = write ? 0x01 : 0x21;
    b[3] = write ? 0x03 : 0x02;
    b[4] = static_cast<uint8_t>(addr >> 8);
    // Block addresses are multiples of 32, which leaves the low five bits free: 0x7FE0 goes out as
    // 0x7F, 0xF5.
    b[5] = static_cast<uint8_t>(addr | 0x15); // address checksum bits: ignored
    if (write) std::memcpy(&b[6], data, 32);
    b[39] = 0xFE;
    b[60] = b[61] = b[62] = 0;
    b[63] = 1;
    return b;
}

TEST_F(SerialInterface, CommandBlocksGetTheControllersAnswers) {
    g_input.connected[1] = true;
    // Channels 2 and 3 are unconnected yet hold every button, so a value leaking from an empty
    // port would show up in place of the untouched 0xFF bytes.
    g_input.buttons = {0x8020, 0x1000, 0xFFFF, 0xFFFF};
    g_input.x[0] = 1.0f;
    g_input.y[0] = -0.4f;

    struct Case {
        const char* what;
        Buffer request;
        std::vector<std::pair<int, std::vector<uint8_t>>> expect; // (byte, bytes there)
    };
    // Here the interface must leave the block as it was, without even an error bit in the receive
    // length.
    Buffer overlong{};
    overlong.fill(0xFF);
    overlong[1] = 0x3E; // tx 62 from byte 1: the block would reach past byte 64
    overlong[2] = 0x01;
    overlong[3] = 0x00;
    overlong[63] = 0x01;
    // Channel 1 is connected, so its block would be answered if the walk went on; the test expects
    // its bytes unchanged.
    Buffer ended = per_channel_request(0x03, 0x00);
    ended[8] = 0xFE; // the walk stops before channel 1
    Buffer unknown = per_channel_request(0x03, 0x10, 1);
    // The zero at byte 0 uses up channel 0 and the 0xFF at byte 1 is padding, so this block
    // belongs to channel 1 and its receive length is at byte 3.
    Buffer pak_on_ch1{};
    pak_on_ch1.fill(0xFF);
    pak_on_ch1[0] = 0x00; // skip channel 0
    pak_on_ch1[2] = 0x03;
    pak_on_ch1[3] = 0x21;
    pak_on_ch1[4] = 0x02;
    pak_on_ch1[40] = 0xFE;
    pak_on_ch1[63] = 0x01;

    // A failed command shows as bit 7 set in the receive length, with the answer bytes left at
    // 0xFF: 0x03 becomes 0x83, 0x04 becomes 0x84 and 0x21 becomes 0xA1. The status answer carries
    // the type 0x0005 low byte first, then 1 for the port with a pak. Buttons come high byte
    // first, so 0x8020 reads 0x80, 0x20, followed by the stick's x and y.
    const Case cases[] = {
        {"status",
         per_channel_request(0x03, 0x00),
         {{2, {0x03, 0x00, 0x05, 0x00, 0x01}},
          {10, {0x03, 0x00, 0x05, 0x00, 0x00}},
          {18, {0x83, 0x00, 0xFF, 0xFF, 0xFF}},
          {26, {0x83}}}},
        {"reset answers like status", per_channel_request(0x03, 0xFF, 1), {{2, {0x03, 0xFF, 0x05, 0x00, 0x01}}}},
        {"buttons",
         per_channel_request(0x04, 0x01),
         {{2, {0x04, 0x01, 0x80, 0x20, 85, static_cast<uint8_t>(-34)}},
          {10, {0x04, 0x01, 0x10, 0x00, 0x00, 0x00}},
          {18, {0x84, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"status with too short a receive length", per_channel_request(0x02, 0x00, 1), {{2, {0x82, 0x00, 0xFF}}}},
        {"block reaching past byte 64", overlong, {{1, {0x3E, 0x01, 0x00, 0xFF}}}},
        {"end marker", ended, {{2, {0x03, 0x00, 0x05}}, {8, {0xFE, 0x01, 0x03, 0x00, 0xFF, 0xFF}}}},
        {"unknown command", unknown, {{2, {0x83, 0x10, 0xFF}}}},
        {"pak command off channel 0", pak_on_ch1, {{3, {0xA1, 0x02}}}},
    };
    for (const Case& c : cases) {
        Buffer answer = exchange(c.request);
        for (const auto& [at, bytes] : c.expect) {
            for (size_t k = 0; k < bytes.size(); ++k) {
                EXPECT_EQ(answer[at + k], bytes[k]) << c.what << ": byte " << at + k;
            }
        }
        EXPECT_EQ(answer[63], 0x01) << c.what << ": the status word is left alone";
    }
}

// Nothing receives from the queue, so its count adds up: 0 before registration, 2 after one
// exchange, 3 after the refused half. Capacity 4 leaves room for all of them, and completions from
// before the registration are not delivered later.
TEST_F(SerialInterface, EachHalfPostsTheSerialEvent) {
    const uint32_t queue = 0x80057008, array = 0x80057020;
    call(osCreateMesgQueue_zarnet, queue, array, 4);
    exchange(per_channel_request(0x04, 0x01));
    EXPECT_EQ(queued(queue), 0) << "nothing registered yet";
    call(osSetEventMesg_zarnet, 5, queue, 0x55);
    exchange(per_channel_request(0x04, 0x01));
    EXPECT_EQ(queued(queue), 2);
    EXPECT_EQ(zarnet_mem::read_u32(rdram, zarnet_sext32(array)), 0x55u);
    EXPECT_EQ(raw_dma(1, 0xA0000000), -1);
    EXPECT_EQ(queued(queue), 3) << "a refused exchange still completes";
}

TEST_F(SerialInterface, EveryReadOfTheHeldButtonRequestIsFresh) {
    // The game's controller service: the request is sent once, then every
    // poll only reads back (its buffer already holds the request).
    put(per_channel_request(0x04, 0x01));
    ASSERT_EQ(raw_dma(1), 0);
    const uint16_t presses[] = {0x8000, 0x0000, 0x4000, 0x0020, 0x0000};
    for (uint16_t held : presses) {
        // The buttons change after the write half, so the right answer can come only from running
        // the held request again during the read half. The zero entries catch a button that stays
        // set after its release.
        g_input.buttons[0] = held;
        int polls_before = g_input.polls;
        ASSERT_EQ(raw_dma(0), 0);
        Buffer answer = get();
        // The receive length must come back without error bits, or the buffer would no longer hold
        // a valid request for the next poll.
        EXPECT_EQ(answer[2], 0x04);
        EXPECT_EQ((answer[4] << 8) | answer[5], held);
        EXPECT_GT(g_input.polls, polls_before) << "input is polled on the read half";
    }
}

TEST_F(SerialInterface, ReadHalfDoesNotRepeatPakWrites) {
    uint8_t data[32];
    std::iota(data, data + 32, 0);
    put(pak_request(true, 0x0100, data));
    ASSERT_EQ(raw_dma(1), 0);
    // Taken after the write half, because that first access also formats the empty pak and so
    // makes more than one storage write. Only the read halves are measured.
    int writes = g_pak_writes;
    ASSERT_EQ(raw_dma(0), 0);
    ASSERT_EQ(raw_dma(0), 0);
    EXPECT_EQ(g_pak_writes, writes);
    // 0x33 is the checksum of the bytes 0 to 31, the same vector that DataCrcVectors checks.
    EXPECT_EQ(get()[38], 0x33) << "the write's answer survives the read halves";
}

TEST(PakChecksum, DataCrcVectors) {
    struct Case {
        const char* what;
        std::array<uint8_t, 32> bytes;
        uint8_t crc;
    };
    std::array<uint8_t, 32> zeros{}, ones{}, ff{}, first_one{}, ramp{};
    ones.fill(0x01);
    ff.fill(0xFF);
    first_one[0] = 1;
    std::iota(ramp.begin(), ramp.end(), 0);
    const Case cases[] = {
        {"zeros", zeros, 0x00}, {"0xFF", ff, 0x0A}, {"1 then zeros", first_one, 0x04},
        {"0..31", ramp, 0x33},  {"0x01", ones, 0xEB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pak::data_crc(c.bytes), c.crc) << c.what;
    }
}

// Pak fields are stored high byte first: the bytes 0x00, 0x03 give 3.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

TEST_F(SerialInterface, FirstPakAccessFormatsAnEmptyPak) {
    // Address 0x0020 is byte 32 of the image. Formatting must finish before this read is answered,
    // since the answer is compared with the newly written block.
    Buffer answer = exchange(pak_request(false, 0x0020)); // block 1: the id
    ASSERT_EQ(answer[2], 0x21) << "channel 0 answers pak reads";
    EXPECT_EQ(std::memcmp(&answer[6], &g_pak[32], 32), 0);
    EXPECT_EQ(answer[38], pak::data_crc(std::span<const uint8_t, 32>(&g_pak[32], 32)));

    // The id block, checked the way the game's file system checks it.
    const uint8_t* id = &g_pak[32];
    // Both sums run over the 14 halfwords in bytes 0 to 27 and wrap at 16 bits. Each halfword and
    // its complement add up to 0xFFFF, so the two sums together always give 0xFFF2; a sum of
    // 0x0100 goes with 0xFEF2.
    uint16_t sum = 0, complement_sum = 0;
    for (int i = 0; i < 28; i += 2) {
        sum = static_cast<uint16_t>(sum + be16(id + i));
        complement_sum = static_cast<uint16_t>(complement_sum + static_cast<uint16_t>(~be16(id + i)));
    }
    EXPECT_EQ(be16(id + 28), sum);
    EXPECT_EQ(be16(id + 30), complement_sum);
    EXPECT_EQ(be16(id + 24) & 1, 1) << "device word bit 0";
    EXPECT_EQ(id[26], 1) << "one bank";
    for (int block : {3, 4, 6}) {
        EXPECT_EQ(std::memcmp(&g_pak[32 * block], id, 32), 0) << "id copy in block " << block;
    }

    // Inode page (page 1) and its backup (page 2): data pages 5-127 free, sum
    // of the bytes from unit 5 on in byte 1.
    const uint8_t* inode = &g_pak[256];
    // Units are two bytes wide, so unit 5 starts at byte 10. With 123 free units of value 3 the
    // sum is 369, or 0x171, and byte 1 holds 0x71.
    unsigned page_sum = 0;
    for (int i = 10; i < 256; ++i) page_sum += inode[i];
    EXPECT_EQ(inode[1], page_sum & 0xFF);
    for (int unit = 5; unit < 128; ++unit) {
        ASSERT_EQ(be16(inode + 2 * unit), 0x0003) << "unit " << unit;
    }
    EXPECT_EQ(std::memcmp(&g_pak[512], inode, 256), 0);
    // Empty directory (pages 3 and 4).
    for (int i = 768; i < 1280; ++i) ASSERT_EQ(g_pak[i], 0) << "directory byte " << i;
}

TEST_F(SerialInterface, PakImageRoundTripAndAUsedImageIsNotFormatted) {
    // One nonzero byte anywhere, here the last one, must be enough to keep the image from being
    // formatted. The write below replaces it, so that decision has to come before the data is
    // stored.
    g_pak[0x7FFF] = 0x5A; // a used image
    uint8_t data[32];
    for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(0xC0 + i);
    Buffer w = exchange(pak_request(true, 0x7FE0, data));
    EXPECT_EQ(w[2], 0x01);
    EXPECT_EQ(w[38], pak::data_crc(std::span<const uint8_t, 32>(data, 32)));
    Buffer r = exchange(pak_request(false, 0x7FE0));
    EXPECT_EQ(std::memcmp(&r[6], data, 32), 0);
    EXPECT_EQ(r[38], w[38]);
    // Byte 26 of the id block is the bank count, which formatting would have set to 1.
    EXPECT_EQ(g_pak[32 + 26], 0) << "no id block was written over a used image";
}

TEST_F(SerialInterface, BankRegisterSwitchesRumbleModeAndTheMotor) {
    uint8_t fill80[32], fillFE[32], on[32], off[32];
    std::memset(fill80, 0x80, 32);
    std::memset(fillFE, 0xFE, 32);
    std::memset(on, 0x01, 32);
    std::memset(off, 0x00, 32);
    // Reads a block at the given address; in the answer, byte 6 is the first data byte and byte 37
    // the last.
    auto read_id = [&](uint32_t addr) { return exchange(pak_request(false, addr)); };

    EXPECT_EQ(read_id(0x8000)[37], 0x00) << "controller-pak mode reads zeros";
    exchange(pak_request(true, 0x8000, fill80));
    EXPECT_EQ(read_id(0x8000)[37], 0x80) << "rumble mode identifies itself";
    // 0x8FE0 is the last 32-byte block below 0x9000, so this and the next check pin down the end
    // of the identifying range.
    EXPECT_EQ(read_id(0x8FE0)[6], 0x80);
    EXPECT_EQ(read_id(0x9000)[6], 0x00) << "only below 0x9000";

    Buffer a = exchange(pak_request(true, 0xC000, on));
    EXPECT_EQ(a[38], 0xEB);
    exchange(pak_request(true, 0xC000, off));
    exchange(pak_request(true, 0xC000, on));
    // The motor is still running here, so leaving rumble mode has to stop it. That gives the
    // fourth command in the list below, although no off block was sent; entering rumble mode adds
    // none.
    exchange(pak_request(true, 0x8000, fillFE)); // back to a controller pak: motor off
    EXPECT_EQ(read_id(0x8000)[37], 0x00);
    EXPECT_EQ(g_input.rumble, (std::vector<bool>{true, false, true, false}));
}

TEST_F(SerialInterface, ContInitReportsConnectedPorts) {
    g_input.connected[2] = true;
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    // A nonzero start value proves that the routine itself writes the 0 result.
    ctx.r2 = 77;
    ctx.r5 = zarnet_sext32(0x800571D8);
    ctx.r6 = zarnet_sext32(0x80057028);
    osContInit_zarnet(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    // Bit p stands for port p: ports 0 and 2 are connected, giving 1 + 4 = 5.
    EXPECT_EQ(zarnet_mem::read_u8(rdram, zarnet_sext32(0x800571D8)), 0b0101);
    const struct {
        uint16_t type;
        uint8_t status, error;
    } expected[] = {{0x0005, 1, 0}, {0, 0, 8}, {0x0005, 0, 0}, {0, 0, 8}};
    for (uint32_t p = 0; p < 4; ++p) {
        // Records are 4 bytes apart: a 16-bit type, then status, then error. An empty port has
        // error 8 and zeros elsewhere, and only port 0 reports a pak in its status.
        gpr rec = zarnet_sext32(0x80057028 + 4 * p);
        EXPECT_EQ(zarnet_mem::read_u16(rdram, rec), expected[p].type) << p;
        EXPECT_EQ(zarnet_mem::read_u8(rdram, rec + 2), expected[p].status) << p;
        EXPECT_EQ(zarnet_mem::read_u8(rdram, rec + 3), expected[p].error) << p;
    }
}

TEST_F(SerialInterface, BufferOutsideGuestMemoryIsRefused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(raw_dma(1, 0xA0000000), -1);
    // This buffer starts below 0xA0000000 but its 64 bytes run to 0xA0000030, so the whole range
    // has to be checked and not just the start.
    EXPECT_EQ(raw_dma(0, 0x9FFFFFF0), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0xA0000000 lies outside guest memory"), std::string::npos) << err;
}

TEST(StickConversion, AxisToSignedByte) {
    // Full deflection maps to 85 and fractions round to the nearest step: 0.5 gives 42.5 and so
    // 43, -0.4 gives -34. Values past the signed byte are clamped, as 3.0 would give 255 and
    // becomes 127, and NaN counts as a centred stick.
    const std::pair<float, int> cases[] = {{0.0f, 0},    {1.0f, 85},   {-1.0f, -85}, {0.5f, 43},
                                           {-0.4f, -34}, {3.0f, 127},  {-3.0f, -128}, {NAN, 0}};
    for (auto [axis, value] : cases) {
        EXPECT_EQ(velmoor::input::stick_to_s8(axis), value) << axis;
    }
}

} // namespace
