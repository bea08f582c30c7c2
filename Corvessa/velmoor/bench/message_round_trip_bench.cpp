// Message round trip between two game threads (send, receive, reply),
// against a plain host condition-variable ping-pong measured in the same run.
// Goal: the game-thread round trip within 3x of the host one.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "velmoor/guest_memory.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"

namespace {

// Each queue's one-word message array sits at +0x18 of its record, so the request slot at
// 0x80200018 ends before the reply record at 0x80200040.
constexpr uint32_t kRequest = 0x80200000;
constexpr uint32_t kReply = 0x80200040;
constexpr uint32_t kEchoRecord = 0x80210000;
constexpr uint32_t kEchoEntry = 0x80001000;

uint8_t* g_rdram = nullptr;

// Loads only a0 to a2, sign-extended to register form; a fourth argument must be in r7 beforehand.
void call(void (*fn)(uint8_t*, zarnet_context*), zarnet_context* ctx, uint32_t a0, uint32_t a1, uint32_t a2) {
    ctx->r4 = zarnet_sext32(a0);
    ctx->r5 = zarnet_sext32(a1);
    ctx->r6 = zarnet_sext32(a2);
    fn(g_rdram, ctx);
}

// The echo thread: receive a request, reply with it, for ever.
void echo(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t slot = static_cast<uint32_t>(ctx->r29) + 24;
    for (;;) {
        call(osRecvMesg_zarnet, ctx, kRequest, slot, 1);
        call(osSendMesg_zarnet, ctx, kReply, zarnet_mem::read_u32(rdram, zarnet_sext32(slot)), 1);
    }
}

// Every entry address resolves to echo, so kEchoEntry needs no code in guest memory.
TranslatedFunc* lookup(int32_t) { return echo; }

void BM_GameThreadRoundTrip(benchmark::State& state) {
    velmoor::GuestMemory mem;
    g_rdram = mem.base();
    velmoor::threads::set_function_lookup(lookup);
    velmoor::threads::init(g_rdram);
    {
        velmoor::threads::GameThreadScope scope(10, 1);
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        ctx.r29 = zarnet_sext32(0x80300000);
        call(osCreateMesgQueue_zarnet, &ctx, kRequest, kRequest + 0x18, 1);
        call(osCreateMesgQueue_zarnet, &ctx, kReply, kReply + 0x18, 1);
        // osCreateThread_zarnet takes the stack top from sp+16 and the priority from sp+20; r7
        // carries the thread argument, zero here.
        zarnet_mem::write_u32(g_rdram, ctx.r29 + 16, 0x80280000);
        zarnet_mem::write_u32(g_rdram, ctx.r29 + 20, 10);
        ctx.r7 = 0;
        call(osCreateThread_zarnet, &ctx, kEchoRecord, 2, kEchoEntry);
        call(osStartThread_zarnet, &ctx, kEchoRecord, 0, 0);
        uint32_t slot = 0x80300000 + 24;
        uint32_t i = 0;
        for (auto _ : state) {
            // Both calls wait if they must, and each reply is taken before the next request, so
            // one message is in flight at most and capacity 1 suffices.
            call(osSendMesg_zarnet, &ctx, kRequest, i++, 1);
            call(osRecvMesg_zarnet, &ctx, kReply, slot, 1);
        }
    }
    // The echo loop never returns, so its thread is parked while mem still exists; mem is
    // destroyed when this function returns.
    velmoor::threads::park_all(2000);
}
BENCHMARK(BM_GameThreadRoundTrip)->UseRealTime();

void BM_HostConditionVariableRoundTrip(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0; // 0: main sends, 1: echo replies
    bool quit = false;
    std::thread peer([&] {
        std::unique_lock lock(m);
        for (;;) {
            // The predicate is tested before sleeping, so a turn set before the peer first waits
            // is not lost.
            cv.wait(lock, [&] { return turn == 1 || quit; });
            if (quit) {
                return;
            }
            turn = 0;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(m);
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard lock(m);
        // Set under the mutex, so the peer cannot test quit, miss the notification and then sleep
        // for ever.
        quit = true;
    }
    cv.notify_all();
    peer.join();
}
BENCHMARK(BM_HostConditionVariableRoundTrip)->UseRealTime();

} // namespace


