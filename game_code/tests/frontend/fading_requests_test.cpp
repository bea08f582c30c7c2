// Direction steps and fading draw requests: the two tables, requests and
// one-shot requests, fade levels frame by frame under the scenes' walk, and
// full tables.
#include <gtest/gtest-spi.h>

#include "game_test_kit.hpp"

// Tests a pair of tables that let a picture fade in while it is requested and fade out afterwards.
// A request is found or made in the request table by key and data word, then a fade entry for that
// request and mode is found or made and its level raised. The scenes' side is played by walk(),
// which lowers entries that weren't requested in the frame and at last releases them together with
// their request. A frame in these tests is therefore requests first, then one walk. The direction
// step routines are separate and are checked against a table written by the test.
GAME_DECL(800E7650);
GAME_DECL(800E76D0);
GAME_DECL(800E9878);
GAME_DECL(800E9950);
GAME_DECL(800E99B0);
GAME_DECL(800E9B10);
GAME_DECL(800E9B68);
GAME_DECL(800E9C74);
GAME_DECL(800E9D80);

namespace {

using namespace game_test;

constexpr uint32_t kAlloc = 0x80000898;
constexpr uint32_t kFadeBlock = 0x80300000;
constexpr uint32_t kRequestBlock = 0x80301000;
constexpr uint32_t kFadeTable = 0x80118AD8;
constexpr uint32_t kRequestTable = 0x801190F8;
constexpr uint32_t kCounter = 0x80118A68;

// Host copy of a 12-byte fade entry. The level is signed because it counts below 0 before the
// entry is released; a request word of 0 means that the entry is free.
struct Fade {
    uint32_t request;
    int16_t level;
    uint16_t mode;
    uint32_t requested;
};

class FadingRequests : public GameCodeTest {
protected:
    // Handed out from the front, one for each allocation. The order matters, because the fade
    // table is allocated before the request table; an empty list makes the heap return 0.
    std::vector<uint32_t> blocks{kFadeBlock, kRequestBlock};

    void SetUp() override {
        GameCodeTest::SetUp();
        fake(kAlloc, [this](uint8_t*, zarnet_context* c) {
            c->r2 = blocks.empty() ? 0 : guest(blocks.front());
            if (!blocks.empty()) blocks.erase(blocks.begin());
        });
        // Values other than 0, so that the set-up routine can be seen to clear these four words.
        for (uint32_t w : {0x80118EBCu, 0x80118EC0u, 0x80119174u, 0x80119268u}) w32(w, 0xFFFF);
        // What the heap handed out is not cleared.
        for (uint32_t a = kFadeBlock; a < kFadeBlock + 1152; a += 4) w32(a, 0x5A5A5A5A);
        for (uint32_t a = kRequestBlock; a < kRequestBlock + 1280; a += 4) w32(a, 0x5A5A5A5A);
        // Uses up both blocks. A test that runs the set-up again has to refill the list first.
        ASSERT_TRUE(run(func_800E9878));
    }

    // The mode is the fifth argument, after the key, the two values and the data word. The routine
    // can be replaced, since a second one takes the same arguments.
    int32_t request(uint32_t key, uint32_t data, uint32_t mode, uint32_t v1 = 1, uint32_t v2 = 2,
                    TranslatedFunc* f = func_800E9B68) {
        return call(f, {key, v1, v2, data}, {mode});
    }
    // A request entry has 20 bytes: a pointer to its record and a count of 1, then the record
    // itself at byte 8 with the key, two halfwords and the data word.
    uint32_t request_entry(uint32_t i) const { return kRequestBlock + 20 * i; }
    uint32_t fade_entry(uint32_t i) const { return kFadeBlock + 12 * i; }
    Fade fade(uint32_t i) const {
        const uint32_t f = fade_entry(i);
        return {w32(f), int16_t(w16(f + 4)), w16(f + 6), w32(f + 8)};
    }
    // A request entry counts as used when its key, at byte 8, isn't 0.
    int used_requests() const {
        int n = 0;
        for (uint32_t i = 0; i < 64; ++i) n += w32(request_entry(i) + 8) != 0;
        return n;
    }

    // The scenes' walk over the fade table, once per frame: an entry not
    // requested this frame fades (at once under mode bit 3) at the fall of
    // its mode, then counts below 0 and is released after -4.
    void walk() {
        for (uint32_t i = 0; i < 96; ++i) {
            const uint32_t f = fade_entry(i);
            if (w32(f) == 0) continue;
            int32_t level = int16_t(w16(f + 4));
            const uint32_t mode = w16(f + 6);
            const bool requested = w32(f + 8) != 0;
            if (level > 0) {
                // The level drops to 0 here, and the fall below then takes it under 0, where it is
                // held at 0. The release countdown begins with the next walk.
                if (!requested && (mode & 8)) level = 0;
                if (!requested) {
                    // Base 16 is half of the base that matches the rising steps, so mode 2 rises
                    // by 16 a frame and falls by 8.
                    level -= call(func_800E9950, {mode, 16});
                    if (level < 0) level = 0;
                }
            } else {
                // Tested before counting down, so -4 still becomes -5 and the release comes one
                // walk later.
                if (level < -4) {
                    call(func_800E9B10, {f});
                    // Skips the write below, which would put the old level back into the entry
                    // just cleared.
                    continue;
                }
                --level;
            }
            w16(f + 4, uint16_t(level));
            // A request holds for one frame. Unless it is made again before the next walk, the
            // entry starts to fade.
            w32(f + 8, 0);
        }
    }
};

TEST_F(FadingRequests, TablesAreMadeInTheGameHeap) {
    EXPECT_EQ(calls_to(kAlloc).size(), 2u);
    // 96 fade entries of 12 bytes are 1152, and 64 request entries of 20 bytes are 1280.
    EXPECT_EQ(calls_to(kAlloc)[0].a0, 1152u);
    EXPECT_EQ(calls_to(kAlloc)[1].a0, 1280u);
    EXPECT_EQ(w32(kFadeTable), kFadeBlock);
    EXPECT_EQ(w32(kRequestTable), kRequestBlock);
    // Steps of 19 reach 0, 19, 38, 57, 76 and 95, so the first and last entries are included.
    for (uint32_t i = 0; i < 96; i += 19) EXPECT_EQ(fade(i).request, 0u) << i;
    for (uint32_t i : {0u, 1u, 63u}) {
        const uint32_t e = request_entry(i);
        EXPECT_EQ(w32(e), e + 8) << "a one-record list of its own record";
        EXPECT_EQ(w32(e + 4), 1u);
        EXPECT_EQ(w32(e + 8), 0u);
        EXPECT_EQ(w32(e + 16), 0u);
    }
    for (uint32_t w : {0x80118EBCu, 0x80118EC0u, 0x80119174u, 0x80119268u}) EXPECT_EQ(w32(w), 0u);
}

TEST_F(FadingRequests, AHeapWithoutRoomEndsTheGame) {
    // Both tables are written at once: a null block would be written at
    // console address 0.
    const struct {
        size_t blocks_given;
        const char* size;
    } cases[] = {{0, "1152"}, {1, "1280"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Refills the list and then cuts it to the number of blocks for this case: with none, the
        // fade table fails, and with one, the request table does.
        blocks.assign({kFadeBlock, kRequestBlock});
        blocks.resize(c.blocks_given);
        reset_context();
        // The outer macro wants exactly one failure, the kit's report that the program ended. The
        // inner check must hold, or it would add a second.
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(run(func_800E9878)), "ended the program");
        EXPECT_NE(run_stderr().find("func_800E9878"), std::string::npos) << run_stderr();
        EXPECT_NE(run_stderr().find(std::string("no block of ") + c.size + " bytes"), std::string::npos)
            << run_stderr();
    }
}

// The low three bits of the mode choose the step: 1 gives 255, 2 half the base, 3 the base, 4 four
// times the base, and the others tried here twice the base. Higher bits don't count, so 9 acts
// like 1 and 0x8003 like 3. Half of 15 is rounded down to 7.
TEST_F(FadingRequests, StepsOfTheModes) {
    const struct {
        uint32_t mode;
        int32_t base, step;
    } cases[] = {{0, 16, 32}, {1, 16, 255}, {2, 16, 8},  {3, 16, 16}, {4, 16, 64}, {5, 16, 32},
                 {7, 16, 32}, {2, 15, 7},   {4, 32, 128}, {9, 16, 255}, {0x0A, 16, 8}, {0x8003, 16, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(func_800E9950, {c.mode, uint32_t(c.base)}), c.step) << std::hex << c.mode;
    }
}

// A new entry begins at 0 and is raised at once, by the step that its mode gives for a base of 32:
// 16 for mode 2, 128 for mode 4.
TEST_F(FadingRequests, FirstRequestRisesByItsMode) {
    const struct {
        uint32_t mode;
        int16_t level;
    } cases[] = {{0, 64}, {1, 255}, {2, 16}, {3, 32}, {4, 128}, {6, 64}, {0x8002, 16}, {0x000A, 16}};
    uint32_t key = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode);
        // Keys start at 101, and a new key takes the next free entry in both tables, so key - 101
        // is the index in either.
        EXPECT_EQ(request(++key, 0, c.mode), -1);
        const Fade f = fade(key - 101);
        EXPECT_EQ(f.request, request_entry(key - 101));
        EXPECT_EQ(f.level, c.level);
        EXPECT_EQ(f.mode, uint16_t(c.mode));
        EXPECT_EQ(f.requested, 1u);
    }
}

TEST_F(FadingRequests, ModeTwoTimeline) {
    // Requested on 20 frames: +16 a frame, held at 255.
    std::vector<int16_t> levels;
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_EQ(request(7, 0x55, 2, 100, 50), -1);
        // Read between the request and the walk. The walk leaves a requested entry's level alone
        // and clears its mark.
        levels.push_back(fade(0).level);
        walk();
    }
    EXPECT_EQ(levels[0], 16);
    EXPECT_EQ(levels[14], 240);
    // The sixteenth step would reach 256, so the level is held at 255.
    EXPECT_EQ(levels[15], 255) << "255 after 16 frames";
    EXPECT_EQ(levels[19], 255);
    const uint32_t e = request_entry(0);
    EXPECT_EQ(w32(e + 8), 0x10000007u);
    EXPECT_EQ(w16(e + 12), 100u);
    EXPECT_EQ(w16(e + 14), 50u);
    EXPECT_EQ(w32(e + 16), 0x55u);
    EXPECT_EQ(used_requests(), 1) << "one entry for the key and data word";

    // No longer requested: -8 a frame down to 0, then below 0, then released
    // six frames after it reached 0.
    int frames_to_zero = 0;
    // 31 walks take 255 down to 7, and the thirty-second stops at 0 instead of -1.
    while (fade(0).level > 0) {
        walk();
        ++frames_to_zero;
        // Ends the test if the level never gets to 0, which would otherwise keep the loop going.
        ASSERT_LT(frames_to_zero, 100);
    }
    EXPECT_EQ(frames_to_zero, 32) << "255 falls by 8";
    std::vector<int16_t> after;
    for (int frame = 0; frame < 6 && fade(0).request != 0; ++frame) {
        walk();
        after.push_back(fade(0).level);
    }
    EXPECT_EQ(after, (std::vector<int16_t>{-1, -2, -3, -4, -5, 0}));
    EXPECT_EQ(fade(0).request, 0u) << "released on the sixth frame";
    EXPECT_EQ(w32(e + 8), 0u) << "its request freed with it";
    EXPECT_EQ(w32(e + 16), 0u);
}

TEST_F(FadingRequests, ModeBitThreeCutsAtOnce) {
    for (const uint32_t mode : {0x02u, 0x0Au}) {
        SCOPED_TRACE(mode);
        const uint32_t key = 10 + mode;
        // The entry for mode 2 is still fading when the second mode starts, so the new key gets
        // index 1.
        const uint32_t index = mode == 2 ? 0 : 1;
        for (int frame = 0; frame < 3; ++frame) {
            request(key, 0, mode);
            walk();
        }
        // Three requests of 16 each give 48. The walk after that comes without a request: mode 2
        // falls to 40, and mode 0x0A goes straight to 0.
        EXPECT_EQ(fade(index).level, 48);
        walk();
        EXPECT_EQ(fade(index).level, mode & 8 ? 0 : 40);
    }
}

TEST_F(FadingRequests, KeysAndDataWords) {
    // A key up to 0x0FFFFFFF gets bit 28; others stay as they are.
    const std::pair<uint32_t, uint32_t> keys[] = {
        {5, 0x10000005}, {0x0FFFFFFF, 0x1FFFFFFF}, {0x10000000, 0x10000000}, {0xC0000005, 0xC0000005}};
    for (uint32_t i = 0; i < 4; ++i) {
        request(keys[i].first, 0, 2);
        EXPECT_EQ(w32(request_entry(i) + 8), keys[i].second);
    }
    // Same key, another data word: a second entry...
    request(5, 1, 2);
    // The four keys above fill entries 0 to 3, so the new data word for key 5 goes to entry 4.
    EXPECT_EQ(used_requests(), 5);
    EXPECT_EQ(w32(request_entry(4) + 16), 1u);
    // ...unless mode bit 15 matches by key alone and overwrites the data.
    request(5, 9, 0x8002);
    EXPECT_EQ(used_requests(), 5);
    // Entries 0 and 4 now have the same key. The match by key alone takes the lower one.
    EXPECT_EQ(w32(request_entry(0) + 16), 9u);
    // The copy of the request routine behaves alike.
    request(5, 9, 0x8002, 3, 4, func_800E9C74);
    EXPECT_EQ(used_requests(), 5);
    EXPECT_EQ(w16(request_entry(0) + 12), 3u);
}

TEST_F(FadingRequests, FullTables) {
    // Fills all 64 request entries but leaves 32 of the 96 fade entries free, so the failure that
    // follows comes from the request table.
    for (uint32_t k = 1; k <= 64; ++k) ASSERT_EQ(request(k, 0, 2), -1);
    std::vector<uint32_t> before;
    for (uint32_t a = kRequestBlock; a < kRequestBlock + 1280; a += 4) before.push_back(w32(a));
    std::vector<uint32_t> fades_before;
    for (uint32_t a = kFadeBlock; a < kFadeBlock + 1152; a += 4) fades_before.push_back(w32(a));
    // Both tables are compared word for word, since a request that fails must not leave half an
    // entry behind.
    EXPECT_EQ(request(65, 0, 2), 0) << "no request entry free";
    EXPECT_EQ(call(func_800E9D80, {65, 1, 2, 0}, {2}), 0);
    std::vector<uint32_t> after;
    for (uint32_t a = kRequestBlock; a < kRequestBlock + 1280; a += 4) after.push_back(w32(a));
    std::vector<uint32_t> fades_after;
    for (uint32_t a = kFadeBlock; a < kFadeBlock + 1152; a += 4) fades_after.push_back(w32(a));
    EXPECT_EQ(after, before) << "nothing changes";
    EXPECT_EQ(fades_after, fades_before);
    EXPECT_EQ(w32(kCounter), 0u) << "a one-shot that was not made does not count";
    // An existing request is still raised.
    EXPECT_EQ(request(64, 0, 2), -1);
}

TEST_F(FadingRequests, FullFadeTableKeepsTheRequestEntry) {
    // 96 fade entries under as many mode words of one request entry.
    for (uint32_t m = 0; m < 96; ++m) ASSERT_EQ(call(func_800E99B0, {request_entry(63), 0x100 + m}), -1);
    // The request entry is made before a fade entry is looked for. The call returns 0, but key 7
    // stays in entry 0.
    EXPECT_EQ(request(7, 0, 2), 0);
    EXPECT_EQ(w32(request_entry(0) + 8), 0x10000007u) << "the request entry is made";
    // A mode word above 0xFFFF never matches its entry.
    for (uint32_t m = 0; m < 96; ++m) w32(fade_entry(m), 0);
    // The entry keeps 16 bits of the mode, here 0x0002, but the search compares all of 0x10002.
    // The second call therefore finds no match and takes entry 1, and entry 0 stays at one step,
    // 16.
    call(func_800E99B0, {request_entry(5), 0x10002});
    call(func_800E99B0, {request_entry(5), 0x10002});
    EXPECT_EQ(fade(0).request, request_entry(5));
    EXPECT_EQ(fade(1).request, request_entry(5));
    EXPECT_EQ(fade(0).level, 16);
}

// A one-shot's key is made of 0xC0000000, the low byte of the counter shifted up by 22, and the
// low 22 bits of the given key. Two calls with the same arguments therefore get separate entries,
// until the byte comes round again after 256.
TEST_F(FadingRequests, OneShotRequestsAreNewEachTime) {
    w32(kCounter, 0x1FF);
    EXPECT_EQ(call(func_800E9D80, {0x12345678, 7, 8, 0xAA}, {2}), -1);
    EXPECT_EQ(call(func_800E9D80, {0x12345678, 7, 8, 0xAA}, {2}), -1);
    // Counter 0x1FF gives the byte 0xFF. The next call sees 0x200, whose low byte is 0, so its key
    // has nothing between the tag and 0x345678.
    EXPECT_EQ(w32(request_entry(0) + 8), 0xC0000000u | 0xFFu << 22 | 0x345678) << "low byte of the counter";
    EXPECT_EQ(w32(request_entry(1) + 8), 0xC0000000u | 0x345678);
    EXPECT_EQ(w32(request_entry(1) + 16), 0xAAu);
    EXPECT_EQ(w16(request_entry(1) + 12), 7u);
    EXPECT_EQ(w32(kCounter), 0x201u);
    EXPECT_EQ(fade(1).request, request_entry(1));
}

TEST_F(FadingRequests, ReleaseFreesOnlyTaggedRecords) {
    request(5, 0x33, 2);
    // A record whose key carries no request tag keeps its key and data.
    const uint32_t untagged = request_entry(1);
    w32(untagged + 8, 0x0000ABCD);
    w32(untagged + 16, 0x44);
    // Attaches a fade entry directly to the record, past the request routine, which would have
    // added a tag to its key.
    call(func_800E99B0, {untagged, 2});
    call(func_800E9B10, {fade_entry(0)});
    call(func_800E9B10, {fade_entry(1)});
    EXPECT_EQ(w32(request_entry(0) + 8), 0u);
    EXPECT_EQ(w32(request_entry(0) + 16), 0u);
    // The fade entry is cleared in both cases, but a record without the tag isn't freed: its key
    // and data word stay.
    EXPECT_EQ(w32(untagged + 8), 0x0000ABCDu);
    EXPECT_EQ(w32(untagged + 16), 0x44u);
    for (uint32_t i : {0u, 1u}) {
        EXPECT_EQ(fade(i).request, 0u);
        EXPECT_EQ(fade(i).level, 0);
    }
}

TEST_F(FadingRequests, DirectionSteps) {
    // The 16 values differ, so a result shows which table entry was used.
    for (uint32_t k = 0; k < 16; ++k) w32(0x80105B48 + 4 * k, 100 + 3 * k);
    // Masking with 15 wraps the index in both directions: 17 becomes 1, and -1 becomes 15.
    const auto t = [](int k) { return int32_t(100 + 3 * (k & 15)); };
    constexpr uint32_t kP = 0x80250000, kQ = 0x80250008;
    // Stepping with d = 17 uses T[1], T[14], T[13], T[10].
    w32(kP, 1000), w32(kP + 4, 2000), w32(kQ, 3000), w32(kQ + 4, 4000);
    // The four indices are d, d - 3, d - 4 and d - 7. The first word of a pair has its value
    // subtracted, the second has it added, so 1000 becomes 1000 - 103 = 897.
    call(func_800E76D0, {17, kP, kQ});
    EXPECT_EQ(int32_t(w32(kP)), 1000 - t(1));
    EXPECT_EQ(int32_t(w32(kP + 4)), 2000 + t(14));
    EXPECT_EQ(int32_t(w32(kQ)), 3000 - t(13));
    EXPECT_EQ(int32_t(w32(kQ + 4)), 4000 + t(10));
    // Setting with d = 3: Q.x from T[-1] = T[15].
    call(func_800E7650, {3, kP, kQ});
    // The same four indices with d = 3 are 3, 0, -1 and -4, the last two wrapping to 15 and 12.
    // This routine replaces the old words instead of adding to them.
    EXPECT_EQ(int32_t(w32(kP)), -t(3));
    EXPECT_EQ(int32_t(w32(kP + 4)), t(0));
    EXPECT_EQ(int32_t(w32(kQ)), -t(15));
    EXPECT_EQ(int32_t(w32(kQ + 4)), t(12));
}

} // namespace
