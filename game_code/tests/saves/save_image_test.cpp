// The save image in cartridge SRAM: check words, load (format, verify and
// repair), section and range writes with controller polling paused, the
// set-up of a visit, the section-10 block and the entries the fan edition
// replaced.
#include <gtest/gtest-spi.h>

#include "game_code/ovl_a_frames.hpp"
#include "save_fixture.hpp"

// Runs the translated save routines against a simulated SRAM and guest memory and checks what they
// leave in both. Tests prepare guest memory through the fixture, run a routine by its address,
// then look at two records the fixture keeps: the SRAM transfers (direction, SRAM offset, length,
// guest address) and the calls made to certain routines. SRAM holds a 32-byte signature followed
// by the image, so image offset x lies at SRAM offset x + 32. Both records carry over from step to
// step within a test, so they are cleared before the part whose transfers or calls are counted.
GAME_DECL(80000898);
GAME_DECL(800F4EF8);
GAME_DECL(800F4F38);
GAME_DECL(800F5000);
GAME_DECL(800F505C);
GAME_DECL(800F5088);
GAME_DECL(800F5C2C);
GAME_DECL(800F5CF4);
GAME_DECL(800F5D6C);
GAME_DECL(800F7A14);
GAME_DECL(800F7B88);
GAME_DECL(800F8110);
GAME_DECL(800F8144);
GAME_DECL(800F8164);
GAME_DECL(800F81BC);
GAME_DECL(800F81F0);
GAME_DECL(800FBE70);
GAME_DECL(800FC010);
GAME_DECL(800FC054);
GAME_DECL(800FC1B0);

namespace {

using namespace save_test;
namespace frames = game_code::ovl_a_frames;

// Four bytes repeated eight times fill the 32 bytes in front of the image; a difference in the
// first or the last of them is enough to make the load format.
const std::vector<uint8_t> kSignature = {0x19, 0x99, 0x11, 0x01, 0x19, 0x99, 0x11, 0x01, 0x19, 0x99, 0x11,
                                         0x01, 0x19, 0x99, 0x11, 0x01, 0x19, 0x99, 0x11, 0x01, 0x19, 0x99,
                                         0x11, 0x01, 0x19, 0x99, 0x11, 0x01, 0x19, 0x99, 0x11, 0x01};

class SaveImage : public SaveTest {
protected:
    // SRAM as a formatted game left it, with a marker byte in section 3
    // that defaults would clear.
    void formatted_sram() {
        ASSERT_TRUE(run(func_800FC054));
        // The marker goes into the image and out through the write routine, not straight into
        // SRAM, so that the check word is renewed with it. Poked into SRAM alone it would count as
        // damage and be reset to its default.
        w8(image() + 0x7250, 0x5A);
        reset_context();
        arg(0, 11);
        ASSERT_TRUE(run(func_800F5CF4));
        transfers.clear();
        calls.clear();
        // 0x9D00 is the whole image block. With 0xEE all over it, a later load can only show the
        // right bytes if it brought them from SRAM.
        fill(image(), 0x9D00, 0xEE);
    }
};

TEST_F(SaveImage, CheckWords) {
    put_text(0x80300001, "abc");
    // The text starts at an odd address, so the routine must read byte by byte. The count is
    // signed: zero and -5 both give 0 instead of a walk through memory.
    EXPECT_EQ(call(func_800F4EF8, {0x80300001, 3}), 0x2B4);
    EXPECT_EQ(call(func_800F4EF8, {0x80300001, 0}), 0);
    EXPECT_EQ(call(func_800F4EF8, {0x80300001, uint32_t(-5)}), 0);
    // Stored big-endian at an odd address; the bytes around stay.
    fill(0x80300100, 8, 0xCC);
    EXPECT_EQ(call(func_800F5000, {0x80300103, 0x80300001, 3}), 0x2B4);
    EXPECT_EQ(bytes(0x80300102, 6), (std::vector<uint8_t>{0xCC, 0x00, 0x00, 0x02, 0xB4, 0xCC}));
    EXPECT_EQ(call(func_800F505C, {0x80300103}), 0x2B4);
    // A zero count still stores its result, replacing the 0x2B4 left by the store above with four
    // zero bytes.
    EXPECT_EQ(call(func_800F5000, {0x80300103, 0x80300001, 0}), 0);
    EXPECT_EQ(be32(0x80300103), 0u);
    // Shifts by i & 15 and 32-bit wrap-around, against the plain reading.
    std::vector<uint8_t> data(40);
    // Forty bytes take the index past 16, where the shift starts again from 0, and past 32 once
    // more; the values themselves run 0xF0 to 0xFF and go on from 0x00.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xF0 + i);
    set_bytes(0x80300200, data);
    EXPECT_EQ(uint32_t(call(func_800F4EF8, {0x80300200, 40})), reference_check_word(data));
}

TEST_F(SaveImage, BlankOrForeignSramIsFormatted) {
    struct Case {
        const char* name;
        std::vector<uint8_t> first_bytes;
    };
    std::vector<uint8_t> last_changed = kSignature;
    last_changed[31] = 0x02;
    std::vector<uint8_t> first_changed = kSignature;
    first_changed[0] = 0x18;
    const Case cases[] = {{"zeros", std::vector<uint8_t>(32, 0)},
                          {"ones", std::vector<uint8_t>(32, 0xFF)},
                          {"last signature byte", last_changed},
                          {"first signature byte", first_changed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All of SRAM gets 0x77 before the 32 bytes under test go over its start, so any part that
        // formatting failed to write would still show 0x77 in the comparison with the image.
        std::vector<uint8_t> old(zarnet::saves::sram_size, 0x77);
        set_sram(0, old);
        set_sram(0, c.first_bytes);
        transfers.clear();
        calls.clear();
        fill(image(), 0x9D00, 0xEE);
        reset_context();
        ASSERT_TRUE(run(func_800FBE70));

        EXPECT_EQ(sram(0, 32), kSignature);
        for (uint32_t n = 0; n <= 10; ++n) EXPECT_TRUE(section_sealed(n)) << "section " << n;
        EXPECT_EQ(bytes(image() + 0x7240, 320), std::vector<uint8_t>(320, 0)) << "section 3 from its defaults";
        // The whole image went out once; its last 32 bytes fall past SRAM.
        EXPECT_EQ(sram(32, 0x7FE0), bytes(image(), 0x7FE0));
        ASSERT_EQ(transfers.size(), 3u);
        // The signature's guest buffer is compared with itself, so its address is left open;
        // direction, SRAM offset, length and order are what this checks. The image transfers do
        // have their guest address checked.
        EXPECT_EQ(transfers[0], (Transfer{false, 0, 32, transfers[0].ram}));
        EXPECT_EQ(transfers[1], (Transfer{true, 0, 32, transfers[1].ram}));
        EXPECT_EQ(transfers[2], (Transfer{true, 32, 0x8000, image()}));
        EXPECT_EQ(calls_to(kBuildEntries).size(), 1u);
        // The signature and the image are two separate writes, yet polling is paused and resumed
        // once around both, and both words are zero afterwards.
        EXPECT_EQ(calls_to(kPause).size(), 1u);
        EXPECT_EQ(calls_to(kResume).size(), 1u);
        EXPECT_EQ(w32(kPauseWord), 0u);
        EXPECT_EQ(w32(kStatusWord), 0u);
    }
}

TEST_F(SaveImage, IntactSramLoadsWithoutAWrite) {
    formatted_sram();
    // A copy of SRAM after formatting, including the signature; its bytes from 32 on are what the
    // image must hold after the load.
    const auto before = sram();
    ASSERT_TRUE(run(func_800FBE70));
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], (Transfer{false, 0, 32, transfers[0].ram}));
    EXPECT_EQ(transfers[1], (Transfer{false, 32, 0x8000, image()}));
    EXPECT_EQ(w8(image() + 0x7250), 0x5A);
    EXPECT_EQ(bytes(image(), 0x7FE0), std::vector<uint8_t>(before.begin() + 32, before.end()));
    // The 32 bytes read past the end of SRAM come back as zeros.
    EXPECT_EQ(bytes(image() + 0x7FE0, 32), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(sram(), before);
    // No pause is recorded because this load only reads; the pause belongs to the write path.
    EXPECT_TRUE(calls_to(kPause).empty());
    EXPECT_EQ(w32(kPauseWord), 0u);
    reset_context();
    // Section number -1 asks the verify routine for all sections, and 0 in the result means that
    // none had to be rebuilt.
    arg(0, uint32_t(-1));
    ASSERT_TRUE(run(func_800F5088));
    EXPECT_EQ(v0(), 0u);
    EXPECT_TRUE(writes().empty());
}

TEST_F(SaveImage, OneBadByteRebuildsItsSectionAndWritesOnce) {
    formatted_sram();
    // A byte of section 5 changed behind the game's back, and custom data
    // in section 3 that must survive.
    const std::vector<uint8_t> bad = {0x42};
    // Changing SRAM directly leaves section 5's stored check word as it was, so the two no longer
    // agree when the load verifies.
    set_sram(32 + 0x7700, bad);
    ASSERT_TRUE(run(func_800FBE70));
    // The repair writes the whole image, not just section 5, and does so once, after the
    // rebuilding.
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0], (Transfer{true, 32, 0x8000, image()}));
    EXPECT_EQ(w8(image() + 0x7700), 0) << "section 5 from its defaults";
    EXPECT_EQ(w8(image() + 0x7250), 0x5A) << "section 3 kept";
    for (uint32_t n = 0; n <= 10; ++n) EXPECT_TRUE(section_sealed(n)) << "section " << n;
    EXPECT_EQ(sram(32 + 0x7700, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(w32(kPauseWord), 0u);

    // Verify alone counts what it rebuilt.
    transfers.clear();
    w8(image() + 0x7700, 0x42);
    w8(image() + 0x7B80, 0x42);
    // Two damaged sections give a result of 2 but still a single write.
    EXPECT_EQ(call(func_800F5088, {uint32_t(-1)}), 2);
    EXPECT_EQ(writes().size(), 1u);
    transfers.clear();
    // Section 3 is damaged here while section 5 is asked for, so the result is 0 and the damage
    // stays until section 3 itself is named. It then comes back as the default 0, not as the
    // earlier marker 0x5A.
    w8(image() + 0x7250, 0x11);
    EXPECT_EQ(call(func_800F5088, {5}), 0) << "only the named section is looked at";
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(call(func_800F5088, {3}), 1);
    EXPECT_EQ(w8(image() + 0x7250), 0);
}

TEST_F(SaveImage, PakBlockFailureIsReportedWithoutRepair) {
    ASSERT_TRUE(run(func_800FC054));
    transfers.clear();
    // The image block is 0x9D00 bytes: 0x8000 for the image and 0x1D00 from here on for section
    // 14, which has no place in SRAM.
    const uint32_t block = image() + 0x8000;
    fill(block, 0x1D00, 0x31);
    // Unlike sections 0 to 10, a mismatch here gives -1 and leaves the contents alone: no defaults
    // and no transfer.
    EXPECT_EQ(call(func_800F5088, {14}), -1);
    EXPECT_TRUE(transfers.empty());
    EXPECT_EQ(bytes(block, 0x1CFC), std::vector<uint8_t>(0x1CFC, 0x31));
    // Renewing the check word over the same 0x31 bytes is enough for the next verify to return 0,
    // so the bytes themselves were never judged.
    call(func_800F4F38, {14});
    EXPECT_EQ(call(func_800F5088, {14}), 0);
    EXPECT_TRUE(transfers.empty());
}

TEST_F(SaveImage, ASectionTheTableSendsOutsideTheImageIsNeverTouched) {
    // The image ends exactly where guest memory ends, so any access past it
    // faults; section 3's region is moved to the image's last bytes.
    const uint32_t last = 0x80800000 - 0x9D00;
    use_image(last);
    // 0x9CF0 + 0x20 is 0x9D10, which is 16 bytes past the image's 0x9D00 and therefore past the
    // end of guest memory.
    set_section(3, {0x9CF0, 0x0020, 0x0010});
    // The image now takes guest memory from 0x807F6300 to its end, so the stack is moved down to
    // 0x80700000 to stay clear of it. This is set again after each reset_context, which is why
    // these steps use arg and run instead of call.
    ctx.r29 = guest(0x80700000);
    ASSERT_TRUE(run(func_800FC054));
    EXPECT_TRUE(section_sealed(2));
    reset_context();
    ctx.r29 = guest(0x80700000);
    arg(0, uint32_t(-1));
    ASSERT_TRUE(run(func_800F4F38));
    transfers.clear();
    reset_context();
    ctx.r29 = guest(0x80700000);
    arg(0, uint32_t(-1));
    ASSERT_TRUE(run(func_800F5088));
    // The seal pass just before does not make section 3 pass the verify: it is counted on every
    // look, and the rebuild still ends in one write.
    EXPECT_EQ(v0(), 1u) << "counted as damaged and rebuilt from its defaults";
    ASSERT_EQ(writes().size(), 1u);
    // A read or a write of it stops at the image's end.
    transfers.clear();
    reset_context();
    ctx.r29 = guest(0x80700000);
    arg(0, 3);
    ASSERT_TRUE(run(func_800F5C2C));
    ASSERT_EQ(transfers.size(), 1u);
    // The read is cut to 0x9D00 - 0x9CF0 = 0x10 bytes.
    EXPECT_EQ(transfers[0], (Transfer{false, 0x9CF0 + 32, 0x10, last + 0x9CF0}));
}

TEST_F(SaveImage, WritesRefreshEveryCheckWordAndKeepThePauseProtocol) {
    ASSERT_TRUE(run(func_800FC054));
    struct Case {
        const char* name;
        uint32_t pause_word;
        // A pause word that is already set means polling is paused, so the routine must not pause
        // again; it still resumes once at the end and clears both words.
        bool range;
        size_t pauses;
    } cases[] = {{"section, polling running", 0, false, 1},
                 {"section, polling already paused", 0x80057000, false, 0},
                 {"range, polling running", 0, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfers.clear();
        calls.clear();
        // Sections 3 and 9 lie outside what is written, but their check words must be renewed as
        // well: a write reseals sections 0 to 10 before its transfer.
        w8(image() + 0x7250, 0x99);  // section 3 changed
        w8(image() + 0x7B71, 0x98);  // section 9 changed
        w8(image() + 0x6F00, 0x97);  // section 2 changed
        w32(kPauseWord, c.pause_word);
        w32(kStatusWord, 0x1234);
        if (c.range) {
            // The range 0x6EE0 to 0x6F1F includes the changed byte at 0x6F00 and goes out at
            // exactly that length, not widened to section 2's 0x370 bytes.
            EXPECT_EQ(call(func_800F5D6C, {0x6EE0, 0x40}), 0);
        } else {
            EXPECT_EQ(call(func_800F5CF4, {2}), 0);
        }
        for (uint32_t n = 0; n <= 10; ++n) EXPECT_TRUE(section_sealed(n)) << "section " << n;
        ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0], c.range ? (Transfer{true, 0x6EE0 + 32, 0x40, image() + 0x6EE0})
                                        : (Transfer{true, 0x6ED0 + 32, 0x370, image() + 0x6ED0}));
        EXPECT_EQ(sram(0x6F00 + 32, 1), std::vector<uint8_t>{0x97});
        EXPECT_EQ(calls_to(kPause).size(), c.pauses);
        EXPECT_EQ(calls_to(kResume).size(), 1u);
        EXPECT_EQ(w32(kPauseWord), 0u);
        EXPECT_EQ(w32(kStatusWord), 0u);
    }
}

TEST_F(SaveImage, SectionReadBringsSramBytesUnchecked) {
    std::vector<uint8_t> stored(0x340);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i * 3);
    set_sram(0x7390 + 32, stored);
    // The result is 0 and the bytes arrive as stored; neither verify nor defaults come into a
    // plain section read.
    EXPECT_EQ(call(func_800F5C2C, {4}), 0);
    EXPECT_EQ(bytes(image() + 0x7390, 0x340), stored);
    EXPECT_EQ(transfers, (std::vector<Transfer>{{false, 0x7390 + 32, 0x340, image() + 0x7390}}));
}

TEST_F(SaveImage, SetUpOfAVisit) {
    w32(kImagePointer, 0);
    w8(0x8003ED4C, 0);
    w32(0x80115ECC, 7);
    // A real block from the game's heap stands in for the note list, so that the set-up has
    // something to release.
    const uint32_t notes = uint32_t(call(func_80000898, {40}));
    ASSERT_NE(notes, 0u);
    w32(0x80108CC8, notes);
    w32(kHandleWord, 0);
    calls.clear();
    reset_context();
    // Taken after the note list was allocated. The word counts blocks, not bytes: taking one of
    // 40192 bytes and freeing one of 40 leaves it unchanged.
    const uint32_t in_use = w32(0x800A404C);
    ASSERT_TRUE(run(func_800FC1B0));

    const uint32_t block = w32(kImagePointer);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(w32(kImageRelease), block);
    EXPECT_EQ(w32(kPakBlockPointer), block + 0x8000);
    EXPECT_EQ(w8(0x8003ED4C), 0xFF);
    EXPECT_EQ(w32(0x80115ECC), 0u);
    EXPECT_EQ(w32(0x80108CC8), 0u);
    EXPECT_EQ(w32(0x800A404C), in_use) << "the image block taken, the note list freed";
    EXPECT_EQ(w32(kHandleWord), kHandle);
    EXPECT_EQ(calls_to(kBuildEntries).size(), 2u) << "set-up, then the format";
    EXPECT_EQ(sram(0, 32), kSignature);
    EXPECT_EQ(sram(32, 0x7FE0), bytes(block, 0x7FE0));

    // The same without the allocation keeps the block.
    transfers.clear();
    // SRAM was formatted by the first run, so this one finds the signature and sound sections and
    // needs only the two reads.
    ASSERT_TRUE(run(func_800FC010));
    EXPECT_EQ(w32(kImagePointer), block);
    EXPECT_EQ(transfers.size(), 2u) << "signature and image read, nothing written";
}

TEST_F(SaveImage, AHeapWithoutRoomForTheImageEndsTheGame) {
    // The allocator is replaced by one that returns 0, the heap's answer when it has no room.
    fake(0x80000898, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    // The harness reports the ended program as a test failure. The macro expects exactly that one
    // failure with this text and turns it into a pass; the inner check must hold too, or a second
    // failure would break it.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_800FC1B0)), "ended the program");
    EXPECT_NE(run_stderr().find("func_800FC1B0"), std::string::npos) << run_stderr();
    EXPECT_NE(run_stderr().find("no block of 40192 bytes"), std::string::npos) << run_stderr();
}

TEST_F(SaveImage, SectionTenBlockRoundTrip) {
    ASSERT_TRUE(run(func_800FC054));
    std::vector<uint8_t> block(64);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0xA0 + i);
    set_bytes(0x800928B8, block);
    transfers.clear();
    EXPECT_EQ(call(func_800F81F0, {}), 0);
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x7D90 + 32, 0x50, image() + 0x7D90}}));
    EXPECT_EQ(sram(0x7D90 + 32, 64), block);
    // The guest copy is cleared, so the 64 bytes can only come back from the save. The write above
    // is 0x50 long, 16 bytes more than the block.
    fill(0x800928B8, 64, 0);
    EXPECT_EQ(call(func_800F81BC, {}), 0);
    EXPECT_EQ(bytes(0x800928B8, 64), block);
    EXPECT_EQ(w32(kPauseWord), 0u);
}

TEST_F(SaveImage, SectionTwoContinuationReleasesItsCallersFrame) {
    ASSERT_TRUE(run(func_800FC054));
    transfers.clear();
    calls.clear();
    reset_context();
    const uint32_t entry_sp = U32(ctx.r29);
    // The routine is entered in the middle of its caller's work: the frame is already on the stack
    // with the return address in it. It must take that address into r31 and drop the frame, which
    // leaves r29 at entry_sp.
    push_frame(frames::section_write::kSize);
    frame_word(frames::section_write::kRa, 0x8015A000);
    // The caller has already paused polling, so no pause may follow here, only the resume.
    w32(kPauseWord, 0x80057000);
    w8(image() + 0x6ED5, 0x3C);
    ASSERT_TRUE(run(func_800F8164));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(U32(ctx.r29), entry_sp);
    EXPECT_EQ(U32(ctx.r31), 0x8015A000u);
    EXPECT_EQ(w32(kPauseWord), 0u);
    EXPECT_TRUE(calls_to(kPause).empty());
    EXPECT_EQ(calls_to(kResume).size(), 1u);
    EXPECT_EQ(writes(), (std::vector<Transfer>{{true, 0x6ED0 + 32, 0x370, image() + 0x6ED0}}));
    EXPECT_EQ(sram(0x6ED5 + 32, 1), std::vector<uint8_t>{0x3C});
}

TEST_F(SaveImage, ReplacedEntriesJumpWithEveryRegisterAsItCame) {
    const struct {
        TranslatedFunc* entry;
        uint32_t hook_word;
    } cases[] = {{func_800F7A14, 0x80089064},
                 {func_800F7B88, 0x80089068},
                 {func_800F8110, 0x8008905C},
                 {func_800F8144, 0x80089060}};
    uint32_t target = 0x80386000;
    for (const auto& c : cases) {
        // Each case gets its own address, the first 0x80386040, so a replacement from an earlier
        // case, whose captured variable is gone, is not reached again.
        target += 0x40;
        w32(c.hook_word, target);
        Registers seen;
        fake(target, [&seen](uint8_t*, zarnet_context* cx) {
            seen = Registers::of(*cx);
            cx->r2 = guest(0xFFFFFFFF);
        });
        reset_context();
        // Every register gets its own value, for example 0x05050505 in r5, so a swapped or
        // clobbered one shows in the difference. r0 is left out as it is constant zero on MIPS,
        // and r29 then gets a usable stack address.
        for (int r = 1; r < 32; ++r) reg(r, 0x01010101u * uint32_t(r));
        ctx.r29 = guest(0x807FE000);
        ctx.f12.u64 = 0x3FF0000000000000ull;
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(c.entry));
        // An empty difference also proves that the replacement ran, since seen is filled in
        // nowhere else.
        EXPECT_EQ(before.diff(seen), "") << std::hex << c.hook_word;
        EXPECT_EQ(int32_t(v0()), -1) << "the replacement's result";
    }
    // A hook word naming no routine ends the game with the lookup's message.
    w32(0x80089064, 0x80386FF0);
    reset_context();
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_800F7A14)), "Failed to find function at 0x80386FF0");
}

} // namespace
