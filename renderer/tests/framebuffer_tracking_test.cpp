// Framebuffer records and tracking without a GPU: render-target sizing and
// growth, the records' geometry and pools, snapshots, the byte-exact
// write-back into RDRAM, the manager's requests, change tracking, uploads
// and operations on a recording device, tile placement, and the framebuffers
// a closed pair registers.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_recording_device.h"
#include "lumir_test_renderer.h"

namespace {

using Lumir::Framebuffer;
using Lumir::FramebufferChange;
using Lumir::FramebufferChangePool;
using Lumir::FramebufferManager;
using Lumir::FramebufferOperation;
using Lumir::FramebufferStorage;
using Lumir::FramebufferTile;
using Lumir::RenderTarget;
using lumir_test::RecordingDevice;
using lumir_test::RecordingTexture;
using orvane::RenderFormat;

// A recording device with a worker on it; the shader library only supplies
// its flags and (recorded) pipelines.
struct RecordingGpu {
    // Declared first because the worker is built from this device's address; members are destroyed
    // in reverse order, so the device outlives the worker.
    RecordingDevice device;
    Lumir::RenderWorker worker{&device, "test", orvane::RenderCommandListType::DIRECT};
    Lumir::ShaderLibrary library{false, false};

    // Scans the device's whole log for calls of exactly this name. The log accumulates, so a test
    // that wants the calls of one step clears it just before that step.
    size_t count(const std::string &name) const {
        size_t n = 0;
        for (const auto &call : device.log) n += call.name == name;
        return n;
    }
};

// In the row notes the reference is the width at the vertical scale and the offset is half its
// distance from the scaled width. For 320 at 2 x 3: 320 * 3 = 960, the scaled width is 640, and
// (960 - 640) / 2 = 160. With m 3, 160 is two short of the next multiple, 162, which gives the
// expected misalignment 2. For 2.5 x 2, 80 is a multiple of 2, hence 0. A zero scale still yields
// one pixel, and 320 * 100 = 32000 is capped at 16384.
TEST(RenderTargetSizing, ScaledSizesAndMisalignment) {
    const struct {
        uint32_t width, height;
        float sx, sy;
        uint32_t scaledWidth, scaledHeight, misalignment;
    } rows[] = {
        {320, 240, 0.0f, 0.0f, 1, 1, 0},
        {320, 240, 2.0f, 2.0f, 640, 480, 0},
        {320, 240, 2.5f, 2.0f, 800, 480, 0}, // offset 80, m 2
        {320, 240, 2.2f, 2.0f, 704, 480, 0}, // offset 32
        {320, 240, 2.0f, 3.0f, 640, 720, 2}, // reference 960, offset 160, m 3
        {320, 240, 100.0f, 100.0f, 16384, 16384, 0},
        {1, 1, 1.4f, 1.4f, 1, 1, 0}, // 1.4 rounds to 1, which is below 2
    };
    for (const auto &row : rows) {
        // No row expects these starting values, so an output that the function left unwritten
        // would fail its check.
        uint32_t w = 0, h = 0, m = 99;
        RenderTarget::computeScaledSize(row.width, row.height, {row.sx, row.sy}, w, h, m);
        EXPECT_EQ(w, row.scaledWidth) << row.sx << "x" << row.sy;
        EXPECT_EQ(h, row.scaledHeight) << row.sx << "x" << row.sy;
        EXPECT_EQ(m, row.misalignment) << row.sx << "x" << row.sy;
    }

    // Only the horizontal scale is adjusted, so that the scaled width becomes an even whole
    // number. 321 * 1.5 = 481.5 becomes 482, and 482 / 321 is about 1.5016. 321 * 1 is whole but
    // odd and goes up to 322. With width 0 there is nothing to divide by, so the scale comes back
    // as given.
    const struct {
        uint32_t width;
        float sx, sy, expectedX;
    } fixed[] = {
        {320, 1.5f, 1.5f, 1.5f},           // 480 is even
        {321, 1.5f, 1.5f, 482.0f / 321},   // 481.5 rounds away to 482
        {321, 1.0f, 2.0f, 322.0f / 321},   // 321 is odd
        {0, 1.5f, 2.0f, 1.5f},             // no width to fit
    };
    for (const auto &row : fixed) {
        const Lumir::float2 s = RenderTarget::computeFixedResolutionScale(row.width, {row.sx, row.sy});
        EXPECT_FLOAT_EQ(s.x, row.expectedX) << row.width;
        EXPECT_FLOAT_EQ(s.y, row.sy) << row.width;
    }
}

// Both axes use the smaller of the two scales, and the space left over on the other axis is split
// evenly. At 4 x 3, 320 columns are 960 wide inside 1280, leaving 160 on the left. At 2 x 3, row 5
// starts at 15 and its 10 rows have 30 pixels of room; they are drawn 20 high, so 5 are left above
// and y is 20.
TEST(RenderTargetSizing, ChangesAreDrawnAtTheSmallerScaleAndCentred) {
    const struct {
        float sx, sy;
        uint32_t width, rows, rowStart;
        orvane::RenderViewport expected;
    } rows[] = {
        {4.0f, 3.0f, 320, 240, 0, {160.0f, 0.0f, 960.0f, 720.0f}},
        {2.0f, 3.0f, 100, 10, 5, {0.0f, 20.0f, 200.0f, 20.0f}},
        {1.0f, 1.0f, 64, 8, 16, {0.0f, 16.0f, 64.0f, 8.0f}},
    };
    for (const auto &row : rows) {
        const orvane::RenderViewport v = RenderTarget::changesViewport({row.sx, row.sy}, row.width, row.rows, row.rowStart);
        EXPECT_FLOAT_EQ(v.x, row.expected.x) << row.sx << "x" << row.sy;
        EXPECT_FLOAT_EQ(v.y, row.expected.y) << row.sx << "x" << row.sy;
        EXPECT_FLOAT_EQ(v.width, row.expected.width) << row.sx << "x" << row.sy;
        EXPECT_FLOAT_EQ(v.height, row.expected.height) << row.sx << "x" << row.sy;
        EXPECT_EQ(v.minDepth, 0.0f);
        EXPECT_EQ(v.maxDepth, 1.0f);
    }
}

// Rows of an image read as zero bytes (past the end of guest memory) are
// cleared where a change of those rows would be drawn: the pixels whose
// centres its viewport covers, inside the target, to zero colour or depth.
TEST(RenderTargetSizing, RowsReadAsZeroBytesAreClearedWhereTheirChangeWouldBeDrawn) {
    // At scale 1.5, rows 3 and 4 span y 4.5 to 7.5. The centre of pixel row 4 lies at 4.5 and
    // counts, while that of row 7 lies at 7.5, on the far edge, and does not: the cleared rows are
    // 4 to 6, given as top 4 and bottom 7. The row that runs past the target asks for 300 columns
    // and rows 200 to 299 and is cut to the 256 x 240 target.
    const struct {
        const char *name;
        Framebuffer::Type type;
        float sx, sy;
        uint32_t width, rows, rowStart;
        bool cleared;
        orvane::RenderRect expected;
    } rows[] = {
        {"colour at scale 1", Framebuffer::Color, 1.0f, 1.0f, 64, 189, 11, true, {0, 11, 64, 200}},
        {"depth at scale 1", Framebuffer::Depth, 1.0f, 1.0f, 64, 189, 11, true, {0, 11, 64, 200}},
        {"at 2 x 3, centred as changes are", Framebuffer::Color, 2.0f, 3.0f, 100, 10, 5, true, {0, 20, 200, 40}},
        {"at 1.5, by pixel centres", Framebuffer::Depth, 1.5f, 1.5f, 10, 2, 3, true, {0, 4, 15, 7}},
        {"running past the target", Framebuffer::Color, 1.0f, 1.0f, 300, 100, 200, true, {0, 200, 256, 240}},
        {"wholly below the target", Framebuffer::Color, 1.0f, 1.0f, 64, 10, 240, false, {}},
        {"no rows", Framebuffer::Depth, 1.0f, 1.0f, 64, 0, 11, false, {}},
        {"no width", Framebuffer::Color, 1.0f, 1.0f, 0, 10, 11, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RecordingGpu gpu;
        RenderTarget target(0, row.type, {}, false);
        target.resize(&gpu.worker, 256, 240);
        target.resolutionScale = {row.sx, row.sy};
        // Drops the calls made while creating the target, so the counts below cover the clear
        // alone.
        gpu.device.log.clear();
        target.clearRowsAsZeroBytes(&gpu.worker, row.width, row.rows, row.rowStart);
        const char *clear = row.type == Framebuffer::Depth ? "clearDepthStencil" : "clearColor";
        ASSERT_EQ(gpu.count(clear), row.cleared ? 1u : 0u);
        // Together with the check above, this rules out a clear of the other kind: a depth target
        // must not get a colour clear, nor a colour target a depth clear.
        EXPECT_EQ(gpu.count("clearColor") + gpu.count("clearDepthStencil"), row.cleared ? 1u : 0u);
        if (!row.cleared) continue;
        // Dereferencing the result needs no test against end(): the assertion above has shown that
        // exactly one such call is in the log, and rows without a clear have already moved on.
        const auto &call = *std::find_if(gpu.device.log.begin(), gpu.device.log.end(),
                                         [&](const auto &c) { return c.name == clear; });
        EXPECT_EQ(call.counts[0], 1u);
        EXPECT_EQ(call.rect.left, row.expected.left);
        EXPECT_EQ(call.rect.top, row.expected.top);
        EXPECT_EQ(call.rect.right, row.expected.right);
        EXPECT_EQ(call.rect.bottom, row.expected.bottom);
        EXPECT_EQ(call.clearValue, (std::array<float, 4>{})) << "what zero bytes decode to";
    }
}

// A target starts with no texture, gets one from its first resize and replaces it only when a
// requested side exceeds the current one. The texture revision counts the textures made, so it
// stays put through requests that fit.
TEST(RenderTargetGrowth, TargetsOnlyGrowAndCountTheirTextures) {
    RecordingGpu gpu;
    RenderTarget color(0x1234, Framebuffer::Color, {}, false);
    EXPECT_TRUE(color.isEmpty());
    EXPECT_EQ(color.getResolvedTexture(), nullptr);

    EXPECT_TRUE(color.resize(&gpu.worker, 320, 240));
    EXPECT_EQ(color.textureRevision, 1u);
    // Describes the texture held at this moment. Growth replaces that texture, so the checks after
    // the later resize ask for the description again instead of using this reference.
    const auto &desc = color.texture->getDesc();
    EXPECT_EQ(desc.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(desc.flags, orvane::RenderTextureFlag::RENDER_TARGET);
    EXPECT_TRUE(desc.committed);
    // The name carries the address in decimal: 0x1234 is 4660.
    EXPECT_EQ(static_cast<RecordingTexture *>(color.texture.get())->name, "Render Target Color #4660");
    EXPECT_EQ(color.resolvedTexture, nullptr) << "a single-sampled target resolves to itself";
    EXPECT_EQ(color.getResolvedTexture(), color.texture.get());

    EXPECT_FALSE(color.resize(&gpu.worker, 320, 200)) << "fits: nothing changes";
    EXPECT_FALSE(color.resize(&gpu.worker, 100, 240));
    EXPECT_EQ(color.textureRevision, 1u);
    // Each side takes the larger of its old and new size on its own: max(320, 640) by max(240,
    // 100). Taking the request as it stands would lose rows 100 to 239.
    EXPECT_TRUE(color.resize(&gpu.worker, 640, 100)) << "wider, lower: grows to 640 x 240";
    EXPECT_EQ(color.width, 640u);
    EXPECT_EQ(color.height, 240u);
    EXPECT_EQ(color.texture->getDesc().width, 640u);
    EXPECT_EQ(color.texture->getDesc().height, 240u);
    EXPECT_EQ(color.textureRevision, 2u);

    orvane::RenderMultisampling four;
    four.sampleCount = 4;
    // Two settings act independently here: the HDR flag picks 16 bits per channel, and more than
    // one sample adds a second, single-sampled texture, which is then the one getResolvedTexture()
    // returns.
    RenderTarget hdrMS(7, Framebuffer::Color, four, true);
    hdrMS.resize(&gpu.worker, 16, 16);
    EXPECT_EQ(hdrMS.texture->getDesc().format, RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(hdrMS.texture->getDesc().multisampling.sampleCount, 4u);
    ASSERT_NE(hdrMS.resolvedTexture, nullptr);
    EXPECT_EQ(hdrMS.resolvedTexture->getDesc().multisampling.sampleCount, 1u);
    EXPECT_EQ(hdrMS.getResolvedTexture(), hdrMS.resolvedTexture.get());

    // Takes the same four-sample setting as the colour target above, so the missing resolved
    // texture below comes from the type and not from the sample count.
    RenderTarget depth(8, Framebuffer::Depth, four, false);
    depth.resize(&gpu.worker, 32, 8);
    EXPECT_EQ(depth.texture->getDesc().format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(depth.texture->getDesc().flags, orvane::RenderTextureFlag::DEPTH_TARGET);
    EXPECT_EQ(depth.resolvedTexture, nullptr) << "depth targets never resolve";
    EXPECT_EQ(static_cast<RecordingTexture *>(depth.texture.get())->name, "Render Target Depth #8");
}

// The downsampled size is the target's size divided by the multiplier, rounded down, but at least
// one pixel. For the 6 x 4 target, multiplier 3 gives 2 x 1 (4 / 3 rounds down to 1), and
// multiplier 8 gives 0 x 0, raised to 1 x 1.
TEST(RenderTargetGrowth, DownsampledTextureFollowsItsMultiplier) {
    RecordingGpu gpu;
    RenderTarget target(0, Framebuffer::Color, {}, false);
    target.resize(&gpu.worker, 6, 4);
    const struct {
        uint32_t multiplier, width, height;
        bool recreated;
    } rows[] = {
        {2, 3, 2, true},
        {2, 3, 2, false}, // same multiplier: kept
        {8, 1, 1, true},  // larger than the target: one pixel
        {3, 2, 1, true},
    };
    // Taken after the resize, so the target's own texture is not counted. The baseline moves on
    // after each row, and each difference therefore tells whether that one call made a texture.
    size_t created = gpu.device.textures.size();
    for (const auto &row : rows) {
        target.downsampleMultiplier = row.multiplier;
        target.downsampleTarget(&gpu.worker, &gpu.library);
        ASSERT_NE(target.downsampledTexture, nullptr);
        EXPECT_EQ(target.downsampledTexture->getDesc().width, row.width) << row.multiplier;
        EXPECT_EQ(target.downsampledTexture->getDesc().height, row.height) << row.multiplier;
        EXPECT_EQ(target.downsampledTextureMultiplier, row.multiplier);
        EXPECT_EQ(gpu.device.textures.size() - created, row.recreated ? 1u : 0u) << row.multiplier;
        created = gpu.device.textures.size();
    }
}

TEST(RenderTargetManagerTest, KeysOverridesAndSettings) {
    Lumir::RenderTargetManager manager;
    // The fields are address, width, pixel size and type. Two keys name the same target only if
    // they match in type as well, so colour and depth at one address do not share a texture.
    const Lumir::RenderTargetKey color{0x100000, 320, 2, Framebuffer::Color};
    Lumir::RenderTargetKey depth = color;
    depth.type = Framebuffer::Depth;
    RenderTarget *a = manager.get(color, false);
    EXPECT_EQ(manager.get(color, false), a);
    EXPECT_NE(manager.get(depth, false), a) << "keys that differ only in type";
    EXPECT_EQ(a->address, 0x100000u);
    EXPECT_TRUE(a->isEmpty());

    // Declared outside the block below because the view is given its address and must not outlive
    // it.
    RenderTarget other(0, Framebuffer::Color, {}, false);
    {
        // A draw's view: its key is answered by the draw's own target unless
        // overrides are ignored; other keys, and targets the view makes, are
        // the manager's, and the manager itself never sees the override.
        Lumir::RenderTargetManager view(manager, color, &other);
        EXPECT_EQ(view.get(color, false), &other);
        EXPECT_EQ(view.get(color, true), a);
        EXPECT_EQ(view.get(depth, false), manager.get(depth, false));
        EXPECT_EQ(manager.get(color, false), a);
        // Made through the view but found through the manager by the same key, so a target first
        // requested during a draw is still there for later ones.
        RenderTarget *made = view.get({0x200000, 64, 2, Framebuffer::Color}, false);
        EXPECT_EQ(manager.get({0x200000, 64, 2, Framebuffer::Color}, false), made);
    }
    // Asked again after the view is gone: destroying a view must leave the manager's own targets
    // in place.
    EXPECT_EQ(manager.get(color, false), a);

    orvane::RenderMultisampling two;
    two.sampleCount = 2;
    // These settings are read when a target is created. A target that already exists is not
    // converted, as the next checks show with one old and one new key.
    manager.setMultisampling(two);
    manager.setUsesHDR(true);
    EXPECT_EQ(a->multisampling.sampleCount, 1u) << "existing targets keep their settings";
    RenderTarget *b = manager.get({4, 4, 3, Framebuffer::Color}, false);
    EXPECT_EQ(b->multisampling.sampleCount, 2u);
    EXPECT_TRUE(b->usesHDR);

    // A key is empty when its width or its type is zero, and the address plays no part. The extra
    // parentheses are needed because the preprocessor would otherwise split the macro's argument
    // at the commas inside the braces.
    EXPECT_TRUE((Lumir::RenderTargetKey{0, 0, 2, 1}.isEmpty()));
    EXPECT_TRUE((Lumir::RenderTargetKey{0, 4, 2, 0}.isEmpty()));
    EXPECT_FALSE((Lumir::RenderTargetKey{0, 4, 2, 1}.isEmpty())) << "address 0 with a width is a framebuffer";
    manager.destroyAll();
    EXPECT_EQ(manager.targetCount(), 0u);
}

TEST(FramebufferRecords, GeometryLastWritesDitherAndTiles) {
    Framebuffer fb;
    // A pixel takes 4 << siz bits. For 320 pixels at siz 2 that is 320 * 16 / 8 = 640 bytes, and
    // each step of siz doubles it.
    const uint32_t rowBytes[4] = {160, 320, 640, 1280};
    for (uint8_t siz = 0; siz < 4; siz++) {
        fb.siz = siz;
        EXPECT_EQ(fb.imageRowBytes(320), rowBytes[siz]) << int(siz);
    }

    // Ranges are half-open: the end address is the first byte outside. 0x1FF-0x300 therefore
    // shares the single byte 0x1FF with this framebuffer, while 0x200-0x300 shares none.
    // Containment needs both ends inside, and a range equal to the framebuffer's own counts.
    fb.addressStart = 0x100;
    fb.addressEnd = 0x200;
    const struct {
        uint32_t start, end;
        bool overlaps, contains;
    } ranges[] = {
        {0x200, 0x300, false, false}, // touches the end
        {0x1FF, 0x300, true, false},
        {0x000, 0x100, false, false}, // touches the start
        {0x000, 0x101, true, false},
        {0x100, 0x200, true, true},
        {0x180, 0x190, true, true},
    };
    for (const auto &r : ranges) {
        EXPECT_EQ(fb.overlaps(r.start, r.end), r.overlaps) << std::hex << r.start << "-" << r.end;
        EXPECT_EQ(fb.contains(r.start, r.end), r.contains) << std::hex << r.start << "-" << r.end;
    }

    EXPECT_FALSE(fb.isLastWriteDifferent(Framebuffer::Color)) << "nothing written";
    // A write has to be on record before it can differ: the type None above does not count as
    // different from Color, but Depth does.
    fb.lastWriteType = Framebuffer::Depth;
    fb.lastWriteRect = Lumir::FixedRect(0, 0, 8, 8);
    EXPECT_TRUE(fb.isLastWriteDifferent(Framebuffer::Color));
    EXPECT_FALSE(fb.isLastWriteDifferent(Framebuffer::Depth));
    fb.discardLastWrite();
    EXPECT_EQ(fb.lastWriteType, Framebuffer::None);
    EXPECT_EQ(fb.lastWriteRect, Lumir::FixedRect());

    // The index with the highest count wins, and a tie goes to the lowest index: {5, 9, 9, 2}
    // gives 1 and {3, 0, 0, 3} gives 0. With no counts at all the answer is 0.
    const struct {
        uint32_t counts[4];
        uint32_t best;
    } dither[] = {{{5, 9, 9, 2}, 1}, {{0, 0, 0, 0}, 0}, {{1, 1, 1, 2}, 3}, {{3, 0, 0, 3}, 0}};
    for (const auto &d : dither) {
        Framebuffer counted;
        counted.addDitherPatterns(d.counts);
        // Added a second time to show that counts accumulate and do not replace one another.
        // Doubling every count leaves the winner as it was.
        counted.addDitherPatterns(d.counts);
        EXPECT_EQ(counted.bestDitherPattern(), d.best);
        EXPECT_EQ(counted.ditherPatterns[0], 2 * d.counts[0]);
    }

    FramebufferTile tile;
    // A tile needs left below right and top below bottom. The next steps break one condition at a
    // time: first an empty width, then an empty height.
    tile.left = tile.right = 4;
    tile.top = 0;
    tile.bottom = 4;
    EXPECT_FALSE(tile.valid()) << "left equals right";
    tile.right = 5;
    EXPECT_TRUE(tile.valid());
    tile.bottom = 0;
    EXPECT_FALSE(tile.valid()) << "top equals bottom";
    // The hash runs over the tile's first 32 raw bytes. Two tiles with equal fields hash alike
    // only if all of those bytes agree, so a change to the struct's layout or padding affects the
    // hash too.
    EXPECT_EQ(tile.hash(), XXH3_64bits(&tile, 32));
    FramebufferTile dithered = tile;
    dithered.ditherPattern = 2;
    EXPECT_NE(dithered.hash(), tile.hash());
}

TEST(FramebufferRecords, ChangePoolRoundsReusesAndCreatesByType) {
    RecordingGpu gpu;
    FramebufferChangePool pool;
    // Sizes are rounded up so that requests of slightly different size can share a change: 300 x
    // 200 becomes 320 x 224. The references returned here are read again after more changes were
    // added, so the pool must not move its changes as it grows.
    FramebufferChange &first = pool.use(&gpu.worker, FramebufferChange::Color, 300, 200, false);
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(first.width, 320u);
    EXPECT_EQ(first.height, 224u);
    FramebufferChange &second = pool.use(&gpu.worker, FramebufferChange::Color, 310, 220, false);
    EXPECT_EQ(second.id, 2u) << "change 1 is still used";
    pool.reset();
    // After the reset both changes are free and 316 x 210 also rounds to 320 x 224, so the first
    // one is handed out again. The next id staying at 3 confirms that nothing was created.
    EXPECT_EQ(pool.use(&gpu.worker, FramebufferChange::Color, 316, 210, false).id, 1u);
    EXPECT_EQ(pool.nextId, 3u);
    // Change 2 is free and has the right rounded size, yet a depth request gets a new change,
    // because a colour change holds a pixel texture of another format.
    FramebufferChange &depth = pool.use(&gpu.worker, FramebufferChange::Depth, 316, 210, false);
    EXPECT_EQ(depth.id, 3u);

    const struct {
        const FramebufferChange *change;
        RenderFormat pixelFormat;
    } formats[] = {{&first, RenderFormat::R8G8B8A8_UNORM}, {&depth, RenderFormat::R32_FLOAT}};
    for (const auto &row : formats) {
        ASSERT_NE(row.change->pixelTexture, nullptr);
        const auto &pixel = row.change->pixelTexture->getDesc();
        const auto &changed = row.change->changedTexture->getDesc();
        EXPECT_EQ(pixel.format, row.pixelFormat);
        EXPECT_EQ(changed.format, RenderFormat::R8_UINT);
        EXPECT_EQ(pixel.width, 320u);
        EXPECT_EQ(changed.height, 224u);
        EXPECT_EQ(pixel.flags, 12u);
        EXPECT_EQ(changed.flags, 12u);
        auto *draw = static_cast<lumir_test::RecordingDescriptorSet *>(row.change->drawSet->get());
        auto *read = static_cast<lumir_test::RecordingDescriptorSet *>(row.change->readSet->get());
        // Slots 0 and 1 both hold the pixel texture and slot 2 the changed mask. The two sets
        // differ only in the layout they name, so a set must be used while the textures are in its
        // layout: SHADER_READ for drawing, GENERAL for the other.
        for (uint32_t i = 0; i < 3; i++) {
            const orvane::RenderTexture *expected =
                i < 2 ? row.change->pixelTexture.get() : row.change->changedTexture.get();
            EXPECT_EQ(draw->at(i).texture, expected) << i;
            EXPECT_EQ(draw->at(i).layout, orvane::RenderTextureLayout::SHADER_READ);
            EXPECT_EQ(read->at(i).texture, expected) << i;
            EXPECT_EQ(read->at(i).layout, orvane::RenderTextureLayout::GENERAL);
        }
    }
    EXPECT_EQ(pool.use(&gpu.worker, FramebufferChange::Color, 1, 1, true).pixelTexture->getDesc().format,
              RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(pool.use(&gpu.worker, FramebufferChange::Color, 0, 8, false).pixelTexture, nullptr)
        << "an empty change has nothing to decode into";

    EXPECT_EQ(pool.get(2), &second);
    EXPECT_EQ(pool.get(99), nullptr);
    // An id the pool does not know is ignored, so the release that follows still finds change 2
    // and marks it free.
    pool.release(99);
    pool.release(2);
    EXPECT_FALSE(second.used);
}

TEST(FramebufferRecords, StorageKeepsSnapshotsAndFindsTheLatestForAPair) {
    FramebufferStorage storage;
    const uint8_t a[4] = {1, 2, 3, 4}, b[6] = {5, 6, 7, 8, 9, 10};
    // The arguments are the pair, the address, a view of memory (data, size, address of its first
    // byte) and the size wanted. The pairs are stored out of order, 1, 4, 2, so that the lookups
    // below can tell storing order from pair order.
    storage.store(1, 0x100, {a, 4, 0x100}, 4);
    storage.store(4, 0x100, {b, 6, 0x100}, 6);
    storage.store(2, 0x100, {a, 4, 0x100}, 4);
    // Bytes are appended: 4 + 6 + 4 = 14. The first store needs 4 and makes room for 6, the second
    // needs 10 and makes room for 15, and the third fits, which is why the size below is 15 and
    // not 21.
    EXPECT_EQ(storage.usedBytes, 14u);
    EXPECT_EQ(storage.bytes.size(), 15u) << "grown to 1.5 times the need";
    EXPECT_EQ(storage.get(3, 0x100), &storage.handles[2]);
    // The lookup takes the snapshot stored last among those whose pair is not later than the one
    // asked for. For pair 4 that is the pair 2 snapshot, stored after the one of pair 4 itself, so
    // callers must store snapshots in the order they should win.
    EXPECT_EQ(storage.get(4, 0x100), &storage.handles[2]);
    EXPECT_EQ(storage.get(0, 0x100), nullptr);
    EXPECT_EQ(storage.get(9, 0x104), nullptr) << "only the exact address";
    // A handle keeps an offset, not a pointer, because growth can move the bytes. The pointer is
    // obtained through view() when it is needed and should not be kept across another store.
    EXPECT_EQ(std::memcmp(storage.view(storage.handles[1]).data, b, 6), 0);

    // Forgets the handles and starts again at offset 0, but keeps the allocation for the next
    // frame.
    storage.reset();
    EXPECT_EQ(storage.get(9, 0x100), nullptr);
    EXPECT_EQ(storage.bytes.size(), 15u) << "the bytes stay";
    storage.store(4, 0x100, {b, 6, 0x100}, 6);
    EXPECT_EQ(storage.handles[0].offset, 0u);
    EXPECT_EQ(storage.get(3, 0x100), nullptr) << "a later pair's snapshot";
}

// A frame's snapshots may pass 4 GiB: the running size, the offsets and the
// growth are 64-bit (32 bits wrapped the growth past 1.43 GB).
TEST(FramebufferRecords, StorageSizesAndOffsetsPastFourGigabytes) {
    EXPECT_EQ(FramebufferStorage::grownSize(1500000000u), 2250000000u);
    EXPECT_EQ(FramebufferStorage::grownSize(3000000000u), 4500000000u);
    // 5 * 2^32 grown by half is 7.5 * 2^32, written as 15 * 2^31 to stay a whole number.
    EXPECT_EQ(FramebufferStorage::grownSize(uint64_t(5) << 32), uint64_t(15) << 31);
    // A snapshot of nothing (an image past the end of memory) needs no room:
    // its handle still lies past the 4 GiB already in use.
    FramebufferStorage storage;
    // Set by hand, which puts the storage past 4 GiB without allocating that much.
    storage.usedBytes = (uint64_t(1) << 32) + 12;
    const uint8_t a[4] = {1, 2, 3, 4};
    // The view holds the four bytes from 0x100 and the snapshot is wanted from 0x200, so none of
    // them belong to it. A handle is still recorded with size 0, and nothing is allocated even
    // though the used size exceeds the buffer.
    storage.store(1, 0x200, {a, 4, 0x100}, 4);
    ASSERT_EQ(storage.handles.size(), 1u);
    EXPECT_EQ(storage.handles[0].offset, (uint64_t(1) << 32) + 12);
    EXPECT_EQ(storage.handles[0].size, 0u);
    EXPECT_EQ(storage.usedBytes, (uint64_t(1) << 32) + 12);
    EXPECT_TRUE(storage.bytes.empty());
}

TEST(FramebufferRecords, ChangesFromSnapshotsUseThePairsAndZeroWhatTheyLack) {
    RecordingGpu gpu;
    Framebuffer fb;
    fb.addressStart = 0x400;
    fb.siz = 2;
    fb.width = 4; // 8-byte rows
    fb.height = 3;
    FramebufferStorage storage;
    // Host order: the four bytes of each 32-bit word are reversed. 04 03 02 01 here is 01 02 03 04
    // to the console, so the whole snapshot reads as 1 to 12 once it is converted.
    const uint8_t host[12] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09};
    storage.store(2, 0x400, {host, 12, 0x400}, 12); // a row and a half
    FramebufferChangePool pool;
    EXPECT_EQ(fb.readChangeFromStorage(&gpu.worker, storage, pool, Framebuffer::Color, 0, 1, 0, 3, &gpu.library),
              nullptr)
        << "no snapshot for pair 1";
    EXPECT_EQ(fb.readChangeFromStorage(&gpu.worker, storage, pool, Framebuffer::Color, 0, 2, 1, 2, &gpu.library),
              nullptr)
        << "no snapshot starts at row 1";
    Lumir::RenderWorkerExecution execution(&gpu.worker);
    // Pair 3 has no snapshot of its own and uses the one of pair 2. The change is read as depth
    // although the framebuffer has no write on record: the type comes from the argument.
    FramebufferChange *change =
        fb.readChangeFromStorage(&gpu.worker, storage, pool, Framebuffer::Depth, 5, 3, 0, 3, &gpu.library);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->type, FramebufferChange::Depth);
    EXPECT_EQ(change->height, 32u);
    // Three rows of 8 bytes are 24. The snapshot supplies bytes 0 to 11, and the second half of
    // row 1 and all of row 2 must be zero, not leftovers from earlier use of the buffer.
    std::vector<uint8_t> expected(24, 0);
    for (int i = 0; i < 12; i++) expected[i] = uint8_t(i + 1);
    EXPECT_EQ(std::vector<uint8_t>(fb.nativeBytes.begin(), fb.nativeBytes.begin() + 24), expected)
        << "console order, the rows past the snapshot as zero";
    const auto *upload = static_cast<lumir_test::RecordingBuffer *>(fb.nativeTarget.readBuffers[0].uploadBuffer.get());
    EXPECT_EQ(std::vector<uint8_t>(upload->bytes.begin(), upload->bytes.begin() + 24), expected) << "what the GPU gets";
}

// Writes the write-back of a native area into host-order RDRAM through a
// recording device, whose read-back buffer stands for what the GPU encoded.
TEST(FramebufferRecords, WriteBackChangesOnlyTheAreasOwnBytes) {
    const struct {
        const char *name;
        uint8_t siz;
        uint32_t width, rowStart, rowEnd;
    } rows[] = {
        {"two bytes", 1, 2, 0, 1},
        {"three bytes", 1, 3, 0, 1},
        {"whole words", 2, 4, 0, 1},
        {"six bytes: one word and a tail", 1, 6, 0, 1},
        {"eleven bytes", 1, 11, 0, 1},
        {"row 1 of 3-byte rows starts mid-word", 1, 3, 1, 2},
        {"rows 1-3 of 6-byte rows", 2, 3, 1, 3},
    };
    for (const auto &row : rows) {
        RecordingGpu gpu;
        RenderTarget target(0, Framebuffer::Color, {}, false);
        target.resize(&gpu.worker, 16, 4);
        Framebuffer fb;
        fb.siz = row.siz;
        fb.width = row.width;
        const uint32_t rowBytes = fb.imageRowBytes(row.width);
        fb.copyRenderTargetToNative(&gpu.worker, &target, row.width, row.rowStart, row.rowEnd, 0, 0, &gpu.library);
        ASSERT_EQ(fb.nativeTarget.writeBufferIndex, 1u) << row.name;
        // The recording device runs no shader, so the test fills the read-back buffer itself
        // before copyNativeToRAM() reads it.
        auto &readback = static_cast<lumir_test::RecordingBuffer &>(*fb.nativeTarget.writeBuffers[0].readbackBuffer);
        // What the GPU encoded: console byte i of the framebuffer is 0xA0 + i.
        for (size_t i = 0; i < readback.bytes.size(); i++) readback.bytes[i] = uint8_t(0xA0 + i);

        // The filler 0x55 lies outside the values 0xA0 to 0xBF used for the first 32 encoded
        // bytes, so a byte written beyond the area shows up in the comparison.
        std::vector<uint8_t> rdram(32, 0x55);
        fb.copyNativeToRAM(rdram.data(), rdram.size(), row.width, row.rowStart, row.rowEnd);
        std::vector<uint8_t> expected(32, 0x55);
        // Bytes are numbered from the start of the framebuffer, in the read-back buffer as well,
        // and not from the first copied row. Row 1 of 3-byte rows is bytes 3, 4 and 5. In host
        // order they land at 3 ^ 3 = 0, 4 ^ 3 = 7 and 5 ^ 3 = 6, and their neighbours in both
        // words must keep the filler.
        for (uint32_t i = row.rowStart * rowBytes; i < row.rowEnd * rowBytes; i++) {
            expected[i ^ 3] = uint8_t(0xA0 + i);
        }
        EXPECT_EQ(rdram, expected) << row.name;
    }
}

TEST(FramebufferManagerRequests, HeightsGrowWithinAFrameAndResetWithGeometry) {
    FramebufferManager manager;
    Framebuffer *fb = manager.get(0x100000, 2, 320, 240);
    EXPECT_TRUE(fb->widthChanged) << "a new framebuffer";
    // Set by hand so that the requests below can show when it survives, with the geometry
    // unchanged, and when it falls back to 0, after a new width or pixel size.
    fb->loadedHeight = 240;
    EXPECT_EQ(manager.get(0x100000, 2, 320, 200), fb);
    EXPECT_EQ(fb->height, 240u);
    EXPECT_FALSE(fb->widthChanged);
    EXPECT_FALSE(fb->sizChanged);
    // The end follows the kept height of 240 and not the requested 200: 240 rows of 640 bytes are
    // 0x25800.
    EXPECT_EQ(fb->addressEnd, 0x125800u);
    EXPECT_EQ(fb->loadedHeight, 240u);
    manager.resetTracking();
    manager.get(0x100000, 2, 320, 200);
    EXPECT_EQ(fb->height, 200u) << "after the frame it may shrink";

    manager.get(0x100000, 2, 640, 300);
    EXPECT_TRUE(fb->widthChanged);
    EXPECT_EQ(fb->height, 300u);
    EXPECT_EQ(fb->loadedHeight, 0u);
    fb->loadedHeight = 300;
    manager.get(0x100000, 3, 640, 100);
    EXPECT_TRUE(fb->sizChanged);
    EXPECT_EQ(fb->height, 100u) << "a new pixel size takes the requested height even when smaller";
    EXPECT_EQ(fb->loadedHeight, 0u);
    // At siz 3 a pixel takes 4 bytes, so a row of 640 is 2560 bytes. The end has to be computed
    // from the new row size and the new height together.
    EXPECT_EQ(fb->addressEnd, 0x100000u + 2560 * 100);

    EXPECT_EQ(manager.find(0x100000), fb);
    EXPECT_EQ(manager.find(0x100004), nullptr);
    // The second address has no framebuffer and is skipped. The first one's framebuffer is
    // removed, so the pointer fb must not be used from here on.
    manager.performDiscards({0x100000, 0x200000});
    EXPECT_EQ(manager.find(0x100000), nullptr);
}

TEST(FramebufferManagerRequests, MostRecentWriteAmongOverlappingFramebuffers) {
    FramebufferManager manager;
    Framebuffer *a = manager.get(0x1000, 2, 16, 16); // 0x1000-0x1200
    Framebuffer *b = manager.get(0x1100, 2, 16, 16); // 0x1100-0x1300
    // Timestamps come from one counter in the manager, so writes to different framebuffers can be
    // ordered. The range 0x1180-0x1190 lies in both, and the higher stamp decides: b with 2, then
    // a once it is stamped 3.
    a->lastWriteTimestamp = manager.nextWriteTimestamp();
    b->lastWriteTimestamp = manager.nextWriteTimestamp();
    EXPECT_EQ(a->lastWriteTimestamp, 1u);
    EXPECT_EQ(manager.findMostRecentContaining(0x1180, 0x1190), b);
    a->lastWriteTimestamp = manager.nextWriteTimestamp();
    EXPECT_EQ(manager.findMostRecentContaining(0x1180, 0x1190), a);
    EXPECT_EQ(manager.findMostRecentContaining(0x1000, 0x1010), a);
    EXPECT_EQ(manager.findMostRecentContaining(0x1300, 0x1400), nullptr) << "touches b's end only";

    // Marks the framebuffers that overlap the written range, leaving out the one that did the
    // writing. Without that exception a framebuffer would treat its own output as a foreign
    // change.
    manager.changeRAM(a, 0x1000, 0x1200);
    EXPECT_FALSE(a->rdramChanged) << "the writer itself";
    EXPECT_TRUE(b->rdramChanged);
}

// A manager over 16 KiB of zeroed guest memory, with a recording device beside it. The constructor
// hands the manager the size of that memory, which is what bounds the hashing, snapshots and
// uploads in the tests below.
struct TrackedMemory {
    RecordingGpu gpu;
    FramebufferManager manager;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x4000, 0);
    std::vector<Framebuffer *> changed;

    TrackedMemory() { manager.rdramSize = rdram.size(); }
    // Requests a 16-bit framebuffer and sets by hand how many of its bytes are tracked, a value
    // that closed pairs otherwise record. It may be less than the framebuffer's full size or reach
    // past the end of memory.
    Framebuffer *tracked(uint32_t address, uint32_t width, uint32_t height, uint32_t ramBytes) {
        Framebuffer *fb = manager.get(address, 2, width, height);
        fb->RAMBytes = ramBytes;
        return fb;
    }
};

TEST(FramebufferManagerTracking, HashesReportEachChangeOnceWhenUpdated) {
    TrackedMemory m;
    Framebuffer *a = m.tracked(0x1000, 16, 4, 128);
    Framebuffer *b = m.tracked(0x2000, 16, 4, 128);
    // Stores the reference hashes. checkRAM() compares memory with them, and its last argument
    // says whether a hash that differs replaces the stored one.
    m.manager.hashTracking(m.rdram.data());
    m.manager.checkRAM(m.rdram.data(), m.changed, true);
    EXPECT_TRUE(m.changed.empty());

    m.rdram[0x1000 + 7] = 1;
    m.manager.checkRAM(m.rdram.data(), m.changed, false);
    EXPECT_EQ(m.changed, std::vector<Framebuffer *>{a});
    // The list still holds one entry after the second call, so checkRAM() starts it afresh and
    // does not append.
    m.manager.checkRAM(m.rdram.data(), m.changed, false);
    EXPECT_EQ(m.changed, std::vector<Framebuffer *>{a}) << "not updated: reported again";
    m.manager.checkRAM(m.rdram.data(), m.changed, true);
    EXPECT_EQ(m.changed, std::vector<Framebuffer *>{a});
    m.manager.checkRAM(m.rdram.data(), m.changed, true);
    EXPECT_TRUE(m.changed.empty()) << "updated: reported once";

    m.rdram[0x2000 + 200] = 1; // past b's tracked bytes
    m.manager.checkRAM(m.rdram.data(), m.changed, true);
    EXPECT_TRUE(m.changed.empty());

    // Only framebuffers requested since the last reset are re-hashed.
    m.manager.resetTracking();
    m.rdram[0x1000] = 9;
    m.rdram[0x2000] = 9;
    // After the reset only a is requested again. Both areas were altered, but a's hash is taken
    // anew with the altered byte in it, while b keeps its old hash and is therefore the one
    // reported.
    m.manager.get(0x1000, 2, 16, 4);
    m.manager.hashTracking(m.rdram.data());
    m.manager.checkRAM(m.rdram.data(), m.changed, false);
    EXPECT_EQ(m.changed, std::vector<Framebuffer *>{b});
}

TEST(FramebufferManagerTracking, SnapshotsAndHashesStopAtTheEndOfGuestMemory) {
    TrackedMemory m;
    // 0x4000 - 0x3F00 leaves 0x100 bytes inside memory, and both the snapshot and the hash are cut
    // to that length.
    Framebuffer *edge = m.tracked(0x3F00, 64, 8, 1024); // 768 of its bytes lie past the end
    Framebuffer *outside = m.tracked(0x8000, 64, 8, 1024);
    FramebufferStorage storage;
    m.manager.storeRAM(storage, m.rdram.data(), 3);
    ASSERT_EQ(storage.handles.size(), 2u);
    EXPECT_EQ(storage.get(3, 0x3F00)->size, 0x100u);
    // A framebuffer wholly outside still gets a handle, of size 0. Its hash is that of zero bytes,
    // which XXH3 accepts with a null pointer.
    EXPECT_EQ(storage.get(3, 0x8000)->size, 0u);
    m.manager.hashTracking(m.rdram.data());
    EXPECT_EQ(edge->RAMHash, XXH3_64bits(m.rdram.data() + 0x3F00, 0x100));
    EXPECT_EQ(outside->RAMHash, XXH3_64bits(nullptr, 0));
}

TEST(FramebufferManagerTracking, UploadsBecomeWriteChangesOrDiscards) {
    // An upload becomes a discard, if discards are allowed, when the changed bytes reach a quarter
    // of the tracked bytes. A first upload counts all 64 pixels, 128 bytes, and 128 >= 128 / 4
    // holds. With nothing or three bytes tracked the quarter is 0 in whole numbers, so the
    // condition holds there too.
    const struct {
        const char *name;
        uint32_t ramBytes;
        bool allowDiscards;
        bool discarded;
    } rows[] = {
        {"nothing tracked", 0, true, true},
        {"three bytes tracked", 3, true, true},
        {"first upload rewrites every pixel", 128, true, true},
        {"discards not allowed", 0, false, false},
        {"discards not allowed, first upload", 128, false, false},
    };
    for (const auto &row : rows) {
        TrackedMemory m;
        Framebuffer *fb = m.tracked(0x1000, 16, 4, row.ramBytes);
        // The two lists are treated differently. The three operations put in here must be gone
        // afterwards, whereas the address 7 must stay in the discards, with new ones added behind
        // it.
        std::vector<FramebufferOperation> operations(3);
        std::vector<uint32_t> discards{7};
        Framebuffer *list[] = {fb};
        // Declared after the tracked memory so that it ends first, while the worker it refers to
        // still exists.
        Lumir::RenderWorkerExecution execution(&m.gpu.worker);
        m.manager.uploadRAM(&m.gpu.worker, list, 1, m.manager.changePool, m.rdram.data(), row.allowDiscards,
                            operations, discards, &m.gpu.library);
        EXPECT_EQ(fb->modifiedBytes, 128u) << row.name << ": the first upload takes all 64 pixels as changed";
        if (row.discarded) {
            EXPECT_TRUE(operations.empty()) << row.name;
            EXPECT_EQ(discards, (std::vector<uint32_t>{7, 0x1000})) << row.name;
        } else {
            ASSERT_EQ(operations.size(), 1u) << row.name;
            EXPECT_EQ(operations[0].type, FramebufferOperation::WriteChanges);
            EXPECT_EQ(operations[0].writeChanges.address, 0x1000u);
            EXPECT_EQ(operations[0].writeChanges.id, 1u);
            EXPECT_EQ(discards, std::vector<uint32_t>{7}) << row.name;
        }
    }
}

TEST(FramebufferManagerTracking, UploadsReadAndDrawBackOnlyTheRowsThatStartInsideGuestMemory) {
    // 128-byte rows in 0x4000 bytes of memory: of `edge`'s 40 rows the
    // first two start inside (the second ends past the end); `outside`
    // starts past the end.
    TrackedMemory m;
    // 0x4000 - 0x3F40 is 192 bytes. Row 0 starts at 0x3F40, row 1 at 0x3FC0 and row 2 at 0x4040,
    // already past the end. The row count is thus 192 / 128 rounded up, and the part of row 1
    // beyond memory has no bytes to read.
    Framebuffer *edge = m.tracked(0x3F40, 64, 40, 0);
    Framebuffer *outside = m.tracked(0x8000, 64, 40, 0);
    // The render side picks the target by the type of the last write. Left at None, the change
    // would not be drawn at all.
    edge->lastWriteType = Framebuffer::Color;
    Framebuffer *list[] = {edge, outside};
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    {
        Lumir::RenderWorkerExecution execution(&m.gpu.worker);
        m.manager.uploadRAM(&m.gpu.worker, list, 2, m.manager.changePool, m.rdram.data(), false, operations, discards,
                            &m.gpu.library);
    }
    ASSERT_EQ(operations.size(), 1u) << "nothing of `outside` lies in guest memory";
    EXPECT_EQ(operations[0].writeChanges.address, 0x3F40u);
    EXPECT_EQ(operations[0].writeChanges.rows, 2u);
    EXPECT_EQ(edge->modifiedBytes, 2u * 128) << "the first upload takes the two rows' pixels as changed";
    EXPECT_EQ(outside->modifiedBytes, 0u);
    EXPECT_EQ(m.manager.changePool.get(operations[0].writeChanges.id)->height, 32u) << "two rows, rounded up";
    // The framebuffer outside memory must not take a change from the pool either, not even an
    // unused one.
    EXPECT_EQ(m.manager.changePool.changes.size(), 1u);

    // The render side draws the change over those two rows only.
    Lumir::RenderTargetManager targets;
    // The target has to exist with a size under the framebuffer's own address, width, pixel size
    // and type: an empty target makes the operation do nothing.
    targets.get({0x3F40, 64, 2, Framebuffer::Color}, true)->resize(&m.gpu.worker, 64, 40);
    m.gpu.device.log.clear();
    m.manager.performOperations(&m.gpu.worker, &m.manager.changePool, nullptr, &m.gpu.library, nullptr, operations,
                                targets, {1, 1}, 0, 0, nullptr);
    ASSERT_EQ(m.gpu.count("drawInstanced"), 1u);
    std::vector<float> area;
    // Keeps the last viewport set, the one in force for the single draw. Its height of 2 on a
    // target of 40 rows shows that rows never read from memory are left as they are.
    for (const auto &call : m.gpu.device.log) {
        if (call.name == "setViewports") area = {call.viewport.x, call.viewport.y, call.viewport.width, call.viewport.height};
    }
    EXPECT_EQ(area, (std::vector<float>{0, 0, 64, 2}));
}

TEST(FramebufferManagerTracking, SecondUploadComparesOnTheGpuAndKeepsSmallChanges) {
    TrackedMemory m;
    Framebuffer *fb = m.tracked(0x1000, 16, 4, 128);
    Framebuffer *list[] = {fb};
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    Lumir::RenderWorkerExecution execution(&m.gpu.worker);
    m.manager.uploadRAM(&m.gpu.worker, list, 1, m.manager.changePool, m.rdram.data(), false, operations, discards,
                        &m.gpu.library);
    // Cleared so that the check below sees what the second upload alone contributes.
    fb->modifiedBytes = 0;
    m.gpu.device.log.clear();
    // The recording device's counter reads back 0 changed pixels.
    m.manager.uploadRAM(&m.gpu.worker, list, 1, m.manager.changePool, m.rdram.data(), true, operations, discards,
                        &m.gpu.library);
    EXPECT_EQ(fb->modifiedBytes, 0u);
    // Discards are allowed this time. At least 32 changed bytes, 16 of the 64 pixels, would be
    // needed for one. A single operation also shows that the one from the first upload was dropped
    // from the list.
    ASSERT_EQ(operations.size(), 1u) << "0 >= 128 / 4 is false: the changes are drawn";
    EXPECT_EQ(operations[0].writeChanges.id, 2u) << "change 1 is still in use";
    EXPECT_EQ(m.gpu.count("execute"), 1u) << "the comparison waits for one GPU count";
    EXPECT_EQ(m.gpu.count("dispatch"), 2u) << "clear the counter, compare";
}

TEST(FramebufferManagerOperations, WriteChangesNeedAFramebufferAChangeAndATarget) {
    RecordingGpu gpu;
    FramebufferManager manager;
    Lumir::RenderTargetManager targets;
    FramebufferChangePool pool;
    Framebuffer *fb = manager.get(0x1000, 2, 16, 4);
    const uint64_t changeId = pool.use(&gpu.worker, FramebufferChange::Color, 16, 4, false).id;
    const Lumir::RenderTargetKey key{0x1000, 16, 2, Framebuffer::Color};
    const auto operation = [](uint32_t address, uint64_t id, uint32_t type = FramebufferOperation::WriteChanges) {
        FramebufferOperation op;
        op.type = type;
        op.writeChanges.address = address;
        op.writeChanges.id = id;
        return op;
    };
    // The rows build on each other, so their order matters. The second sets the last write to
    // Color and the third gives the target a size, and both stay in effect. From the third row on,
    // each failing row lacks just the one thing it names, and the last draws with nothing further
    // to prepare. The lambdas capture nothing, as conversion to a function pointer requires.
    const struct {
        const char *name;
        void (*prepare)(Framebuffer &, Lumir::RenderTargetManager &, Lumir::RenderWorker &);
        FramebufferOperation op;
        bool draws;
    } rows[] = {
        {"last write discarded", [](Framebuffer &f, Lumir::RenderTargetManager &, Lumir::RenderWorker &) {
             f.lastWriteType = Framebuffer::None;
         }, operation(0x1000, changeId), false},
        {"target empty", [](Framebuffer &f, Lumir::RenderTargetManager &, Lumir::RenderWorker &) {
             f.lastWriteType = Framebuffer::Color;
         }, operation(0x1000, changeId), false},
        {"unknown framebuffer", [](Framebuffer &, Lumir::RenderTargetManager &t, Lumir::RenderWorker &w) {
             t.get({0x1000, 16, 2, Framebuffer::Color}, false)->resize(&w, 16, 4);
         }, operation(0x2000, changeId), false},
        {"unknown change", [](Framebuffer &, Lumir::RenderTargetManager &, Lumir::RenderWorker &) {},
         operation(0x1000, 77), false},
        {"unknown operation type", [](Framebuffer &, Lumir::RenderTargetManager &, Lumir::RenderWorker &) {},
         operation(0x1000, changeId, 9), false},
        {"all present", [](Framebuffer &, Lumir::RenderTargetManager &, Lumir::RenderWorker &) {},
         operation(0x1000, changeId), true},
    };
    for (const auto &row : rows) {
        row.prepare(*fb, targets, gpu.worker);
        // Removes the calls that preparing the row caused, such as creating a target.
        gpu.device.log.clear();
        manager.performOperations(&gpu.worker, &pool, nullptr, &gpu.library, nullptr, {row.op}, targets, {1, 1}, 0, 0,
                                  nullptr);
        EXPECT_EQ(gpu.count("drawInstanced"), row.draws ? 1u : 0u) << row.name;
    }
    // Drawing into a target leaves its resolved copy out of date, so the draw must mark it for
    // whoever reads the resolved texture next.
    EXPECT_TRUE(targets.get(key, false)->resolvedTextureDirty);
}

TEST(FramebufferManagerTiles, LoadsBecomeTilesOfTheFramebufferArea) {
    // A row is 320 pixels of 2 bytes. The load at row * 10 + 64 starts at pixel 64 / 2 = 32 of row
    // 10, and its 128 bytes are 64 pixels, so the tile spans 32 to 96. One that starts three rows
    // early moves on by 3 * 640 bytes to base + 64 and keeps its column. A load of several rows is
    // accepted from the start of a row but refused from the middle, where it would not form a
    // rectangle.
    const uint32_t base = 0x100000, row = 640;
    const struct {
        const char *name;
        uint8_t siz;
        uint32_t start, end, lineWidth, tileHeight;
        bool ok;
        uint32_t left, top, right, bottom;
    } rows[] = {
        {"one line of 64 texels", 2, base + row * 10 + 64, base + row * 10 + 64 + 128, 64, 0, true, 32, 10, 96, 11},
        {"one byte later: not a pixel", 2, base + row * 10 + 65, base + row * 10 + 65 + 128, 64, 0, false, 0, 0, 0, 0},
        {"three rows from mid-row", 2, base + row * 10 + 64, base + row * 13 + 64, 0, 0, false, 0, 0, 0, 0},
        {"whole rows", 2, base + row * 2, base + row * 5, 0, 0, true, 0, 2, 320, 5},
        {"starts before: advanced by whole rows", 2, base - row * 3 + 64, base + 64 + 128, 64, 0, true, 32, 0, 96, 1},
        {"tile height clamped to the framebuffer", 2, base + row * 230, base + row * 231, 0, 20, true, 0, 230, 320, 231},
        {"past the end", 2, base + row * 240, base + row * 241, 0, 0, false, 0, 0, 0, 0},
        {"ends where it starts", 2, base + 64, base + 64, 0, 0, false, 0, 0, 0, 0},
        {"4-bit framebuffer", 0, base + 64, base + 192, 64, 0, false, 0, 0, 0, 0},
    };
    for (const auto &r : rows) {
        FramebufferManager manager;
        Framebuffer *fb = manager.get(base, r.siz, 320, 240);
        fb->lastWriteFmt = 3;
        // Pattern 2 has the highest count, 4 against 1, and is the one the tile must carry below.
        const uint32_t counts[4] = {0, 0, 4, 1};
        fb->addDitherPatterns(counts);
        FramebufferTile tile;
        // A marker that no successful row produces. It shows that a refused load returns before
        // writing to the caller's tile.
        tile.left = 0xDEAD;
        const bool ok = manager.makeFramebufferTile(*fb, r.start, r.end, r.lineWidth, r.tileHeight, tile, false);
        ASSERT_EQ(ok, r.ok) << r.name;
        if (!ok) {
            EXPECT_EQ(tile.left, 0xDEADu) << r.name << ": a failed tile is left alone";
            continue;
        }
        EXPECT_EQ(tile.left, r.left) << r.name;
        EXPECT_EQ(tile.top, r.top) << r.name;
        EXPECT_EQ(tile.right, r.right) << r.name;
        EXPECT_EQ(tile.bottom, r.bottom) << r.name;
        // A load that gives no line width gets the tile's own width in its place.
        EXPECT_EQ(tile.lineWidth, r.lineWidth != 0 ? r.lineWidth : r.right - r.left) << r.name;
        EXPECT_EQ(tile.address, base);
        EXPECT_EQ(tile.siz, r.siz);
        EXPECT_EQ(tile.fmt, 3);
        EXPECT_EQ(tile.ditherPattern, 2u);
    }
}

TEST(FramebufferManagerTiles, EndOfFrameReleasesChangesAndAdvancesTheUsedTimestamp) {
    RecordingGpu gpu;
    FramebufferManager manager;
    FramebufferChange &change = manager.changePool.use(&gpu.worker, FramebufferChange::Color, 8, 8, false);
    // Any entry will do: the ids belong to one frame, and the call below must drop them along with
    // the changes.
    manager.reinterpretTileIds[5] = 6;
    manager.clearUsedTileCopies();
    EXPECT_FALSE(change.used);
    EXPECT_TRUE(manager.reinterpretTileIds.empty());
    EXPECT_EQ(manager.getUsedTimestamp(), 1u);
}

// Closed pairs register the framebuffers they wrote.
namespace rdp = lumir_test::rdp;
using rdp::operator+;

// The areas must not overlap, or a write to one would mark another as changed. A's 60 rows of 640
// bytes end at 0x49600, below B, and the 240 depth rows run from 0xA0000 to 0xC5800.
constexpr uint32_t ColorA = 0x40000, ColorB = 0x60000, Depth = 0xA0000;
constexpr uint32_t Fill = 0x300000, DepthUpdate = 0x20;

// Rectangle corners are in quarter pixels and the last pixel is included. 1276 / 4 = 319 and 956 /
// 4 = 239 fill 320 x 240; 636 and 236 fill 160 x 60; 36 and 0 fill ten pixels of one row. Each new
// colour image closes the pair before it, and closing registers the pair's framebuffers with the
// manager. That makes three pairs with the timestamps 1, 2 and 3.
TEST(PairFramebuffers, ClosedPairsRecordTheirWrites) {
    lumir_test::TestRenderer r;
    Lumir::State &state = r.state;
    FramebufferManager &manager = state.framebufferManager;
    // Depth cleared as a 16-bit fill image, then a pair drawing into A with
    // depth updates, then a second pair into B.
    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, Depth) + rdp::otherMode(Fill, 0) + rdp::fillColor(0xFFFCFFFC) +
                         rdp::fillRect(0, 0, 1276, 956) + rdp::colorImage(0, 2, 320, ColorA) +
                         rdp::depthImage(Depth) + rdp::otherMode(Fill, DepthUpdate) + rdp::fillRect(0, 0, 636, 236) +
                         rdp::colorImage(0, 3, 64, ColorB) + rdp::otherMode(Fill, 0) + rdp::fillRect(0, 0, 36, 0));
    // The end of the frame starts the next frame's dither counts afresh.
    ASSERT_NE(manager.find(ColorA), nullptr);
    // Read before the full sync, which sets the counts back to zero.
    const uint32_t ditherCount = manager.find(ColorA)->ditherPatterns[3];
    state.fullSync();
    EXPECT_EQ(manager.find(ColorA)->ditherPatterns[3], 0u);
    const Lumir::Workload &w = r.workload();
    ASSERT_EQ(w.fbPairCount, 3u);
    EXPECT_EQ(w.fbPairs[0].flags & 1, 1) << "the fill only prepared the next pair's depth image";

    const Framebuffer *depthAsColor = manager.find(Depth);
    ASSERT_NE(depthAsColor, nullptr);
    // The first pair wrote this area as a colour image of format 0, and the second, which updated
    // depth, recorded format 5 over it. The tracked size checked next stays at the larger 240 rows
    // although the second pair drew only 60.
    EXPECT_EQ(depthAsColor->lastWriteFmt, 5) << "written last as the depth image";
    EXPECT_EQ(depthAsColor->RAMBytes, 640u * 240) << "its fill as colour covered every row";
    EXPECT_EQ(depthAsColor->lastWriteTimestamp, 2u);

    const Framebuffer *a = manager.find(ColorA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->height, 60u) << "the drawn rows";
    // Full rows are tracked when there is more than one, although only 160 of the 320 pixels were
    // drawn. The single row of B further down is tracked only up to its tenth pixel, 4 * 10 bytes.
    EXPECT_EQ(a->RAMBytes, 640u * 60);
    EXPECT_EQ(a->lastWriteFmt, 0);
    EXPECT_EQ(a->lastWriteTimestamp, 2u) << "colour and depth share the pair's timestamp";
    EXPECT_EQ(ditherCount, 1u) << "the pair's dither counts: a fill draws undithered";
    EXPECT_TRUE(w.fbPairs[1].colorImage.changed) << "a new framebuffer";
    EXPECT_TRUE(w.fbPairs[1].needsSync);

    const Framebuffer *b = manager.find(ColorB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->height, 1u);
    EXPECT_EQ(b->RAMBytes, 4u * 10) << "one row: only as wide as drawn";
    EXPECT_EQ(b->lastWriteTimestamp, 3u);
    EXPECT_EQ(manager.writeTimestamp, 3u);
}

TEST(PairFramebuffers, AKnownFramebufferIsChangedOnlyByGeometryOrAnotherWrite) {
    lumir_test::TestRenderer r;
    // Runs one frame with a single pair into A, 60 rows high, and returns whether that pair found
    // its colour image changed. Framebuffers live in the manager and so carry over from one call
    // to the next, while begin() starts the workload's pairs again.
    const auto frame = [&](uint32_t colorWidth) {
        r.workload().begin(1);
        r.runRaw(0x6000, rdp::colorImage(0, 2, colorWidth, ColorA) + rdp::otherMode(Fill, 0) +
                             rdp::fillRect(0, 0, 636, 236) + rdp::fullSync());
        return r.workload().fbPairs[0].colorImage.changed;
    };
    EXPECT_TRUE(frame(320));
    EXPECT_FALSE(frame(320));
    EXPECT_TRUE(frame(256)) << "new width";
    EXPECT_FALSE(frame(256));
    // Another framebuffer's write over A's memory.
    r.workload().begin(1);
    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA - 0x1000) + rdp::otherMode(Fill, 0) +
                         rdp::fillRect(0, 0, 636, 236) + rdp::fullSync());
    EXPECT_TRUE(r.state.framebufferManager.find(ColorA)->rdramChanged);
    // The width is the same as in the frame before, so the change reported here comes from the
    // other framebuffer's write alone.
    EXPECT_TRUE(frame(256));
    EXPECT_FALSE(r.state.framebufferManager.find(ColorA)->rdramChanged) << "read and cleared by the pair";
}

TEST(PairFramebuffers, FirstDisplayListFindsCpuWritesWithoutAGpu) {
    lumir_test::TestRenderer r;
    r.runRaw(0x6000, rdp::colorImage(0, 2, 320, ColorA) + rdp::otherMode(Fill, 0) + rdp::fillRect(0, 0, 636, 236) +
                         rdp::fullSync());
    Lumir::State &state = r.state;
    // Stores the hash of A's area as the frame left it. The write on the next line then stands for
    // the CPU altering memory without telling the manager.
    state.framebufferManager.hashTracking(r.image.data());
    r.image.write32(ColorA + 64, 0x12345678);
    // Starts a new list and a new workload, so that the next commands count as the first display
    // list and set off the check of guest memory. A full sync on its own is enough for that.
    state.reset();
    state.currentWorkload().begin(2);
    r.runRaw(0x6000, rdp::fullSync());
    EXPECT_FALSE(state.checkRDRAMPending);
    const Lumir::FramebufferStorage &storage = state.currentWorkload().fbStorage;
    ASSERT_EQ(storage.handles.size(), 1u) << "the tracked area was snapshotted";
    EXPECT_EQ(storage.handles[0].size, 640u * 60);
    // Snapshots keep host order, where the lowest byte of a word comes first: 0x12345678 begins
    // with 0x78. Finding it also shows that the snapshot was taken after the CPU's write.
    EXPECT_EQ(storage.view(storage.handles[0]).data[64], 0x78);
    EXPECT_TRUE(state.pendingFramebufferOperations.empty()) << "no GPU: nothing uploaded";
    // The framebuffer stays registered although its memory changed: a CPU write found this way
    // does not by itself remove the record.
    EXPECT_NE(state.framebufferManager.find(ColorA), nullptr);
}

} // namespace
