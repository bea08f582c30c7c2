#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "child_process.hpp"
#include "qrv/crash_handler.hpp"
#include "velmoor/guest_memory.hpp"

namespace {

volatile int g_sink;
volatile int g_depth_limit = 1 << 30; // never reached: the stack runs out first

[[gnu::noinline]] int recurse(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return depth < g_depth_limit ? depth + recurse(depth + 1) + pad[0] : 0;
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal_number;
    const char* expected; // a part of the report line
};

const CrashCase k_cases[] = {
    {"null write",
     [] { *reinterpret_cast<volatile int*>(16) = 1; },
     SIGSEGV,
     "[qrv] Fatal signal SIGSEGV (segmentation fault) at address 0x0000000000000010\n"},
    {"stack overflow", [] { g_sink = recurse(0); }, SIGSEGV, "[qrv] Fatal signal SIGSEGV"},
    {"bus error", [] { ::raise(SIGBUS); }, SIGBUS, "[qrv] Fatal signal SIGBUS (bus error) at address 0x"},
    {"guest access above the mapped part",
     [] {
         velmoor::GuestMemory memory;
         qrv::set_crash_guest_base(memory.base());
         g_sink = *reinterpret_cast<volatile int*>(memory.base() + 0x30000010);
     },
     SIGSEGV,
     "(console address 0xB0000010)\n"},
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashHandlerTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlerTest, PrintsTheSignalAndAddressThenExitsNonZero) {
    const CrashCase& c = GetParam();
    auto result = zarnet_test::run_in_child([&] {
        qrv::install_crash_handler();
        c.crash();
    });
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 128 + c.signal_number);
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("[qrv]"), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashHandlerTest, testing::ValuesIn(k_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(CrashLine, StaysWithinTheBufferAndNamesUnknownSignalsByNumber) {
    char small[24];
    std::size_t length = qrv::format_crash_line(small, sizeof small, SIGSEGV, nullptr, nullptr);
    EXPECT_EQ(length, sizeof small - 1);
    EXPECT_EQ(std::string(small), std::string("[qrv] Fatal signal SIGSEGV (segmentation fault)").substr(0, 23));

    char line[128];
    qrv::format_crash_line(line, sizeof line, 42, reinterpret_cast<void*>(0xABCDEF), nullptr);
    EXPECT_STREQ(line, "[qrv] Fatal signal 42 at address 0x0000000000ABCDEF\n");
}

} // namespace
