// BPS patching: patches made by a small encoder here, checksums from zlib as
// an independent oracle, and hostile patches that must be refused without
// touching the caller's image.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zarnet/rom_patcher.hpp"

using namespace zarnet::patcher;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint32_t zlib_crc(const Bytes& data, std::size_t size) {
    return std::uint32_t(crc32(0L, data.data(), uInt(size)));
}

// Writes a patch action by action; finish() adds the footer.
struct BpsWriter {
    // The magic is only the default: BpsWriter{{}} starts with no bytes at all, which gives the
    // number tests a bare encoding.
    Bytes bytes{'B', 'P', 'S', '1'};

    // Writes seven bits a byte, lowest first, with 0x80 set on the last byte. The decrement after
    // each continued byte leaves one encoding per value: 128 gives 0x00 and n = 1, which drops to
    // 0 and is written as 0x80, and 300 becomes 0x2C 0x81, read back as 44 + (1 + 1) * 128.
    BpsWriter& number(std::uint64_t n) {
        for (;;) {
            const std::uint8_t x = n & 0x7F;
            n >>= 7;
            if (n == 0) {
                bytes.push_back(0x80 | x);
                return *this;
            }
            bytes.push_back(x);
            --n;
        }
    }
    // The sign goes into bit 0 and the magnitude above it, so -3 becomes 7 and is written as 0x87.
    // The most negative 64-bit value must not be passed, since its negation overflows.
    BpsWriter& signed_number(std::int64_t n) {
        return number((std::uint64_t(n < 0 ? -n : n) << 1) | (n < 0 ? 1 : 0));
    }
    BpsWriter& header(std::uint64_t source_size, std::uint64_t target_size, const std::string& metadata = {}) {
        number(source_size).number(target_size).number(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
        return *this;
    }
    // An action number holds the length less one above two bits of action code, so source_read(3)
    // is 2 << 2, written as 0x88. A length of 0 would wrap round to a huge one.
    BpsWriter& source_read(std::uint64_t length) { return number((length - 1) << 2 | 0); }
    BpsWriter& target_read(const Bytes& data) {
        number((data.size() - 1) << 2 | 1);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // The offset counts from where the previous source copy ended. In the "forwards then back"
    // case, +7 reads bytes 7 and 8 and leaves the position at 9, from which -7 reaches 'c' at 2.
    BpsWriter& source_copy(std::uint64_t length, std::int64_t relative) {
        return number((length - 1) << 2 | 2).signed_number(relative);
    }
    // The offset counts from a separate position in the output: in the "all four" case the source
    // position ends at 10, yet offset 0 here still reads from the output's first byte.
    BpsWriter& target_copy(std::uint64_t length, std::int64_t relative) {
        return number((length - 1) << 2 | 3).signed_number(relative);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    // Order matters: the last checksum covers the whole patch before it, the other two checksums
    // included. The footer is appended to bytes, so a writer can be finished once only.
    Bytes finish(const Bytes& source, const Bytes& target) {
        u32(zlib_crc(source, source.size()));
        u32(zlib_crc(target, target.size()));
        u32(zlib_crc(bytes, bytes.size()));
        return bytes;
    }
};

const Bytes kSource = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};

// The patch for `target` from kSource through `actions` (which must produce it).
template <typename Actions> Bytes make_patch(const Bytes& target, Actions&& actions) {
    BpsWriter w;
    w.header(kSource.size(), target.size(), "<meta/>");
    actions(w);
    return w.finish(kSource, target);
}

TEST(RomPatcher, EveryActionBuildsTheTarget) {
    struct Case {
        const char* what;
        Bytes target;
        void (*actions)(BpsWriter&);
    };
    const Case cases[] = {
        {"source read", {'a', 'b', 'c'}, [](BpsWriter& w) { w.source_read(3); }},
        {"target read", {'X', 'Y'}, [](BpsWriter& w) { w.target_read({'X', 'Y'}); }},
        {"source copy forwards then back",
         {'h', 'i', 'c', 'd'},
         [](BpsWriter& w) { w.source_copy(2, 7).source_copy(2, -7); }},
        {"all four",
         {'a', 'b', 'Z', 'j', 'a', 'b', 'Z'},
         [](BpsWriter& w) { w.source_read(2).target_read({'Z'}).source_copy(1, 9).target_copy(3, 0); }},
        // Starting one byte before the end, the copy reads what it writes.
        {"overlapping target copy",
         {'a', 'b', 'b', 'b', 'b', 'b', 'b'},
         [](BpsWriter& w) { w.source_read(2).target_copy(5, 1); }},
        {"repeating a two-byte pattern",
         {'X', 'Y', 'X', 'Y', 'X', 'Y', 'X'},
         [](BpsWriter& w) { w.target_read({'X', 'Y'}).target_copy(5, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes patch = make_patch(c.target, c.actions);
        Bytes out = {1, 2, 3};
        ASSERT_EQ(patch_rom(kSource, patch, out), PATCH_OK);
        EXPECT_EQ(out, c.target);
    }
}

TEST(RomPatcher, NumbersAreRefusedPastSixtyFourBits) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        std::uint64_t value;
    };
    // The tenth byte's digit counts in units of 2^63. The largest value ends in 0x80, a digit of
    // 0; the case after it has the same first nine bytes and a digit of 2, which adds 2^64 and
    // would vanish in an unchecked 64-bit sum.
    const Case cases[] = {
        {"one byte", {0x85}, true, 5},
        {"two bytes", {0x00, 0x80}, true, 128},
        {"largest (10 bytes)", BpsWriter{{}}.number(~std::uint64_t(0)).bytes, true, ~std::uint64_t(0)},
        {"10 bytes over 64 bits", {0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x82}, false, 0},
        {"11 bytes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, false, 0},
        {"ends inside", {0x01, 0x02}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t pos = 0;
        std::uint64_t value = 77;
        EXPECT_EQ(read_number(c.bytes, pos, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(pos, c.bytes.size());
        }
    }
    std::size_t pos = 0;
    std::int64_t s = 0;
    const Bytes minus_three = BpsWriter{{}}.signed_number(-3).bytes;
    ASSERT_TRUE(read_signed_number(minus_three, pos, s));
    EXPECT_EQ(s, -3);
}

TEST(RomPatcher, ChecksumMatchesZlib) {
    EXPECT_EQ(calculate_crc32({}), 0u);
    Bytes data;
    for (int i = 0; i < 1000; ++i) {
        // Since 31 is odd, 256 steps in a row give each byte value once. Prefixes of 1 to 5 bytes
        // are compared, then one every 97 bytes from 98 up to 971.
        data.push_back(std::uint8_t(i * 31 + 7));
        if (i % 97 == 0 || i < 5) EXPECT_EQ(calculate_crc32(data), zlib_crc(data, data.size())) << i;
    }
}

// Malformed, hostile and mismatched patches: the result, and the caller's
// image left alone.
TEST(RomPatcher, BadPatchesAreRefusedAndTheImageIsUnchanged) {
    const Bytes target = {'a', 'b', 'c'};
    const Bytes good = make_patch(target, [](BpsWriter& w) { w.source_read(3); });
    const auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes p = good;
        p[at] = value;
        return p;
    };
    // One footer checksum changed, the patch's own checksum made to match.
    const auto footer_changed = [&](std::size_t from_end) {
        // Counted from the end, the source checksum starts at 12, the target's at 8 and the
        // patch's own at 4.
        Bytes p = with(good.size() - from_end, good[good.size() - from_end] ^ 1);
        const std::uint32_t crc = zlib_crc(p, p.size() - 4);
        for (int i = 0; i < 4; ++i) p[p.size() - 4 + i] = std::uint8_t(crc >> (8 * i));
        return p;
    };
    // The writer is taken by value, so the footer goes on a copy. The source checksum in it is
    // that of the real source, so it is not the reason for a refusal.
    const auto refinish = [&](BpsWriter w, const Bytes& tgt) { return w.finish(kSource, tgt); };
    // The header says 9 bytes where the source has 10. The expected result is the wrong-source
    // one, so the size has to be compared before the actions are judged.
    BpsWriter other_size;
    other_size.header(9, 3).number(0xFFFFFFFF).number(0xFFFFFFFF); // malformed actions
    BpsWriter short_header;
    short_header.number(11);
    BpsWriter huge;
    huge.header(kSource.size(), std::uint64_t(1) << 40).source_read(3);
    BpsWriter widest;
    widest.header(kSource.size(), ~std::uint64_t(0)).source_read(3);
    BpsWriter negative;
    negative.header(kSource.size(), 3).source_copy(3, -1);
    BpsWriter past_end;
    past_end.header(kSource.size(), 3).source_copy(3, 8);
    BpsWriter target_before;
    // After one byte of output, offset 1 is the first position not yet written, so there is
    // nothing there to copy.
    target_before.header(kSource.size(), 4).source_read(1).target_copy(3, 1);
    BpsWriter grows;
    grows.header(kSource.size(), 2).source_read(3);
    BpsWriter shorter;
    shorter.header(kSource.size(), 4).source_read(3);
    BpsWriter read_past_source;
    read_past_source.header(kSource.size(), 12).source_read(12);
    BpsWriter overlong_read;
    // Decodes to action 1 with a length of 2^60 + 1, while only the footer follows it.
    overlong_read.header(kSource.size(), 3).number((std::uint64_t(1) << 62) | 1);
    BpsWriter early;
    early.header(kSource.size(), 3).source_read(3);
    Bytes ends_13_before = refinish(early, target); // one stray byte after the actions
    ends_13_before.insert(ends_13_before.end() - 12, 0x80);
    // The last action's second byte is the first byte of the footer.
    BpsWriter straddles;
    straddles.header(kSource.size(), 3).source_copy(3, 0);
    Bytes ends_11_before = straddles.bytes;
    // The copy is encoded as 0x8A 0x80. Seven zeros and four checksum bytes make 11 after it, so a
    // twelve-byte footer takes in that 0x80. The patch's own checksum is correct and does not give
    // the patch away.
    ends_11_before.insert(ends_11_before.end(), 7, 0);
    const std::uint32_t straddle_crc = zlib_crc(ends_11_before, ends_11_before.size());
    for (int i = 0; i < 4; ++i) ends_11_before.push_back(std::uint8_t(straddle_crc >> (8 * i)));
    BpsWriter no_room;
    no_room.header(kSource.size(), 3);

    struct Case {
        const char* what;
        Bytes patch;
        int result;
    };
    // The intact patch has 27 bytes: 4 of magic, 3 of numbers, 7 of metadata, 1 of actions and 12
    // of footer. Its first 7 therefore stop right before the metadata.
    const Case cases[] = {
        {"empty", {}, PATCH_MALFORMED},
        {"exactly the magic", {'B', 'P', 'S', '1'}, PATCH_MALFORMED},
        {"wrong magic", with(0, 'X'), PATCH_MALFORMED},
        {"header only", Bytes(good.begin(), good.begin() + 7), PATCH_MALFORMED},
        {"truncated footer", Bytes(good.begin(), good.end() - 1), PATCH_MALFORMED},
        {"truncated after the first number", short_header.bytes, PATCH_MALFORMED},
        {"other source size, malformed actions", refinish(other_size, target), PATCH_WRONG_SOURCE},
        {"target size 2^40", refinish(huge, target), PATCH_MALFORMED},
        {"largest 64-bit target size", refinish(widest, target), PATCH_MALFORMED},
        {"negative source offset", refinish(negative, target), PATCH_MALFORMED},
        {"source copy past the source", refinish(past_end, target), PATCH_MALFORMED},
        {"target copy at the output's end", refinish(target_before, {'a', 'a', 'a', 'a'}), PATCH_MALFORMED},
        {"output past the declared size", refinish(grows, target), PATCH_MALFORMED},
        {"output short of the declared size", refinish(shorter, target), PATCH_MALFORMED},
        {"source read past the source", refinish(read_past_source, Bytes(12, 'a')), PATCH_MALFORMED},
        {"target read longer than the patch", refinish(overlong_read, target), PATCH_MALFORMED},
        {"actions end 13 bytes before the end", ends_13_before, PATCH_MALFORMED},
        {"actions end 11 bytes before the end", ends_11_before, PATCH_MALFORMED},
        {"no room for the footer", no_room.bytes, PATCH_MALFORMED},
        {"source CRC wrong", footer_changed(12), PATCH_WRONG_SOURCE},
        {"target CRC wrong", footer_changed(8), PATCH_MALFORMED},
        {"patch CRC wrong", with(good.size() - 4, good[good.size() - 4] ^ 1), PATCH_MALFORMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out = {9, 8, 7};
        // The address is compared as well as the bytes, so equal contents in a new buffer also
        // count as a change.
        const std::uint8_t* storage = out.data();
        EXPECT_EQ(patch_rom(kSource, c.patch, out), c.result);
        EXPECT_EQ(out, (Bytes{9, 8, 7}));
        EXPECT_EQ(out.data(), storage);
    }

    // A patch for another image of the same size: only the source CRC tells.
    Bytes other_image = kSource;
    // Index 4 lies outside the three bytes the patch reads, so the output would still match the
    // target checksum.
    other_image[4] = 'E';
    Bytes out;
    EXPECT_EQ(patch_rom(other_image, good, out), PATCH_WRONG_SOURCE);
    EXPECT_TRUE(out.empty());
    // The caller's cap is a cap on the declared size.
    EXPECT_EQ(patch_rom(kSource, good, out, 2), PATCH_MALFORMED);
    EXPECT_EQ(patch_rom(kSource, good, out, 3), PATCH_OK);
    EXPECT_EQ(out, target);
}

} // namespace
