// Texture-pack opening costs: indexing the central directory of a zip pack
// with 50,000 entries, and resolving a database of 20,000 entries against a
// pack (half by explicit path, half by automatic naming).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "lumir/lumir_replacement_database.h"
#include "lumir/lumir_texture_pack.h"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Written once per process, removed at exit.
class PackFile {
public:
    // The process id keeps parallel runs from sharing a file, and name keeps the packs of one
    // process apart.
    explicit PackFile(const std::string &name, const zarnet_test::ZipWriter &writer) {
        path = fs::temp_directory_path() / ("lumir-bench-" + std::to_string(::getpid()) + "-" + name + ".lmz");
        writer.write(path);
    }
    ~PackFile() { fs::remove(path); }
    fs::path path;
};

// The product wraps modulo 2^64, and because the multiplier is odd, different i still give
// different hashes. For i = 2 the carry is lost and 0x3C6EF372FE94F82A remains.
std::string hashName(uint64_t i) { return Lumir::ReplacementDatabase::hashToString(uint64_t(i * 0x9E3779B97F4A7C15ull)); }

const PackFile &indexPack() {
    // A function-local static is built on the first call, so a run that filters this benchmark out
    // never writes the archive.
    static const PackFile pack("index", [] {
        zarnet_test::ZipWriter writer;
        for (uint64_t i = 0; i < 50000; i++) {
            writer.add("textures/" + hashName(i) + ".dds", "x");
        }
        return writer;
    }());
    return pack;
}

void BM_IndexZipPack50000(benchmark::State &state) {
    // Fetched ahead of the loop, which keeps writing the archive out of the timing.
    const std::string path = indexPack().path.string();
    for (auto _ : state) {
        Lumir::FileSystemZip pack(path, "");
        benchmark::DoNotOptimize(pack.isOpen());
    }
}
BENCHMARK(BM_IndexZipPack50000)->Unit(benchmark::kMillisecond);

void BM_ResolvePaths20000(benchmark::State &state) {
    static const PackFile file("resolve", [] {
        zarnet_test::ZipWriter writer;
        for (uint64_t i = 0; i < 20000; i++) {
            // Folder and extension vary independently: i = 0 to 3 give named .dds, auto .dds,
            // named .png and auto .png.
            writer.add((i % 2 ? "auto/" : "named/") + hashName(i) + (i % 4 < 2 ? ".dds" : ".png"), "x");
        }
        return writer;
    }());
    const auto pack = Lumir::FileSystemZip::create(file.path.string(), "");
    Lumir::ReplacementDatabase database;
    database.operationFilters = {{"named/*", Lumir::ReplacementOperation::Preload}};
    for (uint64_t i = 0; i < 20000; i++) {
        Lumir::ReplacementTexture texture;
        texture.hashes.lumir = hashName(i);
        // Even entries name their file without the extension the archive has, and odd ones leave
        // the path empty, so they can only be found by hash.
        if (i % 2 == 0) {
            texture.path = "named/" + hashName(i);
        }
        database.textures.push_back(texture);
    }
    // Runs once after the last texture is added, so the loop times path resolution alone.
    database.buildHashMaps();
    for (auto _ : state) {
        // A fresh map each time makes the size check below count only this pass's results.
        Lumir::ReplacementResolvedPathMap resolved;
        database.resolvePaths(*pack, 0, resolved, false);
        if (resolved.size() != 20000) {
            state.SkipWithError("not every entry resolved");
        }
        benchmark::DoNotOptimize(resolved);
    }
}
BENCHMARK(BM_ResolvePaths20000)->Unit(benchmark::kMillisecond);

} // namespace
