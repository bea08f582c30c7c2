// Two-byte text: the character rule and the walks built on it, copies, line
// counts, the fit test, the spacing escape, the string cache and the code
// conversions; the LSB-first bit stream; the text codec's items, budget
// truncation, round trips, and its bounds on both buffers.
#include <random>

#include "text_fixture.hpp"

GAME_DECL(80006B80);
GAME_DECL(80006BEC);
GAME_DECL(80006C18);
GAME_DECL(80006C64);
GAME_DECL(80006C78);
GAME_DECL(80006C9C);
GAME_DECL(80006CD4);
GAME_DECL(80006D50);
GAME_DECL(80006DC8);
GAME_DECL(80006E20);
GAME_DECL(80006EF4);
GAME_DECL(80006F5C);
GAME_DECL(80007004);
GAME_DECL(80007070);
GAME_DECL(8000721C);
GAME_DECL(80007238);
GAME_DECL(80009688);

namespace {

using namespace game_test;

constexpr uint32_t kS = TextTest::kStrings;
constexpr uint32_t kOut = 0x80320000;

class Strings : public TextTest {};

// ---- the character rule and walks ----------------------------------------------------------

TEST_F(Strings, LeadBytesMakeTwoByteCharacters) {
    const std::pair<uint8_t, uint32_t> cases[] = {{0x80, 2}, {0x9F, 2}, {0xE0, 2}, {0xFF, 2}, {0x7F, 1},
                                                  {0xA0, 1}, {0xDF, 1}, {0x00, 1}, {0x41, 1}};
    for (const auto& [b, length] : cases) {
        w8(kS, b);
        EXPECT_EQ(uint32_t(call(func_80006C18, {kS})), length) << std::hex << int(b);
        EXPECT_EQ(v1(), uint32_t(b & 0xF0)) << std::hex << int(b);
    }
}

TEST_F(Strings, WalksStepOverSecondBytesThatLookLikeNewlinesOrZeros) {
    // A, newline, a two-byte character whose second byte is 0x0A, B, newline.
    put_bytes(kS, {'A', 0x0A, 0x81, 0x0A, 'B', 0x0A, 0});
    EXPECT_EQ(call(func_80006D50, {kS}), 3);
    put_string(kS + 0x40, "");
    EXPECT_EQ(call(func_80006D50, {kS + 0x40}), 1);

    EXPECT_EQ(uint32_t(call(func_80006CD4, {kS + 2})), kS + 6) << "after the second newline";
    put_bytes(kS + 0x80, {0x88, 0x0A, 'x', 0});
    EXPECT_EQ(uint32_t(call(func_80006CD4, {kS + 0x80})), kS + 0x83) << "no newline: the zero";
}

TEST_F(Strings, TheCharacterEndingNBytesInIsFound) {
    put_bytes(kS, {'A', 0x81, 0x40, 'B', 0xE0, 0x01, 0});
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {6, 4}};
    for (const auto& [n, offset] : cases) EXPECT_EQ(uint32_t(call(func_80006BEC, {kS, n})), offset) << n;
    // A count inside a two-byte character stops at that character.
    EXPECT_EQ(call(func_80006BEC, {kS, 2}), 1);
    EXPECT_EQ(call(func_80006BEC, {kS, 5}), 4);
}

TEST_F(Strings, FitTestCostsAndGaps) {
    const std::string two = two_byte(11);
    struct Case {
        std::string text;
        uint32_t n;
        int32_t fits;
    };
    const Case cases[] = {
        {"", 0, 1},
        {two + two, 4, 1},           // 24
        {"ABC", 4, 1},               // 10 + 7 + 7 = 24
        {"A" + two, 4, 1},           // 10 + 2 + 12 = 24
        {"ABCD", 4, 0},              // 31
        {two + "A", 4, 1},           // 12 + 10
        {two + "AB", 4, 0},          // 12 + 10 + 7 = 29
        {two + two + two, 4, 0},     // 36
        {two + two + two, 8, 1},     // budget 48
        {"A", 1, 0},                 // budget 24 x ((1 + 2) >> 2) = 0
        {"ABCDEFG", 10, 1},          // 10 + 6 x 7 = 52 <= 72
    };
    for (const Case& c : cases) {
        put_string(kS, c.text);
        EXPECT_EQ(call(func_80006B80, {kS, c.n}), c.fits) << '"' << c.text << "\" n " << c.n;
    }
}

TEST_F(Strings, DigitsCopiesAndAppends) {
    EXPECT_EQ(uint32_t(call(func_80006C64, {0x1B})), kDigits + 11);
    EXPECT_EQ(reg(4), 11u);

    put_string(kS, "AB");
    put_string(kS + 8, "CDE");
    uint32_t end = uint32_t(call(func_80006C78, {kOut, kS}));
    EXPECT_EQ(end, kOut + 2);
    end = uint32_t(call(func_80006C78, {end, kS + 8}));
    EXPECT_EQ(end, kOut + 5);
    EXPECT_EQ(read_string(kOut), "ABCDE") << "consecutive copies concatenate";

    EXPECT_EQ(uint32_t(call(func_80006C9C, {kOut, kS})), kOut + 5);
    EXPECT_EQ(read_string(kOut), "ABCDEAB");
}

TEST_F(Strings, SpacingEscapes) {
    const std::pair<int32_t, std::string> cases[] = {
        {35, "#Z"}, {36, "#Z#1"}, {9, "#9"}, {40, "#Z#5"}, {10, "#A"}, {0, ""}, {-3, ""}, {71, "#Z#Z#1"}};
    for (const auto& [count, text] : cases) {
        w32(kOut, 0xAAAAAAAA);
        const uint32_t end = uint32_t(call(func_80006DC8, {kOut, uint32_t(count)}));
        EXPECT_EQ(read_string(kOut), text) << count;
        EXPECT_EQ(end, kOut + text.size()) << count;
    }
}

// ---- the string cache ------------------------------------------------------------------------

TEST_F(Strings, StringCacheClaimsReusesAndRunsOut) {
    constexpr uint32_t cache = 0x80330000;
    w32(kStringCacheWord, cache);
    for (uint32_t i = 0; i < kCacheBytes; ++i) w8(cache + i, 0x55);
    for (uint32_t r = 0; r < kCacheRecords; ++r) {
        w32(cache + kCacheRecord * r + kCacheFirstKey, 0);
        w32(cache + kCacheRecord * r + kCacheSecondKey, 0);
    }

    EXPECT_EQ(call(func_80006E20, {5, 0}), 0);
    EXPECT_EQ(call(func_80006E20, {0, 5}), 0);
    EXPECT_EQ(w32(cache + kCacheFirstKey), 0u) << "a zero key claims nothing";

    const uint32_t first = uint32_t(call(func_80006E20, {5, 7}));
    ASSERT_EQ(first, cache);
    EXPECT_EQ(w8(first), 0xFF);
    EXPECT_EQ(bytes_at(first + 1, 79), std::vector<uint8_t>(79, 0));
    EXPECT_EQ(w32(first + kCacheFirstKey), 5u);
    EXPECT_EQ(w32(first + kCacheSecondKey), 7u);

    put_string(first, "filled");
    EXPECT_EQ(uint32_t(call(func_80006E20, {5, 7})), first);
    EXPECT_EQ(read_string(first), "filled") << "a found record is not cleared";
    EXPECT_EQ(uint32_t(call(func_80006E20, {5, 8})), cache + kCacheRecord) << "both keys must match";

    for (uint32_t k = 2; k < kCacheRecords; ++k) {
        EXPECT_EQ(uint32_t(call(func_80006E20, {100 + k, 1})), cache + kCacheRecord * k);
    }
    EXPECT_EQ(call(func_80006E20, {999, 1}), 0) << "all 40 records taken";
    EXPECT_EQ(uint32_t(call(func_80006E20, {5, 7})), first) << "existing pairs still found";
}

// ---- code conversions ------------------------------------------------------------------------

TEST_F(Strings, TwoByteCodesConvertToOneByteForms) {
    // Glyph 271 shares glyph 1's code; its list byte is the higher-indexed match.
    w16(kTwoByteTable + 2 * 271, code(1));
    w8(kOneByteGlyphs + 271, 'Q');
    w16(kTwoByteTable + 2 * 200, 0x9000);
    w8(kOneByteGlyphs + 200, 0x90); // negative: no printable form
    w16(kTwoByteTable + 2 * 201, 0x9001);
    w8(kOneByteGlyphs + 201, 0x20); // below 33
    w16(kTwoByteTable + 2 * 272, 0x9002); // beyond the 272 searched entries
    w8(kOneByteGlyphs + 272, 'Z');
    struct Case {
        uint32_t code;
        uint32_t v0, v1;
    };
    const Case cases[] = {
        {code(1), 'Q', 1},         // the highest-indexed match wins
        {code(2), 'B', 1},         {code(0), ' ', 1}, // entry 0 always converts
        {0x9000, 0x9000, 2},       {0x9001, 0x9001, 2}, {0x9002, 0x9002, 2}, {0x1234, 0x1234, 2},
        {code(11), code(11), 2}, // glyph 11's list byte is the list's zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(call(func_80009688, {c.code})), c.v0) << std::hex << c.code;
        EXPECT_EQ(v1(), c.v1) << std::hex << c.code;
    }
}

TEST_F(Strings, TableEntryOfATwoByteCharacter) {
    put_string(kS, two_byte(12));
    EXPECT_EQ(uint32_t(call(func_80006EF4, {kS})), kTwoByteTable + 24);
    EXPECT_EQ(v1(), 24u);
    put_bytes(kS, {0x81, 0x41 + 0x40});
    EXPECT_EQ(call(func_80006EF4, {kS}), 0);
    EXPECT_EQ(v1(), 0xFFFFFFFFu);
}

// ---- bit streams ----------------------------------------------------------------------------

TEST_F(Strings, BitStreamWritesOrIntoTheBuffer) {
    constexpr uint32_t buffer = kOut, word = kOut + 0x40;
    struct Case {
        int32_t p;
        uint32_t value, k;
        std::vector<uint8_t> bytes; // buffer bytes 0-5 after, from 0x01 each
    };
    const Case cases[] = {
        {13, 0xFFFFFFFF, 5, {0x01, 0xE1, 0x03, 0x01, 0x01, 0x01}}, // bits 5-7 of byte 1, 0-1 of byte 2
        {0, 0x1234, 16, {0x35, 0x13, 0x01, 0x01, 0x01, 0x01}},
        {7, 0x3, 2, {0x81, 0x01, 0x01, 0x01, 0x01, 0x01}},
        {8, 0xFFFFFFFF, 32, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01}}, // a count of 32 writes nothing
        {8, 0xFF, 0, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
        {3, 0x1FFFFFFF, 29, {0xF9, 0xFF, 0xFF, 0xFF, 0x01, 0x01}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 6; ++i) w8(buffer + i, 0x01);
        w32(word, uint32_t(c.p));
        EXPECT_EQ(call(func_80006F5C, {c.value, c.k, buffer, word}), c.p + int32_t(c.k));
        EXPECT_EQ(w32(word), uint32_t(c.p) + c.k);
        EXPECT_EQ(bytes_at(buffer, 6), c.bytes) << "p " << c.p << " k " << c.k;
    }
}

TEST_F(Strings, BitStreamReadsBackWhatWasWritten) {
    constexpr uint32_t buffer = kOut, word = kOut + 0x40, read = kOut + 0x44;
    std::mt19937 random(56);
    for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < 32; ++i) w8(buffer + i, 0);
        w32(word, 0);
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        for (uint32_t total = 0; total < 200;) {
            const uint32_t k = 1 + random() % 25;
            const uint32_t value = random() & ((1u << k) - 1);
            fields.push_back({value, k});
            call(func_80006F5C, {value, k, buffer, word});
            total += k;
        }
        w32(read, 0);
        for (const auto& [value, k] : fields) ASSERT_EQ(uint32_t(call(func_80007004, {k, buffer, read})), value);
        EXPECT_EQ(w32(read), w32(word));
    }
    w32(read, 8);
    EXPECT_EQ(call(func_80007004, {32, buffer, read}), 0) << "a count of 32 reads nothing";
    EXPECT_EQ(w32(read), 40u);
}

// ---- the codec -------------------------------------------------------------------------------

class Codec : public TextTest {
protected:
    // Encodes the n-byte field at `text` into `bits`; the capacity in bytes.
    uint32_t encode(uint32_t bits, uint32_t text, uint32_t n) {
        call(func_8000721C, {bits, text, n});
        return 3 * ((n + 2) / 4);
    }
    void decode(uint32_t text, uint32_t bits, uint32_t n) { call(func_80007238, {text, bits, n}); }
    void field(uint32_t at, const std::string& bytes, uint32_t n) {
        for (uint32_t i = 0; i < n + 2; ++i) w8(at + i, i < bytes.size() ? uint8_t(bytes[i]) : 0);
    }
};

TEST_F(Codec, PrintableRunThenAnItemThatNoLongerFits) {
    constexpr uint32_t bits = kOut, text = kS;
    for (uint32_t i = 0; i < 8; ++i) w8(bits + i, 0xEE);
    field(text, "AB", 4);
    ctx.r31 = zarnet_sext32(0x80001234);
    EXPECT_EQ(encode(bits, text, 4), 3u);
    // 111 1000001 1000010 00, then the 12-bit item for the zeros is dropped
    // and the three pending bits fill a last byte.
    EXPECT_EQ(bytes_at(bits, 4), (std::vector<uint8_t>{0xF0, 0x61, 0x00, 0xEE}));

    for (uint32_t i = 0; i < 8; ++i) w8(kOut + 0x20 + i, 0xEE);
    decode(kOut + 0x20, bits, 4);
    EXPECT_EQ(bytes_at(kOut + 0x20, 4), (std::vector<uint8_t>{'A', 'B', 0, 0xEE}));
}

TEST_F(Codec, TableCharactersTakeTwelveBitsAndFillTheCapacity) {
    constexpr uint32_t bits = kOut, text = kS;
    // Glyphs 1 and 12, then an unknown two-byte character and a control byte.
    field(text, two_byte(1) + two_byte(12) + "\x99\x01" + "\x0A" "A", 8);
    for (uint32_t i = 0; i < 8; ++i) w8(bits + i, 0xEE);
    EXPECT_EQ(encode(bits, text, 8), 6u);
    // Indexes 001, 00C, CFF (not in the table) and CFF again for the control
    // byte with the "A" it swallows: 48 bits, the whole capacity.
    EXPECT_EQ(bytes_at(bits, 7), (std::vector<uint8_t>{0x00, 0x10, 0x0C, 0xCF, 0xFC, 0xFF, 0xEE}));
    decode(kOut + 0x20, bits, 8);
    EXPECT_EQ(bytes_at(kOut + 0x20, 9), (std::vector<uint8_t>{uint8_t(code(1) >> 8), uint8_t(code(1)),
                                                               uint8_t(code(12) >> 8), uint8_t(code(12)), 0, 0, 0,
                                                               0, 0}))
        << "unknown characters come back as two zero bytes";
}

TEST_F(Codec, LongTextIsCutAtAnItemBoundary) {
    constexpr uint32_t bits = kOut, text = kS;
    field(text, "ABCDEFGHIJ", 8); // 8 printable bytes, no zero inside the field
    encode(bits, text, 8);        // 48 bits: run start + 6 characters = 45
    decode(kOut + 0x20, bits, 8);
    EXPECT_EQ(read_string(kOut + 0x20), "ABCDEF");

    field(text, "AB" + two_byte(13) + "CD", 8);
    encode(bits, text, 8); // 3 + 14 + 2 + 12 + 3 + 14 = 48: exactly
    decode(kOut + 0x20, bits, 8);
    EXPECT_EQ(read_string(kOut + 0x20), "AB" + two_byte(13) + "CD");
}

TEST_F(Codec, RoundTripsKeepEveryTextThatFits) {
    constexpr uint32_t bits = kOut, text = kS, back = kOut + 0x100;
    std::mt19937 random(4056);
    const uint32_t sizes[] = {4, 12, 14, 16, 20, 24, 32};
    for (int round = 0; round < 60; ++round) {
        const uint32_t n = sizes[random() % 7];
        // A text of printable runs and table characters, shorter than the
        // field, then zeros.
        std::string s;
        while (s.size() + 2 < n) {
            if (random() % 3 == 0) {
                s += two_byte(random() % kGlyphs);
            } else {
                s.push_back(char(0x20 + random() % 95));
            }
            if (random() % 4 == 0) break;
        }
        // Bit cost of the items up to the text's end.
        uint32_t cost = 0;
        for (size_t i = 0; i < s.size();) {
            if (uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x7E) {
                cost += 5;
                while (i < s.size() && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x7E) {
                    cost += 7;
                    ++i;
                }
            }
            if (i < s.size()) {
                cost += 12;
                i += 2;
            }
        }
        field(text, s, n);
        const uint32_t capacity = 3 * ((n + 2) / 4);
        for (uint32_t i = 0; i < capacity + 4; ++i) w8(bits + i, 0xEE);
        encode(bits, text, n);
        EXPECT_EQ(bytes_at(bits + capacity, 4), std::vector<uint8_t>(4, 0xEE)) << "n " << n;
        for (uint32_t i = 0; i < n + 8; ++i) w8(back + i, 0xEE);
        decode(back, bits, n);
        const std::string got = read_string(back, n + 1);
        if (cost <= 8 * capacity) {
            EXPECT_EQ(got, s) << "n " << n << " cost " << cost;
        } else {
            EXPECT_EQ(s.compare(0, got.size(), got), 0) << "a cut text is a prefix: n " << n;
        }
        EXPECT_EQ(bytes_at(back + n + 1, 4), std::vector<uint8_t>(4, 0xEE)) << "nothing past the field: n " << n;
    }
}

TEST_F(Codec, DecodingStaysInsideTheFieldAndTheBitBuffer) {
    // Fourteen characters decode from 96 bits into up to 16 bytes and a zero;
    // the field has 14 and its zero. Both buffers end where guest memory
    // ends, so a byte written or read past them faults.
    constexpr uint32_t n = 14, capacity = 12;
    constexpr uint32_t bits = 0x80800000 - capacity;
    constexpr uint32_t field_at = bits - (n + 1);
    std::string s;
    for (uint32_t i = 0; i < 8; ++i) s += two_byte(1 + i);
    field(kS, s, n); // the 8th character lies past the field
    encode(kOut, kS, n);
    for (uint32_t i = 0; i < capacity; ++i) w8(bits + i, w8(kOut + i));
    decode(field_at, bits, n);
    EXPECT_EQ(bytes_at(field_at, n), std::vector<uint8_t>(s.begin(), s.begin() + n));
    EXPECT_EQ(w8(field_at + n), 0) << "the zero lands at the field's end";
    EXPECT_EQ(bytes_at(bits, capacity), bytes_at(kOut, capacity)) << "the bit buffer is untouched";
}

TEST_F(Codec, TheCoreReturnsToItsCallerWithTheExitRegisters) {
    // Capacity 0 ends at once; a direct core call encodes with a given capacity.
    w8(kOut, 0xEE);
    reset_context();
    arg(0, kOut);
    arg(1, kS);
    arg(2, 0);
    arg(3, 1);
    ctx.r31 = zarnet_sext32(0x80004444);
    ASSERT_TRUE(run(func_80007070));
    EXPECT_EQ(w8(kOut), 0xEE);
    EXPECT_EQ(reg(31), 0x80004444u);

    field(kS, "AB", 4);
    reset_context();
    arg(0, kOut);
    arg(1, kS);
    arg(2, 3);
    arg(3, 7);
    ctx.r31 = zarnet_sext32(0x80005555);
    ASSERT_TRUE(run(func_80007070));
    EXPECT_EQ(bytes_at(kOut, 3), (std::vector<uint8_t>{0xF0, 0x61, 0x00}));
    EXPECT_EQ(reg(31), 0x80005555u) << "ra = the core's return address";
    EXPECT_EQ(reg(25), 0x80005555u);
    EXPECT_EQ(reg(4), kOut + 2) << "a0 = the output position at the exit";
}

} // namespace
