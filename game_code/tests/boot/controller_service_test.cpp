// The controller service over the runtime's serial interface: start-up,
// polls with held, pressed and released buttons, pause and resume, the rumble
// scheduler (against the runtime's rumble pak, and case by case with the
// motor routines scripted) and the probe cursor.
#include "console/serial_fixture.hpp"
#include "game_code/boot_layout.hpp"

// Runs the controller service on the emulated ports in g_ports and checks the bytes it keeps in
// emulated memory. Start-up leaves one controller read under way; a poll takes the finished read,
// reports it and starts the next, so input shows up one poll late. The same poll advances the
// rumble state, which is spread over per-port requests, counters and re-probe flags plus a mask of
// ready motors. Most rumble tests seed those bytes directly after start(), because start-up clears
// them, and replace the probe and switch routines to script their results.
GAME_DECL(800044BC);
GAME_DECL(800044D0);
GAME_DECL(80004628);
GAME_DECL(800049E8);
GAME_DECL(800049F4);
GAME_DECL(80004A38);
GAME_DECL(80004A64);
GAME_DECL(80004B44);
GAME_DECL(80004B74);
GAME_DECL(80004BB4);
GAME_DECL(80030430);
GAME_DECL(80034690);

namespace {

using namespace serial_test;
namespace boot = game_code::boot;

// Asks whether a port holds a working motor: queue in a0, pak record in a1, port in a2. A result
// of 0 means yes; the table below uses 11 for a pak that is no rumble pak.
constexpr uint32_t kProbe = 0x800347D4;
// Switches a motor: pak record in a0, 1 for on or 0 for off in a1. A result other than 0 is a
// failure.
constexpr uint32_t kSwitch = 0x80034690;

// The part of a port's 12-byte record that a poll updates; the leading word, a pointer to the
// port's status record, is left out.
struct PortRecord {
    uint16_t held, pressed, released;
    int8_t x, y;
    bool operator==(const PortRecord&) const = default;
};

void PrintTo(const PortRecord& r, std::ostream* os) {
    *os << "{held " << r.held << " pressed " << r.pressed << " released " << r.released << " stick " << int(r.x)
        << "," << int(r.y) << "}";
}

class Service : public SerialTest {
protected:
    void start() { EXPECT_EQ(call(func_800044D0, {}), 0); }
    // Mode 0 is the poll during play, with rumble and probe cursor; mode 1 is the front end's.
    void poll(uint32_t mode = 0) { call(func_80004628, {mode}); }

    PortRecord record(uint32_t p) const {
        const uint32_t r = boot::kPortRecords + 12 * p;
        return {w16(r + 4), w16(r + 6), w16(r + 8), int8_t(w8(r + 10)), int8_t(w8(r + 11))};
    }
    // Signed on purpose: above zero it counts polls with the motor running, below zero it tracks
    // the stop commands sent, and 0 is idle.
    int8_t counter(uint32_t p) const { return int8_t(w8(boot::kMotorCounters + p)); }
    // Offset 8 of an OS message queue is its number of waiting messages. A started read posts its
    // completion here, so 1 means a read that has not been taken yet.
    uint32_t in_flight() const { return w32(boot::kServiceQueue + 8); }
};

TEST_F(Service, StartUpReadsTheControllersProbesTheMotorsAndStartsARead) {
    g_ports.connected = {true, false, true, false};
    // Twelve dirty bytes, so the zeros checked at the end show that start-up clears them.
    for (uint32_t i = 0; i < 12; ++i) w8(boot::kRumbleRequests + i, 0x5A);
    // Records the call and still runs the real routine, so the command also reaches the emulated
    // motor and appears in g_ports.rumble.
    fake(kSwitch, [](uint8_t* r, zarnet_context* c) { func_80034690(r, c); });
    start();
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(w32(boot::kPortRecords + 12 * p), boot::kStatusRecords + 4 * p);
    EXPECT_EQ(w8(boot::kPresentPorts), 0b0101);
    // Type 5 includes bit 2, the pak slot; a controller of type 1 has none and is not probed.
    EXPECT_EQ(w16(boot::kStatusRecords), 0x0005);
    EXPECT_EQ(w8(boot::kMotorsReady), 0b0001) << "the runtime's pak on port 1 is a rumble pak";
    ASSERT_EQ(calls_to(kSwitch).size(), 1u) << "a ready motor is switched off";
    EXPECT_EQ(calls_to(kSwitch)[0].a0, boot::kRumblePaks);
    EXPECT_EQ(calls_to(kSwitch)[0].a1, 0u);
    // Calling back() on an empty vector is undefined, so the test stops here if no motor command
    // arrived.
    ASSERT_FALSE(g_ports.rumble.empty());
    EXPECT_FALSE(g_ports.rumble.back());
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(w8(boot::kRumbleRequests + i), 0) << i;
    EXPECT_EQ(w8(boot::kPaused), 0);
    EXPECT_EQ(in_flight(), 1u) << "one read in flight";
}

// Each poll reports the read started by the one before; a state held over two
// polls therefore shows its edges against the state before it.
TEST_F(Service, PollsReportHeldPressedAndReleasedAgainstThePreviousRead) {
    struct Row {
        const char* what;
        std::array<bool, 4> connected;
        std::array<uint16_t, 4> buttons;
        uint8_t pattern;
        std::array<PortRecord, 4> expected;
    };
    const PortRecord none{};
    // Edges compare two reads: in the second row port 1 goes from 1 to 3, so pressed = 3 & ~1 = 2
    // and released = 1 & ~3 = 0. In the third, port 3 returns with 4 held but nothing pressed,
    // although its record was all zero while pulled, so the edges are not taken from that record.
    // Port 2 reads as zero there because the pattern leaves it out, not because it is unplugged.
    const Row rows[] = {
        {"first state", {true, true, true, false}, {0x0001, 0x0002, 0x0004, 0}, 0x0F,
         {PortRecord{1, 1, 0, 85, -85}, PortRecord{2, 2, 0, 0, 0}, PortRecord{4, 4, 0, 0, 0}, none}},
        {"edges; port 3 pulled", {true, true, false, false}, {0x0003, 0x0000, 0x0004, 0}, 0x0F,
         {PortRecord{3, 2, 0, 85, -85}, PortRecord{0, 0, 2, 0, 0}, none, none}},
        {"port 3 back; port 2 left out of the pattern", {true, true, true, false}, {0x0002, 0x0008, 0x0004, 0}, 0x0D,
         {PortRecord{2, 0, 1, 85, -85}, none, PortRecord{4, 0, 0, 0, 0}, none}},
    };
    // Full deflection of the emulated stick arrives as 85 and -85 in the record.
    g_ports.x[0] = 1.0f;
    g_ports.y[0] = -1.0f;
    start();
    for (const Row& row : rows) {
        g_ports.connected = row.connected;
        g_ports.buttons = row.buttons;
        // The bits above the low byte are there to be dropped: 0xF0F is stored as 0x0F.
        call(func_800049E8, {0xF00u | row.pattern});
        // The first poll still reports the read started before the inputs changed; the second
        // reports the new state.
        poll();
        poll();
        EXPECT_EQ(w8(boot::kPresentPorts), row.pattern) << row.what;
        for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(record(p), row.expected[p]) << row.what << ", port " << p + 1;
    }
}

TEST_F(Service, APausedPollNeverWaitsAndResumeStartsARead) {
    start();
    call(func_800049E8, {0x0F});
    poll();
    // Pressed after the last read was started, so the button can only show up through a read begun
    // after the resume.
    g_ports.buttons[0] = 0x0010;
    // Pausing returns the service's queue, so the caller can use the serial interface itself, and
    // first takes the outstanding completion so that no stale message is left in it.
    EXPECT_EQ(uint32_t(call(func_800049F4, {})), boot::kServiceQueue);
    EXPECT_EQ(in_flight(), 0u) << "pause took the read in flight";
    const int polls = g_ports.polls;
    poll(); // would block for ever if it waited
    poll(1);
    EXPECT_EQ(g_ports.polls, polls);
    EXPECT_EQ(record(0).held, 0);
    // Resuming must start a read, because the next poll waits for one to finish.
    EXPECT_EQ(call(func_80004A38, {}), 0);
    EXPECT_EQ(in_flight(), 1u);
    poll();
    EXPECT_EQ(record(0).held, 0x0010);
}

TEST_F(Service, ARequestedMotorRunsAndAWithdrawnOneGetsThreeStopCommands) {
    start();
    fake(0x80004A64); // the cursor's re-probes are tested on their own
    call(func_80004B44, {0});
    const struct {
        const char* step;
        bool withdraw_before;
        int8_t counter;
        std::vector<bool> motor;
    } steps[] = {
        {"on", false, 1, {true}},       {"running", false, 2, {}},   {"withdrawn", true, -2, {false}},
        {"second stop", false, -3, {false}}, {"third stop", false, 0, {false}}, {"idle", false, 0, {}},
    };
    // Withdrawing sets the counter to -1 and sends nothing by itself. The next three polls each
    // send one stop and step the counter to -2, to -3 and then to 0, which ends the sequence.
    for (const auto& s : steps) {
        if (s.withdraw_before) {
            call(func_80004B74, {0});
            EXPECT_EQ(counter(0), -1);
        }
        g_ports.rumble.clear();
        poll();
        EXPECT_EQ(counter(0), s.counter) << s.step;
        EXPECT_EQ(g_ports.rumble, s.motor) << s.step;
    }
}

// One poll's rumble step for port 2, the motor routines scripted.
TEST_F(Service, RumbleStepCaseByCase) {
    struct Case {
        const char* what;
        bool ready;
        int8_t request, reprobe, counter;
        int32_t switch_result;
        std::vector<uint32_t> switches; // a1 of each switch
        int probes;
        int8_t counter_after, reprobe_after;
    };
    // A negative counter means stopping even while the request is still set: at -128 a stop is
    // sent and the byte wraps to 127. With the motor ready, a failed stop leaves the counter where
    // it was, so the same stop is sent again on the next poll. With the motor not ready, a stop
    // goes out only with the re-probe flag, after a probe, and counts even if it fails. The third
    // stop also clears the flag.
    const Case cases[] = {
        {"start", true, 1, 0, 0, 0, {1}, 0, 1, 0},
        {"count", true, 1, 0, 5, 0, {}, 0, 6, 0},
        {"count wraps", true, 1, 0, 127, 0, {}, 0, -128, 0},
        {"stop", true, 0, 0, -1, 0, {0}, 0, -2, 0},
        {"stop with re-probe", true, 0, 1, -1, 0, {0}, 1, -2, 1},
        {"third stop ends", true, 0, 1, -3, 0, {0}, 1, 0, 0},
        {"a failed stop is retried", true, 0, 0, -2, 4, {0}, 0, -2, 0},
        {"stop while still requested", true, 1, 0, -128, 0, {0}, 0, 127, 0},
        {"idle", true, 0, 1, 3, 0, {}, 0, 3, 1},
        {"not ready: stop with re-probe counts even a failure", false, 0, 1, -1, 4, {0}, 1, -2, 1},
        {"not ready, no re-probe", false, 0, 0, -1, 0, {}, 0, -1, 0},
        {"not ready, requested", false, 1, 0, 0, 0, {}, 0, 0, 0},
    };
    // Captured by reference, so each case changes the scripted result without installing the fake
    // again.
    int32_t switch_result = 0;
    fake(kSwitch, [&](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(uint32_t(switch_result)); });
    fake(kProbe, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    // Has to come before the seeding below, since start-up clears the rumble bytes.
    start();
    for (const Case& c : cases) {
        calls.clear();
        switch_result = c.switch_result;
        w8(boot::kProbeCursor, 4); // this poll refreshes the status, probing no motor
        w8(boot::kMotorsReady, c.ready ? 0b0010 : 0);
        w8(boot::kRumbleRequests + 1, uint8_t(c.request));
        w8(boot::kReprobeFlags + 1, uint8_t(c.reprobe));
        w8(boot::kMotorCounters + 1, uint8_t(c.counter));
        poll();
        std::vector<uint32_t> switches;
        for (const auto& s : calls_to(kSwitch)) {
            // The pak records are 104 bytes apart, so port 2's is at +104 and port 3's at +208.
            EXPECT_EQ(s.a0, boot::kRumblePaks + 104) << c.what;
            switches.push_back(s.a1);
        }
        EXPECT_EQ(switches, c.switches) << c.what;
        EXPECT_EQ(int(calls_to(kProbe).size()), c.probes) << c.what;
        if (c.probes > 0) {
            EXPECT_EQ(calls_to(kProbe)[0].a0, boot::kServiceQueue);
            EXPECT_EQ(calls_to(kProbe)[0].a2, 1u);
        }
        EXPECT_EQ(counter(1), c.counter_after) << c.what;
        EXPECT_EQ(int8_t(w8(boot::kReprobeFlags + 1)), c.reprobe_after) << c.what;
    }
}

// The front end polls with 1: the status every poll, no rumble and no probe
// cursor, unless a reset is pending, which stops every motor.
TEST_F(Service, FrontEndModeRefreshesTheStatusAndSkipsRumble) {
    fake(kSwitch, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    fake(kProbe, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    int status_queries = 0;
    // Counts the status query and passes it on, so the present ports are still refreshed as usual.
    fake(0x80030430, [&](uint8_t* r, zarnet_context* c) {
        ++status_queries;
        func_80030430(r, c);
    });
    start();
    calls.clear();
    w8(boot::kMotorsReady, 0b0001);
    // In mode 0 this request would start the ready motor on the next poll; here the counter must
    // stay 0.
    call(func_80004B44, {0});
    w8(boot::kProbeCursor, 2);
    for (int i = 0; i < 3; ++i) poll(1);
    EXPECT_EQ(status_queries, 3);
    EXPECT_TRUE(calls_to(kSwitch).empty());
    EXPECT_EQ(w8(boot::kProbeCursor), 2);
    EXPECT_EQ(counter(0), 0);

    // A pending reset: every port stops, with a probe first.
    w16(boot::kResetPending, 1);
    status_queries = 0;
    poll(0x10001); // the mode is a halfword
    EXPECT_EQ(status_queries, 0);
    EXPECT_EQ(calls_to(kSwitch).size(), 4u) << "ready or not, with the re-probe flag";
    EXPECT_EQ(calls_to(kProbe).size(), 4u);
    EXPECT_EQ(w8(boot::kRumbleRequests), 0);
    // A pending reset overrides the front-end mode: the poll moves the cursor from 2 to 3 and
    // leaves out the status refresh.
    EXPECT_EQ(w8(boot::kProbeCursor), 3);
}

TEST_F(Service, TheCursorProbesOnePortAPollAndRefreshesEveryFifth) {
    int status_queries = 0;
    fake(0x80030430, [&](uint8_t* r, zarnet_context* c) {
        ++status_queries;
        func_80030430(r, c);
    });
    start();
    // Faked only after start(), so start-up itself still runs the real probe.
    fake(0x80004A64);
    w8(boot::kProbeCursor, 0);
    std::vector<int> probed;
    for (int i = 0; i < 6; ++i) {
        calls.clear();
        status_queries = 0;
        poll();
        const auto p = calls_to(0x80004A64);
        // -1 stands for a poll with one status query and no probe, -2 for any other poll without a
        // probe; a wrong step thus shows up as a value that is not expected.
        probed.push_back(p.empty() ? (status_queries == 1 ? -1 : -2) : int(p[0].a0));
    }
    EXPECT_EQ(probed, (std::vector<int>{0, 1, 2, 3, -1, 0})) << "-1: the status refresh";
}

TEST_F(Service, AMotorAnsweringForTheFirstTimeWithdrawsThePendingRequest) {
    struct Case {
        const char* what;
        uint8_t present;
        uint16_t type;
        bool ready_before;
        int32_t probe;
        bool probed, ready_after;
        uint8_t request_after;
        int8_t counter_after;
    };
    // A probe result of 0 sets the port's ready bit and any other result clears it; a port that is
    // absent or has no pak slot loses the bit without being probed. Only the change from not ready
    // to ready drops the request and sets the counter to -1, so a motor that has just appeared is
    // first sent stop commands.
    const Case cases[] = {
        {"first answer", 0b0100, 0x0005, false, 0, true, true, 0, -1},
        {"answering again", 0b0100, 0x0005, true, 0, true, true, 1, 0},
        {"no rumble pak", 0b0100, 0x0005, true, 11, true, false, 1, 0},
        {"port not present", 0b1011, 0x0005, true, 0, false, false, 1, 0},
        {"no pak slot", 0b0100, 0x0001, true, 0, false, false, 1, 0},
    };
    int32_t result = 0;
    fake(kProbe, [&](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(uint32_t(result)); });
    for (const Case& c : cases) {
        calls.clear();
        result = c.probe;
        w8(boot::kPresentPorts, c.present);
        w16(boot::kStatusRecords + 8, c.type);
        // Port 1's bit is set as well, to show that only port 3's bit changes.
        w8(boot::kMotorsReady, uint8_t(0b0001 | (c.ready_before ? 0b0100 : 0)));
        w8(boot::kRumbleRequests + 2, 1);
        w8(boot::kMotorCounters + 2, 0);
        call(func_80004A64, {0xFFFF0002}); // a signed halfword
        ASSERT_EQ(calls_to(kProbe).size(), c.probed ? 1u : 0u) << c.what;
        if (c.probed) {
            EXPECT_EQ(calls_to(kProbe)[0].a1, boot::kRumblePaks + 208) << c.what;
        }
        EXPECT_EQ(w8(boot::kMotorsReady), uint8_t(0b0001 | (c.ready_after ? 0b0100 : 0))) << c.what;
        EXPECT_EQ(w8(boot::kRumbleRequests + 2), c.request_after) << c.what;
        EXPECT_EQ(counter(2), c.counter_after) << c.what;
    }
}

TEST_F(Service, RequestWithdrawAndResetWriteOnlyTheirBytes) {
    const struct {
        TranslatedFunc* f;
        uint8_t request_before, request_after;
        int8_t counter_after;
    } cases[] = {{func_80004B44, 0, 1, 9}, {func_80004B44, 0xFF, 0xFF, 9}, {func_80004B74, 1, 0, -1},
                 {func_80004B74, 2, 2, 9}};
    // A request turns 0 into 1 but leaves 0xFF alone, and never touches the counter. A withdrawal
    // acts on 1 and sets the counter to -1; a request byte of 2 keeps both bytes as they were,
    // hence the 9.
    for (const auto& c : cases) {
        w8(boot::kRumbleRequests + 3, c.request_before);
        w8(boot::kMotorCounters + 3, 9);
        call(c.f, {3});
        EXPECT_EQ(w8(boot::kRumbleRequests + 3), c.request_after);
        EXPECT_EQ(counter(3), c.counter_after);
    }
    // The flag is stored as a byte, so 0x101 must arrive as 1 in all four re-probe flags.
    for (uint32_t flag : {0u, 0x101u}) {
        for (uint32_t p = 0; p < 4; ++p) w8(boot::kRumbleRequests + p, 1);
        call(func_80004BB4, {flag});
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(w8(boot::kRumbleRequests + p), 0);
            EXPECT_EQ(w8(boot::kReprobeFlags + p), flag & 0xFF);
            EXPECT_EQ(counter(p), -1);
        }
    }
}

// 0x80000000 has no positive counterpart in 32 bits, so its negation is itself and the result
// stays negative.
TEST_F(Service, AbsoluteValue) {
    const struct {
        uint32_t in, out;
    } cases[] = {{5, 5}, {0xFFFFFFFB, 5}, {0, 0}, {0x80000000, 0x80000000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(uint32_t(call(func_800044BC, {c.in})), c.out) << std::hex << c.in;
}

} // namespace
