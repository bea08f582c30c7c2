// The backdrop effects (emitter, ageing, spinning quads, object colour) and
// the frame build with its model switching, track, colour excess and the
// node lists, plus the moving parts and the engine step's billboard and
// draw-layer passes.
#include "backdrop_fixture.hpp"

// Drives the backdrop's effect and frame routines on a set-up backdrop, mostly by writing globals,
// object fields or item descriptors and then reading back nodes, matrices and display lists. The
// emitter fills a pool of 64 objects, the update ages, moves and frees them, and the frame build
// handles model switching, the colour excess, the track and the node list. These stages meet in
// shared state: the current header, the item list, the fade level and the frame toggle. A test
// therefore has to set whichever of these its routine reads, and the set-up must have run first
// because it provides the object and frame blocks.
GAME_DECL(800EB7E8);
GAME_DECL(800EB9C4);
GAME_DECL(800EBA58);
GAME_DECL(800EBB5C);
GAME_DECL(800EBF6C);
GAME_DECL(800EF774);
GAME_DECL(800EFB88);
GAME_DECL(800EFCE8);
GAME_DECL(800F0548);

namespace {

using namespace backdrop_test;

// Replaced by a fake in the model-switch tests, which then decide whether a load succeeds.
constexpr uint32_t kLoader = 0x800EE63C;
constexpr uint32_t kSeed = 0x80048670;
constexpr uint32_t kCamera = 0x80115788; // x, y, z, then the three angles

class BackdropFrame : public BackdropTest {
protected:
    // Header of model 0. The emitter settings are written here, so the header word must point at
    // it for the emitter to see them.
    uint32_t header = kModelTable;

    void SetUp() override {
        BackdropTest::SetUp();
        // Has to come before the two pointer writes and before any use of object() or half(),
        // which read block addresses the set-up stores.
        set_up_backdrop();
        w32(kItemWord, kItems);
        w32(kHeaderWord, header);
    }

    int in_use() const {
        int n = 0;
        // The age at +0x160 is negative for a free object. Without the signed cast a free slot's
        // -1 would read as 65535 and count as in use.
        for (uint32_t k = 0; k < 64; ++k) n += int16_t(w16(object(k) + 0x160)) >= 0;
        return n;
    }
    // Emitter settings of the current model header.
    void emitter(int16_t interval, int16_t spread, int16_t x, int16_t y, int16_t z) {
        // All five settings are signed halfwords in the model header: interval, spread, then the
        // x, y and z of the source.
        w16(header + 0x10, uint16_t(interval)), w16(header + 0x12, uint16_t(spread));
        w16(header + 0x14, uint16_t(x)), w16(header + 0x16, uint16_t(y)), w16(header + 0x18, uint16_t(z));
    }
    std::array<float, 3> translation(uint32_t matrix) const {
        // The translation is the last row of the 4 x 4 float matrix, elements 12 to 14.
        return {f32(matrix + 48), f32(matrix + 52), f32(matrix + 56)};
    }
    void frame(uint32_t counter) { call(func_800EFCE8, {kModelNode, kStageNode, counter}); }
};

// Mode 2 fires at a third of the interval, with a minimum of one frame; the other modes use the
// whole interval. Interval 9 thus fires at frames 0, 3 and 6 in mode 2, but at 0 and 9 in mode 1.
TEST_F(BackdropFrame, EmitterFiresEveryIntervalWithOneDrawEach) {
    const struct {
        int32_t mode;
        int16_t interval;
        uint32_t frames;
        int emitted;
    } cases[] = {
        {2, 9, 9, 3},  // a third of the interval: frames 0, 3, 6
        {2, 1, 5, 5},  // a third of 1 would be 0: every frame
        {2, 2, 4, 4},
        {1, 9, 10, 2}, // frames 0 and 9
        {3, 4, 8, 2},
        {1, 0, 5, 0},  // no interval, no emitter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " interval " << c.interval);
        // Setting up again empties the pool, so in_use() counts this case's emissions alone.
        set_up_backdrop();
        w32(kHeaderWord, header);
        w32(kEffectsMode, uint32_t(c.mode));
        emitter(c.interval, 8, 0, 300, 0);
        count_draws();
        // The draw count is taken as a difference, so it does not depend on what was counted
        // before this case.
        const int before = draws();
        for (uint32_t f = 0; f < c.frames; ++f) call(func_800EF774, {f});
        EXPECT_EQ(in_use(), c.emitted);
        EXPECT_EQ(draws() - before, c.emitted);
    }
}

TEST_F(BackdropFrame, EmittedObjectsTakeTheirModesFields) {
    // Seed 0 gives r = 1: in mode 2 q = 1, so dx = -255 x spread / 256.
    count_draws();
    emitter(3, 256, 1000, 400, -50);
    w32(kSeed, 0);
    w32(kEffectsMode, 2);
    call(func_800EF774, {0});
    const uint32_t e = object(0);
    // With r = 1 and spread 256 the offset is -255 x 256 / 256 = -255, which gives x = 745.
    EXPECT_EQ(int16_t(w16(e + 0x16C)), 1000 - 255);
    EXPECT_EQ(int16_t(w16(e + 0x16E)), -50);
    EXPECT_EQ(int16_t(w16(e + 0x172)), 1279);
    // Heights are stored in sixths of a unit, so a start at 144 is kept as 864. Code that places
    // the object divides by 6 again.
    EXPECT_EQ(int16_t(w16(e + 0x170)), (400 - 256) * 6);
    const int16_t mode2[5] = {10, 0, 96, 224, 800}; // age step, rise, size, size factor, life
    const int16_t other[5] = {5, 80, 48, 256, 800};
    const uint32_t fields[5] = {0x166, 0x162, 0x16A, 0x164, 0x168};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(int16_t(w16(e + fields[i])), mode2[i]) << std::hex << fields[i];
    EXPECT_EQ(int16_t(w16(e + 0x160)), 0);

    w32(kEffectsMode, 3);
    // The seed is reset so that mode 3 gets the same random number as mode 2 and the results
    // differ by mode alone.
    w32(kSeed, 0);
    call(func_800EF774, {0});
    // Object 0 is still in use at age 0, so the second emission takes the next slot.
    const uint32_t e1 = object(1);
    EXPECT_EQ(int16_t(w16(e1 + 0x172)), 513) << "q + 512";
    EXPECT_EQ(int16_t(w16(e1 + 0x170)), 400 * 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(int16_t(w16(e1 + fields[i])), other[i]) << std::hex << fields[i];
    // k = 64: a quarter turn; dx = spread x cos / 2 (about 0), dz = spread x sin.
    EXPECT_NEAR(int16_t(w16(e1 + 0x16C)), 1000, 1);
    EXPECT_NEAR(int16_t(w16(e1 + 0x16E)), -50 + 256, 1);
    EXPECT_EQ(draws(), 2);
}

// The random number is drawn even when no slot is free, so a full pool does not shift the sequence
// that later draws see.
TEST_F(BackdropFrame, AFullPoolEmitsNothingButStillDraws) {
    for (uint32_t k = 0; k < 64; ++k) w16(object(k) + 0x160, 5);
    emitter(1, 8, 0, 0, 0);
    w32(kEffectsMode, 1);
    count_draws();
    call(func_800EF774, {0});
    EXPECT_EQ(draws(), 1);
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(w16(object(k) + 0x160), 5) << k;
}

TEST_F(BackdropFrame, ObjectsAgeRiseAndAreFreedAtTheirLife) {
    // A vertical object of step 10 and life 800: drawn at ages 10-790, freed
    // at its 80th update, always at its base.
    const uint32_t e = object(5);
    w16(e + 0x160, 0), w16(e + 0x166, 10), w16(e + 0x168, 800), w16(e + 0x16A, 48);
    // Direction 0x800 is the vertical one: x and z stay at 7 and 9 for the object's whole life.
    w16(e + 0x16C, 7), w16(e + 0x16E, 9), w16(e + 0x170, 6000), w16(e + 0x162, 0), w16(e + 0x172, 0x800);
    for (int update = 1; update <= 79; ++update) {
        // Cleared before each update so that a list pointer left from the previous one cannot pass
        // the check below.
        w32(e + 0x10, 0);
        call(func_800EBB5C, {uint32_t(update & 1), 0, 0});
        ASSERT_EQ(int16_t(w16(e + 0x160)), 10 * update) << update;
        ASSERT_EQ(w32(e + 0x10), e + 0xE0 + 64 * uint32_t(update & 1)) << "drawn with this toggle's list";
        // The height is read back rather than computed, so this checks that the matrix agrees with
        // the field; the integer division drops the fraction.
        const int32_t h6 = int16_t(w16(e + 0x170));
        EXPECT_EQ(translation(e + 0x1C), (std::array<float, 3>{7.0f, float(h6 / 6), 9.0f})) << update;
    }
    EXPECT_FLOAT_EQ(f32(e + 0x174), float(0.25 + 2.0 * 790 / 800));
    EXPECT_EQ(int16_t(w16(e + 0x162)), -79) << "falling one more each update";
    // Update 79 is odd, so the last list drawn is the one for toggle 1, 64 bytes after the first;
    // its second command sets the colour.
    EXPECT_EQ(w32(e + 0xE0 + 64 + 8), 0xFA000000u) << "its colour command";
    // The 80th update brings the age to 800, equal to the life, which already frees the object:
    // age -1 and scale 0.
    call(func_800EBB5C, {0, 0, 0});
    EXPECT_EQ(int16_t(w16(e + 0x160)), -1);
    EXPECT_EQ(f32(e + 0x174), 0.0f);
}

// One update takes the age to 100. The travel is 4 x (100 x 40 / 800) = 20, so x goes from 10 to
// 30. The size is (0.25 + 0.25) x 40 = 20, and the height is raised from 0 to that.
TEST_F(BackdropFrame, ObjectsMoveAlongTheirDirectionAndKeepAboveTheirSize) {
    // Direction 512 (a quarter turn of pitch) moves the object along x by
    // 4 x age x size / life; height 0 is lifted to the object's size.
    const uint32_t e = object(0);
    w16(e + 0x160, 0), w16(e + 0x166, 100), w16(e + 0x168, 800), w16(e + 0x16A, 40);
    w16(e + 0x16C, 10), w16(e + 0x16E, 20), w16(e + 0x170, 0), w16(e + 0x162, 0), w16(e + 0x172, 512);
    call(func_800EBB5C, {0, 0, 0});
    const float size_now = float(0.25 + 2.0 * 100 / 800) * 40.0f; // 20
    EXPECT_EQ(int16_t(w16(e + 0x170)), int16_t(size_now));
    const auto p = translation(e + 0x1C);
    EXPECT_NEAR(p[0], 10.0f + 4 * (100 * 40 / 800), 0.01f);
    EXPECT_NEAR(p[1], float(int16_t(size_now) / 6), 0.01f);
    EXPECT_NEAR(p[2], 20.0f, 0.01f);

    // Bit 0 of the direction: no floor. Age-only updates draw nothing.
    const uint32_t f = object(1);
    w16(f + 0x160, 0), w16(f + 0x166, 100), w16(f + 0x168, 800), w16(f + 0x16A, 40);
    // A rise of -20 lowers the height by 10, half its value. With the floor in force it would have
    // been lifted to 20.
    w16(f + 0x170, 0), w16(f + 0x162, -20), w16(f + 0x172, 1);
    w32(f + 0x10, 0x12345678);
    // The third argument asks for ageing alone, so the list pointer must keep its marker.
    call(func_800EBB5C, {0, 0, 1});
    EXPECT_EQ(int16_t(w16(f + 0x170)), -10);
    EXPECT_EQ(w32(f + 0x10), 0x12345678u);
}

TEST_F(BackdropFrame, SpinningQuadsAndObjectColours) {
    constexpr uint32_t kQuad = 0x80250000;
    call(func_800EB7E8, {kQuad, 0});
    // The radius of 100.5 is cut to 100 on each axis, and the vertices lie on the axes, so at
    // counter 0 the quad stands on a corner.
    const int16_t want[4][2] = {{0, 100}, {100, 0}, {-100, 0}, {0, -100}}; // vertices 0, 1, 2, 3
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(int16_t(w16(kQuad + 16 * v)), want[v][0]) << v;
        EXPECT_EQ(int16_t(w16(kQuad + 16 * v + 2)), want[v][1]) << v;
    }

    constexpr uint32_t kCommand = 0x80251000;
    const uint32_t e = object(0);
    // Each channel is expected as 128 plus the colour, held at 255: 200 gives 0xFF, 100 gives 0xE4
    // and 0 gives 0x80.
    w16(kColour, 200), w16(kColour + 2, 100), w16(kColour + 4, 0);
    const struct {
        float scale;
        uint32_t alpha;
    } cases[] = {{0.25f, 49}, {0.5f, 196}, {1.5f, 196}, {1.75f, 49}, {2.5f, 0x9E}};
    for (const auto& c : cases) {
        f32(e + 0x174, c.scale);
        call(func_800EBA58, {kCommand, e});
        EXPECT_EQ(w32(kCommand), 0xFA000000u);
        EXPECT_EQ(w32(kCommand + 4), 0xFFE48000 | c.alpha) << c.scale;
    }
}

// In mode 0 the reset only empties the pool; with an emitter active it also runs the effect ahead,
// so the backdrop starts with objects already spread over their lives.
TEST_F(BackdropFrame, PoolResetFreesAndRunsAhead) {
    for (uint32_t k = 0; k < 64; ++k) w16(object(k) + 0x160, 7), f32(object(k) + 0x174, 1.0f);
    w32(kEffectsMode, 0);
    call(func_800EB9C4, {});
    EXPECT_EQ(in_use(), 0);
    EXPECT_EQ(f32(object(9) + 0x174), 0.0f);

    w32(kEffectsMode, 1);
    emitter(10, 8, 0, 0, 0);
    count_draws();
    call(func_800EB9C4, {});
    EXPECT_EQ(draws(), 30) << "300 steps, one emission every 10";
    // An object lasts 800 / 5 = 160 updates, counting the step that emits it. One from step 140
    // reaches 800 at step 299 and is freed; one from step 150 has had 150 updates and stands at
    // 750.
    EXPECT_EQ(in_use(), 15) << "life 800 at 5 a step: those of steps 150-290 are left";
    EXPECT_EQ(w32(object(0) + 0x10), 0x80105E60u) << "the pre-run draws nothing";
}

TEST_F(BackdropFrame, ModelSwitchTimeline) {
    // The loader cannot find room in the first frame; later the model fades
    // in, and a request of -1 fades it out and empties the backdrop.
    int loader_calls = 0;
    fake(kLoader, [&](uint8_t*, zarnet_context* c) {
        // A result of 0 means the load failed and -1 means it succeeded. After a failure shown and
        // loaded stay at -1, so the next frame tries again.
        c->r2 = ++loader_calls == 1 ? 0 : guest(0xFFFFFFFF);
        w32(kHeaderWord, kModelTable + 28 * U32(c->r4));
        if (loader_calls > 1) w32(kTextureBlocks, 0x80490000);
    });
    // Half of the 2048 that stands for scale 1, so a level of 1.0 must give a matrix scale of 0.5.
    w16(kModelTable + 3 * 28 + 0x1A, 1024);
    // A block left from before, which the first load attempt has to free.
    w32(kTextureBlocks, 0x80480000);
    w32(kRequested, 3);
    const struct {
        int32_t requested, shown, loaded;
        float level;
    } frames[] = {
        {3, -1, -1, 0.0f},   // the load fails
        {3, 3, 3, 0.0f},     // loaded; mode 0 starts from the level as it is
        {3, 3, 3, 0.25f},    {3, 3, 3, 0.5f},   {3, 3, 3, 0.75f},
        {3, 3, 3, 1.0f},     // past the ceiling
        {-1, -2, 3, 1.0f},   // leaving
        {-1, -2, 3, 0.75f},  {-1, -2, 3, 0.5f}, {-1, -2, 3, 0.25f}, {-1, -2, 3, 0.0f},
        {-1, -1, -1, 0.0f},  // below 0: empty, blocks freed
        {-1, -1, -1, 0.0f},
    };
    uint32_t counter = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(counter);
        w32(kRequested, uint32_t(f.requested));
        frame(counter++);
        EXPECT_EQ(int32_t(w32(kShown)), f.shown);
        EXPECT_EQ(int32_t(w32(kLoaded)), f.loaded);
        EXPECT_FLOAT_EQ(f32(kLevel), f.level);
        // While a model is leaving, shown is -2 and the nodes keep the real list; the empty model
        // is used only at -1.
        const uint32_t list = f.shown == -1 ? kEmptyModel : kNodeList;
        EXPECT_EQ(w32(kDrawNodes + 220 + 0x10), list);
        EXPECT_EQ(w32(kDrawNodes + 440 + 0x10), list);
        if (f.loaded >= 0) {
            EXPECT_NEAR(f32(kModelNode + 0x1C + 20), f.level * 0.5f, 1e-4) << "level x base scale / 2048";
        }
    }
    EXPECT_EQ(loader_calls, 2);
    EXPECT_EQ(w32(kTextureBlocks), 0u);
    // The failed load stores no texture block, so the retry has nothing to free and adds no third
    // call.
    EXPECT_EQ(calls_to(kFree).size(), 2u) << "before the first load and when emptied";
}

// Mode 2 starts at 2 x 0.25 = 0.5 and mode -1 at full level, both after one empty frame. Mode 0
// fades instead: 0.75 falls to 0.5, 0.25 and 0, and the fourth step goes below 0 and loads in that
// same frame.
TEST_F(BackdropFrame, NonzeroModeCutsThenLoadsAtItsLevel) {
    fake(kLoader, [&](uint8_t*, zarnet_context* c) { c->r2 = guest(0xFFFFFFFF); });
    const struct {
        int32_t mode;
        float level;
    } cases[] = {{2, 0.5f}, {-1, 1.0f}, {0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        w32(kShown, 3), w32(kLoaded, 3), w32(kRequested, 5), w32(kMode, uint32_t(c.mode));
        f32(kLevel, 0.75f);
        frame(0);
        if (c.mode != 0) {
            EXPECT_EQ(int32_t(w32(kShown)), -1) << "cut in one frame";
            EXPECT_EQ(f32(kLevel), 0.0f);
            EXPECT_EQ(int32_t(w32(kLoaded)), 3) << "nothing loaded in the frame of the cut";
            frame(1);
        } else {
            EXPECT_EQ(int32_t(w32(kShown)), -2);
            for (uint32_t i = 1; i < 5; ++i) frame(i);
            EXPECT_EQ(int32_t(w32(kShown)), 5) << "loaded in the frame the level fell below 0";
        }
        EXPECT_EQ(int32_t(w32(kShown)), 5);
        EXPECT_EQ(f32(kLevel), c.level);
    }
}

TEST_F(BackdropFrame, NodeListGoesToTheTogglesHalf) {
    const struct {
        uint32_t toggle;
        int32_t shown;
        int16_t red;
        uint32_t list;
        size_t commands;
    } cases[] = {
        {0, -1, 128, kEmptyModel, 2},
        {1, -1, 128, kEmptyModel, 2},
        {1, 2, 128, kNodeList, 2},
        {0, -2, 200, kNodeList, 187}, // the flash's veil first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "toggle " << c.toggle << " shown " << c.shown);
        w32(kToggle, c.toggle);
        // Requested equals shown, which keeps the frame from starting a model switch that would
        // change the list.
        w32(kShown, uint32_t(c.shown)), w32(kRequested, uint32_t(c.shown)), w32(kLoaded, 0xFFFFFFFF);
        // A zero count in the first descriptor ends the item list, leaving no parts to process.
        w8(kItems + 1, 0);
        w16(kColour, uint16_t(c.red));
        frame(0);
        EXPECT_EQ(w32(kDrawNodes + 0x10), half(c.toggle));
        const auto dl = read_display_list(rdram, half(c.toggle), w32(kWritePointer));
        // Without the veil the list is just the call and the end command. The veil puts 185
        // commands ahead of those two.
        ASSERT_EQ(dl.size(), c.commands);
        EXPECT_EQ(dl[dl.size() - 2], (DlCommand{0xDE000000, c.list - 0x80000000}));
        EXPECT_EQ(dl.back(), kEndDl);
        // The toggle flips after the build, so two successive frames write to different halves of
        // the block.
        EXPECT_EQ(w32(kToggle), c.toggle ^ 1);
    }
}

TEST_F(BackdropFrame, ColourExcessAndTrackSteps) {
    const struct {
        int16_t c[3];
        int16_t excess;
    } colours[] = {{{255, 100, 200}, 132}, {{128, 128, 128}, 0}, {{129, 128, 128}, 0}, {{300, 300, 300}, 344}};
    // The excess is two thirds of the summed amounts above 128, cut to an integer; channels below
    // 128 count as 0. For (255, 100, 200) that is (127 + 0 + 72) x 2 / 3 = 132, and a single unit
    // over gives 0.
    for (const auto& c : colours) {
        for (uint32_t i = 0; i < 3; ++i) w16(kColour + 2 * i, uint16_t(c.c[i]));
        frame(0);
        EXPECT_EQ(int16_t(w16(kExcess)), c.excess) << c.c[0] << "," << c.c[1] << "," << c.c[2];
    }

    // Entries {value, duration}: 2 ticks, 3 ticks (high bits ignored), 0
    // ticks, then a jump to entry 1.
    constexpr uint32_t kTrackData = 0x80460000;
    const uint16_t entries[4][2] = {{10, 2}, {11, 0x7003}, {12, 0}, {0xFFFF, 1}};
    for (uint32_t e = 0; e < 4; ++e) w16(kTrackData + 4 * e, entries[e][0]), w16(kTrackData + 4 * e + 2, entries[e][1]);
    w32(kTrack, kTrackData);
    w32(kTrackPosition, 0), w32(kTrackTicks, 0);
    // The position counts halfwords, two to an entry. Entry 2 has no ticks yet still holds one
    // frame at position 4. The jump takes no frame of its own, so position 6 never shows and entry
    // 1 follows directly.
    const uint32_t positions[] = {0, 2, 2, 2, 4, 2, 2, 2, 4};
    for (uint32_t i = 0; i < std::size(positions); ++i) {
        frame(i);
        EXPECT_EQ(w32(kTrackPosition), positions[i]) << "frame " << i;
    }
}

// The word carries the group from bit 7 up, a direction bit at 6 and a phase of 0 to 63. With
// amplitude 64 and bit 6 clear, phase 32 gives 32; with bit 6 set the swing falls, so phase 16
// gives 48. Parts 0 and 1 swing opposite ways, each added to its own pitch: -48 and 10 + 48 = 58.
TEST_F(BackdropFrame, MovingPartsSwingByPhaseAndGroup) {
    w16(0x80108880 + 2, 64); // amplitude of group 1
    write_item(0, {0, 1, 0x0401, 0, 5, 6, 7});      // swinging, group 1
    write_item(1, {0, 1, 0x0401, 0, 0, 0, 0, 10});  // swinging, group 1, pitch 10
    write_item(2, {0, 1, 0x0402, 0, 0, 0, 0, 10});  // swinging, group 2
    write_item(3, {0, 1, 0x0001});                   // not swinging
    w8(kItems + 4 * 16 + 1, 0);
    // A marker in the part without the swing flag; it must survive each call.
    f32(part(3) + 0x1C + 8, 0.125f);
    const struct {
        uint32_t word;
        float pitch[3];
    } cases[] = {
        {1 << 7 | 0x40, {-64, 74, 10}}, // bit 6, phase 0: the full amplitude
        {1 << 7 | 32, {-32, 42, 10}},
        {1 << 7 | 0x40 | 16, {-48, 58, 10}},
        {2 << 7 | 32, {0, 10, 10}}, // group 2 has no amplitude
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        call(func_800EFB88, {c.word});
        for (uint32_t k = 0; k < 3; ++k) {
            // This matrix element holds minus the sine of the pitch when the heading is zero.
            EXPECT_NEAR(f32(part(k) + 0x1C + 8), -std::sin(c.pitch[k] * float(M_PI) / 180.0f), 2e-4) << k;
        }
        EXPECT_EQ(translation(part(0) + 0x1C), (std::array<float, 3>{5, 6, 7}));
        EXPECT_EQ(f32(part(3) + 0x1C + 8), 0.125f);
    }
}

// A node is in front when its depth, cut to an integer, is strictly less than the reference. In
// front means layer 6, or for model 7 layer 4 for parts and 5 for objects. Bit 0x80 hides a node,
// while the low bits of a hidden part are still updated, as in 0x83 and 0x84.
TEST_F(BackdropFrame, DrawLayersFollowTheReferenceDepth) {
    write_item(0, {0, 1, 0x0000});
    write_item(1, {0, 1, 0x0800});
    write_item(2, {0, 1, 0x2003}); // shown only for group 3
    w8(kItems + 3 * 16 + 1, 0);
    // The depth is read from the draw slot that the node points to at +0x14, not from the node
    // itself.
    for (uint32_t k = 0; k < 3; ++k) f32(w32(part(k) + 0x14) + 0x28, 100.9f);
    const uint32_t visible = object(4), hidden = object(5);
    w8(visible + 0x18, 1), f32(w32(visible + 0x14) + 0x28, 50.0f);
    // Already hidden, so the pass must leave its layer byte as it is in each case.
    w8(hidden + 0x18, 0x81);
    w32(kPhase, 2);
    const struct {
        int32_t shown, depth;
        uint8_t parts[3];
        uint8_t object;
    } cases[] = {
        {3, 0x7FFFFFFF, {6, 6, 6}, 6},
        {7, 0x7FFFFFFF, {4, 4, 0x84}, 5}, // model 7: a group part of another group is hidden
        {3, 100, {0, 0, 0}, 6},           // depth 100.9 truncates to 100: not in front
        {3, 101, {6, 6, 6}, 6},
        {7, 100, {3, 3, 0x83}, 5},
        {3, -5, {6, 0, 6}, 0},            // a negative reference: far parts at 0
        {8, 50, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " depth " << c.depth);
        w32(kShown, uint32_t(c.shown));
        call(func_800F0548, {uint32_t(c.depth)});
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(w8(part(k) + 0x18), c.parts[k]) << k;
        EXPECT_EQ(w8(visible + 0x18), c.object);
        EXPECT_EQ(w8(hidden + 0x18), 0x81);
    }
    // With no model shown, all 64 parts are hidden and set to the common node list, including
    // those that no item describes.
    w32(kShown, 0xFFFFFFFF);
    call(func_800F0548, {0x7FFFFFFF});
    for (uint32_t k = 0; k < 64; ++k) {
        EXPECT_TRUE(w8(part(k) + 0x18) & 0x80) << k;
        EXPECT_EQ(w32(part(k) + 0x10), kNodeList) << k;
    }
}

TEST_F(BackdropFrame, BillboardPassFacesTheCamera) {
    // With the camera at the origin and its angles zero, facing it adds no rotation, so the first
    // matrix element is the scale alone.
    for (uint32_t i = 0; i < 6; ++i) f32(kCamera + 4 * i, 0.0f);
    const uint32_t living = object(2), dead = object(3);
    w16(living + 0x160, 5), f32(living + 0x174, 0.5f), w16(living + 0x164, 128);
    f32(living + 0x5C + 48, 7.0f), f32(living + 0x5C + 52, 8.0f), f32(living + 0x5C + 56, 9.0f);
    // Age 0 is in use as far as the pool is concerned, but this pass treats it as not yet living
    // and hides it.
    w16(dead + 0x160, 0), w8(dead + 0x18, 0);
    f32(kLevel, 0.5f);
    // Two billboard records: one on, one disabled for this pass.
    write_item(0, {0, 1, 0x8000, 0});
    for (uint32_t i = 0; i < 2; ++i) {
        w32(kRecords + 24 * i, kItems), w32(kRecords + 24 * i + 4, part(i));
        f32(part(i) + 0x5C + 48, 3.0f);
        // Not a scale the pass would produce here, so it tells a rebuilt matrix from one left
        // alone.
        f32(part(i) + 0x5C, 9.0f);
    }
    // A nonzero halfword at +0x0E of a 24-byte record switches that billboard off.
    w16(kRecords + 24 + 0x0E, 1);
    w32(kBillboardCount, 2);
    call(func_800EBF6C, {0});
    ASSERT_EQ(calls_to(kFarService).size(), 1u);
    EXPECT_EQ(calls_to(kFarService)[0].a0, w32(kObjectBlock));
    EXPECT_EQ(w8(living + 0x18) & 0x80, 0);
    EXPECT_TRUE(w8(dead + 0x18) & 0x80) << "age 0 is not living";
    EXPECT_NEAR(f32(living + 0x5C), 0.5f * 0.5f * 128 * 0.5f, 1e-3) << "scale x 1/2 x size factor x multiplier x level";
    // The pass replaces rotation and scale but has to keep the translation already in the matrix.
    EXPECT_EQ(translation(living + 0x5C), (std::array<float, 3>{7, 8, 9}));
    EXPECT_NEAR(f32(part(0) + 0x5C), 0.5f, 1e-4) << "the level";
    EXPECT_EQ(translation(part(0) + 0x5C), (std::array<float, 3>{3, 0, 0}));
    EXPECT_EQ(f32(part(1) + 0x5C), 9.0f) << "disabled";
}

} // namespace
