// Video interface (VI state, register words, retrace messages, VI thread)
// and audio interface (rates, queue level, sample hand-over).
#include <atomic>
#include <thread>

#include "os_fixture.hpp"
#include "velmoor/audio.hpp"
#include "velmoor/renderer.hpp"
#include "velmoor/vi.hpp"

namespace {

using namespace os_test;

constexpr uint32_t kQueue = 0x80200000;
constexpr uint32_t kArray = 0x80200100;
constexpr uint32_t kMode = 0x800559A0;
constexpr uint32_t kFb1 = 0x8038F800;
constexpr uint32_t kFb2 = 0x803C7C00;

class ViTest : public OsTest {
protected:
    void SetUp() override {
        OsTest::SetUp();
        velmoor::vi::reset();
        velmoor::vi::set_screen_update_handler(nullptr);
        velmoor::events::set_callbacks({});
        ctx = make_context(0x80300000);
    }
    zarnet_context ctx;

    // An 80-byte mode record whose every word is distinct: common register i
    // holds 0x100 + i, field f's register j holds 0x200 + 0x10 f + j; the
    // control word and the field origins are given.
    void write_mode(uint32_t ctrl, uint32_t origin0 = 0x3C0, uint32_t origin1 = 0x780) {
        for (uint32_t i = 0; i < 9; i++) {
            zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 4 + 4 * i), 0x100 + i);
        }
        for (uint32_t f = 0; f < 2; f++) {
            for (uint32_t j = 0; j < 5; j++) {
                zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 0x28 + 0x14 * f + 4 * j), 0x200 + 0x10 * f + j);
            }
        }
        zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 4), ctrl);
        zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 0x28), origin0);
        zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 0x3C), origin1);
        call(osViSetMode_zarnet, &ctx, kMode);
    }

    const uint32_t* regs() { return velmoor::renderer::get_vi_regs(); }
    uint32_t framebuffer(EntryPoint* getter) { return static_cast<uint32_t>(call(getter, &ctx)); }

    int drain(uint32_t queue) {
        int n = 0;
        while (recv(&ctx, queue, false) != -1) {
            n++;
        }
        return n;
    }
};

TEST_F(ViTest, RegistersComeFromTheModeAndTheNextState) {
    EXPECT_EQ(regs()[velmoor::VI_STATUS], 0u) << "no mode yet: blank";
    write_mode(0x0000320E);
    call(osViSwapBuffer_zarnet, &ctx, kFb1);
    // Nothing changes before the next tick.
    EXPECT_EQ(regs()[velmoor::VI_ORIGIN], 0u);
    EXPECT_EQ(framebuffer(osViGetCurrentFramebuffer_zarnet), 0u);
    EXPECT_EQ(framebuffer(osViGetNextFramebuffer_zarnet), kFb1);

    velmoor::vi::tick();
    const uint32_t expected[velmoor::VI_REGISTER_COUNT] = {
        0x320E,                      // status: the mode's control word
        (kFb1 & 0x1FFFFFFF) + 0x3C0, // origin: physical framebuffer + field origin
        0x101, 0x204, 0,             // width, v_intr (field 0), v_current
        0x102, 0x103, 0x104, 0x105,  // burst, v_sync, h_sync, leap
        0x106,                       // h_start
        0x202, 0x203,                // v_start, v_burst
        0x107, 0x201,                // x_scale, y_scale
    };
    for (int i = 0; i < velmoor::VI_REGISTER_COUNT; i++) {
        EXPECT_EQ(regs()[i], expected[i]) << "register " << i;
    }
    EXPECT_EQ(framebuffer(osViGetCurrentFramebuffer_zarnet), kFb1);

    // A second swap again shows only from the following state.
    call(osViSwapBuffer_zarnet, &ctx, kFb2);
    EXPECT_EQ(regs()[velmoor::VI_ORIGIN], (kFb1 & 0x1FFFFFFF) + 0x3C0);
    EXPECT_EQ(framebuffer(osViGetCurrentFramebuffer_zarnet), kFb1);
    EXPECT_EQ(framebuffer(osViGetNextFramebuffer_zarnet), kFb2);
    velmoor::vi::tick();
    EXPECT_EQ(regs()[velmoor::VI_ORIGIN], (kFb2 & 0x1FFFFFFF) + 0x3C0);
    EXPECT_EQ(framebuffer(osViGetCurrentFramebuffer_zarnet), kFb2);
}

TEST_F(ViTest, InterlacedModeAlternatesFields) {
    write_mode(0x0000324E); // serrate on
    call(osViSwapBuffer_zarnet, &ctx, kFb1);
    for (uint32_t t = 0; t < 4; t++) {
        velmoor::vi::tick();
        uint32_t field = t & 1;
        EXPECT_EQ(regs()[velmoor::VI_V_CURRENT], field) << "tick " << t;
        EXPECT_EQ(regs()[velmoor::VI_ORIGIN], (kFb1 & 0x1FFFFFFF) + (field ? 0x780 : 0x3C0)) << "tick " << t;
        EXPECT_EQ(regs()[velmoor::VI_V_START], 0x202 + 0x10 * field) << "tick " << t;
    }
}

// The renderer shows a picture only when the pixel type is set and the
// horizontal start is not 0.
bool visible(const uint32_t* r) { return (r[velmoor::VI_STATUS] & 3) != 0 && ((r[velmoor::VI_H_START] >> 16) & 0x3FF) != 0; }

TEST_F(ViTest, BlackHidesThePictureFromTheNextState) {
    write_mode(0x0000320E);
    zarnet_mem::write_u32(g_rdram, zarnet_sext32(kMode + 0x1C), 0x006C02EC); // h_start 108..748
    call(osViSetMode_zarnet, &ctx, kMode);
    velmoor::vi::tick();
    EXPECT_TRUE(visible(regs()));
    call(osViBlack_zarnet, &ctx, 1);
    EXPECT_TRUE(visible(regs())) << "black applies to the next state";
    velmoor::vi::tick();
    EXPECT_FALSE(visible(regs()));
    call(osViBlack_zarnet, &ctx, 0);
    velmoor::vi::tick();
    EXPECT_TRUE(visible(regs()));
    EXPECT_EQ(regs()[velmoor::VI_H_START], 0x006C02ECu);
}

struct FeatureCase {
    uint32_t mode_ctrl;
    uint32_t features;
    uint32_t expected;
};

class SpecialFeatures : public ViTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(SpecialFeatures, ChangeTheControlWord) {
    const FeatureCase& c = GetParam();
    write_mode(c.mode_ctrl);
    call(osViSetSpecialFeatures_zarnet, &ctx, c.features);
    velmoor::vi::tick();
    EXPECT_EQ(regs()[velmoor::VI_STATUS], c.expected) << std::hex << c.features;
}

INSTANTIATE_TEST_SUITE_P(Vi, SpecialFeatures,
                         ::testing::Values(
                             // The game's set: gamma off, gamma dither off, divot off, dither filter on (which
                             // also clears the anti-alias bits).
                             FeatureCase{0x0000331E, 0x6A, 0x00013002}, FeatureCase{0x00003202, 0x01, 0x0000320A},
                             FeatureCase{0x00003202, 0x14, 0x00003216},
                             // Dither filter off brings the mode's anti-alias bits back.
                             FeatureCase{0x00003302, 0x40 | 0x80, 0x00003302}));

struct RetraceCase {
    uint32_t count;
    int ticks;
    int messages;
};

class Retrace : public ViTest, public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(Retrace, PostsOneMessagePerCountTicks) {
    const RetraceCase& c = GetParam();
    create_queue(kQueue, kArray, 32);
    call(osViSetEvent_zarnet, &ctx, kQueue, 666, c.count);
    for (int i = 0; i < c.ticks; i++) {
        velmoor::vi::tick();
    }
    int n = 0;
    for (int64_t m; (m = recv(&ctx, kQueue, false)) != -1; n++) {
        EXPECT_EQ(m, 666);
    }
    EXPECT_EQ(n, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Vi, Retrace,
                         ::testing::Values(RetraceCase{1, 6, 6}, RetraceCase{2, 6, 3}, RetraceCase{2, 5, 2},
                                           RetraceCase{3, 7, 2},
                                           RetraceCase{0, 4, 4})); // 0 counts as 1

std::atomic<int> g_vi_callbacks{0};
std::atomic<int> g_screen_updates{0};

// The VI thread at a high multiplier: the VI callback and the screen update
// run once per tick, and a game thread blocked on the retrace queue wakes.
TEST_F(ViTest, ViThreadTicksCallbacksAndWakesTheGame) {
    g_vi_callbacks = 0;
    g_screen_updates = 0;
    velmoor::events::set_callbacks({.vi_callback = [] { ++g_vi_callbacks; }});
    velmoor::vi::set_screen_update_handler([](const velmoor::ViRegisters&) { ++g_screen_updates; });
    create_queue(kQueue, kArray, 8);
    call(osViSetEvent_zarnet, &ctx, kQueue, 666, 2);
    ASSERT_TRUE(velmoor::vi::set_speed_multiplier(20.0));
    {
        velmoor::vi::ViThread thread;
        velmoor::threads::GameThreadScope scope(10, 1);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(recv(&ctx, kQueue, true), 666);
        }
    }
    velmoor::vi::set_speed_multiplier(1.0);
    uint64_t ticks = velmoor::vi::tick_count();
    EXPECT_GE(ticks, 10u);
    EXPECT_EQ(g_vi_callbacks.load(), static_cast<int>(ticks));
    EXPECT_EQ(g_screen_updates.load(), static_cast<int>(ticks));
}

// The renderer reads the register words through its pointers on threads of
// its own while the VI thread ticks: each word it loads is one a tick
// stored (the sanitizer's thread run checks that the two never race).
TEST_F(ViTest, RegisterWordsReadOnAnotherThreadWhileTicking) {
    write_mode(0x0000320E);
    const uint32_t* origin = &regs()[velmoor::VI_ORIGIN];
    const uint32_t first = (kFb1 & 0x1FFFFFFF) + 0x3C0, second = (kFb2 & 0x1FFFFFFF) + 0x3C0;
    std::atomic<bool> done{false};
    std::atomic<int> odd{0}, seen{0};
    std::thread reader([&] {
        while (!done.load()) {
            const uint32_t word = __atomic_load_n(origin, __ATOMIC_RELAXED);
            if (word != 0 && word != first && word != second) ++odd;
            ++seen;
        }
    });
    for (int i = 0; i < 2000; i++) {
        call(osViSwapBuffer_zarnet, &ctx, i % 2 == 0 ? kFb1 : kFb2);
        velmoor::vi::tick();
    }
    while (seen.load() == 0) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(regs()[velmoor::VI_ORIGIN], second);
}

TEST(ViSpeed, MultiplierMustBePositive) {
    for (double bad : {0.0, -1.0, 1e9}) {
        EXPECT_FALSE(velmoor::vi::set_speed_multiplier(bad)) << bad;
    }
    EXPECT_EQ(velmoor::vi::speed_multiplier(), 1.0);
}

// ---- audio interface ----------------------------------------------------------

struct FakeSink {
    static inline size_t frames = 0;
    static inline uint32_t frequency = 0;
    static inline std::vector<int16_t> queued;
    static inline int queue_calls = 0;
    static velmoor::audio_callbacks_t callbacks() {
        frames = 0;
        frequency = 0;
        queued.clear();
        queue_calls = 0;
        return {
            .queue_samples =
                [](const int16_t* s, size_t n) {
                    queue_calls++;
                    queued.assign(s, s + n);
                },
            .get_frames_remaining = [] { return frames; },
            .set_frequency = [](uint32_t f) { frequency = f; },
        };
    }
};

struct RateCase {
    uint32_t requested;
    uint32_t plain;
    uint32_t console;
};

class AiFrequency : public ::testing::TestWithParam<RateCase> {};

TEST_P(AiFrequency, ReturnsTheRateUsedInEitherMode) {
    const RateCase& c = GetParam();
    velmoor::set_audio_callbacks(FakeSink::callbacks());
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    for (bool console : {false, true}) {
        velmoor::set_ai_console_rate_mode(console);
        ctx.r4 = c.requested;
        osAiSetFrequency_zarnet(nullptr, &ctx);
        uint32_t want = console ? c.console : c.plain;
        EXPECT_EQ(ctx.r2, zarnet_sext32(want)) << (console ? "console" : "plain");
        EXPECT_EQ(FakeSink::frequency, want) << "the output reopens at the rate used";
    }
    velmoor::set_ai_console_rate_mode(false);
}

INSTANTIATE_TEST_SUITE_P(Ai, AiFrequency,
                         ::testing::Values(RateCase{28800, 28800, 28805}, RateCase{32000, 32000, 32006},
                                           RateCase{44100, 44100, 44095}));

TEST(Ai, LengthAndStatusFollowTheHostQueue) {
    velmoor::set_audio_callbacks(FakeSink::callbacks());
    velmoor::set_ai_console_rate_mode(false);
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = 32000;
    osAiSetFrequency_zarnet(nullptr, &ctx);
    // Busy above two retraces of audio: 2 * 32000 / 60 = 1066 frames.
    const struct {
        size_t frames;
        uint32_t length, status;
    } cases[] = {{0, 0, 0}, {552, 2208, 0}, {1066, 4264, 0}, {1067, 4268, velmoor::AI_STATUS_BUSY}};
    for (const auto& c : cases) {
        FakeSink::frames = c.frames;
        osAiGetLength_zarnet(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, zarnet_sext32(c.length)) << c.frames;
        osAiGetStatus_zarnet(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, zarnet_sext32(c.status)) << c.frames;
    }
}

TEST(Ai, NextBufferHandsExactlyTheGuestBytes) {
    velmoor::GuestMemory mem;
    ASSERT_TRUE(mem.valid());
    uint8_t* rdram = mem.base();
    velmoor::set_audio_callbacks(FakeSink::callbacks());
    const uint32_t buf = 0x80100000;
    // Console order: left at A, right at A + 2; one frame after the buffer
    // must not be handed over.
    const int16_t frames[][2] = {{100, -100}, {200, -200}, {300, -300}};
    for (uint32_t i = 0; i < 3; i++) {
        zarnet_mem::write_u16(rdram, zarnet_sext32(buf + 4 * i), static_cast<uint16_t>(frames[i][0]));
        zarnet_mem::write_u16(rdram, zarnet_sext32(buf + 4 * i + 2), static_cast<uint16_t>(frames[i][1]));
    }
    zarnet_context ctx;
    zarnet_init_context(&ctx);
    ctx.r4 = zarnet_sext32(buf);
    ctx.r5 = 8;
    ctx.r2 = 0x55;
    osAiSetNextBuffer_zarnet(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    ASSERT_EQ(FakeSink::queued.size(), 4u);
    // Host layout: each word's two channels are swapped.
    EXPECT_EQ(FakeSink::queued, (std::vector<int16_t>{-100, 100, -200, 200}));
}

TEST(Ai, NextBufferOutsideGuestMemoryIsRefused) {
    velmoor::GuestMemory mem;
    ASSERT_TRUE(mem.valid());
    velmoor::set_audio_callbacks(FakeSink::callbacks());
    const struct {
        uint32_t addr, len;
    } cases[] = {{0x00001000, 16}, {0x9FFFFFF0, 64}, {0xA0000000, 4}, {0x80100002, 8}};
    for (const auto& c : cases) {
        zarnet_context ctx;
        zarnet_init_context(&ctx);
        ctx.r4 = zarnet_sext32(c.addr);
        ctx.r5 = c.len;
        osAiSetNextBuffer_zarnet(mem.base(), &ctx);
        EXPECT_EQ(ctx.r2, zarnet_sext32(0xFFFFFFFF)) << std::hex << c.addr;
    }
    EXPECT_EQ(FakeSink::queue_calls, 0);
}

} // namespace
