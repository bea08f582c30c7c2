// What a scan of the mods folder costs with one texture pack of 200,000
// images (a 200,000-entry zip): with its database of 200,000 entries, which
// the scan reads whole and parses as the renderer does, and with a database
// of no entry, which leaves the walks over the entries alone; the first scan
// of a process, and a rescan of the unchanged folder, which finds the
// database's verdict kept. Beside the time, each reports in MiB the
// process's resident memory before its scans, the peak during them and what
// stays resident after them (the pack is written by a child process, so
// none of its making is counted). Not run by CI:
//
//   build/src/main/qrv_pack_scan_bench
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "big_texture_pack.hpp"
#include "qrv/texture_pack_loading.hpp"
#include "zarnet/mods.hpp"

namespace {

namespace fs = std::filesystem;

// A line of /proc/self/status ("VmHWM", "VmRSS") in MiB.
double status_mib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(std::string(key) + ":", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    }
    return 0;
}

// The peak resident memory starts again from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A mods folder holding the pack, written once per process and removed at exit.
class PackFolder {
public:
    explicit PackFolder(bool listed) {
        std::string pattern = (fs::temp_directory_path() / (listed ? "qrv-pack-scan-db-XXXXXX" : "qrv-pack-scan-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        mods = pattern;
        // Written by a child, so none of the making stays in this process.
        const pid_t child = ::fork();
        if (child == 0) {
            qrv_test::write_big_texture_pack(mods / "hd.lmz", listed);
            ::_exit(0);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) std::abort();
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
    state.counters["resident_before_MiB"] = status_mib("VmRSS");
    reset_peak();
    for (auto _ : state) {
        const std::vector<zarnet::mods::ModOpenErrorDetails> errors = context.scan_mod_folder(folder.mods);
        if (!errors.empty()) {
            state.SkipWithError(zarnet::mods::describe_open_failure(errors.front()).c_str());
            break;
        }
    }
    state.counters["peak_MiB"] = status_mib("VmHWM");
    state.counters["resident_after_MiB"] = status_mib("VmRSS");
    state.counters["anon_after_MiB"] = status_mib("RssAnon");
}

// One iteration each: only the first scan of a process finds no verdict kept.
void BM_ScanPack200000(benchmark::State& state) { scan_pack(state, false); }
BENCHMARK(BM_ScanPack200000)->ArgName("database")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RescanPack200000(benchmark::State& state) { scan_pack(state, true); }
BENCHMARK(BM_RescanPack200000)->ArgName("database")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
