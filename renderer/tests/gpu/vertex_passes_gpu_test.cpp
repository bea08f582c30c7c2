// The GPU vertex passes on lavapipe against a CPU reference written from
// the rules of the geometry processor: transforms with velocity, fog,
// directional and point lights (with the attenuation remainder), generated
// texture coordinates, viewports, screen-space modifications, world-space
// outputs, and the incremental vertex ranges carried by the fill counters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_vertex_processors.h"
#include "vulkan_test_fixture.h"

namespace {

using Lumir::BufferPair;
using Lumir::ComputedBuffer;
using Lumir::DrawBuffers;
using Lumir::DrawData;
using Lumir::OutputBuffers;
using Lumir::RenderWorker;
using Lumir::RenderWorkerExecution;
using Lumir::RSPProcessor;
using Lumir::VertexProcessor;
using orvane::RenderFormat;
namespace Flag = orvane::RenderBufferFlag;

using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;
using Mat = std::array<float, 16>; // row by row

// Runs the GPU vertex passes on small hand-made scenes and compares their output buffers with
// results computed on the CPU in double precision. The fixture's load copies a Scene and a list of
// Vertex records into draw data and GPU buffers, runRSP or runWorld records a pass, and readFloats
// copies an output back. referenceProcess gives the expected screen-space values, while the
// world-space test works out its own. The fill counters of the output buffers carry state between
// runs: they decide at which vertex the next pass starts, and load sets them back to zero.
Vec4 rowTimes(const Vec4 &v, const Mat &m) { // v x M
    Vec4 out{};
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) out[c] += v[r] * m[r * 4 + c];
    }
    return out;
}
// Multiplies from the other side than rowTimes, which for a rotation is the inverse turn. It
// brings light directions and look-at axes into the space of the untransformed normal. With the
// second world matrix (0, 1, 0) becomes (2, 0, 0), so callers that need unit length normalize
// afterwards. Translation plays no part.
Vec3 columnTimes(const Mat &m, const Vec3 &d) { // M . (d, 0)
    Vec3 out{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[r] += m[r * 4 + c] * d[c];
    }
    return out;
}
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 normalizedOrSelf(const Vec3 &v) {
    const double len = std::sqrt(dot(v, v));
    // A zero vector comes back unchanged instead of being divided by zero.
    return len > 0 ? Vec3{v[0] / len, v[1] / len, v[2] / len} : v;
}

// The scene: two world matrices, one view-projection, one viewport, one
// fog, a directional light, a point light and an ambient one, a look-at.
struct Scene {
    // Translation sits in the last row, because positions are row vectors multiplied from the
    // left.
    std::vector<Mat> world = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        // A quarter turn about z, scaled by 2, moved by (5, -3, 1).
        {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, -3, 1, 1},
    };
    // These differ from the current matrices only in translation, which adds (-1, -2, -3) to the
    // world velocity under the first matrix and (1, 0, 0) under the second.
    std::vector<Mat> prevWorld = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
        {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 4, -3, 1, 1},
    };
    // Inverse transposes of the world matrices: the same turn with scale 1/2 instead of 2. Normals
    // go through them with w = 0, so the translation is left at zero.
    std::vector<Mat> invTWorld = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 0.5f, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1},
    };
    // A perspective-like matrix: w = -z + 4.
    std::vector<Mat> viewProj = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, -1, 0, 0, 2, 4}};
    // Three scales followed by three offsets for x, y and z. An x / w of 0.5 lands at 0.5 * 160 +
    // 160 = 240.
    std::vector<float> viewports = {160, 120, 511, 160, 120, 512};
    // A scale and offset pair. Vertices refer to pairs counting from 1, since a fog index of 0
    // means no fog.
    std::vector<float> fogs = {2000, -100};
    // posDir, col, colc (3 floats), kc, kl, kq as integers.
    struct Light {
        // Uploaded byte for byte by fillRecords, so the order and size of these twelve 4-byte
        // fields are part of what the shader reads.
        float posDir[3], col[3], colc[3];
        uint32_t kc, kl, kq;
    };
    // A vertex names a first light and a count, and the last light of that range is its ambient
    // one, whatever its other fields hold. The order therefore matters: the range from 2 with
    // count 3 is two point lights plus ambient entry 4, while the range from 4 with count 2 uses
    // entry 4 as a directional light and entry 5 as ambient.
    std::vector<Light> lights = {
        {{0, 0, 1}, {0.5f, 0.25f, 1}, {}, 0, 0, 0},           // directional
        {{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {}, 0, 0, 0},          // ambient
        {{1, 2, 3}, {0.25f, 0.5f, 0.75f}, {}, 8, 3000, 20000}, // point, 1 / att below the remainder's divisor
        {{3, 5, 1}, {1, 1, 1}, {}, 1, 0, 0},                   // point, 1 / att above it
        {{0, 0, 1}, {0.1f, 0.2f, 0.3f}, {}, 0, 0, 0},          // ambient, or directional before 5
        {{0, 0, 0}, {1, 1, 1}, {}, 0, 0, 0},                   // bright ambient
    };
    // Six floats per entry: the axis for the first generated coordinate, then the axis for the
    // second.
    std::vector<float> lookAts = {0, 1, 0, 1, 0, 0};
};

struct Vertex {
    float pos[3], vel[3], tc[2], tcVel[2];
    uint8_t col[4]; // signed normal in bytes 0-2 when lit
    // lookAt is packed: bit 0 turns generated coordinates on, bit 1 selects the arc cosine form,
    // and the remaining bits are the entry index. A value of 3 is entry 0 with arc cosine.
    uint16_t viewProj, world, fog, lightIndex, lookAt;
    uint8_t lightCount;
};

struct Expected {
    // The fourth component is the clip-space w, not 1.
    Vec4 pos;
    double tc[2];
    Vec4 col;
};

// Computes one vertex the way the shader is expected to. The clip position comes first because fog
// needs its z and w. The colour bytes are read either as a signed normal or as an unsigned colour,
// depending on the light count, and their fourth byte is the alpha when there is no fog.
Expected referenceProcess(const Scene &s, const Vertex &v, double curWeight) {
    const Mat &W = s.world[v.world];
    const Mat &VP = s.viewProj[v.viewProj];
    const Vec3 n{int8_t(v.col[0]) / 127.0, int8_t(v.col[1]) / 127.0, int8_t(v.col[2]) / 127.0};
    const Vec3 p{v.pos[0], v.pos[1], v.pos[2]};
    // The position given is the one at weight 1, and smaller weights step back along the velocity.
    // At weight 0.5, position (1, 2, -3) with velocity (4, -2, 2) becomes (-1, 3, -4).
    const double back = 1.0 - curWeight;
    Vec4 c = rowTimes(rowTimes({p[0] - v.vel[0] * back, p[1] - v.vel[1] * back, p[2] - v.vel[2] * back, 1}, W), VP);
    Expected out{};
    if (v.fog == 0) {
        out.col[3] = v.col[3] / 255.0;
    } else {
        const float *f = &s.fogs[(v.fog - 1) * 2];
        // Fog replaces the vertex alpha. At z = -2 the clip z is 1 and w is 6, so the result is
        // (2000 / 6 - 100) / 255, about 0.915. At z = -6 the clip z is -1, which counts as 0, and
        // the offset of -100 clamps to 0.
        out.col[3] = std::clamp((std::max(c[2], 0.0) / c[3] * f[0] + f[1]) / 255.0, 0.0, 1.0);
    }
    if ((v.lookAt & 1) == 0) {
        out.tc[0] = v.tc[0] - v.tcVel[0] * back;
        out.tc[1] = v.tc[1] - v.tcVel[1] * back;
    } else {
        const float *l = &s.lookAts[(v.lookAt >> 2) * 6];
        const Vec3 X = normalizedOrSelf(columnTimes(W, {l[0], l[1], l[2]}));
        const Vec3 Y = normalizedOrSelf(columnTimes(W, {l[3], l[4], l[5]}));
        // Rounding can push the product of two unit vectors slightly past 1, where acos would give
        // NaN.
        const double d[2] = {std::clamp(dot(n, X), -1.0, 1.0), std::clamp(dot(n, Y), -1.0, 1.0)};
        for (int k = 0; k < 2; k++) {
            // Both forms map -1..1 onto 0..1024 and give 512 at zero. The arc cosine factor is
            // 1024 / pi, and the negated argument makes the result rise with d as the linear form
            // does.
            const double g = (v.lookAt & 2) ? std::acos(-d[k]) * 325.9493103027344 : (d[k] + 1) * 512;
            // The vertex's own coordinates act as a scale here and their velocity is ignored: 2048
            // / 65536 is 1/32, so the result spans 0 to 32.
            out.tc[k] = v.tc[k] / 65536.0 * g;
        }
    }
    if (v.lightCount == 0) {
        for (int k = 0; k < 3; k++) out.col[k] = v.col[k] / 255.0;
    } else {
        const auto &ambient = s.lights[v.lightIndex + v.lightCount - 1];
        Vec3 sum{ambient.col[0], ambient.col[1], ambient.col[2]};
        // Stops one short of the range's end, where the ambient light sits. With a count of 1 the
        // loop does not run and the ambient colour stands alone.
        for (uint32_t j = v.lightIndex; j + 1 < uint32_t(v.lightIndex + v.lightCount); j++) {
            const auto &light = s.lights[j];
            double weight;
            // A kc of zero marks a directional light, so a point light needs a nonzero kc.
            if (light.kc == 0) {
                const Vec3 D = normalizedOrSelf(columnTimes(W, {light.posDir[0], light.posDir[1], light.posDir[2]}));
                weight = std::max(dot(n, D), 0.0);
            } else {
                // Uses the position as given, without the step back along the velocity.
                const Vec4 P = rowTimes({p[0], p[1], p[2], 1}, W);
                Vec3 delta{light.posDir[0] - P[0], light.posDir[1] - P[1], light.posDir[2] - P[2]};
                // The z difference counts twice, so delta divided by r is shorter than unit length
                // whenever z differs.
                const double r = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + 2 * delta[2] * delta[2]);
                if (r > 0) delta = {delta[0] / r, delta[1] / r, delta[2] / r};
                const double a = std::clamp(4 * dot(n, columnTimes(W, delta)), 0.0, 1.0);
                const double att = light.kc / 16.0 + 0.5 + light.kl * r / 32768 + light.kq * r * r / 524288;
                // The remainder, not a clamp, limits the inverse attenuation. With att = 0.5625
                // the inverse is about 1.7778, and the weight becomes about 0.7778 instead of 1.
                weight = a * std::fmod(1 / att, 1.0000009536743164);
            }
            for (int k = 0; k < 3; k++) sum[k] += light.col[k] * weight;
        }
        for (int k = 0; k < 3; k++) out.col[k] = std::min(sum[k], 1.0);
    }
    // Done after the fog calculation, which uses the original w. The replaced value is also what
    // goes out as the fourth component.
    if (c[3] == 0) c[3] = 0.000001;
    const float *vp = &s.viewports[v.viewProj * 6];
    // Dividing y by -w flips the axis, so a positive clip y ends up above the viewport centre.
    const double screen[3] = {c[0] / c[3], c[1] / -c[3], c[2] / c[3]};
    for (int k = 0; k < 3; k++) out.pos[k] = screen[k] * vp[k] + vp[3 + k];
    out.pos[3] = c[3];
    return out;
}

class VertexPassesTest : public orvane::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on without a usable device.
        if (HasFatalFailure()) return;
        library = std::make_unique<Lumir::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        worker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics",
                                                orvane::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // Buffers and their views go first, then the worker and the library, and last the base
        // class with the device they were all created from.
        draw = DrawBuffers();
        output = OutputBuffers();
        worker.reset();
        library.reset();
        VulkanTest::TearDown();
    }

    // Replaces the pair's buffer with a fresh one holding the values, plus one view per format in
    // the order given. Empty input leaves the pair untouched, so a buffer from an earlier call
    // survives; a test that needs it gone must reset the pair itself.
    template <typename T>
    void fill(BufferPair &pair, const std::vector<T> &values, uint32_t flags, std::vector<RenderFormat> formats = {}) {
        if (values.empty()) return;
        // The old views refer to the old buffer, so they are dropped before it is replaced.
        pair.formattedViews.clear();
        pair.gpuBuffer = uploadBuffer(values.data(), values.size() * sizeof(T), flags);
        pair.allocatedSize = values.size() * sizeof(T);
        for (RenderFormat format : formats) pair.formattedViews.push_back(pair.gpuBuffer->createBufferFormattedView(format));
    }
    template <typename T>
    void fillRecords(BufferPair &pair, const std::vector<T> &records) {
        fill(pair, records, Flag::STORAGE);
    }

    // Records the vertices into the draw data and its GPU buffers.
    void load(const Scene &s, const std::vector<Vertex> &vertices) {
        // This also discards the modify words, so setModifyWords has to come after load.
        data = DrawData();
        for (const Vertex &v : vertices) {
            data.posFloats.insert(data.posFloats.end(), v.pos, v.pos + 3);
            data.velFloats.insert(data.velFloats.end(), v.vel, v.vel + 3);
            data.tcFloats.insert(data.tcFloats.end(), v.tc, v.tc + 2);
            data.tcVelFloats.insert(data.tcVelFloats.end(), v.tcVel, v.tcVel + 2);
            data.colBytes.insert(data.colBytes.end(), v.col, v.col + 4);
            data.vertexViewportIndices.push_back(v.viewProj);
            data.worldIndices.push_back(v.world);
            data.fogIndices.push_back(v.fog);
            data.lightIndices.push_back(v.lightIndex);
            data.lightCounts.push_back(v.lightCount);
            data.lookAtIndices.push_back(v.lookAt);
        }
        const uint32_t typed = Flag::FORMATTED | Flag::STORAGE;
        fill(draw.posBuffer, data.posFloats, Flag::FORMATTED, {RenderFormat::R32_FLOAT});
        fill(draw.velBuffer, data.velFloats, Flag::FORMATTED, {RenderFormat::R32_FLOAT});
        fill(draw.tcBuffer, data.tcFloats, Flag::FORMATTED, {RenderFormat::R32_FLOAT});
        fill(draw.tcVelBuffer, data.tcVelFloats, Flag::FORMATTED, {RenderFormat::R32_FLOAT});
        // The same bytes get two views, unsigned for colours and signed for normals.
        fill(draw.colBuffer, data.colBytes, typed, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
        fill(draw.vertexViewportIndicesBuffer, data.vertexViewportIndices, typed, {RenderFormat::R16_UINT});
        fill(draw.worldIndicesBuffer, data.worldIndices, typed, {RenderFormat::R16_UINT});
        fill(draw.fogIndicesBuffer, data.fogIndices, typed, {RenderFormat::R16_UINT});
        fill(draw.lightIndicesBuffer, data.lightIndices, typed, {RenderFormat::R16_UINT});
        fill(draw.lightCountsBuffer, data.lightCounts, typed, {RenderFormat::R8_UINT});
        fill(draw.lookAtIndicesBuffer, data.lookAtIndices, typed, {RenderFormat::R16_UINT});
        fillRecords(draw.worldTransformsBuffer, s.world);
        fillRecords(draw.prevWorldTransformsBuffer, s.prevWorld);
        fillRecords(draw.invTWorldTransformsBuffer, s.invTWorld);
        fillRecords(draw.viewProjTransformsBuffer, s.viewProj);
        fillRecords(draw.viewportsBuffer, s.viewports);
        fillRecords(draw.fogsBuffer, s.fogs);
        fillRecords(draw.lightsBuffer, s.lights);
        fillRecords(draw.lookAtsBuffer, s.lookAts);
        const uint64_t n = vertices.size();
        const uint32_t flags = Flag::STORAGE;
        for (uint32_t i = 0; i < 6; i++) {
            // Output 1 holds two floats per vertex and the others four, hence 8 and 16 bytes. The
            // incremental test reloads the same number of vertices and relies on the earlier
            // contents surviving this call.
            ASSERT_TRUE(Lumir::updateOutputBuffer(worker.get(), output.at(i), n * (i == 1 ? 8 : 16), flags));
            output.at(i).fillCounter = 0;
        }
    }
    void setModifyWords(const std::vector<uint32_t> &words, const std::vector<uint32_t> &aspectWords, bool changed) {
        data.modifyWords = words;
        data.modifyWordsAspect = aspectWords;
        data.modifyWordsAspectChanged = changed;
        fill(draw.modifyWordsBuffer, words, Flag::FORMATTED, {RenderFormat::R32_UINT});
        fill(draw.modifyWordsAspectBuffer, aspectWords, Flag::FORMATTED, {RenderFormat::R32_UINT});
    }

    // Takes the previous weight first, whereas runWorld takes the current one first. Swapped
    // arguments would still compile. The execution object's scope covers only the recording, after
    // process has worked out the vertex range.
    void runRSP(RSPProcessor &processor, float prevWeight, float curWeight) {
        processor.process({worker.get(), &data, &draw, &output, prevWeight, curWeight});
        RenderWorkerExecution execution(worker.get());
        processor.recordCommandList(worker.get(), library.get(), &output);
    }
    void runWorld(VertexProcessor &processor, float curWeight, float prevWeight) {
        processor.process({worker.get(), &data, &draw, &output, curWeight, prevWeight});
        RenderWorkerExecution execution(worker.get());
        processor.recordCommandList(worker.get(), library.get(), &output);
    }
    std::vector<float> readFloats(const ComputedBuffer &buffer, uint64_t floats) {
        auto readback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(floats * 4));
        {
            // The inner scope ends the execution before the readback buffer is mapped; the copy
            // has to be finished by then.
            RenderWorkerExecution execution(worker.get());
            orvane::RenderBufferBarrier barrier{buffer.buffer.get(), orvane::RenderBufferAccess::READ};
            worker->commandList->barriers(orvane::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
            worker->commandList->copyBufferRegion(readback->at(0), buffer.buffer->at(0), floats * 4);
        }
        std::vector<float> out(floats);
        std::memcpy(out.data(), readback->map(), floats * 4);
        readback->unmap();
        return out;
    }

    std::unique_ptr<Lumir::ShaderLibrary> library;
    std::unique_ptr<RenderWorker> worker;
    DrawData data;
    DrawBuffers draw;
    OutputBuffers output;
};

// Signed normal bytes.
constexpr uint8_t S(int v) { return uint8_t(int8_t(v)); }

// Each row targets one shading rule, and all rows run in a single dispatch, so a wrong index into
// one vertex's lights, fog or matrices shows up under that row's name.
TEST_F(VertexPassesTest, ProcessMatchesTheReferenceForEveryShadingRule) {
    const Scene scene;
    const struct {
        const char *name;
        Vertex v;
    } rows[] = {
        {"vertex colour, moving, plain texture coordinates",
         {{1, 2, -3}, {4, -2, 2}, {64, 32}, {8, -8}, {10, 20, 30, 200}, 0, 0, 0, 0, 0, 0}},
        {"second world matrix",
         {{-1, 0.5f, 1}, {0, 0, 0}, {1, 2}, {0, 0}, {255, 0, 128, 255}, 0, 1, 0, 0, 0, 0}},
        {"fogged", {{0, 0, -2}, {0, 0, 0}, {0, 0}, {0, 0}, {1, 2, 3, 4}, 0, 0, 1, 0, 0, 0}},
        {"fog at negative depth uses zero", {{0, 0, -6}, {0, 0, 0}, {0, 0}, {0, 0}, {1, 2, 3, 4}, 0, 0, 1, 0, 0, 0}},
        {"directional light and ambient",
         {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {S(0), S(64), S(110), 99}, 0, 1, 0, 0, 0, 2}},
        {"two point lights",
         {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0}, {0, 0}, {S(20), S(60), S(100), 7}, 0, 0, 0, 2, 0, 3}},
        {"point light wrapping past the divisor",
         {{0, 1, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {S(127), S(0), S(0), 7}, 0, 1, 0, 3, 0, 2}},
        {"lights saturate at one",
         {{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {S(0), S(0), S(127), 7}, 0, 0, 0, 4, 0, 2}},
        {"generated coordinates, linear",
         {{0, 0, 0}, {0, 0, 0}, {2048, 4096}, {50, 50}, {S(40), S(-90), S(30), 1}, 0, 0, 0, 0, 1, 0}},
        {"generated coordinates, arc cosine",
         {{0, 0, 0}, {0, 0, 0}, {2048, 4096}, {50, 50}, {S(40), S(-90), S(30), 1}, 0, 1, 0, 0, 3, 0}},
        {"clip w of zero", {{0, 0, 4}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0}},
    };
    std::vector<Vertex> vertices;
    for (const auto &row : rows) vertices.push_back(row.v);
    load(scene, vertices);
    RSPProcessor processor(device.get());
    // The two weights differ on purpose: the reference below gets 0.5, so a pass that used the
    // previous weight would fail on the moving vertex.
    runRSP(processor, 0.25f, 0.5f);

    const size_t n = vertices.size();
    const std::vector<float> pos = readFloats(output.screenPosBuffer, n * 4);
    const std::vector<float> tc = readFloats(output.screenTcBuffer, n * 2);
    const std::vector<float> col = readFloats(output.screenColBuffer, n * 4);
    for (size_t i = 0; i < n; i++) {
        const Expected e = referenceProcess(scene, rows[i].v, 0.5);
        for (int k = 0; k < 4; k++) {
            // Scaled with the value because the row with w = 0 divides by 0.000001 and reaches a
            // depth of about 2 * 10^9, far beyond what a fixed tolerance in floats could hold.
            const double tolerance = 1e-4 * std::max(1.0, std::fabs(e.pos[k]));
            EXPECT_NEAR(pos[i * 4 + k], e.pos[k], tolerance) << rows[i].name << " position " << k;
            EXPECT_NEAR(col[i * 4 + k], e.col[k], 2e-4) << rows[i].name << " colour " << k;
        }
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(tc[i * 2 + k], e.tc[k], 2e-3 * std::max(1.0, std::fabs(e.tc[k]))) << rows[i].name << " tc " << k;
        }
    }
    // Worked by hand: the wrapping light faces the normal fully (a = 1) at
    // r = 8 with att = 1/16 + 1/2, so red = ambient + 1 / att - divisor.
    EXPECT_NEAR(col[6 * 4], 0.1 + 1 / 0.5625 - 1.0000009536743164, 1e-5);
    // Exact equality works because the sums, 1.1 to 1.3, are cut to exactly 1.
    for (int k = 0; k < 3; k++) EXPECT_EQ(col[7 * 4 + k], 1.0f) << "saturated channel " << k;
}

TEST_F(VertexPassesTest, ModifyPassWritesScreenPositionsFromThePlainOrAdjustedWords) {
    const Scene scene;
    std::vector<Vertex> vertices(3, Vertex{{0, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0});
    // Vertex 0: x, y = (-3, 5) pixels as quarter-pixel halves; vertex 2:
    // depth 1.5.
    const uint32_t xy = (uint32_t(uint16_t(-12)) << 16) | 20u;
    // Words come in pairs of key and value. The key is the vertex index times two, plus one when
    // the value is a depth: key 5 is the depth of vertex 2, and 0x18000 / 65536 is 1.5. An even
    // key's value holds x in the upper half and y in the lower, so -12 / 4 gives -3.
    const std::vector<uint32_t> plain = {0u << 1, xy, (2u << 1) | 1u, 0x18000u};
    const std::vector<uint32_t> adjusted = {0u << 1, (uint32_t(40) << 16) | 20u, (2u << 1) | 1u, 0x18000u};
    const struct {
        const char *name;
        bool changed, withAdjusted;
        float x0;
    } rows[] = {
        {"plain words", false, true, -3.0f},
        {"adjusted words when changed", true, true, 10.0f},
        {"plain words when the adjusted pair was never made", true, false, -3.0f},
    };
    for (const auto &row : rows) {
        load(scene, vertices);
        setModifyWords(plain, row.withAdjusted ? adjusted : std::vector<uint32_t>{}, row.changed);
        // load and setModifyWords both leave the previous row's buffer in place, so it is removed
        // here.
        if (!row.withAdjusted) draw.modifyWordsAspectBuffer = BufferPair();
        RSPProcessor processor(device.get());
        runRSP(processor, 1.0f, 1.0f);
        EXPECT_EQ(processor.modifyPairCount(), 2u) << row.name;
        const std::vector<float> pos = readFloats(output.screenPosBuffer, 12);
        const Expected untouched = referenceProcess(scene, vertices[1], 1.0);
        EXPECT_FLOAT_EQ(pos[0], row.x0) << row.name;
        EXPECT_FLOAT_EQ(pos[1], 5.0f) << row.name;
        EXPECT_NEAR(pos[2], untouched.pos[2], 1e-3) << row.name << ": an even key keeps the depth";
        EXPECT_NEAR(pos[4], untouched.pos[0], 1e-3) << row.name << ": vertex 1 has no pair";
        EXPECT_FLOAT_EQ(pos[10], 1.5f) << row.name;
        EXPECT_NEAR(pos[8], untouched.pos[0], 1e-3) << row.name << ": an odd key keeps x";
    }
}

// Follows one processor through three runs: all vertices, none, and a tail chosen by moving a
// counter back. The colour's red byte is the vertex index, which shows which vertices were
// written.
TEST_F(VertexPassesTest, LaterCallsProcessOnlyTheVerticesAddedSinceTheLast) {
    const Scene scene;
    // 65 vertices need a second group of 64; the last one proves it ran.
    std::vector<Vertex> vertices;
    for (int i = 0; i < 65; i++) {
        vertices.push_back({{float(i), 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {uint8_t(i), 0, 0, 255}, 0, 0, 0, 0, 0, 0});
    }
    load(scene, vertices);
    RSPProcessor processor(device.get());
    runRSP(processor, 1.0f, 1.0f);
    EXPECT_EQ(processor.processConstants().vertexStart, 0u);
    EXPECT_EQ(processor.processConstants().vertexCount, 65u);
    // Counters are in bytes: 65 vertices of 16 bytes make 1040.
    EXPECT_EQ(output.screenPosBuffer.fillCounter, 65u * 16);
    EXPECT_EQ(output.screenTcBuffer.fillCounter, 65u * 8);
    EXPECT_EQ(output.screenColBuffer.fillCounter, 65u * 16);
    std::vector<float> col = readFloats(output.screenColBuffer, 65 * 4);
    EXPECT_NEAR(col[64 * 4], 64 / 255.0, 1e-6);

    // Nothing new: nothing recorded, the outputs keep what they have.
    runRSP(processor, 1.0f, 1.0f);
    EXPECT_EQ(processor.processConstants().vertexCount, 0u);
    EXPECT_EQ(output.screenPosBuffer.fillCounter, 65u * 16);

    // A counter moved back (as the render thread does before each displayed
    // frame, here part way) makes the next call start there; earlier
    // vertices keep what they have.
    vertices[10].col[0] = 99;
    vertices[62].col[0] = 199;
    load(scene, vertices);
    // Must follow load, which zeroes the counters. 960 bytes are 60 vertices, so the run covers 60
    // to 64. The other counters remain at zero, which shows that the start comes from the position
    // counter.
    output.screenPosBuffer.fillCounter = 60 * 16;
    runRSP(processor, 1.0f, 1.0f);
    EXPECT_EQ(processor.processConstants().vertexStart, 60u);
    EXPECT_EQ(processor.processConstants().vertexCount, 5u);
    col = readFloats(output.screenColBuffer, 65 * 4);
    EXPECT_NEAR(col[62 * 4], 199 / 255.0, 1e-6);
    EXPECT_NEAR(col[10 * 4], 10 / 255.0, 1e-6) << "vertex 10 lies before the new range";
}

TEST_F(VertexPassesTest, WorldPassGivesPositionsNormalsAndVelocities) {
    const Scene scene;
    const std::vector<Vertex> vertices = {
        {{1, 2, 3}, {2, 0, -4}, {0, 0}, {0, 0}, {S(0), S(0), S(0), 0}, 0, 0, 0, 0, 0, 0},
        {{-1, 0.5f, 2}, {1, 1, 1}, {0, 0}, {0, 0}, {S(100), S(-50), S(20), 0}, 0, 1, 0, 0, 0, 0},
    };
    load(scene, vertices);
    VertexProcessor processor(device.get());
    // Current weight 0.75, previous weight 0.25.
    runWorld(processor, 0.75f, 0.25f);
    EXPECT_EQ(output.worldPosBuffer.fillCounter, 32u);
    EXPECT_EQ(output.worldNormBuffer.fillCounter, 32u);
    EXPECT_EQ(output.worldVelBuffer.fillCounter, 32u);
    const std::vector<float> pos = readFloats(output.worldPosBuffer, 8);
    const std::vector<float> norm = readFloats(output.worldNormBuffer, 8);
    const std::vector<float> vel = readFloats(output.worldVelBuffer, 8);
    for (size_t i = 0; i < vertices.size(); i++) {
        const Vertex &v = vertices[i];
        auto moved = [&](double weight) {
            const double back = 1 - weight;
            return Vec4{v.pos[0] - v.vel[0] * back, v.pos[1] - v.vel[1] * back, v.pos[2] - v.vel[2] * back, 1};
        };
        const Vec4 now = rowTimes(moved(0.75), scene.world[v.world]);
        // The earlier position uses both its own weight and the previous matrix. Vertex 0 is now
        // at (0.5, 2, 4) and was at (0.5, 4, 9), so its velocity is (0, -2, -5) with a fourth
        // component of 0.
        const Vec4 before = rowTimes(moved(0.25), scene.prevWorld[v.world]);
        // A vertex whose normal bytes are all zero keeps a zero normal, still with 1 in the fourth
        // component.
        Vec4 normal{0, 0, 0, 1};
        if (v.col[0] != 0 || v.col[1] != 0 || v.col[2] != 0) {
            // The bytes are not divided by 127 here, since normalizing removes any common scale.
            const Vec4 t = rowTimes({double(int8_t(v.col[0])), double(int8_t(v.col[1])), double(int8_t(v.col[2])), 0},
                                    scene.invTWorld[v.world]);
            const Vec3 unit = normalizedOrSelf({t[0], t[1], t[2]});
            normal = {unit[0], unit[1], unit[2], 1};
        }
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(pos[i * 4 + k], now[k], 1e-4) << "vertex " << i << " position " << k;
            EXPECT_NEAR(norm[i * 4 + k], normal[k], 1e-5) << "vertex " << i << " normal " << k;
            EXPECT_NEAR(vel[i * 4 + k], now[k] - before[k], 1e-4) << "vertex " << i << " velocity " << k;
        }
    }
    // The counters already cover both vertices, so the range is empty.
    runWorld(processor, 0.75f, 0.25f);
    EXPECT_EQ(processor.processConstants().vertexCount, 0u) << "no new vertices, no dispatch";
}

} // namespace
