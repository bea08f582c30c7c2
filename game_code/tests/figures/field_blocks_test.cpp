// The field-block codec (57 byte fields <-> 21 packed bytes, two tails chosen
// by byte 11) and the copy of a 64-byte colour block.
#include <random>
#include <vector>

#include "game_test_kit.hpp"

// Checks a codec that packs a 57-byte block of small fields into 21 bytes and unpacks it again,
// and a routine that copies one 64-byte block out of a table. The width tables describe the packed
// layout: common fields first, then byte 11 as a selector, then one of two tails. Round trips
// compare unpacked bytes with the source, while fixed blocks pin down bit positions. Sentinel
// bytes reveal what a routine leaves alone.
GAME_DECL(8001C37C);
GAME_DECL(8001C42C);
GAME_DECL(8001C770);

namespace {

using namespace game_test;

constexpr uint32_t kPacked = 0x80300000, kBlock = 0x80300100, kUnpacked = 0x80300200;
constexpr uint32_t kBlockSize = 57, kPackedSize = 21;
// No transported field is wider than seven bits, so an unpacked value is at most 0x7F and can
// never be mistaken for this marker.
constexpr uint8_t kUntouched = 0xEE;

struct Width {
    uint32_t offset, bits;
};
// Every transported byte and its width, per tail (byte 11 travels in both).
const std::vector<Width> kCommon = {
    {0, 4},  {1, 2},  {3, 7},  {4, 5},  {5, 5},  {6, 6},  {7, 5},  {8, 5},  {30, 3}, {31, 5}, {32, 5}, {33, 2},
    {34, 5}, {36, 2}, {37, 5}, {39, 4}, {42, 4}, {43, 5}, {45, 4}, {46, 5}, {48, 4}, {49, 5}, {51, 6}, {52, 5},
    {53, 5}, {54, 5}, {55, 5}, {56, 5}, {10, 3},
};
// These add up to 32 bits; bytes 9 and 18 share another four, which makes 36. The other tail also
// takes 36, so both end at bit 168, the full 21 bytes.
const std::vector<Width> kTailSet = {{15, 2}, {12, 5}, {21, 5}, {19, 5}, {20, 5}, {22, 5}, {23, 5}};
const std::vector<Width> kTailClear = {{9, 3}, {15, 4}, {12, 7}, {18, 7}, {21, 5}, {24, 5}, {27, 5}};

class FieldBlocks : public GameCodeTest {
protected:
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, v);
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = w8(at + i);
        return out;
    }
    // Packs `block` and unpacks it over a block of kUntouched bytes.
    void round_trip(const std::vector<uint8_t>& block) {
        for (uint32_t i = 0; i < kBlockSize; ++i) w8(kBlock + i, block[i]);
        fill(kPacked, kPackedSize, 0x5A); // the packer clears it first
        call(func_8001C42C, {kPacked, kBlock});
        fill(kUnpacked, kBlockSize, kUntouched);
        call(func_8001C770, {kPacked, kUnpacked});
    }
    // A block whose every transported field holds a value that fits.
    std::vector<uint8_t> random_block(std::mt19937& rng, bool tail_set) {
        std::vector<uint8_t> block(kBlockSize);
        // Bytes outside the chosen tail keep this noise, so a packer that read them by mistake
        // would upset the round trip.
        for (auto& b : block) b = uint8_t(rng());
        auto fit = [&](const std::vector<Width>& fields) {
            for (const auto& f : fields) block[f.offset] = uint8_t(rng() & ((1u << f.bits) - 1));
        };
        fit(kCommon);
        fit(tail_set ? kTailSet : kTailClear);
        block[11] = tail_set ? 1 : 0;
        if (tail_set) { // 18 + 5 * 9 must fit four bits
            // The limits 2 and 4 give at most 4 + 5*2 = 14, and keeping byte 18 below 5 is what
            // allows the sum to be split again.
            block[9] = uint8_t(rng() % 3);
            block[18] = uint8_t(rng() % 5);
        }
        return block;
    }
};

TEST_F(FieldBlocks, BothTailsRoundTripEveryTransportedByte) {
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 rng(89);
    for (bool tail_set : {false, true}) {
        for (int n = 0; n < 40; ++n) {
            const auto block = random_block(rng, tail_set);
            round_trip(block);
            const auto out = bytes(kUnpacked, kBlockSize);
            std::vector<bool> transported(kBlockSize, false);
            for (const auto& f : kCommon) transported[f.offset] = true;
            for (const auto& f : tail_set ? kTailSet : kTailClear) transported[f.offset] = true;
            transported[11] = true;
            if (tail_set) transported[9] = transported[18] = true;
            for (uint32_t i = 0; i < kBlockSize; ++i) {
                // These two are written as zero whatever the source held, unlike bytes outside the
                // tail, which are not written.
                if (i == 2 || i == 40) {
                    EXPECT_EQ(out[i], 0) << "byte " << i << " travels with width 0";
                } else if (transported[i]) {
                    EXPECT_EQ(out[i], block[i]) << "byte " << i << " tail " << tail_set;
                } else {
                    EXPECT_EQ(out[i], kUntouched) << "byte " << i << " is not part of tail " << tail_set;
                }
            }
        }
    }
}

TEST_F(FieldBlocks, EachTailFillsAll168Bits) {
    // Every field at its largest value sets every bit but byte 11's when it is 0.
    for (bool tail_set : {false, true}) {
        std::vector<uint8_t> block(kBlockSize, 0);
        for (const auto& f : kCommon) block[f.offset] = uint8_t((1u << f.bits) - 1);
        for (const auto& f : tail_set ? kTailSet : kTailClear) block[f.offset] = uint8_t((1u << f.bits) - 1);
        block[11] = tail_set ? 1 : 0;
        if (tail_set) {
            block[9] = 3; // 0 + 5 * 3 = 15
            block[18] = 0;
        }
        round_trip(block);
        std::vector<uint8_t> expected(kPackedSize, 0xFF);
        // Bits are numbered from the low end of each byte: bit 131 is bit 3 of byte 16, and
        // clearing it turns 0xFF into 0xF7.
        if (!tail_set) expected[16] = 0xF7; // bit 131 is byte 11
        EXPECT_EQ(bytes(kPacked, kPackedSize), expected) << "tail " << tail_set;
    }
}

TEST_F(FieldBlocks, ThePairTravelsAsOneValue) {
    std::vector<uint8_t> block(kBlockSize, 0);
    block[11] = 1;
    block[9] = 2;
    block[18] = 4;
    round_trip(block);
    // The shared value is 4 + 5*2 = 14 = 0xE in the high nibble, and the selector adds 0x08.
    // Unpacking divides by 5: quotient 2 for byte 9, remainder 4 for byte 18.
    EXPECT_EQ(w8(kPacked + 16), 0xE8) << "byte 11 at bit 131, then 14 in bits 132-135";
    EXPECT_EQ(w8(kUnpacked + 9), 2);
    EXPECT_EQ(w8(kUnpacked + 18), 4);
}

TEST_F(FieldBlocks, AValueTooWideSpillsIntoTheNextField) {
    std::vector<uint8_t> block(kBlockSize, 0);
    // The packer does not mask its input, so callers must keep each field within its width or the
    // following field changes.
    block[0] = 0x1F; // four bits wide; its fifth bit lands in byte 1's field
    round_trip(block);
    EXPECT_EQ(w8(kPacked), 0x1F);
    EXPECT_EQ(w8(kUnpacked + 0), 0x0F);
    EXPECT_EQ(w8(kUnpacked + 1), 0x01);
}

TEST_F(FieldBlocks, CodecKeepsStackAndReturnAddress) {
    // Both routines take the packed address first and the block second, so one set of arguments
    // serves for either direction.
    for (TranslatedFunc* f : {func_8001C42C, func_8001C770}) {
        fill(kBlock, kBlockSize, 0);
        fill(kPacked, kPackedSize, 0);
        reset_context();
        arg(0, kPacked);
        arg(1, kBlock);
        reg(16, 0x16161616);
        reg(17, 0x17171717);
        const uint32_t sp = reg(29), ra = reg(31);
        ASSERT_TRUE(run(f));
        EXPECT_EQ(reg(29), sp);
        EXPECT_EQ(reg(31), ra);
        EXPECT_EQ(reg(16), 0x16161616u);
        EXPECT_EQ(reg(17), 0x17171717u);
    }
}

constexpr uint32_t kColourBlocks = 0x800804F0;

TEST_F(FieldBlocks, BlockCopyLandsTheSameBytesAtAnyAlignment) {
    // The fill begins one block before the table, so index -1 has data of its own to copy.
    for (uint32_t i = 0; i < 64 * 6; ++i) w8(kColourBlocks - 64 + i, uint8_t(i * 7 + 3));
    const struct {
        uint32_t a0, destination;
        int32_t index;
    } cases[] = {
        {2, 0x80300400, 2},       {2, 0x80300501, 2},  {2, 0x80300602, 2},
        {0x70003, 0x80300703, 3}, // only the low 16 bits count
        {0xFFFF, 0x80300800, -1}, // taken as signed: the block before the table
    };
    for (const auto& c : cases) {
        // The 72 bytes are the 64 copied plus a 4-byte guard on either side, checked below for
        // writes outside the destination.
        fill(c.destination - 4, 72, kUntouched);
        call(func_8001C37C, {c.a0, c.destination});
        // For index -1 the unsigned product wraps to minus 64, which gives the block just before
        // the table.
        EXPECT_EQ(bytes(c.destination, 64), bytes(kColourBlocks + uint32_t(c.index) * 64, 64))
            << "destination " << std::hex << c.destination;
        EXPECT_EQ(bytes(c.destination - 4, 4), std::vector<uint8_t>(4, kUntouched));
        EXPECT_EQ(bytes(c.destination + 64, 4), std::vector<uint8_t>(4, kUntouched));
    }
}

} // namespace
