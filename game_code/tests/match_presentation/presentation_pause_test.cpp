// The pause menu frame by frame: the window's six opening frames, input from
// the seventh, disabled items skipped, the confirmation that starts on "no",
// the sound class muted and restored, and a menu without its buffers.
#include <algorithm>

#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

// Runs the pause menu one call per frame and follows it through its return code, the cursor and
// confirmation halfwords, and the recorded volumes, sounds and frees. A test first calls
// func_800E7D20, which loads the images and hides the node, then frame() repeatedly; func_800E7FFC
// gives the blocks back. The first six frames of a request only open the window, so tests spend
// them before pressing anything that should count. Code 0 means closed, 1 open or moving, and 2, 4
// or 5 that an item was carried out.
GAME_DECL(800E7D20);
GAME_DECL(800E8078);
GAME_DECL(800E7FFC);

namespace presentation_test {
namespace {

constexpr uint32_t kNode = 0x80158750;
// Pad records are 12 bytes apart, with the newly pressed buttons at offset 6.
constexpr uint32_t kPad1Pressed = 0x8009B150 + 6;

class PauseTest : public PresentationTest {
protected:
    std::vector<int32_t> volumes; // class-2 volume settings made
    int32_t remembered = 5;

    void SetUp() override {
        PresentationTest::SetUp();
        fake(0x80001800);
        // The node starts out shown, so finding it hidden after func_800E7D20 proves that the
        // setup hid it.
        fake(0x800018D4, [this](uint8_t*, zarnet_context* c) { attach(U32(c->r4), false); });
        for (uint32_t vram : {0x80031690u, 0x80030F80u, 0x80002108u, 0x8001600Cu, 0x80128708u, 0x8000F22Cu}) fake(vram);
        // Sizes differ by file number: file 1312 gets 76 bytes and file 1340 gets 104.
        fake(0x80003DC4, [this](uint8_t*, zarnet_context* c) { w32(U32(c->r4) + 8, 64 + U32(c->r5) - 1300); });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) {
            const uint32_t file = U32(c->r5), to = U32(c->r6);
            w8(to, 15);
            w8(to + 1, 7);
            w32(to + 4, file);
        });
        fake(0x80003C20, [this](uint8_t*, zarnet_context* c) { c->r2 = remembered; });
        fake(0x80003BD4, [this](uint8_t*, zarnet_context* c) { volumes.push_back(int32_t(U32(c->r4))); });
        w8(0x801516B1, 1); // a call without requester closes the window
        // Size of the window by step: six steps of opening, then 12 when it stands open at index
        // 6.
        const int8_t window[7] = {0, 2, 4, 6, 8, 10, 12};
        for (uint32_t k = 0; k < 7; ++k) w8(0x801516A0 + k, uint8_t(window[k]));
        for (uint32_t k = 0; k < 6; ++k) {
            w16(0x80151688 + 2 * k, uint16_t(1340 - k)); // highlights
            w16(0x80151694 + 2 * k, uint16_t(1312 + k)); // cursor anchors
        }
    }
    // Presses the buttons for exactly one call and releases them afterwards, so one frame is one
    // press. Requester 1 uses the first pad and requester 2 the one 12 bytes on; 0, nobody, falls
    // back to the first pad's address.
    int32_t frame(int requester, uint16_t pressed = 0) {
        w16(kPad1Pressed + 12 * uint32_t(requester > 0 ? requester - 1 : 0), pressed);
        const int32_t code = int16_t(call(func_800E8078, {uint32_t(requester)}));
        w16(kPad1Pressed + 12 * uint32_t(requester > 0 ? requester - 1 : 0), 0);
        return code;
    }
    int selected() const { return int16_t(w16(0x8015883A)); }
    // 0 while the items are shown, 1 on the accepting answer and 2 on the declining one.
    int confirm() const { return int16_t(w16(0x80158838)); }
};

TEST_F(PauseTest, OpensOverSixFramesThenTakesInputOnTheSeventh) {
    call(func_800E7D20, {});
    EXPECT_TRUE(hidden(kNode));
    EXPECT_EQ(frame(0), 0) << "closed while nobody asks";
    EXPECT_TRUE(hidden(kNode));
    std::vector<int32_t> codes;
    // Down is pressed in all six frames, yet the cursor must still be at 0 afterwards.
    for (int f = 0; f < 6; ++f) codes.push_back(frame(1, 0x0400));
    EXPECT_EQ(codes, std::vector<int32_t>(6, 1));
    EXPECT_EQ(selected(), 0) << "input is not taken while the window opens";
    EXPECT_FALSE(hidden(kNode));
    EXPECT_EQ(volumes, std::vector<int32_t>{0}) << "muted when the menu appears";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1037), 1);
    EXPECT_EQ(frame(1, 0x0400), 1);
    EXPECT_EQ(selected(), 1) << "the seventh call reports the window open and takes input";

    // The window step's words: black at alpha 128, the primitive colour
    // combiner, then six rectangles of size t = 12 at the open step.
    const uint32_t list = w32(kNode + 0x10);
    const auto words = read_display_list(rdram, list, list + 8 * 12);
    EXPECT_EQ(words[0], (DlCommand{0xFA000000, 0x00000080}));
    EXPECT_EQ(words[1], (DlCommand{0xE200001C, 0x00504240}));
    EXPECT_EQ(words[2], (DlCommand{0xFCFFFFFF, 0xFFFDF6FB}));
    EXPECT_EQ(words[3], (DlCommand{0xE3000A01, 0}));
    // A fill rectangle packs its lower right corner first, in quarter pixels. This one spans x 155
    // to 240 and y 103 to 120, its top raised by 12 from 115.
    EXPECT_EQ(words[4], (DlCommand{0xF6000000 | (240u * 4) << 12 | 120u * 4, (155u * 4) << 12 | (115u - 12) * 4}));
    EXPECT_EQ(words[9], (DlCommand{0xF6000000 | ((240u + 24) * 4) << 12 | 58u * 4, ((240u - 24) * 4) << 12 | 41u * 4}));
    EXPECT_EQ(words[10], (DlCommand{0xE7000000, 0}));
    EXPECT_EQ(words[11], (DlCommand{0xE200001C, 0x0F0A7008}));
}

TEST_F(PauseTest, CursorSkipsDisabledItemsBothWays) {
    w32(0x800980A0, 0x1000 | 0x2000 | 0x200); // items 1, 2, 4 (0x100 clear) and 5 off
    fake(0x80128660, [](uint8_t*, zarnet_context* c) { c->r2 = 1; }); // a wrestler is marked
    call(func_800E7D20, {});
    for (int f = 0; f < 6; ++f) frame(2);
    std::vector<int> seen;
    for (uint16_t pressed : {0x0400, 0x0400, 0x0800, 0x0800}) {
        frame(2, pressed);
        seen.push_back(selected());
    }
    // Down goes from 0 past 1 and 2 to 3, then past 4 and 5 round to 0; up takes the same stops in
    // reverse.
    EXPECT_EQ(seen, (std::vector<int>{3, 0, 3, 0}));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1033), 4);
    // The menu keeps the requester less one, here 1 for requester 2.
    EXPECT_EQ(int16_t(w16(0x80158846)), 1);
}

TEST_F(PauseTest, ConfirmationStartsOnNoAndAcceptingEndsTheMatch) {
    call(func_800E7D20, {});
    for (int f = 0; f < 6; ++f) frame(1);
    frame(1, 0x0400);
    frame(1, 0x0400);
    ASSERT_EQ(selected(), 2);
    // A non-zero word, so that the clearing done by an accepted item 2 can be seen, and not before
    // it is accepted.
    w32(0x8009D5DC, 0x1234);
    EXPECT_EQ(frame(1, 0x8000), 1);
    EXPECT_EQ(confirm(), 2) << "every confirmation starts on the declining answer";
    EXPECT_EQ(frame(1, 0x8000), 1);
    EXPECT_EQ(confirm(), 0) << "A on no only returns to the items";
    EXPECT_EQ(w32(0x8009D5DC), 0x1234u);
    frame(1, 0x8000);
    // Up moves from the declining answer to the accepting one; without it, A would only return to
    // the items again.
    frame(1, 0x0800);
    EXPECT_EQ(confirm(), 1);
    EXPECT_EQ(frame(1, 0x8000), 4) << "item 2 accepted";
    EXPECT_EQ(w32(0x8009D5DC), 0u);
    EXPECT_EQ(calls_to(0x80128708).size(), 1u);
    EXPECT_EQ(volumes, (std::vector<int32_t>{0, 5})) << "the remembered volume comes back";
    // Closing: six frames of code 1, then 0 with the menu hidden.
    w8(0x801516B1, 1);
    std::vector<int32_t> codes;
    for (int f = 0; f < 7; ++f) codes.push_back(frame(0));
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 0}));
    EXPECT_TRUE(hidden(kNode));
}

TEST_F(PauseTest, ItemsToggleTheirSwitches) {
    // With 0x100 set item 4 is enabled, and with 0x1000 and 0x2000 clear so are items 1 and 2, so
    // three presses of down reach item 3.
    w32(0x800980A0, 0x100);
    call(func_800E7D20, {});
    for (int f = 0; f < 6; ++f) frame(1);
    for (int k = 0; k < 3; ++k) frame(1, 0x0400);
    frame(1, 0x8000);
    EXPECT_EQ(w8(0x800A4052), 1);
    frame(1, 0x0400);
    frame(1, 0x8000);
    EXPECT_EQ(w16(0x8016C016), 1);
    for (int k = 0; k < 4; ++k) frame(1, 0x0800);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(frame(1, 0x8000), 2) << "item 0 resumes at once";
}

TEST_F(PauseTest, ItemOneWithTheResultOptionGivesFive) {
    w32(0x800980A0, 0x1000);
    // With the same 0x1000 bit, a result of 1 here turns item 1 off, as in the cursor test.
    fake(0x80128660, [](uint8_t*, zarnet_context* c) { c->r2 = 0; }); // nobody marked: enabled
    call(func_800E7D20, {});
    for (int f = 0; f < 6; ++f) frame(1);
    frame(1, 0x0400);
    ASSERT_EQ(selected(), 1);
    frame(1, 0x8000);
    frame(1, 0x0800);
    w32(0x8009D5DC, 0x1234);
    EXPECT_EQ(frame(1, 0x8000), 5);
    EXPECT_EQ(w32(0x8009D5DC), 0x1234u) << "the result routine runs later; the word stays";
    EXPECT_TRUE(calls_to(0x80128708).empty());
}

TEST_F(PauseTest, AMenuWithoutItsBuffersNeverOpens) {
    // Every request for 4096 bytes now gets 0, while the image blocks are still granted.
    failing_sizes = {4096};
    call(func_800E7D20, {});
    // Ten frames are more than the six an opening takes, so a late opening would show as well.
    for (int f = 0; f < 10; ++f) EXPECT_EQ(frame(1, 0x0400), 0);
    EXPECT_TRUE(hidden(kNode));
    EXPECT_TRUE(volumes.empty());
    call(func_800E7FFC, {});
    // The fake records a free of 0 like any other, so a pointer that was never filled would be
    // caught here.
    for (uint32_t block : frees) EXPECT_NE(block, 0u);
    EXPECT_EQ(frees.size(), 41u) << "only the images that were given are freed";
}

TEST_F(PauseTest, ReleaseFreesEveryBlockOnce) {
    call(func_800E7D20, {});
    call(func_800E7FFC, {});
    EXPECT_EQ(frees.size(), 44u);
    // The scratch allocator never hands out an address twice, so a repeated address could only be
    // a block freed twice.
    std::set<uint32_t> distinct(frees.begin(), frees.end());
    EXPECT_EQ(distinct.size(), 44u);
    frees.clear();
    // A second release finds no pointers left to free, because the first one cleared them.
    call(func_800E7FFC, {});
    EXPECT_TRUE(frees.empty());
    EXPECT_EQ(w32(kNode + 0x10), 0u);
}

} // namespace
} // namespace presentation_test
