// The 3D families' command decoders, through display lists run by the
// interpreter over a fake guest memory; expected values are worked out by
// hand from the command encodings and the matrices written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::GuestImage;
using lumir_test::TestRenderer;
using namespace lumir_test::f3dex2;
namespace rdp = lumir_test::rdp;
using lumir_test::rdp::operator+;

namespace {
// One plain instance per family, so a test can choose a decoder by its microcode.
const GBIInstance TestF3D{"F3D test", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance TestF3DGOLDEN{"F3DGOLDEN test", GBIUCode::F3DGOLDEN, {0, 0, 0, 0}, false};
const GBIInstance TestF3DPD{"F3DPD test", GBIUCode::F3DPD, {0, 0, 0, 0}, false};
const GBIInstance TestF3DWAVE{"F3DWAVE test", GBIUCode::F3DWAVE, {0, 0, 0, 0}, false};
const GBIInstance TestF3DEX{"F3DEX test", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance TestF3DZEX2{"F3DZEX2 test", GBIUCode::F3DZEX2, {0, 0, 0, 0}, false};
const GBIInstance TestL3DEX2{"L3DEX2 test", GBIUCode::L3DEX2, {0, 0, 0, 0}, false};
// The only instance here with the fourth flag set; the special-command test reads it as hVariant.
const GBIInstance TestF3DEX2H{"F3DEX2 h test", GBIUCode::F3DEX2, {0, 0, 0, 1}, false};

// A family without a case of its own falls through to F3DEX2, so a new family in the tables below
// needs a case here or its rows would run the wrong decoder.
const GBIInstance &instanceOf(GBIUCode ucode) {
    switch (ucode) {
    case GBIUCode::F3D: return TestF3D;
    case GBIUCode::F3DGOLDEN: return TestF3DGOLDEN;
    case GBIUCode::F3DPD: return TestF3DPD;
    case GBIUCode::F3DWAVE: return TestF3DWAVE;
    case GBIUCode::F3DEX: return TestF3DEX;
    case GBIUCode::F3DZEX2: return TestF3DZEX2;
    case GBIUCode::L3DEX2: return TestL3DEX2;
    default: return lumir_test::TestF3DEX2;
    }
}

constexpr double Identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Keeps the row and column order of the values given to writeMatrix, so a test can state the
// written and the expected matrix in the same form.
float4x4 matrixOf(const double (&values)[4][4]) {
    float4x4 m{};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) m[r][c] = float(values[r][c]);
    }
    return m;
}

// Fills slots 0 ... count - 1 with distinct vertices; in a fresh workload
// slot i is global vertex i.
void loadSlots(TestRenderer &r, uint32_t count) {
    // Each vertex takes 16 bytes. The load calls setVertex directly instead of running a vertex
    // command, so one helper serves every family whatever its command encoding.
    for (uint32_t i = 0; i < count; i++) {
        r.image.writeVertex(0x30000 + 16 * i, int16_t(i), int16_t(2 * i), 0, 0, 0, {1, 2, 3, 4});
    }
    r.state.rsp->setVertex(0x30000, count, 0);
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(r.state.rsp->vertexCount(), count);
}

// Returns a light record in guest byte order. The record is stored with the bytes of each 32-bit
// word reversed, and i ^ 3 undoes that: 0 reads 3, 1 reads 2, 4 reads 7.
std::vector<uint8_t> lightBytes(const RSP &rsp, uint32_t index) {
    std::vector<uint8_t> bytes(16);
    for (uint32_t i = 0; i < 16; i++) bytes[i] = rsp.lights[index][i ^ 3];
    return bytes;
}
} // namespace

// Draws the same quad twice, first under a pushed and scaled model-view and then, after the pop,
// under the plain one. That way the matrix records, vertex arrays and triangles can all be checked
// against two known results.
TEST(F3DDecoders, OneF3DEX2ListGivesExactDrawData) {
    TestRenderer r;
    GuestImage &m = r.image;
    // Segment 6 points here, so 0x06000080 in a command means Base + 0x80 in guest memory.
    constexpr uint32_t Base = 0x20000;
    // Vectors multiply from the left, so w comes out as -z and clip z as -z - 2. The quad lies at
    // z = -4 after the model-view, which gives clip z 2 and w 4 in both batches.
    m.writeMatrix(Base + 0x00, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}}); // perspective
    m.writeMatrix(Base + 0x40, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -4, 1}}); // 4 units away
    m.writeMatrix(Base + 0x80, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});  // twice the size
    // X and y are in quarter pixels and depth in 1/1024: 640 / 4 = 160, 480 / 4 = 120 and 512 /
    // 1024 = 0.5.
    m.writeViewport(Base + 0xC0, 640, 480, 512, 640, 480, 512); // 320 x 240 pixels, depth 0 ... 1
    m.writeLight(Base + 0xD0, {255, 128, 0}, {0, 0, 127});
    // The ambient light follows the directional ones, so with lightCount(1) it is light 1.
    m.writeLight(Base + 0xE0, {32, 32, 32}, {0, 0, 0});
    const int16_t corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (uint32_t i = 0; i < 4; i++) {
        const int16_t x = corners[i][0], y = corners[i][1];
        // With lighting on, the first three colour bytes hold the normal, here (0, 0, 127), and
        // the fourth stays alpha.
        m.writeVertex(Base + 0x100 + 16 * i, x, y, 0, int16_t((x + 1) * 512), int16_t((y + 1) * 512),
                      {0, 0, 127, 255});
    }

    // The order matters: segment 6 has to be set before any command that uses an 0x06 address, and
    // both matrices, the viewport and the lights before the first vertex load, which transforms
    // its vertices at once.
    r.runList(0x10000, rdp::colorImage(0, 2, 320, 0x100000) + segment(6, Base) +
                           matrix(4 | 2, 0x06000000) + // load the projection
                           matrix(2, 0x06000040) +     // load the model-view
                           matrix(1, 0x06000080) +     // push and multiply
                           viewport(0x060000C0) + geometryMode(0, 0x20400) + otherModeL(5, 1, 0x20) +
                           lightCount(1) + light(0, 0x060000D0) + light(1, 0x060000E0) +
                           texture(0x8000, 0x8000, true) + vertex(4, 0, 0x06000100) + tri1(0, 1, 2) +
                           tri2(1, 3, 2, 0, 2, 1) + popMatrix(1) + vertex(4, 4, 0x06000100) + tri1(4, 5, 6) +
                           rdp::fullSync());

    const Workload &w = r.workload();
    const DrawData &d = w.drawData;
    // Matrix records: index 0 of every list is the workload's default.
    const float4x4 I = float4x4::identity();
    const float4x4 P = matrixOf({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}});
    const float4x4 MV1 = matrixOf({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -4, 1}});
    const float4x4 MV2 = matrixOf({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, -4, 1}});
    // Records appear in the order in which vertex loads first need them, not in the order of the
    // matrix commands. The plain matrix was loaded first but no vertex used it until after the
    // pop, so it comes last. The scale applies before the translation, which keeps the -4.
    EXPECT_EQ(d.worldTransforms, (std::vector<float4x4>{I, MV2, MV1}));
    EXPECT_EQ(d.localTransforms, (std::vector<float4x4>{I, MV2, MV1}));
    EXPECT_EQ(d.baseTransforms, (std::vector<float4x4>{I, I, I}));
    EXPECT_EQ(d.localTransformValid, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(d.transformGroupIndices, (std::vector<uint32_t>{0, 0, 0}));
    // Addresses are kept as the commands gave them, while the keys on the next line are resolved
    // through segment 6. After the pop the address of the plain matrix is back in force.
    EXPECT_EQ(d.transformAddresses, (std::vector<uint32_t>{0, 0x06000080, 0x06000040}));
    EXPECT_EQ(d.transformAddressKeys, (std::vector<uint32_t>{0, Base + 0x80, Base + 0x40}));
    // The third record starts at vertex 4, the first vertex of the second batch.
    EXPECT_EQ(d.transformFirstVertices, (std::vector<uint32_t>{0, 0, 4}));
    EXPECT_EQ(d.viewTransforms, (std::vector<float4x4>{I, I}));
    EXPECT_EQ(d.projTransforms, (std::vector<float4x4>{I, P}));
    EXPECT_EQ(d.viewProjTransforms, (std::vector<float4x4>{I, P}));
    EXPECT_EQ(d.projectionGroupIndices, (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(d.viewports.size(), 2u);
    EXPECT_EQ(d.viewports[1].scale, (float3{160.0f, 120.0f, 0.5f}));
    EXPECT_EQ(d.viewports[1].translate, (float3{160.0f, 120.0f, 0.5f}));
    EXPECT_EQ(d.viewportOrigins, (std::vector<uint16_t>{0, RSP::NoOrigin}));
    // This family's reset sets every clip ratio to 2.
    EXPECT_EQ(d.viewportClipRatios, (std::vector<int16_t>{1, 1, -1, -1, 2, 2, -2, -2}));
    AddressMultimap map = d.addressMap;
    // The projection's address is in the map too, hence three entries for two model-view records.
    EXPECT_EQ(map.size(), 3u);
    for (uint32_t address : {Base, Base + 0x40, Base + 0x80}) EXPECT_EQ(map.count(address), 1u) << address;

    // One directional light and the ambient one, written once for both loads.
    ASSERT_EQ(d.lights.size(), 2u);
    EXPECT_EQ(d.lights[0].col, (float3{1.0f, 128.0f / 255.0f, 0.0f}));
    EXPECT_EQ(d.lights[0].colc, d.lights[0].col);
    // The direction keeps its raw length of 127; it is not normalised here.
    EXPECT_EQ(d.lights[0].posDir, (float3{0.0f, 0.0f, 127.0f}));
    EXPECT_EQ(d.lights[1].col, (float3{32.0f / 255.0f, 32.0f / 255.0f, 32.0f / 255.0f}));
    EXPECT_TRUE(d.fogs.empty());
    EXPECT_TRUE(d.lookAts.empty());

    // Per-vertex arrays: the scaled quad, then the plain one.
    std::vector<float> positions, texcoords;
    for (int batch = 0; batch < 2; batch++) {
        for (const auto &c : corners) {
            positions.insert(positions.end(), {float(c[0]), float(c[1]), 0.0f});
            texcoords.insert(texcoords.end(), {float((c[0] + 1) * 8), float((c[1] + 1) * 8)});
        }
    }
    EXPECT_EQ(d.posFloats, positions);
    EXPECT_EQ(d.tcFloats, texcoords); // scale 0.5 x 10.5 coordinates 0 and 32
    EXPECT_EQ(d.velFloats, std::vector<float>(24, 0.0f));
    EXPECT_EQ(d.tcVelFloats, std::vector<float>(16, 0.0f));
    std::vector<uint8_t> colors;
    for (int i = 0; i < 8; i++) colors.insert(colors.end(), {0, 0, 127, 255});
    EXPECT_EQ(d.colBytes, colors);
    EXPECT_EQ(d.vertexViewportIndices, std::vector<uint16_t>(8, 1));
    EXPECT_EQ(d.worldIndices, (std::vector<uint16_t>{1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(d.fogIndices, std::vector<uint16_t>(8, 0));
    EXPECT_EQ(d.lightIndices, std::vector<uint16_t>(8, 0));
    // Counts the ambient light as well: one directional plus one ambient.
    EXPECT_EQ(d.lightCounts, std::vector<uint8_t>(8, 2));
    EXPECT_EQ(d.lookAtIndices, std::vector<uint16_t>(8, 0));
    // Scaled quad: clip (2x, 2y, 2, 4); plain quad: (x, y, 2, 4).
    const std::vector<float4> clips{{-2, -2, 2, 4}, {2, -2, 2, 4}, {-2, 2, 2, 4}, {2, 2, 2, 4},
                                    {-1, -1, 2, 4}, {1, -1, 2, 4}, {-1, 1, 2, 4}, {1, 1, 2, 4}};
    EXPECT_EQ(d.clipPositions, clips);
    // Screen y runs downwards. For the corner (2, -2, 2, 4): x = 2 / 4 x 160 + 160 = 240, y = 120
    // + 2 / 4 x 120 = 180 and z = 2 / 4 x 0.5 + 0.5 = 0.75.
    const std::vector<float3> screens{{80, 180, 0.75f},  {240, 180, 0.75f}, {80, 60, 0.75f},  {240, 60, 0.75f},
                                      {120, 150, 0.75f}, {200, 150, 0.75f}, {120, 90, 0.75f}, {200, 90, 0.75f}};
    EXPECT_EQ(d.screenPositions, screens);

    // Triangles: one call in one perspective projection of one pair.
    EXPECT_EQ(d.faceIndices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 0, 2, 1, 4, 5, 6}));
    ASSERT_EQ(w.fbPairCount, 1u);
    const FramebufferPair &pair = w.fbPairs[0];
    ASSERT_EQ(pair.projectionCount, 1u);
    EXPECT_EQ(pair.projections[0].type, Projection::Perspective);
    EXPECT_EQ(pair.projections[0].transformIndex, 1u);
    ASSERT_EQ(pair.projections[0].gameCallCount, 1u);
    const DrawCall &call = pair.projections[0].gameCalls[0].callDesc;
    // The back face is counted here although it adds nothing to the drawn rectangles.
    EXPECT_EQ(call.triangleCount, 4u);
    // One call spans both matrices: neither the pop nor the second vertex load starts a new one.
    EXPECT_EQ(call.minWorldMatrix, 1);
    EXPECT_EQ(call.maxWorldMatrix, 2);
    EXPECT_EQ(call.textureOn, 1);
    EXPECT_EQ(call.textureLevels, 1);
    // The list clears nothing and sets 0x20400, so the 0x00800000 was already there before it ran.
    EXPECT_EQ(call.geometryMode, 0x00820400u);
    EXPECT_EQ(w.drawCallCount, 1u);
    // The back face (0, 2, 1) adds nothing; the rest cover the scaled quad.
    EXPECT_EQ(pair.drawColorRect, FixedRect(320, 240, 960, 720));
    // In quarter pixels: x from 80 to 240 and y from 60 to 180 give 320, 240, 960, 720. The depth
    // rectangle is filled as well because the list sets 0x20, the depth update bit of the other
    // mode.
    EXPECT_EQ(pair.drawDepthRect, FixedRect(320, 240, 960, 720));
    EXPECT_EQ(pair.drawRect, FixedRect(0, 0, 8192, 8192));
    EXPECT_EQ(r.state.rsp->modelViewStackSize, 1);
}

// F3D sends slot x 10 (30 is slot 3), F3DWAVE slot x 5 (30 is slot 6), and the EX families slot x
// 2, which shows in the F3DEX quad's shift of 25 in place of 24.
TEST(F3DDecoders, VertexIndicesScalePerFamily) {
    struct Case {
        const char *name;
        GBIUCode ucode;
        uint32_t w0, w1;
        // F3DGOLDEN takes two indices from a byte of w1 and the third from the matching nibble of
        // w0. In "four", bytes 0x21 and 0x43 with nibbles 1 and 2 give (1, 2, 1) and (3, 4, 2).
        // Triangles end where nothing but zero is left in w1.
        std::vector<uint32_t> faces;
    } cases[] = {
        {"F3D tri1", GBIUCode::F3D, 0xBF000000, 30 << 16 | 40 << 8 | 50, {3, 4, 5}},
        {"F3D quad", GBIUCode::F3D, 0xB5000000, 10u << 24 | 20 << 16 | 30 << 8 | 40, {1, 2, 3, 1, 3, 4}},
        {"F3DWAVE tri1", GBIUCode::F3DWAVE, 0xBF000000, 30 << 16 | 40 << 8 | 50, {6, 8, 10}},
        {"F3DWAVE tri2", GBIUCode::F3DWAVE, 0xB1000000 | 5 << 16 | 10 << 8 | 15, 20 << 16 | 25 << 8 | 30,
         {1, 2, 3, 4, 5, 6}},
        {"F3DWAVE quad", GBIUCode::F3DWAVE, 0xB5000000, 5u << 24 | 10 << 16 | 15 << 8 | 20, {1, 2, 3, 1, 3, 4}},
        {"F3DGOLDEN one", GBIUCode::F3DGOLDEN, 0xB1000003, 0x21, {1, 2, 3}},
        // A zero byte above a non-zero one still draws (0, 0, nibble).
        {"F3DGOLDEN two", GBIUCode::F3DGOLDEN, 0xB1000010, 0x2100, {0, 0, 0, 1, 2, 1}},
        {"F3DGOLDEN four", GBIUCode::F3DGOLDEN, 0xB1004321, 0x87654321, {1, 2, 1, 3, 4, 2, 5, 6, 3, 7, 8, 4}},
        {"F3DGOLDEN last byte 0xFF", GBIUCode::F3DGOLDEN, 0xB1000021, 0xFF21, {1, 2, 1, 15, 15, 2}},
        {"F3DGOLDEN none", GBIUCode::F3DGOLDEN, 0xB1000003, 0, {}},
        {"F3DPD triX", GBIUCode::F3DPD, 0xB1000003, 0x21, {1, 2, 3}},
        {"F3DEX tri1", GBIUCode::F3DEX, 0xBF000000, face(2, 4, 6), {2, 4, 6}},
        {"F3DEX tri2", GBIUCode::F3DEX, 0xB1000000 | face(1, 2, 3), face(4, 5, 6), {1, 2, 3, 4, 5, 6}},
        {"F3DEX quad", GBIUCode::F3DEX, 0xB5000000, 4u << 25 | 8 << 17 | 12 << 9 | 16 << 1, {4, 8, 12, 4, 12, 16}},
        {"F3DEX2 tri1", GBIUCode::F3DEX2, 0x05000000 | face(7, 8, 9), 0, {7, 8, 9}},
        {"F3DEX2 tri2", GBIUCode::F3DEX2, 0x06000000 | face(1, 2, 3), face(60, 61, 62), {1, 2, 3, 60, 61, 62}},
        {"F3DEX2 quad", GBIUCode::F3DEX2, 0x07000000 | face(1, 2, 3), face(1, 3, 4), {1, 2, 3, 1, 3, 4}},
        {"F3DZEX2 tri1", GBIUCode::F3DZEX2, 0x05000000 | face(9, 8, 7), 0, {9, 8, 7}},
        {"L3DEX2 tri2", GBIUCode::L3DEX2, 0x06000000 | face(1, 2, 3), face(3, 2, 1), {1, 2, 3, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        TestRenderer r(instanceOf(c.ucode));
        // In the fresh workload slot and global vertex are the same number, so the face lists can
        // be compared with slot numbers directly.
        loadSlots(r, 64);
        r.runList(0x10000, {c.w0, c.w1});
        EXPECT_EQ(r.data().faceIndices, c.faces) << c.name;
    }
}

// F3D and F3DPD send count - 1 and the first slot, so 3 and 5 mean four vertices from slot 5.
// F3DEX2 sends the count and the end slot: 4 and 10 mean slots 6 to 9. A count above the end would
// start below slot 0, and such a load is dropped.
TEST(F3DDecoders, VertexCommandsPerFamily) {
    struct Case {
        const char *name;
        GBIUCode ucode;
        uint32_t w0;
        uint32_t first, count; // count 0: the load is ignored
    } cases[] = {
        {"F3D", GBIUCode::F3D, 0x04000000 | 3 << 20 | 5 << 16, 5, 4},
        {"F3DPD", GBIUCode::F3DPD, 0x04000000 | 3 << 20 | 5 << 16, 5, 4},
        {"F3DWAVE", GBIUCode::F3DWAVE, 0x04000000 | 25 << 16 | 4 << 9, 5, 4},
        {"F3DEX", GBIUCode::F3DEX, 0x04000000 | 5 << 17 | 4 << 10, 5, 4},
        {"F3DEX2", GBIUCode::F3DEX2, 0x01000000 | 4 << 12 | 10 << 1, 6, 4},
        {"F3DEX2 end before the count", GBIUCode::F3DEX2, 0x01000000 | 4 << 12 | 2 << 1, 0, 0},
        {"F3DEX2 count past the end slot", GBIUCode::F3DEX2, 0x01000000 | 200 << 12 | 0x7F << 1, 0, 0},
    };
    for (const Case &c : cases) {
        TestRenderer r(instanceOf(c.ucode));
        RSP &rsp = *r.state.rsp;
        // A marker that no load here can produce, since the new vertices are numbered from 0 to at
        // most 3. Any slot still at 999 was left alone.
        for (uint32_t &slot : rsp.vertexSlots) slot = 999;
        r.runList(0x10000, {c.w0, 0x30000});
        EXPECT_EQ(rsp.vertexCount(), c.count) << c.name;
        for (uint32_t slot = 0; slot < RSP::VertexSlotCount; slot++) {
            const bool loaded = slot >= c.first && slot < c.first + c.count;
            // For a dropped load the count is 0, so no slot qualifies and all of them have to keep
            // the marker.
            EXPECT_EQ(rsp.vertexSlots[slot], loaded ? slot - c.first : 999u) << c.name << " slot " << slot;
        }
    }
}

TEST(F3DDecoders, F3DMoveMemoryAndMoveWord) {
    TestRenderer r(TestF3D);
    RSP &rsp = *r.state.rsp;
    // The family's reset: look-at x along y, y along x; fog multiplier 256.
    EXPECT_EQ(rsp.lookAtX, (float3{0, 1, 0}));
    EXPECT_EQ(rsp.lookAtY, (float3{1, 0, 0}));
    EXPECT_EQ(rsp.fogMultiplier, 256.0f);

    r.image.writeMatrix(0x20000, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    // Scaled as in the list above: x and y by 1/4, depth by 1/1024, giving scale (1, 2, 1) and
    // translation (3, 4, 2).
    r.image.writeViewport(0x20040, 4, 8, 1024, 12, 16, 2048);
    r.image.writeLight(0x20060, {10, 20, 30}, {1, 2, 3});
    // In this family the index sits in bits 16 to 23 of a memory move but in the low byte of a
    // word move, with the word move's offset above it.
    const auto moveMem = [](uint32_t index, uint32_t address) { return rdp::Words{0x03000000u | index << 16, address}; };
    const auto moveWord = [](uint32_t index, uint32_t offset, uint32_t value) {
        return rdp::Words{0xBC000000u | offset << 8 | index, value};
    };
    // The matrix upload is four commands: the three after it never run.
    // Odd indices name nothing.
    rsp.viewportChanged = false;
    // 0x81 and 0x87 lie next to the valid viewport index 0x80 and light index 0x86, so a decoder
    // that rounded them down would raise one of the two flags.
    r.runList(0x10000, moveMem(0x81, 0x20040) + moveMem(0x87, 0x20060));
    EXPECT_FALSE(rsp.viewportChanged);
    EXPECT_FALSE(rsp.lightsChanged);
    r.runList(0x10000, moveMem(0x9E, 0x20000) + moveWord(6, 1 * 4, 0x111) + moveWord(6, 2 * 4, 0x222) +
                           moveWord(6, 3 * 4, 0x333) + moveWord(6, 4 * 4, 0x444) + moveMem(0x80, 0x20040) +
                           moveMem(0x86 + 2 * 5, 0x20060));
    EXPECT_EQ(rsp.modelViewProj, matrixOf({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}));
    EXPECT_TRUE(rsp.modelViewProjInserted);
    // Segments 1 and 3 stay at zero because their commands were swallowed with the matrix; segment
    // 4 shows that the list resumed at exactly the fourth command after it.
    EXPECT_EQ(rsp.segments[1], 0u);
    EXPECT_EQ(rsp.segments[3], 0u);
    EXPECT_EQ(rsp.segments[4], 0x444u);
    EXPECT_EQ(rsp.viewportStack[0].scale, (float3{1, 2, 1}));
    EXPECT_EQ(rsp.viewportStack[0].translate, (float3{3, 4, 2}));
    // A record holds the colour twice and then the direction, each padded to four bytes.
    EXPECT_EQ(lightBytes(rsp, 5), (std::vector<uint8_t>{10, 20, 30, 0, 10, 20, 30, 0, 1, 2, 3, 0, 0, 0, 0, 0}));

    // Light counts: (lights + 1) x 32, with the malformed values held to
    // seven lights; light colours: index 255 lies past the eight records.
    struct CountCase {
        uint32_t w1, lightCount;
    } counts[] = {{0x80000000u + 32 * 3, 2}, {0x80000000u + 32 * 8, 7}, {32 * 10, 7}, {0, 7}, {16, 7}};
    // 0x80000000 + 96 gives 96 / 32 - 1 = 2 lights, and + 256 gives 7, the most allowed. The three
    // values without the top bit end at 7 as well, even 0.
    for (const CountCase &c : counts) {
        r.runList(0x10000, moveWord(2, 0, c.w1));
        EXPECT_EQ(rsp.lightCount, c.lightCount) << std::hex << c.w1;
    }
    // The offset divided by 32 is the light index, so 2 << 5 changes light 2.
    r.runList(0x10000, moveWord(10, 2 << 5, 0xAABBCC00) + moveWord(10, 0xFF << 5, 0x11223300));
    EXPECT_EQ(lightBytes(rsp, 2), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0}));
    // Light 5 is left out because the memory move above filled it.
    for (uint32_t i : {0u, 1u, 3u, 4u, 6u, 7u}) EXPECT_EQ(lightBytes(rsp, i), std::vector<uint8_t>(16, 0)) << i;

    // Clip ratio, fog, segment and the projection pop that does nothing.
    r.runList(0x10000, moveWord(4, 4 + 8 * 3, 0xFFFFFFFE) + moveWord(8, 0, 0x01F4FF9C) + rdp::Words{0xBD000000, 1});
    // Offset 28 is 4 + 8 x 3, so it picks edge 3, and the value is read as signed.
    EXPECT_EQ(rsp.clipRatios[3], -2);
    // The word holds two signed halves: 0x01F4 is the multiplier 500 and 0xFF9C the offset -100.
    EXPECT_EQ(rsp.fogMultiplier, 500.0f);
    EXPECT_EQ(rsp.fogOffset, -100.0f);
    rsp.modelViewStackSize = 2;
    r.runList(0x10000, {0xBD000000, 1});
    // With two entries on the stack a wrong pop would show. A second word of 1 names the
    // projection and pops nothing; 0 below pops the model-view.
    EXPECT_EQ(rsp.modelViewStackSize, 2);
    r.runList(0x10000, {0xBD000000, 0});
    EXPECT_EQ(rsp.modelViewStackSize, 1);
}

TEST(F3DDecoders, F3DEX2MoveMemoryAndModes) {
    TestRenderer r;
    RSP &rsp = *r.state.rsp;
    r.image.writeLight(0x20000, {1, 2, 3}, {0, 0, 127});
    r.image.writeLight(0x20020, {0, 0, 0}, {0, 127, 0});
    r.runList(0x10000, light(0, 0x20000) + lookAt(1, 0x20020));
    EXPECT_EQ(lightBytes(rsp, 0)[0], 1);
    // The light record's direction (0, 127, 0) arrives as a unit vector.
    EXPECT_EQ(rsp.lookAtY, (float3{0, 1, 0}));
    // Byte offset 248 would be light 8: past the records, ignored.
    rsp.lightsChanged = false;
    r.runList(0x10000, {0xDC001F0A, 0x20000});
    EXPECT_FALSE(rsp.lightsChanged);

    // Other mode: this family sends length - 1 and the shift from the top.
    r.runList(0x10000, otherModeL(3, 2, 0x18) + rdp::Words{0xE3000000 | (32 - 20 - 2) << 8 | 1, 0x00300000});
    EXPECT_EQ(rsp.otherModeStack[0].low, 0x18u);
    // The second command sends 10 for the shift and 1 for the length. The length is 1 + 1 = 2 and
    // the shift 32 - 10 - 2 = 20, so only the bits 0x00300000 change and the reset's 0x00080CFF
    // stays around them.
    EXPECT_EQ(rsp.otherModeStack[0].high, 0x00080CFFu | 0x00300000u);
    r.runList(0x10000, {0xEF123456, 0x89ABCDEF});
    // This command replaces both words at once; the opcode byte is dropped, which leaves 24 bits
    // for the high word.
    EXPECT_EQ(rsp.otherModeStack[0].high, 0x123456u);
    EXPECT_EQ(rsp.otherModeStack[0].low, 0x89ABCDEFu);

    // Geometry mode keeps the masked bits and sets the others.
    r.runList(0x10000, geometryMode(0x00800000, 0x00000405));
    // The first mask clears 0x00800000, which the reset had left set, so nothing but the newly set
    // bits remains.
    EXPECT_EQ(rsp.geometryMode(), 0x405u);
    // Texture: tile, levels - 1 and on.
    r.runList(0x10000, {0xD7000000 | 2 << 11 | 5 << 8 | 1 << 1, 0x12345678});
    EXPECT_EQ(rsp.textureTile, 5);
    EXPECT_EQ(rsp.textureLevels, 3);
    EXPECT_EQ(rsp.textureOn, 1);
    EXPECT_EQ(rsp.textureScaleS, 0x1234);
    EXPECT_EQ(rsp.textureScaleT, 0x5678);

    // Move words: clip ratio, the force-matrix flag, segments.
    r.runList(0x10000, moveWord(4, 4 + 8 * 2, 0x0000FFFD) + moveWord(12, 0, 0) + segment(15, 0x123450));
    // Only the low half is read, as a signed 16-bit number: 0xFFFD is -3.
    EXPECT_EQ(rsp.clipRatios[2], -3);
    // The flag works in reverse: writing 0 marks the combined matrix for recomputing, and writing
    // 1 below takes the mark away.
    EXPECT_TRUE(rsp.modelViewProjChanged);
    EXPECT_EQ(rsp.segments[15], 0x123450u);
    r.runList(0x10000, moveWord(12, 0, 1));
    EXPECT_FALSE(rsp.modelViewProjChanged);

    // Loading the microcode from the list runs the family's reset again.
    rsp.setClipRatioEdge(0, 9);
    // The half command supplies the data address and the load command after it the text address,
    // so they have to stay in this order.
    r.runList(0x10000, rdp::Words{0xE1000000, lumir_test::TestDataAddress, 0xDD000000, lumir_test::TestTextAddress});
    EXPECT_EQ(rsp.clipRatios[0], 2);
}

TEST(F3DDecoders, SpecialCommandNeedsTheHVariant) {
    for (const GBIInstance *instance : {&lumir_test::TestF3DEX2, &TestF3DEX2H}) {
        TestRenderer r(*instance);
        r.image.writeMatrix(0x20000, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}});
        r.runList(0x10000, matrix(4 | 2, 0x20000) + matrix(2, 0x20000) + rdp::Words{0xD5000001, 0});
        const bool h = instance->flags.hVariant == 1;
        const RSP &rsp = *r.state.rsp;
        EXPECT_EQ(rsp.modelViewProjChanged, !h) << instance->name;
        // Projection and model-view are the same translation by 5 along z, so their product moves
        // by 10. The h variant computes it on the command; otherwise it stays at 0 and pending,
        // since no vertex load follows to force it.
        EXPECT_EQ(rsp.modelViewProj[3][2], h ? 10.0f : 0.0f) << instance->name;
    }
}

TEST(F3DDecoders, UnhandledF3DEX2MoveMemoryIsReportedSparsely) {
    // Run in a child process so that its whole error output can be captured and compared.
    const auto child = zarnet_test::run_in_child([] {
        TestRenderer r;
        std::vector<uint32_t> words;
        // 512 copies of one command: the low byte 0x7E is the index and the byte above it the
        // offset, 0x03.
        for (int i = 0; i < 512; i++) words.insert(words.end(), {0xDC00037Eu, 0x1234});
        r.runList(0x10000, words);
    });
    EXPECT_EQ(child.exit_status, 0);
    std::string expected = lumir_test::TestMatchedLine;
    // The first sixteen occurrences are each reported, and after them only numbers 256 and 512.
    // The output is compared whole, so one extra line fails the test.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 256, 512}) {
        expected += "[qrv2k][movemem] UNIMPLEMENTED index=0x7E ofs=0x03 w1=0x00001234 n=" + std::to_string(n) + "\n";
    }
    EXPECT_EQ(child.err, expected);
}

TEST(F3DDecoders, DepthAndWBranches) {
    // Taken branches run the list at 0x30000, which sets segment 2 and ends;
    // falling through sets segment 3.
    struct Case {
        // The cases around 512 prove the comparison strict. "z slot 0" repeats a value that is
        // taken for slot 1 and must fail for slot 0, which shows that the slot is decoded. "F3DEX
        // slot past 255" has the largest value and is still not taken.
        const char *name;
        const GBIInstance *instance;
        rdp::Words branch; // half command with the target, then the branch
        bool taken;
    } cases[] = {
        // Depth: taken when value / 65536 > screen z x 1024 (here 512).
        {"z equal", &lumir_test::TestF3DEX2, branchZ(0x30000, 1, 512u << 16), false},
        {"z above", &lumir_test::TestF3DEX2, branchZ(0x30000, 1, 513u << 16), true},
        {"z zero", &lumir_test::TestF3DEX2, branchZ(0x30000, 1, 0), false},
        {"z slot 0", &lumir_test::TestF3DEX2, branchZ(0x30000, 0, 513u << 16), false}, // z x 1024 = 1024
        {"F3DEX z above", &TestF3DEX, {0xB4000000, 0x30000, 0xB0000000 | 5 << 12 | 1 << 1, 0xFFFFFFFF}, true},
        {"F3DEX slot past 255", &TestF3DEX, {0xB4000000, 0x30000, 0xB0000000 | 300 << 1, 0xFFFFFFFF}, false},
        // w: taken when value > clip w (here 2), strictly.
        {"w equal", &TestF3DZEX2, {0xE1000000, 0x30000, 0x04000000 | 1 << 1, 2}, false},
        {"w above", &TestF3DZEX2, {0xE1000000, 0x30000, 0x04000000 | 1 << 1, 3}, true},
    };
    for (const Case &c : cases) {
        TestRenderer r(*c.instance);
        RSP &rsp = *r.state.rsp;
        // Slot 0: screen z 1 (w 1); slot 1: screen z 0.5, clip w 2.
        r.image.writeMatrix(0x20000, Identity);
        r.image.writeViewport(0x20040, 4, 4, 512, 0, 0, 512);
        r.image.writeVertex(0x20080, 0, 0, 1, 0, 0, {0, 0, 0, 0});
        r.image.writeVertex(0x20090, 0, 0, 0, 0, 0, {0, 0, 0, 0});
        r.image.writeMatrix(0x200C0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}});
        // The vertices are transformed as they are loaded, so slot 0 has to be loaded under the
        // identity and slot 1 only after the matrix with 2 in its last element, which gives it w =
        // 2.
        rsp.matrix(0x20000, rsp.mtxProjectionFlag | rsp.mtxLoadFlag);
        rsp.matrix(0x20000, rsp.mtxLoadFlag);
        rsp.setViewport(0x20040);
        rsp.setVertex(0x20080, 1, 0);
        rsp.matrix(0x200C0, rsp.mtxLoadFlag);
        rsp.setVertex(0x20090, 1, 1);
        // The thresholds in the table rest on these two values, so the case stops here if the
        // setup does not produce them.
        ASSERT_EQ(r.data().screenPositions[1].z, 0.5f);
        ASSERT_EQ(r.data().clipPositions[1].w, 2.0f);
        // Each family's segment command.
        const bool ex2 = c.instance != &TestF3DEX;
        const rdp::Words segment2 = ex2 ? segment(2, 0x222) : rdp::Words{0xBC000806, 0x222};
        const rdp::Words segment3 = ex2 ? segment(3, 0x333) : rdp::Words{0xBC000C06, 0x333};
        const rdp::Words end{ex2 ? 0xDF000000u : 0xB8000000u, 0};
        const rdp::Words target = segment2 + end;
        for (size_t i = 0; i < target.size(); i++) r.image.write32(0x30000 + 4 * uint32_t(i), target[i]);
        const rdp::Words list = c.branch + segment3 + end;
        for (size_t i = 0; i < list.size(); i++) r.image.write32(0x10000 + 4 * uint32_t(i), list[i]);
        r.interpreter.processDisplayLists(0x10000);
        // Both segments are checked because a taken branch must not come back: just one of the two
        // may be set.
        EXPECT_EQ(rsp.segments[2], c.taken ? 0x222u : 0u) << c.name;
        EXPECT_EQ(rsp.segments[3], c.taken ? 0u : 0x333u) << c.name;
    }

    // "Force Branch" and the extended switch take every branch.
    for (int way = 0; way < 2; way++) {
        TestRenderer r;
        // Declared outside the block below so that the address stored in external is still valid
        // when the list runs.
        EnhancementConfiguration enhancement;
        if (way == 0) {
            enhancement.f3dex.forceBranch = true;
            State::External external;
            external.enhancementConfig = &enhancement;
            r.state.setup(external);
        } else {
            r.state.rsp->forceBranch(true);
        }
        r.state.rsp->segments[2] = 0;
        // Written out by hand, this is the command that sets segment 2 to 0x222, followed by the
        // end of the list.
        r.image.write32(0x30000, 0xDB060008);
        r.image.write32(0x30004, 0x222);
        r.image.write32(0x30008, 0xDF000000);
        // A threshold of 0 is never above the screen depth, as "z zero" shows, and nothing was
        // loaded into slot 7, so only the forced branch can reach the target.
        r.runList(0x10000, branchZ(0x30000, 7, 0));
        EXPECT_EQ(r.state.rsp->segments[2], 0x222u) << way;
    }
}
