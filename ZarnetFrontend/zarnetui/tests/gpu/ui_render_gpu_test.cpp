// The UI's render interface on lavapipe: the direct path's pixels, uploads
// at a padded row pitch, the placeholder of a missing image, and the HDR
// composite into a 16-bit float target.

#include <gtest/gtest.h>
#include <zarnetui_testing/ui_test_host.hpp>

#include <cmath>
#include <cstring>

#include "core/ui_renderer_impl.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zarnetui/ui_renderer.hpp"

namespace {

using namespace orvane;
using zarnetui::RmlRenderInterface_Lumir;
using zarnetui_testing::UiTestHost;

// Drives the render interface by hand with a few coloured and textured quads and checks single
// pixels read back from an offscreen target. Each test builds a host with its own format and
// background, initialises the interface on that host's device, then records between start and end
// inside a render callback. The pixels are read only after the callback has returned. The expected
// HDR values are computed on the CPU by the two conversion helpers here, so they don't depend on
// the shader.
float half_to_float(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    // Zero and subnormals have no implicit leading bit, so the mantissa counts steps of 2^-24.
    if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
    // NaN patterns also come back as infinity, since the mantissa is ignored here.
    if (exponent == 31) return sign * INFINITY;
    // The implicit bit adds 1024. For 0x4000 the exponent is 16 and the mantissa 0, giving 1024 *
    // 2^-9 = 2.0.
    return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Two triangles over [x0, x1) x [y0, y1) in pixels.
void quad(RmlRenderInterface_Lumir& ui, float x0, float y0, float x1, float y1, Rml::Colourb colour,
          Rml::TextureHandle texture = 0) {
    Rml::Vertex v[4] = {{{x0, y0}, colour, {0, 0}}, {{x1, y0}, colour, {1, 0}}, {{x1, y1}, colour, {1, 1}},
                        {{x0, y1}, colour, {0, 1}}};
    // Both triangles share the diagonal from corner 0 to corner 2.
    int indices[6] = {0, 1, 2, 0, 2, 3};
    ui.get_impl()->RenderGeometry(v, 4, indices, 6, texture, {0, 0});
}

class UiRenderGpu : public ::testing::Test {
protected:
    void TearDown() override {
        // Goes before the host because the interface was initialised on the host's device.
        // Messages are read after this, so any raised by the release also fail the test.
        ui.reset();
        // Null if the test ended before make_host.
        if (host) {
            for (const std::string& message : host->validation_messages()) ADD_FAILURE() << "Vulkan: " << message;
        }
        host.reset();
        // The services are global, so the HDR callbacks would otherwise stay installed for the
        // next test.
        zarnetui::set_renderer_services({});
    }

    // The 64 x 32 size is repeated in the start calls and in the HDR test's byte offsets; change
    // them together.
    void make_host(RenderFormat format, RenderColor background) {
        UiTestHost::Options options;
        options.width = 64;
        options.height = 32;
        options.format = format;
        options.background = background;
        host = std::make_unique<UiTestHost>(options);
    }

    std::unique_ptr<UiTestHost> host;
    RmlRenderInterface_Lumir ui;
};

TEST_F(UiRenderGpu, DirectPathBlendsOverTheFrameAndUploadsPaddedRows) {
    make_host(RenderFormat::B8G8R8A8_UNORM, {0.0f, 0.0f, 1.0f, 1.0f});
    ui.init(host->render_interface(), host->device());
    ASSERT_EQ(ui.get_impl()->get_multisampling().sampleCount, 1u) << "lavapipe offers no 8 samples";

    // A 200 x 100 texture (800-byte rows, uploaded at 1024) whose texel
    // colour encodes its column and row.
    std::vector<Rml::byte> pixels(200 * 100 * 4);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 200; x++) {
            Rml::byte* p = &pixels[size_t(y * 200 + x) * 4];
            p[0] = Rml::byte(x);
            // Doubling still fits a byte: the last row, 99, gives 198.
            p[1] = Rml::byte(y * 2);
            p[2] = 0;
            p[3] = 255;
        }
    }
    Rml::TextureHandle texture = 0;
    ASSERT_TRUE(ui.get_impl()->GenerateTexture(texture, pixels.data(), {200, 100}));

    host->render([&](RenderCommandList* list, RenderFramebuffer* framebuffer) {
        ui.start(list, 64, 32);
        quad(ui, 0, 0, 16, 16, {255, 0, 0, 128});     // half-transparent red over blue
        quad(ui, 16, 0, 32, 16, {255, 255, 255, 255}, 1);  // the missing image's placeholder
        // The texture's texel (150, 75) stretched over one pixel at (40, 8):
        // texture coordinates at its centre.
        Rml::Vertex v[4] = {{{40, 8}, {255, 255, 255, 255}, {150.5f / 200, 75.5f / 100}},
                            {{41, 8}, {255, 255, 255, 255}, {150.5f / 200, 75.5f / 100}},
                            {{41, 9}, {255, 255, 255, 255}, {150.5f / 200, 75.5f / 100}},
                            {{40, 9}, {255, 255, 255, 255}, {150.5f / 200, 75.5f / 100}}};
        int indices[6] = {0, 1, 2, 0, 2, 3};
        ui.get_impl()->RenderGeometry(v, 4, indices, 6, texture, {0, 0});
        ui.end(list, framebuffer);
    });
    const zrml_testing::Image image = host->read_target();
    const Rml::Colourb blended = image.At(4, 4);
    // Red is 255 * 128/255 = 128, and the blue frame keeps 255 * 127/255 = 127.
    EXPECT_NEAR(blended.red, 128, 2);
    EXPECT_EQ(blended.green, 0);
    EXPECT_NEAR(blended.blue, 127, 2);
    EXPECT_EQ(image.At(20, 4), Rml::Colourb(0, 0, 255, 255));  // placeholder draws nothing visible
    // Expects red 150 from column 150 and green 75 * 2 = 150. Row 75 exposes a wrong pitch:
    // tightly packed rows read at 1024 bytes would land on source row 96 and give green 192.
    const Rml::Colourb texel = image.At(40, 8);
    EXPECT_NEAR(texel.red, 150, 1);
    EXPECT_NEAR(texel.green, 150, 1);
    EXPECT_EQ(image.At(50, 20), Rml::Colourb(0, 0, 255, 255));
}

TEST_F(UiRenderGpu, HdrCompositeWritesLinearLightScaledToSdrBrightness) {
    make_host(RenderFormat::R16G16B16A16_FLOAT, {0.0f, 0.0f, 0.0f, 1.0f});
    zarnetui::RendererServices services;
    services.hdr_active = [] { return true; };
    services.hdr_sdr_scale = [] { return 2.0f; };
    zarnetui::set_renderer_services(services);
    ui.init(host->render_interface(), host->device());

    host->render([&](RenderCommandList* list, RenderFramebuffer* framebuffer) {
        ui.start(list, 64, 32);
        quad(ui, 0, 0, 16, 16, {255, 128, 0, 255});
        quad(ui, 16, 0, 32, 16, {64, 255, 255, 128});
        ui.end(list, framebuffer);
    });
    EXPECT_TRUE(ui.get_impl()->is_using_intermediate());
    const std::vector<uint8_t> bytes = host->read_target_bytes();
    auto texel = [&](int x, int y) {
        std::array<float, 4> out{};
        for (int c = 0; c < 4; c++) {
            uint16_t h = 0;
            // Four 2-byte channels make 8 bytes a texel, in rows without padding: texel (20, 4)
            // starts at (4 * 64 + 20) * 8 = 2208.
            std::memcpy(&h, &bytes[(size_t(y) * 64 + x) * 8 + c * 2], 2);
            out[c] = half_to_float(h);
        }
        return out;
    };
    const auto opaque = texel(4, 4);
    EXPECT_NEAR(opaque[0], 2.0f, 0.01f);
    EXPECT_NEAR(opaque[1], srgb_to_linear(128 / 255.0f) * 2.0f, 0.01f);
    EXPECT_NEAR(opaque[2], 0.0f, 0.001f);
    // Half coverage: the colour is un-premultiplied before the curve, then
    // blended by its alpha over the black frame.
    const auto half = texel(20, 4);
    const float alpha = 128 / 255.0f;
    EXPECT_NEAR(half[0], srgb_to_linear(64 / 255.0f) * 2.0f * alpha, 0.02f);
    // Full green stays 1.0 through the curve, so this is about 1.0. Applying the curve to the
    // premultiplied 0.502 would give about 0.43 instead.
    EXPECT_NEAR(half[1], 2.0f * alpha, 0.02f);
    const auto untouched = texel(50, 20);
    // Exact comparison, because no quad covers this pixel and the composite must leave the
    // background unchanged.
    EXPECT_EQ(untouched[0], 0.0f);
    EXPECT_EQ(untouched[3], 1.0f);
}

}  // namespace
