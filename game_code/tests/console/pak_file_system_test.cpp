// The controller-pak file system on pak images built here: initialisation,
// id recovery and rebuilding, inode pages and their backups, the check and
// repair, and the file operations; on the runtime's one-bank pak and on the
// fake device's damaged and many-bank paks.
#include "serial_fixture.hpp"

GAME_DECL(80034A20);
GAME_DECL(80034E50);
GAME_DECL(80035070);
GAME_DECL(800354B0);
GAME_DECL(80035650);
GAME_DECL(80035AF0);
GAME_DECL(80035C00);
GAME_DECL(80035D00);
GAME_DECL(80035FD0);
GAME_DECL(80036030);
GAME_DECL(80036328);
GAME_DECL(800369FC);

namespace {

using namespace serial_test;

// Both codes must be nonzero: allocation and deletion refuse a zero company code, allocation a
// zero game code too, and the check clears an entry that lacks one of them.
constexpr uint16_t kCompany = 0x3459;
constexpr uint32_t kGame = 0x4E424B45;

// Wraps each pak routine in a helper that fills in the shared record, names and output address.
// init has to succeed first, because the file routines refuse a record whose status lacks the
// initialised flag.
class PakFileSystem : public SerialTest {
protected:
    static constexpr uint32_t kName = kData + 0x800;
    static constexpr uint32_t kExtension = kData + 0x820;
    static constexpr uint32_t kFile = kData + 0x1000; // file data

    void SetUp() override {
        SerialTest::SetUp();
        // The explicit length of 16 keeps the zero padding, which a string built from the bare
        // literal would lose at its first zero byte.
        put_bytes(kName, std::string("SAVE DATA\0\0\0\0\0\0\0", 16));
        put_bytes(kExtension, std::string("A\0\0\0", 4));
    }

    int32_t init(uint32_t channel = 0) { return call(func_80035D00, {kQueue, kRecord, channel}); }
    // The size is in bytes and is rounded up to whole pages of 256. The new file's number is
    // written to kOut.
    int32_t allocate(int32_t size, uint32_t name = kName, uint16_t company = kCompany, uint32_t game = kGame) {
        return call(func_80034A20, {kRecord, company, game, name}, {kExtension, uint32_t(size), kOut});
    }
    int32_t remove(uint32_t name = kName) { return call(func_80034E50, {kRecord, kCompany, kGame, name}, {kExtension}); }
    // Writes the file's number to kOut, or -1 if there is no match. A null name matches without
    // comparing names.
    int32_t find(uint32_t name = kName) {
        return call(func_80035650, {kRecord, kCompany, kGame, name}, {kExtension, kOut});
    }
    // Mode 0 reads and mode 1 writes. Offset and size must be multiples of 32, and the size must
    // be above zero.
    int32_t transfer(uint32_t file, uint32_t mode, int32_t offset, int32_t size, uint32_t buffer = kFile) {
        return call(func_80035070, {kRecord, file, mode, uint32_t(offset)}, {uint32_t(size), buffer});
    }
    // The output goes 0x100 past kOut, so a file number that allocate or find left at kOut
    // survives. free_bytes and file_count keep their own places for the same reason.
    int32_t state(uint32_t file, uint32_t out = kOut + 0x100) { return call(func_800354B0, {kRecord, file, out}); }
    uint32_t free_bytes() {
        EXPECT_EQ(call(func_80035AF0, {kRecord, kOut + 0x200}), 0);
        return w32(kOut + 0x200);
    }
    uint32_t file_count() {
        call(func_80035C00, {kRecord, kOut + 0x300, kOut + 0x304});
        EXPECT_EQ(w32(kOut + 0x300), 16u);
        return w32(kOut + 0x304);
    }
    // Two fills with different seeds differ at every byte, so refilling before a read shows that
    // the data came from the pak and was not left over in the buffer.
    void fill_file_buffer(uint32_t size, uint8_t seed) {
        for (uint32_t i = 0; i < size; ++i) w8(kFile + i, uint8_t(seed + i * 13));
    }

    // The directory entry j and unit p of bank b on the fake device's pak of
    // channel 0 (inode pages live in bank 0).
    std::array<uint8_t, 32> fake_entry_block(const PakImage& layout, uint32_t j) {
        // Reads the device's own memory, so it shows what the routines really stored, not what
        // they hold in a cache.
        std::array<uint8_t, 32> e;
        std::memcpy(e.data(), fake_bank(0, 0).data() + 32 * (layout.directory_block() + j), 32);
        return e;
    }
    // The unit of a page names the page that follows it in a file: 1 ends the chain, 3 marks a
    // free page, and any other value has the bank in its high byte and the page in its low byte,
    // so 0x0102 is page 2 of bank 1.
    uint16_t fake_unit(const PakImage& layout, int b, uint32_t p, bool backup = false) {
        const uint32_t page = backup ? layout.backup_page_of(b) : layout.inode_page_of(b);
        return PakImage::get16(&fake_bank(0, 0)[256 * page + 2 * p]);
    }
};

// ---- initialisation and the id block ---------------------------------------------

TEST_F(PakFileSystem, AFormattedPakInitialisesWithItsLayout) {
    for (bool zero_image : {false, true}) {
        PakImage image;
        std::array<uint8_t, 32> label;
        for (size_t i = 0; i < 32; ++i) label[i] = uint8_t('a' + i % 26);
        image.set_block(0, 7, label);
        install_runtime_ports(); // the runtime checks (and formats) the image anew
        g_ports.pak = zero_image ? PakImage::Bank{} : image.bank(0);
        // Leftover bits in the status would spoil the exact comparison below, so this shows that
        // initialisation sets the word afresh.
        w32(kRecord + kPakStatus, 0xFFFFFFF0);

        ASSERT_EQ(init(), 0) << (zero_image ? "zero image" : "built image");
        EXPECT_EQ(pak_status(), kFlagInitialised);
        EXPECT_EQ(pak_field(kPakQueue), kQueue);
        EXPECT_EQ(pak_field(kPakChannelWord), 0u);
        EXPECT_EQ(pak_field(kPakVersion), 0u);
        EXPECT_EQ(pak_field(kPakDirSize), 16u);
        // The starts count blocks of 32 bytes, eight to a page: block 8 is page 1, block 16 page 2
        // and block 24 page 3. Sixteen 32-byte entries fill pages 3 and 4, so data begins at page
        // 5.
        EXPECT_EQ(pak_field(kPakInodeStart), 8u);
        EXPECT_EQ(pak_field(kPakBackupStart), 16u);
        EXPECT_EQ(pak_field(kPakDirStart), 24u);
        EXPECT_EQ(pak_field(kPakFirstDataPage), 5u);
        EXPECT_EQ(pak_byte(kPakBanks), 1);
        EXPECT_EQ(pak_byte(kPakActiveBank), 0);
        PakImage stored;
        // The comparison uses the pak as it is after init, because a zero image gets its id block
        // only when it is formatted.
        stored.bank(0) = g_ports.pak;
        EXPECT_EQ(block_at(kRecord + kPakId), stored.block(0, 1));
        if (!zero_image) EXPECT_EQ(block_at(kRecord + kPakLabel), label);
        // Pages 5 to 127 are free, which makes 123.
        EXPECT_EQ(free_bytes(), 123u * 256);
        EXPECT_EQ(file_count(), 0u);
    }
}

TEST_F(PakFileSystem, AGoodLaterIdCopyRepairsTheOthers) {
    use_fake_device();
    PakImage image;
    std::array<uint8_t, 32> third = image.block(0, 4);
    // The changed serial tells this copy from the others. Block 6 keeps a valid id with the old
    // serial, so finding the new one there proves that good copies are brought into line too.
    third[8] = 0x11; // another serial, sums right
    PakImage::set_id_sums(third);
    image.set_block(0, 4, third);
    for (uint32_t blk : {1u, 3u}) {
        auto spoiled = image.block(0, blk);
        // One flipped bit without new sums makes the copy invalid.
        spoiled[5] ^= 0x40;
        image.set_block(0, blk, spoiled);
    }
    plug_pak(0, image);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(pak_status(), kFlagInitialised);
    EXPECT_EQ(block_at(kRecord + kPakId), third);
    for (uint32_t blk : {1u, 3u, 4u, 6u}) {
        std::array<uint8_t, 32> b;
        std::memcpy(b.data(), fake_bank(0, 0).data() + 32 * blk, 32);
        EXPECT_EQ(b, third) << "block " << blk;
    }
}

TEST_F(PakFileSystem, NoValidIdFailsWithTenUntilTheRepairBuildsANewOne) {
    use_fake_device();
    PakImage image;
    for (uint32_t blk : {1u, 3u, 4u, 6u}) {
        auto spoiled = image.block(0, blk);
        // A different byte is hit in each block, so the four damaged copies can be told apart.
        spoiled[10 + blk] ^= 0x01;
        image.set_block(0, blk, spoiled);
    }
    // Taken after the damage, with byte 16 flipped. The rebuilt id must carry this very serial,
    // since the last copy tried is the one left in the record's buffer.
    const auto last_copy = image.block(0, 6);
    plug_pak(0, image);
    EXPECT_EQ(init(), kPakNoId);
    EXPECT_EQ(pak_status(), kFlagIdBroken);

    set_console_time_us(1000);
    // The count is noted before the repair, which uses it as the second word of the new id.
    const uint32_t count = uint32_t(g_console_count);
    ASSERT_EQ(call(func_80035FD0, {kRecord}), 0);
    EXPECT_EQ(pak_status(), 0u) << "flag 4 cleared";
    const auto id = block_at(kRecord + kPakId);
    EXPECT_TRUE(PakImage::id_sums_right(id));
    EXPECT_EQ(PakImage::get32(&id[0]), 0xFFFFFFFFu) << "repaired marker";
    EXPECT_EQ(PakImage::get32(&id[4]), count) << "random word";
    EXPECT_TRUE(std::equal(id.begin() + 8, id.begin() + 24, last_copy.begin() + 8)) << "serial of the buffer";
    EXPECT_EQ(PakImage::get16(&id[24]) & 1, 1);
    EXPECT_EQ(id[26], 1) << "banks";
    for (uint32_t blk : {1u, 3u, 4u, 6u}) {
        std::array<uint8_t, 32> b;
        std::memcpy(b.data(), fake_bank(0, 0).data() + 32 * blk, 32);
        EXPECT_EQ(b, id) << "block " << blk;
    }
    // The repair needs a status with either the initialised or the broken-id flag; this other
    // record has neither.
    EXPECT_EQ(call(func_80035FD0, {kRecord + 0x100}), kPakInvalid) << "a record with neither flag";
}

TEST_F(PakFileSystem, AnIdWithoutItsDeviceBitIsRebuiltAtInitialisation) {
    use_fake_device();
    PakImage image;
    auto id = image.block(0, 1);
    id[25] = 0x00; // device word 0
    // With right sums the id passes its check and is turned down for the missing device bit alone.
    // Writing it to all four blocks leaves no better copy to fall back on.
    PakImage::set_id_sums(id);
    for (uint32_t blk : {1u, 3u, 4u, 6u}) image.set_block(0, blk, id);
    plug_pak(0, image);
    set_console_time_us(500);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(pak_status(), kFlagInitialised);
    const auto rebuilt = block_at(kRecord + kPakId);
    EXPECT_EQ(PakImage::get32(&rebuilt[0]), 0xFFFFFFFFu);
    EXPECT_EQ(PakImage::get16(&rebuilt[24]), 0x0001);
    EXPECT_EQ(rebuilt[26], 1);
    EXPECT_TRUE(PakImage::id_sums_right(rebuilt));
    std::array<uint8_t, 32> stored;
    std::memcpy(stored.data(), fake_bank(0, 0).data() + 32 * 6, 32);
    EXPECT_EQ(stored, rebuilt);
}

TEST_F(PakFileSystem, TheBankProbeCountsBanksThatKeepTheirOwnBlockZero) {
    use_fake_device();
    // The probe writes to block 0 of one bank after another and stops when a bank does not keep
    // its own mark. It counts no further than 62, and memory that keeps nothing gives 0 banks and
    // no device bit.
    const struct {
        const char* what;
        int banks;
        bool read_only;
        uint32_t found;
    } cases[] = {{"one bank", 1, false, 1}, {"three banks", 3, false, 3},
                 {"more banks than the probe counts", 64, false, 62}, {"memory that keeps nothing", 1, true, 0}};
    for (const auto& c : cases) {
        FakeSerialDevice::Pak pak;
        pak.banks.assign(size_t(c.banks), PakImage::Bank{});
        pak.block0_read_only = c.read_only;
        device.channels[0].pak = std::move(pak);
        w32(kRecord + kPakQueue, kQueue);
        w32(kRecord + kPakChannelWord, 0);
        // 0xFF is not a bank of these paks, so ending at 0 shows that the routine selected bank 0
        // itself.
        w8(kRecord + kPakActiveBank, 0xFF);
        set_block_at(kData, PakImage().block(0, 1));
        // The version must be carried over into the new id. The sums of this source block go stale
        // here, and just those of the rebuilt block are checked.
        w8(kData + 27, 9); // version
        ASSERT_EQ(call(func_80036328, {kRecord, kData, kData + 32}), 0) << c.what;
        const auto id = block_at(kData + 32);
        EXPECT_EQ(id[26], c.found) << c.what;
        EXPECT_EQ(PakImage::get16(&id[24]) & 1, c.found > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(id[27], 9) << c.what;
        EXPECT_TRUE(PakImage::id_sums_right(id)) << c.what;
        EXPECT_EQ(pak_byte(kPakActiveBank), 0) << c.what;
    }
}

TEST_F(PakFileSystem, APakWhoseMemoryDoesNotReadBackIsTheWrongDevice) {
    use_fake_device();
    // The id blocks are still good, so initialisation fails at the probe of block 0 and not for
    // want of an id.
    plug_pak(0, PakImage()).block0_read_only = true;
    EXPECT_EQ(init(), kPakWrongDevice);
    EXPECT_EQ(pak_status(), 0u);
    EXPECT_EQ(call(func_80035650, {kRecord, kCompany, kGame, 0}, {0, kOut}), kPakInvalid) << "not initialised";
}

// ---- inode pages and the check ----------------------------------------------------

TEST_F(PakFileSystem, AnInodePageWithABadSumIsReadFromItsBackupAndRewritten) {
    use_fake_device();
    PakImage image;
    image.add_file(0, kCompany, kGame, "A", {5, 6});
    plug_pak(0, image);
    ASSERT_EQ(init(), 0);

    // The cache serves a second read until a channel status query.
    w8(kInodeCacheBank, kInodeCacheNone);
    ASSERT_EQ(call(func_800369FC, {kRecord, kData, 0, 0}), 0);
    const int after_first = device.exchanges;
    ASSERT_EQ(call(func_800369FC, {kRecord, kData, 0, 0}), 0);
    EXPECT_EQ(device.exchanges, after_first);
    call(func_80036030, {kQueue, 0});
    ASSERT_EQ(call(func_800369FC, {kRecord, kData, 0, 0}), 0);
    // The status query costs one exchange and drops the cached page, and reading 256 bytes takes
    // eight exchanges of 32 bytes.
    EXPECT_EQ(device.exchanges, after_first + 1 + 8);

    // Byte 1 of the inode page holds its sum. Changing it spoils page 1 while the backup in page 2
    // stays good.
    fake_bank(0, 0)[256 * 1 + 1] ^= 0x33;
    w8(kInodeCacheBank, kInodeCacheNone);
    ASSERT_EQ(call(func_800369FC, {kRecord, kData, 0, 0}), 0);
    for (uint32_t p = 0; p < 128; ++p) {
        EXPECT_EQ(w16(kData + 2 * p), image.unit(0, p)) << p;
        EXPECT_EQ(fake_unit(image, 0, p), image.unit(0, p)) << "rewritten: " << p;
    }

    fake_bank(0, 0)[256 * 1 + 1] ^= 0x33;
    // The previous read repaired page 1, so it has to be spoiled again, this time together with
    // the backup, to leave no source to recover from.
    fake_bank(0, 0)[256 * 2 + 1] ^= 0x33;
    w8(kInodeCacheBank, kInodeCacheNone);
    EXPECT_EQ(call(func_800369FC, {kRecord, kData, 0, 0}), kPakInconsistent);
}

TEST_F(PakFileSystem, TheCheckClearsDamagedEntriesAndFreesTheirPages) {
    use_fake_device();
    // Each case starts from a good file on pages 5 and 6, leaving 123 - 2 = 121 pages free. The
    // check has to return to that number, because the pages of cleared entries become free again.
    const struct {
        const char* what;
        std::function<void(PakImage&)> damage;
        std::vector<uint32_t> cleared;
        uint32_t free_pages; // after the check
    } cases[] = {
        {"nothing", [](PakImage&) {}, {}, 121},
        {"an entry with one code",
         [](PakImage& p) {
             p.add_file(1, 0, kGame, "B", {7});
         },
         {1}, 121},
        {"two chains sharing a page",
         [](PakImage& p) {
             // Page 8 belongs to both chains and nothing tells which file owns it, so both entries
             // are cleared.
             p.add_file(1, kCompany, kGame, "B", {7, 8});
             p.add_file(2, kCompany, kGame, "C", {9, 8});
         },
         {1, 2}, 121},
        {"a chain into a free page",
         [](PakImage& p) {
             p.add_file(1, kCompany, kGame, "B", {7});
             p.set_unit(0, 7, 0x0003);
             // The sums are renewed after the change. Otherwise the page would count as bad and be
             // restored from elsewhere, and the broken chain would never be looked at.
             p.seal_inode(0);
         },
         {1}, 121},
        {"a chain back to its first page",
         [](PakImage& p) {
             p.add_file(1, kCompany, kGame, "B", {7, 8});
             p.set_unit(0, 8, 7);
             p.seal_inode(0);
         },
         {1}, 121},
        {"an orphaned page",
         [](PakImage& p) {
             // Page 40 ends a chain that no entry leads to. It is freed without setting the
             // repaired flag, which goes with cleared entries.
             p.set_unit(0, 40, 0x0001);
             p.seal_inode(0);
         },
         {}, 121},
        {"a bad inode page with a good backup",
         [](PakImage& p) { p.spoil_inode_sum(0); },
         {}, 121},
    };
    for (const auto& c : cases) {
        PakImage image;
        image.add_file(0, kCompany, kGame, "A", {5, 6});
        c.damage(image);
        plug_pak(0, image);
        ASSERT_EQ(init(), 0) << c.what;
        EXPECT_EQ(pak_status(), kFlagInitialised | (c.cleared.empty() ? 0 : kFlagRepaired)) << c.what;
        for (uint32_t j = 0; j < 16; ++j) {
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), j) != c.cleared.end();
            EXPECT_EQ(fake_entry_block(image, j), (cleared ? std::array<uint8_t, 32>{} : image.entry(j)))
                << c.what << ": entry " << j;
        }
        EXPECT_EQ(fake_unit(image, 0, 5), 6) << c.what << ": the good file keeps its chain";
        EXPECT_EQ(fake_unit(image, 0, 6), 1) << c.what;
        uint32_t free_pages = 0;
        for (uint32_t p = 5; p < 128; ++p) {
            free_pages += fake_unit(image, 0, p) == 0x0003;
            EXPECT_EQ(fake_unit(image, 0, p), fake_unit(image, 0, p, true)) << c.what << ": backup of " << p;
        }
        EXPECT_EQ(free_pages, c.free_pages) << c.what;
    }
}

TEST_F(PakFileSystem, ACountThatCouldNotBeTakenEndsTheCheckWithoutClearingEntries) {
    // Two banks: counting the references of the file's first page has to read
    // bank 0's inode page into the check's own cache. That read failing (the
    // pak was swapped) must not read as a count and clear the entry.
    use_fake_device();
    PakImage image(2);
    image.add_file(0, kCompany, kGame, "A", {7, 8});
    plug_pak(0, image);
    int inode_calls = 0;
    fake(0x800369FC, [&](uint8_t* r, zarnet_context* c) {
        // The first three calls pass through to the real routine, and the fourth fails as if
        // another pak had been plugged in.
        if (++inode_calls == 4) {
            c->r2 = kPakNewPak;
            return;
        }
        func_800369FC(r, c);
    });
    EXPECT_EQ(init(), kPakNewPak);
    EXPECT_EQ(fake_entry_block(image, 0), image.entry(0));
}

// ---- file operations ----------------------------------------------------------------

class PakFiles : public PakFileSystem {
protected:
    // A fatal failure here keeps the test body from running, so the tests below can count on an
    // initialised, empty pak.
    void SetUp() override {
        PakFileSystem::SetUp();
        g_ports.pak = PakImage().bank(0);
        ASSERT_EQ(init(), 0);
    }
    // Looks at the inode page of bank 0, which is page 1 and so starts at byte 256.
    uint32_t runtime_unit(uint32_t page) const { return PakImage::get16(&g_ports.pak[256 + 2 * page]); }
};

TEST_F(PakFiles, AFileOf300BytesTakesTwoPagesAndReportsTheirSize) {
    const uint32_t before = free_bytes();
    ASSERT_EQ(allocate(300), 0);
    EXPECT_EQ(w32(kOut), 0u) << "file number";
    EXPECT_EQ(free_bytes(), before - 512);
    EXPECT_EQ(file_count(), 1u);
    EXPECT_EQ(runtime_unit(5), 6u);
    EXPECT_EQ(runtime_unit(6), 1u);

    ASSERT_EQ(state(0), 0);
    const uint32_t s = kOut + 0x100;
    // The size comes from the two pages of the chain, not from the 300 bytes asked for. The
    // extension follows at offset 10 and the name at 14, so offset 22 is the last letter of SAVE
    // DATA.
    EXPECT_EQ(w32(s), 512u);
    EXPECT_EQ(w32(s + 4), kGame);
    EXPECT_EQ(w16(s + 8), kCompany);
    EXPECT_EQ(w8(s + 10), 'A');
    EXPECT_EQ(w8(s + 14), 'S');
    EXPECT_EQ(w8(s + 22), 'A');

    ASSERT_EQ(find(), 0);
    EXPECT_EQ(w32(kOut), 0u);
    EXPECT_EQ(find(0), 0) << "without a name";
    put_bytes(kData, "OTHER");
    EXPECT_EQ(find(kData), kPakInvalid);
    EXPECT_EQ(int32_t(w32(kOut)), -1);
}

TEST_F(PakFiles, WritesAndReadsGoByWholeBlocksAlongTheChain) {
    ASSERT_EQ(allocate(600), 0); // three pages
    const uint32_t file = w32(kOut);
    // Until something is written, a read is refused even though the pages are already allocated.
    EXPECT_EQ(transfer(file, 0, 0, 32), kPakNeverWritten);
    fill_file_buffer(64, 1);
    // Offset 480 is 256 + 224, block 7 of the file's second page, so the 64 bytes cross into the
    // third one.
    ASSERT_EQ(transfer(file, 1, 480, 64), 0) << "the last block of page 1 and the first of page 2";
    EXPECT_EQ(g_ports.pak[32 * (24 + file) + 8], kEntryWritten);
    fill_file_buffer(768, 0);
    ASSERT_EQ(transfer(file, 0, 0, 768), 0) << "the whole file reads after one write";
    // The pak holds the bytes at the chain's pages (5, 6, 7), block by block.
    EXPECT_EQ(g_ports.pak[256 * 6 + 224], uint8_t(1 + 0 * 13));
    // File offset 512 is the start of pak page 7 and was byte 32 of the written buffer.
    EXPECT_EQ(g_ports.pak[256 * 7 + 0], uint8_t(1 + 32 * 13));
    EXPECT_EQ(w8(kFile + 480), uint8_t(1));
    EXPECT_EQ(w8(kFile + 512), uint8_t(1 + 32 * 13));
}

TEST_F(PakFiles, ReadsPastTheChainAndBadArgumentsAreRefused) {
    ASSERT_EQ(allocate(256), 0);
    fill_file_buffer(32, 7);
    // The write marks the file as written, so the refusals below are due to their arguments and
    // not to an unwritten file.
    ASSERT_EQ(transfer(0, 1, 224, 32), 0);
    fill_file_buffer(32, 0);
    EXPECT_EQ(transfer(0, 0, 224, 32), 0) << "the page's last block";
    EXPECT_EQ(w8(kFile), 7);
    const struct {
        int32_t file, offset, size;
        uint32_t mode;
    } refused[] = {{0, 256, 32, 0}, {0, 224, 64, 0}, {-1, 0, 32, 0}, {16, 0, 32, 0}, {0, 0, 0, 0},
                   {0, 0, 33, 0},  {0, 16, 32, 0},  {0, -32, 32, 0}, {1, 0, 32, 0}, {0, 256, 32, 1}};
    // {0, 224, 64} starts in the last block and runs past the end of the chain. Entry 1 is unused
    // and 16 lies past the directory. The sizes 0 and 33 and the offset 16 break the rule of whole
    // blocks. The last row is a write.
    for (const auto& r : refused) {
        EXPECT_EQ(transfer(uint32_t(r.file), r.mode, r.offset, r.size), kPakInvalid)
            << "file " << r.file << " offset " << r.offset << " size " << r.size;
    }
}

TEST_F(PakFiles, AllocationRefusals) {
    ASSERT_EQ(allocate(256), 0);
    put_bytes(kData, std::string("OTHER\0", 6));
    // Existence is checked before the size, so a known name with 0 bytes gives kPakExists. One
    // page is in use, and 122 * 256 + 1 bytes would need 123 pages where 122 are free.
    const struct {
        const char* what;
        std::function<int32_t()> run;
        int32_t result;
    } cases[] = {
        {"company code 0", [&] { return allocate(256, kData, 0); }, kPakInvalid},
        {"game code 0", [&] { return allocate(256, kData, kCompany, 0); }, kPakInvalid},
        {"an existing file, even of 0 bytes", [&] { return allocate(0); }, kPakExists},
        {"0 bytes", [&] { return allocate(0, kData); }, kPakInvalid},
        {"more than the free space", [&] { return allocate(122 * 256 + 1, kData); }, kPakNoSpace},
        {"a record that is not initialised",
         [&] {
             w32(kRecord + kPakStatus, 0);
             const int32_t r = allocate(256, kData);
             // The status is put back, because the cases after this block work on the same record.
             w32(kRecord + kPakStatus, kFlagInitialised);
             return r;
         },
         kPakInvalid},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.result) << c.what;
    EXPECT_EQ(file_count(), 1u);

    for (int i = 1; i < 16; ++i) {
        // The added zero bytes wipe the tail of a longer name written to the same place before.
        put_bytes(kData, "F" + std::to_string(i) + std::string(4, '\0'));
        ASSERT_EQ(allocate(256, kData), 0) << i;
    }
    put_bytes(kData, std::string("LAST\0", 5));
    // Sixteen one-page files fill the directory while over a hundred pages are still free, so the
    // refusal is for the lack of an entry.
    EXPECT_EQ(allocate(256, kData), kPakDirectoryFull);
}

TEST_F(PakFiles, DeleteFreesTheWholeChainAndZeroesTheEntry) {
    put_bytes(kData, std::string("FIRST\0", 6));
    ASSERT_EQ(allocate(300, kData), 0);
    const uint32_t before = free_bytes();
    // The first file holds pages 5 and 6, so this one gets 7, 8 and 9.
    ASSERT_EQ(allocate(3 * 256), 0);
    const uint32_t file = w32(kOut);
    ASSERT_EQ(remove(), 0);
    EXPECT_EQ(free_bytes(), before);
    for (uint32_t p = 7; p < 10; ++p) EXPECT_EQ(runtime_unit(p), 3u) << p;
    EXPECT_EQ(runtime_unit(5), 6u) << "the other file stays";
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(g_ports.pak[32 * (24 + file) + i], 0) << i;
    EXPECT_EQ(remove(), kPakInvalid) << "gone";
    EXPECT_EQ(call(func_80034E50, {kRecord, 0, kGame, kName}, {kExtension}), kPakInvalid);
}

TEST_F(PakFileSystem, AllocationContinuesInTheNextBankThroughALink) {
    use_fake_device();
    PakImage image(2); // bank 0 pages 7-127, bank 1 pages 1-127
    std::vector<uint16_t> big;
    // Takes pages 7 to 125, so bank 0 has just 126 and 127 left and five new pages have to run
    // over into pages 1 to 3 of bank 1.
    for (uint16_t p = 7; p < 126; ++p) big.push_back(p);
    image.add_file(0, kCompany, kGame, "BIG", big);
    plug_pak(0, image);
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(allocate(5 * 256), 0);
    const uint32_t file = w32(kOut);
    EXPECT_EQ(fake_unit(image, 0, 126), 127);
    EXPECT_EQ(fake_unit(image, 0, 127), 0x0101) << "linked into bank 1";
    EXPECT_EQ(fake_unit(image, 1, 1), 0x0102);
    EXPECT_EQ(fake_unit(image, 1, 3), 0x0001);
    ASSERT_EQ(state(file), 0);
    EXPECT_EQ(w32(kOut + 0x100), 5u * 256);

    fill_file_buffer(5 * 256, 3);
    ASSERT_EQ(transfer(file, 1, 0, 5 * 256), 0);
    // The file's pages lie at 126 and 127 of bank 0, then 1, 2 and 3 of bank 1, so its fourth
    // page, from offset 768, is page 2.
    EXPECT_EQ(fake_bank(0, 1)[256 * 2 + 5], uint8_t(3 + (3 * 256 + 5) * 13)) << "page 4 of the file is bank 1 page 2";
    fill_file_buffer(5 * 256, 0);
    ASSERT_EQ(transfer(file, 0, 0, 5 * 256), 0);
    for (uint32_t i = 0; i < 5 * 256; i += 97) EXPECT_EQ(w8(kFile + i), uint8_t(3 + i * 13)) << i;

    const uint32_t before = free_bytes();
    ASSERT_EQ(remove(), 0);
    EXPECT_EQ(free_bytes(), before + 5 * 256);
    // Deletion follows the link across banks: the last page of bank 0 and the last of the file in
    // bank 1 are both free again.
    EXPECT_EQ(fake_unit(image, 0, 127), 0x0003);
    EXPECT_EQ(fake_unit(image, 1, 3), 0x0003);
}

TEST_F(PakFileSystem, ChainsThatLoopEndWithThreeInsteadOfRunningOn) {
    const struct {
        const char* what;
        std::function<int32_t()> run;
    } cases[] = {
        {"state", [this] { return state(0); }},
        {"delete", [this] { return remove(); }},
    };
    for (const auto& c : cases) {
        // A file that the check accepted, whose pages were then linked into a
        // loop by a damaged write: 5 -> 6 -> 5.
        PakImage image;
        image.add_file(0, kCompany, kGame, "SAVE DATA", {5, 6});
        std::array<uint8_t, 32> entry = image.entry(0);
        // Bytes 12 to 15 of an entry hold the extension. It has to equal the one that remove
        // passes, or the file would not be found.
        entry[12] = 'A';
        entry[13] = entry[14] = entry[15] = 0;
        image.set_entry(0, entry);
        g_ports.pak = image.bank(0);
        ASSERT_EQ(init(), 0);
        // The unit of page 6 lies at 256 + 2 * 6. Setting it to 5 closes the loop, and this is
        // done after init so that the check does not clear the entry first.
        PakImage::put16(&g_ports.pak[256 + 12], 5);
        // The sum is worked out after the unit has changed, so the page reads as good and the
        // routine meets the loop itself.
        g_ports.pak[256 + 1] = image.page_sum(&g_ports.pak[256], 5);
        // Without this the routine could work from the sound page still in the cache.
        w8(kInodeCacheBank, kInodeCacheNone);
        EXPECT_EQ(c.run(), kPakInconsistent) << c.what;
    }
}

} // namespace
