// The function lookup behind get_function.
//
// Every indirect call of translated code ends here, so the common case is one
// atomic load: console addresses inside RDRAM (0x80000000-0x807FFFFF, where all
// game code lives) index a flat table with one slot per instruction word. The
// table is a lazily committed anonymous mapping, so only pages that hold
// entries cost memory. Anything else (mod code above RDRAM, unaligned
// addresses) goes to a hash map under a reader-writer lock.
#include "function_lookup.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <tsl/robin_map.h>

#include "velmoor/error_handling.hpp"
#include "zarnet/overlays.hpp"

namespace zarnet::lookup {

namespace {

constexpr uint32_t flat_base = 0x80000000u;
constexpr uint32_t flat_size = 0x00800000u; // RDRAM
constexpr size_t flat_slots = flat_size / 4;

class Lookup {
public:
    Lookup() {
        void* p = ::mmap(nullptr, flat_slots * sizeof(TranslatedFunc*), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "[overlays] could not reserve the function lookup table\n");
            VELMOOR_QUICK_EXIT(1);
        }
        flat_ = static_cast<TranslatedFunc**>(p);
    }

    void insert(uint32_t vram, TranslatedFunc* func) {
        if (TranslatedFunc** slot = flat_slot(vram)) {
            std::atomic_ref<TranslatedFunc*>(*slot).store(func, std::memory_order_release);
            return;
        }
        std::unique_lock lock(mutex_);
        others_[vram] = func;
    }

    void erase_if(uint32_t vram, TranslatedFunc* func) {
        if (TranslatedFunc** slot = flat_slot(vram)) {
            std::atomic_ref<TranslatedFunc*>(*slot).compare_exchange_strong(func, nullptr, std::memory_order_acq_rel);
            return;
        }
        std::unique_lock lock(mutex_);
        auto it = others_.find(vram);
        if (it != others_.end() && it->second == func) {
            others_.erase(it);
        }
    }

    TranslatedFunc* find(uint32_t vram) {
        if (TranslatedFunc** slot = flat_slot(vram)) {
            return std::atomic_ref<TranslatedFunc*>(*slot).load(std::memory_order_acquire);
        }
        std::shared_lock lock(mutex_);
        auto it = others_.find(vram);
        return it != others_.end() ? it->second : nullptr;
    }

private:
    TranslatedFunc** flat_slot(uint32_t vram) const {
        uint32_t rel = vram - flat_base;
        if (rel >= flat_size || (rel & 3) != 0) {
            return nullptr;
        }
        return &flat_[rel >> 2];
    }

    TranslatedFunc** flat_ = nullptr; // never unmapped: game threads may outlive everything
    std::shared_mutex mutex_;
    tsl::robin_map<uint32_t, TranslatedFunc*> others_;
};

Lookup& lookup() {
    static Lookup* instance = new Lookup(); // never destroyed, for the same reason
    return *instance;
}

bool trace_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("QRV_LOOKUP_TRACE");
        return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
    }();
    return enabled;
}

} // namespace

void insert(uint32_t vram, TranslatedFunc* func) { lookup().insert(vram, func); }
void erase_if(uint32_t vram, TranslatedFunc* func) { lookup().erase_if(vram, func); }
TranslatedFunc* find(uint32_t vram) { return lookup().find(vram); }

} // namespace zarnet::lookup

namespace zarnet::overlays {

void add_loaded_function(int32_t vram, TranslatedFunc* func) { lookup::insert(static_cast<uint32_t>(vram), func); }

void remove_loaded_function(int32_t vram, TranslatedFunc* func) { lookup::erase_if(static_cast<uint32_t>(vram), func); }

TranslatedFunc* find_function(int32_t vram) { return lookup::find(static_cast<uint32_t>(vram)); }

} // namespace zarnet::overlays

extern "C" TranslatedFunc* get_function(int32_t vram) {
    if (zarnet::lookup::trace_enabled()) {
        std::fprintf(stderr, "[lookup] 0x%08X\n", static_cast<uint32_t>(vram));
    }
    TranslatedFunc* func = zarnet::lookup::find(static_cast<uint32_t>(vram));
    if (func == nullptr) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", static_cast<uint32_t>(vram));
        velmoor::error_handling::terminate_process(1);
    }
    return func;
}
