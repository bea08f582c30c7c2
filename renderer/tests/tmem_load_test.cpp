// TMEM loads: recording at command time, the byte-exact replay of every
// load variant, the refused loads and the checks before background loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lumir/lumir_state.h"
#include "lumir_test_renderer.h"

using namespace lumir_test;
using namespace Lumir;
using lumir_test::rdp::operator+;

namespace {

constexpr uint32_t Source = 0x10000;

// A console byte pattern with no short period.
uint8_t sourceByte(uint32_t address) { return uint8_t(address * 7 + (address >> 8) * 13 + 1); }

struct LoadFixture : TestRenderer {
    LoadFixture() {
        // write8 takes console addresses. The host image stores the bytes of each 32-bit word in
        // reverse, as the `a ^ 3` in the random test shows, so filling data() directly would
        // scramble the pattern.
        for (uint32_t a = Source; a < Source + 0x8000; a++) image.write8(a, sourceByte(a));
    }
    // Replays the workload's recorded loads into a cleared TMEM.
    void replay() {
        // Clearing first lets the tests treat a zero byte as one that no load wrote. The loads
        // then run in recorded order, because a later one may overwrite an earlier one.
        std::memset(state.rdp->tmem, 0, sizeof(state.rdp->tmem));
        for (const LoadOperation &operation : data().loadOperations) state.rdp->replayLoadOperation(operation);
    }
};

struct GoldenCase {
    std::string name;
    rdp::Words commands;
    // TMEM byte address -> the byte expected there, or -1 for zero.
    std::function<void(const uint8_t *tmem)> check;
};

TEST(TmemLoad, ReplayWritesGoldenBytesForEveryVariant) {
    const GoldenCase cases[] = {
        {"16-bit tile 32x32, line 8: odd rows swap their halves",
         rdp::textureImage(0, 2, 32, Source) + rdp::tile(7, 0, 2, 8, 0) + rdp::loadTile(7, 0, 0, 31 << 2, 31 << 2),
         [](const uint8_t *tmem) {
             // 32 texels of 2 bytes make rows of 64 bytes, the 8 words of the line. On odd rows
             // the XOR with 4 swaps the halves of each 8-byte word: byte 0 of row 1 lands at 68
             // and byte 4 at 64.
             for (uint32_t r = 0; r < 32; r++)
                 for (uint32_t k = 0; k < 64; k++)
                     ASSERT_EQ(tmem[(r * 64 + k) ^ ((r & 1) * 4)], sourceByte(Source + r * 64 + k)) << r << " " << k;
         }},
        {"RGBA32 tile 8x2, line 2: red and green low, blue and alpha at 0x800",
         rdp::textureImage(0, 3, 8, Source) + rdp::tile(7, 0, 3, 2, 0) + rdp::loadTile(7, 0, 0, 7 << 2, 1 << 2),
         [](const uint8_t *tmem) {
             for (uint32_t r = 0; r < 2; r++)
                 for (uint32_t u = 0; u < 4; u++) {
                     // Each 8-byte unit holds two texels and puts 4 bytes in either half of TMEM.
                     // For row 1, unit 0, the first red byte goes to 16 ^ 4 = 20 and the first
                     // blue byte to 0x814.
                     const uint32_t from = Source + r * 32 + u * 8, d = r * 16 + u * 4, x = (r & 1) * 4;
                     const uint32_t low[4] = {0, 1, 4, 5}, high[4] = {2, 3, 6, 7};
                     for (uint32_t k = 0; k < 4; k++) {
                         ASSERT_EQ(tmem[(d + k) ^ x], sourceByte(from + low[k]));
                         ASSERT_EQ(tmem[((d + k) | 0x800) ^ x], sourceByte(from + high[k]));
                     }
                 }
             // Two rows of 16 bytes end at 0x20 in both halves, so these are the first bytes the
             // load must leave alone.
             EXPECT_EQ(tmem[0x20], 0);
             EXPECT_EQ(tmem[0x820], 0);
         }},
        {"block, dxt 0: one run, never swapped",
         rdp::textureImage(0, 2, 1024, Source) + rdp::tile(7, 0, 2, 0, 0) + rdp::loadBlock(7, 0, 0, 63, 0),
         [](const uint8_t *tmem) {
             for (uint32_t k = 0; k < 128; k++) ASSERT_EQ(tmem[k], sourceByte(Source + k));
             EXPECT_EQ(tmem[128], 0);
         }},
        {"block, dxt 2048: every other word swapped",
         rdp::textureImage(0, 2, 1024, Source) + rdp::tile(7, 0, 2, 0, 0) + rdp::loadBlock(7, 0, 0, 63, 2048),
         [](const uint8_t *tmem) {
             // Each 8-byte unit advances the counter by 2048, enough to flip the swap every time.
             // Source byte 8 therefore lands at 12.
             for (uint32_t k = 0; k < 128; k++) ASSERT_EQ(tmem[k ^ (((k / 8) & 1) * 4)], sourceByte(Source + k));
         }},
        {"16-entry TLUT at word 256: each entry four times",
         rdp::textureImage(0, 2, 16, Source) + rdp::tile(7, 0, 0, 0, 256) + rdp::loadTLUT(7, 0, 0, 15 << 2, 0),
         [](const uint8_t *tmem) {
             // Every 2-byte entry fills a whole 8-byte word. 16 entries take 128 bytes from byte
             // 2048, and the bytes just before and after must stay zero.
             for (uint32_t e = 0; e < 16; e++)
                 for (uint32_t j = 0; j < 4; j++) {
                     ASSERT_EQ(tmem[2048 + 8 * e + 2 * j], sourceByte(Source + 2 * e));
                     ASSERT_EQ(tmem[2048 + 8 * e + 2 * j + 1], sourceByte(Source + 2 * e + 1));
                 }
             EXPECT_EQ(tmem[2048 + 128], 0);
             EXPECT_EQ(tmem[2047], 0);
         }},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoadFixture f;
        f.runRaw(0x1000, c.commands);
        ASSERT_EQ(f.data().loadOperations.size(), 1u);
        f.replay();
        c.check(f.state.rdp->tmem);
    }
}

TEST(TmemLoad, RowsPastOneTmemAreSkippedAsAFullWrapWouldLeaveThem) {
    // 40 rows of 128 bytes from word 100: the first 8 rows would be
    // overwritten by the wrap, so only the last 32 are written.
    LoadFixture f;
    // Word 100 is byte 800, and 40 rows of 128 bytes are 5120, more than the 4096 of TMEM. Row 32
    // lands exactly on row 0, and both are even, so the swap of halves agrees as well.
    f.runRaw(0x1000, rdp::textureImage(0, 2, 64, Source) + rdp::tile(7, 0, 2, 16, 100) +
                         rdp::loadTile(7, 0, 0, 63 << 2, 39 << 2));
    f.replay();
    uint8_t naive[4096] = {};
    for (uint32_t r = 0; r < 40; r++)
        for (uint32_t k = 0; k < 128; k++)
            naive[((800 + r * 128 + k) & 0xFFF) ^ ((r & 1) * 4)] = sourceByte(Source + r * 128 + k);
    EXPECT_EQ(std::memcmp(naive, f.state.rdp->tmem, 4096), 0);
}

namespace {
// Writes one source unit at TMEM byte address d on a row of parity x (0 or
// 4), as the console's rasteriser writes it.
template <typename Byte>
void writeUnit(uint8_t *tmem, uint32_t d, uint32_t x, uint64_t from, bool tlut, bool rgba32, const Byte &byte) {
    // A 32-bit unit writes 4 bytes to each half of TMEM, other units 8 bytes in one run. The
    // caller must advance d by the same amount.
    const uint32_t step = rgba32 ? 4 : 8;
    for (uint32_t k = 0; k < step; k++) {
        if (tlut) {
            // k & 1 repeats the entry's two bytes across the word, high byte first as in guest
            // memory.
            tmem[(d + k) ^ x] = byte(from + (k & 1));
            if (rgba32) tmem[((d + k) | 0x800) ^ x] = byte(from + (k & 1));
        } else if (rgba32) {
            const uint32_t low[4] = {0, 1, 4, 5}, high[4] = {2, 3, 6, 7};
            tmem[(d + k) ^ x] = byte(from + low[k]);
            tmem[((d + k) | 0x800) ^ x] = byte(from + high[k]);
        } else {
            tmem[(d + k) ^ x] = byte(from + k);
        }
    }
}

// Every unit of every row written in order: what a replay must leave in
// TMEM, however much overlaps. A block load steps one line (and flips the
// row parity) each time its counter, advanced by dxt a unit, passes 2048.
template <typename Byte> void writeInOrder(uint8_t *tmem, const LoadOperation &op, const Byte &byte) {
    // A plain model to compare the replay with: it skips nothing, even when a row will be
    // overwritten. It expects lower corners that are not below the upper ones, since the unsigned
    // differences would wrap otherwise.
    const LoadTile &t = op.tile;
    const bool tlut = op.type == LoadOperation::TLUT;
    const bool rgba32 = t.fmt == 0 && t.siz == 3;
    // Bytes per row, where siz 0 is half a byte per texel and odd widths round down: 33 texels of
    // 4 bits give 16 bytes.
    const uint32_t rowBytes = (uint32_t(op.texture.width) << op.texture.siz) >> 1;
    const uint32_t step = rgba32 ? 4 : 8, mask = rgba32 ? 0x7FF : 0xFFF;
    // 32-bit loads address one 2 KiB half, so their start wraps at 0x800. Word 300 is byte 2400
    // and becomes 352.
    uint32_t rowStart = (uint32_t(t.tmem) * 8) & (mask & ~7u);
    if (op.type == LoadOperation::Block) {
        // Texels per 8-byte unit are 16 >> siz, and a partial unit counts as a whole one. At 16
        // bits, uls 0 and lrs 63 give (63 >> 2) + 1 = 16 units. Block corners are whole texels, so
        // there is no shift by 2 as for tiles.
        const uint32_t units = ((t.lrs - t.uls) >> (4 - t.siz)) + 1;
        const uint64_t source = op.texture.address + ((uint32_t(t.uls) << op.texture.siz) >> 1) + uint64_t(rowBytes) * t.ult;
        uint32_t d = rowStart, x = 0, counter = 0;
        for (uint32_t i = 0; i < units; i++) {
            writeUnit(tmem, d, x, source + uint64_t(i) * 8, false, rgba32, byte);
            // Here lrt carries dxt. With 683 the third unit reaches 2049, steps a line and leaves
            // 1. With 4095 a unit can step two lines, which flips the parity back, hence a loop
            // and not a single test.
            for (counter += op.lrt; counter >= 2048; counter -= 2048) {
                d = (d + uint32_t(t.line) * 8) & mask;
                x ^= 4;
            }
            d = (d + step) & mask;
        }
        return;
    }
    const uint32_t s0 = t.uls >> 2, t0 = t.ult >> 2, s1 = t.lrs >> 2, t1 = t.lrt >> 2;
    // A palette load counts one unit per entry, whatever the tile's texel size; the source then
    // advances by 2 bytes per unit instead of 8.
    const uint32_t units = tlut ? s1 - s0 + 1 : ((s1 - s0) >> (4 - t.siz)) + 1;
    const uint64_t source = op.texture.address + ((s0 << op.texture.siz) >> 1) + uint64_t(rowBytes) * t0;
    const uint32_t stride = uint32_t(t.line) * (tlut ? 32 : 8);
    for (uint32_t r = 0; r <= t1 - t0; r++) {
        uint32_t d = rowStart;
        for (uint32_t i = 0; i < units; i++) {
            writeUnit(tmem, d, (r & 1) * 4, source + uint64_t(r) * rowBytes + uint64_t(i) * (tlut ? 2 : 8), tlut,
                      rgba32, byte);
            d = (d + step) & mask;
        }
        // The next row starts from the previous row's start, not from where its bytes ended. A
        // line shorter than the row makes rows overlap, and a line of 0 puts them all on the same
        // place.
        rowStart = (rowStart + stride) & (mask & ~7u);
    }
}

// Random loads of every kind and texel size: short and long rows (some
// wider than TMEM), any line pitch (rows that overlap, wrap around TMEM or
// land on each other), up to 1024 rows, block loads of up to 2048 units with
// any dxt. Crowded loads are small and land on the first lines of TMEM, so
// that many of them write over each other and TMEM never fills.
struct RandomLoads {
    uint32_t seed;
    // Returns 0 to n - 1, so n must not be 0. The sequence is fixed by the seed, and every call
    // moves it on: an added or reordered call changes all later loads.
    uint32_t next(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    }
    LoadOperation load(bool crowded = false) {
        LoadOperation op;
        const uint32_t kind = next(5);
        // One load in five is a palette, one a block, and the other three are tiles.
        op.type = kind == 0 ? LoadOperation::TLUT : kind == 1 ? LoadOperation::Block : LoadOperation::Tile;
        op.tile.siz = uint8_t(next(4));
        op.tile.fmt = next(2) == 0 ? 0 : 2;
        op.texture = LoadTexture{Source, op.tile.fmt, op.tile.siz, uint16_t(1 + next(96))};
        const uint32_t pitches[] = {0, 1, 2, 3, 8, 16, 64, 255, 256, 257, 511};
        // The index bound must match the number of entries, here 11, and likewise 6 for the dxt
        // table below.
        op.tile.line = uint16_t(crowded ? next(8) : next(2) == 0 ? pitches[next(11)] : next(512));
        op.tile.tmem = uint16_t(next(crowded ? 64 : 512));
        if (op.type == LoadOperation::Block) {
            const uint32_t s0 = next(64);
            op.tile.uls = uint16_t(s0);
            // lrs stays at or below 2047, the largest value a block load is recorded with. These
            // operations go straight to the replay, so the generator has to keep the ranges that
            // recording would enforce.
            op.tile.lrs = uint16_t(s0 + next(crowded ? 64 : 2048 - s0));
            op.tile.ult = uint16_t(next(8));
            const uint32_t dxts[] = {0, 1, 2048, 1024, 683, 4095};
            op.lrt = uint16_t(next(2) == 0 ? dxts[next(6)] : next(4096));
            op.tile.lrt = op.lrt;
            return op;
        }
        const uint32_t s0 = next(64);
        const bool wide = !crowded && next(8) == 0; // rows up to 16K texels, often wider than TMEM
        // s0 + width is at most 16384, so the last texel is 16383, and 16383 << 2 = 65532 still
        // fits the 16-bit corner.
        const uint32_t width = 1 + next(crowded ? 32 : wide ? 16384 - s0 : next(2) == 0 ? 64 : 1024 - s0);
        const uint32_t t0 = next(8), height = 1 + next(crowded ? 8 : wide ? 16 : next(3) == 0 ? 1024 - t0 : 64);
        op.tile.uls = uint16_t(s0 << 2);
        op.tile.lrs = uint16_t((s0 + width - 1) << 2);
        op.tile.ult = uint16_t(t0 << 2);
        op.tile.lrt = uint16_t((t0 + height - 1) << 2);
        return op;
    }
};

// The dxt is printed for every kind, but load() fills op.lrt for blocks alone, so it tells nothing
// about tiles and palettes.
std::string describe(const LoadOperation &op) {
    const char *kind = op.type == LoadOperation::TLUT ? "palette" : op.type == LoadOperation::Block ? "block" : "tile";
    return std::string(kind) + " siz " + std::to_string(op.tile.siz) + " fmt " + std::to_string(op.tile.fmt) +
           " line " + std::to_string(op.tile.line) + " tmem " + std::to_string(op.tile.tmem) + " corners " +
           std::to_string(op.tile.uls) + "," + std::to_string(op.tile.ult) + " " + std::to_string(op.tile.lrs) + "," +
           std::to_string(op.tile.lrt) + " dxt " + std::to_string(op.lrt);
}
} // namespace

TEST(TmemLoad, ReplayLeavesWhatWritingEveryUnitInOrderLeaves) {
    // One load at a time, and loads replayed together as the end of a frame
    // replays those between two draws (up to a few hundred, often more
    // than TMEM holds, or crowded on a few lines), each against the loads'
    // units written in order.
    LoadFixture f;
    // Continues the fixture's pattern further up, because tall random loads read well past the
    // 0x8000 bytes it filled.
    for (uint32_t a = Source + 0x8000; a < Source + 0x60000; a++) f.image.write8(a, sourceByte(a));
    std::vector<uint8_t> console(f.image.size());
    // Undoes the byte reversal within each 32-bit word of the host image, so the model can read by
    // console address. Addresses past the end read as zero, matching what the replay does.
    for (size_t a = 0; a < console.size(); a++) console[a] = f.image.data()[a ^ 3];
    const auto byte = [&](uint64_t a) { return a < console.size() ? console[a] : uint8_t(0); };
    RandomLoads random{12345};
    for (int c = 0; c < 500; c++) {
        // Cases below 300 replay one load. After that, two of every four replay 50 to 199 loads
        // and two replay 1 to 8; case 301 is a large crowded batch, case 302 a small ordinary one.
        const size_t count = c < 300 ? 1 : c % 4 < 2 ? 50 + random.next(150) : 1 + random.next(8);
        const bool crowded = c >= 300 && c % 4 == 1;
        std::vector<LoadOperation> ops;
        for (size_t i = 0; i < count; i++) ops.push_back(random.load(crowded));
        uint8_t expected[4096] = {};
        for (const LoadOperation &op : ops) writeInOrder(expected, op, byte);
        std::memset(f.state.rdp->tmem, 0, sizeof(f.state.rdp->tmem));
        // The whole batch is handed over in one call, so the replay may order or skip work across
        // loads as long as the final bytes agree with the model.
        f.state.rdp->replayLoadOperations(ops.data(), ops.size());
        if (std::memcmp(expected, f.state.rdp->tmem, 4096) != 0) {
            std::string loads;
            for (size_t i = 0; i < std::min<size_t>(ops.size(), 8); i++) loads += "\n  " + describe(ops[i]);
            FAIL() << "case " << c << ", " << ops.size() << " loads:" << loads;
        }
    }
}

TEST(TmemLoad, InvertedCornersRecordNothingButKeepTheSizes) {
    struct Case {
        const char *name;
        rdp::Words load;
    } cases[] = {
        {"tile, lrs < uls", rdp::loadTile(7, 8, 0, 4, 8)},
        {"tile, lrt < ult", rdp::loadTile(7, 0, 8, 8, 4)},
        {"block, lrs < uls", rdp::loadBlock(7, 8, 0, 4, 0)},
        {"block, lrs >= 2048", rdp::loadBlock(7, 0, 0, 2048, 0)},
        {"TLUT, no entries", rdp::loadTLUT(7, 8, 0, 4, 0)},
        {"TLUT, no rows", rdp::loadTLUT(7, 0, 8, 8, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadFixture f;
        f.runRaw(0x1000, rdp::textureImage(0, 2, 16, Source) + rdp::tile(7, 0, 2, 4, 0) + c.load);
        EXPECT_TRUE(f.data().loadOperations.empty());
        const LoadTile &t = f.state.rdp->tiles[7];
        // The expected corners are taken from the command words themselves. A refused load still
        // stores them in the descriptor, so later commands see the new sizes though no load was
        // recorded.
        EXPECT_EQ(t.uls, (c.load[0] >> 12) & 0xFFF);
        EXPECT_EQ(t.lrs, (c.load[1] >> 12) & 0xFFF);
    }
}

TEST(TmemLoad, SourceReadsStopAtTheEndOfGuestMemory) {
    // A tile whose rows run past the end of guest memory: the bytes inside
    // are loaded, the rest read as zero.
    LoadFixture f;
    // 64 bytes are exactly one row of 32 texels, so row 0 lies inside memory and rows 1 to 3
    // outside. The equal bytes make the result independent of byte order.
    const uint32_t start = uint32_t(f.image.size()) - 64;
    for (uint32_t a = start; a < f.image.size(); a++) f.image.write8(a, 0xAB);
    f.runRaw(0x1000, rdp::textureImage(0, 2, 32, start) + rdp::tile(7, 0, 2, 8, 0) +
                         rdp::loadTile(7, 0, 0, 31 << 2, 3 << 2));
    ASSERT_EQ(f.data().loadOperations.size(), 1u);
    f.replay();
    for (uint32_t k = 0; k < 64; k++) EXPECT_EQ(f.state.rdp->tmem[k], 0xAB);
    for (uint32_t k = 64; k < 256; k++) EXPECT_EQ(f.state.rdp->tmem[k], 0);
}

TEST(TmemLoad, RecordsTheOperationAndWarnsAboutSizesInDeveloperMode) {
    LoadFixture f;
    UserConfiguration config;
    config.developerMode = true;
    State::External external;
    external.userConfig = &config;
    f.state.setup(external);
    // The tile load differs from its descriptor in texel size, 1 against 2, which gives the first
    // warning. The palette load gives two more, one for the image size and one for the
    // descriptor's.
    f.runRaw(0x1000, rdp::textureImage(0, 1, 32, Source) + rdp::tile(7, 0, 2, 8, 3) +
                         rdp::loadTile(7, 4, 8, 31 << 2, 9 << 2) + rdp::loadTLUT(7, 0, 0, 15 << 2, 0));
    ASSERT_EQ(f.data().loadOperations.size(), 2u);
    const LoadOperation &op = f.data().loadOperations[0];
    EXPECT_EQ(op.type, LoadOperation::Tile);
    EXPECT_EQ(op.tileIndex, 7);
    EXPECT_EQ(op.tile.tmem, 3);
    // Corners are recorded as sent, in quarter texels: 4 is texel 1, and 9 << 2 is row 9.
    EXPECT_EQ(op.tile.uls, 4);
    EXPECT_EQ(op.texture.siz, 1);
    EXPECT_EQ(op.ult, 8);
    EXPECT_EQ(op.lrt, 9 << 2);
    const std::vector<CommandWarning> &warnings = f.workload().commandWarnings;
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].message, "Load Operation #0: RDP::loadTile called with texture image siz 1 and tile "
                                   "descriptor #7 with siz 2. Pixel size mismatch might not work correctly.");
    // The index is the position of the load in loadOperations, so 1 is the palette load.
    EXPECT_EQ(warnings[1].indices[0], 1u);
    EXPECT_NE(warnings[1].message.find("incorrect texture image siz 1"), std::string::npos);
    EXPECT_NE(warnings[2].message.find("tile descriptor #7 with siz 2"), std::string::npos);
}

TEST(TmemLoad, ReplacementHashCoversTheTexelsAndTheFourValues) {
    LoadFixture f;
    RDP &rdp = *f.state.rdp;
    rdp.setTextureImage(0, 2, 32, Source);
    rdp.setTile(7, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    // The 77 shows whether a refused check writes to its output at all.
    uint64_t a = 0, b = 0, c = 0, untouched = 77;
    // The result is false even though the hash is written, so a caller must not take false to mean
    // that no hash was computed.
    EXPECT_FALSE(rdp.loadTileReplacementCheck(7, 0, 0, 31 << 2, 7 << 2, 2, 0, 5, 9, a));
    EXPECT_FALSE(rdp.loadTileReplacementCheck(7, 0, 0, 31 << 2, 7 << 2, 2, 0, 5, 9, b));
    EXPECT_FALSE(rdp.loadTileReplacementCheck(7, 0, 0, 31 << 2, 7 << 2, 2, 0, 6, 9, c));
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Byte 3 lies in the first row of the tile and held 0x16, so this changes a texel the hash
    // covers while all arguments stay the same.
    f.image.write8(Source + 3, 0x55);
    EXPECT_FALSE(rdp.loadTileReplacementCheck(7, 0, 0, 31 << 2, 7 << 2, 2, 0, 5, 9, b));
    EXPECT_NE(a, b);
    // lrs 4 is below uls 8: the check leaves before hashing and does not touch the output.
    EXPECT_FALSE(rdp.loadTileReplacementCheck(7, 8, 0, 4, 7 << 2, 2, 0, 5, 9, untouched));
    EXPECT_EQ(untouched, 77u);
    // Neither check changes the descriptor.
    EXPECT_EQ(rdp.tiles[7].lrs, 0);
}

} // namespace
