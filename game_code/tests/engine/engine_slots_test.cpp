// Object slots over the real game heap with the figure pipeline faked as
// recorders: the first set-up of the program, the figure descriptor of an
// entry, re-dress, the scale, per-part data and release (a heap whose free
// flags a double free, and whose in-use count must come back); the view
// classes, showing and hiding, and the content change over its five calls.
#include <algorithm>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "game_code/game_heap.hpp"
#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

// Drives the game's object-slot functions through register calls and checks the emulated memory
// they leave behind. Callees that load or draw are replaced by fakes that append to one string
// log, so the order of log lines is the order of the calls. Allocation and free stay real: a
// wrapper round the free records blocks that are not in use, and tests compare the block count
// with the one taken at the end of set-up. The second fixture adds the constants for view classes
// and is also used by the content change, whose request, stepping and show calls depend on each
// other's order.
GAME_DECL(80000898);
GAME_DECL(80000A00);
GAME_DECL(80011CA8);
GAME_DECL(80014040);
GAME_DECL(80014088);
GAME_DECL(800140CC);
GAME_DECL(800140E4);
GAME_DECL(80014168);
GAME_DECL(80014730);
GAME_DECL(80014AAC);
GAME_DECL(80014CE0);
GAME_DECL(80014C70);
GAME_DECL(80014E98);
GAME_DECL(80014F24);
GAME_DECL(8001504C);
GAME_DECL(80015168);
GAME_DECL(800159A8);
GAME_DECL(80015A78);
GAME_DECL(80015B60);

namespace {

using namespace game_test;
namespace slots = game_code::slots;
namespace heap = game_code::heap;

constexpr uint32_t kPacked = 0x80300000;
// Offset of the view byte in a node. Its low bits hold the class and bit 0x80 marks it hidden, so
// 0x84 is class 4 while hidden.
constexpr uint32_t kView = 0x18;

// Fixture whose fakes read the members below at the time of the call, so a test can change a size,
// a scale or a mode between two calls and the next one follows it.
class EngineSlots : public GameCodeTest {
protected:
    // One line per faked call, starting with the fake's name and a space. The recorders print
    // their arguments in hex, while packed, scale_of, graphics and data print decimal, and
    // expected strings have to follow that.
    std::vector<std::string> log;
    // Needed because the real free ignores an address without the in-use tag: a double free would
    // otherwise leave no trace in the heap or its count.
    std::vector<std::string> heap_faults;
    // The 62 bytes the last build call was given, copied while that call ran, so a test can look
    // at them after the set-up has returned, whatever became of the buffer.
    std::vector<uint8_t> built_descriptor;
    // Answer of the faked scale look-up. 64 lies below 256 and is stored unchanged; 300 would be
    // stored as 128.
    uint32_t scale_value = 64;
    // Size in bytes reported for a part's data file. The per-part loader raises it to at least 32
    // before it takes a block.
    uint32_t data_size = 40;

    void SetUp() override {
        GameCodeTest::SetUp();
        // The real heap, its free checking the block's tag first.
        fake(0x80000A00, [this](uint8_t* r, zarnet_context* c) {
            // A block's 16-byte header lies directly before the address handed out and the tag is
            // its last word, hence p - 4. Address 0 is let through without a fault, since freeing
            // nothing is allowed.
            const uint32_t p = U32(c->r4);
            if (p != 0 && zarnet_mem::read_u32(r, guest(p - 4)) != heap::kTagInUse) {
                heap_faults.push_back("double free of " + std::to_string(p));
            }
            // The call goes on to the real free even after a fault, so the run continues and the
            // test reports the collected faults at its end.
            func_80000A00(r, c);
        });
        // Makes a fake that logs the first three argument registers and leaves r2 as it was, so it
        // gives no result of its own. The name is kept as a pointer, which holds because the names
        // are string literals.
        auto recorder = [this](const char* name) {
            return [this, name](uint8_t*, zarnet_context* c) {
                log.push_back(std::string(name) + " " + hex(U32(c->r4)) + " " + hex(U32(c->r5)) + " " +
                              hex(U32(c->r6)));
            };
        };
        for (auto [at, name] : std::initializer_list<std::pair<uint32_t, const char*>>{
                 {0x8000C124, "node"}, {0x800018D4, "attach"}, {0x800174B8, "part_nodes"},
                 {0x80011B84, "bounds"}, {0x80011164, "body_class"}, {0x8001A89C, "empty"},
                 {0x8001533C, "shadows"}, {0x8000D36C, "detach"}, {0x80015490, "shadow_release"},
                 {0x80003330, "sync"}, {0x8000C4F0, "texture"}}) {
            fake(at, recorder(name));
        }
        fake(0x80009BA8, [this](uint8_t*, zarnet_context* c) {
            log.push_back("packed " + std::to_string(U32(c->r4)) + " " + std::to_string(U32(c->r5)));
            c->r2 = guest(kPacked);
        });
        // Fills the 62 bytes with 0x40 to 0x7D, all different and none zero, so a byte that was
        // moved or cleared on the way to the build call can be told from its neighbours.
        fake(0x8001C770, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("unpack " + hex(U32(c->r4)));
            for (uint32_t i = 0; i < 62; ++i) zarnet_mem::write_u8(r, c->r5 + i, uint8_t(0x40 + i));
        });
        // The id is printed unsigned: id -3 appears in the log as 4294967293.
        fake(0x80009D50, [this](uint8_t*, zarnet_context* c) {
            log.push_back("scale_of " + std::to_string(U32(c->r4)));
            c->r2 = guest(scale_value);
        });
        fake(0x8001A858, [this](uint8_t* r, zarnet_context* c) {
            log.push_back("build " + hex(U32(c->r5)));
            built_descriptor.assign(62, 0);
            for (uint32_t i = 0; i < 62; ++i) built_descriptor[i] = zarnet_mem::read_u8(r, c->r4 + i);
        });
        // The graphics: part data for parts 2 and 7 through the real per-part
        // loader; the partial load keeps a head image pair from the heap.
        fake(0x80003DC4, [this](uint8_t* r, zarnet_context* c) { zarnet_mem::write_u32(r, c->r4 + 8, data_size); });
        fake(0x80003E88, [this](uint8_t*, zarnet_context* c) { log.push_back("data " + std::to_string(U32(c->r5))); });
        // A mode of 0 in r6 stands for the full load and other values for the partial one. The
        // line is logged before the early return, so the call order can be checked even when
        // nothing is loaded.
        fake(0x80017C68, [this](uint8_t* r, zarnet_context* c) {
            const uint32_t slot = U32(c->r5);
            log.push_back("graphics " + std::to_string(slot) + " " + std::to_string(U32(c->r6)));
            if (!load_graphics) return;
            if (U32(c->r6) == 0) {
                for (uint32_t k : {2u, 7u}) {
                    // The real loader runs on a copy of the registers, because the game function
                    // that called this fake still needs its own when the fake returns.
                    zarnet_context inner = *c;
                    // A frame of its own, 32 bytes down. The fifth argument goes on the stack at
                    // offset 16, after the room for the four register arguments, so the stack
                    // pointer has to move first or the part number would land in the caller's
                    // frame.
                    inner.r29 = guest(U32(c->r29) - 32);
                    zarnet_mem::write_u32(r, inner.r29 + 16, k);
                    inner.r4 = guest(slots::part_entry(slot, k));
                    inner.r5 = guest(100 + k);
                    inner.r6 = guest(200 + k);
                    inner.r7 = guest(slot);
                    func_80014168(r, &inner);
                }
            } else if (keep_head_image) {
                // Two words side by side hold the two blocks, and a separate byte records that
                // they are held. Both come from the real heap, so a release that missed one would
                // leave the in-use count too high.
                const uint32_t pair = slots::kHeadImageRecord.at(slot);
                zarnet_mem::write_u32(r, guest(pair), allocate(2056));
                zarnet_mem::write_u32(r, guest(pair + 4), allocate(32));
                zarnet_mem::write_u8(r, guest(slots::kHeadImageHeld.at(slot)), 1);
            }
        });
        // Doubles the scale code reads: the factor is the stored scale times 1/128 plus 0.25, so a
        // scale of 64 gives 0.75.
        f64(0x8004AAF0, 1.0 / 128.0);
        f64(0x8004AAF8, 0.25);
        // With 1 here the next set-up counts as the first one and initialises all four slots, then
        // clears the flag. Tests that want a single slot touched write 0 beforehand.
        w16(slots::kFirstSetUpFlag, 1);
        allocate(16); // the heap's own start
        // Counts blocks, not bytes, and includes the block taken just above. A test balances the
        // heap when it comes back to this number.
        baseline = in_use();
    }

    // When false the graphics calls are logged but load nothing, which keeps texture and data
    // lines out of the log.
    bool load_graphics = true;
    bool keep_head_image = true;
    uint32_t baseline = 0;

    // Runs the game's allocator and then puts the registers back, so it can be used from inside a
    // fake while a game function is half way through.
    uint32_t allocate(uint32_t size) {
        zarnet_context saved = ctx;
        call(func_80000898, {size});
        const uint32_t p = v0();
        ctx = saved;
        return p;
    }
    uint32_t in_use() const { return w32(heap::kInUseCount); }
    static std::string hex(uint32_t v) {
        char t[16];
        std::snprintf(t, sizeof t, "%X", v);
        return t;
    }
    // The first word of each log line, for tests that care about the order of calls and not their
    // arguments.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& l : log) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }
    // Compares whole names, so shadow_release is not counted as shadows.
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& l : names()) n += l == name;
        return n;
    }
    // The id is sign-extended to 32 bits as a register would hold it: -5 is passed as 0xFFFFFFFB.
    void set_up(uint32_t slot, int16_t id, uint32_t selector) {
        call(func_80014730, {slot, uint32_t(int32_t(id)), selector});
    }
    void release(uint32_t slot) { call(func_80014AAC, {slot}); }
    uint8_t view(uint32_t node) const { return w8(node + kView); }
};

// The slots start with values no set-up writes, so each default checked below must have been
// stored by the call. The invented buffer address belongs to no heap block: the first set-up has
// to clear it without freeing it, and the empty fault list at the end bears that out.
TEST_F(EngineSlots, FirstSetUpInitialisesEverySlotThenBuildsTheFigureInOrder) {
    for (uint32_t i = 0; i < 4; ++i) {
        w16(slots::kEntryId.at(i), 0x1111);
        w8(slots::kFirstSetUpByteA.at(i), 3);
        w8(slots::kFirstSetUpByteB.at(i), 3);
        w8(slots::kHeadImageHeld.at(i), 3);
        // Part 24 is the last of 25, so a clearing loop that stopped one part short would leave
        // this address standing.
        w32(slots::kPartBuffers.at(i) + 4 * 24, 0x80123456);
        w16(slots::kSelector.at(i), 9);
    }
    set_up(2, 0, 1);
    EXPECT_EQ(w16(slots::kFirstSetUpFlag), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // Only slot 2 gets the requested id; the other three read 0xFFFF, which is -1, for an
        // empty slot.
        const uint16_t id = i == 2 ? 0 : 0xFFFF;
        EXPECT_EQ(w16(slots::kEntryId.at(i)), id) << i;
        EXPECT_EQ(w16(slots::kEntryIdCopy.at(i)), id) << i;
        EXPECT_EQ(w8(slots::kFirstSetUpByteA.at(i)), 0xFF) << i;
        EXPECT_EQ(w8(slots::kFirstSetUpByteB.at(i)), 50) << i;
        EXPECT_EQ(w8(slots::kHeadImageHeld.at(i)), i == 2 ? 1 : 0) << i;
        EXPECT_EQ(w16(slots::kSelector.at(i)), i == 2 ? 1 : 0) << i;
        if (i != 2) EXPECT_EQ(w32(slots::kPartBuffers.at(i) + 4 * 24), 0u) << i;
    }
    // Nodes, the draw record, the figure (entry 0: an all-zero descriptor),
    // graphics full then partial, shadows.
    std::vector<std::string> expected;
    for (int k = 0; k < 25; ++k) {
        expected.push_back("node");
        expected.push_back("attach");
    }
    // The two texture and data pairs come from the real per-part loader, which the graphics fake
    // runs for parts 2 and 7 after logging its own line. They therefore stand between the full and
    // the partial graphics call. No packed or unpack line appears, as id 0 has no block to fetch.
    for (const char* n : {"scale_of", "build", "part_nodes", "bounds", "body_class", "empty", "graphics",
                          "texture", "data", "texture", "data", "graphics", "shadows"}) {
        expected.push_back(n);
    }
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(log[0], "node " + hex(slots::part_node(2, 0)) + " " + hex(slots::part_entry(2, 0)) + " 4");
    EXPECT_EQ(log[49].rfind("attach " + hex(slots::part_node(2, 24)) + " 0 ", 0), 0u) << log[49];
    EXPECT_EQ(built_descriptor, std::vector<uint8_t>(62, 0));
    EXPECT_EQ(w16(slots::kScale.at(2)), 64);
    EXPECT_EQ(w16(slots::kFigureType.at(2)), 0);
    const uint32_t record = slots::kDrawRecord.at(2);
    EXPECT_NE(w32(record), 0u);
    EXPECT_EQ(w16(record + 4), 800);
    EXPECT_EQ(w16(record + 12), 1192);
    EXPECT_EQ(log.back(), "shadows " + hex(slots::shadow_node(2, 0)) + " " + hex(slots::shadow_entry(2, 0)) + " 0");
    EXPECT_EQ(heap_faults, std::vector<std::string>{});
}

TEST_F(EngineSlots, EntryIdsAboveZeroUnpackTheirBlockAndClearByte54) {
    w16(slots::kFirstSetUpFlag, 0);
    scale_value = 300;
    set_up(1, 17, 3);
    EXPECT_EQ(count("packed"), 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), "packed 17 3"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "unpack " + hex(kPacked)), log.end());
    ASSERT_EQ(built_descriptor.size(), 62u);
    // Byte 54 would be 0x76 as unpacked; the set-up zeroes it before the build call and passes the
    // other 61 on unchanged.
    for (uint32_t i = 0; i < 62; ++i) EXPECT_EQ(built_descriptor[i], i == 54 ? 0 : 0x40 + i) << i;
    // Byte 0 is the one byte the fake sets to 0x40, so the figure type is taken from the start of
    // the descriptor.
    EXPECT_EQ(w16(slots::kFigureType.at(1)), 0x40);
    EXPECT_EQ(w16(slots::kScale.at(1)), 128) << "a scale value of 256 or more";
    EXPECT_EQ(w16(slots::kEntryId.at(1)), 17);
    EXPECT_EQ(w16(slots::kEntryIdCopy.at(1)), 17);

    // Negative ids clear the descriptor like 0.
    log.clear();
    set_up(1, -5, 0);
    EXPECT_EQ(count("packed"), 0u);
    EXPECT_EQ(built_descriptor, std::vector<uint8_t>(62, 0));
}

// A descriptor address of 0 makes the re-dress return before it touches anything: no call is
// logged, part 2 keeps its buffer, the marker 5 in the draw record stays, and the scale remains 64
// although 20 was passed. The stack pointer has to be back in place on this early way out too.
TEST_F(EngineSlots, ReDressWithoutDescriptorChangesNothing) {
    set_up(0, 0, 0);
    log.clear();
    const uint32_t buffer = w32(slots::kPartBuffers.at(0) + 8);
    ASSERT_NE(buffer, 0u);
    w16(slots::kDrawRecord.at(0) + 6, 5);
    call(func_80014CE0, {0, 0, 20});
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(w32(slots::kPartBuffers.at(0) + 8), buffer);
    EXPECT_EQ(w16(slots::kDrawRecord.at(0) + 6), 5);
    EXPECT_EQ(w16(slots::kScale.at(0)), 64);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

TEST_F(EngineSlots, ScaleValuesAndTheirMatrix) {
    struct Case {
        uint32_t given;
        uint16_t stored;
    };
    // The value is cut to 16 bits and then compared unsigned: 0x10040 becomes 0x40, while 0xFFFF
    // counts as 65535 and not as -1, so it ends as 128. 0x1FF also gives 128, which shows that
    // large values are replaced and not masked to a byte.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{255, 255}, Case{256, 128}, Case{0xFFFF, 128},
                          Case{0x1FF, 128}, Case{0x10040, 0x40}}) {
        call(func_80014088, {3, c.given});
        EXPECT_EQ(w16(slots::kScale.at(3)), c.stored) << c.given;
        // 128 gives 1.25 and 255 gives 2.2421875. The factors are exact in single precision, so
        // they can be compared for equality.
        const float k = float(double(float(double(int16_t(c.stored)) / 128.0)) + 0.25);
        const uint32_t m = slots::kMotionStream.at(3) + slots::kScaleMatrix;
        for (uint32_t i = 0; i < 16; ++i) {
            // Element 15 is tested first because it is divisible by 5 as well, yet it stays 1: the
            // scale goes on the first three diagonal elements alone.
            const float want = i == 15 ? 1.0f : (i % 5 == 0 ? k : 0.0f);
            EXPECT_EQ(f32(m + 4 * i), want) << c.given << " element " << i;
        }
        call(func_80014040, {3});
        EXPECT_EQ(ctx.f0.fl, k);
    }
    w16(slots::kEntryId.at(1), uint16_t(-7));
    w16(slots::kFigureType.at(1), uint16_t(-3));
    EXPECT_EQ(call(func_800140CC, {0x10001}), -7) << "the slot is a halfword";
    EXPECT_EQ(call(func_800140E4, {1}), -3);
}

TEST_F(EngineSlots, PerPartDataReplacesItsBufferAndKeepsAtLeast32Bytes) {
    w16(slots::kFirstSetUpFlag, 0);
    for (uint32_t size : {10u, 100u}) {
        data_size = size;
        // The second list holds the fifth argument, the part number. Part 6 has its buffer word at
        // 4 x 6 = 24 and its size at 2 x 6 = 12. Sizes are kept in halfwords: 10 bytes are raised
        // to 32 and stored as 16, and 100 are stored as 50.
        call(func_80014168, {slots::part_entry(1, 6), 55, 66, 1}, {6});
        const uint32_t block = w32(slots::kPartBuffers.at(1) + 24);
        EXPECT_NE(block, 0u);
        EXPECT_EQ(w16(slots::kPartBufferSizes.at(1) + 12), std::max(size, 32u) / 2);
    }
    EXPECT_EQ(in_use(), baseline + 1) << "the first buffer went back";
    // No data file: the image alone.
    log.clear();
    // A data file number of 0 skips the size look-up and the block, so part 8 keeps a zero buffer
    // word while its texture is still loaded.
    call(func_80014168, {slots::part_entry(1, 8), 55, 0, 1}, {8});
    EXPECT_EQ(names(), std::vector<std::string>{"texture"});
    EXPECT_EQ(w32(slots::kPartBuffers.at(1) + 32), 0u);
    EXPECT_EQ(heap_faults, std::vector<std::string>{});
}

// The first-set-up flag is 1 only in cycle 0. Later cycles start from what the release left
// behind, so words it failed to clear would be freed a second time or lose a block.
TEST_F(EngineSlots, SetUpReleaseCyclesFreeEachBlockOnceAndBalanceTheHeap) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The second mode keeps no head image: its release frees nothing for it.
        keep_head_image = cycle != 1;
        for (uint32_t s = 0; s < 4; ++s) set_up(s, int16_t(s), 0);
        EXPECT_GT(in_use(), baseline) << cycle;
        // A re-dress in between replaces the per-part data.
        call(func_80014CE0, {1, 0x80310000, 40});
        // Parts 2 and 7 are empty too: the re-dress frees the old buffers and does not fill them
        // again. That takes a later full graphics call, as in the content change below.
        for (uint32_t k = 0; k < 25; ++k) EXPECT_EQ(w32(slots::kPartBuffers.at(1) + 4 * k), 0u) << k;
        for (uint32_t s = 0; s < 4; ++s) release(s);
        EXPECT_EQ(in_use(), baseline) << "cycle " << cycle;
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(w16(slots::kEntryId.at(s)), 0xFFFF);
            EXPECT_EQ(w32(slots::kHeadImageRecord.at(s)), 0u);
            // Set-ups after the first do not clear this byte either. In cycle 1, which keeps no
            // head image, the release therefore meets a held byte of 1 over two zero words and
            // must cope with it.
            EXPECT_EQ(w8(slots::kHeadImageHeld.at(s)), 1) << "the held byte stays, over words already cleared";
            EXPECT_EQ(w32(slots::kDrawRecord.at(s)), 0u);
        }
    }
    // The log is not cleared between cycles, so these are totals: 3 cycles of 4 slots with 25
    // nodes each, and one shadow release per slot and cycle.
    EXPECT_EQ(count("detach"), 3u * 4u * 25u);
    EXPECT_EQ(count("shadow_release"), 12u);
    EXPECT_EQ(heap_faults, std::vector<std::string>{});
}

// ---- view classes -------------------------------------------------------------

class ViewClasses : public EngineSlots {
protected:
    void SetUp() override {
        EngineSlots::SetUp();
        f64(0x8004AB00, 224.0);
        f64(0x8004AB08, 100.0); // height of the wider square
        f64(0x8004AB10, 50.0);  // height of the near test
        f64(0x8004AB18, 300.0); // half-size of the near square
        // One word per side. Side 1 holds 0, for not seen, and the others 5, so the class found in
        // a test shows which side was chosen.
        for (uint32_t q = 0; q < 4; ++q) w32(0x80087010 + 4 * q, q == 1 ? 0 : 5);
    }
    // The byte starts as 0xEE, which is no class, so a call that failed to write it would show.
    // The coordinates travel as raw float bits in integer registers.
    uint8_t classify(float x, float y, float z) {
        const uint32_t node = slots::part_node(0, 3);
        w8(node + kView, 0xEE);
        call(func_80015168, {node, game_code::float_to_bits(x), game_code::float_to_bits(y),
                             game_code::float_to_bits(z)});
        return view(node);
    }
};

TEST_F(ViewClasses, PlacesGiveTheirClasses) {
    struct Case {
        float x, y, z;
        uint8_t cls;
    };
    // The central square reaches 224 and the wider one, used from height 100, ends between 229 and
    // 231. Beyond them a place within 300 and high enough for the near test takes 2 if its side is
    // seen and 1 if not, so (240, 60, 0) gives 2 and (0, 60, 240) gives 1. Otherwise the class is
    // the side's own word: (0, 40, 240) is too low and gets 0, (400, 60, 0) is too far and gets 5.
    const Case cases[] = {
        {0, 0, 0, 4},         {223.9f, 0, -223.9f, 4}, // inside the central square
        {0, 0, 229, 0},       {0, 150, 229, 4},        // the wider square needs the height
        {0, 150, 231, 1},     // near, on side 1 which is not seen
        {240, 60, 0, 2},      {-240, 60, 0, 2},        // near, sides 0 and 3 seen
        {0, 60, 240, 1},      {0, 40, 240, 0},         // below the near height: the side's word
        {400, 60, 0, 5},      {0, 60, -400, 5},        // outside the near square: the side's word
        {-400, 0, 10, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(classify(c.x, c.y, c.z), c.cls) << c.x << " " << c.y << " " << c.z;

    // The small square test of the effect entries.
    for (auto [x, z, in] : {std::tuple{0.0f, 0.0f, 1u}, {223.0f, -223.0f, 1u}, {224.0f, 0.0f, 0u}, {0.0f, -300.0f, 0u}}) {
        reset_context();
        ctx.f12.fl = x;
        ctx.f14.fl = z;
        ASSERT_TRUE(run(func_80014C70));
        EXPECT_EQ(v0(), in) << x << " " << z;
    }
}

TEST_F(ViewClasses, ASlotTakesClassesFromItsJointsWithXNegated) {
    for (uint32_t k = 1; k < 20; ++k) {
        const uint32_t j = slots::joint(1, k) + slots::joint_record::kWorldCentre;
        f32(j, k == 4 ? 400.0f : 0.0f); // x negated: side 3, whose word is 5
        // Height 60 is above the near limit of 50, so joint 6 at z = 240 counts as near on the
        // unseen side 1 and gets class 1.
        f32(j + 4, 60.0f);
        f32(j + 8, k == 4 ? 10.0f : (k == 6 ? 240.0f : 0.0f));
    }
    // The first word of node 22 names the node whose class it copies. Zero in node 23 means there
    // is none to copy, and its byte must stay as it was. Nodes 20 and 21 take theirs from node 5.
    w32(slots::part_node(1, 22), slots::part_node(1, 6));
    w32(slots::part_node(1, 23), 0);
    w8(slots::part_node(1, 23) + kView, 0x33);
    call(func_8001504C, {1});
    EXPECT_EQ(view(slots::part_node(1, 1)), 4);
    EXPECT_EQ(view(slots::part_node(1, 4)), 5);
    EXPECT_EQ(view(slots::part_node(1, 6)), 1) << "near, side 1";
    EXPECT_EQ(view(slots::part_node(1, 20)), view(slots::part_node(1, 5)));
    EXPECT_EQ(view(slots::part_node(1, 21)), view(slots::part_node(1, 5)));
    EXPECT_EQ(view(slots::part_node(1, 22)), 1) << "copies the node it names";
    EXPECT_EQ(view(slots::part_node(1, 23)), 0x33) << "names none";

    // A hidden slot is left alone.
    w8(slots::part_node(1, 1) + kView, 0x84);
    // Joint 4 now lies in the central square and would get class 4 if the update ran. It keeps 5,
    // because bit 0x80 in node 1 stops the update for the whole slot.
    f32(slots::joint(1, 4) + slots::joint_record::kWorldCentre, 0.0f);
    call(func_8001504C, {1});
    EXPECT_EQ(view(slots::part_node(1, 4)), 5);
}

TEST_F(ViewClasses, ViewBytesReachPartsAndTheShadowsTheMaskSelects) {
    // The table begins at shadow node 1, so byte k belongs to node k + 1. Nodes 1, 4, 7 and so on
    // take the view value, and the rest are hidden with 128.
    for (uint32_t k = 0; k < 19; ++k) w8(0x8003FF25 + k, k % 3 == 0 ? 1 : 0);
    // With its first word zero, node 20 names nothing and is hidden with 128 although the value
    // asked for is 3.
    w32(slots::part_node(2, 20), 0);
    call(func_80014F24, {2, 3});
    EXPECT_EQ(view(slots::part_node(2, 0)), 0) << "node 0 untouched";
    for (uint32_t k = 1; k < 25; ++k) EXPECT_EQ(view(slots::part_node(2, k)), k == 20 ? 128 : 3) << k;
    for (uint32_t k = 1; k < 20; ++k) EXPECT_EQ(view(slots::shadow_node(2, k)), (k - 1) % 3 == 0 ? 3 : 128) << k;

    fake(0x8000E658);
    call(func_80014E98, {2, 0x107});
    const auto flags = calls_to(0x8000E658);
    ASSERT_EQ(flags.size(), 25u);
    for (uint32_t k = 0; k < 25; ++k) {
        EXPECT_EQ(flags[k].a0, slots::part_node(2, k));
        EXPECT_EQ(flags[k].a1, 7u) << "the low byte";
    }
}

// ---- content change -------------------------------------------------------------

TEST_F(ViewClasses, ContentChangeRunsFiveCallsPerSlotInSlotOrder) {
    // An idle slot: 0xFF in this byte means that no change is running, the pair (5, 1) is what the
    // slot already shows, and class 4 is a visible node.
    for (uint32_t s = 0; s < 4; ++s) {
        w8(slots::kFirstSetUpByteA.at(s), 0xFF);
        w16(slots::kEntryIdCopy.at(s), 5);
        w16(slots::kSelector.at(s), 1);
        w8(slots::part_node(s, 1) + kView, 4);
    }
    fake(0x80014CE0, [this](uint8_t*, zarnet_context* c) {
        log.push_back("redress " + std::to_string(U32(c->r4)) + " " + std::to_string(int32_t(U32(c->r6))));
    });
    // The stored pair: nothing happens.
    EXPECT_EQ(call(func_80015A78, {2, 5, 5}), 0) << "selector 5 & 3 = 1";
    EXPECT_EQ(w8(slots::kFirstSetUpByteA.at(2)), 0xFF);

    // An accepted request stores the new pair and hides the slot at once; the loading is left to
    // the stepping calls below. Slot 0 is asked second but will be served first.
    EXPECT_EQ(call(func_80015A78, {2, 9, 2}), 1);
    EXPECT_EQ(call(func_80015A78, {0, uint32_t(-3), 1}), 1);
    EXPECT_EQ(view(slots::part_node(2, 7)), 0x84) << "hidden at the request";
    // The answer is 1 here as well, so the result alone does not tell an accepted request from an
    // ignored one. The stored pair, still (9, 2), does.
    EXPECT_EQ(call(func_80015A78, {2, 11, 3}), 1) << "ignored while the change runs";
    EXPECT_EQ(w16(slots::kEntryIdCopy.at(2)), 9);
    EXPECT_EQ(w16(slots::kSelector.at(2)), 2);
    EXPECT_EQ(call(func_800159A8, {2, 1}), 0) << "cannot show during the change";
    EXPECT_EQ(view(slots::part_node(2, 7)), 0x84);

    scale_value = 0x1A0;
    load_graphics = false;
    // Five calls finish a slot, each adding one sync line, so ten serve both slots and the
    // eleventh finds nothing to do and logs nothing.
    for (int i = 0; i < 11; ++i) call(func_80015B60, {});
    const std::string S = "sync 0 0 0";
    // The scale is handed on as it was looked up, 0x1A0 = 416; the limit to 128 is applied where
    // the scale is stored, which this faked re-dress does not reach.
    const std::vector<std::string> expected = {
        // slot 0, id -3: a cleared descriptor
        S, S, "scale_of 4294967293", "redress 0 416", S, "graphics 0 0", S, "graphics 0 1", S,
        // slot 2
        S, S, "packed 9 2", "unpack " + hex(kPacked), "scale_of 9", "redress 2 416", S, "graphics 2 0", S,
        "graphics 2 1", S,
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(w16(slots::kEntryId.at(0)), 0xFFFD);
    EXPECT_EQ(w16(slots::kEntryId.at(2)), 9);
    EXPECT_EQ(w8(slots::kFirstSetUpByteA.at(0)), 0xFF);
    EXPECT_EQ(w8(slots::kFirstSetUpByteA.at(2)), 0xFF);
    EXPECT_EQ(calls_to(0x80017C68)[0].a0, slots::kFigureRecord.at(0));

    // Once the change is over, showing clears bit 0x80 and the class 4 from before the request
    // appears again. Hiding sets the bit and returns 0, and a mode of 0xFFFF returns -1.
    EXPECT_EQ(call(func_800159A8, {2, 1}), 1);
    EXPECT_EQ(view(slots::part_node(2, 7)), 4);
    EXPECT_EQ(call(func_800159A8, {2, 0}), 0);
    EXPECT_EQ(view(slots::part_node(2, 7)), 0x84);
    EXPECT_EQ(call(func_800159A8, {2, 0xFFFF}), -1);
}

} // namespace
