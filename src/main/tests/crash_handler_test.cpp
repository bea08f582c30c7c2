/*
 * Crashes child processes on purpose and checks that each crash ends as a "[qrv]" report and an
 * exit status instead of a death by signal. Two tables feed parameterized tests: one crashes from
 * the test's own callback, the other makes a runtime thread run out of stack. In both, the child
 * installs the handler before it triggers the crash, and the parent then examines the exit status
 * and error text. The last test calls the line formatter directly, with no child.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "child_process.hpp"
#include "qrv/crash_handler.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/renderer.hpp"
#include "velmoor/sp_tasks.hpp"
#include "velmoor/threads.hpp"
#include "velmoor/vi.hpp"
#include "zarnet.h"

namespace {

volatile int g_sink;
volatile int g_depth_limit = 1 << 30; // never reached: the stack runs out first

// The addition after the call and the volatile pad keep this from becoming a loop, so every level
// holds at least 1 KiB of stack until the stack is gone.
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

// The null write targets address 16, hence the 0x10 padded to sixteen digits. raise() supplies no
// meaningful fault address, so the bus error text stops after "0x".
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
         // The handler needs the base to turn a host address into a console one: offset 0x30000010
         // plus 0x80000000 gives 0xB0000010.
         qrv::set_crash_guest_base(memory.base());
         g_sink = *reinterpret_cast<volatile int*>(memory.base() + 0x30000010);
     },
     SIGSEGV,
     "(console address 0xB0000010)\n"},
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashHandlerTest : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlerTest, PrintsTheSignalAndAddressThenExitsNonZero) {
    const CrashCase& c = GetParam();
    auto result = zarnet_test::run_in_child([&] {
        qrv::install_crash_handler();
        c.crash();
    });
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    // With SIGSEGV as 11, as on Linux, the status is 139.
    EXPECT_EQ(result.exit_status, 128 + c.signal_number);
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    // Position 0 means that nothing was printed ahead of the report.
    EXPECT_EQ(result.err.find("[qrv]"), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashHandlerTest, testing::ValuesIn(k_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "null write" becomes "null_write". The cast matters because
                                 // isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Every kind of thread the runtime starts overflows its own stack: each has
// an alternate signal stack, so the crash line still comes.
void overflow_in_translated_code(uint8_t*, zarnet_context*) { g_sink = recurse(0); }
void overflow() { g_sink = recurse(0); }

struct ThreadCase {
    const char* name;
    void (*start)(uint8_t* rdram);
};

const ThreadCase k_thread_cases[] = {
    {"game thread",
     [](uint8_t* rdram) {
         // The lookup ignores the address, so whatever entry point the new thread is given leads
         // to the overflow.
         velmoor::threads::set_function_lookup([](int32_t) -> TranslatedFunc* { return overflow_in_translated_code; });
         velmoor::threads::init(rdram);
         velmoor::threads::GameThreadScope scope(10, 1);
         zarnet_context ctx;
         zarnet_init_context(&ctx);
         ctx.r29 = zarnet_sext32(0x80300000);
         // The MIPS calling convention passes the first four arguments in r4 to r7 and later ones
         // on the stack, the fifth at sp + 16 and the sixth at sp + 20.
         zarnet_mem::write_u32(rdram, ctx.r29 + 16, 0x80280000); // the new thread's stack
         zarnet_mem::write_u32(rdram, ctx.r29 + 20, 20);         // above the caller: runs at once
         ctx.r4 = zarnet_sext32(0x80210000);
         ctx.r5 = 2;
         ctx.r6 = zarnet_sext32(0x80001000);
         osCreateThread_zarnet(rdram, &ctx);
         osStartThread_zarnet(rdram, &ctx);
     }},
    {"VI thread",
     [](uint8_t*) {
         // Set before the thread object exists, so the callback is in place from its first use.
         velmoor::events::set_callbacks({.vi_callback = overflow});
         // The pause keeps this object in scope; returning would destroy it, perhaps before the
         // callback had run.
         velmoor::vi::ViThread vi;
         ::pause();
     }},
    {"graphics thread",
     [](uint8_t* rdram) {
         velmoor::renderer::callbacks_t callbacks{
             .create_render_context = [](uint8_t*, velmoor::renderer::WindowHandle, velmoor::renderer::PresentationMode,
                                         bool) -> std::unique_ptr<velmoor::renderer::RendererContext> {
                 overflow();
                 return nullptr;
             }};
         velmoor::renderer::GraphicsThread gfx(rdram, {}, callbacks);
     }},
    {"SP-task thread",
     [](uint8_t* rdram) {
         velmoor::sp::SpTaskThread sp(rdram, {.init = overflow});
         ::pause();
     }},
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class CrashOnRuntimeThread : public testing::TestWithParam<ThreadCase> {};

TEST_P(CrashOnRuntimeThread, AStackOverflowThereIsReported) {
    auto result = zarnet_test::run_in_child([&] {
        qrv::install_crash_handler();
        // Lives in this frame, so the guest memory outlasts the start function while the new
        // thread crashes.
        velmoor::GuestMemory memory;
        GetParam().start(memory.base());
        ::pause(); // the crash ends the process
    });
    // On an exhausted stack the kernel can't run a handler without an alternate one, and the child
    // would die by the signal instead of exiting.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << " without the report";
    EXPECT_EQ(result.exit_status, 128 + SIGSEGV);
    EXPECT_NE(result.err.find("[qrv] Fatal signal SIGSEGV (segmentation fault)"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Threads, CrashOnRuntimeThread, testing::ValuesIn(k_thread_cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

TEST(CrashLine, StaysWithinTheBufferAndNamesUnknownSignalsByNumber) {
    char small[24];
    std::size_t length = qrv::format_crash_line(small, sizeof small, SIGSEGV, nullptr, nullptr);
    // The result counts the characters written, 23 plus a terminator in 24 bytes, not the length
    // of the untruncated line as snprintf would.
    EXPECT_EQ(length, sizeof small - 1);
    EXPECT_EQ(std::string(small), std::string("[qrv] Fatal signal SIGSEGV (segmentation fault)").substr(0, 23));

    char line[128];
    // The null last argument leaves out the console address part, and the short address is still
    // padded to sixteen digits.
    qrv::format_crash_line(line, sizeof line, 42, reinterpret_cast<void*>(0xABCDEF), nullptr);
    EXPECT_STREQ(line, "[qrv] Fatal signal 42 at address 0x0000000000ABCDEF\n");
}

} // namespace
