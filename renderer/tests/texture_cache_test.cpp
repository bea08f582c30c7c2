// TMEM hashing, the hash-once texture manager and its dumps, the texture
// map's slots and eviction, and the texture cache's queue and lock counter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_texture_manager.h"
#include "temp_folder.hpp"

using namespace Lumir;

namespace {

// The same seed gives the same 4096 bytes on every platform, because the standard fixes the output
// of std::mt19937 and no distribution stands between it and the bytes. The golden values below
// depend on this, on the size and on the order of the draws.
std::vector<uint8_t> randomTMEM(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t &b : tmem) b = uint8_t(random());
    return tmem;
}

// `line` and `tmem` count 64-bit words, so the tests turn them into bytes by a factor of 8: `tmem`
// 10 starts at byte 80 and `line` 4 is 32 bytes per row. The tile coordinates keep their defaults,
// and tests that need them set them afterwards.
LoadTile tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    LoadTile t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem;
    t.palette = palette;
    return t;
}

// The bytes a hash consumes, assembled by hand, then the tail.
struct Expected {
    std::vector<uint8_t> bytes;
    // `start + count` must stay within `tmem`, as nothing wraps here. A test that expects a wrap
    // writes it as two calls. The order of the calls matters, since the hash depends on the order
    // of the bytes.
    void add(const std::vector<uint8_t> &tmem, uint32_t start, uint32_t count) {
        bytes.insert(bytes.end(), tmem.begin() + start, tmem.begin() + start + count);
    }
    // Appends twelve bytes, least significant first within each field: two each of width and
    // height, four of `tlut`, two of `line`, then `siz` and `fmt`. Width 8 and height 5 start the
    // tail as 08 00 05 00. It must be given the same arguments as the hasher call it is compared
    // with.
    uint64_t hash(const LoadTile &t, uint16_t width, uint16_t height, uint32_t tlut) {
        const uint8_t tail[] = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                                uint8_t(tlut), uint8_t(tlut >> 8), uint8_t(tlut >> 16), uint8_t(tlut >> 24),
                                uint8_t(t.line), uint8_t(t.line >> 8), t.siz, t.fmt};
        // The tail goes onto a copy, so `bytes` still holds only texel and palette data and can be
        // hashed again with another tail.
        std::vector<uint8_t> all = bytes;
        all.insert(all.end(), std::begin(tail), std::end(tail));
        return XXH3_64bits(all.data(), all.size());
    }
};

} // namespace

TEST(TMEMHasher, RowsSeparatedByAGapHashAsOnePassOverTheRowBytes) {
    const auto tmem = randomTMEM(1);
    // 16-bit, 8 texels = 16 bytes per row in a 32-byte line: rows are whole
    // words, so odd rows feed as they stand.
    const LoadTile t = tile(0, 2, 4, 10);
    Expected e;
    // Word 10 is byte 80, so the rows start at 80, 112, 144, 176 and 208. The 16 bytes after each
    // row belong to the line but not to the image, and must not affect the hash.
    for (uint32_t row = 0; row < 5; row++) e.add(tmem, 80 + row * 32, 16);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 8, 5, 0, 5), e.hash(t, 8, 5, 0));
    // Version 1 reads the gap as well, in one run.
    Expected v1;
    // Four full lines and the 16 bytes of the last row make 144 bytes. The gap after the last row
    // is not part of the run.
    v1.add(tmem, 80, 32 * 4 + 16);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 8, 5, 0, 1), v1.hash(t, 8, 5, 0));
}

TEST(TMEMHasher, OddRowPartialWordsSwapHalvesFromVersion4) {
    const auto tmem = randomTMEM(2);
    // 16-bit, 3 texels = 6 bytes per row in an 8-byte line.
    const LoadTile t = tile(0, 2, 1, 0);
    Expected v3;
    // Up to version 3 the odd row is read in plain address order: bytes 8-13, even though its word
    // has swapped halves.
    v3.add(tmem, 0, 6);
    v3.add(tmem, 8, 6);
    Expected v4;
    // In an odd row the first four bytes of the image lie in the second half of the word, at
    // 12-15, and the remaining two at 8-9. The bytes are still fed in address order, so 8-9 comes
    // first and 10-11 is left out.
    v4.add(tmem, 0, 6);
    v4.add(tmem, 8, 2);
    v4.add(tmem, 12, 4);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 3, 2, 0, 3), v3.hash(t, 3, 2, 0));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 3, 2, 0, 4), v4.hash(t, 3, 2, 0));
    // A remainder of at most 4 bytes comes from the word's second half only.
    const LoadTile t4 = tile(0, 2, 1, 0);
    // Two texels are 4 bytes. In row 1 they fill exactly the second half of the word, bytes 12-15,
    // so nothing of 8-11 is fed.
    Expected short4;
    short4.add(tmem, 0, 4);
    short4.add(tmem, 12, 4);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t4, 2, 2, 0, 5), short4.hash(t4, 2, 2, 0));
}

TEST(TMEMHasher, RunsPastTheEndWrapToZeroWithoutFeedingAByteTwice) {
    const auto tmem = randomTMEM(3);
    // 32 bytes from 4080 (line = row, one run): 16 at the end, 16 from 0.
    const LoadTile t = tile(0, 2, 4, 510);
    // Word 510 is byte 4080. 16 texels of 2 bytes equal the 32-byte line, so there is no gap and
    // the single run crosses the end of TMEM halfway.
    Expected e;
    e.add(tmem, 4080, 16);
    e.add(tmem, 0, 16);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 16, 1, 0, 5), e.hash(t, 16, 1, 0));
    // The wrapped part never passes the run's start: a run longer than TMEM
    // from byte 8 takes only bytes 0-7 back from the start.
    const LoadTile big = tile(0, 2, 256, 1);
    // The two parts add up to 4096 bytes, so each byte of TMEM is fed exactly once, beginning at
    // byte 8.
    Expected capped;
    capped.add(tmem, 8, 4088);
    capped.add(tmem, 0, 8);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), big, 1024, 2, 0, 5), capped.hash(big, 1024, 2, 0));
}

TEST(TMEMHasher, PaletteTexelsWrapAt2KFromVersion3) {
    const auto tmem = randomTMEM(4);
    // 8-bit CI, 16 bytes from 2040.
    const LoadTile t = tile(2, 1, 2, 255);
    // Word 255 is byte 2040. Version 2 lets the texel run continue to byte 2055, into the palette
    // half, and then feeds all 256 palette entries of 8 bytes. Bytes 2048-2055 therefore count
    // twice.
    Expected v2;
    v2.add(tmem, 2040, 16);
    v2.add(tmem, 2048, 2048);
    // With a palette in the upper half, texels may only come from the lower 2048 bytes, so after
    // the 8 bytes up to 2047 the run goes on at byte 0. The palette part is the same as in version
    // 2.
    Expected v3;
    v3.add(tmem, 2040, 8);
    v3.add(tmem, 0, 8);
    v3.add(tmem, 2048, 2048);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 16, 1, 0x8000, 2), v2.hash(t, 16, 1, 0x8000));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 16, 1, 0x8000, 3), v3.hash(t, 16, 1, 0x8000));
}

TEST(TMEMHasher, Version5FeedsOnlyTheMarkedPaletteEntries) {
    auto tmem = randomTMEM(5);
    // 8-bit CI texels 3, 200, 5, 3 (one row).
    const uint8_t texels[] = {3, 200, 5, 3};
    std::copy(std::begin(texels), std::end(texels), tmem.begin());
    const LoadTile t = tile(2, 1, 1, 0);
    // After the four texel bytes come the entries in rising order, each one once, whatever the
    // order of the texels: 3 at byte 2072, 5 at 2088 and 200 at 3648. The second texel 3 adds
    // nothing.
    Expected e;
    e.add(tmem, 0, 4);
    e.add(tmem, 2048 + 3 * 8, 8);
    e.add(tmem, 2048 + 5 * 8, 8);
    e.add(tmem, 2048 + 200 * 8, 8);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), t, 4, 1, 0x8000, 5), e.hash(t, 4, 1, 0x8000));

    // 4-bit texels naming all 16 entries feed palette 2's 128 bytes, as
    // version 4 does.
    const uint8_t nibbles[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(std::begin(nibbles), std::end(nibbles), tmem.begin());
    const LoadTile ci4 = tile(2, 0, 1, 0, 2);
    // A 4-bit palette is 16 entries of 8 bytes, 128 in all, so palette 2 starts at 2048 + 2 * 128
    // = 2304. As every entry is named, marking entries and feeding the whole palette give the same
    // bytes, and versions 4 and 5 must agree.
    Expected all;
    all.add(tmem, 0, 8);
    all.add(tmem, 2048 + 256, 128);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4, 16, 1, 0x8000, 5), all.hash(ci4, 16, 1, 0x8000));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4, 16, 1, 0x8000, 4), all.hash(ci4, 16, 1, 0x8000));

    // Height 0 in per-row mode feeds no texels, so no palette either.
    const LoadTile rows = tile(2, 1, 4, 0);
    // Four bytes of texels in a 32-byte line select the per-row mode, and no row is visited. An
    // empty `Expected` leaves only the twelve bytes of the tail to hash.
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), rows, 4, 0, 0x8000, 5), Expected{}.hash(rows, 4, 0, 0x8000));
}

TEST(TMEMHasher, NarrowRowsReadOneByteAndTailsSeparateEqualBytes) {
    const auto tmem = randomTMEM(6);
    // 4-bit, width 1: (1 << 0) < 3 reads one byte per row; the odd row's
    // lone byte comes from its word's second half.
    const LoadTile narrow = tile(4, 0, 1, 0);
    Expected one;
    one.add(tmem, 0, 1);
    one.add(tmem, 12, 1);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), narrow, 1, 2, 0, 5), one.hash(narrow, 1, 2, 0));

    // RGBA32 keeps 2 bytes of a texel in each half: every row is read in
    // the lower half, then every row again in the upper half.
    const LoadTile rgba32 = tile(0, 3, 2, 0);
    // Each row has 2 texels of 2 bytes in either half. The line is 16 bytes, so row 1 begins at
    // byte 16, and the swap of its word halves moves those 4 bytes to 20.
    Expected split;
    split.add(tmem, 0, 4);
    split.add(tmem, 20, 4);
    split.add(tmem, 2048, 4);
    split.add(tmem, 2048 + 20, 4);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), rgba32, 2, 2, 0, 5), split.hash(rgba32, 2, 2, 0));

    struct Case {
        LoadTile t;
        uint16_t width, height;
        uint32_t tlut;
    };
    const LoadTile base = tile(0, 2, 2, 0);
    LoadTile wider = base;
    wider.line = 3;
    LoadTile ia = base;
    ia.fmt = 3;
    LoadTile i8 = base;
    i8.siz = 1;
    // `base`, `ia` and `i8` without a palette cover the same 64 bytes: four rows of 16 bytes
    // without gaps. Only width, `siz` and `fmt` in the tail tell them apart, so dropping one of
    // these from the tail would make two hashes equal.
    const Case cases[] = {{base, 8, 4, 0},  {base, 4, 8, 0}, {base, 8, 4, 0x8000}, {base, 8, 4, 0xC000},
                          {wider, 8, 4, 0}, {ia, 8, 4, 0},   {i8, 16, 4, 0}};
    // A set keeps equal hashes once, so its size matches the number of cases only if no two of
    // them collide.
    std::set<uint64_t> hashes;
    for (const Case &c : cases) hashes.insert(TMEMHasher::hash(tmem.data(), c.t, c.width, c.height, c.tlut, 5));
    EXPECT_EQ(hashes.size(), std::size(cases));
}

// Written once from the rules of each version; packs made with older
// versions depend on these never changing.
TEST(TMEMHasher, GoldenValuesOfEveryVersion) {
    // Every golden value rests on this seed and on how `randomTMEM` fills the buffer. Changing
    // either breaks them all without any change in the hasher.
    const auto tmem = randomTMEM(0x7E5);
    struct Case {
        LoadTile t;
        uint16_t width, height;
        uint32_t tlut;
        // Element `v - 1` belongs to version `v`. Equal neighbours are intended: where a new rule
        // does not touch a tile, the hash stays the same. The last case gives five different
        // values, so it notices a mix-up of any two versions.
        uint64_t golden[5];
    };
    const Case cases[] = {
        {tile(2, 0, 2, 100, 3), 13, 7, 0x8000, {0xCF53D628AF40B229ULL, 0x3DB02B10A3ED57B9ULL, 0x3DB02B10A3ED57B9ULL, 0xE7B5A003EE3A091FULL, 0xE7B5A003EE3A091FULL}},
        {tile(0, 3, 4, 200), 7, 5, 0, {0xB2DEB319878C486AULL, 0x5E6647637AEA8C0ULL, 0x5E6647637AEA8C0ULL, 0x3016C37A56FDFC98ULL, 0x3016C37A56FDFC98ULL}},
        {tile(3, 1, 3, 500), 20, 9, 0xC000, {0x482FAE07B37C332EULL, 0xD94B5DEB5B79C0EDULL, 0xA95626887ADCF659ULL, 0x5D3304AA8330155AULL, 0x1A330C13B4E03C1CULL}},
    };
    for (const Case &c : cases) {
        for (uint32_t v = 1; v <= 5; v++) {
            EXPECT_EQ(TMEMHasher::hash(tmem.data(), c.t, c.width, c.height, c.tlut, v), c.golden[v - 1])
                << "fmt " << int(c.t.fmt) << " siz " << int(c.t.siz) << " version " << v;
        }
    }
}

namespace {

// Stands in for the upload queue of `TextureManager::uploadTexture` and its relatives. It only
// notes the arguments, so the length of `calls` shows how often the manager let a hash through.
// The bytes and the tile are not recorded.
struct RecordingQueue : TextureUploadQueue {
    struct Call {
        uint64_t hash, frame;
        uint32_t byteCount;
        int32_t width, height;
        uint32_t tlut;
        bool decode;
    };
    std::vector<Call> calls;
    void queueGPUUploadTMEM(uint64_t hash, uint64_t frame, const uint8_t *, uint32_t byteCount, int32_t width,
                            int32_t height, uint32_t tlut, const LoadTile &, bool decode) override {
        calls.push_back({hash, frame, byteCount, width, height, tlut, decode});
    }
};

// `rdram` must be declared before `state`, because members are initialized in this order and
// `state` receives its pointer and size. Do not resize `rdram` later: a reallocation would leave
// `state` with a stale pointer.
struct ManagerFixture {
    // The parentheses ask for 65536 zero bytes. Braces would mean a list with a single element.
    std::vector<uint8_t> rdram = std::vector<uint8_t>(1 << 16);
    State state{rdram.data(), rdram.size()};
    TextureManager manager;
    RecordingQueue queue;
    ManagerFixture() {
        const auto tmem = randomTMEM(9);
        std::copy(tmem.begin(), tmem.end(), state.rdp->tmem);
        // 7 is odd, so the values repeat only every 256 bytes. A dump that starts a few bytes off
        // therefore differs from the expected range instead of matching by luck.
        for (size_t i = 0; i < rdram.size(); i++) rdram[i] = uint8_t(i * 7);
    }
};

// A file that cannot be opened gives an empty string, so a missing dump shows up as a failed
// comparison. Binary mode keeps line ends and raw bytes as they are on disk.
std::string readText(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(TextureManager, QueuesEachHashOnceUntilRemoved) {
    ManagerFixture f;
    const LoadTile t = tile(0, 2, 2, 0);
    const uint64_t h = f.manager.uploadTexture(&f.state, t, &f.queue, 7, 8, 4, 0);
    EXPECT_EQ(h, TMEMHasher::hash(f.state.rdp->tmem, t, 8, 4, 0, 5));
    // TMEM, tile and size are unchanged, so the hash is too. The later frame 8 is not recorded:
    // the single call keeps frame 7.
    EXPECT_EQ(f.manager.uploadTexture(&f.state, t, &f.queue, 8, 8, 4, 0), h);
    ASSERT_EQ(f.queue.calls.size(), 1u);
    EXPECT_EQ(f.queue.calls[0].frame, 7u);
    // The whole TMEM is handed over and not just the bytes of the tile, which here would be 64.
    EXPECT_EQ(f.queue.calls[0].byteCount, 4096u);
    EXPECT_TRUE(f.queue.calls[0].decode);

    // 12345 was never uploaded, so this also covers removing an unknown hash. Forgetting `h` is
    // what allows the next use to queue it again.
    f.manager.removeHashes({h, 12345});
    f.manager.uploadTexture(&f.state, t, &f.queue, 9, 8, 4, 0);
    ASSERT_EQ(f.queue.calls.size(), 2u);
    EXPECT_EQ(f.queue.calls[1].frame, 9u);

    // A raw range hashes its bytes, offset and count; it is never decoded.
    const uint64_t raw = f.manager.uploadTMEM(&f.state, LoadTile{}, &f.queue, 9, 2048, 128, 0, 0, 0);
    // Offset 2048 is 0x0800 and count 128 is 0x0080, both written as two bytes with the low one
    // first. Equal bytes at another offset thus get another hash.
    const uint8_t tail[] = {0x00, 0x08, 0x80, 0x00};
    std::vector<uint8_t> bytes(f.state.rdp->tmem + 2048, f.state.rdp->tmem + 2048 + 128);
    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
    EXPECT_EQ(raw, XXH3_64bits(bytes.data(), bytes.size()));
    EXPECT_FALSE(f.queue.calls.back().decode);

    // A hash made elsewhere queues no bytes, once.
    f.manager.uploadEmpty(&f.state, &f.queue, 9, 64, 32, 0xABCDEF);
    f.manager.uploadEmpty(&f.state, &f.queue, 10, 64, 32, 0xABCDEF);
    // Two calls for the texture, one for the raw range and one for the empty upload. The second
    // `uploadEmpty` with the same hash adds none.
    ASSERT_EQ(f.queue.calls.size(), 4u);
    EXPECT_EQ(f.queue.calls.back().byteCount, 0u);
    EXPECT_EQ(f.queue.calls.back().width, 64);
}

TEST(TextureManager, DumpWritesTheTileOnceWithExactJSON) {
    ManagerFixture f;
    const zarnet_test::TempFolder dumps("lumir-dump-test");
    const std::filesystem::path &folder = dumps.path();
    f.manager.setDumpFolder(folder);

    // Tile load of rows 1-2 of a 16-bit image 8 texels wide at 0x100.
    LoadOperation &load = f.state.rdp->tmemLoadOperations[0];
    load.type = LoadOperation::Tile;
    load.texture = {0x100, 0, 2, 8};
    load.tile = tile(0, 2, 2, 0);
    // Tile coordinates are in quarter texels: 4 and 8 are rows 1 and 2, and 28 is texel 7. With 16
    // bytes per row the load starts at 0x100 + 16 = 0x110 and ends before 0x130.
    load.tile.ult = 4;
    load.tile.lrt = 8;
    load.tile.lrs = 28;
    // The tile that samples is separate from the tile of the load. `.tile.json` must show this
    // one, with all coordinates 0, while `.rice.rdram` follows the coordinates of the load.
    const LoadTile t = tile(0, 2, 2, 0);
    const uint64_t h = f.manager.uploadTexture(&f.state, t, &f.queue, 1, 8, 2, 0);
    char base[32];
    std::snprintf(base, sizeof(base), "%016llx.v5", (unsigned long long)h);
    // Captures `base` by reference, so writing another hash into `base` further down makes the
    // same lambda name the files of that hash.
    const auto file = [&](const char *suffix) { return folder / (std::string(base) + suffix); };

    EXPECT_EQ(std::filesystem::file_size(file(".tmem")), 4096u);
    const std::string rdram = readText(file(".rice.rdram"));
    ASSERT_EQ(rdram.size(), 32u); // stride 16 x 2 rows
    EXPECT_EQ(std::vector<uint8_t>(rdram.begin(), rdram.end()),
              std::vector<uint8_t>(f.rdram.begin() + 0x110, f.rdram.begin() + 0x130));
    // The text is compared whole, including the alphabetical key order, the indent of four spaces
    // and the final newline. A new field in the tile's JSON must be added here as well.
    EXPECT_EQ(readText(file(".tile.json")), "{\n"
                                            "    \"height\": 2,\n"
                                            "    \"tile\": {\n"
                                            "        \"cms\": 0,\n"
                                            "        \"cmt\": 0,\n"
                                            "        \"fmt\": 0,\n"
                                            "        \"line\": 2,\n"
                                            "        \"lrs\": 0,\n"
                                            "        \"lrt\": 0,\n"
                                            "        \"masks\": 0,\n"
                                            "        \"maskt\": 0,\n"
                                            "        \"palette\": 0,\n"
                                            "        \"shifts\": 0,\n"
                                            "        \"shiftt\": 0,\n"
                                            "        \"siz\": 2,\n"
                                            "        \"tmem\": 0,\n"
                                            "        \"uls\": 0,\n"
                                            "        \"ult\": 0\n"
                                            "    },\n"
                                            "    \"tlut\": \"None\",\n"
                                            "    \"width\": 8\n"
                                            "}\n");
    const std::string rice = readText(file(".rice.json"));
    EXPECT_NE(rice.find("\"texture\": {\n        \"address\": 256,\n        \"fmt\": 0,\n        \"siz\": 2,\n"
                        "        \"width\": 8\n    },"),
              std::string::npos)
        << rice;
    EXPECT_NE(rice.find("\"type\": \"Tile\"\n}\n"), std::string::npos) << rice;
    // The texture was used with `tlut` 0, so there is no palette to describe.
    EXPECT_FALSE(std::filesystem::exists(file(".rice.palette.json")));

    // Once per hash: a second use writes nothing new.
    std::filesystem::remove(file(".tmem"));
    // The `.tmem` file was deleted just above, so a second write would bring it back and be
    // noticed.
    f.manager.uploadTexture(&f.state, t, &f.queue, 2, 8, 2, 0);
    EXPECT_FALSE(std::filesystem::exists(file(".tmem")));
    // Palette registrations (no size) never dump.
    const uint64_t palette = f.manager.uploadTMEM(&f.state, LoadTile{}, &f.queue, 2, 2048, 128, 0, 0, 0);
    std::snprintf(base, sizeof(base), "%016llx.v5", (unsigned long long)palette);
    EXPECT_FALSE(std::filesystem::exists(file(".tmem")));
    // Starting again dumps everything once more.
    f.manager.setDumpFolder({});
    f.manager.setDumpFolder(folder);
    std::snprintf(base, sizeof(base), "%016llx.v5", (unsigned long long)h);
    // `h` was never passed to `removeHashes`. Clearing the dump folder and setting it again is
    // enough to have it written once more.
    f.manager.uploadTexture(&f.state, t, &f.queue, 3, 8, 2, 0);
    EXPECT_TRUE(std::filesystem::exists(file(".tmem")));
}

TEST(TextureManager, DumpOfABackwardsBlockLoadIsCutToGuestMemory) {
    ManagerFixture f;
    const zarnet_test::TempFolder dumps("lumir-dump-clamp");
    const std::filesystem::path &folder = dumps.path();
    f.manager.setDumpFolder(folder);
    LoadOperation &load = f.state.rdp->tmemLoadOperations[0];
    load.type = LoadOperation::Block;
    load.texture = {0xFF00, 0, 2, 8};
    load.tile = tile(0, 2, 0, 0);
    // The block would hold 10 - 100 texels. The dump must neither fail nor read past the end: of
    // the 256 bytes from 0xFF00 to the end of the 64 KiB, 50 are skipped and 206 remain.
    load.tile.uls = 100;
    load.tile.lrs = 10; // lrs below uls: a negative, enormous count
    const uint64_t h = f.manager.uploadTexture(&f.state, tile(0, 2, 2, 0), &f.queue, 1, 8, 2, 0);
    char base[32];
    std::snprintf(base, sizeof(base), "%016llx.v5", (unsigned long long)h);
    const auto path = folder / (std::string(base) + ".rice.rdram");
    // Start 0xFF00 + x0 (100 >> 2 = 25 texels = 50 bytes); the rest of RAM.
    EXPECT_EQ(std::filesystem::file_size(path), 0x10000u - (0xFF00 + 50));
}

TEST(TextureJSON, ReadsMissingKeysAsZeroAndTruncatesToTheField) {
    const nlohmann::json j = {{"fmt", 2}, {"line", 0x12345}, {"lrt", 7}};
    const LoadTile t = j.get<LoadTile>();
    EXPECT_EQ(t.fmt, 2);
    // The field has 16 bits, so 0x12345 loses its top digit without an error. A value that is not
    // an object, such as the 3 below, throws instead.
    EXPECT_EQ(t.line, 0x2345);
    EXPECT_EQ(t.lrt, 7);
    EXPECT_EQ(t.siz, 0);
    EXPECT_THROW(nlohmann::json(3).get<LoadTexture>(), nlohmann::json::type_error);
    // Numbers without a name still give valid text: an unknown load type is written as "Tile" and,
    // further down, an unknown palette type as "None".
    EXPECT_EQ(nlohmann::json(LoadOperation::Type(7)), "Tile");
    EXPECT_EQ(nlohmann::json(LoadOperation::Block), "Block");
    EXPECT_EQ(nlohmann::json(LoadTLUT::IA16), "IA16");
    EXPECT_EQ(nlohmann::json(LoadTLUT(9)), "None");
}

// --- Texture map -----------------------------------------------------------

namespace {

std::unique_ptr<Texture> texture(uint32_t width, uint32_t height) {
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    return t;
}

// This is more than a lookup: a hit also stamps the slot with `frame`, which is what `evict`
// measures idleness from. The other outputs are dropped.
bool useSlot(TextureMap &map, uint64_t hash, uint64_t frame, uint32_t &index) {
    float2 scale;
    float3 dimensions{};
    bool replaced = false, mipmaps = false, half = false;
    return map.use(hash, frame, index, scale, dimensions, replaced, mipmaps, half);
}

} // namespace

TEST(TextureMap, IdleThresholdFollowsTheTimeInUse) {
    struct Case {
        uint64_t created;
        int64_t lastUse; // -1: never drawn
        uint64_t pass;
        bool evicted;
    };
    // Each pair sits on both sides of a limit. Never drawn: 15 idle frames stay, 16 go. In use for
    // 1000 frames: 255 stay, 256 go. In use for 100 frames, from 10 to 110: 99 stay, 100 go. Time
    // in use sets the limit between the two bounds 16 and 256.
    const Case cases[] = {
        {100, -1, 115, false}, {100, -1, 116, true},  {0, 1000, 1255, false},
        {0, 1000, 1256, true}, {10, 110, 209, false}, {10, 110, 210, true},
    };
    for (const Case &c : cases) {
        TextureMap map;
        map.add(1, c.created, texture(8, 8));
        uint32_t index;
        if (c.lastUse >= 0) ASSERT_TRUE(useSlot(map, 1, uint64_t(c.lastUse), index));
        std::vector<uint64_t> evicted;
        EXPECT_EQ(map.evict(c.pass, evicted), c.evicted) << c.created << " " << c.lastUse << " " << c.pass;
        EXPECT_EQ(map.hashMap.count(1), c.evicted ? 0u : 1u);
    }
}

TEST(TextureMap, FreedSlotsAreReusedLastFreedFirstAndUseMarksRecency) {
    TextureMap map;
    // Hashes 1 to 4 take slots 0 to 3 in order, all created in frame 0.
    for (uint64_t h = 1; h <= 4; h++) map.add(h, 0, texture(8, 8));
    uint32_t index = 99;
    // Hashes 2 and 4 stay in use; 1 and 3 go idle.
    ASSERT_TRUE(useSlot(map, 2, 20, index));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(useSlot(map, 4, 20, index));
    std::vector<uint64_t> evicted;
    // Hashes 1 and 3 have been idle for 20 frames since their creation, over the limit of 16.
    // Hashes 2 and 4 were used in this very frame.
    EXPECT_TRUE(map.evict(20, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{1, 3}));
    // Slots freed 0 then 2: the next add takes 2, then 0, then a new one.
    map.add(5, 21, texture(8, 8));
    map.add(6, 21, texture(8, 8));
    map.add(7, 21, texture(8, 8));
    EXPECT_EQ(map.hashMap.at(5), 2u);
    EXPECT_EQ(map.hashMap.at(6), 0u);
    EXPECT_EQ(map.hashMap.at(7), 4u);
    // Evicted textures are kept here even though their slots already hold new ones, since earlier
    // work may still refer to them. The cache's lock counter decides when they go.
    EXPECT_EQ(map.evictedTextures.size(), 2u);
    EXPECT_EQ(map.versions[0], 3u) << "moved by the add, the eviction and the add again";

    // Everything used in the current frame: nothing goes.
    for (uint64_t h : {2, 4, 5, 6, 7}) ASSERT_TRUE(useSlot(map, h, 500, index));
    EXPECT_FALSE(map.evict(500, evicted));
    // `evicted` still held 1 and 3 from the first call, so `evict` has to empty the list even when
    // nothing goes.
    EXPECT_TRUE(evicted.empty());

    // A miss gives slot 0 and neutral outputs.
    float2 scale{9, 9};
    // The outputs start with values that are not neutral, so a miss that left them alone would be
    // noticed.
    float3 dimensions{3, 3, 3};
    bool replaced = true, mipmaps = true, half = true;
    EXPECT_FALSE(map.use(42, 500, index, scale, dimensions, replaced, mipmaps, half));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 1.0f);
    EXPECT_FALSE(mipmaps);
    EXPECT_FALSE(half);
    EXPECT_TRUE(replaced); // left as the caller set it
}

TEST(TextureMap, ReplacementsScaleCountReferencesAndReleaseOnEviction) {
    TextureMap map;
    map.add(1, 0, texture(32, 32));
    auto image = texture(128, 64);
    image->mipmaps = 3;
    map.replacementMap.addLoadedTexture(image.get(), 0, "image.dds", true);
    map.replace(99, image.get(), false, true); // not cached: nothing
    EXPECT_EQ(map.replacementMap.referenceCount(image.get()), 0u);

    map.replace(1, image.get(), false, true);
    EXPECT_EQ(map.replacementMap.referenceCount(image.get()), 1u);
    // The versions tell others that a slot has changed. Replacing an image with itself must
    // neither move them nor count a second reference, or the one release on eviction would leave
    // the image held.
    const uint32_t version = map.versions[0];
    const uint32_t global = map.globalVersion;
    map.replace(1, image.get(), true, true); // same image: only the shift bit
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.globalVersion, global);
    EXPECT_EQ(map.replacementMap.referenceCount(image.get()), 1u);

    uint32_t index;
    float2 scale;
    float3 dimensions;
    bool replaced = false, mipmaps = false, half = false;
    // The scale is the size of the replacement over that of the original: 128 / 32 = 4 across and
    // 64 / 32 = 2 down. The dimensions are those of the replacement, with its mipmap count as `z`.
    ASSERT_TRUE(map.use(1, 5, index, scale, dimensions, replaced, mipmaps, half));
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(mipmaps);
    EXPECT_TRUE(half);
    EXPECT_EQ(scale.x, 4.0f);
    EXPECT_EQ(scale.y, 2.0f);
    EXPECT_EQ(dimensions.x, 128.0f);
    EXPECT_EQ(dimensions.y, 64.0f);
    EXPECT_EQ(dimensions.z, 3.0f);

    std::vector<uint64_t> evicted;
    // Last used in frame 5, the texture is 95 frames idle, far over the limit of 16. Its eviction
    // must also give back the reference to the replacement, or that image could never be released.
    EXPECT_TRUE(map.evict(100, evicted));
    EXPECT_EQ(map.replacementMap.referenceCount(image.get()), 0u);
    EXPECT_EQ(map.replacementTextures[0], nullptr);
}

// --- Texture cache (no GPU) ------------------------------------------------

TEST(TextureCache, WaitReturnsOnceEveryQueuedUploadIsInTheMap) {
    TextureCache cache(nullptr, nullptr, nullptr);
    std::thread producer([&] {
        for (uint64_t h = 1; h <= 200; h++) {
            cache.queueGPUUploadTMEM(h, 3, nullptr, 0, 4, 4, 0, LoadTile{}, false);
        }
    });
    // Joining first makes sure all 200 uploads are queued before the wait begins. Otherwise the
    // wait could return in a moment when the queue is empty but the producer is not done.
    producer.join();
    cache.waitForGPUUploads();
    uint32_t index;
    // After the loop `index` is the slot of hash 200, which the checks below look at.
    for (uint64_t h = 1; h <= 200; h++) EXPECT_TRUE(cache.useTexture(h, 3, index)) << h;
    // An upload without bytes keeps its size and stays a raw image.
    const Texture *t = cache.getTexture(index);
    EXPECT_EQ(t->format, orvane::RenderFormat::R8_UINT);
    EXPECT_EQ(t->width, 4u);
    EXPECT_TRUE(t->bytesTMEM.empty());
}

TEST(TextureCache, EvictedTexturesLiveUntilTheLastLockIsReleased) {
    TextureCache cache(nullptr, nullptr, nullptr);
    cache.queueGPUUploadTMEM(1, 0, nullptr, 0, 4, 4, 0, LoadTile{}, false);
    cache.waitForGPUUploads();
    cache.incrementLock();
    cache.incrementLock();
    std::vector<uint64_t> evicted;
    // Created in frame 0 and never drawn, the texture reaches the limit of 16 idle frames exactly
    // here. Both locks are held, so it must leave the map but stay alive.
    ASSERT_TRUE(cache.evict(16, evicted));
    cache.decrementLock();
    {
        // The braces give the mutex back before the second `decrementLock`, the call that empties
        // this list.
        std::lock_guard lock(cache.textureMapMutex);
        EXPECT_EQ(cache.textureMap.evictedTextures.size(), 1u);
    }
    cache.decrementLock();
    std::lock_guard lock(cache.textureMapMutex);
    EXPECT_TRUE(cache.textureMap.evictedTextures.empty());
}

TEST(TextureCache, DecodeConstantsAndWorkgroups) {
    TextureUpload upload;
    upload.width = 32;
    upload.height = 16;
    upload.loadTile = tile(2, 0, 4, 256, 5);
    upload.tlut = 0x8000;
    // Words become bytes on the way: `tmem` 256 is address 2048 and `line` 4 is a stride of 32.
    const TextureDecodeCB cb = textureDecodeConstants(upload);
    EXPECT_EQ(cb.address, 2048u);
    EXPECT_EQ(cb.stride, 32u);
    EXPECT_EQ(cb.palette, 5u);
    EXPECT_EQ(cb.tlut, 0x8000u);
    // A group covers 8 x 8 texels and partial groups round up: 33 texels need a fifth group, and a
    // height of 1 still needs one.
    EXPECT_EQ(TextureCache::decodeGroupCount(32, 16), (std::array<uint32_t, 3>{4, 2, 1}));
    EXPECT_EQ(TextureCache::decodeGroupCount(33, 1), (std::array<uint32_t, 3>{5, 1, 1}));
}

TEST(TextureDecodeReference, FormatsFromKnownBytes) {
    std::vector<uint8_t> tmem(4096, 0);
    // `tmem` is captured by reference, so each call sees the bytes written just before it. Bytes
    // from earlier checks also stay in place, so every check sets the ones it reads.
    const auto decode = [&](uint8_t fmt, uint8_t siz, uint32_t tlut, uint32_t x, uint32_t y, uint32_t line = 1,
                            uint8_t palette = 0) {
        TextureUpload upload;
        upload.width = 8;
        upload.height = 2;
        upload.tlut = tlut;
        upload.loadTile = tile(fmt, siz, uint16_t(line), 0, palette);
        return decodeTexelReference(tmem.data(), textureDecodeConstants(upload), x, y);
    };
    using C = std::array<uint8_t, 4>;
    tmem[0] = 0xF8; // RGBA16 red, alpha 0
    tmem[1] = 0x00;
    EXPECT_EQ(decode(0, 2, 0, 0, 0), (C{255, 0, 0, 0}));
    // A 4-bit value widens by repeating its digit: 5 becomes 0x55 and 10 becomes 0xAA.
    tmem[0] = 0x5A; // IA8: i 5, a 10; I4 columns 5 and 10
    EXPECT_EQ(decode(3, 1, 0, 0, 0), (C{0x55, 0x55, 0x55, 0xAA}));
    EXPECT_EQ(decode(4, 0, 0, 1, 0), (C{0xAA, 0xAA, 0xAA, 0xAA}));
    // IA4 of nibble 0xB: intensity from 0xA, alpha set.
    tmem[0] = 0xB0;
    // 0xB is binary 1011: intensity 101 and alpha 1. Repeating the three bits gives 10110110,
    // which is 0xB6.
    EXPECT_EQ(decode(3, 0, 0, 0, 0), (C{0xB6, 0xB6, 0xB6, 255}));
    // Odd rows swap 32-bit halves: row 1 texel 0 reads byte 12.
    tmem[12] = 0x77;
    // Without a palette the 8-bit index itself fills all four channels.
    EXPECT_EQ(decode(2, 1, 0, 0, 1), (C{0x77, 0x77, 0x77, 0x77}));
    // RGBA32 takes blue and alpha from the upper half.
    tmem[0] = 1, tmem[1] = 2, tmem[2048] = 3, tmem[2049] = 4;
    EXPECT_EQ(decode(0, 3, 0, 0, 0, 2), (C{1, 2, 3, 4}));
    // CI4 through an IA16 palette 1: nibble 0 of byte 0 names entry 0.
    tmem[0] = 0x00;
    // Palette 1 begins 16 entries of 8 bytes after the first, at 2048 + 128. In IA16 the first
    // byte is the intensity and the second the alpha.
    tmem[2048 + 128] = 0x40;
    tmem[2048 + 129] = 0x80;
    EXPECT_EQ(decode(2, 0, 0xC000, 0, 0, 1, 1), (C{0x40, 0x40, 0x40, 0x80}));
    // YUV is not decoded.
    EXPECT_EQ(decode(1, 2, 0, 0, 0), (C{0, 0, 0, 255}));
}

TEST(TextureManager, TheDumpOptionReachesTheStateThroughTheEnvironment) {
    const zarnet_test::TempFolder dumps("lumir-dump-env");
    const auto folder = dumps / "texture_dump";
    std::vector<uint8_t> rdram(4096);
    ASSERT_EQ(setenv("QRV_TEX_DUMP", folder.c_str(), 1), 0);
    State dumping(rdram.data(), rdram.size());
    // The variable is removed as soon as the first state exists, so that `quiet` and tests that
    // run later do not start dumping too.
    unsetenv("QRV_TEX_DUMP");
    EXPECT_EQ(dumping.textureManager.dumpFolder, folder);
    // The test only named this folder inside the temporary one, so it was the state's constructor
    // that created it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    State quiet(rdram.data(), rdram.size());
    EXPECT_TRUE(quiet.textureManager.dumpFolder.empty());
}
