// Text placement and small lists of the pre-match overlay, its title panel,
// the chain of the scene's three nodes and the epilogue entry of the scene
// step.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_kit.hpp"

GAME_DECL(80126590);
GAME_DECL(80128230);
GAME_DECL(801283D4);
GAME_DECL(80128620);
GAME_DECL(801288B4);
GAME_DECL(80128C00);
GAME_DECL(80128FF8);
GAME_DECL(801291EC);
GAME_DECL(80129378);

namespace {

using namespace prematch_test;
namespace frames = game_code::ovl_c_frames;

constexpr uint32_t kText = 0x80290000; // key of the placed text
// The scaled drawing is expected to read the text's texels from this address.
constexpr uint32_t kTexels = 0x80600000;

class PrematchPanel : public PrematchTest {
protected:
    void SetUp() override {
        PrematchTest::SetUp();
        clear_slots();
        record_names();
        // The identifiers the title tests look up through id_name(); a title can only be compared
        // if its parts have been given names here.
        name_texts({0xF0D6, 0xF0EC, 0xF0ED, 0xF0EE, 0xF0F0, 0xF0FB, 0xF0FC, 0xF0FD, 0xF0FE, 0xF0FF, 0xF1D9});
    }
    // Spies on the text placer: its texts, positions, widths and flags.
    struct Placed {
        std::string text;
        int32_t x, y, width;
        uint32_t flags;
        bool operator==(const Placed&) const = default;
        friend void PrintTo(const Placed& p, std::ostream* os) {
            *os << "\"" << p.text << "\" at (" << p.x << ", " << p.y << ") width " << p.width << " flags 0x" << std::hex
                << p.flags;
        }
    };
    // Depends on the test having set a spy on 0x80128620 with two stack words, since the width and
    // flags come from there. A null text pointer is shown as <0> and not followed.
    std::vector<Placed> placed() {
        std::vector<Placed> out;
        for (const auto& c : spied_calls(0x80128620)) {
            out.push_back({c.a[1] == 0 ? "<0>" : string_at(c.a[1]), int32_t(c.a[2]), int32_t(c.a[3]), c.stack[0],
                           uint32_t(c.stack[1])});
        }
        return out;
    }
};

// ---- the text placer ---------------------------------------------------------------

struct PlaceCase {
    const char* name;
    int32_t max_width;
    uint32_t flags;
    uint32_t option;          // the lookup's style
    bool scaled;
    // The width is also the value the placer has to return.
    int32_t x0, y0, w, h;     // where and how large it is drawn
};

TEST_F(PrematchPanel, TextPlacerAlignsScalesAndSqueezes) {
    // The texture is 112 texels wide and has 30 rows, but the text fills only 90 of them.
    // Placement is worked out from the 90.
    descriptor(kText, 112, 30, 90);
    // The point is (200, 100). Centring gives 200 - 90 / 2 = 155 and 100 - 30 / 2 = 85, right
    // alignment 200 - 90 = 110. A limit of 60 squeezes only the width, and a height of 20 moves
    // the top to 100 - 10 = 90 but leaves the width at 90.
    const PlaceCase cases[] = {
        {"centred at its own size", 200, 0, 0x30, false, 155, 85, 90, 30},
        {"squeezed to the maximum width", 60, 0, 0x30, true, 170, 85, 60, 30},
        {"right-aligned", 200, 0x10, 0x30, false, 110, 85, 90, 30},
        {"left-aligned", 200, 0x20, 0x30, false, 200, 85, 90, 30},
        {"bit 5 wins over bit 4", 200, 0x30, 0x30, false, 200, 85, 90, 30},
        {"20 rows high", 344, 2, 0x30, true, 155, 90, 90, 20},
        {"32 rows high, option bit 15", 344, 1, 0x8030, true, 128, 84, 144, 32},
        {"option 0x31", 200, 0x40, 0x31, false, 155, 85, 90, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin_frame();
        spied.clear();
        calls.clear();
        EXPECT_EQ(call(func_80128620, {kCell, kText, 200, 100}, {uint32_t(c.max_width), c.flags}), c.w);
        ASSERT_EQ(calls_to(0x800F0C80).size(), 1u);
        EXPECT_EQ(calls_to(0x800F0C80)[0].a1, c.option);
        if (c.scaled) {
            EXPECT_EQ(list(), (std::vector<DlCommand>{dl(0x80105630), {0xE3000C00, 0x00080000}, scaled_quads()}));
            const auto& q = spied_calls(0x800E7D34);
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].a[1], kTexels);
            EXPECT_EQ(q[0].a[2], 0u);
            EXPECT_EQ(int32_t(q[0].a[3]), c.x0);
            // The scaled path gets the text's own size, 90 by 30, then the drawn size, and the
            // texture width of 112 last as the length of a row.
            EXPECT_EQ(q[0].stack, (std::vector<int32_t>{c.y0, 90, 30, c.w, c.h, 112}));
        } else {
            EXPECT_EQ(list(), (std::vector<DlCommand>{{0xE3000C00, 0}, rectangles()}));
            const auto& r = spied_calls(0x800E7768);
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(int32_t(r[0].a[3]), c.x0);
            // At its own size the whole 112-wide texture is drawn, unused columns included,
            // although x was worked out from the 90 in use.
            EXPECT_EQ(r[0].stack, (std::vector<int32_t>{c.y0, 112, 30, 112, 30}));
        }
    }
}

TEST_F(PrematchPanel, TextPlacerDrawsNothingWithoutATextOrRows) {
    descriptor(kText, 112, 0, 90);
    struct Case {
        const char* name;
        uint32_t text, flags;
    };
    // A text of no rows scaled to a height would divide by 0.
    const Case cases[] = {{"no text", 0, 0}, {"not in the cache", kText + 4, 0}, {"20 rows of none", kText, 2},
                          {"32 rows of none", kText, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four cases have to return width 0 and leave the list empty, so a caller can add up
        // widths without checking for a text first.
        EXPECT_EQ(call(func_80128620, {kCell, c.text, 200, 100}, {344, c.flags}), 0);
        EXPECT_TRUE(list().empty());
    }
}

TEST_F(PrematchPanel, MarksBesideAPoint) {
    // The marks lie evenly around the point: the left one spans 320 - 64 to 320 - 48, the right
    // one 320 + 48 to 320 + 64, and both reach 16 above and below 120. Rectangle coordinates are
    // in quarter pixels, so 272 appears as 0x440.
    call(func_801291EC, {kCell, 320, 120});
    const std::vector<DlCommand> expected = {
        {0xE3000C00, 0},
        {0xFD500000, 0x0016AFAC}, {0xF5500000, 0x07000000}, {0xE6000000, 0}, {0xF3000000, 0x0707F800},
        {0xE7000000, 0}, {0xF5400200, 0}, {0xF2000000, 0x0003C07C},
        // (256, 104)-(272, 136), then mirrored (368, 104)-(384, 136)
        {0xE4440220, 0x004001A0}, {0xE1000000, 0}, {0xF1000000, 0x04000400},
        {0xE4600220, 0x005C01A0}, {0xE1000000, 0x02000000}, {0xF1000000, 0xFC000400},
    };
    EXPECT_EQ(list(), expected);
}

TEST_F(PrematchPanel, LayoutWordsOfACode) {
    struct Case {
        uint32_t code, mode;
        std::vector<uint32_t> words;
        int32_t result;
    };
    const Case cases[] = {
        {15, 1, {0xFFFFFFFF, 0xFFFFFFFF, 0x77, 0x77}, 1},
        {5, 1, {0, 1, 2, 2}, 2},
        {10, 1, {0, 1, 3, 3}, 3},
        {3, 1, {0, 1, 1, 1}, 1},
        {1, 0, {0, 1, 0, 1}, -1},
        {2, 0, {1, 0, 0, 1}, 2},
        {7, 0, {2, 2, 0, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << "/" << c.mode);
        // The words are filled with 0x77 first to show which of them the routine writes. Code 15
        // sets only the first two and leaves the others as they were.
        for (uint32_t i = 0; i < 4; ++i) w32(0x80310000 + 4 * i, 0x77);
        EXPECT_EQ(call(func_80129378, {0x80310000, c.code, c.mode}), c.result);
        // Used here only to read four plain words as two pairs; they are not drawing commands.
        EXPECT_EQ(read_display_list(rdram, 0x80310000, 0x80310010),
                  (std::vector<DlCommand>{{c.words[0], c.words[1]}, {c.words[2], c.words[3]}}));
    }
}

TEST_F(PrematchPanel, ParticipantCard) {
    const uint32_t entry = 0x0C12;
    // A colour is three bytes, so index 2 starts at 2 * 3 = 6. It returns as 0x112233 in the prim
    // command, followed by alpha 0x64.
    w8(0x8016B0AC + 6, 0x11), w8(0x8016B0AD + 6, 0x22), w8(0x8016B0AE + 6, 0x33);
    // The name begins after 25 leading characters, and the card must print from there: the
    // expected text address is the entry's plus 25.
    entries[{entry, 0}] = text("0123456789012345678901234Name");
    // These fakes mix the low byte of the entry, 0x12, into their answers, so the numbers on the
    // card show that the right entry was asked for.
    fake(0x80009C74, [](uint8_t*, zarnet_context* c) { c->r2 = 150 + (U32(c->r4) & 0xFF); });
    fake(0x80009E6C, [](uint8_t*, zarnet_context* c) { c->r2 = 70 + (U32(c->r4) & 0xFF); });
    fake(0x8000A014, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r5) == 2 ? 1 : 2; });
    const uint32_t side = id_text(0xF639, "side"), style = id_text(0xF63D, "style");
    call(func_801283D4, {kCell, entry, 2, 0}, {0, 201});
    const std::vector<DlCommand> expected = {
        dl(0x80105668), dl(0x80105630), {0xFB000000, 0xFFFFFF00}, prim(0x11223364), dl(0x8016B1F0),
        dl(0x80105698), prim(201),
        drawn_text(entries[{entry, 0}] + 25), drawn_text(150 + 0x12), drawn_text(70 + 0x12), drawn_text(side),
        drawn_text(style),
    };
    EXPECT_EQ(list(), expected);
    const int32_t at[5][2] = {{338, 159}, {330, 173}, {346, 173}, {328, 187}, {332, 187}};
    const int32_t pq[5][2] = {{0x30, 0x800}, {0x830, 0x100}, {0x870, 0}, {0x30, 0x100}, {0x30, 0}};
    const auto& pieces = spied_calls(0x800E8E9C);
    ASSERT_EQ(pieces.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(int32_t(pieces[i].a[2]), at[i][0]);
        EXPECT_EQ(int32_t(pieces[i].a[3]), at[i][1]);
        EXPECT_EQ(pieces[i].stack, (std::vector<int32_t>{201, pq[i][0], pq[i][1]}));
    }
}

// ---- the title panel ------------------------------------------------------------------

struct TitleCase {
    const char* name;
    uint16_t state;
    std::string title;
    bool cached;
};

TEST_F(PrematchPanel, TitleLineByGameState) {
    spy(0x80128620, 2);
    spy(0x80127144, 0, [this](const Spied& s, zarnet_context* c) { c->r2 = guest(text("series " + std::to_string(s.a[0]))); });
    // This byte selects the record of 58 bytes in which the lambda below puts the code for screen
    // 1.
    w8(0x800A1B90, 2);
    // Short code 0x81 is bit 7 with index 1, which picks the halfword at 2 * 1.
    w16(0x8016AF84 + 2, 0xF0FE);
    // The final is recognised by comparing this 4 with the word at 0x8003ED44: the rows with 4
    // there are the final, those with 3 come before it.
    w32(0x8009D60C, 4);
    w32(0x800A35AC, 9);
    // Screen 6 prints this number less one, hence the 5 in its title.
    w16(0x800A4170, 6);
    // The series byte of screens 4 and 5 is the low byte of the series word.
    const auto table = [&](uint8_t screen1_code, int32_t final_word, int32_t series_word) {
        w8(0x800B5D3E + 58 * 2, screen1_code);
        w32(0x8003ED44, uint32_t(final_word));
        w32(0x800A4AB0, uint32_t(series_word));
    };
    struct Row {
        TitleCase c;
        uint8_t code;
        int32_t final_word, series;
    };
    // The rows also fix which test comes first. Bits 0x2000 and 0x2010 win over the screen number,
    // a series word that is not -1 wins over the bits 0x10, 0x80 and 0x40, and 0x80 wins over
    // 0x40.
    const Row rows[] = {
        {{"0x2010: text 0xF0EC whatever the screen", 0x2011, id_name(0xF0EC), false}, 0x10, 0, 0},
        {{"0x2000: text 0xF0ED", 0x2006, id_name(0xF0ED), false}, 0x10, 0, 0},
        {{"screen 1, short code", 1, id_name(0xF0FE), false}, 0x81, 0, 0},
        {{"screen 1, cached code", 1, id_name(0xF1D9) + id_name(0xF0FB), true}, 0x10, 0, 0},
        {{"screen 4, final", 4, "rec3" + id_name(0xF0D6) + id_name(0xF0FD), true}, 0, 4, 3},
        {{"screen 4, before the final", 4, "rec3" + id_name(0xF0D6), true}, 0, 3, 3},
        {{"screen 5, final", 5, "rec3" + id_name(0xF0FB) + id_name(0xF0FD), true}, 0, 4, 3},
        {{"screen 5, before the final", 5, "rec3" + id_name(0xF0FB), true}, 0, 3, 3},
        {{"screen 6", 6, id_name(0xF0FE) + "5" + id_name(0xF0FF), true}, 0, 0, 0},
        {{"screen 7", 7, "series 9", false}, 0, 0, 0},
        {{"screen 0, series word", 0, "rec2" + id_name(0xF0FB), true}, 0, 0, 2},
        {{"screen 0, none, bit 0x10", 0x10, id_name(0xF0EC), false}, 0, 0, -1},
        {{"screen 0, none, 0x80 before 0x40", 0xC0, id_name(0xF0F0), false}, 0, 0, -1},
        {{"screen 0, none, 0x40", 0x40, id_name(0xF0EE), false}, 0, 0, -1},
        {{"screen 9, none", 9, id_name(0xF0ED), false}, 0, 0, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.c.name);
        // The slots must be empty before each title, because the last check looks at the first
        // one: it is taken when a title had to be put together and stays free when a ready text
        // was used.
        clear_slots();
        spied.clear();
        table(r.code, r.final_word, r.series);
        w16(pm::kGameState, r.c.state);
        call(func_801288B4, {kCell, 240, 54});
        EXPECT_EQ(placed(), (std::vector<Placed>{{r.c.title, 240, 54, 344, 3}}));
        EXPECT_EQ(w32(kSlots + 0x50) != 0, r.c.cached);
    }
}

TEST_F(PrematchPanel, TitleLineFallsBackWhenNoSlotIsFree) {
    spy(0x80128620, 2);
    put_string(kFallback, "fallback");
    // Takes all 40 slots of 88 bytes. Screen 6 has to put its title together, finds no slot for it
    // and must show the fallback text.
    for (uint32_t i = 0; i < 40; ++i) w32(kSlots + 88 * i + 0x50, 1 + i), w32(kSlots + 88 * i + 0x54, 1);
    w16(pm::kGameState, 6);
    call(func_801288B4, {kCell, 240, 54});
    EXPECT_EQ(placed(), (std::vector<Placed>{{"fallback", 240, 54, 344, 3}}));
}

TEST_F(PrematchPanel, NamesOfScreenSeven) {
    spy(0x80128620, 2);
    put_string(0x800A342A + 24 * 6, "Seat six");
    put_string(0x800A342A + 24 * 9, "Seat nine");
    w16(0x800A4170, 4);
    // The names are found in two steps: the indices 1 and 2 select the bytes 6 and 9, and these
    // select the 24-byte name records.
    w16(0x800A4174, 1), w16(0x800A4176, 2);
    w8(0x800A43EC + 1, 6), w8(0x800A43EC + 2, 9);
    w8(0x8016B0FC, uint8_t(-60)), w8(0x8016B0FD, 4), w16(0x8016B0FE, 18);
    w8(0x8016B100, 60), w8(0x8016B101, uint8_t(-4)), w16(0x8016B102, uint16_t(-18));
    for (uint32_t i = 0; i < 4; ++i) {
        participant_texts[i] = text("P" + std::to_string(i));
        participant_names[i] = text("N" + std::to_string(i));
    }
    put_string(0x80174C70, "&");
    put_string(0x80174C74, ".");
    w16(pm::kGameState, 0x17);
    call(func_80128C00, {kCell, 240, 160});
    EXPECT_EQ(placed(), (std::vector<Placed>{{"Seat six", 180, 164, 180, 0x11},
                                             {"Seat nine", 300, 156, 180, 0x21},
                                             {"P0", 180, 182, 172, 0x10},
                                             {"P1", 300, 138, 172, 0x20}}));
    spied.clear();
    // Without bit 0x10 the second lines hold the names in pairs, joined by the two separator
    // strings, in place of a single participant text.
    w16(pm::kGameState, 0x07);
    call(func_80128C00, {kCell, 240, 160});
    const auto names = placed();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], (Placed{"N0&N1.", 180, 182, 172, 0x10}));
    EXPECT_EQ(names[3], (Placed{"N2&N3.", 300, 138, 172, 0x20}));
}

TEST_F(PrematchPanel, NamesOfTheOtherScreensByLayoutList) {
    spy(0x80128620, 2);
    for (uint32_t i = 0; i < 4; ++i) participant_texts[i] = text("P" + std::to_string(i));
    struct Case {
        uint16_t state;
        uint32_t list;
        size_t entries; // before the ending 0 (4 = a full list)
    };
    // Bit 0x10 is looked at before 0x20, as state 0x30 uses the first list. The last case checks
    // the other end of a list: with no entry of 0 it stops after four.
    const Case cases[] = {{0x10, 0x8016B0B8, 2}, {0x30, 0x8016B0B8, 4}, {0x20, 0x8016B0D4, 3},
                          {0x80, 0x8016B0C4, 1}, {0x40, 0x8016B0E8, 0}, {0x00, 0x8016B0E8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state);
        spied.clear();
        // Comes before the list itself is written, because the lists touch: the fourth entry at
        // 0x8016B0B8 + 12 is where the list for 0x80 begins. Any entry read from a wrong list or
        // past the fourth shows up as an extra text.
        for (uint32_t a = 0x8016B0B8; a < 0x8016B0FC; a += 4) w32(a, 0x0101FFFF); // neighbours: never ends
        for (uint32_t i = 0; i < 4; ++i) {
            // An entry is two signed offsets and a halfword of flags. Flags of 0 end the list, and
            // otherwise go to the placer unchanged.
            w8(c.list + 4 * i, uint8_t(10 * i)), w8(c.list + 4 * i + 1, uint8_t(-int(i)));
            w16(c.list + 4 * i + 2, i < c.entries ? uint16_t(0x100 + i) : 0);
        }
        w16(pm::kGameState, c.state);
        call(func_80128C00, {kCell, 240, 160});
        std::vector<Placed> expected;
        for (uint32_t i = 0; i < c.entries; ++i) {
            expected.push_back({"P" + std::to_string(i), 240 + 10 * int32_t(i), 160 - int32_t(i), 180, 0x100 + i});
        }
        EXPECT_EQ(placed(), expected);
    }
}

TEST_F(PrematchPanel, WholePanel) {
    spy(0x80128620, 2);
    spy(0x801288B4, 0);
    spy(0x80128C00, 0);
    fake(0x801277AC, [](uint8_t*, zarnet_context* c) { c->r2 = guest(0x80290100); });
    put_string(0x80290100, "<series>");
    w16(0x8016A5C8, 123);
    // The grey 0x40 is repeated for red, green and blue, and only the low byte of 0x1C8 becomes
    // the alpha.
    call(func_80128FF8, {kCell, 0x40, 0x1C8, 0x1FF80});
    std::vector<DlCommand> expected = {prim(0x40404000 | 0xC8), {0xFB000000, 0}, dl(0x80105668)};
    const auto block = fixed_block();
    expected.insert(expected.end(), block.begin(), block.end());
    expected.push_back(drawn_picture(123));
    expected.push_back(dl(0x80105698));
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(spied_calls(0x801288B4).at(0).a[1], 240u);
    EXPECT_EQ(spied_calls(0x801288B4).at(0).a[2], 54u);
    EXPECT_EQ(placed(), (std::vector<Placed>{{"<series>", 240, 76, 344, 3}}));
    EXPECT_EQ(spied_calls(0x80128C00).at(0).a[1], 240u);
    EXPECT_EQ(spied_calls(0x80128C00).at(0).a[2], 160u);
    const auto& picture = spied_calls(0x800E8B6C).at(0);
    EXPECT_EQ(picture.a[2], 240u);
    EXPECT_EQ(picture.a[3], 160u);
    EXPECT_EQ(picture.stack, (std::vector<int32_t>{-128, 0, 0xC00}));
}

// ---- scene nodes and the scene step's epilogue ---------------------------------------------

TEST_F(PrematchPanel, NodeChainIsSetUpAgainOnEveryCall) {
    std::vector<std::string> order;
    fake(0x80001800, [this, &order](uint8_t*, zarnet_context* c) {
        order.push_back("init " + std::to_string(U32(c->r5)));
        EXPECT_EQ(U32(c->r6), 0u);
        EXPECT_EQ(U32(c->r7), 0u);
        EXPECT_EQ(w32(U32(c->r29) + 16), 0u);
        // Clears the node, so nothing written in the first round can satisfy the checks of the
        // second.
        for (uint32_t i = 0; i < 0x20; i += 4) w32(U32(c->r4) + i, 0);
    });
    fake(0x800018D4, [this, &order](uint8_t*, zarnet_context* c) {
        EXPECT_EQ(U32(c->r5), 1u);
        const uint32_t node = U32(c->r4);
        order.push_back("attach");
        // Gives each node a slot address of its own, 0x80338CE0 for the first, so a depth written
        // through the wrong node would be noticed.
        w32(node + 0x14, 0x80330000 + (node & 0xFFF0));
    });
    fake(0x8000186C, [&order](uint8_t*, zarnet_context*) { order.push_back("slot"); });
    const uint32_t nodes[3] = {0x80118CE0, 0x80118AE0, 0x80119188};
    const uint32_t depths[3] = {0x46800000, 0x46800000, 0xC6800000};
    for (int round = 0; round < 2; ++round) {
        order.clear();
        EXPECT_EQ(uint32_t(call(func_80128230, {0x1234, 0x80119999})), nodes[0]);
        // The order within a node matters: its slot pointer at +0x14 exists only after the attach
        // call, and the depth is written through it.
        EXPECT_EQ(order, (std::vector<std::string>{"init 0", "attach", "slot", "init 3", "attach", "slot", "init 5",
                                                   "attach", "slot"}));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(w32(nodes[k]), 0x1234u);
            // The nodes are linked through +8, and the last one continues with the address the
            // caller passed in.
            EXPECT_EQ(w32(nodes[k] + 8), k < 2 ? nodes[k + 1] : 0x80119999u);
            EXPECT_EQ(w32(nodes[k] + 0x0C), 0x80105570u);
            EXPECT_EQ(w32(nodes[k] + 0x10), 0x801055B0u);
            EXPECT_EQ(w32(w32(nodes[k] + 0x14) + 0x24), depths[k]);
        }
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

TEST_F(PrematchPanel, EpilogueRestoresTheScenesStepRegisters) {
    // The epilogue is entered without its prologue, so the frame with s0 to s4 and the return
    // address is built by hand.
    const uint32_t frame = push_frame(frames::scene_step_epilogue::kSize);
    for (uint32_t i = 0; i < 5; ++i) frame_word(int(frames::scene_step_epilogue::kS0 + 4 * i), 0x1000 + i);
    frame_word(frames::scene_step_epilogue::kRa, 0x80222222);
    reg(2, 0x55);
    ASSERT_TRUE(run(func_80126590));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + int(i)), 0x1000 + i);
    EXPECT_EQ(reg(31), 0x80222222u);
    // The literal 0x50 holds the frame size fixed separately from the constant used to build it.
    EXPECT_EQ(U32(ctx.r29), frame + 0x50);
    // The result in v0 has to survive the restoring of the registers.
    EXPECT_EQ(v0(), 0x55u);
}

} // namespace
