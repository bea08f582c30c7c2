// SP tasks through the graphics thread (with a recording renderer) and the
// SP-task thread (with a recording microcode); graphics settings updates; a
// renderer that fails to start.
#include <algorithm>
#include <condition_variable>
#include <semaphore>
#include <thread>

#include "os_fixture.hpp"
#include "velmoor/error_handling.hpp"
#include "velmoor/game_status.hpp"
#include "velmoor/message_queues.hpp"
#include "velmoor/renderer.hpp"
#include "velmoor/sp_tasks.hpp"

namespace {

using namespace os_test;
using namespace velmoor::renderer;

// Drives tasks, VI ticks and settings changes through the graphics and SP-task threads, then
// compares a log of renderer and microcode calls with an expected sequence. Completion is seen
// through one emulated message queue, where SP events arrive as 667 and DP events as 668. The
// fakes write to the same log, so its order shows what ran before what. Tests put the thread
// object in an inner block and read the log after it, because leaving the block is what adds the
// final "shutdown" and "destroyed" entries. A second fixture swaps in a renderer whose presents
// block on a gate, so queue depth and counters can be checked while nothing is being served.
constexpr uint32_t kQueue = 0x80200000;
constexpr uint32_t kArray = 0x80200100;
constexpr uint32_t kTask = 0x80210000;

// Reads the count directly from emulated memory instead of receiving, so looking at the queue
// takes nothing out of it.
int32_t queued_messages() { return zarnet_mem::read_s32(g_rdram, zarnet_sext32(kQueue + 8)); }

// Records every call, with the number of messages already in the completion
// queue when the call ran.
class FakeRenderer : public RendererContext {
public:
    static inline bool make_valid = true;
    explicit FakeRenderer(bool ok) {
        if (!ok) {
            // Tests read this value back through GraphicsThread::setup_result() after the renderer
            // itself has been destroyed.
            setup_result = SetupResult::GraphicsDeviceNotFound;
        }
        valid_ = ok;
    }
    ~FakeRenderer() override { log("destroyed"); }
    bool valid() override { return valid_; }
    bool update_config(const GraphicsConfig& o, const GraphicsConfig& n) override {
        // Options are logged as their enum numbers, so a change from the default to MSAA4X reads
        // "0->2".
        log("update_config " + std::to_string((int)o.msaa_option) + "->" + std::to_string((int)n.msaa_option));
        return true;
    }
    void enable_instant_present() override { log("enable_instant_present"); }
    void send_dl(const velmoor::OSTask* task) override {
        // The count shows the order of drawing and completion: "queued 0" means that no SP or DP
        // message had been posted when the draw ran.
        log("send_dl " + std::to_string(task->data_ptr) + " queued " + std::to_string(queued_messages()));
    }
    void send_dummy_workload(uint32_t fb) override { log("send_dummy_workload " + std::to_string(fb)); }
    void update_screen() override { log("update_screen"); }
    void shutdown() override { log("shutdown"); }
    uint32_t get_display_framerate() const override {
        log("get_display_framerate");
        return 60;
    }
    float get_resolution_scale() const override {
        log("get_resolution_scale");
        return 1.0f;
    }

private:
    bool valid_;
};

// make_valid is read when the graphics thread creates its renderer, so a test must set it before
// constructing GraphicsThread.
std::unique_ptr<RendererContext> create_fake(uint8_t*, WindowHandle, PresentationMode mode, bool) {
    return std::make_unique<FakeRenderer>(FakeRenderer::make_valid);
}

class SpTaskTest : public OsTest {
protected:
    void SetUp() override {
        OsTest::SetUp();
        velmoor::reset_game_status();
        velmoor::vi::reset();
        // The configuration outlives a test. Resetting it keeps the old side of a logged update at
        // 0, whatever the previous test chose.
        set_graphics_config(GraphicsConfig{});
        // Eight slots are enough for the tests that count messages: the largest number left
        // waiting is four, in the stop test.
        create_queue(kQueue, kArray, 8);
        ctx = make_context(0x80300000);
        call(osSetEventMesg_zarnet, &ctx, velmoor::events::EVENT_SP, kQueue, 667);
        call(osSetEventMesg_zarnet, &ctx, velmoor::events::EVENT_DP, kQueue, 668);
    }
    void TearDown() override {
        OsTest::TearDown();
        // The failed-renderer test leaves the quitting state set, and its message box callback
        // installed, so both are cleared for the next test.
        velmoor::reset_game_status();
        velmoor::error_handling::set_callbacks({});
    }

    // Fills in just the two fields the fakes and the task dispatch look at here: the type at
    // offset 0 and data_ptr at offset 48.
    void write_task(uint32_t type, uint32_t data_ptr) {
        zarnet_mem::write_u32(g_rdram, zarnet_sext32(kTask), type);
        zarnet_mem::write_u32(g_rdram, zarnet_sext32(kTask + 48), data_ptr);
    }

    // Starts the task from a game thread and returns the completion messages
    // in arrival order.
    std::vector<int64_t> run_task(int expected_messages) {
        velmoor::threads::GameThreadScope scope(10, 1);
        call(osSpTaskStartGo_zarnet, &ctx, kTask);
        std::vector<int64_t> got;
        for (int i = 0; i < expected_messages; i++) {
            // A blocking receive, so this also waits for the task to finish. Asking for more
            // messages than the task posts would hang the test; surplus messages stay in the
            // queue, where queued_messages() can find them.
            got.push_back(recv(&ctx, kQueue, true));
        }
        return got;
    }

    zarnet_context ctx;
    callbacks_t renderer{.create_render_context = create_fake};
};

TEST_F(SpTaskTest, GraphicsTaskDrawsThenPostsSpThenDp) {
    FakeRenderer::make_valid = true;
    write_task(velmoor::M_GFXTASK, 1234);
    {
        GraphicsThread gfx(g_rdram, {}, renderer);
        EXPECT_TRUE(gfx.has_renderer());
        EXPECT_EQ(run_task(2), (std::vector<int64_t>{667, 668}));
    }
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"send_dl 1234 queued 0", "shutdown", "destroyed"}));
}

TEST_F(SpTaskTest, ScreenUpdateAndIdenticalConfigurations) {
    FakeRenderer::make_valid = true;
    write_task(velmoor::M_GFXTASK, 1);
    {
        GraphicsThread gfx(g_rdram, {}, renderer);
        // One tick accounts for three log entries: update_screen, then the reads of the display
        // framerate and the resolution scale.
        velmoor::vi::tick();
        GraphicsConfig c;
        c.msaa_option = Antialiasing::MSAA4X;
        set_graphics_config(c);
        set_graphics_config(c); // no change: nothing queued
        EXPECT_EQ(get_graphics_config(), c);
        queue_dummy_workload(0x8038F800);
        run_task(2); // the queue is served in order, so everything above is done
    }
    EXPECT_EQ(log_snapshot(),
              (std::vector<std::string>{"update_screen", "get_display_framerate", "get_resolution_scale",
                                        "update_config 0->2", "send_dummy_workload " + std::to_string(0x8038F800u),
                                        "send_dl 1 queued 0", "shutdown", "destroyed"}));
}

// Lives outside the test so that the callback can write to it without capturing anything.
std::string g_message_box;

TEST_F(SpTaskTest, FailedRendererReportsQuitsAndStillCompletesTasks) {
    FakeRenderer::make_valid = false;
    g_message_box.clear();
    velmoor::error_handling::set_callbacks({.message_box = [](const char* text) { g_message_box = text; }});
    write_task(velmoor::M_GFXTASK, 1);
    {
        GraphicsThread gfx(g_rdram, {}, renderer);
        EXPECT_FALSE(gfx.has_renderer());
        EXPECT_EQ(gfx.setup_result(), SetupResult::GraphicsDeviceNotFound);
        EXPECT_EQ(g_message_box, setup_failure_message(SetupResult::GraphicsDeviceNotFound));
        EXPECT_TRUE(velmoor::is_quitting());
        // With no renderer to present, this tick must leave no trace in the log.
        velmoor::vi::tick();
        EXPECT_EQ(run_task(2), (std::vector<int64_t>{667, 668}));
    }
    // Destroyed at once; no operation was called on it.
    EXPECT_EQ(log_snapshot(), std::vector<std::string>{"destroyed"});
}

// ---- the bounded queue -------------------------------------------------------
//
// Presents that take longer than any number of VI ticks: each update_screen
// signals that it began and then waits at a gate the test opens.
class SlowPresenter : public FakeRenderer {
public:
    // These are static because the graphics thread creates and owns the presenter, so a test has
    // no pointer to it. They therefore keep their state from one test to the next, and
    // GraphicsQueueTest::SetUp has to reset them.
    static inline std::counting_semaphore<64> presenting{0};
    static inline std::counting_semaphore<64> drawn{0};
    static inline std::mutex gate_mutex;
    static inline std::condition_variable gate_cv;
    static inline bool gate_open = false;

    static void close_gate() {
        std::lock_guard lock(gate_mutex);
        gate_open = false;
    }
    static void open_gate() {
        std::lock_guard lock(gate_mutex);
        gate_open = true;
        gate_cv.notify_all();
    }

    SlowPresenter() : FakeRenderer(true) {}
    // The log entry comes before the release, so a test that has acquired "presenting" can rely on
    // the entry being there. The gate stays open once opened, and the predicate is checked before
    // waiting, so later presents pass straight through.
    void update_screen() override {
        FakeRenderer::update_screen();
        presenting.release();
        std::unique_lock lock(gate_mutex);
        gate_cv.wait(lock, [] { return gate_open; });
    }
    void send_dl(const velmoor::OSTask* task) override {
        FakeRenderer::send_dl(task);
        // Released after logging, so each acquire stands for a send_dl entry already in the log.
        drawn.release();
    }
};

class GraphicsQueueTest : public SpTaskTest {
protected:
    void SetUp() override {
        SpTaskTest::SetUp();
        SlowPresenter::close_gate();
        while (SlowPresenter::presenting.try_acquire()) {
        }
        while (SlowPresenter::drawn.try_acquire()) {
        }
    }
    void TearDown() override {
        SlowPresenter::open_gate();
        SpTaskTest::TearDown();
    }
    // The first present has begun and will not end until the gate opens.
    void start_a_stuck_present() {
        velmoor::vi::tick();
        // Waiting for the present to begin means its update has left the queue, so later depth
        // figures count just what is queued behind it.
        SlowPresenter::presenting.acquire();
    }
    static void ticks(int n) {
        for (int i = 0; i < n; i++) {
            velmoor::vi::tick();
        }
    }
    callbacks_t slow{.create_render_context = [](uint8_t*, WindowHandle, PresentationMode, bool) {
        return std::unique_ptr<RendererContext>(new SlowPresenter);
    }};
    const std::vector<std::string> one_present = {"update_screen", "get_display_framerate", "get_resolution_scale"};
};

TEST_F(GraphicsQueueTest, TenSecondsOfTicksBehindAStuckPresentQueueOneUpdateBehindTheTasks) {
    write_task(velmoor::M_GFXTASK, 1);
    std::vector<int64_t> completions;
    {
        GraphicsThread gfx(g_rdram, {}, slow);
        start_a_stuck_present();
        // The first of these ticks queues an update and each of the other 599 replaces the one
        // waiting, hence a depth of 1 and 599 replacements.
        ticks(600);
        GraphicsQueueStats stats = gfx.queue_stats();
        EXPECT_EQ(stats.depth, 1u);
        EXPECT_EQ(stats.peak, 1u);
        EXPECT_EQ(stats.replaced_screen_updates, 599u);

        // Stays in scope until the receives below, which also need to run as a game thread.
        velmoor::threads::GameThreadScope scope(10, 1);
        call(osSpTaskStartGo_zarnet, &ctx, kTask);
        GraphicsConfig c;
        c.msaa_option = Antialiasing::MSAA2X;
        set_graphics_config(c);
        c.msaa_option = Antialiasing::MSAA8X;
        set_graphics_config(c); // merged with the one queued: 0 -> 3
        ticks(1); // the update queued before the task moves behind it
        stats = gfx.queue_stats();
        // The three entries are the task, the merged configuration and the screen update. The peak
        // is also 3, so moving the update never made the queue longer.
        EXPECT_EQ(stats.depth, 3u);
        EXPECT_EQ(stats.peak, 3u);

        SlowPresenter::open_gate();
        // A braced list is evaluated left to right, so the first element is the first message to
        // arrive.
        completions = {recv(&ctx, kQueue, true), recv(&ctx, kQueue, true)};
        // The first present's signal was used up in start_a_stuck_present, so this one belongs to
        // the second. Without the wait, the stop on leaving the block could be served first and
        // the second present would be missing from the log.
        SlowPresenter::presenting.acquire(); // the last present began: nothing is left behind it
    }
    EXPECT_EQ(completions, (std::vector<int64_t>{667, 668}));
    std::vector<std::string> expected = one_present;
    expected.insert(expected.end(), {"send_dl 1 queued 0", "update_config 0->3"});
    expected.insert(expected.end(), one_present.begin(), one_present.end());
    expected.insert(expected.end(), {"shutdown", "destroyed"});
    EXPECT_EQ(log_snapshot(), expected);
}

TEST_F(GraphicsQueueTest, AStopIsServedBeforeQueuedPresentsAndQueuedTasksCompleteUndrawn) {
    write_task(velmoor::M_GFXTASK, 1);
    {
        GraphicsThread gfx(g_rdram, {}, slow);
        start_a_stuck_present();
        {
            velmoor::threads::GameThreadScope scope(10, 1);
            call(osSpTaskStartGo_zarnet, &ctx, kTask);
            ticks(600);
            // One task and one screen update, since the 600 ticks share a single place.
            EXPECT_EQ(gfx.queue_stats().depth, 2u);
            gfx.request_stop();
            EXPECT_FALSE(gfx.push(GraphicsThread::ScreenUpdate{}));
            // Refused by the stopping thread: completed at once by the caller.
            call(osSpTaskStartGo_zarnet, &ctx, kTask);
        }
        // The thread is still held inside update_screen, so the gate must open before gfx is
        // destroyed or the thread could not end.
        SlowPresenter::open_gate();
    }
    std::vector<std::string> expected = one_present;
    expected.insert(expected.end(), {"shutdown", "destroyed"});
    EXPECT_EQ(log_snapshot(), expected);
    // Nothing is received in this test, so the count is the full total: two tasks with two
    // messages each.
    EXPECT_EQ(queued_messages(), 4) << "SP and DP for the refused task and for the undrawn one";
}

TEST_F(GraphicsQueueTest, AFullQueueMakesTasksWaitForRoomAndSkipsScreenUpdates) {
    constexpr size_t kTasks = GraphicsThread::QueueCapacity + 4;
    {
        GraphicsThread gfx(g_rdram, {}, slow);
        start_a_stuck_present();
        for (size_t i = 0; i < GraphicsThread::QueueCapacity; i++) {
            // Pushed directly, without osSpTaskStartGo. Completion messages are ignored here; the
            // test counts draws.
            EXPECT_TRUE(gfx.push(GraphicsThread::GfxTask{kTask}));
        }
        EXPECT_FALSE(gfx.push(GraphicsThread::ScreenUpdate{})) << "a full queue skips the present";
        ticks(3);
        // Pushing a task to a full queue waits for room, so the four extra pushes need their own
        // thread. On this one they would block before the gate could be opened.
        std::thread more([&] {
            for (size_t i = GraphicsThread::QueueCapacity; i < kTasks; i++) {
                EXPECT_TRUE(gfx.push(GraphicsThread::GfxTask{kTask}));
            }
        });
        SlowPresenter::open_gate();
        more.join();
        for (size_t i = 0; i < kTasks; i++) {
            // Waits for each draw before the block ends, because a stop leaves queued tasks
            // undrawn.
            SlowPresenter::drawn.acquire();
        }
        GraphicsQueueStats stats = gfx.queue_stats();
        EXPECT_EQ(stats.peak, GraphicsThread::QueueCapacity);
        // One refused push above plus three ticks on the full queue.
        EXPECT_EQ(stats.skipped_screen_updates, 4u);
    }
    auto log = log_snapshot();
    // rfind with position 0 matches just at the start of the entry, so this is a prefix test.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("send_dl", 0) == 0; }),
              static_cast<long>(kTasks));
}

bool record_audio(uint8_t*, const velmoor::OSTask* task) {
    log("ucode " + std::to_string(task->data_ptr) + " queued " + std::to_string(queued_messages()));
    return true;
}

TEST_F(SpTaskTest, AudioTaskRunsTheMicrocodeThenPostsSp) {
    zarnet::rsp::callbacks_t rsp{.init = [] { log("init"); },
                                 .get_rsp_microcode = [](const velmoor::OSTask* t) -> zarnet::rsp::ucode_func_t* {
                                     return t->type == velmoor::M_AUDTASK ? record_audio : nullptr;
                                 }};
    write_task(velmoor::M_AUDTASK, 77);
    {
        velmoor::sp::SpTaskThread sp(g_rdram, rsp);
        EXPECT_EQ(run_task(1), (std::vector<int64_t>{667}));
    }
    EXPECT_EQ(log_snapshot(), (std::vector<std::string>{"init", "ucode 77 queued 0"}));
    // Read after the SP-task thread has gone, so a late message would be counted too.
    EXPECT_EQ(queued_messages(), 0) << "no DP after an audio task";
}

// Tasks that cannot run anywhere still complete, so the game never waits.
TEST_F(SpTaskTest, TasksWithoutAHandlerStillComplete) {
    // Neither thread exists during the loop below, so starting the task has to be enough to
    // produce its messages. Type 9 is neither graphics nor audio and gets SP alone.
    const struct {
        uint32_t type;
        std::vector<int64_t> messages;
    } cases[] = {{velmoor::M_GFXTASK, {667, 668}}, {velmoor::M_AUDTASK, {667}}, {9, {667}}};
    for (const auto& c : cases) {
        write_task(c.type, 0);
        EXPECT_EQ(run_task(static_cast<int>(c.messages.size())), c.messages) << "type " << c.type;
    }
    {
        // Here a thread does exist, but its callbacks are empty, and the audio task must still
        // post SP.
        velmoor::sp::SpTaskThread sp(g_rdram, {}); // no microcode for it
        write_task(velmoor::M_AUDTASK, 0);
        EXPECT_EQ(run_task(1), (std::vector<int64_t>{667}));
    }
    EXPECT_EQ(call(osSpTaskYielded_zarnet, &ctx, kTask), 0);
}

} // namespace
