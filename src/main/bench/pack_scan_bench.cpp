// What a scan of the mods folder costs with one texture pack of 200,000
// images (a 200,000-entry zip): with its database of 200,000 entries, which
// the scan reads whole and parses as the renderer does, and with a database
// of no entry, which leaves the walks over the entries alone; the first scan
// of a process, and a rescan of the unchanged folder, which finds the
// database's verdict kept. Not run by CI:
//
//   build/src/main/qrv_pack_scan_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumir/lumir_replacement_database.h"
#include "qrv/texture_pack_loading.hpp"
#include "zarnet/mods.hpp"
#include "zip_writer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Images = 200000;

std::string hash_name(uint64_t i) {
    return Lumir::ReplacementDatabase::hashToString(uint64_t(i * 0x9E3779B97F4A7C15ull));
}

// A mods folder holding the pack, written once per process and removed at exit.
class PackFolder {
public:
    explicit PackFolder(bool listed) {
        const std::string name = "qrv-pack-scan-" + std::to_string(::getpid()) + (listed ? "-db" : "-none");
        mods = fs::temp_directory_path() / name;
        fs::create_directories(mods);
        Lumir::ReplacementDatabase database;
        zarnet_test::ZipWriter writer;
        writer.zip64_end = true;  // more entries than a plain end record counts
        for (uint64_t i = 0; i < Images; i++) {
            writer.add("tex/" + hash_name(i) + ".png", "x");
            if (!listed) continue;
            Lumir::ReplacementTexture texture;
            texture.hashes.lumir = hash_name(i);
            texture.path = "tex/" + hash_name(i);
            database.textures.push_back(texture);
        }
        writer.add(Lumir::ReplacementDatabaseFilename, nlohmann::json(database).dump(4),
                   zarnet_test::ZipMethod::Deflate);
        writer.write(mods / "hd.lmz");
    }
    ~PackFolder() { fs::remove_all(mods); }
    fs::path mods;
};

// `rescan`: the folder was scanned once before the timed scans.
void scan_pack(benchmark::State& state, bool rescan) {
    static const PackFolder listed(true), unlisted(false);
    const PackFolder& folder = state.range(0) != 0 ? listed : unlisted;
    zarnet::mods::ModContext context;
    context.register_game("game");
    qrv::register_texture_packs(context);
    if (rescan) {
        context.scan_mod_folder(folder.mods);
    }
    for (auto _ : state) {
        const std::vector<zarnet::mods::ModOpenErrorDetails> errors = context.scan_mod_folder(folder.mods);
        if (!errors.empty()) {
            state.SkipWithError(zarnet::mods::describe_open_failure(errors.front()).c_str());
            break;
        }
    }
}

// One iteration each: only the first scan of a process finds no verdict kept.
void BM_ScanPack200000(benchmark::State& state) { scan_pack(state, false); }
BENCHMARK(BM_ScanPack200000)->ArgName("database")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RescanPack200000(benchmark::State& state) { scan_pack(state, true); }
BENCHMARK(BM_RescanPack200000)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
