// The first front-end scene's figure slots: fixed displays, pose tracks
// (walk, glide, hold), the model hand-shake with the record update, and the
// motion requests of the figures' per-frame update.
#include <cmath>

#include "first_scene_fixture.hpp"
#include "float_math_constants.hpp"

namespace {

using namespace first_scene_test;

constexpr uint32_t kTrack = kData + 0x1000;

// Figure record fields.
enum : uint32_t {
    // kX opens a run of three floats, x, y and z, followed by the heading as a 32-bit word at +12.
    // kState is a word as well, while the model, display and motion fields are halfwords.
    kX = 0x254, kLoaded = 0x266, kWanted = 0x268, kDisplay = 0x26E, kKind = 0x2F0, kAsset = 0x2F2,
    kFrame = 0x2F4, kRequested = 0x2F6, kLength = 0x2F8, kLoading = 0x2FA, kWantedKind = 0x2FC,
    kState = 0x304, kStarted = 0x308,
};

// One keyframe as a test writes it; the defaults give a hold. The tests use 1 for walk, 2 for run,
// 3 for hold and 4 for glide in the low bits of flags.
struct Key {
    uint16_t model = 7, start = 0, kind = 12;
    int16_t duration = 0, x = 0, y = 0, z = 0, heading = 0;
    uint16_t flags = 3, display = 0;
};

class FigureSlots : public FirstSceneTest {
protected:
    uint32_t record(uint32_t k) const { return kRecords + 788 * k; }
    // A slot holds the track address at +0, the x and z of a moving figure at +4 and +12, and the
    // keyframe index in the upper half of the word at +0x14.
    uint32_t slot(uint32_t k) const { return fs::kFigureSlots + 28 * k; }

    void SetUp() override {
        FirstSceneTest::SetUp();
        // 0xFFFF is -1, no model loaded, so a record differs from every real model number until a
        // test or the record update fills it in.
        for (uint32_t k = 0; k < 4; ++k) w16(record(k) + kLoaded, 0xFFFF);
        // Setting entry 0 is made current, so a test can change the scene's setting by writing the
        // word at kSettings + 4.
        put_setting(0, 0, 0);
        w32(fs::kSetting, fs::kSettings);
        // Headings in 4096ths of a turn become degrees for the transform
        // builder, which turns them into radians.
        f64(0x8012BA70, 360.0 / 4096);
        f32(0x80048660, float(M_PI / 180));
        seed_float_math_constants(rdram);
    }
    // Writes the ten halfwords of each keyframe back to back, 20 bytes apiece. No end marker
    // follows, so the last key has to be one that keeps the figure there.
    void put_track(std::initializer_list<Key> keys) {
        uint32_t a = kTrack;
        for (const Key& k : keys) {
            w16(a, k.model);
            w16(a + 2, k.start);
            w16(a + 4, k.kind);
            w16(a + 6, uint16_t(k.duration));
            w16(a + 8, uint16_t(k.x));
            w16(a + 10, uint16_t(k.y));
            w16(a + 12, uint16_t(k.z));
            w16(a + 14, uint16_t(k.heading));
            w16(a + 16, k.flags);
            w16(a + 18, k.display);
            a += 20;
        }
    }
    // Figure 0 plays the track from its start.
    void start_track(uint32_t k = 0) {
        w32(slot(k), kTrack);
        // The upper half is the keyframe index, -1 here, so that the first play() arrives on key
        // 0; the lower half is cleared.
        w32(slot(k) + 0x14, 0xFFFF0000);
    }
    void play() { EXPECT_TRUE(run_entry(func_801197A8)); }
    int16_t key_index(uint32_t k = 0) const { return int16_t(w16(slot(k) + 0x14)); }
};

// Duration -1 lasts until the motion ends: it starts at frame 10 of 30, which leaves 20 frames. At
// n = 10 the glide is 10/20 done, so x is half of 200, y half of 20, z half of -100 and the
// heading half of 400.
TEST_F(FigureSlots, GlideUntilTheMotionEndsInterpolatesAndLastsItsFrames) {
    put_track({Key{.start = 10, .duration = -1, .flags = 4},
               Key{.x = 200, .y = 20, .z = -100, .heading = 400, .flags = 3}});
    w16(record(0) + kLength, 30);
    // The wanted model already equals the key's default of 7, so arriving on the track changes no
    // model.
    w16(record(0) + kWanted, 7);
    start_track();
    int frames_on_glide = 0;
    for (int n = 0; n < 40; ++n) {
        play();
        if (key_index() == 0) ++frames_on_glide;
        if (n == 10) {
            EXPECT_EQ(f32(record(0) + kX), 100.0f);
            EXPECT_EQ(f32(record(0) + kX + 4), 10.0f);
            EXPECT_EQ(f32(record(0) + kX + 8), -50.0f);
            EXPECT_EQ(int32_t(w32(record(0) + kX + 12)), 200);
        }
    }
    EXPECT_EQ(frames_on_glide, 20);
    EXPECT_EQ(key_index(), 1) << "a hold keyframe of duration 0 is kept";
    EXPECT_EQ(f32(record(0) + kX), 200.0f);
    EXPECT_EQ(f32(record(0) + kX + 8), -100.0f);
    // Leaving the glide puts the placement back on the engine's record.
    EXPECT_EQ(calls_to(0x800FC72C).size(), 1u);
    // The motion started at frame 10 and loops at its length.
    EXPECT_EQ(int16_t(w16(record(0) + kKind)), 12);
    EXPECT_EQ(int16_t(w16(record(0) + kWantedKind)), 12);
}

// With duration 0 there is no span to divide the way into. The figure has to stay at x = 10 on key
// 0, although the next key lies at 500.
TEST_F(FigureSlots, GlideOfDurationZeroNeverInterpolates) {
    put_track({Key{.duration = 0, .x = 10, .flags = 4 | 0x4000}, Key{.x = 500, .flags = 3}});
    start_track();
    for (int n = 0; n < 5; ++n) play();
    EXPECT_EQ(key_index(), 0);
    EXPECT_EQ(f32(record(0) + kX), 10.0f) << "placed on arrival and never moved toward the next";
}

// Heading 1024 of 4096 is a quarter turn. The distance is taken with hypot, so the check covers
// the length of a step, 4 for a walk and 12 for a run, whichever axis it follows.
TEST_F(FigureSlots, WalkAndRunMoveAlongTheHeadingAndSetTheHeightOnlyWithMusic) {
    struct Case {
        uint16_t type;
        uint32_t setting_word;
        float step;
        size_t heights;
    };
    for (const Case& c : {Case{1, 0, 4.0f, 0}, Case{2, 0x8000, 12.0f, 3}}) {
        SCOPED_TRACE(c.type);
        calls.clear();
        w32(fs::kSettings + 4, c.setting_word);
        put_track({Key{.duration = 0, .heading = 1024, .flags = c.type}});
        start_track();
        // The state word has to agree with bit 0x8000 of the setting: 4 when it is set, 0 when it
        // is not.
        w32(record(0) + kState, (c.setting_word & 0x8000) ? 4 : 0);
        // The slot is shared by both cases, so the position the first one left is cleared before
        // the second starts.
        for (uint32_t i = 0; i < 4; ++i) w32(slot(0) + 4 + 4 * i, 0);
        play();
        // The first play() arrives on the key, so steps are measured from the position it leaves.
        // Four frames run in all, and the case with music expects three height calls.
        float x = f32(slot(0) + 4), z = f32(slot(0) + 12);
        for (int n = 0; n < 3; ++n) {
            play();
            const float nx = f32(slot(0) + 4), nz = f32(slot(0) + 12);
            EXPECT_NEAR(std::hypot(nx - x, nz - z), c.step, 1e-3);
            x = nx;
            z = nz;
        }
        EXPECT_EQ(f32(record(0) + kX), x);
        EXPECT_EQ(calls_to(0x800FC478).size(), c.heights);
    }
}

// A slot value such as 0x3005 is no track address: it splits into display 3 and model 5. The slot
// keeps the raw value, and later frames have to leave the figure alone.
TEST_F(FigureSlots, FixedDisplayShowsAModelAndPlaysNoTrack) {
    Row r;
    r.slots[0] = 0x3005;
    put_table({r});
    w32(fs::kCurrentRow, fs::kScreenTable);
    EXPECT_TRUE(run_entry(func_8011A5AC));
    EXPECT_EQ(w16(record(0) + kWanted), 5u);
    EXPECT_EQ(w16(record(0) + kDisplay), 3u);
    EXPECT_EQ(int16_t(w16(record(0) + kWantedKind)), -5);
    EXPECT_EQ(int16_t(w16(record(0) + kKind)), -5);
    EXPECT_EQ(w32(record(0) + kState), 128u);
    EXPECT_EQ(w32(record(1) + kState), 128u) << "an empty slot idles its figure";
    EXPECT_EQ(w32(slot(0)), 0x3005u);
    // All 788 bytes are compared, so a write to a field without a name here shows up too. The
    // rdram array starts at guest address 0x80000000, hence the subtraction.
    const std::vector<uint8_t> before(rdram + (record(0) - 0x80000000u), rdram + (record(0) - 0x80000000u) + 788);
    for (int n = 0; n < 3; ++n) play();
    const std::vector<uint8_t> after(rdram + (record(0) - 0x80000000u), rdram + (record(0) - 0x80000000u) + 788);
    EXPECT_EQ(before, after);
}

// Starts figure 0 with model 2 loaded and a track that wants model 7, then lets a scripted record
// update finish the load after three rounds.
class FigureHandshake : public FigureSlots {
protected:
    // The record update loads the wanted model one round at a time.
    void SetUp() override {
        FigureSlots::SetUp();
        record_update = [this](uint32_t k) {
            const uint32_t r = record(k);
            const int16_t left = int16_t(w16(r + kLoading));
            // From 3 the count goes 2, 1, 0, and the round that reaches 0 copies the wanted model
            // to the loaded one. At 0 further updates change nothing.
            if (left > 0) {
                w16(r + kLoading, uint16_t(left - 1));
                if (left == 1) w16(r + kLoaded, w16(r + kWanted));
            }
        };
        w32(fs::kSettings + 4, 0x8000); // the screen's music: state word 4
        put_track({Key{.model = 7, .kind = 12, .duration = 0, .flags = 3 | 0x30, .display = 0x21}});
        Row row;
        row.slots[0] = kTrack;
        put_table({row});
        w32(fs::kCurrentRow, fs::kScreenTable);
        w32(slot(0) + 0x14, 0xFFFF0000);
        // Model 2 is in place before the entry runs, so the entry meets a real change from 2 to 7.
        w16(record(0) + kWanted, 2);
        w16(record(0) + kLoaded, 2);
        EXPECT_TRUE(run_entry(func_8011A5AC));
        w16(record(0) + kLoading, 3);
    }
};

TEST_F(FigureHandshake, ModelChangeIsRequestedLoadedAndThenTheMotionStarts) {
    EXPECT_EQ(w16(record(0) + kWanted), 7u);
    // 0x84 is 0x80 together with 4. The 0x80 part stays while the model is awaited and is gone
    // once the motion starts.
    EXPECT_EQ(w32(record(0) + kState), 0x84u);
    EXPECT_EQ(w16(record(0) + kDisplay), 1u);
    EXPECT_TRUE(calls_to(0x80021D94).empty());

    // Loads within the frame while the screen asks for it.
    w32(fs::kWaitForLoads, 1);
    EXPECT_TRUE(run_entry(func_80123FA4));
    // Three rounds bring figure 0's count to 0. The other three calls are a fixed part of the
    // frame, which the next test counts as well.
    EXPECT_EQ(calls_to(0x800FCE68).size(), 3u + 3u);
    EXPECT_EQ(w16(record(0) + kLoaded), 7u);
    EXPECT_TRUE(calls_to(0x80021D94).empty()) << "the track starts on this frame";

    EXPECT_TRUE(run_entry(func_80123FA4));
    EXPECT_EQ(w32(record(0) + kState), 4u);
    EXPECT_EQ(w16(record(0) + kStarted), 1u);
    ASSERT_EQ(calls_to(0x80022450).size(), 1u);
    ASSERT_EQ(calls_to(0x80021D94).size(), 1u);
    EXPECT_EQ(int32_t(calls_to(0x80021D94)[0].a2), -1);
    // The motion is requested for loader slot 0 at the figure's frame.
    const auto requests = calls_to(0x800123FC);
    // back() on an empty vector is undefined, so the test has to stop here if no request was made.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().a0, 0u);
    EXPECT_EQ(requests.back().a1, 6900u);
    EXPECT_EQ(requests.back().a2, w16(record(0) + kFrame));
    EXPECT_EQ(w16(record(0) + kAsset), 6900u);
    EXPECT_EQ(w16(record(0) + kLength), 30u);
}

TEST_F(FigureHandshake, ALoadThatNeverEndsDoesNotHangTheFrame) {
    record_update = nullptr; // +0x2FA stays 3
    w32(fs::kWaitForLoads, 1);
    EXPECT_TRUE(run_entry(func_80123FA4));
    EXPECT_EQ(calls_to(0x800FCE68).size(), 4096u + 3u);
    EXPECT_TRUE(run_entry(func_80123FA4));
    EXPECT_TRUE(calls_to(0x80021D94).empty());
    EXPECT_EQ(w32(record(0) + kState), 0x84u) << "still waiting for the model";
}

// The two 20-byte keys fill the last 40 bytes of the data, so index 2 would be read from beyond
// it. Each key lasts one frame, yet after six frames the index must still be 1.
TEST_F(FigureSlots, TrackWithoutAHoldKeyframeStaysOnItsLastInTheSectionData) {
    // A track of one-frame keyframes at the very end of the section's data.
    constexpr uint32_t kLastTwo = fs::kDataEnd - 40;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t a = kLastTwo + 20 * i;
        for (uint32_t b = 0; b < 20; b += 2) w16(a + b, 0);
        w16(a + 6, 1);
        w16(a + 16, 0x8000);
    }
    w32(slot(0), kLastTwo);
    w32(slot(0) + 0x14, 0xFFFF0000);
    for (int n = 0; n < 6; ++n) play();
    EXPECT_EQ(key_index(), 1);
}

} // namespace
