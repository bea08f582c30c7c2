// Scene loading and release with the main segment recorded, image record
// preparation, the per-frame driver with its light rotation, and the caption
// bar frame by frame.
#include <algorithm>

#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

// Checks the scene code mainly by the calls it makes, and reads the display lists and records it
// writes back from memory. SceneTest logs addresses in call order, so loading and release can be
// tested for sequence as well as arguments. OnScreenDriverTest replaces the routines under the
// per-frame driver and watches which are reached for a given set of present slots and pause
// argument. CaptionTest runs the real caption routines: a request comes before the step in each
// frame, and the bar is measured from the list that the step wrote.
GAME_DECL(800EFC10);
GAME_DECL(800F032C);
GAME_DECL(800E90F0);
GAME_DECL(800ECD08);
GAME_DECL(800F0054);
GAME_DECL(800E8CFC);
GAME_DECL(800E8948);
GAME_DECL(800E8AAC);

namespace presentation_test {
namespace {

class SceneTest : public PresentationTest {
protected:
    // Filled by trace() alone, so routines faked in another way do not appear here.
    std::vector<uint32_t> order; // main calls in order

    void trace(std::initializer_list<uint32_t> vrams) {
        for (uint32_t v : vrams) {
            // v is captured by value, so each fake logs its own address. The arguments stay
            // available through calls_to().
            fake(v, [this, v](uint8_t*, zarnet_context*) { order.push_back(v); });
        }
    }
};

TEST_F(SceneTest, LoadingBuildsTheSceneInOrderAndIdsZeroAndNegativeGetTheStandIn) {
    trace({0x800014D0, 0x800032E0, 0x800118F4, 0x8000DF88, 0x8000E5B0, 0x8000E5FC, 0x8001FFCC, 0x8001CAD0, 0x8002122C,
           0x800205CC, 0x80014730, 0x800F03E4, 0x80002568, 0x80014A40, 0x800159A8, 0x80001800, 0x8000FCC8, 0x800171DC,
           0x800EAA28, 0x800E8AAC, 0x80016B54, 0x80016DC4});
    // The four cases are id 0, the plain missing -1, a real id, and another negative number. Slot
    // 2 also gets a negative variant, the others 9.
    const int16_t ids[4] = {0, -1, 5, -3};
    for (uint32_t i = 0; i < 4; ++i) {
        w16(0x80175124 + 2 * i, uint16_t(ids[i]));
        w16(0x800A35B8 + 2 * i, uint16_t(i == 2 ? -4 : 9));
    }
    w8(0x800B5D14, 4);
    call(func_800EFC10, {});
    EXPECT_EQ(w16(0x8015D800), 2) << "ids 0 and 5 count as present";
    const auto objects = calls_to(0x80014730);
    ASSERT_EQ(objects.size(), 4u);
    // Id 0 gets object 1 just as -1 does, yet unlike -1 it is counted as present and not switched
    // off.
    EXPECT_EQ(objects[0].a1, 1u);
    EXPECT_EQ(objects[1].a1, 1u);
    EXPECT_EQ(objects[2].a1, 5u);
    EXPECT_EQ(objects[2].a2, 0u) << "a negative variant is used as 0";
    EXPECT_EQ(int16_t(w16(0x800A44D0 + 4)), -4) << "and stored as it is";
    // Slot 0 came in with variant 9 and is stored with 0, whereas slot 2 keeps its -4.
    EXPECT_EQ(w16(0x800A44D0), 0);
    const auto off = calls_to(0x800159A8);
    ASSERT_EQ(off.size(), 2u) << "only negative ids are switched off";
    EXPECT_EQ(off[0].a0, 1u);
    EXPECT_EQ(off[1].a0, 3u);
    EXPECT_EQ(calls_to(0x8001CAD0)[0].a0, 2u);
    EXPECT_EQ(calls_to(0x8001CAD0)[0].a1, 4u);
    EXPECT_EQ(w16(0x8015D802), 255);
    EXPECT_EQ(int16_t(w16(0x8015D960)), -1);
    EXPECT_EQ(f32(0x8015D8EC), -500.0f) << "the camera in use has z negated";
    // The order of the main steps.
    auto first = [&](uint32_t v) { return std::find(order.begin(), order.end(), v) - order.begin(); };
    EXPECT_LT(first(0x800014D0), first(0x800118F4));
    EXPECT_LT(first(0x8000DF88), first(0x8001FFCC));
    EXPECT_LT(first(0x800205CC), first(0x80014730));
    EXPECT_LT(first(0x8000FCC8), first(0x800EAA28));
    EXPECT_LT(first(0x800EAA28), first(0x800E8AAC));
    EXPECT_EQ(order.back(), 0x80016DC4u);
}

TEST_F(SceneTest, ImageRecordListsByFilterMode) {
    fake(0x8000C0D8);
    // Supplies the three pointers the routine builds on: the vertices at 0x14, the main list at
    // 0x18 and the drawing list at 0x1C.
    fake(0x8000BEB8, [this](uint8_t*, zarnet_context* c) {
        const uint32_t r = U32(c->r4);
        w32(r + 0x14, 0x80490000);
        w32(r + 0x18, alloc(64));
        w32(r + 0x1C, alloc(128));
    });
    const uint32_t image = 0x80488000;
    call(func_800E90F0, {image, 2});
    const uint32_t drawing = w32(image + 0x1C), main = w32(image + 0x18);
    // Mode 2 switches the palette type to IA16 for the drawing and back to RGBA16 after it, and
    // smooth shading is likewise cleared and set again. The vertex address appears without its
    // 0x80000000. The ninth command lies past the end command and must still be zero.
    EXPECT_EQ(read_display_list(rdram, drawing, drawing + 8 * 9),
              (std::vector<DlCommand>{{0xE3001001, 0x0000C000},
                                      {0xD9DFFFFF, 0},
                                      {0x01004008, 0x00490000},
                                      {0x06000204, 0x00040206},
                                      {0xE7000000, 0},
                                      {0xD9FFFFFF, 0x00200000},
                                      {0xE3001001, 0x00008000},
                                      {0xDF000000, 0},
                                      {0, 0}}));
    // The main list ends in a branch without return, so the end command of the drawing list
    // finishes both.
    EXPECT_EQ(read_display_list(rdram, main, main + 32),
              (std::vector<DlCommand>{{0xE200001C, 0x0F0A4000},
                                      {0xFCFFFFFF, 0xFFFE793C},
                                      {0xE3000A01, 0},
                                      {0xDE010000, drawing - 0x80000000}}));
    EXPECT_EQ(w8(image), 1);
    EXPECT_EQ(w16(image + 8), 1);
    call(func_800E90F0, {image, 1});
    // Mode 1 begins with point sampling of the texture instead of a change of palette type.
    EXPECT_EQ(read_display_list(rdram, w32(image + 0x1C), w32(image + 0x1C) + 8)[0], (DlCommand{0xE3001201, 0}));
}

TEST_F(SceneTest, PanelsOfTwoParticipantsTakeLayoutsOneAndThree) {
    record_placements();
    w16(0x8015D788, 2);
    // Each table value reveals its layout: x is 10 times the layout number, y is 100 plus it, and
    // the third table holds 50 plus it.
    for (uint32_t j = 0; j < 4; ++j) {
        w16(0x80151EB0 + 2 * j, uint16_t(10 * j));
        w16(0x80151EB8 + 2 * j, uint16_t(100 + j));
        w16(0x80151E64 + 2 * j, uint16_t(50 + j));
    }
    call(func_800ECD08, {});
    EXPECT_EQ(w8(0x8015B7D8), 1);
    EXPECT_EQ(w8(0x8015B7D8 + 12), 3);
    // Two quads per panel: 0 and 1 belong to the first, 2 and 3 to the second. Quad 0 at 10, 101
    // therefore comes from layout 1, and quad 2 at 30, 103 from layout 3.
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].x, 10);
    EXPECT_EQ(placed[0].y, 101);
    EXPECT_EQ(placed[1].x, 51);
    EXPECT_EQ(placed[1].sx, 2.0f);
    EXPECT_EQ(placed[2].x, 30);
    EXPECT_EQ(placed[2].y, 103);
    EXPECT_EQ(w8(0x8015BD18 + 1), 20);
}

TEST_F(SceneTest, ReleaseRunsEveryStepOnce) {
    trace({0x80003374, 0x80014AAC, 0x800218AC, 0x8000FE60, 0x80017244, 0x8001D408, 0x800204FC, 0x80011AA8, 0x800EC85C,
           0x800E8CAC, 0x80016C2C, 0x80016FCC});
    w16(0x8003FDB0, 1);
    call(func_800F032C, {});
    EXPECT_EQ(order.front(), 0x80003374u);
    // One call for each of the four slots, present or not.
    EXPECT_EQ(calls_to(0x80014AAC).size(), 4u);
    EXPECT_EQ(calls_to(0x8000FE60)[0].a0, 0x8015D808u);
    EXPECT_EQ(order.back(), 0x80016FCCu);
    EXPECT_EQ(w16(0x8003FDB0), 0);
}

// ---- the driver ------------------------------------------------------------------------

class OnScreenDriverTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        for (uint32_t vram : {0x800F0528u, 0x8000E3ACu, 0x800205CCu, 0x8001D2F0u, 0x8001504Cu, 0x80014A40u, 0x80001DA4u,
                              0x80020104u, 0x80022754u, 0x8001E93Cu, 0x800172BCu, 0x800025D8u, 0x80002700u, 0x800EC684u,
                              0x800E8CFCu, 0x800182F0u, 0x80015B60u, 0x800032ECu, 0x80142BCCu}) {
            fake(vram);
        }
    }
    // Writes the ids from slot 0 on and sets the count of present slots to match; a negative id is
    // a free slot, and id 0 counts.
    void present(std::initializer_list<int16_t> ids) {
        uint32_t i = 0;
        int16_t n = 0;
        for (int16_t id : ids) {
            w16(0x80175124 + 2 * i++, uint16_t(id));
            n = int16_t(n + (id >= 0 ? 1 : 0));
        }
        w16(0x8015D800, uint16_t(n));
    }
};

TEST_F(OnScreenDriverTest, OneWrestlersLightIsRefreshedPerFrameInTurn) {
    present({3, -1, 4, 7});
    std::vector<uint32_t> lit;
    for (int f = 0; f < 6; ++f) {
        calls.clear();
        call(func_800F0054, {0});
        ASSERT_EQ(calls_to(0x80001DA4).size(), 1u);
        // The light records are 5500 bytes apart, so the distance from the first one gives the
        // slot number.
        lit.push_back((calls_to(0x80001DA4)[0].a0 - 0x80092900) / 5500);
    }
    // Slot 1 is empty and takes no turn, so the round is 0, 2, 3 and starts again in the fourth
    // frame.
    EXPECT_EQ(lit, (std::vector<uint32_t>{0, 2, 3, 0, 2, 3}));
    EXPECT_EQ(calls_to(0x800032EC)[0].a0, 0x8015D7A8u) << "the frame record alternates";
    // Calls are cleared at the start of each pass, so these are the sixth frame's alone: one for
    // each present slot.
    EXPECT_EQ(calls_to(0x8001504C).size(), 3u);
}

TEST_F(OnScreenDriverTest, NoPresentSlotRefreshesNoLightAndPausedFramesSkipSceneUpdates) {
    present({-1, -1, -1, -1});
    call(func_800F0054, {0});
    EXPECT_TRUE(calls_to(0x80001DA4).empty());
    EXPECT_EQ(calls_to(0x80020104).size(), 1u);
    // A count that says present while no slot is: still no division.
    w16(0x8015D800, 0);
    present({2, -1, -1, -1});
    // present() has just stored a count of 1, so the 0 has to be written again after it. Slot 0
    // then holds an id while the count is 0, a number that must not become a divisor.
    w16(0x8015D800, 0);
    call(func_800F0054, {0});
    EXPECT_TRUE(calls_to(0x80001DA4).empty());
    calls.clear();
    call(func_800F0054, {1});
    EXPECT_TRUE(calls_to(0x8001D2F0).empty());
    EXPECT_TRUE(calls_to(0x80020104).empty());
    // The pause argument is handed on to these two routines, and the frame record is still used
    // once.
    EXPECT_EQ(calls_to(0x800EC684)[0].a0, 1u);
    EXPECT_EQ(calls_to(0x800172BC)[0].a0, 1u);
    EXPECT_EQ(calls_to(0x800032EC).size(), 1u);
}

// ---- caption ---------------------------------------------------------------------------

class CaptionTest : public PresentationTest {
protected:
    void SetUp() override {
        PresentationTest::SetUp();
        fake(0x800096E0);
        fake(0x80001800);
        fake(0x800018D4, [this](uint8_t*, zarnet_context* c) { attach(U32(c->r4), true); });
        for (uint32_t vram : {0x80031690u, 0x80030F80u, 0x80002108u, 0x80009278u, 0x8000F22Cu}) fake(vram);
        // The two results chain: slot 1 gives 41, and 41 gives text number 541, which the name
        // test expects.
        fake(0x800140CC, [](uint8_t*, zarnet_context* c) { c->r2 = 40 + c->r4; });
        fake(0x80009A7C, [](uint8_t*, zarnet_context* c) { c->r2 = 500 + c->r4; });
        // A new text record for every call, so two slots never share one; the halfwords at 0x0C to
        // 0x10 are its measures.
        fake(0x80008EBC, [this](uint8_t*, zarnet_context* c) {
            const uint32_t text = alloc(32);
            w16(text + 0x0C, 64);
            w16(text + 0x0E, 16);
            w16(text + 0x10, 60);
            c->r2 = zarnet_sext32(text);
        });
        call(func_800E8AAC, {});
    }
    // One frame: a request (slot >= 0) and the caption step; the bar's
    // half-width and lower edge as drawn (-1: no bar).
    std::pair<int, int> frame(int slot) {
        if (slot >= 0) call(func_800E8948, {uint32_t(slot), 2});
        // The list is chosen by the index as it stands before the step, from lists 2048 bytes
        // apart.
        const uint32_t list = 0x801589D0 + 2048 * w8(0x8015179A);
        call(func_800E8CFC, {});
        for (uint32_t a = list; a < list + 2048; a += 8) {
            const uint32_t w0 = w32(a);
            if (w0 >> 24 == 0xDF) return {-1, -1};
            // The first rectangle's lower right corner is in quarter pixels, measured from the
            // centre at x = 240: 1056 is x 264, a half-width of 24. Reaching the end command first
            // means that no bar was drawn.
            if (w0 >> 24 == 0xF6) return {int((w0 >> 12 & 0xFFF) / 4) - 240, int((w0 & 0xFFF) / 4)};
        }
        return {-1, -1};
    }
};

TEST_F(CaptionTest, BarOpensFromTheCentreShowsTheNameAndClosesAfterTheRequestsStop) {
    std::vector<int> widths;
    for (int f = 0; f < 11; ++f) widths.push_back(frame(1).first);
    // The bar grows by 24 a frame. The tenth step would reach 240 and is held at 239, so only
    // frames ten and eleven are fully open and draw the name.
    EXPECT_EQ(widths, (std::vector<int>{24, 48, 72, 96, 120, 144, 168, 192, 216, 239, 239}));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 1037), 1);
    EXPECT_EQ(calls_to(0x80008EBC)[0].a0, 541u) << "the text number of the slot's id and property";
    EXPECT_FALSE(hidden(0x801588F0));
    EXPECT_EQ(calls_to(0x8000F22C).size(), 2u) << "the name once the bar is open";
    // Requests stop: held three frames, then the bar closes 8 units taller.
    std::vector<std::pair<int, int>> closing;
    for (int f = 0; f < 14; ++f) closing.push_back(frame(-1));
    EXPECT_EQ(closing[0], (std::pair<int, int>{239, 198}));
    EXPECT_EQ(closing[1], (std::pair<int, int>{239, 198}));
    EXPECT_EQ(closing[2], (std::pair<int, int>{239, 206}));
    // Closing loses 24 a frame from 239: 215 here, 23 eight frames later, and nothing in the frame
    // after that.
    EXPECT_EQ(closing[3], (std::pair<int, int>{215, 206}));
    EXPECT_EQ(closing[11], (std::pair<int, int>{23, 206}));
    EXPECT_EQ(closing[12], (std::pair<int, int>{-1, -1}));
    EXPECT_TRUE(hidden(0x801588F0)) << "nothing drawn: node hidden";
}

TEST_F(CaptionTest, AnotherSlotReleasesTheOldTextFirst) {
    frame(1);
    // Changing slots takes two frames: this one only releases the old text, and the next request
    // for the same slot makes the new one.
    frame(2);
    EXPECT_EQ(int16_t(w16(0x801599E0)), 4);
    EXPECT_EQ(calls_to(0x80009278).size(), 1u);
    frame(2);
    EXPECT_EQ(int16_t(w16(0x801599E0)), 2);
    EXPECT_EQ(calls_to(0x80008EBC).size(), 2u);
}

} // namespace
} // namespace presentation_test
