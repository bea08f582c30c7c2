// Mod UI callbacks: the guest record of each event, registers and the stack
// around each call, order, dropped events and calls whose element is gone.

#include <gmock/gmock.h>

#include <cstring>

#include "guarded_rdram.hpp"
#include "ui_fixture.hpp"
#include "zarnet/overlays.hpp"
#include "zarnetui/ui_api_events.hpp"

namespace {

using namespace ui_test;

// Drives the queue of mod callbacks from the event to the guest function and checks what the guest
// sees. The fixture registers native recording functions at console addresses and attaches the
// first to an element; handle_event then queues calls and run() carries them out. Each recording
// function copies its registers, the event record and the open context into a list that the tests
// read afterwards. The record lies in the caller's argument area at this address, so the tests
// also check that memory and the restored stack pointer.
constexpr uint32_t kStack = 0x80200000;  // the caller's sp: its 16-byte argument area
constexpr uint32_t kFirst = 0x80400000;  // console addresses of the recording functions
constexpr uint32_t kSecond = 0x80400100;
constexpr uint32_t kRequeue = 0x80400200;
constexpr uint32_t kUntouched = 0xDEADBEEF;


// One call as the guest function saw it. The record is copied during the call, because its memory
// is reused for the next event.
struct Call {
    uint32_t function;
    uint64_t a0, a1, a2, sp;
    uint32_t record[4];
    ContextId open;
};

// The recording functions are plain functions without a user pointer, so they reach the running
// test through these globals. SetUp points this one at the fixture's list, and it must be set
// whenever callbacks can run.
std::vector<Call>* g_calls = nullptr;
Element* g_requeue_element = nullptr;

// Each address gives its own instantiation, so a recorded call carries the address it was
// registered under.
template <uint32_t Address>
void recording_function(uint8_t* rdram, zarnet_context* ctx) {
    Call call{Address, ctx->r4, ctx->r5, ctx->r6, ctx->r29, {}, get_current_context()};
    for (int i = 0; i < 4; ++i) call.record[i] = zarnet_mem::read_u32(rdram, ctx->r5 + 4 * i);
    g_calls->push_back(call);
    // A callback that uses the stack below its argument area, as translated code does.
    zarnet_mem::write_u32(rdram, ctx->r29 - 8, 0x11111111);
    // Only the kRequeue function queues another event. The pointer is cleared before the event is
    // sent, so this happens once and the run can come to an end.
    if (Address == kRequeue && g_requeue_element) {
        Element* element = std::exchange(g_requeue_element, nullptr);
        element->handle_event(Event::update_event());
    }
}

// Gives the bit pattern of a float as the guest reads it from a record word; 1.0f becomes
// 0x3F800000. Copying the bytes avoids a conversion to the integer 1.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class ModCallbacks : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_NE(memory.base(), nullptr);
        rdram = memory.base();
        zarnet_init_context(&ctx);
        // Console addresses from 0x80000000 up have their top bit set, so the 64-bit register
        // holds them sign-extended: 0xFFFFFFFF80200000. The comparisons below extend their
        // expected values the same way.
        ctx.r29 = zarnet_sext32(kStack);
        // Fills the four argument words with a marker, so a word that no event writes can be
        // recognised later.
        for (int i = 0; i < 4; ++i) zarnet_mem::write_u32(rdram, zarnet_sext32(kStack + 4 * i), kUntouched);
        zarnet::overlays::add_loaded_function(int32_t(kFirst), &recording_function<kFirst>);
        zarnet::overlays::add_loaded_function(int32_t(kSecond), &recording_function<kSecond>);
        zarnet::overlays::add_loaded_function(int32_t(kRequeue), &recording_function<kRequeue>);
        g_calls = &calls;
        id = create_context();
        in(id, [&] { element = id.create_element<Element>(id.get_root_element()); });
        // The last argument is the callback's user data, which must arrive in a2.
        element->register_callback(id, int32_t(kFirst), int32_t(0x80123450));
    }
    void TearDown() override {
        zarnet_run_ui_callbacks(rdram, &ctx);  // nothing may stay queued for the next test
        // Cleared only after the last run, since a callback still queued would write through this
        // pointer.
        g_calls = nullptr;
        UiTest::TearDown();
    }

    void run() { zarnet_run_ui_callbacks(rdram, &ctx); }
    uint32_t word(int i) { return zarnet_mem::read_u32(rdram, zarnet_sext32(kStack + 4 * i)); }

    zarnet_test::GuardedRdram memory;
    uint8_t* rdram = nullptr;
    zarnet_context ctx{};
    std::vector<Call> calls;
    ContextId id;
    Element* element = nullptr;
};

struct RecordCase {
    const char* name;
    Event event;
    uint32_t words[4];
};
// Found by GoogleTest when it prints a parameter, so a failure shows the case's name instead of
// its raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }


// Word 0 is the event type and words 1 and 2 are the payload, with zero for a payload word the
// event doesn't use. Word 3 is written only for a drag, where it holds the phase (3 for End); the
// other rows expect the marker to survive there.
const RecordCase record_cases[] = {
    {"click", Event::click_event(12.5f, 30.0f), {1, bits(12.5f), bits(30.0f), kUntouched}},
    {"focus_gained", Event::focus_event(true), {2, 1, 0, kUntouched}},
    {"focus_lost", Event::focus_event(false), {2, 0, 0, kUntouched}},
    {"hover", Event::hover_event(true), {3, 1, 0, kUntouched}},
    {"enable_off", Event::enable_event(false), {4, 0, 0, kUntouched}},
    {"drag", Event::drag_event(-1.0f, 2.0f, DragPhase::End), {5, bits(-1.0f), bits(2.0f), 3}},
    {"update", Event::update_event(), {7, 0, 0, kUntouched}},
    {"menu_action", Event::menu_action_event(MenuAction::TabLeft), {10, 5, 0, kUntouched}},
};

class ModCallbackRecords : public ModCallbacks, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ModCallbackRecords, WordsOfTheRecordAndTheCallsRegisters) {
    const RecordCase& c = GetParam();
    // Leftover payload words must be overwritten.
    zarnet_mem::write_u32(rdram, zarnet_sext32(kStack + 4), 0x77777777);
    zarnet_mem::write_u32(rdram, zarnet_sext32(kStack + 8), 0x77777777);
    in(id, [&] { element->handle_event(c.event); });
    run();
    ASSERT_EQ(calls.size(), 1u);
    const Call& call = calls[0];
    EXPECT_EQ(call.function, kFirst);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(call.record[i], c.words[i]) << "word " << i;
        // The first check covers the record during the call, this one the memory afterwards. The
        // callback writes 8 bytes below its own stack pointer, and that must not reach the record.
        EXPECT_EQ(word(i), c.words[i]) << "word " << i;
    }
    EXPECT_EQ(call.a0, zarnet_sext32(element->get_resource_id().slot_id));
    EXPECT_EQ(call.a1, zarnet_sext32(kStack));
    EXPECT_EQ(call.a2, zarnet_sext32(0x80123450));
    // The callee gets a stack pointer 16 bytes lower, so its own argument area lies below the
    // record that a1 points to.
    EXPECT_EQ(call.sp, zarnet_sext32(kStack - 16));
    EXPECT_EQ(call.open, id);
    EXPECT_EQ(ctx.r29, zarnet_sext32(kStack));  // restored
}

INSTANTIATE_TEST_SUITE_P(Table, ModCallbackRecords, ::testing::ValuesIn(record_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModCallbacks, EventsWithoutARecordAreDropped) {
    in(id, [&] {
        element->handle_event(Event::text_event("typed"));
        element->handle_event(Event::navigate_event(NavDirection::Down));
        element->handle_event(Event::mouse_button_event(1, 2, 0, true));
    });
    run();
    EXPECT_TRUE(calls.empty());
    // The record area still got the last type and zeroed payload words.
    EXPECT_EQ(word(0), 9u);
    EXPECT_EQ(word(1), 0u);
    EXPECT_EQ(word(2), 0u);
    EXPECT_EQ(word(3), kUntouched);
    EXPECT_EQ(ctx.r29, zarnet_sext32(kStack));
}

TEST_F(ModCallbacks, AnEmptyQueueWritesNothing) {
    // Copies the 128 bytes around the stack address. Subtracting 0x80000000 turns the console
    // address into an offset into rdram, here 0x200000.
    std::vector<uint8_t> before(rdram + (kStack - 0x80000000u) - 64, rdram + (kStack - 0x80000000u) + 64);
    run();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(std::vector<uint8_t>(rdram + (kStack - 0x80000000u) - 64, rdram + (kStack - 0x80000000u) + 64), before);
    EXPECT_EQ(ctx.r29, zarnet_sext32(kStack));
}

TEST_F(ModCallbacks, EveryCallbackOfAnElementInRegistrationOrderAndLateOnesInTheSameRun) {
    element->register_callback(id, int32_t(kSecond), 7);
    Element* other = nullptr;
    in(id, [&] { other = id.create_element<Element>(id.get_root_element()); });
    other->register_callback(id, int32_t(kRequeue), 0);
    g_requeue_element = element;  // queues an Update for `element` while the callbacks run
    in(id, [&] {
        element->handle_event(Event::click_event(1, 1));
        other->handle_event(Event::click_event(2, 2));
    });
    run();
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // (function, record type)
    for (const Call& c : calls) seen.emplace_back(c.function, c.record[0]);
    // Both callbacks of the first element run before the other element's. That one queues an
    // Update, type 7, which goes to the end of the queue and still reaches both callbacks within
    // the same run.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {kFirst, 1}, {kSecond, 1}, {kRequeue, 1}, {kFirst, 7}, {kSecond, 7}}));
    EXPECT_EQ(calls[1].a2, 7u);
    EXPECT_EQ(ctx.r29, zarnet_sext32(kStack));
}

TEST_F(ModCallbacks, CallsOfADestroyedElementOrContextAreSkipped) {
    const ContextId doomed_context = create_context();
    Element* in_doomed = nullptr;
    in(doomed_context, [&] { in_doomed = doomed_context.create_element<Element>(doomed_context.get_root_element()); });
    in_doomed->register_callback(doomed_context, int32_t(kSecond), 0);
    // Queued before the events of the other context, which fixes the order of the two messages
    // expected on stderr.
    in(doomed_context, [&] { in_doomed->handle_event(Event::click_event(0, 0)); });
    in(id, [&] {
        element->handle_event(Event::click_event(0, 0));
        id.destroy_resource(element);
        Element* survivor = id.create_element<Element>(id.get_root_element());
        survivor->register_callback(id, int32_t(kFirst), 0);
        // The survivor uses the same function as the destroyed element, so only the record type, 3
        // for Hover against 1 for Click, shows whose call came through.
        survivor->handle_event(Event::hover_event(true));
    });
    destroy_context(doomed_context);
    ::testing::internal::CaptureStderr();
    run();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].record[0], 3u);  // only the survivor's Hover
    EXPECT_EQ(err,
              "[zarnetui] Skipped a UI callback: its context no longer exists\n"
              "[zarnetui] Skipped a UI callback: its element no longer exists\n");
    EXPECT_EQ(ctx.r29, zarnet_sext32(kStack));
}

TEST_F(ModCallbacks, AnEngineClickReachesTheModCallback) {
    in(id, [&] {
        Element* button = place<Element>(id, id.get_root_element(), 0, 0, 100, 100, Events(EventType::Click));
        button->register_callback(id, int32_t(kSecond), 0);
    });
    show(id);
    {
        std::lock_guard lock(ui_state_mutex());
        // The move has to come first: the press and the release act on whatever is under the
        // pointer, and the click reports this position.
        rml->ProcessMouseMove(25, 75, 0);
        rml->ProcessMouseButtonDown(0, 0);
        rml->ProcessMouseButtonUp(0, 0);
    }
    run();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, kSecond);
    EXPECT_EQ(calls[0].record[1], bits(25.0f));
    EXPECT_EQ(calls[0].record[2], bits(75.0f));
}

using ModCallbacksDeathTest = ModCallbacks;

TEST_F(ModCallbacksDeathTest, RunningWithAnotherContextOpenIsFatal) {
    // A call has to be queued, because the run opens a context only to carry one out. The death
    // test runs its block in a child process, so here the click stays queued until TearDown runs
    // it.
    in(id, [&] { element->handle_event(Event::click_event(0, 0)); });
    const ContextId other = create_context();
    EXPECT_EXIT(
        {
            other.open();
            run();
        },
        ::testing::ExitedWithCode(1),
        ::testing::StartsWith("Fatal error in mod - Attempted to open a UI context without closing another UI context.\n"));
}

}  // namespace
