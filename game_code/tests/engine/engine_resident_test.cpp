// The top of the resident engine over the real services below it: the game
// heap, ROM files on a synthetic image through the game's own loader, the
// motion stream loader over the runtime's queues, the draw nodes with their
// slot pool and the scene update. Doubles stand only for the fan edition's
// code (the figure builder's far stages and the head image step) and for the
// wait on the frame thread, which does not run here; the loader's cartridge
// handle is the test cartridge's. One slot is set up, posed by a motion
// streamed from the image, classified and drawn over several frames, changes
// its content, and is released; the node tree, the frame's draw list and the
// heap are checked.
#include <algorithm>
#include <vector>

#include "game_code/motion_layout.hpp"
#include "game_code/slot_layout.hpp"
#include "scene_kit.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(8000186C);
GAME_DECL(80002568);
GAME_DECL(800025D8);
GAME_DECL(80002700);
GAME_DECL(80002A00);
GAME_DECL(8000DF88);
GAME_DECL(8001B920);
GAME_DECL(80014730);
GAME_DECL(80014AAC);
GAME_DECL(800159A8);
GAME_DECL(80015A78);
GAME_DECL(80015B60);
GAME_DECL(8001504C);
GAME_DECL(800115E0);
GAME_DECL(800118F4);
GAME_DECL(80011AA8);
GAME_DECL(80011CFC);

namespace {

using namespace game_test;
namespace slots = game_code::slots;

constexpr uint32_t kSlot = 1;
constexpr uint32_t kModelA = 600, kModelB = 601, kTexture = 610, kPalette = 611;
constexpr uint32_t kShadowModel = 2331;
constexpr uint32_t kView = 0x80108000;
constexpr uint32_t kPlacement = 0x80108100;
constexpr uint32_t kMotion = 13050, kLastFile = 13090, kPoses = 3;
namespace motion = game_code::motion;

// A motion file: header (pose count, frame count), then key poses of 19
// rotation entries (joint j of pose p turned by p + j units about x).
std::vector<uint8_t> motion_file() {
    std::vector<uint8_t> out = {0, uint8_t(kPoses), 0, uint8_t(2 * kPoses)};
    for (uint32_t p = 0; p < kPoses; ++p) {
        std::vector<uint8_t> pose;
        for (uint32_t j = 1; j <= 19; ++j) {
            const uint32_t w = (p + j) & 0x3FF;
            pose.insert(pose.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
        }
        pose.resize(motion::kKeyPoseSize, 0);
        out.insert(out.end(), pose.begin(), pose.end());
    }
    return out;
}
constexpr uint32_t kDressedParts[] = {1, 2, 4, 5};

std::vector<uint8_t> texture_file(uint32_t log_w, uint32_t log_h) {
    const uint32_t w = 1u << log_w, h = 1u << log_h;
    std::vector<uint8_t> out = {uint8_t(w - 1), uint8_t(h - 1), 0, 0, 0, 0, uint8_t(log_w), uint8_t(log_h)};
    for (uint32_t i = 0; i < w * h / 2; ++i) out.push_back(uint8_t(0x12 + i));
    return out;
}

class ResidentEngine : public SceneTest {
protected:
    RomFiles files;
    uint32_t baseline = 0;
    int builds = 0, head_steps = 0;

    void SetUp() override {
        SceneTest::SetUp();
        use_far_doubles();
        files.stored(kModelA, simple_model(4, 2).bytes());
        files.stored(kModelB, simple_model(5, 3).bytes());
        files.stored(kShadowModel, simple_model(3, 1).bytes());
        files.stored(kTexture, texture_file(4, 4));
        std::vector<uint8_t> palette;
        for (uint32_t i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(0x40 + i)});
        files.packed(kPalette, palette);
        files.stored(kMotion, motion_file());
        files.stored(kLastFile, {0, 0, 0, 0});
        files.packed(motion::kRecordFile, std::vector<uint8_t>(motion::motion_record::kSize * motion::kMotionFiles, 0));
        load_rom_files(files);
        fake_entry(&osCartRomInit_zarnet, [](uint8_t*, zarnet_context* c) { c->r2 = guest(kHandle); });

        // The pose update: units, joint order, turn scale.
        f64(0x8004AAB8, 0.25);
        f64(0x8004AAC0, 0.5);
        f64(0x8004AA68, 1.0);
        f64(0x8004AA60, 1.0);
        for (uint32_t j = 1; j <= 19; ++j) {
            w8(0x8003FDF8 + j, uint8_t(j));
            w8(0x8003FE0C + j, j == 1 ? 0 : 1);
        }
        for (uint32_t j = 0; j < 20; ++j) w8(0x8003FE40 + j, 255); // no size group: unscaled parts
        // Wrap limits of the in-between frames and the blend, in degrees;
        // in-between frames weigh both key poses alike.
        for (uint32_t at : {0x8004AA78u, 0x8004AA98u}) {
            f64(at, 180.0);
            f64(at + 8, 360.0);
            f64(at + 16, -180.0);
            f64(at + 24, 90.0);
        }
        for (uint32_t i = 0; i < 3; ++i) f32(0x8003FEF0 + 4 * i, 0.5f);
        w32(kPlacement + 12, uint32_t(-2048));
        // The motion header table, built once by the game.
        w32(motion::kHeaderTableToBuild, 1);
        call(func_800115E0, {});

        // Only the dressed parts are loaded by the full load.
        for (uint32_t k = 0; k < 25; ++k) w8(0x8003FF0C + k, 0x80);
        for (uint32_t k : kDressedParts) w8(0x8003FF0C + k, 0);
        w16(slots::kFirstSetUpFlag, 1);
        // The shadow chain's links: node k's next is k + 1.
        for (uint32_t k = 0; k < 20; ++k) w8(0x8003FF38 + k, uint8_t(k + 1));

        // The figure builder runs through the fan edition's stages; its double
        // dresses the parts with model A, or B for a descriptor whose byte 1
        // is set.
        fake(0x8001A858, [this](uint8_t* r, zarnet_context* c) {
            ++builds;
            const uint32_t d = U32(c->r4), record = U32(c->r5);
            for (uint32_t i = 0; i < slots::kFigureRecordSize; i += 4) zarnet_mem::write_u32(r, guest(record + i), 0);
            const uint16_t model = zarnet_mem::read_u8(r, guest(d + 1)) != 0 ? kModelB : kModelA;
            for (uint32_t k : kDressedParts) {
                zarnet_mem::write_u16(r, guest(record + 8 * k), model);
                zarnet_mem::write_u16(r, guest(record + 8 * k + 2), kTexture);
                zarnet_mem::write_u16(r, guest(record + 8 * k + 4), kPalette);
            }
            zarnet_mem::write_u16(r, guest(record + 0xA0), model); // part 20, below 5
            zarnet_mem::write_u16(r, guest(record + 0xA2), kTexture);
            zarnet_mem::write_u16(r, guest(record + 0xA4), kPalette);
        });
        // The fan edition's head image step: ra and s5 back, then the epilogue.
        fake(0x80030D44, [this](uint8_t* r, zarnet_context* c) {
            ++head_steps;
            c->r31 = guest(zarnet_mem::read_u32(r, c->r29 + 0x40));
            c->r21 = guest(zarnet_mem::read_u32(r, c->r29 + 0x3C));
            func_8001B920(r, c);
        });
        // No frame thread runs here: it is always idle when the content
        // change waits for it.
        fake(0x80003330);
        // A camera at z = 500 looking at the origin.
        call(func_8000DF88, {kView, 0, 0, game_code::float_to_bits(500.0f)}, {0, 0, 0});
        f64(0x8004A648, 10.0);
        baseline = heap_in_use();
    }

    uint32_t part(uint32_t k) const { return slots::part_node(kSlot, k); }
    uint32_t object(uint32_t k) const { return w32(part(k) + kNodeFirstSlot); }
    // The frame's draw list after the scene update of the slot's tree.
    std::vector<uint32_t> draw_frame() {
        call(func_80002568, {part(0)});
        call(func_80002568, {slots::shadow_node(kSlot, 0)});
        call(func_800025D8, {});
        call(func_80002700, {1});
        call(func_80002A00, {0});
        return draw_list();
    }
    bool drawn(const std::vector<uint32_t>& list, uint32_t k) const {
        return std::find(list.begin(), list.end(), object(k)) != list.end();
    }
};

TEST_F(ResidentEngine, SlotSetUpFramesContentChangeAndRelease) {
    // The mode's set-up: the motion loader first, then the slot.
    const uint32_t before_loader = heap_in_use();
    call(func_800118F4, {});
    call(func_80014730, {kSlot, 0, 0});
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(head_steps, 1);
    EXPECT_EQ(U32(ctx.r29), kStackTop);

    // The node tree: parts 1-19 under part 0 in a sibling chain, 20 below 5.
    EXPECT_EQ(w32(part(0) + 0x04), part(1));
    EXPECT_EQ(w32(part(1) + 0x08), part(2));
    EXPECT_EQ(w32(part(19) + 0x08), 0u);
    EXPECT_EQ(w32(part(5) + 0x04), part(20));
    EXPECT_EQ(w32(part(20)), part(5));
    for (uint32_t k : kDressedParts) {
        EXPECT_NE(object(k), 0u) << k;
        const uint32_t entry = slots::part_entry(kSlot, k);
        ASSERT_NE(w32(entry + slots::kEntryImage), 0u) << k;
        EXPECT_EQ(w8(w32(entry + slots::kEntryImage)), 15) << "the texture file's width value, part " << k;
        EXPECT_EQ(w16(w32(entry + slots::kEntryPalette) + 2), 0x0141) << k;
    }
    // Per-part data of the full load (parts 1 and 2) and of the partial
    // load (part 4): the palette file, at least 32 bytes.
    for (uint32_t k : {1u, 2u, 4u}) {
        EXPECT_NE(w32(slots::kPartBuffers.at(kSlot) + 4 * k), 0u) << k;
        EXPECT_EQ(w16(slots::kPartBufferSizes.at(kSlot) + 2 * k), 16) << k;
    }
    EXPECT_EQ(w8(slots::kHeadImageHeld.at(kSlot)), 0);
    EXPECT_EQ(w16(slots::kEntryId.at(kSlot)), 0);
    EXPECT_EQ(w16(slots::kEntryId.at(0)), 0xFFFF) << "the first set-up initialised every slot";
    EXPECT_NE(w32(slots::kDrawRecord.at(kSlot)), 0u);

    // Frames: the slot is posed by the motion streamed from the image, its
    // parts stand inside the square (class 4) and are drawn.
    for (int f = 0; f < 2 * int(kPoses); ++f) {
        call(func_80011CFC, {kSlot, kMotion, uint32_t(f), kPlacement}, {0, 0});
        EXPECT_EQ(int16_t(w16(motion::stream(kSlot) + motion::stream_slot::kFile)), int16_t(kMotion));
        if (f % 2 == 0) {
            // Key pose f / 2: joint j turned by (f / 2 + j) units of 0.25.
            for (uint32_t j : {1u, 7u, 19u}) {
                EXPECT_EQ(f32(slots::joint(kSlot, j)), 0.25f * float(uint32_t(f / 2) + j)) << "frame " << f << " joint " << j;
            }
        }
        call(func_8001504C, {kSlot});
        EXPECT_EQ(w8(part(2) + 0x18), 4) << f;
        const auto list = draw_frame();
        for (uint32_t k : kDressedParts) EXPECT_TRUE(drawn(list, k)) << "frame " << f << " part " << k;
        EXPECT_TRUE(drawn(list, 20));
    }
    EXPECT_EQ(call(func_800159A8, {kSlot, 0}), 0);
    EXPECT_FALSE(drawn(draw_frame(), 1)) << "hidden";

    // A content change to model B (descriptor byte 1 from the packed block
    // is not reachable with entry 0, so the selector changes the content).
    const uint32_t in_use_before = heap_in_use();
    EXPECT_EQ(call(func_80015A78, {kSlot, 0, 2}), 1);
    for (int step = 0; step < 5; ++step) call(func_80015B60, {});
    EXPECT_EQ(w8(slots::kFirstSetUpByteA.at(kSlot)), 0xFF);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(head_steps, 2);
    EXPECT_EQ(call(func_800159A8, {kSlot, 1}), 1);
    const auto list = draw_frame();
    for (uint32_t k : kDressedParts) EXPECT_TRUE(drawn(list, k)) << "after the change, part " << k;
    EXPECT_EQ(heap_in_use(), in_use_before) << "the change replaced what it loaded";

    call(func_80014AAC, {kSlot});
    call(func_80011AA8, {});
    EXPECT_EQ(heap_in_use(), before_loader) << "the release and the loader stop gave back every block";
    EXPECT_EQ(w32(slots::kDrawRecord.at(kSlot)), 0u);
    for (uint32_t k = 0; k < 25; ++k) EXPECT_EQ(w32(slots::kPartBuffers.at(kSlot) + 4 * k), 0u) << k;

    // Set up again: the same blocks come back, released again to the baseline.
    call(func_800118F4, {});
    call(func_80014730, {kSlot, 0, 0});
    call(func_80014AAC, {kSlot});
    call(func_80011AA8, {});
    EXPECT_EQ(heap_in_use(), before_loader);
}

} // namespace
