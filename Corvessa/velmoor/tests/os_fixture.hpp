// Test fixture for console-OS tests: guest memory, the scheduler, a registry
// of translated test functions by console address, a shared log, and helpers
// that call entry points the way translated code does.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "velmoor/guest_memory.hpp"
#include "velmoor/os_entry_points.hpp"
#include "velmoor/threads.hpp"
#include "zarnet.h"

namespace os_test {

inline uint8_t* g_rdram = nullptr;
inline std::map<int32_t, TranslatedFunc*> g_functions;
inline std::mutex g_log_mutex;
inline std::vector<std::string> g_log;

inline void log(std::string line) {
    std::lock_guard lock(g_log_mutex);
    g_log.push_back(std::move(line));
}

inline std::vector<std::string> log_snapshot() {
    std::lock_guard lock(g_log_mutex);
    return g_log;
}

inline TranslatedFunc* lookup(int32_t vram) {
    auto it = g_functions.find(vram);
    if (it == g_functions.end()) {
        ADD_FAILURE() << "no test function at " << std::hex << vram;
        throw velmoor::thread_terminated{};
    }
    return it->second;
}

// Calls an entry point with a0-a3 set as translated code would; returns v0.
using EntryPoint = void(uint8_t*, zarnet_context*);
inline int32_t call(EntryPoint* fn, zarnet_context* ctx, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                    uint32_t a3 = 0) {
    ctx->r4 = zarnet_sext32(a0);
    ctx->r5 = zarnet_sext32(a1);
    ctx->r6 = zarnet_sext32(a2);
    ctx->r7 = zarnet_sext32(a3);
    fn(g_rdram, ctx);
    return static_cast<int32_t>(ctx->r2);
}

// osCreateThread_zarnet with its two stack words written below ctx's sp.
inline void create_thread(zarnet_context* ctx, uint32_t record, uint32_t id, uint32_t entry, uint32_t arg,
                          uint32_t stack_top, int32_t priority) {
    zarnet_mem::write_u32(g_rdram, ctx->r29 + 16, stack_top);
    zarnet_mem::write_u32(g_rdram, ctx->r29 + 20, static_cast<uint32_t>(priority));
    call(osCreateThread_zarnet, ctx, record, id, entry, arg);
}

inline int32_t send(zarnet_context* ctx, uint32_t queue, uint32_t msg, bool block) {
    return call(osSendMesg_zarnet, ctx, queue, msg, block ? 1 : 0);
}

// Receives into a scratch word of the caller's stack; returns the message,
// or -1 as a 64-bit value when the queue was empty.
inline int64_t recv(zarnet_context* ctx, uint32_t queue, bool block) {
    uint32_t slot = static_cast<uint32_t>(ctx->r29) + 24;
    if (call(osRecvMesg_zarnet, ctx, queue, slot, block ? 1 : 0) != 0) {
        return -1;
    }
    return zarnet_mem::read_u32(g_rdram, zarnet_sext32(slot));
}

// A register file for host-side game code (inside a GameThreadScope) whose
// stack lies at `stack_top` in guest memory.
inline zarnet_context make_context(uint32_t stack_top) {
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r29 = zarnet_sext32(stack_top - 64);
    return ctx;
}

class OsTest : public ::testing::Test {
protected:
    velmoor::GuestMemory mem;

    void SetUp() override {
        ASSERT_TRUE(mem.valid()) << mem.error();
        g_rdram = mem.base();
        g_functions.clear();
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        velmoor::threads::set_function_lookup(lookup);
        velmoor::threads::init(g_rdram);
    }

    void TearDown() override { EXPECT_TRUE(velmoor::threads::park_all(2000)); }

    void create_queue(uint32_t queue, uint32_t array, int32_t capacity) {
        zarnet_context ctx = make_context(0x80300000);
        call(osCreateMesgQueue_zarnet, &ctx, queue, array, static_cast<uint32_t>(capacity));
    }
};

} // namespace os_test
