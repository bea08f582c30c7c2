// Probes for tests that must show nothing was left behind or over-allocated:
// the open file descriptors and file mappings of this process, and the
// largest single allocation made through operator new while a probe is
// active on the calling thread.
//
// The allocation probe replaces the global operator new and delete; exactly
// one source file of a test executable defines ZARNET_TEST_DEFINE_ALLOC_PROBE
// before including this header. Under a sanitizer, whose runtime owns
// operator new, the probe listens to the sanitizer's allocation hook instead.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

namespace zarnet_test {

inline std::size_t open_fd_count() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// True when some mapping of this process shows `path` (a file opened by path).
inline bool is_mapped(const std::filesystem::path& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const std::string name = std::filesystem::absolute(path).lexically_normal().string();
    while (std::getline(maps, line)) {
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

struct AllocProbeState {
    bool active = false;
    std::size_t largest = 0;
};

inline AllocProbeState& alloc_probe_state() {
    thread_local AllocProbeState state;
    return state;
}

// While alive, records the largest allocation of the calling thread.
class AllocProbe {
public:
    AllocProbe() { alloc_probe_state() = {true, 0}; }
    ~AllocProbe() { alloc_probe_state().active = false; }
    AllocProbe(const AllocProbe&) = delete;
    AllocProbe& operator=(const AllocProbe&) = delete;
    std::size_t largest() const { return alloc_probe_state().largest; }
};

} // namespace zarnet_test

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZARNET_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(ZARNET_TEST_DEFINE_ALLOC_PROBE) && defined(ZARNET_TEST_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>

namespace zarnet_test::detail {
inline void record_alloc(const volatile void*, std::size_t size) {
    AllocProbeState& state = alloc_probe_state();
    if (state.active && size > state.largest) state.largest = size;
}
inline void ignore_free(const volatile void*) {}
inline const int alloc_hook_installed = __sanitizer_install_malloc_and_free_hooks(record_alloc, ignore_free);
} // namespace zarnet_test::detail
#elif defined(ZARNET_TEST_DEFINE_ALLOC_PROBE)
namespace zarnet_test::detail {
inline void* probed_alloc(std::size_t size) {
    AllocProbeState& state = alloc_probe_state();
    if (state.active && size > state.largest) state.largest = size;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace zarnet_test::detail

void* operator new(std::size_t size) { return zarnet_test::detail::probed_alloc(size); }
void* operator new[](std::size_t size) { return zarnet_test::detail::probed_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
