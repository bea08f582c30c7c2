// The front-end flow state machine frame by frame, with the screens it
// runs: the controller-pak manager, the result list, the item preview and
// the text pages. Fading draw requests, sounds, the save routines and the
// scene routines are recorders; the scene "increments" the state frame
// counter before each step as the scenes do.
#include <string>
#include <vector>

#include "pick_fixture.hpp"

// Checks the flow step by planting state, fade, counter, cursor and choice words in emulated
// memory, running the step and reading back both the words and the calls it made. enter() plants a
// state, frame() runs one step, and the draw, sound and trace lists hold what came out. draws and
// sounds cover just the last frame, whereas trace grows until a test clears it. Memory carries
// over from case to case within a test, so the order of cases matters in several tables.
// NoteManager and ResultList extend the fixture with a simulated note store and with result rows
// written straight into memory.
GAME_DECL(80102D14);
GAME_DECL(8010128C);
GAME_DECL(80102C7C);
GAME_DECL(80102B18);
GAME_DECL(80102080);
GAME_DECL(80101C84);
GAME_DECL(80102824);
GAME_DECL(801025DC);

namespace {

using namespace pick_test;

// Widths differ among these addresses: kScreen, kReturn, kCountdown, kRowCount and the button
// words are accessed with w16, the other scalars with w32. kScreen and kReturn are the two halves
// of one word, so a 32-bit write to kScreen would also overwrite kReturn.
constexpr uint32_t kState = 0x800A33B4;
constexpr uint32_t kCounter = 0x8009B0C8;
constexpr uint32_t kLevel = 0x80118A94;
constexpr uint32_t kArgument = 0x800A3FCC;
constexpr uint32_t kCursor = 0x8009D5D0;
constexpr uint32_t kMode = 0x800A4020;
constexpr uint32_t kExit = 0x8003ED30;
constexpr uint32_t kScreen = 0x8003ED34;
constexpr uint32_t kReturn = 0x8003ED36;
constexpr uint32_t kChoice = 0x80118130;
constexpr uint32_t kCountdown = 0x80176628;
constexpr uint32_t kPhase = 0x80119264;
constexpr uint32_t kRows = 0x80118180;
constexpr uint32_t kRowCount = 0x800A4170;
// Three separate button words: the prompts react to pressed, the note and preview lists move on
// repeat, and the text pages watch Z in held. A test must put the key in the right argument of
// frame().
constexpr uint32_t kPressed = 0x80119286, kHeld = 0x80119284, kRepeat = 0x80119288;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStartButton = 0x1000, kUp = 0x0800, kDown = 0x0400;

// One recorded draw call. key is the first argument as passed: a text id, a text address
// (typewriter test) or, for kind 'n', the number itself.
struct Draw {
    char kind; // 't' text, 'c' copy, 'n' number
    uint32_t key;
    int32_t x, y;
    uint32_t data, mode;
    // Memberwise equality lets a test compare a whole vector of draws in order; operator<< below
    // makes a mismatch readable.
    bool operator==(const Draw&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Draw& d) {
    char text[96];
    std::snprintf(text, sizeof text, "{%c %X (%d, %d) data %X mode %X}", d.kind, d.key, d.x, d.y, d.data, d.mode);
    return os << text;
}

class FlowTest : public PickTest {
protected:
    std::vector<Draw> draws;
    std::vector<int32_t> sounds;
    std::vector<std::string> trace;

    void SetUp() override {
        PickTest::SetUp();
        // Builds one recorder per kind. The inner lambda copies kind because the outer parameter
        // is gone by the time the game code calls it.
        const auto drawer = [this](char kind) {
            return [this, kind](uint8_t*, zarnet_context* c) {
                // The first four arguments arrive in r4 to r7. The fifth lies on the stack at sp +
                // 16, above the 16 bytes the MIPS calling convention reserves for those four
                // registers.
                draws.push_back({kind, U32(c->r4), int32_t(U32(c->r5)), int32_t(U32(c->r6)), U32(c->r7),
                                 w32(U32(c->r29) + 16)});
                c->r2 = zarnet_sext32(0xFFFFFFFF);
            };
        };
        fake(0x800E9B68, drawer('t'));
        fake(0x800E9C74, drawer('c'));
        fake(0x800E9D80, drawer('n'));
        fake(0x80015DC0, [this](uint8_t*, zarnet_context* c) { sounds.push_back(int32_t(U32(c->r4))); });
        for (uint32_t vram : {0x800F67F0u, 0x800F85ACu, 0x80165F30u, 0x80165EE0u, 0x80146584u, 0x80168A90u,
                              0x80167FBCu, 0x801645B8u, 0x8015FA48u, 0x80160560u, 0x800164FCu, 0x80166C34u,
                              0x8014BE08u, 0x8014AFBCu, 0x80166498u, 0x8014D5E8u, 0x80150400u, 0x801597F0u,
                              0x8015AD00u, 0x8000B628u, 0x800F716Cu, 0x80157EECu, 0x8012B1D8u, 0x80123680u,
                              0x8011BB50u, 0x8011DF8Cu, 0x8011DE94u, 0x8011DAA8u, 0x80158FBCu, 0x801534FCu,
                              0x80157A34u, 0x80158318u, 0x800FC054u, 0x800F5C2Cu, 0x800F5CF4u}) {
            // vram is captured by value, so each recorder writes its own address. The entry is the
            // address plus r4 and r5 as signed decimals, and r5 is written even if the caller did
            // not set it. The result is 0 until a test installs another fake at the same address.
            fake(vram, [this, vram](uint8_t*, zarnet_context* c) {
                char text[64];
                std::snprintf(text, sizeof text, "%08X %d %d", vram, int32_t(U32(c->r4)), int32_t(U32(c->r5)));
                trace.push_back(text);
                c->r2 = 0;
            });
        }
        for (uint32_t i = 0; i < 9; ++i) w8(0x800A440E + i, 0);
    }

    int32_t state() const { return int32_t(w32(kState)); }
    int32_t counter() const { return int32_t(w32(kCounter)); }
    int32_t level() const { return int32_t(w32(kLevel)); }

    // One frame of the scene: the counter moves on, then the step runs.
    void frame(uint16_t pressed = 0, uint16_t held = 0, uint16_t repeat = 0) {
        // The increment comes before the step, so after enter() the first step sees counter 1, and
        // planting 16 makes the step see 17.
        w32(kCounter, w32(kCounter) + 1);
        w16(kPressed, pressed);
        w16(kHeld, held);
        w16(kRepeat, repeat);
        // Clearing here means that after a loop of frames the two lists describe its last frame
        // alone; trace is left to accumulate.
        draws.clear();
        sounds.clear();
        call(func_80102D14, {w32(kState)});
    }
    // Leaves kArgument, kMode, kCursor, kChoice and kPhase as they were, so a test has to set the
    // ones its state depends on.
    void enter(int32_t s, int32_t fade = 0) {
        w32(kState, uint32_t(s));
        w32(kCounter, 0);
        w32(kLevel, uint32_t(fade));
    }
    // Compares from position 0, so a bare address matches whatever the arguments were. A prefix
    // ending in a number also matches longer numbers: "80165F30 4" would accept "80165F30 48 0".
    bool traced(const std::string& prefix) const {
        for (const auto& t : trace) {
            if (t.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
};

// ---- the step, fades and exits -----------------------------------------------------------------

TEST_F(FlowTest, CounterClampAndSilence) {
    enter(84);
    w32(kCounter, 0x9000);
    // Called directly, because frame() would first add one to the planted counter. 0x9000 lies
    // above 0x7FFF, the largest positive 16-bit value, and is pulled down to it.
    call(func_80102D14, {84});
    EXPECT_EQ(counter(), 0x7FFF);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(int32_t(w32(0x80118140)), -1);
}

TEST_F(FlowTest, State44FadesInTwelveStepsAndEndsOnTheThirteenth) {
    enter(44, -192);
    // The fade reaches -192 + 16 * 12 = 0 on frame 12 with the state still 44. Noticing the end
    // takes one more frame, which also resets the counter.
    for (int i = 1; i <= 12; ++i) {
        frame();
        EXPECT_EQ(level(), -192 + 16 * i);
        EXPECT_EQ(state(), 44);
    }
    frame();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(counter(), 0);
}

TEST_F(FlowTest, ExitsAndTheirFlowWords) {
    struct Case {
        int32_t state, fade, frames, exit, ret;
    };
    // State 1 has to stay last, since the check after the loop reads the state word it leaves
    // behind.
    const Case cases[] = {
        {95, -200, 3, -5, 33}, // -232, -255 (clamped), then the action
        {97, 200, 3, -6, 0},
        {99, 240, 2, -3, 0},
        {1, -250, 2, -2, 33},
    };
    for (const Case& c : cases) {
        enter(c.state, c.fade);
        // Only the exit word is reset between cases. kReturn keeps the previous value, so state 97
        // must actively write 0 over the 33 left by state 95.
        w32(kExit, 0);
        for (int i = 0; i < c.frames; ++i) frame();
        EXPECT_EQ(int32_t(w32(kExit)), c.exit) << "state " << c.state;
        EXPECT_EQ(int16_t(w16(kReturn)), c.ret) << "state " << c.state;
    }
    EXPECT_EQ(state(), 1) << "state 1 keeps its state word";
}

TEST_F(FlowTest, State102RunsIntoTheExitWorkOnTheNextFrame) {
    enter(102, 250);
    frame();
    // 250 + 8 = 258 is stored as it is on this frame; the exit work of state 103 on the next one
    // brings the level to 255.
    EXPECT_EQ(level(), 258);
    EXPECT_EQ(state(), 103);
    EXPECT_FALSE(traced("800F67F0"));
    frame();
    EXPECT_TRUE(traced("800F67F0"));
    EXPECT_EQ(int32_t(w32(kExit)), -1);
    EXPECT_EQ(w16(kReturn), 1);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(level(), 255);
}

TEST_F(FlowTest, UnknownAndExitStatesSaveTheSettings) {
    for (int32_t s : {0, 2, 30, 43, 89, 96, 100, 500, -3}) {
        // Without this, the call traced for the first state would satisfy the check for all the
        // later ones.
        trace.clear();
        enter(s, 0);
        frame();
        EXPECT_TRUE(traced("800F67F0")) << "state " << s;
        EXPECT_EQ(int32_t(w32(kExit)), -1) << "state " << s;
    }
}

TEST_F(FlowTest, State31FillsTheParticipantsInMode6) {
    // The two halfwords are sign-extended when copied to words: 0xFFFE becomes 0xFFFFFFFE while
    // 0x1234 keeps its value. The two bytes below simply widen to 7 and 8.
    w16(0x8009C1C8, 0x1234);
    w16(0x8009C1CA, 0xFFFE);
    w8(0x8009C1D0, 7);
    w8(0x8009C1D1, 8);
    w32(kMode, 6);
    enter(31, -255);
    frame();
    EXPECT_EQ(w32(0x800A0730), 0x1234u);
    EXPECT_EQ(w32(0x800A0734), 0xFFFFFFFEu);
    EXPECT_EQ(w32(0x800A35B8), 7u);
    EXPECT_EQ(w32(0x800A35BC), 8u);
    EXPECT_EQ(int32_t(w32(kExit)), -4);
    EXPECT_EQ(w16(kReturn), 12);
}

TEST_F(FlowTest, FadeStates) {
    // 101: up by 8 to 0; 76 -> 77 -> 78 -> 0.
    enter(101, -12);
    frame();
    EXPECT_EQ(level(), -4);
    // -4 + 8 would be 4, so the level is clamped to 0 and the state ends on this same frame.
    frame();
    EXPECT_EQ(level(), 0);
    EXPECT_EQ(state(), 0);
    enter(76, -120);
    frame();
    EXPECT_EQ(level(), -128);
    frame();
    EXPECT_EQ(state(), 77);
    // With no button the state holds at 77, however many frames pass; the press below is what
    // moves it on.
    frame();
    EXPECT_EQ(state(), 77);
    frame(0x0002); // C-left
    EXPECT_EQ(state(), 78);
    w32(0x801041A8, 0);
}

TEST_F(FlowTest, SoundSettingPerState) {
    struct Case {
        int32_t state, v0, channel; // channel -1: no call
    };
    // A recognisable cursor: state 76 returns this 9, while states 46 and 70 return fixed values.
    w32(kCursor, 9);
    const Case cases[] = {{46, 17, -1}, {70, 0, -1}, {89, 0, -1}, {76, 9, -1}, {81, -1, -1}, {97, -1, -1},
                          {78, -1, 8},  {99, -1, 16}, {100, -1, 16}, {3, -1, 0},  {96, -1, 0}, {101, -1, 0}};
    for (const Case& c : cases) {
        trace.clear();
        // The routine reads the state word itself and takes no argument, so planting the word is
        // enough to select a case.
        w32(kState, uint32_t(c.state));
        EXPECT_EQ(call(func_80102C7C, {}), c.v0) << c.state;
        if (c.channel < 0) {
            EXPECT_TRUE(trace.empty()) << c.state;
        } else {
            EXPECT_EQ(trace, (std::vector<std::string>{"800164FC 0 " + std::to_string(c.channel)})) << c.state;
        }
    }
}

TEST_F(FlowTest, SelectionValueFromTheGameState) {
    // Selects entry 2 of a table with 58 bytes per entry, which is why the byte written next is
    // offset by 58 * 2.
    w8(0x800A1B90, 2);
    w8(0x800B5D3E + 58 * 2, 0x08);
    // -1 here means no forced class; the value 5 further down switches the forcing on.
    w32(0x800A4AB0, 0xFFFFFFFF);
    struct Case {
        uint16_t g;
        uint32_t value;
    };
    const Case cases[] = {{0x2012, 0x104}, {0x0022, 0x201}, {0x0041, 0x303}, {0x0001, 0x403}, {0x0005, 0x400}};
    for (const Case& c : cases) {
        w16(0x800A4160, c.g);
        EXPECT_EQ(uint32_t(call(func_80102B18, {})), c.value) << std::hex << c.g;
    }
    w32(0x800A4AB0, 5);
    w16(0x800A4160, 0x0011);
    EXPECT_EQ(uint32_t(call(func_80102B18, {})), 0x203u) << "the forced class";
    // Mode 11: three leading entries, c = 2 -> 3.
    for (uint32_t i = 0; i < 10; ++i) w16(0x800B5D32 + 58 * i, i < 3 ? 1 : 0);
    // The low four bits of 0x001B are 11, which is how the mode gets picked.
    w16(0x800A4160, 0x001B);
    EXPECT_EQ(uint32_t(call(func_80102B18, {})), 0x103u);
}

// ---- the controller-pak sequence ----------------------------------------------------------------

TEST_F(FlowTest, PakSequenceStartsWithAFadeOf16Frames) {
    w32(kLevel, 0);
    // Takes the message code and a cursor value, and puts the machine in state 60 ready for
    // frame().
    call(func_8010128C, {0x403, 5});
    EXPECT_EQ(state(), 60);
    EXPECT_EQ(w32(kCursor), 5u);
    frame();
    EXPECT_EQ(sounds, (std::vector<int32_t>{0x40D}));
    EXPECT_EQ(level(), -8);
    // Frame 1 has already run, so this brings the total to 15 and the level to -8 * 15 = -120. The
    // sixteenth frame changes the state instead.
    for (int i = 2; i <= 15; ++i) frame();
    EXPECT_EQ(level(), -120);
    EXPECT_EQ(state(), 60);
    frame();
    EXPECT_EQ(state(), 61);
    // The prompt opens on row 1, the declining row, so pressing A straight away declines.
    EXPECT_EQ(w32(kChoice), 1u);
}

TEST_F(FlowTest, PromptInput) {
    struct Case {
        int32_t choice;
        uint16_t pressed;
        int32_t after, mode, sound;
        bool leaves;
    };
    // Choice 0 is yes and 1 is no, and up and down wrap between the two. B on yes merely moves to
    // no; B on no declines. Accepting leaves mode 1 and declining leaves -1.
    const Case cases[] = {
        {1, kDown, 0, 0, 0x409, false}, {0, kUp, 1, 0, 0x409, false}, {0, kA, 0, 1, 0x408, true},
        {1, kA, 1, -1, 0x403, true},    {0, kB, 1, 0, 0x409, false},  {1, kB, 1, -1, 0x403, true},
        {0, 0, 0, 0, -1, false},
    };
    // Points this message's page at an empty list, one that starts with a 0 key. The page draws
    // nothing, and the two draws expected below are the choice text and its marker.
    w32(0x8010C110, 0x80108800);
    w16(0x80108800, 0);
    for (const Case& c : cases) {
        call(func_8010128C, {0x403, 0});
        w32(kState, 61);
        w32(kChoice, uint32_t(c.choice));
        // 77 is a value the step does not produce, so the zeros expected for staying cases prove
        // that kMode is written on every frame of the prompt.
        w32(kMode, 77);
        frame(c.pressed);
        EXPECT_EQ(int32_t(w32(kChoice)), c.after);
        EXPECT_EQ(int32_t(w32(kMode)), c.mode);
        EXPECT_EQ(state(), c.leaves ? 69 : 61);
        EXPECT_EQ(sounds, c.sound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.sound});
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0], (Draw{'t', 0xF5A4, 224, 140, 48, 0}));
        // The marker stands at the choice after input, which shows that input is handled before
        // drawing: y is 140 for yes and 154 for no.
        EXPECT_EQ(draws[1], (Draw{'t', 0xF146, 224, 140 + 14 * c.after, 48, 0x101}));
    }
}

TEST_F(FlowTest, FinishingActions) {
    // Set once and carried through the table: 0x40A declined keeps 3, 0x409 takes it to 2, 0x407
    // to 1, 0x403 and 0x404 leave it, and 0x405 takes it to 0. Reordering the cases would break
    // the expected values.
    w16(kCountdown, 3);
    struct Case {
        uint32_t code;
        int32_t mode;
        int16_t countdown;
        std::vector<std::string> calls;
        int32_t sound;
    };
    const Case cases[] = {
        {0x40A, -1, 3, {}, -1},
        {0x409, 1, 2, {"801597F0 0 0"}, 0x418},
        {0x407, 0, 1, {}, -1},
        {0x403, 0, 1, {"80166C34 -1 0", "8014BE08 0 0", "8014AFBC 1 0"}, -1},
        {0x404, 1, 1, {"8000B628 18 0", "800F716C 18 0", "80166498 24 0", "8014D5E8 20 0"}, -1},
        {0x405, 0, 0, {}, -1},
    };
    for (const Case& c : cases) {
        // 0x8012 is bit 15 plus 0x12. The low part shows up as the argument 18 in the calls for
        // 0x404, and the flag decides kScreen at the end.
        call(func_8010128C, {c.code, 0x8012});
        w32(kState, 69);
        w32(kMode, uint32_t(c.mode));
        // frame() raises this to 17, enough for state 69 to finish within the one frame.
        w32(kCounter, 16);
        trace.clear();
        frame();
        EXPECT_EQ(trace, c.calls) << std::hex << c.code;
        EXPECT_EQ(int16_t(w16(kCountdown)), c.countdown) << std::hex << c.code;
        EXPECT_EQ(sounds, c.sound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.sound});
        EXPECT_EQ(state(), 0);
        EXPECT_EQ(level(), 0);
    }
    EXPECT_EQ(w16(kScreen), 20) << "bit 15 of the cursor";
}

// The note manager over recorded pak routines: n notes of 256 (k + 1) bytes.
class NoteManager : public FlowTest {
protected:
    int32_t notes = 0, status = 0;
    std::vector<std::string> pak_calls;

    void SetUp() override {
        FlowTest::SetUp();
        fake(0x800F60E8, [this](uint8_t*, zarnet_context* c) { c->r2 = notes; });
        fake(0x800F606C, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(0x80490000 + 0x40 * U32(c->r4)); });
        fake(0x800F60AC, [](uint8_t*, zarnet_context* c) { c->r2 = 256 * (U32(c->r4) + 1); });
        fake(0x800F6100, [](uint8_t*, zarnet_context* c) { c->r2 = 600; });
        fake(0x800F60F4, [](uint8_t*, zarnet_context* c) { c->r2 = 16; });
        fake(0x800F53D8, [this](uint8_t*, zarnet_context* c) { c->r2 = status; });
        fake(0x800F603C, [this](uint8_t*, zarnet_context*) { pak_calls.push_back("free"); });
        fake(0x800F5DDC, [this](uint8_t*, zarnet_context* c) { pak_calls.push_back("list " + std::to_string(U32(c->r4))); });
        fake(0x800F610C, [this](uint8_t*, zarnet_context* c) {
            pak_calls.push_back("delete " + std::to_string(U32(c->r4)));
            // Lowering the count here makes the next count query agree with the deletion, so the
            // list that is read again is one note shorter.
            --notes;
        });
        // All 25 page pointers lead to one empty page, so message pages add no draws and indexes
        // such as draws[0] refer to the manager's own output.
        for (uint32_t w = 0x8010C0B8; w <= 0x8010C118; w += 4) w32(w, 0x80108800);
        w16(0x80108800, 0);
    }
    // Runs the two frames from state 70 to 72, during which the list is read once. The cursor
    // afterwards is whatever the manager chose; tests that need another one write kArgument.
    void open_manager(int32_t n) {
        notes = n;
        enter(70);
        w32(kMode, 0);
        frame();
        frame();
        EXPECT_EQ(state(), 72);
    }
    int32_t cursor() const { return int32_t(w32(kArgument)); }
};

TEST_F(NoteManager, CursorWrapsOverTheNotesAndTheTwoItems) {
    struct Case {
        int32_t notes, from;
        uint16_t key;
        int32_t to;
    };
    // Notes are 0 to n - 1 and the two fixed items are -1 and -2. Going down, the cycle is last
    // note, -1, -2, first note; going up reverses it. With no notes the two items just alternate.
    const Case cases[] = {
        {0, -1, kUp, -2}, {0, -2, kDown, -1}, {0, -2, kUp, -1}, {0, -1, kDown, -2},
        {3, 2, kDown, -1}, {3, -1, kUp, 2},   {3, 0, kUp, -2},  {3, -2, kDown, 0}, {3, 1, kDown, 2},
        {12, 11, kDown, -1}, {12, 10, kUp, 9},
    };
    for (const Case& c : cases) {
        open_manager(c.notes);
        w32(kArgument, uint32_t(c.from));
        frame(0, 0, c.key);
        EXPECT_EQ(cursor(), c.to) << c.notes << " notes, from " << c.from;
        EXPECT_EQ(sounds, std::vector<int32_t>{0x401});
    }
}

TEST_F(NoteManager, TheListShowsEightRowsAroundTheCursor) {
    open_manager(12);
    w32(kArgument, 10);
    w32(kCounter, 5); // the next frame's counter 6: shift 6
    frame();
    // Cursor at y = 56 + 16 * 7, first row 3.
    EXPECT_EQ(draws[0], (Draw{'t', 0xF146, 64 - 6, 56 + 16 * 7, 48, 0x101}));
    std::vector<int32_t> ordinals;
    for (const Draw& d : draws) {
        // x = 88 is the ordinal column. Ordinals count from one, so notes 3 to 10 appear as 4 to
        // 11, with the cursor's note 10 on the last row.
        if (d.kind == 'n' && d.x == 88) ordinals.push_back(int32_t(d.key));
    }
    EXPECT_EQ(ordinals, (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    const Draw free_pages{'n', 2, 340, 184, 48, 0x101};
    EXPECT_NE(std::find(draws.begin(), draws.end(), free_pages), draws.end()) << "600 bytes free: 2 pages";
    // Note 3 is the first one visible and holds 256 * 4 = 1024 bytes, hence 4 pages.
    const Draw size_of_fourth{'n', 4, 380, 40, 48, 0x101};
    EXPECT_NE(std::find(draws.begin(), draws.end(), size_of_fourth), draws.end());
}

TEST_F(NoteManager, DeleteThenTheListIsReadAgain) {
    open_manager(3);
    EXPECT_EQ(pak_calls, (std::vector<std::string>{"list 0"}));
    w32(kArgument, 1);
    frame(kA);
    EXPECT_EQ(state(), 73);
    // Deleting also asks first and starts on no, so A twice in a row deletes nothing; the test has
    // to move up before confirming.
    EXPECT_EQ(w32(kChoice), 1u);
    frame(kUp); // to the first row
    frame(kA);
    // The order matters: the note is deleted, then the old list is released, then a new one is
    // read.
    EXPECT_EQ(pak_calls, (std::vector<std::string>{"list 0", "delete 1", "free", "list 0"}));
    EXPECT_EQ(state(), 72);
    EXPECT_EQ(cursor(), 0);
    // A pak that turns to status 10 restarts the sequence at 0x10A.
    status = 10;
    frame();
    // The restart lands directly in 61, without the 16-frame fade of state 60.
    EXPECT_EQ(state(), 61);
    EXPECT_EQ(w32(kArgument), 0x10Au);
    EXPECT_EQ(int32_t(w32(kMode)), -2);
}

// ---- result list ------------------------------------------------------------------------------

class ResultList : public FlowTest {
protected:
    // Writes the row count and then two bytes per row: the rank first, then the number belonging
    // to it.
    void rows(const std::vector<std::pair<uint8_t, uint8_t>>& r) {
        w16(kRowCount, uint16_t(r.size()));
        for (size_t i = 0; i < r.size(); ++i) {
            w8(kRows + 2 * uint32_t(i), r[i].first);
            w8(kRows + 2 * uint32_t(i) + 1, r[i].second);
        }
    }
    // Collects the y of each 0x15xx draw in drawing order, one per visible row. The mask drops the
    // upper half of data, which differs from row to row.
    std::vector<int32_t> row_ys(uint32_t data_mask = 0xFFFF) const {
        std::vector<int32_t> ys;
        for (const Draw& d : draws) {
            if ((d.key & 0xFF00) == 0x1500 && (d.data & data_mask) == 0x30) ys.push_back(d.y);
        }
        return ys;
    }
};

TEST_F(ResultList, RowsComeUpEveryEightFrames) {
    rows({{1, 2}, {2, 0}, {3, 1}, {4, 3}});
    w32(kArgument, 0);
    w32(kMode, 0);
    call(func_80102080, {24, 0xF68D, 0});
    // Row i appears at t = 8 * i and lies at 104 + 14 * i, so t = 24 is the first frame with all
    // four rows.
    EXPECT_EQ(row_ys(), (std::vector<int32_t>{104, 118, 132, 146}));
    draws.clear();
    call(func_80102080, {23, 0, 0});
    EXPECT_EQ(row_ys().size(), 3u) << "row 3 comes at t = 24";
    EXPECT_EQ(draws[3], (Draw{'t', 0x1300 + 2 + 16 * 0, 150, 118, 1u << 16 | 0x30, 0x22}));
}

TEST_F(ResultList, SharedFirstRankClosesUp) {
    rows({{1, 2}, {1, 0}, {3, 1}, {4, 3}});
    w32(kMode, 0);
    // -1 stands for a shared first rank; with a single winner the sequence test below finds that
    // row's number in kArgument instead.
    EXPECT_EQ(call(func_801025DC, {}), -1);
    EXPECT_EQ(w32(kMode), 4u) << "exactly two share the rank";
    w32(kArgument, 0xFFFFFFFF);
    call(func_80102080, {144, 0, 0});
    // H = 2: targets 48 + 7 * 10 = 118 and 132; row 1 from 118 to 132 is at 118 halfway.
    std::vector<int32_t> ys;
    for (const Draw& d : draws) {
        if ((d.key & 0xFF00) == 0x1300) ys.push_back(d.y);
    }
    // Halfway through the move, row 0 is at 104 + 7 = 111 and row 1 at 118 + 7 = 125. Just two
    // entries are expected because the rows outside the shared rank are no longer drawn.
    EXPECT_EQ(ys, (std::vector<int32_t>{104 + (118 - 104) / 2, 118 + (132 - 118) / 2}));
    EXPECT_EQ(draws[1].data, 0x430u);
    EXPECT_EQ(draws[3].data, 1u << 17 | 0x430);
}

TEST_F(ResultList, Sequence37To44) {
    rows({{1, 2}, {2, 0}, {3, 1}, {4, 3}});
    w32(kMode, 1);
    enter(37, -176);
    frame();
    frame();
    EXPECT_EQ(state(), 38);
    EXPECT_EQ(w32(kPhase), 0u);
    EXPECT_EQ(int32_t(w32(kArgument)), 2) << "row 0's number";
    frame(kA);
    EXPECT_EQ(w32(kPhase), 1u);
    EXPECT_EQ(counter(), 0);
    // The next frame makes this 48, which is 8 frames for each of the four rows plus 16; the jump
    // therefore depends on the row count.
    w32(kCounter, 47);
    frame();
    EXPECT_EQ(counter(), 128) << "jumps at 8 * 4 + 16";
    // Declining from the question packs the record set when the game mode is 4.
    fake(0x8011BB50, [](uint8_t*, zarnet_context* c) { c->r2 = 4; });
    // Phase 0 is the question and choice 1 its no, so A here goes to 44 rather than on to phase 1.
    w32(kPhase, 0);
    w32(kChoice, 1);
    frame(kA);
    EXPECT_TRUE(traced("800F85AC"));
    EXPECT_EQ(state(), 44);
}

// ---- preview and text pages -----------------------------------------------------------------

TEST_F(FlowTest, TextPageTypewriter) {
    const uint32_t text = 0x80492000;
    const char page[] = "a\n\nb\n";
    // sizeof counts the terminating zero, so the copied text ends properly in emulated memory.
    for (uint32_t i = 0; i < sizeof page; ++i) w8(text + i, uint8_t(page[i]));
    fake(0x800E9EE8, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 0xF100 ? zarnet_sext32(0x80492000) : 0; });
    w32(kCounter, 0);
    call(func_80102824, {0xF100});
    EXPECT_EQ(draws, (std::vector<Draw>{{'t', text, 48, 42, 0x31, 4}}));
    draws.clear();
    w32(kCounter, 1);
    call(func_80102824, {0xF100});
    EXPECT_EQ(draws, (std::vector<Draw>{{'t', text, 48, 42, 0x31, 4}, {'t', text + 3, 48, 70, 0x31, 4}}));
    draws.clear();
    call(func_80102824, {0xF101});
    EXPECT_TRUE(draws.empty()) << "no text, nothing drawn";
}

TEST_F(FlowTest, TextPageStatesEndOnZ) {
    fake(0x800E9EE8, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    enter(90, -40);
    frame(0, kZ);
    EXPECT_EQ(state(), 91);
    EXPECT_EQ(int32_t(w32(kArgument)), 1);
    for (int i = 0; i < 7; ++i) frame(0, kZ);
    EXPECT_EQ(state(), 92);
    // Z is still held, so 92 waits; the state changes on the first frame with Z up.
    frame(0, kZ);
    EXPECT_EQ(state(), 92);
    frame(); // Z released
    EXPECT_EQ(state(), 94);
    EXPECT_EQ(sounds, std::vector<int32_t>{0x40E});
    frame();
    EXPECT_EQ(state(), 0) << "the counter kept from 91 and 92 ends 94 at once";
    EXPECT_EQ(level(), 0);
}

TEST_F(FlowTest, PreviewBrowsing) {
    // Items 10..14 in the choice list; their attributes 0.
    for (uint32_t i = 0; i < 5; ++i) w16(kChoiceItems + 2 * i, uint16_t(10 + i));
    set_groups({{}});
    w32(0x80176630, 0x80493000);
    w16(0x80493000, 0);
    w32(0x801095E4, 0x80493100);
    w16(0x8010953C, 0xFFFF);
    enter(81);
    // kArgument is the number of items and kCursor the index, so 4 is the last position. Unlike
    // the note list, this one stops at its ends.
    w32(kArgument, 5);
    w32(kCursor, 4);
    frame(0, 0, kDown);
    EXPECT_EQ(w32(kCursor), 4u) << "the last of five";
    frame(0, 0, kUp);
    EXPECT_EQ(w32(kCursor), 3u);
    EXPECT_EQ(sounds, std::vector<int32_t>{0x404});
    // Index 3 of the items 10 to 14 is 13; the shown item follows the cursor on the same frame.
    EXPECT_EQ(w32(0x80118A70), id_of(13));
    frame(kA);
    EXPECT_EQ(state(), 82);
    w32(kArgument, 0);
    enter(81);
    w32(kCursor, 0);
    frame(0, 0, kDown | kUp);
    EXPECT_EQ(w32(kCursor), 0u) << "an empty list never moves";
}

TEST_F(FlowTest, PreviewViewWords) {
    set_groups({{10, 20, 30}, {}, {}, {}});
    w8(0x801094B4, 1);
    w16(0x80109480 + 2, 0x0C00 | 0x24); // variants at +2/+3, 0x800 set, spacing 0x24
    w32(0x80176630, 0x80493000);
    w16(0x80493000, 0);
    w32(0x801095E4, 0x80493100);
    w16(0x8010953C, 0xFFFF);
    // 30 is a multiple of ten, so the two variants are added to it: 30 + 2 and 30 + 3. Other
    // items, like 37 below, show themselves and the next one.
    call(func_80101C84, {30});
    EXPECT_EQ(w32(0x80118A70), id_of(32));
    EXPECT_EQ(w32(0x80118A74), id_of(33));
    EXPECT_EQ(int16_t(w16(0x80118DC8)), 50);
    EXPECT_EQ(int16_t(w16(0x80118DCE)), -683);
    EXPECT_EQ(int16_t(w16(0x80118DEE)), 1024);
    // The current vector starts at 0x80118DC8 and the previous one eight bytes before it; both
    // receive the same value.
    EXPECT_EQ(int16_t(w16(0x80118DC0 + 6)), -683) << "previous copy";
    EXPECT_EQ(w32(0x801190C8), 0x24u);
    call(func_80101C84, {37});
    EXPECT_EQ(w32(0x80118A70), id_of(37)) << "37 is no multiple of ten";
    EXPECT_EQ(w32(0x80118A74), id_of(38));
}

// ---- more sequences ---------------------------------------------------------------------------

TEST_F(ResultList, QuestionDeclinedAndTheTwoFollowUps) {
    rows({{1, 2}, {2, 0}, {3, 1}});
    fake(0x80158318, [this](uint8_t*, zarnet_context* c) {
        trace.push_back("80158318 " + std::to_string(U32(c->r4)));
        c->r2 = zarnet_sext32(0xFFFFFFFF);
    });
    // Prints the second argument unsigned, unlike the common recorder, so it can be compared with
    // the address of the rows. The returned 7 is what ends up in kScreen.
    fake(0x80146584, [this](uint8_t*, zarnet_context* c) {
        trace.push_back("80146584 " + std::to_string(int32_t(U32(c->r4))) + " " + std::to_string(U32(c->r5)));
        c->r2 = 7;
    });
    fake(0x80165EE0, [](uint8_t*, zarnet_context* c) { c->r2 = 32; });
    // A shared first rank: 38 -> 39 -> 40 -> 44.
    w32(kArgument, 0xFFFFFFFF);
    w32(kMode, 0);
    enter(38);
    w32(kPhase, 1);
    frame(kA);
    EXPECT_EQ(state(), 39);
    EXPECT_EQ(w16(kScreen), 32);
    // Plants a finished fade, so the next frame already does the work of the state.
    w32(kLevel, uint32_t(-255));
    frame();
    EXPECT_EQ(draws[0], (Draw{'t', 0xF68E, 240, 32, 0x8030, 0xC22})) << "title of a shared first rank";
    EXPECT_EQ(state(), 39);
    frame(kStartButton);
    EXPECT_EQ(state(), 40);
    // State 40 lasts 32 frames: 31 leave it unchanged and the next one makes the call. The second
    // half of the test skips the wait by planting counter 31.
    for (int i = 0; i < 31; ++i) frame();
    EXPECT_EQ(state(), 40);
    frame();
    EXPECT_TRUE(traced("80146584 -1 " + std::to_string(0x80118180)));
    EXPECT_EQ(w16(kScreen), 7);
    EXPECT_EQ(state(), 44);
    // Mode bit 1: 38 -> 41 -> 42 -> 40, whose screen routine then is the other one.
    w32(kArgument, 0);
    w32(kMode, 2);
    enter(38);
    frame(kA);
    EXPECT_EQ(state(), 41);
    EXPECT_TRUE(traced("80158FBC"));
    w32(kLevel, uint32_t(-255));
    frame();
    EXPECT_EQ(state(), 42);
    // 10 is the planted 2 with 8 added. On this path state 40 calls 80158318 instead of 80146584.
    EXPECT_EQ(w32(kMode), 10u);
    EXPECT_TRUE(traced("801534FC"));
    frame();
    EXPECT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[1].kind, 'c');
    frame(kB);
    EXPECT_EQ(state(), 40);
    w32(kCounter, 31);
    frame();
    EXPECT_TRUE(traced("80158318 1554"));
    EXPECT_EQ(w16(kScreen), 12) << "a negative screen becomes 12";
}

TEST_F(FlowTest, StaticScreens) {
    enter(52);
    frame();
    EXPECT_EQ(state(), 53);
    // sounds holds one frame, so the check below pins the sound to the fifth of these frames.
    for (int i = 1; i <= 5; ++i) frame();
    EXPECT_EQ(sounds, std::vector<int32_t>{0x41C});
    EXPECT_EQ(draws, (std::vector<Draw>{{'t', 0xA00, 240, 120, 0, 4}}));
    frame(kA);
    EXPECT_EQ(state(), 59);
    EXPECT_TRUE(traced("80165F30 4"));
    frame();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(w16(kScreen), 17);

    w32(0x8010C0F8, 0x80498800);
    // The page table is indexed by the cursor: 0x8010C0F8 + 4 * 1. A page is a run of five
    // halfwords per text (key, x, y, data, mode) and ends at a 0 key.
    w32(0x8010C0FC, 0x80498900);
    w16(0x80498900, 0xF222);
    w16(0x80498902, 10);
    w16(0x80498904, 20);
    w16(0x80498906, 0x30);
    w16(0x80498908, 0x101);
    w16(0x8049890A, 0);
    w32(kCursor, 1);
    enter(87);
    frame();
    EXPECT_EQ(state(), 88);
    EXPECT_EQ(level(), -256);
    frame();
    EXPECT_EQ(draws, (std::vector<Draw>{{'t', 0xF222, 10, 20, 0x30, 0x101}}));
    EXPECT_EQ(w32(0x801190A0), 0xFFFFFFFFu);
    frame(kA);
    EXPECT_EQ(state(), 88) << "the static page stays";
}

TEST_F(FlowTest, PreviewEntryAndLeaving) {
    set_groups({{}});
    w32(0x80176630, 0x80493000);
    w16(0x80493000, 0);
    w32(0x801095E4, 0x80493100);
    w16(0x8010953C, 0xFFFF);
    w16(kChoiceItems + 2 * 2, 55);
    w32(kArgument, 4);
    w32(kCursor, 2);
    enter(79);
    frame();
    EXPECT_EQ(state(), 80);
    EXPECT_EQ(w32(0x80118A70), id_of(55));
    EXPECT_EQ(int32_t(w32(0x80119118)), -12);
    EXPECT_EQ(sounds, std::vector<int32_t>{0x401});
    for (int i = 0; i < 7; ++i) frame();
    EXPECT_EQ(state(), 80);
    // Ties the two calls expected next to the eighth frame of state 80, the one that opens 81.
    trace.clear();
    frame();
    EXPECT_EQ(state(), 81);
    EXPECT_TRUE(traced("8011DF8C 0"));
    EXPECT_TRUE(traced("80165F30 16"));
    w16(kCountdown, 2);
    // This is the second half of the kMode word; its 9 comes out in kScreen when the preview is
    // left.
    w16(0x800A4022, 9);
    frame(0x0002);
    EXPECT_EQ(state(), 82);
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(w16(kScreen), 9);
    EXPECT_EQ(w16(kCountdown), 1);
    EXPECT_EQ(int32_t(w32(0x80119118)), -1);
    EXPECT_TRUE(traced("801645B8 1"));
    // 85 -> 86: waits while the scene is busy.
    int busy = 2;
    // Returns 2, then 1, then 0, so state 86 waits two frames and leaves on the third. busy is
    // captured by reference and outlives the calls because the test makes them all itself.
    fake(0x8012B1D8, [&busy](uint8_t*, zarnet_context* c) { c->r2 = busy > 0 ? busy-- : 0; });
    w16(kScreen, 3);
    w8(0x8016DFC5 + 24, 0xFE);
    w32(kArgument, 5);
    enter(85);
    frame();
    EXPECT_TRUE(traced("80165F30 12"));
    frame();
    frame();
    EXPECT_EQ(state(), 86);
    frame();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(w16(kScreen), 5);
    EXPECT_EQ(w32(kArgument), 0u);
}

TEST_F(NoteManager, OverwriteAndRetryMessages) {
    // 0x105 in state 61: yes, the file cannot be made (3): message 0x103.
    fake(0x800F5808, [](uint8_t*, zarnet_context* c) { c->r2 = 3; });
    fake(0x800F61BC, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    call(func_8010128C, {0x105, 0});
    w32(kState, 61);
    w32(kChoice, 0);
    frame(kA);
    // The failure swaps the message code but stays in 61, so the same prompt state now asks about
    // the retry.
    EXPECT_EQ(w32(kArgument), 0x103u);
    EXPECT_EQ(state(), 61);
    // The retry prompt: yes and the repair works: 62, whose acknowledgement leaves.
    w32(kChoice, 0);
    frame(kA);
    EXPECT_EQ(state(), 62);
    frame();
    EXPECT_EQ(state(), 62);
    // State 62 has no choice to make: B acknowledges it, while a frame without a button leaves it
    // waiting.
    frame(kB);
    EXPECT_EQ(state(), 69);
    // 0x40A declined: mode -1 and the countdown stays; an unknown code leaves at once.
    w16(kCountdown, 4);
    call(func_8010128C, {0x40A, 0});
    w32(kState, 61);
    w32(kChoice, 1);
    frame(kA);
    EXPECT_EQ(int32_t(w32(kMode)), -1);
    // Brings state 69 to its finishing frame, where mode -1 keeps the countdown at 4.
    w32(kCounter, 16);
    frame();
    EXPECT_EQ(w16(kCountdown), 4);
    call(func_8010128C, {0x109, 0});
    w32(kState, 61);
    frame();
    EXPECT_EQ(state(), 69);
    EXPECT_TRUE(draws.empty());
}

} // namespace
