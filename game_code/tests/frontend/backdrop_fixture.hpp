// Fixture of the front-end backdrop tests: fakes of the node services (the
// initialiser, the draw-slot attach and lookup), the frame-thread syncs
// (their order recorded), a heap with scripted failures whose blocks are
// followed by guard words, ROM files built by the test as counted offset
// tables, the sound and far-code services; the real matrix, sine, random and
// memory-copy routines with stand-in constants; and a synthetic model
// (header, mesh records, item list, main and texture files).
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "float_math_constants.hpp"
#include "game_test_kit.hpp"

GAME_DECL(800EED7C);

namespace backdrop_test {

using namespace game_test;

// Globals and buffers of the backdrop.
constexpr uint32_t kModelNode = 0x8010C740;
constexpr uint32_t kStageNode = 0x8010C658;
constexpr uint32_t kFirstPart = kModelNode + 220;
constexpr uint32_t kPartsEnd = kFirstPart + 64 * 220;
constexpr uint32_t kModelTable = 0x80108738;
constexpr uint32_t kRequested = 0x80119178;
constexpr uint32_t kShown = 0x80114F80;
constexpr uint32_t kLoaded = 0x80114F84;
constexpr uint32_t kMode = 0x80118AA8;
constexpr uint32_t kLevel = 0x80118AC4;
constexpr uint32_t kHeaderWord = 0x80114F78;
constexpr uint32_t kItemWord = 0x80114F7C;
constexpr uint32_t kColour = 0x80118A98;
constexpr uint32_t kExcess = 0x80118A9E;
constexpr uint32_t kToggle = 0x80108878;
constexpr uint32_t kEffectsMode = 0x8010886C;
constexpr uint32_t kPhase = 0x801190E8;
constexpr uint32_t kTrack = 0x80115668;
constexpr uint32_t kTrackPosition = 0x8011565C;
constexpr uint32_t kTrackTicks = 0x8010887C;
constexpr uint32_t kSound = 0x8011566C;
constexpr uint32_t kLoopStop = 0x80115670;
constexpr uint32_t kVertexBuffer = 0x80114F94;
constexpr uint32_t kVertexCursor = 0x80114F90;
constexpr uint32_t kMeshLists = 0x80114F8C;
constexpr uint32_t kMeshCursor = 0x80114F88;
constexpr uint32_t kFrameBlock = 0x801151C4;
constexpr uint32_t kWritePointer = 0x801151C0;
constexpr uint32_t kObjectBlock = 0x80114CC0;
constexpr uint32_t kTextureBlocks = 0x80114F98;
constexpr uint32_t kMainFile = 0x80114FB8;
constexpr uint32_t kMeshSlots = 0x80114FC0;
constexpr uint32_t kBillboardCount = 0x80115650;
constexpr uint32_t kRecords = 0x801151D0;
constexpr uint32_t kDrawNodes = 0x80114CC8;
constexpr uint32_t kTemplates = 0x80106568;
constexpr uint32_t kImageRanges = 0x80106060;
constexpr uint32_t kTrackImageBase = 0x80700000;

// Neighbouring services.
enum : uint32_t {
    kAlloc = 0x80000898,
    kFree = 0x80000A00,
    kNodeInit = 0x80001800,
    kSlotLookup = 0x8000186C,
    kAttach = 0x800018D4,
    kFarService = 0x80002568,
    kSyncBefore = 0x80003330,
    kSyncAfter = 0x80003390,
    kDescribe = 0x80003DC4,
    kLoadFile = 0x80003E88,
    kSoundPlay = 0x80015DC0,
};

// Test data.
constexpr uint32_t kHeap = 0x80400000;
constexpr uint32_t kHeapEnd = 0x804F0000;
constexpr uint32_t kDrawSlots = 0x80600000;
constexpr uint32_t kMeshRecords = 0x80500000; // 0x40 each
constexpr uint32_t kMeshListTable = 0x80508000;
constexpr uint32_t kItems = 0x80509000;
constexpr uint32_t kGuard = 0xA5A5A5A5;
constexpr uint32_t kGuardWords = 16;

constexpr uint32_t kListSetUp = 0x00105F40;  // the part set-up, physical
constexpr uint32_t kNodeList = 0x80105E60;
constexpr uint32_t kEmptyModel = 0x80105728;

inline const DlCommand kEndDl{0xDF000000, 0};
inline const DlCommand kCulling{0xD9FFFFFF, 0x00000400};
inline const std::vector<DlCommand> kNeutralColour{{0xE3000A01, 0}, {0xFC15962B, 0xFF2FFFFF}};

// A counted offset table: little-endian count, big-endian offsets from the
// table's start, then the entries.
inline std::vector<uint8_t> offset_table(const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> out(4 + 4 * entries.size());
    const uint32_t n = uint32_t(entries.size());
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(n >> (8 * i));
    for (size_t e = 0; e < entries.size(); ++e) {
        const uint32_t offset = uint32_t(out.size());
        for (int i = 0; i < 4; ++i) out[4 + 4 * e + i] = uint8_t(offset >> (24 - 8 * i));
        out.insert(out.end(), entries[e].begin(), entries[e].end());
        while (out.size() % 8) out.push_back(0);
    }
    return out;
}

// One synthetic mesh: vertex count, triangles {a, b, c, flag}, vertex
// batches {count, first triangle}, texture flags and images.
struct Mesh {
    uint16_t vertices = 4;
    std::vector<std::array<uint8_t, 4>> triangles{{0, 1, 2, 0}};
    std::vector<std::array<uint8_t, 2>> batches{{4, 0}};
    uint16_t texture_flags = 0x0100; // no texture set-up
    uint16_t palette = 0;
    uint16_t width = 32, height = 32;
};

// One item descriptor.
struct ItemSpec {
    uint8_t mesh = 0, count = 1;
    uint16_t flags = 0, extra = 0;
    int16_t x = 0, y = 0, z = 0, pitch = 0, heading = 0;
};

class BackdropTest : public GameCodeTest {
protected:
    std::map<uint32_t, std::vector<uint8_t>> rom;
    std::set<int> failing_allocations; // by allocation number from 0
    int allocations = 0;
    uint32_t heap_next = kHeap;
    uint32_t next_slot = kDrawSlots;
    std::vector<uint32_t> order; // syncs, loads and frees in order

    void SetUp() override {
        GameCodeTest::SetUp();
        seed_float_math_constants(rdram);
        f32(0x80048660, float(M_PI / 180.0));
        seed_constants();
        fake(kAlloc, [this](uint8_t*, zarnet_context* c) {
            const uint32_t size = U32(c->r4);
            if (failing_allocations.count(allocations++) != 0) {
                c->r2 = 0;
                return;
            }
            const uint32_t block = heap_next;
            heap_next += (size + 15) / 16 * 16 + 4 * kGuardWords;
            for (uint32_t i = 0; i < kGuardWords; ++i) w32(block + ((size + 3) & ~3u) + 4 * i, kGuard);
            ASSERT_LT(heap_next, kHeapEnd);
            c->r2 = guest(block);
        });
        fake(kFree, [this](uint8_t*, zarnet_context* c) { order.push_back(kFree); (void)c; });
        fake(kNodeInit, [this](uint8_t*, zarnet_context* c) { init_node(U32(c->r4), U32(c->r5)); });
        fake(kAttach, [this](uint8_t*, zarnet_context* c) {
            const uint32_t node = U32(c->r4);
            if (w32(node + 0x14) == 0) {
                w32(node + 0x14, next_slot);
                next_slot += 0x40;
            }
            w8(node + 0x1B, uint8_t(U32(c->r5)));
        });
        fake(kSlotLookup, [this](uint8_t*, zarnet_context* c) { c->r2 = guest(w32(U32(c->r4) + 0x14)); });
        fake(kSyncBefore, [this](uint8_t*, zarnet_context*) { order.push_back(kSyncBefore); });
        fake(kSyncAfter, [this](uint8_t*, zarnet_context*) { order.push_back(kSyncAfter); });
        fake(kDescribe, [this](uint8_t*, zarnet_context* c) {
            const uint32_t d = U32(c->r4), file = U32(c->r5);
            const auto it = rom.find(file);
            ASSERT_NE(it, rom.end()) << "ROM file " << file << " is not in the test";
            w32(d, 0x100000), w32(d + 4, 0x100000 + uint32_t(it->second.size()));
            w32(d + 8, uint32_t(it->second.size())), w32(d + 12, 0);
        });
        fake(kLoadFile, [this](uint8_t*, zarnet_context* c) {
            const uint32_t file = U32(c->r5), at = U32(c->r6);
            order.push_back(kLoadFile);
            const auto& bytes = rom.at(file);
            for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
        });
        fake(kFarService);
        fake(kSoundPlay);
    }

    // Stand-ins for the overlay's double constants.
    void seed_constants() {
        f64(0x8010C170, M_PI / 180.0); // degrees to radians
        f64(0x8010C178, 100.5);        // quad radius (half a unit keeps truncation off the edges)
        f64(0x8010C180, 0.5);          // alpha curve: rise below, plateau, fall above 1.5
        f64(0x8010C188, 0.0);
        f64(0x8010C190, 1.5);
        f64(0x8010C198, 0.5);
        f64(0x8010C1A0, 98.0);
        f64(0x8010C1A8, 1.0 / 360.0); // spin: one degree per counter step
        f64(0x8010C1B0, 2.0);         // scale = 0.25 + 2 age / life
        f64(0x8010C1B8, 0.25);
        f64(0x8010C1C0, 1.0);
        f64(0x8010C230, 1.0 / 256.0);
        f64(0x8010C238, M_PI / 128.0);
        f64(0x8010C240, M_PI / 128.0);
        f64(0x8010C248, 0.25); // start level per mode
        f64(0x8010C250, 0.25); // fade-out step
        f64(0x8010C258, 0.25); // fade-in step
        f64(0x8010C260, 0.9);  // level ceiling
        f64(0x8010C268, 2.0);  // spin per frame
    }

    // The node initialiser's contract: links, words and layer cleared or
    // set, translation (a2, a3, sp+16), identities at +0x5C and +0x9C.
    void init_node(uint32_t n, uint32_t layer) {
        for (uint32_t o : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x14u}) w32(n + o, 0);
        w8(n + 0x18, uint8_t(layer)), w8(n + 0x19, 0), w8(n + 0x1A, 0);
        for (uint32_t m : {0x1Cu, 0x5Cu, 0x9Cu}) {
            for (uint32_t i = 0; i < 16; ++i) f32(n + m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        }
    }

    bool guard_intact(uint32_t block, uint32_t size) const {
        for (uint32_t i = 0; i < kGuardWords; ++i) {
            if (w32(block + ((size + 3) & ~3u) + 4 * i) != kGuard) return false;
        }
        return true;
    }

    // The backdrop set-up with the model node and the stage node.
    void set_up_backdrop() {
        call(func_800EED7C, {kModelNode, kStageNode});
        order.clear();
    }

    // Model `id`: header, its meshes (records, vertex and triangle data in
    // main file `main_file`), its items and `texture_files` texture files of
    // eight 32-byte images from file `first_texture` on.
    void make_model(uint32_t id, const std::vector<Mesh>& meshes, const std::vector<ItemSpec>& items,
                    uint32_t main_file = 500, uint32_t first_texture = 600, uint8_t texture_files = 1) {
        const uint32_t h = kModelTable + 28 * id;
        w16(h, uint16_t(main_file));
        w16(h + 2, uint16_t(first_texture));
        w8(h + 4, texture_files);
        w8(h + 5, 0);
        w16(h + 6, uint16_t(meshes.size()));
        w32(h + 8, kMeshListTable);
        w32(h + 0xC, kItems);
        w16(h + 0x1A, 2048);
        std::vector<std::vector<uint8_t>> entries;
        for (size_t m = 0; m < meshes.size(); ++m) {
            const Mesh& mesh = meshes[m];
            const uint32_t rec = kMeshRecords + 0x40 * uint32_t(m);
            w32(kMeshListTable + 4 * uint32_t(m), rec);
            w16(rec, uint16_t(mesh.triangles.size()));
            w16(rec + 2, uint16_t(2 * m + 1));
            w16(rec + 4, mesh.vertices);
            w16(rec + 6, uint16_t(2 * m));
            w16(rec + 8, mesh.texture_flags);
            w16(rec + 0xA, mesh.palette);
            w16(rec + 0xC, mesh.width), w16(rec + 0xE, mesh.height);
            w32(rec + 0x10, 0);
            for (uint32_t i = 0; i < 0x2C; ++i) w8(rec + 0x14 + i, 0xFF);
            for (size_t b = 0; b < mesh.batches.size(); ++b) {
                w8(rec + 0x14 + 2 * uint32_t(b), mesh.batches[b][0]);
                w8(rec + 0x15 + 2 * uint32_t(b), mesh.batches[b][1]);
            }
            std::vector<uint8_t> vertices(16 * mesh.vertices);
            for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = uint8_t(m * 64 + i);
            std::vector<uint8_t> tris;
            for (const auto& t : mesh.triangles) tris.insert(tris.end(), t.begin(), t.end());
            entries.push_back(vertices);
            entries.push_back(tris);
        }
        rom[main_file] = offset_table(entries);
        for (uint32_t f = 0; f < texture_files; ++f) {
            std::vector<std::vector<uint8_t>> images(8, std::vector<uint8_t>(32, uint8_t(f)));
            rom[first_texture + f] = offset_table(images);
        }
        for (size_t k = 0; k < items.size(); ++k) write_item(uint32_t(k), items[k]);
        w8(kItems + 16 * uint32_t(items.size()) + 1, 0);
    }

    void write_item(uint32_t k, const ItemSpec& it) {
        const uint32_t d = kItems + 16 * k;
        w8(d, it.mesh), w8(d + 1, it.count);
        w16(d + 2, it.flags), w16(d + 4, it.extra);
        w16(d + 6, uint16_t(it.x)), w16(d + 8, uint16_t(it.y)), w16(d + 10, uint16_t(it.z));
        w16(d + 12, uint16_t(it.pitch)), w16(d + 14, uint16_t(it.heading));
    }

    uint32_t part(uint32_t k) const { return kFirstPart + 220 * k; }
    uint32_t object(uint32_t k) const { return w32(kObjectBlock) + 376 * k; }
    uint32_t half(uint32_t toggle) const { return w32(kFrameBlock) + 5120 * toggle; }

    // The list a node calls, up to and with its G_ENDDL (at most 256
    // commands).
    std::vector<DlCommand> list_at(uint32_t at) const {
        std::vector<DlCommand> out;
        for (uint32_t i = 0; i < 256; ++i, at += 8) {
            out.push_back({w32(at), w32(at + 4)});
            if (out.back() == kEndDl) break;
        }
        return out;
    }

    // The mesh slot that a G_DL of a part list calls, or -1.
    int slot_called(const DlCommand& c) const {
        for (int m = 0; m < 32; ++m) {
            if (c.w0 == 0xDE000000 && c.w1 == w32(kMeshSlots + 16 * uint32_t(m) + 0xC) - 0x80000000u) return m;
        }
        return -1;
    }
};

} // namespace backdrop_test
