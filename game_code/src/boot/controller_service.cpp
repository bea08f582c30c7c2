// The controller service: start-up, the per-frame poll that keeps one read of
// the four controllers in flight and turns each finished read into held,
// pressed and released buttons and stick positions per port, the status
// refresh every fifth poll, the rumble scheduler (motors switched on, timed,
// stopped with up to three stop commands and re-probed), and pause and resume
// around controller-pak work.
#include "boot_access.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(80030430); // status query start
GAME_DECL(800304B0); // status answers
GAME_DECL(800304D0); // read-buttons start
GAME_DECL(80030558); // button answers
GAME_DECL(800309C0); // controller count
GAME_DECL(80034690); // motor switch
GAME_DECL(800347D4); // motor probe
GAME_DECL(80004A64);
GAME_DECL(80004B74);
GAME_DECL(80004BB4);

using namespace game_code::guest;
using namespace game_code::boot;
namespace os = game_code::boot_access;

namespace {

constexpr uint32_t kMotorFailed = 4; // a switch whose answer was wrong

uint32_t rumble_pak(uint32_t port) { return kRumblePaks + 104 * port; }
uint32_t port_record(uint32_t port) { return kPortRecords + 12 * port; }

void start_read(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, kServiceQueue);
    GAME_CALL(800304D0);
}

void wait_for_read(uint8_t* rdram, zarnet_context* ctx) { os::receive(rdram, ctx, kServiceQueue, 0, true); }

void refresh_status(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, kServiceQueue);
    GAME_CALL(80030430);
    wait_for_read(rdram, ctx);
    args(ctx, kStatusRecords);
    GAME_CALL(800304B0);
}

int32_t probe_motor(uint8_t* rdram, zarnet_context* ctx, uint32_t port) {
    args(ctx, kServiceQueue, rumble_pak(port), port);
    GAME_CALL(800347D4);
    return int32_t(U32(ctx->r2));
}

int32_t switch_motor(uint8_t* rdram, zarnet_context* ctx, uint32_t port, uint32_t on) {
    args(ctx, rumble_pak(port), on);
    GAME_CALL(80034690);
    return int32_t(U32(ctx->r2));
}

// One stop command's count-down: after the third the port is idle again.
void count_down(uint8_t* rdram, uint32_t port) {
    const int8_t c = int8_t(u8(rdram, kMotorCounters + port) - 1);
    if (c <= -4) {
        put8(rdram, kReprobeFlags + port, 0);
        put8(rdram, kMotorCounters + port, 0);
    } else {
        put8(rdram, kMotorCounters + port, uint8_t(c));
    }
}

void rumble_pass(uint8_t* rdram, zarnet_context* ctx) {
    for (uint32_t p = 0; p < 4; ++p) {
        const bool ready = (u8(rdram, kMotorsReady) >> p) & 1;
        const int8_t request = s8(rdram, kRumbleRequests + p);
        const int8_t reprobe = s8(rdram, kReprobeFlags + p);
        const int8_t counter = s8(rdram, kMotorCounters + p);
        if (ready) {
            if (request != 0 && counter == 0) {
                switch_motor(rdram, ctx, p, 1);
                put8(rdram, kMotorCounters + p, 1);
            } else if (request != 0 && counter > 0) {
                put8(rdram, kMotorCounters + p, uint8_t(counter + 1));
            } else if (counter < 0) {
                if (reprobe == 1) probe_motor(rdram, ctx, p);
                if (uint32_t(switch_motor(rdram, ctx, p, 0)) != kMotorFailed) count_down(rdram, p);
            }
        } else if (counter < 0 && reprobe == 1) {
            probe_motor(rdram, ctx, p);
            switch_motor(rdram, ctx, p, 0);
            count_down(rdram, p);
        }
    }
}

// Frame of the poll: the previous pad records.
constexpr uint32_t kPollFrame = 0x38;
constexpr uint32_t kPollPrevious = 0x18; // 24 bytes
constexpr uint32_t kPollRa = 0x34;

} // namespace

// |a0| in 32 bits (-2^31 stays); nothing calls it.
GAME_FUNC(main_1050, 800044BC, 0x14) {
    const int32_t a = int32_t(U32(ctx->r4));
    ctx->r2 = S32(a < 0 ? 0u - uint32_t(a) : uint32_t(a));
}

// Start-up: the controllers, the service queue, the motors and the first
// read. v0 = the controller start's result.
GAME_FUNC(main_1050, 800044D0, 0x158) {
    for (uint32_t p = 0; p < 4; ++p) put32(rdram, port_record(p), kStatusRecords + 4 * p);
    const uint32_t frame = os::save_frame(rdram, ctx, 0x40, 0x3C, 0);
    const uint32_t queue = frame + 0x18;
    os::create_queue(rdram, ctx, queue, frame + 0x30, 1);
    os::set_event(rdram, ctx, 5, queue, 1);
    args(ctx, queue, kPresentPorts, kStatusRecords);
    GAME_OS_CALL(osContInit_zarnet);
    put32(rdram, frame + 0x34, U32(ctx->r2));
    args(ctx, 4);
    GAME_CALL(800309C0);
    os::create_queue(rdram, ctx, kServiceQueue, kServiceMessage, 1);
    os::set_event(rdram, ctx, 5, kServiceQueue, 0);
    put8(rdram, kMotorsReady, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        args(ctx, p);
        GAME_CALL(80004A64);
        if ((u8(rdram, kMotorsReady) >> p) & 1) switch_motor(rdram, ctx, p, 0);
        put8(rdram, kMotorCounters + p, 0);
        put8(rdram, kRumbleRequests + p, 0);
        put8(rdram, kReprobeFlags + p, 0);
    }
    start_read(rdram, ctx);
    put8(rdram, kPaused, 0);
    const uint32_t result = u32(rdram, frame + 0x34);
    os::restore_frame(rdram, ctx, 0x40, 0x3C, 0);
    ctx->r2 = S32(result);
}

// Poll step, once per frame: a0 mode (1 = front end, as a signed halfword).
GAME_FUNC(main_1050, 80004628, 0x3C0) {
    if (u8(rdram, kPaused) == 1) return;
    const bool front_end = int16_t(U32(ctx->r4)) == 1;
    const uint32_t frame = os::save_frame(rdram, ctx, kPollFrame, kPollRa, 0);
    const uint32_t previous = frame + kPollPrevious;
    wait_for_read(rdram, ctx);
    for (uint32_t i = 0; i < 24; ++i) put8(rdram, previous + i, u8(rdram, kPadRecords + i));
    args(ctx, kPadRecords);
    GAME_CALL(80030558);
    if (u8(rdram, kRequestedPorts) != u8(rdram, kPresentPorts)) put8(rdram, kPresentPorts, u8(rdram, kRequestedPorts));

    const bool reset_pending = u16(rdram, kResetPending) != 0;
    bool rumble = true;
    if (front_end && !reset_pending) {
        refresh_status(rdram, ctx);
        rumble = false;
    } else if (reset_pending) {
        args(ctx, 1);
        GAME_CALL(80004BB4);
    }
    if (rumble) {
        rumble_pass(rdram, ctx);
        const int8_t cursor = s8(rdram, kProbeCursor);
        if (cursor < 4) {
            put8(rdram, kProbeCursor, uint8_t(cursor + 1));
            args(ctx, uint32_t(int32_t(cursor)));
            GAME_CALL(80004A64);
        } else {
            refresh_status(rdram, ctx);
            put8(rdram, kProbeCursor, 0);
        }
    }
    start_read(rdram, ctx);

    const uint8_t present = u8(rdram, kPresentPorts);
    for (uint32_t p = 0; p < 4; ++p) {
        const uint32_t pad = kPadRecords + 6 * p;
        const uint32_t record = port_record(p);
        if (u8(rdram, pad + 4) == 0 && ((present >> p) & 1)) {
            const uint16_t now = u16(rdram, pad);
            const uint16_t before = u16(rdram, previous + 6 * p);
            put16(rdram, record + 4, now);
            put16(rdram, record + 6, uint16_t(now & ~before));
            put16(rdram, record + 8, uint16_t(before & ~now));
            put8(rdram, record + 10, u8(rdram, pad + 2));
            put8(rdram, record + 11, u8(rdram, pad + 3));
        } else {
            put16(rdram, record + 4, 0);
            put16(rdram, record + 6, 0);
            put16(rdram, record + 8, 0);
            put8(rdram, record + 10, 0);
            put8(rdram, record + 11, 0);
        }
    }
    os::restore_frame(rdram, ctx, kPollFrame, kPollRa, 0);
}

// The requested port pattern (low byte of a0), taken over by the next poll.
GAME_FUNC(main_1050, 800049E8, 0xC) { put8(rdram, kRequestedPorts, uint8_t(U32(ctx->r4))); }

// Pause: takes the read in flight and hands the service queue over; v0 = it.
GAME_FUNC(main_1050, 800049F4, 0x44) {
    wait_for_read(rdram, ctx);
    put8(rdram, kPaused, 1);
    ctx->r2 = S32(kServiceQueue);
}

// Resume: a new read in flight; v0 = 0.
GAME_FUNC(main_1050, 80004A38, 0x2C) {
    start_read(rdram, ctx);
    put8(rdram, kPaused, 0);
    ctx->r2 = 0;
}

// Re-probes the motor of port a0. A motor that answers for the first time
// withdraws the port's pending request instead of starting it.
GAME_FUNC(main_1050, 80004A64, 0xE0) {
    const uint32_t p = uint32_t(int32_t(int16_t(U32(ctx->r4))));
    const uint8_t before = u8(rdram, kMotorsReady);
    const uint8_t bit = uint8_t(1u << (p & 31));
    put8(rdram, kMotorsReady, uint8_t(before & ~bit));
    if ((u8(rdram, kPresentPorts) & bit) && (u16(rdram, kStatusRecords + 4 * p) & 4)) {
        if (probe_motor(rdram, ctx, p) == 0) {
            if ((before & bit) == 0) {
                args(ctx, p);
                GAME_CALL(80004B74);
            }
            put8(rdram, kMotorsReady, uint8_t(u8(rdram, kMotorsReady) | bit));
        }
    }
}

// Requests rumble on port a0.
GAME_FUNC(main_1050, 80004B44, 0x30) {
    const uint32_t p = uint32_t(int32_t(int16_t(U32(ctx->r4))));
    if (u8(rdram, kRumbleRequests + p) == 0) put8(rdram, kRumbleRequests + p, 1);
}

// Withdraws rumble on port a0: the motor gets its stop commands.
GAME_FUNC(main_1050, 80004B74, 0x40) {
    const uint32_t p = uint32_t(int32_t(int16_t(U32(ctx->r4))));
    if (u8(rdram, kRumbleRequests + p) == 1) {
        put8(rdram, kRumbleRequests + p, 0);
        put8(rdram, kMotorCounters + p, 0xFF);
    }
}

// Resets all four ports: no request, re-probe flag a0, stop commands due.
GAME_FUNC(main_1050, 80004BB4, 0x44) {
    for (uint32_t p = 0; p < 4; ++p) {
        put8(rdram, kRumbleRequests + p, 0);
        put8(rdram, kReprobeFlags + p, uint8_t(U32(ctx->r4)));
        put8(rdram, kMotorCounters + p, 0xFF);
    }
}
