// A steady-state frame of the geometry path: one F3DEX2 display list with
// 2,000 vertex loads of four lit, textured vertices and 6,000 triangles, a
// model-view push, multiply and pop every tenth load. Reports the time per
// frame (goal: under 2 ms on one core) and the heap allocations per frame
// after warm-up (expected: none).
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstring>
#include <vector>

#include "counting_allocator.h"
#include "lumir/lumir_interpreter.h"

using namespace Lumir;

namespace {
const GBIInstance BenchF3DEX2{"F3DEX2 bench", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};

// Declaration order matters: state is given a pointer into rdram, and interpreter's initializer
// calls tables(), which writes to rdram before the constructor body runs. rdram must not be
// resized afterwards.
struct GeometryFrame {
    static constexpr uint32_t TextAddress = 0x80000;
    static constexpr uint32_t DataAddress = 0x81000;
    static constexpr uint32_t DataBase = 0x200000; // matrices, viewport, lights
    static constexpr uint32_t VertexBase = 0x210000;
    static constexpr uint32_t ListAddress = 0x100000;
    static constexpr uint32_t Loads = 2000;
    static constexpr uint32_t Triangles = 3 * Loads;

    std::vector<uint8_t> rdram = std::vector<uint8_t>(8u << 20);
    State state{rdram.data(), rdram.size()};
    Interpreter interpreter{tables()};
    uint32_t end = ListAddress;
    uint64_t frame = 0;

    void word(uint32_t address, uint32_t value) { std::memcpy(&rdram[address], &value, 4); }
    // Memory holds 32-bit words in the host's little-endian order, so the two halves of a word
    // trade places: the console's halfword at offset 0 lies at offset 2, and the one at 2 lies at
    // 0. Whole words need no such change.
    void half(uint32_t address, uint16_t value) { std::memcpy(&rdram[address ^ 2], &value, 2); }
    void put(uint32_t w0, uint32_t w1) {
        word(end, w0);
        word(end + 4, w1);
        end += 8;
    }
    // A console matrix with only a diagonal and a translation.
    void matrix(uint32_t address, float scale, float tz) {
        const float values[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, tz, 1};
        for (uint32_t i = 0; i < 16; i++) {
            // The 16.16 value is split: 16 integer halves fill the first 32 bytes, 16 fractions
            // the next 32. 0.5 is stored as 0 and 0x8000, -200 as 0xFF38 and 0. The cast passes
            // through int32_t because converting a negative float directly to unsigned is
            // undefined.
            const uint32_t fixed = uint32_t(int32_t(values[i] * 65536.0f));
            half(address + 2 * i, uint16_t(fixed >> 16));
            half(address + 32 + 2 * i, uint16_t(fixed));
        }
    }

    // Fills two 0x100-byte areas with distinct words and registers their hashes for BenchF3DEX2.
    // run() names the same addresses, so these bytes must stay as they were hashed.
    GBIManager tables() {
        for (uint32_t i = 0; i < 0x100; i += 4) {
            word(TextAddress + i, 0xC0DE0000u + i);
            word(DataAddress + i, 0xDA7A0000u + i);
        }
        return GBIManager({{0x100, XXH3_64bits(&rdram[TextAddress], 0x100), {&BenchF3DEX2}}},
                          {{0x100, XXH3_64bits(&rdram[DataAddress], 0x100), {&BenchF3DEX2}}});
    }

    GeometryFrame() {
        interpreter.setup(&state);
        state.rdp->setGBI(interpreter.manager().getGBIForRDP());

        // Perspective projection, a model-view 200 units away, a small scale.
        const float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t fixed = uint32_t(int32_t(perspective[i] * 65536.0f));
            half(DataBase + 2 * i, uint16_t(fixed >> 16));
            half(DataBase + 32 + 2 * i, uint16_t(fixed));
        }
        // Moves a vertex at z = q to q - 200 in view space, where the projection gives w = 200 -
        // q: 200 for the first quad, 137 for the last, before any nested scale.
        matrix(DataBase + 0x40, 1.0f, -200.0f);
        matrix(DataBase + 0x80, 0.5f, 0.0f);
        // Scale, then centre, in quarter pixels: 640 / 4 = 160 and 480 / 4 = 120, which spans 320
        // x 240.
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) half(DataBase + 0xC0 + 2 * i, uint16_t(viewport[i]));
        word(DataBase + 0xD0, 0xFF804000);
        word(DataBase + 0xD4, 0xFF804000);
        word(DataBase + 0xD8, 0x00007F00);
        word(DataBase + 0xE0, 0x20202000);
        word(DataBase + 0xE4, 0x20202000);
        // 64 quads of four vertices each, spread over the screen.
        for (uint32_t q = 0; q < 64; q++) {
            for (uint32_t v = 0; v < 4; v++) {
                // A vertex takes 16 bytes, a quad 64. Bit 0 of v picks the right edge and bit 1
                // the upper one: quad 9 starts at (-120, -90), and its vertex 3 is at (-90, -70).
                const uint32_t at = VertexBase + 64 * q + 16 * v;
                const int16_t x = int16_t(int32_t(q % 8) * 40 - 160 + int32_t(v & 1) * 30);
                const int16_t y = int16_t(int32_t(q / 8) * 30 - 120 + int32_t(v >> 1) * 20);
                half(at, uint16_t(x));
                half(at + 2, uint16_t(y));
                half(at + 4, uint16_t(int16_t(q)));
                half(at + 8, uint16_t((v & 1) * 1024));
                half(at + 10, uint16_t((v >> 1) * 1024));
                word(at + 12, 0x00007FFF);
            }
        }

        put(0xFF100000 | 319, 0x300000);           // colour image, 16-bit, 320 wide
        // Must precede the commands below that use 0x06 addresses: 0x06000040 then resolves to
        // DataBase + 0x40.
        put(0xDB060018, DataBase);                 // segment 6
        put(0xDA380007, 0x06000000);               // load the projection
        put(0xDA380003, 0x06000040);               // load the model-view
        put(0xDC080008, 0x060000C0);               // viewport
        put(0xD9FFFFFF, 0x00020400);               // lighting, back faces culled
        put(0xDB020000, 24);                       // one directional light
        put(0xDC00060A, 0x060000D0);
        put(0xDC00090A, 0x060000E0);
        put(0xD7000002, 0x80008000);               // texture on, scale 0.5
        // The list is written once and replayed by each run(). With 10 set-up commands, three per
        // load, 400 for the nested matrices and two at the end, it has 6,412 commands and ends at
        // 0x10C860, below the data at 0x200000.
        for (uint32_t i = 0; i < Loads; i++) {
            const bool nested = i % 10 == 0;
            if (nested) put(0xDA380000, 0x06000080); // push and multiply
            put(0x01004008, VertexBase + 64 * (i % 64));
            // Vertex indices are stored doubled, so the bytes 00 02 04 mean (0, 1, 2).
            put(0x06000204, 0x00020604);             // (0, 1, 2), (1, 3, 2)
            put(0x05000406, 0);                      // (2, 3, 0)
            // Pops 64 bytes, one matrix, so that each push is undone and the stack does not grow
            // over the 200 nested loads.
            if (nested) put(0xD8380002, 64);         // pop
        }
        put(0xE9000000, 0);                          // full sync
        put(0xDF000000, 0);
    }

    // Starts a new workload and resets the RSP first, so that frames do not build on each other;
    // the microcode must be selected before the list can be interpreted.
    void run() {
        state.currentWorkload().begin(++frame);
        state.rsp->reset();
        interpreter.loadUCodeGBI(TextAddress, DataAddress, true);
        interpreter.processDisplayLists(ListAddress);
    }
};
} // namespace

static void BM_GeometryFrame(benchmark::State &bench) {
    GeometryFrame frame;
    for (int warmUp = 0; warmUp < 3; warmUp++) frame.run();
    const DrawData &data = frame.state.currentWorkload().drawData;
    // Expects 3 x 6,000 = 18,000 face indices and 4 x 2,000 = 8,000 vertices from the last warm-up
    // frame alone. Data left over from earlier frames would fail the test as well.
    if (data.faceIndices.size() != 3 * GeometryFrame::Triangles || data.worldIndices.size() != 4 * GeometryFrame::Loads) {
        bench.SkipWithError("the frame did not record every vertex and triangle");
        return;
    }
    // Counted after the warm-up, when buffers have had a chance to reach their size, and outside
    // the timed loop.
    const double allocsPerFrame = lumir_bench::allocationsPerRun([&] { frame.run(); }, 10);
    for (auto _ : bench) {
        frame.run();
    }
    bench.SetItemsProcessed(int64_t(bench.iterations() * GeometryFrame::Triangles));
    bench.counters["allocs_per_frame"] = allocsPerFrame;
    bench.counters["draw_calls"] = double(frame.state.currentWorkload().drawCallCount);
}
BENCHMARK(BM_GeometryFrame)->Unit(benchmark::kMicrosecond);
