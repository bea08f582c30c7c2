// The per-frame part lists: animated mesh choice, screen parts and their
// track cross-fade, the bounded frame half, and the billboards with their
// sequences and trigger commands.
#include "backdrop_fixture.hpp"

// Runs the game's own routines on emulated memory and checks what they leave there. The fixture
// lays out items, billboard records, templates and a faked file cache; a test calls a routine,
// then reads back the display lists and clocks. func_800EF234 rebuilds the part lists and moves
// the billboard clocks on, func_800EF588 sets those clocks by command number, and func_800ECFFC
// draws the screen parts from the track. The clocks live in the records and carry over from call
// to call, so the order and number of rebuilds after a trigger decide which frame is expected.
GAME_DECL(800ECFFC);
GAME_DECL(800EF234);
GAME_DECL(800EF588);

namespace {

using namespace backdrop_test;

constexpr uint32_t kResources = 0x80700000; // resource of ROM file f at + 0x40 f
constexpr uint32_t kTrackData = 0x80460000;
constexpr uint32_t kCache = 0x800F0C80;
constexpr uint32_t kFileBase = 1000; // billboard image n is ROM file 1000 + n

class BackdropParts : public BackdropTest {
protected:
    // The cache fake looks in this set at call time, so a test may replace it between calls. A
    // file that is not in it answers 0, which is how an image still being loaded looks.
    std::set<uint32_t> loaded_files;

    void SetUp() override {
        BackdropTest::SetUp();
        set_up_backdrop();
        w32(kItemWord, kItems);
        // Each of the 32 slots gets its own mesh address, so the address in a call command tells
        // which slot was used.
        for (uint32_t m = 0; m < 32; ++m) w32(kMeshSlots + 16 * m + 0xC, 0x80450000 + 0x100 * m);
        // The cache answers the files the test calls loaded.
        fake(kCache, [this](uint8_t*, zarnet_context* c) {
            const uint32_t key = U32(c->r4);
            c->r2 = loaded_files.count(key) ? guest(resource(key)) : 0;
        });
        // One range of images, one ROM file each, from file 1000.
        w16(kImageRanges, uint16_t(0x8000 | kFileBase));
        w16(kImageRanges + 2, 0);
        // Ranges 1-5 get 5000 where range 0 has 0, far above the image numbers drawn here, so
        // range 0 serves them all.
        for (uint32_t k = 1; k < 6; ++k) w16(kImageRanges + 4 * k + 2, 5000);
        // Templates 3-9: a list, four vertices, 32 x 32 images; template 8's
        // frames are numbered from 100.
        for (uint32_t t = 0; t < 10; ++t) {
            const uint32_t at = kTemplates + 16 * t;
            w32(at, 0x80107000 + 0x100 * t), w32(at + 4, 0x80108000 + 0x100 * t), w16(at + 8, 4);
            w16(at + 0xA, t == 8 ? 100 : 0);
            w8(at + 0xC, 6), w8(at + 0xD, 5), w8(at + 0xE, 5);
        }
        // Images 0-299 count as loaded, well past the highest frame used (120), so an empty frame
        // list comes from the sequence and not from the cache.
        for (uint32_t f = kFileBase; f < kFileBase + 300; ++f) loaded_files.insert(f);
    }

    // The fixed spacing makes this reversible: rebuild() divides by 0x40 to get from an address
    // back to the file.
    static uint32_t resource(uint32_t key) { return kResources + 0x40 * key; }

    // A billboard record i of item k (type, flags halfword) on part k.
    void billboard(uint32_t i, uint32_t k, uint8_t type, uint16_t extra, int16_t clock) {
        write_item(k, {type, 1, 0x8000, extra, 10, 20, 30});
        const uint32_t r = kRecords + 24 * i;
        w32(r, kItems + 16 * k), w32(r + 4, part(k)), w32(r + 8, kTemplates + 16 * type);
        w16(r + 0xC, type), w16(r + 0x10, uint16_t(clock));
        // The count becomes i + 1, so records have to be added in ascending order from 0; a lower
        // i later would drop the ones above it.
        w32(kBillboardCount, i + 1);
    }
    // Signed, because -1 is a stopped billboard. Otherwise it is the step the next rebuild
    // handles.
    int16_t clock(uint32_t i) const { return int16_t(w16(kRecords + 24 * i + 0x10)); }

    // One rebuild in half 0; the frames part k's list draws (image n as
    // the billboard's file tells it).
    std::vector<int> rebuild(uint32_t counter, uint32_t k = 0) {
        // The half and the write pointer are put back before each call, so long runs of rebuilds
        // neither switch halves nor fill one up.
        w32(kToggle, 0);
        w32(kWritePointer, half(0));
        call(func_800EF234, {255, counter});
        std::vector<int> frames;
        for (const auto& c : list_at(w32(part(k) + 0x10))) {
            // 0xFD500000 sets a colour-indexed texture image; a palette load has another format
            // and is not counted. The division drops the offset inside the resource: 0x0070FBF0 is
            // 0xFBF0 past the base, which gives file 1007 and so frame 7.
            if (c.w0 == 0xFD500000) frames.push_back(int((c.w1 + 0x80000000u - kResources) / 0x40) - int(kFileBase));
        }
        return frames;
    }
    void trigger(int32_t c) { call(func_800EF588, {uint32_t(c)}); }
};

// The expected slots fit 2 + (counter / 2 + phase) mod count, with the count in the upper digit of
// extra and the phase in the lower. For 0x32 at counter 4 that is (2 + 2) mod 3 = 1, slot 3.
TEST_F(BackdropParts, AnimatedItemsPickTheirMeshByTheCounter) {
    const struct {
        uint16_t extra;
        std::vector<int> slots; // for counters 0-4
    } cases[] = {
        {0x32, {4, 4, 2, 2, 3}}, // three alternatives, phase 2
        {0x20, {2, 2, 3, 3, 2}},
        {0x05, {2, 2, 2, 2, 2}}, // no alternatives: the item's own mesh
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.extra);
        write_item(0, {2, 1, 0x1000, c.extra});
        // Zeroes the second byte of item 1, so that item 0 is the only one in play.
        w8(kItems + 17, 0);
        for (uint32_t counter = 0; counter < 5; ++counter) {
            rebuild(counter);
            const auto dl = list_at(w32(part(0) + 0x10));
            // Four set-up commands, one mesh call and the end command. It has to be an assertion
            // because dl[4] is read next.
            ASSERT_EQ(dl.size(), 6u) << describe_display_list(rdram, half(0), w32(kWritePointer));
            EXPECT_EQ(slot_called(dl[4]), c.slots[counter]) << "counter " << counter;
        }
    }
}

// The next image is drawn first and the current one over it with the share of its time that is
// left: 256 - 25 * 256 / 100 = 192. At tick 0 the current image covers everything, so the next one
// is only looked up, to have it loaded in time.
TEST_F(BackdropParts, ScreenPartsCrossFadeAlongTheTrack) {
    // Images 100 and 101: 4-bit, 16 colours.
    for (uint32_t f : {100u, 101u}) {
        w8(resource(f) + 8, 4);
        w16(resource(f) + 10, 16);
    }
    // Texels follow a 16-byte header and 16 two-byte colours; display lists hold the address
    // without the 0x80000000 segment bit.
    const auto texels = [](uint32_t f) { return resource(f) + 16 + 32 - 0x80000000u; };
    constexpr uint32_t kCell = 0x80200000, kList = 0x80210000;
    const struct {
        const char* name;
        uint16_t entries[3][2];
        // The position counts halfwords, two to an entry. Position 2 is therefore entry 1 (image
        // 101), and the 0xFFFF entry after it leads back to entry 0.
        uint32_t position, ticks;
        std::set<uint32_t> loaded;
        std::vector<uint32_t> drawn;   // texel addresses, in order
        std::vector<uint32_t> looked_up;
        // 0x100 does not fit the alpha byte and marks the case where the neutral commands are
        // expected instead of a faded colour.
        uint32_t fade_alpha;            // prim alpha of the colour between the images, 0: none
    } cases[] = {
        {"25 of 100 ticks", {{100, 100}, {101, 50}, {0xFFFF, 0}}, 0, 25, {100, 101}, {texels(101), texels(100)},
         {101, 100}, 192},
        {"tick 0 asks for the next image", {{100, 100}, {101, 50}, {0xFFFF, 0}}, 0, 0, {100, 101}, {texels(100)},
         {101, 100}, 0},
        {"a jump back pre-loads entry 0", {{100, 100}, {101, 50}, {0xFFFF, 0}}, 2, 0, {100, 101}, {texels(101)},
         {100, 101}, 0},
        {"a duration of 0 has expired", {{100, 0x3000}, {101, 50}, {0xFFFF, 0}}, 0, 5, {100, 101},
         {texels(101), texels(100)}, {101, 100}, 0x100},
        {"images not loaded yet are skipped", {{100, 100}, {101, 50}, {0xFFFF, 0}}, 0, 25, {}, {}, {101, 100}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t e = 0; e < 3; ++e) {
            w16(kTrackData + 4 * e, c.entries[e][0]);
            w16(kTrackData + 4 * e + 2, c.entries[e][1]);
        }
        w32(kTrack, kTrackData);
        w32(kTrackPosition, c.position);
        w32(kTrackTicks, c.ticks);
        loaded_files = c.loaded;
        w32(kCell, kList);
        // Forgets the look-ups of the previous case, so that looked_up holds this call's alone.
        calls.clear();
        call(func_800ECFFC, {kCell, kItems, kMeshSlots});
        const auto dl = read_display_list(rdram, kList, w32(kCell));
        ASSERT_GE(dl.size(), 7u);
        EXPECT_EQ(dl[0], (DlCommand{0xDE000000, kListSetUp}));
        EXPECT_EQ(dl[4], (DlCommand{0xFA000000, 0x000000FF})) << "brightening only";
        // Loads ten vertices into slots 0-9: five rows of two, the corners of four stacked strips.
        EXPECT_EQ(dl[5], (DlCommand{0x0100A014, 0x00106128}));
        EXPECT_EQ(dl.back(), kEndDl);
        std::vector<uint32_t> drawn, looked_up;
        std::vector<DlCommand> colours;
        for (size_t i = 6; i < dl.size(); ++i) {
            if (dl[i].w0 == 0xFD500000) drawn.push_back(dl[i].w1);
            // The command that sets the cycle type comes before the colour. In one-cycle mode (w1
            // is 0) the colour follows directly, otherwise two more commands stand between.
            if (dl[i].w0 == 0xE3000A01) colours.push_back(dl[i + 1 + (dl[i].w1 ? 2 : 0)]);
        }
        for (const auto& r : calls_to(kCache)) looked_up.push_back(r.a0);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(looked_up, c.looked_up);
        if (c.fade_alpha == 0) {
            EXPECT_TRUE(colours.empty());
        } else if (c.fade_alpha == 0x100) {
            ASSERT_EQ(colours.size(), 1u);
            EXPECT_EQ(colours[0], kNeutralColour[1]) << "alpha 0 is no alpha: the neutral one-cycle commands";
        } else {
            ASSERT_EQ(colours.size(), 1u);
            EXPECT_EQ(colours[0], (DlCommand{0xFA000000, c.fade_alpha}));
        }
    }
}

// A 256-colour palette takes half of the 4 KB texture memory, so the image goes in as four strips.
// Neighbouring strips share two or three rows: the first ends at row 17 and the second starts at
// 15.
TEST_F(BackdropParts, EightBitScreenImageLoadsFourStrips) {
    constexpr uint32_t kCell = 0x80200000, kList = 0x80210000;
    w8(resource(100) + 8, 8);
    w16(resource(100) + 10, 256);
    w16(kTrackData, 100), w16(kTrackData + 2, 100), w16(kTrackData + 4, 0xFFFF), w16(kTrackData + 6, 0);
    w32(kTrack, kTrackData), w32(kTrackPosition, 0), w32(kTrackTicks, 0);
    loaded_files = {100};
    w32(kCell, kList);
    call(func_800ECFFC, {kCell, kItems, kMeshSlots});
    const auto dl = read_display_list(rdram, kList, w32(kCell));
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    std::vector<DlCommand> quads;
    for (const auto& c : dl) {
        // 0xF4 loads a tile. Its coordinates carry two fraction bits, which the shift removes,
        // leaving the first and last row.
        if (c.w0 >> 24 == 0xF4) rows.push_back({(c.w0 >> 2) & 0x3FF, (c.w1 >> 2) & 0x3FF});
        if (c.w0 >> 24 == 0x07) quads.push_back(c);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 17}, {15, 32}, {31, 48}, {47, 63}}));
    // Vertex indices are stored doubled: 00 02 06 and 00 06 04 are the triangles 0-1-3 and 0-3-2.
    // Each further strip starts two vertices later.
    EXPECT_EQ(quads, (std::vector<DlCommand>{{0x07000206, 0x00000604},
                                             {0x0704060A, 0x00040A08},
                                             {0x07080A0E, 0x00080E0C},
                                             {0x070C0E12, 0x000C1210}}));
}

// A complete list is 4 set-up commands, 32 calls and the end, 37 commands or 296 bytes; 64 of them
// take 18,944 bytes. A list without room must still get its end command, or the display processor
// would run on into whatever follows.
TEST_F(BackdropParts, AFullHalfDropsCommandsButClosesEveryList) {
    // 64 parts calling 32 meshes each need about 19 KB; the half has 5,120.
    for (uint32_t k = 0; k < 64; ++k) write_item(k, {0, 255, 0});
    // Half 1 starts where half 0 ends, so a write past the end would destroy these words.
    for (uint32_t i = 0; i < 16; ++i) w32(half(1) + 4 * i, kGuard);
    rebuild(0);
    EXPECT_EQ(w32(kWritePointer), half(1)) << "the half is used to its end";
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w32(half(1) + 4 * i), kGuard) << "the other half untouched";
    int truncated = 0, empty = 0;
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t at = w32(part(k) + 0x10);
        ASSERT_GE(at, half(0)) << k;
        ASSERT_LT(at, half(1)) << k;
        const auto dl = list_at(at);
        ASSERT_EQ(dl.back(), kEndDl) << k;
        ASSERT_LE(at + 8 * dl.size(), half(1)) << k;
        truncated += dl.size() > 1 && dl.size() < 37;
        empty += dl.size() == 1;
    }
    EXPECT_EQ(truncated, 1);
    // At most 17 complete lists of 296 bytes fit in 5,120, so with one cut short at least 46 of
    // the 64 hold nothing but the end.
    EXPECT_GT(empty, 40);
}

// Frames 1-19 play once after the delay of m + 1 rebuilds, then 8-19 repeat every 12: rebuilds 26
// and 38 both show frame 8.
TEST_F(BackdropParts, TypeFiveLoopsUntilItsEndingIsTriggered) {
    billboard(0, 0, 5, 0x2003, -1); // trigger-controlled, phase 3: m = 6
    w8(kItems + 17, 0);
    trigger(3);
    EXPECT_EQ(clock(0), 0);
    std::vector<std::vector<int>> drawn;
    for (uint32_t i = 0; i < 40; ++i) drawn.push_back(rebuild(i));
    for (int t = 0; t <= 6; ++t) EXPECT_TRUE(drawn[t].empty()) << t;
    for (int t = 7; t <= 25; ++t) EXPECT_EQ(drawn[t], std::vector<int>{t - 6}) << t;
    EXPECT_EQ(drawn[26], std::vector<int>{8}) << "frame 20 turns back to 8";
    EXPECT_EQ(drawn[27], std::vector<int>{9});
    EXPECT_EQ(drawn[37], std::vector<int>{19});
    EXPECT_EQ(drawn[38], std::vector<int>{8});

    trigger(4);
    EXPECT_EQ(clock(0), 256);
    // The ending has its own clock range from 256, and the frame is the clock less 236: 256 shows
    // 20 and 263 shows 27.
    for (int f = 20; f <= 27; ++f) EXPECT_EQ(rebuild(0), std::vector<int>{f});
    EXPECT_EQ(clock(0), 264);
    EXPECT_TRUE(rebuild(0).empty());
    EXPECT_EQ(clock(0), -1) << "stopped at 264";
    EXPECT_TRUE(rebuild(0).empty());
    EXPECT_EQ(clock(0), -1);
}

TEST_F(BackdropParts, TypeEightRestartsUnlessTheLoopIsStopped) {
    billboard(0, 0, 8, 0x2000, -1);
    w8(kItems + 17, 0);
    trigger(10);
    EXPECT_EQ(w32(kLoopStop), 0u);
    std::vector<std::vector<int>> drawn;
    // 41 rebuilds cover steps 0-39 and the restart. They stop just before step 1 comes round
    // again, which would play its sound a second time.
    for (uint32_t i = 0; i < 41; ++i) drawn.push_back(rebuild(i));
    EXPECT_TRUE(drawn[0].empty());
    EXPECT_EQ(drawn[1], std::vector<int>{1}) << "template 4's frames";
    EXPECT_EQ(drawn[18], std::vector<int>{18});
    EXPECT_EQ(drawn[19], std::vector<int>{100}) << "template 8's from step 19";
    EXPECT_EQ(drawn[39], std::vector<int>{120});
    EXPECT_TRUE(drawn[40].empty()) << "step 40 restarts";
    EXPECT_EQ(clock(0), 1);
    std::vector<uint32_t> sounds;
    for (const auto& c : calls_to(kSoundPlay)) sounds.push_back(c.a0);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{0x413, 0x411})) << "t = 1 and s = 19";

    trigger(0);
    EXPECT_EQ(w32(kLoopStop), 1u);
    // The restart left the clock at 1, so 39 rebuilds bring it to 40, the step where the loop flag
    // is looked at.
    for (uint32_t i = 1; i < 40; ++i) rebuild(i);
    EXPECT_EQ(clock(0), 40);
    EXPECT_TRUE(rebuild(0).empty());
    EXPECT_EQ(clock(0), -1) << "with the loop stopped it ends";
}

TEST_F(BackdropParts, SequencesEmitTintAndStop) {
    billboard(0, 0, 3, 0, 0);
    w8(kItems + 17, 0);
    for (uint32_t i = 0; i < 5; ++i) rebuild(i);
    // Frames 2 and 4 tint (8, -2, -2); frame 4 emits at the item.
    EXPECT_EQ(int16_t(w16(kColour)), 144);
    EXPECT_EQ(int16_t(w16(kColour + 2)), 124);
    uint32_t emitted = 0;
    for (uint32_t k = 0; k < 64; ++k) {
        // A negative halfword marks an object that is not in use.
        if (int16_t(w16(object(k) + 0x160)) < 0) continue;
        ++emitted;
        EXPECT_EQ(int16_t(w16(object(k) + 0x16C)), 10);
        EXPECT_EQ(int16_t(w16(object(k) + 0x170)), 120) << "6 x height";
        EXPECT_EQ(int16_t(w16(object(k) + 0x16A)), 48);
    }
    EXPECT_EQ(emitted, 1u);
    // Sets the clock of record 0 directly to the step that ends the sequence, instead of
    // rebuilding up to it.
    w16(kRecords + 0x10, 28);
    EXPECT_TRUE(rebuild(0).empty());
    EXPECT_EQ(clock(0), -1);
}

// Commands differ in what they do to a running clock: 3 and 10 restart it, 5 and 11 leave it
// alone, and 4 works only on a running one. Where types share a group, the low digit of extra
// selects the command: for type 7, digit 0 answers to 7 but not to 8, and digit 2 answers to 9.
TEST_F(BackdropParts, TriggerCommandsStartWhatTheyName) {
    const struct {
        int32_t command;
        uint8_t type;
        uint16_t extra;
        int16_t before, after;
    } cases[] = {
        {1, 3, 0x2000, -1, 0},     {1, 4, 0x2000, -1, -1},   {2, 4, 0x2000, -1, 0},
        {3, 5, 0x2000, 9, 0},      {4, 5, 0x2000, 3, 256},   {4, 5, 0x2000, -1, -1},
        {5, 5, 0x2003, -1, 14},    {5, 5, 0x2083, -1, -1},   {5, 5, 0x2003, 4, 4},
        {6, 6, 0x2000, -1, 0},     {7, 7, 0x2000, -1, 0},    {8, 7, 0x2000, -1, -1},
        {9, 7, 0x2002, -1, 0},     {10, 8, 0x2000, 7, 0},    {11, 8, 0x2000, -1, 16},
        {11, 8, 0x2000, 3, 3},     {12, 9, 0x2000, -1, 0},   {13, 0, 0x2000, -1, 0},
        {17, 2, 0x2004, -1, 0},    {16, 2, 0x2004, -1, -1},  {18, 3, 0x2000, -1, -1},
        {1, 3, 0x0000, -1, -1}, // not trigger-controlled
        {-1, 3, 0x2000, 12, -1},   {-1, 3, 0x0000, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " type " << int(c.type) << std::hex << " " << c.extra);
        billboard(0, 0, c.type, c.extra, c.before);
        // Set beforehand, so the check below shows that each of these commands clears the flag,
        // even one that starts nothing.
        w32(kLoopStop, 1);
        trigger(c.command);
        EXPECT_EQ(clock(0), c.after);
        EXPECT_EQ(w32(kLoopStop), 0u);
    }
    billboard(0, 0, 3, 0x2000, 5);
    trigger(0);
    EXPECT_EQ(w32(kLoopStop), 1u);
    EXPECT_EQ(clock(0), 5) << "command 0 only stops the loops";
}

} // namespace
