// Leaves of the resident engine: the bit-field stream, the envelope entry
// set-up and the matrix routines of the figure and scene code.
#include <cmath>
#include <random>

#include "float_math_constants.hpp"
#include "game_test_kit.hpp"

// Game routines run on simulated memory, and the tests compare the return values, registers and
// bytes they leave with values worked out on the host. A test places the records, tables and
// constants a routine reads at fixed addresses, makes the call with floats passed as raw bit
// patterns, then reads the result back. The stream tests share one record whose cursor moves with
// successive calls, so their order matters. The envelope cases run one body over a table of
// entries, and the matrix tests reuse one 4 by 4 float matrix in row-major order.
GAME_DECL(80022EF0);
GAME_DECL(80022F04);
GAME_DECL(80022FB8);
GAME_DECL(80023470);
GAME_DECL(80010B60);
GAME_DECL(80010CD4);
GAME_DECL(80010CE4);
GAME_DECL(80010D7C);
GAME_DECL(80010E58);
GAME_DECL(80010F04);

namespace {

using namespace game_test;
using game_code::float_to_bits;

// ---- bit-field stream --------------------------------------------------------------

constexpr uint32_t kRecord = 0x80200000, kBuffer = 0x80200100;

class BitStream : public GameCodeTest {
protected:
    // Opening does not clear the buffer and writing ORs bits in, so the bytes are zeroed first;
    // leftovers from an earlier round would mix with new fields. The 64 bytes cover the largest
    // size used here, 21.
    void open(uint32_t size) {
        for (uint32_t i = 0; i < 64; ++i) w8(kBuffer + i, 0);
        call(func_80022EF0, {kRecord, kBuffer, size});
    }
    // Returns the bits left after the write plus 8, or -1 when the field does not fit. With size
    // 21, a 3-bit first field gives 168 - 3 + 8 = 173.
    int32_t write(uint32_t value, uint32_t bits) { return call(func_80022F04, {kRecord, value, bits}); }
    uint32_t read(uint32_t bits) { return uint32_t(call(func_80022FB8, {kRecord, bits})); }
    // The cursor is a 16-bit byte offset at +6 and a bit position within that byte at +5.
    uint32_t offset() const { return w16(kRecord + 6); }
    uint32_t bit() const { return w8(kRecord + 5); }
    // Back to the start for reading.
    void rewind() {
        // Only the cursor is reset; the buffer pointer and size stay, so the written fields can be
        // read back.
        w16(kRecord + 6, 0);
        w8(kRecord + 5, 0);
    }
};

TEST_F(BitStream, OpeningSetsTheRecordAndLeavesTheBufferAlone) {
    for (uint32_t i = 0; i < 8; ++i) w8(kBuffer + i, 0xAA);
    // A non-zero cursor is planted so that the zeros expected below must come from the call.
    w16(kRecord + 6, 0x1234);
    w8(kRecord + 5, 6);
    call(func_80022EF0, {kRecord, kBuffer, 0x115}); // only the low byte of the size counts
    EXPECT_EQ(w32(kRecord), kBuffer);
    EXPECT_EQ(w8(kRecord + 4), 0x15);
    EXPECT_EQ(offset(), 0u);
    EXPECT_EQ(bit(), 0u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(w8(kBuffer + i), 0xAA);
}

TEST_F(BitStream, FieldsPackLowBitsFirst) {
    open(21);
    EXPECT_EQ(write(0, 0), 176) << "eight more than the 168 bits left";
    EXPECT_EQ(write(5, 3), 173);
    EXPECT_EQ(write(0x1F, 5), 168);
    // 5 fills bits 0 to 2 and 0x1F shifted left by 3 is 0xF8; together they make 0xFD and the
    // cursor moves to the next byte.
    EXPECT_EQ(w8(kBuffer), 0xFD);
    EXPECT_EQ(offset(), 1u);
    EXPECT_EQ(bit(), 0u);
    // A field across three bytes.
    EXPECT_EQ(write(0x2ABCD, 18), 150);
    EXPECT_EQ(w8(kBuffer + 1), 0xCD);
    EXPECT_EQ(w8(kBuffer + 2), 0xAB);
    EXPECT_EQ(w8(kBuffer + 3), 0x02);
    EXPECT_EQ(offset(), 3u);
    EXPECT_EQ(bit(), 2u);
    // Bits above the width are ORed into the following bits, not dropped.
    EXPECT_EQ(write(0xF, 2), 148);
    // 0xF shifted to bit 2 is 0x3C, ORed with the 0x02 already there. The cursor still advances by
    // only 2, so a caller must mask its values or spoil the next field.
    EXPECT_EQ(w8(kBuffer + 3), 0x3E);
    EXPECT_EQ(bit(), 4u);
}

TEST_F(BitStream, AFieldPastTheEndIsRefusedAndChangesNothing) {
    open(2);
    EXPECT_EQ(write(0xABC, 12), 12);
    // 12 of 16 bits are used, so 5 more are refused. Cursor and bytes must stay as they were,
    // which lets the 4-bit write below succeed.
    EXPECT_EQ(write(0x1F, 5), -1);
    EXPECT_EQ(offset(), 1u);
    EXPECT_EQ(bit(), 4u);
    EXPECT_EQ(w8(kBuffer), 0xBC);
    EXPECT_EQ(w8(kBuffer + 1), 0x0A);
    EXPECT_EQ(w8(kBuffer + 2), 0x00);
    EXPECT_EQ(write(0xF, 4), 8) << "the last four bits still fit";
    EXPECT_EQ(write(1, 1), -1);
}

TEST_F(BitStream, ReadingWidthsZeroAndThirtyTwo) {
    open(8);
    for (uint32_t i = 0; i < 8; ++i) w8(kBuffer + i, uint8_t(0x11 * (i + 1)));
    EXPECT_EQ(read(0), 0u);
    EXPECT_EQ(offset(), 0u);
    EXPECT_EQ(read(4), 0x1u);
    // The result is 0, yet the cursor still moves on 32 bits, from byte 0 bit 4 to byte 4 bit 4.
    EXPECT_EQ(read(32), 0u) << "the mask of width 32 is empty";
    EXPECT_EQ(offset(), 4u);
    EXPECT_EQ(bit(), 4u);
    // 28 bits from bit 4: only 32 bits are assembled, so the top 4 are lost.
    EXPECT_EQ(read(28), (0x88776655u >> 4) & 0x0FFFFFFFu);
}

TEST_F(BitStream, FittingValuesComeBackInOrder) {
    std::mt19937 random(81);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        open(21);
        std::vector<std::pair<uint32_t, uint32_t>> fields;
        for (;;) {
            // Widths stop at 25 because 25 bits starting at bit 7 end exactly at the 32 bits a
            // read assembles.
            const uint32_t bits = 1 + random() % 25;
            // Masking keeps stray high bits out of the next field, which would break the
            // comparison on reading.
            const uint32_t value = random() & ((1u << bits) - 1);
            // The refused field is not recorded, so the list holds exactly what the buffer holds.
            if (write(value, bits) < 0) break;
            fields.emplace_back(value, bits);
        }
        // Guards against an empty pass: six fields of 25 bits take 150 of the 168 bits, so at
        // least six fit.
        ASSERT_GT(fields.size(), 4u);
        rewind();
        for (const auto& [value, bits] : fields) ASSERT_EQ(read(bits), value) << bits << " bits";
    }
}

// ---- envelope entry set-up --------------------------------------------------------------

constexpr uint32_t kEnvelope = 0x80210000, kTable = 0x80211000, kEntries = 0x80212000, kStream = 0x80220000;
constexpr double kScale = 100.0;

struct EnvelopeCase {
    const char* name;
    // A first byte below 0x80 is the number itself. With the top bit set, its low 7 bits are the
    // high part and a second byte follows: 0x81, 0x02 gives 0x102.
    std::vector<uint8_t> number; // the entry number bytes
    uint32_t entry;
    uint8_t bytes[7];
    // Entry byte 0, with 0 replaced by 1 so the division below stays defined.
    uint8_t step_base;
    // 1024 divided by step_base, rounded down: 1024 / 3 gives 341.
    uint32_t quotient;
    // A slope is the level change times (kScale / duration). In the first case the level goes from
    // 10 to 70 over 4, so 60 * 25 = 1500. The rate is kScale over the last byte, 100 / 8 = 12.5. A
    // zero duration gives infinity when the level changes.
    float slope1, slope2, rate;
};

const EnvelopeCase kEnvelopeCases[] = {
    {"TwoByteNumber", {0x81, 0x02}, 0x102, {4, 10, 4, 70, 3, 20, 8}, 4, 256, 1500.0f,
     float(-50.0 * (kScale / 3.0)), 12.5f},
    {"OneByteNumber", {0x7F}, 127, {3, 200, 5, 0, 1, 255, 200}, 3, 341, -4000.0f, 25500.0f, 0.5f},
    {"StepBaseZero", {0x00}, 0, {0, 0, 2, 0, 7, 7, 1}, 1, 1024, 0.0f, float(7.0 * (kScale / 7.0)), 100.0f},
    {"ZeroDurations", {0x01}, 1, {1, 0, 0, 5, 2, 5, 0}, 1, 1024, INFINITY, 0.0f, INFINITY},
};

class Envelope : public GameCodeTest, public testing::WithParamInterface<EnvelopeCase> {};

TEST_P(Envelope, SetsLevelsDurationsAndSlopesFromTheNumberedEntry) {
    const EnvelopeCase& c = GetParam();
    // The entry is found through two pointers: envelope +0x74 leads to the table, and table +0x18
    // to the packed 7-byte entries.
    w32(kEnvelope + 0x74, kTable);
    w32(kTable + 0x18, kEntries);
    f64(0x8004AC90, kScale);
    for (uint32_t k = 0; k < 7; ++k) w8(kEntries + 7 * c.entry + k, c.bytes[k]);
    for (uint32_t i = 0; i < c.number.size(); ++i) w8(kStream + i, c.number[i]);

    const uint32_t after = kStream + uint32_t(c.number.size());
    // The call returns the stream address just past the number, one or two bytes on, and leaves
    // the same address in r5.
    EXPECT_EQ(uint32_t(call(func_80023470, {kEnvelope, kStream})), after);
    EXPECT_EQ(U32(ctx.r5), after);
    EXPECT_EQ(w8(kEnvelope + 0xBF), c.step_base);
    EXPECT_EQ(w32(kEnvelope + 0x64), c.quotient);
    EXPECT_EQ(w8(kEnvelope + 0xC0), c.bytes[1]);
    EXPECT_EQ(w8(kEnvelope + 0xC6), c.bytes[2]);
    EXPECT_EQ(w8(kEnvelope + 0xC1), c.bytes[3]);
    EXPECT_EQ(w8(kEnvelope + 0xC7), c.bytes[4]);
    EXPECT_EQ(w8(kEnvelope + 0xC2), c.bytes[5]);
    EXPECT_EQ(w8(kEnvelope + 0xC8), c.bytes[6]);
    // Comparing bit patterns demands exact rounding, so the expected values divide first and
    // multiply second, in double, before narrowing to float.
    EXPECT_EQ(w32(kEnvelope + 0x58), float_to_bits(c.slope1));
    EXPECT_EQ(w32(kEnvelope + 0x5C), float_to_bits(c.slope2));
    EXPECT_EQ(w32(kEnvelope + 0x60), float_to_bits(c.rate));
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Entries, Envelope, testing::ValuesIn(kEnvelopeCases),
                         [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

// ---- matrix routines ------------------------------------------------------------------------

constexpr uint32_t kMatrix = 0x80230000, kOut = 0x80230100;

using M4 = std::array<std::array<double, 4>, 4>;

// For row vectors the left factor acts first, so product(a, b) applies a and then b.
M4 product(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
        }
    }
    return r;
}

// Rotations of row vectors by an angle in degrees about one axis.
M4 about(int axis, double degrees) {
    const double t = degrees * M_PI / 180.0, s = std::sin(t), c = std::cos(t);
    M4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
    // Taking the other two axes in cyclic order fixes the sign of the sine. For y they are z and
    // x, so 90 degrees turns the z row into (1, 0, 0).
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[a][a] = c, m[a][b] = s, m[b][a] = -s, m[b][b] = c;
    return m;
}

class Matrix : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        // The angles are given in degrees; this places the float factor to radians in game memory.
        f32(0x8003FDC0, float(M_PI / 180.0));
        seed_float_math_constants(rdram); // the game's own sine and cosine, to about 2e-5
    }
    float el(int row, int col) const { return f32(kMatrix + 4 * uint32_t(4 * row + col)); }
    void expect_near(const M4& want, double tolerance) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(el(i, j), want[i][j], tolerance) << "row " << i << " col " << j;
        }
    }
    void fill(float v) {
        for (uint32_t i = 0; i < 16; ++i) f32(kMatrix + 4 * i, v);
    }
};

TEST_F(Matrix, RotationAboutYOfZeroIsTheIdentity) {
    // Filling with 7 exposes any element the routine fails to write.
    fill(7.0f);
    call(func_80010CE4, {kMatrix, float_to_bits(0.0f)});
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(el(i, j), i == j ? 1.0f : 0.0f, 5e-5) << i << "," << j;
    }
    // r29 is the stack pointer, which must be back at its starting value after the call.
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(Matrix, RotationsMatchIndependentArithmetic) {
    call(func_80010CE4, {kMatrix, float_to_bits(30.0f)});
    expect_near(about(1, 30.0), 5e-5);

    call(func_80010B60, {kMatrix, float_to_bits(0.0f), float_to_bits(90.0f), float_to_bits(0.0f)});
    EXPECT_NEAR(el(2, 0), 1.0f, 5e-5);
    EXPECT_NEAR(el(2, 1), 0.0f, 5e-5);
    EXPECT_NEAR(el(2, 2), 0.0f, 5e-5);

    // Three angles: about z, then y, then x, for row vectors.
    call(func_80010B60, {kMatrix, float_to_bits(30.0f), float_to_bits(-45.0f), float_to_bits(120.0f)});
    expect_near(product(product(about(2, 120.0), about(1, -45.0)), about(0, 30.0)), 1e-4);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(Matrix, TranslationRowAndPointTransforms) {
    // A rotation about y by 90 degrees, then the translation row.
    const float rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 9, 9, 9, 1};
    for (uint32_t i = 0; i < 16; ++i) f32(kMatrix + 4 * i, rows[i]);
    call(func_80010CD4, {kMatrix, float_to_bits(10.0f), float_to_bits(-2.0f), 0xFFC00001u /* a NaN, kept bitwise */});
    EXPECT_EQ(el(3, 0), 10.0f);
    EXPECT_EQ(el(3, 1), -2.0f);
    // Compared as bits because a NaN never equals itself as a float.
    EXPECT_EQ(w32(kMatrix + 56), 0xFFC00001u);
    EXPECT_EQ(el(3, 3), 1.0f);
    EXPECT_EQ(el(0, 2), -1.0f) << "the rest is kept";
    // Replaces the NaN with a usable z translation for the point transform below.
    f32(kMatrix + 56, 3.0f);

    // x and z of the point (1, 2, 3) as a row vector: (3 + 10, 2 - 2, -1 + 3).
    call(func_80010F04, {kMatrix, float_to_bits(1.0f), float_to_bits(2.0f), float_to_bits(3.0f)}, {kOut, kOut + 4});
    EXPECT_EQ(f32(kOut), 13.0f);
    EXPECT_EQ(f32(kOut + 4), 2.0f);

    // Three rows times (x, y, z, 1): row r's dot product plus its column 3.
    const float three[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0.5f, 0.25f, 0.125f, -1};
    // Only rows 0 to 2 are replaced. The point now acts as a column vector, the opposite of the
    // call above, so the translation sits in column 3.
    for (uint32_t i = 0; i < 12; ++i) f32(kMatrix + 4 * i, three[i]);
    call(func_80010E58, {kMatrix, float_to_bits(1.0f), float_to_bits(-1.0f), float_to_bits(2.0f)},
         {kOut, kOut + 4, kOut + 8});
    // The sums are 9, 21 and -0.5, exact in binary, so plain equality is enough.
    EXPECT_EQ(f32(kOut), 1 - 2 + 6 + 4.0f);
    EXPECT_EQ(f32(kOut + 4), 5 - 6 + 14 + 8.0f);
    EXPECT_EQ(f32(kOut + 8), 0.5f - 0.25f + 0.25f - 1.0f);
}

TEST_F(Matrix, ProjectionStyleMatrix) {
    f64(0x8004AA40, 4.0);
    fill(7.0f);
    // Angle 90: tan 45 = 1; k = 4 / (2 * 10 * 100) = 0.002.
    call(func_80010D7C, {kMatrix, float_to_bits(90.0f), float_to_bits(1.5f), float_to_bits(10.0f)},
         {float_to_bits(100.0f)});
    // These two depend on the approximate sine and cosine and need a tolerance; the elements below
    // do not and are compared exactly.
    EXPECT_NEAR(el(0, 0), 1.5f, 1e-4);
    EXPECT_NEAR(el(1, 1), 1.0f, 1e-4);
    EXPECT_EQ(el(2, 2), 0.0f);
    // (10 - 100) * 0.002 = -0.18 here, and (10 + 100) * 0.002 = 0.22 for element (3, 3).
    EXPECT_EQ(el(2, 3), float(-90.0 * (4.0 / 2000.0)));
    EXPECT_EQ(el(3, 2), -1.0f);
    EXPECT_EQ(el(3, 3), float(110.0 * (4.0 / 2000.0)));
    EXPECT_EQ(el(0, 1), 0.0f) << "built on the identity";
    EXPECT_EQ(el(3, 0), 0.0f);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

} // namespace
