// One front-end visit from the overlay entry to the return: a synthetic scene
// module at 0x80119450/0x8011946C/0x80119488 ends after N frames while every
// neighbouring service is a recording fake.
#include <cmath>

#include "game_test_kit.hpp"

// Runs translated overlay routines against recording fakes and compares the exact order of service
// calls with lists built from known pieces: set_up(), then frame() for each frame the scene lets
// finish, then the teardown. SetUp() installs the fakes and seeds guest memory, and the fakes
// share the members scene_frames, steps and framebuffer_toggle with the tests. Those members and
// the call log outlive a run, so a test that enters a routine repeatedly has to reset them first.
// Two further tests check the looping-sound routine and the elapsed-frame count through the same
// fixture.
GAME_DECL(800E6AF0);
GAME_DECL(800E70FC);
GAME_DECL(800E7548);

namespace {

using namespace game_test;

// Neighbouring services of the visit.
enum : uint32_t {
    // The underlying type is uint32_t so that addresses from 0x80000000 up keep their value, and
    // the enum is unscoped so that they pass straight into Call and fake() without casts.
    kAssetIds = 0x800115E0,
    kSoundControl = 0x800164FC,
    kHandshake = 0x80003330,
    kHandshakeWrapper = 0x80003374,
    kClearRequest = 0x800032E0,
    kVideoStart = 0x800014D0,
    kServiceFlag = 0x800049E8,
    kEntryData = 0x8000A970,
    kItemTables = 0x800FDD2C,
    kTextStart = 0x800096E0,
    kSaveSetUp = 0x800FC1B0,
    kEntrySlots = 0x800F7504,
    kDefaultCamera = 0x8000DF88,
    kBackdropSetUp = 0x800EED7C,
    kRequestTables = 0x800E9878,
    kSceneStart = 0x80119450,
    kSceneStep = 0x8011946C,
    kSceneExit = 0x80119488,
    kFarService = 0x80002568,
    kSoundClass = 0x80003BD4,
    k2dSetUp = 0x80017EF4,
    k2dRelease = 0x80018158,
    kLoaderStart = 0x800118F4,
    kLoaderStop = 0x80011AA8,
    kSlotHook = 0x80384010, // the fan edition's routine behind hook word 0x80089010
    kObjectSet = 0x8002122C,
    kObjectSetRelease = 0x800218AC,
    kSlotObject = 0x80014730,
    kSlotObjectRelease = 0x80014AAC,
    kPartBytes = 0x80014F24,
    kObject = 0x8001FFCC,
    kObjectRelease = 0x800204FC,
    kSceneObjects = 0x8001CAD0,
    kSceneObjectsRelease = 0x8001D408,
    kSoundFlag = 0x80015D14,
    kTableWalk = 0x8001E5E4,
    kPoll = 0x80004628,
    kFrameBuild = 0x800EFCE8,
    kCamera = 0x8000E428,
    kBillboards = 0x800EBF6C,
    kWalk3 = 0x800205CC,
    kObjectUpdate = 0x80020104,
    kMatrices = 0x80022754,
    kTimer = 0x8001D2F0,
    kNodeStep = 0x800025D8,
    kNodeFloats = 0x80002700,
    kDrawLayers = 0x800F0548,
    kColour = 0x8000E5C0,
    kPreMatchRecord = 0x8012C458,
    kRecordUpdate = 0x800182F0,
    kHandOver = 0x800032EC,
    kSoundStop = 0x80015E54,
    kSoundPlay = 0x80015DC0,
    kSoundVolume = 0x80023FB4,
    kTextSlots = 0x800097F4,
    kFree = 0x80000A00,
    kEntryRecordsFree = 0x8000AA6C,
};

// The block that the kSlotHook fake hands out. The visit must store this address and free it again
// during the teardown.
constexpr uint32_t kSlotBlock = 0x80200000;
constexpr uint32_t kOwnerTable = 0x80385A90;

// A call and the arguments that matter (the others are left-overs).
struct Call {
    // Guest address of the routine called. Two calls to different addresses never compare equal,
    // whatever their arguments.
    uint32_t vram;
    std::vector<uint32_t> args;
    // The casts let plain int literals, enumerators and unsigned addresses mix in one braced list
    // without a narrowing error.
    template <typename... A>
    Call(uint32_t v, A... a) : vram(v), args{uint32_t(a)...} {}
    // Vector comparison includes the length, so a call with three arguments differs from the same
    // call with none. That is why recorded() trims its arguments to the expected number.
    bool operator==(const Call&) const = default;
};

// Has the signature gtest looks up to print a value in failure messages, and first_difference()
// uses it as well. The text needs ten bytes: eight hex digits, the parenthesis and the terminator.
void PrintTo(const Call& c, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X(", c.vram);
    *os << text;
    // std::hex stays set on the stream after this loop, so whatever a caller prints later in the
    // same stream comes out in hex too.
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i ? ", " : "") << std::hex << c.args[i];
    *os << ")";
}

// Where two call lists part (gtest prints only their heads).
std::string first_difference(const std::vector<Call>& got, const std::vector<Call>& want) {
    // Runs to the longer of the two lists, so a missing or surplus call at the end is reported as
    // "nothing" on one side rather than overlooked.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (i >= got.size() || i >= want.size() || !(got[i] == want[i])) {
            std::ostringstream out;
            // The index has to go out before PrintTo, which switches the stream to hex.
            out << "call " << i << ": got ";
            if (i < got.size()) PrintTo(got[i], &out); else out << "nothing";
            out << ", expected ";
            if (i < want.size()) PrintTo(want[i], &out); else out << "nothing";
            return out.str();
        }
    }
    // An empty string means that the lists are equal, and callers compare against exactly that.
    return "";
}

class FrontEndVisit : public GameCodeTest {
protected:
    int scene_frames = 1; // the per-frame step answers nonzero in this frame
    // Counts calls of the scene step within one run. The fake ends the scene when the count equals
    // scene_frames, not when it passes it, so a count left over from an earlier run could keep the
    // scene going for good.
    int steps = 0;
    // Parity picks the address the hand-over fake writes: even gives 0x8038F800, odd gives
    // 0x803C7C00.
    uint32_t framebuffer_toggle = 0;
    // Filled by the first poll while empty, so clearing it arms the capture for the next run.
    std::vector<uint32_t> seen_at_first_poll;

    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::ovl_a);
        set_console_time_us(1'000'000);
        // The overlay data's initial values and what the services keep.
        w32(0x801041E8, 0xFFFFFFFF); // no looping sound
        // Hook word through which the overlay reaches the fake registered for kSlotHook further
        // down.
        w32(0x80089010, kSlotHook);
        w32(0x80088FF8, kOwnerTable);
        // Four entries 12 bytes apart, each pointing at its own 16-byte step, so that no two share
        // an address.
        for (uint32_t p = 0; p < 4; ++p) w32(0x8009B150 + 12 * p, 0x80300000 + 16 * p);
        set_blocks();

        for (uint32_t vram :
             {kAssetIds, kSoundControl, kHandshake, kHandshakeWrapper, kClearRequest, kVideoStart, kServiceFlag,
              kEntryData, kItemTables, kTextStart, kSaveSetUp, kEntrySlots, kDefaultCamera, kBackdropSetUp,
              kRequestTables, kFarService, kSoundClass, k2dSetUp, k2dRelease, kLoaderStart, kLoaderStop, kObjectSet,
              kObjectSetRelease, kSlotObject, kSlotObjectRelease, kPartBytes, kObject, kObjectRelease, kSceneObjects,
              kSceneObjectsRelease, kSoundFlag, kTableWalk, kFrameBuild, kCamera, kBillboards, kWalk3,
              kObjectUpdate, kMatrices, kTimer, kNodeStep, kNodeFloats, kDrawLayers, kColour, kPreMatchRecord,
              kRecordUpdate, kSoundStop, kSoundPlay, kSoundVolume, kTextSlots, kFree, kEntryRecordsFree}) {
            // These do nothing but leave a record. Services that must return or write something
            // get their own lambdas below.
            fake(vram);
        }
        fake(kPoll, [this](uint8_t*, zarnet_context*) {
            // Later polls must not overwrite the picture: the frame counter, for one, has moved on
            // by then.
            if (!seen_at_first_poll.empty()) return;
            for (uint32_t a : {0x801193D8u, 0x80118CA0u, 0x80119118u, 0x801192A0u, 0x801041A8u}) {
                seen_at_first_poll.push_back(w32(a));
            }
            seen_at_first_poll.push_back(w8(0x80118AA4));
            seen_at_first_poll.push_back(w8(0x801192B8));
        });
        fake(kHandOver, [this](uint8_t*, zarnet_context* c) {
            w32(U32(c->r4), framebuffer_toggle++ % 2 ? 0x803C7C00 : 0x8038F800);
        });
        // The scene writes the values the set-up then overwrites.
        fake(kSceneStart, [this](uint8_t*, zarnet_context*) {
            // Each value differs from what the first poll must find (8, -1, -1 and 0). If the
            // visit initialised these words before starting the scene, the numbers written here
            // would survive and show up in seen_at_first_poll.
            w32(0x801193D8, 1);
            w32(0x80118CA0, 5);
            w32(0x80119118, 7);
            w32(0x801041A8, 99);
        });
        // With scene_frames = 5 the answers are 0, 0, 0, 0, 7. The 7 is arbitrary but nonzero, and
        // the test expects it back as the visit's own result.
        fake(kSceneStep, [this](uint8_t*, zarnet_context* c) { c->r2 = ++steps == scene_frames ? 7 : 0; });
        fake(kSceneExit);
        // The fan edition's block set-up: opens the 24-byte frame of the
        // routine it replaces, allocates and resumes in the overlay.
        fake(kSlotHook, [](uint8_t* r, zarnet_context* c) {
            // The code resumed below gives these 24 bytes back. Without this step the stack
            // pointer would end up too high and the balance check at the end of the visit would
            // fail.
            c->r29 -= 24;
            // The return address belongs at +16 of that frame, where the resumed code picks it up
            // to get back to the caller.
            zarnet_mem::write_u32(r, c->r29 + 16, U32(c->r31));
            c->r2 = guest(kSlotBlock);
            c->r6 = 0;
            // Enters the overlay in the middle of the replaced routine, with the block in r2 as if
            // the routine had allocated it itself.
            LOOKUP_FUNC(0x800FC3C4)(r, c);
        });
        // Sine and cosine from the host: the camera's matrices are not what
        // this test looks at.
        fake(0x80032080, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::sin(c->f12.fl); });
        fake(0x80030E30, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::cos(c->f12.fl); });
    }

    // The recorded calls (sine and cosine left out), each with as many
    // arguments as the expected call at its place names.
    std::vector<Call> recorded(const std::vector<Call>& expected) const {
        std::vector<Call> out;
        for (const auto& c : calls) {
            // Skipped before the index is taken, so these calls don't shift the positions that are
            // matched against the expected list.
            if (c.vram == 0x80032080 || c.vram == 0x80030E30) continue;
            Call call(c.vram);
            const size_t i = out.size();
            // Matching is by position. Where the expected list names kSoundControl with three
            // arguments, a0 to a2 are kept and a3 is dropped. Where the address differs or the
            // expected list has ended, no arguments are kept and the mismatch shows by address
            // alone.
            const size_t n = i < expected.size() && expected[i].vram == c.vram ? expected[i].args.size() : 0;
            const uint32_t a[4] = {c.a0, c.a1, c.a2, c.a3};
            // Four registers are available here, so an expected call may name at most four
            // arguments.
            call.args.assign(a, a + n);
            out.push_back(call);
        }
        return out;
    }

    // Calls from the entry up to the first poll. An entry without arguments checks the address and
    // the position but leaves the argument registers unchecked. 0x43C80000 is the float 400.0.
    static std::vector<Call> set_up() {
        std::vector<Call> v = {{kAssetIds},
                               {kSoundControl, 0xFFFFFFFF, 0, 0},
                               {kHandshake},
                               {kClearRequest, 0x8010C648, 0x8010C650},
                               {kHandshake},
                               {kVideoStart, 480},
                               {kServiceFlag, 15},
                               {kEntryData},
                               {kItemTables},
                               {kTextStart, 0},
                               {kSaveSetUp},
                               {kEntrySlots},
                               {kDefaultCamera, 0x8010C648, 0, 0x43C80000},
                               {kDefaultCamera, 0x8010C650, 0, 0x43C80000},
                               {kBackdropSetUp, 0x8010C740, 0x8010C658},
                               {kRequestTables},
                               {kSceneStart},
                               {kFarService, 0x8010C648},
                               {kSoundClass, 127},
                               {k2dSetUp, 1},
                               {kLoaderStart},
                               {kSlotHook},
                               {kObjectSet}};
        // The two calls alternate for each slot: object 0, bytes 0, object 1, bytes 1 and so on.
        // Creating all four objects first would fail the comparison.
        for (uint32_t k = 0; k < 4; ++k) {
            v.push_back({kSlotObject, k, 0, 0});
            v.push_back({kPartBytes, k, 128});
        }
        v.insert(v.end(), {{kObject}, {kSceneObjects, 2, 0}, {kSoundFlag, 1}, {kTableWalk, 0}, {kHandshake}});
        return v;
    }

    // A frame the scene keeps going; `index` is the frame request record used.
    static std::vector<Call> frame(uint32_t counter, uint32_t index) {
        // The records at 0x8010C648 and 0x8010C650 are 8 bytes apart, so index 1 adds 8. The
        // camera and the closing hand-over must name the same record. 0x3FAAAAAB is the float 4/3.
        std::vector<Call> v = {{kPoll, 1},
                               {kSceneStep},
                               {kFrameBuild, 0x8010C740, 0x8010C658, counter},
                               {kCamera, 0x8010C648 + 8 * index, 0, 0x3FAAAAAB},
                               {kFarService, 0x8010C658},
                               {kFarService, 0x80118BC0},
                               {kBillboards},
                               {kWalk3}};
        // An idle record's state word (128) is also its per-part byte (+0x306).
        for (uint32_t k = 0; k < 4; ++k) v.push_back({kPartBytes, k, 128});
        v.insert(v.end(), {{kObjectUpdate},
                           {kMatrices},
                           {kTimer},
                           {kNodeStep},
                           {kNodeFloats, 1},
                           {kDrawLayers, 0x7FFFFFFF},
                           {kHandshake},
                           {kColour, 0, 0, 0}});
        for (uint32_t k = 0; k < 4; ++k) v.push_back({kPreMatchRecord, k, 0xFFFFFFFF, 0});
        v.insert(v.end(), {{kRecordUpdate}, {kHandOver, 0x8010C648 + 8 * index}});
        return v;
    }

    // Blocks the releases hand to the heap, and the billboard count.
    void set_blocks() {
        // Each pointer gets a different block address, so the list of frees reveals which pointer
        // was released and in what order. With equal values a swapped pair would go unnoticed.
        w32(0x8003ED48, 0x80201000);
        w32(0x80108CC8, 0x80201100);
        w32(0x80118AD8, 0x80201200);
        w32(0x801190F8, 0x80201300);
        w32(0x80114F94, 0x80201400);
        w32(0x80114F8C, 0x80201500);
        w32(0x801151C4, 0x80201600);
        w32(0x80114CC0, 0x80201700);
        w32(0x80114FA0, 0x80201800);
        w32(0x80114FB8, 0x80201900);
        // Any nonzero count will do; it makes the clearing during the teardown visible.
        w32(0x80115650, 9);
        w32(0x8010BDB8, 0x80202000);
        w32(0x801192B4, 0x80202100);
    }
};

TEST_F(FrontEndVisit, ScenesEndingAfterOneAndFiveFrames) {
    // One frame ends the scene before anything is drawn or handed over. Five frames give four
    // complete ones, which use both request records twice, and also show that a visit can follow
    // another in the same memory.
    for (int n : {1, 5}) {
        SCOPED_TRACE(n);
        scene_frames = n;
        steps = 0;
        framebuffer_toggle = 0;
        calls.clear();
        // Record index and hand-over count start at 0, because the expected frames begin with
        // record 0 and the final checks count from there.
        w32(0x801041E0, 0);
        w32(0x801041E4, 0);
        // A distinct value in each callee-saved register (r16 holds 0x1010, for example) lets the
        // check after the run tell a lost register from a swapped one.
        for (int r : {16, 17, 18, 19, 20, 21, 22, 23, 30}) reg(r, 0x1000 + uint32_t(r));
        ASSERT_TRUE(run(func_800E6AF0));

        std::vector<Call> expected = set_up();
        // Builds n - 1 complete frames. For n = 5 the counters are 0, 1, 2, 3 and the record
        // indexes 0, 1, 0, 1.
        for (int f = 0; f + 1 < n; ++f) {
            const auto one = frame(uint32_t(f), uint32_t(f) & 1);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        // The frame in which the step answers nonzero stops right after it: no frame build, no
        // drawing and no hand-over, just a handshake and the scene's exit.
        expected.insert(expected.end(), {{kPoll, 1}, {kSceneStep}, {kHandshake}, {kSceneExit}, {kTextSlots}});
        // Releases in order: save image and pak note list, request tables,
        // backdrop blocks, the eight item tables, entry records.
        for (uint32_t block : {0x80201000u, 0x80201100u, 0x80201200u, 0x80201300u, 0x80201400u, 0x80201500u,
                               0x80201600u, 0x80201700u, 0x80201800u, 0x80201900u, 0x80202000u}) {
            expected.push_back({kFree, block});
        }
        // The six item-table pointers between the first and the last are zero here, yet the
        // release still calls the heap for each of them. With the two seeded ones that makes
        // eight.
        for (int i = 0; i < 6; ++i) expected.push_back({kFree, 0});
        expected.push_back({kFree, 0x80202100});
        expected.push_back({kEntryRecordsFree});
        expected.insert(expected.end(), {{kHandshakeWrapper}, {kHandshake}});
        for (uint32_t k = 0; k < 4; ++k) expected.push_back({kSlotObjectRelease, k});
        expected.insert(expected.end(), {{kObjectSetRelease, 0x40000},
                                         {kLoaderStop},
                                         {kObjectRelease},
                                         {kSceneObjectsRelease},
                                         {kFree, kSlotBlock},
                                         {kHandshake},
                                         {k2dRelease}});
        const auto got = recorded(expected);
        EXPECT_EQ(first_difference(got, expected), "");

        EXPECT_EQ(v0(), 7u) << "the scene's result comes back";
        // The last frame counts although it is never handed over: after five steps the counter is
        // 5 and the hand-over count 4.
        EXPECT_EQ(w32(0x801041A8), uint32_t(n)) << "frame counter";
        EXPECT_EQ(w32(0x801041E4), uint32_t(n - 1)) << "frames handed over";
        EXPECT_EQ(w32(0x801041E0), uint32_t(n - 1) & 1);
        // With n = 1 the hand-over fake never ran and this word was not written. For n = 5 the
        // fourth call has an odd toggle value, 3, which gives 0x803C7C00.
        if (n > 1) EXPECT_EQ(w32(0x8011917C), (n - 1) % 2 ? 0x8038F800u : 0x803C7C00u);
        EXPECT_EQ(calls_to(kSceneExit).size(), 1u);
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the stack is balanced";
        for (int r : {16, 17, 18, 19, 20, 21, 22, 23, 30}) EXPECT_EQ(reg(r), 0x1000 + uint32_t(r)) << "r" << r;

        // Initial values written after the scene's start entry, as the first
        // frame finds them.
        EXPECT_EQ(seen_at_first_poll, (std::vector<uint32_t>{8, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0x80, 0x40}));
        // Arms the capture again, otherwise the second pass would compare the values seen in the
        // first.
        seen_at_first_poll.clear();
        // Entry 0 of this table was already checked through the first poll.
        for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(w32(0x80119118 + 4 * k), 0xFFFFFFFFu);
        // The slot block came from the fan edition's routine.
        EXPECT_EQ(w32(0x80118EA4), kSlotBlock);
        EXPECT_EQ(w32(kSlotBlock + 772), 128u);
        // The billboard count is cleared and freed model blocks forgotten.
        EXPECT_EQ(w32(0x80115650), 0u);
        EXPECT_EQ(w32(0x80114FA0), 0u);
        EXPECT_EQ(w32(0x8003ED48), 0u);
        EXPECT_EQ(w32(0x80108CC8), 0u);
        EXPECT_EQ(w32(0x8010BDB8), 0x80202000u) << "item-table pointers keep their values";
        // The visit has zeroed several of these pointers, so they are seeded again for the next
        // pass.
        set_blocks();
    }
}

TEST_F(FrontEndVisit, LoopingSoundControl) {
    // Replaces the plain fake so that starting the sound yields handle 3, which must then be
    // stored and passed on to the volume call.
    fake(kSoundPlay, [](uint8_t*, zarnet_context* c) { c->r2 = 3; });
    struct Case {
        // Inputs: the handle in 0x801041E8 (-1 for none), the volume in 0x801041EC, and a0. Zero
        // in a0 stops the sound, a positive value becomes the new volume, and a negative one keeps
        // the stored volume.
        int32_t handle_before, stored_volume, a0;
        // The result is 0 when there was nothing to stop, -1 after a stop and 1 while the sound
        // plays. The volume is limited to 0..127 just for the call: a stored 300 is sent as 127
        // and stays 300 in memory.
        int32_t v0, handle_after, volume_after;
        std::vector<Call> calls;
    } cases[] = {
        {-1, 50, 0, 0, -1, 50, {}},
        {4, 50, 0, -1, -1, 50, {{kSoundStop, 4}}},
        {-1, 50, 90, 1, 3, 90, {{kSoundPlay, 1039}, {kSoundVolume, 3, 90}}},
        {2, 50, -5, 1, 2, 50, {{kSoundVolume, 2, 50}}},
        {2, 300, -5, 1, 2, 300, {{kSoundVolume, 2, 127}}},
        {2, -20, -5, 1, 2, -20, {{kSoundVolume, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.handle_before << " " << c.a0);
        calls.clear();
        w32(0x801041E8, uint32_t(c.handle_before));
        w32(0x801041EC, uint32_t(c.stored_volume));
        arg(0, uint32_t(c.a0));
        ASSERT_TRUE(run(func_800E70FC));
        EXPECT_EQ(int32_t(v0()), c.v0);
        EXPECT_EQ(int32_t(w32(0x801041E8)), c.handle_after);
        EXPECT_EQ(int32_t(w32(0x801041EC)), c.volume_after);
        EXPECT_EQ(recorded(c.calls), c.calls);
    }
}

TEST_F(FrontEndVisit, ElapsedFramesAreHalfTheFieldsRoundedUp) {
    scene_frames = 1;
    // Matches (fields + 1) / 2 in C division: 3 gives 4 / 2 = 2, and -3 gives -2 / 2 = -1. Zero
    // fields stay zero frames.
    for (auto [fields, frames] : {std::pair{0, 0}, {1, 1}, {2, 1}, {3, 2}, {-3, -1}}) {
        // Lets the step fake end the scene on its first call again, should the routine reach it.
        steps = 0;
        w32(0x80119128, uint32_t(fields));
        ASSERT_TRUE(run(func_800E7548));
        EXPECT_EQ(int32_t(w32(0x80119090)), frames) << fields;
    }
}

} // namespace
