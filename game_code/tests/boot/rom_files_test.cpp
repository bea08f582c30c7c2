// Cartridge reads in 256-byte pieces, overlay segments, the SRAM handle, the
// numbered ROM files (table, look-up with the fan edition's redirect, load)
// and the LZSS unpacker, over a fake cartridge served through the runtime's
// DMA entry.
#include <gtest/gtest-spi.h>

#include <numeric>

#include "game_code/boot_layout.hpp"
#include "rom_files.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/game.hpp"

// Runs the boot code's cartridge and ROM-file routines against known bytes and compares guest
// memory with what the cartridge held. RomReads covers the raw reads, the segment loader and the
// SRAM handle, usually over a filler value, so that bytes left alone can be checked as well as
// bytes written. RomFileTable puts four files into a ROM image, has the table loaded in SetUp, and
// then looks files up or loads them through it. Lzss feeds the unpacker directly from guest
// memory. The records of DMA reads and calls build up within a test, so loops clear them before
// each case.
GAME_DECL(80000660);
GAME_DECL(80000744);
GAME_DECL(80000870);
GAME_DECL(80000B4C);
GAME_DECL(80003DC4);
GAME_DECL(80003E88);
GAME_DECL(80004008);
GAME_DECL(800E6AF0);

namespace {

using namespace game_test;
using namespace game_code::boot;

constexpr uint32_t kRecord = 0x80300000;
constexpr uint32_t kDest = 0x80310000;
constexpr uint32_t kHeapInUse = 0x800A404C;

// A linear congruential generator, so the same seed gives the same bytes in every run. Each byte
// comes from bits 16 to 23 of the state, because the lowest bits of such a generator repeat after
// very few steps.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return out;
}

class RomReads : public CartridgeTest {
protected:
    // The base class is set up first, then the cartridge is served, then filled. Patterned data
    // covers ROM 0x10000 to 0x10FFF, and the cases that compare bytes stay inside that range.
    void SetUp() override {
        CartridgeTest::SetUp();
        serve_cartridge();
        cartridge.place(0x10000, pattern(0x1000, 7));
    }

    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
    // What the cartridge itself holds, used as the expected value for bytes().
    std::vector<uint8_t> cart(uint32_t rom, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(cartridge.byte(rom + i));
        return out;
    }
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, v);
    }
};

// ROM address 0x10003 and destination kDest + 1 are both odd, so the read may not depend on
// alignment. A count of 513 gives pieces at ROM 0x10003, 0x10103 and 0x10203, of 256, 256 and 1
// bytes. The count of -5 arrives as 0xFFFFFFFB and has to be taken as signed, or it would become a
// huge read.
TEST_F(RomReads, CountsAreCutInto256BytePiecesEachWaitedFor) {
    struct Case {
        int32_t count;
        std::vector<uint32_t> pieces;
    };
    const Case cases[] = {{0, {}}, {-5, {}}, {1, {1}}, {256, {256}}, {257, {256, 1}}, {513, {256, 256, 1}}};
    int queues_created = 0;
    // Counts the creation and then carries it out, since the read waits on this queue for each
    // piece.
    fake_entry(&osCreateMesgQueue_zarnet, [&](uint8_t* r, zarnet_context* c) {
        ++queues_created;
        osCreateMesgQueue_zarnet(r, c);
    });
    for (const Case& c : cases) {
        dma_reads.clear();
        queues_created = 0;
        // 0x300 bytes cover the longest case, 513 bytes, together with the guard byte on either
        // side of it.
        fill(kDest, 0x300, 0xEE);
        call(func_80000660, {0x10003, kDest + 1, uint32_t(c.count)});
        ASSERT_EQ(dma_reads.size(), c.pieces.size()) << "count " << c.count;
        uint32_t done = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(dma_reads[i].rom, 0x10003 + done);
            EXPECT_EQ(dma_reads[i].vram, kDest + 1 + done);
            EXPECT_EQ(dma_reads[i].size, c.pieces[i]);
            done += c.pieces[i];
        }
        EXPECT_EQ(queues_created, 1) << "the completion queue exists even for an empty read";
        // The guard bytes just before and just after the data must keep the filler. For an empty
        // read both checks fall on untouched memory.
        EXPECT_EQ(w8(kDest), 0xEE);
        EXPECT_EQ(w8(kDest + 1 + done), 0xEE);
        EXPECT_EQ(bytes(kDest + 1, done), cart(0x10003, done));
        // The shared request still holds the last piece.
        if (!c.pieces.empty()) {
            // In the console OS's I/O message, the word at 0x10 is the transfer size and the byte
            // at 2 is the priority. Empty reads are skipped because they issue no request, so the
            // record would still describe an earlier case.
            EXPECT_EQ(w32(kDmaRequest + 0x10), c.pieces.back());
            EXPECT_EQ(w8(kDmaRequest + 2), 0);
        }
    }
}

// The whole range has to fit below 0x80800000, not just its first byte: 16 bytes at 0x807FFFF0 end
// exactly there and are read, while 16 bytes at 0x807FFFF8 would end at 0x80800008 and are
// refused.
TEST_F(RomReads, ADestinationOutsideRdramReadsNothingAndSaysSo) {
    struct Case {
        uint32_t dst, count;
        bool read;
    };
    const Case cases[] = {{0, 16, false},
                          {0x80800000, 16, false},
                          {0x807FFFF8, 16, false}, // runs past the end
                          {0x00100000, 16, false}, // a physical address
                          {0x807FFFF0, 16, true},
                          {0xA0310000, 16, true}}; // KSEG1 view of RDRAM
    for (const Case& c : cases) {
        dma_reads.clear();
        call(func_80000660, {0x10000, c.dst, c.count});
        EXPECT_EQ(dma_reads.size(), c.read ? 1u : 0u) << std::hex << c.dst;
        if (!c.read) {
            EXPECT_NE(run_stderr().find("destination is not in RDRAM"), std::string::npos) << run_stderr();
        }
    }
    // The last case wrote through 0xA0310000. Both views name the same physical memory, so the
    // bytes must appear at 0x80310000 too.
    EXPECT_EQ(bytes(0x80310000, 16), cart(0x10000, 16));
}

// 600 bytes would take three pieces. That the call returns at all is part of the check, because a
// read that kept retrying or waited for a completion would hang the test here.
TEST_F(RomReads, ARefusedTransferEndsTheReadInsteadOfRetryingForEver) {
    // The runtime's own DMA entry, with a handle outside guest memory.
    game_code::remove_all_fakes();
    w32(kCartHandle, 0);
    fill(kDest, 16, 0xEE);
    call(func_80000660, {0x10000, kDest, 600});
    EXPECT_NE(run_stderr().find("refused by the runtime"), std::string::npos) << run_stderr();
    EXPECT_EQ(w8(kDest), 0xEE);
}

// The 0x258 bytes are read as 0x100, 0x100 and 0x58, so the third piece starts at ROM 0x10010 +
// 0x200 = 0x10210. The first four arguments are ROM start, ROM end, destination and text start;
// the stack carries text end, data start, data end, bss start and bss end.
TEST_F(RomReads, SegmentLoaderCopiesInPiecesAndClearsItsBss) {
    // These two are the instruction and data cache routines; faking them records the ranges they
    // are given.
    fake(0x80030300);
    fake(0x80030250);
    struct Case {
        uint32_t bss_size;
    };
    // The second pass has an empty bss, which must clear nothing, not even its first byte.
    for (uint32_t bss_size : {0x40u, 0u}) {
        dma_reads.clear();
        calls.clear();
        fill(kDest, 0x400, 0xEE);
        // rom 0x10010-0x10268 to kDest; text kDest..+0x100, data +0x100..+0x258,
        // bss +0x260..
        call(func_80000744, {0x10010, 0x10268, kDest, kDest},
             {kDest + 0x100, kDest + 0x100, kDest + 0x258, kDest + 0x260, kDest + 0x260 + bss_size});
        ASSERT_EQ(dma_reads.size(), 3u);
        EXPECT_EQ(dma_reads[0].size, 256u);
        EXPECT_EQ(dma_reads[2].rom, 0x10210u);
        EXPECT_EQ(dma_reads[2].size, 0x58u);
        EXPECT_EQ(bytes(kDest, 0x258), cart(0x10010, 0x258));
        // The eight bytes between the end of the data and the start of the bss belong to neither,
        // so they keep the filler.
        EXPECT_EQ(bytes(kDest + 0x258, 8), std::vector<uint8_t>(8, 0xEE));
        EXPECT_EQ(bytes(kDest + 0x260, bss_size), std::vector<uint8_t>(bss_size, 0));
        EXPECT_EQ(w8(kDest + 0x260 + bss_size), 0xEE);
        const auto icache = calls_to(0x80030300);
        ASSERT_EQ(icache.size(), 1u);
        EXPECT_EQ(icache[0].a0, kDest);
        EXPECT_EQ(icache[0].a1, 0x100u);
        // Data cache for the data range, then the whole read range (and the
        // read routine's own call is not made: the loader copies itself).
        const auto dcache = calls_to(0x80030250);
        ASSERT_EQ(dcache.size(), 2u);
        EXPECT_EQ(dcache[0].a0, kDest + 0x100);
        // The data range runs from 0x100 to 0x258, which is 0x158 bytes.
        EXPECT_EQ(dcache[0].a1, 0x158u);
        EXPECT_EQ(dcache[1].a0, kDest);
        EXPECT_EQ(dcache[1].a1, 0x258u);
    }
}

// With the runtime's own DMA, a segment read from an overlay's ROM start
// registers its functions; entering it calls whatever is resident.
TEST_F(RomReads, ALoadedOverlayIsEnteredThroughTheLookup) {
    game_code::remove_all_fakes();
    load_section(game_code::Section::main_1050);
    const auto& ovl_a = game_code::section_table()[uint16_t(game_code::Section::ovl_a)];
    // Zeros are enough here, because the registration goes by the ROM range and not by the bytes.
    // The image only has to reach the overlay's end.
    zarnet::set_rom_contents(std::vector<uint8_t>(ovl_a.rom_addr + ovl_a.size, 0));
    w32(kCartHandle, kHandle);
    const uint32_t end = ovl_a.rom_addr + ovl_a.size;
    // Text, data and bss are all given as empty ranges, so this call does the copy and no
    // clearing.
    call(func_80000744, {ovl_a.rom_addr, end, ovl_a.ram_addr, ovl_a.ram_addr},
         {ovl_a.ram_addr, ovl_a.ram_addr, ovl_a.ram_addr, 0x80104190, 0x80104190});
    // The ROM contents belong to the runtime and not to this fixture, so they are emptied again
    // before the checks.
    zarnet::set_rom_contents({});
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(kOverlayEntry)), &func_800E6AF0);

    // Replacing the overlay's entry shows which arguments reach it and that its result comes back,
    // without running the overlay's own code.
    fake(kOverlayEntry, [](uint8_t*, zarnet_context* c) { c->r2 = 0x77; });
    EXPECT_EQ(call(func_80000870, {1, 2, 3, 4}), 0x77);
    ASSERT_EQ(calls_to(kOverlayEntry).size(), 1u);
    const RecordedCall entered = calls_to(kOverlayEntry)[0];
    EXPECT_EQ(std::vector<uint32_t>({entered.a0, entered.a1, entered.a2, entered.a3}),
              std::vector<uint32_t>({1, 2, 3, 4}));
}

// The handle is pushed on the front of a linked list, so its first word must hold the old head. A
// second call has to leave the list alone: pushing a handle that is already the head would make it
// its own successor.
TEST_F(RomReads, TheSramHandleIsBuiltOnceAndLinkedOnce) {
    constexpr uint32_t kHandleList = 0x8004832C;
    w32(kHandleList, 0x80123450);
    // 0x74 is the whole record: 0x14 bytes of fields and 96 bytes after them. The filler shows
    // that the zero fields are written rather than found.
    fill(kSramHandle, 0x74, 0xAA);
    EXPECT_EQ(uint32_t(call(func_80000B4C, {})), kSramHandle);
    EXPECT_EQ(w32(kHandleList), kSramHandle);
    EXPECT_EQ(w32(kSramHandle), 0x80123450u);
    const uint8_t fields[] = {3, 5, 13, 2, 12, 1}; // type, latency, page size, release, pulse, domain
    EXPECT_EQ(bytes(kSramHandle + 4, 6), std::vector<uint8_t>(std::begin(fields), std::end(fields)));
    EXPECT_EQ(w32(kSramHandle + 0x0C), kSramBase);
    EXPECT_EQ(w32(kSramHandle + 0x10), 0u);
    EXPECT_EQ(bytes(kSramHandle + 0x14, 96), std::vector<uint8_t>(96, 0));

    // The head and one field are changed by hand, so a rebuild or a second link would overwrite
    // them and show.
    w32(kHandleList, 0x80555550);
    w32(kSramHandle + 0x10, 0x1234);
    EXPECT_EQ(uint32_t(call(func_80000B4C, {})), kSramHandle);
    EXPECT_EQ(w32(kHandleList), 0x80555550u);
    EXPECT_EQ(w32(kSramHandle + 0x10), 0x1234u);
}

// ---- ROM files -------------------------------------------------------------------------

class RomFileTable : public CartridgeTest {
protected:
    // File 1 is stored, 2 and 170 are packed, and the last one is stored. The numbers between them
    // stay empty, as file 3 shows with its size of 0.
    RomFiles files;
    std::vector<uint8_t> text = pattern(10, 3);
    std::vector<uint8_t> model = pattern(3000, 4);
    std::vector<uint8_t> zeros = std::vector<uint8_t>(700, 0);
    std::vector<uint8_t> last = pattern(64, 5);

    void SetUp() override {
        CartridgeTest::SetUp();
        files.stored(1, text);
        files.packed(2, model);
        files.packed(170, zeros);
        files.stored(kLastFile, last);
        load_rom_files(files);
    }

    // The four words the look-up writes, in order. For a packed file, size is the unpacked size
    // and packed is the space it takes in ROM; for a stored file packed is 0.
    struct Record {
        uint32_t start, end, size, packed;
        bool operator==(const Record&) const = default;
    };
    Record record(uint32_t at = kRecord) const { return {w32(at), w32(at + 4), w32(at + 8), w32(at + 12)}; }
    Record look_up(uint32_t number) {
        call(func_80003DC4, {kRecord, number});
        return record();
    }
    // File numbers start at 1, so file n has its size at index n - 1.
    uint32_t size_of(uint32_t number) const { return w32(w32(kSizeTable) + 4 * (number - 1)); }

    // The redirect's second area, 12 starts from it in 4-byte units.
    static constexpr uint32_t kSecondArea = 0x200000;
    // Every word the redirect depends on is written again for each case, so only mode and screen
    // differ between cases. Starts grow with the square of k, which gives each file its own
    // length, and a wrong index shows in the size as well as in the start.
    void set_redirect(uint8_t mode, int32_t screen) {
        w16(kTableAddressHigh, 0x0134);
        w16(kTableAddressLow, 0xB914);
        w32(kRedirectArea, kSecondArea);
        for (uint32_t k = 0; k < 12; ++k) w16(kRedirectStarts + 2 * k, uint16_t(0x40 * k * k));
        w8(kRedirectMode, mode);
        w32(kRedirectScreen, uint32_t(screen));
    }
    // File k ends where k + 1 starts, so 12 starts describe 11 files. For k = 6 the start is 256 *
    // 36 = 0x2400 past the base, the end 256 * 49 = 0x3100, and the size 0xD00.
    Record redirected(uint32_t k) const {
        const uint32_t base = kOffsetTableRom + kSecondArea;
        const uint32_t start = base + 4 * 0x40 * k * k, end = base + 4 * 0x40 * (k + 1) * (k + 1);
        return {start, end, end - start, 0};
    }
};

TEST_F(RomFileTable, SizesComeFromTheTableOrThePackedFilesSizeWord) {
    EXPECT_EQ(size_of(1), 12u) << "a stored file's size is the space up to the next file";
    EXPECT_EQ(size_of(2), 3000u);
    EXPECT_EQ(size_of(3), 0u);
    EXPECT_EQ(size_of(170), 700u);
    EXPECT_EQ(size_of(kLastFile), 64u);
    EXPECT_EQ(w32(w32(kOffsetTable)), files.entry(1));
    // The offset table has one entry more than there are files; that last entry marks the end of
    // the last file.
    EXPECT_EQ(w32(w32(kOffsetTable) + 4 * kLastFile), files.entry(kLastFile + 1));
}

TEST_F(RomFileTable, LookUpGivesStartEndAndSizes) {
    // Bit 0 of an entry is not part of the offset and is masked off.
    EXPECT_EQ(look_up(1), (Record{kFileArea + (files.entry(1) & ~1u), files.end(1), 12, 0}));
    EXPECT_EQ(look_up(2), (Record{files.start(2), files.end(2), 3000, files.end(2) - files.start(2)}));
    EXPECT_EQ(look_up(kLastFile), (Record{files.start(kLastFile), kFileArea + files.entry(kLastFile + 1), 64, 0}));
    EXPECT_EQ(look_up(0x10001), look_up(1)) << "only the low 16 bits name the file";
}

// Mode 0 maps files 170 to 176 to k = 0 to 6, and mode 2 maps 166 to 169 to k = 7 to 10. The cases
// take both ends of each range and the numbers just outside them, then a wrong screen word or
// mode.
TEST_F(RomFileTable, TheRedirectServesItsFilesOnlyInItsModeWhileTheScreenWordIsMinusThree) {
    struct Case {
        uint8_t mode;
        int32_t screen;
        uint32_t number;
        int redirect_k; // -1: from the table
    };
    const Case cases[] = {{0, -3, 170, 0},  {0, -3, 176, 6},  {0, -3, 166, -1}, {0, -3, 177, -1},
                          {2, -3, 166, 7},  {2, -3, 169, 10}, {2, -3, 170, -1}, {2, -3, 165, -1},
                          {0, -2, 170, -1}, {1, -3, 170, -1}, {2, 0, 166, -1}};
    for (const Case& c : cases) {
        set_redirect(c.mode, c.screen);
        dma_reads.clear();
        if (c.redirect_k >= 0) {
            EXPECT_EQ(look_up(c.number), redirected(uint32_t(c.redirect_k)))
                << "mode " << int(c.mode) << " file " << c.number;
        } else {
            EXPECT_EQ(look_up(c.number).start, files.start(c.number)) << "mode " << int(c.mode) << " file " << c.number;
        }
        EXPECT_TRUE(dma_reads.empty());
    }
}

TEST_F(RomFileTable, ANumberOutsideTheTableNamesItselfAndStopsTheThread) {
    trap_pause_self();
    // 0x30000 has low 16 bits of 0 and must be reported as file 0. Number kLastFile + 1 has an
    // entry in the offset table, but only as an end mark.
    for (uint32_t number : {0u, kLastFile + 1, 0xFFFFu, 0x30000u}) {
        w32(kRecord, 0x5A5A5A5A);
        const int before = pauses();
        call(func_80003DC4, {kRecord, number});
        EXPECT_EQ(pauses(), before + 1) << number;
        const std::string name = "ROM file " + std::to_string(number & 0xFFFF) + " does not exist";
        EXPECT_NE(run_stderr().find(name), std::string::npos) << run_stderr();
        // The marker survives, so the record is not touched before the thread stops.
        EXPECT_EQ(w32(kRecord), 0x5A5A5A5Au);
    }
}

TEST_F(RomFileTable, LoadReadsStoredAndUnpacksPackedFilesIntoTheDestination) {
    const uint32_t in_use = w32(kHeapInUse);
    EXPECT_EQ(uint32_t(call(func_80003E88, {kRecord, 2, kDest})), kRecord);
    EXPECT_EQ(record(), (Record{files.start(2), files.end(2), 3000, files.end(2) - files.start(2)}));
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(w8(kDest + i), model[i]) << i;
    EXPECT_EQ(w32(kHeapInUse), in_use) << "the packed buffer is freed";
    ASSERT_FALSE(dma_reads.empty());
    EXPECT_EQ(dma_reads[0].rom, files.start(2));

    // The stored file goes 0x2000 bytes further on, clear of the 3000 bytes just unpacked. Its
    // size is 12 because of padding, so only the 10 real bytes are compared.
    EXPECT_EQ(uint32_t(call(func_80003E88, {kRecord, 1, kDest + 0x2000})), kRecord);
    EXPECT_EQ(record().size, 12u);
    for (uint32_t i = 0; i < text.size(); ++i) EXPECT_EQ(w8(kDest + 0x2000 + i), text[i]);
}

TEST_F(RomFileTable, LoadWithoutDestinationReportsOnlyTheStart) {
    // Filling the record with ones shows that its last three words are set to 0 and not merely
    // skipped.
    for (uint32_t i = 0; i < 16; i += 4) w32(kRecord + i, 0xFFFFFFFF);
    dma_reads.clear();
    EXPECT_EQ(uint32_t(call(func_80003E88, {kRecord, 2, 0})), kRecord);
    EXPECT_EQ(record(), (Record{files.start(2), 0, 0, 0}));
    EXPECT_TRUE(dma_reads.empty());
}

TEST_F(RomFileTable, APackedFileWithoutABufferIsNotLoadedAndItsRecordIsZero) {
    // The allocator answers 0. File 2 is packed and needs a buffer for its packed bytes, so the
    // load gives up before any DMA.
    fake(0x80000898, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    w32(kDest, 0xEEEEEEEE);
    dma_reads.clear();
    call(func_80003E88, {kRecord, 2, kDest});
    EXPECT_EQ(record(), (Record{0, 0, 0, 0}));
    EXPECT_TRUE(dma_reads.empty());
    EXPECT_EQ(w32(kDest), 0xEEEEEEEEu);
}

// ---- LZSS ----------------------------------------------------------------------------------

class Lzss : public GameCodeTest {
protected:
    static constexpr uint32_t kPacked = 0x80300000;
    static constexpr uint32_t kOut = 0x80340000;

    // Filler goes 8 bytes past what is read back. A case that asks for more bytes than the stream
    // declares therefore sees 0xEE where the unpacker must have stopped.
    std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, uint32_t read_back) {
        for (size_t i = 0; i < packed.size(); ++i) w8(kPacked + uint32_t(i), packed[i]);
        for (uint32_t i = 0; i < read_back + 8; ++i) w8(kOut + i, 0xEE);
        call(func_80004008, {kPacked, kOut});
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < read_back; ++i) out.push_back(w8(kOut + i));
        return out;
    }
};

TEST_F(Lzss, HandWrittenStreams) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
        uint32_t read_back;
        Bytes expected;
    };
    // packed() takes the unpacked size to declare, which need not match what the items would
    // produce. lzss_position(n) names output byte n, and a negative n lies before the output.
    LzssStream eight;
    for (uint8_t b = 1; b <= 8; ++b) eight.literal(b);
    LzssStream run;
    run.literal('A').reference(lzss_position(0), 5); // distance 1
    LzssStream before_start;
    // From output 2 the reference starts at -3: three bytes before the start give 0, and the
    // fourth is output 0, the X.
    before_start.literal('X').literal('Y').reference(lzss_position(-3), 4);
    LzssStream past_size;
    // One literal and 18 copied bytes would make 19, but the size says 5, so the copy has to stop
    // after 4.
    past_size.literal('A').reference(lzss_position(0), 18);
    LzssStream two_groups;
    for (int i = 0; i < 8; ++i) two_groups.literal(uint8_t('a' + i));
    two_groups.reference(lzss_position(2), 3).literal('!');

    const Case cases[] = {
        {"flag 0xFF then eight literals", eight.packed(8), 9, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE}},
        {"distance 1 repeats the last byte", run.packed(6), 7, {'A', 'A', 'A', 'A', 'A', 'A', 0xEE}},
        {"bytes before the output's start read as 0", before_start.packed(6), 6, {'X', 'Y', 0, 0, 0, 'X'}},
        {"a reference stops at the declared size", past_size.packed(5), 6, {'A', 'A', 'A', 'A', 'A', 0xEE}},
        {"a second group after eight items", two_groups.packed(12), 12,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'c', 'd', 'e', '!'}},
        {"size 0 writes nothing", LzssStream().literal(1).packed(0), 4, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unpack(c.packed, c.read_back), c.expected) << c.name;
    }
}

// In a 4096-byte window, output 4096 falls on the same position as output 0. An unpacker that took
// this for a distance of 0 would read the byte it is about to write.
TEST_F(Lzss, AReferenceReachesBack4096BytesAcrossTheWindowsWrap) {
    std::vector<uint8_t> data = pattern(4096, 9);
    LzssStream stream;
    for (uint8_t b : data) stream.literal(b);
    stream.reference(lzss_position(0), 3); // 4096 back from output 4096
    const auto out = unpack(stream.packed(4099), 4099);
    EXPECT_EQ(out[4096], data[0]);
    EXPECT_EQ(out[4097], data[1]);
    EXPECT_EQ(out[4098], data[2]);
}

TEST_F(Lzss, PackedContentsComeBackWhole) {
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 600; ++i) repeated.push_back(uint8_t("wrestle"[i % 7]));
    // A single byte, data with little to match, zeros, a text repeating every 7 bytes, whose
    // references can overlap their own output, and 5000 bytes, which is longer than the window.
    const std::vector<std::vector<uint8_t>> contents = {
        {7}, pattern(17, 1), std::vector<uint8_t>(1000, 0), repeated, pattern(5000, 2),
    };
    for (const auto& c : contents) {
        const auto packed = lzss_pack(c);
        EXPECT_EQ(unpack(packed, uint32_t(c.size())), c) << c.size() << " bytes";
    }
    // At 18 bytes a reference, 1000 zeros need 56 references. With two bytes each and a flag byte
    // for every eight, that is about 119 bytes, well under the limit.
    EXPECT_LT(lzss_pack(std::vector<uint8_t>(1000, 0)).size(), 200u) << "zeros pack from before the start";
}

} // namespace
