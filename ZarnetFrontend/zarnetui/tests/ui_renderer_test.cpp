// The UI's render interface on a recording render interface: the order of
// GPU work on the intermediate paths (8 samples cannot run on lavapipe),
// uploads, buffer growth and the lifetime of replaced objects.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstring>
#include <string>

#include "core/ui_renderer_impl.hpp"
#include "image_headers.hpp"
#include "orvane_testing/recording_rhi.h"
#include "png_writer.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_renderer.hpp"

namespace {

using namespace orvane;
using namespace orvane_testing;
using zarnetui::RmlRenderInterface_Lumir;
using zarnetui::RmlRenderInterface_Lumir_impl;

// The two services registered in SetUp read these when called, so a test can switch HDR between
// frames without registering or initialising anything again. SetUp puts them back so that no test
// inherits the values of another.
bool hdr_on = false;
float sdr_scale = 1.0f;

// Drives the renderer against recording objects, so no GPU is needed and the tests check the
// calls, barriers and buffers that were recorded. A test calls init first, then either frame or
// its own sequence of list.begin, ui.start, draws and ui.end.
class UiRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        hdr_on = false;
        sdr_scale = 1.0f;
        zarnetui::RendererServices services;
        services.hdr_active = [] { return hdr_on; };
        services.hdr_sdr_scale = [] { return sdr_scale; };
        zarnetui::set_renderer_services(services);
    }
    void TearDown() override {
        // The renderer is reset first, while the device and the services it was given are still
        // there.
        ui.reset();
        zarnetui::set_renderer_services({});
    }

    // `sample_counts` is a bit mask of what the device offers and has to be set before ui.init,
    // which chooses from it: 1 | 8 ends in 8 samples, while the default 1 leaves no multisampled
    // pipeline.
    void init(uint32_t sample_counts = 1) {
        device.sample_counts = sample_counts;
        ui.init(&rhi, &device);
        impl = ui.get_impl();
        framebuffer_texture = device.createTexture(RenderTextureDesc::Texture2D(64, 32, 1, RenderFormat::B8G8R8A8_UNORM));
        const RenderTexture* attachments[] = {framebuffer_texture.get()};
        framebuffer = device.createFramebuffer({attachments, 1, nullptr, false});
    }

    // One quad of `n` vertices' worth of bytes (n >= 4) with `texture`.
    void draw(int n = 4, Rml::TextureHandle texture = 0) {
        std::vector<Rml::Vertex> vertices(static_cast<size_t>(n), Rml::Vertex{});
        // The six indices name vertices 0 to 3 whatever `n` is, hence the minimum of 4. A larger
        // `n` just adds vertex bytes, which is how a test makes the vertex buffer overflow.
        std::vector<int> indices = {0, 1, 2, 0, 2, 3};
        impl->RenderGeometry(vertices.data(), n, indices.data(), int(indices.size()), texture, {0, 0});
    }

    // The recording starts over with each frame, so lookups after a second frame see that frame
    // alone: the HDR test finds two setPipeline calls there, not three.
    void frame(int width = 64, int height = 32) {
        list.begin();
        ui.start(&list, width, height);
        draw();
        ui.end(&list, framebuffer.get());
        list.end();
    }

    RecordingInterface rhi;
    RecordingDevice device;
    RecordingCommandList list;
    RmlRenderInterface_Lumir ui;
    // Borrowed from `ui` by init and null until then, so draw and frame need init to have run.
    RmlRenderInterface_Lumir_impl* impl = nullptr;
    // The framebuffer is built over this texture and declared after it, so it is destroyed first.
    std::unique_ptr<RenderTexture> framebuffer_texture;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

// The calls from the first barrier on, with the objects they name.
std::vector<std::string> sequence(const RecordingCommandList& list) {
    std::vector<std::string> out;
    for (const std::string& name : list.names()) {
        // Viewport, scissor, buffer, push constant and descriptor calls are left out, as are begin
        // and end. What stays is the order that matters for correctness: pipelines, layouts,
        // barriers, framebuffers, clears, resolves and draws.
        if (name == "setViewports" || name == "setScissors" || name == "setIndexBuffer" || name == "setVertexBuffers" ||
            name == "setGraphicsPushConstants" || name == "setGraphicsDescriptorSet" || name == "begin" || name == "end") {
            continue;
        }
        out.push_back(name);
    }
    return out;
}

TEST_F(UiRenderer, EightSamplesDrawIntoTheTargetThenResolveAndCompositePremultiplied) {
    init(1 | 8);
    ASSERT_EQ(impl->get_multisampling().sampleCount, 8u);
    frame();
    // Read in order: the multisampled target is made writable, bound and cleared; the quad's
    // texture is made readable and the quad is drawn; both targets change layout and the resolve
    // runs; the resolved target is made readable and drawn into the caller's framebuffer.
    EXPECT_EQ(sequence(list), (std::vector<std::string>{"setPipeline", "setGraphicsPipelineLayout", "barriers",
                                                        "setFramebuffer", "clearColor", "barriers",
                                                        "drawIndexedInstanced", "barriers", "resolveTexture",
                                                        "barriers", "setFramebuffer", "setPipeline",
                                                        "setGraphicsPipelineLayout", "drawInstanced"}));
    const RenderTexture* msaa = impl->get_msaa_target();
    const RenderTexture* resolved = impl->get_resolved_target();
    ASSERT_NE(msaa, nullptr);
    EXPECT_EQ(msaa->getDesc().multisampling.sampleCount, 8u);
    EXPECT_EQ(resolved->getDesc().multisampling.sampleCount, 1u);

    auto pipelines = list.find("setPipeline");
    EXPECT_EQ(pipelines[0]->object, impl->get_msaa_pipeline());
    EXPECT_EQ(pipelines[1]->object, impl->get_composite_pipeline());
    auto barriers = list.find("barriers");
    ASSERT_EQ(barriers.size(), 4u);
    EXPECT_EQ(barriers[0]->stages, RenderBarrierStage::GRAPHICS);
    EXPECT_EQ(barriers[0]->texture_barriers[0].texture, msaa);
    EXPECT_EQ(barriers[0]->texture_barriers[0].layout, RenderTextureLayout::COLOR_WRITE);
    // barriers[1]: the white texture of the quad becomes readable.
    EXPECT_EQ(barriers[2]->stages, RenderBarrierStage::COPY);
    // One barrier call moves both textures, because the resolve reads one and writes the other and
    // needs both layouts in place.
    ASSERT_EQ(barriers[2]->texture_barriers.size(), 2u);
    EXPECT_EQ(barriers[2]->texture_barriers[0].texture, msaa);
    EXPECT_EQ(barriers[2]->texture_barriers[0].layout, RenderTextureLayout::RESOLVE_SOURCE);
    EXPECT_EQ(barriers[2]->texture_barriers[1].texture, resolved);
    EXPECT_EQ(barriers[2]->texture_barriers[1].layout, RenderTextureLayout::RESOLVE_DEST);
    auto resolve = list.find("resolveTexture");
    EXPECT_EQ(resolve[0]->object, resolved);
    EXPECT_EQ(resolve[0]->source, msaa);
    EXPECT_EQ(barriers[3]->stages, RenderBarrierStage::GRAPHICS);
    EXPECT_EQ(barriers[3]->texture_barriers[0].texture, resolved);
    EXPECT_EQ(barriers[3]->texture_barriers[0].layout, RenderTextureLayout::SHADER_READ);
    auto framebuffers = list.find("setFramebuffer");
    // The quad goes to a framebuffer of the renderer's own; the caller's is bound just for the
    // composite.
    EXPECT_NE(framebuffers[0]->object, framebuffer.get());
    EXPECT_EQ(framebuffers[1]->object, framebuffer.get());
    // Alpha has to be cleared to 0. Where no UI was drawn, the composite then adds nothing and
    // keeps 1 - 0, the whole, of what the framebuffer already held.
    const RecordedCall* clear = list.find("clearColor")[0];
    EXPECT_EQ(clear->color.a, 0.0f);

    // The target holds premultiplied colour: one, not source alpha.
    const auto* composite = static_cast<const RecordingPipeline*>(impl->get_composite_pipeline());
    EXPECT_EQ(composite->desc.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(composite->desc.renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC_ALPHA);
    // This blend is what makes the target premultiplied. Over the cleared target, a colour of 0.8
    // at alpha 0.5 is stored as 0.4, and the composite adds that 0.4 unchanged; weighting by
    // source alpha a second time would darken it to 0.2.
    const auto* drawn = static_cast<const RecordingPipeline*>(impl->get_msaa_pipeline());
    EXPECT_EQ(drawn->desc.renderTargetBlend[0].srcBlend, RenderBlend::SRC_ALPHA);
    EXPECT_EQ(drawn->desc.multisampling.sampleCount, 8u);
    const RecordedCall* triangle = list.find("drawInstanced")[0];
    // The composite is a single triangle without indices; the first recorded value is its vertex
    // count.
    EXPECT_EQ(triangle->values[0], 3u);
}

TEST_F(UiRenderer, OneSampleWithoutHdrDrawsStraightIntoTheCallersFramebuffer) {
    init();
    EXPECT_EQ(impl->get_msaa_pipeline(), nullptr);
    frame();
    // There is no setFramebuffer and no clear on this path, so the caller must have bound its
    // framebuffer before the draws. The one barrier makes the quad's texture readable.
    EXPECT_EQ(sequence(list), (std::vector<std::string>{"setPipeline", "setGraphicsPipelineLayout", "barriers",
                                                        "drawIndexedInstanced"}));
    EXPECT_EQ(list.find("setPipeline")[0]->object, impl->get_ui_pipeline());
    EXPECT_FALSE(impl->is_using_intermediate());
    EXPECT_EQ(impl->get_vertex_buffer().mapped, nullptr);  // unmapped at the end of the frame
}

TEST_F(UiRenderer, HdrTurnsTheNextFrameIntermediateAndCompositesWithTheSdrScale) {
    init();
    frame();
    // Changed after a finished frame and with no second init: the renderer has to ask the services
    // again when the next frame runs.
    hdr_on = true;
    sdr_scale = 2.5f;
    frame();
    EXPECT_TRUE(impl->is_using_intermediate());
    auto pipelines = list.find("setPipeline");
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0]->object, impl->get_ui_pipeline());
    EXPECT_EQ(pipelines[1]->object, impl->get_hdr_pipeline());
    // With one sample there is nothing to resolve, so the intermediate target is read by the
    // composite directly.
    EXPECT_EQ(list.find("resolveTexture").size(), 0u);
    const auto* hdr = static_cast<const RecordingPipeline*>(impl->get_hdr_pipeline());
    EXPECT_EQ(hdr->desc.renderTargetFormat[0], RenderFormat::R16G16B16A16_FLOAT);
    // The composite's constants are the last ones recorded. They are 4 bytes longer than the 72 of
    // an ordinary draw, and those 4 bytes, at offset 72, hold the scale as a float.
    const RecordedCall* constants = list.find("setGraphicsPushConstants").back();
    ASSERT_EQ(constants->data.size(), 76u);
    float scale = 0;
    std::memcpy(&scale, constants->data.data() + 72, 4);
    EXPECT_EQ(scale, 2.5f);
    float identity[16];
    std::memcpy(identity, constants->data.data(), 64);
    // Elements 0 and 5 are the x and y scale and 12 is the x offset. The pixel projection of a 64
    // wide frame would have 2/64 and -1 in the first and last of these, so the checks tell the two
    // matrices apart.
    EXPECT_EQ(identity[0], 1.0f);
    EXPECT_EQ(identity[5], 1.0f);
    EXPECT_EQ(identity[12], 0.0f);
}

TEST_F(UiRenderer, IntermediateTargetsAreRebuiltOnlyWhenTheSizeChanges) {
    init(1 | 8);
    frame(64, 32);
    const size_t made = device.textures.size();
    const RenderTexture* first = impl->get_resolved_target();
    // The same size must make no texture and return the same target. `first` is compared here and
    // not after the resize, which replaces the target it points to.
    frame(64, 32);
    EXPECT_EQ(device.textures.size(), made);
    EXPECT_EQ(impl->get_resolved_target(), first);
    frame(80, 40);
    EXPECT_EQ(device.textures.size(), made + 2);  // resolved and multisampled
    EXPECT_EQ(impl->get_resolved_target()->getDesc().width, 80u);
    EXPECT_EQ(impl->get_msaa_target()->getDesc().height, 40u);
}

TEST_F(UiRenderer, ProjectionMapsPixelsToClipSpace) {
    init();
    list.begin();
    ui.start(&list, 200, 100);
    draw();
    ui.end(&list, framebuffer.get());
    const RecordedCall* constants = list.find("setGraphicsPushConstants")[0];
    ASSERT_EQ(constants->data.size(), 72u);
    // The matrix is the first 64 bytes, with the offsets in elements 12 and 13. For 200x100, m[0]
    // is 2/200 = 0.01 and m[5] is -2/100 = -0.02, so the far corner gives 0.01 * 200 - 1 = 1 and
    // -0.02 * 100 + 1 = -1.
    float m[16];
    std::memcpy(m, constants->data.data(), 64);
    // (x, y) -> (2x/w - 1, 1 - 2y/h): pixel (200, 100) is the bottom-right corner.
    EXPECT_FLOAT_EQ(m[0] * 200 + m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[5] * 100 + m[13], -1.0f);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 1.0f);
}

TEST_F(UiRenderer, RowPitchPadsRowsTo256Bytes) {
    struct Case {
        uint32_t row_bytes, padded, padding;
        bool needed;
    };
    // Sizes round up to a multiple of 256: 800 becomes 4 * 256 = 1024 with 224 bytes of padding,
    // and 257 becomes 512. A size already on a multiple stays as it is and must not gain another
    // 256.
    for (const Case& c : {Case{800, 1024, 224, true}, Case{256, 256, 0, false}, Case{4, 256, 252, true},
                          Case{512, 512, 0, false}, Case{257, 512, 255, true}}) {
        // Both outputs start at 0, so the 256 and 512 cases also show that the padded width is
        // written when the function returns false.
        uint32_t padded = 0, padding = 0;
        EXPECT_EQ(zarnetui::CalculateTextureRowWidthPadding(c.row_bytes, padded, padding), c.needed) << c.row_bytes;
        EXPECT_EQ(padded, c.padded) << c.row_bytes;
        EXPECT_EQ(padding, c.padding) << c.row_bytes;
    }
}

TEST_F(UiRenderer, GeneratedTexturesAreUploadedRowByRowAtThePaddedPitch) {
    init();
    // The third number is the expected pitch in pixels. A row of 200 pixels is 800 bytes, padded
    // to 1024, which is 256 pixels; a row of 64 pixels is exactly 256 bytes and stays 64.
    for (auto [width, height, row_width] : {std::tuple{200, 100, 256u}, std::tuple{64, 64, 64u}}) {
        std::vector<Rml::byte> pixels(size_t(width) * height * 4);
        // i * 7 alone repeats every 256 bytes, which is one whole row of the 64 wide image. The i
        // / 800 term shifts the pattern further down, so the last row differs from the first and a
        // row taken from the wrong place shows up.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = Rml::byte(i * 7 + i / 800);
        Rml::TextureHandle handle = 0;
        ASSERT_TRUE(impl->GenerateTexture(handle, pixels.data(), {width, height}));
        // Handles 0 and 1 are built in, for the white texture and for names that were not found,
        // so new textures start at 2.
        EXPECT_GE(handle, 2u);
        RecordingQueue* copy = device.queues[0];
        ASSERT_EQ(copy->type, RenderCommandListType::COPY);
        // The upload is submitted on the device's copy queue and not on the frame's command list,
        // so it works with no frame open. The last submission is the one for this pass of the
        // loop.
        const std::vector<RecordedCall>& calls = copy->submissions.back();
        const RecordedCall* copied = nullptr;
        for (const RecordedCall& call : calls) {
            if (call.name == "copyTextureRegion") copied = &call;
        }
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->source_location.placedFootprint.rowWidth, row_width);
        EXPECT_EQ(copied->source_location.placedFootprint.width, uint32_t(width));
        const auto* upload = static_cast<const RecordingBuffer*>(copied->source_location.buffer);
        // Row 1 starts one padded row in.
        EXPECT_EQ(0, std::memcmp(upload->bytes.data() + row_width * 4, pixels.data() + width * 4, size_t(width) * 4));
        // A wrong pitch drifts further with each row, so the last row is checked too. For 200x100
        // it starts at 1024 * 99 = 101376 in the upload buffer and at 800 * 99 = 79200 in the
        // source.
        EXPECT_EQ(0, std::memcmp(upload->bytes.data() + size_t(row_width) * 4 * (height - 1),
                                 pixels.data() + size_t(width) * 4 * (height - 1), size_t(width) * 4));
    }
}

TEST_F(UiRenderer, EmptyGeneratedTexturesAreTheWhiteHandleAndMakeNothing) {
    init();
    const size_t made = device.textures.size();
    // 99 is there to be overwritten: a zero width counts as success and sets the white handle. The
    // size has to be judged before the pixels are read, since the pointer is null. A negative size
    // fails instead.
    Rml::TextureHandle handle = 99;
    EXPECT_TRUE(impl->GenerateTexture(handle, nullptr, {0, 16}));
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(device.textures.size(), made);
    EXPECT_FALSE(impl->GenerateTexture(handle, nullptr, {-4, 16}));
}

TEST_F(UiRenderer, ImageSourcesLoadByNameFirstQueuedWins) {
    init();
    Rml::TextureHandle handle = 0;
    Rml::Vector2i size;
    // An unknown name is no failure: the call succeeds with the placeholder handle and a size of
    // 1x1.
    ASSERT_TRUE(impl->LoadTexture(handle, size, "missing"));
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(size, Rml::Vector2i(1, 1));

    // The two images differ in size, so the 2x3 reported below tells which one was kept. The
    // second call returns true as well, although its pixels are not used.
    ASSERT_TRUE(ui.queue_image_from_bytes_rgba32("?pic", std::vector<char>(2 * 3 * 4, 'a'), 2, 3));
    ASSERT_TRUE(ui.queue_image_from_bytes_rgba32("?pic", std::vector<char>(5 * 5 * 4, 'b'), 5, 5));
    ASSERT_TRUE(impl->LoadTexture(handle, size, "?pic"));
    EXPECT_GE(handle, 2u);
    EXPECT_EQ(size, Rml::Vector2i(2, 3));
    // The image stays: the same name loads again as a new texture.
    Rml::TextureHandle again = 0;
    ASSERT_TRUE(impl->LoadTexture(again, size, "?pic"));
    EXPECT_NE(again, handle);
}

// Refusal happens at two points. Raw pixels are measured against their dimensions when queued, and
// 2x2 pixels of 4 bytes need 16 bytes, so 15 are one too few. Image files are queued unread and
// fail when they are loaded.
TEST_F(UiRenderer, ImagesThatCannotBecomeTexturesAreRefused) {
    init();
    // Raw pixels are checked when queued, in 64 bits (65536 x 65536 x 4 wraps in 32).
    EXPECT_FALSE(ui.queue_image_from_bytes_rgba32("?short", std::vector<char>(15), 2, 2));
    EXPECT_FALSE(ui.queue_image_from_bytes_rgba32("?wrap", std::vector<char>(16), 65536, 65536));
    EXPECT_FALSE(ui.queue_image_from_bytes_rgba32("?empty", {}, 0, 4));
    Rml::TextureHandle handle = 0;
    Rml::Vector2i size;
    ASSERT_TRUE(impl->LoadTexture(handle, size, "?short"));
    EXPECT_EQ(handle, 1u);  // never queued: the placeholder

    // Bytes that decode as no image: false, outputs untouched.
    ASSERT_TRUE(ui.queue_image_from_bytes_file("?text", std::vector<char>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'}));
    handle = 77;
    size = {3, 4};
    // Unlike a name that was never queued, which yields the placeholder, a queued file that does
    // not decode makes the load fail.
    EXPECT_FALSE(impl->LoadTexture(handle, size, "?text"));
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(size, Rml::Vector2i(3, 4));

    // Without init there is nothing to queue into, and the call has to say so by returning false.
    RmlRenderInterface_Lumir none;
    EXPECT_FALSE(none.queue_image_from_bytes_file("?x", {'a'}));
}

TEST_F(UiRenderer, ThumbnailsAreDecodedWithinBoundsAndKeptAtTheSizeTheyAreDrawn) {
    init();
    // Queuing must succeed for the bad files too, because the bounds are applied during the load.
    const auto queue = [&](const std::string& name, const std::vector<uint8_t>& png) {
        EXPECT_TRUE(ui.queue_image_from_bytes_file(name, std::vector<char>(png.begin(), png.end())));
    };
    queue("?/mods/fine/thumb", zarnet_test::png_of_one_colour(16, 16, 40, 160, 220));
    queue("?/mods/wide/thumb", zarnet_test::png_of_one_colour(960, 480, 40, 160, 220));
    queue("?/mods/huge/thumb", zarnet_test::png_of_one_colour(16384, 16384, 40, 160, 220));
    // The header is small enough to pass a check on dimensions, so the stream itself has to be
    // limited. It inflates to 64 MiB, while 4 rows of one filter byte and 4 * 4 pixel bytes make 4
    // * 17 = 68.
    queue("?/mods/bomb/thumb", zarnet_test::png_with_zero_stream(4, 4, 64u << 20));
    queue("?/game/g/thumb", {'j', 'u', 'n', 'k'});
    Rml::TextureHandle handle = 0;
    Rml::Vector2i size;
    // As before for a small one; a larger one is kept at 120 dp on a 2160-line display.
    ASSERT_TRUE(impl->LoadTexture(handle, size, "?/mods/fine/thumb"));
    EXPECT_EQ(size, Rml::Vector2i(16, 16));
    // The longer side is brought to 240 and the other follows: 960x480 divided by 4 is 240x120.
    ASSERT_TRUE(impl->LoadTexture(handle, size, "?/mods/wide/thumb"));
    EXPECT_EQ(size, Rml::Vector2i(240, 120));

    // Counted after the two good loads, so that the three refused ones must add no texture.
    const size_t made = device.textures.size();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(impl->LoadTexture(handle, size, "?/mods/huge/thumb"));
    EXPECT_FALSE(impl->LoadTexture(handle, size, "?/mods/bomb/thumb"));
    EXPECT_FALSE(impl->LoadTexture(handle, size, "?/game/g/thumb"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device.textures.size(), made);
    // The middle part of the queued name ends up in the message: "?/mods/huge/thumb" is reported
    // as mod "huge" and "?/game/g/thumb" as the game "g".
    for (const char* line : {
             "[zarnetui] Refused the thumbnail of mod \"huge\": the PNG image is 16384x16384, larger than 4096 on a "
             "side\n",
             "[zarnetui] Refused the thumbnail of mod \"bomb\": the PNG data is not valid (it inflates past the 68 "
             "bytes its 4x4 header implies)\n",
             "[zarnetui] Refused the thumbnail of the game \"g\": the file is not an image\n"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
}

TEST(UiImages, ScalingDownAveragesAreasWeightedByAlpha) {
    // 480 x 2: red on the left; on the right, clear black and white columns by turns.
    zarnetui::DecodedImage image{480, 2, {}};
    for (uint32_t y = 0; y < 2; y++) {
        for (uint32_t x = 0; x < 480; x++) {
            const bool left = x < 240, white = x % 2 == 0;
            image.rgba.insert(image.rgba.end(), left    ? std::initializer_list<uint8_t>{255, 0, 0, 255}
                                                : white ? std::initializer_list<uint8_t>{255, 255, 255, 255}
                                                        : std::initializer_list<uint8_t>{0, 0, 0, 0});
        }
    }
    // Halving 480x2 makes each output texel the average of a 2x2 block. On the right a block holds
    // two white and two clear texels: alpha is 510 / 4 = 127.5, rounded to 128, and the colour,
    // weighted by alpha, stays 255. A plain average would turn it grey.
    zarnetui::fit_image_within(image, 240);
    ASSERT_EQ(image.width, 240u);
    ASSERT_EQ(image.height, 1u);
    ASSERT_EQ(image.rgba.size(), 240u * 4);
    EXPECT_EQ(std::vector<uint8_t>(image.rgba.begin(), image.rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The clear texels leave the colour white and halve the coverage.
    EXPECT_EQ(std::vector<uint8_t>(image.rgba.end() - 4, image.rgba.end()), (std::vector<uint8_t>{255, 255, 255, 128}));

    // Shrinking by a fraction keeps one colour exact.
    zarnetui::DecodedImage odd{300, 7, {}};
    for (int i = 0; i < 300 * 7; i++) odd.rgba.insert(odd.rgba.end(), {40, 160, 220, 255});
    // The scale is 240 / 300 = 0.8, and 7 * 0.8 = 5.6 gives 6 rows. An output texel then covers
    // 1.25 source columns and 7/6 rows, so the partial weights have to add up without shifting a
    // channel by even one.
    zarnetui::fit_image_within(odd, 240);
    ASSERT_EQ(odd.width, 240u);
    ASSERT_EQ(odd.height, 6u);
    for (size_t i = 0; i < odd.rgba.size(); i += 4) {
        ASSERT_EQ(std::vector<uint8_t>(odd.rgba.begin() + i, odd.rgba.begin() + i + 4),
                  (std::vector<uint8_t>{40, 160, 220, 255}))
            << i;
    }
}

// Files written by an encoder, each at its format's tightest packing (one
// colour, the fewest bits a pixel), decode; headers whose bytes could not
// hold their pixels are refused before stb_image allocates them (it would
// take the missing data for zeros and accept them).
TEST(UiImages, OtherFormatsAreRefusedWhenTheirBytesCannotHoldTheirPixels) {
    constexpr int side = 2048;
    // Collects the output of an stb writer. The callback is a plain function pointer and can
    // capture nothing, so `out` travels through the context argument, and chunks are appended
    // because a writer may deliver a file in several calls.
    const auto written = [](auto write) {
        std::vector<uint8_t> out;
        write(
            [](void* context, void* data, int size) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(context);
                bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &out);
        return out;
    };
    const std::vector<uint8_t> grey(size_t(side) * side, 90);
    const std::vector<float> radiance(size_t(side) * side * 3, 0.5f);
    const std::vector<uint8_t> jpeg = written(
        [&](auto put, void* out) { stbi_write_jpg_to_func(put, out, side, side, 1, grey.data(), 50); });
    const std::vector<uint8_t> tga = written(
        [&](auto put, void* out) { stbi_write_tga_to_func(put, out, side, side, 1, grey.data()); });
    const std::vector<uint8_t> hdr = written(
        [&](auto put, void* out) { stbi_write_hdr_to_func(put, out, side, side, 3, radiance.data()); });
    // One bit a pixel, every pixel palette entry 1.
    std::vector<uint8_t> bmp = {'B', 'M'};
    // Appends the lowest `bytes` bytes of `v`, low byte first, as BMP stores its numbers.
    const auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) bmp.push_back(uint8_t(v >> (8 * i)));
    };
    // In order: file size, reserved, offset of the pixels, info header size, width, height, planes
    // and bits a pixel. The offset 62 is 14 + 40 bytes of headers plus two palette entries of 4. A
    // row is 2048 / 8 = 256 bytes, already a multiple of 4, so no row padding is needed.
    le(62 + side * side / 8, 4), le(0, 4), le(62, 4), le(40, 4), le(side, 4), le(side, 4), le(1, 2), le(1, 2);
    // The rest of the info header; zeros here mean no compression and a palette of the full two
    // entries.
    for (int i = 0; i < 6; i++) le(0, 4);
    le(0, 4), le(0x00FFFFFF, 4);
    bmp.insert(bmp.end(), size_t(side) * side / 8, 0xFF);
    const std::string pnm_head = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    std::vector<uint8_t> pnm(pnm_head.begin(), pnm_head.end());
    pnm.insert(pnm.end(), grey.begin(), grey.end());

    using Written = std::pair<const char*, const std::vector<uint8_t>*>;
    for (const auto& [name, file] : {Written{"JPEG", &jpeg}, Written{"TGA", &tga}, Written{"HDR", &hdr},
                                     Written{"1-bit BMP", &bmp}, Written{"PNM", &pnm}}) {
        SCOPED_TRACE(std::string(name) + " of " + std::to_string(file->size()) + " bytes");
        zarnetui::DecodedImage image;
        std::string error;
        ASSERT_TRUE(zarnetui::decode_image_file(file->data(), file->size(), image, error)) << error;
        // Decoding also shrinks the image, so the square of 2048 comes back at the kept size on
        // both sides.
        EXPECT_EQ(image.width, zarnetui::max_kept_side);
        EXPECT_EQ(image.height, zarnetui::max_kept_side);
    }

    using zarnet_test::HeaderOnlyFormat;
    std::vector<std::vector<uint8_t>> refused;
    for (HeaderOnlyFormat format :
         {HeaderOnlyFormat::Jpeg, HeaderOnlyFormat::Gif, HeaderOnlyFormat::Bmp, HeaderOnlyFormat::Tga}) {
        // 4096 on a side is not larger than the limit named in the thumbnail message, so the
        // refusal has to come from comparing the byte count with the declared pixels.
        refused.push_back(zarnet_test::image_header_without_data(format, 4096, 4096));
    }
    // The headers stay whole and still declare 2048x2048, but 262175 of the 524350 bytes are left.
    refused.emplace_back(bmp.begin(), bmp.begin() + std::ptrdiff_t(bmp.size() / 2));
    for (const std::vector<uint8_t>& file : refused) {
        zarnetui::DecodedImage image;
        std::string error;
        EXPECT_FALSE(zarnetui::decode_image_file(file.data(), file.size(), image, error));
        // The halved BMP is recognised by its length, as it is the one entry that declares 2048
        // and not 4096.
        const std::string declared = file.size() == bmp.size() / 2 ? "2048x2048" : "4096x4096";
        EXPECT_EQ(error, "the image data is not valid (its " + std::to_string(file.size()) + " bytes cannot hold the " +
                             declared + " pixels its header declares)");
        EXPECT_TRUE(image.rgba.empty());
    }
}

TEST_F(UiRenderer, GeometryThatOutgrowsTheBufferMovesOnAndTheOldOneLivesToTheNextFrame) {
    init();
    list.begin();
    ui.start(&list, 64, 32);
    draw(4);
    const RenderBuffer* first = static_cast<const RenderBuffer*>(list.find("setVertexBuffers")[0]->object);
    // Taken after the first draw, so the buffers that draw needed are already counted and the
    // difference below comes from the growth alone.
    const int live = device.live_buffers;
    draw(600);  // 12000 bytes: more than the 10240 of the first buffer
    auto views = list.find("setVertexBuffers");
    EXPECT_NE(views[1]->object, first);
    EXPECT_EQ(views[1]->values[2], 0u);  // written at the start of the new buffer
    // The new capacity is one and a half times the bytes used so far plus the new ones. Four
    // vertices of 20 bytes are 80, so (80 + 12000) * 3 / 2 = 18120.
    EXPECT_EQ(impl->get_vertex_buffer().capacity, uint32_t((80 + 12000) * 3 / 2));
    EXPECT_EQ(device.live_buffers, live + 1);  // the old one is kept for the draws recorded with it
    ui.end(&list, framebuffer.get());
    list.begin();
    ui.start(&list, 64, 32);
    // Starting the next frame frees the replaced buffer, which brings the count back to what it
    // was before the growth.
    EXPECT_EQ(device.live_buffers, live);
    EXPECT_EQ(impl->stale_count(), 0u);
    ui.end(&list, framebuffer.get());
}

TEST_F(UiRenderer, ReleasedTexturesLiveUntilTheNextFrameAndAreNotDrawn) {
    init();
    std::vector<Rml::byte> pixels(8 * 8 * 4, 255);
    Rml::TextureHandle handle = 0;
    ASSERT_TRUE(impl->GenerateTexture(handle, pixels.data(), {8, 8}));
    list.begin();
    ui.start(&list, 64, 32);
    draw(4, 0);
    draw(4, handle);
    const int live = device.live_textures;
    // Released in the middle of a frame that has already recorded a draw with it. The handle stops
    // working at once, but the texture has to outlive the recorded draw.
    impl->ReleaseTexture(handle);
    impl->ReleaseTexture(0);  // the built-in textures stay
    EXPECT_EQ(device.live_textures, live);
    EXPECT_FALSE(impl->has_texture(handle));
    EXPECT_TRUE(impl->has_texture(0));
    // A draw with a released handle records nothing; it does not fall back to the white texture.
    const size_t draws = list.find("drawIndexedInstanced").size();
    draw(4, handle);
    EXPECT_EQ(list.find("drawIndexedInstanced").size(), draws);
    ui.end(&list, framebuffer.get());
    list.begin();
    ui.start(&list, 64, 32);
    // One fewer, not two: releasing handle 0 had no effect.
    EXPECT_EQ(device.live_textures, live - 1);
    ui.end(&list, framebuffer.get());
}

TEST_F(UiRenderer, ScissorsStayInsideTheTarget) {
    init();
    list.begin();
    ui.start(&list, 64, 32);
    impl->EnableScissorRegion(true);
    // The arguments are x, y, width and height, while the recorded rectangle holds edges. From -10
    // a width of 30 ends at 20, and from 5 a height of 100 would end at 105; clamping to 64x32
    // gives 0, 5, 20, 32. Moving the left edge to 0 must not push the right edge to 30.
    impl->SetScissorRegion(-10, 5, 30, 100);
    draw();
    ui.end(&list, framebuffer.get());
    const RenderRect rect = list.find("setScissors")[0]->rect;
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 5);
    EXPECT_EQ(rect.right, 20);
    EXPECT_EQ(rect.bottom, 32);
}

TEST_F(UiRenderer, AnInterfaceWithoutSpirvIsRefused) {
    rhi.capabilities.shaderFormat = RenderShaderFormat::METAL;
    // ui.init is called directly because the fixture's init would go on to use the renderer. After
    // the exception no interface may be handed out, and TearDown still has to be able to reset
    // this renderer.
    EXPECT_THROW(ui.init(&rhi, &device), std::runtime_error);
    EXPECT_EQ(ui.get_rml_interface(), nullptr);
}

}  // namespace
