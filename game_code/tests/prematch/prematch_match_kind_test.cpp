// The pre-match match-kind screen: slot markers laid out by the game state,
// confirmed and withdrawn per controller over several frames, preset rows of
// slot controllers, and the item list chosen by the game state with joins,
// dimming and the selection moved off a hidden item.
#include <algorithm>
#include <array>

#include "prematch_panels_fixture.hpp"

// Tests the routines that lay out one marker per controller slot, take confirmations, apply a
// preset row and fill the item list. They share panel 18, where object 0 is the header, 1 to 8 are
// the items and 9 to 12 the markers, along with the controller words and one wait word per marker.
// Game state picks the layout or the list; the panel's selection decides whether markers or items
// show. The layout routine has to run before the per-frame one, because it sets the wait words
// that the frames then clear.
GAME_DECL(8014ACDC);
GAME_DECL(8014AE10);
GAME_DECL(8014AF5C);
GAME_DECL(8014AFBC);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;

// Four words, one per marker: 1 while a shown marker waits for its confirmation, 0 once confirmed
// or when hidden.
constexpr uint32_t kWait = 0x801190C8;
// Pairs of 16-bit x and y. Marker j of a layout uses entry layout + j, so marker 1 of layout 4 is
// entry 5, at (50, 105) in these tests.
constexpr uint32_t kPositions = 0x80170B3C;
// Rows of six bytes: byte 0 is the number of controllers an item needs, bytes 2 to 5 are the
// controllers given to the four slots.
constexpr uint32_t kPresets = 0x8016F898;
constexpr uint32_t kButtons = 0x8009B14A; // + 12n
constexpr uint32_t kLists[] = {0x80170694, 0x8017069C, 0x801706A4, 0x801706AC, 0x801706B8,
                               0x801706C0, 0x801706C8, 0x801706D0, 0x801706D8, 0x801706E0,
                               0x801706EC, 0x801706F4, 0x80170700, 0x8017070C, 0x80170714};

class PrematchMatchKind : public PrematchPanels {
protected:
    void SetUp() override {
        PrematchPanels::SetUp();
        make_panel(18, 13);
        make_panel(31, 10);
        // Layouts 0, 4, 8, 12: marker j of layout k at (10k + j, 100 + k);
        // layout 8 has no place for marker 2.
        for (int16_t k = 0; k < 16; ++k) {
            w16(kPositions + 4 * uint32_t(k), uint16_t(10 * k));
            w16(kPositions + 4 * uint32_t(k) + 2, uint16_t(100 + k));
        }
        // An x of 0xFFFF means no place, so the marker stays hidden even when its slot has a
        // controller.
        w16(kPositions + 4 * 10, 0xFFFF);
        // The items' template x: 20, 40, ... and object 0's 4.
        w16(templ(18, 0), 4);
        for (uint32_t i = 1; i <= 8; ++i) w16(templ(18, i), uint16_t(20 * i));
        // Right links 1 -> 2 -> ... -> 8 -> 1 for the selection move.
        for (uint32_t i = 1; i <= 8; ++i) link(18, i, 9, i % 8 + 1);
        w32(st::kSoundCue, 0xFFFFFFFF);
        controllers({0, 0, 0, 0});
        w32(st::kConnected, 4);
    }
    // A slot holds a controller number from 1 to 4; zero or a negative number leaves it undriven.
    void controllers(std::array<int32_t, 4> c) {
        for (uint32_t j = 0; j < 4; ++j) w32(st::kControllers + 4 * j, uint32_t(c[j]));
    }
    // Controller numbers start at 1, so b[0] belongs to controller 1 and goes to kButtons + 12.
    // The frame input is a separate word that defaults to nothing pressed.
    void buttons(std::array<uint16_t, 4> b, uint16_t frame_input = 0) {
        for (uint32_t n = 1; n <= 4; ++n) w16(kButtons + 12 * n, b[n - 1]);
        w16(st::kFrameInput, frame_input);
    }
    uint32_t marker(uint32_t j) const { return object(18, 9 + j); }
    bool hidden(uint32_t o) const { return (w16(o + of::kFlags) & 1) != 0; }
    // Bytes are signed because -1 ends a list.
    void list(uint32_t at, std::vector<int8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), uint8_t(bytes[i]));
    }
    std::vector<uint16_t> item_kinds() const {
        std::vector<uint16_t> out;
        for (uint32_t i = 1; i <= 8; ++i) out.push_back(w16(object(18, i) + of::kKind));
        return out;
    }
};

// The state bits have a precedence: 0x10 wins over 0x80, as 0x0090 gives layout 0, and 0x80 wins
// over 0x40, as 0x00C0 gives layout 4. Without these bits layout 8 is used. A nonzero a0 hides all
// four markers whatever the state.
TEST_F(PrematchMatchKind, MarkersLaidOutByGameStateForDrivenSlotsOnly) {
    struct Case {
        uint16_t state;
        uint32_t a0;
        int32_t layout; // -1 none
    };
    const Case cases[] = {
        {0x0010, 0, 0}, {0x0090, 0, 0}, {0x0080, 0, 4}, {0x00C0, 0, 4},
        {0x0040, 0, 12}, {0x0000, 0, 8}, {0x0003, 0, 8}, {0x0010, 1, -1},
    };
    controllers({2, 0, 1, -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " a0 " << c.a0);
        w16(st::kGameState, c.state);
        for (uint32_t j = 0; j < 4; ++j) {
            // Starting values that neither outcome keeps: a shown marker ends with flags 0 and
            // wait 1, a hidden one with wait 0.
            w16(marker(j) + of::kFlags, 0x0005);
            w32(kWait + 4 * j, 7);
        }
        call_low(func_8014ACDC, {c.a0});
        const int32_t ctl[] = {2, 0, 1, -1};
        for (uint32_t j = 0; j < 4; ++j) {
            const int32_t k = c.layout + int32_t(j);
            // Entry 10 is the missing place: slot 2 has controller 1, yet under layout 8 its
            // marker stays hidden and does not wait.
            const bool shown = c.layout >= 0 && ctl[j] > 0 && k != 10;
            EXPECT_EQ(hidden(marker(j)), !shown) << j;
            EXPECT_EQ(w32(kWait + 4 * j), shown ? 1u : 0u) << j;
            EXPECT_EQ(w16(marker(j) + of::kKind), shown ? 0x2400 + ctl[j] : 0x2400) << j;
            if (shown) {
                EXPECT_EQ(w16(marker(j) + of::kFlags), 0u) << j;
                EXPECT_EQ(f32(marker(j) + of::kX), float(10 * k)) << j;
                EXPECT_EQ(f32(marker(j) + of::kY), float(100 + k)) << j;
            }
        }
    }
}

// Frames build on each other, so their order matters. Button 0x4000 depends on the controller's
// own marker: while it still waits the result is 0x200, and once it is confirmed the press
// withdraws and all driven markers wait again.
TEST_F(PrematchMatchKind, MarkersConfirmedAndWithdrawnPerControllerOverFrames) {
    controllers({1, 2, 0, 4});
    w16(st::kGameState, 0x0010);
    call_low(func_8014ACDC, {0});
    struct Frame {
        std::array<uint16_t, 4> pads;
        uint16_t frame_input;
        // 0x12 while the screen goes on, 0x200 to go back, -1 when all are confirmed. The frame
        // that clears the last wait word still returns 0x12; -1 and header 0x2100 follow one frame
        // later.
        int32_t result;
        std::array<uint32_t, 4> wait;
        int32_t cue;
        uint16_t header;
    };
    const Frame frames[] = {
        // Nothing pressed: three markers wait.
        {{0, 0, 0, 0}, 0, 0x12, {1, 1, 0, 1}, -1, 0x2101},
        // Controller 1 confirms.
        {{0x8000, 0, 0, 0}, 0, 0x12, {0, 1, 0, 1}, 0x418, 0x2101},
        // Controller 2 asks to go back while controller 4 confirms: both count.
        {{0, 0x4000, 0, 0x8000}, 0, 0x200, {0, 1, 0, 0}, 0x418, 0x2101},
        // The menu controller's A confirms every waiting marker.
        {{0, 0, 0, 0}, 0x1000, 0x12, {0, 0, 0, 0}, 0x418, 0x2101},
        // All confirmed.
        {{0, 0, 0, 0}, 0, -1, {0, 0, 0, 0}, -1, 0x2100},
        // Controller 4 withdraws: every driven marker waits again.
        {{0, 0, 0, 0x4000}, 0, 0x12, {1, 1, 0, 1}, 0x403, 0x2101},
    };
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(n++);
        buttons(f.pads, f.frame_input);
        // Reset each frame so that the cue read below belongs to this frame alone.
        w32(st::kSoundCue, 0xFFFFFFFF);
        EXPECT_EQ(call_low(func_8014AE10, {}), f.result);
        for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(w32(kWait + 4 * j), f.wait[j]) << j;
        EXPECT_EQ(int32_t(w32(st::kSoundCue)), f.cue);
        EXPECT_EQ(w16(object(18, 0) + of::kKind), f.header);
    }
    // Slot 2 has no controller: its marker stays hidden throughout.
    EXPECT_TRUE(hidden(marker(2)));
    EXPECT_EQ(w16(marker(0) + of::kFlags) & 2, 0) << "the withdrawal laid the markers out again";
}

TEST_F(PrematchMatchKind, PresetRowSetsSlotControllersAndShowsTheirMarkers) {
    const uint8_t rows[][6] = {{1, 0, 1, 0, 0, 0}, {2, 0, 1, 2, 0, 0}, {3, 0, 3, 0, 1, 2}};
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t i = 0; i < 6; ++i) w8(kPresets + 6 * r + i, rows[r][i]);
    }
    w16(st::kGameState, 0x0010);
    // Only the low byte counts: 0x302 picks row 2, whose last four bytes 3, 0, 1, 2 go to the
    // slots. Marker 1 is therefore hidden and marker 0 gets kind 0x2403.
    call_low(func_8014AF5C, {0x302}); // low byte: row 2
    for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(w32(st::kControllers + 4 * j), rows[2][2 + j]) << j;
        EXPECT_EQ(w16(marker(j) + of::kKind), 0x2400 + rows[2][2 + j]) << j;
        EXPECT_EQ(hidden(marker(j)), rows[2][2 + j] == 0) << j;
    }
}

// The state alone does not settle the list: 0x1000 gives different lists for two and three
// entrants, and states with bit 0x4 also depend on item 1's value and the driven slots.
TEST_F(PrematchMatchKind, ItemListChosenByGameState) {
    // Each list names one kind of its own: list i -> item kind 0x700 + i.
    for (uint32_t i = 0; i < std::size(kLists); ++i) list(kLists[i], {int8_t(i), -1});
    struct Case {
        uint16_t state;
        int16_t entrants, value1;
        std::array<int32_t, 4> ctl;
        uint32_t list;
    };
    const Case cases[] = {
        {0x1000, 2, 0, {0, 0, 0, 0}, 0x8017070C},  {0x1020, 2, 0, {0, 0, 0, 0}, 0x80170714},
        {0x1000, 3, 0, {0, 0, 0, 0}, 0x80170694},  {0x0002, 0, 0, {0, 0, 0, 0}, 0x80170694},
        {0x0022, 0, 0, {0, 0, 0, 0}, 0x8017069C},  {0x0006, 0, 0, {0, 0, 0, 0}, 0x80170694},
        {0x0014, 0, 0, {0, 0, 0, 0}, 0x801706A4},  {0x0004, 0, 3, {1, 0, 2, 2}, 0x801706B8},
        {0x0005, 0, 3, {1, 0, 2, 0}, 0x801706C0},  {0x0004, 0, 4, {1, 0, 0, 0}, 0x801706AC},
        {0x0004, 0, 1, {1, 1, 0, 0}, 0x801706D0},  {0x0005, 0, 0, {1, 1, 0, 2}, 0x801706D8},
        {0x0004, 0, 2, {1, 0, 0, 2}, 0x801706C8},  {0x004B, 0, 0, {0, 0, 0, 0}, 0x80170700},
        {0x002B, 0, 0, {0, 0, 0, 0}, 0x801706F4},  {0x008B, 0, 0, {0, 0, 0, 0}, 0x801706EC},
        {0x001B, 0, 0, {0, 0, 0, 0}, 0x801706E0},  {0x000B, 0, 0, {0, 0, 0, 0}, 0x801706E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.list);
        w16(st::kGameState, c.state);
        w16(st::kEntrantCount, uint16_t(c.entrants));
        w16(object(18, 1) + of::kValue, uint16_t(c.value1));
        controllers(c.ctl);
        // A nonzero selection brings up the items; with 0 the routine would show the markers
        // instead.
        w16(record(18) + 4, 1);
        call_low(func_8014AFBC, {0});
        // The list's index is also the byte it holds: 0x8017070C is index 13, so item 1 must get
        // kind 0x70D.
        const uint32_t i = uint32_t(std::find(std::begin(kLists), std::end(kLists), c.list) - std::begin(kLists));
        EXPECT_EQ(w16(object(18, 1) + of::kKind), 0x700 + i);
        EXPECT_TRUE(hidden(object(18, 2)));
        for (uint32_t j = 0; j < 4; ++j) EXPECT_TRUE(hidden(marker(j))) << "markers hidden while items show";
    }
}

// Byte 0x27 is a join: it hides its own item and moves the object before it halfway towards the
// hidden place. In third place it puts item 2 at (40 + 60) / 2 = 50; in first place it puts the
// header at (4 + 20) / 2 = 12.
TEST_F(PrematchMatchKind, ItemListJoinsDimsAndMovesTheSelection) {
    w16(st::kGameState, 0x0001);
    controllers({1, 2, 0, 0});
    // Preset rows by item kind's low byte: controllers needed = the low byte.
    for (uint32_t e = 0; e < 8; ++e) w8(kPresets + 6 * e, uint8_t(e));
    // Items that need more than two controllers are dimmed, which here means kinds 0x703 and up.
    w32(st::kConnected, 2);
    struct Case {
        std::vector<int8_t> bytes;
        int16_t selection;
        std::vector<uint16_t> kinds;
        std::vector<uint32_t> dimmed; // items with bit 0x8
        float x0, x1, x2;             // +0x40 of objects 0, 1, 2 afterwards
        int16_t selection_after;
    };
    const Case cases[] = {
        {{1, 2, 0x27, 3, -1}, 1,
         {0x701, 0x702, 0xFFFF, 0x703, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {4}, -1, 20, 50, 1},
        // A join in the first place hides item 1 and centres the header.
        {{0x27, 2, -1}, 1, {0xFFFF, 0x702, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {}, 12, -1, 40, 2},
        // An empty list hides all eight; the selection cannot move.
        {{-1}, 3, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {}, -1, -1, -1, 3},
        // Nine bytes: only eight items take them. Item 5 is dimmed, so the
        // selection walks right past the dimmed ones to item 1.
        {{0, 1, 2, 3, 4, 5, 6, 7, 7, -1}, 5,
         {0x700, 0x701, 0x702, 0x703, 0x704, 0x705, 0x706, 0x707}, {4, 5, 6, 7, 8}, -1, 20, 40, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        list(0x80170694, c.bytes);
        for (uint32_t i = 0; i <= 8; ++i) {
            // Bit 0x8 starts set, so an item that is not dimmed must have it cleared; an x of -1
            // afterwards shows that the object was not placed.
            w16(object(18, i) + of::kFlags, 0x8);
            f32(object(18, i) + of::kX, -1);
        }
        // Marker 0 is the object right after item 8, where a ninth list byte would land.
        w16(marker(0) + of::kKind, 0x1234);
        w16(record(18) + 4, uint16_t(c.selection));
        // A selection on a hidden or dimmed item follows the right links to the first usable one:
        // from 5 it passes 6, 7 and 8 and wraps to 1. With no usable item it stays where it was.
        call_low(func_8014AFBC, {0});
        EXPECT_EQ(item_kinds(), c.kinds);
        for (uint32_t i = 1; i <= 8; ++i) {
            const bool dim = std::find(c.dimmed.begin(), c.dimmed.end(), i) != c.dimmed.end();
            // Bit 0x8 is checked only on items that show; a hidden item may keep it.
            if (c.kinds[i - 1] != 0xFFFF) EXPECT_EQ((w16(object(18, i) + of::kFlags) & 8) != 0, dim) << i;
            EXPECT_EQ(hidden(object(18, i)), c.kinds[i - 1] == 0xFFFF) << i;
        }
        EXPECT_EQ(f32(object(18, 0) + of::kX), c.x0);
        EXPECT_EQ(f32(object(18, 1) + of::kX), c.x1);
        EXPECT_EQ(f32(object(18, 2) + of::kX), c.x2);
        EXPECT_EQ(h16(record(18) + 4), c.selection_after);
        EXPECT_EQ(w16(object(18, 0) + of::kKind), 0x2101);
        EXPECT_EQ(w16(marker(0) + of::kKind), 0x2400 + 0) << "markers hidden, and no list byte spilled into them";
    }
}

TEST_F(PrematchMatchKind, SelectionZeroShowsMarkersAndA0MarksPanel31) {
    w16(st::kGameState, 0x0010);
    controllers({3, 0, 0, 0});
    w16(record(18) + 4, 0);
    w16(record(18) + 0x0A, 9);
    list(0x80170694, {1, 2, -1});
    // A kind that would turn into 0xFFFF or a list entry if the item branch ran.
    for (uint32_t i = 1; i <= 8; ++i) w16(object(18, i) + of::kKind, 0x0701);
    call_low(func_8014AFBC, {0});
    EXPECT_EQ(w16(marker(0) + of::kKind), 0x2403);
    EXPECT_EQ(w32(kWait), 1u);
    for (uint32_t i = 1; i <= 8; ++i) EXPECT_TRUE(hidden(object(18, i))) << i;
    EXPECT_EQ(w16(object(18, 1) + of::kKind), 0x0701) << "kinds untouched on the marker screen";
    EXPECT_EQ(w16(record(18) + 0x0A), 9u);
    EXPECT_EQ(w16(object(31, 9) + of::kFlags) & 2, 0);

    // With a0 set, the call marks object 9 of panel 31 with bit 0x2 and zeroes the word at +0x0A,
    // which the call with a0 = 0 left at 9.
    call_low(func_8014AFBC, {1});
    EXPECT_EQ(w16(object(31, 9) + of::kFlags) & 2, 2);
    EXPECT_EQ(w16(record(18) + 0x0A), 0u);
    EXPECT_EQ(w16(object(18, 0) + of::kKind), 0x2101);
}

} // namespace
