// Per-thread alternate signal stacks. See velmoor/host_thread.hpp.
#include "velmoor/host_thread.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace velmoor {

namespace {

// Enough for a handler that formats one line without allocating, on any
// libc; a guard page below catches a handler that overruns it.
constexpr std::size_t kStackSize = 64 * 1024;

struct SignalStack {
    void* mapping = nullptr;
    std::size_t mapping_size = 0;

    void install() {
        if (mapping != nullptr) {
            return;
        }
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t size = kStackSize;
#ifdef _SC_MINSIGSTKSZ
        const long minimum = ::sysconf(_SC_MINSIGSTKSZ);
        if (minimum > 0) {
            size = std::max(size, static_cast<std::size_t>(minimum) * 4);
        }
#endif
        size = (size + page - 1) / page * page;
        void* p = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "[velmoor] no alternate signal stack for this thread: out of memory\n");
            return;
        }
        ::mprotect(p, page, PROT_NONE); // guard page at the low end
        stack_t stack{};
        stack.ss_sp = static_cast<std::byte*>(p) + page;
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(p, size + page);
            return;
        }
        mapping = p;
        mapping_size = size + page;
    }

    ~SignalStack() {
        if (mapping == nullptr) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(mapping, mapping_size);
    }
};

thread_local SignalStack t_stack;

} // namespace

void install_signal_stack() { t_stack.install(); }

bool has_signal_stack() { return t_stack.mapping != nullptr; }

} // namespace velmoor
