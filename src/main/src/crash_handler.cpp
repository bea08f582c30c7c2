/*
 * Reports a fatal memory fault as one line on standard error and ends the process. The handler
 * builds the line in a stack buffer with format_crash_line, which adds the console address when
 * the fault lies inside the guest memory reservation. The base address has to be set beforehand
 * for that part to appear.
 */
#include "qrv/crash_handler.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "velmoor/host_thread.hpp"
#include "zarnet.h"

namespace qrv {

namespace {

// Atomic so that the handler can read it on whichever thread faults; null leaves out the console
// address.
std::atomic<const uint8_t*> g_guest_base{nullptr};

// Async-signal-safe text building: no stdio, no allocation.
struct LineWriter {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    // Keeps one byte for the terminator and drops what does not fit, so a small buffer cuts the
    // line short.
    void put(char c) {
        if (length + 1 < capacity) {
            out[length++] = c;
        }
    }
    void text(const char* s) {
        while (*s != '\0') {
            put(*s++);
        }
    }
    // Prints exactly the given number of digits with leading zeros: 0x1F with four digits gives
    // 0x001F.
    void hex(uint64_t value, int digits) {
        static const char k_digits[] = "0123456789ABCDEF";
        text("0x");
        for (int i = digits - 1; i >= 0; --i) {
            put(k_digits[(value >> (i * 4)) & 0xF]);
        }
    }
    void decimal(int value) {
        char buf[12];
        int n = 0;
        // Negating as unsigned also works for the lowest int, whose positive value an int cannot
        // hold. The digits come out last first, so they are buffered and printed backwards.
        unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            buf[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 11);
        if (value < 0) {
            put('-');
        }
        while (n > 0) {
            put(buf[--n]);
        }
    }
};

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "SIGSEGV (segmentation fault)";
        case SIGBUS: return "SIGBUS (bus error)";
        default: return nullptr;
    }
}

// The exit status follows the shell's convention for signals: SIGSEGV, 11 on Linux, gives 139.
void crash_handler(int signal_number, siginfo_t* info, void*) {
    char line[256];
    std::size_t length =
        format_crash_line(line, sizeof line, signal_number, info != nullptr ? info->si_addr : nullptr,
                          g_guest_base.load(std::memory_order_relaxed));
    std::size_t written = 0;
    // write may take only part of the line, so the rest is sent again; an error ends the loop, as
    // nothing more can be reported.
    while (written < length) {
        ssize_t n = ::write(STDERR_FILENO, line + written, length - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::_exit(128 + signal_number);
}

} // namespace

// The length returned leaves out the terminator; with a capacity of zero nothing is written.
std::size_t format_crash_line(char* out, std::size_t capacity, int signal_number, const void* fault_address,
                              const uint8_t* guest_base) {
    if (capacity == 0) {
        return 0;
    }
    LineWriter w{out, capacity};
    w.text("[qrv] Fatal signal ");
    if (const char* name = signal_name(signal_number)) {
        w.text(name);
    } else {
        w.decimal(signal_number);
    }
    w.text(" at address ");
    auto address = reinterpret_cast<uintptr_t>(fault_address);
    w.hex(address, 16);
    if (guest_base != nullptr) {
        auto base = reinterpret_cast<uintptr_t>(guest_base);
        // Comparing with the base first keeps the subtraction from wrapping for addresses below
        // it.
        if (address >= base && address - base < ZARNET_GUEST_RESERVATION) {
            w.text(" (console address ");
            w.hex(static_cast<uint32_t>(address - base + ZARNET_KSEG0_BIAS), 8);
            w.text(")");
        }
    }
    w.put('\n');
    out[w.length] = '\0';
    return w.length;
}

void set_crash_guest_base(const uint8_t* base) { g_guest_base.store(base, std::memory_order_relaxed); }

void install_crash_handler() {
    // The runtime gives each thread it starts a stack of its own; this one
    // is the main thread's.
    velmoor::install_signal_stack();

    // SA_ONSTACK runs the handler on the alternate stack, so that even an overflow of the normal
    // stack can be reported; SA_SIGINFO supplies the fault address.
    struct sigaction action {};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

} // namespace qrv
