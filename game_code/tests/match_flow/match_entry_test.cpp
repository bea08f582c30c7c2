// The match overlay's entry and main routine as frame timelines over faked
// neighbours: set-up and tear-down order, the white fades of the cover
// rectangle, the pause menu's codes, pause requests, the any-button end, the
// undisplayed loop, the restart and the music with its call site.
#include <map>
#include <string>

#include "game_code/match_flow.hpp"
#include "match_kit.hpp"

// Runs the whole entry routine in one call while faked neighbours stand in for the frames around
// it. The faked pad poll is the clock: it advances the frame number, which the other fakes use to
// time button presses, pause codes and the end of the match. The fakes also write down what they
// were called with, and the tests compare those logs after the run. A run ends through bit 0x80 of
// the end byte, a pause code or a button, and a restart shows as a second set-up inside the same
// call.
GAME_DECL_IN(800E6AF0, ovl_d);
GAME_DECL(800E8A08);
GAME_DECL(800F04B0);

namespace {

using namespace match_test;

using namespace game_code::match::flow;

constexpr uint32_t kCoverDrawSlot = 0x80310000; // the cover rectangle's draw slot

constexpr uint16_t kStart = 0x1000, kA = 0x8000, kB = 0x4000, kDpadUp = 0x0800;

// The first three arguments of a music call and its return address, which tells the call site.
struct MusicCall {
    int32_t track, fade, play;
    uint32_t ra;
};

// The members describe one call of run_match. A test that runs several matches has to clear the
// logs and counters it checks between them.
class MatchEntry : public MatchTest {
protected:
    std::vector<std::string> log;         // set-up and tear-down steps, in order
    std::vector<int> cover_alphas;        // alpha of every cover rebuild
    std::vector<MusicCall> music;
    std::vector<uint32_t> pause_requesters; // a0 of each pause-menu call
    int frame = 0;                        // polls of the current run
    int runs = 0;                         // set-ups
    int updates = 0;
    int end_at = 1000;                    // the update ends the match in this frame
    std::map<int, int16_t> pause_codes;   // frame of the first run -> code
    std::map<int, std::pair<int, uint16_t>> presses; // frame -> port, buttons
    int voice_fade_frame = -1;            // frame of the end countdown's voice fade

    void SetUp() override {
        MatchTest::SetUp();
        w32(kCoverSlot, kCoverDrawSlot);
        // Bit 0x80 of the draw slot hides the cover. It starts hidden, and the faked scene set-up
        // uncovers it.
        w32(kCoverDrawSlot, 0x80);
        // Makes a fake that does nothing but add its name to the log, for neighbours where the
        // order is all that matters.
        auto step = [this](uint32_t vram, const char* name) {
            fake(vram, [this, name](uint8_t*, zarnet_context*) { log.push_back(name); });
        };
        fake(0x800164FC, [this](uint8_t*, zarnet_context* c) {
            music.push_back({int32_t(U32(c->r4)), int32_t(U32(c->r5)), int32_t(U32(c->r6)), U32(c->r31)});
        });
        fake(0x80023D5C, [this](uint8_t*, zarnet_context* c) {
            log.push_back("voices " + std::to_string(U32(c->r4)) + "," + std::to_string(U32(c->r5)));
            // Keeps the first fade with argument 1, which belongs to the end countdown. Set-up and
            // tear-down use 3 and must not be mistaken for it.
            if (U32(c->r4) == 1 && voice_fade_frame < 0) voice_fade_frame = frame;
        });
        step(0x80003390, "wait");
        fake(0x80004BB4, [this](uint8_t*, zarnet_context* c) { log.push_back("rumble " + std::to_string(U32(c->r4))); });
        fake(0x800049E8, [this](uint8_t*, zarnet_context* c) { log.push_back("service " + std::to_string(U32(c->r4))); });
        // Called once per set-up, so it counts the runs and starts the frame numbers again for
        // each.
        fake(0x801275C0, [this](uint8_t*, zarnet_context*) {
            log.push_back("participants");
            ++runs;
            frame = 0;
        });
        step(0x80017EF4, "2d");
        // Puts back what a run starts from: full fade level, visible cover and no end bits. The
        // end byte has to be cleared because a restarted match still carries the bits that ended
        // the run before.
        fake(0x800EFC10, [this](uint8_t*, zarnet_context*) {
            log.push_back("scene");
            w16(kFadeLevel, 255);
            w32(kCoverDrawSlot, 0);
            w8(kEndByte, 0);
        });
        step(0x800E7D20, "pause set-up");
        // Clears all four ports first, so a press lasts one frame. Presses are given to the first
        // run alone, or they would repeat after a restart.
        fake(0x80004628, [this](uint8_t*, zarnet_context*) {
            ++frame;
            for (uint32_t p = 0; p < 4; ++p) w16(kPads + 12 * p + 6, 0);
            auto it = presses.find(frame);
            if (runs == 1 && it != presses.end()) w16(kPads + 12 * uint32_t(it->second.first) + 6, it->second.second);
        });
        fake(0x80127AA0, [this](uint8_t*, zarnet_context*) {
            ++updates;
            // Keeps the other end bits and sets 0x80 again in each later frame.
            if (frame >= end_at) w8(kEndByte, uint8_t(w8(kEndByte) | 0x80));
        });
        fake(0x800E8078, [this](uint8_t*, zarnet_context* c) {
            pause_requesters.push_back(U32(c->r4));
            auto it = pause_codes.find(frame);
            // A code is returned in the first run only. Without this, the restart code would start
            // the match again without end.
            c->r2 = runs == 1 && it != pause_codes.end() ? it->second : 0;
        });
        step(0x8001600C, "sound slot");
        step(0x800F0054, "driver");
        step(0x80142BA0, "motion sounds");
        step(0x8012C36C, "result");
        step(0x800E7FFC, "pause release");
        step(0x800F032C, "scene release");
        step(0x80018158, "2d release");
        fake(0x8000FCC8, [this](uint8_t*, zarnet_context* c) {
            EXPECT_EQ(U32(c->r4), 0x8015D808u);
            EXPECT_EQ(U32(c->r5), 255u);
            // The alpha is the fifth argument, so it is read from the caller's stack at sp + 16.
            cover_alphas.push_back(int(w32(U32(c->r29) + 16)));
        });
        // A value no routine here would produce, so a result that is kept can be told from one
        // that is cleared.
        w32(kResultWord, 0x12345);
    }

    void run_match() {
        reset_context();
        ASSERT_TRUE(run(func_800E6AF0_ovl_d));
    }
    bool cover_hidden() const { return (w32(kCoverDrawSlot) & 0x80) != 0; }
    int count(const std::string& step) const { return int(std::count(log.begin(), log.end(), step)); }
    // The steps from the last pause release back to the frame loop's end.
    std::vector<std::string> tear_down() const {
        std::vector<std::string> out;
        for (const auto& s : log) {
            if (s == "driver" || s == "sound slot" || s == "motion sounds") continue;
            out.push_back(s);
        }
        // The reverse search finds the last pause set-up, and base() points one past it. The
        // returned list therefore begins with the final wait of the set-up, after the
        // frame-by-frame steps have been dropped above.
        const auto last_scene = std::find(out.rbegin(), out.rend(), "pause set-up");
        return std::vector<std::string>(last_scene.base(), out.end());
    }
};

// The fade moves by 8 a frame. It stops at 15 on the way in, and the fade-out goes on from there
// at 15 + 8 = 23 until 255 covers the screen.
TEST_F(MatchEntry, SetsUpFadesInRunsAndFadesOutInOrder) {
    end_at = 100;
    run_match();
    const std::vector<std::string> set_up(log.begin(), log.begin() + 12);
    EXPECT_EQ(set_up, (std::vector<std::string>{"voices 3,2", "wait", "wait", "wait", "wait", "rumble 0", "service 15",
                                                "participants", "2d", "scene", "pause set-up", "wait"}));
    // Fade-in 247..15 in 30 rebuilds; fade-out 23..255 in 30; then the loop ends.
    std::vector<int> expected;
    for (int a = 247; a >= 15; a -= 8) expected.push_back(a);
    for (int a = 23; a <= 255; a += 8) expected.push_back(a);
    EXPECT_EQ(cover_alphas, expected);
    // Updates run through frame 130, frame 131 finds the screen covered and leaves the loop, and
    // one more poll makes 132.
    EXPECT_EQ(frame, 100 + 31 + 1); // the loop's last frame, and the tear-down's poll
    EXPECT_EQ(updates, 100 + 30);   // not in the frame that finds the screen covered
    EXPECT_FALSE(cover_hidden());
    EXPECT_EQ(w32(kResultWord), 0x12345u) << "a match the flow ended keeps its result";
    EXPECT_EQ(tear_down(), (std::vector<std::string>{"wait", "rumble 1", "voices 3,2", "wait", "wait", "wait", "wait",
                                                     "pause release", "scene release", "2d release"}));
    EXPECT_EQ(runs, 1);
}

TEST_F(MatchEntry, FadeInHidesTheCoverAfterThirtySteps) {
    end_at = 40;
    bool hidden_at_31 = false, shown_at_30 = false;
    // Takes the place of the fixture's update, so it has to end the match itself, and updates are
    // not counted in this test.
    fake(0x80127AA0, [&](uint8_t*, zarnet_context*) {
        if (frame == 30) shown_at_30 = !cover_hidden();
        if (frame == 31) hidden_at_31 = cover_hidden();
        if (frame >= end_at) w8(kEndByte, uint8_t(w8(kEndByte) | 0x80));
    });
    run_match();
    EXPECT_TRUE(shown_at_30);
    EXPECT_TRUE(hidden_at_31);
    EXPECT_EQ(w16(kFadeLevel), 255);
}

// Code 2 carries on, 3 restarts, 5 runs the result routine and keeps the result, and 4, 6 and 7
// end the match with the result cleared.
TEST_F(MatchEntry, PauseMenuCodes) {
    struct Case {
        int16_t code;
        bool ends_by_countdown, result_routine, result_cleared;
        int set_ups;
    };
    const Case cases[] = {
        {2, false, false, false, 1}, {3, true, false, true, 2}, {4, true, false, true, 1},
        {5, true, true, false, 1},   {6, true, false, true, 1}, {7, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear(), music.clear(), cover_alphas.clear();
        runs = 0, updates = 0, voice_fade_frame = -1;
        w32(kResultWord, 0x12345);
        // Code 2 needs the update to end the match, and after code 3 the second run does. For the
        // others the end is put out of reach, so that only the countdown can stop them.
        end_at = c.ends_by_countdown && c.code != 3 ? 1000 : 300;
        pause_codes = {{40, c.code}};
        run_match();
        // The countdown fades the voices 58 frames after the code, so in frame 98.
        EXPECT_EQ(voice_fade_frame, c.ends_by_countdown ? 40 + 58 : -1);
        EXPECT_EQ(count("result"), c.result_routine ? 1 : 0);
        EXPECT_EQ(w32(kResultWord), c.result_cleared ? 0u : 0x12345u);
        EXPECT_EQ(runs, c.set_ups);
        // Each set-up must be matched by a release, also for the run that a restart abandons.
        EXPECT_EQ(count("scene release"), c.set_ups);
        EXPECT_EQ(w32(kRestart), 0u);
    }
}

// A requester is the port number plus one, and 0 means nobody asked.
TEST_F(MatchEntry, StartOpensThePauseRequestOnlyAfterTheFadeInAndOnlyItsPortCloses) {
    end_at = 120;
    presses = {{10, {1, kStart}},  // during the fade-in: ignored
               {50, {2, kStart}},  // port 2 asks: requester 3
               {60, {0, kB}},      // another port's B: ignored
               {70, {2, kB}},      // its own B closes it
               {80, {3, kStart}}}; // port 3: requester 4
    run_match();
    // The pause menu is called once a frame, so the call of frame f is at index f - 1. A press in
    // frame 50 reaches it in frame 51.
    auto requester_at = [&](int f) { return pause_requesters.at(size_t(f - 1)); };
    EXPECT_EQ(requester_at(11), 0u);
    EXPECT_EQ(requester_at(50), 0u);
    EXPECT_EQ(requester_at(51), 3u);
    EXPECT_EQ(requester_at(61), 3u);
    EXPECT_EQ(requester_at(71), 0u);
    EXPECT_EQ(requester_at(81), 4u);
}

// A single direction press on port 3 is enough to end the match, with the voice fade 14 frames
// after it. Start in frame 60 opens no pause request under this option.
TEST_F(MatchEntry, AnyButtonOptionEndsAfterFiveFramesAndAbandonsTheResult) {
    w32(M::kOptionWord, 0x8000);
    presses = {{50, {3, kDpadUp}}, {60, {2, kStart}}};
    run_match();
    EXPECT_EQ(voice_fade_frame, 64);
    for (uint32_t r : pause_requesters) EXPECT_EQ(r, 0u);
    EXPECT_EQ(w32(kResultWord), 0u);
    EXPECT_EQ(count("result"), 0);
}

// There is no fade-out to wait for, so the loop stops in the frame that sets the end bit: five
// updates and one further poll.
TEST_F(MatchEntry, UndisplayedLoopPollsAndUpdatesOnly) {
    w32(M::kOptionWord, 0x80000);
    end_at = 5;
    run_match();
    EXPECT_EQ(updates, 5);
    EXPECT_EQ(frame, 6);
    EXPECT_TRUE(pause_requesters.empty());
    EXPECT_TRUE(cover_alphas.empty());
    EXPECT_EQ(count("driver"), 0);
    EXPECT_EQ(count("sound slot"), 6);
    EXPECT_EQ(music.size(), 1u) << "only the set-up's silence";
    // The voice fade, the rumble call and their waits are missing here, unlike after a displayed
    // match.
    EXPECT_EQ(tear_down(), (std::vector<std::string>{"wait", "pause release", "scene release", "2d release"}));
}

// No music is sent while the opening runs. After that the scene's track replaces the default one,
// and the closing theme replaces both.
TEST_F(MatchEntry, MusicFollowsTheOpeningTheSceneAndTheClosingTheme) {
    w8(kDefaultTrack, 7);
    w16(kOpening, 1);
    w16(kSceneTrack, 0xFFFF);
    end_at = 400;
    fake(0x80127AA0, [&](uint8_t*, zarnet_context*) {
        // Clearing the opening in the update of frame 50 takes effect in frame 51. The scene track
        // set in frame 100 is already sent in that same frame.
        if (frame == 50) w16(kOpening, 0);
        if (frame == 100) w16(kSceneTrack, 12);
        if (frame == 150) w16(kDisplayLock, 1);
        if (frame >= end_at) w8(kEndByte, uint8_t(w8(kEndByte) | 0x80));
    });
    w32(kResultWord, 0x4); // wrestler 2 won
    // Two lookups lead to the theme: winner 2 gives id 33, and id 33 gives track 40.
    fake(0x800140CC, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 2 ? 33 : 0; });
    fake(0x80009F44, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 33 ? 40 : 0; });
    run_match();
    ASSERT_GE(music.size(), 3u);
    EXPECT_EQ(music.front().track, 0);
    EXPECT_EQ(music.front().fade, 2);
    EXPECT_EQ(music.front().play, 0);
    // Frames 50.. send tracks: the default, the scene's, then 90 frames after
    // the lock the closing theme.
    // The scene's track stays while the theme delay runs down.
    ASSERT_EQ(music.size() - 1, size_t(400 + 31 - 50));
    // Entry 0 is the silence of the set-up, so entry k + 1 belongs to frame 51 + k. The theme
    // starts in frame 239, the 90th when the lock's own frame 150 is counted.
    for (size_t k = 0; k + 1 < music.size(); ++k) {
        const int f = 51 + int(k);
        const int32_t expected = f < 100 ? 7 : f < 150 + 89 ? 12 : 40;
        ASSERT_EQ(music[k + 1].track, expected) << "frame " << f;
        ASSERT_EQ(music[k + 1].fade, 8);
        ASSERT_EQ(music[k + 1].play, -128);
        ASSERT_EQ(music[k + 1].ra, 0x800E6F2Cu) << "the fan edition's hook looks for this call site";
    }
    EXPECT_EQ(music.back().track, 40) << "a closing theme keeps playing: no silence at the end";
}

TEST_F(MatchEntry, ClosingThemeByTheResultWord) {
    // Slot 0 gives -5, and slots 1 to 3 give 5, 15 and 25.
    fake(0x800140CC, [](uint8_t*, zarnet_context* c) { c->r2 = uint32_t(int32_t(U32(c->r4)) * 10 - 5); });
    fake(0x80009F44, [](uint8_t*, zarnet_context* c) {
        // at() throws for an id that is not listed, so looking up slot 0's -5 would not pass
        // unnoticed.
        const std::map<uint32_t, int32_t> tracks = {{5, 22}, {15, 113}, {25, 114}};
        c->r2 = S32(uint32_t(tracks.at(U32(c->r4))));
    });
    // Slot n's id is 10 n - 5: slot 0's is not positive; the track values
    // of slots 1-3 are 22, 113 and 114 (past the range). The highest
    // winning slot counts.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x0, 18}, {0x1, 18}, {0x2, 22}, {0x3, 22}, {0x6, 113}, {0x8, 18}, {0xF | 0x100000, 18}, {0x10, 18},
    };
    // 18 is the fallback. Word 0x6 has slots 1 and 2 set, so slot 2 counts and gives 113. Word 0x8
    // leads to 114, which is refused, and 0x10 has none of the four slot bits.
    for (auto [word, track] : cases) {
        w32(kResultWord, word);
        EXPECT_EQ(int32_t(call(func_800E8A08, {})), track) << std::hex << word;
    }
}

TEST_F(MatchEntry, SceneTrackFromAnId) {
    // The lookup returns twice the id, and the routine adds 19: id 15 gives 30 + 19 = 49. Ids
    // outside 0 to 15 store track -1 and return 0.
    fake(0x80009F44, [](uint8_t*, zarnet_context* c) { c->r2 = S32(U32(c->r4) * 2); });
    const std::tuple<int16_t, int16_t, uint32_t> cases[] = {{0, 19, 1}, {15, 49, 1}, {16, -1, 0}, {-1, -1, 0}};
    for (auto [id, track, result] : cases) {
        EXPECT_EQ(call(func_800F04B0, {uint32_t(int32_t(id))}), result);
        EXPECT_EQ(int16_t(w16(kSceneTrack)), track);
        // The id is stored even when it is refused.
        EXPECT_EQ(int16_t(w16(kSceneId)), id);
    }
}

} // namespace
