// The far image's streamed ROM file loading: the LZSS unpacker reading the
// cartridge in 256-byte pieces, the 2,056-byte loader, the front end's
// resource loader going through the far list load, and the entry-name
// loader that fetches 49-byte records from ROM file 107.
#include "far_first_area_fixture.hpp"

// Runs the ROM file loaders against small files that each test builds, and checks the bytes they
// leave in memory together with the exact cartridge reads they make. A test first registers its
// files as packed, raw packed or stored, then serves them, and only then runs a routine, because
// file offsets are asked for after serving. Arguments go in through registers, and results come
// back through memory, the read log and the fakes. The fixtures built on the first one add a list
// of pending loads and the frame and registers the entry-name loader is entered with.
GAME_DECL(800F10C8); // ovl_a's resource loader
GAME_DECL(803683F0); // entry-name loader
GAME_DECL(803847F0); // load file
GAME_DECL(8038486C); // load small file

namespace {

using namespace game_test;
using namespace regs;

// The 16 bytes of offset leave room for the guard bytes in front, which then start at 0x80300000.
constexpr uint32_t kDestination = 0x80300010;
constexpr uint32_t kDescription = 0x80200000;

class StreamedLoading : public FarFirstAreaTest {
protected:
    // Loads `file` through the load-file routine; sentinels around the
    // destination show bytes written outside it.
    void load(uint32_t file, uint32_t size) {
        // The log is emptied first so that the reads a test looks at afterwards belong to this
        // load alone.
        cartridge_reads.clear();
        // Both sides get 16 guard bytes: i = 1 writes the bytes directly before and after the
        // file, i = 16 the outermost ones. They must be in place before the run, since the
        // unpacker could overshoot by part of a reference.
        for (uint32_t i = 1; i <= 16; ++i) w8(kDestination - i, 0xEE), w8(kDestination + size + i - 1, 0xEE);
        reset_context();
        // The routine has to hand S0 and S1 back unchanged, so they get values that can be
        // recognised afterwards.
        reg(S0, 0x1010), reg(S1, 0x1111);
        reg(A0, kDescription), reg(A1, file), reg(A2, kDestination);
        ASSERT_TRUE(run(func_803847F0));
        EXPECT_EQ(v0(), kDescription);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(S0), 0x1010u);
        EXPECT_EQ(reg(S1), 0x1111u);
        EXPECT_EQ(reg(RA), kReturnAddress);
        for (uint32_t i = 1; i <= 16; ++i) {
            EXPECT_EQ(w8(kDestination - i), 0xEE) << "before the destination";
            EXPECT_EQ(w8(kDestination + size + i - 1), 0xEE) << "after the destination";
        }
    }
    // The pieces a packed file's stream is read in.
    std::vector<uint32_t> pieces_of(uint32_t file, uint32_t count) const {
        // The first 4 bytes of a packed file are not part of the stream, so pieces start at +4,
        // +260, +516 and so on.
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < count; ++k) out.push_back(files.start(file) + 4 + 256 * k);
        return out;
    }
    // Also checks that each piece is a full 256 bytes, even the last one, where the stream may end
    // earlier.
    std::vector<uint32_t> read_offsets() const {
        std::vector<uint32_t> out;
        for (const auto& r : cartridge_reads) {
            EXPECT_EQ(r.size, 256u);
            out.push_back(r.rom);
        }
        return out;
    }
};

TEST_F(StreamedLoading, PackedFilesUnpackToTheirContentsReadingOnlyTheirPieces) {
    const uint32_t sizes[] = {1, 17, 300, 4796};
    uint32_t n = 10;
    for (uint32_t size : sizes) packed(n++, sample_bytes(size, size));
    serve_files();
    // The numbering restarts so that files 10 to 13 meet their sizes in the order they were
    // packed.
    n = 10;
    for (uint32_t size : sizes) {
        const auto contents = sample_bytes(size, size);
        load(n, size);
        EXPECT_EQ(bytes(kDestination, size), contents) << size;
        // The 4 bytes before the stream are taken off, and the piece count is rounded up: 256
        // stream bytes take one read, 257 take two.
        const uint32_t stream = files.end(n) - files.start(n) - 4;
        EXPECT_EQ(read_offsets(), pieces_of(n, (stream + 255) / 256)) << size;
        EXPECT_EQ(w32(kDescription), files.start(n));
        EXPECT_EQ(w32(kDescription + 8), size);
        ++n;
    }
}

TEST_F(StreamedLoading, StreamEdgeCases) {
    const uint8_t A = 0x41;
    // A reference before the output's start reads zeros.
    packed_raw(20, LzssStream().literal(A).reference(lzss_position(-5), 8).packed(9), 9);
    // A reference longer than what is missing stops at the size.
    packed_raw(21, LzssStream().literal(1).literal(2).literal(3).reference(lzss_position(0), 18).packed(10), 10);
    // 455 literals: a stream of exactly 512 bytes is read in two pieces.
    LzssStream literals;
    // Eight literals share one flag byte, so 455 of them need 57 flag bytes, and 455 + 57 = 512.
    for (uint32_t i = 0; i < 455; ++i) literals.literal(uint8_t(i));
    packed_raw(22, literals.packed(455), 455);
    serve_files();
    ASSERT_EQ(files.end(22) - files.start(22), 516u);

    load(20, 9);
    EXPECT_EQ(bytes(kDestination, 9), (std::vector<uint8_t>{A, 0, 0, 0, 0, 0, A, 0, 0}));
    load(21, 10);
    EXPECT_EQ(bytes(kDestination, 10), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
    load(22, 455);
    // A stream that ends exactly on a piece boundary must not cause a third read.
    EXPECT_EQ(read_offsets(), pieces_of(22, 2));
    for (uint32_t i = 0; i < 455; ++i) ASSERT_EQ(w8(kDestination + i), uint8_t(i)) << i;
}

TEST_F(StreamedLoading, StoredFilesAreOneReadOfTheirSize) {
    stored(30, sample_bytes(777, 3));
    stored(31, {});
    serve_files();
    load(30, 777);
    ASSERT_EQ(cartridge_reads.size(), 1u);
    EXPECT_EQ(cartridge_reads[0].rom, files.start(30));
    EXPECT_EQ(cartridge_reads[0].vram, kDestination);
    EXPECT_EQ(cartridge_reads[0].size, 777u);
    EXPECT_EQ(bytes(kDestination, 777), sample_bytes(777, 3));
    EXPECT_EQ(w32(kDescription + 12), 0u);
}

TEST_F(StreamedLoading, ALargePackedFileUnpacksOnASmallStack) {
    // 18 literals, then 1,100 references to the 18 bytes before.
    LzssStream stream;
    for (uint32_t i = 0; i < 18; ++i) stream.literal(uint8_t(i));
    // Reference k starts at 18 * k while the output stands at 18 * (k + 1), so each one copies the
    // 18 bytes just written. The pattern 0 to 17 therefore repeats, and byte i must be i % 18.
    for (uint32_t k = 0; k < 1100; ++k) stream.reference(lzss_position(18 * k), 18);
    constexpr uint32_t kSize = 18 * 1101;
    packed_raw(40, stream.packed(kSize), kSize);
    serve_files();
    // With 1,100 references in one file, stack use that grew with each reference would show here.
    on_small_stack([&] {
        reg(A0, kDescription), reg(A1, 40), reg(A2, kDestination);
        EXPECT_TRUE(run(func_803847F0));
    });
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(w8(kDestination + i), i % 18) << i;
}

TEST_F(StreamedLoading, SmallFilesLoadOnlyWhenStoredWithExactly2056Bytes) {
    struct Case {
        uint32_t file, size;
        bool packed, loads;
    } cases[] = {
        {50, 2056, false, true},
        {51, 2055, false, false},
        {52, 2057, false, false},
        {53, 2056, true, false},
    };
    // The file number doubles as the second argument of the sample data, so the four files do not
    // share one pattern. File 53 has the right unpacked size and is refused only for being packed.
    for (const auto& c : cases) {
        c.packed ? packed(c.file, sample_bytes(c.size, c.file)) : stored(c.file, sample_bytes(c.size, c.file));
    }
    serve_files();
    for (const auto& c : cases) {
        cartridge_reads.clear();
        reset_context();
        reg(A1, c.file), reg(A2, kDestination);
        ASSERT_TRUE(run(func_8038486C));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
        EXPECT_EQ(reg(RA), kReturnAddress);
        // A refused file must cause no read at all, so the decision has to fall before the
        // cartridge is touched.
        ASSERT_EQ(cartridge_reads.size(), c.loads ? 1u : 0u) << c.file;
        if (c.loads) {
            EXPECT_EQ(cartridge_reads[0].rom, files.start(c.file));
            EXPECT_EQ(cartridge_reads[0].vram, kDestination);
            EXPECT_EQ(cartridge_reads[0].size, 2056u);
        }
    }
}

// ---- the front end's resource loader through the far list load ---------------------------------

class ListLoad : public StreamedLoading {
protected:
    // Entries are 16 bytes: the file number at +0, the data address at +4 and the pending mark at
    // +12. Entry 3, for example, lies at 0x80118210.
    static constexpr uint32_t kCache = 0x801181E0;
    static uint32_t entry(uint32_t i) { return kCache + 16 * i; }

    void SetUp() override {
        StreamedLoading::SetUp();
        load_section(game_code::Section::ovl_a);
        // Hook entry 15 is what leads the front end's loader into the far list load.
        w32(hook_entry(15), 0x803842B0);
        // All 128 entries start without a file, so only those a test marks as pending can be
        // loaded.
        for (uint32_t i = 0; i < 128; ++i) w32(entry(i), 0xFFFFFFFF);
    }
    void pending(uint32_t i, uint32_t file) {
        w32(entry(i), file), w32(entry(i) + 4, 0), w32(entry(i) + 8, 2), w32(entry(i) + 12, 1);
    }
    void frame() {
        reset_context();
        ASSERT_TRUE(run(func_800F10C8));
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
};

// A file the far load cannot fill (an empty one) leaves the pending loads:
// its entry keeps no data, and the loads after it go on from the next frame
// instead of waiting behind it for ever.
TEST_F(ListLoad, FilesLoadIntoTheirBlocksAndAnEmptyOneIsDropped) {
    packed(17, sample_bytes(3000, 17));
    stored(19, {});
    stored(18, sample_bytes(500, 18));
    serve_files();
    // Blocks are given out in this order, one per request, so the address found in an entry tells
    // which request it was.
    script_heap({0x80300000, 0x80301000, 0x80302000});
    pending(3, 17);
    pending(4, 19);
    pending(5, 18);

    frame();
    EXPECT_EQ(w32(entry(3) + 4), 0x80300000u);
    EXPECT_EQ(w32(entry(3) + 12), 0u);
    EXPECT_EQ(bytes(0x80300000, 3000), sample_bytes(3000, 17));
    EXPECT_EQ(w32(entry(4) + 4), 0u);
    EXPECT_EQ(w32(entry(4) + 12), 0u) << "no longer pending";
    // The empty file had already been given the second block. It must go to 0x80000A00 exactly
    // once, because its entry keeps no address through which it could be found later.
    EXPECT_EQ(calls_to(0x80000A00).size(), 1u);
    EXPECT_EQ(calls_to(0x80000A00)[0].a0, 0x80301000u);
    EXPECT_EQ(w32(entry(5) + 12), 1u) << "the loader ended for this frame";
    EXPECT_NE(run_stderr().find("ROM file 19"), std::string::npos);

    frame();
    EXPECT_EQ(w32(entry(5) + 4), 0x80302000u);
    EXPECT_EQ(w32(entry(5) + 12), 0u);
    EXPECT_EQ(bytes(0x80302000, 500), sample_bytes(500, 18));
    // The empty file did ask for a block of size 0, and no file asked twice over the two frames.
    EXPECT_EQ(heap_sizes, (std::vector<uint32_t>{3000, 0, 500}));
    EXPECT_EQ(run_stderr().find("ROM file 19"), std::string::npos) << "said once";
}

// ---- entry-name loader ------------------------------------------------------------------------

class NameLoader : public StreamedLoading {
protected:
    static constexpr uint32_t kArea = 0x80250000;
    // The loader is entered with a 32-byte frame still pushed, and it must leave with that frame
    // in place.
    static constexpr uint32_t kCallerFrame = kStackTop - 32;
    static constexpr uint32_t kNames = 20;
    std::vector<uint8_t> installed; // the record func_8000AEA0 was given
    std::vector<uint32_t> exits;

    void SetUp() override {
        StreamedLoading::SetUp();
        // The 49 bytes are copied during the call, so the check does not depend on what the
        // record's buffer holds later.
        fake(0x8000AEA0, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), kArea);
            installed = bytes(U32(c->r5), 49);
        });
        // Both ways out get the same checks: s2 still holds the area, the other saved registers
        // keep their 0x5000 values, and the return address is the one set on entry.
        for (uint32_t vram : {0x8000B104u, 0x8000B16Cu}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                exits.push_back(vram);
                EXPECT_EQ(U32(c->r29), kCallerFrame);
                for (int i = 0; i < 8; ++i) {
                    EXPECT_EQ(U32((&c->r16)[i]), i == 2 ? kArea : 0x5000u + uint32_t(i)) << "s" << i;
                }
                EXPECT_EQ(U32(c->r31), 0x80012300u);
            });
        }
    }
    static std::vector<uint8_t> names() { return literal_bytes(49 * kNames); }
    // The whole table is kept in a local so that both iterators come from the same vector.
    static std::vector<uint8_t> name(uint32_t n) {
        const auto all = names();
        return {all.begin() + 49 * n, all.begin() + 49 * n + 49};
    }

    // func_8000B06C's 32-byte frame (its caller's return address at +0x1C)
    // and the registers it jumps with: record n = a1 + v0.
    void fetch(uint32_t n, uint32_t caller = 0x80150000) {
        // Old results are cleared so that a run which installs nothing cannot pass on the record
        // before it.
        installed.clear();
        exits.clear();
        cartridge_reads.clear();
        reset_context();
        push_frame(32);
        frame_word(0x1C, caller);
        for (int i = 0; i < 8; ++i) reg(S0 + i, 0x5000 + uint32_t(i));
        reg(S2, kArea);
        reg(RA, 0x80012300);
        // The number is split over both registers so that ignoring one of them shows: 19 goes in
        // as 9 and 10.
        reg(A1, n / 2), reg(V0, n - n / 2);
        ASSERT_TRUE(run(func_803683F0));
        ASSERT_EQ(exits.size(), 1u);
    }
};

TEST_F(NameLoader, StoredRecordsComeFromTheEvenAddressBelowThem) {
    stored(107, names());
    serve_files();
    for (uint32_t n : {0u, 3u, 19u}) {
        fetch(n);
        EXPECT_EQ(installed, name(n)) << n;
        ASSERT_EQ(cartridge_reads.size(), 1u);
        // Record 3 covers bytes 147 to 195 of the file, so the read starts at 146, and 50 bytes
        // reach exactly its end. For record 0 the start is already even and the 50th byte is
        // surplus.
        EXPECT_EQ(cartridge_reads[0].rom, (files.start(107) + 49 * n) & ~1u);
        EXPECT_EQ(cartridge_reads[0].size, 50u);
    }
    EXPECT_EQ(files.start(107) & 1, 0u);
    EXPECT_EQ((files.start(107) + 49 * 3) & 1, 1u) << "record 3 lies at an odd address";
}

TEST_F(NameLoader, PackedRecordsMatchTheStoredOnesAcrossPieces) {
    packed(107, names());
    serve_files();
    // All literals up to record 4: its bytes 196-244 lie at stream offsets
    // 221-275, across the first piece's end.
    for (uint32_t n : {0u, 4u, 19u}) {
        fetch(n);
        EXPECT_EQ(installed, name(n)) << n;
        for (const auto& r : cartridge_reads) EXPECT_EQ(r.size, 256u);
        // Unpacking has to stop once the record is complete: record 0 ends at stream offset 55, so
        // one piece is enough.
        if (n == 0) EXPECT_EQ(read_offsets(), pieces_of(107, 1));
        if (n == 4) EXPECT_EQ(read_offsets(), pieces_of(107, 2));
    }
    // The last record needs the whole table unpacked, which makes it the longest run for the small
    // stack.
    on_small_stack([&] { fetch(19); });
    EXPECT_EQ(installed, name(19));
}

TEST_F(NameLoader, ARecordPastTheFileIsZeros) {
    for (bool pack : {false, true}) {
        pack ? packed(107, names()) : stored(107, names());
        serve_files();
        // Record 20 would start at byte 980, exactly the end of the file, so it is the first one
        // out of range. Both must be turned away before any read.
        for (uint32_t n : {kNames, kNames + 1000}) {
            fetch(n);
            EXPECT_EQ(installed, std::vector<uint8_t>(49, 0)) << n << (pack ? " packed" : " stored");
            EXPECT_TRUE(cartridge_reads.empty());
        }
    }
}

TEST_F(NameLoader, CachedNamesAndTheTwoWaysBack) {
    // A nonzero word here points at names already in memory, and record 7 then comes from 343
    // bytes into them.
    w32(0x8003FD9C, 0x80260000);
    put_bytes(0x80260000, names());
    fake(0x80003DC4, [](uint8_t*, zarnet_context*) { ADD_FAILURE() << "no ROM look-up with the names cached"; });
    fetch(7);
    EXPECT_EQ(installed, name(7));
    EXPECT_EQ(exits[0], 0x8000B104u);
    // The return address stored in the caller's frame picks the way out: 0x8015FA88 leads to
    // 0x8000B16C, the default 0x80150000 to 0x8000B104.
    fetch(7, 0x8015FA88);
    EXPECT_EQ(exits[0], 0x8000B16Cu);
}

} // namespace
