// The pre-match panel message handler: codes outside the table, the record
// reset, the selection-starting actions, the per-panel actions by family,
// picks with their variants, and the three resume points against the
// handler's own path.
#include <functional>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_panels_fixture.hpp"

// The message handler is called with a panel record, a code and an object, while every routine it
// can reach is a fake with a scripted result. prepare builds a known panel, queue and record
// table, a test adjusts them, and send makes the call, after which result, calls, sound cue and
// queue count are compared. The first call in each send is the caption hook, which the call lists
// leave out. Most actions are table rows run by PrematchActions; PrematchPicks and PrematchResume
// add the state needed for picks and for entering the handler partway through.
GAME_DECL(80120A84);
GAME_DECL_IN(80120F84, ovl_c);
GAME_DECL_IN(80120F90, ovl_c);
GAME_DECL_IN(801210B0, ovl_c);

namespace {

using namespace prematch_test;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace mh = game_code::ovl_c_frames::message_handler;

constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kSlotWords = 0x80119118;
constexpr uint32_t kSlotHeaders = 0x80176400;
constexpr uint32_t kSlotByte = 0x800A4AB4;

// Every routine the handler reaches, faked with a scripted result.
constexpr uint32_t kCallees[] = {
    0x800F67F0, 0x800F6970, 0x800F826C, 0x800F8428, 0x800F85AC, 0x800F887C, 0x800F8A38, 0x800F8BC0, 0x800FAF14,
    0x8010128C, 0x8011BC24, 0x8011BE8C, 0x8011CC30, 0x8011DD4C, 0x8011E354, 0x8011F268, 0x801201A0, 0x80142C3C,
    0x80142E90, 0x80143260, 0x80143670, 0x80143A94, 0x80143B9C, 0x80144020, 0x80144420, 0x80145034, 0x80145CF8,
    0x80146340, 0x80148498, 0x80148DC0, 0x801491F8, 0x80149248, 0x801493E0, 0x801494CC, 0x8014A348, 0x8014A43C,
    0x8014AF5C, 0x8014AFBC, 0x8014B3C0, 0x8014BE08, 0x8014C81C, 0x8014D530, 0x8014D830, 0x8014DE8C, 0x801504B4,
    0x8014FB80, 0x80151840, 0x80151B10, 0x80158318, 0x80159678, 0x80159874, 0x8015A3D8, 0x8015AD70, 0x8015FEE0,
    0x801603C0, 0x801605B8, 0x8016092C, 0x80160C94, 0x80161564, 0x80161960, 0x80161B88, 0x801624E8, 0x80162A24,
    0x8016309C, 0x80163834, 0x80163870, 0x80164CCC, 0x801652C4, 0x80165440, 0x80165920, 0x80165DDC, 0x80165F30,
    0x80166498, 0x80166C34, 0x80168110,
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>; // (routine, a0)

// Keeps the scripted results by routine address and offers helpers that read and write the panel
// state. Scripting must come after prepare, which clears both results and calls.
class PrematchMessage : public PrematchPanels {
protected:
    std::map<uint32_t, int32_t> results;
    std::function<void(uint32_t)> on_call; // runs inside a fake, with its address
    void SetUp() override {
        PrematchPanels::SetUp();
        for (uint32_t a : kCallees) {
            fake(a, [this, a](uint8_t*, zarnet_context* c) {
                const auto it = results.find(a);
                // A routine without a script returns 0, so many rows that expect 0 are seeing that
                // default passed through.
                c->r2 = guest(uint32_t(it == results.end() ? 0 : it->second));
                // The hook runs after the result has been looked up, so a script changed inside it
                // affects later calls and not the current one.
                if (on_call) on_call(a);
            });
        }
        // Panel 31 is built once for all tests, since its object 10 is the variant chooser that
        // the edit and copy actions read.
        make_panel(31, 12);
    }
    // Panel p with 30 objects, current, its selection on sel; the queue holds
    // two entries; cue none; an empty record table.
    void prepare(int32_t p, int16_t sel = 0) {
        make_panel(uint32_t(p), 30);
        w16(st::kPanelId, uint16_t(p));
        w16(record(uint32_t(p)) + 4, uint16_t(sel));
        // Two entries let an action that drops one leave 1, which differs both from an untouched
        // queue and from an emptied one.
        w16(st::kQueueCount, 2);
        w16(st::kQueue, 0x0101);
        w16(st::kQueue + 2, 0x0204);
        w32(st::kSoundCue, 0xFFFFFFFF);
        // An empty entry has id 0xFFFF and variant 0xFF; its other nine bytes are not set here.
        for (uint32_t k = 0; k < 50; ++k) {
            w16(kRecords + 12 * k, 0xFFFF);
            w8(kRecords + 12 * k + 2, 0xFF);
        }
        w32(st::kRecordCount, 0);
        w16(st::kGameState, 0);
        for (const uint32_t a : {st::kGroupEditMode, st::kScrollSpeed0, st::kFlowRequest, st::kRulesWord,
                                 st::kSelection, 0x800A35ACu})
            w32(a, 0);
        w8(0x800B5D3E, 0);
        w16(0x801774EA, 0);
        w8(kSlotByte, 0);
        calls.clear();
        results.clear();
    }
    // The handler on panel p's object j with `code`; sp and ra come back.
    int32_t send(int32_t p, uint32_t code, uint32_t j) {
        // Clearing first means index 0 of the list is this message's own caption hook, which
        // made() relies on.
        calls.clear();
        const int32_t r = call(func_80120A84, {record(uint32_t(p)), code, object(uint32_t(p), j)});
        // Checked on every send: whatever branch the handler took, it must have released its frame
        // and kept the return address.
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), game_test::kReturnAddress);
        return r;
    }
    // The calls after the caption hook, as (routine, a0); the record
    // writer's are left out.
    Calls made(size_t from = 1) const {
        Calls out;
        // Starts at 1 to skip the caption hook. A resume point lies behind the hook, so such a
        // test passes 0.
        for (size_t i = from; i < calls.size(); ++i) out.emplace_back(calls[i].vram, calls[i].a0);
        return out;
    }
    std::vector<uint8_t> image() const {
        // The snapshot covers fixed ranges holding the record table, the queue, the slot words and
        // the match set-up. Two images can be compared only after expected changes, such as the
        // queue count, have been put back.
        std::vector<uint8_t> out;
        for (const auto& [from, to] : {std::pair{0x800A4000u, 0x800A4B00u}, std::pair{0x80176400u, 0x80179200u},
                                       std::pair{0x80119100u, 0x80119140u}, std::pair{0x800B5D00u, 0x800B6300u}}) {
            for (uint32_t a = from; a < to; ++a) out.push_back(w8(a));
        }
        return out;
    }
    void kind(int32_t p, uint32_t j, uint16_t k) { w16(object(uint32_t(p), j) + of::kKind, k); }
    void value(int32_t p, uint32_t j, uint16_t v) { w16(object(uint32_t(p), j) + of::kValue, v); }
    int32_t cue() const { return int32_t(w32(st::kSoundCue)); }
    int16_t count() const { return h16(st::kQueueCount); }
};

TEST_F(PrematchMessage, CodesWithoutAnActionOnlyReachTheCaptionHook) {
    // The list takes the first codes outside 0x400 to 0x458 on both sides, the largest 32-bit
    // value, and several unassigned codes in between.
    for (uint32_t code : {0x3FFu, 0x459u, 0x401u, 0x40Au, 0x420u, 0x443u, 0x449u, 0x457u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        prepare(7, 3);
        const auto before = image();
        // Without an action the result is the panel's own id, which means that the screen stays
        // where it is.
        EXPECT_EQ(send(7, code, 3), 7);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].vram, 0x80166498u);
        EXPECT_EQ(calls[0].a0, code);
        EXPECT_TRUE(image() == before);
    }
}

TEST_F(PrematchMessage, RecordResetImage) {
    prepare(2);
    for (uint32_t k = 0; k < 50; ++k) {
        // Each byte starts with a value made from its entry and offset, so a byte that the reset
        // leaves out can be told from one it writes.
        for (uint32_t i = 0; i < 12; ++i) w8(kRecords + 12 * k + i, uint8_t(k + i));
    }
    // This halfword lies directly behind the 50 entries and would show a loop that ran one entry
    // too far.
    w16(kRecords + 12 * 50, 0x3233);
    w32(st::kRecordCount, 9);
    w32(st::kPickStage, 4);
    EXPECT_EQ(send(2, 0x402, 0), 4);
    EXPECT_EQ(w16(st::kGameState), 2u);
    for (uint32_t k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        const uint32_t e = kRecords + 12 * k;
        EXPECT_EQ(w16(e), 0xFFFFu);
        EXPECT_EQ(w8(e + 2), 0xFFu);
        EXPECT_EQ(w8(e + 3), uint8_t(k + 3)); // not part of the reset
        EXPECT_EQ(w8(e + 4), 0xFFu);
        for (uint32_t i = 5; i < 10; ++i) EXPECT_EQ(w8(e + i), 50u);
        EXPECT_EQ(w8(e + 10), 0u);
        EXPECT_EQ(w8(e + 11), 0u);
    }
    EXPECT_EQ(w32(st::kRecordCount), 0u);
    EXPECT_EQ(w32(st::kPickStage), 0u);
    EXPECT_EQ(w16(kRecords + 12 * 50), 0x3233u); // the word behind the table is left alone
}

TEST_F(PrematchMessage, SelectionStartingActions) {
    // scripted is loaded after prepare, state is the expected game state, and check holds extra
    // assertions or is null. A state of 0x77 means that the action left the game state alone.
    struct Row {
        const char* what;
        uint32_t code;
        std::map<uint32_t, int32_t> scripted;
        int32_t r;
        uint16_t state;
        Calls made;
        std::function<void()> check;
    };
    // For 0x403 and 0x404 the first routine's result decides: 0, the default, means nothing is
    // stored and leads to panel 4, while 1 goes on to load and ends with the caption hook called
    // again with the code negated.
    const Row rows[] = {
        {"0x400 start over", 0x400, {}, 1, 0x77,
         {{0x800F6970, 0}, {0x80142C3C, 0}, {0x80142C3C, 0}, {0x80165F30, 2}},
         [this] {
             EXPECT_EQ(count(), 0);
             EXPECT_EQ(cue(), 0x402);
             EXPECT_EQ(w32(st::kExitSelector), 0u);
         }},
        {"0x403 nothing stored", 0x403, {}, 4, 5, {{0x800F887C, 0}},
         [this] {
             EXPECT_EQ(w16(st::kSecondCount), 16u);
             EXPECT_EQ(w32(st::kPairFirst), 0u);
         }},
        {"0x404 nothing stored", 0x404, {}, 4, 4, {{0x800F826C, 0}},
         [this] { EXPECT_EQ(w16(st::kSecondCount), 12u); }},
        {"0x403 stored", 0x403, {{0x800F887C, 1}, {0x80148498, 8}}, 8, 5,
         {{0x800F887C, 0}, {0x80145CF8, 0}, {0x800F8A38, 0}, {0x80148498, uint32_t(-1553)},
          {0x80166498, uint32_t(-0x403)}},
         nullptr},
        {"0x404 stored", 0x404, {{0x800F826C, 1}, {0x80148498, 9}}, 9, 4,
         {{0x800F826C, 0}, {0x80145CF8, 0}, {0x800F8428, 0}, {0x80168110, 0}, {0x80148498, uint32_t(-1553)},
          {0x80166498, uint32_t(-0x404)}},
         nullptr},
        {"0x405", 0x405, {{0x8014FB80, 12}}, 12, 11, {{0x8014FB80, 0}}, nullptr},
        {"0x406", 0x406, {}, 4, 7, {},
         [this] {
             EXPECT_EQ(w32(st::kEntrantCount), 0x00100010u);
             EXPECT_EQ(int32_t(w32(st::kSelection)), -1);
         }},
        {"0x407", 0x407, {{0x80151B10, 12}}, 12, 1, {{0x80151B10, 0}},
         [this] { EXPECT_EQ(int32_t(w32(st::kSelection)), -1); }},
        {"0x408", 0x408, {}, 19, 10, {},
         [this] {
             EXPECT_EQ(w16(st::kEntrantCount), 1u);
             EXPECT_EQ(w16(st::kPicksNeeded), 1u);
             EXPECT_EQ(w32(st::kGroupEditMode), 1u);
         }},
        {"0x409", 0x409, {}, 14, 9, {}, nullptr},
        {"0x40C", 0x40C, {{0x80142E90, 13}}, 13, 0x77, {{0x80142E90, 0}}, nullptr},
        {"0x411", 0x411, {{0x80143B9C, 7}}, 7, 0x243, {{0x80143B9C, 0}}, nullptr},
        {"0x412", 0x412, {{0x80143B9C, 7}}, 7, 0x143, {{0x80143B9C, 0}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(3, 1);
        w16(st::kGameState, 0x77);
        w32(st::kRecordCount, 4);
        // Id 55 in the first entry and a count of 4 show whether the record table was reset.
        w16(kRecords, 55);
        results = row.scripted;
        EXPECT_EQ(send(3, row.code, 1), row.r);
        EXPECT_EQ(w16(st::kGameState), row.state);
        EXPECT_EQ(made(), row.made);
        // Every one but the two new game states resets the records.
        const bool kept = row.code == 0x411 || row.code == 0x412;
        EXPECT_EQ(w16(kRecords), kept ? 55u : 0xFFFFu);
        EXPECT_EQ(w32(st::kRecordCount), kept ? 4u : 0u);
        if (row.check) row.check();
    }
}

TEST_F(PrematchMessage, MatchListMarksAnEmptyRecord) {
    for (const uint16_t held : {uint16_t(0), uint16_t(3)}) {
        prepare(12, 2);
        // The byte selects one of the 58-byte records, and the halfword written next is that
        // record's. With 0 in it the object is marked -1, otherwise it gets the index, 4.
        w8(0x800A1B90, 4);
        w16(0x800B5D32 + 58 * 4, held);
        w16(st::kQueueCount, 5);
        EXPECT_EQ(send(12, 0x454, 2), 4);
        EXPECT_EQ(w16(st::kGameState), 11u);
        // The saved count must be the 5 set before the send, since this action takes nothing off
        // the queue.
        EXPECT_EQ(h16(object(12, 2) + of::kHomeX), held == 0 ? -1 : 4);
        EXPECT_EQ(w16(st::kQueueSaved), 5u);
        EXPECT_EQ(int32_t(w32(st::kSelection)), -1);
    }
}

// One row of the action tables: the code on panel p's object j of a kind
// and value, with more set-up; the result, the calls after the caption hook,
// the cue and the queue count left.
struct Act {
    const char* what;
    int32_t p;
    uint32_t code;
    uint16_t kind, value;
    // Runs after kind and value are written, so it can override them, and after prepare, so its
    // scripts are not cleared.
    std::function<void()> extra;
    int32_t r;
    Calls made;
    int32_t cue;
    int16_t count;
};

// Runs rows of Act, each one on a freshly prepared panel with object 2 both selected and sent, so
// that the rows do not depend on one another.
class PrematchActions : public PrematchMessage {
protected:
    void play(const std::vector<Act>& rows) {
        for (const Act& a : rows) {
            SCOPED_TRACE(a.what);
            prepare(a.p, 2);
            kind(a.p, 2, a.kind);
            value(a.p, 2, a.value);
            if (a.extra) a.extra();
            EXPECT_EQ(send(a.p, a.code, 2), a.r);
            EXPECT_EQ(made(), a.made);
            EXPECT_EQ(cue(), a.cue);
            EXPECT_EQ(count(), a.count);
        }
    }
    void script(uint32_t vram, int32_t r) { results[vram] = r; }
    void mode(uint16_t g) { w16(st::kGameState, g); }
};

TEST_F(PrematchActions, RoutineHandOffs) {
    // Most rows return what the routine returned. What is passed differs by code: 0x42C passes the
    // low byte of the kind (0x1234 gives 0x34), 0x44A its low seven bits (0x05FF gives 0x7F), and
    // 0x44B the whole kind. 0x43B drops a queue entry when the routine names the same panel, 29,
    // but not when it names another one.
    play({
        {"0x40D", 3, 0x40D, 0x0302, 0, nullptr, 0, {{0x80143670, 0x302}}, -1, 2},
        {"0x413 idle", 3, 0x413, 0, 0, [this] { script(0x80143A94, 6); }, 6, {{0x80143A94, uint32_t(-1)}}, -1, 2},
        {"0x413 flagged", 3, 0x413, 0, 0, [this] { w16(record(3) + 0x0A, 1); }, 17, {}, -1, 2},
        {"0x414", 3, 0x414, 0, 0, [this] { script(0x80144020, 19); }, 19, {{0x80144020, 0}}, -1, 2},
        {"0x41E", 3, 0x41E, 0, 0, nullptr, 14, {}, -1, 2},
        {"0x421", 3, 0x421, 0, 0, nullptr, 0, {{0x80160C94, 0x510A}}, -1, 2},
        {"0x426", 3, 0x426, 0x0777, 0, nullptr, 0, {{0x80160C94, 0x777}}, -1, 2},
        {"0x42A", 26, 0x42A, 0, 0, nullptr, 26, {{0x80161B88, 0x42A}}, -1, 2},
        {"0x42C", 26, 0x42C, 0x1234, 0, nullptr, 26, {{0x801624E8, 0x34}}, -1, 2},
        {"0x431", 27, 0x431, 0, 0, [this] { script(0x80163870, 27); }, 27, {{0x80163870, 0x431}}, -1, 2},
        {"0x436", 28, 0x436, 0, 0, nullptr, 28, {{0x80164CCC, 0x436}}, -1, 1},
        {"0x438", 28, 0x438, 0, 0, nullptr, 28, {{0x80164CCC, 0x438}}, -1, 2},
        {"0x43B other panel", 29, 0x43B, 0, 0, [this] { script(0x80165920, 5); }, 5, {{0x80165920, 0}}, -1, 2},
        {"0x43B same panel", 29, 0x43B, 0, 0, [this] { script(0x80165920, 29); }, 29, {{0x80165920, 0}}, -1, 1},
        {"0x442", 9, 0x442, 0, 0, nullptr, 33, {{0x80166C34, uint32_t(-1)}, {0x8014BE08, 0}}, -1, 2},
        {"0x44A", 9, 0x44A, 0x05FF, 0, [this] { script(0x80159874, 9); }, 9, {{0x80159874, 0x7F}}, -1, 2},
        {"0x44B", 9, 0x44B, 0x0503, 0, [this] { script(0x80159874, 7); }, 7, {{0x80159874, 0x503}}, 0x401, 2},
        {"0x44B follow-up 0x458", 9, 0x44B, 0x0503, 0,
         [this] {
             // A result of 0x458 is not a panel but a further code: its routine is called in turn,
             // without the question to 0x8011DD4C that comes first when 0x458 is sent directly.
             script(0x80159874, 0x458);
             script(0x8011CC30, 4);
         },
         4, {{0x80159874, 0x503}, {0x8011CC30, 0}}, 0x401, 2},
        {"0x44C", 9, 0x44C, 0, 0, nullptr, 0, {{0x80159874, 14}}, -1, 2},
        {"0x44D", 9, 0x44D, 0x0102, 0, [this] { script(0x8015AD70, 11); }, 11, {{0x8015AD70, 0x102}}, 0x402, 2},
        {"0x44E", 9, 0x44E, 0, 0, nullptr, 0, {{0x8015AD70, 5}}, -1, 2},
        {"0x44F", 9, 0x44F, 0, 0, nullptr, 0, {{0x80160C94, 0x5116}}, -1, 2},
        {"0x451", 13, 0x451, 0, 0, [this] { script(0x80145034, 13); }, 13, {{0x80145034, 0x451}}, -1, 2},
        {"0x455", 9, 0x455, 0, 0, nullptr, 0, {{0x8015A3D8, 2}}, -1, 2},
        {"0x456", 9, 0x456, 0, 0, nullptr, 18, {{0x8014B3C0, 0}, {0x8014C81C, 1}}, 0x418, 2},
        {"0x458 no choice", 9, 0x458, 0, 0, [this] { script(0x8011CC30, 3); }, 3, {{0x8011DD4C, 0}, {0x8011CC30, 0}},
         0x418, 2},
        {"0x458 choice", 9, 0x458, 0, 0, [this] { script(0x8011DD4C, 1); }, 0, {{0x8011DD4C, 0}, {0x80159874, 12}},
         0x418, 2},
    });
}

TEST_F(PrematchActions, QueueActions) {
    std::vector<Act> rows;
    // 0x42E takes two entries off and stops at zero: 5 gives 3, while 2, 1 and 0 give 0.
    for (const auto& [before, after] : {std::pair{1, 0}, std::pair{5, 3}, std::pair{0, 0}, std::pair{2, 0}}) {
        // The count is copied into the lambda because the row runs later in play, after the loop
        // variable is gone.
        rows.push_back({"0x42E", 26, 0x42E, 0, 0, [this, b = before] { w16(st::kQueueCount, uint16_t(b)); }, 0x200,
                        {{0x8016309C, 1}}, 0x418, int16_t(after)});
    }
    rows.push_back({"0x440 while scrolling", 8, 0x440, 0, 0, [this] { w16(st::kScrollSpeed1, 2); }, 8, {}, -1, 1});
    rows.push_back({"0x441 idle", 8, 0x441, 0, 0, [this] { script(0x80148498, 8); }, 8, {{0x80148498, 0x441}}, -1, 2});
    rows.push_back({"0x43F idle", 8, 0x43F, 0x0610, 0, nullptr, 0, {{0x80148498, 0x610}}, 0x418, 2});
    // 0xFFFF is -1 as a signed speed: scrolling backwards blocks the action just as a positive
    // speed does, and drops one entry.
    rows.push_back({"0x43F scrolling", 8, 0x43F, 0x0610, 0, [this] { w16(st::kScrollSpeed0, 0xFFFF); }, 8, {}, -1, 1});
    play(rows);
}

TEST_F(PrematchActions, StoreOptionLooksBackAndGoesByMode) {
    const auto queue = [this](int16_t c, uint16_t two_back) {
        w16(st::kQueueCount, uint16_t(c));
        // The entry two back exists from a count of 2 on; with a shorter queue the action must
        // choose by mode instead.
        if (c >= 2) w16(st::kQueue + 2 * uint32_t(c - 2), two_back);
    };
    // 0x0311 has 17 in its low byte, which makes the handler leave with 0x200 without looking at
    // the mode. Mode 0x25 is treated as 5, so just the low digit of the game state selects the
    // branch.
    play({
        {"entered from 17", 6, 0x416, 0, 0, [&] { queue(3, 0x0311); }, 0x200, {}, -1, 2},
        {"count 1 goes by mode", 6, 0x416, 0, 0,
         [&] {
             queue(1, 0);
             mode(7);
             script(0x80143B9C, 7);
         },
         7, {{0x80143B9C, 0}}, -1, 1},
        {"mode 4", 6, 0x416, 0, 0, [&] { mode(4); }, 0, {{0x80159678, uint32_t(-1)}}, -1, 2},
        {"mode 5", 6, 0x416, 0, 0, [&] { mode(0x25); }, 0, {{0x80159678, uint32_t(-1)}}, -1, 2},
        {"mode 2 saves", 6, 0x416, 0, 0, [&] { mode(2); script(0x80143260, 3); }, 3,
         {{0x800F67F0, 0}, {0x80143260, 0}}, -1, 2},
        {"mode 11", 6, 0x416, 0, 0,
         [&] {
             mode(11);
             w8(kSlotByte, 1);
             script(0x801504B4, 12);
         },
         12, {{0x801504B4, uint32_t(-0x5110)}, {0x80166C34, uint32_t(-2)}}, 0x402, 1},
    });
    // Both places hold the selected index, 2. These checks read what the mode 11 row left, so that
    // row has to remain the last in the table.
    EXPECT_EQ(w8(kSlotHeaders + 34 + 0x1F), 2u);
    EXPECT_EQ(w8(0x800A4059), 2u);
}

TEST_F(PrematchActions, StoreOptionSkipsASlotByteOutsideTheHeaders) {
    // 3 is the first index past the three headers, 0xFF is negative as a signed byte, and 0x7F is
    // the largest positive one.
    for (const uint8_t slot : {uint8_t(3), uint8_t(0xFF), uint8_t(0x7F)}) {
        SCOPED_TRACE(int(slot));
        prepare(6, 2);
        mode(11);
        w8(kSlotByte, slot);
        const auto before = image();
        script(0x801504B4, 12);
        EXPECT_EQ(send(6, 0x416, 2), 12);
        auto after = image();
        // Only the option byte, the queue count and the cue change.
        EXPECT_EQ(w8(0x800A4059), 2u);
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(cue(), 0x402);
        // The three expected changes are undone before the comparison, so any other write in the
        // snapshot fails it. Index 0x59 works because the snapshot starts at 0x800A4000.
        w8(0x800A4059, before[0x59]);
        w16(st::kQueueCount, 2);
        w32(st::kSoundCue, 0xFFFFFFFF);
        EXPECT_TRUE(image() == before);
    }
}

TEST_F(PrematchActions, ConfirmAndBackActions) {
    // Rows in pairs show what each branch depends on. For 0x418, bit 0x80 of the kind separates
    // the list mark (0x3281) from opening the list (0x3201). For 0x41C on panel 25, the result 9
    // is used with kind 0x510A and value 0, but with another kind it is ignored and the panel
    // stays. Kind 0x638 is the cancel object. A result of 0x200 here goes with one entry off the
    // queue.
    play({
        {"0x418 list mark", 19, 0x418, 0x3281, 0, nullptr, 19, {{0x8014D830, 19}}, -1, 1},
        {"0x418 list open", 19, 0x418, 0x3201, 0, [this] { w32(kSlotWords, 4); }, 0, {{0x80160C94, 0x510B}}, -1, 2},
        {"0x418 completion", 19, 0x418, 0x0100, 0x8000, [this] { script(0x8011F268, 17); }, 17, {{0x8011F268, 0}}, -1,
         2},
        {"0x418 group edit", 19, 0x418, 0x0100, 5, nullptr, 19, {{0x8014DE8C, 19}}, 0x402, 1},
        {"0x41C panel 24", 24, 0x41C, 0, 0, nullptr, 24, {}, 0x401, 1},
        {"0x41C panel 17", 17, 0x41C, 0, 0, nullptr, 17, {{0x8014A348, 0}}, 0x418, 1},
        {"0x41C panel 25 pushes", 25, 0x41C, 0x510A, 0, [this] { script(0x80160C94, 9); }, 9, {{0x80160C94, 25}},
         0x401, 2},
        {"0x41C panel 25 with a value", 25, 0x41C, 0x510A, 1, nullptr, 25, {}, 0x401, 1},
        {"0x41C panel 25 other kind", 25, 0x41C, 0x0100, 0, [this] { script(0x80160C94, 9); }, 25,
         {{0x80160C94, 25}}, 0x401, 1},
        {"0x41C other panel", 15, 0x41C, 0, 0, nullptr, 15, {{0x801494CC, 15}}, 0x418, 1},
        {"0x423 cancel object", 24, 0x423, 0x638, 0, [this] { script(0x801201A0, 0x200); }, 0x200,
         {{0x801201A0, record(24)}}, -1, 1},
        {"0x423 edit mode 4", 24, 0x423, 0, 0, [this] { w32(st::kGroupEditMode, 4); }, 0x200, {}, 0x402, 1},
        {"0x423 with a value", 24, 0x423, 0, 6, nullptr, 24, {{0x8015FEE0, 6}}, -1, 2},
        {"0x423 nothing kept", 24, 0x423, 0, 0, [this] { mode(2); }, 0x200, {{0x801603C0, 0}, {0x80166498, 24}}, 0x402,
         1},
        {"0x423 nothing kept, mode 10", 24, 0x423, 0, 0, [this] { mode(10); }, 0x200, {{0x801603C0, 0}}, 0x402, 1},
        {"0x427 cancel object", 25, 0x427, 0x638, 0, nullptr, 0x200, {}, -1, 1},
        {"0x427 empty name", 25, 0x427, 0, 0, nullptr, 0x200, {{0x8016092C, 25}}, 0x418, 1},
        {"0x427 named", 25, 0x427, 0, 0, [this] { value(25, 8, 1); }, 0x200, {{0x801494CC, 25}}, 0x418, 1},
        {"0x434", 27, 0x434, 0, 0, nullptr, 0x200, {{0x80163834, 0}}, 0x418, 1},
        {"0x43A cancel object", 28, 0x43A, 0x638, 0, nullptr, 0x200, {}, -1, 1},
        {"0x43A", 28, 0x43A, 0, 0, [this] { value(28, 21, 0x66); }, 0x200, {{0x801652C4, 0x66}}, 0x418, 1},
        {"0x43D", 29, 0x43D, 0, 0, nullptr, 0x200, {{0x80165DDC, 0}}, 0x418, 1},
        {"0x42F cancel object", 26, 0x42F, 0x638, 0, nullptr, 0x200, {{0x80161564, 0}}, 0x418, 1},
        {"0x42F", 26, 0x42F, 0, 0, nullptr, 0x200, {{0x80161960, 0}}, 0x418, 1},
        {"0x42F with a value", 26, 0x42F, 0, 1, nullptr, 0x200, {}, 0x418, 1},
    });
}

TEST_F(PrematchActions, ReturnAfterAKeptEntry) {
    // 0x423 with a kept entry: the flow request, the id of the record the
    // panel names, and the return routine; 20 marks the id.
    for (const int32_t back : {20, 19}) {
        prepare(24, 2);
        // The panel's halfword at 0x0A names entry 3, whose id is at 12 * 3 = 36.
        w16(record(24) + 0x0A, 3);
        w16(kRecords + 36, 0xFF05);
        w32(st::kRequestArg2, 0x44);
        script(0x801603C0, 1);
        script(0x8011E354, back);
        EXPECT_EQ(send(24, 0x423, 2), 24);
        EXPECT_EQ(made(), (Calls{{0x801603C0, 0}, {0x8010128C, 0x404}, {0x8011E354, record(24)}}));
        // The flow request still gets the old word, 0x44, so it must be called before the id
        // replaces it. Index 2 counts the caption hook and the first routine.
        EXPECT_EQ(calls[2].a1, 0x44u);
        // The id is sign-extended: 0xFF05 becomes 0xFFFFFF05, with bit 0x8000 set already, so
        // results 20 and 19 look the same here.
        EXPECT_EQ(w32(st::kRequestArg2), 0xFFFFFF05u);
        EXPECT_EQ(count(), 1);
    }
    // The mark is an OR of 0x8000, which the negative id already holds: a
    // positive one shows it.
    prepare(24, 2);
    w16(record(24) + 0x0A, 3);
    w16(kRecords + 36, 0x0105);
    script(0x801603C0, 1);
    script(0x8011E354, 20);
    send(24, 0x423, 2);
    // 0x0105 with 0x8000 added is 0x8105.
    EXPECT_EQ(w32(st::kRequestArg2), 0x8105u);
}

TEST_F(PrematchActions, LeaveSetupByMode) {
    // The two usual ways out. commit goes with an emptied queue, while finish leaves both entries
    // in place and returns 18.
    const auto commit = Calls{{0x8014A43C, 0}, {0x80146340, 0}};
    const auto finish = Calls{{0x8014A43C, 0}, {0x8014BE08, 0}};
    // Bit 0x2000 is looked at before the mode: 0x2004 finishes at once, although mode 4 would make
    // its own calls. A row whose calls include 0x801493E0 depends on that routine's result: 0 lets
    // the panel go on, while -1 raises request 0x403 and stays on panel 10 with the queue
    // untouched.
    play({
        {"bit 0x2000", 10, 0x41D, 0, 0, [this] { mode(0x2004); }, 18, finish, 0x402, 2},
        {"mode 1 flagged", 10, 0x41D, 0, 0,
         [this] {
             mode(1);
             w8(0x800B5D3E, 0x40);
             script(0x80146340, 8);
         },
         8, commit, 0x402, 0},
        {"mode 1", 10, 0x41D, 0, 0, [this] { mode(1); }, 18, finish, 0x402, 2},
        {"mode 4", 10, 0x41D, 0, 0, [this] { mode(4); }, 0, {{0x8014A43C, 0}, {0x800F85AC, 0}, {0x80146340, 0}}, 0x402,
         0},
        {"mode 5", 10, 0x41D, 0, 0, [this] { mode(5); }, 0, {{0x8014A43C, 0}, {0x800F8BC0, 0}, {0x80146340, 0}}, 0x402,
         0},
        {"mode 6 legal", 10, 0x41D, 0, 0, [this] { mode(6); }, 0,
         {{0x8014A43C, 0}, {0x8014A43C, 1}, {0x801493E0, 0x800A4A80}, {0x80146340, 0}}, 0x402, 0},
        {"mode 6 not legal", 10, 0x41D, 0, 0,
         [this] {
             mode(6);
             script(0x801493E0, -1);
         },
         10, {{0x8014A43C, 0}, {0x8014A43C, 1}, {0x801493E0, 0x800A4A80}, {0x8010128C, 0x403}}, 0x402, 2},
        {"mode 7 with 16 contenders", 10, 0x41D, 0, 0,
         [this] {
             // Mode 7 again carries a higher bit, and this time the bit is used: 0x20 is passed on
             // to 0x800FAF14, where plain 7 passes 0.
             mode(0x27);
             w32(0x800A35AC, 16);
         },
         0x200, {{0x8014A43C, 0}, {0x800FAF14, 0x20}}, 0x402, 1},
        {"mode 7 fewer", 10, 0x41D, 0, 0,
         [this] {
             mode(7);
             w32(0x800A35AC, 3);
             script(0x80145CF8, 8);
         },
         8, {{0x8014A43C, 0}, {0x800FAF14, 0}, {0x80144420, 0}, {0x80145CF8, 0}}, 0x402, 0},
        {"mode 11 list mode 2", 10, 0x41D, 0, 0,
         [this] {
             mode(11);
             // prepare leaves the selection at 0, which the next row treats as selected, so the
             // finish here comes from the list mode.
             w16(0x801774EA, 2);
         },
         18, finish, 0x402, 2},
        {"mode 11 selected", 10, 0x41D, 0, 0,
         [this] {
             mode(11);
             // Index 0 is a real selection and stores the set-up; -1 in the next row means none
             // and opens a message instead.
             w32(st::kSelection, 0);
             script(0x80151840, 12);
         },
         12, {{0x8014A43C, 0}, {0x80151840, 0}}, 0x402, 2},
        {"mode 11 none", 10, 0x41D, 0, 0,
         [this] {
             mode(11);
             w32(st::kSelection, 0xFFFFFFFF);
         },
         0, {{0x8014A43C, 0}, {0x80160C94, 0x5112}}, 0x402, 2},
        {"mode 2 checks", 10, 0x41D, 0, 0, [this] { mode(2); }, 18,
         {{0x8014A43C, 0}, {0x8014A43C, 1}, {0x801493E0, 0x800A4A80}, {0x80166C34, uint32_t(-1)}, {0x8014BE08, 0}},
         0x402, 2},
        {"mode 9 reports", 10, 0x41D, 0, 0,
         [this] {
             mode(9);
             script(0x801493E0, -1);
         },
         10, {{0x8014A43C, 0}, {0x8014A43C, 1}, {0x801493E0, 0x800A4A80}, {0x8010128C, 0x403}}, 0x402, 2},
    });
}

TEST_F(PrematchActions, KindAndGridActions) {
    // After some kinds the caption hook is called a second time with the code negated, as the last
    // call.
    const Calls hook{{0x80166498, uint32_t(-0x41F)}};
    // Kind 0x635 stays with the queue as it was, while an unknown kind stays but drops one entry.
    // For the schedule and the match list, bit 0x80 is removed before the kind is passed on:
    // 0x6B81 arrives as 0x6B01 and 0x6881 as 0x6801.
    play({
        {"0x62F", 14, 0x41F, 0x62F, 0, [this] { script(0x801491F8, 15); }, 15, {{0x801491F8, 0}, hook[0]}, -1, 2},
        {"0x630", 14, 0x41F, 0x630, 0, nullptr, 16, hook, -1, 2},
        {"0x631", 14, 0x41F, 0x631, 0, nullptr, 17, {}, -1, 2},
        {"0x632", 14, 0x41F, 0x632, 0, nullptr, 30, hook, -1, 2},
        {"0x633", 14, 0x41F, 0x633, 0, [this] { script(0x80149248, 2); }, 2, {{0x80149248, 0}, hook[0]}, -1, 2},
        {"0x634", 14, 0x41F, 0x634, 0, nullptr, 0x200, {{0x80148DC0, 0}}, -1, 1},
        {"0x635", 14, 0x41F, 0x635, 0, nullptr, 14, {}, -1, 2},
        {"other kind", 14, 0x41F, 0x636, 0, nullptr, 14, {}, -1, 1},
        {"grid toggle", 26, 0x422, 0, 0, [this] { value(26, 7, 1); }, 26, {{0x80166498, uint32_t(-0x422)}}, 0x404, 1},
        {"0x65C", 26, 0x422, 0x65C, 0, [this] { script(0x801605B8, 31); }, 31, {{0x801605B8, 0}}, -1, 2},
        {"0x65D", 26, 0x422, 0x65D, 0, nullptr, 26, {}, -1, 2},
        {"0x65E", 26, 0x422, 0x65E, 0, [this] { w16(0x80178732, 5); }, 27, {}, -1, 2},
        {"0x65F", 26, 0x422, 0x65F, 0, nullptr, 28, {}, -1, 2},
        {"0x660", 26, 0x422, 0x660, 0, nullptr, 29, {}, -1, 2},
        {"other grid kind", 26, 0x422, 0x661, 0, nullptr, 26, {}, -1, 2},
        {"rules kind 0x726", 18, 0x444, 0x726, 0, nullptr, 18, {}, -1, 2},
        {"rules preset", 18, 0x444, 0x0702, 0, nullptr, 18, {{0x8014AF5C, 0x702}, {0x8014AFBC, 0}}, -1, 2},
        {"schedule blocked", 12, 0x452, 0x6B81, 0,
         [this] {
             mode(1);
             // A bounce still under way on object 5 blocks the choice: no routine is called and
             // one queue entry is dropped.
             w16(object(12, 5) + of::kBounce, 3);
         },
         12, {}, -1, 1},
        {"schedule", 12, 0x453, 0x6B81, 0,
         [this] {
             mode(1);
             script(0x80158318, 12);
         },
         12, {{0x80158318, 0x6B01}}, -1, 2},
        {"match list", 12, 0x452, 0x6881, 0, [this] { mode(11); }, 0, {{0x801504B4, 0x6801}}, -1, 2},
    });
    // The 0x65E row put 5 here, so 0 shows that the action cleared it.
    EXPECT_EQ(w16(0x80178732), 0u);
}

TEST_F(PrematchActions, FieldWritingActions) {
    // Grid toggle flips flag 0x4 of the object nine past the selection.
    prepare(26, 2);
    // Object 7 must have a value for the grid toggle to be taken; the table above sets the same
    // one.
    value(26, 7, 1);
    // 2 + 9 = 11 is the object that changes. Bit 0x4 starts clear among other set bits, and the
    // second send must bring back 0x11 exactly.
    w16(object(26, 11) + of::kFlags, 0x11);
    send(26, 0x422, 2);
    EXPECT_EQ(w16(object(26, 11) + of::kFlags), 0x15u);
    send(26, 0x422, 2);
    EXPECT_EQ(w16(object(26, 11) + of::kFlags), 0x11u);

    // 0x635 and 0x726: flow requests.
    prepare(14, 2);
    kind(14, 2, 0x635);
    send(14, 0x41F, 2);
    EXPECT_EQ(w32(st::kFlowRequest), 102u);
    prepare(18, 2);
    kind(18, 2, 0x726);
    // The word starts with a bit set, to show that 0x80000 is added to it and does not replace it.
    w32(st::kRulesWord, 1);
    send(18, 0x444, 2);
    EXPECT_EQ(w32(st::kFlowRequest), 95u);
    EXPECT_EQ(w32(st::kRulesWord), 0x80001u);

    // 0x427 named: the name pairs into object 8, panel 25's selection.
    prepare(25, 2);
    value(25, 8, 1);
    // Each pair of halfwords is packed into one, the first in the low byte: 0x12 and 0x34 give
    // 0x3412.
    for (const auto& [a, v] : {std::pair{0x801181C8u, 0x12}, std::pair{0x801181CAu, 0x34}, std::pair{0x801181CCu, 0x56},
                               std::pair{0x801181CEu, 0x78}})
        w16(a, uint16_t(v));
    send(25, 0x427, 2);
    EXPECT_EQ(w16(object(25, 8) + 0x78), 0x3412u);
    EXPECT_EQ(w16(object(25, 8) + 0x7A), 0x7856u);
    EXPECT_EQ(w16(record(25) + 4), 8u);
    EXPECT_EQ(calls[1].a1, object(25, 0));

    // 0x433: the text value stored with its place.
    prepare(27, 2);
    value(27, 8, 0x99);
    w16(object(27, 8) + of::kHomeX, 100);
    // 0xFE is read as a signed byte, -2, so the stored place is 100 - 2 = 98.
    w8(object(27, 8) + of::kRequested, 0xFE);
    EXPECT_EQ(send(27, 0x433, 2), 0x200);
    EXPECT_EQ(w8(object(27, 8) + of::kStep), 1u);
    EXPECT_EQ(w16(object(27, 8) + 0x78), 0x99u);
    EXPECT_EQ(w16(object(27, 8) + 0x7A), 98u);
    EXPECT_EQ(cue(), 0x402);

    // 0x435: step 2 goes on with the stored byte; otherwise the object resets.
    prepare(28, 2);
    value(28, 23, 2);
    w8(object(28, 23) + of::kRequested, 3);
    results[0x80165440] = 28;
    EXPECT_EQ(send(28, 0x435, 2), 28);
    EXPECT_EQ(made(), (Calls{{0x80165440, 3}}));
    EXPECT_EQ(w16(object(28, 23) + of::kValue), 5u);
    // A fresh panel without the value 2 in object 23 takes the other branch: the stored byte is
    // reset, the selection goes to 21 and one queue entry is dropped.
    prepare(28, 2);
    EXPECT_EQ(send(28, 0x435, 2), 28);
    EXPECT_EQ(w8(object(28, 23) + of::kRequested), 0xFFu);
    EXPECT_EQ(w16(record(28) + 4), 21u);
    EXPECT_EQ(cue(), 0x401);
    EXPECT_EQ(count(), 1);

    // 0x42D: publication mode from the selected kind, three ways out.
    for (const int way : {0, 1, 2}) {
        // Way 0 has the first routine report 1: the panel stays, one entry is dropped and no sound
        // is asked for. Way 1 sets the byte at 0x63 of object 10: the panel stays and the queue
        // keeps both entries. Way 2 meets neither condition and leaves with 0x200.
        SCOPED_TRACE(way);
        prepare(26, 2);
        kind(26, 2, 0x0203);
        if (way == 0) results[0x80162A24] = 1;
        if (way == 1) w8(object(26, 10) + 0x63, 1);
        const int32_t r = send(26, 0x42D, 2);
        EXPECT_EQ(int32_t(w32(st::kPublication)), -18);
        EXPECT_EQ(r, way == 2 ? 0x200 : 26);
        EXPECT_EQ(count(), way == 1 ? 2 : 1);
        EXPECT_EQ(cue(), way == 0 ? -1 : 0x418);
    }
}

// ---- picks ---------------------------------------------------------------------------

class PrematchPicks : public PrematchMessage {
protected:
    void SetUp() override {
        PrematchMessage::SetUp();
        prepare(19, 0);
        for (uint32_t j = 0; j < 6; ++j) value(19, j, uint16_t(0x40 + j));
        w16(st::kNextVariant, 0);
        // The completion step counts the pick.
        on_call = [this](uint32_t a) {
            // The real step that raises the count is faked, and a pick is stored at the index the
            // count gives, so without this the second pick would land on the first.
            if (a == 0x8011F268) w32(st::kRecordCount, w32(st::kRecordCount) + 1);
        };
        results[0x8011F268] = 19;
    }
    int32_t pick(int16_t sel) {
        // The selection and the object sent must name the same object, so both come from one
        // argument.
        w16(record(19) + 4, uint16_t(sel));
        return send(19, 0x417, uint32_t(sel));
    }
    std::pair<int16_t, uint8_t> entry(uint32_t k) const { return {h16(kRecords + 12 * k), w8(kRecords + 12 * k + 2)}; }
};

TEST_F(PrematchPicks, VariantsAdvanceAndTheFourthPickMovesOn) {
    EXPECT_EQ(pick(1), 19);
    EXPECT_EQ(pick(1), 19);
    EXPECT_EQ(entry(0), (std::pair<int16_t, uint8_t>{0x41, 0}));
    EXPECT_EQ(entry(1), (std::pair<int16_t, uint8_t>{0x41, 1}));
    // Two picks used variants 0 and 1, so 2 is next, and the object's kind shows it in its two
    // lowest bits.
    EXPECT_EQ(h16(st::kNextVariant), 2);
    EXPECT_EQ(w16(object(19, 1) + of::kKind) & 3, 2u);
    EXPECT_EQ(cue(), 0x402);
    EXPECT_EQ(pick(1), 19);
    // The scripted result is the object that the highlight moves to once object 1 has no variants
    // left.
    results[0x8014D530] = 4;
    w16(kRecords + 12 * 20, 0x44); // object 4's id holds variant 0 already
    w8(kRecords + 12 * 20 + 2, 0);
    EXPECT_EQ(pick(1), 19);
    EXPECT_EQ(entry(3), (std::pair<int16_t, uint8_t>{0x41, 3}));
    // Flag 0x4 marks the object as used up; it is what turns the fifth attempt away further down.
    EXPECT_EQ(w16(object(19, 1) + of::kFlags), 4u);
    EXPECT_EQ(w16(record(19) + 4), 4u);
    EXPECT_EQ(h16(st::kNextVariant), 1); // object 4's own next variant
    EXPECT_EQ(w16(object(19, 4) + of::kKind), 0u);
    // The highlight moved: no page turn, the paging flag goes on unchanged.
    EXPECT_EQ(order({0x8014D530, 0x8011BE8C, 0x8011BC24}), (std::vector<uint32_t>{0x8014D530, 0x8011BC24}));
    // The object is no longer choosable: a fifth attempt only pops.
    w16(st::kQueueCount, 2);
    EXPECT_EQ(pick(1), 19);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w32(st::kRecordCount), 4u);
}

TEST_F(PrematchPicks, AnyVariantModeAndRefusals) {
    // In this mode one pick uses up the whole object, so the next variant becomes -1 and flag 0x4
    // is set after a single pick.
    w32(st::kGroupEditMode, 0x80);
    results[0x8014D530] = -1;
    results[0x8011BE8C] = 20;
    EXPECT_EQ(pick(2), 20); // nothing left on the page: the page turns
    EXPECT_EQ(entry(0), (std::pair<int16_t, uint8_t>{0x42, 0}));
    EXPECT_EQ(h16(st::kNextVariant), -1);
    EXPECT_EQ(w16(object(19, 2) + of::kFlags), 4u);
    // The paging flag is now 1, and the same value is handed to 0x8011BC24 as the last call.
    EXPECT_EQ(w32(0x8017649C), 1u);
    EXPECT_EQ(made().back(), (std::pair<uint32_t, uint32_t>{0x8011BC24, 1}));

    // A taken variant is refused: only the queue changes.
    w32(st::kGroupEditMode, 0);
    w16(st::kNextVariant, 0);
    w16(st::kQueueCount, 2);
    // The matching id and variant sit in entry 5, beyond the count, so the search has to go past
    // the used entries to find them.
    w16(kRecords + 12 * 5, 0x43);
    w8(kRecords + 12 * 5 + 2, 0);
    // Set before the snapshot, because pick writes the same selection and would otherwise change
    // the image itself.
    w16(record(19) + 4, 3);
    const auto before = image();
    EXPECT_EQ(pick(3), 19);
    EXPECT_EQ(count(), 1);
    w16(st::kQueueCount, 2);
    EXPECT_TRUE(image() == before);
    EXPECT_EQ(made(), Calls{});

    // Variant -1 skips the refusal and stores 0xFF.
    w16(st::kNextVariant, 0xFFFF);
    EXPECT_EQ(pick(3), 19);
    EXPECT_EQ(entry(1), (std::pair<int16_t, uint8_t>{0x43, 0xFF}));

    // Game mode 1 is any-variant too.
    w16(st::kGameState, 1);
    // Variant 1 of id 0x45 is free and only variant 3 is held, so an ordinary pick would pass. In
    // any-variant mode it is enough that the id is in the table.
    w16(st::kNextVariant, 1);
    w16(kRecords + 12 * 2, 0x45);
    w8(kRecords + 12 * 2 + 2, 3);
    w32(st::kRecordCount, 3);
    w16(st::kQueueCount, 2);
    EXPECT_EQ(pick(5), 19);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w32(st::kRecordCount), 3u);
}

TEST_F(PrematchPicks, AFullTableRefusesPicksAndCopies) {
    // The pick and the copy both append to the table, so both must stop at 50 entries.
    for (const uint32_t code : {0x417u, 0x425u}) {
        SCOPED_TRACE(code);
        prepare(19, 1);
        value(19, 1, 0x41);
        w16(st::kNextVariant, 0);
        for (uint32_t k = 0; k < 50; ++k) w16(kRecords + 12 * k, uint16_t(0x100 + k));
        w32(st::kRecordCount, 50);
        // 0x800A4184 + 50 * 12 = 0x800A43DC, the place where an entry 50 would be written.
        w32(0x800A43DC, 0x11223344); // the contender bytes behind the table
        const auto before = image();
        EXPECT_EQ(send(19, code, 1), 19);
        EXPECT_EQ(count(), 1);
        w16(st::kQueueCount, 2);
        EXPECT_TRUE(image() == before);
        EXPECT_EQ(made(), Calls{});
    }
}

TEST_F(PrematchPicks, VariantEditAndCopy) {
    // The guest is big-endian, so kind + 1 is the low byte; of 0x86 the two lowest bits count,
    // giving variant 2.
    w8(object(31, 10) + of::kKind + 1, 0x86); // chooser 0x8400 + 2 with noise above the two bits
    // The panel names entry 4, at 12 * 4 = 48, with its variant at 50.
    w16(record(19) + 0x0A, 4);
    w16(kRecords + 48, 0x0123);
    w8(kRecords + 50, 0);
    w32(kSlotWords, 3);
    EXPECT_EQ(send(19, 0x424, 0), 19);
    EXPECT_EQ(w8(kRecords + 50), 2u);
    EXPECT_EQ(w32(st::kGroupEditMode), 2u);
    EXPECT_EQ(w32(kSlotWords), 0xFFFFFFFFu);

    w8(object(31, 10) + of::kKind + 1, 0x83);
    // The copy goes to the index the count gives, 7, with the id of entry 4 and the chooser's new
    // variant: 0x83 gives 3.
    w32(st::kRecordCount, 7);
    EXPECT_EQ(send(19, 0x425, 0), 19);
    EXPECT_EQ(entry(7), (std::pair<int16_t, uint8_t>{0x0123, 3}));
    EXPECT_EQ(w32(st::kRecordCount), 8u);
    EXPECT_EQ(made(), (Calls{{0x8015FEE0, 2}}));
}

// ---- resume points -------------------------------------------------------------------

class PrematchResume : public PrematchMessage {
protected:
    static constexpr uint32_t kSaved[5] = {0x11110000, 0x22220000, 0x33330000, 0x44440000, 0x55550000};
    // The return address stored in the frame, which the epilogue has to load back. restored()
    // compares with this value, not with the one send expects.
    static constexpr uint32_t kCaller = 0x80123450;
    // The handler's frame as its start leaves it, then the registers the far
    // code hands over.
    void frame() {
        // The context has to be reset before the frame is pushed. Registers for the entry point
        // are set after frame(), since the reset comes first in it.
        reset_context();
        push_frame(mh::kSize);
        for (uint32_t i = 0; i < 5; ++i) frame_word(int(mh::kS0 + 4 * i), kSaved[i]);
        frame_word(int(mh::kRa), kCaller);
    }
    void restored() {
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        EXPECT_EQ(U32(ctx.r31), kCaller);
        // Registers 16 to 20 are s0 to s4. Each was saved with its own value, so a swapped slot
        // would show.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(reg(16 + i), kSaved[i]) << "s" << i;
    }
    void records_used(uint32_t seed) {
        for (uint32_t k = 0; k < 50; ++k) {
            for (uint32_t i = 0; i < 12; ++i) w8(kRecords + 12 * k + i, uint8_t(seed + k + i));
        }
        w32(st::kRecordCount, 9);
        w32(st::kPickStage, 3);
    }
};

TEST_F(PrematchResume, RecordResetEntriesEqualTheHandlersPath) {
    prepare(5, 0);
    records_used(7);
    results[0x80142E90] = 13;
    EXPECT_EQ(send(5, 0x40C, 0), 13);
    const auto full = image();

    struct Entry {
        const char* what;
        TranslatedFunc* f;
        uint32_t s0;
    };
    // The first entry gets 0 in s0 and the second gets two different values, yet all three must
    // give the image of the full path, so the result does not hang on the s0 passed in.
    for (const Entry& e : {Entry{"0x80120F84", func_80120F84_ovl_c, 0},
                           Entry{"0x80120F90", func_80120F90_ovl_c, 0x800A0000},
                           Entry{"0x80120F90 with another base", func_80120F90_ovl_c, 36}}) {
        SCOPED_TRACE(e.what);
        prepare(5, 0);
        records_used(7);
        results[0x80142E90] = 13;
        frame();
        // s1 is the entry to start from, and s2 and s3 are the bytes that the reset stores.
        reg(17, 0);
        reg(18, 50);
        reg(19, 0xFF);
        reg(16, e.s0);
        ASSERT_TRUE(run(e.f));
        EXPECT_EQ(int32_t(v0()), 13);
        restored();
        EXPECT_TRUE(image() == full);
    }

    // From entry 10 on: the first ten keep their bytes.
    prepare(5, 0);
    records_used(7);
    frame();
    reg(17, 10);
    ASSERT_TRUE(run(func_80120F84_ovl_c));
    restored();
    // Entry 9 still holds its seeded bytes: 7 + 9 = 0x10 and 7 + 10 = 0x11, read as 0x1011.
    EXPECT_EQ(w16(kRecords + 12 * 9), uint16_t((7 + 9) << 8 | (7 + 10)));
    EXPECT_EQ(w16(kRecords + 12 * 10), 0xFFFFu);
    EXPECT_EQ(w32(st::kRecordCount), 0u);

    // The second entry takes its bytes from s3 and s2.
    prepare(5, 0);
    frame();
    // Starting at 48 leaves two entries to reset. Entry 49 is still written although s2 is 9, so
    // the end of the loop does not depend on s2.
    reg(16, 0x800A0000), reg(17, 48), reg(18, 9), reg(19, 0x7E);
    ASSERT_TRUE(run(func_80120F90_ovl_c));
    EXPECT_EQ(w8(kRecords + 12 * 48 + 4), 0x7Eu);
    EXPECT_EQ(w8(kRecords + 12 * 49 + 9), 9u);
    EXPECT_EQ(w8(kRecords + 12 * 49 + 10), 0u);
}

TEST_F(PrematchResume, SlotTypeEntryEqualsTheModeElevenStore) {
    prepare(6, 2);
    w16(st::kGameState, 11);
    w8(kSlotByte, 2);
    results[0x801504B4] = 12;
    EXPECT_EQ(send(6, 0x416, 2), 12);
    const auto full = image();

    prepare(6, 2);
    w16(st::kGameState, 11);
    w8(kSlotByte, 2);
    w8(0x800A4059, 2); // stored before the branch
    results[0x801504B4] = 12;
    frame();
    // The target is put together from the upper address half in register 1 and the header's offset
    // in register 2, 34 * 2 for slot 2; register 4 holds the byte to store.
    reg(1, 0x80170000);
    reg(2, 34 * 2);
    reg(4, 2);
    ASSERT_TRUE(run(func_801210B0_ovl_c));
    EXPECT_EQ(int32_t(v0()), 12);
    restored();
    EXPECT_TRUE(image() == full);
    // 0 is passed because the entry lies behind the caption hook, so the first recorded call
    // already belongs to the action.
    EXPECT_EQ(made(0), (Calls{{0x801504B4, uint32_t(-0x5110)}, {0x80166C34, uint32_t(-2)}}));

    // An address that is not a slot header's type byte is not written.
    prepare(6, 2);
    const auto before = image();
    frame();
    reg(1, 0x80170000);
    // 34 * 3 would be a fourth header. The store is skipped, but the rest of the action still
    // drops a queue entry and asks for its sound.
    reg(2, 34 * 3);
    reg(4, 9);
    ASSERT_TRUE(run(func_801210B0_ovl_c));
    restored();
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(cue(), 0x402);
    // The option byte needs no restoring here, because it is written before this entry point.
    w16(st::kQueueCount, 2);
    w32(st::kSoundCue, 0xFFFFFFFF);
    EXPECT_TRUE(image() == before);
}

} // namespace
