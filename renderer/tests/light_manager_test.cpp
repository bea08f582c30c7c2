#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "lumir/lumir_light_manager.h"
#include "lumir_test_renderer.h"

using namespace Lumir;

namespace {

// A light record as the RSP holds it: guest byte A at host offset A ^ 3.
std::array<uint8_t, 16> lightRecord(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t marker = 0) {
    std::array<uint8_t, 16> record{};
    const uint8_t guest[16] = {r, g, b, marker, r, g, b, 0, uint8_t(x), uint8_t(y), uint8_t(z), 0, 0, 0, 0, 0};
    for (uint32_t a = 0; a < 16; a++) record[a ^ 3] = guest[a];
    return record;
}

void expectFloat3(const interop::float3 &v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

} // namespace

TEST(LightManager, EmptyManagerGivesTheFallbackSun) {
    LightManager m;
    const interop::PointLight sun = m.estimatedSunLight(2.0f, 1000.0f);
    const float n = 1000.0f / std::sqrt(1.25f);
    expectFloat3(sun.position, 0.5f * n, 1.0f * n, 0.0f);
    expectFloat3(sun.direction, 0.5f, 1.0f, 0.0f);
    expectFloat3(sun.diffuseColor, 1.6f, 1.4f, 1.2f);
    expectFloat3(sun.specularColor, 0.8f, 0.7f, 0.6f);
    EXPECT_EQ(std::bit_cast<uint32_t>(sun.attenuationRadius), 0x51BA43B7u);
    EXPECT_FLOAT_EQ(sun.pointRadius, 10.0f);
    EXPECT_EQ(sun.spotFalloffCosine, 1.0f);
    EXPECT_EQ(sun.spotMaxCosine, 1.0f);
    EXPECT_EQ(sun.shadowOffset, 0.0f);
    EXPECT_EQ(sun.attenuationExponent, 1.0f);
    EXPECT_EQ(sun.flickerIntensity, 0.0f);
    EXPECT_EQ(sun.groupBits, 1u);
    // No ambient record: no ambient light rather than a division by zero.
    expectFloat3(m.estimatedAmbientLight(1.0f), 0.0f, 0.0f, 0.0f);
}

TEST(LightManager, SunFollowsWeightedDirections) {
    // Two dim lights from one direction outweigh one brighter light: counts
    // matter as well as intensity. White 255 has intensity 3; grey 0xB5
    // (0.7098) about 1.511 each, two of them 3.02.
    LightManager m;
    m.addDirectionalRecord(lightRecord(255, 255, 255, 0, 127, 0).data(), false);
    m.addDirectionalRecord(lightRecord(0xB5, 0xB5, 0xB5, 127, 0, 0).data(), false);
    m.addDirectionalRecord(lightRecord(0xB5, 0xB5, 0xB5, 127, 0, 0).data(), false);
    ASSERT_EQ(m.directionalLights.size(), 2u);
    const interop::PointLight sun = m.estimatedSunLight(1.0f, 100.0f);
    expectFloat3(sun.direction, 1.0f, 0.0f, 0.0f);
    expectFloat3(sun.position, 100.0f, 0.0f, 0.0f);
    expectFloat3(sun.diffuseColor, 0xB5 / 255.0f, 0xB5 / 255.0f, 0xB5 / 255.0f);

    // Shared direction: colour is the intensity-weighted mean.
    LightManager mix;
    mix.addDirectionalRecord(lightRecord(255, 0, 0, 0, 0, 127).data(), false); // I = 1
    mix.addDirectionalRecord(lightRecord(0, 0, 255, 0, 0, 127).data(), false); // I = 1
    ASSERT_EQ(mix.directionalLights.size(), 1u);
    EXPECT_FLOAT_EQ(mix.directionalLights[0].weight, 2.0f);
    expectFloat3(mix.estimatedSunLight(1.0f, 1.0f).diffuseColor, 0.5f, 0.0f, 0.5f);

    // Directions one step apart stay separate; equal weights keep the first.
    LightManager tie;
    tie.addDirectionalRecord(lightRecord(255, 0, 0, 0, 126, 0).data(), false);
    tie.addDirectionalRecord(lightRecord(0, 255, 0, 0, 127, 0).data(), false);
    ASSERT_EQ(tie.directionalLights.size(), 2u);
    const interop::PointLight first = tie.estimatedSunLight(1.0f, 1.0f);
    expectFloat3(first.direction, 0.0f, 126.0f / 127.0f, 0.0f);
    expectFloat3(first.diffuseColor, 1.0f, 0.0f, 0.0f);

    // A black light makes an entry of weight 0, which is never chosen.
    LightManager black;
    black.addDirectionalRecord(lightRecord(0, 0, 0, 127, 0, 0).data(), false);
    ASSERT_EQ(black.directionalLights.size(), 1u);
    expectFloat3(black.estimatedSunLight(1.0f, 1.0f).direction, 0.5f, 1.0f, 0.0f);

    // A lit light with no direction still gives a finite sun, straight up.
    LightManager zero;
    zero.addDirectionalRecord(lightRecord(255, 255, 255, 0, 0, 0).data(), false);
    expectFloat3(zero.estimatedSunLight(1.0f, 50.0f).position, 0.0f, 50.0f, 0.0f);
}

TEST(LightManager, PointLightsSkippedOnlyWhenAsked) {
    const auto point = lightRecord(255, 255, 255, 0, 127, 0, 1);
    LightManager m;
    m.addDirectionalRecord(point.data(), true);
    EXPECT_TRUE(m.directionalLights.empty());
    m.addDirectionalRecord(point.data(), false);
    EXPECT_EQ(m.directionalLights.size(), 1u);
    // The ambient record ignores the marker.
    m.addAmbientRecord(point.data());
    m.addAmbientRecord(lightRecord(0, 0, 0, 0, 0, 0).data());
    expectFloat3(m.estimatedAmbientLight(2.0f), 1.0f, 1.0f, 1.0f);

    // Copies carry the list; reset empties it.
    LightManager copy = m;
    m.reset();
    EXPECT_TRUE(m.directionalLights.empty());
    EXPECT_EQ(m.ambientCount, 0);
    EXPECT_EQ(copy.directionalLights.size(), 1u);
    EXPECT_EQ(copy.ambientCount, 2);
}

TEST(LightManager, FlushedCallsFeedTheirProjection) {
    lumir_test::TestRenderer r;
    RSP &rsp = *r.state.rsp;
    r.state.rdp->setColorImage(0, 2, 320, 0x100000);
    const auto dir = lightRecord(255, 255, 255, 0, -127, 0);
    const auto ambient = lightRecord(51, 102, 153, 0, 0, 0);
    std::memcpy(rsp.lights[0], dir.data(), 16);
    std::memcpy(rsp.lights[1], dir.data(), 16);
    std::memcpy(rsp.lights[2], ambient.data(), 16);
    rsp.lightCount = 2;
    r.state.updateDrawStatusAttribute(DrawAttribute::Lights);
    r.state.rdp->fillRect(0, 0, 8, 8);
    r.state.flush();

    const Workload &w = r.workload();
    ASSERT_GE(w.fbPairs[0].projectionCount, 1u);
    const LightManager &m = w.fbPairs[0].projections[w.fbPairs[0].projectionCount - 1].lightManager;
    ASSERT_EQ(m.directionalLights.size(), 1u);
    EXPECT_FLOAT_EQ(m.directionalLights[0].weight, 6.0f);
    EXPECT_EQ(m.ambientCount, 1);
    expectFloat3(m.estimatedAmbientLight(1.0f), 0.2f, 0.4f, 0.6f);
}
