// The port's handler for host crashes (SIGSEGV and SIGBUS).
//
// A crash prints one line on standard error naming the signal and the
// faulting address, and, when that address lies in the guest reservation,
// the console address it stands for; then the process ends with status
// 128 + signal number. Saves are not flushed: the process state cannot be
// trusted once a fault has happened, and the saving thread's files are always
// complete (they are replaced by rename).
#pragma once

#include <cstdint>

namespace qrv {

// Installs the handler for SIGSEGV and SIGBUS on an alternate signal stack
// (so a host stack overflow is reported too). Main thread, first thing at
// start-up: it gives the main thread its stack; every thread the runtime
// starts gets its own (velmoor/host_thread.hpp).
void install_crash_handler();

// Host address of console address 0x80000000 (the guest reservation's base),
// so faults inside the reservation are reported with their console address.
// Null (the default) turns that part of the report off.
void set_crash_guest_base(const uint8_t* base);

// Formats the report line into `out` (always NUL-terminated) without
// allocating; what the handler writes. Returns the length.
std::size_t format_crash_line(char* out, std::size_t capacity, int signal_number, const void* fault_address,
                              const uint8_t* guest_base);

} // namespace qrv
