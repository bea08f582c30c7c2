// The timed file cycling at the end of the main segment's per-frame update:
// buffers in scene 4 get small ROM files chosen by the retrace count, and
// the first code area's step fills two more buffers once per change.
#include "far_first_area_fixture.hpp"

GAME_DECL(80364B98); // the first code area's step
GAME_DECL(80384558); // the cycling

namespace {

using namespace game_test;
using namespace regs;

// State shared by the two functions under test. The cycling keeps its mode value at +0x00, the
// restart count at +0x04, the packed index at +0x08 and table B's buffer at +0x10. The first code
// area's step records its own file and buffers at +0x14 to +0x1C.
constexpr uint32_t kBlock = 0x803849D0;
constexpr uint32_t kRetraceCount = 0x8009C198;
// The word a buffer must start with to qualify for a load. small_file puts the same four bytes
// first in its files, so a loaded buffer still qualifies on the next frame.
constexpr uint32_t kMagic = 0x3F3F0010;
constexpr uint32_t kA1 = 0x80200000, kA2 = 0x80201000, kC1 = 0x80202000, kC2 = 0x80203000;
constexpr uint32_t kVariantWord = 0x80040890;

// Table files: A[n] = 100 + n, B[n] = 200 + n, C[n] = 300 + n; the 51-byte
// step table gives (3 n) mod 10.
uint32_t table_c(uint32_t n) { return n < 6 ? 0x803845E4 + 2 * n : 0x803848D8 + 2 * n; }
uint32_t step(uint32_t n) { return (3 * n) % 10; }

struct Load {
    uint32_t file, to;
    bool operator==(const Load&) const = default;
};
void PrintTo(const Load& l, std::ostream* os) { *os << "{file " << l.file << " -> 0x" << std::hex << l.to << "}"; }

class Cycling : public FarFirstAreaTest {
protected:
    // Base of the retrace counts given to frame(). It stays fixed, so ticks are counted from here
    // and not from a later restart.
    uint32_t tick = 1000;

    void SetUp() override {
        FarFirstAreaTest::SetUp();
        // The tables touch: A's seven halfwords end at 0x8038497E, where B begins, and B's five
        // end at 0x80384988, where the first 32-byte block begins. An entry too many in one loop
        // would land in the next table.
        for (uint32_t n = 0; n < 7; ++n) w16(0x80384970 + 2 * n, uint16_t(100 + n)), small_file(100 + n);
        for (uint32_t n = 0; n < 5; ++n) w16(0x8038497E + 2 * n, uint16_t(200 + n)), small_file(200 + n);
        for (uint32_t n = 0; n < 10; ++n) w16(table_c(n), uint16_t(300 + n)), small_file(300 + n);
        for (uint32_t n = 0; n < 51; ++n) w8(0x80367A60 + n, uint8_t(step(n)));
        for (uint32_t i = 0; i < 32; ++i) w8(0x80384988 + i, uint8_t(0xA0 + i)), w8(0x803849A8 + i, uint8_t(0xB0 + i));
        fake(0x8001DF48);
        w16(kSceneIndex, 4);
        for (uint32_t b : {kA1, kA2, kC1, kC2}) w32(b, kMagic);
        w32(0x80084ABC, kA1), w32(0x80084AF0, kA2), w32(0x800838B4, kC1), w32(0x800838B8, kC2);
        mode(40);
    }
    // Stored 2,056-byte files that start with the buffer word and carry their number.
    void small_file(uint32_t n, uint32_t size = 2056, bool pack = false) {
        std::vector<uint8_t> b(size, uint8_t(n));
        b[0] = 0x3F, b[1] = 0x3F, b[2] = 0x00, b[3] = 0x10;
        b[4] = uint8_t(n >> 8), b[5] = uint8_t(n);
        pack ? packed(n, b) : stored(n, b);
    }
    // The variant word that gives mode value m in front-end mode -10, or
    // another front-end mode (mode value 0).
    void mode(int16_t m, int32_t front_end = -10) {
        w16(kVariantWord, uint16_t(m));
        w32(kFrontEndMode, uint32_t(front_end));
    }

    // One run at `ticks` past the first restart, from func_8001D2F0's end;
    // the files read, by number and destination.
    std::vector<Load> frame(uint32_t ticks) {
        cartridge_reads.clear();
        reset_context();
        w32(kRetraceCount, tick + ticks);
        // The run starts inside the caller's frame, and the cycling must restore s0, ra and f20
        // from it and pop its 32 bytes. 0x40A00000 is 5.0f, the value checked in f20.
        push_frame(32);
        frame_word(0x10, 0x1600), frame_word(0x14, 0x80012340), frame_word(0x18, 0x40A00000);
        for (int i = 1; i < 4; ++i) reg(S0 + i, 0x7000 + uint32_t(i));
        EXPECT_TRUE(run(func_80384558));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(RA), 0x80012340u);
        EXPECT_EQ(reg(S0), 0x1600u);
        EXPECT_EQ(ctx.f20.fl, 5.0f);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(reg(S0 + i), 0x7000 + uint32_t(i)) << "s" << i;
        std::vector<Load> out;
        for (const auto& r : cartridge_reads) {
            uint32_t file = 0;
            for (uint32_t n = 1; n < 6000 && file == 0; ++n) {
                if (files.start(n) == r.rom && files.end(n) != files.start(n)) file = n;
            }
            out.push_back({file, r.vram});
        }
        return out;
    }
    static std::vector<Load> all_three(uint32_t a, uint32_t b, uint32_t c) {
        return {{100 + a, kA1}, {200 + b, kA2}, {300 + c, kC1}};
    }
    std::vector<uint8_t> copied() const { return bytes(kC2, 32); }
    static std::vector<uint8_t> block(uint8_t first) {
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < 32; ++i) b.push_back(uint8_t(first + i));
        return b;
    }
};

TEST_F(Cycling, TheRetraceCountPicksTheFilesAndOnlyAChangeLoads) {
    serve_files();
    EXPECT_EQ(frame(0), all_three(0, 0, step(0)));
    EXPECT_EQ(copied(), block(0xA0));
    EXPECT_EQ(w32(kBlock + 0x04), tick);
    EXPECT_EQ(frame(5), std::vector<Load>{}) << "same index, nothing read";
    EXPECT_EQ(frame(9), std::vector<Load>{});
    // The rows fit A = elapsed / 13 mod 6 and C = step(elapsed / 10 mod 51). At 520 ticks, 40 mod
    // 6 gives A[4] and 52 mod 51 gives step(1) = 3.
    struct Case {
        uint32_t elapsed, a, b, c;
    } cases[] = {
        {10, 0, 0, step(1)}, {13, 1, 0, step(1)}, {30, 2, 1, step(3)}, {78, 0, 2, step(7)}, {520, 4, 2, step(1)},
    };
    // One changed index reloads all three files: at 10 ticks A and B still stand at 0, yet their
    // files are read again. The second run at the same count must then read nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(frame(c.elapsed), all_three(c.a, c.b, c.c)) << c.elapsed;
        // A takes the low four bits, B the next four and C starts at bit 8, so 520 ticks give 4 |
        // 2 << 4 | 3 << 8 = 0x324.
        EXPECT_EQ(w32(kBlock + 0x08), c.a | c.b << 4 | c.c << 8);
        EXPECT_EQ(copied(), block(c.c == 9 ? 0xB0 : 0xA0)) << c.elapsed;
        EXPECT_EQ(frame(c.elapsed), std::vector<Load>{}) << c.elapsed;
    }
}

TEST_F(Cycling, AnotherBufferOrModeRestartsTheCounters) {
    serve_files();
    frame(0);
    EXPECT_EQ(frame(13), all_three(1, 0, step(1)));
    constexpr uint32_t kOther = 0x80204000;
    w32(kOther, kMagic);
    w32(0x80084AF0, kOther);
    // The new buffer restarts the count at tick + 40, so the indexes are 0 again. The later
    // frame(53) is then 13 ticks in, which gives A[1] and step(1).
    auto loads = frame(40);
    EXPECT_EQ(loads, (std::vector<Load>{{100, kA1}, {200, kOther}, {300 + step(0), kC1}}));
    EXPECT_EQ(w32(kBlock + 0x04), tick + 40);
    EXPECT_EQ(w32(kBlock + 0x10), kOther);
    EXPECT_EQ(frame(53), (std::vector<Load>{{101, kA1}, {200, kOther}, {300 + step(1), kC1}}));

    mode(41);
    EXPECT_EQ(frame(60), (std::vector<Load>{{100, kA1}, {200, kOther}, {300 + step(0), kC1}}));
    EXPECT_EQ(w32(kBlock), 41u);
}

TEST_F(Cycling, ModeValueZeroLoadsTheFixedIndexOnce) {
    serve_files();
    struct Case {
        int16_t variant;
        int32_t front_end;
    } cases[] = {{40, 0}, {40, -9}, {19, -10}, {114, -11}, {-40, -10}};
    for (const auto& c : cases) {
        // A different index forces the load. The case before left 0x946, the fixed A[6], B[4] and
        // C[9], and with an equal word nothing would be read. The retrace count has no say here,
        // as frame(1000) shows.
        w32(kBlock + 0x08, 0x123);
        mode(c.variant, c.front_end);
        EXPECT_EQ(frame(0), all_three(6, 4, 9)) << c.variant << " " << c.front_end;
        EXPECT_EQ(w32(kBlock), 0u);
        EXPECT_EQ(w32(kBlock + 0x08), 0x946u);
        EXPECT_EQ(copied(), block(0xB0));
        EXPECT_EQ(frame(1000), std::vector<Load>{});
    }
    // 20 and 113 are the ends of the accepted range, since 19 and 114 above gave mode value 0.
    for (int16_t variant : {20, 113}) {
        mode(variant, -11);
        frame(0);
        EXPECT_EQ(w32(kBlock), uint32_t(variant));
    }
}

TEST_F(Cycling, OutsideScene4OrWithoutBuffersTheBlockIsResetEveryFrame) {
    serve_files();
    struct Case {
        const char* what;
        std::function<void()> change, undo;
    } cases[] = {
        {"scene 3", [this] { w16(kSceneIndex, 3); }, [this] { w16(kSceneIndex, 4); }},
        {"a buffer above 0x80400000", [this] { w32(0x80084ABC, 0x80400000); }, [this] { w32(0x80084ABC, kA1); }},
        {"a buffer without its word", [this] { w32(kA2, 0); }, [this] { w32(kA2, kMagic); }},
    };
    // The reset writes 0xFFFFFFFF as the index, which matches none of the packed indexes here, so
    // the next frame that qualifies loads even the index it had before. The address 0x80400000
    // itself is already out of range.
    for (const auto& c : cases) {
        frame(0);
        c.change();
        EXPECT_EQ(frame(1), std::vector<Load>{}) << c.what;
        EXPECT_EQ(w32(kBlock + 0x00), 0u);
        EXPECT_EQ(w32(kBlock + 0x08), 0xFFFFFFFFu);
        EXPECT_EQ(w32(kBlock + 0x0C), 0u);
        EXPECT_EQ(w32(kBlock + 0x10), 0u);
        c.undo();
        EXPECT_EQ(frame(2), all_three(0, 0, step(0))) << c.what << ": the next activation reloads";
    }
}

TEST_F(Cycling, SkippedFilesStillRecordTheIndex) {
    // Two files are replaced by ones the cycling refuses, a short one and a packed one. This has
    // to come before serve_files, which places the files on the cartridge.
    small_file(100, 2000);
    small_file(200, 2056, true);
    w8(0x80367A60, 12);  // past table C's ten halfwords,
    w16(table_c(12), 301); // where a file number would be read from code
    w16(table_c(9), 0); // no file
    serve_files();
    EXPECT_EQ(frame(0), std::vector<Load>{}) << "A[0] is short, B[0] packed, C[12] does not exist";
    // 0xC00 is step value 12 from bit 8 up, with A and B at 0. The 32-byte copy is made too, from
    // the first block because 12 is not 9.
    EXPECT_EQ(w32(kBlock + 0x08), 0xC00u);
    EXPECT_EQ(copied(), block(0xA0));
    EXPECT_EQ(frame(30), (std::vector<Load>{{102, kA1}, {201, kA2}})) << "C[9] taken from a ROM file number 0";
    EXPECT_EQ(w32(kBlock + 0x08), 0x912u);
    EXPECT_EQ(copied(), block(0xB0));
}

TEST_F(Cycling, TheSecondPairNeedsItsFirstBuffer) {
    serve_files();
    // Without its word kC1 gets no file and kC2 no copy, while the first pair loads as usual.
    // Further down kC1 is valid again and kC2's address rules the pair out.
    w32(kC1, 0);
    EXPECT_EQ(frame(0), (std::vector<Load>{{100, kA1}, {200, kA2}}));
    EXPECT_EQ(bytes(kC2, 4), (std::vector<uint8_t>{0x3F, 0x3F, 0x00, 0x10}));
    w32(0x800838B8, 0x80800000);
    w32(kC1, kMagic);
    EXPECT_EQ(frame(13), (std::vector<Load>{{101, kA1}, {200, kA2}}));
}

// ---- the first code area's step -------------------------------------------------------------

class CycleStep : public Cycling {
protected:
    static constexpr uint32_t kX1 = 0x80210000, kX2 = 0x80211000;
    void SetUp() override {
        Cycling::SetUp();
        for (uint32_t j = 0; j < 16; ++j) w8(0x803664D0 + j, uint8_t(j + 1));
        // Cycling::SetUp does not place the files, so these three can still be added before
        // serve_files.
        for (uint32_t n : {5904u, 5906u, 5910u}) small_file(n);
        serve_files();
        w32(kX1, kMagic), w32(kX2, kMagic);
        w32(0x80085E4C, kX1), w32(0x800849EC, kX2);
    }
    std::vector<Load> step_once() {
        calls.clear();
        cartridge_reads.clear();
        reset_context();
        EXPECT_TRUE(run(func_80364B98));
        EXPECT_EQ(reg(RA), kReturnAddress);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        // The step must make this call once whether or not it loads anything.
        EXPECT_EQ(calls_to(0x8001DF48).size(), 1u);
        std::vector<Load> out;
        for (const auto& r : cartridge_reads) {
            for (uint32_t n : {5904u, 5906u, 5910u}) {
                if (files.start(n) == r.rom) out.push_back({n, r.vram});
            }
        }
        return out;
    }
};

TEST_F(CycleStep, LoadsItsTwoFilesOncePerChange) {
    // 0x0500 is C index 5 with A and B at 0, and the table byte at 5 is 6. The second run finds
    // its file and both buffers recorded and reads nothing. The halfword at 0x80087B4E changes the
    // first file, and then both are read again.
    w32(kBlock + 0x08, 0x0500);
    EXPECT_EQ(step_once(), (std::vector<Load>{{5910, kX1}, {5906, kX2}}));
    EXPECT_EQ(w32(kBlock + 0x14), 5910u);
    EXPECT_EQ(w32(kBlock + 0x18), kX1);
    EXPECT_EQ(w32(kBlock + 0x1C), kX2);
    EXPECT_EQ(step_once(), std::vector<Load>{});
    w16(0x80087B4E, 1);
    EXPECT_EQ(step_once(), (std::vector<Load>{{5904, kX1}, {5906, kX2}}));
}

TEST_F(CycleStep, ClearsItsRecordWhenTheBuffersDoNotQualify) {
    struct Case {
        const char* what;
        uint16_t scene;
        uint32_t x1, x2;
    } cases[] = {
        {"the same buffer twice", 4, kX1, kX1},
        {"scene 3", 3, kX1, kX2},
        {"a buffer outside low RAM", 4, kX1, 0x80500000},
        {"a buffer without its word", 4, kX1, kX2 + 0x100},
    };
    for (const auto& c : cases) {
        // Nonzero values go in first, so that the twelve zero bytes show a clearing and not
        // untouched memory.
        w32(kBlock + 0x14, 1), w32(kBlock + 0x18, 2), w32(kBlock + 0x1C, 3);
        w16(kSceneIndex, c.scene);
        w32(0x80085E4C, c.x1), w32(0x800849EC, c.x2);
        EXPECT_EQ(step_once(), std::vector<Load>{}) << c.what;
        EXPECT_EQ(bytes(kBlock + 0x14, 12), std::vector<uint8_t>(12, 0)) << c.what;
    }
}

} // namespace
