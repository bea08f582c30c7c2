// The lighting add-on's scene capture and acceleration-structure build on the
// recording device, with the add-on forced to count as supported: the mesh
// records and words, what venue tracking sees, slot reuse, shadow casters,
// buffer growth and the per-frame upload copies.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_workload.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::QrvRaytracer;
using lumir_test::RecordingBuffer;

const Lumir::QrvScene::Matrix Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class QrvCapture : public ::testing::Test {
protected:
    void SetUp() override {
        QrvRaytracer::setEnvReader([](const char *name) -> std::optional<std::string> {
            if (std::string(name) == "QRV_RT_LIGHTS_FILE") return std::string("/nonexistent/rt_lights.json");
            return std::nullopt;
        });
        QrvRaytracer::setUserSettings(true, 1);
        ::testing::internal::CaptureStderr();
        rt = std::make_unique<QrvRaytracer>(&device, orvane::RenderShaderFormat::SPIRV);
        ::testing::internal::GetCapturedStderr();
        rt->forceSupported(true);
    }
    void TearDown() override {
        QrvRaytracer::setEnvReader({});
        QrvRaytracer::setUserSettings(false, 1);
    }

    void begin(uint64_t workload, bool withAlpha = false, bool withSecond = false) {
        rt->beginWorkload(workload, 1.0f);
        rt->reset();
        ASSERT_TRUE(rt->wantsScene());
        rt->beginScene(Identity, Identity, viewport, &positions, 1600, withSecond ? &second : nullptr, 800, &indices,
                       1200, withAlpha ? &alpha : nullptr, withAlpha ? &alpha : nullptr, withAlpha ? &alpha : nullptr);
        EXPECT_FALSE(rt->wantsScene()) << "one scene a frame";
    }
    // A frame of `meshes` one-triangle meshes around x = `at`, built.
    void buildFrame(uint64_t workload, float at, uint32_t meshes) {
        begin(workload);
        for (uint32_t i = 0; i < meshes; i++) {
            const float triangle[9] = {at, 0, 0, at + 10, 0, 0, at, 10, 0};
            rt->extendBounds(triangle, false);
            rt->addMesh(i * 3, 1, 3, false, false, false, false, 0, false, 0);
        }
        device.log.clear();
        rt->recordBuild(&worker);
    }
    std::vector<const lumir_test::RecordedCall *> calls(const std::string &name) const {
        std::vector<const lumir_test::RecordedCall *> found;
        for (const auto &call : device.log)
            if (call.name == name) found.push_back(&call);
        return found;
    }

    lumir_test::RecordingDevice device;
    Lumir::RenderWorker worker{&device, "test", orvane::RenderCommandListType::COMPUTE};
    std::unique_ptr<QrvRaytracer> rt;
    orvane::RenderViewport viewport{0, 0, 320, 240, 0, 1};
    RecordingBuffer positions{{1600, orvane::RenderHeapType::DEFAULT, 0}};
    RecordingBuffer second{{800, orvane::RenderHeapType::DEFAULT, 0}};
    RecordingBuffer indices{{1200, orvane::RenderHeapType::DEFAULT, 0}};
    RecordingBuffer alpha{{64, orvane::RenderHeapType::DEFAULT, 0}};
};

TEST_F(QrvCapture, MeshRecordsWordsAndVenueTextures) {
    const struct Case {
        const char *name;
        bool withAlpha, withSecond;
        uint32_t firstIndex;
        bool forceNonOpaque, character, secondary, alphaTested;
        uint64_t hash;
        bool added, opaque;
        uint32_t meshWord, materialWord;
        uint32_t counted; // triangles venue tracking saw
    } cases[] = {
        {"plain", false, false, 6, false, false, false, false, 0x11, true, true, 6, 5, 4},
        {"alpha-tested with all alpha buffers", true, false, 6, false, false, false, true, 0x11, true, false, 6,
         0x80000005, 4},
        {"alpha-tested, alpha buffers missing", false, false, 6, false, false, false, true, 0x11, true, true, 6, 5, 4},
        {"forced non-opaque wrestler", false, true, 6, true, true, true, false, 0x11, true, false, 0xE0000006, 5, 0},
        {"secondary without its buffer", false, false, 6, false, false, true, false, 0, true, true, 6, 5, 0},
        {"offset past the word", false, false, 1u << 29, false, false, false, false, 0x11, false, true, 0, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt->frameTextures.clear();
        begin(1, c.withAlpha, c.withSecond);
        EXPECT_EQ(rt->addMesh(c.firstIndex, 4, 12, c.forceNonOpaque, c.character, c.secondary, c.alphaTested, 5, false,
                              c.hash),
                  c.added);
        EXPECT_EQ(rt->frameTextures.count(0x11) ? rt->frameTextures[0x11] : 0u, c.counted);
        if (!c.added) {
            EXPECT_TRUE(rt->meshes.empty());
            continue;
        }
        ASSERT_EQ(rt->meshes.size(), 1u);
        const orvane::RenderBottomLevelASMesh &mesh = rt->meshes[0];
        EXPECT_EQ(mesh.indexBuffer.ref, &indices);
        EXPECT_EQ(mesh.indexBuffer.offset, uint64_t(c.firstIndex) * 4);
        EXPECT_EQ(mesh.vertexBuffer.ref, &positions);
        EXPECT_EQ(mesh.indexCount, 12u);
        EXPECT_EQ(mesh.vertexCount, 12u);
        EXPECT_EQ(mesh.vertexStride, 16u);
        EXPECT_EQ(mesh.isOpaque, c.opaque);
        EXPECT_EQ(rt->meshWords[0], c.meshWord);
        EXPECT_EQ(rt->materialWords[0], c.materialWord);
    }
}

TEST_F(QrvCapture, BoundsKeepWrestlersOutOfTheWorldBox) {
    begin(1);
    const float wall[9] = {0, 0, 0, 100, 0, 0, 0, 50, -10};
    const float wrestler[9] = {500, 0, 0, 510, 0, 0, 500, 90, 0};
    rt->extendBounds(wall, false);
    rt->extendBounds(wrestler, true);
    EXPECT_EQ(rt->sceneBounds.max[0], 510.0f);
    EXPECT_EQ(rt->worldBounds.max[0], 100.0f);
    EXPECT_EQ(rt->worldBounds.min[2], -10.0f);
    EXPECT_FALSE(rt->sceneRect.empty());
    EXPECT_FALSE(rt->litRect.empty()) << "the default preset's light is within its radius of the wall";
}

TEST_F(QrvCapture, BuildRecordsBothLevelsIntoGrowingBuffers) {
    buildFrame(1, 0, 3);
    ASSERT_TRUE(rt->sceneWasBuilt());
    EXPECT_EQ(rt->currentSlot, 0u);
    // Bottom level 3000 bytes, scratch 900 + 50; top level 100 bytes.
    ASSERT_EQ(device.structures.size(), 2u);
    EXPECT_EQ(device.structures[0].type, orvane::RenderAccelerationStructureType::BOTTOM_LEVEL);
    EXPECT_EQ(device.structures[0].size, 4608u) << "align256(1.5 x 3000)";
    EXPECT_EQ(device.structures[1].type, orvane::RenderAccelerationStructureType::TOP_LEVEL);
    const auto *blasBuffer = static_cast<const RecordingBuffer *>(device.structures[0].buffer.ref);
    EXPECT_EQ(blasBuffer->desc.heapType, orvane::RenderHeapType::DEFAULT);
    EXPECT_EQ(blasBuffer->desc.flags, 0x20u);

    std::vector<std::string> names;
    for (const auto &call : device.log) names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"buildBottomLevelAS", "barriers", "buildTopLevelAS", "barriers"}));
    const auto *scratch = static_cast<const RecordingBuffer *>(device.log[0].dst);
    EXPECT_EQ(scratch->desc.flags, 0x280u);
    EXPECT_EQ(scratch->desc.size, 2048u) << "align256(1.5 x (align256(900) + align256(50)))";
    EXPECT_EQ(device.log[0].dstOffset, 0u);
    EXPECT_EQ(device.log[2].dst, device.log[0].dst);
    EXPECT_EQ(device.log[2].dstOffset, 1024u) << "the top level's scratch follows the bottom level's";
    EXPECT_EQ(device.log[1].bufferBarriers[0].buffer, blasBuffer);
    EXPECT_EQ(device.log[1].stages, orvane::RenderBarrierStage::COMPUTE);
    const auto *instanceBuffer = static_cast<const RecordingBuffer *>(device.log[2].src);
    EXPECT_EQ(instanceBuffer->desc.heapType, orvane::RenderHeapType::UPLOAD);
    EXPECT_EQ(instanceBuffer->desc.flags, 0x40u);
    EXPECT_EQ(instanceBuffer->desc.size, 256u);
    EXPECT_EQ(instanceBuffer->bytes[0], 1u) << "the instance data was copied in";

    // The same scene again reuses its slot and allocates nothing once every
    // upload copy exists; a bigger one grows the slot's buffer by half again.
    for (uint64_t workload = 2; workload <= 4; workload++) buildFrame(workload, 0, 3);
    const size_t buffersBefore = device.buffers.size();
    buildFrame(5, 0, 3);
    EXPECT_EQ(rt->currentSlot, 0u);
    EXPECT_EQ(device.buffers.size(), buffersBefore);
    const size_t structuresBefore = device.structures.size();
    buildFrame(6, 0, 4);
    EXPECT_EQ(device.structures.size(), structuresBefore) << "4000 bytes still fit";
    buildFrame(7, 0, 5);
    ASSERT_EQ(device.structures.size(), structuresBefore + 1);
    EXPECT_EQ(device.structures.back().size, 7680u) << "align256(1.5 x 5000)";
}

TEST_F(QrvCapture, UploadBuffersHaveACopyPerFrameInFlight) {
    std::vector<const orvane::RenderBuffer *> used;
    for (uint64_t workload = 1; workload <= 4; workload++) {
        buildFrame(workload, 0, 2);
        used.push_back(calls("buildTopLevelAS").at(0)->src);
    }
    EXPECT_EQ(std::set<const orvane::RenderBuffer *>(used.begin(), used.begin() + 3).size(), 3u)
        << "no frame overwrites an instance buffer an earlier frame in flight may read";
    EXPECT_EQ(used[3], used[0]);
}

TEST_F(QrvCapture, RecentSlotsCastShadowsForThreeWorkloads) {
    buildFrame(1, 0, 2);        // slot 0
    buildFrame(2, 10000, 2);    // far away: slot 1
    ASSERT_EQ(rt->currentSlot, 1u);
    ASSERT_EQ(device.lastInstances.size(), 2u);
    EXPECT_EQ(device.lastInstances[1].instanceID, 1u) << "slot 0 as id 1";
    EXPECT_EQ(device.lastInstances[1].instanceMask, 2u);
    EXPECT_EQ(device.lastInstances[0].instanceMask, 1u);

    buildFrame(3, 20000, 2); // slot 2: slot 0 built two workloads ago still casts
    EXPECT_EQ(device.lastInstances.size(), 3u);
    buildFrame(4, 30000, 2); // slot 3: slot 0 is three workloads old
    ASSERT_EQ(device.lastInstances.size(), 3u);
    std::set<uint32_t> ids;
    for (const auto &instance : device.lastInstances) ids.insert(instance.instanceID);
    EXPECT_EQ(ids, (std::set<uint32_t>{0, 2, 3}));

    // Nothing captured: nothing built.
    begin(5);
    device.log.clear();
    rt->recordBuild(&worker);
    EXPECT_FALSE(rt->sceneWasBuilt());
    EXPECT_TRUE(device.log.empty());
}

// The renderer's view of the add-on: its buffers, points and draw records
// land in the capture as the add-on names them.
TEST_F(QrvCapture, RendererSceneMapsOntoTheCapture) {
    ::testing::internal::CaptureStderr();
    Lumir::QrvFramebufferRaytracer adapter(&device, orvane::RenderShaderFormat::SPIRV);
    ::testing::internal::GetCapturedStderr();
    QrvRaytracer &lighting = adapter.lighting();
    lighting.forceSupported(true);
    Lumir::Workload workload;
    const auto buffer = [&](uint64_t size) { return device.createBuffer({size, orvane::RenderHeapType::DEFAULT, 0}); };
    workload.outputBuffers.worldPosBuffer.buffer = buffer(1600);
    workload.outputBuffers.worldPosBuffer.allocatedSize = 1600;
    workload.outputBuffers.worldNormBuffer.buffer = buffer(1600);
    workload.outputBuffers.worldNormBuffer.allocatedSize = 1600;
    workload.outputBuffers.screenTcBuffer.buffer = buffer(800);
    workload.drawBuffers.faceIndicesBuffer.gpuBuffer = buffer(1200);
    workload.drawBuffers.faceIndicesBuffer.allocatedSize = 1200;
    workload.drawBuffers.rdpTilesBuffer.gpuBuffer = buffer(640);
    workload.drawBuffers.gpuTilesBuffer.gpuBuffer = buffer(520);

    lighting.beginWorkload(1, 1.0f);
    adapter.reset();
    ASSERT_TRUE(adapter.wantsScene());
    Lumir::FramebufferRaytracer::SceneView view;
    view.view = Lumir::float4x4::identity();
    view.projection = Lumir::float4x4::identity();
    view.viewport = viewport;
    adapter.beginScene(view, workload);
    adapter.extendBounds({100, 0, 0});
    adapter.extendBounds({110, 5, 0});
    Lumir::FramebufferRaytracer::Mesh ring;
    ring.faceIndicesStart = 6;
    ring.triangleCount = 2;
    ring.vertexCount = 4;
    ring.tileIndex = 5;
    ring.textureHash = 0x77;
    ring.culled = ring.lit = ring.alphaTested = ring.opaque = true;
    adapter.addMesh(ring);
    adapter.extendBounds({900, 0, 0});
    Lumir::FramebufferRaytracer::Mesh wrestler;
    wrestler.triangleCount = 1;
    wrestler.vertexCount = 3;
    wrestler.scaled = true;
    wrestler.textureHash = 0x88;
    adapter.addMesh(wrestler);

    ASSERT_EQ(lighting.meshes.size(), 2u);
    EXPECT_EQ(lighting.meshes[0].indexBuffer.ref, workload.drawBuffers.faceIndicesBuffer.gpuBuffer.get());
    EXPECT_EQ(lighting.meshes[0].indexBuffer.offset, 24u);
    EXPECT_EQ(lighting.meshes[0].vertexBuffer.ref, workload.outputBuffers.worldPosBuffer.buffer.get());
    EXPECT_FALSE(lighting.meshes[0].isOpaque);
    // Culling flag, lit with normals present; alpha-tested with all three
    // alpha buffers, and the other-mode bit as the tile flag.
    EXPECT_EQ(lighting.meshWords[0], 0xA0000006u);
    EXPECT_EQ(lighting.materialWords[0], 0xC0000005u);
    EXPECT_EQ(lighting.meshWords[1], 0x40000000u) << "a scaled model is a wrestler";
    EXPECT_EQ(lighting.worldBounds.max[0], 110.0f) << "the wrestler's point stays out of the world box";
    EXPECT_EQ(lighting.sceneBounds.max[0], 900.0f);
    EXPECT_EQ(lighting.worldBounds.max[1], 5.0f);
    EXPECT_EQ(lighting.frameTextures.count(0x88), 0u);
    EXPECT_EQ(lighting.frameTextures[0x77], 2u);
    EXPECT_FALSE(lighting.sceneRect.empty()) << "the points reached the screen rectangles";

    const Lumir::FramebufferRenderer::RaytracerFactory factory = Lumir::qrvRaytracerFactory();
    ::testing::internal::CaptureStderr();
    const std::unique_ptr<Lumir::FramebufferRaytracer> made = factory(&worker, 2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(Lumir::qrvLighting(made.get()), nullptr);
    EXPECT_EQ(Lumir::qrvLighting(nullptr), nullptr);
}

} // namespace
