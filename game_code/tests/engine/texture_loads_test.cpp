// Textures and palettes: the shared texture list with its reference counts,
// own and reusable buffers and when they are replaced, heap failures that
// leave records as they were, pastes into 8- and 4-bit textures, mirrors,
// grey palettes and vertex colours, and intensity-alpha palettes.
#include "texture_fixture.hpp"

// Loads, shares, replaces, pastes, mirrors and recolours textures and palettes in emulated memory,
// checking the resulting bytes together with the heap's in-use count. Tests that touch the heap
// first register any files they need, then call serve(), whose baseline is the count they must
// return to once buffers are released. Textures supplies records and block sizes, and Pastes adds
// a hand-placed destination texture and palette, so its heap traffic is just the temporary blocks.
// Failures are injected by request size through fail_after, which must be cleared between cases.
GAME_DECL(80000A00);
GAME_DECL(8000C294);
GAME_DECL(8000C40C);
GAME_DECL(8000C4F0);
GAME_DECL(8000C648);
GAME_DECL(8000C824);
GAME_DECL(8000C96C);
GAME_DECL(8000CE14);
GAME_DECL(8000D158);
GAME_DECL(8000F7C0);
GAME_DECL(8000FF9C);
GAME_DECL(800107B8);
GAME_DECL(8001084C);

namespace {

using namespace game_test;

class Textures : public TextureTest {
protected:
    // Heap units of a block (its header included), from the header.
    uint32_t units(uint32_t block) const { return w32(block - 12); }
    // Bytes rounded up to 16-byte units, plus one for the header: 20 bytes take 2 + 1 = 3 units,
    // and 2,056 take 129 + 1 = 130.
    static uint32_t units_for(uint32_t bytes) { return (bytes + 15) / 16 + 1; }

    // Frees a record's own texel and palette buffers.
    void free_buffers(uint32_t r) {
        for (uint32_t word : {kRecordTexels, kRecordPalette}) {
            // A zero word means that nothing was loaded, so it is skipped. Clearing the word
            // afterwards keeps a second call from freeing the same block twice.
            if (w32(r + word) != 0) call(func_80000A00, {w32(r + word)});
            w32(r + word, 0);
        }
    }
    // Leaves everything but the material address at zero, so the loaders see a record that holds
    // no texture, palette or capacity yet.
    void record(uint32_t r, uint32_t material) {
        for (uint32_t i = 0; i < kRecordSize; i += 4) w32(r + i, 0);
        w32(r + kRecordMaterial, material);
    }
};

// ---- the texture list ---------------------------------------------------------------------------

TEST_F(Textures, SharedFilesAreCountedAndFreedWithTheLastReference) {
    // The 64 texels all differ, so a misplaced byte shows in the comparison.
    const auto texture = texture_file(3, 3, true, [](uint32_t x, uint32_t y) { return uint8_t(x + 8 * y); });
    const auto palette = palette_file({0x0000, 0x5511, 0xF800, 0x07C0});
    files.stored(700, texture);
    files.packed(701, palette);
    serve();
    record(kRecordA, kMaterial);
    record(kRecordB, kMaterial + 0x100);

    // Bits above the low halfword of the file number are ignored: 0x10000 | 700 makes an entry
    // numbered 700, which the plain 700 of the second call then finds.
    call(func_8000C648, {kRecordA, 0x10000 | 700, 701});
    w16(kGreyMode, 1); // a palette already in the list is not greyed again
    call(func_8000C648, {kRecordB, 700, 701});

    const uint32_t first = w32(kTextureListHead);
    ASSERT_NE(first, 0u);
    // Entries stand in the order they were loaded, with the texture first and the palette appended
    // behind it.
    const uint32_t second = w32(first + kEntryNext);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(w32(second + kEntryNext), 0u);
    EXPECT_EQ(w16(first + kEntryNumber), 700u);
    EXPECT_EQ(w16(second + kEntryNumber), 701u);
    // Each record holds one reference, and both point at the same file blocks, as the loop below
    // checks.
    EXPECT_EQ(w16(first + kEntryCount), 2u);
    EXPECT_EQ(w16(second + kEntryCount), 2u);
    for (uint32_t r : {kRecordA, kRecordB}) {
        EXPECT_EQ(w32(r + kRecordTexels), w32(first + kEntryFile));
        EXPECT_EQ(w32(r + kRecordPalette), w32(second + kEntryFile));
    }
    EXPECT_EQ(bytes_at(w32(first + kEntryFile), uint32_t(texture.size())), texture);
    EXPECT_EQ(bytes_at(w32(second + kEntryFile), uint32_t(palette.size())), palette);
    EXPECT_EQ(heap_in_use(), baseline + 4) << "two entries and two files";
    EXPECT_EQ(w32(kMaterial), 0xE200001Cu) << "each record gets its material list";
    EXPECT_EQ(w32(kMaterial + 0x100), 0xE200001Cu);

    // The first release drops the counts to 1 and clears the record's words but keeps all four
    // blocks, since the other record still uses the files.
    call(func_8000C824, {kRecordA});
    EXPECT_EQ(w32(kRecordA + kRecordTexels) | w32(kRecordA + kRecordPalette), 0u);
    EXPECT_EQ(w16(first + kEntryCount), 1u);
    EXPECT_EQ(w16(second + kEntryCount), 1u);
    EXPECT_EQ(heap_in_use(), baseline + 4);
    // The counts reach zero here, so files and entries are freed and the list head becomes empty.
    call(func_8000C824, {kRecordB});
    EXPECT_EQ(w32(kTextureListHead), 0u);
    EXPECT_EQ(heap_in_use(), baseline) << "the second release frees both files and entries";

    // A word that no entry holds is cleared without freeing anything.
    w32(kRecordA + kRecordTexels, kTexture);
    // The list is empty and kTexture was placed by hand, so no block may be freed for it.
    call(func_8000C824, {kRecordA});
    EXPECT_EQ(w32(kRecordA + kRecordTexels), 0u);
    EXPECT_EQ(heap_in_use(), baseline);
}

TEST_F(Textures, ListPalettesAreGreyedWhenFirstLoadedInGreyMode) {
    files.stored(700, texture_file(3, 3, false, [](uint32_t, uint32_t) { return uint8_t(1); }));
    files.stored(701, palette_file({0x5511, 0x0001}));
    serve();
    record(kRecordA, kMaterial);
    // Grey mode has to be on before the load, because the conversion happens when the palette
    // enters the list.
    w16(kGreyMode, 1);
    call(func_8000C648, {kRecordA, 700, 701});
    EXPECT_EQ(halves_at(w32(kRecordA + kRecordPalette), 2), (std::vector<uint16_t>{0x5AD7, 0x0001}));
    // One byte of two four-bit texels, both 1, read from behind the file header.
    EXPECT_EQ(w8(w32(kRecordA + kRecordTexels) + kFileTexels), 0x11u) << "texture files are never greyed";
    call(func_8000C824, {kRecordA});
    EXPECT_EQ(heap_in_use(), baseline);
}

// ---- own and reusable buffers -----------------------------------------------------------------

TEST_F(Textures, BuffersAreReusedUntilAFileOutgrowsThem) {
    files.stored(10, filler(100));
    files.stored(11, filler(2000, 7));
    files.stored(12, filler(3000, 9));
    files.stored(20, filler(20));
    files.stored(21, filler(32, 3));
    files.stored(22, filler(40, 5));
    serve();

    struct Step {
        uint32_t texture, palette;
        bool new_texels, new_palette;
        uint32_t texel_units, palette_units;
    };
    // A first buffer is made larger than its file needs: 2,056 bytes for the 100-byte texture and
    // 32 for the 20-byte palette. The second files, 2,000 and 32 bytes, still fit. The third,
    // 3,000 and 40, do not, so buffers of exactly those sizes replace them.
    const Step steps[] = {
        {10, 20, true, true, units_for(2056), units_for(32)},
        {11, 21, false, false, units_for(2056), units_for(32)},
        {12, 22, true, true, units_for(3000), units_for(40)},
    };
    // Textures 10 to 12 use places 0 to 2 and palettes 20 to 22 use places 3 to 5, hence the
    // offsets 10 and 17 below. The seeds follow the same order.
    const uint32_t sizes[] = {100, 2000, 3000, 20, 32, 40};
    const uint32_t seeds[] = {1, 7, 9, 1, 3, 5};
    for (const bool own : {true, false}) {
        record(kRecordA, kMaterial);
        // The same memory serves as a draw record or as a pair of reusable buffers; the two keep
        // their addresses in words of different names.
        const uint32_t texels_word = own ? kRecordA + kRecordTexels : kRecordA + kPairTexels;
        const uint32_t palette_word = own ? kRecordA + kRecordPalette : kRecordA + kPairPalette;
        // Starting from zero makes the first step count as a change of both addresses.
        uint32_t texels = 0, palette = 0;
        for (const Step& s : steps) {
            if (own) {
                call(func_8000C4F0, {kRecordA, s.texture, s.palette});
            } else {
                call(func_8000F7C0, {kRecordA, s.texture, s.palette});
            }
            SCOPED_TRACE(testing::Message() << (own ? "own" : "reusable") << " files " << s.texture);
            EXPECT_EQ(w32(texels_word) != texels, s.new_texels);
            EXPECT_EQ(w32(palette_word) != palette, s.new_palette);
            texels = w32(texels_word);
            palette = w32(palette_word);
            // Read from the block's heap header, so this checks what was really allocated and not
            // what the record says.
            EXPECT_EQ(units(texels), s.texel_units);
            EXPECT_EQ(units(palette), s.palette_units);
            EXPECT_EQ(bytes_at(texels, sizes[s.texture - 10]), filler(sizes[s.texture - 10], seeds[s.texture - 10]));
            EXPECT_EQ(bytes_at(palette, sizes[s.palette - 17]), filler(sizes[s.palette - 17], seeds[s.palette - 17]));
            EXPECT_EQ(heap_in_use(), baseline + 2) << "a replaced buffer is freed";
            // Own buffers also record their capacity. It stays 2,056 through the second step
            // although that file has 2,000 bytes, because the buffer did not change.
            if (own) EXPECT_EQ(w32(kRecordA + kRecordTexelCapacity), s.texel_units == units_for(2056) ? 2056u : 3000u);
        }
        if (own) {
            free_buffers(kRecordA);
        } else {
            // Reusable buffers have a release routine, which frees both blocks and clears both
            // words; the own buffers are freed by the test itself.
            call(func_8000FF9C, {kRecordA});
            EXPECT_EQ(w32(kRecordA + kPairTexels) | w32(kRecordA + kPairPalette), 0u);
        }
        EXPECT_EQ(heap_in_use(), baseline);
    }
}

TEST_F(Textures, AFailedAllocationLeavesTheRecordAsItWas) {
    files.stored(10, filler(100));
    files.stored(20, filler(20));
    serve();
    const std::vector<uint8_t> low = bytes_at(0x80000000, 64);
    struct Case {
        const char* what;
        uint32_t failing_size;
        TranslatedFunc* func;
        // Tells whether the texel buffer stays in the record after the failure. It does when the
        // palette request is the one refused, because the texels were loaded before it.
        bool texels_loaded;
    };
    // The sizes pick the request to refuse: 2,056 and 32 are the first buffer sizes, 12 is a list
    // entry and 100 is the texture file itself.
    const Case cases[] = {
        {"own texels", 2056, func_8000C4F0, false},
        {"own palette", 32, func_8000C4F0, true},
        {"reusable texels", 2056, func_8000F7C0, false},
        {"reusable palette", 32, func_8000F7C0, true},
        {"list entry", 12, func_8000C648, false},
        {"list file", 100, func_8000C648, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record(kRecordA, kMaterial);
        w32(kMaterial, 0x12345678);
        fail_after.clear();
        // A count of 0 lets no request of this size through.
        fail_after[c.failing_size] = 0;
        call(c.func, {kRecordA, 10, 20});
        const bool pair = c.func == func_8000F7C0;
        EXPECT_EQ(w32(kRecordA + (pair ? kPairTexels : kRecordTexels)) != 0, c.texels_loaded);
        EXPECT_EQ(w32(kRecordA + (pair ? kPairPalette : kRecordPalette)), 0u);
        EXPECT_EQ(w32(kMaterial), 0x12345678u) << "no material list for a half-loaded record";
        // The 20-byte palette would still get its memory in the last case, yet the list must end
        // up empty once the texture fails.
        EXPECT_EQ(w32(kTextureListHead), 0u);
        EXPECT_EQ(bytes_at(0x80000000, 64), low) << "nothing is written at address 0";
        // Makes the heap behave normally again before the next case.
        fail_after.clear();
        // The list cases need no release: they leave no entry and no buffer behind.
        if (c.func == func_8000C4F0) {
            free_buffers(kRecordA);
        } else if (c.func == func_8000F7C0) {
            call(func_8000FF9C, {kRecordA});
        }
        EXPECT_EQ(heap_in_use(), baseline);
    }
}

// ---- pastes -----------------------------------------------------------------------------------

class Pastes : public Textures {
protected:
    // Reads the same at both depths: as one eight-bit texel, or as two four-bit texels of 14.
    static constexpr uint8_t kUntouched = 0xEE;
    // Not zero, so a destination texel using such an entry counts as opaque when a paste goes
    // under the texture.
    static constexpr uint16_t kOldEntry = 0x1111;
    std::vector<uint16_t> source_palette;

    // An 8-bit 16 x 8 texture of kUntouched texels with a 256-entry palette of kOldEntry.
    void destination(bool eight, uint32_t log_h = 3) {
        // Rebuilds record, texels and palette from nothing, because a paste overwrites both the
        // texture and its palette.
        record(kRecordA, kMaterial);
        const auto file = texture_file(4, log_h, eight, [](uint32_t, uint32_t) { return uint8_t(0xEE); });
        put_bytes(kTexture, file);
        w32(kRecordA + kRecordTexels, kTexture);
        w32(kRecordA + kRecordPalette, kPalette);
        w16(kRecordA + kRecordWidth, 16);
        w16(kRecordA + kRecordHeight, uint16_t(1u << log_h));
        for (uint32_t i = 0; i < 256; ++i) w16(kPalette + 2 * i, kOldEntry);
    }
    // Counts one byte a texel and 16 a row, so it fits the eight-bit destination.
    uint8_t at(uint32_t x, uint32_t y) const { return w8(kTexture + kFileTexels + 16 * y + x); }
    void paste8(uint32_t base, uint32_t n, int32_t row, int32_t skip) {
        // Base and count are passed with bit 8 set, which the routine has to ignore. Row and skip
        // are signed bytes, so -3 is passed as 0xFD.
        call(func_8000C96C, {kRecordA, 800, 801, 0x100 | base}, {0x100 | n, uint32_t(row) & 0xFF, uint32_t(skip) & 0xFF});
    }
};

TEST_F(Pastes, EightBitPastesMapIndicesAndCopyPaletteEntries) {
    // Source 16 x 8, index (x + y) % 6; entry 0 transparent, entry 255 set.
    source_palette.assign(256, 0);
    for (uint32_t i = 1; i < 6; ++i) source_palette[i] = uint16_t(0x0100 + i);
    // Entry 255 matters for n = 0, where the highest allowed index is -1 and its low byte, 255,
    // selects the entry.
    source_palette[255] = 0xABCD;
    files.stored(800, texture_file(4, 3, true, [](uint32_t x, uint32_t y) { return uint8_t((x + y) % 6); }));
    files.stored(801, palette_file(source_palette));
    serve();

    struct Case {
        const char* what;
        uint32_t base, n;
        int32_t row, skip;
        int32_t first_row, rows, from_row; // destination rows written and their source row
        uint32_t palette_entries;
    };
    // A positive row moves the paste down and a negative one cuts source rows off. A positive skip
    // leaves out that many rows on both sides, and the row of 1 then has no effect; a negative
    // skip leaves the row in force. The palette copy is not always n long: n = 200 copies 72
    // entries, and base 250 has room for 6.
    const Case cases[] = {
        {"row 2", 16, 4, 2, 0, 2, 6, 0, 4},
        {"row -3", 16, 6, -3, 0, 0, 5, 3, 6},
        {"skip 3", 16, 6, 1, 3, 3, 5, 3, 6},
        {"negative skip", 16, 6, 1, -4, 1, 7, 0, 6},
        {"n = 0", 40, 0, 0, 0, 0, 8, 0, 0},
        {"n = 200", 16, 200, 0, 0, 0, 8, 0, 72},
        {"base 250", 250, 10, 0, 0, 0, 8, 0, 6},
        {"row past the texture", 16, 4, 9, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        destination(true);
        paste8(c.base, c.n, c.row, c.skip);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                uint8_t want = kUntouched;
                const int32_t k = int32_t(y) - c.first_row;
                if (k >= 0 && k < c.rows) {
                    int32_t i = int32_t((x + uint32_t(c.from_row + k)) % 6);
                    // Indices past the last allowed one are held there. In the case \"row 2\",
                    // texel (5, 2) has source index 5, which n = 4 lowers to 3, and base 16 makes
                    // it 19.
                    if (i > int32_t(c.n) - 1) i = int32_t(c.n) - 1;
                    // Transparency is judged by the source palette after the index has been held,
                    // so an index whose entry is zero leaves the old texel in place.
                    if (source_palette[uint32_t(i) & 0xFF] != 0) want = uint8_t(uint32_t(i) + c.base);
                }
                ASSERT_EQ(at(x, y), want) << x << "," << y;
            }
        }
        for (uint32_t e = 0; e < 256; ++e) {
            // The copy begins with source entry 0, so the palette entry at base becomes zero even
            // though no texel is pasted for it.
            const bool copied = e >= c.base && e < c.base + c.palette_entries;
            ASSERT_EQ(w16(kPalette + 2 * e), copied ? source_palette[e - c.base] : kOldEntry) << "entry " << e;
        }
        EXPECT_EQ(heap_in_use(), baseline) << "the temporary blocks are freed";
    }

    // With n = 0 every texel whose source palette entry 255 is set becomes base - 1.
    destination(true);
    paste8(40, 0, 0, 0);
    // The index is -1 and the base 40, which gives 39.
    EXPECT_EQ(at(5, 5), 39u);
}

TEST_F(Pastes, MismatchesAndFailuresPasteNothing) {
    files.stored(800, texture_file(3, 3, true, [](uint32_t, uint32_t) { return uint8_t(1); })); // 8 wide
    files.stored(801, palette_file({0, 0x0101}));
    files.stored(802, texture_file(4, 3, true, [](uint32_t, uint32_t) { return uint8_t(1); }));
    serve();
    const std::vector<uint8_t> untouched = texture_file(4, 3, true, [](uint32_t, uint32_t) { return uint8_t(0xEE); });
    struct Case {
        const char* what;
        uint32_t image, palette;
        bool eight_destination;
        uint32_t failing_size;
    };
    // The last two rows refuse the temporary blocks: 8 + 128 bytes are the header and texels of
    // the 16 x 8 image, and 4 bytes are the two-entry palette.
    const Case cases[] = {
        {"narrower source", 800, 801, true, 0},
        {"4-bit destination", 802, 801, false, 0},
        {"no palette file", 802, 0, true, 0},
        {"no image block", 802, 801, true, 8 + 128},
        {"no palette block", 802, 801, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        destination(c.eight_destination);
        fail_after.clear();
        // A failing size of 0 marks a case that is turned away without any heap failure.
        if (c.failing_size) fail_after[c.failing_size] = 0;
        call(func_8000C96C, {kRecordA, c.image, c.palette, 0}, {2, 0, 0});
        if (c.eight_destination) EXPECT_EQ(bytes_at(kTexture, uint32_t(untouched.size())), untouched);
        // Base is 0 and the source's first entry is zero, so a palette copy that went ahead would
        // have replaced this value.
        EXPECT_EQ(w16(kPalette), kOldEntry);
        // Whichever block was obtained before the failure must have been given back.
        EXPECT_EQ(heap_in_use(), baseline);
    }
}

TEST_F(Pastes, FourBitPastesOverOrUnderTheTexture) {
    // Source 16 x 2: nibbles 0, 3, 0, 3, ...; its entry 0 transparent.
    files.stored(800, texture_file(4, 1, false, [](uint32_t x, uint32_t) { return uint8_t(x % 2 ? 3 : 0); }));
    files.stored(801, palette_file({0x0000, 0x1001, 0x1002, 0x1003, 0x1004}));
    files.stored(802, palette_file({0x0000, 0x2001}));
    serve();

    // Destination 16 x 4: left half nibble 0 (its entry 0 transparent), right half 2.
    auto prepare = [&] {
        destination(false, 2);
        for (uint32_t y = 0; y < 4; ++y) {
            // Eight bytes make a row of 16 texels, so the first four bytes are the left half.
            for (uint32_t b = 0; b < 8; ++b) w8(kTexture + kFileTexels + 8 * y + b, b < 4 ? 0x00 : 0x22);
        }
        // Turns entry 0 from kOldEntry to zero, which makes the left half transparent for the
        // paste that goes under.
        w16(kPalette, 0);
    };
    auto row = [&](uint32_t y) { return bytes_at(kTexture + kFileTexels + 8 * y, 8); };
    using Row = std::vector<uint8_t>;

    // Over, base 2: the source's opaque 3s become 5 wherever they are.
    prepare();
    call(func_8000CE14, {kRecordA, 800, 801, 2}, {3, 1, 1});
    // The source's left texel of each byte is 0 and transparent, so the old nibble stays; the
    // right one is 3 + 2 = 5. A byte 0x00 becomes 0x05 and 0x22 becomes 0x25.
    EXPECT_EQ(row(0), (Row{0x05, 0x05, 0x05, 0x05, 0x25, 0x25, 0x25, 0x25}));
    EXPECT_EQ(row(1), row(0));
    EXPECT_EQ(row(2), (Row{0x00, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x22})) << "only the source's rows";
    EXPECT_EQ(halves_at(kPalette, 6), (std::vector<uint16_t>{0, kOldEntry, 0x1001, 0x1002, 0x1003, kOldEntry}))
        << "n = 3 entries from source entry 1 to entry 2";

    // Under, base 14: the texture's transparent texels take source + 14, held at 15.
    prepare();
    call(func_8000CE14, {kRecordA, 800, 802, 14}, {8, 0, 0});
    // Under the texture even the source's 0 is used: 0 + 14 is 14, while 3 + 14 = 17 is held at
    // 15, giving 0xEF. The right half keeps its 2s because entry 2 is not zero.
    EXPECT_EQ(row(0), (Row{0xEF, 0xEF, 0xEF, 0xEF, 0x22, 0x22, 0x22, 0x22}));
    // A 4-byte palette file limits n = 8 to 2 entries, and base 14 leaves room for 2.
    EXPECT_EQ(halves_at(kPalette + 2 * 13, 3), (std::vector<uint16_t>{kOldEntry, 0x0000, 0x2001}));
    EXPECT_EQ(heap_in_use(), baseline);

    // An 8-bit destination is left alone.
    destination(true, 2);
    call(func_8000CE14, {kRecordA, 800, 801, 2}, {3, 1, 1});
    EXPECT_EQ(w8(kTexture + kFileTexels), 0xEEu);
}

// ---- mirror -----------------------------------------------------------------------------------

TEST_F(Textures, MirrorsTurnEveryRow) {
    serve();
    for (const bool eight : {true, false}) {
        SCOPED_TRACE(eight ? "8-bit" : "4-bit");
        // Values stay below 16, so the same pattern fits both depths.
        auto texel = [](uint32_t x, uint32_t y) { return uint8_t((x + 3 * y) & 15); };
        put_bytes(kTexture, texture_file(3, 1, eight, texel));
        w32(kRecordA + kRecordTexels, kTexture);
        call(func_8000D158, {kRecordA});
        // At four bits, mirroring has to reverse the bytes and also swap the nibbles in each: a
        // row 01 23 45 67 becomes 76 54 32 10.
        auto mirrored = [&](uint32_t x, uint32_t y) { return texel(7 - x, y); };
        // The comparison takes in the eight header bytes, which must not change.
        EXPECT_EQ(bytes_at(kTexture, 8 + (eight ? 16u : 8u)), texture_file(3, 1, eight, mirrored));
        EXPECT_EQ(heap_in_use(), baseline) << "the row buffer is given back";
    }
}

// ---- grey and intensity-alpha palettes ----------------------------------------------------------

TEST_F(Textures, GreyPalettesKeepTheAlphaBit) {
    struct Case {
        uint16_t entry;
        double scale, limit;
        uint16_t grey;
    };
    // In the fourth case 31 x 2.0 = 62 does not fit five bits, and the shifted copies overlap into
    // 0xFFFC. In the last, 26.5 - 16 = 10.5 is cut to 10, and the added bit 31 is lost when the
    // value is shifted and stored as a halfword.
    const Case cases[] = {
        {0x0001, 0.5, 2147483648.0, 0x0001}, // black, opaque
        {0x5511, 0.5, 2147483648.0, 0x5AD7}, // (10 + 20 x .5 + 8 x .25) x .5 = 11
        {0xFFFE, 0.5, 2147483648.0, 0xD6B4}, // (31 + 15 + 7) x .5 = 26, alpha clear
        {0xF800, 2.0, 2147483648.0, 0xFFFC}, // level 62 spills into the other channels
        {0xFFFE, 0.5, 16.0, 0x5294},         // 26.5 at or above the limit: 10 with bit 31
    };
    for (const Case& c : cases) {
        // The factors are read from memory at each call, so a case can replace the values set by
        // the fixture.
        f64(kGreyScale, c.scale);
        f64(kGreyUnsignedLimit, c.limit);
        w16(kPalette, c.entry);
        w16(kPalette + 2, 0x7777);
        // The count is passed as 0x10001 but converts one entry, so the marker in the second entry
        // must survive.
        call(func_8000C294, {kPalette, 0x10001});
        EXPECT_EQ(w16(kPalette), c.grey) << std::hex << c.entry;
        EXPECT_EQ(w16(kPalette + 2), 0x7777u) << "the count's low halfword";
    }
}

TEST_F(Textures, VertexColoursTurnGreyInGreyModeOnly) {
    constexpr uint32_t kVertices = 0x80430000;
    auto vertices = [&] {
        for (uint32_t v = 0; v < 3; ++v) {
            // Numbers the bytes of each vertex, so that a write outside the colour bytes can be
            // noticed; byte 11, just before them, is checked below.
            for (uint32_t i = 0; i < 16; ++i) w8(kVertices + 16 * v + i, uint8_t(i));
            put_bytes(kVertices + 16 * v + 12, {100, 0xC8, 40, 0x99});
        }
    };
    vertices();
    call(func_8000C40C, {kVertices, 2});
    EXPECT_EQ(bytes_at(kVertices + 12, 4), (std::vector<uint8_t>{100, 0xC8, 40, 0x99})) << "grey mode off";

    w16(kGreyMode, 1);
    // Again the high halfword of the count is ignored, which leaves two vertices.
    call(func_8000C40C, {kVertices, 0x10002});
    // (100 + trunc(-56 x .5) + trunc(40 x .25)) x .5 = 41, the colour bytes read as signed.
    for (uint32_t v = 0; v < 2; ++v) {
        // The three colour bytes become equal, and the fourth keeps its 0x99.
        EXPECT_EQ(bytes_at(kVertices + 16 * v + 12, 4), (std::vector<uint8_t>{41, 41, 41, 0x99})) << v;
        EXPECT_EQ(w8(kVertices + 16 * v + 11), 11u);
    }
    EXPECT_EQ(w8(kVertices + 32 + 12), 100u) << "only `count` vertices";
}

TEST_F(Textures, ChannelsBecomeIntensityAlphaRamps) {
    // Entries carrying channel value 0, 1, 16 and 31 in red, green or blue.
    const uint32_t levels[] = {0, 1, 16, 31};
    // Expected results in the order of `levels`: the first table belongs to func_8001084C, the
    // second to func_800107B8. Both map 0 to 0x0000 and 31 to 0xFFFF and differ in between.
    const uint16_t curved[] = {0x0000, 0x0F11, 0x87C0, 0xFFFF};
    const uint16_t linear[] = {0x0000, 0x87C3, 0xC3E1, 0xFFFF};
    const uint32_t shifts[] = {11, 6, 1};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        for (TranslatedFunc* f : {func_8001084C, func_800107B8}) {
            for (uint32_t i = 0; i < 16; ++i) {
                // The other channels are full and do not count.
                const uint16_t others = uint16_t(0xFFFF & ~(31u << shifts[channel]));
                // For green at level 16 the other bits are 0xF83F, and 16 << 6 adds 0x0400, so the
                // entry is 0xFC3F.
                w16(kPalette + 2 * i, uint16_t(others | levels[i % 4] << shifts[channel]));
            }
            // The channel is passed with higher bits set, which must not matter, and blue is
            // chosen with 7, so values other than 2 select it too.
            call(f, {kPalette, 0x300 | (channel == 2 ? 7 : channel)});
            for (uint32_t i = 0; i < 16; ++i) {
                EXPECT_EQ(w16(kPalette + 2 * i), (f == func_8001084C ? curved : linear)[i % 4])
                    << "channel " << channel << " level " << levels[i % 4];
            }
        }
    }
}

} // namespace
