// Peak resident memory of images and archive entries from packs and mods
// that declare far less, or far more, than their data holds: a 2 MB PNG
// whose 4x4 header hides 2 GiB of zeros (a texture-pack image), a 1.4 MB
// thumbnail of 16384 x 16384 texels of one colour (a mod's "thumb.png"),
// 67-byte interlaced PNGs whose headers say 16384 x 16384 (a pack image) and
// 4096 x 4096 (a thumbnail) over 10 bytes of data, a 141-byte JPEG thumbnail
// whose header says 4096 x 4096, and a texture-pack zip whose "lumir.json"
// claims 1 GiB; beside each, its well-formed counterpart. Each run resets the process's peak (VmHWM, through
// /proc/self/clear_refs) and reports the resident memory before it
// (baseline_MiB), the peak after it (peak_MiB) and their difference
// (above_baseline_MiB; the goal is under 64 for each hostile fixture).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_headers.hpp"
#include "lumir/lumir_replacement_image.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_texture_pack.h"
#include "png_writer.hpp"
#include "zarnetui/renderer_services.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;

// A field of /proc/self/status in MiB.
double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return 0;
}

// Runs `work` once per iteration between a reset of the peak and a reading of it.
template <class Work>
void measure(benchmark::State& state, Work&& work) {
    double baseline = 0, peak = 0;
    bool accepted = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from the current resident size
        baseline = status_mib("VmRSS");
        state.ResumeTiming();
        accepted = work();
        state.PauseTiming();
        peak = std::max(peak, status_mib("VmHWM"));
        state.ResumeTiming();
    }
    state.counters["baseline_MiB"] = baseline;
    state.counters["peak_MiB"] = peak;
    state.counters["above_baseline_MiB"] = peak - baseline;
    state.counters["accepted"] = accepted ? 1 : 0;
}

const std::vector<uint8_t>& bomb_png() {
    static const std::vector<uint8_t> bytes = zarnet_test::png_with_zero_stream(4, 4, uint64_t(2) << 30);
    return bytes;
}

const std::vector<uint8_t>& huge_thumbnail() {
    static const std::vector<uint8_t> bytes = zarnet_test::png_of_one_colour(16384, 16384, 40, 160, 220);
    return bytes;
}

// An interlaced RGBA header of `side` x `side` over the 10-byte stream of two
// zero bytes: 67 bytes in all.
std::vector<uint8_t> interlaced_header_without_data(uint32_t side) {
    zarnet_test::PngFile file;
    file.width = file.height = side;
    file.interlace = 1;
    file.image_data = zarnet_test::zlib_compress(std::vector<uint8_t>(2, 0));
    return file.bytes();
}

bool decode_pack_png(const std::vector<uint8_t>& png) {
    Lumir::ReplacementImageLimits limits;
    limits.maxBytes = uint64_t(1) << 30;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    std::string error;
    const bool accepted = Lumir::decodePNG(png.data(), png.size(), limits, pixels, width, height, error);
    benchmark::DoNotOptimize(pixels.data());
    return accepted;
}

void BM_PackImage_ZeroStreamBehind4x4Header(benchmark::State& state) {
    const std::vector<uint8_t>& png = bomb_png();
    measure(state, [&] { return decode_pack_png(png); });
}
BENCHMARK(BM_PackImage_ZeroStreamBehind4x4Header)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackImage_InterlacedHeader16384Over10Bytes(benchmark::State& state) {
    static const std::vector<uint8_t> png = interlaced_header_without_data(16384);
    state.counters["file_bytes"] = double(png.size());
    measure(state, [&] { return decode_pack_png(png); });
}
BENCHMARK(BM_PackImage_InterlacedHeader16384Over10Bytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackImage_WellFormed1024(benchmark::State& state) {
    static const std::vector<uint8_t> png = zarnet_test::png_of_one_colour(1024, 1024, 200, 100, 50);
    measure(state, [&] { return decode_pack_png(png); });
}
BENCHMARK(BM_PackImage_WellFormed1024)->Unit(benchmark::kMillisecond)->Iterations(3);

bool decode_thumbnail(const std::vector<uint8_t>& png) {
    zarnetui::DecodedImage image;
    std::string error;
    const bool accepted = zarnetui::decode_image_file(png.data(), png.size(), image, error);
    benchmark::DoNotOptimize(image.rgba.data());
    return accepted;
}

void BM_Thumbnail_16384Square(benchmark::State& state) {
    const std::vector<uint8_t>& png = huge_thumbnail();
    measure(state, [&] { return decode_thumbnail(png); });
}
BENCHMARK(BM_Thumbnail_16384Square)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Thumbnail_ZeroStreamBehind4x4Header(benchmark::State& state) {
    const std::vector<uint8_t>& png = bomb_png();
    measure(state, [&] { return decode_thumbnail(png); });
}
BENCHMARK(BM_Thumbnail_ZeroStreamBehind4x4Header)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Thumbnail_InterlacedHeader4096Over10Bytes(benchmark::State& state) {
    static const std::vector<uint8_t> png = interlaced_header_without_data(4096);
    state.counters["file_bytes"] = double(png.size());
    measure(state, [&] { return decode_thumbnail(png); });
}
BENCHMARK(BM_Thumbnail_InterlacedHeader4096Over10Bytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Thumbnail_JpegHeader4096(benchmark::State& state) {
    static const std::vector<uint8_t> jpeg =
        zarnet_test::image_header_without_data(zarnet_test::HeaderOnlyFormat::Jpeg, 4096, 4096);
    state.counters["file_bytes"] = double(jpeg.size());
    measure(state, [&] { return decode_thumbnail(jpeg); });
}
BENCHMARK(BM_Thumbnail_JpegHeader4096)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Thumbnail_WellFormed1024(benchmark::State& state) {
    static const std::vector<uint8_t> png = zarnet_test::png_of_one_colour(1024, 1024, 40, 160, 220);
    measure(state, [&] { return decode_thumbnail(png); });
}
BENCHMARK(BM_Thumbnail_WellFormed1024)->Unit(benchmark::kMillisecond)->Iterations(3);

// A zip pack in a scratch folder, loaded by a texture cache without a GPU.
class ZipPack {
public:
    explicit ZipPack(const zarnet_test::ZipWriter& writer)
        : path(fs::temp_directory_path() / ("image-memory-bench-" + std::to_string(::getpid()) + ".lmz")) {
        writer.write(path);
    }
    ~ZipPack() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    bool load() {
        Lumir::TextureCache cache(nullptr, nullptr, nullptr);
        return cache.loadReplacementDirectory({path.string(), std::string()}) && cache.hasReplacement(0x1234);
    }
    fs::path path;
};

std::string database() {
    return R"({"configuration": {"autoPath": "lumir", "configurationVersion": 2, "hashVersion": 5},
               "textures": [{"path": "a", "hashes": {"lumir": "0000000000001234"}}]})";
}

void BM_ZipPack_DatabaseClaiming1GiB(benchmark::State& state) {
    zarnet_test::ZipWriterEntry lying;
    lying.name = "lumir.json";
    lying.data = database();
    lying.method = zarnet_test::ZipMethod::Deflate;
    lying.declared_size = uint64_t(1) << 30;
    zarnet_test::ZipWriter writer;
    writer.add(lying);
    ZipPack pack(writer);
    std::fprintf(stderr, "[bench] the refusal printed once per load:\n");
    measure(state, [&] { return pack.load(); });
}
BENCHMARK(BM_ZipPack_DatabaseClaiming1GiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipPack_WellFormed(benchmark::State& state) {
    const std::vector<uint8_t> png = zarnet_test::png_of_one_colour(256, 256, 1, 2, 3);
    zarnet_test::ZipWriter writer;
    writer.add("lumir.json", database(), zarnet_test::ZipMethod::Deflate)
        .add("a.png", std::string(png.begin(), png.end()));
    ZipPack pack(writer);
    measure(state, [&] { return pack.load(); });
}
BENCHMARK(BM_ZipPack_WellFormed)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
